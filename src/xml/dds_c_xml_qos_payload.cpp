// The payload of the entity QoS elements: its policies' defaults, copy, comparison and release,
// done by each policy's own operations, and the table of policy elements.
#include <cstring>
#include <type_traits>

#include "common/dds_log.h"
#include "xml/dds_c_xml_qos_object.h"
#include "xml/dds_c_xml_qos_policies.hpp"
#include "zizo/zizo_string.h"

namespace {

using Payload = DDS_XMLQosPayload;

// ---- Per-policy operations (overloads by record type) ---------------------------------------------

// Records without owned memory: default by their own operation, copied by assignment.
template <typename T>
void finalizePolicy(T *)
{
}
// Serves every record type that has no exact overload from OWNED_POLICY below. A new record that
// owns memory still compiles without such an overload, but it falls back to this template: two
// payloads then share one buffer, and finalizePolicy does nothing for it. Assignment cannot report
// failure, so the result is a constant true.
template <typename T>
bool copyPolicy(T *dst, const T *src)
{
    *dst = *src;
    return true;
}

// Generates the pair of overloads for a record that owns memory. A non-template function wins over
// a template when both match exactly, so listing a type here is enough to divert finalizePolicy
// and copyPolicy from the generic versions. The copy operation returns a pointer, and null is read
// as failure; that is the way copyPolicy can yield false.
#define OWNED_POLICY(T)                                                                                    \
    void finalizePolicy(T *self) { T##_finalize(self); }                                                   \
    bool copyPolicy(T *dst, const T *src) { return T##_copy(dst, src) != nullptr; }
// Each type may stand here once, since a second entry would define the same overloads again. The
// list goes by record type, not by payload member, so members sharing a type share the entry. It
// has to stay ahead of eachPolicy's callers, whose lambdas choose among these overloads.
OWNED_POLICY(DDS_DurabilityQosPolicy)
OWNED_POLICY(DDS_PublishModeQosPolicy)
OWNED_POLICY(DDS_AvailabilityQosPolicy)
OWNED_POLICY(DDS_TransportSelectionQosPolicy)
OWNED_POLICY(DDS_EntityNameQosPolicy)
OWNED_POLICY(DDS_AsynchronousPublisherQosPolicy)
OWNED_POLICY(DDS_PartitionQosPolicy)
OWNED_POLICY(DDS_DomainParticipantResourceLimitsQosPolicy)
OWNED_POLICY(DDS_DiscoveryQosPolicy)
OWNED_POLICY(DDS_EventQosPolicy)
OWNED_POLICY(DDS_ReceiverPoolQosPolicy)
OWNED_POLICY(DDS_DatabaseQosPolicy)
OWNED_POLICY(DDS_LoggingQosPolicy)
OWNED_POLICY(DDS_UserDataQosPolicy)
OWNED_POLICY(DDS_TopicDataQosPolicy)
OWNED_POLICY(DDS_GroupDataQosPolicy)
OWNED_POLICY(DDS_PropertyQosPolicy)
OWNED_POLICY(DDS_DataTags)
OWNED_POLICY(DDS_TransportUnicastQosPolicy)
OWNED_POLICY(DDS_TransportMulticastQosPolicy)
OWNED_POLICY(DDS_MultiChannelQosPolicy)
OWNED_POLICY(DDS_TransportEncapsulationQosPolicy)
OWNED_POLICY(DDS_DataRepresentationQosPolicy)
OWNED_POLICY(DDS_TransportMulticastMappingQosPolicy)
OWNED_POLICY(DDS_DiscoveryConfigQosPolicy)
OWNED_POLICY(DDS_MonitoringQosPolicy)
#undef OWNED_POLICY

#define EQUALS(T)                                                                                          \
    bool equalsPolicy(const T *left, const T *right) { return T##_equals(left, right) != 0; }
EQUALS(DDS_DurabilityQosPolicy)
EQUALS(DDS_DeadlineQosPolicy)
EQUALS(DDS_ReliabilityQosPolicy)
EQUALS(DDS_HistoryQosPolicy)
EQUALS(DDS_DurabilityServiceQosPolicy)
EQUALS(DDS_LivelinessQosPolicy)
EQUALS(DDS_DestinationOrderQosPolicy)
EQUALS(DDS_ResourceLimitsQosPolicy)
EQUALS(DDS_TransportPriorityQosPolicy)
EQUALS(DDS_LifespanQosPolicy)
EQUALS(DDS_OwnershipQosPolicy)
EQUALS(DDS_TypeConsistencyEnforcementQosPolicy)
EQUALS(DDS_OwnershipStrengthQosPolicy)
EQUALS(DDS_WriterDataLifecycleQosPolicy)
EQUALS(DDS_DataWriterResourceLimitsQosPolicy)
EQUALS(DDS_DataWriterTransferModeQosPolicy)
EQUALS(DDS_PublishModeQosPolicy)
EQUALS(DDS_TopicQueryDispatchQosPolicy)
EQUALS(DDS_BatchQosPolicy)
EQUALS(DDS_DataWriterProtocolQosPolicy)
EQUALS(DDS_AvailabilityQosPolicy)
EQUALS(DDS_TransportSelectionQosPolicy)
EQUALS(DDS_ServiceQosPolicy)
EQUALS(DDS_TimeBasedFilterQosPolicy)
EQUALS(DDS_ReaderDataLifecycleQosPolicy)
EQUALS(DDS_DataReaderResourceLimitsQosPolicy)
EQUALS(DDS_DataReaderProtocolQosPolicy)
EQUALS(DDS_EntityNameQosPolicy)
EQUALS(DDS_PresentationQosPolicy)
EQUALS(DDS_EntityFactoryQosPolicy)
EQUALS(DDS_AsynchronousPublisherQosPolicy)
EQUALS(DDS_ExclusiveAreaQosPolicy)
EQUALS(DDS_PublisherProtocolQosPolicy)
EQUALS(DDS_SubscriberProtocolQosPolicy)
EQUALS(DDS_TopicProtocolQosPolicy)
EQUALS(DDS_PartitionQosPolicy)
EQUALS(DDS_DomainParticipantResourceLimitsQosPolicy)
EQUALS(DDS_DomainParticipantProtocolQosPolicy)
EQUALS(DDS_WireProtocolQosPolicy)
EQUALS(DDS_TransportBuiltinQosPolicy)
EQUALS(DDS_DiscoveryQosPolicy)
EQUALS(DDS_EventQosPolicy)
EQUALS(DDS_ReceiverPoolQosPolicy)
EQUALS(DDS_DatabaseQosPolicy)
EQUALS(DDS_TypeSupportQosPolicy)
EQUALS(DDS_LoggingQosPolicy)
EQUALS(DDS_UserDataQosPolicy)
EQUALS(DDS_TopicDataQosPolicy)
EQUALS(DDS_GroupDataQosPolicy)
EQUALS(DDS_TransportUnicastQosPolicy)
EQUALS(DDS_TransportMulticastQosPolicy)
EQUALS(DDS_MultiChannelQosPolicy)
EQUALS(DDS_TransportEncapsulationQosPolicy)
EQUALS(DDS_DataRepresentationQosPolicy)
EQUALS(DDS_TransportMulticastMappingQosPolicy)
EQUALS(DDS_DiscoveryConfigQosPolicy)
EQUALS(DDS_MonitoringQosPolicy)
#undef EQUALS
bool equalsPolicy(const DDS_PropertyQosPolicy *left, const DDS_PropertyQosPolicy *right)
{
    // Written by hand because this comparison takes a third argument, which the two-argument
    // EQUALS macro cannot pass.
    return DDS_PropertyQosPolicy_equals(left, right, DDS_BOOLEAN_FALSE) != 0;
}
// Also outside the macro: the record type is DDS_DataTags, but its comparison carries the
// DDS_DataTagQosPolicy prefix, so pasting _equals to the type name would not find it. Copy and
// release do follow the type name, which is why the type can still appear under OWNED_POLICY.
bool equalsPolicy(const DDS_DataTags *left, const DDS_DataTags *right)
{
    return DDS_DataTagQosPolicy_equals(left, right) != 0;
}
// Separate because the operation ends in _equalI instead of _equals. There is no generic
// equalsPolicy template, so a payload member whose type lacks an overload stops the build instead
// of being compared wrongly.
bool equalsPolicy(const DDS_LatencyBudgetQosPolicy *left, const DDS_LatencyBudgetQosPolicy *right)
{
    return DDS_LatencyBudgetQosPolicy_equalI(left, right) != 0;
}

// Defaults of the records.
void defaults(Payload *p)
{
    // Records that own memory are initialized before get_default fills them, and the two calls
    // must keep that order. Records made of plain values go straight to get_default. The caller
    // has already zeroed the whole payload, so fields that no line here sets hold zero.
    DDS_DurabilityQosPolicy_initialize(&p->durability);
    DDS_DurabilityQosPolicy_get_default(&p->durability);
    // An infinite period means that no deadline is enforced. The field is set directly, as are
    // latency budget, transport priority, lifespan and a few others below, instead of through a
    // get_default call.
    p->deadline.period = DDS_DURATION_INFINITE;
    DDS_ReliabilityQosPolicy_get_default(&p->reliability);
    DDS_HistoryQosPolicy_get_default(&p->history);
    DDS_DurabilityServiceQosPolicy_get_default(&p->durability_service);
    p->latency_budget.duration = DDS_DURATION_ZERO;
    DDS_LivelinessQosPolicy_get_default(&p->liveliness);
    DDS_DestinationOrderQosPolicy_get_default(&p->destination_order);
    DDS_ResourceLimitsQosPolicy_get_default(&p->resource_limits);
    p->transport_priority.value = 0;
    p->lifespan.duration = DDS_DURATION_INFINITE;
    DDS_OwnershipQosPolicy_get_default(&p->ownership);
    DDS_TypeConsistencyEnforcementQosPolicy_get_default(&p->type_consistency);
    DDS_OwnershipStrengthQosPolicy_get_default(&p->ownership_strength);
    // This is the general value. DDS_XMLQosPayload_initialize_for_kind turns it to false for a
    // DataWriter element, so changing it here affects the other kinds only.
    p->writer_data_lifecycle.autodispose_unregistered_instances = DDS_BOOLEAN_TRUE;
    // An infinite delay means that instances are never purged automatically, whether they were
    // unregistered or, on the next line, disposed.
    p->writer_data_lifecycle.autopurge_unregistered_instances_delay = DDS_DURATION_INFINITE;
    p->writer_data_lifecycle.autopurge_disposed_instances_delay = DDS_DURATION_INFINITE;
    DDS_DataWriterResourceLimitsQosPolicy_get_default(&p->writer_resource_limits);
    p->transfer_mode.shmem_ref_settings.enable_data_consistency_check = DDS_BOOLEAN_TRUE;
    DDS_PublishModeQosPolicy_initialize(&p->publish_mode);
    DDS_PublishModeQosPolicy_get_default(&p->publish_mode);
    DDS_TopicQueryDispatchQosPolicy_initialize(&p->topic_query_dispatch);
    DDS_TopicQueryDispatchQosPolicy_get_default(&p->topic_query_dispatch);
    DDS_BatchQosPolicy_get_default(&p->batch);
    DDS_DataWriterProtocolQosPolicy_get_default(&p->datawriter_protocol);
    DDS_AvailabilityQosPolicy_initialize(&p->availability);
    DDS_AvailabilityQosPolicy_get_default(&p->availability);
    // Initialization alone supplies the default here, with no get_default call after it. Partition
    // further down is treated the same way.
    DDS_TransportSelectionQosPolicy_initialize(&p->transport_selection);
    DDS_ServiceQosPolicy_get_default(&p->service);
    DDS_TimeBasedFilterQosPolicy_get_default(&p->time_based_filter);
    DDS_ReaderDataLifecycleQosPolicy_get_default(&p->reader_data_lifecycle);
    DDS_DataReaderResourceLimitsQosPolicy_get_default(&p->reader_resource_limits);
    DDS_DataReaderProtocolQosPolicy_get_default(&p->datareader_protocol);
    DDS_EntityNameQosPolicy_initialize(&p->entity_name);
    DDS_EntityNameQosPolicy_get_default(&p->entity_name);
    DDS_PresentationQosPolicy_get_default(&p->presentation);
    p->entity_factory.autoenable_created_entities = DDS_BOOLEAN_TRUE;
    DDS_AsynchronousPublisherQosPolicy_initialize(&p->asynchronous_publisher);
    DDS_AsynchronousPublisherQosPolicy_get_default(&p->asynchronous_publisher);
    DDS_ExclusiveAreaQosPolicy_get_default(&p->exclusive_area);
    DDS_PublisherProtocolQosPolicy_get_default(&p->publisher_protocol);
    DDS_SubscriberProtocolQosPolicy_get_default(&p->subscriber_protocol);
    DDS_TopicProtocolQosPolicy_get_default(&p->topic_protocol);
    DDS_PartitionQosPolicy_initialize(&p->partition);
    DDS_DomainParticipantResourceLimitsQosPolicy_initialize(&p->participant_resource_limits);
    DDS_DomainParticipantResourceLimitsQosPolicy_get_default(&p->participant_resource_limits);
    DDS_DomainParticipantProtocolQosPolicy_get_default(&p->participant_protocol);
    DDS_WireProtocolQosPolicy_get_default(&p->wire_protocol);
    // The built-in transports are a bit mask, so the default is one assignment of the library's
    // own constant.
    p->transport_builtin.mask = DDS_TRANSPORTBUILTIN_MASK_DEFAULT;
    DDS_DiscoveryQosPolicy_initialize(&p->discovery);
    DDS_DiscoveryQosPolicy_get_default(&p->discovery);
    DDS_EventQosPolicy_initialize(&p->event);
    DDS_EventQosPolicy_get_default(&p->event);
    DDS_ReceiverPoolQosPolicy_initialize(&p->receiver_pool);
    DDS_ReceiverPoolQosPolicy_get_default(&p->receiver_pool);
    DDS_DatabaseQosPolicy_initialize(&p->database);
    DDS_DatabaseQosPolicy_get_default(&p->database);
    DDS_TypeSupportQosPolicy_get_default(&p->type_support);
    // From logging to multicast_mapping the records are only initialized, and what initialize
    // leaves is their default in this function. Two of them, multi_channel and representation, are
    // given further defaults by kind in DDS_XMLQosPayload_initialize_for_kind.
    DDS_LoggingQosPolicy_initialize(&p->logging);
    DDS_UserDataQosPolicy_initialize(&p->user_data);
    DDS_TopicDataQosPolicy_initialize(&p->topic_data);
    DDS_GroupDataQosPolicy_initialize(&p->group_data);
    DDS_PropertyQosPolicy_initialize(&p->property);
    DDS_DataTags_initialize(&p->data_tags);
    DDS_TransportUnicastQosPolicy_initialize(&p->unicast);
    DDS_TransportMulticastQosPolicy_initialize(&p->multicast);
    DDS_MultiChannelQosPolicy_initialize(&p->multi_channel);
    DDS_TransportEncapsulationQosPolicy_initialize(&p->encapsulation);
    // Topics, writers and readers share this one member but have different defaults for it, so no
    // get_default can be chosen before the element's kind is known.
    DDS_DataRepresentationQosPolicy_initialize(&p->representation);
    DDS_TransportMulticastMappingQosPolicy_initialize(&p->multicast_mapping);
    DDS_DiscoveryConfigQosPolicy_initialize(&p->discovery_config);
    DDS_DiscoveryConfigQosPolicy_get_default(&p->discovery_config);
    DDS_MonitoringQosPolicy_initialize(&p->monitoring);
}

// ---- Save writers with the shape of the table -----------------------------------------------------

#define BASE(member) (base != nullptr ? &base->member : nullptr)
// Wraps a policy's save operation in the one signature that a table row can store, because the
// operations themselves differ in their arguments: some take a tag, some take extra flags. CALL is
// expanded inside the function body, so it may use self, base and context by name. BASE(member)
// yields null when there is no base payload, so a member address is never formed from a null
// pointer.
#define SAVE(NAME, member, CALL)                                                                          \
    void NAME(const Payload *self, const Payload *base, VOXXMLSaveContext *context)                      \
    {                                                                                                     \
        (void)base;                                                                                       \
        CALL;                                                                                             \
    }

// Most writers differ only in the member they pass. The five entity_name writers save the same
// member under different tags, as the two unicast writers do, and each of those tags must match
// the one in its table row or the saved element will not be found on reading.
// saveDataReaderProtocol also passes the reliability kind from self, so its call depends on two
// policies.
SAVE(saveDurability, durability, DDS_DurabilityQosPolicy_save(&self->durability, BASE(durability), context))
SAVE(saveDurabilityService, durability_service,
     DDS_DurabilityServiceQosPolicy_save(&self->durability_service, BASE(durability_service), context))
SAVE(saveDeadline, deadline, DDS_DeadlineQosPolicy_save(&self->deadline, BASE(deadline), context))
SAVE(saveLatencyBudget, latency_budget,
     DDS_LatencyBudgetQosPolicy_save("latency_budget", &self->latency_budget, BASE(latency_budget),
                                     DDS_BOOLEAN_FALSE, context))
SAVE(saveLiveliness, liveliness, DDS_LivelinessQosPolicy_save(&self->liveliness, BASE(liveliness), context))
SAVE(saveReliability, reliability,
     DDS_ReliabilityQosPolicy_save(&self->reliability, BASE(reliability), DDS_BOOLEAN_FALSE, context))
SAVE(saveDestinationOrder, destination_order,
     DDS_DestinationOrderQosPolicy_save(&self->destination_order, BASE(destination_order), context))
SAVE(saveHistory, history, DDS_HistoryQosPolicy_save(&self->history, BASE(history), context))
SAVE(saveResourceLimits, resource_limits,
     DDS_ResourceLimitsQosPolicy_save(&self->resource_limits, BASE(resource_limits), context))
SAVE(saveTransportPriority, transport_priority,
     DDS_TransportPriorityQosPolicy_save(&self->transport_priority, BASE(transport_priority), context))
SAVE(saveLifespan, lifespan, DDS_LifespanQosPolicy_save(&self->lifespan, BASE(lifespan), context))
SAVE(saveOwnership, ownership, DDS_OwnershipQosPolicy_save(&self->ownership, BASE(ownership), context))
SAVE(saveTypeConsistency, type_consistency,
     DDS_TypeConsistencyEnforcementQosPolicy_save(&self->type_consistency, BASE(type_consistency), context))
SAVE(saveOwnershipStrength, ownership_strength,
     DDS_OwnershipStrengthQosPolicy_save(&self->ownership_strength, BASE(ownership_strength), context))
SAVE(saveWriterDataLifecycle, writer_data_lifecycle,
     DDS_WriterDataLifecycleQosPolicy_save("writer_data_lifecycle", &self->writer_data_lifecycle,
                                           BASE(writer_data_lifecycle), context))
SAVE(saveWriterResourceLimits, writer_resource_limits,
     DDS_DataWriterResourceLimitsQosPolicy_save(&self->writer_resource_limits, BASE(writer_resource_limits),
                                                DDS_BOOLEAN_FALSE, context))
SAVE(saveTransferMode, transfer_mode,
     DDS_DataWriterTransferModeQosPolicy_save(&self->transfer_mode, BASE(transfer_mode), context))
SAVE(savePublishMode, publish_mode,
     DDS_PublishModeQosPolicy_save("publish_mode", &self->publish_mode, BASE(publish_mode), DDS_BOOLEAN_FALSE,
                                   context))
SAVE(saveTopicQueryDispatch, topic_query_dispatch,
     DDS_TopicQueryDispatchQosPolicy_save(&self->topic_query_dispatch, BASE(topic_query_dispatch), context))
SAVE(saveBatch, batch, DDS_BatchQosPolicy_save(&self->batch, BASE(batch), context))
SAVE(saveDataWriterProtocol, datawriter_protocol,
     DDS_DataWriterProtocolQosPolicy_save(&self->datawriter_protocol, BASE(datawriter_protocol), DDS_BOOLEAN_FALSE,
                                          context))
SAVE(saveAvailability, availability,
     DDS_AvailabilityQosPolicy_save(&self->availability, BASE(availability), context))
SAVE(saveTransportSelection, transport_selection,
     DDS_TransportSelectionQosPolicy_save(&self->transport_selection, BASE(transport_selection), context))
SAVE(saveService, service, DDS_ServiceQosPolicy_save(&self->service, BASE(service), DDS_BOOLEAN_FALSE, context))
SAVE(saveTimeBasedFilter, time_based_filter,
     DDS_TimeBasedFilterQosPolicy_save(&self->time_based_filter, BASE(time_based_filter), context))
SAVE(saveReaderDataLifecycle, reader_data_lifecycle,
     DDS_ReaderDataLifecycleQosPolicy_save(&self->reader_data_lifecycle, BASE(reader_data_lifecycle), context))
SAVE(saveReaderResourceLimits, reader_resource_limits,
     DDS_DataReaderResourceLimitsQosPolicy_save(&self->reader_resource_limits, BASE(reader_resource_limits),
                                                context))
SAVE(saveDataReaderProtocol, datareader_protocol,
     DDS_DataReaderProtocolQosPolicy_save(&self->datareader_protocol, BASE(datareader_protocol), DDS_BOOLEAN_FALSE,
                                          self->reliability.kind, context))
SAVE(saveParticipantName, entity_name,
     DDS_EntityNameQosPolicy_save("participant_name", &self->entity_name, BASE(entity_name), context))
SAVE(savePublisherName, entity_name,
     DDS_EntityNameQosPolicy_save("publisher_name", &self->entity_name, BASE(entity_name), context))
SAVE(saveSubscriberName, entity_name,
     DDS_EntityNameQosPolicy_save("subscriber_name", &self->entity_name, BASE(entity_name), context))
SAVE(savePublicationName, entity_name,
     DDS_EntityNameQosPolicy_save("publication_name", &self->entity_name, BASE(entity_name), context))
SAVE(saveSubscriptionName, entity_name,
     DDS_EntityNameQosPolicy_save("subscription_name", &self->entity_name, BASE(entity_name), context))
SAVE(savePresentation, presentation,
     DDS_PresentationQosPolicy_save(&self->presentation, BASE(presentation), context))
SAVE(saveEntityFactory, entity_factory,
     DDS_EntityFactoryQosPolicy_save(&self->entity_factory, BASE(entity_factory), context))
SAVE(saveAsynchronousPublisher, asynchronous_publisher,
     DDS_AsynchronousPublisherQosPolicy_save(&self->asynchronous_publisher, BASE(asynchronous_publisher),
                                             DDS_BOOLEAN_FALSE, context))
SAVE(saveExclusiveArea, exclusive_area,
     DDS_ExclusiveAreaQosPolicy_save(&self->exclusive_area, BASE(exclusive_area), DDS_BOOLEAN_FALSE,
                                     DDS_BOOLEAN_FALSE, context))
SAVE(savePublisherProtocol, publisher_protocol,
     DDS_PublisherProtocolQosPolicy_save(&self->publisher_protocol, BASE(publisher_protocol), DDS_BOOLEAN_TRUE,
                                         DDS_BOOLEAN_FALSE, context))
SAVE(saveSubscriberProtocol, subscriber_protocol,
     DDS_SubscriberProtocolQosPolicy_save(&self->subscriber_protocol, BASE(subscriber_protocol), DDS_BOOLEAN_TRUE,
                                          DDS_BOOLEAN_FALSE, context))
SAVE(saveTopicProtocol, topic_protocol,
     DDS_TopicProtocolQosPolicy_save(&self->topic_protocol, BASE(topic_protocol), DDS_BOOLEAN_TRUE,
                                     DDS_BOOLEAN_FALSE, context))
SAVE(savePartition, partition, DDS_PartitionQosPolicy_save(&self->partition, BASE(partition), context))
SAVE(saveParticipantResourceLimits, participant_resource_limits,
     DDS_DomainParticipantResourceLimitsQosPolicy_save(&self->participant_resource_limits,
                                                       BASE(participant_resource_limits), DDS_BOOLEAN_FALSE, context))
SAVE(saveParticipantProtocol, participant_protocol,
     DDS_DomainParticipantProtocolQosPolicy_save(&self->participant_protocol, BASE(participant_protocol),
                                                 DDS_BOOLEAN_TRUE, context))
SAVE(saveWireProtocol, wire_protocol,
     DDS_WireProtocolQosPolicy_save(&self->wire_protocol, BASE(wire_protocol), context))
SAVE(saveTransportBuiltin, transport_builtin,
     DDS_TransportBuiltinQosPolicy_save(&self->transport_builtin, BASE(transport_builtin), context))
SAVE(saveDiscovery, discovery, DDS_DiscoveryQosPolicy_save(&self->discovery, BASE(discovery), context))
SAVE(saveEvent, event, DDS_EventQosPolicy_save(&self->event, BASE(event), DDS_BOOLEAN_FALSE, context))
SAVE(saveReceiverPool, receiver_pool,
     DDS_ReceiverPoolQosPolicy_save(&self->receiver_pool, BASE(receiver_pool), DDS_BOOLEAN_FALSE, context))
SAVE(saveDatabase, database,
     DDS_DatabaseQosPolicy_save(&self->database, BASE(database), DDS_BOOLEAN_FALSE, context))
SAVE(saveTypeSupport, type_support,
     DDS_TypeSupportQosPolicy_save(&self->type_support, BASE(type_support), context))
SAVE(saveLogging, logging, DDS_LoggingQoSPolicy_save(&self->logging, BASE(logging), context))
SAVE(saveUserData, user_data, DDS_UserDataQosPolicy_save(&self->user_data, BASE(user_data), context))
SAVE(saveTopicData, topic_data, DDS_TopicDataQosPolicy_save(&self->topic_data, BASE(topic_data), context))
SAVE(saveGroupData, group_data, DDS_GroupDataQosPolicy_save(&self->group_data, BASE(group_data), context))
SAVE(saveProperty, property, DDS_PropertyQosPolicy_save(&self->property, BASE(property), context))
SAVE(saveDataTags, data_tags, DDS_DataTagQosPolicy_save(&self->data_tags, BASE(data_tags), context))
SAVE(saveUnicast, unicast, DDS_TransportUnicastQosPolicy_save("unicast", &self->unicast, BASE(unicast), context))
SAVE(saveDefaultUnicast, unicast,
     DDS_TransportUnicastQosPolicy_save("default_unicast", &self->unicast, BASE(unicast), context))
SAVE(saveMulticast, multicast,
     DDS_TransportMulticastQosPolicy_save("multicast", &self->multicast, BASE(multicast), context))
SAVE(saveMultiChannel, multi_channel,
     DDS_MultiChannelQosPolicy_save(&self->multi_channel, BASE(multi_channel), context))
SAVE(saveEncapsulation, encapsulation,
     DDS_TransportEncapsulationQosPolicy_save(&self->encapsulation, BASE(encapsulation), context))
SAVE(saveRepresentation, representation,
     DDS_DataRepresentationQosPolicy_save(&self->representation, BASE(representation), context))
SAVE(saveMulticastMapping, multicast_mapping,
     DDS_TransportMulticastMappingQosPolicy_save(&self->multicast_mapping, BASE(multicast_mapping), context))
SAVE(saveDiscoveryConfig, discovery_config,
     DDS_DiscoveryConfigQosPolicy_save(&self->discovery_config, BASE(discovery_config), DDS_BOOLEAN_FALSE, context))
SAVE(saveMonitoring, monitoring,
     DDS_MonitoringQosPolicy_save(&self->monitoring, BASE(monitoring), DDS_BOOLEAN_FALSE, context))
#undef SAVE
#undef BASE

using ddsxml::kindBit;
using ddsxml::PolicyRow;
// The short constants keep the table readable. Each stands for one entity kind and they are
// combined with a bitwise or: P | W | R on the user_data row admits it in participant, writer and
// reader elements. findPolicyRow tests a row's mask against the bit of the kind it is asked about.
constexpr unsigned P = kindBit(DDS_XML_PARTICIPANT_QOS);
constexpr unsigned T = kindBit(DDS_XML_TOPIC_QOS);
constexpr unsigned PUB = kindBit(DDS_XML_PUBLISHER_QOS);
constexpr unsigned SUB = kindBit(DDS_XML_SUBSCRIBER_QOS);
constexpr unsigned W = kindBit(DDS_XML_DATAWRITER_QOS);
constexpr unsigned R = kindBit(DDS_XML_DATAREADER_QOS);
// The factory kind appears on few rows: entity_factory shares it with three other kinds, while
// logging and monitoring are admitted for the factory alone.
constexpr unsigned F = kindBit(DDS_XML_PARTICIPANT_FACTORY_QOS);

// Builds a row from the payload member's name, so offset and size follow the struct when its
// layout changes. The handler argument is pasted into a function name: EntityFactory becomes
// DDS_XMLQos_onEndEntityFactoryElement. Rows with the same tag must have disjoint kinds, because
// findPolicyRow returns the first that fits; resource_limits uses id 14 for topic, writer and
// reader, and 1007 for participant. Rows may share an id, as the entity name rows do with 1023,
// when no kind is in two of them.
#define ROW(tag, id, kinds, member, handler, save)                                                        \
    PolicyRow{tag, id, kinds, offsetof(Payload, member), sizeof(Payload::member), DDS_XMLQos_onEnd##handler##Element, \
              save}

// The policy elements: tag, id of the duplicate check, kinds, payload member, handler, save writer.
const PolicyRow POLICY_ROWS[] = {
        ROW("entity_factory", 15, P | PUB | SUB | F, entity_factory, EntityFactory, saveEntityFactory),
        ROW("logging", 1037, F, logging, Logging, saveLogging),
        ROW("durability", 2, T | W | R, durability, Durability, saveDurability),
        ROW("durability_service", 22, T | W, durability_service, DurabilityService, saveDurabilityService),
        ROW("deadline", 4, T | W | R, deadline, Deadline, saveDeadline),
        ROW("availability", 1035, W | R, availability, Availability, saveAvailability),
        ROW("latency_budget", 5, T | W | R, latency_budget, LatencyBudget, saveLatencyBudget),
        ROW("liveliness", 8, T | W | R, liveliness, Liveliness, saveLiveliness),
        ROW("reliability", 11, T | W | R, reliability, Reliability, saveReliability),
        ROW("destination_order", 12, T | W | R, destination_order, DestinationOrder, saveDestinationOrder),
        ROW("history", 13, T | W | R, history, History, saveHistory),
        ROW("resource_limits", 14, T | W | R, resource_limits, ResourceLimits, saveResourceLimits),
        ROW("resource_limits", 1007, P, participant_resource_limits, ParticipantResourceLimits,
            saveParticipantResourceLimits),
        ROW("transport_priority", 20, T | W | R, transport_priority, TransportPriority, saveTransportPriority),
        ROW("lifespan", 21, T | W, lifespan, Lifespan, saveLifespan),
        ROW("ownership", 6, T | W | R, ownership, Ownership, saveOwnership),
        ROW("ownership_strength", 7, W, ownership_strength, OwnershipStrength, saveOwnershipStrength),
        ROW("writer_data_lifecycle", 16, W, writer_data_lifecycle, UserWriterDataLifecycle, saveWriterDataLifecycle),
        ROW("writer_resource_limits", 1004, W, writer_resource_limits, DataWriterResourceLimits,
            saveWriterResourceLimits),
        ROW("transfer_mode", 1039, W, transfer_mode, DataWriterTransferMode, saveTransferMode),
        ROW("protocol", 1034, P, participant_protocol, DomainParticipantProtocol, saveParticipantProtocol),
        ROW("protocol", 1033, T, topic_protocol, TopicProtocol, saveTopicProtocol),
        ROW("protocol", 1031, PUB, publisher_protocol, PublisherProtocol, savePublisherProtocol),
        ROW("protocol", 1032, SUB, subscriber_protocol, SubscriberProtocol, saveSubscriberProtocol),
        ROW("protocol", 1006, W, datawriter_protocol, DataWriterProtocol, saveDataWriterProtocol),
        ROW("protocol", 1005, R, datareader_protocol, DataReaderProtocol, saveDataReaderProtocol),
        ROW("transport_selection", 1015, W | R, transport_selection, TransportSelection, saveTransportSelection),
        ROW("type_support", 1019, P | W | R, type_support, TypeSupport, saveTypeSupport),
        ROW("publish_mode", 1021, W, publish_mode, PublishMode, savePublishMode),
        ROW("topic_query_dispatch", 1038, W, topic_query_dispatch, TopicQuery, saveTopicQueryDispatch),
        ROW("time_based_filter", 9, R, time_based_filter, TimeBasedFilter, saveTimeBasedFilter),
        ROW("reader_data_lifecycle", 17, R, reader_data_lifecycle, ReaderDataLifecycle, saveReaderDataLifecycle),
        ROW("reader_resource_limits", 1003, R, reader_resource_limits, DataReaderResourceLimits,
            saveReaderResourceLimits),
        ROW("wire_protocol", 1000, P, wire_protocol, WireProtocol, saveWireProtocol),
        ROW("transport_builtin", 1018, P, transport_builtin, TransportBuiltin, saveTransportBuiltin),
        ROW("discovery", 1001, P, discovery, Discovery, saveDiscovery),
        ROW("event", 1008, P, event, Event, saveEvent),
        ROW("receiver_pool", 1010, P, receiver_pool, ReceiverPool, saveReceiverPool),
        ROW("database", 1009, P, database, Database, saveDatabase),
        ROW("participant_name", 1023, P, entity_name, EntityName, saveParticipantName),
        ROW("publisher_name", 1023, PUB, entity_name, EntityName, savePublisherName),
        ROW("subscriber_name", 1023, SUB, entity_name, EntityName, saveSubscriberName),
        ROW("publication_name", 1023, W, entity_name, EntityName, savePublicationName),
        ROW("subscription_name", 1023, R, entity_name, EntityName, saveSubscriptionName),
        ROW("presentation", 3, PUB | SUB, presentation, Presentation, savePresentation),
        ROW("partition", 10, P | PUB | SUB, partition, Partition, savePartition),
        ROW("asynchronous_publisher", 1022, PUB, asynchronous_publisher, AsynchronousPublisher,
            saveAsynchronousPublisher),
        ROW("exclusive_area", 1012, PUB | SUB, exclusive_area, ExclusiveArea, saveExclusiveArea),
        ROW("batch", 1026, W, batch, Batch, saveBatch),
        ROW("type_consistency", 24, R, type_consistency, TypeConsistency, saveTypeConsistency),
        ROW("service", 1025, W | R, service, Service, saveService),
        ROW("user_data", 1, P | W | R, user_data, UserData, saveUserData),
        ROW("topic_data", 18, T, topic_data, TopicData, saveTopicData),
        ROW("group_data", 19, PUB | SUB, group_data, GroupData, saveGroupData),
        ROW("property", 1020, P | W | R, property, Property, saveProperty),
        ROW("data_tags", 25, W | R, data_tags, DataTag, saveDataTags),
        ROW("unicast", 1016, W | R, unicast, TransportUnicast, saveUnicast),
        ROW("default_unicast", 1016, P, unicast, TransportUnicast, saveDefaultUnicast),
        ROW("multicast", 1017, R, multicast, TransportMulticast, saveMulticast),
        ROW("multi_channel", 1028, W, multi_channel, LocatorFilter, saveMultiChannel),
        ROW("encapsulation", 1030, W | R, encapsulation, TransportEncapsulation, saveEncapsulation),
        ROW("representation", 23, T | W | R, representation, DataRepresentation, saveRepresentation),
        ROW("multicast_mapping", 1036, P, multicast_mapping, TransportMulticastMapping, saveMulticastMapping),
        ROW("discovery_config", 1011, P, discovery_config, DiscoveryConfig, saveDiscoveryConfig),
        ROW("monitoring", 1040, F, monitoring, Monitoring, saveMonitoring),
};
#undef ROW

// Applies op to every policy of two payloads, by record type.
template <typename Op>
bool eachPolicy(Payload *a, const Payload *b, Op op)
{
// The call to op stands before && ok, so it runs even after an earlier failure; with the operands
// swapped, the first failure would leave the remaining policies unreleased or uncopied. If
// deadline yields false and reliability then yields true, ok becomes true && false and stays
// false. The conditional has the type of a pointer to the const member even when b is null, which
// lets the callers' const auto * parameters be deduced; a bare nullptr would not.
#define EACH(member) ok = op(&a->member, b != nullptr ? &b->member : nullptr) && ok
    // Starts at true, so the result is the conjunction of all the calls: one failed copy or one
    // unequal pair makes it false for good.
    bool ok = true;
    // The list names the same members as defaults, in the same order. Copy, comparison and release
    // all run through it, so a new payload member has to be added here as well as there; left out,
    // it would be default-initialized but never copied, compared or released, and nothing would
    // fail to compile.
    EACH(durability);
    EACH(deadline);
    EACH(reliability);
    EACH(history);
    EACH(durability_service);
    EACH(latency_budget);
    EACH(liveliness);
    EACH(destination_order);
    EACH(resource_limits);
    EACH(transport_priority);
    EACH(lifespan);
    EACH(ownership);
    EACH(type_consistency);
    EACH(ownership_strength);
    EACH(writer_data_lifecycle);
    EACH(writer_resource_limits);
    EACH(transfer_mode);
    EACH(publish_mode);
    EACH(topic_query_dispatch);
    EACH(batch);
    EACH(datawriter_protocol);
    EACH(availability);
    EACH(transport_selection);
    EACH(service);
    EACH(time_based_filter);
    EACH(reader_data_lifecycle);
    EACH(reader_resource_limits);
    EACH(datareader_protocol);
    // One entry covers the member, although five table rows with different tags refer to it. The
    // walk goes by payload member, so releasing happens once and not once per row; unicast, with
    // its two rows, is the same.
    EACH(entity_name);
    EACH(presentation);
    EACH(entity_factory);
    EACH(asynchronous_publisher);
    EACH(exclusive_area);
    EACH(publisher_protocol);
    EACH(subscriber_protocol);
    EACH(topic_protocol);
    EACH(partition);
    EACH(participant_resource_limits);
    EACH(participant_protocol);
    EACH(wire_protocol);
    EACH(transport_builtin);
    EACH(discovery);
    EACH(event);
    EACH(receiver_pool);
    EACH(database);
    EACH(type_support);
    EACH(logging);
    EACH(user_data);
    EACH(topic_data);
    EACH(group_data);
    EACH(property);
    EACH(data_tags);
    EACH(unicast);
    EACH(multicast);
    EACH(multi_channel);
    EACH(encapsulation);
    EACH(representation);
    EACH(multicast_mapping);
    EACH(discovery_config);
    EACH(monitoring);
#undef EACH
    // Tells only whether every call succeeded, not which policy failed.
    return ok;
}

}  // namespace

namespace ddsxml {

// Hands out the static table itself, which lives as long as the program and must not be freed. The
// count comes from the array's size, so added rows are included without further change. It is
// written unconditionally, so count must not be null.
const PolicyRow *policyRows(std::size_t *count)
{
    *count = sizeof(POLICY_ROWS) / sizeof(POLICY_ROWS[0]);
    return POLICY_ROWS;
}

// Finds the row for a tag within one entity kind. The tag alone is not enough, since "protocol"
// has six rows, one each for six kinds. wrongKind separates the two reasons for a null result:
// "logging" in a topic gives null with wrongKind true, a tag that no row has gives null with
// wrongKind false.
const PolicyRow *findPolicyRow(const char *tag, DDS_XMLQosKind kind, bool *wrongKind)
{
    *wrongKind = false;
    // wrongKind carries meaning only when the result is null. For "protocol" in a writer element
    // the participant, topic, publisher and subscriber rows come first and set it to true, and
    // then the writer row is returned with the flag still set.
    for (const PolicyRow &row : POLICY_ROWS) {
        // A result of zero is a match. A mismatch moves on without touching wrongKind, so only
        // rows with the right tag can set it.
        if (ZIZOString_iCompare(tag, row.tag) != 0) {
            continue;
        }
        // A row with the right tag but another kind does not end the search, because a later row
        // may have the same tag for the wanted kind: a participant's "resource_limits" is passed
        // over at id 14 and found at id 1007.
        if ((row.kinds & kindBit(kind)) != 0) {
            return &row;
        }
        *wrongKind = true;
    }
    // Reached when no row has both the tag and the kind; the caller reads wrongKind to tell which
    // of the two was missing.
    return nullptr;
}

// Maps a byte offset inside the payload back to the policy whose record contains it, so the
// address of a nested field leads to its row as well as the address of the record itself.
const PolicyRow *policyRowAt(std::size_t offset)
{
    // Rows that share a member cover the same bytes, and the first in table order wins. Any offset
    // in entity_name gives the participant_name row and any in unicast gives the "unicast" row,
    // never default_unicast. The result therefore identifies the member, but its tag and kinds may
    // belong to another entity.
    for (const PolicyRow &row : POLICY_ROWS) {
        // The range is half open, so adjacent members do not both claim a boundary. A record of 16
        // bytes at offset 40 covers 40 to 55, and offset 56 already belongs to whatever follows.
        if (offset >= row.offset && offset < row.offset + row.size) {
            return &row;
        }
    }
    // An offset past the payload, or in padding between two records, belongs to no policy.
    return nullptr;
}

}  // namespace ddsxml

extern "C" {

// Meant for raw or already finalized storage. It overwrites the payload without releasing
// anything, so calling it on one that still owns memory would lose that memory.
void DDS_XMLQosPayload_initialize(struct DDS_XMLQosPayload *self)
{
    // Zeroing has to come before defaults, which sets some records field by field and would
    // otherwise leave their other fields with whatever the storage held. The cast to void * marks
    // the raw write over the struct as intended, which some compilers would warn about.
    std::memset(static_cast<void *>(self), 0, sizeof(*self));
    defaults(self);
}

// Applies the general defaults and then adjusts the few policies whose default depends on the
// entity kind. The order matters: the adjustments overwrite values that the general step has set,
// and the representation and multi_channel defaults need records that are already initialized.
void DDS_XMLQosPayload_initialize_for_kind(struct DDS_XMLQosPayload *self, DDS_XMLQosKind kind)
{
    DDS_XMLQosPayload_initialize(self);
    switch (kind) {
    case DDS_XML_TOPIC_QOS:
        DDS_DataRepresentationQosPolicy_get_topic_default(&self->representation);
        break;
    case DDS_XML_DATAWRITER_QOS:
        // Overrides the kind that DDS_ReliabilityQosPolicy_get_default chose, for writers only.
        // The other reliability fields keep the general default.
        self->reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        // The pair is seconds and nanoseconds: 0 s and 100,000,000 ns, which is 100 ms.
        self->destination_order.source_timestamp_tolerance = {0, 100000000};
        self->writer_data_lifecycle.autodispose_unregistered_instances = DDS_BOOLEAN_FALSE;
        // For the other kinds this record stays as initialize left it; the table admits
        // multi_channel in writer elements only.
        DDS_MultiChannelQosPolicy_get_default(&self->multi_channel);
        DDS_DataRepresentationQosPolicy_get_writer_default(&self->representation);
        break;
    case DDS_XML_DATAREADER_QOS:
        // Readers differ from the general defaults in this policy alone.
        DDS_DataRepresentationQosPolicy_get_reader_default(&self->representation);
        break;
    // Participant, publisher, subscriber and participant factory payloads keep the general
    // defaults unchanged.
    default:
        break;
    }
}

// Copies the thirteen policies that the table admits for both topics and writers. A topic's own
// topic_data and protocol are not carried over, and every other policy in dst keeps its value. The
// kind of dst is not known here, so durability_service and lifespan are copied even into a payload
// meant for a reader, where the table has no element for them.
DDS_Boolean DDS_XMLQosPayload_copy_topic_policies(struct DDS_XMLQosPayload *dst, const struct DDS_XMLQosPayload *src)
{
    // Tested before the identity check, so two null pointers give false and not true.
    if (dst == nullptr || src == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    // Copying a payload onto itself has nothing to do, and returning here keeps the copy
    // operations below from being given the same record as source and target.
    if (dst == src) {
        return DDS_BOOLEAN_TRUE;
    }
    // Plain assignment is enough for these eleven because none of their types is listed under
    // OWNED_POLICY. If one of them comes to own memory, it has to move to a copy call as in the
    // return statement.
    dst->durability_service = src->durability_service;
    dst->deadline = src->deadline;
    dst->latency_budget = src->latency_budget;
    dst->liveliness = src->liveliness;
    dst->reliability = src->reliability;
    dst->destination_order = src->destination_order;
    dst->history = src->history;
    dst->resource_limits = src->resource_limits;
    dst->transport_priority = src->transport_priority;
    dst->lifespan = src->lifespan;
    dst->ownership = src->ownership;
    // These two records own memory and go through their own copy, where null means failure. If
    // durability fails, representation is not attempted. The assignments above have already taken
    // effect by then, so false means a partly updated dst, not an untouched one.
    return DDS_DurabilityQosPolicy_copy(&dst->durability, &src->durability) != nullptr &&
                           DDS_DataRepresentationQosPolicy_copy(&dst->representation, &src->representation) != nullptr
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

// Releases what the records own; for types outside OWNED_POLICY the call is the empty template, so
// plain values stay as they were and this is not a reset. To use the payload again, initialize it
// first. self must not be null.
void DDS_XMLQosPayload_finalize(struct DDS_XMLQosPayload *self)
{
    // There is no second payload, so each call receives a null second pointer, which the lambda
    // leaves unnamed and unread.
    eachPolicy(self, nullptr, [](auto *policy, const auto *) {
        finalizePolicy(policy);
        // Release reports no failure; the constant only satisfies eachPolicy, which expects a bool
        // from every call.
        return true;
    });
}

// Copies every policy, whatever entity kind the payloads are for. Two different payloads must both
// exist, since plain records are read and written directly through the pointers.
DDS_Boolean DDS_XMLQosPayload_copy(struct DDS_XMLQosPayload *dst, const struct DDS_XMLQosPayload *src)
{
    if (dst == src) {
        return DDS_BOOLEAN_TRUE;
    }
    // The walk goes on after a failed policy, so on failure dst holds the new values of all the
    // policies that could be copied. It is neither the old payload nor a full copy of src, and
    // must still be finalized by its owner.
    const bool ok = eachPolicy(dst, src, [](auto *to, const auto *from) { return copyPolicy(to, from); });
    // Logged once after the walk, however many policies failed, and without naming them.
    if (!ok) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_COPY_FAILURE_s, "DDS_XMLQos");
    }
    return ok ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Compares record by record through equalsPolicy instead of comparing raw bytes, since records
// that own memory hold pointers that differ between equal payloads. All policies count, including
// those that the payload's entity kind has no element for. A difference does not end the walk
// early; the remaining policies are still compared, and the result stays false.
DDS_Boolean DDS_XMLQosPayload_equals(const struct DDS_XMLQosPayload *left, const struct DDS_XMLQosPayload *right)
{
    // eachPolicy walks a mutable first payload; nothing is written through it here.
    return eachPolicy(const_cast<DDS_XMLQosPayload *>(left), right,
                      [](const auto *a, const auto *b) { return equalsPolicy(a, b); })
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

}  // extern "C"
