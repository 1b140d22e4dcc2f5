/* The QoS of the builtin entities (redevadi/domain/dds_c_builtin.h): each builder starts from the
 * entity's default QoS, sets what the builtin entity needs and takes the rest from the
 * participant's QoS (resource limits, discovery, discovery configuration). */
#include <cstdio>
#include <cstring>

#include "common/dds_log.h"
#include "domain/dds_c_domain_participant_record.h"
#include "redevadi/builtin/dds_c_builtin_topic_data.h"
#include "redevadi/domain/dds_c_builtin.h"
#include "redevadi/domain/dds_c_domain_participant_qos.h"
#include "redevadi/publication/dds_c_datawriter_qos.h"
#include "redevadi/publication/dds_c_publisher_qos.h"
#include "redevadi/qos/dds_c_property.h"
#include "redevadi/qos/dds_c_qos_compression.h"
#include "redevadi/qos/dds_c_qos_publish_mode.h"
#include "redevadi/qos/dds_c_qos_representation.h"
#include "redevadi/subscription/dds_c_datareader_qos.h"
#include "redevadi/subscription/dds_c_subscriber_qos.h"
#include "redevadi/topic/dds_c_topic_qos.h"

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_BUILTIN;
// The readers and writers have separate property names for the same pool setting, one under
// data_reader and one under data_writer; a reader's QoS needs the first and a writer's the second.
constexpr const char *kFastPoolReader = "dds.data_reader.history.memory_manager.fast_pool.pool_buffer_max_size";
constexpr const char *kFastPoolWriter = "dds.data_writer.history.memory_manager.fast_pool.pool_buffer_max_size";
// The same literal is spelled out in DDS_Builtin_create_service_request_datareader, which removes
// the property again. The two strings must stay identical, or the removal would not find it.
constexpr const char *kIsolated = "dds.data_reader.is_isolated";
constexpr const char *kComputeSampleHash = "dds.data_reader.compute_sample_hash";

// Compares by content. A null first argument gives false, while the second must be a real string;
// callers pass the constant there.
bool same(const char *a, const char *b)
{
    return a != nullptr && std::strcmp(a, b) == 0;
}

/* The participant's QoS for the length of one builder. */
class ParticipantQos {
public:
    // Initializes the QoS before anything can fail, so that the destructor has a valid structure
    // to finalize even for a null participant. Failure is logged here and left in ok, which a
    // builder must test before it reads qos.
    explicit ParticipantQos(DDS_DomainParticipant *participant)
    {
        DDS_DomainParticipantQos_initialize(&qos);
        ok = participant != nullptr && DDS_DomainParticipant_get_qosI(participant, &qos, DDS_BOOLEAN_FALSE) ==
                                               DDS_RETCODE_OK;
        if (!ok) {
            DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "participant QoS");
        }
    }
    ~ParticipantQos() { DDS_DomainParticipantQos_finalize(&qos); }
    // Copying is forbidden because a copy would share the sequences and strings of the original,
    // and the two destructors would then finalize them twice.
    ParticipantQos(const ParticipantQos &) = delete;
    ParticipantQos &operator=(const ParticipantQos &) = delete;

    // References that builders take into this structure, such as rl and dc, are valid only as long
    // as the ParticipantQos object lives, that is, until the builder returns.
    DDS_DomainParticipantQos qos;
    bool ok = false;
};

/* The metatraffic transports and priority of the participant's discovery policy. */
template <typename Qos>
bool copyMetatraffic(Qos *qos, const DDS_DiscoveryQosPolicy &discovery)
{
    // Uses the sequence's copy function and not plain assignment, because the source belongs to a
    // ParticipantQos that is finalized when the builder returns. A null result means the copy
    // failed; the priority is then left unchanged.
    if (DDS_StringSeq_copy(&qos->transport_selection.enabled_transports, &discovery.enabled_transports) == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_COPY_FAILURE_s, "enabled transports");
        return false;
    }
    qos->transport_priority.value = discovery.metatraffic_transport_priority;
    return true;
}

// Turns the return code into a bool and logs the failure under the readable name in what, so that
// callers can chain several additions with ||.
bool addProperty(DDS_PropertyQosPolicy *policy, const char *name, const char *value, const char *what)
{
    if (DDS_PropertyQosPolicyHelper_add_property(policy, name, value, DDS_BOOLEAN_FALSE) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, what);
        return false;
    }
    return true;
}

// One row of the property tables below: the property's name and value, the text for the log, and
// whether a value of zero or less leaves the property out.
struct IntegerProperty {
    const char *name;
    DDS_Long value;
    const char *what;
    bool onlyPositive;
};

