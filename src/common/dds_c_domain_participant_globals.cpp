/* The process globals: reference-counted contents, the process worker factory, per-thread workers,
 * the per-worker callback records and the callback-legality test. */
#include "common/dds_c_domain_participant_globals.h"

#include "osapi/osapi_context.h"
#include "osapi/osapi_thread.h"

#include <atomic>
#include <cstdlib>

#include "common/dds_log.h"
#include "common/dds_c_rtps_app_id_generator.h"
#include "osapi/osapi_clock.h"
#include "osapi/osapi_heap.h"
#include "osapi/osapi_process.h"
#include "osapi/osapi_semaphore.h"
#include "osapi/osapi_utility.h"

namespace {

// Points to a table of functions set by DDS_DomainParticipantGlobals_set_holderI. Until one is
// set, the lock helpers report success and holderHolds reports false, so releasing the globals
// works without a TypeCode factory.
std::atomic<const DDS_DomainParticipantGlobalsHolder *> g_holder{nullptr};
std::atomic<DDS_DomainParticipantGlobals_TeardownHook> g_teardownHook{nullptr};

// Returns 0 for success. The holder is loaded afresh here and in holderUnlock, so it must not be
// replaced between the two, or one holder would be locked and another unlocked.
int holderLock()
{
    const DDS_DomainParticipantGlobalsHolder *holder = g_holder.load(std::memory_order_acquire);
    return holder != nullptr ? holder->lock() : 0;
}

int holderUnlock()
{
    const DDS_DomainParticipantGlobalsHolder *holder = g_holder.load(std::memory_order_acquire);
    return holder != nullptr ? holder->unlock() : 0;
}

bool holderHolds()
{
    const DDS_DomainParticipantGlobalsHolder *holder = g_holder.load(std::memory_order_acquire);
    return holder != nullptr && holder->holds() != DDS_BOOLEAN_FALSE;
}

// The instance that accessors without a self argument use. Zero initialization gives it a null
// mutex and a refCount of 0, the state that DDS_DomainParticipantGlobals_initializeI builds from
// and teardown goes back to.
struct DDS_DomainParticipantGlobals g_singleton = {};

/* Fields read without a lock once set (the fast path of the worker factory). */
template <typename T>
T *loadShared(T *&field)
{
    // This acquire load pairs with the release store in storeShared: a thread that sees the
    // pointer also sees the object behind it fully built. The field itself is a plain pointer, so
    // accesses outside the lock have to go through these two helpers.
    return std::atomic_ref<T *>(field).load(std::memory_order_acquire);
}

template <typename T>
void storeShared(T *&field, T *value)
{
    std::atomic_ref<T *>(field).store(value, std::memory_order_release);
}

// The zeroed memory matters: a null entity and a depth of 0 read as a worker outside any callback.
void *createCallbackInfo(void *, ZIZOWorker *)
{
    /* The records live as long as their worker and are taken with the plain allocator. */
    return std::calloc(1, sizeof(DDS_CallbackInfo));
}

void destroyCallbackInfo(void *object, void *, ZIZOWorker *)
{
    std::free(object);
}

// Looks up a record without demanding one. DDS_DomainParticipantGlobals_is_operation_legalI reads
// null as being outside a callback, while leaveCallback treats it as a failure.
DDS_CallbackInfo *callbackInfoOf(DDS_DomainParticipantGlobals *self, ZIZOWorker *worker)
{
    ZIZOObjectPerWorker *description = loadShared(self->callbackInfoPerWorker);
    if (description == nullptr || worker == nullptr) {
        return nullptr;
    }
    return static_cast<DDS_CallbackInfo *>(ZIZOWorker_getObject(worker, description));
}

/* Whether the operation on `ea` (deleting `entity`, when given) is legal inside the callback that
 * `info` records, with the refusal logged when `log` asks. */
[[gnu::noinline]] DDS_Boolean legalInCallback(const DDS_CallbackInfo *info, ZIZOExclusiveArea *ea,
                                             DDS_EntityImpl *entity, DDS_Boolean log)
{
    if (info->restricted) {
        if (log) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_ILLEGAL_RECURSIVE_CALLBACK);
        }
        return DDS_BOOLEAN_FALSE;
    }
    // Without an area there is no level to compare with the callback's, so the operation is
    // refused.
    if (ea == nullptr) {
        if (log) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_ILLEGAL_OPERATION_IN_CALLBACK);
        }
        return DDS_BOOLEAN_FALSE;
    }
    // The entity recorded for the running callback cannot be deleted from inside it, since the
    // callback still has to return through that entity's code.
    if (entity != nullptr && entity == info->entity) {
        if (log) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_ILLEGAL_DELETION_IN_CALLBACK);
        }
        return DDS_BOOLEAN_FALSE;
    }
    if (info->exclusiveArea == nullptr || info->exclusiveArea == ea) {
        return DDS_BOOLEAN_TRUE;
    }
    const int32_t callbackLevel = ZIZOExclusiveArea_getLevel(info->exclusiveArea);
    const int32_t level = ZIZOExclusiveArea_getLevel(ea);
    // A different area may be entered upwards only. With the callback at level 20, an operation at
    // level 30 passes, while one at level 10, or at 20 on another area, is refused. When all
    // threads climb in this way, they cannot wait for each other's areas in a circle.
    if (level > callbackLevel) {
        return DDS_BOOLEAN_TRUE;
    }
    if (log) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_ILLEGAL_OPERATION_EA_dd, static_cast<int>(callbackLevel),
                         static_cast<int>(level));
    }
    return DDS_BOOLEAN_FALSE;
}

