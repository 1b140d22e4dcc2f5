/* The monitoring library of the monitoring hook's tests (see test_monitoring_library.h). */
#include "test_monitoring_library.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "redevadi/builtin/dds_c_service_request.h"
#include "redevadi/publication/dds_c_publication_status.h"
#include "redevadi/subscription/dds_c_subscription_status.h"

namespace testmonitor {
namespace {

// One registered resource: what the tests read about it, and the callbacks that fetch its metrics.
// The fields are shared by the hook's calls and the sampler thread, so they are touched under the
// State mutex.
struct Node {
    Resource info;
    VOX_MonitoringResourceForwarder forwarder{};
    bool sampling = false;   /* the sampler is inside this resource's forwarder */
};

// The object handed to the hook. stop() and destroy() cast the table pointer straight back to a
// Monitor, which works because the table sits at offset zero.
struct Monitor {
    VOX_MonitoringClass table;   /* first: the hook sees the object as its table */
    std::thread sampler;
    bool stopping = false;
};

/* Everything the library saw; one lock (never held while calling the hook's forwarders). */
struct State {
    std::mutex mutex;
    std::condition_variable changed;
    Options options;
    std::map<uint64_t, Node> nodes;
    std::vector<uint64_t> deleted;
    std::vector<Event> events;
    std::vector<LogLine> lines;
    // Starts at 1 because an id travels to the hook as a pointer: id 0 would look like the null
    // that means a refused assert, and 0 also marks a resource without a parent.
    uint64_t nextId = 1;
    // Finished sampler passes. It keeps growing over reset(), so waitForPolls() compares against a
    // target relative to its value at the call.
    uint64_t rounds = 0;
    int created = 0;
    int destroyed = 0;
    int notifications = 0;
    int commands = 0;
    std::string lastCommandBody;
    int32_t domainId = 0;
    uint32_t eventConcurrency = 0;
    testmonitor::ThreadSeen threads[3];
    // The monitor whose sampler feeds the nodes, null after destroy(); waitForPolls() gives up
    // when it is null.
    Monitor *current = nullptr;
    std::vector<Monitor *> refused;   /* objects the hook would not install (build kind) */
};

State &state()
{
    static State s;
    return s;
}

// Its value is never read; only the address matters, which assertResource() turns into parent id
// 0.
int rootMarker;   /* the address handed out as the default parent */

// Undoes the cast made in assertResource(): a resource handle is the id itself in pointer form and
// must not be dereferenced. Null gives 0.
uint64_t idOf(void *resource)
{
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(resource));
}

/* Samples one metric group through the resource's forwarder and hands it back. */
template <typename Record, typename Use>
void sample(const VOX_MonitoringResourceForwarder &forwarder, void *user, uint32_t index, Use use)
{
    // The group belongs to the forwarder and is handed back right after use returns, so use has to
    // take what it needs during the call. When the fetch fails or gives null, use is not called.
    void *group = nullptr;
    if (forwarder.get_metric_group_function(&group, user, index) && group != nullptr) {
        use(*static_cast<const Record *>(group));
        if (forwarder.return_metric_group_function != nullptr) {
            forwarder.return_metric_group_function(&group, index);
        }
    }
}

// Runs on the sampler thread without the lock, because the forwarder calls go into the hook.
// Readings are gathered in a local Resource first and stored under the lock in one step, so
// readers don't see half of a sample.
void sampleOne(uint64_t id, const VOX_MonitoringResourceForwarder &forwarder, void *user, uint32_t resourceClass)
{
    Resource values;
    if (resourceClass == VOX_MONITORING_RESOURCE_CLASS_DATA_WRITER) {
        sample<DDS_DataWriterProtocolStatus>(forwarder, user, 14, [&](const DDS_DataWriterProtocolStatus &s) {
            values.writerPushedSamples = s.pushed_sample_count;
        });
        sample<DDS_PublicationMatchedStatus>(forwarder, user, 5, [&](const DDS_PublicationMatchedStatus &s) {
            values.writerMatchedCount = s.current_count;
        });
        // This group is a character string, so the callback receives its first character and uses
        // the address of that as the string.
        sample<char>(forwarder, user, 7, [&](const char &text) { values.topicName = &text; });
    } else if (resourceClass == VOX_MONITORING_RESOURCE_CLASS_DATA_READER) {
        sample<DDS_DataReaderProtocolStatus>(forwarder, user, 15, [&](const DDS_DataReaderProtocolStatus &s) {
            values.readerReceivedSamples = s.received_sample_count;
        });
        sample<DDS_SubscriptionMatchedStatus>(forwarder, user, 7, [&](const DDS_SubscriptionMatchedStatus &s) {
            values.readerMatchedCount = s.current_count;
        });
        sample<char>(forwarder, user, 8, [&](const char &text) { values.topicName = &text; });
    } else {
        // Other classes have no values to keep; their group 0 is still fetched and returned, so
        // the forwarder is exercised for them too.
        sample<DDS_GUID_t>(forwarder, user, 0, [](const DDS_GUID_t &) {});
    }
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Looked up by id again, since no reference into the map was held while the lock was free.
    auto it = s.nodes.find(id);
    if (it != s.nodes.end()) {
        Resource &r = it->second.info;
        if (resourceClass == VOX_MONITORING_RESOURCE_CLASS_DATA_WRITER) {
            // Copied whether or not the fetch worked: a group that could not be had puts the
            // default back over an earlier reading.
            r.writerPushedSamples = values.writerPushedSamples;
            r.writerMatchedCount = values.writerMatchedCount;
            r.topicName = values.topicName;
        } else if (resourceClass == VOX_MONITORING_RESOURCE_CLASS_DATA_READER) {
            r.readerReceivedSamples = values.readerReceivedSamples;
            r.readerMatchedCount = values.readerMatchedCount;
            r.topicName = values.topicName;
        }
        // Counts attempts, including those where no group was available.
        ++r.polls;
    }
}

/* The sampler: every few milliseconds, each resource that is not paused. A resource is marked
 * while its forwarder runs, so that pausing it waits for the sample in progress. */
void samplerLoop(Monitor *monitor)
{
    State &s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    while (!monitor->stopping) {
        // A snapshot of the ids, because the map can change each time the lock is released below.
        // Resources added during a pass are sampled from the next one on.
        std::vector<uint64_t> ids;
        for (const auto &entry : s.nodes) {
            ids.push_back(entry.first);
        }
        for (uint64_t id : ids) {
            auto it = s.nodes.find(id);
            // Checked again per id: the resource may have been deleted or paused since the
            // snapshot. Once stopping is set, the remaining ids are skipped so that the join in
            // stop() is short.
            if (monitor->stopping || it == s.nodes.end() || it->second.info.paused) {
                continue;
            }
            Node &node = it->second;
            node.sampling = true;
            // Copied out before unlocking, so that the forwarder call does not depend on the node.
            const VOX_MonitoringResourceForwarder forwarder = node.forwarder;
            void *user = node.info.userResource;
            const uint32_t resourceClass = node.info.resourceClass;
            lock.unlock();
            sampleOne(id, forwarder, user, resourceClass);
            lock.lock();
            auto again = s.nodes.find(id);
            if (again != s.nodes.end()) {
                again->second.sampling = false;
            }
            // Wakes waitOutOfSampler(), which a delete or a pause may be blocked in.
            s.changed.notify_all();
        }
        // A pass counts even when there was nothing to sample or all resources were paused, so
        // waitForPolls() still makes progress then.
        ++s.rounds;
        s.changed.notify_all();
        // Releases the lock for up to 5 ms, which lets the hook's calls in; stop() ends the wait
        // early through the predicate.
        s.changed.wait_for(lock, std::chrono::milliseconds(5), [monitor] { return monitor->stopping; });
    }
}

/* Waits (the lock held) until the sampler is out of the resource. */
void waitOutOfSampler(std::unique_lock<std::mutex> &lock, uint64_t id)
{
    // The wait releases the lock, so the map may have changed on return. A resource that is gone
    // counts as out. Must not be reached from within that resource's own forwarder: the flag is
    // cleared after the forwarder returns, so the wait would not end.
    State &s = state();
    s.changed.wait(lock, [&] {
        auto it = s.nodes.find(id);
        return it == s.nodes.end() || !it->second.sampling;
    });
}

/* ---- The table ---------------------------------------------------------------------------- */

DDS_Boolean stop(VOX_MonitoringClass *self)
{
    State &s = state();
    auto *monitor = reinterpret_cast<Monitor *>(self);
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // A refused stop leaves the sampler running and the monitor unchanged.
        if (s.options.stopRefuses) {
            return DDS_BOOLEAN_FALSE;
        }
        monitor->stopping = true;
        s.changed.notify_all();
    }
    // Joined with the lock released, since the sampler needs the mutex to leave its loop. The test
    // for joinable makes a repeated stop harmless.
    if (monitor->sampler.joinable()) {
        monitor->sampler.join();
    }
    return DDS_BOOLEAN_TRUE;
}

