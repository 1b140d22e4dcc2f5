// Discovery configuration and the builtin-topic reader limits: consistency rules as tables, the
// core conversions and back, and the XML saves against a base.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dave/qos/dave_qos.h"
#include "dave/qos/dave_qos_participant_limits.h"
#include "redevadi/qos/dds_c_qos_discovery_config.h"
#include "common/dds_log.h"
#include "redevadi/common/dds_c_string.h"
#include "test_qos_support.h"

namespace {

// Tests the discovery configuration and the limits of the builtin-topic readers by changing one
// thing at a time from the defaults. Tables of small functions apply a change to a fresh policy,
// and the check's result and logged lines are compared with the row. Conversion tests fill the
// core records with marker values first, to tell fields that are written from fields that are left
// alone. Save tests read the XML as text, with and without a base and with private members on or
// off. The helper structs initialize and finalize what they own, so each test starts clean and
// shares no policy with another.
class QosDiscoveryConfig : public testsupport::HeapCheckedTest {};

constexpr DDS_Duration_t kInfinite = DDS_DURATION_INFINITE_INITIALIZER;

// Warnings are logged for the life of the object.
struct WarningsOn {
    // Member initializers run before the constructor body, so this holds the mask as it was before
    // the warning bit is added.
    uint32_t saved = DDSLog_g_instrumentationMask;
    // The bit is added to the mask, so levels that were already logged stay on.
    WarningsOn() { DDSLog_g_instrumentationMask |= VOX_LOG_BIT_WARN; }
    // Puts back the whole mask and not just the one bit. The object must be a named local: a
    // temporary would end, and restore the mask, in the same statement.
    ~WarningsOn() { DDSLog_g_instrumentationMask = saved; }
};

using Limits = DDS_BuiltinTopicReaderResourceLimits_t;

// Returned by value, so a test can change its limits without affecting another row. The defaults
// used below include 64 initial samples and 2 initial outstanding reads.
Limits defaultLimits()
{
    Limits limits {};
    DDS_BuiltinTopicReaderResourceLimits_get_default(&limits);
    return limits;
}

// Covers the range of each checked field and the pairs where a maximum must not be below its
// initial value.
TEST_F(QosDiscoveryConfig, BuiltinReaderLimitsConsistency)
{
    // Each function changes one field of the defaults. The initial samples may be 1 to 1000000, so
    // 0 and 1000001 fail. A maximum of 10 is below the initial 64 and fails as a pair, 64 passes
    // because equal is allowed, and 0 fails on its own range first. An unlimited maximum accepts
    // even the largest initial value. The last row shows that the fragmentation fields are not
    // examined: -5 passes.
    struct Case {
        const char *what;
        std::function<void(Limits &)> change;
        bool expected;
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
        // The limits are made anew for each row, so one row's change cannot make the next one
        // fail.
        Limits limits = defaultLimits();
        c.change(limits);
        qostest::expectCheck(
                qostest::check([&] { return DDS_BuiltinTopicReaderResourceLimits_is_consistent(&limits) != 0; }),
                c.expected, c.message, c.what);
    }
}

// The function compares two sets of limits and, when its last argument is true, logs the field
// that differs.
TEST_F(QosDiscoveryConfig, BuiltinReaderLimitsEqualityReportsFirstDifference)
{
    Limits a = defaultLimits();
    Limits b = defaultLimits();
    EXPECT_TRUE(DDS_BuiltinTopicReaderResourceLimits_is_equal(nullptr, nullptr, DDS_BOOLEAN_TRUE));
    EXPECT_TRUE(DDS_BuiltinTopicReaderResourceLimits_is_equal(&a, &b, DDS_BOOLEAN_TRUE));
    {
        // Each capture has a scope of its own, so its line count covers one call.
        testsupport::LogCapture log;
        EXPECT_FALSE(DDS_BuiltinTopicReaderResourceLimits_is_equal(&a, nullptr, DDS_BOOLEAN_TRUE));
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].text.find("immutable policy NULL parameter"), std::string::npos);
    }
    // Two fields differ on purpose. A single line naming max_infos is expected, which shows that
    // the comparison stops at the first difference.
    b.max_infos = 5;
    b.dynamically_allocate_fragmented_samples = DDS_BOOLEAN_FALSE;
    {
        testsupport::LogCapture log;
        EXPECT_FALSE(DDS_BuiltinTopicReaderResourceLimits_is_equal(&a, &b, DDS_BOOLEAN_TRUE));
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].text.find("immutable policy max_infos"), std::string::npos);
    }
    {
        testsupport::LogCapture log;
        // The same comparison with reporting off gives the same answer and logs nothing.
        EXPECT_FALSE(DDS_BuiltinTopicReaderResourceLimits_is_equal(&a, &b, DDS_BOOLEAN_FALSE));
        EXPECT_TRUE(log.lines().empty());
    }
}

// Two conversions fill the same kind of core record, one from the full reader limits and one from
// the separate fragmentation limits of the proxy reader.
TEST_F(QosDiscoveryConfig, BuiltinReaderLimitsToCoreLeavesTheIncrement)
{
    Limits limits = defaultLimits();
    // The numbers are all different, so two fields swapped in the conversion would show up.
    limits.disable_fragmentation_support = DDS_BOOLEAN_TRUE;
    limits.initial_fragmented_samples = 7;
    limits.max_fragmented_samples = 70;
    limits.max_fragmented_samples_per_remote_writer = 9;
    limits.max_fragments_per_sample = 11;
    limits.dynamically_allocate_fragmented_samples = DDS_BOOLEAN_FALSE;
    DAVEPsReaderFragmentationResourceLimits core {};
    // Neither source has an increment, so 33 here and 5 further down must survive. Setting the
    // increment is left to the caller.
    core.fragmentedSampleAllocation.increment = 33;
    DDS_BuiltinTopicReaderResourceLimits_to_PRESPsReaderFragmentationResourceLimits(&limits, &core);
    EXPECT_EQ(core.disableFragmentationSupport, 1);
    EXPECT_EQ(core.fragmentedSampleAllocation.initial, 7);
    EXPECT_EQ(core.fragmentedSampleAllocation.maximal, 70);
    EXPECT_EQ(core.fragmentedSampleAllocation.increment, 33);
    EXPECT_EQ(core.maxFragmentedSamplesPerRemoteWriter, 9);
    EXPECT_EQ(core.maxFragmentsPerSample, 11);
    EXPECT_EQ(core.dynamicallyAllocateFragmentedSamples, 0);

    // The order in this struct is disable flag, maximum, initial, maximum per remote writer,
    // maximum per sample, dynamic flag. The maximum of 1024 comes before the initial 4, the
    // reverse of the order in which they are checked below.
    DDS_BuiltinTopicReaderFragmentationResourceLimits_t proxy = {DDS_BOOLEAN_FALSE, 1024, 4, 256, -1,
                                                                 DDS_BOOLEAN_TRUE};
    DAVEBuiltinReaderProperty reader {};
    reader.fragmentation.fragmentedSampleAllocation.increment = 5;
    // Takes the whole reader property, but the record to look at is the fragmentation part inside
    // it.
    DDS_DiscoveryQosPolicy_readerFragmentationResourceLimitsSetup(&proxy, &reader);
    EXPECT_EQ(reader.fragmentation.disableFragmentationSupport, 0);
    EXPECT_EQ(reader.fragmentation.fragmentedSampleAllocation.initial, 4);
    EXPECT_EQ(reader.fragmentation.fragmentedSampleAllocation.maximal, 1024);
    EXPECT_EQ(reader.fragmentation.fragmentedSampleAllocation.increment, 5);
    EXPECT_EQ(reader.fragmentation.maxFragmentedSamplesPerRemoteWriter, 256);
    EXPECT_EQ(reader.fragmentation.maxFragmentsPerSample, -1);
    EXPECT_EQ(reader.fragmentation.dynamicallyAllocateFragmentedSamples, 1);
}

