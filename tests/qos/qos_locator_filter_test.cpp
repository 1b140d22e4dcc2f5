// Locator filter policy: records, equality, copy and the conversions to and from the core record.
#include <cstring>
#include <string>
#include <vector>

#include "dave/qos/dave_qos_transport.h"
#include "redevadi/qos/dds_c_qos_locator_filter.h"
#include "common/dds_log.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/sqlfilter/dds_c_content_filter.h"
#include "test_qos_support.h"

namespace {

class LocatorFilter : public testsupport::HeapCheckedTest {
protected:
    void SetUp() override
    {
        HeapCheckedTest::SetUp();
        DDS_LocatorFilterQosPolicy_initialize(&policy_);
    }
    void TearDown() override
    {
        DDS_LocatorFilterQosPolicy_finalize_presentation_policyI(&record_);
        DDS_LocatorFilterQosPolicy_finalize(&policy_);
        HeapCheckedTest::TearDown();
    }
    static void add(DDS_LocatorFilterQosPolicy *policy, const char *expression, int locators)
    {
        const DDS_Long length = DDS_LocatorFilterSeq_get_length(&policy->locator_filters);
        ASSERT_TRUE(DDS_LocatorFilterSeq_ensure_length(&policy->locator_filters, length + 1, length + 1));
        DDS_LocatorFilter_t *filter = DDS_LocatorFilterSeq_get_reference(&policy->locator_filters, length);
        filter->filter_expression = expression != nullptr ? DDS_String_dup(expression) : nullptr;
        ASSERT_TRUE(DDS_LocatorSeq_ensure_length(&filter->locators, locators, locators));
        for (int i = 0; i < locators; ++i) {
            DDS_Locator_t *locator = DDS_LocatorSeq_get_reference(&filter->locators, i);
            locator->kind = DDS_LOCATOR_KIND_UDPv4;
            locator->port = static_cast<DDS_UnsignedLong>(7400 + i);
            locator->address[12] = 239;
            locator->address[15] = static_cast<DDS_Octet>(i);
        }
    }

