/* Listener accessors that start from the core's objects, the forwarders that hand one core
 * status to a given reader listener, and the re-delivery of a reader's (or a subscriber's)
 * statuses to its listener on request (for tools: nothing in the library calls it). */
#include <cstring>
#include <type_traits>

#include "common/dds_activity.h"
#include "dave/service/dave_group.h"
#include "dave/reader/dave_reader.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_domain_participant_record.h"
#include "redevadi/common/dds_c_retcode.h"
#include "redevadi/subscription/dds_c_datareader.h"
#include "redevadi/subscription/dds_c_subscriber.h"
#include "subscription/dds_c_datareader_listener_call.h"
#include "subscription/dds_c_subscription_local.hpp"

namespace {

using redevadi::subscription::kSubmodule;

/* A copy of the entity's stored listener, taken inside the entity's area (which guards its
 * changes). */
template <typename Entity, typename Listener>
DDS_ReturnCode_t copyListener(Entity *entity, const Listener &stored, Listener *out)
{
    // The lock's own return code is not passed on: a caller sees DDS_RETCODE_ERROR whatever the
    // cause, and *out keeps its former content, so it must not be read unless the result is
    // DDS_RETCODE_OK.
    if (DDS_Entity_lock(&entity->entity) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_LOCK_ENTITY_FAILURE);
        return DDS_RETCODE_ERROR;
    }
    *out = stored;
    // The copy is already complete here, so a failed unlock is logged and the caller still gets
    // DDS_RETCODE_OK with a usable listener.
    if (DDS_Entity_unlock(&entity->entity) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_UNLOCK_ENTITY_FAILURE);
    }
    return DDS_RETCODE_OK;
}

// The forwarders return void, so this log line is the one sign that an event reached a listener
// that is null or lacks the member for it.
void callbackNotCalled()
{
    DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILURE_TEMPLATE, "%s", "user callback not called.\n");
}

/* Calls `call` with the reader of the core reader, between the marks that say the calling thread
 * is inside a callback of that kind. */
template <typename Call>
void callWithReader(DAVEPsReader *core, DDS_StatusKind kind, ZIZOWorker *worker, Call &&call)
{
    // Maps the core reader back to the library's record, which the application's callback takes as
    // its argument. Without one there is nothing to mark or to pass, so the event is dropped with
    // a log line.
    DDS_DataReader *reader = DDS_DataReader_get_facadeI(core);
    if (reader == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "reader");
        return;
    }
    DDS_DomainParticipant *participant = reader->entity._participant;
    // The mark has to be in place before application code runs. When it is refused the callback is
    // skipped, and so is the clearing below, since no mark was made that would need undoing.
    if (!DDS_DomainParticipant_set_callback_infoI(participant, &reader->entity, reader->entity._ea, kind,
                                                  DDS_BOOLEAN_FALSE, worker)) {
        DDSLog_exception(kSubmodule, DDS_LOG_CALLBACK_ERROR);
        return;
    }
    DDS_DomainParticipant_set_workerI(participant, worker);
    call(reader);
    // Ends the mark set above, so it takes the same participant and worker. A return added between
    // the two calls would leave the thread marked as inside a callback.
    DDS_DomainParticipant_clear_callback_infoI(participant, worker);
}

/* One status event to the listener member: converted, delivered, finalized. */
template <typename Dds, typename Core, typename Member>
void forwardStatus(const DDS_DataReaderListener *listener, Member member, DAVEPsReader *core, const Core *status,
                   DDS_StatusKind kind, ZIZOWorker *worker, const char *recordName)
{
    // Checked before any conversion or marking, so an event without a callback costs one log line.
    // The order decides what is reported: with both the member and the status missing, the log
    // says the callback was not called and does not mention the status. The listener is used in
    // place, without a copy or a lock, so the caller keeps it valid until the forwarder returns.
    if (listener == nullptr || listener->*member == nullptr) {
        callbackNotCalled();
        return;
    }
    if (status == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "status");
        return;
    }
    Dds record{};
    // This status carries a sequence of policy counts, so its record needs initialize before the
    // conversion and finalize on each way out. It is also the one kind whose conversion result is
    // checked; the other records are plain values, for which recordName goes unused.
    if constexpr (std::is_same_v<Dds, DDS_RequestedIncompatibleQosStatus>) {
        DDS_RequestedIncompatibleQosStatus_initialize(&record);
        if (!redevadi::subscription::fromCore(record, *status)) {
            DDSLog_exception(kSubmodule, VOX_LOG_GET_FAILURE_s, recordName);
            // The early return bypasses the finalize at the end of the function, so the record is
            // released here.
            DDS_RequestedIncompatibleQosStatus_finalize(&record);
            return;
        }
    } else {
        (void)recordName;
        redevadi::subscription::fromCore(record, *status);
    }
    // The lambda captures the local record by reference, which holds because callWithReader runs
    // it before returning. The application gets a pointer into this stack frame and must copy
    // whatever it wants to keep after its callback ends.
    callWithReader(core, kind, worker,
                   [&](DDS_DataReader *reader) { (listener->*member)(listener->listener_data, reader, &record); });
    // Reached whether or not callWithReader delivered the event, so the record is also released
    // when the reader was not found or the mark was refused.
    if constexpr (std::is_same_v<Dds, DDS_RequestedIncompatibleQosStatus>) {
        DDS_RequestedIncompatibleQosStatus_finalize(&record);
    }
}

