/* Data, partition and lifecycle policies: user, topic and group data, partition, entity factory,
 * transport priority, type support and the writer and reader data lifecycles. Conventions of the
 * policy family: see dds_c_qos_policy.h; what follows states only what is particular. */
#ifndef redevadi_dds_c_qos_data_h
#define redevadi_dds_c_qos_data_h

#include "redevadi/common/dds_c_infrastructure_time.h"
#include "redevadi/common/dds_c_primitive_sequences.h"
#include "redevadi/qos/dds_c_qos_policy.h"
#include "redevadi/common/dds_c_string_sequences.h"

struct DAVEOctetSequence;
struct DAVEPartitionQosPolicy;
struct DAVETypeSupportQosPolicy;
struct DAVEWriterDataLifecycleQosPolicy;
struct DAVEReaderDataLifecycleQosPolicy;
struct DAVESpdpBaseProperty;
struct DAVESedpProperty;
struct DAVELivelinessProperty;

/* How the CDR serializer pads the end of a sample (the core uses the same values). */
typedef DDS_QOS_ENUM(DDS_CdrPaddingKind) {
    DDS_ZERO_CDR_PADDING = 0,
    DDS_NOT_SET_CDR_PADDING = 1,
    DDS_AUTO_CDR_PADDING = 2
} DDS_CdrPaddingKind;

struct DDS_UserDataQosPolicy {
    struct DDS_OctetSeq value;  /* empty */
};
typedef struct DDS_UserDataQosPolicy DDS_UserDataQosPolicy;

struct DDS_TopicDataQosPolicy {
    struct DDS_OctetSeq value;  /* empty */
};
typedef struct DDS_TopicDataQosPolicy DDS_TopicDataQosPolicy;

struct DDS_GroupDataQosPolicy {
    struct DDS_OctetSeq value;  /* empty */
};
typedef struct DDS_GroupDataQosPolicy DDS_GroupDataQosPolicy;

struct DDS_PartitionQosPolicy {
    struct DDS_StringSeq name;  /* empty */
};
typedef struct DDS_PartitionQosPolicy DDS_PartitionQosPolicy;

struct DDS_EntityFactoryQosPolicy {
    DDS_Boolean autoenable_created_entities;
};
typedef struct DDS_EntityFactoryQosPolicy DDS_EntityFactoryQosPolicy;

struct DDS_TransportPriorityQosPolicy {
    DDS_Long value;
};
typedef struct DDS_TransportPriorityQosPolicy DDS_TransportPriorityQosPolicy;

struct DDS_TypeSupportQosPolicy {
    void *plugin_data;                    /* NULL; shared, never owned */
    DDS_CdrPaddingKind cdr_padding_kind;  /* AUTO */
};
typedef struct DDS_TypeSupportQosPolicy DDS_TypeSupportQosPolicy;

struct DDS_WriterDataLifecycleQosPolicy {
    DDS_Boolean autodispose_unregistered_instances;
    struct DDS_Duration_t autopurge_unregistered_instances_delay;
    struct DDS_Duration_t autopurge_disposed_instances_delay;
};
typedef struct DDS_WriterDataLifecycleQosPolicy DDS_WriterDataLifecycleQosPolicy;

struct DDS_ReaderDataLifecycleQosPolicy {
    struct DDS_Duration_t autopurge_nowriter_samples_delay;     /* infinite */
    struct DDS_Duration_t autopurge_disposed_samples_delay;     /* infinite */
    struct DDS_Duration_t autopurge_disposed_instances_delay;   /* infinite */
    struct DDS_Duration_t autopurge_nowriter_instances_delay;   /* zero */
};
typedef struct DDS_ReaderDataLifecycleQosPolicy DDS_ReaderDataLifecycleQosPolicy;

DDS_EXTERN_C_BEGIN

/* The three data policies behave alike:
 *  - _initialize / _finalize: an empty owned octet sequence; FALSE (with a message) on failure.
 *  - _get_default sets the length to 0 (DDS_RETCODE_ERROR when that fails).
 *  - _allocate_at_leastI raises the maximum to n when it is smaller: 0, or 1 on failure.
 *  - _to_presentation_qos_policy lends the sequence's own buffer to the core record (no copy);
 *    _setup_presentation_policyI first makes room for n octets, so the core can fill that buffer.
 *  - _from_presentation_qos_policy copies the core record's octets, or does nothing when the
 *    record still describes the sequence's buffer: 0, or 1 when the length cannot be set. */
