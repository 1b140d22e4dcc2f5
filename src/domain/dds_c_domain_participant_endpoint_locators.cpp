/* One local reader's or writer's locators after the participant's changed. The endpoint's
 * transport policies, kept in its record, are converted again as at its creation: an endpoint
 * whose conversion gives no unicast locators of its own takes the participant's default ones,
 * which the engine's endpoint discovery gives it (announcing it again when they changed, or
 * always when the participant forces endpoint announcements on address changes:
 * "dds.participant.discovery_config.force_endpoint_announcement_on_ip_mobility_event"); an
 * endpoint with locators of its own is announced again in any case. */
#include "domain/dds_c_domain_participant_par_impl.h"

#include "common/dds_log.h"
#include "dave/service/dave_group.h"
#include "dave/participant/dave_participant.h"
#include "dave/reader/dave_reader.h"
#include "dave/writer/dave_writer.h"
#include "publication/dds_c_data_writer_impl.h"
#include "redevadi/qos/dds_c_qos_encapsulation.h"
#include "redevadi/qos/dds_c_qos_transport_settings.h"
#include "subscription/dds_c_subscription_impl.h"
#include "topic/dds_c_topic_impl.h"

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_DOMAIN;

DDS_ReturnCode_t announceEndpoint(DDS_DomainParticipant *self, DAVEPsEndpoint *endpoint, bool ownLocators,
                                  const char *property, ZIZOWorker *worker)
{
    DAVEGuid guid{};
    DAVEPsEndpoint_getGuid(endpoint, &guid);
    const bool announce = ownLocators || self->force_endpoint_announcement_on_ip_mobility;
    if (!DAVEParticipant_updateLocalEndpointLocators(DDS_DomainParticipant_get_presentation_participantI(self), &guid,
                                                     announce ? VOX_TRUE : VOX_FALSE, worker)) {
        DDSLog_exception(kSubmodule, DDS_LOG_SET_FAILURE_s, property);
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

}  // namespace

extern "C" {

DDS_ReturnCode_t DDS_DomainParticipant_update_local_reader_locatorsI(DDS_DomainParticipant *self, DAVEPsReader *reader,
                                                                    DDS_Boolean enabling, ZIZOWorker *worker)
{
    if (self == nullptr || reader == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "reader");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DAVEPsReaderQos qos;
    DAVEPsReaderQos_initialize(&qos);
    if (!DAVEPsReader_getQos(reader, &qos, worker)) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "reader property");
        return DDS_RETCODE_ERROR;
    }
    auto *record = static_cast<DDS_DataReader *>(DAVEPsReader_getUserObject(reader));
    if (record == nullptr || record->qos == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "reader");
        return DDS_RETCODE_ERROR;
    }
    /* Enabling: the endpoint is announced with the locators of its creation when it is enabled.
     * A local-only reader is never announced. */
    if (enabling || qos.localOnly != 0) {
        return DDS_RETCODE_OK;
    }
    const DDS_DataReaderQos &own = *record->qos;
    qos.unicastLocators.count = 0;
    qos.multicastLocators.count = 0;
    DDS_TransportMulticastQosPolicy resolved;
    DDS_TransportMulticastQosPolicy_initialize(&resolved);
    DDS_ReturnCode_t result = DDS_DataReaderQos_resolve_multicastI(
            &own.multicast, &resolved, DDS_TopicDescription_get_name(record->topic_description), self);
    if (result == DDS_RETCODE_OK) {
        result = DDS_DataReaderQosHelper_transport_qos_policies_to_presentation_qos(
                &qos, &own.transport_selection, &own.unicast, &resolved, &own.encapsulation, self,
                own.protocol.meta_entity, enabling);
        if (result != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, DDS_LOG_SET_FAILURE_s, "transport Qos policies");
        }
    }
    DDS_TransportMulticastQosPolicy_finalize(&resolved);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    return announceEndpoint(self, DAVEPsReader_getEndpoint(reader), qos.unicastLocators.count > 0, "reader property",
                            worker);
}

DDS_ReturnCode_t DDS_DomainParticipant_update_local_writer_locatorsI(DDS_DomainParticipant *self, DAVEPsWriter *writer,
                                                                    DDS_Boolean enabling, ZIZOWorker *worker)
{
    if (self == nullptr || writer == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "writer");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    auto *record = static_cast<DDS_DataWriter *>(DAVEPsWriter_getUserObject(writer));
    if (record == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "writer");
        return DDS_RETCODE_ERROR;
    }
    if (enabling) {
        return DDS_RETCODE_OK;
    }
    DAVEPsWriterQos qos;
    DAVEPsWriterQos_initialize(&qos);
    if (!DAVEPsWriter_getQos(writer, &qos, worker)) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "writer property");
        return DDS_RETCODE_ERROR;
    }
    /* The copy's transport part is recomputed from the record's policies: its locators start
     * over, its encapsulation record is the conversion's own (the core's stays the core's). */
    qos.unicastLocators.count = 0;
    qos.unicastLocatorsUnset = 1;
    qos.encapsulation = DAVETransportEncapsulationQosPolicy{};
    const DDS_ReturnCode_t result = DDS_DataWriterQosHelper_transport_qos_policies_to_presentation_qos(
            &qos, &record->transport_selection.enabled_transports, &record->unicast, &record->encapsulation, self,
            record->meta_entity, enabling);
    DDS_TransportEncapsulationQosPolicy_free_presentation_qos_policy(&qos.encapsulation);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_SET_FAILURE_s, "transport Qos policies");
        return result;
    }
    return announceEndpoint(self, DAVEPsWriter_getEndpoint(writer), qos.unicastLocatorsUnset == 0, "writer property",
                            worker);
}

}  // extern "C"
