// Where a writer's samples go, seen through the public C API: a reader's own unicast port and its
// multicast receive address (given, or chosen by the participant's multicast mapping) are opened,
// announced and sent to; a writer's channels must name a filter class the participant knows.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../publication/publication_fixture.h"

namespace {

using pubtest::PublicationTest;
using pubtest::Shape;
using pubtest::ShapeSample;
using pubtest::WriterQos;

/* A UDP socket of the test; closed when it goes. */
class Socket {
public:
    Socket() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
    ~Socket()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;

    /* Binds the port (0: one the system picks) on every address; the bound port, 0 on failure. */
    uint16_t bind(uint16_t port, bool shared)
    {
        const int on = 1;
        if (shared) {
            (void) setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        }
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_ANY);
        if (::bind(fd_, reinterpret_cast<const sockaddr *>(&addr), sizeof(addr)) != 0) {
            return 0;
        }
        socklen_t length = sizeof(addr);
        if (getsockname(fd_, reinterpret_cast<sockaddr *>(&addr), &length) != 0) {
            return 0;
        }
        return ntohs(addr.sin_port);
    }

    bool join(const char *group)
    {
        ip_mreq mreq{};
        mreq.imr_multiaddr.s_addr = inet_addr(group);
        mreq.imr_interface.s_addr = htonl(INADDR_LOOPBACK);
        return setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &mreq, sizeof(mreq)) == 0;
    }

    /* The RTPS messages that arrived within `within` that carry a DATA submessage. */
    int dataMessages(std::chrono::milliseconds within) { return messages(within, &hasData); }

    /* The RTPS messages that arrived within `within` that carry a HEARTBEAT and no data. */
    int heartbeatMessages(std::chrono::milliseconds within)
    {
        return messages(within, [](const uint8_t *message, std::size_t size) {
            return hasSubmessage(message, size, 0x07) && !hasData(message, size);
        });
    }

private:
    int messages(std::chrono::milliseconds within, bool (*counted)(const uint8_t *, std::size_t))
    {
        int count = 0;
        const auto end = std::chrono::steady_clock::now() + within;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return count;
            }
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) {
                return count;
            }
            uint8_t buffer[65536];
            const ssize_t n = recv(fd_, buffer, sizeof(buffer), 0);
            if (n >= 20 && std::memcmp(buffer, "RTPS", 4) == 0 && counted(buffer, static_cast<std::size_t>(n))) {
                ++count;
            }
        }
    }

    static bool hasData(const uint8_t *message, std::size_t size)
    {
        return hasSubmessage(message, size, 0x15) || hasSubmessage(message, size, 0x16);  // DATA, DATA_FRAG
    }

    static bool hasSubmessage(const uint8_t *message, std::size_t size, uint8_t wanted)
    {
        std::size_t at = 20;
        while (at + 4 <= size) {
            const uint8_t id = message[at];
            const bool little = (message[at + 1] & 1) != 0;
            const uint16_t length = little ? static_cast<uint16_t>(message[at + 2] | (message[at + 3] << 8))
                                           : static_cast<uint16_t>((message[at + 2] << 8) | message[at + 3]);
            if (id == wanted) {
                return true;
            }
            if (length == 0) {
                return false;
            }
            at += 4u + length;
        }
        return false;
    }

    int fd_;
};

/* A class of the application that passes the samples whose x is the number the expression names. */
struct XEquals {
    static DDS_ReturnCode_t compile(void *, void **compiled, const char *expression, const DDS_StringSeq *,
                                    const DDS_TypeCode *, const char *, void *)
    {
        *compiled = new long(std::strtol(expression, nullptr, 10));
        return DDS_RETCODE_OK;
    }
    static DDS_Boolean evaluate(void *, void *compiled, const void *sample, const DDS_FilterSampleInfo *)
    {
        return static_cast<const Shape *>(sample)->x == *static_cast<long *>(compiled) ? DDS_BOOLEAN_TRUE
                                                                                       : DDS_BOOLEAN_FALSE;
    }
    static void finalize(void *, void *compiled) { delete static_cast<long *>(compiled); }
};

class EndpointLocatorsTest : public PublicationTest {
protected:
    void SetUp() override
    {
        {
            // The first SQL filter compiled with a sample image makes what the process keeps: made
            // before the heap is counted.
            pubtest::Types types;
            void *compiled = nullptr;
            DDS_StringSeq none = DDS_SEQUENCE_INITIALIZER;
            DDS_SqlFilterGeneratorQos sql = DDS_SQLFILTER_QOS_DEFAULT;
            ASSERT_EQ(DDS_SqlFilter_compile(&sql, &compiled, "x > 2", &none,
                                            reinterpret_cast<const DDS_TypeCode *>(types.shape->typeCode()), nullptr,
                                            nullptr),
                      DDS_RETCODE_OK);
            DDS_SqlFilter_finalize(&sql, compiled);
        }
        PublicationTest::SetUp();
        publisher_ = createPublisher();
        ASSERT_NE(publisher_, nullptr);
    }

