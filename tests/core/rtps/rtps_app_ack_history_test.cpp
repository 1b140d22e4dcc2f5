// Application acknowledgments with the reading application's responses on the wire, and what a
// reliable reader takes as the history it is owed when it waits for historical data.
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "event/event_thread.h"
#include "rtps/rtps_endpoint.h"
#include "rtps/rtps_message.h"
#include "rtps_reader_test_host.h"

using namespace vox;
using namespace vox::rtps;
using namespace std::chrono_literals;

namespace {

using readertest::kReaderId;
using readertest::kReaderPrefix;
using readertest::kWriter;
using readertest::RecordingHost;
const EntityId kOtherReaderId{0x00000207};

class Holding : public ReaderListener {
public:
    void onSample(const Sample &sample) override
    {
        if (reader != nullptr) {
            reader->holdForApplication(sample.writer, sample.sn);
        }
    }
    Reader *reader = nullptr;
};

netio::Locator writerLocator()
{
    netio::Locator locator;
    locator.kind = netio::kLocatorKindUdpv4;
    locator.port = 7411;
    locator.address[15] = 1;
    return locator;
}

ReceiveContext from(VendorId vendor)
{
    ReceiveContext ctx;
    ctx.sourceVendor = vendor;
    ctx.sourcePrefix = kWriter.prefix;
    ctx.destinationPrefix = kReaderPrefix;
    return ctx;
}

HeartbeatSubmessage heartbeat(EntityId reader, SequenceNumber last, uint32_t count)
{
    HeartbeatSubmessage m;
    m.readerId = reader;
    m.writerId = kWriter.entityId;
    m.firstSn = 1;
    m.lastSn = last;
    m.count = count;
    return m;
}

void deliver(ReaderEndpoint &reader, SequenceNumber sn, EntityId to = kEntityIdUnknown)
{
    static const uint8_t payload[8] = {0, 1, 0, 0, 7, 0, 0, 0};
    DataSubmessage m;
    m.readerId = to;
    m.writerId = kWriter.entityId;
    m.writerSn = sn;
    m.hasData = true;
    m.payload = payload;
    m.payloadSize = sizeof payload;
    reader.onData(from(kVendorIdOwn), m);
}

std::shared_ptr<ReaderEndpoint> transientLocalReader(RecordingHost &host, ReaderListener *listener,
                                                     bool applicationAcknowledgment = false,
                                                     std::chrono::nanoseconds roundTripTime = {})
{
    ReaderConfig config;
    config.roundTripTime = roundTripTime;
    config.entityId = kReaderId;
    config.qos.reliability = disc::ReliabilityKind::Reliable;
    config.qos.durability = disc::DurabilityKind::TransientLocal;
    config.applicationAcknowledgment = applicationAcknowledgment;
    auto reader = createReader(host, config, listener);
    if (reader != nullptr) {
        reader->matchWriter(kWriter, {writerLocator()}, true);
    }
    return reader;
}

}  // namespace

// A heartbeat the writer sent every reader of the participant before it matched this one (to
// another reader, or to all) announces less than the history this reader is owed: only the
// first heartbeat addressed to this reader says what the wait ends with.
TEST(HistoricalData, OnlyAHeartbeatAddressedToTheReaderTellsTheHistoryItIsOwed)
{
    RecordingHost host;
    Holding listener;
    auto reader = transientLocalReader(host, &listener);
    ASSERT_NE(nullptr, reader);
    // Sent before the writer matched this reader: to all readers, and to the other reader.
    reader->onHeartbeat(from(kVendorIdOwn), heartbeat(kEntityIdUnknown, 3, 1));
    reader->onHeartbeat(from(kVendorIdOwn), heartbeat(kOtherReaderId, 3, 2));
    for (SequenceNumber sn = 1; sn <= 3; ++sn) {
        deliver(*reader, sn);
    }
    EXPECT_FALSE(reader->waitForHistoricalData(0ns));
    // The writer matched this reader holding 1..6: its history and heartbeat, addressed to it.
    deliver(*reader, 4, kReaderId);
    reader->onHeartbeat(from(kVendorIdOwn), heartbeat(kReaderId, 6, 3));
    EXPECT_FALSE(reader->waitForHistoricalData(0ns));
    deliver(*reader, 5, kReaderId);
    EXPECT_FALSE(reader->waitForHistoricalData(0ns));
    deliver(*reader, 6, kReaderId);
    EXPECT_TRUE(reader->waitForHistoricalData(0ns));
    // Later writes are not history.
    reader->onHeartbeat(from(kVendorIdOwn), heartbeat(kReaderId, 9, 4));
    EXPECT_TRUE(reader->waitForHistoricalData(0ns));
    reader->close();
}

