/* XCDR interpreter: walks a type's in-memory TypeCode over a sample's memory.
 *
 * One walker per operation family, each a template over the output it drives:
 *   - serialization and exact sizing share one walker over a Writer (a stream writer, or a sizer
 *     that only advances a position with the same alignment rules);
 *   - deserialization and skipping share one walker over a stream (skip passes no sample);
 *   - the maximum size is a walk over the TypeCode alone.
 * The encodings are those of OMG DDS-XTypes 1.3 clause 7.4: XCDR1 (plain CDR for final and
 * appendable types, parameter lists for mutable ones, optional members of non-mutable types in a
 * parameter header) and XCDR2 (DHEADER before appendable and mutable types and before collections
 * of non-primitive elements, EMHEADER before each member of a mutable type, a presence flag
 * before an optional member of a non-mutable type). */
#include "cdr/cdr_interpreter_impl.h"

extern "C" {

const struct VOXXCdrMemberValue VOX_XCDR_MEMBER_VALUE_NIL = {1, 0, nullptr, nullptr};
const struct VOXXCdrMemberValue VOX_XCDR_MEMBER_VALUE_INVALID = {1, 1, nullptr, nullptr};

const uint32_t VOXXCdr_TCKind_g_primitiveSizes[24] = {
    0,                       /* NULL */
    2, 4, 2, 4, 4, 8, 1, 1, 1,  /* SHORT LONG USHORT ULONG FLOAT DOUBLE BOOLEAN CHAR OCTET */
    0, 0,                    /* STRUCT UNION */
    4,                       /* ENUM */
    sizeof(char *),          /* STRING */
    0, 0, 0,                 /* SEQUENCE ARRAY ALIAS */
    8, 8, 16, 2,             /* LONGLONG ULONGLONG LONGDOUBLE WCHAR */
    sizeof(uint16_t *),      /* WSTRING */
    0, 0};                   /* VALUE SPARSE */

const uint32_t VOXXCdr_TCKind_g_primitiveCdrSizes[2][24] = {
    {0, 2, 4, 2, 4, 4, 8, 1, 1, 1, 0, 0, 4, 0, 0, 0, 0, 8, 8, 16, 2, 0, 0, 0},
    {0, 2, 4, 2, 4, 4, 8, 1, 1, 1, 0, 0, 4, 0, 0, 0, 0, 8, 8, 16, 2, 0, 0, 0}};

}  // extern "C"

