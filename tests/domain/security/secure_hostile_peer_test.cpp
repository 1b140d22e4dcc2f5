// What a peer that sends made-up datagrams can and cannot make a secure participant do before it
// is authenticated: messages of the stateless channel leave nothing behind on the heap; a flood of
// made-up participants that each begin a handshake neither grows the heap nor keeps a real late
// joiner out; handshake messages go to one locator, are sent again a few times only, and a
// repeated message gets a few answers, not one each; an unprotected dispose in the name of an
// authenticated participant does not remove it. Where the made-up peer completes a handshake, it
// knows the test credential and answers as the test suite of plug-ins does.
#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "dave/participant/dave_participant_engine.h"
#include "domain/dds_c_domain_participant_record.h"
#include "event/event_clock.h"
#include "osapi/osapi_heap.h"
#include "private_network.h"
#include "rtps/discovery/disc_data.h"
#include "rtps/rtps_message.h"
#include "rtps/rtps_param.h"
#include "rtps/rtps_participant.h"
#include "rtps/rtps_security.h"
#include "security/dds_c_trust_engine.h"
#include "security/dds_c_trust_plugins_impl.h"
#include "redevadi.h"
#include "test_support.h"

extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace {

using namespace std::chrono_literals;
using namespace vox;
using namespace vox::rtps;
using testsupport::waitUntil;
using Bytes = std::vector<uint8_t>;

const char *const kSuitePath = REDEVADI_TEST_TRUST_SUITE;
const char *const kAuthClass = "DDS:Auth:TestSecret:1.0";

std::string secretFor(const char *test) { return std::string("hostile-") + test + "-" + std::to_string(getpid()); }

DDS_DomainParticipant *createSecure(const std::string &secret, const char *protection = "payload",
                                    DDS_Duration_t announcementPeriod = DDS_Duration_t {0, 0})
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_DomainParticipant *participant = nullptr;
    if (DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos) == DDS_RETCODE_OK &&
        DDS_StringSeq_ensure_length(&qos.discovery.initial_peers, 1, 1)) {
        DDS_String_replace(DDS_StringSeq_get_reference(&qos.discovery.initial_peers, 0), "127.0.0.1");
        qos.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
        if (announcementPeriod.sec != 0 || announcementPeriod.nanosec != 0) {
            qos.discovery_config.participant_liveliness_assert_period = announcementPeriod;
        }
        auto set = [&](const char *name, const std::string &value) {
            DDS_PropertyQosPolicyHelper_assert_property(&qos.property, name, value.c_str(), DDS_BOOLEAN_FALSE);
        };
        set("com.vox.serv.load_plugin", "com.vox.serv.hostile_suite");
        set("com.vox.serv.hostile_suite.library", kSuitePath);
        set("com.vox.serv.hostile_suite.create_function", "RedevadiTestTrustSuite_create");
        set("dds.sec.auth.password", secret);
        set("dds.sec.access.publish", "Square");
        set("dds.sec.access.subscribe", "Square");
        set("dds.sec.access.protection", protection);
        participant = DDS_DomainParticipantFactory_create_participant(factory, 0, &qos, nullptr, DDS_STATUS_MASK_NONE);
    }
    DDS_DomainParticipantQos_finalize(&qos);
    return participant;
}

/* Deletes the participants however the test ends. */
struct Participants {
    std::vector<DDS_DomainParticipant *> all;
    DDS_DomainParticipant *add(DDS_DomainParticipant *p)
    {
        all.push_back(p);
        return p;
    }
    ~Participants()
    {
        for (DDS_DomainParticipant *p : all) {
            if (p != nullptr) {
                DDS_DomainParticipant_delete_contained_entities(p);
                DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(), p);
            }
        }
    }
};

Participant *engineOf(DDS_DomainParticipant *participant)
{
    return dave::engineParticipant(DDS_DomainParticipant_get_presentation_participantI(participant));
}

/* Octets the process holds on the heap now. */
std::size_t heapInUse()
{
    if (__sanitizer_get_current_allocated_bytes != nullptr) {
        return __sanitizer_get_current_allocated_bytes();
    }
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

Bytes guidOctets(const GuidPrefix &prefix)
{
    Bytes out(prefix.begin(), prefix.end());
    out.insert(out.end(), {0x00, 0x00, 0x01, 0xc1});
    return out;
}

Bytes hmac(const std::string &key, const std::vector<Bytes> &parts)
{
    Bytes all;
    for (const Bytes &p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    Bytes out(32);
    unsigned int n = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), all.data(), all.size(), out.data(), &n);
    return out;
}

Bytes text(const std::string &s) { return Bytes(s.begin(), s.end()); }

