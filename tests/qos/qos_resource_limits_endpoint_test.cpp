// Reader and writer resource limits: removal-kind parsing, the consistency rules, the core
// conversions (with the loaned-sample growth derived from the writer's limits) and the XML saves.
#include <string>

#include "common/dds_log.h"
#include "dave/qos/dave_qos_endpoint.h"
#include "redevadi/qos/dds_c_qos_resource_limits_endpoint.h"
#include "log/log_common.h"
#include "test_qos_support.h"

// Checks reader and writer resource limits: which values the consistency functions accept, what
// reaches the core records and returns from them, and what the XML save writes. Nearly every test
// takes a default policy from readerDefault or writerDefault, changes a few members and looks at
// the result together with the captured log. Long rule sets are tables whose rows each start from
// fresh defaults, so a row shows the effect of its own change. The log mask declared here is
// global, and the one test that changes it restores it.
extern "C" uint32_t DDSLog_g_instrumentationMask;

namespace {

// Adds no state of its own. The policies in these tests are plain values that need no initialize
// or finalize step, so the base fixture is enough.
class QosEndpointLimits : public testsupport::HeapCheckedTest {};

// Returns a separate copy on every call, so a test or table row can change it without affecting
// another.
DDS_DataReaderResourceLimitsQosPolicy readerDefault()
{
    DDS_DataReaderResourceLimitsQosPolicy policy;
    DDS_DataReaderResourceLimitsQosPolicy_get_default(&policy);
    return policy;
}
DDS_DataWriterResourceLimitsQosPolicy writerDefault()
{
    DDS_DataWriterResourceLimitsQosPolicy policy;
    DDS_DataWriterResourceLimitsQosPolicy_get_default(&policy);
    return policy;
}

TEST_F(QosEndpointLimits, RemovalKindParse)
{
    // Matching ignores case and accepts the name with or without the DDS_ prefix, but the rest
    // must be complete: ANY_INSTANCE is refused although a valid name starts with it. An empty
    // text is refused too.
    struct Case {
        const char *text;
        bool ok;
        DDS_Long kind;
    } cases[] = {
        {"empty_instance_removal", true, 1},
        {"DDS_ANY_INSTANCE_REMOVAL", true, 3},
        {"Fully_Processed_Instance_Removal", true, 2},
        {"dds_no_instance_removal", true, 0},
        {"ANY_INSTANCE", false, 7},
        {"", false, 7},
    };
    for (const Case &c : cases) {
        // The value 7 lies outside the four kinds, so it shows that a failed parse leaves the
        // output alone. Each failure also logs exactly one message.
        auto kind = static_cast<DDS_DataReaderInstanceRemovalKind>(7);
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_DataReaderInstanceRemovalKind_parse(&kind, c.text) != 0, c.ok) << c.text;
        EXPECT_EQ(kind, c.kind) << c.text;
        EXPECT_EQ(log.count(), c.ok ? 0u : 1u) << c.text;
    }
    // Both name tables are indexed by the numeric kind, one without the DDS_ prefix and one with
    // it, so their order has to follow the enum.
    EXPECT_STREQ(DDS_DATAREADER_INSTANCE_REMOVAL_KIND_NAME[2], "FULLY_PROCESSED_INSTANCE_REMOVAL");
    EXPECT_STREQ(DDS_DATAREADER_INSTANCE_REMOVAL_KIND_NAME_OLD_REPRESENTATION[0], "DDS_NO_INSTANCE_REMOVAL");
}

