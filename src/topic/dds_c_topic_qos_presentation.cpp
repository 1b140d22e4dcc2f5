/* The conversion of a topic's QoS into the core topic property and back. */
#include "topic/dds_c_topic_impl.h"

#include "common/dds_log.h"
#include "dave/topic/dave_topic.h"
#include "redevadi/common/dds_c_infrastructure_time.h"
#include "redevadi/topic/dds_c_topic_qos.h"

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_TOPIC;
/* The representations a topic may name: XCDR and XCDR2 (its type is not known here). */
constexpr DDS_DataRepresentationMask kTopicRepresentations = 5;

/* Logs, under `function` (the conversion called), that the policy `name` could not be set or got. */
DDS_ReturnCode_t failed(const char *function, DDS_ReturnCode_t result, bool set, const char *name)
{
    // The caller's name comes in as an argument, since `__func__` would name this helper here.
    if (set) {
        DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_SET_FAILURE_s, name);
    } else {
        DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_GET_FAILURE_s, name);
    }
    // The code comes back unchanged, so a caller can log and leave in a single return statement.
    return result;
}

}  // namespace

extern "C" {

// Converts policy by policy and stops at the first failure, so after an error `property` holds a
// mix of new and earlier values and should not be used. On success its topic data still refers to
// the buffer inside `qos`, so `qos` must stay alive and unchanged until the core has taken the
// property.
DDS_ReturnCode_t DDS_TopicQos_to_presentation_qos(const DDS_TopicQos *qos, DDS_Boolean vendor_specific,
                                                  DAVETopicProperty *property)
{
    if (qos == nullptr || property == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, qos == nullptr ? "qos" : "property");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_ReturnCode_t result = DDS_DurabilityQosPolicy_to_presentation_qos_policy(&qos->durability,
                                                                                &property->durability);
    if (result != DDS_RETCODE_OK) {
        return failed(__func__, result, true, "durability");
    }
    result = DDS_DurabilityServiceQosPolicy_to_presentation_qos_policy(&qos->durability_service,
                                                                      &property->durabilityService);
    if (result != DDS_RETCODE_OK) {
        return failed(__func__, result, true, "durability_service");
    }
    // The time conversions give no result to check, here and for the lifespan below; only policy
    // conversions can end the function early.
    DDS_Duration_to_ntp_time(&qos->deadline.period, &property->deadline);
    DDS_Duration_to_ntp_time(&qos->latency_budget.duration, &property->latencyBudget);
    if ((result = DDS_LivelinessQosPolicy_to_presentation_qos_policy(&qos->liveliness, &property->liveliness)) !=
        DDS_RETCODE_OK) {
        return failed(__func__, result, true, "liveliness");
    }
    if ((result = DDS_ReliabilityQosPolicy_to_presentation_qos_policy(&qos->reliability, &property->reliability)) !=
        DDS_RETCODE_OK) {
        return failed(__func__, result, true, "reliability");
    }
    if ((result = DDS_DestinationOrderQosPolicy_to_presentation_qos_policy(&qos->destination_order,
                                                                          &property->destinationOrder)) !=
        DDS_RETCODE_OK) {
        return failed(__func__, result, true, "destination_order");
    }
    if ((result = DDS_HistoryQosPolicy_to_presentation_qos_policy(&qos->history, &property->history)) !=
        DDS_RETCODE_OK) {
        return failed(__func__, result, true, "history");
    }
    if ((result = DDS_ResourceLimitsQosPolicy_to_presentation_qos_policy(&qos->resource_limits,
                                                                        &property->resourceLimits)) !=
        DDS_RETCODE_OK) {
        return failed(__func__, result, true, "resource_limits");
    }
    property->transportPriority = qos->transport_priority.value;
    DDS_Duration_to_ntp_time(&qos->lifespan.duration, &property->lifespan);
    if ((result = DDS_OwnershipQosPolicy_to_presentation_qos_policy(&qos->ownership, &property->ownership)) !=
        DDS_RETCODE_OK) {
        return failed(__func__, result, true, "ownership");
    }
    // The flag comes from the argument, and qos->protocol is not read. If the protocol says true
    // but the caller passes false, the property gets 0, and converting it back yields
    // DDS_BOOLEAN_FALSE.
    property->vendorSpecificEntity = vendor_specific ? 1 : 0;
    // The core copies the topic data at once: lending the QoS's own buffer is enough.
    DDS_TopicDataQosPolicy_to_presentation_qos_policy(const_cast<DDS_TopicDataQosPolicy *>(&qos->topic_data),
                                                      &property->topicData);
    // The mask has the same value, 5, that DDS_TopicQos_is_consistentI passes for this policy. The
    // two must change together, or a QoS could pass that check and then be converted under a
    // different set of representations.
    if ((result = DDS_DataRepresentationQosPolicy_to_presentation_qos(&qos->representation, &property->representation,
                                                                     kTopicRepresentations)) != DDS_RETCODE_OK) {
        return failed(__func__, result, true, "representation");
    }
    return DDS_RETCODE_OK;
}

// The reverse of the function above, with the same policy order and the same stop at the first
// failure. If history fails, for example, the policies from durability to destination order are
// already new, while the resource limits and those after them keep their old values. `qos` can own
// memory even then, so it still has to be finalized.
DDS_ReturnCode_t DDS_TopicQos_from_presentation_qos(DDS_TopicQos *qos, const DAVETopicProperty *property)
{
    if (qos == nullptr || property == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, qos == nullptr ? "qos" : "property");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_ReturnCode_t result = DDS_DurabilityQosPolicy_from_presentation_qos_policy(&qos->durability,
                                                                                  &property->durability);
    if (result != DDS_RETCODE_OK) {
        return failed(__func__, result, false, "durability");
    }
    if ((result = DDS_DurabilityServiceQosPolicy_from_presentation_qos_policy(&qos->durability_service,
                                                                             &property->durabilityService)) !=
        DDS_RETCODE_OK) {
        return failed(__func__, result, false, "durability_service");
    }
    // As in the other direction, these conversions report nothing, so no check follows them.
    DDS_Duration_from_ntp_time(&qos->deadline.period, &property->deadline);
    DDS_Duration_from_ntp_time(&qos->latency_budget.duration, &property->latencyBudget);
    if ((result = DDS_LivelinessQosPolicy_from_presentation_qos_policy(&qos->liveliness, &property->liveliness)) !=
        DDS_RETCODE_OK) {
        return failed(__func__, result, false, "liveliness");
    }
    if ((result = DDS_ReliabilityQosPolicy_from_presentation_qos_policy(&qos->reliability,
                                                                       &property->reliability)) != DDS_RETCODE_OK) {
        return failed(__func__, result, false, "reliability");
    }
    if ((result = DDS_DestinationOrderQosPolicy_from_presentation_qos_policy(&qos->destination_order,
                                                                            &property->destinationOrder)) !=
        DDS_RETCODE_OK) {
        return failed(__func__, result, false, "destination_order");
    }
    if ((result = DDS_HistoryQosPolicy_from_presentation_qos_policy(&qos->history, &property->history)) !=
        DDS_RETCODE_OK) {
        return failed(__func__, result, false, "history");
    }
    if ((result = DDS_ResourceLimitsQosPolicy_from_presentation_qos_policy(&qos->resource_limits,
                                                                          &property->resourceLimits)) !=
        DDS_RETCODE_OK) {
        return failed(__func__, result, false, "resource_limits");
    }
    // The priority is a plain number that both sides hold in the same form, so it needs no
    // conversion and cannot fail.
    qos->transport_priority.value = property->transportPriority;
    DDS_Duration_from_ntp_time(&qos->lifespan.duration, &property->lifespan);
    if ((result = DDS_OwnershipQosPolicy_from_presentation_qos_policy(&qos->ownership, &property->ownership)) !=
        DDS_RETCODE_OK) {
        return failed(__func__, result, false, "ownership");
    }
    // Any non-zero value counts as true, so 1 and 2 both give DDS_BOOLEAN_TRUE. This is the one
    // protocol field filled from the property; the rest of qos->protocol keeps what it had, so it
    // should hold sensible values before the call.
    qos->protocol.vendor_specific_entity = property->vendorSpecificEntity != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    // This call answers with a plain number, 0 for success, and not with a return code. Its result
    // is therefore replaced by DDS_RETCODE_ERROR and not passed on.
    if (DDS_TopicDataQosPolicy_from_presentation_qos_policy(&qos->topic_data, &property->topicData) != 0) {
        return failed(__func__, DDS_RETCODE_ERROR, false, "topic_qos");
    }
    // No mask is given in this direction: the set of allowed representations is applied only on
    // the way into the core.
    if ((result = DDS_DataRepresentationQosPolicy_from_presentation_qos(&qos->representation,
                                                                       &property->representation)) !=
        DDS_RETCODE_OK) {
        return failed(__func__, result, false, "data representation");
    }
    return DDS_RETCODE_OK;
}

// Works on the topic data alone, the one policy here that depends on a maximum length; the other
// members of both records are left as they are. Unlike the two conversions, it logs nothing
// itself, neither for a null argument nor for a failure, so the caller has only the return code to
// go by.
DDS_ReturnCode_t DDS_TopicQos_setup_presentation_qosI(DDS_TopicQos *qos, DAVETopicProperty *property,
                                                      DDS_Long max_topic_data_length)
{
    if (qos == nullptr || property == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The policy call returns 0 for success; any other value becomes DDS_RETCODE_ERROR.
    return DDS_TopicDataQosPolicy_setup_presentation_policyI(&qos->topic_data, &property->topicData,
                                                             max_topic_data_length) == 0
                   ? DDS_RETCODE_OK
                   : DDS_RETCODE_ERROR;
}

}  // extern "C"
