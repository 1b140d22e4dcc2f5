// What a reliable writer's protocol settings make it do on the wire, seen through the public C API:
// the heartbeat period sets how often it asks a reader that lacks samples, the send window how
// many samples it has in flight, and a reader that answers without progressing is inactivated
// after the heartbeat retries. The reader that lacks samples here is a keep-all reader of one
// sample that never takes it: it refuses the others, and so never acknowledges them.
#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "../publication/publication_fixture.h"

namespace {

using namespace std::chrono_literals;
using pubtest::TwoParticipantsTest;
using pubtest::ShapeSample;
using pubtest::WriterQos;

constexpr DDS_Duration_t kShortBlock = {0, 50000000};  // 50 ms

DDS_Duration_t duration(std::chrono::milliseconds ms)
{
    return DDS_Duration_t{static_cast<DDS_Long>(ms.count() / 1000),
                          static_cast<DDS_UnsignedLong>((ms.count() % 1000) * 1000000)};
}

/* All three heartbeat periods of a writer at `period` (the fast and late-joiner ones may not be
 * longer than it). */
void setHeartbeats(DDS_DataWriterQos &qos, std::chrono::milliseconds period)
{
    DDS_RtpsReliableWriterProtocol_t &w = qos.protocol.rtps_reliable_writer;
    w.heartbeat_period = duration(period);
    w.fast_heartbeat_period = duration(period);
    w.late_joiner_heartbeat_period = duration(period);
}

class ReliabilityProtocolTest : public TwoParticipantsTest {
public:
    /* A reliable keep-last writer of 100 samples with the given settings. */
    DDS_DataWriter *makeWriter(const std::function<void(DDS_DataWriterQos &)> &setup)
    {
        WriterQos qos;
        EXPECT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher_, &qos.value), DDS_RETCODE_OK);
        qos.value.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.value.reliability.max_blocking_time = kShortBlock;
        qos.value.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
        qos.value.history.depth = 100;
        setup(qos.value);
        return createWriter(publisher_, shapeTopic_, &qos.value);
    }

    /* A reliable keep-all reader of the other participant; `setup` changes its QoS. */
    DDS_DataReader *makeReader(const std::function<void(DDS_DataReaderQos &)> &setup = {})
    {
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        EXPECT_EQ(DDS_Subscriber_get_default_datareader_qos(subscriber_, &qos), DDS_RETCODE_OK);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        if (setup) {
            setup(qos);
        }
        DDS_DataReader *reader = DDS_Subscriber_create_datareader(
                subscriber_, DDS_Topic_as_topicdescription(otherTopic_), &qos, nullptr, DDS_STATUS_MASK_NONE);
        DDS_DataReaderQos_finalize(&qos);
        return reader;
    }

    /* The reader that takes one sample and refuses the rest: reliable, keep all, one sample;
     * `setup` changes its reliable-reader protocol. */
    DDS_DataReader *makeStuckReader(const std::function<void(DDS_RtpsReliableReaderProtocol_t &)> &setup = {})
    {
        return makeReader([&](DDS_DataReaderQos &qos) {
            qos.resource_limits.max_samples = 1;
            qos.resource_limits.max_samples_per_instance = 1;
            qos.resource_limits.initial_samples = 1;
            if (setup) {
                setup(qos.protocol.rtps_reliable_reader);
            }
        });
    }

    /* Makes a stuck reader of the writer's topic, paired with the writer, and gives it the
     * sample it keeps, then the two it refuses. The kept sample is acknowledged before the two
     * go: an acknowledgment of it that a loaded machine delays past the retries would be
     * progress and make the reader active again, rightly. */
    void stickReader(DDS_DataWriter *writer, DDS_DataReader *&reader)
    {
        reader = makeStuckReader();
        ASSERT_NE(reader, nullptr);
        ASSERT_TRUE(paired(writer, reader));
        ASSERT_EQ(write(writer, 1), DDS_RETCODE_OK);
        const DDS_Duration_t acknowledged{10, 0};
        ASSERT_EQ(DDS_DataWriter_wait_for_acknowledgments(writer, &acknowledged), DDS_RETCODE_OK);
        for (int32_t id = 2; id <= 3; ++id) {
            ASSERT_EQ(write(writer, id), DDS_RETCODE_OK);
        }
    }

    static bool matched(DDS_DataWriter *writer, DDS_Long count = 1) { return pubtest::writerMatched(writer, count); }

    /* Waits until the writer and the reader are matched with each other and with nothing else,
     * on both sides. The endpoints of a case deleted just before stay matched on the other
     * participant until their disposal arrives: a wait for any match ends at once then, before
     * this writer knows this reader (a volatile reader is owed nothing written before that). */
    static bool paired(DDS_DataWriter *writer, DDS_DataReader *reader) { return pubtest::paired(writer, reader); }

    DDS_ReturnCode_t write(DDS_DataWriter *writer, int32_t id)
    {
        ShapeSample sample(*types_, id, "BLUE", id);
        return DDS_DataWriter_write_untyped_generalI(writer, nullptr, nullptr, sample.value, &DDS_HANDLE_NIL);
    }

    static DDS_LongLong heartbeats(DDS_DataWriter *writer)
    {
        DDS_DataWriterProtocolStatus s;
        DDS_DataWriterProtocolStatus_initialize(&s);
        EXPECT_EQ(DDS_DataWriter_get_datawriter_protocol_status(writer, &s), DDS_RETCODE_OK);
        return s.sent_heartbeat_count;
    }

    static DDS_LongLong acknowledgments(DDS_DataWriter *writer)
    {
        DDS_DataWriterProtocolStatus s;
        DDS_DataWriterProtocolStatus_initialize(&s);
        EXPECT_EQ(DDS_DataWriter_get_datawriter_protocol_status(writer, &s), DDS_RETCODE_OK);
        return s.received_ack_count;
    }

    static DDS_ReliableReaderActivityChangedStatus activity(DDS_DataWriter *writer)
    {
        DDS_ReliableReaderActivityChangedStatus s{};
        EXPECT_EQ(DDS_DataWriter_get_reliable_reader_activity_changed_status(writer, &s), DDS_RETCODE_OK);
        return s;
    }

    static DDS_LongLong nacks(DDS_DataWriter *writer)
    {
        DDS_DataWriterProtocolStatus s;
        DDS_DataWriterProtocolStatus_initialize(&s);
        EXPECT_EQ(DDS_DataWriter_get_datawriter_protocol_status(writer, &s), DDS_RETCODE_OK);
        return s.received_nack_count;
    }

    static DDS_DataWriterProtocolStatus protocolStatus(DDS_DataWriter *writer)
    {
        DDS_DataWriterProtocolStatus s;
        DDS_DataWriterProtocolStatus_initialize(&s);
        EXPECT_EQ(DDS_DataWriter_get_datawriter_protocol_status(writer, &s), DDS_RETCODE_OK);
        return s;
    }

    static DDS_LongLong received(DDS_DataReader *reader)
    {
        DDS_DataReaderProtocolStatus s;
        DDS_DataReaderProtocolStatus_initialize(&s);
        EXPECT_EQ(DDS_DataReader_get_datareader_protocol_status(reader, &s), DDS_RETCODE_OK);
        return s.received_sample_count;
    }

    /* What a writer with the given heartbeat period hears (`count`) from a stuck reader with the
     * given protocol, after its samples and first repairs went, over `span`; or, with `until`,
     * until it heard that many (within 30 s), with the time that took in `took`. */
    DDS_LongLong hear(std::chrono::milliseconds period,
                      const std::function<void(DDS_RtpsReliableReaderProtocol_t &)> &setup,
                      DDS_LongLong (*count)(DDS_DataWriter *), std::chrono::milliseconds span,
                      DDS_LongLong until = 0, std::chrono::milliseconds *took = nullptr,
                      const std::function<void(DDS_DataWriterQos &)> &writerSetup = {})
    {
        DDS_DataWriter *writer = makeWriter([&](DDS_DataWriterQos &q) {
            setHeartbeats(q, period);
            if (writerSetup) {
                writerSetup(q);
            }
        });
        EXPECT_NE(writer, nullptr);
        DDS_DataReader *reader = makeStuckReader(setup);
        EXPECT_NE(reader, nullptr);
        if (writer == nullptr || reader == nullptr || !paired(writer, reader)) {
            ADD_FAILURE() << "no match";
            return -1;
        }
        for (int32_t id = 1; id <= 3; ++id) {
            EXPECT_EQ(write(writer, id), DDS_RETCODE_OK);
        }
        std::this_thread::sleep_for(200ms);
        const DDS_LongLong before = count(writer);
        if (until > 0) {
            const auto start = std::chrono::steady_clock::now();
            EXPECT_TRUE(testsupport::waitUntil([&] { return count(writer) - before >= until; }, 30s, 5ms));
            if (took != nullptr) {
                *took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            }
        } else {
            std::this_thread::sleep_for(span);
        }
        const DDS_LongLong heard = count(writer) - before;
        EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reader), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher_, writer), DDS_RETCODE_OK);
        return heard;
    }

};