/* CDR little endian, aligned from where it began. */
class Cdr {
public:
    explicit Cdr(Bytes *b) : b_(b), origin_(b->size()) {}
    void u32(uint32_t v)
    {
        while ((b_->size() - origin_) % 4 != 0) {
            b_->push_back(0);
        }
        for (int i = 0; i < 4; ++i) {
            b_->push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
    }
    void raw(const Bytes &v) { b_->insert(b_->end(), v.begin(), v.end()); }
    void string(const std::string &s)
    {
        u32(static_cast<uint32_t>(s.size() + 1));
        raw(text(s));
        b_->push_back(0);
    }

private:
    Bytes *b_;
    std::size_t origin_;
};

struct Holder {
    std::string classId;
    std::vector<std::pair<std::string, std::string>> properties;
    std::vector<std::pair<std::string, Bytes>> binary;
};

void writeHolder(Cdr &c, const Holder &h)
{
    c.string(h.classId);
    c.u32(static_cast<uint32_t>(h.properties.size()));
    for (const auto &[name, value] : h.properties) {
        c.string(name);
        c.string(value);
    }
    c.u32(static_cast<uint32_t>(h.binary.size()));
    for (const auto &[name, value] : h.binary) {
        c.string(name);
        c.u32(static_cast<uint32_t>(value.size()));
        c.raw(value);
    }
}

Bytes token(const Holder &h)
{
    Bytes b;
    Cdr c(&b);
    writeHolder(c, h);
    return b;
}

/* A ParticipantGenericMessage of the stateless channel from `from` to `to`, with its
 * encapsulation header. */
Bytes genericMessage(const GuidPrefix &from, uint64_t sn, const GuidPrefix &to, const std::vector<Holder> &holders)
{
    Bytes b = {0x00, 0x01, 0x00, 0x00};
    Cdr c(&b);
    c.raw(guidOctets(from));
    c.u32(static_cast<uint32_t>(sn >> 32));
    c.u32(static_cast<uint32_t>(sn));
    c.raw(Bytes(16, 0));  // related message: none
    c.u32(0);
    c.u32(0);
    c.raw(guidOctets(to));
    c.raw(Bytes(16, 0));  // destination endpoint
    Bytes source = guidOctets(from);
    std::memcpy(source.data() + 12, "\x00\x02\x01\xc3", 4);
    c.raw(source);
    c.string("dds.sec.auth");
    c.u32(static_cast<uint32_t>(holders.size()));
    for (const Holder &h : holders) {
        writeHolder(c, h);
    }
    return b;
}

Bytes statelessDatagram(const GuidPrefix &from, SequenceNumber sn, const Bytes &payload)
{
    MessageBuilder b(from);
    b.data(kEntityIdStatelessMessageReader, kEntityIdStatelessMessageWriter, sn, nullptr, 0, payload.data(),
           payload.size(), false);
    return b.bytes();
}

/* The value of a 32-octet binary property in a datagram (its name, padding, length 32). */
Bytes binaryProperty(const Bytes &datagram, const std::string &name)
{
    const Bytes key = [&] {
        Bytes k = text(name);
        k.push_back(0);
        return k;
    }();
    auto at = std::search(datagram.begin(), datagram.end(), key.begin(), key.end());
    if (at == datagram.end()) {
        return {};
    }
    std::size_t pos = static_cast<std::size_t>(at - datagram.begin()) + key.size();
    for (std::size_t pad = 0; pad < 4 && pos + pad + 4 + 32 <= datagram.size(); ++pad) {
        if (datagram[pos + pad] == 32 && datagram[pos + pad + 1] == 0 && datagram[pos + pad + 2] == 0 &&
            datagram[pos + pad + 3] == 0) {
            const auto begin = datagram.begin() + static_cast<std::ptrdiff_t>(pos + pad + 4);
            return Bytes(begin, begin + 32);
        }
    }
    return {};
}

bool contains(const Bytes &datagram, const std::string &what)
{
    const Bytes t = text(what);
    return std::search(datagram.begin(), datagram.end(), t.begin(), t.end()) != datagram.end();
}

/* A UDP socket on loopback. */
class Socket {
public:
    Socket()
    {
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
            socklen_t size = sizeof address;
            getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &size);
            port_ = ntohs(address.sin_port);
        }
        const int buffer = 4 << 20;
        setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    }
    ~Socket()
    {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;
    netio::Locator locator() const { return netio::makeUdpv4Locator(0x7f000001u, port_); }
    void sendTo(const netio::Locator &to, const Bytes &message) const
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(to.port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        (void) sendto(fd_, message.data(), message.size(), 0, reinterpret_cast<sockaddr *>(&address), sizeof address);
    }
    /* What arrived within `wait` (each datagram as it came). */
    std::vector<Bytes> drain(std::chrono::milliseconds wait) const
    {
        std::vector<Bytes> out;
        const auto until = std::chrono::steady_clock::now() + wait;
        /* One buffer for every datagram: a fresh zeroed 64 KiB each would cost the sanitized
         * build more than the participant under test spends on the datagram. */
        Bytes b(65536);
        for (int i = 0; i < 100000; ++i) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd p {fd_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(std::max<int64_t>(left.count(), 0))) <= 0) {
                break;
            }
            const ssize_t n = recv(fd_, b.data(), b.size(), 0);
            if (n > 0) {
                out.emplace_back(b.begin(), b.begin() + n);
            }
        }
        return out;
    }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

