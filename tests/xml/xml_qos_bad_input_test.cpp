// Policy element values the handlers accept and refuse: numbers with trailing characters, beyond
// 32 bits or negative where only unsigned values exist, unknown words, every form of a duration.
// A refused value fails the document with a message naming the file and the line.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/dds_log.h"
#include "test_support.h"
#include "xml_parser_fixture.h"
#include "xml/dds_c_xml_parser.h"
#include "xml/dds_c_xml_qos_object.h"

namespace {

class XmlQosBadInputTest : public testsupport::XmlPolicyFileFixture {};

// Refused values: the parse fails and the messages name the value's problem, the file and line 4.
TEST_F(XmlQosBadInputTest, RefusedValuesFailTheDocumentNamingFileAndLine)
{
    const struct {
        const char *tag;
        const char *policy;
        const char *message;
    } cases[] = {
            {"datawriter_qos", "<history><depth>abc</depth></history>", "No valid digit found"},
            {"datawriter_qos", "<history><depth>4294967296</depth></history>", "integer out of range"},
            {"datawriter_qos", "<history><depth>-2147483649</depth></history>", "integer out of range"},
            {"datawriter_qos", "<deadline><period><sec>0x100000000</sec></period></deadline>", "integer out of range"},
            {"datawriter_qos", "<deadline><period><nanosec>-1</nanosec></period></deadline>", "integer out of range"},
            {"datareader_qos", "<protocol><rtps_object_id>-5</rtps_object_id></protocol>", "integer out of range"},
            {"datawriter_qos", "<history><kind>KEEP_SOME_HISTORY_QOS</kind></history>", "kind"},
            {"datawriter_qos", "<reliability><acknowledgment_kind>DDS_</acknowledgment_kind></reliability>",
             "acknowledgment_kind"},
            {"datawriter_qos", "<ownership><kind>DDS_DDS_EXCLUSIVE_OWNERSHIP_QOS</kind></ownership>", "kind"},
            {"datawriter_qos", "<batch><enable>on</enable></batch>", "boolean expected"},
            {"datawriter_qos", "<batch><enable>01</enable></batch>", "boolean expected"},
            {"domain_participant_qos", "<transport_builtin><mask>UDPv4|UDPv5</mask></transport_builtin>", "mask"},
            {"domain_participant_qos", "<wire_protocol><rtps_auto_id_kind>FROM_IP</rtps_auto_id_kind></wire_protocol>",
             "rtps_auto_id_kind"},
            {"domain_participant_qos", "<event><thread><mask>STDIO|FAST</mask></thread></event>", "FAST"},
            {"publisher_qos", "<history><depth>1</depth></history>", "history"},
            {"publisher_qos", "<resource_limits><max_samples>1</max_samples></resource_limits>", "resource_limits"},
            {"datawriter_qos",
             "<representation><compression_settings><compression_ids>ZLIB|LZ4</compression_ids>"
             "</compression_settings></representation>",
             "compression_ids"},
            {"datawriter_qos",
             "<representation><compression_settings><compression_ids>GZIP</compression_ids>"
             "</compression_settings></representation>",
             "GZIP"},
            {"datareader_qos", "<encapsulation><value><element><encapsulations><element>65536</element>"
                               "</encapsulations></element></value></encapsulation>",
             "unsigned short expected"},
            {"datawriter_qos", "<publication_name><name xsi:nil=\"maybe\">a</name></publication_name>",
             "boolean expected"},
            {"datareader_qos", "<multicast><kind>none</kind></multicast>", "kind not valid"},
            {"datawriter_qos", "<history><depth>1</depth></history><history><depth>2</depth></history>", "history"},
            // Policies of another entity kind.
            {"datareader_qos", "<publication_name><name>a</name></publication_name>", "publication_name"},
            {"subscriber_qos", "<asynchronous_publisher><disable_asynchronous_write>true</disable_asynchronous_write>"
                               "</asynchronous_publisher>",
             "asynchronous_publisher"},
            {"publisher_qos", "<reliability><kind>RELIABLE_RELIABILITY_QOS</kind></reliability>", "reliability"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.policy);
        testsupport::LogCapture capture;
        EXPECT_EQ(parseFile(c.tag, c.policy), nullptr);
        EXPECT_TRUE(capture.contains(c.message)) << capture.joined();
        EXPECT_TRUE(capture.contains(path_ + ", line 4")) << capture.joined();
    }
}

// Accepted forms: symbolic durations and lengths, hexadecimal, characters after the digits (the
// converters read the leading number), a duration given by one half.
TEST_F(XmlQosBadInputTest, AcceptedFormsStoreTheirValues)
{
    ASSERT_NE(parseFile("datawriter_qos",
                        "<deadline><period><sec>DURATION_INFINITE_SEC</sec><nanosec>DDS_DURATION_INFINITE_NSEC</nanosec>"
                        "</period></deadline><lifespan><duration><sec>DDS_DURATION_ZERO_SEC</sec>"
                        "<nanosec>0x10</nanosec></duration></lifespan>"
                        "<history><kind>keep_all_history_qos</kind><depth>12abc</depth></history>"
                        "<resource_limits><max_samples>LENGTH_UNLIMITED</max_samples>"
                        "<max_instances>DURATION_INFINITE_SEC</max_instances></resource_limits>"
                        "<latency_budget><duration><nanosec>7</nanosec><sec>5</sec></duration></latency_budget>"
                        "<reliability><max_blocking_time><sec>DURATION_AUTO_SEC</sec></max_blocking_time></reliability>"
                        "<durability><writer_depth>AUTO_WRITER_DEPTH</writer_depth>"
                        "<storage_settings><journal_kind>wal</journal_kind></storage_settings></durability>"),
              nullptr);
    const DDS_XMLQosPayload *writer = qos(DDS_XML_DATAWRITER_QOS);
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(writer->deadline.period.sec, 2147483647);
    EXPECT_EQ(writer->deadline.period.nanosec, 2147483647u);
    EXPECT_EQ(writer->lifespan.duration.sec, 0);
    EXPECT_EQ(writer->lifespan.duration.nanosec, 16u);
    EXPECT_EQ(writer->history.kind, DDS_KEEP_ALL_HISTORY_QOS);
    EXPECT_EQ(writer->history.depth, 12);
    EXPECT_EQ(writer->resource_limits.max_samples, -1);
    EXPECT_EQ(writer->resource_limits.max_instances, 2147483647);
    EXPECT_EQ(writer->latency_budget.duration.sec, 5);
    EXPECT_EQ(writer->latency_budget.duration.nanosec, 7u);
    EXPECT_EQ(writer->reliability.max_blocking_time.sec, -1);
    EXPECT_EQ(writer->reliability.max_blocking_time.nanosec, 0u);  // the half not given is 0
    EXPECT_EQ(writer->durability.writer_depth, 0);
    EXPECT_EQ(writer->durability.storage_settings.journal_kind, DDS_WAL_PERSISTENT_JOURNAL);
}

// Strings given as nil are left NULL; a resource_limits element in the factory's QoS is accepted
// with a warning and has no effect; several compression ids are fine for a reader.
TEST_F(XmlQosBadInputTest, NilStringsAndToleratedElements)
{
    ASSERT_NE(parseFile("datawriter_qos",
                        "<publication_name><name xsi:nil=\"true\"/><role_name>r</role_name></publication_name>"
                        "<durability><storage_settings><file_name xsi:nil=\"true\"/>"
                        "<trace_file_name xsi:nil=\"false\">t.log</trace_file_name></storage_settings></durability>"),
              nullptr);
    const DDS_XMLQosPayload *writer = qos(DDS_XML_DATAWRITER_QOS);
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(writer->entity_name.name, nullptr);
    EXPECT_STREQ(writer->entity_name.role_name, "r");
    EXPECT_EQ(writer->durability.storage_settings.file_name, nullptr);
    EXPECT_STREQ(writer->durability.storage_settings.trace_file_name, "t.log");

    const uint32_t savedMask = DDSLog_g_instrumentationMask;
    DDSLog_g_instrumentationMask |= VOX_LOG_BIT_WARN;
    testsupport::LogCapture capture;
    const bool parsed = parseFile("participant_factory_qos",
                                  "<resource_limits><max_samples>5</max_samples>"
                                  "</resource_limits>") != nullptr;
    DDSLog_g_instrumentationMask = savedMask;
    EXPECT_TRUE(parsed) << capture.joined();
    EXPECT_TRUE(capture.contains("tag 'resource_limits' is not supported")) << capture.joined();

    ASSERT_NE(parseFile("datareader_qos",
                        "<representation><value><element>XCDR2_DATA_REPRESENTATION</element><element>0x1</element>"
                        "</value><compression_settings><compression_ids>ZLIB|LZ4</compression_ids>"
                        "</compression_settings></representation>"),
              nullptr);
    const DDS_XMLQosPayload *reader = qos(DDS_XML_DATAREADER_QOS);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->representation.compression_settings.compression_ids, 0x5u);
    auto *ids = const_cast<DDS_DataRepresentationIdSeq *>(&reader->representation.value);
    ASSERT_EQ(DDS_DataRepresentationIdSeq_get_length(ids), 2);
    EXPECT_EQ(*DDS_DataRepresentationIdSeq_get_reference(ids, 0), 2);
    EXPECT_EQ(*DDS_DataRepresentationIdSeq_get_reference(ids, 1), 1);
}

