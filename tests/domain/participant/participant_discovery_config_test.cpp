// What a participant's discovery configuration does to its discovery, seen from a made-up remote
// participant that a test plays by hand over a loopback socket: whether a remote participant
// whose lease ran out is purged, whether the participant-message reader acknowledges the
// remote's participant-message writer, which fragmented endpoint announcements the publication
// and subscription readers take, whether announcements go to the default domain, which
// transports discovery announces and sends on, whether the participant's service kind is
// announced, and which ports choose the participant index. Each test runs in a network namespace
// of its own (skipped where that cannot be had).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "loopback_rtps.h"
#include "netio/netio_locator.h"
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
constexpr auto destroy = testsupport::deleteParticipant;
constexpr auto discoveredCount = testsupport::discoveredParticipantCount;
constexpr auto runPrivately = testsupport::runPrivatelyOrSkip;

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

/* The made-up remote participant: its GUID prefix, and the announcement that says it is reached
 * at `at`, with that lease and those builtin endpoints; and where the participant under test
 * takes discovery traffic. */
GuidPrefix remotePrefix()
{
    GuidPrefix prefix{};
    prefix.fill(0x5d);
    return prefix;
}

Bytes announcement(DDS_Long domain, const netio::Locator &at, VOXNtpTime lease, uint32_t builtinEndpoints)
{
    return testsupport::participantAnnouncement(remotePrefix(), domain, at, lease, builtinEndpoints);
}