/* Made-up secure participants: each announces the test class of identity token (and, knowing the
 * credential, a permissions token the test suite takes) and the stateless channel. */
class Forger {
public:
    explicit Forger(std::string secret) : secret_(std::move(secret)) {}

    /* Made-up participant `n`; `low`: its GUID orders before any real one's (it begins the
     * handshake), else after (it waits for the request). */
    static GuidPrefix prefixOf(uint32_t n, bool low)
    {
        GuidPrefix p {};
        p.fill(low ? 0x00 : 0xff);
        p[4] = 0x5a;
        std::memcpy(p.data() + 8, &n, 4);
        return p;
    }

    Bytes announcement(const GuidPrefix &prefix, std::vector<netio::Locator> locators = {}) const
    {
        disc::ParticipantData d;
        d.guid = Guid {prefix, kEntityIdParticipant};
        d.hasDomainId = true;
        d.domainId = 0;
        if (locators.empty()) {
            locators = {socket.locator()};
        }
        d.metatrafficUnicast = locators;
        d.defaultUnicast = locators;
        d.leaseDuration = VOXNtpTime {1000, 0};
        d.builtinEndpoints = disc::kBuiltinParticipantAnnouncer | disc::kBuiltinParticipantDetector |
                             kBuiltinStatelessMessageWriter | kBuiltinStatelessMessageReader;
        d.identityToken = token(Holder {kAuthClass, {}, {}});
        const std::string list = "publish=;subscribe=";
        d.permissionsToken = token(Holder {"DDS:Access:TestList:1.0", {{"dds.perm.list", list}},
                                           {{"dds.perm.signature", hmac(secret_, {text(list)})}}});
        const Bytes payload = disc::encodeParticipantData(d);
        MessageBuilder b(prefix);
        b.data(kEntityIdSpdpReader, kEntityIdSpdpWriter, 1, nullptr, 0, payload.data(), payload.size(), false);
        return b.bytes();
    }

    /* A handshake request of `from` to `to`. */
    Bytes request(const GuidPrefix &from, const GuidPrefix &to, SequenceNumber sn) const
    {
        Bytes challenge(32, 0);
        std::memcpy(challenge.data(), &sn, sizeof sn);
        std::memcpy(challenge.data() + 8, from.data(), 12);
        const Holder h {"DDS:Auth:TestSecret:1.0+Req", {}, {{"challenge1", challenge}, {"guid", guidOctets(from)}}};
        return statelessDatagram(from, sn, genericMessage(from, static_cast<uint64_t>(sn), to, {h}));
    }

    /* The reply of `from` (the replier) to the request `req` of `to` (the initiator). */
    Bytes reply(const GuidPrefix &from, const GuidPrefix &to, const Bytes &req, SequenceNumber sn) const
    {
        const Bytes c1 = binaryProperty(req, "challenge1");
        const Bytes c2(32, 0x42);
        const Bytes proof = hmac(secret_, {text("reply"), c1, c2, guidOctets(to), guidOctets(from)});
        const Holder h {"DDS:Auth:TestSecret:1.0+Reply", {}, {{"challenge1", c1}, {"challenge2", c2}, {"proof", proof}}};
        return statelessDatagram(from, sn, genericMessage(from, static_cast<uint64_t>(sn), to, {h}));
    }

    Socket socket;

private:
    std::string secret_;
};

std::size_t countWith(const std::vector<Bytes> &datagrams, const std::string &what)
{
    return static_cast<std::size_t>(
            std::count_if(datagrams.begin(), datagrams.end(), [&](const Bytes &d) { return contains(d, what); }));
}

/* Sends each datagram to the participant, paced so that its receive buffer keeps up, and waits
 * until it has taken them in (or takes in nothing more for a second: the system dropped some).
 * The number it took in. */
