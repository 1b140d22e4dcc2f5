/* The participant factory singleton: its creation and destruction under the process global lock,
 * its reference on the process globals, the factory mutex and QoS, the calling thread's worker,
 * exclusive areas and the entity-listener hooks. */
#include "domain/dds_c_domain_participant_factory_impl.h"
#include "domain/dds_c_entity_monitoring.h"
#include "domain/dds_c_registry.h"
#include "dave/participant/dave_participant.h"

#include <atomic>
#include <cstring>

#include "common/dds_c_domain_participant_globals.h"
#include "common/dds_log.h"
#include "redevadi/builtin/dds_c_builtin_octets.h"
#include "redevadi/builtin/dds_c_builtin_types.h"
#include "domain/dds_c_domain_participant_record.h"
#include "domain/dds_c_domain_participant_par_impl.h"
#include "domain/dds_c_internal_defaults.h"
#include "domain/dds_c_domain_participant_factory_profiles.h"
#include "redevadi/kova_config/kova_config_version.h"
#include "redevadi/kova_config/kova_config_logger.h"
#include "osapi/osapi_heap.h"
#include "osapi/osapi_semaphore.h"
#include "kova_config/kova_config_logger_impl.h"
#include "redevadi/qos/dds_c_qos_participant_limits.h"
#include "zizo/zizo_area_levels.h"
#include "zizo/zizo_worker.h"

namespace {

// The published singleton. It is stored only with the process global lock held, while readers may
// load it without the lock: the release store in get_instance pairs with their acquire load, so a
// thread that sees the pointer also sees the finished record.
std::atomic<DDS_DomainParticipantFactory *> g_instance {nullptr};
// Optional callbacks run at factory creation and deletion. Only the pointer is kept and nothing
// here frees it, so the table must stay valid for as long as it is installed.
std::atomic<const DDS_DomainParticipantFactoryProcessHooks *> g_processHooks {nullptr};

/* Zeroes the record and builds what it owns. 0 on success; on failure what was made is released
 * and 1 is returned. */
int initializeFactory(DDS_DomainParticipantFactory *self)
{
    // The record comes straight from the heap with no constructor run. Zeroing gives it null
    // pointers, a participantCount of 0 and workerFactoryUsed false, which the counting and QoS
    // code start from.
    std::memset(self, 0, sizeof(*self));
    self->spinPerUsecPending = DDS_BOOLEAN_TRUE;
    DDS_DomainParticipantFactoryQos_initialize(&self->qos);
    DDS_DomainParticipantFactoryQos_get_defaultI(&self->qos);
    // From here on each failure branch releases what was built before it, in reverse order, and
    // nulls the pointers it deletes. A new step needs its own branch and must be added to each
    // later one and to finalizeFactory.
    self->mutex = VOXOsapiSemaphore_new(VOX_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
    if (self->mutex == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_s, "DomainParticipantFactory Mutex");
        DDS_DomainParticipantFactoryQos_finalize(&self->qos);
        return 1;
    }
    // A configuration set in the internal defaults wins over the built-in one. newFactory asserts
    // those defaults before calling this function, so they are settled when read here.
    self->registry = DDS_Registry_new(nullptr, KOVA_g_internalDefaults.registryConfiguration != nullptr
                                                        ? KOVA_g_internalDefaults.registryConfiguration
                                                        : &DDS_INTERNAL_REGISTRY_CONFIGURATION_DEFAULT);
    if (self->registry == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_s, "dds registry");
        VOXOsapiSemaphore_delete(self->mutex);
        self->mutex = nullptr;
        DDS_DomainParticipantFactoryQos_finalize(&self->qos);
        return 1;
    }
    self->defaultThreadFactory = DDS_ThreadFactoryAdapter_createDefaultFactory();
    if (self->defaultThreadFactory == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_s, "default DDS_ThreadFactory");
        DDS_Registry_delete(self->registry);
        self->registry = nullptr;
        VOXOsapiSemaphore_delete(self->mutex);
        self->mutex = nullptr;
        DDS_DomainParticipantFactoryQos_finalize(&self->qos);
        return 1;
    }
    // The adapter is copied by value into threadFactory, while defaultThreadFactory keeps the
    // original because that pointer is what has to be handed back to deleteDefaultFactory.
    self->threadFactory = *self->defaultThreadFactory;
    // This is the last step, so its failure undoes the thread factory, the registry, the mutex and
    // the QoS, but does not call finalize_participantsI, which belongs to a successful call.
    if (DDS_DomainParticipantFactory_initialize_participantsI(self) != 0) {
        DDS_ThreadFactoryAdapter_deleteDefaultFactory(self->defaultThreadFactory);
        self->defaultThreadFactory = nullptr;
        DDS_Registry_delete(self->registry);
        self->registry = nullptr;
        VOXOsapiSemaphore_delete(self->mutex);
        self->mutex = nullptr;
        DDS_DomainParticipantFactoryQos_finalize(&self->qos);
        return 1;
    }
    return 0;
}

