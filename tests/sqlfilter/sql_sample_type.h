// The SQL filter tests' sample type: a type code covering every kind the filter reads and the
// generated record it describes. Plain C++ (no test framework) so that the fuzz target and the
// benchmark use it too.
#ifndef redevadi_tests_sql_sample_type_h
#define redevadi_tests_sql_sample_type_h

#include <cstring>
#include <vector>

#include "redevadi.h"
#include "redevadi/typecode/dds_c_typecode_factory.h"

namespace sqltest {

// Pairs a C++ record with a type code describing the same members, so that a filter compiled
// against the type code can be evaluated on the record. buildSampleType creates the codes,
// fillSample sets known values using storage in a SampleBuffers, and deleteTypes releases the
// codes. The record and the member table in buildSampleType have to change together, in the same
// order. A filled record only points into its buffers, so they must outlive it.
enum Color { RED, GREEN, BLUE };

struct Inner {
    DDS_Long x;
    char *name;
};

// union U switch (long) { case 1: long a; case 2: double b; default: string c; }
struct U {
    // Tells which member of _u counts. As _u is a struct, the branches do not overlap: storing b
    // leaves a as it was.
    DDS_Long _d;
    struct {
        DDS_Long a;
        DDS_Double b;
        char *c;
    } _u;
};

struct Sample {
    DDS_Long id;                 // key
    DDS_Short s;
    DDS_UnsignedShort us;
    DDS_Long l;
    DDS_UnsignedLong ul;
    DDS_LongLong ll;
    DDS_UnsignedLongLong ull;
    DDS_Float f;
    DDS_Double d;
    DDS_Boolean b;
    DDS_Char c;
    DDS_Octet o;
    DDS_Long color;              // enum Color
    char *name;
    DDS_Wchar wc;
    DDS_Wchar *ws;
    struct Inner inner;
    DDS_Long arr[3][4];
    // The buffer pointer is untyped here; its elements must be DDS_Long to agree with the type
    // code.
    struct DDS_Sequence seq;     // sequence<long, 5>
    struct U u;
    // Null means that the member is absent.
    DDS_Long *opt;               // optional long
    DDS_Octet bytes[4];
    struct DDS_Sequence inners;  // sequence<Inner, 4>
    char *optname;               // optional string
};

// Adds a branch chosen by a single label, wrapped in a temporary one-element sequence that is
// released before returning. The default branch has no label and is added without this helper.
inline void addBranch(DDS_TypeCode *u, const char *name, DDS_Long label, const DDS_TypeCode *type)
{
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    DDS_LongSeq labels = DDS_SEQUENCE_INITIALIZER;
    DDS_LongSeq_from_array(&labels, &label, 1);
    DDS_TypeCode_add_member_to_union(u, name, DDS_TYPECODE_MEMBER_ID_AUTO, &labels, type, 0, &ex);
    DDS_LongSeq_finalize(&labels);
}

// Builds the type "Sample"; every type code made is appended to `owned` (delete in reverse order).
inline DDS_TypeCode *buildSampleType(DDS_TypeCodeFactory *factory_, std::vector<DDS_TypeCode *> &owned)
{
    // Records codes in creation order. Element and member types such as inner are made before the
    // types that use them, so deleting backwards removes the users first.
    auto keep = [&owned](DDS_TypeCode *tc) {
        owned.push_back(tc);
        return tc;
    };
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    DDS_TypeCode *color_ = keep(DDS_TypeCodeFactory_create_enum_tc(factory_, "Color", nullptr, &ex));
    DDS_TypeCode_add_member_to_enum(color_, "RED", 0, &ex);
    DDS_TypeCode_add_member_to_enum(color_, "GREEN", 1, &ex);
    DDS_TypeCode_add_member_to_enum(color_, "BLUE", 2, &ex);
    DDS_TypeCode *str = keep(DDS_TypeCodeFactory_create_string_tc(factory_, 64, &ex));
    DDS_TypeCode *wstr = keep(DDS_TypeCodeFactory_create_wstring_tc(factory_, 64, &ex));
    DDS_TypeCode *inner = keep(DDS_TypeCodeFactory_create_struct_tc(factory_, "Inner", nullptr, &ex));
    DDS_TypeCode_add_member(inner, "x", DDS_TYPECODE_MEMBER_ID_AUTO, &DDS_g_tc_long, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    DDS_TypeCode_add_member(inner, "name", DDS_TYPECODE_MEMBER_ID_AUTO, str, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    DDS_TypeCode *u = keep(DDS_TypeCodeFactory_create_union_tc(factory_, "U", &DDS_g_tc_long, 2, nullptr, &ex));
    addBranch(u, "a", 1, &DDS_g_tc_long);
    addBranch(u, "b", 2, &DDS_g_tc_double);
    // An empty label list makes "c" the default branch, taken for a discriminator other than 1 or
    // 2.
    DDS_LongSeq none = DDS_SEQUENCE_INITIALIZER;
    DDS_TypeCode_add_member_to_union(u, "c", DDS_TYPECODE_MEMBER_ID_AUTO, &none, str, 0, &ex);
    DDS_UnsignedLongSeq dims = DDS_SEQUENCE_INITIALIZER;
    DDS_UnsignedLong d2[2] = {3, 4};
    // dims serves both arrays in turn: {3, 4} for arr, then {4} for bytes. The code for arr must
    // be created before the second from_array replaces the dimensions.
    DDS_UnsignedLongSeq_from_array(&dims, d2, 2);
    DDS_TypeCode *arr = keep(DDS_TypeCodeFactory_create_array_tc(factory_, &dims, &DDS_g_tc_long, &ex));
    DDS_UnsignedLong d1[1] = {4};
    DDS_UnsignedLongSeq_from_array(&dims, d1, 1);
    DDS_TypeCode *bytes = keep(DDS_TypeCodeFactory_create_array_tc(factory_, &dims, &DDS_g_tc_octet, &ex));
    DDS_UnsignedLongSeq_finalize(&dims);
    DDS_TypeCode *seq = keep(DDS_TypeCodeFactory_create_sequence_tc(factory_, 5, &DDS_g_tc_long, &ex));
    DDS_TypeCode *inners = keep(DDS_TypeCodeFactory_create_sequence_tc(factory_, 4, inner, &ex));
    DDS_TypeCode *type_ = keep(DDS_TypeCodeFactory_create_struct_tc(factory_, "Sample", nullptr, &ex));
    struct M {
        const char *name;
        const DDS_TypeCode *type;
        DDS_Octet flags;
    };
    // Listed in the declaration order of Sample, which is also the order in which serializeSample
    // writes the members.
    const M members[] = {
        {"id", &DDS_g_tc_long, DDS_TYPECODE_MEMBER_KEY}, {"s", &DDS_g_tc_short, 2}, {"us", &DDS_g_tc_ushort, 2},
        {"l", &DDS_g_tc_long, 2}, {"ul", &DDS_g_tc_ulong, 2}, {"ll", &DDS_g_tc_longlong, 2},
        {"ull", &DDS_g_tc_ulonglong, 2}, {"f", &DDS_g_tc_float, 2}, {"d", &DDS_g_tc_double, 2},
        {"b", &DDS_g_tc_boolean, 2}, {"c", &DDS_g_tc_char, 2}, {"o", &DDS_g_tc_octet, 2},
        {"color", color_, 2}, {"name", str, 2}, {"wc", &DDS_g_tc_wchar, 2}, {"ws", wstr, 2},
        {"inner", inner, 2}, {"arr", arr, 2}, {"seq", seq, 2}, {"u", u, 2},
        {"opt", &DDS_g_tc_long, DDS_TYPECODE_MEMBER_OPTIONAL}, {"bytes", bytes, 2}, {"inners", inners, 2},
        {"optname", str, DDS_TYPECODE_MEMBER_OPTIONAL},
    };
    for (const M &m : members) {
        // A negative result means that the member was not added. The codes created so far remain
        // in owned, so the caller can still delete them after the null return.
        if (DDS_TypeCode_add_member(type_, m.name, DDS_TYPECODE_MEMBER_ID_AUTO, m.type, m.flags, &ex) < 0) {
            return nullptr;
        }
    }

    return type_;
}

// What a filled sample points to.
struct SampleBuffers {
    char name[8] = "abd";
    char innerName[8] = "hello";
    DDS_Wchar wname[4] = {'a', 'b', 'c', 0};
    // Five elements here and four in innerBuffer match the bounds of the two sequence types, which
    // fillSample also stores as _maximum.
    DDS_Long seqBuffer[5] = {0};
    Inner innerBuffer[4] = {};
};

// A sample with every member set to a known value.
inline void fillSample(Sample &s, SampleBuffers &b)
{
    // Leaves the members not assigned below at zero, among them the unselected branches b and c of
    // the union.
    std::memset(&s, 0, sizeof(s));
    s.id = 7;
    s.s = -3;
    s.us = 65535;
    s.l = 100;
    s.ul = 4294967295u;
    s.ll = -5000000000LL;
    // Above the largest signed 64-bit value, about 9.22e18, so reading it as signed would turn it
    // negative. Likewise, us and ul hold the maximum of their types, and ll does not fit in 32
    // bits.
    s.ull = 18000000000000000000ULL;
    // 0.1 has no exact binary form, so this float differs from the double 0.1.
    s.f = 0.1f;
    s.d = 2.5;
    s.b = 1;
    s.c = 'q';
    // Over 127, so an octet read as a signed byte would give -56.
    s.o = 200;
    s.color = GREEN;
    s.name = b.name;
    s.wc = 'W';
    s.ws = b.wname;
    s.inner.x = 42;
    s.inner.name = b.innerName;
    // Numbers the elements row by row: i = 11 lands in arr[2][3].
    for (int i = 0; i < 12; ++i) s.arr[i / 4][i % 4] = i;
    b.seqBuffer[0] = 10;
    b.seqBuffer[1] = 20;
    s.seq._contiguous_buffer = b.seqBuffer;
    s.seq._maximum = 5;
    // Only indexes 0 and 1 are in the sequence, although the buffer has room for five.
    s.seq._length = 2;
    s.u._d = 1;
    s.u._u.a = 9;
    s.opt = nullptr;
    s.bytes[0] = 1; s.bytes[1] = 2; s.bytes[2] = 3; s.bytes[3] = 4;
    b.innerBuffer[0].x = 5;
    b.innerBuffer[0].name = b.innerName;
    s.inners._contiguous_buffer = b.innerBuffer;
    s.inners._maximum = 4;
    s.inners._length = 1;
    s.optname = nullptr;
}


// Deletes the last created code first, so "Sample" goes before the types it was built from.
// Clearing the vector makes a second call do nothing.
inline void deleteTypes(DDS_TypeCodeFactory *factory, std::vector<DDS_TypeCode *> &owned)
{
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
        DDS_TypeCodeFactory_delete_tc(factory, *it, nullptr);
    }
    owned.clear();
}

}  // namespace sqltest

#endif
