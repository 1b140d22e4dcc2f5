#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "netio/netio_udp.h"
#include "rtps/rtps_participant.h"
#include "rtps_loopback_config.h"
#include "rtps_sample_collector.h"

using namespace vox;
using namespace vox::rtps;
using namespace std::chrono_literals;

namespace {

ParticipantConfig isolatedConfig()
{
    /* No discovery traffic: endpoints are matched by hand in these tests, some of which send
     * bursts that want a larger receive buffer. */
    ParticipantConfig config = testsupport::isolatedParticipantConfig();
    config.udpv4Property.receiveSocketBufferSize = 4 << 20;
    return config;
}

using Collector = testsupport::SampleCollector;

std::vector<uint8_t> payloadFor(uint32_t value, std::size_t size = 8)
{
    std::vector<uint8_t> payload(std::max<std::size_t>(size, 8), 0);
    payload[1] = 0x01;  // CDR little endian
    std::memcpy(payload.data() + 4, &value, 4);
    for (std::size_t i = 8; i < payload.size(); ++i) {
        payload[i] = static_cast<uint8_t>(value + i);
    }
    return payload;
}

uint32_t valueOf(const Sample &sample)
{
    uint32_t value = 0;
    if (sample.payload.size() >= 8) {
        std::memcpy(&value, sample.payload.data() + 4, 4);
    }
    return value;
}

KeyHash keyFor(uint32_t instance)
{
    KeyHash key{};
    std::memcpy(key.data(), &instance, 4);
    return key;
}

struct Pair {
    std::unique_ptr<Participant> a = Participant::create(isolatedConfig());
    std::unique_ptr<Participant> b = Participant::create(isolatedConfig());

    void match(Writer &writer, Reader &reader, bool reliable)
    {
        writer.matchReader(reader.guid(), b->defaultUnicastLocators(), reliable);
        reader.matchWriter(writer.guid(), a->defaultUnicastLocators(), reliable);
    }
    void dropPermille(unsigned permille)
    {
        ASSERT_TRUE(netio::setUdpDropPermille(a->transports()[0], permille));
        ASSERT_TRUE(netio::setUdpDropPermille(b->transports()[0], permille));
    }
};

const VOXNtpTime kNow{1000, 0};

}  // namespace

TEST(ReliableDelivery, KeyedSamplesInOrderDespiteTenPercentLoss)
{
    Collector collector;
    Pair p;
    ASSERT_NE(nullptr, p.a);
    ASSERT_NE(nullptr, p.b);
    WriterConfig wc;
    wc.qos.history = vox::disc::HistoryKind::KeepAll;
    wc.maxSamples = 256;
    wc.heartbeatPeriod = 20ms;
    auto writer = p.a->createWriter(wc);
    auto reader = p.b->createReader(ReaderConfig{}, &collector);
    ASSERT_NE(nullptr, writer);
    ASSERT_NE(nullptr, reader);
    p.match(*writer, *reader, true);
    p.dropPermille(100);

    constexpr uint32_t kCount = 5000;
    for (uint32_t i = 1; i <= kCount; ++i) {
        const auto payload = payloadFor(i);
        const KeyHash key = keyFor(i % 10);
        ASSERT_EQ(VOX_RETCODE_OK, writer->write(payload.data(), payload.size(), &key, ChangeKind::Alive, kNow, 10s));
    }
    ASSERT_TRUE(collector.waitFor(kCount, 60s));
    EXPECT_TRUE(writer->waitForAcknowledgments(30s));
    const auto samples = collector.samples();
    ASSERT_EQ(kCount, samples.size());
    for (uint32_t i = 0; i < kCount; ++i) {
        ASSERT_EQ(i + 1, samples[i].sn);
        ASSERT_EQ(i + 1, valueOf(samples[i]));
        ASSERT_TRUE(samples[i].hasKeyHash);
        ASSERT_EQ(keyFor((i + 1) % 10), samples[i].keyHash);
        ASSERT_TRUE(samples[i].haveTimestamp);
    }
    EXPECT_EQ(0u, collector.lost());
    EXPECT_GT(writer->statistics().repairsSent, 0u);
    p.dropPermille(0);
}

