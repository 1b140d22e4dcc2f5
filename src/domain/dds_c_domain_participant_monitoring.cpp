/* The participant's monitoring component: binds the participant to the monitoring library its
 * properties name (shared through the factory's registry), attaches the participant to the library's
 * class object, installs the listener whose hooks turn entity events into notify calls, and hands
 * the core's matching-pair events on. */
#include "redevadi/domain/dds_c_domain_participant_monitoring.h"
#include "domain/dds_c_entity_monitoring.h"

#include <cstring>

#include "common/dds_log.h"
#include "dave/service/dave_service.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_domain_participant_record.h"
#include "domain/dds_c_registry.h"
#include "osapi/osapi_heap.h"
#include "osapi/osapi_library.h"
#include "osapi/osapi_utility.h"
#include "redevadi/builtin/dds_c_builtin_topic_data.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/domain/dds_c_builtin.h"
#include "redevadi/domain/dds_c_domain_participant.h"
#include "redevadi/kova_config/kova_config_version.h"
#include "redevadi/publication/dds_c_data_writer.h"
#include "redevadi/publication/dds_c_publisher.h"
#include "redevadi/qos/dds_c_property.h"
#include "redevadi/subscription/dds_c_datareader.h"
#include "redevadi/subscription/dds_c_subscriber.h"
#include "redevadi/topic/dds_c_topic.h"
#include "subscription/dds_c_subscription_impl.h"

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_DOMAIN;
constexpr const char *kLibraryKey = "vox.monitor.library";
constexpr const char *kCreateFunctionKey = "vox.monitor.create_function";
constexpr const char *kCreateFunctionPtrKey = "vox.monitor.create_function_ptr";

/* What the participant keeps: the component and its copy of the listener. */
struct MonitoringState {
    DDS_DomainParticipantMonitoring component;
    DDS_MonitoringListener listener;
};

MonitoringState *stateOf(DDS_DomainParticipant *participant)
{
    return participant != nullptr ? static_cast<MonitoringState *>(participant->monitoring) : nullptr;
}

struct InitParameter {
    DDS_DomainParticipantFactory *factory;
    const DDS_Property_t *property;
};

void *createValue(const char *name, void *param)
{
    return DDS_DomainParticipantMonitoring_initializeMonitoringLibrary(name, param);
}

void finalizeValue(const char *name, void *value, void *param)
{
    DDS_DomainParticipantMonitoring_finalizeMonitoringLibrary(
            name, static_cast<DDS_DomainParticipantMonitoringValue *>(value), param);
}

bool attached(const DDS_DomainParticipantMonitoring *self)
{
    return self != nullptr && self->library_value != nullptr && self->library_value->monitoring_class != nullptr;
}

void notifyWriters(DDS_DomainParticipantMonitoring *self, DDS_Publisher *publisher, DDS_UnsignedLong code)
{
    if (self == nullptr || self->library_value == nullptr) {
        return;
    }
    DDS_DataWriterSeq writers = DDS_SEQUENCE_INITIALIZER;
    if (DDS_Publisher_get_all_datawriters(publisher, &writers) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "DataWriter sequence");
    }
    for (DDS_Long i = 0; i < DDS_DataWriterSeq_get_length(&writers); ++i) {
        DDS_DomainParticipantMonitoringListener_notify_library(
                self, DDS_DataWriter_as_entity(DDS_DataWriterSeq_get(&writers, i)), code, nullptr);
    }
    if (!DDS_DataWriterSeq_finalize(&writers)) {
        DDSLog_exception(kSubmodule, DDS_LOG_FINALIZE_FAILURE_s, "DataWriter sequence");
    }
}

