// The periodic heartbeat of a reliable writer that has nothing left to announce sleeps; a write
// or a newly matched reader wakes it, so that what they lose on the way is still repaired.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "netio/netio_udp.h"
#include "rtps/rtps_participant.h"
#include "rtps_loopback_config.h"
#include "rtps_sample_collector.h"
#include "test_support.h"

using namespace vox;
using namespace vox::rtps;
using namespace std::chrono_literals;

namespace {

constexpr auto kPeriod = 10ms;
const VOXNtpTime kNow{1000, 0};

std::vector<uint8_t> payloadFor(uint32_t value)
{
    std::vector<uint8_t> payload(8, 0);
    payload[1] = 0x01;  // CDR little endian
    std::memcpy(payload.data() + 4, &value, 4);
    return payload;
}

struct Case {
    const char *name;
    bool transientLocal;
    bool wakeByMatch;  // else by a write
};

class HeartbeatSleep : public ::testing::TestWithParam<Case> {};

TEST_P(HeartbeatSleep, WhatIsLostAfterTheSleepIsRepaired)
{
    const Case c = GetParam();
    testsupport::SampleCollector collector;
    auto a = Participant::create(testsupport::isolatedParticipantConfig());
    auto b = Participant::create(testsupport::isolatedParticipantConfig());
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    WriterConfig wc;
    wc.heartbeatPeriod = kPeriod;
    if (c.transientLocal) {
        wc.qos.durability = vox::disc::DurabilityKind::TransientLocal;
    }
    auto writer = a->createWriter(wc);
    auto reader = b->createReader(ReaderConfig{}, &collector);
    ASSERT_NE(nullptr, writer);
    ASSERT_NE(nullptr, reader);
    auto match = [&] {
        writer->matchReader(reader->guid(), b->defaultUnicastLocators(), true);
        reader->matchWriter(writer->guid(), a->defaultUnicastLocators(), true);
    };
    uint32_t expected = 1;
    if (c.wakeByMatch) {
        const auto payload = payloadFor(1);
        ASSERT_EQ(VOX_RETCODE_OK, writer->write(payload.data(), payload.size(), nullptr, ChangeKind::Alive, kNow, 1s));
    } else {
        match();
        const auto payload = payloadFor(1);
        ASSERT_EQ(VOX_RETCODE_OK, writer->write(payload.data(), payload.size(), nullptr, ChangeKind::Alive, kNow, 1s));
        ASSERT_TRUE(collector.waitFor(1, 10s));
        ASSERT_TRUE(writer->waitForAcknowledgments(10s));
        expected = 2;
    }
    /* Several periods with nothing to announce: the periodic heartbeat goes to sleep. */
    std::this_thread::sleep_for(5 * kPeriod);

    /* The writer's participant loses everything both ways while the wake-up happens: the data
     * or history and the heartbeat sent with it never arrive, nor does the reader's answer. */
    ASSERT_TRUE(netio::setUdpDropPermille(a->transports()[0], 1000));
    if (c.wakeByMatch) {
        match();
    } else {
        const auto payload = payloadFor(2);
        ASSERT_EQ(VOX_RETCODE_OK, writer->write(payload.data(), payload.size(), nullptr, ChangeKind::Alive, kNow, 1s));
    }
    std::this_thread::sleep_for(2 * kPeriod);
    ASSERT_TRUE(netio::setUdpDropPermille(a->transports()[0], 0));

    ASSERT_TRUE(collector.waitFor(expected, 20s)) << c.name;
    EXPECT_TRUE(writer->waitForAcknowledgments(20s)) << c.name;
    const auto samples = collector.samples();
    ASSERT_EQ(expected, samples.size());
    EXPECT_EQ(expected, samples.back().sn);
}

INSTANTIATE_TEST_SUITE_P(Wakes, HeartbeatSleep,
                         ::testing::Values(Case{"a write to a matched reader", false, false},
                                           Case{"a write of a transient-local writer", true, false},
                                           Case{"a transient-local writer matching a reader", true, true}),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             return std::string(info.param.transientLocal ? "TransientLocal" : "Volatile") +
                                    (info.param.wakeByMatch ? "Match" : "Write");
                         });

/* Counts the readers a writer made inactive. */
class Activity : public MatchListener {
public:
    void onReaderActivityChanged(const Guid & /*remote*/, bool active) override
    {
        (active ? reactivated : inactivated).fetch_add(1);
    }
    std::atomic<int> inactivated{0};
    std::atomic<int> reactivated{0};
};

