// A participant profile that sets every participant-level policy element the QoS elements parse,
// resolved through inheritance into the participant QoS record.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/dds_log.h"
#include "provider/dds_c_qos_provider_impl.h"
#include "redevadi.h"
#include "redevadi/domain/dds_c_domain_participant_qos.h"
#include "redevadi/domain/dds_c_transport_builtin.h"
#include "test_support.h"
#include "xml_parser_fixture.h"
#include "xml/dds_c_xml_parser.h"
#include "xml/dds_c_xml_qos_object.h"

namespace {

// Follows participant-level QoS from XML text to the values an application would see. A document
// is parsed, a profile is resolved through its bases, and the result is read either in the
// element's payload or, after conversion, in a DDS_DomainParticipantQos record. The transport
// tests go further and feed the resulting properties to the transports' own set-up functions.
// Other tests fix how words, masks, numbers and empty elements are read, and which mistakes fail
// the parse, bring a warning or keep the inherited value. In this first document the base sets a
// few members inside policies that the derived profile sets too, so that merging works member by
// member.
const char *const DOCUMENT = R"(<dds>
<qos_library name="Lib">
  <qos_profile name="Base">
    <domain_participant_qos>
      <discovery>
        <initial_peers><element>udpv4://10.0.0.1</element><element>3@shmem://</element></initial_peers>
        <metatraffic_transport_priority>4</metatraffic_transport_priority>
      </discovery>
      <wire_protocol><participant_id>9</participant_id></wire_protocol>
      <database><cleanup_period><sec>5</sec></cleanup_period></database>
    </domain_participant_qos>
  </qos_profile>
  <qos_profile name="Participant" base_name="Base">
    <domain_participant_qos>
      <entity_factory><autoenable_created_entities>false</autoenable_created_entities></entity_factory>
      <participant_name><name>sensor</name><role_name>edge</role_name></participant_name>
      <partition><name><element>A*</element><element>B</element></name></partition>
      <discovery>
        <enabled_transports><element>udpv4</element></enabled_transports>
        <multicast_receive_addresses><element>udpv4://239.255.0.9</element></multicast_receive_addresses>
        <accept_unknown_peers>false</accept_unknown_peers>
        <enable_endpoint_discovery>false</enable_endpoint_discovery>
      </discovery>
      <wire_protocol>
        <rtps_host_id>0x0A0B0C0D</rtps_host_id>
        <rtps_app_id>RTPS_AUTO_ID</rtps_app_id>
        <rtps_instance_id>77</rtps_instance_id>
        <rtps_well_known_ports><port_base>9000</port_base><domain_id_gain>300</domain_id_gain>
          <participant_id_gain>3</participant_id_gain></rtps_well_known_ports>
        <rtps_reserved_port_mask>RTPS_RESERVED_PORT_BUILTIN_UNICAST|RTPS_RESERVED_PORT_USER_UNICAST</rtps_reserved_port_mask>
        <rtps_auto_id_kind>RTPS_AUTO_ID_FROM_MAC</rtps_auto_id_kind>
        <compute_crc>true</compute_crc>
        <check_crc>yes</check_crc>
      </wire_protocol>
      <transport_builtin><mask>UDPv4|UDPv6</mask></transport_builtin>
      <resource_limits>
        <local_writer_allocation><initial_count>2</initial_count><max_count>20</max_count>
          <incremental_count>AUTO_COUNT</incremental_count></local_writer_allocation>
        <remote_participant_allocation><max_count>LENGTH_UNLIMITED</max_count></remote_participant_allocation>
        <max_partitions>12</max_partitions>
        <ignored_entity_replacement_kind>NOT_ALIVE_FIRST_IGNORED_ENTITY_REPLACEMENT</ignored_entity_replacement_kind>
        <shmem_ref_transfer_mode_max_segments>40</shmem_ref_transfer_mode_max_segments>
      </resource_limits>
      <event>
        <thread><mask>FLOATING_POINT|STDIO</mask><priority>12</priority><stack_size>65536</stack_size>
          <cpu_list><element>1</element><element>3</element></cpu_list>
          <cpu_rotation>THREAD_SETTINGS_CPU_RR_ROTATION</cpu_rotation></thread>
        <initial_count>64</initial_count><max_count>512</max_count>
      </event>
      <receiver_pool><thread><priority>THREAD_PRIORITY_HIGH</priority></thread>
        <buffer_size>65000</buffer_size><buffer_alignment>32</buffer_alignment></receiver_pool>
      <database>
        <shutdown_timeout><sec>2</sec><nanosec>500</nanosec></shutdown_timeout>
        <shutdown_cleanup_period><nanosec>100000</nanosec><sec>0</sec></shutdown_cleanup_period>
        <initial_records>2048</initial_records><max_skiplist_level>9</max_skiplist_level>
        <max_weak_references>100</max_weak_references><initial_weak_references>10</initial_weak_references>
      </database>
      <type_support><cdr_padding_kind>ZERO_CDR_PADDING</cdr_padding_kind></type_support>
      <protocol><vendor_specific_entity>1</vendor_specific_entity></protocol>
      <user_data><value>0x01,0x02,3</value></user_data>
      <property><value>
        <element><name>dds.transport.UDPv4.builtin.parent.message_size_max</name><value>9000</value></element>
        <element><name>app.tag</name><value>x</value><propagate>true</propagate></element>
      </value></property>
      <default_unicast><value><element><transports><element>udpv4</element></transports>
        <receive_port>7411</receive_port></element></value></default_unicast>
      <multicast_mapping><value><element><addresses>239.255.1.1</addresses>
        <topic_expression>Sq*</topic_expression></element></value></multicast_mapping>
      <discovery_config>
        <participant_liveliness_lease_duration><sec>30</sec><nanosec>0</nanosec></participant_liveliness_lease_duration>
        <remote_participant_purge_kind>NO_REMOTE_PARTICIPANT_PURGE</remote_participant_purge_kind>
        <initial_participant_announcements>7</initial_participant_announcements>
        <builtin_discovery_plugins>SPDP|SEDP</builtin_discovery_plugins>
        <publication_writer><heartbeat_period><sec>1</sec><nanosec>250000000</nanosec></heartbeat_period>
          <max_heartbeat_retries>12</max_heartbeat_retries></publication_writer>
        <publication_writer_publish_mode><kind>ASYNCHRONOUS_PUBLISH_MODE_QOS</kind>
          <flow_controller_name>DDS_FIXED_RATE_FLOW_CONTROLLER_NAME</flow_controller_name></publication_writer_publish_mode>
        <participant_reader_resource_limits><max_samples>64</max_samples></participant_reader_resource_limits>
        <asynchronous_publisher><thread><stack_size>131072</stack_size></thread></asynchronous_publisher>
      </discovery_config>
    </domain_participant_qos>
  </qos_profile>
</qos_library>
</dds>
)";

// The participant QoS record, filled from a resolved element by the library's conversion.
struct ParticipantRecord {
    // The record must be initialized before a conversion writes into it, since its strings and
    // sequences have to be in a defined state first.
    ParticipantRecord() { DDS_DomainParticipantQos_initialize(&qos); }
    ~ParticipantRecord() { DDS_DomainParticipantQos_finalize(&qos); }
    // Copying is ruled out because the record owns strings and sequences. A plain copy would share
    // them, and both destructors would release them.
    ParticipantRecord(const ParticipantRecord &) = delete;
    ParticipantRecord &operator=(const ParticipantRecord &) = delete;
    // Converts a resolved payload into the owned record and reduces the return code to a boolean,
    // so a test can assert on it directly.
    bool fill(const DDS_XMLQosPayload &from)
    {
        return DDS_DomainParticipantQos_from_xml_payloadI(&qos, &from) == DDS_RETCODE_OK;
    }
    DDS_DomainParticipantQos qos;
};

// Turns a null entry into a visible marker, because building a std::string from a null pointer is
// undefined. A failed comparison then prints the marker where the text is missing.
std::string text(DDS_StringSeq *seq, DDS_Long index)
{
    const char *value = DDS_StringSeq_get(seq, index);
    return value != nullptr ? value : "<null>";
}

class XmlParticipantQosTest : public testsupport::XmlParserFixture {
protected:
    /* Parses document into root_ and resolves, through its bases, the QoS of that kind the profile
     * (a qualified name) sets; NULL when the document does not parse or the QoS does not resolve. */
    DDS_XMLQos *profileQos(const char *document, const char *profile, DDS_XMLQosKind kind)
    {
        const char *pieces[] = {document};
        root_ = DDS_XMLParser_parse_from_string(parser_, nullptr, 0, pieces, 1, nullptr);
        // The fatal assertions of the test framework cannot be used in a function that returns a
        // value, hence the plain expectation followed by an explicit return.
        EXPECT_NE(root_, nullptr);
        if (root_ == nullptr) {
            return nullptr;
        }
        // The flag is required by the call but not passed on; callers see a failure as a null
        // pointer.
        DDS_Boolean failed = DDS_BOOLEAN_FALSE;
        return DDS_XMLQosProfile_get_generic_dds_qos_filtered(DDS_XMLObject_lookup(root_, profile), kind, nullptr,
                                                              &failed);
    }
};

