// End-tag handlers of the policy elements an entity QoS element parses, on the shared rules: the
// value is stored in the element's payload and a modification entry records which bytes.
//
// Each handler describes its policy by a table of fields: the path of the element that carries
// the field, relative to the policy element ("kind", "rtps_reliable_writer/heartbeat_period"), how
// its text converts and where the value lies in the policy record. One interpreter reads every
// table, so every policy follows the same conversion, recording and failure rules.
#include <cstddef>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "common/dds_log.h"
#include "qos/filter_name.hpp"
#include "redevadi/common/dds_c_string.h"
#include "xml/dds_c_xml_converters.h"
#include "xml/dds_c_xml_qos_object.h"
#include "xml/dds_c_xml_qos_policies.hpp"
#include "zizo/zizo_string.h"

namespace {

using ddsxml::EnumWord;
using ddsxml::Field;
using Ft = ddsxml::FieldType;

template <std::size_t N>
constexpr Field enumField(const char *path, std::size_t offset, const EnumWord (&words)[N])
{
    return Field{path, Ft::Enum, offset, words, static_cast<int>(N)};
}

template <std::size_t N>
constexpr Field maskField(const char *path, std::size_t offset, const DDS_XMLHelperMaskEntry (&entries)[N])
{
    return Field{path, Ft::Mask, offset, entries, static_cast<int>(N)};
}

// ---- Vocabulary ---------------------------------------------------------------------------------

const EnumWord DURABILITY_KINDS[] = {{"VOLATILE_DURABILITY_QOS", DDS_VOLATILE_DURABILITY_QOS},
                                     {"TRANSIENT_LOCAL_DURABILITY_QOS", DDS_TRANSIENT_LOCAL_DURABILITY_QOS},
                                     {"TRANSIENT_DURABILITY_QOS", DDS_TRANSIENT_DURABILITY_QOS},
                                     {"PERSISTENT_DURABILITY_QOS", DDS_PERSISTENT_DURABILITY_QOS}};
// The journal and synchronization kinds are also accepted by their short words.
const EnumWord JOURNAL_KINDS[] = {{"DELETE_PERSISTENT_JOURNAL", DDS_DELETE_PERSISTENT_JOURNAL},
                                  {"TRUNCATE_PERSISTENT_JOURNAL", DDS_TRUNCATE_PERSISTENT_JOURNAL},
                                  {"PERSIST_PERSISTENT_JOURNAL", DDS_PERSIST_PERSISTENT_JOURNAL},
                                  {"MEMORY_PERSISTENT_JOURNAL", DDS_MEMORY_PERSISTENT_JOURNAL},
                                  {"WAL_PERSISTENT_JOURNAL", DDS_WAL_PERSISTENT_JOURNAL},
                                  {"OFF_PERSISTENT_JOURNAL", DDS_OFF_PERSISTENT_JOURNAL},
                                  {"DELETE", DDS_DELETE_PERSISTENT_JOURNAL},
                                  {"TRUNCATE", DDS_TRUNCATE_PERSISTENT_JOURNAL},
                                  {"PERSIST", DDS_PERSIST_PERSISTENT_JOURNAL},
                                  {"MEMORY", DDS_MEMORY_PERSISTENT_JOURNAL},
                                  {"WAL", DDS_WAL_PERSISTENT_JOURNAL},
                                  {"OFF", DDS_OFF_PERSISTENT_JOURNAL}};
const EnumWord SYNCHRONIZATION_KINDS[] = {
        {"NORMAL_PERSISTENT_SYNCHRONIZATION", DDS_NORMAL_PERSISTENT_SYNCHRONIZATION},
        {"FULL_PERSISTENT_SYNCHRONIZATION", DDS_FULL_PERSISTENT_SYNCHRONIZATION},
        {"OFF_PERSISTENT_SYNCHRONIZATION", DDS_OFF_PERSISTENT_SYNCHRONIZATION},
        {"NORMAL", DDS_NORMAL_PERSISTENT_SYNCHRONIZATION},
        {"FULL", DDS_FULL_PERSISTENT_SYNCHRONIZATION},
        {"OFF", DDS_OFF_PERSISTENT_SYNCHRONIZATION}};
const EnumWord WRITER_DEPTH_WORDS[] = {{"AUTO_WRITER_DEPTH", 0}};
const EnumWord RELIABILITY_KINDS[] = {{"BEST_EFFORT_RELIABILITY_QOS", DDS_BEST_EFFORT_RELIABILITY_QOS},
                                      {"RELIABLE_RELIABILITY_QOS", DDS_RELIABLE_RELIABILITY_QOS}};
const EnumWord ACKNOWLEDGMENT_KINDS[] = {
        {"PROTOCOL_ACKNOWLEDGMENT_MODE", DDS_PROTOCOL_ACKNOWLEDGMENT_MODE},
        {"APPLICATION_AUTO_ACKNOWLEDGMENT_MODE", DDS_APPLICATION_AUTO_ACKNOWLEDGMENT_MODE},
        {"APPLICATION_ORDERED_ACKNOWLEDGMENT_MODE", DDS_APPLICATION_ORDERED_ACKNOWLEDGMENT_MODE},
        {"APPLICATION_EXPLICIT_ACKNOWLEDGMENT_MODE", DDS_APPLICATION_EXPLICIT_ACKNOWLEDGMENT_MODE}};
const EnumWord CONSISTENCY_KINDS[] = {
        {"NO_RECOVER_INSTANCE_STATE_CONSISTENCY", DDS_NO_RECOVER_INSTANCE_STATE_CONSISTENCY},
        {"RECOVER_INSTANCE_STATE_CONSISTENCY", DDS_RECOVER_INSTANCE_STATE_CONSISTENCY}};
const EnumWord HISTORY_KINDS[] = {{"KEEP_LAST_HISTORY_QOS", DDS_KEEP_LAST_HISTORY_QOS},
                                  {"KEEP_ALL_HISTORY_QOS", DDS_KEEP_ALL_HISTORY_QOS}};
const EnumWord LIVELINESS_KINDS[] = {{"AUTOMATIC_LIVELINESS_QOS", DDS_AUTOMATIC_LIVELINESS_QOS},
                                     {"MANUAL_BY_PARTICIPANT_LIVELINESS_QOS", DDS_MANUAL_BY_PARTICIPANT_LIVELINESS_QOS},
                                     {"MANUAL_BY_TOPIC_LIVELINESS_QOS", DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS}};
const EnumWord ORDER_KINDS[] = {
        {"BY_RECEPTION_TIMESTAMP_DESTINATIONORDER_QOS", DDS_BY_RECEPTION_TIMESTAMP_DESTINATIONORDER_QOS},
        {"BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS", DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS}};
const EnumWord ORDER_SCOPES[] = {{"INSTANCE_SCOPE_DESTINATIONORDER_QOS", DDS_INSTANCE_SCOPE_DESTINATIONORDER_QOS},
                                 {"TOPIC_SCOPE_DESTINATIONORDER_QOS", DDS_TOPIC_SCOPE_DESTINATIONORDER_QOS}};
const EnumWord OWNERSHIP_KINDS[] = {{"SHARED_OWNERSHIP_QOS", DDS_SHARED_OWNERSHIP_QOS},
                                    {"EXCLUSIVE_OWNERSHIP_QOS", DDS_EXCLUSIVE_OWNERSHIP_QOS}};
const EnumWord ACCESS_SCOPES[] = {{"INSTANCE_PRESENTATION_QOS", DDS_INSTANCE_PRESENTATION_QOS},
                                  {"TOPIC_PRESENTATION_QOS", DDS_TOPIC_PRESENTATION_QOS},
                                  {"GROUP_PRESENTATION_QOS", DDS_GROUP_PRESENTATION_QOS},
                                  {"HIGHEST_OFFERED_PRESENTATION_QOS", DDS_HIGHEST_OFFERED_PRESENTATION_QOS}};
const EnumWord TYPE_CONSISTENCY_KINDS[] = {{"DISALLOW_TYPE_COERCION", DDS_DISALLOW_TYPE_COERCION},
                                           {"ALLOW_TYPE_COERCION", DDS_ALLOW_TYPE_COERCION},
                                           {"AUTO_TYPE_COERCION", DDS_AUTO_TYPE_COERCION}};
const EnumWord PUBLISH_MODE_KINDS[] = {{"SYNCHRONOUS_PUBLISH_MODE_QOS", DDS_SYNCHRONOUS_PUBLISH_MODE_QOS},
                                       {"ASYNCHRONOUS_PUBLISH_MODE_QOS", DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS}};
// Each kind also as its short word ("ALIVE_THEN_DISPOSED"); whole words are compared, so "ALIVE"
// never matches a longer kind.
const EnumWord INSTANCE_REPLACEMENT_KINDS[] = {
        {"UNREGISTERED", DDS_UNREGISTERED_INSTANCE_REPLACEMENT},
        {"UNREGISTERED_INSTANCE_REPLACEMENT", DDS_UNREGISTERED_INSTANCE_REPLACEMENT},
        {"ALIVE", DDS_ALIVE_INSTANCE_REPLACEMENT},
        {"ALIVE_INSTANCE_REPLACEMENT", DDS_ALIVE_INSTANCE_REPLACEMENT},
        {"DISPOSED", DDS_DISPOSED_INSTANCE_REPLACEMENT},
        {"DISPOSED_INSTANCE_REPLACEMENT", DDS_DISPOSED_INSTANCE_REPLACEMENT},
        {"DISPOSED_THEN_ALIVE", DDS_DISPOSED_THEN_ALIVE_INSTANCE_REPLACEMENT},
        {"DISPOSED_THEN_ALIVE_INSTANCE_REPLACEMENT", DDS_DISPOSED_THEN_ALIVE_INSTANCE_REPLACEMENT},
        {"ALIVE_THEN_DISPOSED", DDS_ALIVE_THEN_DISPOSED_INSTANCE_REPLACEMENT},
        {"ALIVE_THEN_DISPOSED_INSTANCE_REPLACEMENT", DDS_ALIVE_THEN_DISPOSED_INSTANCE_REPLACEMENT},
        {"ALIVE_OR_DISPOSED", DDS_ALIVE_OR_DISPOSED_INSTANCE_REPLACEMENT},
        {"ALIVE_OR_DISPOSED_INSTANCE_REPLACEMENT", DDS_ALIVE_OR_DISPOSED_INSTANCE_REPLACEMENT}};
const EnumWord INSTANCE_REMOVAL_KINDS[] = {{"NO_INSTANCE_REMOVAL", DDS_NO_INSTANCE_REMOVAL},
                                           {"EMPTY_INSTANCE_REMOVAL", DDS_EMPTY_INSTANCE_REMOVAL},
                                           {"FULLY_PROCESSED_INSTANCE_REMOVAL", DDS_FULLY_PROCESSED_INSTANCE_REMOVAL},
                                           {"ANY_INSTANCE_REMOVAL", DDS_ANY_INSTANCE_REMOVAL}};
const EnumWord SERVICE_KINDS[] = {{"NO_SERVICE_QOS", DDS_NO_SERVICE_QOS},
                                  {"PERSISTENCE_SERVICE_QOS", DDS_PERSISTENCE_SERVICE_QOS},
                                  {"QUEUING_SERVICE_QOS", DDS_QUEUING_SERVICE_QOS},
                                  {"ROUTING_SERVICE_QOS", DDS_ROUTING_SERVICE_QOS},
                                  {"RECORDING_SERVICE_QOS", DDS_RECORDING_SERVICE_QOS},
                                  {"REPLAY_SERVICE_QOS", DDS_REPLAY_SERVICE_QOS},
                                  {"DATABASE_INTEGRATION_SERVICE_QOS", DDS_DATABASE_INTEGRATION_SERVICE_QOS},
                                  {"WEB_INTEGRATION_SERVICE_QOS", DDS_WEB_INTEGRATION_SERVICE_QOS},
                                  {"MONITORING_SERVICE_QOS", DDS_MONITORING_SERVICE_QOS}};
const EnumWord BATCH_BLOCKING_KINDS[] = {{"SEMAPHORE_BLOCKING_KIND", DDS_SEMAPHORE_BLOCKING_KIND},
                                         {"SPIN_BLOCKING_KIND", DDS_SPIN_BLOCKING_KIND}};
// Each also without its THREAD_SETTINGS_ prefix.
const EnumWord CPU_ROTATION_KINDS[] = {{"THREAD_SETTINGS_CPU_NO_ROTATION", DDS_THREAD_SETTINGS_CPU_NO_ROTATION},
                                       {"THREAD_SETTINGS_CPU_RR_ROTATION", DDS_THREAD_SETTINGS_CPU_RR_ROTATION},
                                       {"CPU_NO_ROTATION", DDS_THREAD_SETTINGS_CPU_NO_ROTATION},
                                       {"CPU_RR_ROTATION", DDS_THREAD_SETTINGS_CPU_RR_ROTATION}};
const EnumWord AUTO_ID_KINDS[] = {{"RTPS_AUTO_ID_FROM_IP", DDS_RTPS_AUTO_ID_FROM_IP},
                                  {"RTPS_AUTO_ID_FROM_MAC", DDS_RTPS_AUTO_ID_FROM_MAC},
                                  {"RTPS_AUTO_ID_FROM_UUID", DDS_RTPS_AUTO_ID_FROM_UUID}};
const EnumWord IGNORED_REPLACEMENT_KINDS[] = {
        {"NO_REPLACEMENT_IGNORED_ENTITY_REPLACEMENT", DDS_NO_REPLACEMENT_IGNORED_ENTITY_REPLACEMENT},
        {"NOT_ALIVE_FIRST_IGNORED_ENTITY_REPLACEMENT", DDS_NOT_ALIVE_FIRST_IGNORED_ENTITY_REPLACEMENT}};
const EnumWord CDR_PADDING_KINDS[] = {{"ZERO_CDR_PADDING", DDS_ZERO_CDR_PADDING},
                                      {"NOT_SET_CDR_PADDING", DDS_NOT_SET_CDR_PADDING},
                                      {"AUTO_CDR_PADDING", DDS_AUTO_CDR_PADDING}};

const DDS_XMLHelperMaskEntry BUILTIN_TRANSPORT_BITS[] = {
        {DDS_TRANSPORTBUILTIN_UDPv4, 3, {"DDS_TRANSPORTBUILTIN_UDPv4", "TRANSPORTBUILTIN_UDPv4", "UDPv4"},
         DDS_BOOLEAN_FALSE},
        {DDS_TRANSPORTBUILTIN_UDPv4_WAN, 3, {"DDS_TRANSPORTBUILTIN_UDPv4_WAN", "TRANSPORTBUILTIN_UDPv4_WAN", "UDPv4_WAN"},
         DDS_BOOLEAN_FALSE},
        {DDS_TRANSPORTBUILTIN_SHMEM, 3, {"DDS_TRANSPORTBUILTIN_SHMEM", "TRANSPORTBUILTIN_SHMEM", "SHMEM"},
         DDS_BOOLEAN_FALSE},
        {DDS_TRANSPORTBUILTIN_UDPv6, 3, {"DDS_TRANSPORTBUILTIN_UDPv6", "TRANSPORTBUILTIN_UDPv6", "UDPv6"},
         DDS_BOOLEAN_FALSE},
        {static_cast<DDS_UnsignedLong>(DDS_TRANSPORTBUILTIN_MASK_ALL), 3,
         {"DDS_TRANSPORTBUILTIN_MASK_ALL", "TRANSPORTBUILTIN_MASK_ALL", "MASK_ALL"}, DDS_BOOLEAN_FALSE},
        {DDS_TRANSPORTBUILTIN_MASK_NONE, 3, {"DDS_TRANSPORTBUILTIN_MASK_NONE", "TRANSPORTBUILTIN_MASK_NONE", "MASK_NONE"},
         DDS_BOOLEAN_FALSE},
        {DDS_TRANSPORTBUILTIN_MASK_DEFAULT, 3,
         {"DDS_TRANSPORTBUILTIN_MASK_DEFAULT", "TRANSPORTBUILTIN_MASK_DEFAULT", "MASK_DEFAULT"}, DDS_BOOLEAN_FALSE},
        {0, 1, {"INTRA", nullptr, nullptr}, DDS_BOOLEAN_TRUE}};
const DDS_XMLHelperMaskEntry RESERVED_PORT_BITS[] = {
        {DDS_RTPS_RESERVED_PORT_BUILTIN_UNICAST, 3,
         {"DDS_RTPS_RESERVED_PORT_BUILTIN_UNICAST", "RTPS_RESERVED_PORT_BUILTIN_UNICAST", "BUILTIN_UNICAST"},
         DDS_BOOLEAN_FALSE},
        {DDS_RTPS_RESERVED_PORT_BUILTIN_MULTICAST, 3,
         {"DDS_RTPS_RESERVED_PORT_BUILTIN_MULTICAST", "RTPS_RESERVED_PORT_BUILTIN_MULTICAST", "BUILTIN_MULTICAST"},
         DDS_BOOLEAN_FALSE},
        {DDS_RTPS_RESERVED_PORT_USER_UNICAST, 3,
         {"DDS_RTPS_RESERVED_PORT_USER_UNICAST", "RTPS_RESERVED_PORT_USER_UNICAST", "USER_UNICAST"}, DDS_BOOLEAN_FALSE},
        {DDS_RTPS_RESERVED_PORT_USER_MULTICAST, 3,
         {"DDS_RTPS_RESERVED_PORT_USER_MULTICAST", "RTPS_RESERVED_PORT_USER_MULTICAST", "USER_MULTICAST"},
         DDS_BOOLEAN_FALSE},
        {DDS_RTPS_RESERVED_PORT_MASK_DEFAULT, 3,
         {"DDS_RTPS_RESERVED_PORT_MASK_DEFAULT", "RTPS_RESERVED_PORT_MASK_DEFAULT", "MASK_DEFAULT"}, DDS_BOOLEAN_FALSE},
        {0xffffffffu, 3, {"DDS_RTPS_RESERVED_PORT_MASK_ALL", "RTPS_RESERVED_PORT_MASK_ALL", "MASK_ALL"}, DDS_BOOLEAN_FALSE},
        {0u, 3, {"DDS_RTPS_RESERVED_PORT_MASK_NONE", "RTPS_RESERVED_PORT_MASK_NONE", "MASK_NONE"}, DDS_BOOLEAN_FALSE}};

// ---- Field tables -------------------------------------------------------------------------------

#define AT(P, member) offsetof(P, member)
#define FIELD(P, member, type) Field{#member, Ft::type, AT(P, member)}
#define SUB_FIELD(P, outer, member, type) Field{#outer "/" #member, Ft::type, AT(P, outer.member)}
#define ALLOCATION(P, member)                                                                          \
    Field{#member "/initial_count", Ft::Long, AT(P, member.initial_count)},                           \
            Field{#member "/max_count", Ft::Long, AT(P, member.max_count)},                            \
            Field{#member "/incremental_count", Ft::Long, AT(P, member.incremental_count)}
#define SUB_ALLOCATION(P, outer, member)                                                                 \
    Field{#outer "/" #member "/initial_count", Ft::Long, AT(P, outer.member.initial_count)},             \
            Field{#outer "/" #member "/max_count", Ft::Long, AT(P, outer.member.max_count)},              \
            Field{#outer "/" #member "/incremental_count", Ft::Long, AT(P, outer.member.incremental_count)}
#define THREAD(P, member)                                                                              \
    Field{#member "/mask", Ft::ThreadMask, AT(P, member.mask)},                                        \
            Field{#member "/priority", Ft::Long, AT(P, member.priority)},                              \
            Field{#member "/stack_size", Ft::Long, AT(P, member.stack_size)},                          \
            Field{#member "/cpu_list", Ft::LongSeq, AT(P, member.cpu_list)},                           \
            enumField(#member "/cpu_rotation", AT(P, member.cpu_rotation), CPU_ROTATION_KINDS)

using Durability = DDS_DurabilityQosPolicy;
const Field DURABILITY_FIELDS[] = {
        enumField("kind", AT(Durability, kind), DURABILITY_KINDS),
        FIELD(Durability, direct_communication, Bool),
        Field{"writer_depth", Ft::Long, AT(Durability, writer_depth), WRITER_DEPTH_WORDS, 1},
        SUB_FIELD(Durability, storage_settings, enable, Bool),
        SUB_FIELD(Durability, storage_settings, file_name, String),
        SUB_FIELD(Durability, storage_settings, trace_file_name, String),
        enumField("storage_settings/journal_kind", AT(Durability, storage_settings.journal_kind), JOURNAL_KINDS),
        enumField("storage_settings/synchronization_kind", AT(Durability, storage_settings.synchronization_kind),
                  SYNCHRONIZATION_KINDS),
        SUB_FIELD(Durability, storage_settings, vacuum, Bool),
        SUB_FIELD(Durability, storage_settings, restore, Bool),
        SUB_ALLOCATION(Durability, storage_settings, writer_instance_cache_allocation),
        SUB_ALLOCATION(Durability, storage_settings, writer_sample_cache_allocation),
        SUB_FIELD(Durability, storage_settings, writer_memory_state, Bool),
        SUB_FIELD(Durability, storage_settings, reader_checkpoint_frequency, ULong)};

using DurabilityService = DDS_DurabilityServiceQosPolicy;
const Field DURABILITY_SERVICE_FIELDS[] = {
        Field{"", Ft::Duration, AT(DurabilityService, service_cleanup_delay)},
        Field{"service_cleanup_delay", Ft::Duration, AT(DurabilityService, service_cleanup_delay)},
        enumField("history_kind", AT(DurabilityService, history_kind), HISTORY_KINDS),
        FIELD(DurabilityService, history_depth, Long),
        FIELD(DurabilityService, max_samples, Long),
        FIELD(DurabilityService, max_instances, Long),
        FIELD(DurabilityService, max_samples_per_instance, Long)};

const Field DEADLINE_FIELDS[] = {Field{"", Ft::Duration, AT(DDS_DeadlineQosPolicy, period)},
                                 Field{"period", Ft::Duration, AT(DDS_DeadlineQosPolicy, period)}};
const Field LATENCY_BUDGET_FIELDS[] = {Field{"", Ft::Duration, AT(DDS_LatencyBudgetQosPolicy, duration)},
                                       Field{"duration", Ft::Duration, AT(DDS_LatencyBudgetQosPolicy, duration)}};
const Field LIFESPAN_FIELDS[] = {Field{"", Ft::Duration, AT(DDS_LifespanQosPolicy, duration)},
                                 Field{"duration", Ft::Duration, AT(DDS_LifespanQosPolicy, duration)}};
const Field TIME_BASED_FILTER_FIELDS[] = {
        Field{"", Ft::Duration, AT(DDS_TimeBasedFilterQosPolicy, minimum_separation)},
        Field{"minimum_separation", Ft::Duration, AT(DDS_TimeBasedFilterQosPolicy, minimum_separation)}};

using Liveliness = DDS_LivelinessQosPolicy;
const Field LIVELINESS_FIELDS[] = {enumField("kind", AT(Liveliness, kind), LIVELINESS_KINDS),
                                   Field{"", Ft::Duration, AT(Liveliness, lease_duration)},
                                   Field{"lease_duration", Ft::Duration, AT(Liveliness, lease_duration)},
                                   FIELD(Liveliness, assertions_per_lease_duration, Long)};

using Reliability = DDS_ReliabilityQosPolicy;
const Field RELIABILITY_FIELDS[] = {
        enumField("kind", AT(Reliability, kind), RELIABILITY_KINDS),
        Field{"", Ft::Duration, AT(Reliability, max_blocking_time)},
        Field{"max_blocking_time", Ft::Duration, AT(Reliability, max_blocking_time)},
        enumField("acknowledgment_kind", AT(Reliability, acknowledgment_kind), ACKNOWLEDGMENT_KINDS),
        enumField("instance_state_consistency_kind", AT(Reliability, instance_state_consistency_kind),
                  CONSISTENCY_KINDS)};

using DestinationOrder = DDS_DestinationOrderQosPolicy;
const Field DESTINATION_ORDER_FIELDS[] = {
        enumField("kind", AT(DestinationOrder, kind), ORDER_KINDS),
        enumField("scope", AT(DestinationOrder, scope), ORDER_SCOPES),
        Field{"source_timestamp_tolerance", Ft::Duration, AT(DestinationOrder, source_timestamp_tolerance)}};

const Field HISTORY_FIELDS[] = {enumField("kind", AT(DDS_HistoryQosPolicy, kind), HISTORY_KINDS),
                                FIELD(DDS_HistoryQosPolicy, depth, Long)};

using ResourceLimits = DDS_ResourceLimitsQosPolicy;
const Field RESOURCE_LIMITS_FIELDS[] = {
        FIELD(ResourceLimits, max_samples, Long),       FIELD(ResourceLimits, max_instances, Long),
        FIELD(ResourceLimits, max_samples_per_instance, Long), FIELD(ResourceLimits, initial_samples, Long),
        FIELD(ResourceLimits, initial_instances, Long), FIELD(ResourceLimits, instance_hash_buckets, Long)};

const Field TRANSPORT_PRIORITY_FIELDS[] = {FIELD(DDS_TransportPriorityQosPolicy, value, Long)};
const Field OWNERSHIP_FIELDS[] = {enumField("kind", AT(DDS_OwnershipQosPolicy, kind), OWNERSHIP_KINDS)};
const Field OWNERSHIP_STRENGTH_FIELDS[] = {FIELD(DDS_OwnershipStrengthQosPolicy, value, Long)};

using TypeConsistency = DDS_TypeConsistencyEnforcementQosPolicy;
const Field TYPE_CONSISTENCY_FIELDS[] = {
        enumField("kind", AT(TypeConsistency, kind), TYPE_CONSISTENCY_KINDS),
        FIELD(TypeConsistency, ignore_sequence_bounds, Bool),  FIELD(TypeConsistency, ignore_string_bounds, Bool),
        FIELD(TypeConsistency, ignore_member_names, Bool),     FIELD(TypeConsistency, prevent_type_widening, Bool),
        FIELD(TypeConsistency, force_type_validation, Bool),   FIELD(TypeConsistency, ignore_enum_literal_names, Bool)};

using WriterLifecycle = DDS_WriterDataLifecycleQosPolicy;
const Field WRITER_DATA_LIFECYCLE_FIELDS[] = {
        FIELD(WriterLifecycle, autodispose_unregistered_instances, Bool),
        Field{"autopurge_unregistered_instances_delay", Ft::Duration,
              AT(WriterLifecycle, autopurge_unregistered_instances_delay)},
        Field{"autopurge_disposed_instances_delay", Ft::Duration,
              AT(WriterLifecycle, autopurge_disposed_instances_delay)}};

using ReaderLifecycle = DDS_ReaderDataLifecycleQosPolicy;
const Field READER_DATA_LIFECYCLE_FIELDS[] = {
        Field{"autopurge_nowriter_samples_delay", Ft::Duration, AT(ReaderLifecycle, autopurge_nowriter_samples_delay)},
        Field{"autopurge_disposed_samples_delay", Ft::Duration, AT(ReaderLifecycle, autopurge_disposed_samples_delay)},
        Field{"autopurge_disposed_instances_delay", Ft::Duration,
              AT(ReaderLifecycle, autopurge_disposed_instances_delay)},
        Field{"autopurge_nowriter_instances_delay", Ft::Duration,
              AT(ReaderLifecycle, autopurge_nowriter_instances_delay)}};

using WriterLimits = DDS_DataWriterResourceLimitsQosPolicy;
const Field WRITER_RESOURCE_LIMITS_FIELDS[] = {
        FIELD(WriterLimits, initial_concurrent_blocking_threads, Long),
        FIELD(WriterLimits, max_concurrent_blocking_threads, Long),
        FIELD(WriterLimits, max_remote_reader_filters, Long),
        FIELD(WriterLimits, initial_batches, Long),
        FIELD(WriterLimits, max_batches, Long),
        FIELD(WriterLimits, cookie_max_length, Long),
        enumField("instance_replacement", AT(WriterLimits, instance_replacement), INSTANCE_REPLACEMENT_KINDS),
        FIELD(WriterLimits, replace_empty_instances, Bool),
        FIELD(WriterLimits, autoregister_instances, Bool),
        FIELD(WriterLimits, initial_virtual_writers, Long),
        FIELD(WriterLimits, max_virtual_writers, Long),
        FIELD(WriterLimits, max_remote_readers, Long),
        FIELD(WriterLimits, max_app_ack_remote_readers, Long),
        FIELD(WriterLimits, initial_active_topic_queries, Long),
        FIELD(WriterLimits, max_active_topic_queries, Long),
        ALLOCATION(WriterLimits, writer_loaned_sample_allocation),
        FIELD(WriterLimits, initialize_writer_loaned_sample, Bool)};

using ReaderLimits = DDS_DataReaderResourceLimitsQosPolicy;
const Field READER_RESOURCE_LIMITS_FIELDS[] = {
        FIELD(ReaderLimits, max_remote_writers, Long),
        FIELD(ReaderLimits, max_remote_writers_per_instance, Long),
        FIELD(ReaderLimits, max_samples_per_remote_writer, Long),
        FIELD(ReaderLimits, max_infos, Long),
        FIELD(ReaderLimits, initial_remote_writers, Long),
        FIELD(ReaderLimits, initial_remote_writers_per_instance, Long),
        FIELD(ReaderLimits, initial_infos, Long),
        FIELD(ReaderLimits, initial_outstanding_reads, Long),
        FIELD(ReaderLimits, max_outstanding_reads, Long),
        FIELD(ReaderLimits, max_samples_per_read, Long),
        FIELD(ReaderLimits, disable_fragmentation_support, Bool),
        FIELD(ReaderLimits, max_fragmented_samples, Long),
        FIELD(ReaderLimits, initial_fragmented_samples, Long),
        FIELD(ReaderLimits, max_fragmented_samples_per_remote_writer, Long),
        FIELD(ReaderLimits, max_fragments_per_sample, Long),
        FIELD(ReaderLimits, dynamically_allocate_fragmented_samples, Bool),
        FIELD(ReaderLimits, max_total_instances, Long),
        FIELD(ReaderLimits, max_remote_virtual_writers, Long),
        FIELD(ReaderLimits, initial_remote_virtual_writers, Long),
        FIELD(ReaderLimits, max_remote_virtual_writers_per_instance, Long),
        FIELD(ReaderLimits, initial_remote_virtual_writers_per_instance, Long),
        FIELD(ReaderLimits, max_remote_writers_per_sample, Long),
        FIELD(ReaderLimits, max_query_condition_filters, Long),
        FIELD(ReaderLimits, max_app_ack_response_length, Long),
        FIELD(ReaderLimits, keep_minimum_state_for_instances, Bool),
        FIELD(ReaderLimits, initial_topic_queries, Long),
        FIELD(ReaderLimits, max_topic_queries, Long),
        ALLOCATION(ReaderLimits, shmem_ref_transfer_mode_attached_segment_allocation),
        enumField("instance_replacement/alive_instance_removal", AT(ReaderLimits, instance_replacement.alive_instance_removal),
                  INSTANCE_REMOVAL_KINDS),
        enumField("instance_replacement/disposed_instance_removal",
                  AT(ReaderLimits, instance_replacement.disposed_instance_removal), INSTANCE_REMOVAL_KINDS),
        enumField("instance_replacement/no_writers_instance_removal",
                  AT(ReaderLimits, instance_replacement.no_writers_instance_removal), INSTANCE_REMOVAL_KINDS),
        Field{"autopurge_remote_not_alive_writer_delay", Ft::Duration,
              AT(ReaderLimits, autopurge_remote_not_alive_writer_delay), nullptr, 0, false, true},
        Field{"autopurge_remote_virtual_writer_delay", Ft::Duration,
              AT(ReaderLimits, autopurge_remote_virtual_writer_delay), nullptr, 0, false, true}};

const Field TRANSFER_MODE_FIELDS[] = {
        Field{"shmem_ref_settings/enable_data_consistency_check", Ft::Bool,
              AT(DDS_DataWriterTransferModeQosPolicy, shmem_ref_settings.enable_data_consistency_check)}};

using PublishMode = DDS_PublishModeQosPolicy;
// Each also with "DDS_" before it (the converter drops it), in any letter case.
const EnumWord PRIORITY_WORDS[] = {{"PUBLICATION_PRIORITY_UNDEFINED", DDS_PUBLICATION_PRIORITY_UNDEFINED},
                                   {"PUBLICATION_PRIORITY_AUTOMATIC", DDS_PUBLICATION_PRIORITY_AUTOMATIC},
                                   {"PRIORITY_UNDEFINED", DDS_PUBLICATION_PRIORITY_UNDEFINED},
                                   {"PRIORITY_AUTOMATIC", DDS_PUBLICATION_PRIORITY_AUTOMATIC},
                                   {"UNDEFINED", DDS_PUBLICATION_PRIORITY_UNDEFINED},
                                   {"AUTOMATIC", DDS_PUBLICATION_PRIORITY_AUTOMATIC}};
constexpr int PRIORITY_WORD_COUNT = static_cast<int>(sizeof(PRIORITY_WORDS) / sizeof(PRIORITY_WORDS[0]));
// The texts a string field takes for its symbolic names (any letter case, "DDS_" before it or
// not); any other text is stored as written.
struct NameWord {
    const char *name;
    const char *value;
};
const NameWord FLOW_CONTROLLER_NAMES[] = {{"DEFAULT_FLOW_CONTROLLER_NAME", "DDS_DEFAULT_FLOW_CONTROLLER_NAME"},
                                          {"FIXED_RATE_FLOW_CONTROLLER_NAME", "DDS_FIXED_RATE_FLOW_CONTROLLER_NAME"},
                                          {"ON_DEMAND_FLOW_CONTROLLER_NAME", "DDS_ON_DEMAND_FLOW_CONTROLLER_NAME"}};
constexpr int FLOW_CONTROLLER_NAME_COUNT =
        static_cast<int>(sizeof(FLOW_CONTROLLER_NAMES) / sizeof(FLOW_CONTROLLER_NAMES[0]));
const NameWord FILTER_NAMES[] = {{"SQLFILTER_NAME", redevadi::filtername::kSql},
                                 {"SQL_FILTER_NAME", redevadi::filtername::kSql},
                                 {"STRINGMATCHFILTER_NAME", redevadi::filtername::kStringMatch},
                                 {"STRINGMATCH_FILTER_NAME", redevadi::filtername::kStringMatch},
                                 {"PRIFILTER_NAME", redevadi::filtername::kPriority},
                                 {"PRI_FILTER_NAME", redevadi::filtername::kPriority},
                                 {"PRIORITYFILTER_NAME", redevadi::filtername::kPriority},
                                 {"PRIORITY_FILTER_NAME", redevadi::filtername::kPriority}};
constexpr int FILTER_NAME_COUNT = static_cast<int>(sizeof(FILTER_NAMES) / sizeof(FILTER_NAMES[0]));
const Field PUBLISH_MODE_FIELDS[] = {
        enumField("kind", AT(PublishMode, kind), PUBLISH_MODE_KINDS),
        Field{"flow_controller_name", Ft::String, AT(PublishMode, flow_controller_name), FLOW_CONTROLLER_NAMES,
              FLOW_CONTROLLER_NAME_COUNT},
        Field{"priority", Ft::Long, AT(PublishMode, priority), PRIORITY_WORDS, PRIORITY_WORD_COUNT}};

using TopicQuery = DDS_TopicQueryDispatchQosPolicy;
const Field TOPIC_QUERY_FIELDS[] = {FIELD(TopicQuery, enable, Bool),
                                    Field{"", Ft::Duration, AT(TopicQuery, publication_period)},
                                    Field{"publication_period", Ft::Duration, AT(TopicQuery, publication_period)},
                                    FIELD(TopicQuery, samples_per_period, Long)};

using Batch = DDS_BatchQosPolicy;
const Field BATCH_FIELDS[] = {FIELD(Batch, enable, Bool),
                              FIELD(Batch, max_data_bytes, Long),
                              FIELD(Batch, max_meta_data_bytes, Long),
                              FIELD(Batch, max_samples, Long),
                              Field{"max_flush_delay", Ft::Duration, AT(Batch, max_flush_delay)},
                              Field{"source_timestamp_resolution", Ft::Duration, AT(Batch, source_timestamp_resolution)},
                              FIELD(Batch, thread_safe_write, Bool)};

#define RELIABLE_WRITER(P, outer)                                                                        \
    SUB_FIELD(P, outer, low_watermark, Long), SUB_FIELD(P, outer, high_watermark, Long),                 \
            SUB_FIELD(P, outer, heartbeat_period, Duration), SUB_FIELD(P, outer, fast_heartbeat_period, Duration), \
            SUB_FIELD(P, outer, late_joiner_heartbeat_period, Duration),                                 \
            SUB_FIELD(P, outer, virtual_heartbeat_period, Duration),                                     \
            SUB_FIELD(P, outer, samples_per_virtual_heartbeat, Long),                                    \
            SUB_FIELD(P, outer, max_heartbeat_retries, Long),                                            \
            SUB_FIELD(P, outer, inactivate_nonprogressing_readers, Bool),                                \
            SUB_FIELD(P, outer, heartbeats_per_max_samples, Long),                                       \
            SUB_FIELD(P, outer, min_nack_response_delay, Duration),                                      \
            SUB_FIELD(P, outer, max_nack_response_delay, Duration),                                      \
            SUB_FIELD(P, outer, nack_suppression_duration, Duration),                                    \
            SUB_FIELD(P, outer, max_bytes_per_nack_response, Long),                                      \
            SUB_FIELD(P, outer, disable_positive_acks_min_sample_keep_duration, Duration),               \
            SUB_FIELD(P, outer, disable_positive_acks_max_sample_keep_duration, Duration),               \
            SUB_FIELD(P, outer, disable_positive_acks_sample_min_separation, Duration),                  \
            SUB_FIELD(P, outer, disable_positive_acks_enable_adaptive_sample_keep_duration, Bool),       \
            SUB_FIELD(P, outer, disable_positive_acks_enable_spin_wait, Bool),                           \
            SUB_FIELD(P, outer, disable_positive_acks_decrease_sample_keep_duration_factor, Long),       \
            SUB_FIELD(P, outer, disable_positive_acks_increase_sample_keep_duration_factor, Long),       \
            SUB_FIELD(P, outer, min_send_window_size, Long), SUB_FIELD(P, outer, max_send_window_size, Long), \
            SUB_FIELD(P, outer, send_window_update_period, Duration),                                    \
            SUB_FIELD(P, outer, send_window_increase_factor, Long),                                      \
            SUB_FIELD(P, outer, send_window_decrease_factor, Long),                                      \
            SUB_FIELD(P, outer, enable_multicast_periodic_heartbeat, Bool),                              \
            SUB_FIELD(P, outer, multicast_resend_threshold, Long),                                       \
            SUB_FIELD(P, outer, disable_repair_piggyback_heartbeat, Bool)

#define RELIABLE_READER(P, outer)                                                                        \
    SUB_FIELD(P, outer, min_heartbeat_response_delay, Duration),                                         \
            SUB_FIELD(P, outer, max_heartbeat_response_delay, Duration),                                 \
            SUB_FIELD(P, outer, heartbeat_suppression_duration, Duration),                               \
            SUB_FIELD(P, outer, nack_period, Duration), SUB_FIELD(P, outer, receive_window_size, Long),  \
            SUB_FIELD(P, outer, round_trip_time, Duration), SUB_FIELD(P, outer, app_ack_period, Duration), \
            SUB_FIELD(P, outer, min_app_ack_response_keep_duration, Duration),                           \
            SUB_FIELD(P, outer, samples_per_app_ack, Long)

using WriterProtocol = DDS_DataWriterProtocolQosPolicy;
const Field DATAWRITER_PROTOCOL_FIELDS[] = {
        FIELD(WriterProtocol, rtps_object_id, ULong),
        FIELD(WriterProtocol, push_on_write, Bool),
        FIELD(WriterProtocol, disable_positive_acks, Bool),
        FIELD(WriterProtocol, disable_inline_keyhash, Bool),
        FIELD(WriterProtocol, serialize_key_with_dispose, Bool),
        FIELD(WriterProtocol, propagate_app_ack_with_no_response, Bool),
        RELIABLE_WRITER(WriterProtocol, rtps_reliable_writer),
        Field{"virtual_guid/value", Ft::Guid, AT(WriterProtocol, virtual_guid)},
        Field{"initial_virtual_sequence_number/value", Ft::SequenceNumber,
              AT(WriterProtocol, initial_virtual_sequence_number)},
        SUB_FIELD(WriterProtocol, initial_virtual_sequence_number, high, Long),
        SUB_FIELD(WriterProtocol, initial_virtual_sequence_number, low, ULong),
        FIELD(WriterProtocol, vendor_specific_entity, Bool)};

using ReaderProtocol = DDS_DataReaderProtocolQosPolicy;
const Field DATAREADER_PROTOCOL_FIELDS[] = {
        Field{"virtual_guid/value", Ft::Guid, AT(ReaderProtocol, virtual_guid)},
        FIELD(ReaderProtocol, rtps_object_id, ULong),
        FIELD(ReaderProtocol, expects_inline_qos, Bool),
        FIELD(ReaderProtocol, disable_positive_acks, Bool),
        FIELD(ReaderProtocol, propagate_dispose_of_unregistered_instances, Bool),
        FIELD(ReaderProtocol, propagate_unregister_of_disposed_instances, Bool),
        RELIABLE_READER(ReaderProtocol, rtps_reliable_reader),
        FIELD(ReaderProtocol, vendor_specific_entity, Bool)};

const Field TRANSPORT_SELECTION_FIELDS[] = {
        Field{"enabled_transports", Ft::StringSeq, AT(DDS_TransportSelectionQosPolicy, enabled_transports)}};
const Field SERVICE_FIELDS[] = {enumField("kind", AT(DDS_ServiceQosPolicy, kind), SERVICE_KINDS)};
const Field ENTITY_NAME_FIELDS[] = {FIELD(DDS_EntityNameQosPolicy, name, String),
                                    FIELD(DDS_EntityNameQosPolicy, role_name, String)};

using Presentation = DDS_PresentationQosPolicy;
const Field PRESENTATION_FIELDS[] = {enumField("access_scope", AT(Presentation, access_scope), ACCESS_SCOPES),
                                     FIELD(Presentation, coherent_access, Bool),
                                     FIELD(Presentation, ordered_access, Bool),
                                     FIELD(Presentation, drop_incomplete_coherent_set, Bool)};
const Field ENTITY_FACTORY_FIELDS[] = {FIELD(DDS_EntityFactoryQosPolicy, autoenable_created_entities, Bool)};

using AsyncPublisher = DDS_AsynchronousPublisherQosPolicy;
const Field ASYNCHRONOUS_PUBLISHER_FIELDS[] = {
        FIELD(AsyncPublisher, disable_asynchronous_write, Bool),
        THREAD(AsyncPublisher, thread),
        FIELD(AsyncPublisher, disable_asynchronous_batch, Bool),
        THREAD(AsyncPublisher, asynchronous_batch_thread),
        enumField("asynchronous_batch_blocking_kind", AT(AsyncPublisher, asynchronous_batch_blocking_kind),
                  BATCH_BLOCKING_KINDS),
        FIELD(AsyncPublisher, disable_topic_query_publication, Bool),
        THREAD(AsyncPublisher, topic_query_publication_thread)};

const Field EXCLUSIVE_AREA_FIELDS[] = {FIELD(DDS_ExclusiveAreaQosPolicy, use_shared_exclusive_area, Bool),
                                       FIELD(DDS_ExclusiveAreaQosPolicy, level, Long)};
const Field PUBLISHER_PROTOCOL_FIELDS[] = {FIELD(DDS_PublisherProtocolQosPolicy, vendor_specific_entity, Bool)};
const Field SUBSCRIBER_PROTOCOL_FIELDS[] = {FIELD(DDS_SubscriberProtocolQosPolicy, vendor_specific_entity, Bool)};
const Field TOPIC_PROTOCOL_FIELDS[] = {FIELD(DDS_TopicProtocolQosPolicy, vendor_specific_entity, Bool)};
const Field PARTICIPANT_PROTOCOL_FIELDS[] = {
        FIELD(DDS_DomainParticipantProtocolQosPolicy, vendor_specific_entity, Bool)};
const Field PARTITION_FIELDS[] = {Field{"name", Ft::StringSeq, AT(DDS_PartitionQosPolicy, name)}};

using ParticipantLimits = DDS_DomainParticipantResourceLimitsQosPolicy;
const Field PARTICIPANT_RESOURCE_LIMITS_FIELDS[] = {
        ALLOCATION(ParticipantLimits, local_writer_allocation),
        ALLOCATION(ParticipantLimits, local_reader_allocation),
        ALLOCATION(ParticipantLimits, local_publisher_allocation),
        ALLOCATION(ParticipantLimits, local_subscriber_allocation),
        ALLOCATION(ParticipantLimits, local_topic_allocation),
        ALLOCATION(ParticipantLimits, remote_writer_allocation),
        ALLOCATION(ParticipantLimits, remote_reader_allocation),
        ALLOCATION(ParticipantLimits, remote_participant_allocation),
        ALLOCATION(ParticipantLimits, matching_writer_reader_pair_allocation),
        ALLOCATION(ParticipantLimits, matching_reader_writer_pair_allocation),
        ALLOCATION(ParticipantLimits, ignored_entity_allocation),
        ALLOCATION(ParticipantLimits, content_filtered_topic_allocation),
        ALLOCATION(ParticipantLimits, content_filter_allocation),
        ALLOCATION(ParticipantLimits, read_condition_allocation),
        ALLOCATION(ParticipantLimits, query_condition_allocation),
        ALLOCATION(ParticipantLimits, outstanding_asynchronous_sample_allocation),
        ALLOCATION(ParticipantLimits, flow_controller_allocation),
        FIELD(ParticipantLimits, local_writer_hash_buckets, Long),
        FIELD(ParticipantLimits, local_reader_hash_buckets, Long),
        FIELD(ParticipantLimits, local_publisher_hash_buckets, Long),
        FIELD(ParticipantLimits, local_subscriber_hash_buckets, Long),
        FIELD(ParticipantLimits, local_topic_hash_buckets, Long),
        FIELD(ParticipantLimits, remote_writer_hash_buckets, Long),
        FIELD(ParticipantLimits, remote_reader_hash_buckets, Long),
        FIELD(ParticipantLimits, remote_participant_hash_buckets, Long),
        FIELD(ParticipantLimits, matching_writer_reader_pair_hash_buckets, Long),
        FIELD(ParticipantLimits, matching_reader_writer_pair_hash_buckets, Long),
        FIELD(ParticipantLimits, ignored_entity_hash_buckets, Long),
        FIELD(ParticipantLimits, content_filtered_topic_hash_buckets, Long),
        FIELD(ParticipantLimits, content_filter_hash_buckets, Long),
        FIELD(ParticipantLimits, flow_controller_hash_buckets, Long),
        FIELD(ParticipantLimits, max_gather_destinations, Long),
        FIELD(ParticipantLimits, participant_user_data_max_length, Long),
        FIELD(ParticipantLimits, inter_participant_data_max_length, Long),
        FIELD(ParticipantLimits, topic_data_max_length, Long),
        FIELD(ParticipantLimits, publisher_group_data_max_length, Long),
        FIELD(ParticipantLimits, subscriber_group_data_max_length, Long),
        FIELD(ParticipantLimits, writer_user_data_max_length, Long),
        FIELD(ParticipantLimits, reader_user_data_max_length, Long),
        FIELD(ParticipantLimits, max_partitions, Long),
        FIELD(ParticipantLimits, max_partition_cumulative_characters, Long),
        FIELD(ParticipantLimits, default_partition_matches_all, Bool),
        FIELD(ParticipantLimits, allow_no_partitions, Bool),
        FIELD(ParticipantLimits, type_code_max_serialized_length, Long),
        FIELD(ParticipantLimits, type_object_max_serialized_length, Long),
        FIELD(ParticipantLimits, serialized_type_object_dynamic_allocation_threshold, Long),
        FIELD(ParticipantLimits, type_object_max_deserialized_length, Long),
        FIELD(ParticipantLimits, deserialized_type_object_dynamic_allocation_threshold, Long),
        FIELD(ParticipantLimits, contentfilter_property_max_length, Long),
        FIELD(ParticipantLimits, channel_seq_max_length, Long),
        FIELD(ParticipantLimits, channel_filter_expression_max_length, Long),
        FIELD(ParticipantLimits, participant_property_list_max_length, Long),
        FIELD(ParticipantLimits, participant_property_string_max_length, Long),
        FIELD(ParticipantLimits, writer_property_list_max_length, Long),
        FIELD(ParticipantLimits, writer_property_string_max_length, Long),
        FIELD(ParticipantLimits, reader_property_list_max_length, Long),
        FIELD(ParticipantLimits, reader_property_string_max_length, Long),
        FIELD(ParticipantLimits, plugin_info_parameter_max_length, Long),
        FIELD(ParticipantLimits, max_endpoint_groups, Long),
        FIELD(ParticipantLimits, max_endpoint_group_cumulative_characters, Long),
        FIELD(ParticipantLimits, transport_info_list_max_length, Long),
        enumField("ignored_entity_replacement_kind", AT(ParticipantLimits, ignored_entity_replacement_kind),
                  IGNORED_REPLACEMENT_KINDS),
        ALLOCATION(ParticipantLimits, remote_topic_query_allocation),
        FIELD(ParticipantLimits, remote_topic_query_hash_buckets, Long),
        FIELD(ParticipantLimits, writer_data_tag_list_max_length, Long),
        FIELD(ParticipantLimits, writer_data_tag_string_max_length, Long),
        FIELD(ParticipantLimits, reader_data_tag_list_max_length, Long),
        FIELD(ParticipantLimits, reader_data_tag_string_max_length, Long),
        FIELD(ParticipantLimits, shmem_ref_transfer_mode_max_segments, ULong)};

using Wire = DDS_WireProtocolQosPolicy;
const Field WIRE_PROTOCOL_FIELDS[] = {
        FIELD(Wire, participant_id, Long),
        FIELD(Wire, rtps_host_id, ULong),
        FIELD(Wire, rtps_app_id, ULong),
        FIELD(Wire, rtps_instance_id, ULong),
        SUB_FIELD(Wire, rtps_well_known_ports, port_base, Long),
        SUB_FIELD(Wire, rtps_well_known_ports, domain_id_gain, Long),
        SUB_FIELD(Wire, rtps_well_known_ports, participant_id_gain, Long),
        SUB_FIELD(Wire, rtps_well_known_ports, builtin_multicast_port_offset, Long),
        SUB_FIELD(Wire, rtps_well_known_ports, builtin_unicast_port_offset, Long),
        SUB_FIELD(Wire, rtps_well_known_ports, user_multicast_port_offset, Long),
        SUB_FIELD(Wire, rtps_well_known_ports, user_unicast_port_offset, Long),
        maskField("rtps_reserved_port_mask", AT(Wire, rtps_reserved_port_mask), RESERVED_PORT_BITS),
        enumField("rtps_auto_id_kind", AT(Wire, rtps_auto_id_kind), AUTO_ID_KINDS),
        FIELD(Wire, compute_crc, Bool),
        FIELD(Wire, check_crc, Bool)};

const Field TRANSPORT_BUILTIN_FIELDS[] = {
        maskField("mask", AT(DDS_TransportBuiltinQosPolicy, mask), BUILTIN_TRANSPORT_BITS)};

using Discovery = DDS_DiscoveryQosPolicy;
const Field DISCOVERY_FIELDS[] = {Field{"enabled_transports", Ft::StringSeq, AT(Discovery, enabled_transports)},
                                  Field{"initial_peers", Ft::StringSeq, AT(Discovery, initial_peers)},
                                  Field{"multicast_receive_addresses", Ft::StringSeq,
                                        AT(Discovery, multicast_receive_addresses)},
                                  FIELD(Discovery, metatraffic_transport_priority, Long),
                                  FIELD(Discovery, accept_unknown_peers, Bool),
                                  FIELD(Discovery, enable_endpoint_discovery, Bool)};

const Field EVENT_FIELDS[] = {THREAD(DDS_EventQosPolicy, thread), FIELD(DDS_EventQosPolicy, initial_count, Long),
                              FIELD(DDS_EventQosPolicy, max_count, Long)};

using ReceiverPool = DDS_ReceiverPoolQosPolicy;
const Field RECEIVER_POOL_FIELDS[] = {THREAD(ReceiverPool, thread),
                                      FIELD(ReceiverPool, initial_receive_threads, Long),
                                      FIELD(ReceiverPool, max_receive_threads, Long),
                                      FIELD(ReceiverPool, buffer_size, Long),
                                      FIELD(ReceiverPool, buffer_alignment, Long),
                                      FIELD(ReceiverPool, is_timestamp_enabled, Bool)};

using Database = DDS_DatabaseQosPolicy;
const Field DATABASE_FIELDS[] = {THREAD(Database, thread),
                                 Field{"shutdown_timeout", Ft::Duration, AT(Database, shutdown_timeout)},
                                 Field{"cleanup_period", Ft::Duration, AT(Database, cleanup_period)},
                                 Field{"shutdown_cleanup_period", Ft::Duration, AT(Database, shutdown_cleanup_period)},
                                 FIELD(Database, initial_records, Long),
                                 FIELD(Database, max_skiplist_level, Long),
                                 // table_allocation_block_size is accepted and changes nothing.
                                 FIELD(Database, max_weak_references, Long),
                                 FIELD(Database, initial_weak_references, Long)};

const Field TYPE_SUPPORT_FIELDS[] = {
        enumField("cdr_padding_kind", AT(DDS_TypeSupportQosPolicy, cdr_padding_kind), CDR_PADDING_KINDS)};

using Logging = DDS_LoggingQosPolicy;
const Field LOGGING_FIELDS[] = {FIELD(Logging, output_file, String), FIELD(Logging, output_file_suffix, String),
                                FIELD(Logging, max_bytes_per_file, Long), FIELD(Logging, max_files, Long)};


// ---- Transport lists, data representation, multicast mapping ----------------------------------

template <typename Seq, typename T, bool (*EnsureLength)(Seq *, DDS_Long, DDS_Long), T *(*Reference)(Seq *, DDS_Long),
          DDS_Long (*Length)(Seq *), bool (*SetMaximum)(Seq *, DDS_Long)>
struct ListOps {
    static bool grow(void *list)
    {
        auto *seq = static_cast<Seq *>(list);
        const DDS_Long length = Length(seq);
        return EnsureLength(seq, length + 1, length + 1);
    }
    static void *last(void *list)
    {
        auto *seq = static_cast<Seq *>(list);
        return Reference(seq, Length(seq) - 1);
    }
    static bool empty(void *list) { return SetMaximum(static_cast<Seq *>(list), 0); }
};

bool unicastEnsure(DDS_TransportUnicastSettingsSeq *s, DDS_Long l, DDS_Long m)
{
    return DDS_TransportUnicastSettingsSeq_ensure_length(s, l, m) != 0;
}
bool unicastMaximum(DDS_TransportUnicastSettingsSeq *s, DDS_Long m)
{
    return DDS_TransportUnicastSettingsSeq_set_maximum(s, m) != 0;
}
bool multicastEnsure(DDS_TransportMulticastSettingsSeq *s, DDS_Long l, DDS_Long m)
{
    return DDS_TransportMulticastSettingsSeq_ensure_length(s, l, m) != 0;
}
bool multicastMaximum(DDS_TransportMulticastSettingsSeq *s, DDS_Long m)
{
    return DDS_TransportMulticastSettingsSeq_set_maximum(s, m) != 0;
}
bool channelEnsure(DDS_ChannelSettingsSeq *s, DDS_Long l, DDS_Long m)
{
    return DDS_ChannelSettingsSeq_ensure_length(s, l, m) != 0;
}
bool channelMaximum(DDS_ChannelSettingsSeq *s, DDS_Long m)
{
    return DDS_ChannelSettingsSeq_set_maximum(s, m) != 0;
}
bool encapsulationEnsure(DDS_TransportEncapsulationSettingsSeq *s, DDS_Long l, DDS_Long m)
{
    return DDS_TransportEncapsulationSettingsSeq_ensure_length(s, l, m) != 0;
}
bool encapsulationMaximum(DDS_TransportEncapsulationSettingsSeq *s, DDS_Long m)
{
    return DDS_TransportEncapsulationSettingsSeq_set_maximum(s, m) != 0;
}
bool mappingEnsure(DDS_TransportMulticastMappingSeq *s, DDS_Long l, DDS_Long m)
{
    return DDS_TransportMulticastMappingSeq_ensure_length(s, l, m) != 0;
}
bool mappingMaximum(DDS_TransportMulticastMappingSeq *s, DDS_Long m)
{
    return DDS_TransportMulticastMappingSeq_set_maximum(s, m) != 0;
}

using UnicastOps = ListOps<DDS_TransportUnicastSettingsSeq, DDS_TransportUnicastSettings_t, unicastEnsure,
                           DDS_TransportUnicastSettingsSeq_get_reference, DDS_TransportUnicastSettingsSeq_get_length,
                           unicastMaximum>;
using MulticastOps = ListOps<DDS_TransportMulticastSettingsSeq, DDS_TransportMulticastSettings_t, multicastEnsure,
                             DDS_TransportMulticastSettingsSeq_get_reference,
                             DDS_TransportMulticastSettingsSeq_get_length, multicastMaximum>;
using ChannelOps = ListOps<DDS_ChannelSettingsSeq, DDS_ChannelSettings_t, channelEnsure,
                           DDS_ChannelSettingsSeq_get_reference, DDS_ChannelSettingsSeq_get_length, channelMaximum>;
using EncapsulationOps =
        ListOps<DDS_TransportEncapsulationSettingsSeq, DDS_TransportEncapsulationSettings_t, encapsulationEnsure,
                DDS_TransportEncapsulationSettingsSeq_get_reference, DDS_TransportEncapsulationSettingsSeq_get_length,
                encapsulationMaximum>;
using MappingOps = ListOps<DDS_TransportMulticastMappingSeq, DDS_TransportMulticastMapping_t, mappingEnsure,
                           DDS_TransportMulticastMappingSeq_get_reference, DDS_TransportMulticastMappingSeq_get_length,
                           mappingMaximum>;

#define RECORD_LIST(NAME, OPS, FIELDS, KIND, SEQ)                                                        \
    const ddsxml::RecordList NAME = {FIELDS, sizeof(FIELDS) / sizeof(FIELDS[0]), OPS::grow, OPS::last, OPS::empty, \
                                     KIND, sizeof(SEQ)}

using UnicastSettings = DDS_TransportUnicastSettings_t;
const Field UNICAST_SETTINGS_FIELDS[] = {Field{"transports", Ft::StringSeq, AT(UnicastSettings, transports)},
                                         FIELD(UnicastSettings, receive_port, Long)};
RECORD_LIST(UNICAST_SETTINGS, UnicastOps, UNICAST_SETTINGS_FIELDS, DDS_XML_QOS_COPY_TRANSPORT_UNICAST_SETTINGS_SEQ,
            DDS_TransportUnicastSettingsSeq);
const Field UNICAST_FIELDS[] = {
        Field{"value", Ft::RecordList, AT(DDS_TransportUnicastQosPolicy, value), &UNICAST_SETTINGS}};

using MulticastSettings = DDS_TransportMulticastSettings_t;
const Field MULTICAST_SETTINGS_FIELDS[] = {Field{"transports", Ft::StringSeq, AT(MulticastSettings, transports)},
                                           FIELD(MulticastSettings, receive_address, String),
                                           FIELD(MulticastSettings, receive_port, Long)};
RECORD_LIST(MULTICAST_SETTINGS, MulticastOps, MULTICAST_SETTINGS_FIELDS,
            DDS_XML_QOS_COPY_TRANSPORT_MULTICAST_SETTINGS_SEQ, DDS_TransportMulticastSettingsSeq);
const EnumWord MULTICAST_KINDS[] = {{"AUTOMATIC_TRANSPORT_MULTICAST_QOS", DDS_AUTOMATIC_TRANSPORT_MULTICAST_QOS},
                                    {"UNICAST_ONLY_TRANSPORT_MULTICAST_QOS", DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS}};
const Field MULTICAST_FIELDS[] = {
        Field{"value", Ft::RecordList, AT(DDS_TransportMulticastQosPolicy, value), &MULTICAST_SETTINGS},
        enumField("kind", AT(DDS_TransportMulticastQosPolicy, kind), MULTICAST_KINDS)};

using Channel = DDS_ChannelSettings_t;
const Field CHANNEL_FIELDS[] = {Field{"multicast_settings", Ft::RecordList, AT(Channel, multicast_settings),
                                      &MULTICAST_SETTINGS},
                                FIELD(Channel, filter_expression, String),
                                Field{"priority", Ft::Long, AT(Channel, priority), PRIORITY_WORDS, PRIORITY_WORD_COUNT}};
RECORD_LIST(CHANNELS, ChannelOps, CHANNEL_FIELDS, DDS_XML_QOS_COPY_CHANNEL_SETTINGS_SEQ, DDS_ChannelSettingsSeq);
const Field MULTI_CHANNEL_FIELDS[] = {
        Field{"channels", Ft::RecordList, AT(DDS_MultiChannelQosPolicy, channels), &CHANNELS},
        Field{"filter_name", Ft::String, AT(DDS_MultiChannelQosPolicy, filter_name), FILTER_NAMES, FILTER_NAME_COUNT}};

const EnumWord ENCAPSULATION_IDS[] = {{"DDS_ENCAPSULATION_ID_CDR_BE", 0},
                                      {"ENCAPSULATION_ID_CDR_BE", 0},
                                      {"DDS_ENCAPSULATION_ID_CDR_LE", 1},
                                      {"ENCAPSULATION_ID_CDR_LE", 1},
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
                                      {"DDS_ENCAPSULATION_ID_CDR_NATIVE", 0},
                                      {"ENCAPSULATION_ID_CDR_NATIVE", 0},
#else
                                      {"DDS_ENCAPSULATION_ID_CDR_NATIVE", 1},
                                      {"ENCAPSULATION_ID_CDR_NATIVE", 1},
#endif
                                      {"METP_ENCAPSULATION_ID_SHMEM_BE", 128},
                                      {"METP_ENCAPSULATION_ID_SHMEM_LE", 129},
                                      {"METP_ENCAPSULATION_ID_SHMEM", 130},
                                      {"METP_ENCAPSULATION_ID_IB_RDMA_READ_BE", 131},
                                      {"METP_ENCAPSULATION_ID_IB_RDMA_READ_LE", 132},
                                      {"METP_ENCAPSULATION_ID_IB_RDMA_READ", 133}};
using EncapsulationSettings = DDS_TransportEncapsulationSettings_t;
const Field ENCAPSULATION_SETTINGS_FIELDS[] = {
        Field{"transports", Ft::StringSeq, AT(EncapsulationSettings, transports)},
        Field{"encapsulations", Ft::UShortSeq, AT(EncapsulationSettings, encapsulations), ENCAPSULATION_IDS,
              static_cast<int>(sizeof(ENCAPSULATION_IDS) / sizeof(ENCAPSULATION_IDS[0]))}};
RECORD_LIST(ENCAPSULATION_SETTINGS, EncapsulationOps, ENCAPSULATION_SETTINGS_FIELDS,
            DDS_XML_QOS_COPY_TRANSPORT_ENCAPSULATION_SETTINGS_SEQ, DDS_TransportEncapsulationSettingsSeq);
const Field ENCAPSULATION_FIELDS[] = {
        Field{"value", Ft::RecordList, AT(DDS_TransportEncapsulationQosPolicy, value), &ENCAPSULATION_SETTINGS}};

const DDS_XMLHelperMaskEntry COMPRESSION_BITS[] = {
        {0x1, 3, {"DDS_COMPRESSION_ID_ZLIB", "COMPRESSION_ID_ZLIB", "ZLIB"}, DDS_BOOLEAN_FALSE},
        {0x2, 3, {"DDS_COMPRESSION_ID_BZIP2", "COMPRESSION_ID_BZIP2", "BZIP2"}, DDS_BOOLEAN_FALSE},
        {0x4, 3, {"DDS_COMPRESSION_ID_LZ4", "COMPRESSION_ID_LZ4", "LZ4"}, DDS_BOOLEAN_FALSE},
        {0x7, 3, {"DDS_COMPRESSION_ID_MASK_ALL", "COMPRESSION_ID_MASK_ALL", "MASK_ALL"}, DDS_BOOLEAN_FALSE},
        {0x0, 3, {"DDS_COMPRESSION_ID_MASK_NONE", "COMPRESSION_ID_MASK_NONE", "MASK_NONE"}, DDS_BOOLEAN_FALSE}};
using Representation = DDS_DataRepresentationQosPolicy;
const Field REPRESENTATION_FIELDS[] = {
        Field{"value", Ft::ShortSeq, AT(Representation, value), nullptr, 0, true},
        maskField("compression_settings/compression_ids", AT(Representation, compression_settings.compression_ids),
                  COMPRESSION_BITS),
        SUB_FIELD(Representation, compression_settings, writer_compression_level, ULong),
        SUB_FIELD(Representation, compression_settings, writer_compression_threshold, Long)};

using Mapping = DDS_TransportMulticastMapping_t;
const Field MAPPING_FIELDS[] = {FIELD(Mapping, addresses, String), FIELD(Mapping, topic_expression, String),
                                SUB_FIELD(Mapping, mapping_function, dll, String),
                                SUB_FIELD(Mapping, mapping_function, function_name, String)};
RECORD_LIST(MAPPINGS, MappingOps, MAPPING_FIELDS, DDS_XML_QOS_COPY_TRANSPORT_MULTICAST_MAPPING_SEQ,
            DDS_TransportMulticastMappingSeq);
const Field MULTICAST_MAPPING_FIELDS[] = {
        Field{"value", Ft::RecordList, AT(DDS_TransportMulticastMappingQosPolicy, value), &MAPPINGS}};


bool groupEnsure(DDS_EndpointGroupSeq *s, DDS_Long l, DDS_Long m)
{
    return DDS_EndpointGroupSeq_ensure_length(s, l, m) != 0;
}
bool groupMaximum(DDS_EndpointGroupSeq *s, DDS_Long m)
{
    return DDS_EndpointGroupSeq_set_maximum(s, m) != 0;
}
using GroupOps = ListOps<DDS_EndpointGroupSeq, DDS_EndpointGroup_t, groupEnsure, DDS_EndpointGroupSeq_get_reference,
                         DDS_EndpointGroupSeq_get_length, groupMaximum>;
const Field ENDPOINT_GROUP_FIELDS[] = {FIELD(DDS_EndpointGroup_t, role_name, String),
                                       FIELD(DDS_EndpointGroup_t, quorum_count, Long)};
RECORD_LIST(ENDPOINT_GROUPS, GroupOps, ENDPOINT_GROUP_FIELDS, DDS_XML_QOS_COPY_ENDPOINT_GROUP_SEQ,
            DDS_EndpointGroupSeq);

using Availability = DDS_AvailabilityQosPolicy;
const Field AVAILABILITY_FIELDS[] = {
        FIELD(Availability, enable_required_subscriptions, Bool),
        Field{"max_data_availability_waiting_time", Ft::Duration, AT(Availability, max_data_availability_waiting_time)},
        Field{"max_endpoint_availability_waiting_time", Ft::Duration,
              AT(Availability, max_endpoint_availability_waiting_time)},
        Field{"required_matched_endpoint_groups", Ft::RecordList, AT(Availability, required_matched_endpoint_groups),
              &ENDPOINT_GROUPS, 0, true}};

// ---- Discovery configuration ------------------------------------------------------------------

#define SUB_THREAD(P, outer, member)                                                                     \
    Field{#outer "/" #member "/mask", Ft::ThreadMask, AT(P, outer.member.mask)},                         \
            Field{#outer "/" #member "/priority", Ft::Long, AT(P, outer.member.priority)},               \
            Field{#outer "/" #member "/stack_size", Ft::Long, AT(P, outer.member.stack_size)},           \
            Field{#outer "/" #member "/cpu_list", Ft::LongSeq, AT(P, outer.member.cpu_list)},            \
            enumField(#outer "/" #member "/cpu_rotation", AT(P, outer.member.cpu_rotation), CPU_ROTATION_KINDS)
#define SUB_PUBLISH_MODE(P, outer)                                                                       \
    enumField(#outer "/kind", AT(P, outer.kind), PUBLISH_MODE_KINDS),                                    \
            Field{#outer "/flow_controller_name", Ft::String, AT(P, outer.flow_controller_name),         \
                  FLOW_CONTROLLER_NAMES, FLOW_CONTROLLER_NAME_COUNT},                                    \
            Field{#outer "/priority", Ft::Long, AT(P, outer.priority), PRIORITY_WORDS, PRIORITY_WORD_COUNT}
#define SUB_WRITER_LIFECYCLE(P, outer)                                                                   \
    SUB_FIELD(P, outer, autodispose_unregistered_instances, Bool),                                       \
            SUB_FIELD(P, outer, autopurge_unregistered_instances_delay, Duration),                       \
            SUB_FIELD(P, outer, autopurge_disposed_instances_delay, Duration)
#define SUB_BUILTIN_READER_LIMITS(P, outer)                                                              \
    SUB_FIELD(P, outer, initial_samples, Long), SUB_FIELD(P, outer, max_samples, Long),                  \
            SUB_FIELD(P, outer, initial_infos, Long), SUB_FIELD(P, outer, max_infos, Long),              \
            SUB_FIELD(P, outer, initial_outstanding_reads, Long),                                        \
            SUB_FIELD(P, outer, max_outstanding_reads, Long), SUB_FIELD(P, outer, max_samples_per_read, Long), \
            SUB_FIELD(P, outer, disable_fragmentation_support, Bool),                                    \
            SUB_FIELD(P, outer, max_fragmented_samples, Long),                                           \
            SUB_FIELD(P, outer, initial_fragmented_samples, Long),                                       \
            SUB_FIELD(P, outer, max_fragmented_samples_per_remote_writer, Long),                         \
            SUB_FIELD(P, outer, max_fragments_per_sample, Long),                                         \
            SUB_FIELD(P, outer, dynamically_allocate_fragmented_samples, Bool)
#define SUB_ASYNCHRONOUS_PUBLISHER(P, outer)                                                             \
    SUB_FIELD(P, outer, disable_asynchronous_write, Bool), SUB_THREAD(P, outer, thread),                 \
            SUB_FIELD(P, outer, disable_asynchronous_batch, Bool),                                       \
            SUB_THREAD(P, outer, asynchronous_batch_thread),                                             \
            enumField(#outer "/asynchronous_batch_blocking_kind", AT(P, outer.asynchronous_batch_blocking_kind), \
                      BATCH_BLOCKING_KINDS),                                                             \
            SUB_FIELD(P, outer, disable_topic_query_publication, Bool),                                  \
            SUB_THREAD(P, outer, topic_query_publication_thread)

const EnumWord PURGE_KINDS[] = {
        {"LIVELINESS_BASED_REMOTE_PARTICIPANT_PURGE", DDS_LIVELINESS_BASED_REMOTE_PARTICIPANT_PURGE},
        {"NO_REMOTE_PARTICIPANT_PURGE", DDS_NO_REMOTE_PARTICIPANT_PURGE}};
// One table for the discovery plug-ins and the builtin channels: each accepts every name.
const DDS_XMLHelperMaskEntry DISCOVERY_BITS[] = {
        {0x3, 3, {"DDS_DISCOVERYCONFIG_BUILTIN_SDP", "DISCOVERYCONFIG_BUILTIN_SDP", "SDP"}, DDS_BOOLEAN_FALSE},
        {0x4, 3, {"DDS_DISCOVERYCONFIG_BUILTIN_EDS", "DISCOVERYCONFIG_BUILTIN_EDS", "EDS"}, DDS_BOOLEAN_FALSE},
        {0x1, 3, {"DDS_DISCOVERYCONFIG_BUILTIN_SPDP", "DISCOVERYCONFIG_BUILTIN_SPDP", "SPDP"}, DDS_BOOLEAN_FALSE},
        {0x2, 3, {"DDS_DISCOVERYCONFIG_BUILTIN_SEDP", "DISCOVERYCONFIG_BUILTIN_SEDP", "SEDP"}, DDS_BOOLEAN_FALSE},
        {0x0, 3,
         {"DDS_DISCOVERYCONFIG_BUILTIN_PLUGIN_MASK_NONE", "DISCOVERYCONFIG_BUILTIN_PLUGIN_MASK_NONE", "MASK_NONE"},
         DDS_BOOLEAN_FALSE},
        {0x3, 3,
         {"DDS_DISCOVERYCONFIG_BUILTIN_PLUGIN_MASK_DEFAULT", "DISCOVERYCONFIG_BUILTIN_PLUGIN_MASK_DEFAULT",
          "MASK_DEFAULT"},
         DDS_BOOLEAN_FALSE},
        {0x3, 3,
         {"DDS_DISCOVERYCONFIG_SERVICE_REQUEST_CHANNEL", "DISCOVERYCONFIG_SERVICE_REQUEST_CHANNEL",
          "SERVICE_REQUEST_CHANNEL"},
         DDS_BOOLEAN_FALSE},
        {0xFFFFFFFFu, 3,
         {"DDS_DISCOVERYCONFIG_BUILTIN_CHANNEL_MASK_ALL", "DISCOVERYCONFIG_ENABLED_BUILTIN_CHANNEL_MASK_ALL",
          "MASK_ALL"},
         DDS_BOOLEAN_FALSE},
        {0x0, 3,
         {"DDS_DISCOVERYCONFIG_BUILTIN_CHANNEL_MASK_NONE", "DISCOVERYCONFIG_ENABLED_BUILTIN_CHANNEL_MASK_NONE",
          "MASK_NONE"},
         DDS_BOOLEAN_FALSE},
        {0x3, 3,
         {"DDS_DISCOVERYCONFIG_BUILTIN_CHANNEL_MASK_DEFAULT", "DISCOVERYCONFIG_ENABLED_BUILTIN_CHANNEL_MASK_DEFAULT",
          "MASK_DEFAULT"},
         DDS_BOOLEAN_FALSE},
        {0x8, 1, {"DPSE", nullptr, nullptr}, DDS_BOOLEAN_FALSE},
        {0x10, 3, {"DDS_DISCOVERYCONFIG_BUILTIN_SPDP2", "DISCOVERYCONFIG_BUILTIN_SPDP2", "SPDP2"}, DDS_BOOLEAN_FALSE},
        {0x12, 3, {"DDS_DISCOVERYCONFIG_BUILTIN_SDP2", "DISCOVERYCONFIG_BUILTIN_SDP2", "SDP2"}, DDS_BOOLEAN_FALSE},
        // The channel constants without their DDS_ prefix, as every constant is accepted.
        {0xFFFFFFFFu, 1, {"DISCOVERYCONFIG_BUILTIN_CHANNEL_MASK_ALL", nullptr, nullptr}, DDS_BOOLEAN_FALSE},
        {0x0, 1, {"DISCOVERYCONFIG_BUILTIN_CHANNEL_MASK_NONE", nullptr, nullptr}, DDS_BOOLEAN_FALSE},
        {0x3, 1, {"DISCOVERYCONFIG_BUILTIN_CHANNEL_MASK_DEFAULT", nullptr, nullptr}, DDS_BOOLEAN_FALSE}};

using DiscoveryConfig = DDS_DiscoveryConfigQosPolicy;
const Field DISCOVERY_CONFIG_FIELDS[] = {
        Field{"participant_liveliness_lease_duration", Ft::Duration,
              AT(DiscoveryConfig, participant_liveliness_lease_duration)},
        Field{"participant_liveliness_assert_period", Ft::Duration,
              AT(DiscoveryConfig, participant_liveliness_assert_period)},
        Field{"participant_announcement_period", Ft::Duration, AT(DiscoveryConfig, participant_announcement_period)},
        enumField("remote_participant_purge_kind", AT(DiscoveryConfig, remote_participant_purge_kind), PURGE_KINDS),
        Field{"max_liveliness_loss_detection_period", Ft::Duration,
              AT(DiscoveryConfig, max_liveliness_loss_detection_period)},
        FIELD(DiscoveryConfig, initial_participant_announcements, Long),
        FIELD(DiscoveryConfig, new_remote_participant_announcements, Long),
        Field{"min_initial_participant_announcement_period", Ft::Duration,
              AT(DiscoveryConfig, min_initial_participant_announcement_period)},
        Field{"max_initial_participant_announcement_period", Ft::Duration,
              AT(DiscoveryConfig, max_initial_participant_announcement_period)},
        SUB_BUILTIN_READER_LIMITS(DiscoveryConfig, participant_reader_resource_limits),
        RELIABLE_READER(DiscoveryConfig, publication_reader),
        SUB_BUILTIN_READER_LIMITS(DiscoveryConfig, publication_reader_resource_limits),
        RELIABLE_READER(DiscoveryConfig, subscription_reader),
        SUB_BUILTIN_READER_LIMITS(DiscoveryConfig, subscription_reader_resource_limits),
        RELIABLE_WRITER(DiscoveryConfig, publication_writer),
        SUB_WRITER_LIFECYCLE(DiscoveryConfig, publication_writer_data_lifecycle),
        RELIABLE_WRITER(DiscoveryConfig, subscription_writer),
        SUB_WRITER_LIFECYCLE(DiscoveryConfig, subscription_writer_data_lifecycle),
        maskField("builtin_discovery_plugins", AT(DiscoveryConfig, builtin_discovery_plugins), DISCOVERY_BITS),
        maskField("enabled_builtin_channels", AT(DiscoveryConfig, enabled_builtin_channels), DISCOVERY_BITS),
        enumField("participant_message_reader_reliability_kind",
                  AT(DiscoveryConfig, participant_message_reader_reliability_kind), RELIABILITY_KINDS),
        RELIABLE_READER(DiscoveryConfig, participant_message_reader),
        RELIABLE_WRITER(DiscoveryConfig, participant_message_writer),
        SUB_PUBLISH_MODE(DiscoveryConfig, publication_writer_publish_mode),
        SUB_PUBLISH_MODE(DiscoveryConfig, subscription_writer_publish_mode),
        SUB_ASYNCHRONOUS_PUBLISHER(DiscoveryConfig, asynchronous_publisher),
        Field{"default_domain_announcement_period", Ft::Duration,
              AT(DiscoveryConfig, default_domain_announcement_period)},
        FIELD(DiscoveryConfig, ignore_default_domain_announcements, Bool),
        RELIABLE_WRITER(DiscoveryConfig, service_request_writer),
        SUB_WRITER_LIFECYCLE(DiscoveryConfig, service_request_writer_data_lifecycle),
        SUB_PUBLISH_MODE(DiscoveryConfig, service_request_writer_publish_mode),
        RELIABLE_READER(DiscoveryConfig, service_request_reader),
        Field{"locator_reachability_assert_period", Ft::Duration,
              AT(DiscoveryConfig, locator_reachability_assert_period)},
        Field{"locator_reachability_lease_duration", Ft::Duration,
              AT(DiscoveryConfig, locator_reachability_lease_duration)},
        Field{"locator_reachability_change_detection_period", Ft::Duration,
              AT(DiscoveryConfig, locator_reachability_change_detection_period)},
        RELIABLE_WRITER(DiscoveryConfig, secure_volatile_writer),
        SUB_PUBLISH_MODE(DiscoveryConfig, secure_volatile_writer_publish_mode),
        RELIABLE_READER(DiscoveryConfig, secure_volatile_reader),
        FIELD(DiscoveryConfig, endpoint_type_object_lb_serialization_threshold, Long),
        Field{"dns_tracker_polling_period", Ft::Duration, AT(DiscoveryConfig, dns_tracker_polling_period)},
        SUB_PUBLISH_MODE(DiscoveryConfig, participant_configuration_writer_publish_mode),
        RELIABLE_WRITER(DiscoveryConfig, participant_configuration_writer),
        SUB_WRITER_LIFECYCLE(DiscoveryConfig, participant_configuration_writer_data_lifecycle),
        RELIABLE_READER(DiscoveryConfig, participant_configuration_reader),
        SUB_BUILTIN_READER_LIMITS(DiscoveryConfig, participant_configuration_reader_resource_limits),
        RELIABLE_WRITER(DiscoveryConfig, participant_state_writer),
        RELIABLE_READER(DiscoveryConfig, participant_proxy_reader)};


// ---- Monitoring ---------------------------------------------------------------------------------

bool selectionEnsure(DDS_MonitoringMetricSelectionSeq *s, DDS_Long l, DDS_Long m)
{
    return DDS_MonitoringMetricSelectionSeq_ensure_length(s, l, m) != 0;
}
bool selectionMaximum(DDS_MonitoringMetricSelectionSeq *s, DDS_Long m)
{
    return DDS_MonitoringMetricSelectionSeq_set_maximum(s, m) != 0;
}
using SelectionOps = ListOps<DDS_MonitoringMetricSelectionSeq, DDS_MonitoringMetricSelection, selectionEnsure,
                             DDS_MonitoringMetricSelectionSeq_get_reference,
                             DDS_MonitoringMetricSelectionSeq_get_length, selectionMaximum>;
using Selection = DDS_MonitoringMetricSelection;
const Field SELECTION_FIELDS[] = {
        FIELD(Selection, resource_selection, String),
        Field{"enabled_metrics_selection", Ft::StringSeq, AT(Selection, enabled_metrics_selection)},
        Field{"disabled_metrics_selection", Ft::StringSeq, AT(Selection, disabled_metrics_selection)}};
RECORD_LIST(SELECTIONS, SelectionOps, SELECTION_FIELDS, DDS_XML_QOS_COPY_METRIC_SELECTION_SEQ,
            DDS_MonitoringMetricSelectionSeq);

const EnumWord SYSLOG_LEVELS[] = {{"SILENT", 0},  {"EMERGENCY", 1}, {"ALERT", 3},   {"CRITICAL", 7},
                                  {"ERROR", 15},  {"WARNING", 31},  {"NOTICE", 63}, {"INFORMATIONAL", 127},
                                  {"DEBUG", 255}};

#define MONITORING_THREAD(outer)                                                                         \
    Field{"distribution_settings/" #outer "/thread/mask", Ft::ThreadMask,                                \
          AT(Monitoring, distribution_settings.outer.thread.mask)},                                      \
            Field{"distribution_settings/" #outer "/thread/priority", Ft::Long,                          \
                  AT(Monitoring, distribution_settings.outer.thread.priority)},                          \
            Field{"distribution_settings/" #outer "/thread/stack_size", Ft::Long,                        \
                  AT(Monitoring, distribution_settings.outer.thread.stack_size)},                        \
            Field{"distribution_settings/" #outer "/thread/cpu_list", Ft::LongSeq,                       \
                  AT(Monitoring, distribution_settings.outer.thread.cpu_list)},                          \
            enumField("distribution_settings/" #outer "/thread/cpu_rotation",                            \
                      AT(Monitoring, distribution_settings.outer.thread.cpu_rotation), CPU_ROTATION_KINDS)
#define DISTRIBUTION(outer, member, type)                                                                \
    Field{"distribution_settings/" #outer "/" #member, Ft::type, AT(Monitoring, distribution_settings.outer.member)}

using Monitoring = DDS_MonitoringQosPolicy;
const Field MONITORING_FIELDS[] = {
        FIELD(Monitoring, enable, Bool),
        FIELD(Monitoring, application_name, String),
        DISTRIBUTION(dedicated_participant, enable, Bool),
        DISTRIBUTION(dedicated_participant, domain_id, Long),
        DISTRIBUTION(dedicated_participant, participant_qos_profile_name, String),
        Field{"distribution_settings/dedicated_participant/collector_initial_peers", Ft::StringSeq,
              AT(Monitoring, distribution_settings.dedicated_participant.collector_initial_peers), nullptr, 0, true},
        SUB_FIELD(Monitoring, distribution_settings, publisher_qos_profile_name, String),
        DISTRIBUTION(event_settings, concurrency_level, ULong),
        DISTRIBUTION(event_settings, datawriter_qos_profile_name, String),
        MONITORING_THREAD(event_settings),
        DISTRIBUTION(event_settings, publication_period, Duration),
        DISTRIBUTION(periodic_settings, datawriter_qos_profile_name, String),
        MONITORING_THREAD(periodic_settings),
        DISTRIBUTION(periodic_settings, polling_period, Duration),
        DISTRIBUTION(logging_settings, concurrency_level, ULong),
        DISTRIBUTION(logging_settings, max_historical_logs, ULong),
        DISTRIBUTION(logging_settings, datawriter_qos_profile_name, String),
        MONITORING_THREAD(logging_settings),
        DISTRIBUTION(logging_settings, publication_period, Duration),
        Field{"telemetry_data/metrics", Ft::RecordList, AT(Monitoring, telemetry_data.metrics), &SELECTIONS},
        enumField("telemetry_data/logs/middleware_forwarding_level",
                  AT(Monitoring, telemetry_data.logs.middleware_forwarding_level), SYSLOG_LEVELS),
        enumField("telemetry_data/logs/security_event_forwarding_level",
                  AT(Monitoring, telemetry_data.logs.security_event_forwarding_level), SYSLOG_LEVELS),
        enumField("telemetry_data/logs/service_forwarding_level",
                  AT(Monitoring, telemetry_data.logs.service_forwarding_level), SYSLOG_LEVELS),
        enumField("telemetry_data/logs/user_forwarding_level",
                  AT(Monitoring, telemetry_data.logs.user_forwarding_level), SYSLOG_LEVELS)};

// ---- Records that several policies hold --------------------------------------------------------
// Each table is made by the same member list as the policies that hold the record, with the
// record as the one member "record" of a wrapper at offset 0: paths begin with "record/" and the
// offsets are the members' places within the record.

struct ReliableWriterRecord {
    DDS_RtpsReliableWriterProtocol_t record;
};
const Field RELIABLE_WRITER_RECORD_FIELDS[] = {RELIABLE_WRITER(ReliableWriterRecord, record)};

struct ReliableReaderRecord {
    DDS_RtpsReliableReaderProtocol_t record;
};
const Field RELIABLE_READER_RECORD_FIELDS[] = {RELIABLE_READER(ReliableReaderRecord, record)};

struct WriterLifecycleRecord {
    DDS_WriterDataLifecycleQosPolicy record;
};
const Field WRITER_LIFECYCLE_RECORD_FIELDS[] = {SUB_WRITER_LIFECYCLE(WriterLifecycleRecord, record)};

struct AllocationRecord {
    DDS_AllocationSettings_t record;
};
const Field ALLOCATION_RECORD_FIELDS[] = {ALLOCATION(AllocationRecord, record)};

struct ShmemRefRecord {
    DDS_DataWriterShmemRefTransferModeSettings record;
};
const Field SHMEM_REF_RECORD_FIELDS[] = {SUB_FIELD(ShmemRefRecord, record, enable_data_consistency_check, Bool)};

struct ThreadRecord {
    DDS_ThreadSettings_t record;
};
const Field THREAD_RECORD_FIELDS[] = {THREAD(ThreadRecord, record), SUB_FIELD(ThreadRecord, record, num_uses, Long)};

// ---- Interpreter --------------------------------------------------------------------------------

bool isTag(const char *tag, const char *name)
{
    return ZIZOString_iCompare(tag, name) == 0;
}

const char *orEmpty(const char *text)
{
    return text != nullptr ? text : "";
}

DDS_UnsignedShort at(std::size_t offset)
{
    return static_cast<DDS_UnsignedShort>(offset);
}

void record(DDS_XMLQos *self, std::size_t offset, std::size_t width, DDS_XMLQosCopyKind kind)
{
    DDS_XMLQos_createModificationEntry(self, at(offset), at(width), static_cast<DDS_Octet>(kind));
}

// Runs a converter with the context's error flag cleared, so that its own failure is seen; the
// flag is restored when it succeeds.
template <typename Convert>
bool converts(DDS_XMLContext *context, Convert convert)
{
    const int32_t before = context->error;
    context->error = 0;
    convert();
    if (context->error) {
        return false;
    }
    context->error = before;
    return true;
}

void internalFailure(DDS_XMLContext *context, const char *what);

// An enumeration constant, with or without its DDS_ prefix; anything else is an illegal value (a
// multicast kind: "kind not valid").
bool storeEnum(DDS_XMLQos *self, unsigned char *policy, const Field &field, const char *tag, const char *text,
               DDS_XMLContext *context, bool top)
{
    const char *word = orEmpty(text);
    if (field.table == static_cast<const void *>(SYSLOG_LEVELS)) {
        /* Log forwarding levels are syslog verbosity names only (any letter case): the refusal
         * says so as the logger's reader of these names does, then names the element. */
        for (const EnumWord &level : SYSLOG_LEVELS) {
            if (ZIZOString_iCompare(word, level.name) == 0) {
                std::memcpy(policy + field.offset, &level.value, sizeof(DDS_Long));
                if (top) {
                    record(self, field.offset, sizeof(DDS_Long), DDS_XML_QOS_COPY_FIELD);
                }
                return true;
            }
        }
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_XML, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                 "Unknown syslog verbosity: %s\n", word);
        const std::string what = std::string("invalid ") + orEmpty(tag) + " string";
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOXXML_LOG_PARSER_INTERNAL_FAILURE_ds,
                         DDS_XMLContext_get_current_line_number(context), what.c_str());
        context->error = 1;
        return false;
    }
    if (ZIZOString_inCompare(word, "DDS_", 4) == 0) {
        word += 4;
    }
    const auto *words = static_cast<const EnumWord *>(field.table);
    for (int i = 0; i < field.count; ++i) {
        if (ZIZOString_iCompare(word, words[i].name) == 0) {
            std::memcpy(policy + field.offset, &words[i].value, sizeof(DDS_Long));
            if (top) {
                record(self, field.offset, sizeof(DDS_Long), DDS_XML_QOS_COPY_FIELD);
            }
            return true;
        }
    }
    if (field.table == static_cast<const void *>(MULTICAST_KINDS)) {
        internalFailure(context, "kind not valid");
        return false;
    }
    DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOXXML_LOG_PARSER_ILLEGAL_VALUE_ds,
                     DDS_XMLContext_get_current_line_number(context), tag);
    context->error = 1;
    return false;
}

void parseFailureAt(DDS_XMLContext *context, const char *text)
{
    DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOXXML_LOG_PARSER_PARSE_FAILURE_ds,
                     DDS_XMLContext_get_current_line_number(context), text);
    context->error = 1;
}

void internalFailure(DDS_XMLContext *context, const char *what)
{
    DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOXXML_LOG_PARSER_INTERNAL_FAILURE_ds,
                     DDS_XMLContext_get_current_line_number(context), what);
    context->error = 1;
}

// The first item of a list replaces what the list inherited.
template <typename Seq, typename SetMaximum>
bool startList(DDS_XMLQos *self, Seq *seq, SetMaximum setMaximum, DDS_XMLContext *context)
{
    if (!self->sequence_started) {
        if (!setMaximum(seq, 0)) {
            internalFailure(context, "failed to set sequence maximum");
            return false;
        }
        self->sequence_started = 1;
    }
    return true;
}

// An item of a list. A list inside a record that was just appended is empty already (fresh).
void storeListItem(DDS_XMLQos *self, unsigned char *policy, const Field &field, const char *text,
                   DDS_XMLContext *context, bool fresh)
{
    if (field.type == Ft::StringSeq) {
        auto *seq = reinterpret_cast<DDS_StringSeq *>(policy + field.offset);
        if (!fresh && !startList(self, seq, DDS_StringSeq_set_maximum, context)) {
            return;
        }
        if (!DDS_StringSeq_addElement(seq, orEmpty(text))) {
            internalFailure(context, "failed to ensure sequence length");
        }
        return;
    }
    if (field.type == Ft::ShortSeq) {
        auto *seq = reinterpret_cast<DDS_DataRepresentationIdSeq *>(policy + field.offset);
        DDS_Short value = 0;
        if (!converts(context, [&] { DDS_XMLHelper_strToShort(&value, orEmpty(text), context); })) {
            return;
        }
        if (!fresh && !startList(self, seq, DDS_DataRepresentationIdSeq_set_maximum, context)) {
            return;
        }
        const DDS_Long length = DDS_DataRepresentationIdSeq_get_length(seq);
        if (!DDS_DataRepresentationIdSeq_ensure_length(seq, length + 1, length + 1)) {
            internalFailure(context, "failed to ensure sequence length");
            return;
        }
        *DDS_DataRepresentationIdSeq_get_reference(seq, length) = value;
        return;
    }
    if (field.type == Ft::UShortSeq) {
        auto *seq = reinterpret_cast<DDS_EncapsulationIdSeq *>(policy + field.offset);
        DDS_UnsignedLong value = 0;
        bool named = false;
        const auto *words = static_cast<const EnumWord *>(field.table);
        for (int i = 0; i < field.count && !named; ++i) {
            if (ZIZOString_iCompare(orEmpty(text), words[i].name) == 0) {
                value = static_cast<DDS_UnsignedLong>(words[i].value);
                named = true;
            }
        }
        if (!named) {
            const bool read = converts(context, [&] { DDS_XMLHelper_str_to_unsigned_int(&value, orEmpty(text), context); });
            if (!read || value > 0xffff) {
                DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOXXML_LOG_PARSER_PARSE_FAILURE_ds,
                                 DDS_XMLContext_get_current_line_number(context), "unsigned short expected");
                context->error = 1;
                return;
            }
        }
        if (!fresh && !startList(self, seq, DDS_EncapsulationIdSeq_set_maximum, context)) {
            return;
        }
        const DDS_Long length = DDS_EncapsulationIdSeq_get_length(seq);
        if (!DDS_EncapsulationIdSeq_ensure_length(seq, length + 1, length + 1)) {
            internalFailure(context, "failed to ensure sequence length");
            return;
        }
        *DDS_EncapsulationIdSeq_get_reference(seq, length) = static_cast<DDS_EncapsulationId_t>(value);
        return;
    }
    auto *seq = reinterpret_cast<DDS_LongSeq *>(policy + field.offset);
    DDS_Long value = 0;
    if (!converts(context, [&] { DDS_XMLHelper_str_to_int(&value, orEmpty(text), context); })) {
        return;
    }
    if (!fresh && !startList(self, seq, DDS_LongSeq_set_maximum, context)) {
        return;
    }
    const DDS_Long length = DDS_LongSeq_get_length(seq);
    if (!DDS_LongSeq_ensure_length(seq, length + 1, length + 1)) {
        internalFailure(context, "failed to ensure sequence length");
        return;
    }
    *DDS_LongSeq_get_reference(seq, length) = value;
}

// The list operations of the list field types, for the end of a list's own element.
bool emptyList(const Field &field, void *list)
{
    switch (field.type) {
    case Ft::StringSeq:
        return DDS_StringSeq_set_maximum(static_cast<DDS_StringSeq *>(list), 0);
    case Ft::LongSeq:
        return DDS_LongSeq_set_maximum(static_cast<DDS_LongSeq *>(list), 0);
    case Ft::ShortSeq:
        return DDS_DataRepresentationIdSeq_set_maximum(static_cast<DDS_DataRepresentationIdSeq *>(list), 0);
    case Ft::UShortSeq:
        return DDS_EncapsulationIdSeq_set_maximum(static_cast<DDS_EncapsulationIdSeq *>(list), 0);
    case Ft::RecordList:
        return static_cast<const ddsxml::RecordList *>(field.table)->empty(list);
    default:
        return true;
    }
}

void listEntry(DDS_XMLQos *self, const Field &field)
{
    switch (field.type) {
    case Ft::StringSeq:
        record(self, field.offset, sizeof(DDS_StringSeq), DDS_XML_QOS_COPY_STRING_SEQ);
        break;
    case Ft::LongSeq:
        record(self, field.offset, sizeof(DDS_LongSeq), DDS_XML_QOS_COPY_LONG_SEQ);
        break;
    case Ft::ShortSeq:
        record(self, field.offset, sizeof(DDS_DataRepresentationIdSeq), DDS_XML_QOS_COPY_DATA_REPRESENTATION_ID_SEQ);
        break;
    case Ft::RecordList: {
        const auto *list = static_cast<const ddsxml::RecordList *>(field.table);
        record(self, field.offset, list->width, static_cast<DDS_XMLQosCopyKind>(list->copyKind));
        break;
    }
    default:
        break;
    }
}

bool isList(Ft type)
{
    return type == Ft::StringSeq || type == Ft::LongSeq || type == Ft::ShortSeq || type == Ft::UShortSeq ||
           type == Ft::RecordList;
}

void storeValue(DDS_XMLQos *self, unsigned char *policy, const Field &field, const char *tag, const char *text,
                DDS_XMLContext *context, bool top)
{
    void *target = policy + field.offset;
    switch (field.type) {
    case Ft::Bool: {
        DDS_Boolean value = 0;
        if (converts(context, [&] { DDS_XMLHelper_str_to_boolean(&value, orEmpty(text), context); })) {
            *static_cast<DDS_Boolean *>(target) = value;
            if (top) {
                record(self, field.offset, sizeof(DDS_Boolean), DDS_XML_QOS_COPY_FIELD);
            }
        }
        return;
    }
    case Ft::Long: {
        // Symbolic words of the field first, then the signed converter.
        const auto *words = static_cast<const EnumWord *>(field.table);
        for (int i = 0; i < field.count; ++i) {
            const char *word = orEmpty(text);
            if (ZIZOString_inCompare(word, "DDS_", 4) == 0) {
                word += 4;
            }
            if (ZIZOString_iCompare(word, words[i].name) == 0) {
                std::memcpy(target, &words[i].value, sizeof(DDS_Long));
                if (top) {
                    record(self, field.offset, sizeof(DDS_Long), DDS_XML_QOS_COPY_FIELD);
                }
                return;
            }
        }
        DDS_Long value = 0;
        if (converts(context, [&] { DDS_XMLHelper_str_to_int(&value, orEmpty(text), context); })) {
            std::memcpy(target, &value, sizeof(value));
            if (top) {
                record(self, field.offset, sizeof(DDS_Long), DDS_XML_QOS_COPY_FIELD);
            }
        }
        return;
    }
    case Ft::ULong: {
        DDS_UnsignedLong value = 0;
        if (converts(context, [&] { DDS_XMLHelper_str_to_unsigned_int(&value, orEmpty(text), context); })) {
            std::memcpy(target, &value, sizeof(value));
            if (top) {
                record(self, field.offset, sizeof(DDS_UnsignedLong), DDS_XML_QOS_COPY_FIELD);
            }
        }
        return;
    }
    case Ft::Enum:
        storeEnum(self, policy, field, tag, text, context, top);
        return;
    case Ft::String: {
        const char *value = self->nil_pending ? nullptr : orEmpty(text);
        if (value != nullptr && field.table != nullptr) {
            const char *word = value;
            if (ZIZOString_inCompare(word, "DDS_", 4) == 0) {
                word += 4;
            }
            const auto *names = static_cast<const NameWord *>(field.table);
            for (int i = 0; i < field.count; ++i) {
                if (ZIZOString_iCompare(word, names[i].name) == 0) {
                    value = names[i].value;
                    break;
                }
            }
        }
        if (!ddsxml::replaceString(static_cast<char **>(target), value)) {
            internalFailure(context, "failed to copy string");
            return;
        }
        if (top) {
            record(self, field.offset, sizeof(char *), DDS_XML_QOS_COPY_STRING);
        }
        return;
    }
    case Ft::ThreadMask:
    case Ft::Mask: {
        DDS_UnsignedLong mask = 0;
        const bool ok = field.type == Ft::ThreadMask
                                ? DDS_XMLHelper_str_to_thread_settings_kind_mask(&mask, tag, orEmpty(text), context)
                                : DDS_XMLHelper_get_bitmask_values(
                                          &mask, tag, orEmpty(text),
                                          static_cast<const DDS_XMLHelperMaskEntry *>(field.table), field.count,
                                          context);
        if (!ok) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOXXML_LOG_PARSER_ILLEGAL_VALUE_ds,
                             DDS_XMLContext_get_current_line_number(context), tag);
            context->error = 1;
            return;
        }
        std::memcpy(target, &mask, sizeof(mask));
        if (top) {
            record(self, field.offset, sizeof(DDS_UnsignedLong), DDS_XML_QOS_COPY_FIELD);
        }
        return;
    }
    case Ft::StringSeq:
    case Ft::LongSeq:
    case Ft::ShortSeq:
    case Ft::UShortSeq:
    case Ft::RecordList:
        // The list closes: the whole list is what the document set (emptied when it had no item,
        // unless the list keeps what it inherited then). A list inside a record is recorded with
        // the record's list.
        if (!top) {
            return;
        }
        if (!self->sequence_started && !field.keepWhenEmpty && !emptyList(field, target)) {
            internalFailure(context, "failed to set sequence maximum");
            return;
        }
        // The peer list may also be written as the element's own text, peers separated by commas,
        // when it has no items.
        if (field.type == Ft::StringSeq && !self->sequence_started && isTag(field.path, "initial_peers") &&
            std::strspn(orEmpty(text), " \t\r\n") != std::strlen(orEmpty(text)) &&
            DDS_StringSeq_from_delimited_string(static_cast<DDS_StringSeq *>(target), orEmpty(text), ',') !=
                    DDS_RETCODE_OK) {
            internalFailure(context, "failed to parse initial peers");
            return;
        }
        listEntry(self, field);
        self->sequence_started = 0;
        self->sequence_item_open = 0;
        return;
    case Ft::Guid: {
        unsigned char bytes[16] = {};
        const char *content = orEmpty(text);
        if (ZIZOString_iCompare(content, "DDS_GUID_AUTO") != 0 && ZIZOString_iCompare(content, "GUID_AUTO") != 0 &&
            !DDS_XMLQos_onEndOctetArrayElement(self, 16, bytes, tag, content, context)) {
            return;
        }
        std::memcpy(target, bytes, sizeof(bytes));
        if (top) {
            record(self, field.offset, sizeof(bytes), DDS_XML_QOS_COPY_FIELD);
        }
        return;
    }
    case Ft::SequenceNumber: {
        const char *content = orEmpty(text);
        if (ZIZOString_iCompare(content, "AUTO_SEQUENCE_NUMBER") == 0 ||
            ZIZOString_iCompare(content, "DDS_AUTO_SEQUENCE_NUMBER") == 0) {
            return;
        }
        char *end = nullptr;
        errno = 0;
        const bool hex = content[0] == '0' && (content[1] == 'x' || content[1] == 'X');
        const unsigned long long number = std::strtoull(content, &end, hex ? 16 : 10);
        if (end == content || errno == ERANGE || content[0] == '-') {
            parseFailureAt(context, "unsigned long long expected");
            return;
        }
        auto *sequence = static_cast<DDS_SequenceNumber_t *>(target);
        sequence->high = static_cast<DDS_Long>(number >> 32);
        sequence->low = static_cast<DDS_UnsignedLong>(number & 0xffffffffu);
        if (top) {
            record(self, field.offset, sizeof(DDS_SequenceNumber_t), DDS_XML_QOS_COPY_FIELD);
        }
        return;
    }
    case Ft::Duration:
        return;
    }
}

bool samePath(const char *fieldPath, const char *path, std::size_t length)
{
    return std::strlen(fieldPath) == length && ZIZOString_inCompare(fieldPath, path, static_cast<int>(length)) == 0;
}

// The element that closed (path relative to the fields' base), found in a table and converted.
// level 0: the policy's own table (values are recorded); above: a record of a record list.
void dispatchField(DDS_XMLQos *self, unsigned char *base, const Field *fields, std::size_t count, const char *path,
                   const char *tag, const char *text, DDS_XMLContext *context, unsigned level)
{
    const bool top = level == 0;
    const char *slash = std::strrchr(path, '/');
    const std::size_t parentLength = slash != nullptr ? static_cast<std::size_t>(slash - path) : 0;

    // Record lists first: anything below "<list>/element" belongs to the list's current record.
    for (std::size_t i = 0; i < count; ++i) {
        const Field &field = fields[i];
        if (field.type != Ft::RecordList) {
            continue;
        }
        const std::size_t length = std::strlen(field.path);
        if (ZIZOString_inCompare(field.path, path, static_cast<int>(length)) != 0 || path[length] != '/' ||
            ZIZOString_inCompare(path + length + 1, "element", 7) != 0 ||
            (path[length + 8] != '\0' && path[length + 8] != '/')) {
            continue;
        }
        const auto *list = static_cast<const ddsxml::RecordList *>(field.table);
        void *records = base + field.offset;
        const DDS_UnsignedLong openBit = 1u << (level & 31u);
        if (top && !self->sequence_started) {
            if (!list->empty(records)) {
                internalFailure(context, "failed to set sequence maximum");
                return;
            }
            self->sequence_started = 1;
        }
        if ((self->sequence_item_open & openBit) == 0) {
            if (!list->grow(records)) {
                internalFailure(context, "failed to ensure sequence length");
                return;
            }
            self->sequence_item_open |= openBit;
        }
        if (path[length + 8] == '\0') {
            // The record's element closes: the next value opens another record.
            self->sequence_item_open &= ~openBit;
            self->sequence_item_open &= openBit - 1;
            return;
        }
        dispatchField(self, static_cast<unsigned char *>(list->last(records)), list->fields, list->count,
                      path + length + 9, tag, text, context, level + 1);
        return;
    }

    if (isTag(tag, "sec") || isTag(tag, "nanosec")) {
        if (!top) {
            return;
        }
        const Field *duration = nullptr;
        const Field *anywhere = nullptr;
        bool hasDurations = false;
        for (std::size_t i = 0; i < count; ++i) {
            const Field &field = fields[i];
            if (field.type != Ft::Duration) {
                continue;
            }
            hasDurations = true;
            if (field.path[0] == '\0') {
                anywhere = &field;
            } else if (samePath(field.path, path, parentLength)) {
                duration = &field;
            }
        }
        if (duration == nullptr) {
            duration = anywhere;
        }
        if (duration == nullptr) {
            if (hasDurations) {
                DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOXXML_LOG_PARSER_PARSE_FAILURE_ds,
                                 DDS_XMLContext_get_current_line_number(context), "field does not exist in qos policy");
                context->error = 1;
            }
            return;
        }
        DDS_XMLQos_onEndDurationChild(self, reinterpret_cast<DDS_Duration_t *>(base + duration->offset),
                                      at(duration->offset), tag, text, context);
        return;
    }
    if (parentLength > 0 && isTag(tag, "element")) {
        for (std::size_t i = 0; i < count; ++i) {
            const Field &field = fields[i];
            if (isList(field.type) && field.type != Ft::RecordList && samePath(field.path, path, parentLength)) {
                storeListItem(self, base, field, text, context, !top);
                return;
            }
        }
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const Field &field = fields[i];
        if (field.path[0] == '\0' || ZIZOString_iCompare(field.path, path) != 0) {
            continue;
        }
        if (field.type == Ft::Duration) {
            if (self->duration_sec_set != self->duration_nanosec_set && !field.quietHalfDuration) {
                DDSLog_warn(DDS_SUBMODULE_MASK_XML, DDS_LOG_XML_PARSER_UNSET_DURATION_SUBTAG_ssd,
                            self->duration_sec_set ? "nanosec" : "sec", tag,
                            DDS_XMLContext_get_current_line_number(context));
            }
            return;
        }
        storeValue(self, base, field, tag, text, context, top);
        return;
    }
}

template <std::size_t N>
void onEndField(DDS_XMLQos *self, const Field (&fields)[N], const char *tag, const char *text, DDS_XMLContext *context)
{
    auto *policy = reinterpret_cast<unsigned char *>(&self->qos) + self->base_offset;
    dispatchField(self, policy, fields, N, self->parse->closed_path, tag, text, context, 0);
}

// The path of a closed element relative to the record it belongs to: the tag itself, or for a
// sec, nanosec or list item the enclosing element and the tag.
std::string recordPath(DDS_XMLQos *self, const char *tag)
{
    if (!isTag(tag, "sec") && !isTag(tag, "nanosec") && !isTag(tag, "element")) {
        return tag;
    }
    const char *path = self->parse != nullptr ? self->parse->closed_path : "";
    const char *last = std::strrchr(path, '/');
    if (last == nullptr) {
        return tag;
    }
    const char *parent = last;
    while (parent > path && parent[-1] != '/') {
        --parent;
    }
    return std::string(parent, static_cast<std::size_t>(last - parent)) + "/" + tag;
}

// One child of a record (path relative to the record) into target, whose fields are the
// "record/" table of the record. 1 when the child is one of the record's values (stored, or
// refused with the error flag set), 0 otherwise: another tag, or the end of one of the record's
// durations (which only gets the unset-half warning).
template <std::size_t N>
DDS_Long onEndRecord(DDS_XMLQos *self, void *target, const Field (&fields)[N], const std::string &path,
                     const char *tag, const char *text, DDS_XMLContext *context)
{
    const std::string full = "record/" + path;
    const std::size_t slash = full.rfind('/');
    const bool inner = isTag(tag, "sec") || isTag(tag, "nanosec") || isTag(tag, "element");
    const std::string owner = inner ? full.substr(0, slash) : full;
    bool mine = false;
    bool duration = false;
    for (const Field &field : fields) {
        if (ZIZOString_iCompare(field.path, owner.c_str()) != 0) {
            continue;
        }
        duration = field.type == Ft::Duration;
        mine = inner ? (isTag(tag, "element") ? isList(field.type) : duration) : !duration;
        break;
    }
    if (mine || duration) {
        dispatchField(self, static_cast<unsigned char *>(target), fields, N, full.c_str(), tag, text, context, 0);
    }
    return mine ? 1 : 0;
}

// Runs a record handler with the base offset moved onto the record, so that its entries name the
// record's members within the policy.
template <typename Handler>
void atRecord(DDS_XMLQos *self, std::size_t place, Handler handler)
{
    self->base_offset = static_cast<DDS_UnsignedShort>(self->base_offset + place);
    handler(reinterpret_cast<unsigned char *>(&self->qos) + self->base_offset);
    self->base_offset = static_cast<DDS_UnsignedShort>(self->base_offset - place);
}

bool isThreadSettingsTag(const char *tag)
{
    for (const char *name : {"mask", "priority", "stack_size", "cpu_list", "element", "cpu_rotation", "num_uses"}) {
        if (isTag(tag, name)) {
            return true;
        }
    }
    return false;
}

bool isAllocationTag(const char *tag)
{
    return isTag(tag, "initial_count") || isTag(tag, "max_count") || isTag(tag, "incremental_count");
}

}  // namespace

namespace ddsxml {

DDSCDllExport const Field *policyFields(DDS_XMLQosEndTagHandler handler, std::size_t *count);

}  // namespace ddsxml

extern "C" {

DDS_Boolean DDS_XMLQos_onEndDurationChild(struct DDS_XMLQos *self, struct DDS_Duration_t *duration,
                                          DDS_UnsignedShort offset, const char *tag, const char *text,
                                          DDS_XMLContext *context)
{
    const auto secOffset = static_cast<DDS_UnsignedShort>(offset + offsetof(DDS_Duration_t, sec));
    const auto nanosecOffset = static_cast<DDS_UnsignedShort>(offset + offsetof(DDS_Duration_t, nanosec));
    if (isTag(tag, "sec")) {
        DDS_Long value = 0;
        if (!converts(context, [&] { DDS_XMLHelper_str_to_int(&value, orEmpty(text), context); })) {
            return DDS_BOOLEAN_TRUE;
        }
        duration->sec = value;
        self->duration_sec_set = 1;
        if (!DDS_XMLQos_compareLastModificationEntry(self, nanosecOffset, 4, DDS_XML_QOS_COPY_FIELD)) {
            duration->nanosec = 0;
            DDS_XMLQos_createModificationEntry(self, nanosecOffset, 4, DDS_XML_QOS_COPY_FIELD);
        }
        DDS_XMLQos_createModificationEntry(self, secOffset, 4, DDS_XML_QOS_COPY_FIELD);
        return DDS_BOOLEAN_TRUE;
    }
    if (isTag(tag, "nanosec")) {
        DDS_UnsignedLong value = 0;
        if (!converts(context, [&] { DDS_XMLHelper_str_to_unsigned_int(&value, orEmpty(text), context); })) {
            return DDS_BOOLEAN_TRUE;
        }
        duration->nanosec = value;
        self->duration_nanosec_set = 1;
        if (!DDS_XMLQos_compareLastModificationEntry(self, secOffset, 4, DDS_XML_QOS_COPY_FIELD)) {
            duration->sec = 0;
            DDS_XMLQos_createModificationEntry(self, secOffset, 4, DDS_XML_QOS_COPY_FIELD);
        }
        DDS_XMLQos_createModificationEntry(self, nanosecOffset, 4, DDS_XML_QOS_COPY_FIELD);
        return DDS_BOOLEAN_TRUE;
    }
    return DDS_BOOLEAN_FALSE;
}

DDS_Long DDS_XMLQos_onAllocationSettingsElement(struct DDS_XMLQos *self, struct DDS_AllocationSettings_t *settings,
                                                const char *tag, const char *text, DDS_XMLContext *context)
{
    if (self == nullptr || settings == nullptr || tag == nullptr || !isAllocationTag(tag)) {
        return 0;
    }
    return onEndRecord(self, settings, ALLOCATION_RECORD_FIELDS, tag, tag, text, context);
}

DDS_Long DDS_XMLQos_onEndRtpsReliableReaderProtocolElement(struct DDS_XMLQos *self,
                                                           struct DDS_RtpsReliableReaderProtocol_t *target,
                                                           const char *tag, const char *text, const char *,
                                                           DDS_XMLContext *context)
{
    if (self == nullptr || target == nullptr || tag == nullptr) {
        return 0;
    }
    return onEndRecord(self, target, RELIABLE_READER_RECORD_FIELDS, recordPath(self, tag), tag, text, context);
}

DDS_Long DDS_XMLQos_onEndRtpsReliableWriterProtocolElement(struct DDS_XMLQos *self,
                                                           struct DDS_RtpsReliableWriterProtocol_t *target,
                                                           const char *tag, const char *text, const char *,
                                                           DDS_XMLContext *context)
{
    if (self == nullptr || target == nullptr || tag == nullptr) {
        return 0;
    }
    return onEndRecord(self, target, RELIABLE_WRITER_RECORD_FIELDS, recordPath(self, tag), tag, text, context);
}

DDS_Long DDS_XMLQos_onEndWriterDataLifecycleElement(struct DDS_XMLQos *self,
                                                    struct DDS_WriterDataLifecycleQosPolicy *target, const char *tag,
                                                    const char *text, DDS_XMLContext *context)
{
    if (self == nullptr || target == nullptr || tag == nullptr) {
        return 0;
    }
    return onEndRecord(self, target, WRITER_LIFECYCLE_RECORD_FIELDS, recordPath(self, tag), tag, text, context);
}

DDS_Long DDS_XMLQos_onEndDataWriterShmemRefTransferModeSettingsElement(
        struct DDS_XMLQos *self, struct DDS_DataWriterShmemRefTransferModeSettings *target, const char *tag,
        const char *text, const char *, DDS_XMLContext *context)
{
    if (self == nullptr || target == nullptr || tag == nullptr || !isTag(tag, "enable_data_consistency_check")) {
        return 0;
    }
    return onEndRecord(self, target, SHMEM_REF_RECORD_FIELDS, tag, tag, text, context);
}

DDS_Boolean DDS_XMLQos_onEndThreadSettingsKindMaskElement(struct DDS_XMLQos *, DDS_ThreadSettingsKindMask *mask,
                                                          const char *tag, const char *text, DDS_XMLContext *context)
{
    if (mask == nullptr || context == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_UnsignedLong value = 0;
    if (!DDS_XMLHelper_str_to_thread_settings_kind_mask(&value, tag, orEmpty(text), context)) {
        context->error = 1;
        return DDS_BOOLEAN_FALSE;
    }
    *mask = value;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_XMLQos_onEndThreadSettingsElement(struct DDS_XMLQos *self, struct DDS_ThreadSettings_t *target,
                                                  const struct DDS_ThreadSettings_t *defaults, const char *tag,
                                                  const char *text, DDS_XMLContext *context)
{
    if (self == nullptr || target == nullptr || tag == nullptr || context == nullptr || !isThreadSettingsTag(tag)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (isTag(tag, "mask")) {
        DDS_XMLQos_onEndThreadSettingsKindMaskElement(self, &target->mask, tag, text, context);
        if (context->error) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOXXML_LOG_PARSER_ILLEGAL_VALUE_ds,
                             DDS_XMLContext_get_current_line_number(context), tag);
        }
        record(self, offsetof(DDS_ThreadSettings_t, mask), sizeof(target->mask), DDS_XML_QOS_COPY_FIELD);
        return DDS_BOOLEAN_TRUE;
    }
    if (isTag(tag, "stack_size") && defaults != nullptr) {
        const char *word = orEmpty(text);
        if (ZIZOString_inCompare(word, "DDS_", 4) == 0) {
            word += 4;
        }
        if (ZIZOString_iCompare(word, "THREAD_STACK_SIZE_DEFAULT") == 0) {
            target->stack_size = defaults->stack_size;
            record(self, offsetof(DDS_ThreadSettings_t, stack_size), sizeof(target->stack_size),
                   DDS_XML_QOS_COPY_FIELD);
            return DDS_BOOLEAN_TRUE;
        }
    }
    // Any item is one of the CPU list, whatever element encloses it.
    const std::string path = isTag(tag, "element") ? std::string("cpu_list/element") : std::string(tag);
    onEndRecord(self, target, THREAD_RECORD_FIELDS, path, tag, text, context);
    return DDS_BOOLEAN_TRUE;
}

#define DDS_XML_QOS_DEFINE_HANDLER(NAME, FIELDS)                                                              \
    void DDS_XMLQos_onEnd##NAME##Element(struct DDS_XMLQos *self, const char *tag, const char *text,          \
                                         DDS_XMLContext *context)                                             \
    {                                                                                                         \
        onEndField(self, FIELDS, tag, text, context);                                                         \
    }

// Durability: the cache counts go to the cache their enclosing element names.
void DDS_XMLQos_onEndDurabilityElement(struct DDS_XMLQos *self, const char *tag, const char *text,
                                       DDS_XMLContext *context)
{
    if (isAllocationTag(tag)) {
        const std::string enclosing = recordPath(self, "element");
        const std::size_t place = enclosing == "writer_instance_cache_allocation/element"
                                          ? offsetof(Durability, storage_settings.writer_instance_cache_allocation)
                                  : enclosing == "writer_sample_cache_allocation/element"
                                          ? offsetof(Durability, storage_settings.writer_sample_cache_allocation)
                                          : 0;
        if (place == 0) {
            parseFailureAt(context, "field does not exist in qos policy");
            return;
        }
        atRecord(self, place, [&](unsigned char *cache) {
            DDS_XMLQos_onAllocationSettingsElement(self, reinterpret_cast<DDS_AllocationSettings_t *>(cache), tag,
                                                   text, context);
        });
        return;
    }
    onEndField(self, DURABILITY_FIELDS, tag, text, context);
}
DDS_XML_QOS_DEFINE_HANDLER(DurabilityService, DURABILITY_SERVICE_FIELDS)
DDS_XML_QOS_DEFINE_HANDLER(Deadline, DEADLINE_FIELDS)
DDS_XML_QOS_DEFINE_HANDLER(LatencyBudget, LATENCY_BUDGET_FIELDS)
DDS_XML_QOS_DEFINE_HANDLER(Liveliness, LIVELINESS_FIELDS)
DDS_XML_QOS_DEFINE_HANDLER(Reliability, RELIABILITY_FIELDS)
DDS_XML_QOS_DEFINE_HANDLER(DestinationOrder, DESTINATION_ORDER_FIELDS)
DDS_XML_QOS_DEFINE_HANDLER(History, HISTORY_FIELDS)
DDS_XML_QOS_DEFINE_HANDLER(ResourceLimits, RESOURCE_LIMITS_FIELDS)
DDS_XML_QOS_DEFINE_HANDLER(TransportPriority, TRANSPORT_PRIORITY_FIELDS)
DDS_XML_QOS_DEFINE_HANDLER(Lifespan, LIFESPAN_FIELDS)
DDS_XML_QOS_DEFINE_HANDLER(Ownership, OWNERSHIP_FIELDS)
DDS_XML_QOS_DEFINE_HANDLER(TypeConsistency, TYPE_CONSISTENCY_FIELDS)
DDS_XML_QOS_DEFINE_HANDLER(OwnershipStrength, OWNERSHIP_STRENGTH_FIELDS)
void DDS_XMLQos_onEndUserWriterDataLifecycleElement(struct DDS_XMLQos *self, const char *tag, const char *text,
                                                    DDS_XMLContext *context)
{
    DDS_XMLQos_onEndWriterDataLifecycleElement(self, &self->qos.writer_data_lifecycle, tag, text, context);
}
// Writer resource limits: max_routes_per_reader is accepted with a warning and has no effect.
void DDS_XMLQos_onEndDataWriterResourceLimitsElement(struct DDS_XMLQos *self, const char *tag, const char *text,
                                                     DDS_XMLContext *context)
{
    if (ZIZOString_iCompare(self->parse->closed_path, "max_routes_per_reader") == 0) {
        DDSLog_warn(DDS_SUBMODULE_MASK_XML, DDS_LOG_XML_PARSER_UNSUPPORTED_TAG_VANTOR_ds,
                    DDS_XMLContext_get_current_line_number(context), tag);
        return;
    }
    // The loaned-sample counts, wherever they stand inside the policy.
    if (isAllocationTag(tag)) {
        atRecord(self, offsetof(WriterLimits, writer_loaned_sample_allocation), [&](unsigned char *settings) {
            DDS_XMLQos_onAllocationSettingsElement(self, reinterpret_cast<DDS_AllocationSettings_t *>(settings), tag,
                                                   text, context);
        });
        return;
    }
    onEndField(self, WRITER_RESOURCE_LIMITS_FIELDS, tag, text, context);
}
void DDS_XMLQos_onEndDataWriterTransferModeElement(struct DDS_XMLQos *self, const char *tag, const char *text,
                                                   DDS_XMLContext *context)
{
    if (ZIZOString_inCompare(self->parse->closed_path, "shmem_ref_settings/", 19) == 0) {
        // The settings record is the policy's only member: no move of the base offset.
        DDS_XMLQos_onEndDataWriterShmemRefTransferModeSettingsElement(self, &self->qos.transfer_mode.shmem_ref_settings,
                                                                      tag, text, "shmem_ref_settings", context);
        return;
    }
    onEndField(self, TRANSFER_MODE_FIELDS, tag, text, context);
}
DDS_XML_QOS_DEFINE_HANDLER(PublishMode, PUBLISH_MODE_FIELDS)
DDS_XML_QOS_DEFINE_HANDLER(TopicQuery, TOPIC_QUERY_FIELDS)
DDS_XML_QOS_DEFINE_HANDLER(Batch, BATCH_FIELDS)
DDS_XML_QOS_DEFINE_HANDLER(Availability, AVAILABILITY_FIELDS)
DDS_XML_QOS_DEFINE_HANDLER(TransportSelection, TRANSPORT_SELECTION_FIELDS)
DDS_XML_QOS_DEFINE_HANDLER(Service, SERVICE_FIELDS)
DDS_XML_QOS_DEFINE_HANDLER(TimeBasedFilter, TIME_BASED_FILTER_FIELDS)
DDS_XML_QOS_DEFINE_HANDLER(ReaderDataLifecycle, READER_DATA_LIFECYCLE_FIELDS)
DDS_XML_QOS_DEFINE_HANDLER(DataReaderResourceLimits, READER_RESOURCE_LIMITS_FIELDS)
DDS_XML_QOS_DEFINE_HANDLER(EntityName, ENTITY_NAME_FIELDS)
DDS_XML_QOS_DEFINE_HANDLER(Presentation, PRESENTATION_FIELDS)
// Asynchronous publisher: the children of its three thread elements are thread settings.
void DDS_XMLQos_onEndAsynchronousPublisherElement(struct DDS_XMLQos *self, const char *tag, const char *text,
                                                  DDS_XMLContext *context)
{
    static const struct {
        const char *name;
        std::size_t place;
    } THREADS[] = {{"thread/", offsetof(AsyncPublisher, thread)},
                   {"asynchronous_batch_thread/", offsetof(AsyncPublisher, asynchronous_batch_thread)},
                   {"topic_query_publication_thread/", offsetof(AsyncPublisher, topic_query_publication_thread)}};
    if (isThreadSettingsTag(tag)) {
        for (const auto &thread : THREADS) {
            if (ZIZOString_inCompare(self->parse->closed_path, thread.name, static_cast<int>(std::strlen(thread.name))) !=
                0) {
                continue;
            }
            DDS_AsynchronousPublisherQosPolicy defaults;
            DDS_AsynchronousPublisherQosPolicy_initialize(&defaults);
            DDS_AsynchronousPublisherQosPolicy_get_default(&defaults);
            atRecord(self, thread.place, [&](unsigned char *settings) {
                DDS_XMLQos_onEndThreadSettingsElement(
                        self, reinterpret_cast<DDS_ThreadSettings_t *>(settings),
                        reinterpret_cast<const DDS_ThreadSettings_t *>(reinterpret_cast<unsigned char *>(&defaults) +
                                                                       thread.place),
                        tag, text, context);
            });
            DDS_AsynchronousPublisherQosPolicy_finalize(&defaults);
            return;
        }
    }
    onEndField(self, ASYNCHRONOUS_PUBLISHER_FIELDS, tag, text, context);
}
DDS_XML_QOS_DEFINE_HANDLER(ExclusiveArea, EXCLUSIVE_AREA_FIELDS)
DDS_XML_QOS_DEFINE_HANDLER(PublisherProtocol, PUBLISHER_PROTOCOL_FIELDS)
DDS_XML_QOS_DEFINE_HANDLER(SubscriberProtocol, SUBSCRIBER_PROTOCOL_FIELDS)
DDS_XML_QOS_DEFINE_HANDLER(TopicProtocol, TOPIC_PROTOCOL_FIELDS)
DDS_XML_QOS_DEFINE_HANDLER(DomainParticipantProtocol, PARTICIPANT_PROTOCOL_FIELDS)
// Wire protocol: the CRC requirement settings are accepted with a warning and have no effect.
void DDS_XMLQos_onEndWireProtocolElement(struct DDS_XMLQos *self, const char *tag, const char *text,
                                         DDS_XMLContext *context)
{
    for (const char *unsupported : {"require_crc", "computed_crc_kind", "allowed_crc_mask"}) {
        if (ZIZOString_iCompare(self->parse->closed_path, unsupported) == 0) {
            DDSLog_warn(DDS_SUBMODULE_MASK_XML, DDS_LOG_XML_PARSER_UNSUPPORTED_TAG_VANTOR_ds,
                        DDS_XMLContext_get_current_line_number(context), tag);
            return;
        }
    }
    onEndField(self, WIRE_PROTOCOL_FIELDS, tag, text, context);
}
// Event, receiver pool and database: the thread-settings children, at any depth inside the
// policy, set its thread (which is the policy's first member).
#define DDS_XML_QOS_DEFINE_THREAD_HANDLER(NAME, POLICY, FIELDS)                                                 \
    void DDS_XMLQos_onEnd##NAME##Element(struct DDS_XMLQos *self, const char *tag, const char *text,            \
                                         DDS_XMLContext *context)                                               \
    {                                                                                                           \
        if (isThreadSettingsTag(tag)) {                                                                         \
            POLICY defaults;                                                                                    \
            POLICY##_initialize(&defaults);                                                                     \
            POLICY##_get_default(&defaults);                                                                    \
            auto *policy = reinterpret_cast<POLICY *>(reinterpret_cast<unsigned char *>(&self->qos) +           \
                                                      self->base_offset);                                       \
            DDS_XMLQos_onEndThreadSettingsElement(self, &policy->thread, &defaults.thread, tag, text, context); \
            POLICY##_finalize(&defaults);                                                                       \
            return;                                                                                             \
        }                                                                                                       \
        onEndField(self, FIELDS, tag, text, context);                                                           \
    }
static_assert(offsetof(DDS_EventQosPolicy, thread) == 0 && offsetof(DDS_ReceiverPoolQosPolicy, thread) == 0 &&
                      offsetof(DDS_DatabaseQosPolicy, thread) == 0,
              "the thread settings open the three policies");
DDS_XML_QOS_DEFINE_THREAD_HANDLER(Event, DDS_EventQosPolicy, EVENT_FIELDS)
DDS_XML_QOS_DEFINE_THREAD_HANDLER(ReceiverPool, DDS_ReceiverPoolQosPolicy, RECEIVER_POOL_FIELDS)
DDS_XML_QOS_DEFINE_THREAD_HANDLER(Database, DDS_DatabaseQosPolicy, DATABASE_FIELDS)
DDS_XML_QOS_DEFINE_HANDLER(TypeSupport, TYPE_SUPPORT_FIELDS)
DDS_XML_QOS_DEFINE_HANDLER(TransportUnicast, UNICAST_FIELDS)
DDS_XML_QOS_DEFINE_HANDLER(TransportMulticast, MULTICAST_FIELDS)
DDS_XML_QOS_DEFINE_HANDLER(LocatorFilter, MULTI_CHANNEL_FIELDS)
DDS_XML_QOS_DEFINE_HANDLER(TransportEncapsulation, ENCAPSULATION_FIELDS)
DDS_XML_QOS_DEFINE_HANDLER(TransportMulticastMapping, MULTICAST_MAPPING_FIELDS)

// The protocol elements: the members of the reliable protocol record are also accepted directly
// under protocol, without their rtps_reliable_writer or rtps_reliable_reader wrapper.
static void onEndProtocol(DDS_XMLQos *self, const Field *fields, std::size_t count, const char *record,
                          const char *tag, const char *text, DDS_XMLContext *context)
{
    auto *policy = reinterpret_cast<unsigned char *>(&self->qos) + self->base_offset;
    const char *path = self->parse->closed_path;
    // A sec or nanosec is placed by the duration that encloses it.
    const bool half = isTag(tag, "sec") || isTag(tag, "nanosec");
    const char *slash = std::strrchr(path, '/');
    const std::string lookup = half ? std::string(path, slash != nullptr ? static_cast<std::size_t>(slash - path) : 0)
                                    : std::string(path);
    bool direct = false;
    for (std::size_t i = 0; i < count && !direct; ++i) {
        direct = ZIZOString_iCompare(fields[i].path, lookup.c_str()) == 0;
    }
    if (!direct && !lookup.empty()) {
        const std::string wrappedLookup = std::string(record) + "/" + lookup;
        for (std::size_t i = 0; i < count; ++i) {
            if (ZIZOString_iCompare(fields[i].path, wrappedLookup.c_str()) == 0) {
                const std::string wrapped = std::string(record) + "/" + path;
                dispatchField(self, policy, fields, count, wrapped.c_str(), tag, text, context, 0);
                return;
            }
        }
    }
    dispatchField(self, policy, fields, count, path, tag, text, context, 0);
}

void DDS_XMLQos_onEndDataWriterProtocolElement(struct DDS_XMLQos *self, const char *tag, const char *text,
                                               DDS_XMLContext *context)
{
    if (ZIZOString_inCompare(self->parse->closed_path, "rtps_reliable_writer/", 21) == 0) {
        atRecord(self, offsetof(WriterProtocol, rtps_reliable_writer), [&](unsigned char *record) {
            DDS_XMLQos_onEndRtpsReliableWriterProtocolElement(
                    self, reinterpret_cast<DDS_RtpsReliableWriterProtocol_t *>(record), tag, text,
                    "rtps_reliable_writer", context);
        });
        return;
    }
    onEndProtocol(self, DATAWRITER_PROTOCOL_FIELDS, sizeof(DATAWRITER_PROTOCOL_FIELDS) / sizeof(Field),
                  "rtps_reliable_writer", tag, text, context);
}

void DDS_XMLQos_onEndDataReaderProtocolElement(struct DDS_XMLQos *self, const char *tag, const char *text,
                                               DDS_XMLContext *context)
{
    if (ZIZOString_inCompare(self->parse->closed_path, "rtps_reliable_reader/", 21) == 0) {
        atRecord(self, offsetof(ReaderProtocol, rtps_reliable_reader), [&](unsigned char *record) {
            DDS_XMLQos_onEndRtpsReliableReaderProtocolElement(
                    self, reinterpret_cast<DDS_RtpsReliableReaderProtocol_t *>(record), tag, text,
                    "rtps_reliable_reader", context);
        });
        return;
    }
    onEndProtocol(self, DATAREADER_PROTOCOL_FIELDS, sizeof(DATAREADER_PROTOCOL_FIELDS) / sizeof(Field),
                  "rtps_reliable_reader", tag, text, context);
}

// Partition: the list element holds items only, no text of its own.
void DDS_XMLQos_onEndPartitionElement(struct DDS_XMLQos *self, const char *tag, const char *text,
                                      DDS_XMLContext *context)
{
    if (std::strcmp(self->parse->closed_path, "name") == 0 && text != nullptr && text[0] != '\0') {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOXXML_LOG_PARSER_UNEXPECTED_TEXT_FAILURE_ds,
                         DDS_XMLContext_get_current_line_number(context), "name");
        context->error = 1;
        return;
    }
    onEndField(self, PARTITION_FIELDS, tag, text, context);
}

// Data representation: every element inside the policy is one of its fields; a writer names one
// compression algorithm at most.
void DDS_XMLQos_onEndDataRepresentationElement(struct DDS_XMLQos *self, const char *tag, const char *text,
                                               DDS_XMLContext *context)
{
    const char *path = self->parse->closed_path;
    if (isTag(tag, "element") && ZIZOString_iCompare(path, "value/element") != 0) {
        parseFailureAt(context, "element is not under the value tag");
        return;
    }
    const bool known = ZIZOString_iCompare(path, "value/element") == 0 || ZIZOString_iCompare(path, "value") == 0 ||
                       ZIZOString_iCompare(path, "compression_settings") == 0 ||
                       ZIZOString_iCompare(path, "compression_settings/compression_ids") == 0 ||
                       ZIZOString_iCompare(path, "compression_settings/writer_compression_level") == 0 ||
                       ZIZOString_iCompare(path, "compression_settings/writer_compression_threshold") == 0;
    if (!known) {
        parseFailureAt(context, "no field in the qos");
        return;
    }
    if (ZIZOString_iCompare(path, "compression_settings/compression_ids") == 0 &&
        self->qos_kind == DDS_XML_DATAWRITER_QOS) {
        DDS_UnsignedLong mask = 0;
        if (DDS_XMLHelper_get_bitmask_values(&mask, tag, orEmpty(text), COMPRESSION_BITS,
                                             static_cast<int>(sizeof(COMPRESSION_BITS) / sizeof(COMPRESSION_BITS[0])),
                                             context) &&
            (mask & (mask - 1)) != 0) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOXXML_LOG_PARSER_UNEXPECTED_ATTRIBUTE_VALUE_FAILURE_ds,
                             DDS_XMLContext_get_current_line_number(context), "compression_ids");
            context->error = 1;
            return;
        }
    }
    onEndField(self, REPRESENTATION_FIELDS, tag, text, context);
}

// Monitoring: an element given in the policy marks it as set, so the factory applies it.
void DDS_XMLQos_onEndMonitoringElement(struct DDS_XMLQos *self, const char *tag, const char *text,
                                       DDS_XMLContext *context)
{
    const int32_t before = context->error;
    onEndField(self, MONITORING_FIELDS, tag, text, context);
    if (context->error == before) {
        self->monitoring_set = 1;
    }
}

// Participant resource limits: the port limits are accepted with a warning and have no effect;
// the type allocation (warned about at its start tag) takes a max_count that is ignored.
void DDS_XMLQos_onEndParticipantResourceLimitsElement(struct DDS_XMLQos *self, const char *tag, const char *text,
                                                     DDS_XMLContext *context)
{
    const char *path = self->parse->closed_path;
    if (std::strcmp(path, "max_receive_ports") == 0 || std::strcmp(path, "max_destination_ports") == 0) {
        DDSLog_warn(DDS_SUBMODULE_MASK_XML, DDS_LOG_XML_PARSER_UNSUPPORTED_TAG_VANTOR_ds,
                    DDS_XMLContext_get_current_line_number(context), tag);
        return;
    }
    static const char TYPE_ALLOCATION[] = "local_type_allocation";
    if (std::strncmp(path, TYPE_ALLOCATION, sizeof TYPE_ALLOCATION - 1) == 0 &&
        (path[sizeof TYPE_ALLOCATION - 1] == '\0' || path[sizeof TYPE_ALLOCATION - 1] == '/')) {
        const char *child = path + sizeof TYPE_ALLOCATION - 1;
        if (*child != '\0' && std::strcmp(child, "/max_count") != 0) {
            parseFailureAt(context, "field does not exist in qos policy");
        }
        return;
    }
    onEndField(self, PARTICIPANT_RESOURCE_LIMITS_FIELDS, tag, text, context);
}

// Discovery configuration: three children are accepted for compatibility and have no effect.
void DDS_XMLQos_onEndDiscoveryConfigElement(struct DDS_XMLQos *self, const char *tag, const char *text,
                                            DDS_XMLContext *context)
{
    for (const char *unsupported : {"max_participant_locators", "max_locators_per_discovered_participant",
                                    "cache_serialized_samples"}) {
        if (std::strcmp(self->parse->closed_path, unsupported) == 0) {
            DDSLog_warn(DDS_SUBMODULE_MASK_XML, DDS_LOG_XML_PARSER_UNSUPPORTED_TAG_VANTOR_ds,
                        DDS_XMLContext_get_current_line_number(context), tag);
            return;
        }
    }
    // The builtin readers' resource limits have no per-remote-writer sample limit nor routes: those
    // two children are accepted with a warning and have no effect.
    const char *path = self->parse->closed_path;
    const char *leaf = std::strrchr(path, '/');
    static const char LIMITS[] = "_resource_limits";
    if (leaf != nullptr && static_cast<std::size_t>(leaf - path) >= sizeof LIMITS - 1 &&
        ZIZOString_inCompare(leaf - (sizeof LIMITS - 1), LIMITS, sizeof LIMITS - 1) == 0 &&
        (ZIZOString_iCompare(leaf + 1, "max_samples_per_remote_writer") == 0 ||
         ZIZOString_iCompare(leaf + 1, "max_routes_per_writer") == 0)) {
        DDSLog_warn(DDS_SUBMODULE_MASK_XML, DDS_LOG_XML_PARSER_UNSUPPORTED_TAG_VANTOR_ds,
                    DDS_XMLContext_get_current_line_number(context), tag);
        return;
    }
    // The builtin endpoints' reliable protocols and writer lifecycles go to their records' handlers.
    enum class Record { Reader, Writer, Lifecycle };
    static const struct {
        const char *name;
        std::size_t place;
        Record record;
    } RECORDS[] = {
            {"publication_reader", offsetof(DiscoveryConfig, publication_reader), Record::Reader},
            {"subscription_reader", offsetof(DiscoveryConfig, subscription_reader), Record::Reader},
            {"participant_message_reader", offsetof(DiscoveryConfig, participant_message_reader), Record::Reader},
            {"service_request_reader", offsetof(DiscoveryConfig, service_request_reader), Record::Reader},
            {"secure_volatile_reader", offsetof(DiscoveryConfig, secure_volatile_reader), Record::Reader},
            {"participant_configuration_reader", offsetof(DiscoveryConfig, participant_configuration_reader),
             Record::Reader},
            {"participant_proxy_reader", offsetof(DiscoveryConfig, participant_proxy_reader), Record::Reader},
            {"publication_writer", offsetof(DiscoveryConfig, publication_writer), Record::Writer},
            {"subscription_writer", offsetof(DiscoveryConfig, subscription_writer), Record::Writer},
            {"participant_message_writer", offsetof(DiscoveryConfig, participant_message_writer), Record::Writer},
            {"service_request_writer", offsetof(DiscoveryConfig, service_request_writer), Record::Writer},
            {"secure_volatile_writer", offsetof(DiscoveryConfig, secure_volatile_writer), Record::Writer},
            {"participant_configuration_writer", offsetof(DiscoveryConfig, participant_configuration_writer),
             Record::Writer},
            {"participant_state_writer", offsetof(DiscoveryConfig, participant_state_writer), Record::Writer},
            {"publication_writer_data_lifecycle", offsetof(DiscoveryConfig, publication_writer_data_lifecycle),
             Record::Lifecycle},
            {"subscription_writer_data_lifecycle", offsetof(DiscoveryConfig, subscription_writer_data_lifecycle),
             Record::Lifecycle},
            {"service_request_writer_data_lifecycle",
             offsetof(DiscoveryConfig, service_request_writer_data_lifecycle), Record::Lifecycle},
            {"participant_configuration_writer_data_lifecycle",
             offsetof(DiscoveryConfig, participant_configuration_writer_data_lifecycle), Record::Lifecycle}};
    const char *slash = std::strchr(path, '/');
    for (const auto &entry : RECORDS) {
        if (slash == nullptr || static_cast<std::size_t>(slash - path) != std::strlen(entry.name) ||
            ZIZOString_inCompare(path, entry.name, static_cast<int>(slash - path)) != 0) {
            continue;
        }
        atRecord(self, entry.place, [&](unsigned char *record) {
            switch (entry.record) {
            case Record::Reader:
                DDS_XMLQos_onEndRtpsReliableReaderProtocolElement(
                        self, reinterpret_cast<DDS_RtpsReliableReaderProtocol_t *>(record), tag, text, entry.name,
                        context);
                break;
            case Record::Writer:
                DDS_XMLQos_onEndRtpsReliableWriterProtocolElement(
                        self, reinterpret_cast<DDS_RtpsReliableWriterProtocol_t *>(record), tag, text, entry.name,
                        context);
                break;
            case Record::Lifecycle:
                DDS_XMLQos_onEndWriterDataLifecycleElement(
                        self, reinterpret_cast<DDS_WriterDataLifecycleQosPolicy *>(record), tag, text, context);
                break;
            }
        });
        return;
    }
    onEndField(self, DISCOVERY_CONFIG_FIELDS, tag, text, context);
}

// The entity-factory flag travels with the QoS: the factory's profile says whether it set it.
void DDS_XMLQos_onEndEntityFactoryElement(struct DDS_XMLQos *self, const char *tag, const char *text,
                                          DDS_XMLContext *context)
{
    self->entity_factory_set = 1;
    onEndField(self, ENTITY_FACTORY_FIELDS, tag, text, context);
}

// Discovery: a peer list or a multicast receive list the document gives marks it as set.
void DDS_XMLQos_onEndDiscoveryElement(struct DDS_XMLQos *self, const char *tag, const char *text,
                                      DDS_XMLContext *context)
{
    if (ZIZOString_iCompare(self->parse->closed_path, "initial_peers") == 0) {
        self->initial_peers_set = 1;
    } else if (ZIZOString_iCompare(self->parse->closed_path, "multicast_receive_addresses") == 0) {
        self->multicast_receive_addresses_set = 1;
    }
    onEndField(self, DISCOVERY_FIELDS, tag, text, context);
}

// Logging: the three level words come from the policy's own word tables. A word that names no
// level leaves the member as the element has it (its base's value or the default), still recorded
// as set, without a message.
void DDS_XMLQos_onEndLoggingElement(struct DDS_XMLQos *self, const char *tag, const char *text,
                                    DDS_XMLContext *context)
{
    struct Words {
        const char *tag;
        const DDS_LoggingQosPolicyStringMapping *table;
        int count;
        std::size_t offset;
        const char *longPrefix;  // the long form: this, then the short form
    };
    const Words words[] = {
            {"verbosity", DDS_LoggingQosPolicy_g_VerbosityStringMapping, 6, AT(Logging, verbosity),
             "KOVA_CONFIG_LOG_VERBOSITY_"},
            {"category", DDS_LoggingQosPolicy_g_CategoryStringMapping, 9, AT(Logging, category),
             "KOVA_CONFIG_LOG_CATEGORY_"},
            {"print_format", DDS_LoggingQosPolicy_g_PrintFormatStringMapping, 7, AT(Logging, print_format),
             "KOVA_CONFIG_LOG_PRINT_FORMAT_"}};
    for (const Words &entry : words) {
        if (ZIZOString_iCompare(self->parse->closed_path, entry.tag) != 0) {
            continue;
        }
        self->logging_set = 1;
        for (int i = 0; i < entry.count; ++i) {
            // The three status verbosities are named "..._STATUS_<short form>" in the long form.
            const bool status = entry.table == DDS_LoggingQosPolicy_g_VerbosityStringMapping && entry.table[i].value > 0x7;
            const std::string longForm = std::string(entry.longPrefix) + (status ? "STATUS_" : "") + entry.table[i].text;
            if (ZIZOString_iCompare(orEmpty(text), entry.table[i].text) == 0 ||
                ZIZOString_iCompare(orEmpty(text), longForm.c_str()) == 0) {
                auto *policy = reinterpret_cast<unsigned char *>(&self->qos) + self->base_offset;
                std::memcpy(policy + entry.offset, &entry.table[i].value, sizeof(DDS_Long));
                record(self, entry.offset, sizeof(DDS_Long), DDS_XML_QOS_COPY_FIELD);
                return;
            }
        }
        record(self, entry.offset, sizeof(DDS_Long), DDS_XML_QOS_COPY_FIELD);
        return;
    }
    // An empty file name or suffix keeps what the element inherited.
    const bool fileName = ZIZOString_iCompare(self->parse->closed_path, "output_file") == 0 ||
                          ZIZOString_iCompare(self->parse->closed_path, "output_file_suffix") == 0;
    if (fileName && orEmpty(text)[0] == '\0') {
        return;
    }
    for (const Field &field : LOGGING_FIELDS) {
        if (ZIZOString_iCompare(self->parse->closed_path, field.path) == 0) {
            self->logging_set = 1;
            break;
        }
    }
    onEndField(self, LOGGING_FIELDS, tag, text, context);
}

}  // extern "C"

// ---- Builtin transports -------------------------------------------------------------------------

namespace {

enum TransportGroup : unsigned {
    COMMON = 0x1,
    UDP = 0x2,
    SHMEM_ONLY = 0x4,
    UDPV4_ONLY = 0x8,   // udpv4 and udpv4_wan
    UDPV6_ONLY = 0x10,
    WAN_ONLY = 0x20,
    ANY_UDP = 0x40,     // udpv4, udpv4_wan and udpv6
};

enum class Check { None, Unsigned, Signed, Boolean, Words, MaxEight, MinusOneToOne, ZeroOrOne, NotNegative, Port,
                   ZeroCopy, Unsupported };

struct TransportSetting {
    const char *tag;
    unsigned group;
    Check check;
    const char *const *words;
};

const char *const BITMAP_WORDS[] = {"TRANSPORT_PROPERTY_BIT_BUFFER_ALWAYS_LOANED", "TRANSPORT_PROPERTY_BITMAP_DEFAULT",
                                    "KOVA_TRANSPORT_PROPERTY_BIT_BUFFER_ALWAYS_LOANED",
                                    "KOVA_TRANSPORT_PROPERTIES_BITMAP_DEFAULT", nullptr};
const char *const BLOCKING_WORDS[] = {"TRANSPORT_BLOCKING_ALWAYS",         "KOVA_TRANSPORT_UDPV4_BLOCKING_ALWAYS",
                                      "KOVA_TRANSPORT_UDPV6_BLOCKING_ALWAYS", "KOVA_TRANSPORT_UDP_BLOCKING_ALWAYS",
                                      "TRANSPORT_BLOCKING_NEVER",          "KOVA_TRANSPORT_UDPV4_BLOCKING_NEVER",
                                      "KOVA_TRANSPORT_UDPV6_BLOCKING_NEVER", "KOVA_TRANSPORT_UDP_BLOCKING_NEVER",
                                      nullptr};

const TransportSetting TRANSPORT_SETTINGS[] = {
        {"properties_bitmap", COMMON, Check::Words, BITMAP_WORDS},
        {"thread_name_prefix", COMMON, Check::MaxEight, nullptr},
        {"gather_send_buffer_count_max", COMMON, Check::Unsigned, nullptr},
        {"message_size_max", COMMON, Check::Unsigned, nullptr},
        {"address_bit_count", COMMON, Check::Unsigned, nullptr},
        {"max_interface_count", COMMON, Check::Signed, nullptr},
        {"send_socket_buffer_size", UDP, Check::Unsigned, nullptr},
        {"recv_socket_buffer_size", UDP, Check::Unsigned, nullptr},
        {"multicast_ttl", UDP, Check::Unsigned, nullptr},
        {"interface_poll_period", UDP, Check::Unsigned, nullptr},
        {"protocol_overhead_max", UDP, Check::Unsigned, nullptr},
        {"unicast_enabled", UDP, Check::Boolean, nullptr},
        {"multicast_enabled", UDP, Check::Boolean, nullptr},
        {"multicast_loopback_disabled", UDP, Check::Boolean, nullptr},
        {"reuse_multicast_receive_resource", UDP, Check::Boolean, nullptr},
        {"disable_interface_tracking", UDP, Check::Boolean, nullptr},
        {"send_ping", UDP, Check::Boolean, nullptr},
        {"force_interface_poll_detection", UDP, Check::Boolean, nullptr},
        {"ignore_loopback_interface", UDP, Check::MinusOneToOne, nullptr},
        {"use_zero_copy", UDP, Check::ZeroCopy, nullptr},
        {"send_blocking", UDP, Check::Words, BLOCKING_WORDS},
        {"transport_priority_mask", UDP, Check::Signed, nullptr},
        {"transport_priority_mapping_low", UDP, Check::Signed, nullptr},
        {"transport_priority_mapping_high", UDP, Check::Signed, nullptr},
        {"public_address", UDP, Check::None, nullptr},
        {"ignore_nonrunning_interfaces", UDP, Check::ZeroOrOne, nullptr},
        {"join_multicast_group_timeout", UDP, Check::NotNegative, nullptr},
        {"multicast_interface", UDP, Check::Unsupported, nullptr},
        {"disable_auto_interface_config", UDP, Check::Unsupported, nullptr},
        {"received_message_count_max", SHMEM_ONLY, Check::Unsigned, nullptr},
        {"receive_buffer_size", SHMEM_ONLY, Check::Unsigned, nullptr},
        {"host_id", SHMEM_ONLY, Check::Unsigned, nullptr},
        {"use_530_from_uuid_locator", SHMEM_ONLY, Check::Boolean, nullptr},
        {"enable_udp_debugging", SHMEM_ONLY, Check::Boolean, nullptr},
        {"udp_debugging_address", SHMEM_ONLY, Check::None, nullptr},
        {"udp_debugging_port", SHMEM_ONLY, Check::None, nullptr},
        {"use_checksum", UDPV4_ONLY, Check::Boolean, nullptr},
        {"enable_v4mapped", UDPV6_ONLY, Check::Boolean, nullptr},
        {"port_offset", ANY_UDP, Check::Port, nullptr},
        {"binding_ping_period", WAN_ONLY, Check::Unsigned, nullptr},
};

const char *const INTERFACE_LISTS[] = {"allow_interfaces_list", "deny_interfaces_list",
                                       "allow_multicast_interfaces_list", "deny_multicast_interfaces_list"};

struct BuiltinTransport {
    const char *tag;
    const char *prefix;
    unsigned groups;
};
const BuiltinTransport BUILTIN_TRANSPORTS[] = {
        {"shmem", "dds.transport.shmem.builtin.", COMMON | SHMEM_ONLY},
        {"udpv4", "dds.transport.UDPv4.builtin.", COMMON | UDP | UDPV4_ONLY | ANY_UDP},
        {"udpv4_wan", "dds.transport.UDPv4_WAN.builtin.", COMMON | UDP | UDPV4_ONLY | WAN_ONLY | ANY_UDP},
        {"udpv6", "dds.transport.UDPv6.builtin.", COMMON | UDP | UDPV6_ONLY | ANY_UDP}};

constexpr std::size_t TRANSPORT_TEXT_MAX = 32767;  // an interface list or the comm_ports text
constexpr std::size_t TRANSPORT_VALUE_MAX = 2047;  // any other setting's text

bool appendValue(DDS_XMLQos *self, const char *text, DDS_XMLContext *context)
{
    const std::size_t have = self->nv_value != nullptr ? std::strlen(self->nv_value) : 0;
    const std::size_t add = std::strlen(text);
    if (have + add > TRANSPORT_TEXT_MAX) {
        parseFailureAt(context, "value too long");
        return false;
    }
    char *grown = DDS_String_alloc(have + add);
    if (grown == nullptr) {
        internalFailure(context, "allocating string");
        return false;
    }
    if (have > 0) {
        std::memcpy(grown, self->nv_value, have);
    }
    std::memcpy(grown + have, text, add + 1);
    DDS_String_free(self->nv_value);
    self->nv_value = grown;
    return true;
}

void resetValue(DDS_XMLQos *self)
{
    DDS_String_free(self->nv_value);
    self->nv_value = nullptr;
}

bool assertTransportProperty(DDS_XMLQos *self, const std::string &key, const char *value, DDS_XMLContext *context,
                             std::size_t valueMax = TRANSPORT_TEXT_MAX)
{
    if (key.size() > 2047 || std::strlen(value) > valueMax) {
        parseFailureAt(context, "value too long");
        return false;
    }
    if (DDS_PropertyQosPolicyHelper_assert_property(&self->typed_properties, key.c_str(), value, DDS_BOOLEAN_FALSE) !=
        DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_XML_PARSER_ASSERT_PROPERTY_FAILURE_s, key.c_str());
        context->error = 1;
        return false;
    }
    return true;
}

// Checks a setting's text; false after a reported failure. *value receives what is stored.
bool checkSetting(DDS_XMLQos *self, const TransportSetting &setting, const char *text, std::string *value,
                  DDS_XMLContext *context)
{
    *value = text;
    const int line = DDS_XMLContext_get_current_line_number(context);
    const auto illegal = [&](const char *name) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOXXML_LOG_PARSER_ILLEGAL_VALUE_ds, line, name);
        context->error = 1;
        return false;
    };
    switch (setting.check) {
    case Check::None:
    case Check::Unsupported:
        return true;
    case Check::Unsigned: {
        DDS_UnsignedLong number = 0;
        return converts(context, [&] { DDS_XMLHelper_str_to_unsigned_int(&number, text, context); });
    }
    case Check::Signed:
    case Check::MinusOneToOne:
    case Check::ZeroOrOne:
    case Check::NotNegative: {
        DDS_Long number = 0;
        if (!converts(context, [&] { DDS_XMLHelper_str_to_int(&number, text, context); })) {
            return false;
        }
        if ((setting.check == Check::MinusOneToOne && (number < -1 || number > 1)) ||
            (setting.check == Check::ZeroOrOne && (number < 0 || number > 1)) ||
            (setting.check == Check::NotNegative && number < 0)) {
            return illegal(setting.tag);
        }
        return true;
    }
    case Check::Boolean:
    case Check::ZeroCopy: {
        DDS_Boolean flag = 0;
        if (!converts(context, [&] { DDS_XMLHelper_str_to_boolean(&flag, text, context); })) {
            return false;
        }
        if (setting.check == Check::ZeroCopy) {
            *value = flag ? "false" : "true";
        }
        return true;
    }
    case Check::Words:
        for (const char *const *word = setting.words; *word != nullptr; ++word) {
            if (ZIZOString_iCompare(text, *word) == 0) {
                return true;
            }
        }
        return illegal(setting.tag);
    case Check::MaxEight:
        if (std::strlen(text) > 8) {
            parseFailureAt(context, "thread_name_prefix too long");
            return false;
        }
        return true;
    case Check::Port: {
        DDS_Long number = -1;
        if (ZIZOString_iCompare(text, "DDS_LENGTH_UNLIMITED") != 0 && ZIZOString_iCompare(text, "LENGTH_UNLIMITED") != 0 &&
            !converts(context, [&] { DDS_XMLHelper_str_to_int(&number, text, context); })) {
            return false;
        }
        if (static_cast<DDS_UnsignedLong>(number) > 65535u) {
            parseFailureAt(context, "integer in the interval [0,65535] expected");
            return false;
        }
        return true;
    }
    }
    (void)self;
    return true;
}

const BuiltinTransport *transportOf(const char *tag)
{
    for (const BuiltinTransport &transport : BUILTIN_TRANSPORTS) {
        if (ZIZOString_iCompare(tag, transport.tag) == 0) {
            return &transport;
        }
    }
    return nullptr;
}

bool isInterfaceList(const char *tag)
{
    for (const char *list : INTERFACE_LISTS) {
        if (ZIZOString_iCompare(tag, list) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" {

void DDS_XMLQos_onStartTransportBuiltinChild(struct DDS_XMLQos *self, const char *tag, DDS_XMLContext *context)
{
    const DDS_UnsignedLong depth = self->depth;
    const char *parent = self->parse->open_tags[depth - 1];
    if (depth == 3 && isInterfaceList(tag)) {
        resetValue(self);
        self->item_pending = 1;
        return;
    }
    // comm_ports of udpv4_wan: its text is assembled from here and from the end tags.
    if (depth == 3 && isTag(tag, "comm_ports")) {
        resetValue(self);
        appendValue(self, "{", context);
        return;
    }
    if (depth == 4 && isTag(parent, "comm_ports") && isTag(tag, "default")) {
        const bool comma = self->nv_value != nullptr && std::strstr(self->nv_value, "mappings") != nullptr;
        appendValue(self, comma ? ",\"default\":{" : "\"default\":{", context);
        self->item_pending = 1;
    } else if (depth == 4 && isTag(parent, "comm_ports") && isTag(tag, "mappings")) {
        const bool comma = self->nv_value != nullptr && std::strstr(self->nv_value, "default") != nullptr;
        appendValue(self, comma ? ",\"mappings\":[" : "\"mappings\":[", context);
        self->item_pending = 1;
    } else if (depth == 5 && isTag(tag, "element") && isTag(self->parse->open_tags[3], "comm_ports")) {
        appendValue(self, self->item_pending ? "{" : ",{", context);
        self->item_pending = 1;
    }
}

void DDS_XMLQos_onEndTransportBuiltinElement(struct DDS_XMLQos *self, const char *tag, const char *text,
                                             DDS_XMLContext *context)
{
    const char *path = self->parse->closed_path;
    if (isTag(tag, "mask")) {
        onEndField(self, TRANSPORT_BUILTIN_FIELDS, tag, text, context);
        return;
    }
    const char *slash = std::strchr(path, '/');
    const std::string first = slash != nullptr ? std::string(path, static_cast<std::size_t>(slash - path)) : path;
    const BuiltinTransport *transport = transportOf(first.c_str());
    if (transport == nullptr) {
        parseFailureAt(context, "field does not exist in qos policy");
        return;
    }
    if (slash == nullptr) {
        return;  // the transport element itself
    }
    const std::string rest = slash + 1;
    const char *content = orEmpty(text);

    // Interface lists: the items joined by commas.
    const std::size_t listEnd = rest.find('/');
    const std::string head = rest.substr(0, listEnd);
    if (isInterfaceList(head.c_str())) {
        if (listEnd == std::string::npos) {
            const std::string key = std::string(transport->prefix) + "parent." + head;
            const std::string value = self->nv_value != nullptr ? self->nv_value : "";
            resetValue(self);
            assertTransportProperty(self, key, value.c_str(), context);
        } else if (ZIZOString_iCompare(rest.c_str() + listEnd + 1, "element") == 0) {
            if (!self->item_pending) {
                appendValue(self, ",", context);
            }
            self->item_pending = 0;
            appendValue(self, content, context);
        }
        return;
    }

    // comm_ports of udpv4_wan: a JSON object of the default ports and the mappings.
    if (ZIZOString_iCompare(head.c_str(), "comm_ports") == 0 && (transport->groups & WAN_ONLY) != 0) {
        if (listEnd == std::string::npos) {
            appendValue(self, "}", context);
            const std::string value = self->nv_value != nullptr ? self->nv_value : "";
            resetValue(self);
            assertTransportProperty(self, std::string(transport->prefix) + "comm_ports", value.c_str(), context);
            return;
        }
        const std::string inner = rest.substr(listEnd + 1);
        if (inner == "default" || inner == "mappings/element") {
            appendValue(self, "}", context);
        } else if (inner == "mappings") {
            appendValue(self, "]", context);
        } else if (isTag(tag, "rtps") || isTag(tag, "host") || isTag(tag, "public")) {
            std::string member = self->item_pending ? "\"" : ",\"";
            self->item_pending = 0;
            member += tag;
            member += "\":";
            member += content;
            appendValue(self, member.c_str(), context);
        }
        return;
    }
    if (listEnd != std::string::npos) {
        return;
    }
    for (const TransportSetting &setting : TRANSPORT_SETTINGS) {
        if ((setting.group & transport->groups) == 0 || !isTag(head.c_str(), setting.tag)) {
            continue;
        }
        if (setting.check == Check::Unsupported) {
            DDSLog_warn(DDS_SUBMODULE_MASK_XML, DDS_LOG_XML_PARSER_UNSUPPORTED_TAG_VANTOR_ds,
                        DDS_XMLContext_get_current_line_number(context), tag);
            return;
        }
        std::string value;
        if (!checkSetting(self, setting, content, &value, context)) {
            return;
        }
        std::string key = transport->prefix;
        key += setting.group == COMMON ? "parent." : "";
        key += setting.check == Check::ZeroCopy ? "no_zero_copy" : setting.tag;
        assertTransportProperty(self, key, value.c_str(), context, TRANSPORT_VALUE_MAX);
        return;
    }
}

}  // extern "C"

// ---- Octet data, properties and data tags -------------------------------------------------------

namespace {


constexpr std::size_t OCTET_TEXT_MAX = 2047;
constexpr std::size_t NV_VALUE_MAX = 32767;

// Reads the bytes of an octet text into bytes; false after a reported failure.
bool readOctets(const char *text, unsigned char *bytes, DDS_Long *count, DDS_XMLContext *context)
{
    const std::size_t length = std::strlen(text);
    if (length > OCTET_TEXT_MAX) {
        parseFailureAt(context, "octet sequence too long");
        return false;
    }
    bool list = std::strpbrk(text, ",xX") != nullptr;
    if (!list && (length == 2 || length == 3)) {
        if (context->byteBaseFormat == VOX_XML_BASE_FORMAT_UNDECLARED) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_XML_PARSER_UNDEFINED_PI_BYTEDATA_ds,
                             DDS_XMLContext_get_current_line_number(context), "vox-baseformat");
            context->error = 1;
            return false;
        }
        list = context->byteBaseFormat == VOX_XML_BASE_FORMAT_DEC;
    }
    *count = 0;
    if (list) {
        char work[OCTET_TEXT_MAX + 1];
        std::memcpy(work, text, length + 1);
        char *piece = work;
        while (piece != nullptr) {
            char *rest = DDS_XMLHelper_separateFirstElementFromCommaSeparatedList(piece);
            DDS_Long value = 0;
            if (!converts(context, [&] { DDS_XMLHelper_str_to_int(&value, piece, context); })) {
                return false;
            }
            bytes[(*count)++] = static_cast<unsigned char>(value & 0xff);
            piece = rest;
        }
        return true;
    }
    if (length % 2 != 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_XML_PARSER_INVALID_BYTEDATA_ds,
                         DDS_XMLContext_get_current_line_number(context), text);
        context->error = 1;
        return false;
    }
    for (std::size_t i = 0; i < length; i += 2) {
        const char pair[5] = {'0', 'x', text[i], text[i + 1], '\0'};
        DDS_Long value = 0;
        if (!converts(context, [&] { DDS_XMLHelper_str_to_int(&value, pair, context); })) {
            return false;
        }
        bytes[(*count)++] = static_cast<unsigned char>(value & 0xff);
    }
    return true;
}

void onEndOctetData(DDS_XMLQos *self, DDS_OctetSeq *value, const char *tag, const char *text, DDS_XMLContext *context)
{
    if (!isTag(tag, "value") || self->depth != 1) {
        return;
    }
    DDS_XMLQos_onEndOctetSequenceElement(self, value, tag, text, context);
    record(self, 0, sizeof(DDS_OctetSeq), DDS_XML_QOS_COPY_OCTET_SEQ);
}

// name and value children of the two name/value lists; false after a failure.
bool takeNameOrValue(DDS_XMLQos *self, const char *tag, const char *text)
{
    const char *content = orEmpty(text);
    if (isTag(tag, "name")) {
        if (self->nv_name_pending) {
            return false;
        }
        const std::size_t length = std::strlen(content);
        if (length >= sizeof(self->parse->nv_name)) {
            return false;
        }
        self->nv_name_pending = 1;
        std::memcpy(self->parse->nv_name, content, length + 1);
        return true;
    }
    if (isTag(tag, "value")) {
        if (!self->nv_name_pending || std::strlen(content) > NV_VALUE_MAX) {
            return false;
        }
        self->nv_name_pending = 0;
        return DDS_String_replace(&self->nv_value, content) != nullptr;
    }
    return true;
}

// The message of a refused name or value child.
const char *nameOrValueProblem(DDS_XMLQos *self, const char *tag, const char *text)
{
    const std::size_t length = std::strlen(orEmpty(text));
    if (isTag(tag, "name")) {
        return self->nv_name_pending ? "name/value element has no value specified" : "name too long";
    }
    if (!self->nv_name_pending) {
        return "name/value element has no name specified";
    }
    return length > NV_VALUE_MAX ? "value too long" : "allocating string";
}

// The first item of a list given without inheritance empties the inherited list.
template <typename Seq, typename SetMaximum>
bool startNameValueList(DDS_XMLQos *self, Seq *seq, SetMaximum setMaximum, const char *tag, DDS_XMLContext *context)
{
    if ((isTag(tag, "name") || isTag(tag, "value") || isTag(tag, "propagate") || isTag(tag, "element")) &&
        !self->sequence_started) {
        if (!setMaximum(seq, 0)) {
            internalFailure(context, "failed to set sequence maximum");
            return false;
        }
        self->sequence_started = 1;
    }
    return true;
}

}  // namespace

extern "C" {

DDS_Long DDS_XMLQos_parseNameOrValue(struct DDS_XMLQos *self, const char *tag, const char *text,
                                     DDS_XMLContext *context)
{
    if (self == nullptr || tag == nullptr) {
        return 1;
    }
    if (!takeNameOrValue(self, tag, text)) {
        parseFailureAt(context, nameOrValueProblem(self, tag, text));
        return 0;
    }
    return 1;
}

DDS_Boolean DDS_XMLQos_onEndOctetArrayElement(struct DDS_XMLQos *, DDS_Long count, unsigned char *bytes, const char *,
                                              const char *text, DDS_XMLContext *context)
{
    const char *content = orEmpty(text);
    const std::size_t length = std::strlen(content);
    if (length > OCTET_TEXT_MAX) {
        parseFailureAt(context, "octet array too long");
        return DDS_BOOLEAN_FALSE;
    }
    char work[OCTET_TEXT_MAX + 1];
    std::memcpy(work, content, length + 1);
    char *piece = work;
    for (DDS_Long i = 0; i < count; ++i) {
        if (piece == nullptr) {
            internalFailure(context, "unexpected array size");
            return DDS_BOOLEAN_FALSE;
        }
        char *rest = DDS_XMLHelper_separateFirstElementFromCommaSeparatedList(piece);
        DDS_Long value = 0;
        if (!converts(context, [&] { DDS_XMLHelper_str_to_int(&value, piece, context); })) {
            return DDS_BOOLEAN_FALSE;
        }
        bytes[i] = static_cast<unsigned char>(value & 0xff);
        piece = rest;
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_XMLQos_onEndOctetSequenceElement(struct DDS_XMLQos *, struct DDS_OctetSeq *target, const char *,
                                          const char *text, DDS_XMLContext *context)
{
    unsigned char bytes[OCTET_TEXT_MAX + 1];
    DDS_Long count = 0;
    if (!readOctets(orEmpty(text), bytes, &count, context)) {
        return;
    }
    if (!DDS_OctetSeq_set_maximum(target, count)) {
        internalFailure(context, "failed to set sequence maximum");
        return;
    }
    if (!DDS_OctetSeq_from_array(target, bytes, count)) {
        internalFailure(context, "failed to copy sequence from array");
    }
}

void DDS_XMLQos_onEndUserDataElement(struct DDS_XMLQos *self, const char *tag, const char *text,
                                     DDS_XMLContext *context)
{
    onEndOctetData(self, &self->qos.user_data.value, tag, text, context);
}

void DDS_XMLQos_onEndTopicDataElement(struct DDS_XMLQos *self, const char *tag, const char *text,
                                      DDS_XMLContext *context)
{
    onEndOctetData(self, &self->qos.topic_data.value, tag, text, context);
}

void DDS_XMLQos_onEndGroupDataElement(struct DDS_XMLQos *self, const char *tag, const char *text,
                                      DDS_XMLContext *context)
{
    onEndOctetData(self, &self->qos.group_data.value, tag, text, context);
}

void DDS_XMLQos_onEndPropertyElement(struct DDS_XMLQos *self, const char *tag, const char *text,
                                     DDS_XMLContext *context)
{
    DDS_PropertyQosPolicy *policy = &self->qos.property;
    if (!startNameValueList(self, &policy->value, DDS_PropertySeq_set_maximum, tag, context)) {
        return;
    }
    if (!DDS_XMLQos_parseNameOrValue(self, tag, text, context)) {
        parseFailureAt(context, "property name or value");
        return;
    }
    if (isTag(tag, "propagate")) {
        DDS_Boolean value = 0;
        if (converts(context, [&] { DDS_XMLHelper_str_to_boolean(&value, orEmpty(text), context); })) {
            self->nv_propagate = value;
        }
        return;
    }
    if (!isTag(tag, "element")) {
        return;
    }
    if (self->nv_name_pending) {
        parseFailureAt(context, "property element has no value specified");
        return;
    }
    self->nv_name_pending = 1;
    const char *value = orEmpty(self->nv_value);
    if (self->inherit) {
        if (DDS_PropertyQosPolicyHelper_assert_property(policy, self->parse->nv_name, value, self->nv_propagate) !=
            DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_XML_PARSER_ASSERT_PROPERTY_FAILURE_s, self->parse->nv_name);
            context->error = 1;
            return;
        }
    } else {
        const DDS_ReturnCode_t added =
                DDS_PropertyQosPolicyHelper_add_property(policy, self->parse->nv_name, value, self->nv_propagate);
        if (added != DDS_RETCODE_OK && added != DDS_RETCODE_PRECONDITION_NOT_MET) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_XML_PARSER_ADD_PROPERTY_FAILURE_s, self->parse->nv_name);
            context->error = 1;
            return;
        }
    }
    const DDS_Long index = DDS_PropertyQosPolicyHelper_lookup_property_index(policy, self->parse->nv_name, nullptr);
    if (index < 0 || index > 0xffff) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILED_TO_GET_TEMPLATE, "Property '%s' in %s.",
                                 self->parse->nv_name, self->base.name != nullptr ? self->base.name : self->base.tagName);
        context->error = 1;
        return;
    }
    DDS_XMLQos_createModificationEntry(self, 0, static_cast<DDS_UnsignedShort>(index), DDS_XML_QOS_COPY_PROPERTY);
}

void DDS_XMLQos_onEndDataTagElement(struct DDS_XMLQos *self, const char *tag, const char *text,
                                    DDS_XMLContext *context)
{
    DDS_DataTags *policy = &self->qos.data_tags;
    record(self, 0, sizeof(DDS_TagSeq), DDS_XML_QOS_COPY_TAG_SEQ);
    if (!startNameValueList(self, &policy->tags, DDS_TagSeq_set_maximum, tag, context)) {
        return;
    }
    if (!DDS_XMLQos_parseNameOrValue(self, tag, text, context)) {
        parseFailureAt(context, "tag name or value");
        return;
    }
    if (!isTag(tag, "element")) {
        return;
    }
    if (self->nv_name_pending) {
        parseFailureAt(context, "tag element has no value specified");
        return;
    }
    self->nv_name_pending = 1;
    const char *value = orEmpty(self->nv_value);
    if (self->inherit) {
        if (DDS_DataTagQosPolicyHelper_assert_tag(policy, self->parse->nv_name, value) != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_ASSERT_FAILURE_s, self->parse->nv_name);
            context->error = 1;
        }
    } else if (DDS_DataTagQosPolicyHelper_add_tag(policy, self->parse->nv_name, value) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_ADD_FAILURE_s, self->parse->nv_name);
        context->error = 1;
    }
}

}  // extern "C"

