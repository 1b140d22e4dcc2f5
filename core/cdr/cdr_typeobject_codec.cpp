/* XCDR2 encoding of TypeIdentifiers, TypeObjects and bundles, and the EquivalenceHash: see
 * cdr_typeobject.h. Extensibility of the XTypes structures as the standard's IDL declares it: the
 * TypeObject union and the member, header, body and element records are appendable (a DHEADER
 * first), the others final; a sequence of non-primitive elements has a DHEADER too. */
#include <algorithm>
#include <cstring>
#include <functional>
#include <unordered_map>

#include "cdr/cdr_md5.h"
#include "cdr/cdr_typeobject_model.h"

namespace vox::xtypes {

namespace {

// Turns a Bundle of types into XCDR2 bytes, computes the hashes that identify them, and reads such
// bytes back. In the model a type refers to another by its position in bundle.types; the writers
// replace each position by a hash from tables that computeHashes fills, so it has to run before
// writeBundle. computeHashes puts dependencies first, hashes, merges equal types and repeats until
// nothing merges. readBundle goes the other way: it checks the received hashes, turns them into
// positions, and ends with computeHashes on the result. The same write functions serve measuring,
// hashing and output.
constexpr int kMaxTiDepth = 64;
constexpr uint32_t kMaxNameLength = 256;  // MemberName and QualifiedTypeName bounds
// Counted in characters without the terminator: Decoder::annotationValue allows 129 octets for a
// string, the zero included, and 256 octets for a wide string.
constexpr uint32_t kMaxAnnotationString = 128;  // string<128> and wstring<128> annotation values

bool isPrimitiveKind(uint8_t k)
{
    // The first test takes a whole range of kinds, so it depends on the kinds between the two
    // bounds being primitives; the two character kinds are tested on their own.
    return (k >= VOX_XTYPES_TK_BOOLEAN && k <= VOX_XTYPES_TK_UINT8) || k == VOX_XTYPES_TK_CHAR8 ||
           k == VOX_XTYPES_TK_CHAR16;
}

void writeHeaderOfCollection(Writer &w, const Bundle &bundle, const Ti &ti, uint8_t form)
{
    // The equivalence octet says whether the element depends on a hash. A plain sequence of 32-bit
    // integers gets EK_BOTH, because its identifier is the same in both forms; a plain sequence of
    // a hashed structure gets the form being written.
    w.u8(fullyDescriptive(bundle, ti.element[0]) ? VOX_XTYPES_EK_BOTH : form);
    w.u16(ti.elementFlags);
}

// Octets of the payload of a primitive AnnotationParameterValue; 0 for the other kinds.
uint32_t annotationValueSize(uint8_t kind)
{
    // Writer and reader both take the size from here, so the two directions stay in step when a
    // kind is added. A nonzero result also means "fixed size" to them; strings have to keep 0 to
    // reach their own branches.
    switch (kind) {
    case VOX_XTYPES_TK_BOOLEAN: case VOX_XTYPES_TK_BYTE: case VOX_XTYPES_TK_INT8: case VOX_XTYPES_TK_UINT8:
    case VOX_XTYPES_TK_CHAR8:
        return 1;
    case VOX_XTYPES_TK_INT16: case VOX_XTYPES_TK_UINT16: case VOX_XTYPES_TK_CHAR16:
        return 2;
    case VOX_XTYPES_TK_INT32: case VOX_XTYPES_TK_UINT32: case VOX_XTYPES_TK_FLOAT32: case VOX_XTYPES_TK_ENUM:
        return 4;
    case VOX_XTYPES_TK_INT64: case VOX_XTYPES_TK_UINT64: case VOX_XTYPES_TK_FLOAT64:
        return 8;
    case VOX_XTYPES_TK_FLOAT128:
        return 16;
    default:
        return 0;
    }
}

// AnnotationParameterValue: a final union, the discriminator octet then the value (XCDR2 aligns
// nothing beyond 4). A string is written as IDL string, a wide string with its length in octets.
void writeAnnotationValue(Writer &w, const AnnotationValue &v)
{
    w.u8(v.kind);
    uint32_t size = annotationValueSize(v.kind);
    if (size > 0) {
        // Values of 8 and 16 octets are aligned to 4, a 2-octet value to 2, and a single octet
        // needs no padding. Decoder::annotationValue uses the same expression.
        w.align(size < 4 ? size : 4);
        w.raw(v.bytes.data(), size);
    } else if (v.kind == VOX_XTYPES_TK_STRING8) {
        // The stored bytes have no terminator, so the length counts one more than they hold: "abc"
        // is written as length 4, three characters and a zero.
        w.u32(static_cast<uint32_t>(v.bytes.size() + 1));
        w.raw(v.bytes.data(), static_cast<uint32_t>(v.bytes.size()));
        w.u8(0);
    } else if (v.kind == VOX_XTYPES_TK_STRING16) {
        // A wide string has no terminator: two UTF-16 units are written as length 4 and four
        // octets.
        w.u32(static_cast<uint32_t>(v.bytes.size()));
        w.raw(v.bytes.data(), static_cast<uint32_t>(v.bytes.size()));
    }
}

// The optional AppliedBuiltinMemberAnnotations (an appendable structure of optional members).
void writeBuiltinMemberAnnotations(Writer &w, const BuiltinMemberAnnotations &a)
{
    // An absent structure is a single zero octet, with no DHEADER after it. This keeps a member
    // without annotations to one encoding, and so to one hash.
    if (!a.present()) {
        w.u8(0);
        return;
    }
    w.u8(1);
    uint32_t at = w.beginDelimited();
    w.u8(a.hasUnit ? 1 : 0);
    if (a.hasUnit) {
        w.string(a.unit);
    }
    // The order unit, min, max, hash id is part of the format. Each optional value has its own
    // presence octet, and that octet is written even when the value is absent, because the reader
    // goes by position.
    for (const AnnotationValue *v : {&a.min, &a.max}) {
        w.u8(v->present() ? 1 : 0);
        if (v->present()) {
            writeAnnotationValue(w, *v);
        }
    }
    w.u8(a.hasHashId ? 1 : 0);
    if (a.hasHashId) {
        w.string(a.hashId);
    }
    w.endDelimited(at);
}

void writeTypeDetail(Writer &w, const std::string &name)
{
    w.u8(0);  // ann_builtin absent
    w.u8(0);  // ann_custom absent
    w.string(name);
}

// The two forms differ most here: the complete form carries the name and the annotations, the
// minimal form just four octets of the name's hash. Renaming a member therefore changes both
// hashes, while changing its unit changes the complete one alone.
void writeMemberDetail(Writer &w, const Member &m, uint8_t form)
{
    if (form == VOX_XTYPES_EK_COMPLETE) {
        w.string(m.name);
        writeBuiltinMemberAnnotations(w, m.annotations);
        w.u8(0);  // ann_custom absent
    } else {
        w.raw(m.nameHash, 4);
    }
}

// A Writer that collects into a vector, for hashing and comparing.
std::vector<uint8_t> encode(const std::function<void(Writer &)> &body)
{
    // The first run has no buffer and just counts; the second fills a vector of exactly that size.
    // The body runs twice, so it must write the same bytes each time, and any setting it needs on
    // the Writer has to be made inside it.
    Writer counter(nullptr, 0);
    body(counter);
    std::vector<uint8_t> bytes(counter.pos());
    Writer w(bytes.data(), static_cast<uint32_t>(bytes.size()));
    body(w);
    return bytes;
}

}  // namespace

// Padding is written as zeros, not skipped, since the bytes are hashed and compared. At position 5
// an alignment of 4 gives (4 - 1) % 4 = 3 octets, at position 8 it gives none. The zeros array
// limits the alignment to 8.
void Writer::align(uint32_t a)
{
    static const uint8_t zeros[8] = {0};
    uint32_t pad = (a - pos_ % a) % a;
    raw(zeros, pad);
}

void Writer::raw(const uint8_t *bytes, uint32_t n)
{
    if (n == 0) {
        return;
    }
    // Without a buffer the position still advances, which is how encode measures a body before it
    // allocates.
    if (buffer_ != nullptr) {
        // The position counts from the start of the stream and may begin at start_ rather than 0.
        // Alignment follows the position, while the place in the buffer is the position less
        // start_.
        uint32_t at = pos_ - start_;
        // The capacity is compared by subtraction, after checking that n fits at all, so that at +
        // n cannot wrap round. After one failed write nothing more is copied, but the position
        // goes on advancing and padding stays as it would have been.
        if (!ok_ || n > capacity_ || at > capacity_ - n) {
            ok_ = false;
            pos_ += n;
            return;
        }
        std::memcpy(buffer_ + at, bytes, n);
    }
    pos_ += n;
}

void Writer::string(const std::string &s)
{
    // The length counts the terminating zero, so "ab" is written as 3, two characters and a zero,
    // and an empty string as 1 and a zero.
    u32(static_cast<uint32_t>(s.size() + 1));
    raw(reinterpret_cast<const uint8_t *>(s.c_str()), static_cast<uint32_t>(s.size() + 1));
}

void Writer::endDelimited(uint32_t at)
{
    // A counting Writer has no bytes to patch, and after an overflow the place of the DHEADER may
    // lie outside the buffer.
    if (buffer_ == nullptr || !ok_) {
        return;
    }
    // The argument is the position of the DHEADER itself, whose four octets are not part of the
    // length: a header at 8 with the position now at 21 gets 21 - 8 - 4 = 9. Nested bodies have to
    // be closed from the inside out, each with its own position.
    uint32_t length = pos_ - at - 4;
    uint8_t b[4] = {uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16), uint8_t(length >> 24)};
    std::memcpy(buffer_ + (at - start_), b, 4);
}

