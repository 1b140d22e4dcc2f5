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
/* Sentinel of the QoS printer asking for every member: the address of
 * DDS_DOMAINPARTICIPANTFACTORY_QOS_DEFAULT. */
extern DDSCDllVariable const void *const DDS_DOMAINPARTICIPANTFACTORY_QOS_PRINT_ALL;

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


/* ---- Text forms ----
 * The "participant_factory_qos" element; resource_limits and profile are written inside XML
 * comments (they are not part of the public QoS language). base: write only the members that
 * differ from it; NULL or DDS_DOMAINPARTICIPANTFACTORY_QOS_PRINT_ALL: every member. */
struct VOXXMLSaveContext;
struct DDS_QosPrintFormat;
DDSCDllExport const void *DDS_DomainParticipantFactoryQos_get_print_all_sentinelI(void);
DDSCDllExport void DDS_DomainParticipantFactoryQos_save(const struct DDS_DomainParticipantFactoryQos *self,
                                                        const struct DDS_DomainParticipantFactoryQos *base,
                                                        const char *name, struct VOXXMLSaveContext *context,
                                                        const struct DDS_QosPrintFormat *format);
/* Into a caller's buffer of *size bytes; a NULL buffer asks for the size (stored in *size). A buffer
 * too small: BAD_PARAMETER with the size needed stored. base must not be NULL. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantFactoryQos_to_string_w_params(
        const struct DDS_DomainParticipantFactoryQos *self, char *string, DDS_UnsignedLong *string_size,
        const struct DDS_DomainParticipantFactoryQos *base, const struct DDS_QosPrintFormat *format);
/* The members that differ from the initial value, as a bare element. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantFactoryQos_to_string(const struct DDS_DomainParticipantFactoryQos *self,
                                                                        char *string, DDS_UnsignedLong *string_size);
/* Prints the to_string text on the log's plain output. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantFactoryQos_print(const struct DDS_DomainParticipantFactoryQos *self);
/* With local-status logging of the domain on: a header line and the print; otherwise OK. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantFactoryQos_log(const struct DDS_DomainParticipantFactoryQos *self);

DDS_EXTERN_C_END

#endif
