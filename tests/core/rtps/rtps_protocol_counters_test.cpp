// Protocol counters of engine writers and readers: per matched reader in the writer, reader-wide
// and per matched writer in the reader. The endpoints run on a host that only records what they
// send, and are handed the submessages of their peers directly, so every figure is exact.
#include <chrono>
#include <mutex>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "event/event_thread.h"
#include "test_support.h"
#include "rtps/rtps_endpoint.h"
#include "rtps/rtps_message.h"

using namespace vox;
using namespace vox::rtps;
using namespace std::chrono_literals;

namespace {

// Sends nowhere; counts the messages.
class SilentHost : public EndpointHost {
public:
    explicit SilentHost(uint8_t id) : events_("test-counters") { prefix_.fill(id); }
    const GuidPrefix &hostPrefix() const override { return prefix_; }
    event::EventThread &events() override { return events_; }
    void sendMessage(const std::vector<netio::Locator> &, const uint8_t *, std::size_t, int32_t) override {}
    std::size_t messageSizeMax() const override { return 65000; }

private:
    GuidPrefix prefix_{};
    event::EventThread events_;
};

netio::Locator someLocator(uint8_t last)
{
    netio::Locator locator;
    locator.kind = netio::kLocatorKindUdpv4;
    locator.port = 7411;
    locator.address[15] = last;
    return locator;
}

const Guid kFastReader{{2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}, EntityId{0x00000107}};
const Guid kLossyReader{{3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}, EntityId{0x00000107}};
constexpr std::size_t kPayloadSize = 16;

AckNackSubmessage ackNack(const Guid &reader, SequenceNumber base, std::initializer_list<SequenceNumber> missing,
                          uint32_t count)
{
    AckNackSubmessage m;
    m.readerId = reader.entityId;
    m.readerSnState.base = base;
    for (SequenceNumber sn : missing) {
        m.readerSnState.add(sn);
    }
    m.count = count;
    return m;
}

WriterConfig quietReliableWriter()
{
    WriterConfig config;
    config.entityId = EntityId{0x00000102};
    config.qos.history = disc::HistoryKind::KeepAll;
    config.heartbeatPeriod = 3600000ms;  // no periodic heartbeat during the test
    config.packWindow = std::chrono::microseconds(0);
    return config;
}

void writeSamples(Writer &writer, int count)
{
    std::vector<uint8_t> payload(kPayloadSize, 0);
    payload[1] = 1;
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(VOX_RETCODE_OK, writer.write(payload.data(), payload.size(), nullptr, ChangeKind::Alive,
                                               VOXNtpTime{1, 0}, 1s));
    }
}

}  // namespace