TEST_F(XmlParticipantQosTest, EveryParticipantElementReachesTheRecord)
{
    DDS_XMLQos *element = profileQos(DOCUMENT, "Lib::Participant", DDS_XML_PARTICIPANT_QOS);
    ASSERT_NE(element, nullptr);
    ParticipantRecord record;
    // From here on the checks read the converted record and not the element, so both resolution
    // and conversion have to be right.
    ASSERT_TRUE(record.fill(element->qos));
    DDS_DomainParticipantQos &qos = record.qos;

    EXPECT_FALSE(qos.entity_factory.autoenable_created_entities);
    EXPECT_TRUE(qos.protocol.vendor_specific_entity);
    EXPECT_STREQ(qos.participant_name.name, "sensor");
    EXPECT_STREQ(qos.participant_name.role_name, "edge");
    // The length is asserted, not just expected, so that a short sequence ends the test before its
    // entries are read.
    ASSERT_EQ(DDS_StringSeq_get_length(&qos.partition.name), 2);
    EXPECT_EQ(text(&qos.partition.name, 0), "A*");

    // Discovery: the peers come from the base profile, the rest from the derived one.
    ASSERT_EQ(DDS_StringSeq_get_length(&qos.discovery.initial_peers), 2);
    EXPECT_EQ(text(&qos.discovery.initial_peers, 0), "udpv4://10.0.0.1");
    EXPECT_EQ(text(&qos.discovery.initial_peers, 1), "3@shmem://");
    ASSERT_EQ(DDS_StringSeq_get_length(&qos.discovery.enabled_transports), 1);
    EXPECT_EQ(text(&qos.discovery.enabled_transports, 0), "udpv4");
    ASSERT_EQ(DDS_StringSeq_get_length(&qos.discovery.multicast_receive_addresses), 1);
    // This value comes from the base as well. The derived profile has a discovery element of its
    // own, yet only the members written there replace inherited ones.
    EXPECT_EQ(qos.discovery.metatraffic_transport_priority, 4);
    EXPECT_FALSE(qos.discovery.accept_unknown_peers);
    EXPECT_FALSE(qos.discovery.enable_endpoint_discovery);
    EXPECT_TRUE(element->initial_peers_set);  // given by the base, and the flag travels with the QoS

    // The base gives the participant id and the derived wire_protocol leaves it out, so 9 survives
    // beside the new host id.
    EXPECT_EQ(qos.wire_protocol.participant_id, 9);
    // Identifiers may be written in hexadecimal or, like the instance id of 77 below, in decimal.
    EXPECT_EQ(qos.wire_protocol.rtps_host_id, 0x0A0B0C0Du);
    // The word RTPS_AUTO_ID stands for zero.
    EXPECT_EQ(qos.wire_protocol.rtps_app_id, 0u);
    EXPECT_EQ(qos.wire_protocol.rtps_instance_id, 77u);
    EXPECT_EQ(qos.wire_protocol.rtps_well_known_ports.port_base, 9000);
    EXPECT_EQ(qos.wire_protocol.rtps_well_known_ports.domain_id_gain, 300);
    EXPECT_EQ(qos.wire_protocol.rtps_well_known_ports.participant_id_gain, 3);
    // Two names joined by a bar give the union of their bits, here the two unicast ports without
    // the multicast ones.
    EXPECT_EQ(qos.wire_protocol.rtps_reserved_port_mask,
              DDS_RTPS_RESERVED_PORT_BUILTIN_UNICAST | DDS_RTPS_RESERVED_PORT_USER_UNICAST);
    EXPECT_EQ(qos.wire_protocol.rtps_auto_id_kind, DDS_RTPS_AUTO_ID_FROM_MAC);
    EXPECT_TRUE(qos.wire_protocol.compute_crc);
    // The document says yes here and true for compute_crc; both words are read as true.
    EXPECT_TRUE(qos.wire_protocol.check_crc);
    EXPECT_EQ(qos.transport_builtin.mask, DDS_TRANSPORTBUILTIN_UDPv4 | DDS_TRANSPORTBUILTIN_UDPv6);

    EXPECT_EQ(qos.resource_limits.local_writer_allocation.initial_count, 2);
    EXPECT_EQ(qos.resource_limits.local_writer_allocation.max_count, 20);
    // AUTO_COUNT is stored as -2 and LENGTH_UNLIMITED, in the next check, as -1. The two special
    // words must stay distinct, because each has its own meaning for growth.
    EXPECT_EQ(qos.resource_limits.local_writer_allocation.incremental_count, -2);
    EXPECT_EQ(qos.resource_limits.remote_participant_allocation.max_count, -1);
    EXPECT_EQ(qos.resource_limits.max_partitions, 12);
    EXPECT_EQ(qos.resource_limits.ignored_entity_replacement_kind, DDS_NOT_ALIVE_FIRST_IGNORED_ENTITY_REPLACEMENT);
    EXPECT_EQ(qos.resource_limits.shmem_ref_transfer_mode_max_segments, 40u);

    EXPECT_EQ(qos.event.thread.mask, DDS_THREAD_SETTINGS_FLOATING_POINT | DDS_THREAD_SETTINGS_STDIO);
    EXPECT_EQ(qos.event.thread.priority, 12);
    EXPECT_EQ(qos.event.thread.stack_size, 65536);
    ASSERT_EQ(DDS_LongSeq_get_length(&qos.event.thread.cpu_list), 2);
    // Index 1 is the second entry of the list, which holds 1 and 3, so this also covers the order
    // of the entries.
    EXPECT_EQ(*DDS_LongSeq_get_reference(&qos.event.thread.cpu_list, 1), 3);
    EXPECT_EQ(qos.event.thread.cpu_rotation, DDS_THREAD_SETTINGS_CPU_RR_ROTATION);
    EXPECT_EQ(qos.event.initial_count, 64);
    EXPECT_EQ(qos.event.max_count, 512);
    EXPECT_EQ(qos.receiver_pool.thread.priority, DDS_THREAD_SETTINGS_PRIORITY_DEFAULT);
    EXPECT_EQ(qos.receiver_pool.buffer_size, 65000);
    EXPECT_EQ(qos.receiver_pool.buffer_alignment, 32);

    EXPECT_EQ(qos.database.cleanup_period.sec, 5);  // from the base
    // The base gives seconds only. The part left out is zero and not the nanoseconds of some
    // default period.
    EXPECT_EQ(qos.database.cleanup_period.nanosec, 0u);
    EXPECT_EQ(qos.database.shutdown_timeout.sec, 2);
    EXPECT_EQ(qos.database.shutdown_timeout.nanosec, 500u);
    // In the document nanosec stands before sec here, so the order of the children must not
    // matter.
    EXPECT_EQ(qos.database.shutdown_cleanup_period.sec, 0);
    EXPECT_EQ(qos.database.shutdown_cleanup_period.nanosec, 100000u);
    EXPECT_EQ(qos.database.initial_records, 2048);
    EXPECT_EQ(qos.database.max_skiplist_level, 9);
    EXPECT_EQ(qos.database.max_weak_references, 100);
    EXPECT_EQ(qos.database.initial_weak_references, 10);
    EXPECT_EQ(qos.type_support.cdr_padding_kind, DDS_ZERO_CDR_PADDING);

    // The octets are written with commas between them and mix hexadecimal and decimal, and the
    // last one is the plain 3.
    ASSERT_EQ(DDS_OctetSeq_get_length(&qos.user_data.value), 3);
    EXPECT_EQ(DDS_OctetSeq_get(&qos.user_data.value, 2), 3);
    DDS_Property_t *property = nullptr;
    // The lookup returns an index, or a negative number when the name is absent. Asserting on it
    // protects the reads through the pointer below, which leads into the policy and is not owned
    // by the test.
    ASSERT_GE(DDS_PropertyQosPolicyHelper_lookup_property_index(&qos.property, "app.tag", &property), 0);
    EXPECT_STREQ(property->value, "x");
    EXPECT_TRUE(property->propagate);
    ASSERT_EQ(DDS_TransportUnicastSettingsSeq_get_length(&qos.default_unicast.value), 1);
    // A borrowed pointer into the sequence, valid as long as the record is neither changed nor
    // finalized.
    DDS_TransportUnicastSettings_t *unicast = DDS_TransportUnicastSettingsSeq_get_reference(&qos.default_unicast.value, 0);
    EXPECT_EQ(unicast->receive_port, 7411);
    ASSERT_EQ(DDS_StringSeq_get_length(&unicast->transports), 1);
    ASSERT_EQ(DDS_TransportMulticastMappingSeq_get_length(&qos.multicast_mapping.value), 1);
    EXPECT_STREQ(DDS_TransportMulticastMappingSeq_get_reference(&qos.multicast_mapping.value, 0)->topic_expression,
                 "Sq*");

    const DDS_DiscoveryConfigQosPolicy &config = qos.discovery_config;
    EXPECT_EQ(config.participant_liveliness_lease_duration.sec, 30);
    EXPECT_EQ(config.remote_participant_purge_kind, DDS_NO_REMOTE_PARTICIPANT_PURGE);
    EXPECT_EQ(config.initial_participant_announcements, 7);
    // The two plugin names SPDP and SEDP together make up the single constant for simple
    // discovery.
    EXPECT_EQ(config.builtin_discovery_plugins, DDS_DISCOVERYCONFIG_BUILTIN_SDP);
    EXPECT_EQ(config.publication_writer.heartbeat_period.sec, 1);
    // A quarter of a second, from an element that gives both parts; neither part is rounded or
    // carried.
    EXPECT_EQ(config.publication_writer.heartbeat_period.nanosec, 250000000u);
    EXPECT_EQ(config.publication_writer.max_heartbeat_retries, 12);
    EXPECT_EQ(config.publication_writer_publish_mode.kind, DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS);
    // The document's word is kept as text, letter for letter. It is not exchanged for the value of
    // a constant with the same name.
    EXPECT_STREQ(config.publication_writer_publish_mode.flow_controller_name, "DDS_FIXED_RATE_FLOW_CONTROLLER_NAME");
    EXPECT_EQ(config.participant_reader_resource_limits.max_samples, 64);
    // The deepest nesting in the document: thread settings inside the asynchronous publisher
    // inside the discovery configuration.
    EXPECT_EQ(config.asynchronous_publisher.thread.stack_size, 131072);
}

}  // namespace

