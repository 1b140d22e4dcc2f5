/* The reader status-condition handler: runs a reader listener's callbacks from the threads of an
 * asynchronous wait set when the reader's statuses change. */
#include <cstring>

#include "common/dds_log.h"
#include "osapi/osapi_heap.h"
#include "osapi/osapi_object.h"
#include "redevadi/kova_utility/dds_c_sample_processor.h"
#include "redevadi/subscription/dds_c_datareader.h"
#include "redevadi/subscription/dds_c_subscription_status.h"

namespace {

/* The callback of the listener for one status bit, or NULL; `known` false for a bit the handler
 * does not deliver. */
bool hasCallback(const DDS_DataReaderListener *listener, DDS_StatusMask bit)
{
    // The switch compares the whole value, so the argument must be exactly one status bit; two
    // bits joined together match no case and give false. A true result is what allows the
    // dispatcher to call the function pointer without testing it again.
    switch (bit) {
    case DDS_REQUESTED_DEADLINE_MISSED_STATUS: return listener->on_requested_deadline_missed != nullptr;
    case DDS_REQUESTED_INCOMPATIBLE_QOS_STATUS: return listener->on_requested_incompatible_qos != nullptr;
    case DDS_SAMPLE_LOST_STATUS: return listener->on_sample_lost != nullptr;
    case DDS_SAMPLE_REJECTED_STATUS: return listener->on_sample_rejected != nullptr;
    case DDS_DATA_AVAILABLE_STATUS: return listener->on_data_available != nullptr;
    case DDS_LIVELINESS_CHANGED_STATUS: return listener->on_liveliness_changed != nullptr;
    case DDS_SUBSCRIPTION_MATCHED_STATUS: return listener->on_subscription_matched != nullptr;
    default: return false;
    }
}

}  // namespace

extern "C" {

// Builds a handler whose embedded condition_handler leads back to the object itself. Nothing here
// attaches it to a condition; the caller does that, and owns the result until
// DDS_DataReaderStatusConditionHandler_delete.
DDS_DataReaderStatusConditionHandler *DDS_DataReaderStatusConditionHandler_new(DDS_DataReader *reader,
                                                                              const struct DDS_DataReaderListener *listener,
                                                                              DDS_StatusMask status_mask)
{
    // An empty mask is refused because the trigger callback intersects it with the reader's
    // changes, so such a handler could never deliver anything.
    if (reader == nullptr || listener == nullptr || status_mask == 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s,
                         reader == nullptr ? "reader" : listener == nullptr ? "listener" : "listener_mask");
        return nullptr;
    }
    // Every status of the mask needs its callback (the check logs the first one missing).
    if (!DDS_DataReader_check_listener_maskI(listener, status_mask, DDS_BOOLEAN_FALSE)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s, "listener");
        return nullptr;
    }
    auto *self = vox::osapi::heapNew<DDS_DataReaderStatusConditionHandler>();
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d,
                         static_cast<int>(sizeof(DDS_DataReaderStatusConditionHandler)));
        return nullptr;
    }
    std::memset(static_cast<void *>(self), 0, sizeof(*self));
    self->reader = reader;
    // The listener struct is copied, so the caller's struct may go away after this call. What its
    // listener_data points to is not copied and must outlive the handler.
    self->listener = *listener;
    self->status_mask = status_mask;
    // The object stores its own address, so it must stay at this address: a bytewise copy would
    // still deliver to the original.
    self->condition_handler.handler_data = self;
    self->condition_handler.on_condition_triggered = DDS_DataReaderStatusConditionHandler_onConditionTriggered;
    return self;
}

// Frees only the handler's own memory; the reader is left alone. The condition must have stopped
// using the handler before this call, since its handler_data would otherwise point at freed
// memory.
DDS_ReturnCode_t DDS_DataReaderStatusConditionHandler_delete(DDS_DataReaderStatusConditionHandler *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    vox::osapi::heapDelete(self);
    return DDS_RETCODE_OK;
}

void DDS_DataReaderStatusConditionHandler_onConditionTriggered(void *handler_data, DDS_Condition *)
{
    auto *self = static_cast<DDS_DataReaderStatusConditionHandler *>(handler_data);
    if (self == nullptr) {
        return;
    }
    // Only statuses that were asked for and have changed are passed on. With a mask of binary 0110
    // and changes of 0011, the dispatcher gets 0010. When the intersection is empty it returns OK
    // at once, so a wake-up for a status already read does nothing.
    const DDS_StatusMask mask = self->status_mask & DDS_Entity_get_status_changes(DDS_DataReader_as_entity(self->reader));
    const DDS_ReturnCode_t result = DDS_DataReaderStatusConditionHandler_dispatch(mask, self->reader, &self->listener);
    // The callback returns void to the wait set, so the log is the only place where a failed
    // dispatch shows up.
    if (result != DDS_RETCODE_OK) {
        DDSLog_plainFor(__func__, VOX_LOG_BIT_EXCEPTION, DDS_SUBMODULE_MASK_KOVA_UTILITY,
                                 "%s: error notifying status changes to reader listener (retcode: %d)\n", __func__,
                                 static_cast<int>(result));
    }
}

