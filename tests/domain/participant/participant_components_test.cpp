// Components of a real participant: peers added and removed at run time, the builtin transport
// records read and replaced before enabling, and the flow controllers every participant has.
// Every test runs in a network namespace of its own.
#include <gtest/gtest.h>

#include "redevadi.h"
#include "domain/dds_c_domain_participant_peers_impl.h"
#include "domain/dds_c_domain_participant_record.h"
#include "test_support.h"

namespace {

using testsupport::waitUntil;

class ParticipantComponents : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory_, nullptr);
        ASSERT_EQ(DDS_DomainParticipantQos_initialize(&qos_), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos_), DDS_RETCODE_OK);
        // No initial peers and no multicast: participants find each other only through added peers.
        ASSERT_TRUE(DDS_StringSeq_set_length(&qos_.discovery.initial_peers, 0));
        ASSERT_TRUE(DDS_StringSeq_set_length(&qos_.discovery.multicast_receive_addresses, 0));
        qos_.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
    }
    void TearDown() override { DDS_DomainParticipantQos_finalize(&qos_); }

    DDS_DomainParticipantFactory *factory_ = nullptr;
    DDS_DomainParticipantQos qos_;
};

}  // namespace

TEST_F(ParticipantComponents, AddPeerReachesAParticipantAndRemovePeerForgetsIt)
{
    // Loopback only, on any machine: a participant on a host with other interfaces up receives on
    // those and announces their addresses, and a peer at 127.0.0.1 would then reach nobody.
    ASSERT_EQ(DDS_RETCODE_OK,
              DDS_PropertyQosPolicyHelper_add_property(&qos_.property, "dds.transport.UDPv4.builtin.parent.allow_interfaces",
                                                       "127.0.0.1", DDS_BOOLEAN_FALSE));
    DDS_DomainParticipant *a = DDS_DomainParticipantFactory_create_participant(factory_, 3, &qos_, nullptr, DDS_STATUS_MASK_NONE);
    // b announces itself once at start and then only when it discovers a (it answers at once), so
    // no announcement of b is under way while a removes the peer: a participant that keeps
    // announcing itself to a is rediscovered, and the test could not tell that from a removal that
    // forgot nothing.
    qos_.discovery_config.initial_participant_announcements = 1;
    qos_.discovery_config.participant_liveliness_assert_period = DDS_Duration_t{600, 0};
    qos_.discovery_config.participant_liveliness_lease_duration = DDS_Duration_t{1200, 0};
    DDS_DomainParticipant *b = DDS_DomainParticipantFactory_create_participant(factory_, 3, &qos_, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(0, DDS_DomainParticipant_get_discovered_participant_countI(a));

    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_add_peer(a, "[0-4]@127.0.0.1"));
    EXPECT_TRUE(waitUntil([&] {
        return DDS_DomainParticipant_get_discovered_participant_countI(a) == 1 &&
               DDS_DomainParticipant_get_discovered_participant_countI(b) == 1;
    }));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_remove_peer(a, "[0-4]@127.0.0.1"));
    EXPECT_TRUE(waitUntil([&] { return DDS_DomainParticipant_get_discovered_participant_countI(a) == 0; }));

    {
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipant_add_peer(a, ""));
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipant_add_peer(a, nullptr));
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipant_remove_peer(nullptr, "127.0.0.1"));
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipant_add_peer(a, "x@127.0.0.1"));
        EXPECT_TRUE(log.contains("peer descriptor"));
    }
    // A range whose highest index is below its lowest reaches nobody, and is no error.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_add_peer(a, "[9-1]@127.0.0.1"));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory_, b));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory_, a));
}

TEST_F(ParticipantComponents, BuiltinTransportRecordsAreReplacedBeforeEnabling)
{
    DDS_DomainParticipant *p =
            DDS_DomainParticipantFactory_create_participant_disabled(factory_, 4, &qos_, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(p, nullptr);
    {
        testsupport::LogCapture log;  // a peer of a participant not yet enabled
        EXPECT_EQ(DDS_RETCODE_NOT_ENABLED, DDS_DomainParticipant_add_peer(p, "127.0.0.1"));
    }
    KOVA_Transport_UDP_Property_t udp{};
    udp.parent.classid = KOVA_TRANSPORT_CLASSID_UDPv4;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_builtin_transport_property(p, DDS_TRANSPORTBUILTIN_UDPv4, &udp));
    udp.parent.message_size_max = 8192;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_set_builtin_transport_property(p, DDS_TRANSPORTBUILTIN_UDPv4, &udp));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_Entity_enable(reinterpret_cast<DDS_Entity *>(p)));
    KOVA_Transport_UDP_Property_t read{};
    read.parent.classid = KOVA_TRANSPORT_CLASSID_UDPv4;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_builtin_transport_property(p, DDS_TRANSPORTBUILTIN_UDPv4, &read));
    EXPECT_EQ(8192, read.parent.message_size_max);
    {
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET,
                  DDS_DomainParticipant_set_builtin_transport_property(p, DDS_TRANSPORTBUILTIN_UDPv4, &udp));
    }
    // Every participant has the builtin flow controllers.
    EXPECT_NE(nullptr, DDS_DomainParticipant_lookup_flowcontroller(p, DDS_DEFAULT_FLOW_CONTROLLER_NAME));
    EXPECT_NE(nullptr, DDS_DomainParticipant_lookup_flowcontroller(p, DDS_ON_DEMAND_FLOW_CONTROLLER_NAME));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory_, p));
}
