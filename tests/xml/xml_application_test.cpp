// Application configuration: domain and participant libraries resolve into objects that carry the
// names, types, topics and QoS profile references of the document.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "log/log_common.h"
#include "test_support.h"
#include "xml_parser_fixture.h"
#include "provider/dds_c_xml_application_qos.h"
#include "xml/dds_c_xml_application.h"
#include "xml/dds_c_xml_parser.h"
#include "redevadi/kova_config/kova_config_logger.h"

namespace {

// Two inheritance chains carry most of the checks made on this text. Derived extends Base and
// redefines t2, and participant Q extends P and redefines Pub. P reaches the domains through
// domain_ref, so a lookup that starts at P can pass through Derived and end in Base.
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

// Whether a warning line reads exactly `text`.
bool warnedExactly(const testsupport::LogCapture &capture, const std::string &text)
{
    // The comparison covers the level and the whole text, so callers must include the function
    // prefix and the closing newline. A longer line that merely contains the text does not count,
    // unlike with capture.contains().
    for (const testsupport::LogLine &line : capture.lines()) {
        if (line.level == VOX_LOG_BIT_WARN && line.text == text) {
            return true;
        }
    }
    return false;
}

// Tests store the result of parse() in root_ themselves, and find() starts from root_, so the
// assignment has to come before the first find().
class XmlApplicationTest : public testsupport::XmlParserFixture {
protected:
    DDS_XMLObject *parse(const std::string &text)
    {
        // The parser takes an array of text pieces with a count; the whole document is passed here
        // as a single piece.
        const char *pieces[] = {text.c_str()};
        return DDS_XMLParser_parse_from_string(parser_, nullptr, 0, pieces, 1, nullptr);
    }
    template <typename T>
    T *find(const char *name)
    {
        // The cast checks nothing: T must match the kind of element that the name leads to. A
        // failed lookup comes back as a null T pointer, which is why callers assert before
        // dereferencing. Names are qualified from the root, as in "Participants::P".
        return reinterpret_cast<T *>(DDS_XMLObject_lookup(root_, name));
    }
};

TEST_F(XmlApplicationTest, DocumentResolvesIntoApplicationObjects)
{
    root_ = parse(DOCUMENT);
    ASSERT_NE(root_, nullptr);
    auto *participant = find<DDS_XMLParticipant>("Participants::P");
    ASSERT_NE(participant, nullptr);
    // P has no domain_id of its own. The 5 is found by following domain_ref to Derived, which has
    // none either, and from there to Base.
    EXPECT_EQ(DDS_XMLParticipant_get_domain_id(participant), 5);
    EXPECT_EQ(participant->sample_buffer_min_size, 64);
    auto *domain = DDS_XMLParticipant_get_xml_domain(participant);
    ASSERT_NE(domain, nullptr);
    EXPECT_STREQ(domain->base.name, "Derived");

    // Topics of the derived domain first, then the base's that are not redefined.
    std::string order;
    // The step function gets the domain being walked as well as the current topic, because the
    // walk crosses into Base and must still know which names Derived has redefined. Derived gives
    // t2 and t4, then Base gives t1, skips its own t2 and gives t3.
    for (DDS_XMLTopic *t = DDS_XMLDomain_get_first_xml_topic(domain); t != nullptr;
         t = DDS_XMLDomain_get_next_xml_topic(domain, t)) {
        order += std::string(t->base.name) + " ";
    }
    EXPECT_EQ(order, "t2 t4 t1 t3 ");

    // Register types and their TypeCodes.
    auto *sensor = DDS_XMLParticipant_get_xml_register_type(participant, "SensorType");
    // SensorType is declared in Base, two steps away from the participant. Without a
    // registered_name it registers under its element name, while its TypeCode carries the name of
    // the referenced struct, "Sensor".
    ASSERT_NE(sensor, nullptr);
    EXPECT_STREQ(DDS_XMLRegisterType_get_registered_type_name(sensor), "SensorType");
    DDS_TypeCode *tc = DDS_XMLRegisterType_get_type_code(sensor);
    ASSERT_NE(tc, nullptr);
    EXPECT_STREQ(DDS_TypeCode_name(tc, nullptr), "Sensor");
    auto *text = DDS_XMLParticipant_get_xml_register_type(participant, "Text");
    ASSERT_NE(text, nullptr);
    // A builtin kind supplies the registered name itself, so the element name "Text" is not used.
    // It also has no TypeCode, and null is the expected answer here.
    EXPECT_STREQ(DDS_XMLRegisterType_get_registered_type_name(text), "DDS::String");
    EXPECT_EQ(DDS_XMLRegisterType_get_type_code(text), nullptr);

    // Publisher, writers and their topics and QoS profiles.
    auto *publisher = DDS_XMLParticipant_get_first_xml_publisher(participant);
    ASSERT_NE(publisher, nullptr);
    // The attribute is written "0x3", so this also covers the hexadecimal form.
    EXPECT_EQ(DDS_XMLPublisher_get_multiplicity(publisher), 3);
    EXPECT_STREQ(DDS_XMLObject_get_qos_base_name(&DDS_XMLPublisher_getXmlPublisherQos(publisher)->base),
                 "Lib::Reliable");
    auto *w1 = DDS_XMLPublisher_get_first_xml_datawriter(publisher);
    ASSERT_NE(w1, nullptr);
    EXPECT_STREQ(w1->topic_name, "t1");
    // This getter reports only a QoS element written inside the writer. W1 has none and gives
    // null, although it can still be asked for an effective QoS further down.
    EXPECT_EQ(DDS_XMLDataWriter_getXmlDataWriterQos(w1), nullptr);
    EXPECT_EQ(DDS_XMLDataWriter_get_parent_xml_participant(w1), participant);
    auto *w2 = DDS_XMLPublisher_get_next_xml_datawriter(publisher, w1);
    ASSERT_NE(w2, nullptr);
    EXPECT_STREQ(DDS_XMLDataWriter_get_xml_topic_name(w2), "t4");
    auto *w2qos = DDS_XMLDataWriter_getXmlDataWriterQos(w2);
    ASSERT_NE(w2qos, nullptr);
    EXPECT_STREQ(DDS_XMLObject_get_qos_base_name(&w2qos->base), "Lib::Fast");
    // The document gives this QoS element no topic_filter; the value seen here is the topic that
    // W2 refers to.
    EXPECT_STREQ(DDS_XMLQos_get_topic_filter(w2qos), "t4");
    EXPECT_EQ(DDS_XMLPublisher_get_next_xml_datawriter(publisher, w2), nullptr);
    // The QoS the writers are created with: the profile named by the writer's QoS element, else
    // the defaults (the document has no default profile).
    DDS_DataWriterQos qos;
    // A second record holds the library defaults, as the reference for the writer that has no QoS
    // of its own.
    DDS_DataWriterQos defaults;
    DDS_DataWriterQos_initialize(&qos);
    DDS_DataWriterQos_initialize(&defaults);
    ASSERT_EQ(DDS_DataWriterQos_get_defaultI(&defaults), DDS_RETCODE_OK);
    // The order of the two calls matters because they share one record. W2 leaves depth 7 in it,
    // so the later comparison with the defaults holds only if the call for W1 replaces what was
    // there.
    ASSERT_TRUE(DDS_XMLDataWriter_get_datawriter_qos(w2, &qos));
    EXPECT_EQ(qos.history.depth, 7);
    ASSERT_TRUE(DDS_XMLDataWriter_get_datawriter_qos(w1, &qos));
    EXPECT_TRUE(DDS_DataWriterQos_equals(&qos, &defaults));
    // A null record is refused with a false result.
    EXPECT_FALSE(DDS_XMLDataWriter_get_datawriter_qos(w1, nullptr));
    DDS_DataWriterQos_finalize(&qos);
    DDS_DataWriterQos_finalize(&defaults);

    // Reader with its content filter; its topic is the one renamed in the base domain.
    auto *subscriber = DDS_XMLParticipant_get_first_xml_subscriber(participant);
    ASSERT_NE(subscriber, nullptr);
    auto *reader = DDS_XMLSubscriber_getXmlDataReader(subscriber, "R");
    ASSERT_NE(reader, nullptr);
    EXPECT_STREQ(reader->topic_name, "t2");
    EXPECT_TRUE(DDS_XMLDataReader_has_filter(reader));
    // The filtered topic name joins the topic reference and the filter name: "t2" and "F" give
    // "t2::F". The kind "builtin.sql" is likewise reported under another name, "DDSSQL".
    EXPECT_STREQ(DDS_XMLDataReader_get_filtered_topic_name(reader), "t2::F");
    EXPECT_STREQ(DDS_XMLDataReader_get_filter_name(reader), "DDSSQL");
    // The document spells the operator as &gt; and the stored expression holds the decoded
    // character. The %0 placeholder stays as written, and its values are kept apart in the
    // parameter sequence.
    EXPECT_STREQ(DDS_XMLDataReader_get_filter_expression(reader), "value > %0");
    DDS_StringSeq *parameters = DDS_XMLDataReader_get_filter_parameters(reader);
    // The length is asserted first, so the two indexed reads below never run on a shorter
    // sequence.
    ASSERT_EQ(DDS_StringSeq_get_length(parameters), 2);
    EXPECT_STREQ(DDS_StringSeq_get(parameters, 0), "1");
    EXPECT_STREQ(DDS_StringSeq_get(parameters, 1), "2");
    // The search starts at Base on purpose. Derived has its own t2 without a registered_name, so a
    // search from there would stop at that one and not show "Renamed".
    auto *renamed = DDS_XMLDomain_getXmlTopic(DDS_XMLDomain_getBase(domain), "t2");
    ASSERT_NE(renamed, nullptr);
    EXPECT_STREQ(DDS_XMLTopic_get_topic_name(renamed), "Renamed");
    // The participant declares no topics; t4 is found in the domain it refers to. Its topic_qos
    // element has only a base_name and no settings, and that already counts as QoS being present.
    auto *t4 = DDS_XMLParticipant_get_xml_topic(participant, "t4");
    ASSERT_NE(t4, nullptr);
    EXPECT_TRUE(DDS_XMLTopic_isQosPresent(t4));

    // The derived participant: own id, its publisher overrides the base's, writers found through the base.
    auto *derived = find<DDS_XMLParticipant>("Participants::Q");
    ASSERT_NE(derived, nullptr);
    EXPECT_EQ(DDS_XMLParticipant_get_domain_id(derived), 9);
    // Memory settings are not inherited. P sets 64, but Q has no memory_management element and so
    // reports the unlimited default.
    EXPECT_EQ(derived->sample_buffer_min_size, DDS_LENGTH_UNLIMITED);
    auto *own = DDS_XMLParticipant_get_first_xml_publisher(derived);
    ASSERT_NE(own, nullptr);
    // P and Q both have a publisher called Pub, so the name cannot tell which one was returned.
    // The parent pointer can.
    EXPECT_EQ(own->base.parent, &derived->base);
    // P's Pub is hidden by the one in Q and P has no other publisher, so the walk ends after one
    // step.
    EXPECT_EQ(DDS_XMLParticipant_get_next_xml_publisher(derived, own), nullptr);
    // Q declares no subscriber. The lookup returns the very object that belongs to P, not a copy,
    // hence the pointer comparison.
    EXPECT_EQ(DDS_XMLParticipant_getXmlSubscriber(derived, "Sub"), subscriber);
}

// One refused document, used by two tests. The body is only the inner part; each test wraps it in
// the kind of library it is about. The message is a fragment that must occur in the log, and the
// label is printed when a check fails.
struct BadApplication {
    const char *what;
    const char *body;
    const char *message;
};

TEST_F(XmlApplicationTest, BadDocumentsAreRefused)
{
    // Each body breaks one rule. The buffer size case uses -5 because -1 is a legal value meaning
    // unlimited. In the last case domain_participant_qos and participant_qos are two spellings of
    // one setting, so using both counts as a duplicate and the message names the second. A domain
    // id must be a number to its end: "12abc" is refused and not read as 12.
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
            {"domain id with characters after the number", "<domain_participant name=\"P\" domain_id=\"12abc\"/>",
             "No valid digit found"},
            {"two participant QoS", "<domain_participant name=\"P\"><domain_participant_qos/><participant_qos/>"
                                    "</domain_participant>",
             "tag 'participant_qos' already previously defined"},
    };
    for (const BadApplication &c : CASES) {
        // A fresh capture for each case keeps a message logged by an earlier document from
        // satisfying a later check.
        testsupport::LogCapture capture;
        const std::string text =
                std::string("<dds><domain_participant_library name=\"L\">") + c.body + "</domain_participant_library></dds>";
        const char *pieces[] = {text.c_str()};
        DDS_XMLObject *parsed = DDS_XMLParser_parse_from_string(parser_, nullptr, 0, pieces, 1, nullptr);
        EXPECT_EQ(parsed, nullptr) << c.what;
        // Reached only when a document is wrongly accepted. The tree is not stored in root_, so it
        // has to be released here before the loop moves on.
        if (parsed != nullptr) {
            DDS_XMLParser_free_dom(parser_, parsed);
        }
        // A null result alone could come from any parse error. Looking for the message ties the
        // refusal to the rule the case is about.
        EXPECT_TRUE(capture.contains(c.message)) << c.what << ":\n" << capture.joined();
    }
}