// The protocol elements: a virtual GUID as sixteen numbers and a 64-bit sequence number.
TEST_F(XmlQosBadInputTest, ProtocolGuidSequenceNumberAndUnwrappedMembers)
{
    ASSERT_NE(parseFile("datawriter_qos",
                        "<protocol><virtual_guid><value>1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,0x10</value></virtual_guid>"
                        "<initial_virtual_sequence_number><value>0x100000002</value></initial_virtual_sequence_number>"
                        "</protocol>"),
              nullptr);
    const DDS_XMLQosPayload *writer = qos(DDS_XML_DATAWRITER_QOS);
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(writer->datawriter_protocol.virtual_guid.value[15], 16);
    EXPECT_EQ(writer->datawriter_protocol.initial_virtual_sequence_number.high, 1);
    EXPECT_EQ(writer->datawriter_protocol.initial_virtual_sequence_number.low, 2u);

    testsupport::LogCapture capture;
    EXPECT_EQ(parseFile("datareader_qos", "<protocol><virtual_guid><value>1,2,3</value></virtual_guid></protocol>"),
              nullptr);
    EXPECT_TRUE(capture.contains("unexpected array size")) << capture.joined();
}

// A duration given by one half warns, naming the missing half, the duration and the line; two
// halves in either order give no warning.
TEST_F(XmlQosBadInputTest, HalfDurationWarnsAndTakesZero)
{
    const uint32_t savedMask = DDSLog_g_instrumentationMask;
    DDSLog_g_instrumentationMask |= VOX_LOG_BIT_WARN;
    testsupport::LogCapture capture;
    const bool parsed = parseFile("datareader_qos",
                        "<reader_data_lifecycle><autopurge_nowriter_samples_delay><sec>5</sec>"
                        "</autopurge_nowriter_samples_delay><autopurge_disposed_samples_delay><nanosec>3</nanosec>"
                        "<sec>2</sec></autopurge_disposed_samples_delay></reader_data_lifecycle>") != nullptr;
    DDSLog_g_instrumentationMask = savedMask;
    ASSERT_TRUE(parsed);
    EXPECT_EQ(capture.count("wasn't set for"), 1u) << capture.joined();
    EXPECT_TRUE(capture.contains("<nanosec> tag wasn't set for <autopurge_nowriter_samples_delay> ending at line 4"))
            << capture.joined();
    const DDS_XMLQosPayload *reader = qos(DDS_XML_DATAREADER_QOS);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->reader_data_lifecycle.autopurge_nowriter_samples_delay.sec, 5);
    EXPECT_EQ(reader->reader_data_lifecycle.autopurge_nowriter_samples_delay.nanosec, 0u);
    EXPECT_EQ(reader->reader_data_lifecycle.autopurge_disposed_samples_delay.sec, 2);
    EXPECT_EQ(reader->reader_data_lifecycle.autopurge_disposed_samples_delay.nanosec, 3u);
}

}  // namespace