/* Two writers that differ only in their heartbeat period, asking the same reader that lacks
 * their samples over the same time: the one of 20 ms sends many times the heartbeats of the one
 * of 2 s (compared by ratio: a loaded machine stretches the short period, not the count of the
 * long one). Their repairs go without a heartbeat, so that only the period's heartbeats are
 * counted (the stuck reader answers each repair's heartbeat with a request and refuses the
 * repair again: on a loaded machine those exchanges made the long period's count). Before, both
 * ran a fixed 100 ms period and sent the same count. A period changed by set_qos takes effect;
 * an out-of-range one is refused and changes nothing. */
TEST_F(ReliabilityProtocolTest, HeartbeatsFollowThePeriod)
{
    const auto writerWith = [&](std::chrono::milliseconds period) {
        return makeWriter([&](DDS_DataWriterQos &q) {
            setHeartbeats(q, period);
            q.protocol.rtps_reliable_writer.disable_repair_piggyback_heartbeat = DDS_BOOLEAN_TRUE;
        });
    };
    DDS_DataWriter *fast = writerWith(20ms);
    DDS_DataWriter *slow = writerWith(2000ms);
    ASSERT_NE(fast, nullptr);
    ASSERT_NE(slow, nullptr);
    DDS_DataReader *stuck = makeStuckReader();
    ASSERT_NE(stuck, nullptr);
    ASSERT_TRUE(matched(fast));
    ASSERT_TRUE(matched(slow));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        DDS_SubscriptionMatchedStatus s;
        return DDS_DataReader_get_subscription_matched_status(stuck, &s) == DDS_RETCODE_OK && s.current_count >= 2;
    }));
    /* The reader keeps the fast writer's first sample and refuses the rest: a reader that has
     * acknowledged a writer's changes has its repairs paced by time, one that never did by the
     * writer's heartbeat period, so which writer's sample it kept decides how often the other
     * repairs it. The fast one's goes first. */
    for (int32_t id = 1; id <= 3; ++id) {
        ASSERT_EQ(write(fast, id), DDS_RETCODE_OK);
    }
    ASSERT_TRUE(testsupport::waitUntil([&] {
        DDS_DataReaderCacheStatus cache{};
        return DDS_DataReader_get_datareader_cache_status(stuck, &cache) == DDS_RETCODE_OK && cache.sample_count >= 1;
    }));
    for (int32_t id = 1; id <= 3; ++id) {
        ASSERT_EQ(write(slow, 10 + id), DDS_RETCODE_OK);
    }
    std::this_thread::sleep_for(300ms);  // the samples and their first repairs went
    const DDS_LongLong fastBefore = heartbeats(fast);
    const DDS_LongLong slowBefore = heartbeats(slow);
    const auto watched = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(2000ms);
    const DDS_LongLong fastCount = heartbeats(fast) - fastBefore;
    const DDS_LongLong slowCount = heartbeats(slow) - slowBefore;
    /* A loaded machine may stretch the 2 s watched: the long period's bound goes with it. */
    const auto periods = 1 + (std::chrono::steady_clock::now() - watched) / 2000ms;
    EXPECT_GE(fastCount, 10 * std::max<DDS_LongLong>(slowCount, 1))
            << "20 ms: " << fastCount << " heartbeats, 2 s: " << slowCount;
    EXPECT_LE(slowCount, 4 * periods) << "a 2 s period over " << periods - 1 << " periods";

    /* Out of range: refused, the writer keeps its settings. */
    WriterQos qos;
    ASSERT_EQ(DDS_DataWriter_get_qos(slow, &qos.value), DDS_RETCODE_OK);
    qos.value.protocol.rtps_reliable_writer.heartbeat_period = DDS_Duration_t{0, 0};
    EXPECT_EQ(DDS_DataWriter_set_qos(slow, &qos.value), DDS_RETCODE_INCONSISTENT_POLICY);
    ASSERT_EQ(DDS_DataWriter_get_qos(slow, &qos.value), DDS_RETCODE_OK);
    EXPECT_EQ(qos.value.protocol.rtps_reliable_writer.heartbeat_period.sec, 2);
    /* 2 s down to 20 ms by set_qos. */
    setHeartbeats(qos.value, 20ms);
    ASSERT_EQ(DDS_DataWriter_set_qos(slow, &qos.value), DDS_RETCODE_OK);
    const DDS_LongLong changedBefore = heartbeats(slow);
    std::this_thread::sleep_for(1000ms);
    EXPECT_GE(heartbeats(slow) - changedBefore, 3 * std::max<DDS_LongLong>(slowCount, 1));
}

