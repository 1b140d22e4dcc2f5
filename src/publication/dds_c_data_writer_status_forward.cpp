/* The writer statuses: the core's status records turned into the public ones, delivered to the
 * application's callbacks (the writer events that carry a status) and read by the status getters
 * (the plain getters clear the change counts, the _ex forms say whether to). */
#include "publication/dds_c_data_writer_impl.h"
#include "domain/dds_c_entity_monitoring.h"

#include <cstring>
#include <type_traits>

#include "common/dds_activity.h"
#include "common/dds_log.h"
#include "dave/service/dave_group.h"
#include "dave/service/dave_service.h"
#include "dave/writer/dave_writer.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_handle_guid.h"
#include "domain/dds_c_domain_participant_record.h"
#include "publication/dds_c_publication_status_presentation.h"
#include "redevadi/common/dds_c_retcode.h"
#include "redevadi/publication/dds_c_publication_status.h"

namespace {

/* The record operations by type, for the template above. */
#define DDS_PUBLICATION_STATUS_OPS(T) \
    inline void Public_initialize(T *self) { T##_initialize(self); } \
    inline void Public_finalize(T *self) { T##_finalize(self); }
// Converts core writer status records into public ones through the convert overloads and uses them
// on three paths. Listener events go through deliverWith, which builds a temporary public record,
// marks the callback as running, calls the application and clears the mark. Status getters read a
// zeroed core record, optionally clearing changes, and convert it into the caller's record. The
// from_presentation_status functions offer the conversion alone. The templates find everything by
// overload, so a delivered status needs a convert overload and the Public_initialize and
// Public_finalize pair made here.
DDS_PUBLICATION_STATUS_OPS(DDS_LivelinessLostStatus)
DDS_PUBLICATION_STATUS_OPS(DDS_OfferedDeadlineMissedStatus)
DDS_PUBLICATION_STATUS_OPS(DDS_OfferedIncompatibleQosStatus)
DDS_PUBLICATION_STATUS_OPS(DDS_PublicationMatchedStatus)
DDS_PUBLICATION_STATUS_OPS(DDS_ReliableWriterCacheChangedStatus)
DDS_PUBLICATION_STATUS_OPS(DDS_ReliableReaderActivityChangedStatus)
DDS_PUBLICATION_STATUS_OPS(DDS_ServiceRequestAcceptedStatus)
#undef DDS_PUBLICATION_STATUS_OPS

/* A status's handle; one that is not valid (nothing happened yet) is DDS_HANDLE_NIL. */
void handleFrom(DDS_InstanceHandle_t *handle, const DAVEInstanceHandle &core)
{
    if (core.isValid == 0) {
        *handle = DDS_HANDLE_NIL;
        return;
    }
    DDS_InstanceHandle_tcopy_from_pres_instance_handle(handle, &core);
}

/* ---- Core records to public records -------------------------------------------------------- */

void convert(DDS_LivelinessLostStatus *out, const DAVELivelinessLostStatus &in)
{
    // Change counts are copied as the core gives them. Resetting them is up to the core getter's
    // clear flag, never to a conversion.
    out->total_count = in.totalCount;
    out->total_count_change = in.totalCountChange;
}

void convert(DDS_OfferedDeadlineMissedStatus *out, const DAVEOfferedDeadlineMissedStatus &in)
{
    out->total_count = in.totalCount;
    out->total_count_change = in.totalCountChange;
    handleFrom(&out->last_instance_handle, in.lastInstanceHandle);
}

// Returns false when the policies sequence cannot be grown or resized, which is why this overload
// alone is not void. The sequence in out must already be initialized, since its current maximum is
// read and its storage reused.
bool convert(DDS_OfferedIncompatibleQosStatus *out, const DAVEOfferedIncompatibleQosStatus &in)
{
    out->total_count = in.totalCount;
    out->total_count_change = in.totalCountChange;
    out->last_policy_id = DDS_QosPolicyId_from_presentation_idI(in.lastPolicyId);
    DDS_Long used = 0;
    // Only counted slots become elements, in slot order; none when no policy was last.
    const auto counted = [&in](const DAVEQosPolicyCount &slot) {
        // A lastPolicyId of 0 rejects every slot, so the sequence comes out empty whatever the
        // slots hold.
        return in.lastPolicyId != 0 && slot.policyId != 0 && slot.count > 0;
    };
    // First of two passes: it counts the elements so the sequence is sized once. With lastPolicyId
    // 5 and slots (3, count 2), (0, count 0), (5, count 1), used becomes 2 and the second pass
    // fills elements 0 and 1 with policies 3 and 5, their ids translated.
    for (const DAVEQosPolicyCount &slot : in.policies) {
        if (counted(slot)) {
            ++used;
        }
    }
    // Room is added only when the present maximum is too small, so a record that is read
    // repeatedly keeps its storage.
    if (DDS_QosPolicyCountSeq_get_maximum(&out->policies) < used &&
        !DDS_QosPolicyCountSeq_set_maximum(&out->policies, used)) {
        return false;
    }
    // Also shortens the sequence: elements left from an earlier read of the same record drop out
    // when fewer policies are counted now.
    if (!DDS_QosPolicyCountSeq_set_length(&out->policies, used)) {
        return false;
    }
    DDS_Long index = 0;
    // Must use the same test as the first pass. The index moves only on counted slots, so it stays
    // below the length just set; a looser test here would ask for elements past the end.
    for (const DAVEQosPolicyCount &slot : in.policies) {
        if (counted(slot)) {
            DDS_QosPolicyCount *element = DDS_QosPolicyCountSeq_get_reference(&out->policies, index++);
            element->policy_id = DDS_QosPolicyId_from_presentation_idI(slot.policyId);
            element->count = slot.count;
        }
    }
    return true;
}

void convert(DDS_PublicationMatchedStatus *out, const DAVEPublicationMatchedStatus &in)
{
    out->total_count = in.totalCount;
    out->total_count_change = in.totalCountChange;
    out->current_count = in.currentCount;
    out->current_count_change = in.currentCountChange;
    out->current_count_peak = in.currentCountPeak;
    handleFrom(&out->last_subscription_handle, in.lastSubscriptionHandle);
}

void convert(DDS_ReliableWriterCacheChangedStatus *out, const DAVEReliableWriterCacheChangedStatus &in)
{
    // Entries are matched by index, so the public and the core array must list the event kinds in
    // the same order and both hold at least DDS_RELIABLE_WRITER_CACHE_EVENT_KIND_COUNT entries.
    for (int i = 0; i < DDS_RELIABLE_WRITER_CACHE_EVENT_KIND_COUNT; ++i) {
        out->event_counts[i].total_count = in.eventCounts[i].totalCount;
        out->event_counts[i].total_count_change = in.eventCounts[i].totalCountChange;
    }
    out->counter_1 = in.counter1;
    out->counter_2 = in.counter2;
    out->counter_3 = in.counter3;
}

void convert(DDS_ReliableReaderActivityChangedStatus *out, const DAVEReliableReaderActivityChangedStatus &in)
{
    out->active_count = in.activeCount;
    out->inactive_count = in.inactiveCount;
    out->active_count_change = in.activeCountChange;
    out->inactive_count_change = in.inactiveCountChange;
    handleFrom(&out->last_instance_handle, in.lastInstanceHandle);
}

void convert(DDS_ServiceRequestAcceptedStatus *out, const DAVEServiceRequestAcceptedStatus &in)
{
    out->total_count = in.totalCount;
    out->total_count_change = in.totalCountChange;
    out->current_count = in.currentCount;
    out->current_count_change = in.currentCountChange;
    handleFrom(&out->last_request_handle, in.lastRequestHandle);
    out->service_id = in.serviceId;
}

/* The core holds the sample count first and its peak second. */
void convert(DDS_DataWriterCacheStatus *out, const DAVEDataWriterCacheStatus &in)
{
    // Assigned by name, so the records may order their fields differently; a memory copy between
    // them would depend on that order.
    out->sample_count = in.sampleCount;
    out->sample_count_peak = in.sampleCountPeak;
    out->alive_instance_count = in.aliveInstanceCount;
    out->alive_instance_count_peak = in.aliveInstanceCountPeak;
    out->disposed_instance_count = in.disposedInstanceCount;
    out->disposed_instance_count_peak = in.disposedInstanceCountPeak;
    out->unregistered_instance_count = in.unregisteredInstanceCount;
    out->unregistered_instance_count_peak = in.unregisteredInstanceCountPeak;
}

/* The subscription handle holds the reader's GUID in network order (dds_c_publication_status_presentation.h). */
void convert(DDS_DataWriterProtocolStatus *out, const DAVEDataWriterProtocolStatus &in)
{
    DDS_DataWriterProtocolStatus_from_presentation_status(out, &in);
}

/* ---- Delivery ----------------------------------------------------------------------------- */

void userCallbackNotCalled()
{
    DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_FAILURE_TEMPLATE, "%s",
                             "user callback not called.\n");
}

/* Converts the core record, records the running callback, binds the worker, calls `call` with
 * the public record, clears. `present` says whether the listener has the callback at all. */
template <typename Public, typename Core, typename Call>
void deliverWith(bool present, Call &&call, DDS_DataWriter *writer, DDS_StatusMask kind, const void *eventData,
                 ZIZOWorker *worker)
{
    // Tested before the event data, so a missing callback is logged even when there would be
    // nothing to deliver.
    if (!present) {
        userCallbackNotCalled();
        return;
    }
    // Without event data or a writer the event is dropped silently: there is no record to convert
    // and no entity to mark as being in a callback.
    if (eventData == nullptr || writer == nullptr) {
        return;
    }
    Public status;
    // Zeroing first gives a defined value to whatever the initializer or the conversion does not
    // set.
    std::memset(&status, 0, sizeof(status));
    Public_initialize(&status);
    // Only this record's conversion can fail. The choice is made by type at compile time, so
    // another overload changed to return bool would have its result ignored until it is added
    // here.
    if constexpr (std::is_same_v<Public, DDS_OfferedIncompatibleQosStatus>) {
        if (!convert(&status, *static_cast<const Core *>(eventData))) {
            // The application is not called with a half-filled record; the record is finalized
            // here because the normal finalize at the end is skipped.
            DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_GET_FAILURE_s, "status");
            DDS_OfferedIncompatibleQosStatus_finalize(&status);
            return;
        }
    } else {
        convert(&status, *static_cast<const Core *>(eventData));
    }
    DDS_Entity *entity = DDS_DataWriter_as_entity(writer);
    // A failure to record the callback is logged but does not stop the delivery: the application
    // is still called below.
    if (!DDS_Entity_set_callback_infoI(entity, kind, DDS_BOOLEAN_TRUE, worker)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_CALLBACK_ERROR);
    }
    // Bound before the call, so the binding is in place while application code runs.
    DDS_DomainParticipant_set_workerI(entity->_participant, worker);
    // The record lives on this stack frame and is finalized right after the callback. An
    // application that needs it later, including the policies sequence, must copy it before
    // returning.
    call(&status);
    // Balances the mark set above and must follow the callback; otherwise the writer would still
    // count as being inside it for later legality checks.
    DDS_Entity_clear_callback_infoI(entity, worker);
    Public_finalize(&status);
}

