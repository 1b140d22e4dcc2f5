/*
 * Keeps a participant's publish/subscribe service: a table of groups, the endpoints in each group,
 * and their listeners and status bits. Creation lists an entity under the service's `table` mutex;
 * destruction unlists it, marks it dead, runs its finalize hook, then frees it or parks it until
 * open iterations end. A status event raises its bit, picks a listener from endpoint, group or
 * service by mask, and calls it while the call is recorded, so that a thread changing a listener
 * can wait for older calls. Code needing both locks takes allGroups before `table`; listeners and
 * finalize hooks run with `table` released.
 */
#include "dave/service/dave_service.h"
#include "dave/service/dave_monitoring.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "dave/condition/dave_condition.h"
#include "dave/service/dave_group.h"
#include "dave/common/dave_log.h"
#include "dave/reader/dave_reader.h"
#include "dave/reader/dave_reader_impl.h"
#include "dave/participant/dave_participant_impl.h"
#include "dave/vocabulary/dave_vocabulary.h"
#include "dave/writer/dave_writer_impl.h"
#include "osapi/osapi_object.h"
#include "osapi/osapi_scope.hpp"

/* Logs a bad parameter in the name of the calling function. */
#define DAVE_LOG_BAD_PARAMETER(what) \
    VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s\n", (what))

using namespace vox;

namespace {

void setReason(DAVEReturnCode_t *reason, DAVEReturnCode_t value)
{
    // The reason is optional: a caller content with the boolean or NULL result may pass no place
    // for it.
    if (reason != nullptr) {
        *reason = value;
    }
}

bool isWriterKind(int32_t kind)
{
    // Group creation accepts a kind only when this function or isReaderKind knows it, and derives
    // the group's type from this one alone: an accepted kind that is not listed here becomes a
    // reader group. A new kind must be added to exactly one of the two.
    return kind == DAVE_OBJECT_KIND_WRITER_GROUP || kind == DAVE_OBJECT_KIND_WRITER_GROUP_BUILTIN ||
           kind == DAVE_OBJECT_KIND_WRITER_GROUP_VENDOR;
}

/* The participant's own groups (its builtin subscriber, meta subscriber and builtin publisher) do
 * not take the application's room in the group tables. */
bool isParticipantOwnKind(int32_t kind)
{
    return kind == DAVE_OBJECT_KIND_READER_GROUP_BUILTIN_SUBSCRIBER || kind == DAVE_OBJECT_KIND_READER_GROUP_VENDOR ||
           kind == DAVE_OBJECT_KIND_WRITER_GROUP_VENDOR;
}

bool isReaderKind(int32_t kind)
{
    return kind == DAVE_OBJECT_KIND_READER_GROUP || kind == DAVE_OBJECT_KIND_READER_GROUP_BUILTIN ||
           kind == DAVE_OBJECT_KIND_READER_GROUP_BUILTIN_SUBSCRIBER || kind == DAVE_OBJECT_KIND_READER_GROUP_VENDOR;
}

void callFinalizeHook(const DAVEFinalizeHook &hook, void *record, void *entity)
{
    // The hook works on the entity's user object, so an entity that has none is released without a
    // hook call.
    if (hook.function != nullptr && record != nullptr) {
        hook.function(hook.data, record, entity);
    }
}

/* Frees what collectRetired handed out, outside the table mutex. */
void freeCollected(const std::vector<DAVEPsGroup *> &groups, const std::vector<DAVEPsEndpoint *> &endpoints)
{
    // Endpoints go before groups: an endpoint points at its group, and both may have been
    // collected in the same pass.
    for (DAVEPsEndpoint *endpoint : endpoints) {
        dave::freeEndpoint(endpoint);
    }
    for (DAVEPsGroup *group : groups) {
        dave::freeGroup(group);
    }
}

/* Ends an iteration of the service's tables. */
void endIteration(DAVEPsService *self)
{
    std::vector<DAVEPsGroup *> groups;
    std::vector<DAVEPsEndpoint *> endpoints;
    {
        // The count is lowered and the parked entities are collected in one locked step, so no
        // destroy or new iteration falls between the two. The entities are then freed with the
        // mutex released.
        std::lock_guard<std::mutex> lock(self->table);
        --self->openIterators;
        self->collectRetired(&groups, &endpoints);
    }
    freeCollected(groups, endpoints);
}

/* Notes the statuses a listener of the service's entities takes (see listenedStatuses). */
void noteListened(DAVEPsService *service, const DAVEPsListener *listener, uint32_t mask)
{
    if (listener != nullptr && mask != 0) {
        // Bits are added here and not taken away when a listener is cleared, because another table
        // may still take the same status. A stale bit costs a dispatch one look at the tables; a
        // missing bit would lose events, which is why this runs before the table itself is
        // written.
        service->listenedStatuses.fetch_or(mask, std::memory_order_acq_rel);
    }
}

/* Listener calls the current thread is inside (a listener that changes a listener must not wait
 * for itself, nor for other threads' calls that may wait for it). */
thread_local int t_listenerCallDepth = 0;

/* Marks a claimed call slot whose owner the call has not found yet: a waiter counts it as a call
 * of every owner. */
const char kPendingListenerOwnerMark = 0;
// The address of a private byte can equal neither NULL nor the address of a service, group or
// endpoint. A slot's owner thus has three states: NULL for free, this value for claimed, anything
// else for the entity whose listener is being called.
const void *const kPendingListenerOwner = &kPendingListenerOwnerMark;

/* Writes a listener table's fields; NULL clears it (and its mask). Each store is a release (a
 * plain store on most processors): a dispatch that reads one with acquire then sees the odd
 * version stored before it (see storeListener and readListener). */
void writeListener(dave::ListenerTable *table, const DAVEPsListener *listener, uint32_t mask)
{
    // The listener's fields are copied, so the caller's structure need not outlive the call, but
    // `param` is kept as a bare pointer and must stay valid while calls can use it. Between these
    // stores a reader can see the new mask beside the old param; it is the version check in
    // tryReadListener that discards such a mix.
    table->mask.store(listener != nullptr ? mask : 0, std::memory_order_release);
    table->param.store(listener != nullptr ? listener->param : nullptr, std::memory_order_release);
    for (int32_t event = 0; event < DAVE_PS_LISTENER_SLOT_COUNT; ++event) {
        table->slots[event].store(listener != nullptr ? listener->slots[event] : nullptr, std::memory_order_release);
    }
}

/* The listener of an entity being made, which no other thread sees yet. */
void initListener(DAVEPsService *service, dave::ListenerTable *table, const DAVEPsListener *listener, uint32_t mask)
{
    // The version stays as it is: the entity is in no table yet, so no dispatch can be reading
    // these fields.
    noteListened(service, listener, mask);
    writeListener(table, listener, mask);
}

/* Stores the service's, a group's or an endpoint's listener; NULL clears it (and its mask). Call
 * it under `table` (listener changes are made one at a time). The version is odd while the table
 * changes: a dispatch that read during the change, or across it, reads again. */
void storeListener(DAVEPsService *service, dave::ListenerTable *table, const DAVEPsListener *listener, uint32_t mask)
{
    noteListened(service, listener, mask);
    // A relaxed load is enough because `table` lets one writer in at a time. With version 4 before
    // the change, it is 5 during the stores and 6 after them: a dispatch that reads 5 tries again
    // at once, and one that read 4 at its start and finds 5 or 6 at its end throws its result
    // away.
    const uint64_t version = service->listenerVersion.load(std::memory_order_relaxed);
    service->listenerVersion.store(version + 1, std::memory_order_relaxed);
    writeListener(table, listener, mask);
    /* Sequentially consistent: a waiter's look at the call slots comes after it in that order, so
     * that a call which claims its slot after the look reads this version or a later one. */
    service->listenerVersion.store(version + 2, std::memory_order_seq_cst);
}

/* Returns once every call of `owner`'s listener that began before is over; at once from inside a
 * listener call. */
void waitForListenerCalls(DAVEPsService *service, const void *owner)
{
    // The depth counts the listener calls of this thread for whatever owner. A wait made inside
    // another entity's listener therefore also returns at once, and then says nothing about
    // whether the owner's calls are over.
    if (t_listenerCallDepth > 0) {
        return;
    }
    std::unique_lock<std::mutex> lock(service->table);
    // Calls recorded in listenersInCall carry rising numbers. With 7 begun so far, the wait covers
    // this owner's recorded calls 0 to 6; one numbered 7 or later read the listener under `table`
    // after this point and so already has the new one.
    const uint64_t before = service->listenerCallsBegun;
    /* Counted so that calls ending meanwhile notify under `table`. */
    service->listenerCallWaiters.fetch_add(1);
    /* The slots held now by a call of `owner` (or by one that has not found its owner yet), with
     * their generation: such a call is over once its slot is free or its generation has moved.
     * A slot claimed after this look reads the listener as it is now (see storeListener). */
    struct HeldSlot {
        const DAVEPsService::ListenerCall *call;
        uint64_t generation;
    };
    // One entry for each call slot, so the loop below cannot run past the end, and the wait needs
    // no heap memory that could be refused.
    HeldSlot held[DAVEPsService::kListenerCallSlots];
    std::size_t heldCount = 0;
    for (const DAVEPsService::ListenerCall &call : service->listenerCallSlots) {
        const void *callOwner = call.owner.load();
        if (callOwner == owner || callOwner == kPendingListenerOwner) {
            // The owner is read before the generation. Should the slot change hands between the
            // two loads, the newer generation is noted and the wait merely lasts until that newer
            // call is over as well.
            held[heldCount++] = HeldSlot{&call, call.generation.load(std::memory_order_relaxed)};
        }
    }
    // A slot noted with generation 12 still holds the same call while its owner is set and its
    // generation is 12. At 13 that call is over, even if the slot has been claimed again, so a
    // steady stream of new calls cannot hold the waiter up. A call noted while its owner was
    // pending is waited for whichever owner it turns out to have.
    const auto ended = [&] {
        for (std::size_t i = 0; i < heldCount; ++i) {
            // Acquire, either way: the call's work happens before this thread goes on.
            if (held[i].call->owner.load() != nullptr &&
                held[i].call->generation.load(std::memory_order_acquire) == held[i].generation) {
                return false;
            }
        }
        for (const auto &call : service->listenersInCall) {
            if (call.first == owner && call.second < before) {
                return false;
            }
        }
        return true;
    };
    /* A call gives its slot back with a release store and reads the count after it unordered
     * (no locked operation on the call's path): one that ends just as this wait begins may miss
     * the count and not notify, so the wait looks again every millisecond. A call recorded in
     * listenersInCall always notifies (under `table`). */
    while (!ended()) {
        // The wait gives up `table` while it sleeps. Ending calls need it to notify and to erase
        // their records, so holding it here would keep them from finishing.
        service->listenerCallEnded.wait_for(lock, std::chrono::milliseconds(1));
    }
    service->listenerCallWaiters.fetch_sub(1);
}

/* The end of destroying a group or an endpoint already taken out of its table: runs its finalize hook,
 * then frees it now, or parks it in `retired` while an iteration of the service or of `group` (the
 * group itself, or the endpoint's group) may still hold it. False when it could not be parked: an
 * iteration may still hold it, so it is kept (the caller reports it). */
template <typename Entity>
bool finalizeAndRelease(DAVEPsService *service, DAVEPsGroup *group, Entity *entity, const DAVEFinalizeHook &hook,
                        std::vector<Entity *> &retired, void (*release)(Entity *))
{
    // Runs while `table` is free, so the hook may call functions that take it. The entity is
    // already out of its table but still whole, and its user object can still be read.
    callFinalizeHook(hook, entity->userObject.get(), entity);
    bool freeNow = false;
    try {
        std::lock_guard<std::mutex> lock(service->table);
        // Both counts are read under the mutex that guards the opening of iterations. The entity
        // is no longer listed, so an iteration opened later cannot find it: only snapshots taken
        // earlier matter, and those are what the two counts stand for.
        freeNow = service->openIterators == 0 && group->openIterators == 0;
        if (!freeNow) {
            retired.push_back(entity);
        }
    } catch (const std::bad_alloc &) {
        return false;
    }
    if (freeNow) {
        release(entity);
    }
    return true;
}

DAVEGuid entityGuid(const DAVEParticipant *participant, uint32_t key, uint32_t kindOctet)
{
    DAVEGuid guid = dave::participantGuid(participant);
    // Only the last word of the participant's GUID is replaced, so all its entities share the
    // first three. Key 5 with kind octet 0x03 gives 0x00000503; the low 24 bits of the key are
    // what fits above the octet.
    guid.value[3] = (key << 8) | (kindOctet & 0xFFu);
    return guid;
}

void guidToHandle(const DAVEGuid &guid, DAVEInstanceHandle *handle)
{
    // The handle is the same identity as the GUID, written as octets, so equal GUIDs give equal
    // handles.
    const DAVEOctetGuid octets = dave::toDaveOctets(dave::toEngine(guid));
    std::memcpy(handle->value, octets.value, sizeof(handle->value));
    handle->length = 16;
    handle->isValid = 1;
}

}  // namespace