std::size_t sendPaced(const Socket &from, Participant *to, const std::vector<Bytes> &datagrams)
{
    const netio::Locator target = to->metatrafficUnicastLocators().at(0);
    const uint64_t before = to->receiveStatistics().messages;
    auto waitTaken = [&](uint64_t expected) {
        uint64_t seen = to->receiveStatistics().messages;
        auto changed = std::chrono::steady_clock::now();
        (void) waitUntil(
                [&] {
                    const uint64_t now = to->receiveStatistics().messages;
                    if (now != seen) {
                        seen = now;
                        changed = std::chrono::steady_clock::now();
                    }
                    return now >= expected || std::chrono::steady_clock::now() - changed > 1s;
                },
                30s);
    };
    std::size_t octets = 0;
    for (std::size_t i = 0; i < datagrams.size(); ++i) {
        from.sendTo(target, datagrams[i]);
        octets += datagrams[i].size();
        if (i % 100 == 99 || octets > 100000) {
            octets = 0;
            waitTaken(before + i + 1);
        }
    }
    waitTaken(before + datagrams.size());
    return static_cast<std::size_t>(to->receiveStatistics().messages - before);
}

/* The octets waiting in the receive queues of the UDP sockets bound to `port` (what the system
 * took in for them and they have not read yet), in the calling thread's network namespace (a
 * private network is the test thread's own). */
std::size_t receiveBacklog(uint32_t port)
{
    std::size_t octets = 0;
    FILE *table = std::fopen("/proc/thread-self/net/udp", "r");
    if (table == nullptr) {
        return 0;
    }
    char line[512];
    for (int i = 0; i < 100000 && std::fgets(line, sizeof line, table) != nullptr; ++i) {
        unsigned localPort = 0;
        unsigned long txQueue = 0;
        unsigned long rxQueue = 0;
        if (std::sscanf(line, " %*u: %*x:%x %*x:%*x %*x %lx:%lx", &localPort, &txQueue, &rxQueue) == 3 &&
            localPort == port) {
            octets += rxQueue;
        }
    }
    std::fclose(table);
    return octets;
}

/* Runs a test that weighs the heap in a network of its own where the machine allows it: other
 * test programs running at the same time on the same domain would otherwise be discovered
 * meanwhile, and their records would count as growth. Runs it here when it does not. */
template <typename Body>
void runAlone(Body body)
{
    if (!testsupport::runInPrivateNetwork(body)) {
        body();
    }
}

}  // namespace

// A made-up participant's stateless messages, each a handshake holder with thirty empty binary
// properties (decoded, refused by the plug-in) or five thousand (refused before decoding): the
// strings and octets the heap holds do not grow with them.
TEST(SecureHostilePeer, StatelessMessagesLeaveNothingOnTheHeap)
{
    runAlone([&] {
        const std::string secret = secretFor("leak");
        Participants ps;
        DDS_DomainParticipant *victim = ps.add(createSecure(secret));
        ASSERT_NE(victim, nullptr);
        Participant *engine = engineOf(victim);
        Forger forger(secret);
        const GuidPrefix forged = Forger::prefixOf(1, true);
        ASSERT_LT(std::memcmp(forged.data(), engine->guidPrefix().data(), 12), 0);
        sendPaced(forger.socket, engine, {forger.announcement(forged)});
        ASSERT_TRUE(waitUntil([&] {
            disc::ParticipantData found;
            return engine->remoteParticipant(forged, &found);
        }));
        auto batch = [&](SequenceNumber first, uint32_t count, std::size_t properties) {
            std::vector<Bytes> out;
            Holder h {"DDS:Auth:TestSecret:1.0+Req", {}, {}};
            for (std::size_t i = 0; i < properties; ++i) {
                h.binary.emplace_back("", Bytes {});
            }
            for (uint32_t i = 0; i < count; ++i) {
                const SequenceNumber sn = first + i;
                const Bytes message = genericMessage(forged, static_cast<uint64_t>(sn), engine->guidPrefix(), {h});
                out.push_back(statelessDatagram(forged, sn, message));
            }
            return out;
        };
        sendPaced(forger.socket, engine, batch(1, 50, 30));  // every lazily made thing made
        const std::size_t strings = VOXOsapiHeap_getLiveBlockCount(VOX_OSAPI_HEAP_TAG_STRING);
        const std::size_t heap = heapInUse();
        EXPECT_GE(sendPaced(forger.socket, engine, batch(100, 400, 30)), 360u);
        EXPECT_GE(sendPaced(forger.socket, engine, batch(1000, 100, 5000)), 90u);
        const std::size_t stringsAfter = VOXOsapiHeap_getLiveBlockCount(VOX_OSAPI_HEAP_TAG_STRING);
        const std::size_t heapAfter = heapInUse();
        EXPECT_LT(stringsAfter, strings + 100) << "strings before " << strings << ", after " << stringsAfter;
        EXPECT_LT(heapAfter, heap + (2u << 20)) << "heap before " << heap << ", after " << heapAfter;
    });
}

