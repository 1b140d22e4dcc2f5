// Semaphores, global locks and barriers with real threads.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "osapi/osapi_semaphore.h"
#include "test_support.h"

namespace {

using testsupport::HeapCheckedTest;

// Runs semaphores, mutexes, global locks and barriers under real threads. Timeouts steer most
// checks: a zero timeout asks whether a take would succeed right now, a null one waits without
// limit, and five seconds keeps a lost wake-up from hanging the run. Shared counters are read
// after the joins, so a wrong total points at the lock and not at the test. Ownership is probed
// from separate threads, because the holder itself could take a mutex again.
const VOXNtpTime kZero = {0, 0};
// 0.01 times 2^32 is 42949672.96, rounded up here, so the wait is never shorter than 10 ms.
const VOXNtpTime kTenMs = {0, 42949673};  // 10 ms in 2^-32 fractions
const VOXNtpTime kFiveSeconds = {5, 0};

class SemaphoreTest : public HeapCheckedTest {};

TEST_F(SemaphoreTest, CountingSemaphoreCarriesGivesAcrossThreads)
{
    VOXOsapiSemaphore *sem = VOXOsapiSemaphore_new(VOX_OSAPI_SEMAPHORE_KIND_COUNTING, nullptr);
    ASSERT_NE(nullptr, sem);
    EXPECT_EQ(VOX_OSAPI_SEMAPHORE_STATUS_TIMEOUT, VOXOsapiSemaphore_take(sem, &kZero));  // starts at 0

    constexpr int kProducers = 4;
    constexpr int kGivesEach = 50;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([sem] {
            for (int i = 0; i < kGivesEach; ++i) {
                ASSERT_EQ(VOX_OSAPI_SEMAPHORE_STATUS_OK, VOXOsapiSemaphore_give(sem));
            }
        });
    }
    int taken = 0;
    for (int i = 0; i < kProducers * kGivesEach; ++i) {
        // Counts successes instead of asserting, because leaving the function before the joins
        // would destroy running threads and end the process. All 200 gives (4 times 50) have to
        // arrive.
        if (VOXOsapiSemaphore_take(sem, &kFiveSeconds) == VOX_OSAPI_SEMAPHORE_STATUS_OK) {
            ++taken;
        }
    }
    for (auto &t : producers) {
        t.join();
    }
    EXPECT_EQ(kProducers * kGivesEach, taken);
    // Nothing may be left over: 200 gives were matched by 200 takes.
    EXPECT_EQ(VOX_OSAPI_SEMAPHORE_STATUS_TIMEOUT, VOXOsapiSemaphore_take(sem, &kZero));
    VOXOsapiSemaphore_delete(sem);
}

TEST_F(SemaphoreTest, TakeTimesOutAfterRoughlyTheTimeout)
{
    VOXOsapiSemaphore *sem = VOXOsapiSemaphore_new(VOX_OSAPI_SEMAPHORE_KIND_BINARY, nullptr);
    ASSERT_NE(nullptr, sem);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(VOX_OSAPI_SEMAPHORE_STATUS_TIMEOUT, VOXOsapiSemaphore_take(sem, &kTenMs));
    // Only the lower bound is tested, with a millisecond of slack, since a busy machine may wake
    // the thread much later.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(9));
    // A negative timeout counts as already expired; it is neither an error nor an endless wait.
    const VOXNtpTime negative = {-1, 0};
    EXPECT_EQ(VOX_OSAPI_SEMAPHORE_STATUS_TIMEOUT, VOXOsapiSemaphore_take(sem, &negative));
    VOXOsapiSemaphore_delete(sem);
}

TEST_F(SemaphoreTest, BinaryGivesDoNotAccumulateAndWakeAWaiter)
{
    VOXOsapiSemaphore *sem = VOXOsapiSemaphore_new(VOX_OSAPI_SEMAPHORE_KIND_BINARY, nullptr);
    ASSERT_NE(nullptr, sem);
    std::atomic<int> status{0};
    std::thread waiter([&] { status = VOXOsapiSemaphore_take(sem, nullptr); });  // waits without limit
    // The give may come before or after the waiter blocks. Both orders work, because a binary
    // semaphore remembers one give.
    EXPECT_EQ(VOX_OSAPI_SEMAPHORE_STATUS_OK, VOXOsapiSemaphore_give(sem));
    waiter.join();
    EXPECT_EQ(VOX_OSAPI_SEMAPHORE_STATUS_OK, status.load());

    VOXOsapiSemaphore_give(sem);
    // The second give finds the semaphore already set and adds nothing, so one take succeeds and
    // the next times out.
    VOXOsapiSemaphore_give(sem);
    EXPECT_EQ(VOX_OSAPI_SEMAPHORE_STATUS_OK, VOXOsapiSemaphore_take(sem, &kZero));
    EXPECT_EQ(VOX_OSAPI_SEMAPHORE_STATUS_TIMEOUT, VOXOsapiSemaphore_take(sem, &kZero));
    VOXOsapiSemaphore_delete(sem);
}

