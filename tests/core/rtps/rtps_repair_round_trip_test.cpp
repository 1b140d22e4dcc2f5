// How a reliable reader times the round trip of its repairs, which paces its requests (a change
// or fragment asked for is named again only once its repair had that time to come): a change
// asked for whole whose repair arrives in fragments has arrived with its first fragment; the
// fragments still missing then are asked for, and timed, on their own.
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "rtps/rtps_endpoint.h"
#include "rtps/rtps_message.h"
#include "rtps_reader_test_host.h"
#include "rtps_sample_collector.h"

using namespace vox;
using namespace vox::rtps;
using namespace std::chrono_literals;

namespace {

using readertest::kReaderId;
using readertest::kReaderPrefix;
using readertest::fromWriter;
using readertest::kWriter;
using readertest::RecordingHost;
using readertest::writerLocator;

HeartbeatSubmessage heartbeat(SequenceNumber last, uint32_t count)
{
    HeartbeatSubmessage m;
    m.readerId = kReaderId;
    m.writerId = kWriter.entityId;
    m.firstSn = 1;
    m.lastSn = last;
    m.count = count;
    return m;
}

constexpr uint16_t kFragmentSize = 1024;
constexpr uint32_t kSampleSize = 2 * kFragmentSize;

/* Fragment n (1 or 2) of change sn, a sample of two fragments. */
void deliverFragment(ReaderEndpoint &reader, SequenceNumber sn, uint32_t n)
{
    static const std::vector<uint8_t> sample = [] {
        std::vector<uint8_t> bytes(kSampleSize, 0x5a);
        bytes[0] = 0;
        bytes[1] = 1;  // CDR little endian
        return bytes;
    }();
    DataFragSubmessage m;
    m.readerId = kReaderId;
    m.writerId = kWriter.entityId;
    m.writerSn = sn;
    m.fragmentStartingNum = n;
    m.fragmentsInSubmessage = 1;
    m.fragmentSize = kFragmentSize;
    m.sampleSize = kSampleSize;
    m.payload = sample.data() + std::size_t{n - 1} * kFragmentSize;
    m.payloadSize = kFragmentSize;
    reader.onDataFrag(fromWriter(), m);
}

/* How many of the reader's ACKNACKs named change sn. */
std::size_t namings(RecordingHost &host, SequenceNumber sn)
{
    std::size_t n = 0;
    for (const AckNackSubmessage &m : host.ackNacks()) {
        n += m.readerSnState.contains(sn) ? 1 : 0;
    }
    return n;
}

}  // namespace

// Change 1 is asked for whole; the first of its two fragments comes at once, the second only a
// second later, after the reader asked for it again. Its round trips were short: the first
// fragment came right after the ACKNACK, the second right after the NACK_FRAG. Before, the
// sample's completion was timed from the ACKNACK a second before, the reader took its round trip
// for about a second and named a change it lacked again only once a second (at 10 % frame loss,
// a reader catching up with a writer that had written on before it matched went on at about a
// sample per second). Heartbeats every 10 ms then announce change 2: with round trips of
// milliseconds the reader names it again within a few of them (up to 700 ms allowed), and within
// a second it did not before.
TEST(RepairRoundTrip, AChangeRepairedInFragmentsIsTimedByItsFragments)
{
    RecordingHost host;
    testsupport::SampleCollector listener;
    ReaderConfig config;
    config.entityId = kReaderId;
    config.qos.reliability = disc::ReliabilityKind::Reliable;
    auto reader = createReader(host, config, &listener);
    ASSERT_NE(nullptr, reader);
    reader->matchWriter(kWriter, {writerLocator()}, true);

    uint32_t count = 0;
    reader->onHeartbeat(fromWriter(), heartbeat(1, ++count));
    ASSERT_EQ(namings(host, 1), 1u);
    deliverFragment(*reader, 1, 1);
    reader->onHeartbeat(fromWriter(), heartbeat(1, ++count));  // draws a NACK_FRAG for fragment 2
    std::this_thread::sleep_for(1s);
    reader->onHeartbeat(fromWriter(), heartbeat(1, ++count));  // asks for fragment 2 again
    deliverFragment(*reader, 1, 2);
    ASSERT_TRUE(listener.waitFor(1, 5000ms));

    reader->onHeartbeat(fromWriter(), heartbeat(2, ++count));
    ASSERT_EQ(namings(host, 2), 1u);
    const auto deadline = std::chrono::steady_clock::now() + 700ms;
    while (namings(host, 2) < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
        reader->onHeartbeat(fromWriter(), heartbeat(2, ++count));
    }
    EXPECT_GE(namings(host, 2), 2u) << "change 2 was not asked for again within 700 ms";
    reader->close();
}
