/* Maximum and minimum serialized sizes of a type, walked over its type code alone. */
#include "cdr/cdr_interpreter_impl.h"

using namespace cdr_interpreter_internal;

namespace {

/* Maximum size: a walk over the TypeCode alone. Once a variable-length item has been passed the
 * position is unknown and every alignment counts its largest padding. */

struct MaxSizer {
    // Must be 1 or 2; the public entry checks this before the walk.
    int version;
    bool keyOnly;
    // Absolute position, starting at the caller's alignment and not at 0. It is 64 bits wide so
    // that it can pass the 32-bit limit and be tested.
    uint64_t pos;
    bool known = true;
    // Once set it stays set, and the loops test it to stop early. It stands for an unbounded type,
    // a size over the limit and a type code that cannot be walked.
    bool overflow = false;

    // At a known position 5, aligning to 4 adds 3, and at 8 it adds 0. At an unknown position it
    // adds n - 1, the most that could be needed.
    void align(uint32_t n)
    {
        if (n <= 1) {
            return;
        }
        pos += known ? (n - pos % n) % n : n - 1;
    }
    void add(uint64_t n)
    {
        pos += n;
        if (pos > VOX_XCDR_UNBOUNDED_SIZE) {
            overflow = true;
        }
    }
    void unknown() { known = false; }
    void value(const TC *tc, int depth);
    void aggregate(const TC *tc, int depth);
    void unionValue(const TC *tc, int depth);
    void memberValue(const MemberRef &ref, int depth);
    template <typename F>
    void mutableMember(int32_t id, F body);
};

// Returns nothing: failures are reported through overflow, so a type that cannot be measured is
// taken as unbounded and never as small.
void MaxSizer::value(const TC *tc, int depth)
{
    tc = resolve(tc);
    if (overflow || tc == nullptr || depth > kMaxDepth) {
        overflow = true;
        return;
    }
    uint32_t kind = kindOf(tc);
    int cdrKind = cdrKindOf(kind);
    if (cdrKind >= 0) {
        // The alignment depends on the version: 8-byte primitives align to 8 in XCDR1 but only to
        // 4 in XCDR2.
        align(cdrAlignment(cdrKind, version));
        add(cdrSize(cdrKind));
        return;
    }
    switch (kind) {
    case VOX_CDR_TK_STRING:
    case VOX_CDR_TK_WSTRING: {
        uint32_t bound = boundOf(tc);
        align(4);
        add(4);
        if (isUnbounded(bound)) {
            overflow = true;
            return;
        }
        // A string counts its terminator, a wide string has none and takes 2 bytes a unit. With a
        // bound of 10 that is 4 + 11 = 15 bytes against 4 + 20 = 24. The 64-bit arithmetic keeps
        // large bounds from wrapping.
        add(kind == VOX_CDR_TK_STRING ? static_cast<uint64_t>(bound) + 1 : 2ull * bound);
        // A shorter text would end elsewhere, so the padding of what follows can no longer be
        // computed.
        unknown();
        return;
    }
    case VOX_CDR_TK_STRUCT:
    case VOX_CDR_TK_VALUE:
        aggregate(tc, depth);
        return;
    case VOX_CDR_TK_UNION:
        unionValue(tc, depth);
        return;
    case VOX_CDR_TK_SEQUENCE: {
        const TC *element = resolve(tc->_typeCode);
        if (element == nullptr) {
            overflow = true;
            return;
        }
        // Same rule as in the serializer: only elements without a primitive kind bring a DHEADER
        // ahead of the count.
        if (version == 2 && cdrKindOf(kindOf(element)) < 0) {
            align(4);
            add(4);
        }
        align(4);
        add(4);
        uint32_t bound = boundOf(tc);
        if (isUnbounded(bound)) {
            overflow = true;
            return;
        }
        // Elements are walked one at a time because their padding can depend on where each one
        // starts. The overflow test ends the loop early for large bounds.
        for (uint32_t i = 0; i < bound && !overflow; ++i) {
            value(element, depth + 1);
        }
        unknown();
        return;
    }
    case VOX_CDR_TK_ARRAY: {
        const TC *element = resolve(tc->_typeCode);
        uint32_t count = VOXXCdrTypeCode_getArrayElementCount(tc);
        if (element == nullptr || count == 0) {
            overflow = true;
            return;
        }
        int elementKind = cdrKindOf(kindOf(element));
        if (elementKind >= 0) {
            align(cdrAlignment(elementKind, version));
            // Only the first primitive needs padding, since the following ones stay aligned by
            // their own size; one multiplication replaces the walk. The count is fixed, so a known
            // position stays known.
            add(static_cast<uint64_t>(count) * cdrSize(elementKind));
            return;
        }
        if (version == 2) {
            align(4);
            add(4);
        }
        // All elements are present in an array, so unlike a sequence it does not make the position
        // unknown by itself.
        for (uint32_t i = 0; i < count && !overflow; ++i) {
            value(element, depth + 1);
        }
        return;
    }
    default:
        overflow = true;
        return;
    }
}

void MaxSizer::memberValue(const MemberRef &ref, int depth)
{
    value(ref.member->_typeCode, depth);
}

void MaxSizer::aggregate(const TC *tc, int depth)
{
    std::vector<MemberRef> members;
    if (!selectMembers(tc, keyOnly, members)) {
        overflow = true;
        return;
    }
    // A key is measured as final throughout, which is the holder that computeKeyHash serializes
    // and compares with 16 bytes.
    Extensibility ext = keyOnly ? Extensibility::Final : extensibilityOf(tc);
    if (version == 2 && ext != Extensibility::Final) {
        align(4);
        add(4);
    }
    for (const MemberRef &ref : members) {
        if (overflow) {
            return;
        }
        bool optional = ref.member->_memberFlags == VOX_CDR_MEMBER_FLAG_OPTIONAL && !keyOnly;
        if (ext == Extensibility::Mutable) {
            align(4);
            // In XCDR2 the 8 bytes are the member header and a separate length, the longest form.
            // In XCDR1 an id up to 0x3F00 fits the 4-byte header, and 0x3F01 needs the 12-byte
            // extended one.
            add(version == 2 ? 8 : (ref.member->_id > 0x3F00 ? 12 : 4));
            uint64_t savedPos = pos;
            bool savedKnown = known;
            if (version == 1) {
                // With a header ending at 20, an 8-byte integer starts at 0 of its own data and
                // needs no padding, so the member ends at 28. Aligned from the outer position it
                // would be padded to 24 and end at 32.
                pos = 0;  // parameter data is aligned from its own start
                known = true;
            }
            memberValue(ref, depth + 1);
            if (version == 1) {
                // The data is padded to a multiple of 4 while pos still counts from its start, so
                // the padding is part of the parameter's length.
                align(4);
                uint64_t data = pos;
                pos = savedPos;
                known = savedKnown;
                add(data);
            }
            if (optional) {
                unknown();  // an optional member may be missing
            }
            continue;
        }
        if (!optional) {
            memberValue(ref, depth + 1);
            continue;
        }
        if (version == 2) {
            // The presence flag is one byte and needs no alignment. From position 4 it ends at 5,
            // and a 32-bit value after it is padded to 8 and ends at 12.
            add(1);
            memberValue(ref, depth + 1);
        } else {
            // In XCDR1 an optional member of a final or appendable type is a parameter as well,
            // with its data again aligned from its own start.
            align(4);
            add(ref.member->_id > 0x3F00 ? 12 : 4);
            uint64_t savedPos = pos;
            bool savedKnown = known;
            pos = 0;
            known = true;
            memberValue(ref, depth + 1);
            align(4);
            uint64_t data = pos;
            pos = savedPos;
            known = savedKnown;
            add(data);
        }
        // The largest size assumes that the member is present, but an absent one ends earlier, so
        // later alignments must count their worst padding.
        unknown();
    }
    // The 4-byte end marker of the parameter list, aligned like a parameter header.
    if (ext == Extensibility::Mutable && version == 1) {
        align(4);
        add(4);
    }
}

// One member of a mutable type, its header included (XCDR1 parameter data is aligned from its start).
template <typename F>
void MaxSizer::mutableMember(int32_t id, F body)
{
    align(4);
    add(version == 2 ? 8 : (id > 0x3F00 ? 12 : 4));
    if (version == 2) {
        body();
        return;
    }
    // The outer position is set aside while body measures the data from 0, then restored and
    // advanced by the padded length. body must therefore change only pos, known and overflow.
    uint64_t savedPos = pos;
    bool savedKnown = known;
    pos = 0;
    known = true;
    body();
    align(4);
    uint64_t data = pos;
    pos = savedPos;
    known = savedKnown;
    add(data);
}

// The discriminator and the largest branch.
void MaxSizer::unionValue(const TC *tc, int depth)
{
    UnionShape u;
    if (!unionShape(tc, u)) {
        overflow = true;
        return;
    }
    Extensibility ext = keyOnly ? Extensibility::Final : extensibilityOf(tc);
    if (version == 2 && ext != Extensibility::Final) {
        align(4);
        add(4);
    }
    auto discriminator = [&] { value(u.discriminator, depth + 1); };
    if (ext == Extensibility::Mutable) {
        mutableMember(0, discriminator);
    } else {
        discriminator();
    }
    // Branches are alternatives, not a series, so each is measured from this same point and only
    // the furthest end is kept.
    uint64_t start = pos;
    bool startKnown = known;
    uint64_t largest = start;
    bool sameEnd = true;
    bool first = alwaysSelects(tc, u);  // else "nothing selected" ends at the start
    for (uint32_t i = 0; i < tc->_memberCount && !overflow; ++i) {
        pos = start;
        known = startKnown;
        MemberRef ref = unionMember(tc, i);
        auto branch = [&] { memberValue(ref, depth + 1); };
        if (ext == Extensibility::Mutable) {
            mutableMember(ref.member->_id, branch);
        } else {
            branch();
        }
        // The position after the union stays known only if all possible ends agree. From 0 in
        // XCDR1, a 4-byte discriminator with an int32 or a float ends at 8 either way; with an
        // int32 or a double the ends are 8 and 16, so 16 is kept and marked unknown. The very
        // first end has nothing to be compared with.
        sameEnd = sameEnd && known && (first || pos == largest);
        first = false;
        largest = std::max(largest, pos);
    }
    pos = largest;
    known = startKnown && sameEnd;
    // Tested again because align moves pos without checking the limit.
    if (pos > VOX_XCDR_UNBOUNDED_SIZE) {
        overflow = true;
    }
    if (ext == Extensibility::Mutable && version == 1) {
        align(4);
        add(4);
    }
}

/* Minimum size: the size of the smallest sample (empty strings and sequences, absent optional
 * members), measured with the same position rules as a serialization. */

struct MinSizer {
    // Held by value, so that unionValue can save the whole writer state, try a branch and go back.
    SizeWriter w;

