/* Writing a reader's communication statuses back, for monitoring tools: the application's record
 * in the core's form, handed to the core reader, which keeps it as the status from then on. */
#include "subscription/dds_c_subscription_local.hpp"

#include "common/dds_activity.h"
#include "dave/reader/dave_reader.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "redevadi/common/dds_c_retcode.h"
#include "redevadi/subscription/dds_c_datareader.h"
#include "redevadi/subscription/dds_c_subscription_status.h"

using redevadi::subscription::kSubmodule;

namespace {

// The reverse of handleFromCore, but without a branch for nil: the copy function receives whatever
// handle the application gave, and the core's handle is zeroed beforehand.
DAVEInstanceHandle handleToCore(const DDS_InstanceHandle_t &handle)
{
    DAVEInstanceHandle core{};
    DDS_InstanceHandle_tcopy_to_pres_instance_handle(&handle, &core);
    return core;
}

/* Each conversion gives DDS_RETCODE_OK, or the failure of its kind mapping (the record is
 * written all the same). */
DDS_ReturnCode_t toCore(const DDS_RequestedDeadlineMissedStatus &in, DAVERequestedDeadlineMissedStatus *out)
{
    // The application's total and change are both taken over as given, with nothing added to what
    // the reader has now: a record with total 7 and change 3 goes to the core as 7 and 3.
    out->totalCount = in.total_count;
    out->totalCountChange = in.total_count_change;
    out->lastInstanceHandle = handleToCore(in.last_instance_handle);
    return DDS_RETCODE_OK;
}

// This conversion can fail, on the reason alone. The counts and the handle are set first, and
// setStatus then drops the whole record because its caller names a badKindName.
DDS_ReturnCode_t toCore(const DDS_SampleRejectedStatus &in, DAVESampleRejectedStatus *out)
{
    out->totalCount = in.total_count;
    out->totalCountChange = in.total_count_change;
    out->lastInstanceHandle = handleToCore(in.last_instance_handle);
    // The mapping writes a DDS_Long, hence the local in between; it starts at 0 so that lastReason
    // has a defined value even if the mapping leaves it alone.
    DDS_Long kind = 0;
    const DDS_ReturnCode_t result = DDS_SampleRejectedStatusKind_to_presentation_kindI(&kind, in.last_reason);
    out->lastReason = kind;
    return result;
}

DDS_ReturnCode_t toCore(const DDS_SampleLostStatus &in, DAVESampleLostStatus *out)
{
    out->totalCount = in.total_count;
    out->totalCountChange = in.total_count_change;
    // The same convert function serves both directions: fromCore hands it the core's number, and
    // here it gets the public reason as a number, with its result cast back for the core.
    DDS_SampleLostStatusKind kind{};
    (void)DDS_SampleLostStatusKind_convertI(&kind, static_cast<DDS_Long>(in.last_reason));
    out->lastReason = static_cast<int32_t>(kind);
    return DDS_RETCODE_OK;  // an unknown kind goes as 0 and the status is written all the same
}

// Mirrors the fromCore overload field by field. No total is derived from the two counts, and
// nothing checks that the changes agree with them.
DDS_ReturnCode_t toCore(const DDS_LivelinessChangedStatus &in, DAVEReaderLivelinessChangedStatus *out)
{
    out->aliveCount = in.alive_count;
    out->notAliveCount = in.not_alive_count;
    out->aliveCountChange = in.alive_count_change;
    out->notAliveCountChange = in.not_alive_count_change;
    out->lastPublicationHandle = handleToCore(in.last_publication_handle);
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t toCore(const DDS_SubscriptionMatchedStatus &in, DAVESubscriptionMatchedStatus *out)
{
    out->totalCount = in.total_count;
    out->totalCountChange = in.total_count_change;
    out->currentCount = in.current_count;
    out->currentCountChange = in.current_count_change;
    // The peak is taken from current_count_extra, where fromCore put it, so a record that was read
    // and is written back keeps its peak.
    out->currentCountPeak = in.current_count_extra;
    out->lastPublicationHandle = handleToCore(in.last_publication_handle);
    return DDS_RETCODE_OK;
}

/* The core keeps one slot per policy it checks, in a fixed order; each policy of the list goes to
 * its slot (the core numbers them alike but for data representation and type consistency). A
 * policy without a slot is left out, with a message. */
DDS_ReturnCode_t toCore(const DDS_RequestedIncompatibleQosStatus &in, DAVERequestedIncompatibleQosStatus *out)
{
    // The position in this table is the slot number in the core's record, so the order must stay
    // that of the core. The array has the core's slot count as its size: one initialiser too many
    // fails to compile, but one too few would leave a policy id of 0 without a complaint.
    static constexpr int32_t kSlots[DAVE_REQUESTED_INCOMPATIBLE_QOS_SLOT_COUNT] = {
            DAVE_QOS_POLICY_ID_RELIABILITY,   DAVE_QOS_POLICY_ID_OWNERSHIP,        DAVE_QOS_POLICY_ID_PRESENTATION,
            DAVE_QOS_POLICY_ID_LIVELINESS,    DAVE_QOS_POLICY_ID_DURABILITY,       DAVE_QOS_POLICY_ID_DEADLINE,
            DAVE_QOS_POLICY_ID_LATENCYBUDGET, DAVE_QOS_POLICY_ID_DESTINATIONORDER, DAVE_QOS_POLICY_ID_DATA_REPRESENTATION,
            DAVE_QOS_POLICY_ID_TYPE_CONSISTENCY,
    };
    // Used for the last policy id as well as for each list entry, so both are compared and stored
    // in the core's numbering. A deadline id passes through the cast unchanged, while the data
    // representation id is replaced by the core's own.
    const auto toCoreId = [](DDS_QosPolicyId_t id) {
        return id == DDS_DATA_REPRESENTATION_QOS_POLICY_ID           ? DAVE_QOS_POLICY_ID_DATA_REPRESENTATION
               : id == DDS_TYPE_CONSISTENCY_ENFORCEMENT_QOS_POLICY_ID ? DAVE_QOS_POLICY_ID_TYPE_CONSISTENCY
                                                                      : static_cast<int32_t>(id);
    };
    out->totalCount = in.total_count;
    out->totalCountChange = in.total_count_change;
    out->lastPolicyId = toCoreId(in.last_policy_id);
    // Labels each slot and zeroes its count before the list is read. The search below compares
    // against these labels, and a policy that the application's list does not mention reaches the
    // core with count 0.
    for (int i = 0; i < DAVE_REQUESTED_INCOMPATIBLE_QOS_SLOT_COUNT; ++i) {
        out->policies[i] = DAVEQosPolicyCount{kSlots[i], 0};
    }
    // The sequence accessors take a non-const sequence; nothing is changed through it.
    auto *policies = const_cast<DDS_QosPolicyCountSeq *>(&in.policies);
    // An empty list has length 0 and skips the loop, leaving the slots at count 0 while the totals
    // and the last policy id set above still go to the core.
    const DDS_Long length = DDS_QosPolicyCountSeq_get_length(policies);
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_QosPolicyCount *entry = DDS_QosPolicyCountSeq_get_reference(policies, i);
        bool placed = false;
        // Searches by policy id, so the application's list may come in an order of its own. The
        // count is assigned, not added: a list with deadline 2 and later deadline 5 leaves 5 in
        // the slot, not 7.
        for (DAVEQosPolicyCount &slot : out->policies) {
            // The null test sits inside the search so that an entry without a reference matches no
            // slot and ends in the same message as an unknown policy.
            if (entry != nullptr && slot.policyId == toCoreId(entry->policy_id)) {
                slot.count = entry->count;
                placed = true;
                break;
            }
        }
        // Such an entry does not stop the conversion. With reliability at 1 and a policy without a
        // slot at 4, the core gets reliability 1, and the total count stays as the application
        // gave it, since it is not recomputed from the list.
        if (!placed) {
            DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "policies (a policy the reader does not count)");
        }
    }
    return DDS_RETCODE_OK;
}