TEST(ReliableDelivery, PackedWritesArriveInOrderDespiteLoss)
{
    Collector collector;
    Pair p;
    ASSERT_NE(nullptr, p.a);
    WriterConfig wc;
    wc.qos.history = vox::disc::HistoryKind::KeepAll;
    wc.maxSamples = 512;
    wc.heartbeatPeriod = 20ms;
    wc.packWindow = std::chrono::microseconds(200);
    wc.packBytes = 4096;
    auto writer = p.a->createWriter(wc);
    auto reader = p.b->createReader(ReaderConfig{}, &collector);
    p.match(*writer, *reader, true);
    p.dropPermille(100);
    constexpr uint32_t kCount = 5000;
    for (uint32_t i = 1; i <= kCount; ++i) {
        const auto payload = payloadFor(i, 8 + i % 100);
        const KeyHash key = keyFor(i % 7);
        ASSERT_EQ(VOX_RETCODE_OK, writer->write(payload.data(), payload.size(), &key, ChangeKind::Alive, kNow, 10s));
    }
    ASSERT_TRUE(collector.waitFor(kCount, 60s));
    const auto samples = collector.samples();
    for (uint32_t i = 0; i < kCount; ++i) {
        ASSERT_EQ(i + 1, samples[i].sn);
        ASSERT_EQ(payloadFor(i + 1, 8 + (i + 1) % 100), samples[i].payload);
    }
    /* Fewer datagrams than samples went out: writes were packed. */
    EXPECT_LT(p.a->transports()[0]->statistics().datagramsSent + p.a->transports()[0]->statistics().datagramsDropped,
              kCount);
    /* A single write after a pause still goes out at once: the datagram has left when the
     * write returns (no waiting for the event thread). */
    p.dropPermille(0);
    ASSERT_TRUE(writer->waitForAcknowledgments(30s));
    vox::event::Clock::advance(wc.packWindow * 10);  // the pause: well past the pack window
    const auto payload = payloadFor(kCount + 1);
    const auto sentBefore = p.a->transports()[0]->statistics().datagramsSent;
    ASSERT_EQ(VOX_RETCODE_OK, writer->write(payload.data(), payload.size(), nullptr, ChangeKind::Alive, kNow, 1s));
    EXPECT_GT(p.a->transports()[0]->statistics().datagramsSent, sentBefore);
    ASSERT_TRUE(collector.waitFor(kCount + 1, 30s));
}

TEST(ReliableDelivery, LargeSamplesAreFragmentedAndRepaired)
{
    Collector collector;
    Pair p;
    ASSERT_NE(nullptr, p.a);
    WriterConfig wc;
    wc.qos.history = vox::disc::HistoryKind::KeepAll;
    wc.heartbeatPeriod = 20ms;
    auto writer = p.a->createWriter(wc);
    auto reader = p.b->createReader(ReaderConfig{}, &collector);
    p.match(*writer, *reader, true);
    p.dropPermille(50);
    constexpr uint32_t kCount = 6;
    for (uint32_t i = 1; i <= kCount; ++i) {
        const auto payload = payloadFor(i, 256 * 1024);
        ASSERT_EQ(VOX_RETCODE_OK, writer->write(payload.data(), payload.size(), nullptr, ChangeKind::Alive, kNow, 10s));
    }
    ASSERT_TRUE(collector.waitFor(kCount, 60s));
    const auto samples = collector.samples();
    for (uint32_t i = 0; i < kCount; ++i) {
        EXPECT_EQ(payloadFor(i + 1, 256 * 1024), samples[i].payload);
    }
    EXPECT_GT(writer->statistics().fragmentsSent, kCount * 4);
    p.dropPermille(0);
}