    DDS_DataWriter *makeWriter(const std::function<void(DDS_DataWriterQos &)> &setup = nullptr)
    {
        WriterQos qos;
        EXPECT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher_, &qos.value), DDS_RETCODE_OK);
        qos.value.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        if (setup) {
            setup(qos.value);
        }
        return createWriter(publisher_, shapeTopic_, &qos.value);
    }

    /* The other participant, its topics and subscriber (made on first use). */
    void makeOther()
    {
        if (other_ == nullptr) {
            other_ = createParticipant();
            EXPECT_NE(other_, nullptr);
            otherTopic_ = createTopics(other_);
            subscriber_ = DDS_DomainParticipant_create_subscriber(other_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr,
                                                                  DDS_STATUS_MASK_NONE);
        }
    }

    /* The other participant made with participant QoS of its own (peers on loopback, then
     * `setup`), with its topics and subscriber. */
    void makeOtherWith(const std::function<void(DDS_DomainParticipantQos &)> &setup)
    {
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        ASSERT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos), DDS_RETCODE_OK);
        ASSERT_TRUE(DDS_StringSeq_ensure_length(&qos.discovery.initial_peers, 1, 1));
        DDS_String_free(*DDS_StringSeq_get_reference(&qos.discovery.initial_peers, 0));
        *DDS_StringSeq_get_reference(&qos.discovery.initial_peers, 0) = DDS_String_dup("127.0.0.1");
        setup(qos);
        other_ = DDS_DomainParticipantFactory_create_participant(factory_, pubtest::processDomain(), &qos, nullptr,
                                                                 DDS_STATUS_MASK_NONE);
        DDS_DomainParticipantQos_finalize(&qos);
        ASSERT_NE(other_, nullptr);
        otherTopic_ = createTopics(other_);
        subscriber_ = DDS_DomainParticipant_create_subscriber(other_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr,
                                                              DDS_STATUS_MASK_NONE);
        ASSERT_NE(subscriber_, nullptr);
    }

    /* A reader of another participant, of its shape topic or of `description` (of that
     * participant) when given. */
    DDS_DataReader *makeReader(const std::function<void(DDS_DataReaderQos &)> &setup,
                               DDS_TopicDescription *description = nullptr)
    {
        makeOther();
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        EXPECT_EQ(DDS_Subscriber_get_default_datareader_qos(subscriber_, &qos), DDS_RETCODE_OK);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        setup(qos);
        DDS_DataReader *reader = DDS_Subscriber_create_datareader(
                subscriber_, description != nullptr ? description : DDS_Topic_as_topicdescription(otherTopic_), &qos,
                nullptr, DDS_STATUS_MASK_NONE);
        DDS_DataReaderQos_finalize(&qos);
        return reader;
    }

    static void setMulticast(DDS_DataReaderQos &qos, const char *address, DDS_Long port)
    {
        ASSERT_TRUE(DDS_TransportMulticastSettingsSeq_ensure_length(&qos.multicast.value, 1, 1));
        DDS_TransportMulticastSettings_t *entry = DDS_TransportMulticastSettingsSeq_get_reference(&qos.multicast.value, 0);
        DDS_String_free(entry->receive_address);
        entry->receive_address = address != nullptr ? DDS_String_dup(address) : nullptr;
        entry->receive_port = port;
        ASSERT_TRUE(DDS_StringSeq_ensure_length(&entry->transports, 1, 1));
        *DDS_StringSeq_get_reference(&entry->transports, 0) = DDS_String_dup("builtin.udpv4");
    }

    static void setUnicast(DDS_DataReaderQos &qos, DDS_Long port)
    {
        ASSERT_TRUE(DDS_TransportUnicastSettingsSeq_ensure_length(&qos.unicast.value, 1, 1));
        DDS_TransportUnicastSettings_t *entry = DDS_TransportUnicastSettingsSeq_get_reference(&qos.unicast.value, 0);
        entry->receive_port = port;
        ASSERT_TRUE(DDS_StringSeq_ensure_length(&entry->transports, 1, 1));
        *DDS_StringSeq_get_reference(&entry->transports, 0) = DDS_String_dup("builtin.udpv4");
    }

    static bool matched(DDS_DataWriter *writer, DDS_DataReader *reader)
    {
        DDS_PublicationMatchedStatus w;
        DDS_PublicationMatchedStatus_initialize(&w);
        DDS_SubscriptionMatchedStatus r;
        DDS_SubscriptionMatchedStatus_initialize(&r);
        if (DDS_DataWriter_get_publication_matched_status_ex(writer, &w, DDS_BOOLEAN_FALSE) != DDS_RETCODE_OK ||
            DDS_DataReader_get_subscription_matched_status(reader, &r) != DDS_RETCODE_OK || w.current_count != 1 ||
            r.current_count != 1) {
            return false;
        }
        /* Each one's match must be the other: a writer or reader deleted just before may still
         * be matched on the other participant's side until its disposal arrives (a sample written
         * then would go to the reader that is gone, and a volatile reader matched after it never
         * gets it). */
        const auto onlyMatch = [](DDS_ReturnCode_t listed, DDS_InstanceHandleSeq *handles,
                                  const DDS_InstanceHandle_t &expected) {
            const bool only = listed == DDS_RETCODE_OK && DDS_InstanceHandleSeq_get_length(handles) == 1 &&
                              DDS_InstanceHandle_equals(DDS_InstanceHandleSeq_get_reference(handles, 0), &expected);
            DDS_InstanceHandleSeq_finalize(handles);
            return only;
        };
        DDS_InstanceHandleSeq publications = DDS_SEQUENCE_INITIALIZER;
        DDS_InstanceHandleSeq subscriptions = DDS_SEQUENCE_INITIALIZER;
        const DDS_InstanceHandle_t writerHandle = DDS_Entity_get_instance_handle(DDS_DataWriter_as_entity(writer));
        const DDS_InstanceHandle_t readerHandle = DDS_Entity_get_instance_handle(DDS_DataReader_as_entity(reader));
        const bool readerSide = onlyMatch(DDS_DataReader_get_matched_publications(reader, &publications),
                                          &publications, writerHandle);
        const bool writerSide = onlyMatch(DDS_DataWriter_get_matched_subscriptions(writer, &subscriptions),
                                          &subscriptions, readerHandle);
        return readerSide && writerSide;
    }

    /* The locators the writer's one matched reader announced. */
    static void announced(DDS_DataWriter *writer, std::vector<DDS_Locator_t> *unicast,
                          std::vector<DDS_Locator_t> *multicast)
    {
        DDS_InstanceHandleSeq handles = DDS_SEQUENCE_INITIALIZER;
        ASSERT_EQ(DDS_DataWriter_get_matched_subscriptions(writer, &handles), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_InstanceHandleSeq_get_length(&handles), 1);
        DDS_SubscriptionBuiltinTopicData data;
        ASSERT_TRUE(DDS_SubscriptionBuiltinTopicData_initialize(&data));
        ASSERT_EQ(DDS_DataWriter_get_matched_subscription_data(writer, &data,
                                                                DDS_InstanceHandleSeq_get_reference(&handles, 0)),
                  DDS_RETCODE_OK);
        for (DDS_Long i = 0; i < DDS_LocatorSeq_get_length(&data.unicast_locators); ++i) {
            unicast->push_back(*DDS_LocatorSeq_get_reference(&data.unicast_locators, i));
        }
        for (DDS_Long i = 0; i < DDS_LocatorSeq_get_length(&data.multicast_locators); ++i) {
            multicast->push_back(*DDS_LocatorSeq_get_reference(&data.multicast_locators, i));
        }
        DDS_SubscriptionBuiltinTopicData_finalize(&data);
        DDS_InstanceHandleSeq_finalize(&handles);
    }

    /* Where the writer reaches its matched readers: their unicast locators, their participants'
     * default ones for those that announced none. */
    static std::vector<DDS_Locator_t> reached(DDS_DataWriter *writer)
    {
        std::vector<DDS_Locator_t> out;
        DDS_LocatorSeq locators = DDS_SEQUENCE_INITIALIZER;
        EXPECT_EQ(DDS_DataWriter_get_matched_subscription_locators(writer, &locators), DDS_RETCODE_OK);
        for (DDS_Long i = 0; i < DDS_LocatorSeq_get_length(&locators); ++i) {
            out.push_back(*DDS_LocatorSeq_get_reference(&locators, i));
        }
        DDS_LocatorSeq_finalize(&locators);
        return out;
    }

    DDS_ReturnCode_t write(DDS_DataWriter *writer, int32_t id, int32_t x)
    {
        ShapeSample sample(*types_, id, "BLUE", x);
        return DDS_DataWriter_write_untyped_generalI(writer, nullptr, nullptr, sample.value, &DDS_HANDLE_NIL);
    }

    /* The x of every valid sample the reader takes until `count` came (bounded). */
    static std::vector<int32_t> takeUntil(DDS_DataReader *reader, std::size_t count,
                                          std::chrono::milliseconds within = std::chrono::seconds(10))
    {
        std::vector<int32_t> got;
        testsupport::waitUntil(
                [&] {
                    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
                    DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
                    void **received = nullptr;
                    DDS_Long n = 0;
                    if (DDS_DataReader_read_or_take_untypedI(reader, &isLoan, &received, &n, &infos, 0, 0,
                                                             DDS_BOOLEAN_TRUE, nullptr, sizeof(Shape), -1,
                                                             DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                             DDS_ANY_INSTANCE_STATE, DDS_BOOLEAN_TRUE) == DDS_RETCODE_OK) {
                        for (DDS_Long i = 0; i < n; ++i) {
                            if (DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data) {
                                got.push_back(static_cast<const Shape *>(received[i])->x);
                            }
                        }
                        DDS_DataReader_return_loan_untypedI(reader, received, &infos);
                    }
                    DDS_SampleInfoSeq_finalize(&infos);
                    return got.size() >= count;
                },
                within);
        return got;
    }

    /* Writes samples of `x` (id -1) until one shows on `watcher`, then takes them from `reader`,
     * which they are all for. The writer's matched data shows a reader's new multicast locators
     * a moment before the writer sends there: what is written in between goes to the reader's
     * unicast locators (a reader of this process takes it without a message on the wire). */
    std::size_t probeChannel(DDS_DataWriter *writer, DDS_DataReader *reader, Socket &watcher, int32_t x)
    {
        std::size_t written = 0;
        bool seen = false;
        for (int attempt = 0; attempt < 100 && !seen; ++attempt) {
            if (write(writer, -1, x) != DDS_RETCODE_OK) {
                break;
            }
            written += 1;
            seen = watcher.dataMessages(std::chrono::milliseconds(200)) >= 1;
        }
        EXPECT_TRUE(seen) << "no sample on the channel after " << written << " writes";
        EXPECT_EQ(takeUntil(reader, written), std::vector<int32_t>(written, x));
        return written;
    }

    struct Channel {
        const char *address;
        uint16_t port;
        const char *expression;
        DDS_Long priority;
    };
    /* The writer's channels, their expressions in the SQL class. */
    static void setChannels(DDS_DataWriterQos &qos, const std::vector<Channel> &channels)
    {
        const auto n = static_cast<DDS_Long>(channels.size());
        ASSERT_TRUE(DDS_ChannelSettingsSeq_ensure_length(&qos.multi_channel.channels, n, n));
        for (DDS_Long i = 0; i < n; ++i) {
            const Channel &c = channels[static_cast<std::size_t>(i)];
            DDS_ChannelSettings_t *channel = DDS_ChannelSettingsSeq_get_reference(&qos.multi_channel.channels, i);
            channel->filter_expression = DDS_String_dup(c.expression);
            channel->priority = c.priority;
            ASSERT_TRUE(DDS_TransportMulticastSettingsSeq_ensure_length(&channel->multicast_settings, 1, 1));
            DDS_TransportMulticastSettings_t *where =
                    DDS_TransportMulticastSettingsSeq_get_reference(&channel->multicast_settings, 0);
            where->receive_address = DDS_String_dup(c.address);
            where->receive_port = c.port;
            ASSERT_TRUE(DDS_StringSeq_ensure_length(&where->transports, 1, 1));
            *DDS_StringSeq_get_reference(&where->transports, 0) = DDS_String_dup("builtin.udpv4");
        }
        DDS_ContentFilter_free_filter_name(&qos.multi_channel.filter_name);
        qos.multi_channel.filter_name = DDS_String_dup("DDSSQL");
    }

    /* The multicast locators each reader matched with the writer announced. */
    static std::vector<std::vector<DDS_Locator_t>> announcedMulticast(DDS_DataWriter *writer)
    {
        std::vector<std::vector<DDS_Locator_t>> all;
        DDS_InstanceHandleSeq handles = DDS_SEQUENCE_INITIALIZER;
        if (DDS_DataWriter_get_matched_subscriptions(writer, &handles) == DDS_RETCODE_OK) {
            for (DDS_Long h = 0; h < DDS_InstanceHandleSeq_get_length(&handles); ++h) {
                DDS_SubscriptionBuiltinTopicData data;
                DDS_SubscriptionBuiltinTopicData_initialize(&data);
                std::vector<DDS_Locator_t> multicast;
                if (DDS_DataWriter_get_matched_subscription_data(writer, &data,
                                                                 DDS_InstanceHandleSeq_get_reference(&handles, h)) ==
                    DDS_RETCODE_OK) {
                    for (DDS_Long i = 0; i < DDS_LocatorSeq_get_length(&data.multicast_locators); ++i) {
                        multicast.push_back(*DDS_LocatorSeq_get_reference(&data.multicast_locators, i));
                    }
                }
                DDS_SubscriptionBuiltinTopicData_finalize(&data);
                all.push_back(std::move(multicast));
            }
        }
        DDS_InstanceHandleSeq_finalize(&handles);
        return all;
    }

    static std::vector<in_addr_t> addressesOf(const std::vector<DDS_Locator_t> &locators)
    {
        std::vector<in_addr_t> out;
        for (const auto &l : locators) {
            out.push_back(ipv4Of(l));
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    static in_addr_t ipv4Of(const DDS_Locator_t &locator)
    {
        in_addr_t address;
        std::memcpy(&address, locator.address + 12, 4);
        return address;
    }

    DDS_Publisher *publisher_ = nullptr;
    DDS_Subscriber *subscriber_ = nullptr;
    DDS_Topic *otherTopic_ = nullptr;
};

/* The reader joins its multicast address and announces it; the writer sends its samples there,
 * where a socket of the test that joined the same group sees them too. */
TEST_F(EndpointLocatorsTest, ReaderMulticastAddressReceivesItsSamples)
{
    Socket watcher;
    const uint16_t port = watcher.bind(0, true);
    ASSERT_NE(port, 0);
    ASSERT_TRUE(watcher.join("239.255.42.7"));
    DDS_DataWriter *writer = makeWriter();
    ASSERT_NE(writer, nullptr);
    DDS_DataReader *reader = makeReader([&](DDS_DataReaderQos &qos) { setMulticast(qos, "239.255.42.7", port); });
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return matched(writer, reader); }));
    std::vector<DDS_Locator_t> unicast;
    std::vector<DDS_Locator_t> multicast;
    announced(writer, &unicast, &multicast);
    ASSERT_EQ(multicast.size(), 1u);
    EXPECT_EQ(multicast[0].kind, DDS_LOCATOR_KIND_UDPv4);
    EXPECT_EQ(multicast[0].port, port);
    EXPECT_EQ(ipv4Of(multicast[0]), inet_addr("239.255.42.7"));
    // On its participant's unicast locators it announces none: the writer answers it alone there.
    EXPECT_TRUE(unicast.empty());
    EXPECT_FALSE(reached(writer).empty());

    for (int32_t x = 1; x <= 3; ++x) {
        ASSERT_EQ(write(writer, x, x), DDS_RETCODE_OK);
    }
    EXPECT_EQ(takeUntil(reader, 3), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_GE(watcher.dataMessages(std::chrono::milliseconds(500)), 1);
}

