// Workers and exclusive areas: the level rule, re-entry, contention between threads, per-thread
// workers, per-worker objects and the factory's clean-up.
#include <atomic>
#include <chrono>
#include <latch>
#include <thread>

#include "log/log_templates.h"
#include "osapi/osapi_heap.h"
#include "test_support.h"
#include "zizo/zizo_worker.h"

namespace {

using testsupport::HeapCheckedTest;
using testsupport::LogCapture;

// Exercises workers, the exclusive areas they enter and leave, and the factory that creates and
// frees both. The fixture gives each test a factory and a worker named "main", which is bound to
// no thread until a test associates it. Tests then set other workers, threads or factories against
// these, and where threads must act in a fixed order, latches arrange it. Refusals are observed
// through captured log messages, and lifetimes through object counters and the number of live heap
// blocks. TearDown deletes the factory, which also releases what a test left in it.
class WorkerTest : public HeapCheckedTest {
protected:
    void SetUp() override
    {
        // The base class is set up first and torn down last, so the factory's whole life lies
        // inside the base fixture's.
        HeapCheckedTest::SetUp();
        factory_ = ZIZOWorkerFactory_newWithProperty(nullptr, "test-factory");
        ASSERT_NE(nullptr, factory_);
        worker_ = ZIZOWorkerFactory_createWorker(factory_, "main");
        ASSERT_NE(nullptr, worker_);
    }

    void TearDown() override
    {
        // Deleting the factory also frees the workers and areas it still has, so tests need not
        // destroy each one.
        ZIZOWorkerFactory_delete(factory_);
        HeapCheckedTest::TearDown();
    }

    // Uses EXPECT rather than ASSERT because a fatal assertion returns without a value and so
    // cannot be used in a function that returns a pointer.
    ZIZOExclusiveArea *area(int32_t level, const char *name)
    {
        ZIZOExclusiveArea *ea = ZIZOWorkerFactory_createExclusiveAreaEx(factory_, level, name);
        EXPECT_NE(nullptr, ea);
        return ea;
    }

    ZIZOWorkerFactory *factory_ = nullptr;
    // Belongs to the factory. A test that destroys this worker sets the pointer to null so that it
    // is not used afterwards.
    ZIZOWorker *worker_ = nullptr;
};

TEST_F(WorkerTest, ReentryIsCountedAndLeavingMoreOftenThanEnteredFails)
{
    ZIZOExclusiveArea *ea = area(40, "DP_RECORD_EA");
    EXPECT_EQ(40, ZIZOExclusiveArea_getLevel(ea));
    EXPECT_STREQ("DP_RECORD_EA", ZIZOExclusiveArea_getName(ea));
    EXPECT_EQ(ZIZO_EXCLUSIVE_AREA_LEVEL_NONE, ZIZOWorker_getHighestHeldLevel(worker_));

    // Each entry adds one to the count, so the area becomes free only after the third leave below.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(ZIZOWorker_enterExclusiveArea(worker_, nullptr, ea));
    }
    EXPECT_TRUE(ZIZOWorker_holdsExclusiveArea(worker_, ea));
    EXPECT_EQ(40, ZIZOWorker_getHighestHeldLevel(worker_));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(ZIZOWorker_leaveExclusiveArea(worker_, nullptr, ea));
    }
    EXPECT_FALSE(ZIZOWorker_holdsExclusiveArea(worker_, ea));

    LogCapture log;
    // A fourth leave has no matching entry and must be refused with a log message that names the
    // area.
    EXPECT_FALSE(ZIZOWorker_leaveExclusiveArea(worker_, nullptr, ea));
    EXPECT_TRUE(log.contains("Worker leave exclusive area failure: DP_RECORD_EA"));
    // The area is really free again: another worker can enter it.
    ZIZOWorker *other = ZIZOWorkerFactory_createWorker(factory_, "other");
    // Holding is tracked per worker, not per thread, so a second worker on this same thread can
    // stand in as the competitor.
    EXPECT_TRUE(ZIZOWorker_enterExclusiveArea(other, nullptr, ea));
    EXPECT_TRUE(ZIZOWorker_leaveExclusiveArea(other, nullptr, ea));
}

