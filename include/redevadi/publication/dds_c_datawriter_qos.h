/* The QoS of a data writer: one policy record per member, owned by the QoS and handled through
 * its policy's own operations. Initialize before use and finalize after; copy is deep. */
#ifndef redevadi_publication_dds_c_datawriter_qos_h
#define redevadi_publication_dds_c_datawriter_qos_h

#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_domain_fwd.h"
#include "redevadi/common/dds_c_retcode.h"
#include "redevadi/qos/dds_c_data_tag.h"
#include "redevadi/qos/dds_c_property.h"
#include "redevadi/qos/dds_c_qos_async.h"
#include "redevadi/qos/dds_c_qos_availability.h"
#include "redevadi/qos/dds_c_qos_data.h"
#include "redevadi/qos/dds_c_qos_delivery.h"
#include "redevadi/qos/dds_c_qos_encapsulation.h"
#include "redevadi/qos/dds_c_qos_entity_name.h"
#include "redevadi/qos/dds_c_qos_multichannel.h"
#include "redevadi/qos/dds_c_qos_policy.h"
#include "redevadi/qos/dds_c_qos_protocol.h"
#include "redevadi/qos/dds_c_qos_publish_mode.h"
#include "redevadi/qos/dds_c_qos_representation.h"
#include "redevadi/qos/dds_c_qos_resource_limits_endpoint.h"
#include "redevadi/qos/dds_c_qos_timing.h"
#include "redevadi/qos/dds_c_qos_transport.h"
#include "redevadi/qos/dds_c_qos_transport_settings.h"
#include "redevadi/topic/dds_c_topic_qos.h"

struct DDS_DataWriterQos {
    struct DDS_DurabilityQosPolicy durability;
    struct DDS_DurabilityServiceQosPolicy durability_service;
    struct DDS_DeadlineQosPolicy deadline;
    struct DDS_LatencyBudgetQosPolicy latency_budget;
    struct DDS_LivelinessQosPolicy liveliness;
    struct DDS_ReliabilityQosPolicy reliability;
    struct DDS_DestinationOrderQosPolicy destination_order;
    struct DDS_HistoryQosPolicy history;
    struct DDS_ResourceLimitsQosPolicy resource_limits;
    struct DDS_TransportPriorityQosPolicy transport_priority;
    struct DDS_LifespanQosPolicy lifespan;
    struct DDS_UserDataQosPolicy user_data;
    struct DDS_OwnershipQosPolicy ownership;
    struct DDS_OwnershipStrengthQosPolicy ownership_strength;
    struct DDS_WriterDataLifecycleQosPolicy writer_data_lifecycle;
    struct DDS_DataRepresentationQosPolicy representation;
    struct DDS_DataTags data_tags;
    struct DDS_DataWriterResourceLimitsQosPolicy writer_resource_limits;
    struct DDS_DataWriterProtocolQosPolicy protocol;
    struct DDS_TransportSelectionQosPolicy transport_selection;
    struct DDS_TransportUnicastQosPolicy unicast;
    struct DDS_TransportEncapsulationQosPolicy encapsulation;
    struct DDS_PublishModeQosPolicy publish_mode;
    struct DDS_PropertyQosPolicy property;
    struct DDS_ServiceQosPolicy service;
    struct DDS_BatchQosPolicy batch;
    struct DDS_MultiChannelQosPolicy multi_channel;
    struct DDS_AvailabilityQosPolicy availability;
    struct DDS_EntityNameQosPolicy publication_name;
    struct DDS_TopicQueryDispatchQosPolicy topic_query_dispatch;
    struct DDS_DataWriterTransferModeQosPolicy transfer_mode;
    struct DDS_TypeSupportQosPolicy type_support;
};
typedef struct DDS_DataWriterQos DDS_DataWriterQos;

struct VOXXMLSaveContext;

DDS_EXTERN_C_BEGIN

/* The initial value of the record; a QoS argument with this address means "the publisher's
 * default writer QoS". It names no flow controller and no channel filter (both NULL): an
 * initialized record and the factory default name the default ones. */
extern DDSCDllVariable const struct DDS_DataWriterQos DDS_DATAWRITER_QOS_DEFAULT;
/* Same contents, recognized by address only: "the publisher's default writer QoS with the
 * topic's policies over it". */