namespace {

// The factory's monitoring and logging policies, with metric selections accumulated from a base.
TEST_F(XmlParticipantQosTest, FactoryMonitoringAndLoggingReachThePolicies)
{
    // Base contributes one metric selection, and Factory adds another beside its own settings.
    // Factory names its base without the library, so the name is resolved from inside Lib.
    const char *const document = R"(<dds><qos_library name="Lib">
  <qos_profile name="Base"><participant_factory_qos><monitoring><telemetry_data><metrics>
    <element><resource_selection>//*</resource_selection>
      <enabled_metrics_selection><element>*</element></enabled_metrics_selection></element>
  </metrics></telemetry_data></monitoring></participant_factory_qos></qos_profile>
  <qos_profile name="Factory">
    <base_name><element>Base</element></base_name>
    <participant_factory_qos>
      <logging><verbosity>WARNING</verbosity><category>DISCOVERY</category><print_format>VERBOSE</print_format>
        <output_file>out.log</output_file><max_bytes_per_file>1000</max_bytes_per_file></logging>
      <monitoring>
        <enable>true</enable>
        <application_name>probe</application_name>
        <distribution_settings>
          <dedicated_participant><domain_id>9</domain_id>
            <collector_initial_peers><element>udpv4://10.1.1.1</element></collector_initial_peers>
          </dedicated_participant>
          <event_settings><concurrency_level>DEFAULT</concurrency_level>
            <thread><priority>5</priority></thread>
            <publication_period><sec>3</sec></publication_period></event_settings>
          <logging_settings><max_historical_logs>0x20</max_historical_logs></logging_settings>
        </distribution_settings>
        <telemetry_data>
          <metrics><element><resource_selection>/participants/*</resource_selection>
            <disabled_metrics_selection><element>dds_*</element><element>x</element></disabled_metrics_selection>
          </element></metrics>
          <logs><user_forwarding_level>warning</user_forwarding_level>
            <middleware_forwarding_level>DEBUG</middleware_forwarding_level></logs>
        </telemetry_data>
      </monitoring>
    </participant_factory_qos>
  </qos_profile>
</qos_library></dds>)";
    DDS_XMLQos *element = profileQos(document, "Lib::Factory", DDS_XML_PARTICIPANT_FACTORY_QOS);
    ASSERT_NE(element, nullptr);
    // These flags tell that a policy was given in the document, which the values alone cannot show
    // when they equal the defaults.
    EXPECT_TRUE(element->monitoring_set);
    EXPECT_TRUE(element->logging_set);

    const DDS_LoggingQosPolicy &logging = element->qos.logging;
    // The words become numeric levels: WARNING is 7 and, in the next two checks, DISCOVERY is
    // category 5 and VERBOSE the format 0x3E16.
    EXPECT_EQ(logging.verbosity, 0x7);
    EXPECT_EQ(logging.category, 5);
    EXPECT_EQ(logging.print_format, 0x3E16);
    EXPECT_STREQ(logging.output_file, "out.log");
    EXPECT_EQ(logging.max_bytes_per_file, 1000);

    DDS_MonitoringQosPolicy &monitoring = element->qos.monitoring;
    EXPECT_TRUE(monitoring.enable);
    EXPECT_STREQ(monitoring.application_name, "probe");
    EXPECT_EQ(monitoring.distribution_settings.dedicated_participant.domain_id, 9);
    ASSERT_EQ(DDS_StringSeq_get_length(&monitoring.distribution_settings.dedicated_participant.collector_initial_peers),
              1);
    // DEFAULT is a word the element accepts in place of a number, and it stands for 10.
    EXPECT_EQ(monitoring.distribution_settings.event_settings.concurrency_level, 10u);
    EXPECT_EQ(monitoring.distribution_settings.event_settings.thread.priority, 5);
    EXPECT_EQ(monitoring.distribution_settings.event_settings.publication_period.sec, 3);
    // Only seconds are given for the period, so the nanoseconds must be zero.
    EXPECT_EQ(monitoring.distribution_settings.event_settings.publication_period.nanosec, 0u);
    // Hexadecimal 0x20 is read as 32, so counts may be written in either base.
    EXPECT_EQ(monitoring.distribution_settings.logging_settings.max_historical_logs, 32u);
    // A forwarding level is stored as a mask with all bits up to the level set: warning gives 31,
    // the five lowest bits, and DEBUG gives 255, the eight lowest. The two words also differ in
    // letter case, which is ignored.
    EXPECT_EQ(monitoring.telemetry_data.logs.user_forwarding_level, 31);
    EXPECT_EQ(monitoring.telemetry_data.logs.middleware_forwarding_level, 255);

    // The base's selection and this element's own one, each once.
    DDS_MonitoringMetricSelectionSeq *metrics = &monitoring.telemetry_data.metrics;
    ASSERT_EQ(DDS_MonitoringMetricSelectionSeq_get_length(metrics), 2);
    // Two flags are used because this test asks only whether both selections are there and not in
    // which order.
    bool own = false;
    bool inherited = false;
    for (DDS_Long i = 0; i < DDS_MonitoringMetricSelectionSeq_get_length(metrics); ++i) {
        DDS_MonitoringMetricSelection *selection = DDS_MonitoringMetricSelectionSeq_get_reference(metrics, i);
        // A selection may have no resource text, so null is mapped to an empty string before the
        // comparison.
        const std::string resource = selection->resource_selection != nullptr ? selection->resource_selection : "";
        if (resource == "/participants/*") {
            own = true;
            EXPECT_EQ(DDS_StringSeq_get_length(&selection->disabled_metrics_selection), 2);
            // The base enables everything in its own selection. That must not spill into this one,
            // which only disables.
            EXPECT_EQ(DDS_StringSeq_get_length(&selection->enabled_metrics_selection), 0);
        } else if (resource == "//*") {
            inherited = true;
        }
    }
    EXPECT_TRUE(own);
    EXPECT_TRUE(inherited);
}


// Metric selections accumulate over the ancestors, each ancestor's once: a profile that only
// inherits has its base's selections, a derived one the base's then its own. An empty
// collector_initial_peers keeps the peers the element inherited.
TEST_F(XmlParticipantQosTest, MetricSelectionsAppearOncePerAncestor)
{
    // B1 and B2 are independent bases. OnlyInherits adds nothing, Derived adds a selection and an
    // empty peer list to B1, and Two lists both bases. A selection counted twice or lost on the
    // way shows up in one of these three.
    const char *const document = R"(<dds><qos_library name="L">
  <qos_profile name="B1"><participant_factory_qos><monitoring>
    <distribution_settings><dedicated_participant><collector_initial_peers><element>peer1</element>
    </collector_initial_peers></dedicated_participant></distribution_settings>
    <telemetry_data><metrics><element><resource_selection>b1</resource_selection></element></metrics></telemetry_data>
  </monitoring></participant_factory_qos></qos_profile>
  <qos_profile name="B2"><participant_factory_qos><monitoring><telemetry_data><metrics>
    <element><resource_selection>b2</resource_selection></element></metrics></telemetry_data>
  </monitoring></participant_factory_qos></qos_profile>
  <qos_profile name="OnlyInherits" base_name="B1"/>
  <qos_profile name="Derived" base_name="B1"><participant_factory_qos><monitoring>
    <distribution_settings><dedicated_participant><collector_initial_peers/></dedicated_participant>
    </distribution_settings>
    <telemetry_data><metrics><element><resource_selection>d</resource_selection></element></metrics></telemetry_data>
  </monitoring></participant_factory_qos></qos_profile>
  <qos_profile name="Two"><base_name><element>B1</element><element>B2</element></base_name></qos_profile>
</qos_library></dds>)";
    // The document is parsed once here and not through the fixture's helper, since several
    // profiles are resolved from the same tree.
    const char *pieces[] = {document};
    root_ = DDS_XMLParser_parse_from_string(parser_, nullptr, 0, pieces, 1, nullptr);
    ASSERT_NE(root_, nullptr);
    // Each row gives a profile and its selections in the expected order: bases first, in the order
    // they are listed, then the profile's own.
    const struct {
        const char *profile;
        std::vector<std::string> selections;
    } cases[] = {{"L::OnlyInherits", {"b1"}}, {"L::Derived", {"b1", "d"}}, {"L::Two", {"b1", "b2"}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.profile);
        DDS_Boolean failed = DDS_BOOLEAN_FALSE;
        DDS_XMLQos *element = DDS_XMLQosProfile_get_generic_dds_qos_filtered(
                DDS_XMLObject_lookup(root_, c.profile), DDS_XML_PARTICIPANT_FACTORY_QOS, nullptr, &failed);
        ASSERT_NE(element, nullptr);
        DDS_MonitoringMetricSelectionSeq *metrics = &element->qos.monitoring.telemetry_data.metrics;
        std::vector<std::string> got;
        for (DDS_Long i = 0; i < DDS_MonitoringMetricSelectionSeq_get_length(metrics); ++i) {
            const char *resource = DDS_MonitoringMetricSelectionSeq_get_reference(metrics, i)->resource_selection;
            // Null becomes a marker, so an unset resource makes the comparison fail legibly.
            got.emplace_back(resource != nullptr ? resource : "<null>");
        }
        // Comparing whole vectors checks number, order and content at once, so a duplicate fails
        // just as a missing entry does.
        EXPECT_EQ(got, c.selections);
        // Only this profile writes an empty collector_initial_peers. It must neither clear the
        // list nor add an empty entry, so peer1 from B1 is still the single one.
        if (std::string(c.profile) == "L::Derived") {
            DDS_StringSeq *peers =
                    &element->qos.monitoring.distribution_settings.dedicated_participant.collector_initial_peers;
            ASSERT_EQ(DDS_StringSeq_get_length(peers), 1);
            EXPECT_STREQ(DDS_StringSeq_get(peers, 0), "peer1");
        }
    }
}

}  // namespace

namespace {

// Looks a property up in a payload and returns its text. A missing property, one without a value
// and one with an empty value give three different results, which matters for lists that are set
// but empty.
std::string propertyValue(const DDS_XMLQosPayload &qos, const char *name)
{
    DDS_Property_t *property = nullptr;
    // The lookup takes a non-const policy, so the cast only satisfies its signature; nothing is
    // written here.
    auto *policy = const_cast<DDS_PropertyQosPolicy *>(&qos.property);
    if (DDS_PropertyQosPolicyHelper_lookup_property_index(policy, name, &property) < 0 || property == nullptr) {
        return "<none>";
    }
    return property->value != nullptr ? property->value : "<null>";
}

// Builtin transport settings become properties of the participant, inherited by derived profiles.
TEST_F(XmlParticipantQosTest, BuiltinTransportSettingsBecomeProperties)
{
    // Base sets values for three transports, and Derived adds one for a fourth. All checks below
    // read the derived profile, so the first three sets must arrive by inheritance.
    const char *const document = R"(<dds><qos_library name="Lib">
  <qos_profile name="Base"><domain_participant_qos><transport_builtin>
    <mask>UDPv4 | UDPv6</mask>
    <udpv4><message_size_max>0x2000</message_size_max><use_zero_copy>true</use_zero_copy>
      <allow_interfaces_list><element>eth0</element><element>10.*</element></allow_interfaces_list>
      <port_offset>65535</port_offset><send_blocking>TRANSPORT_BLOCKING_NEVER</send_blocking></udpv4>
    <shmem><message_size_max>4096</message_size_max><receive_buffer_size>8192</receive_buffer_size></shmem>
    <udpv4_wan><comm_ports><default><host>7000</host><public>7001</public></default>
      <mappings><element><rtps>7400</rtps><host>7402</host><public>7403</public></element></mappings>
    </comm_ports><deny_interfaces_list></deny_interfaces_list></udpv4_wan>
  </transport_builtin></domain_participant_qos></qos_profile>
  <qos_profile name="Derived" base_name="Base"><domain_participant_qos>
    <transport_builtin><udpv6><use_zero_copy>no</use_zero_copy></udpv6></transport_builtin>
  </domain_participant_qos></qos_profile>
</qos_library></dds>)";
    DDS_XMLQos *element = profileQos(document, "Lib::Derived", DDS_XML_PARTICIPANT_QOS);
    ASSERT_NE(element, nullptr);
    const DDS_XMLQosPayload &qos = element->qos;
    // The derived profile has a transport_builtin element without a mask, and the base's mask must
    // survive it.
    EXPECT_EQ(qos.transport_builtin.mask, DDS_TRANSPORTBUILTIN_UDPv4 | DDS_TRANSPORTBUILTIN_UDPv6);
    // The value is carried over as written. It stays 0x2000 and is not turned into 8192, because
    // properties are text.
    EXPECT_EQ(propertyValue(qos, "dds.transport.UDPv4.builtin.parent.message_size_max"), "0x2000");
    // The element asks for zero copy and the property forbids it, so the value is inverted: true
    // becomes false here, and the derived profile's no becomes true in the last check.
    EXPECT_EQ(propertyValue(qos, "dds.transport.UDPv4.builtin.no_zero_copy"), "false");
    // The separate elements of the list are joined by commas without blanks.
    EXPECT_EQ(propertyValue(qos, "dds.transport.UDPv4.builtin.parent.allow_interfaces_list"), "eth0,10.*");
    EXPECT_EQ(propertyValue(qos, "dds.transport.UDPv4.builtin.port_offset"), "65535");
    EXPECT_EQ(propertyValue(qos, "dds.transport.UDPv4.builtin.send_blocking"), "TRANSPORT_BLOCKING_NEVER");
    EXPECT_EQ(propertyValue(qos, "dds.transport.shmem.builtin.parent.message_size_max"), "4096");
    EXPECT_EQ(propertyValue(qos, "dds.transport.shmem.builtin.receive_buffer_size"), "8192");
    // The port elements become compact JSON with bare numbers. The default pair comes first,
    // followed by the mappings as an array even when there is only one.
    EXPECT_EQ(propertyValue(qos, "dds.transport.UDPv4_WAN.builtin.comm_ports"),
              "{\"default\":{\"host\":7000,\"public\":7001},\"mappings\":[{\"rtps\":7400,\"host\":7402,\"public\":7403}]}");
    // An empty list still creates the property. The expected text is empty and not the marker for
    // a missing one.
    EXPECT_EQ(propertyValue(qos, "dds.transport.UDPv4_WAN.builtin.parent.deny_interfaces_list"), "");
    EXPECT_EQ(propertyValue(qos, "dds.transport.UDPv6.builtin.no_zero_copy"), "true");
}

// Every setting the transport elements store is a property name the library knows: the profile's
// properties pass the participant's name validation, and each transport's set-up takes its list
// with validation on and applies what the elements say.
TEST_F(XmlParticipantQosTest, EveryBuiltinTransportSettingPassesNameValidation)
{
    // The children the document grammar admits, in groups of the transports that take them.
    const std::string common = "<properties_bitmap>TRANSPORT_PROPERTY_BITMAP_DEFAULT</properties_bitmap>"
                               "<thread_name_prefix>tst</thread_name_prefix>"
                               "<gather_send_buffer_count_max>16</gather_send_buffer_count_max>"
                               "<message_size_max>9000</message_size_max>";
    // These are the settings common to the three UDP kinds, each with a value its transport
    // accepts. A setting added to the grammar belongs in the matching group, or its property name
    // goes unchecked.
    const std::string udp = "<max_interface_count>4</max_interface_count>"
                            "<allow_interfaces_list><element>lo</element></allow_interfaces_list>"
                            "<deny_interfaces_list><element>eth9</element></deny_interfaces_list>"
                            "<send_socket_buffer_size>65536</send_socket_buffer_size>"
                            "<recv_socket_buffer_size>65536</recv_socket_buffer_size>"
                            "<interface_poll_period>1000</interface_poll_period>"
                            "<protocol_overhead_max>28</protocol_overhead_max>"
                            "<disable_interface_tracking>false</disable_interface_tracking><send_ping>1</send_ping>"
                            "<force_interface_poll_detection>false</force_interface_poll_detection>"
                            "<ignore_loopback_interface>0</ignore_loopback_interface>"
                            "<use_zero_copy>false</use_zero_copy><send_blocking>TRANSPORT_BLOCKING_NEVER</send_blocking>"
                            "<transport_priority_mask>0</transport_priority_mask>"
                            "<transport_priority_mapping_low>0</transport_priority_mapping_low>"
                            "<transport_priority_mapping_high>255</transport_priority_mapping_high>"
                            "<public_address>127.0.0.1</public_address>"
                            "<ignore_nonrunning_interfaces>1</ignore_nonrunning_interfaces>"
                            "<port_offset>10</port_offset>";
    // Only two of the UDP kinds take the multicast settings, so they are kept apart from the rest.
    const std::string multicast =
            "<allow_multicast_interfaces_list><element>lo</element></allow_multicast_interfaces_list>"
            "<deny_multicast_interfaces_list><element>eth9</element></deny_multicast_interfaces_list>"
            "<multicast_ttl>2</multicast_ttl><unicast_enabled>true</unicast_enabled>"
            "<multicast_enabled>false</multicast_enabled><multicast_loopback_disabled>false</multicast_loopback_disabled>"
            "<reuse_multicast_receive_resource>true</reuse_multicast_receive_resource>"
            "<join_multicast_group_timeout>2500</join_multicast_group_timeout>";
    // UDPv4 and UDPv6 get all three groups, the WAN kind goes without multicast, and shared memory
    // gets just the common group. Each one then adds the settings that belong to it alone.
    const std::string document =
            "<dds><qos_library name=\"L\"><qos_profile name=\"P\"><domain_participant_qos><transport_builtin>"
            "<udpv4>" + common + udp + multicast + "<use_checksum>false</use_checksum></udpv4>"
            "<udpv4_wan>" + common + udp + "<use_checksum>false</use_checksum><binding_ping_period>500</binding_ping_period>"
            "<comm_ports><default><host>7000</host><public>7001</public></default></comm_ports></udpv4_wan>"
            "<udpv6>" + common + udp + multicast + "<enable_v4mapped>true</enable_v4mapped></udpv6>"
            "<shmem>" + common + "<received_message_count_max>32</received_message_count_max>"
            "<receive_buffer_size>65536</receive_buffer_size><host_id>7</host_id>"
            "<use_530_from_uuid_locator>false</use_530_from_uuid_locator>"
            "<enable_udp_debugging>false</enable_udp_debugging>"
            "<udp_debugging_address>127.0.0.1</udp_debugging_address><udp_debugging_port>7399</udp_debugging_port>"
            "</shmem></transport_builtin></domain_participant_qos></qos_profile></qos_library></dds>";
    DDS_XMLQos *element = profileQos(document.c_str(), "L::P", DDS_XML_PARTICIPANT_QOS);
    ASSERT_NE(element, nullptr);
    const DDS_PropertyQosPolicy &properties = element->qos.property;
    EXPECT_EQ(propertyValue(element->qos, "dds.transport.shmem.builtin.host_id"), "7");
    {
        // The exception action turns an unknown property name into a failure, so one misspelled
        // name among all the settings makes this false and the log tells which.
        testsupport::LogCapture log;
        EXPECT_TRUE(DDS_PropertyQosPolicy_validate_property_names_per_entity(
                &properties, DDS_PROPERTY_ENTITY_KIND_PARTICIPANT, DDS_PROPERTY_VALIDATION_ACTION_EXCEPTION))
                << log.joined();
    }

    // Each transport's list as the participant hands it over: the prefix taken off, validation on.
    const auto listOf = [&](const char *prefix, DDS_PropertyQosPolicy *list) {
        // The list is initialized here, but it belongs to the caller, which has to finalize it
        // after use.
        DDS_PropertyQosPolicy_initialize(list);
        // Removing the prefix leaves names such as message_size_max, the form the set-up functions
        // look for.
        ASSERT_EQ(DDS_PropertyQosPolicyHelper_get_properties_without_prefix(
                          const_cast<DDS_PropertyQosPolicy *>(&properties), &list->value, prefix, DDS_BOOLEAN_TRUE),
                  DDS_RETCODE_OK);
        // The request for validation travels in the list itself. It has to be added after the
        // properties are copied, and without it an unknown name could go by unnoticed.
        ASSERT_TRUE(DDS_PropertyQosPolicy_add_property_validation_action(list, DDS_PROPERTY_VALIDATION_ACTION_EXCEPTION));
    };
    // The three UDP kinds share one property record type and one function signature, so a table
    // can run them through the same checks. Each row starts from the defaults of its own kind.
    const struct {
        const char *prefix;
        DDS_Long (*setUp)(KOVA_Transport_UDP_Property_t *, KOVA_Transport_PropertyAllocationInfo *,
                          const DDS_PropertyQosPolicy *, const char *);
        const KOVA_Transport_UDP_Property_t *defaults;
        // The document asks for 2500 where the multicast settings are allowed. The WAN kind gets
        // no such element and is expected to hold 5000.
        DDS_UnsignedLong joinTimeout;
    } udpCases[] = {
            {"dds.transport.UDPv4.builtin", KOVA_Transport_setupUDPv4Property, &KOVA_TRANSPORT_UDPV4_PROPERTY_DEFAULT,
             2500},
            {"dds.transport.UDPv4_WAN.builtin", KOVA_Transport_setupUDPv4WanProperty,
             &KOVA_TRANSPORT_UDPV4_WAN_PROPERTY_DEFAULT, 5000},
            {"dds.transport.UDPv6.builtin", KOVA_Transport_setupUDPv6Property, &KOVA_TRANSPORT_UDPV6_PROPERTY_DEFAULT,
             2500},
    };
    for (const auto &c : udpCases) {
        SCOPED_TRACE(c.prefix);
        DDS_PropertyQosPolicy list;
        listOf(c.prefix, &list);
        // A copy is taken because the set-up overwrites the record, and the shared defaults have
        // to stay as they are for other users.
        KOVA_Transport_UDP_Property_t record = *c.defaults;
        // Starts empty and is filled by the set-up with what it allocated; the cleanup needs it
        // together with the record.
        KOVA_Transport_PropertyAllocationInfo owned {};
        testsupport::LogCapture log;
        // A result above zero is success here, and the captured log explains any other one.
        EXPECT_GT(c.setUp(&record, &owned, &list, nullptr), 0) << log.joined();
        // TRANSPORT_BLOCKING_NEVER is stored as 0.
        EXPECT_EQ(record.send_blocking, 0);
        EXPECT_EQ(record.use_checksum, 0);  // false for UDPv4 and its WAN kind, UDPv6's default
        EXPECT_EQ(record.join_multicast_group_timeout, c.joinTimeout);
        EXPECT_EQ(record.port_offset, 10);
        // Cleaned up in each round, because the next one declares a fresh record and would lose
        // these allocations.
        KOVA_Transport_cleanupUDPProperty(&record, &owned);
        DDS_PropertyQosPolicy_finalize(&list);
    }
    DDS_PropertyQosPolicy list;
    // Shared memory has a record type and a set-up function of its own, so it goes through the
    // same steps outside the table.
    listOf("dds.transport.shmem.builtin", &list);
    KOVA_Transport_Shmem_Property_t shmem = KOVA_TRANSPORT_SHMEM_PROPERTY_DEFAULT;
    KOVA_Transport_PropertyAllocationInfo owned {};
    testsupport::LogCapture log;
    EXPECT_GT(KOVA_Transport_setupShmemProperty(&shmem, &owned, &list, nullptr, nullptr, nullptr), 0) << log.joined();
    EXPECT_EQ(shmem.network_address[11], 7);  // the host id, in the default network address
    KOVA_Transport_cleanupShmemProperty(&shmem, &owned);
    DDS_PropertyQosPolicy_finalize(&list);
}

// The builtin transport mask: names in any letter case joined by bars with blanks around them;
// MASK_NONE adds nothing; an empty text is no transport; "INTRA" is accepted with a warning and
// adds no bit.
TEST_F(XmlParticipantQosTest, BuiltinTransportMaskNames)
{
    // The rows fix one bit for each transport: UDPv4 is 0x1, SHMEM 0x2, UDPv6 0x8 and the WAN kind
    // 0x10. The first row is therefore 0x1 plus 0x8, or 0x9, and the default mask 0x3 is UDPv4
    // with SHMEM. Names are accepted with or without their long prefix.
    const struct {
        const char *text;
        uint32_t mask;
        const char *warning;
    } cases[] = {
            {"UDPv4 | UDPv6", 0x9, nullptr},
            {"udpv4_wan", 0x10, nullptr},
            {"MASK_NONE|UDPv6", 0x8, nullptr},
            {"DDS_TRANSPORTBUILTIN_MASK_DEFAULT", 0x3, nullptr},
            {"TRANSPORTBUILTIN_MASK_ALL", 0xFFFFFFFFu, nullptr},
            {"", 0, nullptr},
            {"INTRA", 0, "INTRA"},
            {"INTRA|SHMEM", 0x2, "INTRA"},
    };
    // The log mask is global to the process, so its value is saved here and put back at the end of
    // the test.
    const uint32_t savedMask = DDSLog_g_instrumentationMask;
    // The warning bit has to be on, or the message about INTRA would never reach the capture.
    DDSLog_g_instrumentationMask |= VOX_LOG_BIT_WARN;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const std::string document = std::string("<dds><qos_library name=\"L\"><qos_profile name=\"P\">"
                                                 "<domain_participant_qos><transport_builtin><mask>") +
                                     c.text +
                                     "</mask></transport_builtin></domain_participant_qos></qos_profile>"
                                     "</qos_library></dds>";
        // A new capture for each row keeps the warning of one row from satisfying the check of the
        // next.
        testsupport::LogCapture capture;
        DDS_XMLQos *element = profileQos(document.c_str(), "L::P", DDS_XML_PARTICIPANT_QOS);
        ASSERT_NE(element, nullptr);
        // The cast to unsigned lets the full mask, with all 32 bits set, compare equal.
        EXPECT_EQ(static_cast<uint32_t>(element->qos.transport_builtin.mask), c.mask);
        if (c.warning != nullptr) {
            EXPECT_TRUE(capture.contains(c.warning)) << capture.joined();
        }
        // The helper overwrites root_, so each tree is freed before the next row. Setting the
        // pointer to null keeps a freed tree from being used again.
        DDS_XMLParser_free_dom(parser_, root_);
        root_ = nullptr;
    }
    DDSLog_g_instrumentationMask = savedMask;
}

TEST_F(XmlParticipantQosTest, BuiltinTransportMistakes)
{
    const std::string longAddress(2048, 'a');  // one more than a setting's value holds
    // The settings are strings and not literals because the first row is put together at run time.
    // Port offsets end at 65535, so 65536 is the first value refused, and the word for unlimited
    // is refused too although resource limits take it. The prefix of nine characters is too long,
    // and a flag that may be 0 or 1 does not accept 2.
    const struct {
        std::string settings;
        const char *message;
    } cases[] = {
            {"<udpv4><public_address>" + longAddress + "</public_address></udpv4>", "value too long"},
            {"<udpv4><port_offset>65536</port_offset></udpv4>", "integer in the interval [0,65535] expected"},
            {"<udpv4><port_offset>LENGTH_UNLIMITED</port_offset></udpv4>", "integer in the interval [0,65535] expected"},
            {"<udpv4><thread_name_prefix>ninechars</thread_name_prefix></udpv4>", "thread_name_prefix too long"},
            {"<udpv4><ignore_loopback_interface>2</ignore_loopback_interface></udpv4>", "ignore_loopback_interface"},
            {"<udpv6><join_multicast_group_timeout>-1</join_multicast_group_timeout></udpv6>",
             "join_multicast_group_timeout"},
            {"<shmem><properties_bitmap>SOMETIMES</properties_bitmap></shmem>", "properties_bitmap"},
            {"<udpv4><unicast_enabled>maybe</unicast_enabled></udpv4>", "boolean expected"},
            {"<udpv4><message_size_max>big</message_size_max></udpv4>", "No valid digit found"},
    };
    for (const auto &c : cases) {
        // Only the first 80 characters are traced, because the row with the long address would
        // flood the output.
        SCOPED_TRACE(c.settings.substr(0, 80));
        const std::string document = std::string("<dds><qos_library name=\"L\"><qos_profile name=\"P\">"
                                                 "<domain_participant_qos><transport_builtin>") +
                                     c.settings +
                                     "</transport_builtin></domain_participant_qos></qos_profile></qos_library></dds>";
        const char *pieces[] = {document.c_str()};
        testsupport::LogCapture capture;
        // The mistakes are found while the document is read and not first when a profile is
        // resolved. There is no tree to free afterwards.
        EXPECT_EQ(DDS_XMLParser_parse_from_string(parser_, nullptr, 0, pieces, 1, nullptr), nullptr);
        EXPECT_TRUE(capture.contains(c.message)) << capture.joined();
    }
}

}  // namespace

namespace {

// What the participant QoS of an XML object is, by the object's kind: a profile's resolved
// participant element, a standalone participant element, or the built-in default for the rest.
// A participant element that sets nothing is the built-in default, system properties included.
// A log forwarding level is a syslog verbosity name (any letter case) and nothing else: another
// word, or an enumeration constant's DDS_ form, is refused naming the element.
TEST_F(XmlParticipantQosTest, ForwardingLevelsAreSyslogNames)
{
    // The rows cover an unknown word, a constant's name, an empty text and a word that is a
    // logging verbosity elsewhere but no syslog level. The last row has no message and marks the
    // accepted case.
    const struct {
        const char *element;
        const char *value;
        const char *message;
    } cases[] = {
            {"middleware_forwarding_level", "LOUD", "invalid middleware_forwarding_level string"},
            {"security_event_forwarding_level", "DDS_WARNING", "invalid security_event_forwarding_level string"},
            {"service_forwarding_level", "", "invalid service_forwarding_level string"},
            {"user_forwarding_level", "verbose", "invalid user_forwarding_level string"},
            {"user_forwarding_level", "notice", nullptr},
    };
    for (const auto &c : cases) {
        // The trace gives both element and value, since one element appears in two rows with
        // opposite outcomes.
        SCOPED_TRACE(std::string(c.element) + "=" + c.value);
        const std::string document = std::string("<dds><qos_library name=\"L\"><qos_profile name=\"P\">"
                                                 "<participant_factory_qos><monitoring><telemetry_data><logs><") +
                                     c.element + ">" + c.value + "</" + c.element +
                                     "></logs></telemetry_data></monitoring></participant_factory_qos>"
                                     "</qos_profile></qos_library></dds>";
        const char *pieces[] = {document.c_str()};
        testsupport::LogCapture capture;
        DDS_XMLObject *root = DDS_XMLParser_parse_from_string(parser_, nullptr, 0, pieces, 1, nullptr);
        // The accepted word must yield a tree. It is held in a local variable, so it is freed here
        // before the next row.
        if (c.message == nullptr) {
            EXPECT_NE(root, nullptr) << capture.joined();
            if (root != nullptr) {
                DDS_XMLParser_free_dom(parser_, root);
            }
            continue;
        }
        EXPECT_EQ(root, nullptr);
        // Two messages are expected for one mistake: this one names the element, and the next
        // gives the reason.
        EXPECT_TRUE(capture.contains(c.message)) << capture.joined();
        EXPECT_TRUE(capture.contains("Unknown syslog verbosity")) << capture.joined();
    }
}

// The reserved-port mask takes each kind's short name too, and "all" is every bit; a peer list
// written as the element's own text is split at its commas.
TEST_F(XmlParticipantQosTest, ReservedPortNamesAndPeersAsText)
{
    // The bits can be read from the rows: the two unicast kinds make 0x5 and the two multicast
    // kinds 0xA. The default 0x7 therefore holds both unicast bits and one of the multicast bits.
    // Long and short names may be mixed in one mask.
    const struct {
        const char *mask;
        DDS_UnsignedLong expected;
    } masks[] = {{"BUILTIN_UNICAST|USER_UNICAST", 0x5}, {"MASK_DEFAULT", 0x7}, {"MASK_ALL", 0xFFFFFFFFu},
                 {"DDS_RTPS_RESERVED_PORT_MASK_NONE", 0}, {"RTPS_RESERVED_PORT_USER_MULTICAST|BUILTIN_MULTICAST", 0xA}};
    // The participant QoS of a document whose only profile holds `policies`.
    const auto participantQos = [this](const std::string &policies) {
        const std::string document = "<dds><qos_library name=\"L\"><qos_profile name=\"P\"><domain_participant_qos>" +
                                     policies + "</domain_participant_qos></qos_profile></qos_library></dds>";
        // The element returned by the previous call goes away with its tree, so a caller must be
        // done with it before it calls again.
        if (root_ != nullptr) {
            DDS_XMLParser_free_dom(parser_, root_);
            root_ = nullptr;
        }
        return profileQos(document.c_str(), "L::P", DDS_XML_PARTICIPANT_QOS);
    };
    for (const auto &c : masks) {
        SCOPED_TRACE(c.mask);
        DDS_XMLQos *element = participantQos(std::string("<wire_protocol><rtps_reserved_port_mask>") + c.mask +
                                             "</rtps_reserved_port_mask></wire_protocol>");
        ASSERT_NE(element, nullptr);
        // The comparison is unsigned, so the full mask does not turn into a negative number.
        EXPECT_EQ(static_cast<DDS_UnsignedLong>(element->qos.wire_protocol.rtps_reserved_port_mask), c.expected);
    }

    // The same two peers are written once as text with a comma and once as elements, and both must
    // give the same list. An element without content gives an empty list.
    const struct {
        const char *peers;
        std::vector<std::string> expected;
    } lists[] = {{"<initial_peers>a,b</initial_peers>", {"a", "b"}},
                 {"<initial_peers><element>a</element><element>b</element></initial_peers>", {"a", "b"}},
                 {"<initial_peers></initial_peers>", {}}};
    for (const auto &c : lists) {
        SCOPED_TRACE(c.peers);
        DDS_XMLQos *element = participantQos(std::string("<discovery>") + c.peers + "</discovery>");
        ASSERT_NE(element, nullptr);
        DDS_StringSeq *peers = &element->qos.discovery.initial_peers;
        // Asserted before the loop, so that the expected entries are never compared with positions
        // the sequence does not have.
        ASSERT_EQ(DDS_StringSeq_get_length(peers), static_cast<DDS_Long>(c.expected.size()));
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(text(peers, static_cast<DDS_Long>(i)), c.expected[i]);
        }
    }
}

// Inside discovery the handler decides: children in any letter case are read, a tag it does not
// know is passed over without a word, and text written directly inside the address lists (without
// element children) is not read.
TEST_F(XmlParticipantQosTest, DiscoveryChildrenTheHandlerPassesOver)
{
    // Four oddities in one element: a tag in mixed case, an unknown tag with a child of its own,
    // and two address lists holding bare text.
    const std::string document =
            "<dds><qos_library name=\"L\"><qos_profile name=\"P\"><domain_participant_qos><discovery>"
            "<Accept_Unknown_Peers>YES</Accept_Unknown_Peers>"
            "<no_such_setting><deeper>1</deeper></no_such_setting>"
            "<enabled_transports>udpv4</enabled_transports>"
            "<multicast_receive_addresses>udpv4://239.255.0.9</multicast_receive_addresses>"
            "</discovery></domain_participant_qos></qos_profile></qos_library></dds>";
    // Warnings are switched on before the capture is opened. With them off, the empty log checked
    // below would prove nothing about the unknown tag.
    testsupport::LogVerbosity warnings(KOVA_CONFIG_LOG_VERBOSITY_WARNING);
    testsupport::LogCapture log;
    DDS_XMLQos *element = profileQos(document.c_str(), "L::P", DDS_XML_PARTICIPANT_QOS);
    ASSERT_NE(element, nullptr) << log.joined();
    EXPECT_EQ(log.count(), 0u) << log.joined();
    // Neither the mixed-case tag nor the upper-case YES keeps the value from being read.
    EXPECT_TRUE(element->qos.discovery.accept_unknown_peers);
    // Unlike initial_peers, which splits its own text at commas, these lists take element children
    // only. The text is dropped and the list stays empty.
    EXPECT_EQ(DDS_StringSeq_get_length(&element->qos.discovery.enabled_transports), 0);
    EXPECT_EQ(DDS_StringSeq_get_length(&element->qos.discovery.multicast_receive_addresses), 0);
}

// The logging words take their long forms too; an empty file name keeps the inherited one.
// The builtin readers' resource limits: max_samples_per_remote_writer and max_routes_per_writer
// are warned about and store nothing; the other limits are read.
TEST_F(XmlParticipantQosTest, BuiltinReaderLimitsWarnAboutUnsupportedChildren)
{
    testsupport::LogVerbosity warnings(KOVA_CONFIG_LOG_VERBOSITY_WARNING);
    testsupport::LogCapture log;
    DDS_XMLQos *element = profileQos(
            "<dds><qos_library name=\"L\"><qos_profile name=\"P\"><domain_participant_qos><discovery_config>\n"
            "<publication_reader_resource_limits><max_samples>LENGTH_UNLIMITED</max_samples>\n"
            "<max_samples_per_remote_writer>3</max_samples_per_remote_writer>\n"
            "</publication_reader_resource_limits></discovery_config></domain_participant_qos>"
            "</qos_profile></qos_library></dds>",
            "L::P", DDS_XML_PARTICIPANT_QOS);
    ASSERT_NE(element, nullptr);
    // The supported limit next to the ignored one is still stored, with -1 for unlimited.
    EXPECT_EQ(element->qos.discovery_config.publication_reader_resource_limits.max_samples, -1);
    // Exactly one message is expected: the warning must not be repeated when the profile is
    // resolved after parsing.
    EXPECT_EQ(1u, log.count("line 3: tag 'max_samples_per_remote_writer' is not supported")) << log.joined();
}

// The wire protocol's CRC requirement settings are warned about and store nothing.
TEST_F(XmlParticipantQosTest, WireProtocolCrcRequirementsAreWarnedAbout)
{
    testsupport::LogVerbosity warnings(KOVA_CONFIG_LOG_VERBOSITY_WARNING);
    testsupport::LogCapture log;
    // Each ignored setting has a line of its own, from 2 to 4, so every warning can be tied to its
    // tag. Their values do not matter, not even the meaningless x.
    DDS_XMLQos *element = profileQos(
            "<dds><qos_library name=\"L\"><qos_profile name=\"P\"><domain_participant_qos><wire_protocol>\n"
            "<require_crc>true</require_crc>\n<computed_crc_kind>CRC_32_CUSTOM</computed_crc_kind>\n"
            "<allowed_crc_mask>x</allowed_crc_mask>\n<compute_crc>1</compute_crc>\n"
            "</wire_protocol></domain_participant_qos></qos_profile></qos_library></dds>",
            "L::P", DDS_XML_PARTICIPANT_QOS);
    ASSERT_NE(element, nullptr);
    // The setting after the three ignored ones is still read, and the digit 1 counts as true.
    EXPECT_TRUE(element->qos.wire_protocol.compute_crc);
    for (const char *line : {"line 2: tag 'require_crc' is not supported", "line 3: tag 'computed_crc_kind' is not supported",
                             "line 4: tag 'allowed_crc_mask' is not supported"}) {
        // Counting and not just searching makes sure that each tag is reported once.
        EXPECT_EQ(1u, log.count(line)) << line << "\n" << log.joined();
    }
}

TEST_F(XmlParticipantQosTest, LoggingLongFormsAndEmptyFileName)
{
    // The base sets both file names, and the derived profile empties them in two spellings, as an
    // open and close pair and as a self-closing element. The three words are long forms, one of
    // them in lower case.
    const char *document = R"(<dds><qos_library name="L">
  <qos_profile name="Base"><participant_factory_qos><logging><output_file>base.log</output_file>
    <output_file_suffix>.txt</output_file_suffix></logging></participant_factory_qos></qos_profile>
  <qos_profile name="D" base_name="Base"><participant_factory_qos><logging>
    <verbosity>KOVA_CONFIG_LOG_VERBOSITY_STATUS_LOCAL</verbosity><category>kova_config_log_category_api</category>
    <print_format>KOVA_CONFIG_LOG_PRINT_FORMAT_MINIMAL</print_format>
    <output_file></output_file><output_file_suffix/></logging></participant_factory_qos></qos_profile>
</qos_library></dds>)";
    DDS_XMLQos *element = profileQos(document, "L::D", DDS_XML_PARTICIPANT_FACTORY_QOS);
    ASSERT_NE(element, nullptr);
    const DDS_LoggingQosPolicy &logging = element->qos.logging;
    // The long form for local status gives 0xF, more than the 0x7 of WARNING.
    EXPECT_EQ(logging.verbosity, 0xF);
    EXPECT_EQ(logging.category, 4);
    EXPECT_EQ(logging.print_format, 0x11);
    // Emptying the element does not clear the name: with both spellings the text of the base
    // remains.
    EXPECT_STREQ(logging.output_file, "base.log");
    EXPECT_STREQ(logging.output_file_suffix, ".txt");
}

// A logging word that names no level is no error: the member keeps what the element inherited
// (the base's WARNING, or the default without a base).
TEST_F(XmlParticipantQosTest, LoggingWordsNamingNoLevelKeepTheInheritedValue)
{
    // Profile D puts unknown words over a base that has values, and N does so without any base.
    // The word STATUS_LOCAL counts as unknown, because only its long form names that level.
    const char *document = R"(<dds><qos_library name="L">
  <qos_profile name="Base"><participant_factory_qos><logging><verbosity>WARNING</verbosity>
    <category>API</category></logging></participant_factory_qos></qos_profile>
  <qos_profile name="D" base_name="Base"><participant_factory_qos><logging>
    <verbosity>STATUS_LOCAL</verbosity><category>NETWORK</category><print_format>PRETTY</print_format>
    </logging></participant_factory_qos></qos_profile>
  <qos_profile name="N"><participant_factory_qos><logging><verbosity>LOUD</verbosity></logging>
    </participant_factory_qos></qos_profile>
</qos_library></dds>)";
    testsupport::LogCapture log;
    DDS_XMLQos *element = profileQos(document, "L::D", DDS_XML_PARTICIPANT_FACTORY_QOS);
    ASSERT_NE(element, nullptr);
    // The value is the base's WARNING, so the unknown word neither changed it nor reset it to the
    // default.
    EXPECT_EQ(element->qos.logging.verbosity, 0x7);
    EXPECT_EQ(element->qos.logging.category, 4);
    DDS_Boolean failed = DDS_BOOLEAN_FALSE;
    // Resolved from the tree that is already parsed; calling the helper again would replace root_
    // without freeing it.
    DDS_XMLQos *plain = DDS_XMLQosProfile_get_generic_dds_qos_filtered(DDS_XMLObject_lookup(root_, "L::N"),
                                                                       DDS_XML_PARTICIPANT_FACTORY_QOS, nullptr, &failed);
    ASSERT_NE(plain, nullptr);
    // The defaults are taken from the library and not written down as numbers, so this check holds
    // when they change.
    DDS_LoggingQosPolicy defaults;
    DDS_LoggingQosPolicy_initialize(&defaults);
    EXPECT_EQ(plain->qos.logging.verbosity, defaults.verbosity);
    EXPECT_EQ(plain->qos.logging.print_format, defaults.print_format);
    DDS_LoggingQosPolicy_finalize(&defaults);
    // The unknown words must not leave a message either, in contrast to the forwarding levels,
    // where they fail the parse.
    EXPECT_EQ(log.count(), 0u) << log.joined();
}

TEST_F(XmlParticipantQosTest, ParticipantQosOfEachKindOfObject)
{
    // The library holds one object for each way to a participant QoS: an empty element, a profile
    // without one, a profile that sets one, a profile that only inherits it, an element standing
    // by itself, and an object of an unrelated kind.
    const char *const document = R"(<dds><qos_library name="Lib">
  <qos_profile name="Empty"><domain_participant_qos/></qos_profile>
  <qos_profile name="NoParticipant"><publisher_qos><partition><name><element>X</element></name></partition>
    </publisher_qos></qos_profile>
  <qos_profile name="Named"><participant_qos><participant_name><name>named</name></participant_name>
    <property><value><element><name>dds.sys_info.hostname</name><value>elsewhere</value></element>
      <element><name>app.key</name><value>1</value></element></value></property>
  </participant_qos></qos_profile>
  <qos_profile name="Derived" base_name="Named"/>
  <participant_qos name="Standalone"><database><initial_records>77</initial_records></database></participant_qos>
  <topic_qos name="TopicOnly"/>
</qos_library></dds>)";
    const char *pieces[] = {document};
    root_ = DDS_XMLParser_parse_from_string(parser_, nullptr, 0, pieces, 1, nullptr);
    ASSERT_NE(root_, nullptr);

    // The built-in default serves as the reference for whole-record comparison and for members the
    // document does not set.
    ParticipantRecord builtin;
    ASSERT_EQ(DDS_DomainParticipantQos_get_defaultI(&builtin.qos), DDS_RETCODE_OK);
    // An empty element, a profile with other policies only, and a topic QoS must all come out the
    // same.
    for (const char *name : {"Lib::Empty", "Lib::NoParticipant", "Lib::TopicOnly"}) {
        SCOPED_TRACE(name);
        ParticipantRecord record;
        ASSERT_EQ(DDS_QosProvider_participant_qos_of_objectI(DDS_XMLObject_lookup(root_, name), &record.qos),
                  DDS_RETCODE_OK);
        // Equality covers the complete record, the system properties among the default ones
        // included.
        EXPECT_TRUE(DDS_DomainParticipantQos_equals(&record.qos, &builtin.qos));
    }

    // The derived profile is empty, so both names must give the same values by different ways.
    for (const char *name : {"Lib::Named", "Lib::Derived"}) {
        SCOPED_TRACE(name);
        ParticipantRecord record;
        ASSERT_EQ(DDS_QosProvider_participant_qos_of_objectI(DDS_XMLObject_lookup(root_, name), &record.qos),
                  DDS_RETCODE_OK);
        EXPECT_STREQ(record.qos.participant_name.name, "named");
        // The document's properties over the default ones: a system property it names takes its
        // value, the others stay.
        const DDS_Property_t *host = DDS_PropertyQosPolicyHelper_lookup_property(&record.qos.property,
                                                                                "dds.sys_info.hostname");
        // Asserted before use, because the lookup gives null for a name that is absent.
        ASSERT_NE(host, nullptr);
        EXPECT_STREQ(host->value, "elsewhere");
        EXPECT_NE(DDS_PropertyQosPolicyHelper_lookup_property(&record.qos.property, "app.key"), nullptr);
        // A system property the document does not mention is still there, so the document's list
        // is merged into the default one and does not replace it.
        EXPECT_NE(DDS_PropertyQosPolicyHelper_lookup_property(&record.qos.property, "dds.sys_info.process_id"),
                  nullptr);
    }

    // This element stands directly in the library and not in a profile, so no profile resolution
    // is involved.
    ParticipantRecord standalone;
    ASSERT_EQ(DDS_QosProvider_participant_qos_of_objectI(DDS_XMLObject_lookup(root_, "Lib::Standalone"),
                                                         &standalone.qos),
              DDS_RETCODE_OK);
    EXPECT_EQ(standalone.qos.database.initial_records, 77);
    // One member was set, and another in the same policy keeps its default, so the policy is not
    // cleared before it is filled.
    EXPECT_EQ(standalone.qos.database.max_skiplist_level, builtin.qos.database.max_skiplist_level);

    // Missing arguments are refused with a code of their own.
    EXPECT_EQ(DDS_QosProvider_participant_qos_of_objectI(nullptr, &standalone.qos), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DomainParticipantQos_from_xml_payloadI(&standalone.qos, nullptr), DDS_RETCODE_BAD_PARAMETER);
    // The value is still 77, so neither refused call wrote to the output record.
    EXPECT_EQ(standalone.qos.database.initial_records, 77);
}

}  // namespace

namespace {

// Resource-limit elements accepted for compatibility without effect are warned about, at their
// line, and the document still loads; a field the type allocation does not have is an error.
TEST(XmlParticipantResourceLimits, UnsupportedElementsAreWarnedAbout)
{
    // Must be in force before the provider loads anything, since the warnings appear while the
    // document is read.
    testsupport::LogVerbosity warnings(KOVA_CONFIG_LOG_VERBOSITY_WARNING);
    auto load = [](const char *limits, DDS_DomainParticipantQos *qos) {
        const std::string document = std::string("<dds><qos_library name=\"L\"><qos_profile name=\"P\">\n"
                                                 "<domain_participant_qos><resource_limits>\n") +
                                     limits + "</resource_limits></domain_participant_qos>\n"
                                              "</qos_profile></qos_library></dds>";
        DDS_ProfileQosPolicy policy;
        DDS_ProfileQosPolicy_initialize(&policy);
        // The environment, resource and user profiles are all switched off, so files on the
        // machine running the test cannot add settings or messages.
        policy.ignore_environment_profile = DDS_BOOLEAN_TRUE;
        policy.ignore_resource_profile = DDS_BOOLEAN_TRUE;
        policy.ignore_user_profile = DDS_BOOLEAN_TRUE;
        // The sequence must have a slot before a string can be stored in it. The text is
        // duplicated because the sequence owns its strings and releases them when the policy is
        // finalized.
        EXPECT_TRUE(DDS_StringSeq_ensure_length(&policy.string_profile, 1, 1));
        *DDS_StringSeq_get_reference(&policy.string_profile, 0) = DDS_String_dup(document.c_str());
        DDS_QosProvider *provider = DDS_QosProvider_new(&policy);
        // Starts as an error, so a provider that cannot be created or a document that does not
        // load counts as a failure. The profile is asked for only after a successful load.
        DDS_ReturnCode_t rc = DDS_RETCODE_ERROR;
        if (provider != nullptr && DDS_QosProvider_load_profilesI(provider, DDS_BOOLEAN_FALSE) == DDS_RETCODE_OK) {
            rc = DDS_QosProvider_get_participant_qos_from_profile(provider, qos, "L", "P");
        }
        // The provider goes before the policy it was created from, and both are released whatever
        // the outcome.
        DDS_QosProvider_delete(provider);
        DDS_ProfileQosPolicy_finalize(&policy);
        // The policy is already gone here, so the caller gets just the code and the record it
        // passed in.
        return rc;
    };
    {
        testsupport::LogCapture log;
        ParticipantRecord record;
        ASSERT_EQ(DDS_RETCODE_OK,
                  load("<local_type_allocation><max_count>4</max_count></local_type_allocation>\n"
                       "<max_receive_ports>3</max_receive_ports>\n"
                       "<max_destination_ports>5</max_destination_ports>\n<max_partitions>7</max_partitions>\n",
                       &record.qos));
        // The supported limit at the end of the list is stored even though three ignored ones come
        // before it.
        EXPECT_EQ(record.qos.resource_limits.max_partitions, 7);
        for (const char *line : {"line 3: tag 'local_type_allocation' is not supported",
                                 "line 4: tag 'max_receive_ports' is not supported",
                                 "line 5: tag 'max_destination_ports' is not supported"}) {
            // Each warning appears once even though the document is first loaded and then queried
            // for the profile.
            EXPECT_EQ(1u, log.count(line)) << line << "\n" << log.joined();
        }
    }
    testsupport::LogCapture log;
    ParticipantRecord record;
    // The same element was accepted with max_count above. With initial_count, a field the type
    // allocation does not have, the load must fail.
    EXPECT_NE(DDS_RETCODE_OK,
              load("<local_type_allocation><initial_count>4</initial_count></local_type_allocation>\n", &record.qos));
    // The message has to name the field and not only the element around it.
    EXPECT_TRUE(log.contains("initial_count")) << log.joined();
}

}  // namespace
