// The participant's QoS record: initial and default values with the system-information properties,
// deep copy, equality naming the first differing policy, and the consistency rules.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/dds_log.h"
#include "osapi/osapi_process.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/domain/dds_c_domain_participant_qos.h"
#include "test_support.h"

namespace {

using testsupport::LogCapture;

// Checks the participant QoS record by calling its C functions on real records and watching both
// the return code and the log. Small helpers change one member at a time, and the fixture supplies
// two initialized records that it finalizes after each test. Equality and consistency are driven
// by tables: a row holds a lambda that alters a fresh record, and the loop checks the result and
// message. Log text is read through LogCapture, and warnings also need WarningsOn, since they pass
// a global mask first. Every record is initialized before use and finalized afterwards.
const char *const kSysInfoKeys[] = {
        "dds.sys_info.hostname",           "dds.sys_info.process_id",         "dds.sys_info.executable_filepath",
        "dds.sys_info.target",             "dds.sys_info.creation_timestamp", "dds.sys_info.execution_timestamp",
        "dds.sys_info.username",
};

// Walks the whole list instead of stopping at the first match, so a duplicate shows up as 2 rather
// than hiding behind a lookup. When propagate is given it receives the flag of the last match, and
// it keeps the caller's value when nothing matches.
int countProperty(DDS_PropertyQosPolicy &policy, const char *name, DDS_Boolean *propagate = nullptr)
{
    int count = 0;
    for (DDS_Long i = 0; i < DDS_PropertySeq_get_length(&policy.value); ++i) {
        const DDS_Property_t *element = DDS_PropertySeq_get_reference(&policy.value, i);
        // The null test must come first, because strcmp on a null name is undefined behaviour.
        if (element->name != nullptr && std::strcmp(element->name, name) == 0) {
            ++count;
            if (propagate != nullptr) {
                *propagate = element->propagate;
            }
        }
    }
    return count;
}

// Overwrites the value when the name is already in the list, which the tests rely on when they set
// one property several times. The entry is marked as not propagated. A failing ASSERT leaves only
// this helper, so the calling test carries on with the failure recorded.
void setProperty(DDS_DomainParticipantQos &qos, const char *name, const char *value)
{
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertyQosPolicyHelper_assert_property(&qos.property, name, value, DDS_BOOLEAN_FALSE));
}

// Sizes the octet sequence before filling it, because the buffer is only long enough after the
// resize. At length 0 the fill is skipped, because there may be no buffer to write to.
void setUserData(DDS_DomainParticipantQos &qos, DDS_Long length)
{
    ASSERT_TRUE(DDS_OctetSeq_ensure_length(&qos.user_data.value, length, length));
    if (length > 0) {
        std::memset(DDS_OctetSeq_get_contiguous_buffer(&qos.user_data.value), 0x5A, static_cast<size_t>(length));
    }
}

// Replaces the partition names with copies owned by the sequence, so finalizing the QoS releases
// them and the caller's literals are never freed.
void setPartitions(DDS_DomainParticipantQos &qos, const std::vector<const char *> &names)
{
    const auto length = static_cast<DDS_Long>(names.size());
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&qos.partition.name, length, length));
    for (DDS_Long i = 0; i < length; ++i) {
        char **slot = DDS_StringSeq_get_reference(&qos.partition.name, i);
        // The slot may already own a string once the sequence has been resized, so it is released
        // before the pointer is overwritten; otherwise that string would leak.
        DDS_String_free(*slot);
        *slot = DDS_String_dup(names[static_cast<size_t>(i)]);
    }
}

// Takes the pointer by reference so that the QoS member itself changes. The old string is released
// and the new one is a heap copy, so a temporary std::string is fine as value and the QoS can free
// the result in finalize.
void replaceString(char *&slot, const std::string &value)
{
    DDS_String_free(slot);
    slot = DDS_String_dup(value.c_str());
}

