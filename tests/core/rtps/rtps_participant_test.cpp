#include <gtest/gtest.h>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "private_network.h"
#include "rtps/rtps_participant.h"
#include "rtps_loopback_config.h"
#include "rtps_played_peer.h"
#include "test_support.h"

using namespace vox;
using namespace vox::rtps;
using namespace std::chrono_literals;

namespace {

ParticipantConfig loopbackConfig()
{
    ParticipantConfig config = testsupport::loopbackParticipantConfig(testsupport::processDomain());
    config.leaseCheckPeriod = 50ms;
    return config;
}

class Events : public ParticipantListener {
public:
    void onParticipantDiscovered(const disc::ParticipantData &data) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        discovered_.push_back(data);
        cv_.notify_all();
    }
    void onParticipantLost(const Guid &guid, bool expired) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lost_.emplace_back(guid, expired);
        cv_.notify_all();
    }
    bool waitDiscovered(const GuidPrefix &prefix, std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, timeout, [&] {
            for (const auto &d : discovered_) {
                if (d.guid.prefix == prefix) {
                    return true;
                }
            }
            return false;
        });
    }
    /* Whether the participant was lost, and whether by lease expiry. */
    bool waitLost(const GuidPrefix &prefix, std::chrono::milliseconds timeout, bool *expired)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, timeout, [&] {
            for (const auto &[guid, exp] : lost_) {
                if (guid.prefix == prefix) {
                    *expired = exp;
                    return true;
                }
            }
            return false;
        });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<disc::ParticipantData> discovered_;
    std::vector<std::pair<Guid, bool>> lost_;
};

}  // namespace

