/* The participant's database component: the core's active database with its thread, started from
 * the participant QoS's database policy, connected to the factory's thread hooks (started and
 * stopped) and to the core participant (its periodic cleanup on every wake-up), shut down with a
 * bounded wait and deleted. The database policy cannot change once the participant exists. */
#include "domain/dds_c_domain_participant_components.h"

#include <cstring>

#include "common/dds_log.h"
#include "dave/participant/dave_database.h"
#include "dave/participant/dave_participant.h"
#include "osapi/osapi_heap.h"
#include "osapi/osapi_semaphore.h"
#include "redevadi/common/dds_c_infrastructure_time.h"

/* What the core database calls: its own five members first, then what the callbacks need. */
struct DDS_DomainParticipantDatabaseListener {
    // Kept as the first member so that a pointer to the core part is also a pointer to the whole
    // record, which the callbacks cast back to.
    struct VOXEventActiveDatabaseListener core;
    // NULL until DDS_DomainParticipantDatabase_set_pres_participant stores one; onWakeup tests it
    // on each call.
    struct DAVEParticipant *presentation_participant;
    // Borrowed from the caller of initialize; finalize frees this record but not the hooks it
    // points to.
    const struct DDS_DomainParticipantFactoryThreadListener *thread_listener;
    // The same semaphore as the component's own field, which is the one finalize deletes.
    struct VOXOsapiSemaphore *shutdown_semaphore;
};

namespace {

// Passes the start of the database thread on to the factory's hook. Both the hook record and its
// function may be NULL, and then nothing is called.
void onStarted(void *, void *listener, ZIZOWorker *worker)
{
    const auto *self = static_cast<const DDS_DomainParticipantDatabaseListener *>(listener);
    if (self->thread_listener != nullptr && self->thread_listener->on_started != nullptr) {
        self->thread_listener->on_started(self->thread_listener->on_started_param, worker);
    }
}

// Gives the semaphore that prefinalize waits on, and calls the factory's stop hook when there is
// one. A failed give is only logged, so the waiting side then ends by its timeout.
void onShutdown(void *, void *listener, ZIZOWorker *worker)
{
    const auto *self = static_cast<const DDS_DomainParticipantDatabaseListener *>(listener);
    if (self->shutdown_semaphore != nullptr &&
        VOXOsapiSemaphore_give(self->shutdown_semaphore) != VOX_OSAPI_SEMAPHORE_STATUS_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_SEMAPHORE_GIVE_FAILURE);
    }
    if (self->thread_listener != nullptr && self->thread_listener->on_stopped != nullptr) {
        self->thread_listener->on_stopped(self->thread_listener->on_stopped_param, worker);
    }
}

// Hands the wake-up's own time to the core participant's cleanup, so the cleanup does not read a
// clock here.
void onWakeup(void *listener, const VOXNtpTime *now, ZIZOWorker *worker)
{
    auto *self = static_cast<DDS_DomainParticipantDatabaseListener *>(listener);
    if (self->presentation_participant != nullptr) {
        DAVEParticipant_cleanup(self->presentation_participant, now, worker);
    }
}

// Compares field by field without normalizing: 1 s 0 ns and 0 s 1000000000 ns count as different.
bool sameDuration(const DDS_Duration_t &left, const DDS_Duration_t &right)
{
    return left.sec == right.sec && left.nanosec == right.nanosec;
}

}  // namespace

