/* The entity layer's side of the monitoring hook: each entity registers itself when it is enabled
 * (a participant, publisher or subscriber enabled with its contained entities registers them all),
 * and every deletion pauses the entity's resource before the entity goes and deletes it after.
 * While monitoring is off each of these is one test of the globals. */
#include "monitoring/vox_monitoring_impl.h"

#include <string>

#include "common/vox_monitoring_log.h"
#include "domain/dds_c_domain_participant_record.h"
#include "domain/dds_c_entity_impl.h"
#include "publication/dds_c_data_writer_impl.h"
#include "publication/dds_c_publisher_impl.h"
#include "redevadi/publication/dds_c_data_writer.h"
#include "redevadi/publication/dds_c_publisher.h"
#include "redevadi/subscription/dds_c_datareader.h"
#include "redevadi/subscription/dds_c_datareader_qos.h"
#include "redevadi/subscription/dds_c_subscriber.h"
#include "redevadi/subscription/dds_c_subscriber_qos.h"
#include "redevadi/topic/dds_c_topic.h"
#include "subscription/dds_c_subscription_impl.h"
#include "topic/dds_c_topic_impl.h"

namespace {

/* A refused resource, logged under the enabling operation; the name follows `label` (a topic's
 * line spells it " ,Topic: "), nothing when there is no name. */
void logAssertFailure(const char *function, const char *kind, DDS_Entity *entity, const char *name,
                      const char *label = ", NAME: ")
{
    // The 16 octets of the GUID are printed in order as four hexadecimal words, with a colon
    // instead of a comma before the last: octets 0 to 3, 4 to 7 and 8 to 11, then 12 to 15.
    DDS_GUID_t guid;
    DDS_Entity_get_guid(entity, &guid);
    const DDS_Octet *g = guid.value;
    // With a null name both trailing %s arguments are empty strings, so the closing parenthesis
    // follows the GUID directly; with the name "abc" and the default label the line ends in ",
    // NAME: abc)".
    DDSLog_exceptionTemplateFor(function, DDS_SUBMODULE_MASK_MONITORING, VOX_LOG_FAILED_TO_ASSERT_TEMPLATE,
                                "Monitoring %s resource (GUID: 0x%02X%02X%02X%02X,0x%02X%02X%02X%02X,"
                                "0x%02X%02X%02X%02X:0x%02X%02X%02X%02X%s%s)\n",
                                kind, g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7], g[8], g[9], g[10], g[11],
                                g[12], g[13], g[14], g[15], name != nullptr ? label : "",
                                name != nullptr ? name : "");
}

/* Reads a QoS record for the registration, releasing it at scope end. */
template <typename Qos>
struct ScopedQos {
    // Strings read from this record, such as the entity name handed to the assertion, are used
    // only while the holder is in scope.
    Qos qos;
    DDS_ReturnCode_t (*finalize)(Qos *);
    ScopedQos(DDS_ReturnCode_t (*initialize)(Qos *), DDS_ReturnCode_t (*fin)(Qos *)) : finalize(fin)
    {
        // The storage would otherwise hold indeterminate bytes, so it is zeroed before initialize
        // sees it.
        std::memset(static_cast<void *>(&qos), 0, sizeof(qos));
        initialize(&qos);
    }
    // A copy would share whatever the record points to, and both destructors would then finalize
    // it.
    ScopedQos(const ScopedQos &) = delete;
    ScopedQos &operator=(const ScopedQos &) = delete;
    // Runs on every way out of the enclosing function, so the early returns after a failed get_qos
    // need no release of their own.
    ~ScopedQos() { finalize(&qos); }
};


