// A writer that asks for application acknowledgment learns from a reader's subscription
// announcement whether that reader acknowledges by application: a reader of our vendor that
// announced it is waited for from the match on. The same parameter from another vendor's reader
// means nothing to us: that reader keeps counting as one that acknowledges by protocol until it
// sends an application acknowledgment.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "rtps/discovery/disc_data.h"
#include "rtps/rtps_message.h"
#include "rtps/rtps_participant.h"
#include "rtps_loopback_config.h"
#include "test_support.h"

using namespace vox;
using namespace vox::rtps;
using namespace std::chrono_literals;

namespace {

/* A remote participant that exists only as the datagrams handed to the local receive path; it
 * announces one reliable reader that acknowledges by application. */
void announceAcknowledgingReader(Participant &local, const GuidPrefix &prefix, VendorId vendor, int32_t domain,
                                 const std::string &topic)
{
    netio::Locator nowhere;
    nowhere.kind = netio::kLocatorKindUdpv4;
    nowhere.port = 9;  // discard: nothing answers there
    nowhere.address[12] = 127;
    nowhere.address[15] = 1;
    disc::ParticipantData participant;
    participant.guid = Guid{prefix, kEntityIdParticipant};
    participant.vendorId = vendor;
    participant.hasDomainId = true;
    participant.domainId = static_cast<uint32_t>(domain);
    participant.metatrafficUnicast = {nowhere};
    participant.defaultUnicast = {nowhere};
    participant.builtinEndpoints = disc::kBuiltinParticipantAnnouncer | disc::kBuiltinSubscriptionsAnnouncer;
    const auto spdp = disc::encodeParticipantData(participant);
    MessageBuilder announce(prefix);
    announce.data(kEntityIdSpdpReader, kEntityIdSpdpWriter, 1, nullptr, 0, spdp.data(), spdp.size(), false);
    local.injectDatagram(announce.bytes().data(), announce.size());

    disc::EndpointData reader;
    reader.guid = Guid{prefix, EntityId{0x00000107}};
    reader.participantGuid = participant.guid;
    reader.topicName = topic;
    reader.typeName = "Plain";
    reader.qos.reliability = disc::ReliabilityKind::Reliable;
    reader.qos.acknowledgment = disc::AcknowledgmentKind::ApplicationExplicit;
    const auto sedp = disc::encodeEndpointData(reader);
    MessageBuilder subscribe(prefix);
    subscribe.data(kEntityIdSedpSubscriptionsReader, kEntityIdSedpSubscriptionsWriter, 1, nullptr, 0, sedp.data(),
                   sedp.size(), false);
    subscribe.heartbeat(kEntityIdSedpSubscriptionsReader, kEntityIdSedpSubscriptionsWriter, 1, 1, 1, false, false);
    local.injectDatagram(subscribe.bytes().data(), subscribe.size());
}

}  // namespace

TEST(ReaderAcknowledgmentKind, TakenFromReadersOfOurVendorOnly)
{
    ParticipantConfig config = testsupport::loopbackParticipantConfig(testsupport::processDomain());
    auto participant = Participant::create(config);
    ASSERT_NE(participant, nullptr);
    const struct {
        const char *topic;
        GuidPrefix prefix;
        VendorId vendor;
        disc::AcknowledgmentKind expected;
    } cases[] = {
        {"ours", GuidPrefix{6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6}, kVendorIdOwn,
         disc::AcknowledgmentKind::ApplicationExplicit},
        {"theirs", GuidPrefix{7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7}, VendorId{0x01, 0x10},
         disc::AcknowledgmentKind::Protocol},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.topic);
        WriterConfig wc;
        wc.topicName = c.topic;
        wc.typeName = "Plain";
        wc.qos.reliability = disc::ReliabilityKind::Reliable;
        wc.applicationAcknowledgment = true;
        auto writer = participant->createWriter(wc);
        ASSERT_NE(writer, nullptr);
        announceAcknowledgingReader(*participant, c.prefix, c.vendor, config.domainId, c.topic);
        ASSERT_TRUE(testsupport::waitUntil([&] { return writer->matchedReaderCount() == 1; }, 30s));

        bool found = false;
        for (const auto &endpoint : participant->remoteEndpoints()) {
            if (endpoint.guid.prefix == c.prefix) {
                found = true;
                EXPECT_EQ(c.expected, endpoint.qos.acknowledgment);
            }
        }
        EXPECT_TRUE(found);

        static const uint8_t payload[] = {0x00, 0x01, 0x00, 0x00, 1, 2, 3, 4};
        SequenceNumber sn = 0;
        ASSERT_EQ(VOX_RETCODE_OK, writer->write(payload, sizeof payload, nullptr, ChangeKind::Alive,
                                                VOXNtpTime{1, 0}, 1s, &sn));
        // The reader (whose address discards everything) never acknowledges anything.
        EXPECT_EQ(c.expected == disc::AcknowledgmentKind::Protocol, writer->isApplicationAcknowledged(sn));
        participant->deleteWriter(writer->guid().entityId);
    }
}
