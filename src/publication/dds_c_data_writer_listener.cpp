/* The data writer's listener: the check of a listener against a status mask, the common
 * forwarder of writer events and the writer's table of forwarders handed to the core. */
#include "publication/dds_c_data_writer_listener_impl.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/dds_log.h"
#include "dave/service/dave_service.h"
#include "dave/writer/dave_writer.h"
#include "redevadi/common/dds_c_guid.h"
#include "redevadi/common/dds_c_write_params.h"
#include "domain/dds_c_domain_participant_record.h"
#include "publication/dds_c_data_writer_impl.h"

namespace {

/* The statuses that need a callback, in the order the check reports them. */
struct MaskRule {
    // Tested with a bitwise AND against the caller's mask, so other statuses in the mask do not
    // disturb the rule.
    DDS_StatusMask bit;
    // A capture-free lambda stored as a plain function pointer. It takes the listener by
    // reference, so the caller must have ruled out a null listener first.
    bool (*hasCallback)(const DDS_DataWriterListener &);
    // Logged as the argument of a "%s" format, never as the format itself, so the text carries its
    // own line end where one is wanted.
    const char *text;
};

// The check stops at the first rule that fails, so the order decides what is logged: a mask with
// both the deadline and the liveliness-lost bits, and neither callback set, reports only the
// deadline. A status without a row passes unchecked. Destination unreachable, data request and
// data return have no row, and their forwarders treat a missing callback as normal.
const MaskRule kMaskRules[] = {
        {DDS_OFFERED_DEADLINE_MISSED_STATUS,
         [](const DDS_DataWriterListener &l) { return l.on_offered_deadline_missed != nullptr; },
         "DDS_OFFERED_DEADLINE_MISSED_STATUS is set in status mask, but on_offered_deadline_missed in listener is NULL\n"},
        {DDS_OFFERED_INCOMPATIBLE_QOS_STATUS,
         [](const DDS_DataWriterListener &l) { return l.on_offered_incompatible_qos != nullptr; },
         "DDS_OFFERED_INCOMPATIBLE_QOS_STATUS is set in status mask, but on_offered_incompatible_qos in listener is NULL\n"},
        {DDS_LIVELINESS_LOST_STATUS, [](const DDS_DataWriterListener &l) { return l.on_liveliness_lost != nullptr; },
         "DDS_LIVELINESS_LOST_STATUS is set in status mask, but on_liveliness_lost in listener is NULL\n"},
        {DDS_PUBLICATION_MATCHED_STATUS,
         [](const DDS_DataWriterListener &l) { return l.on_publication_matched != nullptr; },
         "DDS_PUBLICATION_MATCHED_STATUS is set in status mask, but on_publication_matched in listener is NULL\n"},
        {DDS_RELIABLE_WRITER_CACHE_CHANGED_STATUS,
         [](const DDS_DataWriterListener &l) { return l.on_reliable_writer_cache_changed != nullptr; },
         "DDS_RELIABLE_WRITER_CACHE_CHANGED_STATUS is set in status mask, but on_reliable_writer_cache_changed in "
         "listener is NULL\n"},
        {DDS_RELIABLE_READER_ACTIVITY_CHANGED_STATUS,
         [](const DDS_DataWriterListener &l) { return l.on_reliable_reader_activity_changed != nullptr; },
         "DDS_RELIABLE_READER_ACTIVITY_CHANGED_STATUS is set in status mask, but on_reliable_reader_activity_changed "
         "in listener is NULL\n"},
        {DDS_DATA_WRITER_SAMPLE_REMOVED_STATUS,
         [](const DDS_DataWriterListener &l) { return l.on_sample_removed != nullptr; },
         "DDS_DATA_WRITER_SAMPLE_REMOVED_STATUS is set in status mask, but on_sample_removed in listener is NULL\n"},
        {DDS_DATA_WRITER_INSTANCE_REPLACED_STATUS,
         [](const DDS_DataWriterListener &l) { return l.on_instance_replaced != nullptr; },
         "DDS_DATA_WRITER_INSTANCE_REPLACED_STATUS is set in status mask, but on_instance_replaced in listener is "
         "NULL\n"},
        {DDS_DATA_WRITER_APPLICATION_ACKNOWLEDGMENT_STATUS,
         [](const DDS_DataWriterListener &l) { return l.on_application_acknowledgment != nullptr; },
         "DDS_DATA_WRITER_APPLICATION_ACKNOWLEDGMENT_STATUS is set in status mask, but on_application_acknowledgment "
         "in listener is NULL\n"},
        {DDS_SERVICE_REQUEST_ACCEPTED_STATUS,
         [](const DDS_DataWriterListener &l) { return l.on_service_request_accepted != nullptr; },
         "DDS_SERVICE_REQUEST_ACCEPTED_STATUS is set in status mask, but on_service_request_accepted in listener is "
         "NULL\n"},
        {DDS_DATA_WRITER_EMPTY_VIRTUAL_WRITER_STATUS,
         [](const DDS_DataWriterListener &l) { return l.on_empty_virtual_writer != nullptr; },
         "DDS_DATA_WRITER_EMPTY_VIRTUAL_WRITER_STATUS is set in status mask, but on_empty_virtual_writer in listener "
         "is NULL"},
};

/* A writer event reaching the writer's own table: its stored listener, handed to the common
 * forwarder. */
template <int Event>
void forward(void *, void *endpoint, const void *eventData, ZIZOWorker *worker)
{
    // May come back null. The listener below then keeps its initializer values and the common
    // forwarder returns at its own null check, so no callback runs.
    DDS_DataWriter *writer = DDS_DataWriter_get_facade_from_endpointI(endpoint);
    // A local copy for this one event: a listener replaced on the writer while the callback runs
    // does not change the callback or the listener_data already in use here.
    DDS_DataWriterListener listener = DDS_DataWriterListener_INITIALIZER;
    if (writer != nullptr) {
        DDS_DataWriter_get_listenerXI(writer, &listener);
    }
    // The slot signature carries no event number, so the number is baked in as the template
    // argument: each slot holds its own instantiation, which passes on its own slot index.
    DDS_DataWriterListener_forwardI(Event, &listener, writer, eventData, worker);
}

template <int... Events>
DAVEPsListener makeTable(std::integer_sequence<int, Events...>)
{
    // The pack counts from 0 and is shifted by the first writer slot. If that slot were 10 and the
    // slot count 13, the pack would be 0, 1, 2 and slots 10 to 12 would be filled. A writer event
    // added to the core's enumeration gets a slot here by itself, but does nothing until
    // DDS_DataWriterListener_forwardI has a case for it.
    DAVEPsListener table;
    // The fold below writes only the slots from the deadline event upward; the zero fill leaves
    // the lower ones null instead of indeterminate.
    std::memset(&table, 0, sizeof(table));
    ((table.slots[DAVE_PS_LISTENER_OFFERED_DEADLINE_MISSED + Events] =
              forward<DAVE_PS_LISTENER_OFFERED_DEADLINE_MISSED + Events>),
     ...);
    return table;
}



/* A writer event reaching the participant's service table (neither the writer's nor its
 * publisher's mask takes it): the participant's listener, read by copy without entering the
 * participant's areas (the core may call this with its engine lock held, which the participant
 * takes inside them). A listener changed meanwhile takes effect from the next event. */
template <int Event>
void forwardToParticipant(void *, void *endpoint, const void *eventData, ZIZOWorker *worker)
{
    DDS_DataWriter *writer = DDS_DataWriter_get_facade_from_endpointI(endpoint);
    // The participant is reached through the writer's entity head, so an endpoint without a writer
    // gives no participant either, and one test covers both.
    DDS_DomainParticipant *participant = writer != nullptr ? writer->entity._participant : nullptr;
    if (participant == nullptr) {
        return;
    }
    DDS_DomainParticipantListener listener = DDS_DomainParticipantListener_INITIALIZER;
    DDS_DomainParticipant_get_listenerXI(participant, &listener);
    // Goes to a separate forwarder because the participant's listener is another struct than the
    // writer's. The writer is still passed along, so the callback can be told which writer the
    // event belongs to.
    DDS_DataWriterListener_forward_to_participantI(Event, &listener, writer, eventData, worker);
}

template <int... Events>
DAVEPsListener makeParticipantTable(std::integer_sequence<int, Events...>)
{
    // Filled exactly like the writer's own table, with the same slot range, so an event has the
    // same index in both tables; only the forwarder in the slot differs.
    DAVEPsListener table;
    std::memset(&table, 0, sizeof(table));
    ((table.slots[DAVE_PS_LISTENER_OFFERED_DEADLINE_MISSED + Events] =
              forwardToParticipant<DAVE_PS_LISTENER_OFFERED_DEADLINE_MISSED + Events>),
     ...);
    return table;
}

// Filled when this file's statics are initialized and constant afterwards, so threads may read it
// without a lock. Code that runs during static initialization elsewhere must not count on the
// slots being set.
const DAVEPsListener kParticipantWriterTable = makeParticipantTable(
        std::make_integer_sequence<int, DAVE_PS_LISTENER_SLOT_COUNT - DAVE_PS_LISTENER_OFFERED_DEADLINE_MISSED>());

}  // namespace

