/* The monitoring hook's globals: the monitoring, event and logging mutexes with their lock and
 * unlock operations, and the two paths by which the logger reaches the monitoring library (verbosity
 * changes and user log lines). */
#include "redevadi/common/vox_monitoring_globals.h"

#include <atomic>

#include "common/dds_c_domain_participant_globals.h"
#include "common/vox_monitoring_log.h"
#include "osapi/osapi_heap.h"
#include "osapi/osapi_semaphore.h"
#include "osapi/osapi_thread.h"
#include "osapi/osapi_time.h"

namespace {

// Each entry point that needs the globals fetches them through here, and the result is used
// without a null test, so the globals must exist before such a function is called.
VOX_MonitoringGlobals *globals()
{
    return DDS_DomainParticipantGlobals_getMonitoringGlobals();
}

// A null class pointer is what "disabled" means throughout this code. The atomic_ref gives atomic
// access while the struct field itself stays a plain pointer, and the acquire load makes what was
// written before a release store of the pointer visible to the reader.
VOX_MonitoringClass *loadClass(VOX_MonitoringGlobals *g)
{
    return std::atomic_ref<VOX_MonitoringClass *>(g->monitoring_class).load(std::memory_order_acquire);
}

// The slot is taken by reference because the atomic_ref must work on the shared field itself; a
// by-value parameter would make it load a private copy.
VOXOsapiSemaphore *loadMutex(VOXOsapiSemaphore *&slot)
{
    return std::atomic_ref<VOXOsapiSemaphore *>(slot).load(std::memory_order_acquire);
}

/* The mutex of a kind and index; NULL (logged) for an unknown kind or a missing array. */
VOXOsapiSemaphore *selectMutex(VOX_MonitoringGlobals *g, DDS_UnsignedLong kind, DDS_UnsignedLong index)
{
    switch (kind) {
    case VOX_MONITORING_MUTEX_KIND_MONITORING:
        return loadMutex(g->mutex);
    /* An index at or above the level (a library that gave out a wrong one) selects nothing, so
     * that the take fails instead of reading past the array. */
    case VOX_MONITORING_MUTEX_KIND_EVENT: {
        // The array pointer is loaded once, so the null test and the indexing use the same value.
        // VOX_MonitoringGlobalsConcurrency_initialize writes the level before its release store of
        // the array, so a reader that sees the array sees its level too. With level 4, index 3
        // selects the last entry and index 4 gives NULL. An entry whose mutex was never created is
        // also NULL.
        VOXOsapiSemaphore **array = std::atomic_ref<VOXOsapiSemaphore **>(g->event_concurrency.mutexes).load(
                std::memory_order_acquire);
        return array != nullptr && index < g->event_concurrency.concurrency_level ? array[index] : nullptr;
    }
    case VOX_MONITORING_MUTEX_KIND_LOGGING: {
        VOXOsapiSemaphore **array = std::atomic_ref<VOXOsapiSemaphore **>(g->logging_concurrency.mutexes).load(
                std::memory_order_acquire);
        return array != nullptr && index < g->logging_concurrency.concurrency_level ? array[index] : nullptr;
    }
    default:
        VOX_MonitoringLog_fatal(VOX_LOG_PRECONDITION_FAILURE_s, "unknown kind");
        return nullptr;
    }
}

}  // namespace

