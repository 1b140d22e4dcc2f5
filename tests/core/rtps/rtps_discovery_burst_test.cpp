// What keeps discovery traffic in proportion when many participants meet at once: a writer
// matching a reader tells that reader alone what it holds (never every reader that has not
// acknowledged yet); a reader that wants history says so to a new writer at once and is answered
// once; the periodic heartbeat goes to readers that never answered only every few periods; and
// periodic participant announcements reach remotes heard by multicast only by multicast.
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "event/event_thread.h"
#include "private_network.h"
#include "rtps/rtps_endpoint.h"
#include "rtps/rtps_message.h"
#include "rtps/rtps_participant.h"
#include "test_support.h"

using namespace vox;
using namespace vox::rtps;
using namespace std::chrono_literals;

namespace {

/* One submessage an endpoint sent, with where it went. */
struct Sent {
    enum Kind { Data, Heartbeat, AckNack };
    Sent(Kind k, const GuidPrefix &to, EntityId reader, EntityId writer)
        : kind(k), destinationPrefix(to), readerId(reader), writerId(writer)
    {
    }
    Kind kind;
    GuidPrefix destinationPrefix;  // unknown unless an INFO_DST named one
    EntityId readerId;
    EntityId writerId;
    SequenceNumber sn = 0;  // DATA
    SequenceNumber firstSn = 0;
    SequenceNumber lastSn = 0;
    bool final = false;  // HEARTBEAT
    uint32_t numBits = 0;  // ACKNACK
    SequenceNumber base = 0;
    std::vector<netio::Locator> destinations;
};

/* Keeps what an endpoint sends, parsed. */
class RecordingHost : public EndpointHost, public SubmessageVisitor {
public:
    RecordingHost() : events_("test-burst") { prefix_.fill(1); }
    const GuidPrefix &hostPrefix() const override { return prefix_; }
    event::EventThread &events() override { return events_; }
    std::size_t messageSizeMax() const override { return 65000; }
    void sendMessage(const std::vector<netio::Locator> &destinations, const uint8_t *data, std::size_t size, int32_t) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        destinations_ = destinations;
        messages_ += 1;
        parseMessage(data, size, *this);
    }
    std::size_t messages()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return messages_;
    }
    void onData(const ReceiveContext &ctx, const DataSubmessage &m) override
    {
        Sent s{Sent::Data, ctx.destinationPrefix, m.readerId, m.writerId};
        s.sn = m.writerSn;
        s.destinations = destinations_;
        sent_.push_back(s);
    }
    void onHeartbeat(const ReceiveContext &ctx, const HeartbeatSubmessage &m) override
    {
        Sent s{Sent::Heartbeat, ctx.destinationPrefix, m.readerId, m.writerId};
        s.firstSn = m.firstSn;
        s.lastSn = m.lastSn;
        s.final = m.final;
        s.destinations = destinations_;
        sent_.push_back(s);
    }
    void onAckNack(const ReceiveContext &ctx, const AckNackSubmessage &m) override
    {
        Sent s{Sent::AckNack, ctx.destinationPrefix, m.readerId, m.writerId};
        s.base = m.readerSnState.base;
        s.numBits = m.readerSnState.numBits;
        s.destinations = destinations_;
        sent_.push_back(s);
    }
    std::vector<Sent> sent(Sent::Kind kind)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<Sent> result;
        for (const auto &s : sent_) {
            if (s.kind == kind) {
                result.push_back(s);
            }
        }
        return result;
    }

private:
    GuidPrefix prefix_{};
    event::EventThread events_;
    std::mutex mutex_;
    std::vector<netio::Locator> destinations_;
    std::vector<Sent> sent_;
    std::size_t messages_ = 0;
};

netio::Locator loopback(uint32_t port)
{
    netio::Locator locator;
    locator.kind = netio::kLocatorKindUdpv4;
    locator.port = port;
    bool v6 = false;
    netio::parseAddress("127.0.0.1", &locator.address, &v6);
    return locator;
}

/* Remote reader (or writer) number i: a participant of its own at a port of its own. */
Guid remote(uint8_t i, uint32_t entity)
{
    GuidPrefix prefix{};
    prefix.fill(static_cast<uint8_t>(0x20 + i));
    return Guid{prefix, EntityId{entity}};
}
constexpr uint32_t kReaderEntity = 0x00000107;
constexpr uint32_t kWriterEntity = 0x00000102;