extern "C" {

const DAVEPsListener DDS_DataWriter_PRESENTATION_LISTENER = makeTable(
        std::make_integer_sequence<int, DAVE_PS_LISTENER_SLOT_COUNT - DAVE_PS_LISTENER_OFFERED_DEADLINE_MISSED>());

// The returned table has static storage: callers keep the pointer as long as they like and must
// not free or change it.
const struct DAVEPsListener *DDS_DomainParticipant_get_writer_presentation_listenerI(void)
{
    return &kParticipantWriterTable;
}

const struct DDS_DataWriterListener DDS_DATAWRITER_LISTENER_GLOBAL = DDS_DataWriterListener_INITIALIZER;

// Returns the same static table on each call, shared by all writers. It holds no per-writer state,
// since the forwarders find the writer from the endpoint they are given.
const struct DAVEPsListener *DDS_DataWriter_get_presentation_listener(void)
{
    return &DDS_DataWriter_PRESENTATION_LISTENER;
}

// TRUE means the pair may be installed, FALSE that the mask asks for a callback the listener
// lacks. Only the mask's side is checked: a callback that is set but whose bit is absent is
// accepted without a message.
DDS_Boolean DDS_DataWriter_check_listener_maskI(const struct DDS_DataWriterListener *listener, DDS_StatusMask mask,
                                                DDS_Boolean warn_if_empty)
{
    // Must come before the general acceptance below, which also matches a zero mask and would
    // swallow the warning. The warning does not refuse the listener: the result is still TRUE.
    if (mask == 0 && listener != nullptr && warn_if_empty) {
        DDSLog_warn(DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_LISTENER_MASK_NONE_WARN);
        return DDS_BOOLEAN_TRUE;
    }
    // With a null listener there is nothing to compare, so even a nonzero mask is accepted. Past
    // this point the listener is non-null, which the rules rely on when they dereference it.
    if (mask == 0 || listener == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    for (const MaskRule &rule : kMaskRules) {
        if ((mask & rule.bit) != 0 && !rule.hasCallback(*listener)) {
            DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_CONFIG_FAILURE_TEMPLATE, "%s",
                                     rule.text);
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

}  // extern "C"

namespace {

/* Runs one callback with the running-callback record around it. */
template <typename Call>
void runCallback(DDS_DataWriter *writer, DDS_StatusMask kind, bool nestable, ZIZOWorker *worker, Call &&call)
{
    // The entity head is where the running callback is recorded, together with the worker that
    // runs it. Set and clear must therefore be given the same entity and worker.
    DDS_Entity *entity = DDS_DataWriter_as_entity(writer);
    // A failure here is only logged: the callback still runs, so the application does not lose the
    // event.
    if (!DDS_Entity_set_callback_infoI(entity, kind, nestable ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE, worker)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_CALLBACK_ERROR);
    }
    // Done before the callback, so the participant already has the current worker when the
    // application's code starts.
    DDS_DomainParticipant_set_workerI(entity->_participant, worker);
    call();
    // Reached only when the callback returns normally. There is no guard object, so a callback
    // must not leave by an exception or a long jump, or the record would stay set.
    DDS_Entity_clear_callback_infoI(entity, worker);
}

// For events whose status bit was enabled although the callback is null. The events without a
// status bit return silently instead.
void logMissingCallback()
{
    DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_FAILURE_TEMPLATE, "%s",
                             "user callback not called.\n");
}

/* The callback kind recorded for the events that have no status bit of their own. */
constexpr DDS_StatusMask kCoreOnlyCallbackKind = 0x40000000;

/* Runs `call` with `cookie` lending the core's octets (none when the core gave none). */
template <typename Call>
void withLentCookie(DDS_Cookie_t *cookie, const DAVEOctetSequence *core, Call &&call)
{
    // Initialized before the null test, so with no octets from the core the callback still
    // receives a valid cookie, and the finalize below has something well defined to release.
    DDS_Cookie_initialize_ex(cookie, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE);
    // A failed conversion is logged but does not cancel the event: the callback runs with the
    // cookie as the conversion left it.
    if (core != nullptr && DDS_Cookie_from_presentation_qos_policy(cookie, core) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_ANY_FAILURE_s, "Failed to convert cookie");
    }
    // Runs synchronously, which is why the callers' lambdas may capture locals by reference. The
    // cookie is finalized right afterwards, so a callback that wants to keep the octets must copy
    // them.
    call();
    DDS_Cookie_finalize_ex(cookie, DDS_BOOLEAN_TRUE);
}

}  // namespace