// Once something addressed to the reader came (the writer knows it), the writer's heartbeats to
// all count; a writer of another vendor addresses nothing, and its first heartbeat counts.
TEST(HistoricalData, HeartbeatsToAllCountOnceTheWriterKnowsTheReader)
{
    {
        RecordingHost host;
        Holding listener;
        auto reader = transientLocalReader(host, &listener);
        ASSERT_NE(nullptr, reader);
        deliver(*reader, 1, kReaderId);
        reader->onHeartbeat(from(kVendorIdOwn), heartbeat(kEntityIdUnknown, 2, 1));
        EXPECT_FALSE(reader->waitForHistoricalData(0ns));
        deliver(*reader, 2);
        EXPECT_TRUE(reader->waitForHistoricalData(0ns));
        reader->close();
    }
    {
        RecordingHost host;
        Holding listener;
        auto reader = transientLocalReader(host, &listener);
        ASSERT_NE(nullptr, reader);
        reader->onHeartbeat(from(VendorId{0x01, 0x10}), heartbeat(kEntityIdUnknown, 1, 1));
        EXPECT_FALSE(reader->waitForHistoricalData(0ns));
        deliver(*reader, 1);
        EXPECT_TRUE(reader->waitForHistoricalData(0ns));
        reader->close();
    }
}

// The responses the application gives with its acknowledgments go in the APP_ACK after the
// ranges, the latest few of them; the writer's side reads them back with their ranges.
TEST(AppAckResponse, TheReaderSendsItsLatestResponsesWithItsAcknowledgments)
{
    RecordingHost host;
    Holding listener;
    auto reader = transientLocalReader(host, &listener, true);
    ASSERT_NE(nullptr, reader);
    listener.reader = reader.get();
    reader->onHeartbeat(from(kVendorIdOwn), heartbeat(kReaderId, 0, 1));
    for (SequenceNumber sn = 1; sn <= 8; ++sn) {
        deliver(*reader, sn, kReaderId);
    }
    const std::vector<uint8_t> tooLong(kAppAckMaxResponseLength + 1, 0x11);
    EXPECT_FALSE(reader->respondByApplication(&kWriter, 1, 1, tooLong.data(), tooLong.size()));
    // Six responses: one per sample of 1..5, then an empty one for the rest; four are kept.
    // A response to an acknowledgment that releases nothing goes nowhere.
    const uint8_t late = 0x77;
    ASSERT_TRUE(reader->respondByApplication(&kWriter, 9, 20, &late, 1));
    for (SequenceNumber sn = 1; sn <= 5; ++sn) {
        const uint8_t octets[3] = {static_cast<uint8_t>(sn), 0xaa, 0xbb};
        ASSERT_TRUE(reader->respondByApplication(&kWriter, sn, sn, octets, sizeof octets));
        reader->acknowledgeByApplication(kWriter, sn, sn);
    }
    ASSERT_TRUE(reader->respondByApplication(nullptr, 0, 0, nullptr, 0));
    reader->acknowledgeAllByApplication();
    reader->sendApplicationAcknowledgments();
    // The last one sent (answers to heartbeats carry the state too).
    const auto acks = host.appAcks();
    ASSERT_FALSE(acks.empty());
    const AppAckSubmessage &ack = acks.back();
    EXPECT_EQ(9, ack.base);
    ASSERT_EQ(kAppAckMaxResponses, ack.responses.size());
    for (std::size_t i = 0; i < 3; ++i) {
        const SequenceNumber sn = static_cast<SequenceNumber>(i + 3);
        EXPECT_EQ(sn, ack.responses[i].first);
        EXPECT_EQ(sn, ack.responses[i].last);
        EXPECT_EQ((std::vector<uint8_t>{static_cast<uint8_t>(sn), 0xaa, 0xbb}), ack.responses[i].data);
    }
    EXPECT_EQ(6, ack.responses[3].first);  // what acknowledge-all released
    EXPECT_EQ(8, ack.responses[3].last);
    EXPECT_TRUE(ack.responses[3].data.empty());
    reader->close();
}