WriterConfig reliableWriter(bool transientLocal)
{
    WriterConfig config;
    config.entityId = EntityId{kWriterEntity};
    config.qos.reliability = disc::ReliabilityKind::Reliable;
    config.qos.durability = transientLocal ? disc::DurabilityKind::TransientLocal : disc::DurabilityKind::Volatile;
    config.qos.historyDepth = 1;
    config.heartbeatPeriod = 3600000ms;  // periodic heartbeats only when the test moves the clock
    config.packWindow = std::chrono::microseconds(0);
    return config;
}

void write(Writer &writer, uint8_t n, uint8_t instance = 0)
{
    const uint8_t payload[8] = {0, 1, 0, 0, n, 0, 0, 0};
    KeyHash key{};
    key[0] = instance;
    ASSERT_EQ(VOX_RETCODE_OK, writer.write(payload, sizeof payload, &key, ChangeKind::Alive, VOXNtpTime{1, 0}, 1s));
}

AckNackSubmessage ackNack(const Guid &reader, SequenceNumber base, uint32_t count)
{
    AckNackSubmessage m;
    m.readerId = reader.entityId;
    m.writerId = EntityId{kWriterEntity};
    m.readerSnState.base = base;
    m.count = count;
    return m;
}

}  // namespace

/* Readers matched one after the other (a participant discovering many others at once) each get
 * the history and one heartbeat addressed to them alone, at once and in one message; none of
 * them makes the writer heartbeat every reader that has not acknowledged yet, which would send
 * each reader of a burst of k a heartbeat per later match (k * k / 2 in all). */
TEST(DiscoveryBurst, EachMatchedReaderGetsTheHistoryAndAHeartbeatOfItsOwn)
{
    RecordingHost host;
    auto writer = createWriter(host, reliableWriter(true));
    constexpr uint8_t kInstances = 3;
    for (uint8_t n = 1; n <= kInstances; ++n) {
        write(*writer, n, n);
    }
    const std::size_t before = host.messages();
    constexpr uint8_t kReaders = 6;
    for (uint8_t i = 0; i < kReaders; ++i) {
        writer->matchReader(remote(i, kReaderEntity), {loopback(7500u + i)}, true);
    }
    // Whatever the match might have set off on the event thread has had time to run.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(before + kReaders, host.messages());
    const auto heartbeats = host.sent(Sent::Heartbeat);
    const auto data = host.sent(Sent::Data);
    ASSERT_EQ(kReaders, heartbeats.size());
    ASSERT_EQ(std::size_t{kReaders} * kInstances, data.size());
    for (uint8_t i = 0; i < kReaders; ++i) {
        SCOPED_TRACE(testing::Message() << "reader " << int{i});
        const Guid reader = remote(i, kReaderEntity);
        EXPECT_EQ(reader.prefix, heartbeats[i].destinationPrefix);
        EXPECT_EQ(reader.entityId, heartbeats[i].readerId);
        EXPECT_EQ(1, heartbeats[i].firstSn);
        EXPECT_EQ(kInstances, heartbeats[i].lastSn);
        EXPECT_EQ(std::vector<netio::Locator>{loopback(7500u + i)}, heartbeats[i].destinations);
        for (uint8_t n = 0; n < kInstances; ++n) {
            const Sent &d = data[i * kInstances + n];
            EXPECT_EQ(reader.prefix, d.destinationPrefix);
            EXPECT_EQ(reader.entityId, d.readerId);
            EXPECT_EQ(n + 1, d.sn);
        }
    }
    writer->close();
}

/* A reader's first ACKNACK asks for nothing (it does not know what there is): when it lacks
 * changes, a heartbeat to it alone answers at once. Later ones that ask for nothing get no
 * answer (else a reader reassembling fragments and the writer would exchange heartbeats and
 * ACKNACKs without end), nor does a first one that acknowledges everything. */
