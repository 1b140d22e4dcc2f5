/* A reader's communication statuses: the core's records read (and their changes cleared) and
 * turned into the application's records, for the getters and for the listener callbacks. */
#include "subscription/dds_c_subscription_local.hpp"
#include "domain/dds_c_entity_monitoring.h"

#include "common/dds_activity.h"
#include "dave/reader/dave_reader.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "redevadi/subscription/dds_c_subscription_status.h"

using redevadi::subscription::kSubmodule;

namespace redevadi::subscription {

/* A status's handle; one that is not valid (nothing happened yet) is DDS_HANDLE_NIL. */
DDS_InstanceHandle_t handleFromCore(const DAVEInstanceHandle &core)
{
    // Starts as nil, so the skipped copy is the whole treatment of a handle the core marks as not
    // valid; the copy below runs for a set isValid and overwrites the nil.
    DDS_InstanceHandle_t handle = DDS_HANDLE_NIL;
    if (core.isValid != 0) {
        DDS_InstanceHandle_tcopy_from_pres_instance_handle(&handle, &core);
    }
    return handle;
}

// The fromCore overloads share one name so that getStatus and fromPresentation can pick the
// conversion from the record types alone. A void return tells those templates that the conversion
// cannot fail; the incompatible-QoS overload returns bool because it has a list to size.
void fromCore(DDS_RequestedDeadlineMissedStatus &out, const DAVERequestedDeadlineMissedStatus &in)
{
    // Counts are copied as they stand: a core record with total 5 and change 2 gives 5 and 2.
    // Clearing the change belongs to the core's getter, so converting the same record twice gives
    // the same result.
    out.total_count = in.totalCount;
    out.total_count_change = in.totalCountChange;
    out.last_instance_handle = handleFromCore(in.lastInstanceHandle);
}

void fromCore(DDS_SampleRejectedStatus &out, const DAVESampleRejectedStatus &in)
{
    out.total_count = in.totalCount;
    out.total_count_change = in.totalCountChange;
    // The reason goes through a mapping function, not a cast, because the core holds it as a plain
    // number and the application sees an enumeration of its own.
    DDS_SampleRejectedStatusKind_from_presentation_kindI(&out.last_reason, in.lastReason);
    out.last_instance_handle = handleFromCore(in.lastInstanceHandle);
}

// Counts and a reason alone are converted here; unlike its neighbours this status gets no last
// handle.
void fromCore(DDS_SampleLostStatus &out, const DAVESampleLostStatus &in)
{
    out.total_count = in.totalCount;
    out.total_count_change = in.totalCountChange;
    DDS_SampleLostStatusKind_convertI(&out.last_reason, in.lastReason);
}

// Alive and not-alive writers are counted apart, each with its own change, and there is no running
// total. A change can be negative: when one of three alive writers loses its liveliness, alive
// goes to 2 with change -1 and not alive goes up by 1.
void fromCore(DDS_LivelinessChangedStatus &out, const DAVEReaderLivelinessChangedStatus &in)
{
    out.alive_count = in.aliveCount;
    out.not_alive_count = in.notAliveCount;
    out.alive_count_change = in.aliveCountChange;
    out.not_alive_count_change = in.notAliveCountChange;
    out.last_publication_handle = handleFromCore(in.lastPublicationHandle);
}

void fromCore(DDS_SubscriptionMatchedStatus &out, const DAVESubscriptionMatchedStatus &in)
{
    out.total_count = in.totalCount;
    out.total_count_change = in.totalCountChange;
    out.current_count = in.currentCount;
    out.current_count_change = in.currentCountChange;
    // The core's peak of the current count travels in current_count_extra. The setter's toCore
    // reads it back from the same field, so the two must be altered together.
    out.current_count_extra = in.currentCountPeak;
    out.last_publication_handle = handleFromCore(in.lastPublicationHandle);
}

/* The policies the core found incompatible, by the application's policy ids (the core numbers
 * them alike but for data representation and type consistency): only the policies counted at
 * least once, in the core's slot order, and none while no policy was last found incompatible.
 * False when the list cannot be sized (the list's own message says why). */
bool fromCore(DDS_RequestedIncompatibleQosStatus &out, const DAVERequestedIncompatibleQosStatus &in)
{
    out.total_count = in.totalCount;
    out.total_count_change = in.totalCountChange;
    // Must come before the slot count below, which is chosen by the converted id and not by the
    // core's number.
    out.last_policy_id = DDS_QosPolicyId_from_presentation_idI(in.lastPolicyId);
    // Zero slots make the sequence conversion look at none of the core's policies, whatever their
    // counts say; otherwise it is given the whole fixed array.
    const DDS_Long slots =
            out.last_policy_id != DDS_INVALID_QOS_POLICY_ID ? DAVE_REQUESTED_INCOMPATIBLE_QOS_SLOT_COUNT : 0;
    // The totals and the last policy id are already in the record when this fails, so a false
    // result goes with a partly written record.
    return DDS_QosPolicyCountSeq_from_presentation_sequence(&out.policies, in.policies, slots) == DDS_RETCODE_OK;
}

}  // namespace redevadi::subscription

