// Secure participants on the wire: two processes authenticate each other and exchange keyed
// samples whose payloads no capture of the traffic shows in the clear; a participant without the
// credential is never matched and receives nothing; a participant whose permissions leave the topic
// out cannot write it; a datagram altered in flight is dropped and counted while delivery goes on;
// a key revision in the middle of a stream loses no sample.
#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/ip.h>
#include <netinet/udp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "dave/participant/dave_participant_engine.h"
#include "domain/dds_c_domain_participant_record.h"
#include "security/dds_c_trust_engine.h"
#include "security/dds_c_trust_plugins_impl.h"
#include "../../interop/interop_peer_process.h"
#include "netio/netio_udp.h"
#include "osapi/osapi_library.h"
#include "rtps/rtps_participant.h"
#include "redevadi.h"
#include "loopback_packet_socket.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;
using testsupport::waitUntil;

const char *const kSuitePath = REDEVADI_TEST_TRUST_SUITE;
const char *const kTopic = "Square";
const char *const kMarker = "PLAINTEXT-MARKER-";

struct Settings {
    std::string secret;
    std::string publish = "Square";
    std::string subscribe = "Square";
    bool keyRevision = true;
    std::vector<std::pair<std::string, std::string>> extra;
};

DDS_DomainParticipant *createSecure(const Settings &s)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_DomainParticipant *participant = nullptr;
    if (DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos) == DDS_RETCODE_OK &&
        DDS_StringSeq_ensure_length(&qos.discovery.initial_peers, 1, 1)) {
        DDS_String_replace(DDS_StringSeq_get_reference(&qos.discovery.initial_peers, 0), "127.0.0.1");
        qos.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;  // on the wire, where it can be seen
        auto set = [&](const char *name, const std::string &value) {
            DDS_PropertyQosPolicyHelper_assert_property(&qos.property, name, value.c_str(), DDS_BOOLEAN_FALSE);
        };
        set("com.vox.serv.load_plugin", "com.vox.serv.wire_suite");
        set("com.vox.serv.wire_suite.library", kSuitePath);
        set("com.vox.serv.wire_suite.create_function", "RedevadiTestTrustSuite_create");
        set("dds.sec.auth.password", s.secret);
        set("dds.sec.access.publish", s.publish);
        set("dds.sec.access.subscribe", s.subscribe);
        set("dds.sec.access.protection", "payload");
        if (s.keyRevision) {
            set("dds.participant.trust_plugins.key_revision_max_history_depth", "4");
        }
        for (const auto &[name, value] : s.extra) {
            set(name.c_str(), value);
        }
        participant = DDS_DomainParticipantFactory_create_participant(factory, 0, &qos, nullptr, DDS_STATUS_MASK_NONE);
    }
    DDS_DomainParticipantQos_finalize(&qos);
    return participant;
}

void deleteParticipant(DDS_DomainParticipant *participant)
{
    if (participant != nullptr) {
        EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participant), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(),
                                                                  participant),
                  DDS_RETCODE_OK);
    }
}