TEST_F(WorkerTest, OnlyStrictlyHigherLevelsOrHeldAreasMayBeEntered)
{
    ZIZOExclusiveArea *table = area(10, "DP_TABLE_EA");
    ZIZOExclusiveArea *subscriber = area(20, "SUBSCRIBER_EA");
    ZIZOExclusiveArea *otherSubscriber = area(20, "SUBSCRIBER_EA_2");
    ZIZOExclusiveArea *record = area(40, "DP_RECORD_EA");

    ASSERT_TRUE(ZIZOWorker_enterExclusiveArea(worker_, nullptr, subscriber));
    LogCapture log;
    EXPECT_FALSE(ZIZOWorker_enterExclusiveArea(worker_, nullptr, table));           // lower
    EXPECT_FALSE(ZIZOWorker_enterExclusiveArea(worker_, nullptr, otherSubscriber)); // equal, other area
    // Both refusals are logged, one message each, and neither changes what the worker holds.
    EXPECT_EQ(2u, log.count("Worker enter exclusive area failure"));
    EXPECT_TRUE(log.contains("DP_TABLE_EA (level 10) while worker main holds level 20"));

    ASSERT_TRUE(ZIZOWorker_enterExclusiveArea(worker_, nullptr, record));          // higher
    // The reported level is that of the highest area held, so it moves from 20 to 40 while the
    // level-20 area stays held.
    EXPECT_EQ(40, ZIZOWorker_getHighestHeldLevel(worker_));
    // Re-entering the lower area it already holds is allowed.
    ASSERT_TRUE(ZIZOWorker_enterExclusiveArea(worker_, nullptr, subscriber));
    // Re-entering a lower area does not lower the limit: the highest level held is still 40, so
    // another level-20 area is refused.
    EXPECT_FALSE(ZIZOWorker_enterExclusiveArea(worker_, nullptr, otherSubscriber));

    // Leaving out of order keeps the rest held.
    EXPECT_TRUE(ZIZOWorker_leaveExclusiveArea(worker_, nullptr, record));
    // Leaving the level-40 area first exposes level 20 again, which shows the level is worked out
    // from the areas still held.
    EXPECT_EQ(20, ZIZOWorker_getHighestHeldLevel(worker_));
    // Two leaves are needed, because the subscriber area was entered once at the start and once
    // more while the record area was held.
    EXPECT_TRUE(ZIZOWorker_leaveExclusiveArea(worker_, nullptr, subscriber));
    EXPECT_TRUE(ZIZOWorker_leaveExclusiveArea(worker_, nullptr, subscriber));
    EXPECT_EQ(ZIZO_EXCLUSIVE_AREA_LEVEL_NONE, ZIZOWorker_getHighestHeldLevel(worker_));
    // With nothing held, any level is fine.
    EXPECT_TRUE(ZIZOWorker_enterExclusiveArea(worker_, nullptr, table));
    EXPECT_TRUE(ZIZOWorker_leaveExclusiveArea(worker_, nullptr, table));
}

TEST_F(WorkerTest, BadArgumentsAreRefusedAndLogged)
{
    // An area created without a name gets a placeholder, so log messages have something to print.
    ZIZOExclusiveArea *ea = area(30, nullptr);
    EXPECT_STREQ("UNNAMED_EA", ZIZOExclusiveArea_getName(ea));
    LogCapture log;
    EXPECT_FALSE(ZIZOWorker_enterExclusiveArea(nullptr, nullptr, ea));
    EXPECT_FALSE(ZIZOWorker_enterExclusiveArea(worker_, nullptr, nullptr));
    EXPECT_FALSE(ZIZOWorker_leaveExclusiveArea(nullptr, nullptr, ea));
    EXPECT_FALSE(ZIZOWorker_leaveExclusiveArea(worker_, nullptr, nullptr));
    // One message per refusal. The count is read before the null-factory calls below, so the test
    // says nothing about whether those log.
    EXPECT_EQ(4u, log.count());
    EXPECT_EQ(nullptr, ZIZOWorkerFactory_createWorker(nullptr, "x"));
    EXPECT_EQ(nullptr, ZIZOWorkerFactory_createExclusiveAreaEx(nullptr, 1, "x"));
    // A null area reports level 0 instead of being dereferenced.
    EXPECT_EQ(0, ZIZOExclusiveArea_getLevel(nullptr));

    // The pairs are initial and maximum objects per worker: a maximum of 0, a negative initial
    // number, and an initial number above the maximum, 11 against 10.
    const ZIZOWorkerFactoryProperty bad[] = {{0, 0}, {-1, 10}, {11, 10}};
    for (const auto &property : bad) {
        EXPECT_EQ(nullptr, ZIZOWorkerFactory_newWithProperty(&property, "bad"))
                << property.initialObjectsPerWorker << " " << property.maxObjectsPerWorker;
    }
}

TEST_F(WorkerTest, AreaHeldOrOfAnotherFactoryIsNotDestroyed)
{
    ZIZOExclusiveArea *ea = area(10, "EA");
    ZIZOWorkerFactory *otherFactory = ZIZOWorkerFactory_newWithProperty(nullptr, "other");
    ASSERT_NE(nullptr, otherFactory);
    LogCapture log;
    // The area belongs to factory_, so a different factory must not free it.
    EXPECT_FALSE(ZIZOWorkerFactory_destroyExclusiveArea(otherFactory, ea));
    ASSERT_TRUE(ZIZOWorker_enterExclusiveArea(worker_, nullptr, ea));
    // Right factory, but the area is still held; destroying it now would leave the worker holding
    // freed memory.
    EXPECT_FALSE(ZIZOWorkerFactory_destroyExclusiveArea(factory_, ea));
    EXPECT_TRUE(ZIZOWorker_leaveExclusiveArea(worker_, nullptr, ea));
    EXPECT_TRUE(ZIZOWorkerFactory_destroyExclusiveArea(factory_, ea));
    // Only the two refusals were logged; the successful destruction added nothing.
    EXPECT_EQ(2u, log.count());
    // This factory was made by the test itself, so TearDown would not delete it.
    ZIZOWorkerFactory_delete(otherFactory);
}

