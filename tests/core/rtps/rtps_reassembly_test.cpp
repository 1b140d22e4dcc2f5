// Fragment reassembly: the fragment buffer, the bounds on what partial samples hold (crafted
// fragments that declare huge samples, sent over loopback to a user reader and to the discovery
// readers), and the oldest missing change always finding room among partial later ones.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <numeric>
#include <vector>

#include "netio/netio_udp.h"
#include "rtps/rtps_participant.h"
#include "rtps/rtps_reassembly.h"
#include "rtps_loopback_config.h"
#include "rtps_sample_collector.h"
#include "test_support.h"

using namespace vox;
using namespace vox::rtps;
using namespace std::chrono_literals;

namespace {

std::vector<uint8_t> sequence(std::size_t size)
{
    std::vector<uint8_t> out(size);
    for (std::size_t i = 0; i < size; ++i) {
        out[i] = static_cast<uint8_t>(i * 7 + i / 251);
    }
    return out;
}

/* Adds fragments [first, first + count) of `sample` cut in `fragmentSize` octets. */
uint32_t addFragments(FragmentBuffer &buffer, const std::vector<uint8_t> &sample, uint32_t first, uint32_t count)
{
    const std::size_t offset = std::size_t{first - 1} * buffer.fragmentSize();
    const std::size_t length = std::min<std::size_t>(std::size_t{count} * buffer.fragmentSize(), sample.size() - offset);
    return buffer.add(first, count, sample.data() + offset, length);
}

}  // namespace

/* Orders of arrival, overlaps and repeats: the sample comes out whole and right, and the missing
 * fragments are told correctly along the way. */