/* The worker's callback record marked as inside a callback of `entity` (nested callbacks count
 * their depth), or the mark refused (with *marked false and a log) when the current callback
 * allows none; the record is returned either way, NULL (logged) when the worker has none. */
DDS_CallbackInfo *enterCallback(DDS_DomainParticipantGlobals *self, DDS_EntityImpl *entity, ZIZOExclusiveArea *ea,
                                DDS_StatusMask statusKind, DDS_Boolean restricted, ZIZOWorker *worker, bool *marked)
{
    *marked = false;
    // Uses ZIZOWorker_assertObject where callbackInfoOf uses ZIZOWorker_getObject: entering needs
    // a record to write to, so a null result is an error here.
    ZIZOObjectPerWorker *description = self != nullptr ? loadShared(self->callbackInfoPerWorker) : nullptr;
    DDS_CallbackInfo *info = description != nullptr && worker != nullptr
                                     ? static_cast<DDS_CallbackInfo *>(ZIZOWorker_assertObject(worker, description))
                                     : nullptr;
    if (info == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, ZIZO_LOG_WORKER_CREATE_OBJECT_FAILURE);
        return nullptr;
    }
    // The outermost callback fills in the entity, area and status kind; a nested one leaves them
    // alone and raises the depth. Two entries and two leaves take depth through 1, 2, 1 and 0, and
    // the entity is cleared at the final 0.
    if (info->entity == nullptr) {
        info->entity = entity;
        info->exclusiveArea = ea;
        info->statusKind = statusKind;
        info->depth = 0;
    } else if (info->restricted) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_RECURSIVE_CALLBACK_FAILURE_dd, static_cast<int>(info->statusKind),
                         static_cast<int>(statusKind));
        return info;
    }
    // A nested callback brings its own restricted value. The old one need not be saved, because
    // getting here while nested means the outer callback was unrestricted.
    info->restricted = restricted ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    ++info->depth;
    *marked = true;
    return info;
}

/* Ends one callback on the worker's record `info` (the outermost one clears the mark); FALSE,
 * logged, without a record. */
DDS_Boolean leaveCallback(DDS_CallbackInfo *info)
{
    if (info == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, ZIZO_LOG_WORKER_GET_OBJECT_FAILURE);
        return DDS_BOOLEAN_FALSE;
    }
    if (info->depth > 0) {
        --info->depth;
    }
    if (info->depth == 0) {
        info->entity = nullptr;
        info->exclusiveArea = nullptr;
    }
    // False fits at each level: an outer callback that is still open must be unrestricted, or the
    // nested entry would have been refused.
    info->restricted = DDS_BOOLEAN_FALSE;
    return DDS_BOOLEAN_TRUE;
}

