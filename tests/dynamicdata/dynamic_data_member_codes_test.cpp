// Member requests of the public dynamic data handle that name a member the type does not have
// answer NO_DATA on get and ERROR on set, for every kind alike (and leave the sample as it was), as
// members the type has but the sample does not hold answer NO_DATA on get; a union member named by
// a name and an id of different members, or by a label outside the discriminator's range, is an
// ERROR. Getters read a member of another kind as the conversion table allows.
#include <string>
#include <vector>

#include "redevadi.h"
#include "test_support.h"
#include "../dynamicdata2/dynamic_data2_outer_type.h"

namespace {

class DynamicDataMemberCodes : public testsupport::HeapCheckedTest {
protected:
    void SetUp() override
    {
        // The TypeCode factory is made on first use and lives as long as the process: made before
        // the heap is counted.
        ASSERT_NE(nullptr, DDS_TypeCodeFactory_get_instance());
        HeapCheckedTest::SetUp();
        type_ = dyntest::buildOuterType(DDS_FINAL_EXTENSIBILITY);
        ASSERT_NE(nullptr, type_);
        sample_ = DDS_DynamicData_new(type_, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
        ASSERT_NE(nullptr, sample_);
    }
    void TearDown() override
    {
        DDS_DynamicData_delete(sample_);
        DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), type_, nullptr);
        HeapCheckedTest::TearDown();
    }
    std::vector<char> bytes()
    {
        DDS_UnsignedLong size = 0;
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData_to_cdr_buffer(sample_, nullptr, &size));
        std::vector<char> out(size);
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData_to_cdr_buffer(sample_, out.data(), &size));
        return out;
    }
    DDS_TypeCode *type_ = nullptr;
    DDS_DynamicData *sample_ = nullptr;
};

