// Participants on loopback and what their discovery settings decide: which remote participants
// they accept (peers only, the domain tag), which peers they reach (RTPS peer descriptors, host
// names), and what a remote participant learns of them (propagated properties, role name,
// partitions). Every test runs in a network namespace of its own.
#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "redevadi.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;

constexpr DDS_Long kDomain = 5;
// The metatraffic unicast port of participant index 0 in kDomain (interoperable well-known ports).
constexpr int kIndex0MetatrafficPort = 7400 + 250 * kDomain + 10;

struct Settings {
    const char *name = "";
    DDS_Long index = -1;
    std::vector<std::string> peers{"127.0.0.1"};
    bool acceptUnknownPeers = true;
    const char *domainTag = nullptr;
    std::function<void(DDS_DomainParticipantQos &)> more;
};

class DiscoverySettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory_, nullptr);
    }
    void TearDown() override
    {
        for (DDS_DomainParticipant *participant : participants_) {
            EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_contained_entities(participant));
            EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory_, participant));
        }
    }

    DDS_DomainParticipant *create(const Settings &s)
    {
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos));
        DDS_StringSeq_set_length(&qos.discovery.multicast_receive_addresses, 0);
        DDS_StringSeq_ensure_length(&qos.discovery.initial_peers, static_cast<DDS_Long>(s.peers.size()),
                                    static_cast<DDS_Long>(s.peers.size()));
        for (std::size_t i = 0; i < s.peers.size(); ++i) {
            DDS_String_replace(DDS_StringSeq_get_reference(&qos.discovery.initial_peers, static_cast<DDS_Long>(i)),
                               s.peers[i].c_str());
        }
        qos.discovery.accept_unknown_peers = s.acceptUnknownPeers ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        qos.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
        qos.wire_protocol.participant_id = s.index;
        qos.discovery_config.participant_liveliness_assert_period = DDS_Duration_t{0, 200000000};
        DDS_String_replace(&qos.participant_name.name, s.name);
        if (s.domainTag != nullptr) {
            DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.domain_participant.domain_tag", s.domainTag,
                                                     DDS_BOOLEAN_FALSE);
        }
        if (s.more) {
            s.more(qos);
        }
        DDS_DomainParticipant *participant =
                DDS_DomainParticipantFactory_create_participant(factory_, kDomain, &qos, nullptr, DDS_STATUS_MASK_NONE);
        DDS_DomainParticipantQos_finalize(&qos);
        if (participant != nullptr) {
            participants_.push_back(participant);
        }
        return participant;
    }

    /* The names of the participants `self` discovered. */
    static std::vector<std::string> discovered(DDS_DomainParticipant *self)
    {
        std::vector<std::string> names;
        DDS_InstanceHandleSeq handles = DDS_SEQUENCE_INITIALIZER;
        if (DDS_DomainParticipant_get_discovered_participants(self, &handles) == DDS_RETCODE_OK) {
            for (DDS_Long i = 0; i < DDS_InstanceHandleSeq_get_length(&handles); ++i) {
                DDS_ParticipantBuiltinTopicData data;
                DDS_ParticipantBuiltinTopicData_initialize(&data);
                if (DDS_DomainParticipant_get_discovered_participant_data(
                            self, &data, DDS_InstanceHandleSeq_get_reference(&handles, i)) == DDS_RETCODE_OK) {
                    names.emplace_back(data.participant_name.name != nullptr ? data.participant_name.name : "");
                }
                DDS_ParticipantBuiltinTopicData_finalize(&data);
            }
        }
        DDS_InstanceHandleSeq_finalize(&handles);
        return names;
    }

    static bool hasDiscovered(DDS_DomainParticipant *self, const std::string &name)
    {
        const std::vector<std::string> names = discovered(self);
        return std::find(names.begin(), names.end(), name) != names.end();
    }

    /* What `self` learnt of the participant named `name` (false when it has not found it). */
    static bool dataOf(DDS_DomainParticipant *self, const std::string &name, DDS_ParticipantBuiltinTopicData *out)
    {
        DDS_InstanceHandleSeq handles = DDS_SEQUENCE_INITIALIZER;
        bool found = false;
        if (DDS_DomainParticipant_get_discovered_participants(self, &handles) == DDS_RETCODE_OK) {
            for (DDS_Long i = 0; i < DDS_InstanceHandleSeq_get_length(&handles) && !found; ++i) {
                found = DDS_DomainParticipant_get_discovered_participant_data(
                                self, out, DDS_InstanceHandleSeq_get_reference(&handles, i)) == DDS_RETCODE_OK &&
                        out->participant_name.name != nullptr && name == out->participant_name.name;
            }
        }
        DDS_InstanceHandleSeq_finalize(&handles);
        return found;
    }

    DDS_DomainParticipantFactory *factory_ = nullptr;
    std::vector<DDS_DomainParticipant *> participants_;
};