TEST_F(QosEndpointLimits, ReaderConsistencyTable)
{
    using P = DDS_DataReaderResourceLimitsQosPolicy;
    // The change function edits a default policy, and the message is a fragment of the expected
    // log line. The word policy marks a value outside its own range, and policies marks two
    // members that contradict each other. The newline at the end of some fragments keeps
    // max_remote_writers apart from longer names that begin the same way.
    struct Case {
        const char *what;
        void (*change)(P &);
        bool expected;
        const char *message;
    } cases[] = {
        {"default", [](P &) {}, true, ""},
        {"max_remote_writers 0", [](P &p) { p.max_remote_writers = 0; }, false, "policy: max_remote_writers\n"},
        {"max_remote_writers above", [](P &p) { p.max_remote_writers = 1000001; }, false, "policy: max_remote_writers\n"},
        {"per instance 1025", [](P &p) { p.max_remote_writers_per_instance = 1025; }, false,
         "policy: max_remote_writers_per_instance\n"},
        {"per instance above writers",
         [](P &p) {
             // A value of 5 is far below the refused 1025 of the row above, so this row fails only
             // because it exceeds the 4 writers.
             p.max_remote_writers = 4;
             p.max_remote_writers_per_instance = 5;
         },
         false, "policies: max_remote_writers_per_instance and max_remote_writers"},
        {"max_infos 0", [](P &p) { p.max_infos = 0; }, false, "inconsistent QoS policy: max_info\n"},
        {"initial writers above max",
         [](P &p) {
             // The per-sample limit is lowered as well. Its default is above 2, as the later row
             // with two writers shows, and it would otherwise break its own rule against a single
             // writer.
             p.max_remote_writers = 1;
             p.max_remote_writers_per_sample = 1;
         },
         false, "policies: initial_remote_writers and max_remote_writers"},
        {"initial infos above max", [](P &p) { p.max_infos = 8; }, false, "policies: initial_infos and max_infos"},
        {"outstanding reads 65537", [](P &p) { p.max_outstanding_reads = 65537; }, false,
         "policy: max_outstanding_reads"},
        {"samples per read 0", [](P &p) { p.max_samples_per_read = 0; }, false, "policy: max_samples_per_read"},
        {"fragmented initial above max", [](P &p) { p.initial_fragmented_samples = 1025; }, false,
         "policies: initial_fragmented_samples and max_fragmented_samples"},
        {"fragmented zero", [](P &p) {
             // Zero is a valid maximum here. The initial count may not exceed the maximum, so it
             // goes to 0 along with it, as does the limit per remote writer.
             p.max_fragmented_samples = 0;
             p.initial_fragmented_samples = 0;
             p.max_fragmented_samples_per_remote_writer = 0;
         }, true, ""},
        {"fragments per sample 0", [](P &p) { p.max_fragments_per_sample = 0; }, false,
         "policy: max_fragments_per_sample"},
        {"total instances auto length", [](P &p) { p.max_total_instances = DDS_LENGTH_AUTO; }, true, ""},
        {"total instances -3", [](P &p) { p.max_total_instances = -3; }, false, "policy: max_total_instances"},
        {"virtual writers 3 over 2",
         [](P &p) {
             // The initial count of 3 is tested against the maximum of 2, the same rule that
             // applies to remote writers, infos and fragmented samples.
             p.initial_remote_virtual_writers = 3;
             p.max_remote_virtual_writers = 2;
         },
         false, "policies: initial_remote_virtual_writers and max_remote_virtual_writers"},
        {"virtual per instance above virtual",
         [](P &p) {
             p.max_remote_virtual_writers = 2;
             p.max_remote_virtual_writers_per_instance = 3;
         },
         false, "policies: max_remote_virtual_writers_per_instance and max_remote_virtual_writers"},
        {"query filters 33", [](P &p) { p.max_query_condition_filters = 33; }, false,
         "policy: max_query_condition_filters"},
        {"writers per sample above writers", [](P &p) { p.max_remote_writers = 2; }, false,
         "policies: max_remote_writers_per_sample and max_remote_writers"},
        {"app ack length 32769", [](P &p) { p.max_app_ack_response_length = 32769; }, false,
         "policy: max_app_ack_response_length"},
        {"topic queries 0", [](P &p) { p.initial_topic_queries = 0; }, false, "policy: initial_topic_queries"},
        {"autopurge zero", [](P &p) { p.autopurge_remote_not_alive_writer_delay = {0, 0}; }, false,
         "autopurge_remote_not_alive_writer_delay (sec: 0, nanosec: 0) is less than or equal to zero."},
        {"autopurge negative", [](P &p) { p.autopurge_remote_not_alive_writer_delay = {-2, 0}; }, false,
         "(sec: -2, nanosec: 0) is less than or equal to zero."},
    };
    for (const Case &c : cases) {
        // Defaults are taken anew for every row; with a shared policy the first bad value would
        // make all later rows fail.
        P policy = readerDefault();
        c.change(policy);
        qostest::expectCheck(qostest::check([&] {
                                 // TRUE means that instance state consistency is enabled. The
                                 // notice test below shows what FALSE adds for a positive
                                 // autopurge delay.
                                 return DDS_DataReaderResourceLimitsQosPolicy_is_consistentI(&policy,
                                                                                            DDS_BOOLEAN_TRUE) != 0;
                             }),
                             c.expected, c.message, c.what);
    }
}