/* Releases what initializeFactory made. */
void finalizeFactory(DDS_DomainParticipantFactory *self)
{
    // Requires a record for which initializeFactory returned 0. Participants go first, while the
    // registry, the thread factory and the mutex still exist.
    DDS_DomainParticipantFactory_finalize_participantsI(self);
    // In a normal deletion deleteFactory has already made this call and the next one under the
    // factory mutex. They are repeated here because the failure paths of newFactory reach them
    // only through this function.
    DDS_DomainParticipantFactory_clear_type_supportsI(self);
    DDS_DomainParticipantDiscovery_finalizePluginsI(DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE);
    DDS_Registry_delete(self->registry);
    self->registry = nullptr;
    DDS_ThreadFactoryAdapter_deleteDefaultFactory(self->defaultThreadFactory);
    self->defaultThreadFactory = nullptr;
    DDS_DomainParticipantFactoryQos_finalize(&self->qos);
    // The mutex is the last thing released, and no caller may hold it at this point: deleteFactory
    // gives it back before coming here.
    if (self->mutex != nullptr) {
        VOXOsapiSemaphore_delete(self->mutex);
        self->mutex = nullptr;
    }
}

/* The logger installed when the worker factory was created is finalized with the globals. */
void finalizeLogger(struct ZIZOWorker *worker)
{
    // Reached through the teardown hook that newFactory registers. Afterwards the logger counts as
    // uninitialized, which is the condition get_worker_factoryI tests before installing it again.
    KOVA_Config_Logger_finalize(worker);
}

// Builds a complete factory but does not publish it; storing it in g_instance is left to the
// caller. The steps run from raw memory through process-wide settings, the record and the globals
// to the factory list and the creation hook, and each failure branch undoes just the steps that
// acquired something.
DDS_DomainParticipantFactory *newFactory(const char *version)
{
    DDS_DomainParticipantFactory *factory = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&factory, struct DDS_DomainParticipantFactoryImpl)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_s, "participant factory");
        return nullptr;
    }
    /* The caller holds the process global lock. */
    KOVA_InternalDefaults_assertI();
    // Without a clock in the internal defaults the logger keeps the one it has.
    if (KOVA_g_internalDefaults.clock != nullptr) {
        KOVA_Config_Logger_set_clock(KOVA_g_internalDefaults.clock);
    }
    // Registered before the globals are initialized below, so the hook is in place for whichever
    // teardown follows.
    DDS_DomainParticipantGlobals_set_teardown_hookI(finalizeLogger);
    // Nothing but the raw allocation exists yet, so a bad mask value only needs the memory freed,
    // not finalizeFactory.
    if (!KOVA_Config_load_compliance_masks(nullptr)) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_FAILED_TO_PARSE_TEMPLATE,
                                 "invalid value for property '%s'.\n", "KOVA_XTYPES_COMPLIANCE_MASK");
        VOXOsapiHeap_freeStructure(factory);
        return nullptr;
    }
    // initializeFactory cleans up after itself on failure. Calling finalizeFactory here would
    // release the same members a second time.
    if (initializeFactory(factory) != 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_INIT_FAILURE_s, "participant factory");
        VOXOsapiHeap_freeStructure(factory);
        return nullptr;
    }
    /* The caller holds the process global lock. */
    if (DDS_DomainParticipantGlobals_initializeI(DDS_DomainParticipantGlobals_get_instanceI(), DDS_BOOLEAN_FALSE) !=
        DDS_RETCODE_OK) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_FAILED_TO_INITIALIZE_TEMPLATE, "%s",
                                 "participant globals");
        // The globals were not initialized, so unlike the two failure branches further down this
        // one does not call finalizeI on them.
        finalizeFactory(factory);
        VOXOsapiHeap_freeStructure(factory);
        return nullptr;
    }
    if (DDS_DomainParticipantGlobals_addFactoryToList(DDS_DomainParticipantGlobals_get_instanceI(), factory) != 0) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_FAILED_TO_ADD_TEMPLATE, "%s",
                                 "factory to the list of factories");
        // From here on the globals reference is held, and every failure has to give it back after
        // the record is gone.
        finalizeFactory(factory);
        VOXOsapiHeap_freeStructure(factory);
        DDS_DomainParticipantGlobals_finalizeI(DDS_DomainParticipantGlobals_get_instanceI(), DDS_BOOLEAN_FALSE,
                                               DDS_BOOLEAN_FALSE);
        return nullptr;
    }
    // Both the table and the single callback are optional. A callback that returns false vetoes
    // the creation. The factory is not in g_instance yet, so the callback has to work from the
    // pointer it is given.
    const DDS_DomainParticipantFactoryProcessHooks *hooks = g_processHooks.load(std::memory_order_acquire);
    if (hooks != nullptr && hooks->on_factory_created != nullptr && !hooks->on_factory_created(factory)) {
        // The factory leaves the list before its memory is freed; otherwise the globals would keep
        // a pointer to a dead record.
        DDS_DomainParticipantGlobals_deleteFactoryFromList(DDS_DomainParticipantGlobals_get_instanceI(), factory);
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_s, "AsyncWaitSet globals");
        finalizeFactory(factory);
        VOXOsapiHeap_freeStructure(factory);
        DDS_DomainParticipantGlobals_finalizeI(DDS_DomainParticipantGlobals_get_instanceI(), DDS_BOOLEAN_FALSE,
                                               DDS_BOOLEAN_FALSE);
        return nullptr;
    }
    // The caller's version string is used only for this message; null falls back to the library's
    // own.
    DDSLog_message(VOX_LOG_BIT_LOCAL, DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_STARTED_KOVA_VERSION_s,
                   version != nullptr ? version : KOVA_Config_Version_to_string());
    return factory;
}