TEST(DiscoveryBurst, OnlyAReadersFirstAckNackIsAnsweredWithAHeartbeat)
{
    RecordingHost host;
    auto writer = createWriter(host, reliableWriter(false));
    const Guid behind = remote(1, kReaderEntity);
    const Guid upToDate = remote(2, kReaderEntity);
    writer->matchReader(behind, {loopback(7501)}, true);
    writer->matchReader(upToDate, {loopback(7502)}, true);
    write(*writer, 1);
    write(*writer, 2);
    ASSERT_TRUE(host.sent(Sent::Heartbeat).empty());

    std::static_pointer_cast<WriterEndpoint>(writer)->onAckNack(behind, ackNack(behind, 1, 1));
    auto heartbeats = host.sent(Sent::Heartbeat);
    ASSERT_EQ(1u, heartbeats.size());
    EXPECT_EQ(behind.prefix, heartbeats[0].destinationPrefix);
    EXPECT_EQ(behind.entityId, heartbeats[0].readerId);
    EXPECT_EQ(2, heartbeats[0].firstSn);  // keep-last 1 of one instance: 1 was replaced
    EXPECT_EQ(2, heartbeats[0].lastSn);

    std::static_pointer_cast<WriterEndpoint>(writer)->onAckNack(behind, ackNack(behind, 1, 2));
    std::static_pointer_cast<WriterEndpoint>(writer)->onAckNack(upToDate, ackNack(upToDate, 3, 1));
    EXPECT_EQ(1u, host.sent(Sent::Heartbeat).size());
    writer->close();
}

/* A reader told what there is when it matched (the history and a heartbeat of its own) is told
 * again when its first ACKNACK asks for nothing: the history may have come before the reader knew
 * this writer and been dropped (then it asks at once rather than a heartbeat period later). The
 * heartbeat asks for an answer: a reader that has the history answers with the acknowledgment
 * the writer still lacks of it. */
TEST(DiscoveryBurst, AFirstAckNackAfterTheHistoryIsAnsweredWithAHeartbeat)
{
    RecordingHost host;
    auto writer = createWriter(host, reliableWriter(true));
    write(*writer, 1);
    const Guid reader = remote(1, kReaderEntity);
    writer->matchReader(reader, {loopback(7501)}, true);
    ASSERT_EQ(1u, host.sent(Sent::Heartbeat).size());
    std::static_pointer_cast<WriterEndpoint>(writer)->onAckNack(reader, ackNack(reader, 1, 1));
    auto heartbeats = host.sent(Sent::Heartbeat);
    ASSERT_EQ(2u, heartbeats.size());
    EXPECT_EQ(reader.entityId, heartbeats[1].readerId);
    EXPECT_EQ(1, heartbeats[1].lastSn);
    EXPECT_FALSE(heartbeats[1].final);
    writer->close();
}

/* The periodic heartbeat of a transient-local discovery writer reaches readers that answered at
 * every period, and those that never did (most likely ones whose participant has not discovered
 * ours yet) every few periods, as long as what they lack is the history they were sent when they
 * matched. An application writer's reaches them at every period: a reader that dropped the
 * history as from a writer it did not know yet may never say so. A volatile writer's reaches every reader that lacks changes at every period (a volatile
 * reader does not say when it matches). So does a transient-local writer's reach a reader whose
 * first ACKNACK came before the writer matched it (both participants discovered each other at
 * once: the ACKNACK was dropped, and the reader, which has answered, does not answer again), and
 * one that lacks a change written after it matched (sent to it then, the change may have been
 * lost, and a reader that knows the writer asks only when a heartbeat tells it). Before, at 10 %
 * frame loss, both waited eight periods of 3 s for the heartbeat, and a reader did not learn of a
 * writer for 24 s. */