TEST_F(QosEndpointLimits, ReaderNestedAllocationFailsWithTwoMessages)
{
    auto policy = readerDefault();
    // The initial count of 5 exceeds the maximum of 2. Two messages are expected: the nested
    // allocation check reports its own failure, and the reader check then adds the name of the
    // member it was testing.
    policy.shmem_ref_transfer_mode_attached_segment_allocation = {5, 2, 1};
    testsupport::LogCapture log;
    EXPECT_FALSE(DDS_DataReaderResourceLimitsQosPolicy_is_consistentI(&policy, DDS_BOOLEAN_TRUE));
    ASSERT_EQ(log.count(), 2u);
    EXPECT_TRUE(log.contains("inconsistent QoS policy: shmem_ref_transfer_mode_attached_segment_allocation"));
}

TEST_F(QosEndpointLimits, ReaderPositiveAutopurgeWithoutConsistencyIsANotice)
{
    // The fixture does not look after the mask, so the test saves it here and puts it back as its
    // last step. The notice uses the local level, which has to be on for it to be captured.
    const uint32_t mask = DDSLog_g_instrumentationMask;
    DDSLog_g_instrumentationMask |= VOX_LOG_BIT_LOCAL;
    auto policy = readerDefault();
    policy.autopurge_remote_not_alive_writer_delay = {1, 0};
    {
        // Each block has its own capture, so the second count starts from zero and is not affected
        // by the notice of the first.
        testsupport::LogCapture log;
        // The delay has no effect without instance state consistency, but that is not an error:
        // the check still returns true and only logs a notice. With consistency enabled, the same
        // delay of one second passes silently.
        EXPECT_TRUE(DDS_DataReaderResourceLimitsQosPolicy_is_consistentI(&policy, DDS_BOOLEAN_FALSE));
        ASSERT_EQ(log.count(), 1u);
        EXPECT_EQ(log.lines()[0].level, VOX_LOG_BIT_LOCAL);
        EXPECT_TRUE(log.contains("Setting non-default value for autopurge_remote_not_alive_writer_delay (sec: 1, "
                                 "nanosec: 0) while Instance State Consistency is disabled will have no effect."));
    }
    {
        testsupport::LogCapture log;
        EXPECT_TRUE(DDS_DataReaderResourceLimitsQosPolicy_is_consistentI(&policy, DDS_BOOLEAN_TRUE));
        EXPECT_EQ(log.count(), 0u);
    }
    DDSLog_g_instrumentationMask = mask;
}

