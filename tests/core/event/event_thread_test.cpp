#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "event/event_thread.h"
#include "test_support.h"

using namespace vox::event;
using namespace std::chrono_literals;

namespace {

// Moves the engine clock forward by `by` and returns once the event thread has run everything
// that became due: a marker scheduled at the new time runs after all of it (events run in time
// order, and in scheduling order at equal times).
void advanceAndSettle(EventThread &events, Clock::duration by)
{
    Clock::advance(by);
    std::promise<void> reached;
    events.schedule(Clock::now(), [&] {
        reached.set_value();
        return EventThread::kDone;
    });
    ASSERT_EQ(std::future_status::ready, reached.get_future().wait_for(10s));
}

}  // namespace

TEST(EventThread, RunsInTimeOrderAndRepeats)
{
    EventThread events("test");
    std::mutex mutex;
    std::vector<int> order;
    std::promise<void> finished;
    const auto now = Clock::now();
    events.schedule(now + 30ms, [&] {
        std::lock_guard<std::mutex> lock(mutex);
        order.push_back(2);
        return EventThread::kDone;
    });
    events.schedule(now + 10ms, [&] {
        std::lock_guard<std::mutex> lock(mutex);
        order.push_back(1);
        return EventThread::kDone;
    });
    int runs = 0;
    events.schedule(now + 50ms, [&]() -> Clock::time_point {
        std::lock_guard<std::mutex> lock(mutex);
        order.push_back(3);
        if (++runs == 3) {
            finished.set_value();
            return EventThread::kDone;
        }
        return Clock::now() + 5ms;
    });
    ASSERT_EQ(std::future_status::ready, finished.get_future().wait_for(30s));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ((std::vector<int>{1, 2, 3, 3, 3}), order);
}

TEST(EventThread, RescheduleAndCancel)
{
    EventThread events("test");
    std::atomic<int> fired{0};
    const uint64_t late = events.schedule(Clock::now() + 1h, [&] {
        fired.fetch_add(1);
        return EventThread::kDone;
    });
    const uint64_t never = events.schedule(Clock::now() + 20ms, [&] {
        fired.fetch_add(100);
        return EventThread::kDone;
    });
    events.cancel(never);
    ASSERT_TRUE(events.reschedule(late, Clock::now()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return fired.load() != 0; }));
    // Past both original times: the cancelled one does not run, the moved one not again.
    advanceAndSettle(events, 2h);
    EXPECT_EQ(1, fired.load());
    EXPECT_FALSE(events.reschedule(late, Clock::now()));  // done and gone
    events.cancel(12345);                                 // unknown: nothing happens
}

TEST(EventThread, CancelWaitsForTheRunningCallback)
{
    EventThread events("test");
    std::promise<void> started;
    std::atomic<bool> finished{false};
    const uint64_t id = events.schedule(Clock::now(), [&] {
        started.set_value();
        std::this_thread::sleep_for(50ms);
        finished.store(true);
        return Clock::now();  // would run again, but it is cancelled meanwhile
    });
    ASSERT_EQ(std::future_status::ready, started.get_future().wait_for(30s));
    events.cancel(id);
    EXPECT_TRUE(finished.load());
}

TEST(EventThread, CallbackCancelsItself)
{
    EventThread events("test");
    std::atomic<int> runs{0};
    std::atomic<uint64_t> id{0};
    std::promise<void> ran;
    id = events.schedule(Clock::now() + 5ms, [&] {
        events.cancel(id.load());
        if (runs.fetch_add(1) == 0) {
            ran.set_value();
        }
        return Clock::now();
    });
    ASSERT_EQ(std::future_status::ready, ran.get_future().wait_for(30s));
    advanceAndSettle(events, 1h);  // the time it asked for has passed
    EXPECT_EQ(1, runs.load());
}

// Timers run when the engine clock says so: a test lets an hour pass without waiting for it.
TEST(EventThread, AdvancingTheClockRunsWhatBecameDue)
{
    EventThread events("test");
    std::atomic<int> runs{0};
    const auto start = Clock::now();
    events.schedule(start + 1h, [&]() -> Clock::time_point {
        return runs.fetch_add(1) == 0 ? Clock::now() + 1h : EventThread::kDone;
    });
    advanceAndSettle(events, 30min);
    EXPECT_EQ(0, runs.load());
    advanceAndSettle(events, 30min);
    EXPECT_EQ(1, runs.load());
    advanceAndSettle(events, 1h);
    EXPECT_EQ(2, runs.load());
    advanceAndSettle(events, 10h);
    EXPECT_EQ(2, runs.load());  // done
    EXPECT_GE(Clock::now() - start, 12h);
}

/* Events due at once run inside one burst: the begin hook before the first, the end hook once
 * none is due any more; an event due later gets a burst of its own. */
TEST(EventThread, EventsDueAtOnceShareOneBurst)
{
    EventThread events("test");
    std::mutex mutex;
    std::vector<std::string> trace;
    const auto note = [&](std::string what) {
        std::lock_guard<std::mutex> lock(mutex);
        trace.push_back(std::move(what));
    };
    std::promise<void> ended;
    int ends = 0;
    events.setBurstHooks([&] { note("begin"); }, [&] {
        note("end");
        if (++ends == 2) {
            ended.set_value();
        }
    });
    /* Held back until all three are queued, so that the first two are due together. */
    std::promise<void> queued;
    auto queuedFuture = queued.get_future().share();
    const auto now = Clock::now();
    events.schedule(now, [&, queuedFuture] {
        queuedFuture.wait();
        note("a");
        return EventThread::kDone;
    });
    events.schedule(now, [&] {
        note("b");
        return EventThread::kDone;
    });
    events.schedule(now + 1s, [&] {
        note("c");
        return EventThread::kDone;
    });
    queued.set_value();
    ASSERT_EQ(std::future_status::ready, ended.get_future().wait_for(30s));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ((std::vector<std::string>{"begin", "a", "b", "end", "begin", "c", "end"}), trace);
}