// Tells whether an identifier describes its type without a hash. Plain collections take the answer
// from their element, however deeply nested, so an array of sequences of a hashed type is not
// fully descriptive. Bundle types have kind EK_COMPLETE in the model even while the minimal form
// is written.
bool fullyDescriptive(const Bundle &bundle, const Ti &ti)
{
    switch (ti.kind) {
    case VOX_XTYPES_EK_COMPLETE:
        return false;
    case VOX_XTYPES_TI_PLAIN_SEQUENCE_SMALL:
    case VOX_XTYPES_TI_PLAIN_SEQUENCE_LARGE:
    case VOX_XTYPES_TI_PLAIN_ARRAY_SMALL:
    case VOX_XTYPES_TI_PLAIN_ARRAY_LARGE:
        return fullyDescriptive(bundle, ti.element[0]);
    default:
        return true;
    }
}

// Writes an identifier in the requested form. References to bundle types are stored as a position,
// and here they become either a plain hash or a component identifier; the other kinds are written
// from their own fields. The hash of the target must be known already, or be the one being zeroed,
// which is why hashAll goes through the types with dependencies first.
void writeTi(Writer &w, const Bundle &bundle, const Ti &ti, uint8_t form)
{
    if (ti.kind == VOX_XTYPES_EK_COMPLETE) {
        // An empty table means that orderByComponents has not run yet; otherwise it has one entry
        // per type, with -1 for a type outside any cycle.
        int32_t c = bundle.componentOf.empty() ? -1 : bundle.componentOf[ti.ref];
        if (c >= 0) {
            // StronglyConnectedComponentId (final): TypeObjectHashId, scc_length, scc_index.
            const Component &component = bundle.components[c];
            static const Hash zero{};
            // A component's hash cannot contain itself. While hashAll computes it, references to
            // that same component are written with zeros; references to other components keep
            // their real hashes.
            const Hash &h = w.zeroComponent() == c ? zero
                            : form == VOX_XTYPES_EK_COMPLETE ? component.complete
                                                              : component.minimal;
            w.u8(VOX_XTYPES_TI_STRONGLY_CONNECTED_COMPONENT);
            w.u8(form);
            w.raw(h.data(), static_cast<uint32_t>(h.size()));
            w.u32(component.length);
            // The types of a component stand next to each other, so the index is the distance from
            // the first: a type at position 5 in a component that starts at 3 has index 2.
            w.u32(static_cast<uint32_t>(ti.ref) - component.first);
            return;
        }
        const Hash &h = form == VOX_XTYPES_EK_COMPLETE ? bundle.complete[ti.ref] : bundle.minimal[ti.ref];
        w.u8(form);
        w.raw(h.data(), static_cast<uint32_t>(h.size()));
        return;
    }
    w.u8(ti.kind);
    switch (ti.kind) {
    case VOX_XTYPES_TI_STRING8_SMALL:
    case VOX_XTYPES_TI_STRING16_SMALL:
        // The SMALL kinds need a bound of at most 255, because the cast keeps just the low octet:
        // 300 would be written as 44. The kind has to be chosen to match the bound before this
        // point.
        w.u8(static_cast<uint8_t>(ti.bound));
        break;
    case VOX_XTYPES_TI_STRING8_LARGE:
    case VOX_XTYPES_TI_STRING16_LARGE:
        w.u32(ti.bound);
        break;
    case VOX_XTYPES_TI_PLAIN_SEQUENCE_SMALL:
        writeHeaderOfCollection(w, bundle, ti, form);
        w.u8(static_cast<uint8_t>(ti.bound));
        writeTi(w, bundle, ti.element[0], form);
        break;
    case VOX_XTYPES_TI_PLAIN_SEQUENCE_LARGE:
        writeHeaderOfCollection(w, bundle, ti, form);
        w.u32(ti.bound);
        writeTi(w, bundle, ti.element[0], form);
        break;
    case VOX_XTYPES_TI_PLAIN_ARRAY_SMALL:
        writeHeaderOfCollection(w, bundle, ti, form);
        // The dimensions are a sequence of primitives, so they have a length but no DHEADER. Small
        // arrays use one octet per dimension, large ones four.
        w.u32(static_cast<uint32_t>(ti.dims.size()));
        for (uint32_t d : ti.dims) {
            w.u8(static_cast<uint8_t>(d));
        }
        writeTi(w, bundle, ti.element[0], form);
        break;
    case VOX_XTYPES_TI_PLAIN_ARRAY_LARGE:
        writeHeaderOfCollection(w, bundle, ti, form);
        w.u32(static_cast<uint32_t>(ti.dims.size()));
        for (uint32_t d : ti.dims) {
            w.u32(d);
        }
        writeTi(w, bundle, ti.element[0], form);
        break;
    default:
        break;  // primitives and TK_NONE: the discriminator alone
    }
}