namespace {

using namespace redevadi::subscription;

/* The steps every getter shares: arguments, enabled, legality; then the core's record (changes
 * cleared) converted. */
template <typename Core, typename Dds, typename Get>
DDS_ReturnCode_t getStatus(DDS_DataReader *self, Dds *status, DDS_Boolean clear, Get get, const char *activityName)
{
    // Has to precede the activity scope, which is built from self. When both arguments are null,
    // self is the one named in the message.
    if (self == nullptr || status == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "status");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // A disabled reader is read too: the core's answer decides.
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_GET_STATUS_s, activityName);
    // Filled in by checkLegal and then needed by the core's getter and by the condition refresh,
    // so the legality check cannot be moved below them.
    ZIZOWorker *worker = nullptr;
    const DDS_ReturnCode_t legal = redevadi::subscription::checkLegal(__func__, self, &worker);
    if (legal != DDS_RETCODE_OK) {
        return legal;
    }
    // The core writes into this local record and not into the caller's, so a failed read returns
    // with *status as the caller left it.
    Core core{};
    // The flag is rebuilt as VOX_TRUE or VOX_FALSE, so a nonzero clear other than 1 still counts
    // as true. The core reads and clears in this one call; a separate clear could drop a change
    // that came in between.
    if (!get(self->pres_reader, &core, clear ? VOX_TRUE : VOX_FALSE, worker)) {
        DDSLog_exception(kSubmodule, VOX_LOG_GET_FAILURE_s, "status");
        return DDS_RETCODE_ERROR;
    }
    // Placed after the read because clearing changes can alter what the status condition should
    // report, and before the conversion so that it also happens when the policy list cannot be
    // filled. It runs with clear false too.
    DDS_DataReader_refresh_status_conditionI(self, worker);
    // The overload's return type decides at compile time which branch exists. A void conversion
    // could not stand in the if below, so an ordinary runtime test would not compile for the other
    // statuses.
    if constexpr (std::is_same_v<decltype(fromCore(*status, core)), bool>) {
        if (!fromCore(*status, core)) {
            DDSLog_exception(kSubmodule, DDS_LOG_SET_FAILURE_s, "policies");
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
    } else {
        fromCore(*status, core);
    }
    return DDS_RETCODE_OK;
}

}  // namespace

extern "C" {

/* Each status has a plain getter (changes cleared) and an _ex form that clears them only when asked. */
#define DDS_DATAREADER_STATUS_GETTER(NAME, PUBLIC, CORE, CORE_GET, ACTIVITY)                              \
    DDS_ReturnCode_t DDS_DataReader_get_##NAME##_ex(DDS_DataReader *self, PUBLIC *status,                \
                                                    DDS_Boolean clear_change)                            \
    {                                                                                                    \
        return getStatus<CORE>(self, status, clear_change, &CORE_GET, ACTIVITY);                         \
    }                                                                                                    \
    DDS_ReturnCode_t DDS_DataReader_get_##NAME(DDS_DataReader *self, PUBLIC *status)                     \
    {                                                                                                    \
        return DDS_DataReader_get_##NAME##_ex(self, status, DDS_BOOLEAN_TRUE);                           \
    }

