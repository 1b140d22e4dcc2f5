/* The factory's monitoring policy from its default participant-factory profile: applied after the
 * profiles are (re)loaded when that profile sets the "monitoring" element. */
#include "domain/dds_c_domain_participant_factory_impl.h"

#include "common/dds_log.h"
#include "domain/dds_c_qos_provider_impl.h"
#include "domain/vox_monitoring_impl.h"
#include "xml/dds_c_xml_parser.h"
#include "xml/dds_c_xml_qos_object.h"

extern "C" DDS_ReturnCode_t DDS_DomainParticipantFactory_reset_default_monitoring_qosI(DDS_DomainParticipantFactory *self)
{
    DDS_QosProvider *provider = self->qosProvider;
    DDS_XMLObject *root = provider != nullptr ? DDS_QosProvider_get_xml_root(provider) : nullptr;
    if (root == nullptr || provider->profile_policy.ignore_is_default_qos_attribute) {
        return DDS_RETCODE_OK;
    }
    DDS_XMLObject *profile = DDS_XMLDds_get_default_participant_factory_profile(reinterpret_cast<DDS_XMLDds *>(root));
    if (profile == nullptr) {
        return DDS_RETCODE_OK;
    }
    DDS_Boolean failed = DDS_BOOLEAN_FALSE;
    DDS_XMLQos *xmlQos =
            DDS_XMLQosProfile_get_generic_dds_qos_filtered(profile, DDS_XML_PARTICIPANT_FACTORY_QOS, nullptr, &failed);
    const DDS_XMLQosPayload *payload =
            xmlQos != nullptr ? DDS_XMLQos_get_dds_qos(xmlQos, DDS_XML_PARTICIPANT_FACTORY_QOS) : nullptr;
    if (payload == nullptr || !xmlQos->monitoring_set) {
        return DDS_RETCODE_OK;
    }
    /* The monitoring hook reads this factory's QoS and walks its participants: the factory mutex
     * is given back around it (the caller holds it once). */
    if (DDS_DomainParticipantFactory_unlockI(self) != 0) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_FAILED_TO_UNLOCK_TEMPLATE, "%s", "DPF mutex");
        return DDS_RETCODE_ERROR;
    }
    const bool configured = VOX_Monitoring_configureFromQosPolicy(self, &payload->monitoring) != DDS_BOOLEAN_FALSE;
    if (DDS_DomainParticipantFactory_lockI(self) != 0) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_FAILED_TO_LOCK_TEMPLATE, "%s", "DPF mutex");
        DDS_DomainParticipantFactory_lockI(self);
        return DDS_RETCODE_ERROR;
    }
    if (!configured) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CONFIG_FAILURE_TEMPLATE, "%s",
                                 "Zuvoruziri Zuvevud 2.0.");
        return DDS_RETCODE_ERROR;
    }
    if (DDS_MonitoringQosPolicy_copy(&self->qos.monitoring, &payload->monitoring) == nullptr) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_FAILED_TO_COPY_TEMPLATE, "%s", "monitoring.");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}
