// End-tag handlers of the policy elements an entity QoS element parses, on the shared rules: the
// value is stored in the element's payload and a modification entry records which bytes.
//
// Each handler describes its policy by a table of fields (dds_c_xml_qos_fields.hpp), read by the
// one interpreter of dds_c_xml_qos_interpreter.cpp. This file holds the tables and handlers of the
// delivery, entity, writer, reader and transport-selection policies and of the records several
// policies share; the participant and factory policies, the builtin transports and the octet,
// property and data-tag policies have files of their own.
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
#include "xml/dds_c_xml_qos_fields.hpp"

namespace ddsxml::qos {

namespace {

using Durability = DDS_DurabilityQosPolicy;
// Row order does not matter to the member a path finds; what counts is that each path spells the
// nesting below the policy element, as in "storage_settings/journal_kind". The rows of the two
// cache allocations describe the members, but an allocation count closing in the XML does not
// reach them through onEndField: DDS_XMLQos_onEndDurabilityElement takes those tags first and
// sends them to the allocation record.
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
// Two rows share service_cleanup_delay. The empty path stands for the policy element itself, so a
// sec or nanosec written straight under it finds the same member as one inside a
// service_cleanup_delay element. Both rows must keep naming the same member, or the two spellings
// would store to different places.
const Field DURABILITY_SERVICE_FIELDS[] = {
        Field{"", Ft::Duration, AT(DurabilityService, service_cleanup_delay)},
        Field{"service_cleanup_delay", Ft::Duration, AT(DurabilityService, service_cleanup_delay)},
        enumField("history_kind", AT(DurabilityService, history_kind), HISTORY_KINDS),
        FIELD(DurabilityService, history_depth, Long),
        FIELD(DurabilityService, max_samples, Long),
        FIELD(DurabilityService, max_instances, Long),
        FIELD(DurabilityService, max_samples_per_instance, Long)};

// The duration is the whole policy here, so it can be written with or without the period element:
// "period/sec" is enclosed by "period", a bare "sec" by the empty path, and both end at the same
// bytes.
const Field DEADLINE_FIELDS[] = {Field{"", Ft::Duration, AT(DDS_DeadlineQosPolicy, period)},
                                 Field{"period", Ft::Duration, AT(DDS_DeadlineQosPolicy, period)}};
// Same pair of spellings as the deadline, for the member duration.
const Field LATENCY_BUDGET_FIELDS[] = {Field{"", Ft::Duration, AT(DDS_LatencyBudgetQosPolicy, duration)},
                                       Field{"duration", Ft::Duration, AT(DDS_LatencyBudgetQosPolicy, duration)}};
// The lifespan also has a member called duration, but its offset comes from its own struct, so the
// table cannot be shared with the latency budget.
const Field LIFESPAN_FIELDS[] = {Field{"", Ft::Duration, AT(DDS_LifespanQosPolicy, duration)},
                                 Field{"duration", Ft::Duration, AT(DDS_LifespanQosPolicy, duration)}};
// A bare sec or nanosec counts as minimum_separation, the policy's one duration.
const Field TIME_BASED_FILTER_FIELDS[] = {
        Field{"", Ft::Duration, AT(DDS_TimeBasedFilterQosPolicy, minimum_separation)},
        Field{"minimum_separation", Ft::Duration, AT(DDS_TimeBasedFilterQosPolicy, minimum_separation)}};

using Liveliness = DDS_LivelinessQosPolicy;
// The empty path belongs to lease_duration alone. A table can give that path to one member at
// most, since a bare sec carries nothing else to tell two durations apart.
const Field LIVELINESS_FIELDS[] = {enumField("kind", AT(Liveliness, kind), LIVELINESS_KINDS),
                                   Field{"", Ft::Duration, AT(Liveliness, lease_duration)},
                                   Field{"lease_duration", Ft::Duration, AT(Liveliness, lease_duration)},
                                   FIELD(Liveliness, assertions_per_lease_duration, Long)};

using Reliability = DDS_ReliabilityQosPolicy;
// Of the members here max_blocking_time is the one duration, so it also takes the empty path. The
// three enumerations each use their own word list; a word valid for kind is looked up in
// RELIABILITY_KINDS and not in the other two.
const Field RELIABILITY_FIELDS[] = {
        enumField("kind", AT(Reliability, kind), RELIABILITY_KINDS),
        Field{"", Ft::Duration, AT(Reliability, max_blocking_time)},
        Field{"max_blocking_time", Ft::Duration, AT(Reliability, max_blocking_time)},
        enumField("acknowledgment_kind", AT(Reliability, acknowledgment_kind), ACKNOWLEDGMENT_KINDS),
        enumField("instance_state_consistency_kind", AT(Reliability, instance_state_consistency_kind),
                  CONSISTENCY_KINDS)};

using DestinationOrder = DDS_DestinationOrderQosPolicy;
// Without a row for the empty path, the tolerance has to be written inside its
// source_timestamp_tolerance element; a bare sec under the policy matches no row.
const Field DESTINATION_ORDER_FIELDS[] = {
        enumField("kind", AT(DestinationOrder, kind), ORDER_KINDS),
        enumField("scope", AT(DestinationOrder, scope), ORDER_SCOPES),
        Field{"source_timestamp_tolerance", Ft::Duration, AT(DestinationOrder, source_timestamp_tolerance)}};

// The same HISTORY_KINDS words serve history_kind of the durability service, so a change to that
// list affects both policies.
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
// This table serves the lookup by policyFields. The end-tag handler of the policy reads
// WRITER_LIFECYCLE_RECORD_FIELDS instead, whose paths start with "record/", so a member added to
// the policy has to appear in both descriptions.
const Field WRITER_DATA_LIFECYCLE_FIELDS[] = {
        FIELD(WriterLifecycle, autodispose_unregistered_instances, Bool),
        Field{"autopurge_unregistered_instances_delay", Ft::Duration,
              AT(WriterLifecycle, autopurge_unregistered_instances_delay)},
        Field{"autopurge_disposed_instances_delay", Ft::Duration,
              AT(WriterLifecycle, autopurge_disposed_instances_delay)}};

using ReaderLifecycle = DDS_ReaderDataLifecycleQosPolicy;
// Four durations stand side by side, so none of them may claim the empty path: every sec or
// nanosec needs the enclosing element that says which delay it belongs to.
const Field READER_DATA_LIFECYCLE_FIELDS[] = {
        Field{"autopurge_nowriter_samples_delay", Ft::Duration, AT(ReaderLifecycle, autopurge_nowriter_samples_delay)},
        Field{"autopurge_disposed_samples_delay", Ft::Duration, AT(ReaderLifecycle, autopurge_disposed_samples_delay)},
        Field{"autopurge_disposed_instances_delay", Ft::Duration,
              AT(ReaderLifecycle, autopurge_disposed_instances_delay)},
        Field{"autopurge_nowriter_instances_delay", Ft::Duration,
              AT(ReaderLifecycle, autopurge_nowriter_instances_delay)}};

using WriterLimits = DDS_DataWriterResourceLimitsQosPolicy;
// max_routes_per_reader has no row because the handler takes that tag before it reads the table.
// The handler also takes the counts of writer_loaned_sample_allocation ahead of the table.
// instance_replacement is a single enumeration here, unlike in the reader limits, where an element
// of that name holds three.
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
// The handler compares an allocation count's full closed path with the rows of this table, so the
// rows that ALLOCATION makes decide which allocation elements are accepted. The paths under
// instance_replacement are one level deeper than the rest; the enclosing element has no row and
// the handler deals with it separately.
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

// Read through policyFields. The handler itself stores by SHMEM_REF_RECORD_FIELDS, whose offset
// counts from the settings record and not from the policy, so the two tables describe the same
// flag from different starting points.
const Field TRANSFER_MODE_FIELDS[] = {
        Field{"shmem_ref_settings/enable_data_consistency_check", Ft::Bool,
              AT(DDS_DataWriterTransferModeQosPolicy, shmem_ref_settings.enable_data_consistency_check)}};

using PublishMode = DDS_PublishModeQosPolicy;
// Eight spellings lead to three filter names: two each for the SQL and the string-match filter,
// four for the priority filter. A new spelling needs a row here only, because the count below is
// taken from the array.
const NameWord FILTER_NAMES[] = {{"SQLFILTER_NAME", redevadi::filtername::kSql},
                                 {"SQL_FILTER_NAME", redevadi::filtername::kSql},
                                 {"STRINGMATCHFILTER_NAME", redevadi::filtername::kStringMatch},
                                 {"STRINGMATCH_FILTER_NAME", redevadi::filtername::kStringMatch},
                                 {"PRIFILTER_NAME", redevadi::filtername::kPriority},
                                 {"PRI_FILTER_NAME", redevadi::filtername::kPriority},
                                 {"PRIORITYFILTER_NAME", redevadi::filtername::kPriority},
                                 {"PRIORITY_FILTER_NAME", redevadi::filtername::kPriority}};
// Gives 8 for the rows above. It has to be computed where the array itself is visible, since a
// pointer to it no longer knows its size.
constexpr int FILTER_NAME_COUNT = static_cast<int>(sizeof(FILTER_NAMES) / sizeof(FILTER_NAMES[0]));
// flow_controller_name and priority carry a word list next to their plain type, so a symbolic word
// can stand where a string or a number is expected. The priority words are the same ones a channel
// uses.
const Field PUBLISH_MODE_FIELDS[] = {
        enumField("kind", AT(PublishMode, kind), PUBLISH_MODE_KINDS),
        Field{"flow_controller_name", Ft::String, AT(PublishMode, flow_controller_name), FLOW_CONTROLLER_NAMES,
              FLOW_CONTROLLER_NAME_COUNT},
        Field{"priority", Ft::Long, AT(PublishMode, priority), PRIORITY_WORDS, PRIORITY_WORD_COUNT}};

using TopicQuery = DDS_TopicQueryDispatchQosPolicy;
// The empty path goes to publication_period, so "sec" directly under the policy and
// "publication_period/sec" set the same duration.
const Field TOPIC_QUERY_FIELDS[] = {FIELD(TopicQuery, enable, Bool),
                                    Field{"", Ft::Duration, AT(TopicQuery, publication_period)},
                                    Field{"publication_period", Ft::Duration, AT(TopicQuery, publication_period)},
                                    FIELD(TopicQuery, samples_per_period, Long)};

using Batch = DDS_BatchQosPolicy;
// With two durations in the policy neither has an empty-path row; a bare sec would not say whether
// it means max_flush_delay or source_timestamp_resolution.
const Field BATCH_FIELDS[] = {FIELD(Batch, enable, Bool),
                              FIELD(Batch, max_data_bytes, Long),
                              FIELD(Batch, max_meta_data_bytes, Long),
                              FIELD(Batch, max_samples, Long),
                              Field{"max_flush_delay", Ft::Duration, AT(Batch, max_flush_delay)},
                              Field{"source_timestamp_resolution", Ft::Duration, AT(Batch, source_timestamp_resolution)},
                              FIELD(Batch, thread_safe_write, Bool)};

using WriterProtocol = DDS_DataWriterProtocolQosPolicy;
// initial_virtual_sequence_number can be given as one value or as high and low: the value row
// covers the whole member, the other two cover its halves, so they write to overlapping bytes. The
// reliable-protocol rows matter when those members are written without their wrapper, because
// onEndProtocol then searches here for the path with "rtps_reliable_writer/" put in front.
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
// "virtual_guid/value" is spelled again as a constant in the reader protocol handler, which sends
// every value tag to this row. Renaming the path here without changing it there would leave that
// handler asking for a row that does not exist.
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
// The handler of this policy does more than store the flag: it also marks entity_factory_set in
// the element.
const Field ENTITY_FACTORY_FIELDS[] = {FIELD(DDS_EntityFactoryQosPolicy, autoenable_created_entities, Bool)};

using AsyncPublisher = DDS_AsynchronousPublisherQosPolicy;
// Settings inside the three thread elements are taken by the handler before the table is read, and
// stored through THREAD_RECORD_FIELDS. The flags and the blocking kind are what the handler itself
// passes on to this table.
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
// The publisher, subscriber, topic and participant protocol policies each have one row of the same
// name. They still need separate tables, because every offset is taken from the policy's own
// struct.
const Field PUBLISHER_PROTOCOL_FIELDS[] = {FIELD(DDS_PublisherProtocolQosPolicy, vendor_specific_entity, Bool)};
const Field SUBSCRIBER_PROTOCOL_FIELDS[] = {FIELD(DDS_SubscriberProtocolQosPolicy, vendor_specific_entity, Bool)};
const Field TOPIC_PROTOCOL_FIELDS[] = {FIELD(DDS_TopicProtocolQosPolicy, vendor_specific_entity, Bool)};
const Field PARTICIPANT_PROTOCOL_FIELDS[] = {
        FIELD(DDS_DomainParticipantProtocolQosPolicy, vendor_specific_entity, Bool)};
// The row names the list; its items close one level deeper. The handler refuses text written
// directly in the name element before the table is used.
const Field PARTITION_FIELDS[] = {Field{"name", Ft::StringSeq, AT(DDS_PartitionQosPolicy, name)}};

const Field TYPE_SUPPORT_FIELDS[] = {
        enumField("cdr_padding_kind", AT(DDS_TypeSupportQosPolicy, cdr_padding_kind), CDR_PADDING_KINDS)};

// ---- Transport lists, data representation, multicast mapping ----------------------------------

bool unicastEnsure(DDS_TransportUnicastSettingsSeq *s, DDS_Long l, DDS_Long m)
{
    // ListOps takes its operations as template arguments, and these wrappers give it a plain bool
    // in place of the DDS result. The arguments are passed on in the order length, then maximum;
    // swapping them would still compile, as both are DDS_Long.
    return DDS_TransportUnicastSettingsSeq_ensure_length(s, l, m) != 0;
}
// Companion of unicastEnsure that changes the capacity alone, without giving a length.
bool unicastMaximum(DDS_TransportUnicastSettingsSeq *s, DDS_Long m)
{
    return DDS_TransportUnicastSettingsSeq_set_maximum(s, m) != 0;
}
// Serves the multicast policy's own list and also the list nested in every channel, since both are
// sequences of the same type.
bool multicastEnsure(DDS_TransportMulticastSettingsSeq *s, DDS_Long l, DDS_Long m)
{
    return DDS_TransportMulticastSettingsSeq_ensure_length(s, l, m) != 0;
}
bool multicastMaximum(DDS_TransportMulticastSettingsSeq *s, DDS_Long m)
{
    // A result of zero from the sequence function becomes false, so a refused capacity reaches the
    // list operations as a failure.
    return DDS_TransportMulticastSettingsSeq_set_maximum(s, m) != 0;
}
// The elements of this sequence hold a multicast list of their own, so a channel list is a list
// within which further lists grow by the multicast operations.
bool channelEnsure(DDS_ChannelSettingsSeq *s, DDS_Long l, DDS_Long m)
{
    return DDS_ChannelSettingsSeq_ensure_length(s, l, m) != 0;
}
bool channelMaximum(DDS_ChannelSettingsSeq *s, DDS_Long m)
{
    return DDS_ChannelSettingsSeq_set_maximum(s, m) != 0;
}
// Grows the list of settings records. The encapsulation ids inside one record are a plain number
// sequence and do not pass through here.
bool encapsulationEnsure(DDS_TransportEncapsulationSettingsSeq *s, DDS_Long l, DDS_Long m)
{
    return DDS_TransportEncapsulationSettingsSeq_ensure_length(s, l, m) != 0;
}
bool encapsulationMaximum(DDS_TransportEncapsulationSettingsSeq *s, DDS_Long m)
{
    return DDS_TransportEncapsulationSettingsSeq_set_maximum(s, m) != 0;
}
// Used for the mapping policy's value list; its elements hold strings and a nested function
// description but no further record list.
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


using UnicastSettings = DDS_TransportUnicastSettings_t;
// Offsets count from one list element, not from the policy. They are applied to the element being
// filled, which the list operations supply, so the same table serves the first and the tenth
// entry.
const Field UNICAST_SETTINGS_FIELDS[] = {Field{"transports", Ft::StringSeq, AT(UnicastSettings, transports)},
                                         FIELD(UnicastSettings, receive_port, Long)};
// Ties together what a record list needs: how to grow and reach elements, the fields of one
// element, the kind of copy for the modification entry and the sequence type. ENDPOINT_GROUPS
// further down is the same sort of descriptor written out member by member. A copy kind that does
// not match the sequence type would make the stored list be copied as something else.
RECORD_LIST(UNICAST_SETTINGS, UnicastOps, UNICAST_SETTINGS_FIELDS, DDS_XML_QOS_COPY_TRANSPORT_UNICAST_SETTINGS_SEQ,
            DDS_TransportUnicastSettingsSeq);
// The fourth value of a RecordList row is a pointer to the list descriptor, in the place where
// other rows put a word list.
const Field UNICAST_FIELDS[] = {
        Field{"value", Ft::RecordList, AT(DDS_TransportUnicastQosPolicy, value), &UNICAST_SETTINGS}};

using MulticastSettings = DDS_TransportMulticastSettings_t;
// A multicast element differs from a unicast one by its receive_address, so the two lists need
// separate element tables and separate operations although transports and receive_port look alike.
const Field MULTICAST_SETTINGS_FIELDS[] = {Field{"transports", Ft::StringSeq, AT(MulticastSettings, transports)},
                                           FIELD(MulticastSettings, receive_address, String),
                                           FIELD(MulticastSettings, receive_port, Long)};
// Declared ahead of both its users, the multicast policy below and the channel table, because each
// takes its address.
RECORD_LIST(MULTICAST_SETTINGS, MulticastOps, MULTICAST_SETTINGS_FIELDS,
            DDS_XML_QOS_COPY_TRANSPORT_MULTICAST_SETTINGS_SEQ, DDS_TransportMulticastSettingsSeq);
// Besides the list, the policy has a kind of its own, which applies to the policy as a whole and
// so is a row here and not in the element table.
const Field MULTICAST_FIELDS[] = {
        Field{"value", Ft::RecordList, AT(DDS_TransportMulticastQosPolicy, value), &MULTICAST_SETTINGS},
        enumField("kind", AT(DDS_TransportMulticastQosPolicy, kind), MULTICAST_KINDS)};

using Channel = DDS_ChannelSettings_t;
// One channel is itself a record with a list inside: multicast_settings points to the descriptor
// already used by the multicast policy. A change to MULTICAST_SETTINGS_FIELDS therefore changes
// what a channel accepts as well.
const Field CHANNEL_FIELDS[] = {Field{"multicast_settings", Ft::RecordList, AT(Channel, multicast_settings),
                                      &MULTICAST_SETTINGS},
                                FIELD(Channel, filter_expression, String),
                                Field{"priority", Ft::Long, AT(Channel, priority), PRIORITY_WORDS, PRIORITY_WORD_COUNT}};
// The copy kind covers the entire channel sequence, including the multicast lists its elements
// hold.
RECORD_LIST(CHANNELS, ChannelOps, CHANNEL_FIELDS, DDS_XML_QOS_COPY_CHANNEL_SETTINGS_SEQ, DDS_ChannelSettingsSeq);
// The handler made from this table is called DDS_XMLQos_onEndLocatorFilterElement, so a search by
// the policy's type name does not lead to it. filter_name accepts the symbolic names of
// FILTER_NAMES.
const Field MULTI_CHANNEL_FIELDS[] = {
        Field{"channels", Ft::RecordList, AT(DDS_MultiChannelQosPolicy, channels), &CHANNELS},
        Field{"filter_name", Ft::String, AT(DDS_MultiChannelQosPolicy, filter_name), FILTER_NAMES, FILTER_NAME_COUNT}};

// The CDR ids may be written with or without the DDS_ prefix, hence two rows each. The NATIVE
// words depend on the machine the library is built for: on a little-endian target
// ENCAPSULATION_ID_CDR_NATIVE gives 1, the same as CDR_LE, and on a big-endian one 0, the same as
// CDR_BE. A compiler that does not define __BYTE_ORDER__ takes the little-endian branch. Either
// branch yields twelve rows.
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
// The items of encapsulations are unsigned shorts, and the word list lets them be named: an item
// ENCAPSULATION_ID_CDR_LE stands for 1. The count is computed in place, so rows can be added to
// the list without touching this table.
const Field ENCAPSULATION_SETTINGS_FIELDS[] = {
        Field{"transports", Ft::StringSeq, AT(EncapsulationSettings, transports)},
        Field{"encapsulations", Ft::UShortSeq, AT(EncapsulationSettings, encapsulations), ENCAPSULATION_IDS,
              static_cast<int>(sizeof(ENCAPSULATION_IDS) / sizeof(ENCAPSULATION_IDS[0]))}};
// Each element of this list owns two sequences, the transports and the ids, so the entry for the
// list uses a copy kind made for this sequence type and not a plain field copy.
RECORD_LIST(ENCAPSULATION_SETTINGS, EncapsulationOps, ENCAPSULATION_SETTINGS_FIELDS,
            DDS_XML_QOS_COPY_TRANSPORT_ENCAPSULATION_SETTINGS_SEQ, DDS_TransportEncapsulationSettingsSeq);
// As with unicast and multicast, the policy is a single list called value, and the descriptor
// leads from the policy to the fields of one element.
const Field ENCAPSULATION_FIELDS[] = {
        Field{"value", Ft::RecordList, AT(DDS_TransportEncapsulationQosPolicy, value), &ENCAPSULATION_SETTINGS}};

// Each algorithm has one bit, and MASK_ALL is their union: 0x1, 0x2 and 0x4 give 0x7. A new
// algorithm needs a free bit, and MASK_ALL has to grow with it. The second number of a row is the
// count of spellings that follow. The single-algorithm test for writers in the handler relies on
// one bit per algorithm.
const DDS_XMLHelperMaskEntry COMPRESSION_BITS[] = {
        {0x1, 3, {"DDS_COMPRESSION_ID_ZLIB", "COMPRESSION_ID_ZLIB", "ZLIB"}, DDS_BOOLEAN_FALSE},
        {0x2, 3, {"DDS_COMPRESSION_ID_BZIP2", "COMPRESSION_ID_BZIP2", "BZIP2"}, DDS_BOOLEAN_FALSE},
        {0x4, 3, {"DDS_COMPRESSION_ID_LZ4", "COMPRESSION_ID_LZ4", "LZ4"}, DDS_BOOLEAN_FALSE},
        {0x7, 3, {"DDS_COMPRESSION_ID_MASK_ALL", "COMPRESSION_ID_MASK_ALL", "MASK_ALL"}, DDS_BOOLEAN_FALSE},
        {0x0, 3, {"DDS_COMPRESSION_ID_MASK_NONE", "COMPRESSION_ID_MASK_NONE", "MASK_NONE"}, DDS_BOOLEAN_FALSE}};
using Representation = DDS_DataRepresentationQosPolicy;
// The handler keeps its own list of accepted paths and refuses all others before this table is
// read. A row added here has no effect on XML input until the path is added there too.
const Field REPRESENTATION_FIELDS[] = {
        Field{"value", Ft::ShortSeq, AT(Representation, value), nullptr, 0, true},
        maskField("compression_settings/compression_ids", AT(Representation, compression_settings.compression_ids),
                  COMPRESSION_BITS),
        SUB_FIELD(Representation, compression_settings, writer_compression_level, ULong),
        SUB_FIELD(Representation, compression_settings, writer_compression_threshold, Long)};

using Mapping = DDS_TransportMulticastMapping_t;
// The mapping function is a nested struct, so its library and function name are given as
// "mapping_function/dll" and "mapping_function/function_name"; offsets still count from the start
// of the mapping.
const Field MAPPING_FIELDS[] = {FIELD(Mapping, addresses, String), FIELD(Mapping, topic_expression, String),
                                SUB_FIELD(Mapping, mapping_function, dll, String),
                                SUB_FIELD(Mapping, mapping_function, function_name, String)};
// The members of a mapping are strings, so copying the list has to go through the copy kind for
// this sequence type; copying the bytes would leave two lists pointing at the same text.
RECORD_LIST(MAPPINGS, MappingOps, MAPPING_FIELDS, DDS_XML_QOS_COPY_TRANSPORT_MULTICAST_MAPPING_SEQ,
            DDS_TransportMulticastMappingSeq);
// The mapping policy has its own value list, apart from the multicast policy's list of the same
// name.
const Field MULTICAST_MAPPING_FIELDS[] = {
        Field{"value", Ft::RecordList, AT(DDS_TransportMulticastMappingQosPolicy, value), &MAPPINGS}};


// The endpoint groups use the same two wrappers as the transport lists, but belong to the
// availability policy.
bool groupEnsure(DDS_EndpointGroupSeq *s, DDS_Long l, DDS_Long m)
{
    return DDS_EndpointGroupSeq_ensure_length(s, l, m) != 0;
}
// Sets the capacity of the group list without changing how many groups it is asked to hold.
bool groupMaximum(DDS_EndpointGroupSeq *s, DDS_Long m)
{
    return DDS_EndpointGroupSeq_set_maximum(s, m) != 0;
}
using GroupOps = ListOps<DDS_EndpointGroupSeq, DDS_EndpointGroup_t, groupEnsure, DDS_EndpointGroupSeq_get_reference,
                         DDS_EndpointGroupSeq_get_length, groupMaximum>;
// Both members are needed for a group to count: the descriptor that uses this table drops an
// element that lacks one of them.
const Field ENDPOINT_GROUP_FIELDS[] = {FIELD(DDS_EndpointGroup_t, role_name, String),
                                       FIELD(DDS_EndpointGroup_t, quorum_count, Long)};
// A group element without role_name or quorum_count adds no group.
const ddsxml::RecordList ENDPOINT_GROUPS = {ENDPOINT_GROUP_FIELDS,
                                            sizeof(ENDPOINT_GROUP_FIELDS) / sizeof(ENDPOINT_GROUP_FIELDS[0]),
                                            GroupOps::grow,
                                            GroupOps::last,
                                            GroupOps::empty,
                                            DDS_XML_QOS_COPY_ENDPOINT_GROUP_SEQ,
                                            sizeof(DDS_EndpointGroupSeq),
                                            true};

using Availability = DDS_AvailabilityQosPolicy;
// The two waiting times have no empty-path row, so each needs its own element around sec and
// nanosec. The groups row leads to ENDPOINT_GROUPS, whose offsets are those of one group.
const Field AVAILABILITY_FIELDS[] = {
        FIELD(Availability, enable_required_subscriptions, Bool),
        Field{"max_data_availability_waiting_time", Ft::Duration, AT(Availability, max_data_availability_waiting_time)},
        Field{"max_endpoint_availability_waiting_time", Ft::Duration,
              AT(Availability, max_endpoint_availability_waiting_time)},
        Field{"required_matched_endpoint_groups", Ft::RecordList, AT(Availability, required_matched_endpoint_groups),
              &ENDPOINT_GROUPS, 0, true}};


// ---- Records that several policies hold --------------------------------------------------------
// Each table is made by the same member list as the policies that hold the record, with the
// record as the one member "record" of a wrapper at offset 0: paths begin with "record/" and the
// offsets are the members' places within the record.

struct ReliableWriterRecord {
    // Must stay the first and only member. The handlers pass a pointer to the bare record together
    // with a table built from this wrapper, which works because a struct and its first member
    // share one address, so an offset in the wrapper equals the offset in the record.
    DDS_RtpsReliableWriterProtocol_t record;
};
// Made by the same macro as the rows in DATAWRITER_PROTOCOL_FIELDS, so the members accepted inside
// the wrapper element and those accepted without it stay the same set.
const Field RELIABLE_WRITER_RECORD_FIELDS[] = {RELIABLE_WRITER(ReliableWriterRecord, record)};

// The reader's counterpart. It exists only to give RELIABLE_READER a holder type and a member name
// to build its rows from; no object of it needs to be created.
struct ReliableReaderRecord {
    DDS_RtpsReliableReaderProtocol_t record;
};
const Field RELIABLE_READER_RECORD_FIELDS[] = {RELIABLE_READER(ReliableReaderRecord, record)};

// The writer lifecycle is a policy in its own right and also a record that another policy can
// hold, so it is described both by its policy table and through this wrapper.
struct WriterLifecycleRecord {
    DDS_WriterDataLifecycleQosPolicy record;
};
const Field WRITER_LIFECYCLE_RECORD_FIELDS[] = {SUB_WRITER_LIFECYCLE(WriterLifecycleRecord, record)};

// Lets one table serve any allocation in any policy: the caller supplies the address of the
// allocation, and the offsets below it are the same everywhere.
struct AllocationRecord {
    DDS_AllocationSettings_t record;
};
const Field ALLOCATION_RECORD_FIELDS[] = {ALLOCATION(AllocationRecord, record)};

// Holds the shared-memory settings apart from the transfer-mode policy, so that they can be filled
// wherever they stand.
struct ShmemRefRecord {
    DDS_DataWriterShmemRefTransferModeSettings record;
};
const Field SHMEM_REF_RECORD_FIELDS[] = {SUB_FIELD(ShmemRefRecord, record, enable_data_consistency_check, Bool)};

// Thread settings occur three times in the asynchronous publisher alone. The wrapper gives them
// one table, with the place of the particular thread supplied by the caller.
struct ThreadRecord {
    DDS_ThreadSettings_t record;
};
// Adds num_uses to the members that THREAD lists. A policy table that uses THREAD by itself does
// not gain that row.
const Field THREAD_RECORD_FIELDS[] = {THREAD(ThreadRecord, record), SUB_FIELD(ThreadRecord, record, num_uses, Long)};

}  // namespace

}  // namespace ddsxml::qos