TEST_F(DynamicDataMemberCodes, UnresolvedMembersAreNoDataOnGetAndErrorOnSet)
{
    constexpr DDS_DynamicDataMemberId kNone = DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED;
    testsupport::LogCapture log;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_long(sample_, "id", kNone, 5));
    const std::vector<char> before = bytes();
    DDS_Long l = 0;
    DDS_Double d = 0;
    DDS_Boolean b = DDS_BOOLEAN_FALSE;
    char text[16] = {};
    char *textPointer = text;
    DDS_UnsignedLong textSize = sizeof text;
    const DDS_Long values[2] = {1, 2};
    DDS_Long out[4] = {};
    DDS_UnsignedLong outLength = 4;
    struct Case {
        const char *what;
        DDS_ReturnCode_t expected;
        DDS_ReturnCode_t actual;
    } cases[] = {
            {"set_long of an unknown name", DDS_RETCODE_ERROR, DDS_DynamicData_set_long(sample_, "nope", kNone, 1)},
            {"get_long of an unknown name", DDS_RETCODE_NO_DATA, DDS_DynamicData_get_long(sample_, &l, "nope", kNone)},
            {"set_long of an id past the members", DDS_RETCODE_ERROR,
             DDS_DynamicData_set_long(sample_, nullptr, 40, 1)},
            {"get_long of an id past the members", DDS_RETCODE_NO_DATA,
             DDS_DynamicData_get_long(sample_, &l, nullptr, 40)},
            {"set_double of an unknown name", DDS_RETCODE_ERROR, DDS_DynamicData_set_double(sample_, "dd", kNone, 1)},
            {"set_boolean of an unknown name", DDS_RETCODE_ERROR,
             DDS_DynamicData_set_boolean(sample_, "nope", kNone, DDS_BOOLEAN_TRUE)},
            {"get_boolean of an unknown name", DDS_RETCODE_NO_DATA,
             DDS_DynamicData_get_boolean(sample_, &b, "nope", kNone)},
            {"set_string of an unknown name", DDS_RETCODE_ERROR,
             DDS_DynamicData_set_string(sample_, "nope", kNone, "x")},
            {"get_string of an unknown name", DDS_RETCODE_NO_DATA,
             DDS_DynamicData_get_string(sample_, &textPointer, &textSize, "nope", kNone)},
            {"set_long_array of an unknown name", DDS_RETCODE_ERROR,
             DDS_DynamicData_set_long_array(sample_, "nope", kNone, 2, values)},
            {"get_long_array of an unknown name", DDS_RETCODE_NO_DATA,
             DDS_DynamicData_get_long_array(sample_, out, &outLength, "nope", kNone)},
            {"set_long of an unknown nested name", DDS_RETCODE_ERROR,
             DDS_DynamicData_set_long(sample_, "inner.nope", kNone, 1)},
            {"get_double of an unknown nested name", DDS_RETCODE_NO_DATA,
             DDS_DynamicData_get_double(sample_, &d, "inner.nope", kNone)},
            {"set_long of a member of a primitive", DDS_RETCODE_ERROR,
             DDS_DynamicData_set_long(sample_, "id.x", kNone, 1)},
            {"set_long past an array's bounds", DDS_RETCODE_ERROR,
             DDS_DynamicData_set_long(sample_, "pair[2].a", kNone, 1)},
            {"get_long past an array's bounds", DDS_RETCODE_NO_DATA,
             DDS_DynamicData_get_long(sample_, &l, "pair[2].a", kNone)},
            {"set_long past a sequence's bound", DDS_RETCODE_ERROR,
             DDS_DynamicData_set_long(sample_, "list[5].a", kNone, 1)},
            {"set_long of a union member the type lacks", DDS_RETCODE_ERROR,
             DDS_DynamicData_set_long(sample_, "u.nope", kNone, 1)},
            {"name and id of different members", DDS_RETCODE_ERROR,
             DDS_DynamicData_set_long(sample_, "id", 3, 1)},
            {"clear_member of an unknown name", DDS_RETCODE_ERROR,
             DDS_DynamicData_clear_member(sample_, "nope", kNone)},
            // Members the type has but the sample does not hold.
            {"unset optional member", DDS_RETCODE_NO_DATA, DDS_DynamicData_get_long(sample_, &l, "opt", kNone)},
            {"sequence element past the length", DDS_RETCODE_NO_DATA,
             DDS_DynamicData_get_long(sample_, &l, "list[1].a", kNone)},
            {"union member not selected", DDS_RETCODE_NO_DATA, DDS_DynamicData_get_long(sample_, &l, "u.in.a", kNone)},
            // The kind of an existing member still decides first.
            {"kind mismatch", DDS_RETCODE_ILLEGAL_OPERATION, DDS_DynamicData_set_double(sample_, "id", kNone, 1)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.expected, c.actual) << c.what;
    }
    EXPECT_EQ(before, bytes());
    EXPECT_FALSE(DDS_DynamicData_member_exists(sample_, "nope", kNone));
}

