// Translation of a participant QoS into the core's property records: round trips through the
// participant and service properties, and the settings taken from participant properties.
#include <cstring>
#include <string>

#include "dave/discovery/dave_liveliness.h"
#include "dave/participant/dave_participant.h"
#include "dave/qos/dave_qos.h"
#include "dave/qos/dave_qos_participant_limits.h"
#include "dave/qos/dave_qos_transport.h"
#include "domain/dds_c_domain_participant_qos_translate.h"
#include "redevadi/common/dds_c_string.h"
#include "test_support.h"

namespace {

using testsupport::LogCapture;

const DDS_UserObjectRecordSizesI kSizes = {200, 96, 80, 120, 400, 120, 400, 48, 48, 48, 64};

// Holds one conversion's whole path: qos_ is the input a test edits, property_, settings_ and
// service_ are the records it is translated into, and back_ is the QoS those records are read back
// into. Both QoS start from the same defaults, so a policy no test touched compares equal unless a
// conversion changed it. The base class's SetUp runs first and its TearDown last, so all QoS
// memory is taken and released between the two.
class ParticipantQosTranslateTest : public testsupport::HeapCheckedTest {
protected:
    void SetUp() override
    {
        HeapCheckedTest::SetUp();
        for (DDS_DomainParticipantQos *qos : {&qos_, &back_}) {
            // A fatal failure here leaves SetUp at once, and GoogleTest then skips the test body
            // but still runs TearDown.
            ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_initialize(qos));
            ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_get_defaultI(qos));
        }
        DAVEParticipantProperty_initialize(&property_);
        DAVEParticipantSettings_initialize(&settings_);
        std::memset(&service_, 0, sizeof(service_));
    }
    void TearDown() override
    {
        // These are EXPECT and not ASSERT so that a failure on the first QoS still lets the second
        // one be finalized and the base class's TearDown run.
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_finalize(&qos_));
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_finalize(&back_));
        HeapCheckedTest::TearDown();
    }

    // Sets a property in qos_.property, replacing the value when the name is already there;
    // ResourceBindingProperty relies on this when it goes from "false" to "maybe". The ASSERT
    // inside returns from this helper only, so the calling test runs on after a failure.
    void setProperty(const char *name, const char *value)
    {
        ASSERT_EQ(DDS_RETCODE_OK,
                  DDS_PropertyQosPolicyHelper_assert_property(&qos_.property, name, value, DDS_BOOLEAN_FALSE));
    }

    // The braces zero all five members before SetUp runs, so TearDown meets no indeterminate
    // values even if SetUp stops early.
    DDS_DomainParticipantQos qos_ {};
    DDS_DomainParticipantQos back_ {};
    DAVEParticipantProperty property_ {};
    DAVEParticipantSettings settings_ {};
    DAVEParticipantServiceProperty service_ {};
};