/* A writer-listener callback: called with its listener data, the writer and the record. */
template <typename Public, typename Core, typename Callback>
void deliver(Callback callback, void *listenerData, DDS_DataWriter *writer, DDS_StatusMask kind,
             const void *eventData, ZIZOWorker *worker)
{
    // The null test travels as the present flag, so the lambda is never run with a null callback.
    // Captures by reference are fine because deliverWith calls the lambda before it returns.
    deliverWith<Public, Core>(
            callback != nullptr, [&](const Public *status) { callback(listenerData, writer, status); }, writer, kind,
            eventData, worker);
}

/* A participant-listener callback: called with the publisher part's listener data, the writer as
 * an entity and the record. */
template <typename Public, typename Core>
void deliverToParticipant(DDS_DomainParticipantListener_StatusCallback callback, void *listenerData,
                          DDS_DataWriter *writer, DDS_StatusMask kind, const void *eventData, ZIZOWorker *worker)
{
    // Differs from deliver only in the object the application receives: the writer as a
    // DDS_Entity. The marking, the worker and the conversion still use the writer itself.
    deliverWith<Public, Core>(
            callback != nullptr,
            [&](const Public *status) { callback(listenerData, DDS_DataWriter_as_entity(writer), status); }, writer,
            kind, eventData, worker);
}

}  // namespace