TEST(FragmentBuffer, ReassemblesWhateverTheOrderAndOverlap)
{
    struct Case {
        const char *name;
        uint32_t sampleSize;
        uint16_t fragmentSize;
        std::vector<std::pair<uint32_t, uint32_t>> pieces;  // first, count
    };
    const std::vector<Case> cases = {
            {"in order", 1000, 100, {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}, {10, 1}}},
            {"reverse, short last", 1001, 100, {{11, 1}, {10, 1}, {9, 1}, {8, 1}, {7, 1}, {6, 1}, {5, 1}, {4, 1},
                                                 {3, 1}, {2, 1}, {1, 1}}},
            {"holes filled last", 1000, 100, {{1, 2}, {5, 2}, {9, 2}, {3, 2}, {7, 2}}},
            {"overlapping runs", 1003, 100, {{2, 3}, {1, 2}, {4, 5}, {3, 6}, {11, 1}, {9, 3}}},
            {"repeats", 500, 64, {{1, 3}, {1, 3}, {2, 1}, {4, 3}, {6, 1}, {8, 1}, {7, 2}}},
            {"one fragment", 7, 7, {{1, 1}}},
            {"one octet each", 17, 1, {{17, 1}, {1, 8}, {5, 9}, {12, 5}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto sample = sequence(c.sampleSize);
        FragmentBuffer buffer(c.sampleSize, c.fragmentSize);
        const uint32_t total = (c.sampleSize + c.fragmentSize - 1) / c.fragmentSize;
        ASSERT_EQ(total, buffer.fragmentCount());
        std::vector<bool> expected(total + 1, false);
        for (const auto &[first, count] : c.pieces) {
            ASSERT_FALSE(buffer.complete());
            addFragments(buffer, sample, first, count);
            for (uint32_t n = first; n < first + count && n <= total; ++n) {
                expected[n] = true;
            }
            for (uint32_t n = 1; n <= total; ++n) {
                ASSERT_EQ(expected[n], buffer.has(n)) << "fragment " << n;
            }
            uint32_t firstMissing = 0;
            for (uint32_t n = 1; n <= total && firstMissing == 0; ++n) {
                firstMissing = expected[n] ? 0 : n;
            }
            ASSERT_EQ(firstMissing, buffer.nextMissing(1));
        }
        ASSERT_TRUE(buffer.complete());
        EXPECT_EQ(0u, buffer.nextMissing(1));
        EXPECT_EQ(sample, buffer.take());
    }
}

/* Nothing is allocated for what has not arrived: one octet of a sample that claims 64 MiB in
 * one-octet fragments holds a few hundred octets; in-order fragments grow one buffer no larger
 * than the sample, which is handed out without a copy. Fragment numbers beyond the sample, and
 * fragments without their octets, add nothing. */
TEST(FragmentBuffer, HoldsWhatArrivedNotWhatWasDeclared)
{
    FragmentBuffer huge(64u << 20, 1);
    const uint8_t octet = 0x5a;
    EXPECT_EQ(1u, huge.add(1u << 25, 1, &octet, 1));
    EXPECT_LT(huge.footprint(), 512u);
    for (uint32_t n = 1; n <= 1000; n += 2) {
        huge.add(n, 1, &octet, 1);
    }
    EXPECT_LT(huge.footprint(), 501u * (FragmentBuffer::kRunOverhead + 8));
    EXPECT_EQ(0u, huge.add((64u << 20) + 1, 1, &octet, 1));
    EXPECT_EQ(0u, huge.add(0, 1, &octet, 1));
    EXPECT_EQ(0u, huge.add(3, 1, &octet, 0));

    const auto sample = sequence(200000);
    FragmentBuffer buffer(200000, 1344);
    for (uint32_t n = 1; n <= buffer.fragmentCount(); ++n) {
        addFragments(buffer, sample, n, 1);
        ASSERT_LE(buffer.footprint(), 200000u + FragmentBuffer::kRunOverhead);
    }
    EXPECT_EQ(sample, buffer.take());
}

TEST(ReassemblyBudget, ChargesPerRemoteParticipantAndShare)
{
    ReassemblyBudget budget(1000, 100);
    const GuidPrefix a{1};
    const GuidPrefix b{2};
    EXPECT_TRUE(budget.fits(a, false, 1000));
    budget.adjust(a, false, 900);
    EXPECT_FALSE(budget.fits(a, false, 101));
    EXPECT_TRUE(budget.fits(a, true, 100));  // the builtin share is its own
    EXPECT_TRUE(budget.fits(b, false, 1000));
    budget.adjust(a, true, 60);
    EXPECT_FALSE(budget.fits(a, true, 41));
    EXPECT_EQ(960u, budget.held());
    budget.adjust(a, false, -900);
    budget.adjust(a, true, -60);
    EXPECT_EQ(0u, budget.held());
    EXPECT_EQ(0u, budget.held(a));
}

namespace {

const GuidPrefix kForgedPrefix{0x66, 0x72, 0x61, 0x67, 1, 2, 3, 4, 5, 6, 7, 8};
const EntityId kForgedWriter{0x00000102};
const EntityId kUserReader{0x00000107};

ParticipantConfig isolated()
{
    ParticipantConfig config = testsupport::isolatedParticipantConfig();
    config.udpv4Property.receiveSocketBufferSize = 4 << 20;
    return config;
}

/* Sends datagrams to a participant's port over loopback from a socket of its own. */
class Sender {
public:
    Sender() { fd_ = socket(AF_INET, SOCK_DGRAM, 0); }
    ~Sender() { close(fd_); }
    Sender(const Sender &) = delete;
    Sender &operator=(const Sender &) = delete;

    void send(const netio::Locator &to, const std::vector<uint8_t> &bytes)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(to.port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        (void) sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr *>(&address), sizeof address);
    }

private:
    int fd_ = -1;
};

/* One DATA_FRAG that declares a sample of `sampleSize` octets cut in `fragmentSize`, carrying
 * `count` fragments from `first`. */
std::vector<uint8_t> forgedFragments(const GuidPrefix &from, EntityId reader, EntityId writer, SequenceNumber sn,
                                     uint32_t sampleSize, uint16_t fragmentSize, uint32_t first, uint16_t count)
{
    const uint64_t offset = (uint64_t{first} - 1) * fragmentSize;
    const std::size_t length = static_cast<std::size_t>(
            std::min<uint64_t>(uint64_t{count} * fragmentSize, sampleSize - offset));
    const std::vector<uint8_t> octets(length, 0xa5);
    MessageBuilder b(from);
    b.dataFrag(reader, writer, sn, first, count, fragmentSize, sampleSize, nullptr, 0, octets.data(), octets.size(),
               false);
    return b.bytes();
}

netio::Locator firstUdp(const std::vector<netio::Locator> &locators)
{
    for (const auto &l : locators) {
        if (l.kind == netio::kLocatorKindUdpv4) {
            return l;
        }
    }
    return {};
}

}  // namespace