DDS_Topic *keyedTopic(DDS_DomainParticipant *participant)
{
    if (DDS_KeyedStringTypeSupport_register_type(participant, DDS_KeyedStringTypeSupport_get_type_name()) !=
        DDS_RETCODE_OK) {
        return nullptr;
    }
    return DDS_DomainParticipant_create_topic(participant, kTopic, DDS_KeyedStringTypeSupport_get_type_name(),
                                              &DDS_TOPIC_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
}

DDS_DataWriter *reliableWriter(DDS_DomainParticipant *participant, DDS_Topic *topic)
{
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    DDS_DomainParticipant_get_default_datawriter_qos(participant, &qos);
    qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    DDS_DataWriter *writer = DDS_DomainParticipant_create_datawriter(participant, topic, &qos, nullptr, 0);
    DDS_DataWriterQos_finalize(&qos);
    return writer;
}

DDS_DataReader *reliableReader(DDS_DomainParticipant *participant, DDS_Topic *topic)
{
    DDS_DataReaderQos qos;
    DDS_DataReaderQos_initialize(&qos);
    DDS_DomainParticipant_get_default_datareader_qos(participant, &qos);
    qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    DDS_DataReader *reader = DDS_DomainParticipant_create_datareader(participant, DDS_Topic_as_topicdescription(topic),
                                                                     &qos, nullptr, 0);
    DDS_DataReaderQos_finalize(&qos);
    return reader;
}

DDS_Long publicationsMatched(DDS_DataWriter *writer)
{
    DDS_PublicationMatchedStatus status;
    std::memset(&status, 0, sizeof(status));
    return DDS_DataWriter_get_publication_matched_status(writer, &status) == DDS_RETCODE_OK ? status.current_count
                                                                                            : -1;
}

DDS_Long subscriptionsMatched(DDS_DataReader *reader)
{
    DDS_SubscriptionMatchedStatus status;
    std::memset(&status, 0, sizeof(status));
    return DDS_DataReader_get_subscription_matched_status(reader, &status) == DDS_RETCODE_OK ? status.current_count
                                                                                             : -1;
}

/* Takes what the reader has: key -> values in order of arrival. */
void takeAll(DDS_DataReader *reader, std::vector<std::pair<std::string, std::string>> *out)
{
    DDS_KeyedStringDataReader *typed = DDS_KeyedStringDataReader_narrow(reader);
    DDS_KeyedStringSeq data = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    if (DDS_KeyedStringDataReader_take(typed, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                       DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
        for (DDS_Long i = 0; i < DDS_KeyedStringSeq_get_length(&data); ++i) {
            if (DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data) {
                const DDS_KeyedString *s = DDS_KeyedStringSeq_get_reference(&data, i);
                out->emplace_back(s->key, s->value);
            }
        }
        DDS_KeyedStringDataReader_return_loan(typed, &data, &infos);
    }
    DDS_KeyedStringSeq_finalize(&data);
    DDS_SampleInfoSeq_finalize(&infos);
}

DDS_ReturnCode_t writeSample(DDS_DataWriter *writer, int i)
{
    DDS_KeyedString *sample = DDS_KeyedString_new();
    const std::string key = "k" + std::to_string(i % 5);
    const std::string value = kMarker + std::to_string(i);
    DDS_String_replace(&sample->key, key.c_str());
    DDS_String_replace(&sample->value, value.c_str());
    const DDS_ReturnCode_t rc =
            DDS_KeyedStringDataWriter_write(DDS_KeyedStringDataWriter_narrow(writer), sample, &DDS_HANDLE_NIL);
    DDS_KeyedString_delete(sample);
    return rc;
}

uint64_t verificationFailures(DDS_DomainParticipant *participant)
{
    auto *state = static_cast<DDS_DomainParticipantTrustState *>(participant->trust_plugins);
    return state != nullptr ? DDS_DomainParticipantTrustEngine_getVerificationFailuresI(state->engine) : 0;
}

/* Two secure participants of this process with the same settings, each with the keyed topic;
 * both deleted with the pair, however the test ends. */
struct SecurePair {
    explicit SecurePair(const Settings &settings)
        : publisher(createSecure(settings)), subscriber(createSecure(settings)),
          pubTopic(publisher != nullptr ? keyedTopic(publisher) : nullptr),
          subTopic(subscriber != nullptr ? keyedTopic(subscriber) : nullptr)
    {
    }
    ~SecurePair()
    {
        deleteParticipant(publisher);
        deleteParticipant(subscriber);
    }
    SecurePair(const SecurePair &) = delete;
    SecurePair &operator=(const SecurePair &) = delete;
    bool ok() const { return pubTopic != nullptr && subTopic != nullptr; }

    DDS_DomainParticipant *publisher;
    DDS_DomainParticipant *subscriber;
    DDS_Topic *pubTopic;
    DDS_Topic *subTopic;
};

std::string selfPath()
{
    char self[4096] = {0};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    return length > 0 ? std::string(self, static_cast<size_t>(length)) : std::string();
}

/* This program again, running one peer role (SecurePeer.DISABLED_Role) with its settings. */
std::unique_ptr<interoptest::PeerProcess> spawnPeer(const std::string &role, const std::string &secret, int count)
{
    setenv("REDEVADI_SECURE_PEER_ROLE", role.c_str(), 1);
    setenv("REDEVADI_SECURE_PEER_SECRET", secret.c_str(), 1);
    setenv("REDEVADI_SECURE_PEER_COUNT", std::to_string(count).c_str(), 1);
    auto peer = std::make_unique<interoptest::PeerProcess>(
            selfPath(),
            std::vector<std::string> {"--gtest_filter=SecurePeer.DISABLED_Role", "--gtest_also_run_disabled_tests"},
            true);
    unsetenv("REDEVADI_SECURE_PEER_ROLE");
    return peer;
}

std::string secretFor(const char *salt)
{
    return std::string(salt) + "-" + std::to_string(getpid()) + "-" + std::to_string(std::rand());
}

/* tcpdump on the loopback interface of this network namespace, writing a capture file. */
class Capture {
public:
    explicit Capture(const std::string &file) : file_(file)
    {
        std::remove(file_.c_str());
        const std::string path = "/usr/bin/tcpdump";
        if (access(path.c_str(), X_OK) != 0) {
            return;
        }
        process_ = std::make_unique<interoptest::PeerProcess>(
                path, std::vector<std::string> {"-i", "lo", "-U", "-n", "-s", "0", "-w", file_, "udp"});
    }
    ~Capture() { stop(); }
    bool started()
    {
        /* The capture file gets its header once tcpdump listens. */
        return process_ != nullptr && process_->started() && waitUntil([&] {
                   std::ifstream in(file_, std::ios::binary);
                   in.seekg(0, std::ios::end);
                   return in.good() && in.tellg() >= 24;
               },
                                                                           10s);
    }
    /* What tcpdump has written so far. */
    std::string contents() const
    {
        std::ifstream in(file_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string stop()
    {
        if (process_ != nullptr && process_->pid() > 0) {
            kill(process_->pid(), SIGINT);
            process_->finish(10s);
        }
        process_.reset();
        std::ifstream in(file_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string file_;
    std::unique_ptr<interoptest::PeerProcess> process_;
};

}  // namespace

// One peer role, run by the tests below in a process of its own (skipped when run directly).
//   subscriber: reads the topic until it has COUNT samples, printing each, then its counters.
//   outsider:   the same for a fixed time, with a credential of its own.
TEST(SecurePeer, DISABLED_Role)
{
    const char *role = std::getenv("REDEVADI_SECURE_PEER_ROLE");
    if (role == nullptr) {
        GTEST_SKIP() << "run by the secure wire tests";
    }
    Settings settings;
    settings.secret = std::getenv("REDEVADI_SECURE_PEER_SECRET");
    const int count = std::atoi(std::getenv("REDEVADI_SECURE_PEER_COUNT"));
    DDS_DomainParticipant *participant = createSecure(settings);
    ASSERT_NE(participant, nullptr);
    DDS_Topic *topic = keyedTopic(participant);
    ASSERT_NE(topic, nullptr);
    DDS_DataReader *reader = reliableReader(participant, topic);
    ASSERT_NE(reader, nullptr);
    std::printf("ready\n");
    std::fflush(stdout);
    std::vector<std::pair<std::string, std::string>> got;
    const bool subscriber = std::strcmp(role, "subscriber") == 0;
    const auto deadline = std::chrono::steady_clock::now() + (subscriber ? 90s : std::chrono::seconds(count));
    DDS_Long matched = 0;
    while (std::chrono::steady_clock::now() < deadline && (!subscriber || static_cast<int>(got.size()) < count)) {
        const std::size_t before = got.size();
        takeAll(reader, &got);
        for (std::size_t i = before; i < got.size(); ++i) {
            std::printf("sample %s %s\n", got[i].first.c_str(), got[i].second.c_str());
        }
        matched = std::max(matched, subscriptionsMatched(reader));
        std::fflush(stdout);
        std::this_thread::sleep_for(20ms);
    }
    std::printf("matched %d\nreceived %zu\nfailures %llu\ndone\n", static_cast<int>(matched), got.size(),
                static_cast<unsigned long long>(verificationFailures(participant)));
    std::fflush(stdout);
    deleteParticipant(participant);
}

// Two processes with the same credential authenticate and exchange keyed samples; the payloads
// never show in a capture of the traffic; the keys are revised in the middle of the stream and no
// sample is lost; a third process with another credential is never matched and receives nothing.
TEST(SecureWire, TwoProcessesExchangeProtectedSamplesAndAnOutsiderGetsNothing)
{
    const int count = 60;
    Capture capture("/tmp/redevadi-secure-wire-" + std::to_string(getpid()) + ".pcap");
    const bool capturing = capture.started();
    const std::string secret = secretFor("shared");
    auto subscriber = spawnPeer("subscriber", secret, count);
    auto outsider = spawnPeer("outsider", secretFor("other"), 15);
    ASSERT_TRUE(subscriber->started());
    ASSERT_TRUE(outsider->started());
    ASSERT_TRUE(subscriber->waitExactLine("ready", 60s)) << subscriber->output();
    ASSERT_TRUE(outsider->waitExactLine("ready", 60s)) << outsider->output();

    Settings settings;
    settings.secret = secret;
    DDS_DomainParticipant *participant = createSecure(settings);
    ASSERT_NE(participant, nullptr);
    DDS_Topic *topic = keyedTopic(participant);
    ASSERT_NE(topic, nullptr);
    DDS_DataWriter *writer = reliableWriter(participant, topic);
    ASSERT_NE(writer, nullptr);
    // Only the authenticated subscriber is matched, however long the outsider is around.
    ASSERT_TRUE(waitUntil([&] { return publicationsMatched(writer) == 1; }, 60s)) << subscriber->output();
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(writeSample(writer, i), DDS_RETCODE_OK);
        if (i == count / 2) {
            EXPECT_EQ(DDS_DomainParticipant_banish_ignored_participants(participant), DDS_RETCODE_OK);
        }
    }
    ASSERT_TRUE(subscriber->waitExactLine("done", 90s)) << subscriber->output();
    const std::string got = subscriber->output();
    for (int i = 0; i < count; ++i) {
        const std::string line = "sample k" + std::to_string(i % 5) + " " + kMarker + std::to_string(i) + "\n";
        EXPECT_NE(got.find(line), std::string::npos) << "missing " << line << got;
    }
    EXPECT_NE(got.find("received " + std::to_string(count) + "\n"), std::string::npos) << got;
    ASSERT_TRUE(outsider->waitExactLine("done", 60s)) << outsider->output();
    // The writer was only ever matched with the subscriber (which may have left by now).
    DDS_PublicationMatchedStatus status;
    std::memset(&status, 0, sizeof(status));
    ASSERT_EQ(DDS_DataWriter_get_publication_matched_status(writer, &status), DDS_RETCODE_OK);
    EXPECT_EQ(status.total_count, 1);
    const std::string outside = outsider->output();
    EXPECT_NE(outside.find("matched 0\nreceived 0\n"), std::string::npos) << outside;
    EXPECT_EQ(outside.find("sample "), std::string::npos) << outside;
    EXPECT_EQ(subscriber->finish(30s), 0);
    EXPECT_EQ(outsider->finish(30s), 0);
    deleteParticipant(participant);

    if (!capturing) {
        GTEST_SKIP() << "tcpdump cannot capture here: the wire was not checked";
    }
    const std::string wire = capture.stop();
    // The capture holds the traffic (RTPS messages) but no payload in the clear.
    EXPECT_NE(wire.find("RTPS"), std::string::npos);
    EXPECT_EQ(wire.find(kMarker), std::string::npos);
}

// A participant whose permissions leave the topic out cannot write it (nor read it); one whose
// permissions list it can.
TEST(SecureWire, PermissionsDecideWhichEndpointsMayBeCreated)
{
    Settings readOnly;
    readOnly.secret = secretFor("perm");
    readOnly.publish = "Circle";
    readOnly.subscribe = "Circle";
    DDS_DomainParticipant *participant = createSecure(readOnly);
    ASSERT_NE(participant, nullptr);
    DDS_Topic *topic = keyedTopic(participant);
    if (topic != nullptr) {
        EXPECT_EQ(reliableWriter(participant, topic), nullptr);
        EXPECT_EQ(reliableReader(participant, topic), nullptr);
    }
    deleteParticipant(participant);
    Settings allowed;
    allowed.secret = readOnly.secret;
    participant = createSecure(allowed);
    ASSERT_NE(participant, nullptr);
    topic = keyedTopic(participant);
    ASSERT_NE(topic, nullptr);
    EXPECT_NE(reliableWriter(participant, topic), nullptr);
    deleteParticipant(participant);
}

namespace {

/* Watches the loopback interface for UDP datagrams that carry a DATA submessage of a user writer
 * (or, for protected traffic, a SEC_BODY that holds one: a secure submessage, or a whole protected
 * message) and sends one copy of the first such datagram again with one octet flipped inside it.
 * ReceiverMac: the first message sent alike to two ports whose SEC_POSTFIX holds MACs for two
 * receivers or more is sent again to both with one octet of its first receiver's MAC flipped. */
class Tamperer {
public:
    enum class Target { PlainData, SecureBody, ReceiverMac };
    explicit Tamperer(Target target = Target::PlainData) : target_(target)
    {
        fd_ = testsupport::openLoopbackPacketSocket();
        if (fd_ < 0) {
            return;
        }
        thread_ = std::thread([this] { run(); });
    }
    ~Tamperer()
    {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    bool running() const { return fd_ >= 0; }
    int flipped() const { return flipped_.load(); }

private:
    void run()
    {
        std::vector<uint8_t> frame(70000);
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!stop_ && flipped_ < 1 && std::chrono::steady_clock::now() < deadline) {
            pollfd p {fd_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) {
                continue;
            }
            const ssize_t n = recv(fd_, frame.data(), frame.size(), 0);
            if (n < static_cast<ssize_t>(sizeof(iphdr) + sizeof(udphdr) + 20)) {
                continue;
            }
            const auto *ip = reinterpret_cast<const iphdr *>(frame.data());
            if (ip->protocol != IPPROTO_UDP) {
                continue;
            }
            const std::size_t ipLength = ip->ihl * 4u;
            const auto *udp = reinterpret_cast<const udphdr *>(frame.data() + ipLength);
            uint8_t *rtps = frame.data() + ipLength + sizeof(udphdr);
            const std::size_t size = static_cast<std::size_t>(n) - ipLength - sizeof(udphdr);
            if (std::memcmp(rtps, "RTPS", 4) != 0) {
                continue;
            }
            /* Submessages after the 20-octet header: a DATA (0x15) of a user writer (kind 0x02). */
            std::size_t at = 20;
            while (at + 4 <= size) {
                const uint8_t id = rtps[at];
                const bool little = (rtps[at + 1] & 1u) != 0;
                const std::size_t length = little ? (rtps[at + 2] | rtps[at + 3] << 8) : (rtps[at + 2] << 8 | rtps[at + 3]);
                const std::size_t body = at + 4;
                if (body + length > size) {
                    break;
                }
                const bool plainData =
                        id == 0x15 && length > 60 && (rtps[body + 11] == 0x02 || rtps[body + 11] == 0x03);
                /* A SEC_BODY long enough to hold a DATA with a sample (heartbeats and
                 * acknowledgments are shorter). */
                const bool secureBody = id == 0x30 && length > 80;
                if (target_ == Target::ReceiverMac) {
                    /* SEC_POSTFIX: common MAC (16), count (4, little endian), then key id (4) and
                     * MAC (16) per receiver. */
                    if (id == 0x32 && little && length >= 20 + 2 * 20 && rtps[body + 16] >= 2) {
                        tamperPair(rtps, size, ntohs(udp->dest), body + 16 + 4 + 4 + 5);
                        break;
                    }
                } else if (target_ == Target::PlainData ? plainData : secureBody) {
                    rtps[body + length - 8] ^= 0x40;  // inside the payload's tag, or the ciphertext
                    resend(rtps, size, ntohs(udp->dest));
                    flipped_++;
                    break;
                }
                at = body + length;
            }
        }
    }
    /* The first copy is kept; the same message to another port flips octet `at` of both. */
    void tamperPair(const uint8_t *rtps, std::size_t size, uint16_t port, std::size_t at)
    {
        const std::vector<uint8_t> message(rtps, rtps + size);
        if (message != pending_ || port == pendingPort_) {
            pending_ = message;
            pendingPort_ = port;
            return;
        }
        std::vector<uint8_t> tampered = message;
        tampered[at] ^= 0x40;
        resend(tampered.data(), tampered.size(), pendingPort_);
        resend(tampered.data(), tampered.size(), port);
        flipped_++;
    }
    void resend(const uint8_t *data, std::size_t size, uint16_t port)
    {
        const int s = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        (void) sendto(s, data, size, 0, reinterpret_cast<const sockaddr *>(&to), sizeof(to));
        close(s);
    }

    Target target_;
    std::vector<uint8_t> pending_;
    uint16_t pendingPort_ = 0;
    int fd_ = -1;
    std::atomic<bool> stop_ {false};
    std::atomic<int> flipped_ {0};
    std::thread thread_;
};

}  // namespace

// A datagram of protected samples with one octet flipped in flight is dropped by the reader and
// counted; the reader still gets every sample once, intact.
TEST(SecureWire, AlteredDatagramIsDroppedAndCountedWhileDeliveryGoesOn)
{
    Tamperer tamperer;
    if (!tamperer.running()) {
        GTEST_SKIP() << "no packet socket here (needs CAP_NET_RAW)";
    }
    Settings settings;
    settings.secret = secretFor("tamper");
    SecurePair pair(settings);
    ASSERT_TRUE(pair.ok());
    DDS_DataReader *reader = reliableReader(pair.subscriber, pair.subTopic);
    DDS_DataWriter *writer = reliableWriter(pair.publisher, pair.pubTopic);
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(waitUntil([&] { return publicationsMatched(writer) == 1 && subscriptionsMatched(reader) == 1; }, 60s));
    const int count = 40;
    std::vector<std::pair<std::string, std::string>> got;
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(writeSample(writer, i), DDS_RETCODE_OK);
        if (i == 5) {
            EXPECT_TRUE(waitUntil([&] { return tamperer.flipped() >= 1; }, 30s));
        }
    }
    EXPECT_TRUE(waitUntil(
            [&] {
                takeAll(reader, &got);
                return static_cast<int>(got.size()) >= count;
            },
            60s));
    EXPECT_GE(tamperer.flipped(), 1);
    EXPECT_GE(verificationFailures(pair.subscriber), 1u);
    std::set<std::string> values;
    for (const auto &[key, value] : got) {
        values.insert(value);
    }
    EXPECT_EQ(got.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(values.size(), static_cast<std::size_t>(count));
}

// A remote reader whose participant's permissions the local access control refuses is neither
// known nor matched: the writer never matches it, though the reader sees the writer.
TEST(SecureWire, RemoteReaderRefusedByAccessControlIsNotMatched)
{
    const std::string secret = secretFor("remote");
    Settings settings;
    settings.secret = secret;
    DDS_DomainParticipant *subscriber = createSecure(settings);
    ASSERT_NE(subscriber, nullptr);
    Settings refusing = settings;
    refusing.extra = {{"dds.sec.test.fail", "check_remote_datareader"}};
    DDS_DomainParticipant *publisher = createSecure(refusing);
    ASSERT_NE(publisher, nullptr);
    DDS_Topic *pubTopic = keyedTopic(publisher);
    DDS_Topic *subTopic = keyedTopic(subscriber);
    ASSERT_NE(pubTopic, nullptr);
    ASSERT_NE(subTopic, nullptr);
    DDS_DataWriter *writer = reliableWriter(publisher, pubTopic);
    DDS_DataReader *reader = reliableReader(subscriber, subTopic);
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(waitUntil([&] { return subscriptionsMatched(reader) == 1; }, 60s));
    EXPECT_FALSE(waitUntil([&] { return publicationsMatched(writer) != 0; }, 2s));
    deleteParticipant(publisher);
    deleteParticipant(subscriber);
}

// The participant's small queries: its components, the builtin endpoints it announces (the
// secure channels' and endpoints' only when asked for) and the size of its record with a user
// object behind it.
TEST(SecureWire, ParticipantQueries)
{
    Settings settings;
    settings.secret = secretFor("queries");
    DDS_DomainParticipant *participant = createSecure(settings);
    ASSERT_NE(participant, nullptr);
    EXPECT_NE(DDS_DomainParticipant_get_publish_subscribe_serviceI(participant), nullptr);
    EXPECT_NE(DDS_DomainParticipant_get_active_databaseI(participant), nullptr);
    EXPECT_EQ(DDS_DomainParticipant_get_rtps_well_known_portsI(participant),
              &participant->presentation.rtps_well_known_ports);
    EXPECT_EQ(DDS_DomainParticipant_get_monitoring_state(participant), &participant->monitoring_state);
    const DDS_UnsignedLong secureBits = 0x3fu << 16 | (1u << 22) | (1u << 23) | (1u << 24) | (1u << 25);
    const DDS_UnsignedLong all = DDS_DomainParticipant_get_builtin_endpoint_mask(participant, DDS_BOOLEAN_TRUE);
    EXPECT_EQ(all & secureBits, secureBits);
    EXPECT_NE(all & 0x3u, 0u);  // the participant announcer and detector
    EXPECT_EQ(DDS_DomainParticipant_get_builtin_endpoint_mask(participant, DDS_BOOLEAN_FALSE), all & ~secureBits);
    {
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_DomainParticipant_get_builtin_endpoint_mask(nullptr, DDS_BOOLEAN_TRUE), 0u);
        EXPECT_TRUE(log.contains("self")) << log.joined();
    }
    const auto record = static_cast<DDS_Long>(sizeof(DDS_DomainParticipant));
    const struct {
        DDS_Long size, alignment, total, totalAlignment;
    } cases[] = {
            {0, 16, record, 8},
            {100, 8, ((record + 7) / 8) * 8 + 100, 8},
            {100, 32, ((record + 31) / 32) * 32 + 100, 32},
            {100, 4, ((record + 3) / 4) * 4 + 100, 8},
            {-1, 8, -1, 8},
            {0x7fffffff, 8, -1, 8},
    };
    for (const auto &c : cases) {
        const DDS_UserObjectSettings_t settingsOf {c.size, c.alignment};
        EXPECT_EQ(DDS_DomainParticipant_calculate_total_sizeI(&settingsOf), c.total) << c.size << "/" << c.alignment;
        EXPECT_EQ(DDS_DomainParticipant_calculate_total_alignmentI(&settingsOf), c.totalAlignment)
                << c.size << "/" << c.alignment;
    }
    deleteParticipant(participant);
}

namespace {

/* A plain DATA of the writer `writer` of `source` (a participant prefix) to the readers `reader`,
 * with `payload` as its serialized payload, sent to the metatraffic unicast ports of the first
 * participant indexes of domain 0 on loopback. */
void sendData(const uint8_t source[12], uint32_t reader, uint32_t writer, uint32_t sn,
              const std::vector<uint8_t> &payload)
{
    std::vector<uint8_t> m = {'R', 'T', 'P', 'S', 2, 3, 0x01, 0x0f};
    m.insert(m.end(), source, source + 12);
    const std::size_t length = 20 + payload.size() + (4 - payload.size() % 4) % 4;
    m.insert(m.end(), {0x15, 0x05, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8), 0, 0, 16, 0});
    for (const uint32_t id : {reader, writer}) {
        m.insert(m.end(), {static_cast<uint8_t>(id >> 24), static_cast<uint8_t>(id >> 16), static_cast<uint8_t>(id >> 8),
                           static_cast<uint8_t>(id)});
    }
    m.insert(m.end(), {0, 0, 0, 0});
    for (int i = 0; i < 4; ++i) {
        m.push_back(static_cast<uint8_t>(sn >> (8 * i)));
    }
    m.insert(m.end(), payload.begin(), payload.end());
    m.resize(20 + 4 + length, 0);
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    for (int index = 0; index < 4; ++index) {
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(7400 + 10 + 2 * index));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        (void) sendto(s, m.data(), m.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof(to));
    }
    close(s);
}

/* A DATA of the stateless message writer of `source` to every stateless message reader. */
void sendStateless(const uint8_t source[12], uint32_t sn, const std::vector<uint8_t> &payload)
{
    sendData(source, 0x000201c4u, 0x000201c3u, sn, payload);
}

}  // namespace

// Malformed messages on the stateless channel in the name of a participant that is being
// authenticated (truncated, with counts beyond what they hold, of another byte order, for
// another destination), with sequence numbers far ahead of the real ones, are dropped; the
// participants still authenticate each other (the forged numbers do not silence the real
// handshake) and exchange samples.
TEST(SecureWire, MalformedStatelessMessagesLeaveAuthenticationRunning)
{
    Settings settings;
    settings.secret = secretFor("malformed");
    DDS_DomainParticipant *publisher = createSecure(settings);
    ASSERT_NE(publisher, nullptr);
    DDS_BuiltinTopicKey_t key;
    ASSERT_EQ(DDS_DomainParticipant_get_builtin_topic_key(publisher, &key), DDS_RETCODE_OK);
    uint8_t prefix[12];
    for (int i = 0; i < 3; ++i) {
        const uint32_t word = static_cast<uint32_t>(key.value[i]);
        prefix[4 * i] = static_cast<uint8_t>(word >> 24);
        prefix[4 * i + 1] = static_cast<uint8_t>(word >> 16);
        prefix[4 * i + 2] = static_cast<uint8_t>(word >> 8);
        prefix[4 * i + 3] = static_cast<uint8_t>(word);
    }
    const std::vector<std::vector<uint8_t>> garbage = {
            {0x00, 0x01, 0x00, 0x00},                                      // nothing after the header
            {0x00, 0x01, 0x00, 0x00, 1, 2, 3},                             // truncated identity
            {0x00, 0x00, 0x00, 0x00, 1, 2, 3, 4, 5, 6, 7, 8},              // big endian
            std::vector<uint8_t>(4 + 88, 0xff),                            // huge string length
            [] {
                std::vector<uint8_t> p = {0x00, 0x01, 0x00, 0x00};
                p.resize(4 + 88, 0);  // identities and GUIDs all zero: for no one
                p.insert(p.end(), {13, 0, 0, 0});
                const char *cls = "dds.sec.auth";
                p.insert(p.end(), cls, cls + 13);
                p.resize((p.size() + 3) / 4 * 4, 0);
                p.insert(p.end(), {0xff, 0xff, 0xff, 0x7f});  // a holder count beyond the data
                return p;
            }(),
    };
    DDS_DomainParticipant *subscriber = createSecure(settings);
    ASSERT_NE(subscriber, nullptr);
    uint32_t sn = 1000;
    for (int round = 0; round < 5; ++round) {
        for (const auto &payload : garbage) {
            sendStateless(prefix, sn++, payload);
        }
    }
    DDS_Topic *pubTopic = keyedTopic(publisher);
    DDS_Topic *subTopic = keyedTopic(subscriber);
    ASSERT_NE(pubTopic, nullptr);
    ASSERT_NE(subTopic, nullptr);
    DDS_DataReader *reader = reliableReader(subscriber, subTopic);
    DDS_DataWriter *writer = reliableWriter(publisher, pubTopic);
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(writer, nullptr);
    for (const auto &payload : garbage) {
        sendStateless(prefix, sn++, payload);
    }
    ASSERT_TRUE(waitUntil([&] { return publicationsMatched(writer) == 1 && subscriptionsMatched(reader) == 1; }, 60s));
    // Matched now: more of them change nothing.
    for (const auto &payload : garbage) {
        sendStateless(prefix, sn++, payload);
    }
    ASSERT_EQ(writeSample(writer, 1), DDS_RETCODE_OK);
    std::vector<std::pair<std::string, std::string>> got;
    EXPECT_TRUE(waitUntil(
            [&] {
                takeAll(reader, &got);
                return !got.empty();
            },
            30s));
    deleteParticipant(publisher);
    deleteParticipant(subscriber);
}

namespace {

/* The UDP payloads of a capture file (pcap with Ethernet or Linux cooked framing). */
std::vector<std::string> udpPayloads(const std::string &pcap)
{
    std::vector<std::string> out;
    auto u32 = [&](std::size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(pcap[at])) |
               static_cast<uint32_t>(static_cast<uint8_t>(pcap[at + 1])) << 8 |
               static_cast<uint32_t>(static_cast<uint8_t>(pcap[at + 2])) << 16 |
               static_cast<uint32_t>(static_cast<uint8_t>(pcap[at + 3])) << 24;
    };
    if (pcap.size() < 24 || u32(0) != 0xa1b2c3d4u) {
        return out;
    }
    const uint32_t link = u32(20);
    const std::size_t framing = link == 1 ? 14 : link == 113 ? 16 : link == 276 ? 20 : 0;
    for (std::size_t at = 24; at + 16 <= pcap.size();) {
        const std::size_t length = u32(at + 8);
        const std::size_t frame = at + 16;
        at = frame + length;
        if (at > pcap.size() || length < framing + 20 + 8) {
            break;
        }
        const std::size_t ip = frame + framing;
        const std::size_t ipLength = (static_cast<uint8_t>(pcap[ip]) & 0x0fu) * 4u;
        if ((static_cast<uint8_t>(pcap[ip]) >> 4) != 4 || pcap[ip + 9] != 17 || ip + ipLength + 8 > at) {
            continue;
        }
        out.push_back(pcap.substr(ip + ipLength + 8, at - (ip + ipLength + 8)));
    }
    return out;
}

/* How many RTPS datagrams of a capture hold a submessage with the id. */
int datagramsWith(const std::string &wire, uint8_t id)
{
    int count = 0;
    for (const std::string &m : udpPayloads(wire)) {
        for (std::size_t pos = 20; m.compare(0, 4, "RTPS") == 0 && pos + 4 <= m.size();) {
            const bool little = (static_cast<uint8_t>(m[pos + 1]) & 1u) != 0;
            const std::size_t length = little ? (static_cast<uint8_t>(m[pos + 2]) | static_cast<uint8_t>(m[pos + 3]) << 8)
                                              : (static_cast<uint8_t>(m[pos + 2]) << 8 | static_cast<uint8_t>(m[pos + 3]));
            if (static_cast<uint8_t>(m[pos]) == id) {
                ++count;
                break;
            }
            if (length == 0) {
                break;
            }
            pos += 4 + length;
        }
    }
    return count;
}

/* The submessages (id and, for an endpoint's, its writer entity id) of every captured datagram
 * that shows the text in the clear: what a failure names. */
std::string datagramsShowing(const std::string &wire, const std::string &text)
{
    std::string out;
    for (const std::string &m : udpPayloads(wire)) {
        if (m.find(text) == std::string::npos) {
            continue;
        }
        char line[64];
        std::snprintf(line, sizeof line, "[%zu octets:", m.size());
        out += line;
        for (std::size_t pos = 20; m.compare(0, 4, "RTPS") == 0 && pos + 4 <= m.size();) {
            const auto at = [&](std::size_t i) { return static_cast<uint8_t>(m[i]); };
            const bool little = (at(pos + 1) & 1u) != 0;
            const std::size_t length = little ? (at(pos + 2) | at(pos + 3) << 8) : (at(pos + 2) << 8 | at(pos + 3));
            std::snprintf(line, sizeof line, " %02x", at(pos));
            out += line;
            const std::size_t writer = at(pos) == 0x15 || at(pos) == 0x16 ? pos + 12
                                       : at(pos) == 0x07 || at(pos) == 0x08 ? pos + 8
                                                                            : 0;
            if (writer != 0 && writer + 4 <= m.size()) {
                std::snprintf(line, sizeof line, "(w %02x%02x%02x%02x)", at(writer), at(writer + 1), at(writer + 2),
                              at(writer + 3));
                out += line;
            }
            if (length == 0) {
                break;
            }
            pos += 4 + length;
        }
        out += "]";
    }
    return out;
}

/* Whether an RTPS datagram carries only participant announcements and the secure channels'
 * messages (which whole-message protection leaves to their own protection), judged by the entity
 * ids of its submessages; a secure submessage (SEC_PREFIX) is the volatile secure channel's when
 * no writer or reader protects its submessages. */
bool discoveryOrHandshakeOnly(const std::string &m)
{
    auto at = [&](std::size_t i) { return static_cast<uint8_t>(m[i]); };
    auto entity = [&](std::size_t i) {
        return static_cast<uint32_t>(at(i)) << 24 | static_cast<uint32_t>(at(i + 1)) << 16 |
               static_cast<uint32_t>(at(i + 2)) << 8 | at(i + 3);
    };
    const std::set<uint32_t> clear = {0x000100c2u, 0x000100c7u, 0x000201c3u, 0x000201c4u, 0xff0202c3u, 0xff0202c4u};
    int entities = 0;
    for (std::size_t pos = 20; pos + 4 <= m.size();) {
        const uint8_t id = at(pos);
        const bool little = (at(pos + 1) & 1u) != 0;
        const std::size_t length = little ? (at(pos + 2) | at(pos + 3) << 8) : (at(pos + 2) << 8 | at(pos + 3));
        const std::size_t body = pos + 4;
        const std::size_t ids = body + (id == 0x15 || id == 0x16 ? 4 : 0);
        const bool entitySubmessage = id == 0x06 || id == 0x07 || id == 0x08 || id == 0x12 || id == 0x13 ||
                                      id == 0x15 || id == 0x16;
        if (id == 0x31) {
            ++entities;
        } else if (entitySubmessage && ids + 8 <= m.size()) {
            if (clear.count(entity(ids + 4)) == 0) {
                return false;
            }
            ++entities;
        }
        if (length == 0) {
            break;
        }
        pos = body + length;
    }
    return entities > 0;
}

/* Two participants of this process with the given protection, one writing `count` keyed samples
 * reliably to the other while `publisherDrops` per mille of the publisher's datagrams are lost
 * (the reader's repairs must fill the holes) and a Tamperer flips one protected datagram. Returns
 * the samples taken; *failures gets both participants' verification failures. */
std::vector<std::pair<std::string, std::string>> exchange(const std::string &protection, int count,
                                                          unsigned publisherDrops, Tamperer &tamperer,
                                                          uint64_t *failures)
{
    std::vector<std::pair<std::string, std::string>> got;
    Settings settings;
    settings.secret = secretFor(protection.c_str());
    settings.extra = {{"dds.sec.access.protection", protection}};
    SecurePair pair(settings);
    EXPECT_TRUE(pair.ok());
    DDS_DataReader *reader = pair.subTopic != nullptr ? reliableReader(pair.subscriber, pair.subTopic) : nullptr;
    DDS_DataWriter *writer = pair.pubTopic != nullptr ? reliableWriter(pair.publisher, pair.pubTopic) : nullptr;
    EXPECT_NE(reader, nullptr);
    EXPECT_NE(writer, nullptr);
    if (reader != nullptr && writer != nullptr &&
        waitUntil([&] { return publicationsMatched(writer) == 1 && subscriptionsMatched(reader) == 1; }, 60s)) {
        for (vox::netio::Transport *transport :
             vox::dave::engineParticipant(DDS_DomainParticipant_get_presentation_participantI(pair.publisher))
                     ->transports()) {
            vox::netio::setUdpDropPermille(transport, publisherDrops);
        }
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(writeSample(writer, i), DDS_RETCODE_OK);
            if (i == 5) {
                EXPECT_TRUE(waitUntil([&] { return tamperer.flipped() >= 1; }, 30s));
            }
        }
        EXPECT_TRUE(waitUntil(
                [&] {
                    takeAll(reader, &got);
                    return static_cast<int>(got.size()) >= count;
                },
                60s));
    } else {
        ADD_FAILURE() << "not matched";
    }
    /* The altered datagram is the first protected one long enough to carry a sample: a sample
     * for the subscriber, or a protected discovery announcement, which either participant may
     * receive. Whichever got it drops and counts it, by the time the flip is in the past. */
    const auto failuresOfBoth = [&] {
        return (pair.subscriber != nullptr ? verificationFailures(pair.subscriber) : 0) +
               (pair.publisher != nullptr ? verificationFailures(pair.publisher) : 0);
    };
    if (tamperer.flipped() >= 1) {
        (void) waitUntil([&] { return failuresOfBoth() >= 1; }, 10s);
    }
    *failures = failuresOfBoth();
    return got;
}