extern DDSCDllVariable const struct DDS_DataWriterQos DDS_DATAWRITER_QOS_USE_TOPIC_QOS;
/* Base of the text form asking for every member: the address of DDS_DATAWRITER_QOS_DEFAULT. */
extern DDSCDllVariable const void *const DDS_DATAWRITER_QOS_PRINT_ALL;

DDSCDllExport DDS_ReturnCode_t DDS_DataWriterQos_initialize(struct DDS_DataWriterQos *self);
DDSCDllExport DDS_ReturnCode_t DDS_DataWriterQos_finalize(struct DDS_DataWriterQos *self);
/* Releases what self holds and fills it with the factory default: the initial value with the
 * publish-mode and multi-channel policy defaults and the writer default representation. */
DDSCDllExport DDS_ReturnCode_t DDS_DataWriterQos_get_defaultI(struct DDS_DataWriterQos *self);
DDSCDllExport DDS_ReturnCode_t DDS_DataWriterQos_copy(struct DDS_DataWriterQos *out,
                                                      const struct DDS_DataWriterQos *in);
/* transfer_mode takes no part in the comparison. */
DDSCDllExport DDS_Boolean DDS_DataWriterQos_equals(const struct DDS_DataWriterQos *left,
                                                   const struct DDS_DataWriterQos *right);
DDSCDllExport DDS_Boolean DDS_DataWriterQos_equals_w_params(const struct DDS_DataWriterQos *left,
                                                            const struct DDS_DataWriterQos *right,
                                                            DDS_Boolean report);
/* The topic-level policies of topic_qos over self; the representation keeps at most one id. */
DDSCDllExport void DDS_DataWriterQos_copy_from_topic_qosI(struct DDS_DataWriterQos *self,
                                                          const struct DDS_TopicQos *topic_qos);
/* FALSE when the durable writer history is asked for together with batching or channels. */
DDSCDllExport DDS_Boolean DDS_DataWriterQos_is_supportedI(const struct DDS_DataWriterQos *self);
/* The multi-channel policy against the participant's channel limits (number of channels, length
 * of each filter expression) and the size of a locator list; FALSE, logged, for a NULL policy or
 * participant and for the first broken limit. No channels: consistent. */
DDSCDllExport DDS_Boolean DDS_MultiChannelQosPolicy_is_consistentI(const struct DDS_MultiChannelQosPolicy *policy,
                                                                   DDS_DomainParticipant *participant);
/* The rules every writer QoS passes before it is used. writer: the writer whose QoS changes, or
 * NULL; object_id_automatic: that writer's flag that its RTPS object id was chosen
 * automatically, or NULL; topic: the writer's topic description, or NULL. The participant
 * gives the limits and is never NULL. The first broken rule is logged. */
DDSCDllExport DDS_Boolean DDS_DataWriterQos_is_consistentI(const struct DDS_DataWriterQos *qos,
                                                           DDS_DataWriter *writer,
                                                           DDS_DomainParticipant *participant,
                                                           const DDS_Boolean *object_id_automatic,
                                                           const struct DDS_TopicDescriptionImpl *topic);

/* ---- Saving and printing as an XML "datawriter_qos" element (see DDS_TopicQos_save) ---- */
DDSCDllExport void DDS_DataWriterQos_save(const struct DDS_DataWriterQos *self, const struct DDS_DataWriterQos *base,
                                          const char *name, struct VOXXMLSaveContext *context,
                                          const struct DDS_QosPrintFormat *format);
DDSCDllExport DDS_ReturnCode_t DDS_DataWriterQos_to_string_w_params(const struct DDS_DataWriterQos *self,
                                                                    char *buffer, DDS_UnsignedLong *size,
                                                                    const struct DDS_DataWriterQos *base,
                                                                    const struct DDS_QosPrintFormat *format);
DDSCDllExport DDS_ReturnCode_t DDS_DataWriterQos_to_string(const struct DDS_DataWriterQos *self, char *buffer,
                                                           DDS_UnsignedLong *size);
DDSCDllExport DDS_ReturnCode_t DDS_DataWriterQos_print(const struct DDS_DataWriterQos *self);
DDSCDllExport DDS_ReturnCode_t DDS_DataWriterQos_log(const struct DDS_DataWriterQos *self);
DDSCDllExport const void *DDS_DataWriterQos_get_print_all_sentinelI(void);

DDS_EXTERN_C_END

#endif