TEST_F(WorkerTest, SecondThreadBlocksUntilTheHolderLeavesCompletely)
{
    ZIZOExclusiveArea *ea = area(40, "EA");
    ASSERT_TRUE(ZIZOWorker_enterExclusiveArea(worker_, nullptr, ea));
    // The second entry makes the count 2, so the first leave below brings it to 1 and must not let
    // the other thread in.
    ASSERT_TRUE(ZIZOWorker_enterExclusiveArea(worker_, nullptr, ea));

    // Atomic because this thread reads it while the contender may be writing it.
    std::atomic<bool> entered{false};
    std::latch started(1);
    std::thread contender([&] {
        ZIZOWorker *worker = ZIZOWorkerFactory_createWorkerPerThread(factory_, "contender");
        // Signalled just before the attempt to enter, since a thread that blocks inside the call
        // cannot report it.
        started.count_down();
        EXPECT_TRUE(ZIZOWorker_enterExclusiveArea(worker, nullptr, ea));
        entered = true;
        EXPECT_TRUE(ZIZOWorker_leaveExclusiveArea(worker, nullptr, ea));
    });
    started.wait();
    // Gives the contender time to reach the area. A slow machine cannot cause a false failure
    // here: a contender that has not got there yet also leaves the flag false.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(entered.load());
    ASSERT_TRUE(ZIZOWorker_leaveExclusiveArea(worker_, nullptr, ea));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(entered.load()) << "entered while the holder was still inside once";
    // The count reaches 0 only here, which is what lets the contender through.
    ASSERT_TRUE(ZIZOWorker_leaveExclusiveArea(worker_, nullptr, ea));
    // Joining first guarantees that the contender has set the flag before it is read.
    contender.join();
    EXPECT_TRUE(entered.load());
}

TEST_F(WorkerTest, RefusalDoesNotWaitForAnAreaHeldElsewhere)
{
    // Thread B holds the level-20 area and waits; this thread holds level 30 and asks for B's area:
    // the rule refuses at once instead of blocking (the classic lock-order deadlock).
    ZIZOExclusiveArea *low = area(20, "LOW");
    ZIZOExclusiveArea *high = area(30, "HIGH");
    // The first latch makes sure LOW is taken before this thread asks for it; the second keeps it
    // taken until the refusal has been seen.
    std::latch holding(1);
    std::latch done(1);
    std::thread holder([&] {
        ZIZOWorker *worker = ZIZOWorkerFactory_createWorkerPerThread(factory_, "holder");
        EXPECT_TRUE(ZIZOWorker_enterExclusiveArea(worker, nullptr, low));
        holding.count_down();
        done.wait();
        EXPECT_TRUE(ZIZOWorker_leaveExclusiveArea(worker, nullptr, low));
    });
    holding.wait();
    ASSERT_TRUE(ZIZOWorker_enterExclusiveArea(worker_, nullptr, high));
    LogCapture log;
    // If this call waited for the area it would never return, because the holder leaves only after
    // done is counted down further below.
    EXPECT_FALSE(ZIZOWorker_enterExclusiveArea(worker_, nullptr, low));
    EXPECT_TRUE(ZIZOWorker_leaveExclusiveArea(worker_, nullptr, high));
    // Releases the holder, which must leave LOW and finish before it can be joined.
    done.count_down();
    holder.join();
}

TEST_F(WorkerTest, ManyThreadsKeepAnAreaExclusive)
{
    ZIZOExclusiveArea *ea = area(40, "COUNTER_EA");
    // A plain int on purpose: if two threads were ever inside together, updates could be lost and
    // the total would come out short.
    int counter = 0;  // guarded by the area only
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            // Each thread needs a worker of its own; a shared one would count as re-entry and
            // exclude nobody.
            ZIZOWorker *worker = ZIZOWorkerFactory_assertWorkerPerThread(factory_);
            for (int i = 0; i < kRounds; ++i) {
                ASSERT_TRUE(ZIZOWorker_enterExclusiveArea(worker, nullptr, ea));
                // The nested entry checks that the count also holds under contention: the area
                // must stay closed until the second leave.
                ASSERT_TRUE(ZIZOWorker_enterExclusiveArea(worker, nullptr, ea));
                ++counter;
                ASSERT_TRUE(ZIZOWorker_leaveExclusiveArea(worker, nullptr, ea));
                ASSERT_TRUE(ZIZOWorker_leaveExclusiveArea(worker, nullptr, ea));
            }
        });
    }
    for (auto &thread : threads) {
        thread.join();
    }
    // 4 threads with 2000 rounds each must give exactly 8000, read only after all threads have
    // been joined.
    EXPECT_EQ(kThreads * kRounds, counter);
}

