// What the reader resource limits on samples in fragments make a reader do, through the public C
// API: a reader that does not take samples in fragments, or not in that many, loses such a sample
// (counted as lost) and goes on with what its writer writes next.
#include <functional>
#include <string>
#include <vector>

#include "../publication/publication_fixture.h"

namespace {

using pubtest::PublicationTest;
using pubtest::WriterQos;

struct Note {
    char *text;
};

constexpr std::size_t kLargeText = 200 * 1024;  // goes in fragments over UDP

class ReaderFragmentLimitsTest : public PublicationTest {
protected:
    /* A participant that reaches the writer's over UDP only (its samples go in datagrams). */
    DDS_DomainParticipant *createUdpParticipant()
    {
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        EXPECT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos), DDS_RETCODE_OK);
        EXPECT_TRUE(DDS_StringSeq_ensure_length(&qos.discovery.initial_peers, 1, 1));
        DDS_String_free(*DDS_StringSeq_get_reference(&qos.discovery.initial_peers, 0));
        *DDS_StringSeq_get_reference(&qos.discovery.initial_peers, 0) = DDS_String_dup("127.0.0.1");
        qos.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
        DDS_DomainParticipant *p = DDS_DomainParticipantFactory_create_participant(
                factory_, pubtest::processDomain(), &qos, nullptr, DDS_STATUS_MASK_NONE);
        DDS_DomainParticipantQos_finalize(&qos);
        return p;
    }

    DDS_ReturnCode_t write(DDS_DataWriter *writer, const std::string &text)
    {
        void *sample = types_->note->createSample();
        types_->note->setString(sample, "text", text.c_str());
        const DDS_ReturnCode_t rc =
                DDS_DataWriter_write_untyped_generalI(writer, nullptr, nullptr, sample, &DDS_HANDLE_NIL);
        types_->note->deleteSample(sample);
        return rc;
    }

    /* Takes what the reader holds; appends the lengths of the valid samples' texts. */
    static void takeLengths(DDS_DataReader *reader, std::vector<std::size_t> *out)
    {
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
        void **received = nullptr;
        DDS_Long count = 0;
        if (DDS_DataReader_read_or_take_untypedI(reader, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE,
                                                 nullptr, sizeof(Note), -1, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                 DDS_ANY_INSTANCE_STATE, DDS_BOOLEAN_TRUE) != DDS_RETCODE_OK) {
            return;
        }
        for (DDS_Long i = 0; i < count; ++i) {
            if (DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data) {
                out->push_back(std::string(static_cast<const Note *>(received[i])->text).size());
            }
        }
        EXPECT_EQ(DDS_DataReader_return_loan_untypedI(reader, received, &infos), DDS_RETCODE_OK);
        DDS_SampleInfoSeq_finalize(&infos);
    }
};

struct FragmentRow {
    const char *rule;
    std::function<void(DDS_DataReaderResourceLimitsQosPolicy &)> limits;
    bool takesLarge;
};

/* A reliable writer writes a large sample (in fragments), then a small one; each row's reader
 * takes the small one, the large one only when its limits let it, and counts it lost otherwise;
 * either way the writer's samples are all acknowledged. */
TEST_F(ReaderFragmentLimitsTest, SamplesInFragmentsBeyondTheLimitsAreLost)
{
    const std::vector<FragmentRow> rows = {
            {"default limits: samples in fragments are taken", nullptr, true},
            {"disable_fragmentation_support: a sample in fragments is lost",
             [](DDS_DataReaderResourceLimitsQosPolicy &l) { l.disable_fragmentation_support = DDS_BOOLEAN_TRUE; },
             false},
            {"max_fragments_per_sample 2: a sample in more fragments is lost",
             [](DDS_DataReaderResourceLimitsQosPolicy &l) { l.max_fragments_per_sample = 2; }, false},
            {"max_fragments_per_sample 100000: a sample in fewer fragments is taken",
             [](DDS_DataReaderResourceLimitsQosPolicy &l) { l.max_fragments_per_sample = 100000; }, true},
    };
    DDS_DomainParticipant *readers = createUdpParticipant();
    ASSERT_NE(readers, nullptr);
    other_ = readers;  // deleted with the fixture
    createTopics(readers);
    DDS_Topic *notes = DDS_Topic_narrow(DDS_DomainParticipant_lookup_topicdescription(readers, "Notes"));
    ASSERT_NE(notes, nullptr);
    DDS_Subscriber *subscriber = DDS_DomainParticipant_create_subscriber(readers, &DDS_SUBSCRIBER_QOS_DEFAULT,
                                                                         nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(subscriber, nullptr);
    DDS_Publisher *publisher = createPublisher();
    ASSERT_NE(publisher, nullptr);
    for (const FragmentRow &row : rows) {
        SCOPED_TRACE(row.rule);
        WriterQos wq;
        ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher, &wq.value), DDS_RETCODE_OK);
        wq.value.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        wq.value.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        DDS_DataWriter *writer = createWriter(publisher, noteTopic_, &wq.value);
        ASSERT_NE(writer, nullptr);
        DDS_DataReaderQos rq;
        DDS_DataReaderQos_initialize(&rq);
        ASSERT_EQ(DDS_Subscriber_get_default_datareader_qos(subscriber, &rq), DDS_RETCODE_OK);
        rq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        rq.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        if (row.limits) {
            row.limits(rq.reader_resource_limits);
        }
        DDS_DataReader *reader = DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(notes),
                                                                  &rq, nullptr, DDS_STATUS_MASK_NONE);
        DDS_DataReaderQos_finalize(&rq);
        ASSERT_NE(reader, nullptr);
        ASSERT_TRUE(testsupport::waitUntil([&] {
            DDS_PublicationMatchedStatus pm;
            DDS_PublicationMatchedStatus_initialize(&pm);
            DDS_SubscriptionMatchedStatus sm;
            DDS_SubscriptionMatchedStatus_initialize(&sm);
            return DDS_DataWriter_get_publication_matched_status_ex(writer, &pm, DDS_BOOLEAN_FALSE) ==
                           DDS_RETCODE_OK &&
                   pm.current_count == 1 &&
                   DDS_DataReader_get_subscription_matched_status(reader, &sm) == DDS_RETCODE_OK &&
                   sm.current_count == 1;
        }));
        ASSERT_EQ(write(writer, std::string(kLargeText, 'a')), DDS_RETCODE_OK);
        ASSERT_EQ(write(writer, "small"), DDS_RETCODE_OK);
        // The writer's samples are delivered in order: once the small one came, the large one
        // came before it or never will.
        std::vector<std::size_t> lengths;
        EXPECT_TRUE(testsupport::waitUntil(
                [&] {
                    takeLengths(reader, &lengths);
                    return !lengths.empty() && lengths.back() == 5;
                },
                std::chrono::seconds(20)));
        const std::vector<std::size_t> expected =
                row.takesLarge ? std::vector<std::size_t>{kLargeText, 5} : std::vector<std::size_t>{5};
        EXPECT_EQ(lengths, expected);
        DDS_SampleLostStatus lost{};
        ASSERT_EQ(DDS_DataReader_get_sample_lost_status(reader, &lost), DDS_RETCODE_OK);
        EXPECT_EQ(lost.total_count, row.takesLarge ? 0 : 1);
        const DDS_Duration_t ackWait = {20, 0};
        EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(writer, &ackWait), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber, reader), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher, writer), DDS_RETCODE_OK);
    }
}

}  // namespace
