// Two participants behind address translation, on the UDPv4 WAN transport alone. Three network
// namespaces: A (198.18.1.2) and B (198.18.2.2) each reach only the translator between them, which
// forwards what is sent to A's public address 198.19.0.1 and B's public address 198.19.0.2, on
// the mapped ports only, to the private address and host port, and gives what leaves A or B the
// sender's public address. Neither side can reach the other's private address. The participants
// find each other from the peer's public address and port, exchange reliable samples, and learn
// only public addresses of each other. With locator reachability on, each tells the other which of
// its locators answer it, and each learns that the other reaches its public WAN locators.
//
// The namespaces are made by threads (unshare) and held by file descriptors only, so they are gone
// when the test process ends, on whatever path. The test is skipped where namespaces, `ip` or
// `nft` cannot be had.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "dave/request/dave_locator_reachability.h"
#include "domain/dds_c_domain_participant_record.h"
#include "netio/netio_plugin_transport.h"
#include "netio/netio_udp_wan.h"
#include "redevadi.h"
#include "test_support.h"

using namespace std::chrono_literals;

namespace {

using testsupport::waitUntil;

/* A network namespace of its own, held by a descriptor (the namespace goes with it). */
class Namespace {
public:
    Namespace()
    {
        std::thread maker([this] {
            if (unshare(CLONE_NEWNET) == 0) {
                fd_ = ::open("/proc/thread-self/ns/net", O_RDONLY);  // inherited by `ip` and `nft`
            }
        });
        maker.join();
    }
    ~Namespace()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Namespace(const Namespace &) = delete;
    Namespace &operator=(const Namespace &) = delete;
    bool ok() const { return fd_ >= 0; }
    /* The namespace's path for `ip ... netns` and nsenter. */
    std::string path() const { return "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd_); }

    /* Runs a shell command inside the namespace. */
    bool sh(const std::string &command) const
    {
        const std::string line = "nsenter --net=" + path() + " sh -c '" + command + "' >/dev/null";
        if (std::system(line.c_str()) != 0) {
            ADD_FAILURE() << "failed in its namespace: " << command;
            return false;
        }
        return true;
    }

    /* Runs body on a thread inside the namespace: sockets and threads it makes stay there. */
    void run(const std::function<void()> &body) const
    {
        std::thread worker([&] {
            if (setns(fd_, CLONE_NEWNET) == 0) {
                body();
            } else {
                ADD_FAILURE() << "setns";
            }
        });
        worker.join();
    }

private:
    int fd_ = -1;
};

bool have(const char *tool)
{
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

/* A / translator / B, as the file comment says. */
bool buildNetwork(const Namespace &a, const Namespace &nat, const Namespace &b)
{
    const std::string ruleset =
            "table ip wan {\n"
            " chain inbound {\n"
            "  type nat hook prerouting priority dstnat;\n"
            "  ip daddr 198.19.0.1 udp dport 27410 dnat to 198.18.1.2:17410\n"
            "  ip daddr 198.19.0.1 udp dport 27411 dnat to 198.18.1.2:17411\n"
            "  ip daddr 198.19.0.2 udp dport 28410 dnat to 198.18.2.2:18410\n"
            "  ip daddr 198.19.0.2 udp dport 28411 dnat to 198.18.2.2:18411\n"
            "  ip daddr 198.19.0.2 udp dport 25555 dnat to 198.18.2.2:5555\n"
            " }\n"
            " chain outbound {\n"
            "  type nat hook postrouting priority srcnat;\n"
            "  ip saddr 198.18.1.2 oifname nb snat to 198.19.0.1\n"
            "  ip saddr 198.18.2.2 oifname na snat to 198.19.0.2\n"
            " }\n"
            " chain passage {\n"
            "  type filter hook forward priority filter; policy drop;\n"
            "  ct state established,related accept\n"
            "  ct status dnat accept\n"
            " }\n"
            "}\n";
    return a.sh("ip link add wa type veth peer name na netns " + nat.path()) &&
           b.sh("ip link add wb type veth peer name nb netns " + nat.path()) &&
           a.sh("ip link set lo up && ip link set wa up && ip addr add 198.18.1.2/24 dev wa && "
                "ip route add default via 198.18.1.1") &&
           b.sh("ip link set lo up && ip link set wb up && ip addr add 198.18.2.2/24 dev wb && "
                "ip route add default via 198.18.2.1") &&
           nat.sh("ip link set lo up && ip link set na up && ip link set nb up && "
                  "ip addr add 198.18.1.1/24 dev na && ip addr add 198.18.2.1/24 dev nb && "
                  "echo 1 > /proc/sys/net/ipv4/ip_forward") &&
           nat.sh("printf \"" + std::string(ruleset) + "\" | nft -f -");
}

/* A participant on the WAN transport alone: its public address, its port mappings and its one
 * peer, given by public address and port. */
int subscriptionMatched(DDS_DataReader *reader)
{
    DDS_SubscriptionMatchedStatus status;
    DDS_SubscriptionMatchedStatus_initialize(&status);
    return DDS_DataReader_get_subscription_matched_status(reader, &status) == DDS_RETCODE_OK ? status.current_count
                                                                                            : -1;
}

/* What a participant knows and what its WAN transport did, for a failure message: the
 * participants it discovered, its datagrams and its destinations' binding-ping states. */
std::string describe(const char *name, DDS_DomainParticipant *participant)
{
    std::string text = std::string(name) + ": ";
    DDS_InstanceHandleSeq handles = DDS_SEQUENCE_INITIALIZER;
    if (DDS_DomainParticipant_get_discovered_participants(participant, &handles) == DDS_RETCODE_OK) {
        text += std::to_string(DDS_InstanceHandleSeq_get_length(&handles)) + " participant(s) discovered";
    }
    DDS_InstanceHandleSeq_finalize(&handles);
    KOVA_Transport_Plugin *plugin = KOVA_Transport_Support_get_transport_plugin(participant, "builtin.udpv4_wan");
    vox::netio::Transport *transport = plugin != nullptr ? vox::netio::transportOfPlugin(plugin) : nullptr;
    if (transport == nullptr) {
        return text + ", no WAN transport";
    }
    const vox::netio::TransportStatistics stats = transport->statistics();
    text += ", datagrams sent " + std::to_string(stats.datagramsSent) + " (failed " +
            std::to_string(stats.sendFailures) + "), received " + std::to_string(stats.datagramsReceived);
    for (const auto &d : vox::netio::wanDestinations(transport)) {
        text += "; to " + vox::netio::locatorToString(d.destination) + (d.reachable ? " reachable" : " unreachable") +
                (d.answered ? ", answered" : "") + ", pings " + std::to_string(d.pingsSent) + ", answers " +
                std::to_string(d.answersReceived);
    }
    for (const auto &b : vox::netio::wanBindings(transport)) {
        in_addr observed{htonl(b.observedIpv4)};
        char address[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &observed, address, sizeof(address));
        text += "; binding of RTPS port " + std::to_string(b.rtpsPort) + " at " + address + ":" +
                std::to_string(b.observedPort) + " heard on " + std::to_string(b.receivePort) + ", " +
                std::to_string(b.age.count()) + " ms old";
    }
    return text;
}

/* The translator's connection-tracking entries of UDP flows (their tuples before and after
 * translation), for a failure message. */
std::string udpFlowsOf(const Namespace &nat)
{
    std::string text;
    nat.run([&] {
        std::ifstream table("/proc/thread-self/net/nf_conntrack");
        for (std::string line; std::getline(table, line);) {
            if (line.find(" udp ") != std::string::npos) {
                text += line + "\n";
            }
        }
    });
    return text;
}

/* `hostId` and `appId` (0: generated) are the first two words of the participant's GUID prefix,
 * of which its WAN id is made. */
DDS_DomainParticipant *wanParticipant(const char *publicAddress, const char *commPorts, const char *peer,
                                      const char *expiration, DDS_UnsignedLong hostId = 0, DDS_UnsignedLong appId = 0)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    EXPECT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos), DDS_RETCODE_OK);
    qos.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4_WAN;
    qos.wire_protocol.participant_id = 0;
    qos.wire_protocol.rtps_host_id = hostId;
    qos.wire_protocol.rtps_app_id = appId;
    qos.discovery_config.locator_reachability_lease_duration = {30, 0};
    qos.discovery_config.locator_reachability_assert_period = {1, 0};
    qos.discovery_config.locator_reachability_change_detection_period = {0, 200000000};
    EXPECT_TRUE(DDS_StringSeq_ensure_length(&qos.discovery.initial_peers, 1, 1));
    DDS_String_free(*DDS_StringSeq_get_reference(&qos.discovery.initial_peers, 0));
    *DDS_StringSeq_get_reference(&qos.discovery.initial_peers, 0) = DDS_String_dup(peer);
    EXPECT_TRUE(DDS_StringSeq_set_length(&qos.discovery.multicast_receive_addresses, 0));
    const struct {
        const char *name;
        const char *value;
    } properties[] = {
            {"dds.transport.UDPv4_WAN.builtin.public_address", publicAddress},
            {"dds.transport.UDPv4_WAN.builtin.comm_ports", commPorts},
            {"dds.transport.UDPv4_WAN.builtin.binding_ping_period", "100"},
            {"dds.transport.UDPv4_WAN.builtin.binding_ping_mapping_expiration", expiration},
    };
    for (const auto &p : properties) {
        EXPECT_EQ(DDS_PropertyQosPolicyHelper_add_property(&qos.property, p.name, p.value, DDS_BOOLEAN_FALSE),
                  DDS_RETCODE_OK);
    }
    DDS_DomainParticipant *participant =
            DDS_DomainParticipantFactory_create_participant(factory, 0, &qos, nullptr, DDS_STATUS_MASK_NONE);
    DDS_DomainParticipantQos_finalize(&qos);
    return participant;
}

