// Conditions: a wait gives the exclusive area up completely and takes it back at the same depth.
#include <atomic>
#include <chrono>
#include <latch>
#include <thread>

#include "test_support.h"
#include "zizo/zizo_area_levels.h"
#include "zizo/zizo_condition.h"
#include "zizo/zizo_worker.h"

namespace {

using testsupport::HeapCheckedTest;
using testsupport::LogCapture;

// Tests that a condition wait hands an exclusive area to other threads while it sleeps and holds
// it again, at the same depth, when it returns. The main thread waits through worker_, while
// helper threads obtain their own workers from the same factory and compete for ea_. The flag that
// the predicate reads is changed only inside that area, which orders the setter and the waiter.
// The condition is deleted before the factory, which also supplied the worker and the area.
class ConditionTest : public HeapCheckedTest {
protected:
    void SetUp() override
    {
        HeapCheckedTest::SetUp();
        factory_ = ZIZOWorkerFactory_newWithProperty(nullptr, "condition-test");
        ASSERT_NE(nullptr, factory_);
        worker_ = ZIZOWorkerFactory_createWorker(factory_, "waiter");
        ea_ = ZIZOWorkerFactory_createExclusiveAreaEx(factory_, ZIZO_EA_LEVEL_WAITSET, ZIZO_EA_NAME_WAITSET);
        condition_ = ZIZOCondition_new();
        ASSERT_NE(nullptr, condition_);
    }

    void TearDown() override
    {
        ZIZOCondition_delete(condition_);
        ZIZOWorkerFactory_delete(factory_);
        HeapCheckedTest::TearDown();
    }

    ZIZOWorkerFactory *factory_ = nullptr;
    ZIZOWorker *worker_ = nullptr;
    ZIZOExclusiveArea *ea_ = nullptr;
    ZIZOCondition *condition_ = nullptr;
};

// The state waited for: flagIsSet gets a pointer to it as its parameter.
struct Flag {
    bool value = false;  // written and read inside the area only
    // Counts the predicate calls, so that a test can see the wait really asked.
    int checks = 0;
};

// A nonzero result ends the wait with OK.
int flagIsSet(void *param)
{
    auto *flag = static_cast<Flag *>(param);
    ++flag->checks;
    return flag->value ? 1 : 0;
}

// The area is entered twice, so a wait that gave up only one level would keep the setter out until
// the timeout.
TEST_F(ConditionTest, WaitReleasesTheAreaAndRestoresItsDepth)
{
    ASSERT_TRUE(ZIZOWorker_enterExclusiveArea(worker_, nullptr, ea_));
    ASSERT_TRUE(ZIZOWorker_enterExclusiveArea(worker_, nullptr, ea_));
    Flag flag;
    // The area is already held when this thread starts, so the flag cannot be set, nor the signal
    // sent, before the wait lets go.
    std::thread setter([&] {
        ZIZOWorker *worker = ZIZOWorkerFactory_createWorkerPerThread(factory_, "setter");
        // Entering succeeds only once the waiter has given the area up completely.
        ASSERT_TRUE(ZIZOWorker_enterExclusiveArea(worker, nullptr, ea_));
        flag.value = true;
        ZIZOCondition_signal(condition_);
        ASSERT_TRUE(ZIZOWorker_leaveExclusiveArea(worker, nullptr, ea_));
    });
    // An upper bound for a failing run only; normally the signal ends the wait long before.
    const VOXNtpTime timeout = {30, 0};
    EXPECT_EQ(ZIZO_CONDITION_WAIT_OK,
              ZIZOCondition_wait(condition_, ea_, &timeout, flagIsSet, &flag, worker_));
    EXPECT_TRUE(flag.value);
    setter.join();

    // Back at depth two: leaving twice works, a third time does not.
    EXPECT_TRUE(ZIZOWorker_leaveExclusiveArea(worker_, nullptr, ea_));
    EXPECT_TRUE(ZIZOWorker_leaveExclusiveArea(worker_, nullptr, ea_));
    LogCapture log;
    EXPECT_FALSE(ZIZOWorker_leaveExclusiveArea(worker_, nullptr, ea_));
}

// A wait that runs out of time must still return with the area held.
TEST_F(ConditionTest, TimeoutKeepsTheAreaHeldAndOthersOut)
{
    ASSERT_TRUE(ZIZOWorker_enterExclusiveArea(worker_, nullptr, ea_));
    Flag flag;
    const VOXNtpTime timeout = {0, 0x20000000u};  // 1/8 s
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ZIZO_CONDITION_WAIT_TIMEOUT,
              ZIZOCondition_wait(condition_, ea_, &timeout, flagIsSet, &flag, worker_));
    // The timeout is 125 ms; the check allows 5 ms less to leave room for clock differences.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(120));
    EXPECT_GE(flag.checks, 1);