using namespace ddsxml::qos;

extern "C" {

// Stores one count of an allocation whose address the caller has worked out. The durability and
// writer-limits handlers call it inside atRecord, so that self's base offset already points at the
// allocation when the modification entry is made. Returns 0 when the tag is not an allocation
// member or an argument is missing; those two callers do not look at the result.
DDS_Long DDS_XMLQos_onAllocationSettingsElement(struct DDS_XMLQos *self, struct DDS_AllocationSettings_t *settings,
                                                const char *tag, const char *text, DDS_XMLContext *context)
{
    // Other tags are turned away here without an error in the context, which leaves the caller
    // free to decide whether such a tag is a mistake.
    if (self == nullptr || settings == nullptr || tag == nullptr || !isAllocationTag(tag)) {
        return 0;
    }
    // The tag is passed twice, once as the path and once as the tag, because an allocation has no
    // nested elements: the path below the record is the tag itself.
    return onEndRecord(self, settings, ALLOCATION_RECORD_FIELDS, tag, tag, text, context);
}

// Fills a reliable reader record at target. The unnamed argument, where the reader protocol
// handler passes the wrapper's name, is not used: the path comes from recordPath. The tag alone
// would not do, since a sec or nanosec has to be told apart by the duration around it.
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

// The writer's version, called by the writer protocol handler for paths that begin with its
// wrapper. Members written without the wrapper do not come this way; they go through onEndProtocol
// and the policy table.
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

// Takes the target explicitly and not from self->qos, so it can fill a lifecycle record held by
// another policy. The path from recordPath keeps the four delays and flags apart by the element
// that encloses a sec or nanosec.
DDS_Long DDS_XMLQos_onEndWriterDataLifecycleElement(struct DDS_XMLQos *self,
                                                    struct DDS_WriterDataLifecycleQosPolicy *target, const char *tag,
                                                    const char *text, DDS_XMLContext *context)
{
    if (self == nullptr || target == nullptr || tag == nullptr) {
        return 0;
    }
    return onEndRecord(self, target, WRITER_LIFECYCLE_RECORD_FIELDS, recordPath(self, tag), tag, text, context);
}

// Accepts one tag. The end tag of the shmem_ref_settings wrapper, for example, returns 0 and
// changes nothing, which is why the transfer-mode handler can send all its end tags here without
// sorting them.
DDS_Long DDS_XMLQos_onEndDataWriterShmemRefTransferModeSettingsElement(
        struct DDS_XMLQos *self, struct DDS_DataWriterShmemRefTransferModeSettings *target, const char *tag,
        const char *text, const char *, DDS_XMLContext *context)
{
    if (self == nullptr || target == nullptr || tag == nullptr || !isTag(tag, "enable_data_consistency_check")) {
        return 0;
    }
    return onEndRecord(self, target, SHMEM_REF_RECORD_FIELDS, tag, tag, text, context);
}

// Converts the mask text and reports by return value and by context->error together. Does not make
// a modification entry: the caller has to do that, because only it knows where the mask lies in
// the element's payload.
DDS_Boolean DDS_XMLQos_onEndThreadSettingsKindMaskElement(struct DDS_XMLQos *, DDS_ThreadSettingsKindMask *mask,
                                                          const char *tag, const char *text, DDS_XMLContext *context)
{
    if (mask == nullptr || context == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    // The text is converted into a local first, so a mask that cannot be read leaves the earlier
    // value in place.
    DDS_UnsignedLong value = 0;
    if (!DDS_XMLHelper_str_to_thread_settings_kind_mask(&value, tag, orEmpty(text), context)) {
        context->error = 1;
        return DDS_BOOLEAN_FALSE;
    }
    *mask = value;
    // Reached only after the new mask has been stored.
    return DDS_BOOLEAN_TRUE;
}

// Handles one member of a thread settings record. defaults may be null; it is used for the
// symbolic stack size and nothing else. The result says whether the tag is a thread setting that
// was taken, not whether its value was good: a bad mask, for instance, still returns true, and the
// failure is found in context->error.
DDS_Boolean DDS_XMLQos_onEndThreadSettingsElement(struct DDS_XMLQos *self, struct DDS_ThreadSettings_t *target,
                                                  const struct DDS_ThreadSettings_t *defaults, const char *tag,
                                                  const char *text, DDS_XMLContext *context)
{
    if (self == nullptr || target == nullptr || tag == nullptr || context == nullptr || !isThreadSettingsTag(tag)) {
        return DDS_BOOLEAN_FALSE;
    }
    // The mask has its own converter for the kind names, so it is taken before the table. The two
    // special cases here, mask and stack_size, make their modification entries themselves;
    // everything else leaves that to onEndRecord.
    if (isTag(tag, "mask")) {
        DDS_XMLQos_onEndThreadSettingsKindMaskElement(self, &target->mask, tag, text, context);
        // The converter has set the error by now; this adds a log message with the line of the XML
        // text and the tag.
        if (context->error) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOXXML_LOG_PARSER_ILLEGAL_VALUE_ds,
                             DDS_XMLContext_get_current_line_number(context), tag);
        }
        // The offset is the one within the thread settings. It leads to the right bytes only if
        // self's base offset stands at this record, which the asynchronous publisher handler
        // arranges with atRecord.
        record(self, offsetof(DDS_ThreadSettings_t, mask), sizeof(target->mask), DDS_XML_QOS_COPY_FIELD);
        return DDS_BOOLEAN_TRUE;
    }
    // The word for the default stack size needs a number to stand for. Without defaults the tag
    // goes on to the table like any other member.
    if (isTag(tag, "stack_size") && defaults != nullptr) {
        const char *word = orEmpty(text);
        // Drops an optional prefix: DDS_THREAD_STACK_SIZE_DEFAULT becomes
        // THREAD_STACK_SIZE_DEFAULT after moving on four characters, so one comparison covers both
        // spellings.
        if (ZIZOString_inCompare(word, "DDS_", 4) == 0) {
            word += 4;
        }
        if (ZIZOString_iCompare(word, "THREAD_STACK_SIZE_DEFAULT") == 0) {
            // Stores the actual size from defaults and not a marker, and records it like a number
            // the user had written. The member therefore counts as set, even though its value
            // equals the default.
            target->stack_size = defaults->stack_size;
            record(self, offsetof(DDS_ThreadSettings_t, stack_size), sizeof(target->stack_size),
                   DDS_XML_QOS_COPY_FIELD);
            // A stack size that is any other text does not return here and is read by the table
            // below.
            return DDS_BOOLEAN_TRUE;
        }
    }
    // Any item is one of the CPU list, whatever element encloses it.
    const std::string path = isTag(tag, "element") ? std::string("cpu_list/element") : std::string(tag);
    // Remaining members go through the shared table. An item has been given the fixed path
    // "cpu_list/element" just above, so it lands in the CPU list even when the caller's element
    // carries a different name.
    onEndRecord(self, target, THREAD_RECORD_FIELDS, path, tag, text, context);
    return DDS_BOOLEAN_TRUE;
}