extern "C" {

void DDS_DataWriterListener_forward_onDestinationUnreachableI(const struct DDS_DataWriterListener *l, void *endpoint,
                                                             const void *data, struct ZIZOWorker *worker)
{
    DDS_DataWriter *writer = DDS_DataWriter_get_facade_from_endpointI(endpoint);
    const auto *event = static_cast<const DAVEWriterDestinationUnreachableEvent *>(data);
    // The locator is tested along with the event because it is a pointer inside it and is
    // dereferenced just below.
    if (l == nullptr || l->on_destination_unreachable == nullptr || writer == nullptr || event == nullptr ||
        event->locator == nullptr) {
        return;  // never required: no message
    }
    // Starts from the invalid locator so that members not copied below, the encapsulation sequence
    // among them, have defined values.
    DDS_Locator_t locator = DDS_LOCATOR_INVALID;
    locator.kind = event->locator->kind;
    locator.port = event->locator->port;
    // The length is that of the destination array, so the core's address must be at least as long.
    std::memcpy(locator.address, event->locator->address, sizeof(locator.address));
    // The encapsulations are lent from a local array for the call.
    DDS_EncapsulationId_t encapsulations[4];
    // Bounded by the local array: a core count of 6 lends the first 4 and drops the rest. A count
    // of 0 or below skips both the loop and the loan.
    const DDS_Long count = std::min<DDS_Long>(event->locator->encapsulationCount, 4);
    for (DDS_Long i = 0; i < count; ++i) {
        encapsulations[i] = event->locator->encapsulations[i];
    }
    // The loan is attempted only for a positive count, and the flag remembers whether it
    // succeeded. If it failed, the callback still runs, with the locator lacking its
    // encapsulations.
    const bool lent = count > 0 && DDS_EncapsulationIdSeq_loan_contiguous(&locator.encapsulations, encapsulations,
                                                                          count, 4);
    runCallback(writer, kCoreOnlyCallbackKind, true, worker, [&] {
        l->on_destination_unreachable(l->listener_data, writer, event->instanceData, &locator);
    });
    // The buffer is a stack array the sequence does not own, so it must be detached before the
    // locator is finalized. Without a loan there is nothing to detach.
    if (lent) {
        DDS_EncapsulationIdSeq_unloan(&locator.encapsulations);
    }
    DDS_Locator_t_finalize(&locator);
}

void DDS_DataWriterListener_forward_onDataRequestI(const struct DDS_DataWriterListener *l, void *endpoint,
                                                  const void *data, struct ZIZOWorker *worker)
{
    DDS_DataWriter *writer = DDS_DataWriter_get_facade_from_endpointI(endpoint);
    // The constness is cast away because this event is also the return path: the callback's answer
    // goes back to the core in its result field.
    auto *event = static_cast<DAVEWriterDataRequestEvent *>(const_cast<void *>(data));
    // Cleared before any early return, so the core reads null, not a stale pointer, when there is
    // no callback or no writer to ask.
    if (event != nullptr) {
        event->result = nullptr;
    }
    if (l == nullptr || l->on_data_request == nullptr || writer == nullptr || event == nullptr) {
        return;
    }
    DDS_Cookie_t cookie;
    withLentCookie(&cookie, event->cookie, [&] {
        // The answer is stored inside the innermost lambda, while the cookie is still alive. The
        // pointer is passed back exactly as the callback returned it.
        runCallback(writer, kCoreOnlyCallbackKind, true, worker,
                    [&] { event->result = l->on_data_request(l->listener_data, writer, &cookie); });
    });
}

void DDS_DataWriterListener_forward_onDataReturnI(const struct DDS_DataWriterListener *l, void *endpoint,
                                                 const void *data, struct ZIZOWorker *worker)
{
    DDS_DataWriter *writer = DDS_DataWriter_get_facade_from_endpointI(endpoint);
    const auto *event = static_cast<const DAVEWriterDataReturnEvent *>(data);
    // Silent like the data request: an application that does not lend its samples need not set
    // this callback.
    if (l == nullptr || l->on_data_return == nullptr || writer == nullptr || event == nullptr) {
        return;
    }
    DDS_Cookie_t cookie;
    // Besides the cookie, the callback receives the event's instanceData pointer unchanged; this
    // function neither reads nor releases it.
    withLentCookie(&cookie, event->cookie, [&] {
        runCallback(writer, kCoreOnlyCallbackKind, true, worker,
                    [&] { l->on_data_return(l->listener_data, writer, event->instanceData, &cookie); });
    });
}

void DDS_DataWriterListener_forward_onSampleRemovedI(const struct DDS_DataWriterListener *l, void *endpoint,
                                                    const void *data, struct ZIZOWorker *worker)
{
    DDS_DataWriter *writer = DDS_DataWriter_get_facade_from_endpointI(endpoint);
    if (l == nullptr || writer == nullptr) {
        return;
    }
    // Logged as an error, unlike a missing data-request callback: this event has a status bit, and
    // DDS_DataWriter_check_listener_maskI refuses that bit when the callback is null.
    if (l->on_sample_removed == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_CALLBACK_ERROR);
        return;
    }
    DDS_Cookie_t cookie;
    // Here the event data is the octet sequence itself, not a struct holding one. Null data is
    // allowed and gives the callback a cookie without octets.
    withLentCookie(&cookie, static_cast<const DAVEOctetSequence *>(data), [&] {
        // Not nestable: nothing that checks call legality may run inside this callback.
        runCallback(writer, DDS_DATA_WRITER_SAMPLE_REMOVED_STATUS, false, worker,
                    [&] { l->on_sample_removed(l->listener_data, writer, &cookie); });
    });
}

