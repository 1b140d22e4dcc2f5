// The SQL filter on samples of dynamic types: a filter compiled with the type code a dynamic type
// support hands out reads DDS_DynamicData handles, and gives the answers the same expression gives
// on the generated record of the same values, for every member kind, paths into nested structures,
// sequences and unions, parameters, handles in CDR form, and on serialized samples alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sql_fixture.h"
#include "sql_serialize.h"
#include "test_support.h"

namespace {

using sqltest::Sample;

class SqlDynamicDataTest : public sqltest::SqlFixture {
protected:
    void SetUp() override
    {
        SqlFixture::SetUp();
        support_ = DDS_DynamicDataTypeSupport_new(type_, &DDS_DYNAMIC_DATA_TYPE_PROPERTY_DEFAULT);
        ASSERT_NE(nullptr, support_);
        handleType_ = DDS_DynamicDataTypeSupport_get_data_type(support_);
        ASSERT_NE(nullptr, handleType_);
    }

    void TearDown() override
    {
        for (DDS_DynamicData *handle : handles_) {
            DDS_DynamicDataTypeSupport_delete_data(support_, handle);
        }
        DDS_DynamicDataTypeSupport_delete(support_);
        SqlFixture::TearDown();
    }

    // A handle of the support's type holding the values of the record.
    DDS_DynamicData *handleOf(const Sample &s)
    {
        DDS_DynamicData *handle = DDS_DynamicDataTypeSupport_create_data(support_);
        EXPECT_NE(nullptr, handle);
        if (handle == nullptr) return nullptr;
        handles_.push_back(handle);
        const std::vector<char> bytes = sqltest::serializeSample(s, type_, VOX_CDR_ENCAPSULATION_ID_CDR_LE);
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData_from_cdr_buffer(handle, bytes.data(),
                                                                   static_cast<DDS_UnsignedLong>(bytes.size())));
        return handle;
    }

    void *compileFor(const DDS_TypeCode *type, const std::string &expression,
                     const std::vector<const char *> &params = {})
    {
        DDS_StringSeq seq = DDS_SEQUENCE_INITIALIZER;
        if (!params.empty()) {
            DDS_StringSeq_loan_contiguous(&seq, const_cast<char **>(params.data()),
                                          static_cast<DDS_Long>(params.size()), static_cast<DDS_Long>(params.size()));
        }
        void *program = nullptr;
        const DDS_ReturnCode_t rc = DDS_SqlFilter_compile(nullptr, &program, expression.c_str(),
                                                          params.empty() ? nullptr : &seq, type, nullptr, nullptr);
        if (!params.empty()) DDS_StringSeq_unloan(&seq);
        return rc == DDS_RETCODE_OK ? program : nullptr;
    }

    // 1 pass, 0 fail, -1 does not compile: the answer on the handle, checked against the answer
    // on the record and on the handle's encoding.
    int evalHandle(const std::string &expression, const Sample &s, DDS_DynamicData *handle,
                   const std::vector<const char *> &params = {})
    {
        void *onRecord = compileFor(type_, expression, params);
        void *onHandle = compileFor(handleType_, expression, params);
        EXPECT_EQ(onRecord == nullptr, onHandle == nullptr) << expression;
        if (onRecord == nullptr || onHandle == nullptr) {
            DDS_SqlFilter_finalize(nullptr, onRecord);
            DDS_SqlFilter_finalize(nullptr, onHandle);
            return -1;
        }
        const int expected = DDS_SqlFilter_evaluate(nullptr, onRecord, &s, nullptr) ? 1 : 0;
        const int actual = DDS_SqlFilter_evaluate(nullptr, onHandle, handle, nullptr) ? 1 : 0;
        EXPECT_EQ(expected, actual) << expression;
        const std::vector<char> bytes = sqltest::serializeSample(s, type_, VOX_CDR_ENCAPSULATION_ID_CDR_BE);
        EXPECT_EQ(expected, DDS_SqlFilter_evaluateOnEncapsulatedBuffer(nullptr, onHandle, bytes.data(),
                                                                       static_cast<DDS_UnsignedLong>(bytes.size()),
                                                                       nullptr) ? 1 : 0)
                << expression;
        DDS_SqlFilter_finalize(nullptr, onRecord);
        DDS_SqlFilter_finalize(nullptr, onHandle);
        return actual;
    }

    DDS_DynamicDataTypeSupport *support_ = nullptr;
    const DDS_TypeCode *handleType_ = nullptr;
    std::vector<DDS_DynamicData *> handles_;
};

struct Case {
    const char *expression;
    int first;   // on the filled sample
    int second;  // on the variant
};