TEST_F(QosDiscoveryConfig, BuiltinReaderLimitsSave)
{
    const Limits limits = defaultLimits();
    // The caller passes the element name, as the same limits type serves several readers.
    const qostest::Saved full = qostest::saveToString([&](VOXXMLSaveContext *context) {
        DDS_BuiltinTopicReaderResourceLimits_save("publication_reader_resource_limits", &limits, nullptr, context);
    });
    EXPECT_FALSE(full.failed);
    EXPECT_NE(full.text.find("<publication_reader_resource_limits>"), std::string::npos);
    EXPECT_NE(full.text.find("<max_samples>LENGTH_UNLIMITED</max_samples>"), std::string::npos);
    EXPECT_NE(full.text.find("<max_fragments_per_sample>LENGTH_UNLIMITED</max_fragments_per_sample>"),
              std::string::npos);
    EXPECT_NE(full.text.find("<initial_outstanding_reads>2</initial_outstanding_reads>"), std::string::npos);
    EXPECT_NE(full.text.find("<dynamically_allocate_fragmented_samples>true"), std::string::npos);

    // The limits are their own base here, so nothing differs and not even the outer element is
    // written.
    EXPECT_EQ(qostest::saveToString([&](VOXXMLSaveContext *context) {
                  DDS_BuiltinTopicReaderResourceLimits_save("x", &limits, &limits, context);
              }).text,
              "");
    Limits changed = limits;
    // One changed field must appear in the difference, while an unchanged one such as
    // initial_samples must not.
    changed.max_samples_per_read = 16;
    const std::string diff = qostest::saveToString([&](VOXXMLSaveContext *context) {
                                 DDS_BuiltinTopicReaderResourceLimits_save("x", &changed, &limits, context);
                             }).text;
    EXPECT_NE(diff.find("<max_samples_per_read>16</max_samples_per_read>"), std::string::npos);
    EXPECT_EQ(diff.find("initial_samples"), std::string::npos);
}