// Makes the handler of a policy that needs nothing beyond its table. FIELDS has to be the array
// itself, not a pointer, because no count is passed along. NAME becomes part of the function name,
// and policyFields builds the same name from its own NAME argument, so the spelling must match in
// both places.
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
    // An allocation count alone does not say which cache it means, so these tags are placed by
    // their enclosing element and do not go to the table.
    if (isAllocationTag(tag)) {
        // Passing "element" in place of the real tag gives a fixed ending, so that one comparison
        // per cache is enough whichever count is closing.
        const std::string enclosing = recordPath(self, "element");
        // Zero doubles as the sign for "no such cache". That holds as long as neither cache lies
        // at offset 0 of the policy; if the struct were rearranged so that one did, its counts
        // would be refused.
        const std::size_t place = enclosing == "writer_instance_cache_allocation/element"
                                          ? offsetof(Durability, storage_settings.writer_instance_cache_allocation)
                                  : enclosing == "writer_sample_cache_allocation/element"
                                          ? offsetof(Durability, storage_settings.writer_sample_cache_allocation)
                                          : 0;
        // A count under any other element of the durability policy is an error and nothing is
        // stored.
        if (place == 0) {
            parseFailureAt(context, "field does not exist in qos policy");
            return;
        }
        // atRecord hands over the address of the cache within the payload and has the base offset
        // moved for the duration of the call. The record's table counts from the cache, so without
        // the move the modification entry would name bytes near the start of the policy.
        atRecord(self, place, [&](unsigned char *cache) {
            DDS_XMLQos_onAllocationSettingsElement(self, reinterpret_cast<DDS_AllocationSettings_t *>(cache), tag,
                                                   text, context);
        });
        return;
    }
    // Whatever is not an allocation count is an ordinary row of the table, found by its path.
    onEndField(self, DURABILITY_FIELDS, tag, text, context);
}
// From here to the lifecycle handler the policies are plain: the table says everything. When one
// of them gains a rule that a table cannot express, its line is replaced by a written-out handler
// of the same name, as the durability policy has above.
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
    // Adapts the record handler, which wants an explicit target, to the signature shared by all
    // end-tag handlers. The target is the lifecycle policy in the element's own payload.
    DDS_XMLQos_onEndWriterDataLifecycleElement(self, &self->qos.writer_data_lifecycle, tag, text, context);
}
// Writer resource limits: max_routes_per_reader is accepted with a warning and has no effect.
void DDS_XMLQos_onEndDataWriterResourceLimitsElement(struct DDS_XMLQos *self, const char *tag, const char *text,
                                                     DDS_XMLContext *context)
{
    // Has to come before the table, which has no row for this tag: passing it on would turn an
    // accepted setting into an unknown field.
    if (warnsUnsupported(self, tag, {"max_routes_per_reader"}, context)) {
        return;
    }
    // The loaned-sample counts, wherever they stand inside the policy.
    if (isAllocationTag(tag)) {
        // The writer limits hold just one allocation, so the enclosing element need not be
        // examined. The offset given here is what makes the entry name the allocation's bytes and
        // not those at the start of the policy.
        atRecord(self, offsetof(WriterLimits, writer_loaned_sample_allocation), [&](unsigned char *settings) {
            DDS_XMLQos_onAllocationSettingsElement(self, reinterpret_cast<DDS_AllocationSettings_t *>(settings), tag,
                                                   text, context);
        });
        return;
    }
    // Reached by the plain limits, the flags and instance_replacement, which is a simple word
    // here.
    onEndField(self, WRITER_RESOURCE_LIMITS_FIELDS, tag, text, context);
}
// Does not use TRANSFER_MODE_FIELDS. Tags other than enable_data_consistency_check come back as 0
// from the settings handler, and that result is ignored, so they are passed over without an error.
void DDS_XMLQos_onEndDataWriterTransferModeElement(struct DDS_XMLQos *self, const char *tag, const char *text,
                                                   DDS_XMLContext *context)
{
    // Every end tag goes to the settings record's reader, with or without the shmem_ref_settings
    // wrapper. The settings record is the policy's only member: no move of the base offset.
    DDS_XMLQos_onEndDataWriterShmemRefTransferModeSettingsElement(self, &self->qos.transfer_mode.shmem_ref_settings, tag,
                                                                  text, "shmem_ref_settings", context);
}
// More policies that are fully described by their tables. Lists of records, such as the endpoint
// groups of the availability policy, need no handler of their own either, because the row carries
// the list descriptor.
DDS_XML_QOS_DEFINE_HANDLER(PublishMode, PUBLISH_MODE_FIELDS)
DDS_XML_QOS_DEFINE_HANDLER(TopicQuery, TOPIC_QUERY_FIELDS)
DDS_XML_QOS_DEFINE_HANDLER(Batch, BATCH_FIELDS)
DDS_XML_QOS_DEFINE_HANDLER(Availability, AVAILABILITY_FIELDS)
DDS_XML_QOS_DEFINE_HANDLER(TransportSelection, TRANSPORT_SELECTION_FIELDS)
DDS_XML_QOS_DEFINE_HANDLER(Service, SERVICE_FIELDS)
DDS_XML_QOS_DEFINE_HANDLER(TimeBasedFilter, TIME_BASED_FILTER_FIELDS)
DDS_XML_QOS_DEFINE_HANDLER(ReaderDataLifecycle, READER_DATA_LIFECYCLE_FIELDS)
// Reader resource limits: an allocation count belongs to the allocation element that encloses it.
void DDS_XMLQos_onEndDataReaderResourceLimitsElement(struct DDS_XMLQos *self, const char *tag, const char *text,
                                                     DDS_XMLContext *context)
{
    // instance_replacement only holds the three removal kinds: text of its own is a mistake.
    if (ZIZOString_iCompare(self->parse->closed_path, "instance_replacement") == 0) {
        // An empty or absent text is normal, because the element has done its work through its
        // children. The end tag is dropped in both cases, as the table has no row that it could be
        // given to.
        if (orEmpty(text)[0] != '\0') {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOXXML_LOG_PARSER_ILLEGAL_VALUE_ds,
                             DDS_XMLContext_get_current_line_number(context), "instance_replacement");
            context->error = 1;
        }
        return;
    }
    if (isAllocationTag(tag)) {
        // Looks for a row with exactly the closed path. A count written straight under the policy
        // has only its own tag as path and matches none, whereas one inside the allocation element
        // matches the row made for it. This is stricter than the writer limits, where a count is
        // accepted anywhere in the policy.
        bool placed = false;
        for (const Field &field : READER_RESOURCE_LIMITS_FIELDS) {
            placed = placed || ZIZOString_iCompare(field.path, self->parse->closed_path) == 0;
        }
        // Refused here with a message about the field, before the table's interpreter sees the
        // tag.
        if (!placed) {
            parseFailureAt(context, "field does not exist in qos policy");
            return;
        }
    }
    // A count that passed the check is stored by its row in the policy table; no move to a
    // separate record is needed, since that row's offset already counts from the policy.
    onEndField(self, READER_RESOURCE_LIMITS_FIELDS, tag, text, context);
}
DDS_XML_QOS_DEFINE_HANDLER(EntityName, ENTITY_NAME_FIELDS)
DDS_XML_QOS_DEFINE_HANDLER(Presentation, PRESENTATION_FIELDS)
// Asynchronous publisher: the children of its three thread elements are thread settings.
void DDS_XMLQos_onEndAsynchronousPublisherElement(struct DDS_XMLQos *self, const char *tag, const char *text,
                                                  DDS_XMLContext *context)
{
    // The names end in a slash so that a prefix match means "inside this element": "thread/"
    // matches "thread/mask" but not "thread" itself. None of the three is the beginning of
    // another, so at most one can match and their order is free. Each place is used twice, for the
    // thread in the payload and for the same thread in the defaults.
    static const struct {
        const char *name;
        std::size_t place;
    } THREADS[] = {{"thread/", offsetof(AsyncPublisher, thread)},
                   {"asynchronous_batch_thread/", offsetof(AsyncPublisher, asynchronous_batch_thread)},
                   {"topic_query_publication_thread/", offsetof(AsyncPublisher, topic_query_publication_thread)}};
    // Thread settings are recognised by tag first and then placed by path. A tag such as mask
    // gives no hint of which of the three threads it belongs to.
    if (isThreadSettingsTag(tag)) {
        for (const auto &thread : THREADS) {
            // Compares just the length of the name, so anything may follow the slash.
            if (ZIZOString_inCompare(self->parse->closed_path, thread.name, static_cast<int>(std::strlen(thread.name))) !=
                0) {
                continue;
            }
            // A full default policy is built for each setting, because the default stack size is
            // taken from the same thread element that is being filled. The order matters:
            // initialize before get_default writes into it, and finalize once the handler is done.
            DDS_AsynchronousPublisherQosPolicy defaults;
            DDS_AsynchronousPublisherQosPolicy_initialize(&defaults);
            DDS_AsynchronousPublisherQosPolicy_get_default(&defaults);
            // Moves the base offset to the chosen thread, so that the offsets recorded for mask,
            // stack_size and the other members count from there.
            atRecord(self, thread.place, [&](unsigned char *settings) {
                DDS_XMLQos_onEndThreadSettingsElement(
                        self, reinterpret_cast<DDS_ThreadSettings_t *>(settings),
                        reinterpret_cast<const DDS_ThreadSettings_t *>(reinterpret_cast<unsigned char *>(&defaults) +
                                                                       thread.place),
                        tag, text, context);
            });
            // Comes after the settings have been stored, because the handler reads the defaults
            // through a pointer. What it takes from them is a number, so nothing in the payload
            // depends on the released policy.
            DDS_AsynchronousPublisherQosPolicy_finalize(&defaults);
            return;
        }
        // A thread setting outside the three thread elements.
        parseFailureAt(context, "field does not exist in qos policy");
        // Without this return the setting would go on to the table after having been refused.
        return;
    }
    // The policy's own flags and the batch blocking kind.
    onEndField(self, ASYNCHRONOUS_PUBLISHER_FIELDS, tag, text, context);
}
// The rest of the table-only policies. LocatorFilter is made from the multi-channel table.
DDS_XML_QOS_DEFINE_HANDLER(ExclusiveArea, EXCLUSIVE_AREA_FIELDS)
DDS_XML_QOS_DEFINE_HANDLER(PublisherProtocol, PUBLISHER_PROTOCOL_FIELDS)
DDS_XML_QOS_DEFINE_HANDLER(SubscriberProtocol, SUBSCRIBER_PROTOCOL_FIELDS)
DDS_XML_QOS_DEFINE_HANDLER(TopicProtocol, TOPIC_PROTOCOL_FIELDS)
DDS_XML_QOS_DEFINE_HANDLER(DomainParticipantProtocol, PARTICIPANT_PROTOCOL_FIELDS)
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
    // dispatchField takes the address of the policy, so it is worked out here: the start of the
    // payload plus the base offset that applies at this moment.
    auto *policy = reinterpret_cast<unsigned char *>(&self->qos) + self->base_offset;
    const char *path = self->parse->closed_path;
    // A sec or nanosec is placed by the duration that encloses it.
    const bool half = isTag(tag, "sec") || isTag(tag, "nanosec");
    // A duration's row ends at the duration, not at its halves. For the search a path such as
    // "a/b/sec" is cut to "a/b", and a bare "sec" to the empty string; any other path is searched
    // as it stands.
    const char *slash = std::strrchr(path, '/');
    const std::string lookup = half ? std::string(path, slash != nullptr ? static_cast<std::size_t>(slash - path) : 0)
                                    : std::string(path);
    // The path as written has priority. The wrapper is tried only when no row of the policy itself
    // matches, so a member of the policy is not hidden by one of the same name in the reliable
    // record.
    bool direct = false;
    for (std::size_t i = 0; i < count && !direct; ++i) {
        direct = ZIZOString_iCompare(fields[i].path, lookup.c_str()) == 0;
    }
    // An empty path comes from a bare sec or nanosec. Putting the wrapper in front would give a
    // path that ends in a slash and names no member, so the search is skipped.
    if (!direct && !lookup.empty()) {
        const std::string wrappedLookup = std::string(record) + "/" + lookup;
        for (std::size_t i = 0; i < count; ++i) {
            if (ZIZOString_iCompare(fields[i].path, wrappedLookup.c_str()) == 0) {
                // The search used the shortened path, but the dispatch gets the whole one, or the
                // half would be lost. With the writer's wrapper, "x/sec" is searched as
                // "rtps_reliable_writer/x" and passed on as "rtps_reliable_writer/x/sec".
                const std::string wrapped = std::string(record) + "/" + path;
                dispatchField(self, policy, fields, count, wrapped.c_str(), tag, text, context, 0);
                return;
            }
        }
    }
    // Covers the direct matches and also the paths that matched nothing; the latter go on
    // unchanged, so that the interpreter deals with them under the name the user wrote.
    dispatchField(self, policy, fields, count, path, tag, text, context, 0);
}

