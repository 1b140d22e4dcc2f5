// Saving and printing a participant QoS: the buffer contract of to_string, which members are
// written against which base, private members in comments, and a whole document that parses.
#include <cstring>
#include <string>

#include "common/dds_log.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/domain/dds_c_domain_participant_qos.h"
#include "test_support.h"
#include "xml/dds_c_xml_object.h"
#include "xml/dds_c_xml_parser.h"

namespace {

using testsupport::LogCapture;

class ParticipantQosPrintTest : public testsupport::HeapCheckedTest {
protected:
    void SetUp() override
    {
        HeapCheckedTest::SetUp();
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_initialize(&qos_));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_initialize(&initial_));
    }
    void TearDown() override
    {
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_finalize(&qos_));
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_finalize(&initial_));
        HeapCheckedTest::TearDown();
    }

    // The text of to_string_w_params (size query, then the text).
    std::string text(const void *base, DDS_Boolean standalone, DDS_Boolean printPrivate)
    {
        const DDS_QosPrintFormat format = {standalone, printPrivate, 0};
        const auto *baseQos = static_cast<const DDS_DomainParticipantQos *>(base);
        DDS_UnsignedLong size = 0;
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_to_string_w_params(&qos_, nullptr, &size, baseQos, &format));
        std::string out(size, '\0');
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_to_string_w_params(&qos_, out.data(), &size, baseQos, &format));
        out.resize(std::strlen(out.c_str()));
        return out;
    }

    DDS_DomainParticipantQos qos_ {};
    // A record holding the initial value. (The exported constant itself is the print-all
    // sentinel's address, so as a base it means "no base".)
    DDS_DomainParticipantQos initial_ {};
};

// The size query gives the length with the terminator; that size is then enough and stays; one
// character less is refused with the needed size.
TEST_F(ParticipantQosPrintTest, ToStringBufferContract)
{
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_get_defaultI(&qos_));
    DDS_UnsignedLong size = 0;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_to_string(&qos_, nullptr, &size));
    ASSERT_GT(size, 1u);

    std::string buffer(size, 'x');
    DDS_UnsignedLong given = size;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_to_string(&qos_, buffer.data(), &given));
    EXPECT_EQ(size, given);
    EXPECT_EQ(size - 1, std::strlen(buffer.c_str()));

    DDS_UnsignedLong tooSmall = size - 1;
    {
        LogCapture capture;
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipantQos_to_string(&qos_, buffer.data(), &tooSmall));
        EXPECT_TRUE(capture.contains("buffer must be at least length " + std::to_string(size - 1)));
    }
    EXPECT_EQ(size, tooSmall);

    LogCapture capture;
    const DDS_QosPrintFormat format = {DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE, 0};
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipantQos_to_string(nullptr, nullptr, &size));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipantQos_to_string(&qos_, nullptr, nullptr));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER,
              DDS_DomainParticipantQos_to_string_w_params(&qos_, nullptr, &size, &qos_, nullptr));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER,
              DDS_DomainParticipantQos_to_string_w_params(&qos_, nullptr, &size, nullptr, &format));
    for (const char *name : {"self", "string_size", "format", "base"}) {
        EXPECT_TRUE(capture.contains(std::string("Bad parameter: ") + name)) << name;
    }
}

// Against the initial value: an initialized QoS is an empty element; a default QoS shows its
// system properties.
TEST_F(ParticipantQosPrintTest, ToStringShowsWhatDiffersFromTheInitialValue)
{
    EXPECT_EQ("<domain_participant_qos>\n</domain_participant_qos>\n",
              text(&initial_, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE));

    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_get_defaultI(&qos_));
    DDS_UnsignedLong size = 0;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_to_string(&qos_, nullptr, &size));
    std::string out(size, '\0');
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_to_string(&qos_, out.data(), &size));
    EXPECT_NE(std::string::npos, out.find("<property>")) << out;
    EXPECT_NE(std::string::npos, out.find("dds.sys_info.hostname")) << out;
    EXPECT_NE(std::string::npos, out.find("dds.sys_info.username")) << out;
    EXPECT_EQ(std::string::npos, out.find("<user_data>")) << out;
}

