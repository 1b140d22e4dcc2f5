// Virtual heartbeats: the ranges of the virtual writers whose changes a writer's history holds,
// sent by period and by count (none from a plain writer by default), parsed with bounds checks
// only from participants of our vendor, and kept per matched writer by the reader.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rtps/rtps_endpoint.h"
#include "rtps/rtps_message.h"
#include "rtps_reader_test_host.h"
#include "rtps_writer_test_host.h"
#include "test_support.h"

using namespace vox;
using namespace vox::rtps;
using namespace std::chrono_literals;

namespace {

const Guid kOtherVirtual{{9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}, EntityId{0x00000202}};

WriterConfig writerConfig(std::chrono::milliseconds heartbeatPeriod = 3600000ms)
{
    WriterConfig config;
    config.entityId = EntityId{0x00000102};
    config.qos.history = disc::HistoryKind::KeepAll;
    config.heartbeatPeriod = heartbeatPeriod;
    config.packWindow = std::chrono::microseconds(0);
    return config;
}

/* Writes change n; with `identity`, the write names it. */
void write(Writer &writer, uint32_t n, const SampleIdentity *identity = nullptr)
{
    std::vector<uint8_t> payload(8, 0);
    payload[1] = 1;
    payload[4] = static_cast<uint8_t>(n);
    InlineQos qos;
    WriteOptions options;
    if (identity != nullptr) {
        qos.hasSampleIdentity = true;
        qos.sampleIdentity = *identity;
        options.qos = &qos;
    }
    SequenceNumber sn = 0;
    ASSERT_EQ(VOX_RETCODE_OK, writer.write(payload.data(), payload.size(), nullptr, ChangeKind::Alive,
                                           VOXNtpTime{1, 0}, 0ms, &sn, options));
}

/* The ranges of one virtual heartbeat by virtual writer. */
std::map<Guid, std::pair<SequenceNumber, SequenceNumber>> rangesOf(const VirtualHeartbeatSubmessage &m)
{
    std::map<Guid, std::pair<SequenceNumber, SequenceNumber>> out;
    for (const VirtualWriterRange &range : m.writers) {
        out[range.writer] = {range.first, range.last};
    }
    return out;
}

/* By count: one virtual heartbeat after every samplesPerVirtualHeartbeat changes, listing the
 * writer's own changes and those of the identity its writes named. */
TEST(VirtualHeartbeat, SentAfterEverySamplesPerVirtualHeartbeatChanges)
{
    writertest::RecordingHost host;
    WriterConfig config = writerConfig();
    config.protocol.virtualHeartbeatPeriod = std::chrono::nanoseconds::max();
    config.protocol.samplesPerVirtualHeartbeat = 3;
    auto writer = createWriter(host, config);
    writer->matchReader(writertest::kReader, {writertest::readerLocator()}, true);
    const SampleIdentity named{kOtherVirtual, 40};
    const SampleIdentity namedNext{kOtherVirtual, 41};
    write(*writer, 1);
    write(*writer, 2);
    EXPECT_TRUE(host.virtualHeartbeats().empty());
    write(*writer, 3, &named);
    auto sent = host.virtualHeartbeats();
    ASSERT_EQ(1u, sent.size());
    const Guid own = writer->guid();
    using Ranges = std::map<Guid, std::pair<SequenceNumber, SequenceNumber>>;
    EXPECT_EQ((Ranges{{own, {1, 2}}, {kOtherVirtual, {40, 40}}}), rangesOf(sent[0]));
    EXPECT_EQ(writer->guid().entityId, sent[0].writerId);
    write(*writer, 4, &namedNext);
    write(*writer, 5);
    EXPECT_EQ(1u, host.virtualHeartbeats().size());
    write(*writer, 6);
    sent = host.virtualHeartbeats();
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ((Ranges{{own, {1, 6}}, {kOtherVirtual, {40, 41}}}), rangesOf(sent[1]));
    EXPECT_GT(sent[1].count, sent[0].count);
    writer->close();
}

/* By period: a writer with a virtual GUID of its own (automatic period: its heartbeat period)
 * and one with an explicit period send them again and again; a plain writer with the defaults,
 * or one whose period is infinite, sends none, while its heartbeats go on. */
TEST(VirtualHeartbeat, PeriodicOnlyWhenAPeriodApplies)
{
    struct Row {
        const char *rule;
        std::chrono::nanoseconds period;
        bool virtualGuid;
        bool namesAnother;
        bool expected;
    };
    const Row rows[] = {
            {"default, plain writer", WriterProtocol::kVirtualHeartbeatAuto, false, false, false},
            {"automatic with a virtual GUID", WriterProtocol::kVirtualHeartbeatAuto, true, false, true},
            {"automatic once a write names another identity", WriterProtocol::kVirtualHeartbeatAuto, false, true,
             true},
            {"explicit period, plain writer", std::chrono::milliseconds(20), false, false, true},
            {"infinite with a virtual GUID", std::chrono::nanoseconds::max(), true, true, false},
    };
    const Guid ownVirtual{{7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7}, EntityId{0x00000302}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.rule);
        writertest::RecordingHost host;
        WriterConfig config = writerConfig(20ms);
        config.protocol.virtualHeartbeatPeriod = row.period;
        if (row.virtualGuid) {
            config.virtualGuid = ownVirtual;
        }
        auto writer = createWriter(host, config);
        writer->matchReader(writertest::kReader, {writertest::readerLocator()}, true);
        write(*writer, 1);
        if (row.namesAnother) {
            const SampleIdentity named{kOtherVirtual, 5};
            write(*writer, 2, &named);
        }
        // The reader never acknowledges: heartbeats go on at the period, and so do the virtual
        // ones where they apply. Several heartbeat periods pass either way.
        if (row.expected) {
            ASSERT_TRUE(testsupport::waitUntil([&] { return host.virtualHeartbeats().size() >= 3; }, 20s));
            const auto sent = host.virtualHeartbeats();
            const auto ranges = rangesOf(sent.back());
            EXPECT_EQ(1u, ranges.count(row.virtualGuid ? ownVirtual : writer->guid()));
            EXPECT_EQ(row.namesAnother ? 1u : 0u, ranges.count(kOtherVirtual));
        } else {
            ASSERT_TRUE(testsupport::waitUntil([&] { return host.heartbeats().size() >= 5; }, 20s));
            EXPECT_TRUE(host.virtualHeartbeats().empty());
        }
        writer->close();
    }
}

