// How a reliable keep-last writer answers ACKNACKs while changes are on their way: an
// acknowledgment that asks for nothing gets no GAP (it may cross changes still in flight), and a
// change waiting in a packed message is neither declared gone nor repaired before it has left.
#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "event/event_thread.h"
#include "test_support.h"
#include "rtps/rtps_endpoint.h"
#include "rtps/rtps_message.h"
#include "rtps/rtps_security.h"
#include "rtps_writer_test_host.h"

using namespace vox;
using namespace vox::rtps;
using namespace std::chrono_literals;
using writertest::kReader;
using writertest::readerLocator;
using writertest::RecordingHost;

namespace {

AckNackSubmessage ackNack(SequenceNumber base, std::initializer_list<SequenceNumber> missing, uint32_t count)
{
    AckNackSubmessage m;
    m.readerId = kReader.entityId;
    m.readerSnState.base = base;
    for (SequenceNumber sn : missing) {
        m.readerSnState.add(sn);
    }
    m.count = count;
    return m;
}

WriterConfig keepLastOne(std::chrono::microseconds packWindow)
{
    WriterConfig config;
    config.entityId = EntityId{0x00000102};
    config.qos.reliability = vox::disc::ReliabilityKind::Reliable;
    config.qos.historyDepth = 1;
    config.heartbeatPeriod = 3600000ms;  // no periodic heartbeat during the test
    config.packWindow = packWindow;
    config.packDelay = std::chrono::microseconds(3600000000LL);  // a packed message waits for a write
    return config;
}

void write(Writer &writer, uint32_t n)
{
    const uint8_t payload[8] = {0, 1, 0, 0, static_cast<uint8_t>(n), 0, 0, 0};
    ASSERT_EQ(VOX_RETCODE_OK, writer.write(payload, sizeof payload, nullptr, ChangeKind::Alive, VOXNtpTime{1, 0}, 1s));
}

}  // namespace

TEST(WriterAckNack, AnAcknowledgmentThatAsksForNothingGetsNoGap)
{
    RecordingHost host;
    auto writer = createWriter(host, keepLastOne(std::chrono::microseconds(0)));
    ASSERT_NE(nullptr, writer);
    writer->matchReader(kReader, {readerLocator()}, true);
    for (uint32_t n = 1; n <= 10; ++n) {
        write(*writer, n);
    }
    ASSERT_EQ(10u, host.data().size());
    // The reader has 1..3 and acknowledges them; 4..9 left the history but may still be in flight.
    writer->onAckNack(kReader, ackNack(4, {}, 1));
    EXPECT_TRUE(host.gaps().empty());
    // Asked for 4 and 5, which are gone: one GAP from 4 up to the oldest kept change.
    writer->onAckNack(kReader, ackNack(4, {4, 5}, 2));
    const auto gaps = host.gaps();
    ASSERT_EQ(1u, gaps.size());
    EXPECT_EQ(4, gaps[0].gapStart);
    EXPECT_EQ(10, gaps[0].gapList.base);
    writer->close();
}

