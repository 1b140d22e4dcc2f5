// How a reliable writer answers a reader's requests for repairs (a reader made up by the test, on
// a host that parses what the writer sends): a NACK_FRAG is answered with the fragments it names,
// none of which goes again while it is on its way; a reader far behind that has acknowledged
// nothing yet still gets every fragment of a large change as it shows it takes them; and a reader
// repaired the same change for many heartbeat periods is logged once, at WARNING.
#include <chrono>
#include <map>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "event/event_thread.h"
#include "log/log_common.h"
#include "log/log_rtps.h"
#include "netio/netio_udp.h"
#include "rtps/rtps_endpoint.h"
#include "rtps/rtps_message.h"
#include "test_support.h"

using namespace vox;
using namespace vox::rtps;
using namespace std::chrono_literals;

namespace {

/* Parses what the writer sends and counts each change and each fragment of it. */
class ParsingHost : public EndpointHost, private SubmessageVisitor {
public:
    ParsingHost() : events_("test-repair-pacing") { prefix_.fill(1); }
    const GuidPrefix &hostPrefix() const override { return prefix_; }
    event::EventThread &events() override { return events_; }
    std::size_t messageSizeMax() const override { return 65000; }
    /* What one frame of the link carries (0: not told). */
    std::size_t linkPayloadMax(const std::vector<netio::Locator> &) override { return link; }
    std::size_t link = 0;
    void sendMessage(const std::vector<netio::Locator> &, const uint8_t *data, std::size_t size, int32_t) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        parseMessage(data, size, *this);
    }

    /* How often fragment n of change sn went out. */
    int fragment(SequenceNumber sn, uint32_t n)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return fragments_[{sn, n}];
    }
    int data(SequenceNumber sn)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return data_[sn];
    }
    /* The fragment size change sn was cut in (0: none of its fragments went). */
    uint16_t fragmentSize(SequenceNumber sn)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return fragmentSizes_[sn];
    }
    int heartbeats()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return heartbeats_;
    }
    void reset()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        fragments_.clear();
        data_.clear();
    }

private:
    void onData(const ReceiveContext &, const DataSubmessage &m) override { data_[m.writerSn] += 1; }
    void onHeartbeat(const ReceiveContext &, const HeartbeatSubmessage &) override { heartbeats_ += 1; }
    void onDataFrag(const ReceiveContext &, const DataFragSubmessage &m) override
    {
        for (uint32_t i = 0; i < m.fragmentsInSubmessage; ++i) {
            fragments_[{m.writerSn, m.fragmentStartingNum + i}] += 1;
        }
        fragmentSizes_[m.writerSn] = m.fragmentSize;
    }

    GuidPrefix prefix_{};
    event::EventThread events_;
    std::mutex mutex_;
    std::map<std::pair<SequenceNumber, uint32_t>, int> fragments_;
    std::map<SequenceNumber, int> data_;
    std::map<SequenceNumber, uint16_t> fragmentSizes_;
    int heartbeats_ = 0;
};

const Guid kReader{{2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}, EntityId{0x00000107}};
const EntityId kWriterId{0x00000102};

netio::Locator readerLocator()
{
    return netio::makeUdpv4Locator(0x7f000001u, 20000);
}

std::shared_ptr<WriterEndpoint> keepAllWriter(ParsingHost &host, std::chrono::milliseconds heartbeatPeriod = 100ms)
{
    WriterConfig config;
    config.entityId = kWriterId;
    config.qos.history = disc::HistoryKind::KeepAll;
    config.heartbeatPeriod = heartbeatPeriod;
    config.packWindow = std::chrono::microseconds(0);
    auto writer = createWriter(host, config);
    writer->matchReader(kReader, {readerLocator()}, true);
    return writer;
}

NackFragSubmessage nackFrag(SequenceNumber sn, const std::vector<uint32_t> &fragments, uint32_t count)
{
    NackFragSubmessage m;
    m.readerId = kReader.entityId;
    m.writerId = kWriterId;
    m.writerSn = sn;
    m.fragmentNumberState.base = fragments.empty() ? 1 : fragments.front();
    for (uint32_t n : fragments) {
        m.fragmentNumberState.add(n);
    }
    m.count = count;
    return m;
}

AckNackSubmessage ackNack(SequenceNumber base, const std::vector<SequenceNumber> &missing, uint32_t count)
{
    AckNackSubmessage m;
    m.readerId = kReader.entityId;
    m.writerId = kWriterId;
    m.readerSnState.base = base;
    for (SequenceNumber sn : missing) {
        m.readerSnState.add(sn);
    }
    m.count = count;
    return m;
}

/* The writer holds back a repair asked for again within 5 ms of sending it (real time, beside the
 * test's clock offset): a check that it does holds only when the two requests came that close,
 * which a loaded machine may not give. */
