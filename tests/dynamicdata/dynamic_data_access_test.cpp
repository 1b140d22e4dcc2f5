// Value access of public handles beyond the native kinds: 8-bit integers over octets, the
// signed-binding (_java) forms over unsigned members, typed sequences in and out, collection sizes,
// loans, the sample summary, the discriminator's member, and the handle operations with logic of
// their own.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "redevadi.h"
#include "redevadi/dynamicdata/dds_c_dynamic_data.h"
#include "redevadi/dynamicdata2/dds_c_dynamic_data2_interpreter.h"
#include "redevadi/dynamicdata2/dds_c_dynamic_data2_sequence_member.h"
#include "test_support.h"
#include "zizo/zizo_inline_memory.h"
#include "../dynamicdata2/dynamic_data2_outer_type.h"

namespace {

// struct Scalars { octet o; unsigned short us; unsigned long ul; unsigned long long ull;
//                  sequence<long, 9> ls; long arr[4]; sequence<unsigned short> uss; string s;
//                  @optional string os; };
DDS_TypeCode *buildScalars()
{
    DDS_TypeCodeFactory *f = DDS_TypeCodeFactory_get_instance();
    DDS_ExceptionCode_t ex = 0;
    // The struct starts without members and gets them one by one below. No step checks ex, so a
    // failed step shows up only through SetUp's null check or in a test that uses the member.
    DDS_TypeCode *tc = DDS_TypeCodeFactory_create_struct_tc_ex(f, "Scalars", DDS_FINAL_EXTENSIBILITY, nullptr, &ex);
    // Primitive type codes are asked of the factory by kind. They are not among the parts deleted
    // at the end, unlike the type codes created here.
    auto prim = [f](DDS_TCKind k) { return DDS_TypeCodeFactory_get_primitive_tc(f, k); };
    DDS_TypeCode *ls = DDS_TypeCodeFactory_create_sequence_tc(f, 9, prim(DDS_TK_LONG), &ex);
    // The dimensions go in as a sequence with one entry per dimension. A single entry of 4 gives
    // long arr[4], and the sequence can be finalized once the array type exists.
    DDS_UnsignedLong four = 4;
    DDS_UnsignedLongSeq dims = DDS_SEQUENCE_INITIALIZER;
    DDS_UnsignedLongSeq_from_array(&dims, &four, 1);
    DDS_TypeCode *arr = DDS_TypeCodeFactory_create_array_tc(f, &dims, prim(DDS_TK_LONG), &ex);
    DDS_UnsignedLongSeq_finalize(&dims);
    // The largest positive 32-bit value stands as the bound of the sequence that the IDL above
    // shows without one.
    DDS_TypeCode *uss = DDS_TypeCodeFactory_create_sequence_tc(f, 0x7FFFFFFF, prim(DDS_TK_USHORT), &ex);
    DDS_TypeCode *str = DDS_TypeCodeFactory_create_string_tc(f, 32, &ex);
    DDS_TypeCode_add_member(tc, "o", DDS_TYPECODE_MEMBER_ID_AUTO, prim(DDS_TK_OCTET), DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    DDS_TypeCode_add_member(tc, "us", DDS_TYPECODE_MEMBER_ID_AUTO, prim(DDS_TK_USHORT), DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    DDS_TypeCode_add_member(tc, "ul", DDS_TYPECODE_MEMBER_ID_AUTO, prim(DDS_TK_ULONG), DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    DDS_TypeCode_add_member(tc, "ull", DDS_TYPECODE_MEMBER_ID_AUTO, prim(DDS_TK_ULONGLONG), DDS_TYPECODE_MEMBER_REQUIRED,
                            &ex);
    DDS_TypeCode_add_member(tc, "ls", DDS_TYPECODE_MEMBER_ID_AUTO, ls, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    DDS_TypeCode_add_member(tc, "arr", DDS_TYPECODE_MEMBER_ID_AUTO, arr, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    DDS_TypeCode_add_member(tc, "uss", DDS_TYPECODE_MEMBER_ID_AUTO, uss, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    DDS_TypeCode_add_member(tc, "s", DDS_TYPECODE_MEMBER_ID_AUTO, str, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    DDS_TypeCode_add_member(tc, "os", DDS_TYPECODE_MEMBER_ID_AUTO, str, DDS_TYPECODE_MEMBER_OPTIONAL, &ex);
    // The parts can go while tc lives on, so tc must not depend on them after the members are
    // added. str is listed once although both s and os use it, because a second entry would delete
    // it twice.
    for (DDS_TypeCode *part : {ls, arr, uss, str}) {
        DDS_TypeCodeFactory_delete_tc(f, part, nullptr);
    }
    return tc;
}

// Gives each test a fresh sample of the Scalars type with nothing set, so a test can rely on unset
// members and on sizes that only its own writes produce.
class Access : public testsupport::HeapCheckedTest {
protected:
    void SetUp() override
    {
        // The base comes first, so the type and the sample are created after its set-up and
        // released before its tear-down. Anything a test creates on top has to be released by that
        // test.
        HeapCheckedTest::SetUp();
        type_ = buildScalars();
        ASSERT_NE(nullptr, type_);
        d_ = DDS_DynamicData_new(type_, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
        ASSERT_NE(nullptr, d_);
    }
    void TearDown() override
    {
        // The sample goes before its type, because it keeps using the type code it was created
        // with. LoansSummaryAndHandleOperations shows that it hands back that same pointer.
        DDS_DynamicData_delete(d_);
        DDS_TypeCodeFactory_delete_tc(factory_, type_, nullptr);
        HeapCheckedTest::TearDown();
    }
    // This initializer runs when the fixture is constructed, before any SetUp, so the factory
    // instance already exists when the base class starts its work.
    DDS_TypeCodeFactory *factory_ = DDS_TypeCodeFactory_get_instance();
    DDS_TypeCode *type_ = nullptr;
    DDS_DynamicData *d_ = nullptr;
};

TEST_F(Access, EightBitIntegersAreOctets)
{
    // The name picks the member throughout these tests, with 0 passed as the id. The value -2 is
    // stored as the byte 0xFE, which the octet and uint8 getters read as 254 and the int8 getter
    // as -2 again.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_int8(d_, "o", 0, -2));
    DDS_Octet o = 0;
    DDS_UInt8 u = 0;
    DDS_Int8 i = 0;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData_get_octet(d_, &o, "o", 0));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData_get_uint8(d_, &u, "o", 0));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData_get_int8(d_, &i, "o", 0));
    EXPECT_EQ(0xFE, o);
    EXPECT_EQ(0xFE, u);
    EXPECT_EQ(-2, i);
    // The 8-bit forms fit an octet member only by sharing its size. A two-byte member is refused,
    // not widened, even for a value such as 1 that would fit.
    EXPECT_EQ(DDS_RETCODE_ILLEGAL_OPERATION, DDS_DynamicData_set_int8(d_, "us", 0, 1));
}

TEST_F(Access, SignedBindingReadsAndWritesUnsignedMembers)
{
    // The plain setter is refused because of the member's kind, and the same call in its _java
    // form on the next line succeeds.
    EXPECT_EQ(DDS_RETCODE_ILLEGAL_OPERATION, DDS_DynamicData_set_long(d_, "ul", 0, -1));
    // The signed forms keep the bit pattern and do no range check. At 32 bits -1 becomes
    // 0xFFFFFFFF, at 16 bits -2 becomes 0xFFFE, and at 64 bits -3 becomes 0xFFFFFFFFFFFFFFFD, as
    // the unsigned getters confirm below.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_long_java(d_, "ul", 0, -1));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_short_java(d_, "us", 0, -2));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_longlong_java(d_, "ull", 0, -3));
    DDS_UnsignedLong ul = 0;
    DDS_UnsignedShort us = 0;
    DDS_UnsignedLongLong ull = 0;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData_get_ulong(d_, &ul, "ul", 0));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData_get_ushort(d_, &us, "us", 0));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData_get_ulonglong(d_, &ull, "ull", 0));
    EXPECT_EQ(0xFFFFFFFFu, ul);
    EXPECT_EQ(0xFFFEu, us);
    EXPECT_EQ(0xFFFFFFFFFFFFFFFDull, ull);
    DDS_Long l = 0;
    DDS_Short s = 0;
    DDS_LongLong ll = 0;
    // Reading follows the same rule as writing: the plain signed getter is refused on an unsigned
    // member. The _java getters then bring back the negative numbers that were written.
    EXPECT_EQ(DDS_RETCODE_ILLEGAL_OPERATION, DDS_DynamicData_get_short(d_, &s, "us", 0));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData_get_long_java(d_, &l, "ul", 0));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData_get_short_java(d_, &s, "us", 0));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData_get_longlong_java(d_, &ll, "ull", 0));
    EXPECT_EQ(-1, l);
    EXPECT_EQ(-2, s);
    EXPECT_EQ(-3, ll);