// Domain ids, bases, lookups across kinds and register-type names, each document on its own.
TEST_F(XmlApplicationTest, DomainsRegisterTypesAndTopicsFollowTheirRules)
{
    // Set before the parse and kept for the whole test, because many checks below look for lines
    // logged at warning level.
    testsupport::LogVerbosity verbosity(KOVA_CONFIG_LOG_VERBOSITY_WARNING);
    // Some names clash on purpose. In domain B, "X" is a register type and then also a topic,
    // while D redefines two of B's topics. ToAlias and ToModule refer to things that are not type
    // definitions; the document still parses, since a type_ref is resolved only when the TypeCode
    // is asked for.
    const char *document = R"(<dds>
<types>
  <struct name="S"><member name="a" type="long"/></struct>
  <typedef name="Alias" type="long"/>
  <module name="M"><struct name="Inner"><member name="a" type="long"/></struct></module>
</types>
<domain_library name="DL">
  <domain name="Zero"/>
  <domain name="Hex" domain_id="0x10"/>
  <domain name="Blanks" domain_id=" 12 "/>
  <domain name="B" domain_id="7">
    <register_type name="X" type_ref="S"/>
    <topic name="X" register_type_ref="X"/>
    <topic name="t1" register_type_ref="X"/>
    <topic name="t2" register_type_ref="X"/>
    <topic name="t3" register_type_ref="X"><registered_name>T3</registered_name></topic>
  </domain>
  <domain name="D" base_name="B">
    <topic name="t2" register_type_ref="X"/>
    <topic name="t4" register_type_ref="X"/>
    <topic name="t3" register_type_ref="X"/>
    <register_type name="Builtin" kind="builtin.string"/>
    <register_type name="User" kind="userGenerated"><registered_name>Named</registered_name></register_type>
    <register_type name="Plain"/>
    <register_type name="ToAlias" type_ref="Alias"/>
    <register_type name="ToModule" type_ref="M"/>
  </domain>
  <domain name="Own" base_name="B" domain_id="3"/>
</domain_library>
</dds>)";
    root_ = parse(document);
    ASSERT_NE(root_, nullptr);
    auto *library = find<DDS_XMLDomainLibrary>("DL");
    ASSERT_NE(library, nullptr);
    // A domain with neither an id nor a base gets 0. The next two checks show that "0x10" is read
    // as hexadecimal, giving 16, and that blanks around a number are accepted, so " 12 " gives 12.
    EXPECT_EQ(DDS_XMLDomain_get_domain_id(DDS_XMLDomainLibrary_getXmlDomain(library, "Zero")), 0);
    EXPECT_EQ(DDS_XMLDomain_get_domain_id(DDS_XMLDomainLibrary_getXmlDomain(library, "Hex")), 16);
    EXPECT_EQ(DDS_XMLDomain_get_domain_id(DDS_XMLDomainLibrary_getXmlDomain(library, "Blanks")), 12);
    DDS_XMLDomain *derived = DDS_XMLDomainLibrary_getXmlDomain(library, "D");
    ASSERT_NE(derived, nullptr);
    // D takes 7 from its base B, while Own has the same base and keeps its own 3.
    EXPECT_EQ(DDS_XMLDomain_get_domain_id(derived), 7);
    EXPECT_EQ(DDS_XMLDomain_get_domain_id(DDS_XMLDomainLibrary_getXmlDomain(library, "Own")), 3);
    {
        testsupport::LogCapture capture;
        EXPECT_EQ(DDS_XMLDomainLibrary_getXmlDomain(library, "None"), nullptr);
        EXPECT_TRUE(capture.contains("DDS_XMLDomainLibrary_getXmlDomain:XML Domain \"None\" not found in XML DomainLibrary \"DL\"")) << capture.joined();
    }

    // X names a register type first: the topic lookup stops there.
    DDS_XMLDomain *base = DDS_XMLDomain_getBase(derived);
    {
        testsupport::LogCapture capture;
        // Names are matched before kinds. The register type X comes first in B, so the topic with
        // the same name is not reached by lookup, although the topic walk further down still lists
        // it.
        EXPECT_EQ(DDS_XMLDomain_getXmlTopic(base, "X"), nullptr);
        EXPECT_TRUE(capture.contains("Element \"X\" is not a XML Topic object")) << capture.joined();
    }
    {
        // The register type's notice names the element alone.
        testsupport::LogCapture capture;
        // The same mismatch the other way round: t1 exists but is a topic.
        EXPECT_EQ(DDS_XMLDomain_getXmlRegisterType(base, "t1"), nullptr);
        EXPECT_TRUE(warnedExactly(capture, "DDS_XMLRegisterType_narrow:Element \"t1\" is not a XML RegisterType object\n"))
                << capture.joined();
    }
    {
        testsupport::LogCapture capture;
        // Narrowing checks the kind of the object and gives null on a mismatch, where a plain cast
        // would go through. The wording of this line differs from the register type's, so both are
        // compared in full.
        EXPECT_EQ(DDS_XMLParticipant_narrow(&base->base), nullptr);
        EXPECT_TRUE(warnedExactly(capture, "DDS_XMLParticipant_narrow:ERROR: Failure: DDS_XMLParticipant_narrow: Element "
                                           "\"B\" is not a XML Participant object\n"))
                << capture.joined();
    }
    {
        testsupport::LogCapture capture;
        // The search begins in D and goes on to its base. The warning names B, the last domain
        // searched, and not the one the caller passed.
        EXPECT_EQ(DDS_XMLDomain_getXmlTopic(derived, "none"), nullptr);
        EXPECT_TRUE(capture.contains("XML Topic \"none\" not found in XML Domain \"B\"")) << capture.joined();
    }

    // D redefines t2 and t3: the base's are skipped.
    std::string order;
    for (DDS_XMLTopic *t = DDS_XMLDomain_get_first_xml_topic(derived); t != nullptr;
         t = DDS_XMLDomain_get_next_xml_topic(derived, t)) {
        order += std::string(t->base.name) + " ";
    }
    // D's own topics come first in document order, t2, t4 and t3. Then B adds X and t1, with its
    // t2 and t3 left out.
    EXPECT_EQ(order, "t2 t4 t3 X t1 ");
    // A redefinition replaces the whole topic. B's t3 registers as "T3", but D's t3 has no
    // registered_name and falls back to its element name instead of inheriting that one.
    EXPECT_STREQ(DDS_XMLTopic_get_topic_name(DDS_XMLDomain_getXmlTopic(base, "t3")), "T3");
    EXPECT_STREQ(DDS_XMLTopic_get_topic_name(DDS_XMLDomain_getXmlTopic(derived, "t3")), "t3");

    // An explicit registered_name wins for a user type. Plain has no name, kind or type reference
    // and is registered under its element name.
    EXPECT_STREQ(DDS_XMLRegisterType_get_registered_type_name(DDS_XMLDomain_getXmlRegisterType(derived, "User")), "Named");
    EXPECT_STREQ(DDS_XMLRegisterType_get_registered_type_name(DDS_XMLDomain_getXmlRegisterType(derived, "Plain")), "Plain");
    {
        testsupport::LogCapture capture;
        // Null is a valid answer for a builtin type, so nothing may be logged. This is what
        // separates it from the failed lookup in the next block.
        EXPECT_EQ(DDS_XMLRegisterType_get_type_code(DDS_XMLDomain_getXmlRegisterType(derived, "Builtin")), nullptr);
        EXPECT_EQ(capture.count(), 0u) << capture.joined();
    }
    {
        // A typedef is not a type definition: the miss is a plain warning line, then the get failure.
        testsupport::LogCapture capture;
        EXPECT_EQ(DDS_XMLRegisterType_get_type_code(DDS_XMLDomain_getXmlRegisterType(derived, "ToAlias")), nullptr);
        EXPECT_TRUE(warnedExactly(capture, "DDS_XMLRegisterType_lookUpXmlTypeCode:XML TypeCode \"Alias\" not found "
                                           "referred by XML RegisterType \"ToAlias\"\n"))
                << capture.joined();
        EXPECT_TRUE(capture.contains("Get failure: XML TypeCode not found")) << capture.joined();
    }
    // A module is found by name but is no type either, so the result is null again. The X check
    // after it is the positive counterpart, a reference to a real struct.
    EXPECT_EQ(DDS_XMLRegisterType_get_type_code(DDS_XMLDomain_getXmlRegisterType(derived, "ToModule")), nullptr);
    EXPECT_NE(DDS_XMLRegisterType_get_type_code(DDS_XMLDomain_getXmlRegisterType(base, "X")), nullptr);

    // The topic without its own QoS takes the library's default.
    DDS_TopicQos qos;
    DDS_TopicQos defaults;
    DDS_TopicQos_initialize(&qos);
    DDS_TopicQos_initialize(&defaults);
    ASSERT_EQ(DDS_TopicQos_get_defaultI(&defaults), DDS_RETCODE_OK);
    // The depth is spoiled beforehand. Without this the record might already equal the defaults,
    // and the comparison would pass even if the getter wrote nothing.
    qos.history.depth = 99;
    EXPECT_TRUE(DDS_XMLTopic_get_topic_qos(DDS_XMLDomain_getXmlTopic(base, "t1"), &qos));
    EXPECT_TRUE(DDS_TopicQos_equals(&qos, &defaults));
    DDS_TopicQos_finalize(&qos);
    DDS_TopicQos_finalize(&defaults);
}

