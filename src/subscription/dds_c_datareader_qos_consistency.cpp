/* The rules a data reader QoS passes before a participant uses it: each policy by itself, the
 * policies against one another, against the participant's limits and the topic's type and, when
 * a reader's QoS changes, against the reader's current properties. Only judges and logs. */
#include "common/dds_log.h"
#include "domain/dds_c_domain_participant_record.h"
#include "redevadi/qos/dds_c_property_validation.h"
#include "redevadi/subscription/dds_c_datareader_qos.h"
#include "topic/dds_c_topic_impl.h"

/* The reader's own operation, provided with the reader entity. Until it is linked in, a QoS
 * change cannot be checked against the reader's current properties and that rule is skipped. */
extern "C" {
// Judges a reader QoS by running rules in a fixed order and stopping at the first that fails, so
// one call reports one inconsistency even if there are several. DDS_DataReaderQos_is_consistentI
// tests its arguments, then runs deliveryConsistent and limitsConsistent, then the type,
// representation and mutability rules. The participant supplies the limits, and whether instance
// state is to be recovered is worked out once and shared by both groups. The helpers log under the
// public function's name, and a false from any of them ends the check.
DDS_ReturnCode_t DDS_DataReader_get_qos(DDS_DataReader *self, struct DDS_DataReaderQos *qos) __attribute__((weak));
DDS_Boolean DDS_DataReader_is_enabledI(DDS_DataReader *self) __attribute__((weak));
}

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_SUBSCRIPTION;
// Entity kind of a reader in the property and data-tag checks.
constexpr DDS_Long kReaderEntityKind = 5;
// Property an application can set to false in the new QoS to skip the comparison with the reader's
// current properties.
constexpr const char *kValidateMutability = "dds.data_reader.validate_property_mutability";
// The helpers log with this name because their own __func__ would name the helper. It is a plain
// string, so renaming the public function means changing it here as well.
constexpr const char *kFunction = "DDS_DataReaderQos_is_consistentI";

// Returns false in every case, so a rule can log and fail in a single return statement. The public
// function uses it too, where false converts to the C boolean's zero.
bool inconsistent(const char *policy)
{
    DDSLog_exceptionFor(kFunction, kSubmodule, DDS_LOG_INCONSISTENT_POLICY_s, policy);
    return false;
}

bool inconsistentPair(const char *first, const char *second)
{
    DDSLog_exceptionFor(kFunction, kSubmodule, DDS_LOG_INCONSISTENT_POLICIES_ss, first, second);
    return false;
}

// Checks the policies that govern how samples arrive and are kept. The participant is needed for
// reliability alone, and recover for destination order.
bool deliveryConsistent(const DDS_DataReaderQos *qos, DDS_DomainParticipant *participant, bool recover)
{
    if (!DDS_DeadlineQosPolicy_is_consistentI(&qos->deadline)) {
        return inconsistent("deadline");
    }
    // A reader that accepts a sample every 2 s at most cannot meet a deadline of 1 s, so that pair
    // fails. Equal values compare as 0 and pass.
    if (DDS_Duration_compare(&qos->deadline.period, &qos->time_based_filter.minimum_separation) < 0) {
        return inconsistentPair("deadline.period", "time_based_filter.minimum_separation");
    }
    if (!DDS_LivelinessQosPolicy_is_consistentI(&qos->liveliness, DDS_BOOLEAN_FALSE)) {
        return inconsistent("liveliness");
    }
    if (!DDS_ReliabilityQosPolicy_is_consistentI(&qos->reliability,
                                                 DDS_DomainParticipant_is_service_request_channel_enabledI(participant))) {
        return inconsistent("reliability");
    }
    if (!DDS_DestinationOrderQosPolicy_is_consistentI(&qos->destination_order, recover ? DDS_BOOLEAN_TRUE
                                                                                         : DDS_BOOLEAN_FALSE)) {
        DDSLog_exceptionTemplateFor(kFunction, kSubmodule, VOX_LOG_INCONSISTENT_FAILURE_TEMPLATE, "%s\n",
                                    "destination_order");
        return false;
    }
    if (!DDS_HistoryQosPolicy_is_consistentI(&qos->history)) {
        return inconsistent("history");
    }
    // Judges the limits together with history before judging them alone, so a clash with the
    // history depth is reported ahead of a fault within the limits.
    if (!DDS_ResourceLimitsQosPolicy_is_consistent_w_historyI(&qos->resource_limits, &qos->history)) {
        return false;  // the policy has said why
    }
    if (!DDS_ResourceLimitsQosPolicy_is_consistentI(&qos->resource_limits)) {
        return inconsistent("resource_limits");
    }
    if (!DDS_DurabilityQosPolicy_isConsistent(&qos->durability)) {
        DDSLog_exceptionTemplateFor(kFunction, kSubmodule, VOX_LOG_INCONSISTENT_QOS_TEMPLATE, "%s\n", "durability");
        return false;
    }
    return true;
}