#define DDS_QOS_DATA_POLICY_DECLARE(POLICY) \
    DDSCDllExport DDS_Boolean POLICY##_initialize(struct POLICY *self); \
    DDSCDllExport DDS_Boolean POLICY##_finalize(struct POLICY *self); \
    DDSCDllExport struct POLICY *POLICY##_copy(struct POLICY *self, const struct POLICY *src); \
    DDSCDllExport DDS_Boolean POLICY##_equals(const struct POLICY *left, const struct POLICY *right); \
    DDSCDllExport DDS_ReturnCode_t POLICY##_get_default(struct POLICY *self); \
    DDSCDllExport int POLICY##_allocate_at_leastI(struct POLICY *self, DDS_Long n); \
    DDSCDllExport int POLICY##_to_presentation_qos_policy(struct POLICY *self, struct DAVEOctetSequence *core); \
    DDSCDllExport int POLICY##_setup_presentation_policyI(struct POLICY *self, struct DAVEOctetSequence *core, \
                                                          DDS_Long n); \
    DDSCDllExport int POLICY##_from_presentation_qos_policy(struct POLICY *self, \
                                                            const struct DAVEOctetSequence *core); \
    DDSCDllExport void POLICY##_save(const struct POLICY *self, const struct POLICY *base, \
                                     struct VOXXMLSaveContext *context);

DDS_QOS_DATA_POLICY_DECLARE(DDS_UserDataQosPolicy)
DDS_QOS_DATA_POLICY_DECLARE(DDS_TopicDataQosPolicy)
DDS_QOS_DATA_POLICY_DECLARE(DDS_GroupDataQosPolicy)

/* ---- Partition ---------------------------------------------------------------------------------- */

DDSCDllExport void DDS_PartitionQosPolicy_initialize(struct DDS_PartitionQosPolicy *self);
/* FALSE (DDS_LOG_SEQUENCE_NOT_OWNER) when the names are on loan. */
DDSCDllExport DDS_Boolean DDS_PartitionQosPolicy_finalize(struct DDS_PartitionQosPolicy *self);
DDSCDllExport struct DDS_PartitionQosPolicy *DDS_PartitionQosPolicy_copy(struct DDS_PartitionQosPolicy *self,
                                                                         const struct DDS_PartitionQosPolicy *src);
DDSCDllExport DDS_Boolean DDS_PartitionQosPolicy_equals(const struct DDS_PartitionQosPolicy *left,
                                                        const struct DDS_PartitionQosPolicy *right);
/* At most max_partitions names, none NULL or holding ",", and at most max_cumulative_characters
 * characters counting one terminator per name (the participant's resource limits). */
DDSCDllExport DDS_Boolean DDS_PartitionQosPolicy_is_consistent(const struct DDS_PartitionQosPolicy *self,
                                                               DDS_Long max_partitions,
                                                               DDS_Long max_cumulative_characters);
/* The names joined by "," into the core record's buffer, within its maximum. */
DDSCDllExport DDS_ReturnCode_t DDS_PartitionQosPolicy_to_presentation_policy(struct DDS_PartitionQosPolicy *self,
                                                                             struct DAVEPartitionQosPolicy *core);
DDSCDllExport DDS_ReturnCode_t DDS_PartitionQosPolicy_from_presentation_policy(
        struct DDS_PartitionQosPolicy *self, const struct DAVEPartitionQosPolicy *core);
/* Reads the core's names without allocating: `names` (room for `length` names, `maximum` slots)
 * is lent to the policy and each name points into `buffer`, which receives a copy of the core
 * text (at least the core length + 1 characters; with a core length of -1 the buffer already
 * holds the text). The policy's length becomes the number of names. 0, or 1 when the loan is
 * refused or the text has more than `length` names. */
DDSCDllExport int DDS_PartitionQosPolicy_from_presentation_policy_w_loansI(struct DDS_PartitionQosPolicy *self,
                                                                           const struct DAVEPartitionQosPolicy *core,
                                                                           char **names, DDS_Long length,
                                                                           DDS_Long maximum, char *buffer);
DDSCDllExport void DDS_PartitionQosPolicy_save(const struct DDS_PartitionQosPolicy *self,
                                               const struct DDS_PartitionQosPolicy *base,
                                               struct VOXXMLSaveContext *context);

/* ---- Entity factory and transport priority ------------------------------------------------------ */

DDSCDllExport DDS_Boolean DDS_EntityFactoryQosPolicy_equals(const struct DDS_EntityFactoryQosPolicy *left,
                                                            const struct DDS_EntityFactoryQosPolicy *right);
DDSCDllExport void DDS_EntityFactoryQosPolicy_save(const struct DDS_EntityFactoryQosPolicy *self,
                                                   const struct DDS_EntityFactoryQosPolicy *base,
                                                   struct VOXXMLSaveContext *context);
DDSCDllExport DDS_Boolean DDS_TransportPriorityQosPolicy_equals(const struct DDS_TransportPriorityQosPolicy *left,
                                                                const struct DDS_TransportPriorityQosPolicy *right);
DDSCDllExport void DDS_TransportPriorityQosPolicy_save(const struct DDS_TransportPriorityQosPolicy *self,
                                                       const struct DDS_TransportPriorityQosPolicy *base,
                                                       struct VOXXMLSaveContext *context);

/* ---- Type support ------------------------------------------------------------------------------- */

