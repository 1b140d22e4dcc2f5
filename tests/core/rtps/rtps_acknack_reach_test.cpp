// How far a reliable reader's ACKNACK reports: its set reaches the last change the writer
// announced (at most 256 changes past its base), so the writer learns which changes after a lost
// one have arrived and how much of what it sent may still sit in the reader's socket.
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "event/event_thread.h"
#include "rtps/rtps_endpoint.h"
#include "rtps/rtps_message.h"
#include "rtps_reader_test_host.h"

using namespace vox;
using namespace vox::rtps;

namespace {

using readertest::kReaderId;
using readertest::kReaderPrefix;
using readertest::fromWriter;
using readertest::kWriter;
using readertest::RecordingHost;

class Ignoring : public ReaderListener {
public:
    void onSample(const Sample &) override {}
};

void heartbeat(ReaderEndpoint &reader, SequenceNumber last, uint32_t count)
{
    HeartbeatSubmessage m;
    m.writerId = kWriter.entityId;
    m.firstSn = 1;
    m.lastSn = last;
    m.count = count;
    reader.onHeartbeat(fromWriter(), m);
}

void deliver(ReaderEndpoint &reader, SequenceNumber sn)
{
    static const uint8_t payload[8] = {0, 1, 0, 0, 7, 0, 0, 0};
    DataSubmessage m;
    m.writerId = kWriter.entityId;
    m.writerSn = sn;
    m.hasData = true;
    m.payload = payload;
    m.payloadSize = sizeof payload;
    reader.onData(fromWriter(), m);
}

struct Reach {
    const char *name;
    SequenceNumber last;       // the writer's last change; every one after the first arrives
    uint32_t expectedNumBits;  // the set's length in the answer
};

class AckNackReach : public ::testing::TestWithParam<Reach> {};

TEST_P(AckNackReach, TheSetReachesTheLastChangeAnnounced)
{
    const Reach &c = GetParam();
    RecordingHost host;
    Ignoring listener;
    ReaderConfig config;
    config.entityId = kReaderId;
    config.qos.reliability = disc::ReliabilityKind::Reliable;
    auto reader = createReader(host, config, &listener);
    ASSERT_NE(nullptr, reader);
    netio::Locator locator;
    locator.kind = netio::kLocatorKindUdpv4;
    locator.port = 7411;
    locator.address[15] = 1;
    reader->matchWriter(kWriter, {locator}, true);
    heartbeat(*reader, 1, 1);  // the first change is lost on the way
    for (SequenceNumber sn = 2; sn <= c.last; ++sn) {
        deliver(*reader, sn);
    }
    heartbeat(*reader, c.last, 2);
    const std::vector<AckNackSubmessage> answers = host.ackNacks();
    ASSERT_FALSE(answers.empty());
    const SequenceNumberSet &state = answers.back().readerSnState;
    EXPECT_EQ(1, state.base);
    // The first change may be named again or left out while its request is on its way; every
    // later one arrived and is not named.
    EXPECT_EQ(c.expectedNumBits, state.numBits);
    for (SequenceNumber sn = 2; sn < state.base + static_cast<SequenceNumber>(state.numBits); ++sn) {
        EXPECT_FALSE(state.contains(sn)) << sn;
    }
    reader->close();
}

INSTANTIATE_TEST_SUITE_P(Reaches, AckNackReach,
                         ::testing::Values(Reach{"TenChanges", 10, 10},
                                           Reach{"BeyondOneSet", 300, SequenceNumberSet::kMaxBits}),
                         [](const ::testing::TestParamInfo<Reach> &info) { return std::string(info.param.name); });

}  // namespace