// A keep-last history of two instances, depth 2, whose samples change size: each write past the
// depth takes the place of its instance's oldest change (its history record, and its buffer
// where the new octets fit). A reader asking for everything gets each kept change with its own
// octets and one GAP for the replaced ones; the history's peak counts a replaced change beside
// the one that replaced it, as while both were kept.
TEST(WriterAckNack, AKeepLastHistoryRepairsEachKeptChangeWithItsOwnOctets)
{
    RecordingHost host;
    WriterConfig config = keepLastOne(std::chrono::microseconds(0));
    config.qos.historyDepth = 2;
    auto writer = createWriter(host, config);
    ASSERT_NE(nullptr, writer);
    writer->matchReader(kReader, {readerLocator()}, true);
    KeyHash a{};
    a.fill(0xA);
    KeyHash b{};
    b.fill(0xB);
    struct Write {
        const KeyHash *key;
        std::size_t size;
    };
    // Sizes that shrink, grow past the replaced change's buffer and come back.
    const Write writes[] = {{&a, 8}, {&b, 8}, {&a, 12}, {&b, 40}, {&a, 8},  {&a, 64},
                            {&b, 8}, {&b, 40}, {&a, 4}, {&b, 200}, {&a, 16}};
    std::map<SequenceNumber, std::vector<uint8_t>> written;
    SequenceNumber sn = 0;
    for (const Write &w : writes) {
        std::vector<uint8_t> payload(w.size, static_cast<uint8_t>(0x40 + sn));
        payload[0] = 0;
        payload[1] = 1;
        payload[2] = 0;
        payload[3] = 0;
        ASSERT_EQ(VOX_RETCODE_OK,
                  writer->write(payload.data(), payload.size(), w.key, ChangeKind::Alive, VOXNtpTime{1, 0}, 1s, &sn));
        written[sn] = payload;
    }
    const SequenceNumber last = sn;
    ASSERT_EQ(11, last);
    // Kept: a's 9 and 11, b's 8 and 10.
    const WriterStatistics stats = writer->statistics();
    EXPECT_EQ(4u, stats.historyChanges);
    EXPECT_EQ(5u, stats.historyChangesPeak);
    std::initializer_list<SequenceNumber> everything = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    const std::size_t sentBefore = host.data().size();
    writer->onAckNack(kReader, ackNack(1, everything, 1));
    const auto repaired = host.data();
    EXPECT_EQ((std::vector<SequenceNumber>{8, 9, 10, 11}),
              std::vector<SequenceNumber>(repaired.begin() + static_cast<std::ptrdiff_t>(sentBefore), repaired.end()));
    const auto payloads = host.payloads();
    for (SequenceNumber kept : {8, 9, 10, 11}) {
        ASSERT_EQ(1u, payloads.count(kept));
        EXPECT_EQ(written[kept], payloads.at(kept)) << "change " << kept;
    }
    const auto gaps = host.gaps();
    ASSERT_FALSE(gaps.empty());
    EXPECT_EQ(1, gaps.front().gapStart);
    writer->close();
}

