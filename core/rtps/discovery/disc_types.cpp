/*
 * Converts TypeIdentifiers and TypeInformation between their serialized form and little-endian
 * bytes that compare as plain octets, keeps the process's own types findable, and decides whether
 * a writer's and a reader's types match. Identifiers read or written here pass through one
 * recursive copier, which validates while it converts. LocalType::create copies an engine type
 * object, describes and exports its minimal and complete forms, and then enters the type in a
 * mutex-guarded registry of weak references. The lookups and matchTypes read that registry, and a
 * type's destructor cleans its entry out, so a last reference must not be dropped while the
 * registry's lock is held.
 */
#include "rtps/discovery/disc_types.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "cdr/cdr_stream.h"
#include "cdr/cdr_typeobject.h"
#include "cdr/cdr_typeobject_model.h"
#include "rtps/discovery/disc_xcdr2.h"
#include "rtps/rtps_bytes.h"

namespace vox::disc {

using rtps::ByteReader;
using rtps::ByteWriter;
using xcdr2::beginDelimited;
using xcdr2::endDelimited;
using xcdr2::openDelimited;

namespace {

/* Member ids of TypeInformation. */
constexpr uint32_t kMemberMinimal = 0x1001;
constexpr uint32_t kMemberComplete = 0x1002;
/* Plain collections nest their element identifier; a peer cannot make us recurse deeper. */
constexpr int kMaxIdentifierDepth = 16;
constexpr uint8_t kStronglyConnectedComponent = 0xB0;

/* Copies one TypeIdentifier (a final union) from r to w, converting byte order and re-aligning;
 * false when it is malformed or of a kind not understood. */
bool copyTypeIdentifier(ByteReader &r, ByteWriter &w, int depth)
{
    // The outermost identifier has depth 0, so 16 collections around a plain element pass (the
    // element is at depth 16) and a 17th collection fails.
    if (depth > kMaxIdentifierDepth) {
        return false;
    }
    const uint8_t kind = r.u8();
    if (!r.ok()) {
        return false;
    }
    // Output is written as the input is read, so on failure w may hold part of an identifier.
    // Callers discard it.
    w.u8(kind);
    // Reader and writer are aligned separately because their offsets can differ: an identifier
    // read from the middle of a body may be written to an empty buffer. In a standalone identifier
    // the kind is at 0, the equivalence kind at 1 and the flags at 2.
    auto copyHeader = [&] {
        w.u8(r.u8());  // equivalence kind
        r.align(2);
        w.align(2);
        w.u16(r.u16());  // element flags
    };
    auto copyU32 = [&] {
        r.align(4);
        w.align(4);
        const uint32_t v = r.u32();
        w.u32(v);
        return v;
    };
    auto copyHash = [&] {
        // A hash cut short by the end of the input is not copied; the failure surfaces in the
        // r.ok() test each caller makes afterwards.
        const uint8_t *hash = r.bytes(VOX_XTYPES_EQUIVALENCE_HASH_LENGTH);
        if (hash != nullptr) {
            w.bytes(hash, VOX_XTYPES_EQUIVALENCE_HASH_LENGTH);
        }
    };
    if (kind <= VOX_XTYPES_TK_UINT8 || kind == VOX_XTYPES_TK_CHAR8 || kind == VOX_XTYPES_TK_CHAR16) {
        return true;  // primitives (and TK_NONE) have no body
    }
    switch (kind) {
    case VOX_XTYPES_TI_STRING8_SMALL:
    case VOX_XTYPES_TI_STRING16_SMALL:
        w.u8(r.u8());
        return r.ok();
    case VOX_XTYPES_TI_STRING8_LARGE:
    case VOX_XTYPES_TI_STRING16_LARGE:
        copyU32();
        return r.ok();
    case VOX_XTYPES_TI_PLAIN_SEQUENCE_SMALL:
        copyHeader();
        w.u8(r.u8());
        // The r.ok() test comes before the recursion so that a truncated header or bound ends the
        // copy here. The element identifier follows directly, with no length of its own.
        return r.ok() && copyTypeIdentifier(r, w, depth + 1);
    case VOX_XTYPES_TI_PLAIN_SEQUENCE_LARGE:
        copyHeader();
        copyU32();
        return r.ok() && copyTypeIdentifier(r, w, depth + 1);
    case VOX_XTYPES_TI_PLAIN_ARRAY_SMALL: {
        copyHeader();
        const uint32_t count = copyU32();
        // The count comes from the input, so it is checked against what is left before it is used
        // as a length. Small arrays have one octet per dimension.
        if (!r.ok() || count > r.remaining()) {
            return false;
        }
        const uint8_t *bounds = r.bytes(count);
        w.bytes(bounds, count);
        return copyTypeIdentifier(r, w, depth + 1);
    }
    case VOX_XTYPES_TI_PLAIN_ARRAY_LARGE: {
        copyHeader();
        const uint32_t count = copyU32();
        // Each dimension takes four octets. Dividing the remainder avoids a 32-bit overflow: a
        // count of 0x40000000 times 4 would wrap to 0 and pass.
        if (!r.ok() || count > r.remaining() / 4) {
            return false;
        }
        for (uint32_t i = 0; i < count; ++i) {
            w.u32(r.u32());
        }
        return r.ok() && copyTypeIdentifier(r, w, depth + 1);
    }
    case kStronglyConnectedComponent:
        w.u8(r.u8());  // hash kind
        copyHash();
        copyU32();  // component length
        copyU32();  // index in the component
        return r.ok();
    case VOX_XTYPES_EK_MINIMAL:
    case VOX_XTYPES_EK_COMPLETE:
        copyHash();
        return r.ok();
    default:
        // The body length of an unknown kind cannot be told, so the copy can neither skip it nor
        // find what follows.
        return false;
    }
}

/* TypeIdentifierWithSize: an appendable structure (DHEADER; members we do not know are skipped). */
bool readWithSize(ByteReader &r, TypeIdentifierWithSize *out)
{
    ByteReader body(nullptr, 0, r.littleEndian());
    if (!openDelimited(r, &body)) {
        return false;
    }
    // The bytes are little endian whatever the sender used, so the same identifier from peers of
    // either byte order compares equal and gives the same registry key.
    std::vector<uint8_t> canonical;
    ByteWriter w(&canonical, true);
    if (!copyTypeIdentifier(body, w, 0)) {
        return false;
    }
    // The size is aligned after an identifier of variable length: a hashed identifier of 1 + 14
    // octets ends at 15, is padded by one, and the size starts at 16.
    body.align(4);
    const uint32_t size = body.u32();
    if (!body.ok()) {
        return false;
    }
    out->typeId = std::move(canonical);
    out->typeObjectSerializedSize = size;
    return true;
}

// Fails on an identifier that is empty or not well formed. The header is then left unfinished in
// w, so the caller has to drop the whole output.
bool writeWithSize(ByteWriter &w, const TypeIdentifierWithSize &in)
{
    const std::size_t header = beginDelimited(w);
    ByteReader r(in.typeId.data(), in.typeId.size(), true);
    // The stored bytes must be exactly one identifier; trailing octets would otherwise be lost
    // without notice.
    if (!copyTypeIdentifier(r, w, 0) || r.remaining() != 0) {
        return false;
    }
    w.align(4);
    w.u32(in.typeObjectSerializedSize);
    endDelimited(w, header);
    return true;
}

/* TypeIdentifierWithDependencies: appendable; the dependencies are a sequence of structures
 * (DHEADER, length, elements). */
bool readWithDependencies(ByteReader &r, TypeIdentifierWithDependencies *out)
{
    // On failure *out may be partly filled, so decodeTypeInformation passes a member of a local
    // result.
    ByteReader body(nullptr, 0, r.littleEndian());
    if (!openDelimited(r, &body) || !readWithSize(body, &out->typeIdWithSize)) {
        return false;
    }
    body.align(4);
    // The count is kept as sent, apart from the length of the list below: a sender may list fewer
    // dependencies than it counts, or send -1 when it cannot count them.
    out->dependentTypeIdCount = body.i32();
    ByteReader sequence(nullptr, 0, r.littleEndian());
    if (!body.ok() || !openDelimited(body, &sequence)) {
        return false;
    }
    const uint32_t count = sequence.u32();
    out->dependentTypeIds.clear();
    // Nothing is reserved from the count. If it exceeds the elements present, reading the first
    // absent element fails, so memory grows only with data actually received.
    for (uint32_t i = 0; sequence.ok() && i < count; ++i) {
        TypeIdentifierWithSize dependent;
        if (!readWithSize(sequence, &dependent)) {
            return false;
        }
        out->dependentTypeIds.push_back(std::move(dependent));
    }
    return sequence.ok();
}

bool writeWithDependencies(ByteWriter &w, const TypeIdentifierWithDependencies &in)
{
    const std::size_t header = beginDelimited(w);
    if (!writeWithSize(w, in.typeIdWithSize)) {
        return false;
    }
    w.align(4);
    w.i32(in.dependentTypeIdCount);
    const std::size_t sequence = beginDelimited(w);
    w.u32(static_cast<uint32_t>(in.dependentTypeIds.size()));
    for (const auto &dependent : in.dependentTypeIds) {
        if (!writeWithSize(w, dependent)) {
            return false;
        }
    }
    endDelimited(w, sequence);
    endDelimited(w, header);
    return true;
}

/* Bytes of one form of a TypeObject through the engine's two-call buffer protocol. */
template <typename Get>
bool engineBytes(Get get, std::vector<uint8_t> *out)
{
    // The first call, with a null buffer, asks for the length; the second fills the buffer and
    // must report the same length. A zero length counts as failure, which describe() uses to
    // recognise a form without a TypeObject.
    uint32_t length = 0;
    if (!get(nullptr, &length) || length == 0) {
        return false;
    }
    out->resize(length);
    return get(out->data(), &length) && length == out->size();
}

/* Dependencies of a TypeObject: the hashed types of its bundle other than the root. -1 when the
 * bundle cannot be read back. */
int32_t dependencyCount(const VOXCdrTypeObject *typeObject, bool rootHashed)
{
    // The count is found by serializing the whole bundle and reading back its start: header, root
    // identifier, then the number of types.
    const uint32_t size = VOXCdrTypeObject_getSerializedSampleSize(nullptr, VOX_FALSE, 0, 0, typeObject);
    if (size == 0) {
        return -1;
    }
    std::vector<uint8_t> bundle(size);
    VOXCdrStream stream;
    VOXCdrStream_init(&stream);
    VOXCdrStream_set(&stream, reinterpret_cast<char *>(bundle.data()), size);
    if (!VOXCdrTypeObject_serialize(nullptr, typeObject, &stream, VOX_FALSE, 0, VOX_TRUE, nullptr)) {
        return -1;
    }
    ByteReader r(bundle.data(), bundle.size(), true);
    ByteReader body(nullptr, 0, true);
    ByteReader types(nullptr, 0, true);
    std::vector<uint8_t> root;
    ByteWriter w(&root, true);
    // The root identifier has no length prefix, so it must be parsed to reach the type sequence;
    // the copy in root is not used further.
    if (!openDelimited(r, &body) || !copyTypeIdentifier(body, w, 0) || !openDelimited(body, &types)) {
        return -1;
    }
    const uint32_t count = types.u32();
    // Larger counts would not fit the signed result.
    if (!types.ok() || count > 0x7fffffffu) {
        return -1;
    }
    // A hashed root is itself one of the bundle's types: 4 types give 3 dependencies. With a root
    // that is not hashed, such as a plain sequence, all 4 are dependencies.
    return static_cast<int32_t>(count) - (rootHashed && count > 0 ? 1 : 0);
}

// Fills in the identifier, TypeObject size and dependency count of one form; the dependency list
// is left for create(). Only a missing identifier is a failure: without a TypeObject the size is
// 0, and an unreadable bundle gives a count of -1.
bool describe(const VOXCdrTypeObject *typeObject, uint8_t form, TypeIdentifierWithDependencies *out)
{
    if (!engineBytes([&](uint8_t *b, uint32_t *n) { return VOXCdrTypeObject_getTypeIdentifier(typeObject, form, b, n); },
                     &out->typeIdWithSize.typeId)) {
        return false;
    }
    std::vector<uint8_t> object;
    const bool hashed = engineBytes(
        [&](uint8_t *b, uint32_t *n) { return VOXCdrTypeObject_serializeTypeObjectForm(typeObject, form, b, n); },
        &object);
    out->typeIdWithSize.typeObjectSerializedSize = hashed ? static_cast<uint32_t>(object.size()) : 0;
    out->dependentTypeIdCount = dependencyCount(typeObject, hashed);
    return true;
}

/* Dependencies listed in a type's information at most (the count gives them all). */
constexpr std::size_t kMaxListedDependencies = 100;

/* Types of this process by minimal identifier; entries of released types are dropped lazily. */
struct Registry {
    // Guards types. It is not recursive, and ~LocalType takes it.
    std::mutex mutex;
    // A multimap, because separately created types can share a minimal identifier. The weak
    // references keep no type alive.
    std::multimap<TypeIdentifierBytes, std::weak_ptr<const LocalType>> types;