// Two readers of one writer: the one that lost changes asks for them and gets repairs; the
// other acknowledges everything. Each reader's figures show only its own traffic, and the
// writer-wide figures add them up.
TEST(WriterProtocolCounters, EachMatchedReaderHasItsOwnFigures)
{
    SilentHost host(1);
    auto writer = createWriter(host, quietReliableWriter());
    writer->matchReader(kFastReader, {someLocator(2)}, true);
    writer->matchReader(kLossyReader, {someLocator(3)}, true);
    writeSamples(*writer, 5);

    writer->onAckNack(kFastReader, ackNack(kFastReader, 6, {}, 1));
    writer->onAckNack(kLossyReader, ackNack(kLossyReader, 3, {3, 4}, 1));

    WriterStatistics fast;
    WriterStatistics lossy;
    ASSERT_TRUE(writer->readerStatistics(kFastReader, &fast));
    ASSERT_TRUE(writer->readerStatistics(kLossyReader, &lossy));

    for (const WriterStatistics *s : {&fast, &lossy}) {
        EXPECT_EQ(5u, s->dataSent);
        EXPECT_EQ(5 * kPayloadSize, s->dataBytesSent);
        EXPECT_EQ(1u, s->ackNacksReceived);
    }
    EXPECT_EQ(0u, fast.nacksReceived);
    EXPECT_EQ(0u, fast.repairsSent);
    EXPECT_EQ(0u, fast.heartbeatsSent);
    EXPECT_EQ(0, fast.firstUnacknowledged);
    EXPECT_EQ(ackNackSubmessageSize(ackNack(kFastReader, 6, {}, 1).readerSnState), fast.ackNackBytesReceived);

    EXPECT_EQ(1u, lossy.nacksReceived);
    EXPECT_EQ(lossy.ackNackBytesReceived, lossy.nackBytesReceived);
    EXPECT_EQ(2u, lossy.repairsSent);
    EXPECT_EQ(2 * kPayloadSize, lossy.repairBytesSent);
    EXPECT_EQ(1u, lossy.heartbeatsSent);  // the one that follows the repairs
    EXPECT_EQ(kHeartbeatSubmessageSize, lossy.heartbeatBytesSent);
    EXPECT_EQ(3, lossy.firstUnacknowledged);

    // Both readers hold 1 and 2: what is left of the history is 3 to 5.
    for (const WriterStatistics *s : {&fast, &lossy}) {
        EXPECT_EQ(3, s->firstAvailable);
        EXPECT_EQ(5, s->lastAvailable);
    }

    const WriterStatistics all = writer->statistics();
    EXPECT_EQ(5u, all.dataSent);
    EXPECT_EQ(5 * kPayloadSize, all.dataBytesSent);
    EXPECT_EQ(2u, all.ackNacksReceived);
    EXPECT_EQ(1u, all.nacksReceived);
    EXPECT_EQ(2u, all.repairsSent);
    EXPECT_EQ(3, all.firstUnacknowledged);

    // A reader that is not matched has no figures; one matched later starts from zero.
    WriterStatistics none;
    EXPECT_FALSE(writer->readerStatistics(Guid{{9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}, EntityId{0x107}}, &none));
    const Guid late{{4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}, EntityId{0x00000107}};
    writer->matchReader(late, {someLocator(4)}, true);
    WriterStatistics lateStats;
    ASSERT_TRUE(writer->readerStatistics(late, &lateStats));
    EXPECT_EQ(0u, lateStats.dataSent);
    EXPECT_EQ(0u, lateStats.ackNacksReceived);
    writeSamples(*writer, 1);
    ASSERT_TRUE(writer->readerStatistics(late, &lateStats));
    EXPECT_EQ(1u, lateStats.dataSent);
    ASSERT_TRUE(writer->readerStatistics(kFastReader, &fast));
    EXPECT_EQ(6u, fast.dataSent);
    writer->close();
}

// A late joiner of a transient-local writer is pushed the history: counted for it alone.
TEST(WriterProtocolCounters, HistoryPushedToALateJoinerCountsForItAlone)
{
    SilentHost host(1);
    WriterConfig config = quietReliableWriter();
    config.qos.durability = disc::DurabilityKind::TransientLocal;
    auto writer = createWriter(host, config);
    writer->matchReader(kFastReader, {someLocator(2)}, true);
    writeSamples(*writer, 3);
    writer->matchReader(kLossyReader, {someLocator(3)}, true);
    WriterStatistics early;
    WriterStatistics late;
    ASSERT_TRUE(writer->readerStatistics(kFastReader, &early));
    ASSERT_TRUE(writer->readerStatistics(kLossyReader, &late));
    EXPECT_EQ(3u, early.dataSent);
    EXPECT_EQ(3u, late.dataSent);
    EXPECT_EQ(1u, late.heartbeatsSent);  // announced with the history
    EXPECT_EQ(6u, writer->statistics().dataSent);
    EXPECT_EQ(1, late.firstUnacknowledged);
    writer->close();
}