/* A wait for acknowledgments asks the readers that have not acknowledged, also one that was just
 * sent a heartbeat of its own that asks nothing (the final one answering its first ACKNACK, which
 * comes about when the writer and reader match): a reader that has everything does not answer
 * such a heartbeat. The heartbeat period is a minute, so only the ask makes the wait end; before,
 * the reader was left out until the next period and each wait timed out. */
TEST_F(ReliabilityProtocolTest, AWaitForAcknowledgmentsAsksAReaderJustSentAFinalHeartbeat)
{
    for (const DDS_DurabilityQosPolicyKind durability : {DDS_TRANSIENT_LOCAL_DURABILITY_QOS, DDS_VOLATILE_DURABILITY_QOS}) {
        SCOPED_TRACE(durability);
        DDS_DataWriter *writer = makeWriter([&](DDS_DataWriterQos &q) {
            setHeartbeats(q, 60000ms);
            q.durability.kind = durability;
            q.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        });
        ASSERT_NE(writer, nullptr);
        DDS_DataReader *reader = makeReader();
        ASSERT_NE(reader, nullptr);
        ASSERT_TRUE(paired(writer, reader));
        const DDS_Duration_t wait = {20, 0};
        for (int32_t id = 1; id <= 3; ++id) {
            ASSERT_EQ(write(writer, id), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(writer, &wait), DDS_RETCODE_OK) << "sample " << id;
        }
        EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reader), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher_, writer), DDS_RETCODE_OK);
    }
}