/* Names every participant still alive (newest first, as the factory lists them) with its GUID. */
void logOutstandingParticipants(DDS_DomainParticipantFactory *self)
{
    // The sequence is finalized on both paths below, also when listing the participants fails and
    // nothing is logged.
    DDS_DomainParticipantSeq participants = DDS_SEQUENCE_INITIALIZER;
    if (DDS_DomainParticipantFactory_get_participants(self, &participants) == DDS_RETCODE_OK) {
        const DDS_Long count = DDS_DomainParticipantSeq_get_length(&participants);
        for (DDS_Long i = 0; i < count; ++i) {
            DDS_DomainParticipant *participant = *DDS_DomainParticipantSeq_get_reference(&participants, i);
            // A null entry is skipped but still uses up its index, so the numbers in the log are
            // positions in the sequence and can have gaps.
            if (participant == nullptr) {
                continue;
            }
            const char *name = DDS_DomainParticipant_get_nameI(participant);
            // Zero-initialized so that a participant without a presentation participant is still
            // reported, with a GUID of four zeros.
            DAVEGuid guid{};
            if (DAVEParticipant *core = DDS_DomainParticipant_get_presentation_participantI(participant)) {
                DAVEParticipant_getGuid(core, &guid);
            }
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_IDENTIFY_OUTSTANDING_PARTICIPANT_dsg, i,
                             name != nullptr ? name : "", guid.value[0], guid.value[1], guid.value[2],
                             guid.value[3]);
        }
    }
    DDS_DomainParticipantSeq_finalize(&participants);
}

/* Destroys the record unless participants are alive (PRECONDITION_NOT_MET, nothing changed). Runs
 * under the process global lock. */
