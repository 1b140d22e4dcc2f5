// What a peer that sends made-up datagrams can and cannot make a participant do: a reader that asks
// for repairs and never acknowledges them gets a few times what it sends, at one of its locators;
// a reader whose locators include one it cannot be reached at besides one it can still gets every
// change; a flood of announced participants or endpoints that do not exist never locks out real
// ones that come later; a new participant is answered at one of its locators.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "event/event_thread.h"
#include "netio/netio_udp.h"
#include "rtps/discovery/disc_data.h"
#include "rtps/rtps_endpoint.h"
#include "rtps/rtps_message.h"
#include "rtps/rtps_participant.h"
#include "rtps_loopback_config.h"
#include "rtps_match_counter.h"
#include "rtps_sample_collector.h"
#include "test_support.h"

using namespace vox;
using namespace vox::rtps;
using namespace std::chrono_literals;

namespace {

netio::Locator loopback(uint32_t port)
{
    return netio::makeUdpv4Locator(0x7f000001u, port);
}

/* Whether the flood tests run at the size of the attack they stand for (REDEVADI_FLOOD_TEST_FULL=1)
 * rather than at the smallest size that still shows the fault. */
bool fullFlood()
{
    const char *full = std::getenv("REDEVADI_FLOOD_TEST_FULL");
    return full != nullptr && std::strcmp(full, "1") == 0;
}

/* Counts the octets a writer sends, per destination. */
class CountingHost : public EndpointHost {
public:
    CountingHost() : events_("test-hostile") { prefix_.fill(1); }
    const GuidPrefix &hostPrefix() const override { return prefix_; }
    event::EventThread &events() override { return events_; }
    void sendMessage(const std::vector<netio::Locator> &destinations, const uint8_t *, std::size_t size, int32_t) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto &d : destinations) {
            octets_[d] += size;
        }
    }
    std::size_t messageSizeMax() const override { return 65000; }

    uint64_t total()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        uint64_t sum = 0;
        for (const auto &[d, n] : octets_) {
            sum += n;
        }
        return sum;
    }
    std::map<netio::Locator, uint64_t> perDestination()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return octets_;
    }
    void reset()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        octets_.clear();
    }

private:
    GuidPrefix prefix_{};
    event::EventThread events_;
    std::mutex mutex_;
    std::map<netio::Locator, uint64_t> octets_;
};

const Guid kFakeReader{{2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}, EntityId{0x00000107}};

/* Sends `requests` requests of requestOctets each (request(i) sends the i-th), `spacing` apart
 * (6 ms: past the time within which a repair is not sent again; 0: a burst), and checks what came
 * back: at most `total` times the requests in all, `secondHalf` times in the second half (once
 * the first credit is used), still something, and all of it to one locator. */
template <typename Request>
void expectAnswersBoundedByRequests(CountingHost &host, uint64_t requestOctets, Request request,
                                    uint32_t requests = 4000, std::chrono::milliseconds spacing = 6ms,
                                    double total = 4.0, double secondHalf = 3.0)
{
    uint64_t firstHalf = 0;
    for (uint32_t i = 1; i <= requests; ++i) {
        request(i);
        event::Clock::advance(spacing);
        if (i == requests / 2) {
            firstHalf = host.total();
        }
    }
    const uint64_t out = host.total();
    const uint64_t in = requests * requestOctets;
    EXPECT_LE(static_cast<double>(out), total * static_cast<double>(in))
            << requests << " requests of " << in << " octets, answers " << out;
    EXPECT_LE(static_cast<double>(out - firstHalf), secondHalf * static_cast<double>(in / 2))
            << "once its first credit is used, per request";
    EXPECT_GT(out, 0u);
    EXPECT_EQ(1u, host.perDestination().size());
}

}  // namespace

/* A reader that announced sixteen locators and asks again and again for every change it knows
 * of, acknowledging none: what the writer sends back stays within about the octets of its
 * requests, whether they come in a burst or spread out, and goes to one locator. Before, the
 * reader's first requests drew a repair window of 256 KiB: 16 times the octets of a burst of a
 * hundred ACKNACKs, 3 times those of 2,000. */
struct RequestRun {
    uint32_t requests;
    std::chrono::milliseconds spacing;
    double total;
    double secondHalf;
};

void PrintTo(const RequestRun &run, std::ostream *out)
{
    *out << run.requests << " requests " << run.spacing.count() << " ms apart";
}

class HostileAckNacks : public ::testing::TestWithParam<RequestRun> {};

INSTANTIATE_TEST_SUITE_P(HostilePeer, HostileAckNacks,
                         ::testing::Values(RequestRun{100, 0ms, 3.0, 3.0}, RequestRun{100, 6ms, 3.0, 3.0},
                                           RequestRun{2000, 6ms, 1.5, 1.5}, RequestRun{4000, 6ms, 1.5, 1.5}),
                         [](const ::testing::TestParamInfo<RequestRun> &info) {
                             return std::to_string(info.param.requests) +
                                    (info.param.spacing.count() == 0 ? "InABurst" : "SpreadOut");
                         });

TEST_P(HostileAckNacks, RepairsToAReaderThatNeverAcknowledgesStayWithinItsRequests)
{
    const RequestRun run = GetParam();
    CountingHost host;
    WriterConfig config;
    config.entityId = EntityId{0x00000102};
    config.qos.history = disc::HistoryKind::KeepAll;
    config.maxSamples = 512;
    config.heartbeatPeriod = 3600000ms;  // no periodic heartbeat during the test
    config.packWindow = std::chrono::microseconds(0);
    auto writer = createWriter(host, config);
    ASSERT_NE(nullptr, writer);
    std::vector<netio::Locator> locators;
    for (uint32_t i = 0; i < 16; ++i) {
        locators.push_back(loopback(20000 + i));
    }
    writer->matchReader(kFakeReader, locators, true);
    std::vector<uint8_t> payload(1024, 0x5a);
    payload[0] = 0;
    payload[1] = 1;
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(VOX_RETCODE_OK, writer->write(payload.data(), payload.size(), nullptr, ChangeKind::Alive,
                                                VOXNtpTime{1, 0}, 1s));
    }
    host.reset();
    AckNackSubmessage m;
    m.readerId = kFakeReader.entityId;
    m.writerId = config.entityId;
    m.readerSnState.base = 1;
    for (SequenceNumber sn = 1; sn <= 256; ++sn) {
        m.readerSnState.add(sn);
    }
    /* The octets of one request on the wire: the message header and the submessage. */
    const uint64_t requestOctets = 20 + ackNackSubmessageSize(m.readerSnState);
    expectAnswersBoundedByRequests(
            host, requestOctets,
            [&](uint32_t i) {
                m.count = i;
                writer->onAckNack(kFakeReader, m, loopback(40000));
            },
            run.requests, run.spacing, run.total, run.secondHalf);
    writer->close();
}