// Needs a successful stop() first: deleting a Monitor whose thread is still joinable terminates
// the process. Resources still registered are dropped here without being added to the deletions
// list.
void destroy(VOX_MonitoringClass *self)
{
    State &s = state();
    auto *monitor = reinterpret_cast<Monitor *>(self);
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.nodes.clear();
        ++s.destroyed;
        if (s.current == monitor) {
            s.current = nullptr;
        }
    }
    delete monitor;
}

// With claimStatic the table denies being a shared library. create() reads the same option, so it
// has to stay set from creation until the hook has asked.
DDS_Boolean isShared()
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.options.claimStatic ? DDS_BOOLEAN_FALSE : DDS_BOOLEAN_TRUE;
}

void *assertResource(VOX_MonitoringClass *, DDS_UnsignedLong *concurrencyIndex, const DDS_GUID_t *,
                     DDS_UnsignedLong resourceClass, const char *name, void *user, void *parent,
                     const VOX_MonitoringResourceForwarder *forwarder)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.options.assertRefuses) {
        return nullptr;
    }
    /* A resource asserted again (an enable walking an entity registered before) keeps its id. */
    for (auto &entry : s.nodes) {
        // The match is on user pointer and class together. The existing node is left as it was: a
        // new name, parent or forwarder passed here is ignored.
        if (entry.second.info.userResource == user && entry.second.info.resourceClass == resourceClass) {
            *concurrencyIndex = entry.second.info.concurrencyIndex;
            return reinterpret_cast<void *>(static_cast<uintptr_t>(entry.first));
        }
    }
    const uint64_t id = s.nextId++;
    Node node;
    node.info.id = id;
    node.info.resourceClass = static_cast<uint32_t>(resourceClass);
    node.info.name = name != nullptr ? name : "";
    // The default parent becomes 0, as does a null parent through idOf().
    node.info.parent = parent == &rootMarker ? 0 : idOf(parent);
    node.info.userResource = user;
    /* Below the level of the hook's event mutexes (fixed by the first enable). */
    const uint32_t level = VOX_MonitoringGlobals_get_instance()->event_concurrency.concurrency_level;
    // Spreads resources over the range 0 to level - 1: with level 4, id 6 gets index 2. Level 0 is
    // replaced by 1, which avoids dividing by zero and gives index 0.
    node.info.concurrencyIndex = static_cast<uint32_t>(id % (level == 0 ? 1 : level));
    node.forwarder = *forwarder;
    *concurrencyIndex = node.info.concurrencyIndex;
    s.nodes.emplace(id, node);
    return reinterpret_cast<void *>(static_cast<uintptr_t>(id));
}