// Lets warnings through the API library's log gate while it lives.
class WarningsOn {
public:
    // Keeps the full mask, not just the warning bit, and adds the bit with OR so that levels
    // already enabled stay enabled.
    WarningsOn() : previous_(DDSLog_g_instrumentationMask) { DDSLog_g_instrumentationMask |= VOX_LOG_BIT_WARN; }
    ~WarningsOn() { DDSLog_g_instrumentationMask = previous_; }

private:
    uint32_t previous_;
};

class ParticipantQosTest : public testsupport::HeapCheckedTest {
protected:
    void SetUp() override
    {
        // The base class is set up before the records are initialized, and TearDown runs in the
        // opposite order, so both records are released by the time the base class finishes.
        HeapCheckedTest::SetUp();
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_initialize(&qos_));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_initialize(&other_));
    }
    void TearDown() override
    {
        // EXPECT instead of ASSERT lets the second finalize and the base TearDown run even when
        // the first finalize fails.
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_finalize(&qos_));
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_finalize(&other_));
        HeapCheckedTest::TearDown();
    }

    DDS_DomainParticipantQos qos_ {};
    DDS_DomainParticipantQos other_ {};
};

TEST_F(ParticipantQosTest, InitialValueIsTheExportedConstantAndThePrintSentinelPointsAtIt)
{
    EXPECT_EQ(DDS_DOMAINPARTICIPANT_QOS_PRINT_ALL, static_cast<const void *>(&DDS_PARTICIPANT_QOS_DEFAULT));
    EXPECT_TRUE(DDS_DomainParticipantQos_equals(&qos_, &DDS_PARTICIPANT_QOS_DEFAULT));
    EXPECT_TRUE(qos_.entity_factory.autoenable_created_entities);
    EXPECT_EQ(3, qos_.transport_builtin.mask);
    EXPECT_EQ(0, DDS_PropertySeq_get_length(&qos_.property.value));
    EXPECT_EQ(nullptr, qos_.participant_name.name);

    LogCapture capture;
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipantQos_initialize(nullptr));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipantQos_finalize(nullptr));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipantQos_copy(nullptr, &qos_));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipantQos_copy(&qos_, nullptr));
    // initialize and finalize name "self"; copy names the destination "out" and the source "in".
    EXPECT_EQ(2u, capture.count("Bad parameter: self"));
    EXPECT_EQ(1u, capture.count("Bad parameter: out"));
    EXPECT_EQ(1u, capture.count("Bad parameter: in"));
}

// The default holds the seven system-information properties once each, all propagated, and is
// otherwise the policies' defaults.
TEST_F(ParticipantQosTest, DefaultCarriesEachSystemPropertyOncePropagated)
{
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_get_defaultI(&qos_));
    for (const char *key : kSysInfoKeys) {
        // Starts at the opposite of the expected value, so the check below passes only if
        // countProperty really found the entry and stored its flag.
        DDS_Boolean propagate = DDS_BOOLEAN_FALSE;
        EXPECT_EQ(1, countProperty(qos_.property, key, &propagate)) << key;
        EXPECT_TRUE(propagate) << key;
    }
    EXPECT_EQ(7, DDS_PropertySeq_get_length(&qos_.property.value));
    const DDS_Property_t *pid = DDS_PropertyQosPolicyHelper_lookup_property(&qos_.property, "dds.sys_info.process_id");
    ASSERT_NE(nullptr, pid);
    EXPECT_EQ(std::to_string(VOXOsapiProcess_getId()), pid->value);

    // Adding them again is refused name by name, with one warning each, and changes nothing.
    {
        // Refusals are logged as warnings, which the mask may filter out, so the guard is needed
        // for the capture to count them. All seven messages share the prefix dds.sys_info., hence
        // one count of 7.
        WarningsOn warnings;
        LogCapture capture;
        DDS_DomainParticipantQos_add_system_propertiesI(&qos_.property);
        EXPECT_EQ(7u, capture.count("Add failure: dds.sys_info."));
    }
    EXPECT_EQ(7, DDS_PropertySeq_get_length(&qos_.property.value));

    // A default QoS is consistent, and every default is the same.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_is_consistentI(&qos_, nullptr, 0));
    // Equality covers the property values too, so the timestamps and other system values must come
    // out identical in both calls.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_get_defaultI(&other_));
    EXPECT_TRUE(DDS_DomainParticipantQos_equals(&qos_, &other_));
}

