// Reliable keep-all streams across a link like a real one (tests/support/veth_link.h: two network
// namespaces joined by a veth pair, MTU 1500, a /dev/shm of its own on each side), with the default
// QoS otherwise, through the public API: a writer in one namespace, a reader in the other, each a
// forked process. Every sample carries its number; the reader checks that each arrives exactly
// once and in order, and the stream must complete within a generous time. Frames are dropped at
// random at both ends of the link (both directions), IP fragments one by one: a message larger
// than a frame is lost with any one of its frames, so the writer cuts the fragments of large
// samples, and packs small ones, for one frame of the link.
//
// At 1 % loss the kernels on both sides keep an incomplete IP datagram for 2 s instead of 30 s
// (VethLink): with the default, the 4 MB a kernel holds for reassembly fill with the fragments of
// lost 64 KB datagrams and every new fragment is dropped until they expire, which lets a few
// datagrams a second through, however they are repaired.
//
// Skipped without root, `ip`, `nft`, `nsenter` or network namespaces. The streams: 1 MiB x 50 on
// a clean link in twenty runs (one under the thread sanitizer, whose reader is slow, unless
// REDEVADI_LINK_TEST_FULL=1), 64 KiB x 1000 at 1 % loss and 1 KiB x 10000 at 10 % loss. Each run
// prints the bytes the writer's side sent per payload byte, the datagrams dropped on the reader
// side's full receive sockets (not checked: a writer that waited long enough for an answer sends
// anyway, so a slow reader may lose some there) and both sides' protocol counters.
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "large_samples_side.h"
#include "redevadi.h"
#include "rtps_forked_child.h"
#include "rtps_loopback_config.h"
#include "rtps_pipe_bytes.h"
#include "test_support.h"
#include "veth_link.h"

using namespace std::chrono_literals;

