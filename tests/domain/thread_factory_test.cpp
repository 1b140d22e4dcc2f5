// Thread factories: the participant factory's current one, the default one on the core's threads,
// and the adapter through which the core calls an application's factory.
#include <pthread.h>

#include <atomic>
#include <string>
#include <vector>

#include "condition_fixture.h"
#include "osapi/osapi_thread.h"

namespace {

using conditiontest::FactoryTest;
using testsupport::LogCapture;

// Shared between the started thread and the test. The name is a plain array, written before the
// atomic counter is raised, so whoever reads a count of 1 also sees the finished name. The record
// lives on the test's stack and must outlast the thread.
struct Seen {
    std::atomic<int> runs {0};
    // Linux limits thread names to 15 characters and a terminator, so 32 octets hold a full one.
    char name[32] = "";
};

void *routine(void *param)
{
    auto *seen = static_cast<Seen *>(param);
    pthread_getname_np(pthread_self(), seen->name, sizeof(seen->name));
    seen->runs.fetch_add(1);
    return nullptr;
}

// An application factory that records what it was asked for and starts the thread through the
// default one.
struct RecordingFactory {
    // The first table is what the library is given; the second is a copy of the default factory,
    // to which the calls are forwarded.
    DDS_ThreadFactory record {};
    DDS_ThreadFactory defaults {};
    std::string name;
    DDS_Long priority = 0, mask = 0, stackSize = 0;
    std::vector<DDS_Long> cpus;
    int deleted = 0;

    explicit RecordingFactory(const DDS_ThreadFactory &defaultFactory) : defaults(defaultFactory)
    {
        // The table points back at this object, so the object must stay where it is while the
        // table is in use. Copying it would leave the copy's table recording into the original.
        record.factory_data = this;
        // Neither function captures anything, which lets it convert to a plain function pointer;
        // the object is reached through the data argument instead.
        record.create_thread = [](void *data, const char *threadName, const DDS_ThreadSettings_t *settings,
                                  DDS_ThreadFactory_OnSpawnedMethod run, void *param) -> void * {
            auto *self = static_cast<RecordingFactory *>(data);
            // A std::string must not be built from a null pointer, so a missing name is recorded
            // as empty.
            self->name = threadName != nullptr ? threadName : "";
            self->priority = settings->priority;
            self->mask = static_cast<DDS_Long>(settings->mask);
            self->stackSize = settings->stack_size;
            // The cast serves the sequence accessors; the loop just reads. CPUs are appended in
            // the order received, which lets a test check that order.
            auto *list = const_cast<DDS_LongSeq *>(&settings->cpu_list);
            for (DDS_Long i = 0; i < DDS_LongSeq_get_length(list); ++i) {
                self->cpus.push_back(*DDS_LongSeq_get_reference(list, i));
            }
            // The thread is started with fresh settings and not the recorded ones, so a requested
            // priority or CPU cannot affect whether it starts.
            DDS_ThreadSettings_t plain;
            DDS_ThreadSettings_t_initialize(&plain);
            void *thread = self->defaults.create_thread(self->defaults.factory_data, threadName, &plain, run, param);
            DDS_ThreadSettings_t_finalize(&plain);
            return thread;
        };
        record.delete_thread = [](void *data, void *thread) {
            auto *self = static_cast<RecordingFactory *>(data);
            ++self->deleted;
            // The default factory must receive its own data pointer here, not the one that leads
            // to this object.
            self->defaults.delete_thread(self->defaults.factory_data, thread);
        };
    }
};

TEST_F(FactoryTest, SetAndGetTheThreadFactory)
{
    const DDS_ThreadFactory defaults = DDS_DomainParticipantFactory_get_default_thread_factory(factory_);
    ASSERT_NE(nullptr, defaults.create_thread);
    DDS_ThreadFactory current = DDS_DomainParticipantFactory_get_thread_factory(factory_);
    EXPECT_EQ(defaults.factory_data, current.factory_data);

    RecordingFactory user(defaults);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_set_thread_factory(factory_, &user.record));
    // A copy that differs from the accepted table by its null delete function, so that this alone
    // explains the refusal.
    DDS_ThreadFactory incomplete = user.record;
    incomplete.delete_thread = nullptr;
    {
        LogCapture capture;
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipantFactory_set_thread_factory(factory_, &incomplete));
        EXPECT_TRUE(capture.contains("must be implemented"));
        // A null thread factory is a valid request to reset, as the loop below shows, so the error
        // here is due to the null participant factory.
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipantFactory_set_thread_factory(nullptr, nullptr));
    }
    // The refused calls must have left the earlier factory in place.
    current = DDS_DomainParticipantFactory_get_thread_factory(factory_);
    EXPECT_EQ(&user, current.factory_data);

    const DDS_ThreadFactory *resets[] = {&DDS_THREAD_FACTORY_USE_DEFAULT, nullptr};
    for (const DDS_ThreadFactory *reset : resets) {
        // Installed anew in each round, otherwise the second reset would find the default already
        // there and prove nothing. Ending on a reset also leaves the participant factory without a
        // pointer to the local object.
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_set_thread_factory(factory_, &user.record));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_set_thread_factory(factory_, reset));
        current = DDS_DomainParticipantFactory_get_thread_factory(factory_);
        EXPECT_EQ(defaults.factory_data, current.factory_data);
        EXPECT_EQ(defaults.create_thread, current.create_thread);
        EXPECT_EQ(defaults.delete_thread, current.delete_thread);
    }
}

