/* The participant's discovery, liveliness and locator-ping components. Their running
 * parts (the SPDP and SEDP endpoints, the liveliness writer and reader) are
 * the core participant's; these records keep what the participant's QoS operations report and
 * guard, and the state each lifecycle step moves through. */
#include "domain/dds_c_domain_participant_components.h"

#include <cstring>

#include "common/dds_log.h"

extern "C" {

// ---- Discovery --------------------------------------------------------------------------------------

DDS_ReturnCode_t DDS_DomainParticipantDiscovery_initialize(DDS_DomainParticipantDiscovery *self, DDS_Long,
                                                          DDS_DomainParticipant *,
                                                          const DDS_DomainParticipantQos *qos, ZIZOWorker *)
{
    std::memset(self, 0, sizeof(*self));
    DDS_DiscoveryConfigQosPolicy_initialize(&self->discovery_config);
    self->initialized = DDS_BOOLEAN_TRUE;
    if (DDS_DiscoveryConfigQosPolicy_copy(&self->discovery_config, &qos->discovery_config) == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_s, "discovery configuration");
        DDS_DomainParticipantDiscovery_finalizeI(self, nullptr);
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    const DDS_DiscoveryConfigBuiltinPluginKindMask plugins = qos->discovery_config.builtin_discovery_plugins;
    self->spdp_enabled = (plugins & (DDS_DISCOVERYCONFIG_BUILTIN_SPDP | DDS_DISCOVERYCONFIG_BUILTIN_SPDP2)) != 0;
    self->sedp_enabled = (plugins & DDS_DISCOVERYCONFIG_BUILTIN_SEDP) != 0;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipantDiscovery_enableI(DDS_DomainParticipantDiscovery *, ZIZOWorker *)
{
    /* SPDP and SEDP start with the core participant. */
    return DDS_RETCODE_OK;
}

void DDS_DomainParticipantDiscovery_get_qosI(const DDS_DomainParticipantDiscovery *self,
                                             DDS_DomainParticipantQos *qos)
{
    if (self->initialized) {
        DDS_DiscoveryConfigQosPolicy_copy(&qos->discovery_config, &self->discovery_config);
    }
}

DDS_ReturnCode_t DDS_DomainParticipantDiscovery_check_qosI(const DDS_DomainParticipantDiscovery *self,
                                                          const DDS_DomainParticipantQos *qos)
{
    /* The discovery plug-ins and the builtin channels are chosen once. */
    if (qos->discovery_config.builtin_discovery_plugins != self->discovery_config.builtin_discovery_plugins) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_IMMUTABLE_POLICY_s,
                         "discovery_config.builtin_discovery_plugins");
        return DDS_RETCODE_IMMUTABLE_POLICY;
    }
    if (qos->discovery_config.enabled_builtin_channels != self->discovery_config.enabled_builtin_channels) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_IMMUTABLE_POLICY_s,
                         "discovery_config.enabled_builtin_channels");
        return DDS_RETCODE_IMMUTABLE_POLICY;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipantDiscovery_set_qosI(DDS_DomainParticipantDiscovery *self,
                                                        const DDS_DomainParticipantQos *qos)
{
    const DDS_ReturnCode_t result = DDS_DomainParticipantDiscovery_check_qosI(self, qos);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    if (DDS_DiscoveryConfigQosPolicy_copy(&self->discovery_config, &qos->discovery_config) == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_COPY_FAILURE_s, "discovery_config");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipantDiscovery_shutdownI(DDS_DomainParticipantDiscovery *, ZIZOWorker *)
{
    return DDS_RETCODE_OK;
}

void DDS_DomainParticipantDiscovery_finalizeI(DDS_DomainParticipantDiscovery *self, ZIZOWorker *)
{
    if (self == nullptr || !self->initialized) {
        return;
    }
    DDS_DiscoveryConfigQosPolicy_finalize(&self->discovery_config);
    self->initialized = DDS_BOOLEAN_FALSE;
}

// ---- Liveliness and locator ping -------------------------------------------------------------------

DDS_ReturnCode_t DDS_DomainParticipantLiveliness_initialize(DDS_DomainParticipantLiveliness *self,
                                                           const DDS_DomainParticipantQos *qos, ZIZOWorker *)
{
    std::memset(self, 0, sizeof(*self));
    self->inter_participant_data_max_length = qos->resource_limits.inter_participant_data_max_length;
    self->initialized = DDS_BOOLEAN_TRUE;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipantLiveliness_enableI(DDS_DomainParticipantLiveliness *self, ZIZOWorker *)
{
    self->enabled = self->initialized;
    return DDS_RETCODE_OK;
}

void DDS_DomainParticipantLiveliness_get_qosI(const DDS_DomainParticipantLiveliness *self,
                                              DDS_DomainParticipantQos *qos)
{
    if (self->initialized) {
        qos->resource_limits.inter_participant_data_max_length = self->inter_participant_data_max_length;
    }
}

void DDS_DomainParticipantLiveliness_shutdownI(DDS_DomainParticipantLiveliness *self, ZIZOWorker *)
{
    if (self != nullptr) {
        self->enabled = DDS_BOOLEAN_FALSE;
    }
}

void DDS_DomainParticipantLiveliness_finalizeI(DDS_DomainParticipantLiveliness *self, ZIZOWorker *)
{
    if (self != nullptr) {
        self->initialized = DDS_BOOLEAN_FALSE;
        self->enabled = DDS_BOOLEAN_FALSE;
    }
}

DDS_ReturnCode_t DDS_DomainParticipantLocatorPing_initialize(DDS_DomainParticipantLocatorPing *self, ZIZOWorker *)
{
    self->initialized = DDS_BOOLEAN_TRUE;
    self->enabled = DDS_BOOLEAN_FALSE;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipantLocatorPing_enableI(DDS_DomainParticipantLocatorPing *self, ZIZOWorker *)
{
    self->enabled = self->initialized;
    return DDS_RETCODE_OK;
}

void DDS_DomainParticipantLocatorPing_shutdownI(DDS_DomainParticipantLocatorPing *self, ZIZOWorker *)
{
    if (self != nullptr) {
        self->enabled = DDS_BOOLEAN_FALSE;
    }
}

void DDS_DomainParticipantLocatorPing_finalizeI(DDS_DomainParticipantLocatorPing *self, ZIZOWorker *)
{
    if (self != nullptr) {
        self->initialized = DDS_BOOLEAN_FALSE;
        self->enabled = DDS_BOOLEAN_FALSE;
    }
}

}  // extern "C"