TEST(PeerDescriptor, Forms)
{
    struct Case {
        const char *text;
        bool ok;
        int32_t lo, hi;
        bool v6;
    };
    const Case cases[] = {
        {"127.0.0.1", true, 0, 4, false},
        {"udpv4://127.0.0.1", true, 0, 4, false},
        {"builtin.udpv4://239.255.0.1", true, 0, 4, false},
        {"3@127.0.0.1", true, 0, 3, false},
        {"[2-6]@127.0.0.1", true, 2, 6, false},
        {"[5]@localhost", true, 5, 5, false},
        {"udpv6://[::1]", true, 0, 4, true},
        {"2@BUILTIN.UDPv6://::1", true, 0, 2, true},
        {"udpv6://127.0.0.1", false, 0, 0, false},
        {"builtin.udpv4://[::1]", false, 0, 0, false},
        {"[6-2]@127.0.0.1", false, 0, 0, false},
        {"x@127.0.0.1", false, 0, 0, false},
        {"[1-3@127.0.0.1", false, 0, 0, false},
        {"1 2@127.0.0.1", false, 0, 0, false},
        {"no.such.host", false, 0, 0, false},
        {"", false, 0, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        testsupport::LogCapture capture;
        PeerDescriptor peer;
        ASSERT_EQ(c.ok, parsePeerDescriptor(c.text, &peer));
        /* A refused descriptor is logged once, naming it. */
        EXPECT_EQ(c.ok ? 0u : 1u, capture.count(std::string("\"") + c.text + "\""));
        if (c.ok) {
            EXPECT_EQ(c.lo, peer.minIndex);
            EXPECT_EQ(c.hi, peer.maxIndex);
            EXPECT_EQ(c.v6, peer.v6);
        }
    }
}

TEST(Participant, IndexesArePickedInOrderAndAFixedIndexIsExclusive)
{
    auto a = Participant::create(loopbackConfig());
    ASSERT_NE(nullptr, a);
    auto b = Participant::create(loopbackConfig());
    ASSERT_NE(nullptr, b);
    EXPECT_NE(a->participantIndex(), b->participantIndex());
    EXPECT_NE(a->guidPrefix(), b->guidPrefix());
    ASSERT_EQ(1u, a->metatrafficUnicastLocators().size());
    EXPECT_EQ(netio::metatrafficUnicastPort(netio::kInteroperableWellKnownPorts, testsupport::processDomain(), a->participantIndex()),
              a->metatrafficUnicastLocators()[0].port);
    EXPECT_EQ(netio::userUnicastPort(netio::kInteroperableWellKnownPorts, testsupport::processDomain(), a->participantIndex()),
              a->defaultUnicastLocators()[0].port);

    ParticipantConfig fixed = loopbackConfig();
    fixed.participantIndex = a->participantIndex();
    EXPECT_EQ(nullptr, Participant::create(fixed));
}

TEST(Participant, DiscoverOverUnicastPeersAndSeeTheLeaveAtOnce)
{
    Events eventsA;
    Events eventsB;
    auto a = Participant::create(loopbackConfig(), &eventsA);
    auto b = Participant::create(loopbackConfig(), &eventsB);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    ASSERT_TRUE(eventsA.waitDiscovered(b->guidPrefix(), 30s));
    ASSERT_TRUE(eventsB.waitDiscovered(a->guidPrefix(), 30s));

    bool found = false;
    for (const auto &remote : a->remoteParticipants()) {
        if (remote.guid.prefix == b->guidPrefix()) {
            found = true;
            EXPECT_EQ(b->metatrafficUnicastLocators(), remote.metatrafficUnicast);
            EXPECT_EQ(b->defaultUnicastLocators(), remote.defaultUnicast);
            EXPECT_EQ(static_cast<uint32_t>(testsupport::processDomain()), remote.domainId);
            EXPECT_EQ(kVendorIdOwn, remote.vendorId);
        }
    }
    EXPECT_TRUE(found);

    const GuidPrefix gone = b->guidPrefix();
    b.reset();
    bool expired = true;
    ASSERT_TRUE(eventsA.waitLost(gone, 30s, &expired));
    EXPECT_FALSE(expired);
}

TEST(Participant, SilentParticipantExpires)
{
    Events events;
    auto a = Participant::create(loopbackConfig(), &events);
    ASSERT_NE(nullptr, a);
    ParticipantConfig quiet = loopbackConfig();
    quiet.leaseDuration = VOXNtpTime{1, 0};
    quiet.announcementPeriod = 10min;  // announces once at start and once in answer
    auto b = Participant::create(quiet);
    ASSERT_NE(nullptr, b);
    ASSERT_TRUE(events.waitDiscovered(b->guidPrefix(), 30s));
    bool expired = false;
    ASSERT_TRUE(events.waitLost(b->guidPrefix(), 30s, &expired));
    EXPECT_TRUE(expired);
}

TEST(Participant, GarbageIsCountedAndIgnored)
{
    auto a = Participant::create(loopbackConfig());
    ASSERT_NE(nullptr, a);
    auto *transport = a->transports()[0];
    const netio::Locator target = a->metatrafficUnicastLocators()[0];
    const uint8_t junk[] = {'R', 'T', 'P', 'S', 2, 5, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9,
                            0x15, 0x01, 0x40, 0x00, 0, 0};
    const uint8_t notRtps[] = {1, 2, 3};
    netio::ConstBuffer b1{junk, sizeof(junk)};
    netio::ConstBuffer b2{notRtps, sizeof(notRtps)};
    ASSERT_TRUE(transport->send(target, &b1, 1));
    ASSERT_TRUE(transport->send(target, &b2, 1));
    testsupport::waitUntil([&] {
        const auto stats = a->receiveStatistics();
        return stats.invalidSubmessages >= 1 && stats.badHeaders >= 1;
    });
    const auto stats = a->receiveStatistics();
    EXPECT_GE(stats.invalidSubmessages, 1u);
    EXPECT_GE(stats.badHeaders, 1u);
}

TEST(Participant, DiscoverOverMulticastInsidePrivateNetwork)
{
    const bool ran = testsupport::runInPrivateNetwork([&] {
        ParticipantConfig config;
        config.domainId = 0;
        config.udpv4Property.interfaceAllowList = {"lo"};
        config.announcementPeriod = 200ms;
        Events eventsA;
        Events eventsB;
        auto a = Participant::create(config, &eventsA);
        auto b = Participant::create(config, &eventsB);
        ASSERT_NE(nullptr, a);
        ASSERT_NE(nullptr, b);
        EXPECT_EQ(0, a->participantIndex());
        EXPECT_EQ(1, b->participantIndex());
        EXPECT_TRUE(eventsA.waitDiscovered(b->guidPrefix(), 30s));
        EXPECT_TRUE(eventsB.waitDiscovered(a->guidPrefix(), 30s));
    });
    if (!ran) {
        GTEST_SKIP() << "network namespaces are not available";
    }
}

/* Random corruptions of messages from a matched remote writer and reader go through the whole
 * receive path (dispatch, reliable reader and writer, discovery decoding) without harm; nothing
 * leaves the process (the drop hook takes every outgoing datagram). */
TEST(Participant, ReceivePathSurvivesRandomCorruption)
{
    struct Sink : ReaderListener {
        void onSample(const Sample &) override {}
    } sink;
    ParticipantConfig config = loopbackConfig();
    config.udpv4Property.dropPermille = 1000;
    config.initialPeers.clear();
    auto p = Participant::create(config);
    ASSERT_NE(nullptr, p);
    const GuidPrefix remote{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    WriterConfig wc;
    wc.entityId = EntityId{0x00000102};
    wc.qos.durability = vox::disc::DurabilityKind::TransientLocal;
    auto writer = p->createWriter(wc);
    ReaderConfig rc;
    rc.entityId = EntityId{0x00000107};
    rc.maxPendingSamples = 64;
    rc.maxReassemblies = 4;
    auto reader = p->createReader(rc, &sink);
    const std::vector<netio::Locator> loopback = {netio::makeUdpv4Locator(0x7F000001u, 9)};
    writer->matchReader(Guid{remote, EntityId{0x00000107}}, loopback, true);
    reader->matchWriter(Guid{remote, EntityId{0x00000102}}, loopback, true);
    const uint8_t payload[] = {0, 1, 0, 0, 1, 2, 3, 4};
    for (int i = 0; i < 3; ++i) {
        writer->write(payload, sizeof(payload), nullptr, ChangeKind::Alive, VOXNtpTime{1, 0}, 0ms);
    }
    MessageBuilder b(remote);
    const KeyHash key{};
    const auto qos = encodeInlineQos(&key, nullptr);
    b.data(EntityId{0x00000107}, EntityId{0x00000102}, 2, qos.data(), qos.size(), payload, sizeof(payload), false);
    b.dataFrag(EntityId{0x00000107}, EntityId{0x00000102}, 3, 1, 1, 4, 8, nullptr, 0, payload, 4, false);
    b.heartbeat(EntityId{0x00000107}, EntityId{0x00000102}, 1, 5, 1, false, false);
    SequenceNumberSet set;
    set.base = 1;
    set.add(2);
    b.ackNack(EntityId{0x00000107}, EntityId{0x00000102}, set, 1, false);
    b.gap(EntityId{0x00000107}, EntityId{0x00000102}, 1, set);
    const std::vector<uint8_t> original = b.bytes();
    uint32_t state = 2463534242u;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    for (int i = 0; i < 20000; ++i) {
        std::vector<uint8_t> bytes = original;
        const int edits = 1 + static_cast<int>(next() % 4);
        for (int e = 0; e < edits; ++e) {
            bytes[next() % bytes.size()] = static_cast<uint8_t>(next());
        }
        if (next() % 4 == 0) {
            bytes.resize(next() % bytes.size());
        }
        std::vector<uint8_t> exact(bytes.begin(), bytes.end());
        p->injectDatagram(exact.data(), exact.size());
    }
    EXPECT_GT(p->receiveStatistics().invalidSubmessages, 0u);
}

/* A participant's announcement can reach us after its goodbye on another path (another socket or
 * transport): an announcement sent before the goodbye must not bring the participant back, and
 * one sent after it (the participant came back under its prefix) must. */
TEST(ParticipantDiscovery, AnAnnouncementOlderThanTheGoodbyeDoesNotBringAParticipantBack)
{
    ParticipantConfig c = testsupport::loopbackParticipantConfig(testsupport::processDomain());
    c.initialPeers.clear();
    c.multicast = false;
    auto participant = Participant::create(c);
    ASSERT_NE(nullptr, participant);

    const GuidPrefix leaving{7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
    netio::Locator nowhere;
    nowhere.kind = netio::kLocatorKindUdpv4;
    nowhere.port = 9;  // discard: nothing answers there
    nowhere.address[12] = 127;
    nowhere.address[15] = 1;
    disc::ParticipantData data;
    data.guid = Guid{leaving, kEntityIdParticipant};
    data.hasDomainId = true;
    data.domainId = static_cast<uint32_t>(c.domainId);
    data.metatrafficUnicast = {nowhere};
    data.defaultUnicast = {nowhere};
    data.builtinEndpoints = disc::kBuiltinParticipantAnnouncer;
    const auto announcement = disc::encodeParticipantData(data);
    auto announce = [&](SequenceNumber sn) {
        MessageBuilder b(leaving);
        b.data(kEntityIdSpdpReader, kEntityIdSpdpWriter, sn, nullptr, 0, announcement.data(), announcement.size(),
               false);
        participant->injectDatagram(b.bytes().data(), b.size());
    };
    auto goodbye = [&](SequenceNumber sn) {
        const KeyHash key = toOctets(data.guid);
        const uint32_t status = kStatusInfoDisposed | kStatusInfoUnregistered;
        const auto qos = encodeInlineQos(&key, &status);
        MessageBuilder b(leaving);
        b.data(kEntityIdSpdpReader, kEntityIdSpdpWriter, sn, qos.data(), qos.size(), nullptr, 0, false);
        participant->injectDatagram(b.bytes().data(), b.size());
    };

    announce(1);
    ASSERT_EQ(1u, participant->remoteParticipants().size());
    goodbye(3);
    EXPECT_EQ(0u, participant->remoteParticipants().size());
    announce(2);  // sent before the goodbye, arriving after it
    EXPECT_EQ(0u, participant->remoteParticipants().size());
    announce(4);  // sent after it: the participant is back
    EXPECT_EQ(1u, participant->remoteParticipants().size());

    // The same for an ignored participant: a late announcement does not make it alive again.
    ASSERT_TRUE(participant->ignoreParticipant(leaving));
    EXPECT_TRUE(participant->ignoredParticipantAlive(leaving));
    goodbye(5);
    EXPECT_FALSE(participant->ignoredParticipantAlive(leaving));
    announce(4);
    EXPECT_FALSE(participant->ignoredParticipantAlive(leaving));
    announce(6);
    EXPECT_TRUE(participant->ignoredParticipantAlive(leaving));
}

/* The sequence numbers of the participant announcements (and goodbyes) in one datagram. */
static std::vector<uint32_t> announcementNumbers(const uint8_t *data, std::size_t size)
{
    std::vector<uint32_t> out;
    std::size_t at = 20;  // after the message header
    while (at + 4 <= size) {
        const uint8_t id = data[at];
        const bool little = (data[at + 1] & 0x01) != 0;
        const auto word16 = [&](std::size_t i) {
            return little ? static_cast<uint32_t>(data[i] | data[i + 1] << 8)
                          : static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
        };
        const auto word32 = [&](std::size_t i) {
            return little ? word16(i) | word16(i + 2) << 16 : word16(i) << 16 | word16(i + 2);
        };
        const std::size_t length = word16(at + 2);
        const std::size_t body = at + 4;
        if (id == 0x15 && body + 20 <= size) {
            const uint32_t writer = static_cast<uint32_t>(data[body + 8]) << 24 | data[body + 9] << 16 |
                                    data[body + 10] << 8 | data[body + 11];
            if (writer == kEntityIdSpdpWriter.value) {
                out.push_back(word32(body + 16));
            }
        }
        if (length == 0) {
            break;
        }
        at = body + length;
    }
    return out;
}

/* A participant that closes sends its goodbye last: no announcement follows it (one would make
 * others discover it again until its lease ran out), even while it repeats its announcements to a
 * participant it has just found. */
TEST(ParticipantDiscovery, NoAnnouncementFollowsTheGoodbye)
{
    const int listener = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)));
    ASSERT_EQ(0, getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length));
    const timeval wait{0, 100000};
    ASSERT_EQ(0, setsockopt(listener, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait)));

    ParticipantConfig c = testsupport::loopbackParticipantConfig(testsupport::processDomain());
    c.initialPeers.clear();
    c.multicast = false;
    c.announcementPeriod = std::chrono::hours(1);
    c.endpointDiscovery = false;
    c.newParticipantAnnouncements = 100000;  // repeated every millisecond until it closes
    c.initialAnnouncementPeriodMin = 1ms;
    c.initialAnnouncementPeriodMax = 1ms;
    auto participant = Participant::create(c);
    ASSERT_NE(nullptr, participant);

    // A participant found at the listener's port.
    disc::ParticipantData data;
    data.guid = Guid{GuidPrefix{9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}, kEntityIdParticipant};
    data.hasDomainId = true;
    data.domainId = static_cast<uint32_t>(c.domainId);
    data.metatrafficUnicast = {netio::makeUdpv4Locator(0x7F000001u, ntohs(address.sin_port))};
    data.defaultUnicast = data.metatrafficUnicast;
    data.builtinEndpoints = disc::kBuiltinParticipantAnnouncer;
    const auto announcement = disc::encodeParticipantData(data);
    MessageBuilder b(data.guid.prefix);
    b.data(kEntityIdSpdpReader, kEntityIdSpdpWriter, 1, nullptr, 0, announcement.data(), announcement.size(), false);
    participant->injectDatagram(b.bytes().data(), b.size());

    std::vector<uint32_t> numbers;
    uint8_t buffer[65536];
    const auto receive = [&] {
        const ssize_t n = recv(listener, buffer, sizeof(buffer), 0);
        if (n > 0) {
            const auto found = announcementNumbers(buffer, static_cast<std::size_t>(n));
            numbers.insert(numbers.end(), found.begin(), found.end());
        }
        return n > 0;
    };
    // The answer and some repeats, then the participant closes.
    ASSERT_TRUE(testsupport::waitUntil([&] { return receive() && numbers.size() >= 3; }, 30s, 0ms));
    participant.reset();
    while (receive()) {
    }
    close(listener);
    const auto goodbye = std::find(numbers.begin(), numbers.end(), 2u);
    ASSERT_NE(numbers.end(), goodbye);
    EXPECT_EQ(numbers.end(), std::find(goodbye, numbers.end(), 1u))
            << std::count(goodbye, numbers.end(), 1u) << " announcements after the goodbye";
}

