// A data writer and a data reader of one participant: they match each other as they would
// endpoints of another participant, a reliable transient-local writer's history reaches a reader
// made after the writes, later samples follow, and deleting either side ends the match on the
// other.
#include <chrono>
#include <vector>

#include "publication_fixture.h"

namespace {

using namespace std::chrono_literals;
using pubtest::PublicationTest;
using pubtest::Shape;
using pubtest::ShapeSample;
using pubtest::WriterQos;

// Puts a C API writer and reader under one participant and follows their matching, sample exchange
// and separation from both ends. The fixture holds one publisher and one subscriber; its helpers
// create endpoints with reliable, keep-all QoS, read the current match counts and take samples
// through the untyped loan interface. There is no listener here, so the tests poll the status
// getters until both sides agree before they depend on a match. Received values are copied into
// vectors that grow over several polls, because one take may bring only part of what is expected.
class SameParticipantTest : public PublicationTest {
protected:
    // The base fixture creates participant_, so it has to run before the subscriber is made from
    // it.
    void SetUp() override
    {
        PublicationTest::SetUp();
        publisher_ = createPublisher();
        ASSERT_NE(publisher_, nullptr);
        subscriber_ = DDS_DomainParticipant_create_subscriber(participant_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr,
                                                              DDS_STATUS_MASK_NONE);
        ASSERT_NE(subscriber_, nullptr);
    }

    // Transient-local makes the writer keep samples for later readers, and keep-all keeps each of
    // them, so a late reader can be expected to get the complete list. The QoS call is checked
    // with EXPECT because a helper that returns a pointer cannot use ASSERT.
    DDS_DataWriter *createDurableWriter()
    {
        WriterQos qos;
        EXPECT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher_, &qos.value), DDS_RETCODE_OK);
        qos.value.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.value.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
        qos.value.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        return createWriter(publisher_, shapeTopic_, &qos.value);
    }

    // Only the durability varies between callers: transient-local asks for the writer's history,
    // volatile does not. Both are satisfied by the transient-local writer, so either kind matches
    // it.
    DDS_DataReader *createReader(DDS_DurabilityQosPolicyKind durability)
    {
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        EXPECT_EQ(DDS_Subscriber_get_default_datareader_qos(subscriber_, &qos), DDS_RETCODE_OK);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.durability.kind = durability;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        DDS_DataReader *reader = DDS_Subscriber_create_datareader(subscriber_, DDS_Topic_as_topicdescription(shapeTopic_),
                                                                  &qos, nullptr, DDS_STATUS_MASK_NONE);
        DDS_DataReaderQos_finalize(&qos);
        return reader;
    }

    // Gives the number of readers matched at this moment, not a running total, so it goes back to
    // 0 after a deletion and can be polled for either change.
    static DDS_Long writerMatches(DDS_DataWriter *writer)
    {
        DDS_PublicationMatchedStatus status;
        DDS_PublicationMatchedStatus_initialize(&status);
        EXPECT_EQ(DDS_DataWriter_get_publication_matched_status_ex(writer, &status, DDS_BOOLEAN_FALSE),
                  DDS_RETCODE_OK);
        return status.current_count;
    }

    static DDS_Long readerMatches(DDS_DataReader *reader)
    {
        DDS_SubscriptionMatchedStatus status;
        DDS_SubscriptionMatchedStatus_initialize(&status);
        EXPECT_EQ(DDS_DataReader_get_subscription_matched_status(reader, &status), DDS_RETCODE_OK);
        return status.current_count;
    }

    /* Takes what the reader holds; appends the ids of the valid samples. */
    static void takeIds(DDS_DataReader *reader, std::vector<int32_t> *ids)
    {
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
        void **received = nullptr;
        DDS_Long count = 0;
        // The call starts with null pointers and a zero count and gets back an array of pointers
        // to the reader's own samples. The -1 sets no limit on how many come at once, and the
        // state masks let through samples of each state.
        const DDS_ReturnCode_t rc = DDS_DataReader_read_or_take_untypedI(
                reader, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr, sizeof(Shape), -1,
                DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE, DDS_BOOLEAN_TRUE);
        // Having nothing to take is an ordinary outcome while polling, so it leaves ids unchanged
        // and the caller tries again. A different code is reported as a failure.
        if (rc != DDS_RETCODE_OK) {
            EXPECT_EQ(rc, DDS_RETCODE_NO_DATA);
            return;
        }
        for (DDS_Long i = 0; i < count; ++i) {
            // An entry may only tell of a change of instance state, as after a dispose, and then
            // carries no data whose id could be read.
            if (DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data) {
                ids->push_back(static_cast<const Shape *>(received[i])->id);
            }
        }
        // The ids are copied out before this point because the samples belong to the reader again
        // once the loan is returned.
        EXPECT_EQ(DDS_DataReader_return_loan_untypedI(reader, received, &infos), DDS_RETCODE_OK);
        DDS_SampleInfoSeq_finalize(&infos);
    }

    /* Takes until `expected` samples came (bounded); their ids in the order taken. */
    static std::vector<int32_t> takeUntil(DDS_DataReader *reader, std::size_t expected)
    {
        std::vector<int32_t> ids;
        testsupport::waitUntil([&] {
            takeIds(reader, &ids);
            return ids.size() >= expected;
        });
        return ids;
    }

    // Each id is an instance of its own, so samples written with different ids do not replace one
    // another. It returns void so that ASSERT_EQ can be used inside.
    void write(DDS_DataWriter *writer, int32_t id)
    {
        ShapeSample sample(*types_, id, "BLUE", id);
        ASSERT_EQ(DDS_DataWriter_write_untyped_generalI(writer, nullptr, nullptr, sample.value, &DDS_HANDLE_NIL),
                  DDS_RETCODE_OK);
    }

    DDS_Publisher *publisher_ = nullptr;
    DDS_Subscriber *subscriber_ = nullptr;
};

