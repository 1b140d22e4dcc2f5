// A content filter on the meta fields of a sample: the reader's own evaluation sees the GUIDs the
// writer gave in its write parameters (related reader, source, related source, and the writer GUIDs
// of the sample's identity and related identity), as the writer's evaluation of the same filter
// does. A reader whose filter names a GUID gets the sample addressed with it and not the other.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "typed_fixture.h"

namespace {

using typedtest::TypedTest;
using namespace std::chrono_literals;

DDS_GUID_t guidOf(DDS_Octet octet)
{
    DDS_GUID_t guid;
    for (DDS_Octet &o : guid.value) {
        o = octet;
    }
    return guid;
}

std::string hexOf(DDS_Octet octet)
{
    char two[3];
    std::snprintf(two, sizeof two, "%02x", octet);
    std::string hex;
    for (int i = 0; i < 16; ++i) {
        hex += two;
    }
    return "&hex(" + hex + ")";
}

class FilterSampleInfoTest : public TypedTest {
protected:
    /* A filter on a meta field compiled once before the heap is counted (the filter's types are
     * made once per process). */
    void SetUp() override
    {
        DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory, nullptr);
        DDS_DomainParticipant *p = DDS_DomainParticipantFactory_create_participant(
                factory, 0, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
        ASSERT_NE(p, nullptr);
        DDS_Topic *topic = DDS_DomainParticipant_create_topic(p, "Warm", DDS_StringTYPENAME, &DDS_TOPIC_QOS_DEFAULT,
                                                              nullptr, DDS_STATUS_MASK_NONE);
        DDS_StringSeq parameters = DDS_SEQUENCE_INITIALIZER;
        EXPECT_NE(DDS_DomainParticipant_create_contentfilteredtopic(p, "WarmF", topic,
                                                                    ("@rrg.v = " + hexOf(1)).c_str(), &parameters),
                  nullptr);
        EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(p), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, p), DDS_RETCODE_OK);
        TypedTest::SetUp();
    }

    void TearDown() override
    {
        if (other_ != nullptr) {
            EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(other_), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, other_), DDS_RETCODE_OK);
        }
        TypedTest::TearDown();
    }

    /* A reliable keep-all string reader of a content-filtered topic over `topic` of `other_`. */
    DDS_StringDataReader *filteredReader(DDS_Topic *topic, const std::string &name, const std::string &expression)
    {
        DDS_StringSeq parameters = DDS_SEQUENCE_INITIALIZER;
        DDS_ContentFilteredTopic *filtered = DDS_DomainParticipant_create_contentfilteredtopic(
                other_, name.c_str(), topic, expression.c_str(), &parameters);
        DDS_StringSeq_finalize(&parameters);
        if (filtered == nullptr) {
            return nullptr;
        }
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        EXPECT_EQ(DDS_Subscriber_get_default_datareader_qos(subscriber_, &qos), DDS_RETCODE_OK);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        DDS_DataReader *reader = DDS_Subscriber_create_datareader(
                subscriber_, DDS_ContentFilteredTopic_as_topicdescription(filtered), &qos, nullptr,
                DDS_STATUS_MASK_NONE);
        DDS_DataReaderQos_finalize(&qos);
        return DDS_StringDataReader_narrow(reader);
    }

    /* Takes what the reader has (valid samples only). */
    static void takeInto(DDS_StringDataReader *reader, std::vector<std::string> *texts)
    {
        DDS_StringSeq data = DDS_SEQUENCE_INITIALIZER;
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        if (DDS_StringDataReader_take(reader, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                      DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
            for (DDS_Long i = 0; i < DDS_StringSeq_get_length(&data); ++i) {
                if (DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data) {
                    texts->emplace_back(*DDS_StringSeq_get_reference(&data, i));
                }
            }
            EXPECT_EQ(DDS_StringDataReader_return_loan(reader, &data, &infos), DDS_RETCODE_OK);
        }
        DDS_StringSeq_finalize(&data);
        DDS_SampleInfoSeq_finalize(&infos);
    }

    DDS_DomainParticipant *other_ = nullptr;
    DDS_Subscriber *subscriber_ = nullptr;
};