void notifyReaders(DDS_DomainParticipantMonitoring *self, DDS_Subscriber *subscriber, DDS_UnsignedLong code)
{
    if (self == nullptr || self->library_value == nullptr) {
        return;
    }
    DDS_DataReaderSeq readers = DDS_SEQUENCE_INITIALIZER;
    if (DDS_Subscriber_get_all_datareaders(subscriber, &readers) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "dataReader sequence");
    }
    for (DDS_Long i = 0; i < DDS_DataReaderSeq_get_length(&readers); ++i) {
        DDS_DomainParticipantMonitoringListener_notify_library(
                self, DDS_DataReader_as_entity(DDS_DataReaderSeq_get(&readers, i)), code, nullptr);
    }
    if (!DDS_DataReaderSeq_finalize(&readers)) {
        DDSLog_exception(kSubmodule, DDS_LOG_FINALIZE_FAILURE_s, "DataReader sequence");
    }
}

bool autoenables(DDS_Publisher *publisher)
{
    DDS_PublisherQos qos;
    std::memset(static_cast<void *>(&qos), 0, sizeof(qos));
    DDS_PublisherQos_initialize(&qos);
    const bool ok = DDS_Publisher_get_qos(publisher, &qos) == DDS_RETCODE_OK;
    if (!ok) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "publisher qos");
    }
    const bool result = ok && qos.entity_factory.autoenable_created_entities;
    DDS_PublisherQos_finalize(&qos);
    return result;
}

bool autoenables(DDS_Subscriber *subscriber)
{
    DDS_SubscriberQos qos;
    std::memset(static_cast<void *>(&qos), 0, sizeof(qos));
    DDS_SubscriberQos_initialize(&qos);
    const bool ok = DDS_Subscriber_get_qos(subscriber, &qos) == DDS_RETCODE_OK;
    if (!ok) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "subscriber qos");
    }
    const bool result = ok && qos.entity_factory.autoenable_created_entities;
    DDS_SubscriberQos_finalize(&qos);
    return result;
}

/* A pair event: the local entity of the core GUID, notified with the description. */
void pairEvent(void *data, const DAVEGuid *local, const void *extra, DDS_UnsignedLong code, const char *what)
{
    auto *participant = static_cast<DDS_DomainParticipant *>(data);
    DDS_DomainParticipantMonitoring *self = DDS_DomainParticipant_get_monitoringI(participant);
    // Pairs are told to the library only: an application's own monitoring listener has none. The
    // participant's builtin and vendor-specific endpoints (entity kind with either top bit set)
    // are no entities the library knows.
    if (!attached(self) || local == nullptr || (local->value[3] & 0xC0u) != 0) {
        return;
    }
    DDS_BuiltinTopicKey_t key;
    DDS_BuiltinTopicKey_from_mig_rtps_guidI(&key, local);
    DDS_Entity *entity = DDS_DomainParticipantFactory_lookup_entity(
            DDS_DomainParticipant_get_participant_factoryI(participant), &key);
    if (entity == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, what);
        return;
    }
    DDS_DomainParticipantMonitoringListener_notify_library(self, entity, code, extra);
}

}  // namespace

extern "C" {

// ---- The shared value ----------------------------------------------------------------------------

DDS_DomainParticipantMonitoringValue *DDS_DomainParticipantMonitoring_initializeMonitoringLibrary(
        const char *library_name, void *init_param)
{
    const auto *param = static_cast<const InitParameter *>(init_param);
    DDS_Long status = 1;
    const DDS_ProductVersion_t version = *KOVA_Config_Version_get_product_version();
    DDS_DomainParticipantMonitoringValue *value = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&value, DDS_DomainParticipantMonitoringValue)) {
        DDSLog_exception(kSubmodule, DDS_LOG_CREATE_FAILURE_s, "value structure");
        return nullptr;
    }
    std::memset(static_cast<void *>(value), 0, sizeof(*value));
    value->library_name = DDS_String_dup(library_name);
    const char *failure = nullptr;
    DDS_MonitoringClass_CreateFunction create = nullptr;
    const DDS_Property_t *property = param != nullptr ? param->property : nullptr;
    if (property == nullptr || property->name == nullptr || property->value == nullptr) {
        failure = "create function";
    } else if (std::strcmp(property->name, kCreateFunctionKey) == 0) {
        value->library_handle = VOXOsapiLibrary_open(library_name, VOX_OSAPI_LIBRARY_MODE_NOW);
        if (value->library_handle == nullptr) {
            failure = "load monitoring library";
        } else {
            create = reinterpret_cast<DDS_MonitoringClass_CreateFunction>(
                    VOXOsapiLibrary_getSymbolAddress(value->library_handle, property->value));
            failure = create == nullptr ? "create function" : nullptr;
        }
    } else if (std::strcmp(property->name, kCreateFunctionPtrKey) == 0) {
        uint64_t address = 0;
        if (!VOXOsapiUtility_strtoull(property->value, &address, 16)) {
            failure = "create function";
        } else if (address == 0) {
            failure = "create function ptr";
        } else {
            create = reinterpret_cast<DDS_MonitoringClass_CreateFunction>(static_cast<uintptr_t>(address));
        }
    } else {
        failure = "create function";
    }
    if (failure == nullptr) {
        value->monitoring_class = create(&status, param->factory, version);
        if (value->monitoring_class == nullptr || status != DDS_MONITORING_STATUS_OK) {
            failure = "monitoring class";
        }
    }
    if (failure != nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, failure);
        DDS_DomainParticipantMonitoring_finalizeMonitoringLibrary(library_name, value, nullptr);
        return nullptr;
    }
    return value;
}