// Each use defines two C functions; this one gives
// DDS_DataReader_get_requested_deadline_missed_status and its _ex form. The core record is named
// as a template argument because getStatus creates it itself, while the public record and the
// core's getter are deduced. A core getter used here must accept the reader, the record, the clear
// flag and the worker in that order.
DDS_DATAREADER_STATUS_GETTER(requested_deadline_missed_status, DDS_RequestedDeadlineMissedStatus,
                             DAVERequestedDeadlineMissedStatus, DAVEPsReader_getRequestedDeadlineMissedStatus, "DEADLINE")
DDS_DATAREADER_STATUS_GETTER(requested_incompatible_qos_status, DDS_RequestedIncompatibleQosStatus,
                             DAVERequestedIncompatibleQosStatus, DAVEPsReader_getRequestedIncompatibleQosStatus, "INCOMPATIBLE QOS")
DDS_DATAREADER_STATUS_GETTER(sample_rejected_status, DDS_SampleRejectedStatus, DAVESampleRejectedStatus,
                             DAVEPsReader_getSampleRejectedStatus, "SAMPLE REJECTED")
DDS_DATAREADER_STATUS_GETTER(liveliness_changed_status, DDS_LivelinessChangedStatus,
                             DAVEReaderLivelinessChangedStatus, DAVEPsReader_getLivelinessChangedStatus, "LIVELINESS CHANGED")
DDS_DATAREADER_STATUS_GETTER(sample_lost_status, DDS_SampleLostStatus, DAVESampleLostStatus,
                             DAVEPsReader_getSampleLostStatus, "SAMPLE LOST")
DDS_DATAREADER_STATUS_GETTER(subscription_matched_status, DDS_SubscriptionMatchedStatus,
                             DAVESubscriptionMatchedStatus, DAVEPsReader_getSubscriptionMatchStatus, "SUBSCRIPTION MATCHED")

#undef DDS_DATAREADER_STATUS_GETTER

/* The cache counters have no change counts: both forms read the same. */
DDS_ReturnCode_t DDS_DataReader_get_datareader_cache_status_ex(DDS_DataReader *self, DDS_DataReaderCacheStatus *status)
{
    // The steps of getStatus are written out here because this core getter takes no clear flag,
    // and the status condition is not refreshed since reading these counters clears nothing.
    if (self == nullptr || status == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "status");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_GET_STATUS_s, "CACHE");
    ZIZOWorker *worker = nullptr;
    const DDS_ReturnCode_t legal = redevadi::subscription::checkLegal(__func__, self, &worker);
    if (legal != DDS_RETCODE_OK) {
        return legal;
    }
    DAVEReaderCacheStatus core{};
    // Failure returns before the caller's record is initialised, so its earlier contents survive.
    if (!DAVEPsReader_getDataReaderCacheStatus(self->pres_reader, &core, worker)) {
        DDSLog_exception(kSubmodule, VOX_LOG_GET_FAILURE_s, "status");
        return DDS_RETCODE_ERROR;
    }
    // Comes before the copies, as it would otherwise wipe them. A public field that is not
    // assigned below keeps the value the initialiser gives it.
    DDS_DataReaderCacheStatus_initialize(status);
    // These 21 assignments have their mirror in DDS_DataReader_set_datareader_cache_statusT; a
    // counter added to one list needs its line in the other, or it is lost when a record is read
    // and written back.
    status->sample_count = core.sampleCount;
    status->sample_count_peak = core.sampleCountPeak;
    status->old_source_timestamp_dropped_sample_count = core.oldSourceTimestampDroppedSampleCount;
    status->tolerance_source_timestamp_dropped_sample_count = core.toleranceSourceTimestampDroppedSampleCount;
    status->ownership_dropped_sample_count = core.ownershipDroppedSampleCount;
    status->content_filter_dropped_sample_count = core.contentFilterDroppedSampleCount;
    status->time_based_filter_dropped_sample_count = core.timeBasedFilterDroppedSampleCount;
    status->expired_dropped_sample_count = core.expiredDroppedSampleCount;
    status->virtual_duplicate_dropped_sample_count = core.virtualDuplicateDroppedSampleCount;
    status->replaced_dropped_sample_count = core.replacedDroppedSampleCount;
    status->writer_removed_batch_sample_dropped_sample_count = core.writerRemovedBatchSampleDroppedSampleCount;
    status->total_samples_dropped_by_instance_replacement = core.totalSamplesDroppedByInstanceReplacement;
    status->alive_instance_count = core.aliveInstanceCount;
    status->alive_instance_count_peak = core.aliveInstanceCountPeak;
    status->no_writers_instance_count = core.noWritersInstanceCount;
    status->no_writers_instance_count_peak = core.noWritersInstanceCountPeak;
    status->disposed_instance_count = core.disposedInstanceCount;
    status->disposed_instance_count_peak = core.disposedInstanceCountPeak;
    status->detached_instance_count = core.detachedInstanceCount;
    status->detached_instance_count_peak = core.detachedInstanceCountPeak;
    status->compressed_sample_count = core.compressedSampleCount;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DataReader_get_datareader_cache_status(DDS_DataReader *self, DDS_DataReaderCacheStatus *status)
{
    return DDS_DataReader_get_datareader_cache_status_ex(self, status);
}

}  // extern "C"