// The period must lie between one second and one year or be infinite.
TEST_F(QosDiscoveryConfig, DnsTrackerPollingPeriod)
{
    // The edges are tested from both sides: {1, 0} passes and {0, 999999999}, one nanosecond less,
    // fails; {31536000, 0} passes and one nanosecond more fails. A seconds part of 0x7FFFFFFF is
    // far beyond a year but passes as infinite. Zero and negative periods are refused.
    struct Case {
        DDS_Duration_t period;
        bool expected;
    } cases[] = {
        {{1, 0}, true},           {{0, 999999999}, false}, {{31536000, 0}, true},  {{31536000, 1}, false},
        {{0x7FFFFFFF, 0}, true},  {{5, 0xFFFFFFFFu}, true}, {{5, 0x7FFFFFFFu}, true}, {{0, 0}, false},
        {{-1, 0}, false},
    };
    for (const Case &c : cases) {
        // The label is built from the period, so a failing row shows up as, for example,
        // 31536000,1.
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

// A policy initialized and set to its defaults, finalized at the end of the scope.
struct Policy {
    DDS_DiscoveryConfigQosPolicy value {};
    // Initialize must come first, since it puts the owned members in a state that get_default can
    // then overwrite. The two do not give the same values: a test below shows the one field where
    // they differ.
    Policy()
    {
        DDS_DiscoveryConfigQosPolicy_initialize(&value);
        DDS_DiscoveryConfigQosPolicy_get_default(&value);
    }
    ~Policy() { DDS_DiscoveryConfigQosPolicy_finalize(&value); }
    // Copying is disabled because a member-wise copy would share the owned flow controller names,
    // and both destructors would release them. Use DDS_DiscoveryConfigQosPolicy_copy to duplicate
    // the value.
    Policy(const Policy &) = delete;
    Policy &operator=(const Policy &) = delete;
};

// Properties of a test, owned by the test.
struct Properties {
    DDS_PropertyQosPolicy value {};
    // Takes name and text pairs in the order they are to be added.
    Properties(std::initializer_list<std::pair<const char *, const char *>> entries)
    {
        for (const auto &[name, text] : entries) {
            // An expect is used because a fatal assert returns from the function, which a
            // constructor does not allow. After a failure here the test goes on with fewer
            // properties.
            EXPECT_EQ(DDS_PropertyQosPolicyHelper_add_property(&value, name, text, DDS_BOOLEAN_FALSE),
                      DDS_RETCODE_OK);
        }
    }
    // Releases the sequence inside the policy, which holds the added properties.
    ~Properties() { DDS_PropertySeq_finalize(&value.value); }
    // Not copyable, for the same reason as the policy above: two objects would finalize one
    // sequence.
    Properties(const Properties &) = delete;
    Properties &operator=(const Properties &) = delete;
};

// Pins the default values that the other tests rely on, so a changed default shows up here first.
TEST_F(QosDiscoveryConfig, DefaultsAreConsistentAndInitializeDiffersOnlyInStateWriterRetries)
{
    Policy defaults;
    // The check also takes two optional inputs, the second of them a property policy. Null for
    // both is accepted.
    EXPECT_TRUE(DDS_DiscoveryConfigQosPolicy_is_consistent(&defaults.value, nullptr, nullptr));
    const DDS_DiscoveryConfigQosPolicy &d = defaults.value;
    // The lease of 100 seconds is what the consistency table below compares the assert period
    // with.
    EXPECT_EQ(d.participant_liveliness_lease_duration.sec, 100);
    EXPECT_EQ(d.participant_announcement_period.sec, -1);
    EXPECT_EQ(d.min_initial_participant_announcement_period.nanosec, 10000000u);
    // 3 is the sum of the bits 1 and 2, the pair that the save writes as one combined name.
    EXPECT_EQ(d.builtin_discovery_plugins, 3);
    EXPECT_EQ(d.enabled_builtin_channels, 3);
    EXPECT_EQ(d.participant_state_writer.max_heartbeat_retries, -1);
    EXPECT_EQ(d.secure_volatile_writer.fast_heartbeat_period.nanosec, 250000000u);
    EXPECT_EQ(d.participant_message_writer.max_bytes_per_nack_response, 9216);
    EXPECT_EQ(d.publication_writer.max_bytes_per_nack_response, 131072);
    EXPECT_EQ(d.service_request_reader.heartbeat_suppression_duration.nanosec, 62500000u);
    EXPECT_EQ(d.participant_proxy_reader_fragmentation_resource_limits.max_fragmented_samples_per_remote_writer, 256);
    EXPECT_STREQ(d.publication_writer_publish_mode.flow_controller_name, DDS_DEFAULT_FLOW_CONTROLLER_NAME);

    DDS_DiscoveryConfigQosPolicy initialized {};
    // Calls initialize without get_default, unlike the Policy helper, to compare the two starting
    // states.
    DDS_DiscoveryConfigQosPolicy_initialize(&initialized);
    EXPECT_EQ(initialized.participant_state_writer.max_heartbeat_retries, 10);
    EXPECT_FALSE(DDS_DiscoveryConfigQosPolicy_equals(&initialized, &d));
    // Initialize leaves 10 retries where the default has -1. Once this field is set to match, the
    // policies are equal, which proves that no other compared field differs.
    initialized.participant_state_writer.max_heartbeat_retries = -1;
    EXPECT_TRUE(DDS_DiscoveryConfigQosPolicy_equals(&initialized, &d));
    DDS_DiscoveryConfigQosPolicy_finalize(&initialized);

    EXPECT_TRUE(DDS_DiscoveryConfigQosPolicy_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_DiscoveryConfigQosPolicy_equals(&d, nullptr));
}

// First shows that a copy is equal but owns its strings, then that a change in different kinds of
// member is noticed by equals.
TEST_F(QosDiscoveryConfig, CopyDeepCopiesOwnedMembersAndEqualsSeesEveryMember)
{
    Policy source;
    source.value.publication_writer_publish_mode.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
    // The current name is released before the pointer is replaced. Without this call the string
    // would leak, as nothing else would still refer to it.
    DDS_PublishModeQosPolicy_free_name(&source.value.publication_writer_publish_mode);
    // The new name is allocated with the library's own function because the policy's finalize will
    // release it.
    source.value.publication_writer_publish_mode.flow_controller_name = DDS_String_dup("fast");
    source.value.participant_proxy_reader.receive_window_size = 77;
    source.value.participant_configuration_reader_resource_limits.max_samples = 128;
    source.value.asynchronous_publisher.disable_asynchronous_batch = DDS_BOOLEAN_TRUE;

    // The destination already holds default values and names of its own, so the copy has to
    // replace them and not just fill empty members.
    Policy copy;
    ASSERT_EQ(DDS_DiscoveryConfigQosPolicy_copy(&copy.value, &source.value), &copy.value);
    EXPECT_TRUE(DDS_DiscoveryConfigQosPolicy_equals(&copy.value, &source.value));
    // Different pointers show that the name was duplicated. A shared one would be released by both
    // destructors.
    EXPECT_NE(copy.value.publication_writer_publish_mode.flow_controller_name,
              source.value.publication_writer_publish_mode.flow_controller_name);
    {
        testsupport::LogCapture log;
        // A null source is refused with a logged line and a null result in place of the
        // destination pointer.
        EXPECT_EQ(DDS_DiscoveryConfigQosPolicy_copy(&copy.value, nullptr), nullptr);
        EXPECT_TRUE(log.contains("Bad parameter: src"));
    }

    // One change in each kind of member breaks equality.
    const std::function<void(DDS_DiscoveryConfigQosPolicy &)> changes[] = {
        [](DDS_DiscoveryConfigQosPolicy &p) { p.dns_tracker_polling_period.nanosec = 1; },
        [](DDS_DiscoveryConfigQosPolicy &p) { p.participant_state_writer_push_on_write = DDS_BOOLEAN_FALSE; },
        [](DDS_DiscoveryConfigQosPolicy &p) { p.secure_volatile_reader.nack_period.sec = 9; },
        [](DDS_DiscoveryConfigQosPolicy &p) { p.participant_message_writer.high_watermark = 2; },
        [](DDS_DiscoveryConfigQosPolicy &p) { p.participant_reader_resource_limits.initial_infos = 3; },
        [](DDS_DiscoveryConfigQosPolicy &p) { p.service_request_writer_data_lifecycle.autodispose_unregistered_instances = 1; },
        [](DDS_DiscoveryConfigQosPolicy &p) { p.subscription_writer_latency_budget.duration.sec = 1; },
        [](DDS_DiscoveryConfigQosPolicy &p) { p.secure_volatile_writer_publish_mode.priority = 4; },
        [](DDS_DiscoveryConfigQosPolicy &p) { p.asynchronous_publisher.disable_topic_query_publication = 1; },
        [](DDS_DiscoveryConfigQosPolicy &p) { p.participant_proxy_reader_fragmentation_resource_limits.max_fragments_per_sample = 3; },
        [](DDS_DiscoveryConfigQosPolicy &p) { p.remote_participant_purge_kind = DDS_NO_REMOTE_PARTICIPANT_PURGE; },
    };
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        Policy changed;
        // Each round starts again from the source, so the policies differ by exactly one change
        // when they are compared.
        DDS_DiscoveryConfigQosPolicy_copy(&changed.value, &source.value);
        changes[i](changed.value);
        // The rows have no label, so the index is printed to find the function that equals failed
        // to notice.
        EXPECT_FALSE(DDS_DiscoveryConfigQosPolicy_equals(&changed.value, &source.value)) << "change " << i;
    }
}

using Config = DDS_DiscoveryConfigQosPolicy;

// The result of a check and whether one of its lines holds `message`.
void expectConfigCheck(const std::function<void(Config &)> &change, DDS_PropertyQosPolicy *properties, bool expected,
                       const std::string &message, const std::string &what)
{
    // The change is applied to a fresh default policy, and any rule that fails is therefore caused
    // by that change.
    Policy policy;
    change(policy.value);
    const qostest::Checked checked = qostest::check(
            [&] { return DDS_DiscoveryConfigQosPolicy_is_consistent(&policy.value, nullptr, properties) != 0; });
    EXPECT_EQ(checked.result, expected) << what;
    // With no message to look for, the search counts as successful from the start.
    bool found = message.empty();
    std::string all;
    for (const auto &line : checked.lines) {
        // A failing check may log several lines, the detail first and the policy field later, so a
        // match in any of them is enough.
        found = found || line.text.find(message) != std::string::npos;
        all += line.text;
    }
    EXPECT_TRUE(found) << what << ": expected '" << message << "' in '" << all << "'";
    // A row that passes and names no message must also be silent. This catches a warning that the
    // result alone would not show.
    if (expected && message.empty()) {
        EXPECT_TRUE(checked.lines.empty()) << what << ": " << all;
    }
}

// Runs the complete policy check, with one row for nearly every rule, and rows for members that
// the check leaves alone.
TEST_F(QosDiscoveryConfig, Consistency)
{
    // With warnings on, the row with 0 initial announcements can see its warning, and the rows
    // that must be silent are held to it as well.
    const WarningsOn warnings;
    // Durations appear in the messages as seconds and nanoseconds in hexadecimal: 01e13380 is
    // 31536000, one year, and 00000064 is 100. The assert period must be below the lease, so 100
    // against the default lease of 100 fails. Plugin masks add up bits: 0x11 is SPDP with SPDP2,
    // 0xA is SEDP with DPSE, both refused, and 0x9 is SPDP with DPSE, accepted. The 4294967295 in
    // the channel message is -1 read as unsigned, the mask for all channels.
    struct Case {
        const char *what;
        std::function<void(Config &)> change;
        bool expected;
        // Empty for a row that must log nothing. A passing row may still have a text, as with 0
        // initial announcements, which is accepted with a warning.
        const char *message;
    } cases[] = {
        {"lease zero", [](Config &c) { c.participant_liveliness_lease_duration = {0, 0}; }, false,
         "{00000000,00000000} is not a valid value for participant_liveliness_lease_duration. The valid range is "
         "[1 nanosec, 1 year]."},
        {"assert above a year", [](Config &c) { c.participant_liveliness_assert_period = {31536000, 1}; }, false,
         "{01e13380,00000001} is not a valid value for participant_liveliness_assert_period"},
        {"announcement period without SPDP2", [](Config &c) { c.participant_announcement_period = {5, 0}; }, false,
         "participant_announcement_period should only be set when using SPDP2."},
        {"announcement period with SDP2",
         [](Config &c) {
             // The same period of 5 seconds was refused in the row above. What makes it valid is
             // the plugin mask on the next line.
             c.participant_announcement_period = {5, 0};
             c.builtin_discovery_plugins = DDS_DISCOVERYCONFIG_BUILTIN_SDP2;
         },
         true, ""},
        {"announcement period zero with SDP2",
         [](Config &c) {
             // Once the mask allows the period, its value is checked too, and zero is outside the
             // range.
             c.participant_announcement_period = {0, 0};
             c.builtin_discovery_plugins = DDS_DISCOVERYCONFIG_BUILTIN_SDP2;
         },
         false, "for participant_announcement_period. The valid range"},
        {"purge kind 2", [](Config &c) { c.remote_participant_purge_kind = static_cast<DDS_RemoteParticipantPurgeKind>(2); },
         false, "2 is not a valid value for remote_participant_purge_kind. Valid values are 0"},
        {"loss detection infinite", [](Config &c) { c.max_liveliness_loss_detection_period = kInfinite; }, false,
         "max_liveliness_loss_detection_period. The valid range is [1 nanosec, 1 year]."},
        {"assert equals lease", [](Config &c) { c.participant_liveliness_assert_period = {100, 0}; }, false,
         "{00000064,00000000} is not a valid value for participant_liveliness_assert_period with value of "
         "{00000064,00000000} for participant_liveliness_lease_duration"},
        {"initial announcements 0 warns", [](Config &c) { c.initial_participant_announcements = 0; }, true,
         "At least 1 initial participant announcement is always sent."},
        {"initial announcements -1", [](Config &c) { c.initial_participant_announcements = -1; }, false,
         "-1 is not a valid value for initial_participant_announcements. The valid range is [1, 1000000]."},
        {"initial announcements 1000001", [](Config &c) { c.initial_participant_announcements = 1000001; }, false,
         "1000001 is not a valid value for initial_participant_announcements"},
        {"new announcements 0", [](Config &c) { c.new_remote_participant_announcements = 0; }, true, ""},
        {"new announcements -1", [](Config &c) { c.new_remote_participant_announcements = -1; }, false,
         "-1 is not a valid value for new_remote_participant_announcements"},
        {"min equals max announcement period",
         [](Config &c) { c.min_initial_participant_announcement_period = {1, 0}; }, true, ""},
        {"min above max announcement period",
         [](Config &c) { c.min_initial_participant_announcement_period = {1, 1}; }, false,
         "min_initial_participant_announcement_period must be < max_initial_participant_announcement_period."},
        {"participant reader limits", [](Config &c) { c.participant_reader_resource_limits.max_samples_per_read = 0; },
         false, "participant_reader_resource_limits"},
        {"publication reader", [](Config &c) { c.publication_reader.nack_period = {0, 0}; }, false,
         "publication_reader"},
        {"subscription writer", [](Config &c) { c.subscription_writer.high_watermark = 0; }, false,
         "subscription_writer"},
        {"SPDP with SPDP2", [](Config &c) { c.builtin_discovery_plugins = 0x11; }, false,
         "SPDP and SPDP2 cannot both be enabled."},
        {"DPSE with SEDP", [](Config &c) { c.builtin_discovery_plugins = 0xA; }, false,
         "SEDP (Simple Endpoint Discovery Protocol) cannot be enabled along with DPSE"},
        {"DPSE with SPDP", [](Config &c) { c.builtin_discovery_plugins = 0x9; }, true, ""},
        {"channels 1", [](Config &c) { c.enabled_builtin_channels = 1; }, false,
         "enabled_builtin_channels value of 1 is not valid. Valid values are 0, 3, and 4294967295."},
        {"channels all", [](Config &c) { c.enabled_builtin_channels = -1; }, true, ""},
        {"channels none with reachability lease infinite", [](Config &c) { c.enabled_builtin_channels = 0; }, true,
         ""},
        {"channels none with finite reachability lease",
         [](Config &c) {
             // No channels is fine by itself, because the default reachability lease is infinite.
             // A finite lease needs the channel, so the two settings together are refused.
             c.enabled_builtin_channels = 0;
             c.locator_reachability_lease_duration = {10, 0};
         },
         false, "non-infinite locator_reachability_lease_duration but discovery_config.enabled_builtin_channels"},
        {"publish mode priority while synchronous", [](Config &c) { c.subscription_writer_publish_mode.priority = 3; },
         false, "subscription_writer_publish_mode"},
        {"default domain period with 0xffffffff nanoseconds",
         [](Config &c) { c.default_domain_announcement_period = {5, 0xFFFFFFFFu}; }, true, ""},
        {"default domain period zero", [](Config &c) { c.default_domain_announcement_period = {0, 0}; }, false,
         "for default_domain_announcement_period. The valid range is [1 nanosec, 1 year] or INFINITE."},
        {"best-effort participant message reader unchecked",
         [](Config &c) { c.participant_message_reader.nack_period = {0, 0}; }, true, ""},
        {"reliable participant message reader checked",
         [](Config &c) {
             // The row above has the same zero period and passes, since the settings of a
             // best-effort reader are not examined. Making the reader reliable turns the check on.
             c.participant_message_reader.nack_period = {0, 0};
             c.participant_message_reader_reliability_kind = DDS_RELIABLE_RELIABILITY_QOS;
         },
         false, "participant_message_reader"},
        {"reachability lease 0xffffffff nanoseconds",
         [](Config &c) { c.locator_reachability_lease_duration = {7, 0xFFFFFFFFu}; }, true, ""},
        {"reachability change detection zero",
         [](Config &c) { c.locator_reachability_change_detection_period = {0, 0}; }, false,
         "locator_reachability_change_detection_period"},
        {"secure volatile writer", [](Config &c) { c.secure_volatile_writer.heartbeat_period = kInfinite; }, false,
         "secure_volatile_writer"},
        {"threshold -1", [](Config &c) { c.endpoint_type_object_lb_serialization_threshold = -1; }, true, ""},
        {"threshold -2", [](Config &c) { c.endpoint_type_object_lb_serialization_threshold = -2; }, false,
         "-2 is not a valid value for endpoint_type_object_lb_serialization_threshold. The valid range is [-1, "
         "2147483647]."},
        {"dns period half a second", [](Config &c) { c.dns_tracker_polling_period = {0, 500000000}; }, false,
         "dns_tracker_polling_period"},
        {"participant configuration limits",
         [](Config &c) { c.participant_configuration_reader_resource_limits.initial_samples = 0; }, false,
         "participant_configuration_reader_resource_limits"},
        {"participant proxy reader", [](Config &c) { c.participant_proxy_reader.receive_window_size = 0; }, false,
         "participant_proxy_reader"},
        {"unexamined members",
         [](Config &c) {
             // These three members are outside the rules: values such as -77, -9 and a negative
             // duration pass without a message. Whoever reads them later cannot rely on this check
             // for their range.
             c.endpoint_plugin_redundancy_level = -77;
             c.participant_proxy_reader_fragmentation_resource_limits.max_fragmented_samples = -9;
             c.publication_writer_latency_budget.duration = {-3, 0};
         },
         true, ""},
    };
    for (const Case &c : cases) {
        // No properties are passed here. The rules that involve them have a test of their own
        // below.
        expectConfigCheck(c.change, nullptr, c.expected, c.message, c.what);
    }
}

// DPSE can be asked for by the plugin mask or by properties, and the check looks at both together.
TEST_F(QosDiscoveryConfig, DpseAgainstEndpointProperties)
{
    // Needed for the line count further down, as the first of the four lines expected there is a
    // warning.
    const WarningsOn warnings;
    {
        // The scope releases these properties before the second set is used.
        Properties both({{"dds.discovery.endpoint.load_plugins", "x"}});
        // 0x9 alone passes in the table above, so the refusal here comes from the property: the
        // plugin may not be requested in both ways at once.
        expectConfigCheck([](Config &c) { c.builtin_discovery_plugins = 0x9; }, &both.value, false,
                          "through both the QoS policy builtin_discovery_plugins mask and the property", "load");
    }
    // These two properties name another library and create function for the plugin. They do not
    // cause the failure but are warned about.
    Properties overridden({{"dds.discovery.endpoint.zazevizevure.library", "mine"},
                           {"dds.discovery.endpoint.zazevizevure.create_function", "make"}});
    Policy policy;
    // 0xA is DPSE (8) with SEDP (2), the pair that is refused whatever the properties say.
    policy.value.builtin_discovery_plugins = 0xA;
    // Called directly and not through expectConfigCheck, because the order, the level and the
    // number of lines matter here and the helper looks for one text anywhere.
    const qostest::Checked checked = qostest::check([&] {
        return DDS_DiscoveryConfigQosPolicy_is_consistent(&policy.value, nullptr, &overridden.value) != 0;
    });
    EXPECT_FALSE(checked.result);
    // The lines come in a fixed order: one about the library, one about the create function, the
    // SEDP conflict, and last the name of the policy field. The assert guards the indexing below.
    ASSERT_EQ(checked.lines.size(), 4u);
    EXPECT_EQ(checked.lines[0].level, VOX_LOG_BIT_WARN);
    EXPECT_NE(checked.lines[0].text.find("voxlbedisc"), std::string::npos);
    EXPECT_NE(checked.lines[1].text.find("DDS_ZAZEvizevurePlugin_create"), std::string::npos);
    EXPECT_NE(checked.lines[2].text.find("cannot be enabled along with DPSE"), std::string::npos);
    EXPECT_NE(checked.lines[3].text.find("builtin_discovery_plugins"), std::string::npos);
}

// ---- Conversions -----------------------------------------------------------------------------------

// The NTP fraction of a duration of `nanoseconds`.
uint32_t fromNtpNanoseconds(DDS_UnsignedLong nanoseconds)
{
    // With zero seconds the whole duration ends up in the fraction, so nothing is lost by
    // returning that part alone.
    const DDS_Duration_t d {0, nanoseconds};
    VOXNtpTime ntp {};
    // Uses the library's own conversion, so the expected value is rounded in the same way as the
    // value under test.
    DDS_Duration_to_ntp_time(&d, &ntp);
    return ntp.frac;
}

// A row for the conversion with properties. The expected value is the function's return code, 0
// for success and 1 for failure, and not a DDS return code.
struct SpdpBaseCase {
    const char *what;
    // Held as a list so that a row may have no properties at all.
    std::vector<std::pair<const char *, const char *>> properties;
    int expected;
    const char *message;  // one of the logged lines
};

// Properties can override parts of the conversion. The rows test how their texts are validated,
// and the next test covers the values that result.
TEST_F(QosDiscoveryConfig, SpdpBasePropertyOverrides)
{
    // A count of 0 is valid while -1 and text that is no number are refused. The broadcast
    // property takes 1 but not 2. The property for sending on discovery is refused even with the
    // plain value 1, because a policy member has replaced it.
    const SpdpBaseCase cases[] = {
        {"no properties", {}, 0, ""},
        {"on enable 0", {{"dds.participant.discovery_config.initial_participant_announcements_on_enable", "0"}}, 0,
         ""},
        {"on enable negative",
         {{"dds.participant.discovery_config.initial_participant_announcements_on_enable", "-1"}}, 1,
         "Invalid: dds.participant.discovery_config.initial_participant_announcements_on_enable"},
        {"on enable not a number",
         {{"dds.participant.discovery_config.initial_participant_announcements_on_enable", "many"}}, 1,
         "pres participant announcement channel property"},
        {"fragmentation not a boolean", {{"dds.participant.discovery_config.enable_fragmentation", "maybe"}}, 1,
         "Invalid: dds.participant.discovery_config.enable_fragmentation"},
        {"purge expiration not a number",
         {{"dds.domain_participant.test.expiration_time_for_purging_no_writers_instances.sec", "soon"}}, 1,
         "Failed to get: dds.domain_participant.test.expiration_time_for_purging_no_writers_instances.sec"},
        {"send on discovery always refused",
         {{"dds.participant.inter_participant_data_writer.protocol.send_participant_announcement_on_discovery",
           "1"}},
         1, "Use QoS policy DiscoveryConfigQosPolicy::new_remote_participant_announcements instead."},
        {"broadcast 2",
         {{"dds.participant.inter_participant_data_writer.protocol.broadcast_participant_announcement_on_discovery",
           "2"}},
         1, "Invalid: dds.participant.inter_participant_data_writer.protocol.broadcast_participant_announcement"},
        {"broadcast 1",
         {{"dds.participant.inter_participant_data_writer.protocol.broadcast_participant_announcement_on_discovery",
           "1"}},
         0, ""},
    };
    for (const SpdpBaseCase &c : cases) {
        Policy policy;
        // This raw struct has no destructor to clean it up, unlike the Properties helper, hence
        // the finalize at the end of the loop body.
        DDS_PropertyQosPolicy properties {};
        for (const auto &[name, text] : c.properties) {
            ASSERT_EQ(DDS_PropertyQosPolicyHelper_add_property(&properties, name, text, DDS_BOOLEAN_FALSE),
                      DDS_RETCODE_OK);
        }
        DAVESpdpBaseProperty core {};
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_DiscoveryConfigQosPolicy_to_spdp_base_property(&policy.value, &core, &properties), c.expected)
                << c.what;
        // The log and the return code must agree: nothing is logged on success, and something on
        // failure.
        EXPECT_EQ(log.lines().empty(), c.expected == 0) << c.what << ": " << log.joined();
        if (*c.message != '\0') {
            EXPECT_TRUE(log.contains(c.message)) << c.what << ": " << log.joined();
        }
        DDS_PropertySeq_finalize(&properties.value);
    }
}

