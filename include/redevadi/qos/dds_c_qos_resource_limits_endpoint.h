/* Resource limits of one data reader and one data writer: how their tables are sized in the core
 * and what each endpoint accepts. Conventions of the policy family: see dds_c_qos_policy.h. Neither
 * record owns memory: copy is assignment, the writer's finalize does nothing. */
#ifndef redevadi_dds_c_qos_resource_limits_endpoint_h
#define redevadi_dds_c_qos_resource_limits_endpoint_h

#include "redevadi/qos/dds_c_qos_policy.h"
#include "redevadi/qos/dds_c_qos_allocation.h"
#include "redevadi/qos/dds_c_qos_delivery.h"
#include "redevadi/common/dds_c_infrastructure_time.h"

struct DAVEReaderResourceLimitsQosPolicy;
struct DAVEWriterResourceLimitsQosPolicy;

/* Which instances a reader may remove to make room for a new one. */
typedef DDS_QOS_ENUM(DDS_DataReaderInstanceRemovalKind) {
    DDS_NO_INSTANCE_REMOVAL = 0,
    DDS_EMPTY_INSTANCE_REMOVAL = 1,
    DDS_FULLY_PROCESSED_INSTANCE_REMOVAL = 2,
    DDS_ANY_INSTANCE_REMOVAL = 3
} DDS_DataReaderInstanceRemovalKind;

struct DDS_DataReaderResourceLimitsInstanceReplacementSettings {
    DDS_DataReaderInstanceRemovalKind alive_instance_removal;
    DDS_DataReaderInstanceRemovalKind disposed_instance_removal;
    DDS_DataReaderInstanceRemovalKind no_writers_instance_removal;
};
typedef struct DDS_DataReaderResourceLimitsInstanceReplacementSettings
        DDS_DataReaderResourceLimitsInstanceReplacementSettings;

struct DDS_DataReaderResourceLimitsQosPolicy {
    DDS_Long max_remote_writers;
    DDS_Long max_remote_writers_per_instance;
    DDS_Long max_samples_per_remote_writer;
    DDS_Long max_infos;
    DDS_Long initial_remote_writers;
    DDS_Long initial_remote_writers_per_instance;
    DDS_Long initial_infos;
    DDS_Long initial_outstanding_reads;
    DDS_Long max_outstanding_reads;
    DDS_Long max_samples_per_read;
    DDS_Boolean disable_fragmentation_support;
    DDS_Long max_fragmented_samples;
    DDS_Long initial_fragmented_samples;
    DDS_Long max_fragmented_samples_per_remote_writer;
    DDS_Long max_fragments_per_sample;
    DDS_Boolean dynamically_allocate_fragmented_samples;
    DDS_Long max_total_instances; /* DDS_AUTO_MAX_TOTAL_INSTANCES (0), a count, unlimited or DDS_LENGTH_AUTO */
    DDS_Long max_remote_virtual_writers;
    DDS_Long initial_remote_virtual_writers;
    DDS_Long max_remote_virtual_writers_per_instance;
    DDS_Long initial_remote_virtual_writers_per_instance;
    DDS_Long max_remote_writers_per_sample;
    DDS_Long max_query_condition_filters;
    DDS_Long max_app_ack_response_length;
    DDS_Boolean keep_minimum_state_for_instances;
    DDS_Long initial_topic_queries;
    DDS_Long max_topic_queries;
    struct DDS_AllocationSettings_t shmem_ref_transfer_mode_attached_segment_allocation;
    struct DDS_DataReaderResourceLimitsInstanceReplacementSettings instance_replacement;
    struct DDS_Duration_t autopurge_remote_not_alive_writer_delay;
    struct DDS_Duration_t autopurge_remote_virtual_writer_delay;
};
typedef struct DDS_DataReaderResourceLimitsQosPolicy DDS_DataReaderResourceLimitsQosPolicy;

/* Which instances a writer may take over when its instance table is full. */
typedef DDS_QOS_ENUM(DDS_DataWriterResourceLimitsInstanceReplacementKind) {
    DDS_UNREGISTERED_INSTANCE_REPLACEMENT = 0,
    DDS_ALIVE_INSTANCE_REPLACEMENT = 1,
    DDS_DISPOSED_INSTANCE_REPLACEMENT = 2,
    DDS_ALIVE_THEN_DISPOSED_INSTANCE_REPLACEMENT = 3,
    DDS_DISPOSED_THEN_ALIVE_INSTANCE_REPLACEMENT = 4,
    DDS_ALIVE_OR_DISPOSED_INSTANCE_REPLACEMENT = 5
} DDS_DataWriterResourceLimitsInstanceReplacementKind;

struct DDS_DataWriterResourceLimitsQosPolicy {
    DDS_Long initial_concurrent_blocking_threads;
    DDS_Long max_concurrent_blocking_threads;
    DDS_Long max_remote_reader_filters;
    DDS_Long initial_batches;
    DDS_Long max_batches;
    DDS_Long cookie_max_length;
    DDS_DataWriterResourceLimitsInstanceReplacementKind instance_replacement;
    DDS_Boolean replace_empty_instances;
    DDS_Boolean autoregister_instances;
    DDS_Long initial_virtual_writers;
    DDS_Long max_virtual_writers;
    DDS_Long max_remote_readers;
    DDS_Long max_app_ack_remote_readers;
    DDS_Long initial_active_topic_queries;
    DDS_Long max_active_topic_queries;
    struct DDS_AllocationSettings_t writer_loaned_sample_allocation;
    DDS_Boolean initialize_writer_loaned_sample;
};
typedef struct DDS_DataWriterResourceLimitsQosPolicy DDS_DataWriterResourceLimitsQosPolicy;

