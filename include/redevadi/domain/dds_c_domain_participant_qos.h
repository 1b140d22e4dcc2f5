/* The QoS of a domain participant: one policy record per member, each owned by the record and
 * handled through its policy's own operations. Initialize before use and finalize after; the
 * default QoS is the policies' defaults plus the "dds.sys_info." system properties. */
#ifndef redevadi_dds_c_domain_participant_qos_h
#define redevadi_dds_c_domain_participant_qos_h

#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_domain_fwd.h"
#include "redevadi/qos/dds_c_property.h"
#include "redevadi/qos/dds_c_qos_data.h"
#include "redevadi/qos/dds_c_qos_discovery.h"
#include "redevadi/qos/dds_c_qos_discovery_config.h"
#include "redevadi/qos/dds_c_qos_entity_name.h"
#include "redevadi/qos/dds_c_qos_multicast_mapping.h"
#include "redevadi/qos/dds_c_qos_participant_limits.h"
#include "redevadi/qos/dds_c_qos_participant_threads.h"
#include "redevadi/qos/dds_c_qos_transport.h"
#include "redevadi/qos/dds_c_qos_transport_settings.h"
#include "redevadi/qos/dds_c_qos_user_object.h"

struct DDS_DomainParticipantQos {
    struct DDS_UserDataQosPolicy user_data;
    struct DDS_EntityFactoryQosPolicy entity_factory;
    struct DDS_WireProtocolQosPolicy wire_protocol;
    struct DDS_TransportBuiltinQosPolicy transport_builtin;
    struct DDS_TransportUnicastQosPolicy default_unicast;
    struct DDS_DiscoveryQosPolicy discovery;
    struct DDS_DomainParticipantResourceLimitsQosPolicy resource_limits;
    struct DDS_EventQosPolicy event;
    struct DDS_ReceiverPoolQosPolicy receiver_pool;
    struct DDS_DatabaseQosPolicy database;
    struct DDS_DiscoveryConfigQosPolicy discovery_config;
    struct DDS_ExclusiveAreaQosPolicy exclusive_area;
    struct DDS_PropertyQosPolicy property;
    struct DDS_EntityNameQosPolicy participant_name;
    struct DDS_TransportMulticastMappingQosPolicy multicast_mapping;
    struct DDS_ServiceQosPolicy service;
    struct DDS_PartitionQosPolicy partition;
    struct DDS_UserObjectQosPolicy user_object;
    struct DDS_DomainParticipantProtocolQosPolicy protocol;
    struct DDS_TypeSupportQosPolicy type_support;
};
typedef struct DDS_DomainParticipantQos DDS_DomainParticipantQos;

DDS_EXTERN_C_BEGIN

/* The initial value of the record; a QoS argument with this address means "the factory's default
 * participant QoS". */
extern DDSCDllVariable const struct DDS_DomainParticipantQos DDS_PARTICIPANT_QOS_DEFAULT;
/* Sentinel of the QoS printer asking for every member: the address of DDS_PARTICIPANT_QOS_DEFAULT. */
extern DDSCDllVariable const void *const DDS_DOMAINPARTICIPANT_QOS_PRINT_ALL;

DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantQos_initialize(struct DDS_DomainParticipantQos *self);
/* Fills a freshly initialized record with the default participant QoS. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantQos_get_defaultI(struct DDS_DomainParticipantQos *self);
/* Adds the "dds.sys_info." properties (propagated); a value that cannot be read is skipped. */
DDSCDllExport void DDS_DomainParticipantQos_add_system_propertiesI(struct DDS_PropertyQosPolicy *property);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantQos_finalize(struct DDS_DomainParticipantQos *self);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantQos_copy(struct DDS_DomainParticipantQos *self,
                                                            const struct DDS_DomainParticipantQos *source);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantQos_copyI(struct DDS_DomainParticipantQos *self,
                                                             const struct DDS_DomainParticipantQos *source,
                                                             DDS_Boolean copy_user_data);
DDSCDllExport DDS_Boolean DDS_DomainParticipantQos_equals(const struct DDS_DomainParticipantQos *left,
                                                         const struct DDS_DomainParticipantQos *right);
DDSCDllExport DDS_Boolean DDS_DomainParticipantQos_equals_w_params(const struct DDS_DomainParticipantQos *left,
                                                                  const struct DDS_DomainParticipantQos *right,
                                                                  DDS_Boolean report);
/* participant: NULL before one exists (factory default, creation), else the participant whose QoS
 * changes; domain_id: the domain of the participant being created, -1 when unknown. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantQos_is_consistentI(const struct DDS_DomainParticipantQos *qos,
                                                                      DDS_DomainParticipant *participant,
                                                                      DDS_Long domain_id);
DDSCDllExport DDS_Boolean DDSDomainParticipantQos_isRtpsHeaderExtensionEnabled(
        const struct DDS_DomainParticipantQos *qos);
DDSCDllExport DDS_Boolean DDS_DomainParticipantQos_is_security_enabled(const struct DDS_DomainParticipantQos *qos);
DDSCDllExport DDS_Boolean DDS_DomainParticipantQos_assertLBEDProperties(struct DDS_PropertyQosPolicy *property);

/* ---- Saving and printing as an XML "domain_participant_qos" element ----
 * base: write only the members that differ from it; NULL or DDS_DOMAINPARTICIPANT_QOS_PRINT_ALL:
 * every member (the private ones, kept in XML comments, only when they differ from their
 * defaults or the format asks for private members). */
struct VOXXMLSaveContext;
/* Appends the element (with a name attribute when name is given); reports through the context's
 * error flag. */
DDSCDllExport void DDS_DomainParticipantQos_save(const struct DDS_DomainParticipantQos *self,
                                                const struct DDS_DomainParticipantQos *base, const char *name,
                                                struct VOXXMLSaveContext *context,
                                                const struct DDS_QosPrintFormat *format);
/* buffer NULL: *size becomes the length the text needs, terminator included. Otherwise the text
 * when it fits (size unchanged), else DDS_RETCODE_BAD_PARAMETER with *size set to what it needs. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantQos_to_string_w_params(const struct DDS_DomainParticipantQos *self,
                                                                          char *buffer, DDS_UnsignedLong *size,
                                                                          const struct DDS_DomainParticipantQos *base,
                                                                          const struct DDS_QosPrintFormat *format);
/* The members that differ from the initial value, as a bare element. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantQos_to_string(const struct DDS_DomainParticipantQos *self,
                                                                 char *buffer, DDS_UnsignedLong *size);
/* Writes the to_string text to the log's plain output. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantQos_print(const struct DDS_DomainParticipantQos *self);
/* With local-status logging of the domain on: a header naming the participant and the QoS. */
DDSCDllExport void DDS_DomainParticipantQos_log(const struct DDS_DomainParticipantQos *self);
DDSCDllExport const void *DDS_DomainParticipantQos_get_print_all_sentinelI(void);

DDS_EXTERN_C_END

#endif