extern "C" {

const struct VOX_MonitoringResourceHandle VOX_MONITORING_RESOURCE_HANDLE_NIL = {nullptr, 0, 0};

struct VOX_MonitoringGlobals *VOX_MonitoringGlobals_get_instance(void)
{
    return globals();
}

// The answer is a snapshot and may be stale once returned. Code that needs the state to be tested
// again after a mutex is taken uses VOX_Monitoring_lockI with check_enabled.
DDS_Boolean VOX_Monitoring_is_enabledI(void)
{
    return loadClass(globals()) != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

struct VOX_MonitoringClass *VOX_Monitoring_get_classI(void)
{
    return loadClass(globals());
}

DDS_UnsignedLongLong VOX_Monitoring_get_generationI(void)
{
    return std::atomic_ref<DDS_UnsignedLongLong>(globals()->enable_generation).load(std::memory_order_acquire);
}

// Creates the monitoring mutex first and the thread-specific key second. If the key fails, the
// mutex, clock and factory stay stored in self, and VOX_MonitoringGlobals_finalize releases or
// clears them, since it tests the mutex and the key separately.
DDS_Boolean VOX_MonitoringGlobals_initialize(struct VOX_MonitoringGlobals *self, struct VOXClock *clock,
                                             struct VOXOsapiTssFactory *tss_factory)
{
    VOXOsapiSemaphore *mutex = VOXOsapiSemaphore_new(VOX_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
    if (mutex == nullptr) {
        VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_CREATE_TEMPLATE, "%s", "Monitoring Mutex\n");
        return DDS_BOOLEAN_FALSE;
    }
    std::atomic_ref<VOXOsapiSemaphore *>(self->mutex).store(mutex, std::memory_order_release);
    self->clock = clock;
    self->tss_factory = tss_factory;
    // The key is built in a local, so the field receives either a created key or the invalid one
    // that finalize recognises and skips.
    VOXOsapiTssKey key = VOXOsapiThread_getInvalidTssKey();
    if (!VOXOsapiThread_createKey(&key, tss_factory)) {
        self->inEnableTssKey = VOXOsapiThread_getInvalidTssKey();
        VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_CREATE_TEMPLATE, "%s", "inEnableTssKey TSS\n");
        return DDS_BOOLEAN_FALSE;
    }
    self->inEnableTssKey = key;
    return DDS_BOOLEAN_TRUE;
}

void VOX_MonitoringGlobals_finalize(struct VOX_MonitoringGlobals *self)
{
    if (self == nullptr) {
        return;
    }
    // Both calls leave their arrays alone while a monitoring class is still installed, so the
    // class pointer must be cleared before this point for the arrays to be freed.
    VOX_MonitoringGlobalsConcurrency_finalize(&self->event_concurrency);
    VOX_MonitoringGlobalsConcurrency_finalize(&self->logging_concurrency);
    VOXOsapiSemaphore *mutex = loadMutex(self->mutex);
    if (mutex != nullptr) {
        // The field is cleared before the delete, so a later load finds NULL and not a pointer to
        // a deleted semaphore.
        std::atomic_ref<VOXOsapiSemaphore *>(self->mutex).store(nullptr, std::memory_order_release);
        VOXOsapiSemaphore_delete(mutex);
    }
    if (VOXOsapiThread_isTssKeyValid(self->inEnableTssKey)) {
        // Deleting the key needs tss_factory, which is why that field is cleared only at the end.
        // The key is marked invalid even when the delete fails, so a second finalize does not try
        // it again.
        if (!VOXOsapiThread_deleteKey(self->tss_factory, self->inEnableTssKey)) {
            VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_DELETE_TEMPLATE, "%s", "enable tss key");
        }
        self->inEnableTssKey = VOXOsapiThread_getInvalidTssKey();
    }
    self->clock = nullptr;
    self->tss_factory = nullptr;
}

// Builds the array of mutexes once. When an array already exists it is kept and the call succeeds,
// whatever level is asked for: a request for 8 against an existing 4 logs a warning and the level
// stays 4.
DDS_Boolean VOX_MonitoringGlobalsConcurrency_initialize(struct VOX_MonitoringGlobalsConcurrency *self,
                                                        DDS_UnsignedLong level)
{
    if (self->mutexes != nullptr) {
        if (level != self->concurrency_level) {
            VOX_MonitoringLog_warn(VOX_LOG_FAILED_TO_INITIALIZE_TEMPLATE,
                                   "The provided concurrency_level (%u) in the Monitoring Property is immutable "
                                   "and it will not be used. Previous value configured (%u) is already "
                                   "initialized.\n",
                                   level, self->concurrency_level);
        }
        return DDS_BOOLEAN_TRUE;
    }
    self->concurrency_level = level;
    VOXOsapiSemaphore **array = nullptr;
    // Level 0 takes the failure path without allocating, since an empty array would have no index
    // to select.
    if (level == 0 || !VOXOsapiHeap_allocateArray(&array, level, VOXOsapiSemaphore *)) {
        VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_ALLOCATE_TEMPLATE,
                                "Array of %u Mutex for the Monitoring concurrency model\n", level);
        return DDS_BOOLEAN_FALSE;
    }
    // Entries are cleared first so that a creation loop that stops early leaves NULLs and not
    // garbage. With level 4 and a failure at index 2, entries 0 and 1 hold mutexes while 2 and 3
    // are NULL, which finalize skips.
    for (DDS_UnsignedLong i = 0; i < level; ++i) {
        array[i] = nullptr;
    }
    /* Published before the mutexes exist: a creation that stops part-way leaves the array in place
     * (its later entries NULL), and readers only reach it through an enabled object. */
    DDS_Boolean ok = DDS_BOOLEAN_TRUE;
    for (DDS_UnsignedLong i = 0; i < level; ++i) {
        array[i] = VOXOsapiSemaphore_new(VOX_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
        if (array[i] == nullptr) {
            VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_CREATE_TEMPLATE,
                                    "Monitoring concurrency model mutex in index %u\n", i);
            ok = DDS_BOOLEAN_FALSE;
            break;
        }
    }
    // The release store comes after the loop and runs on the failure path as well. It makes the
    // level and the entries visible to readers that load the array with acquire, and it keeps a
    // partial array reachable for finalize.
    std::atomic_ref<VOXOsapiSemaphore **>(self->mutexes).store(array, std::memory_order_release);
    return ok;
}

