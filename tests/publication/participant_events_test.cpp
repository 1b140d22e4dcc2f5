// Writer and reader events beyond their own listeners: a participant listener with only the
// participant's mask hears the writers' and readers' statuses (matches, data, incompatible
// offers and requests), and the status conditions of writers and readers trigger on their
// status changes and reset when the status is read. A writer of one participant and a reader of
// another, both made through the C API, meet on loopback.
#include <atomic>
#include <chrono>
#include <mutex>

#include "publication_fixture.h"

namespace {

using namespace std::chrono_literals;
using pubtest::TwoParticipantsTest;
using pubtest::ShapeSample;
using pubtest::WriterQos;

/* What a participant listener heard (called on the engine's threads). */
struct Heard {
    std::atomic<int> publicationMatched{0};
    std::atomic<int> subscriptionMatched{0};
    std::atomic<int> dataOnReaders{0};
    std::atomic<int> dataAvailable{0};
    std::atomic<int> offeredIncompatible{0};
    std::atomic<int> requestedIncompatible{0};
    std::atomic<DDS_QosPolicyId_t> offeredPolicy{DDS_INVALID_QOS_POLICY_ID};
    std::atomic<DDS_QosPolicyId_t> requestedPolicy{DDS_INVALID_QOS_POLICY_ID};
    std::atomic<DDS_Entity *> writer{nullptr};
    std::atomic<DDS_Entity *> reader{nullptr};
    std::atomic<DDS_Entity *> subscriber{nullptr};
};

Heard *heardOf(void *data)
{
    return static_cast<Heard *>(data);
}

DDS_DomainParticipantListener listenerFor(Heard *heard)
{
    DDS_DomainParticipantListener l = DDS_DomainParticipantListener_INITIALIZER;
    l.publisher_listener_data = heard;
    l.subscriber_listener_data = heard;
    l.on_publication_matched = [](void *data, DDS_Entity *entity, const void *status) {
        if (static_cast<const DDS_PublicationMatchedStatus *>(status)->current_count > 0) {
            heardOf(data)->writer = entity;
            heardOf(data)->publicationMatched.fetch_add(1);
        }
    };
    l.on_subscription_matched = [](void *data, DDS_Entity *entity, const void *status) {
        if (static_cast<const DDS_SubscriptionMatchedStatus *>(status)->current_count > 0) {
            heardOf(data)->reader = entity;
            heardOf(data)->subscriptionMatched.fetch_add(1);
        }
    };
    l.on_data_on_readers = [](void *data, DDS_Entity *entity) {
        heardOf(data)->subscriber = entity;
        heardOf(data)->dataOnReaders.fetch_add(1);
    };
    l.on_data_available = [](void *data, DDS_Entity *entity) {
        heardOf(data)->reader = entity;
        heardOf(data)->dataAvailable.fetch_add(1);
    };
    l.on_offered_incompatible_qos = [](void *data, DDS_Entity *entity, const void *status) {
        heardOf(data)->writer = entity;
        heardOf(data)->offeredPolicy = static_cast<const DDS_OfferedIncompatibleQosStatus *>(status)->last_policy_id;
        heardOf(data)->offeredIncompatible.fetch_add(1);
    };
    l.on_requested_incompatible_qos = [](void *data, DDS_Entity *entity, const void *status) {
        heardOf(data)->reader = entity;
        heardOf(data)->requestedPolicy =
                static_cast<const DDS_RequestedIncompatibleQosStatus *>(status)->last_policy_id;
        heardOf(data)->requestedIncompatible.fetch_add(1);
    };
    return l;
}

class ParticipantEventsTest : public TwoParticipantsTest {
protected:
    DDS_DataWriter *createWriter(DDS_ReliabilityQosPolicyKind reliability)
    {
        WriterQos qos;
        EXPECT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher_, &qos.value), DDS_RETCODE_OK);
        qos.value.reliability.kind = reliability;
        return DDS_Publisher_create_datawriter(publisher_, shapeTopic_, &qos.value, nullptr, DDS_STATUS_MASK_NONE);
    }

    DDS_DataReader *createReader(DDS_ReliabilityQosPolicyKind reliability)
    {
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        EXPECT_EQ(DDS_Subscriber_get_default_datareader_qos(subscriber_, &qos), DDS_RETCODE_OK);
        qos.reliability.kind = reliability;
        DDS_DataReader *reader = DDS_Subscriber_create_datareader(
                subscriber_, DDS_Topic_as_topicdescription(otherTopic_), &qos, nullptr, DDS_STATUS_MASK_NONE);
        DDS_DataReaderQos_finalize(&qos);
        return reader;
    }

    /* Writes samples until `done` holds (a reader may match after the first ones). */
    template <typename Pred>
    bool writeUntil(DDS_DataWriter *writer, Pred &&done)
    {
        ShapeSample sample(*types_, 3, "RED", 30);
        return testsupport::waitUntil(
                [&] {
                    EXPECT_EQ(DDS_DataWriter_write_untyped_generalI(writer, nullptr, nullptr, sample.value,
                                                                    &DDS_HANDLE_NIL),
                              DDS_RETCODE_OK);
                    return done();
                },
                20s);
    }

    /* A compatible writer and reader: each participant's listener, the only one installed, hears
     * its endpoint's match, then the reader's data as `dataStatus` (data on readers or data
     * available) says. */
    void hearMatchesAndData(DDS_StatusMask dataStatus)
    {
        Heard &pubHeard = pubHeard_;
        Heard &subHeard = subHeard_;
        const DDS_DomainParticipantListener pubListener = listenerFor(&pubHeard);
        const DDS_DomainParticipantListener subListener = listenerFor(&subHeard);
        ASSERT_EQ(DDS_DomainParticipant_set_listener(participant_, &pubListener, DDS_PUBLICATION_MATCHED_STATUS),
                  DDS_RETCODE_OK);
        ASSERT_EQ(DDS_DomainParticipant_set_listener(other_, &subListener,
                                                     DDS_SUBSCRIPTION_MATCHED_STATUS | dataStatus),
                  DDS_RETCODE_OK);
        DDS_DataWriter *writer = createWriter(DDS_RELIABLE_RELIABILITY_QOS);
        ASSERT_NE(writer, nullptr);
        DDS_DataReader *reader = createReader(DDS_RELIABLE_RELIABILITY_QOS);
        ASSERT_NE(reader, nullptr);
        EXPECT_TRUE(testsupport::waitUntil([&] { return pubHeard.publicationMatched.load() >= 1; }, 20s));
        EXPECT_TRUE(testsupport::waitUntil([&] { return subHeard.subscriptionMatched.load() >= 1; }, 20s));
        EXPECT_EQ(pubHeard.writer.load(), DDS_DataWriter_as_entity(writer));
        EXPECT_EQ(subHeard.reader.load(), DDS_DataReader_as_entity(reader));
        if (dataStatus == DDS_DATA_ON_READERS_STATUS) {
            // Data on readers takes the event: data available is only recorded on the reader.
            EXPECT_TRUE(writeUntil(writer, [&] { return subHeard.dataOnReaders.load() >= 1; }));
            EXPECT_EQ(subHeard.subscriber.load(), DDS_Subscriber_as_entity(subscriber_));
            EXPECT_EQ(subHeard.dataAvailable.load(), 0);
            EXPECT_NE(DDS_Entity_get_status_changes(DDS_DataReader_as_entity(reader)) & DDS_DATA_AVAILABLE_STATUS,
                      0u);
        } else {
            EXPECT_TRUE(writeUntil(writer, [&] { return subHeard.dataAvailable.load() >= 1; }));
            EXPECT_EQ(subHeard.reader.load(), DDS_DataReader_as_entity(reader));
            EXPECT_EQ(subHeard.dataOnReaders.load(), 0);
        }
        // Nothing of the other side reached either listener: the masks hold.
        EXPECT_EQ(pubHeard.subscriptionMatched.load() + pubHeard.dataAvailable.load(), 0);
        EXPECT_EQ(subHeard.publicationMatched.load(), 0);
        // Removed before the endpoints go, so that their leaving calls nothing.
        ASSERT_EQ(DDS_DomainParticipant_set_listener(participant_, nullptr, DDS_STATUS_MASK_NONE), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_DomainParticipant_set_listener(other_, nullptr, DDS_STATUS_MASK_NONE), DDS_RETCODE_OK);
    }

    /* What the participants' listeners heard: members, so that a callback already under way
     * when a listener is removed still writes to live records (the participants go first). */
    Heard pubHeard_;
    Heard subHeard_;
};