namespace {

class XmlQosListTest : public testsupport::XmlParserFixture {
protected:
    DDS_XMLObject *parse(const std::string &text)
    {
        const char *pieces[] = {text.c_str()};
        if (root_ != nullptr) {
            DDS_XMLParser_free_dom(parser_, root_);
        }
        root_ = DDS_XMLParser_parse_from_string(parser_, nullptr, 0, pieces, 1, nullptr);
        return root_;
    }
    const DDS_XMLQosPayload *qos(const char *profile, DDS_XMLQosKind kind)
    {
        DDS_Boolean failed = DDS_BOOLEAN_FALSE;
        DDS_XMLQos *element =
                DDS_XMLQosProfile_get_generic_dds_qos_filtered(DDS_XMLObject_lookup(root_, profile), kind, nullptr, &failed);
        return element != nullptr ? &element->qos : nullptr;
    }
    static std::string writerProfile(const std::string &prolog, const std::string &policies)
    {
        return prolog + "<dds><qos_library name=\"L\"><qos_profile name=\"P\"><datawriter_qos>" + policies +
               "</datawriter_qos></qos_profile></qos_library></dds>";
    }
};

std::vector<int> bytesOf(const DDS_OctetSeq &seq)
{
    std::vector<int> bytes;
    auto *mutableSeq = const_cast<DDS_OctetSeq *>(&seq);
    for (DDS_Long i = 0; i < DDS_OctetSeq_get_length(mutableSeq); ++i) {
        bytes.push_back(DDS_OctetSeq_get(mutableSeq, i));
    }
    return bytes;
}

// The octet text forms: hexadecimal pairs, comma lists (low 8 bits kept), and the short texts
// whose reading needs the document's declared byte base format.
TEST_F(XmlQosListTest, OctetTextForms)
{
    const struct {
        const char *prolog;
        const char *text;
        std::vector<int> bytes;  // empty with ok false: refused
        bool ok;
        const char *message;
    } cases[] = {
            {"", "0a0B10", {10, 11, 16}, true, ""},
            {"", "1,2,255", {1, 2, 255}, true, ""},
            {"", "0x41", {65}, true, ""},
            {"", "256,-1", {0, 255}, true, ""},
            {"", "", {}, true, ""},
            {"<?vox-baseformat DEC?>", "12", {12}, true, ""},
            {"<?vox-baseformat HEX?>", "12", {0x12}, true, ""},
            {"<?vox-baseformat DEC?>", "123", {123}, true, ""},
            {"", "12", {}, false, "processing instruction <?vox-baseformat HEX|DEC?> missing"},
            {"<?vox-baseformat HEX?>", "123", {}, false, "is not valid for a hex binary"},
            {"", "5", {}, false, "is not valid for a hex binary"},
            {"", "g012", {}, false, "No valid digit found"},
            {"", "1,,2", {}, false, "No valid digit found"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.prolog) + c.text);
        testsupport::LogCapture capture;
        parse(writerProfile(c.prolog, std::string("<user_data><value>") + c.text + "</value></user_data>"));
        if (!c.ok) {
            EXPECT_EQ(root_, nullptr);
            EXPECT_TRUE(capture.contains(c.message)) << capture.joined();
            continue;
        }
        ASSERT_NE(root_, nullptr) << capture.joined();
        const DDS_XMLQosPayload *writer = qos("L::P", DDS_XML_DATAWRITER_QOS);
        ASSERT_NE(writer, nullptr);
        EXPECT_EQ(bytesOf(writer->user_data.value), c.bytes);
    }
}