/* The datagrams of the attack: each about a hundred octets, each declaring a 64 MiB sample in
 * one-octet fragments, for a new change each time; then fuller ones that carry real octets for
 * many changes. The user reader holds only what arrived, within its bounds, and a real writer
 * of another participant still gets its fragmented samples through. */
TEST(ReassemblyBounds, ForgedFragmentsToAUserReaderHoldLittleAndRealDataGetsThrough)
{
    ParticipantConfig config = isolated();
    config.maxReassemblyBytesPerParticipant = 8u << 20;
    auto a = Participant::create(config);
    auto b = Participant::create(isolated());
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    testsupport::SampleCollector collector;
    ReaderConfig rc;
    rc.entityId = kUserReader;
    auto reader = a->createReader(rc, &collector);
    ASSERT_NE(nullptr, reader);
    /* The forged writer is matched (as discovery would match one the attacker announced). Its
     * reader-bound traffic goes nowhere: port 9 is discard. */
    const std::vector<netio::Locator> nowhere = {netio::makeUdpv4Locator(0x7F000001u, 9)};
    constexpr int kForgedWriters = 4;
    for (int w = 0; w < kForgedWriters; ++w) {
        reader->matchWriter(Guid{kForgedPrefix, EntityId{kForgedWriter.value + (static_cast<uint32_t>(w) << 8)}},
                            nowhere, true);
    }
    WriterConfig wc;
    wc.qos.history = disc::HistoryKind::KeepAll;
    wc.heartbeatPeriod = 20ms;
    auto writer = b->createWriter(wc);
    writer->matchReader(reader->guid(), a->defaultUnicastLocators(), true);
    reader->matchWriter(writer->guid(), b->defaultUnicastLocators(), true);

    const netio::Locator port = firstUdp(a->defaultUnicastLocators());
    ASSERT_NE(0u, port.port);
    Sender sender;
    /* The small ones: 200 datagrams, 64 MiB declared each. */
    for (SequenceNumber sn = 1; sn <= 200; ++sn) {
        sender.send(port, forgedFragments(kForgedPrefix, kUserReader, kForgedWriter, sn, 64u << 20, 1,
                                          static_cast<uint32_t>(sn) * 1000, 1));
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return reader->statistics().fragmentsReceived >= 150; }));
    EXPECT_LT(a->reassemblyBytes(), 1u << 20);

    /* Fuller ones: 60 KiB of fragments of a new 1 MiB change each, 24 MiB per writer. */
    auto received = [&] { return reader->statistics().fragmentsReceived; };
    uint64_t checkpoint = received();
    int inFlight = 0;
    for (int w = 0; w < kForgedWriters; ++w) {
        const EntityId id{kForgedWriter.value + (static_cast<uint32_t>(w) << 8)};
        for (SequenceNumber sn = 1000; sn < 1400; ++sn) {
            sender.send(port, forgedFragments(kForgedPrefix, kUserReader, id, sn, 1u << 20, 1024, 2, 60));
            if (++inFlight == 32) {
                /* Let the receive thread keep up rather than lose most to the socket buffer (a
                 * few lost ones are no matter). */
                testsupport::waitUntil([&] { return received() >= checkpoint + 24 * 60; }, 1s);
                checkpoint = received();
                inFlight = 0;
            }
        }
    }
    /* Bounded: the participant's share of the forged participant, plus each writer's oldest
     * partial sample (what one datagram brought). */
    const std::size_t bound = config.maxReassemblyBytesPerParticipant + kForgedWriters * (128u << 10);
    EXPECT_LE(a->reassemblyBytes(), bound);
    EXPECT_LT(a->reassemblyBytes(), 100u << 20);
    EXPECT_GT(reader->statistics().fragmentsDropped, 0u);
    EXPECT_EQ(reader->statistics().reassemblyBytes, a->reassemblyBytes());

    constexpr uint32_t kReal = 5;
    const auto payload = sequence(300 * 1024);
    for (uint32_t i = 0; i < kReal; ++i) {
        ASSERT_EQ(VOX_RETCODE_OK,
                  writer->write(payload.data(), payload.size(), nullptr, ChangeKind::Alive, VOXNtpTime{1, 0}, 10s));
    }
    ASSERT_TRUE(collector.waitFor(kReal, 30s));
    for (const Sample &s : collector.samples()) {
        EXPECT_EQ(writer->guid(), s.writer);
        EXPECT_EQ(payload, s.payload);
    }
    EXPECT_LE(a->reassemblyBytes(), bound);

    /* Unmatching the writers gives everything back. */
    for (int w = 0; w < kForgedWriters; ++w) {
        reader->unmatchWriter(Guid{kForgedPrefix, EntityId{kForgedWriter.value + (static_cast<uint32_t>(w) << 8)}});
    }
    EXPECT_EQ(0u, a->reassemblyBytes());
}