// ---- Per-thread workers and per-worker objects ----

struct ObjectCounts {
    // Atomic because objects can be created and destroyed on a thread other than the one that
    // reads the counts.
    std::atomic<int> created{0};
    std::atomic<int> destroyed{0};
    // Makes createObject return null, to show how a failed creation is handled. It is not atomic,
    // so set it only while no other thread is creating objects.
    bool failCreate = false;
};

// Counts only objects really created, so created and destroyed can be compared directly even after
// a simulated failure. The param pointer is the ObjectCounts given with the description and must
// outlive it.
void *createObject(void *param, ZIZOWorker *)
{
    auto *counts = static_cast<ObjectCounts *>(param);
    if (counts->failCreate) {
        return nullptr;
    }
    ++counts->created;
    return new int(42);
}

// Counterpart of createObject: frees the int allocated there and counts it, so a missed or
// repeated destruction shows up in the totals.
void destroyObject(void *object, void *param, ZIZOWorker *)
{
    ++static_cast<ObjectCounts *>(param)->destroyed;
    delete static_cast<int *>(object);
}

TEST_F(WorkerTest, PerThreadWorkerIsKeptAndDestroyedAtThreadExit)
{
    ObjectCounts counts;
    ZIZOObjectPerWorker *description =
            ZIZOWorkerFactory_createObjectPerWorker(factory_, createObject, destroyObject, &counts);
    ASSERT_NE(nullptr, description);
    // Taken after the description exists, so the comparison at the end covers only what the
    // thread's worker allocated.
    const size_t liveBefore = VOXOsapiHeap_getLiveBlockCount(0);

    ZIZOWorker *seen = nullptr;
    std::thread thread([&] {
        EXPECT_EQ(nullptr, ZIZOWorkerFactory_getWorkerPerThread(factory_));
        ZIZOWorker *worker = ZIZOWorkerFactory_createWorkerPerThread(factory_, "pool-1");
        ASSERT_NE(nullptr, worker);
        EXPECT_STREQ("pool-1", ZIZOWorker_getName(worker));
        EXPECT_EQ(factory_, ZIZOWorker_getWorkerFactory(worker));
        // A thread has at most one worker of its own per factory: a second create returns the
        // existing one and the new name is dropped.
        EXPECT_EQ(worker, ZIZOWorkerFactory_createWorkerPerThread(factory_, "ignored"));
        EXPECT_EQ(worker, ZIZOWorkerFactory_assertWorkerPerThread(factory_));
        EXPECT_EQ(worker, ZIZOWorkerFactory_getWorkerPerThread(factory_));
        // Gives the worker an object, so that the thread's exit has to destroy the object as well
        // as the worker.
        EXPECT_NE(nullptr, ZIZOWorker_assertObject(worker, description));
        seen = worker;
    });
    // The clean-up runs as part of the thread's exit, so once join returns the counts and the heap
    // can be checked.
    thread.join();
    // The worker is already freed here; its address may be compared but not followed.
    EXPECT_NE(nullptr, seen);
    EXPECT_EQ(1, counts.created.load());
    EXPECT_EQ(1, counts.destroyed.load());
    EXPECT_EQ(liveBefore, VOXOsapiHeap_getLiveBlockCount(0)) << "the thread's worker was not freed";
    // The main thread has no worker of its own.
    EXPECT_EQ(nullptr, ZIZOWorkerFactory_getWorkerPerThread(factory_));
    // The description outlives the thread's worker and has to be destroyed separately.
    ZIZOWorkerFactory_destroyObjectPerWorker(factory_, description, worker_);
}

// A factory with a thread-exit destructor hands each worker a thread owned to it when the thread
// ends (and the destructor does the destroying); a thread that only had a worker associated hands
// over nothing.
std::atomic<ZIZOWorkerFactory *> g_exitFactory{nullptr};
// The destructor receives nothing but the worker, so the factory it needs and the results it
// reports travel through globals. They are atomic because it runs on the ending thread.
std::atomic<ZIZOWorker *> g_exitWorker{nullptr};
std::atomic<int> g_exitCalls{0};

// Records the call, then destroys the worker, passing that same worker as the acting one because
// the ending thread has no other at hand. The factory must be stored in g_exitFactory before any
// such thread ends.
void destroyAtThreadExit(void *worker)
{
    ++g_exitCalls;
    g_exitWorker = static_cast<ZIZOWorker *>(worker);
    ZIZOWorkerFactory_destroyWorkerEx(g_exitFactory, static_cast<ZIZOWorker *>(worker),
                                      static_cast<ZIZOWorker *>(worker));
}