/* Destroys what exists, each field cleared before its object goes; refCount back to 0. The
 * TypeCode factory singleton goes first when the release asks for it (it holds a reference). */
void teardown(DDS_DomainParticipantGlobals *self, bool withTypeCodeFactory)
{
    // Set to 0 before holder->finalize() runs, so that a DDS_DomainParticipantGlobals_finalizeI
    // call made from there finds no reference to drop and starts no second teardown.
    self->refCount = 0;
    const DDS_DomainParticipantGlobalsHolder *holder = g_holder.load(std::memory_order_acquire);
    if (withTypeCodeFactory && holder != nullptr) {
        holder->finalize();
    }
    ZIZOWorkerFactory *workerFactory = loadShared(self->workerFactory);
    const DDS_DomainParticipantGlobals_TeardownHook hook = g_teardownHook.load(std::memory_order_acquire);
    // The hook gets the calling thread's worker, so it has to run while the worker factory still
    // exists.
    if (hook != nullptr && workerFactory != nullptr) {
        hook(ZIZOWorkerFactory_getWorkerPerThread(workerFactory));
    }
    // Comes before the clocks and the thread-specific storage factory go, because build
    // initialized the monitoring globals with both.
    VOX_MonitoringGlobals_finalize(&self->monitoringGlobals);
    if (self->monotonicClock != nullptr) {
        VOXClock *clock = self->monotonicClock;
        self->monotonicClock = nullptr;
        VOXMonotonicClock_delete(clock);
    }
    if (self->systemClock != nullptr) {
        VOXClock *clock = self->systemClock;
        self->systemClock = nullptr;
        VOXSystemClock_delete(clock);
    }
    if (self->highResolutionClock != nullptr) {
        VOXClock *clock = self->highResolutionClock;
        self->highResolutionClock = nullptr;
        VOXHighResolutionClock_delete(clock);
    }
    // The description has to go while its worker factory is alive, as that factory destroys it
    // with the help of the calling thread's worker. The field is cleared first so that
    // callbackInfoOf stops using it.
    ZIZOObjectPerWorker *description = loadShared(self->callbackInfoPerWorker);
    if (description != nullptr) {
        storeShared(self->callbackInfoPerWorker, static_cast<ZIZOObjectPerWorker *>(nullptr));
        ZIZOWorkerFactory_destroyObjectPerWorker(workerFactory, description,
                                                 ZIZOWorkerFactory_getWorkerPerThread(workerFactory));
    }
    if (workerFactory != nullptr) {
        // Cleared before the deletion so that DDS_DomainParticipantGlobals_workerTssDestructor, on
        // a thread that exits now, finds no factory and leaves its worker alone.
        storeShared(self->workerFactory, static_cast<ZIZOWorkerFactory *>(nullptr));
        ZIZOWorkerGlobals_setWorkerFactory(nullptr);
        ZIZOWorkerFactory_delete(workerFactory);
    }
    // The flag is set once build has enabled the support, so undoing a build that failed earlier
    // skips this step. The support was enabled on tssFactory and is therefore disabled before that
    // factory is deleted.
    if (self->contextSupportEnabled) {
        self->contextSupportEnabled = DDS_BOOLEAN_FALSE;
        VOXOsapiContextSupport_disable();
    }
    if (self->tssFactory != nullptr) {
        VOXOsapiTssFactory *factory = self->tssFactory;
        self->tssFactory = nullptr;
        VOXOsapiThread_deleteTssFactory(factory);
    }
    DDS_DomainParticipantGlobals_clearFactoryListI(self);
    if (self->appIdGenerator != nullptr) {
        DDS_RtpsAppIdGenerator *generator = self->appIdGenerator;
        self->appIdGenerator = nullptr;
        DDS_RtpsAppIdGenerator_deleteI(generator);
    }
    // Goes after tssFactory, which was created with this mutex. From here on a null mutex makes
    // DDS_DomainParticipantGlobals_is_initializedI answer false.
    if (self->mutex != nullptr) {
        VOXOsapiSemaphore *mutex = self->mutex;
        self->mutex = nullptr;
        VOXOsapiSemaphore_delete(mutex);
    }
    VOXOsapiProcess_resetId();
}