void DDS_DataWriterListener_forward_onInstanceReplacedI(const struct DDS_DataWriterListener *l, void *endpoint,
                                                       const void *data, struct ZIZOWorker *worker)
{
    DDS_DataWriter *writer = DDS_DataWriter_get_facade_from_endpointI(endpoint);
    if (l == nullptr || writer == nullptr) {
        return;
    }
    if (l->on_instance_replaced == nullptr) {
        logMissingCallback();
        return;
    }
    // The event data goes to the callback as it came, null included. The cast only drops the const
    // that the callback's signature lacks; the callback should treat the object as the core's.
    runCallback(writer, DDS_DATA_WRITER_INSTANCE_REPLACED_STATUS, true, worker,
                [&] { l->on_instance_replaced(l->listener_data, writer, const_cast<void *>(data)); });
}

void DDS_DataWriterListener_forward_onApplicationAcknowledgmentI(const struct DDS_DataWriterListener *l,
                                                                void *endpoint, const void *data,
                                                                struct ZIZOWorker *worker)
{
    DDS_DataWriter *writer = DDS_DataWriter_get_facade_from_endpointI(endpoint);
    const auto *core = static_cast<const DAVEAcknowledgmentInfo *>(data);
    if (l == nullptr || writer == nullptr) {
        return;
    }
    // Tested before the event data, so a missing callback is reported even for an event that
    // carries none.
    if (l->on_application_acknowledgment == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_CALLBACK_ERROR);
        return;
    }
    if (core == nullptr) {
        return;
    }
    DDS_AcknowledgmentInfo info;
    // Gives the cookie and the response data their empty state, which they keep when the core
    // sends none, since both conversions are skipped at length 0.
    DDS_AcknowledgmentInfo_initialize(&info);
    DDS_InstanceHandle_tcopy_from_pres_instance_handle(&info.subscription_handle, &core->subscriptionHandle);
    DDS_GUID_copy_from_pres_guid(&info.sample_identity.writer_guid, &core->sampleIdentity.writerGuid);
    info.sample_identity.sequence_number.high = core->sampleIdentity.sequenceNumber.high;
    info.sample_identity.sequence_number.low = core->sampleIdentity.sequenceNumber.low;
    // Only the value 1 counts as valid; 0 and any other number become FALSE.
    info.valid_response_data = core->validResponse == 1 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    if (core->cookie.length > 0 &&
        DDS_Cookie_from_presentation_qos_policy(&info.cookie, &core->cookie) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_ANY_FAILURE_s, "Failed to convert cookie");
    }
    // Handled apart from the cookie: either conversion may fail and be logged, and the
    // acknowledgment is still delivered with the handle and the sample identity.
    if (core->responseData.length > 0 &&
        DDS_AckResponseData_from_presentation_qos_policy(&info.response_data, &core->responseData) !=
                DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_ANY_FAILURE_s, "Failed to convert response data");
    }
    runCallback(writer, DDS_DATA_WRITER_APPLICATION_ACKNOWLEDGMENT_STATUS, true, worker,
                [&] { l->on_application_acknowledgment(l->listener_data, writer, &info); });
    // Releases what the conversions put into the record, so the callback must copy whatever it
    // needs later.
    DDS_AcknowledgmentInfo_finalize(&info);
}

