/* Conversion of a data reader's QoS into the core reader QoS, policy by policy. */
#include "subscription/dds_c_subscription_local.hpp"

#include "dave/dave_reader.h"
#include "redevadi/common/dds_c_infrastructure_time.h"
#include "redevadi/qos/dds_c_qos_data.h"
#include "redevadi/qos/dds_c_qos_delivery.h"
#include "redevadi/qos/dds_c_qos_resource_limits_endpoint.h"
#include "redevadi/qos/dds_c_qos_protocol.h"
#include "redevadi/qos/dds_c_qos_representation.h"
#include "redevadi/qos/dds_c_qos_timing.h"
#include "redevadi/subscription/dds_c_datareader_qos.h"

using redevadi::subscription::kSubmodule;

extern "C" {

DDS_ReturnCode_t DDS_DataReaderQos_to_presentation_qosI(const DDS_DataReaderQos *self, DAVEPsReaderQos *core)
{
    if (self == nullptr || core == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "core");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DAVEPsReaderQos_initialize(core);
    /* Each step names the policy it failed on. */
    struct Step {
        const char *name;
        DDS_ReturnCode_t result;
    };
    auto &mutableSelf = const_cast<DDS_DataReaderQos &>(*self);
    const Step steps[] = {
            {"reliability", DDS_ReliabilityQosPolicy_to_presentation_qos_policy(&self->reliability, &core->reliability)},
            {"durability", DDS_DurabilityQosPolicy_to_presentation_qos_policy(&self->durability, &core->durability)},
            {"history", DDS_HistoryQosPolicy_to_presentation_qos_policy(&self->history, &core->history)},
            {"resource_limits",
             DDS_ResourceLimitsQosPolicy_to_presentation_qos_policy(&self->resource_limits, &core->resourceLimits)},
            {"liveliness", DDS_LivelinessQosPolicy_to_presentation_qos_policy(&self->liveliness, &core->liveliness)},
            {"destination_order", DDS_DestinationOrderQosPolicy_to_presentation_qos_policy(&self->destination_order,
                                                                                          &core->destinationOrder)},
            {"ownership", DDS_OwnershipQosPolicy_to_presentation_qos_policy(&self->ownership, &core->ownership)},
            {"reader_data_lifecycle", DDS_ReaderDataLifecycleQosPolicy_to_presentation_qos_policy(
                                              &self->reader_data_lifecycle, &core->readerDataLifecycle)},
            {"user_data", DDS_UserDataQosPolicy_to_presentation_qos_policy(&mutableSelf.user_data, &core->userData) == 0
                                  ? DDS_RETCODE_OK
                                  : DDS_RETCODE_ERROR},
            /* AUTO allows coercion: a reader takes the samples of any writer whose type is
             * assignable to its own. */
            {"type_consistency", DDS_TypeConsistencyEnforcementQosPolicy_to_presentation_qos_policy(
                                         &self->type_consistency, &core->typeConsistency, 0)},
    };
    for (const Step &step : steps) {
        if (step.result != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, DDS_LOG_SET_FAILURE_s, step.name);
            return step.result;
        }
    }
    DDS_Duration_to_ntp_time(&self->deadline.period, &core->deadline);
    DDS_Duration_to_ntp_time(&self->latency_budget.duration, &core->latencyBudget);
    DDS_Duration_to_ntp_time(&self->time_based_filter.minimum_separation, &core->timeBasedFilter.minimumSeparation);
    DDS_DataReaderResourceLimitsQosPolicy_to_presentation_qos_policy(&self->reader_resource_limits,
                                                                     &core->readerResourceLimits);
    /* The reliability protocol reaches the engine's reader (how it answers heartbeats). */
    DDS_DataReaderProtocolQosPolicy_to_presentation_qosI(&self->protocol, &core->protocol);
    core->entityName = self->subscription_name.name;
    core->roleName = self->subscription_name.role_name;
    /* The waiting times reach the core here; the groups are lent at creation alone (they cannot
     * change afterwards). */
    core->availability.enableRequiredSubscriptions = self->availability.enable_required_subscriptions ? 1 : 0;
    DDS_Duration_to_ntp_time(&self->availability.max_data_availability_waiting_time,
                             &core->availability.maxDataAvailabilityWaitingTime);
    DDS_Duration_to_ntp_time(&self->availability.max_endpoint_availability_waiting_time,
                             &core->availability.maxEndpointAvailabilityWaitingTime);
    /* The representations the reader accepts. AUTO (the default) or an empty list accepts what
     * the type allows, XCDR and XCDR2 (the core's empty list); otherwise only the ids listed. */
    core->dataRepresentation.length = 0;
    core->dataRepresentation.maximum = DAVE_DATA_REPRESENTATION_MAX;
    /* The compression algorithms whose samples the reader restores (and announces). */
    DDS_CompressionSettings_to_presentation_qos(&mutableSelf.representation.compression_settings,
                                                &core->dataRepresentation.compressionSettings);
    const DDS_Long count = DDS_DataRepresentationIdSeq_get_length(&mutableSelf.representation.value);
    for (DDS_Long i = 0; i < count; ++i) {
        const DDS_DataRepresentationId_t id =
                *DDS_DataRepresentationIdSeq_get_reference(&mutableSelf.representation.value, i);
        if (id == DDS_AUTO_DATA_REPRESENTATION) {
            core->dataRepresentation.length = 0;
            break;
        }
        if (core->dataRepresentation.length < DAVE_DATA_REPRESENTATION_MAX) {
            core->dataRepresentation.value[core->dataRepresentation.length++] = id;
        }
    }
    return DDS_RETCODE_OK;
}

}  // extern "C"