/* Builds the contents for the first holder. */
DDS_ReturnCode_t build(DDS_DomainParticipantGlobals *self)
{
    // Each object is stored in its field as soon as it is created, and a fatal failure returns at
    // once. DDS_DomainParticipantGlobals_initializeI then calls teardown, whose null checks pick
    // out what exists and which puts refCount back to 0.
    self->refCount = 1;
    std::srand(VOXOsapiProcess_getId());
    self->mutex = VOXOsapiSemaphore_new(VOX_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
    if (self->mutex == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_s, "participant globals mutex");
        return DDS_RETCODE_ERROR;
    }
    // The monotonic clock is optional: if it is unsupported or fails, the field stays null and
    // monitoring falls back to the system clock below. The system clock is required, while a
    // missing high-resolution clock is just logged.
    if (VOXMonotonicClockUtility_isSupported()) {
        self->monotonicClock = VOXMonotonicClock_new();
        if (self->monotonicClock == nullptr) {
            DDSLog_warn(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_s, "monotonicClock");
        }
    }
    self->systemClock = VOXSystemClock_new();
    if (self->systemClock == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_s, "systemClock");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    self->highResolutionClock = VOXHighResolutionClock_new();
    if (self->highResolutionClock == nullptr) {
        DDSLog_message(VOX_LOG_BIT_LOCAL, DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_s,
                       "highResolutionClock");
    }
    self->appIdGenerator = DDS_RtpsAppIdGenerator_newI();
    if (self->appIdGenerator == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_s, "RtpsAppIdGenerator");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    self->tssFactory = VOXOsapiThread_createTssFactory(self->mutex);
    if (self->tssFactory == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_s, "thread-specific storage factory");
        return DDS_RETCODE_ERROR;
    }
    if (!VOXOsapiContextSupport_enable(self->tssFactory)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ENABLE_FAILURE_s, "Thread Context");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    self->contextSupportEnabled = DDS_BOOLEAN_TRUE;
    VOXClock *monitoringClock = self->monotonicClock != nullptr ? self->monotonicClock : self->systemClock;
    if (!VOX_MonitoringGlobals_initialize(&self->monitoringGlobals, monitoringClock, self->tssFactory)) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_FAILED_TO_INITIALIZE_TEMPLATE, "%s",
                                 "Monitoring globals");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

}  // namespace

extern "C" {

void DDS_DomainParticipantGlobals_set_holderI(const struct DDS_DomainParticipantGlobalsHolder *holder)
{
    g_holder.store(holder, std::memory_order_release);
}

struct DDS_DomainParticipantGlobals *DDS_DomainParticipantGlobals_get_instanceI(void)
{
    return &g_singleton;
}

// Returns 0 for success and also for a null argument, which adds nothing; 1 means failure. There
// is no check for a factory that is already listed: adding it twice makes two nodes, and one
// delete call removes the first of them.
int DDS_DomainParticipantGlobals_addFactoryToList(struct DDS_DomainParticipantGlobals *self,
                                                  DDS_DomainParticipantFactory *factory)
{
    if (self == nullptr || factory == nullptr) {
        return 0;
    }
    // Allocated before the lock is taken, so the lock covers just the linking, and a failed lock
    // leaves nothing but the node to free.
    DDS_DomainParticipantGlobalsFactoryNode *node = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&node, DDS_DomainParticipantGlobalsFactoryNode)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_OUT_OF_RESOURCES_s, "factory list node");
        return 1;
    }
    node->next = nullptr;
    node->factory = factory;
    if (DDS_DomainParticipantGlobals_lock(self) != 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "lock globals");
        VOXOsapiHeap_freeStructure(node);
        return 1;
    }
    DDS_DomainParticipantGlobalsFactoryList &list = self->factoryList;
    node->prev = list.tail;
    if (list.tail != nullptr) {
        list.tail->next = node;
    } else {
        list.head = node;
    }
    list.tail = node;
    ++list.count;
    if (DDS_DomainParticipantGlobals_unlock(self) != 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "unlock globals");
        return 1;
    }
    return 0;
}