// With accept_unknown_peers FALSE a participant takes only the participants whose announced
// locators are among its peers: one at an index the peer list covers, not one beyond it.
TEST_F(DiscoverySettings, APeersOnlyParticipantIgnoresParticipantsOutsideItsPeers)
{
    // Loopback only, on any machine: a participant on a host with other interfaces up announces
    // their addresses, which are not among A's peers.
    const auto loopbackOnly = [](DDS_DomainParticipantQos &qos) {
        DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.transport.UDPv4.builtin.parent.allow_interfaces",
                                                 "127.0.0.1", DDS_BOOLEAN_FALSE);
    };
    Settings a;
    a.more = loopbackOnly;
    a.name = "A";
    a.index = 0;
    a.peers = {"1@127.0.0.1"};  // indexes 0 and 1
    a.acceptUnknownPeers = false;
    DDS_DomainParticipant *pa = create(a);
    ASSERT_NE(pa, nullptr);
    Settings known;
    known.name = "known";
    known.index = 1;
    known.more = loopbackOnly;
    ASSERT_NE(create(known), nullptr);
    Settings stranger;
    stranger.name = "stranger";
    stranger.index = 3;
    stranger.more = loopbackOnly;
    DDS_DomainParticipant *ps = create(stranger);
    ASSERT_NE(ps, nullptr);

    ASSERT_TRUE(testsupport::waitUntil([&] { return hasDiscovered(pa, "known"); }, 20s));
    // The stranger announced itself to A as often as the known one did.
    std::this_thread::sleep_for(1s);
    EXPECT_FALSE(hasDiscovered(pa, "stranger"));
    // Once it is a peer, it is taken.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_add_peer(pa, "[3-3]@127.0.0.1"));
    EXPECT_TRUE(testsupport::waitUntil([&] { return hasDiscovered(pa, "stranger"); }, 20s));
}

// An RTPS peer descriptor names the port the peer receives discovery on: from the initial peers
// and through add_peer the participant reaches a peer at another index there.
TEST_F(DiscoverySettings, RtpsPeerDescriptorsReachThePeerAtItsPort)
{
    const std::string rtpsPeer = "rtps@udpv4://127.0.0.1:" + std::to_string(kIndex0MetatrafficPort);
    Settings a;
    a.name = "A";
    a.index = 0;
    a.peers = {};
    DDS_DomainParticipant *pa = create(a);
    ASSERT_NE(pa, nullptr);
    Settings b;
    b.name = "B";
    b.index = 2;
    b.peers = {rtpsPeer};
    ASSERT_NE(create(b), nullptr);
    EXPECT_TRUE(testsupport::waitUntil([&] { return hasDiscovered(pa, "B"); }, 20s));

    Settings c;
    c.name = "C";
    c.index = 3;
    c.peers = {};
    DDS_DomainParticipant *pc = create(c);
    ASSERT_NE(pc, nullptr);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_add_peer(pc, ("rtps@127.0.0.1:" +
                                                                  std::to_string(kIndex0MetatrafficPort)).c_str()));
    EXPECT_TRUE(testsupport::waitUntil([&] { return hasDiscovered(pa, "C") && hasDiscovered(pc, "A"); }, 20s));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_remove_peer(pc, ("rtps@127.0.0.1:" +
                                                                     std::to_string(kIndex0MetatrafficPort)).c_str()));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipant_add_peer(pc, "rtps@127.0.0.1"));
}