// The enabled test looks at the shared globals, not at self: while a class is installed the array
// is kept, because callers may still be taking its mutexes.
void VOX_MonitoringGlobalsConcurrency_finalize(struct VOX_MonitoringGlobalsConcurrency *self)
{
    if (self == nullptr || loadClass(globals()) != nullptr || self->mutexes == nullptr) {
        return;
    }
    VOXOsapiSemaphore **array = self->mutexes;
    for (DDS_UnsignedLong i = 0; i < self->concurrency_level; ++i) {
        if (array[i] != nullptr) {
            VOXOsapiSemaphore_delete(array[i]);
            array[i] = nullptr;
        }
    }
    std::atomic_ref<VOXOsapiSemaphore **>(self->mutexes).store(nullptr, std::memory_order_release);
    VOXOsapiHeap_freeArray(array);
    // The level is reset only after the loop above has used it. With the array NULL and the level
    // 0, a later initialize can choose a different level.
    self->concurrency_level = 0;
}

// The caller holds the mutex only when the result is VOX_MONITORING_LOCK_OK. The timeout counts
// for the monitoring kind alone; for event and logging mutexes it is ignored. The index matters
// only for those two kinds.
int VOX_Monitoring_lockI(DDS_UnsignedLong kind, DDS_UnsignedLong index, DDS_Boolean check_enabled,
                         DDS_Boolean log_when_disabled, const struct DDS_Duration_t *timeout)
{
    VOX_MonitoringGlobals *g = globals();
    if (check_enabled && loadClass(g) == nullptr) {
        if (log_when_disabled) {
            VOX_MonitoringLog_local(VOX_LOG_FAILED_TO_LOCK_TEMPLATE, "%s", "Zuvoruziri Zuvevud 2.0 is disabled.");
        }
        return VOX_MONITORING_LOCK_DISABLED;
    }
    VOXOsapiSemaphore *mutex = selectMutex(g, kind, index);
    if (mutex == nullptr) {
        VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_LOCK_TEMPLATE, "%s", "Taking mutex\n");
        return VOX_MONITORING_LOCK_FAILURE;
    }
    if (kind == VOX_MONITORING_MUTEX_KIND_MONITORING && timeout != nullptr) {
        const VOXNtpTime wait{timeout->sec, vox::osapi::fractionFromNanoseconds(timeout->nanosec)};
        const int status = VOXOsapiSemaphore_take(mutex, &wait);
        if (status == VOX_OSAPI_SEMAPHORE_STATUS_TIMEOUT) {
            return VOX_MONITORING_LOCK_TIMEOUT;
        }
        if (status != VOX_OSAPI_SEMAPHORE_STATUS_OK) {
            VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_LOCK_TEMPLATE, "%s", "Taking mutex\n");
            return VOX_MONITORING_LOCK_FAILURE;
        }
    } else if (VOXOsapiSemaphore_take(mutex, nullptr) != VOX_OSAPI_SEMAPHORE_STATUS_OK) {
        VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_LOCK_TEMPLATE, "%s", "Taking mutex\n");
        return VOX_MONITORING_LOCK_FAILURE;
    }
    // The class may have been removed while this thread waited for the mutex, so the first test is
    // not enough. The mutex is given back here, so that a disabled result does not leave it held.
    if (check_enabled && loadClass(g) == nullptr) {
        if (log_when_disabled) {
            VOX_MonitoringLog_local(VOX_LOG_FAILED_TO_LOCK_TEMPLATE, "%s",
                                    "Zuvoruziri Zuvevud 2.0 was disabled after taking the mutex\n");
        }
        if (VOXOsapiSemaphore_give(mutex) != VOX_OSAPI_SEMAPHORE_STATUS_OK) {
            VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_UNLOCK_TEMPLATE, "%s", "Giving mutex\n");
            return VOX_MONITORING_LOCK_FAILURE;
        }
        return VOX_MONITORING_LOCK_DISABLED;
    }
    return VOX_MONITORING_LOCK_OK;
}