// Checks sizes against the participant's limits, then the remaining policies one by one. The
// participant must be non-null, which the public function has already made sure of.
bool limitsConsistent(const DDS_DataReaderQos *qos, DDS_DomainParticipant *participant, bool recover)
{
    // The cast is there because the length function takes a non-const sequence; only the length is
    // read. A length equal to the limit passes.
    if (DDS_OctetSeq_get_length(const_cast<DDS_OctetSeq *>(&qos->user_data.value)) >
        DDS_DomainParticipant_get_reader_user_data_max_lengthI(participant)) {
        return inconsistentPair("user_data.value.length",
                                "DDS_DomainParticipantQos.resource_limits.reader_user_data_max_length");
    }
    if (!DDS_TimeBasedFilterQosPolicy_is_consistentI(&qos->time_based_filter)) {
        return inconsistent("time_based_filter");
    }
    if (!DDS_ReaderDataLifecycleQosPolicy_is_consistentI(&qos->reader_data_lifecycle)) {
        return inconsistent("reader_data_lifecycle");
    }
    if (!DDS_DataReaderResourceLimitsQosPolicy_is_consistentI(&qos->reader_resource_limits,
                                                              recover ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE)) {
        return inconsistent("reader_resource_limits");
    }
    const DDS_Long maxSamples = qos->resource_limits.max_samples;
    const DDS_Long perWriter = qos->reader_resource_limits.max_samples_per_remote_writer;
    // One writer may not be allowed more samples than the whole reader. With max_samples 100, a
    // per-writer value of 50 or 100 passes and 200 fails. DDS_LENGTH_UNLIMITED passes beside any
    // max_samples, while another negative per-writer value passes only if max_samples is itself
    // negative.
    if (!(maxSamples < 0 || (perWriter >= 0 && perWriter <= maxSamples) || perWriter == DDS_LENGTH_UNLIMITED)) {
        return inconsistentPair("reader_resource_limits.max_samples_per_remote_writer", "resource_limits.max_samples");
    }
    const DDS_Long totalInstances = qos->reader_resource_limits.max_total_instances;
    const DDS_Long maxInstances = qos->resource_limits.max_instances;
    // The total must cover the instances held at once: total 20 with max_instances 10 passes,
    // total 10 with 20 fails. A finite total with a negative, unbounded max_instances fails as
    // well. An automatic or negative total sets no bound to compare with, so it passes.
    if (!(totalInstances == DDS_AUTO_MAX_TOTAL_INSTANCES || totalInstances < 0 ||
          (maxInstances >= 0 && maxInstances <= totalInstances))) {
        return inconsistentPair("reader_resource_limits.max_total_instances", "resource_limits.max_instances");
    }
    if (!DDS_DataReaderProtocolQosPolicy_is_consistentI(&qos->protocol)) {
        return inconsistent("protocol");
    }
    if (!DDS_TransportSelectionQosPolicy_is_consistentI(&qos->transport_selection)) {
        return inconsistent("transport_selection");
    }
    if (!DDS_TransportUnicastQosPolicy_is_consistentI(&qos->unicast)) {
        return inconsistent("unicast");
    }
    if (!DDS_TransportMulticastQosPolicy_is_consistentI(const_cast<DDS_TransportMulticastQosPolicy *>(&qos->multicast))) {
        return inconsistent("multicast");
    }
    if (!DDS_TransportEncapsulationQosPolicy_is_consistentI(&qos->encapsulation)) {
        return inconsistent("encapsulation");
    }
    // Meta entities are exempt from the participant's limits on property count and string length.
    // The check of property names below still applies to them.
    if (!qos->protocol.meta_entity &&
        !DDS_PropertyQosPolicy_is_consistentI(&qos->property, kReaderEntityKind,
                                              DDS_DomainParticipant_get_reader_property_list_max_lengthI(participant),
                                              DDS_DomainParticipant_get_reader_property_string_max_lengthI(
                                                      participant))) {
        return inconsistent("property");
    }
    const DDS_Long validationAction = DDS_DomainParticipant_get_property_validation_actionI(participant);
    // With action 1 the names are not checked at all; any other action is handed to the validator,
    // which decides what to do with it.
    if (validationAction != 1 &&
        !DDS_PropertyQosPolicy_validate_property_names_per_entity(&qos->property, kReaderEntityKind,
                                                                  validationAction)) {
        DDSLog_exceptionFor(kFunction, kSubmodule, DDS_LOG_INCONSISTENT_PROPERTY);
        return false;
    }
    if (!DDS_DataTagQosPolicy_is_consistent(&qos->data_tags, kReaderEntityKind,
                                            DDS_DomainParticipant_get_reader_data_tag_list_max_lengthI(participant),
                                            DDS_DomainParticipant_get_reader_data_tag_string_max_lengthI(
                                                    participant))) {
        return inconsistent("data tags");
    }
    if (!DDS_AvailabilityQosPolicy_is_consistentI(&qos->availability, DDS_BOOLEAN_FALSE,
                                                  DDS_DomainParticipant_get_endpoint_group_seq_max_lengthI(participant),
                                                  DDS_DomainParticipant_get_endpoint_group_seq_string_max_lengthI(
                                                          participant))) {
        return inconsistent("availability");
    }
    if (!DDS_EntityNameQosPolicy_is_consistentI(&qos->subscription_name)) {
        return inconsistent("subscription_name");
    }
    return true;
}