TEST_F(QosDiscoveryConfig, SpdpBasePropertyValues)
{
    Policy policy;
    // The consistency check would refuse this period without SPDP2, but the conversion does not
    // run that check. It ignores the period and uses the assert period of 30 seconds.
    policy.value.participant_announcement_period = {5, 0};
    // An infinite period is stored as zero seconds and zero fraction, so in the core record 0
    // stands for infinite and not for an immediate repeat.
    policy.value.default_domain_announcement_period = kInfinite;
    policy.value.participant_reader_resource_limits.initial_fragmented_samples = 9;
    DAVESpdpBaseProperty core {};
    // The policy has 9 for this field, so 55 shows whether the conversion writes it.
    core.participantReaderFragmentation.fragmentedSampleAllocation.initial = 55;
    // With no properties the number of announcements on enable follows the policy's initial
    // announcements, 5 in both.
    ASSERT_EQ(DDS_DiscoveryConfigQosPolicy_to_spdp_base_property(&policy.value, &core, nullptr), 0);
    EXPECT_EQ(core.initialParticipantAnnouncements, 5);
    EXPECT_EQ(core.newRemoteParticipantAnnouncements, 2);
    EXPECT_EQ(core.participantAnnouncementsOnEnable, 5);
    EXPECT_EQ(core.announcementPeriod.sec, 30);  // not SPDP2: the assert period
    EXPECT_EQ(core.maxInitialAnnouncementPeriod.sec, 1);
    EXPECT_EQ(core.defaultDomainAnnouncementPeriod.sec, 0);
    EXPECT_EQ(core.defaultDomainAnnouncementPeriod.frac, 0u);
    EXPECT_EQ(core.leaseDuration.sec, 100);
    EXPECT_EQ(core.participantReaderFragmentation.fragmentedSampleAllocation.initial, 55);  // no key: untouched

    // The same policy with SPDP2 enabled: the announcement period of 5 seconds is now used in
    // place of the 30.
    policy.value.builtin_discovery_plugins = DDS_DISCOVERYCONFIG_BUILTIN_SDP2;
    // The expiration time 8589934592 is 2 to the power 33. It does not fit in 32 bits, so a
    // narrower conversion on the way would change it.
    Properties properties({{"dds.participant.discovery_config.initial_participant_announcements_on_enable", "0"},
                           {"dds.participant.discovery_config.enable_fragmentation", "true"},
                           {"dds.domain_participant.test.expiration_time_for_purging_no_writers_instances.sec",
                            "8589934592"}});
    ASSERT_EQ(DDS_DiscoveryConfigQosPolicy_to_spdp_base_property(&policy.value, &core, &properties.value), 0);
    // The property overrides the count on enable alone: it becomes 0, while the initial
    // announcements keep the policy's 5.
    EXPECT_EQ(core.participantAnnouncementsOnEnable, 0);
    EXPECT_EQ(core.initialParticipantAnnouncements, 5);
    EXPECT_EQ(core.announcementPeriod.sec, 5);
    // Asking for fragmentation brings in the policy's limits, so 9 replaces the 55 that the first
    // call left alone.
    EXPECT_EQ(core.participantReaderFragmentation.fragmentedSampleAllocation.initial, 9);
    EXPECT_EQ(core.purgeNoWritersInstancesExpirationSec, 8589934592LL);

    Properties disable({{"dds.participant.discovery_config.enable_fragmentation", "false"}});
    // A zeroed record is used so that the initial count of 0 means something: when fragmentation
    // is turned off, the flag is set and the policy's 9 is not copied.
    DAVESpdpBaseProperty disabled {};
    ASSERT_EQ(DDS_DiscoveryConfigQosPolicy_to_spdp_base_property(&policy.value, &disabled, &disable.value), 0);
    EXPECT_EQ(disabled.participantReaderFragmentation.disableFragmentationSupport, 1);
    EXPECT_EQ(disabled.participantReaderFragmentation.fragmentedSampleAllocation.initial, 0);
}

