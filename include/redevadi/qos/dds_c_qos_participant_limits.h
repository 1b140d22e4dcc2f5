/* Resource limits of the participant factory (the objects each thread's worker holds) and of a
 * domain participant (the sizes of every table it keeps and the lengths of the variable-size data
 * it sends and accepts during discovery), with their conversions into the core's participant,
 * service, discovery, liveliness and discovery plug-in manager properties. Conventions of the
 * policy family: see dds_c_qos_policy.h. Neither record owns memory. */
#ifndef redevadi_dds_c_qos_participant_limits_h
#define redevadi_dds_c_qos_participant_limits_h

#include "redevadi/qos/dds_c_qos_policy.h"
#include "redevadi/qos/dds_c_qos_allocation.h"

/* Incomplete declarations are enough here because the conversions below take the core's records
   only by pointer. A source file that reads or sets their members has to include the headers that
   define them. */
struct ZIZOWorkerFactoryProperty;
struct DAVEParticipantProperty;
struct DAVEParticipantServiceProperty;
struct DAVESdpProperty;
struct DAVESpdpProperty;
struct DAVESpdpBaseProperty;
struct DAVESedpProperty;
struct DAVELivelinessProperty;
struct DAVEDiscoveryPluginManagerLimits;

/* ---- System resource limits ---- */

struct DDS_SystemResourceLimitsQosPolicy {
    /* The default is also the highest value the consistency check accepts, so this limit can be
       lowered but not raised. Once the factory is in use, a request with a different value is
       refused. */
    DDS_Long max_objects_per_thread;      /* 261120 */
    /* Bounded by the member above, so the two have to be lowered together. With
       max_objects_per_thread set to 512 and this left at its default, 1024 exceeds 512 and the
       record is inconsistent. */
    DDS_Long initial_objects_per_thread;  /* 1024 */
};
typedef struct DDS_SystemResourceLimitsQosPolicy DDS_SystemResourceLimitsQosPolicy;

/* ---- Participant resource limits ---- */

typedef DDS_QOS_ENUM(DDS_DomainParticipantResourceLimitsIgnoredEntityReplacementKind) {
    /* The value 0 means that a zero-filled record selects no replacement. */
    DDS_NO_REPLACEMENT_IGNORED_ENTITY_REPLACEMENT = 0,
    DDS_NOT_ALIVE_FIRST_IGNORED_ENTITY_REPLACEMENT = 1
} DDS_DomainParticipantResourceLimitsIgnoredEntityReplacementKind;

/* Every member is held by value, so an assignment duplicates the whole record and nothing in it
   needs releasing. The exported functions work on this layout: inserting, reordering or retyping a
   member shifts the offsets, and callers have to be recompiled together with the library. A new
   member also has to be considered in the defaults, copy, comparison, consistency check, save and
   core conversions, since each is a separate function. */