/* A send window of two samples: with a reader that does not acknowledge, two samples wait for
 * acknowledgments and the next write waits for room and times out; without a window the writer
 * writes on. The writer's protocol status reports the window. */
TEST_F(ReliabilityProtocolTest, TheSendWindowLimitsTheSamplesInFlight)
{
    struct Case {
        const char *name;
        DDS_Long window;
        int maxWritten;  // writes that succeed at most (of ten)
    };
    for (const Case &c : {Case{"window of 2", 2, 3}, Case{"no window", DDS_LENGTH_UNLIMITED, 10}}) {
        SCOPED_TRACE(c.name);
        DDS_DataWriter *writer = makeWriter([&](DDS_DataWriterQos &q) {
            setHeartbeats(q, 50ms);
            q.protocol.rtps_reliable_writer.min_send_window_size = c.window;
            q.protocol.rtps_reliable_writer.max_send_window_size = c.window;
        });
        ASSERT_NE(writer, nullptr);
        DDS_DataReader *reader = makeStuckReader();
        ASSERT_NE(reader, nullptr);
        ASSERT_TRUE(paired(writer, reader));
        int written = 0;
        int timedOut = 0;
        for (int32_t id = 1; id <= 10; ++id) {
            const DDS_ReturnCode_t rc = write(writer, id);
            written += rc == DDS_RETCODE_OK ? 1 : 0;
            timedOut += rc == DDS_RETCODE_TIMEOUT ? 1 : 0;
        }
        EXPECT_LE(written, c.maxWritten);
        EXPECT_GE(written, c.window > 0 ? c.window : 10);
        EXPECT_EQ(written + timedOut, 10);
        DDS_DataWriterProtocolStatus status;
        DDS_DataWriterProtocolStatus_initialize(&status);
        ASSERT_EQ(DDS_DataWriter_get_datawriter_protocol_status(writer, &status), DDS_RETCODE_OK);
        EXPECT_EQ(status.send_window_size, c.window > 0 ? c.window : -1);
        EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reader), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher_, writer), DDS_RETCODE_OK);
    }
}

/* The reader-activity status counts the writer's matched reliable readers as they match and go,
 * each read giving the change since the read before; a best-effort reader is not counted.
 * Before, the counts moved only when a reader became inactive or active again: a writer with a
 * reliable reader reported none active. */
TEST_F(ReliabilityProtocolTest, TheActivityStatusCountsTheMatchedReliableReaders)
{
    DDS_DataWriter *writer = makeWriter([](DDS_DataWriterQos &) {});
    ASSERT_NE(writer, nullptr);
    DDS_DataReader *reliable = makeReader();
    ASSERT_NE(reliable, nullptr);
    ASSERT_TRUE(paired(writer, reliable));
    DDS_ReliableReaderActivityChangedStatus s = activity(writer);
    EXPECT_EQ(s.active_count, 1);
    EXPECT_EQ(s.active_count_change, 1);
    EXPECT_EQ(s.inactive_count, 0);
    EXPECT_EQ(activity(writer).active_count_change, 0);

    DDS_DataReader *bestEffort =
            makeReader([](DDS_DataReaderQos &q) { q.reliability.kind = DDS_BEST_EFFORT_RELIABILITY_QOS; });
    ASSERT_NE(bestEffort, nullptr);
    ASSERT_TRUE(matched(writer, 2));
    s = activity(writer);
    EXPECT_EQ(s.active_count, 1);
    EXPECT_EQ(s.active_count_change, 0);

    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reliable), DDS_RETCODE_OK);
    DDS_Long changes = 0;  // over every read until the reader is gone
    EXPECT_TRUE(testsupport::waitUntil([&] {
        s = activity(writer);
        changes += s.active_count_change;
        return s.active_count == 0;
    }));
    EXPECT_EQ(changes, -1);
    EXPECT_EQ(s.inactive_count, 0);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber_, bestEffort), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher_, writer), DDS_RETCODE_OK);
}

/* A reader that answers every heartbeat but never acknowledges anything new: a writer that
 * inactivates non-progressing readers does so after its heartbeat retries (the reader-activity
 * status counts it) and stops sending it heartbeats; one that does not keeps the reader active
 * and keeps asking. */
