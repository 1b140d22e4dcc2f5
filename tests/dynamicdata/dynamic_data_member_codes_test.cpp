// Member requests of the public dynamic data handle that name a member the type does not have
// answer BAD_PARAMETER for getters and setters of every kind alike (and leave the sample as it
// was), while members the type has but the sample does not hold answer NO_DATA on get.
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

TEST_F(DynamicDataMemberCodes, MembersTheTypeLacksAreBadParameters)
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
            {"set_long of an unknown name", DDS_RETCODE_BAD_PARAMETER, DDS_DynamicData_set_long(sample_, "nope", kNone, 1)},
            {"get_long of an unknown name", DDS_RETCODE_BAD_PARAMETER, DDS_DynamicData_get_long(sample_, &l, "nope", kNone)},
            {"set_long of an id past the members", DDS_RETCODE_BAD_PARAMETER,
             DDS_DynamicData_set_long(sample_, nullptr, 40, 1)},
            {"get_long of an id past the members", DDS_RETCODE_BAD_PARAMETER,
             DDS_DynamicData_get_long(sample_, &l, nullptr, 40)},
            {"set_double of an unknown name", DDS_RETCODE_BAD_PARAMETER, DDS_DynamicData_set_double(sample_, "dd", kNone, 1)},
            {"set_boolean of an unknown name", DDS_RETCODE_BAD_PARAMETER,
             DDS_DynamicData_set_boolean(sample_, "nope", kNone, DDS_BOOLEAN_TRUE)},
            {"get_boolean of an unknown name", DDS_RETCODE_BAD_PARAMETER,
             DDS_DynamicData_get_boolean(sample_, &b, "nope", kNone)},
            {"set_string of an unknown name", DDS_RETCODE_BAD_PARAMETER,
             DDS_DynamicData_set_string(sample_, "nope", kNone, "x")},
            {"get_string of an unknown name", DDS_RETCODE_BAD_PARAMETER,
             DDS_DynamicData_get_string(sample_, &textPointer, &textSize, "nope", kNone)},
            {"set_long_array of an unknown name", DDS_RETCODE_BAD_PARAMETER,
             DDS_DynamicData_set_long_array(sample_, "nope", kNone, 2, values)},
            {"get_long_array of an unknown name", DDS_RETCODE_BAD_PARAMETER,
             DDS_DynamicData_get_long_array(sample_, out, &outLength, "nope", kNone)},
            {"set_long of an unknown nested name", DDS_RETCODE_BAD_PARAMETER,
             DDS_DynamicData_set_long(sample_, "inner.nope", kNone, 1)},
            {"get_double of an unknown nested name", DDS_RETCODE_BAD_PARAMETER,
             DDS_DynamicData_get_double(sample_, &d, "inner.nope", kNone)},
            {"set_long of a member of a primitive", DDS_RETCODE_BAD_PARAMETER,
             DDS_DynamicData_set_long(sample_, "id.x", kNone, 1)},
            {"set_long past an array's bounds", DDS_RETCODE_BAD_PARAMETER,
             DDS_DynamicData_set_long(sample_, "pair[2].a", kNone, 1)},
            {"get_long past an array's bounds", DDS_RETCODE_BAD_PARAMETER,
             DDS_DynamicData_get_long(sample_, &l, "pair[2].a", kNone)},
            {"set_long past a sequence's bound", DDS_RETCODE_BAD_PARAMETER,
             DDS_DynamicData_set_long(sample_, "list[5].a", kNone, 1)},
            {"set_long of a union member the type lacks", DDS_RETCODE_BAD_PARAMETER,
             DDS_DynamicData_set_long(sample_, "u.nope", kNone, 1)},
            {"name and id of different members", DDS_RETCODE_BAD_PARAMETER,
             DDS_DynamicData_set_long(sample_, "id", 3, 1)},
            {"clear_member of an unknown name", DDS_RETCODE_BAD_PARAMETER,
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

}  // namespace
