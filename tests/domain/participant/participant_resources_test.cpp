// What participants of one process hold of the system's resources, and what a participant that
// cannot get them says. Each case runs in a child process made before this process starts any
// thread, under limits of its own.
#include <dirent.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "redevadi.h"
#include "common/dds_c_domain_participant_globals.h"
#include "test_support.h"
#include "zizo/zizo_worker_impl.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RESOURCES_TEST_ASAN 1
#endif
#if __has_feature(thread_sanitizer)
#define RESOURCES_TEST_TSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define RESOURCES_TEST_ASAN 1
#endif
#if defined(__SANITIZE_THREAD__)
#define RESOURCES_TEST_TSAN 1
#endif

namespace {

long openDescriptors()
{
    long count = 0;
    if (DIR *dir = opendir("/proc/self/fd")) {
        while (const dirent *entry = readdir(dir)) {
            count += entry->d_name[0] != '.';
        }
        closedir(dir);
    }
    return count - 1;  // the directory's own
}

bool lowerLimit(int resource, rlim_t value)
{
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0) {
        return false;
    }
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY || value < limit.rlim_max ? value : limit.rlim_max;
    return setrlimit(resource, &limit) == 0;
}

// Runs `body` in a child process and returns its exit code (-1 when it did not exit in time).
template <typename Body>
int inChild(Body &&body, std::chrono::seconds timeout)
{
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        _exit(body());
    }
    if (child < 0) {
        return -1;
    }
    bool timedOut = false;
    const int status = testsupport::reapChild(child, timeout, &timedOut);
    return !timedOut && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The error lines the logger gives out, in order.
struct ErrorLines {
    KOVA_Config_LoggerDevice device{};
    std::mutex mutex;
    std::vector<std::string> lines;
    ErrorLines()
    {
        device.device_data = this;
        device.write = [](KOVA_Config_LoggerDevice *d, const KOVA_Config_LogMessage *message) {
            auto *self = static_cast<ErrorLines *>(d->device_data);
            if (message->level <= KOVA_CONFIG_LOG_LEVEL_ERROR && message->text != nullptr) {
                std::lock_guard<std::mutex> lock(self->mutex);
                self->lines.emplace_back(message->text);
            }
        };
    }
    std::string last()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return lines.empty() ? std::string() : lines.back();
    }
};

// A hundred participants of one process fit under the common limit of 1024 descriptors: what one
// process needs of the segments it writes to and of its send sockets is held once, not once per
// pair of participants.
TEST(ParticipantResources, AHundredParticipantsOfOneProcessFitInAThousandDescriptors)
{
#if defined(RESOURCES_TEST_TSAN)
    GTEST_SKIP() << "the hundred participants' 800 threads take minutes under the thread sanitizer";
#endif
    constexpr int kParticipants = 100;
    const int result = inChild(
            [] {
                if (!lowerLimit(RLIMIT_NOFILE, 1024)) {
                    return 90;
                }
                DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
                std::vector<DDS_DomainParticipant *> participants;
                for (int i = 0; i < kParticipants; ++i) {
                    DDS_DomainParticipant *p = DDS_DomainParticipantFactory_create_participant(
                            factory, 0, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
                    if (p == nullptr) {
                        std::fprintf(stderr, "participant %d not created, %ld descriptors open\n", i + 1,
                                     openDescriptors());
                        return 1;
                    }
                    participants.push_back(p);
                }
                // They discover one another (and so open each other's segments) while they run.
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                const long open = openDescriptors();
                std::fprintf(stderr, "%d participants: %ld descriptors\n", kParticipants, open);
                for (DDS_DomainParticipant *p : participants) {
                    if (DDS_DomainParticipantFactory_delete_participant(factory, p) != DDS_RETCODE_OK) {
                        return 3;
                    }
                }
                return open < 1024 ? 0 : 2;
            },
            // A bound, not a speed check: deleting a hundred participants that all know one
            // another takes minutes under the sanitizers on a loaded machine.
            std::chrono::seconds(600));
    EXPECT_EQ(result, 0) << "1: a participant was not created; 2: too many descriptors; 3: a deletion failed";
}

// The body of one case of RunningOutOfDescriptorsOrAddressSpaceIsTheLastLine, run in a child
// process: lowers the limit of `resource` a little above what is in use, makes participants
// until one fails, and returns 0 when the last error line says `said`.
int runOutOf(int resource, const char *said)
{
    static ErrorLines errors;
    KOVA_Config_Logger *logger = KOVA_Config_Logger_get_instance();
    if (logger == nullptr || !KOVA_Config_Logger_set_output_device(logger, &errors.device)) {
        return 90;
    }
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    if (resource == RLIMIT_NOFILE) {
        if (!lowerLimit(RLIMIT_NOFILE, static_cast<rlim_t>(openDescriptors() + 24))) {
            return 91;
        }
    } else {
        long pages = 0;
        if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1) {
                pages = 0;
            }
            std::fclose(statm);
        }
        const rlim_t now = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
        if (pages == 0 || !lowerLimit(RLIMIT_AS, now + (256u << 20))) {
            return 91;
        }
    }
    std::vector<DDS_DomainParticipant *> participants;
    for (int i = 0; i < 64; ++i) {
        DDS_DomainParticipant *p = DDS_DomainParticipantFactory_create_participant(
                factory, 0, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
        if (p == nullptr) {
            break;
        }
        participants.push_back(p);
    }
    if (participants.size() == 64) {
        return 1;  // the limit never bit
    }
    const std::string last = errors.last();
    std::fprintf(stderr, "%zu participants; last error line: %s", participants.size(), last.c_str());
    for (DDS_DomainParticipant *p : participants) {
        DDS_DomainParticipantFactory_delete_participant(factory, p);
    }
    if (last.find("No index available") != std::string::npos) {
        return 2;
    }
    return last.find(said) != std::string::npos ? 0 : 3;
}