// Adds a table of integer properties in order. The array is taken by reference so that the
// compiler supplies its length, and rows can be added without keeping a count. The first failure
// ends the run; rows added before it stay in the policy.
template <std::size_t N>
DDS_Boolean addIntegerProperties(DDS_PropertyQosPolicy *policy, const IntegerProperty (&properties)[N])
{
    if (policy == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "policy");
        return DDS_BOOLEAN_FALSE;
    }
    for (const IntegerProperty &p : properties) {
        // Skips a row only if it is marked for it. With a value of 0, a row marked true is
        // omitted, while a row marked false is still written as 0.
        if (p.onlyPositive && p.value <= 0) {
            continue;
        }
        if (DDS_PropertyQosPolicyHelper_add_integer_property(policy, p.name, p.value) != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, p.what);
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

/* The reader settings every discovery reader shares. */
void discoveryReader(DDS_DataReaderQos *qos, const DDS_BuiltinTopicReaderResourceLimits_t &brl,
                     const DDS_AllocationSettings_t &instances, const DDS_DomainParticipantResourceLimitsQosPolicy &rl)
{
    DDS_DataReaderResourceLimitsQosPolicy &rr = qos->reader_resource_limits;
    qos->reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos->durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    qos->history.kind = DDS_KEEP_LAST_HISTORY_QOS;
    qos->history.depth = 1;
    qos->resource_limits.initial_samples = brl.initial_samples;
    qos->resource_limits.initial_instances = instances.initial_count;
    // In RTPS discovery a remote participant has one writer for each discovery topic, so the
    // number of remote writers is bounded by the number of remote participants. That is why this
    // limit uses the participant allocation for all three callers, whereas the initial instance
    // count uses the allocation passed in as instances.
    rr.max_remote_writers = rl.remote_participant_allocation.max_count;
    rr.max_remote_writers_per_instance = 1;
    // Goes with the keep-last depth of 1 above: for each remote entity the latest announcement is
    // the one that counts.
    rr.max_samples_per_remote_writer = 1;
    rr.max_infos = brl.max_infos;
    rr.initial_remote_writers = rl.remote_participant_allocation.initial_count;
    rr.initial_remote_writers_per_instance = 1;
    rr.initial_infos = brl.initial_infos;
    rr.initial_outstanding_reads = brl.initial_outstanding_reads;
    rr.max_outstanding_reads = brl.max_outstanding_reads;
    rr.max_samples_per_read = brl.max_samples_per_read;
}

/* The publisher and subscriber of the builtin entities share one group QoS: topic-scoped, neither
 * coherent nor ordered, enabling what they create, in one shared exclusive area. Reports on
 * behalf of FUNCTION. */
template <typename GroupQos>
DDS_Boolean defaultGroupQos(const char *function, GroupQos *qos, DDS_ReturnCode_t (*getDefault)(GroupQos *),
                            const char *what)
{
    // The null test must come first, as getDefault would otherwise be called with it. After this
    // line the remaining settings overwrite the defaults and cannot fail.
    if (qos == nullptr || getDefault(qos) != DDS_RETCODE_OK) {
        DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_GET_FAILURE_s, what);
        return DDS_BOOLEAN_FALSE;
    }
    qos->presentation.access_scope = DDS_TOPIC_PRESENTATION_QOS;
    qos->presentation.coherent_access = DDS_BOOLEAN_FALSE;
    qos->presentation.ordered_access = DDS_BOOLEAN_FALSE;
    qos->entity_factory.autoenable_created_entities = DDS_BOOLEAN_TRUE;
    qos->exclusive_area.use_shared_exclusive_area = DDS_BOOLEAN_TRUE;
    return DDS_BOOLEAN_TRUE;
}

}  // namespace