void expectEverySampleOnce(const std::vector<std::pair<std::string, std::string>> &got, int count)
{
    std::set<std::string> values;
    for (const auto &[key, value] : got) {
        values.insert(value);
    }
    EXPECT_EQ(got.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(values.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(values.count(kMarker + std::to_string(i)), 1u) << i;
    }
}

}  // namespace

namespace {

/* The exchange of `exchange` under `protection`, captured; checks that every sample arrived once
 * and that the altered datagram was dropped and counted. Returns the capture once it shows a
 * submessage with `shownId` (empty when tcpdump cannot capture here). */
std::string capturedExchange(const std::string &protection, uint8_t shownId)
{
    Tamperer tamperer(Tamperer::Target::SecureBody);
    const std::string file = "/tmp/redevadi-secure-" + protection + "-" + std::to_string(getpid()) + ".pcap";
    Capture capture(file);
    const bool capturing = capture.started();
    const int count = 40;
    uint64_t failures = 0;
    const auto got = exchange(protection, count, 100, tamperer, &failures);
    expectEverySampleOnce(got, count);
    if (tamperer.running()) {
        EXPECT_GE(tamperer.flipped(), 1);
        EXPECT_GE(failures, 1u);
    }
    if (!capturing) {
        return std::string();
    }
    /* tcpdump writes what it took in at its own pace. */
    (void) waitUntil([&] { return datagramsWith(capture.contents(), shownId) > 0; }, 20s);
    const std::string wire = capture.stop();
    std::remove(file.c_str());
    return wire;
}

}  // namespace

