// Ignoring a remote participant or endpoint in the engine: what it sends is dropped on receipt,
// its matches end, and it is not discovered again.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

#include "rtps/discovery/disc_data.h"
#include "rtps/rtps_message.h"
#include "rtps/rtps_participant.h"
#include "rtps_loopback_config.h"
#include "test_support.h"

using namespace vox;
using namespace vox::rtps;
using namespace std::chrono_literals;

namespace {

// Drives a participant with hand-built RTPS datagrams from remotes that exist only in the test,
// and checks what ignoring a participant, an endpoint or a topic changes. FakeRemote encodes
// announcements and samples and passes them to injectDatagram(), and the participant reports back
// through the counters in Counts. A remote announces itself, then a writer, and the tests wait for
// the match before they send samples. A dropped datagram gives nothing to wait for, so the tests
// follow it with one that must get through and check for absences only after that has arrived.
class Counts : public ReaderListener, public MatchListener {
public:
    void onSample(const Sample &) override { samples += 1; }
    void onMatched(const Guid &) override { matched += 1; }
    void onUnmatched(const Guid &) override { unmatched += 1; }
    // The counters are atomic because the test thread polls them while the participant may be
    // calling the listener from a thread of its own.
    std::atomic<int> samples{0};
    std::atomic<int> matched{0};
    std::atomic<int> unmatched{0};
};

/* A remote participant that exists only as the datagrams a test hands to the receive path. */
class FakeRemote {
public:
    FakeRemote(Participant &local, const GuidPrefix &prefix, int32_t domain) : local_(local), prefix_(prefix)
    {
        netio::Locator nowhere;
        nowhere.kind = netio::kLocatorKindUdpv4;
        nowhere.port = 9;  // discard: nothing answers there
        // An IPv4 address takes the last four of the 16 octets, so only 12 and 15 are set for the
        // loopback host; the others stay as Locator initialises them.
        nowhere.address[12] = 127;
        nowhere.address[15] = 1;
        participant_.guid = Guid{prefix, kEntityIdParticipant};
        participant_.hasDomainId = true;
        participant_.domainId = static_cast<uint32_t>(domain);
        participant_.metatrafficUnicast = {nowhere};
        participant_.defaultUnicast = {nowhere};
        // Only the announcing side of participant and publication discovery is claimed, in line
        // with what this class can do: it sends and never reads or answers.
        participant_.builtinEndpoints = disc::kBuiltinParticipantAnnouncer | disc::kBuiltinPublicationsAnnouncer;
    }
    // Both tests call this before publish(), because endpoint discovery in RTPS runs between
    // participants that already know each other.
    void announce()
    {
        const auto spdp = disc::encodeParticipantData(participant_);
        MessageBuilder b(prefix_);
        // Each announcement takes a new sequence number, so a repeated one is not a duplicate of
        // the first and has to be judged on its content.
        b.data(kEntityIdSpdpReader, kEntityIdSpdpWriter, spdpSn_++, nullptr, 0, spdp.data(), spdp.size(), false);
        local_.injectDatagram(b.bytes().data(), b.size());
    }
    /* Says it leaves: its announcement disposed and unregistered. */
    void leave()
    {
        const auto spdp = disc::encodeParticipantData(participant_);
        // Status info (disposed, unregistered) and the sentinel, little-endian as the builder.
        static const uint8_t inlineQos[] = {0x71, 0x00, 0x04, 0x00, 0, 0, 0, 3, 0x01, 0x00, 0x00, 0x00};
        MessageBuilder b(prefix_);
        b.data(kEntityIdSpdpReader, kEntityIdSpdpWriter, spdpSn_++, inlineQos, sizeof inlineQos, spdp.data(),
               spdp.size(), false);
        local_.injectDatagram(b.bytes().data(), b.size());
    }
    void publish(const EntityId &writer, const char *topic)
    {
        disc::EndpointData w;
        w.guid = Guid{prefix_, writer};
        w.participantGuid = participant_.guid;
        w.topicName = topic;
        w.typeName = "Plain";
        // Best effort fits write(), which sends bare data with no heartbeat and could not resend a
        // sample.
        w.qos.reliability = disc::ReliabilityKind::BestEffort;
        const auto sedp = disc::encodeEndpointData(w);
        MessageBuilder b(prefix_);
        b.data(kEntityIdSedpPublicationsReader, kEntityIdSedpPublicationsWriter, sedpSn_, nullptr, 0, sedp.data(),
               sedp.size(), false);
        // Publication discovery is reliable in RTPS, so a heartbeat goes along with the data. On
        // the second call it covers numbers 1 to 2.
        b.heartbeat(kEntityIdSedpPublicationsReader, kEntityIdSedpPublicationsWriter, 1, sedpSn_, sedpSn_, false,
                    false);
        // Advanced only here, since the data and the heartbeat above must name the same number.
        ++sedpSn_;
        local_.injectDatagram(b.bytes().data(), b.size());
    }
    void write(const EntityId &writer)
    {
        static const uint8_t payload[] = {0x00, 0x01, 0x00, 0x00, 1, 2, 3, 4};
        MessageBuilder b(prefix_);
        // The unknown reader id addresses the data to whichever readers are matched with this
        // writer. The number comes from one counter for the whole remote, so with two writers each
        // sees gaps, which a best-effort reader accepts.
        b.data(kEntityIdUnknown, writer, dataSn_++, nullptr, 0, payload, sizeof payload, false);
        local_.injectDatagram(b.bytes().data(), b.size());
    }
    const GuidPrefix &prefix() const { return prefix_; }

private:
    // Not owned: the participant must outlive this object, because all sending goes through it.
    Participant &local_;
    GuidPrefix prefix_;
    disc::ParticipantData participant_;
    SequenceNumber spdpSn_ = 1;
    SequenceNumber sedpSn_ = 1;
    SequenceNumber dataSn_ = 1;
};

bool knows(const Participant &p, const GuidPrefix &prefix)
{
    for (const auto &remote : p.remoteParticipants()) {
        // The prefix is enough to tell participants apart, as the entity id in a participant's
        // GUID is the same for all of them.
        if (remote.guid.prefix == prefix) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Two remote participants publish on the reader's topic; once one is ignored, its data, its
// announcements and its endpoint announcements are dropped, its writer is unmatched, and the
// other participant's data still arrives.
TEST(RtpsIgnore, IgnoredParticipantIsDroppedOnReceipt)
{
    ParticipantConfig config = testsupport::loopbackParticipantConfig(testsupport::processDomain());
    auto participant = Participant::create(config);
    ASSERT_NE(participant, nullptr);
    Counts counts;
    ReaderConfig rc;
    rc.topicName = "ignored";
    rc.typeName = "Plain";
    rc.qos.reliability = disc::ReliabilityKind::BestEffort;
    // One object takes both roles: match listener here, sample listener as the second argument of
    // createReader().
    rc.matchListener = &counts;
    auto reader = participant->createReader(rc, &counts);
    ASSERT_NE(reader, nullptr);

    FakeRemote a(*participant, GuidPrefix{7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7}, config.domainId);
    FakeRemote b(*participant, GuidPrefix{8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8}, config.domainId);
    // Both remotes use this same entity id, so their writers differ by prefix alone.
    const EntityId writerId{0x00000103};
    for (FakeRemote *remote : {&a, &b}) {
        remote->announce();
        remote->publish(writerId, "ignored");
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return counts.matched == 2; }, 30s));
    a.write(writerId);
    b.write(writerId);
    // One sample from each remote gets through first, which ties A's later silence to the ignore
    // call.
    ASSERT_TRUE(testsupport::waitUntil([&] { return counts.samples == 2; }, 30s));

    ASSERT_TRUE(participant->ignoreParticipant(a.prefix()));
    EXPECT_TRUE(participant->isParticipantIgnored(a.prefix()));
    EXPECT_FALSE(participant->isParticipantIgnored(b.prefix()));
    // Read without waiting, so onUnmatched() must have run before ignoreParticipant() returns.
    EXPECT_EQ(counts.unmatched, 1);
    EXPECT_FALSE(knows(*participant, a.prefix()));

    // Whatever A sends now is dropped: data, a new announcement, a new publication.
    a.write(writerId);
    a.announce();
    // A writer id not used before: if it were accepted, matched would go to 3.
    a.publish(EntityId{0x00000203}, "ignored");
    a.write(EntityId{0x00000203});
    {
        // A's data relayed under B's header, its source given inside: dropped as well.
        static const uint8_t payload[] = {0x00, 0x01, 0x00, 0x00, 9, 9, 9, 9};
        MessageBuilder relayed(b.prefix());
        // The source given here holds for the submessages after it, so it must come before the
        // data, which then counts as written by A's writer.
        relayed.infoSource(kProtocolVersion, kVendorIdOwn, a.prefix());
        relayed.data(kEntityIdUnknown, writerId, 50, nullptr, 0, payload, sizeof payload, false);
        participant->injectDatagram(relayed.bytes().data(), relayed.size());
    }
    b.write(writerId);
    ASSERT_TRUE(testsupport::waitUntil([&] { return counts.samples == 3; }, 30s));
    EXPECT_FALSE(knows(*participant, a.prefix()));
    EXPECT_TRUE(knows(*participant, b.prefix()));
    EXPECT_EQ(counts.matched, 2);
    for (const auto &endpoint : participant->remoteEndpoints()) {
        EXPECT_NE(endpoint.guid.prefix, a.prefix());
    }
    // Ignoring oneself is accepted and changes nothing.
    EXPECT_TRUE(participant->ignoreParticipant(participant->guidPrefix()));
    // The listener is declared after the participant and so destroyed before it; the reader that
    // refers to it is deleted first.
    participant->deleteReader(reader->guid().entityId);
}

// An ignored endpoint is unmatched and its announcements are not taken again; an ignored topic's
// endpoints likewise; the participant itself stays known.
TEST(RtpsIgnore, IgnoredEndpointAndTopic)
{
    ParticipantConfig config = testsupport::loopbackParticipantConfig(testsupport::processDomain());
    auto participant = Participant::create(config);
    ASSERT_NE(participant, nullptr);
    Counts counts;
    ReaderConfig rc;
    rc.topicName = "endpoints";
    rc.typeName = "Plain";
    rc.qos.reliability = disc::ReliabilityKind::BestEffort;
    rc.matchListener = &counts;
    auto reader = participant->createReader(rc, &counts);
    ASSERT_NE(reader, nullptr);

    FakeRemote a(*participant, GuidPrefix{6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6}, config.domainId);
    a.announce();
    const EntityId first{0x00000103};
    const EntityId second{0x00000203};
    a.publish(first, "endpoints");
    a.publish(second, "endpoints");
    ASSERT_TRUE(testsupport::waitUntil([&] { return counts.matched == 2; }, 30s));

    // The full GUID is given, so the other writer of the same participant keeps its match.
    ASSERT_TRUE(participant->ignoreEndpoint(Guid{a.prefix(), first}));
    EXPECT_EQ(counts.unmatched, 1);
    // This goes out as announcement number 3, so it cannot be passed over as a repeat of number 1.
    a.publish(first, "endpoints");  // announced again: still ignored
    a.write(first);
    a.write(second);
    // Two samples were sent and one is expected: the one from the second writer.
    ASSERT_TRUE(testsupport::waitUntil([&] { return counts.samples == 1; }, 30s));
    EXPECT_EQ(counts.matched, 2);
    EXPECT_TRUE(knows(*participant, a.prefix()));

    ASSERT_TRUE(participant->ignoreTopic("endpoints"));
    // The first writer was already unmatched, so only the second one adds to the count, from 1 to
    // 2.
    EXPECT_EQ(counts.unmatched, 2);
    a.publish(EntityId{0x00000303}, "endpoints");
    // Announced after the writer on the ignored topic, as number 5 after 4, so its appearance
    // below shows that discovery has moved past that one.
    a.publish(EntityId{0x00000403}, "other");
    ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                for (const auto &endpoint : participant->remoteEndpoints()) {
                    if (endpoint.topicName == "other") {
                        return true;
                    }
                }
                return false;
            },
            30s));
    // This also covers the second writer, which was known before the topic was ignored and has to
    // be gone from the list.
    for (const auto &endpoint : participant->remoteEndpoints()) {
        EXPECT_NE(endpoint.topicName, "endpoints");
    }
    EXPECT_EQ(counts.matched, 2);
    participant->deleteReader(reader->guid().entityId);
}