TEST_F(QosEndpointLimits, ReaderCoreRoundTripKeepsIncrements)
{
    auto policy = readerDefault();
    policy.max_remote_writers = 40;
    policy.initial_remote_writers = 4;
    policy.disable_fragmentation_support = DDS_BOOLEAN_TRUE;
    // A special value rather than a count. The conversion hands it to the core as it is and does
    // not work out a number for it.
    policy.max_total_instances = DDS_LENGTH_AUTO;
    policy.shmem_ref_transfer_mode_attached_segment_allocation = {2, 8, 2};
    policy.instance_replacement.alive_instance_removal = DDS_ANY_INSTANCE_REMOVAL;
    // The seconds are checked directly in the core record below; the half second is covered by the
    // final comparison after the round trip.
    policy.autopurge_remote_virtual_writer_delay = {3, 500000000};

    DAVEReaderResourceLimitsQosPolicy core {};
    // The reader policy has no increment for remote writers, so the conversion must leave the one
    // already in the core record. Setting 77 beforehand makes an overwrite visible, which means
    // callers have to fill increments themselves.
    core.remoteWriterAllocation.increment = 77;
    DDS_DataReaderResourceLimitsQosPolicy_to_presentation_qos_policy(&policy, &core);
    EXPECT_EQ(core.remoteWriterAllocation.initial, 4);
    EXPECT_EQ(core.remoteWriterAllocation.maximal, 40);
    EXPECT_EQ(core.remoteWriterAllocation.increment, 77);  // the caller's
    EXPECT_EQ(core.disableFragmentationSupport, 1);
    EXPECT_EQ(core.maxTotalInstances, DDS_LENGTH_AUTO);
    EXPECT_EQ(core.attachedSegmentAllocation.initial, 2);
    EXPECT_EQ(core.attachedSegmentAllocation.maximal, 8);
    EXPECT_EQ(core.aliveInstanceRemoval, 3);
    // This member was not set above, so the 1 is the default, empty instance removal, converted
    // like the kinds that were set.
    EXPECT_EQ(core.noWritersInstanceRemoval, 1);
    EXPECT_EQ(core.autopurgeRemoteVirtualWriterDelay.sec, 3);

    DDS_DataReaderResourceLimitsQosPolicy back {};
    DDS_DataReaderResourceLimitsQosPolicy_from_presentation_qos_policy(&back, &core);
    // Equality covers every change made above, so a member dropped in either direction shows up
    // here even without a check of its own.
    EXPECT_TRUE(DDS_DataReaderResourceLimitsQosPolicy_equals(&back, &policy));
}

TEST_F(QosEndpointLimits, ReaderEqualsCoversNestedRecords)
{
    auto a = readerDefault();
    auto b = readerDefault();
    EXPECT_TRUE(DDS_DataReaderResourceLimitsQosPolicy_equals(&a, &b));
    EXPECT_TRUE(DDS_DataReaderResourceLimitsQosPolicy_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_DataReaderResourceLimitsQosPolicy_equals(&a, nullptr));
    EXPECT_FALSE(DDS_DataReaderResourceLimitsQosPolicy_equals(nullptr, &a));
    // This relies on the default for disposed instances being something other than no removal;
    // otherwise the change would be no difference.
    b.instance_replacement.disposed_instance_removal = DDS_NO_INSTANCE_REMOVAL;
    EXPECT_FALSE(DDS_DataReaderResourceLimitsQosPolicy_equals(&a, &b));
    // Resetting b before each change leaves a single differing member, so each comparison proves
    // that this member is looked at, including those inside nested records.
    b = a;
    b.max_total_instances = 10;
    EXPECT_FALSE(DDS_DataReaderResourceLimitsQosPolicy_equals(&a, &b));
    b = a;
    b.shmem_ref_transfer_mode_attached_segment_allocation.max_count = 5;
    EXPECT_FALSE(DDS_DataReaderResourceLimitsQosPolicy_equals(&a, &b));
    b = a;
    b.autopurge_remote_virtual_writer_delay = {5, 0};
    EXPECT_FALSE(DDS_DataReaderResourceLimitsQosPolicy_equals(&a, &b));
}