// Domain ids through references and bases, memory settings, the QoS element rule and lookups.
TEST_F(XmlApplicationTest, ParticipantsResolveDomainsAndDefaults)
{
    testsupport::LogVerbosity verbosity(KOVA_CONFIG_LOG_VERBOSITY_WARNING);
    // Two references lead nowhere: R names a type S that is not defined, and Lost names a domain
    // that does not exist. Parsing still succeeds, because these are looked up on use. A missing
    // base_name, in contrast, makes the parse fail.
    root_ = parse(R"(<dds>
<domain_library name="DL">
  <domain name="D" domain_id="5"><register_type name="R" type_ref="S"/><topic name="inDomain" register_type_ref="R"/></domain>
</domain_library>
<domain_participant_library name="PL">
  <domain_participant name="P" domain_ref="DL::D">
    <publisher name="Pub"/><publisher name="Other"/>
    <memory_management><sample_buffer_min_size>-1</sample_buffer_min_size></memory_management>
  </domain_participant>
  <domain_participant name="P7" domain_ref="DL::D" domain_id="7"/>
  <domain_participant name="Q" base_name="P"/>
  <domain_participant name="Q9" base_name="P" domain_id="9"><publisher name="Pub"/></domain_participant>
  <domain_participant name="Plain"/>
  <domain_participant name="Lost" domain_ref="Nowhere"/>
</domain_participant_library>
</dds>)");
    ASSERT_NE(root_, nullptr);
    // The lookup result is handed on unchecked, so names given to this helper must exist in the
    // document.
    auto id = [this](const char *name) { return DDS_XMLParticipant_get_domain_id(find<DDS_XMLParticipant>(name)); };
    // These five cases give the order in which an id is found. A participant's own domain_id wins,
    // as in P7 and Q9, even over a domain reference. Otherwise the referenced domain supplies it,
    // directly for P and through the base participant for Q. With none of these, as in Plain, the
    // id is 0.
    EXPECT_EQ(id("PL::P"), 5);
    EXPECT_EQ(id("PL::P7"), 7);
    EXPECT_EQ(id("PL::Q"), 5);
    EXPECT_EQ(id("PL::Q9"), 9);
    EXPECT_EQ(id("PL::Plain"), 0);
    auto *lost = find<DDS_XMLParticipant>("PL::Lost");
    {
        testsupport::LogCapture capture;
        EXPECT_EQ(DDS_XMLParticipant_get_xml_domain(lost), nullptr);
        EXPECT_TRUE(capture.contains("XML Domain \"Nowhere\" not found referred by XML Participant \"Lost\"")) << capture.joined();
    }
    // The unresolved domain is no error for the id, which falls back to 0 as if there were no
    // reference.
    EXPECT_EQ(DDS_XMLParticipant_get_domain_id(lost), 0);

    auto *p = find<DDS_XMLParticipant>("PL::P");
    // -1 is accepted in the document as the unlimited value, unlike other negative sizes.
    EXPECT_EQ(p->sample_buffer_min_size, DDS_LENGTH_UNLIMITED);
    EXPECT_NE(DDS_XMLParticipant_get_xml_topic(p, "inDomain"), nullptr);
    // The two calls differ in reach. Looking up by name continues into the referenced domain and
    // finds inDomain, while this walk covers only topics declared in the participant itself, and P
    // has none.
    EXPECT_EQ(DDS_XMLParticipant_getFirstXmlTopic(p), nullptr);

    // Q9 redefines Pub: its own first, then the base's Other; the base's Pub is not repeated.
    auto *q9 = find<DDS_XMLParticipant>("PL::Q9");
    std::string order;
    for (DDS_XMLPublisher *pub = DDS_XMLParticipant_get_first_xml_publisher(q9); pub != nullptr;
         pub = DDS_XMLParticipant_get_next_xml_publisher(q9, pub)) {
        // Both P and Q9 have a Pub, so the parent is compared to mark which of them the walk
        // returned.
        order += std::string(pub->base.name) + (pub->base.parent == &q9->base ? "(own) " : " ");
    }
    EXPECT_EQ(order, "Pub(own) Other ");
    {
        testsupport::LogCapture capture;
        EXPECT_EQ(DDS_XMLParticipant_getXmlDataWriter(q9, "none"), nullptr);
        EXPECT_TRUE(capture.contains("XML DataWriter \"none\" not found in XML Participant")) << capture.joined();
    }
    {
        testsupport::LogCapture capture;
        auto *plain = find<DDS_XMLParticipant>("PL::Plain");
        // Plain has neither a base nor a domain to search, so the warning names the participant
        // itself.
        EXPECT_EQ(DDS_XMLParticipant_get_xml_topic(plain, "none"), nullptr);
        EXPECT_TRUE(capture.contains("XML Topic \"none\" not found in XML Participant \"Plain\"")) << capture.joined();
        EXPECT_EQ(DDS_XMLParticipant_get_xml_register_type(plain, "none"), nullptr);
    }
    {
        testsupport::LogCapture capture;
        auto *library = find<DDS_XMLParticipantLibrary>("PL");
        EXPECT_EQ(DDS_XMLParticipantLibrary_getXmlParticipant(library, "none"), nullptr);
        EXPECT_TRUE(warnedExactly(capture, "DDS_XMLParticipantLibrary_getXmlParticipant:XML Participant \"none\" not "
                                           "found in XML ParticipantLibrary \"PL\"\n"))
                << capture.joined();
    }
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    EXPECT_TRUE(DDS_XMLParticipant_get_participant_qos(p, &qos));
    // Neither P nor the document gives any QoS, so the record holds the library's default
    // participant id, -1.
    EXPECT_EQ(qos.wire_protocol.participant_id, -1);
    DDS_DomainParticipantQos_finalize(&qos);
}