// A response goes with the acknowledgments to its writer for the keep duration after the first
// one that carried it, and then no more: kept for an hour it is in the next acknowledgment too;
// kept for no time it went once (a newer one still goes). Before, every response went with every
// acknowledgment until newer ones took its place, whatever the reader's setting.
TEST(AppAckResponse, AResponseGoesAgainOnlyWithinItsKeepDuration)
{
    struct Case {
        const char *name;
        std::chrono::nanoseconds keep;
        bool repeated;
    };
    for (const Case &c : {Case{"kept an hour", std::chrono::hours(1), true}, Case{"kept no time", {}, false}}) {
        SCOPED_TRACE(c.name);
        RecordingHost host;
        Holding listener;
        ReaderConfig config;
        config.entityId = kReaderId;
        config.qos.reliability = disc::ReliabilityKind::Reliable;
        config.applicationAcknowledgment = true;
        config.appAckResponseKeep = c.keep;
        auto reader = createReader(host, config, &listener);
        ASSERT_NE(nullptr, reader);
        reader->matchWriter(kWriter, {writerLocator()}, true);
        listener.reader = reader.get();
        reader->onHeartbeat(from(kVendorIdOwn), heartbeat(kReaderId, 0, 1));
        for (SequenceNumber sn = 1; sn <= 2; ++sn) {
            deliver(*reader, sn, kReaderId);
        }
        const uint8_t first = 0x51;
        ASSERT_TRUE(reader->respondByApplication(&kWriter, 1, 1, &first, 1));
        reader->acknowledgeByApplication(kWriter, 1, 1);
        reader->sendApplicationAcknowledgments();
        auto acks = host.appAcks();
        ASSERT_FALSE(acks.empty());
        ASSERT_EQ(1u, acks.back().responses.size());
        EXPECT_EQ((std::vector<uint8_t>{first}), acks.back().responses[0].data);

        const auto carried = [&] {
            std::vector<std::vector<uint8_t>> data;
            const auto sent = host.appAcks();
            for (const AppAckResponse &r : sent.back().responses) {
                data.push_back(r.data);
            }
            return data;
        };
        // The second response goes with the answer to a heartbeat before its change is
        // acknowledged, and again with the acknowledgment: only that one starts its time.
        const uint8_t second = 0x52;
        ASSERT_TRUE(reader->respondByApplication(&kWriter, 2, 2, &second, 1));
        const std::size_t before = host.appAcks().size();
        reader->onHeartbeat(from(kVendorIdOwn), heartbeat(kReaderId, 2, 2));
        ASSERT_GT(host.appAcks().size(), before);
        reader->acknowledgeByApplication(kWriter, 2, 2);
        reader->sendApplicationAcknowledgments();
        if (c.repeated) {
            EXPECT_EQ((std::vector<std::vector<uint8_t>>{{first}, {second}}), carried());
        } else {
            EXPECT_EQ((std::vector<std::vector<uint8_t>>{{second}}), carried());
        }
        reader->onHeartbeat(from(kVendorIdOwn), heartbeat(kReaderId, 2, 3));
        if (c.repeated) {
            EXPECT_EQ((std::vector<std::vector<uint8_t>>{{first}, {second}}), carried());
        } else {
            EXPECT_TRUE(carried().empty());
        }
        reader->close();
    }
}