/* Every GUID meta field, long and short name, tested equal and unequal to the GUID of the sample
 * addressed "to" (0x11...); the sample "other" carries 0x22... in every field. */
TEST_F(FilterSampleInfoTest, ReaderSideFilterSeesEveryGuidMetaField)
{
    other_ = createParticipant();
    ASSERT_NE(other_, nullptr);
    subscriber_ = DDS_DomainParticipant_create_subscriber(other_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr,
                                                          DDS_STATUS_MASK_NONE);
    ASSERT_NE(subscriber_, nullptr);
    DDS_DataWriter *untypedWriter = createWriter("Addressed", DDS_StringTYPENAME);
    ASSERT_NE(untypedWriter, nullptr);
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(other_, "Addressed", DDS_StringTYPENAME,
                                                          &DDS_TOPIC_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(topic, nullptr);

    struct Case {
        const char *field;
        std::vector<std::string> got;
        DDS_StringDataReader *reader = nullptr;
        const char *expected = nullptr;
    };
    std::vector<Case> cases;
    const char *fields[] = {"related_reader_guid.value",
                            "rrg.v",
                            "source_guid.value",
                            "sg.v",
                            "related_source_guid.value",
                            "rsg.v",
                            "sample_identity.writer_guid.value",
                            "si.wg.v",
                            "related_sample_identity.writer_guid.value",
                            "rsi.wg.v"};
    int n = 0;
    for (const char *field : fields) {
        for (const bool equal : {true, false}) {
            Case c{field, {}};
            const std::string expression = std::string("@") + field + (equal ? " = " : " <> ") + hexOf(0x11);
            c.reader = filteredReader(topic, "Addressed" + std::to_string(n++), expression);
            ASSERT_NE(c.reader, nullptr) << expression;
            c.expected = equal ? "to" : "other";
            cases.push_back(c);
        }
    }
    ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                DDS_PublicationMatchedStatus status;
                DDS_PublicationMatchedStatus_initialize(&status);
                return DDS_DataWriter_get_publication_matched_status(untypedWriter, &status) == DDS_RETCODE_OK &&
                       status.current_count >= static_cast<DDS_Long>(cases.size());
            },
            20s));

    DDS_StringDataWriter *writer = DDS_StringDataWriter_narrow(untypedWriter);
    DDS_SequenceNumber_t sn = {0, 1};
    for (const auto &[text, octet] : {std::pair<const char *, DDS_Octet>{"to", 0x11}, {"other", 0x22}}) {
        DDS_WriteParams_t params = DDS_WRITEPARAMS_DEFAULT;
        params.related_reader_guid = guidOf(octet);
        params.source_guid = guidOf(octet);
        params.related_source_guid = guidOf(octet);
        params.identity.writer_guid = guidOf(octet);
        params.identity.sequence_number = sn;
        params.related_sample_identity.writer_guid = guidOf(octet);
        params.related_sample_identity.sequence_number = sn;
        ++sn.low;
        ASSERT_EQ(DDS_StringDataWriter_write_w_params(writer, text, &params), DDS_RETCODE_OK) << text;
    }
    ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                bool all = true;
                for (Case &c : cases) {
                    takeInto(c.reader, &c.got);
                    all = all && !c.got.empty();
                }
                return all;
            },
            20s));
    // Every reader has acknowledged both samples (the one not for it as filtered): nothing else comes.
    const DDS_Duration_t wait = {20, 0};
    EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(untypedWriter, &wait), DDS_RETCODE_OK);
    for (Case &c : cases) {
        takeInto(c.reader, &c.got);
        EXPECT_EQ(c.got, std::vector<std::string>{c.expected}) << c.field << " expecting " << c.expected;
    }
}

}  // namespace