    const DDS_Short values[] = {-1, 2};
    // For a collection the element kind decides, so unsigned short elements refuse the plain short
    // array and accept the _java one.
    EXPECT_EQ(DDS_RETCODE_ILLEGAL_OPERATION, DDS_DynamicData_set_short_array(d_, "uss", 0, 2, values));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_short_array_java(d_, "uss", 0, 2, values));
    // The sequence starts empty and the getter sizes it to the two elements written. It owns that
    // memory afterwards, hence the finalize at the end.
    DDS_ShortSeq seq = DDS_SEQUENCE_INITIALIZER;
    EXPECT_EQ(DDS_RETCODE_ILLEGAL_OPERATION, DDS_DynamicData_get_short_seq(d_, &seq, "uss", 0));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_get_short_seq_java(d_, &seq, "uss", 0));
    ASSERT_EQ(2, DDS_ShortSeq_get_length(&seq));
    EXPECT_EQ(-1, *DDS_ShortSeq_get_reference(&seq, 0));
    DDS_ShortSeq_finalize(&seq);
}

// A kind the request cannot read or write is refused with why (the enumeration's own line, or the
// kinds that do not map; for a collection, its element's kind), then with the refused kind.
TEST_F(Access, RefusedKindsSayWhyAndWhichKind)
{
    DDS_TypeCodeFactory *f = DDS_TypeCodeFactory_get_instance();
    DDS_ExceptionCode_t ex = 0;
    DDS_TypeCode *color = DDS_TypeCodeFactory_create_enum_tc(f, "Hue", nullptr, &ex);
    DDS_TypeCode_add_member_to_enum(color, "RED", 0, &ex);
    DDS_TypeCode *colors = DDS_TypeCodeFactory_create_sequence_tc(f, 4, color, &ex);
    DDS_TypeCode *tc = DDS_TypeCodeFactory_create_struct_tc_ex(f, "Hues", DDS_FINAL_EXTENSIBILITY, nullptr, &ex);
    DDS_TypeCode_add_member(tc, "e", DDS_TYPECODE_MEMBER_ID_AUTO, color, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    DDS_TypeCode_add_member(tc, "es", DDS_TYPECODE_MEMBER_ID_AUTO, colors, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    // Nothing is ever set in this sample. The refusals depend on the member's kind alone, so even
    // the empty sequence es is enough to cause one.
    DDS_DynamicData *hues = DDS_DynamicData_new(tc, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    ASSERT_NE(nullptr, hues);
    DDS_Short s = 0;
    DDS_Long l = 0;
    DDS_Float fl = 0;
    DDS_UnsignedLong length = 2;
    DDS_Short shorts[2] = {};
    char *text = nullptr;
    DDS_UnsignedLong size = 0;
    // The text names the member's kind first and the requested kind second, whichever way the
    // value would travel. That is why the get and the set case can share it.
    const char *const ulToLong = " Value of type (DDS_TK_ULONG) cannot be mapped into a value of type (DDS_TK_LONG)\n";
    // Each call is wrapped in a function so that it runs inside the loop, under that case's own
    // log capture, and not while the table is being built.
    struct Case {
        const char *what;
        std::function<DDS_ReturnCode_t()> call;
        const char *why;
        const char *kind;
    } cases[] = {
            {"get long of an unsigned long", [&] { return DDS_DynamicData_get_long(d_, &l, "ul", 0); }, ulToLong,
             "DDS_TK_ULONG"},
            {"set long on an unsigned long", [&] { return DDS_DynamicData_set_long(d_, "ul", 0, 1); }, ulToLong,
             "DDS_TK_ULONG"},
            {"get float of an octet", [&] { return DDS_DynamicData_get_float(d_, &fl, "o", 0); },
             " Value of type (DDS_TK_OCTET) cannot be mapped into a value of type (DDS_TK_FLOAT)\n", "DDS_TK_OCTET"},
            {"get string of an unsigned long", [&] { return DDS_DynamicData_get_string(d_, &text, &size, "ul", 0); },
             " Value of type (DDS_TK_ULONG) cannot be mapped into a value of type (DDS_TK_STRING)\n", "DDS_TK_ULONG"},
            {"get short of an enumeration", [&] { return DDS_DynamicData_get_short(hues, &s, "e", 0); },
             " Invalid API to get an enumeration. Only getters for DDS_TK_LONG, DDS_TK_ULONG, DDS_TK_LONGLONG and "
             "DDS_TK_ULONGLONG are valid.\n",
             "DDS_TK_ENUM"},
            {"set short on an enumeration", [&] { return DDS_DynamicData_set_short(hues, "e", 0, 0); },
             " Invalid API to set an enumeration. Only setters for DDS_TK_LONG and DDS_TK_ULONG are valid.\n",
             "DDS_TK_ENUM"},
            {"short array of unsigned shorts", [&] { return DDS_DynamicData_get_short_array(d_, shorts, &length, "uss", 0); },
             " Value of type (DDS_TK_USHORT) cannot be mapped into a value of type (DDS_TK_SHORT)\n", "DDS_TK_USHORT"},
            {"short array of enumerations", [&] { return DDS_DynamicData_get_short_array(hues, shorts, &length, "es", 0); },
             " Invalid API to get or set an enumeration in an array or sequence. Only APIs for arrays and sequences "
             "of kind DDS_TK_LONG or DDS_TK_ULONG are valid.\n",
             "DDS_TK_ENUM"},
    };
    for (const Case &c : cases) {
        // A new capture for each case keeps a message logged by an earlier case from satisfying
        // the checks of a later one.
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_RETCODE_ILLEGAL_OPERATION, c.call()) << c.what;
        EXPECT_TRUE(log.contains(c.why)) << c.what << ": " << log.joined();
        // The second line names the kind found in the type. For the two array cases that is the
        // kind of the element, such as DDS_TK_USHORT for uss, and not the sequence kind.
        EXPECT_TRUE(log.contains(std::string(" This operation cannot be used for members with TypeCode kind ") + c.kind +
                                 ".\n"))
                << c.what << ": " << log.joined();
    }
    // The sample is deleted before the type it was made from, as in the fixture's TearDown.
    DDS_DynamicData_delete(hues);
    for (DDS_TypeCode *t : {tc, colors, color}) {
        DDS_TypeCodeFactory_delete_tc(f, t, nullptr);
    }
}

TEST_F(Access, TypedSequencesEndWithExactlyTheMembersElements)
{
    // The same sequence receives several reads in turn, so each one has to correct the length that
    // the previous step left behind.
    DDS_LongSeq seq = DDS_SEQUENCE_INITIALIZER;
    // Empty member into an empty sequence.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_get_long_seq(d_, &seq, "ls", 0));
    EXPECT_EQ(0, DDS_LongSeq_get_length(&seq));

    const DDS_Long three[] = {7, 8, 9};
    DDS_LongSeq in = DDS_SEQUENCE_INITIALIZER;
    DDS_LongSeq_from_array(&in, three, 3);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_long_seq(d_, "ls", 0, &in));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_get_long_seq(d_, &seq, "ls", 0));  // grows
    ASSERT_EQ(3, DDS_LongSeq_get_length(&seq));
    EXPECT_EQ(9, *DDS_LongSeq_get_reference(&seq, 2));
    // The sequence is stretched to 8 elements first. The next read must cut it back to 3, or five
    // elements that are not the member's would remain at its end.
    ASSERT_TRUE(DDS_LongSeq_ensure_length(&seq, 8, 8));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_get_long_seq(d_, &seq, "ls", 0));  // shrinks
    EXPECT_EQ(3, DDS_LongSeq_get_length(&seq));

    // An array member reads into a sequence too; a sequence past the bound is refused.
    const DDS_Long arr[] = {1, 2, 3, 4};
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_long_array(d_, "arr", 0, 4, arr));
    // The sequence held 3 elements and the array has 4, so this read has to grow it again.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_get_long_seq(d_, &seq, "arr", 0));
    EXPECT_EQ(4, DDS_LongSeq_get_length(&seq));
    // Ten elements are one more than the bound of 9 given to ls. The refusal comes from the count,
    // so the zeros themselves do not matter.
    const DDS_Long ten[10] = {};
    DDS_LongSeq_from_array(&in, ten, 10);
    EXPECT_EQ(DDS_RETCODE_ILLEGAL_OPERATION, DDS_DynamicData_set_long_seq(d_, "ls", 0, &in));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DynamicData_get_long_seq(d_, nullptr, "ls", 0));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DynamicData_set_long_seq(d_, "ls", 0, nullptr));

    DDS_UnsignedLong size = 0;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData_get_collection_size(d_, &size, "ls", 0));
    // Still 3: the refused write of ten elements left the earlier 7, 8 and 9 in place.
    EXPECT_EQ(3u, size);
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData_get_collection_size(d_, &size, "arr", 0));
    // An array reports its declared dimension.
    EXPECT_EQ(4u, size);
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DynamicData_get_collection_size(d_, &size, nullptr, 5));
    // An unsigned long is not a collection, so there is no size to report.
    EXPECT_EQ(DDS_RETCODE_ILLEGAL_OPERATION, DDS_DynamicData_get_collection_size(d_, &size, "ul", 0));

    DDS_Int8Seq bytes = DDS_SEQUENCE_INITIALIZER;
    // An 8-bit sequence is refused for 4-byte elements, just as set_int8 is refused for an
    // unsigned short member.
    EXPECT_EQ(DDS_RETCODE_ILLEGAL_OPERATION, DDS_DynamicData_get_int8_seq(d_, &bytes, "ls", 0));
    DDS_Int8Seq_finalize(&bytes);
    DDS_LongSeq_finalize(&in);
    DDS_LongSeq_finalize(&seq);
}