DDS_Topic *stringTopic(DDS_DomainParticipant *p)
{
    return DDS_DomainParticipant_create_topic(p, "WanSamples", DDS_StringTYPENAME, &DDS_TOPIC_QOS_DEFAULT, nullptr,
                                              DDS_STATUS_MASK_NONE);
}

std::vector<std::string> takeAll(DDS_DataReader *reader)
{
    std::vector<std::string> out;
    struct DDS_StringSeq data = DDS_SEQUENCE_INITIALIZER;
    struct DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    DDS_StringDataReader *typed = DDS_StringDataReader_narrow(reader);
    if (DDS_StringDataReader_take(typed, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                  DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
        for (DDS_Long i = 0; i < DDS_StringSeq_get_length(&data); ++i) {
            if (DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data) {
                out.emplace_back(DDS_StringSeq_get(&data, i));
            }
        }
        DDS_StringDataReader_return_loan(typed, &data, &infos);
    }
    return out;
}

/* Whether every unicast locator `observer` knows of its one remote participant names only that
 * public address (the last four address octets). */
bool remoteKnownOnlyAt(DDS_DomainParticipant *observer, uint32_t publicAddress)
{
    DDS_InstanceHandleSeq handles = DDS_SEQUENCE_INITIALIZER;
    bool ok = DDS_DomainParticipant_get_discovered_participants(observer, &handles) == DDS_RETCODE_OK &&
              DDS_InstanceHandleSeq_get_length(&handles) == 1;
    DDS_ParticipantBuiltinTopicData data;
    DDS_ParticipantBuiltinTopicData_initialize(&data);
    ok = ok && DDS_DomainParticipant_get_discovered_participant_data(
                       observer, &data, DDS_InstanceHandleSeq_get_reference(&handles, 0)) == DDS_RETCODE_OK;
    DDS_Long seen = 0;
    for (DDS_LocatorSeq *list : {&data.metatraffic_unicast_locators, &data.default_unicast_locators}) {
        for (DDS_Long i = 0; ok && i < DDS_LocatorSeq_get_length(list); ++i) {
            const DDS_Locator_t *l = DDS_LocatorSeq_get_reference(list, i);
            uint32_t address = 0;
            std::memcpy(&address, l->address + 12, 4);
            ok = l->kind == DDS_LOCATOR_KIND_UDPv4_WAN && ntohl(address) == publicAddress;
            ++seen;
        }
    }
    DDS_ParticipantBuiltinTopicData_finalize(&data);
    DDS_InstanceHandleSeq_finalize(&handles);
    return ok && seen > 0;
}

/* What `observer` recorded of the locators of its own that `peer` reaches: -1 without a report,
 * else how many, each required to be one of its own WAN locators at `publicAddress`. */
int learnedOwnWanLocators(DDS_DomainParticipant *observer, DDS_DomainParticipant *peer, uint32_t publicAddress)
{
    DDS_GUID_t guid = DDS_GUID_UNKNOWN;
    DDS_Entity_get_guid(DDS_DomainParticipant_as_entity(peer), &guid);
    DAVEParticipant *core = DDS_DomainParticipant_get_presentation_participantI(observer);
    DAVELocator reported[16];
    int32_t count = 0;
    if (!DAVELocatorReachability_getPeerReport(core, guid.value, reported, 16, &count) || count > 16) {
        return -1;
    }
    DAVELocator own[16];
    const int32_t owned = std::min(DAVELocatorReachability_getOwnLocators(core, own, 16), 16);
    for (int32_t i = 0; i < count; ++i) {
        uint32_t address = 0;
        std::memcpy(&address, reported[i].address + 12, 4);
        const bool ours = std::any_of(own, own + owned, [&](const DAVELocator &o) {
            return o.kind == reported[i].kind && o.port == reported[i].port &&
                   std::memcmp(o.address, reported[i].address, 16) == 0;
        });
        if (!ours || reported[i].kind != DDS_LOCATOR_KIND_UDPv4_WAN || ntohl(address) != publicAddress) {
            return -1;
        }
    }
    return count;
}

}  // namespace