    bool value(const TC *tc, int depth);
    bool aggregate(const TC *tc, int depth);
    bool unionValue(const TC *tc, int depth);
    template <typename F>
    bool mutableMember(uint32_t id, F body);
};

// Measures a header and its data. The XCDR2 token is dropped since the length takes a fixed place
// already counted, whereas an XCDR1 parameter is ended as in a serialization.
template <typename F>
bool MinSizer::mutableMember(uint32_t id, F body)
{
    if (w.version() == 2) {
        SizeWriter::EToken token {};
        return w.emheaderBegin(token, id, false) && body();
    }
    SizeWriter::PToken token {};
    return w.parameterBegin(token, id, false) && body() && w.parameterEnd(token);
}

// The discriminator and the smallest branch (or none when some value selects nothing).
bool MinSizer::unionValue(const TC *tc, int depth)
{
    UnionShape u;
    if (!unionShape(tc, u)) {
        return false;
    }
    Extensibility ext = extensibilityOf(tc);
    SizeWriter::DToken token {};
    if (w.version() == 2 && ext != Extensibility::Final && !w.dheaderBegin(token)) {
        return false;
    }
    auto discriminator = [&] { return value(u.discriminator, depth + 1); };
    if (ext == Extensibility::Mutable ? !mutableMember(0, discriminator) : !discriminator()) {
        return false;
    }
    // Copies of the writer, not just positions, so that going back restores all its state before
    // the next branch.
    SizeWriter start = w;
    SizeWriter smallest = w;
    for (uint32_t i = 0; i < tc->_memberCount; ++i) {
        w = start;
        MemberRef ref = unionMember(tc, i);
        auto branch = [&] { return value(ref.member->_typeCode, depth + 1); };
        if (ext == Extensibility::Mutable ? !mutableMember(static_cast<uint32_t>(ref.member->_id), branch) : !branch()) {
            return false;
        }
        // The first branch is taken unconditionally: smallest begins at the start, which no branch
        // could undercut.
        if (i == 0 || w.position() < smallest.position()) {
            smallest = w;
        }
    }
    // If some discriminator value selects nothing, the union can end right after the
    // discriminator. With ends at 8 and 5 after a discriminator ending at 4, the result is 5 when
    // a member is always selected and 4 otherwise.
    w = tc->_memberCount == 0 || !alwaysSelects(tc, u) ? start : smallest;
    return ext != Extensibility::Mutable || w.version() != 1 || w.listEnd();
}

bool MinSizer::value(const TC *tc, int depth)
{
    tc = resolve(tc);
    if (tc == nullptr || depth > kMaxDepth) {
        return false;
    }
    uint32_t kind = kindOf(tc);
    int cdrKind = cdrKindOf(kind);
    if (cdrKind >= 0) {
        // There is no sample in this walk, so null is passed; the size follows from the kind
        // alone.
        return w.primitive(cdrKind, nullptr);
    }
    switch (kind) {
    case VOX_CDR_TK_STRING:
        // An empty string is not free: it has a 4-byte length and its terminator, 5 bytes from an
        // aligned start.
        return w.string("", 1);
    case VOX_CDR_TK_WSTRING:
        return w.wstring(nullptr, 1);
    case VOX_CDR_TK_STRUCT:
    case VOX_CDR_TK_VALUE:
        return aggregate(tc, depth);
    case VOX_CDR_TK_UNION:
        return unionValue(tc, depth);
    case VOX_CDR_TK_SEQUENCE: {
        const TC *element = resolve(tc->_typeCode);
        if (element == nullptr) {
            return false;
        }
        SizeWriter::DToken token {};
        if (w.version() == 2 && cdrKindOf(kindOf(element)) < 0 && !w.dheaderBegin(token)) {
            return false;
        }
        // The smallest sequence is empty, but its count is still written, after the DHEADER when
        // the elements call for one.
        return w.u32(0);
    }
    case VOX_CDR_TK_ARRAY: {
        const TC *element = resolve(tc->_typeCode);
        uint32_t count = VOXXCdrTypeCode_getArrayElementCount(tc);
        if (element == nullptr || count == 0) {
            return false;
        }
        int elementKind = cdrKindOf(kindOf(element));
        if (elementKind >= 0) {
            return w.primitiveArray(nullptr, count, elementKind);
        }
        SizeWriter::DToken token {};
        if (w.version() == 2 && !w.dheaderBegin(token)) {
            return false;
        }
        // The length of an array is fixed, so even the smallest sample has all its elements, each
        // in its smallest form.
        for (uint32_t i = 0; i < count; ++i) {
            if (!value(element, depth + 1)) {
                return false;
            }
        }
        return true;
    }
    default:
        return false;
    }
}

bool MinSizer::aggregate(const TC *tc, int depth)
{
    std::vector<MemberRef> members;
    // Always the full member list: a minimum is offered for whole samples, not for keys.
    if (!selectMembers(tc, false, members)) {
        return false;
    }
    Extensibility ext = extensibilityOf(tc);
    SizeWriter::DToken token {};
    if (w.version() == 2 && ext != Extensibility::Final && !w.dheaderBegin(token)) {
        return false;
    }
    // Required members are measured in their smallest form. Optional ones are taken as absent,
    // which costs nothing in a mutable type, one flag byte in other XCDR2 types and an empty
    // parameter in other XCDR1 types.
    for (const MemberRef &ref : members) {
        bool optional = ref.member->_memberFlags == VOX_CDR_MEMBER_FLAG_OPTIONAL;
        auto id = static_cast<uint32_t>(ref.member->_id);
        if (ext == Extensibility::Mutable) {
            if (optional) {
                continue;  // absent: nothing is written
            }
            if (w.version() == 2) {
                SizeWriter::EToken member {};
                if (!w.emheaderBegin(member, id, false) || !value(ref.member->_typeCode, depth + 1)) {
                    return false;
                }
                continue;
            }
            SizeWriter::PToken parameter {};
            if (!w.parameterBegin(parameter, id, false) || !value(ref.member->_typeCode, depth + 1) ||
                !w.parameterEnd(parameter)) {
                return false;
            }
            continue;
        }
        if (!optional) {
            if (!value(ref.member->_typeCode, depth + 1)) {
                return false;
            }
        } else if (w.version() == 2) {
            if (!w.flag(false)) {
                return false;
            }
        } else {
            SizeWriter::PToken parameter {};
            // Beginning and ending at once leaves just the header, as the serializer does for an
            // absent member.
            if (!w.parameterBegin(parameter, id, false) || !w.parameterEnd(parameter)) {
                return false;
            }
        }
    }
    return ext != Extensibility::Mutable || w.version() != 1 || w.listEnd();
}
}  // namespace

