// System and participant resource limits: defaults, consistency rules, the immutability of the
// system limits, XML saves with private members, and the conversions into the core's participant,
// service, discovery, liveliness and plug-in manager properties.
#include <string>

#include "common/dds_log.h"
#include "dave/qos/dave_qos_participant_limits.h"
#include "redevadi/qos/dds_c_qos_participant_limits.h"
#include "log/log_common.h"
#include "test_qos_support.h"
#include "zizo/zizo_worker.h"

// Declared with C linkage so that the name matches the C library's variable; the type object test
// changes it for the length of one check.
extern "C" uint32_t DDSLog_g_instrumentationMask;

namespace {

using Limits = DDS_DomainParticipantResourceLimitsQosPolicy;

// The fixture adds no members: each test builds its own limits, so no state passes from one test
// to another.
class QosParticipantLimits : public testsupport::HeapCheckedTest {};

// Gives a test a full set of defaults by value. Tests change a few fields of their own copy and
// duplicate it by plain assignment, with no finalize call.
Limits limitsDefault()
{
    Limits policy;
    DDS_DomainParticipantResourceLimitsQosPolicy_get_default(&policy);
    return policy;
}

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

TEST_F(QosParticipantLimits, SystemLimitsConsistency)
{
    struct Case {
        // Written as {max, initial}. The maximum may run from 1 to 261120, and the initial count
        // from 1 up to that maximum, so with {100, 200} the reported range ends at 100.
        DDS_SystemResourceLimitsQosPolicy policy;
        bool expected;
        const char *message;
    } cases[] = {
        {{261120, 1024}, true, ""},
        {{1, 1}, true, ""},
        {{261121, 1}, false, "max_objects_per_thread is 261121, expected range: 1 to 261120"},
        {{0, 1}, false, "max_objects_per_thread is 0"},
        {{100, 200}, false, "initial_objects_per_thread is 200, expected range: 1 to 100"},
        {{100, 0}, false, "initial_objects_per_thread is 0"},
    };
    for (const Case &c : cases) {
        qostest::expectCheck(qostest::check([&] { return DDS_SystemResourceLimitsQosPolicy_is_consistentI(&c.policy); }),
                             c.expected, c.message, std::to_string(c.policy.max_objects_per_thread));
    }
}

// The last argument says whether the limits are already in use. The same difference passes before
// that point and fails after it, with a message naming the changed member.
TEST_F(QosParticipantLimits, SystemLimitsImmutableOnceInUse)
{
    DDS_SystemResourceLimitsQosPolicy current;
    DDS_SystemResourceLimitsQosPolicy_get_default(&current);
    DDS_SystemResourceLimitsQosPolicy requested = current;
    // The initial count alone differs in the first two checks.
    requested.initial_objects_per_thread = 10;
    qostest::expectCheck(qostest::check([&] {
                             return DDS_SystemResourceLimitsQosPolicy_check_immutableI(&current, &requested,
                                                                                       DDS_BOOLEAN_FALSE);
                         }),
                         true, "", "not in use");
    qostest::expectCheck(qostest::check([&] {
                             return DDS_SystemResourceLimitsQosPolicy_check_immutableI(&current, &requested,
                                                                                       DDS_BOOLEAN_TRUE);
                         }),
                         false, "immutable policy resource_limits.initial_objects_per_thread", "initial");
    // Starting again from the current values leaves the maximum as the single difference, so the
    // message must name that member.
    requested = current;
    requested.max_objects_per_thread = 5;
    qostest::expectCheck(qostest::check([&] {
                             return DDS_SystemResourceLimitsQosPolicy_check_immutableI(&current, &requested,
                                                                                       DDS_BOOLEAN_TRUE);
                         }),
                         false, "resource_limits.max_objects_per_thread", "max");
    // Unchanged limits are accepted even while in use.
    EXPECT_TRUE(DDS_SystemResourceLimitsQosPolicy_check_immutableI(&current, &current, DDS_BOOLEAN_TRUE));
}

TEST_F(QosParticipantLimits, SystemLimitsCopyEqualsSaveAndWorkerFactory)
{
    DDS_SystemResourceLimitsQosPolicy a;
    DDS_SystemResourceLimitsQosPolicy_get_default(&a);
    EXPECT_EQ(a.max_objects_per_thread, 261120);
    EXPECT_EQ(a.initial_objects_per_thread, 1024);
    // Filled with values that differ from the defaults, so equality afterwards proves that the
    // copy wrote both members.
    DDS_SystemResourceLimitsQosPolicy b {1, 1};
    EXPECT_EQ(DDS_SystemResourceLimitsQosPolicy_copy(&b, &a), &b);
    EXPECT_TRUE(DDS_SystemResourceLimitsQosPolicy_equals(&a, &b));
    // Two null pointers count as equal; null against a real policy does not.
    EXPECT_TRUE(DDS_SystemResourceLimitsQosPolicy_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_SystemResourceLimitsQosPolicy_equals(&a, nullptr));
    {
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_SystemResourceLimitsQosPolicy_copy(&b, nullptr), nullptr);
        // Fatal, because the next check reads the first line. A null source gives a null result
        // and a single message naming the parameter.
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_TRUE(contains(log.lines()[0].text, "src"));
    }

