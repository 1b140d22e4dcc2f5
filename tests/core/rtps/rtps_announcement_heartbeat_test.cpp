/* What the writers of endpoint announcements send a reader that lacks a new announcement, with
 * the discovery configuration's periods (3 s) and the engine clock driven: heartbeats soon after
 * the announcement, a bounded number, then the period; none once the reader acknowledged. */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "event/event_clock.h"
#include "rtps/discovery/disc_data.h"
#include "rtps/rtps_message.h"
#include "rtps/rtps_participant.h"
#include "rtps_loopback_config.h"
#include "rtps_played_peer.h"
#include "test_support.h"

using namespace vox;
using namespace vox::rtps;
using namespace std::chrono_literals;

namespace announcement_heartbeat_test {

/* What reaches the played peer: heartbeats of our publication announcements' writer, our
 * participant-message writer's probe, and whether our publication reader spoke to it. */
class Seen : public SubmessageVisitor {
public:
    void onHeartbeat(const ReceiveContext &, const HeartbeatSubmessage &m) override
    {
        if (m.writerId == kEntityIdParticipantMessageWriter) {
            probed = true;
            probeLast = m.lastSn;
        } else if (m.writerId == kEntityIdSedpPublicationsWriter && m.lastSn >= 1) {
            announcementHeartbeats += 1;
            lastAnnounced = std::max(lastAnnounced, m.lastSn);
        }
    }
    void onAckNack(const ReceiveContext &, const AckNackSubmessage &m) override
    {
        if (m.readerId == kEntityIdSedpPublicationsReader) {
            matched = true;
        }
    }
    bool probed = false;
    SequenceNumber probeLast = 0;
    bool matched = false;
    int announcementHeartbeats = 0;
    SequenceNumber lastAnnounced = 0;
};

std::vector<uint8_t> bytesOf(const MessageBuilder &b)
{
    return std::vector<uint8_t>(b.bytes().data(), b.bytes().data() + b.size());
}

}  // namespace announcement_heartbeat_test

TEST(AnnouncementHeartbeats, AReaderLackingANewAnnouncementIsHeartbeatSoonerThanThePeriodABoundedNumberOfTimes)
{
    using announcement_heartbeat_test::bytesOf;
    ParticipantConfig c = testsupport::isolatedParticipantConfig();
    /* The discovery configuration's defaults: 3 s periods, a heartbeat 100 ms after new data. */
    for (auto *writer : {&c.publicationWriter, &c.subscriptionWriter}) {
        writer->heartbeatPeriod = 3000ms;
        writer->protocol.fastHeartbeatPeriod = 3000ms;
        writer->protocol.lateJoinerHeartbeatPeriod = 3000ms;
        writer->protocol.heartbeatAfterData = 100ms;
    }
    auto participant = Participant::create(c);
    ASSERT_NE(nullptr, participant);
    ASSERT_FALSE(participant->metatrafficUnicastLocators().empty());
    const netio::Locator ours = participant->metatrafficUnicastLocators().front();

    GuidPrefix peerPrefix{};
    peerPrefix.fill(0x64);
    const testsupport::PlayedPeer peer(
            peerPrefix, c.domainId,
            disc::kBuiltinParticipantAnnouncer | disc::kBuiltinParticipantDetector | disc::kBuiltinPublicationsAnnouncer |
                    disc::kBuiltinPublicationsDetector | disc::kBuiltinSubscriptionsAnnouncer |
                    disc::kBuiltinSubscriptionsDetector | disc::kBuiltinParticipantMessageWriter |
                    disc::kBuiltinParticipantMessageReader);
    ASSERT_TRUE(peer.bound());
    peer.announce(*participant);
    announcement_heartbeat_test::Seen seen;
    const auto look = [&](const uint8_t *buffer, std::size_t n) {
        (void)parseMessage(buffer, n, seen);
        return false;
    };
    ASSERT_TRUE(peer.receive(5s, [&](const uint8_t *buffer, std::size_t n) {
        look(buffer, n);
        return seen.probed;
    }));
    /* The peer acknowledges the probe: it is proven, and the builtin endpoints are matched. */
    MessageBuilder answer(peerPrefix);
    answer.infoDestination(participant->guidPrefix());
    SequenceNumberSet probeState;
    probeState.base = seen.probeLast + 1;
    answer.ackNack(kEntityIdParticipantMessageReader, kEntityIdParticipantMessageWriter, probeState, 1, true);
    peer.sendTo(ours, bytesOf(answer));
    ASSERT_TRUE(peer.receive(5s, [&](const uint8_t *buffer, std::size_t n) {
        look(buffer, n);
        return seen.matched;
    }));

    /* A new writer is announced; the peer's reader never answers. */
    WriterConfig wc;
    wc.topicName = "Hurried";
    wc.typeName = "HurriedType";
    auto writer = participant->createWriter(wc);
    ASSERT_NE(nullptr, writer);
    const auto passTime = [&](std::chrono::milliseconds total) {
        seen.announcementHeartbeats = 0;
        for (auto passed = 0ms; passed < total; passed += 100ms) {
            event::Clock::advance(100ms);
            peer.receive(20ms, look);
        }
        peer.receive(200ms, look);  // what the last steps sent
        return seen.announcementHeartbeats;
    };
    /* Within the first period: the heartbeat after the announcement and the hurried ones. */
    const int soon = passTime(2900ms);
    EXPECT_GE(soon, 6);
    EXPECT_LE(soon, 10);
    /* Then the period: one heartbeat every 3 s at most. */
    const int later = passTime(6000ms);
    EXPECT_GE(later, 1);
    EXPECT_LE(later, 3);

    /* Acknowledged, the announcement is heartbeat no more, and a new one is hurried again. */
    MessageBuilder ack(peerPrefix);
    ack.infoDestination(participant->guidPrefix());
    SequenceNumberSet acked;
    acked.base = seen.lastAnnounced + 1;
    ack.ackNack(kEntityIdSedpPublicationsReader, kEntityIdSedpPublicationsWriter, acked, 100, true);
    peer.sendTo(ours, bytesOf(ack));
    peer.receive(200ms, look);
    EXPECT_EQ(0, passTime(3000ms));
    participant->deleteWriter(writer->guid().entityId);
}