// Writes one TypeObject as a DHEADER, the form, the kind, the flags, a delimited header, a
// delimited body for the kinds that have one, and the delimited member list. Decoder::typeObject
// reads the same sequence, so a change here needs its counterpart there; it also changes the
// hashes, which are taken over exactly these bytes.
void writeTypeObject(Writer &w, const Bundle &bundle, size_t index, uint8_t form)
{
    const Type &t = bundle.types[index];
    const bool complete = form == VOX_XTYPES_EK_COMPLETE;
    uint32_t object = w.beginDelimited();
    w.u8(form);
    w.u8(t.kind);
    w.u16(t.typeFlags);
    // This variable holds the DHEADER position of the part being written. It is reused for the
    // discriminator, alias body or element, so the header must be closed before the next part
    // opens.
    uint32_t at = w.beginDelimited();  // header
    switch (t.kind) {
    case VOX_XTYPES_TK_STRUCTURE:
        // The base type belongs inside the structure's header. A related identifier of kind
        // TK_NONE adds its discriminator octet and nothing else.
        writeTi(w, bundle, t.related, form);
        if (complete) {
            writeTypeDetail(w, t.name);
        }
        w.endDelimited(at);
        break;
    case VOX_XTYPES_TK_UNION:
    case VOX_XTYPES_TK_ALIAS:
        if (complete) {
            writeTypeDetail(w, t.name);
        }
        w.endDelimited(at);
        at = w.beginDelimited();  // discriminator or alias body
        w.u16(t.relatedFlags);
        writeTi(w, bundle, t.related, form);
        if (complete) {
            // A discriminator carries builtin type annotations (none known here), an alias body
            // builtin member annotations.
            if (t.kind == VOX_XTYPES_TK_ALIAS) {
                writeBuiltinMemberAnnotations(w, t.relatedAnnotations);
            } else {
                w.u8(0);
            }
            w.u8(0);
        }
        w.endDelimited(at);
        break;
    case VOX_XTYPES_TK_ENUM:
        w.u16(t.bitBound);
        if (complete) {
            writeTypeDetail(w, t.name);
        }
        w.endDelimited(at);
        break;
    case VOX_XTYPES_TK_SEQUENCE:
    case VOX_XTYPES_TK_ARRAY:
        if (t.kind == VOX_XTYPES_TK_SEQUENCE) {
            // A sequence has an optional detail, written as one absent octet, while an array has
            // the detail itself with its name. The name of a sequence is therefore not part of its
            // bytes or its hash.
            w.u32(t.bound);
            if (complete) {
                w.u8(0);  // optional detail absent
            }
        } else {
            w.u32(static_cast<uint32_t>(t.dims.size()));
            for (uint32_t d : t.dims) {
                w.u32(d);
            }
            if (complete) {
                writeTypeDetail(w, t.name);
            }
        }
        w.endDelimited(at);
        at = w.beginDelimited();  // element
        w.u16(t.relatedFlags);
        writeTi(w, bundle, t.related, form);
        if (complete) {
            writeBuiltinMemberAnnotations(w, t.relatedAnnotations);
            w.u8(0);
        }
        w.endDelimited(at);
        break;
    default:
        w.endDelimited(at);
        break;
    }
    // Aliases, sequences and arrays have no member list, not even an empty one. For the other
    // three the list is written even with no members, as a DHEADER of 4 and a count of 0.
    if (t.kind == VOX_XTYPES_TK_STRUCTURE || t.kind == VOX_XTYPES_TK_UNION || t.kind == VOX_XTYPES_TK_ENUM) {
        uint32_t seq = w.beginDelimited();
        w.u32(static_cast<uint32_t>(t.members.size()));
        for (const Member &m : t.members) {
            uint32_t member = w.beginDelimited();
            if (t.kind == VOX_XTYPES_TK_ENUM) {
                // The cast keeps the bits of a negative value: -1 is written as 0xFFFFFFFF, and
                // the reader's opposite cast gives -1 again. Union labels are treated the same
                // way.
                w.u32(static_cast<uint32_t>(m.value));
                w.u16(m.flags);
            } else {
                w.u32(m.id);
                w.u16(m.flags);
                writeTi(w, bundle, m.type, form);
                if (t.kind == VOX_XTYPES_TK_UNION) {
                    w.u32(static_cast<uint32_t>(m.labels.size()));
                    for (int32_t label : m.labels) {
                        w.u32(static_cast<uint32_t>(label));
                    }
                }
            }
            writeMemberDetail(w, m, form);
            w.endDelimited(member);
        }
        w.endDelimited(seq);
    }
    w.endDelimited(object);
}

namespace {

// Collects the positions of the bundle types that an identifier names, going down through plain
// collections. A type named twice appears twice; callers use the list as graph edges or for a
// search, where repeats do no harm.
void collectRefs(const Ti &ti, std::vector<int32_t> &out)
{
    if (ti.kind == VOX_XTYPES_EK_COMPLETE) {
        out.push_back(ti.ref);
    }
    for (const Ti &e : ti.element) {
        collectRefs(e, out);
    }
}

// Moves the references to new positions after types were reordered or merged. The table is indexed
// by old position and needs a valid entry for every type still referred to. It must be applied
// once per change, because a second pass would read new positions as old ones.
void remap(Ti &ti, const std::vector<int32_t> &newIndex)
{
    if (ti.kind == VOX_XTYPES_EK_COMPLETE) {
        ti.ref = newIndex[ti.ref];
    }
    for (Ti &e : ti.element) {
        remap(e, newIndex);
    }
}

void remapType(Type &t, const std::vector<int32_t> &newIndex)
{
    remap(t.related, newIndex);
    for (Member &m : t.members) {
        remap(m.type, newIndex);
    }
}

// An equivalence hash is the leading part of the MD5 digest, as many octets as Hash holds.
Hash md5Hash(const std::vector<uint8_t> &bytes)
{
    VOXCdrMD5Context md5;
    uint8_t digest[16];
    VOXCdrMD5_init(&md5);
    VOXCdrMD5_append(&md5, bytes.data(), static_cast<uint32_t>(bytes.size()));
    VOXCdrMD5_finish(&md5, digest);
    Hash h;
    std::memcpy(h.data(), digest, h.size());
    return h;
}

// Puts the types in the order of their components (dependencies first), a component's types by
// name, and records the components of two or more types or of a type referring to itself.
void orderByComponents(Bundle &bundle)
{
    // The components come out dependencies first. If A refers to B and C, and B back to A, with A
    // as the root, the result is {C}, {A, B}: C goes to position 0, A to 1 and B to 2, and
    // componentOf becomes -1, 0, 0.
    std::vector<std::vector<int32_t>> found = stronglyConnected(bundle);
    std::vector<int32_t> newIndex(bundle.types.size(), -1);
    std::vector<Type> types;
    types.reserve(bundle.types.size());
    bundle.components.clear();
    bundle.componentOf.clear();
    for (std::vector<int32_t> &members : found) {
        bool cyclic = members.size() > 1;
        if (!cyclic) {
            std::vector<int32_t> refs = refsOf(bundle.types[members[0]]);
            // A component of one type is a cycle only if the type refers to itself, as a tree node
            // with a sequence of its own type does. Other single types are identified by their own
            // hash.
            cyclic = std::find(refs.begin(), refs.end(), members[0]) != refs.end();
        }
        if (cyclic) {
            // Types of the same name keep the order in which the walk reached them.
            std::stable_sort(members.begin(), members.end(), [&bundle](int32_t a, int32_t b) {
                return bundle.types[a].name < bundle.types[b].name;
            });
            Component c;
            c.first = static_cast<uint32_t>(types.size());
            c.length = static_cast<uint32_t>(members.size());
            bundle.components.push_back(c);
        }
        for (int32_t old : members) {
            newIndex[old] = static_cast<int32_t>(types.size());
            types.push_back(std::move(bundle.types[old]));
            // Filled in step with the types, so that entry i always belongs to the type at new
            // position i.
            bundle.componentOf.push_back(cyclic ? static_cast<int32_t>(bundle.components.size() - 1) : -1);
        }
    }
    // References can be changed only after the loop above, since types of one component refer to
    // each other and some of their new positions are not known before it ends.
    for (Type &t : types) {
        remapType(t, newIndex);
    }
    remap(bundle.root, newIndex);
    bundle.types = std::move(types);
}

// Fills both hash tables in one pass over the ordered types. Each type refers only to earlier
// types or to its own component, so the hashes that writeTi looks up are either final or written
// as zeros. Running it before orderByComponents would put unfinished hashes into the bytes.
void hashAll(Bundle &bundle)
{
    const size_t n = bundle.types.size();
    bundle.complete.assign(n, Hash{});
    bundle.minimal.assign(n, Hash{});
    for (size_t i = 0; i < n;) {
        int32_t c = bundle.componentOf[i];
        for (uint8_t form : {uint8_t(VOX_XTYPES_EK_COMPLETE), uint8_t(VOX_XTYPES_EK_MINIMAL)}) {
            Hash h;
            if (c < 0) {
                // The minimal hash is computed from minimal bytes throughout: references inside it
                // take the minimal hashes of their targets, not the complete ones.
                h = md5Hash(encode([&](Writer &w) { writeTypeObject(w, bundle, i, form); }));
            } else {
                // The component's TypeObjects as one sequence<TypeObject>, in the order of scc_index,
                // its own types named with an all-zero hash.
                const Component &component = bundle.components[c];
                h = md5Hash(encode([&](Writer &w) {
                    // Set inside the body because encode runs it on two separate Writers.
                    w.zeroComponent(c);
                    uint32_t at = w.beginDelimited();
                    w.u32(component.length);
                    for (uint32_t k = 0; k < component.length; ++k) {
                        writeTypeObject(w, bundle, component.first + k, form);
                    }
                    w.endDelimited(at);
                }));
                (form == VOX_XTYPES_EK_COMPLETE ? bundle.components[c].complete : bundle.components[c].minimal) = h;
            }
            // Types of one component share its hash and differ in their index alone. For a
            // component at 3 with two types the hash goes to positions 3 and 4, and the outer loop
            // continues at 5.
            size_t last = c < 0 ? i + 1 : bundle.components[c].first + bundle.components[c].length;
            for (size_t k = i; k < last; ++k) {
                (form == VOX_XTYPES_EK_COMPLETE ? bundle.complete[k] : bundle.minimal[k]) = h;
            }
        }
        i = c < 0 ? i + 1 : bundle.components[c].first + bundle.components[c].length;
    }
}

// Merges the types whose complete identifiers are the same (the first in order is kept); true when
// any was merged.
bool mergeIdentical(Bundle &bundle)
{
    std::unordered_map<std::string, int32_t> seen;
    std::vector<int32_t> newIndex(bundle.types.size(), -1);
    bool merged = false;
    for (size_t i = 0; i < bundle.types.size(); ++i) {
        // The key is the whole identifier, not just the hash. Two types of one component have
        // equal hashes but different indexes, so they give different keys and are not merged with
        // each other.
        Ti ti;
        ti.kind = VOX_XTYPES_EK_COMPLETE;
        ti.ref = static_cast<int32_t>(i);
        std::vector<uint8_t> id = encode([&](Writer &w) { writeTi(w, bundle, ti, VOX_XTYPES_EK_COMPLETE); });
        auto [at, added] = seen.emplace(std::string(id.begin(), id.end()), static_cast<int32_t>(i));
        newIndex[i] = at->second;
        merged = merged || !added;
    }
    if (!merged) {
        return false;
    }
    std::vector<Type> types;
    std::vector<int32_t> position(bundle.types.size(), -1);
    for (size_t i = 0; i < bundle.types.size(); ++i) {
        // Only the first type of each group is kept. With types 0 to 3, where 1 equals 0, newIndex
        // is 0, 0, 2, 3 and position is 0, -1, 1, 2.
        if (newIndex[i] == static_cast<int32_t>(i)) {
            position[i] = static_cast<int32_t>(types.size());
            types.push_back(std::move(bundle.types[i]));
        }
    }
    for (int32_t &to : newIndex) {
        // Joins the two steps: an old position leads to its kept type and then to that type's new
        // place, here 0, 0, 1, 2. The target is always a kept type, so -1 is not picked up.
        to = position[to];
    }
    for (Type &t : types) {
        remapType(t, newIndex);
    }
    remap(bundle.root, newIndex);
    // From here the hash and component tables still follow the old positions. computeHashes
    // therefore goes round once more after a merge, and the bundle is consistent only when a round
    // merges nothing.
    bundle.types = std::move(types);
    return true;
}

}  // namespace