netio::Locator metatrafficOf(DDS_DomainParticipant *p)
{
    return testsupport::engineOf(p)->metatrafficUnicastLocators().at(0);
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

/* Which announcement reader a case feeds: publications (the remote's writers, matched by a local
 * reader) or subscriptions (the remote's readers, matched by a local writer). */
struct Announcements {
    const char *name;
    EntityId reader;
    EntityId writer;
    uint32_t announcer;
    uint32_t endpointKind;  // entity kind of the remote's endpoints
    DDS_BuiltinTopicReaderResourceLimits_t DDS_DiscoveryConfigQosPolicy::*limits;
};

const Announcements kPublications{"publications", kEntityIdSedpPublicationsReader, kEntityIdSedpPublicationsWriter,
                                  disc::kBuiltinPublicationsAnnouncer, 0x02u,
                                  &DDS_DiscoveryConfigQosPolicy::publication_reader_resource_limits};
const Announcements kSubscriptions{"subscriptions", kEntityIdSedpSubscriptionsReader, kEntityIdSedpSubscriptionsWriter,
                                   disc::kBuiltinSubscriptionsAnnouncer, 0x07u,
                                   &DDS_DiscoveryConfigQosPolicy::subscription_reader_resource_limits};

/* The announcement of the made-up remote participant's endpoint `n` of `topic` (a string topic),
 * with `padding` octets of user data to make it large. */
Bytes endpoint(const Announcements &kind, uint32_t n, const char *topic, std::size_t padding)
{
    disc::EndpointData d;
    d.guid = Guid{remotePrefix(), EntityId{(n << 8) | kind.endpointKind}};
    d.participantGuid = Guid{remotePrefix(), kEntityIdParticipant};
    d.topicName = topic;
    d.typeName = DDS_StringTYPENAME;
    d.userData.assign(padding, 0x33);
    return disc::encodeEndpointData(d);
}

/* `payload` as the sample `sn` of the remote's announcement writer: whole in one DATA, or in
 * DATA_FRAGs of `fragmentSize` octets, one a message. */
std::vector<Bytes> announcementMessages(const Announcements &kind, SequenceNumber sn, const Bytes &payload,
                                        std::size_t fragmentSize = 0)
{
    std::vector<Bytes> messages;
    if (fragmentSize == 0) {
        MessageBuilder b(remotePrefix());
        b.data(kind.reader, kind.writer, sn, nullptr, 0, payload.data(), payload.size(), false);
        messages.push_back(b.bytes());
        return messages;
    }
    for (std::size_t at = 0; at < payload.size(); at += fragmentSize) {
        MessageBuilder b(remotePrefix());
        const std::size_t size = std::min(fragmentSize, payload.size() - at);
        b.dataFrag(kind.reader, kind.writer, sn, static_cast<FragmentNumber>(at / fragmentSize + 1), 1,
                   static_cast<uint16_t>(fragmentSize), static_cast<uint32_t>(payload.size()), nullptr, 0,
                   payload.data() + at, size, false);
        messages.push_back(b.bytes());
    }
    return messages;
}

/* A string reader of `topic` in `p`, and whether it matched a writer. */
DDS_DataReader *stringReader(DDS_DomainParticipant *p, const char *topic)
{
    DDS_Topic *t = DDS_DomainParticipant_create_topic(p, topic, DDS_StringTYPENAME, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    DDS_Subscriber *s = DDS_DomainParticipant_create_subscriber(p, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    if (t == nullptr || s == nullptr) {
        return nullptr;
    }
    return DDS_Subscriber_create_datareader(s, DDS_Topic_as_topicdescription(t), &DDS_DATAREADER_QOS_DEFAULT,
                                            nullptr, 0);
}

bool matched(DDS_DataReader *reader)
{
    DDS_SubscriptionMatchedStatus status;
    return DDS_DataReader_get_subscription_matched_status(reader, &status) == DDS_RETCODE_OK &&
           status.current_count == 1;
}

/* A string writer of `topic` in `p`, and whether it matched a reader. */
DDS_DataWriter *stringWriter(DDS_DomainParticipant *p, const char *topic)
{
    DDS_Topic *t = DDS_DomainParticipant_create_topic(p, topic, DDS_StringTYPENAME, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    DDS_Publisher *pub = DDS_DomainParticipant_create_publisher(p, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    if (t == nullptr || pub == nullptr) {
        return nullptr;
    }
    return DDS_Publisher_create_datawriter(pub, t, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
}

bool matched(DDS_DataWriter *writer)
{
    DDS_PublicationMatchedStatus status;
    return DDS_DataWriter_get_publication_matched_status(writer, &status) == DDS_RETCODE_OK &&
           status.current_count == 1;
}

/* The local endpoint that a remote endpoint of `topic` announced to `kind`'s reader matches. */
std::function<bool()> localMatchOf(const Announcements &kind, DDS_DomainParticipant *p, const char *topic)
{
    if (&kind == &kPublications) {
        DDS_DataReader *reader = stringReader(p, topic);
        return [reader] { return reader != nullptr && matched(reader); };
    }
    DDS_DataWriter *writer = stringWriter(p, topic);
    return [writer] { return writer != nullptr && matched(writer); };
}

/* A socket that receives what is sent to the default domain's discovery destination
 * (239.255.0.1, port 7400) over loopback: whether an announcement comes within `wait`. */
bool defaultDomainAnnouncementArrives(std::chrono::milliseconds wait)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(7400);
    ip_mreq group{};
    group.imr_multiaddr.s_addr = htonl(0xefff0001u);
    group.imr_interface.s_addr = htonl(INADDR_LOOPBACK);
    bool arrived = false;
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group) == 0) {
        struct Visitor : SubmessageVisitor {
            bool found = false;
            void onData(const ReceiveContext &, const DataSubmessage &m) override
            {
                found = found || m.writerId == kEntityIdSpdpWriter;
            }
        } visitor;
        const auto end = std::chrono::steady_clock::now() + wait;
        for (auto now = std::chrono::steady_clock::now(); !visitor.found && now < end;
             now = std::chrono::steady_clock::now()) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count())) > 0) {
                Bytes b(65536);
                const ssize_t n = recv(fd, b.data(), b.size(), 0);
                (void)parseMessage(b.data(), n > 0 ? static_cast<std::size_t>(n) : 0, visitor);
            }
        }
        arrived = visitor.found;
    }
    close(fd);
    return arrived;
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
                b.infoDestination(testsupport::engineOf(p)->guidPrefix());  // it answers the participant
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

