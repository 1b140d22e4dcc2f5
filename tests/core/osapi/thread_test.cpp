// Threads, thread factories and thread-specific storage with real threads.
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "osapi/osapi_heap.h"
#include "osapi/osapi_semaphore.h"
#include "osapi/osapi_thread.h"
#include "test_support.h"

namespace {

using testsupport::HeapCheckedTest;

// Runs the thread layer on real POSIX threads: creating and joining, deletion by the thread
// itself, sleeping, thread ids, replaceable factories and thread-specific storage. A test usually
// passes a small routine and a pointer to its own local, so the thread must be joined or deleted
// before that local is read or goes out of scope. The storage tests share a fixture with one mutex
// and one key factory, and a global sum that the value destructor adds to. The stack size test
// starts this same program again as a child process, and an environment variable decides which
// half of the test runs.
class ThreadTest : public HeapCheckedTest {};

// The buffer behind param must hold at least 16 bytes, because that length is passed on unchecked.
// Returning param lets the test see that join hands back the routine's exact pointer.
void *recordName(void *param)
{
    auto *out = static_cast<char *>(param);
    pthread_getname_np(pthread_self(), out, 16);
    return param;
}

TEST_F(ThreadTest, ThreadRunsItsRoutineAndJoinGivesItsResult)
{
    char name[16] = {};
    VOXOsapiThread *thread = VOXOsapiThread_new("vox.worker.with.a.long.name", VOX_OSAPI_THREAD_PRIORITY_DEFAULT,
                                                0, 256 * 1024, nullptr, recordName, name);
    ASSERT_NE(nullptr, thread);
    void *result = nullptr;
    // The join orders the routine's write to name before the reads below, so a plain array needs
    // no lock.
    ASSERT_TRUE(VOXOsapiThread_join(thread, &result));
    EXPECT_EQ(name, result);
    EXPECT_STREQ("vox.worker.with", name);  // the system keeps 15 characters
    // The record keeps all 27 characters even though the system shows only the first 15. It can
    // still be read here because a join ends the thread but leaves the record in place until
    // delete.
    EXPECT_STREQ("vox.worker.with.a.long.name", VOXOsapiThread_getName(thread));
    EXPECT_TRUE(VOXOsapiThread_join(thread, nullptr));  // joining again is harmless
    VOXOsapiThread_delete(thread);
}

// Adds one to the atomic counter behind param and ends. Several threads may share one counter, and
// its value then tells how many routines ran.
void *spin(void *param)
{
    static_cast<std::atomic<int> *>(param)->fetch_add(1);
    return nullptr;
}

TEST_F(ThreadTest, SettingsTheSystemRefusesDoNotStopTheThread)
{
    testsupport::LogCapture capture;
    std::atomic<int> ran{0};
    VOXOsapiCpuBitmap cpus{};
    ASSERT_TRUE(VOXOsapiCpuBitmap_set(&cpus, 0));
    // Setting the same processor twice succeeds but counts once, so count stays at 1.
    ASSERT_TRUE(VOXOsapiCpuBitmap_set(&cpus, 0));
    EXPECT_EQ(1, cpus.count);
    // Index 1024 is outside the bitmap and is refused, not wrapped to another processor.
    EXPECT_FALSE(VOXOsapiCpuBitmap_set(&cpus, 1024));
    cpus.rotation = VOX_OSAPI_CPU_ROTATION_ROUND_ROBIN;
    // Real-time priority usually needs privileges; a tiny stack is raised to the minimum.
    VOXOsapiThread *thread = VOXOsapiThread_new("rt", 50, VOX_OSAPI_THREAD_OPTION_REALTIME_PRIORITY, 1, &cpus,
                                                spin, &ran);
    ASSERT_NE(nullptr, thread);
    // No join comes first, so delete itself has to wait for the routine. Otherwise ran could be
    // read too early, or be gone while the thread still uses it.
    VOXOsapiThread_delete(thread);
    EXPECT_EQ(1, ran.load());
    // Without a routine there is nothing to run, so no thread is made.
    EXPECT_EQ(nullptr, VOXOsapiThread_new("none", 0, 0, 0, nullptr, nullptr, nullptr));
}

// Asks the system for the real stack size of the running thread. If the query fails the size stays
// 0, which then fails the lower limit in the test instead of passing unnoticed.
void *recordStackSize(void *param)
{
    pthread_attr_t attr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstacksize(&attr, &size);
        pthread_attr_destroy(&attr);
    }
    *static_cast<size_t *>(param) = size;
    return nullptr;
}

