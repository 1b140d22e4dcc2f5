/* The data reader's QoS record: initial and default values, deep copy, equality, the topic-level
 * policies taken from a topic QoS and its XML and text forms. The consistency rules are in
 * dds_c_datareader_qos_consistency.cpp. */
#include "redevadi/subscription/dds_c_datareader_qos.h"

#include "common/dds_log.h"
#include "domain/dds_c_entity_qos_text.hpp"

namespace {

using redevadi::entity_qos::baseOf;

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_SUBSCRIPTION;

DDS_DataReaderQos makeInitial()
{
    DDS_DataReaderQos qos {};
    DDS_DurabilityQosPolicy_get_default(&qos.durability);
    qos.deadline.period = DDS_DURATION_INFINITE;
    qos.latency_budget.duration = DDS_DURATION_ZERO;
    DDS_LivelinessQosPolicy_get_default(&qos.liveliness);
    DDS_ReliabilityQosPolicy_get_default(&qos.reliability);
    DDS_DestinationOrderQosPolicy_get_default(&qos.destination_order);
    DDS_HistoryQosPolicy_get_default(&qos.history);
    DDS_ResourceLimitsQosPolicy_get_default(&qos.resource_limits);
    DDS_UserDataQosPolicy_initialize(&qos.user_data);
    DDS_OwnershipQosPolicy_get_default(&qos.ownership);
    DDS_TimeBasedFilterQosPolicy_get_default(&qos.time_based_filter);
    DDS_ReaderDataLifecycleQosPolicy_get_default(&qos.reader_data_lifecycle);
    DDS_DataRepresentationQosPolicy_initialize(&qos.representation);
    DDS_TypeConsistencyEnforcementQosPolicy_get_default(&qos.type_consistency);
    DDS_DataTags_initialize(&qos.data_tags);
    DDS_DataReaderResourceLimitsQosPolicy_get_default(&qos.reader_resource_limits);
    DDS_DataReaderProtocolQosPolicy_get_default(&qos.protocol);
    DDS_TransportSelectionQosPolicy_initialize(&qos.transport_selection);
    DDS_TransportUnicastQosPolicy_initialize(&qos.unicast);
    DDS_TransportMulticastQosPolicy_initialize(&qos.multicast);
    DDS_TransportEncapsulationQosPolicy_initialize(&qos.encapsulation);
    DDS_PropertyQosPolicy_initialize(&qos.property);
    DDS_ServiceQosPolicy_get_default(&qos.service);
    DDS_AvailabilityQosPolicy_initialize(&qos.availability);
    DDS_EntityNameQosPolicy_initialize(&qos.subscription_name);
    qos.transport_priority.value = 0;
    DDS_TypeSupportQosPolicy_get_default(&qos.type_support);
    return qos;
}

struct DataReaderQosText {
    using Qos = DDS_DataReaderQos;
    static constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_SUBSCRIPTION;
    static constexpr const char *kElement = "datareader_qos";
    static constexpr const char *kTypeName = "DDS_DataReaderQos";
    static constexpr const char *kSaveFailure = "Failed to save DataReader QoS";
    static constexpr const char *kStringFailure = "Failed to obtain string for DataReaderQos object";
    static constexpr const char *kDefaultName = "DDS_DataReaderQos defaultQos";
    static const void *printAll() { return DDS_DATAREADER_QOS_PRINT_ALL; }
    static DDS_ReturnCode_t initialize(Qos *qos) { return DDS_DataReaderQos_initialize(qos); }
    static DDS_ReturnCode_t finalize(Qos *qos) { return DDS_DataReaderQos_finalize(qos); }
    static DDS_Boolean equalsQuiet(const Qos *a, const Qos *b)
    {
        return DDS_DataReaderQos_equals_w_params(a, b, DDS_BOOLEAN_FALSE);
    }
    static const DDS_EntityNameQosPolicy *name(const Qos *qos) { return &qos->subscription_name; }
    static void saveMembers(const Qos *self, const Qos *base, const DDS_QosPrintFormat *format,
                            VOXXMLSaveContext *context)
    {
        const DDS_Boolean printPrivate = format->print_private;
        DDS_DurabilityQosPolicy_save(&self->durability, baseOf(self, base, &self->durability), context);
        DDS_DeadlineQosPolicy_save(&self->deadline, baseOf(self, base, &self->deadline), context);
        DDS_LatencyBudgetQosPolicy_save("latency_budget", &self->latency_budget,
                                        baseOf(self, base, &self->latency_budget), DDS_BOOLEAN_FALSE, context);
        DDS_LivelinessQosPolicy_save(&self->liveliness, baseOf(self, base, &self->liveliness), context);
        DDS_ReliabilityQosPolicy_save(&self->reliability, baseOf(self, base, &self->reliability), printPrivate,
                                      context);
        DDS_DestinationOrderQosPolicy_save(&self->destination_order, baseOf(self, base, &self->destination_order),
                                           context);
        DDS_HistoryQosPolicy_save(&self->history, baseOf(self, base, &self->history), context);
        DDS_ResourceLimitsQosPolicy_save(&self->resource_limits, baseOf(self, base, &self->resource_limits), context);
        DDS_UserDataQosPolicy_save(&self->user_data, baseOf(self, base, &self->user_data), context);
        DDS_OwnershipQosPolicy_save(&self->ownership, baseOf(self, base, &self->ownership), context);
        DDS_TimeBasedFilterQosPolicy_save(&self->time_based_filter, baseOf(self, base, &self->time_based_filter),
                                          context);
        DDS_ReaderDataLifecycleQosPolicy_save(&self->reader_data_lifecycle,
                                              baseOf(self, base, &self->reader_data_lifecycle), context);
        DDS_DataRepresentationQosPolicy_save(&self->representation, baseOf(self, base, &self->representation),
                                             context);
        DDS_TypeConsistencyEnforcementQosPolicy_save(&self->type_consistency,
                                                     baseOf(self, base, &self->type_consistency), context);
        DDS_DataTagQosPolicy_save(&self->data_tags, baseOf(self, base, &self->data_tags), context);
        DDS_DataReaderResourceLimitsQosPolicy_save(&self->reader_resource_limits,
                                                   baseOf(self, base, &self->reader_resource_limits), context);
        DDS_DataReaderProtocolQosPolicy_save(&self->protocol, baseOf(self, base, &self->protocol), printPrivate,
                                             self->reliability.kind, context);
        DDS_TransportSelectionQosPolicy_save(&self->transport_selection,
                                             baseOf(self, base, &self->transport_selection), context);
        DDS_TransportUnicastQosPolicy_save("unicast", &self->unicast, baseOf(self, base, &self->unicast), context);
        DDS_TransportMulticastQosPolicy_save("multicast", &self->multicast, baseOf(self, base, &self->multicast),
                                             context);
        DDS_TransportEncapsulationQosPolicy_save(&self->encapsulation, baseOf(self, base, &self->encapsulation),
                                                 context);
        DDS_PropertyQosPolicy_save(&self->property, baseOf(self, base, &self->property), context);
        DDS_ServiceQosPolicy_save(&self->service, baseOf(self, base, &self->service), DDS_BOOLEAN_FALSE, context);
        DDS_AvailabilityQosPolicy_save(&self->availability, baseOf(self, base, &self->availability), context);
        DDS_EntityNameQosPolicy_save("subscription_name", &self->subscription_name,
                                     baseOf(self, base, &self->subscription_name), context);
        DDS_TransportPriorityQosPolicy_save(&self->transport_priority, baseOf(self, base, &self->transport_priority),
                                            context);
        DDS_TypeSupportQosPolicy_save(&self->type_support, baseOf(self, base, &self->type_support), context);
    }
};

}  // namespace

