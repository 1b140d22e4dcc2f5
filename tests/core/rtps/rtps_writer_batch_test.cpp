// A batching engine writer on the wire: what a batch holds, when it goes out, how it is split
// into messages, the source timestamps its changes carry, and what waits for it (keep-all
// blocking, acknowledgment waits, heartbeats, closing).
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "event/event_thread.h"
#include "rtps/rtps_endpoint.h"
#include "rtps/rtps_message.h"
#include "rtps_writer_test_host.h"
#include "test_support.h"

using namespace vox;
using namespace vox::rtps;
using namespace std::chrono_literals;
using writertest::kReader;
using writertest::readerLocator;

namespace {

// One DATA or DATA_FRAG the writer sent, with the source timestamp in force for it.
struct SentChange {
    SequenceNumber sn = 0;
    Time timestamp{};
    bool fragment = false;
};

// Keeps every message the writer sends, parsed.
class MessageHost : public EndpointHost, public SubmessageVisitor {
public:
    explicit MessageHost(std::size_t messageSizeMax = 65000) : events_("batch-writer"), sizeMax_(messageSizeMax)
    {
        prefix_.fill(1);
    }
    const GuidPrefix &hostPrefix() const override { return prefix_; }
    event::EventThread &events() override { return events_; }
    std::size_t messageSizeMax() const override { return sizeMax_; }
    void sendMessage(const std::vector<netio::Locator> &, const uint8_t *data, std::size_t size, int32_t) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        EXPECT_LE(size, sizeMax_);
        messages_.emplace_back();
        parseMessage(data, size, *this);
    }
    void onData(const ReceiveContext &ctx, const DataSubmessage &m) override
    {
        messages_.back().push_back(SentChange{m.writerSn, ctx.timestamp, false});
    }
    void onDataFrag(const ReceiveContext &ctx, const DataFragSubmessage &m) override
    {
        messages_.back().push_back(SentChange{m.writerSn, ctx.timestamp, true});
    }
    void onHeartbeat(const ReceiveContext &, const HeartbeatSubmessage &m) override { heartbeats_.push_back(m); }

    // The messages that carried data, as the sequence numbers in each.
    std::vector<std::vector<SequenceNumber>> dataMessages()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::vector<SequenceNumber>> out;
        for (const auto &message : messages_) {
            if (message.empty()) {
                continue;
            }
            out.emplace_back();
            for (const auto &change : message) {
                out.back().push_back(change.sn);
            }
        }
        return out;
    }
    std::vector<SentChange> changes()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<SentChange> out;
        for (const auto &message : messages_) {
            out.insert(out.end(), message.begin(), message.end());
        }
        return out;
    }
    std::vector<HeartbeatSubmessage> heartbeats()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return heartbeats_;
    }

private:
    GuidPrefix prefix_{};
    event::EventThread events_;
    std::size_t sizeMax_;
    std::mutex mutex_;
    std::vector<std::vector<SentChange>> messages_;
    std::vector<HeartbeatSubmessage> heartbeats_;
};

WriterConfig batching(WriterBatch batch, bool reliable = false)
{
    WriterConfig config;
    config.entityId = EntityId{0x00000102};
    config.qos.reliability = reliable ? disc::ReliabilityKind::Reliable : disc::ReliabilityKind::BestEffort;
    config.qos.history = disc::HistoryKind::KeepAll;
    config.heartbeatPeriod = 3600000ms;  // no periodic heartbeat unless a test asks for one
    batch.enabled = true;
    config.batch = batch;
    return config;
}

WriterBatch limits(int64_t samples, int64_t dataBytes, int64_t metaDataBytes = -1)
{
    WriterBatch batch;
    batch.maxSamples = samples;
    batch.maxDataBytes = dataBytes;
    batch.maxMetaDataBytes = metaDataBytes;
    return batch;
}

// A payload of `size` octets (encapsulation header first) that names `n`.
std::vector<uint8_t> payloadOf(uint32_t n, std::size_t size)
{
    std::vector<uint8_t> payload(size, 0);
    payload[1] = 1;
    payload[4] = static_cast<uint8_t>(n);
    return payload;
}

VOXReturnCode_t write(Writer &writer, uint32_t n, std::size_t size = 16, VOXNtpTime timestamp = VOXNtpTime{1, 0},
                      const KeyHash *key = nullptr, std::chrono::milliseconds blocking = 1s)
{
    const auto payload = payloadOf(n, size);
    return writer.write(payload.data(), payload.size(), key, ChangeKind::Alive, timestamp, blocking);
}