// One policy is converted in turn to the SEDP, SPDP, SPDP2 and liveliness records. Members are
// changed between the conversions, each before the one that reads it.
TEST_F(QosDiscoveryConfig, BuiltinEndpointProperties)
{
    Policy policy;
    // A reference and not a copy, so the changes reach the policy that the helper finalizes.
    DDS_DiscoveryConfigQosPolicy &p = policy.value;
    p.sedp_rely_on_spdp_only = DDS_BOOLEAN_TRUE;
    // Each member gets a value that differs from its neighbours, so a reader or writer connected
    // to the wrong part of the record would be seen.
    p.publication_reader.receive_window_size = 31;
    p.subscription_reader_resource_limits.max_fragmented_samples = 12;
    p.publication_writer.heartbeats_per_max_samples = 17;
    p.publication_writer_push_on_write = DDS_BOOLEAN_FALSE;
    p.subscription_writer_latency_budget.duration = {2, 0};
    p.subscription_writer_data_lifecycle.autodispose_unregistered_instances = DDS_BOOLEAN_TRUE;
    p.asynchronous_publisher.disable_asynchronous_write = DDS_BOOLEAN_TRUE;
    p.endpoint_type_object_lb_serialization_threshold = 4096;

    DAVESedpProperty sedp {};
    // Set to 1 while the policy says false. If the conversion carried push-on-write over, the
    // check below would find 0.
    sedp.publicationWriter.reliableWriter.pushOnWrite = 1;
    ASSERT_EQ(DDS_DiscoveryConfigQosPolicy_to_sedp_property(&p, &sedp, nullptr, nullptr), 0);
    EXPECT_EQ(sedp.relyOnSpdpOnly, 1);
    EXPECT_EQ(sedp.publicationReader.reliableReader.receiveWindowSize, 31);
    EXPECT_EQ(sedp.subscriptionReader.fragmentation.fragmentedSampleAllocation.maximal, 12);
    EXPECT_EQ(sedp.publicationWriter.reliableWriter.heartbeatsPerMaxSamples, 17);
    EXPECT_EQ(sedp.publicationWriter.reliableWriter.pushOnWrite, 1);  // push-on-write is not transferred
    EXPECT_EQ(sedp.subscriptionWriter.latencyBudget.sec, 2);
    EXPECT_EQ(sedp.subscriptionWriter.dataLifecycle.autodisposeUnregisteredInstances, 1);
    // No flow controller is resolved here, although the policy's publish mode has a name for one.
    // The last two arguments are null.
    EXPECT_EQ(sedp.publicationWriter.flowController, nullptr);
    EXPECT_EQ(sedp.asynchronousPublisher.disableAsynchronousWrite, 1);
    EXPECT_EQ(sedp.typeObjectLbSerializationThreshold, 4096);

    p.participant_state_writer_latency_budget.duration = {0, 5};
    p.participant_proxy_reader.samples_per_app_ack = 6;
    p.participant_proxy_reader_fragmentation_resource_limits.initial_fragmented_samples = 3;
    DAVESpdpProperty spdp {};
    ASSERT_EQ(DDS_DiscoveryConfigQosPolicy_to_spdp_property(&p, &spdp, nullptr, nullptr), 0);
    // Five nanoseconds have no seconds part, so the fraction is the part to compare.
    EXPECT_EQ(spdp.participantStateWriter.latencyBudget.frac, fromNtpNanoseconds(5));
    // The -1 comes from get_default, which the Policy helper calls. After initialize alone it
    // would be 10.
    EXPECT_EQ(spdp.participantStateWriter.reliableWriter.maxHeartbeatRetries, -1);
    EXPECT_EQ(spdp.participantProxyReader.reliableReader.samplesPerAppAck, 6);
    EXPECT_EQ(spdp.participantProxyReader.fragmentation.fragmentedSampleAllocation.initial, 3);

    p.participant_configuration_reader_resource_limits.max_fragments_per_sample = 8;
    p.participant_configuration_writer_data_lifecycle.autopurge_disposed_instances_delay = {4, 0};
    DAVESpdp2Property spdp2 {};
    ASSERT_EQ(DDS_DiscoveryConfigQosPolicy_to_spdp2_property(&p, &spdp2, nullptr, nullptr), 0);
    EXPECT_EQ(spdp2.participantConfigurationReader.fragmentation.maxFragmentsPerSample, 8);
    EXPECT_EQ(spdp2.participantConfigurationWriter.dataLifecycle.autopurgeDisposedInstancesDelay.sec, 4);
    // This member was not changed, so the record must show the default of 131072.
    EXPECT_EQ(spdp2.participantConfigurationWriter.reliableWriter.maxBytesPerNackResponse, 131072);

    DAVELivelinessProperty liveliness {};
    ASSERT_EQ(DDS_DiscoveryConfigQosPolicy_to_liveliness_property(&p, &liveliness), 0);
    // The reliability kind becomes a flag. Best effort, the default, gives 0, and after the change
    // below the reliable kind gives 1 in the same record.
    EXPECT_EQ(liveliness.reliableReader, 0);
    EXPECT_EQ(liveliness.participantMessageWriter.maxBytesPerNackResponse, 9216);
    p.participant_message_reader_reliability_kind = DDS_RELIABLE_RELIABILITY_QOS;
    ASSERT_EQ(DDS_DiscoveryConfigQosPolicy_to_liveliness_property(&p, &liveliness), 0);
    EXPECT_EQ(liveliness.reliableReader, 1);
}

