/* The data writer's QoS record: initial and factory-default values, deep copy, equality, the
 * topic-level policies taken from a topic QoS, the support check and its XML and text forms. The
 * consistency rules are in dds_c_datawriter_qos_consistency.cpp. */
#include "redevadi/publication/dds_c_datawriter_qos.h"

#include <cstring>

#include "common/dds_log.h"
#include "domain/dds_c_entity_qos_text.hpp"

namespace {

using redevadi::entity_qos::baseOf;

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_PUBLICATION;
constexpr const char *kHistoryPluginProperty = "dds.data_writer.history.plugin_name";
constexpr const char *kDurableHistoryPlugin = "dds.data_writer.history.odbc_plugin.builtin";

DDS_DataWriterQos makeInitial()
{
    DDS_DataWriterQos qos {};
    DDS_DurabilityQosPolicy_get_default(&qos.durability);
    DDS_DurabilityServiceQosPolicy_get_default(&qos.durability_service);
    qos.deadline.period = DDS_DURATION_INFINITE;
    qos.latency_budget.duration = DDS_DURATION_ZERO;
    DDS_LivelinessQosPolicy_get_default(&qos.liveliness);
    DDS_ReliabilityQosPolicy_get_default(&qos.reliability);
    // Writers offer reliable delivery unless told otherwise.
    qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    DDS_DestinationOrderQosPolicy_get_default(&qos.destination_order);
    qos.destination_order.source_timestamp_tolerance = {0, 100000000};
    DDS_HistoryQosPolicy_get_default(&qos.history);
    DDS_ResourceLimitsQosPolicy_get_default(&qos.resource_limits);
    qos.transport_priority.value = 0;
    qos.lifespan.duration = DDS_DURATION_INFINITE;
    DDS_UserDataQosPolicy_initialize(&qos.user_data);
    DDS_OwnershipQosPolicy_get_default(&qos.ownership);
    DDS_OwnershipStrengthQosPolicy_get_default(&qos.ownership_strength);
    qos.writer_data_lifecycle.autodispose_unregistered_instances = DDS_BOOLEAN_FALSE;
    qos.writer_data_lifecycle.autopurge_unregistered_instances_delay = DDS_DURATION_INFINITE;
    qos.writer_data_lifecycle.autopurge_disposed_instances_delay = DDS_DURATION_INFINITE;
    DDS_DataRepresentationQosPolicy_initialize(&qos.representation);
    DDS_DataTags_initialize(&qos.data_tags);
    DDS_DataWriterResourceLimitsQosPolicy_get_default(&qos.writer_resource_limits);
    DDS_DataWriterProtocolQosPolicy_get_default(&qos.protocol);
    DDS_TransportSelectionQosPolicy_initialize(&qos.transport_selection);
    DDS_TransportUnicastQosPolicy_initialize(&qos.unicast);
    DDS_TransportEncapsulationQosPolicy_initialize(&qos.encapsulation);
    DDS_PublishModeQosPolicy_initialize(&qos.publish_mode);
    DDS_PropertyQosPolicy_initialize(&qos.property);
    DDS_ServiceQosPolicy_get_default(&qos.service);
    DDS_BatchQosPolicy_get_default(&qos.batch);
    DDS_MultiChannelQosPolicy_initialize(&qos.multi_channel);
    DDS_AvailabilityQosPolicy_initialize(&qos.availability);
    DDS_EntityNameQosPolicy_initialize(&qos.publication_name);
    DDS_TopicQueryDispatchQosPolicy_initialize(&qos.topic_query_dispatch);
    qos.transfer_mode.shmem_ref_settings.enable_data_consistency_check = DDS_BOOLEAN_TRUE;
    DDS_TypeSupportQosPolicy_get_default(&qos.type_support);
    return qos;
}

struct DataWriterQosText {
    using Qos = DDS_DataWriterQos;
    static constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_PUBLICATION;
    static constexpr const char *kElement = "datawriter_qos";
    static constexpr const char *kTypeName = "DDS_DataWriterQos";
    static constexpr const char *kSaveFailure = "Failed to save DDS_DataWriterQos";
    static constexpr const char *kStringFailure = "Failed to obtain string for DDS_DataWriterQos object";
    static constexpr const char *kDefaultName = "DDS_DataWriterQos defaultQos";
    static const void *printAll() { return DDS_DATAWRITER_QOS_PRINT_ALL; }
    static DDS_ReturnCode_t initialize(Qos *qos) { return DDS_DataWriterQos_initialize(qos); }
    static DDS_ReturnCode_t finalize(Qos *qos) { return DDS_DataWriterQos_finalize(qos); }
    static DDS_Boolean equalsQuiet(const Qos *a, const Qos *b)
    {
        return DDS_DataWriterQos_equals_w_params(a, b, DDS_BOOLEAN_FALSE);
    }
    static const DDS_EntityNameQosPolicy *name(const Qos *qos) { return &qos->publication_name; }
    static void saveMembers(const Qos *self, const Qos *base, const DDS_QosPrintFormat *format,
                            VOXXMLSaveContext *context)
    {
        const DDS_Boolean printPrivate = format->print_private;
        DDS_DurabilityQosPolicy_save(&self->durability, baseOf(self, base, &self->durability), context);
        DDS_DurabilityServiceQosPolicy_save(&self->durability_service, baseOf(self, base, &self->durability_service),
                                            context);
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
        DDS_TransportPriorityQosPolicy_save(&self->transport_priority, baseOf(self, base, &self->transport_priority),
                                            context);
        DDS_LifespanQosPolicy_save(&self->lifespan, baseOf(self, base, &self->lifespan), context);
        DDS_UserDataQosPolicy_save(&self->user_data, baseOf(self, base, &self->user_data), context);
        DDS_OwnershipQosPolicy_save(&self->ownership, baseOf(self, base, &self->ownership), context);
        DDS_OwnershipStrengthQosPolicy_save(&self->ownership_strength, baseOf(self, base, &self->ownership_strength),
                                            context);
        DDS_WriterDataLifecycleQosPolicy_save("writer_data_lifecycle", &self->writer_data_lifecycle,
                                              baseOf(self, base, &self->writer_data_lifecycle), context);
        DDS_DataRepresentationQosPolicy_save(&self->representation, baseOf(self, base, &self->representation),
                                             context);
        DDS_DataTagQosPolicy_save(&self->data_tags, baseOf(self, base, &self->data_tags), context);
        DDS_DataWriterResourceLimitsQosPolicy_save(&self->writer_resource_limits,
                                                   baseOf(self, base, &self->writer_resource_limits), printPrivate,
                                                   context);
        DDS_DataWriterProtocolQosPolicy_save(&self->protocol, baseOf(self, base, &self->protocol), printPrivate,
                                             context);
        DDS_TransportSelectionQosPolicy_save(&self->transport_selection,
                                             baseOf(self, base, &self->transport_selection), context);
        DDS_TransportUnicastQosPolicy_save("unicast", &self->unicast, baseOf(self, base, &self->unicast), context);
        DDS_TransportEncapsulationQosPolicy_save(&self->encapsulation, baseOf(self, base, &self->encapsulation),
                                                 context);
        DDS_PublishModeQosPolicy_save("publish_mode", &self->publish_mode, baseOf(self, base, &self->publish_mode),
                                      DDS_BOOLEAN_FALSE, context);
        DDS_PropertyQosPolicy_save(&self->property, baseOf(self, base, &self->property), context);
        DDS_ServiceQosPolicy_save(&self->service, baseOf(self, base, &self->service), DDS_BOOLEAN_FALSE, context);
        DDS_BatchQosPolicy_save(&self->batch, baseOf(self, base, &self->batch), context);
        DDS_MultiChannelQosPolicy_save(&self->multi_channel, baseOf(self, base, &self->multi_channel), context);
        DDS_AvailabilityQosPolicy_save(&self->availability, baseOf(self, base, &self->availability), context);
        DDS_EntityNameQosPolicy_save("publication_name", &self->publication_name,
                                     baseOf(self, base, &self->publication_name), context);
        DDS_TopicQueryDispatchQosPolicy_save(&self->topic_query_dispatch,
                                             baseOf(self, base, &self->topic_query_dispatch), context);
        // The transfer mode takes no part in equality, so it is written only without a base.
        if (base == nullptr) {
            DDS_DataWriterTransferModeQosPolicy_save(&self->transfer_mode, nullptr, context);
        }
        DDS_TypeSupportQosPolicy_save(&self->type_support, baseOf(self, base, &self->type_support), context);
    }
};

}  // namespace