// Multiplicities, filters without a name, a kind or an expression, duplicate writer QoS and the
// default profile of the document.
TEST_F(XmlApplicationTest, EndpointsReadTheirFiltersAndQos)
{
    testsupport::LogVerbosity verbosity(KOVA_CONFIG_LOG_VERBOSITY_WARNING);
    // The default profile is the only source of QoS for W0, and its topic_filter matches the topic
    // that W0 uses. The three readers each lack one part of a filter: the name, the kind or the
    // expression text.
    root_ = parse(R"(<dds>
<qos_library name="Lib">
  <qos_profile name="Default" is_default_qos="true">
    <datawriter_qos topic_filter="T"><history><depth>9</depth></history></datawriter_qos>
  </qos_profile>
</qos_library>
<domain_library name="DL"><domain name="D"><register_type name="R"/><topic name="T" register_type_ref="R"/></domain></domain_library>
<domain_participant_library name="PL">
  <domain_participant name="P" domain_ref="DL::D">
    <publisher name="Pub" multiplicity="LENGTH_UNLIMITED">
      <data_writer name="W0" topic_ref="T"/>
      <data_writer name="W1" topic_ref="T"><datawriter_qos/><datawriter_qos/></data_writer>
    </publisher>
    <subscriber name="Sub">
      <data_reader name="Unnamed" topic_ref="T"><content_filter kind="builtin.sql"><expression>x &gt; 1</expression></content_filter></data_reader>
      <data_reader name="NoKind" topic_ref="T"><content_filter name="F"><expression>x &gt; 1</expression></content_filter></data_reader>
      <data_reader name="Empty" topic_ref="T"><content_filter name="F" kind="builtin.sql"><expression></expression></content_filter></data_reader>
    </subscriber>
  </domain_participant>
</domain_participant_library>
</dds>)");
    ASSERT_NE(root_, nullptr);
    auto *participant = find<DDS_XMLParticipant>("PL::P");
    auto *publisher = DDS_XMLParticipant_getXmlPublisher(participant, "Pub");
    ASSERT_NE(publisher, nullptr);
    // The symbolic name LENGTH_UNLIMITED is accepted for a multiplicity and reads back as -1.
    EXPECT_EQ(DDS_XMLPublisher_get_multiplicity(publisher), -1);
    auto *w0 = DDS_XMLPublisher_getXmlDataWriter(publisher, "W0");
    // Two datawriter_qos elements in one writer are allowed, whereas a second publisher_qos in a
    // publisher makes the whole document fail.
    ASSERT_NE(DDS_XMLPublisher_getXmlDataWriter(publisher, "W1"), nullptr);
    {
        testsupport::LogCapture capture;
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        EXPECT_TRUE(DDS_XMLDataWriter_get_datawriter_qos(w0, &qos));
        // W0 has no QoS element, so the 9 can only come from the default profile. Falling back to
        // it is announced in the log, as checked below.
        EXPECT_EQ(qos.history.depth, 9);
        DDS_DataWriterQos_finalize(&qos);
        EXPECT_TRUE(capture.contains("Default QoS profile will be used for entity")) << capture.joined();
    }
    auto *subscriber = DDS_XMLParticipant_getXmlSubscriber(participant, "Sub");
    auto *unnamed = DDS_XMLSubscriber_getXmlDataReader(subscriber, "Unnamed");
    ASSERT_NE(unnamed, nullptr);
    EXPECT_TRUE(DDS_XMLDataReader_has_filter(unnamed));
    // A filter without a name is still a filter; "filtered" takes the place of the name.
    EXPECT_STREQ(DDS_XMLDataReader_get_filtered_topic_name(unnamed), "T::filtered");
    // A missing kind or an empty expression means there is no filter at all. Neither is a parse
    // error, so the reader exists and simply reports none.
    EXPECT_FALSE(DDS_XMLDataReader_has_filter(DDS_XMLSubscriber_getXmlDataReader(subscriber, "NoKind")));
    EXPECT_FALSE(DDS_XMLDataReader_has_filter(DDS_XMLSubscriber_getXmlDataReader(subscriber, "Empty")));
    {
        testsupport::LogCapture capture;
        EXPECT_EQ(DDS_XMLSubscriber_getXmlDataReader(subscriber, "none"), nullptr);
        EXPECT_TRUE(capture.contains("XML DataReader \"none\" not found in XML Subscriber \"Sub\"")) << capture.joined();
    }
}