/* The discovery readers: a discovered participant's forged endpoint records in fragments (huge
 * declared sizes, then many partial records) are bounded far lower than a user reader's, and
 * its real endpoints are still discovered afterwards. */
TEST(ReassemblyBounds, ForgedFragmentsToTheDiscoveryReadersAreBoundedAndDiscoveryGoesOn)
{
    const int32_t domain = testsupport::processDomain();
    ParticipantConfig config = testsupport::loopbackParticipantConfig(domain);
    config.udpv4Property.receiveSocketBufferSize = 4 << 20;
    auto a = Participant::create(config);
    auto b = Participant::create(config);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    ASSERT_TRUE(testsupport::waitUntil([&] { return a->remoteParticipants().size() == 1; }));
    const GuidPrefix from = b->guidPrefix();
    const netio::Locator port = firstUdp(a->metatrafficUnicastLocators());
    ASSERT_NE(0u, port.port);
    Sender sender;
    const std::pair<EntityId, EntityId> builtin[] = {
            {kEntityIdSedpPublicationsReader, kEntityIdSedpPublicationsWriter},
            {kEntityIdSedpSubscriptionsReader, kEntityIdSedpSubscriptionsWriter},
            {kEntityIdTypeLookupReplyReader, kEntityIdTypeLookupReplyWriter},
            {kEntityIdParticipantMessageReader, kEntityIdParticipantMessageWriter},
    };
    for (const auto &[reader, writer] : builtin) {
        for (SequenceNumber sn = 100; sn < 300; ++sn) {
            sender.send(port, forgedFragments(from, reader, writer, sn, 64u << 20, 1, static_cast<uint32_t>(sn), 1));
        }
        for (SequenceNumber sn = 300; sn < 400; ++sn) {
            sender.send(port, forgedFragments(from, reader, writer, sn, 60 * 1024, 1024, 2, 50));
        }
    }
    /* Taken in, or lost to the socket buffer: either way the bound holds. */
    testsupport::waitUntil([&] { return a->receiveStatistics().messages >= 4 * 200 + 4 * 100; }, 10s);
    const std::size_t bound = config.maxBuiltinReassemblyBytesPerParticipant + 4 * (128u << 10);
    EXPECT_LE(a->reassemblyBytes(), bound);

    WriterConfig wc;
    wc.topicName = "AfterTheForgery";
    wc.typeName = "T";
    auto writer = b->createWriter(wc);
    ASSERT_NE(nullptr, writer);
    EXPECT_TRUE(testsupport::waitUntil([&] {
        for (const auto &e : a->remoteEndpoints()) {
            if (e.guid == writer->guid()) {
                return true;
            }
        }
        return false;
    }));
    EXPECT_LE(a->reassemblyBytes(), bound);
}

/* A reader whose table of partial samples is full of later changes still reassembles the oldest
 * missing change: the newest partial sample makes room for it (before, its fragments were
 * dropped for good and every repair of it too, so the reader stalled). */