extern "C" {

// Starts from the default topic QoS and makes the topic reliable and transient-local, so that late
// joiners can still get earlier samples. On failure the content of qos should not be used.
// DDS_DomainParticipant_assert_service_request_user_readerI builds its topic from this.
DDS_Boolean DDS_Builtin_get_default_topic_qosI(DDS_TopicQos *qos)
{
    if (qos == nullptr || DDS_TopicQos_get_defaultI(qos) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "default topic QoS");
        return DDS_BOOLEAN_FALSE;
    }
    qos->durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    qos->reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos->protocol.vendor_specific_entity = DDS_BOOLEAN_TRUE;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_Builtin_get_default_subscriber_qosI(DDS_SubscriberQos *qos)
{
    // __func__ is passed down so that a failure is logged under this function's name and not under
    // the shared template's. The publisher's variant does the same.
    return defaultGroupQos(__func__, qos, DDS_SubscriberQos_get_defaultI, "default subscriber QoS");
}

DDS_Boolean DDS_Builtin_get_default_publisher_qosI(DDS_PublisherQos *qos)
{
    return defaultGroupQos(__func__, qos, DDS_PublisherQos_get_defaultI, "default publisher QoS");
}

// Puts the length limits for participant announcements into properties of the reader. All six
// limits are DDS_Long, so a swapped pair would compile without a warning; partition_length comes
// before max_partitions here, the reverse of DDS_Builtin_create_endpoint_propertiesI.
DDS_Boolean DDS_Builtin_create_participant_propertiesI(DDS_PropertyQosPolicy *policy, DDS_Long user_data,
                                                       DDS_Long property_list, DDS_Long property_string,
                                                       DDS_Long transport_info_list, DDS_Long partition_length,
                                                       DDS_Long max_partitions)
{
    const IntegerProperty properties[] = {
            {"DiscBuiltinUserDataMaxLength", user_data, "user data max length property", false},
            {"DiscBuiltinPropertyListMaxLength", property_list, "property list max length property", false},
            {"DiscBuiltinPropertyStringMaxLength", property_string, "property string max length property", false},
            {"DiscTransportInfoListMaxLength", transport_info_list, "transport info max length property", false},
            {"DiscBuiltinPartitionMaxLength", partition_length, "partition maximum cumulative length property",
             false},
            {"DiscBuiltinMaxPartitions", max_partitions, "max partitions property", false},
    };
    return addIntegerProperties(policy, properties);
}

// Serves both the publication and the subscription reader. The seventeen limits share one type and
// are told apart by position alone, so a call has to be checked against this order, with
// max_partitions before partition_length. The last three apply to one kind of endpoint each, and a
// caller passes 0 for those that do not concern it; their rows are marked to be omitted in that
// case.
DDS_Boolean DDS_Builtin_create_endpoint_propertiesI(
        DDS_PropertyQosPolicy *policy, DDS_Long user_data, DDS_Long group_data, DDS_Long topic_data,
        DDS_Long max_partitions, DDS_Long partition_length, DDS_Long type_code, DDS_Long type_object_serialized,
        DDS_Long serialized_type_object_threshold, DDS_Long type_object_deserialized,
        DDS_Long deserialized_type_object_threshold, DDS_Long property_list, DDS_Long property_string,
        DDS_Long data_tag_list, DDS_Long data_tag_string, DDS_Long content_filter_property,
        DDS_Long locator_filter_sequence, DDS_Long locator_filter_expression)
{
    const IntegerProperty properties[] = {
            {"DiscBuiltinUserDataMaxLength", user_data, "user data max length property", false},
            {"DiscBuiltinTopicGroupDataMaxLength", group_data, "group data max length property", false},
            {"DiscBuiltinTopicDataMaxLength", topic_data, "topic data max length property", false},
            {"DiscBuiltinMaxPartitions", max_partitions, "max partitions property", false},
            {"DiscBuiltinPartitionMaxLength", partition_length, "partition max length property", false},
            {"DiscBuiltinTypeCodeMaxLength", type_code, "type code max length property", false},
            {"DiscBTOMSL", type_object_serialized, "type object max serialized length property", false},
            {"DiscBSTODAT", serialized_type_object_threshold,
             "serialized type object dynamic allocation threshold property", false},
            {"DiscBTOMDL", type_object_deserialized, "type object max deserialized length property", false},
            {"DiscBDTODAT", deserialized_type_object_threshold,
             "deserialized type object dynamic allocation threshold property", false},
            {"DiscBuiltinPropertyListMaxLength", property_list, "property list max length property", false},
            {"DiscBuiltinPropertyStringMaxLength", property_string, "property string max length property", false},
            {"DiscBuiltinDataTagListMaxLength", data_tag_list, "data tag list max length property", false},
            {"DiscBuiltinDataTagStringMaxLength", data_tag_string, "data tag string max length property", false},
            {"DiscBuiltinCFTPropertyMaxLength", content_filter_property,
             "content filtered property max length property", true},
            {"DiscBuiltinLocatorFilterSeqMaxLength", locator_filter_sequence, "channel sequence max length property",
             true},
            {"DiscBuiltinLocatorFilterExpMaxLength", locator_filter_expression,
             "channel filter expression max length property", true},
    };
    return addIntegerProperties(policy, properties);
}

DDS_Boolean DDS_Builtin_create_topic_propertiesI(DDS_PropertyQosPolicy *policy, DDS_Long topic_data)
{
    const IntegerProperty properties[] = {
            {"DiscBuiltinTopicDataMaxLength", topic_data, "topic data max length property", false}};
    return addIntegerProperties(policy, properties);
}

// Builds the QoS of a builtin reader from the defaults, the participant's QoS and a branch for the
// topic name. The record is not used, so a null one is accepted. The caller must have initialized
// qos and finalizes it whatever the result; after a failure it may be partly filled. A topic name
// that matches no branch keeps the defaults, gets the XCDR representation and still succeeds.
DDS_Boolean DDS_Builtin_get_default_datareader_qosI(DDS_Builtin *, DDS_DataReaderQos *qos,
                                                    DDS_DomainParticipant *participant, const char *topic_name)
{
    if (qos == nullptr || topic_name == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, qos == nullptr ? "qos" : "topic_name");
        return DDS_BOOLEAN_FALSE;
    }
    (void) DDS_DataReaderQos_get_defaultI(qos);
    // Read before the topic is examined, so a failure to get the participant's QoS fails the call
    // for every topic, even those whose branch takes nothing from it.
    ParticipantQos scratch(participant);
    if (!scratch.ok) {
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_DomainParticipantResourceLimitsQosPolicy &rl = scratch.qos.resource_limits;
    const DDS_DiscoveryConfigQosPolicy &dc = scratch.qos.discovery_config;
    // An alias into the caller's QoS and not a copy, so writes through rr change the result
    // directly.
    DDS_DataReaderResourceLimitsQosPolicy &rr = qos->reader_resource_limits;
    if (same(topic_name, DDS_PARTICIPANT_TOPIC_NAME_VALUE)) {
        discoveryReader(qos, dc.participant_reader_resource_limits, rl.remote_participant_allocation, rl);
        // Must follow discoveryReader, which sets this field to the plain initial count. One more
        // is reserved here: an initial count of 16 gives 17 remote writers. The maximum is not
        // raised.
        rr.initial_remote_writers = rl.remote_participant_allocation.initial_count + 1;
        rr.max_query_condition_filters = 0;
        // Resets the whole protocol structure to its defaults, so the delay has to be set after
        // it. With a zero maximum delay the reader answers heartbeats without waiting.
        DDS_RtpsReliableReaderProtocol_get_default(&qos->protocol.rtps_reliable_reader);
        qos->protocol.rtps_reliable_reader.max_heartbeat_response_delay = DDS_DURATION_ZERO;
        if (!DDS_Builtin_create_participant_propertiesI(
                    &qos->property, rl.participant_user_data_max_length, rl.participant_property_list_max_length,
                    rl.participant_property_string_max_length, rl.transport_info_list_max_length,
                    rl.max_partition_cumulative_characters, rl.max_partitions)) {
            DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "participant built-in propertie");
            return DDS_BOOLEAN_FALSE;
        }
    } else if (same(topic_name, DDS_PUBLICATION_TOPIC_NAME_VALUE)) {
        // A publication sample describes a remote writer, so the initial instances follow the
        // remote writer allocation.
        discoveryReader(qos, dc.publication_reader_resource_limits, rl.remote_writer_allocation, rl);
        // The limits are the writer-side ones. The 0 is the content filter length, which belongs
        // to readers: its row is omitted, and the two locator filter rows are written if their
        // values are positive.
        if (!DDS_Builtin_create_endpoint_propertiesI(
                    &qos->property, rl.writer_user_data_max_length, rl.publisher_group_data_max_length,
                    rl.topic_data_max_length, rl.max_partitions, rl.max_partition_cumulative_characters,
                    rl.type_code_max_serialized_length, rl.type_object_max_serialized_length,
                    rl.serialized_type_object_dynamic_allocation_threshold, rl.type_object_max_deserialized_length,
                    rl.deserialized_type_object_dynamic_allocation_threshold, rl.writer_property_list_max_length,
                    rl.writer_property_string_max_length, rl.writer_data_tag_list_max_length,
                    rl.writer_data_tag_string_max_length, 0, rl.channel_seq_max_length,
                    rl.channel_filter_expression_max_length)) {
            DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "publication built-in properties");
            return DDS_BOOLEAN_FALSE;
        }
    } else if (same(topic_name, DDS_SUBSCRIPTION_TOPIC_NAME_VALUE)) {
        // The mirror image of the publication branch: instances follow the remote reader
        // allocation, the limits are the reader-side ones, and the two trailing zeros drop the
        // locator filter rows while the content filter length is supplied.
        discoveryReader(qos, dc.subscription_reader_resource_limits, rl.remote_reader_allocation, rl);
        if (!DDS_Builtin_create_endpoint_propertiesI(
                    &qos->property, rl.reader_user_data_max_length, rl.subscriber_group_data_max_length,
                    rl.topic_data_max_length, rl.max_partitions, rl.max_partition_cumulative_characters,
                    rl.type_code_max_serialized_length, rl.type_object_max_serialized_length,
                    rl.serialized_type_object_dynamic_allocation_threshold, rl.type_object_max_deserialized_length,
                    rl.deserialized_type_object_dynamic_allocation_threshold, rl.reader_property_list_max_length,
                    rl.reader_property_string_max_length, rl.reader_data_tag_list_max_length,
                    rl.reader_data_tag_string_max_length, rl.contentfilter_property_max_length, 0, 0)) {
            DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "subscription properties");
            return DDS_BOOLEAN_FALSE;
        }
    } else if (same(topic_name, DDS_TOPIC_TOPIC_NAME_VALUE)) {
        // This branch adds one property and does not call discoveryReader, so reliability,
        // durability and history keep their default values.
        if (!DDS_Builtin_create_topic_propertiesI(&qos->property, rl.topic_data_max_length)) {
            DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "topic properties");
            return DDS_BOOLEAN_FALSE;
        }
    } else if (same(topic_name, "DDSServiceRequest")) {
        // These settings are for the reader the user sees.
        // DDS_Builtin_create_service_request_datareader takes the same QoS, then sets both flags
        // to true and removes the isolation property for the channel's own reader.
        qos->protocol.vendor_specific_entity = DDS_BOOLEAN_FALSE;
        qos->protocol.meta_entity = DDS_BOOLEAN_FALSE;
        qos->reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos->durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
        qos->history.kind = DDS_KEEP_LAST_HISTORY_QOS;
        qos->history.depth = 1;
        rr.dynamically_allocate_fragmented_samples = DDS_BOOLEAN_TRUE;
        rr.keep_minimum_state_for_instances = DDS_BOOLEAN_FALSE;
        // With a zero delay, disposed instances can be purged right away and do not pile up in the
        // reader.
        qos->reader_data_lifecycle.autopurge_disposed_instances_delay = DDS_DURATION_ZERO;
        // Replaces the whole protocol structure with the participant's settings for this channel,
        // so adjustments to single fields would have to come after this line.
        qos->protocol.rtps_reliable_reader = dc.service_request_reader;
        // The || stops at the first addition that fails, so isolation is not attempted if the pool
        // property could not be added.
        if (!addProperty(&qos->property, kFastPoolReader, "512",
                         "memory manager fast pool, pool buffer max size property") ||
            !addProperty(&qos->property, kIsolated, "true", "data reader is_isolated property")) {
            DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "service request datareader qos");
            return DDS_BOOLEAN_FALSE;
        }
    } else if (same(topic_name, "DCPSParticipantStatelessMessage")) {
        qos->protocol.vendor_specific_entity = DDS_BOOLEAN_FALSE;
        qos->protocol.meta_entity = DDS_BOOLEAN_FALSE;
        // Best effort and volatile: a lost message is not repaired, and a late joiner gets nothing
        // from the past. The secure volatile reader starts from this branch too and then switches
        // to reliable.
        qos->reliability.kind = DDS_BEST_EFFORT_RELIABILITY_QOS;
        qos->durability.kind = DDS_VOLATILE_DURABILITY_QOS;
        rr.max_samples_per_remote_writer = 1;
        rr.initial_infos = 1;
        rr.initial_outstanding_reads = 1;
        rr.max_outstanding_reads = 1;
        rr.initial_remote_writers = 1;
        rr.initial_remote_writers_per_instance = 1;
        rr.initial_remote_virtual_writers = 1;
        rr.initial_remote_virtual_writers_per_instance = 1;
        rr.dynamically_allocate_fragmented_samples = DDS_BOOLEAN_TRUE;
        // Memory starts small and may grow: the maximums are unlimited, while one sample and one
        // instance are allocated at the start.
        qos->resource_limits.max_samples = DDS_LENGTH_UNLIMITED;
        qos->resource_limits.max_instances = DDS_LENGTH_UNLIMITED;
        qos->resource_limits.max_samples_per_instance = DDS_LENGTH_UNLIMITED;
        qos->resource_limits.initial_samples = 1;
        qos->resource_limits.initial_instances = 1;
        if (!addProperty(&qos->property, kIsolated, "true", "data reader is_isolated property")) {
            DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "participant stateless message datareader qos");
            return DDS_BOOLEAN_FALSE;
        }
    } else if (same(topic_name, "DDSInstanceStateDataResponse")) {
        qos->protocol.vendor_specific_entity = DDS_BOOLEAN_FALSE;
        qos->protocol.meta_entity = DDS_BOOLEAN_FALSE;
        qos->reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos->reliability.instance_state_consistency_kind = DDS_NO_RECOVER_INSTANCE_STATE_CONSISTENCY;
        qos->durability.kind = DDS_VOLATILE_DURABILITY_QOS;
        // History keeps all samples, which goes with the unlimited max_samples further down; a
        // response made of many samples is not cut to the latest one.
        qos->history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        if (!addProperty(&qos->property, kIsolated, "true", "data reader is_isolated property")) {
            DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "instance state datareader qos");
            return DDS_BOOLEAN_FALSE;
        }
        qos->resource_limits.max_samples = DDS_LENGTH_UNLIMITED;
        qos->resource_limits.initial_samples = 32;
    }
    // Applied after the branches, to every topic that gets this far, so no branch needs to choose
    // a data representation.
    if (!DDS_DataRepresentationQosPolicy_setXcdr(&qos->representation)) {
        DDSLog_exception(kSubmodule, DDS_LOG_SET_FAILURE_s, "XCDR data representation");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// The writer's counterpart of the reader builder, with one difference: an unexpected topic name is
// an error here. It needs no participant; settings that come from the participant's QoS are added
// by the functions built on top of it. The record is not used and may be null.
DDS_Boolean DDS_Builtin_get_default_datawriter_qosI(DDS_Builtin *, DDS_DataWriterQos *qos, const char *topic_name,
                                                    DDS_Boolean secure)
{
    if (qos == nullptr || topic_name == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, qos == nullptr ? "qos" : "topic_name");
        return DDS_BOOLEAN_FALSE;
    }
    (void) DDS_DataWriterQos_get_defaultI(qos);
    if (same(topic_name, "DDSServiceRequest")) {
        // The ids equal those of the channel's readers, 0x200 for the plain pair and 0xFF0200 for
        // the secure pair.
        qos->protocol.rtps_object_id = secure ? 0xFF0200u : 0x200u;
        qos->protocol.vendor_specific_entity = DDS_BOOLEAN_TRUE;
        qos->reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos->durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
        qos->history.kind = DDS_KEEP_LAST_HISTORY_QOS;
        qos->history.depth = 1;
    } else if (same(topic_name, "DCPSParticipantStatelessMessage")) {
        qos->protocol.rtps_object_id = 0x201u;
        qos->protocol.vendor_specific_entity = DDS_BOOLEAN_FALSE;
        qos->reliability.kind = DDS_BEST_EFFORT_RELIABILITY_QOS;
        qos->durability.kind = DDS_VOLATILE_DURABILITY_QOS;
        // Room for a single sample. The secure volatile writer inherits these limits of 1 and has
        // to lift max_samples and max_samples_per_instance before keep-all history can be of use.
        qos->resource_limits.max_samples = 1;
        qos->resource_limits.max_instances = 1;
        qos->resource_limits.max_samples_per_instance = 1;
        qos->resource_limits.initial_samples = 1;
        qos->resource_limits.initial_instances = 1;
        qos->protocol.rtps_reliable_writer.heartbeats_per_max_samples = 1;
    } else if (!same(topic_name, "DAVEInstanceStateDataResponse") &&
               !same(topic_name, "DAVEInstanceStateDataResponseSecure")) {
        // Reached for names outside the four known ones. The two instance-state names pass through
        // with the defaults, since DDS_Builtin_get_instance_state_datawriter_qos fills in the
        // rest.
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "unexpected builtin topic name");
        return DDS_BOOLEAN_FALSE;
    }
    // Set after the branches because every writer built here carries metatraffic, also the one
    // that is not marked vendor-specific.
    qos->protocol.meta_entity = DDS_BOOLEAN_TRUE;
    if (!DDS_DataRepresentationQosPolicy_setXcdr(&qos->representation)) {
        DDSLog_exception(kSubmodule, DDS_LOG_SET_FAILURE_s, "XCDR data representation");
        return DDS_BOOLEAN_FALSE;
    }
    return addProperty(&qos->property, kFastPoolWriter, "512", "memory manager fast pool, pool buffer max size property")
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