// A writer protocol's value, high or low belongs to initial_virtual_sequence_number (a value also
// to virtual_guid); anywhere else it is refused, high and low after their text was converted.
static bool refusesMisplacedSequenceWord(DDS_XMLQos *self, const char *tag, const char *text,
                                         DDS_XMLContext *context)
{
    // The result tells the caller whether the tag has been dealt with: true means refused, and no
    // store may follow; false means that the tag is another one or stands in its proper place.
    const bool high = isTag(tag, "high");
    const bool low = isTag(tag, "low");
    if (!high && !low && !isTag(tag, "value")) {
        return false;
    }
    const char *path = self->parse->closed_path;
    const char *last = std::strrchr(path, '/');
    // The parent is everything before the last slash, so "initial_virtual_sequence_number/high"
    // gives "initial_virtual_sequence_number", and a tag directly under the policy gives the empty
    // string. Comparing the whole parent means that the same element nested deeper does not
    // qualify.
    const std::string parent = last != nullptr ? std::string(path, static_cast<std::size_t>(last - path)) : "";
    // The second half leaves out high and low, because a virtual GUID is given as one value and
    // has no such parts.
    if (ZIZOString_iCompare(parent.c_str(), "initial_virtual_sequence_number") == 0 ||
        (!high && !low && ZIZOString_iCompare(parent.c_str(), "virtual_guid") == 0)) {
        return false;
    }
    // Targets for the trial conversion. Nothing reads them afterwards; what matters is whether the
    // text is a number. high is signed and low unsigned, as in their table rows.
    DDS_Long signedValue = 0;
    DDS_UnsignedLong unsignedValue = 0;
    if ((high && !converts(context, [&] { DDS_XMLHelper_str_to_int(&signedValue, orEmpty(text), context); })) ||
        (low &&
         !converts(context, [&] { DDS_XMLHelper_str_to_unsigned_int(&unsignedValue, orEmpty(text), context); }))) {
        // The conversion has failed already, so the complaint about the misplaced field is not
        // added to it.
        return true;
    }
    // Reached by a misplaced value at once, and by high or low when their text is a proper number.
    parseFailureAt(context, "field does not exist in qos policy");
    return true;
}

