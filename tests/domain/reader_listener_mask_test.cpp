// A reader's or subscriber's listener is checked against its status mask wherever one is given:
// creating a subscriber or a reader, and setting either's listener. A status of the mask whose
// callback is NULL refuses the pair (the first one, in the listener's member order, is logged); a
// NULL listener or an empty mask always passes.
#include <gtest/gtest.h>

#include <string>

#include "redevadi.h"
#include "test_support.h"

namespace {

using testsupport::LogCapture;

// Passes pairs of listener and status mask to the create and set calls and judges each by its
// return value and by the log lines captured meanwhile. The fixture supplies a participant, topic,
// subscriber and reader that start with no listener, so a callback found on them later could only
// come from a call in the test. One test removes a single callback under a full mask, one collects
// the accepted pairs, and one reverses the first by giving a participant listener with no
// callbacks a single status bit. The complement used here also sets bits that belong to no reader
// or subscriber callback, and those must not cause a refusal.
constexpr DDS_StatusMask kAllStatuses = ~DDS_STATUS_MASK_NONE;

// The callbacks have empty bodies because the tests need only non-null pointers with the right
// signatures.
void deadlineMissed(void *, DDS_DataReader *, const DDS_RequestedDeadlineMissedStatus *) {}
void incompatibleQos(void *, DDS_DataReader *, const DDS_RequestedIncompatibleQosStatus *) {}
void sampleRejected(void *, DDS_DataReader *, const DDS_SampleRejectedStatus *) {}
void livelinessChanged(void *, DDS_DataReader *, const DDS_LivelinessChangedStatus *) {}
void dataAvailable(void *, DDS_DataReader *) {}
void subscriptionMatched(void *, DDS_DataReader *, const DDS_SubscriptionMatchedStatus *) {}
void sampleLost(void *, DDS_DataReader *, const DDS_SampleLostStatus *) {}
void dataOnReaders(void *, DDS_Subscriber *) {}

// Gives a listener with each reader callback and the subscriber's own one set. It is returned by
// value, so a caller can clear a member without affecting the next caller's copy.
DDS_SubscriberListener fullListener()
{
    DDS_SubscriberListener listener = DDS_SubscriberListener_INITIALIZER;
    // A reference, so the assignments below write into the listener being returned. The embedded
    // reader part is also what the tests hand to the reader calls, which lets one object serve
    // both kinds of entity.
    DDS_DataReaderListener &reader = listener.as_datareaderlistener;
    reader.on_requested_deadline_missed = deadlineMissed;
    reader.on_requested_incompatible_qos = incompatibleQos;
    reader.on_sample_rejected = sampleRejected;
    reader.on_liveliness_changed = livelinessChanged;
    reader.on_data_available = dataAvailable;
    reader.on_subscription_matched = subscriptionMatched;
    reader.on_sample_lost = sampleLost;
    listener.on_data_on_readers = dataOnReaders;
    return listener;
}

// Holds one entity of each kind the tests need, built from the participant down because each
// creation needs the one before it. The entities belong to the participant, and the tests delete
// only the extras they make themselves.
class ReaderListenerMask : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        // The participant is created disabled and no test enables it: the checks look at the
        // arguments of a call, so no communication is needed.
        participant_ = DDS_DomainParticipantFactory_create_participant_disabled(
                factory_, 0, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
        ASSERT_NE(nullptr, participant_);
        // Uses the built-in string type, so no type has to be registered first.
        topic_ = DDS_DomainParticipant_create_topic(participant_, "masked", DDS_StringTYPENAME, &DDS_TOPIC_QOS_DEFAULT,
                                                    nullptr, DDS_STATUS_MASK_NONE);
        ASSERT_NE(nullptr, topic_);
        subscriber_ = DDS_DomainParticipant_create_subscriber(participant_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(nullptr, subscriber_);
        reader_ = DDS_Subscriber_create_datareader(subscriber_, DDS_Topic_as_topicdescription(topic_),
                                                   &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(nullptr, reader_);
    }
    void TearDown() override
    {
        // Contained entities go first, since DDS refuses to delete a participant that still has
        // any. EXPECT rather than ASSERT lets the second deletion run even if this one fails.
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_contained_entities(participant_));
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory_, participant_));
    }

    DDS_DomainParticipantFactory *factory_ = nullptr;
    DDS_DomainParticipant *participant_ = nullptr;
    DDS_Topic *topic_ = nullptr;
    DDS_Subscriber *subscriber_ = nullptr;
    DDS_DataReader *reader_ = nullptr;
};