extern "C" {

// Generates one exported forwarder per event. A null listener returns silently, while an endpoint
// without a writer yields a null writer that deliverWith drops. PUBLIC, CORE and KIND must belong
// to the same status: data arrives as a void pointer and is cast to CORE, so the compiler cannot
// tell that a wrong event's record was passed.
#define DDS_DATAWRITER_STATUS_FORWARDER(NAME, CALLBACK, PUBLIC, CORE, KIND)                                      \
    void DDS_DataWriterListener_forward_##NAME##I(const struct DDS_DataWriterListener *l, void *endpoint,        \
                                                  const void *data, struct ZIZOWorker *worker)                  \
    {                                                                                                          \
        if (l == nullptr) {                                                                                    \
            return;                                                                                            \
        }                                                                                                      \
        deliver<PUBLIC, CORE>(l->CALLBACK, l->listener_data, DDS_DataWriter_get_facade_from_endpointI(endpoint), \
                              KIND, data, worker);                                                             \
    }

// Core event names and callback names do not always agree: onLivelinessChanged serves
// on_reliable_reader_activity_changed, and onPublicationReliableQueue serves
// on_reliable_writer_cache_changed.
DDS_DATAWRITER_STATUS_FORWARDER(onOfferedDeadlineMissed, on_offered_deadline_missed, DDS_OfferedDeadlineMissedStatus,
                                DAVEOfferedDeadlineMissedStatus, DDS_OFFERED_DEADLINE_MISSED_STATUS)