TEST_F(ParticipantEventsTest, TheParticipantListenerHearsMatchesAndDataOnReaders)
{
    hearMatchesAndData(DDS_DATA_ON_READERS_STATUS);
}

TEST_F(ParticipantEventsTest, TheParticipantListenerHearsMatchesAndDataAvailable)
{
    hearMatchesAndData(DDS_DATA_AVAILABLE_STATUS);
}

// A best-effort writer and a reliable reader: the writer's participant hears the incompatible
// offer and the reader's the incompatible request, both naming the reliability policy.
TEST_F(ParticipantEventsTest, TheParticipantListenerHearsIncompatibleOfferAndRequest)
{
    Heard &pubHeard = pubHeard_;
    Heard &subHeard = subHeard_;
    const DDS_DomainParticipantListener pubListener = listenerFor(&pubHeard);
    const DDS_DomainParticipantListener subListener = listenerFor(&subHeard);
    ASSERT_EQ(DDS_DomainParticipant_set_listener(participant_, &pubListener, DDS_OFFERED_INCOMPATIBLE_QOS_STATUS),
              DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DomainParticipant_set_listener(other_, &subListener, DDS_REQUESTED_INCOMPATIBLE_QOS_STATUS),
              DDS_RETCODE_OK);
    DDS_DataWriter *writer = createWriter(DDS_BEST_EFFORT_RELIABILITY_QOS);
    ASSERT_NE(writer, nullptr);
    DDS_DataReader *reader = createReader(DDS_RELIABLE_RELIABILITY_QOS);
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(testsupport::waitUntil([&] { return pubHeard.offeredIncompatible.load() >= 1; }, 20s));
    EXPECT_TRUE(testsupport::waitUntil([&] { return subHeard.requestedIncompatible.load() >= 1; }, 20s));
    EXPECT_EQ(pubHeard.offeredPolicy.load(), DDS_RELIABILITY_QOS_POLICY_ID);
    EXPECT_EQ(subHeard.requestedPolicy.load(), DDS_RELIABILITY_QOS_POLICY_ID);
    EXPECT_EQ(pubHeard.writer.load(), DDS_DataWriter_as_entity(writer));
    EXPECT_EQ(subHeard.reader.load(), DDS_DataReader_as_entity(reader));
    EXPECT_EQ(pubHeard.publicationMatched.load() + subHeard.subscriptionMatched.load(), 0);
    ASSERT_EQ(DDS_DomainParticipant_set_listener(participant_, nullptr, DDS_STATUS_MASK_NONE), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DomainParticipant_set_listener(other_, nullptr, DDS_STATUS_MASK_NONE), DDS_RETCODE_OK);
}