void DDS_DomainParticipantMonitoring_finalizeMonitoringLibrary(const char *, DDS_DomainParticipantMonitoringValue *value,
                                                               void *)
{
    if (value == nullptr) {
        return;
    }
    if (value->monitoring_class != nullptr && value->monitoring_class->delete_class != nullptr) {
        value->monitoring_class->delete_class(value->monitoring_class);
    }
    DDS_String_free(value->library_name);
    if (value->library_handle != nullptr) {
        VOXOsapiLibrary_close(value->library_handle);
    }
    VOXOsapiHeap_freeStructure(value);
}

// ---- The component -------------------------------------------------------------------------------

DDS_ReturnCode_t DDS_DomainParticipantMonitoring_initializeI(DDS_DomainParticipantMonitoringValue **library_value,
                                                            struct DDS_Registry *registry,
                                                            DDS_DomainParticipant *participant,
                                                            const struct DDS_DomainParticipantQos *qos)
{
    auto *properties = const_cast<DDS_PropertyQosPolicy *>(&qos->property);
    const DDS_Property_t *library = DDS_PropertyQosPolicyHelper_lookup_property(properties, kLibraryKey);
    if (library == nullptr) {
        DDSLog_message(VOX_LOG_BIT_LOCAL, kSubmodule, DDS_LOG_DEBUG_s, "monitoring not configured");
        return DDS_RETCODE_OK;
    }
    const DDS_Property_t *create = DDS_PropertyQosPolicyHelper_lookup_property(properties, kCreateFunctionKey);
    if (create == nullptr) {
        create = DDS_PropertyQosPolicyHelper_lookup_property(properties, kCreateFunctionPtrKey);
    }
    if (create == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "create function property");
        return DDS_RETCODE_ERROR;
    }
    InitParameter param{DDS_DomainParticipant_get_participant_factoryI(participant), create};
    DDS_Long status = 0;
    *library_value = static_cast<DDS_DomainParticipantMonitoringValue *>(DDS_Registry_assertRecord(
            &status, registry, library->value, &createValue, &param, &finalizeValue, nullptr));
    if (*library_value == nullptr) {
        /* A record whose library could not be made holds nothing: it is not kept, so that a later
         * participant naming the library (its settings corrected) loads it again. */
        if (status == DDS_REGISTRY_STATUS_OK) {
            DDS_Registry_releaseRecord(registry, library->value);
        }
        DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "monitoring library instance");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

struct DDS_MonitoringListener *DDS_DomainParticipantMonitoring_create_listener(DDS_DomainParticipantMonitoring *self)
{
    DDS_MonitoringListener *listener = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&listener, DDS_MonitoringListener)) {
        DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "monitoring listener");
        return nullptr;
    }
