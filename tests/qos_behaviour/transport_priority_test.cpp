// Transport priorities reach the IP header of what leaves the participant: a writer's DATA carry
// its transport_priority, a reader's ACKNACKs its own, and discovery (participant and endpoint
// announcements) the participant's metatraffic_transport_priority, each mapped by the UDPv4
// transport's priority mask and mapping onto the TOS octet. A packet socket on loopback reads the
// TOS octet of every datagram the test's participants send.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/udp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "redevadi.h"
#include "redevadi/domain/kova_utility_diagnostics.h"
#include "loopback_packet_socket.h"
#include "take_strings.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;
using testsupport::waitUntil;

constexpr char kMarker[] = "tos-sniffer-marker";

/* The TOS octets seen since the last marker, by what the datagram carried. */
struct Marks {
    std::set<int> userData;
    std::set<int> discovery;
    std::set<int> acknack;
};

/* Reads every IPv4 datagram on the loopback interface and files the TOS octet of those that carry
 * RTPS: a DATA of a user writer, a DATA of the participant or endpoint announcers, an ACKNACK of
 * a user reader. A datagram carrying kMarker empties what was filed (a barrier between phases). */
class TosSniffer {
public:
    TosSniffer()
    {
        fd_ = testsupport::openLoopbackPacketSocket();
        if (fd_ < 0) {
            return;
        }
        thread_ = std::thread([this] { run(); });
    }
    ~TosSniffer()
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

    /* Starts a new phase: returns once the sniffer read the marker sent after everything before. */
    bool restart()
    {
        const int before = markers_.load();
        const int s = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(9);  // discard: nobody listens, the packet socket sees it
        const bool sent = s >= 0 && sendto(s, kMarker, sizeof(kMarker), 0, reinterpret_cast<sockaddr *>(&to),
                                           sizeof(to)) == static_cast<ssize_t>(sizeof(kMarker));
        if (s >= 0) {
            close(s);
        }
        return sent && waitUntil([&] { return markers_.load() > before; }, 10s);
    }
    Marks marks()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return marks_;
    }

private:
    void run()
    {
        std::vector<uint8_t> frame(70000);
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (!stop_ && std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) {
                continue;
            }
            const ssize_t n = recv(fd_, frame.data(), frame.size(), 0);
            if (n >= static_cast<ssize_t>(sizeof(iphdr) + sizeof(udphdr))) {
                file(frame.data(), static_cast<std::size_t>(n));
            }
        }
    }

    void file(const uint8_t *packet, std::size_t n)
    {
        const auto *ip = reinterpret_cast<const iphdr *>(packet);
        const std::size_t ipLength = ip->ihl * 4u;
        if (ip->version != 4 || ip->protocol != IPPROTO_UDP || n < ipLength + sizeof(udphdr)) {
            return;
        }
        const uint8_t *payload = packet + ipLength + sizeof(udphdr);
        const std::size_t size = n - ipLength - sizeof(udphdr);
        std::lock_guard<std::mutex> lock(mutex_);
        if (size == sizeof(kMarker) && std::memcmp(payload, kMarker, size) == 0) {
            marks_ = Marks{};
            markers_.fetch_add(1);
            return;
        }
        if (size < 20 || std::memcmp(payload, "RTPS", 4) != 0) {
            return;
        }
        const int tos = ip->tos;
        for (std::size_t at = 20; at + 4 <= size;) {
            const uint8_t id = payload[at];
            const bool little = (payload[at + 1] & 1u) != 0;
            const std::size_t length =
                    little ? (payload[at + 2] | payload[at + 3] << 8) : (payload[at + 2] << 8 | payload[at + 3]);
            const std::size_t body = at + 4;
            if (body + 12 > size) {
                break;
            }
            if (id == 0x15) {  // DATA: extra flags, inline QoS offset, reader id, writer id
                const uint8_t *writer = payload + body + 8;
                const uint8_t kind = writer[3];
                if (kind == 0x02 || kind == 0x03) {
                    marks_.userData.insert(tos);
                } else if (writer[0] == 0 && writer[2] == 0 && kind == 0xc2 &&
                           (writer[1] == 0x01 || writer[1] == 0x03 || writer[1] == 0x04)) {
                    marks_.discovery.insert(tos);
                }
            } else if (id == 0x06) {  // ACKNACK: reader id first
                const uint8_t kind = payload[body + 3];
                if (kind == 0x04 || kind == 0x07) {
                    marks_.acknack.insert(tos);
                }
            }
            if (length == 0) {
                break;  // the last submessage runs to the end
            }
            at = body + length;
        }
    }

    int fd_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> markers_{0};
    std::mutex mutex_;
    Marks marks_;
};