// Goes through the statuses in a fixed order, not in order of arrival, and calls the callbacks on
// the caller's thread. The first status that cannot be read ends the call with its error:
// callbacks already made stand, and the later ones are not made in this pass.
DDS_ReturnCode_t DDS_DataReaderStatusConditionHandler_dispatch(DDS_StatusMask status_mask, DDS_DataReader *reader,
                                                               const struct DDS_DataReaderListener *listener)
{
    // This test comes before the pointer checks, so an empty mask gives OK even with a null reader
    // or listener.
    if (status_mask == 0) {
        return DDS_RETCODE_OK;
    }
    if (reader == nullptr || listener == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s,
                         reader == nullptr ? "reader" : "listener");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    /* A bit whose callback is missing is skipped: the mask may come from outside the handler. */
    auto wanted = [&](DDS_StatusMask bit) { return (status_mask & bit) != 0 && hasCallback(listener, bit); };
    DDS_ReturnCode_t rc = DDS_RETCODE_OK;
    if (wanted(DDS_REQUESTED_DEADLINE_MISSED_STATUS)) {
        // The status lives on this stack frame, so the callback must copy what it wants to keep.
        // By the DDS standard, reading a status also clears its changed flag, which keeps the same
        // change from being delivered again.
        DDS_RequestedDeadlineMissedStatus status{};
        if ((rc = DDS_DataReader_get_requested_deadline_missed_status(reader, &status)) != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_GET_FAILURE_s, "requested deadline missed status");
            return rc;
        }
        listener->on_requested_deadline_missed(listener->listener_data, reader, &status);
    }
    if (wanted(DDS_REQUESTED_INCOMPATIBLE_QOS_STATUS)) {
        DDS_RequestedIncompatibleQosStatus status{};
        // Unlike the other statuses handled here, this one carries a sequence that may own memory.
        // It has to be initialized before the getter fills it and finalized on both the error path
        // and the normal path; an added early return must do the same.
        DDS_QosPolicyCountSeq_initialize(&status.policies);
        if ((rc = DDS_DataReader_get_requested_incompatible_qos_status(reader, &status)) != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_GET_FAILURE_s, "requested incompatible qos status");
            DDS_QosPolicyCountSeq_finalize(&status.policies);
            return rc;
        }
        listener->on_requested_incompatible_qos(listener->listener_data, reader, &status);
        // The sequence is released only after the callback returns, so the policies are valid
        // during the call and not later.
        DDS_QosPolicyCountSeq_finalize(&status.policies);
    }
    if (wanted(DDS_SAMPLE_LOST_STATUS)) {
        DDS_SampleLostStatus status{};
        if ((rc = DDS_DataReader_get_sample_lost_status(reader, &status)) != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_GET_FAILURE_s, "sample lost status");
            return rc;
        }
        listener->on_sample_lost(listener->listener_data, reader, &status);
    }
    if (wanted(DDS_SAMPLE_REJECTED_STATUS)) {
        DDS_SampleRejectedStatus status{};
        if ((rc = DDS_DataReader_get_sample_rejected_status(reader, &status)) != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_GET_FAILURE_s, "sample rejected status");
            return rc;
        }
        listener->on_sample_rejected(listener->listener_data, reader, &status);
    }
    // There is no status record to fetch here; the callback is expected to read or take the
    // samples from the reader itself. Nothing in this branch can fail, so rc stays OK.
    if (wanted(DDS_DATA_AVAILABLE_STATUS)) {
        listener->on_data_available(listener->listener_data, reader);
    }
    // Liveliness and matching come after data, so when all of them changed together the
    // application is offered the samples before it hears that a writer was lost or unmatched.
    if (wanted(DDS_LIVELINESS_CHANGED_STATUS)) {
        DDS_LivelinessChangedStatus status{};
        if ((rc = DDS_DataReader_get_liveliness_changed_status(reader, &status)) != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_GET_FAILURE_s, "liveliness changed status");
            return rc;
        }
        listener->on_liveliness_changed(listener->listener_data, reader, &status);
    }
    if (wanted(DDS_SUBSCRIPTION_MATCHED_STATUS)) {
        DDS_SubscriptionMatchedStatus status{};
        if ((rc = DDS_DataReader_get_subscription_matched_status(reader, &status)) != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_GET_FAILURE_s, "Subscription matched status");
            return rc;
        }
        listener->on_subscription_matched(listener->listener_data, reader, &status);
    }
    // Also the result when none of the requested bits has a callback: skipped bits are not an
    // error.
    return DDS_RETCODE_OK;
}

}  // extern "C"
