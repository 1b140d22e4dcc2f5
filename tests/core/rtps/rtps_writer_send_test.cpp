// What a writer sends at the edges of a burst and while it waits for acknowledgments: a write
// that comes after a pause while a packed message waits goes out in that message, at once (one
// datagram, not two), and a keep-all writer waiting for room asks its readers again while no
// answer comes, rather than waiting for the next periodic heartbeat. Packed messages and repairs
// fit in one frame of the link to their readers while those lose messages, and are large while
// they lose none.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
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

// Keeps, per datagram the writer sends, the sequence numbers of its DATA, and counts HEARTBEATs.
class DatagramHost : public EndpointHost, public SubmessageVisitor {
public:
    DatagramHost() : events_("test-writer") { prefix_.fill(1); }
    const GuidPrefix &hostPrefix() const override { return prefix_; }
    event::EventThread &events() override { return events_; }
    void sendMessage(const std::vector<netio::Locator> &, const uint8_t *data, std::size_t size, int32_t) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        datagrams_.emplace_back();
        sizes_.push_back(size);
        parseMessage(data, size, *this);
    }
    std::size_t messageSizeMax() const override { return 65000; }
    std::size_t linkPayloadMax(const std::vector<netio::Locator> &) override { return link_; }
    /* The one-frame payload of every link (0: unknown). */
    void setLink(std::size_t link) { link_ = link; }

    void onData(const ReceiveContext &, const DataSubmessage &m) override { datagrams_.back().push_back(m.writerSn); }
    void onDataFrag(const ReceiveContext &, const DataFragSubmessage &) override { order_.push_back('F'); }
    void onHeartbeat(const ReceiveContext &, const HeartbeatSubmessage &) override
    {
        ++heartbeats_;
        order_.push_back('H');
    }

    std::vector<std::vector<SequenceNumber>> datagrams()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return datagrams_;
    }
    std::size_t heartbeats()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return heartbeats_;
    }
    std::vector<std::size_t> sizes()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return sizes_;
    }
    /* What went, in order: 'F' a DATA_FRAG, 'H' a HEARTBEAT. */
    std::string order()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return order_;
    }

private:
    GuidPrefix prefix_{};
    event::EventThread events_;
    std::mutex mutex_;
    std::vector<std::vector<SequenceNumber>> datagrams_;
    std::vector<std::size_t> sizes_;
    std::string order_;
    std::size_t heartbeats_ = 0;
    std::atomic<std::size_t> link_{0};
};

VOXReturnCode_t write(Writer &writer, std::chrono::milliseconds blocking)
{
    const uint8_t payload[8] = {0, 1, 0, 0, 1, 2, 3, 4};
    return writer.write(payload, sizeof payload, nullptr, ChangeKind::Alive, VOXNtpTime{1, 0}, blocking);
}

}  // namespace

// Writes 2 and 3 come within the (wide) pack window of the previous one; write 4 comes after a
// pause, while 3 still waits in its packed message (the pack delay is an hour): 4 joins it and
// the message goes at once. Before, 3 went alone and then 4 alone.
TEST(WriterSend, AWriteAfterAPauseJoinsTheWaitingPackedMessage)
{
    DatagramHost host;
    WriterConfig config;
    config.entityId = EntityId{0x00000102};
    config.qos.reliability = vox::disc::ReliabilityKind::BestEffort;
    config.packWindow = std::chrono::microseconds(200000);
    config.packDelay = std::chrono::microseconds(3600000000LL);
    auto writer = createWriter(host, config);
    ASSERT_NE(nullptr, writer);
    writer->matchReader(kReader, {readerLocator()}, false);

    ASSERT_EQ(VOX_RETCODE_OK, write(*writer, 1s));  // the first write of all goes at once
    ASSERT_EQ(VOX_RETCODE_OK, write(*writer, 1s));
    ASSERT_EQ(VOX_RETCODE_OK, write(*writer, 1s));
    ASSERT_EQ((std::vector<std::vector<SequenceNumber>>{{1}}), host.datagrams());  // 2 and 3 wait
    std::this_thread::sleep_for(400ms);                                          // a pause
    ASSERT_EQ(VOX_RETCODE_OK, write(*writer, 1s));
    EXPECT_EQ((std::vector<std::vector<SequenceNumber>>{{1}, {2, 3, 4}}), host.datagrams());
    writer->close();
}

