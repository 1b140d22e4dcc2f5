/* The factory's monitoring policy from its default participant-factory profile: applied after the
 * profiles are (re)loaded when that profile sets the "monitoring" element. The caller holds the
 * factory mutex once. */
#include "domain/dds_c_domain_participant_factory_impl.h"

#include "common/dds_log.h"
#include "domain/dds_c_entity_monitoring.h"
#include "xml/dds_c_xml_parser.h"
#include "xml/dds_c_xml_qos_object.h"

extern "C" DDS_ReturnCode_t DDS_DomainParticipantFactory_apply_monitoring_qosI(
        DDS_DomainParticipantFactory *self, const struct DDS_MonitoringQosPolicy *monitoring)
{
    /* The monitoring hook reads this factory's QoS and walks its participants: the factory mutex
     * is given back around it (the caller holds it once). */
    if (DDS_DomainParticipantFactory_unlockI(self) != 0) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_FAILED_TO_UNLOCK_TEMPLATE, "%s", "DPF mutex");
        return DDS_RETCODE_ERROR;
    }
    const DDS_EntityMonitoringHooks *hooks = DDS_Entity_get_monitoring_hooksI();
    const bool configured = hooks != nullptr && hooks->configure(self, monitoring) != DDS_BOOLEAN_FALSE;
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
    if (DDS_MonitoringQosPolicy_copy(&self->qos.monitoring, monitoring) == nullptr) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_FAILED_TO_COPY_TEMPLATE, "%s", "monitoring.");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}
