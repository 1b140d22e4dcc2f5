// Peer descriptors checked for add_peer/remove_peer, and the largest participant index of the
// well-known ports.
#include <gtest/gtest.h>

#include "domain/dds_c_domain_participant_peers_impl.h"
#include "test_support.h"

// Runs table cases and single calls against two functions of the peers implementation: one works
// out the largest participant index that a set of RTPS ports allows, the other parses and checks a
// peer descriptor. The index test feeds each port record through the first and compares the
// result, and for rejected records also the logged reason. The descriptor test reuses one output
// record, so its fields are inspected right after the successful call, before the failing ones.
TEST(ParticipantPeers, LargestParticipantIndexOfThePorts)
{
    struct Case {
        DDS_RtpsWellKnownPorts_t ports;
        DDS_Long expected;
        const char *message;
    };
    const Case cases[] = {
            {{7400, 250, 2, 0, 10, 1, 11}, 119, nullptr},
            {{7400, 10, 1000, 2, 0, 1, 3}, 57, nullptr},
            {{65535, 250, 2, 0, 10, 1, 11}, -1, "port_base (65535) must be less than 65535"},
            {{65000, 2, 600, 0, 10, 1, 11}, -1, "participant_id_gain (600) must be less than"},
    };
    for (const Case &c : cases) {
        testsupport::LogCapture log;
        EXPECT_EQ(c.expected, DDS_DomainParticipantPresentation_get_max_participant_indexI(&c.ports));
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message)) << log.joined();
        }
    }
}

TEST(ParticipantPeers, DescriptorsAreCheckedBeforeTheCore)
{
    const DDS_RtpsWellKnownPorts_t ports = DDS_INTEROPERABLE_RTPS_WELL_KNOWN_PORTS;
    DDS_DiscoveryPeerDescriptor parsed{};
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantDiscovery_check_peer("[0-2]@127.0.0.1", &ports, 0, &parsed));
    EXPECT_EQ(DDS_DISCOVERY_PEER_DESCRIPTOR_KIND_PARTICIPANT, parsed.kind);
    EXPECT_EQ(0, parsed.participant_index_min);
    EXPECT_EQ(2, parsed.participant_index_max);
    EXPECT_STREQ("127.0.0.1", parsed.locator);

    testsupport::LogCapture log;
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_DomainParticipantDiscovery_check_peer("", &ports, 0, &parsed));
    EXPECT_TRUE(log.contains("peer descriptor"));
    // A domain whose unicast ports do not fit.
    log.clear();
    // With the standard domain gain of 250, domain 10000000 alone adds 2500000000, past the 31-bit
    // maximum of 2147483647, although the descriptor itself is well formed.
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_DomainParticipantDiscovery_check_peer("[0-1]@127.0.0.1", &ports, 10000000, &parsed));
    EXPECT_TRUE(log.contains("wire_protocol.rtps_well_known_ports"));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipantDiscovery_check_peer(nullptr, &ports, 0, &parsed));
}