// Filling every member that owns memory, copying and comparing: the copy is deep and equal, and
// copyI without user data leaves the destination's user data alone.
TEST_F(ParticipantQosTest, CopyIsDeepAndCopyWithoutUserDataKeepsTheDestinations)
{
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_get_defaultI(&qos_));
    setUserData(qos_, 12);
    setPartitions(qos_, {"red", "blue"});
    replaceString(qos_.participant_name.name, "sensor");
    replaceString(qos_.participant_name.role_name, "edge");
    setProperty(qos_, "dds.participant.custom", "1");
    qos_.wire_protocol.participant_id = 3;
    qos_.user_object.topic_user_object.size = 16;
    qos_.resource_limits.max_partitions = 9;

    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_copy(&other_, &qos_));
    EXPECT_TRUE(DDS_DomainParticipantQos_equals(&other_, &qos_));
    // Separate pointers are essential: with a shared string, finalizing both records in TearDown
    // would free the same memory twice.
    EXPECT_NE(other_.participant_name.name, qos_.participant_name.name);
    EXPECT_NE(DDS_OctetSeq_get_contiguous_buffer(&other_.user_data.value),
              DDS_OctetSeq_get_contiguous_buffer(&qos_.user_data.value));

    // Changing the source afterwards leaves the copy alone.
    replaceString(qos_.participant_name.name, "other");
    EXPECT_STREQ("sensor", other_.participant_name.name);

    DDS_DomainParticipantQos third;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_initialize(&third));
    setUserData(third, 3);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_copyI(&third, &other_, DDS_BOOLEAN_FALSE));
    // The source holds 12 bytes of user data and this record had 3; a length of 3 after the copy
    // shows the member was skipped, while the name below shows that other members came across.
    EXPECT_EQ(3, DDS_OctetSeq_get_length(&third.user_data.value));
    EXPECT_STREQ("sensor", third.participant_name.name);
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_finalize(&third));
}