void DAVEPsService::collectRetired(std::vector<DAVEPsGroup *> *groupsOut, std::vector<DAVEPsEndpoint *> *endpointsOut)
{
    // The caller holds `table`. A service iteration may have any group or endpoint in its
    // snapshot, so while one is open nothing at all is handed out, whatever the groups' own counts
    // say.
    if (openIterators > 0) {
        return;
    }
    // A group walk keeps the group's endpoints until it ends.
    auto endpointFree = [](DAVEPsEndpoint *endpoint) { return endpoint->group->openIterators == 0; };
    // Endpoints are sorted out first because the group loop below looks at those that remain
    // parked.
    for (auto it = retiredEndpoints.begin(); it != retiredEndpoints.end();) {
        if (endpointFree(*it)) {
            // Copied out before it is erased: if push_back runs out of memory, the endpoint is
            // still parked and a later pass can find it.
            endpointsOut->push_back(*it);
            it = retiredEndpoints.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = retiredGroups.begin(); it != retiredGroups.end();) {
        bool held = (*it)->openIterators > 0;
        // A parked endpoint reaches its group through `group`, so the group must stay as long as
        // the endpoint does. With one walk of a group open, the group and its destroyed endpoints
        // all stay; when the count falls to 0, the first loop releases the endpoints and this one
        // the group, in the same pass.
        for (DAVEPsEndpoint *endpoint : retiredEndpoints) {
            held = held || endpoint->group == *it;
        }
        if (!held) {
            groupsOut->push_back(*it);
            it = retiredGroups.erase(it);
        } else {
            ++it;
        }
    }
}

namespace vox::dave {

// Groups and endpoints are made with osapi::heapNew and must go back through heapDelete. Call this
// and freeEndpoint only for an entity that no table, parked list or open iteration still holds.
void freeGroup(DAVEPsGroup *group)
{
    osapi::heapDelete(group);
}

void freeEndpoint(DAVEPsEndpoint *endpoint)
{
    osapi::heapDelete(endpoint);
}

// Frees what is parked without ending an iteration. Anything an open iteration may still hold
// stays parked.
void collectService(DAVEPsService *service)
{
    std::vector<DAVEPsGroup *> groups;
    std::vector<DAVEPsEndpoint *> endpoints;
    {
        std::lock_guard<std::mutex> lock(service->table);
        service->collectRetired(&groups, &endpoints);
    }
    freeCollected(groups, endpoints);
}

/* A copy of the service's status listener, taken under its table lock; false when it has none. */
static bool statusListenerOf(DAVEPsService *service, DAVEPsServiceStatusListener *listener)
{
    // The copy lets the callback run with `table` released, so it may call back into the service.
    // These calls take no call slot: the listener wait functions do not cover them, and a thread
    // that copied the listener just before it was replaced still calls the old one.
    std::lock_guard<std::mutex> lock(service->table);
    if (!service->hasStatusListener) {
        return false;
    }
    *listener = service->statusListener;
    return true;
}

void notifyMatchingPair(DAVEPsService *service, const DAVEPsEndpoint *local, const rtps::Guid &remote, bool matched)
{
    if (service == nullptr || local == nullptr) {
        return;
    }
    DAVEPsServiceStatusListener listener{};
    if (!statusListenerOf(service, &listener)) {
        return;
    }
    // The converted GUID lives on this stack frame, so the callback must copy it if it wants to
    // keep it. Each callback of the listener may be NULL on its own, and that event is then
    // skipped.
    const DAVEGuid remoteGuid = toDave(remote);
    auto call = matched ? listener.onNewMatchingPair : listener.onDeletedMatchingPair;
    if (call != nullptr) {
        call(listener.listenerData, &local->guid, &remoteGuid);
    }
}

void notifyLocatorPair(DAVEPsService *service, const DAVEPsEndpoint *writer, const DAVELocator &locator, bool added)
{
    if (service == nullptr || writer == nullptr) {
        return;
    }
    DAVEPsServiceStatusListener listener{};
    if (!statusListenerOf(service, &listener)) {
        return;
    }
    // The same steps as for matching pairs, except that the locator is passed on as the caller's
    // own object, without conversion.
    auto call = added ? listener.onNewWriterLocatorPair : listener.onDeletedWriterLocatorPair;
    if (call != nullptr) {
        call(listener.listenerData, &writer->guid, &locator);
    }
}

}  // namespace vox::dave

extern "C" {

void DAVEPsServiceProperty_initialize(DAVEPsServiceProperty *self)
{
    if (self == nullptr) {
        return;
    }
    // After this the user object sizes are 0 and the finalize hooks, the listener and the
    // participant are NULL. The caller has to fill in the participant, since DAVEPsService_new
    // refuses a property without one.
    std::memset(self, 0, sizeof(*self));
    const DAVETableProperty table{-1, -1, -1, 1};
    DAVEParticipantServiceProperty &limits = self->limits;
    limits.localWriterTable = limits.localReaderTable = limits.remoteWriterTable = limits.remoteReaderTable = table;
    limits.readerWriterMatchTable = limits.writerReaderMatchTable = table;
    limits.publisherTable = limits.subscriberTable = limits.remoteTopicQueryTable = table;
    limits.readConditionGrowth = limits.queryConditionGrowth = DAVEGrowthProperty{0, -1, -1};
    limits.livelinessLossDetectionPeriod = VOXNtpTime{60, 0};
}

DAVEPsService *DAVEPsService_new(const DAVEPsServiceProperty *property, ZIZOWorker *worker)
{
    if (property == nullptr || property->participant == nullptr || worker == nullptr) {
        DAVE_LOG_BAD_PARAMETER(property == nullptr ? "property" : worker == nullptr ? "worker" : "participant");
        return nullptr;
    }
    // The smart pointer owns the service until release() at the end, so each failing return before
    // that frees it.
    osapi::HeapPtr<DAVEPsService> self(osapi::heapNew<DAVEPsService>());
    if (self == nullptr) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_CREATION_FAILURE_s, "service");
        return nullptr;
    }
    self->participant = property->participant;
    self->property = *property;
    // The caller's listener structure may be gone once this function returns. Its contents are
    // copied into the service's own table below, and the kept property must not go on pointing at
    // it; DAVEPsService_getProperty therefore reports a NULL listener.
    self->property.listener = nullptr;
    if (property->listener != nullptr) {
        initListener(self.get(), &self->listener, property->listener, property->listenerMask);
    }
    // Attaching comes last because it makes the service reachable through its participant: the
    // property and the listener must be in place by then. It fails when the participant has a
    // service already, and the new one is then freed.
    if (!dave::attachService(property->participant, self.get())) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_CREATION_FAILURE_s,
                         "service (the participant has one)");
        return nullptr;
    }
    return self.release();
}

