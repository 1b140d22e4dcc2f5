/* TypeCode utilities on the type description alone: classic-CDR size bounds of a type and of its
 * key, alignment, member counts over inheritance, and small queries.
 *
 * Sizes are computed as end minus start: each step gets the running stream position (which decides
 * the padding) and returns the position after the value. Positions run in 64 bits and saturate, so
 * unbounded strings and sequences give 0xFFFFFFFF instead of wrapping; collections of non-primitive
 * elements are summed per residue of the position modulo 8 (the padding repeats with it), so a
 * large element count costs a few steps, not one per element. Nesting deeper than kMaxDepth (a
 * recursive type) gives 0. */
#include "redevadi/dynamicdata/dds_c_dynamic_data_typecode.h"

#include <cstdint>

#include "cdr/cdr_typecode.h"
#include "common/dds_log.h"

namespace {

// Besides nesting, this bounds the alias chain that resolve follows and the base chain that the
// total member count climbs, so a cyclic chain ends too.
constexpr int kMaxDepth = 64;
// 2^40 lies far above 32 bits, so a saturated position minus any 32-bit start still clamps to
// 0xFFFFFFFF, and far enough below 2^64 that small additions between two sat calls cannot wrap. It
// is also a multiple of 8, so a saturated position counts as aligned.
constexpr uint64_t kSaturated = uint64_t{1} << 40;
// Test for this value before doing arithmetic on a returned position: sat would turn it into
// kSaturated, which looks like a real, very large size.
constexpr uint64_t kFail = UINT64_MAX;  // a failed step
constexpr DDS_ExtensibilityKind kMutable = DDS_MUTABLE_EXTENSIBILITY;

uint64_t sat(uint64_t v)
{
    return v > kSaturated ? kSaturated : v;
}

// n must be a power of two for the mask to work; 0 and 1 leave x as it is. For example, align(5,
// 4) is (5 + 3) & ~3 = 8.
uint64_t align(uint64_t x, uint64_t n)
{
    return n <= 1 ? x : (x + n - 1) & ~(n - 1);
}

// On false the two outputs are left untouched, so callers may read them only after true. The long
// double is the one kind whose size, 16, differs from its alignment, 8.
bool primitiveSize(DDS_TCKind kind, uint32_t *size, uint32_t *alignment)
{
    switch (kind) {
    case DDS_TK_BOOLEAN: case DDS_TK_CHAR: case DDS_TK_OCTET: *size = 1; *alignment = 1; return true;
    case DDS_TK_SHORT: case DDS_TK_USHORT: *size = 2; *alignment = 2; return true;
    case DDS_TK_LONG: case DDS_TK_ULONG: case DDS_TK_FLOAT: case DDS_TK_ENUM: case DDS_TK_WCHAR:
        *size = 4; *alignment = 4; return true;
    case DDS_TK_LONGLONG: case DDS_TK_ULONGLONG: case DDS_TK_DOUBLE: *size = 8; *alignment = 8; return true;
    case DDS_TK_LONGDOUBLE: *size = 16; *alignment = 8; return true;
    default: return false;
    }
}

/* Accessor calls that log a failure under the type-code bit and remember it. */
struct Access {
    // Sticky: no accessor clears it, so a loop can make several calls and test once at the end. It
    // also tells a real 0, false or nullptr from one returned because a call failed.
    bool failed = false;

    bool check(DDS_ExceptionCode_t ex, const char *what)
    {
        if (ex != DDS_EXCEPTION_NONE) {
            DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_DYNAMICDATA_TYPECODE_ERROR_ds, static_cast<int>(ex),
                             what);
            failed = true;
            return false;
        }
        return true;
    }
    // A failure comes back as DDS_TK_NULL, which is no primitive here and matches no case of the
    // sizing switches, so it ends in their default branch.
    DDS_TCKind kind(const DDS_TypeCode *tc)
    {
        DDS_ExceptionCode_t ex = 0;
        DDS_TCKind k = DDS_TypeCode_kind(tc, &ex);
        return check(ex, "kind") ? k : DDS_TK_NULL;
    }
    // Strips aliases until another kind is reached. The result is nullptr for a null input, for a
    // chain of kMaxDepth or more aliases, and also when an earlier call on this object failed,
    // because the test reads the sticky flag and not just the last call.
    const DDS_TypeCode *resolve(const DDS_TypeCode *tc)
    {
        for (int i = 0; tc != nullptr && i < kMaxDepth; ++i) {
            if (kind(tc) != DDS_TK_ALIAS) {
                return failed ? nullptr : tc;
            }
            DDS_ExceptionCode_t ex = 0;
            tc = DDS_TypeCode_content_type(tc, &ex);
            if (!check(ex, "content_type")) {
                return nullptr;
            }
        }
        return nullptr;
    }
    bool isMutable(const DDS_TypeCode *tc)
    {
        DDS_ExceptionCode_t ex = 0;
        DDS_ExtensibilityKind e = DDS_TypeCode_extensibility_kind(tc, &ex);
        return check(ex, "extensibility kind") && e == kMutable;
    }
    uint32_t count(const DDS_TypeCode *tc)
    {
        DDS_ExceptionCode_t ex = 0;
        uint32_t n = DDS_TypeCode_member_count(tc, &ex);
        return check(ex, "member_count") ? n : 0;
    }
    const DDS_TypeCode *member(const DDS_TypeCode *tc, uint32_t i)
    {
        DDS_ExceptionCode_t ex = 0;
        const DDS_TypeCode *m = DDS_TypeCode_member_type(tc, i, &ex);
        return check(ex, "member_type") ? m : nullptr;
    }
    const DDS_TypeCode *content(const DDS_TypeCode *tc)
    {
        DDS_ExceptionCode_t ex = 0;
        const DDS_TypeCode *m = DDS_TypeCode_content_type(tc, &ex);
        return check(ex, "content_type") ? m : nullptr;
    }
    // nullptr means either that there is no base or that the lookup failed; only the failed flag
    // tells them apart. A base of kind DDS_TK_NULL counts as no base, and aliases of the base are
    // already stripped.
    const DDS_TypeCode *base(const DDS_TypeCode *tc)
    {
        DDS_ExceptionCode_t ex = 0;
        const DDS_TypeCode *b = DDS_TypeCode_concrete_base_type(tc, &ex);
        if (!check(ex, "concrete_base_type")) {
            return nullptr;
        }
        const DDS_TypeCode *resolved = b != nullptr ? resolve(b) : nullptr;
        return resolved != nullptr && kind(resolved) != DDS_TK_NULL ? resolved : nullptr;
    }
    // A key member is never optional, even if it is not marked as required, so the size walks
    // always count it.
    bool optional(const DDS_TypeCode *tc, uint32_t i)
    {
        DDS_ExceptionCode_t ex = 0;
        bool required = DDS_TypeCode_is_member_required(tc, i, &ex) != 0;
        if (!check(ex, "is_member_required")) {
            return false;
        }
        return !required && !key(tc, i);
    }
    bool key(const DDS_TypeCode *tc, uint32_t i)
    {
        DDS_ExceptionCode_t ex = 0;
        bool k = DDS_TypeCode_is_member_key(tc, i, &ex) != 0;
        return check(ex, "is_member_key") && k;
    }
    uint32_t length(const DDS_TypeCode *tc)
    {
        DDS_ExceptionCode_t ex = 0;
        uint32_t n = DDS_TypeCode_length(tc, &ex);
        return check(ex, "length") ? n : 0;
    }
    uint32_t elements(const DDS_TypeCode *tc)
    {
        DDS_ExceptionCode_t ex = 0;
        uint32_t n = DDS_TypeCode_element_count(tc, &ex);
        return check(ex, "element_count") ? n : 0;
    }
    DDS_Long memberId(const DDS_TypeCode *tc, uint32_t i)
    {
        DDS_ExceptionCode_t ex = 0;
        DDS_Long id = DDS_TypeCode_member_id(tc, i, &ex);
        return check(ex, "member_id") ? id : 0;
    }
};