TEST(DiscoveryBurst, SilentReadersGetThePeriodicHeartbeatEveryFewPeriods)
{
    struct Case {
        const char *name;
        bool transientLocal;
        bool discovery;  // a builtin discovery writer
        bool answeredBeforeMatch;
        bool writtenAfterMatch;
        bool everyPeriod;
    };
    const Case cases[] = {
            {"transient-local discovery writer, history only", true, true, false, false, false},
            {"transient-local application writer, history only", true, false, false, false, true},
            {"volatile", false, false, false, true, true},
            {"transient-local, answered before its match", true, true, true, false, true},
            {"transient-local, a change written after its match", true, true, false, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingHost host;
        WriterConfig config = reliableWriter(c.transientLocal);
        if (c.discovery) {
            config.entityId = kEntityIdSedpPublicationsWriter;
        }
        auto writer = createWriter(host, config);
        const Guid answering = remote(1, kReaderEntity);
        const Guid silent = remote(2, kReaderEntity);
        if (c.transientLocal) {
            write(*writer, 1);  // sent to each reader with a heartbeat when it matches
        }
        if (c.answeredBeforeMatch) {
            std::static_pointer_cast<WriterEndpoint>(writer)->onAckNack(silent, ackNack(silent, 1, 1));
        }
        writer->matchReader(answering, {loopback(7501)}, true);
        writer->matchReader(silent, {loopback(7502)}, true);
        if (c.writtenAfterMatch) {
            write(*writer, 2);
        }
        std::static_pointer_cast<WriterEndpoint>(writer)->onAckNack(answering, ackNack(answering, 1, 1));
        const std::size_t before = host.sent(Sent::Heartbeat).size();
        std::vector<std::vector<netio::Locator>> periodic;
        for (int period = 0; period < 10; ++period) {
            /* An advance that comes while the previous heartbeat's event is still running is
             * taken into that event's next due time, and no heartbeat follows it: the clock is
             * then advanced once more (a bounded number of times). */
            const std::size_t due = before + period + 1;
            for (int attempt = 0; attempt < 10 && host.sent(Sent::Heartbeat).size() < due; ++attempt) {
                event::Clock::advance(3600000ms);
                testsupport::waitUntil([&] { return host.sent(Sent::Heartbeat).size() >= due; }, 5s, 1ms);
            }
            ASSERT_EQ(due, host.sent(Sent::Heartbeat).size())
                    << "period " << period << ": " << host.sent(Sent::Heartbeat).size() - before
                    << " heartbeats since the first advance";
            periodic.push_back(host.sent(Sent::Heartbeat).back().destinations);
        }
        const std::vector<netio::Locator> both{loopback(7501), loopback(7502)};
        const std::vector<netio::Locator> answeringOnly{loopback(7501)};
        int reachedSilent = 0;
        for (const auto &destinations : periodic) {
            EXPECT_TRUE(destinations == both || destinations == answeringOnly);
            reachedSilent += destinations == both ? 1 : 0;
        }
        if (c.everyPeriod) {
            EXPECT_EQ(10, reachedSilent);
        } else {
            EXPECT_GE(reachedSilent, 1);  // not forgotten
            EXPECT_LE(reachedSilent, 2);  // but not at every period
        }
        writer->close();
    }
}

/* A reliable reader tells a writer it has just matched at once (an ACKNACK that asks for nothing
 * yet), so that a writer that matched it earlier, when it could not take what was sent (its
 * history, or what it wrote since it matched a volatile reader), answers now rather than at its
 * next period. A best-effort reader does not. */
TEST(DiscoveryBurst, AReliableReaderTellsANewWriterAtOnce)
{
    struct Case {
        disc::ReliabilityKind reliability;
        disc::DurabilityKind durability;
        bool asks;
    };
    const Case cases[] = {
        {disc::ReliabilityKind::Reliable, disc::DurabilityKind::TransientLocal, true},
        {disc::ReliabilityKind::Reliable, disc::DurabilityKind::Volatile, true},
        {disc::ReliabilityKind::BestEffort, disc::DurabilityKind::TransientLocal, false},
    };
    struct Sink : ReaderListener {
        void onSample(const Sample &) override {}
    } sink;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "reliable " << (c.reliability == disc::ReliabilityKind::Reliable)
                                        << " volatile " << (c.durability == disc::DurabilityKind::Volatile));
        RecordingHost host;
        ReaderConfig config;
        config.entityId = EntityId{kReaderEntity};
        config.qos.reliability = c.reliability;
        config.qos.durability = c.durability;
        auto reader = createReader(host, config, &sink);
        const Guid writer = remote(3, kWriterEntity);
        reader->matchWriter(writer, {loopback(7503)}, true);
        reader->matchWriter(writer, {loopback(7503)}, true);  // matched again: nothing more
        const auto sent = host.sent(Sent::AckNack);
        ASSERT_EQ(c.asks ? 1u : 0u, sent.size());
        if (c.asks) {
            EXPECT_EQ(writer.prefix, sent[0].destinationPrefix);
            EXPECT_EQ(writer.entityId, sent[0].writerId);
            EXPECT_EQ(1, sent[0].base);
            EXPECT_EQ(0u, sent[0].numBits);
            EXPECT_EQ(std::vector<netio::Locator>{loopback(7503)}, sent[0].destinations);
        }
        reader->close();
    }
}

