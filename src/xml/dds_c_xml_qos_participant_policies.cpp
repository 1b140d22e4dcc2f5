// End-tag handlers of the participant and participant-factory policies: resource limits, wire
// protocol, discovery, the event, receiver-pool and database threads, the discovery
// configuration of the builtin endpoints, logging and monitoring, with their field tables.
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string>

#include "common/dds_log.h"
#include "xml/dds_c_xml_qos_fields.hpp"
#include "zizo/zizo_string.h"

namespace ddsxml::qos {

using ParticipantLimits = DDS_DomainParticipantResourceLimitsQosPolicy;
// Each row ties an element path inside the policy to a value type and a member position counted
// from the start of the policy. The table holds no pointers, so one constant copy serves each
// policy instance, and the end handler adds the address of the instance being filled. The type in
// a row must match its member, because the value is written at that position by type. Allocation
// rows are looked up by their whole path and the single values by tag name alone, so a single
// value's name has to stay unique in the table.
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
// The port parameters are members of a nested struct, so their rows carry a two-part path such as
// "rtps_well_known_ports/port_base". The end handler builds that same prefix by hand, so renaming
// the outer member here means changing the handler as well. The reserved port mask may combine
// several names, while the automatic id kind takes a single word.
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


using Discovery = DDS_DiscoveryQosPolicy;
// The three string lists are filled from "element" children, and the end handler repeats their
// names to decide which parents may hold such an item. A fourth list added here would also have to
// be named there, or its items would be rejected as unknown fields.
const Field DISCOVERY_FIELDS[] = {Field{"enabled_transports", Ft::StringSeq, AT(Discovery, enabled_transports)},
                                  Field{"initial_peers", Ft::StringSeq, AT(Discovery, initial_peers)},
                                  Field{"multicast_receive_addresses", Ft::StringSeq,
                                        AT(Discovery, multicast_receive_addresses)},
                                  FIELD(Discovery, metatraffic_transport_priority, Long),
                                  FIELD(Discovery, accept_unknown_peers, Bool),
                                  FIELD(Discovery, enable_endpoint_discovery, Bool)};

// The thread rows are present although the end handler sends thread-settings tags elsewhere before
// it consults the table. Through the table's own lookup, only the two counts are normally reached
// from an end tag.
const Field EVENT_FIELDS[] = {THREAD(DDS_EventQosPolicy, thread), FIELD(DDS_EventQosPolicy, initial_count, Long),
                              FIELD(DDS_EventQosPolicy, max_count, Long)};

using ReceiverPool = DDS_ReceiverPoolQosPolicy;
// The thread member comes first here as it does in the struct, which a static assertion further
// down enforces. The remaining rows are plain members with one-part paths.
const Field RECEIVER_POOL_FIELDS[] = {THREAD(ReceiverPool, thread),
                                      FIELD(ReceiverPool, initial_receive_threads, Long),
                                      FIELD(ReceiverPool, max_receive_threads, Long),
                                      FIELD(ReceiverPool, buffer_size, Long),
                                      FIELD(ReceiverPool, buffer_alignment, Long),
                                      FIELD(ReceiverPool, is_timestamp_enabled, Bool)};

using Database = DDS_DatabaseQosPolicy;
// The three times use the Duration type, so each stands for a whole duration struct at its
// position and not for a single number. The thread rows follow the same arrangement as in the
// event and receiver-pool tables.
const Field DATABASE_FIELDS[] = {THREAD(Database, thread),
                                 Field{"shutdown_timeout", Ft::Duration, AT(Database, shutdown_timeout)},
                                 Field{"cleanup_period", Ft::Duration, AT(Database, cleanup_period)},
                                 Field{"shutdown_cleanup_period", Ft::Duration, AT(Database, shutdown_cleanup_period)},
                                 FIELD(Database, initial_records, Long),
                                 FIELD(Database, max_skiplist_level, Long),
                                 // table_allocation_block_size is accepted and changes nothing.
                                 FIELD(Database, max_weak_references, Long),
                                 FIELD(Database, initial_weak_references, Long)};

using Logging = DDS_LoggingQosPolicy;
// Only the members with free values have rows here. The verbosity, category and print format are
// resolved from word tables inside the end handler, which returns before this table is searched
// for them.
const Field LOGGING_FIELDS[] = {FIELD(Logging, output_file, String), FIELD(Logging, output_file_suffix, String),
                                FIELD(Logging, max_bytes_per_file, Long), FIELD(Logging, max_files, Long)};


// ---- Discovery configuration ------------------------------------------------------------------

#define SUB_THREAD(P, outer, member)                                                                     \
    Field{#outer "/" #member "/mask", Ft::ThreadMask, AT(P, outer.member.mask)},                         \
            Field{#outer "/" #member "/priority", Ft::Long, AT(P, outer.member.priority)},               \
            Field{#outer "/" #member "/stack_size", Ft::Long, AT(P, outer.member.stack_size)},           \
            Field{#outer "/" #member "/cpu_list", Ft::LongSeq, AT(P, outer.member.cpu_list)},            \
            enumField(#outer "/" #member "/cpu_rotation", AT(P, outer.member.cpu_rotation), CPU_ROTATION_KINDS)
// Expands to three rows for one publish mode. The flow controller name and the priority each carry
// a word table with its count, unlike the thread priority above, which is a plain number. A use
// with publication_writer_publish_mode gives paths such as "publication_writer_publish_mode/kind".
#define SUB_PUBLISH_MODE(P, outer)                                                                       \
    enumField(#outer "/kind", AT(P, outer.kind), PUBLISH_MODE_KINDS),                                    \
            Field{#outer "/flow_controller_name", Ft::String, AT(P, outer.flow_controller_name),         \
                  FLOW_CONTROLLER_NAMES, FLOW_CONTROLLER_NAME_COUNT},                                    \
            Field{#outer "/priority", Ft::Long, AT(P, outer.priority), PRIORITY_WORDS, PRIORITY_WORD_COUNT}
// Expands to thirteen rows, one for each limit a builtin reader has. There is deliberately no row
// for max_samples_per_remote_writer or max_routes_per_writer, and the discovery configuration
// handler catches those two before the table is searched.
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
// Expands to nineteen rows: four single values and three threads of five rows each. The thread
// macro receives the outer name unchanged, so asynchronous_publisher yields
// "asynchronous_publisher/thread/mask" and likewise for the batch and topic query threads.
#define SUB_ASYNCHRONOUS_PUBLISHER(P, outer)                                                             \
    SUB_FIELD(P, outer, disable_asynchronous_write, Bool), SUB_THREAD(P, outer, thread),                 \
            SUB_FIELD(P, outer, disable_asynchronous_batch, Bool),                                       \
            SUB_THREAD(P, outer, asynchronous_batch_thread),                                             \
            enumField(#outer "/asynchronous_batch_blocking_kind", AT(P, outer.asynchronous_batch_blocking_kind), \
                      BATCH_BLOCKING_KINDS),                                                             \
            SUB_FIELD(P, outer, disable_topic_query_publication, Bool),                                  \
            SUB_THREAD(P, outer, topic_query_publication_thread)

// Exactly one of these words may be given, unlike the bit names below, which are entries of a
// mask. The table is handed over without a count or an end marker, so a new word needs only a new
// row.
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
// Paths have one or two parts, and the nested ones come from the macros. Both mask rows use the
// same bit table, so a short name listed twice there must keep one value: MASK_NONE is 0x0 both
// times and MASK_DEFAULT is 0x3 both times. Combined names are the union of their parts, for
// example SDP is SPDP 0x1 with SEDP 0x2, giving 0x3, and SDP2 is 0x10 with 0x2, giving 0x12.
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
    // The sequence call's own result type is reduced to a plain bool here, zero becoming false, so
    // that the function can be passed to ListOps as a template argument.
    return DDS_MonitoringMetricSelectionSeq_ensure_length(s, l, m) != 0;
}
// Companion of selectionEnsure for the capacity alone: it sets the maximum and leaves asking for a
// length to the other. The two are wrapped for the same reason, whereas the sequence's reference
// and length functions go into ListOps directly.
bool selectionMaximum(DDS_MonitoringMetricSelectionSeq *s, DDS_Long m)
{
    return DDS_MonitoringMetricSelectionSeq_set_maximum(s, m) != 0;
}
using SelectionOps = ListOps<DDS_MonitoringMetricSelectionSeq, DDS_MonitoringMetricSelection, selectionEnsure,
                             DDS_MonitoringMetricSelectionSeq_get_reference,
                             DDS_MonitoringMetricSelectionSeq_get_length, selectionMaximum>;
using Selection = DDS_MonitoringMetricSelection;
// Paths and positions here are relative to one metric selection, not to the monitoring policy. The
// resource selection is a single string, and the two metric selections are string lists nested
// inside the record, so each list item owns lists of its own.
const Field SELECTION_FIELDS[] = {
        FIELD(Selection, resource_selection, String),
        Field{"enabled_metrics_selection", Ft::StringSeq, AT(Selection, enabled_metrics_selection)},
        Field{"disabled_metrics_selection", Ft::StringSeq, AT(Selection, disabled_metrics_selection)}};
// Binds the list operations, the row table of one item and the copy kind into the SELECTIONS
// descriptor. The monitoring table takes its address for "telemetry_data/metrics", so this
// definition has to stand before that table.
RECORD_LIST(SELECTIONS, SelectionOps, SELECTION_FIELDS, DDS_XML_QOS_COPY_METRIC_SELECTION_SEQ,
            DDS_MonitoringMetricSelectionSeq);


// Expands to the five rows of a thread that sits three levels deep, for example
// "distribution_settings/event_settings/thread/priority". It names Monitoring, whose alias is
// declared only further down. That works because a macro body is resolved where it is used, so the
// alias has to precede the table and not this definition.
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
// One row for a member of a struct inside distribution_settings. The type argument is pasted
// behind Ft::, so it must be spelled as an enumerator such as Bool, ULong or Duration. For
// example, dedicated_participant, domain_id and Long give the path
// "distribution_settings/dedicated_participant/domain_id" with type Ft::Long.
#define DISTRIBUTION(outer, member, type)                                                                \
    Field{"distribution_settings/" #outer "/" #member, Ft::type, AT(Monitoring, distribution_settings.outer.member)}

using Monitoring = DDS_MonitoringQosPolicy;
// Leaf names repeat in this table, so only the whole path identifies a row: "enable" exists at the
// top and under dedicated_participant, and datawriter_qos_profile_name exists under three
// different settings. The end handler relies on this when it decides whether a closing element has
// a row of its own. The metrics row is the one whose value is a list of records, described by
// SELECTIONS.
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

// The counts are taken here because sizeof needs the complete array, and code that sees only a
// declaration without a bound cannot compute them. Each is derived from its table, so adding a row
// needs no change here.
const std::size_t PARTICIPANT_RESOURCE_LIMITS_FIELDS_COUNT = sizeof(PARTICIPANT_RESOURCE_LIMITS_FIELDS) / sizeof(PARTICIPANT_RESOURCE_LIMITS_FIELDS[0]);
const std::size_t WIRE_PROTOCOL_FIELDS_COUNT = sizeof(WIRE_PROTOCOL_FIELDS) / sizeof(WIRE_PROTOCOL_FIELDS[0]);
const std::size_t DISCOVERY_FIELDS_COUNT = sizeof(DISCOVERY_FIELDS) / sizeof(DISCOVERY_FIELDS[0]);
// The count covers rows after macro expansion, so it is larger than the number of entries written
// in the table: the thread entry stands for several rows.
const std::size_t EVENT_FIELDS_COUNT = sizeof(EVENT_FIELDS) / sizeof(EVENT_FIELDS[0]);
const std::size_t RECEIVER_POOL_FIELDS_COUNT = sizeof(RECEIVER_POOL_FIELDS) / sizeof(RECEIVER_POOL_FIELDS[0]);
const std::size_t DATABASE_FIELDS_COUNT = sizeof(DATABASE_FIELDS) / sizeof(DATABASE_FIELDS[0]);
const std::size_t LOGGING_FIELDS_COUNT = sizeof(LOGGING_FIELDS) / sizeof(LOGGING_FIELDS[0]);
// Most rows of this table come from macros, so counting its source lines would give a wrong
// number. One SUB_PUBLISH_MODE line alone adds three rows and the asynchronous publisher line adds
// nineteen.
const std::size_t DISCOVERY_CONFIG_FIELDS_COUNT = sizeof(DISCOVERY_CONFIG_FIELDS) / sizeof(DISCOVERY_CONFIG_FIELDS[0]);
// Each of the three MONITORING_THREAD lines adds five rows to this count.
const std::size_t MONITORING_FIELDS_COUNT = sizeof(MONITORING_FIELDS) / sizeof(MONITORING_FIELDS[0]);

}  // namespace ddsxml::qos

using namespace ddsxml::qos;

extern "C" {

// Wire protocol: the CRC requirement settings are accepted with a warning and have no effect.
void DDS_XMLQos_onEndWireProtocolElement(struct DDS_XMLQos *self, const char *tag, const char *text,
                                         DDS_XMLContext *context)
{
    // The test uses the tag alone, so these names are caught at any depth in the policy, and it
    // comes first so that they never reach a lookup that has no row for them.
    if (warnsUnsupported(self, tag, {"require_crc", "computed_crc_kind", "allowed_crc_mask"}, context)) {
        return;
    }
    // The port parameters set rtps_well_known_ports wherever they sit inside the policy.
    const std::string ports = std::string("rtps_well_known_ports/") + tag;
    // The prefixed name is compared with whole row paths, so only the real port parameters match.
    // Tag "port_base" becomes "rtps_well_known_ports/port_base" and finds its row, while
    // "participant_id" becomes "rtps_well_known_ports/participant_id", finds none and goes on to
    // the ordinary handling below, even though participant_id_gain starts with the same letters.
    for (const Field &field : WIRE_PROTOCOL_FIELDS) {
        if (ZIZOString_iCompare(field.path, ports.c_str()) == 0) {
            // The policy starts base_offset bytes into self->qos. The sum is done on a byte
            // pointer because the offset counts bytes, and row positions are then added to this
            // address.
            auto *policy = reinterpret_cast<unsigned char *>(&self->qos) + self->base_offset;
            // The path is passed explicitly here, since the element may have closed at a place
            // whose own path differs from the row's. The plain tag goes along separately from the
            // path that selects the row.
            dispatchField(self, policy, WIRE_PROTOCOL_FIELDS, sizeof WIRE_PROTOCOL_FIELDS / sizeof(Field),
                          ports.c_str(), tag, text, context, 0);
            return;
        }
    }
    // Reached by the members outside the port group, and also by tags the policy does not know.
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
// The thread handlers write to the thread settings as the opening member of each policy. If a
// member were ever placed in front of it in one of the three structs, the build would stop here.
static_assert(offsetof(DDS_EventQosPolicy, thread) == 0 && offsetof(DDS_ReceiverPoolQosPolicy, thread) == 0 &&
                      offsetof(DDS_DatabaseQosPolicy, thread) == 0,
              "the thread settings open the three policies");
// Each line defines one C-linkage function, DDS_XMLQos_onEndEventElement being the first. For a
// thread-settings tag it builds a temporary policy with default values, passes its thread beside
// the real one, and finalizes the temporary afterwards. The initialize, get_default, use and
// finalize order must hold, and the called handler must not keep a pointer into the temporary,
// which ends with the call. Other tags go to the field table. The policy name is pasted into the
// function names, so it must be the exact type name.
DDS_XML_QOS_DEFINE_THREAD_HANDLER(Event, DDS_EventQosPolicy, EVENT_FIELDS)
DDS_XML_QOS_DEFINE_THREAD_HANDLER(ReceiverPool, DDS_ReceiverPoolQosPolicy, RECEIVER_POOL_FIELDS)
DDS_XML_QOS_DEFINE_THREAD_HANDLER(Database, DDS_DatabaseQosPolicy, DATABASE_FIELDS)// Monitoring: an element given in the policy marks it as set, so the factory applies it.
void DDS_XMLQos_onEndMonitoringElement(struct DDS_XMLQos *self, const char *tag, const char *text,
                                       DDS_XMLContext *context)
{
    // The error value at entry is kept so that the handler can tell whether this very element
    // changed it. Both ways out of the function compare against it before marking the policy as
    // set.
    const int32_t before = context->error;
    // The policy's own enable and application_name, and the distribution's publisher profile name,
    // are taken wherever they close when no deeper record takes them.
    const char *path = self->parse->closed_path;
    // A path without a slash already names a member directly under the policy, so only nested
    // elements need this rerouting. The three tags are tested by name because the path itself may
    // be one the table does not contain.
    if (std::strchr(path, '/') != nullptr &&
        (isTag(tag, "enable") || isTag(tag, "application_name") || isTag(tag, "publisher_qos_profile_name"))) {
        // Tells whether the closing element has a row of its own. For
        // "distribution_settings/dedicated_participant/enable" it becomes true and the
        // participant's own flag is set in the normal way. For "telemetry_data/enable" it stays
        // false and the value goes to the policy's enable.
        bool placed = false;
        // The whole path is compared and not just the leaf, since a leaf such as "enable" would
        // match the policy's own row everywhere. Once a row has matched, the short-circuit skips
        // the remaining comparisons.
        for (const Field &field : MONITORING_FIELDS) {
            placed = placed || ZIZOString_iCompare(field.path, path) == 0;
        }
        if (!placed) {
            // The publisher profile name has its row under distribution_settings, so its target
            // needs that prefix. The other two are direct members, and their tag is already the
            // complete row path.
            const char *target =
                    isTag(tag, "publisher_qos_profile_name") ? "distribution_settings/publisher_qos_profile_name" : tag;
            auto *policy = reinterpret_cast<unsigned char *>(&self->qos) + self->base_offset;
            // The substituted target selects the row, while the original tag is still passed on as
            // the element that closed.
            dispatchField(self, policy, MONITORING_FIELDS, sizeof MONITORING_FIELDS / sizeof(Field), target, tag, text,
                          context, 0);
            // The mark is set only if the dispatch left the error value as it was, so an element
            // whose value is refused does not by itself cause the policy to count as given. This
            // branch returns early and therefore has to repeat the step at the end of the
            // function.
            if (context->error == before) {
                self->monitoring_set = 1;
            }
            return;
        }
    }
    // Handles top-level elements, nested ones with a row of their own, and the rest of the unknown
    // ones.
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
    // These two are recognized by tag before any path is examined, so the allocation and
    // single-value lookups below never see them.
    if (warnsUnsupported(self, tag, {"max_receive_ports", "max_destination_ports"}, context)) {
        return;
    }
    static const char TYPE_ALLOCATION[] = "local_type_allocation";
    // The constant has 21 characters and its sizeof is 22 with the terminator, hence the
    // subtraction. The character at index 21 must end the path or be a slash, so
    // "local_type_allocation/max_count" is taken but a longer name that merely starts the same way
    // is not. Reading that index is valid because 21 matching characters mean the path reaches at
    // least its terminator there.
    if (std::strncmp(path, TYPE_ALLOCATION, sizeof TYPE_ALLOCATION - 1) == 0 &&
        (path[sizeof TYPE_ALLOCATION - 1] == '\0' || path[sizeof TYPE_ALLOCATION - 1] == '/')) {
        // Points at what follows the allocation name: an empty string when the allocation element
        // itself closes, or a remainder such as "/max_count" when a child does.
        const char *child = path + sizeof TYPE_ALLOCATION - 1;
        // The full remainder is compared, so "/max_count" passes while "/initial_count" or
        // anything nested deeper reports an unknown field.
        if (*child != '\0' && std::strcmp(child, "/max_count") != 0) {
            parseFailureAt(context, "field does not exist in qos policy");
        }
        // Returns whether or not an error was reported, because the table has no row for this
        // allocation and a later lookup could only fail.
        return;
    }
    // Both dispatch calls below need the start of the policy, so it is computed once, from the
    // byte offset of the policy within self->qos.
    auto *policy = reinterpret_cast<unsigned char *>(&self->qos) + self->base_offset;
    constexpr std::size_t COUNT = sizeof PARTICIPANT_RESOURCE_LIMITS_FIELDS / sizeof(Field);
    // The same count names occur under every allocation, so the tag cannot tell which one is meant
    // and the path has to decide. The single values take the opposite route at the end of the
    // function: their tag serves as the row path, so an additional enclosing element does not
    // matter for them.
    if (isAllocationTag(tag)) {
        // An allocation count selects its allocation by the element that encloses it.
        for (const Field &field : PARTICIPANT_RESOURCE_LIMITS_FIELDS) {
            // Requires the complete path to equal a row, ignoring case. A count nested one level
            // too deep, or placed directly under the policy, therefore finds nothing.
            if (ZIZOString_iCompare(field.path, path) == 0) {
                dispatchField(self, policy, PARTICIPANT_RESOURCE_LIMITS_FIELDS, COUNT, path, tag, text, context, 0);
                return;
            }
        }
        // There is no fallback to a lookup by tag here: a count outside a known allocation is an
        // error, since nothing would tell which allocation it belongs to.
        parseFailureAt(context, "field does not exist in qos policy");
        return;
    }
    // The single values are known by their name alone, wherever they sit inside the policy.
    dispatchField(self, policy, PARTICIPANT_RESOURCE_LIMITS_FIELDS, COUNT, tag, tag, text, context, 0);
}

// Discovery configuration: three children are accepted for compatibility and have no effect.
void DDS_XMLQos_onEndDiscoveryConfigElement(struct DDS_XMLQos *self, const char *tag, const char *text,
                                            DDS_XMLContext *context)
{
    // Matched by tag at any depth, ahead of the path tests, so these names are also consumed
    // inside the nested records and never reach the record handlers.
    if (warnsUnsupported(self, tag,
                         {"max_participant_locators", "max_locators_per_discovered_participant",
                          "cache_serialized_samples"},
                         context)) {
        return;
    }
    // The builtin readers' resource limits have no per-remote-writer sample limit nor routes: those
    // two children are accepted with a warning and have no effect.
    const char *path = self->parse->closed_path;
    // The last slash separates the closing child from the element that encloses it. It is null for
    // a child directly under the policy, and the test below is then skipped.
    const char *leaf = std::strrchr(path, '/');
    static const char LIMITS[] = "_resource_limits";
    // Checks that the enclosing element's name ends in the 16-character suffix. In
    // "publication_reader_resource_limits/max_routes_per_writer" the slash is at index 34, so the
    // comparison starts at index 18. The length check must come first, because stepping back 16
    // characters from an earlier slash would read before the start of the path. The suffix test
    // also keeps the same two names elsewhere in the policy from being swallowed.
    if (leaf != nullptr && static_cast<std::size_t>(leaf - path) >= sizeof LIMITS - 1 &&
        ZIZOString_inCompare(leaf - (sizeof LIMITS - 1), LIMITS, sizeof LIMITS - 1) == 0 &&
        (ZIZOString_iCompare(leaf + 1, "max_samples_per_remote_writer") == 0 ||
         ZIZOString_iCompare(leaf + 1, "max_routes_per_writer") == 0)) {
        // The warning gives the line and the tag, and the return after it keeps the child away
        // from the field table, whose reader-limit rows include neither name.
        DDSLog_warn(DDS_SUBMODULE_MASK_XML, DDS_LOG_XML_PARSER_UNSUPPORTED_TAG_VANTOR_ds,
                    DDS_XMLContext_get_current_line_number(context), tag);
        return;
    }
    // The builtin endpoints' reliable protocols and writer lifecycles go to their records' handlers.
    enum class Record { Reader, Writer, Lifecycle };
    // Maps the first part of a path to the position of its record and to the handler kind. The
    // kind must agree with the member's real type, because the record is later cast on its word
    // alone with no further check. The table is static, so it is built once and not for each
    // closing tag.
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
    // Unlike the limits test above, this takes the first slash, because the record is the
    // outermost element and the closing child may lie several levels below it, as in a path with
    // further nesting.
    const char *slash = std::strchr(path, '/');
    for (const auto &entry : RECORDS) {
        // The length has to agree as well as the characters. A comparison over the path's part
        // alone would let "publication" match the first 11 characters of "publication_reader".
        // With no slash there is no child of a record, so each entry is skipped and the field
        // table takes over. Equal length also makes the order of the entries irrelevant, although
        // publication_writer begins publication_writer_data_lifecycle.
        if (slash == nullptr || static_cast<std::size_t>(slash - path) != std::strlen(entry.name) ||
            ZIZOString_inCompare(path, entry.name, static_cast<int>(slash - path)) != 0) {
            continue;
        }
        // The lambda captures the entry, tag, text and context by reference, so it has to run
        // before this call returns. It receives the record as raw bytes, found through the entry's
        // position in the policy, and the switch gives those bytes their type.
        atRecord(self, entry.place, [&](unsigned char *record) {
            switch (entry.record) {
            // The reader and writer handlers also receive the record's name from the table, in the
            // table's spelling and not as the document wrote it.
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
            // The lifecycle handler takes no record name, so only the record's address tells it
            // which of the four lifecycles it is filling.
            case Record::Lifecycle:
                DDS_XMLQos_onEndWriterDataLifecycleElement(
                        self, reinterpret_cast<DDS_WriterDataLifecycleQosPolicy *>(record), tag, text, context);
                break;
            }
        });
        // A child of a listed record is finished here whatever its handler made of it, so it is
        // never tried a second time against the field table.
        return;
    }
    // Takes what is left: direct members, the reader limits, the publish modes and the
    // asynchronous publisher, all of which have rows in the table.
    onEndField(self, DISCOVERY_CONFIG_FIELDS, tag, text, context);
}
// Discovery: a peer list or a multicast receive list the document gives marks it as set.
void DDS_XMLQos_onEndDiscoveryElement(struct DDS_XMLQos *self, const char *tag, const char *text,
                                      DDS_XMLContext *context)
{
    // An item belongs to one of the three lists; other tags the policy does not know are passed over.
    if (isTag(tag, "element")) {
        // Finds the name of the enclosing element in two steps. For "initial_peers/element" the
        // last slash is at index 13, the part before it is "initial_peers", and with no further
        // slash that is the parent. With deeper nesting only the piece after the remaining last
        // slash is kept.
        const std::string path = self->parse->closed_path;
        const std::size_t slash = path.rfind('/');
        // A path with no slash gives an empty parent, which matches none of the three lists, so a
        // stray item directly under the policy is reported as an error.
        const std::string parent = slash != std::string::npos ? path.substr(0, slash) : std::string();
        const std::size_t parentStart = parent.rfind('/');
        const std::string parentTag = parentStart != std::string::npos ? parent.substr(parentStart + 1) : parent;
        if (!isTag(parentTag.c_str(), "initial_peers") && !isTag(parentTag.c_str(), "enabled_transports") &&
            !isTag(parentTag.c_str(), "multicast_receive_addresses")) {
            // The early return matters: a misplaced item reaches neither the flags nor the field
            // table.
            parseFailureAt(context, "field does not exist in qos policy");
            return;
        }
    }
    // The whole path is compared, so the flag is raised when the list itself closes and not for
    // each item, whose path is longer. A list without items raises it too, since neither the text
    // nor the length is examined. The enabled transports have no such flag.
    if (ZIZOString_iCompare(self->parse->closed_path, "initial_peers") == 0) {
        self->initial_peers_set = 1;
    } else if (ZIZOString_iCompare(self->parse->closed_path, "multicast_receive_addresses") == 0) {
        self->multicast_receive_addresses_set = 1;
    }
    // Runs for list containers and items as well as for the plain members, after the flags have
    // been settled.
    onEndField(self, DISCOVERY_FIELDS, tag, text, context);
}

// Logging: the three level words come from the policy's own word tables. A word that names no
// level leaves the member as the element has it (its base's value or the default), still recorded
// as set, without a message.
void DDS_XMLQos_onEndLoggingElement(struct DDS_XMLQos *self, const char *tag, const char *text,
                                    DDS_XMLContext *context)
{
    // Describes one word-valued member: the element name, the table of short words with its
    // length, the member's position in the policy and the start of the long spelling.
    struct Words {
        const char *tag;
        const DDS_LoggingQosPolicyStringMapping *table;
        // The length is written by hand in the rows below, so it must not exceed the number of
        // entries in the mapping table, and it has to be raised when a word is added there or the
        // new word will not be found.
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
    // At most one entry applies, and every path through a matching entry returns, so these three
    // elements never reach the field table.
    for (const Words &entry : words) {
        if (ZIZOString_iCompare(self->parse->closed_path, entry.tag) != 0) {
            continue;
        }
        // Raised before the word is looked up, so naming one of these elements is enough to mark
        // the logging policy as given, even if the word matches nothing.
        self->logging_set = 1;
        for (int i = 0; i < entry.count; ++i) {
            // The three status verbosities are named "..._STATUS_<short form>" in the long form.
            const bool status = entry.table == DDS_LoggingQosPolicy_g_VerbosityStringMapping && entry.table[i].value > 0x7;
            // Builds the second accepted spelling from the short one. Within the verbosity table a
            // value above 0x7 adds "STATUS_" between the prefix and the word, so 0x7 itself does
            // not and 0x8 would. The test on the table keeps large category or format values from
            // receiving that insert.
            const std::string longForm = std::string(entry.longPrefix) + (status ? "STATUS_" : "") + entry.table[i].text;
            // Either spelling is accepted and case is ignored, but the text must match completely,
            // so surrounding characters prevent a match.
            if (ZIZOString_iCompare(orEmpty(text), entry.table[i].text) == 0 ||
                ZIZOString_iCompare(orEmpty(text), longForm.c_str()) == 0) {
                auto *policy = reinterpret_cast<unsigned char *>(&self->qos) + self->base_offset;
                // The member is reached by its byte position, since the three differ only in that.
                // The copy moves exactly sizeof(DDS_Long) bytes, so both the mapped value and the
                // policy member have to be that wide.
                std::memcpy(policy + entry.offset, &entry.table[i].value, sizeof(DDS_Long));
                // The position recorded is relative to the policy, without base_offset, unlike the
                // address used for the copy just above.
                record(self, entry.offset, sizeof(DDS_Long), DDS_XML_QOS_COPY_FIELD);
                return;
            }
        }
        // Reached only when the loop has run out of words. Nothing was copied, and the same
        // position and size are recorded as for a match.
        record(self, entry.offset, sizeof(DDS_Long), DDS_XML_QOS_COPY_FIELD);
        return;
    }
    // An empty file name or suffix keeps what the element inherited.
    const bool fileName = ZIZOString_iCompare(self->parse->closed_path, "output_file") == 0 ||
                          ZIZOString_iCompare(self->parse->closed_path, "output_file_suffix") == 0;
    // Returns before the logging flag is raised, so an empty file name neither replaces the
    // inherited one nor counts as a given setting.
    if (fileName && orEmpty(text)[0] == '\0') {
        return;
    }
    // Raises the flag only for elements that have a row. An unknown tag leaves it unchanged and
    // still goes to the general handling below, which deals with it.
    for (const Field &field : LOGGING_FIELDS) {
        if (ZIZOString_iCompare(self->parse->closed_path, field.path) == 0) {
            self->logging_set = 1;
            break;
        }
    }
    // Stores the file name, suffix and the two size limits, with the flag already decided above.
    onEndField(self, LOGGING_FIELDS, tag, text, context);
}

}  // extern "C"

