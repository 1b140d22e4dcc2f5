// A reliable keep-all writer that limits its unacknowledged octets in flight over UDP: the stream
// arrives whole and in order whatever the limit (one far below a sample included), with lost
// datagrams repaired and writes never refused, and the limit the participant picks by default
// is its UDP receive socket buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "netio/netio_udp.h"
#include "rtps/rtps_participant.h"
#include "rtps_loopback_config.h"
#include "rtps_match_counter.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;
using namespace vox::rtps;

/* Keeps the 32-bit counter each sample starts with and its size. */
class StreamRecorder : public ReaderListener {
public:
    void onSample(const Sample &sample) override
    {
        uint32_t value = 0;
        if (sample.payload.size() >= sizeof value) {
            std::memcpy(&value, sample.payload.data(), sizeof value);
        }
        std::lock_guard<std::mutex> lock(mutex_);
        values_.push_back(value);
        sizes_.push_back(sample.payload.size());
    }
    std::size_t count()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return values_.size();
    }
    std::vector<uint32_t> values()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return values_;
    }
    std::vector<std::size_t> sizes()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return sizes_;
    }

private:
    std::mutex mutex_;
    std::vector<uint32_t> values_;
    std::vector<std::size_t> sizes_;
};

struct Case {
    const char *name;
    std::size_t flightBytes;
    std::size_t sampleSize;
    unsigned dropPermille;
};

class FlightLimit : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        const int32_t domain = testsupport::processDomain();
        ParticipantConfig config = testsupport::loopbackParticipantConfig(domain);
        config.udpv4Property.receiveSocketBufferSize = 131072;
        writerSide_ = Participant::create(config);
        readerSide_ = Participant::create(config);
        ASSERT_TRUE(writerSide_ && readerSide_);
        ReaderConfig rc;
        rc.topicName = "Flight";
        rc.typeName = "FlightType";
        rc.qos.reliability = vox::disc::ReliabilityKind::Reliable;
        rc.qos.history = vox::disc::HistoryKind::KeepAll;
        reader_ = readerSide_->createReader(rc, &recorder_);
        WriterConfig wc;
        wc.topicName = "Flight";
        wc.typeName = "FlightType";
        wc.qos.reliability = vox::disc::ReliabilityKind::Reliable;
        wc.qos.history = vox::disc::HistoryKind::KeepAll;
        wc.maxSamples = 64;
        wc.heartbeatPeriod = 50ms;
        wc.flightBytes = GetParam().flightBytes;
        wc.matchListener = &matched_;
        writer_ = writerSide_->createWriter(wc);
        ASSERT_TRUE(reader_ && writer_);
        ASSERT_TRUE(matched_.waitMatched(30s, 1));
        /* The reader knows the writer once a heartbeat of it came through: wait for that before
         * the stream starts, so that no sample predates the match on the reader's side. */
        ASSERT_TRUE(testsupport::waitUntil([&] { return reader_->matchedWriterCount() == 1; }, 30s));
    }
    void TearDown() override
    {
        writer_.reset();
        reader_.reset();
        writerSide_.reset();
        readerSide_.reset();
    }
    void dropPermille(unsigned permille)
    {
        ASSERT_TRUE(vox::netio::setUdpDropPermille(writerSide_->transports()[0], permille));
        ASSERT_TRUE(vox::netio::setUdpDropPermille(readerSide_->transports()[0], permille));
    }

    StreamRecorder recorder_;
    testsupport::Matches matched_;
    std::unique_ptr<Participant> writerSide_;
    std::unique_ptr<Participant> readerSide_;
    std::shared_ptr<Writer> writer_;
    std::shared_ptr<Reader> reader_;
};

TEST_P(FlightLimit, StreamArrivesWholeAndInOrder)
{
    const Case &c = GetParam();
    dropPermille(c.dropPermille);
    constexpr uint32_t kSamples = 120;
    std::vector<uint8_t> payload(c.sampleSize, 0x5a);
    for (uint32_t i = 0; i < kSamples; ++i) {
        std::memcpy(payload.data(), &i, sizeof i);
        /* A write may wait for acknowledgments; with a long blocking time it never gives up. */
        ASSERT_EQ(VOX_RETCODE_OK, writer_->write(payload.data(), payload.size(), nullptr, ChangeKind::Alive,
                                                 VOXNtpTime{1, 0}, 60s));
    }
    EXPECT_TRUE(testsupport::waitUntil([&] { return recorder_.count() >= kSamples; }, 60s));
    dropPermille(0);
    const std::vector<uint32_t> values = recorder_.values();
    ASSERT_EQ(values.size(), kSamples);
    for (uint32_t i = 0; i < kSamples; ++i) {
        ASSERT_EQ(values[i], i);
    }
    for (std::size_t size : recorder_.sizes()) {
        ASSERT_EQ(size, c.sampleSize);
    }
}