VOXBoolean DAVEPsService_enable(DAVEPsService *self, DAVEReturnCode_t *reason, ZIZOWorker * /*worker*/)
{
    if (self == nullptr) {
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    // Nothing here clears the mark again, so a service that was shut down cannot be enabled a
    // second time.
    if (self->shutDown.load()) {
        setReason(reason, DAVE_RETCODE_PRECONDITION_NOT_MET);
        return VOX_FALSE;
    }
    self->enabled.store(true);
    return VOX_TRUE;
}

VOXBoolean DAVEPsService_isEnabled(const DAVEPsService *self)
{
    return self != nullptr && self->enabled.load() ? VOX_TRUE : VOX_FALSE;
}

VOXBoolean DAVEPsService_shutdown(DAVEPsService *self, DAVEReturnCode_t * /*reason*/, ZIZOWorker * /*worker*/)
{
    if (self != nullptr) {
        // From now on no new group is created and no listener call is started, although events
        // still raise their status bits. Calls that are already running are not waited for, and
        // existing groups stay in the table.
        self->shutDown.store(true);
        self->enabled.store(false);
    }
    return VOX_TRUE;
}

VOXBoolean DAVEPsService_hasGroups(DAVEPsService *self, ZIZOWorker * /*worker*/)
{
    if (self == nullptr) {
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(self->table);
    return self->groups.empty() ? VOX_FALSE : VOX_TRUE;
}

VOXBoolean DAVEPsService_delete(DAVEPsService *self, DAVEReturnCode_t *reason, ZIZOWorker *worker)
{
    if (self == nullptr) {
        return VOX_TRUE;
    }
    {
        std::lock_guard<std::mutex> lock(self->table);
        // Open iterations count as well: ending one takes the service's mutex and lowers its
        // count, so the service has to outlive it. The lock is dropped after this check, so the
        // caller must see to it that no other thread still uses the service.
        if (!self->groups.empty() || self->openIterators > 0) {
            VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_PRECONDITION_FAILURE_s,
                             "service has outstanding publisher/subscriber");
            setReason(reason, DAVE_RETCODE_PRECONDITION_NOT_MET);
            return VOX_FALSE;
        }
    }
    DAVEPsService_shutdown(self, reason, worker);
    // Parked entities are freed while the mutex and lists they depend on still exist. The
    // participant is then made to forget the service before its memory goes, so that it cannot
    // hand out a dangling pointer.
    dave::collectService(self);
    dave::detachService(self->participant, self);
    osapi::heapDelete(self);
    return VOX_TRUE;
}

DAVEParticipant *DAVEPsService_getParticipant(const DAVEPsService *self)
{
    return self != nullptr ? self->participant : nullptr;
}

void DAVEPsService_getProperty(const DAVEPsService *self, DAVEPsServiceProperty *property)
{
    if (self != nullptr && property != nullptr) {
        *property = self->property;
    }
}

void DAVEPsService_setStatusListener(DAVEPsService *self, const DAVEPsServiceStatusListener *listener)
{
    if (self == nullptr) {
        return;
    }
    // The structure and its flag change under the lock statusListenerOf copies them under, so a
    // notification sees either the old listener or the new one, not a blend.
    std::lock_guard<std::mutex> lock(self->table);
    self->statusListener = listener != nullptr ? *listener : DAVEPsServiceStatusListener{};
    self->hasStatusListener = listener != nullptr;
}

VOXBoolean DAVEPsService_setListener(DAVEPsService *self, const DAVEPsListener *listener, uint32_t mask,
                                     ZIZOWorker * /*worker*/)
{
    if (self == nullptr) {
        return VOX_FALSE;
    }
    // The change does not wait for calls of the old listener that are still running. Before
    // freeing what the old `param` points to, call DAVEPsService_waitForListenerCalls after this.
    std::lock_guard<std::mutex> lock(self->table);
    storeListener(self, &self->listener, listener, mask);
    return VOX_TRUE;
}

void DAVEPsService_waitForListenerCalls(DAVEPsService *self)
{
    if (self != nullptr) {
        // The owner is the service's own address, the value a dispatch records when it chose the
        // service's table. Calls to listeners of groups and endpoints are not waited for as such.
        waitForListenerCalls(self, self);
    }
}

VOXBoolean DAVEPsService_lockAllGroups(DAVEPsService *self, DAVEReturnCode_t *reason, ZIZOWorker * /*worker*/)
{
    if (self == nullptr) {
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    // The mutex is recursive, so the thread that holds it can still create and destroy groups,
    // while other threads block in those calls. The same thread has to unlock it, once for each
    // lock, and must not hold `table` when it locks.
    self->allGroups.lock();
    return VOX_TRUE;
}

VOXBoolean DAVEPsService_unlockAllGroups(DAVEPsService *self, DAVEReturnCode_t *reason, ZIZOWorker * /*worker*/)
{
    if (self == nullptr) {
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    self->allGroups.unlock();
    return VOX_TRUE;
}

int32_t DAVEPsService_getUserGroupCount(DAVEPsService *self, int32_t kind)
{
    if (self == nullptr) {
        return 0;
    }
    // The kind is not checked here: whatever is not the writer-group kind is counted as reader
    // groups.
    const int32_t type =
            kind == DAVE_PS_SERVICE_ITERATOR_WRITER_GROUPS ? DAVE_PS_GROUP_TYPE_WRITER : DAVE_PS_GROUP_TYPE_READER;
    std::lock_guard<std::mutex> lock(self->table);
    return static_cast<int32_t>(std::count_if(self->groups.begin(), self->groups.end(), [type](DAVEPsGroup *group) {
        // The participant's own groups (builtin kinds, and its builtin publisher, whose kind is
        // the vendor-specific one) are not the application's.
        return group->type == type && !group->builtin && group->vendorSpecific == 0;
    }));
}

DAVEPsServiceIterator *DAVEPsService_getIterator(DAVEPsService *self, DAVEReturnCode_t *reason, int32_t kind,
                                                 ZIZOWorker * /*worker*/)
{
    // The kind is checked here because the choice of type below would otherwise treat an unknown
    // kind as reader groups.
    if (self == nullptr ||
        (kind != DAVE_PS_SERVICE_ITERATOR_WRITER_GROUPS && kind != DAVE_PS_SERVICE_ITERATOR_READER_GROUPS)) {
        DAVE_LOG_BAD_PARAMETER(self == nullptr ? "self" : "kind");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return nullptr;
    }
    const int32_t type =
            kind == DAVE_PS_SERVICE_ITERATOR_WRITER_GROUPS ? DAVE_PS_GROUP_TYPE_WRITER : DAVE_PS_GROUP_TYPE_READER;
    osapi::HeapPtr<DAVEPsServiceIterator> iterator(osapi::heapNew<DAVEPsServiceIterator>());
    if (iterator == nullptr) {
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return nullptr;
    }
    try {
        std::lock_guard<std::mutex> lock(self->table);
        // Takes the participant's own groups too, unlike DAVEPsService_getUserGroupCount. What is
        // stored are pointers, so the walk later sees the groups as they are then, not copies of
        // them.
        for (DAVEPsGroup *group : self->groups) {
            if (group->type == type) {
                iterator->items.push_back(group);
            }
        }
        // Counted last: if a push_back throws, the count is unchanged and the failing return has
        // nothing to undo. From here until the iterator is returned, destroyed groups and
        // endpoints are parked instead of freed, which keeps the pointers in the snapshot
        // readable.
        ++self->openIterators;
    } catch (const std::bad_alloc &) {
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return nullptr;
    }
    return iterator.release();
}

DAVEPsGroup *DAVEPsService_getNextGroup(DAVEPsService *self, DAVEReturnCode_t * /*reason*/,
                                        DAVEPsServiceIterator *iterator, int32_t groupType, ZIZOWorker * /*worker*/)
{
    // The same iterator type serves groups and endpoints and stores untyped pointers. The
    // `endpoints` flag is what keeps an endpoint from being cast to a group here.
    if (self == nullptr || iterator == nullptr || iterator->endpoints) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(self->table);
    while (iterator->next < iterator->items.size()) {
        auto *group = static_cast<DAVEPsGroup *>(iterator->items[iterator->next++]);
        // A group destroyed since the snapshot is still in memory, parked, so its mark can be read
        // and it is passed over. Group type 0 accepts both types. A returned group may be
        // destroyed while the caller uses it, but its memory stays until the iterator is returned.
        if (!group->dead && (groupType == 0 || group->type == groupType)) {
            return group;
        }
    }
    return nullptr;
}

void DAVEPsService_returnIterator(DAVEPsService *self, DAVEPsServiceIterator *iterator)
{
    if (self == nullptr || iterator == nullptr) {
        return;
    }
    // The iterator only refers to entities, so it can go first. Lowering the count then frees what
    // was parked meanwhile, if no other iteration is open. An iterator that is not returned keeps
    // every later destroyed entity parked and makes DAVEPsService_delete refuse.
    osapi::heapDelete(iterator);
    endIteration(self);
}

static DAVEPsServiceIterator *endpointIterator(DAVEPsService *self, int32_t type)
{
    if (self == nullptr) {
        return nullptr;
    }
    osapi::HeapPtr<DAVEPsServiceIterator> iterator(osapi::heapNew<DAVEPsServiceIterator>());
    if (iterator == nullptr) {
        return nullptr;
    }
    // Marks the items as endpoints, so that DAVEPsService_getNextGroup refuses this iterator and
    // DAVEPsService_getNextLocalEndpoint accepts it.
    iterator->endpoints = true;
    try {
        std::lock_guard<std::mutex> lock(self->table);
        // Flattens the groups into one list while `table` is held, the participant's own groups
        // included. Endpoints created after this do not show up in the walk.
        for (DAVEPsGroup *group : self->groups) {
            for (DAVEPsEndpoint *endpoint : group->endpoints) {
                if (endpoint->type == type) {
                    iterator->items.push_back(endpoint);
                }
            }
        }
        ++self->openIterators;
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    return iterator.release();
}

DAVEPsServiceIterator *DAVEPsService_getLocalReaderIterator(DAVEPsService *self, ZIZOWorker * /*worker*/)
{
    return endpointIterator(self, DAVE_PS_GROUP_TYPE_READER);
}

DAVEPsServiceIterator *DAVEPsService_getLocalWriterIterator(DAVEPsService *self, ZIZOWorker * /*worker*/)
{
    return endpointIterator(self, DAVE_PS_GROUP_TYPE_WRITER);
}

DAVEPsEndpoint *DAVEPsService_getNextLocalEndpoint(DAVEPsService *self, DAVEPsServiceIterator *iterator,
                                                   ZIZOWorker * /*worker*/)
{
    if (self == nullptr || iterator == nullptr || !iterator->endpoints) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(self->table);
    while (iterator->next < iterator->items.size()) {
        auto *endpoint = static_cast<DAVEPsEndpoint *>(iterator->items[iterator->next++]);
        // The endpoint may have been destroyed since the snapshot; the open iteration keeps it in
        // memory, so the test is valid and the walk moves on to the next.
        if (!endpoint->dead) {
            return endpoint;
        }
    }
    return nullptr;
}

int32_t DAVEPsService_getLocalEndpointCount(DAVEPsService *self, int32_t groupType)
{
    if (self == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(self->table);
    int32_t count = 0;
    for (DAVEPsGroup *group : self->groups) {
        for (DAVEPsEndpoint *endpoint : group->endpoints) {
            // Endpoints of the participant's own groups are counted too, so the result can exceed
            // what the table limits in DAVEParticipant_createLocalEndpoint are compared with. Type
            // 0 counts writers and readers together.
            count += (groupType == 0 || endpoint->type == groupType) ? 1 : 0;
        }
    }
    return count;
}

namespace {

/* The listener a status event goes to: the slot of the first table, the endpoint's, its group's
 * or the service's, whose mask holds the status bit (a NULL slot when that table has none). */
struct ListenerChoice {
    DAVEPsListenerFunction slot = nullptr;
    void *param = nullptr;
    const void *owner = nullptr;
};

inline bool chooseFrom(const dave::ListenerTable &table, const void *owner, int32_t event, uint32_t statusBit,
                       ListenerChoice *choice)
{
    // The mask alone decides whether a table takes the event. A table whose mask has the bit but
    // whose slot is NULL ends the search, and nobody is called: this is how an endpoint can keep a
    // status from its group's and the service's listeners.
    if ((table.mask.load(std::memory_order_acquire) & statusBit) == 0) {
        return false;
    }
    choice->slot = table.slots[event].load(std::memory_order_acquire);
    choice->param = table.param.load(std::memory_order_acquire);
    choice->owner = owner;
    return true;
}

/* One read of the listener for the event: true when it is one consistent state of the tables
 * (none changing during the read, see ListenerTable), with the version it was read at. */
[[gnu::always_inline]] inline bool tryReadListener(const DAVEPsService *self, DAVEPsGroup *group,
                                                   DAVEPsEndpoint *endpoint, int32_t event, uint32_t statusBit,
                                                   ListenerChoice *choice, uint64_t *version)
{
    /* Sequentially consistent so that, read after a claimed call slot, it pairs with the
     * change's last version store (see storeListener). */
    *version = self->listenerVersion.load();
    // Odd means the stores of a change are under way, so reading the tables now would be wasted
    // work.
    if ((*version & 1U) != 0) {
        return false;
    }
    *choice = ListenerChoice{};
    /* The participant's own vendor groups (the builtin publisher and the meta subscriber, which
     * hold its service-request channel and other internal endpoints) stop at their own listener:
     * the application's participant listener hears only what the application made or asked for. */
    const bool internalGroup = group != nullptr && (group->kind == DAVE_OBJECT_KIND_READER_GROUP_VENDOR ||
                                                    group->kind == DAVE_OBJECT_KIND_WRITER_GROUP_VENDOR);
    // The search goes outwards and stops at the first table whose mask has the bit. With an
    // endpoint mask of 0x4, no group listener and a service mask of 0x6, status 0x4 goes to the
    // endpoint's listener and status 0x2 to the service's.
    if (!(endpoint != nullptr && chooseFrom(endpoint->listener, endpoint, event, statusBit, choice)) &&
        !(group != nullptr && chooseFrom(group->listener, group, event, statusBit, choice)) && !internalGroup) {
        chooseFrom(self->listener, self, event, statusBit, choice);
    }
    /* Had a load above read a change's store (acquire, pairing with its release), this load
     * sees that change's odd version or a later one. */
    return self->listenerVersion.load(std::memory_order_relaxed) == *version;
}

/* Reads the listener for the event until the read is consistent; returns its version. */
[[gnu::noinline]] uint64_t readListener(const DAVEPsService *self, DAVEPsGroup *group, DAVEPsEndpoint *endpoint,
                                        int32_t event, uint32_t statusBit, ListenerChoice *choice)
{
    uint64_t version = 0;
    // A changing thread holds `table` for the whole change, so this loop ends once its stores are
    // done. When a dispatch calls it under `table`, no change can be in progress and the first try
    // succeeds.
    while (!tryReadListener(self, group, endpoint, event, statusBit, choice, &version)) {
        std::this_thread::yield();  // a listener change is being written (a few dozen stores)
    }
    return version;
}

/* Claims a free call slot (its owner still to be found), or NULL when every slot is taken. The
 * claim is sequentially consistent: see readListener and waitForListenerCalls. */
DAVEPsService::ListenerCall *claimListenerCall(DAVEPsService *self)
{
    for (DAVEPsService::ListenerCall &call : self->listenerCallSlots) {
        const void *expected = nullptr;
        // The plain load passes over taken slots without a locked operation. The exchange then
        // decides, since another thread may claim the slot after the load. `expected` is set anew
        // for each slot because a failed exchange overwrites it with the value it found.
        if (call.owner.load(std::memory_order_relaxed) == nullptr &&
            call.owner.compare_exchange_strong(expected, kPendingListenerOwner)) {
            return &call;
        }
    }
    return nullptr;
}

/* Gives a call slot back, without `table`; a waiting listener change is woken under it (or
 * finds the slot free when it looks again, see waitForListenerCalls). */
void releaseListenerCall(DAVEPsService *self, DAVEPsService::ListenerCall *call)
{
    /* The generation moves before the owner is cleared: a waiter that sees either knows the
     * call it saw is over. Both release, so that what the call did happens before the waiter
     * goes on (plain stores on most processors). */
    call->generation.store(call->generation.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    call->owner.store(nullptr, std::memory_order_release);
    // With nobody waiting, the end of a call does not touch the mutex, which keeps dispatches from
    // queueing up behind one another.
    if (self->listenerCallWaiters.load(std::memory_order_relaxed) != 0) {
        std::lock_guard<std::mutex> lock(self->table);
        self->listenerCallEnded.notify_all();
    }
}

VOXBoolean dispatchStatus(DAVEPsService *self, DAVEPsGroup *group, DAVEPsEndpoint *endpoint, int32_t event,
                          uint32_t statusBit, void *eventData, DAVEPsStatusTakeFunction take, void *param,
                          ZIZOWorker *worker);

}  // namespace

VOXBoolean DAVEPsService_dispatchStatus(DAVEPsService *self, DAVEPsGroup *group, DAVEPsEndpoint *endpoint,
                                        int32_t event, uint32_t statusBit, const void *eventData, ZIZOWorker *worker)
{
    // Without a take function the dispatch hands the record to the listener as it came; the cast
    // only makes it fit the signature shared with the taken variant.
    return dispatchStatus(self, group, endpoint, event, statusBit, const_cast<void *>(eventData), nullptr, nullptr,
                          worker);
}

VOXBoolean DAVEPsService_dispatchStatusTaken(DAVEPsService *self, DAVEPsEndpoint *endpoint, int32_t event,
                                             uint32_t statusBit, void *eventData, DAVEPsStatusTakeFunction take,
                                             void *param, ZIZOWorker *worker)
{
    // The endpoint is required because it also supplies the group: dispatchStatus fills in the
    // NULL group from it.
    if (endpoint == nullptr) {
        return VOX_FALSE;
    }
    return dispatchStatus(self, nullptr, endpoint, event, statusBit, eventData, take, param, worker);
}

namespace {

VOXBoolean dispatchStatus(DAVEPsService *self, DAVEPsGroup *group, DAVEPsEndpoint *endpoint, int32_t event,
                          uint32_t statusBit, void *eventData, DAVEPsStatusTakeFunction take, void *takeParam,
                          ZIZOWorker *worker)
{
    // The event number indexes the listener's slots, so it must be in range before anything is
    // read. A refused event raises no status bit either.
    if (self == nullptr || event < 0 || event >= DAVE_PS_LISTENER_SLOT_COUNT) {
        return VOX_FALSE;
    }
    if (endpoint != nullptr) {
        // The endpoint's own group replaces whatever the caller passed, so the listener search
        // cannot mix an endpoint with a foreign group.
        group = endpoint->group;
        // The bit is raised and the condition refreshed before any listener is looked for. A
        // status nobody listens to, or one that comes after shutdown, can thus still be polled or
        // waited on.
        endpoint->statusChanges.raise(statusBit);
        DAVEPsEndpoint_refreshStatusCondition(endpoint, worker);
        /* A monitoring library, when one is enabled, sees every status change of the endpoint. */
        if (DAVEMonitoring_g_pushEventMetricToDdsFunction.load(std::memory_order_relaxed) != nullptr) {
            DAVEMonitoring_pushEndpointStatus(endpoint, event, eventData);
        }
    } else if (group != nullptr) {
        group->statusChanges.raise(statusBit);
        DAVEPsGroup_refreshStatusCondition(group, worker);
    }
    if (self->shutDown.load()) {
        return VOX_FALSE;
    }
    /* No listener of the service, its groups or its endpoints has ever taken this status. */
    if ((self->listenedStatuses.load(std::memory_order_acquire) & statusBit) == 0) {
        return VOX_FALSE;
    }
    // The listener is told who raised the event, not whose listener it is: a service listener gets
    // the endpoint, or the group when there is no endpoint. With neither, it gets NULL.
    void *entity = endpoint != nullptr ? static_cast<void *>(endpoint) : static_cast<void *>(group);
    ListenerChoice choice;
    uint64_t version = 0;
    if (!tryReadListener(self, group, endpoint, event, statusBit, &choice, &version)) {
        version = readListener(self, group, endpoint, event, statusBit, &choice);
    }
    // Ends before a call slot is claimed, so events without a listener do not use slots up. A
    // listener found here is provisional until the version is compared after the claim.
    if (choice.slot == nullptr) {
        return VOX_FALSE;
    }
    uint64_t callNumber = 0;
    DAVEPsService::ListenerCall *callSlot = claimListenerCall(self);
    if (callSlot != nullptr) {
        /* Read again when a listener changed since the read above: a change that waits for the
         * calls sees this slot, or this call sees the change (see storeListener). */
        if (self->listenerVersion.load() != version) {
            readListener(self, group, endpoint, event, statusBit, &choice);
            // The second read can find the listener gone. Say version 6 was read, and the listener
            // was then cleared, making it 8, before the slot was claimed: the read at 8 gives no
            // function and nothing is called. The slot has to be given back on this path, or it
            // would stay taken and hold up later waits.
            if (choice.slot == nullptr) {
                releaseListenerCall(self, callSlot);
                return VOX_FALSE;
            }
        }
        /* Release (a plain store on most processors): a waiter that reads this owner also reads
         * the slot's generation as it was when the call claimed it, or a later one. */
        callSlot->owner.store(choice.owner, std::memory_order_release);
    } else {
        std::lock_guard<std::mutex> lock(self->table);
        /* Every slot is taken: the call is numbered and recorded under `table`, where the
         * listener tables do not change. */
        readListener(self, group, endpoint, event, statusBit, &choice);
        if (choice.slot == nullptr) {
            return VOX_FALSE;
        }
        // The number is taken under `table`, the lock a waiter holds when it notes how many calls
        // have begun, so each recorded call is clearly before or after a given wait.
        callNumber = self->listenerCallsBegun++;
        try {
            self->listenersInCall.emplace_back(choice.owner, callNumber);
        } catch (const std::bad_alloc &) {
            choice.owner = nullptr;  // called untracked rather than not at all
        }
    }
    const void *owner = choice.owner;
    DAVEPsListenerFunction slot = choice.slot;
    void *param = choice.param;
    if (take != nullptr) {
        // Runs once it is certain that a listener will be called, and just before it, with `table`
        // released. On the returns above it has not run, and VOX_FALSE tells the caller that the
        // status was not taken.
        take(takeParam, eventData);
    }
    /* The depth's address is looked up once (a TLS descriptor call): the empty asm hides where
     * the pointer came from, so that the compiler keeps it across the call instead of looking
     * the address up again. */
    int *depth = &t_listenerCallDepth;
    asm("" : "+r"(depth));
    // A counter rather than a flag, because a listener may raise an event that calls another
    // listener on the same thread. While it is above 0, listener waits made by this thread return
    // at once instead of waiting for a call that cannot end before them.
    ++*depth;
    slot(param, entity, eventData, worker);
    --*depth;
    if (callSlot != nullptr) {
        // The call is handed back the way it was recorded: through its slot, or through the list
        // when every slot was taken. A call that could be recorded in neither has no owner and
        // skips both.
        releaseListenerCall(self, callSlot);
    } else if (owner != nullptr) {
        std::lock_guard<std::mutex> lock(self->table);
        auto &calls = self->listenersInCall;
        // Looked up by owner and number together, because one owner can have several calls running
        // in different threads. Each recorded call removes its own entry, so the search finds it.
        calls.erase(std::find(calls.begin(), calls.end(), std::make_pair(owner, callNumber)));
        if (self->listenerCallWaiters.load() != 0) {
            self->listenerCallEnded.notify_all();
        }
    }
    // True tells that a listener was called; what the listener did with the event is not reported.
    return VOX_TRUE;
}

}  // namespace

/* ---- Remote endpoints -------------------------------------------------------------------------- */

static VOXBoolean beginRemote(DAVEPsService *self, bool writers, DAVERemoteEndpointIterator **iterator, int32_t *count)
{
    if (self == nullptr || iterator == nullptr) {
        DAVE_LOG_BAD_PARAMETER(self == nullptr ? "self" : "iterator");
        return VOX_FALSE;
    }
    // The remote endpoints are copied into the iterator, so the walk needs neither `table` nor an
    // iteration count, and endpoints discovered or lost later do not change it. The caller's
    // iterator and count are written only on success.
    osapi::HeapPtr<DAVERemoteEndpointIterator> snapshot(osapi::heapNew<DAVERemoteEndpointIterator>());
    /* Each with the unicast locators it is reached at (its participant's when it announced none). */
    if (snapshot == nullptr || !dave::remoteEndpoints(self->participant, writers, &snapshot->items, true)) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_CREATION_FAILURE_s, "remote endpoint snapshot");
        return VOX_FALSE;
    }
    if (count != nullptr) {
        *count = static_cast<int32_t>(snapshot->items.size());
    }
    *iterator = snapshot.release();
    return VOX_TRUE;
}

static void copyName(const std::string &name, char *out)
{
    // Names that do not fit are cut, with one place kept for the terminator. If the capacity were
    // 8, "Temperature" would be stored as "Tempera".
    const std::size_t length = std::min<std::size_t>(name.size(), DAVE_REMOTE_ENDPOINT_NAME_CAPACITY - 1);
    std::memcpy(out, name.data(), length);
    out[length] = '\0';
}

static VOXBoolean nextRemote(DAVERemoteEndpointIterator *iterator, DAVERemoteEndpointInfo *remote)
{
    // The end of the snapshot and a NULL argument both give VOX_FALSE, so the usual loop ends on
    // either. The position advances with each record, and an iterator serves one pass.
    if (iterator == nullptr || remote == nullptr || iterator->next >= iterator->items.size()) {
        return VOX_FALSE;
    }
    const disc::EndpointData &data = iterator->items[iterator->next++];
    // Cleared first, so bytes behind the copied names and fields not set below read as zero and
    // nothing of the previous record remains when the caller reuses the structure.
    std::memset(remote, 0, sizeof(*remote));
    remote->guid = dave::toDave(data.guid);
    remote->participantGuid = dave::toDave(data.participantGuid);
    copyName(data.topicName, remote->topicName);
    copyName(data.typeName, remote->typeName);
    remote->reliabilityKind = static_cast<int32_t>(data.qos.reliability);
    remote->durabilityKind = static_cast<int32_t>(data.qos.durability);
    dave::toDave(data.unicast, &remote->unicastLocators);
    return VOX_TRUE;
}

VOXBoolean DAVEPsService_beginGetRemoteWriters(DAVEPsService *self, DAVERemoteEndpointIterator **iterator,
                                               int32_t *count, ZIZOWorker * /*worker*/)
{
    return beginRemote(self, true, iterator, count);
}

VOXBoolean DAVEPsService_getNextRemoteWriter(DAVEPsService * /*self*/, void * /*unused*/, int32_t /*selector*/,
                                             DAVERemoteEndpointIterator *iterator, DAVERemoteEndpointInfo *remote,
                                             ZIZOWorker * /*worker*/)
{
    return nextRemote(iterator, remote);
}

VOXBoolean DAVEPsService_endGetRemoteWriters(DAVEPsService * /*self*/, DAVERemoteEndpointIterator *iterator,
                                             ZIZOWorker * /*worker*/)
{
    // The snapshot belongs to the iterator alone, so nothing of the service has to be unlocked,
    // counted down or freed with it.
    osapi::heapDelete(iterator);
    return VOX_TRUE;
}

VOXBoolean DAVEPsService_beginGetRemoteReaders(DAVEPsService *self, DAVERemoteEndpointIterator **iterator,
                                               int32_t *count, ZIZOWorker * /*worker*/)
{
    return beginRemote(self, false, iterator, count);
}

VOXBoolean DAVEPsService_getNextRemoteReader(DAVEPsService * /*self*/, void * /*unused*/, int32_t /*selector*/,
                                             DAVERemoteEndpointIterator *iterator, DAVERemoteEndpointInfo *remote,
                                             ZIZOWorker * /*worker*/)
{
    return nextRemote(iterator, remote);
}

VOXBoolean DAVEPsService_endGetRemoteReaders(DAVEPsService * /*self*/, DAVERemoteEndpointIterator *iterator,
                                             ZIZOWorker * /*worker*/)
{
    osapi::heapDelete(iterator);
    return VOX_TRUE;
}

/* ---- Groups ------------------------------------------------------------------------------------ */

void DAVEPsGroupProperty_initialize(DAVEPsGroupProperty *self)
{
    if (self == nullptr) {
        return;
    }
    std::memset(self, 0, sizeof(*self));
    // A length of -1 stands for no partition given, which copyGroupProperty keeps apart from
    // length 0, an empty partition string. Zeroed memory alone would mean neither clearly.
    self->partition.length = -1;
    self->autoenableCreatedEntities = 1;
}

static bool orderedAcrossInstances(const DAVEPresentationQosPolicy &presentation)
{
    // Both conditions are needed: ordered access with scope 0 gives false, and so does scope 1
    // without ordered access. The result is kept in an atomic of the group, so it can be read
    // without `table`.
    return presentation.orderedAccess != 0 && presentation.accessScope >= 1;
}

static bool copyGroupProperty(DAVEPsGroup *group, const DAVEPsGroupProperty &property)
{
    // A failed allocation can leave the group partly filled. Call it on a group nobody else sees
    // yet: the one being created, or the scratch group in DAVEPsGroup_setProperty.
    try {
        group->presentation = property.presentation;
        group->orderedAcrossInstances.store(orderedAcrossInstances(property.presentation));
        group->hasPartition = property.partition.length >= 0 && property.partition.buffer != nullptr;
        // The text ends at the first NUL or at the given length, whichever comes first, so the
        // buffer need not be terminated: length 4 over "ab", NUL, "c" gives "ab".
        group->partition = group->hasPartition
                                   ? std::string(property.partition.buffer,
                                                 strnlen(property.partition.buffer,
                                                         static_cast<std::size_t>(property.partition.length)))
                                   : std::string();
        // With a NULL buffer both ends of the range are NULL, which gives empty group data and
        // avoids adding a length to a null pointer.
        group->groupData.assign(property.groupData.buffer,
                                property.groupData.buffer != nullptr
                                        ? property.groupData.buffer + property.groupData.length
                                        : property.groupData.buffer);
        group->autoenable = property.autoenableCreatedEntities;
        group->vendorSpecific = property.vendorSpecific;
        // A missing name is kept as an empty string, so later readers of the property get a valid
        // pointer but cannot tell "not given" from "empty".
        group->entityName = property.entityName != nullptr ? property.entityName : "";
        group->roleName = property.roleName != nullptr ? property.roleName : "";
        group->asynchronousPublisher = property.asynchronousPublisher;
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

DAVEPsGroup *DAVEParticipant_createGroup(DAVEParticipant *self, const DAVEGuid *identity, int32_t *needEnable,
                                         int32_t kind, const DAVEPsGroupProperty *property,
                                         const DAVEPsListener *listener, uint32_t mask, ZIZOExclusiveArea *ea,
                                         ZIZOWorker *worker)
{
    if (self == nullptr || property == nullptr || worker == nullptr || (!isWriterKind(kind) && !isReaderKind(kind))) {
        DAVE_LOG_BAD_PARAMETER(self == nullptr ? "self" : property == nullptr ? "property" : worker == nullptr ? "worker" : "kind");
        return nullptr;
    }
    DAVEPsService *service = DAVEParticipant_getService(self);
    if (service == nullptr || service->shutDown.load()) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_PRECONDITION_FAILURE_s,
                         "participant has no publish/subscribe service");
        return nullptr;
    }
    // Everything that can be prepared without other threads noticing, the copies, the listener and
    // the user object, is done on the unlisted group. The locks are then held only for the limit
    // check, the GUID and the listing.
    osapi::HeapPtr<DAVEPsGroup> group(osapi::heapNew<DAVEPsGroup>());
    if (group == nullptr || !copyGroupProperty(group.get(), *property)) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_CREATION_FAILURE_s, "group");
        return nullptr;
    }
    group->service = service;
    group->kind = kind;
    group->type = isWriterKind(kind) ? DAVE_PS_GROUP_TYPE_WRITER : DAVE_PS_GROUP_TYPE_READER;
    // The vendor writer kind is not among these. Code that wants the application's groups alone
    // therefore has to test more than `builtin`: isParticipantOwnKind in the limits,
    // vendorSpecific in DAVEPsService_getUserGroupCount.
    group->builtin = kind == DAVE_OBJECT_KIND_WRITER_GROUP_BUILTIN || kind == DAVE_OBJECT_KIND_READER_GROUP_BUILTIN ||
                     kind == DAVE_OBJECT_KIND_READER_GROUP_BUILTIN_SUBSCRIBER ||
                     kind == DAVE_OBJECT_KIND_READER_GROUP_VENDOR;
    group->ea = ea;
    initListener(service, &group->listener, listener, mask);
    const DAVEParticipantServiceProperty &limits = service->property.limits;
    const bool writer = group->type == DAVE_PS_GROUP_TYPE_WRITER;
    // The area is given its owner's address, which is how DAVEPsGroup_fromUserObject finds the way
    // back. It is allocated before the group is listed, so a group found in the table has its user
    // object.
    if (!group->userObject.allocate(group.get(),
                                    writer ? limits.writerGroupUserObjectSize : limits.readerGroupUserObjectSize,
                                    writer ? limits.writerGroupUserObjectAlignment
                                           : limits.readerGroupUserObjectAlignment)) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_CREATION_FAILURE_s, "group user object");
        return nullptr;
    }
    // Taken before `table`, in the same order as in DAVEParticipant_destroyGroup. A thread inside
    // DAVEPsService_lockAllGroups thus keeps the set of groups fixed without blocking calls that
    // need `table` only.
    std::lock_guard<std::recursive_mutex> all(service->allGroups);
    try {
        std::lock_guard<std::mutex> lock(service->table);
        const int32_t maximal = writer ? limits.publisherTable.maximal : limits.subscriberTable.maximal;
        // With a limit of 2 and two publisher groups of the application, a third is refused, while
        // subscriber groups and the participant's own kinds do not count. A limit of 0 admits
        // none, and a negative one means no limit.
        if (maximal >= 0 && !isParticipantOwnKind(kind) &&
            static_cast<int32_t>(std::count_if(service->groups.begin(), service->groups.end(), [&](DAVEPsGroup *g) {
                return g->type == group->type && !isParticipantOwnKind(g->kind);
            })) >= maximal) {
            VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_CREATION_FAILURE_s,
                             "group (table full)");
            return nullptr;
        }
        // A caller with a fixed identity supplies the whole GUID, and no key is used up. Otherwise
        // the key comes from a counter guarded by `table`, so two threads cannot draw the same
        // one.
        group->guid = identity != nullptr ? *identity
                                          : entityGuid(self, service->nextGroupKey++, static_cast<uint32_t>(kind));
        // The last step that can fail. If it throws, the group is not listed and the smart pointer
        // frees it. A failing return added after this line would free a group the table still
        // points to.
        service->groups.push_back(group.get());
    } catch (const std::bad_alloc &) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_CREATION_FAILURE_s, "group");
        return nullptr;
    }
    // Only a hint: the group comes back disabled, and enabling it is left to the caller.
    if (needEnable != nullptr) {
        *needEnable = dave::participantAutoenables(self) ? 1 : 0;
    }
    return group.release();
}