namespace cdr_interpreter_internal {

std::atomic<uint32_t> g_complianceMask {0};

uint32_t kindOf(const TC *tc)
{
    return tc->_kind & VOX_CDR_TYPECODE_KIND_MASK;
}

// Follows aliases to the type they name; NULL for a broken chain.
const TC *resolve(const TC *tc)
{
    for (int i = 0; tc != nullptr && i < kMaxDepth; ++i) {
        if (kindOf(tc) != VOX_CDR_TK_ALIAS) {
            return tc;
        }
        tc = tc->_typeCode;
    }
    return nullptr;
}

bool isAggregate(uint32_t kind)
{
    return kind == VOX_CDR_TK_STRUCT || kind == VOX_CDR_TK_VALUE;
}

Extensibility extensibilityOf(const TC *tc)
{
    if ((tc->_kind & VOX_CDR_TYPECODE_FLAG_MUTABLE) != 0) {
        return Extensibility::Mutable;
    }
    if ((tc->_kind & VOX_CDR_TYPECODE_FLAG_FINAL) != 0) {
        return Extensibility::Final;
    }
    return Extensibility::Appendable;
}

// Stream element kind of a primitive TCKind (enumerations as 32-bit integers); -1 otherwise.
int cdrKindOf(uint32_t kind)
{
    switch (kind) {
    case VOX_CDR_TK_SHORT: return VOX_CDR_SHORT_TYPE;
    case VOX_CDR_TK_LONG: return VOX_CDR_LONG_TYPE;
    case VOX_CDR_TK_USHORT: return VOX_CDR_UNSIGNED_SHORT_TYPE;
    case VOX_CDR_TK_ULONG: return VOX_CDR_UNSIGNED_LONG_TYPE;
    case VOX_CDR_TK_FLOAT: return VOX_CDR_FLOAT_TYPE;
    case VOX_CDR_TK_DOUBLE: return VOX_CDR_DOUBLE_TYPE;
    case VOX_CDR_TK_BOOLEAN: return VOX_CDR_BOOLEAN_TYPE;
    case VOX_CDR_TK_CHAR: return VOX_CDR_CHAR_TYPE;
    case VOX_CDR_TK_OCTET: return VOX_CDR_OCTET_TYPE;
    case VOX_CDR_TK_ENUM: return VOX_CDR_ENUM_TYPE;
    case VOX_CDR_TK_LONGLONG: return VOX_CDR_LONG_LONG_TYPE;
    case VOX_CDR_TK_ULONGLONG: return VOX_CDR_UNSIGNED_LONG_LONG_TYPE;
    case VOX_CDR_TK_LONGDOUBLE: return VOX_CDR_LONG_DOUBLE_TYPE;
    case VOX_CDR_TK_WCHAR: return VOX_CDR_WCHAR_TYPE;
    default: return -1;
    }
}

uint32_t cdrSize(int cdrKind)
{
    return VOXCdrStream_getPrimitiveSize(cdrKind);
}

uint32_t cdrAlignment(int cdrKind, int version)
{
    uint32_t size = cdrSize(cdrKind);
    uint32_t maxAlign = version == 2 ? 4u : 8u;
    return size < maxAlign ? size : maxAlign;
}

uint32_t boundOf(const TC *tc)
{
    return tc->_length;
}

bool isUnbounded(uint32_t bound)
{
    return bound == 0 || bound >= VOX_XCDR_UNBOUNDED_SIZE;
}

// Maximum length argument (characters plus the NUL) of the stream's string operations.
uint32_t stringMaximum(const TC *tc)
{
    uint32_t bound = boundOf(tc);
    return isUnbounded(bound) ? 0x80000000u : bound + 1u;
}

uint32_t sequenceMaximum(const TC *tc)
{
    uint32_t bound = boundOf(tc);
    return isUnbounded(bound) ? VOX_XCDR_UNBOUNDED_SIZE : bound;
}

// In-memory size of one value of a type; 0 when it cannot be told.
uint32_t sampleSize(const TC *tc, int depth)
{
    tc = resolve(tc);
    if (tc == nullptr || depth > kMaxDepth) {
        return 0;
    }
    uint32_t kind = kindOf(tc);
    if (tc->_sampleAccessInfo != nullptr && tc->_sampleAccessInfo->typeSize != 0) {
        return tc->_sampleAccessInfo->typeSize;
    }
    if (kind < 24 && VOXXCdr_TCKind_g_primitiveSizes[kind] != 0) {
        return VOXXCdr_TCKind_g_primitiveSizes[kind];
    }
    if (kind == VOX_CDR_TK_ARRAY) {
        uint64_t total = static_cast<uint64_t>(VOXXCdrTypeCode_getArrayElementCount(tc)) *
                         sampleSize(tc->_typeCode, depth + 1);
        return total > 0x7FFFFFFFu ? 0 : static_cast<uint32_t>(total);
    }
    return 0;
}

bool collectMembers(const TC *tc, std::vector<MemberRef> &out, int depth)
{
    if (depth > kMaxDepth) {
        return false;
    }
    const TC *base = tc->_typeCode != nullptr ? resolve(tc->_typeCode) : nullptr;
    if (base != nullptr && kindOf(base) != VOX_CDR_TK_NULL) {
        if (!isAggregate(kindOf(base)) || !collectMembers(base, out, depth + 1)) {
            return false;
        }
    }
    if (tc->_memberCount == 0) {
        return true;
    }
    // Without sample access information (programs for the size kinds alone) offsets are 0: only
    // walks over the type code run then, never one over a sample.
    const VOXXCdrSampleAccessInfo *sai = tc->_sampleAccessInfo;
    const VOXXCdrMemberAccessInfo *access = sai != nullptr ? sai->memberAccessInfos : nullptr;
    if (tc->_members == nullptr) {
        return false;
    }
    for (uint32_t i = 0; i < tc->_memberCount; ++i) {
        const Member *m = &tc->_members[i];
        if (m->_typeCode == nullptr) {
            return false;
        }
        if (m->_annotations.serialize == 0) {
            continue;  // a member marked not to be serialized
        }
        out.push_back(MemberRef {tc, i, m, access != nullptr ? access[i].offset : 0u});
    }
    return true;
}

bool hasKeyMembers(const TC *tc, int depth)
{
    tc = resolve(tc);
    if (tc == nullptr || !isAggregate(kindOf(tc)) || depth > kMaxDepth) {
        return false;
    }
    const TC *base = tc->_typeCode != nullptr ? resolve(tc->_typeCode) : nullptr;
    if (base != nullptr && isAggregate(kindOf(base)) && hasKeyMembers(base, depth + 1)) {
        return true;
    }
    for (uint32_t i = 0; i < tc->_memberCount; ++i) {
        if (tc->_members != nullptr && tc->_members[i]._memberFlags == VOX_CDR_MEMBER_FLAG_KEY) {
            return true;
        }
    }
    return false;
}

// The members a walk visits: all of them, or in key mode the key members (all members of a nested
// type that has no key), ordered by member id for a mutable type.
bool selectMembers(const TC *tc, bool keyOnly, std::vector<MemberRef> &out)
{
    if (!collectMembers(tc, out)) {
        return false;
    }
    if (!keyOnly) {
        return true;
    }
    if (hasKeyMembers(tc)) {
        out.erase(std::remove_if(out.begin(), out.end(),
                                 [](const MemberRef &r) { return r.member->_memberFlags != VOX_CDR_MEMBER_FLAG_KEY; }),
                  out.end());
    }
    if (extensibilityOf(tc) == Extensibility::Mutable) {
        std::stable_sort(out.begin(), out.end(),
                         [](const MemberRef &a, const MemberRef &b) { return a.member->_id < b.member->_id; });
    }
    return true;
}

/* Unions. A union sample holds the discriminator and then each member in a slot of its own
 * (branches never overlap): the union's sample access information has one member entry more than
 * the union has members, entry 0 for the discriminator and entry i + 1 for member i. The
 * discriminator selects the member that lists its value among its case labels, else the default
 * member, else nothing (then only the discriminator is serialized). */

bool isDiscriminatorKind(uint32_t kind)
{
    switch (kind) {
    case VOX_CDR_TK_BOOLEAN: case VOX_CDR_TK_CHAR: case VOX_CDR_TK_OCTET: case VOX_CDR_TK_WCHAR:
    case VOX_CDR_TK_SHORT: case VOX_CDR_TK_USHORT: case VOX_CDR_TK_LONG: case VOX_CDR_TK_ULONG:
    case VOX_CDR_TK_ENUM: case VOX_CDR_TK_LONGLONG: case VOX_CDR_TK_ULONGLONG:
        return true;
    default:
        return false;
    }
}

bool unionShape(const TC *tc, UnionShape &u)
{
    u.discriminator = resolve(tc->_typeCode);
    if (u.discriminator == nullptr || !isDiscriminatorKind(kindOf(u.discriminator))) {
        return false;
    }
    u.kind = kindOf(u.discriminator);
    u.cdrKind = cdrKindOf(u.kind);
    u.width = cdrSize(u.cdrKind);
    const VOXXCdrSampleAccessInfo *sai = tc->_sampleAccessInfo;
    u.offset = sai != nullptr && sai->memberAccessInfos != nullptr ? sai->memberAccessInfos[0].offset : 0u;
    return u.width >= 1 && u.width <= 8;
}

// The discriminator's bits, zero-extended (a boolean as 0 or 1).
uint64_t discriminatorBits(const UnionShape &u, const void *p)
{
    uint64_t bits = 0;
    const auto *bytes = static_cast<const unsigned char *>(p);
    switch (u.width) {
    case 1: bits = bytes[0]; break;
    case 2: { uint16_t v; std::memcpy(&v, p, 2); bits = v; break; }
    case 4: { uint32_t v; std::memcpy(&v, p, 4); bits = v; break; }
    default: std::memcpy(&bits, p, 8); break;
    }
    if (u.kind == VOX_CDR_TK_BOOLEAN) {
        bits = bits != 0 ? 1u : 0u;
    }
    return bits;
}

uint64_t widthMask(uint32_t width)
{
    return width >= 8 ? ~0ull : (1ull << (8 * width)) - 1u;
}

// Case labels are 32-bit: a label names the discriminator value of the same bits in the
// discriminator's width (sign-extended for 64-bit discriminators).
bool labelMatches(int32_t label, uint64_t bits, uint32_t width)
{
    uint64_t mask = widthMask(width);
    return (static_cast<uint64_t>(static_cast<int64_t>(label)) & mask) == (bits & mask);
}

int32_t labelAt(const Member &m, uint32_t index)
{
    return m._labelCount < 2 ? m._label : m._labels[index];
}

bool hasDefaultMember(const TC *tc)
{
    return tc->_defaultIndex >= 0 && static_cast<uint32_t>(tc->_defaultIndex) < tc->_memberCount;
}

// Index of the member a discriminator value selects, -1 for none.
int32_t selectedMember(const TC *tc, const UnionShape &u, uint64_t bits)
{
    for (uint32_t i = 0; i < tc->_memberCount; ++i) {
        const Member &m = tc->_members[i];
        for (uint32_t l = 0; l < m._labelCount; ++l) {
            if (labelMatches(labelAt(m, l), bits, u.width)) {
                return static_cast<int32_t>(i);
            }
        }
    }
    return hasDefaultMember(tc) ? tc->_defaultIndex : -1;
}

// Whether every discriminator value selects a member (a default member, or labels covering every
// value of a boolean, 8- or 16-bit discriminator, or every enumerator of an enumeration).
bool alwaysSelects(const TC *tc, const UnionShape &u)
{
    if (hasDefaultMember(tc)) {
        return true;
    }
    std::vector<uint64_t> labels;
    for (uint32_t i = 0; i < tc->_memberCount; ++i) {
        const Member &m = tc->_members[i];
        for (uint32_t l = 0; l < m._labelCount; ++l) {
            labels.push_back(static_cast<uint64_t>(static_cast<int64_t>(labelAt(m, l))) & widthMask(u.width));
        }
    }
    std::sort(labels.begin(), labels.end());
    labels.erase(std::unique(labels.begin(), labels.end()), labels.end());
    auto has = [&](uint64_t v) { return std::binary_search(labels.begin(), labels.end(), v & widthMask(u.width)); };
    switch (u.kind) {
    case VOX_CDR_TK_BOOLEAN:
        return has(0) && has(1);
    case VOX_CDR_TK_ENUM:
        if (u.discriminator->_memberCount == 0 || u.discriminator->_members == nullptr) {
            return false;
        }
        for (uint32_t i = 0; i < u.discriminator->_memberCount; ++i) {
            if (!has(static_cast<uint64_t>(static_cast<int64_t>(u.discriminator->_members[i]._ordinal)))) {
                return false;
            }
        }
        return true;
    default:
        return u.width <= 2 && labels.size() == (1u << (8 * u.width));
    }
}

// Member i of a union as a member reference (its offset from entry i + 1).
MemberRef unionMember(const TC *tc, uint32_t index)
{
    const VOXXCdrSampleAccessInfo *sai = tc->_sampleAccessInfo;
    const VOXXCdrMemberAccessInfo *access = sai != nullptr ? sai->memberAccessInfos : nullptr;
    return MemberRef {tc, index, &tc->_members[index], access != nullptr ? access[index + 1].offset : 0u};
}

/* Programs check: every type reachable from the top-level one must be walkable. */

// Whether programs of these kinds run over samples (and so need the sample access information).
bool needsSamples(uint32_t programKindMask)
{
    return programKindMask == 0 || (programKindMask & ~kSizeOnlyKinds) != 0;
}

bool checkType(const TC *tc, std::vector<const TC *> &visiting, int depth, bool samples);

bool checkAggregate(const TC *tc, std::vector<const TC *> &visiting, int depth, bool samples)
{
    if (samples && tc->_memberCount > 0 &&
        (tc->_sampleAccessInfo == nullptr || tc->_sampleAccessInfo->memberAccessInfos == nullptr)) {
        VOXLog_exception(VOXXCdrLog, VOX_CDR_SUBMODULE_MASK_INTERPRETER, VOX_LOG_PRECONDITION_FAILURE_s,
                         "sample access information of an aggregate type");
        return false;
    }
    std::vector<MemberRef> members;
    if (!collectMembers(tc, members)) {
        VOXLog_exception(VOXXCdrLog, VOX_CDR_SUBMODULE_MASK_INTERPRETER, VOX_LOG_PRECONDITION_FAILURE_s,
                         "members of an aggregate type");
        return false;
    }
    for (const MemberRef &ref : members) {
        if (!checkType(ref.member->_typeCode, visiting, depth + 1, samples)) {
            return false;
        }
    }
    return true;
}

bool checkUnion(const TC *tc, std::vector<const TC *> &visiting, int depth, bool samples)
{
    UnionShape u;
    if (!unionShape(tc, u)) {
        VOXLog_exception(VOXXCdrLog, VOX_CDR_SUBMODULE_MASK_INTERPRETER, VOX_LOG_PRECONDITION_FAILURE_s,
                         "union discriminator type");
        return false;
    }
    // The discriminator's offset is needed even by a union without members.
    if (samples && (tc->_sampleAccessInfo == nullptr || tc->_sampleAccessInfo->memberAccessInfos == nullptr)) {
        VOXLog_exception(VOXXCdrLog, VOX_CDR_SUBMODULE_MASK_INTERPRETER, VOX_LOG_PRECONDITION_FAILURE_s,
                         "sample access information of a union type");
        return false;
    }
    if ((tc->_memberCount > 0 && tc->_members == nullptr) ||
        (tc->_defaultIndex != -1 && !hasDefaultMember(tc))) {
        VOXLog_exception(VOXXCdrLog, VOX_CDR_SUBMODULE_MASK_INTERPRETER, VOX_LOG_PRECONDITION_FAILURE_s,
                         "members of a union type");
        return false;
    }
    for (uint32_t i = 0; i < tc->_memberCount; ++i) {
        const Member &m = tc->_members[i];
        if (m._typeCode == nullptr || (m._labelCount >= 2 && m._labels == nullptr) ||
            static_cast<uint32_t>(m._id) == 0) {
            VOXLog_exception(VOXXCdrLog, VOX_CDR_SUBMODULE_MASK_INTERPRETER, VOX_LOG_PRECONDITION_FAILURE_s,
                             "members of a union type");
            return false;
        }
        if (!checkType(m._typeCode, visiting, depth + 1, samples)) {
            return false;
        }
    }
    return true;
}

bool checkType(const TC *tc, std::vector<const TC *> &visiting, int depth, bool samples)
{
    if (tc == nullptr || depth > kMaxDepth) {
        VOXLog_exception(VOXXCdrLog, VOX_CDR_SUBMODULE_MASK_INTERPRETER, VOX_LOG_PRECONDITION_FAILURE_s,
                         "type nesting");
        return false;
    }
    if ((tc->_kind & VOX_CDR_TYPECODE_FLAG_SERIALIZED) != 0) {
        VOXLog_exception(VOXXCdrLog, VOX_CDR_SUBMODULE_MASK_INTERPRETER, VOX_LOG_PRECONDITION_FAILURE_s,
                         "in-memory type code");
        return false;
    }
    // A type already being checked further up is fine: recursion goes through a sequence.
    if (std::find(visiting.begin(), visiting.end(), tc) != visiting.end()) {
        return true;
    }
    visiting.push_back(tc);
    bool ok = true;
    uint32_t kind = kindOf(tc);
    if (cdrKindOf(kind) >= 0 || kind == VOX_CDR_TK_STRING || kind == VOX_CDR_TK_WSTRING) {
        ok = true;
    } else if (kind == VOX_CDR_TK_ALIAS) {
        ok = checkType(tc->_typeCode, visiting, depth + 1, samples);
    } else if (isAggregate(kind)) {
        ok = checkAggregate(tc, visiting, depth, samples);
    } else if (kind == VOX_CDR_TK_UNION) {
        ok = checkUnion(tc, visiting, depth, samples);
    } else if (kind == VOX_CDR_TK_SEQUENCE && !samples) {
        ok = checkType(tc->_typeCode, visiting, depth + 1, samples);
    } else if (kind == VOX_CDR_TK_SEQUENCE) {
        const VOXXCdrSampleAccessInfo *sai = tc->_sampleAccessInfo;
        if (sai == nullptr || sai->getMemberValuePointer == nullptr || sai->setMemberElementCount == nullptr) {
            VOXLog_exception(VOXXCdrLog, VOX_CDR_SUBMODULE_MASK_INTERPRETER, VOX_LOG_PRECONDITION_FAILURE_s,
                             "sequence member callbacks");
            ok = false;
        } else {
            ok = checkType(tc->_typeCode, visiting, depth + 1, samples) && sampleSize(tc->_typeCode) != 0;
        }
    } else if (kind == VOX_CDR_TK_ARRAY) {
        ok = VOXXCdrTypeCode_getArrayElementCount(tc) != 0 && checkType(tc->_typeCode, visiting, depth + 1, samples) &&
             (!samples || sampleSize(tc) != 0);
        if (!ok) {
            VOXLog_exception(VOXXCdrLog, VOX_CDR_SUBMODULE_MASK_INTERPRETER, VOX_LOG_PRECONDITION_FAILURE_s,
                             "array dimensions");
        }
    } else {
        VOXLog_exception(VOXXCdrLog, VOX_CDR_SUBMODULE_MASK_INTERPRETER, VOX_LOG_NOT_SUPPORTED_CONTACT_SUPPORT_s,
                         "type kind");
        ok = false;
    }
    visiting.pop_back();
    return ok;
}

/* Member storage. */

// Whether the slots of values of this type are reached through the type's callbacks only (see
// VOX_XCDR_SAMPLE_ACCESS_FLAG_SLOT_CALLBACKS).
bool slotCallbacks(const TC *type)
{
    const VOXXCdrSampleAccessInfo *sai = type != nullptr ? type->_sampleAccessInfo : nullptr;
    return sai != nullptr && (sai->flags & VOX_XCDR_SAMPLE_ACCESS_FLAG_SLOT_CALLBACKS) != 0 &&
           sai->getMemberValuePointer != nullptr;
}

bool isText(uint32_t kind)
{
    return kind == VOX_CDR_TK_STRING || kind == VOX_CDR_TK_WSTRING;
}

// The characters behind a string slot reached through callbacks; NULL when it holds none.
const void *callbackText(const TC *tc, const void *slot, void *context)
{
    VOXXCdrMemberValue mv = tc->_sampleAccessInfo->getMemberValuePointer(
            const_cast<void *>(slot), nullptr, 0, nullptr, const_cast<TC *>(tc), nullptr, VOX_FALSE, context);
    return mv.nil ? nullptr : mv.value;
}

// Empties a slot reached through callbacks, releasing what it refers to.
void releaseSlot(const TC *type, void *owner, uint32_t offset, const Member *member, void *context)
{
    const VOXXCdrSampleAccessInfo *sai = type->_sampleAccessInfo;
    if (sai->finalizeMemberWithContext != nullptr) {
        sai->finalizeMemberWithContext(owner, offset, member, VOX_TRUE, context);
    } else if (sai->finalizeMember != nullptr) {
        sai->finalizeMember(owner, offset, member);
    }
}

// Address of a member's value in its owner, for members that are not sequences; NULL for an
// absent optional member or an empty pointer member.
void *memberAddress(void *owner, const MemberRef &ref, void *context)
{
    char *slot = static_cast<char *>(owner) + ref.offset;
    bool optional = ref.member->_memberFlags == VOX_CDR_MEMBER_FLAG_OPTIONAL;
    const TC *type = resolve(ref.member->_typeCode);
    uint32_t kind = type != nullptr ? kindOf(type) : 0;
    bool callbacks = slotCallbacks(type);
    // A string is its own slot (an optional one is absent without text).
    if (isText(kind)) {
        if (!optional) {
            return slot;
        }
        bool present = callbacks ? callbackText(type, slot, context) != nullptr
                                 : *reinterpret_cast<void **>(slot) != nullptr;
        return present ? slot : nullptr;
    }
    if (optional || ref.member->_isPointer) {
        if (callbacks) {
            VOXXCdrMemberValue mv = type->_sampleAccessInfo->getMemberValuePointer(
                    owner, nullptr, ref.offset, nullptr, const_cast<TC *>(type), ref.member, VOX_FALSE, context);
            return mv.nil ? nullptr : mv.value;
        }
        return *reinterpret_cast<void **>(slot);
    }
    return slot;
}

// Owner and offset through which a sequence member's callbacks reach its record: a pointer member
// is reached through the record it points to.
bool sequenceHolder(void *owner, const MemberRef *ref, void **holder, uint32_t *offset,
                    const Member **member)
{
    if (ref == nullptr) {
        *holder = owner;
        *offset = 0;
        *member = nullptr;
        return true;
    }
    if (ref->member->_isPointer && ref->member->_memberFlags != VOX_CDR_MEMBER_FLAG_OPTIONAL) {
        *holder = *reinterpret_cast<void **>(static_cast<char *>(owner) + ref->offset);
        *offset = 0;
        *member = nullptr;
        return *holder != nullptr;
    }
    *holder = owner;
    *offset = ref->offset;
    *member = ref->member;
    return true;
}

SequenceView readSequence(const TC *seq, void *owner, const MemberRef *ref, void *context)
{
    SequenceView view;
    void *holder = nullptr;
    uint32_t offset = 0;
    const Member *member = nullptr;
    if (!sequenceHolder(owner, ref, &holder, &offset, &member)) {
        return view;
    }
    uint32_t count = 0;
    VOXXCdrMemberValue value = seq->_sampleAccessInfo->getMemberValuePointer(
            holder, &count, offset, nullptr, const_cast<TC *>(seq), member, VOX_FALSE, context);
    if (value.nil) {
        return view;
    }
    view.present = true;
    view.discontiguous = value.discontiguous != 0;
    view.count = value.value != nullptr ? count : 0;
    view.elements = value.value;
    return view;
}

void *elementAt(const SequenceView &view, uint32_t index, uint32_t stride)
{
    if (view.discontiguous) {
        return static_cast<void **>(view.elements)[index];
    }
    return static_cast<char *>(view.elements) + static_cast<size_t>(index) * stride;
}

bool validPrograms(const VOXXCdrInterpreterPrograms *programs)
{
    return programs != nullptr && programs->initialized != 0 && programs->typeCode != nullptr;
}

// Programs checked for operations over samples (not made for the size kinds alone).
bool validSamplePrograms(const VOXXCdrInterpreterPrograms *programs)
{
    return validPrograms(programs) && needsSamples(programs->programKindMask);
}

VOXXCdrProgramContext defaultContext()
{
    VOXXCdrProgramContext context;
    VOXXCdrProgramContext_initialize(&context);
    return context;
}
}  // namespace cdr_interpreter_internal