using Sizer = uint64_t (*)(Access &, const DDS_TypeCode *, uint64_t, int, bool);

/* `count` elements sized one after the other from `cur`, the padding depending only on the position
 * modulo 8: once a residue repeats, whole cycles are added at once. */
uint64_t repeat(Access &a, const DDS_TypeCode *element, uint64_t cur, uint64_t count, int depth, bool flag,
                Sizer sizer)
{
    // Indexed by position modulo 8: the index of the element that last began at that residue, and
    // the position where it began. posAt is read only where seenAt is set, so it needs no initial
    // value.
    uint64_t seenAt[8];
    uint64_t posAt[8];
    for (int i = 0; i < 8; ++i) {
        seenAt[i] = UINT64_MAX;
    }
    for (uint64_t i = 0; i < count; ++i) {
        unsigned r = static_cast<unsigned>(cur & 7u);
        // Take 1000 structs of a 4-byte and a 1-byte member from position 0. The first ends at 5,
        // the second at 13, and residue 5 repeats at i = 2 with a cycle of 1 element and 8 bytes.
        // The 998 remaining cycles add 7984, giving 7997 after only two sizer calls.
        if (seenAt[r] != UINT64_MAX) {
            uint64_t cycle = i - seenAt[r];
            uint64_t bytes = cur - posAt[r];
            uint64_t cycles = (count - i) / cycle;
            // The division checks the product before it is formed, so a huge count saturates
            // instead of wrapping. bytes is 0 for elements that take no space, hence the test
            // ahead of the division.
            uint64_t added = bytes != 0 && cycles > kSaturated / bytes ? kSaturated : cycles * bytes;
            cur = sat(cur + added);
            i += cycles * cycle;
            // Fewer elements than one cycle remain after the jump, so they are sized one by one
            // from fresh tables.
            for (int k = 0; k < 8; ++k) {
                seenAt[k] = UINT64_MAX;
            }
            if (i >= count) {
                break;
            }
            // Whole cycles add a multiple of 8 and keep the residue, but saturation may have moved
            // the position to one with residue 0.
            r = static_cast<unsigned>(cur & 7u);
        }
        seenAt[r] = i;
        posAt[r] = cur;
        uint64_t next = sizer(a, element, cur, depth + 1, flag);
        // Checked before sat, which would hide the failure.
        if (next == kFail) {
            return kFail;
        }
        cur = sat(next);
    }
    return cur;
}

uint64_t maxEnd(Access &a, const DDS_TypeCode *in, uint64_t cur, int depth, bool);

// Adds the members in order. In a mutable type each member, and in other types each optional one,
// gets a 4-aligned 12-byte header, the larger of the two header sizes, because this is an upper
// bound. Other members follow directly, with their padding taken from the running position.
uint64_t maxMembers(Access &a, const DDS_TypeCode *tc, uint64_t cur, int depth, bool mut)
{
    uint32_t n = a.count(tc);
    for (uint32_t i = 0; i < n && !a.failed; ++i) {
        const DDS_TypeCode *m = a.member(tc, i);
        if (m == nullptr) {
            return kFail;
        }
        if (mut || a.optional(tc, i)) {
            cur = align(cur, 4) + 12;
            // Alignment restarts behind a header, so the body is measured from 0 and its size
            // added, instead of passing the stream position on.
            uint64_t s = maxEnd(a, m, 0, depth + 1, false);
            if (s == kFail) return kFail;
            cur = sat(cur + s);
        } else {
            uint64_t end = maxEnd(a, m, cur, depth + 1, false);
            if (end == kFail) return kFail;
            cur = sat(end);
        }
    }
    if (a.failed) return kFail;
    // A mutable type closes with 12 more aligned bytes, even without members. One 4-byte member
    // from position 0 gives 12 + 4 + 12 = 28.
    return mut ? align(cur, 4) + 12 : cur;
}

