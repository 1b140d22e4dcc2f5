// The stack-managed thread factory: threads on the factory's stacks, their names and measured stack
// use; and the timing utilities.
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstring>

#include <gtest/gtest.h>

#include "redevadi.h"

namespace {

// The test and one thread share an object of this type. The test sets depth before it creates the
// thread. The thread fills in name and then raises runs, so a nonzero runs also means that name is
// ready.
struct Work {
    std::atomic<int> runs {0};
    char name[32] = "";
    size_t depth = 0;
};

// Touches a 32 KiB buffer on its stack when asked to go deep.
__attribute__((noinline)) void goDeep()
{
    // volatile makes the compiler keep the stores, so all 32768 bytes really are touched. With
    // noinline the buffer stays out of useStack's own frame, where it would count against the
    // shallow thread too.
    volatile unsigned char buffer[32 * 1024];
    for (size_t i = 0; i < sizeof(buffer); ++i) {
        buffer[i] = 1;
    }
}

void *useStack(void *param)
{
    auto *work = static_cast<Work *>(param);
    pthread_getname_np(pthread_self(), work->name, sizeof(work->name));
    if (work->depth > 0) {
        goDeep();
    }
    // Counted last: once the test reads 1 here, the name has been copied and the deep buffer has
    // been used, so the stack use can be measured.
    work->runs.fetch_add(1);
    return nullptr;
}

// Hands out stacks from static storage (the factory never gives a stack back).
struct CountingAllocator {
    static constexpr size_t kStackSize = 512 * 1024;
    // The stacks belong to the class while calls belongs to the object, so a second
    // CountingAllocator would hand out the same memory again. 512 KiB is a multiple of 64, which
    // keeps the second stack aligned as well.
    alignas(64) static inline unsigned char stacks[2][kStackSize];
    int calls = 0;
    static void *create(void *data, DDS_Long *size)
    {
        auto *self = static_cast<CountingAllocator *>(data);
        // A third request or one above 512 KiB gets NULL. A negative size turns into a huge size_t
        // in the cast and is refused as well.
        if (self->calls >= 2 || static_cast<size_t>(*size) > kStackSize) {
            return nullptr;
        }
        return stacks[self->calls++];
    }
};

TEST(StackManagedThreadFactory, ThreadsRunOnManagedStacksAndReportTheirUse)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer cannot run threads on stacks the program provides";
#endif
    CountingAllocator counting;
    KOVA_ThreadStackAllocator allocator {&counting, CountingAllocator::create};
    KOVA_StackManagedThreadFactory *factory = KOVA_StackManagedThreadFactory_new(&allocator);
    ASSERT_NE(nullptr, factory);
    DDS_ThreadFactory *threads = KOVA_StackManagedThreadFactory_as_thread_factory(factory);
    // The thread factory interface is expected at the very address of the managed factory.
    ASSERT_EQ(static_cast<void *>(factory), static_cast<void *>(threads));

    DDS_ThreadSettings_t settings;
    DDS_ThreadSettings_t_initialize(&settings);
    // Exactly kStackSize: the allocator refuses sizes above it, so this one just passes.
    settings.stack_size = 512 * 1024;
    Work shallow;
    shallow.depth = 0;
    Work deep;
    deep.depth = 1;
    void *first = threads->create_thread(threads->factory_data, "kvShallow", &settings, useStack, &shallow);
    void *second = threads->create_thread(threads->factory_data, "kvDeep", &settings, useStack, &deep);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(2, counting.calls);
    EXPECT_EQ(2, KOVA_StackManagedThreadFactory_get_thread_count(factory));
    // Threads are listed in creation order, and an index equal to the count gives NULL.
    EXPECT_EQ(first, KOVA_StackManagedThreadFactory_get_thread_at(factory, 0));
    EXPECT_EQ(second, KOVA_StackManagedThreadFactory_get_thread_at(factory, 1));
    EXPECT_EQ(nullptr, KOVA_StackManagedThreadFactory_get_thread_at(factory, 2));

