// Children that the policy handlers read wherever they sit inside their policy element, or that
// they refuse or warn about with their own message: the document grammar lets them through to the
// handler, which decides.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "common/dds_log.h"
#include "test_support.h"
#include "xml_parser_fixture.h"
#include "xml/dds_c_xml_parser.h"
#include "xml/dds_c_xml_qos_object.h"

namespace {

class XmlQosNestedChildrenTest : public testsupport::XmlPolicyFileFixture {};

using Check = std::function<void(const DDS_XMLQosPayload &)>;

struct Case {
    const char *tag;
    DDS_XMLQosKind kind;
    const char *policy;
    bool parses;
    // Text the log holds (a refusal's or a warning's), or nullptr when the document logs nothing.
    const char *message;
    Check check;
};

// Each child is written where the grammar once refused it ("element <x> is not allowed in <y>");
// the handler now reads it, warns about it or refuses it with its own message.
TEST_F(XmlQosNestedChildrenTest, HandlersDecideOnChildrenAnywhereInTheirPolicy)
{
    const Case cases[] = {
            // A duration policy's sec and nanosec belong to its one duration wherever they sit.
            {"datawriter_qos", DDS_XML_DATAWRITER_QOS,
             "<reliability><kind>RELIABLE_RELIABILITY_QOS</kind><sec>7</sec><nanosec>9</nanosec></reliability>", true,
             nullptr,
             [](const DDS_XMLQosPayload &q) {
                 EXPECT_EQ(q.reliability.max_blocking_time.sec, 7);
                 EXPECT_EQ(q.reliability.max_blocking_time.nanosec, 9u);
             }},
            {"datareader_qos", DDS_XML_DATAREADER_QOS, "<deadline><sec>3</sec><nanosec>0</nanosec></deadline>", true,
             nullptr, [](const DDS_XMLQosPayload &q) { EXPECT_EQ(q.deadline.period.sec, 3); }},
            {"datawriter_qos", DDS_XML_DATAWRITER_QOS,
             "<liveliness><sec>4</sec><nanosec>0</nanosec></liveliness>", true, nullptr,
             [](const DDS_XMLQosPayload &q) { EXPECT_EQ(q.liveliness.lease_duration.sec, 4); }},
            {"topic_qos", DDS_XML_TOPIC_QOS,
             "<durability_service><sec>6</sec><nanosec>0</nanosec></durability_service>", true, nullptr,
             [](const DDS_XMLQosPayload &q) { EXPECT_EQ(q.durability_service.service_cleanup_delay.sec, 6); }},
            // Where the enclosing element chooses the duration, a sec in the wrong place is refused.
            {"datawriter_qos", DDS_XML_DATAWRITER_QOS, "<destination_order><sec>1</sec></destination_order>", false,
             "field does not exist in qos policy", nullptr},
            {"datareader_qos", DDS_XML_DATAREADER_QOS,
             "<reader_data_lifecycle><nanosec>1</nanosec></reader_data_lifecycle>", false,
             "field does not exist in qos policy", nullptr},
            // Allocation counts anywhere in writer_resource_limits fill the loaned-sample allocation.
            {"datawriter_qos", DDS_XML_DATAWRITER_QOS,
             "<writer_resource_limits><max_count>12</max_count><initial_count>3</initial_count>"
             "</writer_resource_limits>",
             true, nullptr,
             [](const DDS_XMLQosPayload &q) {
                 EXPECT_EQ(q.writer_resource_limits.writer_loaned_sample_allocation.max_count, 12);
                 EXPECT_EQ(q.writer_resource_limits.writer_loaned_sample_allocation.initial_count, 3);
             }},
            // Reliable reader: an unknown child is ignored, a sec outside its durations refused.
            {"datareader_qos", DDS_XML_DATAREADER_QOS,
             "<protocol><rtps_reliable_reader><samples_per_virtual_heartbeat>4</samples_per_virtual_heartbeat>"
             "<receive_window_size>9</receive_window_size></rtps_reliable_reader></protocol>",
             true, nullptr,
             [](const DDS_XMLQosPayload &q) {
                 EXPECT_EQ(q.datareader_protocol.rtps_reliable_reader.receive_window_size, 9);
             }},
            {"datareader_qos", DDS_XML_DATAREADER_QOS,
             "<protocol><rtps_reliable_reader><sec>1</sec></rtps_reliable_reader></protocol>", false,
             "field does not exist in qos policy", nullptr},
            // The reliable protocol's children directly under protocol.
            {"datareader_qos", DDS_XML_DATAREADER_QOS,
             "<protocol><nack_period><sec>2</sec><nanosec>5</nanosec></nack_period></protocol>", true, nullptr,
             [](const DDS_XMLQosPayload &q) {
                 EXPECT_EQ(q.datareader_protocol.rtps_reliable_reader.nack_period.sec, 2);
                 EXPECT_EQ(q.datareader_protocol.rtps_reliable_reader.nack_period.nanosec, 5u);
             }},
            {"datawriter_qos", DDS_XML_DATAWRITER_QOS,
             "<protocol><max_send_window_size>LENGTH_UNLIMITED</max_send_window_size>"
             "<heartbeat_period><sec>1</sec><nanosec>0</nanosec></heartbeat_period></protocol>",
             true, nullptr,
             [](const DDS_XMLQosPayload &q) {
                 EXPECT_EQ(q.datawriter_protocol.rtps_reliable_writer.max_send_window_size, -1);
                 EXPECT_EQ(q.datawriter_protocol.rtps_reliable_writer.heartbeat_period.sec, 1);
             }},
            // A reader protocol's value is its virtual GUID wherever it closes inside the policy.
            {"datareader_qos", DDS_XML_DATAREADER_QOS,
             "<protocol><value>1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16</value></protocol>",
             true, nullptr,
             [](const DDS_XMLQosPayload &q) {
                 EXPECT_EQ(q.datareader_protocol.virtual_guid.value[0], 1);
                 EXPECT_EQ(q.datareader_protocol.virtual_guid.value[15], 16);
             }},
            {"datareader_qos", DDS_XML_DATAREADER_QOS, "<protocol><value>1,2,3</value></protocol>", false,
             "unexpected array size", nullptr},
            // A writer's value, high or low outside their elements is refused by the handler.
            {"datawriter_qos", DDS_XML_DATAWRITER_QOS,
             "<protocol><rtps_reliable_writer><value>1</value></rtps_reliable_writer></protocol>", false,
             "field does not exist in qos policy", nullptr},
            {"datawriter_qos", DDS_XML_DATAWRITER_QOS, "<protocol><high>1</high></protocol>", false,
             "field does not exist in qos policy", nullptr},
            // Participant resource limits: a hash-bucket count inside an allocation element is read; an
            // allocation count outside its elements is refused; local_type_allocation's other counts too.
            {"domain_participant_qos", DDS_XML_PARTICIPANT_QOS,
             "<resource_limits><local_writer_allocation><local_writer_hash_buckets>5</local_writer_hash_buckets>"
             "</local_writer_allocation></resource_limits>",
             true, nullptr,
             [](const DDS_XMLQosPayload &q) {
                 EXPECT_EQ(q.participant_resource_limits.local_writer_hash_buckets, 5);
             }},
            {"domain_participant_qos", DDS_XML_PARTICIPANT_QOS,
             "<resource_limits><max_count>5</max_count></resource_limits>", false,
             "field does not exist in qos policy", nullptr},
            {"domain_participant_qos", DDS_XML_PARTICIPANT_QOS,
             "<resource_limits><local_type_allocation><initial_count>5</initial_count></local_type_allocation>"
             "</resource_limits>",
             false, "field does not exist in qos policy", nullptr},
            // Wire protocol: the port parameters directly under wire_protocol.
            {"domain_participant_qos", DDS_XML_PARTICIPANT_QOS,
             "<wire_protocol><port_base>8400</port_base><domain_id_gain>300</domain_id_gain></wire_protocol>", true,
             nullptr,
             [](const DDS_XMLQosPayload &q) {
                 EXPECT_EQ(q.wire_protocol.rtps_well_known_ports.port_base, 8400);
                 EXPECT_EQ(q.wire_protocol.rtps_well_known_ports.domain_id_gain, 300);
             }},
            // Batch, reader resource limits, transfer mode, asynchronous publisher and monitoring: the
            // same reading in other policies.
            {"datawriter_qos", DDS_XML_DATAWRITER_QOS, "<batch><sec>1</sec></batch>", false,
             "field does not exist in qos policy", nullptr},
            {"datareader_qos", DDS_XML_DATAREADER_QOS,
             "<reader_resource_limits><max_count>1</max_count></reader_resource_limits>", false,
             "field does not exist in qos policy", nullptr},
            {"datawriter_qos", DDS_XML_DATAWRITER_QOS,
             "<transfer_mode><enable_data_consistency_check>false</enable_data_consistency_check></transfer_mode>",
             true, nullptr,
             [](const DDS_XMLQosPayload &q) {
                 EXPECT_FALSE(q.transfer_mode.shmem_ref_settings.enable_data_consistency_check);
             }},
            {"publisher_qos", DDS_XML_PUBLISHER_QOS,
             "<asynchronous_publisher><priority>10</priority></asynchronous_publisher>", false,
             "field does not exist in qos policy", nullptr},
            {"participant_factory_qos", DDS_XML_PARTICIPANT_FACTORY_QOS,
             "<monitoring><distribution_settings><enable>true</enable></distribution_settings></monitoring>", true,
             nullptr, [](const DDS_XMLQosPayload &q) { EXPECT_TRUE(q.monitoring.enable); }},
            // Tags inside a policy in any letter case, as the handlers compare them.
            {"domain_participant_qos", DDS_XML_PARTICIPANT_QOS,
             "<wire_protocol><Compute_CRC>1</Compute_CRC><RTPS_well_known_ports><Port_Base>9000</Port_Base>"
             "</RTPS_well_known_ports></wire_protocol><discovery><Accept_Unknown_Peers>false</Accept_Unknown_Peers>"
             "</discovery>",
             true, nullptr,
             [](const DDS_XMLQosPayload &q) {
                 EXPECT_TRUE(q.wire_protocol.compute_crc);
                 EXPECT_EQ(q.wire_protocol.rtps_well_known_ports.port_base, 9000);
                 EXPECT_FALSE(q.discovery.accept_unknown_peers);
             }},
            {"datawriter_qos", DDS_XML_DATAWRITER_QOS,
             "<reliability><Max_Blocking_Time><SEC>3</SEC><nanosec>0</nanosec></Max_Blocking_Time></reliability>",
             true, nullptr, [](const DDS_XMLQosPayload &q) { EXPECT_EQ(q.reliability.max_blocking_time.sec, 3); }},
            // Thread settings at any depth below event, receiver_pool and database.
            {"domain_participant_qos", DDS_XML_PARTICIPANT_QOS,
             "<event><priority>0x10</priority></event><receiver_pool><stack_size>4096</stack_size></receiver_pool>"
             "<database><mask>STDIO</mask></database>",
             true, nullptr,
             [](const DDS_XMLQosPayload &q) {
                 EXPECT_EQ(q.event.thread.priority, 16);
                 EXPECT_EQ(q.receiver_pool.thread.stack_size, 4096);
                 EXPECT_EQ(q.database.thread.mask, 0x2u);
             }},
            {"domain_participant_qos", DDS_XML_PARTICIPANT_QOS, "<database><sec>1</sec></database>", false,
             "field does not exist in qos policy", nullptr},
    };
    // Names the grammar does not know stay refused in any case, and so do policy names in other case.
    const struct {
        const char *tag;
        const char *policy;
        const char *message;
    } refused[] = {
            {"domain_participant_qos", "<wire_protocol><Compute_CRCs>1</Compute_CRCs></wire_protocol>",
             "element <Compute_CRCs> is not allowed in <wire_protocol>"},
            {"datawriter_qos", "<Reliability><kind>RELIABLE_RELIABILITY_QOS</kind></Reliability>",
             "element <Reliability> is not allowed in <datawriter_qos>"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.policy);
        testsupport::LogCapture capture;
        EXPECT_EQ(parseFile(c.tag, c.policy), nullptr);
        EXPECT_TRUE(capture.contains(c.message)) << capture.joined();
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.policy);
        testsupport::LogCapture capture;
        const bool parsed = parseFile(c.tag, c.policy) != nullptr;
        EXPECT_EQ(parsed, c.parses) << capture.joined();
        EXPECT_FALSE(capture.contains("is not allowed in")) << capture.joined();
        if (c.message != nullptr) {
            EXPECT_TRUE(capture.contains(c.message)) << capture.joined();
        }
        if (parsed && c.check) {
            const DDS_XMLQosPayload *payload = qos(c.kind);
            ASSERT_NE(payload, nullptr);
            c.check(*payload);
        }
    }
}