#define VOX_HOOK(NAME) listener->NAME = &DDS_DomainParticipantMonitoringListener_##NAME;
    VOX_HOOK(participant_enable_after)
    VOX_HOOK(participant_qos_change_after)
    VOX_HOOK(participant_delete_contained_entities_before)
    VOX_HOOK(topic_create_after)
    VOX_HOOK(topic_enable_after)
    VOX_HOOK(topic_qos_change_after)
    VOX_HOOK(topic_delete_before)
    VOX_HOOK(publisher_create_after)
    VOX_HOOK(publisher_enable_after)
    VOX_HOOK(publisher_qos_change_after)
    VOX_HOOK(publisher_delete_before)
    VOX_HOOK(publisher_delete_contained_entities_before)
    VOX_HOOK(subscriber_create_after)
    VOX_HOOK(subscriber_enable_after)
    VOX_HOOK(subscriber_qos_change_after)
    VOX_HOOK(subscriber_delete_before)
    VOX_HOOK(subscriber_delete_contained_entities_before)
    VOX_HOOK(datawriter_create_after)
    VOX_HOOK(datawriter_enable_after)
    VOX_HOOK(datawriter_qos_change_after)
    VOX_HOOK(datawriter_delete_before)
    VOX_HOOK(datareader_create_after)
    VOX_HOOK(datareader_enable_after)
    VOX_HOOK(datareader_qos_change_after)
    VOX_HOOK(datareader_delete_before)
#undef VOX_HOOK
    listener->listener_data = self;
    return listener;
}

DDS_ReturnCode_t DDS_DomainParticipantMonitoring_enableI(DDS_DomainParticipantMonitoring *self,
                                                        DDS_DomainParticipant *participant)
{
    if (!attached(self)) {
        return DDS_RETCODE_OK;
    }
    DDS_MonitoringClass *monitoringClass = self->library_value->monitoring_class;
    DDS_Long status = 0;
    self->participant_handle = monitoringClass->attach_participant(&status, monitoringClass, participant);
    if (status != DDS_MONITORING_STATUS_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_MONITORING_ATTACH_FAILURE_s, "participant");
        return DDS_RETCODE_ERROR;
    }
    self->participant_factory = DDS_DomainParticipant_get_participant_factoryI(participant);
    DDS_MonitoringListener *listener = DDS_DomainParticipantMonitoring_create_listener(self);
    if (listener == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    const DDS_ReturnCode_t result = DDS_DomainParticipant_set_monitoring_listener(participant, listener);
    VOXOsapiHeap_freeStructure(listener);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_SET_FAILURE_s, "monitoring listener");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipantMonitoring_shutdownI(DDS_DomainParticipantMonitoring *self,
                                                          DDS_DomainParticipant *participant)
{
    if (!attached(self)) {
        return DDS_RETCODE_OK;
    }
    const DDS_ReturnCode_t unset = DDS_DomainParticipant_unset_monitoring_listener(participant);
    if (unset != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "detach unset monitoring listener");
        return unset;
    }
    if (self->participant_handle != nullptr &&
        self->library_value->monitoring_class->detach_participant(self->participant_handle) !=
                DDS_MONITORING_STATUS_OK) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "detach participant");
        return DDS_RETCODE_ERROR;
    }
    self->participant_handle = nullptr;
    return DDS_RETCODE_OK;
}

void DDS_DomainParticipantMonitoring_finalizeI(DDS_DomainParticipantMonitoring *self)
{
    if (!attached(self)) {
        return;
    }
    struct DDS_Registry *registry = self->participant_factory != nullptr
                                            ? DDS_DomainParticipantFactory_get_registry(self->participant_factory)
                                            : nullptr;
    if (registry != nullptr &&
        DDS_Registry_releaseRecord(registry, self->library_value->library_name) == DDS_REGISTRY_STATUS_NOT_FOUND) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "release record");
    }
    self->library_value = nullptr;
}

DDS_Long DDS_DomainParticipantMonitoringListener_notify_library(DDS_DomainParticipantMonitoring *self,
                                                                DDS_Entity *entity, DDS_UnsignedLong code,
                                                                const void *extra)
{
    if (self == nullptr || entity == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "entity");
        return 0;
    }
    if (!attached(self)) {
        DDSLog_exception(kSubmodule, DDS_LOG_MONITORING_LIBRARY_NOT_ATTACHED);
        return 0;
    }
    return self->library_value->monitoring_class->notify_event(self->participant_handle, code, entity, extra);
}