struct DDS_DomainParticipantResourceLimitsQosPolicy {
    struct DDS_AllocationSettings_t local_writer_allocation;
    struct DDS_AllocationSettings_t local_reader_allocation;
    struct DDS_AllocationSettings_t local_publisher_allocation;
    struct DDS_AllocationSettings_t local_subscriber_allocation;
    struct DDS_AllocationSettings_t local_topic_allocation;
    struct DDS_AllocationSettings_t remote_writer_allocation;
    struct DDS_AllocationSettings_t remote_reader_allocation;
    struct DDS_AllocationSettings_t remote_participant_allocation;
    /* This limit and the next count pairs, not endpoints: 10 writers that each match 20 readers
       make 200 pairs, so the figure can be far above either endpoint limit. */
    struct DDS_AllocationSettings_t matching_writer_reader_pair_allocation;
    struct DDS_AllocationSettings_t matching_reader_writer_pair_allocation;
    struct DDS_AllocationSettings_t ignored_entity_allocation;
    struct DDS_AllocationSettings_t content_filtered_topic_allocation;
    struct DDS_AllocationSettings_t content_filter_allocation;
    struct DDS_AllocationSettings_t read_condition_allocation;
    struct DDS_AllocationSettings_t query_condition_allocation;
    struct DDS_AllocationSettings_t outstanding_asynchronous_sample_allocation;
    struct DDS_AllocationSettings_t flow_controller_allocation;
    /* The bucket counts follow the order of the allocations above, but read conditions, query
       conditions and outstanding asynchronous samples have none. A bucket count sets how widely
       entries are spread in a hash table, not how many it may hold, so raising an allocation does
       not call for the same change here; too few buckets only lengthen the searches. */
    DDS_Long local_writer_hash_buckets;
    DDS_Long local_reader_hash_buckets;
    DDS_Long local_publisher_hash_buckets;
    DDS_Long local_subscriber_hash_buckets;
    DDS_Long local_topic_hash_buckets;
    DDS_Long remote_writer_hash_buckets;
    DDS_Long remote_reader_hash_buckets;
    DDS_Long remote_participant_hash_buckets;
    DDS_Long matching_writer_reader_pair_hash_buckets;
    DDS_Long matching_reader_writer_pair_hash_buckets;
    DDS_Long ignored_entity_hash_buckets;
    DDS_Long content_filtered_topic_hash_buckets;
    DDS_Long content_filter_hash_buckets;
    DDS_Long flow_controller_hash_buckets;
    DDS_Long max_gather_destinations;
    /* From here on most limits are lengths rather than table entries. User data has separate
       limits for the participant, writers and readers, so raising one leaves the other two
       unchanged. */
    DDS_Long participant_user_data_max_length;
    DDS_Long inter_participant_data_max_length;
    DDS_Long topic_data_max_length;
    DDS_Long publisher_group_data_max_length;
    DDS_Long subscriber_group_data_max_length;
    DDS_Long writer_user_data_max_length;
    DDS_Long reader_user_data_max_length;
    /* The conversion to the sdp property fails above 64. The conversion to the service property
       reports only the character total below, so a value of 65 can pass there and still be refused
       by the sdp conversion. */
    DDS_Long max_partitions;
    /* The total over all partition names, applied in addition to their number. Ten names of 30
       characters stay within 64 partitions but need 300 characters, and a limit raised to 300
       makes both the service and sdp conversions return 1, as it is above 256. That result is a
       status with 0 for success, the reverse of the DDS_Boolean functions. */
    DDS_Long max_partition_cumulative_characters;
    DDS_Boolean default_partition_matches_all;
    DDS_Boolean allow_no_partitions;
    DDS_Long type_code_max_serialized_length;
    DDS_Long type_object_max_serialized_length;
    DDS_Long serialized_type_object_dynamic_allocation_threshold;
    DDS_Long type_object_max_deserialized_length;
    DDS_Long deserialized_type_object_dynamic_allocation_threshold;
    DDS_Long contentfilter_property_max_length;
    /* Left out of the equality function, so two records that differ only here compare as equal.
       Code that has to notice a change of this limit must compare the member itself. */
    DDS_Long channel_seq_max_length;
    /* Also left out of the equality function. In the multi-channel policy's check against limits,
       the parameter of this name admits an expression of any length when negative; with 10, an
       expression of 11 characters is refused. */
    DDS_Long channel_filter_expression_max_length;
    DDS_Long participant_property_list_max_length;
    /* The property string lengths are what the service comparison relaxes when its exact flag is
       false, and there only in one direction. */
    DDS_Long participant_property_string_max_length;
    DDS_Long writer_property_list_max_length;
    DDS_Long writer_property_string_max_length;
    DDS_Long reader_property_list_max_length;
    DDS_Long reader_property_string_max_length;
    /* Like the two channel limits, this is not seen by the equality function. */
    DDS_Long plugin_info_parameter_max_length;
    /* Same division as for partitions: one limit for the number of groups and one for the
       characters of all of them together, so raising the first may require raising the second. */
    DDS_Long max_endpoint_groups;
    DDS_Long max_endpoint_group_cumulative_characters;
    DDS_Long transport_info_list_max_length;
    DDS_DomainParticipantResourceLimitsIgnoredEntityReplacementKind ignored_entity_replacement_kind;
    /* This allocation and its bucket count stand apart from the other tables above, and the
       equality function skips both. */
    struct DDS_AllocationSettings_t remote_topic_query_allocation;
    DDS_Long remote_topic_query_hash_buckets;
    DDS_Long writer_data_tag_list_max_length;
    DDS_Long writer_data_tag_string_max_length;
    DDS_Long reader_data_tag_list_max_length;
    DDS_Long reader_data_tag_string_max_length;
    /* The one count declared as DDS_UnsignedLong. A negative marker such as -1 cannot be stored:
       it becomes 4294967295, and a test for a value below zero never holds. */
    DDS_UnsignedLong shmem_ref_transfer_mode_max_segments;
};
typedef struct DDS_DomainParticipantResourceLimitsQosPolicy DDS_DomainParticipantResourceLimitsQosPolicy;

DDS_EXTERN_C_BEGIN

DDSCDllExport void DDS_SystemResourceLimitsQosPolicy_get_default(struct DDS_SystemResourceLimitsQosPolicy *self);
/* The target comes first and the source second, as in memcpy; both members are plain numbers, so
   the two records share nothing afterwards. */