class Quick {
public:
    Quick() : start_(std::chrono::steady_clock::now()) {}
    bool stillWithin() const { return std::chrono::steady_clock::now() - start_ < 4ms; }

private:
    std::chrono::steady_clock::time_point start_;
};

}  // namespace

/* A change of 1 MiB travels as sixteen or seventeen fragments; the reader lost some of each of two changes
 * and has acknowledged nothing. Each NACK_FRAG draws the fragments it names and no other; a
 * request that crosses the repairs on their way (named again at once) draws none of them again;
 * and as the reader names fewer fragments (it takes what it is sent), the rest follow, each once,
 * until it has all. Before, the reader's first requests used its repair credit and every later
 * one earned a few dozen octets: the change never completed and the stream stalled. */
TEST(RepairPacing, NackFragIsAnsweredWithTheFragmentsItNamesEachOnceUntilTheChangeIsComplete)
{
    ParsingHost host;
    auto writer = keepAllWriter(host);
    std::vector<uint8_t> payload(1 << 20, 0x5a);
    payload[0] = 0;
    payload[1] = 1;
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(VOX_RETCODE_OK,
                  writer->write(payload.data(), payload.size(), nullptr, ChangeKind::Alive, VOXNtpTime{1, 0}, 1s));
    }
    /* Fragments of about 64 KB (the host's message size less the message's overhead). */
    uint32_t total = 0;
    while (host.fragment(1, total + 1) == 1) {
        ++total;
    }
    ASSERT_GE(total, 16u);
    ASSERT_LE(total, 17u);
    host.reset();

    uint32_t count = 0;
    const Quick quick;
    writer->onNackFrag(kReader, nackFrag(1, {3, 15}, ++count), readerLocator());
    writer->onNackFrag(kReader, nackFrag(2, {8, 9}, ++count), readerLocator());
    for (uint32_t n = 1; n <= total; ++n) {
        const int expected = n == 3 || n == 15 ? 1 : 0;
        EXPECT_EQ(expected, host.fragment(1, n)) << "change 1 fragment " << n;
        EXPECT_EQ(n == 8 || n == 9 ? 1 : 0, host.fragment(2, n)) << "change 2 fragment " << n;
    }
    /* The reader got fragment 3 and asks for 15 again before its repair could have arrived:
     * nothing goes. Asked again later (the repair was lost), it goes again. */
    writer->onNackFrag(kReader, nackFrag(1, {15}, ++count), readerLocator());
    if (quick.stillWithin()) {
        EXPECT_EQ(1, host.fragment(1, 15));
    }
    EXPECT_EQ(1, host.fragment(1, 3));
    event::Clock::advance(50ms);
    const int sent = host.fragment(1, 15);
    writer->onNackFrag(kReader, nackFrag(1, {15}, ++count), readerLocator());
    EXPECT_EQ(sent + 1, host.fragment(1, 15));
    EXPECT_EQ(1, host.fragment(1, 3));

    /* Change 2 again, the reader lacking every fragment but 8 and 9: it names what it still
     * lacks each round, and each fragment goes once. */
    host.reset();
    std::vector<uint32_t> lacking;
    for (uint32_t n = 1; n <= total; ++n) {
        if (n != 8 && n != 9) {
            lacking.push_back(n);
        }
    }
    for (int round = 0; round < 64 && !lacking.empty(); ++round) {
        event::Clock::advance(30ms);
        writer->onNackFrag(kReader, nackFrag(2, lacking, ++count), readerLocator());
        std::vector<uint32_t> still;
        for (uint32_t n : lacking) {
            if (host.fragment(2, n) == 0) {
                still.push_back(n);
            }
        }
        lacking = still;
    }
    EXPECT_TRUE(lacking.empty()) << lacking.size() << " fragments never sent";
    for (uint32_t n = 1; n <= total; ++n) {
        EXPECT_EQ(n == 8 || n == 9 ? 0 : 1, host.fragment(2, n)) << "fragment " << n;
    }
    writer->close();
}

/* A reader that takes what it is sent (it acknowledged changes) asks for more fragments than its
 * repair credit pays at once: what is left is asked for again at the next heartbeat, which then
 * comes within a fraction of a second rather than a heartbeat period (here a minute). Before, a
 * stream of 64 KiB samples at 1 % frame loss took a repair round per 3 s period. */
