/* The rules a data writer QoS passes before a participant uses it: each policy by itself, the
 * policies against one another, against the participant's limits and the topic's type and, when
 * a writer's QoS changes, against the writer's current properties. Only judges and logs. */
#include <cstring>

#include "common/dds_log.h"
#include "dave/common/dave_types.h"
#include "domain/dds_c_domain_participant_record.h"
#include "redevadi/publication/dds_c_datawriter_qos.h"
#include "redevadi/qos/dds_c_property_validation.h"
#include "topic/dds_c_topic_impl.h"

/* The writer's own operations, provided with the writer entity. Until it is linked in, a QoS
 * change cannot be checked against the writer's current properties and that rule is skipped. */
extern "C" {
// Both functions are weak references, so their addresses are null when no definition is linked in.
// mutabilityConsistent therefore has to compare the names with nullptr before it calls either one.
DDS_ReturnCode_t DDS_DataWriter_get_qos(DDS_DataWriter *self, struct DDS_DataWriterQos *qos) __attribute__((weak));
DDS_Boolean DDS_DataWriter_is_enabledI(DDS_DataWriter *self) __attribute__((weak));
}

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_PUBLICATION;
// Entity kind of a writer in the property and data-tag checks.
constexpr DDS_Long kWriterEntityKind = 6;
// Only the presence of this property counts here: its value is never read, and finding it is taken
// to mean that the writer uses the ODBC history.
constexpr const char *kOdbcDsn = "dds.data_writer.history.odbc_plugin.builtin.dsn";
constexpr const char *kOdbcInMemoryState = "dds.data_writer.history.odbc_plugin.builtin.in_memory_state";
// Switch that lets a QoS change skip the comparison with the writer's current properties. It is
// read from the proposed QoS, not from the one the writer has now.
constexpr const char *kValidateMutability = "dds.data_writer.validate_property_mutability";

// The property helpers take a non-const policy. The cast exists for lookups only; writing through
// the result would alter a QoS the caller handed over as const.
DDS_PropertyQosPolicy *readable(const DDS_PropertyQosPolicy *policy)
{
    return const_cast<DDS_PropertyQosPolicy *>(policy);
}

// Gives null when the policy has no property of that name, which callers use as the test for
// whether it is set. A property that is found may still carry a null value, so check that before
// reading it.
const DDS_Property_t *lookup(const DDS_PropertyQosPolicy *policy, const char *name)
{
    return DDS_PropertyQosPolicyHelper_lookup_property(readable(policy), name);
}

// Logs and yields false in one step, so that a rule can end with a single return statement. The
// argument is either a bare policy name or a whole sentence, since it is only inserted into the
// log message.
bool inconsistent(const char *policy)
{
    DDSLog_exceptionFor("DDS_DataWriterQos_is_consistentI", kSubmodule, DDS_LOG_INCONSISTENT_POLICY_s, policy);
    return false;
}

// The same for a conflict between two settings. Some callers drop the result on purpose:
// availabilityConsistent goes on to look for further conflicts, and the exported function returns
// its own DDS_BOOLEAN_FALSE.
bool inconsistentPair(const char *first, const char *second)
{
    DDSLog_exceptionFor("DDS_DataWriterQos_is_consistentI", kSubmodule, DDS_LOG_INCONSISTENT_POLICIES_ss, first,
                        second);
    return false;
}

