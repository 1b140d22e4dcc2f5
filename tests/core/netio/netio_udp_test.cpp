#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "netio/netio_udp.h"
#include "netio_collector.h"
#include "private_network.h"

using namespace vox::netio;
using namespace std::chrono_literals;

namespace {

using testsupport::Collector;

UdpTransportProperty loopbackProperty(const char *address)
{
    UdpTransportProperty property;
    property.interfaceAllowList = {address};
    return property;
}

/* Opens a unicast receive port on a port of the metatraffic range that no other test holds. */
std::unique_ptr<ReceiveResource> openFreePort(Transport &transport, ReceiveListener *listener, Locator *where)
{
    const auto locators = transport.unicastLocators(0);
    if (locators.empty()) {
        return nullptr;
    }
    for (int32_t domain = 170; domain < 230; ++domain) {
        Locator locator = locators[0];
        locator.port = static_cast<uint32_t>(metatrafficUnicastPort(kInteroperableWellKnownPorts, domain, 0));
        if (auto resource = transport.openReceive(locator, listener)) {
            *where = locator;
            return resource;
        }
    }
    return nullptr;
}

}  // namespace

TEST(UdpTransport, Udpv4LoopbackGatherSendAndExclusivePort)
{
    auto transport = createUdpv4Transport(loopbackProperty("127.0.0.1"));
    ASSERT_NE(nullptr, transport);
    EXPECT_EQ(kLocatorKindUdpv4, transport->kind());
    EXPECT_STREQ("udpv4", transport->typeName());
    EXPECT_EQ(65507u, transport->messageSizeMax());
    const auto own = transport->unicastLocators(7410);
    ASSERT_EQ(1u, own.size());
    EXPECT_EQ("udpv4://127.0.0.1:7410", locatorToString(own[0]));

    Collector collector;
    Locator where;
    auto resource = openFreePort(*transport, &collector, &where);
    ASSERT_NE(nullptr, resource);
    EXPECT_EQ(where, resource->locator());

    /* A unicast port is exclusive: this is what the participant-index search relies on. */
    Collector other;
    EXPECT_EQ(nullptr, transport->openReceive(where, &other));

    const char head[] = "RTPS";
    const uint8_t body[] = {1, 2, 3};
    ConstBuffer buffers[] = {{head, 4}, {body, sizeof(body)}};
    ASSERT_TRUE(transport->send(where, buffers, 2));
    ASSERT_TRUE(collector.waitFor(1, 30s));
    const auto got = collector.datagrams();
    EXPECT_EQ((std::vector<uint8_t>{'R', 'T', 'P', 'S', 1, 2, 3}), got[0]);
    EXPECT_EQ("127.0.0.1", addressToString(collector.sources()[0].address));

    /* Too large for the transport, or of another kind: refused and counted. */
    std::vector<uint8_t> big(65508);
    ConstBuffer bigBuffer{big.data(), big.size()};
    EXPECT_FALSE(transport->send(where, &bigBuffer, 1));
    Locator v6 = where;
    v6.kind = kLocatorKindUdpv6;
    EXPECT_FALSE(transport->send(v6, buffers, 2));
    EXPECT_FALSE(transport->canSendTo(v6));
    const auto stats = transport->statistics();
    EXPECT_EQ(1u, stats.datagramsSent);
    EXPECT_EQ(2u, stats.sendFailures);

    /* Once closed, the port can be taken again. */
    resource.reset();
    EXPECT_NE(nullptr, transport->openReceive(where, &other));
}

TEST(UdpTransport, LargestDatagramArrivesWhole)
{
    auto transport = createUdpv4Transport(loopbackProperty("127.0.0.1"));
    ASSERT_NE(nullptr, transport);
    Collector collector;
    Locator where;
    auto resource = openFreePort(*transport, &collector, &where);
    ASSERT_NE(nullptr, resource);
    std::vector<uint8_t> big(65507);
    for (std::size_t i = 0; i < big.size(); ++i) {
        big[i] = static_cast<uint8_t>(i * 7);
    }
    ConstBuffer buffer{big.data(), big.size()};
    ASSERT_TRUE(transport->send(where, &buffer, 1));
    ASSERT_TRUE(collector.waitFor(1, 30s));
    EXPECT_EQ(big, collector.datagrams()[0]);
}