// The publication and subscription readers' fragmentation limits decide which fragmented
// announcements they take: one they refuse counts as lost, and the next announcement still comes.
TEST(ParticipantDiscoveryConfig, AnnouncementReaderFragmentationLimitsRefuseFragmentedAnnouncements)
{
    struct Case {
        const char *name;
        std::function<void(DDS_BuiltinTopicReaderResourceLimits_t &)> limits;
        bool taken;
    };
    // The fragmented announcement comes in 1 KiB fragments, more than four of them.
    const Case cases[] = {
            {"defaults", [](DDS_BuiltinTopicReaderResourceLimits_t &) {}, true},
            {"fragmentation disabled",
             [](DDS_BuiltinTopicReaderResourceLimits_t &l) { l.disable_fragmentation_support = DDS_BOOLEAN_TRUE; },
             false},
            {"four fragments at most", [](DDS_BuiltinTopicReaderResourceLimits_t &l) { l.max_fragments_per_sample = 4; },
             false},
            {"sixteen fragments at most",
             [](DDS_BuiltinTopicReaderResourceLimits_t &l) { l.max_fragments_per_sample = 16; }, true},
    };
    runPrivately([&] {
        DDS_Long domain = 80;
        for (const Announcements *kind : {&kPublications, &kSubscriptions}) {
            for (const Case &c : cases) {
                SCOPED_TRACE(std::string(kind->name) + ": " + c.name);
                ++domain;
                DDS_DomainParticipant *p = create(domain, [&](DDS_DomainParticipantQos &qos) {
                    c.limits(qos.discovery_config.*(kind->limits));
                });
                ASSERT_NE(p, nullptr);
                const std::function<bool()> largeMatched = localMatchOf(*kind, p, "Large");
                const std::function<bool()> smallMatched = localMatchOf(*kind, p, "Small");
                const Socket remote;
                ASSERT_TRUE(remote.bound());
                remote.sendTo(metatrafficOf(p),
                              announcement(domain, remote.locator(), VOXNtpTime{100, 0}, kind->announcer));
                ASSERT_TRUE(waitUntil([&] { return discoveredCount(p) == 1; }));
                const Bytes fragmented = endpoint(*kind, 1, "Large", 6000);
                ASSERT_GT(fragmented.size(), 5u * 1024u);
                ASSERT_LE(fragmented.size(), 8u * 1024u);
                // Sent until the small one, after it, is taken (a lost datagram is sent again),
                // with a heartbeat that offers both.
                uint32_t heartbeats = 0;
                ASSERT_TRUE(waitUntil(
                        [&] {
                            for (const Bytes &m : announcementMessages(*kind, 1, fragmented, 1024)) {
                                remote.sendTo(metatrafficOf(p), m);
                            }
                            for (const Bytes &m : announcementMessages(*kind, 2, endpoint(*kind, 2, "Small", 0))) {
                                remote.sendTo(metatrafficOf(p), m);
                            }
                            MessageBuilder heartbeat(remotePrefix());
                            /* Addressed to the participant: the remote answers it, and its
                             * endpoints are taken from then on. */
                            heartbeat.infoDestination(testsupport::engineOf(p)->guidPrefix());
                            heartbeat.heartbeat(kind->reader, kind->writer, 1, 2, ++heartbeats, false, false);
                            remote.sendTo(metatrafficOf(p), heartbeat.bytes());
                            return waitUntil(smallMatched, 200ms);
                        },
                        30s));
                if (c.taken) {
                    EXPECT_TRUE(waitUntil(largeMatched));
                } else {
                    EXPECT_FALSE(largeMatched());
                }
                destroy(p);
            }
        }
    });
}

/* The made-up remote participant's announcement with `padding` octets of user data, as sample
 * `sn` of its announcement writer in DATA_FRAGs of 1 KiB, one a message. */
std::vector<Bytes> fragmentedAnnouncement(DDS_Long domain, const netio::Locator &at, SequenceNumber sn,
                                          std::size_t padding)
{
    disc::ParticipantData d;
    d.guid = Guid{remotePrefix(), kEntityIdParticipant};
    d.hasDomainId = true;
    d.domainId = static_cast<uint32_t>(domain);
    d.metatrafficUnicast = {at};
    d.defaultUnicast = {at};
    d.leaseDuration = VOXNtpTime{100, 0};
    d.builtinEndpoints = disc::kBuiltinParticipantAnnouncer | disc::kBuiltinParticipantDetector;
    d.userData.assign(padding, 0x44);
    const Bytes payload = disc::encodeParticipantData(d);
    constexpr std::size_t fragmentSize = 1024;
    std::vector<Bytes> messages;
    for (std::size_t offset = 0; offset < payload.size(); offset += fragmentSize) {
        MessageBuilder b(remotePrefix());
        const std::size_t size = std::min(fragmentSize, payload.size() - offset);
        b.dataFrag(kEntityIdSpdpReader, kEntityIdSpdpWriter, sn, static_cast<FragmentNumber>(offset / fragmentSize + 1),
                   1, static_cast<uint16_t>(fragmentSize), static_cast<uint32_t>(payload.size()), nullptr, 0,
                   payload.data() + offset, size, false);
        messages.push_back(b.bytes());
    }
    return messages;
}