// The related type comes first, then the members in their order. This order also decides how
// stronglyConnected walks the graph.
std::vector<int32_t> refsOf(const Type &t)
{
    std::vector<int32_t> refs;
    collectRefs(t.related, refs);
    for (const Member &m : t.members) {
        collectRefs(m.type, refs);
    }
    return refs;
}

// Tarjan's algorithm with its own stack instead of recursion, so a long chain of types cannot
// exhaust the call stack. A component is finished only after those it refers to, which gives the
// dependencies-first order that orderByComponents and hashAll need. Each type ends up in exactly
// one component.
std::vector<std::vector<int32_t>> stronglyConnected(const Bundle &bundle)
{
    const size_t n = bundle.types.size();
    std::vector<std::vector<int32_t>> edges(n);
    for (size_t i = 0; i < n; ++i) {
        edges[i] = refsOf(bundle.types[i]);
    }
    std::vector<std::vector<int32_t>> components;
    // number is the order of the first visit, with -1 for not visited; low is the smallest visit
    // number known to be reachable among types still on the stack.
    std::vector<int32_t> number(n, -1), low(n, 0);
    std::vector<char> onStack(n, 0);
    std::vector<int32_t> stack;
    std::vector<std::pair<int32_t, size_t>> walk;  // (type, next edge): the explicit call stack
    int32_t counter = 0;
    auto enter = [&](int32_t v) {
        number[v] = low[v] = counter++;
        stack.push_back(v);
        onStack[v] = 1;
        walk.emplace_back(v, 0);
    };
    auto start = [&](int32_t s) {
        if (number[s] >= 0) {
            return;
        }
        enter(s);
        while (!walk.empty()) {
            int32_t v = walk.back().first;
            size_t next = walk.back().second;
            if (next < edges[v].size()) {
                // The next edge is saved before enter is called, because enter adds to walk and
                // may move its elements.
                walk.back().second = next + 1;
                int32_t w = edges[v][next];
                if (number[w] < 0) {
                    enter(w);
                } else if (onStack[w]) {
                    low[v] = std::min(low[v], number[w]);
                }
                continue;
            }
            // Nothing earlier can be reached from v, so v is the first visited type of its
            // component, and the component is everything on the stack from v upwards.
            if (low[v] == number[v]) {
                std::vector<int32_t> component;
                int32_t w = -1;
                do {
                    w = stack.back();
                    stack.pop_back();
                    onStack[w] = 0;
                    component.push_back(w);
                } while (w != v);
                // Popping gives the last visited type first. Turning the list round restores the
                // visiting order, which orderByComponents keeps for types of the same name.
                std::reverse(component.begin(), component.end());
                components.push_back(std::move(component));
            }
            walk.pop_back();
            if (!walk.empty()) {
                int32_t parent = walk.back().first;
                // Takes the place of the step after a recursive call returns: the parent can reach
                // whatever its child reached.
                low[parent] = std::min(low[parent], low[v]);
            }
        }
    };
    // The root's types are walked first, so the order of everything reachable from the root does
    // not depend on how the list was arranged. Types that the root does not reach follow by
    // position.
    std::vector<int32_t> rootRefs;
    collectRefs(bundle.root, rootRefs);
    for (int32_t r : rootRefs) {
        start(r);
    }
    for (size_t i = 0; i < n; ++i) {
        start(static_cast<int32_t>(i));
    }
    return components;
}

// Returns false when a chain of bases, alias targets, discriminators or elements comes back to
// itself, for example an alias of a sequence of that same alias. A structure with a member that
// leads back to it is accepted.
bool cyclesPassThroughMembers(const Bundle &bundle)
{
    // Without the member references every type refers to at most one other (its base, alias
    // target, discriminator or element): the chains that follow them must all end.
    const size_t n = bundle.types.size();
    std::vector<int32_t> next(n, -1);
    for (size_t i = 0; i < n; ++i) {
        std::vector<int32_t> refs;
        collectRefs(bundle.types[i].related, refs);
        if (!refs.empty()) {
            next[i] = refs[0];
        }
    }
    std::vector<char> state(n, 0);  // 0 not seen, 1 on the chain being followed, 2 ends
    std::vector<int32_t> chain;
    for (size_t s = 0; s < n; ++s) {
        chain.clear();
        int32_t v = static_cast<int32_t>(s);
        while (v >= 0 && state[v] == 0) {
            state[v] = 1;
            chain.push_back(v);
            v = next[v];
        }
        // State 1 here means that the chain has met itself. Meeting state 2 means that it joined a
        // chain already known to end, so each type is followed only once in total.
        if (v >= 0 && state[v] == 1) {
            return false;
        }
        for (int32_t c : chain) {
            state[c] = 2;
        }
    }
    return true;
}