// The loss detection period is the one member moved off its default. The second policy starts from
// the same defaults, so the two are equal once that period has been carried through the record.
TEST_F(QosDiscoveryConfig, ServicePropertyRoundTrip)
{
    Policy policy;
    policy.value.max_liveliness_loss_detection_period = {12, 500000000};
    DAVEParticipantServiceProperty service {};
    DDS_DiscoveryConfigQosPolicy_to_service_property(&policy.value, &service);
    EXPECT_EQ(service.livelinessLossDetectionPeriod.sec, 12);
    Policy back;
    DDS_DiscoveryConfigQosPolicy_from_service_property(&back.value, &service);
    EXPECT_TRUE(DDS_DiscoveryConfigQosPolicy_equals(&back.value, &policy.value));
}

// ---- XML save ---------------------------------------------------------------------------------------

std::string saveConfig(const DDS_DiscoveryConfigQosPolicy &policy, const DDS_DiscoveryConfigQosPolicy *base,
                       bool printPrivate, bool *failed = nullptr)
{
    // The whole element is larger than the shared helper's buffer.
    std::vector<char> buffer(1 << 17);
    // The context writes into the local buffer of 131072 bytes and does not own it, so the buffer
    // has to live until the context is finalized.
    VOXXMLSaveContext context {};
    EXPECT_TRUE(VOXXMLSaveContext_initialize(&context, buffer.data(), static_cast<uint32_t>(buffer.size())));
    DDS_DiscoveryConfigQosPolicy_save(&policy, base, printPrivate ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE, &context);
    // The error is read before the context is finalized. Callers that do not need it leave the
    // pointer out.
    if (failed != nullptr) {
        *failed = context.error != 0;
    }
    // The text is copied out of the buffer, which is gone after the return. After a failed save it
    // holds what was written up to that point.
    std::string text = buffer.data();
    VOXXMLSaveContext_finalize(&context);
    return text;
}