/* A reader on a multicast address that lacks samples (it keeps one and refuses the rest) is sent
 * the writer's periodic heartbeats at its unicast locators by default, and at its multicast
 * address with enable_multicast_periodic_heartbeat, where a socket of the test that joined the
 * group counts them (heartbeats every 50 ms, counted over a second: at least a few must come,
 * however loaded the machine). Before, the flag was read by nothing and every periodic
 * heartbeat went to the multicast address. */
TEST_F(EndpointLocatorsTest, PeriodicHeartbeatsGoToTheMulticastAddressOnlyWhenEnabled)
{
    for (const bool enabled : {false, true}) {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        Socket watcher;
        const uint16_t port = watcher.bind(0, true);
        ASSERT_NE(port, 0);
        ASSERT_TRUE(watcher.join("239.255.42.11"));
        DDS_DataWriter *writer = makeWriter([&](DDS_DataWriterQos &qos) {
            DDS_RtpsReliableWriterProtocol_t &w = qos.protocol.rtps_reliable_writer;
            w.heartbeat_period = DDS_Duration_t{0, 50000000};
            w.fast_heartbeat_period = w.heartbeat_period;
            w.late_joiner_heartbeat_period = w.heartbeat_period;
            w.enable_multicast_periodic_heartbeat = enabled ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        });
        ASSERT_NE(writer, nullptr);
        DDS_DataReader *reader = makeReader([&](DDS_DataReaderQos &qos) {
            setMulticast(qos, "239.255.42.11", port);
            qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
            qos.resource_limits.max_samples = 1;
            qos.resource_limits.max_samples_per_instance = 1;
            qos.resource_limits.initial_samples = 1;
        });
        ASSERT_NE(reader, nullptr);
        ASSERT_TRUE(testsupport::waitUntil([&] { return matched(writer, reader); }));
        for (int32_t x = 1; x <= 3; ++x) {
            ASSERT_EQ(write(writer, x, x), DDS_RETCODE_OK);
        }
        (void) watcher.dataMessages(std::chrono::milliseconds(300));  // the samples and what came with them
        const int heartbeats = watcher.heartbeatMessages(std::chrono::milliseconds(1000));
        if (enabled) {
            EXPECT_GE(heartbeats, 3);
        } else {
            EXPECT_EQ(heartbeats, 0);
        }
        EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reader), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher_, writer), DDS_RETCODE_OK);
    }
}

/* Repairs and the multicast resend threshold. The writer does not push its samples, so every
 * sample reaches its readers as a repair, after a NACK response delay long enough for the requests
 * of readers of one participant (which hear the same heartbeat) to wait together. The readers
 * share a multicast address, where a socket of the test counts the DATA that arrive: with fewer
 * readers asking than the threshold the repairs go to each reader's unicast locator and none
 * arrives there; with as many, or a threshold of 1, they go there. Each reader gets every sample
 * either way. Before, multicast_resend_threshold was read by nothing and every repair went
 * unicast. */
TEST_F(EndpointLocatorsTest, RepairsGoToTheMulticastAddressWhenEnoughReadersThereAsk)
{
    struct Case {
        const char *name;
        int readers;
        DDS_Long threshold;
        bool multicast;
    };
    constexpr int32_t kSamples = 3;
    for (const Case &c : {Case{"one reader, threshold 2", 1, 2, false}, Case{"two readers, threshold 2", 2, 2, true},
                          Case{"one reader, threshold 1", 1, 1, true}}) {
        SCOPED_TRACE(c.name);
        Socket watcher;
        const uint16_t port = watcher.bind(0, true);
        ASSERT_NE(port, 0);
        ASSERT_TRUE(watcher.join("239.255.42.13"));
        DDS_DataWriter *writer = makeWriter([&](DDS_DataWriterQos &qos) {
            qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
            qos.protocol.push_on_write = DDS_BOOLEAN_FALSE;
            DDS_RtpsReliableWriterProtocol_t &w = qos.protocol.rtps_reliable_writer;
            w.min_nack_response_delay = DDS_Duration_t{1, 0};
            w.max_nack_response_delay = DDS_Duration_t{2, 0};
            w.multicast_resend_threshold = c.threshold;
        });
        ASSERT_NE(writer, nullptr);
        std::vector<DDS_DataReader *> readers;
        for (int i = 0; i < c.readers; ++i) {
            readers.push_back(makeReader([&](DDS_DataReaderQos &qos) {
                setMulticast(qos, "239.255.42.13", port);
                qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
            }));
            ASSERT_NE(readers.back(), nullptr);
        }
        ASSERT_TRUE(testsupport::waitUntil([&] {
            DDS_PublicationMatchedStatus w;
            DDS_PublicationMatchedStatus_initialize(&w);
            if (DDS_DataWriter_get_publication_matched_status_ex(writer, &w, DDS_BOOLEAN_FALSE) != DDS_RETCODE_OK ||
                w.current_count != c.readers) {
                return false;
            }
            for (DDS_DataReader *reader : readers) {
                DDS_SubscriptionMatchedStatus r;
                DDS_SubscriptionMatchedStatus_initialize(&r);
                if (DDS_DataReader_get_subscription_matched_status(reader, &r) != DDS_RETCODE_OK ||
                    r.current_count != 1) {
                    return false;
                }
            }
            return true;
        }));
        (void)watcher.dataMessages(std::chrono::milliseconds(100));  // nothing of an earlier case
        for (int32_t x = 1; x <= kSamples; ++x) {
            ASSERT_EQ(write(writer, x, x), DDS_RETCODE_OK);
        }
        for (DDS_DataReader *reader : readers) {
            EXPECT_EQ(takeUntil(reader, kSamples, std::chrono::seconds(20)), (std::vector<int32_t>{1, 2, 3}));
        }
        const int repairs = watcher.dataMessages(std::chrono::milliseconds(500));
        if (c.multicast) {
            EXPECT_GE(repairs, 1);
        } else {
            EXPECT_EQ(repairs, 0);
        }
        for (DDS_DataReader *reader : readers) {
            EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reader), DDS_RETCODE_OK);
        }
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher_, writer), DDS_RETCODE_OK);
    }
}

/* An entry without address takes the one the participant's multicast mapping picks for the topic
 * (one address: that one). */
