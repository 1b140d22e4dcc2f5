/* Installing and reading a data writer's listener: the stored copy and the core endpoint's table
 * change together, under the writer's entity lock, and only when the core accepts. */
#include "publication/dds_c_data_writer_impl.h"
#include "common/dds_activity.h"

#include <cstring>

#include "common/dds_log.h"
#include "dave/service/dave_group.h"
#include "dave/writer/dave_writer.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_entity_hooks.hpp"
#include "publication/dds_c_publication_listener.hpp"
#include "redevadi/common/dds_c_retcode.h"

extern "C" {

DDS_ReturnCode_t DDS_DataWriter_set_listenerI(DDS_DataWriter *self, const struct DDS_DataWriterListener *listener,
                                              DDS_StatusMask mask, DDS_Boolean warn_if_empty)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (!DDS_DataWriter_check_listener_maskI(listener, mask, warn_if_empty)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s, "listener (mask mismatch)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self->entity._participant);
    // With a before hook the working listener (the caller's or a no-op one, as the hook left it)
    // is stored; the core gets the table only when the caller gave a listener.
    return dds::publication::setListener(
            self, dds::hooks::kDataWriter, listener, mask, dds::hooks::noopWriterListener<DDS_DataWriterListener>(),
            worker,
            [&](bool given, DDS_StatusMask workingMask) {
                // The core fills in the reason when it refuses; it is turned into the public
                // return code below, so the caller learns why the listener was not accepted.
                DAVEReturnCode_t reason = DAVE_RETCODE_OK;
                // Without a given listener the core gets a null table, even if a no-op working
                // listener is stored. The mask passed on is the working mask, not the caller's.
                if (!DAVEPsWriter_setListener(self->presentation_writer, &reason,
                                              given ? DDS_DataWriter_get_presentation_listener() : nullptr,
                                              DDS_StatusMask_get_presentation_maskI(workingMask), worker)) {
                    DDSLog_exceptionFor("DDS_DataWriter_set_listener", DDS_SUBMODULE_MASK_PUBLICATION,
                                        DDS_LOG_SET_FAILURE_s, "listener");
                    return DDS_ReturnCode_from_presentation_return_codeI(reason);
                }
                return DDS_RETCODE_OK;
            },
            [&] { DAVEPsEndpoint_waitForListenerCalls(DAVEPsWriter_getEndpoint(self->presentation_writer)); });
}

DDS_ReturnCode_t DDS_DataWriter_set_listener(DDS_DataWriter *self, const struct DDS_DataWriterListener *listener,
                                             DDS_StatusMask mask)
{
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_SET_LISTENER);
    return DDS_DataWriter_set_listenerI(self, listener, mask, DDS_BOOLEAN_TRUE);
}

// Plain struct copy of the stored listener: no hook is asked, and on a bad argument the output
// stays untouched.
DDS_ReturnCode_t DDS_DataWriter_get_listenerXI(DDS_DataWriter *self, struct DDS_DataWriterListener *listener)
{
    if (self == nullptr || listener == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "listener");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *listener = self->listener;
    return DDS_RETCODE_OK;
}

struct DDS_DataWriterListener DDS_DataWriter_get_listener(DDS_DataWriter *self)
{
    // Returned by value, so there is no error code: a null writer yields the initializer listener
    // and a log entry.
    DDS_DataWriterListener listener = DDS_DataWriterListener_INITIALIZER;
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s, "self");
        return listener;
    }
    // A false result means that no hook supplied the listener, so the stored copy is read instead.
    if (!dds::hooks::getListener(dds::hooks::of(self->entity._participant), dds::hooks::kDataWriter, self,
                                 &listener)) {
        DDS_DataWriter_get_listenerXI(self, &listener);
    }
    return listener;
}

DDS_ReturnCode_t DDS_DataWriter_get_listenerX(DDS_DataWriter *self, struct DDS_DataWriterListener *listener)
{
    // Null arguments go straight to the XI form, which logs them and returns BAD_PARAMETER; this
    // keeps self from being dereferenced for the hooks below.
    if (self == nullptr || listener == nullptr) {
        return DDS_DataWriter_get_listenerXI(self, listener);
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_GET_LISTENER);
    if (dds::hooks::getListener(dds::hooks::of(self->entity._participant), dds::hooks::kDataWriter, self, listener)) {
        return DDS_RETCODE_OK;
    }
    return DDS_DataWriter_get_listenerXI(self, listener);
}

}  // extern "C"