#define VOX_SIMPLE_HOOK(NAME, CODE)                                                                            \
    void DDS_DomainParticipantMonitoringListener_##NAME(DDS_Entity *entity, void *listener_data)              \
    {                                                                                                          \
        DDS_DomainParticipantMonitoringListener_notify_library(                                                \
                static_cast<DDS_DomainParticipantMonitoring *>(listener_data), entity, CODE, nullptr);         \
    }
VOX_SIMPLE_HOOK(participant_enable_after, 0x0010)
VOX_SIMPLE_HOOK(participant_qos_change_after, 0x0020)
VOX_SIMPLE_HOOK(participant_delete_contained_entities_before, 0x0041)
VOX_SIMPLE_HOOK(topic_create_after, 0x0100)
VOX_SIMPLE_HOOK(topic_enable_after, 0x0110)
VOX_SIMPLE_HOOK(topic_qos_change_after, 0x0120)
VOX_SIMPLE_HOOK(topic_delete_before, 0x0131)
VOX_SIMPLE_HOOK(publisher_create_after, 0x0200)
VOX_SIMPLE_HOOK(publisher_qos_change_after, 0x0220)
VOX_SIMPLE_HOOK(publisher_delete_before, 0x0231)
VOX_SIMPLE_HOOK(publisher_delete_contained_entities_before, 0x0241)
VOX_SIMPLE_HOOK(subscriber_create_after, 0x0300)
VOX_SIMPLE_HOOK(subscriber_qos_change_after, 0x0320)
VOX_SIMPLE_HOOK(subscriber_delete_before, 0x0331)
VOX_SIMPLE_HOOK(subscriber_delete_contained_entities_before, 0x0341)
VOX_SIMPLE_HOOK(datawriter_create_after, 0x0400)
VOX_SIMPLE_HOOK(datawriter_enable_after, 0x0410)
VOX_SIMPLE_HOOK(datawriter_qos_change_after, 0x0420)
VOX_SIMPLE_HOOK(datawriter_delete_before, 0x0431)
VOX_SIMPLE_HOOK(datareader_create_after, 0x0500)
VOX_SIMPLE_HOOK(datareader_enable_after, 0x0510)
VOX_SIMPLE_HOOK(datareader_qos_change_after, 0x0520)
VOX_SIMPLE_HOOK(datareader_delete_before, 0x0531)
#undef VOX_SIMPLE_HOOK

void DDS_DomainParticipantMonitoringListener_publisher_enable_after(DDS_Entity *entity, void *listener_data)
{
    auto *self = static_cast<DDS_DomainParticipantMonitoring *>(listener_data);
    DDS_DomainParticipantMonitoringListener_notify_library(self, entity, 0x0210, nullptr);
    auto *publisher = reinterpret_cast<DDS_Publisher *>(entity);
    if (autoenables(publisher)) {
        DDS_DomainParticipantMonitoring_publisherNotifyEnableContainedEntities(self, publisher);
    }
}

void DDS_DomainParticipantMonitoringListener_subscriber_enable_after(DDS_Entity *entity, void *listener_data)
{
    auto *self = static_cast<DDS_DomainParticipantMonitoring *>(listener_data);
    DDS_DomainParticipantMonitoringListener_notify_library(self, entity, 0x0310, nullptr);
    auto *subscriber = reinterpret_cast<DDS_Subscriber *>(entity);
    if (autoenables(subscriber)) {
        DDS_DomainParticipantMonitoring_subscriberNotifyEnableContainedEntities(self, subscriber);
    }
}

void DDS_DomainParticipantMonitoring_publisherNotifyEnableContainedEntities(DDS_DomainParticipantMonitoring *self,
                                                                            DDS_Publisher *publisher)
{
    notifyWriters(self, publisher, 0x0410);
}

void DDS_DomainParticipantMonitoring_publisherNotifyDeleteContainedEntities(DDS_DomainParticipantMonitoring *self,
                                                                            DDS_Publisher *publisher)
{
    notifyWriters(self, publisher, 0x0431);
}

