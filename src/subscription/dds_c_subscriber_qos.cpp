/* The subscriber's QoS record: initial and default values, deep copy, equality, the consistency
 * rules every subscriber QoS passes before it is used, and its XML and text forms. */
#include "redevadi/subscription/dds_c_subscriber_qos.h"

#include "common/dds_log.h"
#include "domain/dds_c_domain_participant_record.h"
#include "domain/dds_c_entity_qos_text.hpp"

namespace {

using redevadi::entity_qos::baseOf;

DDS_SubscriberQos makeInitial()
{
    DDS_SubscriberQos qos {};
    DDS_PresentationQosPolicy_get_default(&qos.presentation);
    DDS_PartitionQosPolicy_initialize(&qos.partition);
    DDS_GroupDataQosPolicy_initialize(&qos.group_data);
    qos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_TRUE;
    DDS_ExclusiveAreaQosPolicy_get_default(&qos.exclusive_area);
    DDS_SubscriberProtocolQosPolicy_get_default(&qos.protocol);
    DDS_EntityNameQosPolicy_initialize(&qos.subscriber_name);
    return qos;
}

struct SubscriberQosText {
    using Qos = DDS_SubscriberQos;
    static constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_SUBSCRIPTION;
    static constexpr const char *kElement = "subscriber_qos";
    static constexpr const char *kTypeName = "DDS_SubscriberQos";
    static constexpr const char *kSaveFailure = "Failed to save DDS_SubscriberQos";
    static constexpr const char *kStringFailure = "Failed to obtain string for DDS_SubscriberQos object";
    static constexpr const char *kDefaultName = "DDS_SubscriberQos defaultQos";
    static const void *printAll() { return DDS_SUBSCRIBER_QOS_PRINT_ALL; }
    static DDS_ReturnCode_t initialize(Qos *qos) { return DDS_SubscriberQos_initialize(qos); }
    static DDS_ReturnCode_t finalize(Qos *qos) { return DDS_SubscriberQos_finalize(qos); }
    static DDS_Boolean equalsQuiet(const Qos *a, const Qos *b)
    {
        return DDS_SubscriberQos_equals_w_params(a, b, DDS_BOOLEAN_FALSE);
    }
    static const DDS_EntityNameQosPolicy *name(const Qos *qos) { return &qos->subscriber_name; }
    static void saveMembers(const Qos *self, const Qos *base, const DDS_QosPrintFormat *format,
                            VOXXMLSaveContext *context)
    {
        DDS_PresentationQosPolicy_save(&self->presentation, baseOf(self, base, &self->presentation), context);
        DDS_PartitionQosPolicy_save(&self->partition, baseOf(self, base, &self->partition), context);
        DDS_GroupDataQosPolicy_save(&self->group_data, baseOf(self, base, &self->group_data), context);
        DDS_EntityFactoryQosPolicy_save(&self->entity_factory, baseOf(self, base, &self->entity_factory), context);
        DDS_ExclusiveAreaQosPolicy_save(&self->exclusive_area, baseOf(self, base, &self->exclusive_area),
                                        DDS_BOOLEAN_FALSE, format->print_private, context);
        DDS_SubscriberProtocolQosPolicy_save(&self->protocol, baseOf(self, base, &self->protocol), DDS_BOOLEAN_TRUE,
                                            format->print_private, context);
        DDS_EntityNameQosPolicy_save("subscriber_name", &self->subscriber_name,
                                     baseOf(self, base, &self->subscriber_name), context);
    }
};

}  // namespace

