// The level of a publisher's and a subscriber's exclusive area decides what a listener may do: a
// reader's listener may dispose through a writer only when the writer's publisher lies at a higher
// level than the reader's subscriber; otherwise the call is refused with ILLEGAL_OPERATION. (A
// plain write is not checked.)
#include <atomic>
#include <vector>

#include "publication_fixture.h"

namespace {

using pubtest::PublicationTest;
using pubtest::ShapeSample;

// DDS return codes are never negative, so this value cannot be mistaken for the outcome of a
// dispose.
constexpr int kNotCalled = -1;
// The level a policy leaves to the library.
constexpr DDS_Long kAutoLevel = -1;

/* The writer the listener disposes with, the instance it disposes, and what the dispose
 * returned. */
struct Relay {
    DDS_DataWriter *writer = nullptr;
    void *square = nullptr;
    // Atomic because the callback stores it from a middleware thread while the test thread polls
    // it.
    std::atomic<int> result{kNotCalled};
};

// Runs on each data notification and never takes the sample: only the return code of the nested
// dispose matters. The relay passed as listener data must stay alive for as long as the reader can
// call back.
void onDataAvailable(void *data, DDS_DataReader *)
{
    auto *relay = static_cast<Relay *>(data);
    // Only the first outcome is kept: the exchange succeeds while the result is still -1, so a
    // second notification cannot overwrite a code the test may already have read.
    int expected = kNotCalled;
    const DDS_ReturnCode_t rc =
            DDS_DataWriter_dispose_untyped_generalI(relay->writer, nullptr, nullptr, relay->square, &DDS_HANDLE_NIL);
    relay->result.compare_exchange_strong(expected, static_cast<int>(rc));
}

struct LevelRow {
    const char *rule;
    DDS_Long publisherLevel;
    DDS_Long subscriberLevel;
    DDS_ReturnCode_t dispose;
};

class ExclusiveAreaLevelTest : public PublicationTest {};

TEST_F(ExclusiveAreaLevelTest, AListenerDisposesOnlyThroughAPublisherAtAHigherLevel)
{
    // The automatic rows rely on the library's own defaults, while the last row shows that a gap
    // of a single level, 36 over 35, is enough.
    const std::vector<LevelRow> rows = {
            {"automatic levels: publishers lie above subscribers", kAutoLevel,
             kAutoLevel, DDS_RETCODE_OK},
            {"a publisher below the automatic subscriber level", 15, kAutoLevel,
             DDS_RETCODE_ILLEGAL_OPERATION},
            {"a subscriber above the automatic publisher level", kAutoLevel, 35,
             DDS_RETCODE_ILLEGAL_OPERATION},
            {"both chosen, the publisher above", 36, 35, DDS_RETCODE_OK},
    };
    DDS_Publisher *source = createPublisher();
    ASSERT_NE(source, nullptr);
    // This one writer triggers the listener in every row, so it stays outside the loop, under a
    // publisher the rows' levels do not touch.
    DDS_DataWriter *shapes = createWriter(source, shapeTopic_);
    ASSERT_NE(shapes, nullptr);
    // A topic of its own keeps the listener's disposes away from the reader on the shape topic,
    // which would otherwise be notified by its own callback.
    DDS_Topic *squares = DDS_DomainParticipant_create_topic(participant_, "Squares", "Shape", &DDS_TOPIC_QOS_DEFAULT,
                                                            nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(squares, nullptr);
    ShapeSample square(*types_, 9, "RED", 0);
    for (const LevelRow &row : rows) {
        SCOPED_TRACE(row.rule);
        DDS_PublisherQos publisherQos;
        DDS_PublisherQos_initialize(&publisherQos);
        ASSERT_EQ(DDS_DomainParticipant_get_default_publisher_qos(participant_, &publisherQos), DDS_RETCODE_OK);
        publisherQos.exclusive_area.level = row.publisherLevel;
        DDS_Publisher *publisher = createPublisher(&publisherQos);
        DDS_PublisherQos_finalize(&publisherQos);
        ASSERT_NE(publisher, nullptr);
        // A fresh relay for each row starts again at kNotCalled, so the wait below cannot be
        // satisfied by the previous row's result.
        Relay relay;
        relay.writer = createWriter(publisher, squares);
        ASSERT_NE(relay.writer, nullptr);
        relay.square = square.value;
        // Writing the square first makes its instance known to the writer, so the dispose concerns
        // an existing instance and its result reflects the levels alone.
        ASSERT_EQ(DDS_DataWriter_write_untyped_generalI(relay.writer, nullptr, nullptr, square.value, &DDS_HANDLE_NIL),
                  DDS_RETCODE_OK);

        DDS_SubscriberQos subscriberQos;
        DDS_SubscriberQos_initialize(&subscriberQos);
        ASSERT_EQ(DDS_DomainParticipant_get_default_subscriber_qos(participant_, &subscriberQos), DDS_RETCODE_OK);
        subscriberQos.exclusive_area.level = row.subscriberLevel;
        DDS_Subscriber *subscriber =
                DDS_DomainParticipant_create_subscriber(participant_, &subscriberQos, nullptr, DDS_STATUS_MASK_NONE);
        DDS_SubscriberQos_finalize(&subscriberQos);
        ASSERT_NE(subscriber, nullptr);
        DDS_DataReaderListener listener = DDS_DataReaderListener_INITIALIZER;
        listener.listener_data = &relay;
        listener.on_data_available = &onDataAvailable;
        DDS_DataReader *reader = DDS_Subscriber_create_datareader(
                subscriber, DDS_Topic_as_topicdescription(shapeTopic_), &DDS_DATAREADER_QOS_DEFAULT, &listener,
                DDS_DATA_AVAILABLE_STATUS);
        ASSERT_NE(reader, nullptr);

        // The sample is written only once, and one sent before the match might never reach the
        // reader. The count is exactly 1 because the relay's writer is on the other topic.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            DDS_SubscriptionMatchedStatus status;
            DDS_SubscriptionMatchedStatus_initialize(&status);
            return DDS_DataReader_get_subscription_matched_status(reader, &status) == DDS_RETCODE_OK &&
                   status.current_count == 1;
        }));
        ShapeSample sample(*types_, 1, "BLUE", 1);
        ASSERT_EQ(DDS_DataWriter_write_untyped_generalI(shapes, nullptr, nullptr, sample.value, &DDS_HANDLE_NIL),
                  DDS_RETCODE_OK);
        ASSERT_TRUE(testsupport::waitUntil([&] { return relay.result.load() != kNotCalled; }));
        EXPECT_EQ(relay.result.load(), static_cast<int>(row.dispose));

        // The reader goes first, while the relay its listener uses is still in scope. Each
        // subscriber or publisher can be deleted only once the reader or writer it contains is
        // gone.
        EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber, reader), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participant_, subscriber), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher, relay.writer), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipant_delete_publisher(participant_, publisher), DDS_RETCODE_OK);
    }
}

}  // namespace