// Puts the bundle into its final order and fills its hash and component tables. Positions of types
// may change and equal types disappear, so a position held outside the bundle is no longer valid
// afterwards. Hashing does not follow references, so cycles are no problem for it.
bool computeHashes(Bundle &bundle)
{
    // Each round that merges types removes at least one: the loop ends.
    do {
        orderByComponents(bundle);
        hashAll(bundle);
    } while (mergeIdentical(bundle));
    return true;
}

// The root identifier and then all TypeObjects, complete form only, within one DHEADER. The
// minimal form is not sent; the reading side computes it again. The types have to be in the order
// computeHashes leaves, because readBundle expects a component's types side by side and in index
// order.
void writeBundle(Writer &w, const Bundle &bundle)
{
    uint32_t at = w.beginDelimited();
    writeTi(w, bundle, bundle.root, VOX_XTYPES_EK_COMPLETE);
    uint32_t seq = w.beginDelimited();
    w.u32(static_cast<uint32_t>(bundle.types.size()));
    for (size_t i = 0; i < bundle.types.size(); ++i) {
        writeTypeObject(w, bundle, i, VOX_XTYPES_EK_COMPLETE);
    }
    w.endDelimited(seq);
    w.endDelimited(at);
}

/* ---- Reading -------------------------------------------------------------------------------- */

namespace {

// A cursor over the input with a failure flag that stays set: after the first failure reads return
// false, so callers may check late. The position never passes the current end, which lets the code
// compute end_ - pos_ without wrapping. Opening a delimited body moves the end inwards until the
// body is closed.
class Reader {
public:
    Reader(const uint8_t *bytes, uint32_t length) : bytes_(bytes), end_(length) {}
    bool ok() const { return ok_; }
    uint32_t pos() const { return pos_; }
    uint32_t end() const { return end_; }
    bool fail() { ok_ = false; return false; }
    bool align(uint32_t a)
    {
        // Alignment counts from the first octet given to the constructor: position 5 needs 3
        // octets to reach 8. A reader for part of a bundle therefore starts at the bundle's
        // beginning and skips forward.
        uint32_t pad = (a - pos_ % a) % a;
        return skip(pad);
    }
    bool skip(uint32_t n)
    {
        if (!ok_ || n > end_ - pos_) {
            return fail();
        }
        pos_ += n;
        return true;
    }
    bool u8(uint8_t *v) { const uint8_t *p = take(1); if (p) *v = p[0]; return p != nullptr; }
    bool u16(uint16_t *v)
    {
        const uint8_t *p = align(2) ? take(2) : nullptr;
        if (p) *v = static_cast<uint16_t>(p[0] | (p[1] << 8));
        return p != nullptr;
    }
    bool u32(uint32_t *v)
    {
        const uint8_t *p = align(4) ? take(4) : nullptr;
        if (p) *v = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
        return p != nullptr;
    }
    // An empty read copies nothing: the destination of an empty value (an empty vector's data)
    // may be null.
    bool raw(uint8_t *out, uint32_t n)
    {
        const uint8_t *p = take(n);
        if (p != nullptr && n > 0) {
            std::memcpy(out, p, n);
        }
        return p != nullptr;
    }
    bool flag(bool *v)
    {
        uint8_t b = 0;
        // Only 0 and 1 are accepted as a boolean; another value fails the reader, like missing
        // input.
        if (!u8(&b) || b > 1) {
            return fail();
        }
        *v = b != 0;
        return true;
    }
    bool string(std::string *s)
    {
        uint32_t n = 0;
        // The length includes the terminator, so 0 is malformed and 1 is an empty string. It is
        // checked against the name limit and the octets left before the text is touched.
        if (!u32(&n) || n == 0 || n > kMaxNameLength + 1 || n > end_ - pos_) {
            return fail();
        }
        const char *text = reinterpret_cast<const char *>(bytes_ + pos_);
        // The only zero must be the last octet. Otherwise two different byte sequences could show
        // the same name wherever it is used as a C string.
        if (text[n - 1] != 0 || std::memchr(text, 0, n - 1) != nullptr) {
            return fail();
        }
        s->assign(text, n - 1);
        pos_ += n;
        return true;
    }
    // Opens a DHEADER-delimited body: returns the end of the body, the reader's end moved to it.
    bool openDelimited(uint32_t *savedEnd, uint32_t *bodyEnd)
    {
        uint32_t n = 0;
        if (!u32(&n) || n > end_ - pos_) {
            return fail();
        }
        *savedEnd = end_;
        *bodyEnd = pos_ + n;
        // The lower end confines every following read to the body, so a wrong length inside cannot
        // reach into the next object. The length is compared with the current end, so bodies nest
        // correctly.
        end_ = *bodyEnd;
        return true;
    }
    // Closes a body: whatever a newer writer appended is skipped.
    void closeDelimited(uint32_t savedEnd, uint32_t bodyEnd)
    {
        if (ok_) {
            pos_ = bodyEnd;
            end_ = savedEnd;
        }
    }
    bool skipDelimited()
    {
        uint32_t n = 0;
        return u32(&n) && skip(n);
    }
    // An optional member whose content starts with a DHEADER (skipped when present).
    bool skipOptionalDelimited()
    {
        bool present = false;
        return flag(&present) && (!present || skipDelimited());
    }

private:
    const uint8_t *take(uint32_t n)
    {
        if (!ok_ || n > end_ - pos_) {
            fail();
            return nullptr;
        }
        const uint8_t *p = bytes_ + pos_;
        pos_ += n;
        return p;
    }

    const uint8_t *bytes_;
    uint32_t end_;
    uint32_t pos_ = 0;
    bool ok_ = true;
};

// A component identifier as read: resolved once the bundle's components are known.
struct SccRef {
    std::string hash;
    uint32_t length = 0;
    uint32_t index = 0;
    uint32_t hashAt = 0;  // offset of the hash in the bundle's bytes
};

// Decodes identifiers and TypeObjects from a Reader. Plain hashes are resolved at once through
// byHash; component identifiers are put in the pending list and keep their kind until readBundle
// resolves them. Until then the ref of such an identifier is a place in that list and must not be
// used as a type position.
struct Decoder {
    Reader &r;
    const std::unordered_map<std::string, int32_t> *byHash;  // original complete hashes (-1: two
                                                             // TypeObjects have it); NULL: only
                                                             // skip hashed references
    std::vector<SccRef> *pending = nullptr;  // component identifiers read (Ti::ref: position here)