// A participant announcement that comes in fragments is rebuilt and discovered when the
// participant takes announcements in fragments, within the participant reader's limits; else it
// is dropped (and a whole announcement after it is still taken).
TEST(ParticipantDiscoveryConfig, FragmentedParticipantAnnouncementsAreRebuiltWithinTheReaderLimits)
{
    struct Case {
        const char *name;
        const char *fragmentation;  // "dds.participant.discovery_config.enable_fragmentation" (NULL: unset)
        std::function<void(DDS_BuiltinTopicReaderResourceLimits_t &)> limits;
        bool discovered;
    };
    const auto asIs = [](DDS_BuiltinTopicReaderResourceLimits_t &) {};
    // The announcement comes in more than five fragments of 1 KiB.
    const Case cases[] = {
            {"not asked for", nullptr, asIs, false},
            {"switched off", "false", asIs, false},
            {"switched on", "true", asIs, true},
            {"on, sixteen fragments at most", "true",
             [](DDS_BuiltinTopicReaderResourceLimits_t &l) { l.max_fragments_per_sample = 16; }, true},
            {"on, four fragments at most", "true",
             [](DDS_BuiltinTopicReaderResourceLimits_t &l) { l.max_fragments_per_sample = 4; }, false},
            {"on, fragmentation support disabled", "true",
             [](DDS_BuiltinTopicReaderResourceLimits_t &l) { l.disable_fragmentation_support = DDS_BOOLEAN_TRUE; },
             false},
    };
    runPrivately([&] {
        DDS_Long domain = 110;
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            ++domain;
            DDS_DomainParticipant *p = create(domain, [&](DDS_DomainParticipantQos &qos) {
                qos.resource_limits.participant_user_data_max_length = 8192;
                if (c.fragmentation != nullptr) {
                    DDS_PropertyQosPolicyHelper_add_property(
                            &qos.property, "dds.participant.discovery_config.enable_fragmentation", c.fragmentation,
                            DDS_BOOLEAN_FALSE);
                }
                c.limits(qos.discovery_config.participant_reader_resource_limits);
            });
            ASSERT_NE(p, nullptr);
            const Socket remote;
            ASSERT_TRUE(remote.bound());
            const std::vector<Bytes> fragments = fragmentedAnnouncement(domain, remote.locator(), 1, 6000);
            ASSERT_GT(fragments.size(), 5u);
            ASSERT_LE(fragments.size(), 8u);
            // Sent again and again (a lost datagram comes with the next round), each time under
            // the same number as a participant's announcements are.
            const auto sendFragments = [&] {
                for (const Bytes &m : fragments) {
                    remote.sendTo(metatrafficOf(p), m);
                }
                return discoveredCount(p) == 1;
            };
            if (c.discovered) {
                EXPECT_TRUE(waitUntil(
                        [&] {
                            return sendFragments() || waitUntil([&] { return discoveredCount(p) == 1; }, 200ms);
                        },
                        20s));
            } else {
                EXPECT_TRUE(holdsFor([&] { return !sendFragments(); }, 1500ms, 100ms));
                // The participant still takes an announcement that comes whole.
                EXPECT_TRUE(waitUntil(
                        [&] {
                            remote.sendTo(metatrafficOf(p),
                                          announcement(domain, remote.locator(), VOXNtpTime{100, 0}, 0));
                            return waitUntil([&] { return discoveredCount(p) == 1; }, 200ms);
                        },
                        20s));
            }
            destroy(p);
        }
    });
}