/* The same with fragments: a reader that asks again and again for every fragment of a large
 * change and never acknowledges it. */
TEST(HostilePeer, FragmentsForAReaderThatNeverAcknowledgesStayWithinAFewTimesItsRequests)
{
    CountingHost host;
    WriterConfig config;
    config.entityId = EntityId{0x00000102};
    config.qos.history = disc::HistoryKind::KeepAll;
    config.heartbeatPeriod = 3600000ms;
    config.packWindow = std::chrono::microseconds(0);
    auto writer = createWriter(host, config);
    ASSERT_NE(nullptr, writer);
    writer->matchReader(kFakeReader, {loopback(20000), loopback(20001)}, true);
    std::vector<uint8_t> payload(1 << 20, 0x5a);
    payload[0] = 0;
    payload[1] = 1;
    ASSERT_EQ(VOX_RETCODE_OK,
              writer->write(payload.data(), payload.size(), nullptr, ChangeKind::Alive, VOXNtpTime{1, 0}, 1s));
    host.reset();
    NackFragSubmessage m;
    m.readerId = kFakeReader.entityId;
    m.writerId = config.entityId;
    m.writerSn = 1;
    m.fragmentNumberState.base = 1;
    for (uint32_t n = 1; n <= 64; ++n) {
        m.fragmentNumberState.add(n);
    }
    const uint64_t requestOctets = 20 + nackFragSubmessageSize(m.fragmentNumberState);
    expectAnswersBoundedByRequests(host, requestOctets, [&](uint32_t i) {
        m.count = i;
        writer->onNackFrag(kFakeReader, m, loopback(40000));
    });
    writer->close();
}

namespace {

std::vector<uint8_t> payloadFor(uint32_t value)
{
    std::vector<uint8_t> payload(64, 0);
    payload[1] = 0x01;
    std::memcpy(payload.data() + 4, &value, 4);
    return payload;
}

}  // namespace

/* Repairs go to one locator of a reader: a reader that announced a locator nobody listens at
 * besides its own (ordered before it or after it) still gets every change of a reliable writer
 * over a lossy link. */
TEST(HostilePeer, AReaderWithAnUnreachableLocatorBesidesItsOwnGetsEveryChange)
{
    for (const bool deadFirst : {true, false}) {
        SCOPED_TRACE(deadFirst ? "unreachable locator first" : "unreachable locator last");
        auto config = testsupport::isolatedParticipantConfig();
        config.udpv4Property.receiveSocketBufferSize = 4 << 20;
        auto a = Participant::create(config);
        auto b = Participant::create(config);
        ASSERT_NE(nullptr, a);
        ASSERT_NE(nullptr, b);
        testsupport::SampleCollector collector;
        WriterConfig wc;
        wc.qos.history = disc::HistoryKind::KeepAll;
        wc.maxSamples = 256;
        wc.heartbeatPeriod = 20ms;
        auto writer = a->createWriter(wc);
        auto reader = b->createReader(ReaderConfig{}, &collector);
        ASSERT_NE(nullptr, writer);
        ASSERT_NE(nullptr, reader);
        std::vector<netio::Locator> readerLocators = b->defaultUnicastLocators();
        ASSERT_FALSE(readerLocators.empty());
        /* A port nobody listens at in this network namespace (below the participants' ports, or
         * above the system's range of ports it hands out): the writer orders a reader's locators
         * by port, which puts the unreachable one first or last. */
        netio::Locator unreachable = readerLocators[0];
        unreachable.port = deadFirst ? readerLocators[0].port - 1000 : 61000 + readerLocators[0].port % 4000;
        readerLocators.push_back(unreachable);
        writer->matchReader(reader->guid(), readerLocators, true);
        reader->matchWriter(writer->guid(), a->defaultUnicastLocators(), true);
        ASSERT_TRUE(netio::setUdpDropPermille(a->transports()[0], 100));
        ASSERT_TRUE(netio::setUdpDropPermille(b->transports()[0], 100));
        constexpr uint32_t kCount = 2000;
        for (uint32_t i = 1; i <= kCount; ++i) {
            const auto payload = payloadFor(i);
            ASSERT_EQ(VOX_RETCODE_OK,
                      writer->write(payload.data(), payload.size(), nullptr, ChangeKind::Alive, VOXNtpTime{1, 0}, 10s));
        }
        ASSERT_TRUE(collector.waitFor(kCount, 60s));
        const auto samples = collector.samples();
        for (uint32_t i = 0; i < kCount; ++i) {
            ASSERT_EQ(i + 1, samples[i].sn);
        }
        EXPECT_GT(writer->statistics().repairsSent, 0u);
        ASSERT_TRUE(netio::setUdpDropPermille(a->transports()[0], 0));
        ASSERT_TRUE(netio::setUdpDropPermille(b->transports()[0], 0));
        EXPECT_TRUE(writer->waitForAcknowledgments(30s));
    }
}

namespace {

/* A UDP socket bound at `ipv4` (any port: *port tells which), with `flags` (SOCK_NONBLOCK). */
int boundSocket(uint32_t ipv4, uint16_t *port, int flags = 0)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | flags, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(ipv4);
    (void) bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    socklen_t size = sizeof address;
    (void) getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size);
    *port = ntohs(address.sin_port);
    return fd;
}

/* Made-up participants, announced from one UDP socket on loopback (at 127.0.0.1, or another
 * address of the loopback network). */
class Forger {
public:
    explicit Forger(uint32_t ipv4 = INADDR_LOOPBACK) : address_(ipv4)
    {
        fd_ = boundSocket(ipv4, &port_);
        int buffer = 8 << 20;
        (void) setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    }
    ~Forger() { close(fd_); }

    static GuidPrefix prefixOf(uint32_t n)
    {
        GuidPrefix prefix{};
        prefix.fill(0x66);
        std::memcpy(prefix.data() + 8, &n, 4);
        return prefix;
    }

