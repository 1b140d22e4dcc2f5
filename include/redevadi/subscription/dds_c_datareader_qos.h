/* The QoS of a data reader: one policy record per member, owned by the QoS and handled through
 * its policy's own operations. Initialize before use and finalize after; copy is deep. */
#ifndef redevadi_subscription_dds_c_datareader_qos_h
#define redevadi_subscription_dds_c_datareader_qos_h

#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_domain_fwd.h"
#include "redevadi/common/dds_c_retcode.h"
#include "redevadi/qos/dds_c_data_tag.h"
#include "redevadi/qos/dds_c_property.h"
#include "redevadi/qos/dds_c_qos_availability.h"
#include "redevadi/qos/dds_c_qos_data.h"
#include "redevadi/qos/dds_c_qos_delivery.h"
#include "redevadi/qos/dds_c_qos_encapsulation.h"
#include "redevadi/qos/dds_c_qos_entity_name.h"
#include "redevadi/qos/dds_c_qos_policy.h"
#include "redevadi/qos/dds_c_qos_protocol.h"
#include "redevadi/qos/dds_c_qos_representation.h"
#include "redevadi/qos/dds_c_qos_resource_limits_endpoint.h"
#include "redevadi/qos/dds_c_qos_timing.h"
#include "redevadi/qos/dds_c_qos_transport.h"
#include "redevadi/qos/dds_c_qos_transport_settings.h"
#include "redevadi/topic/dds_c_topic_qos.h"

struct DDS_DataReaderQos {
    struct DDS_DurabilityQosPolicy durability;
    struct DDS_DeadlineQosPolicy deadline;
    struct DDS_LatencyBudgetQosPolicy latency_budget;
    struct DDS_LivelinessQosPolicy liveliness;
    struct DDS_ReliabilityQosPolicy reliability;
    struct DDS_DestinationOrderQosPolicy destination_order;
    struct DDS_HistoryQosPolicy history;
    struct DDS_ResourceLimitsQosPolicy resource_limits;
    struct DDS_UserDataQosPolicy user_data;
    struct DDS_OwnershipQosPolicy ownership;
    struct DDS_TimeBasedFilterQosPolicy time_based_filter;
    struct DDS_ReaderDataLifecycleQosPolicy reader_data_lifecycle;
    struct DDS_DataRepresentationQosPolicy representation;
    struct DDS_TypeConsistencyEnforcementQosPolicy type_consistency;
    struct DDS_DataTags data_tags;
    struct DDS_DataReaderResourceLimitsQosPolicy reader_resource_limits;
    struct DDS_DataReaderProtocolQosPolicy protocol;
    struct DDS_TransportSelectionQosPolicy transport_selection;
    struct DDS_TransportUnicastQosPolicy unicast;
    struct DDS_TransportMulticastQosPolicy multicast;
    struct DDS_TransportEncapsulationQosPolicy encapsulation;
    struct DDS_PropertyQosPolicy property;
    struct DDS_ServiceQosPolicy service;
    struct DDS_AvailabilityQosPolicy availability;
    struct DDS_EntityNameQosPolicy subscription_name;
    struct DDS_TransportPriorityQosPolicy transport_priority;
    struct DDS_TypeSupportQosPolicy type_support;
};
typedef struct DDS_DataReaderQos DDS_DataReaderQos;

struct VOXXMLSaveContext;

DDS_EXTERN_C_BEGIN

/* The initial value of the record; a QoS argument with this address means "the subscriber's
 * default reader QoS". */
extern DDSCDllVariable const struct DDS_DataReaderQos DDS_DATAREADER_QOS_DEFAULT;
/* Same contents, recognized by address only: "the subscriber's default reader QoS with the
 * topic's policies over it". */
extern DDSCDllVariable const struct DDS_DataReaderQos DDS_DATAREADER_QOS_USE_TOPIC_QOS;
/* Base of the text form asking for every member: the address of DDS_DATAREADER_QOS_DEFAULT. */
extern DDSCDllVariable const void *const DDS_DATAREADER_QOS_PRINT_ALL;

DDSCDllExport DDS_ReturnCode_t DDS_DataReaderQos_initialize(struct DDS_DataReaderQos *self);
DDSCDllExport DDS_ReturnCode_t DDS_DataReaderQos_finalize(struct DDS_DataReaderQos *self);
/* Releases what self holds and fills it with the initial value and the reader default
 * representation. */
DDSCDllExport DDS_ReturnCode_t DDS_DataReaderQos_get_defaultI(struct DDS_DataReaderQos *self);
DDSCDllExport DDS_ReturnCode_t DDS_DataReaderQos_copy(struct DDS_DataReaderQos *out,
                                                      const struct DDS_DataReaderQos *in);
DDSCDllExport DDS_Boolean DDS_DataReaderQos_equals(const struct DDS_DataReaderQos *left,
                                                   const struct DDS_DataReaderQos *right);
DDSCDllExport DDS_Boolean DDS_DataReaderQos_equals_w_params(const struct DDS_DataReaderQos *left,
                                                            const struct DDS_DataReaderQos *right,
                                                            DDS_Boolean report);
/* The topic-level policies of topic_qos over self. */
DDSCDllExport void DDS_DataReaderQos_copy_from_topic_qosI(struct DDS_DataReaderQos *self,
                                                          const struct DDS_TopicQos *topic_qos);
/* The rules every reader QoS passes before it is used. reader: the reader whose QoS changes, or
 * NULL; topic: the reader's topic description, or NULL. The participant gives the limits and is
 * never NULL. The first broken rule is logged. */
DDSCDllExport DDS_Boolean DDS_DataReaderQos_is_consistentI(const struct DDS_DataReaderQos *qos,
                                                           DDS_DataReader *reader,
                                                           DDS_DomainParticipant *participant,
                                                           const struct DDS_TopicDescriptionImpl *topic);

/* ---- Saving and printing as an XML "datareader_qos" element (see DDS_TopicQos_save) ---- */
DDSCDllExport void DDS_DataReaderQos_save(const struct DDS_DataReaderQos *self, const struct DDS_DataReaderQos *base,
                                          const char *name, struct VOXXMLSaveContext *context,
                                          const struct DDS_QosPrintFormat *format);
DDSCDllExport DDS_ReturnCode_t DDS_DataReaderQos_to_string_w_params(const struct DDS_DataReaderQos *self,
                                                                    char *buffer, DDS_UnsignedLong *size,
                                                                    const struct DDS_DataReaderQos *base,
                                                                    const struct DDS_QosPrintFormat *format);
DDSCDllExport DDS_ReturnCode_t DDS_DataReaderQos_to_string(const struct DDS_DataReaderQos *self, char *buffer,
                                                           DDS_UnsignedLong *size);
DDSCDllExport DDS_ReturnCode_t DDS_DataReaderQos_print(const struct DDS_DataReaderQos *self);
DDSCDllExport DDS_ReturnCode_t DDS_DataReaderQos_log(const struct DDS_DataReaderQos *self);
DDSCDllExport const void *DDS_DataReaderQos_get_print_all_sentinelI(void);

DDS_EXTERN_C_END

#endif