using namespace cdr_interpreter_internal;

extern "C" {

uint32_t VOXXCdrInterpreter_getUnboundedSize(void)
{
    return VOX_XCDR_UNBOUNDED_SIZE;
}

uint32_t VOXXCdrInterpreter_getGlobalXtypeComplianceMask(void)
{
    return g_complianceMask.load(std::memory_order_acquire);
}

VOXBoolean VOXXCdrInterpreter_setGlobalXtypeComplianceMask(uint32_t mask)
{
    g_complianceMask.store(mask, std::memory_order_release);
    return VOX_TRUE;
}

VOXBoolean VOXXCdrInterpreter_loadGlobalXTypeComplianceMask(void)
{
    const char *text = std::getenv("KOVA_XTYPES_COMPLIANCE_MASK");
    if (text == nullptr) {
        return VOX_TRUE;
    }
    uint64_t value = 0;
    const char *digits = text;
    while (*digits == ' ' || *digits == '\t') {
        ++digits;
    }
    int base = (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) ? 16 : 10;
    if (!VOXOsapiUtility_strtoull(text, &value, base) || value > 0xFFFFFFFFull) {
        VOXLog_exception(VOXXCdrLog, VOX_CDR_SUBMODULE_MASK_INTERPRETER, VOX_LOG_PARSER_FAILURE_s,
                         "KOVA_XTYPES_COMPLIANCE_MASK");
        return VOX_FALSE;
    }
    return VOXXCdrInterpreter_setGlobalXtypeComplianceMask(static_cast<uint32_t>(value));
}

void VOXXCdrProgramContext_initialize(struct VOXXCdrProgramContext *self)
{
    if (self == nullptr) {
        return;
    }
    std::memset(self, 0, sizeof *self);
    self->allocatePointers = 1;
    self->allocateMemory = 1;
    self->checkBounds = 1;
}

void VOXXCdrInterpreterProgramsGenProperty_initialize(struct VOXXCdrInterpreterProgramsGenProperty *self)
{
    if (self == nullptr) {
        return;
    }
    std::memset(self, 0, sizeof *self);
    std::memset(self->flags, 1, 10);
    self->alignment = 8;
    self->unboundedSize = VOX_XCDR_UNBOUNDED_SIZE;
}

int VOXXCdrInterpreterProgramsGenProperty_compare(const struct VOXXCdrInterpreterProgramsGenProperty *left,
                                                  const struct VOXXCdrInterpreterProgramsGenProperty *right)
{
    if (left == right) {
        return 0;
    }
    if (left == nullptr || right == nullptr) {
        return left == nullptr ? -1 : 1;
    }
    return std::memcmp(left, right, sizeof *left);
}

VOXBoolean VOXXCdrInterpreterPrograms_initialize(struct VOXXCdrInterpreterPrograms *self,
                                                 struct VOXCdrTypeCode *typeCode,
                                                 const struct VOXXCdrInterpreterProgramsGenProperty *genProperty,
                                                 uint32_t programKindMask)
{
    if (self == nullptr) {
        return VOX_FALSE;
    }
    VOXXCdrInterpreterPrograms_finalize(self);
    if (typeCode == nullptr) {
        VOXLog_exception(VOXXCdrLog, VOX_CDR_SUBMODULE_MASK_INTERPRETER, VOX_LOG_PRECONDITION_FAILURE_s, "typeCode");
        return VOX_FALSE;
    }
    std::vector<const TC *> visiting;
    if (!checkType(typeCode, visiting, 0, needsSamples(programKindMask))) {
        VOXLog_exception(VOXXCdrLog, VOX_CDR_SUBMODULE_MASK_INTERPRETER, VOX_LOG_INIT_FAILURE_s,
                         "interpreter programs");
        return VOX_FALSE;
    }
    self->topLevelTypeCode = typeCode;
    self->typeCode = typeCode;
    if (genProperty != nullptr) {
        self->genProperty = *genProperty;
    }
    self->programKindMask = programKindMask;
    self->keyed = hasKeyMembers(typeCode) ? 1u : 0u;
    self->initialized = 1;
    return VOX_TRUE;
}

VOXBoolean VOXXCdrInterpreterPrograms_initializeFromPrograms(struct VOXXCdrInterpreterPrograms *self,
                                                             struct VOXCdrTypeCode *typeCode,
                                                             const struct VOXXCdrInterpreterPrograms *bound,
                                                             uint32_t programKindMask)
{
    if (self == nullptr || bound == nullptr) {
        return VOX_FALSE;
    }
    uint32_t kinds = programKindMask != 0 ? programKindMask : bound->programKindMask;
    VOXXCdrInterpreterProgramsGenProperty property = bound->genProperty;
    struct VOXCdrTypeCode *topLevel = bound->topLevelTypeCode;
    if (!VOXXCdrInterpreterPrograms_initialize(self, typeCode, &property, kinds)) {
        return VOX_FALSE;
    }
    self->topLevelTypeCode = topLevel;
    return VOX_TRUE;
}

VOXBoolean VOXXCdrInterpreterPrograms_assertPrograms(struct VOXXCdrInterpreterPrograms *self, uint32_t programKindMask)
{
    if (!validPrograms(self)) {
        return VOX_FALSE;
    }
    // Every program kind is served by the same checked description: extending records the kinds.
    // Programs made for sizes alone were not checked for sample access: check before extending.
    uint32_t kinds = self->programKindMask | programKindMask;
    if (!needsSamples(self->programKindMask) && needsSamples(kinds)) {
        std::vector<const TC *> visiting;
        if (!checkType(self->typeCode, visiting, 0, true)) {
            VOXLog_exception(VOXXCdrLog, VOX_CDR_SUBMODULE_MASK_INTERPRETER, VOX_LOG_INIT_FAILURE_s,
                             "interpreter programs");
            return VOX_FALSE;
        }
    }
    self->programKindMask = kinds;
    return VOX_TRUE;
}

void VOXXCdrInterpreterPrograms_finalize(struct VOXXCdrInterpreterPrograms *self)
{
    if (self == nullptr) {
        return;
    }
    std::memset(self, 0, sizeof *self);
    VOXXCdrInterpreterProgramsGenProperty_initialize(&self->genProperty);
}

}  // extern "C"