TEST_F(WorkerTest, ThreadExitDestructorReceivesTheWorkersThreadsOwned)
{
    g_exitFactory = factory_;
    // Globals outlive a test, so they are reset here to keep a repeated run from seeing old
    // values.
    g_exitWorker = nullptr;
    g_exitCalls = 0;
    // Installed before the thread starts, so it is in place when that thread ends.
    ZIZOWorkerFactory_setThreadExitDestructor(factory_, destroyAtThreadExit);
    const size_t liveBefore = VOXOsapiHeap_getLiveBlockCount(0);
    ZIZOWorker *owned = nullptr;
    std::thread owner([&] { owned = ZIZOWorkerFactory_createWorkerPerThread(factory_, "owned"); });
    owner.join();
    ASSERT_NE(nullptr, owned);
    EXPECT_EQ(1, g_exitCalls.load());
    // Compares addresses only, as the worker has been destroyed by now.
    EXPECT_EQ(owned, g_exitWorker.load());
    EXPECT_EQ(liveBefore, VOXOsapiHeap_getLiveBlockCount(0)) << "the destructor did not destroy the worker";

    ZIZOWorker *lent = ZIZOWorkerFactory_createWorker(factory_, "lent");
    ASSERT_NE(nullptr, lent);
    // Associating binds the worker to the thread without giving it ownership, so the thread's exit
    // must leave the worker alone.
    std::thread borrower([&] { EXPECT_NE(0, ZIZOWorker_associateThread(lent)); });
    borrower.join();
    EXPECT_EQ(1, g_exitCalls.load()) << "a worker the thread did not own was handed over";
    // The lent worker is still alive, so the test destroys it itself; otherwise the live block
    // count at the end would not match.
    EXPECT_NE(0, ZIZOWorkerFactory_destroyWorkerEx(factory_, lent, worker_));

    // Without a destructor the core destroys the worker itself again.
    ZIZOWorkerFactory_setThreadExitDestructor(factory_, nullptr);
    std::thread plain([&] { EXPECT_NE(nullptr, ZIZOWorkerFactory_assertWorkerPerThread(factory_)); });
    plain.join();
    // Still 1: with the destructor removed, the exit of the last thread no longer reaches the
    // callback.
    EXPECT_EQ(1, g_exitCalls.load());
    // The count is back at the baseline, so the worker was freed although no destructor was
    // installed.
    EXPECT_EQ(liveBefore, VOXOsapiHeap_getLiveBlockCount(0));
}

TEST_F(WorkerTest, AssociatedWorkerReplacesTheThreadsOwnUntilDestroyed)
{
    ZIZOWorker *own = ZIZOWorkerFactory_createWorkerPerThread(factory_, "own");
    ASSERT_NE(nullptr, own);
    // The association takes precedence over the thread's own worker but does not destroy it, as
    // the fallback below shows.
    ASSERT_TRUE(ZIZOWorker_associateThread(worker_));
    EXPECT_EQ(worker_, ZIZOWorkerFactory_getWorkerPerThread(factory_));
    // Names own as the acting worker, because worker_ is the one being destroyed.
    ASSERT_TRUE(ZIZOWorkerFactory_destroyWorkerEx(factory_, worker_, own));
    // The worker is gone, so the fixture's pointer is cleared.
    worker_ = nullptr;
    EXPECT_EQ(own, ZIZOWorkerFactory_getWorkerPerThread(factory_)) << "falls back to the thread's own";

    ASSERT_TRUE(ZIZOWorkerFactory_destroyWorkerPerThread(factory_));
    // With the associated worker and the thread's own both destroyed, there is nothing left to
    // fall back to.
    EXPECT_EQ(nullptr, ZIZOWorkerFactory_getWorkerPerThread(factory_));
    EXPECT_TRUE(ZIZOWorkerFactory_destroyWorkerPerThread(factory_));  // nothing left: still fine

    LogCapture log;
    EXPECT_FALSE(ZIZOWorker_associateThread(nullptr));
    EXPECT_TRUE(log.contains("Worker associate thread failure"));
}