void DDS_DomainParticipantMonitoring_subscriberNotifyEnableContainedEntities(DDS_DomainParticipantMonitoring *self,
                                                                             DDS_Subscriber *subscriber)
{
    notifyReaders(self, subscriber, 0x0510);
}

void DDS_DomainParticipantMonitoring_subscriberNotifyDeleteContainedEntities(DDS_DomainParticipantMonitoring *self,
                                                                             DDS_Subscriber *subscriber)
{
    notifyReaders(self, subscriber, 0x0531);
}

namespace {

struct Contained {
    DDS_PublisherSeq publishers = DDS_SEQUENCE_INITIALIZER;
    DDS_SubscriberSeq subscribers = DDS_SEQUENCE_INITIALIZER;
    DDS_TopicSeq topics = DDS_SEQUENCE_INITIALIZER;
    explicit Contained(DDS_DomainParticipant *participant)
    {
        if (DDS_DomainParticipant_get_publishers(participant, &publishers) != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "publisher sequence");
        }
        if (DDS_DomainParticipant_get_subscribers(participant, &subscribers) != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "subscriber sequence");
        }
        if (DDS_DomainParticipant_get_topics(participant, &topics) != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "topic sequence");
        }
    }
    Contained(const Contained &) = delete;
    Contained &operator=(const Contained &) = delete;
    ~Contained()
    {
        if (!DDS_PublisherSeq_finalize(&publishers)) {
            DDSLog_exception(kSubmodule, DDS_LOG_FINALIZE_FAILURE_s, "Publisher sequence");
        }
        if (!DDS_SubscriberSeq_finalize(&subscribers)) {
            DDSLog_exception(kSubmodule, DDS_LOG_FINALIZE_FAILURE_s, "Subscriber sequence");
        }
        if (!DDS_TopicSeq_finalize(&topics)) {
            DDSLog_exception(kSubmodule, DDS_LOG_FINALIZE_FAILURE_s, "Topic sequence");
        }
    }
};

}  // namespace

void DDS_DomainParticipantMonitoring_participantNotifyEnableContainedEntities(DDS_DomainParticipantMonitoring *self,
                                                                             DDS_DomainParticipant *participant)
{
    if (self == nullptr || self->library_value == nullptr) {
        return;
    }
    Contained contained(participant);
    for (DDS_Long i = 0; i < DDS_TopicSeq_get_length(&contained.topics); ++i) {
        DDS_DomainParticipantMonitoringListener_notify_library(
                self, DDS_Topic_as_entity(DDS_TopicSeq_get(&contained.topics, i)), 0x0110, nullptr);
    }
    for (DDS_Long i = 0; i < DDS_PublisherSeq_get_length(&contained.publishers); ++i) {
        DDS_Publisher *publisher = DDS_PublisherSeq_get(&contained.publishers, i);
        DDS_DomainParticipantMonitoringListener_notify_library(self, DDS_Publisher_as_entity(publisher), 0x0210,
                                                               nullptr);
        if (autoenables(publisher)) {
            notifyWriters(self, publisher, 0x0410);
        }
    }
    for (DDS_Long i = 0; i < DDS_SubscriberSeq_get_length(&contained.subscribers); ++i) {
        DDS_Subscriber *subscriber = DDS_SubscriberSeq_get(&contained.subscribers, i);
        DDS_DomainParticipantMonitoringListener_notify_library(self, DDS_Subscriber_as_entity(subscriber), 0x0310,
                                                               nullptr);
        if (autoenables(subscriber)) {
            notifyReaders(self, subscriber, 0x0510);
        }
    }
}