    bool ti(Ti *out, int depth)
    {
        // The recursion follows nesting in the input, so the depth has to be limited; an
        // identifier nested more than 64 levels below the outermost one is refused.
        if (depth > kMaxTiDepth || !r.u8(&out->kind)) {
            return r.fail();
        }
        uint8_t small = 0;
        switch (out->kind) {
        case VOX_XTYPES_TK_NONE:
            return true;
        case VOX_XTYPES_TI_STRING8_SMALL:
        case VOX_XTYPES_TI_STRING16_SMALL:
            if (!r.u8(&small)) return false;
            out->bound = small;
            return true;
        case VOX_XTYPES_TI_STRING8_LARGE:
        case VOX_XTYPES_TI_STRING16_LARGE:
            return r.u32(&out->bound);
        case VOX_XTYPES_TI_PLAIN_SEQUENCE_SMALL:
        case VOX_XTYPES_TI_PLAIN_SEQUENCE_LARGE:
        case VOX_XTYPES_TI_PLAIN_ARRAY_SMALL:
        case VOX_XTYPES_TI_PLAIN_ARRAY_LARGE: {
            uint8_t equivalence = 0;
            // The equivalence octet is checked for its range and not kept, since the writer
            // derives it again from the element.
            if (!r.u8(&equivalence) || equivalence < VOX_XTYPES_EK_MINIMAL || equivalence > VOX_XTYPES_EK_BOTH ||
                !r.u16(&out->elementFlags)) {
                return r.fail();
            }
            if (out->kind == VOX_XTYPES_TI_PLAIN_SEQUENCE_SMALL) {
                if (!r.u8(&small)) return false;
                out->bound = small;
            } else if (out->kind == VOX_XTYPES_TI_PLAIN_SEQUENCE_LARGE) {
                if (!r.u32(&out->bound)) return false;
            } else {
                bool isSmall = out->kind == VOX_XTYPES_TI_PLAIN_ARRAY_SMALL;
                uint32_t count = 0;
                // Each dimension takes at least one octet if small and four if large, so a count
                // that the remaining input cannot hold is refused before anything is stored: with
                // 20 octets left, a large array may have at most 5 dimensions.
                if (!r.u32(&count) || count == 0 || count > (r.end() - r.pos()) / (isSmall ? 1 : 4)) {
                    return r.fail();
                }
                for (uint32_t i = 0; i < count; ++i) {
                    uint32_t d = 0;
                    if (isSmall) {
                        if (!r.u8(&small)) return false;
                        d = small;
                    } else if (!r.u32(&d)) {
                        return false;
                    }
                    if (d == 0) {
                        return r.fail();
                    }
                    out->dims.push_back(d);
                }
            }
            out->element.resize(1);
            return ti(&out->element[0], depth + 1);
        }
        case VOX_XTYPES_EK_COMPLETE: {
            std::string h(VOX_XTYPES_EQUIVALENCE_HASH_LENGTH, '\0');
            if (!r.raw(reinterpret_cast<uint8_t *>(h.data()), VOX_XTYPES_EQUIVALENCE_HASH_LENGTH)) {
                return false;
            }
            if (byHash == nullptr) {
                return true;
            }
            auto found = byHash->find(h);
            // An unknown hash names a type that the bundle does not contain. An entry of -1
            // belongs to two TypeObjects with equal bytes, so the hash cannot tell which one is
            // meant.
            if (found == byHash->end() || found->second < 0) {
                return r.fail();
            }
            out->ref = found->second;
            return true;
        }
        case VOX_XTYPES_TI_STRONGLY_CONNECTED_COMPONENT: {
            // A bundle holds complete TypeObjects: its component identifiers are complete too.
            SccRef ref;
            uint8_t kind = 0;
            ref.hash.assign(VOX_XTYPES_EQUIVALENCE_HASH_LENGTH, '\0');
            if (!r.u8(&kind) || kind != VOX_XTYPES_EK_COMPLETE) {
                return r.fail();
            }
            // The offset is noted because readBundle has to put zeros over exactly these octets
            // when it checks the component's hash.
            ref.hashAt = r.pos();
            if (!r.raw(reinterpret_cast<uint8_t *>(ref.hash.data()), VOX_XTYPES_EQUIVALENCE_HASH_LENGTH) ||
                !r.u32(&ref.length) || !r.u32(&ref.index)) {
                return false;
            }
            // With the index below the length, first + index stays inside the component when the
            // identifier is resolved.
            if (ref.length == 0 || ref.index >= ref.length) {
                return r.fail();
            }
            if (pending != nullptr) {
                out->ref = static_cast<int32_t>(pending->size());
                pending->push_back(std::move(ref));
            }
            return true;
        }
        default:
            if (isPrimitiveKind(out->kind)) {
                return true;
            }
            return r.fail();  // minimal hashes, maps, extensions
        }
    }

    // Type annotations are skipped and writeTypeDetail writes them as absent. A type that arrived
    // with annotations is therefore encoded differently from now on, and computeHashes gives it
    // another hash than the one it arrived with.
    bool typeDetail(std::string *name)
    {
        return r.skipOptionalDelimited() && r.skipOptionalDelimited() && r.string(name);
    }

    bool memberDetail(Member *m)
    {
        return r.string(&m->name) && builtinMemberAnnotations(&m->annotations) && r.skipOptionalDelimited();
    }

    bool annotationValue(AnnotationValue *v)
    {
        if (!r.u8(&v->kind)) {
            return false;
        }
        uint32_t size = annotationValueSize(v->kind);
        if (size > 0) {
            v->bytes.resize(size);
            return r.align(size < 4 ? size : 4) && r.raw(v->bytes.data(), size);
        }
        uint32_t n = 0;
        if (v->kind == VOX_XTYPES_TK_STRING8) {
            // string<128>: length with the terminating zero, which must be the only zero.
            if (!r.u32(&n) || n == 0 || n > kMaxAnnotationString + 1 || n > r.end() - r.pos()) {
                return r.fail();
            }
            v->bytes.resize(n);
            if (!r.raw(v->bytes.data(), n) || v->bytes[n - 1] != 0 ||
                std::memchr(v->bytes.data(), 0, n - 1) != nullptr) {
                return r.fail();
            }
            // The terminator is removed because writeAnnotationValue adds it again.
            v->bytes.pop_back();
            return true;
        }
        if (v->kind == VOX_XTYPES_TK_STRING16) {
            // wstring<128>: length in octets, UTF-16 code units.
            if (!r.u32(&n) || n % 2 != 0 || n > 2 * kMaxAnnotationString || n > r.end() - r.pos()) {
                return r.fail();
            }
            v->bytes.resize(n);
            return r.raw(v->bytes.data(), n);
        }
        // Any other discriminator selects the extended value, an appendable structure: skipped,
        // and the value is dropped.
        v->kind = VOX_XTYPES_TK_NONE;
        return r.skipDelimited();
    }

    bool optionalString(bool *present, std::string *s)
    {
        return r.flag(present) && (!*present || r.string(s));
    }

    bool builtinMemberAnnotations(BuiltinMemberAnnotations *a)
    {
        bool present = false;
        uint32_t savedEnd = 0, bodyEnd = 0;
        if (!r.flag(&present) || !present) {
            // Covers two cases: an absent structure is a success, a failed read of the flag is
            // not, and the reader's state tells them apart.
            return r.ok();
        }
        if (!r.openDelimited(&savedEnd, &bodyEnd) || !optionalString(&a->hasUnit, &a->unit)) {
            return false;
        }
        for (AnnotationValue *v : {&a->min, &a->max}) {
            bool has = false;
            if (!r.flag(&has) || (has && !annotationValue(v))) {
                return false;
            }
        }
        // A writer of an older revision may end the structure early: the missing fields are absent.
        if (r.pos() < r.end() && !optionalString(&a->hasHashId, &a->hashId)) {
            return false;
        }
        r.closeDelimited(savedEnd, bodyEnd);
        return r.ok();
    }

