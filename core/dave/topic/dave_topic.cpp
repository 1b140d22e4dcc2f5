/* Topics and content-filtered topics of a participant, and its content-filter types. */
#include "dave/topic/dave_topic.h"
#include "dave/service/dave_monitoring.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

#include "cdr/cdr_typecode.h"
#include "dave/condition/dave_condition.h"
#include "dave/common/dave_content_filter.h"
#include "dave/discovery/dave_discovery_data_impl.h"
#include "dave/common/dave_log.h"
#include "dave/participant/dave_participant.h"
#include "dave/participant/dave_participant_impl.h"
#include "dave/reader/dave_reader_impl.h"
#include "dave/topic/dave_topic_impl.h"
#include "dave/type/dave_type_plugin.h"
#include "dave/vocabulary/dave_vocabulary.h"
#include "osapi/osapi_clock.h"
#include "osapi/osapi_heap.h"
#include "osapi/osapi_object.h"
#include "rtps/rtps_participant.h"

using namespace vox;

namespace {

constexpr uint32_t kSubmodule = DAVE_SUBMODULE_MASK_TOPIC;

// Lets the callers of this API pass NULL for `reason`. On success nothing is written through it,
// so a caller may look at the code only after a failed call.
void setReason(DAVEReturnCode_t *reason, DAVEReturnCode_t value)
{
    if (reason != nullptr) {
        *reason = value;
    }
}

bool validName(const char *name)
{
    // The length limit applies to topic names, type names and filtered-topic names alike. A name
    // of exactly DAVE_TOPIC_NAME_MAX characters passes and one more is refused; the terminator is
    // not counted.
    return name != nullptr && name[0] != '\0' && std::strlen(name) <= DAVE_TOPIC_NAME_MAX;
}

/* Macros rather than functions, so that each message names the operation that logs it. */
#define logBadParameter(what) \
    VOXLog_exceptionTemplate(DAVELog, kSubmodule, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s\n", (what))
#define logPrecondition(what) VOXLog_exception(DAVELog, kSubmodule, VOX_LOG_PRECONDITION_FAILURE_s, (what))

// Removes the first match only and reports whether there was one. It compares addresses and never
// reads through them, so it works on the untyped reader pointers as well as on topics. The caller
// holds the lock that guards the list.
template <typename T>
bool removeFrom(std::vector<T *> &list, T *item)
{
    auto found = std::find(list.begin(), list.end(), item);
    if (found == list.end()) {
        return false;
    }
    list.erase(found);
    return true;
}

/* Counts `delta` more (or fewer) writers and readers of a topic or content-filtered topic, under
 * its participant's topic table lock; false for no topic or a count that would go below zero. */
template <typename Topic>
VOXBoolean addUsers(Topic *self, int32_t delta)
{
    // Checked before anything else, because the lock to take is found through the topic's
    // participant.
    if (self == nullptr) {
        return VOX_FALSE;
    }
    auto &table = dave::topicTableOf(self->participant);
    std::lock_guard<std::mutex> lock(table.mutex);
    // A refused change leaves the count as it was. With users at 1, a delta of -2 would give -1
    // and returns false with the count still 1, while a delta of -1 brings it to 0, at which point
    // this count no longer blocks destruction.
    if (self->users + delta < 0) {
        return VOX_FALSE;
    }
    self->users += delta;
    return VOX_TRUE;
}

/* The property's texts and topic data are copied into the topic's own storage and the
 * property's pointers lead there. */
bool storeProperty(DAVETopic *topic, const DAVETopicProperty &property)
{
    // Both checks come before the first write to the topic, so a refused property leaves the topic
    // untouched. A length of 0 with a NULL buffer is accepted and stands for no topic data.
    if (property.representation.length > DAVE_DATA_REPRESENTATION_MAX ||
        (property.topicData.length > 0 && property.topicData.buffer == nullptr)) {
        return false;
    }
    const char *fileName = property.durability.storageSettings.fileName;
    const char *traceFileName = property.durability.storageSettings.traceFileName;
    // An absent file name is stored as an empty string, but the property pointer set further down
    // stays NULL. This keeps "no name" distinct from "empty name", which sameString also treats as
    // different.
    topic->storageFileName = fileName != nullptr ? fileName : "";
    topic->storageTraceFileName = traceFileName != nullptr ? traceFileName : "";
    topic->topicData.assign(property.topicData.buffer, property.topicData.buffer + property.topicData.length);
    // Copies the whole structure, including the caller's pointers. The assignments that follow
    // must redirect each of them to the topic's own storage, or the topic would refer to memory
    // the caller may release. A new pointer field in the property needs the same treatment here.
    topic->property = property;
    topic->property.durability.storageSettings.fileName =
            fileName != nullptr ? topic->storageFileName.data() : nullptr;
    topic->property.durability.storageSettings.traceFileName =
            traceFileName != nullptr ? topic->storageTraceFileName.data() : nullptr;
    // The maximum is set to the stored size instead of the caller's capacity, since the buffer is
    // now the topic's own vector, which holds just that many bytes.
    topic->property.topicData.maximum = static_cast<uint32_t>(topic->topicData.size());
    topic->property.topicData.length = static_cast<uint32_t>(topic->topicData.size());
    topic->property.topicData.buffer = topic->topicData.empty() ? nullptr : topic->topicData.data();
    return true;
}

/* Whether the remote participants are told of a topic: the application's topics, not the builtin
 * or vendor-specific ones. */
bool announcedToPeers(const DAVETopic *topic)
{
    // The enabled flag is part of the test, so DAVETopic_enable has to set it before announcing. A
    // topic destroyed without ever being enabled is likewise never withdrawn. The acquire load
    // pairs with the release store in DAVETopic_enable.
    return topic->objectKind == DAVE_OBJECT_KIND_TOPIC && topic->property.vendorSpecificEntity == 0 &&
           !DISCBuiltin_isBuiltinTopicName(topic->name.c_str()) && topic->enabled.load(std::memory_order_acquire);
}

/* Announces an enabled topic to the remote participants (again after its policies changed).
 * Called with no topic-table lock held. */
void announceToPeers(DAVETopic *topic)
{
    DAVEGuid guid{};
    if (!announcedToPeers(topic) || !DAVETopic_getGuid(topic, &guid)) {
        return;
    }
    disc::TopicData data;
    bool made = false;
    {
        // The property and topic data are turned into engine data under the lock because
        // DAVETopic_setProperty can replace them at the same time. The engine is then called with
        // the lock released, working from the finished `data`.
        std::lock_guard<std::mutex> lock(dave::topicTableOf(topic->participant).mutex);
        made = dave::topicToEngine(guid, topic->name.c_str(), topic->typeName.c_str(), topic->property,
                                   topic->topicData, &data);
    }
    if (!made) {
        VOXLog_exceptionTemplate(DAVELog, kSubmodule, VOX_LOG_FAILED_TO_CREATE_TEMPLATE,
                                 "announcement of topic \"%s\"\n", topic->name.c_str());
        return;
    }
    // The result of the announcement is dropped on purpose with the void cast: enabling a topic or
    // changing its property succeeds whether or not the engine takes the announcement.
    dave::withEngine(topic->participant, [&](rtps::Participant &engine) { (void) engine.announceTopic(data); });
}

/* Withdraws a topic's announcement (the topic is being destroyed). */
void withdrawFromPeers(DAVETopic *topic)
{
    DAVEGuid guid{};
    if (!announcedToPeers(topic) || !DAVETopic_getGuid(topic, &guid)) {
        return;
    }
    // Only the GUID is needed to withdraw, so no table lock is taken. The caller must still hold a
    // live topic record, as its name, property and key are read above.
    dave::withEngine(topic->participant,
                     [&](rtps::Participant &engine) { (void) engine.withdrawTopic(dave::toEngine(guid)); });
}

bool sameTime(const VOXNtpTime &a, const VOXNtpTime &b)
{
    // An exact comparison of seconds and fraction, without tolerance: two times one fraction unit
    // apart count as different and make a policy change.
    return a.sec == b.sec && a.frac == b.frac;
}

bool sameString(const char *a, const char *b)
{
    // NULL equals only NULL. Going from no file name to an empty one therefore counts as a change,
    // and strcmp is reached only with two real strings.
    return (a == nullptr && b == nullptr) || (a != nullptr && b != nullptr && std::strcmp(a, b) == 0);
}

/* Whether `next` changes a policy that cannot change once the topic is enabled. */
bool changesImmutable(const DAVETopicProperty &now, const DAVETopicProperty &next)
{
    // Compares the policies field by field, and a policy not named in this function may change at
    // any time. Deadline, lifespan and topic data are such policies. For example, raising
    // history.depth from 1 to 5 on an enabled topic is refused, while a new deadline is accepted.
    const DAVEDurabilityQosPolicy &d1 = now.durability;
    const DAVEDurabilityQosPolicy &d2 = next.durability;
    if (d1.kind != d2.kind || d1.directCommunication != d2.directCommunication || d1.writerDepth != d2.writerDepth ||
        d1.storageSettings.enable != d2.storageSettings.enable ||
        !sameString(d1.storageSettings.fileName, d2.storageSettings.fileName)) {
        return true;
    }
    const DAVEDurabilityServiceQosPolicy &s1 = now.durabilityService;
    const DAVEDurabilityServiceQosPolicy &s2 = next.durabilityService;
    if (!sameTime(s1.serviceCleanupDelay, s2.serviceCleanupDelay) || s1.history.kind != s2.history.kind ||
        s1.history.depth != s2.history.depth ||
        std::memcmp(&s1.resourceLimits, &s2.resourceLimits, sizeof(s1.resourceLimits)) != 0) {
        return true;
    }
    if (now.liveliness.kind != next.liveliness.kind ||
        !sameTime(now.liveliness.leaseDuration, next.liveliness.leaseDuration) ||
        now.reliability.kind != next.reliability.kind ||
        now.destinationOrder.kind != next.destinationOrder.kind ||
        now.destinationOrder.scope != next.destinationOrder.scope || now.history.kind != next.history.kind ||
        now.history.depth != next.history.depth ||
        std::memcmp(&now.resourceLimits, &next.resourceLimits, sizeof(now.resourceLimits)) != 0 ||
        now.ownership.kind != next.ownership.kind) {
        return true;
    }
    // The lengths are compared first, so the loop below can use one index for both lists. The
    // order of the entries matters: the same values in another order count as a change.
    if (now.representation.length != next.representation.length) {
        return true;
    }
    // The second bound keeps the index within the fixed value array whatever length the structure
    // carries.
    for (uint32_t i = 0; i < now.representation.length && i < DAVE_DATA_REPRESENTATION_MAX; ++i) {
        if (now.representation.value[i] != next.representation.value[i]) {
            return true;
        }
    }
    return false;
}

// Looks the address up without reading through it, so it can be asked about a pointer that may no
// longer be a topic. The caller holds the table mutex, and the answer holds only for as long as
// the mutex does.
bool belongsTo(DAVEParticipant *participant, DAVETopic *topic)
{
    auto &table = dave::topicTableOf(participant);
    return std::find(table.topics.begin(), table.topics.end(), topic) != table.topics.end();
}

void runTopicFinalizeHook(DAVEParticipant *participant, DAVETopic *topic)
{
    // The hook runs only when one is installed and the topic has a user object. It gets both the
    // object and the topic, so it must run before the topic is deleted, and it runs with the table
    // mutex released.
    const DAVEPresentationEntityFinalizeHooks hooks = dave::finalizeHooksOf(participant);
    if (hooks.topic.function != nullptr && topic->userObject.get() != nullptr) {
        hooks.topic.function(hooks.topic.data, topic->userObject.get(), topic);
    }
}

void runFilteredFinalizeHook(DAVEParticipant *participant, DAVEContentFilteredTopic *topic)
{
    // The counterpart of runTopicFinalizeHook for filtered topics, taking the contentFilteredTopic
    // entry of the same hook set. The topic is already out of the table when this is called, so
    // the hook cannot find it there by name.
    const DAVEPresentationEntityFinalizeHooks hooks = dave::finalizeHooksOf(participant);
    if (hooks.contentFilteredTopic.function != nullptr && topic->userObject.get() != nullptr) {
        hooks.contentFilteredTopic.function(hooks.contentFilteredTopic.data, topic->userObject.get(), topic);
    }
}

/* Counts a listener call in (the caller holds the table mutex). */
bool beginListenerCall(DAVETopic *topic, DAVETopicListener *listener)
{
    // Three things must hold for the topic's own listener to be used: one is set, it has a
    // callback for this status, and the mask includes the status. If one is missing nothing is
    // counted, and the caller has to count the call itself.
    if (!topic->hasListener || topic->listener.onInconsistentTopic == nullptr ||
        (topic->mask & DAVE_STATUS_INCONSISTENT_TOPIC) == 0) {
        return false;
    }
    *listener = topic->listener;
    // The count makes DAVEParticipant_destroyTopic wait for the call to end, and the thread id
    // lets it recognise a destroy made from inside the listener, which would wait for itself
    // forever. Each successful begin needs one endListenerCall on the same thread.
    ++topic->listenerCalls;
    topic->listenerThreads.push_back(std::this_thread::get_id());
    return true;
}

void endListenerCall(dave::TopicTable &table, DAVETopic *topic)
{
    std::lock_guard<std::mutex> lock(table.mutex);
    --topic->listenerCalls;
    // Erases a single entry, so when calls nest on one thread the outer call stays recorded.
    // Finding none is normal: remoteEndpointSeen raises the count without recording its thread.
    auto self = std::find(topic->listenerThreads.begin(), topic->listenerThreads.end(), std::this_thread::get_id());
    if (self != topic->listenerThreads.end()) {
        topic->listenerThreads.erase(self);
    }
    // Wakes a thread waiting in DAVEParticipant_destroyTopic for the count to reach 0. The
    // condition variable is shared with DAVEParticipant_findTopic, whose waiters simply look again
    // and go back to waiting.
    table.changed.notify_all();
}

/* Calls the topic's listener with the current status, or the participant's when the topic's
 * does not take it (no lock held on entry). */
void callInconsistentTopicListener(DAVETopic *topic, ZIZOWorker *worker)
{
    auto &table = dave::topicTableOf(topic->participant);
    DAVETopicListener listener{};
    DAVETopicInconsistentEvent event{topic, {}};
    bool own = false;
    DAVEEntity *statusEntity = nullptr;
    // A listener given the status consumes its change count: it sees the changes since the last
    // call or read (the status stays flagged changed until it is read).
    auto take = [&] {
        std::lock_guard<std::mutex> lock(table.mutex);
        event.status = topic->inconsistent;
        topic->inconsistent.totalCountChange = 0;
    };
    {
        // Collects everything the calls below need in one locked section: the listener copy, the
        // status and the status entity. The lock is then dropped, because a listener may call back
        // into functions that take this non-recursive mutex.
        std::lock_guard<std::mutex> lock(table.mutex);
        own = beginListenerCall(topic, &listener);
        event.status = topic->inconsistent;
        statusEntity = topic->statusEntity;
        if (!own) {
            // Counted all the same: the topic (and its status entity) stays while this call runs.
            ++topic->listenerCalls;
            topic->listenerThreads.push_back(std::this_thread::get_id());
        }
    }
    // The entity is told before a listener runs, with the flags as they are at this moment and not
    // as they were in the section above.
    if (statusEntity != nullptr) {
        DAVEEntity_setStatusChanges(statusEntity, topic->statusChanges.load(), worker);
    }
    /* A monitoring library, when one is enabled, sees the status change too. */
    if (DAVEMonitoring_g_pushEventMetricToDdsFunction.load(std::memory_order_relaxed) != nullptr) {
        DAVEMonitoring_pushTopicStatus(topic, &event.status);
    }
    if (own) {
        // Takes the status again instead of using the earlier copy, as more remotes may have been
        // counted meanwhile. With a total of 5 and a change of 2, the listener sees 5 and 2 and
        // the topic keeps 5 and 0, so the next call reports only newer changes.
        take();
        listener.onInconsistentTopic(listener.param, topic, &event.status, worker);
    } else {
        DAVEParticipantListener participantListener{};
        // The fallback when the topic's own listener does not take the status. If the participant
        // has no matching listener either, take() is not called and the change count stays for
        // whoever reads the status next.
        if (dave::participantListenerFor(topic->participant, DAVE_STATUS_INCONSISTENT_TOPIC, &participantListener) &&
            participantListener.onInconsistentTopic != nullptr) {
            take();
            participantListener.onInconsistentTopic(participantListener.param, topic->participant, &event, worker);
        }
    }
    // Reached on both paths, since the locked section above counted the call in either case. The
    // topic may be deleted by a waiting thread once this has run, so nothing may touch it
    // afterwards.
    endListenerCall(table, topic);
}

std::chrono::steady_clock::time_point deadlineOf(const VOXNtpTime *timeout, bool *infinite)
{
    *infinite = false;
    const auto now = std::chrono::steady_clock::now();
    // No timeout and a negative one both give a deadline of now, so the caller looks once and does
    // not wait.
    if (timeout == nullptr || timeout->sec < 0) {
        return now;
    }
    // Seconds of 0x7fffffff or more mean waiting without end. The time returned is then only a
    // placeholder, and the caller must test `infinite` first.
    if (timeout->sec >= 0x7fffffff) {
        *infinite = true;
        return now;
    }
    // The fraction counts in units of 2^-32 seconds. A timeout of 2 seconds with a fraction of
    // 0x80000000 therefore gives a deadline 2.5 seconds from now.
    const auto nanos = static_cast<int64_t>(VOXNtpTime_nanosecFromFraction(timeout->frac));
    return now + std::chrono::seconds(timeout->sec) + std::chrono::nanoseconds(nanos);
}

// Counts by walking the list, so there is no separate counter to keep in step when topics come and
// go. The caller holds the table mutex.
int32_t countOfKind(const std::vector<DAVETopic *> &topics, int32_t objectKind)
{
    return static_cast<int32_t>(
        std::count_if(topics.begin(), topics.end(), [objectKind](const DAVETopic *t) { return t->objectKind == objectKind; }));
}

// Searches the plain topics only, never the filtered ones. A NULL typeName accepts a topic of any
// type. The caller holds the table mutex, and the pointer returned stays good only while something
// keeps the topic from being destroyed.
DAVETopic *findLocked(dave::TopicTable &table, const char *name, const char *typeName)
{
    for (DAVETopic *topic : table.topics) {
        if (topic->name == name && (typeName == nullptr || topic->typeName == typeName)) {
            return topic;
        }
    }
    return nullptr;
}

/* Copies `count` strings into the filtered topic's parameter storage. */
bool storeParameters(DAVEContentFilteredTopic *topic, const char *const *parameters, int32_t count)
{
    // Built apart from the topic, so that a NULL entry or a failed allocation leaves the topic's
    // earlier parameters as they were.
    std::vector<std::string> values;
    values.reserve(static_cast<std::size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        if (parameters[i] == nullptr) {
            return false;
        }
        values.emplace_back(parameters[i]);
    }
    topic->parameters = std::move(values);
    topic->parameterPointers.clear();
    // The pointers are taken only now, after the strings reached their final place. Taking them
    // earlier, or adding a string later, could leave them pointing to moved text. `parameters` and
    // `parameterPointers` must therefore always be replaced together.
    for (const std::string &value : topic->parameters) {
        topic->parameterPointers.push_back(value.c_str());
    }
    return true;
}

// Maps the failure value of a compile function to a return code. Here -1 also stands for memory
// running out in DAVEParticipant_createContentFilteredTopic itself, which sets that value when the
// table cannot grow. Callers handle 0, the success value, before they come here.
DAVEReturnCode_t compileFailureReason(int32_t failure)
{
    switch (failure) {
    case 2: return DAVE_RETCODE_BAD_PARAMETER;
    case -1: return DAVE_RETCODE_OUT_OF_RESOURCES;
    default: return DAVE_RETCODE_ERROR;
    }
}

const void *typeCodeOf(DAVEParticipant *participant, const std::string &typeName, ZIZOWorker *worker)
{
    // A type that is not registered gives a NULL type code, and it is left to the filter's compile
    // function to accept or refuse that.
    const DAVETypePlugin *plugin = DAVEParticipant_lookupTypePlugin(participant, typeName.c_str(), worker);
    return plugin != nullptr ? plugin->typeCode : nullptr;
}

/* A new iterator over a copy of one of the participant's topic lists, taken under the table's
 * lock; NULL when memory runs out. */
template <typename Iterator, typename List>
Iterator *newListIterator(DAVEParticipant *participant, List dave::TopicTable::*list)
{
    auto &table = dave::topicTableOf(participant);
    try {
        Iterator *iterator = osapi::heapNew<Iterator>();
        if (iterator != nullptr) {
            std::lock_guard<std::mutex> lock(table.mutex);
            // Copies the pointers, not the topics. Topics created later are missing from the copy,
            // and ones destroyed later leave stale addresses in it, which is why the "next"
            // functions check each item against the live list before returning it.
            iterator->items = table.*list;
        }
        return iterator;
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

}  // namespace

namespace vox::dave {

TopicTable::~TopicTable()
{
    // Ends the searches still waiting in DAVEParticipant_findTopic before the table goes. They see
    // `closing`, leave their loop and lower `finders`; the last one's notification lets this wait
    // finish. Waiting releases the mutex, without which they could not get out.
    std::unique_lock<std::mutex> lock(mutex);
    closing = true;
    changed.notify_all();
    changed.wait(lock, [this] { return finders == 0; });
}

// The caller holds the table mutex and must use the returned pointer only while it does: it leads
// into the list itself, which registering and unregistering filter types change. Names are
// compared exactly, with case.
FilterTypeEntry *TopicTable::findFilterType(const char *name)
{
    for (FilterTypeEntry &entry : filterTypes) {
        if (entry.name == name) {
            return &entry;
        }
    }
    return nullptr;
}

// Topics and content-filtered topics share one set of names, so both lists are searched. The
// caller holds the table mutex, and has to keep it until the new name is in the list for the
// answer to stay true.
bool TopicTable::nameTaken(const std::string &name) const
{
    for (const DAVETopic *topic : topics) {
        if (topic->name == name) {
            return true;
        }
    }
    for (const DAVEContentFilteredTopic *topic : filtered) {
        if (topic->name == name) {
            return true;
        }
    }
    return false;
}

void remoteEndpointSeen(DAVEParticipant *participant, const DAVEGuid &remote, const std::string &topicName,
                        const std::string &typeName, ZIZOWorker *worker)
{
    auto &table = topicTableOf(participant);
    DAVETopic *topic = nullptr;
    {
        std::lock_guard<std::mutex> lock(table.mutex);
        // Only a topic of this participant with the same name matters here. The type is
        // deliberately not part of the search, since a differing type is the very thing
        // DAVETopic_onRemoteEndpoint has to detect.
        topic = findLocked(table, topicName.c_str(), nullptr);
        if (topic == nullptr) {
            return;
        }
        // Counted in as a listener call so that the topic stays while this thread reports it.
        ++topic->listenerCalls;
    }
    // Called without the table mutex because it takes that mutex itself and may then run
    // listeners. The count raised above keeps the topic alive meanwhile, and endListenerCall gives
    // it back.
    DAVETopic_onRemoteEndpoint(topic, &remote, typeName.c_str(), worker);
    endListenerCall(table, topic);
}

// Counts a user on the filter type and hands out a copy of it, both in one locked step so that it
// cannot be unregistered in between. Each success must be matched by one releaseFilterType with
// the same name; a false result counts nothing.
bool useFilterType(DAVEParticipant *participant, const std::string &name, DAVEContentFilterType *type)
{
    auto &table = topicTableOf(participant);
    std::lock_guard<std::mutex> lock(table.mutex);
    FilterTypeEntry *entry = table.findFilterType(name.c_str());
    if (entry == nullptr) {
        return false;
    }
    ++entry->users;
    *type = entry->type;
    return true;
}

void releaseFilterType(DAVEParticipant *participant, const std::string &name)
{
    auto &table = topicTableOf(participant);
    std::lock_guard<std::mutex> lock(table.mutex);
    // An unknown name and a count already at 0 are both ignored, so the count never goes below
    // zero through this function.
    if (FilterTypeEntry *entry = table.findFilterType(name.c_str()); entry != nullptr && entry->users > 0) {
        --entry->users;
    }
}

}  // namespace vox::dave

extern "C" {

void DAVETopicProperty_initialize(DAVETopicProperty *self)
{
    if (self == nullptr) {
        return;
    }
    // Everything starts from zero, and only the fields whose default is something else are set
    // below. A new field that may stay zero needs no line here.
    std::memset(self, 0, sizeof(*self));
    // The same seconds value that deadlineOf takes as endless. It is used for deadline, lease
    // duration and lifespan.
    const VOXNtpTime infinite{0x7fffffff, 0xffffffffu};
    self->durability.storageSettings.journalKind = DAVE_PERSISTENT_JOURNAL_OFF;
    self->durability.storageSettings.synchronizationKind = DAVE_PERSISTENT_SYNCHRONIZATION_OFF;
    self->durabilityService.history.depth = 1;
    self->durabilityService.resourceLimits.sampleAllocation = {-1, -1, -1};
    self->durabilityService.resourceLimits.instanceAllocation = {-1, -1, -1};
    self->durabilityService.resourceLimits.maxSamplesPerInstance = -1;
    self->deadline = infinite;
    self->liveliness.leaseDuration = infinite;
    self->liveliness.assertionsPerLeaseDuration = 3;
    self->reliability.kind = DAVE_RELIABILITY_BEST_EFFORT;
    // 100000000 nanoseconds is 0.1 second, written as zero seconds and a fraction of about 0.1 *
    // 2^32.
    self->reliability.maxBlockingTime = {0, VOXNtpTime_fractionFromNanosec(100000000u)};
    self->destinationOrder.sourceTimestampTolerance = {30, 0};
    self->history.depth = 1;
    self->resourceLimits.sampleAllocation = {-1, -1, -1};
    self->resourceLimits.instanceAllocation = {-1, -1, -1};
    self->resourceLimits.maxSamplesPerInstance = -1;
    self->resourceLimits.instanceHashBuckets = 1;
    self->lifespan = infinite;
    self->representation.maximum = DAVE_DATA_REPRESENTATION_MAX;
    // One entry is set, with the value 0, so the list is not empty by default. Its capacity is the
    // fixed array size, the same limit storeProperty enforces on the length.
    self->representation.length = 1;
    self->representation.value[0] = 0;
}

void DAVEContentFilteredTopicProperty_initialize(DAVEContentFilteredTopicProperty *self)
{
    if (self != nullptr) {
        self->vendorSpecificEntity = 0;
    }
}

/* ---- Topics of the participant ---------------------------------------------------------------- */

DAVETopic *DAVEParticipant_createTopic(DAVEParticipant *self, DAVEReturnCode_t *reason, int32_t *autoenable,
                                       const char *topicName, const char *typeName, int32_t objectKind,
                                       const DAVETopicProperty *property, const DAVETopicListener *listener,
                                       uint32_t mask, ZIZOWorker *worker)
{
    if (autoenable != nullptr) {
        *autoenable = 0;
    }
    // The arguments are checked in the same order as the message below picks its text, so the log
    // names the first one that is wrong.
    if (self == nullptr || !validName(topicName) || !validName(typeName) || property == nullptr) {
        logBadParameter(self == nullptr ? "self" : !validName(topicName) ? "topicName"
                                          : !validName(typeName)          ? "typeName"
                                                                          : "property");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return nullptr;
    }
    auto &table = dave::topicTableOf(self);
    // Held for the whole creation, so that a thread that called DAVEParticipant_lockAllTopics
    // keeps others from creating or destroying topics. It is recursive, so that thread itself
    // still can. It is always taken before the table mutex, and the reverse order could deadlock.
    std::lock_guard<std::recursive_mutex> all(table.allTopics);
    DAVETopic *topic = nullptr;
    try {
        topic = osapi::heapNew<DAVETopic>();
    } catch (const std::bad_alloc &) {
        topic = nullptr;
    }
    if (topic == nullptr) {
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return nullptr;
    }
    bool stored = false;
    try {
        // The participant is set first because much else, the table and its lock included, is
        // reached through it. Until the topic is in the table no other thread can see it, so these
        // writes need no table lock.
        topic->participant = self;
        topic->name = topicName;
        topic->typeName = typeName;
        stored = storeProperty(topic, *property);
    } catch (const std::bad_alloc &) {
        osapi::heapDelete(topic);
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return nullptr;
    }
    if (!stored) {
        osapi::heapDelete(topic);
        logBadParameter("property");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return nullptr;
    }
    // A kind of 0 selects the ordinary application topic. The kind decides whether the topic
    // counts against the limit, whether peers hear of it and what the low byte of its GUID is.
    topic->objectKind = objectKind != 0 ? objectKind : DAVE_OBJECT_KIND_TOPIC;
    if (listener != nullptr) {
        topic->listener = *listener;
        topic->hasListener = true;
    }
    topic->mask = mask;
    int32_t size = 0;
    int32_t alignment = 0;
    dave::topicUserObjectSettings(self, false, &size, &alignment);
    // Done before the type is counted in, so a failure here needs only the topic deleted. The
    // topic is passed as owner, which is what DAVETopic_fromUserObject gets back later.
    if (!topic->userObject.allocate(topic, size, alignment)) {
        osapi::heapDelete(topic);
        VOXLog_exception(DAVELog, kSubmodule, VOX_LOG_CREATION_FAILURE_s, "topic user object");
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return nullptr;
    }
    // The topic holds its type while it exists.
    if (!DAVEParticipant_useType(self, typeName, 1, worker)) {
        osapi::heapDelete(topic);
        VOXLog_exceptionTemplate(DAVELog, kSubmodule, VOX_LOG_PRECONDITION_TEMPLATE, "type \"%s\" not registered\n",
                                 typeName);
        setReason(reason, DAVE_RETCODE_NOT_FOUND);
        return nullptr;
    }
    // The application's topics count against the participant's topic limit; the library's own
    // (vendor-specific) topics do not.
    const int32_t limit =
        topic->objectKind == DAVE_OBJECT_KIND_TOPIC ? dave::topicLimitOf(self, dave::TopicLimit::topics) : -1;
    {
        std::lock_guard<std::mutex> lock(table.mutex);
        bool inserted = false;
        // A negative limit means no limit. With a limit of 3 and three application topics present,
        // the fourth is refused; topics of other kinds are not counted.
        const bool full = limit >= 0 && countOfKind(table.topics, DAVE_OBJECT_KIND_TOPIC) >= limit;
        // The name check and the insertion happen under one lock, so two topics cannot both find
        // the same name free.
        if (!full && !table.nameTaken(topic->name)) {
            try {
                table.topics.push_back(topic);
                inserted = true;
            } catch (const std::bad_alloc &) {
                inserted = false;
            }
        }
        if (!inserted) {
            // Works out why the insertion failed. A full table is reported as out of resources
            // even if the name is taken too, and so is a failed allocation, in which case the name
            // is still free.
            const bool taken = !full && table.nameTaken(topic->name);
            DAVEParticipant_useType(self, typeName, -1, worker);
            osapi::heapDelete(topic);
            if (taken) {
                VOXLog_exceptionTemplate(DAVELog, kSubmodule, VOX_LOG_PRECONDITION_TEMPLATE,
                                         "topic name \"%s\" is in use\n", topicName);
            }
            setReason(reason, taken ? DAVE_RETCODE_PRECONDITION_NOT_MET : DAVE_RETCODE_OUT_OF_RESOURCES);
            return nullptr;
        }
        // The key is drawn under the table mutex, so concurrent calls get different values. Failed
        // creations do not reach this line and use up no key.
        const uint32_t key = table.nextKey++;
        const DAVEGuid participantGuid = dave::participantGuid(self);
        topic->guid = participantGuid;
        // The first three words are the participant's, and the last one carries the topic's key in
        // its upper 24 bits with the low byte of the kind beneath. Key 3 and a low byte of 0x0A
        // give 0x30A.
        topic->guid.value[3] = (key << 8) | (static_cast<uint32_t>(topic->objectKind) & 0xFFu);
        // Wakes the threads in DAVEParticipant_findTopic that may be waiting for this very name.
        // It comes after the GUID is set, so what they find is complete.
        table.changed.notify_all();
    }
    if (autoenable != nullptr) {
        *autoenable = dave::participantAutoenables(self) ? 1 : 0;
    }
    return topic;
}

VOXBoolean DAVEParticipant_destroyTopic(DAVEParticipant *self, DAVEReturnCode_t *reason, DAVETopic *topic,
                                        ZIZOWorker *worker)
{
    if (self == nullptr || topic == nullptr) {
        logBadParameter(self == nullptr ? "self" : "topic");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    auto &table = dave::topicTableOf(self);
    // Keeps creations and other destructions out until the topic is completely gone, and is taken
    // before the table mutex as in DAVEParticipant_createTopic.
    std::lock_guard<std::recursive_mutex> all(table.allTopics);
    {
        std::unique_lock<std::mutex> lock(table.mutex);
        // Settled first, by address alone. The counts and thread list below may be read only once
        // the pointer is known to be a topic of this participant.
        if (!belongsTo(self, topic)) {
            logBadParameter("topic of another participant");
            setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
            return VOX_FALSE;
        }
        // `users` counts writers and readers, `filteredUsers` the content-filtered topics built on
        // this one. Both must be 0, because those objects keep pointers to the topic.
        if (topic->users > 0 || topic->filteredUsers > 0) {
            logPrecondition("topic in use");
            setReason(reason, DAVE_RETCODE_PRECONDITION_NOT_MET);
            return VOX_FALSE;
        }
        const auto self_thread = std::this_thread::get_id();
        // The wait below would never end here, since the listener call it waits for is the one
        // this thread is inside. The attempt is refused and the topic stays in the table.
        if (std::find(topic->listenerThreads.begin(), topic->listenerThreads.end(), self_thread) !=
            topic->listenerThreads.end()) {
            logPrecondition("topic destroyed from its own listener");
            setReason(reason, DAVE_RETCODE_PRECONDITION_NOT_MET);
            return VOX_FALSE;
        }
        // Out of the table before the wait, so that no new lookup or remote endpoint report can
        // find the topic while the running ones finish. Without this the count might be raised
        // again after reaching 0.
        removeFrom(table.topics, topic);
        // Reports in progress end before the record goes.
        table.changed.wait(lock, [topic] { return topic->listenerCalls == 0; });
    }
    // The order matters from here: withdrawing reads the name and GUID, releasing the type reads
    // the type name, and the hook needs the user object. Only then may the record be deleted. None
    // of it runs under the table mutex.
    withdrawFromPeers(topic);
    DAVEParticipant_useType(self, topic->typeName.c_str(), -1, worker);
    runTopicFinalizeHook(self, topic);
    osapi::heapDelete(topic);
    return VOX_TRUE;
}

// Finds plain topics only; content-filtered topics have their own lookup. Nothing is counted in,
// so the caller must see to it that the topic is not destroyed while the pointer is in use, for
// instance by holding the all-topics lock.
DAVETopic *DAVEParticipant_lookupTopic(DAVEParticipant *self, const char *topicName, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || topicName == nullptr) {
        return nullptr;
    }
    auto &table = dave::topicTableOf(self);
    std::lock_guard<std::mutex> lock(table.mutex);
    return findLocked(table, topicName, nullptr);
}

DAVETopic *DAVEParticipant_findTopic(DAVEParticipant *self, const char *topicName, const char *typeName,
                                     const VOXNtpTime *timeout, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || topicName == nullptr) {
        return nullptr;
    }
    auto &table = dave::topicTableOf(self);
    bool infinite = false;
    const auto deadline = deadlineOf(timeout, &infinite);
    std::unique_lock<std::mutex> lock(table.mutex);
    // Counted while inside so that the table's destructor waits for this thread to leave. The
    // count is lowered at the single exit below, so the loop must be left by break and not by
    // return.
    ++table.finders;
    DAVETopic *found = nullptr;
    // Looks before it waits, so an existing topic is returned at once and no timeout is needed for
    // it. Any notification on the table, not only a new topic, wakes the loop, which then searches
    // again.
    for (;;) {
        found = findLocked(table, topicName, typeName);
        if (found != nullptr || table.closing) {
            break;
        }
        if (infinite) {
            table.changed.wait(lock);
        } else if (table.changed.wait_until(lock, deadline) == std::cv_status::timeout) {
            // One last look after the time ran out, as the topic may have been added just before
            // the mutex was taken again.
            found = findLocked(table, topicName, typeName);
            break;
        }
    }
    --table.finders;
    // The destructor may be waiting for `finders` to reach 0. Without this notification it would
    // go on sleeping.
    table.changed.notify_all();
    return found;
}

VOXBoolean DAVEParticipant_lockAllTopics(DAVEParticipant *self, DAVEReturnCode_t *reason, ZIZOWorker * /*worker*/)
{
    if (self == nullptr) {
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    // The lock stays held after the return. The same thread must call
    // DAVEParticipant_unlockAllTopics once for each successful call here, as the mutex is
    // recursive and belongs to its thread. Lookups use the other mutex and are not held up;
    // creating and destroying from other threads are.
    dave::topicTableOf(self).allTopics.lock();
    return VOX_TRUE;
}

VOXBoolean DAVEParticipant_unlockAllTopics(DAVEParticipant *self, DAVEReturnCode_t *reason, ZIZOWorker * /*worker*/)
{
    if (self == nullptr) {
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    // Must run on the thread that took the lock; unlocking a mutex the thread does not hold is
    // undefined. With two locks taken, the first unlock still keeps other threads out.
    dave::topicTableOf(self).allTopics.unlock();
    return VOX_TRUE;
}

int32_t DAVEParticipant_getUserTopicCount(DAVEParticipant *self)
{
    if (self == nullptr) {
        return 0;
    }
    auto &table = dave::topicTableOf(self);
    std::lock_guard<std::mutex> lock(table.mutex);
    return static_cast<int32_t>(std::count_if(table.topics.begin(), table.topics.end(), [](const DAVETopic *topic) {
        // Topics of other kinds are left out, so this is the same number that
        // DAVEParticipant_createTopic holds against the topic limit.
        return topic->objectKind == DAVE_OBJECT_KIND_TOPIC;
    }));
}

DAVETopicIterator *DAVEParticipant_getTopicIterator(DAVEParticipant *self, ZIZOWorker * /*worker*/)
{
    if (self == nullptr) {
        return nullptr;
    }
    // The iterator belongs to the caller, who gives it back with
    // DAVEParticipant_returnUserTopicIterator. It covers topics of every kind; the kind is chosen
    // in each call for the next topic.
    return newListIterator<DAVETopicIterator>(self, &dave::TopicTable::topics);
}

DAVETopic *DAVEParticipant_getNextTopic(DAVEParticipant *self, DAVETopicIterator *iterator, int32_t objectKind)
{
    if (self == nullptr || iterator == nullptr) {
        return nullptr;
    }
    auto &table = dave::topicTableOf(self);
    std::lock_guard<std::mutex> lock(table.mutex);
    // The position moves on for skipped items too, so no item is looked at twice and a finished
    // iterator keeps returning NULL. An objectKind of 0 accepts topics of every kind.
    while (iterator->next < iterator->items.size()) {
        DAVETopic *topic = iterator->items[iterator->next++];
        // Skips topics destroyed since the snapshot.
        if ((objectKind == 0 || topic->objectKind == objectKind) && belongsTo(self, topic)) {
            return topic;
        }
    }
    return nullptr;
}

void DAVEParticipant_returnUserTopicIterator(DAVEParticipant * /*self*/, DAVETopicIterator *iterator)
{
    // Deletes just the iterator with its list of pointers; the topics it walked over are not
    // affected.
    if (iterator != nullptr) {
        osapi::heapDelete(iterator);
    }
}

/* ---- Topics ---------------------------------------------------------------------------------- */

const char *DAVETopic_getTopicName(const DAVETopic *self, ZIZOWorker * /*worker*/)
{
    // The text is the topic's own storage, to be neither changed nor freed by the caller. A
    // topic's name is set once at creation, so the pointer is good for the topic's lifetime.
    return self != nullptr ? self->name.c_str() : nullptr;
}

const char *DAVETopic_getTypeName(const DAVETopic *self, ZIZOWorker * /*worker*/)
{
    return self != nullptr ? self->typeName.c_str() : nullptr;
}

DAVEParticipant *DAVETopic_getParticipant(const DAVETopic *self)
{
    return self != nullptr ? self->participant : nullptr;
}

int32_t DAVETopic_getObjectKind(const DAVETopic *self)
{
    return self != nullptr ? self->objectKind : 0;
}

void *DAVETopic_getUserObject(const DAVETopic *self)
{
    return self != nullptr ? self->userObject.get() : nullptr;
}

DAVETopic *DAVETopic_fromUserObject(const void *userObject)
{
    // Reads the owner recorded when the user object area was allocated. The pointer must therefore
    // be one that DAVETopic_getUserObject returned; only NULL is recognised as invalid.
    return userObject != nullptr ? static_cast<DAVETopic *>(dave::UserObjectArea::ownerOf(userObject)) : nullptr;
}

VOXBoolean DAVETopic_isEnabled(const DAVETopic *self)
{
    return self != nullptr && self->enabled.load(std::memory_order_acquire) ? VOX_TRUE : VOX_FALSE;
}

VOXBoolean DAVETopic_enable(DAVETopic *self, DAVEReturnCode_t *reason, ZIZOWorker * /*worker*/)
{
    if (self == nullptr) {
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    // A topic cannot be enabled ahead of its participant. The failed call changes nothing and can
    // be repeated once the participant is enabled.
    if (!dave::participantIsEnabled(self->participant)) {
        logPrecondition("participant not enabled");
        setReason(reason, DAVE_RETCODE_PRECONDITION_NOT_MET);
        return VOX_FALSE;
    }
    // Stored before announcing, because announcedToPeers tests this flag and would otherwise skip
    // the topic. From here on DAVETopic_setProperty refuses changes to the immutable policies.
    // Nothing turns the flag off again, and enabling twice announces twice.
    self->enabled.store(true, std::memory_order_release);
    announceToPeers(self);
    return VOX_TRUE;
}

VOXBoolean DAVETopic_getGuid(const DAVETopic *self, DAVEGuid *guid)
{
    if (self == nullptr || guid == nullptr) {
        return VOX_FALSE;
    }
    // The prefix may have been chosen by the engine when the participant was enabled.
    *guid = dave::participantGuid(self->participant);
    guid->value[3] = self->guid.value[3];
    return VOX_TRUE;
}

void DAVETopic_getInstanceHandle(const DAVETopic *self, DAVEInstanceHandle *handle)
{
    if (handle == nullptr) {
        return;
    }
    // Cleared first, so that a missing or not yet enabled topic yields an all-zero handle whose
    // isValid is 0, and not whatever the caller had there.
    std::memset(handle, 0, sizeof(*handle));
    DAVEGuid guid{};
    if (self == nullptr || !self->enabled.load(std::memory_order_acquire) || !DAVETopic_getGuid(self, &guid)) {
        return;
    }
    // The GUID's four words are turned into 16 octets by way of the engine's form, so the handle
    // does not depend on how this machine orders the bytes of a word.
    const DAVEOctetGuid octets = dave::toDaveOctets(dave::toEngine(guid));
    std::memcpy(handle->value, octets.value, sizeof(handle->value));
    handle->length = 16;
    handle->isValid = 1;
}

uint32_t DAVETopic_getStatusChanges(const DAVETopic *self, ZIZOWorker * /*worker*/)
{
    // Reads the atomic flags without the table lock and without clearing them.
    // DAVETopic_getInconsistentTopicStatus clears the flag when asked to.
    return self != nullptr ? self->statusChanges.load() : 0;
}

VOXBoolean DAVETopic_getProperty(const DAVETopic *self, DAVETopicProperty *property, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || property == nullptr) {
        return VOX_FALSE;
    }
    auto &table = dave::topicTableOf(self->participant);
    std::lock_guard<std::mutex> lock(table.mutex);
    // Remembers the caller's own buffer, since the structure copy further down overwrites the
    // sequence with the topic's. It is put back at the end.
    DAVEOctetSequence data = property->topicData;
    const uint32_t length = static_cast<uint32_t>(self->topicData.size());
    // Three cases when there is data: a large enough buffer is filled, a buffer that is too small
    // fails with the property untouched, and no buffer succeeds with only the length reported.
    // With 10 bytes stored, a caller can thus ask first, learn the 10, and call again with a
    // buffer.
    if (length > 0 && (data.buffer == nullptr || data.maximum < length)) {
        if (data.buffer != nullptr) {
            return VOX_FALSE;
        }
    } else if (length > 0) {
        std::memcpy(data.buffer, self->topicData.data(), length);
    }
    data.length = length;
    *property = self->property;
    // Restores the caller's buffer with the new length, so the topic's own data pointer does not
    // leave this function. The file name pointers do lead into the topic's storage and hold only
    // until its property is next set.
    property->topicData = data;
    return VOX_TRUE;
}

/* DAVETopic_setProperty's work under the table lock; *changedData: an enabled topic's topic data
 * changed. */
static bool storeTopicProperty(DAVETopic *self, DAVEReturnCode_t *reason, const DAVETopicProperty *property,
                               bool *changedData)
{
    auto &table = dave::topicTableOf(self->participant);
    std::unique_lock<std::mutex> lock(table.mutex);
    // The vendor-specific mark can never change, not even before enabling, while the immutable
    // policies are frozen only by enabling. The comparison and the store happen under one lock, so
    // no other setProperty can slip in between.
    if (property->vendorSpecificEntity != self->property.vendorSpecificEntity ||
        (self->enabled.load() && changesImmutable(self->property, *property))) {
        VOXLog_exception(DAVELog, kSubmodule, VOX_LOG_PRECONDITION_FAILURE_s, "immutable topic policy");
        setReason(reason, DAVE_RETCODE_IMMUTABLE_POLICY);
        return false;
    }
    // Stored through a copy so that a refused property leaves the old one whole.
    DAVETopic scratch;
    try {
        if (!storeProperty(&scratch, *property)) {
            setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
            return false;
        }
        // These are copies and not swaps, because the scratch property still points into scratch's
        // storage and is used again below. A property obtained from DAVETopic_getProperty may
        // point to this topic's own file names; scratch has already copied them, so overwriting
        // them here does no harm.
        self->storageFileName = scratch.storageFileName;
        self->storageTraceFileName = scratch.storageTraceFileName;
        *changedData = self->enabled.load() && self->topicData != scratch.topicData;
        self->topicData = scratch.topicData;
    } catch (const std::bad_alloc &) {
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return false;
    }
    // Outside the try block because it needs no new memory: the strings and the data were just
    // given the same contents, so their capacity is enough. It cannot refuse either, as scratch
    // accepted the same values.
    storeProperty(self, scratch.property);
    // storeProperty copied from scratch's storage: point back into our own.
    self->property.durability.storageSettings.fileName =
            property->durability.storageSettings.fileName != nullptr ? self->storageFileName.data() : nullptr;
    self->property.durability.storageSettings.traceFileName =
            property->durability.storageSettings.traceFileName != nullptr ? self->storageTraceFileName.data()
                                                                          : nullptr;
    return true;
}

VOXBoolean DAVETopic_setProperty(DAVETopic *self, DAVEReturnCode_t *reason, const DAVETopicProperty *property,
                                 ZIZOWorker *worker)
{
    if (self == nullptr || property == nullptr) {
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    bool reannounce = false;
    if (!storeTopicProperty(self, reason, property, &reannounce)) {
        return VOX_FALSE;
    }
    // Runs after the table lock was released, since announcing takes it again. For a topic that is
    // not enabled it does nothing; for an enabled one it goes out after each successful call, even
    // if no value changed.
    announceToPeers(self);
    // The topic's writers and readers announce its topic data: a new one is announced again.
    if (reannounce) {
        dave::announceTopicEndpoints(self->participant, self->name, worker);
    }
    return VOX_TRUE;
}

VOXBoolean DAVETopic_setListener(DAVETopic *self, DAVEReturnCode_t *reason, const DAVETopicListener *listener,
                                 uint32_t mask, ZIZOWorker * /*worker*/)
{
    if (self == nullptr) {
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    auto &table = dave::topicTableOf(self->participant);
    std::lock_guard<std::mutex> lock(table.mutex);
    // A NULL listener removes the current one. A call already under way works on its own copy, so
    // the previous listener may still be running when this returns; its parameter must outlive
    // that call.
    self->hasListener = listener != nullptr;
    self->listener = listener != nullptr ? *listener : DAVETopicListener{};
    self->mask = mask;
    return VOX_TRUE;
}

VOXBoolean DAVETopic_getInconsistentTopicStatus(DAVETopic *self, DAVEInconsistentTopicStatus *status,
                                                VOXBoolean clear, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || status == nullptr) {
        return VOX_FALSE;
    }
    auto &table = dave::topicTableOf(self->participant);
    std::lock_guard<std::mutex> lock(table.mutex);
    *status = self->inconsistent;
    // Only the change count and the flag are reset; totalCount goes on growing for the topic's
    // lifetime. Without `clear` the status is merely looked at, and the next reader sees the same
    // change.
    if (clear) {
        self->inconsistent.totalCountChange = 0;
        self->statusChanges.fetch_and(~DAVE_STATUS_INCONSISTENT_TOPIC);
    }
    return VOX_TRUE;
}

VOXBoolean DAVETopic_setInconsistentTopicStatus(DAVETopic *self, DAVEReturnCode_t *reason,
                                                const DAVEInconsistentTopicStatus *status, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || status == nullptr) {
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    auto &table = dave::topicTableOf(self->participant);
    std::lock_guard<std::mutex> lock(table.mutex);
    self->inconsistent = *status;
    // Keeps the flag in step with the stored status: it is set exactly when there is an unread
    // change. No listener is called from here; DAVETopic_callListener does that.
    if (status->totalCountChange != 0) {
        self->statusChanges.fetch_or(DAVE_STATUS_INCONSISTENT_TOPIC);
    } else {
        self->statusChanges.fetch_and(~DAVE_STATUS_INCONSISTENT_TOPIC);
    }
    return VOX_TRUE;
}

VOXBoolean DAVETopic_callListener(DAVETopic *self, DAVEReturnCode_t *reason, uint32_t mask, ZIZOWorker *worker)
{
    if (self == nullptr) {
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    {
        auto &table = dave::topicTableOf(self->participant);
        std::lock_guard<std::mutex> lock(table.mutex);
        // Fails when the topic has no listener at all, although the call below could fall back to
        // the participant's. The lock ends with this block, because callInconsistentTopicListener
        // takes the same mutex.
        if (!self->hasListener) {
            setReason(reason, DAVE_RETCODE_PRECONDITION_NOT_MET);
            return VOX_FALSE;
        }
    }
    if ((mask & DAVE_STATUS_INCONSISTENT_TOPIC) != 0) {
        callInconsistentTopicListener(self, worker);
    }
    return VOX_TRUE;
}

VOXBoolean DAVETopic_use(DAVETopic *self, int32_t delta)
{
    return addUsers(self, delta);
}

void DAVETopic_setStatusEntity(DAVETopic *self, DAVEEntity *entity)
{
    if (self == nullptr) {
        return;
    }
    auto &table = dave::topicTableOf(self->participant);
    std::lock_guard<std::mutex> lock(table.mutex);
    // NULL detaches the entity. callInconsistentTopicListener reads the pointer under the lock but
    // uses it after letting go, keeping the topic counted in meanwhile.
    self->statusEntity = entity;
}

int32_t DAVETopic_getUseCount(const DAVETopic *self)
{
    if (self == nullptr) {
        return 0;
    }
    auto &table = dave::topicTableOf(self->participant);
    std::lock_guard<std::mutex> lock(table.mutex);
    return self->users;
}

void DAVETopic_onRemoteEndpoint(DAVETopic *self, const DAVEGuid *remote, const char *typeName, ZIZOWorker *worker)
{
    if (self == nullptr || remote == nullptr || typeName == nullptr) {
        return;
    }
    {
        auto &table = dave::topicTableOf(self->participant);
        std::lock_guard<std::mutex> lock(table.mutex);
        // Equal type names mean consistent, and this is the usual way out. The type name is set at
        // creation and not changed, so it can also be read for the warning below without the lock.
        if (self->typeName == typeName) {
            return;
        }
        try {
            const std::vector<uint32_t> key(remote->value, remote->value + 4);
            // The set of GUIDs seen makes each remote endpoint count once. If the same endpoint is
            // reported three times, totalCount rises by 1, and the repeats neither log nor call a
            // listener.
            if (!self->inconsistentRemotes.insert(key).second) {
                return;
            }
        } catch (const std::bad_alloc &) {
            // When memory runs out the remote is not counted at all, because counting it
            // unrecorded would let its next report count a second time.
            return;
        }
        ++self->inconsistent.totalCount;
        ++self->inconsistent.totalCountChange;
        self->statusChanges.fetch_or(DAVE_STATUS_INCONSISTENT_TOPIC);
    }
    VOXLog_warnTemplate(DAVELog, kSubmodule, VOX_LOG_PRECONDITION_TEMPLATE,
                        "inconsistent topic \"%s\": remote type \"%s\", local type \"%s\"\n", self->name.c_str(),
                        typeName, self->typeName.c_str());
    // Called with the lock released, after the counters were raised, so the listener sees the
    // change that led to the call.
    callInconsistentTopicListener(self, worker);
}

/* ---- Content-filter types ------------------------------------------------------------------- */

VOXBoolean DAVEParticipant_registerContentFilterType(DAVEParticipant *self, DAVEReturnCode_t *reason, const char *name,
                                                     const DAVEContentFilterType *type, int32_t builtin,
                                                     ZIZOWorker * /*worker*/)
{
    // Both compile and evaluate are required. The serialized variant and finalize may be missing,
    // and the code that uses them tests for NULL.
    if (self == nullptr || name == nullptr || name[0] == '\0' || std::strlen(name) > DAVE_CONTENT_FILTER_NAME_MAX ||
        type == nullptr || type->compile == nullptr || type->evaluate == nullptr) {
        logBadParameter(self == nullptr ? "self" : type == nullptr ? "type" : name == nullptr ? "name" : "type");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    // The application's filters count against the participant's filter limit; the builtin ones do not.
    const int32_t limit = builtin == 0 ? dave::topicLimitOf(self, dave::TopicLimit::filters) : -1;
    auto &table = dave::topicTableOf(self);
    std::lock_guard<std::mutex> lock(table.mutex);
    if (table.findFilterType(name) != nullptr) {
        setReason(reason, DAVE_RETCODE_ALREADY_EXISTS);
        return VOX_FALSE;
    }
    // Builtin filters are left out of the count, so they take no room from the application. With a
    // limit of 2 and two application filters registered, a third is refused however many builtin
    // ones there are.
    if (limit >= 0 && std::count_if(table.filterTypes.begin(), table.filterTypes.end(), [](const auto &e) {
                          return e.type.builtin == 0;
                      }) >= limit) {
        VOXLog_exception(DAVELog, kSubmodule, VOX_LOG_CREATION_FAILURE_s, "content filter (table full)");
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return VOX_FALSE;
    }
    try {
        dave::FilterTypeEntry entry;
        entry.name = name;
        entry.type = *type;
        // The argument decides, and whatever the caller's structure says about being builtin is
        // overwritten. The count above relies on this field.
        entry.type.builtin = builtin;
        table.filterTypes.push_back(std::move(entry));
    } catch (const std::bad_alloc &) {
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return VOX_FALSE;
    }
    return VOX_TRUE;
}

VOXBoolean DAVEParticipant_unregisterContentFilterType(DAVEParticipant *self, DAVEReturnCode_t *reason,
                                                       const char *name, void **filterTypeData, ZIZOWorker * /*worker*/)
{
    if (filterTypeData != nullptr) {
        *filterTypeData = nullptr;
    }
    if (self == nullptr || name == nullptr) {
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    auto &table = dave::topicTableOf(self);
    std::lock_guard<std::mutex> lock(table.mutex);
    auto found = std::find_if(table.filterTypes.begin(), table.filterTypes.end(),
                              [name](const dave::FilterTypeEntry &entry) { return entry.name == name; });
    if (found == table.filterTypes.end()) {
        setReason(reason, DAVE_RETCODE_NOT_FOUND);
        return VOX_FALSE;
    }
    // `users` covers the filtered topics of this class and those who called useFilterType. They
    // hold copies of the function pointers and the type data, so the filter must stay registered
    // until the last of them is gone.
    if (found->users > 0) {
        logPrecondition("content filter in use");
        setReason(reason, DAVE_RETCODE_PRECONDITION_NOT_MET);
        return VOX_FALSE;
    }
    // Hands the registered data back so that the caller can release it now that no filtered topic
    // uses it. On every failure the output stays NULL.
    if (filterTypeData != nullptr) {
        *filterTypeData = found->type.filterTypeData;
    }
    table.filterTypes.erase(found);
    return VOX_TRUE;
}

VOXBoolean DAVEParticipant_lookupContentFilterType(DAVEParticipant *self, const char *name,
                                                   DAVEContentFilterType *type, void * /*unused*/,
                                                   VOXBoolean /*unused2*/, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || name == nullptr) {
        return VOX_FALSE;
    }
    auto &table = dave::topicTableOf(self);
    std::lock_guard<std::mutex> lock(table.mutex);
    const dave::FilterTypeEntry *entry = table.findFilterType(name);
    if (entry == nullptr) {
        return VOX_FALSE;
    }
    // `type` may be NULL when only the existence of the filter is asked for. The copy is not
    // counted as a user, so it does not stop the filter from being unregistered; useFilterType
    // does.
    if (type != nullptr) {
        *type = entry->type;
    }
    return VOX_TRUE;
}

VOXBoolean DAVEParticipant_getContentFilterTypes(DAVEParticipant *self, char **buffer, int32_t *count,
                                                 VOXBoolean owned, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || count == nullptr) {
        return VOX_FALSE;
    }
    auto &table = dave::topicTableOf(self);
    std::vector<std::string> names;
    try {
        // The names are copied under the lock and written out after it, so no allocation for the
        // caller happens while the table is locked.
        std::lock_guard<std::mutex> lock(table.mutex);
        for (const dave::FilterTypeEntry &entry : table.filterTypes) {
            names.push_back(entry.name);
        }
    } catch (const std::bad_alloc &) {
        return VOX_FALSE;
    }
    // Without a buffer the call only reports how many names there are, so that the caller can size
    // the array.
    if (buffer == nullptr) {
        *count = static_cast<int32_t>(names.size());
        return VOX_TRUE;
    }
    const int32_t room = std::max<int32_t>(*count, 0);
    // Writes no more than fits: with room for 2 and three names registered, two are written and
    // the count becomes 2. A negative count is treated as 0.
    const int32_t written = std::min<int32_t>(room, static_cast<int32_t>(names.size()));
    for (int32_t i = 0; i < written; ++i) {
        const std::string &name = names[static_cast<std::size_t>(i)];
        // With `owned`, each name gets a newly allocated string that the caller frees, and a
        // string already in the slot is released first. The slots must therefore hold NULL or
        // strings from the same heap, never uninitialised values.
        if (owned) {
            char *copy = nullptr;
            if (!VOXOsapiHeap_allocateString(&copy, name.size())) {
                *count = i;
                return VOX_FALSE;
            }
            std::memcpy(copy, name.c_str(), name.size() + 1);
            if (buffer[i] != nullptr) {
                VOXOsapiHeap_freeString(buffer[i]);
            }
            buffer[i] = copy;
        } else {
            // Here the caller supplies the strings. Each must have room for the name and its
            // terminator, at most DAVE_CONTENT_FILTER_NAME_MAX + 1 characters. On a missing one,
            // the count tells how many were filled before it.
            if (buffer[i] == nullptr) {
                *count = i;
                return VOX_FALSE;
            }
            std::memcpy(buffer[i], name.c_str(), name.size() + 1);
        }
    }
    *count = written;
    return VOX_TRUE;
}

/* ---- Content-filtered topics of the participant --------------------------------------------- */

DAVEContentFilteredTopic *DAVEParticipant_createContentFilteredTopic(
        DAVEParticipant *self, DAVEReturnCode_t *reason, const char *name, DAVETopic *related,
        const char *expression, const char *const *parameters, int32_t count, const char *className,
        const DAVEContentFilteredTopicProperty *property, ZIZOWorker *worker)
{
    if (self == nullptr || !validName(name) || related == nullptr || expression == nullptr || className == nullptr ||
        count < 0 || (count > 0 && parameters == nullptr) || related->participant != self) {
        logBadParameter(self == nullptr                     ? "self"
                        : !validName(name)                  ? "name"
                        : related == nullptr                ? "related"
                        : related->participant != self      ? "related topic of another participant"
                        : expression == nullptr             ? "expression"
                        : className == nullptr              ? "className"
                                                            : "parameters");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return nullptr;
    }
    auto &table = dave::topicTableOf(self);
    // Same order as for plain topics: the all-topics lock first and for the whole creation, the
    // table mutex only for short stretches within it.
    std::lock_guard<std::recursive_mutex> all(table.allTopics);
    DAVEContentFilteredTopic *topic = nullptr;
    try {
        topic = osapi::heapNew<DAVEContentFilteredTopic>();
        if (topic != nullptr) {
            topic->participant = self;
            topic->related = related;
            topic->name = name;
            topic->className = className;
            topic->expression = expression;
            topic->vendorSpecific = property != nullptr ? property->vendorSpecificEntity : 0;
            if (!storeParameters(topic, parameters, count)) {
                osapi::heapDelete(topic);
                logBadParameter("parameters");
                setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
                return nullptr;
            }
        }
    } catch (const std::bad_alloc &) {
        if (topic != nullptr) {
            osapi::heapDelete(topic);
        }
        topic = nullptr;
    }
    if (topic == nullptr) {
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return nullptr;
    }
    int32_t size = 0;
    int32_t alignment = 0;
    dave::topicUserObjectSettings(self, true, &size, &alignment);
    if (!topic->userObject.allocate(topic, size, alignment)) {
        osapi::heapDelete(topic);
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return nullptr;
    }
    // Reserve the name, the related topic and the class; compile outside the table mutex.
    {
        // The class, the name and the related topic are checked and the two counts raised under
        // one lock. Once it is released, the counts alone keep the filter from being unregistered
        // and the related topic from being destroyed while the expression compiles.
        std::lock_guard<std::mutex> lock(table.mutex);
        dave::FilterTypeEntry *entry = table.findFilterType(className);
        const bool taken = table.nameTaken(topic->name);
        if (entry == nullptr || taken || !belongsTo(self, related)) {
            osapi::heapDelete(topic);
            VOXLog_exceptionTemplate(DAVELog, kSubmodule, VOX_LOG_PRECONDITION_TEMPLATE, "%s \"%s\"\n",
                                     entry == nullptr ? "content filter not registered:" : "name in use:",
                                     entry == nullptr ? className : name);
            setReason(reason, entry == nullptr ? DAVE_RETCODE_NOT_FOUND
                              : taken          ? DAVE_RETCODE_PRECONDITION_NOT_MET
                                               : DAVE_RETCODE_BAD_PARAMETER);
            return nullptr;
        }
        // The filtered topic keeps its own copy of the functions, so evaluating does not need the
        // table or its lock.
        topic->type = entry->type;
        ++entry->users;
        ++related->filteredUsers;
    }
    const void *typeCode = typeCodeOf(self, related->typeName, worker);
    // Starts as a failure, so a compile function that does not report a result is not taken for a
    // success; 1 ends up as the general error code.
    int32_t failure = 1;
    topic->compileData = topic->type.compile(nullptr, topic->type.filterTypeData, topic->expression.c_str(),
                                             topic->parameterPointers.data(), count, typeCode,
                                             related->typeName.c_str(), nullptr, &failure);
    bool inserted = false;
    bool full = false;
    const int32_t filteredLimit = dave::topicLimitOf(self, dave::TopicLimit::filtered);
    {
        std::lock_guard<std::mutex> lock(table.mutex);
        // The limit is tested only now, after compiling, so a full table can refuse an expression
        // that compiled well. A negative limit means none.
        full = filteredLimit >= 0 && static_cast<int32_t>(table.filtered.size()) >= filteredLimit;
        if (failure == 0 && !full && !table.nameTaken(topic->name)) {
            try {
                table.filtered.push_back(topic);
                inserted = true;
            } catch (const std::bad_alloc &) {
                failure = -1;
            }
        }
        // Undoes the reservation made before compiling. Each count raised there has to come down
        // here, or the filter could never be unregistered and the related topic never destroyed.
        if (!inserted) {
            dave::FilterTypeEntry *entry = table.findFilterType(className);
            if (entry != nullptr) {
                --entry->users;
            }
            --related->filteredUsers;
        }
    }
    if (!inserted) {
        // A compiled filter that found no place in the table is finalized before the topic goes,
        // as nothing else holds the compile data. A filter type without finalize is left alone.
        if (topic->compileData != nullptr && topic->type.finalize != nullptr) {
            topic->type.finalize(nullptr, topic->type.filterTypeData, topic->compileData);
        }
        osapi::heapDelete(topic);
        if (full) {
            setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
            return nullptr;
        }
        VOXLog_exceptionTemplate(DAVELog, kSubmodule, VOX_LOG_PRECONDITION_TEMPLATE,
                                 "content filter expression does not compile (%d)\n", failure);
        // A failure of 0 at this point means the expression was fine and the table not full, which
        // leaves only a name already in use.
        setReason(reason, failure == 0 ? DAVE_RETCODE_PRECONDITION_NOT_MET : compileFailureReason(failure));
        return nullptr;
    }
    return topic;
}

VOXBoolean DAVEParticipant_destroyContentFilteredTopic(DAVEParticipant *self, DAVEReturnCode_t *reason,
                                                       DAVEContentFilteredTopic *topic, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || topic == nullptr) {
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    auto &table = dave::topicTableOf(self);
    std::lock_guard<std::recursive_mutex> all(table.allTopics);
    {
        std::lock_guard<std::mutex> lock(table.mutex);
        // Compares addresses before anything is read from the topic, so a pointer that belongs to
        // another participant or was already destroyed is refused without being followed.
        if (std::find(table.filtered.begin(), table.filtered.end(), topic) == table.filtered.end()) {
            logBadParameter("content-filtered topic of another participant");
            setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
            return VOX_FALSE;
        }
        // Readers may be registered by associateReader without being counted in `users`, so both
        // have to be empty.
        if (topic->users > 0 || !topic->readers.empty()) {
            logPrecondition("content-filtered topic in use");
            setReason(reason, DAVE_RETCODE_PRECONDITION_NOT_MET);
            return VOX_FALSE;
        }
        removeFrom(table.filtered, topic);
        dave::FilterTypeEntry *entry = table.findFilterType(topic->className.c_str());
        if (entry != nullptr) {
            --entry->users;
        }
        // Gives back what creation reserved. This is done before the topic is deleted, as the
        // related topic is reached through it.
        --topic->related->filteredUsers;
    }
    {
        // Taken after the table mutex was released, so the two are never held together. It waits
        // for an evaluation or update in progress before the compiled filter is destroyed.
        std::lock_guard<std::mutex> filter(topic->filter);
        if (topic->compileData != nullptr && topic->type.finalize != nullptr) {
            topic->type.finalize(nullptr, topic->type.filterTypeData, topic->compileData);
        }
        topic->compileData = nullptr;
    }
    runFilteredFinalizeHook(self, topic);
    osapi::heapDelete(topic);
    return VOX_TRUE;
}

DAVEContentFilteredTopic *DAVEParticipant_lookupContentFilteredTopic(DAVEParticipant *self, const char *name,
                                                                     ZIZOWorker * /*worker*/)
{
    if (self == nullptr || name == nullptr) {
        return nullptr;
    }
    auto &table = dave::topicTableOf(self);
    std::lock_guard<std::mutex> lock(table.mutex);
    // Searches filtered topics only. As names are shared between both lists, a name found here
    // cannot also be a plain topic's.
    for (DAVEContentFilteredTopic *topic : table.filtered) {
        if (topic->name == name) {
            return topic;
        }
    }
    return nullptr;
}

int32_t DAVEParticipant_getCFTCount(DAVEParticipant *self)
{
    if (self == nullptr) {
        return 0;
    }
    auto &table = dave::topicTableOf(self);
    std::lock_guard<std::mutex> lock(table.mutex);
    return static_cast<int32_t>(table.filtered.size());
}

DAVEContentFilteredTopicIterator *DAVEParticipant_getCFTIterator(DAVEParticipant *self, ZIZOWorker * /*worker*/)
{
    if (self == nullptr) {
        return nullptr;
    }
    return newListIterator<DAVEContentFilteredTopicIterator>(self, &dave::TopicTable::filtered);
}

DAVEContentFilteredTopic *DAVEParticipant_getNextCFT(DAVEParticipant *self, DAVEContentFilteredTopicIterator *iterator)
{
    if (self == nullptr || iterator == nullptr) {
        return nullptr;
    }
    auto &table = dave::topicTableOf(self);
    std::lock_guard<std::mutex> lock(table.mutex);
    while (iterator->next < iterator->items.size()) {
        DAVEContentFilteredTopic *topic = iterator->items[iterator->next++];
        // Tests the address against the live list before the topic is touched, so one destroyed
        // since the iterator was made is passed over. The position has already moved on.
        if (std::find(table.filtered.begin(), table.filtered.end(), topic) != table.filtered.end()) {
            return topic;
        }
    }
    return nullptr;
}

void DAVEParticipant_returnCFTIterator(DAVEParticipant * /*self*/, DAVEContentFilteredTopicIterator *iterator)
{
    if (iterator != nullptr) {
        osapi::heapDelete(iterator);
    }
}

/* ---- Content-filtered topics ------------------------------------------------------------------ */

void *DAVEContentFilteredTopic_getUserObject(const DAVEContentFilteredTopic *self)
{
    return self != nullptr ? self->userObject.get() : nullptr;
}

DAVEContentFilteredTopic *DAVEContentFilteredTopic_fromUserObject(const void *userObject)
{
    return userObject != nullptr
                   ? static_cast<DAVEContentFilteredTopic *>(dave::UserObjectArea::ownerOf(userObject))
                   : nullptr;
}

const char *DAVEContentFilteredTopic_getTopicName(const DAVEContentFilteredTopic *self, ZIZOWorker * /*worker*/)
{
    return self != nullptr ? self->name.c_str() : nullptr;
}

const char *DAVEContentFilteredTopic_getTypeName(const DAVEContentFilteredTopic *self, ZIZOWorker * /*worker*/)
{
    // A filtered topic has no type name of its own and uses the related topic's. That topic cannot
    // be destroyed first, as filteredUsers holds it.
    return self != nullptr ? self->related->typeName.c_str() : nullptr;
}

DAVETopic *DAVEContentFilteredTopic_getRelatedTopic(const DAVEContentFilteredTopic *self)
{
    return self != nullptr ? self->related : nullptr;
}

DAVEParticipant *DAVEContentFilteredTopic_getParticipant(const DAVEContentFilteredTopic *self)
{
    return self != nullptr ? self->participant : nullptr;
}

const char *DAVEContentFilteredTopic_getFilterExpression(const DAVEContentFilteredTopic *self)
{
    if (self == nullptr) {
        return nullptr;
    }
    // The lock covers only the fetching of the pointer. A later update of the filter replaces the
    // text, so the caller must have finished with the pointer, or copied the text, before then.
    std::lock_guard<std::mutex> filter(self->filter);
    return self->expression.c_str();
}

const char *DAVEContentFilteredTopic_getFilterName(const DAVEContentFilteredTopic *self)
{
    return self != nullptr ? self->className.c_str() : nullptr;
}

const char *const *DAVEContentFilteredTopic_getFilterParameters(const DAVEContentFilteredTopic *self, int32_t *count,
                                                                DAVEReturnCode_t *reason, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || count == nullptr) {
        if (count != nullptr) {
            *count = 0;
        }
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return nullptr;
    }
    std::lock_guard<std::mutex> filter(self->filter);
    *count = static_cast<int32_t>(self->parameterPointers.size());
    // An array of `*count` pointers owned by the filtered topic, good until the next update. No
    // parameters gives NULL with a count of 0 and no reason set; the error case returns NULL too
    // but sets the reason.
    return self->parameterPointers.empty() ? nullptr : self->parameterPointers.data();
}

namespace {

bool updateFilter(DAVEContentFilteredTopic *self, DAVEReturnCode_t *reason, const char *expression,
                  const char *const *values, int32_t count, ZIZOWorker *worker)
{
    // Held through compiling and swapping, so no sample is evaluated against a half-changed
    // filter. Evaluations wait for the whole compile.
    std::lock_guard<std::mutex> filter(self->filter);
    // A scratch topic that collects the new texts. After the swaps at the end it holds the old
    // ones and frees them when it goes out of scope.
    DAVEContentFilteredTopic next;
    try {
        // A NULL expression keeps the current one, so that the parameters alone can be changed.
        // The filter is compiled again all the same.
        next.expression = expression != nullptr ? expression : self->expression;
        if (!storeParameters(&next, values, count)) {
            setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
            return VOX_FALSE;
        }
    } catch (const std::bad_alloc &) {
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return VOX_FALSE;
    }
    const void *typeCode = typeCodeOf(self->participant, self->related->typeName, worker);
    int32_t failure = 1;
    /* Compiled afresh, so that a refused expression leaves the previous filter whole; it is
     * finalized once its successor exists. */
    void *compiled = self->type.compile(nullptr, self->type.filterTypeData, next.expression.c_str(),
                                        next.parameterPointers.data(), count, typeCode,
                                        self->related->typeName.c_str(), nullptr, &failure);
    // Whatever the compile function left behind in spite of the failure is finalized here. The
    // topic's own compile data and texts have not been touched yet, so the old filter goes on
    // working.
    if (failure != 0) {
        if (compiled != nullptr && self->type.finalize != nullptr) {
            self->type.finalize(nullptr, self->type.filterTypeData, compiled);
        }
        VOXLog_exceptionTemplate(DAVELog, kSubmodule, VOX_LOG_PRECONDITION_TEMPLATE,
                                 "content filter expression does not compile (%d)\n", failure);
        setReason(reason, compileFailureReason(failure));
        return VOX_FALSE;
    }
    if (self->compileData != nullptr && self->type.finalize != nullptr) {
        self->type.finalize(nullptr, self->type.filterTypeData, self->compileData);
    }
    self->compileData = compiled;
    self->expression.swap(next.expression);
    // Swapping vectors exchanges their storage without moving the strings, so each pointer in
    // next.parameterPointers still leads to its own text afterwards. Copying the strings instead
    // would leave the pointers leading into `next`.
    self->parameters.swap(next.parameters);
    self->parameterPointers.swap(next.parameterPointers);
    return VOX_TRUE;
}

}  // namespace

VOXBoolean DAVEContentFilteredTopic_updateFilterExpression(DAVEContentFilteredTopic *self, DAVEReturnCode_t *reason,
                                                           char *expression, void *parameters, int32_t count,
                                                           ZIZOWorker *worker)
{
    // This function takes over `expression` and `parameters` and releases them on every way out,
    // failures included. The destructor does it, so new return statements need no cleanup. The
    // caller must not use or free either of them after the call.
    struct Release {
        char *expression;
        void *parameters;
        ~Release()
        {
            if (expression != nullptr) {
                VOXOsapiHeap_freeString(expression);
            }
            if (parameters != nullptr) {
                VOXOsapiHeap_freeBufferAligned(parameters);
            }
        }
    } release{expression, parameters};
    if (self == nullptr || count < 0 || (count > 0 && parameters == nullptr)) {
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    const char *const *values = static_cast<const char *const *>(parameters);
    if (!updateFilter(self, reason, expression, values, count, worker)) {
        return VOX_FALSE;
    }
    /* Its readers announce the new filter: writers that filter for them use it from then on. */
    std::vector<void *> readers;
    {
        auto &table = dave::topicTableOf(self->participant);
        std::lock_guard<std::mutex> lock(table.mutex);
        try {
            // A copy, because announcing runs without the table lock while readers may be
            // associated or removed. If memory runs out the list is empty: the new filter is in
            // force here and the call succeeds, but no reader announces it.
            readers = self->readers;
        } catch (const std::bad_alloc &) {
            readers.clear();
        }
    }
    for (void *reader : readers) {
        dave::announceReaderChanges(static_cast<DAVEPsReader *>(reader));
    }
    return VOX_TRUE;
}

VOXBoolean DAVEContentFilteredTopic_associateReader(DAVEContentFilteredTopic *self, void *reader, void * /*unused*/,
                                                    ZIZOWorker * /*worker*/)
{
    if (self == nullptr || reader == nullptr) {
        return VOX_FALSE;
    }
    auto &table = dave::topicTableOf(self->participant);
    std::lock_guard<std::mutex> lock(table.mutex);
    try {
        // Associating a reader twice has no effect and still succeeds, so one disassociate always
        // suffices. While the list is not empty the filtered topic cannot be destroyed.
        if (std::find(self->readers.begin(), self->readers.end(), reader) == self->readers.end()) {
            self->readers.push_back(reader);
        }
    } catch (const std::bad_alloc &) {
        return VOX_FALSE;
    }
    return VOX_TRUE;
}

VOXBoolean DAVEContentFilteredTopic_disassociateReader(DAVEParticipant *participant, void *reader, void * /*unused*/,
                                                       ZIZOWorker * /*worker*/)
{
    if (participant == nullptr || reader == nullptr) {
        return VOX_FALSE;
    }
    auto &table = dave::topicTableOf(participant);
    std::lock_guard<std::mutex> lock(table.mutex);
    // The caller gives no filtered topic, so all of the participant's are searched and the search
    // ends at the first that knew the reader. Removing by address means the reader itself is not
    // read.
    for (DAVEContentFilteredTopic *topic : table.filtered) {
        if (removeFrom(topic->readers, reader)) {
            return VOX_TRUE;
        }
    }
    return VOX_FALSE;
}

VOXBoolean DAVEContentFilteredTopic_use(DAVEContentFilteredTopic *self, int32_t delta)
{
    return addUsers(self, delta);
}

int32_t DAVEContentFilteredTopic_getUseCount(const DAVEContentFilteredTopic *self)
{
    if (self == nullptr) {
        return 0;
    }
    auto &table = dave::topicTableOf(self->participant);
    std::lock_guard<std::mutex> lock(table.mutex);
    // Adds the associated readers to the counted users: 1 user and 2 readers give 3. A result of 0
    // matches the condition under which the filtered topic may be destroyed.
    return self->users + static_cast<int32_t>(self->readers.size());
}

VOXBoolean DAVEContentFilteredTopic_evaluate(DAVEContentFilteredTopic *self, const void *sample, VOXBoolean serialized,
                                             const DAVEFilterSampleInfo *info, int32_t *evaluated,
                                             ZIZOWorker * /*worker*/)
{
    if (evaluated != nullptr) {
        *evaluated = 0;
    }
    if (self == nullptr) {
        return VOX_TRUE;
    }
    // The form of the sample decides which function is used. `type` is set at creation and not
    // changed by updates, so it is read before the lock is taken.
    const DAVEContentFilterEvaluateFunction evaluate =
            serialized ? self->type.evaluateOnSerialized : self->type.evaluate;
    std::lock_guard<std::mutex> filter(self->filter);
    // A sample that cannot be filtered passes, so no data is lost for want of a function or a
    // compiled filter. `evaluated` stays 0 in that case, which tells the caller that the true
    // result is not a verdict of the filter.
    if (evaluate == nullptr || self->compileData == nullptr) {
        return VOX_TRUE;
    }
    if (evaluated != nullptr) {
        *evaluated = 1;
    }
    DAVEFilterSampleInfo unknown{};
    // Gives the filter function a valid structure when the caller has none, with both sample
    // identities marked by a sequence number of all one bits. `unknown` lives to the end of the
    // call, so the pointer to it is good throughout.
    if (info == nullptr) {
        unknown.relatedSampleIdentity.sequenceNumberHigh = -1;
        unknown.relatedSampleIdentity.sequenceNumberLow = 0xffffffffu;
        unknown.sampleIdentity = unknown.relatedSampleIdentity;
        info = &unknown;
    }
    return evaluate(nullptr, self->type.filterTypeData, self->compileData, sample, info) ? VOX_TRUE : VOX_FALSE;
}

VOXBoolean DAVEContentFilteredTopic_getFilterType(const DAVEContentFilteredTopic *self, DAVEContentFilterType *type)
{
    if (self == nullptr || type == nullptr) {
        return VOX_FALSE;
    }
    *type = self->type;
    return VOX_TRUE;
}

void *DAVEContentFilteredTopic_getCompileData(const DAVEContentFilteredTopic *self)
{
    if (self == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> filter(self->filter);
    // The lock ends with the return, and an update or destruction finalizes this data. The pointer
    // is of use only while neither can happen.
    return self->compileData;
}

}  // extern "C"

// Returns a copy made under the lock, so the caller can go on using it while the property changes.
// A topic without data and an unknown name both give an empty vector, and the name of a
// content-filtered topic counts as unknown.
std::vector<uint8_t> vox::dave::topicDataOf(DAVEParticipant *participant, const std::string &topicName)
{
    auto &table = topicTableOf(participant);
    std::lock_guard<std::mutex> lock(table.mutex);
    const DAVETopic *topic = findLocked(table, topicName.c_str(), nullptr);
    return topic != nullptr ? topic->topicData : std::vector<uint8_t>{};
}