// One row per status that needs a callback: the listener without it, under a mask of every
// status, is refused by all four operations with that status's line (the earlier members are
// set, so the row's own status is the first at fault).
TEST_F(ReaderListenerMask, AStatusWithoutItsCallbackIsRefusedEverywhere)
{
    struct Row {
        // The start of the expected log line, up to the callback's name; the test appends the
        // common ending before counting.
        const char *status;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*clear)(DDS_SubscriberListener &);
        bool readerStatus;  // data on readers is a subscriber status only
    };
    const Row rows[] = {
            {"DDS_REQUESTED_DEADLINE_MISSED_STATUS is set in status mask, but on_requested_deadline_missed",
             [](DDS_SubscriberListener &l) { l.as_datareaderlistener.on_requested_deadline_missed = nullptr; }, true},
            {"DDS_REQUESTED_INCOMPATIBLE_QOS_STATUS is set in status mask, but on_requested_incompatible_qos",
             [](DDS_SubscriberListener &l) { l.as_datareaderlistener.on_requested_incompatible_qos = nullptr; }, true},
            {"DDS_SAMPLE_REJECTED_STATUS is set in status mask, but on_sample_rejected",
             [](DDS_SubscriberListener &l) { l.as_datareaderlistener.on_sample_rejected = nullptr; }, true},
            {"DDS_LIVELINESS_CHANGED_STATUS is set in status mask, but on_liveliness_changed",
             [](DDS_SubscriberListener &l) { l.as_datareaderlistener.on_liveliness_changed = nullptr; }, true},
            {"DDS_DATA_AVAILABLE_STATUS is set in status mask, but on_data_available",
             [](DDS_SubscriberListener &l) { l.as_datareaderlistener.on_data_available = nullptr; }, true},
            {"DDS_SUBSCRIPTION_MATCHED_STATUS is set in status mask, but on_subscription_matched",
             [](DDS_SubscriberListener &l) { l.as_datareaderlistener.on_subscription_matched = nullptr; }, true},
            {"DDS_SAMPLE_LOST_STATUS is set in status mask, but on_sample_lost",
             [](DDS_SubscriberListener &l) { l.as_datareaderlistener.on_sample_lost = nullptr; }, true},
            {"DDS_DATA_ON_READERS_STATUS is set in status mask, but on_data_on_readers",
             [](DDS_SubscriberListener &l) { l.on_data_on_readers = nullptr; }, false},
    };
    const DDS_StatusMask all = kAllStatuses;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.status);
        // A fresh full listener for each row keeps the clearings from adding up, so exactly one
        // callback is missing each time.
        DDS_SubscriberListener listener = fullListener();
        row.clear(listener);
        // Created inside the loop so that the counts start again for each row. With one capture
        // for the whole loop, the mismatch lines would already number 4 after the second row
        // instead of 2.
        LogCapture capture;
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_Subscriber_set_listener(subscriber_, &listener, all));
        EXPECT_EQ(nullptr, DDS_DomainParticipant_create_subscriber(participant_, &DDS_SUBSCRIBER_QOS_DEFAULT,
                                                                   &listener, all));
        // One status line from setting the subscriber's listener and one from creating a
        // subscriber. A reader status adds two more from the matching reader calls, making 4.
        std::size_t expected = 2;
        // The data on readers row skips the reader calls, because a reader listener has no such
        // callback and the reader check would not refuse it.
        if (row.readerStatus) {
            EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER,
                      DDS_DataReader_set_listener(reader_, &listener.as_datareaderlistener, all));
            EXPECT_EQ(nullptr, DDS_Subscriber_create_datareader(subscriber_, DDS_Topic_as_topicdescription(topic_),
                                                                &DDS_DATAREADER_QOS_DEFAULT,
                                                                &listener.as_datareaderlistener, all));
            expected = 4;
        }
        EXPECT_EQ(expected, capture.count(std::string(row.status) + " in listener is NULL")) << capture.joined();
        // The two creations add their own line.
        EXPECT_EQ(expected / 2, capture.count("listener (mask mismatch)")) << capture.joined();
    }
    // Nothing was made or installed by the refusals.
    DDS_SubscriberSeq subscribers = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_subscribers(participant_, &subscribers));
    // The one subscriber is the fixture's; a refused creation that still left an entity behind
    // would raise the count.
    EXPECT_EQ(1, DDS_SubscriberSeq_get_length(&subscribers));
    DDS_SubscriberSeq_finalize(&subscribers);
    // Most of the refused listeners had these two callbacks set, so finding null here shows that a
    // refused set call leaves the entity's previous listener in place.
    EXPECT_EQ(nullptr, DDS_Subscriber_get_listener(subscriber_).on_data_on_readers);
    EXPECT_EQ(nullptr, DDS_DataReader_get_listener(reader_).on_data_available);
}