TEST_F(QosEndpointLimits, ReaderSave)
{
    auto policy = readerDefault();
    auto base = readerDefault();
    // Nothing differs from the base, so not even the enclosing element is written.
    EXPECT_EQ(qostest::saveToString([&](VOXXMLSaveContext *c) {
                  DDS_DataReaderResourceLimitsQosPolicy_save(&policy, &base, c);
              }).text,
              "");

    policy.max_infos = 64;
    policy.max_total_instances = DDS_LENGTH_AUTO;
    policy.instance_replacement.no_writers_instance_removal = DDS_FULLY_PROCESSED_INSTANCE_REMOVAL;
    const auto saved = qostest::saveToString([&](VOXXMLSaveContext *c) {
        DDS_DataReaderResourceLimitsQosPolicy_save(&policy, &base, c);
    });
    EXPECT_FALSE(saved.failed);
    EXPECT_NE(saved.text.find("<max_infos>64</max_infos>"), std::string::npos) << saved.text;
    // Special values are saved by name. This member has two of them: LENGTH_AUTO here and
    // AUTO_MAX_TOTAL_INSTANCES for the default in the full save below.
    EXPECT_NE(saved.text.find("<max_total_instances>LENGTH_AUTO</max_total_instances>"), std::string::npos);
    EXPECT_NE(saved.text.find("<no_writers_instance_removal>FULLY_PROCESSED_INSTANCE_REMOVAL</"
                              "no_writers_instance_removal>"),
              std::string::npos);
    EXPECT_EQ(saved.text.find("<alive_instance_removal>"), std::string::npos);  // equal to the base's
    EXPECT_EQ(saved.text.find("<disposed_instance_removal>"), std::string::npos);
    // The search text has no angle brackets, so it also rules out the per-instance and per-sample
    // members, whose names begin the same way.
    EXPECT_EQ(saved.text.find("max_remote_writers"), std::string::npos);

    // Without a base: every member, the special values by name and in their forms.
    const auto full = qostest::saveToString([&](VOXXMLSaveContext *c) {
        DDS_DataReaderResourceLimitsQosPolicy_save(&base, nullptr, c);
    });
    EXPECT_NE(full.text.find("<max_remote_writers>LENGTH_UNLIMITED</max_remote_writers>"), std::string::npos);
    EXPECT_NE(full.text.find("<max_total_instances>AUTO_MAX_TOTAL_INSTANCES</max_total_instances>"),
              std::string::npos);
    // The order of the elements is fixed: the virtual writer delay, then the shared memory
    // allocation, then instance replacement. A missing left-hand element fails as well, because
    // npos is the largest position.
    EXPECT_LT(full.text.find("autopurge_remote_virtual_writer_delay"),
              full.text.find("shmem_ref_transfer_mode_attached_segment_allocation"));
    EXPECT_LT(full.text.find("shmem_ref_transfer_mode_attached_segment_allocation"),
              full.text.find("<instance_replacement>"));

    // A removal kind without a text fails the whole save.
    policy.instance_replacement.alive_instance_removal = static_cast<DDS_DataReaderInstanceRemovalKind>(9);
    testsupport::LogCapture log;
    const auto bad = qostest::saveToString([&](VOXXMLSaveContext *c) {
        DDS_DataReaderResourceLimitsQosPolicy_save(&policy, &base, c);
    });
    EXPECT_TRUE(bad.failed);
    // The message names the nested instance_replacement record and not the whole policy, which
    // points directly at the bad kind.
    EXPECT_TRUE(log.contains("found inconsistent entity instance_replacement, field alive_instance_removal"));
    // Writing stops before the closing tag, so text from a failed save is incomplete and only the
    // failed flag tells a caller so.
    EXPECT_EQ(bad.text.find("</reader_resource_limits>"), std::string::npos);
}