extern "C" {

// Builds timer, semaphore, listener and active database in that order, because the database takes
// the others. Each step runs only while `failed` is NULL, so the first failure skips the rest and
// its name reaches the log.
DDS_ReturnCode_t DDS_DomainParticipantDatabase_initialize(DDS_DomainParticipantDatabase *self,
                                                         const char *thread_participant_id,
                                                         const DDS_DatabaseQosPolicy *policy,
                                                         ZIZOExclusiveArea *database_ea,
                                                         ZIZOWorkerFactory *worker_factory,
                                                         const DDS_DomainParticipantFactoryThreadListener *thread_listener,
                                                         VOXOsapiThreadFactory *thread_factory, ZIZOWorker *worker)
{
    // The zeroed record lets finalize tell what was created when a later step fails.
    std::memset(self, 0, sizeof(*self));
    self->shutdown_timeout = policy->shutdown_timeout;
    self->thread_listener = thread_listener;
    const char *failed = nullptr;
    self->smart_timer = VOXEventSmartTimer_new();
    if (self->smart_timer == nullptr) {
        failed = "timer";
    }
    if (failed == nullptr) {
        self->shutdown_semaphore = VOXOsapiSemaphore_new(VOX_OSAPI_SEMAPHORE_KIND_BINARY, nullptr);
        if (self->shutdown_semaphore == nullptr) {
            failed = "semaphore";
        }
    }
    if (failed == nullptr) {
        if (!VOXOsapiHeap_allocateStructure(&self->listener, struct DDS_DomainParticipantDatabaseListener)) {
            failed = "DDS_DomainParticipantDatabaseListener";
        } else {
            // Each callback gets the listener record itself as its parameter, which is what the
            // casts in onShutdown and onStarted rely on.
            self->listener->core.onShutdown = &onShutdown;
            self->listener->core.onShutdownParam = self->listener;
            self->listener->core.onStarted = &onStarted;
            self->listener->core.onStartedParam = self->listener;
            // No core participant is known at this point; set_pres_participant installs the
            // callback later.
            self->listener->core.onWakeup = nullptr;
            self->listener->thread_listener = thread_listener;
            self->listener->shutdown_semaphore = self->shutdown_semaphore;
        }
    }
    if (failed == nullptr) {
        DAVEActiveDatabaseProperty property;
        VOXEventActiveDatabaseProperty_initialize(&property);
        DDS_DatabaseQosPolicy_to_active_database_property(policy, &property, thread_participant_id);
        self->active_database = VOXEventActiveDatabase_new(worker_factory, database_ea, self->smart_timer,
                                                           &self->listener->core, &property, thread_factory, worker);
        if (self->active_database == nullptr) {
            failed = "active database";
        }
    }
    if (failed == nullptr) {
        return DDS_RETCODE_OK;
    }
    DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_s, failed);
    // finalize tests every pointer, so it can take apart a record that was built only in part.
    if (DDS_DomainParticipantDatabase_finalize(self, worker) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "DP Database finalization failed.");
    }
    // The answer is the same whichever step failed; only the log tells them apart.
    return DDS_RETCODE_OUT_OF_RESOURCES;
}

void DDS_DomainParticipantDatabase_set_pres_participant(DDS_DomainParticipantDatabase *self,
                                                        DAVEParticipant *participant)
{
    // Without a listener record there is nowhere to keep the participant, so the call does
    // nothing.
    if (self->listener == nullptr) {
        return;
    }
    self->listener->presentation_participant = participant;
    /* The database thread runs already: the callback goes in under the database's lock, which
     * also hands the participant written above to the thread. */
    if (self->active_database != nullptr) {
        VOXEventActiveDatabase_setWakeupCallback(self->active_database, &onWakeup);
    } else {
        // With no database there is no thread reading the listener, so a plain write is enough.
        self->listener->core.onWakeup = &onWakeup;
    }
}

// First half of the shutdown: asks the database to stop, then waits for onShutdown to give the
// semaphore. It deletes nothing; that is left to finalize.
DDS_ReturnCode_t DDS_DomainParticipantDatabase_prefinalize(DDS_DomainParticipantDatabase *self, ZIZOWorker *worker)
{
    if (self == nullptr || self->active_database == nullptr) {
        return DDS_RETCODE_OK;
    }
    if (!VOXEventActiveDatabase_shutdown(self->active_database, worker)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "shut down database");
        return DDS_RETCODE_ERROR;
    }
    if (self->shutdown_semaphore == nullptr) {
        return DDS_RETCODE_OK;
    }
    // The wait is bounded by the policy's shutdown_timeout as it was copied at initialize.
    VOXNtpTime timeout;
    DDS_Duration_to_ntp_time(&self->shutdown_timeout, &timeout);
    if (VOXOsapiSemaphore_take(self->shutdown_semaphore, &timeout) != VOX_OSAPI_SEMAPHORE_STATUS_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "database shutdown timeout");
        // A timeout has its own code, so the caller can tell a thread that has not reported its
        // end from a refused shutdown request, which is ERROR.
        return DDS_RETCODE_TIMEOUT;
    }
    return DDS_RETCODE_OK;
}