namespace {

/* What a reader receives, and its matches. */
class InstanceChanges : public ReaderListener, public MatchListener {
public:
    void onSample(const Sample &sample) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        samples_.push_back(sample);
    }
    void onMatched(const Guid &) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++matches_;
    }
    void onUnmatched(const Guid &) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        --matches_;
    }
    std::vector<Sample> samples()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return samples_;
    }
    int matches()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return matches_;
    }

private:
    std::mutex mutex_;
    std::vector<Sample> samples_;
    int matches_ = 0;
};

}  // namespace

/* Other implementations dispose and unregister an instance in either form: a key-only DATA (K
 * flag, the serialized key, a status info, maybe no key hash) or a DATA with only a key hash and a
 * status info. Both reach the reader as the right change kind with what identifies the instance.
 * A remote writer withdrawn by a key-only announcement without key hash (its GUID in the
 * parameter list) is unmatched while its participant stays. */
TEST(RemoteEndpoints, InstanceChangesInBothFormsAndAWithdrawalWithoutKeyHash)
{
    ParticipantConfig c = testsupport::loopbackParticipantConfig(testsupport::processDomain());
    c.initialPeers.clear();
    c.multicast = false;
    auto participant = Participant::create(c);
    ASSERT_NE(nullptr, participant);
    InstanceChanges changes;
    ReaderConfig rc;
    rc.topicName = "instances";
    rc.typeName = "Keyed";
    rc.qos.reliability = disc::ReliabilityKind::BestEffort;
    rc.matchListener = &changes;
    auto reader = participant->createReader(rc, &changes);
    ASSERT_NE(nullptr, reader);

    const GuidPrefix remote{9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    netio::Locator nowhere;
    nowhere.kind = netio::kLocatorKindUdpv4;
    nowhere.port = 9;  // discard: nothing answers there
    nowhere.address[12] = 127;
    nowhere.address[15] = 1;
    disc::ParticipantData pdata;
    pdata.guid = Guid{remote, kEntityIdParticipant};
    pdata.hasDomainId = true;
    pdata.domainId = static_cast<uint32_t>(c.domainId);
    pdata.metatrafficUnicast = {nowhere};
    pdata.defaultUnicast = {nowhere};
    pdata.builtinEndpoints = disc::kBuiltinParticipantAnnouncer | disc::kBuiltinPublicationsAnnouncer;
    const auto spdp = disc::encodeParticipantData(pdata);
    MessageBuilder hello(remote);
    hello.data(kEntityIdSpdpReader, kEntityIdSpdpWriter, 1, nullptr, 0, spdp.data(), spdp.size(), false);
    participant->injectDatagram(hello.bytes().data(), hello.size());

    const EntityId writerId{0x00000102};
    disc::EndpointData wdata;
    wdata.guid = Guid{remote, writerId};
    wdata.participantGuid = pdata.guid;
    wdata.topicName = rc.topicName;
    wdata.typeName = rc.typeName;
    wdata.qos.reliability = disc::ReliabilityKind::BestEffort;
    const auto sedp = disc::encodeEndpointData(wdata);
    MessageBuilder publication(remote);
    publication.data(kEntityIdSedpPublicationsReader, kEntityIdSedpPublicationsWriter, 1, nullptr, 0, sedp.data(),
                     sedp.size(), false);
    publication.heartbeat(kEntityIdSedpPublicationsReader, kEntityIdSedpPublicationsWriter, 1, 1, 1, false, false);
    participant->injectDatagram(publication.bytes().data(), publication.size());
    ASSERT_TRUE(testsupport::waitUntil([&] { return changes.matches() == 1; }, 30s));

    const std::vector<uint8_t> key = {0x00, 0x01, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00};  // id 7, CDR LE
    KeyHash hash{};
    hash[3] = 7;
    struct Case {
        uint32_t status;
        bool withKeyHash;
        bool withPayload;
        ChangeKind kind;
    };
    const Case cases[] = {
            {kStatusInfoDisposed, false, true, ChangeKind::Disposed},
            {kStatusInfoUnregistered, true, true, ChangeKind::Unregistered},
            {kStatusInfoDisposed, true, false, ChangeKind::Disposed},
            {kStatusInfoDisposed | kStatusInfoUnregistered, true, false, ChangeKind::DisposedUnregistered},
    };
    SequenceNumber sn = 1;
    for (const Case &k : cases) {
        const auto qos = encodeInlineQos(k.withKeyHash ? &hash : nullptr, &k.status);
        MessageBuilder b(remote);
        b.data(kEntityIdUnknown, writerId, sn++, qos.data(), qos.size(), k.withPayload ? key.data() : nullptr,
               k.withPayload ? key.size() : 0, true);
        participant->injectDatagram(b.bytes().data(), b.size());
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return changes.samples().size() == std::size(cases); }, 30s));
    const auto samples = changes.samples();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].kind, samples[i].kind);
        EXPECT_EQ(cases[i].withKeyHash, samples[i].hasKeyHash);
        if (cases[i].withKeyHash) {
            EXPECT_EQ(hash, samples[i].keyHash);
        }
        EXPECT_EQ(cases[i].withPayload ? key : std::vector<uint8_t>{}, samples[i].payload);
    }

    // The writer withdrawn: its GUID in a key-only parameter list, no key hash.
    disc::EndpointData keyOnly;
    keyOnly.guid = wdata.guid;
    const auto withdrawal = disc::encodeEndpointData(keyOnly);
    const uint32_t gone = kStatusInfoDisposed | kStatusInfoUnregistered;
    const auto qos = encodeInlineQos(nullptr, &gone);
    MessageBuilder bye(remote);
    bye.data(kEntityIdSedpPublicationsReader, kEntityIdSedpPublicationsWriter, 2, qos.data(), qos.size(),
             withdrawal.data(), withdrawal.size(), true);
    bye.heartbeat(kEntityIdSedpPublicationsReader, kEntityIdSedpPublicationsWriter, 1, 2, 2, false, false);
    participant->injectDatagram(bye.bytes().data(), bye.size());
    EXPECT_TRUE(testsupport::waitUntil([&] { return changes.matches() == 0; }, 30s));
    EXPECT_EQ(1u, participant->remoteParticipants().size());
}

