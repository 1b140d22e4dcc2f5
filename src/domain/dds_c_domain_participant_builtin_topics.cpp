/* The participant's builtin discovery entities: the builtin subscriber with its readers of
 * "DCPSParticipant", "DCPSPublication", "DCPSSubscription" and "DCPSTopic", their topics and
 * types. They are made on first demand (DDS_DomainParticipant_get_builtin_subscriber) and deleted
 * with the participant's contained entities or the participant itself.
 *
 * The readers are local: they have no engine reader and are never announced; the core delivers
 * discovery events to them (DAVEParticipant_registerBuiltinTopic) through the transforms of
 * src/builtin. */
#include <cstring>
#include <mutex>
#include <new>

#include "builtin/dds_c_builtin_topic_plugin.h"
#include "builtin/dds_c_builtin_topic_transform.h"
#include "common/dds_activity.h"
#include "common/dds_log.h"
#include "dave/dave_discovery_data.h"
#include "domain/dds_c_domain_participant_components.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_domain_participant_instance_state.h"
#include "domain/dds_c_domain_participant_record.h"
#include "publication/dds_c_publisher_impl.h"
#include "redevadi/builtin/dds_c_builtin_topic_data.h"
#include "redevadi/publication/dds_c_publisher.h"
#include "redevadi/publication/dds_c_publisher_qos.h"
#include "redevadi/domain/dds_c_builtin_subscriber.h"
#include "redevadi/domain/dds_c_domain_participant.h"
#include "redevadi/subscription/dds_c_datareader_qos.h"
#include "redevadi/subscription/dds_c_subscriber.h"
#include "redevadi/subscription/dds_c_subscriber_qos.h"
#include "redevadi/topic/dds_c_topic.h"
#include "redevadi/topic/dds_c_topic_qos.h"
#include "subscription/dds_c_subscription_impl.h"
#include "topic/dds_c_topic_impl.h"

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_BUILTIN;
/* Entity kind octet of the builtin topics. */
constexpr DDS_Long kBuiltinTopicKind = 0x3F;

struct Kind {
    const char *topic;
    const char *type;
    DAVETypePlugin *(*plugin)();
    DISCBuiltinTopicTransform transform;
};

const Kind kKinds[4] = {
        {DDS_PARTICIPANT_TOPIC_NAME_VALUE, DDS_ParticipantBuiltinTopicDataTYPENAME,
         &DDS_ParticipantBuiltinTopicDataPlugin_new, &DDS_ParticipantBuiltinTopicDataTransform},
        {DDS_PUBLICATION_TOPIC_NAME_VALUE, DDS_PublicationBuiltinTopicDataTYPENAME,
         &DDS_PublicationBuiltinTopicDataPlugin_new, &DDS_PublicationBuiltinTopicDataTransform},
        {DDS_SUBSCRIPTION_TOPIC_NAME_VALUE, DDS_SubscriptionBuiltinTopicDataTYPENAME,
         &DDS_SubscriptionBuiltinTopicDataPlugin_new, &DDS_SubscriptionBuiltinTopicDataTransform},
        {DDS_TOPIC_TOPIC_NAME_VALUE, DDS_TopicBuiltinTopicDataTYPENAME, &DDS_TopicBuiltinTopicDataPlugin_new,
         &DDS_TopicBuiltinTopicDataTransform},
};

/* What the participant's `builtin` slot holds. */
struct BuiltinEntities {
    DDS_Publisher *publisher = nullptr;
    DDS_Subscriber *subscriber = nullptr;
    DDS_Topic *topics[4] = {};
    DDS_DataReader *readers[4] = {};
    bool typesRegistered[4] = {};
};

/* Creation and deletion of the builtin entities of any participant, one at a time. */
std::recursive_mutex &builtinMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

BuiltinEntities *entitiesOf(DDS_DomainParticipant *participant)
{
    return static_cast<BuiltinEntities *>(participant->builtin);
}

DDS_Topic *createTopic(DDS_DomainParticipant *participant, const Kind &kind)
{
    DDS_TopicQos qos = DDS_TOPIC_QOS_DEFAULT;
    DDS_TopicQos_initialize(&qos);
    DDS_Topic *topic = nullptr;
    if (DDS_TopicQos_get_defaultI(&qos) == DDS_RETCODE_OK) {
        qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        DDS_Boolean needEnable = DDS_BOOLEAN_FALSE;
        topic = DDS_Topic_createI(&needEnable, participant, kind.topic, kind.type, &qos, DDS_BOOLEAN_FALSE, nullptr,
                                  DDS_STATUS_MASK_NONE, kBuiltinTopicKind, nullptr);
        if (topic != nullptr && needEnable && DDS_Entity_enable(DDS_Topic_as_entity(topic)) != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, VOX_LOG_ENABLE_FAILURE_s, kind.topic);
        }
    }
    DDS_TopicQos_finalize(&qos);
    return topic;
}