// Without an active DNS tracker a host name that does not resolve is refused: nothing would
// ever resolve it again. With a finite polling period the tracker keeps trying.
TEST_F(DiscoverySettings, AnUnresolvableHostNameNeedsTheDnsTracker)
{
    Settings a;
    a.name = "A";
    a.peers = {};
    DDS_DomainParticipant *pa = create(a);
    ASSERT_NE(pa, nullptr);
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_DomainParticipant_add_peer(pa, "no-such-host.invalid"));
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_DomainParticipant_add_peer(pa, "2@udpv4://no-such-host.invalid"));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_add_peer(pa, "localhost"));
    const DDS_Duration_t period{5, 0};
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_set_dns_tracker_polling_period(pa, &period));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_add_peer(pa, "no-such-host.invalid"));
}

// Participants discover each other only under the same domain tag (none matching none).
TEST_F(DiscoverySettings, OnlyParticipantsOfTheSameDomainTagDiscoverEachOther)
{
    Settings red;
    red.name = "red";
    red.domainTag = "red";
    DDS_DomainParticipant *pr = create(red);
    ASSERT_NE(pr, nullptr);
    Settings red2 = red;
    red2.name = "red2";
    ASSERT_NE(create(red2), nullptr);
    Settings blue = red;
    blue.name = "blue";
    blue.domainTag = "blue";
    ASSERT_NE(create(blue), nullptr);
    Settings none;
    none.name = "none";
    DDS_DomainParticipant *pn = create(none);
    ASSERT_NE(pn, nullptr);
    Settings none2;
    none2.name = "none2";
    ASSERT_NE(create(none2), nullptr);

    ASSERT_TRUE(testsupport::waitUntil([&] { return hasDiscovered(pr, "red2") && hasDiscovered(pn, "none2"); },
                                       20s));
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(std::vector<std::string>{"red2"}, discovered(pr));
    EXPECT_EQ(std::vector<std::string>{"none2"}, discovered(pn));
}

// A remote participant learns the properties marked to propagate (the system information among
// them, the others not), the role name and the partitions.
TEST_F(DiscoverySettings, ARemoteParticipantLearnsPropagatedPropertiesRoleNameAndPartitions)
{
    Settings a;
    a.name = "A";
    a.more = [](DDS_DomainParticipantQos &qos) {
        DDS_PropertyQosPolicyHelper_add_property(&qos.property, "test.shown", "yes", DDS_BOOLEAN_TRUE);
        DDS_PropertyQosPolicyHelper_add_property(&qos.property, "test.hidden", "no", DDS_BOOLEAN_FALSE);
        DDS_String_replace(&qos.participant_name.role_name, "the-role");
        DDS_StringSeq_ensure_length(&qos.partition.name, 2, 2);
        DDS_String_replace(DDS_StringSeq_get_reference(&qos.partition.name, 0), "p1");
        DDS_String_replace(DDS_StringSeq_get_reference(&qos.partition.name, 1), "p2");
    };
    ASSERT_NE(create(a), nullptr);
    Settings b;
    b.name = "B";
    DDS_DomainParticipant *pb = create(b);
    ASSERT_NE(pb, nullptr);

    DDS_ParticipantBuiltinTopicData data;
    DDS_ParticipantBuiltinTopicData_initialize(&data);
    ASSERT_TRUE(testsupport::waitUntil([&] { return dataOf(pb, "A", &data); }, 20s));
    std::map<std::string, std::string> properties;
    for (DDS_Long i = 0; i < DDS_PropertySeq_get_length(&data.property.value); ++i) {
        const DDS_Property_t *p = DDS_PropertySeq_get_reference(&data.property.value, i);
        properties[p->name != nullptr ? p->name : ""] = p->value != nullptr ? p->value : "";
    }
    EXPECT_EQ("yes", properties["test.shown"]);
    EXPECT_EQ(0u, properties.count("test.hidden"));
    EXPECT_EQ(1u, properties.count("dds.sys_info.hostname"));
    ASSERT_NE(data.participant_name.role_name, nullptr);
    EXPECT_STREQ("the-role", data.participant_name.role_name);
    ASSERT_EQ(2, DDS_StringSeq_get_length(&data.partition.name));
    EXPECT_STREQ("p1", DDS_StringSeq_get(&data.partition.name, 0));
    EXPECT_STREQ("p2", DDS_StringSeq_get(&data.partition.name, 1));
    DDS_ParticipantBuiltinTopicData_finalize(&data);
}

}  // namespace