    // Still held: another thread blocks until this one leaves.
    std::atomic<bool> entered{false};
    std::thread other([&] {
        ZIZOWorker *worker = ZIZOWorkerFactory_createWorkerPerThread(factory_, "other");
        EXPECT_TRUE(ZIZOWorker_enterExclusiveArea(worker, nullptr, ea_));
        entered = true;
        EXPECT_TRUE(ZIZOWorker_leaveExclusiveArea(worker, nullptr, ea_));
    });
    // Gives the other thread time to reach the area. If it starts late, the next check still
    // holds, because it cannot enter before the leave below.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(entered.load());
    EXPECT_TRUE(ZIZOWorker_leaveExclusiveArea(worker_, nullptr, ea_));
    other.join();
    EXPECT_TRUE(entered.load());
}

// The predicate is asked before any sleep, so a true one returns OK even without a time limit.
// Zero and negative timeouts return at once as timeouts, the latter also without a predicate.
TEST_F(ConditionTest, ReadyPredicateOrZeroTimeoutDoesNotSleep)
{
    ASSERT_TRUE(ZIZOWorker_enterExclusiveArea(worker_, nullptr, ea_));
    Flag flag;
    flag.value = true;
    EXPECT_EQ(ZIZO_CONDITION_WAIT_OK, ZIZOCondition_wait(condition_, ea_, nullptr, flagIsSet, &flag, worker_));
    flag.value = false;
    const VOXNtpTime zero = {0, 0};
    const VOXNtpTime negative = {-1, 0};
    EXPECT_EQ(ZIZO_CONDITION_WAIT_TIMEOUT, ZIZOCondition_wait(condition_, ea_, &zero, flagIsSet, &flag, worker_));
    EXPECT_EQ(ZIZO_CONDITION_WAIT_TIMEOUT,
              ZIZOCondition_wait(condition_, ea_, &negative, nullptr, nullptr, worker_));
    EXPECT_TRUE(ZIZOWorker_leaveExclusiveArea(worker_, nullptr, ea_));
}

// One broadcast has to release all three waiters, each with the worker of its own thread.
TEST_F(ConditionTest, BroadcastWakesEveryWaiter)
{
    constexpr int kWaiters = 3;
    Flag flag;
    std::atomic<int> waiting{0};
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i) {
        waiters.emplace_back([&] {
            ZIZOWorker *worker = ZIZOWorkerFactory_assertWorkerPerThread(factory_);
            ASSERT_TRUE(ZIZOWorker_enterExclusiveArea(worker, nullptr, ea_));
            // Counted while the area is held. Once the main thread sees 3 and gets into the area,
            // every waiter has given it up inside its wait.
            ++waiting;
            const VOXNtpTime timeout = {30, 0};
            EXPECT_EQ(ZIZO_CONDITION_WAIT_OK,
                      ZIZOCondition_wait(condition_, ea_, &timeout, flagIsSet, &flag, worker));
            ++woken;
            ASSERT_TRUE(ZIZOWorker_leaveExclusiveArea(worker, nullptr, ea_));
        });
    }
    // Set the flag once every waiter is inside; a waiter that arrives later sees it at once.
    for (int i = 0; i < 3000 && waiting.load() < kWaiters; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(ZIZOWorker_enterExclusiveArea(worker_, nullptr, ea_));
    flag.value = true;
    ZIZOCondition_broadcast(condition_);
    ASSERT_TRUE(ZIZOWorker_leaveExclusiveArea(worker_, nullptr, ea_));
    for (auto &waiter : waiters) {
        waiter.join();
    }
    EXPECT_EQ(kWaiters, woken.load());
}

// A wait is refused when a needed argument is null or the given worker does not hold the area.
TEST_F(ConditionTest, WaitingWithoutHoldingTheAreaIsAnError)
{
    LogCapture log;
    EXPECT_EQ(ZIZO_CONDITION_WAIT_ERROR, ZIZOCondition_wait(condition_, ea_, nullptr, nullptr, nullptr, worker_));
    EXPECT_EQ(ZIZO_CONDITION_WAIT_ERROR, ZIZOCondition_wait(nullptr, ea_, nullptr, nullptr, nullptr, worker_));
    EXPECT_EQ(ZIZO_CONDITION_WAIT_ERROR, ZIZOCondition_wait(condition_, nullptr, nullptr, nullptr, nullptr, worker_));
    EXPECT_EQ(ZIZO_CONDITION_WAIT_ERROR, ZIZOCondition_wait(condition_, ea_, nullptr, nullptr, nullptr, nullptr));
    // One message for each of the four refused calls.
    EXPECT_EQ(4u, log.count());

    // Held by this thread through another worker only: still refused for this worker.
    ZIZOWorker *other = ZIZOWorkerFactory_createWorker(factory_, "other");
    ASSERT_TRUE(ZIZOWorker_enterExclusiveArea(other, nullptr, ea_));
    EXPECT_EQ(ZIZO_CONDITION_WAIT_ERROR, ZIZOCondition_wait(condition_, ea_, nullptr, nullptr, nullptr, worker_));
    EXPECT_TRUE(ZIZOWorker_leaveExclusiveArea(other, nullptr, ea_));
    // These three accept null and do nothing.
    ZIZOCondition_signal(nullptr);
    ZIZOCondition_broadcast(nullptr);
    ZIZOCondition_delete(nullptr);
}

}  // namespace