TEST_F(SameParticipantTest, WriterAndReaderMatchExchangeSamplesAndUnmatchOnDeletion)
{
    DDS_DataWriter *writer = createDurableWriter();
    ASSERT_NE(writer, nullptr);
    // No reader exists yet, so these three can reach one later only through the writer's stored
    // history.
    for (int32_t id = 1; id <= 3; ++id) {
        write(writer, id);
    }

    // A transient-local reader made after the writes gets them, then what follows.
    DDS_DataReader *reader = createReader(DDS_TRANSIENT_LOCAL_DURABILITY_QOS);
    ASSERT_NE(reader, nullptr);
    // Both counts are polled because the two sides learn of each other separately. On failure the
    // message shows which side did not get there.
    ASSERT_TRUE(testsupport::waitUntil([&] { return writerMatches(writer) == 1 && readerMatches(reader) == 1; }))
            << "writer " << writerMatches(writer) << ", reader " << readerMatches(reader);
    for (int32_t id = 4; id <= 6; ++id) {
        write(writer, id);
    }
    // The comparison covers content and order: 1 to 3 come from the history and 4 to 6 from live
    // writes. A repeated history sample or a live one overtaking it would change the vector.
    EXPECT_EQ(takeUntil(reader, 6), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
    const DDS_Duration_t wait = {30, 0};
    EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(writer, &wait), DDS_RETCODE_OK);

    // The writer lists the reader among its matched subscriptions, and each side reads what the
    // other announced through its matched-endpoint data.
    DDS_InstanceHandleSeq readers = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_DataWriter_get_matched_subscriptions(writer, &readers), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_InstanceHandleSeq_get_length(&readers), 1);
    DDS_SubscriptionBuiltinTopicData subscription;
    DDS_SubscriptionBuiltinTopicData_initialize(&subscription);
    // The handle from the matched list is the key to the data of the other endpoint, so the list
    // is fetched first and its length checked before element 0 is used.
    EXPECT_EQ(DDS_DataWriter_get_matched_subscription_data(writer, &subscription,
                                                           DDS_InstanceHandleSeq_get_reference(&readers, 0)),
              DDS_RETCODE_OK);
    EXPECT_STREQ(subscription.topic_name, DDS_TopicDescription_get_name(DDS_Topic_as_topicdescription(shapeTopic_)));
    EXPECT_EQ(subscription.reliability.kind, DDS_RELIABLE_RELIABILITY_QOS);
    EXPECT_EQ(subscription.durability.kind, DDS_TRANSIENT_LOCAL_DURABILITY_QOS);
    DDS_SubscriptionBuiltinTopicData_finalize(&subscription);
    DDS_InstanceHandleSeq_finalize(&readers);
    DDS_InstanceHandleSeq writers = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_DataReader_get_matched_publications(reader, &writers), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_InstanceHandleSeq_get_length(&writers), 1);
    DDS_PublicationBuiltinTopicData publication;
    DDS_PublicationBuiltinTopicData_initialize(&publication);
    EXPECT_EQ(DDS_DataReader_get_matched_publication_data(reader, &publication,
                                                          DDS_InstanceHandleSeq_get_reference(&writers, 0)),
              DDS_RETCODE_OK);
    EXPECT_STREQ(publication.topic_name, DDS_TopicDescription_get_name(DDS_Topic_as_topicdescription(shapeTopic_)));
    EXPECT_EQ(publication.durability.kind, DDS_TRANSIENT_LOCAL_DURABILITY_QOS);
    DDS_PublicationBuiltinTopicData_finalize(&publication);
    DDS_InstanceHandleSeq_finalize(&writers);

    // Deleting the reader ends the match at the writer.
    ASSERT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reader), DDS_RETCODE_OK);
    // Waiting for 0 also prepares the next step: without it, the count of 1 awaited below could
    // still belong to the deleted reader.
    EXPECT_TRUE(testsupport::waitUntil([&] { return writerMatches(writer) == 0; }));

    // A second reader matches the same writer and gets what it writes next; deleting the writer
    // ends its match.
    DDS_DataReader *late = createReader(DDS_VOLATILE_DURABILITY_QOS);
    ASSERT_NE(late, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return writerMatches(writer) == 1 && readerMatches(late) == 1; }));
    write(writer, 7);
    std::vector<int32_t> ids;
    // Tests the last id instead of the whole vector, so the check concerns the sample written
    // after the match and makes no statement about earlier ones.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        takeIds(late, &ids);
        return !ids.empty() && ids.back() == 7;
    }));
    ASSERT_EQ(DDS_Publisher_delete_datawriter(publisher_, writer), DDS_RETCODE_OK);
    EXPECT_TRUE(testsupport::waitUntil([&] { return readerMatches(late) == 0; }));
}

}  // namespace