VOXBoolean DAVEParticipant_destroyGroup(DAVEParticipant *self, DAVEReturnCode_t *reason, DAVEPsGroup *group,
                                        ZIZOWorker *worker)
{
    if (self == nullptr || group == nullptr || worker == nullptr) {
        DAVE_LOG_BAD_PARAMETER(self == nullptr ? "self" : group == nullptr ? "group" : "worker");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    DAVEPsService *service = group->service;
    if (service == nullptr || service->participant != self) {
        DAVE_LOG_BAD_PARAMETER("group of another participant");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    {
        std::lock_guard<std::recursive_mutex> all(service->allGroups);
        {
            std::lock_guard<std::mutex> lock(service->table);
            // A group that is already destroyed but still parked for an open iteration is no
            // longer listed and is refused here, so its hook and its release run once.
            auto found = std::find(service->groups.begin(), service->groups.end(), group);
            if (found == service->groups.end()) {
                DAVE_LOG_BAD_PARAMETER("group already destroyed");
                setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
                return VOX_FALSE;
            }
            // The endpoints point at the group, so they must be destroyed first, one by one or
            // with DAVEPsGroup_destroyAllEndpoints.
            if (!group->endpoints.empty()) {
                VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_PRECONDITION_FAILURE_s,
                                 "group has outstanding endpoints");
                setReason(reason, DAVE_RETCODE_PRECONDITION_NOT_MET);
                return VOX_FALSE;
            }
            service->groups.erase(found);
            // Set under `table`, the lock under which DAVEParticipant_createLocalEndpoint tests
            // it, so no endpoint can join after the check for endpoints above. Open iterations
            // skip the group from now on.
            group->dead = true;
        }
        dave::forgetWriterGroup(group);
    }
    /* Its writers are gone, and each waited for the sends it had handed the group's threads and
     * took its batch and topic-query events off them. */
    std::unique_ptr<vox::event::EventThread> asyncThreads[3];
    {
        std::lock_guard<std::mutex> lock(group->asyncThreadMutex);
        for (std::size_t i = 0; i < 3; ++i) {
            asyncThreads[i] = std::move(group->asyncThreads[i]);
            // Set even for a thread that was never made: publisherThread then returns NULL instead
            // of starting one for a group that is going away. The threads are moved out here and
            // ended after the mutex is released, so a caller of publisherThread is not held up
            // meanwhile.
            group->asyncThreadGone[i] = true;
        }
    }
    for (auto &thread : asyncThreads) {
        thread.reset();
    }
    /* The finalize hook runs outside allGroups: it may enter the participant's areas, which group
     * creation holds while it takes allGroups. The group is out of the table already. */
    const DAVEServiceEntityFinalizeHooks &hooks = service->property.finalizeHooks;
    const DAVEFinalizeHook &hook = group->type == DAVE_PS_GROUP_TYPE_WRITER ? hooks.writerGroup : hooks.readerGroup;
    if (!finalizeAndRelease(service, group, group, hook, service->retiredGroups, &dave::freeGroup)) {
        // Logged but not returned as a failure: the group has left the table and its hook has run,
        // so the destroy can be neither undone nor repeated.
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_DESTRUCTION_FAILURE_s, "group");
    }
    return VOX_TRUE;
}