void DDS_DomainParticipantGlobals_deleteFactoryFromList(struct DDS_DomainParticipantGlobals *self,
                                                        DDS_DomainParticipantFactory *factory)
{
    if (self == nullptr || factory == nullptr) {
        return;
    }
    if (DDS_DomainParticipantGlobals_lock(self) != 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "lock globals");
        return;
    }
    DDS_DomainParticipantGlobalsFactoryList &list = self->factoryList;
    DDS_DomainParticipantGlobalsFactoryNode *node = list.head;
    // Stops at the first node for this factory. When there is none, node ends up null and nothing
    // is unlinked or freed.
    while (node != nullptr && node->factory != factory) {
        node = node->next;
    }
    // With nodes A, B and C, removing B joins A and C. A has no previous node, so removing it
    // makes B the head with a null prev; removing the sole node leaves head and tail null.
    if (node != nullptr) {
        (node->prev != nullptr ? node->prev->next : list.head) = node->next;
        (node->next != nullptr ? node->next->prev : list.tail) = node->prev;
        --list.count;
    }
    if (DDS_DomainParticipantGlobals_unlock(self) != 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "unlock globals");
    }
    // Freed after the unlock: once unlinked, the node can no longer be reached through the list.
    if (node != nullptr) {
        VOXOsapiHeap_freeStructure(node);
    }
}

// Hands out the live list without taking the lock. Whoever walks it needs
// DDS_DomainParticipantGlobals_lock around the walk, since adding and deleting change it under
// that lock.
struct DDS_DomainParticipantGlobalsFactoryList *DDS_DomainParticipantGlobals_getParticipantFactoryList(void)
{
    return &g_singleton.factoryList;
}

struct VOX_MonitoringGlobals *DDS_DomainParticipantGlobals_getMonitoringGlobals(void)
{
    return &g_singleton.monitoringGlobals;
}

// The first call builds the contents and later ones just add a reference, to be given back through
// DDS_DomainParticipantGlobals_finalizeI. A failed build leaves refCount at 0, so a later call may
// try again. With useGlobalLock false the caller must keep other threads out, as refCount is a
// plain counter.
DDS_ReturnCode_t DDS_DomainParticipantGlobals_initializeI(struct DDS_DomainParticipantGlobals *self,
                                                         DDS_Boolean useGlobalLock)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_ERROR;
    }
    if (useGlobalLock && !VOXOsapi_global_lock()) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_MUTEX_TAKE_FAILURE);
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    if (self->refCount != 0) {
        ++self->refCount;
    } else {
        result = build(self);
        if (result != DDS_RETCODE_OK) {
            // False leaves the TypeCode factory alone: this undoes a build and does not release a
            // last reference.
            teardown(self, false);
        }
    }
    if (useGlobalLock && !VOXOsapi_global_unlock()) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_MUTEX_GIVE_FAILURE);
        return DDS_RETCODE_ERROR;
    }
    return result;
}

void DDS_DomainParticipantGlobals_set_teardown_hookI(DDS_DomainParticipantGlobals_TeardownHook hook)
{
    g_teardownHook.store(hook, std::memory_order_release);
}

// Takes the process lock first and the holder's lock second, and gives them back in reverse.
// Returns 0 for success, which includes a null self and a release that destroys nothing, and 1
// when a lock could not be taken or given.
int DDS_DomainParticipantGlobals_finalizeI(struct DDS_DomainParticipantGlobals *self, DDS_Boolean fromTypeCodeFactory,
                                           DDS_Boolean useGlobalLock)
{
    if (self == nullptr) {
        return 0;
    }
    if (useGlobalLock && !VOXOsapi_global_lock()) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_MUTEX_TAKE_FAILURE);
        return 1;
    }
    if (holderLock() != 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_MUTEX_TAKE_FAILURE);
        if (useGlobalLock && !VOXOsapi_global_unlock()) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_MUTEX_GIVE_FAILURE);
        }
        return 1;
    }
    /* The TypeCode factory singleton, once it exists, holds one reference that goes only together
     * with the last other holder's. */
    const bool typeCodeFactoryHolds = holderHolds();
    bool destroy = false;
    if (!fromTypeCodeFactory) {
        // Say three references exist, one of them the TypeCode factory's. The first release leaves
        // 2 and keeps the contents; the second leaves 1, the factory's own, so everything goes.
        // Without that factory the count must reach 0.
        if (self->refCount > 0) {
            --self->refCount;
            destroy = self->refCount == 0 || (self->refCount == 1 && typeCodeFactoryHolds);
        }
    } else if (typeCodeFactoryHolds && self->refCount == 1) {
        // The TypeCode factory's own release takes effect when it is the last holder; with other
        // references left, the call changes nothing and still returns 0.
        --self->refCount;
        destroy = true;
    }
    // The holder's lock is still held here, so the holder->finalize() that teardown calls must not
    // wait for that lock unless it can be taken again by the same thread.
    if (destroy) {
        teardown(self, true);
    }
    int result = 0;
    if (holderUnlock() != 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_MUTEX_GIVE_FAILURE);
        result = 1;
    }
    if (useGlobalLock && !VOXOsapi_global_unlock()) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_MUTEX_GIVE_FAILURE);
        result = 1;
    }
    return result;
}