// Thousands of made-up participants that each send a handshake request: the heap stops growing
// once the tables are full, the participant authenticated before the flood keeps its place, and
// a real participant that starts during the flood is authenticated and keeps its place too.
TEST(SecureHostilePeer, AFloodOfHandshakeRequestsNeitherGrowsTheHeapNorLocksOutALateJoiner)
{
    runAlone([&] {
        const std::string secret = secretFor("flood");
        Participants ps;
        DDS_DomainParticipant *victim = ps.add(createSecure(secret));
        DDS_DomainParticipant *early = ps.add(createSecure(secret));
        ASSERT_NE(victim, nullptr);
        ASSERT_NE(early, nullptr);
        Participant *engine = engineOf(victim);
        const GuidPrefix earlyPrefix = engineOf(early)->guidPrefix();
        ASSERT_TRUE(waitUntil([&] { return engine->isAuthenticated(earlyPrefix); }, 60s));
        Forger forger(secret);
        auto flood = [&](uint32_t first, uint32_t count) {
            std::vector<Bytes> out;
            for (uint32_t n = first; n < first + count; ++n) {
                const GuidPrefix p = Forger::prefixOf(n, true);
                out.push_back(forger.announcement(p));
                out.push_back(forger.request(p, engine->guidPrefix(), 1));
            }
            sendPaced(forger.socket, engine, out);
            (void) forger.socket.drain(0ms);
        };
        flood(0, 1200);  // fills the tables
        const std::size_t heap = heapInUse();
        const std::size_t blocks = VOXOsapiHeap_getLiveBlockCount(0);
        flood(1200, 600);
        flood(1800, 600);
        const std::size_t heapAfter = heapInUse();
        const std::size_t blocksAfter = VOXOsapiHeap_getLiveBlockCount(0);
        EXPECT_LT(heapAfter, heap + (512u << 10)) << "heap before " << heap << ", after " << heapAfter;
        EXPECT_LT(blocksAfter, blocks + 100) << "blocks before " << blocks << ", after " << blocksAfter;

        DDS_DomainParticipant *late = ps.add(createSecure(secret));
        ASSERT_NE(late, nullptr);
        const GuidPrefix latePrefix = engineOf(late)->guidPrefix();
        uint32_t next = 2400;
        const bool admitted = waitUntil(
                [&] {
                    flood(next, 10);  // the flood goes on meanwhile
                    next += 10;
                    return engine->isAuthenticated(latePrefix);
                },
                60s, 1ms);
        EXPECT_TRUE(admitted);
        flood(next, 700);  // more than the strangers' places
        disc::ParticipantData found;
        EXPECT_TRUE(engine->remoteParticipant(latePrefix, &found)) << "the late joiner was pushed out";
        EXPECT_TRUE(engine->remoteParticipant(earlyPrefix, &found)) << "the early participant was pushed out";
        EXPECT_FALSE(engine->remoteParticipant(Forger::prefixOf(0, true), &found));  // made room
    });
}