std::vector<SequenceNumber> range(SequenceNumber first, SequenceNumber last)
{
    std::vector<SequenceNumber> out;
    for (SequenceNumber sn = first; sn <= last; ++sn) {
        out.push_back(sn);
    }
    return out;
}

using Messages = std::vector<std::vector<SequenceNumber>>;

}  // namespace

// Each limit closes a batch as it is reached; a change that would pass a byte limit starts the
// next batch; what is left goes on flush. Every batch is one message of consecutive DATA.
TEST(WriterBatch, LimitsCloseBatchesThatGoOutAsOneMessageEach)
{
    const KeyHash key{1, 2, 3};
    const struct {
        const char *name;
        WriterBatch batch;
        std::size_t size;
        bool keyed;
        Messages before;  // sent by the 6 writes
        Messages after;   // sent by the flush
    } cases[] = {
            {"samples", limits(4, -1), 16, false, {range(1, 4)}, {range(5, 6)}},
            {"data bytes reached", limits(-1, 32), 16, false, {range(1, 2), range(3, 4), range(5, 6)}, {}},
            {"data bytes passed", limits(-1, 40), 16, false, {range(1, 2), range(3, 4)}, {range(5, 6)}},
            // Key hash (20 octets) and sentinel (4) per change.
            {"meta-data bytes", limits(-1, -1, 72), 16, true, {range(1, 3), range(4, 6)}, {}},
            {"bytes before samples", limits(5, 56), 16, false, {range(1, 3)}, {range(4, 6)}},
            {"larger than a batch", limits(-1, 8), 16, false, {{1}, {2}, {3}, {4}, {5}, {6}}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MessageHost host;
        auto writer = createWriter(host, batching(c.batch));
        ASSERT_NE(nullptr, writer);
        EXPECT_TRUE(writer->batching());
        writer->matchReader(kReader, {readerLocator()}, false);
        for (uint32_t n = 1; n <= 6; ++n) {
            ASSERT_EQ(VOX_RETCODE_OK, write(*writer, n, c.size, VOXNtpTime{1, 0}, c.keyed ? &key : nullptr));
        }
        EXPECT_EQ(c.before, host.dataMessages());
        writer->flushBatch();
        Messages all = c.before;
        all.insert(all.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(all, host.dataMessages());
        writer->flushBatch();  // nothing waits: nothing more is sent
        EXPECT_EQ(all, host.dataMessages());
        writer->close();
    }
}

// A sample larger than the byte limit ends the batch before it and goes alone; one larger than a
// message goes alone in fragments. A batch larger than a message is split between changes.
TEST(WriterBatch, LargeSamplesGoAloneAndLargeBatchesAreSplitNeverCut)
{
    {
        MessageHost host;
        auto writer = createWriter(host, batching(limits(-1, 64)));
        writer->matchReader(kReader, {readerLocator()}, false);
        ASSERT_EQ(VOX_RETCODE_OK, write(*writer, 1, 16));
        ASSERT_EQ(VOX_RETCODE_OK, write(*writer, 2, 200));
        ASSERT_EQ(VOX_RETCODE_OK, write(*writer, 3, 16));
        EXPECT_EQ((Messages{{1}, {2}}), host.dataMessages());
        writer->flushBatch();
        EXPECT_EQ((Messages{{1}, {2}, {3}}), host.dataMessages());
        writer->close();
    }
    {
        MessageHost host(1400);
        auto writer = createWriter(host, batching(limits(100, -1)));
        writer->matchReader(kReader, {readerLocator()}, false);
        for (uint32_t n = 1; n <= 10; ++n) {
            ASSERT_EQ(VOX_RETCODE_OK, write(*writer, n, n == 5 ? 5000 : 200));
        }
        writer->flushBatch();
        const auto changes = host.changes();
        // Every change went out whole and in order; the large one in fragments of its own.
        std::vector<SequenceNumber> whole;
        std::size_t fragments = 0;
        for (const auto &change : changes) {
            if (change.fragment) {
                EXPECT_EQ(5, change.sn);
                ++fragments;
            } else {
                whole.push_back(change.sn);
            }
        }
        EXPECT_EQ((std::vector<SequenceNumber>{1, 2, 3, 4, 6, 7, 8, 9, 10}), whole);
        EXPECT_GE(fragments, 4u);
        const auto messages = host.dataMessages();
        EXPECT_LT(messages.size(), 9u);  // several changes share each message
        for (const auto &message : messages) {
            for (std::size_t i = 1; i < message.size(); ++i) {
                EXPECT_EQ(message[i - 1] + 1, message[i]);  // consecutive within a message
            }
        }
        writer->close();
    }
}

// The source timestamp a change carries: its own with resolution 0; the batch's first with an
// infinite resolution; the previous change's while within the resolution.
TEST(WriterBatch, SourceTimestampResolution)
{
    const auto at = [](uint32_t ms) { return VOXNtpTime{100, static_cast<uint32_t>((uint64_t{ms} << 32) / 1000)}; };
    const uint32_t written[] = {0, 5, 20, 22, 40};
    const struct {
        std::chrono::nanoseconds resolution;
        uint32_t carried[5];
    } cases[] = {
            {0ns, {0, 5, 20, 22, 40}},
            {std::chrono::nanoseconds::max(), {0, 0, 0, 0, 0}},
            {10ms, {0, 0, 20, 20, 40}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.resolution.count());
        MessageHost host;
        WriterBatch batch = limits(-1, -1);
        batch.timestampResolution = c.resolution;
        auto writer = createWriter(host, batching(batch));
        writer->matchReader(kReader, {readerLocator()}, false);
        for (uint32_t i = 0; i < 5; ++i) {
            ASSERT_EQ(VOX_RETCODE_OK, write(*writer, i, 16, at(written[i])));
        }
        writer->flushBatch();
        const auto changes = host.changes();
        ASSERT_EQ(5u, changes.size());
        for (uint32_t i = 0; i < 5; ++i) {
            EXPECT_EQ(toWireTime(at(c.carried[i])), changes[i].timestamp) << i;
        }
        // A new batch starts from its own first change.
        ASSERT_EQ(VOX_RETCODE_OK, write(*writer, 9, 16, at(50)));
        writer->flushBatch();
        EXPECT_EQ(toWireTime(at(50)), host.changes().back().timestamp);
        writer->close();
    }
}

// The flush delay sends a batch on the event thread, without a flush.
TEST(WriterBatch, FlushDelaySendsTheBatchByItself)
{
    MessageHost host;
    WriterBatch batch = limits(-1, -1);
    batch.maxFlushDelay = 300ms;
    auto writer = createWriter(host, batching(batch));
    writer->matchReader(kReader, {readerLocator()}, false);
    ASSERT_EQ(VOX_RETCODE_OK, write(*writer, 1));
    ASSERT_EQ(VOX_RETCODE_OK, write(*writer, 2));
    EXPECT_TRUE(host.dataMessages().empty());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !host.dataMessages().empty(); }));
    EXPECT_EQ((Messages{{1, 2}}), host.dataMessages());
    // The next batch gets its own delay.
    ASSERT_EQ(VOX_RETCODE_OK, write(*writer, 3));
    ASSERT_TRUE(testsupport::waitUntil([&] { return host.dataMessages().size() == 2; }));
    EXPECT_EQ((Messages{{1, 2}, {3}}), host.dataMessages());
    writer->close();
}