void *DAVEPsGroup_getUserObject(const DAVEPsGroup *self)
{
    return self != nullptr ? self->userObject.get() : nullptr;
}

DAVEPsGroup *DAVEPsGroup_fromUserObject(const void *userObject)
{
    // The area yields an untyped owner, and the cast trusts the caller. Pass only a pointer
    // obtained from DAVEPsGroup_getUserObject, not the user object of an endpoint.
    return static_cast<DAVEPsGroup *>(dave::UserObjectArea::ownerOf(userObject));
}

int32_t DAVEPsGroup_getKind(const DAVEPsGroup *self)
{
    return self != nullptr ? self->kind : 0;
}

int32_t DAVEPsGroup_getType(const DAVEPsGroup *self)
{
    return self != nullptr ? self->type : 0;
}

VOXBoolean DAVEPsGroup_isEnabled(const DAVEPsGroup *self)
{
    return self != nullptr && self->enabled.load() ? VOX_TRUE : VOX_FALSE;
}

void DAVEPsGroup_getGuid(const DAVEPsGroup *self, DAVEGuid *guid)
{
    // The GUID is set before creation hands the group out, and nothing here changes it afterwards,
    // so it is copied without `table`.
    if (self != nullptr && guid != nullptr) {
        *guid = self->guid;
    }
}