// With whole-message protection every datagram but the participant announcements and the
// secure channels' messages begins with SRTPS_PREFIX, none shows a sample in the clear (no
// payload protection is asked), and a protected datagram altered in flight is dropped and
// counted while the reliable exchange, repairs included, delivers every sample once.
TEST(SecureWire, ProtectedMessagesHideEverythingButDiscovery)
{
    const std::string wire = capturedExchange("rtps", 0x33);
    if (wire.empty()) {
        GTEST_SKIP() << "tcpdump cannot capture here: the wire was not checked";
    }
    EXPECT_EQ(wire.find(kMarker), std::string::npos);
    EXPECT_EQ(wire.find("dds.sec.participant_crypto_tokens"), std::string::npos);
    int protectedMessages = 0;
    int clearMessages = 0;
    for (const std::string &datagram : udpPayloads(wire)) {
        if (datagram.size() < 24 || datagram.compare(0, 4, "RTPS") != 0) {
            continue;
        }
        if (static_cast<uint8_t>(datagram[20]) == 0x33) {
            ++protectedMessages;
        } else {
            ++clearMessages;
            EXPECT_TRUE(discoveryOrHandshakeOnly(datagram)) << "a message in the clear of "
                                                             << datagram.size() << " octets";
        }
    }
    EXPECT_GT(protectedMessages, 0);
    EXPECT_GT(clearMessages, 0);  // the announcements
}