// Compares the new properties with those the reader has now. A null reader means there is nothing
// to compare with, and the rule passes.
bool mutabilityConsistent(const DDS_DataReaderQos *qos, DDS_DataReader *reader)
{
    if (reader == nullptr || DDS_DataReader_get_qos == nullptr || DDS_DataReader_is_enabledI == nullptr) {
        return true;
    }
    // Absent or unreadable: validate.
    int32_t validate = 1;
    // The switch is read from the new QoS, not from the reader's current one, so the very change
    // being judged can turn this rule off.
    DDS_PropertyQosPolicyHelper_lookup_boolean_propertyI(const_cast<DDS_PropertyQosPolicy *>(&qos->property),
                                                         &validate, kValidateMutability);
    if (validate == 0) {
        return true;
    }
    DDS_DataReaderQos current;
    // Must come before the reader's QoS is fetched, since that copies into the lists of this
    // record. From here on the outcome is kept in ok instead of being returned early, so that the
    // finalize below runs on every path.
    DDS_DataReaderQos_initialize(&current);
    bool ok = true;
    if (DDS_DataReader_get_qos(reader, &current) != DDS_RETCODE_OK) {
        DDSLog_exceptionFor(kFunction, kSubmodule, DDS_LOG_GET_FAILURE_s, "reader QoS");
        // The enabled state matters because settings that are fixed on an enabled entity may still
        // be changed before it is enabled.
        ok = false;
    } else if (!DDS_PropertyQosPolicy_isMutabilityConsistent(&qos->property, &current.property,
                                                             DDS_DataReader_is_enabledI(reader))) {
        DDSLog_exceptionFor(kFunction, kSubmodule, DDS_LOG_IMMUTABLE_PROPERTY_FAILURE_s, "DataReader");
        ok = false;
    }
    // Failing to release the local copy says nothing about the QoS being judged, so it is a
    // warning and leaves ok unchanged.
    if (DDS_DataReaderQos_finalize(&current) != DDS_RETCODE_OK) {
        DDSLog_warnFor(kFunction, kSubmodule, DDS_LOG_FINALIZE_FAILURE_s, "reader qos");
    }
    return ok;
}

}  // namespace

extern "C" {

// A null reader is accepted and skips the mutability rule; qos and participant are required. The
// topic is passed on untested to the representation check, which is the one place it is used.
DDS_Boolean DDS_DataReaderQos_is_consistentI(const struct DDS_DataReaderQos *qos, DDS_DataReader *reader,
                                             DDS_DomainParticipant *participant,
                                             const struct DDS_TopicDescriptionImpl *topic)
{
    if (qos == nullptr || participant == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, qos == nullptr ? "qos" : "participant");
        return DDS_BOOLEAN_FALSE;
    }
    const bool recover = qos->reliability.instance_state_consistency_kind == DDS_RECOVER_INSTANCE_STATE_CONSISTENCY;
    // The second group does not run if the first has failed, so no message about limits follows
    // one about delivery.
    if (!deliveryConsistent(qos, participant, recover) || !limitsConsistent(qos, participant, recover)) {
        return DDS_BOOLEAN_FALSE;
    }
    // A legal but probably unintended pairing, so it warns and goes on. A best-effort reader with
    // transient-local durability, for instance, still passes.
    if (qos->durability.kind != DDS_VOLATILE_DURABILITY_QOS &&
        qos->reliability.kind == DDS_BEST_EFFORT_RELIABILITY_QOS) {
        DDSLog_warn(kSubmodule, VOX_LOG_ANY_s,
                    "DataReader with best effort reliability and durability set to TRANSIENT_LOCAL or TRANSIENT or "
                    "PERSISTENT will not receive historical data");
    }
    if (!DDS_TypeConsistencyEnforcementQosPolicy_is_consistentI(&qos->type_consistency)) {
        return inconsistent("type_consistency");
    }
    if (!DDS_DomainParticipant_is_representation_consistentI(participant, topic, &qos->representation, DDS_BOOLEAN_FALSE,
                                                             DDS_BOOLEAN_FALSE)) {
        return inconsistent("representation");
    }
    // Comes last, so the reader's QoS is fetched and copied only for a QoS that has passed every
    // other rule.
    if (!mutabilityConsistent(qos, reader)) {
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

}  // extern "C"