// A reliable writer: heartbeats announce only what went out; waiting for acknowledgments and
// closing send what waits; a full keep-all history sends the batch, then blocks and times out as
// without batching.
TEST(WriterBatch, ReliableWaitsSeeEveryChange)
{
    {
        MessageHost host;
        WriterConfig config = batching(limits(-1, -1), true);
        config.heartbeatPeriod = 20ms;
        auto writer = createWriter(host, config);
        writer->matchReader(kReader, {readerLocator()}, true);
        ASSERT_EQ(VOX_RETCODE_OK, write(*writer, 1));
        ASSERT_EQ(VOX_RETCODE_OK, write(*writer, 2));
        std::this_thread::sleep_for(100ms);  // several heartbeat periods
        for (const auto &heartbeat : host.heartbeats()) {
            EXPECT_LT(heartbeat.lastSn, 1);
        }
        // Acknowledgments cannot come for changes that wait: the wait sends them.
        EXPECT_FALSE(writer->waitForAcknowledgments(50ms));
        EXPECT_EQ((Messages{{1, 2}}), host.dataMessages());
        ASSERT_EQ(VOX_RETCODE_OK, write(*writer, 3));
        EXPECT_EQ(1u, host.dataMessages().size());
        writer->close();
        EXPECT_EQ((Messages{{1, 2}, {3}}), host.dataMessages());
    }
    {
        MessageHost host;
        WriterConfig config = batching(limits(-1, -1), true);
        config.maxSamples = 4;
        auto writer = createWriter(host, config);
        writer->matchReader(kReader, {readerLocator()}, true);
        // Half full: the batch goes out at once to draw acknowledgments before the writer blocks.
        ASSERT_EQ(VOX_RETCODE_OK, write(*writer, 1));
        ASSERT_EQ(VOX_RETCODE_OK, write(*writer, 2));
        EXPECT_EQ((Messages{{1, 2}}), host.dataMessages());
        ASSERT_EQ(VOX_RETCODE_OK, write(*writer, 3));
        ASSERT_EQ(VOX_RETCODE_OK, write(*writer, 4));
        EXPECT_EQ((Messages{{1, 2}}), host.dataMessages());
        // Full: the batch goes out, then the write waits for room and gives up, unsent.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(VOX_RETCODE_TIMEOUT, write(*writer, 5, 16, VOXNtpTime{1, 0}, nullptr, 100ms));
        EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
        EXPECT_EQ((Messages{{1, 2}, {3, 4}}), host.dataMessages());
        // Acknowledged: room again, and the next change takes the next sequence number.
        AckNackSubmessage ack;
        ack.readerId = kReader.entityId;
        ack.readerSnState.base = 5;
        ack.count = 1;
        writer->onAckNack(kReader, ack);
        ASSERT_EQ(VOX_RETCODE_OK, write(*writer, 6));
        writer->flushBatch();
        EXPECT_EQ((Messages{{1, 2}, {3, 4}, {5}}), host.dataMessages());
        writer->close();
    }
}