    /* The announcement of made-up participant `n`, with a lease of 1000 s, at `locators` (this
     * socket's when empty); `withHeartbeat`: followed by a heartbeat of its publications writer,
     * as a participant that takes part in discovery sends; `moreEndpoints`: further builtin
     * endpoints it announces. */
    std::vector<uint8_t> announcement(uint32_t n, int32_t domain, std::vector<netio::Locator> locators = {},
                                      bool withHeartbeat = false, uint32_t moreEndpoints = 0) const
    {
        const GuidPrefix prefix = prefixOf(n);
        disc::ParticipantData d;
        d.guid = Guid{prefix, kEntityIdParticipant};
        d.hasDomainId = true;
        d.domainId = static_cast<uint32_t>(domain);
        if (locators.empty()) {
            locators = {netio::makeUdpv4Locator(address_, port_)};
        }
        d.metatrafficUnicast = locators;
        d.defaultUnicast = locators;
        d.leaseDuration = VOXNtpTime{1000, 0};
        d.builtinEndpoints = disc::kBuiltinParticipantAnnouncer | disc::kBuiltinParticipantDetector |
                             (withHeartbeat ? disc::kBuiltinPublicationsAnnouncer : 0u) | moreEndpoints;
        const auto payload = disc::encodeParticipantData(d);
        MessageBuilder b(prefix);
        b.data(kEntityIdSpdpReader, kEntityIdSpdpWriter, 1, nullptr, 0, payload.data(), payload.size(), false);
        if (withHeartbeat) {
            b.heartbeat(kEntityIdSedpPublicationsReader, kEntityIdSedpPublicationsWriter, 1, 1, 1, false, false);
        }
        return b.bytes();
    }

    void sendTo(const netio::Locator &to, const std::vector<uint8_t> &message) const
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(to.port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        (void) sendto(fd_, message.data(), message.size(), 0, reinterpret_cast<sockaddr *>(&address), sizeof address);
    }

    uint16_t port() const { return port_; }
    int fd() const { return fd_; }

private:
    uint32_t address_;
    int fd_ = -1;
    uint16_t port_ = 0;
};

/* Sends made-up participants `from` to `to` (excluded) to `victim`, paced so that its receive
 * buffer keeps up (as far as its count of received datagrams shows); `check` runs after each
 * batch. */
template <typename Check>
void floodParticipants(Participant &victim, const Forger &forger, uint32_t from, uint32_t to, int32_t domain,
                       bool withHeartbeat, Check check)
{
    const netio::Locator target = victim.metatrafficUnicastLocators().at(0);
    const uint64_t before = victim.receiveStatistics().messages;
    for (uint32_t n = from; n < to; ++n) {
        forger.sendTo(target, forger.announcement(n, domain, {}, withHeartbeat));
        if ((n - from) % 200 == 199 || n + 1 == to) {
            const uint64_t expected = before + (n - from) + 1;
            testsupport::waitUntil([&] { return victim.receiveStatistics().messages >= expected; }, 10s);
            check();
        }
    }
}

class Discovered : public ParticipantListener {
public:
    void onParticipantDiscovered(const disc::ParticipantData &data) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        prefixes_.insert(data.guid.prefix);
    }
    bool has(const GuidPrefix &prefix)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return prefixes_.count(prefix) != 0;
    }

private:
    std::mutex mutex_;
    std::set<GuidPrefix> prefixes_;
};

}  // namespace

/* Two thousand made-up participants announced with a long lease, each with a heartbeat of its
 * builtin publications writer, fill the table of remote participants; a real participant that
 * starts afterwards is still discovered, and discovers, and stays while the flood goes on from
 * its own address: it acknowledges what the victim announced to it (the victim's reader), which
 * made-up ones do not. */
TEST(HostilePeer, AParticipantThatStartsAfterAFloodOfMadeUpOnesIsDiscovered)
{
    const int32_t domain = testsupport::processDomain();
    Discovered victimHeard;
    auto victim = Participant::create(testsupport::loopbackParticipantConfig(domain), &victimHeard);
    ASSERT_NE(nullptr, victim);
    ReaderConfig rc;
    rc.topicName = "Announced";
    rc.typeName = "AnnouncedType";
    auto reader = victim->createReader(rc, nullptr);
    ASSERT_NE(nullptr, reader);
    Forger forger;
    /* 100,000 in full, half of them once the real participant is known. */
    const uint32_t forged = fullFlood() ? 50000 : 2000;
    const uint32_t more = fullFlood() ? 50000 : 1000;
    floodParticipants(*victim, forger, 0, forged, domain, true, [] {});
    const std::size_t known = victim->remoteParticipants().size();
    EXPECT_GT(known, 100u);
    EXPECT_LT(known, forged);  // bounded

    Discovered lateHeard;
    auto late = Participant::create(testsupport::loopbackParticipantConfig(domain), &lateHeard);
    ASSERT_NE(nullptr, late);
    EXPECT_TRUE(testsupport::waitUntil([&] { return victimHeard.has(late->guidPrefix()); }, 30s));
    EXPECT_TRUE(testsupport::waitUntil([&] { return lateHeard.has(victim->guidPrefix()); }, 30s));
    disc::EndpointData announced;
    EXPECT_TRUE(testsupport::waitUntil([&] { return late->remoteEndpoint(reader->guid(), &announced); }, 30s));
    /* Its acknowledgment of that announcement answers the heartbeat that came with it: given two
     * announcement periods to arrive. */
    std::this_thread::sleep_for(400ms);
    /* It stays: later made-up ones push out made-up ones, not the participant that answered. */
    disc::ParticipantData found;
    int missing = 0;
    floodParticipants(*victim, forger, forged, forged + more, domain, true,
                      [&] { missing += victim->remoteParticipant(late->guidPrefix(), &found) ? 0 : 1; });
    EXPECT_EQ(0, missing) << "batches of the flood after which the real participant was not known";
    EXPECT_TRUE(victim->remoteParticipant(late->guidPrefix(), &found));
    EXPECT_FALSE(victim->remoteParticipant(Forger::prefixOf(0), &found));  // the first made-up one made room
    victim->deleteReader(reader->guid().entityId);
}

/* Made-up participants announced from one address (127.0.0.2), each with a heartbeat, take no
 * more than their address's share of the places: a real participant at another address that
 * starts during the flood is discovered and stays, though it has nothing of the victim's to
 * acknowledge (the victim has no endpoint). */