// With submessage protection the writer's and reader's submessages travel as SEC_PREFIX,
// SEC_BODY, SEC_POSTFIX: a reliable keyed exchange with lost datagrams is repaired and delivers
// every sample once, no sample shows on the wire, and a protected DATA altered in flight is
// dropped and counted.
TEST(SecureWire, ProtectedSubmessagesCarryARepairedExchange)
{
    const std::string wire = capturedExchange("submessage", 0x31);
    if (wire.empty()) {
        GTEST_SKIP() << "tcpdump cannot capture here: the wire was not checked";
    }
    EXPECT_GT(datagramsWith(wire, 0x31), 0);  // secure submessages on the wire
    EXPECT_EQ(datagramsWith(wire, 0x33), 0);  // and no whole protected message: not asked
    EXPECT_EQ(wire.find(kMarker), std::string::npos) << datagramsShowing(wire, kMarker);
}

namespace {

/* The key ids in the protected payloads of the user writers' DATA submessages of a capture, by
 * writer entity id. */
std::map<uint32_t, std::set<uint32_t>> payloadKeyIds(const std::string &wire)
{
    std::map<uint32_t, std::set<uint32_t>> out;
    for (const std::string &m : udpPayloads(wire)) {
        auto at = [&](std::size_t i) { return static_cast<uint8_t>(m[i]); };
        auto be32 = [&](std::size_t i) {
            return static_cast<uint32_t>(at(i)) << 24 | static_cast<uint32_t>(at(i + 1)) << 16 |
                   static_cast<uint32_t>(at(i + 2)) << 8 | at(i + 3);
        };
        if (m.size() < 24 || m.compare(0, 4, "RTPS") != 0) {
            continue;
        }
        for (std::size_t pos = 20; pos + 4 <= m.size();) {
            const bool little = (at(pos + 1) & 1u) != 0;
            const std::size_t length = little ? (at(pos + 2) | at(pos + 3) << 8) : (at(pos + 2) << 8 | at(pos + 3));
            const std::size_t body = pos + 4;
            if (length == 0 || body + length > m.size()) {
                break;
            }
            const uint32_t writer = body + 12 <= m.size() ? be32(body + 8) : 0;
            if (at(pos) == 0x15 && little && (writer & 0xffu) == 0x02u) {
                std::size_t payload = body + 4 + (at(body + 2) | at(body + 3) << 8);
                if ((at(pos + 1) & 0x02u) != 0) {  // inline QoS up to its sentinel
                    while (payload + 4 <= body + length && (at(payload) | at(payload + 1) << 8) != 0x0001u) {
                        payload += 4 + (at(payload + 2) | at(payload + 3) << 8);
                    }
                    payload += 4;
                }
                if (payload + 8 <= body + length && be32(payload) == 0x00000004u) {
                    out[writer].insert(be32(payload + 4));
                }
            }
            pos = body + length;
        }
    }
    return out;
}

}  // namespace

// Two writers of one participant on one topic protect their payloads under keys of their own;
// the reader gets each writer's key in its endpoint crypto tokens and takes every sample of both.
TEST(SecureWire, TwoWritersOfATopicWithKeysOfTheirOwnAreBothDelivered)
{
    Capture capture("/tmp/redevadi-secure-endpoints-" + std::to_string(getpid()) + ".pcap");
    const bool capturing = capture.started();
    Settings settings;
    settings.secret = secretFor("endpoints");
    auto pair = std::make_unique<SecurePair>(settings);
    ASSERT_TRUE(pair->ok());
    DDS_DataReader *reader = reliableReader(pair->subscriber, pair->subTopic);
    DDS_DataWriter *first = reliableWriter(pair->publisher, pair->pubTopic);
    DDS_DataWriter *second = reliableWriter(pair->publisher, pair->pubTopic);
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(waitUntil(
            [&] {
                return publicationsMatched(first) == 1 && publicationsMatched(second) == 1 &&
                       subscriptionsMatched(reader) == 2;
            },
            60s));
    const int count = 20;
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(writeSample(i % 2 == 0 ? first : second, i), DDS_RETCODE_OK);
    }
    std::vector<std::pair<std::string, std::string>> got;
    EXPECT_TRUE(waitUntil(
            [&] {
                takeAll(reader, &got);
                return static_cast<int>(got.size()) >= count;
            },
            60s));
    expectEverySampleOnce(got, count);
    pair.reset();
    if (!capturing) {
        GTEST_SKIP() << "tcpdump cannot capture here: the keys on the wire were not checked";
    }
    /* tcpdump writes what it took in at its own pace. */
    (void) waitUntil([&] { return payloadKeyIds(capture.contents()).size() >= 2; }, 20s);
    const std::string wire = capture.stop();
    std::remove(("/tmp/redevadi-secure-endpoints-" + std::to_string(getpid()) + ".pcap").c_str());
    const auto keys = payloadKeyIds(wire);
    ASSERT_EQ(keys.size(), 2u) << "DATA of two writers expected";
    const std::set<uint32_t> &a = keys.begin()->second;
    const std::set<uint32_t> &b = std::next(keys.begin())->second;
    EXPECT_EQ(a.size(), 1u);
    EXPECT_EQ(b.size(), 1u);
    EXPECT_NE(*a.begin(), *b.begin());
}

// ---- Discovery and liveliness through the secure builtin endpoints ------------------------------