/* A wait set on one status condition, deleted with it. */
class Waiter {
public:
    explicit Waiter(DDS_StatusCondition *condition)
        : condition_(reinterpret_cast<DDS_Condition *>(condition)), waitset_(DDS_WaitSet_new())
    {
        EXPECT_NE(waitset_, nullptr);
        EXPECT_EQ(DDS_WaitSet_attach_condition(waitset_, condition_), DDS_RETCODE_OK);
    }
    ~Waiter()
    {
        EXPECT_EQ(DDS_WaitSet_detach_condition(waitset_, condition_), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_WaitSet_delete(waitset_), DDS_RETCODE_OK);
        DDS_ConditionSeq_finalize(&active_);
    }
    Waiter(const Waiter &) = delete;
    Waiter &operator=(const Waiter &) = delete;

    /* Waits for the condition; true when the wait set woke with it. */
    bool wait()
    {
        const DDS_Duration_t timeout = {20, 0};
        return DDS_WaitSet_wait(waitset_, &active_, &timeout) == DDS_RETCODE_OK &&
               DDS_ConditionSeq_get_length(&active_) == 1 && DDS_ConditionSeq_get(&active_, 0) == condition_;
    }
    bool triggered() const { return DDS_Condition_get_trigger_value(condition_) != DDS_BOOLEAN_FALSE; }

private:
    DDS_Condition *condition_;
    DDS_WaitSet *waitset_;
    DDS_ConditionSeq active_ = DDS_SEQUENCE_INITIALIZER;
};

