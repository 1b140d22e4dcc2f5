/* The QoS of a publisher: the group-level policies of the writers it makes. Each member is a
 * policy record owned by the QoS. Initialize before use and finalize after. */
#ifndef redevadi_publication_dds_c_publisher_qos_h
#define redevadi_publication_dds_c_publisher_qos_h

#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_domain_fwd.h"
#include "redevadi/common/dds_c_retcode.h"
#include "redevadi/qos/dds_c_qos_async.h"
#include "redevadi/qos/dds_c_qos_data.h"
#include "redevadi/qos/dds_c_qos_entity_name.h"
#include "redevadi/qos/dds_c_qos_participant_threads.h"
#include "redevadi/qos/dds_c_qos_policy.h"
#include "redevadi/qos/dds_c_qos_timing.h"

struct DDS_PublisherQos {
    struct DDS_PresentationQosPolicy presentation;
    struct DDS_PartitionQosPolicy partition;
    struct DDS_GroupDataQosPolicy group_data;
    struct DDS_EntityFactoryQosPolicy entity_factory;
    struct DDS_AsynchronousPublisherQosPolicy asynchronous_publisher;
    struct DDS_ExclusiveAreaQosPolicy exclusive_area;
    struct DDS_PublisherProtocolQosPolicy protocol;
    struct DDS_EntityNameQosPolicy publisher_name;
};
typedef struct DDS_PublisherQos DDS_PublisherQos;

struct VOXXMLSaveContext;
struct DAVEPsGroupProperty;

DDS_EXTERN_C_BEGIN

/* The initial value of the record; a QoS argument with this address means "the participant's
 * default publisher QoS". */
extern DDSCDllVariable const struct DDS_PublisherQos DDS_PUBLISHER_QOS_DEFAULT;
/* Base of the text form asking for every member: the address of DDS_PUBLISHER_QOS_DEFAULT. */
extern DDSCDllVariable const void *const DDS_PUBLISHER_QOS_PRINT_ALL;

DDSCDllExport DDS_ReturnCode_t DDS_PublisherQos_initialize(struct DDS_PublisherQos *self);
DDSCDllExport DDS_ReturnCode_t DDS_PublisherQos_finalize(struct DDS_PublisherQos *self);
DDSCDllExport DDS_ReturnCode_t DDS_PublisherQos_get_defaultI(struct DDS_PublisherQos *self);
DDSCDllExport DDS_ReturnCode_t DDS_PublisherQos_copy(struct DDS_PublisherQos *out, const struct DDS_PublisherQos *in);
DDSCDllExport DDS_Boolean DDS_PublisherQos_equals(const struct DDS_PublisherQos *left,
                                                  const struct DDS_PublisherQos *right);
DDSCDllExport DDS_Boolean DDS_PublisherQos_equals_w_params(const struct DDS_PublisherQos *left,
                                                           const struct DDS_PublisherQos *right, DDS_Boolean report);
/* Group data and partition against the participant's limits, the access scope and the name. */
DDSCDllExport DDS_Boolean DDS_PublisherQos_is_consistentI(const struct DDS_PublisherQos *self,
                                                          DDS_DomainParticipant *participant);

/* ---- Saving and printing as an XML "publisher_qos" element (see DDS_TopicQos_save) ---- */
DDSCDllExport void DDS_PublisherQos_save(const struct DDS_PublisherQos *self, const struct DDS_PublisherQos *base,
                                         const char *name, struct VOXXMLSaveContext *context,
                                         const struct DDS_QosPrintFormat *format);
DDSCDllExport DDS_ReturnCode_t DDS_PublisherQos_to_string_w_params(const struct DDS_PublisherQos *self, char *buffer,
                                                                   DDS_UnsignedLong *size,
                                                                   const struct DDS_PublisherQos *base,
                                                                   const struct DDS_QosPrintFormat *format);
DDSCDllExport DDS_ReturnCode_t DDS_PublisherQos_to_string(const struct DDS_PublisherQos *self, char *buffer,
                                                          DDS_UnsignedLong *size);
DDSCDllExport DDS_ReturnCode_t DDS_PublisherQos_print(const struct DDS_PublisherQos *self);
DDSCDllExport DDS_ReturnCode_t DDS_PublisherQos_log(const struct DDS_PublisherQos *self);
DDSCDllExport const void *DDS_PublisherQos_get_print_all_sentinelI(void);

/* ---- The core group's settings ----
 * to: the group settings lend the record's group data and names (the record must outlive their
 * use) and receive the partition names joined by ',' in the buffer the caller gave them;
 * vendor_specific (or the protocol's flag) marks the group as the product's own. from: copies of
 * what the group holds; the exclusive area and the protocol are left alone. */
DDSCDllExport DDS_ReturnCode_t DDS_PublisherQos_to_presentation_qos(struct DDS_PublisherQos *self, DDS_Boolean vendor_specific,
                                                      struct DAVEPsGroupProperty *out);
DDSCDllExport DDS_ReturnCode_t DDS_PublisherQos_from_presentation_qos(struct DDS_PublisherQos *self,
                                                        const struct DAVEPsGroupProperty *in);
/* Prepares `out` for reading a group's settings into `self`: the QoS's own group data buffer, grown
 * to group_data_max_length octets, is lent so that the core writes into it, and `out` gets name
 * buffers of 256 characters. Release them with DDS_PublisherQos_finalize_presentation_qosI. */
DDSCDllExport DDS_ReturnCode_t DDS_PublisherQos_setup_presentation_qosI(struct DDS_PublisherQos *self,
                                                                        struct DAVEPsGroupProperty *out,
                                                                        DDS_Long group_data_max_length);
/* Frees the name buffers of `out`. */
DDSCDllExport void DDS_PublisherQos_finalize_presentation_qosI(struct DAVEPsGroupProperty *out);

DDS_EXTERN_C_END

#endif