namespace ddsxml {

const Field *policyFields(DDS_XMLQosEndTagHandler handler, std::size_t *count)
{
    struct Table {
        DDS_XMLQosEndTagHandler handler;
        const Field *fields;
        std::size_t count;
    };
#define TABLE(NAME, FIELDS) {DDS_XMLQos_onEnd##NAME##Element, FIELDS, sizeof(FIELDS) / sizeof(FIELDS[0])}
    static const Table tables[] = {
            TABLE(Durability, DURABILITY_FIELDS),
            TABLE(DurabilityService, DURABILITY_SERVICE_FIELDS),
            TABLE(Deadline, DEADLINE_FIELDS),
            TABLE(LatencyBudget, LATENCY_BUDGET_FIELDS),
            TABLE(Liveliness, LIVELINESS_FIELDS),
            TABLE(Reliability, RELIABILITY_FIELDS),
            TABLE(DestinationOrder, DESTINATION_ORDER_FIELDS),
            TABLE(History, HISTORY_FIELDS),
            TABLE(ResourceLimits, RESOURCE_LIMITS_FIELDS),
            TABLE(TransportPriority, TRANSPORT_PRIORITY_FIELDS),
            TABLE(Lifespan, LIFESPAN_FIELDS),
            TABLE(Ownership, OWNERSHIP_FIELDS),
            TABLE(TypeConsistency, TYPE_CONSISTENCY_FIELDS),
            TABLE(OwnershipStrength, OWNERSHIP_STRENGTH_FIELDS),
            TABLE(UserWriterDataLifecycle, WRITER_DATA_LIFECYCLE_FIELDS),
            TABLE(DataWriterResourceLimits, WRITER_RESOURCE_LIMITS_FIELDS),
            TABLE(DataWriterTransferMode, TRANSFER_MODE_FIELDS),
            TABLE(PublishMode, PUBLISH_MODE_FIELDS),
            TABLE(TopicQuery, TOPIC_QUERY_FIELDS),
            TABLE(Batch, BATCH_FIELDS),
            TABLE(DataWriterProtocol, DATAWRITER_PROTOCOL_FIELDS),
            TABLE(Availability, AVAILABILITY_FIELDS),
            TABLE(TransportSelection, TRANSPORT_SELECTION_FIELDS),
            TABLE(Service, SERVICE_FIELDS),
            TABLE(TimeBasedFilter, TIME_BASED_FILTER_FIELDS),
            TABLE(ReaderDataLifecycle, READER_DATA_LIFECYCLE_FIELDS),
            TABLE(DataReaderResourceLimits, READER_RESOURCE_LIMITS_FIELDS),
            TABLE(DataReaderProtocol, DATAREADER_PROTOCOL_FIELDS),
            TABLE(EntityName, ENTITY_NAME_FIELDS),
            TABLE(Presentation, PRESENTATION_FIELDS),
            TABLE(EntityFactory, ENTITY_FACTORY_FIELDS),
            TABLE(AsynchronousPublisher, ASYNCHRONOUS_PUBLISHER_FIELDS),
            TABLE(ExclusiveArea, EXCLUSIVE_AREA_FIELDS),
            TABLE(PublisherProtocol, PUBLISHER_PROTOCOL_FIELDS),
            TABLE(SubscriberProtocol, SUBSCRIBER_PROTOCOL_FIELDS),
            TABLE(TopicProtocol, TOPIC_PROTOCOL_FIELDS),
            TABLE(Partition, PARTITION_FIELDS),
            TABLE(ParticipantResourceLimits, PARTICIPANT_RESOURCE_LIMITS_FIELDS),
            TABLE(DomainParticipantProtocol, PARTICIPANT_PROTOCOL_FIELDS),
            TABLE(WireProtocol, WIRE_PROTOCOL_FIELDS),
            TABLE(TransportBuiltin, TRANSPORT_BUILTIN_FIELDS),  // the mask; settings become properties
            TABLE(Discovery, DISCOVERY_FIELDS),
            TABLE(Event, EVENT_FIELDS),
            TABLE(ReceiverPool, RECEIVER_POOL_FIELDS),
            TABLE(Database, DATABASE_FIELDS),
            TABLE(TypeSupport, TYPE_SUPPORT_FIELDS),
            TABLE(Logging, LOGGING_FIELDS),
            TABLE(TransportUnicast, UNICAST_FIELDS),
            TABLE(TransportMulticast, MULTICAST_FIELDS),
            TABLE(LocatorFilter, MULTI_CHANNEL_FIELDS),
            TABLE(TransportEncapsulation, ENCAPSULATION_FIELDS),
            TABLE(DataRepresentation, REPRESENTATION_FIELDS),
            TABLE(TransportMulticastMapping, MULTICAST_MAPPING_FIELDS),
            TABLE(DiscoveryConfig, DISCOVERY_CONFIG_FIELDS),
            TABLE(Monitoring, MONITORING_FIELDS),
    };
#undef TABLE
    for (const Table &table : tables) {
        if (table.handler == handler) {
            *count = table.count;
            return table.fields;
        }
    }
    *count = 0;
    return nullptr;
}

}  // namespace ddsxml

namespace ddsxml {

bool replaceString(char **target, const char *text)
{
    const char *old = *target;
    const bool builtin = old == DDS_DEFAULT_FLOW_CONTROLLER_NAME || old == DDS_FIXED_RATE_FLOW_CONTROLLER_NAME ||
                         old == DDS_ON_DEMAND_FLOW_CONTROLLER_NAME || redevadi::filtername::isBuiltin(old);
    if (text == nullptr) {
        if (!builtin) {
            DDS_String_free(*target);
        }
        *target = nullptr;
        return true;
    }
    if (!builtin) {
        return DDS_String_replace(target, text) != nullptr;
    }
    char *copy = DDS_String_dup(text);
    if (copy == nullptr) {
        return false;
    }
    *target = copy;
    return true;
}

}  // namespace ddsxml