TEST(RepairPacing, FragmentsTheCreditLeftForLaterAreAskedForAgainSoon)
{
    ParsingHost host;
    auto writer = keepAllWriter(host, 60s);
    std::vector<uint8_t> payload(1 << 20, 0x5a);
    payload[0] = 0;
    payload[1] = 1;
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(VOX_RETCODE_OK,
                  writer->write(payload.data(), payload.size(), nullptr, ChangeKind::Alive, VOXNtpTime{1, 0}, 1s));
    }
    uint32_t count = 0;
    writer->onAckNack(kReader, ackNack(2, {}, ++count), readerLocator());  // change 1 taken
    const int heartbeatsBefore = host.heartbeats();
    std::vector<uint32_t> every;
    for (uint32_t n = 1; n <= 16; ++n) {
        every.push_back(n);
    }
    host.reset();
    writer->onNackFrag(kReader, nackFrag(2, every, ++count), readerLocator());
    int sent = 0;
    for (uint32_t n = 1; n <= 16; ++n) {
        sent += host.fragment(2, n);
    }
    ASSERT_GT(sent, 0);
    ASSERT_LT(sent, 16) << "the credit paid for every fragment at once: nothing left to ask for";
    EXPECT_TRUE(testsupport::waitUntil([&] { return host.heartbeats() > heartbeatsBefore; }, 10s))
            << "no heartbeat to ask again";
    writer->close();
}

/* An ACKNACK is answered with the changes it names that are not on their way to that reader:
 * named again at once, none goes again; later, they do. */
TEST(RepairPacing, AChangeOnItsWayIsNotRepairedAgainUntilItHadTimeToArrive)
{
    ParsingHost host;
    auto writer = keepAllWriter(host);
    std::vector<uint8_t> payload(1024, 0x5a);
    payload[0] = 0;
    payload[1] = 1;
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(VOX_RETCODE_OK,
                  writer->write(payload.data(), payload.size(), nullptr, ChangeKind::Alive, VOXNtpTime{1, 0}, 1s));
    }
    host.reset();
    const Quick quick;
    writer->onAckNack(kReader, ackNack(3, {3, 5, 9}, 1), readerLocator());
    writer->onAckNack(kReader, ackNack(3, {3, 5, 9}, 2), readerLocator());
    const bool crossed = quick.stillWithin();
    for (SequenceNumber sn = 1; sn <= 10; ++sn) {
        if (sn == 3 || sn == 5 || sn == 9) {
            EXPECT_GE(host.data(sn), 1) << "change " << sn;
            if (crossed) {
                EXPECT_EQ(1, host.data(sn)) << "change " << sn;
            }
        } else {
            EXPECT_EQ(0, host.data(sn)) << "change " << sn;
        }
    }
    const int sent = host.data(5);
    event::Clock::advance(50ms);
    writer->onAckNack(kReader, ackNack(4, {5}, 3), readerLocator());
    EXPECT_EQ(sent + 1, host.data(5));
    EXPECT_EQ(sent, host.data(3));
    EXPECT_EQ(sent, host.data(9));
    writer->close();
}

/* A reader repaired the same change period after period without acknowledging it is logged once
 * at WARNING with its GUID; the writer stays silent while the reader makes progress. */
TEST(RepairPacing, AReaderRepairedTheSameChangeForManyPeriodsIsLoggedOnce)
{
    const uint32_t mask = VOXRtpsLog_g_instrumentationMask;
    VOXRtpsLog_g_instrumentationMask |= VOX_LOG_BIT_WARN;
    testsupport::LogCapture log;
    ParsingHost host;
    auto writer = keepAllWriter(host);
    std::vector<uint8_t> payload(1024, 0x5a);
    payload[0] = 0;
    payload[1] = 1;
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(VOX_RETCODE_OK,
                  writer->write(payload.data(), payload.size(), nullptr, ChangeKind::Alive, VOXNtpTime{1, 0}, 1s));
    }
    const char *needle = "020202020202020202020202.00000107";
    uint32_t count = 0;
    /* Progress: a different oldest change every few periods. */
    for (SequenceNumber sn = 1; sn <= 100; ++sn) {
        event::Clock::advance(100ms);
        writer->onAckNack(kReader, ackNack(sn, {sn}, ++count), readerLocator());
    }
    EXPECT_EQ(0u, log.count("no progress"));
    /* Stuck at change 101 for 40 periods. */
    for (int period = 0; period < 40; ++period) {
        event::Clock::advance(100ms);
        writer->onAckNack(kReader, ackNack(101, {101}, ++count), readerLocator());
    }
    EXPECT_EQ(1u, log.count("no progress")) << log.joined();
    EXPECT_EQ(1u, log.count(needle)) << log.joined();
    writer->close();
    VOXRtpsLog_g_instrumentationMask = mask;
}

/* With a NACK response delay, requests of one reader that arrive within it are answered once,
 * after it, each change once however often it was named; and one answer repairs no more than
 * the octets per answer allowed (at least one change), the rest following as the reader asks. */