// A thread of the default stack size reserves the library's bound, not the stack limit (8 MiB
// of address space on most hosts, per thread); a size asked for is given as asked. glibc hands a
// new thread a cached stack of an ended one when it is large enough, so the sizes are read in a
// fresh run of this program, whose only earlier thread is the main one.
TEST_F(ThreadTest, DefaultStackIsBoundedAndAskedSizesAreKept)
{
    // Only the child run has this variable. It measures here and returns before the spawning code,
    // which would otherwise start copies without end.
    if (std::getenv("VOX_TEST_STACK_PROBE") != nullptr) {
        // The default and 0 must both land between 64 KiB and the library's bound. The last row
        // has equal limits, so exactly 16777216 bytes must come back.
        const struct {
            int asked;
            size_t atLeast;
            size_t atMost;
        } cases[] = {
                {VOX_OSAPI_THREAD_STACK_SIZE_DEFAULT, 64 * 1024, VOX_OSAPI_THREAD_STACK_SIZE_BOUND},
                {0, 64 * 1024, VOX_OSAPI_THREAD_STACK_SIZE_BOUND},
                {16 * 1024 * 1024, 16 * 1024 * 1024, 16 * 1024 * 1024},
        };
        for (const auto &c : cases) {
            size_t size = 0;
            VOXOsapiThread *thread = VOXOsapiThread_new("stack", VOX_OSAPI_THREAD_PRIORITY_DEFAULT, 0, c.asked,
                                                        nullptr, recordStackSize, &size);
            ASSERT_NE(nullptr, thread) << c.asked;
            ASSERT_TRUE(VOXOsapiThread_join(thread, nullptr));
            VOXOsapiThread_delete(thread);
            EXPECT_GE(size, c.atLeast) << c.asked;
            EXPECT_LE(size, c.atMost) << c.asked;
        }
        return;
    }
    char self[4096] = {};
    // readlink adds no terminator, so one byte is held back and the zeroed array ends the path.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(length, 0);
    // The filter limits the child to this one test, so no thread of another test has ended before
    // it and left a stack to reuse. The argument is a writable array because argv takes non-const
    // pointers.
    char filter[] = "--gtest_filter=ThreadTest.DefaultStackIsBoundedAndAskedSizesAreKept";
    char *argv[] = {self, filter, nullptr};
    std::vector<std::string> environment{"VOX_TEST_STACK_PROBE=1"};
    for (char **entry = environ; *entry != nullptr; ++entry) {
        environment.emplace_back(*entry);
    }
    // Pointers are collected only after environment is complete. Adding entries can move the
    // strings, and a short string keeps its text inside itself, so earlier pointers would dangle.
    std::vector<char *> envp;
    for (std::string &entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    pid_t child = -1;
    // posix_spawn returns the error number itself, so 0 means that the child was started.
    ASSERT_EQ(0, posix_spawn(&child, self, nullptr, nullptr, argv, envp.data()));
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    // A child ended by a signal has no exit code, so this is checked before the code is read. A
    // failed expectation in the child makes that code nonzero.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << "the fresh run's sizes are printed above";
}

// The thread may start before its creator has stored the pointer in the slot, so it first waits
// for a non-null value. After the refused join it deletes its own record, which must not wait for
// the thread to end.
void *deleteItself(void *param)
{
    auto *slot = static_cast<std::atomic<VOXOsapiThread *> *>(param);
    VOXOsapiThread *self = nullptr;
    testsupport::waitUntil([&] { return (self = slot->load()) != nullptr; });
    EXPECT_FALSE(VOXOsapiThread_join(self, nullptr));  // a thread cannot wait for itself
    VOXOsapiThread_delete(self);
    return nullptr;
}

TEST(ThreadSelfDelete, AThreadMayDeleteItsOwnRecord)
{
    // Nobody joins this thread, so the release of its record is seen only when the count of live
    // blocks returns to this starting value.
    const size_t live = VOXOsapiHeap_getLiveBlockCount(0);
    // Static: the detached thread may still touch it after the test body has moved on.
    static std::atomic<VOXOsapiThread *> slot{nullptr};
    VOXOsapiThread *thread = VOXOsapiThread_new("self", VOX_OSAPI_THREAD_PRIORITY_DEFAULT, 0,
                                                VOX_OSAPI_THREAD_STACK_SIZE_DEFAULT, nullptr, deleteItself, &slot);
    ASSERT_NE(nullptr, thread);
    slot = thread;
    testsupport::waitUntil([&] { return VOXOsapiHeap_getLiveBlockCount(0) == live; });
    // The outcome of the wait is not looked at, so the condition is tested once more to turn a
    // leak into a failure.
    EXPECT_EQ(live, VOXOsapiHeap_getLiveBlockCount(0));
}

TEST_F(ThreadTest, SleepWaitsAndCurrentThreadIdsDiffer)
{
    // The second field counts parts of 1/2^32 second: 0.02 * 4294967296 is 85899345.92, rounded up
    // to 85899346.
    const VOXNtpTime twentyMs = {0, 85899346};
    const auto start = std::chrono::steady_clock::now();
    VOXOsapiThread_sleep(&twentyMs);
    // One millisecond of slack allows for rounding and for a difference between the clocks.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(19));
    // A negative time and a null pointer must both return instead of blocking the test.
    const VOXNtpTime negative = {-5, 0};
    VOXOsapiThread_sleep(&negative);
    VOXOsapiThread_sleep(nullptr);

    const uint64_t mine = VOXOsapiThread_getCurrentThreadID();
    EXPECT_EQ(mine, VOXOsapiThread_getCurrentThreadID());
    uint64_t other = 0;
    // The calling thread is alive while the other one runs, so equal ids could not be explained by
    // reuse. The join makes other readable without a lock.
    std::thread([&] { other = VOXOsapiThread_getCurrentThreadID(); }).join();
    EXPECT_NE(mine, other);
}

// User object of the wrapping factory: it counts the calls and names the factory that does the
// work. The counters are plain ints, so the callbacks must not run on several threads at once. It
// does not free inner.
struct CountingFactory {
    int created = 0;
    int destroyed = 0;
    VOXOsapiThreadFactory *inner = nullptr;
};

// The callback receives the factory, not the user object, and has to fetch its state from it. The
// handle it returns was made by inner and must be destroyed through inner. A failed creation is
// counted too.
void *createThroughInner(VOXOsapiThreadFactory *factory, const char *name, int priority, int options, int stackSize,
                         const VOXOsapiCpuBitmap *cpuSet, VOXOsapiThreadOnSpawnedMethod routine, void *param)
{
    auto *self = static_cast<CountingFactory *>(VOXOsapiThreadFactory_getUserObject(factory));
    ++self->created;
    return VOXOsapiThreadFactory_createThread(self->inner, name, priority, options, stackSize, cpuSet, routine, param);
}

// Gives the handle back to the factory that made it, which also joins the thread.
void destroyThroughInner(VOXOsapiThreadFactory *factory, void *thread)
{
    auto *self = static_cast<CountingFactory *>(VOXOsapiThreadFactory_getUserObject(factory));
    ++self->destroyed;
    VOXOsapiThreadFactory_destroyThread(self->inner, thread);
}

TEST_F(ThreadTest, FactoriesCreateAndJoinThroughTheirCallbacks)
{
    CountingFactory counting;
    counting.inner = VOXOsapiThreadFactory_newDefault();
    ASSERT_NE(nullptr, counting.inner);
    VOXOsapiThreadFactory *factory = VOXOsapiThreadFactory_new(createThroughInner, destroyThroughInner, &counting);
    ASSERT_NE(nullptr, factory);
    EXPECT_EQ(&counting, VOXOsapiThreadFactory_getUserObject(factory));

    std::atomic<int> ran{0};
    std::vector<void *> threads;
    for (int i = 0; i < 3; ++i) {
        threads.push_back(VOXOsapiThreadFactory_createThread(factory, "fx", VOX_OSAPI_THREAD_PRIORITY_DEFAULT, 0,
                                                             VOX_OSAPI_THREAD_STACK_SIZE_DEFAULT, nullptr, spin, &ran));
        ASSERT_NE(nullptr, threads.back());
    }
    for (void *t : threads) {
        VOXOsapiThreadFactory_destroyThread(factory, t);  // joins
    }
    EXPECT_EQ(3, ran.load());
    EXPECT_EQ(3, counting.created);
    EXPECT_EQ(3, counting.destroyed);
    // A factory without a create callback is refused.
    EXPECT_EQ(nullptr, VOXOsapiThreadFactory_new(nullptr, destroyThroughInner, nullptr));
    // The wrapper goes first because its callbacks reach into inner, and both go before counting
    // leaves scope.
    VOXOsapiThreadFactory_delete(factory);
    VOXOsapiThreadFactory_delete(counting.inner);
}

// Sum of the destroyed values, not a number of calls: with values 1 and 10 the total tells which
// of them were destroyed. It is global because a destructor receives nothing but the value.
std::atomic<int> g_destroyed{0};
// The value must point to an int that is still alive when its thread ends, which is why the tests
// use static ones.
void countDestroyed(void *value)
{
    g_destroyed.fetch_add(*static_cast<int *>(value));
}

// The mutex is created before the factory that is given it and deleted after it. The base class is
// set up first and torn down last, so both objects live inside its span.
class TssTest : public HeapCheckedTest {
protected:
    void SetUp() override
    {
        HeapCheckedTest::SetUp();
        mutex_ = VOXOsapiSemaphore_new(VOX_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
        factory_ = VOXOsapiThread_createTssFactory(mutex_);
        ASSERT_NE(nullptr, factory_);
        // Tests share one process, so the sum left by an earlier test has to be cleared.
        g_destroyed = 0;
    }
    void TearDown() override
    {
        VOXOsapiThread_deleteTssFactory(factory_);
        VOXOsapiSemaphore_delete(mutex_);
        // The switch is global. Turning it on here protects later tests when one stops while it is
        // off.
        VOXOsapiThread_enableTssDestructors(VOX_TRUE);
        HeapCheckedTest::TearDown();
    }
    VOXOsapiSemaphore *mutex_ = nullptr;
    VOXOsapiTssFactory *factory_ = nullptr;
};

TEST_F(TssTest, ValuesArePerThread)
{
    VOXOsapiTssKey key = VOX_OSAPI_TSS_KEY_INVALID;
    ASSERT_TRUE(VOXOsapiThread_createKey(&key, factory_));
    EXPECT_TRUE(VOXOsapiThread_isTssKeyValid(key));
    int mine = 1;
    EXPECT_EQ(nullptr, VOXOsapiThread_getTss(key));
    ASSERT_TRUE(VOXOsapiThread_setTss(key, &mine));
    std::thread([key] {
        EXPECT_EQ(nullptr, VOXOsapiThread_getTss(key));
        int theirs = 2;
        EXPECT_TRUE(VOXOsapiThread_setTss(key, &theirs));
        EXPECT_EQ(&theirs, VOXOsapiThread_getTss(key));
        // The value lives on this thread's stack, so it is taken out of the slot before it
        // disappears.
        VOXOsapiThread_setTss(key, nullptr);
    }).join();
    EXPECT_EQ(&mine, VOXOsapiThread_getTss(key));
    // Once deleted, the key must fail softly everywhere: get gives null, while set and a second
    // delete give false.
    EXPECT_TRUE(VOXOsapiThread_deleteKey(factory_, key));
    EXPECT_FALSE(VOXOsapiThread_isTssKeyValid(key));
    EXPECT_EQ(nullptr, VOXOsapiThread_getTss(key));
    EXPECT_FALSE(VOXOsapiThread_setTss(key, &mine));
    EXPECT_FALSE(VOXOsapiThread_deleteKey(factory_, key));  // already deleted

    // A new key in the recycled slot does not show the old key's value.
    VOXOsapiTssKey next = VOX_OSAPI_TSS_KEY_INVALID;
    ASSERT_TRUE(VOXOsapiThread_createKey(&next, factory_));
    // The new key must have a different value, or a stale copy of the old one would reach the new
    // key's data.
    EXPECT_NE(key, next);
    EXPECT_EQ(nullptr, VOXOsapiThread_getTss(next));
}

TEST_F(TssTest, InvalidKeysAreRefused)
{
    EXPECT_EQ(VOX_OSAPI_TSS_KEY_INVALID, VOXOsapiThread_getInvalidTssKey());
    EXPECT_FALSE(VOXOsapiThread_isTssKeyValid(VOXOsapiThread_getInvalidTssKey()));
    EXPECT_FALSE(VOXOsapiThread_isTssKeyValid(12345));
    EXPECT_EQ(nullptr, VOXOsapiThread_getTss(VOX_OSAPI_TSS_KEY_INVALID));
    EXPECT_FALSE(VOXOsapiThread_setTss(VOX_OSAPI_TSS_KEY_INVALID, this));
    // The start value 7 makes it visible that a failed creation overwrites the key with the
    // invalid one.
    VOXOsapiTssKey key = 7;
    EXPECT_FALSE(VOXOsapiThread_createKey(&key, nullptr));
    EXPECT_EQ(VOX_OSAPI_TSS_KEY_INVALID, key);

    // A key belongs to the factory that made it. Another factory may not delete it, and deleting
    // that other factory must leave it valid.
    VOXOsapiTssFactory *other = VOXOsapiThread_createTssFactory(nullptr);
    ASSERT_TRUE(VOXOsapiThread_createKey(&key, factory_));
    EXPECT_FALSE(VOXOsapiThread_deleteKey(other, key));  // not that factory's key
    VOXOsapiThread_deleteTssFactory(other);
    EXPECT_TRUE(VOXOsapiThread_isTssKeyValid(key));
}

TEST_F(TssTest, DestructorRunsAtThreadExitWhenEnabled)
{
    VOXOsapiTssKey key = VOX_OSAPI_TSS_KEY_INVALID;
    ASSERT_TRUE(VOXOsapiThread_createKeyWithDtor(&key, factory_, countDestroyed));
    // Static, because the destructor reads the value while the thread is ending, and the lambdas
    // can name it without a capture.
    static int one = 1;
    static int ten = 10;
    EXPECT_TRUE(VOXOsapiThread_tssDestructorsAreEnabled());
    std::thread([key] { VOXOsapiThread_setTss(key, &one); }).join();
    EXPECT_EQ(1, g_destroyed.load());
    std::thread([] {}).join();  // no value: nothing runs
    EXPECT_EQ(1, g_destroyed.load());

    // With destructors off the value 10 is dropped without a call, so the sum stays 1 instead of
    // becoming 11.
    VOXOsapiThread_enableTssDestructors(VOX_FALSE);
    EXPECT_FALSE(VOXOsapiThread_tssDestructorsAreEnabled());
    std::thread([key] { VOXOsapiThread_setTss(key, &ten); }).join();
    EXPECT_EQ(1, g_destroyed.load());
    VOXOsapiThread_enableTssDestructors(VOX_TRUE);

    // A key deleted before the thread ends has no destructor any more.
    std::atomic<bool> stored{false};
    std::atomic<bool> release{false};
    std::thread late([&] {
        VOXOsapiThread_setTss(key, &ten);
        stored = true;
        testsupport::waitUntil([&] { return release.load(); });
    });
    testsupport::waitUntil([&] { return stored.load(); });
    EXPECT_TRUE(VOXOsapiThread_deleteKey(factory_, key));
    release = true;
    late.join();
    EXPECT_EQ(1, g_destroyed.load());
}

TEST_F(TssTest, DestructorRunsForCoreThreadsToo)
{
    VOXOsapiTssKey key = VOX_OSAPI_TSS_KEY_INVALID;
    ASSERT_TRUE(VOXOsapiThread_createKeyWithDtor(&key, factory_, countDestroyed));
    static int five = 5;
    // Only a lambda without captures converts to a plain function pointer, so the key reaches it
    // through a static. It is assigned separately because a static initializer would run only
    // once, even if the test is repeated.
    static VOXOsapiTssKey s_key;
    s_key = key;
    VOXOsapiThread *thread = VOXOsapiThread_new("tss", VOX_OSAPI_THREAD_PRIORITY_DEFAULT, 0,
                                                VOX_OSAPI_THREAD_STACK_SIZE_DEFAULT, nullptr,
                                                [](void *) -> void * {
                                                    VOXOsapiThread_setTss(s_key, &five);
                                                    return nullptr;
                                                },
                                                nullptr);
    ASSERT_NE(nullptr, thread);
    // Delete waits for the thread, so its destructor has already run when the sum is read.
    VOXOsapiThread_delete(thread);
    EXPECT_EQ(5, g_destroyed.load());
}

TEST_F(TssTest, DeletingTheFactoryDeletesItsKeys)
{
    VOXOsapiTssFactory *temporary = VOXOsapiThread_createTssFactory(nullptr);
    ASSERT_NE(nullptr, temporary);
    // A set drops duplicates, so a size of 3 proves that the keys differ.
    std::set<VOXOsapiTssKey> keys;
    for (int i = 0; i < 3; ++i) {
        VOXOsapiTssKey key = VOX_OSAPI_TSS_KEY_INVALID;
        ASSERT_TRUE(VOXOsapiThread_createKey(&key, temporary));
        keys.insert(key);
    }
    EXPECT_EQ(3u, keys.size());
    // The keys are not deleted one by one; removing their factory has to invalidate them all.
    VOXOsapiThread_deleteTssFactory(temporary);
    for (VOXOsapiTssKey key : keys) {
        EXPECT_FALSE(VOXOsapiThread_isTssKeyValid(key));
    }
}

}  // namespace