extern "C" {

const struct DDS_DataWriterQos DDS_DATAWRITER_QOS_DEFAULT = makeInitial();
const struct DDS_DataWriterQos DDS_DATAWRITER_QOS_USE_TOPIC_QOS = makeInitial();
const void *const DDS_DATAWRITER_QOS_PRINT_ALL = &DDS_DATAWRITER_QOS_DEFAULT;

DDS_ReturnCode_t DDS_DataWriterQos_initialize(struct DDS_DataWriterQos *self)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *self = DDS_DATAWRITER_QOS_DEFAULT;
    DDS_UserDataQosPolicy_initialize(&self->user_data);
    DDS_TransportSelectionQosPolicy_initialize(&self->transport_selection);
    DDS_TransportUnicastQosPolicy_initialize(&self->unicast);
    DDS_TransportEncapsulationQosPolicy_initialize(&self->encapsulation);
    DDS_PublishModeQosPolicy_initialize(&self->publish_mode);
    DDS_PropertyQosPolicy_initialize(&self->property);
    DDS_DataTags_initialize(&self->data_tags);
    DDS_MultiChannelQosPolicy_initialize(&self->multi_channel);
    DDS_AvailabilityQosPolicy_initialize(&self->availability);
    DDS_EntityNameQosPolicy_initialize(&self->publication_name);
    DDS_DataRepresentationQosPolicy_initialize(&self->representation);
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DataWriterQos_finalize(struct DDS_DataWriterQos *self)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_UserDataQosPolicy_finalize(&self->user_data);
    DDS_TransportSelectionQosPolicy_finalize(&self->transport_selection);
    DDS_TransportUnicastQosPolicy_finalize(&self->unicast);
    DDS_TransportEncapsulationQosPolicy_finalize(&self->encapsulation);
    DDS_PublishModeQosPolicy_finalize(&self->publish_mode);
    DDS_DataTags_finalize(&self->data_tags);
    DDS_PropertyQosPolicy_finalize(&self->property);
    DDS_AvailabilityQosPolicy_finalize(&self->availability);
    DDS_MultiChannelQosPolicy_finalize(&self->multi_channel);
    DDS_EntityNameQosPolicy_finalize(&self->publication_name);
    DDS_DataRepresentationQosPolicy_finalize(&self->representation);
    DDS_DurabilityQosPolicy_finalize(&self->durability);
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DataWriterQos_get_defaultI(struct DDS_DataWriterQos *self)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_DataWriterQos_finalize(self);
    DDS_DataWriterQos_initialize(self);
    DDS_MultiChannelQosPolicy_get_default(&self->multi_channel);
    DDS_PublishModeQosPolicy_get_default(&self->publish_mode);
    if (!DDS_DataRepresentationQosPolicy_get_writer_default(&self->representation)) {
        DDSLog_exception(kSubmodule, VOX_LOG_GET_FAILURE_s, "writer default data representation");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DataWriterQos_copy(struct DDS_DataWriterQos *out, const struct DDS_DataWriterQos *in)
{
    if (out == nullptr || in == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, out == nullptr ? "out" : "in");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (out == in) {
        return DDS_RETCODE_OK;
    }
    const auto failed = [](const char *member) {
        DDSLog_exceptionTemplateFor("DDS_DataWriterQos_copy", kSubmodule, VOX_LOG_FAILED_TO_COPY_TEMPLATE, "%s\n",
                                    member);
        return DDS_RETCODE_ERROR;
    };
    if (DDS_DurabilityQosPolicy_copy(&out->durability, &in->durability) == nullptr) {
        return failed("durability");
    }
    out->durability_service = in->durability_service;
    out->deadline = in->deadline;
    out->latency_budget = in->latency_budget;
    out->liveliness = in->liveliness;
    out->reliability = in->reliability;
    out->destination_order = in->destination_order;
    out->history = in->history;
    out->resource_limits = in->resource_limits;
    out->transport_priority = in->transport_priority;
    out->lifespan = in->lifespan;
    out->ownership = in->ownership;
    out->ownership_strength = in->ownership_strength;
    out->writer_data_lifecycle = in->writer_data_lifecycle;
    out->writer_resource_limits = in->writer_resource_limits;
    out->protocol = in->protocol;
    if (DDS_UserDataQosPolicy_copy(&out->user_data, &in->user_data) == nullptr) {
        return failed("user_data");
    }
    if (DDS_TransportSelectionQosPolicy_copy(&out->transport_selection, &in->transport_selection) == nullptr) {
        return failed("transport_selection");
    }
    if (DDS_TransportUnicastQosPolicy_copy(&out->unicast, &in->unicast) == nullptr) {
        return failed("unicast");
    }
    if (DDS_TransportEncapsulationQosPolicy_copy(&out->encapsulation, &in->encapsulation) == nullptr) {
        return failed("encapsulation");
    }
    if (DDS_PublishModeQosPolicy_copy(&out->publish_mode, &in->publish_mode) == nullptr) {
        return failed("Publish publish_mode");
    }
    if (DDS_PropertyQosPolicy_copy(&out->property, &in->property) == nullptr) {
        return failed("property");
    }
    if (DDS_DataTags_copy(&out->data_tags, &in->data_tags) == nullptr) {
        return failed("data_tags");
    }
    out->type_support = in->type_support;
    out->service = in->service;
    out->batch = in->batch;
    if (DDS_MultiChannelQosPolicy_copy(&out->multi_channel, &in->multi_channel) == nullptr) {
        return failed("multi_channel");
    }
    if (DDS_AvailabilityQosPolicy_copy(&out->availability, &in->availability) == nullptr) {
        return failed("availability");
    }
    if (DDS_EntityNameQosPolicy_copy(&out->publication_name, &in->publication_name) == nullptr) {
        return failed("publication_name");
    }
    if (DDS_TopicQueryDispatchQosPolicy_copy(&out->topic_query_dispatch, &in->topic_query_dispatch) == nullptr) {
        return failed("topic_query_dispatch");
    }
    if (DDS_DataRepresentationQosPolicy_copy(&out->representation, &in->representation) == nullptr) {
        return failed("representation");
    }
    out->transfer_mode = in->transfer_mode;
    return DDS_RETCODE_OK;
}

DDS_Boolean DDS_DataWriterQos_equals_w_params(const struct DDS_DataWriterQos *left,
                                              const struct DDS_DataWriterQos *right, DDS_Boolean report)
{
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    const char *unequal = nullptr;
    if (!DDS_AvailabilityQosPolicy_equals(&left->availability, &right->availability)) {
        unequal = "DDS_AvailabilityQosPolicy";
    } else if (!DDS_BatchQosPolicy_equals(&left->batch, &right->batch)) {
        unequal = "DDS_BatchQosPolicy";
    } else if (!DDS_DeadlineQosPolicy_equals(&left->deadline, &right->deadline)) {
        unequal = "DDS_DeadlineQosPolicy";
    } else if (!DDS_DestinationOrderQosPolicy_equals(&left->destination_order, &right->destination_order)) {
        unequal = "DestinationOrderQosPolicy";
    } else if (!DDS_DurabilityQosPolicy_equals(&left->durability, &right->durability)) {
        unequal = "DDS_DurabilityQosPolicy";
    } else if (!DDS_DurabilityServiceQosPolicy_equals(&left->durability_service, &right->durability_service)) {
        unequal = "DDS_DurabilityServiceQosPolicy";
    } else if (!DDS_TransportEncapsulationQosPolicy_equals(&left->encapsulation, &right->encapsulation)) {
        unequal = "DDS_TransportEncapsulationQosPolicy";
    } else if (!DDS_HistoryQosPolicy_equals(&left->history, &right->history)) {
        unequal = "DDS_HistoryQosPolicy";
    } else if (!DDS_LatencyBudgetQosPolicy_equalI(&left->latency_budget, &right->latency_budget)) {
        unequal = "DDS_LatencyBudgetQosPolicy";
    } else if (!DDS_LifespanQosPolicy_equals(&left->lifespan, &right->lifespan)) {
        unequal = "DDS_LifespanQosPolicy";
    } else if (!DDS_LivelinessQosPolicy_equals(&left->liveliness, &right->liveliness)) {
        unequal = "DDS_LivelinessQosPolicy";
    } else if (!DDS_MultiChannelQosPolicy_equals(&left->multi_channel, &right->multi_channel)) {
        unequal = "DDS_MultiChannelQosPolicy";
    } else if (!DDS_OwnershipQosPolicy_equals(&left->ownership, &right->ownership)) {
        unequal = "DDS_OwnershipQosPolicy";
    } else if (!DDS_OwnershipStrengthQosPolicy_equals(&left->ownership_strength, &right->ownership_strength)) {
        unequal = "DDS_OwnershipStrengthQosPolicy";
    } else if (!DDS_PropertyQosPolicy_equals(&left->property, &right->property, DDS_BOOLEAN_FALSE)) {
        unequal = "DDS_PropertyQosPolicy";
    } else if (!DDS_DataTagQosPolicy_equals(&left->data_tags, &right->data_tags)) {
        // Reported as an error of its own, whatever the report flag says.
        DDSLog_exception(kSubmodule, DDS_LOG_COMPARE_UNEQUAL_s, "data_tags");
        return DDS_BOOLEAN_FALSE;
    } else if (!DDS_DataWriterProtocolQosPolicy_equals(&left->protocol, &right->protocol)) {
        unequal = "DDS_DataWriterProtocolQosPolicy";
    } else if (!DDS_EntityNameQosPolicy_equals(&left->publication_name, &right->publication_name)) {
        unequal = "DDS_EntityNameQosPolicy";
    } else if (!DDS_PublishModeQosPolicy_equals(&left->publish_mode, &right->publish_mode)) {
        unequal = "DDS_PublishModeQosPolicy";
    } else if (!DDS_ReliabilityQosPolicy_equals(&left->reliability, &right->reliability)) {
        unequal = "DDS_ReliabilityQosPolicy";
    } else if (!DDS_ResourceLimitsQosPolicy_equals(&left->resource_limits, &right->resource_limits)) {
        unequal = "DDS_ResourceLimitsQosPolicy";
    } else if (!DDS_ServiceQosPolicy_equals(&left->service, &right->service)) {
        unequal = "DDS_ServiceQosPolicy";
    } else if (!DDS_TransportPriorityQosPolicy_equals(&left->transport_priority, &right->transport_priority)) {
        unequal = "DDS_TransportPriorityQosPolicy";
    } else if (!DDS_TransportSelectionQosPolicy_equals(&left->transport_selection, &right->transport_selection)) {
        unequal = "DDS_TransportSelectionQosPolicy";
    } else if (!DDS_TypeSupportQosPolicy_equals(&left->type_support, &right->type_support)) {
        unequal = "DDS_TypeSupportQosPolicy";
    } else if (!DDS_TransportUnicastQosPolicy_equals(&left->unicast, &right->unicast)) {
        unequal = "DDS_TransportUnicastQosPolicy";
    } else if (!DDS_UserDataQosPolicy_equals(&left->user_data, &right->user_data)) {
        unequal = "DDS_UserDataQosPolicy";
    } else if (!DDS_WriterDataLifecycleQosPolicy_equals(&left->writer_data_lifecycle,
                                                        &right->writer_data_lifecycle)) {
        unequal = "DDS_WriterDataLifecycleQosPolicy";
    } else if (!DDS_DataWriterResourceLimitsQosPolicy_equals(&left->writer_resource_limits,
                                                             &right->writer_resource_limits)) {
        unequal = "DDS_DataWriterResourceLimitsQosPolicy";
    } else if (!DDS_TopicQueryDispatchQosPolicy_equals(&left->topic_query_dispatch, &right->topic_query_dispatch)) {
        unequal = "DDS_TopicQueryDispatchQosPolicy";
    } else if (!DDS_DataRepresentationQosPolicy_equals(&left->representation, &right->representation)) {
        unequal = "DDS_DataRepresentationQosPolicy";
    }
    if (unequal == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    if (report) {
        redevadi::entity_qos::reportUnequal("DDS_DataWriterQos_equals_w_params", unequal);
    }
    return DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_DataWriterQos_equals(const struct DDS_DataWriterQos *left, const struct DDS_DataWriterQos *right)
{
    return DDS_DataWriterQos_equals_w_params(left, right, DDS_BOOLEAN_TRUE);
}

void DDS_DataWriterQos_copy_from_topic_qosI(struct DDS_DataWriterQos *self, const struct DDS_TopicQos *topic_qos)
{
    if (self == nullptr || topic_qos == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "topic_qos");
        return;
    }
    self->durability_service = topic_qos->durability_service;
    self->deadline = topic_qos->deadline;
    self->latency_budget = topic_qos->latency_budget;
    self->liveliness = topic_qos->liveliness;
    self->reliability = topic_qos->reliability;
    self->destination_order = topic_qos->destination_order;
    self->history = topic_qos->history;
    self->resource_limits = topic_qos->resource_limits;
    self->transport_priority = topic_qos->transport_priority;
    self->lifespan = topic_qos->lifespan;
    self->ownership = topic_qos->ownership;
    if (DDS_DataRepresentationQosPolicy_copy_from_topic_qos(&self->representation, &topic_qos->representation,
                                                            DDS_BOOLEAN_TRUE) == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_COPY_FAILURE_s, "representation");
    } else if (DDS_DataRepresentationIdSeq_get_length(&self->representation.value) > 1) {
        // A writer publishes in one representation: the topic's first choice.
        const DDS_DataRepresentationId_t first = *DDS_DataRepresentationIdSeq_get_reference(
                &self->representation.value, 0);
        DDS_DataRepresentationQosPolicy_setOneElement(&self->representation, first);
    }
    if (DDS_DurabilityQosPolicy_copy(&self->durability, &topic_qos->durability) == nullptr) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_COPY_TEMPLATE, "%s\n", "durability");
    }
}