// Equality: NULL rules, a record with itself, and one changed member at a time naming its policy.
TEST_F(ParticipantQosTest, EqualsReportsTheFirstDifferingPolicyType)
{
    EXPECT_TRUE(DDS_DomainParticipantQos_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_DomainParticipantQos_equals(&qos_, nullptr));
    EXPECT_FALSE(DDS_DomainParticipantQos_equals(nullptr, &qos_));
    EXPECT_TRUE(DDS_DomainParticipantQos_equals(&qos_, &qos_));

    // Each row changes one policy to a value different from the initial one, so the first
    // difference is also the only one. For example, transport_builtin.mask goes from 3 to 1 and
    // autoenable_created_entities from true to 0.
    const struct {
        const char *policy;
        std::function<void(DDS_DomainParticipantQos &)> change;
    } cases[] = {
            {"DDS_DatabaseQosPolicy", [](auto &q) { q.database.initial_records = 7; }},
            {"DDS_DiscoveryConfigQosPolicy", [](auto &q) { q.discovery_config.endpoint_plugin_redundancy_level = 9; }},
            {"DDS_EntityFactoryQosPolicy", [](auto &q) { q.entity_factory.autoenable_created_entities = 0; }},
            {"DDS_EventQosPolicy", [](auto &q) { q.event.initial_count = 3; }},
            {"DDS_ExclusiveAreaQosPolicy", [](auto &q) { q.exclusive_area.use_shared_exclusive_area = 1; }},
            {"DDS_ServiceQosPolicy", [](auto &q) { q.service.kind = DDS_ROUTING_SERVICE_QOS; }},
            {"DDS_PartitionQosPolicy", [](auto &q) { setPartitions(q, {"p"}); }},
            {"DDS_EntityNameQosPolicy", [](auto &q) { replaceString(q.participant_name.role_name, "r"); }},
            {"DDS_PropertyQosPolicy", [](auto &q) { setProperty(q, "a", "b"); }},
            {"DDS_DomainParticipantProtocolQosPolicy", [](auto &q) { q.protocol.vendor_specific_entity = 1; }},
            {"DDS_ReceiverPoolQosPolicy", [](auto &q) { q.receiver_pool.buffer_alignment = 32; }},
            {"DDS_DomainParticipantResourceLimitsQosPolicy", [](auto &q) { q.resource_limits.max_partitions = 2; }},
            {"DDS_TransportBuiltinQosPolicy", [](auto &q) { q.transport_builtin.mask = 1; }},
            {"DDS_TypeSupportQosPolicy", [](auto &q) { q.type_support.cdr_padding_kind = DDS_ZERO_CDR_PADDING; }},
            {"DDS_UserDataQosPolicy", [](auto &q) { setUserData(q, 1); }},
            {"DDS_UserObjectQosPolicy", [](auto &q) { q.user_object.participant_user_object.size = 8; }},
            {"DDS_WireProtocolQosPolicy", [](auto &q) { q.wire_protocol.rtps_app_id = 77; }},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.policy);
        // A new record per row keeps one row's change from reaching the next, where an earlier
        // policy could be reported instead.
        DDS_DomainParticipantQos changed;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_initialize(&changed));
        row.change(changed);
        {
            LogCapture capture;
            EXPECT_FALSE(DDS_DomainParticipantQos_equals(&qos_, &changed));
            EXPECT_TRUE(capture.contains(std::string("DDS_DomainParticipantQos_equals_w_params: ") + row.policy +
                                         " unequal"))
                    << capture.joined();
        }
        {
            LogCapture capture;
            // The last argument switches the report off; the result stays false, but nothing about
            // an unequal policy may be logged.
            EXPECT_FALSE(DDS_DomainParticipantQos_equals_w_params(&qos_, &changed, DDS_BOOLEAN_FALSE));
            EXPECT_FALSE(capture.contains("unequal"));
        }
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_finalize(&changed));
    }
}