// assertWorkerPerThread remembers its last answer, and getWorkerPerThread answers from it too:
// every change of the thread's binding (a worker associated, which leaves the factory's worker
// epoch as it is; the bound worker destroyed; the thread's own worker destroyed; a worker destroyed
// on another thread) must show in the next answer of either.
TEST_F(WorkerTest, AssertedWorkerFollowsEveryChangeOfTheBinding)
{
    ZIZOWorker *own = ZIZOWorkerFactory_assertWorkerPerThread(factory_);
    ASSERT_NE(nullptr, own);
    // The second call is the one that can be answered from memory; it sets the state that each
    // later change must override.
    EXPECT_EQ(own, ZIZOWorkerFactory_assertWorkerPerThread(factory_));

    ASSERT_TRUE(ZIZOWorker_associateThread(worker_));
    EXPECT_EQ(worker_, ZIZOWorkerFactory_assertWorkerPerThread(factory_)) << "the associated worker";
    EXPECT_EQ(worker_, ZIZOWorkerFactory_getWorkerPerThread(factory_));
    // Binding back to the own worker is also a change that both functions have to notice.
    ASSERT_TRUE(ZIZOWorker_associateThread(own));
    EXPECT_EQ(own, ZIZOWorkerFactory_getWorkerPerThread(factory_)) << "bound back to its own";
    EXPECT_EQ(own, ZIZOWorkerFactory_assertWorkerPerThread(factory_));
    // Binds worker_ again, so that the destruction below hits the bound worker and not an unused
    // one.
    ASSERT_TRUE(ZIZOWorker_associateThread(worker_));
    EXPECT_EQ(worker_, ZIZOWorkerFactory_assertWorkerPerThread(factory_));

    ASSERT_TRUE(ZIZOWorkerFactory_destroyWorkerEx(factory_, worker_, own));
    worker_ = nullptr;
    EXPECT_EQ(own, ZIZOWorkerFactory_assertWorkerPerThread(factory_)) << "falls back to the thread's own";

    ASSERT_TRUE(ZIZOWorkerFactory_destroyWorkerPerThread(factory_));
    // The get function only looks and never creates, so it returns null here, while assert on the
    // next step makes a new worker.
    EXPECT_EQ(nullptr, ZIZOWorkerFactory_getWorkerPerThread(factory_)) << "none left until one is asserted";
    ZIZOWorker *next = ZIZOWorkerFactory_assertWorkerPerThread(factory_);
    ASSERT_NE(nullptr, next) << "a destroyed own worker is made again";
    EXPECT_EQ(next, ZIZOWorkerFactory_getWorkerPerThread(factory_));

    // A worker another thread destroys: this thread's answer is checked again.
    ZIZOWorker *other = ZIZOWorkerFactory_createWorker(factory_, "other");
    ASSERT_TRUE(ZIZOWorker_associateThread(other));
    EXPECT_EQ(other, ZIZOWorkerFactory_assertWorkerPerThread(factory_));
    // Passes null as the acting worker, since the destroying thread has none.
    std::thread destroyer([&] { EXPECT_TRUE(ZIZOWorkerFactory_destroyWorkerEx(factory_, other, nullptr)); });
    destroyer.join();
    // The bound worker vanished without any call on this thread, yet the answer must be the
    // thread's own worker and not the freed address.
    EXPECT_EQ(next, ZIZOWorkerFactory_getWorkerPerThread(factory_));
    EXPECT_EQ(next, ZIZOWorkerFactory_assertWorkerPerThread(factory_));

    // A second factory has a binding (and a last answer) of its own.
    ZIZOWorkerFactory *second = ZIZOWorkerFactory_newWithProperty(nullptr, "second");
    ASSERT_NE(nullptr, second);
    ZIZOWorker *secondOwn = ZIZOWorkerFactory_assertWorkerPerThread(second);
    ASSERT_NE(nullptr, secondOwn);
    EXPECT_NE(next, secondOwn);
    // Asking the second factory must not overwrite the answer for the first; the alternating calls
    // would show an answer kept without regard to the factory.
    EXPECT_EQ(next, ZIZOWorkerFactory_assertWorkerPerThread(factory_));
    EXPECT_EQ(secondOwn, ZIZOWorkerFactory_assertWorkerPerThread(second));
    ZIZOWorkerFactory_delete(second);
    // Deleting the second factory must leave this thread's binding to the first one as it was.
    EXPECT_EQ(next, ZIZOWorkerFactory_assertWorkerPerThread(factory_));
    EXPECT_TRUE(ZIZOWorkerFactory_destroyWorkerPerThread(factory_));
}

TEST_F(WorkerTest, BindingOnAnotherThreadNoticesTheWorkerWasDestroyed)
{
    // The first latch holds back the destruction until the binding exists; the second holds back
    // the next lookup until the worker is gone.
    std::latch bound(1);
    std::latch destroyed(1);
    ZIZOWorker *target = ZIZOWorkerFactory_createWorker(factory_, "event-thread");
    std::thread thread([&] {
        EXPECT_TRUE(ZIZOWorker_associateThread(target));
        EXPECT_EQ(target, ZIZOWorkerFactory_getWorkerPerThread(factory_));
        bound.count_down();
        destroyed.wait();
        // This thread never had a worker of its own, so after the destruction there is no fallback
        // and the answer is null.
        EXPECT_EQ(nullptr, ZIZOWorkerFactory_getWorkerPerThread(factory_));
        // A new worker may well get the freed address; it is still not this thread's.
        ZIZOWorker *fresh = ZIZOWorkerFactory_createWorker(factory_, "fresh");
        // Comparing addresses alone could mistake the fresh worker for the destroyed one, so the
        // binding must be told apart by something more than the pointer.
        EXPECT_EQ(nullptr, ZIZOWorkerFactory_getWorkerPerThread(factory_));
        EXPECT_TRUE(ZIZOWorkerFactory_destroyWorkerEx(factory_, fresh, nullptr));
    });
    bound.wait();
    // Destroyed from the main thread while the other thread is still bound to it.
    EXPECT_TRUE(ZIZOWorkerFactory_destroyWorkerEx(factory_, target, worker_));
    destroyed.count_down();
    thread.join();
}