extern "C" {

// The overflow flag may be null. It is cleared first and set whenever the unbounded size is
// returned for a failure, so a caller that needs to tell the cases apart must look at the flag and
// not at the size.
uint32_t VOXXCdrInterpreter_getSerializedSampleMaxSize(const struct VOXXCdrInterpreterPrograms *programs,
                                                      VOXBoolean *overflow, int version, uint32_t currentAlignment,
                                                      VOXBoolean keyOnly)
{
    if (overflow != nullptr) {
        *overflow = VOX_FALSE;
    }
    if (!validPrograms(programs) || (version != 1 && version != 2)) {
        if (overflow != nullptr) {
            *overflow = VOX_TRUE;
        }
        return VOX_XCDR_UNBOUNDED_SIZE;
    }
    // The third value is the starting position. For one 32-bit integer and a currentAlignment of
    // 1, the walk pads to 4 and ends at 8, so the result is 7.
    MaxSizer sizer {version, keyOnly != 0, currentAlignment};
    sizer.value(programs->typeCode, 0);
    if (sizer.overflow || sizer.pos - currentAlignment > VOX_XCDR_UNBOUNDED_SIZE) {
        if (overflow != nullptr) {
            *overflow = VOX_TRUE;
        }
        return VOX_XCDR_UNBOUNDED_SIZE;
    }
    return static_cast<uint32_t>(sizer.pos - currentAlignment);
}

// Like the sample size, 0 reports invalid programs, an unsupported version or a failed walk, and
// padding from currentAlignment is included.
uint32_t VOXXCdrInterpreter_getSerializedSampleMinSize(const struct VOXXCdrInterpreterPrograms *programs, int version,
                                                      uint32_t currentAlignment)
{
    if (!validPrograms(programs) || (version != 1 && version != 2)) {
        return 0;
    }
    MinSizer sizer {SizeWriter(version, currentAlignment)};
    if (!sizer.value(programs->typeCode, 0) || sizer.w.position() - currentAlignment > 0xFFFFFFFFull) {
        return 0;
    }
    return static_cast<uint32_t>(sizer.w.position() - currentAlignment);
}

}  // extern "C"
