// Protocol counters through the API, between two participants on loopback: a writer with two
// readers, one of which stopped taking (its history holds two samples and is never read), reports
// each reader's own figures; a reader counts samples, octets and heartbeats, reader-wide and per
// matched writer; a plain read clears the changes only; the monitoring setters move the counters.
#include <chrono>
#include <cstring>

#include "subscription_fixture.h"

namespace {

using namespace std::chrono_literals;
using subtest::Shape;
using subtest::SubscriptionTest;
using testsupport::waitUntil;

class ProtocolStatusTest : public subtest::WriterParticipantTest {
protected:
    /* A reliable keep-all writer; waits until it matched `readers` readers. */
    DDS_DataWriter *createWriter(DDS_Long readers)
    {
        DDS_DataWriterQos wq;
        DDS_DataWriterQos_initialize(&wq);
        DDS_Publisher_get_default_datawriter_qos(publisher_, &wq);
        wq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        wq.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        DDS_DataWriter *writer = DDS_Publisher_create_datawriter(publisher_, writerTopic_, &wq, nullptr, 0);
        DDS_DataWriterQos_finalize(&wq);
        if (writer == nullptr) {
            return nullptr;
        }
        const bool matched = waitUntil([&] {
            DDS_PublicationMatchedStatus status;
            DDS_PublicationMatchedStatus_initialize(&status);
            return DDS_DataWriter_get_publication_matched_status(writer, &status) == DDS_RETCODE_OK &&
                   status.current_count >= readers;
        }, 20s);
        EXPECT_TRUE(matched);
        // The readers know the writer too: none drops what is written next.
        DDS_DataReaderSeq all = DDS_SEQUENCE_INITIALIZER;
        EXPECT_EQ(DDS_Subscriber_get_all_datareaders(subscriber_, &all), DDS_RETCODE_OK);
        bool known = true;
        for (DDS_Long i = 0; i < DDS_DataReaderSeq_get_length(&all); ++i) {
            DDS_DataReader *reader = *DDS_DataReaderSeq_get_reference(&all, i);
            known = known && waitUntil([&] {
                DDS_SubscriptionMatchedStatus status;
                DDS_SubscriptionMatchedStatus_initialize(&status);
                return DDS_DataReader_get_subscription_matched_status_ex(reader, &status, DDS_BOOLEAN_FALSE) ==
                               DDS_RETCODE_OK &&
                       status.current_count >= 1;
            }, 20s);
        }
        DDS_DataReaderSeq_finalize(&all);
        EXPECT_TRUE(known);
        return matched && known ? writer : nullptr;
    }

    /* A reliable keep-all reader whose history holds at most `maxSamples` samples. */
    DDS_DataReader *createBoundedReader(DDS_Long maxSamples)
    {
        DDS_DataReaderQos rq;
        DDS_DataReaderQos_initialize(&rq);
        DDS_Subscriber_get_default_datareader_qos(subscriber_, &rq);
        rq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        rq.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        rq.resource_limits.max_samples = maxSamples;
        rq.resource_limits.max_samples_per_instance = maxSamples;
        rq.resource_limits.initial_samples = maxSamples;
        DDS_DataReader *reader =
                DDS_Subscriber_create_datareader(subscriber_, DDS_Topic_as_topicdescription(topic_), &rq, nullptr, 0);
        DDS_DataReaderQos_finalize(&rq);
        return reader;
    }

    void write(DDS_DataWriter *writer, int count)
    {
        for (int i = 0; i < count; ++i) {
            Shape sample{1, i};
            ASSERT_EQ(DDS_DataWriter_write_untyped_generalI(writer, nullptr, nullptr, &sample, &DDS_HANDLE_NIL),
                      DDS_RETCODE_OK);
        }
    }

    static DDS_DataReaderProtocolStatus readerStatus(DDS_DataReader *reader, DDS_Boolean clear = DDS_BOOLEAN_FALSE)
    {
        DDS_DataReaderProtocolStatus status;
        DDS_DataReaderProtocolStatus_initialize(&status);
        EXPECT_EQ(DDS_DataReader_get_datareader_protocol_status_ex(reader, &status, clear), DDS_RETCODE_OK);
        return status;
    }