// Every member the two core records carry comes back as it was given.
TEST_F(ParticipantQosTranslateTest, ParticipantAndServicePropertiesRoundTrip)
{
    // back_ already holds the defaults, so a member proves its round trip only if the value set
    // here differs from its default. A new member added to the records needs such a value too.
    qos_.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    qos_.wire_protocol.rtps_host_id = 0x0A0B0C0D;
    qos_.wire_protocol.rtps_app_id = 0x11;
    qos_.wire_protocol.rtps_instance_id = 0x22;
    qos_.wire_protocol.compute_crc = DDS_BOOLEAN_TRUE;
    qos_.resource_limits.participant_user_data_max_length = 300;
    qos_.resource_limits.local_writer_allocation.initial_count = 3;
    qos_.resource_limits.writer_property_list_max_length = 40;
    qos_.event.initial_count = 128;
    qos_.receiver_pool.buffer_alignment = 32;
    qos_.receiver_pool.is_timestamp_enabled = DDS_BOOLEAN_FALSE;
    // Seconds and nanoseconds: 50 ms here. The nanosecond part has to come back exactly, since the
    // database policies are compared for equality below.
    qos_.database.shutdown_cleanup_period = {0, 50000000};
    qos_.discovery_config.participant_liveliness_lease_duration = {42, 0};
    qos_.discovery_config.enabled_builtin_channels = 1;
    // DDS_String_dup allocates both names, and qos_ owns them until TearDown finalizes it.
    qos_.participant_name.name = DDS_String_dup("sensor");
    qos_.participant_name.role_name = DDS_String_dup("edge");

    // The two calls split one QoS: this one fills property_ and settings_, the next one fills
    // service_. Because property_ borrows the name pointer, qos_ must keep its strings until the
    // records have been read back.
    ASSERT_TRUE(DDS_DomainParticipantQos_to_participant_property(&qos_, &property_, &settings_, &kSizes));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_to_service_property(&qos_, &service_, &kSizes));
    // The names are the QoS's own strings.
    EXPECT_EQ(qos_.participant_name.name, property_.participantName);
    EXPECT_EQ(0, settings_.autoenableCreatedEntities);
    // The host id travels in the settings and not in the participant property, which is why
    // reading back needs both records.
    EXPECT_EQ(0x0A0B0C0Du, settings_.facade.hostId);

    // What the two records do not carry keeps the reader's values: the limits that go to the
    // liveliness, discovery and plug-in manager records, and the database settings of the
    // database thread.
    back_.resource_limits.inter_participant_data_max_length = 0;
    // Zero takes the place of the default in both limits, so that a conversion writing them by
    // mistake would show.
    back_.resource_limits.plugin_info_parameter_max_length = 0;
    DDS_DomainParticipantQos_from_participant_property(&back_, &property_, &settings_);
    DDS_DomainParticipantQos_from_service_property(&back_, &service_);
    // Still zero after both reads, so neither one writes this limit. Had back_ kept the default,
    // an overwrite with the same number would have gone unseen.
    EXPECT_EQ(0, back_.resource_limits.inter_participant_data_max_length);
    // The resource limits are compared as one policy further down, so members the records do not
    // carry have to be made equal first; otherwise that comparison would fail for a reason that
    // has nothing to do with the conversion.
    back_.resource_limits.inter_participant_data_max_length = qos_.resource_limits.inter_participant_data_max_length;
    back_.resource_limits.plugin_info_parameter_max_length = qos_.resource_limits.plugin_info_parameter_max_length;
    // The core raises the endpoints' property string lengths to what its own properties need.
    EXPECT_GE(back_.resource_limits.writer_property_string_max_length,
              qos_.resource_limits.writer_property_string_max_length);
    // A raised length is correct but not equal, so both lengths are set back to the given ones
    // before the whole policy is compared.
    back_.resource_limits.writer_property_string_max_length = qos_.resource_limits.writer_property_string_max_length;
    back_.resource_limits.reader_property_string_max_length = qos_.resource_limits.reader_property_string_max_length;

    // The policies are compared one at a time because the QoS as a whole does not come back equal:
    // its user objects return as totals.
    EXPECT_TRUE(DDS_EntityFactoryQosPolicy_equals(&qos_.entity_factory, &back_.entity_factory));
    EXPECT_TRUE(DDS_WireProtocolQosPolicy_equals(&qos_.wire_protocol, &back_.wire_protocol));
    EXPECT_TRUE(DDS_DomainParticipantResourceLimitsQosPolicy_equals(&qos_.resource_limits, &back_.resource_limits));
    EXPECT_TRUE(DDS_EventQosPolicy_equals(&qos_.event, &back_.event));
    EXPECT_TRUE(DDS_ReceiverPoolQosPolicy_equals(&qos_.receiver_pool, &back_.receiver_pool));
    EXPECT_TRUE(DDS_DatabaseQosPolicy_equals(&qos_.database, &back_.database));
    EXPECT_TRUE(DDS_DiscoveryConfigQosPolicy_equals(&qos_.discovery_config, &back_.discovery_config));
    // TearDown finalizes both QoS, so back_ needs copies of the two names and not the pointers
    // property_ carries; this comparison is therefore by content.
    EXPECT_TRUE(DDS_EntityNameQosPolicy_equals(&qos_.participant_name, &back_.participant_name));

    // The user objects come back as the totals the core holds: the record plus the added bytes.
    EXPECT_EQ(kSizes.participant, back_.user_object.participant_user_object.size);
    EXPECT_EQ(kSizes.data_writer, back_.user_object.data_writer_user_object.size);

    // A service created with this QoS takes it again unchanged, but not other user objects.
    EXPECT_TRUE(DDS_DomainParticipantQos_is_service_qos_equal(&qos_, &qos_, &kSizes));
    // back_ held totals until now. Copying qos_ over it leaves two equal QoS, so the size changed
    // next is their only difference.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_copy(&back_, &qos_));
    back_.user_object.data_reader_user_object.size = 24;
    EXPECT_FALSE(DDS_DomainParticipantQos_is_service_qos_equal(&back_, &qos_, &kSizes));
}