// Counts how often the needle occurs, which the tests use to count comment marks.
std::size_t occurrences(const std::string &text, const std::string &needle)
{
    std::size_t count = 0;
    // The search moves on by one character and not by the needle's length, so overlapping matches
    // count: "aa" is found twice in "aaa". The comment marks used here cannot overlap themselves.
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        ++count;
    }
    return count;
}

// Saves the defaults with private members off: the public members are written and the private ones
// are missing altogether.
TEST_F(QosDiscoveryConfig, SaveDefaultWithoutBase)
{
    Policy policy;
    // Starts as true, so the check below passes only if saveConfig has really stored the state of
    // the context.
    bool failed = true;
    const std::string text = saveConfig(policy.value, nullptr, false, &failed);
    EXPECT_FALSE(failed);
    // Private members are written inside XML comments, so the absence of a comment mark means that
    // none was written.
    EXPECT_EQ(text.find("<!--"), std::string::npos) << text;
    EXPECT_NE(text.find("<discovery_config>"), std::string::npos);
    EXPECT_NE(text.find("</discovery_config>"), std::string::npos);
    EXPECT_NE(text.find("<remote_participant_purge_kind>LIVELINESS_BASED_REMOTE_PARTICIPANT_PURGE<"),
              std::string::npos);
    EXPECT_NE(text.find("<builtin_discovery_plugins>DDS_DISCOVERYCONFIG_BUILTIN_SDP</builtin_discovery_plugins>"),
              std::string::npos);
    EXPECT_NE(text.find("<participant_message_reader_reliability_kind>BEST_EFFORT_RELIABILITY_QOS<"),
              std::string::npos);
    EXPECT_NE(text.find("<enabled_builtin_channels>DISCOVERYCONFIG_SERVICE_REQUEST_CHANNEL<"), std::string::npos);
    EXPECT_NE(text.find("<participant_configuration_writer_publish_mode>"), std::string::npos);
    EXPECT_EQ(text.find("sedp_rely_on_spdp_only"), std::string::npos);
    EXPECT_EQ(text.find("endpoint_plugin_redundancy_level"), std::string::npos);
    // Searched without brackets, so this also rules out the longer name of the reader's
    // fragmentation limits.
    EXPECT_EQ(text.find("participant_proxy_reader"), std::string::npos);
}

