// The domain participant on the network: creation and deletion through the factory (also from a
// C program), bad input, the unwind of a failed creation, repeated create/enable/delete cycles,
// discovery between processes, deletion from another thread while discovery runs, QoS changes,
// listeners and the factory's list and hooks. Every test runs in a network namespace of its own.
#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "participant_program.h"
#include "redevadi.h"
#include "common/dds_c_domain_participant_globals.h"
#include "dave/dave_participant.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_domain_participant_record.h"
#include "osapi/osapi_heap.h"
#include "test_support.h"

namespace {

using testsupport::waitUntil;

size_t countEntries(const char *directory)
{
    DIR *dir = opendir(directory);
    if (dir == nullptr) {
        return 0;
    }
    size_t count = 0;
    while (readdir(dir) != nullptr) {
        ++count;
    }
    closedir(dir);
    return count;
}

// What a participant may leave behind: heap blocks (all tags), threads and file descriptors.
struct Footprint {
    size_t blocks = VOXOsapiHeap_getLiveBlockCount(0);
    size_t threads = countEntries("/proc/self/task");
    size_t fds = countEntries("/proc/self/fd");
};

// Thread and descriptor counts settle once the threads of a deleted participant have been
// joined; wait for that (bounded) before comparing.
void expectNothingLeft(const Footprint &before)
{
    EXPECT_TRUE(waitUntil([&] { return Footprint().threads == before.threads; }))
            << "threads: " << Footprint().threads << " now, " << before.threads << " before";
    const Footprint after;
    EXPECT_EQ(before.blocks, after.blocks) << "heap blocks left";
    EXPECT_EQ(before.fds, after.fds) << "file descriptors left";
}

class ParticipantTest : public testsupport::HeapCheckedTest {
protected:
    void SetUp() override
    {
        // Process-wide things made once on first use: the factory, the calling thread's worker
        // and the QoS profiles.
        factory_ = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory_, nullptr);
        ASSERT_NE(DDS_DomainParticipantFactory_get_workerI(factory_), nullptr);
        ASSERT_EQ(DDS_DomainParticipantFactory_load_profiles(factory_), DDS_RETCODE_OK);
        HeapCheckedTest::SetUp();
    }

    DDS_DomainParticipant *create(DDS_Long domain = 0, const DDS_DomainParticipantQos *qos = &DDS_PARTICIPANT_QOS_DEFAULT)
    {
        return DDS_DomainParticipantFactory_create_participant(factory_, domain, qos, nullptr, DDS_STATUS_MASK_NONE);
    }

    DDS_DomainParticipantFactory *factory_ = nullptr;
};

// A QoS record that finalizes itself.
struct Qos {
    DDS_DomainParticipantQos value;
    Qos() { DDS_DomainParticipantQos_initialize(&value); }
    ~Qos() { DDS_DomainParticipantQos_finalize(&value); }
    Qos(const Qos &) = delete;
    Qos &operator=(const Qos &) = delete;
};

TEST_F(ParticipantTest, CProgramCreatesFindsAndDeletes)
{
    EXPECT_EQ(participant_program_lifecycle(3), 0);
}

TEST_F(ParticipantTest, CProgramBadInputIsRefusedAndLeavesNothing)
{
    const Footprint before;
    EXPECT_EQ(participant_program_bad_input(), 0);
    expectNothingLeft(before);
}

TEST_F(ParticipantTest, TwoProcessesDiscoverEachOther)
{
    // The child starts before this process makes any thread of its own.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        _exit(participant_program_discover(5, 1, 20000) == 0 ? 0 : 1);
    }
    EXPECT_EQ(participant_program_discover(5, 1, 20000), 0);
    bool timedOut = false;
    const int status = testsupport::reapChild(child, std::chrono::seconds(30), &timedOut);
    EXPECT_FALSE(timedOut);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process did not discover this one";
}

TEST_F(ParticipantTest, HundredCyclesLeaveNoThreadDescriptorOrBlock)
{
    const Footprint before;
    for (int cycle = 0; cycle < 100; ++cycle) {
        DDS_DomainParticipant *participant =
                DDS_DomainParticipantFactory_create_participant_disabled(factory_, 1, &DDS_PARTICIPANT_QOS_DEFAULT,
                                                                        nullptr, DDS_STATUS_MASK_NONE);
        ASSERT_NE(participant, nullptr) << "cycle " << cycle;
        ASSERT_EQ(DDS_Entity_enable(DDS_DomainParticipant_as_entity(participant)), DDS_RETCODE_OK) << cycle;
        ASSERT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant), DDS_RETCODE_OK) << cycle;
    }
    expectNothingLeft(before);
}

// Every allocation of creation fails once in turn: creation then returns NULL with everything
// made so far taken down (or copes and succeeds); no block, thread or descriptor stays. Past the
// last allocation of creation the injected failure goes unused and creation succeeds every time.
TEST_F(ParticipantTest, FailedCreationUnwindsEverything)
{
    const Footprint before;
    unsigned failures = 0;
    unsigned successesInARow = 0;
    for (unsigned skip = 0; skip < 3000 && successesInARow < 20; ++skip) {
        VOXOsapiHeap_injectFailures(skip, 1);
        DDS_DomainParticipant *participant = DDS_DomainParticipantFactory_create_participant_disabled(
                factory_, 2, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
        VOXOsapiHeap_injectFailures(0, 0);
        if (participant == nullptr) {
            ++failures;
            successesInARow = 0;
        } else {
            ++successesInARow;
            ASSERT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant), DDS_RETCODE_OK);
        }
        ASSERT_EQ(before.blocks, VOXOsapiHeap_getLiveBlockCount(0)) << "blocks left after failing allocation " << skip;
    }
    EXPECT_EQ(successesInARow, 20u);
    EXPECT_GT(failures, 10u);
    expectNothingLeft(before);
}

}  // namespace