TEST(HostilePeer, AFloodFromOneAddressLeavesOtherAddressesTheirPlaces)
{
    const int32_t domain = testsupport::processDomain();
    Discovered victimHeard;
    auto victim = Participant::create(testsupport::loopbackParticipantConfig(domain), &victimHeard);
    ASSERT_NE(nullptr, victim);
    Forger forger(0x7f000002u);
    const uint32_t forged = fullFlood() ? 50000 : 1000;
    const uint32_t more = fullFlood() ? 50000 : 1000;
    floodParticipants(*victim, forger, 0, forged, domain, true, [] {});
    EXPECT_LT(victim->remoteParticipants().size(), 300u);  // the address's share, and no more

    Discovered lateHeard;
    auto late = Participant::create(testsupport::loopbackParticipantConfig(domain), &lateHeard);
    ASSERT_NE(nullptr, late);
    EXPECT_TRUE(testsupport::waitUntil([&] { return victimHeard.has(late->guidPrefix()); }, 30s));
    EXPECT_TRUE(testsupport::waitUntil([&] { return lateHeard.has(victim->guidPrefix()); }, 30s));
    disc::ParticipantData found;
    int missing = 0;
    floodParticipants(*victim, forger, forged, forged + more, domain, true,
                      [&] { missing += victim->remoteParticipant(late->guidPrefix(), &found) ? 0 : 1; });
    EXPECT_EQ(0, missing) << "batches of the flood after which the real participant was not known";
    EXPECT_LT(victim->remoteParticipants().size(), 300u);
}

/* Made-up participants from one address keep as many places as one host can run participants
 * of the domain (the participant indexes its ports allow), not a fixed number: with a larger
 * domain gain a busy host's participants are all kept. */
TEST(HostilePeer, StrangersFromOneAddressKeepAsManyPlacesAsAHostHasParticipantIndexes)
{
    struct Case {
        const char *name;
        int32_t domainIdGain;
        std::size_t kept;
    };
    const Case cases[] = {
            {"interoperable ports: indexes 0..119", 250, 120},
            {"domain gain 300: indexes 0..144", 300, 145},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t domain = testsupport::processDomain();
        auto config = testsupport::loopbackParticipantConfig(domain);
        config.ports.domainIdGain = c.domainIdGain;
        auto victim = Participant::create(config);
        ASSERT_NE(nullptr, victim);
        Forger forger(0x7f000002u);
        floodParticipants(*victim, forger, 0, 200, domain, false, [] {});
        EXPECT_TRUE(testsupport::waitUntil([&] { return victim->remoteParticipants().size() == c.kept; }, 10s))
                << victim->remoteParticipants().size();
    }
}

/* A new participant that names sixteen locators is answered at one of them: the one its
 * announcement came from. */
TEST(HostilePeer, ANewParticipantIsAnsweredAtOneLocator)
{
    const int32_t domain = testsupport::processDomain();
    auto config = testsupport::loopbackParticipantConfig(domain);
    config.initialPeers.clear();
    config.announcementPeriod = 100ms;  // its periodic announcements are counted too
    auto victim = Participant::create(config);
    ASSERT_NE(nullptr, victim);
    std::vector<int> sockets;
    std::vector<netio::Locator> locators;
    for (int i = 0; i < 16; ++i) {
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(0, bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address));
        socklen_t size = sizeof address;
        ASSERT_EQ(0, getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size));
        sockets.push_back(fd);
        locators.push_back(loopback(ntohs(address.sin_port)));
    }
    Forger forger;
    /* Its own socket is the eleventh of the locators it names. */
    locators[10] = loopback(forger.port());
    forger.sendTo(victim->metatrafficUnicastLocators().at(0), forger.announcement(7, domain, locators));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        disc::ParticipantData found;
        return victim->remoteParticipant(Forger::prefixOf(7), &found);
    }));
    /* A window that spans a few periodic announcements: none of them reaches another socket. */
    std::this_thread::sleep_for(400ms);
    int reached = 0;
    for (const int fd : sockets) {
        pollfd p{fd, POLLIN, 0};
        reached += poll(&p, 1, 0) > 0 ? 1 : 0;
        close(fd);
    }
    EXPECT_EQ(0, reached);
}