TEST_F(Access, LoansSummaryAndHandleOperations)
{
    // A required string never set reads as the empty string, but there is no stored text to loan.
    const char *loaned = "not touched";
    DDS_UnsignedLong size = 0;
    // The pointer starts out non-null, so finding null afterwards proves that the call wrote to it
    // and did not merely return OK.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData_loan_stringI(d_, &loaned, &size, "s", 0));
    EXPECT_EQ(nullptr, loaned);
    EXPECT_EQ(0u, size);
    // Passing a null pointer lets get_string allocate the text, which the caller then frees with
    // DDS_String_free. Loaned text is not freed here, since it stays with the sample.
    char *copied = nullptr;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_get_string(d_, &copied, &size, "s", 0));
    EXPECT_STREQ("", copied);
    DDS_String_free(copied);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_string(d_, "s", 0, "hello"));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_loan_stringI(d_, &loaned, &size, "s", 0));
    EXPECT_STREQ("hello", loaned);
    // The size counts the terminator: five characters of "hello" plus one.
    EXPECT_EQ(6u, size);
    // An unset optional member answers NO_DATA, where the unset required string above answered OK
    // with a null loan.
    EXPECT_EQ(DDS_RETCODE_NO_DATA, DDS_DynamicData_loan_stringI(d_, &loaned, &size, "os", 0));
    EXPECT_FALSE(DDS_DynamicData_member_exists(d_, "os", 0));
    // The two questions differ for os: the sample holds no value for it, but the type declares it.
    EXPECT_TRUE(DDS_DynamicData_member_exists_in_type(d_, "os", 0));

    DDS_DynamicDataInfo info;
    // Cleared first, so that the checks below see what the call filled in and not leftover stack
    // contents.
    std::memset(&info, 0, sizeof info);
    DDS_DynamicData_get_info(d_, &info);
    // The count covers all nine declared members, including os, which has no value at this point.
    EXPECT_EQ(9, info.member_count);
    EXPECT_GT(info.stored_size, 0);
    EXPECT_EQ(1, info.info_kind);
    EXPECT_TRUE(info.info_flag);
    EXPECT_EQ(0u, DDS_DynamicData_get_member_representation_count(d_, "s", 0));

    DDS_Long encoding = 0;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData_get_string_encoding_kind(d_, &encoding));
    EXPECT_EQ(1, encoding);
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DynamicData_get_string_encoding_kind(d_, nullptr));
    // The comparison is by pointer: the handle works on the very type code passed to it, so that
    // type must outlive the sample.
    EXPECT_EQ(type_, DDS_DynamicData_get_typecode_for_test(d_, DDS_BOOLEAN_TRUE));
    EXPECT_NE(nullptr, DDS_DynamicData_get_programs_for_test(d_));
    EXPECT_TRUE(DDS_DynamicData_is_native_format(d_));
    // The values were set member by member and not read from a CDR buffer, so there is no
    // serialized form to lend.
    EXPECT_EQ(nullptr, DDS_DynamicData_loan_serialized_bufferI(d_));
    EXPECT_FALSE(DDS_DynamicData_is_zero_copy_supported(d_));
    // A null handle is accepted here and simply answers false.
    EXPECT_FALSE(DDS_DynamicData_is_zero_copy_supported(nullptr));
    EXPECT_FALSE(DDS_DynamicData_is_bound(d_));
    EXPECT_EQ(0u, DDS_DynamicData_get_hashcodeI(d_));

    // One-based indexing: "arr[1]" names the first element.
    const DDS_Long arr[] = {1, 2, 3, 4};
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_long_array(d_, "arr", 0, 4, arr));
    DDS_Long first = 0;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_one_based_indexing(d_, DDS_BOOLEAN_TRUE));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_get_long(d_, &first, "arr[1]", 0));
    EXPECT_EQ(1, first);
    // The base is a setting of the handle and does not touch the stored values. With zero-based
    // indexing restored, the same path "arr[1]" names the second element, 2.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_one_based_indexing(d_, DDS_BOOLEAN_FALSE));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_get_long(d_, &first, "arr[1]", 0));
    EXPECT_EQ(2, first);

    // The serialized size leaves the encapsulation header out: CDR form minus 4 bytes.
    DDS_UnsignedLong cdr = 0;
    // With a null buffer the call only reports the size it needs. That size allocates the buffer
    // below and is passed along when the bytes are written.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_to_cdr_buffer(d_, nullptr, &cdr));
    EXPECT_EQ(cdr - 4, DDS_DynamicData_get_serialized_size(d_, 1));

    // make_permanent moves a CDR form read into the engine; the values stay.
    std::vector<char> bytes(cdr);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_to_cdr_buffer(d_, bytes.data(), &cdr));
    DDS_DynamicData *read = DDS_DynamicData_new(type_, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_from_cdr_buffer(read, bytes.data(), cdr));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_make_permanent(read));
    // Once the buffer is gone from the handle, the sample no longer relies on the local bytes
    // vector, and the comparison below reads values that the engine holds.
    EXPECT_EQ(nullptr, read->buffer);
    EXPECT_TRUE(DDS_DynamicData_equal(d_, read));
    DDS_DynamicData_delete(read);
}

