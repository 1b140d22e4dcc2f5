// Discovery configuration and the builtin-topic reader limits: consistency rules as tables, the
// core conversions and back, and the XML saves against a base.
#include <functional>
#include <string>

#include "dave/dave_qos.h"
#include "infrastructure/dds_c_qos_discovery_config.h"
#include "infrastructure/dds_log.h"
#include "test_qos_support.h"

namespace {

// These tests pin down how the builtin-topic reader limits are checked, compared, converted to the
// core's fragmentation limits and saved as XML, and which DNS tracker polling periods are
// accepted. The limits tests start from the library's defaults and change a few fields, so their
// expected results depend on those defaults as well as on the code under test. Consistency cases
// are table rows whose outcome goes to the shared qostest helpers with a label naming the row. The
// tests share no state of their own and can run in any order.
class QosDiscoveryConfig : public testsupport::HeapCheckedTest {};

using Limits = DDS_BuiltinTopicReaderResourceLimits_t;

// Returns the defaults by value, so a caller can alter its copy without affecting another.
Limits defaultLimits()
{
    Limits limits {};
    DDS_BuiltinTopicReaderResourceLimits_get_default(&limits);
    return limits;
}

TEST_F(QosDiscoveryConfig, BuiltinReaderLimitsConsistency)
{
    // A row changes one field of the defaults, so a failure points at one rule. The limits that a
    // row leaves alone still count: max_samples 10 fails only because the default initial_samples
    // is larger, and initial_samples 1000000 passes because the default max_samples is unlimited.
    struct Case {
        const char *what;
        std::function<void(Limits &)> change;
        bool expected;
        // "policy: x" stands for a field outside its own range, "x and y" for two fields that
        // contradict each other. Rows that must pass leave it empty.
        const char *message;
    } cases[] = {
        {"default", [](Limits &) {}, true, ""},
        {"initial samples 0", [](Limits &l) { l.initial_samples = 0; }, false,
         "inconsistent QoS policy: initial_samples"},
        {"initial samples 1000001", [](Limits &l) { l.initial_samples = 1000001; }, false, "initial_samples"},
        {"max below initial", [](Limits &l) { l.max_samples = 10; }, false,
         "inconsistent QoS policies: initial_samples and max_samples"},
        {"unlimited with the largest initial", [](Limits &l) { l.initial_samples = 1000000; }, true, ""},
        {"max samples 0", [](Limits &l) { l.max_samples = 0; }, false, "inconsistent QoS policy: max_samples"},
        {"max samples equal initial", [](Limits &l) { l.max_samples = 64; }, true, ""},
        {"initial infos negative", [](Limits &l) { l.initial_infos = -1; }, false, "policy: initial_infos"},
        {"max infos below initial", [](Limits &l) { l.max_infos = 63; }, false, "initial_infos and max_infos"},
        {"outstanding reads 1025", [](Limits &l) { l.initial_outstanding_reads = 1025; }, false,
         "policy: initial_outstanding_reads"},
        {"max outstanding 1025", [](Limits &l) { l.max_outstanding_reads = 1025; }, false,
         "policy: max_outstanding_reads"},
        {"max outstanding below initial", [](Limits &l) { l.max_outstanding_reads = 1; }, false,
         "initial_outstanding_reads and max_outstanding_reads"},
        {"samples per read 1024", [](Limits &l) { l.max_samples_per_read = 1024; }, true, ""},
        {"samples per read 1025", [](Limits &l) { l.max_samples_per_read = 1025; }, false,
         "policy: max_samples_per_read"},
        {"samples per read 0", [](Limits &l) { l.max_samples_per_read = 0; }, false, "max_samples_per_read"},
        {"fragmentation fields unchecked", [](Limits &l) { l.max_fragmented_samples = -5; }, true, ""},
    };
    for (const Case &c : cases) {
        // Fresh defaults for each row, so that one row's change does not carry over into the next.
        Limits limits = defaultLimits();
        c.change(limits);
        qostest::expectCheck(
                qostest::check([&] { return DDS_BuiltinTopicReaderResourceLimits_is_consistent(&limits) != 0; }),
                c.expected, c.message, c.what);
    }
}

TEST_F(QosDiscoveryConfig, BuiltinReaderLimitsEqualityReportsFirstDifference)
{
    Limits a = defaultLimits();
    Limits b = defaultLimits();
    // Two null pointers compare equal; a null against a real policy, below, does not.
    EXPECT_TRUE(DDS_BuiltinTopicReaderResourceLimits_is_equal(nullptr, nullptr, DDS_BOOLEAN_TRUE));
    EXPECT_TRUE(DDS_BuiltinTopicReaderResourceLimits_is_equal(&a, &b, DDS_BOOLEAN_TRUE));
    {
        // The capture lives in its own block so that it holds only the lines of this one
        // comparison.
        testsupport::LogCapture log;
        EXPECT_FALSE(DDS_BuiltinTopicReaderResourceLimits_is_equal(&a, nullptr, DDS_BOOLEAN_TRUE));
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].text.find("immutable policy NULL parameter"), std::string::npos);
    }
    // Two fields differ on purpose: the single log line expected below must name max_infos, which
    // shows that the comparison reports one difference and not both.
    b.max_infos = 5;
    b.dynamically_allocate_fragmented_samples = DDS_BOOLEAN_FALSE;
    {
        testsupport::LogCapture log;
        EXPECT_FALSE(DDS_BuiltinTopicReaderResourceLimits_is_equal(&a, &b, DDS_BOOLEAN_TRUE));
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].text.find("immutable policy max_infos"), std::string::npos);
    }
    {
        // With the last argument false the result is the same, but nothing is logged.
        testsupport::LogCapture log;
        EXPECT_FALSE(DDS_BuiltinTopicReaderResourceLimits_is_equal(&a, &b, DDS_BOOLEAN_FALSE));
        EXPECT_TRUE(log.lines().empty());
    }
}