// The consistency rules, one case per edge: each starts from the default QoS, changes it, and
// expects a result and (for failures) a message.
TEST_F(ParticipantQosTest, ConsistencyRules)
{
    struct Case {
        const char *name;
        std::function<void(DDS_DomainParticipantQos &)> change;
        DDS_ReturnCode_t expected;
        const char *message;  // a line that must be logged; nullptr: none checked
        DDS_Long domain_id = 0;
    };
    // These strings straddle the limit of 255 characters. The lambdas capture them by reference,
    // so they have to stay alive until the loop has run every row.
    const std::string tag255(255, 't');
    const std::string tag256(256, 't');
    const std::vector<Case> cases = {
            {"user data at the limit",
             [](auto &q) { setUserData(q, q.resource_limits.participant_user_data_max_length); }, DDS_RETCODE_OK,
             nullptr},
            {"user data past the limit",
             [](auto &q) { setUserData(q, q.resource_limits.participant_user_data_max_length + 1); },
             DDS_RETCODE_INCONSISTENT_POLICY,
             "inconsistent QoS policies: user_data.value.length and resource_limits.participant_user_data_max_length"},
            {"negative default unicast port",
             [](auto &q) {
                 ASSERT_TRUE(DDS_TransportUnicastSettingsSeq_ensure_length(&q.default_unicast.value, 1, 1));
                 DDS_TransportUnicastSettingsSeq_get_reference(&q.default_unicast.value, 0)->receive_port = -1;
             },
             DDS_RETCODE_INCONSISTENT_POLICY, "inconsistent QoS policy: default_unicast"},
            {"more initial writers than the most",
             [](auto &q) {
                 q.resource_limits.local_writer_allocation.initial_count = 10;
                 q.resource_limits.local_writer_allocation.max_count = 5;
             },
             DDS_RETCODE_INCONSISTENT_POLICY, "inconsistent QoS policy: resource_limits"},
            {"ports past 31 bits for the domain", [](auto &) {}, DDS_RETCODE_INCONSISTENT_POLICY,
             "inconsistent QoS policy: wire_protocol", 10000000},
            {"unknown domain skips the multicast port check", [](auto &) {}, DDS_RETCODE_OK, nullptr, -1},
            {"bad user object alignment", [](auto &q) { q.user_object.topic_user_object.alignment = 3; },
             DDS_RETCODE_INCONSISTENT_POLICY, "inconsistent QoS policy: user_object"},
            {"more properties than the list limit",
             [](auto &q) { q.resource_limits.participant_property_list_max_length = 2; },
             DDS_RETCODE_INCONSISTENT_POLICY, "inconsistent QoS policy: property"},
            {"unparsable validation action",
             [](auto &q) { setProperty(q, "dds.participant.property_validation_action", "bogus"); },
             DDS_RETCODE_INCONSISTENT_POLICY, "Parser failure: dds.participant.property_validation_action"},
            {"unknown property name", [](auto &q) { setProperty(q, "dds.participant.no_such_setting", "1"); },
             DDS_RETCODE_INCONSISTENT_POLICY, "inconsistent QoS property"},
            {"unknown property name with the skip action",
             [](auto &q) {
                 setProperty(q, "dds.participant.no_such_setting", "1");
                 // Compared with the row before, only this property is added, and it turns the
                 // unknown name from a failure into a success.
                 setProperty(q, "dds.participant.property_validation_action", "VALIDATION_ACTION_SKIP");
             },
             DDS_RETCODE_OK, nullptr},
            {"domain tag of 255 characters",
             [&](auto &q) { setProperty(q, "dds.domain_participant.domain_tag", tag255.c_str()); }, DDS_RETCODE_OK,
             nullptr},
            {"domain tag of 256 characters",
             [&](auto &q) { setProperty(q, "dds.domain_participant.domain_tag", tag256.c_str()); },
             DDS_RETCODE_INCONSISTENT_POLICY, "inconsistent QoS policy: dds.domain_participant.domain_tag"},
            {"empty domain tag", [](auto &q) { setProperty(q, "dds.domain_participant.domain_tag", ""); },
             DDS_RETCODE_OK, nullptr},
            {"more partitions than allowed",
             [](auto &q) {
                 q.resource_limits.max_partitions = 1;
                 setPartitions(q, {"a", "b"});
             },
             DDS_RETCODE_INCONSISTENT_POLICY, "inconsistent QoS policy: partition"},
            {"legacy CRC with security",
             [](auto &q) {
                 // The skip action takes unknown property names out of play, so this row rests on
                 // the CRC rule, which fires here on the security plug-in, the legacy kind and
                 // compute_crc together.
                 setProperty(q, "dds.participant.property_validation_action", "VALIDATION_ACTION_SKIP");
                 setProperty(q, "com.vox.serv.load_plugin", "sec");
                 setProperty(q, "dds.participant.wire_protocol.computed_crc_kind", "crc_32_legacy");
                 q.wire_protocol.compute_crc = DDS_BOOLEAN_TRUE;
             },
             DDS_RETCODE_INCONSISTENT_POLICY, "Legacy CRC can't be enabled when using security"},
            {"legacy CRC with security and the header extension",
             [](auto &q) {
                 setProperty(q, "dds.participant.property_validation_action", "VALIDATION_ACTION_SKIP");
                 setProperty(q, "com.vox.serv.load_plugin", "sec");
                 setProperty(q, "dds.participant.wire_protocol.computed_crc_kind", "crc_32_legacy");
                 // The only change from the previous row: with a header extension enabled, the
                 // same legacy CRC and security settings are accepted.
                 setProperty(q, "dds.participant.wire_protocol.enable_timestamp_header_extension", "true");
                 q.wire_protocol.compute_crc = DDS_BOOLEAN_TRUE;
             },
             DDS_RETCODE_OK, nullptr},
            {"header extension with AAD disabled",
             [](auto &q) {
                 setProperty(q, "dds.participant.property_validation_action", "VALIDATION_ACTION_SKIP");
                 setProperty(q, "com.vox.serv.load_plugin", "sec");
                 // The conflict lies between this switch and the timestamp extension set next:
                 // with security loaded, a header extension needs additional authenticated data.
                 setProperty(q, "sec.cryptography.enable_additional_authenticated_data", "False");
                 setProperty(q, "dds.participant.wire_protocol.enable_timestamp_header_extension", "true");
             },
             DDS_RETCODE_INCONSISTENT_POLICY,
             "Please enable AAD (cryptography.enable_additional_authenticated_data)"},
            {"participant name too long",
             [](auto &q) { replaceString(q.participant_name.name, std::string(256, 'n')); },
             DDS_RETCODE_INCONSISTENT_POLICY, "inconsistent QoS policy: participant_name"},
            {"any high watermark with unlimited writers",
             [](auto &q) {
                 // An unlimited maximum sets no ceiling, so even 100000 must pass; the sentinel
                 // must not enter the comparison as an ordinary number.
                 q.resource_limits.local_writer_allocation.max_count = DDS_LENGTH_UNLIMITED;
                 q.discovery_config.publication_writer.high_watermark = 100000;
             },
             DDS_RETCODE_OK, nullptr},
            {"high watermark at the writer count",
             [](auto &q) {
                 // Keeps initial_count at or below the lowered maximum of 4, so the
                 // resource_limits rule cannot fail first. The watermark and heartbeat values of 4
                 // then equal the maximum, which shows that the bound is inclusive.
                 q.resource_limits.local_writer_allocation.initial_count = 1;
                 q.resource_limits.local_writer_allocation.max_count = 4;
                 q.discovery_config.publication_writer.high_watermark = 4;
                 q.discovery_config.publication_writer.heartbeats_per_max_samples = 4;
             },
             DDS_RETCODE_OK, nullptr},
            {"high watermark past the writer count",
             [](auto &q) {
                 q.resource_limits.local_writer_allocation.initial_count = 1;
                 q.resource_limits.local_writer_allocation.max_count = 4;
                 // 5 exceeds the maximum of 4, while heartbeats at 1 stay within it, so the
                 // failure can be pinned on the high watermark.
                 q.discovery_config.publication_writer.high_watermark = 5;
                 q.discovery_config.publication_writer.heartbeats_per_max_samples = 1;
             },
             DDS_RETCODE_INCONSISTENT_POLICY,
             "discovery_config.publication_writer.high_watermark and resource_limits.local_writer_allocation.max_count"},
            {"heartbeats past the writer count",
             [](auto &q) {
                 q.resource_limits.local_writer_allocation.initial_count = 1;
                 q.resource_limits.local_writer_allocation.max_count = 4;
                 q.discovery_config.publication_writer.high_watermark = 1;
                 q.discovery_config.publication_writer.heartbeats_per_max_samples = 5;
             },
             DDS_RETCODE_INCONSISTENT_POLICY,
             "discovery_config.publication_writer.heartbeats_per_max_samples and "
             "resource_limits.local_writer_allocation.max_count"},
            {"subscription high watermark past the reader count",
             [](auto &q) {
                 q.resource_limits.local_reader_allocation.initial_count = 1;
                 q.resource_limits.local_reader_allocation.max_count = 2;
                 // Discovery announcements for subscriptions are bounded by the reader allocation,
                 // not the writer one, so 3 fails against a maximum of 2 readers.
                 q.discovery_config.subscription_writer.high_watermark = 3;
                 q.discovery_config.subscription_writer.heartbeats_per_max_samples = 1;
             },
             DDS_RETCODE_INCONSISTENT_POLICY,
             "discovery_config.subscription_writer.high_watermark and resource_limits.local_reader_allocation.max_count"},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        DDS_DomainParticipantQos qos;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_initialize(&qos));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_get_defaultI(&qos));
        row.change(qos);
        // The snapshot is taken after the row's change and before the check, so comparing it later
        // isolates what the check itself did.
        DDS_DomainParticipantQos before;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_initialize(&before));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_copy(&before, &qos));
        {
            // Declared before the capture, so the mask is restored only after the capture has
            // ended.
            WarningsOn warnings;
            LogCapture capture;
            // Rows use domain 0 unless they give another. Domain 10000000 overflows the port
            // arithmetic: times the standard gain of 250 it gives 2500000000, above 2147483647.
            // Domain -1 leaves the domain open and is accepted.
            EXPECT_EQ(row.expected, DDS_DomainParticipantQos_is_consistentI(&qos, nullptr, row.domain_id))
                    << capture.joined();
            if (row.message != nullptr) {
                EXPECT_TRUE(capture.contains(row.message)) << capture.joined();
            }
        }
        // The check never changes the QoS it checks.
        EXPECT_TRUE(DDS_DomainParticipantQos_equals(&before, &qos));
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_finalize(&before));
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_finalize(&qos));
    }
}