namespace {

// Counts what a parse hands over.
class Counting : public SubmessageVisitor {
public:
    void onAppAck(const ReceiveContext &, const AppAckSubmessage &m) override { acks.push_back(m); }
    std::vector<AppAckSubmessage> acks;
};

std::vector<uint8_t> appAckMessage(const std::vector<AppAckResponse> *responses)
{
    MessageBuilder b(kReaderPrefix);
    b.appAck(kReaderId, kWriter.entityId, 3, {{5, 6}}, 1, responses);
    return b.bytes();
}

}  // namespace

// An APP_ACK without responses is what a reader that knows none sends; responses that break
// their bounds make the submessage malformed, and it is dropped.
TEST(AppAckResponse, TheWireFormRoundTripsAndRefusesBrokenResponses)
{
    {
        Counting seen;
        const auto bytes = appAckMessage(nullptr);
        parseMessage(bytes.data(), bytes.size(), seen);
        ASSERT_EQ(1u, seen.acks.size());
        EXPECT_TRUE(seen.acks[0].responses.empty());
        EXPECT_EQ(3, seen.acks[0].base);
    }
    const std::vector<AppAckResponse> responses = {{4, 4, {1, 2, 3, 4, 5}}, {5, 6, {}}};
    const auto good = appAckMessage(&responses);
    {
        Counting seen;
        parseMessage(good.data(), good.size(), seen);
        ASSERT_EQ(1u, seen.acks.size());
        ASSERT_EQ(2u, seen.acks[0].responses.size());
        EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4, 5}), seen.acks[0].responses[0].data);
        EXPECT_EQ(6, seen.acks[0].responses[1].last);
    }
    // Offsets in the message: header 20, submessage header 4, ids 8, base 8, count 4, ranges
    // 4 + 16, then the number of responses and the first response (range 16, length 4).
    const std::size_t responsesAt = 20 + 4 + 8 + 8 + 4 + 4 + 16;
    struct Broken {
        const char *what;
        std::size_t offset;
        uint32_t value;
    };
    const Broken broken[] = {
        {"too many responses", responsesAt, static_cast<uint32_t>(kAppAckMaxResponses + 1)},
        {"length beyond the submessage", responsesAt + 4 + 16, 4096},
        {"length beyond the bound", responsesAt + 4 + 16, static_cast<uint32_t>(kAppAckMaxResponseLength + 1)},
        {"range upside down", responsesAt + 4 + 8 + 4, 1},  // last's low word: 1 < first 4
    };
    for (const Broken &b : broken) {
        auto bytes = good;
        std::memcpy(bytes.data() + b.offset, &b.value, 4);  // the builder writes little-endian
        Counting seen;
        parseMessage(bytes.data(), bytes.size(), seen);
        EXPECT_TRUE(seen.acks.empty()) << b.what;
    }
}

namespace {

const Guid kAckingReader{kReaderPrefix, kReaderId};

WriterConfig applicationAcknowledgedWriter()
{
    WriterConfig config;
    config.entityId = kWriter.entityId;
    config.qos.reliability = disc::ReliabilityKind::Reliable;
    config.qos.history = disc::HistoryKind::KeepAll;
    config.heartbeatPeriod = 3600000ms;  // no periodic heartbeat during the test
    config.applicationAcknowledgment = true;
    return config;
}

AppAckSubmessage appAck(SequenceNumber base, uint32_t count)
{
    AppAckSubmessage m;
    m.readerId = kReaderId;
    m.writerId = kWriter.entityId;
    m.base = base;
    m.count = count;
    return m;
}

}  // namespace