    auto *deepThread = static_cast<KOVA_StackManagedThread *>(second);
    auto *shallowThread = static_cast<KOVA_StackManagedThread *>(first);
    threads->delete_thread(threads->factory_data, nullptr);  // ignored
    // Joining happens at deletion; read the use of each before deleting it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // runs is polled because deletion, which would wait for the threads, also ends the chance to
    // measure them. After 30 seconds the loop gives up without failing by itself; the checks below
    // then show what is missing.
    while ((shallow.runs.load() == 0 || deep.runs.load() == 0) && std::chrono::steady_clock::now() < deadline) {
        // Seconds and nanoseconds: 1000000 ns is 1 ms between polls.
        const DDS_Duration_t millisecond {0, 1000000};
        KOVA_Utility_sleep(&millisecond);
    }
    EXPECT_STREQ("kvDeep", KOVA_StackManagedThread_get_name(deepThread));
    EXPECT_EQ(512u * 1024u, KOVA_StackManagedThread_get_stack_size(deepThread));
    const DDS_UnsignedLong deepUse = KOVA_StackManagedThread_get_stack_usage_max(deepThread);
    const DDS_UnsignedLong shallowUse = KOVA_StackManagedThread_get_stack_usage_max(shallowThread);
    // The deep thread must show at least the 32768 bytes of its buffer and at most its whole stack
    // of 524288. The shallow one is only compared with it, since its exact use depends on the
    // platform.
    EXPECT_GE(deepUse, 32u * 1024u);
    EXPECT_LT(shallowUse, deepUse);
    EXPECT_LE(deepUse, 512u * 1024u);
    // deepThread and shallowThread point to the same objects as second and first, so neither may
    // be used after these two calls.
    threads->delete_thread(threads->factory_data, first);
    threads->delete_thread(threads->factory_data, second);
    EXPECT_EQ(1, shallow.runs.load());
    EXPECT_EQ(1, deep.runs.load());
    EXPECT_STREQ("kvShallow", shallow.name);
    EXPECT_EQ(0, KOVA_StackManagedThreadFactory_get_thread_count(factory));
    DDS_ThreadSettings_t_finalize(&settings);
    KOVA_StackManagedThreadFactory_delete(factory);

    // An allocator without a create function is refused when the factory is made, not at the first
    // thread.
    KOVA_ThreadStackAllocator broken {nullptr, nullptr};
    EXPECT_EQ(nullptr, KOVA_StackManagedThreadFactory_new(&broken));
    // With no thread to ask, the size comes back with all 32 bits set instead of 0.
    EXPECT_EQ(0xFFFFFFFFu, KOVA_StackManagedThread_get_stack_size(nullptr));
}