// With the endpoint discovery plug-in bit set, the property rules see the plug-in in the list of
// endpoint plug-ins although the checked QoS does not hold it: a string limit that the QoS's own
// properties just meet is exceeded once the plug-in is added.
TEST_F(ParticipantQosTest, EndpointDiscoveryPluginPropertyIsSeenByThePropertyRules)
{
    // Set before the loop so that its own text is included in the sum; adding it afterwards would
    // push the list over the limit.
    setProperty(qos_, "dds.participant.property_validation_action", "VALIDATION_ACTION_SKIP");
    DDS_Long used = 0;
    for (DDS_Long i = 0; i < DDS_PropertySeq_get_length(&qos_.property.value); ++i) {
        const DDS_Property_t *p = DDS_PropertySeq_get_reference(&qos_.property.value, i);
        // Each entry costs its name, its value and 2 more characters, one terminator for each
        // string. The initial QoS has no properties, so the single entry set above gives 42 + 22 +
        // 2 = 66.
        used += static_cast<DDS_Long>(std::strlen(p->name) + std::strlen(p->value) + 2);
    }
    qos_.resource_limits.participant_property_string_max_length = used;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_is_consistentI(&qos_, nullptr, 0));

    qos_.discovery_config.builtin_discovery_plugins = DDS_DISCOVERYCONFIG_BUILTIN_SPDP | DDS_DISCOVERYCONFIG_BUILTIN_DPSE;
    {
        LogCapture capture;
        EXPECT_EQ(DDS_RETCODE_INCONSISTENT_POLICY, DDS_DomainParticipantQos_is_consistentI(&qos_, nullptr, 0));
        EXPECT_TRUE(capture.contains("inconsistent QoS policy: property")) << capture.joined();
    }
    // The added entry must exist only for the duration of the check; finding it here would mean
    // the caller's QoS had been modified.
    EXPECT_EQ(nullptr,
              DDS_PropertyQosPolicyHelper_lookup_property(&qos_.property, "dds.discovery.endpoint.load_plugins"));

    // Room for the plug-in's entry makes the QoS consistent again.
    qos_.resource_limits.participant_property_string_max_length =
            used + static_cast<DDS_Long>(std::strlen("dds.discovery.endpoint.load_plugins") +
                                         std::strlen("dds.discovery.endpoint.zazevizevure") + 2);
    // The plug-in entry costs 35 + 35 + 2 = 72 characters, so the limit is now 66 + 72 = 138 and
    // is met exactly.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_is_consistentI(&qos_, nullptr, 0));
}