/* A participant found by its announcement gets as many announcements at its unicast locators as
 * ParticipantConfig::newParticipantAnnouncements asks (the first at once, the others after
 * doubling pauses from the initial bounds) once it answered (builtin traffic addressed to the
 * participant); while it has not, eight in all (a lost answer is repeated), unless none is asked
 * for; and no more before the next period (an hour here). */
TEST(ParticipantDiscovery, ANewParticipantGetsTheConfiguredDirectedAnnouncements)
{
    EXPECT_EQ(2, ParticipantConfig{}.newParticipantAnnouncements);
    struct Case {
        int32_t count;
        bool answers;
        int expected;
    };
    const Case cases[] = {{0, false, 0}, {1, false, 8}, {2, false, 8}, {7, false, 8}, {9, false, 9},
                          {1, true, 1},  {2, true, 2},  {4, true, 4}};
    uint8_t fill = 0x40;
    for (const Case &k : cases) {
        const int32_t count = k.count;
        SCOPED_TRACE(testing::Message() << count << (k.answers ? " answered" : " not answered"));
        ParticipantConfig c = testsupport::isolatedParticipantConfig();
        /* An answering participant answers right after its announcement: the pauses leave a
         * loaded machine time to take the answer in before the second announcement is due. */
        c.initialAnnouncementPeriodMin = k.answers ? 500ms : 10ms;
        c.initialAnnouncementPeriodMax = k.answers ? 2000ms : 40ms;
        c.newParticipantAnnouncements = count;
        auto participant = Participant::create(c);
        ASSERT_NE(nullptr, participant);

        GuidPrefix newcomer{};
        newcomer.fill(++fill);
        /* The new participant: a socket of the test's; nothing but announcements comes back
         * from it. */
        const testsupport::PlayedPeer peer(newcomer, c.domainId, disc::kBuiltinParticipantAnnouncer);
        ASSERT_TRUE(peer.bound());
        peer.announce(*participant);
        ASSERT_EQ(1u, participant->remoteParticipants().size());
        if (k.answers) {
            MessageBuilder answer(newcomer);
            answer.infoDestination(participant->guidPrefix());
            answer.heartbeat(kEntityIdParticipantMessageReader, kEntityIdParticipantMessageWriter, 1, 0, 1, false,
                             false);
            participant->injectDatagram(answer.bytes().data(), answer.size());
        }

        /* Counts the announcements until as many came as expected (bounded), then for 1.5 s
         * more (unanswered, the pauses double from about 10 ms, each drawn between half and one
         * and a half times: nine take under four seconds; answered, the last of four comes about
         * 3.5 s after the first): no further one comes. */
        int received = 0;
        const auto countFor = [&](std::chrono::milliseconds within, bool untilExpected) {
            peer.receive(within, [&](const uint8_t *buffer, std::size_t n) {
                const uint8_t spdpWriter[] = {0x00, 0x01, 0x00, 0xc2};
                if (std::search(buffer, buffer + n, spdpWriter, spdpWriter + 4) != buffer + n) {
                    ++received;
                }
                return untilExpected && received >= k.expected;
            });
        };
        if (k.expected > 0) {
            countFor(30s, true);
        }
        countFor(1500ms, false);
        EXPECT_EQ(k.expected, received);
    }
}