// Three steps whose order matters: misplaced sequence words are refused, paths inside the wrapper
// go to the reliable writer record, and the rest goes to onEndProtocol. Run later, the first check
// would come after onEndProtocol had already tried such a tag.
void DDS_XMLQos_onEndDataWriterProtocolElement(struct DDS_XMLQos *self, const char *tag, const char *text,
                                               DDS_XMLContext *context)
{
    if (refusesMisplacedSequenceWord(self, tag, text, context)) {
        return;
    }
    // 21 is the length of "rtps_reliable_writer/" with its slash. The end tag of the wrapper
    // itself has no slash in its path, so it does not match and goes on to onEndProtocol.
    if (ZIZOString_inCompare(self->parse->closed_path, "rtps_reliable_writer/", 21) == 0) {
        // The record handler's offsets start at the reliable writer record, so the base offset is
        // moved there while it runs.
        atRecord(self, offsetof(WriterProtocol, rtps_reliable_writer), [&](unsigned char *record) {
            DDS_XMLQos_onEndRtpsReliableWriterProtocolElement(
                    self, reinterpret_cast<DDS_RtpsReliableWriterProtocol_t *>(record), tag, text,
                    "rtps_reliable_writer", context);
        });
        return;
    }
    // The count is passed along because onEndProtocol receives the table as a pointer, which no
    // longer carries the array's size.
    onEndProtocol(self, DATAWRITER_PROTOCOL_FIELDS, sizeof(DATAWRITER_PROTOCOL_FIELDS) / sizeof(Field),
                  "rtps_reliable_writer", tag, text, context);
}

