// What the reader resource limits on samples in fragments make a reader do, through the public C
// API: a reader that does not take samples in fragments, or not in that many, loses such a sample
// (counted as lost) and goes on with what its writer writes next.
#include <functional>
#include <memory>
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

    /* A reliable keep-all writer of `topic` and, on `subscriber`, a reliable keep-all reader of
     * `readTopic` whose resource limits `limits` sets, matched with each other. */
    void makeKeepAllPair(DDS_Publisher *publisher, DDS_Topic *topic, DDS_Subscriber *subscriber, DDS_Topic *readTopic,
                         const std::function<void(DDS_DataReaderResourceLimitsQosPolicy &)> &limits,
                         DDS_DataWriter **writer, DDS_DataReader **reader)
    {
        WriterQos wq;
        ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher, &wq.value), DDS_RETCODE_OK);
        wq.value.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        wq.value.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        *writer = createWriter(publisher, topic, &wq.value);
        ASSERT_NE(*writer, nullptr);
        DDS_DataReaderQos rq;
        DDS_DataReaderQos_initialize(&rq);
        ASSERT_EQ(DDS_Subscriber_get_default_datareader_qos(subscriber, &rq), DDS_RETCODE_OK);
        rq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        rq.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        if (limits) {
            limits(rq.reader_resource_limits);
        }
        *reader = DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(readTopic), &rq, nullptr,
                                                   DDS_STATUS_MASK_NONE);
        DDS_DataReaderQos_finalize(&rq);
        ASSERT_NE(*reader, nullptr);
        ASSERT_TRUE(pubtest::paired(*writer, *reader));
    }

    /* After the writer's last sample, "small": the reader took the texts of `expected` lengths
     * (ending with that one) and counted `lost` samples lost, and the writer had every sample
     * acknowledged. Deletes both. */
    void expectDelivered(DDS_Publisher *publisher, DDS_DataWriter *writer, DDS_Subscriber *subscriber,
                         DDS_DataReader *reader, const std::vector<std::size_t> &expected, DDS_Long lost)
    {
        // The writer's samples are delivered in order: once the small one came, those before it
        // came or never will.
        std::vector<std::size_t> lengths;
        EXPECT_TRUE(testsupport::waitUntil(
                [&] {
                    takeLengths(reader, &lengths);
                    return !lengths.empty() && lengths.back() == 5;
                },
                std::chrono::seconds(20)));
        EXPECT_EQ(lengths, expected);
        DDS_SampleLostStatus lostStatus{};
        EXPECT_EQ(DDS_DataReader_get_sample_lost_status(reader, &lostStatus), DDS_RETCODE_OK);
        EXPECT_EQ(lostStatus.total_count, lost);
        const DDS_Duration_t ackWait = {20, 0};
        EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(writer, &ackWait), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber, reader), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher, writer), DDS_RETCODE_OK);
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
        DDS_DataWriter *writer = nullptr;
        DDS_DataReader *reader = nullptr;
        makeKeepAllPair(publisher, noteTopic_, subscriber, notes, row.limits, &writer, &reader);
        if (reader == nullptr) {
            return;
        }
        ASSERT_EQ(write(writer, std::string(kLargeText, 'a')), DDS_RETCODE_OK);
        ASSERT_EQ(write(writer, "small"), DDS_RETCODE_OK);
        expectDelivered(publisher, writer, subscriber, reader,
                        row.takesLarge ? std::vector<std::size_t>{kLargeText, 5} : std::vector<std::size_t>{5},
                        row.takesLarge ? 0 : 1);
    }
}

/* A reader whose final "BigNote" type bounds its text to kBound characters (the writer's type of
 * that name leaves it unbounded) reassembles the samples a reliable writer sends in fragments over
 * UDP. With dynamically_allocate_fragmented_samples off it does so in buffers of the type's
 * largest sample made ahead (initial_fragmented_samples, growing to max_fragmented_samples) and
 * used again; a sample longer than the type allows is lost either way, and the writer's next
 * sample is taken. */
