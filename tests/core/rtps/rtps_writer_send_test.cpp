// What a writer sends at the edges of a burst and while it waits for acknowledgments: a write
// that comes after a pause while a packed message waits goes out in that message, at once (one
// datagram, not two), and a keep-all writer waiting for room asks its readers again while no
// answer comes, rather than waiting for the next periodic heartbeat. Packed messages and repairs
// fit in one frame of the link to their readers.
#include <atomic>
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

// Keeps, per datagram the writer sends, the sequence numbers of its DATA, and counts HEARTBEATs.
class DatagramHost : public EndpointHost, public SubmessageVisitor {
public:
    DatagramHost() : events_("test-writer") { prefix_.fill(1); }
    const GuidPrefix &hostPrefix() const override { return prefix_; }
    event::EventThread &events() override { return events_; }
    void sendMessage(const std::vector<netio::Locator> &, const uint8_t *data, std::size_t size) override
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
    void onHeartbeat(const ReceiveContext &, const HeartbeatSubmessage &) override { ++heartbeats_; }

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

private:
    GuidPrefix prefix_{};
    event::EventThread events_;
    std::mutex mutex_;
    std::vector<std::vector<SequenceNumber>> datagrams_;
    std::vector<std::size_t> sizes_;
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

// A burst of 1000-octet samples to a reader whose link carries 1472 octets in one frame (UDP over
// Ethernet): each packed message fits in one frame, and so does each message of repairs. Packed
// up to 16 KiB, a message was eleven frames, lost with any one of them.
TEST(WriterSend, PackedMessagesAndRepairsFitInOneFrameOfTheLink)
{
    constexpr std::size_t kLink = 1472;
    constexpr int kCount = 40;
    DatagramHost host;
    host.setLink(kLink);
    WriterConfig config;
    config.entityId = EntityId{0x00000102};
    config.qos.reliability = vox::disc::ReliabilityKind::Reliable;
    config.qos.history = vox::disc::HistoryKind::KeepAll;
    config.heartbeatPeriod = 3600000ms;  // no periodic heartbeat during the test
    config.packWindow = std::chrono::microseconds(200000);
    config.packDelay = std::chrono::microseconds(3600000000LL);
    auto writer = createWriter(host, config);
    ASSERT_NE(nullptr, writer);
    writer->matchReader(kReader, {readerLocator()}, true);
    std::vector<uint8_t> payload(1000, 5);
    payload[0] = 0;
    payload[1] = 1;
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(VOX_RETCODE_OK, writer->write(payload.data(), payload.size(), nullptr, ChangeKind::Alive,
                                                VOXNtpTime{1, 0}, 1s));
    }
    std::this_thread::sleep_for(400ms);  // a pause: the next write sends what waits
    ASSERT_EQ(VOX_RETCODE_OK,
              writer->write(payload.data(), payload.size(), nullptr, ChangeKind::Alive, VOXNtpTime{1, 0}, 1s));
    std::size_t sent = 0;
    for (const auto &d : host.datagrams()) {
        sent += d.size();
    }
    EXPECT_EQ(static_cast<std::size_t>(kCount + 1), sent);
    for (std::size_t size : host.sizes()) {
        EXPECT_LE(size, kLink);
    }

    // The reader lost them all and asks for every one.
    const std::size_t before = host.sizes().size();
    AckNackSubmessage m;
    m.readerId = kReader.entityId;
    m.readerSnState.base = 1;
    for (SequenceNumber sn = 1; sn <= kCount + 1; ++sn) {
        m.readerSnState.add(sn);
    }
    m.count = 1;
    writer->onAckNack(kReader, m);
    const std::vector<std::size_t> sizes = host.sizes();
    ASSERT_GT(sizes.size(), before + 1);
    std::size_t repaired = 0;
    const auto datagrams = host.datagrams();
    for (std::size_t i = before; i < sizes.size(); ++i) {
        EXPECT_LE(sizes[i], kLink);
        repaired += datagrams[i].size();
    }
    EXPECT_GT(repaired, 0u);
    writer->close();
}

// A change too large for one message is cut in fragments that fit in one frame of the link to
// its reader, and the fragments a reader asks for again are cut alike. Cut for the largest
// message (about 64 KB), each fragment was about 45 Ethernet frames, lost with any one of them.
TEST(WriterSend, FragmentsFitInOneFrameOfTheLink)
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
    ASSERT_EQ(VOX_RETCODE_OK,
              writer->write(payload.data(), payload.size(), nullptr, ChangeKind::Alive, VOXNtpTime{1, 0}, 1s));
    const WriterStatistics s = writer->statistics();
    EXPECT_GE(s.fragmentsSent, payload.size() / kLink + 1);
    EXPECT_EQ(payload.size(), s.fragmentBytesSent);
    std::vector<std::size_t> sizes = host.sizes();
    EXPECT_EQ(s.fragmentsSent, sizes.size());
    for (std::size_t size : sizes) {
        EXPECT_LE(size, kLink);
    }

    NackFragSubmessage m;
    m.readerId = kReader.entityId;
    m.writerId = config.entityId;
    m.writerSn = 1;
    m.fragmentNumberState.base = 3;
    m.fragmentNumberState.add(3);
    m.fragmentNumberState.add(7);
    m.count = 1;
    writer->onNackFrag(kReader, m);
    EXPECT_EQ(2u, writer->statistics().fragmentsRepaired);
    EXPECT_LE(writer->statistics().fragmentBytesRepaired, 2 * kLink);
    EXPECT_GE(writer->statistics().fragmentBytesRepaired, 2 * (s.fragmentBytesSent / s.fragmentsSent));
    sizes = host.sizes();
    ASSERT_EQ(s.fragmentsSent + 2, sizes.size());
    for (std::size_t size : sizes) {
        EXPECT_LE(size, kLink);
    }
    writer->close();
}