// The exported create and delete operations keep the creation order when the last thread goes and
// a new one comes; each thread keeps the application's object.
TEST(StackManagedThreadFactory, NamedOperationsKeepTheListAndTheUserObject)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer cannot run threads on stacks the program provides";
#endif
    // No allocator is passed, and the settings below keep their initial stack size, so the threads
    // are expected to get the default size.
    KOVA_StackManagedThreadFactory *factory = KOVA_StackManagedThreadFactory_new(nullptr);
    ASSERT_NE(nullptr, factory);
    DDS_ThreadSettings_t settings;
    DDS_ThreadSettings_t_initialize(&settings);
    Work a, b, c;
    void *first = KOVA_StackManagedThreadFactory_createThread(factory, "kvA", &settings, useStack, &a);
    void *second = KOVA_StackManagedThreadFactory_createThread(factory, "kvB", &settings, useStack, &b);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    auto *thread = static_cast<KOVA_StackManagedThread *>(second);
    EXPECT_EQ(static_cast<DDS_UnsignedLong>(KOVA_STACK_MANAGED_THREAD_DEFAULT_STACK_SIZE),
              KOVA_StackManagedThread_get_stack_size(thread));
    EXPECT_EQ(nullptr, KOVA_StackManagedThread_getUserObjectI(thread));
    KOVA_StackManagedThread_setUserObjectI(thread, &b);
    EXPECT_EQ(&b, KOVA_StackManagedThread_getUserObjectI(thread));
    KOVA_StackManagedThread_setUserObjectI(nullptr, &b);  // logged, nothing stored
    EXPECT_EQ(nullptr, KOVA_StackManagedThread_getUserObjectI(nullptr));

    // Removes the newest entry. The next thread must then follow first, giving the list first,
    // third.
    KOVA_StackManagedThreadFactory_deleteThread(factory, second);
    EXPECT_EQ(1, KOVA_StackManagedThreadFactory_get_thread_count(factory));
    void *third = KOVA_StackManagedThreadFactory_createThread(factory, "kvC", &settings, useStack, &c);
    ASSERT_NE(nullptr, third);
    EXPECT_EQ(2, KOVA_StackManagedThreadFactory_get_thread_count(factory));
    EXPECT_EQ(first, KOVA_StackManagedThreadFactory_get_thread_at(factory, 0));
    EXPECT_EQ(third, KOVA_StackManagedThreadFactory_get_thread_at(factory, 1));
    // A thread without a function to run is refused. The final count of 0 after two deletions
    // shows that the refusal left no entry behind.
    EXPECT_EQ(nullptr, KOVA_StackManagedThreadFactory_createThread(factory, "kvD", &settings, nullptr, nullptr));
    KOVA_StackManagedThreadFactory_deleteThread(factory, first);
    KOVA_StackManagedThreadFactory_deleteThread(factory, third);
    // No polling is needed here, because the deletions have already joined the threads.
    EXPECT_EQ(1, a.runs.load());
    EXPECT_EQ(1, b.runs.load());
    EXPECT_EQ(1, c.runs.load());
    EXPECT_STREQ("kvC", c.name);
    EXPECT_EQ(0, KOVA_StackManagedThreadFactory_get_thread_count(factory));
    DDS_ThreadSettings_t_finalize(&settings);
    KOVA_StackManagedThreadFactory_delete(factory);
}

// An allocator may change the size; a stack too small for the system to run a thread on fails the
// creation instead of the thread running elsewhere with its use read as 0.
TEST(StackManagedThreadFactory, AStackTheSystemCannotUseFailsTheThread)
{
    // Static, so that the lambda below can name it without a capture; a lambda with captures would
    // not convert to the plain function pointer the allocator holds.
    alignas(64) static unsigned char small[1024];
    KOVA_ThreadStackAllocator allocator {small, [](void *data, DDS_Long *size) -> void * {
                                             *size = static_cast<DDS_Long>(sizeof(small));
                                             return data;
                                         }};
    KOVA_StackManagedThreadFactory *factory = KOVA_StackManagedThreadFactory_new(&allocator);
    ASSERT_NE(nullptr, factory);
    DDS_ThreadSettings_t settings;
    DDS_ThreadSettings_t_initialize(&settings);
    Work work;
    void *thread = KOVA_StackManagedThreadFactory_createThread(factory, "kvSmall", &settings, useStack, &work);
    EXPECT_EQ(nullptr, thread);
    EXPECT_EQ(0, KOVA_StackManagedThreadFactory_get_thread_count(factory));
    // Reached when the expectation above has failed: the thread is joined before work, which it
    // uses, goes out of scope.
    if (thread != nullptr) {
        KOVA_StackManagedThreadFactory_deleteThread(factory, thread);
    }
    EXPECT_EQ(0, work.runs.load());
    DDS_ThreadSettings_t_finalize(&settings);
    KOVA_StackManagedThreadFactory_delete(factory);
}

TEST(TimingUtilities, SpinCalibrationIsStable)
{
    const DDS_UnsignedLongLong rate = KOVA_Utility_get_spin_per_microsecond();
    // The rate must be the same on a second call, not measured afresh with a slightly different
    // result.
    EXPECT_EQ(rate, KOVA_Utility_get_spin_per_microsecond());
    // The zero spin, the long spin and the NULL duration have no result to check; they only have
    // to return.
    KOVA_Utility_spin(0);
    KOVA_Utility_spin(1000);
    KOVA_Utility_sleep(nullptr);
}

}  // namespace
