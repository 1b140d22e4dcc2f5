// For tests that talk RTPS to a participant by hand over loopback: a plain UDP socket that sends
// datagrams to a participant's locator and receives what the participant sends back, the
// announcement of a made-up remote participant, and the participant helpers such tests share.
#ifndef redevadi_tests_support_loopback_rtps_h
#define redevadi_tests_support_loopback_rtps_h

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "dave/participant/dave_participant_engine.h"
#include "loopback_socket.h"
#include "domain/dds_c_domain_participant_record.h"
#include "netio/netio_locator.h"
#include "private_network.h"
#include "redevadi.h"
#include "rtps/discovery/disc_data.h"
#include "rtps/rtps_message.h"
#include "rtps/rtps_participant.h"

namespace testsupport {

/* The announcement, as one message, of the made-up participant `prefix` of `domain` that is
 * reached at `at`, with that lease and those builtin endpoints besides the participant ones. */
inline std::vector<uint8_t> participantAnnouncement(const vox::rtps::GuidPrefix &prefix, int32_t domain,
                                                    const vox::netio::Locator &at, VOXNtpTime lease,
                                                    uint32_t builtinEndpoints = 0)
{
    vox::disc::ParticipantData d;
    d.guid = vox::rtps::Guid{prefix, vox::rtps::kEntityIdParticipant};
    d.hasDomainId = true;
    d.domainId = static_cast<uint32_t>(domain);
    d.metatrafficUnicast = {at};
    d.defaultUnicast = {at};
    d.leaseDuration = lease;
    d.builtinEndpoints =
            vox::disc::kBuiltinParticipantAnnouncer | vox::disc::kBuiltinParticipantDetector | builtinEndpoints;
    const std::vector<uint8_t> payload = vox::disc::encodeParticipantData(d);
    vox::rtps::MessageBuilder b(prefix);
    b.data(vox::rtps::kEntityIdSpdpReader, vox::rtps::kEntityIdSpdpWriter, 1, nullptr, 0, payload.data(),
           payload.size(), false);
    return b.bytes();
}

/* The engine participant behind an enabled participant. */
inline vox::rtps::Participant *engineOf(DDS_DomainParticipant *p)
{
    return vox::dave::engineParticipant(DDS_DomainParticipant_get_presentation_participantI(p));
}

/* How many remote participants `p` knows (-1 when it cannot say). */
inline DDS_Long discoveredParticipantCount(DDS_DomainParticipant *p)
{
    DDS_InstanceHandleSeq handles = DDS_SEQUENCE_INITIALIZER;
    DDS_Long count = -1;
    if (DDS_DomainParticipant_get_discovered_participants(p, &handles) == DDS_RETCODE_OK) {
        count = DDS_InstanceHandleSeq_get_length(&handles);
    }
    DDS_InstanceHandleSeq_finalize(&handles);
    return count;
}

/* Deletes a participant (NULL: none) and what it contains. */
inline void deleteParticipant(DDS_DomainParticipant *p)
{
    if (p != nullptr) {
        EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(p), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(), p),
                  DDS_RETCODE_OK);
    }
}

/* Runs body in a network namespace of its own; the test is skipped where none can be had. */
inline void runPrivatelyOrSkip(const std::function<void()> &body)
{
    if (!runInPrivateNetwork(body)) {
        GTEST_SKIP() << "no network namespace";
    }
}

}  // namespace testsupport

#endif