// A keep-all history of two changes whose reader never answers: the third write waits for room
// until its blocking time ends. With no periodic heartbeat in that time, it asked once (as it
// began to wait) and then waited; it now asks again while it waits, so that a heartbeat, an answer
// or a repair lost on the way does not hold it until the next period.
TEST(WriterSend, AWriterWaitingForRoomAsksAgain)
{
    DatagramHost host;
    WriterConfig config;
    config.entityId = EntityId{0x00000102};
    config.qos.reliability = vox::disc::ReliabilityKind::Reliable;
    config.qos.history = vox::disc::HistoryKind::KeepAll;
    config.maxSamples = 2;
    config.heartbeatPeriod = 3600000ms;  // no periodic heartbeat during the test
    config.packWindow = std::chrono::microseconds(0);
    auto writer = createWriter(host, config);
    ASSERT_NE(nullptr, writer);
    writer->matchReader(kReader, {readerLocator()}, true);

    ASSERT_EQ(VOX_RETCODE_OK, write(*writer, 1s));
    ASSERT_EQ(VOX_RETCODE_OK, write(*writer, 1s));
    const std::size_t before = host.heartbeats();
    EXPECT_EQ(VOX_RETCODE_TIMEOUT, write(*writer, 300ms));
    EXPECT_GE(host.heartbeats(), before + 2);
    writer->close();
}

namespace {

// The reader lost the changes from..to and asks for them.
template <typename W>
void askFor(W &writer, SequenceNumber from, SequenceNumber to, uint32_t count)
{
    AckNackSubmessage m;
    m.readerId = kReader.entityId;
    m.readerSnState.base = from;
    for (SequenceNumber sn = from; sn <= to; ++sn) {
        m.readerSnState.add(sn);
    }
    m.count = count;
    writer.onAckNack(kReader, m);
}

// A reliable keep-all writer that packs what comes within a wide window and sends it only when
// the next write comes after a pause (the pack delay is an hour), with no periodic heartbeat
// during a test.
WriterConfig packingKeepAllConfig()
{
    WriterConfig config;
    config.entityId = EntityId{0x00000102};
    config.qos.reliability = vox::disc::ReliabilityKind::Reliable;
    config.qos.history = vox::disc::HistoryKind::KeepAll;
    config.heartbeatPeriod = 3600000ms;
    config.packWindow = std::chrono::microseconds(200000);
    config.packDelay = std::chrono::microseconds(3600000000LL);
    return config;
}

// Writes `count` 1000-octet samples in one burst, then one after a pause (which sends what
// waits); the sizes of the datagrams that went out meanwhile.
template <typename W>
std::vector<std::size_t> burst(W &writer, DatagramHost &host, int count)
{
    const std::size_t before = host.sizes().size();
    std::vector<uint8_t> payload(1000, 5);
    payload[0] = 0;
    payload[1] = 1;
    for (int i = 0; i <= count; ++i) {
        if (i == count) {
            std::this_thread::sleep_for(400ms);  // a pause: the next write sends what waits
        }
        EXPECT_EQ(VOX_RETCODE_OK, writer.write(payload.data(), payload.size(), nullptr, ChangeKind::Alive,
                                               VOXNtpTime{1, 0}, 1s));
    }
    const std::vector<std::size_t> sizes = host.sizes();
    return std::vector<std::size_t>(sizes.begin() + static_cast<std::ptrdiff_t>(before), sizes.end());
}

}  // namespace

// Bursts of 1000-octet samples to a reader whose link carries 1472 octets in one frame (UDP over
// Ethernet). While the reader loses nothing they go packed up to 16 KiB (a datagram of one frame
// takes as much of its socket buffer as one of eleven, and 1 KiB samples went at a fifth of the
// rate). Once it asks for repairs, each message of repairs fits in one frame, and so does each
// packed message after it: packed up to 16 KiB, a message was eleven frames, lost with any one.
TEST(WriterSend, PackedMessagesAndRepairsFitInOneFrameOfALinkThatLoses)
{
    constexpr std::size_t kLink = 1472;
    constexpr int kCount = 40;
    DatagramHost host;
    host.setLink(kLink);
    auto writer = createWriter(host, packingKeepAllConfig());
    ASSERT_NE(nullptr, writer);
    writer->matchReader(kReader, {readerLocator()}, true);

    std::vector<std::size_t> sizes = burst(*writer, host, kCount);
    std::size_t largest = 0;
    for (std::size_t size : sizes) {
        largest = std::max(largest, size);
    }
    EXPECT_GT(largest, 8 * kLink);  // no loss yet: packed large

    // The reader lost them all and asks for every one.
    std::size_t before = host.sizes().size();
    askFor(*writer, 1, kCount + 1, 1);
    sizes = host.sizes();
    ASSERT_GT(sizes.size(), before + 1);
    std::size_t repaired = 0;
    const auto datagrams = host.datagrams();
    for (std::size_t i = before; i < sizes.size(); ++i) {
        EXPECT_LE(sizes[i], kLink);
        repaired += datagrams[i].size();
    }
    EXPECT_GT(repaired, 0u);

    // The burst after the loss fits in one frame a message.
    const std::size_t sent = host.sizes().size();
    sizes = burst(*writer, host, kCount);
    EXPECT_GT(sizes.size(), 2u);
    for (std::size_t size : sizes) {
        EXPECT_LE(size, kLink);
    }
    std::size_t written = 0;
    const auto all = host.datagrams();
    for (std::size_t i = sent; i < all.size(); ++i) {
        written += all[i].size();
    }
    EXPECT_EQ(static_cast<std::size_t>(kCount + 1), written);
    writer->close();
}