    ZIZOWorkerFactoryProperty property {};
    // The initial count moves away from the default while the maximum stays at the copied 261120,
    // so the two property fields below can be told apart. The later save relies on this difference
    // as well.
    b.initial_objects_per_thread = 64;
    DDS_SystemLimitsQosPolicy_to_worker_factory_property(&property, &b);
    EXPECT_EQ(property.initialObjectsPerWorker, 64);
    EXPECT_EQ(property.maxObjectsPerWorker, 261120);
    // Beyond comparing numbers, a worker factory is built from the property, so the values must
    // also be usable. The test owns the factory and deletes it.
    ZIZOWorkerFactory *factory = ZIZOWorkerFactory_newWithProperty(&property, "domain-participant-global");
    ASSERT_NE(factory, nullptr);
    ZIZOWorkerFactory_delete(factory);

    // Saved against itself, the policy has no differences to write.
    EXPECT_EQ(qostest::saveToString([&](VOXXMLSaveContext *c) {
                  DDS_SystemResourceLimitsQosPolicy_save(&a, &a, DDS_BOOLEAN_TRUE, c);
              }).text,
              "");
    // b differs from the base a in the initial count alone, so that member appears and the maximum
    // is left out.
    const auto saved = qostest::saveToString(
            [&](VOXXMLSaveContext *c) { DDS_SystemResourceLimitsQosPolicy_save(&b, &a, DDS_BOOLEAN_TRUE, c); });
    EXPECT_TRUE(contains(saved.text, "<!--")) << saved.text;
    EXPECT_TRUE(contains(saved.text, "<initial_objects_per_thread>64</initial_objects_per_thread>")) << saved.text;
    EXPECT_FALSE(contains(saved.text, "max_objects_per_thread")) << saved.text;
}

TEST_F(QosParticipantLimits, ParticipantLimitsDefaultsAndLifecycle)
{
    Limits a;
    DDS_DomainParticipantResourceLimitsQosPolicy_initialize(&a);
    const Limits d = limitsDefault();
    // initialize and get_default must yield the same values, since tests use either of them as the
    // starting point.
    EXPECT_TRUE(DDS_DomainParticipantResourceLimitsQosPolicy_equals(&a, &d));
    EXPECT_EQ(a.remote_writer_allocation.initial_count, 64);
    EXPECT_EQ(a.remote_writer_allocation.max_count, -1);
    EXPECT_EQ(a.max_gather_destinations, 16);
    EXPECT_EQ(a.type_object_max_deserialized_length, DDS_LENGTH_UNLIMITED);
    EXPECT_EQ(a.deserialized_type_object_dynamic_allocation_threshold, 4096);
    EXPECT_EQ(a.transport_info_list_max_length, 12);
    EXPECT_EQ(a.remote_topic_query_allocation.initial_count, 1);
    EXPECT_EQ(a.shmem_ref_transfer_mode_max_segments, 500u);
    EXPECT_TRUE(DDS_DomainParticipantResourceLimitsQosPolicy_is_consistent(&a));

    Limits b {};
    // This change sets a apart from the defaults in d, so the copy in b can be seen to come from
    // a.
    a.max_partitions = 3;
    EXPECT_EQ(DDS_DomainParticipantResourceLimitsQosPolicy_copy(&b, &a), &b);
    EXPECT_TRUE(DDS_DomainParticipantResourceLimitsQosPolicy_equals(&a, &b));
    EXPECT_FALSE(DDS_DomainParticipantResourceLimitsQosPolicy_equals(&a, &d));
    EXPECT_FALSE(DDS_DomainParticipantResourceLimitsQosPolicy_equals(nullptr, &d));
    EXPECT_TRUE(DDS_DomainParticipantResourceLimitsQosPolicy_equals(nullptr, nullptr));

    // Four calls with a null pointer follow, and each logs one line. The order of the lines is the
    // order of the calls: copy without destination, copy without source, initialize, finalize.
    testsupport::LogCapture log;
    EXPECT_EQ(DDS_DomainParticipantResourceLimitsQosPolicy_copy(nullptr, &a), nullptr);
    EXPECT_EQ(DDS_DomainParticipantResourceLimitsQosPolicy_copy(&b, nullptr), nullptr);
    DDS_DomainParticipantResourceLimitsQosPolicy_initialize(nullptr);
    DDS_DomainParticipantResourceLimitsQosPolicy_finalize(nullptr);
    // The exact count also guards the indexing below.
    ASSERT_EQ(log.lines().size(), 4u);
    EXPECT_TRUE(contains(log.lines()[0].text, "dst"));
    EXPECT_TRUE(contains(log.lines()[1].text, "src"));
    EXPECT_TRUE(contains(log.lines()[2].text, "self"));
}