TEST(ReassemblyBounds, TheOldestMissingChangeAlwaysFindsRoom)
{
    auto p = Participant::create(isolated());
    ASSERT_NE(nullptr, p);
    testsupport::SampleCollector collector;
    ReaderConfig rc;
    rc.entityId = kUserReader;
    rc.maxReassemblies = 4;
    rc.maxReassemblyBytes = 64 * 1024;
    auto reader = p->createReader(rc, &collector);
    const Guid writer{kForgedPrefix, kForgedWriter};
    reader->matchWriter(writer, {netio::makeUdpv4Locator(0x7F000001u, 9)}, true);
    auto inject = [&](const std::vector<uint8_t> &bytes) { p->injectDatagram(bytes.data(), bytes.size()); };
    MessageBuilder hb(kForgedPrefix);
    hb.heartbeat(kUserReader, kForgedWriter, 1, 20, 1, false, false);
    inject(hb.bytes());
    /* Later changes partly received fill the table and the octets bound (4 x 20 KiB). */
    for (SequenceNumber sn = 2; sn <= 9; ++sn) {
        inject(forgedFragments(kForgedPrefix, kUserReader, kForgedWriter, sn, 40 * 1024, 1024, 1, 20));
    }
    /* The oldest missing change, its fragments in two datagrams. */
    const auto first = sequence(40 * 1024);
    for (uint32_t start : {1u, 21u}) {
        MessageBuilder b(kForgedPrefix);
        b.dataFrag(kUserReader, kForgedWriter, 1, start, 20, 1024, 40 * 1024, nullptr, 0,
                   first.data() + (start - 1) * 1024, 20 * 1024, false);
        inject(b.bytes());
    }
    ASSERT_TRUE(collector.waitFor(1, 5s));
    EXPECT_EQ(1, collector.samples()[0].sn);
    EXPECT_EQ(first, collector.samples()[0].payload);
    /* The next ones complete as their fragments come, whatever was dropped to make room. */
    for (SequenceNumber sn = 2; sn <= 5; ++sn) {
        const auto payload = sequence(40 * 1024);
        MessageBuilder b(kForgedPrefix);
        b.dataFrag(kUserReader, kForgedWriter, sn, 1, 40, 1024, 40 * 1024, nullptr, 0, payload.data(), payload.size(),
                   false);
        inject(b.bytes());
    }
    ASSERT_TRUE(collector.waitFor(5, 5s));
    const auto samples = collector.samples();
    for (SequenceNumber sn = 1; sn <= 5; ++sn) {
        EXPECT_EQ(sn, samples[static_cast<std::size_t>(sn - 1)].sn);
    }
    EXPECT_LE(reader->statistics().reassemblyBytes, 2 * rc.maxReassemblyBytes);
}

/* From a best-effort writer lost fragments never come: its partial samples that stay behind give
 * way to newer ones (before, a full table of them dropped every later fragmented sample). */
TEST(ReassemblyBounds, ABestEffortWritersStalePartialSamplesGiveWay)
{
    auto p = Participant::create(isolated());
    ASSERT_NE(nullptr, p);
    testsupport::SampleCollector collector;
    ReaderConfig rc;
    rc.entityId = kUserReader;
    rc.qos.reliability = disc::ReliabilityKind::BestEffort;
    rc.maxReassemblies = 2;
    auto reader = p->createReader(rc, &collector);
    reader->matchWriter(Guid{kForgedPrefix, kForgedWriter}, {netio::makeUdpv4Locator(0x7F000001u, 9)}, false);
    auto inject = [&](const std::vector<uint8_t> &bytes) { p->injectDatagram(bytes.data(), bytes.size()); };
    for (SequenceNumber sn = 1; sn <= 2; ++sn) {
        inject(forgedFragments(kForgedPrefix, kUserReader, kForgedWriter, sn, 4096, 1024, 1, 2));
    }
    const auto payload = sequence(4096);
    for (SequenceNumber sn = 3; sn <= 4; ++sn) {
        MessageBuilder b(kForgedPrefix);
        b.dataFrag(kUserReader, kForgedWriter, sn, 1, 4, 1024, 4096, nullptr, 0, payload.data(), payload.size(),
                   false);
        inject(b.bytes());
    }
    ASSERT_TRUE(collector.waitFor(2, 5s));
    EXPECT_EQ(3, collector.samples()[0].sn);
    EXPECT_EQ(4, collector.samples()[1].sn);
    EXPECT_EQ(payload, collector.samples()[1].payload);
    EXPECT_EQ(0u, reader->statistics().reassemblyBytes);
}

/* The partial samples of all writers together are bounded too: with the table full of one
 * writer's, another writer's fragments find no room (that writer has none to give way) until
 * the first writer's complete. */