// A made-up participant that names sixteen locators: the handshake request it is sent reaches
// the one its announcement came from, and is sent again a few times only however long it stays
// unanswered; the participant answers it, and replays its reply: the final message comes back a
// few times, not once per replay. A request repeated a hundred times gets a few answers too.
TEST(SecureHostilePeer, HandshakeMessagesGoToOneLocatorAFewTimes)
{
    const std::string secret = secretFor("amplify");
    Participants ps;
    DDS_DomainParticipant *victim = ps.add(createSecure(secret));
    ASSERT_NE(victim, nullptr);
    Participant *engine = engineOf(victim);
    const GuidPrefix self = engine->guidPrefix();
    Forger forger(secret);
    std::vector<Socket> others(15);
    std::vector<netio::Locator> locators;
    for (const Socket &s : others) {
        locators.push_back(s.locator());
    }
    locators.insert(locators.begin() + 10, forger.socket.locator());

    /* It waits for our request (its GUID orders after ours). */
    const GuidPrefix waiting = Forger::prefixOf(7, false);
    ASSERT_GT(std::memcmp(waiting.data(), self.data(), 12), 0);
    sendPaced(forger.socket, engine, {forger.announcement(waiting, locators)});
    std::vector<Bytes> got = forger.socket.drain(1s);
    const std::size_t first = countWith(got, "TestSecret:1.0+Req");
    ASSERT_GE(first, 1u);
    /* A minute passes unanswered, a tick at a time. */
    for (int i = 0; i < 240; ++i) {
        event::Clock::advance(250ms);
        std::this_thread::sleep_for(1ms);
    }
    got = forger.socket.drain(500ms);
    const std::size_t sent = first + countWith(got, "TestSecret:1.0+Req");
    EXPECT_GE(sent, 2u);
    EXPECT_LE(sent, 7u) << "the request was sent " << sent << " times";
    for (const Socket &s : others) {
        EXPECT_EQ(countWith(s.drain(0ms), "dds.sec.auth"), 0u) << "a stateless message reached another locator";
    }

    /* Answered late (the handshake was given up meanwhile, so answered in time here instead). */
    const GuidPrefix answering = Forger::prefixOf(8, false);
    sendPaced(forger.socket, engine, {forger.announcement(answering)});
    got = forger.socket.drain(1s);
    const auto req = std::find_if(got.begin(), got.end(), [](const Bytes &d) { return contains(d, "+Req"); });
    ASSERT_NE(req, got.end());
    const Bytes reply = forger.reply(answering, self, *req, 1);
    sendPaced(forger.socket, engine, {reply});
    ASSERT_TRUE(waitUntil([&] { return engine->isAuthenticated(answering); }, 10s));
    got = forger.socket.drain(300ms);
    EXPECT_EQ(countWith(got, "TestSecret:1.0+Final"), 1u);
    /* The reply replayed two hundred times, across ticks. */
    for (int i = 0; i < 200; ++i) {
        forger.socket.sendTo(engine->metatrafficUnicastLocators().at(0), reply);
        if (i % 10 == 9) {
            event::Clock::advance(250ms);
            std::this_thread::sleep_for(2ms);
        }
    }
    got = forger.socket.drain(1s);
    EXPECT_LE(countWith(got, "TestSecret:1.0+Final"), 4u);

    /* A request repeated a hundred times by one that begins the handshake. */
    const GuidPrefix asking = Forger::prefixOf(9, true);
    sendPaced(forger.socket, engine, {forger.announcement(asking)});
    (void) forger.socket.drain(300ms);
    const Bytes repeated = forger.request(asking, self, 1);
    std::vector<Bytes> repeats(100, repeated);
    sendPaced(forger.socket, engine, repeats);
    got = forger.socket.drain(1s);
    const std::size_t replies = countWith(got, "TestSecret:1.0+Reply");
    EXPECT_GE(replies, 1u);
    EXPECT_LE(replies, 10u) << replies << " replies to one request sent a hundred times";
}

// A datagram in the clear that disposes of an authenticated participant, sent from another
// address with its GUID prefix in the header or as the key hash of another's: the participant
// stays known and authenticated, with submessage and with whole-message protection.
TEST(SecureHostilePeer, AnUnprotectedDisposeDoesNotRemoveAnAuthenticatedParticipant)
{
    for (const char *protection : {"submessage", "rtps"}) {
        SCOPED_TRACE(protection);
        const std::string secret = secretFor("dispose") + protection;
        Participants ps;
        DDS_DomainParticipant *victim = ps.add(createSecure(secret, protection));
        DDS_DomainParticipant *peer = ps.add(createSecure(secret, protection));
        ASSERT_NE(victim, nullptr);
        ASSERT_NE(peer, nullptr);
        Participant *engine = engineOf(victim);
        const GuidPrefix peerPrefix = engineOf(peer)->guidPrefix();
        ASSERT_TRUE(waitUntil([&] { return engine->isAuthenticated(peerPrefix); }, 60s));
        Socket attacker;
        const KeyHash key = toOctets(Guid {peerPrefix, kEntityIdParticipant});
        const uint32_t status = kStatusInfoDisposed | kStatusInfoUnregistered;
        const Bytes qos = encodeInlineQos(&key, &status);
        for (const GuidPrefix &header : {peerPrefix, Forger::prefixOf(3, true)}) {
            MessageBuilder b(header);
            b.data(kEntityIdSpdpReader, kEntityIdSpdpWriter, 1000, qos.data(), qos.size(), nullptr, 0, false);
            sendPaced(attacker, engine, {b.bytes()});
        }
        std::this_thread::sleep_for(500ms);
        disc::ParticipantData found;
        EXPECT_TRUE(engine->remoteParticipant(peerPrefix, &found));
        EXPECT_TRUE(engine->isAuthenticated(peerPrefix));
    }
}