/* ---- Core status records turned into the public ones (the monitoring hook's status events) --- */

namespace {

// Converts a record that has already been read, so it needs no reader, worker or legality check
// and leaves the core's changes alone. A null argument gives DDS_RETCODE_BAD_PARAMETER without a
// message, unlike the getters.
template <typename Public, typename Core>
DDS_ReturnCode_t fromPresentation(Public *self, const Core *core)
{
    if (self == nullptr || core == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The same choice by return type as in getStatus, and a policy list that cannot be sized gives
    // the same return code there and here.
    if constexpr (std::is_same_v<bool, decltype(redevadi::subscription::fromCore(*self, *core))>) {
        return redevadi::subscription::fromCore(*self, *core) ? DDS_RETCODE_OK : DDS_RETCODE_OUT_OF_RESOURCES;
    } else {
        redevadi::subscription::fromCore(*self, *core);
        return DDS_RETCODE_OK;
    }
}

}  // namespace

extern "C" {

// PUBLIC is both the record's type and the start of the function's name, so DDS_SampleLostStatus
// yields DDS_SampleLostStatus_from_presentation_status. Both arguments follow the struct keyword
// and must therefore be struct tags, not mere typedef names.
#define DDS_DATAREADER_STATUS_FROM_PRESENTATION(PUBLIC, CORE)                                        \
    DDS_ReturnCode_t PUBLIC##_from_presentation_status(struct PUBLIC *self, const struct CORE *core) \
    {                                                                                                \
        return fromPresentation(self, core);                                                         \
    }
// A status listed here needs a fromCore overload for exactly this pair of records, since
// fromPresentation finds its conversion by overload resolution.
DDS_DATAREADER_STATUS_FROM_PRESENTATION(DDS_SampleRejectedStatus, DAVESampleRejectedStatus)
DDS_DATAREADER_STATUS_FROM_PRESENTATION(DDS_LivelinessChangedStatus, DAVEReaderLivelinessChangedStatus)
DDS_DATAREADER_STATUS_FROM_PRESENTATION(DDS_RequestedDeadlineMissedStatus, DAVERequestedDeadlineMissedStatus)
DDS_DATAREADER_STATUS_FROM_PRESENTATION(DDS_RequestedIncompatibleQosStatus, DAVERequestedIncompatibleQosStatus)
DDS_DATAREADER_STATUS_FROM_PRESENTATION(DDS_SampleLostStatus, DAVESampleLostStatus)
DDS_DATAREADER_STATUS_FROM_PRESENTATION(DDS_SubscriptionMatchedStatus, DAVESubscriptionMatchedStatus)
#undef DDS_DATAREADER_STATUS_FROM_PRESENTATION

}  // extern "C"
