/* The publisher's listener: its check against a mask, its installation (the stored copy and the
 * core group's table change together, under the entity lock), and reading it back. The core calls
 * the publisher's table for a writer event that the writer's own listener does not take; the
 * slots forward to the writers' common forwarders with the publisher's callbacks. */
#include "domain/dds_c_entity_hooks.hpp"
#include "publication/dds_c_publication_listener.hpp"
#include "publication/dds_c_publisher_impl.h"

#include <cstring>
#include <utility>

#include "common/dds_activity.h"
#include "common/dds_log.h"
#include "dave/service/dave_group.h"
#include "dave/service/dave_service.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "publication/dds_c_data_writer_listener_impl.h"
#include "redevadi/common/dds_c_retcode.h"

namespace {

/* The publisher's listener laid over the writer listener record: the two layouts are the same. */
static_assert(sizeof(DDS_PublisherListener) == sizeof(DDS_DataWriterListener), "listener layouts differ");

// Installs a publisher's listener in the core writer group, reads it back, and routes writer
// events to it. A compile-time generated table holds one forwarder per slot from offered deadline
// missed onward; each forwarder finds the writer, fetches its publisher's stored listener and
// passes it on in writer listener form. That works because the publisher's listener record is
// reinterpreted in place as a writer's, so the two structures must change together. Setting checks
// the mask first, then updates the core group; the public getters ask a hook before they fall back
// to the stored copy.
const DDS_DataWriterListener *asWriterListener(const DDS_PublisherListener *listener)
{
    return reinterpret_cast<const DDS_DataWriterListener *>(listener);
}

/* A writer event reaching the publisher's table: the writer's publisher's listener, handed to
 * the writers' common forwarder of the slot. */
template <int Event>
void forward(void *, void *endpoint, const void *eventData, ZIZOWorker *worker)
{
    DDS_DataWriter *writer = DDS_DataWriter_get_facade_from_endpointI(endpoint);
    // A local copy is forwarded, so the callbacks used for this event are the ones read here.
    DDS_PublisherListener listener = DDS_PublisherListener_INITIALIZER;
    // The order matters: a NULL writer ends the test before its publisher is looked up.
    if (writer == nullptr ||
        DDS_Publisher_get_listenerXI(DDS_DataWriter_get_publisherI(writer), &listener) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_GET_FAILURE_s, "ddsListener");
        return;
    }
    // Event is a template argument, so each slot has its own function and the core need not pass
    // the slot number.
    DDS_DataWriterListener_forwardI(Event, asWriterListener(&listener), writer, eventData, worker);
}

// Expands to one assignment per value of Events: value 0 fills the offered deadline missed slot,
// value 1 the slot after it, and so on.
template <int... Events>
DAVEPsListener makeTable(std::integer_sequence<int, Events...>)
{
    DAVEPsListener table;
    // Clears the slots below the first writer event, which the expansion does not touch.
    std::memset(&table, 0, sizeof(table));
    ((table.slots[DAVE_PS_LISTENER_OFFERED_DEADLINE_MISSED + Events] =
              forward<DAVE_PS_LISTENER_OFFERED_DEADLINE_MISSED + Events>),
     ...);
    return table;
}



}  // namespace