DDS_ReturnCode_t deleteFactory(DDS_DomainParticipantFactory *self)
{
    // A null mutex marks a record that finalizeFactory has already been through, and there is
    // nothing left to lock or release.
    if (self->mutex == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_DESTRUCTION_FAILURE_s,
                         "factory instance: mutex already deleted");
        return DDS_RETCODE_ERROR;
    }
    /* Monitoring goes with the factory that enabled it, also when the deletion is refused. */
    if (const DDS_EntityMonitoringHooks *monitoring = DDS_Entity_get_monitoring_hooksI()) {
        monitoring->disable(self);
    }
    // With two participants alive, for example, the count 2 is logged, both are named and
    // PRECONDITION_NOT_MET is returned. finalize_instance then leaves g_instance set, so the same
    // factory stays in use and the deletion can be tried again once they are gone.
    const DDS_Long live = DDS_DomainParticipantFactory_get_participant_countI(self);
    if (live != 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_DESTRUCTION_FAILURE_OUTSTANDING_PARTICIPANTS_d, live);
        logOutstandingParticipants(self);
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // The mutex is taken only after the participant check, because logOutstandingParticipants
    // calls a public factory method and runs without it.
    if (DDS_DomainParticipantFactory_lockI(self) != 0) {
        return DDS_RETCODE_ERROR;
    }
    DDS_DomainParticipantFactory_clear_type_supportsI(self);
    DDS_DomainParticipantDiscovery_finalizePluginsI(DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE);
    const DDS_DomainParticipantFactoryProcessHooks *hooks = g_processHooks.load(std::memory_order_acquire);
    if (hooks != nullptr && hooks->on_factory_deleted != nullptr) {
        // The callback runs with the process global lock and the factory mutex both held, while
        // the record is still intact and still on the globals' list.
        hooks->on_factory_deleted(self);
    }
    // The mutex has to be given back before finalizeFactory, which deletes the semaphore itself.
    if (DDS_DomainParticipantFactory_unlockI(self) != 0) {
        return DDS_RETCODE_ERROR;
    }
    // Unlisting comes before the record is torn down, so nobody walking the list of factories can
    // reach a half-released one.
    DDS_DomainParticipantGlobals_deleteFactoryFromList(DDS_DomainParticipantGlobals_get_instanceI(), self);
    finalizeFactory(self);
    VOXOsapiHeap_freeStructure(self);
    // Gives back the reference that newFactory took. The record is already freed, so nothing from
    // here on may touch self.
    if (DDS_DomainParticipantGlobals_finalizeI(DDS_DomainParticipantGlobals_get_instanceI(), DDS_BOOLEAN_FALSE,
                                               DDS_BOOLEAN_FALSE) != 0) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_FAILED_TO_FINALIZE_TEMPLATE, "%s",
                                 "participant globals");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

}  // namespace

extern "C" {

// Exclusive area levels under DDS names, in the form create_EA takes as its level argument. In C++
// a namespace-scope const has internal linkage unless an earlier declaration says extern, so other
// source files can use these only through such a declaration in an included header.
const DDS_Long DDS_TABLE_EXCLUSIVE_AREA_LEVEL = ZIZO_EA_LEVEL_PARTICIPANT_TABLE;
const DDS_Long DDS_SUBSCRIBER_EXCLUSIVE_AREA_LEVEL = ZIZO_EA_LEVEL_SUBSCRIBER;
const DDS_Long DDS_PUBLISHER_EXCLUSIVE_AREA_LEVEL = ZIZO_EA_LEVEL_PUBLISHER;
const DDS_Long DDS_CONDITION_EXCLUSIVE_AREA_LEVEL = ZIZO_EA_LEVEL_CONDITION;
const DDS_Long DDS_RECORD_EXCLUSIVE_AREA_LEVEL = ZIZO_EA_LEVEL_PARTICIPANT_RECORD;
const DDS_Long DDS_REMOTE_EXCLUSIVE_AREA_LEVEL = ZIZO_EA_LEVEL_REMOTE_ENDPOINT;
const DDS_Long DDS_BLOCKING_EXCLUSIVE_AREA_LEVEL = ZIZO_EA_LEVEL_BLOCKING;
const DDS_Long DDS_NETIO_RECEIVER_TABLE_EXCLUSIVE_AREA_LEVEL = ZIZO_EA_LEVEL_NETIO_RECEIVER;
const DDS_Long DDS_DATABASE_EXCLUSIVE_AREA_LEVEL = ZIZO_EA_LEVEL_DATABASE;
const DDS_Long DDS_WAITSET_EXCLUSIVE_AREA_LEVEL = ZIZO_EA_LEVEL_WAITSET;
// Follows g_instance: set to 1 after the factory is stored and back to 0 after it is cleared, both
// times under the process global lock. It is a plain integer, so it gives no ordering to a thread
// that reads it without that lock.
DDS_Long gDomainParticipantFactory_initialized = 0;

// Double-checked creation: the usual call is a single atomic load, and only a caller that finds no
// factory takes the process global lock. Returns null when the lock or the creation fails;
// g_instance then stays null, so a later call tries again.
DDS_DomainParticipantFactory *DDS_DomainParticipantFactory_get_instance(void)
{
    DDS_DomainParticipantFactory *factory = g_instance.load(std::memory_order_acquire);
    if (factory != nullptr) {
        return factory;
    }
    if (!VOXOsapi_global_lock()) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_MUTEX_TAKE_FAILURE);
        return nullptr;
    }
    // Checked again because another thread may have won. If A and B both saw null, A creates the
    // factory under the lock and B then finds it here and skips the creation. Relaxed order is
    // enough since the lock already orders the two.
    factory = g_instance.load(std::memory_order_relaxed);
    if (factory == nullptr) {
        factory = DDS_DomainParticipantFactory_newI(KOVA_Config_Version_to_string());
        if (factory == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_s, "participant factory");
        } else {
            // Stored only once newI has returned a finished factory, because readers on the fast
            // path use the pointer without further checks.
            g_instance.store(factory, std::memory_order_release);
            gDomainParticipantFactory_initialized = 1;
        }
    }
    // A failure to unlock is only logged; the factory exists and is still returned.
    if (!VOXOsapi_global_unlock()) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_MUTEX_GIVE_FAILURE);
    }
    if (factory != nullptr) {
        // The builtin types' TypeCodes live as long as the factory: made with it, before any
        // participant registers the types, and released when it is finalized.
        (void) DDS_String_get_typecode();
        (void) DDS_KeyedString_get_typecode();
        (void) DDS_Octets_get_typecode();
        (void) DDS_KeyedOctets_get_typecode();
    }
    return factory;
}

