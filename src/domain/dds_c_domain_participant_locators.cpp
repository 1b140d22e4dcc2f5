/* The participant's transport queries: whether a transport class is installed, the core transport
 * configurator, and the unicast locators at which a remote writer or reader is reached. */
#include "common/dds_log.h"
#include "dave/transport/dave_netio_configurator.h"
#include "dave/participant/dave_participant.h"
#include "domain/dds_c_domain_participant_configurator_impl.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_domain_participant_record.h"
#include "redevadi/common/dds_c_guid.h"
#include "redevadi/common/dds_c_locator.h"

extern "C" {

VOXNetioConfigurator *DDS_DomainParticipant_get_netio_configuratorI(DDS_DomainParticipant *self)
{
    return self != nullptr ? self->configurator.netio_configurator : nullptr;
}

DDS_Boolean DDS_DomainParticipant_is_transport_enabled(DDS_DomainParticipant *self, DDS_Long class_id)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self);
    if (worker == nullptr) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s",
                                 "DomainParticipant worker");
        return DDS_BOOLEAN_FALSE;
    }
    VOXNetioConfigurator *configurator = DDS_DomainParticipant_get_netio_configuratorI(self);
    if (configurator == nullptr) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s",
                                 "DomainParticipant netio configurator");
        return DDS_BOOLEAN_FALSE;
    }
    return VOXNetioConfigurator_getTransportPluginByClass(configurator, class_id, worker) != nullptr
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_DomainParticipant_getRemoteEndpointUnicastLocators(DDS_DomainParticipant *self,
                                                                   struct DDS_LocatorSeq *locators,
                                                                   const struct DDS_GUID_t *remote)
{
    if (self == nullptr || locators == nullptr || remote == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : locators == nullptr ? "locators" : "remote");
        return DDS_BOOLEAN_FALSE;
    }
    DAVEGuid guid{};
    DDS_GUID_copy_to_pres_guid(remote, &guid);
    DAVELocatorQosPolicy list{};
    list.count = 0;
    DAVEParticipant *core = DDS_DomainParticipant_get_presentation_participantI(self);
    if (!DAVEPsService_getRemoteEndpointUnicastLocators(DAVEParticipant_getService(core), &list, &guid,
                                                        DDS_DomainParticipant_get_workerI(self))) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s",
                                 "remote endpoint unicast locators");
        return DDS_BOOLEAN_FALSE;
    }
    // The sequence takes the list's length first, so that an empty list empties it.
    if (!DDS_LocatorSeq_ensure_length(locators, list.count, list.count)) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_FAILED_TO_ALLOCATE_TEMPLATE,
                                 "locator sequence to length %d", list.count);
        return DDS_BOOLEAN_FALSE;
    }
    if (DDS_LocatorSeq_from_presentation_qos_policy(locators, &list) != DDS_RETCODE_OK) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s",
                                 "DDS_LocatorSeq from presentation policy");
        DDS_LocatorSeq_finalize(locators);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

}  // extern "C"