// Rules on each policy alone and on the history, durability and resource limits together.
bool deliveryConsistent(const DDS_DataWriterQos *qos, DDS_DomainParticipant *participant)
{
    // The rules run in order and the first failure ends the check, so a QoS with several faults
    // reports only the earliest one.
    if (!DDS_DeadlineQosPolicy_is_consistentI(&qos->deadline)) {
        return inconsistent("deadline");
    }
    if (!DDS_LivelinessQosPolicy_is_consistentI(&qos->liveliness, DDS_BOOLEAN_TRUE)) {
        return inconsistent("liveliness");
    }
    // Whether the participant has its service request channel enabled is part of the reliability
    // check, so the same writer QoS can pass in one participant and fail in another.
    if (!DDS_ReliabilityQosPolicy_is_consistentI(&qos->reliability,
                                                 DDS_DomainParticipant_is_service_request_channel_enabledI(participant))) {
        return inconsistent("reliability");
    }
    // Ordering by source timestamp within each instance brings in two batch rules. Other
    // destination order kinds or scopes skip both.
    if (qos->destination_order.kind == DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS &&
        qos->destination_order.scope == DDS_INSTANCE_SCOPE_DESTINATIONORDER_QOS) {
        // With a nonzero resolution, samples in a batch can share one timestamp, which would blur
        // the order within an instance. The resolution matters only while batching is on.
        if (qos->batch.enable && DDS_Duration_compare(&qos->batch.source_timestamp_resolution, &DDS_DURATION_ZERO) != 0) {
            return inconsistent("DataWriter with source timestamp destination order and instance scope can be used "
                                "only with DDS_DURATION_ZERO source timestamp resolution in Batch Qos Policy");
        }
        // Unlike the resolution, this is demanded even when batching is disabled, because the test
        // does not look at batch.enable.
        if (!qos->batch.thread_safe_write) {
            return inconsistent("DataWriter with source timestamp destination order and instance scope has to be used "
                                "with thread safe write set to true in Batch Qos Policy");
        }
    }
    if (!DDS_HistoryQosPolicy_is_consistentI(&qos->history)) {
        return inconsistent("history");
    }
    // KEEP_LAST retains at most history.depth samples per instance, so a larger writer_depth could
    // not be honoured. With history.depth 5, a writer_depth of 5 passes and 8 is refused. Negative
    // special values are below any valid depth and pass as well. For other history kinds the
    // comparison is skipped.
    if (qos->history.kind == DDS_KEEP_LAST_HISTORY_QOS && qos->durability.writer_depth > qos->history.depth) {
        DDSLog_exceptionFor("DDS_DataWriterQos_is_consistentI", kSubmodule,
                            DDS_LOG_INCONSISTENT_POLICIES_WITH_VALUES_sdssd,
                            "When using KEEP_LAST, durability.writer_depth", static_cast<int>(qos->durability.writer_depth),
                            "must be less than or equal to", "history.depth", static_cast<int>(qos->history.depth));
        return false;
    }
    if (!DDS_ResourceLimitsQosPolicy_is_consistent_w_historyI(&qos->resource_limits, &qos->history)) {
        return false;  // the policy has said why
    }
    if (!DDS_DurabilityQosPolicy_isConsistent(&qos->durability)) {
        DDSLog_exceptionTemplateFor("DDS_DataWriterQos_is_consistentI", kSubmodule, VOX_LOG_INCONSISTENT_QOS_TEMPLATE,
                                    "%s\n", "durability");
        return false;
    }
    if (!DDS_ResourceLimitsQosPolicy_is_consistentI(&qos->resource_limits)) {
        return inconsistent("resource_limits");
    }
    if (!DDS_LifespanQosPolicy_is_consistentI(&qos->lifespan)) {
        return inconsistent("lifespan");
    }
    return true;
}

// The reliability protocol against the resource limits and the batching settings.
bool protocolConsistent(const DDS_DataWriterQos *qos)
{
    const DDS_RtpsReliableWriterProtocol_t &writer = qos->protocol.rtps_reliable_writer;
    const DDS_Long maxSamples = qos->resource_limits.max_samples;
    // The protocol policy's own check applies to reliable writers only. The comparisons below it
    // are made for best effort writers too.
    if (qos->reliability.kind == DDS_RELIABLE_RELIABILITY_QOS &&
        !DDS_DataWriterProtocolQosPolicy_is_consistentI(&qos->protocol)) {
        return inconsistent("protocol");
    }
    // A negative max_samples means no limit and turns the rule off. Otherwise the watermark must
    // lie from 0 to max_samples inclusive: with max_samples 32, a value of 32 passes, while 33 and
    // any negative value fail.
    if (maxSamples >= 0 && (writer.high_watermark < 0 || writer.high_watermark > maxSamples)) {
        return inconsistentPair("protocol.rtps_reliable_writer.high_watermark", "resource_limits.max_samples");
    }
    // Without batching, heartbeats are spread over max_samples, so there can be no more of them
    // than samples. With batching the limit is max_batches instead, which
    // DDS_DataWriterQos_is_consistentI checks later.
    if (maxSamples >= 0 && !qos->batch.enable &&
        (writer.heartbeats_per_max_samples < 0 || writer.heartbeats_per_max_samples > maxSamples)) {
        return inconsistentPair("protocol.rtps_reliable_writer.heartbeats_per_max_samples",
                                "resource_limits.max_samples");
    }
    // An unlimited bound cannot be paired with a positive finite one. Unlimited with 40 fails in
    // either order, while 20 with 40, or both unlimited, passes this test.
    if ((writer.min_send_window_size == DDS_LENGTH_UNLIMITED && writer.max_send_window_size > 0) ||
        (writer.min_send_window_size > 0 && writer.max_send_window_size == DDS_LENGTH_UNLIMITED)) {
        return inconsistentPair("protocol.rtps_reliable_writer.min_send_window_size",
                                "protocol.rtps_reliable_writer.max_send_window_size");
    }
    return true;
}