TEST(BestEffortDelivery, NeverGoesBackNorRepeats)
{
    Collector collector;
    Pair p;
    ASSERT_NE(nullptr, p.a);
    WriterConfig wc;
    wc.qos.reliability = vox::disc::ReliabilityKind::BestEffort;
    wc.packWindow = std::chrono::microseconds(0);  // one datagram per write, so that some are dropped
    auto writer = p.a->createWriter(wc);
    ReaderConfig rc;
    rc.qos.reliability = vox::disc::ReliabilityKind::BestEffort;
    auto reader = p.b->createReader(rc, &collector);
    p.match(*writer, *reader, false);
    for (uint32_t i = 1; i <= 100; ++i) {
        const auto payload = payloadFor(i);
        ASSERT_EQ(VOX_RETCODE_OK, writer->write(payload.data(), payload.size(), nullptr, ChangeKind::Alive, kNow, 0ms));
    }
    ASSERT_TRUE(collector.waitFor(100, 30s));
    p.dropPermille(300);
    for (uint32_t i = 101; i <= 300; ++i) {
        const auto payload = payloadFor(i);
        writer->write(payload.data(), payload.size(), nullptr, ChangeKind::Alive, kNow, 0ms);
    }
    std::this_thread::sleep_for(200ms);
    p.dropPermille(0);
    const auto samples = collector.samples();
    EXPECT_LT(samples.size(), 300u);
    for (std::size_t i = 1; i < samples.size(); ++i) {
        ASSERT_LT(samples[i - 1].sn, samples[i].sn);
    }
}

/* A best-effort writer has no heartbeat to push out a packed message: the pack event alone
 * sends the last one of each burst, also after it stayed set through many packed messages and
 * after it went idle between bursts. */
TEST(BestEffortDelivery, EveryPackedBurstGoesOutWithoutFurtherWrites)
{
    Collector collector;
    Pair p;
    ASSERT_NE(nullptr, p.a);
    WriterConfig wc;
    wc.qos.reliability = vox::disc::ReliabilityKind::BestEffort;
    wc.packWindow = std::chrono::microseconds(100000);  // every write but a burst's first is packed
    wc.packBytes = 1024;
    auto writer = p.a->createWriter(wc);
    ReaderConfig rc;
    rc.qos.reliability = vox::disc::ReliabilityKind::BestEffort;
    auto reader = p.b->createReader(rc, &collector);
    p.match(*writer, *reader, false);
    uint32_t sn = 0;
    for (uint32_t burst = 0; burst < 3; ++burst) {
        for (uint32_t i = 0; i < 500; ++i) {
            ++sn;
            const auto payload = payloadFor(sn, 8 + sn % 40);
            ASSERT_EQ(VOX_RETCODE_OK,
                      writer->write(payload.data(), payload.size(), nullptr, ChangeKind::Alive, kNow, 0ms));
        }
        ASSERT_TRUE(collector.waitFor(sn, 30s)) << "burst " << burst;
        /* The pause: past the pack window, so that the pack event goes idle. */
        vox::event::Clock::advance(wc.packWindow * 2);
    }
    const auto samples = collector.samples();
    ASSERT_EQ(sn, samples.size());
    for (uint32_t i = 0; i < sn; ++i) {
        ASSERT_EQ(i + 1, samples[i].sn);
    }
    EXPECT_LT(p.a->transports()[0]->statistics().datagramsSent, sn);
}

TEST(Durability, LateJoinerGetsTheKeptHistoryOfATransientLocalWriter)
{
    Collector collector;
    Pair p;
    ASSERT_NE(nullptr, p.a);
    WriterConfig wc;
    wc.qos.durability = vox::disc::DurabilityKind::TransientLocal;
    wc.qos.historyDepth = 1;
    wc.heartbeatPeriod = 20ms;
    auto writer = p.a->createWriter(wc);
    /* Five instances, three updates each: the history keeps the last of each. */
    for (uint32_t round = 0; round < 3; ++round) {
        for (uint32_t instance = 0; instance < 5; ++instance) {
            const auto payload = payloadFor(round * 100 + instance);
            const KeyHash key = keyFor(instance);
            ASSERT_EQ(VOX_RETCODE_OK,
                      writer->write(payload.data(), payload.size(), &key, ChangeKind::Alive, kNow, 1s));
        }
    }
    auto reader = p.b->createReader(ReaderConfig{}, &collector);
    p.match(*writer, *reader, true);
    ASSERT_TRUE(collector.waitFor(5, 30s));
    std::this_thread::sleep_for(100ms);
    const auto samples = collector.samples();
    ASSERT_EQ(5u, samples.size());
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(200 + i, valueOf(samples[i]));
        EXPECT_EQ(11 + i, samples[i].sn);
    }
    EXPECT_EQ(0u, collector.lost());  // the replaced updates are irrelevant, not lost
}