// A participant of another domain that announces itself by multicast sends its announcement to
// the default domain's discovery destination too, unless the period is infinite.
TEST(ParticipantDiscoveryConfig, DefaultDomainAnnouncementPeriodSendsAnnouncementsToTheDefaultDomain)
{
    struct Case {
        const char *name;
        DDS_Duration_t period;
        bool multicast;
        bool sent;
    };
    const Case cases[] = {
            {"every 100 ms", {0, 100000000}, true, true},
            {"infinite", DDS_DURATION_INFINITE, true, false},
            {"without multicast", {0, 100000000}, false, false},
    };
    runPrivately([&] {
        ASSERT_TRUE(testsupport::routeMulticastOverLoopback());
        DDS_Long domain = 90;
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            ++domain;
            DDS_DomainParticipant *p = create(domain, [&](DDS_DomainParticipantQos &qos) {
                qos.discovery_config.default_domain_announcement_period = c.period;
                if (c.multicast) {
                    DDS_StringSeq_set_length(&qos.discovery.multicast_receive_addresses, 1);
                    *DDS_StringSeq_get_reference(&qos.discovery.multicast_receive_addresses, 0) =
                            DDS_String_dup("239.255.0.1");
                }
            });
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(defaultDomainAnnouncementArrives(c.sent ? 20s : 2s), c.sent);
            destroy(p);
        }
    });
}

namespace {

/* The participant announcements that reach `listener` within `wait` (decoded). */
std::vector<disc::ParticipantData> announcementsAt(const Socket &listener, std::chrono::milliseconds wait)
{
    struct Visitor : SubmessageVisitor {
        std::vector<disc::ParticipantData> found;
        void onData(const ReceiveContext &, const DataSubmessage &m) override
        {
            disc::ParticipantData d;
            if (m.writerId == kEntityIdSpdpWriter && m.hasData && disc::decodeParticipantData(m.payload, m.payloadSize, &d)) {
                found.push_back(d);
            }
        }
    } visitor;
    const auto end = std::chrono::steady_clock::now() + wait;
    for (auto now = std::chrono::steady_clock::now(); visitor.found.empty() && now < end;
         now = std::chrono::steady_clock::now()) {
        const Bytes got = listener.receive(std::chrono::duration_cast<std::chrono::milliseconds>(end - now));
        (void)parseMessage(got.data(), got.size(), visitor);
    }
    return visitor.found;
}

}  // namespace

// Discovery keeps to its enabled transports: only their metatraffic locators are announced, and
// a participant whose discovery may use the intra-process transport alone sends no announcement
// over UDP. The participant opens UDPv4 and the intra-process transport; a socket at the
// metatraffic port of participant index 4 (among its initial peers) hears what it announces.
TEST(ParticipantDiscoveryConfig, DiscoveryKeepsToItsEnabledTransports)
{
    struct Case {
        const char *name;
        std::vector<const char *> transports;
        std::vector<int32_t> announcedKinds;  // empty: no announcement over UDP
    };
    const Case cases[] = {
            {"every transport", {}, {netio::kLocatorKindUdpv4, netio::kLocatorKindIntra}},
            {"UDPv4", {"builtin.udpv4"}, {netio::kLocatorKindUdpv4}},
            {"UDPv4 by its short alias", {"udpv4"}, {netio::kLocatorKindUdpv4}},
            {"intra-process alone", {"builtin.intra"}, {}},
    };
    runPrivately([&] {
        DDS_Long domain = 90;
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            ++domain;
            const Socket listener(static_cast<uint16_t>(7400 + 250 * domain + 10 + 2 * 4));
            ASSERT_TRUE(listener.bound());
            DDS_DomainParticipant *p = create(domain, [&](DDS_DomainParticipantQos &qos) {
                qos.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4 | DDS_TRANSPORTBUILTIN_INTRA;
                DDS_StringSeq_set_length(&qos.discovery.enabled_transports, static_cast<DDS_Long>(c.transports.size()));
                for (std::size_t i = 0; i < c.transports.size(); ++i) {
                    *DDS_StringSeq_get_reference(&qos.discovery.enabled_transports, static_cast<DDS_Long>(i)) =
                            DDS_String_dup(c.transports[i]);
                }
            });
            ASSERT_NE(p, nullptr);
            // The first announcement goes while the participant is enabled.
            const auto heard = announcementsAt(listener, c.announcedKinds.empty() ? 2s : 20s);
            if (c.announcedKinds.empty()) {
                EXPECT_TRUE(heard.empty());
            } else {
                ASSERT_FALSE(heard.empty());
                std::vector<int32_t> kinds;
                for (const netio::Locator &l : heard.front().metatrafficUnicast) {
                    if (std::find(kinds.begin(), kinds.end(), l.kind) == kinds.end()) {
                        kinds.push_back(l.kind);
                    }
                }
                std::sort(kinds.begin(), kinds.end());
                EXPECT_EQ(kinds, c.announcedKinds);
            }
            destroy(p);
        }
    });
}