TEST(RepairPacing, RequestsWithinTheNackResponseDelayAreAnsweredOnceEachChangeOnce)
{
    ParsingHost host;
    WriterConfig config;
    config.entityId = kWriterId;
    config.qos.history = disc::HistoryKind::KeepAll;
    config.heartbeatPeriod = 3600000ms;  // no periodic heartbeat during the test
    config.packWindow = std::chrono::microseconds(0);
    config.protocol.minNackResponseDelay = 100ms;
    config.protocol.maxNackResponseDelay = 300ms;
    config.protocol.maxBytesPerNackResponse = 4 * 1024;
    auto writer = createWriter(host, config);
    writer->matchReader(kReader, {readerLocator()}, true);
    std::vector<uint8_t> payload(1000, 0x5a);
    payload[0] = 0;
    payload[1] = 1;
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(VOX_RETCODE_OK,
                  writer->write(payload.data(), payload.size(), nullptr, ChangeKind::Alive, VOXNtpTime{1, 0}, 1s));
    }
    host.reset();
    /* The reader acknowledged the first change (it takes what it is sent) and asks for 2..11,
     * fifty times over, and for 12 once. */
    uint32_t count = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 50; ++i) {
        writer->onAckNack(kReader, ackNack(2, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, ++count), readerLocator());
    }
    writer->onAckNack(kReader, ackNack(2, {12}, ++count), readerLocator());
    if (std::chrono::steady_clock::now() - start < 80ms) {
        for (SequenceNumber sn = 2; sn <= 12; ++sn) {
            EXPECT_EQ(0, host.data(sn)) << "change " << sn << " repaired before the delay";
        }
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return host.data(2) > 0; }, 5s));
    std::this_thread::sleep_for(50ms);
    int repaired = 0;
    for (SequenceNumber sn = 2; sn <= 12; ++sn) {
        EXPECT_LE(host.data(sn), 1) << "change " << sn;
        repaired += host.data(sn);
    }
    EXPECT_EQ(4, repaired) << "4 KiB per answer: four changes of 1000 octets";
    EXPECT_EQ(0, host.data(1));
    /* Asked again, the rest follows. */
    for (int round = 0; round < 10 && repaired < 11; ++round) {
        event::Clock::advance(20ms);
        std::vector<SequenceNumber> missing;
        for (SequenceNumber sn = 2; sn <= 12; ++sn) {
            if (host.data(sn) == 0) {
                missing.push_back(sn);
            }
        }
        writer->onAckNack(kReader, ackNack(2, missing, ++count), readerLocator());
        (void)testsupport::waitUntil([&] { return host.data(missing.front()) > 0; }, 5s);
        repaired = 0;
        for (SequenceNumber sn = 2; sn <= 12; ++sn) {
            repaired += host.data(sn) > 0 ? 1 : 0;
        }
    }
    EXPECT_EQ(11, repaired);
    writer->close();
}

/* Across an Ethernet link (one frame: 1472 octets of a message), a change larger than a message
 * is cut for eight frames while the link loses nothing and for one frame for a second after a
 * reader asked for a repair, which tells of loss on the link. A reader that left the asks at the
 * end of windows of fragments unanswered (its receiving thread did not run: a loaded machine)
 * tells of none: what it lost overflowed its socket. Before, its request put the writer into
 * fragments of one frame, eight times the datagrams for the same octets, and a clean stream of
 * 64 KiB samples went at a fraction of the rate for a second. */
TEST(RepairPacing, ARequestOfAReaderThatLeftWindowsUnansweredDoesNotCutFragmentsForOneFrame)
{
    ParsingHost host;
    host.link = 1472;
    WriterConfig config;
    config.entityId = kWriterId;
    config.qos.history = disc::HistoryKind::KeepAll;
    config.heartbeatPeriod = 100ms;
    config.packWindow = std::chrono::microseconds(0);
    config.flightBytes = 16 * 1024;  // a window of fragments per 4 KiB: each fragment is one
    auto writer = createWriter(host, config);
    writer->matchReader(kReader, {readerLocator()}, true);
    std::vector<uint8_t> payload(64 * 1024, 0x5a);
    payload[0] = 0;
    payload[1] = 1;
    auto write = [&] {
        ASSERT_EQ(VOX_RETCODE_OK,
                  writer->write(payload.data(), payload.size(), nullptr, ChangeKind::Alive, VOXNtpTime{1, 0}, 5s));
    };
    uint32_t count = 0;
    write();
    writer->onAckNack(kReader, ackNack(2, {}, ++count), readerLocator());  // it takes what it is sent
    write();  // change 2: its windows' asks go unanswered
    const uint16_t clean = host.fragmentSize(2);
    ASSERT_GT(clean, 4 * 1472);
    writer->onNackFrag(kReader, nackFrag(2, {2}, ++count), readerLocator());
    ASSERT_EQ(2, host.fragment(2, 2));  // repaired
    write();
    EXPECT_EQ(clean, host.fragmentSize(3));
    writer->close();
}