/* Datagrams that queue up while the receive thread is busy are taken off the socket several at a
 * time: each still arrives whole, in order, in its own buffer; one longer than the transport's
 * largest message is counted as truncated and not handed on. The same whether the receive
 * thread blocks at once after handing datagrams on or first polls for more (a poll far longer
 * than the test still ends when the port is closed). */
static void checkQueuedDatagrams(std::chrono::microseconds pollTime)
{
    UdpTransportProperty property = loopbackProperty("127.0.0.1");
    property.messageSizeMax = 2000;
    property.receivePollTime = pollTime;
    auto transport = createUdpv4Transport(property);
    ASSERT_NE(nullptr, transport);

    class Holding : public Collector {
    public:
        void onDatagram(const uint8_t *data, std::size_t size, const Locator &source, const Locator &on) override
        {
            {
                std::unique_lock<std::mutex> lock(holdMutex_);
                holdCv_.wait_for(lock, 10s, [&] { return released_; });
            }
            Collector::onDatagram(data, size, source, on);
        }
        void release()
        {
            std::lock_guard<std::mutex> lock(holdMutex_);
            released_ = true;
            holdCv_.notify_all();
        }

    private:
        std::mutex holdMutex_;
        std::condition_variable holdCv_;
        bool released_ = false;
    } collector;
    Locator where;
    auto resource = openFreePort(*transport, &collector, &where);
    ASSERT_NE(nullptr, resource);

    auto datagram = [](std::size_t i) {
        std::vector<uint8_t> bytes(i == 7 ? 2000 : 1 + (i * 397) % 1999);
        for (std::size_t k = 0; k < bytes.size(); ++k) {
            bytes[k] = static_cast<uint8_t>(i * 31 + k);
        }
        return bytes;
    };
    constexpr std::size_t kCount = 50;  // several batches
    for (std::size_t i = 0; i < kCount; ++i) {
        if (i == 20) {
            /* Longer than the transport takes: sent past the transport's own size check. */
            const int raw = ::socket(AF_INET, SOCK_DGRAM, 0);
            ASSERT_GE(raw, 0);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(static_cast<uint16_t>(where.port));
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            std::vector<uint8_t> tooLong(3000, 0xee);
            EXPECT_EQ(3000, ::sendto(raw, tooLong.data(), tooLong.size(), 0, reinterpret_cast<sockaddr *>(&to),
                                     sizeof(to)));
            ::close(raw);
        }
        const auto bytes = datagram(i);
        ConstBuffer buffer{bytes.data(), bytes.size()};
        ASSERT_TRUE(transport->send(where, &buffer, 1));
    }
    collector.release();
    ASSERT_TRUE(collector.waitFor(kCount, 30s));
    std::this_thread::sleep_for(50ms);  // nothing more arrives
    const auto got = collector.datagrams();
    ASSERT_EQ(kCount, got.size());
    for (std::size_t i = 0; i < kCount; ++i) {
        EXPECT_EQ(datagram(i), got[i]) << "datagram " << i;
    }
    const auto stats = transport->statistics();
    EXPECT_EQ(kCount, stats.datagramsReceived);
    EXPECT_EQ(1u, stats.datagramsTruncated);
}

TEST(UdpTransport, QueuedDatagramsArriveWholeAndInOrder)
{
    for (const auto pollTime : {std::chrono::microseconds(0), std::chrono::microseconds(10),
                                std::chrono::microseconds(std::chrono::minutes(10))}) {
        SCOPED_TRACE("receive poll " + std::to_string(pollTime.count()) + " us");
        checkQueuedDatagrams(pollTime);
    }
}

/* A receive buffer of the given size takes datagrams up to it whole, though longer than the
 * transport's largest message (a peer may send larger ones); a longer one is counted as
 * truncated and dropped. Without a size the buffer holds the largest message; a size beyond the
 * largest datagram is capped to it. Before, the buffer always held the largest message. */