void DDS_DataWriterListener_forward_onOnEmptyVirtualWriterI(const struct DDS_DataWriterListener *l, void *endpoint,
                                                           const void *data, struct ZIZOWorker *worker)
{
    DDS_DataWriter *writer = DDS_DataWriter_get_facade_from_endpointI(endpoint);
    if (l == nullptr || writer == nullptr) {
        return;
    }
    if (l->on_empty_virtual_writer == nullptr) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_FAILURE_TEMPLATE, "%s",
                                 "user callback not called");
        return;
    }
    DDS_VirtualWriterInfo info;
    // The record has no initializer call here, so each field is set by hand before the conversion:
    // a zero GUID, and a sequence number whose halves, -1 and 0xFFFFFFFF, read together as the
    // 64-bit value -1.
    std::memset(&info.virtual_guid, 0, sizeof(info.virtual_guid));
    info.virtual_sequence_number.high = -1;
    info.virtual_sequence_number.low = 0xFFFFFFFFu;
    DDS_VirtualWriterInfo_fromWriterHistoryOriginalWriterInfo(
            &info, static_cast<const DAVEWriterHistoryOriginalWriterInfo *>(data));
    runCallback(writer, DDS_DATA_WRITER_EMPTY_VIRTUAL_WRITER_STATUS, true, worker,
                [&] { l->on_empty_virtual_writer(l->listener_data, writer, &info); });
}