extern "C" {

const struct DDS_DataReaderQos DDS_DATAREADER_QOS_DEFAULT = makeInitial();
const struct DDS_DataReaderQos DDS_DATAREADER_QOS_USE_TOPIC_QOS = makeInitial();
const void *const DDS_DATAREADER_QOS_PRINT_ALL = &DDS_DATAREADER_QOS_DEFAULT;

DDS_ReturnCode_t DDS_DataReaderQos_initialize(struct DDS_DataReaderQos *self)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *self = DDS_DATAREADER_QOS_DEFAULT;
    DDS_UserDataQosPolicy_initialize(&self->user_data);
    DDS_TransportSelectionQosPolicy_initialize(&self->transport_selection);
    DDS_TransportUnicastQosPolicy_initialize(&self->unicast);
    DDS_TransportMulticastQosPolicy_initialize(&self->multicast);
    DDS_TransportEncapsulationQosPolicy_initialize(&self->encapsulation);
    DDS_PropertyQosPolicy_initialize(&self->property);
    DDS_DataTags_initialize(&self->data_tags);
    DDS_AvailabilityQosPolicy_initialize(&self->availability);
    DDS_EntityNameQosPolicy_initialize(&self->subscription_name);
    DDS_DataRepresentationQosPolicy_initialize(&self->representation);
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DataReaderQos_finalize(struct DDS_DataReaderQos *self)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_UserDataQosPolicy_finalize(&self->user_data);
    DDS_TransportSelectionQosPolicy_finalize(&self->transport_selection);
    DDS_TransportUnicastQosPolicy_finalize(&self->unicast);
    DDS_TransportMulticastQosPolicy_finalize(&self->multicast);
    DDS_TransportEncapsulationQosPolicy_finalize(&self->encapsulation);
    DDS_DataTags_finalize(&self->data_tags);
    DDS_PropertyQosPolicy_finalize(&self->property);
    DDS_AvailabilityQosPolicy_finalize(&self->availability);
    DDS_EntityNameQosPolicy_finalize(&self->subscription_name);
    DDS_DataRepresentationQosPolicy_finalize(&self->representation);
    DDS_DurabilityQosPolicy_finalize(&self->durability);
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DataReaderQos_get_defaultI(struct DDS_DataReaderQos *self)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_DataReaderQos_finalize(self);
    DDS_DataReaderQos_initialize(self);
    if (!DDS_DataRepresentationQosPolicy_get_reader_default(&self->representation)) {
        DDSLog_exception(kSubmodule, VOX_LOG_GET_FAILURE_s, "reader default data representation");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DataReaderQos_copy(struct DDS_DataReaderQos *out, const struct DDS_DataReaderQos *in)
{
    if (out == nullptr || in == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, out == nullptr ? "out" : "in");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (out == in) {
        return DDS_RETCODE_OK;
    }
    const auto failed = [](const char *member) {
        DDSLog_exceptionTemplateFor("DDS_DataReaderQos_copy", kSubmodule, VOX_LOG_FAILED_TO_COPY_TEMPLATE, "%s\n",
                                    member);
        return DDS_RETCODE_ERROR;
    };
    if (DDS_DurabilityQosPolicy_copy(&out->durability, &in->durability) == nullptr) {
        return failed("durability");
    }
    out->deadline = in->deadline;
    out->latency_budget = in->latency_budget;
    out->liveliness = in->liveliness;
    out->reliability = in->reliability;
    out->destination_order = in->destination_order;
    out->history = in->history;
    out->resource_limits = in->resource_limits;
    out->ownership = in->ownership;
    out->time_based_filter = in->time_based_filter;
    out->reader_data_lifecycle = in->reader_data_lifecycle;
    out->protocol = in->protocol;
    out->reader_resource_limits = in->reader_resource_limits;
    if (DDS_UserDataQosPolicy_copy(&out->user_data, &in->user_data) == nullptr) {
        return failed("user_data");
    }
    if (DDS_TransportSelectionQosPolicy_copy(&out->transport_selection, &in->transport_selection) == nullptr) {
        return failed("transport_selection");
    }
    if (DDS_TransportUnicastQosPolicy_copy(&out->unicast, &in->unicast) == nullptr) {
        return failed("unicast");
    }
    if (DDS_TransportMulticastQosPolicy_copy(&out->multicast, &in->multicast) == nullptr) {
        return failed("multicast");
    }
    if (DDS_TransportEncapsulationQosPolicy_copy(&out->encapsulation, &in->encapsulation) == nullptr) {
        return failed("encapsulation");
    }
    out->type_support = in->type_support;
    if (DDS_PropertyQosPolicy_copy(&out->property, &in->property) == nullptr) {
        return failed("property");
    }
    if (DDS_DataTags_copy(&out->data_tags, &in->data_tags) == nullptr) {
        return failed("data_tags");
    }
    out->service = in->service;
    if (DDS_AvailabilityQosPolicy_copy(&out->availability, &in->availability) == nullptr) {
        return failed("availability");
    }
    if (DDS_EntityNameQosPolicy_copy(&out->subscription_name, &in->subscription_name) == nullptr) {
        return failed("subscription_name");
    }
    out->transport_priority = in->transport_priority;
    out->type_consistency = in->type_consistency;
    if (DDS_DataRepresentationQosPolicy_copy(&out->representation, &in->representation) == nullptr) {
        return failed("representation");
    }
    return DDS_RETCODE_OK;
}

DDS_Boolean DDS_DataReaderQos_equals_w_params(const struct DDS_DataReaderQos *left,
                                              const struct DDS_DataReaderQos *right, DDS_Boolean report)
{
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    const char *unequal = nullptr;
    if (!DDS_AvailabilityQosPolicy_equals(&left->availability, &right->availability)) {
        unequal = "DDS_AvailabilityQosPolicy";
    } else if (!DDS_DeadlineQosPolicy_equals(&left->deadline, &right->deadline)) {
        unequal = "DDS_DeadlineQosPolicy";
    } else if (!DDS_DestinationOrderQosPolicy_equals(&left->destination_order, &right->destination_order)) {
        unequal = "DestinationOrderQosPolicy";
    } else if (!DDS_DurabilityQosPolicy_equals(&left->durability, &right->durability)) {
        unequal = "DDS_DurabilityQosPolicy";
    } else if (!DDS_TransportEncapsulationQosPolicy_equals(&left->encapsulation, &right->encapsulation)) {
        unequal = "DDS_TransportEncapsulationQosPolicy";
    } else if (!DDS_HistoryQosPolicy_equals(&left->history, &right->history)) {
        unequal = "DDS_HistoryQosPolicy";
    } else if (!DDS_LatencyBudgetQosPolicy_equalI(&left->latency_budget, &right->latency_budget)) {
        unequal = "DDS_LatencyBudgetQosPolicy";
    } else if (!DDS_LivelinessQosPolicy_equals(&left->liveliness, &right->liveliness)) {
        unequal = "DDS_LivelinessQosPolicy_equals";
    } else if (!DDS_TransportMulticastQosPolicy_is_equalI(&left->multicast, &right->multicast)) {
        unequal = "TransportMulticastQosPolicy";
    } else if (!DDS_OwnershipQosPolicy_equals(&left->ownership, &right->ownership)) {
        unequal = "DDS_OwnershipQosPolicy";
    } else if (!DDS_PropertyQosPolicy_equals(&left->property, &right->property, DDS_BOOLEAN_FALSE)) {
        unequal = "DDS_PropertyQosPolicy";
    } else if (!DDS_DataTagQosPolicy_equals(&left->data_tags, &right->data_tags)) {
        // Reported as an error of its own, whatever the report flag says.
        DDSLog_exception(kSubmodule, DDS_LOG_COMPARE_UNEQUAL_s, "data_tags");
        return DDS_BOOLEAN_FALSE;
    } else if (!DDS_DataReaderProtocolQosPolicy_equals(&left->protocol, &right->protocol)) {
        unequal = "DataReaderProtocolQosPolicy";
    } else if (!DDS_ReaderDataLifecycleQosPolicy_equals(&left->reader_data_lifecycle,
                                                        &right->reader_data_lifecycle)) {
        unequal = "ReaderDataLifecycleQosPolicy";
    } else if (!DDS_DataReaderResourceLimitsQosPolicy_equals(&left->reader_resource_limits,
                                                             &right->reader_resource_limits)) {
        unequal = "DataReaderResourceLimitsQosPolicy";
    } else if (!DDS_ReliabilityQosPolicy_equals(&left->reliability, &right->reliability)) {
        unequal = "DDS_ReliabilityQosPolicy";
    } else if (!DDS_ResourceLimitsQosPolicy_equals(&left->resource_limits, &right->resource_limits)) {
        unequal = "DDS_ResourceLimitsQosPolicy";
    } else if (!DDS_ServiceQosPolicy_equals(&left->service, &right->service)) {
        unequal = "DDS_ServiceQosPolicy";
    } else if (!DDS_EntityNameQosPolicy_equals(&left->subscription_name, &right->subscription_name)) {
        unequal = "EntityNameQosPolicy";
    } else if (!DDS_TimeBasedFilterQosPolicy_equals(&left->time_based_filter, &right->time_based_filter)) {
        unequal = "TimeBasedFilterQosPolicy";
    } else if (!DDS_TransportPriorityQosPolicy_equals(&left->transport_priority, &right->transport_priority)) {
        unequal = "DDS_TransportPriorityQosPolicy";
    } else if (!DDS_TransportSelectionQosPolicy_equals(&left->transport_selection, &right->transport_selection)) {
        unequal = "TransportSelectionQosPolicy";
    } else if (!DDS_TypeConsistencyEnforcementQosPolicy_equals(&left->type_consistency, &right->type_consistency)) {
        unequal = "TypeConsistencyEnforcementQosPolicy";
    } else if (!DDS_TypeSupportQosPolicy_equals(&left->type_support, &right->type_support)) {
        unequal = "DDS_TypeSupportQosPolicy";
    } else if (!DDS_TransportUnicastQosPolicy_equals(&left->unicast, &right->unicast)) {
        unequal = "DDS_TransportUnicastQosPolicy";
    } else if (!DDS_UserDataQosPolicy_equals(&left->user_data, &right->user_data)) {
        unequal = "DDS_UserDataQosPolicy";
    } else if (!DDS_DataRepresentationQosPolicy_equals(&left->representation, &right->representation)) {
        unequal = "DDS_DataRepresentationQosPolicy";
    }
    if (unequal == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    if (report) {
        redevadi::entity_qos::reportUnequal("DDS_DataReaderQos_equals_w_params", unequal);
    }
    return DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_DataReaderQos_equals(const struct DDS_DataReaderQos *left, const struct DDS_DataReaderQos *right)
{
    return DDS_DataReaderQos_equals_w_params(left, right, DDS_BOOLEAN_TRUE);
}

void DDS_DataReaderQos_copy_from_topic_qosI(struct DDS_DataReaderQos *self, const struct DDS_TopicQos *topic_qos)
{
    if (self == nullptr || topic_qos == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "topic_qos");
        return;
    }
    self->deadline = topic_qos->deadline;
    self->latency_budget = topic_qos->latency_budget;
    self->liveliness = topic_qos->liveliness;
    self->reliability = topic_qos->reliability;
    self->destination_order = topic_qos->destination_order;
    self->history = topic_qos->history;
    self->resource_limits = topic_qos->resource_limits;
    self->ownership = topic_qos->ownership;
    self->transport_priority = topic_qos->transport_priority;
    if (DDS_DataRepresentationQosPolicy_copy_from_topic_qos(&self->representation, &topic_qos->representation,
                                                            DDS_BOOLEAN_FALSE) == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_COPY_FAILURE_s, "representation");
    }
    if (DDS_DurabilityQosPolicy_copy(&self->durability, &topic_qos->durability) == nullptr) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_COPY_TEMPLATE, "%s\n", "durability");
    }
}