/* The parser takes a virtual heartbeat only from our vendor and only when it is well formed:
 * anything else is dropped and counted, and nothing reaches the visitor. */
struct ParsedVirtual : SubmessageVisitor {
    void onVirtualHeartbeat(const ReceiveContext &, const VirtualHeartbeatSubmessage &m) override { seen.push_back(m); }
    std::vector<VirtualHeartbeatSubmessage> seen;
};

TEST(VirtualHeartbeat, ParserTakesOnlyWellFormedOnesOfOurVendor)
{
    const GuidPrefix source{{5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}};
    std::vector<VirtualWriterRange> ranges;
    for (uint32_t i = 0; i < 70; ++i) {
        ranges.push_back(VirtualWriterRange{Guid{source, EntityId{0x100 + i}}, 1, 2 + i});
    }
    {
        // More virtual writers than one submessage lists: the first kVirtualHeartbeatMaxWriters,
        // the rest in the next.
        MessageBuilder b(source);
        EXPECT_EQ(kVirtualHeartbeatMaxWriters, b.virtualHeartbeat(kEntityIdUnknown, EntityId{0x102}, 7, ranges));
        EXPECT_EQ(70 - kVirtualHeartbeatMaxWriters,
                  b.virtualHeartbeat(kEntityIdUnknown, EntityId{0x102}, 7, ranges, kVirtualHeartbeatMaxWriters));
        ParsedVirtual visitor;
        ParseStatistics stats;
        EXPECT_EQ(ParseResult::Ok, parseMessage(b.bytes().data(), b.size(), visitor, &stats));
        ASSERT_EQ(2u, visitor.seen.size());
        EXPECT_EQ(7u, visitor.seen[0].count);
        ASSERT_EQ(kVirtualHeartbeatMaxWriters, visitor.seen[0].writers.size());
        EXPECT_EQ(ranges[3].writer, visitor.seen[0].writers[3].writer);
        EXPECT_EQ(ranges[3].last, visitor.seen[0].writers[3].last);
        EXPECT_EQ(ranges[69].writer, visitor.seen[1].writers.back().writer);
    }
    // A well-formed one of two writers, then mangled: offsets into the submessage (its header at
    // kHeaderSize): 4 reader id, 8 writer id, 12 count, 16 number of writers, 20 the first one.
    const std::vector<VirtualWriterRange> two(ranges.begin(), ranges.begin() + 2);
    MessageBuilder good(source);
    good.virtualHeartbeat(kEntityIdUnknown, EntityId{0x102}, 1, two);
    const std::size_t body = kHeaderSize;
    struct Mangle {
        const char *what;
        std::function<void(std::vector<uint8_t> &)> change;
        bool taken;
        bool unknown;
    };
    const Mangle mangles[] = {
            {"as built", [](std::vector<uint8_t> &) {}, true, false},
            {"another vendor", [](std::vector<uint8_t> &m) {
                 m[6] = 0x01;
                 m[7] = 0x10;
             }, false, true},
            {"more writers than the bound", [&](std::vector<uint8_t> &m) { m[body + 16] = 65; }, false, false},
            {"more writers than the octets hold", [&](std::vector<uint8_t> &m) { m[body + 16] = 3; }, false, false},
            {"a first beyond its last",
             [&](std::vector<uint8_t> &m) { m[body + 20 + 16 + 4] = 0x7f; }, false, false},
            {"cut short",
             [&](std::vector<uint8_t> &m) {
                 m.resize(m.size() - 8);
                 m[body + 2] = static_cast<uint8_t>(m.size() - body - 4);
             },
             false, false},
    };
    for (const Mangle &mangle : mangles) {
        SCOPED_TRACE(mangle.what);
        std::vector<uint8_t> message = good.bytes();
        mangle.change(message);
        ParsedVirtual visitor;
        ParseStatistics stats;
        parseMessage(message.data(), message.size(), visitor, &stats);
        EXPECT_EQ(mangle.taken ? 1u : 0u, visitor.seen.size());
        EXPECT_EQ(mangle.taken || mangle.unknown ? 0u : 1u, stats.invalidSubmessages);
        EXPECT_EQ(mangle.unknown ? 1u : 0u, stats.unknownSubmessages);
        if (mangle.taken) {
            ASSERT_EQ(2u, visitor.seen[0].writers.size());
            EXPECT_EQ(two[1].writer, visitor.seen[0].writers[1].writer);
        }
    }
}