namespace {

/* UDP sockets at `address` whose received octets a thread counts until it is stopped. */
class Sinks {
public:
    Sinks(uint32_t address, int count)
    {
        for (int i = 0; i < count; ++i) {
            uint16_t port = 0;
            fds_.push_back(boundSocket(address, &port, SOCK_NONBLOCK));
            locators_.push_back(netio::makeUdpv4Locator(address, port));
        }
        thread_ = std::thread([this] { drain(); });
    }
    ~Sinks()
    {
        stop();
        for (const int fd : fds_) {
            close(fd);
        }
    }
    void stop()
    {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    const std::vector<netio::Locator> &locators() const { return locators_; }
    uint64_t octets() const { return octets_.load(); }

private:
    void drain()
    {
        std::vector<pollfd> polls;
        for (const int fd : fds_) {
            polls.push_back(pollfd{fd, POLLIN, 0});
        }
        std::vector<uint8_t> buffer(65536);
        while (!stop_) {
            if (poll(polls.data(), polls.size(), 20) <= 0) {
                continue;
            }
            for (const auto &p : polls) {
                for (ssize_t n; (n = recv(p.fd, buffer.data(), buffer.size(), 0)) > 0;) {
                    octets_ += static_cast<uint64_t>(n);
                }
            }
        }
    }

    std::vector<int> fds_;
    std::vector<netio::Locator> locators_;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> octets_{0};
    std::thread thread_;
};

}  // namespace

/* Made-up participants (from 127.0.0.2) that each name fifteen locators of somebody else's (at
 * 127.0.0.3), with or without their own among them, and take part in discovery (a heartbeat of
 * their publications writer): what the victim, which has endpoints to announce, sends to those
 * fifteen stays within a few times what the forger sent, whatever the number it names. Before,
 * its endpoint announcements, heartbeats and acknowledgments went to every locator named (21
 * times what the forger sent). */
TEST(HostilePeer, MadeUpParticipantsNamingManyLocatorsDoNotMakeTheVictimAReflector)
{
    for (const bool ownAmongThem : {true, false}) {
        SCOPED_TRACE(ownAmongThem ? "its own locator among them" : "only others' locators");
        const int32_t domain = testsupport::processDomain();
        auto victim = Participant::create(testsupport::loopbackParticipantConfig(domain));
        ASSERT_NE(nullptr, victim);
        ReaderConfig rc;
        rc.topicName = "Reflected";
        rc.typeName = "ReflectedType";
        auto reader = victim->createReader(rc, nullptr);
        WriterConfig wc;
        wc.topicName = "Reflected";
        wc.typeName = "ReflectedType";
        auto writer = victim->createWriter(wc);
        ASSERT_NE(nullptr, reader);
        ASSERT_NE(nullptr, writer);
        Sinks sinks(0x7f000003u, 15);
        Forger forger(0x7f000002u);
        std::vector<netio::Locator> named = sinks.locators();
        if (ownAmongThem) {
            named.insert(named.begin() + 7, netio::makeUdpv4Locator(0x7f000002u, forger.port()));
        }
        const netio::Locator target = victim->metatrafficUnicastLocators().at(0);
        constexpr uint32_t kForged = 100;
        uint64_t sent = 0;
        for (uint32_t n = 0; n < kForged; ++n) {
            const auto message = forger.announcement(
                    1000 + n, domain, named, true,
                    disc::kBuiltinPublicationsDetector | disc::kBuiltinSubscriptionsAnnouncer |
                            disc::kBuiltinSubscriptionsDetector | disc::kBuiltinParticipantMessageWriter |
                            disc::kBuiltinParticipantMessageReader);
            forger.sendTo(target, message);
            sent += message.size();
            std::this_thread::sleep_for(2ms);
        }
        ASSERT_TRUE(testsupport::waitUntil([&] { return victim->remoteParticipants().size() >= kForged; }, 10s));
        /* The answers to a new participant, its repeated announcements and a few heartbeat
         * periods. */
        std::this_thread::sleep_for(2s);
        sinks.stop();
        EXPECT_LE(static_cast<double>(sinks.octets()), 3.0 * static_cast<double>(sent))
                << "forger sent " << sent << " octets, the victim sent " << sinks.octets() << " to the named";
        victim->deleteWriter(writer->guid().entityId);
        victim->deleteReader(reader->guid().entityId);
    }
}

/* Three datagrams from another address (127.0.0.2) that dispose a live participant in its name,
 * with sequence numbers at and far past its own: the victim may forget it, but the peer's own
 * next announcements bring it back within its lease, and its writer's samples reach the victim's
 * reader again. Before, the dispose outranked the peer's announcements for ten seconds. */
TEST(HostilePeer, ASpoofedDisposeOfALiveParticipantDoesNotStand)
{
    const int32_t domain = testsupport::processDomain();
    auto victimConfig = testsupport::loopbackParticipantConfig(domain);
    auto victim = Participant::create(victimConfig);
    ASSERT_NE(nullptr, victim);
    auto peerConfig = testsupport::loopbackParticipantConfig(domain);
    peerConfig.leaseDuration = VOXNtpTime{3, 0};
    auto peer = Participant::create(peerConfig);
    ASSERT_NE(nullptr, peer);
    testsupport::Matches matches;
    testsupport::SampleCollector collector;
    ReaderConfig rc;
    rc.topicName = "Disposed";
    rc.typeName = "DisposedType";
    rc.matchListener = &matches;
    auto reader = victim->createReader(rc, &collector);
    WriterConfig wc;
    wc.topicName = "Disposed";
    wc.typeName = "DisposedType";
    auto writer = peer->createWriter(wc);
    ASSERT_NE(nullptr, reader);
    ASSERT_NE(nullptr, writer);
    ASSERT_TRUE(matches.waitMatched(30s));
    disc::ParticipantData found;
    ASSERT_TRUE(victim->remoteParticipant(peer->guidPrefix(), &found));

    Forger forger(0x7f000002u);
    const KeyHash key = toOctets(Guid{peer->guidPrefix(), kEntityIdParticipant});
    const uint32_t status = kStatusInfoDisposed | kStatusInfoUnregistered;
    const auto qos = encodeInlineQos(&key, &status);
    for (const SequenceNumber sn : {SequenceNumber{2}, SequenceNumber{1000}, SequenceNumber{1} << 40}) {
        MessageBuilder b(peer->guidPrefix());
        b.data(kEntityIdSpdpReader, kEntityIdSpdpWriter, sn, qos.data(), qos.size(), nullptr, 0, false);
        forger.sendTo(victim->metatrafficUnicastLocators().at(0), b.bytes());
    }
    /* Forgotten, or never: either way it is known again within its lease. */
    (void) testsupport::waitUntil([&] { return !victim->remoteParticipant(peer->guidPrefix(), &found); }, 2s);
    const auto disposedAt = std::chrono::steady_clock::now();
    EXPECT_TRUE(testsupport::waitUntil([&] { return victim->remoteParticipant(peer->guidPrefix(), &found); }, 3s))
            << "not known again within the peer's lease of 3 s";
    EXPECT_LT(std::chrono::steady_clock::now() - disposedAt, 3s);
    for (uint32_t i = 1; i <= 50 && collector.samples().empty(); ++i) {
        const auto payload = payloadFor(i);
        ASSERT_EQ(VOX_RETCODE_OK,
                  writer->write(payload.data(), payload.size(), nullptr, ChangeKind::Alive, VOXNtpTime{1, 0}, 1s));
        (void) collector.waitFor(1, 100ms);
    }
    EXPECT_FALSE(collector.samples().empty()) << "the peer's writer no longer reaches the victim's reader";
    peer->deleteWriter(writer->guid().entityId);
    victim->deleteReader(reader->guid().entityId);
}

/* Sixteen thousand and more made-up publications of a participant, on a topic nobody here
 * subscribes to, fill the table of remote endpoints; a real writer announced afterwards is still
 * discovered and matched, and each is found by its GUID. */
TEST(HostilePeer, AWriterAnnouncedAfterAFloodOfMadeUpOnesIsMatched)
{
    const int32_t domain = testsupport::processDomain();
    auto victim = Participant::create(testsupport::loopbackParticipantConfig(domain));
    ASSERT_NE(nullptr, victim);
    testsupport::Matches matches;
    ReaderConfig rc;
    rc.topicName = "Real";
    rc.typeName = "RealType";
    rc.matchListener = &matches;
    testsupport::SampleCollector collector;
    auto reader = victim->createReader(rc, &collector);
    ASSERT_NE(nullptr, reader);

    /* The made-up participant, then its publications, handed to the receive path. */
    const GuidPrefix forged = Forger::prefixOf(1);
    {
        disc::ParticipantData d;
        d.guid = Guid{forged, kEntityIdParticipant};
        d.hasDomainId = true;
        d.domainId = static_cast<uint32_t>(domain);
        d.metatrafficUnicast = {loopback(9)};
        d.defaultUnicast = {loopback(9)};
        d.leaseDuration = VOXNtpTime{1000, 0};
        d.builtinEndpoints = disc::kBuiltinParticipantAnnouncer | disc::kBuiltinParticipantDetector |
                             disc::kBuiltinPublicationsAnnouncer;
        const auto payload = disc::encodeParticipantData(d);
        MessageBuilder b(forged);
        b.data(kEntityIdSpdpReader, kEntityIdSpdpWriter, 1, nullptr, 0, payload.data(), payload.size(), false);
        victim->injectDatagram(b.bytes().data(), b.bytes().size());
    }
    constexpr uint32_t kForged = 16384 + 500;
    for (uint32_t n = 1; n <= kForged; ++n) {
        disc::EndpointData e;
        e.guid = Guid{forged, EntityId{(n << 8) | 0x02u}};
        e.participantGuid = Guid{forged, kEntityIdParticipant};
        e.topicName = "Flood";
        e.typeName = "FloodType";
        const auto payload = disc::encodeEndpointData(e);
        MessageBuilder b(forged);
        b.infoDestination(victim->guidPrefix());  // it knows the victim: its endpoints are taken
        b.data(kEntityIdSedpPublicationsReader, kEntityIdSedpPublicationsWriter, n, nullptr, 0, payload.data(),
               payload.size(), false);
        b.heartbeat(kEntityIdSedpPublicationsReader, kEntityIdSedpPublicationsWriter, 1, n, n, false, false);
        victim->injectDatagram(b.bytes().data(), b.bytes().size());
    }
    disc::EndpointData found;
    ASSERT_TRUE(victim->remoteEndpoint(Guid{forged, EntityId{(kForged << 8) | 0x02u}}, &found));
    EXPECT_EQ("Flood", found.topicName);
    EXPECT_FALSE(victim->remoteEndpoint(Guid{forged, EntityId{(1u << 8) | 0x02u}}, &found));  // made room

    auto late = Participant::create(testsupport::loopbackParticipantConfig(domain));
    ASSERT_NE(nullptr, late);
    WriterConfig wc;
    wc.topicName = "Real";
    wc.typeName = "RealType";
    wc.qos.ownershipStrength = 7;
    auto writer = late->createWriter(wc);
    ASSERT_NE(nullptr, writer);
    EXPECT_TRUE(matches.waitMatched(30s));
    ASSERT_TRUE(victim->remoteEndpoint(writer->guid(), &found));
    EXPECT_EQ("Real", found.topicName);
    EXPECT_EQ(7, found.qos.ownershipStrength);
    victim->deleteReader(reader->guid().entityId);
}

namespace {

/* Hands `participant` the announcement of made-up participant `n` (with publications). */
void injectForgedParticipant(Participant &participant, uint32_t n, int32_t domain)
{
    const GuidPrefix forged = Forger::prefixOf(n);
    disc::ParticipantData d;
    d.guid = Guid{forged, kEntityIdParticipant};
    d.hasDomainId = true;
    d.domainId = static_cast<uint32_t>(domain);
    d.metatrafficUnicast = {loopback(9)};
    d.defaultUnicast = {loopback(9)};
    d.leaseDuration = VOXNtpTime{1000, 0};
    d.builtinEndpoints = disc::kBuiltinParticipantAnnouncer | disc::kBuiltinParticipantDetector |
                         disc::kBuiltinPublicationsAnnouncer;
    const auto payload = disc::encodeParticipantData(d);
    MessageBuilder b(forged);
    b.data(kEntityIdSpdpReader, kEntityIdSpdpWriter, 1, nullptr, 0, payload.data(), payload.size(), false);
    participant.injectDatagram(b.bytes().data(), b.bytes().size());
}

/* Hands `participant` the announcement of publication `n` of made-up participant `forger` on
 * `topic`. */
void injectForgedWriter(Participant &participant, uint32_t forger, uint32_t n, const std::string &topic,
                        const std::string &type)
{
    const GuidPrefix forged = Forger::prefixOf(forger);
    disc::EndpointData e;
    e.guid = Guid{forged, EntityId{(n << 8) | 0x02u}};
    e.participantGuid = Guid{forged, kEntityIdParticipant};
    e.topicName = topic;
    e.typeName = type;
    e.qos.reliability = disc::ReliabilityKind::Reliable;  // what a reliable reader asks for
    const auto payload = disc::encodeEndpointData(e);
    MessageBuilder b(forged);
    b.infoDestination(participant.guidPrefix());  // it knows the participant: its endpoints are taken
    b.data(kEntityIdSedpPublicationsReader, kEntityIdSedpPublicationsWriter, n, nullptr, 0, payload.data(),
           payload.size(), false);
    b.heartbeat(kEntityIdSedpPublicationsReader, kEntityIdSedpPublicationsWriter, 1, n, n, false, false);
    participant.injectDatagram(b.bytes().data(), b.bytes().size());
}

}  // namespace

/* Made-up writers on the topic the victim reads, more than its table of remote endpoints holds,
 * all of them matched with its reader: no made-up participant holds more than its share, and a
 * real writer that comes afterwards is matched and its samples arrive. */
TEST(HostilePeer, AWriterAfterAFloodOfMadeUpWritersOnTheSameTopicIsReceived)
{
    const int32_t domain = testsupport::processDomain();
    auto victim = Participant::create(testsupport::loopbackParticipantConfig(domain));
    ASSERT_NE(nullptr, victim);
    testsupport::Matches matches;
    ReaderConfig rc;
    rc.topicName = "Real";
    rc.typeName = "RealType";
    rc.matchListener = &matches;
    testsupport::SampleCollector collector;
    auto reader = victim->createReader(rc, &collector);
    ASSERT_NE(nullptr, reader);

    /* 100,000 writers of 25 participants in full; else just over the table, of 5. */
    const uint32_t forgers = fullFlood() ? 25 : 5;
    const uint32_t writersEach = fullFlood() ? 4000 : 3400;
    for (uint32_t f = 1; f <= forgers; ++f) {
        injectForgedParticipant(*victim, f, domain);
        for (uint32_t n = 1; n <= writersEach; ++n) {
            injectForgedWriter(*victim, f, n, "Real", "RealType");
        }
    }
    const auto endpoints = victim->remoteEndpoints();
    EXPECT_LE(endpoints.size(), 16384u);
    std::map<GuidPrefix, std::size_t> held;
    for (const auto &e : endpoints) {
        held[e.guid.prefix] += 1;
    }
    for (uint32_t f = 1; f <= forgers; ++f) {
        EXPECT_LE(held[Forger::prefixOf(f)], 4096u) << "made-up participant " << f;
    }
    EXPECT_GT(reader->matchedWriterCount(), 10000u);

    auto late = Participant::create(testsupport::loopbackParticipantConfig(domain));
    ASSERT_NE(nullptr, late);
    WriterConfig wc;
    wc.topicName = "Real";
    wc.typeName = "RealType";
    auto writer = late->createWriter(wc);
    ASSERT_NE(nullptr, writer);
    disc::EndpointData found;
    ASSERT_TRUE(testsupport::waitUntil([&] { return victim->remoteEndpoint(writer->guid(), &found); }, 30s));
    const auto payload = payloadFor(7);
    bool received = false;
    for (int i = 0; i < 300 && !received; ++i) {  // best effort, and matched soon: written until one arrives
        ASSERT_EQ(VOX_RETCODE_OK,
                  writer->write(payload.data(), payload.size(), nullptr, ChangeKind::Alive, VOXNtpTime{1, 0}, 10s));
        received = collector.waitFor(1, 100ms);
    }
    EXPECT_TRUE(received);
    victim->deleteReader(reader->guid().entityId);
}

/* One remote endpoint or participant is found by its GUID among thousands, with what it
 * announced (the presentation layer reads a writer's ownership strength this way on every match,
 * rather than copying the whole table); unknown ones are not found. */
TEST(HostilePeer, ARemoteEndpointIsFoundByItsGuidAmongThousands)
{
    const int32_t domain = testsupport::processDomain();
    auto config = testsupport::loopbackParticipantConfig(domain);
    config.initialPeers.clear();
    auto local = Participant::create(config);
    ASSERT_NE(nullptr, local);
    GuidPrefix remote{};
    remote.fill(0x77);
    {
        disc::ParticipantData d;
        d.guid = Guid{remote, kEntityIdParticipant};
        d.hasDomainId = true;
        d.domainId = static_cast<uint32_t>(domain);
        d.metatrafficUnicast = {loopback(9)};
        d.defaultUnicast = {loopback(9)};
        d.entityName = "remote";
        d.builtinEndpoints = disc::kBuiltinParticipantAnnouncer | disc::kBuiltinParticipantDetector |
                             disc::kBuiltinPublicationsAnnouncer;
        const auto payload = disc::encodeParticipantData(d);
        MessageBuilder b(remote);
        b.data(kEntityIdSpdpReader, kEntityIdSpdpWriter, 1, nullptr, 0, payload.data(), payload.size(), false);
        local->injectDatagram(b.bytes().data(), b.bytes().size());
    }
    constexpr uint32_t kEndpoints = 3000;
    for (uint32_t n = 1; n <= kEndpoints; ++n) {
        disc::EndpointData e;
        e.guid = Guid{remote, EntityId{(n << 8) | 0x02u}};
        e.participantGuid = Guid{remote, kEntityIdParticipant};
        e.topicName = "Topic" + std::to_string(n % 7);
        e.typeName = "Type";
        e.qos.ownershipStrength = static_cast<int32_t>(n);
        const auto payload = disc::encodeEndpointData(e);
        MessageBuilder b(remote);
        b.infoDestination(local->guidPrefix());  // it knows the participant: its endpoints are taken
        b.data(kEntityIdSedpPublicationsReader, kEntityIdSedpPublicationsWriter, n, nullptr, 0, payload.data(),
               payload.size(), false);
        b.heartbeat(kEntityIdSedpPublicationsReader, kEntityIdSedpPublicationsWriter, 1, n, n, false, false);
        local->injectDatagram(b.bytes().data(), b.bytes().size());
    }
    ASSERT_EQ(kEndpoints, local->remoteEndpoints().size());
    disc::EndpointData endpoint;
    ASSERT_TRUE(local->remoteEndpoint(Guid{remote, EntityId{(1234u << 8) | 0x02u}}, &endpoint));
    EXPECT_EQ(1234, endpoint.qos.ownershipStrength);
    EXPECT_EQ("Topic2", endpoint.topicName);
    EXPECT_FALSE(local->remoteEndpoint(Guid{remote, EntityId{((kEndpoints + 1) << 8) | 0x02u}}, &endpoint));
    disc::ParticipantData participant;
    ASSERT_TRUE(local->remoteParticipant(remote, &participant));
    EXPECT_EQ("remote", participant.entityName);
    GuidPrefix unknown{};
    unknown.fill(0x78);
    EXPECT_FALSE(local->remoteParticipant(unknown, &participant));
}

namespace {

/* What a participant sent to a socket, by kind of submessage and writer. */
struct Heard : SubmessageVisitor {
    int announcements = 0;
    /* Heartbeats of the participant-message writer addressed to `to` (or to no one), and the
     * first sequence number the last one gave. */
    int probes = 0;
    SequenceNumber probeFirst = 0;
    /* Endpoint announcements, heartbeats of other writers, acknowledgments. */
    int more = 0;
    GuidPrefix to{};