TEST(ReassemblyBounds, PartialSamplesOfAllWritersTogetherAreBounded)
{
    auto p = Participant::create(isolated());
    ASSERT_NE(nullptr, p);
    testsupport::SampleCollector collector;
    ReaderConfig rc;
    rc.entityId = kUserReader;
    rc.qos.reliability = disc::ReliabilityKind::BestEffort;
    rc.maxReassembliesTotal = 2;
    auto reader = p->createReader(rc, &collector);
    const EntityId otherWriter{0x00000202};
    for (const EntityId id : {kForgedWriter, otherWriter}) {
        reader->matchWriter(Guid{kForgedPrefix, id}, {netio::makeUdpv4Locator(0x7F000001u, 9)}, false);
    }
    auto inject = [&](const std::vector<uint8_t> &bytes) { p->injectDatagram(bytes.data(), bytes.size()); };
    for (SequenceNumber sn = 1; sn <= 2; ++sn) {
        inject(forgedFragments(kForgedPrefix, kUserReader, kForgedWriter, sn, 4096, 1024, 1, 2));
    }
    // A whole sample of the other writer, in one submessage: no room to reassemble it.
    inject(forgedFragments(kForgedPrefix, kUserReader, otherWriter, 1, 4096, 1024, 1, 4));
    EXPECT_EQ(0u, collector.samples().size());
    // The first writer's second sample completes (its first one, overtaken, gives way).
    inject(forgedFragments(kForgedPrefix, kUserReader, kForgedWriter, 2, 4096, 1024, 3, 2));
    ASSERT_TRUE(collector.waitFor(1, 5s));
    inject(forgedFragments(kForgedPrefix, kUserReader, otherWriter, 2, 4096, 1024, 1, 4));
    ASSERT_TRUE(collector.waitFor(2, 5s));
    EXPECT_EQ((Guid{kForgedPrefix, otherWriter}), collector.samples()[1].writer);
    EXPECT_EQ(2, collector.samples()[1].sn);
}

/* A reader that takes no samples in fragments, or none in more than a bound: a reliable writer's
 * fragmented change is counted lost once (its repeats are not) and the stream goes on after it. */
TEST(ReassemblyBounds, SamplesTheReaderDoesNotTakeInFragmentsAreLostAndTheStreamGoesOn)
{
    struct Case {
        const char *name;
        bool refused;
        std::size_t maxFragments;
        bool taken;
    };
    const std::vector<Case> cases = {
            {"fragments taken", false, SIZE_MAX, true},
            {"fragments refused", true, SIZE_MAX, false},
            {"more fragments than the bound", false, 3, false},
            {"as many fragments as the bound", false, 4, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto p = Participant::create(isolated());
        ASSERT_NE(nullptr, p);
        testsupport::SampleCollector collector;
        ReaderConfig rc;
        rc.entityId = kUserReader;
        rc.fragmentsRefused = c.refused;
        rc.maxFragmentsPerSample = c.maxFragments;
        auto reader = p->createReader(rc, &collector);
        reader->matchWriter(Guid{kForgedPrefix, kForgedWriter}, {netio::makeUdpv4Locator(0x7F000001u, 9)}, true);
        auto inject = [&](const std::vector<uint8_t> &bytes) { p->injectDatagram(bytes.data(), bytes.size()); };
        MessageBuilder hb(kForgedPrefix);
        hb.heartbeat(kUserReader, kForgedWriter, 1, 2, 1, false, false);
        inject(hb.bytes());
        // Change 1 in four fragments, sent twice (a repair); change 2 whole.
        for (int repeat = 0; repeat < 2; ++repeat) {
            inject(forgedFragments(kForgedPrefix, kUserReader, kForgedWriter, 1, 4096, 1024, 1, 4));
        }
        const std::vector<uint8_t> payload(64, 0x5a);
        MessageBuilder b(kForgedPrefix);
        b.data(kUserReader, kForgedWriter, 2, nullptr, 0, payload.data(), payload.size(), false);
        inject(b.bytes());
        const std::size_t expected = c.taken ? 2 : 1;
        ASSERT_TRUE(collector.waitFor(expected, 5s));
        const auto samples = collector.samples();
        ASSERT_EQ(expected, samples.size());
        EXPECT_EQ(2, samples.back().sn);
        EXPECT_EQ(c.taken ? 0u : 1u, collector.lost());
    }
}

// A buffer provided to a sample in reassembly becomes the run that begins the sample, whichever
// fragment comes first: the whole sample lands in it (the buffer taken out is the one given,
// grown by nothing) and the footprint counts it from then. A buffer provided once that run
// exists is not taken.
TEST(FragmentBufferProvided, TheSampleIsReassembledInTheProvidedBuffer)
{
    constexpr uint32_t kSize = 4000;
    constexpr uint16_t kFragment = 1000;
    std::vector<uint8_t> data(kSize);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(i * 7);
    }
    struct Case {
        const char *name;
        std::vector<uint32_t> order;  // fragments in the order they arrive
        std::size_t provideAfter;     // fragments added before the buffer is provided
        bool adopted;
    };
    for (const Case &c : {Case{"in order", {1, 2, 3, 4}, 0, true},
                          Case{"backwards", {4, 3, 2, 1}, 0, true},
                          Case{"provided after the second", {2, 3, 4, 1}, 2, true},
                          Case{"provided after the first", {1, 2, 3, 4}, 1, false}}) {
        SCOPED_TRACE(c.name);
        FragmentBuffer buffer(kSize, kFragment);
        std::vector<uint8_t> spare;
        spare.reserve(8192);
        spare.push_back(1);  // a used buffer: its octets do not count
        const uint8_t *given = spare.data();
        for (std::size_t i = 0; i < c.order.size(); ++i) {
            if (i == c.provideAfter) {
                const std::size_t before = buffer.footprint();
                buffer.provide(std::move(spare));
                EXPECT_EQ(before, buffer.footprint());
            }
            const uint32_t f = c.order[i];
            buffer.add(f, 1, data.data() + (f - 1) * kFragment, kFragment);
            if (c.adopted && f == 1) {
                EXPECT_GE(buffer.footprint(), std::size_t{8192});
            }
        }
        ASSERT_TRUE(buffer.complete());
        const std::vector<uint8_t> out = buffer.take();
        EXPECT_EQ(data, out);
        EXPECT_EQ(c.adopted, out.data() == given);
    }
}