    // The caller holds the mutex. Live types under the same key stay.
    void purge(const TypeIdentifierBytes &key)
    {
        auto [first, last] = types.equal_range(key);
        while (first != last) {
            first = first->second.expired() ? types.erase(first) : std::next(first);
        }
    }
};

Registry &registry()
{
    static Registry *instance = new Registry;  // never destroyed: types may outlive static destruction
    return *instance;
}

std::vector<std::shared_ptr<const LocalType>> liveTypes()
{
    // Each strong reference is moved into the result, so none is released while the lock is held
    // and the caller can walk the types without it.
    std::vector<std::shared_ptr<const LocalType>> result;
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (const auto &[key, weak] : r.types) {
        if (auto type = weak.lock()) {
            result.push_back(std::move(type));
        }
    }
    return result;
}

/* Both forms of one hashed type of a bundle: the XCDR2 bytes of a model writer. */
template <typename Write>
std::vector<uint8_t> modelBytes(Write write)
{
    // The first pass has no buffer and only measures; the second writes into exactly that size.
    // The writer callback must therefore produce the same output twice, and a mismatch gives an
    // empty vector, which exportTypes() rejects for identifiers and TypeObjects.
    vox::xtypes::Writer count(nullptr, 0);
    write(count);
    std::vector<uint8_t> out(count.pos());
    vox::xtypes::Writer w(out.data(), static_cast<uint32_t>(out.size()));
    write(w);
    return w.ok() && w.pos() == out.size() ? out : std::vector<uint8_t>{};
}

}  // namespace

// Consumes one identifier and leaves r just after it, so that sequences can be read by repeated
// calls. *out changes only on success.
bool readTypeIdentifier(ByteReader &r, TypeIdentifierBytes *out)
{
    std::vector<uint8_t> canonical;
    ByteWriter w(&canonical, true);
    if (!copyTypeIdentifier(r, w, 0) || !r.ok()) {
        return false;
    }
    *out = std::move(canonical);
    return true;
}

// Takes the little-endian stored form and writes it in w's byte order. Empty input or octets
// beyond one identifier give false, possibly after partial output.
bool writeTypeIdentifier(ByteWriter &w, const TypeIdentifierBytes &id)
{
    ByteReader r(id.data(), id.size(), true);
    return copyTypeIdentifier(r, w, 0) && r.ok() && r.remaining() == 0;
}

// Returns an empty vector if an identifier is not well formed.
std::vector<uint8_t> encodeTypeInformation(const TypeInformation &info, bool little)
{
    std::vector<uint8_t> out;
    ByteWriter w(&out, little);
    const std::size_t header = beginDelimited(w);
    const std::pair<uint32_t, const TypeIdentifierWithDependencies *> members[] = {
        {kMemberMinimal, &info.minimal}, {kMemberComplete, &info.complete}};
    for (const auto &[id, member] : members) {
        // A form without an identifier is left out, as writing it would fail.
        // decodeTypeInformation accepts a missing complete member but not a missing minimal one.
        if (member->typeIdWithSize.typeId.empty()) {
            continue;
        }
        /* EMHEADER1 with a NEXTINT that gives the member's size. */
        w.u32((xcdr2::kLengthCodeNextInt << 28) | id);
        // This slot is the NEXTINT, filled in by endDelimited. It also covers the member's own
        // DHEADER: a structure body of 60 octets gives a DHEADER of 60 and a NEXTINT of 64.
        const std::size_t size = beginDelimited(w);
        if (!writeWithDependencies(w, *member)) {
            return {};
        }
        endDelimited(w, size);
    }
    endDelimited(w, header);
    return out;
}

bool decodeTypeInformation(const uint8_t *value, std::size_t size, bool little, TypeInformation *info)
{
    ByteReader r(value, size, little);
    ByteReader body(nullptr, 0, little);
    if (!openDelimited(r, &body)) {
        return false;
    }
    TypeInformation result;
    bool haveMinimal = false;
    // If a member is repeated, the last one read replaces the earlier one. An unknown member is
    // skipped unless it is flagged must-understand, which fails the decoding.
    const bool ok = xcdr2::readMembers(body, [&](uint32_t id, bool mustUnderstand, ByteReader &member) {
        if (id == kMemberMinimal || id == kMemberComplete) {
            auto *target = id == kMemberMinimal ? &result.minimal : &result.complete;
            if (!readWithDependencies(member, target)) {
                return false;
            }
            haveMinimal = haveMinimal || id == kMemberMinimal;
            return true;
        }
        return !mustUnderstand;
    });
    // The minimal form is required because matching and the registry go by its identifier. *info
    // is untouched on failure.
    if (!ok || !haveMinimal) {
        return false;
    }
    *info = std::move(result);
    return true;
}

std::shared_ptr<const LocalType> LocalType::create(const VOXCdrTypeObject *typeObject)
{
    if (typeObject == nullptr) {
        return nullptr;
    }
    std::shared_ptr<LocalType> type(new LocalType);
    // The type owns this copy and deletes it in its destructor; the caller keeps ownership of the
    // object it passed. The early returns below also run that destructor, which is why the
    // registry lock is taken only at the end.
    type->typeObject_ = VOXCdrTypeObjectFactory_copyTypeObject(nullptr, typeObject, VOX_TRUE);
    if (type->typeObject_ == nullptr || !describe(typeObject, VOX_XTYPES_EK_MINIMAL, &type->information_.minimal) ||
        !describe(typeObject, VOX_XTYPES_EK_COMPLETE, &type->information_.complete)) {
        return nullptr;
    }
    if (!type->exportTypes()) {
        return nullptr;
    }
    /* The information lists the hashed types the type depends on, in each form with the size of
     * its TypeObject, so that a peer can fetch them all at once (or knows them already). */
    for (TypeIdentifierWithDependencies *form : {&type->information_.minimal, &type->information_.complete}) {
        const TypeIdentifierBytes &root = form->typeIdWithSize.typeId;
        for (const auto &e : type->exported_) {
            // The first octet of a hashed identifier tells its form, so this picks the minimal
            // entries for the minimal list and the complete ones for the complete list. With 130
            // dependencies, 100 are listed while the count still says 130, which tells a peer to
            // ask for the rest.
            if (!e.root && !e.id.empty() && !root.empty() && e.id[0] == root[0] &&
                form->dependentTypeIds.size() < kMaxListedDependencies) {
                form->dependentTypeIds.push_back(TypeIdentifierWithSize{e.id, static_cast<uint32_t>(e.typeObject.size())});
            }
        }
    }
    Registry &r = registry();
    // Declared after type, so it is released first if leaving this scope destroys the type.
    // Expired entries under the key are purged before the new one is added; live ones remain
    // beside it.
    std::lock_guard<std::mutex> lock(r.mutex);
    const auto &key = type->information_.minimal.typeIdWithSize.typeId;
    r.purge(key);
    r.types.emplace(key, type);
    return type;
}

// Serializes the engine's object, parses it into the model and computes its hashes, then stores
// each type's identifier and TypeObject in both forms. A failure can leave exported_ partly
// filled; create() then discards the type.
bool LocalType::exportTypes()
{
    using namespace vox::xtypes;
    const uint32_t size = VOXCdrTypeObject_getSerializedSampleSize(nullptr, VOX_FALSE, 0, 0, typeObject_);
    if (size == 0) {
        return false;
    }
    std::vector<uint8_t> bytes(size);
    VOXCdrStream stream;
    VOXCdrStream_init(&stream);
    VOXCdrStream_set(&stream, reinterpret_cast<char *>(bytes.data()), size);
    Bundle bundle;
    if (!VOXCdrTypeObject_serialize(nullptr, typeObject_, &stream, VOX_FALSE, 0, VOX_TRUE, nullptr) ||
        !readBundle(bytes.data(), size, bundle) || !computeHashes(bundle)) {
        return false;
    }
    for (std::size_t i = 0; i < bundle.types.size(); ++i) {
        // Refers to the bundle's type by index. The kind stays EK_COMPLETE for both forms; the
        // form to write is the separate argument of writeTi.
        Ti ti;
        ti.kind = VOX_XTYPES_EK_COMPLETE;
        ti.ref = static_cast<int32_t>(i);
        const uint8_t forms[2] = {VOX_XTYPES_EK_MINIMAL, VOX_XTYPES_EK_COMPLETE};
        // Type i ends up at exported_[2i] (minimal) and exported_[2i + 1] (complete), each
        // carrying the other form's identifier in other.
        for (int f = 0; f < 2; ++f) {
            Exported e;
            e.id = modelBytes([&](Writer &w) { writeTi(w, bundle, ti, forms[f]); });
            e.other = modelBytes([&](Writer &w) { writeTi(w, bundle, ti, forms[1 - f]); });
            e.typeObject = modelBytes([&](Writer &w) { writeTypeObject(w, bundle, i, forms[f]); });
            // When the bundle's root is not a hashed type, no entry is marked as root.
            e.root = bundle.root.kind == VOX_XTYPES_EK_COMPLETE && bundle.root.ref == static_cast<int32_t>(i);
            if (e.id.empty() || e.typeObject.empty()) {
                return false;
            }
            exported_.push_back(std::move(e));
        }
    }
    return true;
}

// Rebuilds a type from TypeObjects in their little-endian form. The objects are not compared with
// identifiers here, so that check belongs before this call. Returns null if the root is not well
// formed or the engine cannot read the bundle.
std::shared_ptr<const LocalType> LocalType::fromCompleteTypeObjects(const TypeIdentifierBytes &root,
                                                                    const std::vector<std::vector<uint8_t>> &objects)
{
    /* The engine's serialized form: DHEADER, root identifier, sequence of TypeObjects. */
    std::vector<uint8_t> bundle;
    ByteWriter w(&bundle, true);
    const std::size_t header = beginDelimited(w);
    if (!writeTypeIdentifier(w, root)) {
        return nullptr;
    }
    const std::size_t sequence = beginDelimited(w);
    w.u32(static_cast<uint32_t>(objects.size()));
    for (const auto &object : objects) {
        // Each object starts with a 4-octet header and needs that alignment: an object of 30
        // octets is followed by 2 of padding if another comes after it.
        w.align(4);
        w.bytes(object.data(), object.size());
    }
    endDelimited(w, sequence);
    endDelimited(w, header);
    // The stream takes a 32-bit length, so a larger bundle would be cut by the cast below.
    if (bundle.size() > 0xffffffffu) {
        return nullptr;
    }
    VOXCdrStream stream;
    VOXCdrStream_init(&stream);
    VOXCdrStream_set(&stream, reinterpret_cast<char *>(bundle.data()), static_cast<uint32_t>(bundle.size()));
    VOXCdrTypeObject *typeObject = VOXCdrTypeObjectFactory_deserializeTypeObject(nullptr, nullptr, &stream, 0, 0);
    if (typeObject == nullptr) {
        return nullptr;
    }
    auto type = create(typeObject);
    // create() made its own copy, so this one is deleted whether or not it succeeded.
    VOXCdrTypeObjectFactory_deleteTypeObject(nullptr, typeObject);
    return type;
}

bool LocalType::findTypeObject(const TypeIdentifierBytes &id, std::vector<uint8_t> *typeObject,
                               TypeIdentifierBytes *other)
{
    /* The live types are taken under the lock and looked at without it: dropping the last
     * reference to one takes the lock again. */
    for (const auto &type : liveTypes()) {
        // Both forms are in the list, so a minimal or a complete identifier finds its own
        // TypeObject, and other receives the counterpart.
        for (const auto &e : type->exported_) {
            if (e.id == id) {
                *typeObject = e.typeObject;
                if (other != nullptr) {
                    *other = e.other;
                }
                return true;
            }
        }
    }
    return false;
}

bool LocalType::findDependencies(const TypeIdentifierBytes &id, std::vector<TypeIdentifierWithSize> *dependencies)
{
    for (const auto &type : liveTypes()) {
        // Only a type that was itself created as a root is found; one known merely as a dependency
        // of another type gives false.
        const auto root = std::find_if(type->exported_.begin(), type->exported_.end(),
                                       [&](const Exported &e) { return e.root && e.id == id; });
        if (root == type->exported_.end()) {
            continue;
        }
        dependencies->clear();
        for (const auto &e : type->exported_) {
            // Lists the dependencies in the form of the requested identifier, without the limit
            // that applies to the type information.
            if (!e.root && !e.id.empty() && e.id[0] == id[0]) {
                dependencies->push_back(TypeIdentifierWithSize{e.id, static_cast<uint32_t>(e.typeObject.size())});
            }
        }
        return true;
    }
    return false;
}

std::shared_ptr<const LocalType> LocalType::find(const TypeIdentifierBytes &minimal)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto [first, last] = r.types.equal_range(minimal);
    // Several types may share the minimal identifier; the first one still alive is returned.
    // Expired entries are passed over and left for purge().
    for (; first != last; ++first) {
        if (auto type = first->second.lock()) {
            return type;
        }
    }
    return nullptr;
}