// Returns the position after the largest value of the type. The unnamed last parameter has no
// effect; it is there so that the function fits Sizer and can be handed to repeat.
uint64_t maxEnd(Access &a, const DDS_TypeCode *in, uint64_t cur, int depth, bool)
{
    const DDS_TypeCode *tc = a.resolve(in);
    if (tc == nullptr || depth > kMaxDepth) {
        return kFail;
    }
    DDS_TCKind k = a.kind(tc);
    uint32_t size = 0;
    uint32_t al = 0;
    if (primitiveSize(k, &size, &al)) {
        return align(cur, al) + size;
    }
    switch (k) {
    // A 4-byte length, the characters and a terminator. From position 2 with a bound of 10 this
    // ends at 4 + 4 + 10 + 1 = 19, so the size is 17 with the padding.
    case DDS_TK_STRING: return sat(align(cur, 4) + 4 + uint64_t{a.length(tc)} + 1);
    // Wide characters take 4 bytes each, and so does the terminator.
    case DDS_TK_WSTRING: return sat(align(cur, 4) + 4 + 4 * uint64_t{a.length(tc)} + 4);
    case DDS_TK_STRUCT: return maxMembers(a, tc, cur, depth, a.isMutable(tc));
    case DDS_TK_VALUE: {
        const DDS_TypeCode *b = a.base(tc);
        if (b != nullptr) {
            // The base comes first in the stream, so its end is where the own members start. It is
            // sized by its own extensibility: a mutable base adds its own headers and closing
            // bytes, whatever the derived type is.
            cur = maxEnd(a, b, cur, depth + 1, false);
            if (cur == kFail) return kFail;
        }
        return maxMembers(a, tc, cur, depth, a.isMutable(tc));
    }
    case DDS_TK_UNION: {
        DDS_ExceptionCode_t ex = 0;
        const DDS_TypeCode *d = DDS_TypeCode_discriminator_type(tc, &ex);
        if (!a.check(ex, "discriminator_type")) return kFail;
        uint32_t n = a.count(tc);
        const DDS_TypeCode *first = a.member(tc, 0);
        if (first == nullptr || n == 0) return kFail;
        // Only one member is present at a time, so each is sized from the same position behind the
        // discriminator and the largest wins. Padding in front of a member counts as part of its
        // size. A failed member lookup passes nullptr, which comes back as kFail.
        if (!a.isMutable(tc)) {
            uint64_t dEnd = maxEnd(a, d, cur, depth + 1, false);
            if (dEnd == kFail) return kFail;
            uint64_t after = dEnd;
            uint64_t largest = 0;
            for (uint32_t i = 0; i < n; ++i) {
                uint64_t e = maxEnd(a, a.member(tc, i), after, depth + 1, false);
                if (e == kFail) return kFail;
                largest = e - after > largest ? e - after : largest;
            }
            return sat(after + largest);
        }
        // Discriminator and member each get a 12-byte header, and 12 bytes close the union. With a
        // 4-byte discriminator and members of 4 and 8 bytes from position 0: pos is 16, then 28
        // behind the second header, the largest member is 8, and the end is 36 + 12 = 48.
        uint64_t dSize = maxEnd(a, d, 0, depth + 1, false);
        if (dSize == kFail) return kFail;
        uint64_t pos = align(cur, 4) + 12 + dSize;
        uint64_t e0 = maxEnd(a, first, pos, depth + 1, false);
        if (e0 == kFail) return kFail;
        uint64_t largest = e0 - pos;
        pos = align(pos, 4) + 12;
        // Starts at 1 because member 0 has already set the initial maximum.
        for (uint32_t i = 1; i < n; ++i) {
            uint64_t s = maxEnd(a, a.member(tc, i), 0, depth + 1, false);
            if (s == kFail) return kFail;
            largest = s > largest ? s : largest;
        }
        return sat(align(pos + largest, 4) + 12);
    }
    case DDS_TK_SPARSE: {
        const DDS_TypeCode *b = a.base(tc);
        if (b != nullptr) {
            cur = maxEnd(a, b, cur, depth + 1, false);
            if (cur == kFail) return kFail;
        }
        uint32_t n = a.count(tc);
        for (uint32_t i = 0; i < n; ++i) {
            DDS_ExceptionCode_t ex = 0;
            uint32_t reps = DDS_TypeCode_member_representation_count(tc, i, &ex);
            if (!a.check(ex, "member_representation_count")) return kFail;
            // Every representation of a member is added, each with its own aligned 4-byte header
            // and a body measured from 0.
            for (uint32_t r = 0; r < reps; ++r) {
                const DDS_TypeCode *t = DDS_TypeCode_member_representation_type(tc, i, static_cast<DDS_Long>(r), &ex);
                if (!a.check(ex, "member_representation_type")) return kFail;
                uint64_t s = maxEnd(a, t, 0, depth + 1, false);
                if (s == kFail) return kFail;
                cur = sat(align(cur, 4) + 4 + s);
            }
        }
        // Two closing bytes follow the last member. A single member with one 4-byte
        // representation, from position 0, ends at 4 + 4 + 2 = 10.
        return align(cur, 4) + 2;
    }
    case DDS_TK_ARRAY: case DDS_TK_SEQUENCE: {
        const DDS_TypeCode *e = a.content(tc);
        const DDS_TypeCode *er = e != nullptr ? a.resolve(e) : nullptr;
        if (er == nullptr) return kFail;
        // An array always holds its full element count; for a sequence the bound is used as the
        // count, since this is the largest value.
        uint64_t count = k == DDS_TK_ARRAY ? a.elements(tc) : a.length(tc);
        if (k == DDS_TK_SEQUENCE) {
            cur = align(cur, 4) + 4;
        }
        DDS_TCKind ek = a.kind(er);
        // The size of a primitive is a multiple of its alignment, so only the first element can
        // need padding and the rest is a plain product. With no elements there is no padding
        // either.
        if (primitiveSize(ek, &size, &al)) {
            return count == 0 ? cur : sat(align(cur, al) + count * size);
        }
        if (ek == DDS_TK_STRING || ek == DDS_TK_WSTRING) {
            uint64_t maxLength = uint64_t{a.length(er)} + 1;
            // The last string is not padded at its end, so it is counted apart from the others.
            // Three strings with a bound of 10 have a body of 15 and start at 0, 16 and 32, ending
            // at 15 + 2 * 16 = 47.
            uint64_t body = 4 + (ek == DDS_TK_WSTRING ? 4 * maxLength : maxLength);
            // Every string starts 4-aligned: the first after padding, the others after padding too.
            return count == 0 ? cur : sat(align(cur, 4) + body + (count - 1) * align(body, 4));
        }
        return repeat(a, er, cur, count, depth, false, maxEnd);
    }
    case DDS_TK_RAW: case DDS_TK_RAW_KEYED:
        // Raw data has neither a length field nor alignment here; its bound is added as it stands.
        return cur + a.length(tc);
    default:
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_BAD_PARAMETER_s, "unexpected type");
        return kFail;
    }
}