TEST_F(Access, DiscriminatorInfoNamesTheSelectedMember)
{
    DDS_TypeCode *outer = dyntest::buildOuterType(DDS_FINAL_EXTENSIBILITY);
    DDS_DynamicData *d = DDS_DynamicData_new(outer, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    // Writing to a union member by path also selects it, so this sets the discriminator to the
    // case of str.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_string(d, "u.str", 0, "x"));
    const DDS_TypeCode *uType = nullptr;
    // The union's type comes out of the sample's own type and is only borrowed, so it is not
    // deleted here. The receiving sample must be created with it.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_get_member_type(d, &uType, "u", 0));
    DDS_DynamicData *u = DDS_DynamicData_new(uType, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    ASSERT_NE(nullptr, u);
    // This fetches the union through the engines behind the two handles. Afterwards u holds the
    // value of the member u of d, with str selected.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_complex_member(d->impl, DDS_DynamicData_get_engine(u), "u", 0));
    DDS_DynamicDataMemberInfo info;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_get_discriminator_info(u, &info));
    EXPECT_STREQ("str", info.member_name);
    EXPECT_EQ(DDS_TK_STRING, info.member_kind);
    // The outer sample is a struct and has no discriminator, so the question is refused by kind,
    // while a null result pointer is a bad parameter.
    EXPECT_EQ(DDS_RETCODE_ILLEGAL_OPERATION, DDS_DynamicData_get_discriminator_info(d, &info));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DynamicData_get_discriminator_info(u, nullptr));
    DDS_DynamicData_delete(u);
    DDS_DynamicData_delete(d);
    DDS_TypeCodeFactory_delete_tc(factory_, outer, nullptr);
}