// The receive resources are bound unless the property says "false"; a value that is not a
// boolean fails the conversion.
TEST_F(ParticipantQosTranslateTest, ResourceBindingProperty)
{
    // No property is set yet, so this conversion shows the default.
    ASSERT_TRUE(DDS_DomainParticipantQos_to_participant_property(&qos_, &property_, &settings_, &kSizes));
    EXPECT_NE(0u, settings_.facade.threads.receiverFlags & DDS_DOMAINPARTICIPANT_RECEIVER_FLAG_RESOURCE_BINDING);

    setProperty("dds.participant.receiver_pool.enable_resource_binding", "false");
    // settings_ still has the flag from the first conversion, so this one has to clear it; setting
    // it only when binding is on would not be enough.
    ASSERT_TRUE(DDS_DomainParticipantQos_to_participant_property(&qos_, &property_, &settings_, &kSizes));
    // The mask picks out one bit, so other receiver flags may change without affecting this test.
    EXPECT_EQ(0u, settings_.facade.threads.receiverFlags & DDS_DOMAINPARTICIPANT_RECEIVER_FLAG_RESOURCE_BINDING);

    setProperty("dds.participant.receiver_pool.enable_resource_binding", "maybe");
    // Declared after the conversions that succeed, so only messages from the failing one are
    // captured.
    LogCapture capture;
    EXPECT_FALSE(DDS_DomainParticipantQos_to_participant_property(&qos_, &property_, &settings_, &kSizes));
    EXPECT_TRUE(capture.contains(
            "Invalid property \"dds.participant.receiver_pool.enable_resource_binding\" value."));
}

// A user object whose total does not fit stops the conversion.
TEST_F(ParticipantQosTranslateTest, UserObjectThatCannotBeConvertedFails)
{
    // 0x7FFFFFF0 is 2147483632, only 15 below the largest signed 32-bit value. Even the smallest
    // entry of kSizes, 48, takes the total to 2147483680, which no longer fits.
    qos_.user_object.topic_user_object.size = 0x7FFFFFF0;
    LogCapture capture;
    EXPECT_FALSE(DDS_DomainParticipantQos_to_participant_property(&qos_, &property_, &settings_, &kSizes));
    EXPECT_TRUE(capture.contains("Failed to set UserObject Qos could not be converted")) << capture.joined();
}

// Settings the discovery components take from participant properties, with their defaults.
TEST_F(ParticipantQosTranslateTest, DiscoveryComponentSettings)
{
    DAVESedpProperty sedp {};
    // This QoS member supplies the threshold as long as no property names one.
    qos_.discovery_config.endpoint_type_object_lb_serialization_threshold = 77;
    DDS_DomainParticipantSedpSettingsI sedpSettings {};
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_to_sedp_property(&qos_, &sedp, nullptr, &sedpSettings, nullptr));
    EXPECT_EQ(77, sedp.typeObjectLbSerializationThreshold);
    // sedpSettings started out zeroed, so -1 was written by the conversion: it is what the
    // algorithm reads when its property is absent.
    EXPECT_EQ(-1, sedpSettings.type_object_lb_serialization_algorithm);
    EXPECT_FALSE(sedpSettings.rtps_discovery_optimization);

    // The property wins over the QoS member: the member stays at 77 while the result becomes 512.
    // Values arrive as text and are stored as numbers or booleans.
    setProperty("dds.participant.discovery_config.endpoint_type_object_lb_serialization_threshold", "512");
    setProperty("dds.participant.discovery_config.endpoint_type_object_lb_serialization_algorithm", "2");
    setProperty("dds.participant.discovery_config.enable_rtps_discovery_optimization", "true");
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_to_sedp_property(&qos_, &sedp, nullptr, &sedpSettings, nullptr));
    EXPECT_EQ(512, sedp.typeObjectLbSerializationThreshold);
    EXPECT_EQ(2, sedpSettings.type_object_lb_serialization_algorithm);
    EXPECT_TRUE(sedpSettings.rtps_discovery_optimization);

    DAVELivelinessProperty liveliness {};
    DDS_DomainParticipantLivelinessSettingsI livelinessSettings {};
    // One QoS member feeds two components: the 9 is expected in the liveliness settings and again
    // in the locator ping property.
    qos_.discovery.metatraffic_transport_priority = 9;
    DDS_DomainParticipantQos_to_liveliness_property(&qos_, &liveliness, &livelinessSettings);
    // The settings were zeroed, so true is a default the conversion itself writes when the
    // property is absent.
    EXPECT_TRUE(livelinessSettings.optimize_automatic_liveliness);
    EXPECT_EQ(9, livelinessSettings.transport_priority);
    setProperty("dds.domain_participant.liveliness.optimize_automatic_liveliness", "false");
    // The same settings object is passed again, so the true from the first call has to be
    // overwritten.
    DDS_DomainParticipantQos_to_liveliness_property(&qos_, &liveliness, &livelinessSettings);
    EXPECT_FALSE(livelinessSettings.optimize_automatic_liveliness);

    DAVELocatorPingProperty ping;
    DAVELocatorPingProperty_initialize(&ping);
    // Kept from before the conversion to show that the core's own period survives; the conversion
    // is expected to change the priority and leave the seconds of this period alone.
    const VOXNtpTime assertPeriod = ping.assertPeriod;
    DDS_DomainParticipantQos_to_locator_ping_property(&qos_, &ping);
    EXPECT_EQ(9, ping.transportPriority);
    EXPECT_EQ(assertPeriod.sec, ping.assertPeriod.sec);

    DAVEDiscoveryPluginManagerLimits limits {};
    DDS_DomainParticipantPluginManagerSettingsI manager {};
    // These settings come straight from QoS members and not from properties.
    qos_.discovery_config.endpoint_plugin_redundancy_level = 3;
    qos_.discovery.enable_endpoint_discovery = DDS_BOOLEAN_FALSE;
    DDS_DomainParticipantQos_to_discovery_plugin_manager_property(&qos_, &limits, &manager);
    EXPECT_EQ(3, manager.endpoint_plugin_redundancy_level);
    EXPECT_FALSE(manager.endpoint_discovery_enabled);
}