// Properties add to the inherited list (replacing same-named ones) unless inherit is false, which
// starts the list afresh and keeps the first of two same-named items; data tags likewise.
TEST_F(XmlQosListTest, NameValueListsInheritOrStartAfresh)
{
    ASSERT_NE(parse(R"(<dds><qos_library name="L">
      <qos_profile name="Base"><datawriter_qos>
        <property><value>
          <element><name>a</name><value>1</value><propagate>true</propagate></element>
          <element><name>b</name><value>2</value></element>
        </value></property>
        <data_tags><tags><element><name>t</name><value>1</value></element></tags></data_tags>
      </datawriter_qos></qos_profile>
      <qos_profile name="Adds" base_name="Base"><datawriter_qos>
        <property><value><element><name>b</name><value>20</value></element>
          <element><name>c</name><value>3</value></element></value></property>
      </datawriter_qos></qos_profile>
      <qos_profile name="Afresh" base_name="Base"><datawriter_qos>
        <property inherit="false"><value><element><name>c</name><value>3</value></element>
          <element><name>c</name><value>4</value></element></value></property>
        <data_tags inherit="false"><tags><element><name>u</name><value>2</value></element></tags></data_tags>
      </datawriter_qos></qos_profile>
    </qos_library></dds>)"),
              nullptr);
    const auto value = [](const DDS_XMLQosPayload *qos, const char *name) -> std::string {
        DDS_Property_t *property = nullptr;
        auto *policy = const_cast<DDS_PropertyQosPolicy *>(&qos->property);
        if (DDS_PropertyQosPolicyHelper_lookup_property_index(policy, name, &property) < 0 || property == nullptr) {
            return "<none>";
        }
        return std::string(property->value) + (property->propagate ? "+" : "");
    };
    const DDS_XMLQosPayload *adds = qos("L::Adds", DDS_XML_DATAWRITER_QOS);
    ASSERT_NE(adds, nullptr);
    EXPECT_EQ(value(adds, "a"), "1+");
    EXPECT_EQ(value(adds, "b"), "20");
    EXPECT_EQ(value(adds, "c"), "3");
    EXPECT_EQ(DDS_TagSeq_get_length(const_cast<DDS_TagSeq *>(&adds->data_tags.tags)), 1);

    const DDS_XMLQosPayload *afresh = qos("L::Afresh", DDS_XML_DATAWRITER_QOS);
    ASSERT_NE(afresh, nullptr);
    EXPECT_EQ(value(afresh, "a"), "<none>");
    EXPECT_EQ(value(afresh, "c"), "3");
    EXPECT_EQ(DDS_PropertySeq_get_length(const_cast<DDS_PropertySeq *>(&afresh->property.value)), 1);
    ASSERT_EQ(DDS_TagSeq_get_length(const_cast<DDS_TagSeq *>(&afresh->data_tags.tags)), 1);
    EXPECT_STREQ(DDS_TagSeq_get_reference(const_cast<DDS_TagSeq *>(&afresh->data_tags.tags), 0)->name, "u");
}