// Durable writer history settings that cannot work together with the writer depth.
bool durableHistoryConsistent(const DDS_DataWriterQos *qos)
{
    // The rules below matter only for a positive writer_depth that differs from history.depth,
    // together with an ODBC history. For example, history.depth 10 with writer_depth 4 and a DSN
    // goes on; writer_depth 10, or no DSN, is accepted at once.
    if (qos->durability.writer_depth <= 0 || qos->durability.writer_depth == qos->history.depth ||
        lookup(&qos->property, kOdbcDsn) == nullptr) {
        return true;
    }
    const DDS_Property_t *inMemory = lookup(&qos->property, kOdbcInMemoryState);
    if (inMemory != nullptr) {
        DDS_Boolean value = DDS_BOOLEAN_FALSE;
        // A null value or text that does not parse as a boolean is refused in the same way as an
        // explicit false. The order of the tests matters: the pointer is checked before parsing,
        // and the parsed value is used only after parsing succeeded.
        if (inMemory->value == nullptr || DDSPropertyQosPolicy_propertyValueToBoolean(inMemory->value, &value) !=
                                                  DDS_RETCODE_OK ||
            !value) {
            return inconsistent("ODBC writer history with in_memory_state set to false is not supported when "
                                "DataWriter is configured with durability.writer_depth.");
        }
        return true;
    }
    if (qos->reliability.acknowledgment_kind != DDS_PROTOCOL_ACKNOWLEDGMENT_MODE) {
        return inconsistent("durability.writer_depth not supported with ODBC writer history and "
                            "reliability.acknowledgment_kind set to APPLICATION_AUTO_ACKNOWLEDGMENT_MODE or "
                            "APPLICATION_EXPLICIT_ACKNOWLEDGMENT_MODE.");
    }
    return true;
}

// Required subscriptions need every sample kept until the required readers have it.
bool availabilityConsistent(const DDS_DataWriterQos *qos, DDS_DomainParticipant *participant)
{
    // This comes before the test for required subscriptions, so the participant's limits on
    // endpoint groups and their strings bind every writer that reaches this point.
    if (!DDS_AvailabilityQosPolicy_is_consistentI(&qos->availability, DDS_BOOLEAN_TRUE,
                                                  DDS_DomainParticipant_get_endpoint_group_seq_max_lengthI(participant),
                                                  DDS_DomainParticipant_get_endpoint_group_seq_string_max_lengthI(
                                                          participant))) {
        return inconsistent("availability");
    }
    if (!qos->availability.enable_required_subscriptions) {
        return true;
    }
    constexpr const char *kFirst = "availability.enable_required_subscriptions";
    // Conflicts are collected here instead of returning at the first one, so that a single call
    // logs each clash with required subscriptions.
    bool ok = true;
    const DDS_Long depth = qos->durability.writer_depth;
    // A depth passes if it is automatic, unlimited or equal to history.depth. With history.depth
    // 10, a writer_depth of 4 fails, even when no endpoint group is listed yet.
    if (depth != DDS_AUTO_WRITER_DEPTH && depth != qos->history.depth && depth != DDS_LENGTH_UNLIMITED) {
        inconsistentPair(kFirst, "durability.writer_depth. A DataWriter enabling required subscriptions cannot be "
                                 "used with a finite writer_depth because not all samples can be guaranteed to be "
                                 "delivered to the required DataReaders when writer_depth is limited");
        ok = false;
    }
    // Without any listed group there is no required reader to serve, so the three rules below do
    // not apply. The function returns ok and not true, because the depth rule above may already
    // have failed.
    if (DDS_EndpointGroupSeq_get_length(
                const_cast<DDS_EndpointGroupSeq *>(&qos->availability.required_matched_endpoint_groups)) == 0) {
        return ok;
    }
    if (qos->reliability.kind == DDS_BEST_EFFORT_RELIABILITY_QOS) {
        inconsistentPair(kFirst, "reliability.kind. A DataWriter enabling required subscriptions cannot be used with "
                                 "best effort reliability kind because not all samples can be guaranteed to be "
                                 "delivered to the required DataReaders");
        ok = false;
    }
    if (qos->durability.kind == DDS_VOLATILE_DURABILITY_QOS) {
        inconsistentPair(kFirst, "durability.kind. A DataWriter enabling required subscriptions cannot be used with "
                                 "volatile durability kind because not all samples can be guaranteed to be delivered "
                                 "to the required DataReaders");
        ok = false;
    }
    // Anything other than KEEP_ALL fails, since a bounded history may replace a sample before a
    // required reader has received it.
    if (qos->history.kind != DDS_KEEP_ALL_HISTORY_QOS) {
        inconsistentPair(kFirst, "history.kind. A DataWriter enabling required subscriptions cannot be used with "
                                 "KEEP_LAST history kind because not all samples can be guaranteed to be delivered to "
                                 "the required DataReaders");
        ok = false;
    }
    return ok;
}