TEST_F(EndpointLocatorsTest, MulticastMappingChoosesTheReaderAddress)
{
    makeOtherWith([](DDS_DomainParticipantQos &qos) {
        ASSERT_TRUE(DDS_TransportMulticastMappingSeq_ensure_length(&qos.multicast_mapping.value, 1, 1));
        DDS_TransportMulticastMapping_t *mapping =
                DDS_TransportMulticastMappingSeq_get_reference(&qos.multicast_mapping.value, 0);
        mapping->addresses = DDS_String_dup("239.255.42.9");
        mapping->topic_expression = DDS_String_dup("Notes,Shapes");
    });
    ASSERT_FALSE(HasFatalFailure());
    Socket watcher;
    const uint16_t port = watcher.bind(0, true);
    ASSERT_NE(port, 0);
    ASSERT_TRUE(watcher.join("239.255.42.9"));
    DDS_DataWriter *writer = makeWriter();
    ASSERT_NE(writer, nullptr);
    DDS_DataReader *reader = makeReader([&](DDS_DataReaderQos &q) { setMulticast(q, nullptr, port); });
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return matched(writer, reader); }));
    std::vector<DDS_Locator_t> unicast;
    std::vector<DDS_Locator_t> multicast;
    announced(writer, &unicast, &multicast);
    ASSERT_EQ(multicast.size(), 1u);
    EXPECT_EQ(ipv4Of(multicast[0]), inet_addr("239.255.42.9"));
    ASSERT_EQ(write(writer, 1, 7), DDS_RETCODE_OK);
    EXPECT_EQ(takeUntil(reader, 1), (std::vector<int32_t>{7}));
    EXPECT_GE(watcher.dataMessages(std::chrono::milliseconds(500)), 1);
}

/* A reader with a unicast port of its own holds it (no other socket takes it), announces it alone,
 * and receives there; unicast-only multicast asks for no group. */
TEST_F(EndpointLocatorsTest, ReaderUnicastPortOfItsOwnReceives)
{
    uint16_t port = 0;
    {
        Socket probe;
        port = probe.bind(0, false);
        ASSERT_NE(port, 0);
    }
    DDS_DataWriter *writer = makeWriter();
    ASSERT_NE(writer, nullptr);
    DDS_DataReader *reader = makeReader([&](DDS_DataReaderQos &qos) {
        setUnicast(qos, port);
        qos.multicast.kind = DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS;
    });
    ASSERT_NE(reader, nullptr);
    {
        Socket taken;
        EXPECT_EQ(taken.bind(port, false), 0) << "the reader holds its port";
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return matched(writer, reader); }));
    std::vector<DDS_Locator_t> unicast;
    std::vector<DDS_Locator_t> multicast;
    announced(writer, &unicast, &multicast);
    ASSERT_FALSE(unicast.empty());
    for (const DDS_Locator_t &l : unicast) {
        EXPECT_EQ(l.kind, DDS_LOCATOR_KIND_UDPv4);
        EXPECT_EQ(l.port, port);
    }
    EXPECT_TRUE(multicast.empty());
    for (int32_t x = 1; x <= 3; ++x) {
        ASSERT_EQ(write(writer, x, x * 10), DDS_RETCODE_OK);
    }
    EXPECT_EQ(takeUntil(reader, 3), (std::vector<int32_t>{10, 20, 30}));

    // A second reader on the same port shares it; the port stays while either reader lives.
    DDS_DataReader *second = makeReader([&](DDS_DataReaderQos &qos) { setUnicast(qos, port); });
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reader), DDS_RETCODE_OK);
    {
        Socket taken;
        EXPECT_EQ(taken.bind(port, false), 0);
    }
    ASSERT_EQ(DDS_Subscriber_delete_datareader(subscriber_, second), DDS_RETCODE_OK);
    Socket freed;
    EXPECT_EQ(freed.bind(port, false), port) << "the port is released with its last reader";
}

/* The participant's default unicast settings give its writers and readers without unicast settings
 * of their own their locators: a reader of a participant whose default names a port holds it,
 * announces it and receives there; a reader naming its own port keeps that one. */
TEST_F(EndpointLocatorsTest, TheParticipantsDefaultUnicastPortServesItsReaders)
{
    uint16_t port = 0, ownPort = 0;
    {
        Socket probe, other;
        port = probe.bind(0, false);
        ownPort = other.bind(0, false);
        ASSERT_NE(port, 0);
        ASSERT_NE(ownPort, 0);
    }
    makeOtherWith([port](DDS_DomainParticipantQos &qos) {
        ASSERT_TRUE(DDS_TransportUnicastSettingsSeq_ensure_length(&qos.default_unicast.value, 1, 1));
        DDS_TransportUnicastSettings_t *entry =
                DDS_TransportUnicastSettingsSeq_get_reference(&qos.default_unicast.value, 0);
        entry->receive_port = port;
        ASSERT_TRUE(DDS_StringSeq_ensure_length(&entry->transports, 1, 1));
        *DDS_StringSeq_get_reference(&entry->transports, 0) = DDS_String_dup("builtin.udpv4");
    });
    ASSERT_FALSE(HasFatalFailure());

    struct Row {
        const char *what;
        bool ownSettings;
        uint16_t expected;
    } rows[] = {{"default settings", false, port}, {"own settings", true, ownPort}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        DDS_DataWriter *writer = makeWriter();
        ASSERT_NE(writer, nullptr);
        DDS_DataReader *reader = makeReader([&](DDS_DataReaderQos &readerQos) {
            if (row.ownSettings) {
                setUnicast(readerQos, row.expected);
            }
            readerQos.multicast.kind = DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS;
        });
        ASSERT_NE(reader, nullptr);
        {
            Socket taken;
            EXPECT_EQ(taken.bind(row.expected, false), 0) << "the reader holds its port";
        }
        ASSERT_TRUE(testsupport::waitUntil([&] { return matched(writer, reader); }));
        std::vector<DDS_Locator_t> unicast, multicast;
        announced(writer, &unicast, &multicast);
        ASSERT_FALSE(unicast.empty());
        for (const DDS_Locator_t &l : unicast) {
            EXPECT_EQ(l.kind, DDS_LOCATOR_KIND_UDPv4);
            EXPECT_EQ(l.port, row.expected);
        }
        ASSERT_EQ(write(writer, 1, 5), DDS_RETCODE_OK);
        EXPECT_EQ(takeUntil(reader, 1), (std::vector<int32_t>{5}));
        ASSERT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reader), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_Publisher_delete_datawriter(publisher_, writer), DDS_RETCODE_OK);
    }
}

/* A reader whose unicast port another socket holds is not made. */
TEST_F(EndpointLocatorsTest, ReaderWhoseUnicastPortIsTakenIsNotMade)
{
    Socket holder;
    const uint16_t port = holder.bind(0, false);
    ASSERT_NE(port, 0);
    EXPECT_EQ(makeReader([&](DDS_DataReaderQos &qos) { setUnicast(qos, port); }), nullptr);
}

/* The channels' filters must compile with a class the participant knows: an unregistered class is
 * refused at creation, a registered one (or the builtin SQL class) is taken. */
TEST_F(EndpointLocatorsTest, MultiChannelWriterNeedsARegisteredFilterClass)
{
    auto channelled = [](const char *filterName, const char *expression) {
        return [=](DDS_DataWriterQos &qos) {
            ASSERT_TRUE(DDS_ChannelSettingsSeq_ensure_length(&qos.multi_channel.channels, 1, 1));
            DDS_ChannelSettings_t *channel = DDS_ChannelSettingsSeq_get_reference(&qos.multi_channel.channels, 0);
            channel->filter_expression = DDS_String_dup(expression);
            DDS_ContentFilter_free_filter_name(&qos.multi_channel.filter_name);
            qos.multi_channel.filter_name = DDS_String_dup(filterName);
        };
    };
    EXPECT_EQ(makeWriter(channelled("XEquals", "1")), nullptr);
    EXPECT_EQ(makeWriter(channelled("DDSSQL", "x >")), nullptr) << "an expression that does not compile";
    DDS_ContentFilter filter{};
    filter.compile = &XEquals::compile;
    filter.evaluate = &XEquals::evaluate;
    filter.finalize = &XEquals::finalize;
    ASSERT_EQ(DDS_DomainParticipant_register_contentfilter(participant_, "XEquals", &filter), DDS_RETCODE_OK);
    EXPECT_NE(makeWriter(channelled("XEquals", "1")), nullptr);
    EXPECT_NE(makeWriter(channelled("DDSSQL", "x > 2")), nullptr);
}

/* Each sample goes to the channels whose filter passes it: the reader on a channel's address takes
 * that channel's samples alone (reliable: what it does not get is not repaired to it either; a
 * reader of the same participant on the other channel does not take them from its port), and a
 * reader on no channel, in a participant of its own, takes them all. */