// Takes the default reader QoS for the stateless topic and turns it into the QoS of the reader
// that really receives from remote participants: its own object id, marked as a meta entity, no
// longer isolated, and on the metatraffic transports. The secure volatile reader is built on the
// result, so changes here reach that one as well.
DDS_Boolean DDS_Builtin_get_participant_stateless_datareader_qosI(DDS_Builtin *record, DDS_DataReaderQos *qos,
                                                                  DDS_DomainParticipant *participant)
{
    if (!DDS_Builtin_get_default_datareader_qosI(record, qos, participant, "DCPSParticipantStatelessMessage")) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "default_datareader_qos");
        return DDS_BOOLEAN_FALSE;
    }
    qos->protocol.rtps_object_id = 0x201u;
    qos->protocol.vendor_specific_entity = DDS_BOOLEAN_FALSE;
    qos->protocol.meta_entity = DDS_BOOLEAN_TRUE;
    // Here nothing but OK is accepted, since the builder has just added the property and it must
    // be there to remove.
    if (DDS_PropertyQosPolicyHelper_remove_property(&qos->property, kIsolated) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, VOX_LOG_REMOVE_FAILURE_s, "data reader is_isolated property");
        return DDS_BOOLEAN_FALSE;
    }
    if (!addProperty(&qos->property, kComputeSampleHash, "true", "data reader compute_sample_hash property")) {
        return DDS_BOOLEAN_FALSE;
    }
    // A second read of the participant's QoS: the copy used by the default builder was finalized
    // when that call returned.
    ParticipantQos scratch(participant);
    if (!scratch.ok || !copyMetatraffic(qos, scratch.qos.discovery)) {
        return DDS_BOOLEAN_FALSE;
    }
    qos->multicast.kind = DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS;
    // A larger pool buffer limit than the 512 used for the service-request reader. The secure
    // volatile reader inherits this value.
    return addProperty(&qos->property, kFastPoolReader, "10240",
                       "memory manager fast pool, pool buffer max size property")
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