// instance_replacement holds the three removal kinds and no text of its own, alone or around its
// children; an <element> in discovery belongs to one of its three lists. Blanks around children
// are no text.
TEST_F(XmlQosNestedChildrenTest, ContainerTextAndItemsOutsideTheirListAreRefused)
{
    const struct {
        const char *tag;
        const char *policy;
        const char *reason;   // the refusal's template text, or nullptr when the document parses
        const char *subject;  // what the refusal names
    } cases[] = {
            {"datareader_qos", "<reader_resource_limits><instance_replacement>EMPTY</instance_replacement>"
                               "</reader_resource_limits>",
             "Parser illegal value", "instance_replacement"},
            {"datareader_qos", "<reader_resource_limits><instance_replacement>EMPTY<alive_instance_removal>"
                               "ANY_INSTANCE_REMOVAL</alive_instance_removal></instance_replacement>"
                               "</reader_resource_limits>",
             "Parser illegal value", "instance_replacement"},
            {"domain_participant_qos", "<discovery><element>x</element></discovery>", "Parser parse failure",
             "field does not exist in qos policy"},
            {"domain_participant_qos",
             "<discovery><enabled_transports><element>udpv4</element></enabled_transports>"
             "<multicast_receive_addresses><element>udpv4://239.255.0.9</element></multicast_receive_addresses>"
             "</discovery>",
             nullptr, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.policy);
        testsupport::LogCapture capture;
        const bool parsed = parseFile(c.tag, c.policy) != nullptr;
        EXPECT_EQ(parsed, c.reason == nullptr) << capture.joined();
        if (c.reason != nullptr) {
            // The policy is the document's fourth line.
            EXPECT_TRUE(capture.contains(std::string(c.reason) + ": 4 " + c.subject)) << capture.joined();
        } else {
            EXPECT_EQ(capture.count(), 0u) << capture.joined();
        }
    }
    testsupport::LogCapture capture;
    ASSERT_NE(parseFile("datareader_qos", "<reader_resource_limits><instance_replacement>\n  <alive_instance_removal>"
                                          "ANY_INSTANCE_REMOVAL</alive_instance_removal>\n</instance_replacement>"
                                          "</reader_resource_limits>"),
              nullptr)
            << capture.joined();
    const DDS_XMLQosPayload *reader = qos(DDS_XML_DATAREADER_QOS);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->reader_resource_limits.instance_replacement.alive_instance_removal,
              DDS_ANY_INSTANCE_REMOVAL);
}

} // namespace