TEST_F(ReliabilityProtocolTest, ANonProgressingReaderIsInactivatedAfterTheRetries)
{
    for (const bool inactivate : {true, false}) {
        SCOPED_TRACE(inactivate ? "inactivating" : "not inactivating");
        DDS_DataWriter *writer = makeWriter([&](DDS_DataWriterQos &q) {
            setHeartbeats(q, 100ms);
            q.protocol.rtps_reliable_writer.max_heartbeat_retries = 20;
            q.protocol.rtps_reliable_writer.inactivate_nonprogressing_readers =
                    inactivate ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
            /* Only the period's heartbeats count: not those with the repairs the reader asks
             * for every NACK period. */
            q.protocol.rtps_reliable_writer.disable_repair_piggyback_heartbeat = DDS_BOOLEAN_TRUE;
        });
        ASSERT_NE(writer, nullptr);
        DDS_DataReader *reader = nullptr;
        ASSERT_NO_FATAL_FAILURE(stickReader(writer, reader));
        const bool inactivated = testsupport::waitUntil([&] { return activity(writer).inactive_count == 1; },
                                                        inactivate ? 20s : 3s);
        EXPECT_EQ(inactivated, inactivate);
        std::this_thread::sleep_for(100ms);
        /* Fifteen periods: a loaded machine delays some of the writer's heartbeats. An inactive
         * reader hears one every 2 s (as long as its retries took): one within the watch, or
         * one more for each 2 s a loaded machine stretched it by. */
        const DDS_LongLong before = heartbeats(writer);
        const auto watchFrom = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(1500ms);
        const DDS_LongLong sent = heartbeats(writer) - before;
        const auto watched = std::chrono::steady_clock::now() - watchFrom;
        if (inactivate) {
            const DDS_ReliableReaderActivityChangedStatus now = activity(writer);
            EXPECT_LE(sent, 1 + watched / 2s) << "heartbeats to an inactive reader";
            DDS_DataWriterProtocolStatus protocol;
            DDS_DataWriterProtocolStatus_initialize(&protocol);
            EXPECT_EQ(DDS_DataWriter_get_datawriter_protocol_status(writer, &protocol), DDS_RETCODE_OK);
            EXPECT_EQ(now.active_count, 0) << "inactive " << now.inactive_count << ", changes "
                                           << now.active_count_change << "/" << now.inactive_count_change
                                           << ", acknowledgments " << protocol.received_ack_count
                                           << ", first unacknowledged "
                                           << protocol.first_unacknowledged_sample_sequence_number.low;
        } else {
            EXPECT_GE(sent, 5) << "heartbeats to a reader that answers";
        }
        EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reader), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher_, writer), DDS_RETCODE_OK);
    }
}


/* A volatile writer lets go of the changes only an inactive reader lacks, and its next heartbeat
 * to that reader says they are gone; the reader's answer then acknowledges them without having
 * taken anything. That is no progress: the stuck reader stays inactive. Before, the answer
 * counted as progress and the reader was active again, to hold up the writer through its
 * retries once more at the next write. */
TEST_F(ReliabilityProtocolTest, AStuckReaderStaysInactiveWhenTheWriterLetsGoOfWhatItLacks)
{
    DDS_DataWriter *writer = makeWriter([](DDS_DataWriterQos &q) {
        setHeartbeats(q, 100ms);
        q.protocol.rtps_reliable_writer.max_heartbeat_retries = 3;
        q.protocol.rtps_reliable_writer.inactivate_nonprogressing_readers = DDS_BOOLEAN_TRUE;
    });
    ASSERT_NE(writer, nullptr);
    DDS_DataReader *reader = nullptr;
    ASSERT_NO_FATAL_FAILURE(stickReader(writer, reader));
    ASSERT_TRUE(testsupport::waitUntil([&] { return activity(writer).inactive_count == 1; }, 20s));
    /* The heartbeat that tells the reader the changes are gone, and its answer. */
    EXPECT_TRUE(testsupport::waitUntil(
            [&] { return protocolStatus(writer).first_unacknowledged_sample_sequence_number.low != 2; }, 10s))
            << "no answer to the heartbeat that says the changes are gone";
    const DDS_ReliableReaderActivityChangedStatus now = activity(writer);
    EXPECT_EQ(now.active_count, 0);
    EXPECT_EQ(now.inactive_count, 1);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reader), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher_, writer), DDS_RETCODE_OK);
}


/* A writer heartbeating every 20 ms at a stuck reader: a reader with a heartbeat response delay
 * of 400 ms answers the heartbeats that came within it once, after it; one with a heartbeat
 * suppression of 400 ms answers one and leaves those of the next 400 ms unanswered. Either way
 * the writer hears a fraction of what it hears from a reader that answers each at once (the
 * default suppression keeps answering each: a writer waiting for acknowledgments asks again
 * within milliseconds when an answer went missing). Before, the suppression was read by
 * nothing. */