DDS_DATAWRITER_STATUS_FORWARDER(onOfferedIncompatibleQos, on_offered_incompatible_qos,
                                DDS_OfferedIncompatibleQosStatus, DAVEOfferedIncompatibleQosStatus,
                                DDS_OFFERED_INCOMPATIBLE_QOS_STATUS)
DDS_DATAWRITER_STATUS_FORWARDER(onLivelinessLost, on_liveliness_lost, DDS_LivelinessLostStatus,
                                DAVELivelinessLostStatus, DDS_LIVELINESS_LOST_STATUS)
DDS_DATAWRITER_STATUS_FORWARDER(onLivelinessChanged, on_reliable_reader_activity_changed,
                                DDS_ReliableReaderActivityChangedStatus, DAVEReliableReaderActivityChangedStatus,
                                DDS_RELIABLE_READER_ACTIVITY_CHANGED_STATUS)
DDS_DATAWRITER_STATUS_FORWARDER(onPublicationMatched, on_publication_matched, DDS_PublicationMatchedStatus,
                                DAVEPublicationMatchedStatus, DDS_PUBLICATION_MATCHED_STATUS)
DDS_DATAWRITER_STATUS_FORWARDER(onPublicationReliableQueue, on_reliable_writer_cache_changed,
                                DDS_ReliableWriterCacheChangedStatus, DAVEReliableWriterCacheChangedStatus,
                                DDS_RELIABLE_WRITER_CACHE_CHANGED_STATUS)
DDS_DATAWRITER_STATUS_FORWARDER(onServiceRequestAccepted, on_service_request_accepted,
                                DDS_ServiceRequestAcceptedStatus, DAVEServiceRequestAcceptedStatus,
                                DDS_SERVICE_REQUEST_ACCEPTED_STATUS)

#undef DDS_DATAWRITER_STATUS_FORWARDER

}  // extern "C"

