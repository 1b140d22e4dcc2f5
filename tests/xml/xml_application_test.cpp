// Application configuration: domain and participant libraries resolve into objects that carry the
// names, types, topics and QoS profile references of the document.
#include <string>

#include <gtest/gtest.h>

#include "test_support.h"
#include "xml_parser_fixture.h"
#include "xml/dds_c_xml_application.h"
#include "xml/dds_c_xml_parser.h"

namespace {

const char *const DOCUMENT = R"(<dds>
<qos_library name="Lib">
  <qos_profile name="Reliable"/>
  <qos_profile name="Fast">
    <datawriter_qos><history><kind>KEEP_LAST_HISTORY_QOS</kind><depth>7</depth></history></datawriter_qos>
  </qos_profile>
</qos_library>
<types>
  <struct name="Sensor"><member name="id" type="long" key="true"/><member name="value" type="double"/></struct>
</types>
<domain_library name="Domains">
  <domain name="Base" domain_id="5">
    <register_type name="SensorType" type_ref="Sensor"/>
    <register_type name="Text" kind="builtin.string"/>
    <topic name="t1" register_type_ref="SensorType"/>
    <topic name="t2" register_type_ref="SensorType"><registered_name>Renamed</registered_name></topic>
    <topic name="t3" register_type_ref="Text"/>
  </domain>
  <domain name="Derived" base_name="Base">
    <topic name="t2" register_type_ref="SensorType"/>
    <topic name="t4" register_type_ref="SensorType"><topic_qos base_name="Lib::Fast"/></topic>
  </domain>
</domain_library>
<domain_participant_library name="Participants">
  <domain_participant name="P" domain_ref="Domains::Derived">
    <publisher name="Pub" multiplicity="0x3">
      <publisher_qos base_name="Lib::Reliable"/>
      <data_writer name="W1" topic_ref="t1"/>
      <data_writer name="W2" topic_ref="t4"><datawriter_qos base_name="Lib::Fast"/></data_writer>
    </publisher>
    <subscriber name="Sub">
      <data_reader name="R" topic_ref="t2">
        <content_filter name="F" kind="builtin.sql">
          <expression>value &gt; %0</expression>
          <expression_parameters><element>1</element><element>2</element></expression_parameters>
        </content_filter>
      </data_reader>
    </subscriber>
    <memory_management><sample_buffer_min_size>64</sample_buffer_min_size></memory_management>
  </domain_participant>
  <domain_participant name="Q" base_name="P" domain_id="9">
    <publisher name="Pub"/>
  </domain_participant>
</domain_participant_library>
</dds>)";

class XmlApplicationTest : public testsupport::XmlParserFixture {
protected:
    DDS_XMLObject *parse(const std::string &text)
    {
        const char *pieces[] = {text.c_str()};
        return DDS_XMLParser_parse_from_string(parser_, nullptr, 0, pieces, 1, nullptr);
    }
    template <typename T>
    T *find(const char *name)
    {
        return reinterpret_cast<T *>(DDS_XMLObject_lookup(root_, name));
    }
};