DDS_Boolean DDS_DomainParticipantGlobals_is_initializedI(struct DDS_DomainParticipantGlobals *self)
{
    // The mutex stands for the whole contents: build creates it first and teardown deletes it
    // after the other objects.
    return self != nullptr && self->mutex != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

int DDS_DomainParticipantGlobals_lock(struct DDS_DomainParticipantGlobals *self)
{
    if (self == nullptr || VOXOsapiSemaphore_take(self->mutex, nullptr) != VOX_OSAPI_SEMAPHORE_STATUS_OK) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_FAILED_TO_LOCK_TEMPLATE, "%s\n",
                                 "DomainParticipantGlobals");
        return 1;
    }
    return 0;
}

int DDS_DomainParticipantGlobals_unlock(struct DDS_DomainParticipantGlobals *self)
{
    if (self == nullptr || VOXOsapiSemaphore_give(self->mutex) != VOX_OSAPI_SEMAPHORE_STATUS_OK) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_FAILED_TO_UNLOCK_TEMPLATE, "%s\n",
                                 "DomainParticipantGlobals");
        return 1;
    }
    return 0;
}

struct ZIZOWorkerFactory *DDS_DomainParticipantGlobals_initializeWorkerFactoryI(
        struct DDS_DomainParticipantGlobals *self, const struct ZIZOWorkerFactoryProperty *property, DDS_Long *existed)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    // Fast path without the lock. Both fields are tested because an earlier call may have
    // published the factory and then failed to create the callback record description.
    ZIZOWorkerFactory *factory = loadShared(self->workerFactory);
    if (factory != nullptr && loadShared(self->callbackInfoPerWorker) != nullptr) {
        if (existed != nullptr) {
            *existed = 1;
        }
        return factory;
    }
    if (!DDS_DomainParticipantGlobals_is_initializedI(self)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s,
                         "Potential library mismatch.\nThis may happen if your application uses the static and "
                         "the shared VOX core\nlibraries simultaneously.\nFor example, using the shared VOX "
                         "Monitoring library\nand linking statically with the VOX core libraries will cause "
                         "this mismatch");
        return nullptr;
    }
    if (DDS_DomainParticipantGlobals_lock(self) != 0) {
        return nullptr;
    }
    DDS_Long before = 1;
    // Read again under the lock, as another thread may have created the factory since the fast
    // path looked. The property therefore counts just for the call that creates it.
    factory = self->workerFactory;
    if (factory == nullptr) {
        before = 0;
        factory = ZIZOWorkerFactory_newWithProperty(property, "domain-participant-global");
        if (factory == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_s, "workerFactory");
            DDS_DomainParticipantGlobals_unlock(self);
            return nullptr;
        }
        ZIZOWorkerFactory_setThreadExitDestructor(factory, DDS_DomainParticipantGlobals_workerTssDestructor);
        ZIZOWorkerGlobals_setWorkerFactory(factory);
    }
    if (self->callbackInfoPerWorker == nullptr) {
        ZIZOObjectPerWorker *description =
                ZIZOWorkerFactory_createObjectPerWorker(factory, createCallbackInfo, destroyCallbackInfo, nullptr);
        if (description == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_s, "callbackInfoPerWorker");
            // Published although this call fails, so that the factory is not lost: the next call
            // finds it, reports it as existing and retries just the description.
            storeShared(self->workerFactory, factory);
            DDS_DomainParticipantGlobals_unlock(self);
            return nullptr;
        }
        storeShared(self->callbackInfoPerWorker, description);
    }
    /* Published last: the fast path tests both fields. */
    storeShared(self->workerFactory, factory);
    DDS_DomainParticipantGlobals_unlock(self);
    if (existed != nullptr) {
        *existed = before;
    }
    return factory;
}