TEST_F(ReliabilityProtocolTest, AReaderAnswersHeartbeatsAsItsProtocolSays)
{
    const DDS_Duration_t d400 = duration(400ms);
    const DDS_LongLong atOnce = hear(20ms, {}, acknowledgments, 1600ms);
    struct Case {
        const char *name;
        std::function<void(DDS_RtpsReliableReaderProtocol_t &)> setup;
    };
    for (const Case &c : {Case{"response delay 400 ms",
                               [&](DDS_RtpsReliableReaderProtocol_t &r) {
                                   r.min_heartbeat_response_delay = d400;
                                   r.max_heartbeat_response_delay = d400;
                               }},
                          Case{"suppression 400 ms",
                               [&](DDS_RtpsReliableReaderProtocol_t &r) { r.heartbeat_suppression_duration = d400; }}}) {
        SCOPED_TRACE(c.name);
        const DDS_LongLong heard = hear(20ms, c.setup, acknowledgments, 1600ms);
        EXPECT_LE(heard, 8) << "answers over 1.6 s";
        /* A loaded machine may have stretched the writer's period in the first run: the reader
         * that answers at once is heard again right after, and the better run counts. */
        DDS_LongLong best = atOnce;
        if (best < 3 * std::max<DDS_LongLong>(heard, 1)) {
            best = std::max(best, hear(20ms, {}, acknowledgments, 1600ms));
        }
        EXPECT_GE(best, 3 * std::max<DDS_LongLong>(heard, 1)) << "at once: " << best << ", here: " << heard;
    }
    /* The default suppression answers as a suppression of none does (before, the default came
     * out of its time conversion a nanosecond short, was taken for a setting of 62.5 ms, and a
     * reader answered about one heartbeat in three here). */
    const DDS_LongLong none = hear(
            20ms, [](DDS_RtpsReliableReaderProtocol_t &r) { r.heartbeat_suppression_duration = DDS_Duration_t{0, 0}; },
            acknowledgments, 1600ms);
    /* A loaded machine stretches the writer's period in one run and not in another: the default
     * is heard once more right after, and the run nearer to the same load counts. */
    const DDS_LongLong again = hear(20ms, {}, acknowledgments, 1600ms);
    EXPECT_GE(3 * std::max(atOnce, again), 2 * none) << "default: " << atOnce << " and " << again << ", none: " << none;
}

/* A stuck reader lacks the samples it refused: with a NACK period of 20 ms it asks for them
 * every 20 ms by itself; with the default of 5 s it asks only when the writer's heartbeats ask it
 * (a handful after the writes, then one every 2 s; compared by ratio, as above, over the time the
 * first took for 20 requests: a fixed 1.6 s saw 4 requests on a loaded machine). Before, the NACK
 * period was read by nothing and both asked as often. */
TEST_F(ReliabilityProtocolTest, AReaderThatLacksSamplesAsksEveryNackPeriod)
{
    /* Repairs go without a heartbeat: one would draw an answer from the stuck reader, which
     * refuses the repair again, and so on, a request every few milliseconds whatever its NACK
     * period (on a loaded machine that exchange alone made half the requests counted). */
    const auto noPiggyback = [](DDS_DataWriterQos &q) {
        q.protocol.rtps_reliable_writer.disable_repair_piggyback_heartbeat = DDS_BOOLEAN_TRUE;
    };
    std::chrono::milliseconds took{0};
    const DDS_LongLong periodic =
            hear(2000ms, [](DDS_RtpsReliableReaderProtocol_t &r) { r.nack_period = duration(20ms); }, nacks, 0ms,
                 20, &took, noPiggyback);
    EXPECT_GE(periodic, 20) << "requests every 20 ms";
    const DDS_LongLong byDefault = hear(2000ms, {}, nacks, std::max(took, 200ms), 0, nullptr, noPiggyback);
    EXPECT_GE(periodic, 2 * std::max<DDS_LongLong>(byDefault, 1))
            << "5 s: " << byDefault << ", 20 ms: " << periodic << " in " << took.count() << " ms";
}

/* A writer and a reader that both do without positive acknowledgments: the reader answers none of
 * the writer's heartbeats (it would only ask for what it lacks), every sample arrives, and the
 * writer counts its samples acknowledged once the keep duration (300 ms here) passed since it
 * wrote them, so waiting for acknowledgments takes about that long. When only one of them does
 * without, the reader acknowledges as usual. Before, disable_positive_acks was read by nothing. */