extern "C" {

// The sequence length is the slot count minus the first writer slot, so its last value lands on
// slot DAVE_PS_LISTENER_SLOT_COUNT - 1. A slot added at the end is covered without a change here.
const DAVEPsListener DDS_Publisher_PRESENTATION_LISTENER = makeTable(
        std::make_integer_sequence<int, DAVE_PS_LISTENER_SLOT_COUNT - DAVE_PS_LISTENER_OFFERED_DEADLINE_MISSED>());

const struct DAVEPsListener *DDS_Publisher_get_presentation_listener(void)
{
    return &DDS_Publisher_PRESENTATION_LISTENER;
}

// Only a listener with a nonzero mask is really checked, by the writers' rule. A listener with
// mask 0 passes, with a warning if asked for, and a NULL listener passes with any mask.
DDS_Boolean DDS_Publisher_check_listener_maskI(const struct DDS_PublisherListener *listener, DDS_StatusMask mask,
                                               DDS_Boolean warn_if_empty)
{
    if (listener != nullptr && mask == 0 && warn_if_empty) {
        DDSLog_warn(DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_LISTENER_MASK_NONE_WARN);
        return DDS_BOOLEAN_TRUE;
    }
    if (listener != nullptr && mask != 0) {
        // The mask is nonzero here, so the empty-mask warning is switched off.
        return DDS_DataWriter_check_listener_maskI(asWriterListener(listener), mask, DDS_BOOLEAN_FALSE);
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_ReturnCode_t DDS_Publisher_set_listenerI(DDS_Publisher *self, const struct DDS_PublisherListener *listener,
                                             DDS_StatusMask mask, DDS_Boolean warn_if_empty)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // A mismatch is refused before the stored listener or the core group is touched.
    if (!DDS_Publisher_check_listener_maskI(listener, mask, warn_if_empty)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s, "listener (mask mismatch)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self->entity._participant);
    // The shared routine gets two callables: one puts the table and mask into the core group, the
    // other waits for listener calls of that group. Both capture by reference, so they are valid
    // only during this call.
    return dds::publication::setListener(
            self, dds::hooks::kPublisher, listener, mask, dds::hooks::noopWriterListener<DDS_PublisherListener>(),
            worker,
            [&](bool given, DDS_StatusMask workingMask) {
                DAVEReturnCode_t reason = DAVE_RETCODE_OK;
                // Without a listener the core gets a NULL table, which removes the publisher's;
                // otherwise it is always the same shared table, since the forwarders look up the
                // callbacks for each event.
                if (!DAVEPsGroup_setListener(self->presentation_group, &reason,
                                             given ? &DDS_Publisher_PRESENTATION_LISTENER : nullptr,
                                             DDS_StatusMask_get_presentation_maskI(workingMask), worker)) {
                    DDSLog_exceptionFor("DDS_Publisher_set_listener", DDS_SUBMODULE_MASK_PUBLICATION,
                                        DDS_LOG_SET_FAILURE_s, "listener");
                    return DDS_ReturnCode_from_presentation_return_codeI(reason);
                }
                return DDS_RETCODE_OK;
            },
            [&] { DAVEPsGroup_waitForListenerCalls(self->presentation_group); });
}

DDS_ReturnCode_t DDS_Publisher_set_listener(DDS_Publisher *self, const struct DDS_PublisherListener *listener,
                                            DDS_StatusMask mask)
{
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_SET_LISTENER);
    // Callers of the public function get the warning for a listener with an empty mask.
    return DDS_Publisher_set_listenerI(self, listener, mask, DDS_BOOLEAN_TRUE);
}

// Reads the stored copy without asking the hook. The event forwarders use it, and both public
// getters fall back to it.
DDS_ReturnCode_t DDS_Publisher_get_listenerXI(DDS_Publisher *self, struct DDS_PublisherListener *listener)
{
    if (self == nullptr || listener == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "listener");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *listener = self->listener;
    return DDS_RETCODE_OK;
}

// Has no return code, so a NULL publisher is logged and yields the initializer's listener.
struct DDS_PublisherListener DDS_Publisher_get_listener(DDS_Publisher *self)
{
    DDS_PublisherListener listener = DDS_PublisherListener_INITIALIZER;
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s, "self");
        return listener;
    }
    // The stored copy is read only when the hook reports that it did not supply a listener.
    if (!dds::hooks::getListener(dds::hooks::of(self->entity._participant), dds::hooks::kPublisher, self,
                                 &listener)) {
        DDS_Publisher_get_listenerXI(self, &listener);
    }
    return listener;
}

DDS_ReturnCode_t DDS_Publisher_get_listenerX(DDS_Publisher *self, struct DDS_PublisherListener *listener)
{
    // Bad arguments go straight to the internal getter, which logs and rejects them, before self
    // is used for the activity scope or the hook lookup.
    if (self == nullptr || listener == nullptr) {
        return DDS_Publisher_get_listenerXI(self, listener);
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_GET_LISTENER);
    if (dds::hooks::getListener(dds::hooks::of(self->entity._participant), dds::hooks::kPublisher, self, listener)) {
        return DDS_RETCODE_OK;
    }
    return DDS_Publisher_get_listenerXI(self, listener);
}

}  // extern "C"