struct PriorityRow {
    const char *name;
    const char *mask;  // the UDPv4 transport's priority mask property (NULL: not set)
    const char *mappingLow;
    const char *mappingHigh;
    DDS_Long metatraffic;
    DDS_Long writer;
    DDS_Long reader;
    int dataTos;
    int discoveryTos;
    int acknackTos;
    // Set on the writer and reader once they exchanged samples, and what they then give.
    DDS_Long writerChanged;
    DDS_Long readerChanged;
    int dataTosChanged;
    int acknackTosChanged;
};

class TransportPriority : public ::testing::TestWithParam<PriorityRow> {
protected:
    void SetUp() override
    {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory_, nullptr);
        // A participant that may capture never hands its traffic to another of this process
        // directly: everything crosses loopback.
        ASSERT_TRUE(KOVA_Utility_enable_network_capture());
    }
    void TearDown() override
    {
        for (DDS_DomainParticipant *p : participants_) {
            EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(p), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, p), DDS_RETCODE_OK);
        }
        EXPECT_TRUE(KOVA_Utility_disable_network_capture());
    }

    DDS_DomainParticipant *create(const PriorityRow &row)
    {
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        EXPECT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos), DDS_RETCODE_OK);
        qos.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
        qos.discovery.metatraffic_transport_priority = row.metatraffic;
        EXPECT_TRUE(DDS_StringSeq_ensure_length(&qos.discovery.initial_peers, 1, 1));
        DDS_String_free(*DDS_StringSeq_get_reference(&qos.discovery.initial_peers, 0));
        *DDS_StringSeq_get_reference(&qos.discovery.initial_peers, 0) = DDS_String_dup("127.0.0.1");
        const std::pair<const char *, const char *> properties[] = {
                {"dds.transport.UDPv4.builtin.transport_priority_mask", row.mask},
                {"dds.transport.UDPv4.builtin.transport_priority_mapping_low", row.mappingLow},
                {"dds.transport.UDPv4.builtin.transport_priority_mapping_high", row.mappingHigh}};
        for (const auto &[name, value] : properties) {
            if (value != nullptr) {
                EXPECT_EQ(DDS_PropertyQosPolicyHelper_add_property(&qos.property, name, value, DDS_BOOLEAN_FALSE),
                          DDS_RETCODE_OK);
            }
        }
        DDS_DomainParticipant *p = DDS_DomainParticipantFactory_create_participant(
                factory_, 30 + static_cast<DDS_Long>(getpid() % 150), &qos, nullptr, DDS_STATUS_MASK_NONE);
        DDS_DomainParticipantQos_finalize(&qos);
        if (p != nullptr) {
            participants_.push_back(p);
        }
        return p;
    }

    /* Writes `count` samples and waits until the reader took them all. */
    bool exchange(int count)
    {
        for (int i = 0; i < count; ++i) {
            const std::string text = "sample " + std::to_string(written_++);
            if (DDS_StringDataWriter_write(DDS_StringDataWriter_narrow(writer_), text.c_str(), &DDS_HANDLE_NIL) !=
                DDS_RETCODE_OK) {
                return false;
            }
        }
        return testsupport::takeStrings(reader_, taken_, static_cast<std::size_t>(written_));
    }

    /* Starts a phase of the sniffer, exchanges samples and returns once both the writer's DATA and
     * the reader's ACKNACKs of that phase were seen (NULL: they were not). */
    std::optional<Marks> exchangeMarked(TosSniffer &sniffer)
    {
        if (!sniffer.restart() || !exchange(5) || !waitUntil([&] {
                const Marks m = sniffer.marks();
                return !m.userData.empty() && !m.acknack.empty();
            })) {
            return std::nullopt;
        }
        return sniffer.marks();
    }

    DDS_DomainParticipantFactory *factory_ = nullptr;
    std::vector<DDS_DomainParticipant *> participants_;
    DDS_DataWriter *writer_ = nullptr;
    DDS_DataReader *reader_ = nullptr;
    int written_ = 0;
    std::vector<std::string> taken_;
};

/* The writer's priority comes from its topic (the writer QoS is copied from the topic QoS), the
 * reader's from its own QoS. */
