// Channel filters of a multi-channel writer: the class the policy names compiles every channel,
// each channel then selects its samples (empty expressions select all), failures leave nothing
// compiled.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dave/reader/dave_reader.h"
#include "sql_fixture.h"
#include "sql_serialize.h"
#include "test_support.h"

namespace {

using sqltest::Sample;

class MultiChannelFilterTest : public sqltest::SqlFixture {
protected:
    void SetUp() override
    {
        SqlFixture::SetUp();
        DDS_MultiChannelQosPolicy_initialize(&policy_);
        std::memset(&record_, 0x5A, sizeof record_);  // compile fills it from scratch
    }
    void TearDown() override
    {
        DDS_MultiChannelFilterPolicy_finalize(&record_);
        DDS_MultiChannelQosPolicy_finalize(&policy_);
        SqlFixture::TearDown();
    }

    void setChannels(const std::vector<const char *> &expressions)
    {
        ASSERT_TRUE(DDS_ChannelSettingsSeq_ensure_length(&policy_.channels, static_cast<DDS_Long>(expressions.size()),
                                                         static_cast<DDS_Long>(expressions.size())));
        for (std::size_t i = 0; i < expressions.size(); ++i) {
            DDS_ChannelSettings_t *channel = DDS_ChannelSettingsSeq_get_reference(&policy_.channels,
                                                                                  static_cast<DDS_Long>(i));
            DDS_String_free(channel->filter_expression);
            channel->filter_expression = expressions[i] != nullptr ? DDS_String_dup(expressions[i]) : nullptr;
        }
    }

    void setName(const char *name)
    {
        DDS_MultiChannelQosPolicy copy;
        DDS_MultiChannelQosPolicy_initialize(&copy);
        copy.filter_name = const_cast<char *>(name);
        DDS_MultiChannelQosPolicy_copy(&policy_, &copy);
        copy.filter_name = nullptr;
        DDS_MultiChannelQosPolicy_finalize(&copy);
    }