// Deletes depth first, children before their parent: for 1 with child 2 and grandchild 3, the
// deletions list reads 3, 2, 1, or 3, 2 without self. The lock must be held on entry and may be
// released for a while inside.
void eraseTree(State &s, std::unique_lock<std::mutex> &lock, uint64_t id, bool withSelf)
{
    // Collected first, because the recursion erases from the map being walked.
    std::vector<uint64_t> children;
    for (const auto &entry : s.nodes) {
        if (entry.second.info.parent == id) {
            children.push_back(entry.first);
        }
    }
    for (uint64_t child : children) {
        eraseTree(s, lock, child, true);
    }
    if (withSelf && s.nodes.count(id) != 0) {
        // The hook may free the user resource once the delete returns, so a sample in progress has
        // to finish before the node goes.
        waitOutOfSampler(lock, id);
        s.nodes.erase(id);
        s.deleted.push_back(id);
    }
}

void deleteResource(VOX_MonitoringClass *, void *resource)
{
    State &s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    eraseTree(s, lock, idOf(resource), true);
}

void deleteChildren(VOX_MonitoringClass *, void *resource)
{
    State &s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    eraseTree(s, lock, idOf(resource), false);
}

DDS_Boolean pushEvent(VOX_MonitoringClass *, void *group, void *resource, DDS_UnsignedLong index)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    Event event;
    event.resource = idOf(resource);
    event.index = static_cast<uint32_t>(index);
    /* Every pushed status record begins with its total (or alive) count. */
    event.totalCount = *static_cast<const DDS_Long *>(group);
    // Recorded before the answer is chosen, so an event refused through pushRefuses still shows up
    // in events().
    s.events.push_back(event);
    s.changed.notify_all();
    return s.options.pushRefuses ? DDS_BOOLEAN_FALSE : DDS_BOOLEAN_TRUE;
}

