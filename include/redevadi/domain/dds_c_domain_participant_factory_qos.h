/* The QoS of the participant factory itself: whether new participants start enabled, how many
 * objects each thread's worker may hold, where QoS profiles come from, how the logger is set up and
 * whether the monitoring library is loaded. The record owns the strings and sequences inside its
 * profile, logging and monitoring policies. */
#ifndef redevadi_dds_c_domain_participant_factory_qos_h
#define redevadi_dds_c_domain_participant_factory_qos_h

#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/qos/dds_c_qos_data.h"
#include "redevadi/qos/dds_c_qos_entity_name.h"
#include "redevadi/qos/dds_c_qos_logging.h"
#include "redevadi/qos/dds_c_qos_monitoring.h"
#include "redevadi/qos/dds_c_qos_participant_limits.h"

struct DDS_DomainParticipantFactoryQos {
    struct DDS_EntityFactoryQosPolicy entity_factory;           /* autoenable true */
    struct DDS_SystemResourceLimitsQosPolicy resource_limits;   /* 261120 / 1024 */
    struct DDS_ProfileQosPolicy profile;
    struct DDS_LoggingQosPolicy logging;
    struct DDS_MonitoringQosPolicy monitoring;
};
typedef struct DDS_DomainParticipantFactoryQos DDS_DomainParticipantFactoryQos;

DDS_EXTERN_C_BEGIN

/* The initial value; _initialize copies it. */
extern DDSCDllVariable const struct DDS_DomainParticipantFactoryQos DDS_DOMAINPARTICIPANTFACTORY_QOS_DEFAULT;

/* Sets self to the initial value (owning nothing yet). BAD_PARAMETER for NULL. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantFactoryQos_initialize(struct DDS_DomainParticipantFactoryQos *self);
/* Releases what the record owns. BAD_PARAMETER for NULL. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantFactoryQos_finalize(struct DDS_DomainParticipantFactoryQos *self);
/* Resets a record that owns nothing to the defaults. */
DDSCDllExport void DDS_DomainParticipantFactoryQos_get_defaultI(struct DDS_DomainParticipantFactoryQos *qos);
/* Deep copy, policy by policy; stops at the first policy that cannot be copied (ERROR). */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantFactoryQos_copyI(struct DDS_DomainParticipantFactoryQos *out,
                                                                    const struct DDS_DomainParticipantFactoryQos *in,
                                                                    DDS_Boolean flag);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantFactoryQos_copy(struct DDS_DomainParticipantFactoryQos *out,
                                                                   const struct DDS_DomainParticipantFactoryQos *in);
/* Two NULL records are equal. With report, the first unequal policy is printed. */
DDSCDllExport DDS_Boolean DDS_DomainParticipantFactoryQos_equals_w_params(
        const struct DDS_DomainParticipantFactoryQos *left, const struct DDS_DomainParticipantFactoryQos *right,
        DDS_Boolean report);
DDSCDllExport DDS_Boolean DDS_DomainParticipantFactoryQos_equals(const struct DDS_DomainParticipantFactoryQos *left,
                                                                const struct DDS_DomainParticipantFactoryQos *right);
/* Checks the resource limits, the logging and the monitoring policy. */
DDSCDllExport DDS_Boolean DDS_DomainParticipantFactoryQos_is_consistentI(
        const struct DDS_DomainParticipantFactoryQos *qos);

DDS_EXTERN_C_END

#endif