// A reader that announced application acknowledgment owes it from the match on: its protocol
// acknowledgment alone neither ends a wait nor makes a sample acknowledged by application. One
// that announced nothing (another vendor's) counts as acknowledging by application only once its
// first application acknowledgment arrives; from then on both wait for its application alike.
TEST(WriterAppAck, AReaderThatAnnouncedItOwesItsApplicationsAcknowledgmentFromTheMatchOn)
{
    for (bool announced : {true, false}) {
        SCOPED_TRACE(announced ? "announced" : "not announced");
        RecordingHost host;
        auto writer = createWriter(host, applicationAcknowledgedWriter());
        ASSERT_NE(nullptr, writer);
        writer->matchReader(kAckingReader, {writerLocator()}, true, announced);
        for (uint8_t n = 1; n <= 3; ++n) {
            const uint8_t payload[8] = {0, 1, 0, 0, n, 0, 0, 0};
            ASSERT_EQ(VOX_RETCODE_OK, writer->write(payload, sizeof payload, nullptr, ChangeKind::Alive,
                                                    VOXNtpTime{1, 0}, 1s));
        }
        AckNackSubmessage received;
        received.readerId = kReaderId;
        received.writerId = kWriter.entityId;
        received.readerSnState.base = 4;
        received.count = 1;
        writer->onAckNack(kAckingReader, received);
        EXPECT_EQ(!announced, writer->isApplicationAcknowledged(1));
        EXPECT_EQ(!announced, writer->waitForAcknowledgments(20ms));

        writer->onAppAck(kAckingReader, appAck(3, 1));  // 1 and 2
        EXPECT_TRUE(writer->isApplicationAcknowledged(2));
        EXPECT_FALSE(writer->isApplicationAcknowledged(3));
        EXPECT_FALSE(writer->waitForAcknowledgments(20ms));
        writer->onAppAck(kAckingReader, appAck(4, 2));
        EXPECT_TRUE(writer->isApplicationAcknowledged(3));
        EXPECT_TRUE(writer->waitForAcknowledgments(20ms));
        writer->close();
    }
}

// Only a reliable reader acknowledges by application: a best-effort one that announced it is
// waited for by nobody.
TEST(WriterAppAck, ABestEffortReaderOwesNoApplicationAcknowledgment)
{
    RecordingHost host;
    auto writer = createWriter(host, applicationAcknowledgedWriter());
    ASSERT_NE(nullptr, writer);
    writer->matchReader(kAckingReader, {writerLocator()}, false, true);
    const uint8_t payload[8] = {0, 1, 0, 0, 1, 0, 0, 0};
    ASSERT_EQ(VOX_RETCODE_OK,
              writer->write(payload, sizeof payload, nullptr, ChangeKind::Alive, VOXNtpTime{1, 0}, 1s));
    EXPECT_TRUE(writer->isApplicationAcknowledged(1));
    EXPECT_TRUE(writer->waitForAcknowledgments(20ms));
    writer->close();
}

// Until it measured the round trip of a repair, a reader assumes the configured one: a change it
// asked for is not named again in its answers within about three of them. Two heartbeats 100 ms
// apart announce a change the reader lacks: with the engine's own estimate (10 ms) the second
// answer names it again; with a round trip of one second it does not (100 ms may stretch tenfold
// on a loaded machine and still hold). Before, round_trip_time was read by nothing.
TEST(RepairRequests, AChangeAskedForIsNotAskedAgainWithinTheConfiguredRoundTrip)
{
    struct Case {
        const char *name;
        std::chrono::nanoseconds roundTrip;
        std::size_t namings;
    };
    for (const Case &c : {Case{"engine estimate", 0ns, 2}, Case{"one second", 1s, 1}}) {
        SCOPED_TRACE(c.name);
        RecordingHost host;
        Holding listener;
        auto reader = transientLocalReader(host, &listener, false, c.roundTrip);
        ASSERT_NE(nullptr, reader);
        reader->onHeartbeat(from(kVendorIdOwn), heartbeat(kReaderId, 1, 1));
        std::this_thread::sleep_for(100ms);
        reader->onHeartbeat(from(kVendorIdOwn), heartbeat(kReaderId, 1, 2));
        std::size_t namings = 0;
        for (const AckNackSubmessage &m : host.ackNacks()) {
            namings += m.readerSnState.contains(1) ? 1 : 0;
        }
        EXPECT_EQ(namings, c.namings);
        reader->close();
    }
}