// The caller decides through `contained` whether the contained entities come along, whereas the
// publisher and subscriber versions read that from their QoS. Nothing is returned: a failed
// registration is only logged, and the caller is not told of it.
void registerParticipant(DDS_DomainParticipant *participant, bool contained, const char *name,
                         const char *function)
{
    if (!VOX_Monitoring_is_enabledI()) {
        return;
    }
    // The collecting call covers the participant itself as well as its contents, so this branch
    // must return; going on would assert the participant a second time. `name` is not used here.
    if (contained) {
        if (!VOX_Monitoring_collectParticipantEntities(participant, DDS_BOOLEAN_FALSE)) {
            DDSLog_exceptionTemplateFor(function, DDS_SUBMODULE_MASK_MONITORING, VOX_LOG_FAILED_TO_ADD_TEMPLATE, "%s",
                                        "Monitoring DomainParticipant resource and all its contained entities");
        }
        return;
    }
    // There is no return function because the participant's metric groups are plain values that
    // need no release after use.
    const VOX_MonitoringResourceForwarder forwarder = {&VOX_Monitoring_getDomainParticipantMetricGroup, nullptr};
    DDS_Entity *entity = DDS_DomainParticipant_as_entity(participant);
    // The nil parent puts the participant at the root; topics, publishers and subscribers then
    // name the participant's own handle as their parent.
    if (!DDS_Entity_assertMonitoringDdsResource(entity, VOX_MONITORING_RESOURCE_CLASS_DOMAIN_PARTICIPANT, name,
                                                &VOX_MONITORING_RESOURCE_HANDLE_NIL, &forwarder)) {
        logAssertFailure(function, "DP", entity, name);
    }
}

// Topics contain nothing, so there is no collecting branch as for publishers: one assertion under
// the participant is the whole registration.
void registerTopic(DDS_Topic *topic, const char *function)
{
    if (!VOX_Monitoring_is_enabledI()) {
        return;
    }
    DDS_Entity *entity = DDS_Topic_as_entity(topic);
    // An entity that may not be monitored is passed over without a log line, since this is not a
    // failure.
    if (!DDS_Entity_canBeMonitored(entity)) {
        return;
    }
    // The parent handle is read at this moment, so the participant has to be registered before its
    // topics if they are to hang below it.
    const VOX_MonitoringResourceHandle parent =
            DDS_Entity_get_monitoring_resource_handle(DDS_DomainParticipant_as_entity(topic->_description._participant));
    // Topics need the return function because one of their groups is a status record that is
    // finalized after use; the GUID and name groups need nothing.
    const VOX_MonitoringResourceForwarder forwarder = {&VOX_Monitoring_getTopicMetricGroup,
                                                       &VOX_Monitoring_returnTopicMetricGroup};
    const char *name = DDS_TopicDescription_get_name(DDS_Topic_as_topicdescription(topic));
    if (!DDS_Entity_assertMonitoringDdsResource(entity, VOX_MONITORING_RESOURCE_CLASS_TOPIC, name, &parent,
                                                &forwarder)) {
        logAssertFailure(function, "Topic", entity, name, " ,Topic: ");
    }
}

void registerPublisher(DDS_Publisher *publisher, const char *function)
{
    if (!VOX_Monitoring_is_enabledI()) {
        return;
    }
    DDS_Entity *entity = DDS_Publisher_as_entity(publisher);
    // The QoS is needed for two things: the autoenable setting that chooses the branch below, and
    // the publisher's name.
    ScopedQos<DDS_PublisherQos> qos(&DDS_PublisherQos_initialize, &DDS_PublisherQos_finalize);
    if (DDS_Publisher_get_qos(publisher, &qos.qos) != DDS_RETCODE_OK) {
        DDSLog_exceptionTemplateFor(function, DDS_SUBMODULE_MASK_MONITORING, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s",
                                    "Publisher QoS");
        return;
    }
    const VOX_MonitoringResourceHandle parent =
            DDS_Entity_get_monitoring_resource_handle(DDS_DomainParticipant_as_entity(entity->_participant));
    // With autoenable on, the publisher and its contained writers are collected in one go. With it
    // off only the publisher is asserted here, and each writer comes in through registerWriter
    // when it is enabled itself.
    if (qos.qos.entity_factory.autoenable_created_entities) {
        if (!VOX_Monitoring_collectPublisherEntities(&parent, publisher, DDS_BOOLEAN_FALSE)) {
            DDSLog_exceptionTemplateFor(function, DDS_SUBMODULE_MASK_MONITORING, VOX_LOG_FAILED_TO_ADD_TEMPLATE, "%s",
                                        "Monitoring Publisher resource and all its contained entities");
        }
        return;
    }
    const VOX_MonitoringResourceForwarder forwarder = {&VOX_Monitoring_getPublisherMetricGroup, nullptr};
    // The name points into the scoped QoS, which is still alive both for this call and for the
    // failure log after it.
    if (!DDS_Entity_assertMonitoringDdsResource(entity, VOX_MONITORING_RESOURCE_CLASS_PUBLISHER,
                                                qos.qos.publisher_name.name, &parent, &forwarder)) {
        logAssertFailure(function, "Pu", entity, qos.qos.publisher_name.name);
    }
}

