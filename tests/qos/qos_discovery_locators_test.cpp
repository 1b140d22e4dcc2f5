// The discovery policy's metatraffic locators and the discovery endpoints' transport settings.
#include <cstring>
#include <string>
#include <vector>

#include "dave/qos/dave_qos_transport.h"
#include "redevadi/qos/dds_c_qos_discovery_locators.h"
#include "test_qos_support.h"
#include "transport_fixture.h"

namespace {

// Holds one discovery policy, one locator list and one alias buffer that all conversions of a test
// share, so a second call in a test starts from what the first one left. The base SetUp runs first
// and the base TearDown last, so the policy lives entirely inside the base fixture's lifetime.
class DiscoveryLocators : public transporttest::TransportFixture {
protected:
    void SetUp() override
    {
        TransportFixture::SetUp();
        DDS_DiscoveryQosPolicy_initialize(&policy_);
    }
    void TearDown() override
    {
        DDS_DiscoveryQosPolicy_finalize(&policy_);
        TransportFixture::TearDown();
    }
    // Replaces the contents of a sequence. An ASSERT in here leaves only this helper, so the
    // calling test carries on after a failed set. The empty case is handled apart because data()
    // of an empty vector may be null.
    void set(DDS_StringSeq *seq, std::vector<const char *> texts)
    {
        if (texts.empty()) {
            ASSERT_TRUE(DDS_StringSeq_set_length(seq, 0));
            return;
        }
        ASSERT_TRUE(DDS_StringSeq_from_string_array(seq, texts.data(), static_cast<DDS_Long>(texts.size())));
    }
    // Renders the last conversion's result for comparison. Only the first count entries are read,
    // so what a longer earlier result left behind them does not matter.
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < list_.count; ++i) {
            out.push_back(text(list_.locators[i]));
        }
        return out;
    }

    DDS_DiscoveryQosPolicy policy_ {};
    DAVELocatorQosPolicy list_ {};
    const DDS_RtpsWellKnownPorts_t ports_ = DDS_INTEROPERABLE_RTPS_WELL_KNOWN_PORTS;
    // Starts with a text no conversion produces, so a call that leaves the buffer alone cannot
    // pass for one that wrote an empty list.
    char aliases_[DDS_TRANSPORT_ALIAS_LIST_SIZE] = "stale";
};

TEST_F(DiscoveryLocators, UnicastAtTheBuiltinPort)
{
    set(&policy_.enabled_transports, {"builtin.udpv4"});
    // Domain 1 and participant index 3 give the RTPS metatraffic unicast port 7400 + 250 * 1 + 10
    // + 2 * 3 = 7666, the same on both UDPv4 addresses.
    ASSERT_EQ(DDS_DiscoveryQosPolicy_to_unicast_locators(&policy_, &list_, DAVE_LOCATOR_LIST_MAX, 1, 3, &ports_,
                                                         configurator_, aliases_, nullptr),
              DDS_RETCODE_OK);
    EXPECT_EQ(texts(), (std::vector<std::string> {"udpv4://127.0.0.1:7666", "udpv4://10.0.0.7:7666"}));
    EXPECT_STREQ(aliases_, "builtin.udpv4");

    // A negative index fails and still hands back an (empty) alias list.
    testsupport::LogCapture log;
    EXPECT_EQ(DDS_DiscoveryQosPolicy_to_unicast_locators(&policy_, &list_, DAVE_LOCATOR_LIST_MAX, 0, -1, &ports_,
                                                         configurator_, aliases_, nullptr),
              DDS_RETCODE_ERROR);
    EXPECT_STREQ(aliases_, "");
    EXPECT_TRUE(log.contains("precondition not met"));
}

TEST_F(DiscoveryLocators, UnicastLimitAndFailures)
{
    addWideTransport();
    set(&policy_.enabled_transports, {"wide.many"});
    {
        testsupport::LogCapture log;
        // The caller's limit of 64 is above what the list can hold, so the conversion must stop at
        // DAVE_LOCATOR_LIST_MAX by itself. The overflow costs a message but not the OK result, and
        // a null alias buffer is accepted.
        ASSERT_EQ(DDS_DiscoveryQosPolicy_to_unicast_locators(&policy_, &list_, 64, 0, 0, &ports_, configurator_,
                                                             nullptr, nullptr),
                  DDS_RETCODE_OK);
        EXPECT_EQ(list_.count, DAVE_LOCATOR_LIST_MAX);
        EXPECT_TRUE(log.contains("too many (> 16) unicast transport locators"));
    }
    set(&policy_.enabled_transports, {"tcpv4"});
    testsupport::LogCapture log;
    EXPECT_EQ(DDS_DiscoveryQosPolicy_to_unicast_locators(&policy_, &list_, 16, 0, 0, &ports_, configurator_, aliases_,
                                                         nullptr),
              DDS_RETCODE_ERROR);
    // Unlike the negative index, a failure to find locators comes after the alias list was
    // written, so the caller still gets the names.
    EXPECT_STREQ(aliases_, "tcpv4");
    EXPECT_TRUE(log.contains("!determine unicast transport locators, transports = \"tcpv4\""));
}