/* That first ACKNACK may be lost, or come before the writer's participant discovered the reader's
 * (both discovering each other at once): the writer then takes the reader for one that does not
 * know it yet. So the reader says it again, sooner than the writer's few periods (250 ms, then
 * twice as long each time), until it hears from the writer; then it stops. Before, at 10 %
 * frame loss, the reader of a writer's endpoint announcements did not learn of a user writer
 * for 24 s. */
TEST(DiscoveryBurst, AReliableReaderTellsAWriterItHasNotHeardFromAgain)
{
    struct Sink : ReaderListener {
        void onSample(const Sample &) override {}
    } sink;
    RecordingHost host;
    ReaderConfig config;
    config.entityId = EntityId{kReaderEntity};
    config.qos.reliability = disc::ReliabilityKind::Reliable;
    config.qos.durability = disc::DurabilityKind::TransientLocal;
    auto reader = createReader(host, config, &sink);
    const Guid writer = remote(3, kWriterEntity);
    reader->matchWriter(writer, {loopback(7503)}, true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return host.sent(Sent::AckNack).size() >= 3; }, 10s, 1ms));
    for (const Sent &s : host.sent(Sent::AckNack)) {
        EXPECT_EQ(writer.entityId, s.writerId);
        EXPECT_EQ(1, s.base);
        EXPECT_EQ(0u, s.numBits);
    }
    // Heard: a heartbeat (answered once, as any), and no more of them however long it waits.
    ReceiveContext ctx;
    ctx.sourcePrefix = writer.prefix;
    ctx.destinationPrefix = host.hostPrefix();
    HeartbeatSubmessage hb;
    hb.readerId = EntityId{kReaderEntity};
    hb.writerId = writer.entityId;
    hb.firstSn = 1;
    hb.lastSn = 0;
    hb.count = 1;
    hb.final = true;
    std::static_pointer_cast<ReaderEndpoint>(reader)->onHeartbeat(ctx, hb);
    const std::size_t heard = host.sent(Sent::AckNack).size();
    event::Clock::advance(3600000ms);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(heard, host.sent(Sent::AckNack).size());
    reader->close();
}

namespace {

/* A fake remote participant: a UDP socket on loopback that announces itself (participant
 * discovery only) and counts the announcements it receives. */
class FakeRemote {
public:
    explicit FakeRemote(uint8_t id)
    {
        prefix_.fill(static_cast<uint8_t>(0x40 + id));
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        (void) bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address);
        socklen_t size = sizeof address;
        (void) getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &size);
        port_ = ntohs(address.sin_port);
        const in_addr loopbackInterface{htonl(INADDR_LOOPBACK)};
        (void) setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_IF, &loopbackInterface, sizeof loopbackInterface);
    }
    ~FakeRemote() { close(fd_); }

    /* Sends its announcement to address:port; `listensOnMulticast`: it names the multicast
     * locator of domain 0 among its own (it does not listen there: it only says so). */
    void announce(const char *address, uint16_t port, bool listensOnMulticast)
    {
        disc::ParticipantData d;
        d.guid = Guid{prefix_, kEntityIdParticipant};
        d.hasDomainId = true;
        d.domainId = 0;
        if (listensOnMulticast) {
            netio::Locator group = loopback(7400);
            bool v6 = false;
            netio::parseAddress("239.255.0.1", &group.address, &v6);
            d.metatrafficMulticast = {group};
        }
        d.metatrafficUnicast = {loopback(port_)};
        d.defaultUnicast = {loopback(port_)};
        d.builtinEndpoints = disc::kBuiltinParticipantAnnouncer | disc::kBuiltinParticipantDetector;
        const auto payload = disc::encodeParticipantData(d);
        MessageBuilder b(prefix_);
        b.data(kEntityIdSpdpReader, kEntityIdSpdpWriter, 1, nullptr, 0, payload.data(), payload.size(), false);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        inet_pton(AF_INET, address, &to.sin_addr);
        (void) sendto(fd_, b.bytes().data(), b.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
    }

    /* Participant announcements received until nothing came for `quiet`. */
    int announcementsReceived(std::chrono::milliseconds quiet)
    {
        struct Counter : SubmessageVisitor {
            int count = 0;
            void onData(const ReceiveContext &, const DataSubmessage &m) override
            {
                count += m.writerId == kEntityIdSpdpWriter ? 1 : 0;
            }
        } counter;
        uint8_t buffer[65536];
        pollfd p{fd_, POLLIN, 0};
        while (poll(&p, 1, static_cast<int>(quiet.count())) > 0) {
            const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
            if (n > 0) {
                parseMessage(buffer, static_cast<std::size_t>(n), counter);
            }
        }
        return counter.count;
    }

    const GuidPrefix &prefix() const { return prefix_; }

private:
    GuidPrefix prefix_{};
    int fd_ = -1;
    uint16_t port_ = 0;
};