// Follows the same steps as registerPublisher, with the subscriber's QoS, name and metric getter;
// a change to the order or the branches of one usually belongs in the other too.
void registerSubscriber(DDS_Subscriber *subscriber, const char *function)
{
    if (!VOX_Monitoring_is_enabledI()) {
        return;
    }
    DDS_Entity *entity = DDS_Subscriber_as_entity(subscriber);
    ScopedQos<DDS_SubscriberQos> qos(&DDS_SubscriberQos_initialize, &DDS_SubscriberQos_finalize);
    if (DDS_Subscriber_get_qos(subscriber, &qos.qos) != DDS_RETCODE_OK) {
        DDSLog_exceptionTemplateFor(function, DDS_SUBMODULE_MASK_MONITORING, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s",
                                    "Subscriber QoS");
        return;
    }
    const VOX_MonitoringResourceHandle parent =
            DDS_Entity_get_monitoring_resource_handle(DDS_DomainParticipant_as_entity(entity->_participant));
    // This branch returns after the collection whether or not it worked, so a failed collection is
    // not followed by an attempt to register the subscriber alone.
    if (qos.qos.entity_factory.autoenable_created_entities) {
        if (!VOX_Monitoring_collectSubscriberEntities(&parent, subscriber, DDS_BOOLEAN_FALSE)) {
            DDSLog_exceptionTemplateFor(function, DDS_SUBMODULE_MASK_MONITORING, VOX_LOG_FAILED_TO_ADD_TEMPLATE, "%s",
                                        "Monitoring Subscriber resource and all its contained entities");
        }
        return;
    }
    // A subscriber hands out only its GUID, so no return function is given.
    const VOX_MonitoringResourceForwarder forwarder = {&VOX_Monitoring_getSubscriberMetricGroup, nullptr};
    if (!DDS_Entity_assertMonitoringDdsResource(entity, VOX_MONITORING_RESOURCE_CLASS_SUBSCRIBER,
                                                qos.qos.subscriber_name.name, &parent, &forwarder)) {
        logAssertFailure(function, "Su", entity, qos.qos.subscriber_name.name);
    }
}

void registerWriter(DDS_DataWriter *writer, const char *function)
{
    if (!VOX_Monitoring_is_enabledI()) {
        return;
    }
    DDS_Entity *entity = DDS_DataWriter_as_entity(writer);
    // Tested before the QoS is read, so an entity that is not monitored costs no QoS copy.
    if (!DDS_Entity_canBeMonitored(entity)) {
        return;
    }
    ScopedQos<DDS_DataWriterQos> qos(&DDS_DataWriterQos_initialize, &DDS_DataWriterQos_finalize);
    // Without the QoS there is no name to register under, so the writer is left without a resource
    // and the failure is logged.
    if (DDS_DataWriter_get_qos(writer, &qos.qos) != DDS_RETCODE_OK) {
        DDSLog_exceptionTemplateFor(function, DDS_SUBMODULE_MASK_MONITORING, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s",
                                    "DataWriterQos\n");
        return;
    }
    // A writer hangs below its publisher, not directly below the participant, so the publisher's
    // handle must already have been set.
    const VOX_MonitoringResourceHandle parent =
            DDS_Entity_get_monitoring_resource_handle(DDS_Publisher_as_entity(writer->publisher));
    const VOX_MonitoringResourceForwarder forwarder = {&VOX_Monitoring_getDataWriterMetricGroup,
                                                       &VOX_Monitoring_returnDataWriterMetricGroup};
    if (!DDS_Entity_assertMonitoringDdsResource(entity, VOX_MONITORING_RESOURCE_CLASS_DATA_WRITER,
                                                qos.qos.publication_name.name, &parent, &forwarder)) {
        logAssertFailure(function, "DW", entity, qos.qos.publication_name.name);
    }
}