TEST_F(SqlDynamicDataTest, HandlesAnswerAsTheirRecords)
{
    const Case cases[] = {
        {"id = 7", 1, 1}, {"id > 100", 0, 0}, {"id >= 0", 1, 1}, {"id < 0", 0, 0}, {"s = -3", 1, 1},
        {"us = 65535", 1, 1}, {"l >= 100", 1, 1}, {"l > 100", 0, 0}, {"ul < 0", 1, 1},
        {"ll = -5000000000L", 1, 1}, {"ull = 18000000000000000000L", 1, 1}, {"f = 0.1", 1, 1}, {"d = 2.5", 1, 1},
        {"d > 3", 0, 0}, {"b = TRUE", 1, 1}, {"c = 'q'", 1, 1}, {"o = 200", 1, 1}, {"color = 'GREEN'", 1, 1},
        {"color = 'BLUE'", 0, 0}, {"name = 'abd'", 1, 0}, {"name = 'xyz'", 0, 1}, {"name LIKE 'x%'", 0, 1},
        {"wc = 'W'", 1, 1}, {"ws = 'abc'", 1, 1}, {"inner.x = 42", 1, 1}, {"inner.x > 42", 0, 0},
        {"inner.name = 'hello'", 1, 1}, {"arr[2][3] = 11", 1, 1}, {"seq[1] = 20", 1, 0}, {"inners[1].x = 6", 0, 1},
        {"u.a = 9", 1, 0}, {"u.b = 0.5", 0, 1}, {"bytes = &hex(01020304)", 1, 1}, {"opt = NULL", 1, 0},
        {"opt = 5", 0, 1}, {"optname = 'zz'", 0, 1}, {"id = 7 AND name LIKE 'ab%' OR opt = 5", 1, 1},
    };
    Sample first;
    fill(first);
    Sample second;
    sqltest::SampleBuffers moreBuffers;
    sqltest::fillSample(second, moreBuffers);
    DDS_Long optValue = 5;
    char optText[] = "zz";
    char otherName[] = "xyz";
    second.opt = &optValue;
    second.optname = optText;
    second.name = otherName;
    second.u._d = 2;
    second.u._u.b = 0.5;
    second.seq._length = 1;
    moreBuffers.innerBuffer[1].x = 6;
    moreBuffers.innerBuffer[1].name = otherName;
    second.inners._length = 2;
    DDS_DynamicData *firstHandle = handleOf(first);
    DDS_DynamicData *secondHandle = handleOf(second);
    ASSERT_NE(nullptr, firstHandle);
    ASSERT_NE(nullptr, secondHandle);
    for (const Case &c : cases) {
        EXPECT_EQ(c.first, evalHandle(c.expression, first, firstHandle)) << c.expression;
        EXPECT_EQ(c.second, evalHandle(c.expression, second, secondHandle)) << c.expression;
    }
}

// Parameters take the place of literals of every kind; a changed value set through the handle's
// own setters is what the next evaluation reads.
TEST_F(SqlDynamicDataTest, ParametersAndValuesSetThroughTheHandle)
{
    Sample s;
    fill(s);
    DDS_DynamicData *handle = handleOf(s);
    ASSERT_NE(nullptr, handle);
    EXPECT_EQ(1, evalHandle("l = %0", s, handle, {"100"}));
    EXPECT_EQ(0, evalHandle("l > %0", s, handle, {"100"}));
    EXPECT_EQ(1, evalHandle("name = %0 AND color = %1", s, handle, {"'abd'", "'GREEN'"}));
    EXPECT_EQ(1, evalHandle("inner.x BETWEEN %0 AND %1", s, handle, {"40", "50"}));
    EXPECT_EQ(1, evalHandle("d > %0", s, handle, {"2.25"}));

    void *program = compileFor(handleType_, "l > 100 AND inner.name = 'BLUE'");
    ASSERT_NE(nullptr, program);
    EXPECT_FALSE(DDS_SqlFilter_evaluate(nullptr, program, handle, nullptr));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_long(handle, "l", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED, 101));
    EXPECT_FALSE(DDS_SqlFilter_evaluate(nullptr, program, handle, nullptr));
    ASSERT_EQ(DDS_RETCODE_OK,
              DDS_DynamicData_set_string(handle, "inner.name", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED, "BLUE"));
    EXPECT_TRUE(DDS_SqlFilter_evaluate(nullptr, program, handle, nullptr));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_long(handle, "l", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED, 100));
    EXPECT_FALSE(DDS_SqlFilter_evaluate(nullptr, program, handle, nullptr));
    DDS_SqlFilter_finalize(nullptr, program);
}

// A handle that holds a received sample's bytes (CDR form) is read from those bytes.
TEST_F(SqlDynamicDataTest, HandlesInCdrForm)
{
    Sample s;
    fill(s);
    const std::vector<char> bytes = sqltest::serializeSample(s, type_, VOX_CDR_ENCAPSULATION_ID_CDR_LE);
    DDS_DynamicData *handle = DDS_DynamicDataTypeSupport_create_data(support_);
    ASSERT_NE(nullptr, handle);
    handles_.push_back(handle);
    ASSERT_EQ(DDS_RETCODE_OK,
              DDS_DynamicData_hold_cdr_bufferI(handle, bytes.data(), static_cast<DDS_UnsignedLong>(bytes.size())));
    ASSERT_TRUE(DDS_DynamicData_is_cdr(handle));
    for (const Case &c : {Case{"id = 7", 1, 0}, Case{"inner.name = 'hello'", 1, 0}, Case{"color = 'BLUE'", 0, 0},
                          Case{"l > 100", 0, 0}}) {
        void *program = compileFor(handleType_, c.expression);
        ASSERT_NE(nullptr, program) << c.expression;
        EXPECT_EQ(c.first, DDS_SqlFilter_evaluate(nullptr, program, handle, nullptr) ? 1 : 0) << c.expression;
        DDS_SqlFilter_finalize(nullptr, program);
    }
}

// A filter compiled with a type code that is no dynamic support's reads records as before, and
// a program that reads only the sample information needs no sample of either kind.
TEST_F(SqlDynamicDataTest, OtherTypeCodesKeepReadingRecords)
{
    Sample s;
    fill(s);
    EXPECT_EQ(1, eval("l = 100", s));
    void *program = compileFor(handleType_, "@related_reader_guid.value = &hex(00000000000000000000000000000000)");
    ASSERT_NE(nullptr, program);
    EXPECT_TRUE(DDS_SqlFilter_isGuidOnly(program));
    EXPECT_TRUE(DDS_SqlFilter_evaluate(nullptr, program, nullptr, nullptr));
    DDS_SqlFilter_finalize(nullptr, program);
}

}  // namespace