// A caller that gives its buffer up to the write (as the presentation writer does), then writes
// over whatever buffer it got back: each kept change is still repaired with the octets written,
// whether its record took a replaced change's buffer (keep-last) or a spare one (keep-all, after
// an acknowledgment retired the first changes). A protected writer keeps and sends the sealed
// form only: the caller's plain octets are neither taken nor sent, and its buffer stays as it was.
TEST(WriterAckNack, APayloadGivenUpToTheWriteKeepsItsOctetsWhileTheCallerReusesItsBuffer)
{
    class Sealing : public PayloadProtection {
    public:
        bool encode(const Guid &, const uint8_t *payload, std::size_t size, std::vector<uint8_t> *out) override
        {
            out->assign(payload, payload + size);
            for (std::size_t i = 4; i < out->size(); ++i) {
                (*out)[i] ^= 0x5A;  // the encapsulation header stays readable
            }
            out->insert(out->end(), 4, uint8_t{0x5A});  // a sealed form longer than the plain one
            return true;
        }
        bool decode(const Guid &, const Guid &, const uint8_t *, std::size_t, std::vector<uint8_t> *) override
        {
            return false;
        }
    };
    const auto sealed = [](std::vector<uint8_t> plain) {
        for (std::size_t i = 4; i < plain.size(); ++i) {
            plain[i] ^= 0x5A;
        }
        plain.insert(plain.end(), 4, uint8_t{0x5A});
        return plain;
    };
    struct Case {
        const char *name;
        bool keepAll;
        bool protectedWriter;
        std::vector<SequenceNumber> keptAfterSix;  // with depth 2, or all of the second round
    };
    const Case cases[] = {{"keep-last", false, false, {5, 6}},
                          {"keep-all", true, false, {4, 5, 6}},
                          {"protected keep-last", false, true, {5, 6}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingHost host;
        WriterConfig config = keepLastOne(std::chrono::microseconds(0));
        config.qos.historyDepth = 2;
        if (c.keepAll) {
            config.qos.history = disc::HistoryKind::KeepAll;
        }
        if (c.protectedWriter) {
            config.payloadProtection = std::make_shared<Sealing>();
        }
        auto writer = createWriter(host, config);
        ASSERT_NE(nullptr, writer);
        writer->matchReader(kReader, {readerLocator()}, true);
        std::vector<uint8_t> buffer;
        std::map<SequenceNumber, std::vector<uint8_t>> written;
        const auto writeFromBuffer = [&](uint8_t fill, std::size_t size) {
            buffer.assign(size, fill);
            buffer[0] = 0;
            buffer[1] = 1;
            buffer[2] = 0;
            buffer[3] = 0;
            const std::vector<uint8_t> plain = buffer;
            WriteOptions options;
            options.givenUp = &buffer;
            SequenceNumber sn = 0;
            ASSERT_EQ(VOX_RETCODE_OK, writer->write(buffer.data(), buffer.size(), nullptr, ChangeKind::Alive,
                                                    VOXNtpTime{1, 0}, 1s, &sn, options));
            written[sn] = c.protectedWriter ? sealed(plain) : plain;
            if (c.protectedWriter) {
                EXPECT_EQ(plain, buffer);  // a sealed write copies: the caller's buffer is untouched
            }
            std::fill(buffer.begin(), buffer.end(), uint8_t{0xEE});  // the caller reuses it
        };
        writeFromBuffer(0x41, 24);
        writeFromBuffer(0x42, 16);
        writeFromBuffer(0x43, 40);
        writer->onAckNack(kReader, ackNack(4, {}, 1));  // 1..3 acknowledged: their buffers are spare
        writeFromBuffer(0x44, 8);
        writeFromBuffer(0x45, 40);
        writeFromBuffer(0x46, 24);
        const std::size_t sentBefore = host.data().size();
        writer->onAckNack(kReader, ackNack(4, {4, 5, 6}, 2));
        const auto sent = host.data();
        EXPECT_EQ(c.keptAfterSix,
                  std::vector<SequenceNumber>(sent.begin() + static_cast<std::ptrdiff_t>(sentBefore), sent.end()));
        const auto payloads = host.payloads();
        for (const SequenceNumber kept : c.keptAfterSix) {
            ASSERT_EQ(1u, payloads.count(kept));
            EXPECT_EQ(written[kept], payloads.at(kept)) << "change " << kept;
        }
        writer->close();
    }
}

namespace {

void checkPackedChangesAreNeitherGoneNorRepaired()
{
    RecordingHost host;
    auto writer = createWriter(host, keepLastOne(std::chrono::microseconds(3600000000LL)));
    ASSERT_NE(nullptr, writer);
    writer->matchReader(kReader, {readerLocator()}, true);
    // The first write goes out at once; the next ones join a packed message that has not left.
    for (uint32_t n = 1; n <= 5; ++n) {
        write(*writer, n);
    }
    ASSERT_EQ(std::vector<SequenceNumber>{1}, host.data());
    // A reader asking for 1..5: 1 left the history (a GAP), 2..5 are still on their way.
    writer->onAckNack(kReader, ackNack(1, {1, 2, 3, 4, 5}, 1));
    const auto gaps = host.gaps();
    ASSERT_EQ(1u, gaps.size());
    EXPECT_EQ(1, gaps[0].gapStart);
    EXPECT_EQ(2, gaps[0].gapList.base);
    EXPECT_EQ(std::vector<SequenceNumber>{1}, host.data());
    writer->close();
    // Closing sends what was packed.
    EXPECT_EQ((std::vector<SequenceNumber>{1, 2, 3, 4, 5}), host.data());
}

}  // namespace

TEST(WriterAckNack, ChangesWaitingInAPackedMessageAreNeitherGoneNorRepaired)
{
    checkPackedChangesAreNeitherGoneNorRepaired();
}

// The first write after creation is never part of a burst, whatever the clock reads: right after
// boot (uptime below the pack window), at the clock's zero, or long after.
TEST(WriterAckNack, TheFirstWriteGoesOutAtOnceWhateverTheUptime)
{
    using vox::event::Clock;
    const Clock::duration uptimes[] = {Clock::duration::zero(), 1ms, 1s, 3599s, 3601s, 24h * 400,
                                       std::chrono::steady_clock::now().time_since_epoch()};
    for (const auto uptime : uptimes) {
        SCOPED_TRACE(testing::Message() << "uptime " << std::chrono::duration<double>(uptime).count() << " s");
        testsupport::ScopedUptime clock(uptime);
        checkPackedChangesAreNeitherGoneNorRepaired();
    }
}

// The periodic heartbeat follows the engine clock: an hour's period passes without waiting for it,
// and each period announces what the history holds.
TEST(WriterAckNack, PeriodicHeartbeatsFollowTheEngineClock)
{
    RecordingHost host;
    auto writer = createWriter(host, keepLastOne(std::chrono::microseconds(0)));
    ASSERT_NE(nullptr, writer);
    writer->matchReader(kReader, {readerLocator()}, true);
    // The reader says it knows the writer (a reader that never answers gets the periodic
    // heartbeat only every few periods).
    writer->onAckNack(kReader, ackNack(1, {}, 1));
    write(*writer, 1);
    write(*writer, 2);
    EXPECT_TRUE(host.heartbeats().empty());
    vox::event::Clock::advance(3600000ms);
    ASSERT_TRUE(testsupport::waitUntil([&] { return host.heartbeats().size() == 1; }));
    EXPECT_EQ(2, host.heartbeats()[0].firstSn);  // keep-last-one: 1 is gone
    EXPECT_EQ(2, host.heartbeats()[0].lastSn);
    write(*writer, 3);
    vox::event::Clock::advance(3600000ms);
    ASSERT_TRUE(testsupport::waitUntil([&] { return host.heartbeats().size() == 2; }));
    EXPECT_EQ(3, host.heartbeats()[1].lastSn);
    EXPECT_GT(host.heartbeats()[1].count, host.heartbeats()[0].count);
    writer->close();
}

// A transient-local writer's history reaches a late reliable reader that dropped it: the history
// and the heartbeat sent when the reader matched came before the reader knew the writer. Until
// the reader says what it has, nothing counts as acknowledged by it; it hears a heartbeat at every
// period meanwhile; its first ACKNACK, which asks for nothing, gets a heartbeat it must answer, and
// so does one it repeats (no more than every 100 ms); what it then asks for is repaired.
TEST(WriterAckNack, AReaderThatLearnsOfTheWriterLateGetsTheWholeHistory)
{
    RecordingHost host;
    WriterConfig config;
    config.entityId = EntityId{0x00000102};
    config.qos.reliability = vox::disc::ReliabilityKind::Reliable;
    config.qos.durability = vox::disc::DurabilityKind::TransientLocal;
    config.qos.history = vox::disc::HistoryKind::KeepAll;
    config.heartbeatPeriod = 1000ms;
    auto writer = createWriter(host, config);
    ASSERT_NE(nullptr, writer);
    for (uint32_t n = 1; n <= 10; ++n) {
        write(*writer, n);
    }
    writer->matchReader(kReader, {readerLocator()}, true);
    ASSERT_EQ(10u, host.data().size());  // the history, dropped by the reader
    EXPECT_FALSE(writer->waitForAcknowledgments(0ms));

    // Silent, it is asked at every period (not only every few, as readers of discovery are).
    for (int period = 0; period < 3; ++period) {
        const std::size_t before = host.heartbeats().size();
        vox::event::Clock::advance(1000ms);
        ASSERT_TRUE(testsupport::waitUntil([&] { return host.heartbeats().size() > before; })) << period;
        EXPECT_EQ(10, host.heartbeats().back().lastSn);
        EXPECT_FALSE(host.heartbeats().back().final);
    }
    EXPECT_FALSE(writer->waitForAcknowledgments(0ms));

    // It learns of the writer: an ACKNACK that acknowledges and asks for nothing.
    const auto answered = [&](std::size_t before) {
        const auto heartbeats = host.heartbeats();
        return heartbeats.size() == before + 1 && heartbeats.back().readerId == kReader.entityId &&
               !heartbeats.back().final && heartbeats.back().firstSn == 1 && heartbeats.back().lastSn == 10;
    };
    std::size_t before = host.heartbeats().size();
    writer->onAckNack(kReader, ackNack(1, {}, 1));
    EXPECT_TRUE(answered(before));
    // Repeated at once: not answered again; after 100 ms it is.
    before = host.heartbeats().size();
    writer->onAckNack(kReader, ackNack(1, {}, 2));
    EXPECT_EQ(before, host.heartbeats().size());
    vox::event::Clock::advance(100ms);
    writer->onAckNack(kReader, ackNack(1, {}, 3));
    EXPECT_TRUE(answered(before));
    EXPECT_FALSE(writer->waitForAcknowledgments(0ms));

    // It asks for everything and gets it; acknowledging it ends the wait.
    const std::size_t sent = host.data().size();
    writer->onAckNack(kReader, ackNack(1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 4));
    const auto data = host.data();
    EXPECT_EQ((std::vector<SequenceNumber>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}),
              std::vector<SequenceNumber>(data.begin() + static_cast<std::ptrdiff_t>(std::min(sent, data.size())),
                                          data.end()));
    EXPECT_FALSE(writer->waitForAcknowledgments(0ms));
    writer->onAckNack(kReader, ackNack(11, {}, 5));
    EXPECT_TRUE(writer->waitForAcknowledgments(0ms));
    writer->close();
}