// A sample of two fragments (64 KiB in datagrams of 64 KB: one large fragment and a short last
// one) with no buffer provided is copied once: the first fragment's run has room for the second,
// so the buffer taken out is the one the first fragment made. Larger samples still grow by at most
// twice what a run holds.
TEST(FragmentBuffer, ATwoFragmentSampleIsCopiedOnce)
{
    constexpr uint32_t kSize = 65544;
    constexpr uint16_t kFragment = 65432;
    const auto sample = sequence(kSize);
    FragmentBuffer buffer(kSize, kFragment);
    ASSERT_EQ(2u, buffer.fragmentCount());
    addFragments(buffer, sample, 1, 1);
    const std::size_t afterFirst = buffer.footprint();
    EXPECT_LE(afterFirst, std::size_t{kSize} + FragmentBuffer::kRunOverhead);
    addFragments(buffer, sample, 2, 1);
    EXPECT_EQ(afterFirst, buffer.footprint());  // no larger buffer, no second copy
    EXPECT_EQ(sample, buffer.take());

    FragmentBuffer large(1u << 20, 1000);
    const auto big = sequence(1u << 20);
    addFragments(large, big, 1, 1);
    EXPECT_LE(large.footprint(), 2000u + FragmentBuffer::kRunOverhead);
}

// A partial sample that is dropped hands its largest buffer back, emptied, and holds nothing
// afterwards: the reader gives it to the next sample rather than allocate again.
TEST(FragmentBuffer, ADroppedPartialSampleHandsItsBufferBack)
{
    const auto sample = sequence(10000);
    FragmentBuffer buffer(10000, 1000);
    addFragments(buffer, sample, 1, 3);
    addFragments(buffer, sample, 7, 1);
    const std::vector<uint8_t> back = buffer.reclaim();
    EXPECT_TRUE(back.empty());
    EXPECT_GE(back.capacity(), 3000u);
    EXPECT_EQ(0u, buffer.footprint());
    EXPECT_EQ(0u, buffer.receivedOctets());
    EXPECT_FALSE(buffer.has(1));
    EXPECT_EQ(1u, buffer.nextMissing(1));

    FragmentBuffer unused(10000, 1000);
    std::vector<uint8_t> spare;
    spare.reserve(10000);
    unused.provide(std::move(spare));
    EXPECT_GE(unused.reclaim().capacity(), 10000u);
}