// The counterpart of get_instance, also under the process global lock. Calling it with no factory
// is not an error and returns OK, so it may be called twice.
DDS_ReturnCode_t DDS_DomainParticipantFactory_finalize_instance(void)
{
    if (g_instance.load(std::memory_order_acquire) == nullptr) {
        return DDS_RETCODE_OK;
    }
    if (!VOXOsapi_global_lock()) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_MUTEX_TAKE_FAILURE);
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    // Read again under the lock, since another thread may have finalized the factory after the
    // first check; in that case the result stays OK.
    DDS_DomainParticipantFactory *factory = g_instance.load(std::memory_order_relaxed);
    if (factory != nullptr) {
        // With no participant left nothing refers to the builtin types' TypeCodes: release them
        // while the TypeCode factory that made them is still held.
        DDS_Long participants = -1;
        // The count starts at -1 and must come back as exactly 0. While participants exist the
        // deletion below is going to be refused, and the TypeCodes have to survive for them.
        if (DDS_DomainParticipantFactory_get_participant_count(factory, &participants) == DDS_RETCODE_OK &&
            participants == 0) {
            DDS_BuiltinTypes_release_typecodesI();
        }
        result = deleteFactory(factory);
        // After a successful deletion the pointer is cleared before the lock is released, so the
        // next get_instance builds a new factory instead of returning freed memory.
        if (result == DDS_RETCODE_OK) {
            g_instance.store(nullptr, std::memory_order_release);
            gDomainParticipantFactory_initialized = 0;
        }
    }
    if (!VOXOsapi_global_unlock()) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_MUTEX_GIVE_FAILURE);
        // An unlock failure replaces the result, so ERROR can be returned even though the factory
        // has been destroyed and g_instance cleared.
        result = DDS_RETCODE_ERROR;
    }
    return result;
}

// Gives newFactory C linkage. The caller must already hold the process global lock and owns the
// decision to publish the result; g_instance is not touched here.
DDS_DomainParticipantFactory *DDS_DomainParticipantFactory_newI(const char *version)
{
    return newFactory(version);
}

// The table is consulted when a factory is created and again when it is deleted. Installed after
// the first get_instance, it takes part only in the deletion of that factory. Null removes it.
void DDS_DomainParticipantFactory_set_process_hooksI(const struct DDS_DomainParticipantFactoryProcessHooks *hooks)
{
    g_processHooks.store(hooks, std::memory_order_release);
}

const struct DDS_DomainParticipantFactoryProcessHooks *DDS_DomainParticipantFactory_get_process_hooksI(void)
{
    return g_processHooks.load(std::memory_order_acquire);
}