DDS_Subscriber *createSubscriber(DDS_DomainParticipant *participant)
{
    DDS_SubscriberQos qos = DDS_SUBSCRIBER_QOS_DEFAULT;
    DDS_SubscriberQos_initialize(&qos);
    qos.protocol.vendor_specific_entity = DDS_BOOLEAN_TRUE;
    DDS_Boolean needEnable = DDS_BOOLEAN_FALSE;
    DDS_Subscriber *subscriber = DDS_Subscriber_createI(&needEnable, participant, &qos, DDS_BOOLEAN_TRUE, nullptr,
                                                        DDS_STATUS_MASK_NONE,
                                                        DDS_DomainParticipant_get_workerI(participant));
    DDS_SubscriberQos_finalize(&qos);
    if (subscriber != nullptr && needEnable && DDS_Entity_enable(&subscriber->entity) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, VOX_LOG_ENABLE_FAILURE_s, "builtin subscriber");
    }
    return subscriber;
}

/* The group kind of the builtin publisher. */
constexpr DDS_Long kBuiltinPublisherKind = 136;

DDS_Publisher *createPublisher(DDS_DomainParticipant *participant)
{
    DDS_PublisherQos qos = DDS_PUBLISHER_QOS_DEFAULT;
    DDS_PublisherQos_initialize(&qos);
    qos.protocol.vendor_specific_entity = DDS_BOOLEAN_TRUE;
    DDS_Boolean needEnable = DDS_BOOLEAN_FALSE;
    DDS_Publisher *publisher = DDS_Publisher_createI(&needEnable, participant, &qos, DDS_BOOLEAN_TRUE, nullptr,
                                                     DDS_STATUS_MASK_NONE, kBuiltinPublisherKind, nullptr,
                                                     DDS_DomainParticipant_get_workerI(participant));
    DDS_PublisherQos_finalize(&qos);
    if (publisher != nullptr && needEnable && DDS_Entity_enable(DDS_Publisher_as_entity(publisher)) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, VOX_LOG_ENABLE_FAILURE_s, "builtin publisher");
        DDS_DomainParticipant_delete_publisher(participant, publisher);
        return nullptr;
    }
    return publisher;
}

DDS_DataReader *createReader(DDS_Subscriber *subscriber, DDS_Topic *topic)
{
    DDS_Boolean autoenable = DDS_BOOLEAN_FALSE;
    DDS_TopicDescription *description = DDS_Topic_as_topicdescription(topic);
    DDS_DataReader *reader = DDS_Subscriber_create_builtin_datareader_disabledI(
            subscriber, &autoenable, description, DDS_Subscriber_get_participant(subscriber),
            DDS_TopicDescription_get_name(description));
    if (reader != nullptr && autoenable && DDS_Entity_enable(&reader->entity) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_AUTO_ENABLE_FAILURE);
        DDS_Subscriber_delete_datareader(subscriber, reader);
        return nullptr;
    }
    return reader;
}

/* Deletes what exists of the builtin entities (readers, subscriber, topics, in that order);
 * DDS_RETCODE_OK when nothing is left. What could not be deleted stays recorded. */
DDS_ReturnCode_t deleteEntities(DDS_DomainParticipant *participant, BuiltinEntities *entities)
{
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    for (int i = 0; i < 4; ++i) {
        DDS_DataReader *&reader = entities->readers[i];
        // A reader the application deleted itself is gone already.
        if (reader != nullptr && DDS_Subscriber_lookup_datareaderI(entities->subscriber, nullptr, nullptr, nullptr,
                                                                   kKinds[i].topic) != reader) {
            reader = nullptr;
        }
        if (reader != nullptr) {
            const DDS_ReturnCode_t rc = DDS_Subscriber_delete_datareader(entities->subscriber, reader);
            if (rc == DDS_RETCODE_OK) {
                reader = nullptr;
            } else {
                result = rc;
            }
        }
    }
    if (result == DDS_RETCODE_OK && entities->subscriber != nullptr) {
        result = DDS_DomainParticipant_delete_subscriber(participant, entities->subscriber);
        if (result == DDS_RETCODE_OK) {
            entities->subscriber = nullptr;
        }
    }
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, VOX_LOG_DESTRUCTION_FAILURE_s, "builtin subscriber");
        return result;
    }
    if (entities->publisher != nullptr) {
        result = DDS_DomainParticipant_delete_publisher(participant, entities->publisher);
        if (result != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, VOX_LOG_DESTRUCTION_FAILURE_s, "builtin publisher");
            return result;
        }
        entities->publisher = nullptr;
    }
    for (DDS_Topic *&topic : entities->topics) {
        if (topic != nullptr) {
            const DDS_ReturnCode_t rc = DDS_Topic_destroyI(topic);
            if (rc == DDS_RETCODE_OK) {
                topic = nullptr;
            } else {
                DDSLog_exception(kSubmodule, VOX_LOG_DESTRUCTION_FAILURE_s, "builtin topic");
                result = rc;
            }
        }
    }
    return result;
}

}  // namespace