TEST_F(ReliabilityProtocolTest, PositiveAcknowledgmentsCanBeDisabled)
{
    struct Case {
        const char *name;
        bool writer;
        bool reader;
    };
    for (const Case &c : {Case{"both", true, true}, Case{"writer only", true, false}, Case{"reader only", false, true}}) {
        SCOPED_TRACE(c.name);
        const bool ackless = c.writer && c.reader;
        DDS_DataWriter *writer = makeWriter([&](DDS_DataWriterQos &q) {
            setHeartbeats(q, 20ms);
            q.protocol.disable_positive_acks = c.writer ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
            DDS_RtpsReliableWriterProtocol_t &w = q.protocol.rtps_reliable_writer;
            w.disable_positive_acks_enable_adaptive_sample_keep_duration = DDS_BOOLEAN_FALSE;
            w.disable_positive_acks_min_sample_keep_duration = duration(300ms);
        });
        ASSERT_NE(writer, nullptr);
        DDS_DataReader *reader = makeReader([&](DDS_DataReaderQos &qos) {
            qos.protocol.disable_positive_acks = c.reader ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        });
        ASSERT_NE(reader, nullptr);
        ASSERT_TRUE(paired(writer, reader));
        /* The reader's first ACKNACK, telling the writer it knows it (on a loaded machine it can
         * come well after the pairing), and a little more for a second one on its heels. */
        EXPECT_TRUE(testsupport::waitUntil([&] { return acknowledgments(writer) >= 1; }, 10s));
        std::this_thread::sleep_for(100ms);
        const DDS_LongLong positiveBefore = acknowledgments(writer) - nacks(writer);
        const auto start = std::chrono::steady_clock::now();
        for (int32_t id = 1; id <= 5; ++id) {
            ASSERT_EQ(write(writer, id), DDS_RETCODE_OK);
        }
        const DDS_Duration_t wait{10, 0};
        EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(writer, &wait), DDS_RETCODE_OK);
        const auto waited = std::chrono::steady_clock::now() - start;
        const DDS_LongLong positive = acknowledgments(writer) - nacks(writer) - positiveBefore;
        EXPECT_TRUE(testsupport::waitUntil(
                [&] {
                    DDS_DataReaderProtocolStatus s;
                    DDS_DataReaderProtocolStatus_initialize(&s);
                    return DDS_DataReader_get_datareader_protocol_status(reader, &s) == DDS_RETCODE_OK &&
                           s.received_sample_count >= 5;
                },
                10s));
        if (ackless) {
            EXPECT_EQ(positive, 0) << "positive acknowledgments";
            EXPECT_GE(waited, 250ms) << "acknowledged before the keep duration passed";
        } else {
            EXPECT_GE(positive, 1) << "positive acknowledgments";
        }
        EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reader), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher_, writer), DDS_RETCODE_OK);
    }
}

/* A writer whose reader does without positive acknowledgments keeps its writes the minimum
 * separation apart (sleeping, or spinning with spin wait): four writes take at least three
 * separations. A writer whose reader acknowledges is not paced. Before, the separation and the
 * spin-wait flag were read by nothing. */
TEST_F(ReliabilityProtocolTest, WritesWithoutPositiveAcknowledgmentsKeepTheirSeparation)
{
    struct Case {
        const char *name;
        bool ackless;
        bool spin;
    };
    constexpr auto kSeparation = 300ms;
    constexpr int32_t kWrites = 4;
    for (const Case &c : {Case{"sleeping", true, false}, Case{"spinning", true, true}, Case{"acknowledged", false, false}}) {
        SCOPED_TRACE(c.name);
        DDS_DataWriter *writer = makeWriter([&](DDS_DataWriterQos &q) {
            q.protocol.disable_positive_acks = DDS_BOOLEAN_TRUE;
            DDS_RtpsReliableWriterProtocol_t &w = q.protocol.rtps_reliable_writer;
            w.disable_positive_acks_sample_min_separation = duration(kSeparation);
            w.disable_positive_acks_enable_spin_wait = c.spin ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        });
        ASSERT_NE(writer, nullptr);
        DDS_DataReader *reader = makeReader([&](DDS_DataReaderQos &qos) {
            qos.protocol.disable_positive_acks = c.ackless ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        });
        ASSERT_NE(reader, nullptr);
        ASSERT_TRUE(paired(writer, reader));
        const auto start = std::chrono::steady_clock::now();
        for (int32_t id = 1; id <= kWrites; ++id) {
            ASSERT_EQ(write(writer, id), DDS_RETCODE_OK);
        }
        const auto took = std::chrono::steady_clock::now() - start;
        if (c.ackless) {
            EXPECT_GE(took, (kWrites - 1) * kSeparation);
        } else {
            EXPECT_LT(took, (kWrites - 1) * kSeparation);
        }
        EXPECT_TRUE(testsupport::waitUntil([&] { return received(reader) >= kWrites; }, 10s));
        EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reader), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher_, writer), DDS_RETCODE_OK);
    }
}

/* The heartbeat that follows a writer's repairs: a stuck reader asking every 20 ms draws repairs,
 * each followed by a heartbeat, so the writer sends several times the heartbeats per request of
 * one that disables that piggyback heartbeat and only heartbeats at its own pace (2 s). Each
 * case runs until the writer heard 10 requests (bounded), not for a fixed time: on a loaded
 * machine the reader's 20 ms asked 4 times in 1.6 s. Before, disable_repair_piggyback_heartbeat
 * was read by nothing. */