// Fragments of a change too large for one datagram: those sent with the write count as sent,
// those a reader asks for again (by NACK_FRAG, or the whole change by ACKNACK) as repaired, with
// their payload octets.
TEST(WriterProtocolCounters, FragmentsSentAndRepaired)
{
    SilentHost host(1);
    WriterConfig config = quietReliableWriter();
    config.fragmentSize = 1000;
    auto writer = createWriter(host, config);
    writer->matchReader(kLossyReader, {someLocator(3)}, true);
    std::vector<uint8_t> payload(3500, 7);  // fragments of 1000, 1000, 1000 and 500 octets
    payload[0] = 0;
    payload[1] = 1;
    ASSERT_EQ(VOX_RETCODE_OK,
              writer->write(payload.data(), payload.size(), nullptr, ChangeKind::Alive, VOXNtpTime{1, 0}, 1s));
    WriterStatistics s = writer->statistics();
    EXPECT_EQ(4u, s.fragmentsSent);
    EXPECT_EQ(3500u, s.fragmentBytesSent);
    EXPECT_EQ(0u, s.fragmentsRepaired);
    EXPECT_EQ(0u, s.fragmentBytesRepaired);

    NackFragSubmessage nackFrag;
    nackFrag.readerId = kLossyReader.entityId;
    nackFrag.writerId = config.entityId;
    nackFrag.writerSn = 1;
    nackFrag.fragmentNumberState.base = 2;
    nackFrag.fragmentNumberState.add(2);
    nackFrag.fragmentNumberState.add(4);
    nackFrag.count = 1;
    writer->onNackFrag(kLossyReader, nackFrag);
    s = writer->statistics();
    EXPECT_EQ(4u, s.fragmentsSent);
    EXPECT_EQ(2u, s.fragmentsRepaired);
    EXPECT_EQ(1500u, s.fragmentBytesRepaired);

    // The whole change asked for: every fragment goes again.
    writer->onAckNack(kLossyReader, ackNack(kLossyReader, 1, {1}, 1));
    s = writer->statistics();
    EXPECT_EQ(4u, s.fragmentsSent);
    EXPECT_EQ(3500u, s.fragmentBytesSent);
    EXPECT_EQ(6u, s.fragmentsRepaired);
    EXPECT_EQ(5000u, s.fragmentBytesRepaired);
    EXPECT_EQ(1u, s.repairsSent);
    writer->close();
}

namespace {

// Takes every sample but those whose sequence number it is told to refuse (once each).
class Listener : public ReaderListener {
public:
    void onSample(const Sample &) override {}
    bool offerSample(const Sample &sample) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return refuse_.erase(sample.sn) == 0;
    }
    void refuse(SequenceNumber sn)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        refuse_.insert(sn);
    }

private:
    std::mutex mutex_;
    std::set<SequenceNumber> refuse_;
};

const Guid kWriterA{{5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, EntityId{0x00000102}};
const Guid kWriterB{{6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6}, EntityId{0x00000102}};

/* From a writer of this vendor, which leaves out for a volatile reader what it wrote before: the
 * reader asks for every change the writer's first heartbeat announces. */
ReceiveContext from(const Guid &writer)
{
    ReceiveContext ctx;
    ctx.sourcePrefix = writer.prefix;
    ctx.sourceVendor = kVendorIdOwn;
    return ctx;
}

void data(ReaderEndpoint &reader, const Guid &writer, SequenceNumber sn, std::size_t size = kPayloadSize)
{
    std::vector<uint8_t> payload(size, 0);
    payload[1] = 1;
    DataSubmessage m;
    m.writerId = writer.entityId;
    m.writerSn = sn;
    m.hasData = true;
    m.payload = payload.data();
    m.payloadSize = payload.size();
    reader.onData(from(writer), m);
}

void heartbeat(ReaderEndpoint &reader, const Guid &writer, SequenceNumber first, SequenceNumber last, uint32_t count)
{
    HeartbeatSubmessage m;
    m.writerId = writer.entityId;
    m.firstSn = first;
    m.lastSn = last;
    m.count = count;
    reader.onHeartbeat(from(writer), m);
}

}  // namespace