TEST_F(QosParticipantLimits, ParticipantLimitsConsistency)
{
    // Each case names one change to the defaults and the message it should cause. Cases called
    // "untested" set a value that looks out of range in a field the check does not examine, and
    // they expect success.
    struct Case {
        const char *what;
        // The lambdas in the table capture nothing, so they convert to this plain function
        // pointer.
        void (*change)(Limits &);
        bool expected;
        const char *message;
    } cases[] = {
        {"gather 15", [](Limits &l) { l.max_gather_destinations = 15; }, false, "max_gather_destinations"},
        {"gather 1000000", [](Limits &l) { l.max_gather_destinations = 1000000; }, true, ""},
        {"transport info 101", [](Limits &l) { l.transport_info_list_max_length = 101; }, false,
         "transport_info_list_max_length: range [0, 100]"},
        {"transport info 100", [](Limits &l) { l.transport_info_list_max_length = 100; }, true, ""},
        {"hash buckets 0", [](Limits &l) { l.content_filter_hash_buckets = 0; }, false, "content_filter_hash_buckets"},
        {"hash buckets 10001", [](Limits &l) { l.local_writer_hash_buckets = 10001; }, false,
         "local_writer_hash_buckets"},
        {"remote topic-query buckets untested", [](Limits &l) { l.remote_topic_query_hash_buckets = 0; }, true, ""},
        {"user data -1", [](Limits &l) { l.reader_user_data_max_length = -1; }, false, "reader_user_data_max_length"},
        {"partitions 65", [](Limits &l) { l.max_partitions = 65; }, false, "max_partitions"},
        {"partition characters 257", [](Limits &l) { l.max_partition_cumulative_characters = 257; }, false,
         "max_partition_cumulative_characters"},
        {"type code 65536", [](Limits &l) { l.type_code_max_serialized_length = 65536; }, false,
         "type_code_max_serialized_length"},
        {"deserialized -2", [](Limits &l) { l.type_object_max_deserialized_length = -2; }, false,
         "type_object_max_deserialized_length"},
        {"reader property string 65536", [](Limits &l) { l.reader_property_string_max_length = 65536; }, false,
         "reader_property_string_max_length"},
        {"data tag -1", [](Limits &l) { l.writer_data_tag_string_max_length = -1; }, false,
         "writer_data_tag_string_max_length"},
        {"endpoint groups 65536", [](Limits &l) { l.max_endpoint_groups = 65536; }, false, "max_endpoint_groups"},
        {"channel seq untested", [](Limits &l) { l.channel_seq_max_length = -5; }, true, ""},
        {"remote topic query allocation", [](Limits &l) { l.remote_topic_query_allocation = {2, 1, -1}; }, false,
         "remote_topic_query_allocation"},
    };
    for (const Case &c : cases) {
        // Fresh defaults for each case, so its one change is the sole reason for a failure.
        Limits limits = limitsDefault();
        c.change(limits);
        const auto checked =
                qostest::check([&] { return DDS_DomainParticipantResourceLimitsQosPolicy_is_consistent(&limits); });
        // The name is turned into a std::string because comparing two const char pointers would
        // compare addresses.
        if (std::string(c.what) == "remote topic query allocation") {
            // The growth check logs its own message before the member's name.
            EXPECT_FALSE(checked.result);
            ASSERT_FALSE(checked.lines.empty());
            // The member's name is in the last line; the general growth message comes before it.
            EXPECT_TRUE(contains(checked.lines.back().text, c.message)) << checked.lines.back().text;
            continue;
        }
        qostest::expectCheck(checked, c.expected, c.message, c.what);
    }
}