// The reader has no sequence number to guard, so it needs no refusal step; its value tag is sent
// straight to one row, and the other two routes are the same as for the writer.
void DDS_XMLQos_onEndDataReaderProtocolElement(struct DDS_XMLQos *self, const char *tag, const char *text,
                                               DDS_XMLContext *context)
{
    // A reader protocol's only value is its virtual GUID: taken wherever it closes in the policy.
    if (isTag(tag, "value")) {
        // The row is named by a constant path and not by closed_path, so the element around the
        // value plays no part in where it is stored.
        auto *policy = reinterpret_cast<unsigned char *>(&self->qos) + self->base_offset;
        dispatchField(self, policy, DATAREADER_PROTOCOL_FIELDS,
                      sizeof(DATAREADER_PROTOCOL_FIELDS) / sizeof(Field), "virtual_guid/value", tag, text, context,
                      0);
        return;
    }
    // The reader's prefix with its slash happens to be 21 characters long as well. The number has
    // to follow the text if either is changed.
    if (ZIZOString_inCompare(self->parse->closed_path, "rtps_reliable_reader/", 21) == 0) {
        atRecord(self, offsetof(ReaderProtocol, rtps_reliable_reader), [&](unsigned char *record) {
            DDS_XMLQos_onEndRtpsReliableReaderProtocolElement(
                    self, reinterpret_cast<DDS_RtpsReliableReaderProtocol_t *>(record), tag, text,
                    "rtps_reliable_reader", context);
        });
        return;
    }
    // The wrapper's name given here must be the one that RELIABLE_READER puts in front of its
    // rows; otherwise members written without the wrapper would find nothing.
    onEndProtocol(self, DATAREADER_PROTOCOL_FIELDS, sizeof(DATAREADER_PROTOCOL_FIELDS) / sizeof(Field),
                  "rtps_reliable_reader", tag, text, context);
}

