/*
 * Checks the port arithmetic and the address helpers against fixed tables, with no sockets
 * involved. The port tests compare the four formulas for a domain and participant index, then the
 * largest index each parameter set allows. The address test parses text, classifies the result and
 * turns it back into text, so both directions are checked against each other.
 */
#include <gtest/gtest.h>

#include "netio/netio_locator.h"

using namespace vox::netio;

TEST(WellKnownPorts, FormulasForDomainsAndIndexes)
{
    struct Case {
        WellKnownPorts ports;
        int32_t domain;
        int32_t index;
        // Expected values are 64-bit because the formulas may exceed 32 bits. In the last row,
        // domain 2 adds two gains to the base, giving 3 * 2147483647, and index 1 adds a third for
        // the unicast ports.
        int64_t metaMulticast, userMulticast, metaUnicast, userUnicast;
    };
    // Row two by hand: 7400 plus one domain gain of 250 is 7650 for metatraffic multicast; adding
    // offset 10 and one participant gain of 2 gives 7662 for metatraffic unicast.
    const Case cases[] = {
        {kInteroperableWellKnownPorts, 0, 0, 7400, 7401, 7410, 7411},
        {kInteroperableWellKnownPorts, 1, 1, 7650, 7651, 7662, 7663},
        {kInteroperableWellKnownPorts, 0, 119, 7400, 7401, 7648, 7649},
        {kBackwardsCompatibleWellKnownPorts, 0, 0, 7402, 7401, 7400, 7403},
        {kBackwardsCompatibleWellKnownPorts, 3, 2, 7432, 7431, 9430, 9433},
        /* Above 16 bits: valid for the formula, not for UDP. */
        {kInteroperableWellKnownPorts, 9000, 0, 2257400, 2257401, 2257410, 2257411},
        /* 32-bit inputs whose result needs 64 bits. */
        {{2147483647, 2147483647, 2147483647, 0, 1, 2, 3}, 2, 1,
         2147483647LL * 3, 2147483647LL * 3 + 2, 2147483647LL * 4 + 1, 2147483647LL * 4 + 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "domain " << c.domain << " index " << c.index);
        EXPECT_EQ(c.metaMulticast, metatrafficMulticastPort(c.ports, c.domain));
        EXPECT_EQ(c.userMulticast, userMulticastPort(c.ports, c.domain));
        EXPECT_EQ(c.metaUnicast, metatrafficUnicastPort(c.ports, c.domain, c.index));
        EXPECT_EQ(c.userUnicast, userUnicastPort(c.ports, c.domain, c.index));
    }
    EXPECT_TRUE(isUdpPort(65535));
    EXPECT_FALSE(isUdpPort(65536));
    EXPECT_FALSE(isUdpPort(0));
    EXPECT_FALSE(isUdpPort(-7400));
}

TEST(WellKnownPorts, LargestParticipantIndex)
{
    // Index 119 ends at port 7649. Index 120 would start at 7650, which is already the metatraffic
    // multicast port of domain 1.
    EXPECT_EQ(119, maxParticipantIndex(kInteroperableWellKnownPorts));
    // Here the participant gain of 1000 exceeds the domain gain of 10, so the 16-bit range sets
    // the bound: 58135 / 1000 - 1 = 57.
    EXPECT_EQ(57, maxParticipantIndex(kBackwardsCompatibleWellKnownPorts));
    WellKnownPorts ports = kInteroperableWellKnownPorts;
    ports.portBase = 65535;
    // -1 means that no index is usable: the unicast offsets push even index 0 past 65535.
    EXPECT_EQ(-1, maxParticipantIndex(ports));
    ports = kInteroperableWellKnownPorts;
    // With no gain all participants of a domain would share the same ports, so no index is
    // offered.
    ports.participantIdGain = 0;
    EXPECT_EQ(-1, maxParticipantIndex(ports));
    /* Gains equal: the bound comes from the 16-bit port space. */
    ports = {7400, 100, 100, 0, 10, 1, 11};
    // 58135 / 100 is 581 in integer division, so the expected index is 580.
    EXPECT_EQ((65535 - 7400) / 100 - 1, maxParticipantIndex(ports));
}

TEST(Locator, AddressesParseAndClassify)
{
    struct Case {
        const char *text;
        bool ok, v6, multicast;
        const char *back;
    };
    const Case cases[] = {
        {"127.0.0.1", true, false, false, "127.0.0.1"},
        {"239.255.0.1", true, false, true, "239.255.0.1"},
        {"224.0.0.0", true, false, true, "224.0.0.0"},
        {"223.255.255.255", true, false, false, "223.255.255.255"},
        {"240.0.0.1", true, false, false, "240.0.0.1"},
        {"::1", true, true, false, "::1"},
        {"ff02::1", true, true, true, "ff02::1"},
        {"256.1.1.1", false, false, false, nullptr},
        {"", false, false, false, nullptr},
        {"host.example", false, false, false, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        Address address{};
        bool v6 = false;
        ASSERT_EQ(c.ok, parseAddress(c.text, &address, &v6));
        // A refused text has no expected address, so the outputs are not looked at.
        if (!c.ok) {
            continue;
        }
        EXPECT_EQ(c.v6, v6);
        // The call gets no family flag, so it has to tell IPv4 from IPv6 by the address bytes
        // alone.
        EXPECT_EQ(c.multicast, isMulticastAddress(address));
        EXPECT_EQ(c.back, addressToString(address, c.v6 ? kLocatorKindUdpv6 : kLocatorKindUdpv4));
    }
    EXPECT_FALSE(parseAddress(nullptr, nullptr, nullptr));
    // The IPv4 address is given as a number with the first octet highest: 0x7F000001 is 127.0.0.1.
    Locator locator = makeUdpv4Locator(0x7F000001u, 7410);
    EXPECT_EQ("udpv4://127.0.0.1:7410", locatorToString(locator));
    EXPECT_EQ(0x7F000001u, ipv4OfAddress(locator.address));
}