// A QoS change may not touch a property that is fixed once the writer exists or is enabled.
bool mutabilityConsistent(const DDS_DataWriterQos *qos, DDS_DataWriter *writer)
{
    // A null writer means there are no current properties to compare with, as when the QoS is
    // judged before a writer exists. The rule then passes.
    if (writer == nullptr || DDS_DataWriter_get_qos == nullptr || DDS_DataWriter_is_enabledI == nullptr) {
        return true;
    }
    // Absent or unreadable: validate.
    int32_t validate = 1;
    // The return value is ignored; only what ends up in validate counts, and it starts at 1 so
    // that the check is on by default.
    DDS_PropertyQosPolicyHelper_lookup_boolean_propertyI(readable(&qos->property), &validate, kValidateMutability);
    if (validate == 0) {
        return true;
    }
    const DDS_Boolean enabled = DDS_DataWriter_is_enabledI(writer);
    DDS_DataWriterQos current;
    // The structure must be initialized before get_qos fills it and finalized afterwards. For that
    // reason nothing returns between here and the finalize call: the verdict travels in ok.
    DDS_DataWriterQos_initialize(&current);
    bool ok = true;
    // If the current QoS cannot be read, the change is refused, because it cannot be shown to
    // leave the fixed properties alone.
    if (DDS_DataWriter_get_qos(writer, &current) != DDS_RETCODE_OK) {
        DDSLog_exceptionFor("DDS_DataWriterQos_is_consistentI", kSubmodule, DDS_LOG_GET_FAILURE_s, "writer QoS");
        ok = false;
    } else if (!DDS_PropertyQosPolicy_isMutabilityConsistent(&qos->property, &current.property, enabled)) {
        DDSLog_exceptionFor("DDS_DataWriterQos_is_consistentI", kSubmodule, DDS_LOG_IMMUTABLE_PROPERTY_FAILURE_s,
                            "DataWriter");
        ok = false;
    }
    // A failed cleanup is only logged as a warning and does not alter the verdict on the QoS.
    if (DDS_DataWriterQos_finalize(&current) != DDS_RETCODE_OK) {
        DDSLog_warnFor("DDS_DataWriterQos_is_consistentI", kSubmodule, DDS_LOG_FINALIZE_FAILURE_s, "writer qos");
    }
    return ok;
}

}  // namespace

