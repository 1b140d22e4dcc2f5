// What a participant announces, as a Cyclone DDS peer sees it: the domain tag (the peer and we
// discover each other only under the same tag) and the properties marked to propagate.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "interop_peer_process.h"
#include "redevadi.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;

constexpr int kTimeout = 30;

/* A participant on domain 0 that finds the peers on loopback, with the domain tag (when not
 * NULL) and the properties given (name, value, propagate). */
DDS_DomainParticipant *createTagged(DDS_DomainParticipantFactory *factory, const char *tag)
{
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_DomainParticipant *participant = nullptr;
    if (DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos) == DDS_RETCODE_OK &&
        DDS_StringSeq_ensure_length(&qos.discovery.initial_peers, 1, 1)) {
        DDS_String_replace(DDS_StringSeq_get_reference(&qos.discovery.initial_peers, 0), "127.0.0.1");
        DDS_String_replace(&qos.participant_name.name, "redevadi-settings");
        if (tag != nullptr) {
            DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.domain_participant.domain_tag", tag,
                                                     DDS_BOOLEAN_FALSE);
        }
        DDS_PropertyQosPolicyHelper_add_property(&qos.property, "interop.shown", "yes", DDS_BOOLEAN_TRUE);
        DDS_PropertyQosPolicyHelper_add_property(&qos.property, "interop.hidden", "no", DDS_BOOLEAN_FALSE);
        participant = DDS_DomainParticipantFactory_create_participant(factory, 0, &qos, nullptr, 0);
    }
    DDS_DomainParticipantQos_finalize(&qos);
    return participant;
}

/* Whether the participant discovered a remote participant and one of its writers: the writer is
 * announced to us only once the peer has discovered us as well. */
bool discoveredBothWays(DDS_DomainParticipant *participant)
{
    DDS_InstanceHandleSeq participants = DDS_SEQUENCE_INITIALIZER;
    DDS_InstanceHandleSeq publications = DDS_SEQUENCE_INITIALIZER;
    const bool found =
            DDS_DomainParticipant_get_discovered_participants(participant, &participants) == DDS_RETCODE_OK &&
            DDS_InstanceHandleSeq_get_length(&participants) > 0 &&
            DDS_DomainParticipant_get_publications(participant, &publications, DDS_BOOLEAN_FALSE) == DDS_RETCODE_OK &&
            DDS_InstanceHandleSeq_get_length(&publications) > 0;
    DDS_InstanceHandleSeq_finalize(&participants);
    DDS_InstanceHandleSeq_finalize(&publications);
    return found;
}

bool discoveredAny(DDS_DomainParticipant *participant)
{
    DDS_InstanceHandleSeq participants = DDS_SEQUENCE_INITIALIZER;
    const bool found =
            DDS_DomainParticipant_get_discovered_participants(participant, &participants) == DDS_RETCODE_OK &&
            DDS_InstanceHandleSeq_get_length(&participants) > 0;
    DDS_InstanceHandleSeq_finalize(&participants);
    return found;
}

// The peer under the same tag and we find each other; under another tag, or with none, neither
// finds the other.
TEST(InteropParticipantSettings, TheDomainTagDecidesWhoDiscoversWhom)
{
#ifndef REDEVADI_CYCLONE_PEER
    GTEST_SKIP() << "peer not built (Cyclone DDS is not installed)";
#else
    const std::string path = REDEVADI_CYCLONE_PEER;
    if (const std::string why = interoptest::preparePeerTest(path); !why.empty()) {
        GTEST_SKIP() << why;
    }
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    struct Case {
        const char *ours;
        const char *peers;
        bool found;
    };
    const Case cases[] = {{"red", "red", true}, {"red", "blue", false}, {"red", nullptr, false},
                          {nullptr, "red", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("ours ") + (c.ours != nullptr ? c.ours : "(none)") + ", peer's " +
                     (c.peers != nullptr ? c.peers : "(none)"));
        DDS_DomainParticipant *participant = createTagged(factory, c.ours);
        ASSERT_NE(participant, nullptr);
        const std::string tag = c.peers != nullptr ? std::string("<Tag>") + c.peers + "</Tag>" : std::string();
        setenv("CYCLONEDDS_URI",
               ("<Discovery>" + tag + "<Peers><Peer address=\"127.0.0.1\"/></Peers></Discovery>").c_str(), 1);
        interoptest::PeerProcess peer(path, {"announce", "0", "8", std::to_string(kTimeout)}, true);
        interoptest::pointPeersAtLoopback();
        ASSERT_TRUE(peer.started());
        ASSERT_TRUE(peer.waitExactLine("ready", std::chrono::seconds(kTimeout)));
        if (c.found) {
            EXPECT_TRUE(testsupport::waitUntil([&] { return discoveredBothWays(participant); }, 6s, 10ms));
        } else {
            EXPECT_FALSE(testsupport::waitUntil([&] { return discoveredAny(participant); }, 3s, 10ms));
        }
        (void) peer.finish(std::chrono::milliseconds(1));  // killed: it would hold on for seconds
        EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participant), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
    }