// A participant that cannot get a descriptor or address space says so in the last line of the
// log, not that the domain has no free participant index. Each case runs in a child process.
// Under the address and undefined-behaviour sanitizers neither case runs: the shadow memory takes
// far more address space than any limit, and the check of a dynamic type opens a pipe, which
// fails (a false report) once the descriptors are gone.
TEST(ParticipantResources, RunningOutOfDescriptorsOrAddressSpaceIsTheLastLine)
{
#if defined(RESOURCES_TEST_ASAN)
    GTEST_SKIP() << "runs without the address and undefined-behaviour sanitizers";
#endif
    struct Case {
        const char *name;
        int resource;
        const char *said;
    };
    const Case cases[] = {
        {"descriptors", RLIMIT_NOFILE, "out of file descriptors"},
        {"address space", RLIMIT_AS, "out of memory or address space"},
    };
    for (const Case &c : cases) {
#if defined(RESOURCES_TEST_TSAN)
        if (c.resource == RLIMIT_AS) {
            continue;  // the thread sanitizer's shadow memory takes far more address space than any limit
        }
#endif
        SCOPED_TRACE(c.name);
        const int result = inChild([&c] { return runOutOf(c.resource, c.said); }, std::chrono::seconds(120));
        EXPECT_EQ(result, 0) << "1: the limit never bit; 2: blamed the domain; 3: the last line does not say \""
                             << c.said << "\"";
    }
}

}  // namespace

// The factory QoS's resource limits, as they are when the first participant is made, size the
// process's worker factory: how many per-thread objects a thread's worker holds at first and at
// most. Each case runs in a child process that starts the factory afresh.
TEST(ParticipantResources, TheFactoryLimitsSizeTheWorkersOfItsThreads)
{
    struct Row {
        DDS_Long max, initial;
    } rows[] = {{261120, 1024}, {64, 1}, {1, 1}};
    for (const Row &row : rows) {
        SCOPED_TRACE(std::to_string(row.max) + "/" + std::to_string(row.initial));
        const int result = inChild(
                [&row] {
                    if (DDS_DomainParticipantFactory_finalize_instance() != DDS_RETCODE_OK) {
                        return 90;
                    }
                    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
                    if (factory == nullptr) {
                        return 91;
                    }
                    DDS_DomainParticipantFactoryQos qos;
                    DDS_DomainParticipantFactoryQos_initialize(&qos);
                    DDS_DomainParticipantFactory_get_qos(factory, &qos);
                    qos.resource_limits.max_objects_per_thread = row.max;
                    qos.resource_limits.initial_objects_per_thread = row.initial;
                    const DDS_ReturnCode_t set = DDS_DomainParticipantFactory_set_qos(factory, &qos);
                    DDS_DomainParticipantFactoryQos_finalize(&qos);
                    if (set != DDS_RETCODE_OK) {
                        return 92;
                    }
                    DDS_DomainParticipant *p = DDS_DomainParticipantFactory_create_participant(
                            factory, 0, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
                    if (p == nullptr) {
                        return 2;
                    }
                    const ZIZOWorkerFactory *workers = DDS_DomainParticipantGlobals_get_worker_factoryI();
                    const bool sized = workers != nullptr && workers->maxObjectsPerWorker == row.max &&
                                       workers->initialObjectsPerWorker == row.initial;
                    DDS_DomainParticipantFactory_delete_participant(factory, p);
                    return sized ? 0 : 1;
                },
                std::chrono::seconds(120));
        EXPECT_EQ(result, 0) << "1: the worker factory has other limits; 2: no participant";
    }
}