extern "C" {

// Chooses the callback and the record types by the core's event number. For instance,
// DAVE_PS_LISTENER_LIVELINESS_LOST casts data to DAVELivelinessLostStatus and calls
// on_liveliness_lost with the converted record. The event number is the only clue to what data
// points at, so the two must match.
void DDS_DataWriterListener_forward_to_participantI(int event, const struct DDS_DomainParticipantListener *l,
                                                    DDS_DataWriter *writer, const void *data,
                                                    struct ZIZOWorker *worker)
{
    if (l == nullptr || writer == nullptr) {
        return;
    }
    // The publisher part has its own listener data, and every callback reached from this switch
    // gets that pointer.
    void *const listenerData = l->publisher_listener_data;
    switch (event) {
    case DAVE_PS_LISTENER_OFFERED_DEADLINE_MISSED:
        deliverToParticipant<DDS_OfferedDeadlineMissedStatus, DAVEOfferedDeadlineMissedStatus>(
                l->on_offered_deadline_missed, listenerData, writer, DDS_OFFERED_DEADLINE_MISSED_STATUS, data, worker);
        return;
    case DAVE_PS_LISTENER_OFFERED_INCOMPATIBLE_QOS:
        deliverToParticipant<DDS_OfferedIncompatibleQosStatus, DAVEOfferedIncompatibleQosStatus>(
                l->on_offered_incompatible_qos, listenerData, writer, DDS_OFFERED_INCOMPATIBLE_QOS_STATUS, data,
                worker);
        return;
    case DAVE_PS_LISTENER_LIVELINESS_LOST:
        deliverToParticipant<DDS_LivelinessLostStatus, DAVELivelinessLostStatus>(
                l->on_liveliness_lost, listenerData, writer, DDS_LIVELINESS_LOST_STATUS, data, worker);
        return;
    case DAVE_PS_LISTENER_WRITER_LIVELINESS_CHANGED:
        deliverToParticipant<DDS_ReliableReaderActivityChangedStatus, DAVEReliableReaderActivityChangedStatus>(
                l->on_reliable_reader_activity_changed, listenerData, writer,
                DDS_RELIABLE_READER_ACTIVITY_CHANGED_STATUS, data, worker);
        return;
    case DAVE_PS_LISTENER_PUBLICATION_MATCHED:
        deliverToParticipant<DDS_PublicationMatchedStatus, DAVEPublicationMatchedStatus>(
                l->on_publication_matched, listenerData, writer, DDS_PUBLICATION_MATCHED_STATUS, data, worker);
        return;
    case DAVE_PS_LISTENER_RELIABLE_QUEUE:
        deliverToParticipant<DDS_ReliableWriterCacheChangedStatus, DAVEReliableWriterCacheChangedStatus>(
                l->on_reliable_writer_cache_changed, listenerData, writer, DDS_RELIABLE_WRITER_CACHE_CHANGED_STATUS,
                data, worker);
        return;
    case DAVE_PS_LISTENER_SERVICE_REQUEST_ACCEPTED:
        deliverToParticipant<DDS_ServiceRequestAcceptedStatus, DAVEServiceRequestAcceptedStatus>(
                l->on_service_request_accepted, listenerData, writer, DDS_SERVICE_REQUEST_ACCEPTED_STATUS, data,
                worker);
        return;
    // Has no status record to convert, so it repeats the steps of deliverWith by hand in the same
    // order: mark, bind the worker, call, clear.
    case DAVE_PS_LISTENER_INSTANCE_REPLACED: {
        if (l->on_instance_replaced == nullptr) {
            userCallbackNotCalled();
            return;
        }
        DDS_Entity *entity = DDS_DataWriter_as_entity(writer);
        if (!DDS_Entity_set_callback_infoI(entity, DDS_DATA_WRITER_INSTANCE_REPLACED_STATUS, DDS_BOOLEAN_TRUE,
                                           worker)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_CALLBACK_ERROR);
        }
        DDS_DomainParticipant_set_workerI(entity->_participant, worker);
        // The event data is handed over exactly as the core gave it, with no conversion and no
        // null test.
        l->on_instance_replaced(listenerData, entity, data);
        DDS_Entity_clear_callback_infoI(entity, worker);
        return;
    }
    default:
        /* As for the writer's own listener: events this library's writers do not raise are
         * dropped. */
        return;
    }
}

}  // extern "C"

/* ---- Status getters ------------------------------------------------------------------------ */