TEST_F(QosParticipantLimits, GrowthFailureNamesMemberAfterGrowthMessage)
{
    Limits limits = limitsDefault();
    // The initial count of 16 is above the maximum of 8, which breaks the growth rule.
    limits.remote_participant_allocation = {16, 8, -1};
    const auto checked =
            qostest::check([&] { return DDS_DomainParticipantResourceLimitsQosPolicy_is_consistent(&limits); });
    EXPECT_FALSE(checked.result);
    // Two lines in a fixed order: first the general rule with the names max_count and
    // initial_count, then the member it applies to.
    ASSERT_EQ(checked.lines.size(), 2u);
    EXPECT_TRUE(contains(checked.lines[0].text, "max_count")) << checked.lines[0].text;
    EXPECT_TRUE(contains(checked.lines[0].text, "initial_count")) << checked.lines[0].text;
    EXPECT_TRUE(contains(checked.lines[1].text, "remote_participant_allocation")) << checked.lines[1].text;
}

TEST_F(QosParticipantLimits, TypeObjectThresholdAboveMaximumOnlyWarns)
{
    Limits limits = limitsDefault();
    // 100 lies below the default threshold for serialized type objects. That combination is
    // accepted with a warning, and the threshold is lowered later, in the conversion.
    limits.type_object_max_serialized_length = 100;
    const uint32_t mask = DDSLog_g_instrumentationMask;
    // The warning level is switched on just for the check and restored right after it, before the
    // expectations run.
    DDSLog_g_instrumentationMask |= VOX_LOG_BIT_WARN;
    const auto checked =
            qostest::check([&] { return DDS_DomainParticipantResourceLimitsQosPolicy_is_consistent(&limits); });
    DDSLog_g_instrumentationMask = mask;
    EXPECT_TRUE(checked.result);
    ASSERT_EQ(checked.lines.size(), 1u);
    // The level is checked as well as the text, since an error here would contradict the accepted
    // result.
    EXPECT_EQ(checked.lines[0].level, VOX_LOG_BIT_WARN);
    EXPECT_TRUE(contains(checked.lines[0].text,
                         "serialized_type_object_dynamic_allocation_threshold and type_object_max_serialized_length. "
                         "serialized_type_object_dynamic_allocation_threshold will be adjusted"))
            << checked.lines[0].text;

    DAVESdpProperty sdp {};
    EXPECT_EQ(DDS_DomainParticipantResourceLimitsQosPolicy_to_sdp_property(&limits, &sdp), 0);
    // The threshold is cut to the maximum: 100 instead of the larger default. The deserialized
    // threshold keeps its 4096, because its own maximum is unlimited by default.
    EXPECT_EQ(sdp.serializedTypeObjectDynamicAllocationThreshold, 100);
    EXPECT_EQ(sdp.deserializedTypeObjectDynamicAllocationThreshold, 4096);
}

