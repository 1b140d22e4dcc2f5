/* Discovery configuration: liveliness and announcements of the participant, the discovery
 * plug-ins and builtin channels, and the protocol, limits and publish mode of every builtin reader
 * and writer; the limits record of the builtin discovery readers. Conventions of the policy
 * family: see dds_c_qos_policy.h. */
#ifndef redevadi_dds_c_qos_discovery_config_h
#define redevadi_dds_c_qos_discovery_config_h

#include "infrastructure/dds_c_qos_policy.h"
#include "infrastructure/dds_c_infrastructure_time.h"

struct DAVEPsReaderFragmentationResourceLimits;
struct DAVEBuiltinReaderProperty;
struct VOXXMLSaveContext;

/* Tables and fragmentation limits of a builtin discovery reader. */
struct DDS_BuiltinTopicReaderResourceLimits_t {
    DDS_Long initial_samples;
    DDS_Long max_samples;
    DDS_Long initial_infos;
    DDS_Long max_infos;
    DDS_Long initial_outstanding_reads;
    DDS_Long max_outstanding_reads;
    DDS_Long max_samples_per_read;
    DDS_Boolean disable_fragmentation_support;
    DDS_Long max_fragmented_samples;
    DDS_Long initial_fragmented_samples;
    DDS_Long max_fragmented_samples_per_remote_writer;
    DDS_Long max_fragments_per_sample;
    DDS_Boolean dynamically_allocate_fragmented_samples;
};
typedef struct DDS_BuiltinTopicReaderResourceLimits_t DDS_BuiltinTopicReaderResourceLimits_t;
typedef struct DDS_BuiltinTopicReaderResourceLimits_t DDS_BuiltinTopicReaderResourceLimits;

/* Fragmentation limits of the participant-proxy reader. */
struct DDS_BuiltinTopicReaderFragmentationResourceLimits_t {
    DDS_Boolean disable_fragmentation_support;
    DDS_Long max_fragmented_samples;
    DDS_Long initial_fragmented_samples;
    DDS_Long max_fragmented_samples_per_remote_writer;
    DDS_Long max_fragments_per_sample;
    DDS_Boolean dynamically_allocate_fragmented_samples;
};
typedef struct DDS_BuiltinTopicReaderFragmentationResourceLimits_t DDS_BuiltinTopicReaderFragmentationResourceLimits_t;

DDS_EXTERN_C_BEGIN

/* ---- Builtin-topic reader limits ---- */
DDSCDllExport void DDS_BuiltinTopicReaderResourceLimits_get_default(struct DDS_BuiltinTopicReaderResourceLimits_t *self);
DDSCDllExport DDS_Boolean DDS_BuiltinTopicReaderResourceLimits_is_consistent(
        const struct DDS_BuiltinTopicReaderResourceLimits_t *self);
/* The same record (two NULLs too) is equal, one NULL is not; with report the first difference is
 * logged as an immutable-policy error naming the field ("NULL parameter" for a NULL). */
DDSCDllExport DDS_Boolean DDS_BuiltinTopicReaderResourceLimits_is_equal(
        const struct DDS_BuiltinTopicReaderResourceLimits_t *a, const struct DDS_BuiltinTopicReaderResourceLimits_t *b,
        DDS_Boolean report);
/* Fills the fragmentation limits of a core reader; the growth increment is left as it was. */
DDSCDllExport void DDS_BuiltinTopicReaderResourceLimits_to_PRESPsReaderFragmentationResourceLimits(
        const struct DDS_BuiltinTopicReaderResourceLimits_t *self,
        struct DAVEPsReaderFragmentationResourceLimits *core);
DDSCDllExport void DDS_BuiltinTopicReaderResourceLimits_save(const char *name,
                                                             const struct DDS_BuiltinTopicReaderResourceLimits_t *self,
                                                             const struct DDS_BuiltinTopicReaderResourceLimits_t *base,
                                                             struct VOXXMLSaveContext *context);
/* The participant-proxy fragmentation limits into the fragmentation limits of a core reader. */
DDSCDllExport void DDS_DiscoveryQosPolicy_readerFragmentationResourceLimitsSetup(
        const struct DDS_BuiltinTopicReaderFragmentationResourceLimits_t *limits,
        struct DAVEBuiltinReaderProperty *property);

/* INFINITE, or 1 s to one year inclusive. */
DDSCDllExport DDS_Boolean DDS_DiscoveryConfigQosPolicy_is_dns_tracker_polling_period_consistent(
        const struct DDS_Duration_t *period);

DDS_EXTERN_C_END

#endif