TEST_F(XmlApplicationTest, DocumentResolvesIntoApplicationObjects)
{
    root_ = parse(DOCUMENT);
    ASSERT_NE(root_, nullptr);
    auto *participant = find<DDS_XMLParticipant>("Participants::P");
    ASSERT_NE(participant, nullptr);
    EXPECT_EQ(DDS_XMLParticipant_get_domain_id(participant), 5);
    EXPECT_EQ(participant->sample_buffer_min_size, 64);
    auto *domain = DDS_XMLParticipant_get_xml_domain(participant);
    ASSERT_NE(domain, nullptr);
    EXPECT_STREQ(domain->base.name, "Derived");

    // Topics of the derived domain first, then the base's that are not redefined.
    std::string order;
    for (DDS_XMLTopic *t = DDS_XMLDomain_get_first_xml_topic(domain); t != nullptr;
         t = DDS_XMLDomain_get_next_xml_topic(domain, t)) {
        order += std::string(t->base.name) + " ";
    }
    EXPECT_EQ(order, "t2 t4 t1 t3 ");

    // Register types and their TypeCodes.
    auto *sensor = DDS_XMLParticipant_get_xml_register_type(participant, "SensorType");
    ASSERT_NE(sensor, nullptr);
    EXPECT_STREQ(DDS_XMLRegisterType_get_registered_type_name(sensor), "SensorType");
    DDS_TypeCode *tc = DDS_XMLRegisterType_get_type_code(sensor);
    ASSERT_NE(tc, nullptr);
    EXPECT_STREQ(DDS_TypeCode_name(tc, nullptr), "Sensor");
    auto *text = DDS_XMLParticipant_get_xml_register_type(participant, "Text");
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(DDS_XMLRegisterType_get_registered_type_name(text), "DDS::String");
    EXPECT_EQ(DDS_XMLRegisterType_get_type_code(text), nullptr);

    // Publisher, writers and their topics and QoS profiles.
    auto *publisher = DDS_XMLParticipant_get_first_xml_publisher(participant);
    ASSERT_NE(publisher, nullptr);
    EXPECT_EQ(DDS_XMLPublisher_get_multiplicity(publisher), 3);
    EXPECT_STREQ(DDS_XMLObject_get_qos_base_name(&DDS_XMLPublisher_getXmlPublisherQos(publisher)->base),
                 "Lib::Reliable");
    auto *w1 = DDS_XMLPublisher_get_first_xml_datawriter(publisher);
    ASSERT_NE(w1, nullptr);
    EXPECT_STREQ(w1->topic_name, "t1");
    EXPECT_EQ(DDS_XMLDataWriter_getXmlDataWriterQos(w1), nullptr);
    EXPECT_EQ(DDS_XMLDataWriter_get_parent_xml_participant(w1), participant);
    auto *w2 = DDS_XMLPublisher_get_next_xml_datawriter(publisher, w1);
    ASSERT_NE(w2, nullptr);
    EXPECT_STREQ(DDS_XMLDataWriter_get_xml_topic_name(w2), "t4");
    auto *w2qos = DDS_XMLDataWriter_getXmlDataWriterQos(w2);
    ASSERT_NE(w2qos, nullptr);
    EXPECT_STREQ(DDS_XMLObject_get_qos_base_name(&w2qos->base), "Lib::Fast");
    EXPECT_STREQ(DDS_XMLQos_get_topic_filter(w2qos), "t4");
    EXPECT_EQ(DDS_XMLPublisher_get_next_xml_datawriter(publisher, w2), nullptr);
    // The QoS the writers are created with: the profile named by the writer's QoS element, else
    // the defaults (the document has no default profile).
    DDS_XMLQosPayload qos;
    DDS_XMLQosPayload defaults;
    DDS_XMLQosPayload_initialize(&qos);
    DDS_XMLQosPayload_initialize(&defaults);
    ASSERT_TRUE(DDS_XMLDataWriter_get_datawriter_qos(w2, &qos));
    EXPECT_EQ(qos.history.depth, 7);
    ASSERT_TRUE(DDS_XMLDataWriter_get_datawriter_qos(w1, &qos));
    EXPECT_TRUE(DDS_XMLQosPayload_equals(&qos, &defaults));
    EXPECT_FALSE(DDS_XMLDataWriter_get_datawriter_qos(w1, nullptr));
    DDS_XMLQosPayload_finalize(&qos);
    DDS_XMLQosPayload_finalize(&defaults);

    // Reader with its content filter; its topic is the one renamed in the base domain.
    auto *subscriber = DDS_XMLParticipant_get_first_xml_subscriber(participant);
    ASSERT_NE(subscriber, nullptr);
    auto *reader = DDS_XMLSubscriber_getXmlDataReader(subscriber, "R");
    ASSERT_NE(reader, nullptr);
    EXPECT_STREQ(reader->topic_name, "t2");
    EXPECT_TRUE(DDS_XMLDataReader_has_filter(reader));
    EXPECT_STREQ(DDS_XMLDataReader_get_filtered_topic_name(reader), "t2::F");
    EXPECT_STREQ(DDS_XMLDataReader_get_filter_name(reader), "DDSSQL");
    EXPECT_STREQ(DDS_XMLDataReader_get_filter_expression(reader), "value > %0");
    DDS_StringSeq *parameters = DDS_XMLDataReader_get_filter_parameters(reader);
    ASSERT_EQ(DDS_StringSeq_get_length(parameters), 2);
    EXPECT_STREQ(DDS_StringSeq_get(parameters, 0), "1");
    EXPECT_STREQ(DDS_StringSeq_get(parameters, 1), "2");
    auto *renamed = DDS_XMLDomain_getXmlTopic(DDS_XMLDomain_getBase(domain), "t2");
    ASSERT_NE(renamed, nullptr);
    EXPECT_STREQ(DDS_XMLTopic_get_topic_name(renamed), "Renamed");
    auto *t4 = DDS_XMLParticipant_get_xml_topic(participant, "t4");
    ASSERT_NE(t4, nullptr);
    EXPECT_TRUE(DDS_XMLTopic_isQosPresent(t4));

    // The derived participant: own id, its publisher overrides the base's, writers found through the base.
    auto *derived = find<DDS_XMLParticipant>("Participants::Q");
    ASSERT_NE(derived, nullptr);
    EXPECT_EQ(DDS_XMLParticipant_get_domain_id(derived), 9);
    EXPECT_EQ(derived->sample_buffer_min_size, DDS_LENGTH_UNLIMITED);
    auto *own = DDS_XMLParticipant_get_first_xml_publisher(derived);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->base.parent, &derived->base);
    EXPECT_EQ(DDS_XMLParticipant_get_next_xml_publisher(derived, own), nullptr);
    EXPECT_EQ(DDS_XMLParticipant_getXmlSubscriber(derived, "Sub"), subscriber);
}