// Partition: the list element holds items only, no text of its own.
void DDS_XMLQos_onEndPartitionElement(struct DDS_XMLQos *self, const char *tag, const char *text,
                                      DDS_XMLContext *context)
{
    // The test is for the list element itself; an item closes under a longer path and keeps its
    // text. When name closes without text it still goes on to the table.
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
    // Items get their own check ahead of the general one, so that a stray item is reported as
    // standing outside value and not merely as an unknown field.
    if (isTag(tag, "element") && ZIZOString_iCompare(path, "value/element") != 0) {
        parseFailureAt(context, "element is not under the value tag");
        return;
    }
    // "value" and "compression_settings" are accepted because their own end tags arrive here too,
    // after those of their children. The other paths are the fields of REPRESENTATION_FIELDS and
    // the items of the list; the two have to be kept in step.
    const bool known = ZIZOString_iCompare(path, "value/element") == 0 || ZIZOString_iCompare(path, "value") == 0 ||
                       ZIZOString_iCompare(path, "compression_settings") == 0 ||
                       ZIZOString_iCompare(path, "compression_settings/compression_ids") == 0 ||
                       ZIZOString_iCompare(path, "compression_settings/writer_compression_level") == 0 ||
                       ZIZOString_iCompare(path, "compression_settings/writer_compression_threshold") == 0;
    if (!known) {
        parseFailureAt(context, "no field in the qos");
        return;
    }
    // The limit holds for a writer's QoS only. Any other kind of element may name several
    // algorithms, and its mask goes to the table unchecked.
    if (ZIZOString_iCompare(path, "compression_settings/compression_ids") == 0 &&
        self->qos_kind == DDS_XML_DATAWRITER_QOS) {
        // mask & (mask - 1) clears the lowest set bit, so anything left means more than one
        // algorithm. ZLIB with LZ4 is 0x5, and 5 & 4 leaves 4: refused. LZ4 alone is 4, and 4 & 3
        // leaves 0: accepted. MASK_ALL, 0x7, leaves 6 and is refused for a writer. MASK_NONE is 0
        // and passes, since the unsigned subtraction wraps and 0 masks out everything. Text that
        // does not convert is not refused here but goes on to the table.
        DDS_UnsignedLong mask = 0;
        if (DDS_XMLHelper_get_bitmask_values(&mask, tag, orEmpty(text), COMPRESSION_BITS,
                                             static_cast<int>(sizeof(COMPRESSION_BITS) / sizeof(COMPRESSION_BITS[0])),
                                             context) &&
            (mask & (mask - 1)) != 0) {
            // The mask is refused before anything is stored, so the payload keeps the value it
            // had.
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOXXML_LOG_PARSER_UNEXPECTED_ATTRIBUTE_VALUE_FAILURE_ds,
                             DDS_XMLContext_get_current_line_number(context), "compression_ids");
            context->error = 1;
            return;
        }
    }
    // Converts the mask again and this time stores it; the local mask above served the check
    // alone.
    onEndField(self, REPRESENTATION_FIELDS, tag, text, context);
}