namespace {

using testsupport::VethLink;

struct Stream {
    int lossPercent;
    std::size_t size;
    uint32_t count;
    std::chrono::seconds limit;
    int reassemblySeconds = 0;  // see VethLink
};

/* What the reader reports at the end. */
struct Outcome {
    uint32_t received = 0;
    uint32_t duplicates = 0;
    uint32_t outOfOrder = 0;
    uint32_t corrupt = 0;
    /* The reader's matched writers and its participant's discovered participants at the end. */
    int32_t matchedWriters = -1;
    int32_t participants = -1;
    /* The reader's protocol counters. */
    long long samples = 0, duplicateSamples = 0, heartbeats = 0, acks = 0, nacks = 0, nackFrags = 0;
};

/* What the writer reports at the end: its protocol counters. */
struct WriterCounters {
    long long pushed = 0, heartbeats = 0, pulled = 0, acks = 0, nacks = 0, pushedFragments = 0, pulledFragments = 0,
              nackFrags = 0;
};

/* Whether this build runs under the thread sanitizer. */
constexpr bool underThreadSanitizer()
{
#if defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

bool fullRun()
{
    const char *full = std::getenv("REDEVADI_LINK_TEST_FULL");
    return full != nullptr && std::strcmp(full, "1") == 0;
}

/* A participant with the default QoS (the builtin transports, multicast discovery), and a topic
 * of the builtin octets type. */
struct Side {
    DDS_DomainParticipant *participant = nullptr;
    DDS_Topic *topic = nullptr;

    explicit Side(int domain)
    {
        DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
        participant = DDS_DomainParticipantFactory_create_participant(factory, domain, &DDS_PARTICIPANT_QOS_DEFAULT,
                                                                      nullptr, DDS_STATUS_MASK_NONE);
        if (participant != nullptr) {
            topic = DDS_DomainParticipant_create_topic(participant, "LinkSamples", DDS_OctetsTYPENAME,
                                                       &DDS_TOPIC_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
        }
    }
    ~Side()
    {
        if (participant != nullptr) {
            DDS_DomainParticipant_delete_contained_entities(participant);
            DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(), participant);
        }
    }
    Side(const Side &) = delete;
    Side &operator=(const Side &) = delete;
};

/* The datagrams a namespace's UDP dropped on a full receive socket (RcvbufErrors of its
 * /proc/net/snmp text); -1 when the text does not say. */
long long rcvbufErrors(const std::string &snmp)
{
    std::vector<std::vector<std::string>> udp;
    std::size_t at = 0;
    while (at < snmp.size()) {
        std::size_t end = snmp.find('\n', at);
        if (end == std::string::npos) {
            end = snmp.size();
        }
        const std::string line = snmp.substr(at, end - at);
        at = end + 1;
        if (line.rfind("Udp:", 0) != 0) {
            continue;
        }
        std::vector<std::string> fields;
        std::size_t f = 0;
        while (f < line.size()) {
            const std::size_t space = line.find(' ', f);
            const std::size_t stop = space == std::string::npos ? line.size() : space;
            if (stop > f) {
                fields.push_back(line.substr(f, stop - f));
            }
            f = stop + 1;
        }
        udp.push_back(std::move(fields));
    }
    if (udp.size() < 2) {
        return -1;
    }
    for (std::size_t i = 0; i < udp[0].size() && i < udp[1].size(); ++i) {
        if (udp[0][i] == "RcvbufErrors") {
            return std::atoll(udp[1][i].c_str());
        }
    }
    return -1;
}

bool writeAll(int fd, const void *data, std::size_t size)
{
    return ::write(fd, data, size) == static_cast<ssize_t>(size);
}

bool readAll(int fd, void *data, std::size_t size, std::chrono::milliseconds timeout)
{
    auto *at = static_cast<uint8_t *>(data);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (size > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            return false;
        }
        const ssize_t n = ::read(fd, at, size);
        if (n <= 0) {
            return false;
        }
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

/* The sample numbered n: the number at both ends, a pattern of it between. */
void fill(std::vector<unsigned char> &payload, uint32_t n)
{
    std::memset(payload.data(), static_cast<int>(n & 0xff), payload.size());
    std::memcpy(payload.data(), &n, sizeof n);
    std::memcpy(payload.data() + payload.size() - sizeof n, &n, sizeof n);
}

/* The reader's side: takes samples until all `count` came (or `limit` passed) and writes its
 * Outcome to the parent. */
int readerSide(const VethLink &link, int domain, const Stream &s, uint32_t count, int toParent)
{
    if (!link.joinSide(1)) {
        return 2;
    }
    Side sub(domain);
    if (sub.topic == nullptr) {
        return 3;
    }
    DDS_OctetsDataReader *reader = largesamples::reliableKeepAllReader(sub.participant, sub.topic);
    if (reader == nullptr) {
        return 4;
    }
    Outcome out;
    std::vector<bool> seen(count, false);
    uint32_t next = 0;
    const auto deadline = std::chrono::steady_clock::now() + s.limit + 30s;  // matching included
    while (out.received < count && std::chrono::steady_clock::now() < deadline) {
        DDS_OctetsSeq data = DDS_SEQUENCE_INITIALIZER;
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        if (DDS_OctetsDataReader_take(reader, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                      DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) != DDS_RETCODE_OK) {
            std::this_thread::sleep_for(1ms);
            continue;
        }
        for (DDS_Long i = 0; i < DDS_OctetsSeq_get_length(&data); ++i) {
            if (!DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data) {
                continue;
            }
            const DDS_Octets *sample = DDS_OctetsSeq_get_reference(&data, i);
            uint32_t n = UINT32_MAX;
            uint32_t tail = 0;
            if (sample->length == static_cast<DDS_Long>(s.size)) {
                std::memcpy(&n, sample->value, sizeof n);
                std::memcpy(&tail, sample->value + s.size - sizeof tail, sizeof tail);
            }
            if (n >= count || tail != n || sample->value[s.size / 2] != static_cast<unsigned char>(n & 0xff)) {
                out.corrupt += 1;
                continue;
            }
            if (seen[n]) {
                out.duplicates += 1;
                continue;
            }
            seen[n] = true;
            out.outOfOrder += n != next ? 1 : 0;
            next = n + 1;
            out.received += 1;
        }
        DDS_OctetsDataReader_return_loan(reader, &data, &infos);
    }
    DDS_DataReaderProtocolStatus status{};
    if (DDS_DataReader_get_datareader_protocol_status(DDS_OctetsDataReader_as_datareader(reader), &status) == DDS_RETCODE_OK) {
        out.samples = status.received_sample_count;
        out.duplicateSamples = status.duplicate_sample_count;
        out.heartbeats = status.received_heartbeat_count;
        out.acks = status.sent_ack_count;
        out.nacks = status.sent_nack_count;
        out.nackFrags = status.sent_nack_fragment_count;
    }
    DDS_SubscriptionMatchedStatus matched;
    DDS_SubscriptionMatchedStatus_initialize(&matched);
    if (DDS_DataReader_get_subscription_matched_status(DDS_OctetsDataReader_as_datareader(reader), &matched) ==
        DDS_RETCODE_OK) {
        out.matchedWriters = matched.current_count;
    }
    DDS_InstanceHandleSeq participants = DDS_SEQUENCE_INITIALIZER;
    if (DDS_DomainParticipant_get_discovered_participants(sub.participant, &participants) == DDS_RETCODE_OK) {
        out.participants = DDS_InstanceHandleSeq_get_length(&participants);
    }
    DDS_InstanceHandleSeq_finalize(&participants);
    writeAll(toParent, &out, sizeof out);
    return 0;
}

/* The writer's side: waits for the reader, writes '!' to the parent, writes the stream, and
 * stays until the parent closes its pipe (the reader then has what it gets). */
int writerSide(const VethLink &link, int domain, const Stream &s, uint32_t count, int fromParent, int toParent)
{
    if (!link.joinSide(0)) {
        return 2;
    }
    Side pub(domain);
    if (pub.topic == nullptr) {
        return 3;
    }
    DDS_DataWriterQos wq;
    DDS_DataWriterQos_initialize(&wq);
    DDS_DomainParticipant_get_default_datawriter_qos(pub.participant, &wq);
    wq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    wq.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    DDS_DataWriter *w =
            DDS_DomainParticipant_create_datawriter(pub.participant, pub.topic, &wq, nullptr, DDS_STATUS_MASK_NONE);
    DDS_DataWriterQos_finalize(&wq);
    if (w == nullptr) {
        return 4;
    }
    const bool matched = testsupport::waitUntil(
            [&] {
                DDS_PublicationMatchedStatus status;
                DDS_PublicationMatchedStatus_initialize(&status);
                return DDS_DataWriter_get_publication_matched_status(w, &status) == DDS_RETCODE_OK &&
                       status.current_count == 1;
            },
            30s);
    if (!matched) {
        return 5;
    }
    testsupport::writeByte(toParent, '!');
    DDS_OctetsDataWriter *writer = DDS_OctetsDataWriter_narrow(w);
    std::vector<unsigned char> payload(s.size);
    const auto deadline = std::chrono::steady_clock::now() + s.limit;
    for (uint32_t n = 0; n < count && std::chrono::steady_clock::now() < deadline;) {
        fill(payload, n);
        if (DDS_OctetsDataWriter_write_octets(writer, payload.data(), static_cast<DDS_Long>(s.size),
                                              &DDS_HANDLE_NIL) == DDS_RETCODE_OK) {
            ++n;
        }
    }
    (void) testsupport::readByte(fromParent, std::chrono::duration_cast<std::chrono::milliseconds>(s.limit + 60s));
    WriterCounters counters;
    DDS_DataWriterProtocolStatus status{};
    if (DDS_DataWriter_get_datawriter_protocol_status(w, &status) == DDS_RETCODE_OK) {
        counters.pushed = status.pushed_sample_count;
        counters.heartbeats = status.sent_heartbeat_count;
        counters.pulled = status.pulled_sample_count;
        counters.acks = status.received_ack_count;
        counters.nacks = status.received_nack_count;
        counters.pushedFragments = status.pushed_fragment_count;
        counters.pulledFragments = status.pulled_fragment_count;
        counters.nackFrags = status.received_nack_fragment_count;
    }
    writeAll(toParent, &counters, sizeof counters);
    return 0;
}

/* Runs one stream across the link and checks it: every sample, once, in order, in time. */
void runStream(const Stream &s)
{
    if (!VethLink::toolsPresent()) {
        GTEST_SKIP() << "needs root, ip, nft and nsenter";
    }
    VethLink link(s.lossPercent, s.reassemblySeconds);
    if (!link.ok()) {
        GTEST_SKIP() << "no veth link here: " << link.error();
    }
    const uint32_t count = s.count;
    const int domain = testsupport::processDomain();
    testsupport::Child reader = testsupport::forkChild(
            [&](int, int toParent) { return readerSide(link, domain, s, count, toParent); });
    ASSERT_GT(reader.pid, 0);
    testsupport::Child writer = testsupport::forkChild(
            [&](int fromParent, int toParent) { return writerSide(link, domain, s, count, fromParent, toParent); });
    ASSERT_GT(writer.pid, 0);

    const bool started = testsupport::readByte(writer.fromChild, 60s) == '!';
    EXPECT_TRUE(started) << "the writer did not match the reader";
    const auto startedAt = std::chrono::steady_clock::now();
    const uint64_t sentBefore = link.counter(0, "tx_bytes");
    const long long dropsBefore = rcvbufErrors(link.netFile(1, "snmp"));
    Outcome out;
    const bool reported = started && readAll(reader.fromChild, &out, sizeof out, s.limit + 40s);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - startedAt).count();
    const uint64_t sent = link.counter(0, "tx_bytes") - sentBefore;
    const long long dropsAfter = rcvbufErrors(link.netFile(1, "snmp"));
    const long long drops = dropsBefore >= 0 && dropsAfter >= 0 ? dropsAfter - dropsBefore : -1;
    const double ratio = static_cast<double>(sent) / (static_cast<double>(count) * static_cast<double>(s.size));
    std::printf("[ stream   ] %u x %zu B at %d %% loss: %u received in %.2f s, %.2f bytes sent per payload byte, "
                "%lld datagrams dropped on the reader side's full sockets\n",
                count, s.size, s.lossPercent, out.received, seconds, ratio, drops);
    testsupport::writeByte(writer.toChild, 'q');
    WriterCounters w;
    const bool writerReported = readAll(writer.fromChild, &w, sizeof w, 30s);
    std::printf("[ stream   ] writer: %lld pushed, %lld fragments pushed, %lld heartbeats, %lld repairs, %lld fragments "
                "repaired, %lld ACKNACKs (%lld negative), %lld NACK_FRAGs\n",
                w.pushed, w.pushedFragments, w.heartbeats, w.pulled, w.pulledFragments, w.acks + w.nacks, w.nacks,
                w.nackFrags);
    std::printf("[ stream   ] reader: %lld samples, %lld duplicates, %lld heartbeats, %lld ACKNACKs (%lld negative), "
                "%lld NACK_FRAGs; %d matched writers, %d participants discovered\n",
                out.samples, out.duplicateSamples, out.heartbeats, out.acks + out.nacks, out.nacks, out.nackFrags,
                out.matchedWriters, out.participants);
    EXPECT_TRUE(writerReported) << "the writer did not report";
    EXPECT_TRUE(reported) << "the reader did not report";
    EXPECT_EQ(out.received, count) << "the reader's side IP and UDP counters:\n" << link.netFile(1, "snmp");
    EXPECT_EQ(out.duplicates, 0u);
    EXPECT_EQ(out.outOfOrder, 0u);
    EXPECT_EQ(out.corrupt, 0u);
    if (s.lossPercent == 0 && writerReported) {
        /* On a clean link only a reader's full socket loses datagrams: a writer that sends no
         * more than it holds between its answers repairs little (sent in one burst, most of each
         * 1 MiB sample was lost there and repaired, and a run could send 30-45 times the
         * payload). A sanitized reader on a loaded machine drains its socket slowly and has many
         * fragments repaired (up to 2.25 bytes per payload byte seen under the thread sanitizer),
         * so the bound is on the bytes, well below what the burst cost. */
        EXPECT_LT(ratio, 3.0) << "bytes sent per payload byte on a clean link (" << w.pulledFragments << " of "
                              << w.pushedFragments << " fragments repaired)";
    }
    EXPECT_EQ(writer.finish(), 0);
    EXPECT_EQ(reader.finish(), 0);
}

}  // namespace

/* Each 1 MiB sample is about 800 fragments: sent in one burst they overflow the receiving
 * socket's buffer (128 KiB by default) even without loss. */
/* Twenty runs, each a test of its own (under the thread sanitizer the first alone, unless
 * REDEVADI_LINK_TEST_FULL=1). */
class LossyLinkCleanRuns : public ::testing::TestWithParam<int> {};

TEST_P(LossyLinkCleanRuns, OneMebibyteSamplesOnACleanLink)
{
    if (GetParam() > 1 && underThreadSanitizer() && !fullRun()) {
        GTEST_SKIP() << "one run under the thread sanitizer";
    }
    runStream({0, 1024 * 1024, 50, 150s});
}

INSTANTIATE_TEST_SUITE_P(TwentyRuns, LossyLinkCleanRuns, ::testing::Range(1, 21));

TEST(LossyLink, SixtyFourKibibyteSamplesAtOnePercentLoss)
{
    runStream({1, 64 * 1024, 1000, 300s, 2});
}

TEST(LossyLink, OneKibibyteSamplesAtTenPercentLoss)
{
    runStream({10, 1024, 10000, 300s});
}