void DAVEPsGroup_getInstanceHandle(const DAVEPsGroup *self, DAVEInstanceHandle *handle)
{
    if (self != nullptr && handle != nullptr) {
        guidToHandle(self->guid, handle);
    }
}

DAVEPsService *DAVEPsGroup_getService(const DAVEPsGroup *self)
{
    return self != nullptr ? self->service : nullptr;
}

ZIZOExclusiveArea *DAVEPsGroup_getEa(const DAVEPsGroup *self)
{
    return self != nullptr ? self->ea : nullptr;
}

VOXBoolean DAVEPsGroup_enable(DAVEPsGroup *self, DAVEReturnCode_t *reason, ZIZOWorker *worker)
{
    return DAVEPsGroup_enableFiltered(self, reason, nullptr, nullptr, worker);
}

VOXBoolean DAVEPsGroup_enableFiltered(DAVEPsGroup *self, DAVEReturnCode_t *reason, DAVEPsGroupEndpointFilter filter,
                                      void *filterArg, ZIZOWorker *worker)
{
    if (self == nullptr || worker == nullptr) {
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    // Enabling goes from the outside in: the participant, then the group, then its endpoints. Each
    // level refuses while the one around it is not enabled.
    if (!dave::participantIsEnabled(self->service->participant)) {
        setReason(reason, DAVE_RETCODE_NOT_ENABLED);
        return VOX_FALSE;
    }
    // Stored before the walk, because DAVEPsEndpoint_enable refuses an endpoint whose group is not
    // enabled. It stays set even if some endpoint fails below.
    self->enabled.store(true);
    // Without automatic enabling the group alone is enabled, and the caller enables each endpoint
    // itself.
    if (self->autoenable == 0) {
        return VOX_TRUE;
    }
    DAVEPsGroupIterator *iterator = nullptr;
    if (!DAVEPsGroup_beginGetEndpoints(self, &iterator, nullptr, worker)) {
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return VOX_FALSE;
    }
    bool ok = true;
    while (DAVEPsEndpoint *endpoint = DAVEPsGroup_getNextEndpoint(self, reason, iterator, worker)) {
        if (filter == nullptr || filter(endpoint, filterArg)) {
            // The call stands to the left of && so that it is made even after a failure: if the
            // second of three endpoints fails, the third is still enabled and the result is false.
            ok = DAVEPsEndpoint_enable(endpoint, reason, worker) && ok;
        }
    }
    DAVEPsGroup_endGetEndpoints(self, iterator, worker);
    return ok ? VOX_TRUE : VOX_FALSE;
}

VOXBoolean DAVEPsGroup_getProperty(const DAVEPsGroup *self, DAVEPsGroupProperty *property, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || property == nullptr) {
        return VOX_FALSE;
    }
    {
        // The thread settings have a mutex of their own, the one publisherThread reads them under.
        // It is released before `table` is taken, so the two are not nested here.
        std::lock_guard<std::mutex> threads(self->asyncThreadMutex);
        property->asynchronousPublisher = self->asynchronousPublisher;
    }
    std::lock_guard<std::mutex> lock(self->service->table);
    property->presentation = self->presentation;
    // The maximum includes the terminator and the length does not: partition "A,B" gives 4 and 3.
    // A group without a partition gives maximum 1, length -1 and a NULL buffer.
    property->partition.maximum = static_cast<int32_t>(self->partition.size() + 1);
    property->partition.length = self->hasPartition ? static_cast<int32_t>(self->partition.size()) : -1;
    // This and the other pointers below lead into the group's own storage. The caller must not
    // write to or free them, and they hold only until the group's property is set again or the
    // group is destroyed. DAVEPsGroup_copyProperty fills the caller's buffers instead.
    property->partition.buffer = self->hasPartition ? const_cast<char *>(self->partition.c_str()) : nullptr;
    property->groupData.maximum = static_cast<uint32_t>(self->groupData.size());
    property->groupData.length = static_cast<uint32_t>(self->groupData.size());
    property->groupData.buffer = self->groupData.empty() ? nullptr : const_cast<uint8_t *>(self->groupData.data());
    property->autoenableCreatedEntities = self->autoenable;
    property->vendorSpecific = self->vendorSpecific;
    property->entityName = self->entityName.c_str();
    property->roleName = self->roleName.c_str();
    return VOX_TRUE;
}

VOXBoolean DAVEPsGroup_copyProperty(const DAVEPsGroup *self, DAVEPsGroupProperty *property, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || property == nullptr || property->partition.buffer == nullptr ||
        property->partition.maximum <= 0 || property->entityNameBuffer == nullptr ||
        property->roleNameBuffer == nullptr || property->nameBufferMaximum <= 0) {
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(self->service->table);
    // All sizes are checked before the first write, so a refusal leaves the caller's structure as
    // it was. Partition "A,B" needs a buffer of at least 4 bytes. Names are not checked here,
    // since they are cut to fit.
    if (static_cast<std::size_t>(property->partition.maximum) < self->partition.size() + 1 ||
        (!self->groupData.empty() &&
         (property->groupData.buffer == nullptr || property->groupData.maximum < self->groupData.size()))) {
        return VOX_FALSE;
    }
    property->presentation = self->presentation;
    // Copied with its terminator. A group without a partition stores an empty string, so the
    // buffer then holds "" and the length of -1 tells it from an empty partition.
    std::memcpy(property->partition.buffer, self->partition.c_str(), self->partition.size() + 1);
    property->partition.length = self->hasPartition ? static_cast<int32_t>(self->partition.size()) : -1;
    if (!self->groupData.empty()) {
        std::memcpy(property->groupData.buffer, self->groupData.data(), self->groupData.size());
    }
    property->groupData.length = static_cast<uint32_t>(self->groupData.size());
    property->autoenableCreatedEntities = self->autoenable;
    property->vendorSpecific = self->vendorSpecific;
    const auto name = [property](char *buffer, const std::string &text) -> const char * {
        // One byte is kept for the terminator: with a maximum of 8, a longer name is cut to 7
        // characters. The maximum was checked to be above 0, so the subtraction cannot go
        // negative.
        const std::size_t n = std::min(text.size(), static_cast<std::size_t>(property->nameBufferMaximum - 1));
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
        return buffer;
    };
    property->entityName = name(property->entityNameBuffer, self->entityName);
    property->roleName = name(property->roleNameBuffer, self->roleName);
    return VOX_TRUE;
}

/* Announces one local endpoint anew: the writer with its worker, the reader. */
static void announceEndpoint(DAVEPsEndpoint *endpoint, ZIZOWorker *worker)
{
    // An endpoint to which neither a writer nor a reader belongs announces nothing.
    if (DAVEPsWriter *writer = DAVEPsWriter_fromEndpoint(endpoint)) {
        vox::dave::announceWriterChanges(writer, worker);
    } else if (DAVEPsReader *reader = DAVEPsReader_fromEndpoint(endpoint)) {
        vox::dave::announceReaderChanges(reader);
    }
}

/* Each enabled writer and reader of the group announces what it announces of its group anew. */
static void announceGroupEndpoints(DAVEPsGroup *group, ZIZOWorker *worker)
{
    // Walks a snapshot, so `table` is free while each endpoint announces itself. Code that fetches
    // the group's data on the way, as groupDataOf does, takes that mutex, which is not recursive.
    DAVEPsGroupIterator *iterator = nullptr;
    if (!DAVEPsGroup_beginGetEndpoints(group, &iterator, nullptr, worker)) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_GET_FAILURE_s, "group endpoints to announce");
        return;
    }
    while (DAVEPsEndpoint *endpoint = DAVEPsGroup_getNextEndpoint(group, nullptr, iterator, worker)) {
        announceEndpoint(endpoint, worker);
    }
    DAVEPsGroup_endGetEndpoints(group, iterator, worker);
}