TEST_F(QosDiscoveryConfig, BuiltinReaderLimitsToCoreLeavesTheIncrement)
{
    // The numbers differ from each other, so a conversion that swapped two fields would be caught.
    Limits limits = defaultLimits();
    limits.disable_fragmentation_support = DDS_BOOLEAN_TRUE;
    limits.initial_fragmented_samples = 7;
    limits.max_fragmented_samples = 70;
    limits.max_fragmented_samples_per_remote_writer = 9;
    limits.max_fragments_per_sample = 11;
    limits.dynamically_allocate_fragmented_samples = DDS_BOOLEAN_FALSE;
    DAVEPsReaderFragmentationResourceLimits core {};
    // The increment is not taken from the limits. The marker 33 must survive the conversion, so
    // callers have to set this field themselves.
    core.fragmentedSampleAllocation.increment = 33;
    DDS_BuiltinTopicReaderResourceLimits_to_PRESPsReaderFragmentationResourceLimits(&limits, &core);
    EXPECT_EQ(core.disableFragmentationSupport, 1);
    EXPECT_EQ(core.fragmentedSampleAllocation.initial, 7);
    EXPECT_EQ(core.fragmentedSampleAllocation.maximal, 70);
    EXPECT_EQ(core.fragmentedSampleAllocation.increment, 33);
    EXPECT_EQ(core.maxFragmentedSamplesPerRemoteWriter, 9);
    EXPECT_EQ(core.maxFragmentsPerSample, 11);
    EXPECT_EQ(core.dynamicallyAllocateFragmentedSamples, 0);

    // The initializer is positional and the maximum precedes the initial count: 1024 ends up in
    // maximal and 4 in initial.
    DDS_BuiltinTopicReaderFragmentationResourceLimits_t proxy = {DDS_BOOLEAN_FALSE, 1024, 4, 256, -1,
                                                                 DDS_BOOLEAN_TRUE};
    DAVEBuiltinReaderProperty reader {};
    reader.fragmentation.fragmentedSampleAllocation.increment = 5;
    // The same mapping, reached through the discovery policy's setup, which fills the
    // fragmentation part of the reader property and again leaves the increment, here 5, alone.
    DDS_DiscoveryQosPolicy_readerFragmentationResourceLimitsSetup(&proxy, &reader);
    EXPECT_EQ(reader.fragmentation.disableFragmentationSupport, 0);
    EXPECT_EQ(reader.fragmentation.fragmentedSampleAllocation.initial, 4);
    EXPECT_EQ(reader.fragmentation.fragmentedSampleAllocation.maximal, 1024);
    EXPECT_EQ(reader.fragmentation.fragmentedSampleAllocation.increment, 5);
    EXPECT_EQ(reader.fragmentation.maxFragmentedSamplesPerRemoteWriter, 256);
    // Unlimited passes to the core as plain -1.
    EXPECT_EQ(reader.fragmentation.maxFragmentsPerSample, -1);
    EXPECT_EQ(reader.fragmentation.dynamicallyAllocateFragmentedSamples, 1);
}