TEST_F(XmlQosListTest, NameValueMistakesFailTheDocument)
{
    const struct {
        const char *policies;
        const char *message;
    } cases[] = {
            {"<property><value><element><value>1</value></element></value></property>",
             "name/value element has no name specified"},
            {"<property><value><element><name>a</name></element></value></property>",
             "property element has no value specified"},
            {"<property inherit=\"maybe\"><value/></property>", "boolean expected"},
            {"<property><value><element><name>a</name><value>1</value><propagate>on</propagate></element>"
             "</value></property>",
             "boolean expected"},
            {"<data_tags inherit=\"false\"><tags><element><name>t</name><value>1</value></element>"
             "<element><name>t</name><value>2</value></element></tags></data_tags>",
             "t"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.policies);
        testsupport::LogCapture capture;
        EXPECT_EQ(parse(writerProfile("", c.policies)), nullptr);
        EXPECT_TRUE(capture.contains(c.message)) << capture.joined();
        EXPECT_TRUE(capture.contains("line 1")) << capture.joined();
    }
}

}  // namespace

namespace {

// Lists set by several bases of one profile: the last base listed that sets a list gives it
// whole; a list the element sets itself replaces the inherited one at its first item.
TEST_F(XmlQosListTest, ListsReplayWholeThroughMultipleInheritance)
{
    ASSERT_NE(parse(R"(<dds><qos_library name="L">
      <qos_profile name="A"><datareader_qos>
        <unicast><value><element><transports><element>a1</element></transports><receive_port>1</receive_port>
          </element><element><receive_port>2</receive_port></element></value></unicast>
        <transport_selection><enabled_transports><element>x</element></enabled_transports></transport_selection>
      </datareader_qos></qos_profile>
      <qos_profile name="B"><datareader_qos>
        <multicast><value><element><receive_address>239.0.0.1</receive_address></element></value>
          <kind>UNICAST_ONLY_TRANSPORT_MULTICAST_QOS</kind></multicast>
        <transport_selection><enabled_transports><element>y</element><element>z</element></enabled_transports>
        </transport_selection>
      </datareader_qos></qos_profile>
      <qos_profile name="AB"><base_name><element>A</element><element>B</element></base_name></qos_profile>
      <qos_profile name="Own" base_name="A"><datareader_qos>
        <unicast><value><element><receive_port>9</receive_port></element></value></unicast>
      </datareader_qos></qos_profile>
    </qos_library></dds>)"),
              nullptr);
    const DDS_XMLQosPayload *ab = qos("L::AB", DDS_XML_DATAREADER_QOS);
    ASSERT_NE(ab, nullptr);
    auto *unicast = const_cast<DDS_TransportUnicastSettingsSeq *>(&ab->unicast.value);
    ASSERT_EQ(DDS_TransportUnicastSettingsSeq_get_length(unicast), 2);
    EXPECT_EQ(DDS_TransportUnicastSettingsSeq_get_reference(unicast, 1)->receive_port, 2);
    EXPECT_EQ(DDS_StringSeq_get_length(&DDS_TransportUnicastSettingsSeq_get_reference(unicast, 0)->transports), 1);
    EXPECT_EQ(DDS_StringSeq_get_length(&DDS_TransportUnicastSettingsSeq_get_reference(unicast, 1)->transports), 0);
    auto *multicast = const_cast<DDS_TransportMulticastSettingsSeq *>(&ab->multicast.value);
    ASSERT_EQ(DDS_TransportMulticastSettingsSeq_get_length(multicast), 1);
    EXPECT_STREQ(DDS_TransportMulticastSettingsSeq_get_reference(multicast, 0)->receive_address, "239.0.0.1");
    EXPECT_EQ(ab->multicast.kind, DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS);
    EXPECT_EQ(DDS_StringSeq_get_length(const_cast<DDS_StringSeq *>(&ab->transport_selection.enabled_transports)), 2);

    const DDS_XMLQosPayload *own = qos("L::Own", DDS_XML_DATAREADER_QOS);
    ASSERT_NE(own, nullptr);
    auto *ownUnicast = const_cast<DDS_TransportUnicastSettingsSeq *>(&own->unicast.value);
    ASSERT_EQ(DDS_TransportUnicastSettingsSeq_get_length(ownUnicast), 1);
    EXPECT_EQ(DDS_TransportUnicastSettingsSeq_get_reference(ownUnicast, 0)->receive_port, 9);
    EXPECT_EQ(DDS_StringSeq_get_length(const_cast<DDS_StringSeq *>(&own->transport_selection.enabled_transports)), 1);
}

}  // namespace