    DDS_MultiChannelQosPolicy policy_;
    DDS_MultiChannelFilterPolicy record_;
};

TEST_F(MultiChannelFilterTest, SqlChannelsSelectTheirSamples)
{
    setChannels({"id = 7", "l > 100", "", "name LIKE 'ab%' AND id = 7"});
    ASSERT_EQ(DDS_RETCODE_OK, DDS_MultiChannelQosPolicy_compile(&policy_, type_, nullptr, nullptr, &record_));
    EXPECT_EQ(4, record_.length);
    EXPECT_EQ(1, record_.class_flag);
    EXPECT_EQ(nullptr, record_.filter_data);
    Sample s;
    fill(s);
    std::vector<char> bytes = sqltest::serializeSample(s, type_, VOX_CDR_ENCAPSULATION_ID_CDR_LE);
    DAVEPsSerializedData stream{reinterpret_cast<const uint8_t *>(bytes.data()), static_cast<uint32_t>(bytes.size())};
    const DDS_Boolean expected[] = {DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE};
    for (DDS_Long i = 0; i < 4; ++i) {
        EXPECT_EQ(expected[i], DDS_MultiChannelFilterPolicy_evaluate(&record_, i, &s, nullptr, DDS_BOOLEAN_FALSE)) << i;
        EXPECT_EQ(expected[i], DDS_MultiChannelFilterPolicy_evaluate(&record_, i, &stream, nullptr, DDS_BOOLEAN_TRUE))
                << i;
    }
    EXPECT_EQ(1, record_.entries[0].query_result);   // reads only the key
    EXPECT_EQ(0, record_.entries[1].query_result);
    EXPECT_EQ(1, record_.entries[2].empty_expression);
    EXPECT_EQ(nullptr, record_.entries[2].compiled);
    EXPECT_FALSE(DDS_MultiChannelFilterPolicy_evaluate(&record_, 4, &s, nullptr, DDS_BOOLEAN_FALSE));
    EXPECT_FALSE(DDS_MultiChannelFilterPolicy_evaluate(&record_, -1, &s, nullptr, DDS_BOOLEAN_FALSE));
}

TEST_F(MultiChannelFilterTest, PriorityAndRegisteredClasses)
{
    setName(DDS_PRIFILTER_NAME);
    setChannels({"@priority > 5", "@priority <= 5"});
    ASSERT_EQ(DDS_RETCODE_OK, DDS_MultiChannelQosPolicy_compile(&policy_, type_, nullptr, nullptr, &record_));
    EXPECT_EQ(0, record_.class_flag);
    EXPECT_EQ(1, record_.entries[0].is_priority_filter);
    DDS_FilterSampleInfo info = DDS_FILTERSAMPLEINFO_DEFAULT;
    info.priority = 9;
    EXPECT_TRUE(DDS_MultiChannelFilterPolicy_evaluate(&record_, 0, nullptr, &info, DDS_BOOLEAN_FALSE));
    EXPECT_FALSE(DDS_MultiChannelFilterPolicy_evaluate(&record_, 1, nullptr, &info, DDS_BOOLEAN_TRUE));
    DDS_MultiChannelFilterPolicy_finalize(&record_);

    // A registered class: the caller hands in its table; here, the SQL filter's under another name.
    setName("MyFilter");
    setChannels({"id = 7", "id = 8"});
    testsupport::LogCapture log;
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_MultiChannelQosPolicy_compile(&policy_, type_, nullptr, nullptr, &record_));
    EXPECT_TRUE(log.contains("specified locator filter not found"));
    EXPECT_EQ(nullptr, record_.entries);
    DDS_MultiChannelFilterSettings settings = {0, 2, DDS_BOOLEAN_TRUE, &DDS_SQL_FILTER};
    ASSERT_EQ(DDS_RETCODE_OK, DDS_MultiChannelQosPolicy_compile(&policy_, type_, "MyClass", &settings, &record_));
    EXPECT_EQ(2, record_.class_flag);
    Sample s;
    fill(s);
    EXPECT_TRUE(DDS_MultiChannelFilterPolicy_evaluate(&record_, 0, &s, nullptr, DDS_BOOLEAN_FALSE));
    EXPECT_FALSE(DDS_MultiChannelFilterPolicy_evaluate(&record_, 1, &s, nullptr, DDS_BOOLEAN_FALSE));
    EXPECT_FALSE(DDS_MultiChannelFilterPolicy_evaluate(&record_, 0, &s, nullptr, DDS_BOOLEAN_TRUE));  // none
}

TEST_F(MultiChannelFilterTest, FailuresLeaveNothingCompiled)
{
    testsupport::LogCapture log;
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_MultiChannelQosPolicy_compile(nullptr, type_, nullptr, nullptr, &record_));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_MultiChannelQosPolicy_compile(&policy_, nullptr, nullptr, nullptr, &record_));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_MultiChannelQosPolicy_compile(&policy_, type_, nullptr, nullptr, nullptr));
    // No channels: an empty record.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_MultiChannelQosPolicy_compile(&policy_, type_, nullptr, nullptr, &record_));
    EXPECT_EQ(0, record_.length);
    EXPECT_EQ(nullptr, record_.entries);
    // The third channel does not compile, the second has no expression: the first is released
    // again (the heap check of the ASan build sees a leak otherwise).
    setChannels({"id = 7", "l = 1", "nosuch = 1"});
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_MultiChannelQosPolicy_compile(&policy_, type_, nullptr, nullptr, &record_));
    EXPECT_TRUE(log.contains("compilation failure"));
    EXPECT_EQ(nullptr, record_.entries);
    setChannels({"id = 7", nullptr, "l = 1"});
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_MultiChannelQosPolicy_compile(&policy_, type_, nullptr, nullptr, &record_));
    EXPECT_TRUE(log.contains("missing filter_expression"));
    EXPECT_EQ(0, record_.length);
    DDS_MultiChannelFilterPolicy_finalize(nullptr);
}

}  // namespace