struct NoSamples : ReaderListener {
    void onSample(const Sample &) override {}
};

/* The reader keeps what a matched writer's newest virtual heartbeat announced: a newer count
 * replaces it, more submessages of the same count add to it, an older one changes nothing; an
 * unmatched writer's are ignored. */
TEST(VirtualHeartbeat, ReaderKeepsTheNewestRangesPerMatchedWriter)
{
    readertest::RecordingHost host;
    ReaderConfig config;
    config.entityId = readertest::kReaderId;
    NoSamples listener;
    auto reader = createReader(host, config, &listener);
    netio::Locator locator;
    locator.kind = netio::kLocatorKindUdpv4;
    locator.port = 7413;
    locator.address[15] = 1;
    reader->matchWriter(readertest::kWriter, {locator}, true);

    std::vector<VirtualWriterRange> out;
    EXPECT_FALSE(reader->virtualWriterRanges(kOtherVirtual, &out));
    ASSERT_TRUE(reader->virtualWriterRanges(readertest::kWriter, &out));
    EXPECT_TRUE(out.empty());

    ReceiveContext ctx;
    ctx.sourceVendor = kVendorIdOwn;
    ctx.sourcePrefix = readertest::kWriter.prefix;
    const auto announce = [&](uint32_t count, std::vector<VirtualWriterRange> writers) {
        VirtualHeartbeatSubmessage m;
        m.writerId = readertest::kWriter.entityId;
        m.count = count;
        m.writers = std::move(writers);
        reader->onVirtualHeartbeat(ctx, m);
    };
    const VirtualWriterRange own{readertest::kWriter, 1, 4};
    const VirtualWriterRange other{kOtherVirtual, 10, 12};
    announce(2, {own});
    announce(2, {other});  // the same virtual heartbeat's next submessage
    ASSERT_TRUE(reader->virtualWriterRanges(readertest::kWriter, &out));
    ASSERT_EQ(2u, out.size());
    EXPECT_EQ(own.writer, out[0].writer);
    EXPECT_EQ(other.last, out[1].last);
    announce(1, {VirtualWriterRange{kOtherVirtual, 1, 1}});  // stale
    ASSERT_TRUE(reader->virtualWriterRanges(readertest::kWriter, &out));
    EXPECT_EQ(2u, out.size());
    announce(3, {VirtualWriterRange{readertest::kWriter, 3, 9}});
    ASSERT_TRUE(reader->virtualWriterRanges(readertest::kWriter, &out));
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ(3, out[0].first);
    EXPECT_EQ(9, out[0].last);
    // From a writer that is not matched: nothing kept.
    ctx.sourcePrefix = kOtherVirtual.prefix;
    VirtualHeartbeatSubmessage stray;
    stray.writerId = kOtherVirtual.entityId;
    stray.count = 5;
    stray.writers = {other};
    reader->onVirtualHeartbeat(ctx, stray);
    EXPECT_FALSE(reader->virtualWriterRanges(kOtherVirtual, &out));
    reader->close();
}

}  // namespace