void DDS_DomainParticipantMonitoring_participantNotifyDeleteContainedEntities(DDS_DomainParticipantMonitoring *self,
                                                                             DDS_DomainParticipant *participant)
{
    if (self == nullptr || self->library_value == nullptr) {
        return;
    }
    Contained contained(participant);
    for (DDS_Long i = 0; i < DDS_PublisherSeq_get_length(&contained.publishers); ++i) {
        DDS_Publisher *publisher = DDS_PublisherSeq_get(&contained.publishers, i);
        notifyWriters(self, publisher, 0x0431);
        DDS_DomainParticipantMonitoringListener_notify_library(self, DDS_Publisher_as_entity(publisher), 0x0231,
                                                               nullptr);
    }
    for (DDS_Long i = 0; i < DDS_SubscriberSeq_get_length(&contained.subscribers); ++i) {
        DDS_Subscriber *subscriber = DDS_SubscriberSeq_get(&contained.subscribers, i);
        notifyReaders(self, subscriber, 0x0531);
        DDS_DomainParticipantMonitoringListener_notify_library(self, DDS_Subscriber_as_entity(subscriber), 0x0331,
                                                               nullptr);
    }
    for (DDS_Long i = 0; i < DDS_TopicSeq_get_length(&contained.topics); ++i) {
        DDS_DomainParticipantMonitoringListener_notify_library(
                self, DDS_Topic_as_entity(DDS_TopicSeq_get(&contained.topics, i)), 0x0131, nullptr);
    }
}

// ---- The core's pair events ----------------------------------------------------------------------

void DDS_DomainParticipantMonitoring_onNewWriterLocatorPair(void *participant, const DAVEGuid *writer,
                                                            const DAVELocator *locator)
{
    pairEvent(participant, writer, locator, 0x0600, "writer entity");
}

void DDS_DomainParticipantMonitoring_onDeletedWriterLocatorPair(void *participant, const DAVEGuid *writer,
                                                                const DAVELocator *locator)
{
    pairEvent(participant, writer, locator, 0x0630, "writer entity");
}

void DDS_DomainParticipantMonitoring_onNewMatchingPair(void *participant, const DAVEGuid *local,
                                                       const DAVEGuid *remote)
{
    pairEvent(participant, local, remote, 0x0700, "entity");
}

void DDS_DomainParticipantMonitoring_onDeletedMatchingPair(void *participant, const DAVEGuid *local,
                                                           const DAVEGuid *remote)
{
    pairEvent(participant, local, remote, 0x0730, "entity");
}

// ---- The participant's listener ------------------------------------------------------------------

DDS_ReturnCode_t DDS_DomainParticipant_set_monitoring_listener(DDS_DomainParticipant *self,
                                                              const struct DDS_MonitoringListener *listener)
{
    if (self == nullptr || listener == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "listener");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (DDS_Entity_is_enabled(&self->entity)) {
        DDSLog_exception(kSubmodule, DDS_LOG_PARTICIPANT_ENABLED_ERROR);
        return DDS_RETCODE_ERROR;
    }
    if (self->monitoring_listener_set) {
        DDSLog_exception(kSubmodule, DDS_LOG_SET_FAILURE_s, "monitoring listener");
        return DDS_RETCODE_ERROR;
    }
    MonitoringState *state = stateOf(self);
    if (state == nullptr) {
        // No monitoring library is configured: the application's own listener still needs a
        // place; the component stays without a library and is released at teardown.
        if (!VOXOsapiHeap_allocateStructure(&state, MonitoringState)) {
            DDSLog_exception(kSubmodule, DDS_LOG_SET_FAILURE_s, "monitoring listener");
            return DDS_RETCODE_ERROR;
        }
        std::memset(static_cast<void *>(state), 0, sizeof(*state));
        state->component.participant_factory = DDS_DomainParticipant_get_participant_factoryI(self);
        self->monitoring = state;
    }
    state->listener = *listener;
    const DAVEPsServiceStatusListener pairs = {self, &DDS_DomainParticipantMonitoring_onNewWriterLocatorPair,
                                               &DDS_DomainParticipantMonitoring_onDeletedWriterLocatorPair,
                                               &DDS_DomainParticipantMonitoring_onNewMatchingPair,
                                               &DDS_DomainParticipantMonitoring_onDeletedMatchingPair};
    DAVEPsService_setStatusListener(self->service.service, &pairs);
    self->monitoring_listener_set = 1;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipant_unset_monitoring_listener(DDS_DomainParticipant *self)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    self->monitoring_listener_set = 0;
    DAVEPsService_setStatusListener(self->service.service, nullptr);
    DDS_Subscriber *builtin = DDS_DomainParticipant_get_builtin_subscriberI(self, nullptr, nullptr, DDS_BOOLEAN_FALSE,
                                                                           DDS_BUILTIN_SUBSCRIBER_KIND);
    if (builtin != nullptr) {
        DDS_Subscriber_unset_monitoring_listenerI(builtin);
    }
    return DDS_RETCODE_OK;
}