// The core's request reaches the application's factory unchanged, CPUs in increasing order.
TEST_F(FactoryTest, AdapterHandsTheCoresSettingsToTheApplication)
{
    RecordingFactory user(DDS_DomainParticipantFactory_get_default_thread_factory(factory_));
    DDS_ThreadFactoryAdapter *adapter = DDS_ThreadFactoryAdapter_fromThreadFactory(&user.record);
    ASSERT_NE(nullptr, adapter);
    VOXOsapiCpuBitmap cpus {};
    // Set in the order 3, 1, yet expected as 1, 3: a bitmap keeps no insertion order.
    VOXOsapiCpuBitmap_set(&cpus, 3);
    VOXOsapiCpuBitmap_set(&cpus, 1);
    Seen seen;
    // The call passes from the core factory through the adapter to the recording factory, which
    // starts the thread through the default one.
    void *thread = VOXOsapiThreadFactory_createThread(DDS_ThreadFactoryAdapter_asOsapiFactory(adapter), "kvAdapted",
                                                      7, VOX_OSAPI_THREAD_OPTION_STDIO, 256 * 1024, &cpus, routine,
                                                      &seen);
    ASSERT_NE(nullptr, thread);
    // Destroying must wait for the routine to finish, since the counter is read right afterwards.
    // It also has to precede the adapter's deletion, because the request travels back through the
    // adapter.
    VOXOsapiThreadFactory_destroyThread(DDS_ThreadFactoryAdapter_asOsapiFactory(adapter), thread);
    EXPECT_EQ(1, seen.runs.load());
    EXPECT_EQ(1, user.deleted);
    EXPECT_EQ("kvAdapted", user.name);
    EXPECT_EQ(7, user.priority);
    EXPECT_EQ(VOX_OSAPI_THREAD_OPTION_STDIO, user.mask);
    EXPECT_EQ(256 * 1024, user.stackSize);
    EXPECT_EQ(std::vector<DDS_Long>({1, 3}), user.cpus);
    DDS_ThreadFactoryAdapter_delete(adapter);
}

// An adapter record the caller holds: initialized over the application's factory, its core factory
// calls through to it directly, and finalizing twice is harmless.
TEST_F(FactoryTest, AdapterRecordInitializedAndFinalizedInPlace)
{
    RecordingFactory user(DDS_DomainParticipantFactory_get_default_thread_factory(factory_));
    DDS_ThreadFactoryAdapter adapter;
    ASSERT_TRUE(DDS_ThreadFactoryAdapter_initialize(&adapter, &user.record));
    EXPECT_EQ(&user, adapter.userFactory.factory_data);
    ASSERT_NE(nullptr, adapter.osapiFactory);
    Seen seen;
    // The null bitmap stands for no CPU binding and must reach the application as an empty list.
    void *thread = DDS_ThreadFactoryAdapter_createThread(adapter.osapiFactory, "kvInPlace", 0, 0, 0, nullptr,
                                                         routine, &seen);
    ASSERT_NE(nullptr, thread);
    DDS_ThreadFactoryAdapter_deleteThread(adapter.osapiFactory, thread);
    EXPECT_EQ(1, seen.runs.load());
    EXPECT_EQ(1, user.deleted);
    EXPECT_EQ("kvInPlace", user.name);
    EXPECT_TRUE(user.cpus.empty());
    DDS_ThreadFactoryAdapter_finalize(&adapter);
    // Finalizing clears the pointer, so a second call finds no core factory left to release.
    EXPECT_EQ(nullptr, adapter.osapiFactory);
    DDS_ThreadFactoryAdapter_finalize(&adapter);
    LogCapture log;
    EXPECT_FALSE(DDS_ThreadFactoryAdapter_initialize(nullptr, &user.record));
    EXPECT_FALSE(DDS_ThreadFactoryAdapter_initialize(&adapter, nullptr));
}

// The default factory starts a real, named thread; a real-time priority or CPU binding the system
// refuses is dropped and the thread runs all the same.
TEST_F(FactoryTest, DefaultFactoryStartsNamedThreadsWhateverTheSystemAllows)
{
    const DDS_ThreadFactory defaults = DDS_DomainParticipantFactory_get_default_thread_factory(factory_);
    DDS_ThreadSettings_t settings;
    DDS_ThreadSettings_t_initialize(&settings);
    // The mask asks for real-time scheduling, and 99 is the highest real-time priority on Linux,
    // which an ordinary process is usually not allowed to use.
    settings.mask = VOX_OSAPI_THREAD_OPTION_REALTIME_PRIORITY;
    settings.priority = 99;
    // The sequence starts out empty, so it needs a length of 1 before its first element can be
    // written.
    DDS_LongSeq_ensure_length(&settings.cpu_list, 1, 1);
    *DDS_LongSeq_get_reference(&settings.cpu_list, 0) = 1000;  // a CPU this machine hardly has
    Seen seen;
    void *thread = nullptr;
    {
        LogCapture capture;  // refusals are reported
        thread = defaults.create_thread(defaults.factory_data, "kvDefault", &settings, routine, &seen);
    }
    ASSERT_NE(nullptr, thread);
    // Deleting comes before the checks because it waits for the routine; until then the counter
    // and the name may still be changing.
    defaults.delete_thread(defaults.factory_data, thread);
    EXPECT_EQ(1, seen.runs.load());
    EXPECT_STREQ("kvDefault", seen.name);
    {
        LogCapture capture;
        // Settings are required: without them the call returns null and the routine does not run,
        // so the counter stays at 1.
        EXPECT_EQ(nullptr, DDS_ThreadFactoryDefault_createThread(defaults.factory_data, "x", nullptr, routine, &seen));
        EXPECT_TRUE(capture.contains("settings"));
    }
    EXPECT_EQ(1, seen.runs.load());
    // Releases the CPU list allocated above.
    DDS_ThreadSettings_t_finalize(&settings);
}

}  // namespace
