/* A monitoring library for the monitoring hook's tests, built as the shared library the hook opens
 * ("zirozuvuzavaz2"). It keeps the resource tree it is given, samples the metric groups of the
 * resources on a thread of its own, counts status events, log lines and verbosity notifications,
 * and records commands. The tests link it as well and read what it saw through these functions. */
#ifndef redevadi_tests_test_monitoring_library_h
#define redevadi_tests_test_monitoring_library_h

#include <cstdint>
#include <string>
#include <vector>

#include "redevadi/monitoring/vox_monitoring.h"

#define TESTMONITOR_EXPORT __attribute__((visibility("default")))

namespace testmonitor {

struct Resource {
    uint64_t id = 0;
    uint32_t resourceClass = 0;
    std::string name;
    uint64_t parent = 0;         /* 0: the library's root */
    void *userResource = nullptr;
    uint32_t concurrencyIndex = 0;
    bool paused = false;
    /* Latest samples of the polled metric groups (-1 until sampled). */
    int64_t writerPushedSamples = -1;     /* DataWriter protocol status */
    int64_t writerMatchedCount = -1;      /* DataWriter publication matched, current count */
    int64_t readerReceivedSamples = -1;   /* DataReader protocol status */
    int64_t readerMatchedCount = -1;      /* DataReader subscription matched, current count */
    std::string topicName;                /* DataWriter / DataReader topic name group */
    uint64_t polls = 0;
};

struct Event {
    uint64_t resource = 0;
    uint32_t index = 0;
    int64_t totalCount = 0;               /* the status record's first counter */
};

struct LogLine {
    std::string text;
    int32_t level = 0;
    uint32_t concurrencyIndex = 0;
};

/* Thread settings as a create was handed them. */
struct ThreadSeen {
    uint32_t mask = 0;
    int32_t priority = 0;
    int32_t stackSize = 0;
    std::vector<int32_t> cpus;
    int32_t rotation = 0;
    int32_t uses = 0;
};

/* Which distribution's thread settings (event, periodic, logging). */
enum class Distribution { event, periodic, logging };

/* Behaviour switches of the next create (reset by reset()). */
struct Options {
    bool createReturnsNull = false;
    bool claimStatic = false;             /* is_shared_library answers FALSE */
    bool stopRefuses = false;
    bool pauseRefuses = false;
    bool assertRefuses = false;
    bool commandRefuses = false;
    bool pushRefuses = false;             /* push_event_metric records the event and answers FALSE */
};

TESTMONITOR_EXPORT void reset();
TESTMONITOR_EXPORT void setOptions(const Options &options);
/* Objects made and destroyed since reset(). */
TESTMONITOR_EXPORT int created();
TESTMONITOR_EXPORT int destroyed();
/* The property handed to the last create (the fields the tests look at). */
TESTMONITOR_EXPORT int32_t lastDomainId();
TESTMONITOR_EXPORT uint32_t lastEventConcurrency();
TESTMONITOR_EXPORT ThreadSeen lastThread(Distribution which);
TESTMONITOR_EXPORT std::vector<Resource> resources();
/* Ids of deleted resources, in deletion order (children deleted together are listed depth
 * first, the container last). */
TESTMONITOR_EXPORT std::vector<uint64_t> deletions();
TESTMONITOR_EXPORT std::vector<Event> events();
TESTMONITOR_EXPORT std::vector<LogLine> logLines();
TESTMONITOR_EXPORT int loggingNotifications();
TESTMONITOR_EXPORT int commands();
/* The request body of the last command handed over (a DDS_ServiceRequest), as text. */
TESTMONITOR_EXPORT std::string lastCommandBody();
/* Waits until the sampler thread has run `rounds` full rounds after the call (bounded). */
TESTMONITOR_EXPORT bool waitForPolls(int rounds);

}  // namespace testmonitor

extern "C" {
/* The entry point the hook looks up: stores the create function in the globals. */
TESTMONITOR_EXPORT void VOX_Monitoring_initialize(void);
}

#endif