struct ZIZOWorkerFactory *DDS_DomainParticipantGlobals_get_worker_factoryI(void)
{
    return DDS_DomainParticipantGlobals_is_initializedI(&g_singleton) ? loadShared(g_singleton.workerFactory)
                                                                        : nullptr;
}

void DDS_DomainParticipantGlobals_workerTssDestructor(void *value)
{
    ZIZOWorker *worker = static_cast<ZIZOWorker *>(value);
    if (worker == nullptr) {
        return;
    }
    /* No process lock here: the core runs this while it keeps the factory from being deleted, and
     * a thread that finalizes the globals holds the process lock while it deletes the factory, so
     * waiting for that lock here could deadlock. The factory pointer is read atomically; once the
     * globals dropped it, deleting the factory destroys the worker. */
    ZIZOWorkerFactory *factory = DDS_DomainParticipantGlobals_get_worker_factoryI();
    // A worker of a different factory is not this one's to destroy, and a null factory means the
    // globals have already let go of it.
    if (factory == nullptr || ZIZOWorker_getWorkerFactory(worker) != factory) {
        return;
    }
    ZIZOWorkerFactory_destroyWorkerEx(factory, worker, worker);
}

struct ZIZOWorker *DDS_DomainParticipantGlobals_get_worker_per_threadI(struct DDS_DomainParticipantGlobals *self)
{
    ZIZOWorkerFactory *factory = self != nullptr ? loadShared(self->workerFactory) : nullptr;
    return factory != nullptr ? ZIZOWorkerFactory_assertWorkerPerThread(factory) : nullptr;
}

struct ZIZOWorker *DDS_DomainParticipantGlobals_create_worker_per_thread_with_nameI(
        struct DDS_DomainParticipantGlobals *self, const char *name)
{
    ZIZOWorkerFactory *factory = self != nullptr ? loadShared(self->workerFactory) : nullptr;
    return factory != nullptr ? ZIZOWorkerFactory_createWorkerPerThread(factory, name) : nullptr;
}

int DDS_DomainParticipantGlobals_set_worker_per_threadI(struct DDS_DomainParticipantGlobals *self,
                                                        struct ZIZOWorker *worker)
{
    ZIZOWorkerFactory *factory = self != nullptr ? loadShared(self->workerFactory) : nullptr;
    if (factory == nullptr || worker == nullptr) {
        return 1;
    }
    if (ZIZOWorkerFactory_getWorkerPerThread(factory) == worker) {
        return 0;
    }
    // A worker of another factory is not attached to the thread. That gives a warning and the
    // result 0; the result 1 stands for a missing factory or worker and for a failed association.
    if (ZIZOWorker_getWorkerFactory(worker) != factory) {
        DDSLog_messageTemplate(VOX_LOG_BIT_WARN, DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_FAILED_TO_SET_TEMPLATE,
                               "worker per thread. Worker factory mismatch: worker='%s', workerFactory=%p, "
                               "expected=%p\n",
                               ZIZOWorker_getName(worker), static_cast<void *>(ZIZOWorker_getWorkerFactory(worker)),
                               static_cast<void *>(factory));
        return 0;
    }
    if (!ZIZOWorker_associateThread(worker)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, ZIZO_LOG_WORKER_ASSOCIATE_THREAD_FAILURE_s,
                         ZIZOWorker_getName(worker));
        return 1;
    }
    return 0;
}