TEST(Durability, VolatileWriterDoesNotReplayToALateJoiner)
{
    Collector collector;
    Pair p;
    ASSERT_NE(nullptr, p.a);
    WriterConfig wc;
    wc.heartbeatPeriod = 20ms;
    auto writer = p.a->createWriter(wc);
    for (uint32_t i = 1; i <= 5; ++i) {
        const auto payload = payloadFor(i);
        writer->write(payload.data(), payload.size(), nullptr, ChangeKind::Alive, kNow, 1s);
    }
    auto reader = p.b->createReader(ReaderConfig{}, &collector);
    p.match(*writer, *reader, true);
    for (uint32_t i = 6; i <= 8; ++i) {
        const auto payload = payloadFor(i);
        writer->write(payload.data(), payload.size(), nullptr, ChangeKind::Alive, kNow, 1s);
    }
    ASSERT_TRUE(collector.waitFor(3, 30s));
    EXPECT_TRUE(writer->waitForAcknowledgments(30s));
    const auto samples = collector.samples();
    ASSERT_EQ(3u, samples.size());
    EXPECT_EQ(6u, valueOf(samples[0]));
    EXPECT_EQ(0u, collector.lost());
}

TEST(WriterHistory, KeepAllBlocksWhenFullAndTimesOut)
{
    Pair p;
    ASSERT_NE(nullptr, p.a);
    WriterConfig wc;
    wc.qos.history = vox::disc::HistoryKind::KeepAll;
    wc.maxSamples = 4;
    wc.heartbeatPeriod = 20ms;
    auto writer = p.a->createWriter(wc);
    /* A reliable reader that never answers: nothing listens on its locator. */
    Guid silent{GuidPrefix{9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}, EntityId{0x00000107}};
    writer->matchReader(silent, {netio::makeUdpv4Locator(0x7F000001u, 9)}, true);
    const auto payload = payloadFor(1);
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(VOX_RETCODE_OK, writer->write(payload.data(), payload.size(), nullptr, ChangeKind::Alive, kNow, 1s));
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(VOX_RETCODE_TIMEOUT, writer->write(payload.data(), payload.size(), nullptr, ChangeKind::Alive, kNow, 150ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);
    EXPECT_FALSE(writer->waitForAcknowledgments(50ms));
    /* Once the silent reader goes away, the writer has room again. */
    writer->unmatchReader(silent);
    EXPECT_EQ(VOX_RETCODE_OK, writer->write(payload.data(), payload.size(), nullptr, ChangeKind::Alive, kNow, 0ms));
    EXPECT_EQ(VOX_RETCODE_BAD_PARAMETER, writer->write(nullptr, 4, nullptr, ChangeKind::Alive, kNow, 0ms));
}

/* A writer that waits for acknowledgments asks its readers for them at once (what waits to be
 * packed goes out, ending with a heartbeat), whether it waits for every change, for the changes up
 * to one of them, or for room in a full keep-all history. Nothing here waits for the periodic
 * heartbeat or the packed message's timer: both are an hour away. */
TEST(WriterHistory, WaitingForAcknowledgmentsAsksTheReadersAtOnce)
{
    struct Case {
        const char *name;
        int32_t maxSamples;
        uint32_t count;
        SequenceNumber upTo;  // 0: every change
    };
    const Case cases[] = {
            {"every change", -1, 5, 0},
            {"up to the third change", -1, 5, 3},
            {"room in a full history of 8", 8, 200, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Collector collector;
        Pair p;
        ASSERT_NE(nullptr, p.a);
        WriterConfig wc;
        wc.qos.history = vox::disc::HistoryKind::KeepAll;
        wc.maxSamples = c.maxSamples;
        wc.heartbeatPeriod = std::chrono::hours(1);
        wc.packWindow = std::chrono::seconds(1);  // every write after the first joins a packed message
        wc.packDelay = std::chrono::hours(1);
        auto writer = p.a->createWriter(wc);
        auto reader = p.b->createReader(ReaderConfig{}, &collector);
        p.match(*writer, *reader, true);
        for (uint32_t i = 1; i <= c.count; ++i) {
            const auto payload = payloadFor(i);
            ASSERT_EQ(VOX_RETCODE_OK, writer->write(payload.data(), payload.size(), nullptr, ChangeKind::Alive, kNow, 10s));
        }
        if (c.upTo != 0) {
            EXPECT_TRUE(writer->waitForAcknowledgmentsUpTo(c.upTo, 10s));
        } else {
            EXPECT_TRUE(writer->waitForAcknowledgments(30s));
        }
        ASSERT_TRUE(collector.waitFor(c.upTo != 0 ? c.upTo : c.count, 30s));
        const auto samples = collector.samples();
        for (std::size_t i = 0; i < samples.size(); ++i) {
            ASSERT_EQ(i + 1, samples[i].sn);
        }
        const WriterStatistics stats = writer->statistics();
        EXPECT_EQ(0u, stats.repairsSent);
    }
}

/* Dispose and unregister reach the reader as their change kinds with the instance's key hash and
 * the serialized key. An XCDR1 key-only payload of at most 16 octets arrives lengthened to 20 with
 * zero octets after the key (its padding bits cleared), so that no reader takes it for a key hash;
 * an XCDR2 one (DHEADER and key) arrives as it is, octets after it being malformed to its readers. */
TEST(ReliableDelivery, DisposeAndUnregisterTravelWithTheKey)
{
    struct Case {
        std::size_t keySize;  // serialized key with its encapsulation header
        std::size_t arrives;  // octets of it that arrive
        uint8_t encapsulation;
    };
    for (const Case c : {Case{8, 20, 0x01}, Case{16, 20, 0x01}, Case{24, 24, 0x01}, Case{12, 12, 0x09},
                         Case{12, 12, 0x0b}, Case{8, 8, 0x07}}) {
        SCOPED_TRACE(c.keySize);
        SCOPED_TRACE(static_cast<int>(c.encapsulation));
        Collector collector;
        Pair p;
        ASSERT_NE(nullptr, p.a);
        auto writer = p.a->createWriter(WriterConfig{});
        auto reader = p.b->createReader(ReaderConfig{}, &collector);
        p.match(*writer, *reader, true);
        const KeyHash key = keyFor(42);
        const auto payload = payloadFor(42);
        auto serializedKey = payloadFor(42, c.keySize);
        serializedKey[1] = c.encapsulation;
        writer->write(payload.data(), payload.size(), &key, ChangeKind::Alive, kNow, 1s);
        for (ChangeKind kind : {ChangeKind::Disposed, ChangeKind::Unregistered, ChangeKind::DisposedUnregistered}) {
            writer->write(serializedKey.data(), serializedKey.size(), &key, kind, kNow, 1s);
        }
        ASSERT_TRUE(collector.waitFor(4, 30s));
        const auto samples = collector.samples();
        EXPECT_EQ(ChangeKind::Alive, samples[0].kind);
        EXPECT_EQ(payload, samples[0].payload);
        EXPECT_EQ(ChangeKind::Disposed, samples[1].kind);
        EXPECT_EQ(ChangeKind::Unregistered, samples[2].kind);
        EXPECT_EQ(ChangeKind::DisposedUnregistered, samples[3].kind);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            EXPECT_TRUE(samples[i].hasKeyHash);
            EXPECT_EQ(key, samples[i].keyHash);
            if (i > 0) {
                std::vector<uint8_t> expected = serializedKey;
                expected.resize(c.arrives, 0);
                EXPECT_EQ(expected, samples[i].payload);
            }
        }
    }
}