    // Reads what writeTypeObject writes after the outer DHEADER, which the caller has already
    // opened. Each part is opened and closed in turn with the same two variables. The member
    // identifiers are read but not yet fully resolved, and the name hashes are not filled here.
    bool typeObject(Type *t)
    {
        uint8_t form = 0;
        uint32_t savedEnd = 0, bodyEnd = 0;
        if (!r.u8(&form) || form != VOX_XTYPES_EK_COMPLETE || !r.u8(&t->kind) || !r.u16(&t->typeFlags) ||
            !r.openDelimited(&savedEnd, &bodyEnd)) {
            return r.fail();
        }
        switch (t->kind) {
        case VOX_XTYPES_TK_STRUCTURE:
            if (!ti(&t->related, 0) || !typeDetail(&t->name)) return false;
            r.closeDelimited(savedEnd, bodyEnd);
            break;
        case VOX_XTYPES_TK_UNION:
        case VOX_XTYPES_TK_ALIAS:
            if (!typeDetail(&t->name)) return false;
            r.closeDelimited(savedEnd, bodyEnd);
            if (!r.openDelimited(&savedEnd, &bodyEnd) || !r.u16(&t->relatedFlags) || !ti(&t->related, 0)) {
                return false;
            }
            // The alias body's builtin member annotations are kept, a discriminator's builtin type
            // annotations (verbatim text) skipped; custom annotations are skipped.
            if (t->kind == VOX_XTYPES_TK_ALIAS ? !builtinMemberAnnotations(&t->relatedAnnotations)
                                               : !r.skipOptionalDelimited()) {
                return false;
            }
            r.closeDelimited(savedEnd, bodyEnd);
            break;
        case VOX_XTYPES_TK_ENUM:
            // The bit bound has to be from 1 to 32, which fits the 32-bit values the members are
            // read into.
            if (!r.u16(&t->bitBound) || t->bitBound == 0 || t->bitBound > 32 || !typeDetail(&t->name)) {
                return r.fail();
            }
            r.closeDelimited(savedEnd, bodyEnd);
            break;
        case VOX_XTYPES_TK_SEQUENCE:
        case VOX_XTYPES_TK_ARRAY:
            if (t->kind == VOX_XTYPES_TK_SEQUENCE) {
                bool detail = false;
                if (!r.u32(&t->bound) || !r.flag(&detail) || (detail && !typeDetail(&t->name))) return false;
            } else {
                uint32_t count = 0;
                if (!r.u32(&count) || count == 0 || count > (r.end() - r.pos()) / 4) return r.fail();
                for (uint32_t i = 0; i < count; ++i) {
                    uint32_t d = 0;
                    if (!r.u32(&d) || d == 0) return r.fail();
                    t->dims.push_back(d);
                }
                if (!typeDetail(&t->name)) return false;
            }
            r.closeDelimited(savedEnd, bodyEnd);
            if (!r.openDelimited(&savedEnd, &bodyEnd) || !r.u16(&t->relatedFlags) || !ti(&t->related, 0) ||
                !builtinMemberAnnotations(&t->relatedAnnotations)) {
                return false;
            }
            r.closeDelimited(savedEnd, bodyEnd);
            break;
        default:
            return r.fail();  // annotations, bitmasks, bitsets, maps
        }
        if (t->kind != VOX_XTYPES_TK_STRUCTURE && t->kind != VOX_XTYPES_TK_UNION && t->kind != VOX_XTYPES_TK_ENUM) {
            return r.ok();
        }
        uint32_t count = 0;
        // Each member has a DHEADER of four octets, so 40 remaining octets allow a count of at
        // most 10. This keeps the loop in proportion to the input.
        if (!r.openDelimited(&savedEnd, &bodyEnd) || !r.u32(&count) || count > (r.end() - r.pos()) / 4) {
            return r.fail();
        }
        for (uint32_t i = 0; i < count; ++i) {
            Member m;
            uint32_t memberEnd = 0, memberBodyEnd = 0;
            if (!r.openDelimited(&memberEnd, &memberBodyEnd)) return false;
            if (t->kind == VOX_XTYPES_TK_ENUM) {
                uint32_t value = 0;
                if (!r.u32(&value) || !r.u16(&m.flags)) return false;
                m.value = static_cast<int32_t>(value);
            } else {
                if (!r.u32(&m.id) || !r.u16(&m.flags) || !ti(&m.type, 0)) return false;
                if (t->kind == VOX_XTYPES_TK_UNION) {
                    uint32_t labels = 0;
                    if (!r.u32(&labels) || labels > (r.end() - r.pos()) / 4) return r.fail();
                    for (uint32_t l = 0; l < labels; ++l) {
                        uint32_t label = 0;
                        if (!r.u32(&label)) return false;
                        m.labels.push_back(static_cast<int32_t>(label));
                    }
                }
            }
            if (!memberDetail(&m)) return false;
            r.closeDelimited(memberEnd, memberBodyEnd);
            t->members.push_back(std::move(m));
        }
        r.closeDelimited(savedEnd, bodyEnd);
        return r.ok();
    }
};

// Calls f on every component identifier (kind TI_STRONGLY_CONNECTED_COMPONENT) of the identifier.
template <typename F>
void eachScc(Ti &ti, F &&f)
{
    // The callback may change the identifier, as resolve in readBundle does by giving it another
    // kind. The elements are visited afterwards, so component identifiers inside plain collections
    // are found too.
    if (ti.kind == VOX_XTYPES_TI_STRONGLY_CONNECTED_COMPONENT) {
        f(ti);
    }
    for (Ti &e : ti.element) {
        eachScc(e, f);
    }
}

template <typename F>
void eachScc(Type &t, F &&f)
{
    eachScc(t.related, f);
    for (Member &m : t.members) {
        eachScc(m.type, f);
    }
}

void collectRefsOf(const Ti &ti, std::vector<int32_t> &out)
{
    if (ti.kind == VOX_XTYPES_EK_COMPLETE) {
        out.push_back(ti.ref);
    }
    for (const Ti &e : ti.element) {
        collectRefsOf(e, out);
    }
}

// Offset of the first TypeObject of the bundle's sequence when its DHEADER and length start at 0.
constexpr uint32_t kSequenceHeader = 8;

}  // namespace

void fillNameHash(Member &m);