// Without any listener, the writer's and the reader's status conditions wake their wait sets when
// the two match, the reader's and its subscriber's also when data arrives; reading a status
// clears its trigger.
TEST_F(ParticipantEventsTest, StatusConditionsOfWritersAndReadersTriggerAndReset)
{
    DDS_DataWriter *writer = createWriter(DDS_RELIABLE_RELIABILITY_QOS);
    ASSERT_NE(writer, nullptr);
    DDS_DataReader *reader = createReader(DDS_RELIABLE_RELIABILITY_QOS);
    ASSERT_NE(reader, nullptr);
    DDS_StatusCondition *writerCondition = DDS_Entity_get_statuscondition(DDS_DataWriter_as_entity(writer));
    DDS_StatusCondition *readerCondition = DDS_Entity_get_statuscondition(DDS_DataReader_as_entity(reader));
    ASSERT_NE(writerCondition, nullptr);
    ASSERT_NE(readerCondition, nullptr);
    ASSERT_EQ(DDS_StatusCondition_set_enabled_statuses(writerCondition, DDS_PUBLICATION_MATCHED_STATUS),
              DDS_RETCODE_OK);
    ASSERT_EQ(DDS_StatusCondition_set_enabled_statuses(readerCondition, DDS_SUBSCRIPTION_MATCHED_STATUS),
              DDS_RETCODE_OK);
    {
        Waiter writerWaiter(writerCondition);
        Waiter readerWaiter(readerCondition);
        ASSERT_TRUE(writerWaiter.wait());
        ASSERT_TRUE(readerWaiter.wait());
        DDS_PublicationMatchedStatus published;
        DDS_PublicationMatchedStatus_initialize(&published);
        ASSERT_EQ(DDS_DataWriter_get_publication_matched_status(writer, &published), DDS_RETCODE_OK);
        EXPECT_EQ(published.current_count, 1);
        EXPECT_FALSE(writerWaiter.triggered());
        DDS_SubscriptionMatchedStatus subscribed;
        DDS_SubscriptionMatchedStatus_initialize(&subscribed);
        ASSERT_EQ(DDS_DataReader_get_subscription_matched_status(reader, &subscribed), DDS_RETCODE_OK);
        EXPECT_EQ(subscribed.current_count, 1);
        EXPECT_FALSE(readerWaiter.triggered());
    }
    ASSERT_EQ(DDS_StatusCondition_set_enabled_statuses(readerCondition, DDS_DATA_AVAILABLE_STATUS), DDS_RETCODE_OK);
    EXPECT_FALSE(DDS_Condition_get_trigger_value(reinterpret_cast<DDS_Condition *>(readerCondition)));
    // The subscriber's condition follows data on readers the same way.
    DDS_StatusCondition *subscriberCondition = DDS_Entity_get_statuscondition(DDS_Subscriber_as_entity(subscriber_));
    ASSERT_NE(subscriberCondition, nullptr);
    ASSERT_EQ(DDS_StatusCondition_set_enabled_statuses(subscriberCondition, DDS_DATA_ON_READERS_STATUS),
              DDS_RETCODE_OK);
    {
        Waiter readerWaiter(readerCondition);
        Waiter subscriberWaiter(subscriberCondition);
        ShapeSample sample(*types_, 4, "BLUE", 40);
        ASSERT_EQ(DDS_DataWriter_write_untyped_generalI(writer, nullptr, nullptr, sample.value, &DDS_HANDLE_NIL),
                  DDS_RETCODE_OK);
        ASSERT_TRUE(readerWaiter.wait());
        EXPECT_NE(DDS_Entity_get_status_changes(DDS_DataReader_as_entity(reader)) & DDS_DATA_AVAILABLE_STATUS, 0u);
        ASSERT_TRUE(subscriberWaiter.wait());
    }
}

}  // namespace