uint64_t minEnd(Access &a, const DDS_TypeCode *in, uint64_t cur, int depth, bool useDefault);

// Without headers all members are laid out in a row, optional ones included. With headers a
// mutable type leaves its optional members out, while other types still spend a header on each
// optional member but no body.
uint64_t minMembers(Access &a, const DDS_TypeCode *tc, uint64_t cur, int depth, bool headers)
{
    uint32_t n = a.count(tc);
    bool mut = a.isMutable(tc);
    for (uint32_t i = 0; i < n && !a.failed; ++i) {
        const DDS_TypeCode *m = a.member(tc, i);
        if (m == nullptr) return kFail;
        if (!headers) {
            uint64_t e = minEnd(a, m, cur, depth + 1, false);
            if (e == kFail) return kFail;
            cur = e;
            continue;
        }
        bool optional = a.optional(tc, i);
        const DDS_TypeCode *mr = a.resolve(m);
        if (mr == nullptr) return kFail;
        // The choice needs the kind behind any alias, so the member is resolved first. The upper
        // bound in maxMembers does not make this choice and uses 12 throughout.
        uint32_t header = DDS_TypeCode_member_require_extended_header(a.kind(mr), a.memberId(tc, i)) ? 12 : 4;
        if (mut) {
            if (optional) continue;
            cur = align(cur, 4) + header;
            uint64_t s = minEnd(a, m, 0, depth + 1, false);
            if (s == kFail) return kFail;
            cur = sat(cur + s);
        } else if (optional) {
            // An absent optional member still takes its header in a type that is not mutable, so
            // skipping it altogether would make the minimum too small.
            cur = align(cur, 4) + header;
        } else {
            uint64_t e = minEnd(a, m, cur, depth + 1, false);
            if (e == kFail) return kFail;
            cur = e;
        }
    }
    return a.failed ? kFail : cur;
}

struct MinContext {
    // True sizes the members bare, without any member headers.
    bool noHeaders;
};
// minEnd has to keep the Sizer signature, which has no room for this flag, so it travels beside
// the recursion. Being thread-local, it keeps concurrent size queries from changing each other's
// setting.
thread_local MinContext t_min{true};