TEST_F(EndpointLocatorsTest, MultiChannelSamplesReachOnlyTheirChannelsReaders)
{
    Socket low;
    Socket high;
    const uint16_t lowPort = low.bind(0, true);
    const uint16_t highPort = high.bind(0, true);
    ASSERT_NE(lowPort, 0);
    ASSERT_NE(highPort, 0);
    ASSERT_TRUE(low.join("239.255.42.11"));
    ASSERT_TRUE(high.join("239.255.42.12"));
    DDS_DataWriter *writer = makeWriter([&](DDS_DataWriterQos &qos) {
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        setChannels(qos, {{"239.255.42.11", lowPort, "x < 100", 0}, {"239.255.42.12", highPort, "x >= 100", 0}});
    });
    ASSERT_NE(writer, nullptr);
    auto keepAll = [](DDS_DataReaderQos &qos) { qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS; };
    DDS_DataReader *lowReader = makeReader([&](DDS_DataReaderQos &qos) {
        keepAll(qos);
        setMulticast(qos, "239.255.42.11", lowPort);
    });
    DDS_DataReader *highReader = makeReader([&](DDS_DataReaderQos &qos) {
        keepAll(qos);
        setMulticast(qos, "239.255.42.12", highPort);
    });
    DDS_DomainParticipant *third = createParticipant();
    ASSERT_NE(third, nullptr);
    DDS_Topic *thirdTopic = createTopics(third);
    DDS_Subscriber *thirdSubscriber =
            DDS_DomainParticipant_create_subscriber(third, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    DDS_DataReaderQos everythingQos;
    DDS_DataReaderQos_initialize(&everythingQos);
    ASSERT_EQ(DDS_Subscriber_get_default_datareader_qos(thirdSubscriber, &everythingQos), DDS_RETCODE_OK);
    everythingQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    keepAll(everythingQos);
    DDS_DataReader *everything = DDS_Subscriber_create_datareader(
            thirdSubscriber, DDS_Topic_as_topicdescription(thirdTopic), &everythingQos, nullptr, DDS_STATUS_MASK_NONE);
    DDS_DataReaderQos_finalize(&everythingQos);
    ASSERT_NE(lowReader, nullptr);
    ASSERT_NE(highReader, nullptr);
    ASSERT_NE(everything, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        DDS_PublicationMatchedStatus status;
        DDS_PublicationMatchedStatus_initialize(&status);
        return DDS_DataWriter_get_publication_matched_status_ex(writer, &status, DDS_BOOLEAN_FALSE) == DDS_RETCODE_OK &&
               status.current_count == 3;
    }));
    const int32_t xs[] = {1, 150, 2, 250, 3};
    for (int32_t i = 0; i < 5; ++i) {
        ASSERT_EQ(write(writer, i, xs[i]), DDS_RETCODE_OK);
    }
    const DDS_Duration_t acknowledged = {10, 0};
    EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(writer, &acknowledged), DDS_RETCODE_OK);
    EXPECT_EQ(takeUntil(everything, 5), (std::vector<int32_t>{1, 150, 2, 250, 3}));
    EXPECT_EQ(takeUntil(lowReader, 3), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(takeUntil(highReader, 2), (std::vector<int32_t>{150, 250}));
    // Nothing else comes later (no repair brings another channel's samples).
    EXPECT_TRUE(takeUntil(lowReader, 1, std::chrono::milliseconds(300)).empty());
    EXPECT_TRUE(takeUntil(highReader, 1, std::chrono::milliseconds(300)).empty());
    EXPECT_GE(low.dataMessages(std::chrono::milliseconds(200)), 1);
    EXPECT_GE(high.dataMessages(std::chrono::milliseconds(200)), 1);
    EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(third), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, third), DDS_RETCODE_OK);
}

/* Required subscriptions: until a reader of the required role name acknowledged, the writer's
 * samples are not acknowledged, whatever the other readers did. */
TEST_F(EndpointLocatorsTest, RequiredSubscriptionsWaitForTheirGroup)
{
    auto durable = [](DDS_DataReaderQos &qos, const char *role) {
        qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        if (role != nullptr) {
            qos.subscription_name.role_name = DDS_String_dup(role);
        }
    };
    DDS_DataWriter *writer = makeWriter([](DDS_DataWriterQos &qos) {
        qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        qos.availability.enable_required_subscriptions = DDS_BOOLEAN_TRUE;
        ASSERT_TRUE(DDS_EndpointGroupSeq_ensure_length(&qos.availability.required_matched_endpoint_groups, 1, 1));
        DDS_EndpointGroup_t *group = DDS_EndpointGroupSeq_get_reference(&qos.availability.required_matched_endpoint_groups, 0);
        group->role_name = DDS_String_dup("Archiver");
        group->quorum_count = 1;
    });
    ASSERT_NE(writer, nullptr);
    DDS_DataReader *other = makeReader([&](DDS_DataReaderQos &qos) { durable(qos, "Viewer"); });
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return matched(writer, other); }));
    ASSERT_EQ(write(writer, 1, 5), DDS_RETCODE_OK);
    EXPECT_EQ(takeUntil(other, 1), (std::vector<int32_t>{5}));
    const DDS_Duration_t briefly = {0, 300000000};
    EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(writer, &briefly), DDS_RETCODE_TIMEOUT);

    DDS_DataReader *archiver = makeReader([&](DDS_DataReaderQos &qos) { durable(qos, "Archiver"); });
    ASSERT_NE(archiver, nullptr);
    EXPECT_EQ(takeUntil(archiver, 1), (std::vector<int32_t>{5}));
    const DDS_Duration_t enough = {30, 0};  // generous: a loaded machine may need several heartbeat periods
    EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(writer, &enough), DDS_RETCODE_OK);

    // A quorum of zero is refused at creation.
    EXPECT_EQ(makeWriter([](DDS_DataWriterQos &qos) {
                  qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
                  qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
                  qos.availability.enable_required_subscriptions = DDS_BOOLEAN_TRUE;
                  ASSERT_TRUE(DDS_EndpointGroupSeq_ensure_length(&qos.availability.required_matched_endpoint_groups, 1, 1));
                  DDS_EndpointGroup_t *group =
                          DDS_EndpointGroupSeq_get_reference(&qos.availability.required_matched_endpoint_groups, 0);
                  group->role_name = DDS_String_dup("Archiver");
                  group->quorum_count = 0;
              }),
              nullptr);
}

/* The endpoint availability waiting time of required subscriptions: a writer whose required group
 * has no reader waits for one that long after it was made, and from then on only for the readers
 * of the group that are matched (none here), so the other readers' acknowledgments are enough.
 * Automatic (the default) waits on. Before, the waiting time was read by nothing. */
TEST_F(EndpointLocatorsTest, RequiredGroupsWaitForTheirReadersTheEndpointWaitingTime)
{
    struct Case {
        const char *name;
        DDS_Duration_t wait;
        DDS_ReturnCode_t expected;
    };
    for (const Case &c : {Case{"500 ms", {0, 500000000}, DDS_RETCODE_OK}, Case{"automatic", DDS_DURATION_AUTO, DDS_RETCODE_TIMEOUT}}) {
        SCOPED_TRACE(c.name);
        const auto made = std::chrono::steady_clock::now();
        DDS_DataWriter *writer = makeWriter([&](DDS_DataWriterQos &qos) {
            qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
            qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
            qos.availability.enable_required_subscriptions = DDS_BOOLEAN_TRUE;
            qos.availability.max_endpoint_availability_waiting_time = c.wait;
            ASSERT_TRUE(DDS_EndpointGroupSeq_ensure_length(&qos.availability.required_matched_endpoint_groups, 1, 1));
            DDS_EndpointGroup_t *group =
                    DDS_EndpointGroupSeq_get_reference(&qos.availability.required_matched_endpoint_groups, 0);
            group->role_name = DDS_String_dup("Archiver");
            group->quorum_count = 1;
        });
        ASSERT_NE(writer, nullptr);
        DDS_DataReader *viewer = makeReader([](DDS_DataReaderQos &qos) {
            qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
            qos.subscription_name.role_name = DDS_String_dup("Viewer");
        });
        ASSERT_NE(viewer, nullptr);
        ASSERT_TRUE(testsupport::waitUntil([&] { return matched(writer, viewer); }));
        ASSERT_EQ(write(writer, 1, 5), DDS_RETCODE_OK);
        EXPECT_EQ(takeUntil(viewer, 1), (std::vector<int32_t>{5}));
        /* Long enough for the viewer's acknowledgment on a loaded machine; a wait that times out
         * costs its whole length. */
        const DDS_Duration_t wait = c.expected == DDS_RETCODE_OK ? DDS_Duration_t{10, 0} : DDS_Duration_t{1, 500000000};
        EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(writer, &wait), c.expected);
        if (c.expected == DDS_RETCODE_OK) {
            EXPECT_GE(std::chrono::steady_clock::now() - made, std::chrono::milliseconds(450))
                    << "the group stopped waiting before its waiting time";
        }
        EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber_, viewer), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher_, writer), DDS_RETCODE_OK);
    }
}

}  // namespace

/* A multi-channel writer announces its channels: a reader of another participant reads them back
 * from the writer's publication data, and subscribes to the channel whose expression is its own
 * content filter's (blanks aside), taking that channel's samples at the channel's address; a
 * reader without a filter subscribes to every channel. */