// The entity-factory flag travels with the QoS: the factory's profile says whether it set it.
void DDS_XMLQos_onEndEntityFactoryElement(struct DDS_XMLQos *self, const char *tag, const char *text,
                                          DDS_XMLContext *context)
{
    // Set on any end tag that reaches the handler and before the text is read, so it says that the
    // policy was present, not that its value was good.
    self->entity_factory_set = 1;
    onEndField(self, ENTITY_FACTORY_FIELDS, tag, text, context);
}

}  // extern "C"


namespace ddsxml {

// Finds the table of a policy by its end-tag handler, comparing function addresses. The table
// describes the fields only: checks made in a handler, such as the one-algorithm limit for writers
// or the refusal of misplaced sequence words, are not part of it. count must not be null, since it
// is written on both ways out. A policy added to the program is unknown here until it has a row.
const Field *policyFields(DDS_XMLQosEndTagHandler handler, std::size_t *count)
{
    using namespace qos;
    // One row of the lookup. The count has to travel with the pointer, because the tables differ
    // in length.
    struct Table {
        DDS_XMLQosEndTagHandler handler;
        const Field *fields;
        std::size_t count;
    };
// The count comes from sizeof, so FIELDS must be an array whose definition is visible here. Given
// a pointer, the division would compile and yield a wrong count.
#define TABLE(NAME, FIELDS) {DDS_XMLQos_onEnd##NAME##Element, FIELDS, sizeof(FIELDS) / sizeof(FIELDS[0])}
// For tables whose size cannot be taken here: the count is a separate constant, named after the
// table with _COUNT added. PARTICIPANT_RESOURCE_LIMITS_FIELDS, for example, needs
// PARTICIPANT_RESOURCE_LIMITS_FIELDS_COUNT beside it.
#define SHARED_TABLE(NAME, FIELDS) {DDS_XMLQos_onEnd##NAME##Element, FIELDS, FIELDS##_COUNT}
    // Static, so the rows are set up once and outlive the call. Each handler should stand here
    // once; with two rows for the same handler the first would win. For the writer lifecycle and
    // the transfer mode this is where their policy tables are used, as their handlers store
    // through the record tables.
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
            SHARED_TABLE(ParticipantResourceLimits, PARTICIPANT_RESOURCE_LIMITS_FIELDS),
            TABLE(DomainParticipantProtocol, PARTICIPANT_PROTOCOL_FIELDS),
            SHARED_TABLE(WireProtocol, WIRE_PROTOCOL_FIELDS),
            SHARED_TABLE(TransportBuiltin, TRANSPORT_BUILTIN_FIELDS),  // the mask; settings become properties
            SHARED_TABLE(Discovery, DISCOVERY_FIELDS),
            SHARED_TABLE(Event, EVENT_FIELDS),
            SHARED_TABLE(ReceiverPool, RECEIVER_POOL_FIELDS),
            SHARED_TABLE(Database, DATABASE_FIELDS),
            TABLE(TypeSupport, TYPE_SUPPORT_FIELDS),
            SHARED_TABLE(Logging, LOGGING_FIELDS),
            TABLE(TransportUnicast, UNICAST_FIELDS),
            TABLE(TransportMulticast, MULTICAST_FIELDS),
            TABLE(LocatorFilter, MULTI_CHANNEL_FIELDS),
            TABLE(TransportEncapsulation, ENCAPSULATION_FIELDS),
            TABLE(DataRepresentation, REPRESENTATION_FIELDS),
            TABLE(TransportMulticastMapping, MULTICAST_MAPPING_FIELDS),
            SHARED_TABLE(DiscoveryConfig, DISCOVERY_CONFIG_FIELDS),
            SHARED_TABLE(Monitoring, MONITORING_FIELDS),
    };
#undef TABLE
#undef SHARED_TABLE
    // A plain search from the top is enough, since there are a few dozen rows and no order among
    // them to keep.
    for (const Table &table : tables) {
        if (table.handler == handler) {
            *count = table.count;
            // The caller gets a pointer to the constant table itself and has nothing to release.
            return table.fields;
        }
    }
    *count = 0;
    // A handler without a row is not an error: the caller sees null together with a count of 0, so
    // a loop over the count does nothing.
    return nullptr;
}

}  // namespace ddsxml