namespace {

/* A topic name that nothing but its discovery would put on the wire (the permissions name it by a
 * pattern only). */
const char *const kHiddenTopic = "HiddenShapes";

DDS_Topic *namedKeyedTopic(DDS_DomainParticipant *participant, const char *name)
{
    if (DDS_KeyedStringTypeSupport_register_type(participant, DDS_KeyedStringTypeSupport_get_type_name()) !=
        DDS_RETCODE_OK) {
        return nullptr;
    }
    return DDS_DomainParticipant_create_topic(participant, name, DDS_KeyedStringTypeSupport_get_type_name(),
                                              &DDS_TOPIC_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
}

/* Settings of participants that protect what `protection` names, with permissions for the
 * hidden topic. */
Settings protecting(const std::string &secret, const std::string &protection)
{
    Settings s;
    s.secret = secret;
    s.publish = "Hidden*";
    s.subscribe = "Hidden*";
    s.keyRevision = false;
    s.extra = {{"dds.sec.access.protection", protection}};
    return s;
}

vox::rtps::Participant *engineOf(DDS_DomainParticipant *participant)
{
    return vox::dave::engineParticipant(DDS_DomainParticipant_get_presentation_participantI(participant));
}

/* The remote writers and readers a participant knows of on the topic. */
std::size_t remoteEndpointsOn(DDS_DomainParticipant *participant, const std::string &topic)
{
    std::size_t n = 0;
    for (const auto &e : engineOf(participant)->remoteEndpoints()) {
        n += e.topicName == topic ? 1 : 0;
    }
    return n;
}

/* Plain (not secure) entity submessages of a capture's RTPS datagrams, as (writer id, reader id). */
std::vector<std::pair<uint32_t, uint32_t>> plainEntitySubmessages(const std::string &wire)
{
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const std::string &m : udpPayloads(wire)) {
        auto at = [&](std::size_t i) { return static_cast<uint8_t>(m[i]); };
        auto entity = [&](std::size_t i) {
            return static_cast<uint32_t>(at(i)) << 24 | static_cast<uint32_t>(at(i + 1)) << 16 |
                   static_cast<uint32_t>(at(i + 2)) << 8 | at(i + 3);
        };
        if (m.size() < 24 || m.compare(0, 4, "RTPS") != 0) {
            continue;
        }
        for (std::size_t pos = 20; pos + 4 <= m.size();) {
            const uint8_t id = at(pos);
            const bool little = (at(pos + 1) & 1u) != 0;
            const std::size_t length = little ? (at(pos + 2) | at(pos + 3) << 8) : (at(pos + 2) << 8 | at(pos + 3));
            const std::size_t body = pos + 4;
            const std::size_t ids = body + (id == 0x15 || id == 0x16 ? 4 : 0);
            const bool entitySubmessage = id == 0x06 || id == 0x07 || id == 0x08 || id == 0x12 || id == 0x13 ||
                                          id == 0x15 || id == 0x16;
            if (entitySubmessage && ids + 8 <= m.size()) {
                out.emplace_back(entity(ids + 4), entity(ids));
            }
            if (length == 0 || body + length > m.size()) {
                break;
            }
            pos = body + length;
        }
    }
    return out;
}

DDS_LivelinessChangedStatus livelinessOf(DDS_DataReader *reader)
{
    DDS_LivelinessChangedStatus status;
    std::memset(&status, 0, sizeof(status));
    EXPECT_EQ(DDS_DataReader_get_liveliness_changed_status(reader, &status), DDS_RETCODE_OK);
    return status;
}

}  // namespace

// With discovery protected, the writers and readers of the topic are announced on the secure
// publication and subscription endpoints alone, in protected submessages: no datagram of the
// capture shows the topic's name, yet the two participants with the credential match and exchange
// samples, and a participant with another credential never learns of the endpoints.
TEST(SecureDiscovery, ProtectedDiscoveryKeepsTheTopicOffTheWireWhileTheParticipantsMatch)
{
    const std::string file = "/tmp/redevadi-secure-discovery-" + std::to_string(getpid()) + ".pcap";
    Capture capture(file);
    const bool capturing = capture.started();
    const Settings settings = protecting(secretFor("discovery"), "discovery");
    DDS_DomainParticipant *publisher = createSecure(settings);
    DDS_DomainParticipant *subscriber = createSecure(settings);
    DDS_DomainParticipant *outsider = createSecure(protecting(secretFor("outsider"), "discovery"));
    ASSERT_NE(publisher, nullptr);
    ASSERT_NE(subscriber, nullptr);
    ASSERT_NE(outsider, nullptr);
    const DDS_UnsignedLong secureDiscoveryBits = 0xfu << 16;
    EXPECT_EQ(DDS_DomainParticipant_get_builtin_endpoint_mask(publisher, DDS_BOOLEAN_TRUE) & secureDiscoveryBits,
              secureDiscoveryBits);
    DDS_Topic *pubTopic = namedKeyedTopic(publisher, kHiddenTopic);
    DDS_Topic *subTopic = namedKeyedTopic(subscriber, kHiddenTopic);
    DDS_Topic *outTopic = namedKeyedTopic(outsider, kHiddenTopic);
    ASSERT_NE(pubTopic, nullptr);
    ASSERT_NE(subTopic, nullptr);
    ASSERT_NE(outTopic, nullptr);
    DDS_DataReader *reader = reliableReader(subscriber, subTopic);
    DDS_DataReader *outsiderReader = reliableReader(outsider, outTopic);
    DDS_DataWriter *writer = reliableWriter(publisher, pubTopic);
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(outsiderReader, nullptr);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(waitUntil([&] { return publicationsMatched(writer) == 1 && subscriptionsMatched(reader) == 1; }, 60s));
    const int count = 10;
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(writeSample(writer, i), DDS_RETCODE_OK);
    }
    std::vector<std::pair<std::string, std::string>> got;
    EXPECT_TRUE(waitUntil(
            [&] {
                takeAll(reader, &got);
                return static_cast<int>(got.size()) >= count;
            },
            60s));
    expectEverySampleOnce(got, count);
    // The outsider heard the announcements of both all along, but not of their endpoints.
    EXPECT_EQ(remoteEndpointsOn(outsider, kHiddenTopic), 0u);
    EXPECT_EQ(subscriptionsMatched(outsiderReader), 0);
    EXPECT_EQ(remoteEndpointsOn(subscriber, kHiddenTopic), 1u);
    EXPECT_EQ(remoteEndpointsOn(publisher, kHiddenTopic), 1u);
    deleteParticipant(publisher);
    deleteParticipant(subscriber);
    deleteParticipant(outsider);
    if (!capturing) {
        GTEST_SKIP() << "tcpdump cannot capture here: the wire was not checked";
    }
    (void) waitUntil([&] { return datagramsWith(capture.contents(), 0x31) > 0; }, 20s);
    const std::string wire = capture.stop();
    std::remove(file.c_str());
    EXPECT_GT(datagramsWith(wire, 0x31), 0);  // the secure endpoints' protected submessages
    EXPECT_EQ(wire.find(kHiddenTopic), std::string::npos);
    const std::set<uint32_t> secureDiscovery = {0xff0003c2u, 0xff0003c7u, 0xff0004c2u, 0xff0004c7u};
    for (const auto &[writerId, readerId] : plainEntitySubmessages(wire)) {
        EXPECT_EQ(secureDiscovery.count(writerId), 0u) << std::hex << writerId << " sent in the clear";
        EXPECT_EQ(secureDiscovery.count(readerId), 0u) << std::hex << readerId << " sent to in the clear";
    }
}

// Announcements a secure participant must take only from the secure endpoints, sent in the name
// of an authenticated peer: a publication of the protected topic on the plain publication
// endpoint is not taken, and a plain submessage to the secure publication reader is dropped and
// counted; the peer's real, protected announcements still reach the participant.
TEST(SecureDiscovery, AnnouncementsOfAProtectedTopicInTheClearAreNotTaken)
{
    const Settings settings = protecting(secretFor("clear"), "discovery");
    DDS_DomainParticipant *local = createSecure(settings);
    DDS_DomainParticipant *peer = createSecure(settings);
    ASSERT_NE(local, nullptr);
    ASSERT_NE(peer, nullptr);
    DDS_Topic *localTopic = namedKeyedTopic(local, kHiddenTopic);
    DDS_Topic *peerTopic = namedKeyedTopic(peer, kHiddenTopic);
    ASSERT_NE(localTopic, nullptr);
    ASSERT_NE(peerTopic, nullptr);
    DDS_DataReader *reader = reliableReader(local, localTopic);
    DDS_DataWriter *writer = reliableWriter(peer, peerTopic);
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(waitUntil([&] { return subscriptionsMatched(reader) == 1; }, 60s));
    using namespace vox::rtps;
    vox::rtps::Participant *engine = engineOf(local);
    const GuidPrefix from = engineOf(peer)->guidPrefix();
    const struct {
        const char *what;
        EntityId writerId, readerId;
        bool counted;
    } cases[] = {
            {"plain publication endpoint", kEntityIdSedpPublicationsWriter, kEntityIdSedpPublicationsReader, false},
            {"secure publication endpoint in the clear", kEntityIdSedpPublicationsSecureWriter,
             kEntityIdSedpPublicationsSecureReader, true},
    };
    uint32_t key = 0x00abcd02u;
    for (const auto &c : cases) {
        vox::disc::EndpointData forged;
        forged.guid = Guid{from, EntityId{key += 0x100}};
        forged.participantGuid = Guid{from, kEntityIdParticipant};
        forged.topicName = kHiddenTopic;
        forged.typeName = DDS_KeyedStringTypeSupport_get_type_name();
        forged.qos.reliability = vox::disc::ReliabilityKind::Reliable;
        const auto payload = vox::disc::encodeEndpointData(forged);
        const uint64_t before = engine->unprotectedDropped();
        MessageBuilder b(from);
        b.data(c.readerId, c.writerId, 1, nullptr, 0, payload.data(), payload.size(), false);
        b.heartbeat(c.readerId, c.writerId, 1, 1, 1, false, false);
        engine->injectDatagram(b.bytes().data(), b.bytes().size());
        vox::disc::EndpointData known;
        EXPECT_FALSE(engine->remoteEndpoint(forged.guid, &known)) << c.what;
        EXPECT_EQ(engine->unprotectedDropped() - before, c.counted ? 2u : 0u) << c.what;
    }
    EXPECT_EQ(subscriptionsMatched(reader), 1);
    EXPECT_EQ(remoteEndpointsOn(local, kHiddenTopic), 1u);
    deleteParticipant(local);
    deleteParticipant(peer);
}