/* The steps every setter shares: arguments, enabled; the conversion (the sample-rejected and
 * incompatible-QoS ones, which name their public record in badKindName, stop on a failed
 * conversion); the core's setter. */
template <typename Core, typename Dds, typename Set>
DDS_ReturnCode_t setStatus(const char *fn, DDS_DataReader *self, const Dds *status, Set set, const char *coreName,
                           const char *badKindName, bool ddsLog, const char *activityName)
{
    // The messages use fn, handed down by the public function, because __func__ in here would give
    // the name of this template. The test comes first since the activity scope and the enabled
    // check both use self.
    if (self == nullptr || status == nullptr) {
        DDSLog_exceptionFor(fn, kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "status");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_SET_STATUS_s, activityName);
    // The setters test for an enabled reader themselves and do not call checkLegal, so a reader
    // that is not yet enabled is turned away here before anything is converted.
    if (!DDS_Entity_is_enabled(&self->entity)) {
        DDSLog_exceptionFor(fn, kSubmodule, DDS_LOG_NOT_ENABLED);
        return DDS_RETCODE_NOT_ENABLED;
    }
    // Without checkLegal there is nobody to supply the worker, so it is taken from the participant
    // that the reader's entity belongs to.
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self->entity._participant);
    // Zeroed first, so a core field that toCore does not set is handed over as 0 and not as
    // leftover memory.
    Core core{};
    const DDS_ReturnCode_t converted = toCore(*status, &core);
    // badKindName does two jobs: it is the text of the message, and its presence makes a failed
    // conversion final. With a null name the failure would be passed over and the record sent on.
    // Stopping here leaves the core's status as it was.
    if (converted != DDS_RETCODE_OK && badKindName != nullptr) {
        DDSLog_exceptionFor(fn, kSubmodule, VOX_LOG_GET_FAILURE_s, badKindName);
        return converted;
    }
    // The core's setter tells why it failed through this variable, so the caller gets a specific
    // return code; the getters have just true or false to go by and answer DDS_RETCODE_ERROR.
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    if (!set(self->pres_reader, &reason, &core, worker)) {
        // Selects the wording of the message and nothing else; the return code is the same on both
        // sides. coreName is used in the second form alone.
        if (ddsLog) {
            DDSLog_exceptionFor(fn, kSubmodule, DDS_LOG_SET_FAILURE_s, "status");
        } else {
            DDSLog_exceptionFor(fn, kSubmodule, VOX_LOG_GET_FAILURE_s, coreName);
        }
        return DDS_ReturnCode_from_presentation_return_codeI(reason);
    }
    return DDS_RETCODE_OK;
}

}  // namespace