VOXBoolean DAVEPsGroup_setProperty(DAVEPsGroup *self, DAVEReturnCode_t *reason, const DAVEPsGroupProperty *property,
                                   ZIZOWorker *worker)
{
    if (self == nullptr || property == nullptr) {
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    std::unique_lock<std::mutex> lock(self->service->table);
    // Presentation may change only before the group is enabled. The policy is compared byte by
    // byte, so a caller changing something else should start from the property it read and leave
    // this part alone.
    if (self->enabled.load() && std::memcmp(&self->presentation, &property->presentation, sizeof(self->presentation)) != 0) {
        setReason(reason, DAVE_RETCODE_IMMUTABLE_POLICY);
        return VOX_FALSE;
    }
    // The new values are first built in a temporary group. Everything that can run out of memory
    // happens there, so a failure leaves the real group unchanged.
    DAVEPsGroup scratch;
    if (!copyGroupProperty(&scratch, *property)) {
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return VOX_FALSE;
    }
    // Its writers and readers announce the partition and group data: new ones are announced again.
    const bool reannounce = self->enabled.load() && (self->hasPartition != scratch.hasPartition ||
                                                        self->partition != scratch.partition ||
                                                        self->groupData != scratch.groupData);
    // The comparison above must come before these lines, which overwrite the old values. Strings
    // and data are swapped, not copied, so no step from here on can fail halfway; the old contents
    // go away with the temporary group.
    self->presentation = scratch.presentation;
    self->orderedAcrossInstances.store(orderedAcrossInstances(scratch.presentation));
    self->hasPartition = scratch.hasPartition;
    self->partition.swap(scratch.partition);
    self->groupData.swap(scratch.groupData);
    self->autoenable = scratch.autoenable;
    self->vendorSpecific = scratch.vendorSpecific;
    self->entityName.swap(scratch.entityName);
    self->roleName.swap(scratch.roleName);
    // Released before the announcements, which take `table` again to list the endpoints and would
    // otherwise deadlock on it.
    lock.unlock();
    {
        // A thread made from now on takes these settings, and the switches decide for what is
        // started later; a thread already running keeps the settings it was made with.
        std::lock_guard<std::mutex> threads(self->asyncThreadMutex);
        self->asynchronousPublisher = scratch.asynchronousPublisher;
    }
    if (reannounce) {
        // Only an enabled group whose partition or group data really changed gets here; setting
        // equal values causes no announcement.
        announceGroupEndpoints(self, worker);
    }
    return VOX_TRUE;
}

VOXBoolean DAVEPsGroup_setListener(DAVEPsGroup *self, DAVEReturnCode_t *reason, const DAVEPsListener *listener,
                                   uint32_t mask, ZIZOWorker * /*worker*/)
{
    if (self == nullptr) {
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(self->service->table);
    storeListener(self->service, &self->listener, listener, mask);
    return VOX_TRUE;
}

void DAVEPsGroup_waitForListenerCalls(DAVEPsGroup *self)
{
    if (self != nullptr) {
        waitForListenerCalls(self->service, self);
    }
}

/* An entity's status changes, clearing the `clear` bits: a read that clears nothing (every
 * status refresh) is a load, not a read-modify-write. */
static uint32_t readStatusChanges(vox::dave::StatusChanges &changes, uint32_t clear)
{
    // With 0x6 raised, clearing 0x2 leaves 0x4. The atomic operation matters there: a bit another
    // thread raises at the same moment is not lost, as it could be with a separate load and store.
    return clear != 0 ? changes.fetch_and(~clear) : changes.load();
}

uint32_t DAVEPsGroup_getStatusChanges(DAVEPsGroup *self, uint32_t clear, ZIZOWorker * /*worker*/)
{
    return self != nullptr ? readStatusChanges(self->statusChanges, clear) : 0;
}

VOXBoolean DAVEPsGroup_beginGetEndpoints(DAVEPsGroup *self, DAVEPsGroupIterator **iterator, int32_t *count,
                                         ZIZOWorker * /*worker*/)
{
    if (self == nullptr || iterator == nullptr) {
        return VOX_FALSE;
    }
    osapi::HeapPtr<DAVEPsGroupIterator> snapshot(osapi::heapNew<DAVEPsGroupIterator>());
    if (snapshot == nullptr) {
        return VOX_FALSE;
    }
    try {
        std::lock_guard<std::mutex> lock(self->service->table);
        snapshot->items = self->endpoints;
        // Counted on the group, not on the service: the open walk holds back this group and its
        // endpoints, while destroyed entities of other groups can still be freed. The count is
        // raised after the copy, so a failed copy leaves nothing to undo.
        ++self->openIterators;
    } catch (const std::bad_alloc &) {
        return VOX_FALSE;
    }
    if (count != nullptr) {
        *count = static_cast<int32_t>(snapshot->items.size());
    }
    *iterator = snapshot.release();
    return VOX_TRUE;
}

DAVEPsEndpoint *DAVEPsGroup_getNextEndpoint(DAVEPsGroup *self, DAVEReturnCode_t * /*reason*/,
                                            DAVEPsGroupIterator *iterator, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || iterator == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(self->service->table);
    while (iterator->next < iterator->items.size()) {
        DAVEPsEndpoint *endpoint = iterator->items[iterator->next++];
        // An endpoint destroyed since the snapshot is parked and passed over, so the loop body may
        // destroy the endpoint it was just given.
        if (!endpoint->dead) {
            return endpoint;
        }
    }
    return nullptr;
}

VOXBoolean DAVEPsGroup_endGetEndpoints(DAVEPsGroup *self, DAVEPsGroupIterator *iterator, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || iterator == nullptr) {
        return VOX_FALSE;
    }
    osapi::heapDelete(iterator);
    // Fetched before the count is lowered: if the group was destroyed during the walk,
    // freeCollected below frees it, and `self` must not be touched after that.
    DAVEPsService *service = self->service;
    std::vector<DAVEPsGroup *> groups;
    std::vector<DAVEPsEndpoint *> endpoints;
    {
        std::lock_guard<std::mutex> lock(service->table);
        --self->openIterators;
        service->collectRetired(&groups, &endpoints);
    }
    freeCollected(groups, endpoints);
    return VOX_TRUE;
}

DAVEPsEndpoint *DAVEPsGroup_lookupEndpointByTopicName(DAVEPsGroup *self, const char *topicName,
                                                      ZIZOWorker * /*worker*/)
{
    if (self == nullptr || topicName == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(self->service->table);
    // The first match in creation order wins when several endpoints share the topic. No iteration
    // is left open, so nothing keeps the returned endpoint alive: the caller must make sure it is
    // not destroyed meanwhile.
    for (DAVEPsEndpoint *endpoint : self->endpoints) {
        if (endpoint->topicName == topicName) {
            return endpoint;
        }
    }
    return nullptr;
}

int32_t DAVEPsGroup_getEndpointCount(DAVEPsGroup *self)
{
    if (self == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(self->service->table);
    return static_cast<int32_t>(self->endpoints.size());
}

VOXBoolean DAVEPsGroup_destroyAllEndpoints(DAVEPsGroup *self, DAVEReturnCode_t *reason, ZIZOWorker *worker)
{
    if (self == nullptr || worker == nullptr) {
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    // Each destroy erases the endpoint from the group's list, so the loop walks a snapshot instead
    // of that list. The open walk also parks the endpoints destroyed in it; they are freed when it
    // ends.
    DAVEPsGroupIterator *iterator = nullptr;
    if (!DAVEPsGroup_beginGetEndpoints(self, &iterator, nullptr, worker)) {
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return VOX_FALSE;
    }
    bool ok = true;
    while (DAVEPsEndpoint *endpoint = DAVEPsGroup_getNextEndpoint(self, reason, iterator, worker)) {
        // Goes on after a failure, so one endpoint that cannot be destroyed does not keep the
        // rest. The result is true only if every destroy succeeded.
        ok = DAVEParticipant_destroyLocalEndpoint(self->service->participant, reason, self, endpoint, worker) && ok;
    }
    DAVEPsGroup_endGetEndpoints(self, iterator, worker);
    return ok ? VOX_TRUE : VOX_FALSE;
}

void DAVEPsWriterGroup_getInstanceHandle(const DAVEPsGroup *self, DAVEInstanceHandle *handle)
{
    DAVEPsGroup_getInstanceHandle(self, handle);
}

void DAVEPsReaderGroup_getInstanceHandle(const DAVEPsGroup *self, DAVEInstanceHandle *handle)
{
    DAVEPsGroup_getInstanceHandle(self, handle);
}

// The writer-group and reader-group calls forward to the plain group calls and do not check the
// group's type. They need no filter either, because an endpoint takes the type of its group when
// it is created.
VOXBoolean DAVEPsWriterGroup_beginGetPsWriters(DAVEPsGroup *self, DAVEPsGroupIterator **iterator, int32_t *count,
                                               ZIZOWorker *worker)
{
    return DAVEPsGroup_beginGetEndpoints(self, iterator, count, worker);
}

DAVEPsEndpoint *DAVEPsWriterGroup_getNextPsWriter(DAVEPsGroup *self, DAVEReturnCode_t *reason,
                                                  DAVEPsGroupIterator *iterator, ZIZOWorker *worker)
{
    return DAVEPsGroup_getNextEndpoint(self, reason, iterator, worker);
}

VOXBoolean DAVEPsWriterGroup_endGetPsWriters(DAVEPsGroup *self, DAVEPsGroupIterator *iterator, ZIZOWorker *worker)
{
    return DAVEPsGroup_endGetEndpoints(self, iterator, worker);
}

VOXBoolean DAVEPsReaderGroup_beginGetPsReaders(DAVEPsGroup *self, DAVEPsGroupIterator **iterator, int32_t *count,
                                               ZIZOWorker *worker)
{
    return DAVEPsGroup_beginGetEndpoints(self, iterator, count, worker);
}

DAVEPsEndpoint *DAVEPsReaderGroup_getNextPsReader(DAVEPsGroup *self, DAVEReturnCode_t *reason,
                                                  DAVEPsGroupIterator *iterator, ZIZOWorker *worker)
{
    return DAVEPsGroup_getNextEndpoint(self, reason, iterator, worker);
}

VOXBoolean DAVEPsReaderGroup_endGetPsReaders(DAVEPsGroup *self, DAVEPsGroupIterator *iterator, ZIZOWorker *worker)
{
    return DAVEPsGroup_endGetEndpoints(self, iterator, worker);
}

uint32_t DAVEPsReaderGroup_getStatusChange(DAVEPsGroup *self, ZIZOWorker *worker)
{
    // Passes 0 as the bits to clear, so reading the statuses this way does not reset them.
    return DAVEPsGroup_getStatusChanges(self, 0, worker);
}

/* ---- Endpoints --------------------------------------------------------------------------------- */

DAVEPsEndpoint *DAVEParticipant_createLocalEndpoint(DAVEParticipant *self, DAVEReturnCode_t *reason,
                                                    int32_t *needEnable, DAVEPsGroup *group,
                                                    const DAVEPsEndpointProperty *property,
                                                    const DAVEPsListener *listener, uint32_t mask, ZIZOWorker *worker)
{
    if (self == nullptr || group == nullptr || property == nullptr || worker == nullptr ||
        property->topicName == nullptr || property->typeName == nullptr) {
        DAVE_LOG_BAD_PARAMETER(self == nullptr ? "self" : group == nullptr ? "group" : "property");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return nullptr;
    }
    DAVEPsService *service = group->service;
    // Catches a group handed in with the wrong participant, before its service's limits and
    // counters would be used for it.
    if (service->participant != self) {
        DAVE_LOG_BAD_PARAMETER("group of another participant");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return nullptr;
    }
    osapi::HeapPtr<DAVEPsEndpoint> endpoint(osapi::heapNew<DAVEPsEndpoint>());
    if (endpoint == nullptr) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_CREATION_FAILURE_s, "endpoint");
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return nullptr;
    }
    const bool writer = group->type == DAVE_PS_GROUP_TYPE_WRITER;
    const DAVEParticipantServiceProperty &limits = service->property.limits;
    try {
        // The group is stored as a plain pointer. It stays valid because a group is not destroyed
        // while it still lists endpoints, and is not freed while a parked endpoint points at it.
        endpoint->group = group;
        endpoint->type = group->type;
        endpoint->topicName = property->topicName;
        endpoint->typeName = property->typeName;
        endpoint->entityName = property->entityName != nullptr ? property->entityName : "";
    } catch (const std::bad_alloc &) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_CREATION_FAILURE_s, "endpoint");
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return nullptr;
    }
    initListener(service, &endpoint->listener, listener, mask);
    // The size and alignment follow the group's type. As with groups, the area exists before the
    // endpoint is listed, so an endpoint found in the table has its user object.
    if (!endpoint->userObject.allocate(endpoint.get(), writer ? limits.writerUserObjectSize : limits.readerUserObjectSize,
                                       writer ? limits.writerUserObjectAlignment : limits.readerUserObjectAlignment)) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_CREATION_FAILURE_s, "endpoint");
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return nullptr;
    }
    try {
        std::lock_guard<std::mutex> lock(service->table);
        // Tested under the same lock that listing needs. A group destroyed by another thread since
        // this call began is thus noticed, and nothing is added to it.
        if (group->dead) {
            VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_PRECONDITION_FAILURE_s, "group destroyed");
            setReason(reason, DAVE_RETCODE_PRECONDITION_NOT_MET);
            return nullptr;
        }
        // The local writer and reader limits are the application's: the participant's own
        // endpoints (in its builtin and vendor groups) neither count against them nor are bound
        // by them, so enabling a participant never uses up what the application asked for.
        const int32_t maximal = writer ? limits.localWriterTable.maximal : limits.localReaderTable.maximal;
        int32_t existing = 0;
        for (DAVEPsGroup *g : service->groups) {
            if (g->builtin || isParticipantOwnKind(g->kind)) {
                continue;
            }
            for (DAVEPsEndpoint *e : g->endpoints) {
                existing += e->type == group->type ? 1 : 0;
            }
        }
        // With a limit of 3 and three writers of the application spread over two groups, a fourth
        // writer is refused in either. Readers have their own limit and a negative limit means
        // none.
        if (!group->builtin && !isParticipantOwnKind(group->kind) && maximal >= 0 && existing >= maximal) {
            setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
            return nullptr;
        }
        // Writers and readers of all the service's groups draw keys from one counter, apart from
        // the groups' counter. The kind octet completes the GUID.
        endpoint->guid = entityGuid(self, service->nextEndpointKey++,
                                    writer ? DAVE_ENTITY_KIND_WRITER : DAVE_ENTITY_KIND_READER);
        // The last step that can fail, for the same reason as in group creation: from here the
        // table points at the endpoint, so it must reach release() below.
        group->endpoints.push_back(endpoint.get());
    } catch (const std::bad_alloc &) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_CREATION_FAILURE_s, "endpoint");
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return nullptr;
    }
    // 1 only when the group is already enabled and enables its endpoints itself. If the group is
    // still disabled, enabling it later reaches this endpoint through its walk.
    if (needEnable != nullptr) {
        *needEnable = group->enabled.load() && group->autoenable != 0 ? 1 : 0;
    }
    return endpoint.release();
}