namespace {

// Shared body of the status getters. Core is deduced from the signature of get, so naming the core
// getter also selects the convert overload. fn is the name used in the log, since __func__ here
// would name the template. The caller's record is written only after the core read has succeeded.
template <typename Public, typename Core>
DDS_ReturnCode_t getStatus(const char *fn, const char *activityName, DDS_DataWriter *self, Public *status,
                           DDS_Boolean clear, VOXBoolean (*get)(DAVEPsWriter *, Core *, VOXBoolean, ZIZOWorker *))
{
    if (self == nullptr || status == nullptr) {
        DDSLog_exceptionFor(fn, DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "status");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Opened after the null check because it needs self; it stays open until the function returns
    // and so covers the core read as well.
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_GET_STATUS_s, activityName);
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self->entity._participant);
    // Refuses the call before the core is touched, so an illegal call clears no change counts.
    if (!DDS_DomainParticipant_is_operation_legalI(self->entity._participant, self->entity._ea, DDS_BOOLEAN_FALSE,
                                                   nullptr, worker, DDS_BOOLEAN_TRUE)) {
        DDSLog_exceptionFor(fn, DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    Core core;
    std::memset(&core, 0, sizeof(core));
    // Any nonzero clear becomes exactly 1 for the core. With clear set, the read also resets the
    // changes: a second call with nothing new in between gets the same totals but no change.
    if (!get(self->presentation_writer, &core, clear ? 1 : 0, worker)) {
        DDSLog_exceptionFor(fn, DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_GET_FAILURE_s, "status");
        return DDS_RETCODE_ERROR;
    }
    // Needed only when the read cleared something, and only after it: refreshing earlier would
    // still see the old change bit and leave the status condition triggered.
    if (clear) {
        /* The status's change bit was cleared: the writer's status condition follows. */
        DAVEPsEndpoint_refreshStatusCondition(DAVEPsWriter_getEndpoint(self->presentation_writer), worker);
    }
    // This conversion reuses the caller's policies sequence, so the caller must pass an
    // initialized record. Failing to grow it gives OUT_OF_RESOURCES, unlike the plain ERROR of a
    // failed core read.
    if constexpr (std::is_same_v<Public, DDS_OfferedIncompatibleQosStatus>) {
        if (!convert(status, core)) {
            DDSLog_exceptionFor(fn, DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_GET_FAILURE_s, "status");
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
    } else {
        convert(status, core);
    }
    return DDS_RETCODE_OK;
}

}  // namespace

extern "C" {

// Generates two functions per status. The plain form calls the _ex form with clearing on, so log
// entries carry the _ex name whichever was called. Code that only wants to look, without using up
// the changes, has to call the _ex form with clear_change false.
#define DDS_DATAWRITER_STATUS_GETTER(NAME, PUBLIC, CORE_GET, ACTIVITY)                                          \
    DDS_ReturnCode_t DDS_DataWriter_get_##NAME##_ex(DDS_DataWriter *self, struct PUBLIC *status,                \
                                                    DDS_Boolean clear_change)                                  \
    {                                                                                                          \
        return getStatus(__func__, ACTIVITY, self, status, clear_change, CORE_GET);                            \
    }                                                                                                          \
    DDS_ReturnCode_t DDS_DataWriter_get_##NAME(DDS_DataWriter *self, struct PUBLIC *status)                    \
    {                                                                                                          \
        return DDS_DataWriter_get_##NAME##_ex(self, status, DDS_BOOLEAN_TRUE);                                 \
    }

// As an example, DDS_DataWriter_get_liveliness_lost_status calls its _ex form with
// DDS_BOOLEAN_TRUE, which runs getStatus with DAVEPsWriter_getLivelinessLostStatus and converts a
// DAVELivelinessLostStatus. The quoted text only labels the activity.
DDS_DATAWRITER_STATUS_GETTER(liveliness_lost_status, DDS_LivelinessLostStatus, DAVEPsWriter_getLivelinessLostStatus, "LIVELINESS LOST")
DDS_DATAWRITER_STATUS_GETTER(offered_deadline_missed_status, DDS_OfferedDeadlineMissedStatus,
                             DAVEPsWriter_getOfferedDeadlineMissedStatus, "DEADLINE")
DDS_DATAWRITER_STATUS_GETTER(offered_incompatible_qos_status, DDS_OfferedIncompatibleQosStatus,
                             DAVEPsWriter_getOfferedIncompatibleQosStatus, "INCOMPATIBLE QOS")
DDS_DATAWRITER_STATUS_GETTER(publication_matched_status, DDS_PublicationMatchedStatus,
                             DAVEPsWriter_getPublicationMatchStatus, "PUBLICATION MATCHED")
DDS_DATAWRITER_STATUS_GETTER(reliable_writer_cache_changed_status, DDS_ReliableWriterCacheChangedStatus,
                             DAVEPsWriter_getPublicationReliableQueueStatus, "RELIABLE CACHE")
DDS_DATAWRITER_STATUS_GETTER(reliable_reader_activity_changed_status, DDS_ReliableReaderActivityChangedStatus,
                             DAVEPsWriter_getLivelinessChangedStatus, "RELIABLE ACTIVITY")
DDS_DATAWRITER_STATUS_GETTER(datawriter_protocol_status, DDS_DataWriterProtocolStatus,
                             DAVEPsWriter_getDataWriterProtocolStatus, "PROTOCOL")
DDS_DATAWRITER_STATUS_GETTER(service_request_accepted_status, DDS_ServiceRequestAcceptedStatus,
                             DAVEPsWriter_getServiceRequestAcceptedStatus, "SERVICE REQUEST")

#undef DDS_DATAWRITER_STATUS_GETTER

/* The protocol counters as one matched reader sees them; ERROR when the core has none for the
 * handle (not a matched subscription). */
DDS_ReturnCode_t DDS_DataWriter_get_matched_subscription_datawriter_protocol_status_ex(
        DDS_DataWriter *self, struct DDS_DataWriterProtocolStatus *status,
        const DDS_InstanceHandle_t *subscription_handle, DDS_Boolean clear_change)
{
    // The log names the first bad argument in the order self, status, handle; a handle marked
    // invalid is reported like a null one.
    if (self == nullptr || status == nullptr || subscription_handle == nullptr || subscription_handle->isValid == 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : status == nullptr ? "status" : "subscription_handle");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_GET_STATUS_s, "PROTOCOL");
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self->entity._participant);
    /* The handle holds the GUID in network order; the core's words are host-order. */
    const DAVEGuid subscription = redevadi::domain::guidOfHandle(*subscription_handle);
    DAVEDataWriterProtocolStatus core;
    // The core record is zeroed before the read, so no field reaches the conversion uninitialized.
    std::memset(&core, 0, sizeof(core));
    if (!DAVEPsWriter_getMatchedSubscriptionDataWriterProtocolStatus(self->presentation_writer, &core, &subscription,
                                                                      clear_change ? VOX_TRUE : VOX_FALSE, worker)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_ANY_FAILURE_s,
                         "getMatchedSubscriptionDataWriterProtocolStatus");
        return DDS_RETCODE_ERROR;
    }
    // Uses its own conversion instead of the convert overload, which is meant for the protocol
    // status of the writer as a whole.
    DDS_DataWriterProtocolStatus_from_matched_subscription_presentation_status(status, &core);
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DataWriter_get_matched_subscription_datawriter_protocol_status(
        DDS_DataWriter *self, struct DDS_DataWriterProtocolStatus *status,
        const DDS_InstanceHandle_t *subscription_handle)
{
    // As with the other plain getters, reading clears the change counts; the _ex form can leave
    // them.
    return DDS_DataWriter_get_matched_subscription_datawriter_protocol_status_ex(self, status, subscription_handle,
                                                                                 DDS_BOOLEAN_TRUE);
}

}  // extern "C"