void DDS_DataWriterListener_forwardI(int event, const struct DDS_DataWriterListener *listener, DDS_DataWriter *writer,
                                     const void *event_data, struct ZIZOWorker *worker)
{
    // Needed before the last line, which dereferences the writer to reach its core endpoint. The
    // listener test spares the work when there is nobody to call.
    if (listener == nullptr || writer == nullptr) {
        return;
    }
    using Forwarder = void (*)(const DDS_DataWriterListener *, void *, const void *, ZIZOWorker *);
    // The forwarders share one signature, so the switch only selects and the call is made once at
    // the end. An event is added by giving its forwarder this signature and adding a case.
    Forwarder forwarder = nullptr;
    switch (event) {
    case DAVE_PS_LISTENER_OFFERED_DEADLINE_MISSED:
        forwarder = &DDS_DataWriterListener_forward_onOfferedDeadlineMissedI;
        break;
    case DAVE_PS_LISTENER_OFFERED_INCOMPATIBLE_QOS:
        forwarder = &DDS_DataWriterListener_forward_onOfferedIncompatibleQosI;
        break;
    case DAVE_PS_LISTENER_LIVELINESS_LOST:
        forwarder = &DDS_DataWriterListener_forward_onLivelinessLostI;
        break;
    case DAVE_PS_LISTENER_WRITER_LIVELINESS_CHANGED:
        forwarder = &DDS_DataWriterListener_forward_onLivelinessChangedI;
        break;
    case DAVE_PS_LISTENER_PUBLICATION_MATCHED:
        forwarder = &DDS_DataWriterListener_forward_onPublicationMatchedI;
        break;
    case DAVE_PS_LISTENER_RELIABLE_QUEUE:
        forwarder = &DDS_DataWriterListener_forward_onPublicationReliableQueueI;
        break;
    case DAVE_PS_LISTENER_DATA_REQUEST:
        forwarder = &DDS_DataWriterListener_forward_onDataRequestI;
        break;
    case DAVE_PS_LISTENER_DATA_RETURN:
        forwarder = &DDS_DataWriterListener_forward_onDataReturnI;
        break;
    case DAVE_PS_LISTENER_SAMPLE_REMOVED:
        forwarder = &DDS_DataWriterListener_forward_onSampleRemovedI;
        break;
    case DAVE_PS_LISTENER_DESTINATION_UNREACHABLE:
        forwarder = &DDS_DataWriterListener_forward_onDestinationUnreachableI;
        break;
    case DAVE_PS_LISTENER_INSTANCE_REPLACED:
        forwarder = &DDS_DataWriterListener_forward_onInstanceReplacedI;
        break;
    case DAVE_PS_LISTENER_APPLICATION_ACKNOWLEDGMENT:
        forwarder = &DDS_DataWriterListener_forward_onApplicationAcknowledgmentI;
        break;
    case DAVE_PS_LISTENER_SERVICE_REQUEST_ACCEPTED:
        forwarder = &DDS_DataWriterListener_forward_onServiceRequestAcceptedI;
        break;
    case DAVE_PS_LISTENER_EMPTY_VIRTUAL_WRITER:
        forwarder = &DDS_DataWriterListener_forward_onOnEmptyVirtualWriterI;
        break;
    // Numbers outside the writer events are ignored without a message, so the pointer is never
    // null at the call below.
    default:
        return;
    }
    // The forwarders take the core endpoint rather than the writer, and look the writer up from it
    // again. That lets them be called directly with the endpoint of an event too.
    forwarder(listener, DAVEPsWriter_getEndpoint(writer->presentation_writer), event_data, worker);
}