/* A new participant is answered with a directed announcement that names it (INFO_DST) and the
 * probe, gathered in one datagram; one whose announcement named the participant (it heard ours)
 * is not answered with an announcement: its builtin writers' heartbeats reach it instead. */
TEST(ParticipantDiscovery, AnswersToANewParticipantAreGatheredAndSkippedWhenItNamedUs)
{
    for (const bool namesUs : {false, true}) {
        SCOPED_TRACE(namesUs ? "announcement names the participant" : "announcement to all");
        ParticipantConfig c = testsupport::isolatedParticipantConfig();
        c.newParticipantAnnouncements = 1;
        auto participant = Participant::create(c);
        ASSERT_NE(nullptr, participant);

        GuidPrefix newcomer{};
        newcomer.fill(namesUs ? 0x61 : 0x60);
        const testsupport::PlayedPeer peer(newcomer, c.domainId,
                                           disc::kBuiltinParticipantAnnouncer | disc::kBuiltinParticipantMessageReader);
        ASSERT_TRUE(peer.bound());
        const GuidPrefix ours = participant->guidPrefix();
        peer.announce(*participant, namesUs ? &ours : nullptr);
        ASSERT_EQ(1u, participant->remoteParticipants().size());

        /* What comes within a second: datagrams holding an announcement, and whether the first
         * holds the probe too and names the newcomer. */
        const uint8_t spdpWriter[] = {0x00, 0x01, 0x00, 0xc2};
        const uint8_t probeWriter[] = {0x00, 0x02, 0x00, 0xc2};
        uint8_t infoDst[4 + 12] = {0x0e, 0x01, 0x0c, 0x00};
        std::copy(newcomer.begin(), newcomer.end(), infoDst + 4);
        int announcements = 0;
        int probes = 0;
        bool gathered = false;
        bool named = false;
        peer.receive(1s, [&](const uint8_t *buffer, std::size_t n) {
            const bool spdp = std::search(buffer, buffer + n, spdpWriter, spdpWriter + 4) != buffer + n;
            const bool probe = std::search(buffer, buffer + n, probeWriter, probeWriter + 4) != buffer + n;
            announcements += spdp ? 1 : 0;
            probes += probe ? 1 : 0;
            if (spdp && announcements == 1) {
                gathered = probe;
                named = std::search(buffer, buffer + n, infoDst, infoDst + sizeof(infoDst)) != buffer + n;
            }
            return false;
        });
        if (namesUs) {
            EXPECT_EQ(0, announcements);
            EXPECT_GE(probes, 1);
        } else {
            EXPECT_GE(announcements, 1);  // repeated while it does not answer
            EXPECT_TRUE(gathered);
            EXPECT_TRUE(named);
        }
    }
}