VOXBoolean DAVEParticipant_destroyLocalEndpoint(DAVEParticipant *self, DAVEReturnCode_t *reason, DAVEPsGroup *group,
                                                DAVEPsEndpoint *endpoint, ZIZOWorker *worker)
{
    if (self == nullptr || endpoint == nullptr || worker == nullptr) {
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    // A writer's endpoint goes with its writer (history and engine writer first); the writer
    // comes back here for the endpoint once it is no longer found by it.
    if (DAVEPsWriter *writer = DAVEPsWriter_fromEndpoint(endpoint)) {
        return DAVEParticipant_destroyLocalWriter(self, reason, group, writer, worker);
    }
    // The group may be left out, and the endpoint's own is then used. If one is given it must be
    // the right one, which is checked below.
    if (group == nullptr) {
        group = endpoint->group;
    }
    // A reader goes with its history and engine reader.
    if (endpoint->reader != nullptr) {
        return DAVEParticipant_destroyLocalReader(self, reason, group, endpoint->reader, worker);
    }
    DAVEPsService *service = group->service;
    if (endpoint->group != group || service->participant != self) {
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    {
        std::lock_guard<std::mutex> lock(service->table);
        auto found = std::find(group->endpoints.begin(), group->endpoints.end(), endpoint);
        // An endpoint that was destroyed earlier and is only parked is no longer in the list, so a
        // second destroy is refused before the hook could run again.
        if (found == group->endpoints.end()) {
            setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
            return VOX_FALSE;
        }
        group->endpoints.erase(found);
        // Set in the same locked step as the removal, so that walks which still hold the endpoint
        // in their snapshot skip it.
        endpoint->dead = true;
    }
    const DAVEServiceEntityFinalizeHooks &hooks = service->property.finalizeHooks;
    const DAVEFinalizeHook &hook = endpoint->type == DAVE_PS_GROUP_TYPE_WRITER ? hooks.writer : hooks.reader;
    if (!finalizeAndRelease(service, group, endpoint, hook, service->retiredEndpoints, &dave::freeEndpoint)) {
        // As with groups, the endpoint is already unlisted and finalized, so this is logged and
        // the destroy still counts as done.
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_DESTRUCTION_FAILURE_s, "endpoint");
    }
    return VOX_TRUE;
}

void *DAVEPsEndpoint_getUserObject(const DAVEPsEndpoint *self)
{
    return self != nullptr ? self->userObject.get() : nullptr;
}

DAVEPsEndpoint *DAVEPsEndpoint_fromUserObject(const void *userObject)
{
    // As with groups, the type is not checked: the pointer must come from
    // DAVEPsEndpoint_getUserObject.
    return static_cast<DAVEPsEndpoint *>(dave::UserObjectArea::ownerOf(userObject));
}

DAVEPsGroup *DAVEPsEndpoint_getGroup(const DAVEPsEndpoint *self)
{
    return self != nullptr ? self->group : nullptr;
}

int32_t DAVEPsEndpoint_getType(const DAVEPsEndpoint *self)
{
    return self != nullptr ? self->type : 0;
}

VOXBoolean DAVEPsEndpoint_isEnabled(const DAVEPsEndpoint *self)
{
    return self != nullptr && self->enabled.load() ? VOX_TRUE : VOX_FALSE;
}

void DAVEPsEndpoint_getGuid(const DAVEPsEndpoint *self, DAVEGuid *guid)
{
    if (self != nullptr && guid != nullptr) {
        *guid = self->guid;
    }
}

const char *DAVEPsEndpoint_getTopicName(const DAVEPsEndpoint *self)
{
    // The text is the endpoint's own string and must not be used after the endpoint is freed.
    return self != nullptr ? self->topicName.c_str() : nullptr;
}

const char *DAVEPsEndpoint_getTypeName(const DAVEPsEndpoint *self)
{
    return self != nullptr ? self->typeName.c_str() : nullptr;
}

VOXBoolean DAVEPsEndpoint_enable(DAVEPsEndpoint *self, DAVEReturnCode_t *reason, ZIZOWorker *worker)
{
    if (self == nullptr) {
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    // A writer makes its engine writer first (by whatever path its endpoint is enabled).
    DAVEPsWriter *writer = DAVEPsWriter_fromEndpoint(self);
    if (writer != nullptr && !dave::enableWriterEngine(writer, reason, worker)) {
        return VOX_FALSE;
    }
    if (!self->group->enabled.load()) {
        setReason(reason, DAVE_RETCODE_NOT_ENABLED);
        return VOX_FALSE;
    }
    // A reader's history is made only once the group is known to be enabled. If that fails, the
    // endpoint stays disabled, and the reason is left to the called function.
    if (self->reader != nullptr && !dave::enableReaderHistory(self->reader, reason, worker)) {
        return VOX_FALSE;
    }
    // Stored last, so a thread that sees the endpoint enabled can count on its engine writer or
    // its reader history having been set up.
    self->enabled.store(true);
    return VOX_TRUE;
}

VOXBoolean DAVEPsEndpoint_setListener(DAVEPsEndpoint *self, DAVEReturnCode_t *reason, const DAVEPsListener *listener,
                                      uint32_t mask, ZIZOWorker * /*worker*/)
{
    if (self == nullptr) {
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    // The listeners of all endpoints, groups and the service share one mutex and one version
    // counter, so changing any of them makes dispatches that are reading at that moment read
    // again.
    std::lock_guard<std::mutex> lock(self->group->service->table);
    storeListener(self->group->service, &self->listener, listener, mask);
    return VOX_TRUE;
}

void DAVEPsEndpoint_waitForListenerCalls(DAVEPsEndpoint *self)
{
    if (self != nullptr) {
        // Waits for calls made through this endpoint's own listener. An event of this endpoint
        // that went to its group's or the service's listener is recorded under that owner and is
        // not covered.
        waitForListenerCalls(self->group->service, self);
    }
}

uint32_t DAVEPsEndpoint_getStatusChanges(DAVEPsEndpoint *self, uint32_t clear, ZIZOWorker * /*worker*/)
{
    return self != nullptr ? readStatusChanges(self->statusChanges, clear) : 0;
}

void DAVEPsEndpoint_setStatusEntity(DAVEPsEndpoint *self, DAVEEntity *entity)
{
    if (self != nullptr) {
        // The pointer is atomic because dispatches read it without `table`. Storing NULL ends the
        // refreshes; one that loaded the entity just before may still be using it.
        self->statusEntity.store(entity);
    }
}

void DAVEPsGroup_setStatusEntity(DAVEPsGroup *self, DAVEEntity *entity)
{
    if (self != nullptr) {
        self->statusEntity.store(entity);
    }
}

void DAVEPsEndpoint_refreshStatusCondition(DAVEPsEndpoint *self, ZIZOWorker *worker)
{
    DAVEEntity *entity = self != nullptr ? self->statusEntity.load() : nullptr;
    if (entity != nullptr && worker != nullptr) {
        // Hands over the whole set of raised bits, not only the newest, so statuses raised before
        // an entity was set reach it with the next refresh. Without an entity or a worker the bits
        // simply stay raised.
        DAVEEntity_setStatusChanges(entity, self->statusChanges.load(), worker);
    }
}

void DAVEPsGroup_refreshStatusCondition(DAVEPsGroup *self, ZIZOWorker *worker)
{
    DAVEEntity *entity = self != nullptr ? self->statusEntity.load() : nullptr;
    if (entity != nullptr && worker != nullptr) {
        DAVEEntity_setStatusChanges(entity, self->statusChanges.load(), worker);
    }
}

}  // extern "C"

extern "C" {

VOXBoolean DAVEPsService_registerWriterHistoryPlugin(DAVEPsService *self, int32_t *reason, const char *name,
                                                     void *plugin, ZIZOWorker *)
{
    // The reason is set to OK at the start, so it is valid after success too; most calls above
    // write it only when they fail.
    if (reason != nullptr) {
        *reason = DAVE_RETCODE_OK;
    }
    if (self == nullptr || name == nullptr || plugin == nullptr) {
        if (reason != nullptr) {
            *reason = DAVE_RETCODE_BAD_PARAMETER;
        }
        return VOX_FALSE;
    }
    try {
        std::lock_guard<std::mutex> lock(self->table);
        // Registering a name again replaces the earlier plugin. The pointer is stored as it is, so
        // the plugin has to outlive its use through the service.
        self->writerHistoryPlugins[name] = plugin;
    } catch (const std::bad_alloc &) {
        if (reason != nullptr) {
            *reason = DAVE_RETCODE_OUT_OF_RESOURCES;
        }
        return VOX_FALSE;
    }
    return VOX_TRUE;
}

void *DAVEPsService_getWriterHistoryPlugin(DAVEPsService *self, const char *name, ZIZOWorker *)
{
    if (self == nullptr || name == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(self->table);
    const auto found = self->writerHistoryPlugins.find(name);
    // NULL means either that no plugin has this name or that an argument was NULL.
    return found != self->writerHistoryPlugins.end() ? found->second : nullptr;
}

}  // extern "C"

std::vector<uint8_t> vox::dave::groupDataOf(const DAVEPsGroup *group)
{
    // Returns a copy made under the lock, because DAVEPsGroup_setProperty may swap the data at any
    // time. The caller must not hold `table` already.
    std::lock_guard<std::mutex> lock(group->service->table);
    return group->groupData;
}

void vox::dave::announceTopicEndpoints(DAVEParticipant *participant, const std::string &topicName, ZIZOWorker *worker)
{
    DAVEPsService *service = DAVEParticipant_getService(participant);
    if (service == nullptr) {
        return;
    }
    // Both iterators are opened before the first pass of the loop, writers first. If one could not
    // be made, the other is still walked, and each one that exists must be returned, or destroyed
    // entities would stay parked.
    for (DAVEPsServiceIterator *iterator :
         {DAVEPsService_getLocalWriterIterator(service, worker), DAVEPsService_getLocalReaderIterator(service, worker)}) {
        if (iterator == nullptr) {
            VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_GET_FAILURE_s, "topic endpoints to announce");
            continue;
        }
        // The walk holds `table` only while it steps, so the announcements run without it, and an
        // endpoint destroyed in between is skipped.
        while (DAVEPsEndpoint *endpoint = DAVEPsService_getNextLocalEndpoint(service, iterator, worker)) {
            if (endpoint->topicName == topicName) {
                announceEndpoint(endpoint, worker);
            }
        }
        DAVEPsService_returnIterator(service, iterator);
    }
}

vox::event::EventThread *vox::dave::publisherThread(DAVEPsGroup *group, PublisherThreadKind kind)
{
    // Reader groups and groups marked builtin have no such threads, and the caller gets NULL as it
    // does when a thread is switched off or could not be started.
    if (group == nullptr || group->type != DAVE_PS_GROUP_TYPE_WRITER || group->builtin) {
        return nullptr;
    }
    // The settings current now (set_qos may have changed the creation ones).
    std::lock_guard<std::mutex> lock(group->asyncThreadMutex);
    const DAVEAsynchronousPublisherQosPolicy &policy = group->asynchronousPublisher;
    struct Made {
        int32_t disabled;
        const DAVEThreadProperty &settings;
        const char *name;
        const char *failure;
    };
    // The rows must stay in the order of PublisherThreadKind's values, since the kind indexes this
    // table as well as the group's threads and their marks. The settings are references into the
    // group, valid because the mutex is held to the end.
    const Made made[3] = {
            {policy.disableAsynchronousWrite, policy.thread, "rAsyncPub",
             "asynchronous publishing thread (the flow controller's thread sends instead)"},
            {policy.disableAsynchronousBatch, policy.asynchronousBatchThread, "rAsyncBatch",
             "asynchronous batch thread (the participant's event thread flushes instead)"},
            {policy.disableTopicQueryPublication, policy.topicQueryPublicationThread, "rTopicQuery",
             "topic query publication thread (the receiving thread sends the replies instead)"}};
    const auto index = static_cast<std::size_t>(kind);
    const Made &which = made[index];
    // Tested on each call, so a switch turned off later also hides a thread that is already
    // running; that thread itself goes on until the group is destroyed.
    if (which.disabled != 0) {
        return nullptr;
    }
    std::unique_ptr<event::EventThread> &thread = group->asyncThreads[index];
    if (thread == nullptr && !group->asyncThreadGone[index]) {
        // Set before the attempt and cleared only on success. If the thread cannot be made, throws
        // or is not running, the mark stays, so later calls return NULL without trying or logging
        // again. The same mark is what group destruction sets.
        group->asyncThreadGone[index] = true;
        try {
            auto started = std::make_unique<event::EventThread>(
                    which.name, asynchronousPublisherThreadSettings(group->service->participant, which.settings));
            if (started->running()) {
                thread = std::move(started);
                group->asyncThreadGone[index] = false;
            }
        } catch (const std::exception &) {
        }
        if (thread == nullptr) {
            VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_CREATION_FAILURE_s, which.failure);
        }
    }
    // The thread stays the group's property and ends when the group is destroyed, so the caller
    // must not delete it or use it beyond that.
    return thread.get();
}