TEST_F(WorkerTest, WorkerOfAnotherFactoryIsNotDestroyed)
{
    ZIZOWorkerFactory *otherFactory = ZIZOWorkerFactory_newWithProperty(nullptr, "other");
    LogCapture log;
    EXPECT_FALSE(ZIZOWorkerFactory_destroyWorkerEx(otherFactory, worker_, worker_));
    EXPECT_EQ(1u, log.count());
    // Reading the name shows that the refused call left the worker usable.
    EXPECT_STREQ("main", ZIZOWorker_getName(worker_));  // still alive
    ZIZOWorkerFactory_delete(otherFactory);
}

TEST_F(WorkerTest, PerWorkerObjectsAreCreatedOnceAndDestroyedWithTheirDescription)
{
    ObjectCounts counts;
    ZIZOObjectPerWorker *description =
            ZIZOWorkerFactory_createObjectPerWorker(factory_, createObject, destroyObject, &counts);
    ASSERT_NE(nullptr, description);
    ZIZOWorker *second = ZIZOWorkerFactory_createWorker(factory_, "second");

    // Looking up an object does not create it; only assert does.
    EXPECT_EQ(nullptr, ZIZOWorker_getObject(worker_, description));
    void *first = ZIZOWorker_assertObject(worker_, description);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(42, *static_cast<int *>(first));
    // The second assert returns the existing object, so the created count stays at one per worker.
    EXPECT_EQ(first, ZIZOWorker_assertObject(worker_, description));
    EXPECT_EQ(first, ZIZOWorker_getObject(worker_, description));
    EXPECT_NE(nullptr, ZIZOWorker_assertObject(second, description));
    // One object each for worker_ and second, although both share a single description.
    EXPECT_EQ(2, counts.created.load());

    counts.failCreate = true;
    ZIZOWorker *third = ZIZOWorkerFactory_createWorker(factory_, "third");
    // A failed creation is reported as null and not counted, so the third worker has no object to
    // destroy later.
    EXPECT_EQ(nullptr, ZIZOWorker_assertObject(third, description));

    // Destroying the description takes the objects of all its workers with it, not just that of
    // the worker passed in.
    ZIZOWorkerFactory_destroyObjectPerWorker(factory_, description, worker_);
    EXPECT_EQ(2, counts.destroyed.load());
}

TEST_F(WorkerTest, DescriptionsAreLimitedByTheMaximumObjectsPerWorker)
{
    // One slot of initial storage and at most two descriptions, so both growth and the limit are
    // reached with very few objects.
    const ZIZOWorkerFactoryProperty property = {1, 2};
    ZIZOWorkerFactory *small = ZIZOWorkerFactory_newWithProperty(&property, "small");
    ASSERT_NE(nullptr, small);
    ObjectCounts counts;
    ZIZOObjectPerWorker *a = ZIZOWorkerFactory_createObjectPerWorker(small, createObject, destroyObject, &counts);
    ZIZOObjectPerWorker *b = ZIZOWorkerFactory_createObjectPerWorker(small, createObject, destroyObject, &counts);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    LogCapture log;
    // The third description exceeds the maximum of 2 and is refused with a single message.
    EXPECT_EQ(nullptr, ZIZOWorkerFactory_createObjectPerWorker(small, createObject, destroyObject, &counts));
    EXPECT_EQ(1u, log.count());

    // The second description's slot lies past the initial storage: the worker grows to hold it.
    ZIZOWorker *worker = ZIZOWorkerFactory_createWorker(small, "w");
    // Asks for b before a, so the worker has to grow while its first slot is still empty.
    EXPECT_NE(nullptr, ZIZOWorker_assertObject(worker, b));
    EXPECT_NE(nullptr, ZIZOWorker_assertObject(worker, a));
    // A description of another factory is refused.
    EXPECT_EQ(nullptr, ZIZOWorker_assertObject(worker_, a));

    // A freed slot is reused.
    ZIZOWorkerFactory_destroyObjectPerWorker(small, a, worker);
    // With b still in place and a maximum of 2, this can succeed only if the slot of a was given
    // back.
    EXPECT_NE(nullptr, ZIZOWorkerFactory_createObjectPerWorker(small, createObject, destroyObject, &counts));
    ZIZOWorkerFactory_delete(small);  // destroys the remaining instance of b and the descriptions
    // Two objects were created: that of a went with its description, that of b with the factory.
    EXPECT_EQ(counts.created.load(), counts.destroyed.load());
}