struct BadApplication {
    const char *what;
    const char *body;
    const char *message;
};

TEST_F(XmlApplicationTest, BadDocumentsAreRefused)
{
    const BadApplication CASES[] = {
            {"missing topic", "<domain_participant name=\"P\"><publisher name=\"Pub\">"
                              "<data_writer name=\"W\" topic_ref=\"none\"/></publisher></domain_participant>",
             "referred XMLTopic"},
            {"two publisher QoS", "<domain_participant name=\"P\"><publisher name=\"Pub\"><publisher_qos/>"
                                  "<publisher_qos/></publisher></domain_participant>",
             "tag 'publisher_qos' already previously defined"},
            {"overridden domain_ref", "<domain_participant name=\"P\" domain_ref=\"D\"/>"
                                      "<domain_participant name=\"Q\" base_name=\"P\" domain_ref=\"D\"/>",
             "domain_ref is not overridable"},
            {"negative buffer size", "<domain_participant name=\"P\"><memory_management>"
                                     "<sample_buffer_min_size>-5</sample_buffer_min_size></memory_management>"
                                     "</domain_participant>",
             "sample_buffer_min_size cannot be a negative number"},
            {"bad domain id", "<domain_participant name=\"P\" domain_id=\"abc\"/>", "No valid digit found"},
    };
    for (const BadApplication &c : CASES) {
        testsupport::LogCapture capture;
        const std::string text =
                std::string("<dds><domain_participant_library name=\"L\">") + c.body + "</domain_participant_library></dds>";
        const char *pieces[] = {text.c_str()};
        EXPECT_EQ(DDS_XMLParser_parse_from_string(parser_, nullptr, 0, pieces, 1, nullptr), nullptr) << c.what;
        EXPECT_TRUE(capture.contains(c.message)) << c.what << ":\n" << capture.joined();
    }
}

}  // namespace