// Counterpart of maxEnd for the smallest value. useDefault picks the default member of a union
// instead of its smallest one; it reaches the type asked for and, through repeat, the elements of
// an array, but members and bases are sized with false.
uint64_t minEnd(Access &a, const DDS_TypeCode *in, uint64_t cur, int depth, bool useDefault)
{
    const DDS_TypeCode *tc = a.resolve(in);
    if (tc == nullptr || depth > kMaxDepth) {
        return kFail;
    }
    DDS_TCKind k = a.kind(tc);
    uint32_t size = 0;
    uint32_t al = 0;
    if (primitiveSize(k, &size, &al)) {
        return align(cur, al) + size;
    }
    // Only the union case reads this. Structs and value types pass the bare flag on, because
    // minMembers needs headers for optional members of types that are not mutable as well.
    const bool headers = !t_min.noHeaders && (k == DDS_TK_STRUCT || k == DDS_TK_VALUE || k == DDS_TK_UNION) &&
                         a.isMutable(tc);
    switch (k) {
    // The empty string: a 4-byte length and the terminator.
    case DDS_TK_STRING: return align(cur, 4) + 5;
    case DDS_TK_WSTRING: return align(cur, 4) + 8;
    case DDS_TK_STRUCT: return minMembers(a, tc, cur, depth, !t_min.noHeaders);
    case DDS_TK_VALUE: {
        const DDS_TypeCode *b = a.base(tc);
        if (b != nullptr) {
            cur = minEnd(a, b, cur, depth + 1, false);
            if (cur == kFail) return kFail;
        }
        return minMembers(a, tc, cur, depth, !t_min.noHeaders);
    }
    case DDS_TK_UNION: {
        DDS_ExceptionCode_t ex = 0;
        const DDS_TypeCode *d = DDS_TypeCode_discriminator_type(tc, &ex);
        if (!a.check(ex, "discriminator_type")) return kFail;
        uint32_t n = a.count(tc);
        if (a.member(tc, 0) == nullptr || n == 0) return kFail;
        uint64_t after;
        if (headers) {
            uint64_t s = minEnd(a, d, 0, depth + 1, false);
            if (s == kFail) return kFail;
            after = align(cur, 4) + 4 + s;
        } else {
            after = minEnd(a, d, cur, depth + 1, false);
            if (after == kFail) return kFail;
        }
        auto memberEnd = [&](uint32_t i, uint64_t from) -> uint64_t {
            return minEnd(a, a.member(tc, i), from, depth + 1, false);
        };
        if (useDefault) {
            DDS_Long index = DDS_TypeCode_default_index(tc, &ex);
            if (!a.check(ex, "default_index")) return kFail;
            // A union without a default member reports a negative index, and member 0 stands in
            // for it.
            uint32_t i = index < 0 ? 0 : static_cast<uint32_t>(index);
            if (headers) {
                const DDS_TypeCode *mr = a.resolve(a.member(tc, i));
                if (mr == nullptr) return kFail;
                uint32_t header = DDS_TypeCode_member_require_extended_header(a.kind(mr), a.memberId(tc, i)) ? 12 : 4;
                uint64_t s = memberEnd(i, 0);
                return s == kFail ? kFail : sat(align(after, 4) + header + s);
            }
            return memberEnd(i, after);
        }
        uint64_t smallest = UINT64_MAX;
        for (uint32_t i = 0; i < n; ++i) {
            // The same start is subtracted below, so padding counts as part of the member. Without
            // headers, a 1-byte discriminator at 0 gives after = 1; a 4-byte member then ends at 8
            // and costs 7, a 1-byte member ends at 2 and costs 1, so the smallest end is 2.
            uint64_t from = i == 0 || !headers ? after : 0;
            uint64_t e = memberEnd(i, from);
            if (e == kFail) return kFail;
            smallest = e - from < smallest ? e - from : smallest;
        }
        uint64_t end = sat(after + smallest);
        return headers ? align(end, 4) + 4 : end;
    }
    case DDS_TK_SPARSE: {
        const DDS_TypeCode *b = a.base(tc);
        if (b != nullptr) {
            cur = minEnd(a, b, cur, depth + 1, false);
            if (cur == kFail) return kFail;
        }
        uint32_t n = a.count(tc);
        for (uint32_t i = 0; i < n; ++i) {
            // An optional member may be absent and then takes no bytes, so it adds nothing to the
            // minimum.
            if (a.optional(tc, i)) continue;
            DDS_ExceptionCode_t ex = 0;
            const DDS_TypeCode *t = DDS_TypeCode_member_representation_type(tc, i, 0, &ex);
            if (!a.check(ex, "member_representation_type")) return kFail;
            uint64_t s = maxEnd(a, t, 0, depth + 1, false);
            if (s == kFail) return kFail;
            cur = sat(align(cur, 4) + 4 + s);
        }
        return align(cur, 4) + 2;
    }
    case DDS_TK_ARRAY: case DDS_TK_SEQUENCE: {
        const DDS_TypeCode *e = a.content(tc);
        const DDS_TypeCode *er = e != nullptr ? a.resolve(e) : nullptr;
        if (er == nullptr) return kFail;
        if (k == DDS_TK_SEQUENCE) {
            return align(cur, 4) + 4;  // the empty sequence
        }
        uint64_t count = a.elements(tc);
        DDS_TCKind ek = a.kind(er);
        if (primitiveSize(ek, &size, &al)) {
            return count == 0 ? cur : sat(align(cur, al) + count * size);
        }
        if (ek == DDS_TK_STRING || ek == DDS_TK_WSTRING) {
            // Empty strings, laid out as in maxEnd: three narrow ones start at 0, 8 and 16 and end
            // at 5 + 2 * 8 = 21.
            uint64_t body = ek == DDS_TK_WSTRING ? 8 : 5;
            return count == 0 ? cur : sat(align(cur, 4) + body + (count - 1) * align(body, 4));
        }
        // The only place where useDefault is handed on, so an array of unions is sized with the
        // default member in each element.
        return repeat(a, er, cur, count, depth, useDefault, minEnd);
    }
    case DDS_TK_RAW: case DDS_TK_RAW_KEYED:
        return cur;
    default:
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_BAD_PARAMETER_s, "unexpected type");
        return kFail;
    }
}

// Turns a pair of positions into a size. Failure and a type that takes no bytes both give 0, so
// callers cannot tell them apart here; anything beyond 32 bits becomes 0xFFFFFFFF.
DDS_UnsignedLong result(uint64_t end, uint64_t start)
{
    if (end == kFail) {
        return 0;
    }
    uint64_t size = end - start;
    return size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DDS_UnsignedLong>(size);
}

uint64_t keyMaxEnd(Access &a, const DDS_TypeCode *tc, uint64_t cur, int depth);

bool isKeyed(Access &a, const DDS_TypeCode *tc, int depth);