// Reads a bundle in stages: byte ranges and hashes, decoding, check of the components, resolving
// identifiers to positions, check of the cycles, and new hashes. Each stage relies on the one
// before. The decoded types are moved into the bundle before the last checks, so after a false
// result its contents must not be used.
bool readBundle(const uint8_t *bytes, uint32_t length, Bundle &bundle)
{
    Reader r(bytes, length);
    uint32_t savedEnd = 0, bodyEnd = 0, seqEnd = 0, seqBodyEnd = 0, count = 0;
    if (!r.openDelimited(&savedEnd, &bodyEnd)) {
        return false;
    }
    // The root identifier refers to the types listed after it: skip it now, resolve it last.
    uint32_t rootAt = r.pos();
    {
        // Without a hash table the decoder only checks the form of the identifier and moves past
        // it, as the types it may name are not known yet.
        Decoder skipper{r, nullptr};
        Ti ignored;
        if (!skipper.ti(&ignored, 0)) {
            return false;
        }
    }
    // A TypeObject takes at least 8 octets, four for its DHEADER and four for the form, kind and
    // flags. The count is thereby limited by the input before the vectors are sized by it.
    if (!r.openDelimited(&seqEnd, &seqBodyEnd) || !r.u32(&count) || count > (r.end() - r.pos()) / 8) {
        return false;
    }
    // First pass: the byte range and original hash of every TypeObject. Two TypeObjects with the
    // same bytes can only be two types of one component (they differ in where they sit in it).
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    std::unordered_map<std::string, int32_t> byHash;
    std::vector<uint32_t> twins;
    for (uint32_t i = 0; i < count; ++i) {
        // The start must be the DHEADER itself, without the padding before it, since the range is
        // hashed. An object at 16 with a body of 13 octets has the range 16 to 33, and the next
        // one starts at 36.
        if (!r.align(4)) return false;
        uint32_t start = r.pos();
        if (!r.skipDelimited()) return false;
        ranges.emplace_back(start, r.pos());
        // The range includes the DHEADER, as do the bytes that hashAll gives to md5Hash for a
        // single type.
        Hash h = md5Hash(std::vector<uint8_t>(bytes + start, bytes + r.pos()));
        auto [at, added] = byHash.emplace(std::string(h.begin(), h.end()), static_cast<int32_t>(i));
        // If objects 2, 5 and 7 are equal, the second adds 5 and 2 to the list and the third adds
        // 7 twice, because the entry is -1 by then. Each of them is thus listed and can be checked
        // once the components are known.
        if (!added) {
            twins.push_back(i);
            twins.push_back(static_cast<uint32_t>(at->second >= 0 ? at->second : static_cast<int32_t>(i)));
            at->second = -1;
        }
    }
    // Second pass: decode each TypeObject within its range; component identifiers wait.
    std::vector<Type> types(count);
    std::vector<std::vector<SccRef>> sccRefs(count);
    for (uint32_t i = 0; i < count; ++i) {
        // The reader covers the bundle from its beginning and skips to the object, so its
        // positions are offsets in the bundle, like the ranges and SccRef::hashAt.
        Reader one(bytes, ranges[i].second);
        one.skip(ranges[i].first);
        Decoder d{one, &byHash, &sccRefs[i]};
        uint32_t objectEnd = 0, objectBodyEnd = 0;
        if (!one.openDelimited(&objectEnd, &objectBodyEnd) || !d.typeObject(&types[i])) {
            return false;
        }
        for (Member &m : types[i].members) {
            // The bytes carry names only; the minimal form that computeHashes writes needs the
            // name hashes.
            fillNameHash(m);
        }
    }
    Reader rootReader(bytes, bodyEnd);
    rootReader.skip(rootAt);
    std::vector<SccRef> rootRefs;
    Decoder rootDecoder{rootReader, &byHash, &rootRefs};
    Ti root;
    if (!rootDecoder.ti(&root, 0)) {
        return false;
    }
    // Components: a TypeObject naming a component not seen before starts it; the component's
    // types follow it in the order of scc_index. Its hash is checked over exactly those bytes with
    // the hashes of its own identifiers zeroed.
    struct Declared {
        uint32_t first;
        uint32_t length;
    };
    std::unordered_map<std::string, Declared> components;
    std::vector<int32_t> declaredOf(count, -1);  // per type: the first type of its component
    std::vector<uint32_t> declaredLength(count, 0);
    for (uint32_t i = 0; i < count;) {
        const SccRef *opening = nullptr;
        // A type in a cycle refers to another type of its component or to itself, so the first
        // type of a component names it. References to components that came earlier are ordinary
        // dependencies and are passed over.
        for (const SccRef &ref : sccRefs[i]) {
            if (components.count(ref.hash) == 0) {
                if (opening != nullptr && opening->hash != ref.hash) {
                    return false;  // two components begin at one type
                }
                opening = &ref;
            }
        }
        if (opening == nullptr) {
            ++i;
            continue;
        }
        const uint32_t n = opening->length;
        if (n > count - i) {
            return false;
        }
        const std::string hash = opening->hash;
        // Entered before the loop below, so that the component's references to itself count as
        // known there.
        components.emplace(hash, Declared{i, n});
        declaredLength[i] = n;
        std::vector<uint8_t> sequence(kSequenceHeader);
        for (uint32_t k = i; k < i + n; ++k) {
            // Components have to come after those they refer to, the order orderByComponents
            // produces, so an unknown hash here is refused.
            for (const SccRef &ref : sccRefs[k]) {
                if (components.count(ref.hash) == 0) {
                    return false;  // an identifier of a component that is not there yet
                }
            }
            declaredOf[k] = static_cast<int32_t>(i);
            // The writer aligns each object to 4, so the rebuilt sequence must have the same
            // zeros: after 8 octets of header and an object of 17 the size is 25, and the next
            // object starts at 28.
            sequence.resize((sequence.size() + 3) & ~size_t(3), 0);
            size_t at = sequence.size();
            // The octets can be copied as they are, because source and destination both start at a
            // multiple of 4 and the padding inside the object is the same in either place.
            sequence.insert(sequence.end(), bytes + ranges[k].first, bytes + ranges[k].second);
            for (const SccRef &ref : sccRefs[k]) {
                if (ref.hash == hash) {
                    // Moves an offset in the bundle to one in the copy: a hash at 60 in an object
                    // that starts at 40 and was copied to 28 lies at 28 + 60 - 40 = 48.
                    std::memset(sequence.data() + at + (ref.hashAt - ranges[k].first), 0,
                                VOX_XTYPES_EQUIVALENCE_HASH_LENGTH);
                }
            }
        }
        // The DHEADER leaves out its own four octets but includes the four of the count, as when
        // hashAll writes the sequence. Both are filled in now because the size was not known
        // earlier.
        uint32_t body = static_cast<uint32_t>(sequence.size() - 4);
        for (int b = 0; b < 4; ++b) {
            sequence[b] = static_cast<uint8_t>(body >> (8 * b));
            sequence[4 + b] = static_cast<uint8_t>(n >> (8 * b));
        }
        Hash h = md5Hash(sequence);
        if (std::string(h.begin(), h.end()) != hash) {
            return false;
        }
        i += n;
    }
    for (uint32_t t : twins) {
        if (declaredOf[t] < 0) {
            return false;  // the same type twice
        }
    }
    // Component identifiers become positions; a hashed identifier may not name a component's type.
    auto resolve = [&](std::vector<SccRef> &refs, Ti &ti) {
        bool ok = true;
        eachScc(ti, [&](Ti &x) {
            // At this point ref is still a place in the pending list of the same type, so each
            // identifier must be resolved with the list it was read with.
            const SccRef &ref = refs[static_cast<size_t>(x.ref)];
            auto found = components.find(ref.hash);
            if (found == components.end() || found->second.length != ref.length) {
                ok = false;
                return;
            }
            x.kind = VOX_XTYPES_EK_COMPLETE;
            x.ref = static_cast<int32_t>(found->second.first + ref.index);
        });
        return ok;
    };
    for (uint32_t i = 0; i < count; ++i) {
        // Has to be done before resolving, which gives component identifiers the same kind as
        // hashed ones. Up to that point refsOf returns only the references made by plain hash.
        std::vector<int32_t> hashed = refsOf(types[i]);
        for (int32_t target : hashed) {
            if (declaredOf[target] >= 0) {
                return false;
            }
        }
        bool ok = resolve(sccRefs[i], types[i].related);
        for (Member &m : types[i].members) {
            ok = ok && resolve(sccRefs[i], m.type);
        }
        if (!ok) return false;
    }
    std::vector<int32_t> rootHashed;
    collectRefsOf(root, rootHashed);
    for (int32_t target : rootHashed) {
        if (declaredOf[target] >= 0) return false;
    }
    if (!resolve(rootRefs, root)) {
        return false;
    }
    bundle.types = std::move(types);
    bundle.root = std::move(root);
    // The declared components must be exactly the cycles of the references, and every cycle must
    // pass through a member.
    for (const std::vector<int32_t> &found : stronglyConnected(bundle)) {
        int32_t declared = declaredOf[found[0]];
        bool cyclic = found.size() > 1;
        if (!cyclic) {
            std::vector<int32_t> refs = refsOf(bundle.types[found[0]]);
            cyclic = std::find(refs.begin(), refs.end(), found[0]) != refs.end();
        }
        if (!cyclic) {
            if (declared >= 0) return false;
            continue;
        }
        // Equal size here and the same declared start for each type below are enough to show that
        // the two sets are equal, because the types in a found component are all different.
        if (declared < 0 || declaredLength[declared] != found.size()) {
            return false;
        }
        for (int32_t member : found) {
            if (declaredOf[member] != declared) return false;
        }
    }
    if (!cyclesPassThroughMembers(bundle)) {
        return false;
    }
    r.closeDelimited(seqEnd, seqBodyEnd);
    // The received hashes have served their purpose. New ones are computed from the types as kept,
    // without the skipped annotations, so types that differed in those alone become equal and are
    // merged.
    return r.ok() && computeHashes(bundle);
}

// Stores the first four octets of the MD5 of the name, without its terminator. writeMemberDetail
// puts them in the minimal form in place of the name, so this must be called again after a name
// changes and before the hashes are computed.
void fillNameHash(Member &m)
{
    VOXCdrMD5Context md5;
    uint8_t digest[16];
    VOXCdrMD5_init(&md5);
    VOXCdrMD5_append(&md5, reinterpret_cast<const uint8_t *>(m.name.data()), static_cast<uint32_t>(m.name.size()));
    VOXCdrMD5_finish(&md5, digest);
    std::memcpy(m.nameHash, digest, 4);
}

}  // namespace vox::xtypes
