/* Teardown steps of a participant that its destruction and layered libraries call one by one:
 * the service's prefinalize and finalize, disabling (announcements and discovery stop), the
 * deletion of the entities the library made for itself, and the accessors of the builtin record
 * and the per-worker callback records. */
#include "domain/dds_c_domain_participant_teardown.h"

#include "common/dds_c_domain_participant_globals.h"
#include "common/dds_log.h"
#include "dave/participant/dave_participant.h"
#include "domain/dds_c_domain_participant_components.h"
#include "domain/dds_c_domain_participant_impl.h"

extern "C" {

// Takes a participant down in separate steps that can each be called alone. The service steps and
// disabling work with a ZIZOWorker: prefinalize and finalize pass it to the service, while
// disabling stops the core participant first and discovery second. Finalizing also drops the
// record's pointer to the globals, which the callback-record accessor allows for by turning to the
// process instance.
DDS_ReturnCode_t DDS_DomainParticipant_prefinalizeI(DDS_DomainParticipant *self, struct ZIZOWorker *worker)
{
    const DDS_ReturnCode_t result = DDS_DomainParticipantService_prefinalize(&self->service, worker);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_DESTRUCTION_FAILURE_s, "service prefinalize");
    }
    return result;
}

DDS_ReturnCode_t DDS_DomainParticipant_finalizeI(DDS_DomainParticipant *self, struct ZIZOWorker *worker)
{
    const DDS_ReturnCode_t result = DDS_DomainParticipantService_finalize(&self->service, worker);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_DESTRUCTION_FAILURE_s, "service");
        return result;
    }
    // Cleared only once the service is gone; after a failed finalize the pointer stays as it was.
    // From here on DDS_DomainParticipant_get_callbackInfoPerWorkerI uses the process instance for
    // this participant.
    self->globals = nullptr;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipant_disableI(DDS_DomainParticipant *self)
{
    if (self == nullptr) {
        return DDS_RETCODE_OK;
    }
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self);
    // A participant without a core object, or whose core is not enabled, has nothing running to
    // stop, so this counts as success.
    if (self->presentation.participant == nullptr || !DAVEParticipant_isEnabled(self->presentation.participant)) {
        return DDS_RETCODE_OK;
    }
    // The core goes first; if it refuses, discovery is left running and untouched.
    if (!DAVEParticipant_preShutdown(self->presentation.participant, worker)) {
        return DDS_RETCODE_ERROR;
    }
    const DDS_ReturnCode_t result = DDS_DomainParticipantDiscovery_shutdownI(&self->discovery, worker);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_DESTRUCTION_FAILURE_s, "discovery");
    }
    return result;
}

DDS_ReturnCode_t DDS_DomainParticipant_delete_non_user_entities(DDS_DomainParticipant *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_DomainParticipant_delete_builtin_entitiesI(self);
}

struct ZIZOObjectPerWorker *DDS_DomainParticipant_get_callbackInfoPerWorkerI(DDS_DomainParticipant *self)
{
    // The fallback covers both a null participant and one already finalized, whose globals are
    // null.
    return DDS_DomainParticipantGlobals_get_callbackInfoPerWorkerI(
            self != nullptr && self->globals != nullptr ? self->globals : DDS_DomainParticipantGlobals_get_instanceI());
}

}  // extern "C"