TEST_F(XmlApplicationTest, BadDomainsAreRefused)
{
    // A base must both exist and be a domain: "A::t" resolves, but to a topic. The number rule
    // applies to hexadecimal ids too, so "0x1g" is refused and not read as 1. A registered_name is
    // allowed for user types only, since a builtin kind fixes its own.
    const BadApplication CASES[] = {
            {"id not a number", "<domain name=\"D\" domain_id=\"abc\"/>", "No valid digit found"},
            {"id with characters after the number", "<domain name=\"D\" domain_id=\"12abc\"/>", "No valid digit found"},
            {"hexadecimal id with characters after it", "<domain name=\"D\" domain_id=\"0x1g\"/>",
             "No valid digit found"},
            {"missing base", "<domain name=\"D\" base_name=\"None\"/>", "base 'None'"},
            {"base not a domain", "<domain name=\"A\"><topic name=\"t\" register_type_ref=\"x\"/></domain>"
                                  "<domain name=\"D\" base_name=\"A::t\"/>", "Base"},
            {"builtin kind renamed", "<domain name=\"D\"><register_type name=\"R\" kind=\"builtin.string\">"
                                     "<registered_name>N</registered_name></register_type></domain>",
             "registered type name cannot be overridden for a built-in type"},
    };
    for (const BadApplication &c : CASES) {
        testsupport::LogCapture capture;
        // The body goes into a domain library here, so the same table type serves both refusal
        // tests.
        const std::string text = std::string("<dds><domain_library name=\"L\">") + c.body + "</domain_library></dds>";
        const char *pieces[] = {text.c_str()};
        DDS_XMLObject *parsed = DDS_XMLParser_parse_from_string(parser_, nullptr, 0, pieces, 1, nullptr);
        EXPECT_EQ(parsed, nullptr) << c.what;
        if (parsed != nullptr) {
            DDS_XMLParser_free_dom(parser_, parsed);
        }
        EXPECT_TRUE(capture.contains(c.message)) << c.what << ":\n" << capture.joined();
    }
}

}  // namespace