namespace {

uint64_t verificationFailures(DDS_DomainParticipant *participant)
{
    auto *state = static_cast<DDS_DomainParticipantTrustState *>(participant->trust_plugins);
    return state != nullptr ? DDS_DomainParticipantTrustEngine_getVerificationFailuresI(state->engine) : 0;
}

/* A protected message in `prefix`'s name whose MAC verifies nowhere: the secure prefix, a body of
 * `body` octets and a postfix with a made-up tag. */
Bytes badMacMessage(const GuidPrefix &prefix, std::size_t body, uint32_t n)
{
    Bytes m = {'R', 'T', 'P', 'S', 2, 5, 0x01, 0x0f};
    m.insert(m.end(), prefix.begin(), prefix.end());
    auto submessage = [&](uint8_t id, const Bytes &content) {
        m.push_back(id);
        m.push_back(0x01);  // little endian
        m.push_back(static_cast<uint8_t>(content.size()));
        m.push_back(static_cast<uint8_t>(content.size() >> 8));
        m.insert(m.end(), content.begin(), content.end());
    };
    auto le32 = [](Bytes &to, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            to.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
    };
    Bytes header = {0, 0, 0, 4};  // the transformation kind, then key id, session and IV
    le32(header, 1);
    le32(header, 1);
    le32(header, n);
    le32(header, n);
    submessage(0x33, header);  // SRTPS_PREFIX
    Bytes content;
    content.push_back(static_cast<uint8_t>(body >> 24));
    content.push_back(static_cast<uint8_t>(body >> 16));
    content.push_back(static_cast<uint8_t>(body >> 8));
    content.push_back(static_cast<uint8_t>(body));
    content.resize(4 + body, static_cast<uint8_t>(n));
    submessage(0x30, content);  // SEC_BODY
    Bytes postfix(16, 0x5a);
    le32(postfix, 0);
    submessage(0x34, postfix);  // SRTPS_POSTFIX
    return m;
}

}  // namespace