void registerReader(DDS_DataReader *reader, const char *function)
{
    if (!VOX_Monitoring_is_enabledI()) {
        return;
    }
    DDS_Entity *entity = DDS_DataReader_as_entity(reader);
    if (!DDS_Entity_canBeMonitored(entity)) {
        return;
    }
    ScopedQos<DDS_DataReaderQos> qos(&DDS_DataReaderQos_initialize, &DDS_DataReaderQos_finalize);
    if (DDS_DataReader_get_qos(reader, &qos.qos) != DDS_RETCODE_OK) {
        DDSLog_exceptionTemplateFor(function, DDS_SUBMODULE_MASK_MONITORING, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s",
                                    "DataReaderQos\n");
        return;
    }
    // The subscriber's handle plays the part the publisher's has for a writer; the rest of the
    // registration runs in the same order.
    const VOX_MonitoringResourceHandle parent =
            DDS_Entity_get_monitoring_resource_handle(DDS_Subscriber_as_entity(reader->subscriber));
    const VOX_MonitoringResourceForwarder forwarder = {&VOX_Monitoring_getDataReaderMetricGroup,
                                                       &VOX_Monitoring_returnDataReaderMetricGroup};
    if (!DDS_Entity_assertMonitoringDdsResource(entity, VOX_MONITORING_RESOURCE_CLASS_DATA_READER,
                                                qos.qos.subscription_name.name, &parent, &forwarder)) {
        logAssertFailure(function, "DR", entity, qos.qos.subscription_name.name);
    }
}

// First half of a deletion. The handle is copied out because the entity may be gone when
// deleteChildren needs it; the caller keeps the copy between the two calls.
bool pauseChildren(DDS_Entity *entity, VOX_MonitoringResourceHandle *copy)
{
    *copy = DDS_Entity_get_monitoring_resource_handle(entity);
    // An entity that holds no valid resource has nothing to pause, which counts as success.
    if (!VOX_MonitoringResourceHandle_is_valid(copy)) {
        return true;
    }
    return VOX_Monitoring_pause_resource_children_metrics(copy) != DDS_BOOLEAN_FALSE;
}

void deleteChildren(const VOX_MonitoringResourceHandle *copy)
{
    // pauseChildren also reports success for an invalid handle, so the copy is tested again before
    // anything is deleted.
    if (VOX_MonitoringResourceHandle_is_valid(copy)) {
        VOX_Monitoring_delete_resource_children(copy, DDS_BOOLEAN_FALSE);
    }
}

/* The entity layer reaches these through the operations installed here. */
const DDS_EntityMonitoringHooks kMonitoringHooks = {
        registerParticipant,
        registerTopic,
        registerPublisher,
        registerSubscriber,
        registerWriter,
        registerReader,
        pauseChildren,
        deleteChildren,
        DDS_Entity_get_monitoring_resource_handle,
        VOX_MonitoringResourceHandle_is_valid,
        VOX_Monitoring_pause_resource_metrics,
        VOX_Monitoring_resume_resource_metrics,
        VOX_Monitoring_delete_resource,
        VOX_Monitoring_configureFromQosPolicy,
        VOX_Monitoring_disableI,
        VOX_Monitoring_dispatch_command,
};

/* Installed when the library loads, before any entity can be made. */
[[maybe_unused]] const bool g_monitoringHooksInstalled = [] {
    // The table has static storage, so the pointer given to the entity layer does not dangle once
    // this lambda returns. The returned value only serves to initialize a namespace-scope
    // variable, which is what makes the call run at load time.
    DDS_Entity_set_monitoring_hooksI(&kMonitoringHooks);
    return true;
}();

}  // namespace