TEST_F(DiscoveryLocators, MulticastPerAddress)
{
    set(&policy_.multicast_receive_addresses, {"builtin.udpv4://239.255.0.1", "builtin.shmem://239.255.0.9",
                                               "239.255.0.2"});
    testsupport::LogCapture log;
    ASSERT_EQ(DDS_DiscoveryQosPolicy_to_multicast_locators(&policy_, &list_, DAVE_LOCATOR_LIST_MAX, 1, &ports_,
                                                           configurator_, aliases_, nullptr),
              DDS_RETCODE_OK);
    // Domain 1 gives the multicast port 7400 + 250 * 1 = 7650. An address without a transport
    // prefix still finds UDPv4, and the shared-memory one is skipped without failing the call.
    EXPECT_EQ(texts(), (std::vector<std::string> {"udpv4://239.255.0.1:7650", "udpv4://239.255.0.2:7650"}));
    EXPECT_TRUE(log.contains("None of the enabled transports can send to multicast peer builtin.shmem://239.255.0.9."));
    EXPECT_STREQ(aliases_, "");

    // Capacity 1: the second address is an excess, which ends the loop with OK.
    log.clear();
    ASSERT_EQ(DDS_DiscoveryQosPolicy_to_multicast_locators(&policy_, &list_, 1, 0, &ports_, configurator_, nullptr,
                                                           nullptr),
              DDS_RETCODE_OK);
    EXPECT_EQ(list_.count, 1);
    // The peer named is the third entry of the sequence: the shared-memory address before it
    // yields no locator and so takes no room.
    EXPECT_TRUE(log.contains("Too many multicast locators (>1) for peer 239.255.0.2"));
}

TEST_F(DiscoveryLocators, DiscoveryEndpointProperties)
{
    set(&policy_.enabled_transports, {"builtin.udpv4", "builtin.shmem"});
    policy_.metatraffic_transport_priority = 12;
    policy_.accept_unknown_peers = DDS_BOOLEAN_FALSE;

    DAVESpdpTransportBaseProperty base {};
    // Set to the opposite of the policy's value, so that the 0 below proves the field was written.
    base.acceptUnknownPeers = 1;
    ASSERT_EQ(DDS_DiscoveryQosPolicy_to_spdp_base_property(&policy_, &base), DDS_RETCODE_OK);
    EXPECT_EQ(base.metatrafficTransportPriority, 12);
    EXPECT_STREQ(base.enabledAliasList, "builtin.udpv4,builtin.shmem");
    EXPECT_EQ(base.acceptUnknownPeers, 0);

    DAVESpdpTransportProperty spdp {};
    spdp.participantProxyReader.transportPriority = -5;
    ASSERT_EQ(DDS_DiscoveryQosPolicy_to_spdp_property(&policy_, &spdp), DDS_RETCODE_OK);
    EXPECT_EQ(spdp.participantStateWriter.transportPriority, 12);
    EXPECT_EQ(spdp.participantProxyReader.transportPriority, -5);  // not the reader's to take
    EXPECT_STREQ(spdp.participantProxyReader.aliasList, "builtin.udpv4,builtin.shmem");

    DAVESedpTransportProperty sedp {};
    ASSERT_EQ(DDS_DiscoveryQosPolicy_to_sedp_property(&policy_, &sedp), DDS_RETCODE_OK);
    // One policy priority and one alias list go to all four endpoints, readers and writers alike.
    for (const DAVEDiscoveryEndpointTransport *e :
         {&sedp.publicationReader, &sedp.subscriptionReader, &sedp.publicationWriter, &sedp.subscriptionWriter}) {
        EXPECT_EQ(e->transportPriority, 12);
        EXPECT_STREQ(e->aliasList, "builtin.udpv4,builtin.shmem");
    }

    // Aliases that do not fit: every conversion fails, the endpoint-discovery priorities stay unset.
    const std::string longAlias(128, 'x');
    set(&policy_.enabled_transports, {longAlias.c_str()});
    DAVESedpTransportProperty untouched {};
    testsupport::LogCapture log;
    // The codes differ between the conversions, ERROR here and OUT_OF_RESOURCES in the next two,
    // so callers should compare with OK and not with one failure code.
    EXPECT_EQ(DDS_DiscoveryQosPolicy_to_spdp_base_property(&policy_, &base), DDS_RETCODE_ERROR);
    EXPECT_EQ(DDS_DiscoveryQosPolicy_to_spdp_property(&policy_, &spdp), DDS_RETCODE_OUT_OF_RESOURCES);
    EXPECT_EQ(DDS_DiscoveryQosPolicy_to_sedp_property(&policy_, &untouched), DDS_RETCODE_OUT_OF_RESOURCES);
    EXPECT_EQ(untouched.subscriptionWriter.transportPriority, 0);
    EXPECT_EQ(log.count("!determine enabled transport plugins"), 3u);
}

}  // namespace