    static DDS_DataReaderProtocolStatus publicationStatus(DDS_DataReader *reader, DDS_DataWriter *writer,
                                                          DDS_Boolean clear = DDS_BOOLEAN_FALSE)
    {
        DDS_DataReaderProtocolStatus status;
        DDS_DataReaderProtocolStatus_initialize(&status);
        const DDS_InstanceHandle_t handle = DDS_Entity_get_instance_handle(DDS_DataWriter_as_entity(writer));
        EXPECT_EQ(DDS_DataReader_get_matched_publication_datareader_protocol_status_ex(reader, &status, &handle, clear),
                  DDS_RETCODE_OK);
        return status;
    }

    static DDS_DataWriterProtocolStatus subscriptionStatus(DDS_DataWriter *writer, DDS_DataReader *reader)
    {
        DDS_DataWriterProtocolStatus status;
        DDS_DataWriterProtocolStatus_initialize(&status);
        const DDS_InstanceHandle_t handle = DDS_Entity_get_instance_handle(DDS_DataReader_as_entity(reader));
        EXPECT_EQ(DDS_DataWriter_get_matched_subscription_datawriter_protocol_status_ex(writer, &status, &handle,
                                                                                        DDS_BOOLEAN_FALSE),
                  DDS_RETCODE_OK);
        return status;
    }