TEST_F(QosEndpointLimits, WriterConsistencyTable)
{
    using P = DDS_DataWriterResourceLimitsQosPolicy;
    // Rows at the edges show the ranges. For max_remote_reader_filters 0 and 2147483645 pass,
    // while 2147483646 and -2 fail; its default of -1 passes as well. A maximum below its initial
    // count is reported with both names, except for virtual writers, where the two are not
    // compared.
    struct Case {
        const char *what;
        void (*change)(P &);
        bool expected;
        const char *message;
    } cases[] = {
        {"default", [](P &) {}, true, ""},
        {"blocking threads 0", [](P &p) { p.initial_concurrent_blocking_threads = 0; }, false,
         "policy: initial_concurrent_blocking_threads"},
        {"blocking max below initial",
         [](P &p) {
             // Here 3 is a problem only next to the initial count of 4.
             p.initial_concurrent_blocking_threads = 4;
             p.max_concurrent_blocking_threads = 3;
         },
         false, "policies: max_concurrent_blocking_threads and initial_concurrent_blocking_threads"},
        {"blocking max 10001", [](P &p) { p.max_concurrent_blocking_threads = 10001; }, false,
         "policy: max_concurrent_blocking_threads"},
        {"reader filters 0", [](P &p) { p.max_remote_reader_filters = 0; }, true, ""},
        {"reader filters 2147483645", [](P &p) { p.max_remote_reader_filters = 2147483645; }, true, ""},
        {"reader filters 2147483646", [](P &p) { p.max_remote_reader_filters = 2147483646; }, false,
         "policy: max_remote_reader_filters"},
        {"reader filters -2", [](P &p) { p.max_remote_reader_filters = -2; }, false,
         "policy: max_remote_reader_filters"},
        {"batches below initial", [](P &p) { p.max_batches = 7; }, false, "policies: max_batches and initial_batches"},
        {"initial batches 0", [](P &p) { p.initial_batches = 0; }, false, "policy: initial_batches"},
        {"initial virtual writers unlimited", [](P &p) { p.initial_virtual_writers = -1; }, true, ""},
        {"initial virtual above max is not compared",
         [](P &p) {
             // Ten initial against at most two is accepted: a caller who needs this order kept
             // must compare the two members itself.
             p.initial_virtual_writers = 10;
             p.max_virtual_writers = 2;
         },
         true, ""},
        {"remote readers 0", [](P &p) { p.max_remote_readers = 0; }, false, "policy: max_remote_readers"},
        {"app ack readers 0", [](P &p) { p.max_app_ack_remote_readers = 0; }, false,
         "policy: max_app_ack_remote_readers"},
        {"active queries below initial",
         [](P &p) {
             p.initial_active_topic_queries = 5;
             p.max_active_topic_queries = 4;
         },
         false, "policies: max_active_topic_queries and initial_active_topic_queries"},
        {"cookie and kind are not tested",
         [](P &p) {
             // Passing this check says nothing about these two members. An unknown replacement
             // kind is refused later, by the conversion to the core and by the save, as the tests
             // below show.
             p.cookie_max_length = -7;
             p.instance_replacement = static_cast<DDS_DataWriterResourceLimitsInstanceReplacementKind>(9);
         },
         true, ""},
    };
    for (const Case &c : cases) {
        P policy = writerDefault();
        c.change(policy);
        qostest::expectCheck(
                qostest::check([&] { return DDS_DataWriterResourceLimitsQosPolicy_is_consistentI(&policy) != 0; }),
                c.expected, c.message, c.what);
    }
    P policy = writerDefault();
    policy.writer_loaned_sample_allocation = {5, 2, 1};
    testsupport::LogCapture log;
    EXPECT_FALSE(DDS_DataWriterResourceLimitsQosPolicy_is_consistentI(&policy));
    // As with the reader's nested allocation, the first message comes from the allocation itself
    // and the second names the member that holds it.
    EXPECT_EQ(log.count(), 2u);
    EXPECT_TRUE(log.contains("inconsistent QoS policy: writer_loaned_sample_allocation"));
}

