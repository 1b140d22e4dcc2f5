/* What a participant tells of the identity of a participant it discovered (its authenticated
 * subject name), of its own threads (the short id in their names), and its tables of what it
 * discovered, printed for diagnosis. */
#include "redevadi/domain/dds_c_domain_participant_discovery.h"

#include "common/dds_activity.h"
#include "common/dds_log.h"
#include "dave/discovery/dave_discovery_data.h"
#include "dave/participant/dave_participant.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_domain_participant_record.h"
#include "domain/dds_c_handle_guid.h"
#include "redevadi/domain/dds_c_domain_participant.h"
#include "zizo/zizo_worker.h"

namespace {

// Answers three queries about a participant by handing them to its core participant: the subject
// name of a discovered peer, the id used in its thread names, and a printed table. The subject
// name query does the most work: it turns the handle into a GUID, checks arguments and entity
// state, then walks the core's remote participants to choose between two refusals. Each function
// logs a null participant and returns its own failure value, so callers learn the cause from the
// log and only the outcome from the result.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_DOMAIN;
// The fourth GUID word a handle must carry to be accepted as a participant's. The lookup ignores
// that word, so this comparison is what turns away the handle of another kind of entity that
// shares the first three words.
constexpr DDS_UnsignedLong kParticipantEntityId = 0x000001C1u;

/* Whether the participant discovered the remote participant of `guid` (its entity id not looked at). */
bool knowsRemoteParticipant(DAVEParticipant *core, const DAVEGuid &guid, ZIZOWorker *worker)
{
    DAVERemoteParticipantIterator *iterator = nullptr;
    int32_t count = 0;
    // If the iteration cannot start, the answer is false, which the caller reports in the same way
    // as a participant that was not found.
    if (!DAVEParticipant_beginGetRemoteParticipants(core, &iterator, &count, worker)) {
        return false;
    }
    bool found = false;
    DAVERemoteParticipantInfo remote;
    // `found` is tested first, so no further record is fetched after a match.
    while (!found && DAVEParticipant_getNextRemoteParticipant(core, nullptr, iterator, &remote, worker)) {
        // Three of the four words decide: 1, 2, 3, 9 matches 1, 2, 3, 7, but not 1, 2, 4, 7.
        found = remote.guid.value[0] == guid.value[0] && remote.guid.value[1] == guid.value[1] &&
                remote.guid.value[2] == guid.value[2];
    }
    // The loop ends through its condition rather than a return, so the iteration is closed both
    // after a match and when the records run out.
    DAVEParticipant_endGetRemoteParticipants(core, iterator, worker);
    return found;
}

}  // namespace

extern "C" {

// No path returns DDS_RETCODE_OK or writes to either output; the return code carries the whole
// answer. The order of the checks decides which code a call with several problems gets: a nil
// handle on a participant that is not enabled gives BAD_PARAMETER, not NOT_ENABLED.
DDS_ReturnCode_t DDS_DomainParticipant_get_discovered_participant_subject_name(
        DDS_DomainParticipant *self, char *subject_name, DDS_UnsignedLong *subject_name_size,
        const DDS_InstanceHandle_t *discovered_participant_handle)
{
    (void)subject_name;
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Must precede the activity scope, which dereferences the handle to get the host id.
    if (discovered_participant_handle == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "discovered_participant_handle is NULL");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The remote participant's host id names it in the activity.
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_GET_DISCOVERED_SUBJECT_NAME_eX, "DP",
                                      redevadi::domain::guidOfHandle(*discovered_participant_handle).value[0]);
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self);
    if (worker == nullptr) {
        DDSLog_exception(kSubmodule, VOX_LOG_GET_FAILURE_s, "worker");
        return DDS_RETCODE_ERROR;
    }
    const DAVEGuid guid = redevadi::domain::guidOfHandle(*discovered_participant_handle);
    if (discovered_participant_handle->isValid == 0) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s\n",
                                 "discovered_participant_handle is NIL");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (guid.value[3] != kParticipantEntityId) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                 "discovered_participant_handle does not correspond to a %s\n", "DP");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (subject_name_size == nullptr) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s\n", "subject_name_size");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (DDS_Entity_is_enabled(DDS_DomainParticipant_as_entity(self)) == DDS_BOOLEAN_FALSE) {
        DDSLog_exception(kSubmodule, DDS_LOG_NOT_ENABLED);
        return DDS_RETCODE_NOT_ENABLED;
    }
    if (DDS_DomainParticipant_is_operation_legalI(self, nullptr, DDS_BOOLEAN_TRUE, nullptr, worker,
                                                  DDS_BOOLEAN_TRUE) == DDS_BOOLEAN_FALSE) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILURE_TEMPLATE, "%s\n", "INTERNAL ERROR: illegal operation.");
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    // Subject names come from authentication, which this library does not do: a participant it
    // discovered has none to give.
    if (!knowsRemoteParticipant(self->presentation.participant, guid, worker)) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_GET_TEMPLATE, "Remote participant subject name because %s.\n",
                                 "the participant was not found");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // Reached only for a participant that was found, so UNSUPPORTED tells the caller that the peer
    // is known, while PRECONDITION_NOT_MET means the lookup did not find it.
    DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_GET_TEMPLATE, "Remote participant subject name because %s.\n",
                             "the Authentication Plugin does not support the operation");
    return DDS_RETCODE_UNSUPPORTED;
}

const char *DDS_DomainParticipant_get_thread_participant_id(DDS_DomainParticipant *self)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return "#####";
    }
    const char *id = DAVEParticipant_getThreadParticipantId(self->presentation.participant);
    // The placeholder also covers a core that has no id, so callers get a printable string and
    // never null.
    return id != nullptr ? id : "#####";
}

// `table` goes to the core unchanged; no range is checked here, and a refusal by the core comes
// back as false.
DDS_Boolean DDS_DomainParticipant_print_table(DDS_DomainParticipant *self, DDS_Long table)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    DAVEParticipant *core = self->presentation.participant;
    if (core == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "presentation participant");
        return DDS_BOOLEAN_FALSE;
    }
    if (!DAVEParticipant_printTable(core, table, DDS_DomainParticipant_get_workerI(self))) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "print table");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

}  // extern "C"
