// What a participant's discovery configuration does to its discovery, seen from a made-up remote
// participant that a test plays by hand over a loopback socket: whether a remote participant
// whose lease ran out is purged, and whether the participant-message reader acknowledges the
// remote's participant-message writer. Each test runs in a network namespace of its own (skipped
// where that cannot be had).
#include <chrono>
#include <cstring>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "dave/dave_participant_engine.h"
#include "domain/dds_c_domain_participant_record.h"
#include "loopback_socket.h"
#include "netio/netio_locator.h"
#include "private_network.h"
#include "redevadi.h"
#include "rtps/discovery/disc_data.h"
#include "rtps/rtps_message.h"
#include "rtps/rtps_participant.h"
#include "test_support.h"

using namespace vox;
using namespace vox::rtps;
using namespace std::chrono_literals;
using testsupport::holdsFor;
using testsupport::waitUntil;

namespace {

using Bytes = std::vector<uint8_t>;
using Socket = testsupport::LoopbackSocket;

/* A participant over UDPv4 alone on loopback, with `configure` applied to its QoS. */
DDS_DomainParticipant *create(DDS_Long domain, const std::function<void(DDS_DomainParticipantQos &)> &configure)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
    qos.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
    DDS_StringSeq_set_length(&qos.discovery.multicast_receive_addresses, 0);
    DDS_StringSeq_set_length(&qos.discovery.initial_peers, 1);
    *DDS_StringSeq_get_reference(&qos.discovery.initial_peers, 0) = DDS_String_dup("[0-4]@127.0.0.1");
    configure(qos);
    DDS_DomainParticipant *p =
            DDS_DomainParticipantFactory_create_participant(factory, domain, &qos, nullptr, DDS_STATUS_MASK_NONE);
    DDS_DomainParticipantQos_finalize(&qos);
    return p;
}

void destroy(DDS_DomainParticipant *p)
{
    if (p != nullptr) {
        EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(p), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(), p),
                  DDS_RETCODE_OK);
    }
}

netio::Locator metatrafficOf(DDS_DomainParticipant *p)
{
    return dave::engineParticipant(DDS_DomainParticipant_get_presentation_participantI(p))
            ->metatrafficUnicastLocators()
            .at(0);
}

DDS_Long discoveredCount(DDS_DomainParticipant *p)
{
    DDS_InstanceHandleSeq handles = DDS_SEQUENCE_INITIALIZER;
    DDS_Long count = -1;
    if (DDS_DomainParticipant_get_discovered_participants(p, &handles) == DDS_RETCODE_OK) {
        count = DDS_InstanceHandleSeq_get_length(&handles);
    }
    DDS_InstanceHandleSeq_finalize(&handles);
    return count;
}

/* The made-up remote participant: its GUID prefix, and the announcement that says it is reached
 * at `at`, with that lease and those builtin endpoints. */
GuidPrefix remotePrefix()
{
    GuidPrefix prefix{};
    prefix.fill(0x5d);
    return prefix;
}

Bytes announcement(DDS_Long domain, const netio::Locator &at, VOXNtpTime lease, uint32_t builtinEndpoints)
{
    disc::ParticipantData d;
    d.guid = Guid{remotePrefix(), kEntityIdParticipant};
    d.hasDomainId = true;
    d.domainId = static_cast<uint32_t>(domain);
    d.metatrafficUnicast = {at};
    d.defaultUnicast = {at};
    d.leaseDuration = lease;
    d.builtinEndpoints = disc::kBuiltinParticipantAnnouncer | disc::kBuiltinParticipantDetector | builtinEndpoints;
    const Bytes payload = disc::encodeParticipantData(d);
    MessageBuilder b(remotePrefix());
    b.data(kEntityIdSpdpReader, kEntityIdSpdpWriter, 1, nullptr, 0, payload.data(), payload.size(), false);
    return b.bytes();
}

/* Whether a datagram holds an ACKNACK to the participant-message writer. */
bool acknowledgesParticipantMessages(const Bytes &message)
{
    struct Visitor : SubmessageVisitor {
        bool found = false;
        void onAckNack(const ReceiveContext &, const AckNackSubmessage &m) override
        {
            found = found || m.writerId == kEntityIdParticipantMessageWriter;
        }
    } visitor;
    (void)parseMessage(message.data(), message.size(), visitor);
    return visitor.found;
}