// The conversion table of the getters: a narrower or equally wide integer is read as a wider or
// unsigned kind (sign-extended when signed), a char as a wchar; the kinds the table does not pair
// are refused with ILLEGAL_OPERATION.
TEST(DynamicDataConversions, GettersFollowTheConversionTable)
{
    ASSERT_NE(nullptr, DDS_TypeCodeFactory_get_instance());
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    DDS_TypeCode *tc = DDS_TypeCodeFactory_create_struct_tc(factory, "Kinds", nullptr, &ex);
    ASSERT_NE(nullptr, tc);
    const struct {
        const char *name;
        DDS_TCKind kind;
    } members[] = {{"s", DDS_TK_SHORT}, {"c", DDS_TK_CHAR}, {"w", DDS_TK_WCHAR}, {"l", DDS_TK_LONG},
                   {"ll", DDS_TK_LONGLONG}, {"f", DDS_TK_DOUBLE}};
    for (const auto &m : members) {
        DDS_TypeCode_add_member(tc, m.name, DDS_TYPECODE_MEMBER_ID_AUTO,
                                DDS_TypeCodeFactory_get_primitive_tc(factory, m.kind), DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    }
    DDS_DynamicData *sample = DDS_DynamicData_new(tc, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    ASSERT_NE(nullptr, sample);
    constexpr DDS_DynamicDataMemberId kNone = DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_short(sample, "s", kNone, -2));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_char(sample, "c", kNone, static_cast<DDS_Char>(0xE9)));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_wchar(sample, "w", kNone, 0x20AC));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_long(sample, "l", kNone, -3));
    DDS_UnsignedLong ul = 0;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData_get_ulong(sample, &ul, "s", kNone));
    EXPECT_EQ(0xFFFFFFFEu, ul);
    DDS_Wchar wc = 0;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData_get_wchar(sample, &wc, "c", kNone));
    EXPECT_EQ(0xE9u, wc);  // a char counts as unsigned
    DDS_UnsignedLongLong ull = 0;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData_get_ulonglong(sample, &ull, "l", kNone));
    EXPECT_EQ(0xFFFFFFFFFFFFFFFDull, ull);
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData_get_ulonglong(sample, &ull, "s", kNone));
    EXPECT_EQ(0xFFFFFFFFFFFFFFFEull, ull);
    DDS_Short sh = 0;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData_get_short(sample, &sh, "w", kNone));
    EXPECT_EQ(static_cast<DDS_Short>(0x20AC), sh);
    DDS_UnsignedShort us = 0;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData_get_ushort(sample, &us, "w", kNone));
    EXPECT_EQ(0x20ACu, us);
    // Pairs the table leaves out.
    testsupport::LogCapture log;
    DDS_Char ch = 0;
    DDS_Float fl = 0;
    EXPECT_EQ(DDS_RETCODE_ILLEGAL_OPERATION, DDS_DynamicData_get_ushort(sample, &us, "s", kNone));
    EXPECT_EQ(DDS_RETCODE_ILLEGAL_OPERATION, DDS_DynamicData_get_char(sample, &ch, "w", kNone));
    EXPECT_EQ(DDS_RETCODE_ILLEGAL_OPERATION, DDS_DynamicData_get_ulonglong(sample, &ull, "ll", kNone));
    EXPECT_EQ(DDS_RETCODE_ILLEGAL_OPERATION, DDS_DynamicData_get_float(sample, &fl, "f", kNone));
    EXPECT_EQ(DDS_RETCODE_ILLEGAL_OPERATION, DDS_DynamicData_get_short(sample, &sh, "l", kNone));
    DDS_DynamicData_delete(sample);
    DDS_TypeCodeFactory_delete_tc(factory, tc, nullptr);
}

// A union whose discriminator is a short refuses a label outside the short's range, and a member
// named by its name and another member's label, with ERROR.
TEST(DynamicDataConversions, UnionLabelsOutsideTheDiscriminatorRangeAreErrors)
{
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    ASSERT_NE(nullptr, factory);
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    DDS_TypeCode *u = DDS_TypeCodeFactory_create_union_tc(
            factory, "ShortUnion", DDS_TypeCodeFactory_get_primitive_tc(factory, DDS_TK_SHORT), -1, nullptr, &ex);
    ASSERT_NE(nullptr, u);
    DDS_LongSeq labels = DDS_SEQUENCE_INITIALIZER;
    DDS_Long one = 1;
    DDS_LongSeq_from_array(&labels, &one, 1);
    DDS_TypeCode_add_member_to_union(u, "a", DDS_TYPECODE_MEMBER_ID_AUTO, &labels,
                                     DDS_TypeCodeFactory_get_primitive_tc(factory, DDS_TK_LONG), 0, &ex);
    DDS_Long two = 2;
    DDS_LongSeq_from_array(&labels, &two, 1);
    DDS_TypeCode_add_member_to_union(u, "b", DDS_TYPECODE_MEMBER_ID_AUTO, &labels,
                                     DDS_TypeCodeFactory_get_primitive_tc(factory, DDS_TK_LONG), 0, &ex);
    DDS_LongSeq_finalize(&labels);
    DDS_DynamicData *sample = DDS_DynamicData_new(u, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    ASSERT_NE(nullptr, sample);
    testsupport::LogCapture log;
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_DynamicData_set_discriminator(sample, 40000));
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_DynamicData_set_long(sample, nullptr, 40000, 5));
    // A name and the label of another member.
    DDS_Long value = 0;
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_DynamicData_set_long(sample, "a", 2, 5));
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_DynamicData_get_long(sample, &value, "a", 2));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_long(sample, nullptr, 1, 5));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData_get_long(sample, &value, "a", 1));
    EXPECT_EQ(5, value);
    DDS_DynamicData_delete(sample);
    DDS_TypeCodeFactory_delete_tc(factory, u, nullptr);
}

}  // namespace