// A burst of 1000-octet samples while the reader loses nothing: packed up to 16 KiB where its link
// carries less than the largest message in one frame (a packed message goes in several frames
// there, lost with any one), and up to the largest message where it carries it whole (loopback:
// each datagram cost a send and often a wake-up of the reader, and 16 KiB messages kept a keep-all
// stream at about two thirds of the rate).
TEST(WriterSend, PackedMessagesGoUpToTheLargestWhereTheLinkCarriesItWhole)
{
    struct Case {
        std::size_t link;
        bool beyondPackBytes;
    };
    for (const Case c : {Case{1472, false}, Case{8972, false}, Case{65000, true}}) {
        SCOPED_TRACE(c.link);
        DatagramHost host;
        host.setLink(c.link);
        const WriterConfig config = packingKeepAllConfig();
        auto writer = createWriter(host, config);
        ASSERT_NE(nullptr, writer);
        writer->matchReader(kReader, {readerLocator()}, true);
        const std::vector<std::size_t> sizes = burst(*writer, host, 60);
        std::size_t largest = 0;
        for (std::size_t size : sizes) {
            largest = std::max(largest, size);
            EXPECT_LE(size, host.messageSizeMax());
        }
        if (c.beyondPackBytes) {
            EXPECT_GT(largest, config.packBytes + 1024);
        } else {
            EXPECT_LE(largest, config.packBytes + 1024);
        }
        std::size_t written = 0;
        for (const auto &datagram : host.datagrams()) {
            written += datagram.size();
        }
        EXPECT_EQ(61u, written);
        writer->close();
    }
}

