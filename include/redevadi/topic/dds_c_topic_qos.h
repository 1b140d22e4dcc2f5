/* The QoS of a topic: the policies a topic offers to the writers and readers made for it. Each
 * member is a policy record owned by the QoS and handled through its policy's own operations.
 * Initialize before use and finalize after. */
#ifndef redevadi_topic_dds_c_topic_qos_h
#define redevadi_topic_dds_c_topic_qos_h

#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_domain_fwd.h"
#include "redevadi/common/dds_c_retcode.h"
#include "redevadi/qos/dds_c_qos_data.h"
#include "redevadi/qos/dds_c_qos_delivery.h"
#include "redevadi/qos/dds_c_qos_entity_name.h"
#include "redevadi/qos/dds_c_qos_policy.h"
#include "redevadi/qos/dds_c_qos_representation.h"
#include "redevadi/qos/dds_c_qos_timing.h"

struct DDS_TopicQos {
    struct DDS_TopicDataQosPolicy topic_data;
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
    struct DDS_OwnershipQosPolicy ownership;
    struct DDS_DataRepresentationQosPolicy representation;
    struct DDS_TopicProtocolQosPolicy protocol;
};
typedef struct DDS_TopicQos DDS_TopicQos;

struct VOXXMLSaveContext;

DDS_EXTERN_C_BEGIN

/* The initial value of the record (best-effort reliability). A QoS argument with this address
 * means "the participant's default topic QoS". */
extern DDSCDllVariable const struct DDS_TopicQos DDS_TOPIC_QOS_DEFAULT;
/* Base of the text form asking for every member: the address of DDS_TOPIC_QOS_DEFAULT. */
extern DDSCDllVariable const void *const DDS_TOPIC_QOS_PRINT_ALL;

DDSCDllExport DDS_ReturnCode_t DDS_TopicQos_initialize(struct DDS_TopicQos *self);
DDSCDllExport DDS_ReturnCode_t DDS_TopicQos_finalize(struct DDS_TopicQos *self);
/* Releases what self holds and fills every member with its default (the representation with the
 * topic default). */
DDSCDllExport DDS_ReturnCode_t DDS_TopicQos_get_defaultI(struct DDS_TopicQos *self);
/* Deep copy into an initialized record. */
DDSCDllExport DDS_ReturnCode_t DDS_TopicQos_copy(struct DDS_TopicQos *out, const struct DDS_TopicQos *in);
/* Two NULLs are equal, one NULL is not. The _w_params form prints the first differing policy
 * when report is TRUE; the plain form always does. */
DDSCDllExport DDS_Boolean DDS_TopicQos_equals(const struct DDS_TopicQos *left, const struct DDS_TopicQos *right);
DDSCDllExport DDS_Boolean DDS_TopicQos_equals_w_params(const struct DDS_TopicQos *left,
                                                       const struct DDS_TopicQos *right, DDS_Boolean report);
/* The rules every topic QoS passes before it is used; the participant gives the limits. The
 * first broken rule is logged. */
DDSCDllExport DDS_Boolean DDS_TopicQos_is_consistentI(const struct DDS_TopicQos *qos,
                                                      DDS_DomainParticipant *participant);

/* ---- Saving and printing as an XML "topic_qos" element ----
 * base: write only the members that differ from it; NULL or DDS_TOPIC_QOS_PRINT_ALL: every member. */
DDSCDllExport void DDS_TopicQos_save(const struct DDS_TopicQos *self, const struct DDS_TopicQos *base,
                                     const char *name, struct VOXXMLSaveContext *context,
                                     const struct DDS_QosPrintFormat *format);
/* buffer NULL: *size becomes the length the text needs, terminator included. Otherwise the text
 * when it fits (size unchanged), else DDS_RETCODE_BAD_PARAMETER with *size set to what it needs. */
DDSCDllExport DDS_ReturnCode_t DDS_TopicQos_to_string_w_params(const struct DDS_TopicQos *self, char *buffer,
                                                               DDS_UnsignedLong *size,
                                                               const struct DDS_TopicQos *base,
                                                               const struct DDS_QosPrintFormat *format);
/* The members that differ from the initial value, as a bare element. */
DDSCDllExport DDS_ReturnCode_t DDS_TopicQos_to_string(const struct DDS_TopicQos *self, char *buffer,
                                                      DDS_UnsignedLong *size);
DDSCDllExport DDS_ReturnCode_t DDS_TopicQos_print(const struct DDS_TopicQos *self);
/* With local-status logging of topics on: a header and the print. */
DDSCDllExport DDS_ReturnCode_t DDS_TopicQos_log(const struct DDS_TopicQos *self);
DDSCDllExport const void *DDS_TopicQos_get_print_all_sentinelI(void);

DDS_EXTERN_C_END

#endif