/* Calls the listener of a reader or subscriber for the statuses of `mask` (a test and tool hook):
 * `call` asks the core with the core's mask. */
template <typename Entity, typename Call>
DDS_ReturnCode_t callListener(Entity *self, DDS_StatusMask mask, Call call)
{
    // Translating the mask needs nothing from the entity and may precede the null check; the steps
    // from the worker lookup on read self and must stay below it.
    const uint32_t coreMask = DDS_StatusMask_get_presentation_maskI(mask);
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self->entity._participant);
    // A local object, so the activity spans the core call and the logging of its failure, up to
    // the return.
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_CALL_LISTENER);
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    // The reason matters only when the core reports failure; it is then turned into the matching
    // DDS return code.
    if (!call(&reason, coreMask, worker)) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "call listener");
        return DDS_ReturnCode_from_presentation_return_codeI(reason);
    }
    return DDS_RETCODE_OK;
}

}  // namespace

extern "C" {

DDS_ReturnCode_t DDS_DataReader_impl_get_datareader_listener(DAVEPsReader *reader, DDS_DataReaderListener *listener)
{
    DDS_DataReader *self = DDS_DataReader_get_facadeI(reader);
    if (self == nullptr || listener == nullptr) {
        // With both arguments unusable the log names "self", as that one is tested first.
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "listener");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return copyListener(self, self->listener, listener);
}

// Takes a reader, not a group, and reaches the subscriber through the reader's record. A core
// reader without a record and a record without a subscriber end alike, in
// DDS_RETCODE_BAD_PARAMETER with "self" logged.
DDS_ReturnCode_t DDS_Subscriber_impl_get_subscriber_listener(DAVEPsReader *reader, DDS_SubscriberListener *listener)
{
    DDS_DataReader *self = DDS_DataReader_get_facadeI(reader);
    DDS_Subscriber *subscriber = self != nullptr ? self->subscriber : nullptr;
    if (subscriber == nullptr || listener == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, subscriber == nullptr ? "self" : "listener");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Locks the subscriber, not the reader the search began with, because the listener belongs to
    // the subscriber.
    return copyListener(subscriber, subscriber->listener, listener);
}

// Hands out the address of a constant table, which the caller must not free. It holds no data of a
// particular reader: the slots find the reader from the entity they are called with.
const DAVEPsListener *DDS_DataReader_get_global_presentation_listener(void)
{
    return &DDS_DataReader_PRESENTATION_LISTENER;
}

// Unlike the reader's table, this one also fills the data-on-readers slot.
const DAVEPsListener *DDS_Subscriber_get_presentation_listener(void)
{
    return &DDS_Subscriber_PRESENTATION_LISTENER;
}

DDS_ReturnCode_t DDS_DataReader_call_listenerT(DDS_DataReader *self, DDS_StatusMask mask)
{
    // The lambda reads pres_reader when it is run, which callListener does after its null check,
    // so a null self is refused before it is dereferenced.
    return callListener(self, mask, [self](DAVEReturnCode_t *reason, uint32_t coreMask, ZIZOWorker *worker) {
        return DAVEPsReader_callListener(self->pres_reader, reason, coreMask, worker);
    });
}

DDS_ReturnCode_t DDS_Subscriber_call_listenerT(DDS_Subscriber *self, DDS_StatusMask mask)
{
    // Same order as for the reader, but the core is asked through the subscriber's reader group.
    return callListener(self, mask, [self](DAVEReturnCode_t *reason, uint32_t coreMask, ZIZOWorker *worker) {
        return DAVEPsReaderGroup_callListener(self->pres_subscriber, reason, coreMask, worker);
    });
}

void DDS_DataReaderListener_forward_onRequestedDeadlineMissed(const DDS_DataReaderListener *listener,
                                                              DAVEPsReader *reader,
                                                              const DAVERequestedDeadlineMissedStatus *status,
                                                              ZIZOWorker *worker)
{
    // The core's record type is deduced from `status`. The member and the status kind are given
    // separately and nothing checks that they agree: the member picks the callback, the kind is
    // what the callback mark records.
    forwardStatus<DDS_RequestedDeadlineMissedStatus>(listener, &DDS_DataReaderListener::on_requested_deadline_missed,
                                                     reader, status, DDS_REQUESTED_DEADLINE_MISSED_STATUS, worker,
                                                     "DDS_RequestedDeadlineMissedStatus");
}

void DDS_DataReaderListener_forward_onRequestedIncompatibleQos(const DDS_DataReaderListener *listener,
                                                               DAVEPsReader *reader,
                                                               const DAVERequestedIncompatibleQosStatus *status,
                                                               ZIZOWorker *worker)
{
    // The record name passed here is the one that can appear in the log, when the conversion
    // fails.
    forwardStatus<DDS_RequestedIncompatibleQosStatus>(
            listener, &DDS_DataReaderListener::on_requested_incompatible_qos, reader, status,
            DDS_REQUESTED_INCOMPATIBLE_QOS_STATUS, worker, "DDS_RequestedIncompatibleQosStatus");
}

void DDS_DataReaderListener_forward_onSampleRejected(const DDS_DataReaderListener *listener, DAVEPsReader *reader,
                                                     const DAVESampleRejectedStatus *status, ZIZOWorker *worker)
{
    forwardStatus<DDS_SampleRejectedStatus>(listener, &DDS_DataReaderListener::on_sample_rejected, reader, status,
                                            DDS_SAMPLE_REJECTED_STATUS, worker, "DDS_SampleRejectedStatus");
}

void DDS_DataReaderListener_forward_onLivelinessChanged(const DDS_DataReaderListener *listener, DAVEPsReader *reader,
                                                        const DAVEReaderLivelinessChangedStatus *status,
                                                        ZIZOWorker *worker)
{
    forwardStatus<DDS_LivelinessChangedStatus>(listener, &DDS_DataReaderListener::on_liveliness_changed, reader,
                                               status, DDS_LIVELINESS_CHANGED_STATUS, worker,
                                               "DDS_LivelinessChangedStatus");
}

void DDS_DataReaderListener_forward_onSampleLost(const DDS_DataReaderListener *listener, DAVEPsReader *reader,
                                                 const DAVESampleLostStatus *status, ZIZOWorker *worker)
{
    forwardStatus<DDS_SampleLostStatus>(listener, &DDS_DataReaderListener::on_sample_lost, reader, status,
                                        DDS_SAMPLE_LOST_STATUS, worker, "DDS_SampleLostStatus");
}

void DDS_DataReaderListener_forward_onSubscriptionMatched(const DDS_DataReaderListener *listener,
                                                          DAVEPsReader *reader,
                                                          const DAVESubscriptionMatchedStatus *status,
                                                          ZIZOWorker *worker)
{
    forwardStatus<DDS_SubscriptionMatchedStatus>(listener, &DDS_DataReaderListener::on_subscription_matched, reader,
                                                 status, DDS_SUBSCRIPTION_MATCHED_STATUS, worker,
                                                 "DDS_SubscriptionMatchedStatus");
}

// This event has no status record, so it goes straight to callWithReader and repeats the listener
// check that forwardStatus makes for the others.
void DDS_DataReaderListener_forward_onDataAvailable(const DDS_DataReaderListener *listener, DAVEPsReader *reader,
                                                    ZIZOWorker *worker)
{
    if (listener == nullptr || listener->on_data_available == nullptr) {
        callbackNotCalled();
        return;
    }
    callWithReader(reader, DDS_DATA_AVAILABLE_STATUS, worker,
                   [&](DDS_DataReader *r) { listener->on_data_available(listener->listener_data, r); });
}

}  // extern "C"