// The weak reference in the registry has already expired when this runs, so the purge removes this
// type's entry. Both tests allow for a type that create() abandoned before it had an object or an
// identifier.
LocalType::~LocalType()
{
    if (typeObject_ != nullptr) {
        VOXCdrTypeObjectFactory_deleteTypeObject(nullptr, typeObject_);
    }
    if (!information_.minimal.typeIdWithSize.typeId.empty()) {
        Registry &r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        r.purge(information_.minimal.typeIdWithSize.typeId);
    }
}

namespace {

/* The TypeObject matching can use for an endpoint: its own, else a local one with its minimal
 * identifier. */
std::shared_ptr<const LocalType> knownType(const TypeView &view)
{
    // The endpoint's own type comes first because a type found by minimal identifier may differ in
    // what only the complete form records.
    if (view.localType != nullptr) {
        return view.localType;
    }
    return view.information != nullptr ? LocalType::find(view.information->minimal.typeIdWithSize.typeId) : nullptr;
}

}  // namespace

TypeMatch matchTypes(const TypeView &writer, const TypeView &reader, const TypeConsistency &consistency)
{
    if (writer.information != nullptr && reader.information != nullptr) {
        const auto &w = writer.information->minimal.typeIdWithSize.typeId;
        const auto &r = reader.information->minimal.typeIdWithSize.typeId;
        // Equal minimal identifiers settle the match before the consistency settings are looked
        // at, so it holds even when coercion is disallowed or validation is forced.
        if (!w.empty() && w == r) {
            return TypeMatch::Match;
        }
        const auto writerType = knownType(writer);
        const auto readerType = knownType(reader);
        if (writerType != nullptr && readerType != nullptr) {
            // Without coercion the two types must be equal; assignability is not tried.
            if (consistency.kind == TypeConsistencyKind::DisallowTypeCoercion) {
                return VOXCdrTypeObject_equals(readerType->typeObject(), writerType->typeObject()) ? TypeMatch::Match
                                                                                                 : TypeMatch::Incompatible;
            }
            VOXCdrTypeObjectAssignabilityProperty property;
            // The defaults go in first so that fields not set below have defined values.
            VOXCdrTypeObjectAssignabilityProperty_getDefault(&property);
            property.ignoreSequenceBounds = consistency.ignoreSequenceBounds ? 1 : 0;
            property.ignoreStringBounds = consistency.ignoreStringBounds ? 1 : 0;
            property.ignoreMemberNames = consistency.ignoreMemberNames ? 1 : 0;
            property.preventTypeWidening = consistency.preventTypeWidening ? 1 : 0;
            property.ignoreEnumLiteralNames = consistency.ignoreEnumLiteralNames ? 1 : 0;
            // The reader's type goes first and the order matters, since assignability is not
            // symmetric: the question is whether the reader can take the writer's data.
            return VOXCdrTypeObject_is_assignable_w_property(readerType->typeObject(), writerType->typeObject(),
                                                             &property)
                       ? TypeMatch::Match
                       : TypeMatch::Incompatible;
        }
    }
    // Reached when information or a TypeObject is lacking on either side. Forced validation then
    // refuses the match; otherwise the type names decide, and a missing name counts as a mismatch.
    if (consistency.forceTypeValidation) {
        return TypeMatch::Incompatible;
    }
    const bool sameName = writer.typeName != nullptr && reader.typeName != nullptr && *writer.typeName == *reader.typeName;
    return sameName ? TypeMatch::Match : TypeMatch::NameMismatch;
}

}  // namespace vox::disc