TEST_F(SemaphoreTest, MutexIsRecursiveAndOwnedByItsHolder)
{
    testsupport::LogCapture capture;
    VOXOsapiSemaphore *mutex = VOXOsapiSemaphore_new(VOX_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
    ASSERT_NE(nullptr, mutex);
    EXPECT_EQ(VOX_OSAPI_SEMAPHORE_STATUS_ERROR, VOXOsapiSemaphore_give(mutex));  // not held
    ASSERT_EQ(VOX_OSAPI_SEMAPHORE_STATUS_OK, VOXOsapiSemaphore_take(mutex, nullptr));
    ASSERT_EQ(VOX_OSAPI_SEMAPHORE_STATUS_OK, VOXOsapiSemaphore_take(mutex, &kZero));  // again, same thread

    std::thread other([mutex] {
        // A mutex held elsewhere makes a take time out, whereas giving it back from a thread that
        // does not hold it is an error.
        EXPECT_EQ(VOX_OSAPI_SEMAPHORE_STATUS_TIMEOUT, VOXOsapiSemaphore_take(mutex, &kTenMs));
        EXPECT_EQ(VOX_OSAPI_SEMAPHORE_STATUS_ERROR, VOXOsapiSemaphore_give(mutex));  // not its holder
    });
    other.join();

    // Two takes need two gives. After this first one the mutex is still held once, as the next
    // thread finds out.
    EXPECT_EQ(VOX_OSAPI_SEMAPHORE_STATUS_OK, VOXOsapiSemaphore_give(mutex));
    std::thread stillHeld([mutex] {
        EXPECT_EQ(VOX_OSAPI_SEMAPHORE_STATUS_TIMEOUT, VOXOsapiSemaphore_take(mutex, &kZero));
    });
    stillHeld.join();
    EXPECT_EQ(VOX_OSAPI_SEMAPHORE_STATUS_OK, VOXOsapiSemaphore_give(mutex));
    std::thread free([mutex] {
        EXPECT_EQ(VOX_OSAPI_SEMAPHORE_STATUS_OK, VOXOsapiSemaphore_take(mutex, &kFiveSeconds));
        EXPECT_EQ(VOX_OSAPI_SEMAPHORE_STATUS_OK, VOXOsapiSemaphore_give(mutex));
    });
    free.join();
    VOXOsapiSemaphore_delete(mutex);
    // Counts the two refused gives: the one before any take, and the one from the other thread.
    EXPECT_EQ(2u, capture.count("Mutex give failure"));
}

TEST_F(SemaphoreTest, MutexKeepsACounterConsistent)
{
    VOXOsapiSemaphore *mutex = VOXOsapiSemaphore_new(VOX_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
    ASSERT_NE(nullptr, mutex);
    long counter = 0;  // plain: the mutex is what protects it (ThreadSanitizer checks)
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                VOXOsapiSemaphore_take(mutex, nullptr);
                ++counter;
                VOXOsapiSemaphore_give(mutex);
            }
        });
    }
    for (auto &t : threads) {
        t.join();
    }
    // Four threads add 1000 each; a smaller total would mean that two increments overlapped.
    EXPECT_EQ(4000, counter);
    VOXOsapiSemaphore_delete(mutex);
}