TEST_F(QosParticipantLimits, SaveWritesDifferencesAndPrivateMembersInComments)
{
    const Limits base = limitsDefault();
    Limits limits = base;
    // channel_seq_max_length takes no part in equality or in the save: the limits still equal the
    // base and nothing is written, despite the 8.
    limits.channel_seq_max_length = 8;
    EXPECT_TRUE(DDS_DomainParticipantResourceLimitsQosPolicy_equals(&limits, &base));
    EXPECT_EQ(qostest::saveToString([&](VOXXMLSaveContext *c) {
                  DDS_DomainParticipantResourceLimitsQosPolicy_save(&limits, &base, DDS_BOOLEAN_TRUE, c);
              }).text,
              "");

    // Back to the base, then three differences of different kinds: a private flag, one member of
    // an allocation group and an enumerated value.
    limits = base;
    limits.default_partition_matches_all = DDS_BOOLEAN_TRUE;
    limits.local_topic_allocation.max_count = 100;
    limits.ignored_entity_replacement_kind = DDS_NOT_ALIVE_FIRST_IGNORED_ENTITY_REPLACEMENT;
    // Private members are not asked for here. The changed flag is written all the same, inside an
    // XML comment, because it differs from its default.
    auto saved = qostest::saveToString([&](VOXXMLSaveContext *c) {
        DDS_DomainParticipantResourceLimitsQosPolicy_save(&limits, &base, DDS_BOOLEAN_FALSE, c);
    });
    EXPECT_FALSE(saved.failed);
    EXPECT_TRUE(contains(saved.text, "<!--")) << saved.text;
    EXPECT_TRUE(contains(saved.text, "<default_partition_matches_all>true</default_partition_matches_all>"))
            << saved.text;
    EXPECT_TRUE(contains(saved.text, "<local_topic_allocation>")) << saved.text;
    EXPECT_TRUE(contains(saved.text, "NOT_ALIVE_FIRST_IGNORED_ENTITY_REPLACEMENT")) << saved.text;
    // Members equal to the base stay out, whether public, as here, or private, as on the next
    // check.
    EXPECT_FALSE(contains(saved.text, "local_writer_allocation")) << saved.text;
    EXPECT_FALSE(contains(saved.text, "allow_no_partitions")) << saved.text;
    EXPECT_TRUE(contains(saved.text, "</resource_limits>")) << saved.text;

    // Without a base every public member is written, private ones only when asked or not default.
    std::vector<char> buffer(32768);
    VOXXMLSaveContext context {};
    // Fatal, because the save must not write through a context that failed to initialize.
    ASSERT_TRUE(VOXXMLSaveContext_initialize(&context, buffer.data(), static_cast<uint32_t>(buffer.size())));
    // This save writes into the local 32768-byte buffer, since a null base produces the full list
    // of public members.
    DDS_DomainParticipantResourceLimitsQosPolicy_save(&base, nullptr, DDS_BOOLEAN_FALSE, &context);
    // The text is copied out before the context is finalized. The conversion from a char pointer
    // reads up to the terminating null character.
    std::string full = buffer.data();
    VOXXMLSaveContext_finalize(&context);
    EXPECT_TRUE(contains(full, "<type_object_max_deserialized_length>LENGTH_UNLIMITED<")) << full;
    EXPECT_TRUE(contains(full, "<shmem_ref_transfer_mode_max_segments>500<")) << full;
    // A private member with its default value stays out when private members are not asked for.
    EXPECT_FALSE(contains(full, "inter_participant_data_max_length")) << full;

    limits = base;
    // 7 is not a value the save can name. The save marks the context as failed, logs nothing and
    // stops before the closing tag.
    limits.ignored_entity_replacement_kind = static_cast<DDS_DomainParticipantResourceLimitsIgnoredEntityReplacementKind>(7);
    testsupport::LogCapture log;
    saved = qostest::saveToString([&](VOXXMLSaveContext *c) {
        DDS_DomainParticipantResourceLimitsQosPolicy_save(&limits, &base, DDS_BOOLEAN_FALSE, c);
    });
    EXPECT_TRUE(saved.failed);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_FALSE(contains(saved.text, "</resource_limits>")) << saved.text;
}

// ---- Core conversions ----------------------------------------------------------------------

