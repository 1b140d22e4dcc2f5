/* A data reader's QoS read back from the core reader QoS: the policies the conversion into the
 * core writes, each from its core member. */
#include "subscription/dds_c_datareader_qos_from_presentation.h"

#include "redevadi/common/dds_c_infrastructure_time.h"
#include "redevadi/qos/dds_c_qos_data.h"
#include "redevadi/qos/dds_c_qos_delivery.h"
#include "redevadi/qos/dds_c_qos_resource_limits_endpoint.h"
#include "redevadi/qos/dds_c_qos_representation.h"
#include "redevadi/qos/dds_c_qos_timing.h"
#include "subscription/dds_c_subscription_local.hpp"

using redevadi::subscription::kSubmodule;

extern "C" {

// Converts member by member and returns the first failure it finds. Times are converted by calls
// without a result, while the other policies mostly report a code that is tested here. There is no
// rollback: after a failure, self holds a mix of new and earlier values. Policies not converted
// here, such as protocol and property, keep what self held, so self must be an initialised record
// beforehand.
DDS_ReturnCode_t DDS_DataReaderQos_from_presentation_qos(DDS_DataReaderQos *self, const DAVEPsReaderQos *core)
{
    if (self == nullptr || core == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "core");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Durability first: its failure has no message of its own.
    DDS_ReturnCode_t result = DDS_DurabilityQosPolicy_from_presentation_qos_policy(&self->durability,
                                                                                   &core->durability);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    DDS_Duration_from_ntp_time(&self->deadline.period, &core->deadline);
    DDS_Duration_from_ntp_time(&self->latency_budget.duration, &core->latencyBudget);
    // Pairs a conversion's result with the policy name to log, so that one loop can serve policies
    // whose conversion functions differ in type.
    struct Step {
        const char *name;
        DDS_ReturnCode_t result;
    };
    // The conversions run while this array is being built, from top to bottom, before the loop
    // looks at any result. A failure therefore does not stop the later ones. The user data
    // conversion returns 0 for success, so it is mapped to a return code to fit the others.
    const Step steps[] = {
            {"liveliness", DDS_LivelinessQosPolicy_from_presentation_qos_policy(&self->liveliness, &core->liveliness)},
            {"reliability",
             DDS_ReliabilityQosPolicy_from_presentation_qos_policy(&self->reliability, &core->reliability)},
            {"destination_order", DDS_DestinationOrderQosPolicy_from_presentation_qos_policy(
                                          &self->destination_order, &core->destinationOrder)},
            {"history", DDS_HistoryQosPolicy_from_presentation_qos_policy(&self->history, &core->history)},
            {"resource_limits",
             DDS_ResourceLimitsQosPolicy_from_presentation_qos_policy(&self->resource_limits, &core->resourceLimits)},
            {"user_data", DDS_UserDataQosPolicy_from_presentation_qos_policy(&self->user_data, &core->userData) == 0
                                  ? DDS_RETCODE_OK
                                  : DDS_RETCODE_ERROR},
            {"ownership", DDS_OwnershipQosPolicy_from_presentation_qos_policy(&self->ownership, &core->ownership)},
    };
    for (const Step &step : steps) {
        // Reports the first failure in array order. If reliability and history both fail, the log
        // names reliability and its code is returned; the history failure goes unmentioned.
        if (step.result != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, step.name);
            return step.result;
        }
    }
    DDS_Duration_from_ntp_time(&self->time_based_filter.minimum_separation, &core->timeBasedFilter.minimumSeparation);
    result = DDS_ReaderDataLifecycleQosPolicy_from_presentation_qos_policy(&self->reader_data_lifecycle,
                                                                           &core->readerDataLifecycle);
    // From here on each result is tested before the next conversion starts, so a failure leaves
    // the policies after it untouched.
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "reader_data_lifecycle");
        return result;
    }
    // Gives no result to test, so it cannot end the function.
    DDS_DataReaderResourceLimitsQosPolicy_from_presentation_qos_policy(&self->reader_resource_limits,
                                                                       &core->readerResourceLimits);
    result = DDS_TypeConsistencyEnforcementQosPolicy_from_presentation_qos_policy(&self->type_consistency,
                                                                                  &core->typeConsistency);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "type_consistency");
        return result;
    }
    return DDS_RETCODE_OK;
}

}  // extern "C"