// A participant's service kind is announced with it and shown in the participant data another
// participant discovers; a kind no service has refuses the participant.
TEST(ParticipantDiscoveryConfig, ServiceKindIsAnnouncedWithTheParticipant)
{
    const DDS_ServiceQosPolicyKind kinds[] = {DDS_NO_SERVICE_QOS, DDS_PERSISTENCE_SERVICE_QOS, DDS_RECORDING_SERVICE_QOS};
    runPrivately([&] {
        DDS_Long domain = 100;
        for (const DDS_ServiceQosPolicyKind kind : kinds) {
            SCOPED_TRACE(static_cast<int>(kind));
            ++domain;
            DDS_DomainParticipant *service = create(domain, [&](DDS_DomainParticipantQos &qos) { qos.service.kind = kind; });
            DDS_DomainParticipant *observer = create(domain, [](DDS_DomainParticipantQos &) {});
            ASSERT_NE(service, nullptr);
            ASSERT_NE(observer, nullptr);
            ASSERT_TRUE(waitUntil([&] { return discoveredCount(observer) == 1; }));
            DDS_InstanceHandleSeq handles = DDS_SEQUENCE_INITIALIZER;
            ASSERT_EQ(DDS_DomainParticipant_get_discovered_participants(observer, &handles), DDS_RETCODE_OK);
            DDS_ParticipantBuiltinTopicData data;
            ASSERT_TRUE(DDS_ParticipantBuiltinTopicData_initialize(&data));
            EXPECT_EQ(DDS_DomainParticipant_get_discovered_participant_data(
                              observer, &data, DDS_InstanceHandleSeq_get_reference(&handles, 0)),
                      DDS_RETCODE_OK);
            EXPECT_EQ(data.service.kind, kind);
            DDS_ParticipantBuiltinTopicData_finalize(&data);
            DDS_InstanceHandleSeq_finalize(&handles);
            destroy(observer);
            destroy(service);
        }
        EXPECT_EQ(create(++domain, [](DDS_DomainParticipantQos &qos) {
                      qos.service.kind = static_cast<DDS_ServiceQosPolicyKind>(9);
                  }),
                  nullptr);
    });
}

// The reserved-port mask decides whether the user unicast port is held while the participant
// index is chosen: with it (the default), an index whose user unicast port is taken is passed
// over; without it, the index is chosen by its metatraffic port and the user unicast port is
// opened afterwards, elsewhere when the well-known one is taken.
TEST(ParticipantDiscoveryConfig, ReservedPortMaskDecidesWhetherTheUserUnicastPortChoosesTheIndex)
{
    struct Case {
        const char *name;
        DDS_RtpsReservedPortKindMask mask;
        bool userPortTaken;
        int32_t index;
        bool wellKnownUserPort;
    };
    const Case cases[] = {
            {"default mask, port taken", DDS_RTPS_RESERVED_PORT_MASK_DEFAULT, true, 1, true},
            {"builtin ports only, port taken",
             DDS_RTPS_RESERVED_PORT_BUILTIN_UNICAST | DDS_RTPS_RESERVED_PORT_BUILTIN_MULTICAST, true, 0, false},
            {"builtin ports only, port free",
             DDS_RTPS_RESERVED_PORT_BUILTIN_UNICAST | DDS_RTPS_RESERVED_PORT_BUILTIN_MULTICAST, false, 0, true},
    };
    runPrivately([&] {
        DDS_Long domain = 110;
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            ++domain;
            const auto userPort = [&](int32_t index) {
                return static_cast<uint32_t>(netio::userUnicastPort(netio::kInteroperableWellKnownPorts, domain, index));
            };
            // Taken on every interface, as the participant's ports are.
            const int taker = socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<uint16_t>(userPort(0)));
            ASSERT_TRUE(!c.userPortTaken || bind(taker, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0);
            DDS_DomainParticipant *p = create(domain, [&](DDS_DomainParticipantQos &qos) {
                qos.wire_protocol.rtps_reserved_port_mask = c.mask;
            });
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(testsupport::engineOf(p)->participantIndex(), c.index);
            const auto user = testsupport::engineOf(p)->defaultUnicastLocators();
            ASSERT_FALSE(user.empty());
            EXPECT_EQ(user.front().port == userPort(c.index), c.wellKnownUserPort);
            destroy(p);
            close(taker);
        }
    });
}