TEST_F(QosParticipantLimits, ParticipantPropertyRoundTrip)
{
    Limits limits = limitsDefault();
    // The values are chosen so that sums and products can be recognized: the two pair allocations
    // have different maxima, 40 and 50, and the participant counts are 10 and 100.
    limits.remote_participant_allocation = {10, 100, 5};
    limits.matching_writer_reader_pair_allocation = {32, 40, 4};
    limits.matching_reader_writer_pair_allocation = {32, 50, 4};
    limits.default_partition_matches_all = DDS_BOOLEAN_TRUE;
    limits.ignored_entity_replacement_kind = DDS_NOT_ALIVE_FIRST_IGNORED_ENTITY_REPLACEMENT;
    limits.type_object_max_serialized_length = 100;
    DAVEParticipantProperty property {};
    DDS_DomainParticipantResourceLimitsQosPolicy_to_participant_property(&limits, &property);
    EXPECT_EQ(property.outstandingSampleGrowth.initial, 128);
    EXPECT_EQ(property.outstandingSamplePerMatchGrowth.initial, 64 * 200);
    EXPECT_EQ(property.matchGrowth.initial, 160);
    EXPECT_EQ(property.localWriterGrowth.initial, 64);
    // Both pair directions share one table in the core, so their settings are added: 32 + 32
    // initial, 40 + 50 maximal, 4 + 4 increment and 32 + 32 hash buckets.
    EXPECT_EQ(property.matchingPairTable.initial, 64);
    EXPECT_EQ(property.matchingPairTable.maximal, 90);
    EXPECT_EQ(property.matchingPairTable.increment, 8);
    EXPECT_EQ(property.matchingPairTable.hashBuckets, 64);
    // These three scale with the 10 initial participants: 2, 4 and 16 for each give 20, 40 and
    // 160.
    EXPECT_EQ(property.remoteParticipantLocatorGrowth.initial, 20);
    EXPECT_EQ(property.remoteParticipantEndpointGrowth.initial, 40);
    EXPECT_EQ(property.remoteParticipantMessageGrowth.initial, 160);
    EXPECT_EQ(property.remoteEndpointTable.initial, 64);
    EXPECT_EQ(property.remoteEndpointTable.hashBuckets, 16);
    // The locator table takes three entries per participant: 3 * 10 initial and 3 * 100 maximal.
    EXPECT_EQ(property.remoteParticipantLocatorTable.initial, 30);
    EXPECT_EQ(property.remoteParticipantLocatorTable.maximal, 300);
    EXPECT_EQ(property.ignoredEntityReplacementKind, DAVE_IGNORED_ENTITY_REPLACEMENT_NOT_ALIVE_FIRST);
    // The threshold is limited to the type object maximum of 100 set above, as in the conversion
    // to the discovery property.
    EXPECT_EQ(property.serializedTypeObjectDynamicAllocationThreshold, 100);
    EXPECT_EQ(property.defaultPartitionMatchesAll, 1);

    Limits back = limitsDefault();
    // Set to something else first, so the later equality shows that the reverse conversion wrote
    // this member.
    back.remote_participant_allocation = {1, 1, 1};
    DDS_DomainParticipantResourceLimitsQosPolicy_from_participant_property(&back, &property);
    EXPECT_TRUE(DDS_AllocationSettings_equalsI(&back.remote_participant_allocation,
                                               &limits.remote_participant_allocation));
    // The reverse conversion yields the value of one direction, 4, and not the sum of 8 held in
    // the shared table; the same goes for the 32 buckets below.
    EXPECT_EQ(back.matching_writer_reader_pair_allocation.incremental_count, 4);
    EXPECT_EQ(back.matching_reader_writer_pair_hash_buckets, 32);
    EXPECT_EQ(back.ignored_entity_replacement_kind, DDS_NOT_ALIVE_FIRST_IGNORED_ENTITY_REPLACEMENT);
    EXPECT_EQ(back.default_partition_matches_all, DDS_BOOLEAN_TRUE);
    EXPECT_EQ(back.serialized_type_object_dynamic_allocation_threshold, 100);  // the effective value

    // Three entries for each of 1000000000 participants would be 3000000000, more than a 32-bit
    // signed integer holds. The conversion gives unlimited instead of a wrapped number.
    limits.remote_participant_allocation.initial_count = 1000000000;
    DDS_DomainParticipantResourceLimitsQosPolicy_to_participant_property(&limits, &property);
    EXPECT_EQ(property.remoteParticipantLocatorTable.initial, DDS_LENGTH_UNLIMITED);
    // An unlimited match table leaves the per-match growth unlimited.
    limits = limitsDefault();
    // The same property is filled again from the defaults, where the pair allocations have no
    // maximum, so the shared table has none either.
    DDS_DomainParticipantResourceLimitsQosPolicy_to_participant_property(&limits, &property);
    EXPECT_EQ(property.outstandingSamplePerMatchGrowth.initial, 64);
    EXPECT_EQ(property.outstandingSamplePerMatchGrowth.maximal, -1);
    EXPECT_EQ(property.matchingPairTable.maximal, -1);

    // An unknown replacement kind leaves the core's value as it was.
    int32_t kind = 1;
    limits.ignored_entity_replacement_kind = static_cast<DDS_DomainParticipantResourceLimitsIgnoredEntityReplacementKind>(9);
    // kind starts at 1, and 9 is no known replacement kind, so a 1 afterwards shows that nothing
    // was stored.
    DDS_DomainParticipantResourceLimitsQosPolicy_to_presentation_ignored_entity_replacement_policy(&limits, &kind);
    EXPECT_EQ(kind, 1);
}