namespace {

// Edge cases of the protocol, asynchronous-publisher and property elements: what each value
// stores, and what each misplaced element or oversized value refuses with.
TEST_F(XmlQosBadInputTest, ProtocolAsynchronousAndPropertyEdgeCases)
{
    ASSERT_NE(parseFile("datareader_qos",
                        "<protocol><virtual_guid><value>guid_auto</value></virtual_guid></protocol>"),
              nullptr);
    const DDS_XMLQosPayload *reader = qos(DDS_XML_DATAREADER_QOS);
    ASSERT_NE(reader, nullptr);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(reader->datareader_protocol.virtual_guid.value[i], 0) << i;
    }
    ASSERT_NE(parseFile("datareader_qos",
                        "<protocol><virtual_guid><value>257,-1,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17</value>"
                        "</virtual_guid></protocol>"),
              nullptr);
    reader = qos(DDS_XML_DATAREADER_QOS);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->datareader_protocol.virtual_guid.value[0], 1);
    EXPECT_EQ(reader->datareader_protocol.virtual_guid.value[1], 255);
    EXPECT_EQ(reader->datareader_protocol.virtual_guid.value[15], 16);

    ASSERT_NE(parseFile("datawriter_qos",
                        "<protocol><initial_virtual_sequence_number><high>2</high><low>3</low>"
                        "</initial_virtual_sequence_number></protocol>"),
              nullptr);
    const DDS_XMLQosPayload *writer = qos(DDS_XML_DATAWRITER_QOS);
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(writer->datawriter_protocol.initial_virtual_sequence_number.high, 2);
    EXPECT_EQ(writer->datawriter_protocol.initial_virtual_sequence_number.low, 3u);

    ASSERT_NE(parseFile("publisher_qos",
                        "<asynchronous_publisher><asynchronous_batch_blocking_kind>spin_blocking_kind"
                        "</asynchronous_batch_blocking_kind></asynchronous_publisher>"),
              nullptr);
    const DDS_XMLQosPayload *publisher = qos(DDS_XML_PUBLISHER_QOS);
    ASSERT_NE(publisher, nullptr);
    EXPECT_EQ(static_cast<int>(publisher->asynchronous_publisher.asynchronous_batch_blocking_kind), 1);

    const std::string midValue(3000, 'v');
    ASSERT_NE(parseFile("datawriter_qos", "<property><value><element><name>n</name><value>" + midValue +
                                                  "</value></element></value></property>"),
              nullptr);
    writer = qos(DDS_XML_DATAWRITER_QOS);
    ASSERT_NE(writer, nullptr);
    auto *props = const_cast<DDS_PropertySeq *>(&writer->property.value);
    ASSERT_EQ(DDS_PropertySeq_get_length(props), 1);
    EXPECT_EQ(std::string(DDS_PropertySeq_get_reference(props, 0)->value), midValue);

    const struct {
        const char *tag;
        std::string policy;
        const char *message;
    } refused[] = {
            // Misplaced children, refused by their handlers: a thread setting outside a thread element,
            // a value the writer protocol does not own.
            {"publisher_qos", "<asynchronous_publisher><priority>10</priority></asynchronous_publisher>",
             "field does not exist in qos policy"},
            {"datawriter_qos", "<protocol><rtps_reliable_writer><value>1</value></rtps_reliable_writer></protocol>",
             "field does not exist in qos policy"},
            {"datawriter_qos",
             "<property><value><element><name>n</name><value>" + std::string(40000, 'v') +
                     "</value></element></value></property>",
             "value too long"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.policy.substr(0, 80));
        testsupport::LogCapture capture;
        EXPECT_EQ(parseFile(c.tag, c.policy), nullptr);
        EXPECT_TRUE(capture.contains(c.message)) << capture.joined();
    }
}

}  // namespace