// Works on the sequence member directly, without a sample around it. The elements live in the
// inline memory manager, so every set and get needs the manager next to the member.
TEST(SequenceMemberCopy, CopiesWithinTheMaximumOnly)
{
    ZIZOInlineMemoryProperty property = ZIZO_INLINE_MEMORY_PROPERTY_DEFAULT;
    ZIZOInlineMemory *manager = ZIZOInlineMemory_new(&property);
    ASSERT_NE(nullptr, manager);
    DDS_DynamicData2SequenceMember seq {0, 0, 4, 0};
    DDS_TypeCodeFactory *f = DDS_TypeCodeFactory_get_instance();
    DDS_ExceptionCode_t ex = 0;
    DDS_TypeCode *seqType =
            DDS_TypeCodeFactory_create_sequence_tc(f, 10, DDS_TypeCodeFactory_get_primitive_tc(f, DDS_TK_LONG), &ex);
    // Room is made for exactly three elements although the type allows ten. The manager is passed
    // by address here and by value afterwards, so the later calls use whatever pointer this call
    // leaves in it.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2SequenceMember_ensureLength(&seq, seqType, &manager, 3, 3, DDS_BOOLEAN_FALSE));
    const DDS_Long in[] = {4, 5, 6};
    DDS_Long out[3] = {};
    EXPECT_TRUE(DDS_DynamicData2SequenceMember_set(&seq, manager, in, 3));
    EXPECT_TRUE(DDS_DynamicData2SequenceMember_get(&seq, manager, out, 3));
    EXPECT_EQ(0, std::memcmp(in, out, sizeof in));
    // Four elements exceed the maximum of 3 set above, even though the type's bound is 10. The
    // call has to fail before it copies anything, because in and out hold only three values each.
    EXPECT_FALSE(DDS_DynamicData2SequenceMember_set(&seq, manager, in, 4));
    EXPECT_FALSE(DDS_DynamicData2SequenceMember_get(&seq, manager, out, 4));
    DDS_TypeCodeFactory_delete_tc(f, seqType, nullptr);
    ZIZOInlineMemory_delete(manager);
}

}  // namespace