// TRUE means one level was added, to be matched by one
// DDS_DomainParticipantGlobals_clear_callback_infoI. After FALSE nothing was added, and a clear
// would end a level of the callback already running.
DDS_Boolean DDS_DomainParticipantGlobals_set_callback_infoI(struct DDS_DomainParticipantGlobals *self,
                                                            struct DDS_EntityImpl *entity, struct ZIZOExclusiveArea *ea,
                                                            DDS_StatusMask statusKind, DDS_Boolean restricted,
                                                            struct ZIZOWorker *worker)
{
    bool marked = false;
    enterCallback(self, entity, ea, statusKind, restricted, worker, &marked);
    return marked ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_DomainParticipantGlobals_clear_callback_infoI(struct DDS_DomainParticipantGlobals *self,
                                                              struct ZIZOWorker *worker)
{
    return leaveCallback(self != nullptr ? callbackInfoOf(self, worker) : nullptr);
}

// Enters in the same way as DDS_DomainParticipantGlobals_set_callback_infoI but returns the
// record, so that DDS_DomainParticipantGlobals_leave_callbackI can end the callback without
// looking it up through the worker again.
struct DDS_CallbackInfo *DDS_DomainParticipantGlobals_enter_callbackI(struct DDS_DomainParticipantGlobals *self,
                                                                    struct DDS_EntityImpl *entity,
                                                                    struct ZIZOExclusiveArea *ea,
                                                                    DDS_StatusMask statusKind, DDS_Boolean restricted,
                                                                    struct ZIZOWorker *worker)
{
    bool marked = false;
    return enterCallback(self, entity, ea, statusKind, restricted, worker, &marked);
}

DDS_Boolean DDS_DomainParticipantGlobals_leave_callbackI(struct DDS_CallbackInfo *info)
{
    return leaveCallback(info);
}

DDS_Boolean DDS_DomainParticipantGlobals_is_in_callbackI(const struct DDS_CallbackInfo *info)
{
    return info != nullptr && info->entity != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_DomainParticipantGlobals_is_operation_legalI(struct DDS_DomainParticipantGlobals *self,
                                                             struct ZIZOExclusiveArea *ea,
                                                             struct DDS_EntityImpl *entity, struct ZIZOWorker *worker,
                                                             DDS_Boolean log)
{
    /* Asked by every write, take and loan return: outside a callback, or inside one on its own
     * area (a listener taking from its reader), the answer is here; every other case goes through
     * the rules in full. */
    const DDS_CallbackInfo *info = self != nullptr ? callbackInfoOf(self, worker) : nullptr;
    if (info == nullptr || info->entity == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    // These conditions repeat the ones under which legalInCallback answers TRUE before it compares
    // levels. Keep the two in step, as this shortcut must not accept anything that function
    // refuses.
    if (!info->restricted && ea != nullptr && (entity == nullptr || entity != info->entity) &&
        (info->exclusiveArea == nullptr || info->exclusiveArea == ea)) {
        return DDS_BOOLEAN_TRUE;
    }
    return legalInCallback(info, ea, entity, log);
}

struct ZIZOWorker *DDS_DomainParticipantGlobals_get_legal_workerI(struct ZIZOExclusiveArea *ea, DDS_Boolean *legal)
{
    // The worker is returned whether or not the operation is legal, so the caller has to check
    // *legal too. The null entity leaves the deletion rule out, and refusals are logged. Without a
    // worker there is no callback record and the answer is legal.
    ZIZOWorker *worker = DDS_DomainParticipantGlobals_get_worker_per_threadI(&g_singleton);
    *legal = DDS_DomainParticipantGlobals_is_operation_legalI(&g_singleton, ea, nullptr, worker, DDS_BOOLEAN_TRUE);
    return worker;
}

struct ZIZOObjectPerWorker *DDS_DomainParticipantGlobals_get_callbackInfoPerWorkerI(
        struct DDS_DomainParticipantGlobals *self)
{
    return self != nullptr ? loadShared(self->callbackInfoPerWorker) : nullptr;
}

struct VOXClock *DDS_DomainParticipantGlobals_get_system_clock(void)
{
    // Null before initialization and after teardown. No reference is added, so the clock may be
    // used just as long as the caller keeps the globals alive.
    return g_singleton.systemClock;
}

struct DDS_RtpsAppIdGenerator *DDS_DomainParticipantGlobals_get_rtps_app_id_generatorI(
        struct DDS_DomainParticipantGlobals *self)
{
    return self != nullptr ? self->appIdGenerator : nullptr;
}

}  // extern "C"