TEST_F(SemaphoreTest, BadArgumentsAreRefused)
{
    // 7 is not a known kind, and null is the refusal. A negative starting value in the property is
    // refused in the same way.
    EXPECT_EQ(nullptr, VOXOsapiSemaphore_new(7, nullptr));
    const VOXOsapiSemaphoreProperty negative = {-1, 0};
    EXPECT_EQ(nullptr, VOXOsapiSemaphore_new(VOX_OSAPI_SEMAPHORE_KIND_COUNTING, &negative));
    EXPECT_EQ(VOX_OSAPI_SEMAPHORE_STATUS_ERROR, VOXOsapiSemaphore_take(nullptr, nullptr));
    EXPECT_EQ(VOX_OSAPI_SEMAPHORE_STATUS_ERROR, VOXOsapiSemaphore_give(nullptr));
    VOXOsapiSemaphore_delete(nullptr);

    // Starts with two gives available out of at most two. The extra give fails without changing
    // the count, so exactly two takes succeed and the third times out.
    const VOXOsapiSemaphoreProperty bounded = {2, 2};
    VOXOsapiSemaphore *sem = VOXOsapiSemaphore_new(VOX_OSAPI_SEMAPHORE_KIND_COUNTING, &bounded);
    ASSERT_NE(nullptr, sem);
    EXPECT_EQ(VOX_OSAPI_SEMAPHORE_STATUS_ERROR, VOXOsapiSemaphore_give(sem));  // already at its maximum
    EXPECT_EQ(VOX_OSAPI_SEMAPHORE_STATUS_OK, VOXOsapiSemaphore_take(sem, &kZero));
    EXPECT_EQ(VOX_OSAPI_SEMAPHORE_STATUS_OK, VOXOsapiSemaphore_take(sem, &kZero));
    EXPECT_EQ(VOX_OSAPI_SEMAPHORE_STATUS_TIMEOUT, VOXOsapiSemaphore_take(sem, &kZero));
    VOXOsapiSemaphore_delete(sem);
}

VOXOsapiGlobalLock g_zeroRecord;  // zero-initialised static storage, never initialised by a call

TEST(GlobalLock, StaticRecordsWorkWithoutInitialisationAndAreExclusive)
{
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                ASSERT_EQ(0, VOXOsapi_globalLock(&g_zeroRecord));
                // The same thread locks the record twice and has to unlock it twice before another
                // thread can enter. The total is 4 times 500, or 2000.
                ASSERT_EQ(0, VOXOsapi_globalLock(&g_zeroRecord));  // recursive
                ++counter;
                ASSERT_EQ(0, VOXOsapi_globalUnlock(&g_zeroRecord));
                ASSERT_EQ(0, VOXOsapi_globalUnlock(&g_zeroRecord));
            }
        });
    }
    for (auto &t : threads) {
        t.join();
    }
    EXPECT_EQ(2000, counter);
    EXPECT_NE(0, VOXOsapi_globalUnlock(&g_zeroRecord));  // not held
    EXPECT_NE(0, VOXOsapi_globalLock(nullptr));
}

TEST(GlobalLock, ProcessLockIsRecursiveAndExclusive)
{
    ASSERT_TRUE(VOXOsapi_global_lock());
    ASSERT_TRUE(VOXOsapi_global_lock());
    std::atomic<bool> entered{false};
    std::thread other([&] {
        ASSERT_TRUE(VOXOsapi_global_lock());
        entered = true;
        VOXOsapi_global_unlock();
    });
    // Gives the other thread time to reach the lock. If it has not started yet, the check below
    // still holds, so a slow machine cannot fail the test.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered.load());
    EXPECT_TRUE(VOXOsapi_global_unlock());
    EXPECT_FALSE(entered.load());  // still held once
    EXPECT_TRUE(VOXOsapi_global_unlock());
    other.join();
    EXPECT_TRUE(entered.load());
    // Both locks are already given back, so one more unlock is refused.
    EXPECT_FALSE(VOXOsapi_global_unlock());
}

TEST_F(SemaphoreTest, BarrierReleasesARoundWhenAllHaveArrived)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 20;
    VOXOsapiBarrier *barrier = VOXOsapiBarrier_new(kThreads);
    ASSERT_NE(nullptr, barrier);
    std::atomic<int> arrivals{0};
    std::atomic<bool> early{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int r = 0; r < kRounds; ++r) {
                arrivals.fetch_add(1);
                ASSERT_EQ(VOX_OSAPI_SEMAPHORE_STATUS_OK, VOXOsapiBarrier_wait(barrier));
                // After the wait in round r, at least (r + 1) * 4 arrivals have to be counted: 4
                // in round 0, 8 in round 1. A lower number means that the barrier opened too soon.
                if (arrivals.load() < (r + 1) * kThreads) {
                    early = true;  // left before everyone of this round arrived
                }
                // Without this second wait, a fast thread could already add its arrival for the
                // next round, and the higher count would hide an early release.
                VOXOsapiBarrier_wait(barrier);  // keeps the next round's arrivals out of the check
            }
        });
    }
    for (auto &t : threads) {
        t.join();
    }
    EXPECT_FALSE(early.load());
    // A barrier for no threads is refused.
    EXPECT_EQ(nullptr, VOXOsapiBarrier_new(0));
    EXPECT_EQ(VOX_OSAPI_SEMAPHORE_STATUS_ERROR, VOXOsapiBarrier_wait(nullptr));
    VOXOsapiBarrier_delete(barrier);
}

}  // namespace