void runPrivately(const std::function<void()> &body)
{
    if (!testsupport::runInPrivateNetwork(body)) {
        GTEST_SKIP() << "no network namespace";
    }
}

}  // namespace

// A remote participant that stops announcing is purged when its lease runs out with the
// liveliness-based purge kind, and kept with the no-purge kind.
TEST(ParticipantDiscoveryConfig, RemoteParticipantPurgeKindDecidesWhetherAnExpiredLeaseRemovesIt)
{
    struct Case {
        const char *name;
        DDS_RemoteParticipantPurgeKind kind;
        bool purged;
    };
    const Case cases[] = {
            {"liveliness based", DDS_LIVELINESS_BASED_REMOTE_PARTICIPANT_PURGE, true},
            {"no purge", DDS_NO_REMOTE_PARTICIPANT_PURGE, false},
    };
    runPrivately([&] {
        DDS_Long domain = 60;
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            ++domain;
            DDS_DomainParticipant *p = create(domain, [&](DDS_DomainParticipantQos &qos) {
                qos.discovery_config.remote_participant_purge_kind = c.kind;
            });
            ASSERT_NE(p, nullptr);
            const Socket remote;
            ASSERT_TRUE(remote.bound());
            remote.sendTo(metatrafficOf(p), announcement(domain, remote.locator(), VOXNtpTime{1, 0}, 0));
            ASSERT_TRUE(waitUntil([&] { return discoveredCount(p) == 1; }));
            // The lease is one second and leases are checked at least twice a second: a purge
            // is due well within three.
            if (c.purged) {
                EXPECT_TRUE(waitUntil([&] { return discoveredCount(p) == 0; }));
            } else {
                EXPECT_TRUE(holdsFor([&] { return discoveredCount(p) == 1; }, 3s, 10ms));
            }
            destroy(p);
        }
    });
}

// The participant-message reader answers the remote writer's heartbeats with acknowledgments
// only when it is reliable.
TEST(ParticipantDiscoveryConfig, ParticipantMessageReaderReliabilityKindDecidesWhetherItAcknowledges)
{
    struct Case {
        const char *name;
        DDS_ReliabilityQosPolicyKind kind;
        bool acknowledges;
    };
    const Case cases[] = {
            {"best effort", DDS_BEST_EFFORT_RELIABILITY_QOS, false},
            {"reliable", DDS_RELIABLE_RELIABILITY_QOS, true},
    };
    runPrivately([&] {
        DDS_Long domain = 70;
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            ++domain;
            DDS_DomainParticipant *p = create(domain, [&](DDS_DomainParticipantQos &qos) {
                qos.discovery_config.participant_message_reader_reliability_kind = c.kind;
            });
            ASSERT_NE(p, nullptr);
            const Socket remote;
            ASSERT_TRUE(remote.bound());
            remote.sendTo(metatrafficOf(p),
                          announcement(domain, remote.locator(), VOXNtpTime{100, 0},
                                       disc::kBuiltinParticipantMessageWriter | disc::kBuiltinParticipantMessageReader));
            ASSERT_TRUE(waitUntil([&] { return discoveredCount(p) == 1; }));
            // Heartbeats of the remote's participant-message writer, and what comes back.
            bool acknowledged = false;
            uint32_t count = 0;
            const auto end = std::chrono::steady_clock::now() + (c.acknowledges ? 20s : 2s);
            while (!acknowledged && std::chrono::steady_clock::now() < end) {
                MessageBuilder b(remotePrefix());
                b.heartbeat(kEntityIdParticipantMessageReader, kEntityIdParticipantMessageWriter, 1, 1, ++count,
                            false, false);
                remote.sendTo(metatrafficOf(p), b.bytes());
                for (Bytes got = remote.receive(100ms); !got.empty() && !acknowledged; got = remote.receive(0ms)) {
                    acknowledged = acknowledgesParticipantMessages(got);
                }
            }
            EXPECT_EQ(acknowledged, c.acknowledges);
            destroy(p);
        }
    });
}