// Returns 0 on success and 1 on failure, not a DDS return code. self is not checked, so callers
// validate it first. Code that also needs the globals mutex must take that one before this.
int DDS_DomainParticipantFactory_lockI(DDS_DomainParticipantFactory *self)
{
    if (VOXOsapiSemaphore_take(self->mutex, nullptr) != VOX_OSAPI_SEMAPHORE_STATUS_OK) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_FAILED_TO_LOCK_TEMPLATE, "%s",
                                 "DomainParticipantFactory");
        return 1;
    }
    return 0;
}

// Same convention as lockI: 0 or 1. It must not be called after finalizeFactory, which sets the
// mutex to null.
int DDS_DomainParticipantFactory_unlockI(DDS_DomainParticipantFactory *self)
{
    if (VOXOsapiSemaphore_give(self->mutex) != VOX_OSAPI_SEMAPHORE_STATUS_OK) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_FAILED_TO_UNLOCK_TEMPLATE, "%s",
                                 "DomainParticipantFactory");
        return 1;
    }
    return 0;
}

// The count is a plain DDS_Long in the zeroed record and is made atomic at each access through
// atomic_ref, so changing it does not need the factory mutex. A new access has to go the same way.
void DDS_DomainParticipantFactory_add_participantI(DDS_DomainParticipantFactory *self)
{
    std::atomic_ref<DDS_Long>(self->participantCount).fetch_add(1, std::memory_order_release);
}

// Must balance one add_participantI; a missing call keeps deleteFactory refusing. The release
// order pairs with the acquire load in get_participant_countI, so a deletion that reads 0 also
// sees what the departing participants wrote before they were counted out.
void DDS_DomainParticipantFactory_remove_participantI(DDS_DomainParticipantFactory *self)
{
    std::atomic_ref<DDS_Long>(self->participantCount).fetch_sub(1, std::memory_order_release);
}

DDS_Long DDS_DomainParticipantFactory_get_participant_countI(DDS_DomainParticipantFactory *self)
{
    return std::atomic_ref<DDS_Long>(self->participantCount).load(std::memory_order_acquire);
}

// Copies under the factory mutex, so the caller cannot receive a mix of old and new values from a
// concurrent set_qos. The result is that of the copy; a failed unlock is only logged.
DDS_ReturnCode_t DDS_DomainParticipantFactory_get_qos(DDS_DomainParticipantFactory *self,
                                                     struct DDS_DomainParticipantFactoryQos *qos)
{
    if (self == nullptr || qos == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "qos");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (DDS_DomainParticipantFactory_lockI(self) != 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "lock factory");
        return DDS_RETCODE_ERROR;
    }
    const DDS_ReturnCode_t result = DDS_DomainParticipantFactoryQos_copy(qos, &self->qos);
    if (DDS_DomainParticipantFactory_unlockI(self) != 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "unlock factory");
    }
    return result;
}