TEST_F(EndpointLocatorsTest, ReadersSubscribeToTheChannelsTheWriterAnnounces)
{
    Socket low;
    Socket high;
    const uint16_t lowPort = low.bind(0, true);
    const uint16_t highPort = high.bind(0, true);
    ASSERT_NE(lowPort, 0);
    ASSERT_NE(highPort, 0);
    ASSERT_TRUE(low.join("239.255.42.21"));
    ASSERT_TRUE(high.join("239.255.42.22"));
    DDS_DataWriter *writer = makeWriter([&](DDS_DataWriterQos &qos) {
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        setChannels(qos, {{"239.255.42.21", lowPort, "x < 100", 3}, {"239.255.42.22", highPort, "x >= 100", 0}});
    });
    ASSERT_NE(writer, nullptr);
    makeOther();
    DDS_StringSeq noParameters = DDS_SEQUENCE_INITIALIZER;
    DDS_ContentFilteredTopic *lowTopic = DDS_DomainParticipant_create_contentfilteredtopic(
            other_, "LowShapes", otherTopic_, "x  <  100", &noParameters);
    ASSERT_NE(lowTopic, nullptr);
    auto keepAll = [](DDS_DataReaderQos &qos) { qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS; };
    DDS_DataReader *lowReader = makeReader(keepAll, DDS_ContentFilteredTopic_as_topicdescription(lowTopic));
    ASSERT_NE(lowReader, nullptr);
    // The reader announces the channel it joined once it learned the writer's channels.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const auto multicast = announcedMulticast(writer);
        DDS_SubscriptionMatchedStatus status;
        DDS_SubscriptionMatchedStatus_initialize(&status);
        return multicast.size() == 1 && !multicast[0].empty() &&
               DDS_DataReader_get_subscription_matched_status(lowReader, &status) == DDS_RETCODE_OK &&
               status.current_count == 1;
    }));
    const auto joined = announcedMulticast(writer);
    ASSERT_EQ(joined.size(), 1u);
    ASSERT_EQ(joined[0].size(), 1u);
    EXPECT_EQ(ipv4Of(joined[0][0]), inet_addr("239.255.42.21"));
    EXPECT_EQ(joined[0][0].port, lowPort);

    // What the reader reads of the writer's channels.
    {
        DDS_InstanceHandleSeq handles = DDS_SEQUENCE_INITIALIZER;
        ASSERT_EQ(DDS_DataReader_get_matched_publications(lowReader, &handles), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_InstanceHandleSeq_get_length(&handles), 1);
        DDS_PublicationBuiltinTopicData data;
        ASSERT_TRUE(DDS_PublicationBuiltinTopicData_initialize(&data));
        ASSERT_EQ(DDS_DataReader_get_matched_publication_data(lowReader, &data,
                                                              DDS_InstanceHandleSeq_get_reference(&handles, 0)),
                  DDS_RETCODE_OK);
        DDS_LocatorFilterQosPolicy &announced = data.locator_filter;
        ASSERT_NE(announced.filter_name, nullptr);
        EXPECT_STREQ(announced.filter_name, "DDSSQL");
        ASSERT_EQ(DDS_LocatorFilterSeq_get_length(&announced.locator_filters), 2);
        const struct {
            const char *expression;
            const char *address;
            uint16_t port;
        } expected[] = {{"x < 100", "239.255.42.21", lowPort}, {"x >= 100", "239.255.42.22", highPort}};
        for (DDS_Long i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            DDS_LocatorFilter_t *filter = DDS_LocatorFilterSeq_get_reference(&announced.locator_filters, i);
            EXPECT_STREQ(filter->filter_expression, expected[i].expression);
            ASSERT_EQ(DDS_LocatorSeq_get_length(&filter->locators), 1);
            const DDS_Locator_t *where = DDS_LocatorSeq_get_reference(&filter->locators, 0);
            EXPECT_EQ(where->kind, DDS_LOCATOR_KIND_UDPv4);
            EXPECT_EQ(where->port, expected[i].port);
            EXPECT_EQ(ipv4Of(*where), inet_addr(expected[i].address));
        }
        DDS_PublicationBuiltinTopicData_finalize(&data);
        DDS_InstanceHandleSeq_finalize(&handles);
    }
    // The same channels come with the writer's publication on the builtin publication reader.
    {
        auto *publications = DDS_PublicationBuiltinTopicDataDataReader_narrow(DDS_Subscriber_lookup_datareader(
                DDS_DomainParticipant_get_builtin_subscriber(other_), "DCPSPublication"));
        ASSERT_NE(publications, nullptr);
        std::vector<std::string> expressions;
        EXPECT_TRUE(testsupport::waitUntil([&] {
            DDS_PublicationBuiltinTopicDataSeq data = DDS_SEQUENCE_INITIALIZER;
            DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
            if (DDS_PublicationBuiltinTopicDataDataReader_read(publications, &data, &infos, DDS_LENGTH_UNLIMITED,
                                                               DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                               DDS_ANY_INSTANCE_STATE) != DDS_RETCODE_OK) {
                return false;
            }
            for (DDS_Long i = 0; i < DDS_SampleInfoSeq_get_length(&infos) && expressions.empty(); ++i) {
                DDS_PublicationBuiltinTopicData *sample = DDS_PublicationBuiltinTopicDataSeq_get_reference(&data, i);
                for (DDS_Long f = 0; f < DDS_LocatorFilterSeq_get_length(&sample->locator_filter.locator_filters);
                     ++f) {
                    expressions.emplace_back(
                            DDS_LocatorFilterSeq_get_reference(&sample->locator_filter.locator_filters, f)
                                    ->filter_expression);
                }
            }
            DDS_PublicationBuiltinTopicDataDataReader_return_loan(publications, &data, &infos);
            return !expressions.empty();
        }));
        EXPECT_EQ(expressions, (std::vector<std::string>{"x < 100", "x >= 100"}));
    }

    probeChannel(writer, lowReader, low, 0);
    const int32_t xs[] = {1, 150, 2, 250, 3};
    for (int32_t i = 0; i < 5; ++i) {
        ASSERT_EQ(write(writer, i, xs[i]), DDS_RETCODE_OK);
    }
    EXPECT_EQ(takeUntil(lowReader, 3), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_GE(low.dataMessages(std::chrono::milliseconds(300)), 1);
    // No reader is on the other channel: its samples go nowhere.
    EXPECT_EQ(high.dataMessages(std::chrono::milliseconds(300)), 0);

    // A reader without a filter joins both channels, and takes what either carries.
    DDS_DataReader *everything = makeReader(keepAll);
    ASSERT_NE(everything, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        for (const auto &multicast : announcedMulticast(writer)) {
            if (multicast.size() == 2) {
                return true;
            }
        }
        return false;
    }));
    std::vector<in_addr_t> both{inet_addr("239.255.42.21"), inet_addr("239.255.42.22")};
    std::sort(both.begin(), both.end());
    for (const auto &multicast : announcedMulticast(writer)) {
        if (multicast.size() == 2) {
            EXPECT_EQ(addressesOf(multicast), both);
        }
    }
    probeChannel(writer, everything, high, 500);
    ASSERT_EQ(write(writer, 9, 400), DDS_RETCODE_OK);
    ASSERT_EQ(write(writer, 10, 4), DDS_RETCODE_OK);
    // The newcomer (volatile) takes what was written after it subscribed.
    EXPECT_EQ(takeUntil(everything, 2), (std::vector<int32_t>{400, 4}));
    EXPECT_EQ(takeUntil(lowReader, 1), (std::vector<int32_t>{4}));
    EXPECT_GE(high.dataMessages(std::chrono::milliseconds(300)), 1);

    // When the channel writer goes, its readers leave its channels: a plain writer sees them
    // announced without the channels' addresses.
    DDS_DataWriter *plainWriter = makeWriter();
    ASSERT_NE(plainWriter, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return announcedMulticast(plainWriter).size() == 2; }));
    ASSERT_EQ(DDS_Publisher_delete_datawriter(publisher_, writer), DDS_RETCODE_OK);
    EXPECT_TRUE(testsupport::waitUntil([&] {
        const auto multicast = announcedMulticast(plainWriter);
        return multicast.size() == 2 && multicast[0].empty() && multicast[1].empty();
    }));
}

/* A channel's priority orders the writer's samples on a flow controller that sends the highest
 * priority first: a sample of a channel of priority 10 goes before one of a writer of publication
 * priority 5 queued earlier. */
TEST_F(EndpointLocatorsTest, ChannelPriorityOrdersAFlowController)
{
    DDS_FlowController *onDemand = DDS_DomainParticipant_lookup_flowcontroller(participant_, DDS_ON_DEMAND_FLOW_CONTROLLER_NAME);
    ASSERT_NE(onDemand, nullptr);
    DDS_FlowControllerProperty_t property;
    ASSERT_EQ(DDS_FlowController_get_property(onDemand, &property), DDS_RETCODE_OK);
    property.scheduling_policy = DDS_HPF_FLOW_CONTROLLER_SCHED_POLICY;
    // One sample per trigger.
    property.token_bucket.max_tokens = 1;
    property.token_bucket.tokens_added_per_period = 1;
    property.token_bucket.bytes_per_token = 65536;
    DDS_FlowController *byPriority = DDS_DomainParticipant_create_flowcontroller(participant_, "ByPriority", &property);
    ASSERT_NE(byPriority, nullptr);
    auto asynchronous = [](DDS_DataWriterQos &qos, DDS_Long priority) {
        qos.publish_mode.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
        DDS_PublishModeQosPolicy_free_name(&qos.publish_mode);
        qos.publish_mode.flow_controller_name = DDS_String_dup("ByPriority");
        qos.publish_mode.priority = priority;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    };
    Socket channelSocket;
    const uint16_t port = channelSocket.bind(0, true);
    ASSERT_NE(port, 0);
    DDS_DataWriter *plain = makeWriter([&](DDS_DataWriterQos &qos) { asynchronous(qos, 5); });
    DDS_DataWriter *channelled = makeWriter([&](DDS_DataWriterQos &qos) {
        asynchronous(qos, 0);  // undefined: what decides is the channel's
        setChannels(qos, {{"239.255.42.31", port, "x > 0", 10}});
    });
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(channelled, nullptr);
    DDS_DataReader *reader = makeReader([](DDS_DataReaderQos &qos) { qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS; });
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        // Both writers see the reader, the channelled one on its channel.
        const auto multicast = announcedMulticast(channelled);
        return announcedMulticast(plain).size() == 1 && multicast.size() == 1 && multicast[0].size() == 1;
    }));
    ASSERT_EQ(write(plain, 1, 1), DDS_RETCODE_OK);
    ASSERT_EQ(write(channelled, 2, 2), DDS_RETCODE_OK);
    EXPECT_TRUE(takeUntil(reader, 1, std::chrono::milliseconds(200)).empty()) << "nothing goes before a trigger";
    ASSERT_EQ(DDS_FlowController_trigger_flow(byPriority), DDS_RETCODE_OK);
    EXPECT_EQ(takeUntil(reader, 1), (std::vector<int32_t>{2}));
    ASSERT_EQ(DDS_FlowController_trigger_flow(byPriority), DDS_RETCODE_OK);
    EXPECT_EQ(takeUntil(reader, 1), (std::vector<int32_t>{1}));
    EXPECT_EQ(DDS_Publisher_delete_contained_entities(publisher_), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_flowcontroller(participant_, byPriority), DDS_RETCODE_OK);
}