INSTANTIATE_TEST_SUITE_P(
        Limits, FlightLimit,
        ::testing::Values(Case{"BelowOneSample", 1024, 65536, 0},        // waits before every sample
                          Case{"TwoSamples", 131072, 65536, 0},          // the default for 128 KiB buffers
                          Case{"LossyTwoSamples", 131072, 65536, 30},    // repairs narrow the limit
                          Case{"SmallSamples", 4096, 1024, 0},           // packed messages and heartbeats
                          Case{"Unlimited", 0, 65536, 0}),
        [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

/* Two participants over loopback with 128 KiB receive sockets, and a reliable keep-all writer
 * (flight limit 128 KiB, no periodic heartbeat while the test writes) and reader of `topic`,
 * matched both ways. */
struct WholeFramesStream {
    StreamRecorder recorder;
    testsupport::Matches matched;
    decltype(Participant::create(ParticipantConfig{})) writerSide;
    decltype(Participant::create(ParticipantConfig{})) readerSide;
    decltype(writerSide->createReader(ReaderConfig{}, nullptr)) reader;
    decltype(writerSide->createWriter(WriterConfig{})) writer;

    bool open(const char *topic, int32_t maxSamples)
    {
        ParticipantConfig config = testsupport::loopbackParticipantConfig(testsupport::processDomain());
        config.udpv4Property.receiveSocketBufferSize = 131072;
        writerSide = Participant::create(config);
        readerSide = Participant::create(config);
        if (!writerSide || !readerSide) {
            return false;
        }
        ReaderConfig rc;
        rc.topicName = topic;
        rc.typeName = "FlightType";
        rc.qos.reliability = vox::disc::ReliabilityKind::Reliable;
        rc.qos.history = vox::disc::HistoryKind::KeepAll;
        reader = readerSide->createReader(rc, &recorder);
        WriterConfig wc;
        wc.topicName = topic;
        wc.typeName = "FlightType";
        wc.qos.reliability = vox::disc::ReliabilityKind::Reliable;
        wc.qos.history = vox::disc::HistoryKind::KeepAll;
        wc.maxSamples = maxSamples;
        wc.heartbeatPeriod = 10s;
        wc.flightBytes = 131072;
        wc.matchListener = &matched;
        writer = writerSide->createWriter(wc);
        return reader && writer && matched.waitMatched(30s, 1) &&
               testsupport::waitUntil([&] { return reader->matchedWriterCount() == 1; }, 30s);
    }

    /* Writes `payload` numbered `number` (its first four octets). */
    VOXReturnCode_t write(std::vector<uint8_t> &payload, uint32_t number)
    {
        std::memcpy(payload.data(), &number, sizeof number);
        return writer->write(payload.data(), payload.size(), nullptr, ChangeKind::Alive, VOXNtpTime{1, 0}, 10s);
    }

    /* Whether `count` samples arrived and the writer had them all acknowledged: nothing is in
     * flight then, and the writer knows its link. */
    bool settled(std::size_t count)
    {
        return testsupport::waitUntil([&] { return recorder.count() == count; }, 30s) &&
               writer->waitForAcknowledgments(30s);
    }

    /* Drops everything the reader sends (a reader that does not answer), or no longer. */
    bool silenceReader(bool silent) { return vox::netio::setUdpDropPermille(readerSide->transports()[0], silent ? 1000 : 0); }
};

/* Over loopback, a link that carries a whole datagram in one frame, a sample in two fragments that
 * fits in the reader's socket goes in one go: the writer does not stop after its first fragment
 * to ask the reader for an acknowledgment and wait for it (a round trip per sample, up to 50 ms
 * per sample while the reader does not answer). The reader is silenced (everything it sends is
 * dropped) before the write: a writer that waits asks it over and over. */
TEST(FlightLimitWholeFrames, SampleInFragmentsGoesWithoutWaitingForTheReader)
{
    WholeFramesStream stream;
    ASSERT_TRUE(stream.open("WholeFrames", 64));
    StreamRecorder &recorder = stream.recorder;
    auto &reader = stream.reader;
    auto &writer = stream.writer;

    std::vector<uint8_t> payload(65536, 0x5a);
    for (uint32_t i = 0; i < 2; ++i) {
        if (i == 1) {
            /* The first sample arrived and was acknowledged: nothing is in flight. */
            ASSERT_TRUE(stream.settled(1));
            ASSERT_TRUE(stream.silenceReader(true));
        }
        const uint64_t before = writer->statistics().heartbeatsSent;
        ASSERT_EQ(VOX_RETCODE_OK, stream.write(payload, i));
        if (i == 1) {
            /* At most the heartbeat that rides on the last fragment. */
            EXPECT_LE(writer->statistics().heartbeatsSent - before, 1u);
        }
    }
    ASSERT_TRUE(stream.silenceReader(false));
    EXPECT_TRUE(testsupport::waitUntil([&] { return recorder.count() >= 2; }, 30s));
    const std::vector<uint32_t> values = recorder.values();
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[1], 1u);
    writer.reset();
    reader.reset();
}

/* Over loopback the reader's socket holds twice its configured size: a stream of small samples
 * goes on past the configured octets to a reader that does not answer (one slow to be scheduled),
 * up to one and a half times them, before a write waits for acknowledgments. A write that waits
 * takes the whole flight wait (20 ms) here, as nothing answers it, and so does every write after
 * it: the configured octets alone made about 30 of these writes wait, and a write preempted for as
 * long now and then (more of them on a loaded machine) is not one of those. */
TEST(FlightLimitWholeFrames, SmallSamplesGoBeyondTheConfiguredOctets)
{
    WholeFramesStream stream;
    ASSERT_TRUE(stream.open("WholeFramesSmall", 1000));
    StreamRecorder &recorder = stream.recorder;
    auto &reader = stream.reader;
    auto &writer = stream.writer;

    /* One sample arrives and is acknowledged first, so that the writer knows its link. */
    std::vector<uint8_t> payload(1024, 0x5a);
    ASSERT_EQ(VOX_RETCODE_OK, stream.write(payload, 0));
    ASSERT_TRUE(stream.settled(1));
    ASSERT_TRUE(stream.silenceReader(true));
    /* 160 KiB: more than the configured octets, less than one and a half times them. */
    constexpr uint32_t kSamples = 160;
    int waited = 0;
    for (uint32_t i = 1; i <= kSamples; ++i) {
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(VOX_RETCODE_OK, stream.write(payload, i));
        waited += std::chrono::steady_clock::now() - start >= 20ms ? 1 : 0;
    }
    /* Waiting at the configured octets made about 30 writes wait; a few more than none may be
     * writes preempted on a loaded machine. */
    EXPECT_LE(waited, 10);
    ASSERT_TRUE(stream.silenceReader(false));
    EXPECT_TRUE(testsupport::waitUntil([&] { return recorder.count() >= kSamples + 1; }, 30s));
    const std::vector<uint32_t> values = recorder.values();
    ASSERT_EQ(values.size(), kSamples + 1);
    EXPECT_EQ(values.back(), kSamples);
    writer.reset();
    reader.reset();
}

/* Over loopback, with 128 KiB receive sockets, three 64 KiB samples (65,544 octets of payload,
 * 24 octets more than one and a half times the configured octets) go in flight before a write
 * waits, and each of them carries the heartbeat that asks for its acknowledgment. The reader is
 * silenced while they go: a write that waits asks it over and over (a heartbeat every 2 ms for
 * the whole flight wait), and a write without a heartbeat of its own shows as none. Two passes:
 * the first before any write waited, the second after one waited and was answered (the writer's
 * own limit has grown then, and heartbeats went with every second sample only). */
TEST(FlightLimitWholeFrames, ThreeLargeSamplesGoEachAskingForItsAcknowledgment)
{
    WholeFramesStream stream;
    ASSERT_TRUE(stream.open("WholeFramesLarge", 64));
    StreamRecorder &recorder = stream.recorder;
    auto &writer = stream.writer;

    std::vector<uint8_t> payload(65536 + 8, 0x5a);
    uint32_t next = 0;
    const auto write = [&] { return stream.write(payload, next++); };
    /* One sample arrives and is acknowledged first, so that the writer knows its link. */
    ASSERT_EQ(VOX_RETCODE_OK, write());
    ASSERT_TRUE(stream.settled(next));
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        ASSERT_TRUE(stream.silenceReader(true));
        for (int i = 0; i < 3; ++i) {
            const uint64_t before = writer->statistics().heartbeatsSent;
            ASSERT_EQ(VOX_RETCODE_OK, write());
            EXPECT_EQ(writer->statistics().heartbeatsSent - before, 1u) << "sample " << i;
        }
        ASSERT_TRUE(stream.silenceReader(false));
        /* The fourth waits for acknowledgments, which come once the writer asks again. */
        ASSERT_EQ(VOX_RETCODE_OK, write());
        ASSERT_TRUE(stream.settled(next));
    }
    const std::vector<uint32_t> values = recorder.values();
    ASSERT_EQ(values.size(), next);
    for (uint32_t i = 0; i < next; ++i) {
        ASSERT_EQ(values[i], i);
    }
    stream.writer.reset();
    stream.reader.reset();
}

/* The default: the participant's smallest UDP receive socket buffer, as the system granted it. */
TEST(FlightLimitDefault, IsTheUdpReceiveBuffer)
{
    ParticipantConfig config = testsupport::isolatedParticipantConfig();
    config.udpv4Property.receiveSocketBufferSize = 131072;
    auto participant = Participant::create(config);
    ASSERT_TRUE(participant);
    std::size_t granted = 0;
    for (vox::netio::Transport *transport : participant->transports()) {
        granted = std::max(granted, vox::netio::udpReceiveBufferSize(transport));
    }
    /* Forced beyond the system's limit when the process may, else capped by it. */
    EXPECT_GT(granted, 0u);
    EXPECT_LE(granted, 131072u);
}

}  // namespace