DDS_Boolean DDS_DataWriterQos_is_supportedI(const struct DDS_DataWriterQos *self)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_Property_t *plugin = DDS_PropertyQosPolicyHelper_lookup_property(
            const_cast<DDS_PropertyQosPolicy *>(&self->property), kHistoryPluginProperty);
    if (plugin == nullptr || plugin->value == nullptr || std::strcmp(plugin->value, kDurableHistoryPlugin) != 0) {
        return DDS_BOOLEAN_TRUE;
    }
    if (self->batch.enable) {
        DDSLog_exception(kSubmodule, DDS_LOG_UNSUPPORTED_s, "durable writer history and batch");
        return DDS_BOOLEAN_FALSE;
    }
    if (DDS_ChannelSettingsSeq_get_length(const_cast<DDS_ChannelSettingsSeq *>(&self->multi_channel.channels)) > 0) {
        DDSLog_exception(kSubmodule, DDS_LOG_UNSUPPORTED_s, "durable writer history and multi-channel");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

const void *DDS_DataWriterQos_get_print_all_sentinelI(void)
{
    return DDS_DATAWRITER_QOS_PRINT_ALL;
}

void DDS_DataWriterQos_save(const struct DDS_DataWriterQos *self, const struct DDS_DataWriterQos *base,
                            const char *name, struct VOXXMLSaveContext *context,
                            const struct DDS_QosPrintFormat *format)
{
    redevadi::entity_qos::save<DataWriterQosText>(self, base, name, context, format);
}

DDS_ReturnCode_t DDS_DataWriterQos_to_string_w_params(const struct DDS_DataWriterQos *self, char *buffer,
                                                      DDS_UnsignedLong *size, const struct DDS_DataWriterQos *base,
                                                      const struct DDS_QosPrintFormat *format)
{
    return redevadi::entity_qos::toStringWithParams<DataWriterQosText>(__func__, self, buffer, size, base, format);
}

DDS_ReturnCode_t DDS_DataWriterQos_to_string(const struct DDS_DataWriterQos *self, char *buffer,
                                             DDS_UnsignedLong *size)
{
    return redevadi::entity_qos::toString<DataWriterQosText>(__func__, self, buffer, size);
}

DDS_ReturnCode_t DDS_DataWriterQos_print(const struct DDS_DataWriterQos *self)
{
    return redevadi::entity_qos::print<DataWriterQosText>(__func__, self);
}

DDS_ReturnCode_t DDS_DataWriterQos_log(const struct DDS_DataWriterQos *self)
{
    return redevadi::entity_qos::log<DataWriterQosText>(__func__, self);
}

}  // extern "C"