    static bool unknown(const DDS_SequenceNumber_t &sn)
    {
        return sn.high == DDS_SEQUENCE_NUMBER_UNKNOWN.high && sn.low == DDS_SEQUENCE_NUMBER_UNKNOWN.low;
    }

};

constexpr int kSamples = 40;  // past the writes after which a heartbeat goes with the data

// The fixture's reader takes everything; the stopped one holds two samples and refuses the third,
// which it keeps asking for. The writer's figures for each reader say so; every reader counts
// its own traffic.
TEST_F(ProtocolStatusTest, WriterFiguresDifferPerReaderAndReadersCountTheirTraffic)
{
    DDS_DataReader *stopped = createBoundedReader(2);
    ASSERT_NE(stopped, nullptr);
    DDS_DataWriter *writer = createWriter(2);
    ASSERT_NE(writer, nullptr);
    write(writer, kSamples);

    ASSERT_TRUE(waitUntil([&] { return readerStatus(reader_).received_sample_count >= kSamples; }, 20s));
    // The fast reader acknowledged everything; the stopped one keeps asking for the third sample,
    // so its figures pass the fast one's. (The fast reader may have asked once too: a heartbeat
    // sent by the event thread can overtake a sample still being handed over on the writing
    // thread.)
    ASSERT_TRUE(waitUntil([&] {
        const DDS_DataWriterProtocolStatus fast = subscriptionStatus(writer, reader_);
        const DDS_DataWriterProtocolStatus slow = subscriptionStatus(writer, stopped);
        return unknown(fast.first_unacknowledged_sample_sequence_number) &&
               slow.received_nack_count > fast.received_nack_count &&
               slow.pulled_sample_count > fast.pulled_sample_count;
    }, 20s));

    const DDS_DataWriterProtocolStatus fast = subscriptionStatus(writer, reader_);
    const DDS_DataWriterProtocolStatus slow = subscriptionStatus(writer, stopped);
    EXPECT_EQ(fast.pushed_sample_count, kSamples);
    EXPECT_EQ(slow.pushed_sample_count, kSamples);
    EXPECT_EQ(fast.pushed_sample_bytes, slow.pushed_sample_bytes);
    EXPECT_GT(fast.pushed_sample_bytes, 0);
    EXPECT_LT(fast.received_nack_count, slow.received_nack_count);
    EXPECT_LT(fast.pulled_sample_count, slow.pulled_sample_count);
    EXPECT_EQ(slow.first_unacknowledged_sample_sequence_number.high, 0);
    EXPECT_EQ(slow.first_unacknowledged_sample_sequence_number.low, 3u);
    EXPECT_GT(slow.received_nack_bytes, 0);
    EXPECT_GT(slow.pulled_sample_bytes, 0);
    EXPECT_GE(slow.sent_heartbeat_count, fast.sent_heartbeat_count);

    DDS_DataWriterProtocolStatus all;
    DDS_DataWriterProtocolStatus_initialize(&all);
    ASSERT_EQ(DDS_DataWriter_get_datawriter_protocol_status_ex(writer, &all, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    EXPECT_GE(all.received_nack_count, slow.received_nack_count);
    EXPECT_GE(all.received_ack_count, fast.received_ack_count + slow.received_ack_count);
    EXPECT_EQ(all.first_available_sample_sequence_number.low, 3u);  // the fast reader holds 1 and 2 too

    // Each sample is 12 octets: encapsulation, id and x.
    const DDS_DataReaderProtocolStatus taken = readerStatus(reader_);
    EXPECT_EQ(taken.received_sample_count, kSamples);
    EXPECT_EQ(taken.received_sample_bytes, 12 * kSamples);
    EXPECT_GT(taken.received_heartbeat_count, 0);
    EXPECT_EQ(taken.received_heartbeat_bytes, 32 * taken.received_heartbeat_count);
    EXPECT_EQ(taken.rejected_sample_count, 0);
    EXPECT_TRUE(unknown(taken.last_committed_sample_sequence_number));  // reader-wide: no writer's position

    const DDS_DataReaderProtocolStatus fromWriter = publicationStatus(reader_, writer);
    EXPECT_EQ(fromWriter.received_sample_count, kSamples);
    EXPECT_GT(fromWriter.received_heartbeat_count, 0);
    EXPECT_EQ(fromWriter.last_committed_sample_sequence_number.low, static_cast<DDS_UnsignedLong>(kSamples));
    EXPECT_EQ(fromWriter.last_available_sample_sequence_number.low, static_cast<DDS_UnsignedLong>(kSamples));
    EXPECT_EQ(fromWriter.uncommitted_sample_count, 0);

    const DDS_DataReaderProtocolStatus refused = publicationStatus(stopped, writer);
    EXPECT_GT(refused.rejected_sample_count, 0);
    EXPECT_GT(refused.sent_nack_count, 0);
    // Between a repair of the third sample and its refusal the reader is briefly past it.
    EXPECT_TRUE(waitUntil([&] { return publicationStatus(stopped, writer).last_committed_sample_sequence_number.low == 2u; },
                          20s));
}

// A plain read clears the changes and keeps the counts; a read with clear FALSE leaves the changes
// for the next reader of the status. The same holds per matched publication, on its own.
TEST_F(ProtocolStatusTest, ClearingResetsTheChangesOnly)
{
    DDS_DataWriter *writer = createWriter(1);
    ASSERT_NE(writer, nullptr);
    write(writer, 5);
    ASSERT_TRUE(waitUntil([&] { return readerStatus(reader_).received_sample_count >= 5; }, 20s));

    for (int i = 0; i < 2; ++i) {
        const DDS_DataReaderProtocolStatus kept = readerStatus(reader_, DDS_BOOLEAN_FALSE);
        EXPECT_EQ(kept.received_sample_count, 5);
        EXPECT_EQ(kept.received_sample_count_change, 5);
    }
    DDS_DataReaderProtocolStatus cleared;
    DDS_DataReaderProtocolStatus_initialize(&cleared);
    ASSERT_EQ(DDS_DataReader_get_datareader_protocol_status(reader_, &cleared), DDS_RETCODE_OK);
    EXPECT_EQ(cleared.received_sample_count_change, 5);
    const DDS_DataReaderProtocolStatus after = readerStatus(reader_);
    EXPECT_EQ(after.received_sample_count, 5);
    EXPECT_EQ(after.received_sample_count_change, 0);
    EXPECT_EQ(after.received_sample_bytes, 60);
    EXPECT_EQ(after.received_sample_bytes_change, 0);

    // The per-publication changes were not cleared by the reader-wide read.
    EXPECT_EQ(publicationStatus(reader_, writer, DDS_BOOLEAN_TRUE).received_sample_count_change, 5);
    EXPECT_EQ(publicationStatus(reader_, writer).received_sample_count_change, 0);

    write(writer, 3);
    ASSERT_TRUE(waitUntil([&] { return readerStatus(reader_).received_sample_count >= 8; }, 20s));
    const DDS_DataReaderProtocolStatus more = readerStatus(reader_);
    EXPECT_EQ(more.received_sample_count, 8);
    EXPECT_EQ(more.received_sample_count_change, 3);
    const DDS_DataReaderProtocolStatus morePerWriter = publicationStatus(reader_, writer);
    EXPECT_EQ(morePerWriter.received_sample_count, 8);
    EXPECT_EQ(morePerWriter.received_sample_count_change, 3);

    // The writer's figures for this reader clear on their own too.
    DDS_DataWriterProtocolStatus towards;
    DDS_DataWriterProtocolStatus_initialize(&towards);
    const DDS_InstanceHandle_t readerHandle = DDS_Entity_get_instance_handle(DDS_DataReader_as_entity(reader_));
    ASSERT_EQ(DDS_DataWriter_get_matched_subscription_datawriter_protocol_status(writer, &towards, &readerHandle),
              DDS_RETCODE_OK);
    EXPECT_EQ(towards.pushed_sample_count, 8);
    EXPECT_EQ(towards.pushed_sample_count_change, 8);
    EXPECT_EQ(subscriptionStatus(writer, reader_).pushed_sample_count_change, 0);
    EXPECT_EQ(subscriptionStatus(writer, reader_).pushed_sample_count, 8);
}

// The monitoring setters: the counters read as set from then on, with the given changes.
TEST_F(ProtocolStatusTest, SettersMoveTheCounters)
{
    DDS_DataWriter *writer = createWriter(1);
    ASSERT_NE(writer, nullptr);
    write(writer, 2);
    ASSERT_TRUE(waitUntil([&] { return readerStatus(reader_).received_sample_count >= 2; }, 20s));

    DDS_DataReaderProtocolStatus wanted = readerStatus(reader_);
    wanted.received_sample_count = 1000;
    wanted.received_sample_count_change = 7;
    wanted.sent_ack_count = 50;
    ASSERT_EQ(DDS_DataReader_set_datareader_protocol_statusT(reader_, &wanted), DDS_RETCODE_OK);
    DDS_DataReaderProtocolStatus now = readerStatus(reader_);
    EXPECT_EQ(now.received_sample_count, 1000);
    EXPECT_EQ(now.received_sample_count_change, 7);
    EXPECT_GE(now.sent_ack_count, 50);

    const DDS_InstanceHandle_t writerHandle = DDS_Entity_get_instance_handle(DDS_DataWriter_as_entity(writer));
    DDS_DataReaderProtocolStatus perWriter = publicationStatus(reader_, writer);
    perWriter.received_sample_count = 40;
    perWriter.received_sample_count_change = 0;
    ASSERT_EQ(DDS_DataReader_set_matched_publication_datareader_protocol_statusT(reader_, &perWriter, &writerHandle),
              DDS_RETCODE_OK);
    write(writer, 1);
    ASSERT_TRUE(waitUntil([&] { return readerStatus(reader_).received_sample_count >= 1001; }, 20s));
    perWriter = publicationStatus(reader_, writer);
    EXPECT_EQ(perWriter.received_sample_count, 41);
    EXPECT_EQ(perWriter.received_sample_count_change, 1);
}

// A reader's time-based filter keeps out the samples of an instance that come sooner than its
// minimum separation: the reader counts them (samples and octets) in its protocol figures and
// its cache figures, not per matched writer; the setter moves them like the others.
TEST_F(ProtocolStatusTest, FilteredSamplesAreCounted)
{
    DDS_DataReaderQos rq;
    DDS_DataReaderQos_initialize(&rq);
    DDS_Subscriber_get_default_datareader_qos(subscriber_, &rq);
    rq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    rq.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    rq.time_based_filter.minimum_separation.sec = 3600;
    rq.deadline.period = DDS_DURATION_INFINITE;
    DDS_DataReader *spaced =
            DDS_Subscriber_create_datareader(subscriber_, DDS_Topic_as_topicdescription(topic_), &rq, nullptr, 0);
    DDS_DataReaderQos_finalize(&rq);
    ASSERT_NE(spaced, nullptr);
    DDS_DataWriter *writer = createWriter(2);
    ASSERT_NE(writer, nullptr);
    write(writer, 3);  // one instance: the first is kept, the next two come too soon
    ASSERT_TRUE(waitUntil([&] { return readerStatus(spaced).filtered_sample_count == 2; }, 20s));
    const DDS_DataReaderProtocolStatus status = readerStatus(spaced, DDS_BOOLEAN_TRUE);
    EXPECT_EQ(status.filtered_sample_count_change, 2);
    EXPECT_GT(status.filtered_sample_bytes, 0);
    EXPECT_EQ(status.filtered_sample_bytes_change, status.filtered_sample_bytes);
    EXPECT_EQ(readerStatus(spaced).filtered_sample_count_change, 0);
    EXPECT_EQ(publicationStatus(spaced, writer).filtered_sample_count, 0);
    EXPECT_EQ(readerStatus(reader_).filtered_sample_count, 0);
    DDS_DataReaderCacheStatus cache;
    DDS_DataReaderCacheStatus_initialize(&cache);
    ASSERT_EQ(DDS_DataReader_get_datareader_cache_status(spaced, &cache), DDS_RETCODE_OK);
    EXPECT_EQ(cache.time_based_filter_dropped_sample_count, 2);
    EXPECT_EQ(cache.content_filter_dropped_sample_count, 0);
    EXPECT_EQ(cache.sample_count, 1);

    DDS_DataReaderProtocolStatus wanted = readerStatus(spaced);
    wanted.filtered_sample_count = 100;
    wanted.filtered_sample_count_change = 5;
    ASSERT_EQ(DDS_DataReader_set_datareader_protocol_statusT(spaced, &wanted), DDS_RETCODE_OK);
    write(writer, 1);
    ASSERT_TRUE(waitUntil([&] { return readerStatus(spaced).filtered_sample_count == 101; }, 20s));
    EXPECT_EQ(readerStatus(spaced).filtered_sample_count_change, 6);
}

// Bad arguments: BAD_PARAMETER with nothing done, whatever the form.
TEST_F(ProtocolStatusTest, BadArgumentsAreRefused)
{
    DDS_DataWriter *writer = createWriter(1);
    ASSERT_NE(writer, nullptr);
    const DDS_InstanceHandle_t writerHandle = DDS_Entity_get_instance_handle(DDS_DataWriter_as_entity(writer));
    // A valid handle that no matched writer has: the reader's own.
    const DDS_InstanceHandle_t notMatched = DDS_Entity_get_instance_handle(DDS_DataReader_as_entity(reader_));
    DDS_DataReaderProtocolStatus status;
    DDS_DataReaderProtocolStatus_initialize(&status);

    EXPECT_EQ(DDS_DataReader_get_datareader_protocol_status(nullptr, &status), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataReader_get_datareader_protocol_status_ex(reader_, nullptr, DDS_BOOLEAN_TRUE),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataReader_set_datareader_protocol_statusT(reader_, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataReader_set_datareader_protocol_statusT(nullptr, &status), DDS_RETCODE_BAD_PARAMETER);

    struct Case {
        DDS_DataReader *reader;
        DDS_DataReaderProtocolStatus *status;
        const DDS_InstanceHandle_t *handle;
    };
    const Case cases[] = {
            {nullptr, &status, &writerHandle},  {reader_, nullptr, &writerHandle},
            {reader_, &status, nullptr},        {reader_, &status, &DDS_HANDLE_NIL},
            {reader_, &status, &notMatched},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(DDS_DataReader_get_matched_publication_datareader_protocol_status(c.reader, c.status, c.handle),
                  DDS_RETCODE_BAD_PARAMETER);
        EXPECT_EQ(DDS_DataReader_get_matched_publication_datareader_protocol_status_ex(c.reader, c.status, c.handle,
                                                                                       DDS_BOOLEAN_FALSE),
                  DDS_RETCODE_BAD_PARAMETER);
        EXPECT_EQ(DDS_DataReader_set_matched_publication_datareader_protocol_statusT(c.reader, c.status, c.handle),
                  DDS_RETCODE_BAD_PARAMETER);
    }

    // The writer's matched-subscription form: an invalid handle is refused; one that is not a
    // matched reader reaches the core, which has no counters for it.
    DDS_DataWriterProtocolStatus towards;
    DDS_DataWriterProtocolStatus_initialize(&towards);
    EXPECT_EQ(DDS_DataWriter_get_matched_subscription_datawriter_protocol_status(writer, &towards, &DDS_HANDLE_NIL),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataWriter_get_matched_subscription_datawriter_protocol_status(writer, &towards, &writerHandle),
              DDS_RETCODE_ERROR);
}

// A reader created disabled reads zero: nothing was counted, and the core decides.
TEST_F(ProtocolStatusTest, DisabledReaderReadsZero)
{
    DDS_SubscriberQos sq;
    DDS_SubscriberQos_initialize(&sq);
    DDS_DomainParticipant_get_default_subscriber_qos(participant_, &sq);
    sq.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    DDS_Subscriber *subscriber = DDS_DomainParticipant_create_subscriber(participant_, &sq, nullptr, 0);
    DDS_SubscriberQos_finalize(&sq);
    ASSERT_NE(subscriber, nullptr);
    DDS_DataReader *reader = DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(topic_),
                                                              &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(reader, nullptr);
    const DDS_DataReaderProtocolStatus status = readerStatus(reader);
    EXPECT_EQ(status.received_sample_count, 0);
    EXPECT_EQ(status.received_heartbeat_count, 0);
    EXPECT_TRUE(unknown(status.first_available_sample_sequence_number));
}

}  // namespace