namespace {

/* Exclusive ownership among writers of the reader's own participant: the reader knows each one's
 * strength as it was made, so the stronger writer owns the instance whichever came first, and
 * the weaker one's samples are not taken. */
TEST_F(SameParticipantTest, ExclusiveOwnershipFollowsTheStrengthOfWritersOfTheSameParticipant)
{
    // Runs the same exchange with the stronger writer created first and then last, so the result
    // cannot depend on the order in which the reader learned of the writers.
    for (const bool strongFirst : {true, false}) {
        SCOPED_TRACE(strongFirst);
        DDS_DataWriter *writers[2] = {nullptr, nullptr};  // weak, strong
        // The values are indexes into writers, so {1, 0} creates the strong one first while the
        // slots keep their meaning: 0 is weak with strength 10 and 1 is strong with strength 20.
        for (const int which : strongFirst ? std::vector<int>{1, 0} : std::vector<int>{0, 1}) {
            WriterQos qos;
            ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher_, &qos.value), DDS_RETCODE_OK);
            qos.value.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
            qos.value.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
            qos.value.ownership.kind = DDS_EXCLUSIVE_OWNERSHIP_QOS;
            qos.value.ownership_strength.value = which == 1 ? 20 : 10;
            writers[which] = createWriter(publisher_, shapeTopic_, &qos.value);
            ASSERT_NE(writers[which], nullptr);
        }
        DDS_DataReaderQos rq;
        DDS_DataReaderQos_initialize(&rq);
        ASSERT_EQ(DDS_Subscriber_get_default_datareader_qos(subscriber_, &rq), DDS_RETCODE_OK);
        rq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        rq.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        // The ownership kind has to be the same on both sides for a match, so the reader asks for
        // exclusive like the writers do.
        rq.ownership.kind = DDS_EXCLUSIVE_OWNERSHIP_QOS;
        DDS_DataReader *reader = DDS_Subscriber_create_datareader(
                subscriber_, DDS_Topic_as_topicdescription(shapeTopic_), &rq, nullptr, DDS_STATUS_MASK_NONE);
        DDS_DataReaderQos_finalize(&rq);
        ASSERT_NE(reader, nullptr);
        // The reader must know both writers before the first write. If it knew only the weak one,
        // that writer would own the instance for a while and its sample would be taken.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return readerMatches(reader) == 2 && writerMatches(writers[0]) == 1 && writerMatches(writers[1]) == 1;
        }));

        // Instance 1 from both, the strong writer first: its samples (x 1 and 3) only, each
        // sample acknowledged (so handled by the reader) before the next goes.
        const DDS_Duration_t wait = {30, 0};
        for (int32_t x = 1; x <= 4; ++x) {
            // Odd x goes to the strong writer and even x to the weak one: 1 strong, 2 weak, 3
            // strong, 4 weak. The weak writer therefore always writes after the strong one has
            // claimed the instance.
            DDS_DataWriter *writer = writers[x % 2 == 1 ? 1 : 0];
            ShapeSample sample(*types_, 1, "RED", x);
            ASSERT_EQ(DDS_DataWriter_write_untyped_generalI(writer, nullptr, nullptr, sample.value, &DDS_HANDLE_NIL),
                      DDS_RETCODE_OK);
            // Two writers have no common order of delivery, so each sample has to be acknowledged
            // before the other writer goes on.
            ASSERT_EQ(DDS_DataWriter_wait_for_acknowledgments(writer, &wait), DDS_RETCODE_OK);
        }
        std::vector<int32_t> xs;
        // The four samples are acknowledged before the first take, so a wrongly accepted x of 4
        // would be at the end and the condition would not hold. A wrongly accepted 2 passes here
        // and is found by the comparison below, which expects exactly 1 and 3.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
            DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
            void **received = nullptr;
            DDS_Long count = 0;
            if (DDS_DataReader_read_or_take_untypedI(reader, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE,
                                                     nullptr, sizeof(Shape), -1, DDS_ANY_SAMPLE_STATE,
                                                     DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE,
                                                     DDS_BOOLEAN_TRUE) == DDS_RETCODE_OK) {
                for (DDS_Long i = 0; i < count; ++i) {
                    if (DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data) {
                        // Collects x because the four samples share id 1; x is what tells them and
                        // their writers apart.
                        xs.push_back(static_cast<const Shape *>(received[i])->x);
                    }
                }
                EXPECT_EQ(DDS_DataReader_return_loan_untypedI(reader, received, &infos), DDS_RETCODE_OK);
                DDS_SampleInfoSeq_finalize(&infos);
            }
            return !xs.empty() && xs.back() == 3;
        }));
        EXPECT_EQ(xs, (std::vector<int32_t>{1, 3}));

        // The endpoints are removed before the next round. Writers left over from the first round
        // would match the next reader too, and its count would go past the 2 that is waited for.
        ASSERT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reader), DDS_RETCODE_OK);
        for (DDS_DataWriter *writer : writers) {
            ASSERT_EQ(DDS_Publisher_delete_datawriter(publisher_, writer), DDS_RETCODE_OK);
        }
    }
}

}  // namespace