// Position after the largest key: the key members of the bases first, then the type's own, in
// member order. Kinds other than struct, value and sparse leave the position as it is. Key members
// of 4 and 8 bytes in a type that is not mutable end at 16 from position 0, with 4 bytes of
// padding between them.
uint64_t keyMaxEnd(Access &a, const DDS_TypeCode *in, uint64_t cur, int depth)
{
    if (in == nullptr || depth > kMaxDepth) {
        return kFail;
    }
    const bool mut = a.isMutable(in);
    const DDS_TypeCode *tc = a.resolve(in);
    if (tc == nullptr) return kFail;
    DDS_TCKind k = a.kind(tc);
    if (k != DDS_TK_STRUCT && k != DDS_TK_VALUE && k != DDS_TK_SPARSE) {
        return cur;
    }
    if (k != DDS_TK_STRUCT) {
        const DDS_TypeCode *b = a.base(tc);
        if (b != nullptr) {
            cur = keyMaxEnd(a, b, cur, depth + 1);
            if (cur == kFail) return kFail;
        }
    }
    const bool headers = mut && k != DDS_TK_SPARSE;
    uint32_t n = a.count(tc);
    for (uint32_t i = 0; i < n; ++i) {
        if (!a.key(tc, i)) continue;
        DDS_ExceptionCode_t ex = 0;
        // The representation lookup is tried first and may fail without harm, so its error is not
        // put through check; that would set the sticky flag. Only a failure of the plain member
        // lookup ends the walk.
        const DDS_TypeCode *t = DDS_TypeCode_member_representation_type(tc, i, 0, &ex);
        if (t == nullptr || ex != DDS_EXCEPTION_NONE) {
            ex = 0;
            t = DDS_TypeCode_member_type(tc, i, &ex);
            if (!a.check(ex, "member_type")) return kFail;
        }
        uint64_t from = headers ? 0 : cur;
        if (headers) cur = align(cur, 4) + 12;
        // A key member whose type has keys of its own contributes just those keys; a type without
        // keys contributes its whole value.
        uint64_t e = isKeyed(a, t, depth + 1) ? keyMaxEnd(a, t, from, depth + 1) : maxEnd(a, t, from, depth + 1, false);
        if (e == kFail) return kFail;
        cur = headers ? sat(cur + e) : e;
    }
    // The closing 12 bytes are the same as in maxMembers and are added even if no member is a key.
    return headers ? align(cur, 4) + 12 : cur;
}

/* Keyed: a raw keyed type, or an aggregate with a key member in it or its bases (the core's walk). */
bool isKeyed(Access &a, const DDS_TypeCode *in, int depth)
{
    // An unresolvable or too deeply nested type counts as not keyed, so the answer alone does not
    // reveal a failure.
    const DDS_TypeCode *tc = a.resolve(in);
    if (tc == nullptr || depth > kMaxDepth) return false;
    DDS_TCKind k = a.kind(tc);
    if (k == DDS_TK_RAW_KEYED) return true;
    if (k != DDS_TK_STRUCT && k != DDS_TK_VALUE && k != DDS_TK_SPARSE) return false;
    VOXBoolean keyed = VOX_FALSE;
    if (!VOXCdrTypeCode_is_keyed(tc, &keyed)) {
        // Recorded by hand because this call reports through its return value and not through an
        // exception code that check could read.
        a.failed = true;
        return false;
    }
    return keyed != VOX_FALSE;
}

uint32_t alignmentOf(Access &a, const DDS_TypeCode *in, int depth, uint32_t *members);

/* Alignment of a value type and whether any member exists in its inheritance. */
uint32_t alignmentOf(Access &a, const DDS_TypeCode *in, int depth, uint32_t *members)
{
    // 0 stands for failure or a kind without a known alignment, and no valid alignment is 0.
    const DDS_TypeCode *tc = a.resolve(in);
    if (tc == nullptr || depth > kMaxDepth) return 0;
    DDS_TCKind k = a.kind(tc);
    uint32_t size = 0;
    uint32_t al = 0;
    if (primitiveSize(k, &size, &al)) return al;
    switch (k) {
    // These begin with a 4-byte field, such as the length of a string or sequence, which sets the
    // alignment whatever the content is.
    case DDS_TK_STRING: case DDS_TK_WSTRING: case DDS_TK_SEQUENCE: case DDS_TK_SPARSE: return 4;
    case DDS_TK_ARRAY: return alignmentOf(a, a.content(tc), depth + 1, nullptr);
    case DDS_TK_UNION: {
        DDS_ExceptionCode_t ex = 0;
        const DDS_TypeCode *d = DDS_TypeCode_discriminator_type(tc, &ex);
        return a.check(ex, "discriminator_type") ? alignmentOf(a, d, depth + 1, nullptr) : 0;
    }
    case DDS_TK_STRUCT: {
        // The first member decides, not the strictest one: a struct of a 1-byte and then an 8-byte
        // member gives 1. This is the alignment at which the value starts.
        const DDS_TypeCode *m = a.member(tc, 0);
        return m != nullptr ? alignmentOf(a, m, depth + 1, nullptr) : 0;
    }
    case DDS_TK_VALUE: {
        const DDS_TypeCode *b = a.base(tc);
        uint32_t baseMembers = 0;
        uint32_t baseAlignment = b != nullptr ? alignmentOf(a, b, depth + 1, &baseMembers) : 0;
        uint32_t own = a.count(tc);
        // Each level adds its own count to that of its base, so the derived type can see whether
        // any ancestor has a member. If so, the stream begins with inherited data and the base
        // alignment applies.
        if (members != nullptr) *members = baseMembers + own;
        if (baseMembers > 0) return baseAlignment;
        // No members in the whole inheritance: a marker that differs from the 0 used for failure.
        if (own == 0) return 0xFFFFFFFFu;
        return alignmentOf(a, a.member(tc, 0), depth + 1, nullptr);
    }
    default:
        return 0;
    }
}

/* The types on the path from the top down to the one being asked: a type met again on its own
 * path (a recursive type) adds nothing new and is not entered. */
struct Path {
    // Entries are added only while depth is at most kMaxDepth, so the highest index written is
    // kMaxDepth and the array cannot overflow. Types are told apart by address.
    const DDS_TypeCode *nodes[kMaxDepth + 2];
    int depth = 0;
    bool contains(const DDS_TypeCode *tc) const
    {
        for (int i = 0; i < depth; ++i) {
            if (nodes[i] == tc) return true;
        }
        return false;
    }
};