// The three queries over the properties and the wire protocol.
TEST_F(ParticipantQosTest, SecurityAndHeaderExtensionQueries)
{
    EXPECT_FALSE(DDS_DomainParticipantQos_is_security_enabled(&qos_));
    setProperty(qos_, "com.vox.serv.load_plugin", "");
    EXPECT_TRUE(DDS_DomainParticipantQos_is_security_enabled(&qos_));

    EXPECT_FALSE(DDSDomainParticipantQos_isRtpsHeaderExtensionEnabled(&qos_));
    qos_.wire_protocol.compute_crc = DDS_BOOLEAN_TRUE;
    EXPECT_TRUE(DDSDomainParticipantQos_isRtpsHeaderExtensionEnabled(&qos_));
    // The mixed spellings show that the kind is matched without regard to case. Each pass
    // overwrites the same property, so only one kind is in force.
    for (const char *kind : {"crc_64", "CRC_128", "Crc_32"}) {
        setProperty(qos_, "dds.participant.wire_protocol.computed_crc_kind", kind);
        EXPECT_TRUE(DDSDomainParticipantQos_isRtpsHeaderExtensionEnabled(&qos_)) << kind;
    }
    // compute_crc is still on; the legacy kind is the one that does not bring in the header
    // extension, and with no other extension set the answer turns false.
    setProperty(qos_, "dds.participant.wire_protocol.computed_crc_kind", "CRC_32_LEGACY");
    EXPECT_FALSE(DDSDomainParticipantQos_isRtpsHeaderExtensionEnabled(&qos_));

    {
        LogCapture capture;
        // An unparsable boolean counts as not enabled and is reported in the log. The legacy kind
        // is still set, so the CRC settings cannot make the result true.
        setProperty(qos_, "dds.participant.wire_protocol.enable_message_length_header_extension", "maybe");
        EXPECT_FALSE(DDSDomainParticipantQos_isRtpsHeaderExtensionEnabled(&qos_));
        EXPECT_TRUE(capture.contains(
                "Invalid property \"dds.participant.wire_protocol.enable_message_length_header_extension\" value."));
    }
    setProperty(qos_, "dds.participant.wire_protocol.enable_message_length_header_extension", "yes");
    EXPECT_TRUE(DDSDomainParticipantQos_isRtpsHeaderExtensionEnabled(&qos_));
}