struct DDS_DomainParticipantMonitoring *DDS_DomainParticipant_get_monitoringI(DDS_DomainParticipant *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    MonitoringState *state = stateOf(self);
    return state != nullptr && self->monitoring_listener_set ? &state->component : nullptr;
}

const struct DDS_MonitoringListener *DDS_DomainParticipant_get_monitoring_listenerI(DDS_DomainParticipant *self)
{
    MonitoringState *state = stateOf(self);
    return state != nullptr && self->monitoring_listener_set ? &state->listener : nullptr;
}

// ---- The participant's assembly and teardown -----------------------------------------------------

/* Step 21 of the assembly: the component, only when the properties name a library. */
DDS_ReturnCode_t DDS_DomainParticipant_initializeMonitoringI(DDS_DomainParticipant *self,
                                                            const struct DDS_DomainParticipantQos *qos)
{
    auto *properties = const_cast<DDS_PropertyQosPolicy *>(&qos->property);
    if (DDS_PropertyQosPolicyHelper_lookup_property(properties, kLibraryKey) == nullptr) {
        DDSLog_message(VOX_LOG_BIT_LOCAL, kSubmodule, DDS_LOG_DEBUG_s, "monitoring not configured");
        return DDS_RETCODE_OK;
    }
    MonitoringState *state = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&state, MonitoringState)) {
        DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "builtin monitoring support");
        return DDS_RETCODE_ERROR;
    }
    std::memset(static_cast<void *>(state), 0, sizeof(*state));
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipant_get_participant_factoryI(self);
    if (DDS_DomainParticipantMonitoring_initializeI(&state->component.library_value,
                                                    DDS_DomainParticipantFactory_get_registry(factory), self,
                                                    qos) != DDS_RETCODE_OK) {
        VOXOsapiHeap_freeStructure(state);
        return DDS_RETCODE_ERROR;
    }
    state->component.participant_factory = factory;
    self->monitoring = state;
    return DDS_RETCODE_OK;
}

/* At the participant's teardown: shut down, then release the library. */
void DDS_DomainParticipant_finalizeMonitoringI(DDS_DomainParticipant *self)
{
    MonitoringState *state = stateOf(self);
    if (state == nullptr) {
        return;
    }
    if (DDS_DomainParticipantMonitoring_shutdownI(&state->component, self) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, VOX_LOG_DESTRUCTION_FAILURE_s, "monitoring");
    }
    DDS_DomainParticipantMonitoring_finalizeI(&state->component);
    self->monitoring = nullptr;
    VOXOsapiHeap_freeStructure(state);
}

/* After the factory linked the new participant: attach it and install the listener. */
DDS_ReturnCode_t DDS_DomainParticipant_enableMonitoringI(DDS_DomainParticipant *self)
{
    MonitoringState *state = stateOf(self);
    return state != nullptr ? DDS_DomainParticipantMonitoring_enableI(&state->component, self) : DDS_RETCODE_OK;
}

/* Calls one hook of the participant's listener copy (NULL or not set: nothing). */
void DDS_DomainParticipant_callMonitoringHookI(DDS_DomainParticipant *self, size_t hook_offset, DDS_Entity *entity)
{
    const DDS_MonitoringListener *listener = DDS_DomainParticipant_get_monitoring_listenerI(self);
    if (listener == nullptr) {
        return;
    }
    DDS_MonitoringListener_Hook hook;
    std::memcpy(&hook, reinterpret_cast<const char *>(listener) + hook_offset, sizeof(hook));
    if (hook != nullptr) {
        hook(entity, listener->listener_data);
    }
}

}  // extern "C"