TEST(WanThroughNat, ParticipantsMeetAndExchangeReliableSamplesThroughMappedPortsOnly)
{
    if (geteuid() != 0 || !have("ip") || !have("nft") || !have("nsenter")) {
        GTEST_SKIP() << "needs root, ip, nft and nsenter";
    }
    Namespace a;
    Namespace nat;
    Namespace b;
    if (!a.ok() || !nat.ok() || !b.ok()) {
        GTEST_SKIP() << "no network namespaces here";
    }
    ASSERT_TRUE(buildNetwork(a, nat, b));

    // The path from A to B's private address is closed and the mapped one open: what arrives
    // first at B's socket is the datagram sent through the mapping, though it was sent last.
    int sink = -1;
    b.run([&] {
        sink = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(5555);
        ASSERT_EQ(0, ::bind(sink, reinterpret_cast<sockaddr *>(&at), sizeof(at)));
        timeval timeout{10, 0};
        setsockopt(sink, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    });
    a.run([&] {
        const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(5555);
        inet_pton(AF_INET, "198.18.2.2", &to.sin_addr);
        (void) ::sendto(s, "private", 7, 0, reinterpret_cast<sockaddr *>(&to), sizeof(to));
        to.sin_port = htons(25555);
        inet_pton(AF_INET, "198.19.0.2", &to.sin_addr);
        (void) ::sendto(s, "public", 6, 0, reinterpret_cast<sockaddr *>(&to), sizeof(to));
        ::close(s);
    });
    char first[16] = {};
    sockaddr_in from{};
    socklen_t fromLength = sizeof(from);
    ASSERT_EQ(6, ::recvfrom(sink, first, sizeof(first), 0, reinterpret_cast<sockaddr *>(&from), &fromLength));
    EXPECT_STREQ("public", first);
    EXPECT_EQ(htonl(0xC6130001), from.sin_addr.s_addr);  // A's public address, not its private one
    ::close(sink);

    // A's ports are shifted by the default mapping, B's mapped one by one. A's WAN id (its host
    // id's octets against its application id's) starts with 0xff, as one in 256 random ids do:
    // the first octet of an IPv6 multicast address, though A's locators are unicast ones.
    DDS_DomainParticipant *pa = nullptr;
    DDS_DomainParticipant *pb = nullptr;
    a.run([&] {
        pa = wanParticipant("198.19.0.1", R"({"default":{"rtps":7400,"host":17400,"public":27400}})",
                            "udpv4_wan://198.19.0.2:28410", "1500", 0xFF1234FFu, 0x00ABCD00u);
    });
    b.run([&] {
        pb = wanParticipant("198.19.0.2",
                            R"({"default":{},"mappings":[{"rtps":7410,"host":18410,"public":28410},)"
                            R"({"rtps":7411,"host":18411,"public":28411}]})",
                            "udpv4_wan://198.19.0.1:27410", "60000");
    });
    ASSERT_NE(pa, nullptr);
    ASSERT_NE(pb, nullptr);
    DAVELocator firstOfA[1];
    ASSERT_GT(DAVELocatorReachability_getOwnLocators(DDS_DomainParticipant_get_presentation_participantI(pa),
                                                     firstOfA, 1),
              0);
    EXPECT_EQ(0xFF, firstOfA[0].address[0]);

    DDS_DataWriterQos wq;
    DDS_DataWriterQos_initialize(&wq);
    DDS_DataReaderQos rq;
    DDS_DataReaderQos_initialize(&rq);
    DDS_Publisher *publisher = DDS_DomainParticipant_create_publisher(pa, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    DDS_Subscriber *subscriber = DDS_DomainParticipant_create_subscriber(pb, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher, &wq), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_Subscriber_get_default_datareader_qos(subscriber, &rq), DDS_RETCODE_OK);
    wq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    wq.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    rq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    rq.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    DDS_DataWriter *writer = DDS_Publisher_create_datawriter(publisher, stringTopic(pa), &wq, nullptr, 0);
    DDS_DataReader *reader = DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(stringTopic(pb)),
                                                              &rq, nullptr, 0);
    DDS_DataWriterQos_finalize(&wq);
    DDS_DataReaderQos_finalize(&rq);
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(waitUntil(
            [&] {
                DDS_PublicationMatchedStatus status;
                DDS_PublicationMatchedStatus_initialize(&status);
                return DDS_DataWriter_get_publication_matched_status(writer, &status) == DDS_RETCODE_OK &&
                       status.current_count == 1;
            },
            60s)) << "the writer did not match; the reader matched with " << subscriptionMatched(reader)
                  << " writer(s)\n"
                  << describe("A", pa) << "\n"
                  << describe("B", pb) << "\ntranslator's UDP flows:\n"
                  << udpFlowsOf(nat);

    constexpr int kSamples = 50;
    for (int i = 0; i < kSamples; ++i) {
        const std::string text = "sample " + std::to_string(i);
        ASSERT_EQ(DDS_StringDataWriter_write(DDS_StringDataWriter_narrow(writer), text.c_str(), &DDS_HANDLE_NIL),
                  DDS_RETCODE_OK);
    }
    std::vector<std::string> received;
    ASSERT_TRUE(waitUntil(
            [&] {
                const auto more = takeAll(reader);
                received.insert(received.end(), more.begin(), more.end());
                return received.size() >= kSamples;
            },
            60s)) << "received " << received.size() << " of " << kSamples << "; reader matched with "
                  << subscriptionMatched(reader) << " writer(s)\n"
                  << describe("A", pa) << "\n"
                  << describe("B", pb) << "\ntranslator's UDP flows:\n"
                  << udpFlowsOf(nat);
    ASSERT_EQ(static_cast<std::size_t>(kSamples), received.size());
    for (int i = 0; i < kSamples; ++i) {
        EXPECT_EQ("sample " + std::to_string(i), received[static_cast<std::size_t>(i)]);
    }

    // Each knows the other only at its public address.
    EXPECT_TRUE(waitUntil([&] { return remoteKnownOnlyAt(pb, 0xC6130001); }, 30s));
    EXPECT_TRUE(waitUntil([&] { return remoteKnownOnlyAt(pa, 0xC6130002); }, 30s));

    // Each learns from the other's reports that it is reached at its public WAN locators.
    EXPECT_TRUE(waitUntil([&] { return learnedOwnWanLocators(pa, pb, 0xC6130001) > 0; }, 30s));
    EXPECT_TRUE(waitUntil([&] { return learnedOwnWanLocators(pb, pa, 0xC6130002) > 0; }, 30s));

    // B stops answering binding pings: A's destinations at B expire (after A's 1.5 s mapping
    // expiration), and answer again once B does. A's reports to B follow: none of B's locators
    // answers it, then they answer again.
    KOVA_Transport_Plugin *wanOfA = KOVA_Transport_Support_get_transport_plugin(pa, "builtin.udpv4_wan");
    ASSERT_NE(wanOfA, nullptr);
    vox::netio::Transport *transportOfA = vox::netio::transportOfPlugin(wanOfA);
    /* A's destinations at B. The service-request channel's own writer and reader of A are matched
     * with each other through A's own public locator, which the translator does not loop back:
     * that destination of A never answers and is left out. */
    DAVELocator ownOfA[16];
    const int32_t ownCountOfA = std::min(
            DAVELocatorReachability_getOwnLocators(DDS_DomainParticipant_get_presentation_participantI(pa), ownOfA, 16),
            16);
    const auto isOwnOfA = [&](const vox::netio::Locator &l) {
        return std::any_of(ownOfA, ownOfA + ownCountOfA, [&](const DAVELocator &o) {
            return std::memcmp(o.address, l.address.data(), 8) == 0;  // the same WAN id
        });
    };
    const auto destinationsOfA = [&](bool reachable) {
        auto all = vox::netio::wanDestinations(transportOfA);
        all.erase(std::remove_if(all.begin(), all.end(),
                                 [&](const vox::netio::WanDestinationState &d) { return isOwnOfA(d.destination); }),
                  all.end());
        return !all.empty() && std::all_of(all.begin(), all.end(), [&](const vox::netio::WanDestinationState &d) {
            return d.reachable == reachable && (!reachable || d.answered);
        });
    };
    ASSERT_TRUE(waitUntil([&] { return destinationsOfA(true); }, 30s));
    ASSERT_EQ(DDS_RETCODE_OK, KOVA_Transport_Support_change_binding_ping_generation(pb, DDS_BOOLEAN_FALSE));
    EXPECT_TRUE(waitUntil([&] { return destinationsOfA(false); }, 30s));
    EXPECT_TRUE(waitUntil([&] { return learnedOwnWanLocators(pb, pa, 0xC6130002) == 0; }, 30s));
    ASSERT_EQ(DDS_RETCODE_OK, KOVA_Transport_Support_change_binding_ping_generation(pb, DDS_BOOLEAN_TRUE));
    EXPECT_TRUE(waitUntil([&] { return destinationsOfA(true); }, 30s));
    EXPECT_TRUE(waitUntil([&] { return learnedOwnWanLocators(pb, pa, 0xC6130002) > 0; }, 30s));

    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    a.run([&] {
        EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(pa), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, pa), DDS_RETCODE_OK);
    });
    b.run([&] {
        EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(pb), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, pb), DDS_RETCODE_OK);
    });
}

// Port mappings that are not comm_ports JSON, or lack the default mapping, refuse the participant.
TEST(WanThroughNat, BadCommPortsRefuseTheParticipant)
{
    for (const char *commPorts : {"{\"mappings\":[{\"rtps\":7410}]}", "{\"default\":{\"rtps\":true}}", "[1,2"}) {
        testsupport::LogCapture log;
        DDS_DomainParticipant *p = wanParticipant("", commPorts, "udpv4_wan://127.0.0.1:7410", "1000");
        EXPECT_EQ(p, nullptr) << commPorts;
        EXPECT_TRUE(log.contains("comm_ports")) << commPorts;
        if (p != nullptr) {
            DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(), p);
        }
    }
}