/* Channels of the priority filter class route each sample by the priority it was written with: a
 * reader on the channel of the high priorities takes the samples written with them alone. */
TEST_F(EndpointLocatorsTest, PriorityChannelsRouteByTheWrittenPriority)
{
    Socket holder;
    const uint16_t port = holder.bind(0, true);
    ASSERT_NE(port, 0);
    DDS_DataWriter *writer = makeWriter([&](DDS_DataWriterQos &qos) {
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        setChannels(qos, {{"239.255.42.41", port, "@priority >= 5", 0}, {"239.255.42.42", port, "@priority < 5", 0}});
        DDS_ContentFilter_free_filter_name(&qos.multi_channel.filter_name);
        qos.multi_channel.filter_name = DDS_String_dup("DDSPRIFLTR");
    });
    ASSERT_NE(writer, nullptr);
    DDS_DataReader *urgent = makeReader([&](DDS_DataReaderQos &qos) {
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        setMulticast(qos, "239.255.42.41", port);
    });
    ASSERT_NE(urgent, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return matched(writer, urgent); }));
    const struct {
        int32_t x;
        DDS_Long priority;
    } writes[] = {{1, 9}, {2, 0}, {3, 5}, {4, 4}, {5, 7}};
    for (const auto &w : writes) {
        ShapeSample sample(*types_, w.x, "BLUE", w.x);
        DDS_WriteParams_t params = DDS_WRITEPARAMS_DEFAULT;
        params.priority = w.priority;
        ASSERT_EQ(DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, sample.value, &params), DDS_RETCODE_OK);
    }
    const DDS_Duration_t acknowledged = {10, 0};
    EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(writer, &acknowledged), DDS_RETCODE_OK);
    EXPECT_EQ(takeUntil(urgent, 3), (std::vector<int32_t>{1, 3, 5}));
    EXPECT_TRUE(takeUntil(urgent, 1, std::chrono::milliseconds(300)).empty());
}


/* ---- Transport encapsulations ------------------------------------------------------------------ */

namespace {

struct EncapsulationEntry {
    std::vector<const char *> transports;  // none: every transport
    std::vector<DDS_EncapsulationId_t> ids;
};

void setEncapsulations(DDS_TransportEncapsulationQosPolicy &policy, const std::vector<EncapsulationEntry> &entries)
{
    const auto n = static_cast<DDS_Long>(entries.size());
    ASSERT_TRUE(DDS_TransportEncapsulationSettingsSeq_ensure_length(&policy.value, n, n));
    for (DDS_Long i = 0; i < n; ++i) {
        const EncapsulationEntry &entry = entries[static_cast<std::size_t>(i)];
        DDS_TransportEncapsulationSettings_t *settings = DDS_TransportEncapsulationSettingsSeq_get_reference(&policy.value, i);
        const auto aliases = static_cast<DDS_Long>(entry.transports.size());
        ASSERT_TRUE(DDS_StringSeq_ensure_length(&settings->transports, aliases, aliases));
        for (DDS_Long a = 0; a < aliases; ++a) {
            *DDS_StringSeq_get_reference(&settings->transports, a) =
                    DDS_String_dup(entry.transports[static_cast<std::size_t>(a)]);
        }
        const auto ids = static_cast<DDS_Long>(entry.ids.size());
        ASSERT_TRUE(DDS_EncapsulationIdSeq_ensure_length(&settings->encapsulations, ids, ids));
        for (DDS_Long e = 0; e < ids; ++e) {
            *DDS_EncapsulationIdSeq_get_reference(&settings->encapsulations, e) = entry.ids[static_cast<std::size_t>(e)];
        }
    }
}

/* One announced locator: its kind, port and the ids it carries. */
struct AnnouncedLocator {
    DDS_Long kind;
    DDS_UnsignedLong port;
    std::vector<DDS_EncapsulationId_t> ids;
};

std::vector<AnnouncedLocator> locatorsOf(DDS_LocatorSeq *seq)
{
    std::vector<AnnouncedLocator> out;
    for (DDS_Long i = 0; i < DDS_LocatorSeq_get_length(seq); ++i) {
        DDS_Locator_t *l = DDS_LocatorSeq_get_reference(seq, i);
        AnnouncedLocator a{l->kind, l->port, {}};
        for (DDS_Long e = 0; e < DDS_EncapsulationIdSeq_get_length(&l->encapsulations); ++e) {
            a.ids.push_back(DDS_EncapsulationIdSeq_get(&l->encapsulations, e));
        }
        out.push_back(std::move(a));
    }
    return out;
}

/* The unicast and multicast locators the writer's one matched reader announced. */
void matchedSubscriptionLocators(DDS_DataWriter *writer, std::vector<AnnouncedLocator> *unicast,
                                 std::vector<AnnouncedLocator> *multicast)
{
    DDS_InstanceHandleSeq handles = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_DataWriter_get_matched_subscriptions(writer, &handles), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_InstanceHandleSeq_get_length(&handles), 1);
    DDS_SubscriptionBuiltinTopicData data;
    ASSERT_TRUE(DDS_SubscriptionBuiltinTopicData_initialize(&data));
    EXPECT_EQ(DDS_DataWriter_get_matched_subscription_data(writer, &data, DDS_InstanceHandleSeq_get_reference(&handles, 0)),
              DDS_RETCODE_OK);
    *unicast = locatorsOf(&data.unicast_locators);
    *multicast = locatorsOf(&data.multicast_locators);
    DDS_SubscriptionBuiltinTopicData_finalize(&data);
    DDS_InstanceHandleSeq_finalize(&handles);
}

/* The unicast locators the reader's one matched writer announced. */
std::vector<AnnouncedLocator> matchedPublicationLocators(DDS_DataReader *reader)
{
    std::vector<AnnouncedLocator> out;
    DDS_InstanceHandleSeq handles = DDS_SEQUENCE_INITIALIZER;
    EXPECT_EQ(DDS_DataReader_get_matched_publications(reader, &handles), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_InstanceHandleSeq_get_length(&handles), 1);
    if (DDS_InstanceHandleSeq_get_length(&handles) == 1) {
        DDS_PublicationBuiltinTopicData data;
        DDS_PublicationBuiltinTopicData_initialize(&data);
        EXPECT_EQ(DDS_DataReader_get_matched_publication_data(reader, &data,
                                                              DDS_InstanceHandleSeq_get_reference(&handles, 0)),
                  DDS_RETCODE_OK);
        out = locatorsOf(&data.unicast_locators);
        DDS_PublicationBuiltinTopicData_finalize(&data);
    }
    DDS_InstanceHandleSeq_finalize(&handles);
    return out;
}

using Ids = std::vector<DDS_EncapsulationId_t>;

}  // namespace

/* A reader's encapsulations go to its own locators (an entry without transports to all of them, an
 * entry naming UDPv4 to its UDPv4 ones only), and travel with them: the writer of another participant
 * reads them in the matched subscription data. The reader
 * still receives its samples. Default endpoints, on their participant's locators, announce none. */