const void *DDS_DataReaderQos_get_print_all_sentinelI(void)
{
    return DDS_DATAREADER_QOS_PRINT_ALL;
}

void DDS_DataReaderQos_save(const struct DDS_DataReaderQos *self, const struct DDS_DataReaderQos *base,
                            const char *name, struct VOXXMLSaveContext *context,
                            const struct DDS_QosPrintFormat *format)
{
    redevadi::entity_qos::save<DataReaderQosText>(self, base, name, context, format);
}

DDS_ReturnCode_t DDS_DataReaderQos_to_string_w_params(const struct DDS_DataReaderQos *self, char *buffer,
                                                      DDS_UnsignedLong *size, const struct DDS_DataReaderQos *base,
                                                      const struct DDS_QosPrintFormat *format)
{
    return redevadi::entity_qos::toStringWithParams<DataReaderQosText>(__func__, self, buffer, size, base, format);
}

DDS_ReturnCode_t DDS_DataReaderQos_to_string(const struct DDS_DataReaderQos *self, char *buffer,
                                             DDS_UnsignedLong *size)
{
    return redevadi::entity_qos::toString<DataReaderQosText>(__func__, self, buffer, size);
}

DDS_ReturnCode_t DDS_DataReaderQos_print(const struct DDS_DataReaderQos *self)
{
    return redevadi::entity_qos::print<DataReaderQosText>(__func__, self);
}

DDS_ReturnCode_t DDS_DataReaderQos_log(const struct DDS_DataReaderQos *self)
{
    return redevadi::entity_qos::log<DataReaderQosText>(__func__, self);
}

}  // extern "C"