TEST_F(QosEndpointLimits, WriterLoanedSampleGrowthFromTheWriterLimits)
{
    // Each AUTO count is derived from the writer's limits. Initial becomes initial_samples + 1, so
    // 10 gives 11. Maximal becomes max_samples + 1, so 100 gives 101, while unlimited stays -1.
    // The increment equals the resulting initial count, or 0 when initial and maximal are equal,
    // as with 11 and 11, since there is no room to grow. With initial set to 4, the increment is 4
    // too.
    struct Case {
        DDS_AllocationSettings_t loaned;
        DDS_Long max_samples;
        DDS_Long initial_samples;
        DAVEGrowthProperty expected;
    } cases[] = {
        {{DDS_AUTO_COUNT, DDS_AUTO_COUNT, DDS_AUTO_COUNT}, 100, 10, {11, 101, 11}},
        {{DDS_AUTO_COUNT, DDS_AUTO_COUNT, DDS_AUTO_COUNT}, DDS_LENGTH_UNLIMITED, 32, {33, -1, 33}},
        {{DDS_AUTO_COUNT, DDS_AUTO_COUNT, DDS_AUTO_COUNT}, 10, 10, {11, 11, 0}},
        {{4, DDS_AUTO_COUNT, DDS_AUTO_COUNT}, 100, 10, {4, 101, 4}},
        {{4, 8, 2}, 100, 10, {4, 8, 2}},  // set members are copied, not multiplied
    };
    for (const Case &c : cases) {
        auto policy = writerDefault();
        policy.writer_loaned_sample_allocation = c.loaned;
        // Only the first and fourth values, the maximum and initial samples, vary by row; the
        // others are held constant.
        DDS_ResourceLimitsQosPolicy limits {c.max_samples, -1, -1, c.initial_samples, 32, 1};
        DAVEWriterResourceLimitsQosPolicy core {};
        EXPECT_EQ(DDS_DataWriterResourceLimitsQosPolicy_to_presentation_qos_policy(&policy, &core, &limits),
                  DDS_RETCODE_OK);
        EXPECT_EQ(core.loanedSampleAllocation.initial, c.expected.initial) << c.max_samples;
        EXPECT_EQ(core.loanedSampleAllocation.maximal, c.expected.maximal) << c.max_samples;
        EXPECT_EQ(core.loanedSampleAllocation.increment, c.expected.increment) << c.max_samples;
    }
}

TEST_F(QosEndpointLimits, WriterCoreConversionAndUnknownKinds)
{
    auto policy = writerDefault();
    policy.instance_replacement = DDS_ALIVE_OR_DISPOSED_INSTANCE_REPLACEMENT;
    policy.autoregister_instances = DDS_BOOLEAN_TRUE;
    policy.max_batches = 64;
    // Explicit counts are needed for the round trip. AUTO would reach the core as numbers, 11, 101
    // and 11 with the limits below, and those would come back instead of AUTO and break the
    // equality.
    policy.writer_loaned_sample_allocation = {4, 8, 2};
    DDS_ResourceLimitsQosPolicy limits {100, -1, -1, 10, 32, 1};
    DAVEWriterResourceLimitsQosPolicy core {};
    ASSERT_EQ(DDS_DataWriterResourceLimitsQosPolicy_to_presentation_qos_policy(&policy, &core, &limits),
              DDS_RETCODE_OK);
    EXPECT_EQ(core.instanceReplacementKind, 5);
    EXPECT_EQ(core.autoregisterInstances, 1);
    // Starts from defaults that differ from the policy, so equality proves that the values came
    // from the core.
    DDS_DataWriterResourceLimitsQosPolicy back = writerDefault();
    ASSERT_EQ(DDS_DataWriterResourceLimitsQosPolicy_from_presentation_qos_policy(&back, &core), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_DataWriterResourceLimitsQosPolicy_equals(&back, &policy));

    // An unknown kind: the core's kind untouched, the rest converted, BAD_PARAMETER.
    policy.instance_replacement = static_cast<DDS_DataWriterResourceLimitsInstanceReplacementKind>(6);
    // A second change next to the bad kind, to show that the other members are still converted
    // although the call reports an error.
    policy.max_batches = 99;
    {
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_DataWriterResourceLimitsQosPolicy_to_presentation_qos_policy(&policy, &core, &limits),
                  DDS_RETCODE_BAD_PARAMETER);
        EXPECT_TRUE(log.contains("unexpected DataWriterResourceLimitsInstanceReplacementKind"));
    }
    // The 5 is left from the successful conversion above, while maxBatches already has its new
    // value. After BAD_PARAMETER the record is therefore a mixture of old kind and new members,
    // not the untouched original.
    EXPECT_EQ(core.instanceReplacementKind, 5);
    EXPECT_EQ(core.maxBatches, 99);

    // The reverse direction follows the same rule: back keeps the kind from its first conversion
    // and still takes the 99 batches from the core.
    core.instanceReplacementKind = -1;
    {
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_DataWriterResourceLimitsQosPolicy_from_presentation_qos_policy(&back, &core),
                  DDS_RETCODE_BAD_PARAMETER);
        EXPECT_TRUE(log.contains("unexpected DAVEInstanceReplacementPolicy kind"));
    }
    EXPECT_EQ(back.instance_replacement, DDS_ALIVE_OR_DISPOSED_INSTANCE_REPLACEMENT);
    EXPECT_EQ(back.max_batches, 99);
}