extern "C" {

const struct DDS_SubscriberQos DDS_SUBSCRIBER_QOS_DEFAULT = makeInitial();
const void *const DDS_SUBSCRIBER_QOS_PRINT_ALL = &DDS_SUBSCRIBER_QOS_DEFAULT;

DDS_ReturnCode_t DDS_SubscriberQos_initialize(struct DDS_SubscriberQos *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_SUBSCRIPTION, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *self = DDS_SUBSCRIBER_QOS_DEFAULT;
    DDS_GroupDataQosPolicy_initialize(&self->group_data);
    DDS_PartitionQosPolicy_initialize(&self->partition);
    DDS_EntityNameQosPolicy_initialize(&self->subscriber_name);
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_SubscriberQos_finalize(struct DDS_SubscriberQos *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_SUBSCRIPTION, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_GroupDataQosPolicy_finalize(&self->group_data);
    DDS_PartitionQosPolicy_finalize(&self->partition);
    DDS_EntityNameQosPolicy_finalize(&self->subscriber_name);
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_SubscriberQos_get_defaultI(struct DDS_SubscriberQos *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_SUBSCRIPTION, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Released and set up again, so that no list or name of the old value survives.
    DDS_SubscriberQos_finalize(self);
    return DDS_SubscriberQos_initialize(self);
}

DDS_ReturnCode_t DDS_SubscriberQos_copy(struct DDS_SubscriberQos *out, const struct DDS_SubscriberQos *in)
{
    if (out == nullptr || in == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_SUBSCRIPTION, DDS_LOG_BAD_PARAMETER_s, out == nullptr ? "out" : "in");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (out == in) {
        return DDS_RETCODE_OK;
    }
    out->presentation = in->presentation;
    out->entity_factory = in->entity_factory;
    out->exclusive_area = in->exclusive_area;
    out->protocol = in->protocol;
    if (DDS_PartitionQosPolicy_copy(&out->partition, &in->partition) == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_SUBSCRIPTION, DDS_LOG_COPY_FAILURE_s, "partition");
        return DDS_RETCODE_ERROR;
    }
    if (DDS_GroupDataQosPolicy_copy(&out->group_data, &in->group_data) == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_SUBSCRIPTION, DDS_LOG_COPY_FAILURE_s, "group_data");
        return DDS_RETCODE_ERROR;
    }
    if (DDS_EntityNameQosPolicy_copy(&out->subscriber_name, &in->subscriber_name) == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_SUBSCRIPTION, DDS_LOG_COPY_FAILURE_s, "subscriber_name");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_Boolean DDS_SubscriberQos_equals_w_params(const struct DDS_SubscriberQos *left,
                                             const struct DDS_SubscriberQos *right, DDS_Boolean report)
{
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    const char *unequal = nullptr;
    if (!DDS_EntityFactoryQosPolicy_equals(&left->entity_factory, &right->entity_factory)) {
        unequal = "DDS_EntityFactoryQosPolicy";
    } else if (!DDS_ExclusiveAreaQosPolicy_equals(&left->exclusive_area, &right->exclusive_area)) {
        unequal = "DDS_ExclusiveAreaQosPolicy";
    } else if (!DDS_GroupDataQosPolicy_equals(&left->group_data, &right->group_data)) {
        unequal = "DDS_GroupDataQosPolicy";
    } else if (!DDS_PartitionQosPolicy_equals(&left->partition, &right->partition)) {
        unequal = "DDS_PartitionQosPolicy";
    } else if (!DDS_PresentationQosPolicy_equals(&left->presentation, &right->presentation)) {
        unequal = "DDS_PresentationQosPolicy";
    } else if (!DDS_SubscriberProtocolQosPolicy_equals(&left->protocol, &right->protocol)) {
        unequal = "DDS_SubscriberProtocolQosPolicy";
    } else if (!DDS_EntityNameQosPolicy_equals(&left->subscriber_name, &right->subscriber_name)) {
        unequal = "DDS_EntityNameQosPolicy_equals";
    }
    if (unequal == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    if (report) {
        redevadi::entity_qos::reportUnequal("DDS_SubscriberQos_equals_w_params", unequal);
    }
    return DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_SubscriberQos_equals(const struct DDS_SubscriberQos *left, const struct DDS_SubscriberQos *right)
{
    return DDS_SubscriberQos_equals_w_params(left, right, DDS_BOOLEAN_TRUE);
}

DDS_Boolean DDS_SubscriberQos_is_consistentI(const struct DDS_SubscriberQos *self, DDS_DomainParticipant *participant)
{
    if (self == nullptr || participant == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_SUBSCRIPTION, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "participant");
        return DDS_BOOLEAN_FALSE;
    }
    auto *groupData = const_cast<DDS_OctetSeq *>(&self->group_data.value);
    if (DDS_OctetSeq_get_length(groupData) > DDS_DomainParticipant_get_subscriber_group_data_max_lengthI(participant)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_SUBSCRIPTION, DDS_LOG_INCONSISTENT_POLICIES_ss, "group_data.value.length",
                         "DDS_DomainParticipantQos.resource_limits.subscriber_group_data_max_length");
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_PartitionQosPolicy_is_consistent(&self->partition, DDS_DomainParticipant_get_max_partitionsI(participant),
                                              DDS_DomainParticipant_get_max_partition_cumulative_charactersI(
                                                      participant))) {
        DDSLog_exception(DDS_SUBMODULE_MASK_SUBSCRIPTION, DDS_LOG_INCONSISTENT_POLICY_s, "partition");
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_EntityNameQosPolicy_is_consistentI(&self->subscriber_name)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_SUBSCRIPTION, DDS_LOG_INCONSISTENT_POLICY_s, "subscriber_name");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

const void *DDS_SubscriberQos_get_print_all_sentinelI(void)
{
    return DDS_SUBSCRIBER_QOS_PRINT_ALL;
}

void DDS_SubscriberQos_save(const struct DDS_SubscriberQos *self, const struct DDS_SubscriberQos *base, const char *name,
                           struct VOXXMLSaveContext *context, const struct DDS_QosPrintFormat *format)
{
    redevadi::entity_qos::save<SubscriberQosText>(self, base, name, context, format);
}

DDS_ReturnCode_t DDS_SubscriberQos_to_string_w_params(const struct DDS_SubscriberQos *self, char *buffer,
                                                     DDS_UnsignedLong *size, const struct DDS_SubscriberQos *base,
                                                     const struct DDS_QosPrintFormat *format)
{
    return redevadi::entity_qos::toStringWithParams<SubscriberQosText>(__func__, self, buffer, size, base, format);
}

DDS_ReturnCode_t DDS_SubscriberQos_to_string(const struct DDS_SubscriberQos *self, char *buffer, DDS_UnsignedLong *size)
{
    return redevadi::entity_qos::toString<SubscriberQosText>(__func__, self, buffer, size);
}

DDS_ReturnCode_t DDS_SubscriberQos_print(const struct DDS_SubscriberQos *self)
{
    return redevadi::entity_qos::print<SubscriberQosText>(__func__, self);
}

DDS_ReturnCode_t DDS_SubscriberQos_log(const struct DDS_SubscriberQos *self)
{
    return redevadi::entity_qos::log<SubscriberQosText>(__func__, self);
}

}  // extern "C"