DDS_Boolean notifyLogging(VOX_MonitoringClass *)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    ++s.notifications;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean dispatchCommand(VOX_MonitoringClass *, const void *request, const DDS_SampleInfo *info)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Counted even when the command is then refused or carries no request.
    ++s.commands;
    /* Commands from the network are service requests; direct calls may hand anything. */
    if (info != nullptr && request != nullptr) {
        auto *command = static_cast<const DDS_ServiceRequest *>(request);
        // The sequence functions take a non-const pointer; the body is only read here.
        auto *body = const_cast<DDS_OctetSeq *>(&command->request_body);
        const DDS_Long length = DDS_OctetSeq_get_length(body);
        const DDS_Octet *bytes = length > 0 ? DDS_OctetSeq_get_contiguous_buffer(body) : nullptr;
        // Built from pointer and length, so zero bytes inside the body are kept. An empty body
        // gives an empty string.
        s.lastCommandBody = bytes != nullptr ? std::string(reinterpret_cast<const char *>(bytes), length) : std::string();
    }
    return s.options.commandRefuses ? DDS_BOOLEAN_FALSE : DDS_BOOLEAN_TRUE;
}

// Sets or clears the pause mark on the resource itself or, with children, on its direct children
// but not on deeper descendants. An unknown resource changes nothing and still yields true. Only
// pausing can be refused, not resuming.
DDS_Boolean setPaused(void *resource, bool paused, bool children)
{
    State &s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    if (paused && s.options.pauseRefuses) {
        return DDS_BOOLEAN_FALSE;
    }
    const uint64_t id = idOf(resource);
    for (auto &entry : s.nodes) {
        if (children ? entry.second.info.parent == id : entry.first == id) {
            entry.second.info.paused = paused;
        }
    }
    // Marks come first and waiting second: with the mark set the sampler starts no new sample, so
    // one wait per resource is enough. When this returns, no forwarder of a paused resource is
    // running. Resuming has nothing to wait for.
    if (paused) {
        for (auto &entry : s.nodes) {
            if (children ? entry.second.info.parent == id : entry.first == id) {
                waitOutOfSampler(lock, entry.first);
            }
        }
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean pause(VOX_MonitoringClass *, void *resource) { return setPaused(resource, true, false); }
DDS_Boolean pauseChildren(VOX_MonitoringClass *, void *resource) { return setPaused(resource, true, true); }
DDS_Boolean resume(VOX_MonitoringClass *, void *resource) { return setPaused(resource, false, false); }

// Keeps the text, level and index; the other arguments are dropped. A null message is stored as an
// empty string.
DDS_Boolean postLog(VOX_MonitoringClass *, const char *message, DDS_Long level, DDS_Long, DDS_Time_t, DDS_Long,
                    void *, void *, DDS_UnsignedLong index)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.lines.push_back(LogLine{message != nullptr ? message : "", level, static_cast<uint32_t>(index)});
    return DDS_BOOLEAN_TRUE;
}

// Turns the C settings into a plain value, so the tests can compare it after the property is gone.
testmonitor::ThreadSeen seen(const DDS_ThreadSettings_t &thread)
{
    testmonitor::ThreadSeen out;
    out.mask = thread.mask;
    out.priority = thread.priority;
    out.stackSize = thread.stack_size;
    auto *cpus = const_cast<DDS_LongSeq *>(&thread.cpu_list);
    for (DDS_Long i = 0; i < DDS_LongSeq_get_length(cpus); ++i) {
        out.cpus.push_back(DDS_LongSeq_get(cpus, i));
    }
    out.rotation = static_cast<int32_t>(thread.cpu_rotation);
    out.uses = thread.num_uses;
    return out;
}

VOX_MonitoringClass *create(DDS_DomainParticipantFactory *factory, const VOX_MonitoringProperty_t *property)
{
    State &s = state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // Returns before anything is recorded, so created() and the last-seen values stay as they
        // were.
        if (s.options.createReturnsNull) {
            return nullptr;
        }
        s.domainId = property->domain_id;
        s.eventConcurrency = property->event.concurrency_level;
        s.threads[0] = seen(property->event.thread_setting);
        s.threads[1] = seen(property->periodic.thread_setting);
        s.threads[2] = seen(property->logging.thread_setting);
        // Counted before claimStatic is looked at, so an object the hook goes on to refuse is
        // included.
        ++s.created;
    }
    auto *monitor = new Monitor();
    VOX_MonitoringClass &t = monitor->table;
    t.factory = factory;
    t.default_parent = &rootMarker;
    t.stop = &stop;
    t.destroy = &destroy;
    t.is_shared_library = &isShared;
    t.assert_resource = &assertResource;
    t.delete_resource = &deleteResource;
    t.delete_resource_children = &deleteChildren;
    t.push_event_metric = &pushEvent;
    t.notify_logging_collection_change = &notifyLogging;
    t.reserved = nullptr;
    t.dispatch_command = &dispatchCommand;
    t.pause_resource_metrics = &pause;
    t.pause_resource_children_metrics = &pauseChildren;
    t.resume_resource_metrics = &resume;
    t.post_log_message = &postLog;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.options.claimStatic) {
            /* The hook refuses it without calling it again: released by reset(). */
            s.refused.push_back(monitor);
            return &monitor->table;
        }
        // Set before the sampler starts; a refused object returned above never becomes current and
        // has no thread.
        s.current = monitor;
    }
    monitor->sampler = std::thread(samplerLoop, monitor);
    return &monitor->table;
}

}  // namespace