// Changes too large for one message to a reader whose link carries 1472 octets in one frame.
// While the reader loses nothing they go in fragments of several frames (the system splits
// those for less than a send of each frame costs). Once it asks for a fragment again, the changes
// after are cut in fragments that fit in one frame, and their fragments asked for again are cut
// alike: cut for the largest message (about 64 KB), a fragment was about 45 Ethernet frames,
// lost with any one of them.
TEST(WriterSend, FragmentsFitInOneFrameOfALinkThatLoses)
{
    constexpr std::size_t kLink = 1472;
    DatagramHost host;
    host.setLink(kLink);
    WriterConfig config;
    config.entityId = EntityId{0x00000102};
    config.qos.reliability = vox::disc::ReliabilityKind::Reliable;
    config.qos.history = vox::disc::HistoryKind::KeepAll;
    config.heartbeatPeriod = 3600000ms;  // no periodic heartbeat during the test
    config.packWindow = std::chrono::microseconds(0);
    auto writer = createWriter(host, config);
    ASSERT_NE(nullptr, writer);
    writer->matchReader(kReader, {readerLocator()}, true);
    std::vector<uint8_t> payload(100000, 9);
    payload[0] = 0;
    payload[1] = 1;
    const auto nackFrag = [&](SequenceNumber sn, std::vector<uint32_t> fragments, uint32_t count) {
        NackFragSubmessage m;
        m.readerId = kReader.entityId;
        m.writerId = config.entityId;
        m.writerSn = sn;
        m.fragmentNumberState.base = fragments.front();
        for (uint32_t f : fragments) {
            m.fragmentNumberState.add(f);
        }
        m.count = count;
        writer->onNackFrag(kReader, m);
    };

    // A first change the reader acknowledges (one that acknowledged nothing yet may just not
    // have known the writer when its changes came: its requests say nothing of the link).
    ASSERT_EQ(VOX_RETCODE_OK, write(*writer, 1s));
    askFor(*writer, 2, 1, 1);
    ASSERT_EQ(VOX_RETCODE_OK,
              writer->write(payload.data(), payload.size(), nullptr, ChangeKind::Alive, VOXNtpTime{1, 0}, 1s));
    const WriterStatistics clean = writer->statistics();
    // No loss yet: fragments of several frames.
    EXPECT_LT(clean.fragmentsSent, payload.size() / (4 * kLink));
    EXPECT_EQ(payload.size(), clean.fragmentBytesSent);
    nackFrag(2, {2}, 1);
    EXPECT_EQ(1u, writer->statistics().fragmentsRepaired);

    const std::size_t before = host.sizes().size();
    ASSERT_EQ(VOX_RETCODE_OK,
              writer->write(payload.data(), payload.size(), nullptr, ChangeKind::Alive, VOXNtpTime{1, 0}, 1s));
    const WriterStatistics s = writer->statistics();
    const uint64_t fragments = s.fragmentsSent - clean.fragmentsSent;
    EXPECT_GE(fragments, payload.size() / kLink + 1);
    EXPECT_EQ(2 * payload.size(), s.fragmentBytesSent);
    std::vector<std::size_t> sizes = host.sizes();
    EXPECT_EQ(before + fragments, sizes.size());
    for (std::size_t i = before; i < sizes.size(); ++i) {
        EXPECT_LE(sizes[i], kLink);
    }

    nackFrag(3, {3, 7}, 2);
    const WriterStatistics after = writer->statistics();
    EXPECT_EQ(3u, after.fragmentsRepaired);
    const uint64_t repairedBytes = after.fragmentBytesRepaired - s.fragmentBytesRepaired;
    EXPECT_LE(repairedBytes, 2 * kLink);
    EXPECT_GE(repairedBytes, 2 * (payload.size() / fragments));
    sizes = host.sizes();
    ASSERT_EQ(before + fragments + 2, sizes.size());
    for (std::size_t i = before; i < sizes.size(); ++i) {
        EXPECT_LE(sizes[i], kLink);
    }
    writer->close();
}

// A change larger than the flight limit goes a window of fragments at a time (a quarter of the
// limit's 16 KiB: four fragments of 1 KiB), each window followed by an ask for acknowledgments
// and a wait for the answer (none comes here: each wait ends at its deadline, and a reader
// silent twice is no longer waited for). A change's last window is not waited for, so at most
// two windows go between two asks (the last of one change, the first of the next). Every
// fragment goes once.
TEST(WriterSend, FragmentsGoAWindowAtATimeAndEachOnce)
{
    DatagramHost host;
    WriterConfig config;
    config.entityId = EntityId{0x00000102};
    config.qos.reliability = vox::disc::ReliabilityKind::Reliable;
    config.qos.history = vox::disc::HistoryKind::KeepAll;
    config.heartbeatPeriod = 3600000ms;  // no periodic heartbeat during the test
    config.packWindow = std::chrono::microseconds(0);
    config.flightBytes = 16384;
    config.fragmentSize = 1024;
    auto writer = createWriter(host, config);
    ASSERT_NE(nullptr, writer);
    writer->matchReader(kReader, {readerLocator()}, true);
    std::vector<uint8_t> payload(16 * 1024, 9);
    payload[0] = 0;
    payload[1] = 1;
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(VOX_RETCODE_OK,
                  writer->write(payload.data(), payload.size(), nullptr, ChangeKind::Alive, VOXNtpTime{1, 0}, 5s));
    }
    const std::string events = host.order();
    const WriterStatistics s = writer->statistics();
    EXPECT_EQ(2 * payload.size(), s.fragmentBytesSent);
    EXPECT_EQ(static_cast<std::size_t>(s.fragmentsSent), static_cast<std::size_t>(std::count(events.begin(), events.end(), 'F')));
    const std::size_t firstAsk = events.find('H');
    ASSERT_NE(std::string::npos, firstAsk) << events;
    const std::size_t window = firstAsk;
    EXPECT_GE(window, 3u) << events;
    EXPECT_LE(window, 5u) << events;
    // Every run of fragments between asks is at most two windows.
    std::size_t run = 0;
    std::size_t longest = 0;
    for (char c : events) {
        run = c == 'F' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    EXPECT_LE(longest, 2 * window + 1) << events;
    writer->close();
}