TEST_F(WorkerTest, DeletingTheFactoryReleasesEverythingItStillHas)
{
    ZIZOWorkerFactory *doomed = ZIZOWorkerFactory_newWithProperty(nullptr, "doomed");
    ASSERT_NE(nullptr, doomed);
    // Registers the factory globally, so that the deletion can be seen to withdraw it.
    ZIZOWorkerGlobals_setWorkerFactory(doomed);
    EXPECT_EQ(doomed, ZIZOWorkerGlobals_getWorkerFactory());
    ObjectCounts counts;
    ZIZOObjectPerWorker *description =
            ZIZOWorkerFactory_createObjectPerWorker(doomed, createObject, destroyObject, &counts);
    ZIZOWorker *worker = ZIZOWorkerFactory_createWorker(doomed, "w");
    ZIZOWorkerFactory_createExclusiveAreaEx(doomed, 5, "EA");
    ZIZOWorker_assertObject(worker, description);
    // Gives the main thread a binding to the doomed factory, which the check with the new factory
    // at the end relies on.
    ZIZOWorker *mine = ZIZOWorkerFactory_createWorkerPerThread(doomed, "mine");
    ASSERT_NE(nullptr, mine);

    // A thread that owns a worker of the factory outlives it.
    std::latch created(1);
    std::latch deleted(1);
    std::thread late([&] {
        EXPECT_NE(nullptr, ZIZOWorkerFactory_assertWorkerPerThread(doomed));
        created.count_down();
        // Keeps this thread alive until the factory is gone, so its exit clean-up runs after its
        // worker has already been freed.
        deleted.wait();
    });
    created.wait();
    // Frees both per-thread workers too, while their threads are still running.
    ZIZOWorkerFactory_delete(doomed);
    deleted.count_down();
    // The thread's exit must not touch the deleted factory or free its worker a second time.
    late.join();
    // Deleting the registered factory clears the global pointer, so nobody can fetch a freed one.
    EXPECT_EQ(nullptr, ZIZOWorkerGlobals_getWorkerFactory());
    // Only one object was ever asserted, and it must be destroyed exactly once.
    EXPECT_EQ(1, counts.destroyed.load());
    // A new factory starts without a binding on this thread.
    ZIZOWorkerFactory *fresh = ZIZOWorkerFactory_newWithProperty(nullptr, "fresh");
    // Must hold even if the new factory happens to get the address of the deleted one.
    EXPECT_EQ(nullptr, ZIZOWorkerFactory_getWorkerPerThread(fresh));
    ZIZOWorkerFactory_delete(fresh);
}

TEST_F(WorkerTest, DestroyingAWorkerThatStillHoldsAreasFreesThem)
{
    ZIZOExclusiveArea *ea = area(10, "EA");
    ZIZOWorker *careless = ZIZOWorkerFactory_createWorker(factory_, "careless");
    ASSERT_TRUE(ZIZOWorker_enterExclusiveArea(careless, nullptr, ea));
    // Entered twice, so the destruction has to undo the whole count and not just one entry.
    ASSERT_TRUE(ZIZOWorker_enterExclusiveArea(careless, nullptr, ea));
    LogCapture log;
    // Held areas do not stop the destruction: it succeeds, but the log names the worker that left
    // them held.
    EXPECT_TRUE(ZIZOWorkerFactory_destroyWorkerEx(factory_, careless, careless));
    EXPECT_TRUE(log.contains("Worker exclusive area failure: careless"));
    // Another worker can enter now, which shows that both entries of the destroyed worker were
    // undone.
    EXPECT_TRUE(ZIZOWorker_enterExclusiveArea(worker_, nullptr, ea));
    EXPECT_TRUE(ZIZOWorker_leaveExclusiveArea(worker_, nullptr, ea));
}

TEST_F(WorkerTest, LogCategoryWordBelongsToTheWorker)
{
    EXPECT_EQ(0u, ZIZOWorker_getLogCategory(worker_));
    // Sets the highest and the lowest of the 32 bits, so a value cut short on the way would not
    // come back equal.
    ZIZOWorker_setLogCategory(worker_, 0x80000001u);
    EXPECT_EQ(0x80000001u, ZIZOWorker_getLogCategory(worker_));
    EXPECT_STREQ("test-factory", ZIZOWorkerFactory_getName(factory_));
    // A null name is accepted and replaced by a placeholder, as it is for areas.
    ZIZOWorker *unnamed = ZIZOWorkerFactory_createWorker(factory_, nullptr);
    EXPECT_STREQ("UNNAMED_WORKER", ZIZOWorker_getName(unnamed));
}

}  // namespace