class Discovered : public ParticipantListener {
public:
    void onParticipantDiscovered(const disc::ParticipantData &data) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        prefixes_.push_back(data.guid.prefix);
    }
    bool has(const GuidPrefix &prefix)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::find(prefixes_.begin(), prefixes_.end(), prefix) != prefixes_.end();
    }

private:
    std::mutex mutex_;
    std::vector<GuidPrefix> prefixes_;
};

}  // namespace

/* Periodic announcements go to the multicast group, and to the unicast locators only of the
 * remotes that are not heard by multicast or name no multicast locator of their own: with every
 * remote's unicast locators as well, each announcement would cost a datagram per known
 * participant besides the multicast one. A new remote is answered at its unicast locators at
 * once in every case. */
TEST(DiscoveryBurst, PeriodicAnnouncementsReachRemotesHeardByMulticastByMulticastOnly)
{
    const bool ran = testsupport::runInPrivateNetwork([&] {
        ParticipantConfig config;
        config.domainId = 0;
        config.udpv4Property.interfaceAllowList = {"lo"};
        config.announcementPeriod = 3600000ms;  // announcements only when the test asks
        config.newParticipantAnnouncements = 1;  // no repeated answer during the counting below
        /* The remotes never answer, so their answer is repeated a few times: at pauses short
         * enough that all of it is over before the counting. */
        config.initialAnnouncementPeriodMin = 1ms;
        config.initialAnnouncementPeriodMax = 16ms;
        config.endpointDiscovery = false;
        Discovered discovered;
        auto p = Participant::create(config, &discovered);
        ASSERT_NE(nullptr, p);
        FakeRemote byMulticast(1);
        FakeRemote byUnicast(2);
        FakeRemote notListening(3);  // heard by multicast, but names no multicast locator
        const auto unicastPort = static_cast<uint16_t>(p->metatrafficUnicastLocators().at(0).port);
        byMulticast.announce("239.255.0.1", 7400, true);
        byUnicast.announce("127.0.0.1", unicastPort, true);
        notListening.announce("239.255.0.1", 7400, false);
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return discovered.has(byMulticast.prefix()) && discovered.has(byUnicast.prefix()) &&
                   discovered.has(notListening.prefix());
        }));
        // Each was answered when it was discovered (and the first periodic announcement, which
        // the event thread may have sent after that, went to the one heard by unicast).
        EXPECT_GE(byMulticast.announcementsReceived(300ms), 1);
        EXPECT_GE(byUnicast.announcementsReceived(300ms), 1);
        EXPECT_GE(notListening.announcementsReceived(300ms), 1);
        constexpr int kAnnouncements = 3;
        for (int i = 0; i < kAnnouncements; ++i) {
            p->announce();
        }
        EXPECT_EQ(0, byMulticast.announcementsReceived(300ms));
        EXPECT_EQ(kAnnouncements, byUnicast.announcementsReceived(300ms));
        EXPECT_EQ(kAnnouncements, notListening.announcementsReceived(300ms));
    });
    if (!ran) {
        GTEST_SKIP() << "network namespaces are not available";
    }
}