/* A participant that starts after another, which knows nothing of it (no peers) and announces
 * itself once an hour, is answered by the first from its one announcement; both then find each
 * other's endpoints, each having shown the other that it receives where it is sent to. */
TEST(ParticipantDiscovery, ALateParticipantIsAnsweredAndBothFindEachOthersEndpoints)
{
    ParticipantConfig early = testsupport::isolatedParticipantConfig();
    auto a = Participant::create(early);
    ASSERT_NE(nullptr, a);
    WriterConfig wc;
    wc.topicName = "Late";
    wc.typeName = "LateType";
    auto writer = a->createWriter(wc);
    ASSERT_NE(nullptr, writer);

    ParticipantConfig late = testsupport::isolatedParticipantConfig();
    late.initialPeers = {"9@127.0.0.1"};
    auto b = Participant::create(late);
    ASSERT_NE(nullptr, b);
    ReaderConfig rc;
    rc.topicName = "Late";
    rc.typeName = "LateType";
    auto reader = b->createReader(rc, nullptr);
    ASSERT_NE(nullptr, reader);

    disc::EndpointData found;
    EXPECT_TRUE(testsupport::waitUntil([&] { return b->remoteEndpoint(writer->guid(), &found); }, 30s));
    EXPECT_TRUE(testsupport::waitUntil([&] { return a->remoteEndpoint(reader->guid(), &found); }, 30s));
    b->deleteReader(reader->guid().entityId);
    a->deleteWriter(writer->guid().entityId);
}