bool hasMutableOnPath(const DDS_TypeCode *in, Path &path, DDS_ExceptionCode_t *ex);

bool hasMutable(const DDS_TypeCode *in, DDS_ExceptionCode_t *ex)
{
    Path path;
    return hasMutableOnPath(in, path, ex);
}

bool hasMutableOnPath(const DDS_TypeCode *in, Path &path, DDS_ExceptionCode_t *ex)
{
    // A new object at each level, so a failure further down does not set the flag here; it reaches
    // the caller through ex instead.
    Access a;
    const DDS_TypeCode *tc = a.resolve(in);
    if (tc == nullptr || path.depth > kMaxDepth) {
        if (ex != nullptr) *ex = DDS_EXCEPTION_BAD_TYPECODE;
        return false;
    }
    // For a struct that holds a sequence of itself, the path is struct, sequence, and the struct
    // is then met again: its check is already under way further up, so false here loses nothing.
    if (path.contains(tc)) {
        return false;
    }
    path.nodes[path.depth++] = tc;
    // Removes the entry on every return path. Only ancestors stay on the path, so a type used by
    // two sibling members is entered for both and not mistaken for recursion.
    struct Pop {
        Path &p;
        ~Pop() { --p.depth; }
    } pop{path};
    DDS_TCKind k = a.kind(tc);
    if (k == DDS_TK_SEQUENCE || k == DDS_TK_ARRAY) {
        return hasMutableOnPath(a.content(tc), path, ex);
    }
    if (k != DDS_TK_STRUCT && k != DDS_TK_UNION && k != DDS_TK_VALUE && k != DDS_TK_SPARSE) {
        return false;
    }
    // A sparse type is not tested for extensibility itself, but its bases and members are still
    // searched below.
    if (k != DDS_TK_SPARSE && a.isMutable(tc)) {
        return true;
    }
    if (k == DDS_TK_VALUE || k == DDS_TK_SPARSE) {
        const DDS_TypeCode *b = a.base(tc);
        if (b != nullptr && hasMutableOnPath(b, path, ex)) return true;
    }
    uint32_t n = a.count(tc);
    for (uint32_t i = 0; i < n; ++i) {
        const DDS_TypeCode *m = a.member(tc, i);
        if (m == nullptr) break;
        if (!DDS_TCKind_is_primitive(a.kind(m)) && hasMutableOnPath(m, path, ex)) return true;
    }
    if (a.failed && ex != nullptr) *ex = DDS_EXCEPTION_BAD_TYPECODE;
    return false;
}

}  // namespace