extern "C" {

// Written out instead of generated because the core getter takes no clear flag and so does not fit
// getStatus. The cache status holds current values and peaks but no change counts, so there is no
// _ex form and no status condition to refresh.
DDS_ReturnCode_t DDS_DataWriter_get_datawriter_cache_status(DDS_DataWriter *self, struct DDS_DataWriterCacheStatus *status)
{
    if (self == nullptr || status == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "status");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_GET_STATUS_s, "CACHE");
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self->entity._participant);
    // The same legality check as in getStatus, made before the core is read.
    if (!DDS_DomainParticipant_is_operation_legalI(self->entity._participant, self->entity._ea, DDS_BOOLEAN_FALSE,
                                                   nullptr, worker, DDS_BOOLEAN_TRUE)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    DAVEDataWriterCacheStatus core;
    std::memset(&core, 0, sizeof(core));
    if (!DAVEPsWriter_getDataWriterCacheStatus(self->presentation_writer, &core, worker)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_GET_FAILURE_s, "status");
        return DDS_RETCODE_ERROR;
    }
    // Reached only after a successful read, so on any error the caller's record keeps its old
    // contents.
    convert(status, core);
    return DDS_RETCODE_OK;
}

}  // extern "C"

/* ---- Core status records turned into the public ones (the monitoring hook's status events) --- */