DDSCDllExport struct DDS_SystemResourceLimitsQosPolicy *DDS_SystemResourceLimitsQosPolicy_copy(
        struct DDS_SystemResourceLimitsQosPolicy *dst, const struct DDS_SystemResourceLimitsQosPolicy *src);
DDSCDllExport DDS_Boolean DDS_SystemResourceLimitsQosPolicy_equals(const struct DDS_SystemResourceLimitsQosPolicy *a,
                                                                   const struct DDS_SystemResourceLimitsQosPolicy *b);
/* max_objects_per_thread 1 to 261120, initial_objects_per_thread 1 to max_objects_per_thread. */
DDSCDllExport DDS_Boolean DDS_SystemResourceLimitsQosPolicy_is_consistentI(
        const struct DDS_SystemResourceLimitsQosPolicy *self);
/* The element "resource_limits", inside a comment when `commented` is set. */
DDSCDllExport void DDS_SystemResourceLimitsQosPolicy_save(const struct DDS_SystemResourceLimitsQosPolicy *self,
                                                          const struct DDS_SystemResourceLimitsQosPolicy *base,
                                                          DDS_Boolean commented,
                                                          struct VOXXMLSaveContext *context);
/* Once the factory is in use, neither count may change. */
DDSCDllExport DDS_Boolean DDS_SystemResourceLimitsQosPolicy_check_immutableI(
        const struct DDS_SystemResourceLimitsQosPolicy *current,
        const struct DDS_SystemResourceLimitsQosPolicy *requested, DDS_Boolean factory_in_use);
/* The worker factory's sizing from the system limits: the factory passes the resource_limits
 * member of its QoS. */
DDSCDllExport void DDS_SystemLimitsQosPolicy_to_worker_factory_property(
        struct ZIZOWorkerFactoryProperty *property, const struct DDS_SystemResourceLimitsQosPolicy *resource_limits);

DDSCDllExport void DDS_DomainParticipantResourceLimitsQosPolicy_initialize(
        struct DDS_DomainParticipantResourceLimitsQosPolicy *self);
/* The record owns no memory, so there are no strings or lists to free here, unlike in the policies
   that hold them. */
DDSCDllExport void DDS_DomainParticipantResourceLimitsQosPolicy_finalize(
        struct DDS_DomainParticipantResourceLimitsQosPolicy *self);
DDSCDllExport struct DDS_DomainParticipantResourceLimitsQosPolicy *DDS_DomainParticipantResourceLimitsQosPolicy_copy(
        struct DDS_DomainParticipantResourceLimitsQosPolicy *dst,
        const struct DDS_DomainParticipantResourceLimitsQosPolicy *src);
DDSCDllExport void DDS_DomainParticipantResourceLimitsQosPolicy_get_default(
        struct DDS_DomainParticipantResourceLimitsQosPolicy *self);
/* Looks at one record by itself. Whether two records agree on what a participant's service fixes
   is a separate question, answered by the service comparison below. */
DDSCDllExport DDS_Boolean DDS_DomainParticipantResourceLimitsQosPolicy_is_consistent(
        const struct DDS_DomainParticipantResourceLimitsQosPolicy *self);
/* Not compared: channel_seq_max_length, channel_filter_expression_max_length,
 * plugin_info_parameter_max_length and the remote topic-query table. */
DDSCDllExport DDS_Boolean DDS_DomainParticipantResourceLimitsQosPolicy_equals(
        const struct DDS_DomainParticipantResourceLimitsQosPolicy *a,
        const struct DDS_DomainParticipantResourceLimitsQosPolicy *b);
/* The element "resource_limits"; the private members inside comments. */
DDSCDllExport void DDS_DomainParticipantResourceLimitsQosPolicy_save(
        const struct DDS_DomainParticipantResourceLimitsQosPolicy *self,
        const struct DDS_DomainParticipantResourceLimitsQosPolicy *base, DDS_Boolean print_private,
        struct VOXXMLSaveContext *context);

/* ---- Conversions to the core ---- */

/* S(samples, writers): -1 for samples below 1; samples for writers below 1; else the quotient
 * rounded up. */
DDSCDllExport DDS_Long DDS_DomainParticipantResourceLimitsQosPolicy_getMaxSamplesPerRemoteWriterI(DDS_Long samples,
                                                                                                  DDS_Long writers);
/* The property string lengths the core needs at least for its own properties. */
DDSCDllExport DDS_Long DDS_DomainParticipantResourceLimitsQosPolicyHelper_getAdjustedReaderMaxPropertyStringLength(
        DDS_Long length);
/* Takes the length by value and returns the adjusted one, so the policy record keeps its
   configured figure and the caller has to use the result. */
DDSCDllExport DDS_Long DDS_DomainParticipantResourceLimitsQosPolicyHelper_getAdjustedWriterMaxPropertyStringLength(
        DDS_Long length);