    void onData(const ReceiveContext &, const DataSubmessage &m) override
    {
        (m.writerId == kEntityIdSpdpWriter ? announcements : more) += 1;
    }
    void onHeartbeat(const ReceiveContext &ctx, const HeartbeatSubmessage &m) override
    {
        const bool probe = m.writerId == kEntityIdParticipantMessageWriter &&
                           (ctx.destinationPrefix == to || ctx.destinationPrefix == kGuidPrefixUnknown);
        (probe ? probes : more) += 1;
        if (probe) {
            probeFirst = m.firstSn;
        }
    }
    void onAckNack(const ReceiveContext &, const AckNackSubmessage &) override { more += 1; }
    void onGap(const ReceiveContext &, const GapSubmessage &) override { more += 1; }

    /* Reads `fd` until `done` or `deadline`. */
    template <typename Done>
    void listen(int fd, std::chrono::steady_clock::time_point deadline, Done done)
    {
        std::vector<uint8_t> buffer(65536);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) {
                continue;
            }
            const ssize_t n = recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (n > 0) {
                parseMessage(buffer.data(), static_cast<std::size_t>(n), *this);
            }
        }
    }
};

}  // namespace

/* A participant that only announced itself (with a heartbeat of its publications writer that
 * names no one) gets the victim's announcement and probes at its socket, and nothing else:
 * neither endpoint announcements, heartbeats nor acknowledgments, though the victim has a
 * writer and a reader. Once builtin traffic of it arrives addressed to the victim, those follow.
 * Before, all of it went at once to whatever address the announcement named. */