// The endpoint discovery plug-in's three properties, asserted over whatever list is there.
TEST_F(ParticipantQosTest, AssertLbedPropertiesReplacesTheEndpointPluginList)
{
    // Seeds the list with a different plug-in, so that the value check below can tell replacing
    // the list from appending to it.
    setProperty(qos_, "dds.discovery.endpoint.load_plugins", "dds.discovery.endpoint.other");
    ASSERT_TRUE(DDS_DomainParticipantQos_assertLBEDProperties(&qos_.property));
    const struct {
        const char *name;
        const char *value;
    } expected[] = {
            {"dds.discovery.endpoint.zazevizevure.library", "voxlbedisc"},
            {"dds.discovery.endpoint.zazevizevure.create_function", "DDS_ZAZEvizevurePlugin_create"},
            {"dds.discovery.endpoint.load_plugins", "dds.discovery.endpoint.zazevizevure"},
    };
    for (const auto &row : expected) {
        // Expected to end up false, so it starts true; an untouched variable would fail the check.
        DDS_Boolean propagate = DDS_BOOLEAN_TRUE;
        // ASSERT is required because the lookup on the next line is dereferenced without a null
        // test. A count of 1 also excludes a second entry left beside the replaced one.
        ASSERT_EQ(1, countProperty(qos_.property, row.name, &propagate)) << row.name;
        EXPECT_STREQ(row.value, DDS_PropertyQosPolicyHelper_lookup_property(&qos_.property, row.name)->value);
        EXPECT_FALSE(propagate);
    }
}

}  // namespace
