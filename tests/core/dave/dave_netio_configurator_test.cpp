// Transport addresses, address lists, alias lists, locator-text splitting and locator population.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dave/transport/dave_netio_configurator.h"
#include "netio/transport_address.h"

namespace {

using Octets = std::vector<uint8_t>;

Octets ipv4(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    Octets out(16, 0);
    out[12] = a;
    out[13] = b;
    out[14] = c;
    out[15] = d;
    return out;
}

// IPv6 text is taken with or without brackets. Refused are an octet above 255, fewer than four
// parts, a host name, a port suffix and an empty text.
TEST(TransportAddress, FromStringTable)
{
    struct Case {
        const char *text;
        bool ok;
        Octets expected;
    } cases[] = {
        {"127.0.0.1", true, ipv4(127, 0, 0, 1)},
        {"239.255.0.1", true, ipv4(239, 255, 0, 1)},
        {"[ff02::1]", true, {0xff, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {"::1", true, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {"", false, {}},
        {"256.0.0.1", false, {}},
        {"10.0.0", false, {}},
        {"localhost", false, {}},
        {"1.2.3.4:7400", false, {}},
    };
    for (const Case &c : cases) {
        uint8_t address[16];
        // The fill pattern makes a stray write visible: a refused text must leave 0xAA in the
        // first octet.
        std::memset(address, 0xAA, sizeof(address));
        EXPECT_EQ(KOVA_Transport_Address_from_string(c.text, address) != 0, c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(Octets(address, address + 16), c.expected) << c.text;
        } else {
            EXPECT_EQ(address[0], 0xAA) << c.text << ": a refused text leaves the address unchanged";
        }
    }
    uint8_t address[16];
    // Null is refused on either side, as the text and as the output.
    EXPECT_FALSE(KOVA_Transport_Address_from_string(nullptr, address));
    EXPECT_FALSE(KOVA_Transport_Address_from_string("1.2.3.4", nullptr));
}

TEST(TransportAddress, AddressListsCountAndIndex)
{
    struct Case {
        const char *text;
        bool valid;
        uint32_t count;
    } cases[] = {
        {"", true, 0},
        {"  ", true, 0},
        {"239.255.1.1", true, 1},
        {"239.255.1.1, 239.255.1.2", true, 2},
        {"239.255.1.1-239.255.1.10", true, 10},
        {"239.255.1.1-239.255.1.10,ff02::1", true, 11},
        {"239.255.1.10-239.255.1.1", false, 0},
        {"239.255.1.1,", false, 0},
        {"239.255.1.1,,239.255.1.2", false, 0},
        {"ff02::1-ff02::2", false, 0},
        {"nonsense", false, 0},
        {"0.0.0.0-255.255.255.255", false, 0},  // 2^32 addresses do not fit the count
    };
    for (const Case &c : cases) {
        // A marker value: a refused list must leave the count as it was, so 12345 has to survive.
        uint32_t count = 12345;
        const int result = KOVA_Transport_get_number_of_addresses_in_string(c.text, &count);
        EXPECT_EQ(result == 1, c.valid) << c.text;
        EXPECT_EQ(count, c.valid ? c.count : 12345u) << c.text;
    }

    char buffer[KOVA_TRANSPORT_ADDRESS_STRING_BUFFER_SIZE];
    // Ranges are expanded for indexing: the first item covers indexes 0 to 2, the IPv6 address is
    // 3 and the last address is 4, so 5 is past the end.
    const char *list = "239.255.1.1-239.255.1.3, [ff02::1], 10.0.0.255";
    ASSERT_TRUE(KOVA_Transport_get_address(list, 0, buffer));
    EXPECT_STREQ(buffer, "239.255.1.1");
    ASSERT_TRUE(KOVA_Transport_get_address(list, 2, buffer));
    EXPECT_STREQ(buffer, "239.255.1.3");
    ASSERT_TRUE(KOVA_Transport_get_address(list, 3, buffer));
    // The brackets of the list item are dropped in the returned text.
    EXPECT_STREQ(buffer, "ff02::1");
    ASSERT_TRUE(KOVA_Transport_get_address(list, 4, buffer));
    EXPECT_STREQ(buffer, "10.0.0.255");
    EXPECT_FALSE(KOVA_Transport_get_address(list, 5, buffer));
    EXPECT_FALSE(KOVA_Transport_get_address("bad", 0, buffer));
    // An empty list is valid for counting but has no address at index 0.
    EXPECT_FALSE(KOVA_Transport_get_address("", 0, buffer));
}

// Aliases are joined by a comma, which counts towards the 128 characters. An append that does not
// fit is refused and leaves the list as it was.
TEST(NetioAliasList, AppendsUpTo128Characters)
{
    char list[VOX_NETIO_ALIAS_LIST_SIZE] = {0};
    EXPECT_TRUE(VOXNetioAliasList_appendFromString(list, "builtin.udpv4"));
    // An empty alias succeeds and adds nothing, not even a comma, as the joined text below shows.
    EXPECT_TRUE(VOXNetioAliasList_appendFromString(list, ""));
    EXPECT_TRUE(VOXNetioAliasList_appendFromString(list, "builtin.shmem"));
    EXPECT_STREQ(list, "builtin.udpv4,builtin.shmem");

    char full[VOX_NETIO_ALIAS_LIST_SIZE] = {0};
    EXPECT_TRUE(VOXNetioAliasList_appendFromString(full, std::string(128, 'a').c_str()));
    // The list is already at 128 characters, so a comma and one letter would make 130.
    EXPECT_FALSE(VOXNetioAliasList_appendFromString(full, "b"));
    EXPECT_EQ(std::string(full), std::string(128, 'a'));

    char tight[VOX_NETIO_ALIAS_LIST_SIZE] = {0};
    EXPECT_TRUE(VOXNetioAliasList_appendFromString(tight, std::string(126, 'a').c_str()));
    EXPECT_FALSE(VOXNetioAliasList_appendFromString(tight, "bc"));  // comma + 2 = 129
    // The refused append left no comma behind, so 126 + 1 + 1 = 128 still fits.
    EXPECT_TRUE(VOXNetioAliasList_appendFromString(tight, "b"));
    EXPECT_EQ(std::strlen(tight), 128u);
}

// The text is split at "://": what stands before it is the alias and what follows is the address.
// Without the separator the whole text is the address and the alias is empty. Brackets stay in the
// address, since splitting does not parse it.
TEST(NetioLocatorString, SplitTable)
{
    struct Case {
        const char *text;
        bool ok;
        const char *alias;
        const char *address;
    } cases[] = {
        {"builtin.udpv4://239.255.0.1", true, "builtin.udpv4", "239.255.0.1"},
        {"shmem://", true, "shmem", ""},
        {"10.0.0.5", true, "", "10.0.0.5"},
        {"udpv6://[ff02::1]", true, "udpv6", "[ff02::1]"},
        {"://1.2.3.4", true, "", "1.2.3.4"},
    };
    for (const Case &c : cases) {
        // The extra element is for the terminating zero.
        char alias[VOX_NETIO_LOCATOR_ALIAS_LENGTH_MAX + 1];
        char address[VOX_NETIO_LOCATOR_ADDRESS_LENGTH_MAX + 1];
        EXPECT_EQ(VOXNetioConfigurator_splitLocatorString(c.text, alias, address) != 0, c.ok) << c.text;
        EXPECT_STREQ(alias, c.alias) << c.text;
        EXPECT_STREQ(address, c.address) << c.text;
    }
    char alias[VOX_NETIO_LOCATOR_ALIAS_LENGTH_MAX + 1];
    char address[VOX_NETIO_LOCATOR_ADDRESS_LENGTH_MAX + 1];
    // An address of 129 characters is too long. The buffers are not initialised here, so the empty
    // address checked below must have been written by the refused call.
    const std::string longAddress = "udpv4://" + std::string(129, '1');
    EXPECT_FALSE(VOXNetioConfigurator_splitLocatorString(longAddress.c_str(), alias, address));
    EXPECT_STREQ(address, "");
}

// A configurator with UDPv4 (two interfaces, multicast), UDPv6 (one interface) and shared memory.
class NetioConfiguratorTest : public ::testing::Test {
protected:
    // Registers four interface addresses in all: two for UDPv4 and one each for UDPv6 and shared
    // memory. The expected counts in the tests below rest on these numbers, so a change here
    // changes them too.
    void SetUp() override
    {
        cfg_ = VOXNetioConfigurator_new();
        ASSERT_NE(cfg_, nullptr);
        // Static storage keeps the address tables valid after SetUp returns, while the
        // configurator is still in use.
        static const uint8_t v4[2][16] = {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 127, 0, 0, 1},
                                          {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 7}};
        VOXNetioTransportDescription udpv4 {VOX_NETIO_CLASSID_UDPv4, 32, {0}, v4, 2, 1};
        ASSERT_TRUE(VOXNetioConfigurator_registerTransport(cfg_, &udpv4, "builtin.udpv4", nullptr));
        static const uint8_t v6[1][16] = {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}};
        VOXNetioTransportDescription udpv6 {VOX_NETIO_CLASSID_UDPv6, 128, {0}, v6, 1, 1};
        ASSERT_TRUE(VOXNetioConfigurator_registerTransport(cfg_, &udpv6, "builtin.udpv6", nullptr));
        // The interface address begins with the same two octets as the network prefix in the
        // description below; the registration test looks for the first of them in the lookup's
        // output.
        static const uint8_t shm[1][16] = {{0x5a, 0x5a, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
        VOXNetioTransportDescription shmem {VOX_NETIO_CLASSID_SHMEM, 0, {0x5a, 0x5a}, shm, 1, 0};
        ASSERT_TRUE(VOXNetioConfigurator_registerTransport(cfg_, &shmem, "builtin.shmem", nullptr));
    }
    void TearDown() override { VOXNetioConfigurator_delete(cfg_, nullptr); }

    VOXNetioConfigurator *cfg_ = nullptr;
    DAVELocator locators_[DAVE_LOCATOR_LIST_MAX] {};
    // The populate calls append to the list and advance this count, so a test sets it back to 0
    // before a fresh case. gtest builds a new fixture for each test, so it starts at 0 there.
    int32_t count_ = 0;
    int excess_ = 0;
};

// Aliases are compared without regard to case, so "BUILTIN.UDPV4" clashes with the transport from
// SetUp. One registration can carry several aliases separated by commas, and each of them finds
// the transport.
TEST_F(NetioConfiguratorTest, RegistrationRefusesDuplicatesAndEmptyAliases)
{
    VOXNetioTransportDescription other {VOX_NETIO_CLASSID_INTRA, 0, {0}, nullptr, 0, 0};
    EXPECT_FALSE(VOXNetioConfigurator_registerTransport(cfg_, &other, "BUILTIN.UDPV4", nullptr));
    EXPECT_FALSE(VOXNetioConfigurator_registerTransport(cfg_, &other, "", nullptr));
    EXPECT_TRUE(VOXNetioConfigurator_registerTransport(cfg_, &other, "builtin.intra,intra2", nullptr));
    uint8_t network[16];
    EXPECT_EQ(VOXNetioConfigurator_getTransportPluginFromAlias(cfg_, network, "intra2", nullptr)->classId,
              VOX_NETIO_CLASSID_INTRA);
    // Registered as "builtin.shmem": the "builtin." prefix may be left out of a lookup.
    EXPECT_EQ(VOXNetioConfigurator_getTransportPluginFromAlias(cfg_, network, "shmem", nullptr)->classId,
              VOX_NETIO_CLASSID_SHMEM);
    // The lookup also fills in the network address of the transport it found.
    EXPECT_EQ(network[0], 0x5a);
    EXPECT_EQ(VOXNetioConfigurator_getTransportPluginFromAlias(cfg_, network, "tcp", nullptr), nullptr);
}

// A transport is used when both lists admit it, and an empty list admits all: 2 + 1 + 1 = 4
// locators. Two lists with nothing in common succeed with 0 locators, but an alias that is not
// registered fails the call, in either list.
TEST_F(NetioConfiguratorTest, UnicastLocatorsFollowBothAliasLists)
{
    struct Case {
        const char *transports;
        const char *enabled;
        bool ok;
        int32_t count;
    } cases[] = {
        {"", "", true, 4},
        {"udpv4", "", true, 2},
        {"", "builtin.shmem,builtin.udpv6", true, 2},
        {"udpv4", "shmem", true, 0},
        {"tcp", "", false, 0},
        {"", "udpv4,tcp", false, 0},
    };
    for (const Case &c : cases) {
        count_ = 0;
        const int ok = VOXNetioConfigurator_populateUnicastLocators(cfg_, &excess_, &count_, locators_,
                                                                    DAVE_LOCATOR_LIST_MAX, c.transports, 7411,
                                                                    c.enabled, nullptr);
        EXPECT_EQ(ok != 0, c.ok) << c.transports << " / " << c.enabled;
        // In the "udpv4,tcp" case the count must stay 0: the known alias before the unknown one
        // adds nothing.
        EXPECT_EQ(count_, c.count) << c.transports << " / " << c.enabled;
        EXPECT_EQ(excess_, 0);
    }
    count_ = 0;
    ASSERT_TRUE(VOXNetioConfigurator_populateUnicastLocators(cfg_, &excess_, &count_, locators_, DAVE_LOCATOR_LIST_MAX,
                                                             "udpv4", 7411, "", nullptr));
    EXPECT_EQ(locators_[0].kind, VOX_NETIO_CLASSID_UDPv4);
    EXPECT_EQ(locators_[0].port, 7411u);
    // Locators follow the order of the interfaces in the description, so index 1 is the second
    // UDPv4 address.
    EXPECT_EQ(Octets(locators_[1].address, locators_[1].address + 16), ipv4(10, 0, 0, 7));
    // Ports outside 1 to 65535 are refused.
    EXPECT_FALSE(VOXNetioConfigurator_populateUnicastLocators(cfg_, &excess_, &count_, locators_,
                                                              DAVE_LOCATOR_LIST_MAX, "", 65536, "", nullptr));
    // The count is not reset before these calls; a refused port is tested by the result alone.
    EXPECT_FALSE(VOXNetioConfigurator_populateUnicastLocators(cfg_, &excess_, &count_, locators_,
                                                              DAVE_LOCATOR_LIST_MAX, "", 0, "", nullptr));
}

TEST_F(NetioConfiguratorTest, SixteenLocatorLimitRaisesTheExcessFlag)
{
    // Seventeen interfaces on one transport: the list keeps sixteen and reports the rest.
    uint8_t many[17][16] = {};
    for (int i = 0; i < 17; ++i) {
        many[i][12] = 192;
        many[i][13] = 168;
        many[i][15] = static_cast<uint8_t>(i + 1);
    }
    // A configurator of its own, so the transports from SetUp add no locators to the count.
    VOXNetioConfigurator *big = VOXNetioConfigurator_new();
    VOXNetioTransportDescription udpv4 {VOX_NETIO_CLASSID_UDPv4, 32, {0}, many, 17, 1};
    ASSERT_TRUE(VOXNetioConfigurator_registerTransport(big, &udpv4, "builtin.udpv4", nullptr));
    // Running out of room is not a failure: the call still succeeds and reports the loss through
    // the excess flag.
    EXPECT_TRUE(VOXNetioConfigurator_populateUnicastLocators(big, &excess_, &count_, locators_, DAVE_LOCATOR_LIST_MAX,
                                                             "", 7410, "", nullptr));
    EXPECT_EQ(count_, DAVE_LOCATOR_LIST_MAX);
    EXPECT_EQ(excess_, 1);
    // The first sixteen interfaces are kept in order, so index 15 holds the one ending in 15 + 1 =
    // 16 and the seventeenth is dropped.
    EXPECT_EQ(locators_[15].address[15], 16);

    // Exactly sixteen fit without the flag; appending to a list already holding some counts them.
    count_ = 1;
    // One entry is already counted, which leaves 15 places. The new port keeps the added locators
    // different from the entry in slot 0, which has port 7410.
    EXPECT_TRUE(VOXNetioConfigurator_populateUnicastLocators(big, &excess_, &count_, locators_, 16, "", 7412, "",
                                                             nullptr));
    EXPECT_EQ(count_, 16);
    EXPECT_EQ(excess_, 1);
    VOXNetioConfigurator_delete(big, nullptr);
}

// With the multicast options, a unicast address, a transport without multicast or one that is not
// installed is passed over: the call succeeds with 0 locators. With the strict options, an alias
// that is not installed or an address of the wrong family fails the call. Text that is no address
// fails even with the multicast options.
TEST_F(NetioConfiguratorTest, LocatorStringResolutionTable)
{
    const VOXNetioLocatorOptions multicast {1, 0, 1, 0};
    const VOXNetioLocatorOptions strict {0, 0, 0, 0};
    struct Case {
        const char *locator;
        const char *enabled;
        const VOXNetioLocatorOptions *options;
        bool ok;
        int32_t count;
        int32_t kind;
    } cases[] = {
        {"builtin.udpv4://239.255.0.1", "", &multicast, true, 1, VOX_NETIO_CLASSID_UDPv4},
        {"239.255.0.1", "", &multicast, true, 1, VOX_NETIO_CLASSID_UDPv4},
        {"udpv6://[ff02::1]", "", &multicast, true, 1, VOX_NETIO_CLASSID_UDPv6},
        {"udpv4://10.0.0.5", "", &multicast, true, 0, 0},       // not a multicast address
        {"shmem://", "", &strict, true, 1, VOX_NETIO_CLASSID_SHMEM},
        {"shmem://", "", &multicast, true, 0, 0},                // shared memory has no multicast
        {"udpv4://10.0.0.5", "", &strict, true, 1, VOX_NETIO_CLASSID_UDPv4},
        {"udpv4://[ff02::1]", "", &strict, false, 0, 0},         // named transport cannot take it
        {"udpv4://239.255.0.1", "builtin.shmem", &multicast, true, 0, 0},
        {"tcpv4://10.0.0.5", "", &multicast, true, 0, 0},        // not installed, passed over
        {"tcpv4://10.0.0.5", "", &strict, false, 0, 0},
        {"udpv4://not-an-address", "", &multicast, false, 0, 0},
    };
    for (const Case &c : cases) {
        // Each case starts from an empty list, since the call appends.
        count_ = 0;
        const int ok = VOXNetioConfigurator_populateLocatorsFromLocatorString(
                cfg_, &excess_, &count_, locators_, DAVE_LOCATOR_LIST_MAX, c.locator, 7400, c.enabled, c.options,
                nullptr);
        EXPECT_EQ(ok != 0, c.ok) << c.locator;
        // A multicast address gives one locator, not one for each interface: UDPv4 has two
        // interfaces here and the count is still 1.
        EXPECT_EQ(count_, c.count) << c.locator;
        // The array keeps entries from earlier cases, so kind and port mean something only when
        // this case has added a locator.
        if (c.count > 0) {
            EXPECT_EQ(locators_[0].kind, c.kind) << c.locator;
            EXPECT_EQ(locators_[0].port, 7400u) << c.locator;
        }
    }
    // The same address twice gives one locator.
    count_ = 0;
    // With no alias, the installed transports are tried and UDPv4 alone takes this address.
    ASSERT_TRUE(VOXNetioConfigurator_populateLocatorsFromAddressString(cfg_, &excess_, &count_, locators_, 16,
                                                                       "239.255.0.1", 7401, "", "", &multicast,
                                                                       nullptr));
    // Naming the transport leads to the same kind, address and port as before. The count is not
    // reset between the calls, so 1 shows that the second locator was recognised as a duplicate.
    ASSERT_TRUE(VOXNetioConfigurator_populateLocatorsFromAddressString(cfg_, &excess_, &count_, locators_, 16,
                                                                       "239.255.0.1", 7401, "udpv4", "", &multicast,
                                                                       nullptr));
    EXPECT_EQ(count_, 1);
}

// Ids already in the locator are skipped and take no room. The excess flag is raised when a new id
// finds all four places taken.
TEST(NetioLocator, EncapsulationsKeepAtMostFour)
{
    DAVELocator locator {};
    const uint16_t ids[] = {1, 7, 1, 0, 6, 0xC000};
    int excess = 0;
    // Reads the first three ids, 1, 7 and 1; the repeated 1 is skipped, which leaves two.
    VOXNetioLocator_addEncapsulations(&locator, 3, ids, &excess);
    EXPECT_EQ(locator.encapsulationCount, 2);
    EXPECT_EQ(excess, 0);
    // Of the six ids, 1 and 7 are already held, 0 and 6 fill the last two places, and 0xC000 finds
    // no room and sets the flag. Since 0 is stored like the others, the count tells which places
    // are in use, not their values.
    VOXNetioLocator_addEncapsulations(&locator, 6, ids, &excess);
    EXPECT_EQ(locator.encapsulationCount, 4);
    EXPECT_EQ(excess, 1);
    EXPECT_EQ(locator.encapsulations[3], 6);
}

}  // namespace