// Checks and applies the new QoS in stages: consistency, immutable resource limits, logging,
// monitoring, then the stored copy and the profiles. This function writes self->qos only at the
// copy, so a return before it does not replace the stored policies. Each early return has to
// release exactly the mutexes held at that stage.
DDS_ReturnCode_t DDS_DomainParticipantFactory_set_qos(DDS_DomainParticipantFactory *self,
                                                     const struct DDS_DomainParticipantFactoryQos *qos)
{
    if (self == nullptr || qos == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "qos");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (!DDS_DomainParticipantFactoryQos_is_consistentI(qos)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_INCONSISTENT_QOS);
        return DDS_RETCODE_INCONSISTENT_POLICY;
    }
    DDS_DomainParticipantGlobals *globals = DDS_DomainParticipantGlobals_get_instanceI();
    /* Lock order: the globals mutex, then the factory mutex. */
    if (DDS_DomainParticipantGlobals_lock(globals) != 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "lock globals");
        return DDS_RETCODE_ERROR;
    }
    if (DDS_DomainParticipantFactory_lockI(self) != 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "lock factory");
        if (DDS_DomainParticipantGlobals_unlock(globals) != 0) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "unlock globals");
        }
        return DDS_RETCODE_ERROR;
    }
    // Set by get_worker_factoryI once this factory has obtained the worker factory; it tells the
    // check below whether the limits have been put to use.
    const DDS_Boolean used = std::atomic_ref<DDS_Boolean>(self->workerFactoryUsed).load(std::memory_order_relaxed);
    // The resource limits are compared only when a worker factory exists. Before that, any
    // consistent limits are accepted, because nothing has been sized by them yet.
    if (globals->workerFactory != nullptr &&
        !DDS_SystemResourceLimitsQosPolicy_check_immutableI(&self->qos.resource_limits, &qos->resource_limits, used)) {
        if (DDS_DomainParticipantFactory_unlockI(self) != 0) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "unlock factory");
        }
        if (DDS_DomainParticipantGlobals_unlock(globals) != 0) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "unlock globals");
        }
        return DDS_RETCODE_IMMUTABLE_POLICY;
    }
    // The globals mutex was needed only to look at the worker factory. The factory mutex stays
    // held for the stages that follow.
    if (DDS_DomainParticipantGlobals_unlock(globals) != 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "unlock globals");
    }
    // With equal logging policies the first test fails and the logger is not reconfigured, so
    // settings made on it by other means are not reapplied over by an unrelated QoS change.
    if (!DDS_LoggingQosPolicy_equals(&qos->logging, &self->qos.logging) &&
        !KOVA_Config_Logger_configure_from_qos_policy(self, &qos->logging)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "set logging qos policy");
        if (DDS_DomainParticipantFactory_unlockI(self) != 0) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "unlock factory");
        }
        return DDS_RETCODE_ERROR;
    }
    /* A change of the monitoring policy is applied without the factory mutex (enabling walks the
     * participants and reads this factory's QoS). */
    if (!DDS_MonitoringQosPolicy_equals(&qos->monitoring, &self->qos.monitoring)) {
        if (DDS_DomainParticipantFactory_unlockI(self) != 0) {
            DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_FAILED_TO_UNLOCK_TEMPLATE, "%s", "DPF mutex.");
            return DDS_RETCODE_ERROR;
        }
        const DDS_EntityMonitoringHooks *monitoring = DDS_Entity_get_monitoring_hooksI();
        // A changed policy needs monitoring hooks to carry it out, so without them the call fails;
        // an unchanged policy never gets here and passes without hooks. The factory mutex is not
        // held at this point, which is why this branch does not unlock. While configure runs,
        // self->qos still holds the old policy.
        if (monitoring == nullptr || !monitoring->configure(self, &qos->monitoring)) {
            DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CONFIG_FAILURE_TEMPLATE, "%s",
                                     "Zuvoruziri Zuvevud 2.0.");
            return DDS_RETCODE_ERROR;
        }
        // Taken again because the comparison and the copy below work on self->qos, and the common
        // unlock further down expects the mutex to be held.
        if (DDS_DomainParticipantFactory_lockI(self) != 0) {
            DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_FAILED_TO_LOCK_TEMPLATE, "%s", "DPF mutex.");
            return DDS_RETCODE_ERROR;
        }
    }
    // Has to be worked out before the copy; afterwards the two policies would compare equal and
    // the change would be lost to load_profilesI.
    const DDS_Boolean profileChanged = !DDS_ProfileQosPolicy_equals(&qos->profile, &self->qos.profile);
    DDS_DomainParticipantFactoryQos_copy(&self->qos, qos);
    // The provider is given the stored policy rather than the caller's, so it refers to data that
    // belongs to the factory. Without a provider there is nothing to update.
    if (self->qosProvider != nullptr) {
        DDS_DomainParticipantFactory_get_profile_supportI()->set_profile_policy(self->qosProvider, &self->qos.profile);
    }
    // Released before the profiles are reloaded; load_profilesI is called with neither mutex held
    // by this function.
    if (DDS_DomainParticipantFactory_unlockI(self) != 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "unlock factory");
        return DDS_RETCODE_ERROR;
    }
    /* Every accepted QoS reloads all profile sources; a reload that fails leaves the profiles
     * unloaded and is the result. */
    return DDS_DomainParticipantFactory_load_profilesI(self, DDS_BOOLEAN_TRUE, profileChanged);
}