// What a reliable reader counts per writer and in total: samples and octets taken, duplicates,
// heartbeats, its negative and positive acknowledgments, GAPs, samples its listener refused, and
// where each writer stands.
TEST(ReaderProtocolCounters, CountsPerWriterAndInTotal)
{
    SilentHost host(7);
    Listener listener;
    ReaderConfig config;
    config.entityId = EntityId{0x00000107};
    auto reader = createReader(host, config, &listener);
    reader->matchWriter(kWriterA, {someLocator(5)}, true);
    reader->matchWriter(kWriterB, {someLocator(6)}, true);

    heartbeat(*reader, kWriterA, 1, 3, 1);  // asks for 1 to 3: a negative acknowledgment
    data(*reader, kWriterA, 1);
    data(*reader, kWriterA, 2, 2 * kPayloadSize);
    data(*reader, kWriterA, 2, 2 * kPayloadSize);  // again: a duplicate
    GapSubmessage gap;
    gap.writerId = kWriterA.entityId;
    gap.gapStart = 3;
    gap.gapList.base = 4;
    reader->onGap(from(kWriterA), gap);
    heartbeat(*reader, kWriterA, 1, 3, 2);  // has everything: a positive acknowledgment
    data(*reader, kWriterA, 5);              // ahead of 4: waits

    listener.refuse(1);
    heartbeat(*reader, kWriterB, 1, 1, 1);
    data(*reader, kWriterB, 1);  // refused by the listener
    data(*reader, kWriterB, 1);  // repaired: taken

    ReaderStatistics a;
    ReaderStatistics b;
    ASSERT_TRUE(reader->writerStatistics(kWriterA, &a));
    ASSERT_TRUE(reader->writerStatistics(kWriterB, &b));

    EXPECT_EQ(3u, a.samplesReceived);
    EXPECT_EQ(4 * kPayloadSize, a.sampleBytesReceived);
    EXPECT_EQ(1u, a.duplicatesReceived);
    EXPECT_EQ(2 * kPayloadSize, a.duplicateBytesReceived);
    EXPECT_EQ(2u, a.heartbeatsReceived);
    EXPECT_EQ(2 * kHeartbeatSubmessageSize, a.heartbeatBytesReceived);
    EXPECT_EQ(1u, a.nacksSent);
    EXPECT_EQ(2u, a.acksSent);  // also the one that told the writer the reader knows it
    EXPECT_EQ(1u, a.gapsReceived);
    EXPECT_EQ(gapSubmessageSize(gap.gapList), a.gapBytesReceived);
    EXPECT_EQ(0u, a.samplesRejected);
    EXPECT_EQ(1, a.firstAvailable);
    EXPECT_EQ(5, a.lastAvailable);
    EXPECT_EQ(3, a.lastCommitted);
    EXPECT_EQ(1u, a.uncommitted);

    EXPECT_EQ(2u, b.samplesReceived);
    EXPECT_EQ(1u, b.samplesRejected);
    EXPECT_EQ(0u, b.duplicatesReceived);
    EXPECT_EQ(1, b.lastCommitted);

    const ReaderStatistics all = reader->statistics();
    EXPECT_EQ(a.samplesReceived + b.samplesReceived, all.samplesReceived);
    EXPECT_EQ(a.sampleBytesReceived + b.sampleBytesReceived, all.sampleBytesReceived);
    EXPECT_EQ(3u, all.heartbeatsReceived);
    EXPECT_EQ(1u, all.samplesRejected);
    EXPECT_EQ(a.nacksSent + b.nacksSent, all.nacksSent);

    // Only matched writers have figures; the totals outlive an unmatched writer.
    ReaderStatistics none;
    reader->unmatchWriter(kWriterB);
    EXPECT_FALSE(reader->writerStatistics(kWriterB, &none));
    EXPECT_EQ(all.samplesReceived, reader->statistics().samplesReceived);
    // Data from a writer that is not matched is not counted.
    data(*reader, kWriterB, 2);
    EXPECT_EQ(all.samplesReceived, reader->statistics().samplesReceived);
    reader->close();
}