TEST(HostilePeer, EndpointAnnouncementsWaitUntilTheNewParticipantAnswers)
{
    const int32_t domain = testsupport::processDomain();
    auto victim = Participant::create(testsupport::loopbackParticipantConfig(domain));
    ASSERT_NE(nullptr, victim);
    WriterConfig wc;
    wc.topicName = "Waiting";
    wc.typeName = "WaitingType";
    auto writer = victim->createWriter(wc);
    ReaderConfig rc;
    rc.topicName = "Waiting";
    rc.typeName = "WaitingType";
    auto reader = victim->createReader(rc, nullptr);
    ASSERT_NE(nullptr, writer);
    ASSERT_NE(nullptr, reader);

    Forger forger;
    const uint32_t n = 4242;
    const uint32_t endpoints = disc::kBuiltinPublicationsDetector | disc::kBuiltinSubscriptionsAnnouncer |
                               disc::kBuiltinSubscriptionsDetector | disc::kBuiltinParticipantMessageWriter |
                               disc::kBuiltinParticipantMessageReader;
    const netio::Locator target = victim->metatrafficUnicastLocators().at(0);
    forger.sendTo(target, forger.announcement(n, domain, {}, true, endpoints));
    Heard heard;
    heard.to = Forger::prefixOf(n);
    /* The answer and its repetitions (they come within two seconds), with a second
     * announcement of the stranger's on the way. */
    heard.listen(forger.fd(), std::chrono::steady_clock::now() + 1200ms, [] { return false; });
    forger.sendTo(target, forger.announcement(n, domain, {}, true, endpoints));
    heard.listen(forger.fd(), std::chrono::steady_clock::now() + 1200ms, [] { return false; });
    EXPECT_GE(heard.announcements, 2);
    EXPECT_GE(heard.probes, 2);
    EXPECT_EQ(0, heard.more) << "sent to a participant that never answered";

    /* It answers: a heartbeat of its publications writer addressed to the victim. */
    MessageBuilder answer(Forger::prefixOf(n));
    answer.infoDestination(victim->guidPrefix());
    answer.heartbeat(kEntityIdSedpPublicationsReader, kEntityIdSedpPublicationsWriter, 1, 0, 2, false, false);
    forger.sendTo(target, answer.bytes());
    heard.listen(forger.fd(), std::chrono::steady_clock::now() + 30s, [&] { return heard.more > 0; });
    EXPECT_GT(heard.more, 0) << "nothing but announcements after it answered";
    victim->deleteWriter(writer->guid().entityId);
    victim->deleteReader(reader->guid().entityId);
}