// Participant discovery needs the participant's core participant.
TEST_F(ParticipantQosTranslateTest, ParticipantDiscoveryWithoutCoreParticipantFails)
{
    DAVESpdpBaseProperty base {};
    DAVESpdpProperty spdp {};
    DAVESpdp2Property spdp2 {};
    {
        // The capture covers both calls, and each must log the message once to reach the count of
        // two. The inner block ends it before the conversion that is meant to succeed.
        LogCapture capture;
        EXPECT_EQ(DDS_RETCODE_ERROR,
                  DDS_DomainParticipantQos_to_spdp_property(&qos_, &base, &spdp, nullptr, nullptr, nullptr));
        EXPECT_EQ(DDS_RETCODE_ERROR, DDS_DomainParticipantQos_to_spdp2_property(&qos_, &base, &spdp2, nullptr, nullptr));
        EXPECT_EQ(2u, capture.count("Failed to get pres participant"));
    }
    // Starts as true so that the false expected below can only come from the conversion.
    DDS_Boolean optimization = DDS_BOOLEAN_TRUE;
    DAVESpdpTransportBaseProperty transport {};
    qos_.discovery.accept_unknown_peers = DDS_BOOLEAN_FALSE;
    // The base property can be built without a core participant, unlike the two conversions above,
    // which fail when given none.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_to_spdp_base_property(&qos_, &base, &transport, &optimization));
    EXPECT_FALSE(optimization);
    EXPECT_EQ(0, transport.acceptUnknownPeers);
    // Nothing in this test sets the announcement count, so 5 is what the default QoS yields.
    EXPECT_EQ(5, base.initialParticipantAnnouncements);
}

}  // namespace

#include <climits>

#include "domain/dds_c_domain_participant_flow_controllers_impl.h"
#include "domain/dds_c_domain_participant_record.h"
#include "publication/dds_c_data_writer_impl.h"
#include "publication/dds_c_publisher_impl.h"
#include "subscription/dds_c_subscription_impl.h"
#include "topic/dds_c_topic_impl.h"

