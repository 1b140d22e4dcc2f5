// The UDPv4 WAN transport on loopback: port mappings, public locators, binding pings, learned
// bindings and the expiration of a destination that stops answering.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <vector>

#include "netio/netio_udp_wan.h"
#include "netio_collector.h"
#include "test_support.h"

using namespace vox::netio;
using namespace std::chrono_literals;

namespace {

using testsupport::Collector;

constexpr uint32_t kLoopback = 0x7F000001;

template <typename Pred>
bool within(std::chrono::milliseconds timeout, Pred pred)
{
    return testsupport::waitUntil(pred, timeout);
}

UdpWanTransportProperty wanProperty(uint8_t idByte)
{
    UdpWanTransportProperty p;
    p.udp.interfaceAllowList = {"127.0.0.1"};
    p.wanId.fill(idByte);
    p.bindingPingPeriod = 50ms;
    return p;
}

/* Opens the receive port of an RTPS port that no other test in this namespace holds. */
std::unique_ptr<ReceiveResource> openPort(Transport &transport, uint32_t rtpsPort, ReceiveListener *listener)
{
    Locator any;
    any.kind = kLocatorKindUdpv4Wan;
    any.port = rtpsPort;
    return transport.openReceive(any, listener);
}


struct Changes : WanReachabilityListener {
    void onReachabilityChanged(const Locator &destination, bool reachable) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        seen.emplace_back(destination, reachable);
    }
    std::vector<std::pair<Locator, bool>> snapshot()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return seen;
    }
    std::mutex mutex;
    std::vector<std::pair<Locator, bool>> seen;
};

bool send(Transport &t, const Locator &to, const char *text)
{
    const ConstBuffer b{text, std::strlen(text)};
    return t.send(to, &b, 1);
}

}  // namespace

TEST(UdpWanTransport, PortMappings)
{
    UdpWanTransportProperty p;
    struct Case {
        const char *what;
        std::vector<WanPortMapping> mappings;
        bool hasDefault;
        WanPortMapping defaultMapping;
        uint32_t rtps;
        bool ok;
        uint16_t host;
        uint16_t publicPort;
    };
    const Case cases[] = {
            {"port offset alone", {}, false, {}, 7410, true, 7535, 7535},
            {"default shifts host and public", {}, true, {7400, 17400, 27400}, 7411, true, 17411, 27411},
            {"default of zeros keeps the port", {}, true, {}, 7411, true, 7411, 7411},
            {"explicit mapping wins", {{7410, 20000, 30000}}, true, {7400, 17400, 27400}, 7410, true, 20000, 30000},
            {"explicit mapping without public takes host", {{7410, 20000, 0}}, false, {}, 7410, true, 20000, 20000},
            {"shift beyond the UDP ports", {}, true, {0, 65000, 65000}, 7410, false, 0, 0},
    };
    for (const Case &c : cases) {
        p.mappings = c.mappings;
        p.hasDefaultMapping = c.hasDefault;
        p.defaultMapping = c.defaultMapping;
        uint16_t host = 0;
        uint16_t pub = 0;
        EXPECT_EQ(c.ok, wanPortsOf(p, c.rtps, &host, &pub)) << c.what;
        if (c.ok) {
            EXPECT_EQ(c.host, host) << c.what;
            EXPECT_EQ(c.publicPort, pub) << c.what;
        }
    }
}