TEST_F(QosParticipantLimits, ServicePropertyRoundTripAndAgreement)
{
    Limits limits = limitsDefault();
    // Both writer values are set lower than what the core receives: 512 comes out as 1070 and the
    // list length of 5 as 19.
    limits.writer_property_string_max_length = 512;
    limits.writer_property_list_max_length = 5;
    limits.remote_topic_query_allocation = {2, 9, 1};
    limits.max_endpoint_groups = 7;
    DAVEParticipantServiceProperty property {};
    EXPECT_EQ(DDS_DomainParticipantResourceLimitsQosPolicy_to_service_property(&limits, &property), 0);
    EXPECT_EQ(property.writerPropertyStringMaxLength, 1070);
    EXPECT_EQ(property.writerPropertyListMaxLength, 19);
    EXPECT_EQ(property.readerPropertyStringMaxLength, 1070);
    EXPECT_EQ(property.remoteTopicQueryTable.maximal, 9);

    Limits back {};
    DDS_DomainParticipantResourceLimitsQosPolicy_from_service_property(&back, &property);
    // The reverse conversion returns the effective 1070, not the 512 that was set, so a round trip
    // does not restore a raised value.
    EXPECT_EQ(back.writer_property_string_max_length, 1070);
    EXPECT_EQ(back.max_endpoint_groups, 7);
    EXPECT_TRUE(DDS_AllocationSettings_equalsI(&back.local_writer_allocation, &limits.local_writer_allocation));
    EXPECT_TRUE(DDS_AllocationSettings_equalsI(&back.remote_topic_query_allocation,
                                               &limits.remote_topic_query_allocation));

    // A failing partition bound leaves the later fields unset.
    limits.max_partition_cumulative_characters = 257;
    // Zero-initialized, so a field the conversion did not reach can be recognized by its 0.
    DAVEParticipantServiceProperty failed {};
    testsupport::LogCapture log;
    // 257 exceeds the limit on partition characters. The conversion returns 1 after one message
    // and leaves the property partly filled.
    EXPECT_EQ(DDS_DomainParticipantResourceLimitsQosPolicy_to_service_property(&limits, &failed), 1);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(contains(log.lines()[0].text, "max_partition_cumulative_characters"));
    // The string length was stored before the partition check, while the endpoint groups, set to 7
    // in the limits, come after it and stay 0. The property is therefore not usable after a
    // failure.
    EXPECT_EQ(failed.writerPropertyStringMaxLength, 1070);
    EXPECT_EQ(failed.maxEndpointGroups, 0);

    const Limits a = limitsDefault();
    Limits b = a;
    b.writer_property_string_max_length = a.writer_property_string_max_length + 1;
    b.local_writer_allocation.max_count = 5;
    // The agreement has a direction: the second limits may allow a longer property string than the
    // first, but not a shorter one. Swapping the arguments therefore fails.
    EXPECT_TRUE(DDS_DomainParticipantResourceLimitsQosPolicy_is_service_qos_consistent(&a, &b, DDS_BOOLEAN_FALSE));
    EXPECT_FALSE(DDS_DomainParticipantResourceLimitsQosPolicy_is_service_qos_consistent(&b, &a, DDS_BOOLEAN_FALSE));
    EXPECT_FALSE(DDS_DomainParticipantResourceLimitsQosPolicy_is_service_qos_equal(&a, &b));
    b.writer_property_string_max_length = a.writer_property_string_max_length;
    // Once the string length matches again the limits count as equal, although
    // local_writer_allocation still differs; that member is not part of the service's agreement.
    EXPECT_TRUE(DDS_DomainParticipantResourceLimitsQosPolicy_is_service_qos_equal(&a, &b));
    // The hash bucket count of the topic query table is part of the comparison, so a change to it
    // alone breaks equality.
    b.remote_topic_query_hash_buckets = 3;
    EXPECT_FALSE(DDS_DomainParticipantResourceLimitsQosPolicy_is_service_qos_equal(&a, &b));
}

TEST_F(QosParticipantLimits, SmallRules)
{
    struct Case {
        DDS_Long samples, writers, expected;
    } cases[] = {{0, 5, -1}, {-2, 5, -1}, {10, 0, 10}, {500, 100, 5}, {502, 100, 6}, {7, -1, 7}};
    for (const Case &c : cases) {
        EXPECT_EQ(DDS_DomainParticipantResourceLimitsQosPolicy_getMaxSamplesPerRemoteWriterI(c.samples, c.writers),
                  c.expected)
                << c.samples << "/" << c.writers;
    }
    // The adjusted length has a lower bound of 1070: 2000 is above it and stays, 0 is raised to
    // it.
    EXPECT_EQ(DDS_DomainParticipantResourceLimitsQosPolicyHelper_getAdjustedReaderMaxPropertyStringLength(2000), 2000);
    EXPECT_EQ(DDS_DomainParticipantResourceLimitsQosPolicyHelper_getAdjustedWriterMaxPropertyStringLength(0), 1070);
}