TEST(UdpTransport, ReceiveBufferSizeBoundsTheDatagramsTaken)
{
    struct Case {
        std::size_t receiveBufferSize;
        std::vector<std::size_t> taken;  // of the 3000 and 5000 octet datagrams
    };
    for (const Case &c : {Case{0, {}}, Case{4000, {3000}}, Case{100000, {3000, 5000}}}) {
        SCOPED_TRACE("receive buffer " + std::to_string(c.receiveBufferSize));
        UdpTransportProperty property = loopbackProperty("127.0.0.1");
        property.messageSizeMax = 2000;
        property.receiveBufferSize = c.receiveBufferSize;
        auto transport = createUdpv4Transport(property);
        ASSERT_NE(nullptr, transport);
        Collector collector;
        Locator where;
        auto resource = openFreePort(*transport, &collector, &where);
        ASSERT_NE(nullptr, resource);
        /* Sent past the transport's own size check; the one-octet datagram last marks the end. */
        const int raw = ::socket(AF_INET, SOCK_DGRAM, 0);
        ASSERT_GE(raw, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(where.port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (const std::size_t size : {std::size_t{3000}, std::size_t{5000}, std::size_t{1}}) {
            const std::vector<uint8_t> bytes(size, static_cast<uint8_t>(size));
            EXPECT_EQ(static_cast<ssize_t>(size), ::sendto(raw, bytes.data(), bytes.size(), 0,
                                                            reinterpret_cast<sockaddr *>(&to), sizeof(to)));
        }
        ::close(raw);
        ASSERT_TRUE(collector.waitFor(c.taken.size() + 1, 30s));
        const auto got = collector.datagrams();
        ASSERT_EQ(c.taken.size() + 1, got.size());
        for (std::size_t i = 0; i < c.taken.size(); ++i) {
            EXPECT_EQ(std::vector<uint8_t>(c.taken[i], static_cast<uint8_t>(c.taken[i])), got[i]);
        }
        EXPECT_EQ(2u - c.taken.size(), transport->statistics().datagramsTruncated);
    }
}

TEST(UdpTransport, DropHookDropsAReproducibleShare)
{
    UdpTransportProperty property = loopbackProperty("127.0.0.1");
    property.dropPermille = 1000;
    auto transport = createUdpv4Transport(property);
    ASSERT_NE(nullptr, transport);
    Collector collector;
    Locator where;
    auto resource = openFreePort(*transport, &collector, &where);
    ASSERT_NE(nullptr, resource);
    const uint8_t byte = 0x42;
    ConstBuffer buffer{&byte, 1};
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(transport->send(where, &buffer, 1));
    }
    EXPECT_EQ(10u, transport->statistics().datagramsDropped);

    ASSERT_TRUE(setUdpDropPermille(transport.get(), 100));
    /* In batches, so that the receive buffer never overflows and every loss is the hook's. */
    for (int batch = 0; batch < 10; ++batch) {
        for (int i = 0; i < 100; ++i) {
            transport->send(where, &buffer, 1);
        }
        const auto sent = transport->statistics().datagramsSent;
        ASSERT_TRUE(collector.waitFor(sent, 30s));
    }
    const auto dropped = transport->statistics().datagramsDropped - 10;
    EXPECT_GT(dropped, 50u);
    EXPECT_LT(dropped, 150u);
    EXPECT_EQ(1000u, transport->statistics().datagramsSent + dropped);
}

TEST(UdpTransport, Udpv6Loopback)
{
    auto transport = createUdpv6Transport(loopbackProperty("::1"));
    if (transport == nullptr) {
        GTEST_SKIP() << "no IPv6 loopback on this host";
    }
    EXPECT_EQ(kLocatorKindUdpv6, transport->kind());
    EXPECT_EQ(65487u, transport->messageSizeMax());
    Collector collector;
    Locator where;
    auto resource = openFreePort(*transport, &collector, &where);
    ASSERT_NE(nullptr, resource);
    EXPECT_EQ("::1", addressToString(where.address, where.kind));
    const uint8_t bytes[] = {9, 8, 7};
    ConstBuffer buffer{bytes, 3};
    ASSERT_TRUE(transport->send(where, &buffer, 1));
    ASSERT_TRUE(collector.waitFor(1, 30s));
    EXPECT_EQ((std::vector<uint8_t>{9, 8, 7}), collector.datagrams()[0]);
    EXPECT_EQ(kLocatorKindUdpv6, collector.sources()[0].kind);
    EXPECT_EQ("::1", addressToString(collector.sources()[0].address, kLocatorKindUdpv6));
}

TEST(UdpTransport, BadArgumentsAreRefused)
{
    UdpTransportProperty property = loopbackProperty("127.0.0.1");
    property.messageSizeMax = 70000;
    EXPECT_EQ(nullptr, createUdpv4Transport(property));
    EXPECT_EQ(nullptr, createUdpv4Transport(loopbackProperty("no-such-interface0")));
    auto transport = createUdpv4Transport(loopbackProperty("127.0.0.1"));
    ASSERT_NE(nullptr, transport);
    Collector collector;
    Locator bad = makeUdpv4Locator(0x7F000001u, 70000);
    EXPECT_EQ(nullptr, transport->openReceive(bad, &collector));
    bad.port = 7410;
    EXPECT_EQ(nullptr, transport->openReceive(bad, nullptr));
}

/* Sending to a port nobody listens on draws ICMP errors, which the system reports on a later
 * send to the same destination: they must neither fail that send nor reach the sends to other
 * destinations, also beyond the destinations that get a socket of their own; a port that opens
 * later gets what is sent to it. */
TEST(UdpTransport, ClosedPortsDoNotDisturbOtherDestinations)
{
    auto transport = createUdpv4Transport(loopbackProperty("127.0.0.1"));
    ASSERT_NE(nullptr, transport);
    Collector collector;
    Locator open;
    auto resource = openFreePort(*transport, &collector, &open);
    ASSERT_NE(nullptr, resource);
    /* Ports that were free a moment ago and are closed again (more than the transport connects). */
    std::vector<Locator> closed;
    for (uint32_t port = open.port + 1; port < open.port + 400 && closed.size() < 40; ++port) {
        Locator locator = open;
        locator.port = port;
        Collector unused;
        if (transport->openReceive(locator, &unused) != nullptr) {
            closed.push_back(locator);
        }
    }
    ASSERT_EQ(40u, closed.size());
    const uint8_t body[] = {'R', 'T', 'P', 'S', 0};
    const ConstBuffer buffer{body, sizeof(body)};
    std::size_t expected = 0;
    for (int round = 0; round < 3; ++round) {
        for (const auto &locator : closed) {
            EXPECT_TRUE(transport->send(locator, &buffer, 1)) << locatorToString(locator);
        }
        EXPECT_TRUE(transport->send(open, &buffer, 1));
        ++expected;
        ASSERT_TRUE(collector.waitFor(expected, 30s));
    }
    EXPECT_EQ(0u, transport->statistics().sendFailures);

    /* A closed port opened again gets what is sent to it. The ports lie in the system's
     * ephemeral range, where the send sockets connected meanwhile took local ports of their
     * own: one of them may hold a closed port now, so the first that opens is taken. */
    Collector late;
    std::unique_ptr<ReceiveResource> reopened;
    Locator again;
    for (const auto &locator : closed) {
        if ((reopened = transport->openReceive(locator, &late)) != nullptr) {
            again = locator;
            break;
        }
    }
    ASSERT_NE(nullptr, reopened);
    EXPECT_TRUE(transport->send(again, &buffer, 1));
    EXPECT_TRUE(late.waitFor(1, 30s));
}

namespace {

using testsupport::enterPrivateNetwork;

}  // namespace

TEST(UdpTransport, MulticastInsidePrivateNetwork)
{
    const bool ran = testsupport::runInPrivateNetwork([&] {
        auto transport = createUdpv4Transport(loopbackProperty("lo"));
        ASSERT_NE(nullptr, transport);
        Collector a;
        Collector b;
        Locator group = makeUdpv4Locator(0xEFFF0001u, 7400);  // 239.255.0.1:7400
        auto first = transport->openReceive(group, &a);
        auto second = transport->openReceive(group, &b);  // shared between receivers
        ASSERT_NE(nullptr, first);
        ASSERT_NE(nullptr, second);
        const uint8_t bytes[] = {'S', 'P', 'D', 'P'};
        ConstBuffer buffer{bytes, 4};
        ASSERT_TRUE(transport->send(group, &buffer, 1));
        EXPECT_TRUE(a.waitFor(1, 30s));
        EXPECT_TRUE(b.waitFor(1, 30s));
    });
    if (!ran) {
        GTEST_SKIP() << "network namespaces are not available";
    }
}

TEST(UdpTransport, Udpv6MulticastLeavesOnAnInterfaceThatCarriesIt)
{
    /* Linux routes no IPv6 multicast over the loopback device, so a transport that also holds a
     * link must announce on the link whatever the order of its interfaces. The link is one end of
     * a veth pair in a namespace of this thread; the group comes back by multicast loopback. */
    struct Case {
        std::vector<std::string> allow;
        std::string multicastInterface;
    };
    const Case cases[] = {
        {{"rfv0"}, ""},
        {{"lo", "rfv0"}, ""},
        {{"::1", "fd00::1"}, ""},
        {{"lo", "rfv0"}, "rfv0"},
    };
    bool skipped = false;
    std::thread worker([&] {
        if (!enterPrivateNetwork() ||
            std::system("ip link add rfv0 type veth peer name rfv1 >/dev/null 2>&1 && ip link set rfv1 up && "
                        "ip link set rfv0 up && ip -6 addr add fd00::1/64 dev rfv0 nodad") != 0) {
            skipped = true;
            return;
        }
        Locator group;
        group.kind = kLocatorKindUdpv6;
        group.port = 7400;
        ASSERT_TRUE(parseAddress("ff02::1", &group.address, nullptr));
        for (const auto &c : cases) {
            SCOPED_TRACE(c.allow.front() + (c.allow.size() > 1 ? "," + c.allow.back() : std::string()));
            UdpTransportProperty property;
            property.interfaceAllowList = c.allow;
            property.multicastInterface = c.multicastInterface;
            auto transport = createUdpv6Transport(property);
            ASSERT_NE(nullptr, transport);
            Collector collector;
            auto resource = transport->openReceive(group, &collector);
            ASSERT_NE(nullptr, resource);
            const uint8_t bytes[] = {'S', 'P', 'D', 'P'};
            ConstBuffer buffer{bytes, 4};
            EXPECT_TRUE(transport->send(group, &buffer, 1));
            EXPECT_TRUE(collector.waitFor(1, 30s));
        }
    });
    worker.join();
    if (skipped) {
        GTEST_SKIP() << "network namespaces, veth devices or the ip tool are not available";
    }
}

// The one-frame payload of the link to a locator: the route's MTU (at most an IP datagram's 65535
// octets) less the IP and UDP headers; 0 for a locator of another kind.
TEST(UdpTransport, LinkPayloadIsTheRouteMtuLessHeaders)
{
    std::ifstream in("/sys/class/net/lo/mtu");
    std::size_t mtu = 0;
    if (!(in >> mtu) || mtu == 0) {
        GTEST_SKIP() << "no loopback MTU to compare with";
    }
    Locator v4;
    v4.kind = kLocatorKindUdpv4;
    v4.port = 7400;
    v4.address[12] = 127;
    v4.address[15] = 1;
    EXPECT_EQ(std::min<std::size_t>(mtu, 65535) - 28, udpLinkPayloadMax(v4));
    Locator other = v4;
    other.kind = kLocatorKindShmem;
    EXPECT_EQ(0u, udpLinkPayloadMax(other));
}