// With liveliness protected, the participant's liveliness messages go on the secure
// participant-message endpoints in protected submessages: a writer whose liveliness its
// participant asserts stays alive at the reader while the assertions come and is lost once they
// stop, and no datagram shows the plain participant-message endpoints.
TEST(SecureDiscovery, ProtectedLivelinessIsCarriedByTheSecureParticipantMessages)
{
    const std::string file = "/tmp/redevadi-secure-liveliness-" + std::to_string(getpid()) + ".pcap";
    Capture capture(file);
    const bool capturing = capture.started();
    const Settings settings = protecting(secretFor("liveliness"), "liveliness");
    DDS_DomainParticipant *publisher = createSecure(settings);
    DDS_DomainParticipant *subscriber = createSecure(settings);
    ASSERT_NE(publisher, nullptr);
    ASSERT_NE(subscriber, nullptr);
    const DDS_UnsignedLong mask = DDS_DomainParticipant_get_builtin_endpoint_mask(publisher, DDS_BOOLEAN_TRUE);
    EXPECT_EQ(mask & (3u << 20), 3u << 20);  // the secure participant-message endpoints
    EXPECT_EQ(mask & (3u << 10), 0u);        // and not the plain ones
    DDS_Topic *pubTopic = namedKeyedTopic(publisher, kHiddenTopic);
    DDS_Topic *subTopic = namedKeyedTopic(subscriber, kHiddenTopic);
    ASSERT_NE(pubTopic, nullptr);
    ASSERT_NE(subTopic, nullptr);
    DDS_DataWriterQos wqos;
    DDS_DataWriterQos_initialize(&wqos);
    DDS_DomainParticipant_get_default_datawriter_qos(publisher, &wqos);
    wqos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    wqos.liveliness.kind = DDS_MANUAL_BY_PARTICIPANT_LIVELINESS_QOS;
    wqos.liveliness.lease_duration = DDS_Duration_t {1, 0};
    DDS_DataWriter *writer = DDS_DomainParticipant_create_datawriter(publisher, pubTopic, &wqos, nullptr, 0);
    DDS_DataWriterQos_finalize(&wqos);
    DDS_DataReader *reader = reliableReader(subscriber, subTopic);
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(waitUntil([&] { return publicationsMatched(writer) == 1 && subscriptionsMatched(reader) == 1; }, 60s));
    // Asserted every 200 ms for 3 s, three leases: alive throughout once it is seen alive.
    ASSERT_TRUE(waitUntil(
            [&] {
                EXPECT_EQ(DDS_DomainParticipant_assert_liveliness(publisher), DDS_RETCODE_OK);
                return livelinessOf(reader).alive_count == 1;
            },
            30s, 200ms));
    const auto until = std::chrono::steady_clock::now() + 3s;
    for (int i = 0; i < 100 && std::chrono::steady_clock::now() < until; ++i) {
        EXPECT_EQ(DDS_DomainParticipant_assert_liveliness(publisher), DDS_RETCODE_OK);
        std::this_thread::sleep_for(200ms);
        const DDS_LivelinessChangedStatus status = livelinessOf(reader);
        EXPECT_EQ(status.alive_count, 1);
        EXPECT_EQ(status.not_alive_count, 0);
    }
    // The assertions stop: the lease runs out.
    EXPECT_TRUE(waitUntil([&] { return livelinessOf(reader).not_alive_count == 1; }, 30s));
    deleteParticipant(publisher);
    deleteParticipant(subscriber);
    if (!capturing) {
        GTEST_SKIP() << "tcpdump cannot capture here: the wire was not checked";
    }
    (void) waitUntil([&] { return datagramsWith(capture.contents(), 0x31) > 0; }, 20s);
    const std::string wire = capture.stop();
    std::remove(file.c_str());
    EXPECT_GT(datagramsWith(wire, 0x31), 0);
    for (const auto &[writerId, readerId] : plainEntitySubmessages(wire)) {
        EXPECT_NE(writerId, 0x000200c2u);
        EXPECT_NE(readerId, 0x000200c7u);
        EXPECT_NE(writerId, 0xff0200c2u) << "a secure participant message in the clear";
    }
}

namespace {

/* The GUID prefix of a participant, as it goes on the wire. */
std::vector<uint8_t> prefixOf(DDS_DomainParticipant *participant)
{
    DDS_BuiltinTopicKey_t key;
    std::vector<uint8_t> prefix(12, 0);
    if (DDS_DomainParticipant_get_builtin_topic_key(participant, &key) == DDS_RETCODE_OK) {
        for (int i = 0; i < 3; ++i) {
            const auto word = static_cast<uint32_t>(key.value[i]);
            for (int b = 0; b < 4; ++b) {
                prefix[static_cast<std::size_t>(4 * i + b)] = static_cast<uint8_t>(word >> (24 - 8 * b));
            }
        }
    }
    return prefix;
}

/* Deletes the participants it holds when asked, or at the latest when it goes (an assertion
 * that ends a test early leaves none behind). */
class Owned {
public:
    explicit Owned(std::vector<DDS_DomainParticipant *> participants) : participants_(std::move(participants)) {}
    ~Owned() { deleteAll(); }
    Owned(const Owned &) = delete;
    Owned &operator=(const Owned &) = delete;
    void deleteAll()
    {
        for (DDS_DomainParticipant *p : participants_) {
            deleteParticipant(p);
        }
        participants_.clear();
    }

private:
    std::vector<DDS_DomainParticipant *> participants_;
};

/* How many DATA submessages of the writer (entity id) a capture shows in the clear. */
int clearDataOf(const std::string &wire, uint32_t writer)
{
    int count = 0;
    for (const std::string &m : udpPayloads(wire)) {
        auto at = [&](std::size_t i) { return static_cast<uint8_t>(m[i]); };
        for (std::size_t pos = 20; m.size() >= 20 && m.compare(0, 4, "RTPS") == 0 && pos + 4 <= m.size();) {
            const bool little = (at(pos + 1) & 1u) != 0;
            const std::size_t length = little ? (at(pos + 2) | at(pos + 3) << 8) : (at(pos + 2) << 8 | at(pos + 3));
            const std::size_t body = pos + 4;
            if (at(pos) == 0x15 && body + 12 <= m.size() &&
                (static_cast<uint32_t>(at(body + 8)) << 24 | static_cast<uint32_t>(at(body + 9)) << 16 |
                 static_cast<uint32_t>(at(body + 10)) << 8 | at(body + 11)) == writer) {
                ++count;
            }
            if (length == 0) {
                break;
            }
            pos = body + length;
        }
    }
    return count;
}

/* Writes `count` samples from `first` on and waits until every reader took all of them. */
bool deliverTo(DDS_DataWriter *writer, const std::vector<DDS_DataReader *> &readers, int first, int count,
               std::vector<std::vector<std::pair<std::string, std::string>>> *got)
{
    got->resize(readers.size());
    for (int i = first; i < first + count; ++i) {
        if (writeSample(writer, i) != DDS_RETCODE_OK) {
            return false;
        }
    }
    return waitUntil(
            [&] {
                bool all = true;
                for (std::size_t r = 0; r < readers.size(); ++r) {
                    takeAll(readers[r], &(*got)[r]);
                    all = all && static_cast<int>((*got)[r].size()) >= first + count;
                }
                return all;
            },
            60s);
}

}  // namespace

// The volatile secure channel's writer and reader protect their submessages under keys the
// handshake's shared secret gives: no capture shows its DATA in the clear, nor the participant
// crypto tokens it carries, yet the keys reach the peer (the protected samples are delivered);
// a plain DATA to its reader in the name of an authenticated peer is dropped and counted.
TEST(SecureWire, VolatileSecureChannelTravelsOnlyProtected)
{
    Capture capture("/tmp/redevadi-secure-volatile-" + std::to_string(getpid()) + ".pcap");
    const bool capturing = capture.started();
    Settings settings;
    settings.secret = secretFor("volatile");
    auto pair = std::make_unique<SecurePair>(settings);
    ASSERT_TRUE(pair->ok());
    DDS_DomainParticipant *publisher = pair->publisher;
    DDS_DomainParticipant *subscriber = pair->subscriber;
    DDS_DataReader *reader = reliableReader(subscriber, pair->subTopic);
    DDS_DataWriter *writer = reliableWriter(publisher, pair->pubTopic);
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(waitUntil([&] { return publicationsMatched(writer) == 1 && subscriptionsMatched(reader) == 1; }, 60s));
    std::vector<std::vector<std::pair<std::string, std::string>>> got;
    EXPECT_TRUE(deliverTo(writer, {reader}, 0, 10, &got));
    expectEverySampleOnce(got[0], 10);

    /* A plain DATA of the publisher's volatile secure writer: the subscriber takes its peer's
     * only protected. */
    const uint64_t unprotected = engineOf(subscriber)->unprotectedDropped();
    const std::vector<uint8_t> source = prefixOf(publisher);
    std::vector<uint8_t> forged = {0x00, 0x01, 0x00, 0x00};
    forged.resize(4 + 88, 0);
    uint32_t sn = 1000000;
    EXPECT_TRUE(waitUntil(
            [&] {
                sendData(source.data(), 0xff0202c4u, 0xff0202c3u, sn++, forged);
                return engineOf(subscriber)->unprotectedDropped() > unprotected;
            },
            20s));
    pair.reset();
    if (!capturing) {
        GTEST_SKIP() << "tcpdump cannot capture here: the wire was not checked";
    }
    /* The forged ones are the only plain DATA of that writer on the wire. */
    const std::string mark(reinterpret_cast<const char *>(source.data()), source.size());
    auto forgedIn = [&](const std::string &capture) {
        int n = 0;
        for (const std::string &m : udpPayloads(capture)) {
            if (m.size() == 20 + 24 + forged.size() && m.compare(8, 12, mark) == 0 &&
                static_cast<uint8_t>(m[20]) == 0x15) {
                ++n;
            }
        }
        return n;
    };
    /* tcpdump writes what it took in at its own pace; the forged DATA went last. */
    (void) waitUntil([&] { return forgedIn(capture.contents()) > 0; }, 20s);
    const std::string wire = capture.stop();
    std::remove(("/tmp/redevadi-secure-volatile-" + std::to_string(getpid()) + ".pcap").c_str());
    EXPECT_GT(datagramsWith(wire, 0x31), 0);  // only the volatile secure channel protects submessages here
    EXPECT_GT(forgedIn(wire), 0);
    EXPECT_EQ(clearDataOf(wire, 0xff0202c3u), forgedIn(wire));
    EXPECT_EQ(wire.find("dds.sec.participant_crypto_tokens"), std::string::npos);
    EXPECT_EQ(wire.find(kMarker), std::string::npos);
}