extern "C" {

// The C entry points choose the core record, the core's setter and the texts; the public record
// and the setter's type are deduced. __func__ is evaluated here so that messages carry this
// function's name. The null badKindName fits, as toCore for this status returns DDS_RETCODE_OK on
// its one path.
DDS_ReturnCode_t DDS_DataReader_set_sample_lost_statusT(DDS_DataReader *self, const DDS_SampleLostStatus *status)
{
    return setStatus<DAVESampleLostStatus>(__func__, self, status, &DAVEPsReader_setSampleLostStatus,
                                           "DAVEPsReader_setSampleLostStatus", nullptr, false, "SAMPLE LOST");
}

DDS_ReturnCode_t DDS_DataReader_set_sample_rejected_statusT(DDS_DataReader *self,
                                                            const DDS_SampleRejectedStatus *status)
{
    // Naming the public record makes an unmappable reason end the call with the mapping's return
    // code, before the core's setter is reached.
    return setStatus<DAVESampleRejectedStatus>(__func__, self, status, &DAVEPsReader_setSampleRejectedStatus,
                                               "DAVESampleRejectedStatus", "DDS_SampleRejectedStatus", false,
                                               "SAMPLE REJECTED");
}

DDS_ReturnCode_t DDS_DataReader_set_liveliness_changed_statusT(DDS_DataReader *self,
                                                               const DDS_LivelinessChangedStatus *status)
{
    // The quoted core name is message text for a failed set; the type that matters is the template
    // argument, which must be the record the core's setter takes.
    return setStatus<DAVEReaderLivelinessChangedStatus>(__func__, self, status,
                                                        &DAVEPsReader_setLivelinessChangedStatus,
                                                        "DAVELivelinessChangedStatus", nullptr, false, "LIVELINESS CHANGED");
}

DDS_ReturnCode_t DDS_DataReader_set_requested_deadline_missed_statusT(DDS_DataReader *self,
                                                                      const DDS_RequestedDeadlineMissedStatus *status)
{
    return setStatus<DAVERequestedDeadlineMissedStatus>(__func__, self, status,
                                                        &DAVEPsReader_setRequestedDeadlineMissedStatus,
                                                        "DAVERequestedDeadlineMissedStatus", nullptr, false, "DEADLINE");
}

DDS_ReturnCode_t DDS_DataReader_set_requested_incompatible_qos_statusT(DDS_DataReader *self,
                                                                       const DDS_RequestedIncompatibleQosStatus *status)
{
    // The record's policy list is read through its sequence accessors during this call and copied
    // into the core's fixed slots, so the core's setter is handed no pointer into the
    // application's sequence.
    return setStatus<DAVERequestedIncompatibleQosStatus>(__func__, self, status,
                                                         &DAVEPsReader_setRequestedIncompatibleQosStatus,
                                                         "DAVERequestedIncompatibleQosStatus",
                                                         "DDS_RequestedIncompatibleQosStatus", false, "INCOMPATIBLE QOS");
}

DDS_ReturnCode_t DDS_DataReader_set_subscription_matched_statusT(DDS_DataReader *self,
                                                                 const DDS_SubscriptionMatchedStatus *status)
{
    // Passes true for ddsLog, so a failed set is reported with the DDS_LOG_SET_FAILURE_s message
    // and its fixed text, and the "status" given as coreName is not used.
    return setStatus<DAVESubscriptionMatchedStatus>(__func__, self, status, &DAVEPsReader_setSubscriptionMatchStatus,
                                                    "status", nullptr, true, "SUBSCRIPTION MATCHED");
}

/* The cache counters: a legal call, no enabled check. The core keeps what it can of them (the
 * peak); the counts of what the cache holds stay those of the history. */
DDS_ReturnCode_t DDS_DataReader_set_datareader_cache_statusT(DDS_DataReader *self,
                                                             const DDS_DataReaderCacheStatus *status)
{
    if (self == nullptr || status == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "status");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_SET_STATUS_s, "CACHE");
    // Unlike in setStatus, the worker comes out of checkLegal, so the legality check has to run
    // before the core call at the end.
    ZIZOWorker *worker = nullptr;
    const DDS_ReturnCode_t legal = redevadi::subscription::checkLegal(__func__, self, &worker);
    if (legal != DDS_RETCODE_OK) {
        return legal;
    }
    // Starts from zeros and takes its counters from the application's record, not from the
    // reader's present ones, so a caller who wants to change one counter should read the record
    // first and write the whole of it back.
    DAVEReaderCacheStatus core{};
    core.sampleCount = status->sample_count;
    core.sampleCountPeak = status->sample_count_peak;
    core.oldSourceTimestampDroppedSampleCount = status->old_source_timestamp_dropped_sample_count;
    core.toleranceSourceTimestampDroppedSampleCount = status->tolerance_source_timestamp_dropped_sample_count;
    core.ownershipDroppedSampleCount = status->ownership_dropped_sample_count;
    core.contentFilterDroppedSampleCount = status->content_filter_dropped_sample_count;
    core.timeBasedFilterDroppedSampleCount = status->time_based_filter_dropped_sample_count;
    core.expiredDroppedSampleCount = status->expired_dropped_sample_count;
    core.virtualDuplicateDroppedSampleCount = status->virtual_duplicate_dropped_sample_count;
    core.replacedDroppedSampleCount = status->replaced_dropped_sample_count;
    core.writerRemovedBatchSampleDroppedSampleCount = status->writer_removed_batch_sample_dropped_sample_count;
    core.totalSamplesDroppedByInstanceReplacement = status->total_samples_dropped_by_instance_replacement;
    core.aliveInstanceCount = status->alive_instance_count;
    core.aliveInstanceCountPeak = status->alive_instance_count_peak;
    core.noWritersInstanceCount = status->no_writers_instance_count;
    core.noWritersInstanceCountPeak = status->no_writers_instance_count_peak;
    core.disposedInstanceCount = status->disposed_instance_count;
    core.disposedInstanceCountPeak = status->disposed_instance_count_peak;
    core.detachedInstanceCount = status->detached_instance_count;
    core.detachedInstanceCountPeak = status->detached_instance_count_peak;
    core.compressedSampleCount = status->compressed_sample_count;
    // This core setter gives no reason for a failure, so there is no code to translate and the
    // caller gets the general DDS_RETCODE_ERROR.
    if (!DAVEPsReader_setDataReaderCacheStatus(self->pres_reader, &core, worker)) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "setDataReaderCacheStatus");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

}  // extern "C"