namespace {

// Bare conversion for callers that already hold a core record: no writer, no worker, no clearing.
// Nothing is logged, so the return code is the only sign of failure.
template <typename Public, typename Core>
DDS_ReturnCode_t fromPresentation(Public *self, const Core *core)
{
    if (self == nullptr || core == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The branch follows the return type of the chosen convert overload, so one that starts
    // returning bool is picked up here by itself, unlike in deliverWith and getStatus, which name
    // the record type.
    if constexpr (std::is_same_v<bool, decltype(convert(self, *core))>) {
        // False means that the policies sequence could not be resized, reported with the same code
        // as in getStatus.
        return convert(self, *core) ? DDS_RETCODE_OK : DDS_RETCODE_OUT_OF_RESOURCES;
    } else {
        convert(self, *core);
        return DDS_RETCODE_OK;
    }
}

}  // namespace

extern "C" {

// Exports one typed C function per record pair, since the template itself cannot have C linkage.
// For the incompatible-QoS record self must be initialized beforehand, as its sequence is reused.
#define DDS_DATAWRITER_STATUS_FROM_PRESENTATION(PUBLIC, CORE)                                                      \
    DDSCDllExport DDS_ReturnCode_t PUBLIC##_from_presentation_status(struct PUBLIC *self, const struct CORE *core) \
    {                                                                                                              \
        return fromPresentation(self, core);                                                                       \
    }
// DDS_DataWriterProtocolStatus must stay out of this list: its convert overload calls
// DDS_DataWriterProtocolStatus_from_presentation_status, the very name the macro would define, and
// the two would call each other without end.
DDS_DATAWRITER_STATUS_FROM_PRESENTATION(DDS_LivelinessLostStatus, DAVELivelinessLostStatus)
DDS_DATAWRITER_STATUS_FROM_PRESENTATION(DDS_OfferedDeadlineMissedStatus, DAVEOfferedDeadlineMissedStatus)
DDS_DATAWRITER_STATUS_FROM_PRESENTATION(DDS_OfferedIncompatibleQosStatus, DAVEOfferedIncompatibleQosStatus)
DDS_DATAWRITER_STATUS_FROM_PRESENTATION(DDS_PublicationMatchedStatus, DAVEPublicationMatchedStatus)
DDS_DATAWRITER_STATUS_FROM_PRESENTATION(DDS_ReliableWriterCacheChangedStatus, DAVEReliableWriterCacheChangedStatus)
DDS_DATAWRITER_STATUS_FROM_PRESENTATION(DDS_ReliableReaderActivityChangedStatus,
                                        DAVEReliableReaderActivityChangedStatus)
DDS_DATAWRITER_STATUS_FROM_PRESENTATION(DDS_ServiceRequestAcceptedStatus, DAVEServiceRequestAcceptedStatus)
DDS_DATAWRITER_STATUS_FROM_PRESENTATION(DDS_DataWriterCacheStatus, DAVEDataWriterCacheStatus)
#undef DDS_DATAWRITER_STATUS_FROM_PRESENTATION

}  // extern "C"
