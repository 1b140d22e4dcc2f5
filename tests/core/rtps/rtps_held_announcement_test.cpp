/* Endpoint announcements that reach a participant from a peer it knows before its builtin readers
 * are matched with that peer (the peer is not proven yet) are kept and taken once they are. */
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "rtps/discovery/disc_data.h"
#include "rtps/rtps_message.h"
#include "rtps/rtps_participant.h"
#include "rtps_loopback_config.h"
#include "rtps_played_peer.h"
#include "test_support.h"

using namespace vox;
using namespace vox::rtps;
using namespace std::chrono_literals;

namespace held_announcement_test {

/* The probe a participant sends a peer it does not know to be real: a heartbeat of its
 * participant-message writer. */
class ProbeSeen : public SubmessageVisitor {
public:
    void onHeartbeat(const ReceiveContext &, const HeartbeatSubmessage &m) override
    {
        if (m.writerId == kEntityIdParticipantMessageWriter) {
            seen = true;
            last = m.lastSn;
        }
    }
    bool seen = false;
    SequenceNumber last = 0;
};

}  // namespace held_announcement_test

/* A peer's publication announcement comes, in order, before the peer shows it receives what the
 * participant sends (the datagram names no destination): the participant keeps it and knows the
 * publication once the peer acknowledges its probe and its writer heartbeats, without asking for
 * it again (the peer plays a writer that never repeats a change). */
TEST(ParticipantDiscovery, AnAnnouncementArrivingBeforeItsParticipantIsMatchedIsTakenOnceItIs)
{
    ParticipantConfig c = testsupport::isolatedParticipantConfig();
    auto participant = Participant::create(c);
    ASSERT_NE(nullptr, participant);
    ASSERT_FALSE(participant->metatrafficUnicastLocators().empty());
    const netio::Locator ours = participant->metatrafficUnicastLocators().front();

    GuidPrefix newcomer{};
    newcomer.fill(0x63);
    const testsupport::PlayedPeer peer(
            newcomer, c.domainId,
            disc::kBuiltinParticipantAnnouncer | disc::kBuiltinParticipantDetector | disc::kBuiltinPublicationsAnnouncer |
                    disc::kBuiltinPublicationsDetector | disc::kBuiltinSubscriptionsAnnouncer |
                    disc::kBuiltinSubscriptionsDetector | disc::kBuiltinParticipantMessageWriter |
                    disc::kBuiltinParticipantMessageReader);
    ASSERT_TRUE(peer.bound());
    peer.announce(*participant);
    ASSERT_EQ(1u, participant->remoteParticipants().size());

    held_announcement_test::ProbeSeen probe;
    ASSERT_TRUE(peer.receive(5s, [&](const uint8_t *buffer, std::size_t n) {
        (void)parseMessage(buffer, n, probe);
        return probe.seen;
    }));

    /* The announcement, to everyone of the peer's (no INFO_DST): it proves nothing. */
    disc::EndpointData publication;
    publication.guid = Guid{newcomer, EntityId{0x00000102}};
    publication.participantGuid = Guid{newcomer, kEntityIdParticipant};
    publication.topicName = "HeldAnnouncement";
    publication.typeName = "HeldAnnouncementType";
    publication.qos.reliability = disc::ReliabilityKind::Reliable;
    const std::vector<uint8_t> payload = disc::encodeEndpointData(publication);
    MessageBuilder announcement(newcomer);
    announcement.data(kEntityIdSedpPublicationsReader, kEntityIdSedpPublicationsWriter, 1, nullptr, 0, payload.data(),
                      payload.size(), false);
    peer.sendTo(ours, std::vector<uint8_t>(announcement.bytes().data(), announcement.bytes().data() + announcement.size()));

    /* Then the acknowledgment of the probe, addressed to the participant: the peer is proven and
     * the builtin endpoints are matched with it. */
    MessageBuilder answer(newcomer);
    answer.infoDestination(participant->guidPrefix());
    SequenceNumberSet state;
    state.base = probe.last + 1;
    answer.ackNack(kEntityIdParticipantMessageReader, kEntityIdParticipantMessageWriter, state, 1, true);
    peer.sendTo(ours, std::vector<uint8_t>(answer.bytes().data(), answer.bytes().data() + answer.size()));
    /* The peer's writer says what it has (a reader takes a writer's changes once it knows where
     * they begin); it does not send the announcement again. */
    MessageBuilder heartbeat(newcomer);
    heartbeat.infoDestination(participant->guidPrefix());
    heartbeat.heartbeat(kEntityIdSedpPublicationsReader, kEntityIdSedpPublicationsWriter, 1, 1, 1, false, false);
    peer.sendTo(ours, std::vector<uint8_t>(heartbeat.bytes().data(), heartbeat.bytes().data() + heartbeat.size()));

    disc::EndpointData found;
    EXPECT_TRUE(testsupport::waitUntil([&] { return participant->remoteEndpoint(publication.guid, &found); }, 5s));
    EXPECT_EQ("HeldAnnouncement", found.topicName);
}