TEST_F(ReliabilityProtocolTest, RepairsGoWithoutAHeartbeatWhenDisabled)
{
    constexpr DDS_LongLong kRequests = 10;
    DDS_LongLong sent[2] = {0, 0};
    DDS_LongLong asked[2] = {0, 0};
    for (const bool disabled : {false, true}) {
        SCOPED_TRACE(disabled ? "disabled" : "enabled");
        DDS_DataWriter *writer = makeWriter([&](DDS_DataWriterQos &q) {
            setHeartbeats(q, 2000ms);
            q.protocol.rtps_reliable_writer.disable_repair_piggyback_heartbeat =
                    disabled ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        });
        ASSERT_NE(writer, nullptr);
        DDS_DataReader *reader =
                makeStuckReader([](DDS_RtpsReliableReaderProtocol_t &r) { r.nack_period = duration(20ms); });
        ASSERT_NE(reader, nullptr);
        // The reader knows the writer too: samples it dropped before would be announced only by
        // the next periodic heartbeat, 2 s away, and it would ask for nothing meanwhile.
        ASSERT_TRUE(paired(writer, reader));
        for (int32_t id = 1; id <= 3; ++id) {
            ASSERT_EQ(write(writer, id), DDS_RETCODE_OK);
        }
        std::this_thread::sleep_for(200ms);
        const DDS_LongLong before = heartbeats(writer);
        const DDS_LongLong nacksBefore = nacks(writer);
        EXPECT_TRUE(testsupport::waitUntil([&] { return nacks(writer) - nacksBefore >= kRequests; }, 30s, 5ms))
                << "requests that draw repairs";
        sent[disabled ? 1 : 0] = heartbeats(writer) - before;
        asked[disabled ? 1 : 0] = std::max<DDS_LongLong>(nacks(writer) - nacksBefore, 1);
        EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reader), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher_, writer), DDS_RETCODE_OK);
    }
    // Heartbeats per request: with the piggyback at least twice those without.
    EXPECT_GE(sent[0] * asked[1], 2 * std::max<DDS_LongLong>(sent[1], 1) * asked[0])
            << "with: " << sent[0] << " for " << asked[0] << " requests, without: " << sent[1] << " for " << asked[1];
}

/* A writer that does not push on write sends its samples to a reliable reader only as it asks
 * for them: every sample arrives, all of them pulled (repairs) and none pushed; a writer that
 * pushes sends them all at the write. A best-effort reader, which never asks, is still sent
 * them at the write. The heartbeat period is long, so the periodic heartbeat plays no part.
 * Before, push_on_write was read by nothing and every writer pushed. */
TEST_F(ReliabilityProtocolTest, AWriterThatDoesNotPushSendsWhatReadersAskFor)
{
    struct Case {
        const char *name;
        bool push;
        DDS_ReliabilityQosPolicyKind reader;
    };
    constexpr int32_t kSamples = 20;
    for (const Case &c : {Case{"push, reliable reader", true, DDS_RELIABLE_RELIABILITY_QOS},
                          Case{"pull, reliable reader", false, DDS_RELIABLE_RELIABILITY_QOS},
                          Case{"pull, best-effort reader", false, DDS_BEST_EFFORT_RELIABILITY_QOS}}) {
        SCOPED_TRACE(c.name);
        DDS_DataWriter *writer = makeWriter([&](DDS_DataWriterQos &q) {
            setHeartbeats(q, 10000ms);
            q.protocol.push_on_write = c.push ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        });
        ASSERT_NE(writer, nullptr);
        DDS_DataReader *reader = makeReader([&](DDS_DataReaderQos &qos) { qos.reliability.kind = c.reader; });
        ASSERT_NE(reader, nullptr);
        ASSERT_TRUE(paired(writer, reader));
        const DDS_DataWriterProtocolStatus before = protocolStatus(writer);
        for (int32_t id = 1; id <= kSamples; ++id) {
            ASSERT_EQ(write(writer, id), DDS_RETCODE_OK);
        }
        EXPECT_TRUE(testsupport::waitUntil([&] { return received(reader) >= kSamples; }, 20s))
                << "received " << received(reader);
        const DDS_DataWriterProtocolStatus after = protocolStatus(writer);
        const DDS_LongLong pushed = after.pushed_sample_count - before.pushed_sample_count;
        const DDS_LongLong pulled = after.pulled_sample_count - before.pulled_sample_count;
        if (c.push || c.reader == DDS_BEST_EFFORT_RELIABILITY_QOS) {
            EXPECT_GE(pushed, kSamples);
        } else {
            EXPECT_EQ(pushed, 0);
            EXPECT_GE(pulled, kSamples);
        }
        if (c.push) {
            EXPECT_LT(pulled, kSamples);
        }
        EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reader), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher_, writer), DDS_RETCODE_OK);
    }
}

}  // namespace