// Each getter fills the entity's own QoS record: from the element's own QoS child, else from the
// document's default profile (with a warning naming the element), and refuses a NULL record.
TEST_F(XmlApplicationTest, EntityQosGettersFillTheEntityRecords)
{
    testsupport::LogVerbosity verbosity(KOVA_CONFIG_LOG_VERBOSITY_WARNING);
    // Every entity appears twice, once under Own with its own QoS and once under Plain without.
    // The values are 13 against 3, or "own" against "doc", so one number or word shows which
    // source filled the record. Publishers and subscribers are told apart by a partition name
    // instead of a history depth.
    root_ = parse(R"(<dds>
<qos_library name="Lib">
  <qos_profile name="Default" is_default_qos="true">
    <participant_qos><wire_protocol><participant_id>3</participant_id></wire_protocol></participant_qos>
    <topic_qos><history><depth>3</depth></history></topic_qos>
    <publisher_qos><partition><name><element>doc</element></name></partition></publisher_qos>
    <subscriber_qos><partition><name><element>doc</element></name></partition></subscriber_qos>
    <datawriter_qos><history><depth>3</depth></history></datawriter_qos>
    <datareader_qos><history><depth>3</depth></history></datareader_qos>
  </qos_profile>
</qos_library>
<domain_library name="DL"><domain name="D"><register_type name="R"/>
  <topic name="Own" register_type_ref="R"><topic_qos><history><depth>13</depth></history></topic_qos></topic>
  <topic name="Plain" register_type_ref="R"/>
</domain></domain_library>
<domain_participant_library name="PL">
  <domain_participant name="Own" domain_ref="DL::D">
    <domain_participant_qos><wire_protocol><participant_id>13</participant_id></wire_protocol></domain_participant_qos>
    <publisher name="Pub"><publisher_qos><partition><name><element>own</element></name></partition></publisher_qos>
      <data_writer name="W" topic_ref="Own"><datawriter_qos><history><depth>13</depth></history></datawriter_qos></data_writer>
    </publisher>
    <subscriber name="Sub"><subscriber_qos><partition><name><element>own</element></name></partition></subscriber_qos>
      <data_reader name="R" topic_ref="Own"><datareader_qos><history><depth>13</depth></history></datareader_qos></data_reader>
    </subscriber>
  </domain_participant>
  <domain_participant name="Plain" domain_ref="DL::D">
    <publisher name="Pub"><data_writer name="W" topic_ref="Plain"/></publisher>
    <subscriber name="Sub"><data_reader name="R" topic_ref="Plain"/></subscriber>
  </domain_participant>
</domain_participant_library>
</dds>)");
    ASSERT_NE(root_, nullptr);
    // One row per entity kind: the getter on the element at `path` of each participant, with the
    // value it must carry into the record (13 or "own" from the own child, 3 or "doc" from the
    // document's default profile).
    struct Row {
        // More than a label: the loop compares this text to choose how the path is built and which
        // pair of values to expect.
        const char *kind;
        // Appended to "PL::" and the owner's name, so it is empty for the participant itself. The
        // topic row does not use it, because topics live in the domain.
        const char *path;
        // Gives the checked field as text, so numbers and partition names share one comparison.
        // "<false>" stands for a getter that reported failure and cannot equal an expected value.
        std::function<std::string(DDS_XMLObject *)> value;
        std::function<bool(DDS_XMLObject *)> refusesNullRecord;
        // The name that the log must mention when a null record is refused.
        const char *parameter;
    };
    auto partitionOf = [](const DDS_PartitionQosPolicy &partition) {
        auto *names = const_cast<DDS_StringSeq *>(&partition.name);
        return DDS_StringSeq_get_length(names) == 1 ? std::string(*DDS_StringSeq_get_reference(names, 0))
                                                     : std::string("<none>");
    };
    const Row rows[] = {
            {"participant", "",
             [](DDS_XMLObject *o) {
                 DDS_DomainParticipantQos q;
                 DDS_DomainParticipantQos_initialize(&q);
                 // The value is turned into a string before the record is finalized, so the result
                 // does not depend on the record's memory. The other rows follow the same order of
                 // initialize, get, copy and finalize.
                 std::string v = DDS_XMLParticipant_get_participant_qos(reinterpret_cast<DDS_XMLParticipant *>(o), &q)
                                         ? std::to_string(q.wire_protocol.participant_id)
                                         : "<false>";
                 DDS_DomainParticipantQos_finalize(&q);
                 return v;
             },
             [](DDS_XMLObject *o) {
                 return !DDS_XMLParticipant_get_participant_qos(reinterpret_cast<DDS_XMLParticipant *>(o), nullptr);
             }, "participant_qos"},
            {"topic", "topic",
             [](DDS_XMLObject *o) {
                 DDS_TopicQos q;
                 DDS_TopicQos_initialize(&q);
                 std::string v = DDS_XMLTopic_get_topic_qos(reinterpret_cast<DDS_XMLTopic *>(o), &q)
                                         ? std::to_string(q.history.depth)
                                         : "<false>";
                 DDS_TopicQos_finalize(&q);
                 return v;
             },
             [](DDS_XMLObject *o) { return !DDS_XMLTopic_get_topic_qos(reinterpret_cast<DDS_XMLTopic *>(o), nullptr); }, "topic_qos"},
            {"publisher", "::Pub",
             [&](DDS_XMLObject *o) {
                 DDS_PublisherQos q;
                 DDS_PublisherQos_initialize(&q);
                 // The partition name is owned by the record, so partitionOf copies it into a
                 // string while the record is still alive.
                 std::string v = DDS_XMLPublisher_get_publisher_qos(reinterpret_cast<DDS_XMLPublisher *>(o), &q)
                                         ? partitionOf(q.partition)
                                         : "<false>";
                 DDS_PublisherQos_finalize(&q);
                 return v;
             },
             [](DDS_XMLObject *o) {
                 return !DDS_XMLPublisher_get_publisher_qos(reinterpret_cast<DDS_XMLPublisher *>(o), nullptr);
             }, "publisher_qos"},
            {"subscriber", "::Sub",
             [&](DDS_XMLObject *o) {
                 DDS_SubscriberQos q;
                 DDS_SubscriberQos_initialize(&q);
                 std::string v = DDS_XMLSubscriber_get_subscriber_qos(reinterpret_cast<DDS_XMLSubscriber *>(o), &q)
                                         ? partitionOf(q.partition)
                                         : "<false>";
                 DDS_SubscriberQos_finalize(&q);
                 return v;
             },
             [](DDS_XMLObject *o) {
                 return !DDS_XMLSubscriber_get_subscriber_qos(reinterpret_cast<DDS_XMLSubscriber *>(o), nullptr);
             }, "subscriber_qos"},
            {"writer", "::Pub::W",
             [](DDS_XMLObject *o) {
                 DDS_DataWriterQos q;
                 DDS_DataWriterQos_initialize(&q);
                 std::string v = DDS_XMLDataWriter_get_datawriter_qos(reinterpret_cast<DDS_XMLDataWriter *>(o), &q)
                                         ? std::to_string(q.history.depth)
                                         : "<false>";
                 DDS_DataWriterQos_finalize(&q);
                 return v;
             },
             [](DDS_XMLObject *o) {
                 return !DDS_XMLDataWriter_get_datawriter_qos(reinterpret_cast<DDS_XMLDataWriter *>(o), nullptr);
             }, "datawriter_qos"},
            {"reader", "::Sub::R",
             [](DDS_XMLObject *o) {
                 DDS_DataReaderQos q;
                 DDS_DataReaderQos_initialize(&q);
                 std::string v = DDS_XMLDataReader_get_datareader_qos(reinterpret_cast<DDS_XMLDataReader *>(o), &q)
                                         ? std::to_string(q.history.depth)
                                         : "<false>";
                 DDS_DataReaderQos_finalize(&q);
                 return v;
             },
             [](DDS_XMLObject *o) {
                 return !DDS_XMLDataReader_get_datareader_qos(reinterpret_cast<DDS_XMLDataReader *>(o), nullptr);
             }, "datareader_qos"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.kind);
        // Both owners run through the same row, so each getter is checked with its own QoS child
        // and with the fallback.
        for (const char *owner : {"Own", "Plain"}) {
            const bool own = std::string(owner) == "Own";
            // For the writer row and Plain this gives "PL::Plain::Pub::W"; for the topic row it
            // gives "DL::D::Plain".
            const std::string path = std::string(row.kind) == std::string("topic")
                                             ? std::string("DL::D::") + owner
                                             : std::string("PL::") + owner + row.path;
            DDS_XMLObject *element = DDS_XMLObject_lookup(root_, path.c_str());
            ASSERT_NE(element, nullptr) << path;
            // Opened after the lookup and just before the getter, so it holds only lines logged
            // from here on.
            testsupport::LogCapture capture;
            const std::string value = row.value(element);
            const bool partition = std::string(row.kind) == "publisher" || std::string(row.kind) == "subscriber";
            EXPECT_EQ(value, partition ? (own ? "own" : "doc") : (own ? "13" : "3")) << path;
            // The warning is checked in both directions: it must appear for Plain and must be
            // absent when the element has its own QoS.
            EXPECT_EQ(capture.contains("Default QoS profile will be used for entity"), !own) << capture.joined();
            if (!own) {
                // The participant's line names the entity alone; the others start with the operation.
                EXPECT_EQ(capture.contains("_qos: Default QoS profile will be used for entity"),
                          std::string(row.kind) != "participant")
                        << capture.joined();
                // The entity is named by its full path with a leading "::", for example "used for
                // entity ::PL::Plain::Sub::R".
                EXPECT_TRUE(capture.contains(std::string("used for entity ::") + path)) << capture.joined();
            }
            // A second capture is needed because the fallback line for Plain can already contain
            // text such as "datawriter_qos" as part of the operation's name. Searching the first
            // capture could then succeed without any refusal being logged.
            testsupport::LogCapture refusal;
            EXPECT_TRUE(row.refusesNullRecord(element));
            EXPECT_TRUE(refusal.contains(row.parameter)) << refusal.joined();
        }
    }
}