TEST(UdpWanTransport, PublicLocatorsCarryDataAndBindingPingsAreAnswered)
{
    UdpWanTransportProperty pa = wanProperty(0xA1);
    pa.hasPublicAddress = true;
    pa.publicAddress = kLoopback;
    pa.mappings = {{9410, 29410, 29410}};
    auto a = createUdpv4WanTransport(pa);
    auto b = createUdpv4WanTransport(wanProperty(0xB2));
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(kLocatorKindUdpv4Wan, a->kind());
    EXPECT_STREQ("udpv4_wan", a->typeName());

    const auto locators = a->unicastLocators(9410);
    ASSERT_EQ(1u, locators.size());
    const Locator &l = locators[0];
    EXPECT_EQ(9410u, l.port);
    EXPECT_EQ(0xA1, l.address[0]);
    EXPECT_EQ(kWanFlagPublic, (l.address[8] << 8) | l.address[9]);
    EXPECT_EQ(29410, (l.address[10] << 8) | l.address[11]);
    EXPECT_EQ(kLoopback, ipv4OfAddress(l.address));

    Collector atA;
    Collector atB;
    auto ra = openPort(*a, 9410, &atA);
    auto rb = openPort(*b, 9411, &atB);
    ASSERT_NE(nullptr, ra);
    ASSERT_NE(nullptr, rb);
    ASSERT_TRUE(send(*b, l, "RTPS-to-a"));
    ASSERT_TRUE(atA.waitFor(1, 10s));
    EXPECT_EQ("RTPS-to-a", atA.texts()[0]);
    EXPECT_EQ(kLocatorKindUdpv4Wan, atA.receivedOn().kind);

    // B pings the destination it sent to and A answers: B sees it answer; no ping reaches A's
    // listener as a message.
    ASSERT_TRUE(within(10s, [&] {
        const auto d = wanDestinations(b.get());
        return d.size() == 1 && d[0].answered && d[0].answersReceived > 0;
    }));
    EXPECT_TRUE(isWanLocatorReachable(b.get(), l));
    EXPECT_EQ(1u, atA.datagrams().size());
}

/* A WAN id is random: one whose first octet is 0xff makes its owner's locators look like IPv6
 * multicast groups by their first octet. They are unicast locators all the same: a peer sends to
 * them, and the owner opens its receive ports and is told what arrives on them as unicast. */
TEST(UdpWanTransport, AnIdStartingWithAllOnesNamesNoMulticastGroup)
{
    UdpWanTransportProperty pa = wanProperty(0xFF);
    pa.hasPublicAddress = true;
    pa.publicAddress = kLoopback;
    pa.mappings = {{9460, 29460, 29460}};
    auto a = createUdpv4WanTransport(pa);
    auto b = createUdpv4WanTransport(wanProperty(0xB2));
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    const auto locators = a->unicastLocators(9460);
    ASSERT_EQ(1u, locators.size());
    const Locator &l = locators[0];
    ASSERT_EQ(0xFF, l.address[0]);
    EXPECT_FALSE(isMulticastLocator(l));
    EXPECT_TRUE(b->canSendTo(l));

    Collector atA;
    auto ra = openPort(*a, 9460, &atA);
    ASSERT_NE(nullptr, ra);
    EXPECT_FALSE(isMulticastLocator(ra->locator()));
    ASSERT_TRUE(send(*b, l, "RTPS-to-a"));
    ASSERT_TRUE(atA.waitFor(1, 10s));
    EXPECT_EQ("RTPS-to-a", atA.texts()[0]);
}

TEST(UdpWanTransport, LearnedBindingReachesAPeerWithoutAddress)
{
    auto a = createUdpv4WanTransport(wanProperty(0xA1));
    UdpWanTransportProperty pb = wanProperty(0xB2);
    pb.hasPublicAddress = true;
    pb.publicAddress = kLoopback;
    auto b = createUdpv4WanTransport(pb);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    Collector atA;
    Collector atB;
    auto ra = openPort(*a, 9420, &atA);
    auto rb = openPort(*b, 9421, &atB);
    ASSERT_NE(nullptr, ra);
    ASSERT_NE(nullptr, rb);

    // A locator of A that names only its WAN id: no address to send to until A's pings taught B
    // where A is.
    const Locator onlyId = makeWanLocator(WanId{0xA1, 0xA1, 0xA1, 0xA1, 0xA1, 0xA1, 0xA1, 0xA1}, 0, 0, 0, 9420);
    EXPECT_FALSE(send(*b, onlyId, "too early"));

    // A sends to B (and so pings B from its receive port); B learns A's binding.
    ASSERT_TRUE(send(*a, b->unicastLocators(9421)[0], "hello b"));
    ASSERT_TRUE(atB.waitFor(1, 10s));
    ASSERT_TRUE(within(10s, [&] { return send(*b, onlyId, "via binding"); }));
    ASSERT_TRUE(atA.waitFor(1, 10s));
    EXPECT_EQ("via binding", atA.texts()[0]);
}

