// Coherent sets of group scope between a publisher with two octets writers and a subscriber with
// two readers on another participant: a reader polling in a loop sees each set whole or not at
// all, the subscriber lists its readers in the order of the publisher's changes, a set never
// ended stays invisible, and a writer deleted in the middle of a set does not hold the rest of the
// set back.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "typed_fixture.h"

namespace {

using typedtest::TypedTest;
using namespace std::chrono_literals;

constexpr DDS_Long kPartA = 2;  // changes of writer A per set
constexpr DDS_Long kPartB = 3;  // changes of writer B per set

class GroupCoherentTest : public TypedTest {
protected:
    void SetUp() override
    {
        TypedTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        other_ = createParticipant();
        ASSERT_NE(other_, nullptr);
        DDS_PublisherQos publisherQos;
        DDS_PublisherQos_initialize(&publisherQos);
        ASSERT_EQ(DDS_DomainParticipant_get_default_publisher_qos(participant_, &publisherQos), DDS_RETCODE_OK);
        setGroupPresentation(publisherQos.presentation);
        groupPublisher_ = DDS_DomainParticipant_create_publisher(participant_, &publisherQos, nullptr, 0);
        DDS_PublisherQos_finalize(&publisherQos);
        ASSERT_NE(groupPublisher_, nullptr);
        DDS_SubscriberQos subscriberQos;
        DDS_SubscriberQos_initialize(&subscriberQos);
        ASSERT_EQ(DDS_DomainParticipant_get_default_subscriber_qos(other_, &subscriberQos), DDS_RETCODE_OK);
        setGroupPresentation(subscriberQos.presentation);
        subscriber_ = DDS_DomainParticipant_create_subscriber(other_, &subscriberQos, nullptr, 0);
        DDS_SubscriberQos_finalize(&subscriberQos);
        ASSERT_NE(subscriber_, nullptr);
        writerA_ = makeWriter("GroupA");
        writerB_ = makeWriter("GroupB");
        readerA_ = makeReader("GroupA");
        readerB_ = makeReader("GroupB");
        ASSERT_NE(writerA_, nullptr);
        ASSERT_NE(writerB_, nullptr);
        ASSERT_NE(readerA_, nullptr);
        ASSERT_NE(readerB_, nullptr);
        ASSERT_TRUE(matched(readerA_, DDS_OctetsDataWriter_as_datawriter(writerA_)));
        ASSERT_TRUE(matched(readerB_, DDS_OctetsDataWriter_as_datawriter(writerB_)));
    }