// Starts from the stateless reader's QoS and makes it reliable with full history. Volatile
// durability, the metatraffic transports, unicast and the unlimited sample and instance limits
// carry over unchanged. The overrides must come after the base call, which would otherwise reset
// them.
DDS_Boolean DDS_Builtin_get_participant_secure_volatile_message_datareader_qosI(DDS_Builtin *record,
                                                                                DDS_DataReaderQos *qos,
                                                                                DDS_DomainParticipant *participant)
{
    if (!DDS_Builtin_get_participant_stateless_datareader_qosI(record, qos, participant)) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "participant stateless datareader qos");
        return DDS_BOOLEAN_FALSE;
    }
    ParticipantQos scratch(participant);
    if (!scratch.ok) {
        return DDS_BOOLEAN_FALSE;
    }
    qos->protocol.rtps_reliable_reader = scratch.qos.discovery_config.secure_volatile_reader;
    // Replaces the 0x201 set by the stateless builder; the matching writer uses the same 0xFF0202.
    qos->protocol.rtps_object_id = 0xFF0202u;
    qos->reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos->history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    // Keep-all history needs room, so the limits per instance and per remote writer are opened.
    // The base had set the latter to 1, which would have held the reader to one sample from each
    // writer.
    qos->resource_limits.max_samples_per_instance = DDS_LENGTH_UNLIMITED;
    qos->reader_resource_limits.max_samples_per_remote_writer = DDS_LENGTH_UNLIMITED;
    qos->reader_resource_limits.initial_infos = 32;
    qos->reader_resource_limits.max_outstanding_reads = DDS_LENGTH_UNLIMITED;
    qos->reader_resource_limits.max_fragments_per_sample = 512;
    // Both waiting times are zero, so samples are not held back while the reader waits for missing
    // data or endpoints to show up.
    qos->availability.max_data_availability_waiting_time = DDS_DURATION_ZERO;
    qos->availability.max_endpoint_availability_waiting_time = DDS_DURATION_ZERO;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_Builtin_get_participant_stateless_datawriter_qosI(DDS_Builtin *record, DDS_DataWriterQos *qos,
                                                                  DDS_DomainParticipant *participant)
{
    (void) DDS_Builtin_get_default_datawriter_qosI(record, qos, "DCPSParticipantStatelessMessage", DDS_BOOLEAN_FALSE);
    // Tested after the call, which logs a null qos itself; without this test the assignment below
    // would dereference it.
    if (qos == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    // Padding bytes in the serialized message are written as zeros.
    qos->type_support.cdr_padding_kind = DDS_ZERO_CDR_PADDING;
    ParticipantQos scratch(participant);
    // The && keeps copyMetatraffic from reading the participant's discovery policy when fetching
    // that QoS failed.
    return scratch.ok && copyMetatraffic(qos, scratch.qos.discovery) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// The writer's counterpart of the secure volatile reader, layered on the stateless writer. The
// base leaves a best-effort writer with room for one sample; reliability, history, limits and
// protocol are replaced here, while volatile durability, the metatraffic transports and the zero
// padding remain.
DDS_Boolean DDS_Builtin_get_participant_secure_volatile_message_datawriter_qosI(DDS_Builtin *record,
                                                                                DDS_DataWriterQos *qos,
                                                                                DDS_DomainParticipant *participant)
{
    if (!DDS_Builtin_get_participant_stateless_datawriter_qosI(record, qos, participant)) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "participant stateless datawriter qos");
        return DDS_BOOLEAN_FALSE;
    }
    ParticipantQos scratch(participant);
    if (!scratch.ok) {
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_DiscoveryConfigQosPolicy &dc = scratch.qos.discovery_config;
    qos->protocol.rtps_object_id = 0xFF0202u;
    qos->reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos->history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    // Lifts the limit of one sample inherited from the base. There is still a single instance, so
    // its own sample limit has to be unlimited too, or it would cap the writer at one.
    qos->resource_limits.max_samples = DDS_LENGTH_UNLIMITED;
    qos->resource_limits.max_instances = 1;
    qos->resource_limits.max_samples_per_instance = DDS_LENGTH_UNLIMITED;
    qos->writer_resource_limits.max_concurrent_blocking_threads = 1;
    // Overwrites the whole structure, including the heartbeats_per_max_samples of 1 that the
    // stateless branch had set.
    qos->protocol.rtps_reliable_writer = dc.secure_volatile_writer;
    // Goes through the policy's copy function because a publish mode also holds the name of a flow
    // controller, and the source is finalized at the end of this function.
    if (DDS_PublishModeQosPolicy_copy(&qos->publish_mode, &dc.secure_volatile_writer_publish_mode) == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_COPY_FAILURE_s, "secure volatile writer publish mode");
        return DDS_BOOLEAN_FALSE;
    }
    // A write on this reliable writer may block for up to 5 seconds when there is no room to send.
    qos->reliability.max_blocking_time = DDS_Duration_t{5, 0};
    qos->availability.max_data_availability_waiting_time = DDS_DURATION_ZERO;
    qos->availability.max_endpoint_availability_waiting_time = DDS_DURATION_ZERO;
    return DDS_BOOLEAN_TRUE;
}