/* A writer of one participant that matched a reliable reader of another, which does not know the
 * writer yet (its participant discovers the writer late): until learn(), the reader drops what
 * the writer sends and answers nothing. */
struct LateReader {
    explicit LateReader(WriterConfig wc)
    {
        wc.matchListener = &activity;
        a = Participant::create(testsupport::isolatedParticipantConfig());
        b = Participant::create(testsupport::isolatedParticipantConfig());
        if (a != nullptr && b != nullptr) {
            writer = a->createWriter(wc);
            reader = b->createReader(ReaderConfig{}, &collector);
        }
        if (writer != nullptr && reader != nullptr) {
            writer->matchReader(reader->guid(), b->defaultUnicastLocators(), true);
        }
    }
    bool ok() const { return writer != nullptr && reader != nullptr; }
    VOXReturnCode_t write(uint32_t value)
    {
        const auto payload = payloadFor(value);
        return writer->write(payload.data(), payload.size(), nullptr, ChangeKind::Alive, kNow, 1s);
    }
    void learn() { reader->matchWriter(writer->guid(), a->defaultUnicastLocators(), true); }

    testsupport::SampleCollector collector;
    Activity activity;
    std::unique_ptr<Participant> a;
    std::unique_ptr<Participant> b;
    std::shared_ptr<Writer> writer;
    std::shared_ptr<Reader> reader;
};

/* A reliable reader the writer matched before the reader learned of the writer leaves every
 * heartbeat unanswered and becomes inactive (what is written meanwhile is not kept for it). The
 * writer still tells it, less often, what there is: once the reader knows the writer it answers,
 * is active again and gets what follows. */
TEST(HeartbeatRetries, AReaderInactivatedBeforeItKnewTheWriterIsActiveAgainOnceItKnowsIt)
{
    WriterConfig wc;
    wc.heartbeatPeriod = 20ms;
    wc.protocol.maxHeartbeatRetries = 3;
    LateReader pair(wc);
    ASSERT_TRUE(pair.ok());
    ASSERT_EQ(VOX_RETCODE_OK, pair.write(1));
    ASSERT_TRUE(testsupport::waitUntil([&] { return pair.activity.inactivated.load() == 1; }, 20s));

    pair.learn();
    ASSERT_TRUE(testsupport::waitUntil([&] { return pair.activity.reactivated.load() == 1; }, 20s));
    ASSERT_EQ(VOX_RETCODE_OK, pair.write(2));
    EXPECT_TRUE(testsupport::waitUntil(
            [&] {
                const auto samples = pair.collector.samples();
                return !samples.empty() && samples.back().sn == 2;
            },
            20s));
}

/* Retries count periods of the configured heartbeat, not the engine's quicker heartbeats after
 * new data: a reader silent for less than its retries' worth of periods stays active while the
 * writer writes every few milliseconds. */
TEST(HeartbeatRetries, HeartbeatsAfterDataDoNotUseUpTheRetries)
{
    WriterConfig wc;
    wc.heartbeatPeriod = 2s;
    wc.protocol.maxHeartbeatRetries = 3;
    wc.protocol.heartbeatAfterData = 10ms;
    LateReader pair(wc);  // the reader never learns of the writer: it never answers
    ASSERT_TRUE(pair.ok());
    const auto heartbeatsBefore = pair.writer->statistics().heartbeatsSent;
    for (uint32_t i = 1; i <= 40; ++i) {
        ASSERT_EQ(VOX_RETCODE_OK, pair.write(i));
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_GT(pair.writer->statistics().heartbeatsSent - heartbeatsBefore, 4u) << "heartbeats after data";
    EXPECT_EQ(0, pair.activity.inactivated.load());
}

/* A volatile reliable reader that learns of a writer after the writer matched it and wrote says
 * so (an ACKNACK asking for nothing): the writer tells it at once what it sent, and the reader
 * asks for it, rather than after the writer's next heartbeat period (here longer than the wait). */
TEST(HeartbeatRetries, AVolatileReaderThatMatchedLateGetsWhatWasSentWithoutWaitingAPeriod)
{
    WriterConfig wc;
    wc.heartbeatPeriod = 60s;
    LateReader pair(wc);
    ASSERT_TRUE(pair.ok());
    ASSERT_EQ(VOX_RETCODE_OK, pair.write(1));
    std::this_thread::sleep_for(100ms);  // dropped: the reader does not know the writer yet
    pair.learn();
    ASSERT_TRUE(pair.collector.waitFor(1, 20s));
    EXPECT_EQ(1, pair.collector.samples().front().sn);
}

}  // namespace