TEST_F(EndpointLocatorsTest, ReaderEncapsulationsTravelWithItsLocators)
{
    Socket watcher;
    const uint16_t port = watcher.bind(0, true);
    ASSERT_NE(port, 0);
    DDS_DataWriter *writer = makeWriter();
    ASSERT_NE(writer, nullptr);
    DDS_DataReader *reader = makeReader([&](DDS_DataReaderQos &qos) {
        setMulticast(qos, "239.255.42.51", port);
        setEncapsulations(qos.encapsulation, {{{}, {DDS_ENCAPSULATION_ID_CDR2_LE, DDS_ENCAPSULATION_ID_SHMEM_REF_PLAIN}},
                                              {{"builtin.udpv4"}, {DDS_ENCAPSULATION_ID_CDR_LE}}});
    });
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return matched(writer, reader); }));
    std::vector<AnnouncedLocator> unicast;
    std::vector<AnnouncedLocator> multicast;
    matchedSubscriptionLocators(writer, &unicast, &multicast);
    // UDPv4 locators take both entries' ids; those of other transports the first entry's alone.
    const Ids expected{7, 0xC000, 1};
    const auto idsFor = [&](const AnnouncedLocator &l) { return l.kind == DDS_LOCATOR_KIND_UDPv4 ? expected : Ids{7, 0xC000}; };
    ASSERT_FALSE(unicast.empty());
    bool udp = false;
    for (const AnnouncedLocator &l : unicast) {
        udp = udp || l.kind == DDS_LOCATOR_KIND_UDPv4;
        EXPECT_EQ(l.ids, idsFor(l));
    }
    EXPECT_TRUE(udp);
    ASSERT_EQ(multicast.size(), 1u);
    EXPECT_EQ(multicast[0].port, port);
    EXPECT_EQ(multicast[0].ids, expected);

    for (int32_t x = 1; x <= 3; ++x) {
        ASSERT_EQ(write(writer, x, x), DDS_RETCODE_OK);
    }
    EXPECT_EQ(takeUntil(reader, 3), (std::vector<int32_t>{1, 2, 3}));

    // The writer announced none, nor does a reader without the policy.
    for (const AnnouncedLocator &l : matchedPublicationLocators(reader)) {
        EXPECT_TRUE(l.ids.empty());
    }
    DDS_DataReader *plain = makeReader([](DDS_DataReaderQos &) {});
    ASSERT_NE(plain, nullptr);
    DDS_InstanceHandle_t handle = DDS_Entity_get_instance_handle(DDS_DataReader_as_entity(plain));
    DDS_SubscriptionBuiltinTopicData data;
    ASSERT_TRUE(DDS_SubscriptionBuiltinTopicData_initialize(&data));
    ASSERT_TRUE(testsupport::waitUntil(
            [&] { return DDS_DataWriter_get_matched_subscription_data(writer, &data, &handle) == DDS_RETCODE_OK; }));
    const std::vector<AnnouncedLocator> plainUnicast = locatorsOf(&data.unicast_locators);
    DDS_SubscriptionBuiltinTopicData_finalize(&data);
    // On its participant's locators, without ids: it announces none of its own.
    EXPECT_TRUE(plainUnicast.empty());
}

/* A reader whose unicast locators are the participant's own (given encapsulation ids, which makes
 * them the reader's announced locators, or given the participant's port in its unicast QoS)
 * receives what the writer of another participant sends there, heartbeats included: its samples
 * arrive without a multicast address to carry them. A reader without such QoS beside it, at the
 * same locators, keeps receiving. */
TEST_F(EndpointLocatorsTest, ReaderOnTheParticipantsLocatorsReceivesThere)
{
    DDS_DataWriter *writer = makeWriter();
    ASSERT_NE(writer, nullptr);
    DDS_DataReader *plain = makeReader([](DDS_DataReaderQos &) {});
    ASSERT_NE(plain, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return matched(writer, plain); }));
    // A reader without QoS of its own is on its participant's locators and announces none; one
    // with encapsulation ids announces them: the participant's user unicast port among them.
    std::vector<DDS_Locator_t> plainUnicast;
    std::vector<DDS_Locator_t> plainMulticast;
    announced(writer, &plainUnicast, &plainMulticast);
    EXPECT_TRUE(plainUnicast.empty());
    std::vector<AnnouncedLocator> participantUnicast;
    {
        DDS_DataReader *probe = makeReader([](DDS_DataReaderQos &qos) {
            setEncapsulations(qos.encapsulation, {{{"builtin.udpv4"}, {DDS_ENCAPSULATION_ID_CDR_LE}}});
        });
        ASSERT_NE(probe, nullptr);
        const DDS_InstanceHandle_t handle = DDS_Entity_get_instance_handle(DDS_DataReader_as_entity(probe));
        DDS_SubscriptionBuiltinTopicData data;
        ASSERT_TRUE(DDS_SubscriptionBuiltinTopicData_initialize(&data));
        ASSERT_TRUE(testsupport::waitUntil(
                [&] { return DDS_DataWriter_get_matched_subscription_data(writer, &data, &handle) == DDS_RETCODE_OK; }));
        participantUnicast = locatorsOf(&data.unicast_locators);
        DDS_SubscriptionBuiltinTopicData_finalize(&data);
        ASSERT_EQ(DDS_Subscriber_delete_datareader(subscriber_, probe), DDS_RETCODE_OK);
    }
    DDS_UnsignedLong participantPort = 0;
    for (const AnnouncedLocator &l : participantUnicast) {
        participantPort = l.kind == DDS_LOCATOR_KIND_UDPv4 ? l.port : participantPort;
    }
    ASSERT_NE(participantPort, 0u);

    struct Case {
        const char *name;
        std::function<void(DDS_DataReaderQos &)> setup;
    };
    const std::vector<Case> cases{
            {"ids for UDPv4 only",
             [](DDS_DataReaderQos &qos) {
                 setEncapsulations(qos.encapsulation, {{{"builtin.udpv4"}, {DDS_ENCAPSULATION_ID_CDR_LE}}});
             }},
            {"ids for every transport",
             [](DDS_DataReaderQos &qos) {
                 setEncapsulations(qos.encapsulation, {{{}, {DDS_ENCAPSULATION_ID_CDR2_LE}}});
             }},
            {"the participant's port as its own",
             [&](DDS_DataReaderQos &qos) { setUnicast(qos, static_cast<DDS_Long>(participantPort)); }},
    };
    int32_t x = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DDS_DataReader *reader = makeReader(c.setup);
        ASSERT_NE(reader, nullptr);
        // Matched on both sides (a reader of an earlier case may linger at the writer).
        const DDS_InstanceHandle_t handle = DDS_Entity_get_instance_handle(DDS_DataReader_as_entity(reader));
        ASSERT_TRUE(testsupport::waitUntil([&] {
            DDS_SubscriptionMatchedStatus status;
            DDS_SubscriptionMatchedStatus_initialize(&status);
            DDS_SubscriptionBuiltinTopicData data;
            DDS_SubscriptionBuiltinTopicData_initialize(&data);
            const bool known = DDS_DataWriter_get_matched_subscription_data(writer, &data, &handle) == DDS_RETCODE_OK;
            DDS_SubscriptionBuiltinTopicData_finalize(&data);
            return known && DDS_DataReader_get_subscription_matched_status(reader, &status) == DDS_RETCODE_OK &&
                   status.current_count == 1;
        }));
        std::vector<int32_t> written;
        for (int i = 0; i < 3; ++i) {
            written.push_back(++x);
            ASSERT_EQ(write(writer, x, x), DDS_RETCODE_OK);  // an instance each: none replaces another
        }
        EXPECT_EQ(takeUntil(reader, written.size()), written);
        EXPECT_EQ(takeUntil(plain, written.size()), written);
        ASSERT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reader), DDS_RETCODE_OK);
    }
}

/* A writer's encapsulations go to its own unicast locators and travel with its publication: the
 * reader reads them in the matched publication data. At most four ids stay per locator (the rest
 * are cut); ids repeated by a second entry are kept once; locators of another transport take only
 * the entry for every transport. */
TEST_F(EndpointLocatorsTest, WriterEncapsulationsTravelWithItsLocators)
{
    DDS_DataWriter *writer = makeWriter([](DDS_DataWriterQos &qos) {
        setEncapsulations(qos.encapsulation, {{{"builtin.udpv4"}, {6, 7}}, {{}, {7, 1, 0, 0x1234, 0x4321}}});
    });
    ASSERT_NE(writer, nullptr);
    DDS_DataReader *reader = makeReader([](DDS_DataReaderQos &) {});
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return matched(writer, reader); }));
    const std::vector<AnnouncedLocator> unicast = matchedPublicationLocators(reader);
    ASSERT_FALSE(unicast.empty());
    bool udp = false;
    for (const AnnouncedLocator &l : unicast) {
        udp = udp || l.kind == DDS_LOCATOR_KIND_UDPv4;
        EXPECT_EQ(l.ids, (l.kind == DDS_LOCATOR_KIND_UDPv4 ? Ids{6, 7, 1, 0} : Ids{7, 1, 0, 0x1234}));
    }
    EXPECT_TRUE(udp);
    // The reader acknowledges at the writer's locators: the writer hears of it.
    ASSERT_EQ(write(writer, 1, 5), DDS_RETCODE_OK);
    const DDS_Duration_t acknowledged = {10, 0};
    EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(writer, &acknowledged), DDS_RETCODE_OK);
    EXPECT_EQ(takeUntil(reader, 1), (std::vector<int32_t>{5}));
}

/* An entry naming a transport the participant does not have refuses the reader or writer. */
TEST_F(EndpointLocatorsTest, UnknownTransportAliasRefusesTheEndpoint)
{
    const std::vector<EncapsulationEntry> unknown{{{"builtin.udpv4", "no.such.transport"}, {7}}};
    EXPECT_EQ(makeWriter([&](DDS_DataWriterQos &qos) { setEncapsulations(qos.encapsulation, unknown); }), nullptr);
    EXPECT_EQ(makeReader([&](DDS_DataReaderQos &qos) { setEncapsulations(qos.encapsulation, unknown); }), nullptr);
    // The same participants still make endpoints.
    EXPECT_NE(makeWriter(), nullptr);
    EXPECT_NE(makeReader([](DDS_DataReaderQos &) {}), nullptr);
}