#endif
}

// The peer reads the properties marked to propagate (the system information among them) and not
// the others.
TEST(InteropParticipantSettings, ThePeerReadsThePropagatedProperties)
{
#ifndef REDEVADI_CYCLONE_PEER
    GTEST_SKIP() << "peer not built (Cyclone DDS is not installed)";
#else
    const std::string path = REDEVADI_CYCLONE_PEER;
    if (const std::string why = interoptest::preparePeerTest(path); !why.empty()) {
        GTEST_SKIP() << why;
    }
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipant *participant = createTagged(factory, nullptr);
    ASSERT_NE(participant, nullptr);
    interoptest::PeerProcess peer(path, {"participants", "0", "interop.shown", std::to_string(kTimeout)}, true);
    ASSERT_TRUE(peer.started());
    const std::string line = peer.waitLine("participant redevadi-settings", std::chrono::seconds(kTimeout));
    EXPECT_NE(line.find(" interop.shown=yes"), std::string::npos) << peer.output();
    EXPECT_EQ(line.find("interop.hidden"), std::string::npos) << line;
    EXPECT_NE(line.find(" dds.sys_info.hostname="), std::string::npos) << line;
    EXPECT_EQ(peer.finish(std::chrono::seconds(kTimeout)), 0) << peer.output();
    EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participant), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
#endif
}

// The peer reads the time-based filter of our reader of a content-filtered topic (the subscription
// carries the content filter property too, which the peer has no way to show: reading the
// subscription whole says that it takes it).
TEST(InteropParticipantSettings, ThePeerReadsAReadersTimeBasedFilter)
{
#ifndef REDEVADI_CYCLONE_PEER
    GTEST_SKIP() << "peer not built (Cyclone DDS is not installed)";
#else
    const std::string path = REDEVADI_CYCLONE_PEER;
    if (const std::string why = interoptest::preparePeerTest(path); !why.empty()) {
        GTEST_SKIP() << why;
    }
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipant *participant = createTagged(factory, nullptr);
    ASSERT_NE(participant, nullptr);
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant, "filtered_topic", DDS_StringTYPENAME,
                                                          &DDS_TOPIC_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(topic, nullptr);
    DDS_StringSeq parameters = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&parameters, 1, 1));
    *DDS_StringSeq_get_reference(&parameters, 0) = DDS_String_dup("'a*'");
    DDS_ContentFilteredTopic *filtered = DDS_DomainParticipant_create_contentfilteredtopic(
            participant, "filtered_a", topic, "value MATCH %0", &parameters);
    DDS_StringSeq_finalize(&parameters);
    ASSERT_NE(filtered, nullptr);
    DDS_DataReaderQos qos;
    DDS_DataReaderQos_initialize(&qos);
    ASSERT_EQ(DDS_DomainParticipant_get_default_datareader_qos(participant, &qos), DDS_RETCODE_OK);
    qos.time_based_filter.minimum_separation = DDS_Duration_t{0, 250000000};
    interoptest::PeerProcess peer(path, {"subscriptions", "0", "filtered_topic", std::to_string(kTimeout)}, true);
    ASSERT_TRUE(peer.started());
    ASSERT_TRUE(peer.waitExactLine("ready", std::chrono::seconds(kTimeout)));
    DDS_DataReader *reader = DDS_DomainParticipant_create_datareader(
            participant, DDS_ContentFilteredTopic_as_topicdescription(filtered), &qos, nullptr, 0);
    DDS_DataReaderQos_finalize(&qos);
    ASSERT_NE(reader, nullptr);
    const std::string line = peer.waitLine("subscription tbf=", std::chrono::seconds(kTimeout));
    EXPECT_NE(line.find("tbf=250000000"), std::string::npos) << peer.output();
    EXPECT_EQ(peer.finish(std::chrono::seconds(kTimeout)), 0) << peer.output();
    EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participant), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
#endif
}

}  // namespace