// QoS of the channel's writers, used by DDS_Builtin_create_service_request_datawriter. The default
// builder supplies the object id for the plain or secure writer together with reliability and
// history; the participant's discovery policies supply transports, lifecycle, protocol and publish
// mode.
DDS_Boolean DDS_Builtin_get_service_request_datawriter_qosI(DDS_Builtin *record, DDS_DataWriterQos *qos,
                                                            DDS_DomainParticipant *participant, DDS_Boolean secure)
{
    (void) DDS_Builtin_get_default_datawriter_qosI(record, qos, "DDSServiceRequest", secure);
    if (qos == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    ParticipantQos scratch(participant);
    if (!scratch.ok || !copyMetatraffic(qos, scratch.qos.discovery)) {
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_DiscoveryConfigQosPolicy &dc = scratch.qos.discovery_config;
    qos->writer_data_lifecycle = dc.service_request_writer_data_lifecycle;
    // A whole-structure assignment, like the lifecycle above it: the participant's settings win
    // over whatever the default builder left in these policies.
    qos->protocol.rtps_reliable_writer = dc.service_request_writer;
    if (DDS_PublishModeQosPolicy_copy(&qos->publish_mode, &dc.service_request_writer_publish_mode) == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_COPY_FAILURE_s, "service request writer publish mode");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Writes just the enabled transports and the transport priority, so it can be applied to a reader
// QoS that is otherwise finished. The worker argument is not used.
DDS_Boolean DDS_Builtin_get_transport_info_from_data_reader_qos(DDS_DataReaderQos *qos,
                                                                DDS_DomainParticipant *participant, ZIZOWorker *)
{
    if (qos == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "qos");
        return DDS_BOOLEAN_FALSE;
    }
    ParticipantQos scratch(participant);
    return scratch.ok && copyMetatraffic(qos, scratch.qos.discovery) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// QoS of the writer that sends instance-state responses, plain or secure. The default builder
// contributes little for these topics beyond the representation, the meta flag and the pool
// property, so reliability, publishing, compression and heartbeats are all set here. The caller
// owns qos and finalizes it also after a failure.
DDS_Boolean DDS_Builtin_get_instance_state_datawriter_qos(DDS_DataWriterQos *qos, DDS_DomainParticipant *participant,
                                                          DDS_Boolean secure, ZIZOWorker *)
{
    if (!DDS_Builtin_get_default_datawriter_qosI(
                nullptr, qos, secure ? "DAVEInstanceStateDataResponseSecure" : "DAVEInstanceStateDataResponse",
                secure)) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s", "Default builtin datawriter QoS");
        return DDS_BOOLEAN_FALSE;
    }
    ParticipantQos scratch(participant);
    if (!scratch.ok) {
        return DDS_BOOLEAN_FALSE;
    }
    qos->reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos->reliability.instance_state_consistency_kind = DDS_NO_RECOVER_INSTANCE_STATE_CONSISTENCY;
    // Zero blocking time: a write does not wait for room. It goes with the unlimited send window
    // and sample limit below, which leave little to wait for.
    qos->reliability.max_blocking_time = DDS_DURATION_ZERO;
    qos->durability.kind = DDS_VOLATILE_DURABILITY_QOS;
    qos->history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    // The default controller through the shared name, which the policy never frees.
    DDS_PublishModeQosPolicy_finalize(&qos->publish_mode);
    // The policy was finalized just before, so it has to be initialized again before a field is
    // set; the kind assigned below would otherwise be overwritten.
    DDS_PublishModeQosPolicy_initialize(&qos->publish_mode);
    qos->publish_mode.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
    qos->representation.compression_settings.compression_ids = DDS_COMPRESSION_ID_ZLIB;
    // The level is 1, the low end of zlib's scale, which favours speed over size. The threshold of
    // 1024 keeps small payloads from being compressed.
    qos->representation.compression_settings.writer_compression_level = 1;
    qos->representation.compression_settings.writer_compression_threshold = 1024;
    DDS_RtpsReliableWriterProtocol_t &writer = qos->protocol.rtps_reliable_writer;
    // Minimum and maximum are both unlimited, so the send window does not hold back a long
    // response while acknowledgments are outstanding.
    writer.min_send_window_size = DDS_LENGTH_UNLIMITED;
    writer.max_send_window_size = DDS_LENGTH_UNLIMITED;
    writer.max_heartbeat_retries = DDS_LENGTH_UNLIMITED;
    writer.heartbeat_period.sec = 1;
    // 250,000,000 nanoseconds is a quarter of a second, so fast heartbeats come about four times
    // as often as with a period of 1 second.
    writer.fast_heartbeat_period = DDS_Duration_t{0, 250000000};
    writer.late_joiner_heartbeat_period.sec = 1;
    writer.heartbeats_per_max_samples = 100000000;
    qos->protocol.vendor_specific_entity = DDS_BOOLEAN_TRUE;
    qos->protocol.meta_entity = DDS_BOOLEAN_TRUE;
    qos->batch.enable = DDS_BOOLEAN_FALSE;
    qos->resource_limits.max_samples = DDS_LENGTH_UNLIMITED;
    qos->resource_limits.initial_samples = 32;
    // The last step that can fail. Its result is the function's result, so a failed copy of the
    // transports reports the whole QoS as unusable.
    return copyMetatraffic(qos, scratch.qos.discovery) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// The reader that matches the instance-state writer: the same reliability, volatile durability,
// keep-all history and sample limits, so that the two are compatible. It builds on the default
// reader QoS and then takes the transports from the participant's discovery policy.
DDS_Boolean DDS_Builtin_get_instance_state_datareader_qos(DDS_DataReaderQos *qos, DDS_DomainParticipant *participant,
                                                          DDS_Boolean secure, ZIZOWorker *worker)
{
    if (!DDS_Builtin_get_default_datareader_qosI(
                nullptr, qos, participant,
                secure ? "DAVEInstanceStateDataResponseSecure" : "DAVEInstanceStateDataResponse")) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s", "Default builtin datareader QoS");
        return DDS_BOOLEAN_FALSE;
    }
    // The flags are set after the default builder has run, because that function starts by loading
    // the defaults into the whole QoS.
    qos->protocol.vendor_specific_entity = DDS_BOOLEAN_TRUE;
    qos->protocol.meta_entity = DDS_BOOLEAN_TRUE;
    qos->reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos->reliability.instance_state_consistency_kind = DDS_NO_RECOVER_INSTANCE_STATE_CONSISTENCY;
    qos->durability.kind = DDS_VOLATILE_DURABILITY_QOS;
    qos->history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    qos->representation.compression_settings.compression_ids = DDS_COMPRESSION_ID_ZLIB;
    if (!addProperty(&qos->property, kFastPoolReader, "512",
                     "memory manager fast pool, pool buffer max size property")) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_RtpsReliableReaderProtocol_t &reader = qos->protocol.rtps_reliable_reader;
    reader.min_heartbeat_response_delay = DDS_DURATION_ZERO;
    // Sets the seconds alone; the nanoseconds keep the value the default QoS gave them. The next
    // line does the reverse for the suppression time.
    reader.max_heartbeat_response_delay.sec = 0;
    reader.heartbeat_suppression_duration.nanosec = 0;
    // Fetches the participant's QoS a second time, as the builder's own copy is gone. Fields set
    // above are not disturbed, because it writes the transports and their priority only.
    if (!DDS_Builtin_get_transport_info_from_data_reader_qos(qos, participant, worker)) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s", "Transport info");
        return DDS_BOOLEAN_FALSE;
    }
    // Keep-all history is bounded by the resource limits, so the maximum is unlimited; 32 samples
    // are allocated at the start, the same number as in the writer.
    qos->resource_limits.max_samples = DDS_LENGTH_UNLIMITED;
    qos->resource_limits.initial_samples = 32;
    return DDS_BOOLEAN_TRUE;
}

}  // extern "C"