// Without a base every public member is written; the private ones only with the private flag or
// once they differ from their defaults, and always inside comments.
TEST_F(ParticipantQosPrintTest, PrintAllWritesPublicMembersAndPrivateOnesOnRequest)
{
    const std::string all = text(DDS_DOMAINPARTICIPANT_QOS_PRINT_ALL, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE);
    for (const char *member : {"<entity_factory>", "<wire_protocol>", "<transport_builtin>", "<discovery>",
                               "<resource_limits>", "<event>", "<receiver_pool>", "<database>",
                               "<discovery_config>", "<type_support>"}) {
        EXPECT_NE(std::string::npos, all.find(member)) << member << "\n" << all;
    }
    for (const char *member : {"<exclusive_area>", "<user_object>", "<service>", "<protocol>"}) {
        EXPECT_EQ(std::string::npos, all.find(member)) << member << "\n" << all;
    }

    const std::string withPrivate = text(DDS_DOMAINPARTICIPANT_QOS_PRINT_ALL, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE);
    for (const char *member : {"<exclusive_area>", "<user_object>", "<service>", "<protocol>"}) {
        const size_t at = withPrivate.find(member);
        ASSERT_NE(std::string::npos, at) << member << "\n" << withPrivate;
        // The member sits inside a comment: the last comment opened before it is not yet closed.
        const size_t opened = withPrivate.rfind("<!--", at);
        ASSERT_NE(std::string::npos, opened) << member;
        const size_t closed = withPrivate.rfind("-->", at);
        EXPECT_TRUE(closed == std::string::npos || closed < opened) << member;
    }

    // A changed exclusive area shows without the private flag, still as a comment.
    qos_.exclusive_area.use_shared_exclusive_area = DDS_BOOLEAN_TRUE;
    const std::string changed = text(&initial_, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE);
    const size_t at = changed.find("<exclusive_area>");
    ASSERT_NE(std::string::npos, at) << changed;
    EXPECT_NE(std::string::npos, changed.rfind("<!--", at)) << changed;
}

// A whole document is well-formed XML: dds, the library and profile, and the QoS element with the
// members that differ from the base.
TEST_F(ParticipantQosPrintTest, StandaloneDocumentParses)
{
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_get_defaultI(&qos_));
    DDS_String_free(qos_.participant_name.name);
    qos_.participant_name.name = DDS_String_dup("sensor & <co>");
    qos_.wire_protocol.participant_id = 4;
    const std::string document = text(&initial_, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE);
    EXPECT_EQ(0u, document.find("<?xml")) << document;

    // Checked against the document grammar of XML QoS profiles.
    DDS_XMLParser *parser = DDS_XMLParser_new();
    ASSERT_NE(nullptr, parser);
    DDS_StringSeq grammar;
    DDS_StringSeq_initialize(&grammar);
    // The difference from the initial value, and every member with the private ones in comments.
    const std::string everything = text(DDS_DOMAINPARTICIPANT_QOS_PRINT_ALL, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE);
    for (const std::string *doc : {&document, &everything}) {
        const char *pieces[] = {doc->c_str()};
        DDS_XMLObject *root = DDS_XMLParser_parseFromStringProfileDtdAndString(parser, &grammar, pieces, 1, nullptr);
        ASSERT_NE(nullptr, root) << *doc;
        DDS_XMLObject *profile = DDS_XMLObject_lookup(root, "QosLibrary::QosProfile");
        ASSERT_NE(nullptr, profile) << *doc;
        EXPECT_EQ(1, DDS_XMLObject_get_child_count(profile));
        DDS_XMLParser_free_dom(parser, root);
    }
    DDS_XMLParser_delete(parser);
    DDS_StringSeq_finalize(&grammar);
}

// Printing goes to the log's plain output; logging adds a header naming the participant.
TEST_F(ParticipantQosPrintTest, PrintAndLog)
{
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipantQos_print(nullptr));
    qos_.participant_name.role_name = DDS_String_dup("edge");
    const uint32_t previous = DDSLog_g_instrumentationMask;
    DDSLog_g_instrumentationMask |= VOX_LOG_BIT_LOCAL;
    {
        LogCapture capture;
        DDS_DomainParticipantQos_log(&qos_);
        EXPECT_TRUE(capture.contains("Entity name: '<unset>', Role name: 'edge', Using the following QoS"))
                << capture.joined();
    }
    DDSLog_g_instrumentationMask = previous;
    {
        LogCapture capture;
        DDS_DomainParticipantQos_log(&qos_);
        EXPECT_FALSE(capture.contains("Using the following QoS"));
    }
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_print(&qos_));
    EXPECT_EQ(DDS_DOMAINPARTICIPANT_QOS_PRINT_ALL, DDS_DomainParticipantQos_get_print_all_sentinelI());
}

}  // namespace
