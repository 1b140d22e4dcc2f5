/* Listener accessors that start from the core's objects, and the re-delivery of a writer's
 * statuses to its listener on request (for tools: nothing in the library calls it). */
#include "publication/dds_c_data_writer_impl.h"

#include "common/dds_activity.h"
#include "common/dds_log.h"
#include "dave/writer/dave_writer.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "publication/dds_c_data_writer_listener_impl.h"
#include "publication/dds_c_publisher_impl.h"
#include "redevadi/common/dds_c_retcode.h"
#include "redevadi/publication/dds_c_data_writer.h"

extern "C" {

// Finds listeners from a core endpoint or a writer, and asks the core to call a writer's listener
// again. An endpoint is first mapped to its writer, and an endpoint without one ends as
// BAD_PARAMETER in DDS_DataWriter_get_listenerXI. The re-delivery runs through the core, which
// gets the translated status mask.
DDS_ReturnCode_t DDS_DataWriter_get_datawriter_listener(void *endpoint, struct DDS_DataWriterListener *listener)
{
    return DDS_DataWriter_get_listenerXI(DDS_DataWriter_get_facade_from_endpointI(endpoint), listener);
}

DDS_ReturnCode_t DDS_Publisher_get_publisher_listener(DDS_DataWriter *writer, struct DDS_PublisherListener *listener)
{
    // Checked here because the publisher is looked up from the writer before any other check can
    // run.
    if (writer == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_Publisher_get_listenerXI(DDS_DataWriter_get_publisherI(writer), listener);
}

DDS_ReturnCode_t DDS_DataWriter_call_listenerT(DDS_DataWriter *self, DDS_StatusMask mask)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The public status bits are translated to the core's own mask; the core does not take the
    // public one.
    const uint32_t coreMask = DDS_StatusMask_get_presentation_maskI(mask);
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self->entity._participant);
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_CALL_LISTENER);
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    // On refusal the core's reason becomes the return code.
    if (!DAVEPsWriter_callListener(self->presentation_writer, &reason, coreMask, worker)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_ANY_FAILURE_s, "call listener");
        return DDS_ReturnCode_from_presentation_return_codeI(reason);
    }
    return DDS_RETCODE_OK;
}

}  // extern "C"