TEST_F(QosParticipantLimits, DiscoveryBlocks)
{
    Limits limits = limitsDefault();
    DAVESedpProperty sedp {};
    EXPECT_EQ(DDS_DomainParticipantResourceLimitsQosPolicy_to_simple_endpoint_discovery_property(&limits, &sedp), 0);
    // These are references into sedp, so after each further conversion below they show the new
    // numbers without being fetched again.
    const auto &writers = sedp.limits.publicationReader.count;
    const auto &readers = sedp.limits.subscriptionReader.count;
    EXPECT_EQ(writers[1], -2);
    EXPECT_EQ(writers[9], -2);
    EXPECT_EQ(writers[2], 32);
    // With no maximum for remote writers there is nothing to share among participants, so this
    // entry is unlimited.
    EXPECT_EQ(writers[5], -1);
    EXPECT_EQ(readers[1], -1);
    EXPECT_EQ(readers[9], -2);
    EXPECT_EQ(readers[13], 1);
    EXPECT_EQ(sedp.limits.writerPropertyStringMaxLength, 1070);
    EXPECT_EQ(sedp.limits.publicationWriter.count[0], 16);
    EXPECT_EQ(sedp.limits.publicationWriter.count[4], 1);

    limits.remote_participant_allocation.max_count = 100;
    limits.remote_writer_allocation.max_count = 250;
    EXPECT_EQ(DDS_DomainParticipantResourceLimitsQosPolicy_to_simple_endpoint_discovery_property(&limits, &sedp), 0);
    // The 250 remote writers are doubled to 500 and shared among 100 participants, which gives 5.
    EXPECT_EQ(writers[5], 5);
    limits.remote_writer_allocation.max_count = 251;
    EXPECT_EQ(DDS_DomainParticipantResourceLimitsQosPolicy_to_simple_endpoint_discovery_property(&limits, &sedp), 0);
    // One writer more makes 502 / 100, which rounds up to 6. These are the same two divisions that
    // SmallRules checks directly.
    EXPECT_EQ(writers[5], 6);

    DAVELivelinessProperty liveliness {};
    EXPECT_EQ(DDS_DomainParticipantResourceLimitsQosPolicy_to_liveliness_property(&limits, &liveliness), 0);
    // From here on the limits keep the maxima of 100 participants and 251 remote writers set
    // above, and the expected numbers below depend on them.
    EXPECT_EQ(liveliness.limits.reader.count[5], 2);
    EXPECT_EQ(liveliness.limits.reader.count[11], 1);
    EXPECT_EQ(liveliness.limits.interParticipantDataMaxLength, 256);

    DAVESpdpProperty spdp {};
    EXPECT_EQ(DDS_DomainParticipantResourceLimitsQosPolicy_to_spdp_property(&limits, &spdp), 0);
    // 200 is twice the participant maximum of 100; the writer's entry further down is the maximum
    // itself.
    EXPECT_EQ(spdp.reader.count[5], 200);
    EXPECT_EQ(spdp.reader.count[10], 16);
    EXPECT_EQ(spdp.writer.count[1], 100);

    DAVEDiscoveryPluginManagerLimits manager {};
    DDS_DomainParticipantResourceLimitsQosPolicy_to_discovery_plugin_manager_property(&limits, &manager);
    EXPECT_EQ(manager.pluginInfoParameterMaxLength, 256);
    // The plug-in manager receives the writer maximum unchanged, without doubling or division.
    EXPECT_EQ(manager.remoteWriterGrowth.maximal, 251);
    EXPECT_EQ(manager.remoteReaderHashBuckets, 16);
}

TEST_F(QosParticipantLimits, PartitionLimitsFailDiscoveryConversions)
{
    Limits limits = limitsDefault();
    // One more than the 64 partitions allowed. Both discovery conversions below have to refuse it.
    limits.max_partitions = 65;
    DAVESpdpBaseProperty base {};
    {
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_DomainParticipantResourceLimitsQosPolicy_to_spdp_base_property(&limits, &base), 1);
        // Two lines are logged: the partition check names the member, then the conversion names
        // the policy that failed.
        ASSERT_EQ(log.lines().size(), 2u);
        EXPECT_TRUE(contains(log.lines()[0].text, "max_partitions"));
        EXPECT_TRUE(contains(log.lines()[1].text, "partition qos policy"));
        // The partition count keeps its initial 0, while the user data length was stored before
        // the check, so a failed conversion leaves a partly filled property here too.
        EXPECT_EQ(base.limits.sdp.maxPartitions, 0);
        EXPECT_EQ(base.limits.sdp.participantUserDataMaxLength, 256);
    }
    DAVESedpProperty sedp {};
    {
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_DomainParticipantResourceLimitsQosPolicy_to_simple_endpoint_discovery_property(&limits, &sedp),
                  1);
        ASSERT_EQ(log.lines().size(), 2u);
        EXPECT_TRUE(contains(log.lines()[1].text, "partition qos policy"));
        // In this conversion the partition check comes before the property strings, so the length
        // is still 0. The service conversion has the opposite order and had already stored 1070.
        EXPECT_EQ(sedp.limits.writerPropertyStringMaxLength, 0);
    }
    limits = limitsDefault();
    // The property left partly filled by the failed call is used again, and a successful
    // conversion completes it.
    EXPECT_EQ(DDS_DomainParticipantResourceLimitsQosPolicy_to_spdp_base_property(&limits, &base), 0);
    EXPECT_EQ(base.limits.sdp.maxPartitions, 64);
    EXPECT_EQ(base.limits.transportInfoListMaxLength, 12);
    EXPECT_EQ(base.limits.reader.count[5], 1);
}

}  // namespace