extern "C" {

DDS_Subscriber *DDS_DomainParticipant_get_builtin_subscriber(DDS_DomainParticipant *self)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_GET_BUILTIN_SUBSCRIBER);
    std::lock_guard<std::recursive_mutex> lock(builtinMutex());
    BuiltinEntities *entities = entitiesOf(self);
    if (entities != nullptr && entities->subscriber != nullptr) {
        return entities->subscriber;
    }
    if (entities == nullptr) {
        entities = new (std::nothrow) BuiltinEntities;
        if (entities == nullptr) {
            DDSLog_exception(kSubmodule, DDS_LOG_OUT_OF_RESOURCES_s, "builtin entities");
            return nullptr;
        }
        self->builtin = entities;
    }
    bool made = true;
    for (int i = 0; i < 4 && made; ++i) {
        if (!entities->typesRegistered[i]) {
            DAVETypePlugin *plugin = kKinds[i].plugin();
            made = plugin != nullptr &&
                   DDS_DomainParticipant_register_type(self, kKinds[i].type, plugin, nullptr) == DDS_RETCODE_OK;
            DDS_BuiltinTopicDataPlugin_delete(plugin);
            entities->typesRegistered[i] = made;
        }
        if (made && entities->topics[i] == nullptr) {
            made = (entities->topics[i] = createTopic(self, kKinds[i])) != nullptr;
        }
    }
    if (made) {
        made = (entities->subscriber = createSubscriber(self)) != nullptr;
    }
    for (int i = 0; i < 4 && made; ++i) {
        DDS_DataReader *reader = createReader(entities->subscriber, entities->topics[i]);
        made = reader != nullptr && DDS_DomainParticipant_register_builtin_readerI(self, reader);
    }
    if (!made) {
        DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "builtin subscriber");
        (void) deleteEntities(self, entities);
        return nullptr;
    }
    return entities->subscriber;
}

DDS_Publisher *DDS_DomainParticipant_get_builtin_publisher(DDS_DomainParticipant *self)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_GET_BUILTIN_PUBLISHER);
    std::lock_guard<std::recursive_mutex> lock(builtinMutex());
    BuiltinEntities *entities = entitiesOf(self);
    if (entities == nullptr) {
        entities = new (std::nothrow) BuiltinEntities;
        if (entities == nullptr) {
            DDSLog_exception(kSubmodule, DDS_LOG_OUT_OF_RESOURCES_s, "builtin entities");
            return nullptr;
        }
        self->builtin = entities;
    }
    if (entities->publisher == nullptr && (entities->publisher = createPublisher(self)) == nullptr) {
        DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "builtin publisher");
    }
    return entities->publisher;
}

DDS_ReturnCode_t DDS_DomainParticipant_delete_builtin_entitiesI(DDS_DomainParticipant *self)
{
    if (self == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The instance-state topics no endpoint uses any more go too (made again on demand).
    DDS_DomainParticipant_delete_instance_state_topicsI(self);
    std::lock_guard<std::recursive_mutex> lock(builtinMutex());
    BuiltinEntities *entities = entitiesOf(self);
    if (entities == nullptr) {
        return DDS_RETCODE_OK;
    }
    const DDS_ReturnCode_t result = deleteEntities(self, entities);
    if (result == DDS_RETCODE_OK) {
        // The types stay registered: a later builtin subscriber finds them.
        BuiltinEntities fresh;
        std::memcpy(fresh.typesRegistered, entities->typesRegistered, sizeof(fresh.typesRegistered));
        *entities = fresh;
    }
    return result;
}

void DDS_DomainParticipant_free_builtin_entitiesI(DDS_DomainParticipant *self)
{
    if (self == nullptr) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(builtinMutex());
    delete entitiesOf(self);
    self->builtin = nullptr;
}

}  // extern "C"

extern "C" {

DDS_Boolean DDS_DomainParticipant_is_builtin_subscriberI(DDS_DomainParticipant *self, DDS_Subscriber *subscriber)
{
    if (self == nullptr || subscriber == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    std::lock_guard<std::recursive_mutex> lock(builtinMutex());
    const BuiltinEntities *entities = entitiesOf(self);
    return entities != nullptr && entities->subscriber == subscriber ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_DomainParticipant_register_builtin_readerI(DDS_DomainParticipant *self, DDS_DataReader *reader)
{
    if (self == nullptr || reader == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    const char *topic = DDS_TopicDescription_get_name(reader->topic_description);
    std::lock_guard<std::recursive_mutex> lock(builtinMutex());
    BuiltinEntities *entities = entitiesOf(self);
    for (int i = 0; i < 4 && entities != nullptr && topic != nullptr; ++i) {
        if (std::strcmp(topic, kKinds[i].topic) != 0) {
            continue;
        }
        // The core hands this reader the discovery events of its topic.
        if (!DAVEParticipant_registerBuiltinTopic(DDS_DomainParticipant_get_presentation_participantI(self),
                                                  reader->pres_reader, i, kKinds[i].transform, nullptr,
                                                  DDS_DomainParticipant_get_workerI(self))) {
            return DDS_BOOLEAN_FALSE;
        }
        entities->readers[i] = reader;
        return DDS_BOOLEAN_TRUE;
    }
    return DDS_BOOLEAN_FALSE;
}

}  // extern "C"