// The statuses a listener need not serve: an empty mask, a NULL listener, a mask of only the
// statuses whose callbacks are set, and (for a reader) data on readers, which is not a reader
// callback.
TEST_F(ReaderListenerMask, WhatTheCheckLetsThrough)
{
    DDS_SubscriberListener listener = fullListener();
    EXPECT_EQ(DDS_RETCODE_OK, DDS_Subscriber_set_listener(subscriber_, &listener, kAllStatuses));
    // The full mask includes the data on readers bit, which the reader accepts although its
    // listener type has no member for it.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DataReader_set_listener(reader_, &listener.as_datareaderlistener, kAllStatuses));

    DDS_SubscriberListener partial = DDS_SubscriberListener_INITIALIZER;
    partial.as_datareaderlistener.on_data_available = dataAvailable;
    // Only on_data_available is set, and the mask adds the data on readers bit to show that a
    // reader passes over it.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DataReader_set_listener(reader_, &partial.as_datareaderlistener,
                                                          DDS_DATA_AVAILABLE_STATUS | DDS_DATA_ON_READERS_STATUS));
    // Here the mask must leave out data on readers: the subscriber does check that bit, and this
    // listener's on_data_on_readers is null.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_Subscriber_set_listener(subscriber_, &partial, DDS_DATA_AVAILABLE_STATUS));
    // With no listener there are no callbacks to compare, so even the full mask passes. These two
    // calls also replace the listeners installed above.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_Subscriber_set_listener(subscriber_, nullptr, kAllStatuses));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DataReader_set_listener(reader_, nullptr, kAllStatuses));
    {
        // The line counted below is a warning, so the verbosity has to admit warnings while the
        // two creations run. The block limits both helpers to this part of the test.
        testsupport::LogVerbosity verbosity(KOVA_CONFIG_LOG_VERBOSITY_WARNING);
        LogCapture capture;
        // Most callbacks of this listener are null, yet creation succeeds because an empty mask
        // asks for none of them.
        DDS_DataReader *reader = DDS_Subscriber_create_datareader(subscriber_, DDS_Topic_as_topicdescription(topic_),
                                                                  &DDS_DATAREADER_QOS_DEFAULT,
                                                                  &partial.as_datareaderlistener, DDS_STATUS_MASK_NONE);
        EXPECT_NE(nullptr, reader);
        DDS_Subscriber *subscriber = DDS_DomainParticipant_create_subscriber(
                participant_, &DDS_SUBSCRIBER_QOS_DEFAULT, &partial, DDS_STATUS_MASK_NONE);
        EXPECT_NE(nullptr, subscriber);
        // A listener with an empty mask is taken with a warning.
        EXPECT_EQ(2u, capture.count("Listener mask none warn")) << capture.joined();
        // Each entity is deleted through the one that created it, as DDS requires.
        EXPECT_EQ(DDS_RETCODE_OK, DDS_Subscriber_delete_datareader(subscriber_, reader));
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_subscriber(participant_, subscriber));
    }
}

// A participant's listener is checked part by part with the topic's, publisher's and
// subscriber's own checks (their lines name the status and the callback), then its own status.
TEST_F(ReaderListenerMask, ParticipantListenerPartsAreCheckedByTheirEntitiesChecks)
{
    struct Row {
        DDS_StatusMask status;
        const char *line;
    };
    // The rows cover the topic, publisher, reader and subscriber parts in turn, and last a status
    // that belongs to the participant itself.
    const Row rows[] = {
            {DDS_INCONSISTENT_TOPIC_STATUS,
             "DDS_INCONSISTENT_TOPIC_STATUS is set in status mask, but on_inconsistent_topic in listener is NULL"},
            {DDS_PUBLICATION_MATCHED_STATUS,
             "DDS_PUBLICATION_MATCHED_STATUS is set in status mask, but on_publication_matched in listener is NULL"},
            {DDS_DATA_AVAILABLE_STATUS,
             "DDS_DATA_AVAILABLE_STATUS is set in status mask, but on_data_available in listener is NULL"},
            {DDS_DATA_ON_READERS_STATUS,
             "DDS_DATA_ON_READERS_STATUS is set in status mask, but on_data_on_readers in listener is NULL"},
            {DDS_INVALID_LOCAL_IDENTITY_ADVANCE_NOTICE_STATUS,
             "DDS_INVALID_LOCAL_IDENTITY_ADVANCE_NOTICE_STATUS is set in status mask, but "
             "on_invalid_local_identity_status_advance_notice in listener is NULL"},
    };
    // No callback is set, so the single bit in each row's mask alone decides which check refuses
    // the listener.
    const DDS_DomainParticipantListener none = DDS_DomainParticipantListener_INITIALIZER;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.line);
        LogCapture capture;
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipant_set_listener(participant_, &none, row.status));
        EXPECT_EQ(1u, capture.count(row.line)) << capture.joined();
        // One call is made per row, so one line of each kind is expected. Unlike the subscriber
        // and reader set calls above, the participant's set call adds the mismatch line itself.
        EXPECT_EQ(1u, capture.count("listener (mask mismatch)")) << capture.joined();
    }
    // The same listener is accepted once the mask is empty, which ties the refusals above to the
    // status bits and not to the null callbacks alone.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_set_listener(participant_, &none, DDS_STATUS_MASK_NONE));
}

}  // namespace