// Releases the parts in the reverse order of their use: the database goes first because it was
// given the listener and the timer. Every pointer is cleared, so a second call finds nothing to do
// and answers OK.
DDS_ReturnCode_t DDS_DomainParticipantDatabase_finalize(DDS_DomainParticipantDatabase *self, ZIZOWorker *worker)
{
    if (self == nullptr) {
        return DDS_RETCODE_OK;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    if (self->active_database != nullptr) {
        VOXEventActiveDatabase *database = self->active_database;
        // Cleared before the deletion, so a database whose deletion failed is not deleted again by
        // a later call.
        self->active_database = nullptr;
        if (!VOXEventActiveDatabase_delete(database, worker)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_DESTRUCTION_FAILURE_s, "database");
            result = DDS_RETCODE_ERROR;
        }
    }
    if (self->listener != nullptr) {
        VOXOsapiHeap_freeStructure(self->listener);
        self->listener = nullptr;
    }
    if (self->shutdown_semaphore != nullptr) {
        VOXOsapiSemaphore_delete(self->shutdown_semaphore);
        self->shutdown_semaphore = nullptr;
    }
    if (self->smart_timer != nullptr) {
        VOXEventSmartTimer_delete(self->smart_timer);
        self->smart_timer = nullptr;
    }
    return result;
}

void DDS_DomainParticipantDatabase_get_qos(const DDS_DomainParticipantDatabase *self, DDS_DatabaseQosPolicy *policy,
                                           ZIZOWorker *worker)
{
    DAVEActiveDatabaseProperty property;
    VOXEventActiveDatabaseProperty_initialize(&property);
    // With no running database the policy is filled from the property's initial values.
    if (self->active_database != nullptr) {
        VOXEventActiveDatabase_getProperty(self->active_database, &property, worker);
    }
    DDS_DatabaseQosPolicy_from_active_database_property(policy, &property);
    // Written after the conversion, since the timeout is kept by this component and not read back
    // from the database.
    policy->shutdown_timeout = self->shutdown_timeout;
}

// Stores nothing: it compares the wanted policy with the one in force and refuses a difference.
DDS_ReturnCode_t DDS_DomainParticipantDatabase_set_qos(const DDS_DomainParticipantDatabase *self,
                                                      const DDS_DatabaseQosPolicy *policy, ZIZOWorker *worker)
{
    DDS_DatabaseQosPolicy comparison;
    // The comparison record is initialized and given defaults first, so fields that get_qos does
    // not write still hold defined values.
    DDS_DatabaseQosPolicy_initialize(&comparison);
    DDS_DatabaseQosPolicy_get_default(&comparison);
    DDS_DomainParticipantDatabase_get_qos(self, &comparison, worker);
    // These two fields are made equal to the caller's so that the whole-policy comparison cannot
    // fail on them. The timeout gets its own test below, which lets the log name it exactly.
    comparison.shutdown_timeout = policy->shutdown_timeout;
    comparison.shutdown_cleanup_period = policy->shutdown_cleanup_period;
    const DDS_Boolean equal = DDS_DatabaseQosPolicy_equals(policy, &comparison);
    // Released before the result is looked at, so both the refusing and the accepting path have
    // freed it.
    DDS_DatabaseQosPolicy_finalize(&comparison);
    if (!equal) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_IMMUTABLE_POLICY_s, "database");
        return DDS_RETCODE_IMMUTABLE_POLICY;
    }
    if (!sameDuration(policy->shutdown_timeout, self->shutdown_timeout)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_IMMUTABLE_POLICY_s, "database.shutdown_timeout");
        return DDS_RETCODE_IMMUTABLE_POLICY;
    }
    return DDS_RETCODE_OK;
}

// The pointer stays owned by the component, and is NULL once finalize has run.
VOXEventActiveDatabase *DDS_DomainParticipantDatabase_get_active_database(const DDS_DomainParticipantDatabase *self)
{
    return self->active_database;
}

}  // extern "C"