/* A datagram whose first builtin submessage names no one (a heartbeat of the sender's
 * publications writer) and whose later ones, after INFO_DST, are addressed to the victim and
 * acknowledge its probe proves its sender: every submessage of a datagram is looked at. Before,
 * only the first builtin submessage was, and the sender stayed unproven until a later datagram
 * began with INFO_DST. */
TEST(HostilePeer, AnAcknowledgedProbeProvesItsSenderAfterOtherSubmessagesOfTheDatagram)
{
    const int32_t domain = testsupport::processDomain();
    auto victim = Participant::create(testsupport::loopbackParticipantConfig(domain));
    ASSERT_NE(nullptr, victim);
    WriterConfig wc;
    wc.topicName = "Proving";
    wc.typeName = "ProvingType";
    auto writer = victim->createWriter(wc);
    ASSERT_NE(nullptr, writer);

    Forger forger;
    const uint32_t n = 4444;
    const uint32_t endpoints = disc::kBuiltinPublicationsDetector | disc::kBuiltinSubscriptionsAnnouncer |
                               disc::kBuiltinSubscriptionsDetector | disc::kBuiltinParticipantMessageWriter |
                               disc::kBuiltinParticipantMessageReader;
    const netio::Locator target = victim->metatrafficUnicastLocators().at(0);
    forger.sendTo(target, forger.announcement(n, domain, {}, true, endpoints));
    Heard heard;
    heard.to = Forger::prefixOf(n);
    heard.listen(forger.fd(), std::chrono::steady_clock::now() + 10s, [&] { return heard.probes > 0; });
    ASSERT_GT(heard.probes, 0);
    ASSERT_EQ(0, heard.more);

    MessageBuilder answer(Forger::prefixOf(n));
    answer.heartbeat(kEntityIdSedpPublicationsReader, kEntityIdSedpPublicationsWriter, 1, 0, 2, false, false);
    answer.infoDestination(victim->guidPrefix());
    SequenceNumberSet nothing;
    nothing.base = 1;
    answer.ackNack(kEntityIdSedpPublicationsReader, kEntityIdSedpPublicationsWriter, nothing, 1, true);
    answer.ackNack(kEntityIdSedpSubscriptionsReader, kEntityIdSedpSubscriptionsWriter, nothing, 1, true);
    SequenceNumberSet probed;
    probed.base = heard.probeFirst;
    answer.ackNack(kEntityIdParticipantMessageReader, kEntityIdParticipantMessageWriter, probed, 1, true);
    forger.sendTo(target, answer.bytes());
    heard.listen(forger.fd(), std::chrono::steady_clock::now() + 10s, [&] { return heard.more > 0; });
    EXPECT_GT(heard.more, 0) << "the victim's endpoints did not take the proven participant";
    victim->deleteWriter(writer->guid().entityId);
}

/* A participant that starts among many others loses answers while its socket overflows with
 * theirs: the repetitions of an unanswered one go on past the first seconds (the old five were
 * all within two, all lost to some late starters, who then waited for the next periodic
 * announcement), still only an announcement and a probe each. */
TEST(HostilePeer, AnUnansweredNewParticipantIsProbedPastTheFirstSeconds)
{
    const int32_t domain = testsupport::processDomain();
    auto victim = Participant::create(testsupport::loopbackParticipantConfig(domain));
    ASSERT_NE(nullptr, victim);
    Forger forger;
    const uint32_t n = 4343;
    const netio::Locator target = victim->metatrafficUnicastLocators().at(0);
    forger.sendTo(target, forger.announcement(n, domain, {}, true, disc::kBuiltinParticipantMessageReader));
    Heard heard;
    heard.to = Forger::prefixOf(n);
    heard.listen(forger.fd(), std::chrono::steady_clock::now() + 20s, [&] { return heard.probes >= 7; });
    EXPECT_GE(heard.probes, 7);
    EXPECT_GE(heard.announcements, heard.probes);
    EXPECT_EQ(0, heard.more) << "sent to a participant that never answered";
}