// Protected messages in an authenticated peer's name that do not verify, 60 KB each, sent from
// another address (127.0.0.2) two thousand at a time: few of them reach the plug-ins (the work of
// verifying each is bounded per source address; the rest are dropped unopened), and the peer's
// own protected messages still open. Before, every one was verified.
TEST(SecureHostilePeer, AFloodOfProtectedMessagesThatDoNotVerifyCostsABoundedAmountPerSource)
{
    const std::string secret = secretFor("badmac");
    Participants ps;
    DDS_DomainParticipant *victim = ps.add(createSecure(secret, "rtps"));
    DDS_DomainParticipant *peer = ps.add(createSecure(secret, "rtps"));
    ASSERT_NE(victim, nullptr);
    ASSERT_NE(peer, nullptr);
    Participant *engine = engineOf(victim);
    const GuidPrefix peerPrefix = engineOf(peer)->guidPrefix();
    ASSERT_TRUE(waitUntil([&] { return engine->isAuthenticated(peerPrefix); }, 60s));
    ASSERT_TRUE(waitUntil([&] { return engineOf(peer)->isAuthenticated(engine->guidPrefix()); }, 60s));

    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in from {};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(0x7f000002u);
    ASSERT_EQ(0, bind(fd, reinterpret_cast<sockaddr *>(&from), sizeof from));
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(engine->metatrafficUnicastLocators().at(0).port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const uint64_t failuresBefore = verificationFailures(victim);
    const auto floodStart = std::chrono::steady_clock::now();
    constexpr uint32_t kFlood = 2000;
    for (uint32_t n = 0; n < kFlood; ++n) {
        const Bytes m = badMacMessage(peerPrefix, 60000, n);
        (void) sendto(fd, m.data(), m.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
        if (n % 8 == 7) {
            std::this_thread::sleep_for(2ms);
        }
    }
    close(fd);
    std::this_thread::sleep_for(500ms);
    const uint64_t verified = verificationFailures(victim) - failuresBefore;
    /* The budget refills at about 4 of these messages a second: a loaded machine that takes
     * longer over the flood lets a few more through. */
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() -
                                                                          floodStart).count();
    const uint64_t bound = 100u + 5u * static_cast<uint64_t>(seconds);
    EXPECT_GT(verified, 0u);
    EXPECT_LE(verified, bound) << verified << " of " << kFlood << " messages that do not verify were verified in "
                               << seconds << " s";
    /* The peer's own messages (all protected) still open. An idle pair of participants sends
     * little, so the peer asserts its liveliness while the victim is watched. */
    const uint64_t messages = engine->receiveStatistics().messages;
    auto lastAssert = std::chrono::steady_clock::now() - 1s;
    EXPECT_TRUE(waitUntil(
            [&] {
                if (std::chrono::steady_clock::now() - lastAssert >= 500ms) {
                    DDS_DomainParticipant_assert_liveliness(peer);
                    lastAssert = std::chrono::steady_clock::now();
                }
                return engine->receiveStatistics().messages > messages + 2;
            },
            10s));
    EXPECT_TRUE(engine->isAuthenticated(peerPrefix));
}

/* Runs an nft script in the calling thread's network namespace; false when it fails. */
bool nft(const std::string &script)
{
    const std::string command = "nft -f - >/dev/null 2>&1 <<'EOF'\n" + script + "\nEOF\n";
    return std::system(command.c_str()) == 0;
}

// Every handshake message between two real participants is lost for a while (their
// announcements still arrive by multicast): once both gave up, the authentication begins again
// with the next announcement and both let the other in.
TEST(SecureHostilePeer, AnAuthenticationWhoseMessagesWereAllLostBeginsAgain)
{
    bool ran = false;
    const bool isolated = testsupport::runInPrivateNetwork([&] {
        const std::string secret = secretFor("lost");
        const DDS_Duration_t period {1, 0};
        Participants ps;
        DDS_DomainParticipant *victim = ps.add(createSecure(secret, "payload", period));
        ASSERT_NE(victim, nullptr);
        Participant *engine = engineOf(victim);
        const uint32_t port = engine->metatrafficUnicastLocators().at(0).port;
        if (!nft("table ip lost {\n chain out {\n  type filter hook output priority 0;\n  udp dport " +
                 std::to_string(port) + " drop\n }\n}")) {
            return;
        }
        ran = true;
        DDS_DomainParticipant *late = ps.add(createSecure(secret, "payload", period));
        ASSERT_NE(late, nullptr);
        Participant *lateEngine = engineOf(late);
        const GuidPrefix latePrefix = lateEngine->guidPrefix();
        disc::ParticipantData found;
        ASSERT_TRUE(waitUntil([&] {
            return engine->remoteParticipant(latePrefix, &found) &&
                   lateEngine->remoteParticipant(engine->guidPrefix(), &found);
        }, 30s));
        /* Long enough for every resend of either side to go unanswered. */
        std::this_thread::sleep_for(20s);
        EXPECT_FALSE(engine->isAuthenticated(latePrefix));
        ASSERT_TRUE(nft("delete table ip lost"));
        EXPECT_TRUE(waitUntil([&] {
            return engine->isAuthenticated(latePrefix) && lateEngine->isAuthenticated(engine->guidPrefix());
        }, 60s)) << "the authentication never began again";
    });
    if (!isolated || !ran) {
        GTEST_SKIP() << "needs a network namespace of its own and nft";
    }
}

// A real participant that starts while twenty thousand made-up ones send handshake requests as
// fast as loopback carries them (most datagrams are dropped by the receive buffer, its own
// handshake messages with them) is let in, during the flood or with its announcements after it.
TEST(SecureHostilePeer, ALateJoinerIsLetInDespiteAnUnpacedHandshakeFlood)
{
    runAlone([&] {
        const std::string secret = secretFor("unpaced");
        const DDS_Duration_t period {1, 0};
        Participants ps;
        DDS_DomainParticipant *victim = ps.add(createSecure(secret, "payload", period));
        ASSERT_NE(victim, nullptr);
        Participant *engine = engineOf(victim);
        Forger forger(secret);
        const netio::Locator target = engine->metatrafficUnicastLocators().at(0);
        std::vector<Bytes> flood;
        for (uint32_t n = 0; n < 20000; ++n) {
            const GuidPrefix p = Forger::prefixOf(n, true);
            flood.push_back(forger.announcement(p));
            flood.push_back(forger.request(p, engine->guidPrefix(), 1));
        }
        std::atomic<bool> stop {false};
        std::atomic<bool> sent {false};
        std::thread flooder([&] {
            for (std::size_t i = 0; i < flood.size() && !stop; ++i) {
                forger.socket.sendTo(target, flood[i]);
                if (i % 64 == 63) {
                    std::this_thread::sleep_for(100us);
                }
            }
            sent = true;
        });
        std::this_thread::sleep_for(200ms);
        DDS_DomainParticipant *late = ps.add(createSecure(secret, "payload", period));
        const auto bothAuthenticated = [&] {
            (void) forger.socket.drain(0ms);
            return engine->isAuthenticated(engineOf(late)->guidPrefix()) &&
                   engineOf(late)->isAuthenticated(engine->guidPrefix());
        };
        /* Let in during the flood, or within 150 s of the victim having worked through it: on a
         * busy host sending the flood can take long, and the victim's receive queue still holds
         * several thousand of its datagrams when the last one is sent (they take minutes there);
         * a handshake begun again waits up to a minute between tries (two tries fit). */
        bool admitted = late != nullptr && waitUntil([&] { return bothAuthenticated() || sent; }, 120s, 10ms);
        if (admitted && !bothAuthenticated()) {
            (void) waitUntil([&] { return bothAuthenticated() || receiveBacklog(target.port) < 16384; }, 600s, 50ms);
            admitted = bothAuthenticated() || waitUntil(bothAuthenticated, 150s, 10ms);
        }
        stop = true;
        flooder.join();
        EXPECT_TRUE(admitted);
    });
}