TEST_P(TransportPriority, EachDatagramCarriesItsSendersPriority)
{
    const PriorityRow &row = GetParam();
    TosSniffer sniffer;
    if (!sniffer.running()) {
        GTEST_SKIP() << "no packet socket (needs CAP_NET_RAW)";
    }
    DDS_DomainParticipant *publishing = create(row);
    DDS_DomainParticipant *subscribing = create(row);
    ASSERT_NE(publishing, nullptr);
    ASSERT_NE(subscribing, nullptr);
    DDS_TopicQos topicQos;
    DDS_TopicQos_initialize(&topicQos);
    ASSERT_EQ(DDS_DomainParticipant_get_default_topic_qos(publishing, &topicQos), DDS_RETCODE_OK);
    topicQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    topicQos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    topicQos.transport_priority.value = row.writer;
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(publishing, "Priorities", DDS_StringTYPENAME, &topicQos,
                                                          nullptr, DDS_STATUS_MASK_NONE);
    DDS_Topic *other = DDS_DomainParticipant_create_topic(subscribing, "Priorities", DDS_StringTYPENAME,
                                                          &DDS_TOPIC_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(topic, nullptr);
    ASSERT_NE(other, nullptr);
    DDS_Publisher *publisher = DDS_DomainParticipant_create_publisher(publishing, &DDS_PUBLISHER_QOS_DEFAULT,
                                                                      nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(publisher, nullptr);
    DDS_DataWriterQos wqos;
    DDS_DataWriterQos_initialize(&wqos);
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher, &wqos), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_Publisher_copy_from_topic_qos(publisher, &wqos, &topicQos), DDS_RETCODE_OK);
    writer_ = DDS_Publisher_create_datawriter(publisher, topic, &wqos, nullptr, DDS_STATUS_MASK_NONE);
    DDS_DataReaderQos rqos;
    DDS_DataReaderQos_initialize(&rqos);
    ASSERT_EQ(DDS_DomainParticipant_get_default_datareader_qos(subscribing, &rqos), DDS_RETCODE_OK);
    rqos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    rqos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    rqos.transport_priority.value = row.reader;
    reader_ = DDS_DomainParticipant_create_datareader(subscribing, DDS_Topic_as_topicdescription(other), &rqos,
                                                      nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(writer_, nullptr);
    ASSERT_NE(reader_, nullptr);
    ASSERT_TRUE(waitUntil([&] {
        DDS_PublicationMatchedStatus s;
        return DDS_DataWriter_get_publication_matched_status(writer_, &s) == DDS_RETCODE_OK && s.current_count == 1;
    }));
    // The samples' DATA and their ACKNACKs.
    std::optional<Marks> marks = exchangeMarked(sniffer);
    ASSERT_TRUE(marks.has_value());
    EXPECT_EQ(marks->userData, std::set<int>{row.dataTos});
    EXPECT_EQ(marks->acknack, std::set<int>{row.acknackTos});

    // Both priorities may change while the entities live; the changed endpoints are announced
    // again (and the participants keep announcing themselves) with the metatraffic priority.
    ASSERT_TRUE(sniffer.restart());
    wqos.transport_priority.value = row.writerChanged;
    rqos.transport_priority.value = row.readerChanged;
    ASSERT_EQ(DDS_DataWriter_set_qos(writer_, &wqos), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataReader_set_qos(reader_, &rqos), DDS_RETCODE_OK);
    ASSERT_TRUE(waitUntil([&] { return !sniffer.marks().discovery.empty(); }));
    EXPECT_EQ(sniffer.marks().discovery, std::set<int>{row.discoveryTos});
    ASSERT_TRUE(exchange(1));  // what was under way when they changed
    marks = exchangeMarked(sniffer);
    ASSERT_TRUE(marks.has_value());
    EXPECT_EQ(marks->userData, std::set<int>{row.dataTosChanged});
    EXPECT_EQ(marks->acknack, std::set<int>{row.acknackTosChanged});
    DDS_TopicQos_finalize(&topicQos);
    DDS_DataWriterQos_finalize(&wqos);
    DDS_DataReaderQos_finalize(&rqos);
}

INSTANTIATE_TEST_SUITE_P(
        Rows, TransportPriority,
        ::testing::Values(
                // The transport's own mapping has no mask: nothing is marked.
                PriorityRow{"DefaultMappingMarksNothing", nullptr, nullptr, nullptr, 0x48, 0x28, 0x10, 0, 0, 0, 0x30,
                            0x18, 0, 0},
                PriorityRow{"FullOctetMapping", "255", "0", "255", 0x48, 0x28, 0x10, 0x28, 0x48, 0x10, 0x30, 0x18,
                            0x30, 0x18},
                // Priorities in the second octet, scaled onto 0..127.
                PriorityRow{"ShiftedAndScaledMapping", "65280", "0", "127", 0x9100, 0x5100, 0x2100, 0x28, 0x48, 0x10,
                            0x6100, 0x3100, 0x30, 0x18}),
        [](const ::testing::TestParamInfo<PriorityRow> &info) { return std::string(info.param.name); });

}  // namespace
