/* A reliable keep-all writer matched with a reader of the same participant that takes one sample
 * and then refuses every other (its history is full and the application takes nothing): the
 * heartbeats and repairs that ask it again, with a 3 s period and the engine clock driven. */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "event/event_clock.h"
#include "osapi/osapi_time.h"
#include "rtps/rtps_participant.h"
#include "rtps_loopback_config.h"
#include "test_support.h"

using namespace vox;
using namespace vox::rtps;
using namespace std::chrono_literals;

namespace stalled_reader_test {

/* Holds one sample: refuses every later one. */
class FullAfterOne : public ReaderListener {
public:
    void onSample(const Sample &) override {}
    bool offerSample(const Sample &) override
    {
        if (taken.load() >= 1) {
            refused.fetch_add(1);
            return false;
        }
        taken.fetch_add(1);
        return true;
    }
    std::atomic<int> taken{0};
    std::atomic<int> refused{0};
};

}  // namespace stalled_reader_test

/* The reader asks for what it refused at each heartbeat and takes none of it: an exchange that
 * makes no progress goes at the writer's period, not at the quicker pace of a reader catching up
 * through repairs (which it used to keep up, a heartbeat and a repair every 100 ms). */
TEST(StalledReader, AReaderThatTakesNothingMoreIsHeartbeatAtTheWritersPeriod)
{
    auto participant = Participant::create(testsupport::isolatedParticipantConfig());
    ASSERT_NE(nullptr, participant);
    stalled_reader_test::FullAfterOne listener;
    ReaderConfig rc;
    rc.topicName = "Stalled";
    rc.typeName = "StalledType";
    rc.qos.reliability = disc::ReliabilityKind::Reliable;
    rc.qos.history = disc::HistoryKind::KeepAll;
    auto reader = participant->createReader(rc, &listener);
    ASSERT_NE(nullptr, reader);
    WriterConfig wc;
    wc.topicName = "Stalled";
    wc.typeName = "StalledType";
    wc.qos.reliability = disc::ReliabilityKind::Reliable;
    wc.qos.history = disc::HistoryKind::KeepAll;
    wc.heartbeatPeriod = 3000ms;
    wc.protocol.heartbeatAfterData = 100ms;
    auto writer = participant->createWriter(wc);
    ASSERT_NE(nullptr, writer);
    const uint8_t payload[4] = {1, 2, 3, 4};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(VOX_RETCODE_OK, writer->write(payload, sizeof payload, nullptr, ChangeKind::Alive,
                                                osapi::wallClockNow(), 0ms));
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return listener.taken.load() == 1 && listener.refused.load() >= 1; }, 10s));

    /* The engine clock moves 100 ms at a time, each step given time to run. A reader that took
     * a change a moment ago may be catching up: a few quicker heartbeats find that it does not,
     * within the first second. */
    const auto pass = [&](int steps) {
        for (int step = 0; step < steps; ++step) {
            event::Clock::advance(100ms);
            std::this_thread::sleep_for(5ms);
        }
        std::this_thread::sleep_for(100ms);
    };
    pass(10);
    /* Then six seconds, two periods: each period's heartbeat, the request it draws, the repair
     * and the heartbeat that follows it (one more of each for a step a loaded machine runs
     * late); never the 60 of an exchange every 100 ms. */
    const WriterStatistics before = writer->statistics();
    pass(60);
    const WriterStatistics after = writer->statistics();
    EXPECT_LE(after.heartbeatsSent - before.heartbeatsSent, 6u);
    EXPECT_LE(after.repairsSent - before.repairsSent, 6u);
    EXPECT_EQ(1, listener.taken.load());
    participant->deleteWriter(writer->guid().entityId);
    participant->deleteReader(reader->guid().entityId);
}
