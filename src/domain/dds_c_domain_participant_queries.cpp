/* A participant's small queries: its components (the core publish-subscribe service, the active
 * database, the RTPS well-known ports, the monitoring state), the core's builtin-endpoint mask and
 * the size and alignment of the participant record with the user object the core places behind
 * it. */
#include "common/dds_log.h"
#include "dave/security/dave_security.h"
#include "domain/dds_c_domain_participant_record.h"
#include "redevadi/qos/dds_c_qos_user_object.h"

extern "C" {

DAVEPsService *DDS_DomainParticipant_get_publish_subscribe_serviceI(DDS_DomainParticipant *self)
{
    return self->service.service;
}

VOXEventActiveDatabase *DDS_DomainParticipant_get_active_databaseI(DDS_DomainParticipant *self)
{
    return self->database.active_database;
}

DDS_RtpsWellKnownPorts_t *DDS_DomainParticipant_get_rtps_well_known_portsI(DDS_DomainParticipant *self)
{
    return &self->presentation.rtps_well_known_ports;
}

DDS_DomainParticipantMonitoringState *DDS_DomainParticipant_get_monitoring_state(DDS_DomainParticipant *self)
{
    return &self->monitoring_state;
}

DDS_UnsignedLong DDS_DomainParticipant_get_builtin_endpoint_mask(DDS_DomainParticipant *self, DDS_Boolean secure)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return 0;
    }
    return DAVEParticipant_getBuiltinEndpointMask(self->presentation.participant, secure ? 1 : 0);
}

DDS_Long DDS_DomainParticipant_calculate_total_sizeI(const DDS_UserObjectSettings_t *settings)
{
    return DDS_UserObjectSettings_calculate_total_sizeI(settings, static_cast<DDS_Long>(sizeof(DDS_DomainParticipant)));
}

DDS_Long DDS_DomainParticipant_calculate_total_alignmentI(const DDS_UserObjectSettings_t *settings)
{
    return DDS_UserObjectSettings_calculate_total_alignmentI(settings);
}

}  // extern "C"