// A keep-all history with a limit asks for acknowledgments every half of the limit (or of the
// smaller limit at which the application waits for room per instance): the batch goes out at
// once, ending with a heartbeat, so that room comes back before the history fills.
TEST(WriterBatch, KeepAllWithALimitAsksForAcknowledgmentsEveryHalfOfIt)
{
    struct Case {
        const char *name;
        int32_t maxSamples;
        int32_t acknowledgmentWindow;
        Messages expected;
    };
    const Case cases[] = {
            {"history of 16", 16, -1, {range(1, 8), range(9, 16)}},
            {"16 per instance of 1000", 1000, 16, {range(1, 8), range(9, 16)}},
            {"8 per instance of 1000", 1000, 8, {range(1, 4), range(5, 8), range(9, 12), range(13, 16)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MessageHost host;
        WriterConfig config = batching(limits(-1, -1), true);
        config.maxSamples = c.maxSamples;
        config.acknowledgmentWindow = c.acknowledgmentWindow;
        auto writer = createWriter(host, config);
        writer->matchReader(kReader, {readerLocator()}, true);
        for (uint32_t n = 1; n <= 16; ++n) {
            ASSERT_EQ(VOX_RETCODE_OK, write(*writer, n));
        }
        EXPECT_EQ(c.expected, host.dataMessages());
        std::vector<SequenceNumber> announced;
        for (const auto &heartbeat : host.heartbeats()) {
            announced.push_back(heartbeat.lastSn);
        }
        std::vector<SequenceNumber> ends;
        for (const auto &message : c.expected) {
            ends.push_back(message.back());
        }
        EXPECT_EQ(ends, announced);
        writer->close();
    }
}

// Batching switched on and off on a writer in use: what waits goes out first.
TEST(WriterBatch, ChangingTheSettingsSendsWhatWaits)
{
    MessageHost host;
    WriterConfig config = batching(limits(-1, -1));
    config.batch.enabled = false;
    auto writer = createWriter(host, config);
    writer->matchReader(kReader, {readerLocator()}, false);
    EXPECT_FALSE(writer->batching());
    ASSERT_EQ(VOX_RETCODE_OK, write(*writer, 1));
    EXPECT_EQ((Messages{{1}}), host.dataMessages());
    WriterBatch on = limits(-1, -1);
    on.enabled = true;
    writer->setBatch(on);
    EXPECT_TRUE(writer->batching());
    ASSERT_EQ(VOX_RETCODE_OK, write(*writer, 2));
    ASSERT_EQ(VOX_RETCODE_OK, write(*writer, 3));
    EXPECT_EQ((Messages{{1}}), host.dataMessages());
    writer->setBatch(WriterBatch{});
    EXPECT_FALSE(writer->batching());
    EXPECT_EQ((Messages{{1}, {2, 3}}), host.dataMessages());
    writer->close();
}