// With private members on, these elements are present but commented out, so a parser reading the
// file back will skip them.
TEST_F(QosDiscoveryConfig, SavePrivateMembersInComments)
{
    Policy policy;
    const std::string text = saveConfig(policy.value, nullptr, true);
    const char *commented[] = {
        "endpoint_plugin_redundancy_level",         "sedp_rely_on_spdp_only",
        "publication_writer_latency_budget",        "publication_writer_push_on_write",
        "subscription_writer_latency_budget",       "subscription_writer_push_on_write",
        "participant_state_writer",                 "participant_state_writer_latency_budget",
        "participant_state_writer_push_on_write",   "participant_state_writer_publish_mode",
        "participant_proxy_reader_fragmentation_resource_limits",
    };
    for (const char *name : commented) {
        // The closing bracket is part of the search. Without it, participant_state_writer would
        // also match participant_state_writer_publish_mode.
        const std::size_t at = text.find(std::string("<") + name + ">");
        ASSERT_NE(at, std::string::npos) << name;
        // Looks backwards from the tag for the nearest comment start and end. The tag is inside a
        // comment if the start is the later one: with a start at 100, an end at 40 and the tag at
        // 120 it is inside; with the start at 40 and the end at 100 it is not.
        const std::size_t open = text.rfind("<!--", at);
        const std::size_t close = text.rfind("-->", at);
        EXPECT_TRUE(open != std::string::npos && (close == std::string::npos || close < open)) << name;
    }
    // Equal counts show that every comment opened is also closed.
    EXPECT_EQ(occurrences(text, "<!--"), occurrences(text, "-->"));
    // The reader protocol's save comments each member of a commented reader.
    const std::size_t reader = text.find("<participant_proxy_reader>");
    ASSERT_NE(reader, std::string::npos);
    // XML comments cannot be nested, so this reader's own tag stays outside and the comment has to
    // open between the tag and the first member.
    EXPECT_LT(text.find("<!--", reader), text.find("<min_heartbeat_response_delay>", reader));
}

TEST_F(QosDiscoveryConfig, SaveAgainstBase)
{
    Policy base;
    // Two equal policies give no text, even with private members on. This includes the channels
    // element, which is otherwise written without a difference.
    EXPECT_EQ(saveConfig(base.value, &base.value, true), "");

    Policy policy;
    policy.value.initial_participant_announcements = 9;
    policy.value.sedp_rely_on_spdp_only = DDS_BOOLEAN_TRUE;  // differs from the default: written in a comment
    policy.value.participant_proxy_reader_fragmentation_resource_limits.max_fragmented_samples = 2048;
    // Private printing is off, yet the two private members changed above still appear, because
    // they differ from the base.
    const std::string text = saveConfig(policy.value, &base.value, false);
    EXPECT_NE(text.find("<initial_participant_announcements>9<"), std::string::npos) << text;
    EXPECT_NE(text.find("<enabled_builtin_channels>"), std::string::npos);  // always written
    EXPECT_EQ(text.find("new_remote_participant_announcements"), std::string::npos);
    EXPECT_EQ(text.find("builtin_discovery_plugins"), std::string::npos);
    // Searched with the closing bracket, so it matches the opening and the closing tag of this
    // element but not longer names that begin the same way.
    EXPECT_EQ(text.find("publication_writer>"), std::string::npos);
    EXPECT_NE(text.find("<sedp_rely_on_spdp_only>true<"), std::string::npos);
    EXPECT_NE(text.find("<max_fragmented_samples>2048<"), std::string::npos);
    // Inside the changed limits element the unchanged fields are left out too.
    EXPECT_EQ(text.find("<initial_fragmented_samples>"), std::string::npos);
    // One comment for the SPDP-only flag and one for the fragmentation limits. The limits are
    // commented as a whole and not field by field.
    EXPECT_EQ(occurrences(text, "<!--"), 2u);
}

// The mask is saved as names joined by a bar, and a pair that has a combined name uses it.
TEST_F(QosDiscoveryConfig, SavePluginMasksAsNamesTheReaderCombines)
{
    // Each bit has a name: 1 is SPDP, 2 SEDP, 4 EDS, 8 DPSE and 16 SPDP2. The mask 0x3 is written
    // as SDP and not as its two parts, and 0x7 as SDP and EDS. 0x12 has no SPDP bit, so SEDP is
    // named by itself next to SPDP2. The brackets around each text make sure that the whole
    // content matches, and not just a part of it.
    struct Case {
        DDS_Long mask;
        const char *text;
    } cases[] = {
        {0x3, ">DDS_DISCOVERYCONFIG_BUILTIN_SDP<"},
        {0x12, ">DDS_DISCOVERYCONFIG_BUILTIN_SEDP|DDS_DISCOVERYCONFIG_BUILTIN_SPDP2<"},
        {0x1, ">DDS_DISCOVERYCONFIG_BUILTIN_SPDP<"},
        {0x9, ">DDS_DISCOVERYCONFIG_BUILTIN_SPDP|DPSE<"},
        {0x7, ">DDS_DISCOVERYCONFIG_BUILTIN_SDP|DDS_DISCOVERYCONFIG_BUILTIN_EDS<"},
        {0x0, ">DDS_DISCOVERYCONFIG_BUILTIN_PLUGIN_MASK_NONE<"},
    };
    for (const Case &c : cases) {
        Policy policy;
        policy.value.builtin_discovery_plugins = c.mask;
        // The label prints the mask in decimal, so a failure of 0x12 is shown as 18.
        EXPECT_NE(saveConfig(policy.value, nullptr, false).find(c.text), std::string::npos) << c.mask;
    }
}

// The save has no text for a value outside the known ones, so it fails and names the field.
TEST_F(QosDiscoveryConfig, SaveRefusesUnknownEnumerations)
{
    // The channel mask 1 is a real bit pattern but not one of the accepted masks, and it is
    // refused here just as in the consistency check.
    struct Case {
        const char *what;
        std::function<void(Config &)> change;
        const char *field;
    } cases[] = {
        {"purge kind", [](Config &c) { c.remote_participant_purge_kind = static_cast<DDS_RemoteParticipantPurgeKind>(5); },
         "remote_participant_purge_kind"},
        {"reliability kind",
         [](Config &c) { c.participant_message_reader_reliability_kind = static_cast<DDS_ReliabilityQosPolicyKind>(7); },
         "participant_message_reader_reliability_kind"},
        {"channels", [](Config &c) { c.enabled_builtin_channels = 1; }, "enabled_builtin_channels"},
    };
    for (const Case &c : cases) {
        Policy policy;
        c.change(policy.value);
        testsupport::LogCapture log;
        // Starts as false, so a true value must come from the context's error.
        bool failed = false;
        const std::string text = saveConfig(policy.value, nullptr, false, &failed);
        EXPECT_TRUE(failed) << c.what;
        // The missing end tag shows that the save stopped at the bad field. The text is incomplete
        // after a failure and must not be used.
        EXPECT_EQ(text.find("</discovery_config>"), std::string::npos) << c.what;
        // The message names the element and the field, which tells which of the three values was
        // refused.
        EXPECT_TRUE(log.contains(std::string("found inconsistent entity discovery_config, field ") + c.field))
                << c.what << ": " << log.joined();
    }
}

}  // namespace