namespace {

// The public user-object conversions need no record sizes from the caller: each total they store
// is what the entity of that kind computes for its settings. A policy read back holds totals and
// still agrees with the one given; a changed member does not; a total beyond 32 bits fails.
TEST(UserObjectConversions, TotalsAreTheEntitiesOwnAndAgreeWithThePolicyGiven)
{
    DDS_UserObjectQosPolicy given;
    DDS_UserObjectQosPolicy_get_default(&given);
    // Each pair gives the added bytes and then the alignment; the 128 of the data reader and the
    // 32 of the flow controller are looked for in the records below. The subscriber and the query
    // condition are not set, so the table also covers default settings.
    given.participant_user_object = {10, 16};
    given.topic_user_object = {3, 4};
    given.content_filtered_topic_user_object = {5, 64};
    given.flow_controller_user_object = {7, 32};
    given.publisher_user_object = {5, 32};
    given.data_writer_user_object = {12, 16};
    given.data_reader_user_object = {9, 128};
    given.read_condition_user_object = {4, 8};
    given.index_condition_user_object = {2, 2};

    DAVEParticipantProperty participant;
    DAVEParticipantProperty_initialize(&participant);
    ASSERT_TRUE(DDS_UserObjectQosPolicy_to_participant_property(&given, &participant));
    DAVEParticipantServiceProperty service;
    std::memset(&service, 0, sizeof(service));
    // The kinds are divided between the two records: participant, topic, content-filtered topic
    // and flow controller go to the participant property, while publisher, subscriber, writer,
    // reader and the conditions go to the service property. Publisher and subscriber appear there
    // as writer group and reader group.
    ASSERT_TRUE(DDS_UserObjectQosPolicy_to_service_property(&given, &service));

    // Used for the kinds whose total is computed here from a record size instead of by a function
    // of the entity's own.
    auto total = [](const DDS_UserObjectSettings_t &settings, DDS_Long record) {
        return DDS_UserObjectSettings_calculate_total_sizeI(&settings, record);
    };
    // Read, query and index conditions are all sized from this one record size.
    const DDS_Long readCondition = DDS_ReadCondition_get_record_sizeI();
    // Pairs what a conversion stored with what the entity computes by itself. The kind only labels
    // a failure, so a new user object kind needs just one more row.
    const struct {
        const char *kind;
        int32_t stored;
        DDS_Long expected;
    } cases[] = {
            {"participant", participant.participantUserObjectSize,
             DDS_DomainParticipant_calculate_total_sizeI(&given.participant_user_object)},
            {"topic", participant.topicUserObjectSize, DDS_Topic_calculate_total_sizeI(&given.topic_user_object)},
            {"content-filtered topic", participant.contentFilteredTopicUserObjectSize,
             DDS_ContentFilteredTopic_calculate_total_sizeI(&given.content_filtered_topic_user_object)},
            {"flow controller", participant.flowControllerUserObjectSize,
             total(given.flow_controller_user_object, DDS_FlowController_get_record_sizeI())},
            {"publisher", service.writerGroupUserObjectSize,
             DDS_Publisher_calculate_total_sizeI(&given.publisher_user_object)},
            {"data writer", service.writerUserObjectSize,
             DDS_DataWriter_calculate_total_sizeI(&given.data_writer_user_object)},
            {"subscriber", service.readerGroupUserObjectSize,
             DDS_Subscriber_calculate_total_sizeI(&given.subscriber_user_object)},
            {"data reader", service.readerUserObjectSize,
             total(given.data_reader_user_object, DDS_DataReader_get_record_sizeI())},
            {"read condition", service.readConditionUserObjectSize, total(given.read_condition_user_object, readCondition)},
            {"query condition", service.queryConditionUserObjectSize, total(given.query_condition_user_object, readCondition)},
            {"index condition", service.indexConditionUserObjectSize, total(given.index_condition_user_object, readCondition)},
    };
    for (const auto &c : cases) {
        // service was zeroed before the conversion, so a total that was never stored would match
        // an expected value of 0; requiring a positive one rules that out.
        EXPECT_GT(c.expected, 0) << c.kind;
        EXPECT_EQ(c.stored, c.expected) << c.kind;
    }
    EXPECT_EQ(service.readerUserObjectAlignment, 128);
    EXPECT_EQ(participant.flowControllerUserObjectAlignment, 32);

    DDS_UserObjectQosPolicy back;
    DDS_UserObjectQosPolicy_get_default(&back);
    DDS_UserObjectQosPolicy_from_service_property(&back, &service);
    // Plain equality fails because back holds totals where given holds only the added bytes.
    EXPECT_FALSE(DDS_UserObjectQosPolicy_equals(&back, &given));
    // Asked in both orders, since either argument may be the one that holds totals.
    EXPECT_TRUE(DDS_UserObjectQosPolicy_is_service_qos_equal(&given, &back));
    EXPECT_TRUE(DDS_UserObjectQosPolicy_is_service_qos_equal(&back, &given));
    // Eight bytes more on a stored total no longer match what given works out to, so the
    // comparison must notice.
    back.data_writer_user_object.size += 8;
    EXPECT_FALSE(DDS_UserObjectQosPolicy_is_service_qos_equal(&given, &back));

    testsupport::LogCapture log;
    // INT_MAX leaves no room at all: adding a record of even one byte exceeds 32 bits. The
    // expected message names the destination member, which tells which kind failed.
    given.data_writer_user_object.size = INT_MAX;
    EXPECT_FALSE(DDS_UserObjectQosPolicy_to_service_property(&given, &service));
    EXPECT_TRUE(log.contains("dst->writerUserObjectSize")) << log.joined();
    // A null policy on one side counts as different.
    EXPECT_FALSE(DDS_UserObjectQosPolicy_is_service_qos_equal(nullptr, &given));
}

}  // namespace