TEST_F(QosDiscoveryConfig, BuiltinReaderLimitsSave)
{
    const Limits limits = defaultLimits();
    // Without a base, fields are written even though they hold their default values.
    const qostest::Saved full = qostest::saveToString([&](VOXXMLSaveContext *context) {
        DDS_BuiltinTopicReaderResourceLimits_save("publication_reader_resource_limits", &limits, nullptr, context);
    });
    EXPECT_FALSE(full.failed);
    EXPECT_NE(full.text.find("<publication_reader_resource_limits>"), std::string::npos);
    // An unlimited length is saved by its symbolic name, not as -1.
    EXPECT_NE(full.text.find("<max_samples>LENGTH_UNLIMITED</max_samples>"), std::string::npos);
    EXPECT_NE(full.text.find("<max_fragments_per_sample>LENGTH_UNLIMITED</max_fragments_per_sample>"),
              std::string::npos);
    EXPECT_NE(full.text.find("<initial_outstanding_reads>2</initial_outstanding_reads>"), std::string::npos);
    EXPECT_NE(full.text.find("<dynamically_allocate_fragmented_samples>true"), std::string::npos);

    // Saving against an identical base yields no text at all, not even the enclosing element.
    EXPECT_EQ(qostest::saveToString([&](VOXXMLSaveContext *context) {
                  DDS_BuiltinTopicReaderResourceLimits_save("x", &limits, &limits, context);
              }).text,
              "");
    Limits changed = limits;
    // The only field that differs from the base, so it is saved while initial_samples is left out.
    changed.max_samples_per_read = 16;
    const std::string diff = qostest::saveToString([&](VOXXMLSaveContext *context) {
                                 DDS_BuiltinTopicReaderResourceLimits_save("x", &changed, &limits, context);
                             }).text;
    EXPECT_NE(diff.find("<max_samples_per_read>16</max_samples_per_read>"), std::string::npos);
    EXPECT_EQ(diff.find("initial_samples"), std::string::npos);
}

TEST_F(QosDiscoveryConfig, DnsTrackerPollingPeriod)
{
    // The bounds are inclusive and tested to the nanosecond: 31536000 seconds is 365 days, and one
    // nanosecond more fails, as does one nanosecond less than a second. Seconds of 0x7FFFFFFF pass
    // although they exceed a year, even with nanosec 0. A nanosec part above one billion does not
    // make a period of 5 seconds inconsistent.
    struct Case {
        DDS_Duration_t period;
        bool expected;
    } cases[] = {
        {{1, 0}, true},           {{0, 999999999}, false}, {{31536000, 0}, true},  {{31536000, 1}, false},
        {{0x7FFFFFFF, 0}, true},  {{5, 0xFFFFFFFFu}, true}, {{5, 0x7FFFFFFFu}, true}, {{0, 0}, false},
        {{-1, 0}, false},
    };
    for (const Case &c : cases) {
        // The same message goes with passing rows too; the label is the period itself, such as
        // "31536000,1".
        qostest::expectCheck(qostest::check([&] {
                                 return DDS_DiscoveryConfigQosPolicy_is_dns_tracker_polling_period_consistent(
                                                &c.period) != 0;
                             }),
                             c.expected,
                             "inconsistent QoS policy: dns_tracker_polling_period expected range: [1 second, 1 "
                             "year] or DDS_DURATION_INFINITE",
                             std::to_string(c.period.sec) + "," + std::to_string(c.period.nanosec));
    }
}

}  // namespace