extern "C" {

DDS_UnsignedLong DDS_TypeCodeSupport_get_type_serialized_max_size(
        const DDS_TypeCode *self, DDS_Boolean includeEncapsulation, DDS_UnsignedShort encapsulationId,
        DDS_UnsignedLong currentAlignment)
{
    if (self == nullptr) return 0;
    Access a;
    uint64_t start = currentAlignment;
    uint64_t cur = start;
    if (includeEncapsulation) {
        if (encapsulationId > 11 || encapsulationId == 4 || encapsulationId == 5) {
            return 0;
        }
        // The 4 header bytes start 2-aligned: from position 5 that is 1 + 4 = 5 bytes. The body is
        // then measured from 0, so currentAlignment affects only the header.
        uint64_t header = align(cur, 2) - cur + 4;
        uint64_t body = maxEnd(a, self, 0, 0, false);
        // kFail must be caught before the header is added, or the sum would wrap to a small,
        // plausible size.
        return body == kFail ? 0 : result(header + body, 0);
    }
    return result(maxEnd(a, self, cur, 0, false), start);
}

DDS_UnsignedLong DDS_TypeCodeSupport_get_type_serialized_min_size(
        const DDS_TypeCode *self, DDS_UnsignedShort, DDS_UnsignedLong currentAlignment, DDS_Boolean useDefaultMember,
        DDS_Boolean noHeaders)
{
    if (self == nullptr) return 0;
    Access a;
    // The flag must be set before minEnd runs and put back afterwards, because it outlives this
    // call on the thread.
    MinContext saved = t_min;
    t_min.noHeaders = noHeaders != 0;
    uint64_t end = minEnd(a, self, currentAlignment, 0, useDefaultMember != 0);
    t_min = saved;
    return result(end, currentAlignment);
}

DDS_UnsignedLong DDS_TypeCodeSupport_get_serialized_min_sizeI(
        const DDS_TypeCode *self, void *, DDS_UnsignedShort encapsulationId, DDS_UnsignedLong currentAlignment)
{
    return DDS_TypeCodeSupport_get_type_serialized_min_size(self, encapsulationId, currentAlignment, DDS_BOOLEAN_FALSE,
                                                            DDS_BOOLEAN_TRUE);
}

DDS_UnsignedLong DDS_TypeCodeSupport_get_serialized_min_size_defaultI(
        const DDS_TypeCode *self, void *, DDS_UnsignedShort encapsulationId, DDS_UnsignedLong currentAlignment)
{
    return DDS_TypeCodeSupport_get_type_serialized_min_size(self, encapsulationId, currentAlignment, DDS_BOOLEAN_TRUE,
                                                            DDS_BOOLEAN_TRUE);
}

DDS_UnsignedLong DDS_TypeCode_get_type_serialized_key_max_size(
        const DDS_TypeCode *self, DDS_UnsignedShort, DDS_UnsignedLong currentAlignment)
{
    if (self == nullptr) return 0;
    Access a;
    return result(keyMaxEnd(a, self, currentAlignment, 0), currentAlignment);
}

DDS_UnsignedLong DDS_TypeCode_get_alignment(const DDS_TypeCode *self)
{
    if (self == nullptr) return 0;
    Access a;
    return alignmentOf(a, self, 0, nullptr);
}

DDS_UnsignedLong DDS_TypeCode_total_member_count(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex)
{
    if (ex != nullptr) *ex = DDS_EXCEPTION_NONE;
    if (self == nullptr) {
        if (ex != nullptr) *ex = DDS_EXCEPTION_BAD_PARAMETER;
        return 0;
    }
    Access a;
    uint32_t total = 0;
    const DDS_TypeCode *tc = a.resolve(self);
    // Climbs from the type to its bases: 2 own members over a base with 3 give 5. Only value and
    // sparse types are asked for a base, so the loop ends after one round for other kinds.
    for (int depth = 0; tc != nullptr && depth < kMaxDepth; ++depth) {
        DDS_TCKind k = a.kind(tc);
        total += a.count(tc);
        tc = k == DDS_TK_VALUE || k == DDS_TK_SPARSE ? a.base(tc) : nullptr;
    }
    if (a.failed && ex != nullptr) *ex = DDS_EXCEPTION_BAD_TYPECODE;
    // A partial sum is never returned: a failure on any level gives 0, with the reason in ex.
    return a.failed ? 0 : total;
}

DDS_Boolean DDS_TypeCode_is_type_keyed(const DDS_TypeCode *self)
{
    Access a;
    return self != nullptr && isKeyed(a, self, 0) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_TypeCode_is_type_raw(const DDS_TypeCode *self)
{
    if (self == nullptr) return DDS_BOOLEAN_FALSE;
    // The kind is read without following aliases, so an alias of a raw type gives false.
    DDS_TCKind k = DDS_TypeCode_kind(self, nullptr);
    return k == DDS_TK_RAW || k == DDS_TK_RAW_KEYED ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_TypeCode_has_mutable_aggregation_type(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex)
{
    if (ex != nullptr) *ex = DDS_EXCEPTION_NONE;
    if (self == nullptr) {
        if (ex != nullptr) *ex = DDS_EXCEPTION_BAD_PARAMETER;
        return DDS_BOOLEAN_FALSE;
    }
    return hasMutable(self, ex) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

const char *DDS_TypeCode_lookup_enum_value(const DDS_TypeCode *self, DDS_Long ordinal, DDS_ExceptionCode_t *ex)
{
    DDS_ExceptionCode_t local = DDS_EXCEPTION_NONE;
    DDS_ExceptionCode_t *e = ex != nullptr ? ex : &local;
    *e = DDS_EXCEPTION_NONE;
    if (self == nullptr) {
        *e = DDS_EXCEPTION_BAD_PARAMETER;
        return nullptr;
    }
    DDS_Long index = DDS_TypeCode_find_member_by_label(self, ordinal, e);
    if (*e != DDS_EXCEPTION_NONE) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_DYNAMICDATA_TYPECODE_ERROR_ds, static_cast<int>(*e),
                         "find_member_by_label");
        return nullptr;
    }
    // No enumerator with this ordinal is not an error: the result is nullptr with ex still at
    // DDS_EXCEPTION_NONE, which is how a caller tells it from a failed lookup.
    if (index < 0) {
        return nullptr;
    }
    return DDS_TypeCode_member_name(self, static_cast<DDS_UnsignedLong>(index), e);
}

DDS_Long DDS_TypeCode_select_default_discriminator(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex)
{
    DDS_ExceptionCode_t local = DDS_EXCEPTION_NONE;
    DDS_ExceptionCode_t *e = ex != nullptr ? ex : &local;
    *e = DDS_EXCEPTION_NONE;
    // 0 is returned here but is also a valid discriminator, so callers have to look at ex.
    if (self == nullptr || DDS_TypeCode_kind(self, nullptr) != DDS_TK_UNION) {
        *e = DDS_EXCEPTION_BAD_TYPECODE;
        return 0;
    }
    // The smallest non-negative value that no case label names (a bounded search: a union has
    // finitely many labels, so one of the first labelCount + 1 candidates is free).
    DDS_UnsignedLong labels = 0;
    const DDS_UnsignedLong members = DDS_TypeCode_member_count(self, nullptr);
    for (DDS_UnsignedLong i = 0; i < members; ++i) {
        labels += DDS_TypeCode_member_label_count(self, i, nullptr);
    }
    // With labels 0, 1 and 3 the sum is 3 and the candidates are 0 to 3; 0 and 1 are taken, so 2
    // is returned.
    for (DDS_Long candidate = 0; static_cast<DDS_UnsignedLong>(candidate) <= labels; ++candidate) {
        DDS_ExceptionCode_t findEx = DDS_EXCEPTION_NONE;
        DDS_Long index = DDS_TypeCode_find_member_by_label(self, candidate, &findEx);
        if (findEx != DDS_EXCEPTION_NONE) {
            break;
        }
        // A candidate that the lookup assigns to the default member is as good as one that matches
        // nothing, since both select the default.
        if (index < 0 || index == DDS_TypeCode_default_index(self, nullptr)) {
            return candidate;
        }
    }
    *e = DDS_EXCEPTION_BAD_TYPECODE;
    return 0;
}

// The short header serves only primitive members with an id up to 0x3F00: id 0x3F00 still fits,
// 0x3F01 needs the extended one. Other kinds take the extended header whatever their id. minEnd
// and minMembers size their 12 or 4 bytes by this rule.
DDS_Boolean DDS_TypeCode_member_require_extended_header(DDS_TCKind memberKind, DDS_Long memberId)
{
    return memberId > 0x3F00 || !DDS_TCKind_is_primitive(memberKind) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

}  // extern "C"