namespace {

// enable_endpoint_discovery FALSE: the participant still finds the others, but learns none of
// their writers, so its reader matches no remote writer; TRUE: they match.
TEST_F(DiscoverySettings, EndpointDiscoveryCanBeSwitchedOff)
{
    for (const bool endpointDiscovery : {true, false}) {
        SCOPED_TRACE(endpointDiscovery ? "on" : "off");
        Settings a;
        a.name = endpointDiscovery ? "A-on" : "A-off";
        a.more = [endpointDiscovery](DDS_DomainParticipantQos &qos) {
            qos.discovery.enable_endpoint_discovery = endpointDiscovery ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        };
        DDS_DomainParticipant *pa = create(a);
        ASSERT_NE(pa, nullptr);
        Settings b;
        b.name = endpointDiscovery ? "B-on" : "B-off";
        DDS_DomainParticipant *pb = create(b);
        ASSERT_NE(pb, nullptr);
        ASSERT_TRUE(testsupport::waitUntil([&] { return hasDiscovered(pa, b.name) && hasDiscovered(pb, a.name); }, 20s));

        DDS_Topic *ta = DDS_DomainParticipant_create_topic(pa, "Switched", DDS_StringTYPENAME, &DDS_TOPIC_QOS_DEFAULT,
                                                           nullptr, DDS_STATUS_MASK_NONE);
        DDS_Topic *tb = DDS_DomainParticipant_create_topic(pb, "Switched", DDS_StringTYPENAME, &DDS_TOPIC_QOS_DEFAULT,
                                                           nullptr, DDS_STATUS_MASK_NONE);
        ASSERT_NE(ta, nullptr);
        ASSERT_NE(tb, nullptr);
        DDS_DataReader *reader = DDS_DomainParticipant_create_datareader(
                pa, DDS_Topic_as_topicdescription(ta), &DDS_DATAREADER_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
        DDS_DataWriter *writer = DDS_DomainParticipant_create_datawriter(pb, tb, &DDS_DATAWRITER_QOS_DEFAULT, nullptr,
                                                                         DDS_STATUS_MASK_NONE);
        ASSERT_NE(reader, nullptr);
        ASSERT_NE(writer, nullptr);
        auto readerMatched = [reader] {
            DDS_SubscriptionMatchedStatus status;
            DDS_SubscriptionMatchedStatus_initialize(&status);
            return DDS_DataReader_get_subscription_matched_status(reader, &status) == DDS_RETCODE_OK &&
                   status.current_count > 0;
        };
        if (endpointDiscovery) {
            EXPECT_TRUE(testsupport::waitUntil(readerMatched, 20s));
        } else {
            // The writer was announced to A as it would have been with endpoint discovery on.
            std::this_thread::sleep_for(1s);
            EXPECT_FALSE(readerMatched());
        }
    }
}

}  // namespace