TEST_F(ReaderFragmentLimitsTest, PreallocatedReassemblyTakesSamplesUpToTheTypesBound)
{
    constexpr DDS_UnsignedLong kBound = 100000;
    struct Row {
        const char *rule;
        bool dynamic;
        std::vector<std::size_t> lengths;  // written in turn, then "small"
    };
    const std::vector<Row> rows = {
            {"dynamic allocation: samples near the bound are taken", true, {90000, 90000}},
            {"preallocated: samples at the bound are taken, sample after sample", false, {kBound, kBound, 90000, kBound}},
            {"preallocated: a sample beyond the type's bound is lost", false, {kBound + 50000, 90000}},
            {"dynamic allocation: a sample beyond the type's bound is lost", true, {kBound + 50000}},
    };
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    DDS_StructMemberSeq none = DDS_SEQUENCE_INITIALIZER;
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    DDS_TypeCode *strings[2] = {DDS_TypeCodeFactory_create_string_tc(factory, kBound, &ex),
                                DDS_TypeCodeFactory_create_string_tc(factory, 0, &ex)};
    DDS_TypeCode *codes[2] = {};
    std::unique_ptr<testsupport::TestType> types[2];  // the reader's, the writer's
    for (int i = 0; i < 2; ++i) {
        codes[i] = DDS_TypeCodeFactory_create_struct_tc_ex(factory, "BigNote", DDS_FINAL_EXTENSIBILITY, &none, &ex);
        DDS_TypeCode_add_member(codes[i], "text", 0, strings[i], DDS_TYPECODE_MEMBER_REQUIRED, &ex);
        types[i] = std::make_unique<testsupport::TestType>(codes[i], "BigNote");
        ASSERT_TRUE(types[i]->valid());
    }
    ASSERT_EQ(DDS_DomainParticipant_register_type(participant_, "BigNote", types[1]->plugin(), nullptr),
              DDS_RETCODE_OK);
    DDS_Topic *written = DDS_DomainParticipant_create_topic(participant_, "BigNotes", "BigNote", &DDS_TOPIC_QOS_DEFAULT,
                                                            nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(written, nullptr);
    const auto writeText = [&](DDS_DataWriter *writer, const std::string &text) {
        void *sample = types[1]->createSample();
        types[1]->setString(sample, "text", text.c_str());
        const DDS_ReturnCode_t rc =
                DDS_DataWriter_write_untyped_generalI(writer, nullptr, nullptr, sample, &DDS_HANDLE_NIL);
        types[1]->deleteSample(sample);
        return rc;
    };

    DDS_DomainParticipant *readers = createUdpParticipant();
    ASSERT_NE(readers, nullptr);
    other_ = readers;  // deleted with the fixture
    ASSERT_EQ(DDS_DomainParticipant_register_type(readers, "BigNote", types[0]->plugin(), nullptr), DDS_RETCODE_OK);
    DDS_Topic *notes = DDS_DomainParticipant_create_topic(readers, "BigNotes", "BigNote", &DDS_TOPIC_QOS_DEFAULT,
                                                          nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(notes, nullptr);
    DDS_Subscriber *subscriber = DDS_DomainParticipant_create_subscriber(readers, &DDS_SUBSCRIBER_QOS_DEFAULT,
                                                                         nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(subscriber, nullptr);
    DDS_Publisher *publisher = createPublisher();
    ASSERT_NE(publisher, nullptr);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.rule);
        DDS_DataWriter *writer = nullptr;
        DDS_DataReader *reader = nullptr;
        makeKeepAllPair(publisher, written, subscriber, notes,
                        [&](DDS_DataReaderResourceLimitsQosPolicy &l) {
                            l.dynamically_allocate_fragmented_samples = row.dynamic ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
                            l.initial_fragmented_samples = 1;
                            l.max_fragmented_samples = 2;
                            l.max_fragmented_samples_per_remote_writer = 2;
                        },
                        &writer, &reader);
        if (reader == nullptr) {
            return;
        }
        std::vector<std::size_t> expected;
        DDS_Long oversized = 0;
        for (const std::size_t length : row.lengths) {
            ASSERT_EQ(writeText(writer, std::string(length, 'a')), DDS_RETCODE_OK);
            if (length <= kBound) {
                expected.push_back(length);
            } else {
                ++oversized;
            }
        }
        ASSERT_EQ(writeText(writer, "small"), DDS_RETCODE_OK);
        expected.push_back(5);
        expectDelivered(publisher, writer, subscriber, reader, expected, oversized);
    }
    EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(readers), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, readers), DDS_RETCODE_OK);
    other_ = nullptr;
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant_, written), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_unregister_type(participant_, "BigNote"), DDS_RETCODE_OK);
    for (int i = 0; i < 2; ++i) {
        types[i].reset();
        DDS_TypeCodeFactory_delete_tc(factory, codes[i], nullptr);
        DDS_TypeCodeFactory_delete_tc(factory, strings[i], nullptr);
    }
}

}  // namespace