extern "C" {

// Entry point for the whole check. It stops at the first rule that fails, apart from the conflicts
// collected in availabilityConsistent, so correcting one fault may bring up another. The qos and
// participant are required; writer, object_id_automatic and topic may be null, and the rules that
// depend on them are then skipped or passed the null.
DDS_Boolean DDS_DataWriterQos_is_consistentI(const struct DDS_DataWriterQos *qos, DDS_DataWriter *writer,
                                             DDS_DomainParticipant *participant,
                                             const DDS_Boolean *object_id_automatic,
                                             const struct DDS_TopicDescriptionImpl *topic)
{
    // This has to come first: the helpers below dereference qos and ask the participant for its
    // limits without testing either pointer.
    if (qos == nullptr || participant == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, qos == nullptr ? "qos" : "participant");
        return DDS_BOOLEAN_FALSE;
    }
    if (!deliveryConsistent(qos, participant)) {
        return DDS_BOOLEAN_FALSE;
    }
    // A length equal to the limit is accepted: with a limit of 256 bytes, 256 pass and 257 are
    // refused. The cast is needed because the length function takes a non-const sequence.
    if (DDS_OctetSeq_get_length(const_cast<DDS_OctetSeq *>(&qos->user_data.value)) >
        DDS_DomainParticipant_get_writer_user_data_max_lengthI(participant)) {
        inconsistentPair("user_data.value.length", "DomainParticipantQos.resource_limits.writer_user_data_max_length");
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_OwnershipStrengthQosPolicy_is_consistentI(&qos->ownership_strength)) {
        return inconsistent("ownership_strength");
    }
    if (!DDS_DataWriterResourceLimitsQosPolicy_is_consistentI(&qos->writer_resource_limits)) {
        return inconsistent("writer_resource_limits");
    }
    if (!protocolConsistent(qos)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_TransportSelectionQosPolicy_is_consistentI(&qos->transport_selection)) {
        return inconsistent("transport_selection");
    }
    if (!DDS_TransportUnicastQosPolicy_is_consistentI(&qos->unicast)) {
        return inconsistent("unicast");
    }
    if (!DDS_TransportEncapsulationQosPolicy_is_consistentI(&qos->encapsulation)) {
        return inconsistent("encapsulation");
    }
    if (!DDS_PublishModeQosPolicy_is_consistentI(&qos->publish_mode, participant, nullptr)) {
        return inconsistent("publish_mode");
    }
    // Writers marked meta_entity are exempt from the participant's limits on the property list and
    // its strings. They are not exempt from the name validation that follows.
    if (!qos->protocol.meta_entity &&
        !DDS_PropertyQosPolicy_is_consistentI(&qos->property, kWriterEntityKind,
                                              DDS_DomainParticipant_get_writer_property_list_max_lengthI(participant),
                                              DDS_DomainParticipant_get_writer_property_string_max_lengthI(
                                                      participant))) {
        return inconsistent("property");
    }
    const DDS_Long validationAction = DDS_DomainParticipant_get_property_validation_actionI(participant);
    // An action of 1 skips the validation of names altogether; any other value is passed on to the
    // validator together with the properties.
    if (validationAction != 1 &&
        !DDS_PropertyQosPolicy_validate_property_names_per_entity(&qos->property, kWriterEntityKind,
                                                                  validationAction)) {
        DDSLog_exception(kSubmodule, DDS_LOG_INCONSISTENT_PROPERTY);
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_DataTagQosPolicy_is_consistent(&qos->data_tags, kWriterEntityKind,
                                            DDS_DomainParticipant_get_writer_data_tag_list_max_lengthI(participant),
                                            DDS_DomainParticipant_get_writer_data_tag_string_max_lengthI(
                                                    participant))) {
        return inconsistent("data tags");
    }
    // Earlier rules have already read batch fields by now, so they cannot count on the batch
    // policy having passed its own check.
    if (!DDS_BatchQosPolicy_is_consistentI(&qos->batch)) {
        return inconsistent("batch");
    }
    // (The type is looked up only when the rule can fail.)
    if (topic != nullptr && (qos->batch.enable || lookup(&qos->property, kOdbcDsn) != nullptr) &&
        DDS_DomainParticipant_is_flat_data_topic(participant, const_cast<DDS_TopicDescription *>(topic))) {
        // Samples of a flat-data type are written in place: they cannot be collected into batches,
        // nor kept by the durable writer history.
        if (qos->batch.enable) {
            return inconsistent("batching not supported with RivaDare language binding");
        }
        // The surrounding condition holds for batching or for a DSN, so each is tested again to
        // choose the message. When both are set, only batching is reported.
        if (lookup(&qos->property, kOdbcDsn) != nullptr) {
            return inconsistent("ODBC writer history not supported with RivaDare language binding");
        }
    }
    if (!durableHistoryConsistent(qos)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_MultiChannelQosPolicy_is_consistentI(&qos->multi_channel, participant)) {
        return inconsistent("multi_channel");
    }
    const DDS_Long channels =
            DDS_ChannelSettingsSeq_get_length(const_cast<DDS_ChannelSettingsSeq *>(&qos->multi_channel.channels));
    // A nonzero object id that was not assigned automatically cannot be combined with channels. An
    // id of 5 with the flag false and two channels fails; with no channels, or with the flag true,
    // it passes. A null flag skips the rule.
    if (qos->protocol.rtps_object_id != 0 && object_id_automatic != nullptr && !*object_id_automatic &&
        channels > 0) {
        inconsistentPair("protocol.rtps_object_id", "multi_channel");
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_Long maxBatches = qos->writer_resource_limits.max_batches;
    const DDS_Long heartbeats = qos->protocol.rtps_reliable_writer.heartbeats_per_max_samples;
    // Counterpart of the max_samples rule in protocolConsistent, for writers that batch. A
    // negative max_batches means no limit. With max_batches 8, up to 8 heartbeats pass, while 9 or
    // a negative count fail.
    if (qos->batch.enable && maxBatches >= 0 && (heartbeats < 0 || heartbeats > maxBatches)) {
        inconsistentPair("protocol.rtps_reliable_writer.heartbeats_per_max_samples",
                         "writer_resource_limits.max_batches");
        return DDS_BOOLEAN_FALSE;
    }
    if (!availabilityConsistent(qos, participant)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_EntityNameQosPolicy_is_consistentI(&qos->publication_name)) {
        return inconsistent("publication_name");
    }
    // Legal but easily misunderstood, so it is only a warning and the check continues: late
    // joining readers get no historical data from a best effort writer, whatever its durability.
    if (qos->durability.kind != DDS_VOLATILE_DURABILITY_QOS &&
        qos->reliability.kind == DDS_BEST_EFFORT_RELIABILITY_QOS) {
        DDSLog_warn(kSubmodule, VOX_LOG_ANY_s,
                    "DataWriter with best effort reliability and durability set to TRANSIENT_LOCAL or TRANSIENT or "
                    "PERSISTENT will not send historical data");
    }
    if (!DDS_TopicQueryDispatchQosPolicy_is_consistentI(&qos->topic_query_dispatch, qos->batch.enable,
                                                        DDS_DomainParticipant_get_enabled_builtin_channelsI(
                                                                participant))) {
        return inconsistent("topic_query_dispatch");
    }
    // The topic may still be null here, as only the flat-data rule above tests it.
    if (!DDS_DomainParticipant_is_representation_consistentI(participant, topic, &qos->representation, DDS_BOOLEAN_TRUE,
                                                             qos->batch.enable)) {
        return inconsistent("representation");
    }
    // A writer offers a single data representation, while a reader may accept several. An empty
    // list passes this test; two entries fail.
    if (DDS_DataRepresentationIdSeq_get_length(const_cast<DDS_DataRepresentationIdSeq *>(&qos->representation.value)) >
        1) {
        return inconsistent("representation. Writer can't have more than one.");
    }
    // Placed last, so the writer's current QoS is fetched only for a proposal that has passed all
    // the rules above.
    if (!mutabilityConsistent(qos, writer)) {
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

}  // extern "C"

// Reads the channel count and filter expression limits from the participant and leaves the judging
// to the variant that takes plain limits. A null argument counts as inconsistent, but is logged as
// a warning and not as an exception.
DDS_Boolean DDS_MultiChannelQosPolicy_is_consistentI(const struct DDS_MultiChannelQosPolicy *policy,
                                                     DDS_DomainParticipant *participant)
{
    if (policy == nullptr || participant == nullptr) {
        DDSLog_warn(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    // Every channel's multicast settings become locators of one core locator list.
    return DDS_MultiChannelQosPolicy_is_consistent_with_limitsI(
            policy, DDS_DomainParticipant_get_channel_seq_max_lengthI(participant),
            DDS_DomainParticipant_get_channel_filter_expression_max_lengthI(participant), DAVE_LOCATOR_LIST_MAX);
}