/* One function without a reader or writer variant, unlike the string lengths, which are adjusted
   separately for each. */
DDSCDllExport DDS_Long DDS_DomainParticipantResourceLimitsQosPolicyHelper_getAdjustedMaxPropertyListLength(
        DDS_Long length);

/* The kind is handed over as a plain int32_t, which keeps the core's own type for it out of this
   header. */
DDSCDllExport void DDS_DomainParticipantResourceLimitsQosPolicy_to_presentation_ignored_entity_replacement_policy(
        const struct DDS_DomainParticipantResourceLimitsQosPolicy *self, int32_t *kind);
DDSCDllExport void DDS_DomainParticipantResourceLimitsQosPolicy_from_presentation_ignored_entity_replacement_policy(
        struct DDS_DomainParticipantResourceLimitsQosPolicy *self, const int32_t *kind);
DDSCDllExport void DDS_DomainParticipantResourceLimitsQosPolicy_to_participant_property(
        const struct DDS_DomainParticipantResourceLimitsQosPolicy *self, struct DAVEParticipantProperty *property);
/* Only the participant property, the service property and the replacement kind have a conversion
   back; the discovery and liveliness conversions below go one way. */
DDSCDllExport void DDS_DomainParticipantResourceLimitsQosPolicy_from_participant_property(
        struct DDS_DomainParticipantResourceLimitsQosPolicy *self, const struct DAVEParticipantProperty *property);
/* 0 on success; 1 when max_partition_cumulative_characters is above 256. */
DDSCDllExport int DDS_DomainParticipantResourceLimitsQosPolicy_to_service_property(
        const struct DDS_DomainParticipantResourceLimitsQosPolicy *self,
        struct DAVEParticipantServiceProperty *property);
DDSCDllExport void DDS_DomainParticipantResourceLimitsQosPolicy_from_service_property(
        struct DDS_DomainParticipantResourceLimitsQosPolicy *self,
        const struct DAVEParticipantServiceProperty *property);
/* Whether two limits agree on what the participant's service fixes; with `exact` false, a's
 * property string lengths may be smaller than b's. */
DDSCDllExport DDS_Boolean DDS_DomainParticipantResourceLimitsQosPolicy_is_service_qos_consistent(
        const struct DDS_DomainParticipantResourceLimitsQosPolicy *a,
        const struct DDS_DomainParticipantResourceLimitsQosPolicy *b, DDS_Boolean exact);
/* Has no exact flag, so the allowance for shorter property strings cannot be requested here. In
   the function above that allowance depends on argument order: with exact false, a length of 1024
   in a and 2048 in b is accepted, but not the two swapped. */
DDSCDllExport DDS_Boolean DDS_DomainParticipantResourceLimitsQosPolicy_is_service_qos_equal(
        const struct DDS_DomainParticipantResourceLimitsQosPolicy *a,
        const struct DDS_DomainParticipantResourceLimitsQosPolicy *b);
/* 0 on success; 1 when max_partitions is above 64 or max_partition_cumulative_characters above 256. */
DDSCDllExport int DDS_DomainParticipantResourceLimitsQosPolicy_to_sdp_property(
        const struct DDS_DomainParticipantResourceLimitsQosPolicy *self, struct DAVESdpProperty *property);
DDSCDllExport int DDS_DomainParticipantResourceLimitsQosPolicy_to_spdp_property(
        const struct DDS_DomainParticipantResourceLimitsQosPolicy *self, struct DAVESpdpProperty *property);
/* Fills a different record type from the function above, so the two calls are not interchangeable. */
DDSCDllExport int DDS_DomainParticipantResourceLimitsQosPolicy_to_spdp_base_property(
        const struct DDS_DomainParticipantResourceLimitsQosPolicy *self, struct DAVESpdpBaseProperty *property);
DDSCDllExport int DDS_DomainParticipantResourceLimitsQosPolicy_to_simple_endpoint_discovery_property(
        const struct DDS_DomainParticipantResourceLimitsQosPolicy *self, struct DAVESedpProperty *property);
DDSCDllExport int DDS_DomainParticipantResourceLimitsQosPolicy_to_liveliness_property(
        const struct DDS_DomainParticipantResourceLimitsQosPolicy *self, struct DAVELivelinessProperty *property);
/* Returns nothing, unlike the discovery and liveliness conversions before it, so a caller gets no
   status to test. */
DDSCDllExport void DDS_DomainParticipantResourceLimitsQosPolicy_to_discovery_plugin_manager_property(
        const struct DDS_DomainParticipantResourceLimitsQosPolicy *self,
        struct DAVEDiscoveryPluginManagerLimits *property);

DDS_EXTERN_C_END

#endif