// A best-effort reader of `host` matched with writer A.
static auto bestEffortReader(SilentHost &host, Listener &listener)
{
    ReaderConfig config;
    config.entityId = EntityId{0x00000107};
    config.qos.reliability = disc::ReliabilityKind::BestEffort;
    auto reader = createReader(host, config, &listener);
    reader->matchWriter(kWriterA, {someLocator(5)}, false);
    return reader;
}

// A writer unmatched right after its data and matched again starts afresh: what it sends next
// is counted for its new match alone, and once unmatched, nothing it sends is counted (the
// reader's look-up of the writer must not find the proxy that went with the first match).
TEST(ReaderProtocolCounters, WriterMatchedAgainStartsAfresh)
{
    SilentHost host(7);
    Listener listener;
    auto reader = bestEffortReader(host, listener);
    reader->matchWriter(kWriterB, {someLocator(6)}, false);
    data(*reader, kWriterA, 5);
    data(*reader, kWriterA, 6);
    reader->unmatchWriter(kWriterA);
    data(*reader, kWriterA, 7);  // not matched: not counted
    EXPECT_EQ(2u, reader->statistics().samplesReceived);
    reader->matchWriter(kWriterA, {someLocator(5)}, false);
    data(*reader, kWriterA, 1);  // the new match has delivered nothing yet: not a duplicate
    data(*reader, kWriterB, 1);
    data(*reader, kWriterA, 2);
    ReaderStatistics a;
    ASSERT_TRUE(reader->writerStatistics(kWriterA, &a));
    EXPECT_EQ(2u, a.samplesReceived);
    EXPECT_EQ(0u, a.duplicatesReceived);
    EXPECT_EQ(2, a.lastCommitted);
    EXPECT_EQ(5u, reader->statistics().samplesReceived);
    reader->close();
}

// A reader whose every writer went (its filter of matched writers emptied) and which then
// matches writers again, one of them new, takes their data and nothing of a writer that went.
TEST(ReaderProtocolCounters, WritersMatchedAfterTheLastWentAreHeard)
{
    SilentHost host(7);
    Listener listener;
    auto reader = bestEffortReader(host, listener);
    data(*reader, kWriterA, 1);
    reader->unmatchWriter(kWriterA);
    data(*reader, kWriterA, 2);  // no writer matched: not counted
    data(*reader, kWriterB, 1);
    EXPECT_EQ(1u, reader->statistics().samplesReceived);
    reader->matchWriter(kWriterB, {someLocator(6)}, false);
    data(*reader, kWriterB, 2);
    data(*reader, kWriterA, 3);  // still gone
    reader->matchWriter(kWriterA, {someLocator(5)}, false);
    data(*reader, kWriterA, 4);
    EXPECT_EQ(3u, reader->statistics().samplesReceived);
    ReaderStatistics a;
    ASSERT_TRUE(reader->writerStatistics(kWriterA, &a));
    EXPECT_EQ(1u, a.samplesReceived);
    reader->close();
}

// A best-effort reader never goes back: an older sample is a duplicate.
TEST(ReaderProtocolCounters, BestEffortOlderSampleIsADuplicate)
{
    SilentHost host(7);
    Listener listener;
    auto reader = bestEffortReader(host, listener);
    data(*reader, kWriterA, 2);
    data(*reader, kWriterA, 1);
    ReaderStatistics a;
    ASSERT_TRUE(reader->writerStatistics(kWriterA, &a));
    EXPECT_EQ(1u, a.samplesReceived);
    EXPECT_EQ(1u, a.duplicatesReceived);
    EXPECT_EQ(2, a.lastCommitted);
    EXPECT_EQ(0u, a.acksSent + a.nacksSent);
    reader->close();
}