    DDS_LocatorFilterQosPolicy policy_ {};
    DAVELocatorFilterQosProperty record_ {};
};

TEST_F(LocatorFilter, EqualityAndFilterNames)
{
    add(&policy_, "x > 1", 1);
    DDS_LocatorFilterQosPolicy other;
    DDS_LocatorFilterQosPolicy_initialize(&other);
    ASSERT_EQ(DDS_LocatorFilterQosPolicy_copy(&other, &policy_), &other);
    EXPECT_TRUE(DDS_LocatorFilterQosPolicy_equals(&other, &policy_));
    policy_.filter_name = DDS_String_dup("DDSSQL");  // a NULL name matches any name
    EXPECT_TRUE(DDS_LocatorFilterQosPolicy_equals(&other, &policy_));
    other.filter_name = DDS_String_dup("DDSPRIFLTR");
    EXPECT_FALSE(DDS_LocatorFilterQosPolicy_equals(&other, &policy_));
    // Copying a NULL name over an owned one frees it and leaves NULL.
    DDS_LocatorFilterQosPolicy empty;
    DDS_LocatorFilterQosPolicy_initialize(&empty);
    ASSERT_NE(DDS_LocatorFilterQosPolicy_copy(&other, &empty), nullptr);
    EXPECT_EQ(other.filter_name, nullptr);
    EXPECT_EQ(DDS_LocatorFilterSeq_get_length(&other.locator_filters), 0);
    // Over the exported builtin constant, a NULL name leaves the constant, and finalizing the
    // policy does not try to free it.
    for (const char *builtin : {DDS_SQLFILTER_NAME, DDS_STRINGMATCHFILTER_NAME, DDS_PRIFILTER_NAME}) {
        testsupport::LogCapture quiet;
        other.filter_name = const_cast<char *>(builtin);
        ASSERT_NE(DDS_LocatorFilterQosPolicy_copy(&other, &empty), nullptr);
        EXPECT_EQ(other.filter_name, builtin);
        DDS_LocatorFilterQosPolicy_finalize(&other);
        EXPECT_EQ(other.filter_name, builtin);
        EXPECT_TRUE(quiet.lines().empty()) << quiet.joined();
        DDS_LocatorFilterQosPolicy_initialize(&other);
    }
    DDS_LocatorFilterQosPolicy_finalize(&other);
    DDS_LocatorFilterQosPolicy_finalize(&empty);
    const uint32_t savedMask = DDSLog_g_instrumentationMask;
    DDSLog_g_instrumentationMask |= VOX_LOG_BIT_WARN;  // the message is a warning
    testsupport::LogCapture log;
    EXPECT_EQ(DDS_LocatorFilterQosPolicy_copy(nullptr, &policy_), nullptr);
    EXPECT_TRUE(log.contains("bad parameter"));
    DDSLog_g_instrumentationMask = savedMask;
}

TEST_F(LocatorFilter, ToTheCoreAndBack)
{
    policy_.filter_name = DDS_String_dup("DDSSQL");
    add(&policy_, "x > 1", 2);
    add(&policy_, "", 16);  // a full locator list converts
    ASSERT_EQ(DDS_LocatorFilterQosPolicy_to_presentation_qos_property(&policy_, &record_), DDS_RETCODE_OK);
    ASSERT_EQ(record_.length, 2);
    EXPECT_EQ(record_.filterName, policy_.filter_name);  // the policy's own string
    EXPECT_EQ(record_.elements[0].locators.count, 2);
    EXPECT_EQ(record_.elements[0].expressionLength, 6);
    EXPECT_EQ(record_.elements[1].locators.count, 16);

    // Back into a fresh owned policy.
    DDS_LocatorFilterQosPolicy back;
    DDS_LocatorFilterQosPolicy_initialize(&back);
    ASSERT_EQ(DDS_LocatorFilterQosPolicy_from_presentation_qos_property(&back, &record_), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_LocatorFilterQosPolicy_equals(&back, &policy_));
    EXPECT_STREQ(back.filter_name, "DDSSQL");
    EXPECT_NE(back.filter_name, policy_.filter_name);
    // The same name again keeps the policy's string.
    const char *kept = back.filter_name;
    ASSERT_EQ(DDS_LocatorFilterQosPolicy_from_presentation_qos_property(&back, &record_), DDS_RETCODE_OK);
    EXPECT_EQ(back.filter_name, kept);

    // A record of length 0 empties the list.
    DAVELocatorFilterQosProperty empty {};
    ASSERT_EQ(DDS_LocatorFilterQosPolicy_from_presentation_qos_property(&back, &empty), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_LocatorFilterSeq_get_length(&back.locator_filters), 0);
    DDS_LocatorFilterQosPolicy_finalize(&back);

    // 17 locators do not fit the core's list.
    add(&policy_, "y", 17);
    testsupport::LogCapture log;
    EXPECT_EQ(DDS_LocatorFilterQosPolicy_to_presentation_qos_property(&policy_, &record_), DDS_RETCODE_ERROR);
    EXPECT_TRUE(log.contains("DDS_LocatorSeq_to_presentation_qos_policy failure"));
}

TEST_F(LocatorFilter, EmptyPolicyAndBadArguments)
{
    record_.maximum = 3;
    ASSERT_EQ(DDS_LocatorFilterQosPolicy_to_presentation_qos_property(&policy_, &record_), DDS_RETCODE_OK);
    EXPECT_EQ(record_.maximum, 0);
    EXPECT_EQ(record_.length, 0);
    EXPECT_EQ(record_.elements, nullptr);
    EXPECT_EQ(record_.filterName, nullptr);
    EXPECT_EQ(record_.buffer, nullptr);
    EXPECT_EQ(DDS_LocatorFilterQosPolicy_to_presentation_qos_property(nullptr, &record_), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_LocatorFilterQosPolicy_from_presentation_qos_property(&policy_, nullptr), DDS_RETCODE_BAD_PARAMETER);
}

TEST_F(LocatorFilter, SetupAndLoanedList)
{
    ASSERT_EQ(DDS_LocatorFilterQosPolicy_setup_presentation_policyI(nullptr, &record_, 3, 20), DDS_RETCODE_OK);
    EXPECT_EQ(record_.maximum, 3);
    EXPECT_EQ(record_.length, 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(record_.elements[i].expressionMaximum, 20);
        EXPECT_EQ(record_.elements[i].locators.count, 0);
    }
    // The core fills it: three filters with their texts in the record's own areas.
    const char *texts[] = {"a = 1", "bb = 2", ""};
    char *area = reinterpret_cast<char *>(record_.elements + 3);
    std::strcpy(record_.filterName, "DDSSQL");
    for (int i = 0; i < 3; ++i) {
        char *text = area + i * 21;
        std::strcpy(text, texts[i]);
        record_.elements[i].expression = text;
        record_.elements[i].expressionLength = static_cast<int32_t>(std::strlen(text) + 1);
        record_.elements[i].locators.count = 1;
        record_.elements[i].locators.locators[0].kind = 1;
        record_.elements[i].locators.locators[0].port = 7400;
    }
    record_.length = 3;

    // A lender's buffer: room for 3 filters and their texts behind them.
    const std::size_t bufferSize = 3 * sizeof(DDS_LocatorFilter_t) + 64;
    std::vector<unsigned char> storage(bufferSize + alignof(DDS_LocatorFilter_t));
    auto *filters = reinterpret_cast<DDS_LocatorFilter_t *>(storage.data());
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(DDS_LocatorFilter_t_initialize(&filters[i]));
        ASSERT_TRUE(DDS_LocatorSeq_ensure_length(&filters[i].locators, 1, 1));
    }
    DDS_LocatorFilterSeq loaned = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_LocatorFilterSeq_loan_contiguous(&loaned, filters, 0, 2));
    {
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_LocatorFilterSeq_from_presentation_sequence(&loaned, &record_), DDS_RETCODE_ERROR);
        EXPECT_TRUE(log.contains("not enough space in sequence"));
    }
    ASSERT_TRUE(DDS_LocatorFilterSeq_unloan(&loaned));
    ASSERT_TRUE(DDS_LocatorFilterSeq_loan_contiguous(&loaned, filters, 0, 3));
    ASSERT_EQ(DDS_LocatorFilterSeq_from_presentation_sequence(&loaned, &record_), DDS_RETCODE_OK);
    const char *base = reinterpret_cast<const char *>(filters + 3);
    EXPECT_EQ(filters[0].filter_expression, base);
    EXPECT_EQ(filters[1].filter_expression, base + 6);
    EXPECT_EQ(filters[2].filter_expression, base + 13);
    EXPECT_STREQ(filters[1].filter_expression, "bb = 2");
    EXPECT_EQ(DDS_LocatorSeq_get_length(&filters[2].locators), 1);
    ASSERT_TRUE(DDS_LocatorFilterSeq_unloan(&loaned));
    for (int i = 0; i < 3; ++i) {
        filters[i].filter_expression = nullptr;  // the lender's texts
        DDS_LocatorFilter_t_finalize(&filters[i]);
    }
}

}  // namespace