// Prepares for the next test. Nodes, the id counter, the round counter, the last-seen property
// values and the last command body are kept, so a test should not take those for fresh.
void reset()
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (Monitor *monitor : s.refused) {
        // No join is needed, as the sampler of a refused object was never started.
        delete monitor;
    }
    s.refused.clear();
    s.options = Options{};
    s.deleted.clear();
    s.events.clear();
    s.lines.clear();
    s.created = 0;
    s.destroyed = 0;
    s.notifications = 0;
    s.commands = 0;
}

// Replaces all options at once. The callbacks read them at each call, so a change also affects a
// monitor already running; those read by create() must be set before the hook creates one.
void setOptions(const Options &options)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.options = options;
}

int created()
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.created;
}

// Counts destroy() calls; refused objects released by reset() are not among them.
int destroyed()
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.destroyed;
}

int32_t lastDomainId()
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.domainId;
}

uint32_t lastEventConcurrency()
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.eventConcurrency;
}

// The enumerator is used as an index, so Distribution has to follow the order filled in by
// create(): 0 event, 1 periodic, 2 logging.
ThreadSeen lastThread(Distribution which)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.threads[static_cast<int>(which)];
}

// A copy in ascending id order, which is the order of registration.
std::vector<Resource> resources()
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::vector<Resource> out;
    for (const auto &entry : s.nodes) {
        out.push_back(entry.second.info);
    }
    return out;
}

std::vector<uint64_t> deletions()
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.deleted;
}

std::vector<Event> events()
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.events;
}

std::vector<LogLine> logLines()
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.lines;
}

int loggingNotifications()
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.notifications;
}

std::string lastCommandBody()
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.lastCommandBody;
}

int commands()
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.commands;
}

// Waits for that many more passes to finish. With 10 done and 2 asked for, it returns at 12; pass
// 11 may already have been under way at the call, so ask for at least 2 to get one that began
// afterwards.
bool waitForPolls(int rounds)
{
    State &s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    const uint64_t target = s.rounds + static_cast<uint64_t>(rounds);
    // Gives false after 30 seconds without enough passes, and also when there is no current
    // monitor, at once or as soon as it is destroyed during the wait.
    return s.changed.wait_for(lock, std::chrono::seconds(30), [&] { return s.rounds >= target || s.current == nullptr; }) &&
           s.current != nullptr;
}

}  // namespace testmonitor

// The entry point, with C linkage so that its symbol name is unmangled. It just registers
// create(); no monitor or thread exists until that is called.
extern "C" void VOX_Monitoring_initialize(void)
{
    VOX_MonitoringGlobals_get_instance()->create_function = &testmonitor::create;
}