// Does nothing, but is a non-null pointer: a listener holding it passes the mask check with the
// deadline bit set, and the event is then consumed without effect.
void DDS_DataWriterListener_on_offered_deadline_missed_noop(void *, DDS_DataWriter *,
                                                            const struct DDS_OfferedDeadlineMissedStatus *)
{
}

void DDS_DataWriterListener_on_offered_incompatible_qos_noop(void *, DDS_DataWriter *,
                                                             const struct DDS_OfferedIncompatibleQosStatus *)
{
}

void DDS_DataWriterListener_on_liveliness_lost_noop(void *, DDS_DataWriter *, const struct DDS_LivelinessLostStatus *)
{
}

void DDS_DataWriterListener_on_publication_matched_noop(void *, DDS_DataWriter *,
                                                        const struct DDS_PublicationMatchedStatus *)
{
}

void DDS_DataWriterListener_on_reliable_writer_cache_changed_noop(void *, DDS_DataWriter *,
                                                                  const struct DDS_ReliableWriterCacheChangedStatus *)
{
}

void DDS_DataWriterListener_on_reliable_reader_activity_changed_noop(
        void *, DDS_DataWriter *, const struct DDS_ReliableReaderActivityChangedStatus *)
{
}

// A null callback would be skipped silently for this event as well. With this one installed, the
// locator is still built and the callback record still set and cleared around the empty call.
void DDS_DataWriterListener_on_destination_unreachable_noop(void *, DDS_DataWriter *, void *,
                                                            const struct DDS_Locator_t *)
{
}

// Returning null gives the core the same answer as a listener without this callback, whose result
// field is cleared beforehand.
void *DDS_DataWriterListener_on_data_request_noop(void *, DDS_DataWriter *, const struct DDS_Cookie_t *)
{
    return nullptr;
}

void DDS_DataWriterListener_on_data_return_noop(void *, DDS_DataWriter *, void *, const struct DDS_Cookie_t *)
{
}

// Differs from a null pointer in what is logged: with the null, each removed sample that reaches
// the forwarder logs an error; with this function it passes quietly.
void DDS_DataWriterListener_on_sample_removed_noop(void *, DDS_DataWriter *, const struct DDS_Cookie_t *)
{
}

void DDS_DataWriterListener_on_instance_replaced_noop(void *, DDS_DataWriter *, void *)
{
}

// The name spells "acknowledgement" with an extra e, while the listener's member is
// on_application_acknowledgment; code that refers to both must keep the two spellings apart.
void DDS_DataWriterListener_on_application_acknowledgement_noop(void *, DDS_DataWriter *,
                                                                const struct DDS_AcknowledgmentInfo *)
{
}

void DDS_DataWriterListener_on_service_request_accepted_noop(void *, DDS_DataWriter *,
                                                             const struct DDS_ServiceRequestAcceptedStatus *)
{
}

void DDS_DataWriterListener_on_empty_virtual_writer_noop(void *, DDS_DataWriter *, const struct DDS_VirtualWriterInfo *)
{
}

}  // extern "C"