DDS_EXTERN_C_BEGIN

/* The names of the removal kinds indexed by value: current ("EMPTY_INSTANCE_REMOVAL") and older
 * ("DDS_EMPTY_INSTANCE_REMOVAL"). */
extern DDSCDllVariable const char *const DDS_DATAREADER_INSTANCE_REMOVAL_KIND_NAME[4];
extern DDSCDllVariable const char *const DDS_DATAREADER_INSTANCE_REMOVAL_KIND_NAME_OLD_REPRESENTATION[4];

/* Either name of a kind, ignoring case. FALSE, with a message and *kind unchanged, for any other
 * text. */
DDSCDllExport DDS_Boolean DDS_DataReaderInstanceRemovalKind_parse(DDS_DataReaderInstanceRemovalKind *kind,
                                                                  const char *text);

DDSCDllExport DDS_Boolean DDS_DataReaderResourceLimitsInstanceReplacementSettings_equals(
        const struct DDS_DataReaderResourceLimitsInstanceReplacementSettings *a,
        const struct DDS_DataReaderResourceLimitsInstanceReplacementSettings *b);
/* Always TRUE. */
DDSCDllExport DDS_Boolean DDS_DataReaderResourceLimitsInstanceReplacementSettings_is_consistent(
        const struct DDS_DataReaderResourceLimitsInstanceReplacementSettings *self);
DDSCDllExport void DDS_DataReaderResourceLimitsInstanceReplacementSettings_save(
        const struct DDS_DataReaderResourceLimitsInstanceReplacementSettings *self,
        const struct DDS_DataReaderResourceLimitsInstanceReplacementSettings *base,
        struct VOXXMLSaveContext *context);

/* ---- Reader ---- */
DDSCDllExport void DDS_DataReaderResourceLimitsQosPolicy_get_default(
        struct DDS_DataReaderResourceLimitsQosPolicy *self);
DDSCDllExport DDS_Boolean DDS_DataReaderResourceLimitsQosPolicy_equals(
        const struct DDS_DataReaderResourceLimitsQosPolicy *a, const struct DDS_DataReaderResourceLimitsQosPolicy *b);
/* instance_state_consistency_enabled: whether the reader's reliability recovers instance states;
 * without it a positive not-alive-writer autopurge delay is accepted with a notice. */
DDSCDllExport DDS_Boolean DDS_DataReaderResourceLimitsQosPolicy_is_consistentI(
        const struct DDS_DataReaderResourceLimitsQosPolicy *self, DDS_Boolean instance_state_consistency_enabled);
/* Writes the initial and maximum of each core growth record and leaves its increment alone. */
DDSCDllExport void DDS_DataReaderResourceLimitsQosPolicy_to_presentation_qos_policy(
        const struct DDS_DataReaderResourceLimitsQosPolicy *self, struct DAVEReaderResourceLimitsQosPolicy *core);
DDSCDllExport void DDS_DataReaderResourceLimitsQosPolicy_from_presentation_qos_policy(
        struct DDS_DataReaderResourceLimitsQosPolicy *self, const struct DAVEReaderResourceLimitsQosPolicy *core);
DDSCDllExport void DDS_DataReaderResourceLimitsQosPolicy_save(const struct DDS_DataReaderResourceLimitsQosPolicy *self,
                                                              const struct DDS_DataReaderResourceLimitsQosPolicy *base,
                                                              struct VOXXMLSaveContext *context);

/* ---- Writer ---- */
DDSCDllExport void DDS_DataWriterResourceLimitsQosPolicy_get_default(
        struct DDS_DataWriterResourceLimitsQosPolicy *self);
DDSCDllExport void DDS_DataWriterResourceLimitsQosPolicy_finalize(struct DDS_DataWriterResourceLimitsQosPolicy *self);
DDSCDllExport DDS_Boolean DDS_DataWriterResourceLimitsQosPolicy_equals(
        const struct DDS_DataWriterResourceLimitsQosPolicy *a, const struct DDS_DataWriterResourceLimitsQosPolicy *b);
DDSCDllExport DDS_Boolean DDS_DataWriterResourceLimitsQosPolicy_is_consistentI(
        const struct DDS_DataWriterResourceLimitsQosPolicy *self);
/* resource_limits: the writer's own limits, from which the loaned-sample growth members left at
 * DDS_AUTO_COUNT are derived. DDS_RETCODE_BAD_PARAMETER (the other fields converted) for an
 * unknown replacement kind. */
DDSCDllExport DDS_ReturnCode_t DDS_DataWriterResourceLimitsQosPolicy_to_presentation_qos_policy(
        const struct DDS_DataWriterResourceLimitsQosPolicy *self, struct DAVEWriterResourceLimitsQosPolicy *core,
        const struct DDS_ResourceLimitsQosPolicy *resource_limits);
DDSCDllExport DDS_ReturnCode_t DDS_DataWriterResourceLimitsQosPolicy_from_presentation_qos_policy(
        struct DDS_DataWriterResourceLimitsQosPolicy *self, const struct DAVEWriterResourceLimitsQosPolicy *core);
/* cookie_max_length is private: written inside an XML comment, only with print_private or when it
 * is not at its default. */
DDSCDllExport void DDS_DataWriterResourceLimitsQosPolicy_save(const struct DDS_DataWriterResourceLimitsQosPolicy *self,
                                                              const struct DDS_DataWriterResourceLimitsQosPolicy *base,
                                                              DDS_Boolean print_private,
                                                              struct VOXXMLSaveContext *context);

DDS_EXTERN_C_END

#endif