// The mutex is found again from kind and index, so the caller must pass the same pair it locked
// with.
int VOX_Monitoring_unlockI(DDS_UnsignedLong kind, DDS_UnsignedLong index, DDS_Boolean check_enabled)
{
    VOX_MonitoringGlobals *g = globals();
    if (check_enabled && loadClass(g) == nullptr) {
        return VOX_MONITORING_LOCK_DISABLED;
    }
    VOXOsapiSemaphore *mutex = selectMutex(g, kind, index);
    if (mutex == nullptr || VOXOsapiSemaphore_give(mutex) != VOX_OSAPI_SEMAPHORE_STATUS_OK) {
        VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_UNLOCK_TEMPLATE, "%s", "Giving mutex\n");
        return VOX_MONITORING_LOCK_FAILURE;
    }
    return VOX_MONITORING_LOCK_OK;
}

void VOX_Monitoring_notify_logging_collection_change(void)
{
    VOX_MonitoringClass *object = loadClass(globals());
    if (object == nullptr) {
        VOX_MonitoringLog_local(VOX_LOG_FAILED_TO_PUSH_TEMPLATE, "%s", "Zuvoruziri Zuvevud 2.0 is not enabled");
        return;
    }
    // The hook is optional, and a missing one is skipped silently; only a hook that returns false
    // is logged.
    if (object->notify_logging_collection_change != nullptr && !object->notify_logging_collection_change(object)) {
        VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_UPDATE_TEMPLATE, "%s",
                                "Zuvoruziri Zuvevud 2.0 Logging Configuration");
    }
}

// Spreads user log lines over the logging mutexes by thread. Lines with the same index are posted
// one at a time, while threads with different indexes need not wait for each other.
void VOX_Monitoring_post_log_message(const char *message, DDS_Long level, DDS_Long message_id,
                                     struct DDS_Time_t timestamp, DDS_Long value, void *first, void *second)
{
    VOX_MonitoringGlobals *g = globals();
    if (loadClass(g) == nullptr) {
        return;
    }
    /* The level is fixed once the array exists, and the array outlives every disable. */
    const DDS_UnsignedLong level_count = g->logging_concurrency.concurrency_level;
    // The remainder keeps the index below the level: thread ID 10 with level 4 gives index 2. A
    // level of 0 would divide by zero, so index 0 is used, and selectMutex then finds no mutex and
    // the lock fails.
    const DDS_UnsignedLong index =
            level_count == 0 ? 0u : static_cast<DDS_UnsignedLong>(VOXOsapiThread_getCurrentThreadID() % level_count);
    const int taken = VOX_Monitoring_lockI(VOX_MONITORING_MUTEX_KIND_LOGGING, index, DDS_BOOLEAN_TRUE,
                                           DDS_BOOLEAN_TRUE, nullptr);
    // VOX_Monitoring_lockI has already logged this case, because it was asked to log when
    // disabled.
    if (taken == VOX_MONITORING_LOCK_DISABLED) {
        return;
    }
    if (taken != VOX_MONITORING_LOCK_OK) {
        VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_LOCK_TEMPLATE, "Logging mutex with index %u", index);
        return;
    }
    VOX_MonitoringClass *object = loadClass(g);
    // The hook runs with the logging mutex held and receives the same index, which ties its work
    // to the mutex that guards it.
    if (object->post_log_message != nullptr &&
        !object->post_log_message(object, message, level, message_id, timestamp, value, first, second, index)) {
        VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_POST_TEMPLATE, "Security event into concurrent queue with index %u",
                                index);
    }
    if (VOX_Monitoring_unlockI(VOX_MONITORING_MUTEX_KIND_LOGGING, index, DDS_BOOLEAN_TRUE) ==
        VOX_MONITORING_LOCK_FAILURE) {
        VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_UNLOCK_TEMPLATE, "Logging mutex with index %u", index);
    }
}

}  // extern "C"