DDS_ReturnCode_t DDS_DomainParticipantFactory_set_entity_listener(DDS_DomainParticipantFactory *self,
                                                                  const struct DDS_EntityListener *listener)
{
    if (self == nullptr || listener == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "listener");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The structure is copied, so the caller's may go away, but whatever its members point to must
    // stay valid. A null listener is rejected above, so hooks are cleared by passing a structure
    // with empty members.
    self->entityListener = *listener;
    return DDS_RETCODE_OK;
}

struct DDS_EntityListener *DDS_DomainParticipantFactory_get_entity_listener(DDS_DomainParticipantFactory *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    // Points into the factory record itself: it shows later set_entity_listener calls and must not
    // be used after the factory is finalized.
    return &self->entityListener;
}

struct ZIZOWorkerFactory *DDS_DomainParticipantFactory_get_worker_factoryI(DDS_DomainParticipantFactory *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_GET_FAILURE_s, "factory instance");
        return nullptr;
    }
    /* The process's worker factory is made once, sized by the factory QoS's resource limits as
     * they are then (they cannot change afterwards). */
    ZIZOWorkerFactoryProperty property = ZIZO_WORKER_FACTORY_PROPERTY_DEFAULT;
    // Starts from the default properties and overlays the resource limits. This happens on each
    // call, but the values matter only for the call that creates the worker factory.
    DDS_SystemLimitsQosPolicy_to_worker_factory_property(&property, &self->qos.resource_limits);
    ZIZOWorkerFactory *workerFactory = DDS_DomainParticipantGlobals_initializeWorkerFactoryI(
            DDS_DomainParticipantGlobals_get_instanceI(), &property, nullptr);
    if (workerFactory != nullptr) {
        // From now on set_qos tells its immutability check that the limits are in use. Storing the
        // same value again on later calls changes nothing.
        std::atomic_ref<DDS_Boolean>(self->workerFactoryUsed).store(DDS_BOOLEAN_TRUE, std::memory_order_relaxed);
        /* The worker factory's creation installs the logger's back end with the output chosen so far
         * (again after the globals' teardown finalized it). */
        if (!KOVA_Config_Logger_is_initialized()) {
            KOVA_Config_Logger_init(workerFactory, nullptr, DDS_DomainParticipantGlobals_get_system_clock(), nullptr);
        }
    }
    return workerFactory;
}

// Makes sure the worker factory exists, then returns the worker of the calling thread. Another
// thread gets its own, so the result should not be handed across threads.
struct ZIZOWorker *DDS_DomainParticipantFactory_get_workerI(DDS_DomainParticipantFactory *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_GET_FAILURE_s, "factory instance");
        return nullptr;
    }
    if (DDS_DomainParticipantFactory_get_worker_factoryI(self) == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_INIT_FAILURE_s, "worker factory");
        return nullptr;
    }
    return DDS_DomainParticipantGlobals_get_worker_per_threadI(DDS_DomainParticipantGlobals_get_instanceI());
}

// Goes through get_worker_factoryI, so the first exclusive area can be what creates the worker
// factory and thereby fixes the resource limits. A null self is caught there and ends in a null
// result here.
struct ZIZOExclusiveArea *DDS_DomainParticipantFactory_create_EA(DDS_DomainParticipantFactory *self, DDS_Long level,
                                                                 const char *name)
{
    ZIZOWorkerFactory *workerFactory = DDS_DomainParticipantFactory_get_worker_factoryI(self);
    if (workerFactory == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_s, "worker factory");
        return nullptr;
    }
    ZIZOExclusiveArea *ea = ZIZOWorkerFactory_createExclusiveAreaEx(workerFactory, level, name);
    if (ea == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_ss, "EA: ",
                         name != nullptr ? name : "UNNAMED_EA");
    }
    return ea;
}

// The factory argument is ignored; the worker factory is taken from the globals, so none is
// created just to destroy something. A null area counts as already destroyed and returns OK, which
// lets cleanup code call this unconditionally.
DDS_ReturnCode_t DDS_DomainParticipantFactory_destroy_EA(DDS_DomainParticipantFactory *, struct ZIZOExclusiveArea *ea)
{
    if (ea == nullptr) {
        return DDS_RETCODE_OK;
    }
    ZIZOWorkerFactory *workerFactory = DDS_DomainParticipantGlobals_get_worker_factoryI();
    if (workerFactory == nullptr || !ZIZOWorkerFactory_destroyExclusiveArea(workerFactory, ea)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_DESTRUCTION_FAILURE_s, "exclusive area");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

}  // extern "C"