    void TearDown() override
    {
        // Deleting what the subscriber contains lists its readers once each, ordered access or not.
        DDS_DataReaderSeq all = DDS_SEQUENCE_INITIALIZER;
        if (subscriber_ != nullptr) {
            EXPECT_EQ(DDS_Subscriber_get_all_datareaders(subscriber_, &all), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DataReaderSeq_get_length(&all), 2);
            EXPECT_EQ(DDS_Subscriber_delete_contained_entities(subscriber_), DDS_RETCODE_OK);
        }
        DDS_DataReaderSeq_finalize(&all);
        if (other_ != nullptr) {
            EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(other_), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, other_), DDS_RETCODE_OK);
        }
        TypedTest::TearDown();
    }

    static void setGroupPresentation(DDS_PresentationQosPolicy &presentation)
    {
        presentation.access_scope = DDS_GROUP_PRESENTATION_QOS;
        presentation.coherent_access = DDS_BOOLEAN_TRUE;
        presentation.ordered_access = DDS_BOOLEAN_TRUE;
        presentation.drop_incomplete_coherent_set = DDS_BOOLEAN_TRUE;
    }

    DDS_OctetsDataWriter *makeWriter(const char *topicName)
    {
        DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant_, topicName, DDS_OctetsTYPENAME,
                                                              &DDS_TOPIC_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
        if (topic == nullptr) {
            return nullptr;
        }
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        EXPECT_EQ(DDS_Publisher_get_default_datawriter_qos(groupPublisher_, &qos), DDS_RETCODE_OK);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        DDS_DataWriter *writer = DDS_Publisher_create_datawriter(groupPublisher_, topic, &qos, nullptr, 0);
        DDS_DataWriterQos_finalize(&qos);
        return DDS_OctetsDataWriter_narrow(writer);
    }

    DDS_OctetsDataReader *makeReader(const char *topicName)
    {
        DDS_Topic *topic = DDS_DomainParticipant_create_topic(other_, topicName, DDS_OctetsTYPENAME,
                                                              &DDS_TOPIC_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
        if (topic == nullptr) {
            return nullptr;
        }
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        EXPECT_EQ(DDS_Subscriber_get_default_datareader_qos(subscriber_, &qos), DDS_RETCODE_OK);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        DDS_DataReader *reader =
                DDS_Subscriber_create_datareader(subscriber_, DDS_Topic_as_topicdescription(topic), &qos, nullptr, 0);
        DDS_DataReaderQos_finalize(&qos);
        return DDS_OctetsDataReader_narrow(reader);
    }

    bool matched(DDS_OctetsDataReader *reader, DDS_DataWriter *writer)
    {
        return testsupport::waitUntil(
                       [&] {
                           DDS_SubscriptionMatchedStatus status;
                           DDS_SubscriptionMatchedStatus_initialize(&status);
                           return DDS_DataReader_get_subscription_matched_status(
                                          DDS_OctetsDataReader_as_datareader(reader), &status) == DDS_RETCODE_OK &&
                                  status.current_count >= 1;
                       },
                       20s) &&
               waitForMatch(writer);
    }

    static void write(DDS_OctetsDataWriter *writer, uint8_t value)
    {
        ASSERT_EQ(DDS_OctetsDataWriter_write_octets(writer, &value, 1, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    }

    /* The samples the reader holds, read (not taken); -1 when the read failed. */
    static DDS_Long held(DDS_OctetsDataReader *reader)
    {
        DDS_OctetsSeq data = DDS_SEQUENCE_INITIALIZER;
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        const DDS_ReturnCode_t rc = DDS_OctetsDataReader_read(reader, &data, &infos, DDS_LENGTH_UNLIMITED,
                                                              DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                              DDS_ANY_INSTANCE_STATE);
        DDS_Long count = rc == DDS_RETCODE_NO_DATA ? 0 : -1;
        if (rc == DDS_RETCODE_OK) {
            count = DDS_OctetsSeq_get_length(&data);
            EXPECT_EQ(DDS_OctetsDataReader_return_loan(reader, &data, &infos), DDS_RETCODE_OK);
        }
        DDS_OctetsSeq_finalize(&data);
        DDS_SampleInfoSeq_finalize(&infos);
        return count;
    }

    DDS_DomainParticipant *other_ = nullptr;
    DDS_Publisher *groupPublisher_ = nullptr;
    DDS_Subscriber *subscriber_ = nullptr;
    DDS_OctetsDataWriter *writerA_ = nullptr;
    DDS_OctetsDataWriter *writerB_ = nullptr;
    DDS_OctetsDataReader *readerA_ = nullptr;
    DDS_OctetsDataReader *readerB_ = nullptr;
};

// Sets of two changes of A and three of B, interleaved: a thread polling both readers never sees
// a part of a set; the subscriber lists the readers once per sample, in the publisher's order.
TEST_F(GroupCoherentTest, SetsAreSeenWholeOrNotAtAll)
{
    constexpr int kSets = 20;
    std::atomic<bool> done{false};
    std::atomic<int> partial{0};
    std::thread poller([&] {
        // Bounded: stops when the writes are done, or after at most this many polls.
        for (int i = 0; i < 200000 && !done.load(); ++i) {
            const DDS_Long a = held(readerA_);
            const DDS_Long b = held(readerB_);
            if (a < 0 || b < 0 || a % kPartA != 0 || b % kPartB != 0) {
                partial.fetch_add(1);
            }
        }
    });
    // The first set alone, to look at the order it is listed in.
    ASSERT_EQ(DDS_Publisher_begin_coherent_changes(groupPublisher_), DDS_RETCODE_OK);
    write(writerA_, 0);
    write(writerB_, 0);
    write(writerA_, 1);
    write(writerB_, 1);
    write(writerB_, 2);
    ASSERT_EQ(DDS_Publisher_end_coherent_changes(groupPublisher_), DDS_RETCODE_OK);
    ASSERT_TRUE(testsupport::waitUntil([&] { return held(readerA_) == kPartA && held(readerB_) == kPartB; }, 20s));
    DDS_DataReaderSeq listed = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_Subscriber_get_datareaders(subscriber_, &listed, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                             DDS_ANY_INSTANCE_STATE),
              DDS_RETCODE_OK);
    DDS_DataReader *a = DDS_OctetsDataReader_as_datareader(readerA_);
    DDS_DataReader *b = DDS_OctetsDataReader_as_datareader(readerB_);
    std::vector<DDS_DataReader *> order;
    for (DDS_Long i = 0; i < DDS_DataReaderSeq_get_length(&listed); ++i) {
        order.push_back(*DDS_DataReaderSeq_get_reference(&listed, i));
    }
    EXPECT_EQ(order, (std::vector<DDS_DataReader *>{a, b, a, b, b}));
    DDS_DataReaderSeq_finalize(&listed);

    for (int set = 1; set < kSets; ++set) {
        ASSERT_EQ(DDS_Publisher_begin_coherent_changes(groupPublisher_), DDS_RETCODE_OK);
        for (int i = 0; i < kPartB; ++i) {
            if (i < kPartA) {
                write(writerA_, static_cast<uint8_t>(i));
            }
            write(writerB_, static_cast<uint8_t>(i));
        }
        ASSERT_EQ(DDS_Publisher_end_coherent_changes(groupPublisher_), DDS_RETCODE_OK);
    }
    const bool all = testsupport::waitUntil(
            [&] { return held(readerA_) == kSets * kPartA && held(readerB_) == kSets * kPartB; }, 20s);
    done.store(true);
    poller.join();
    EXPECT_TRUE(all);
    EXPECT_EQ(partial.load(), 0);
}

// A set never ended stays invisible (its changes wait in the publisher); ended, it arrives whole.
// A writer deleted while a set is open leaves the rest of the set to arrive without it.
TEST_F(GroupCoherentTest, OpenSetsAndAWriterThatLeaves)
{
    ASSERT_EQ(DDS_Publisher_begin_coherent_changes(groupPublisher_), DDS_RETCODE_OK);
    write(writerA_, 1);
    write(writerB_, 2);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(held(readerA_), 0);
    EXPECT_EQ(held(readerB_), 0);
    ASSERT_EQ(DDS_Publisher_end_coherent_changes(groupPublisher_), DDS_RETCODE_OK);
    ASSERT_TRUE(testsupport::waitUntil([&] { return held(readerA_) == 1 && held(readerB_) == 1; }, 20s));

    ASSERT_EQ(DDS_Publisher_begin_coherent_changes(groupPublisher_), DDS_RETCODE_OK);
    write(writerA_, 3);
    write(writerB_, 4);
    ASSERT_EQ(DDS_Publisher_delete_datawriter(groupPublisher_, DDS_OctetsDataWriter_as_datawriter(writerB_)),
              DDS_RETCODE_OK);
    writerB_ = nullptr;
    ASSERT_EQ(DDS_Publisher_end_coherent_changes(groupPublisher_), DDS_RETCODE_OK);
    EXPECT_TRUE(testsupport::waitUntil([&] { return held(readerA_) == 2; }, 20s));
    EXPECT_LE(held(readerB_), 2);
}

}  // namespace