// With a MAC per receiver asked ("origin"), a writer's protected submessages to two readers of
// two participants carry one MAC for each: when one octet of the first receiver's MAC is flipped
// in a copy sent to both, only that receiver drops it (and counts it); the other takes the copy,
// and both go on receiving every sample.
TEST(SecureWire, ReceiverSpecificMacsAreCheckedByEachReceiverAlone)
{
    Settings settings;
    settings.secret = secretFor("origin");
    settings.extra = {{"dds.sec.access.protection", "submessage,origin"},
                      {"com.vox.serv.wire_suite.cryptography.max_receiver_specific_macs", "4"}};
    DDS_DomainParticipant *publisher = createSecure(settings);
    DDS_DomainParticipant *first = createSecure(settings);
    DDS_DomainParticipant *second = createSecure(settings);
    Owned owned({publisher, first, second});
    ASSERT_NE(publisher, nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    DDS_Topic *pubTopic = keyedTopic(publisher);
    DDS_Topic *firstTopic = keyedTopic(first);
    DDS_Topic *secondTopic = keyedTopic(second);
    ASSERT_TRUE(pubTopic != nullptr && firstTopic != nullptr && secondTopic != nullptr);
    DDS_DataReader *r1 = reliableReader(first, firstTopic);
    DDS_DataReader *r2 = reliableReader(second, secondTopic);
    DDS_DataWriter *writer = reliableWriter(publisher, pubTopic);
    ASSERT_TRUE(r1 != nullptr && r2 != nullptr && writer != nullptr);
    ASSERT_TRUE(waitUntil(
            [&] {
                return publicationsMatched(writer) == 2 && subscriptionsMatched(r1) == 1 &&
                       subscriptionsMatched(r2) == 1;
            },
            60s));
    /* Keys in place on both sides before anything is counted. */
    std::vector<std::vector<std::pair<std::string, std::string>>> got;
    ASSERT_TRUE(deliverTo(writer, {r1, r2}, 0, 10, &got));
    const uint64_t before1 = verificationFailures(first);
    const uint64_t before2 = verificationFailures(second);
    Tamperer tamperer(Tamperer::Target::ReceiverMac);
    if (!tamperer.running()) {
        GTEST_SKIP() << "no packet socket here: nothing can be altered in flight";
    }
    int next = 10;
    EXPECT_TRUE(waitUntil(
            [&] {
                (void) writeSample(writer, next++);
                return tamperer.flipped() >= 1;
            },
            30s));
    const int count = next;
    EXPECT_TRUE(waitUntil(
            [&] {
                takeAll(r1, &got[0]);
                takeAll(r2, &got[1]);
                return static_cast<int>(got[0].size()) >= count && static_cast<int>(got[1].size()) >= count;
            },
            60s));
    expectEverySampleOnce(got[0], count);
    expectEverySampleOnce(got[1], count);
    /* The altered copies come on top of the originals, which delivered every sample: they may
     * still be on their way. */
    EXPECT_TRUE(waitUntil(
            [&] { return verificationFailures(first) > before1 || verificationFailures(second) > before2; }, 30s));
    const uint64_t dropped1 = verificationFailures(first) - before1;
    const uint64_t dropped2 = verificationFailures(second) - before2;
    EXPECT_EQ((dropped1 > 0 ? 1 : 0) + (dropped2 > 0 ? 1 : 0), 1)
            << "dropped by the first receiver " << dropped1 << ", by the second " << dropped2;
}

namespace {

/* How many remote writers' and readers' crypto tokens the participant's suite took. */
int endpointTokensTaken(DDS_DomainParticipant *participant)
{
    auto *state = static_cast<DDS_DomainParticipantTrustState *>(participant->trust_plugins);
    using Counter = int (*)(DDS_TrustPluginSuite *);
    auto counter = state != nullptr ? reinterpret_cast<Counter>(VOXOsapiLibrary_getSymbolAddress(
                                              state->plugins.library, "RedevadiTestTrustSuite_endpointTokensTaken"))
                                    : nullptr;
    return counter != nullptr ? counter(state->plugins.suite) : -1;
}

template <typename Qos>
bool inPartition(Qos *qos, const char *partition)
{
    return DDS_StringSeq_ensure_length(&qos->partition.name, 1, 1) &&
           DDS_String_replace(DDS_StringSeq_get_reference(&qos->partition.name, 0), partition) != nullptr;
}

DDS_DataReader *readerInPartition(DDS_DomainParticipant *participant, DDS_Topic *topic, const char *partition)
{
    DDS_SubscriberQos qos;
    DDS_SubscriberQos_initialize(&qos);
    DDS_DomainParticipant_get_default_subscriber_qos(participant, &qos);
    DDS_Subscriber *subscriber =
            inPartition(&qos, partition) ? DDS_DomainParticipant_create_subscriber(participant, &qos, nullptr, 0)
                                         : nullptr;
    DDS_SubscriberQos_finalize(&qos);
    DDS_DataReaderQos rq;
    DDS_DataReaderQos_initialize(&rq);
    DDS_Subscriber_get_default_datareader_qos(subscriber, &rq);
    rq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    rq.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    DDS_DataReader *reader = subscriber != nullptr ? DDS_Subscriber_create_datareader(
                                                             subscriber, DDS_Topic_as_topicdescription(topic), &rq,
                                                             nullptr, 0)
                                                   : nullptr;
    DDS_DataReaderQos_finalize(&rq);
    return reader;
}

DDS_DataWriter *writerInPartition(DDS_DomainParticipant *participant, DDS_Topic *topic, const char *partition)
{
    DDS_PublisherQos qos;
    DDS_PublisherQos_initialize(&qos);
    DDS_DomainParticipant_get_default_publisher_qos(participant, &qos);
    DDS_Publisher *publisher =
            inPartition(&qos, partition) ? DDS_DomainParticipant_create_publisher(participant, &qos, nullptr, 0)
                                         : nullptr;
    DDS_PublisherQos_finalize(&qos);
    DDS_DataWriterQos wq;
    DDS_DataWriterQos_initialize(&wq);
    DDS_Publisher_get_default_datawriter_qos(publisher, &wq);
    wq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    wq.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    DDS_DataWriter *writer =
            publisher != nullptr ? DDS_Publisher_create_datawriter(publisher, topic, &wq, nullptr, 0) : nullptr;
    DDS_DataWriterQos_finalize(&wq);
    return writer;
}

}  // namespace

// Endpoint crypto tokens go only between endpoints that match: of two readers of the topic, the
// one in the writer's partition and the writer exchange tokens (and samples); the one in another
// partition gets no writer tokens and sends none. Once the matched reader goes, a new one in the
// partition gets the writer's tokens again.
TEST(SecureWire, EndpointTokensOnlyBetweenMatchedEndpoints)
{
    Settings settings;
    settings.secret = secretFor("partitions");
    // The participants' own service-request channels would exchange endpoint tokens of their own:
    // left to be made on first need, only the application's endpoints are counted.
    settings.extra = {{"dds.domain_participant.auto_enable_builtin_entities", "false"}};
    SecurePair pair(settings);
    ASSERT_TRUE(pair.ok());
    DDS_DomainParticipant *publisher = pair.publisher;
    DDS_DomainParticipant *subscriber = pair.subscriber;
    DDS_Topic *pubTopic = pair.pubTopic;
    DDS_Topic *subTopic = pair.subTopic;
    DDS_DataReader *elsewhere = readerInPartition(subscriber, subTopic, "elsewhere");
    DDS_DataReader *reader = readerInPartition(subscriber, subTopic, "here");
    DDS_DataWriter *writer = writerInPartition(publisher, pubTopic, "here");
    ASSERT_TRUE(elsewhere != nullptr && reader != nullptr && writer != nullptr);
    ASSERT_TRUE(waitUntil([&] { return publicationsMatched(writer) == 1 && subscriptionsMatched(reader) == 1; }, 60s));
    std::vector<std::vector<std::pair<std::string, std::string>>> got;
    EXPECT_TRUE(deliverTo(writer, {reader}, 0, 10, &got));  // payloads open: the writer's tokens came
    EXPECT_TRUE(waitUntil([&] { return endpointTokensTaken(publisher) >= 1; }, 20s));
    EXPECT_EQ(endpointTokensTaken(subscriber), 1);  // the writer's, for the reader in its partition alone
    EXPECT_EQ(endpointTokensTaken(publisher), 1);   // that reader's alone
    EXPECT_EQ(subscriptionsMatched(elsewhere), 0);
    std::vector<std::pair<std::string, std::string>> none;
    takeAll(elsewhere, &none);
    EXPECT_TRUE(none.empty());

    /* The matched reader goes (unmatched, its pair forgotten); a new one in the partition is
     * sent the writer's tokens again and opens what it gets. */
    DDS_Subscriber *owner = DDS_DataReader_get_subscriber(reader);
    ASSERT_EQ(DDS_Subscriber_delete_datareader(owner, reader), DDS_RETCODE_OK);
    EXPECT_TRUE(waitUntil([&] { return publicationsMatched(writer) == 0; }, 20s));
    DDS_DataReader *again = readerInPartition(subscriber, subTopic, "here");
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(waitUntil([&] { return publicationsMatched(writer) == 1 && subscriptionsMatched(again) == 1; }, 60s));
    std::vector<std::vector<std::pair<std::string, std::string>>> later;
    EXPECT_TRUE(deliverTo(writer, {again}, 0, 5, &later));
    EXPECT_EQ(endpointTokensTaken(subscriber), 2);
}