TEST_F(QosEndpointLimits, WriterSavePrivateCookieAndKinds)
{
    const auto base = writerDefault();
    // Wraps the save so that each case names only what varies: the policy, the base, where null
    // means write everything, and whether private members are included.
    auto save = [&](const DDS_DataWriterResourceLimitsQosPolicy &policy, const DDS_DataWriterResourceLimitsQosPolicy *b,
                    bool print_private) {
        return qostest::saveToString([&](VOXXMLSaveContext *c) {
            DDS_DataWriterResourceLimitsQosPolicy_save(&policy, b, print_private ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE,
                                                       c);
        });
    };
    auto policy = writerDefault();
    // A value that differs from the default is written even without the private flag, so a changed
    // private setting is not lost; the output also contains an XML comment.
    policy.cookie_max_length = 256;
    auto saved = save(policy, &base, false);
    EXPECT_NE(saved.text.find("<!--"), std::string::npos) << saved.text;
    EXPECT_NE(saved.text.find("<cookie_max_length>256</cookie_max_length>"), std::string::npos) << saved.text;

    // At its default the cookie length is written only with the private flag.
    const auto plain = save(base, nullptr, false);
    EXPECT_EQ(plain.text.find("cookie_max_length"), std::string::npos);
    EXPECT_NE(plain.text.find("<instance_replacement>UNREGISTERED_INSTANCE_REPLACEMENT</instance_replacement>"),
              std::string::npos);
    // Here -1 is saved as a number, whereas the cookie length below is saved as LENGTH_UNLIMITED,
    // so the form depends on the member and not only on the value.
    EXPECT_NE(plain.text.find("<max_remote_reader_filters>-1</max_remote_reader_filters>"), std::string::npos);
    const auto withPrivate = save(base, nullptr, true);
    EXPECT_NE(withPrivate.text.find("<cookie_max_length>LENGTH_UNLIMITED</cookie_max_length>"), std::string::npos)
            << withPrivate.text;
    // Even as a private member the cookie length has a fixed place, before
    // replace_empty_instances, and autoregister_instances comes before the replacement kind.
    EXPECT_LT(withPrivate.text.find("cookie_max_length"), withPrivate.text.find("replace_empty_instances"));
    EXPECT_LT(withPrivate.text.find("autoregister_instances"), withPrivate.text.find("<instance_replacement>"));

    policy = writerDefault();
    // The kind has no text to write, so the save fails, names the member in the log and leaves out
    // the closing tag, just as the reader's save does.
    policy.instance_replacement = static_cast<DDS_DataWriterResourceLimitsInstanceReplacementKind>(8);
    testsupport::LogCapture log;
    const auto bad = save(policy, &base, false);
    EXPECT_TRUE(bad.failed);
    EXPECT_TRUE(log.contains("found inconsistent entity writer_resource_limits, field instance_replacement"));
    EXPECT_EQ(bad.text.find("</writer_resource_limits>"), std::string::npos);
}

}  // namespace