/* The conversions copy the plugin data pointer and the padding kind; a kind outside 0 to 2 gives
 * DDS_RETCODE_BAD_PARAMETER with a message and leaves the destination's kind unchanged. The three
 * property conversions set the padding kind of the core's discovery records the same way. */
DDSCDllExport void DDS_TypeSupportQosPolicy_get_default(struct DDS_TypeSupportQosPolicy *self);
DDSCDllExport DDS_ReturnCode_t DDS_TypeSupportQosPolicy_to_presentation_qos_policy(
        const struct DDS_TypeSupportQosPolicy *self, struct DAVETypeSupportQosPolicy *core);
DDSCDllExport DDS_ReturnCode_t DDS_TypeSupportQosPolicy_from_presentation_qos_policy(
        struct DDS_TypeSupportQosPolicy *self, const struct DAVETypeSupportQosPolicy *core);
DDSCDllExport DDS_ReturnCode_t DDS_TypeSupportQosPolicy_to_spdp_base_property(
        const struct DDS_TypeSupportQosPolicy *self, struct DAVESpdpBaseProperty *property);
DDSCDllExport DDS_ReturnCode_t DDS_TypeSupportQosPolicy_to_sedp_property(const struct DDS_TypeSupportQosPolicy *self,
                                                                         struct DAVESedpProperty *property);
DDSCDllExport DDS_ReturnCode_t DDS_TypeSupportQosPolicy_to_liveliness_property(
        const struct DDS_TypeSupportQosPolicy *self, struct DAVELivelinessProperty *property);
DDSCDllExport struct DDS_TypeSupportQosPolicy *DDS_TypeSupportQosPolicy_copy(
        struct DDS_TypeSupportQosPolicy *self, const struct DDS_TypeSupportQosPolicy *src);
DDSCDllExport DDS_Boolean DDS_TypeSupportQosPolicy_equals(const struct DDS_TypeSupportQosPolicy *left,
                                                          const struct DDS_TypeSupportQosPolicy *right);
/* "plugin_data" is written (inside a comment) only when not NULL. */
DDSCDllExport void DDS_TypeSupportQosPolicy_save(const struct DDS_TypeSupportQosPolicy *self,
                                                 const struct DDS_TypeSupportQosPolicy *base,
                                                 struct VOXXMLSaveContext *context);

/* ---- Data lifecycles ---------------------------------------------------------------------------- */

/* Equality of both lifecycles compares the delays word by word. */
DDSCDllExport DDS_ReturnCode_t DDS_WriterDataLifecycleQosPolicy_to_presentation_qos_policy(
        const struct DDS_WriterDataLifecycleQosPolicy *self, struct DAVEWriterDataLifecycleQosPolicy *core);
DDSCDllExport struct DDS_WriterDataLifecycleQosPolicy *DDS_WriterDataLifecycleQosPolicy_copy(
        struct DDS_WriterDataLifecycleQosPolicy *self, const struct DDS_WriterDataLifecycleQosPolicy *src);
DDSCDllExport DDS_Boolean DDS_WriterDataLifecycleQosPolicy_equals(const struct DDS_WriterDataLifecycleQosPolicy *left,
                                                                  const struct DDS_WriterDataLifecycleQosPolicy *right);
/* The element `name` ("writer_data_lifecycle" in a writer QoS); infinite delays are not written. */
DDSCDllExport void DDS_WriterDataLifecycleQosPolicy_save(const char *name,
                                                         const struct DDS_WriterDataLifecycleQosPolicy *self,
                                                         const struct DDS_WriterDataLifecycleQosPolicy *base,
                                                         struct VOXXMLSaveContext *context);

DDSCDllExport void DDS_ReaderDataLifecycleQosPolicy_get_default(struct DDS_ReaderDataLifecycleQosPolicy *self);
DDSCDllExport DDS_ReturnCode_t DDS_ReaderDataLifecycleQosPolicy_to_presentation_qos_policy(
        const struct DDS_ReaderDataLifecycleQosPolicy *self, struct DAVEReaderDataLifecycleQosPolicy *core);
DDSCDllExport DDS_ReturnCode_t DDS_ReaderDataLifecycleQosPolicy_from_presentation_qos_policy(
        struct DDS_ReaderDataLifecycleQosPolicy *self, const struct DAVEReaderDataLifecycleQosPolicy *core);
DDSCDllExport DDS_Boolean DDS_ReaderDataLifecycleQosPolicy_is_consistentI(
        const struct DDS_ReaderDataLifecycleQosPolicy *self);
DDSCDllExport DDS_Boolean DDS_ReaderDataLifecycleQosPolicy_equals(const struct DDS_ReaderDataLifecycleQosPolicy *left,
                                                                  const struct DDS_ReaderDataLifecycleQosPolicy *right);
DDSCDllExport void DDS_ReaderDataLifecycleQosPolicy_save(const struct DDS_ReaderDataLifecycleQosPolicy *self,
                                                         const struct DDS_ReaderDataLifecycleQosPolicy *base,
                                                         struct VOXXMLSaveContext *context);

DDS_EXTERN_C_END

#endif