TEST(UdpWanTransport, DestinationThatStopsAnsweringExpiresAndComesBack)
{
    Changes changes;
    UdpWanTransportProperty pa = wanProperty(0xA1);
    pa.bindingMappingExpiration = 400ms;
    pa.listener = &changes;
    auto a = createUdpv4WanTransport(pa);
    UdpWanTransportProperty pb = wanProperty(0xB2);
    pb.hasPublicAddress = true;
    pb.publicAddress = kLoopback;
    auto b = createUdpv4WanTransport(pb);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    Collector atA;
    Collector atB;
    auto ra = openPort(*a, 9430, &atA);
    auto rb = openPort(*b, 9431, &atB);
    ASSERT_NE(nullptr, ra);
    ASSERT_NE(nullptr, rb);
    const Locator toB = b->unicastLocators(9431)[0];
    ASSERT_TRUE(send(*a, toB, "x"));
    ASSERT_TRUE(within(10s, [&] {
        const auto d = wanDestinations(a.get());
        return d.size() == 1 && d[0].answered;
    }));

    // B no longer answers (nor pings): A reports B unreachable once the expiration passed.
    ASSERT_TRUE(setWanBindingPingGeneration(b.get(), false));
    // The listener hears of the change after the state flipped: wait for both.
    ASSERT_TRUE(within(20s, [&] {
        return !isWanLocatorReachable(a.get(), toB) && !changes.snapshot().empty() && !changes.snapshot().back().second;
    }));
    auto seen = changes.snapshot();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(toB, seen.back().first);
    EXPECT_FALSE(seen.back().second);

    // Answering again makes it reachable again.
    ASSERT_TRUE(setWanBindingPingGeneration(b.get(), true));
    ASSERT_TRUE(within(20s, [&] { return isWanLocatorReachable(a.get(), toB) && changes.snapshot().back().second; }));
    seen = changes.snapshot();
    EXPECT_TRUE(seen.back().second);

    // Not a WAN transport: refused.
    UdpTransportProperty plain;
    plain.interfaceAllowList = {"127.0.0.1"};
    auto udp = createUdpv4Transport(plain);
    ASSERT_NE(nullptr, udp);
    EXPECT_FALSE(setWanBindingPingGeneration(udp.get(), false));
    EXPECT_TRUE(wanDestinations(udp.get()).empty());
}

TEST(UdpWanTransport, MalformedPingsAndMulticastAreRefused)
{
    auto a = createUdpv4WanTransport(wanProperty(0xA1));
    ASSERT_NE(nullptr, a);
    Collector atA;
    auto ra = openPort(*a, 9440, &atA);
    ASSERT_NE(nullptr, ra);
    Locator group = makeWanLocator(WanId{}, 0, 0xEFFF0001, 7400, 7400);
    group.address = Address{};
    group.address[12] = 239;
    EXPECT_FALSE(a->canSendTo(group));
    EXPECT_EQ(nullptr, a->openReceive(group, &atA));

    // A datagram that starts like a ping but is cut short is dropped, not handed on; an RTPS
    // message after it still arrives.
    auto b = createUdpv4WanTransport(wanProperty(0xB2));
    ASSERT_NE(nullptr, b);
    const Locator toA = a->unicastLocators(9440)[0];
    ASSERT_TRUE(send(*b, toA, "RDWB"));
    ASSERT_TRUE(send(*b, toA, "RTPS after"));
    ASSERT_TRUE(atA.waitFor(1, 10s));
    EXPECT_EQ("RTPS after", atA.texts()[0]);
}
