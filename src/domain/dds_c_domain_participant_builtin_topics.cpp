/* The participant's builtin discovery entities: the builtin subscriber with its readers of
 * "DCPSParticipant", "DCPSPublication", "DCPSSubscription" and "DCPSTopic", their topics and
 * types. They are made on first demand (DDS_DomainParticipant_get_builtin_subscriber) and deleted
 * with the participant's contained entities or the participant itself.
 *
 * The readers are local: they have no engine reader and are never announced; the core delivers
 * discovery events to them (DAVEParticipant_registerBuiltinTopic) through the transforms of
 * src/builtin. */
#include "redevadi/domain/dds_c_service_request_channel.h"
#include <cstring>
#include <mutex>
#include <new>

#include "builtin/dds_c_builtin_topic_plugin.h"
#include "builtin/dds_c_builtin_topic_transform.h"
#include "common/dds_activity.h"
#include "common/dds_log.h"
#include "dave/discovery/dave_discovery_data.h"
#include "domain/dds_c_domain_participant_components.h"
#include "domain/dds_c_domain_participant_par_impl.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_domain_participant_teardown.h"
#include "domain/dds_c_domain_participant_instance_state.h"
#include "domain/dds_c_domain_participant_record.h"
#include "publication/dds_c_publisher_impl.h"
#include "redevadi/builtin/dds_c_builtin_topic_data.h"
#include "redevadi/publication/dds_c_publisher.h"
#include "redevadi/publication/dds_c_publisher_qos.h"
#include "redevadi/domain/dds_c_builtin.h"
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
constexpr DDS_Long kBuiltinTopicKind = DDS_BUILTIN_TOPIC_SUFFIX;

/* The type name is read from the type's exported name variable at each use: an application may
 * store another name there before it creates participants. */
struct Kind {
    const char *topic;
    const char *(*type)();
    DAVETypePlugin *(*plugin)();
    DISCBuiltinTopicTransform transform;
};

// The index into this table is shared by typesRegistered, topicSlot and each loop over the four
// kinds, so a row can move only together with its entry in topicSlot. The type names sit behind
// lambdas because a plain pointer here would freeze the value the variable had when the table was
// initialized.
const Kind kKinds[4] = {
        {DDS_PARTICIPANT_TOPIC_NAME_VALUE, [] { return DDS_PARTICIPANT_TYPE_NAME; },
         &DDS_ParticipantBuiltinTopicDataPlugin_new, &DDS_ParticipantBuiltinTopicDataTransform},
        {DDS_PUBLICATION_TOPIC_NAME_VALUE, [] { return DDS_PUBLICATION_TYPE_NAME; },
         &DDS_PublicationBuiltinTopicDataPlugin_new, &DDS_PublicationBuiltinTopicDataTransform},
        {DDS_SUBSCRIPTION_TOPIC_NAME_VALUE, [] { return DDS_SUBSCRIPTION_TYPE_NAME; },
         &DDS_SubscriptionBuiltinTopicDataPlugin_new, &DDS_SubscriptionBuiltinTopicDataTransform},
        {DDS_TOPIC_TOPIC_NAME_VALUE, [] { return DDS_TOPIC_TYPE_NAME; }, &DDS_TopicBuiltinTopicDataPlugin_new,
         &DDS_TopicBuiltinTopicDataTransform},
};

/* What the participant's `builtin` slot holds: the builtin record and which of the discovery
 * types this participant registered. */
struct BuiltinEntities {
    // The record is initialized before anything can look into it, so a fresh object reads as
    // "nothing made yet".
    BuiltinEntities() { DDS_Builtin_initializeI(&record); }
    DDS_Builtin record;
    // Kept outside the record on purpose: resetting the record after a deletion leaves these flags
    // alone, and a second round of creation skips the registrations already done. There is one
    // flag per kind, so an attempt that stopped halfway resumes at the first type still missing.
    bool typesRegistered[4] = {};

    // Returns a reference to the record's own field, so callers can test the slot and assign it
    // through the same expression.
    DDS_Topic *&topic(int kind) { return *topicSlot(kind); }
    // Readers are found by topic name, not by position. The kind must be 0 to 3, as it indexes
    // kKinds unchecked.
    DDS_DataReader *reader(int kind) { return DDS_Builtin_lookup_datareaderI(&record, kKinds[kind].topic); }
    void setReader(int kind, DDS_DataReader *r) { DDS_Builtin_set_datareaderI(&record, kKinds[kind].topic, r); }

private:
    DDS_Topic **topicSlot(int kind)
    {
        // The order must match kKinds: kind 2, for example, is the subscription row there and has
        // to give subscription_topic here. A mismatch would store one topic under the name of
        // another.
        DDS_Topic **slots[4] = {&record.participant_topic, &record.publication_topic, &record.subscription_topic,
                                &record.topic_topic};
        return slots[kind];
    }
};

/* Creation and deletion of the builtin entities of any participant, one at a time. */
std::recursive_mutex &builtinMutex()
{
    // Recursive because the entry points nest: the public subscriber getter holds it while it
    // calls get_builtin_subscriberI and register_builtin_readerI, and both lock it again. With a
    // plain mutex that second lock would be undefined behaviour, typically a deadlock. As a
    // function-local static it is constructed on first use, even if threads race for it.
    static std::recursive_mutex mutex;
    return mutex;
}

BuiltinEntities *entitiesOf(DDS_DomainParticipant *participant)
{
    // Takes no lock itself; callers that may create or change the record hold builtinMutex. The
    // result is null until the first demand. The cast relies on the slot never holding anything
    // but a BuiltinEntities.
    return static_cast<BuiltinEntities *>(participant->builtin);
}

DDS_Topic *createTopic(DDS_DomainParticipant *participant, const Kind &kind)
{
    // Initialized first and finalized on every path, so the QoS can be finalized even if fetching
    // the defaults fails; the topic is then null.
    DDS_TopicQos qos = DDS_TOPIC_QOS_DEFAULT;
    DDS_TopicQos_initialize(&qos);
    DDS_Topic *topic = nullptr;
    if (DDS_TopicQos_get_defaultI(&qos) == DDS_RETCODE_OK) {
        // Set after the defaults are loaded, since loading them later could overwrite both values.
        // Whatever the defaults say, builtin topics are transient local and reliable.
        qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        DDS_Boolean needEnable = DDS_BOOLEAN_FALSE;
        topic = DDS_Topic_createI(&needEnable, participant, kind.topic, kind.type(), &qos, DDS_BOOLEAN_FALSE, nullptr,
                                  DDS_STATUS_MASK_NONE, kBuiltinTopicKind, nullptr);
        // Creation only reports through needEnable whether the topic should be enabled; doing so
        // is left to this function. A failed enable is logged and the topic is still returned, so
        // the caller sees null only when no topic was made.
        if (topic != nullptr && needEnable && DDS_Entity_enable(DDS_Topic_as_entity(topic)) != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, VOX_LOG_ENABLE_FAILURE_s, kind.topic);
        }
    }
    DDS_TopicQos_finalize(&qos);
    return topic;
}

/* A builtin subscriber with the builtin QoS; the meta subscriber (kind 137) gets the listener
 * that hands data-on-readers to each reader. */
DDS_Subscriber *createSubscriber(DDS_DomainParticipant *participant, DDS_Boolean *needEnable, DDS_Long kind)
{
    DDS_SubscriberQos qos = DDS_SUBSCRIBER_QOS_DEFAULT;
    DDS_SubscriberQos_initialize(&qos);
    DDS_Subscriber *subscriber = nullptr;
    if (DDS_Builtin_get_default_subscriber_qosI(&qos)) {
        // Applied on top of the loaded defaults, so it has to follow the call that fills the QoS.
        qos.protocol.vendor_specific_entity = DDS_BOOLEAN_TRUE;
        // Any kind other than the meta one is created as DDS_BUILTIN_SUBSCRIBER_KIND, without
        // listener and with an empty status mask. Listener, mask and kind all hang on this one
        // test and have to stay consistent with each other.
        const bool meta = kind == DDS_BUILTIN_META_SUBSCRIBER_KIND;
        subscriber = DDS_Subscriber_createI(needEnable, participant, &qos, DDS_BOOLEAN_TRUE,
                                            meta ? &DDS_BUILTIN_SUBSCRIBER_LISTENER_GLOBAL : nullptr,
                                            meta ? DDS_DATA_ON_READERS_STATUS : DDS_STATUS_MASK_NONE,
                                            meta ? DDS_BUILTIN_META_SUBSCRIBER_KIND : DDS_BUILTIN_SUBSCRIBER_KIND,
                                            nullptr, DDS_DomainParticipant_get_workerI(participant));
    }
    DDS_SubscriberQos_finalize(&qos);
    if (subscriber == nullptr) {
        DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "subscriber");
    }
    return subscriber;
}

/* The group kind of the builtin publisher. */
constexpr DDS_Long kBuiltinPublisherKind = 136;

DDS_Publisher *createPublisher(DDS_DomainParticipant *participant, DDS_Boolean *needEnable)
{
    DDS_PublisherQos qos = DDS_PUBLISHER_QOS_DEFAULT;
    DDS_PublisherQos_initialize(&qos);
    DDS_Publisher *publisher = nullptr;
    if (DDS_Builtin_get_default_publisher_qosI(&qos)) {
        qos.protocol.vendor_specific_entity = DDS_BOOLEAN_TRUE;
        // The publisher comes back not yet enabled; needEnable passes that duty up to the caller,
        // which first records the pointer.
        publisher = DDS_Publisher_createI(needEnable, participant, &qos, DDS_BOOLEAN_TRUE, nullptr,
                                          DDS_STATUS_MASK_NONE, kBuiltinPublisherKind, nullptr,
                                          DDS_DomainParticipant_get_workerI(participant));
    }
    DDS_PublisherQos_finalize(&qos);
    if (publisher == nullptr) {
        DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "publisher");
    }
    return publisher;
}

/* The record of the participant, made on first need (under builtinMutex). */
BuiltinEntities *assertEntities(DDS_DomainParticipant *participant)
{
    BuiltinEntities *entities = entitiesOf(participant);
    if (entities == nullptr) {
        // The nothrow form turns lack of memory into a null result. An exception would otherwise
        // travel out through the extern "C" functions that call this.
        entities = new (std::nothrow) BuiltinEntities;
        if (entities == nullptr) {
            DDSLog_exception(kSubmodule, DDS_LOG_OUT_OF_RESOURCES_s, "builtin entities");
            return nullptr;
        }
        participant->builtin = entities;
    }
    return entities;
}

/* Enables what a getter made; a group that cannot be enabled is deleted and forgotten. */
template <typename T, typename Enable, typename Remove>
T *enableMade(T *entity, DDS_Boolean needEnable, T *&slot, Enable enable, Remove remove, const char *what)
{
    // Covers two cases with one exit: a failed creation passes on as null, and a group that
    // already existed, for which the getter left needEnable false, is returned without being
    // enabled a second time.
    if (entity == nullptr || !needEnable) {
        return entity;
    }
    const DDS_ReturnCode_t rc = enable(entity);
    if (rc == DDS_RETCODE_OK) {
        return entity;
    }
    DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_ENABLE_TEMPLATE, "%s with error code %d", what,
                             static_cast<int>(rc));
    // The slot is cleared before the entity is removed, so code that consults the record during
    // the removal no longer finds it. The entity parameter is a copy of the pointer and stays
    // usable after the slot is null.
    slot = nullptr;
    (void) remove(entity);
    return nullptr;
}

DDS_DataReader *createReader(DDS_Subscriber *subscriber, DDS_Topic *topic)
{
    DDS_Boolean autoenable = DDS_BOOLEAN_FALSE;
    DDS_TopicDescription *description = DDS_Topic_as_topicdescription(topic);
    // The topic's own name is passed along with the description. The reader is not recorded here;
    // that happens in DDS_DomainParticipant_register_builtin_readerI, once the core has accepted
    // it.
    DDS_DataReader *reader = DDS_Subscriber_create_builtin_datareader_disabledI(
            subscriber, &autoenable, description, DDS_Subscriber_get_participant(subscriber),
            DDS_TopicDescription_get_name(description));
    // A reader that cannot be enabled is deleted from its subscriber again, so the caller gets
    // either a reader ready for registration or null, and has nothing to clean up.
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
    DDS_Builtin &record = entities->record;
    // A reader the application deleted itself is gone already.
    for (int i = 0; i < 4; ++i) {
        DDS_DataReader *reader = entities->reader(i);
        // The recorded pointer is only compared with what the subscriber holds now and is never
        // dereferenced, as it may point to a deleted reader. This has to run before
        // DDS_Builtin_shutdownI, which would otherwise still find the stale pointer in the record.
        if (reader != nullptr && DDS_Subscriber_lookup_datareaderI(record.builtin_subscriber, nullptr, nullptr, nullptr,
                                                                   kKinds[i].topic) != reader) {
            entities->setReader(i, nullptr);
        }
    }
    // Whatever code the shutdown gives on failure, callers see DDS_RETCODE_ERROR. The record is
    // not reset here; delete_builtin_entitiesI does that, and only after success.
    if (DDS_Builtin_shutdownI(&record, participant) != DDS_RETCODE_OK) {
        result = DDS_RETCODE_ERROR;
    }
    return result;
}

}  // namespace

extern "C" {

// Builds in order of dependency: a topic needs its registered type, and a reader needs both its
// topic and the subscriber. The steps share the flag made, so the first failure skips the rest and
// leads to one common rollback. The caller gets either the complete set or null.
DDS_Subscriber *DDS_DomainParticipant_get_builtin_subscriber(DDS_DomainParticipant *self)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_GET_BUILTIN_SUBSCRIBER);
    // Held for the whole construction, so a second thread asking at the same time waits and then
    // finds the finished subscriber instead of building another.
    std::lock_guard<std::recursive_mutex> lock(builtinMutex());
    BuiltinEntities *entities = entitiesOf(self);
    // A recorded subscriber ends the call at once, without a look at its readers. An application
    // that deleted one of them gets the same subscriber back and no replacement reader.
    if (entities != nullptr && entities->record.builtin_subscriber != nullptr) {
        return entities->record.builtin_subscriber;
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
    // If registration fails for index 1, for instance, made turns false and indexes 2 and 3 are
    // not tried. The type of index 0 stays flagged, so the next call goes straight to its topic.
    for (int i = 0; i < 4 && made; ++i) {
        if (!entities->typesRegistered[i]) {
            DAVETypePlugin *plugin = kKinds[i].plugin();
            // The null test comes first, so registration is never called without a plug-in. The
            // plug-in made here is handed back for deletion whether or not the registration
            // worked, and no pointer to it is kept.
            made = plugin != nullptr &&
                   DDS_DomainParticipant_register_type(self, kKinds[i].type(), plugin, nullptr) == DDS_RETCODE_OK;
            DDS_BuiltinTopicDataPlugin_delete(plugin);
            entities->typesRegistered[i] = made;
        }
        if (made && entities->topic(i) == nullptr) {
            // The result is stored before it is tested, so the rollback below can find each topic
            // that was made. A failure stores null, which leaves the slot as empty as it was.
            made = (entities->topic(i) = createTopic(self, kKinds[i])) != nullptr;
        }
    }
    if (made) {
        DDS_Boolean needEnable = DDS_BOOLEAN_FALSE;
        // This call already puts the subscriber in the record while it is still disabled, which is
        // why the slot is passed to enableMade: a failed enable has to take it out again.
        DDS_Subscriber *subscriber = DDS_DomainParticipant_get_builtin_subscriberI(self, nullptr, &needEnable,
                                                                                   DDS_BOOLEAN_TRUE,
                                                                                   DDS_BUILTIN_SUBSCRIBER_KIND);
        made = enableMade(subscriber, needEnable, entities->record.builtin_subscriber,
                          [](DDS_Subscriber *s) { return DDS_Entity_enable(&s->entity); },
                          [self](DDS_Subscriber *s) { return DDS_DomainParticipant_delete_subscriber(self, s); },
                          "Builtin subscriber") != nullptr;
    }
    for (int i = 0; i < 4 && made; ++i) {
        DDS_DataReader *reader = createReader(entities->record.builtin_subscriber, entities->topic(i));
        // Registration both connects the reader to the core and records it. The short circuit
        // keeps a null reader away from it, and the loop condition stops at the first failure.
        made = reader != nullptr && DDS_DomainParticipant_register_builtin_readerI(self, reader);
    }
    if (!made) {
        // Type registrations are not undone by this rollback; their flags stay set and a later
        // call builds on them.
        DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "builtin subscriber");
        (void) deleteEntities(self, entities);
        return nullptr;
    }
    return entities->record.builtin_subscriber;
}

DDS_Publisher *DDS_DomainParticipant_get_builtin_publisher(DDS_DomainParticipant *self)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_GET_BUILTIN_PUBLISHER);
    std::lock_guard<std::recursive_mutex> lock(builtinMutex());
    DDS_Boolean needEnable = DDS_BOOLEAN_FALSE;
    DDS_Publisher *publisher = DDS_DomainParticipant_get_builtin_publisherI(self, nullptr, &needEnable, DDS_BOOLEAN_TRUE);
    // Read only after the getter has run, because on the first call that getter is what makes the
    // record. Read earlier, the pointer would be null and the new publisher would be reported as
    // missing.
    BuiltinEntities *entities = entitiesOf(self);
    if (publisher == nullptr || entities == nullptr) {
        return nullptr;
    }
    // needEnable is true only if the publisher was made in this very call and wants enabling, so
    // later calls return the recorded one untouched.
    return enableMade(publisher, needEnable, entities->record.builtin_publisher,
                      [](DDS_Publisher *p) { return DDS_Entity_enable(DDS_Publisher_as_entity(p)); },
                      [self](DDS_Publisher *p) { return DDS_DomainParticipant_delete_publisher(self, p); },
                      "Builtin publisher");
}

DDS_Subscriber *DDS_DomainParticipant_get_builtin_subscriberI(DDS_DomainParticipant *self, DDS_Boolean *created,
                                                              DDS_Boolean *need_enable, DDS_Boolean create,
                                                              DDS_Long kind)
{
    // Both outputs are cleared before any check, so a caller can read them after every return,
    // including the failing ones.
    if (created != nullptr) {
        *created = DDS_BOOLEAN_FALSE;
    }
    if (need_enable != nullptr) {
        *need_enable = DDS_BOOLEAN_FALSE;
    }
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    std::lock_guard<std::recursive_mutex> lock(builtinMutex());
    // With create false this is a pure lookup: a participant without a record gets null and no
    // record is allocated for it.
    BuiltinEntities *entities = create ? assertEntities(self) : entitiesOf(self);
    if (entities == nullptr) {
        return nullptr;
    }
    // The record is searched by kind, so having the ordinary subscriber does not satisfy a request
    // for the meta one.
    DDS_Subscriber *subscriber = DDS_Builtin_lookup_subscriberI(&entities->record, kind);
    if (subscriber != nullptr || !create) {
        return subscriber;
    }
    DDS_Boolean needEnable = DDS_BOOLEAN_FALSE;
    subscriber = createSubscriber(self, &needEnable, kind);
    if (subscriber != nullptr) {
        // Recorded while still disabled. A caller that asked for creation must look at need_enable
        // and enable the subscriber itself, as the public getter does through enableMade.
        DDS_Builtin_set_subscriberI(&entities->record, kind, subscriber);
        DDSLog_messageTemplate(VOX_LOG_BIT_LOCAL, kSubmodule, VOX_LOG_CREATE_TEMPLATE, "%s", "Built-in subscriber.\n");
        if (created != nullptr) {
            *created = DDS_BOOLEAN_TRUE;
        }
        if (need_enable != nullptr) {
            *need_enable = needEnable;
        }
    }
    return subscriber;
}

DDS_Publisher *DDS_DomainParticipant_create_builtin_publisher_disabledI(DDS_DomainParticipant *self,
                                                                        DDS_Boolean *need_enable)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    std::lock_guard<std::recursive_mutex> lock(builtinMutex());
    // Makes a publisher without looking for one already recorded, so callers check that first, as
    // get_builtin_publisherI does. A second call would replace the recorded pointer.
    BuiltinEntities *entities = assertEntities(self);
    if (entities == nullptr) {
        return nullptr;
    }
    DDS_Boolean needEnable = DDS_BOOLEAN_FALSE;
    DDS_Publisher *publisher = createPublisher(self, &needEnable);
    if (publisher != nullptr) {
        entities->record.builtin_publisher = publisher;
        DDSLog_messageTemplate(VOX_LOG_BIT_LOCAL, kSubmodule, VOX_LOG_CREATE_TEMPLATE, "%s", "Built-in publisher.\n");
    }
    // Reached after a failed creation too. The two early returns above leave the caller's flag
    // untouched, so get_builtin_publisherI clears it before it calls here.
    if (need_enable != nullptr) {
        *need_enable = needEnable;
    }
    return publisher;
}

DDS_Publisher *DDS_DomainParticipant_get_builtin_publisherI(DDS_DomainParticipant *self, DDS_Boolean *created,
                                                            DDS_Boolean *need_enable, DDS_Boolean create)
{
    if (created != nullptr) {
        *created = DDS_BOOLEAN_FALSE;
    }
    if (need_enable != nullptr) {
        *need_enable = DDS_BOOLEAN_FALSE;
    }
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    std::lock_guard<std::recursive_mutex> lock(builtinMutex());
    BuiltinEntities *entities = entitiesOf(self);
    // Three cases leave here: a recorded publisher is returned whatever create says, while with
    // create false both a missing record and an empty slot give null. Only an absent publisher
    // with create true goes on to creation.
    if ((entities != nullptr && entities->record.builtin_publisher != nullptr) || !create) {
        return entities != nullptr ? entities->record.builtin_publisher : nullptr;
    }
    // Locks the mutex again on the same thread. It also fills need_enable, so this function sets
    // nothing but created.
    DDS_Publisher *publisher = DDS_DomainParticipant_create_builtin_publisher_disabledI(self, need_enable);
    if (publisher != nullptr && created != nullptr) {
        *created = DDS_BOOLEAN_TRUE;
    }
    return publisher;
}

DDS_ReturnCode_t DDS_DomainParticipant_get_default_builtin_datareader_qosI(DDS_DomainParticipant *self,
                                                                          DDS_DataReaderQos *qos,
                                                                          const char *topic_name)
{
    // Turns the boolean answer into a return code. Fetching the record through get_builtinI makes
    // one if the participant has none, so asking for a QoS can allocate.
    return DDS_Builtin_get_default_datareader_qosI(DDS_DomainParticipant_get_builtinI(self), qos, self, topic_name)
                   ? DDS_RETCODE_OK
                   : DDS_RETCODE_ERROR;
}

DDS_Boolean DDS_DomainParticipant_get_default_builtin_datawriter_qosI(DDS_DomainParticipant *self,
                                                                     DDS_DataWriterQos *qos, const char *topic_name)
{
    return DDS_Builtin_get_default_datawriter_qosI(DDS_DomainParticipant_get_builtinI(self), qos, topic_name,
                                                   DDS_BOOLEAN_FALSE);
}

DDS_Boolean DDS_DomainParticipant_is_builtin_subscriberI(DDS_DomainParticipant *self, DDS_Subscriber *subscriber)
{
    if (self == nullptr || subscriber == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    std::lock_guard<std::recursive_mutex> lock(builtinMutex());
    BuiltinEntities *entities = entitiesOf(self);
    // Compares the pointer with the builtin_subscriber slot alone. A participant without a record
    // answers false and does not get one through the question.
    return entities != nullptr && entities->record.builtin_subscriber == subscriber ? DDS_BOOLEAN_TRUE
                                                                                    : DDS_BOOLEAN_FALSE;
}

DDS_DataReader *DDS_DomainParticipant_lookup_builtin_service_request_readerI(DDS_DomainParticipant *self,
                                                                            DDS_Long service_id)
{
    DDS_Builtin *record = DDS_DomainParticipant_get_builtinI(self);
    if (record == nullptr) {
        return nullptr;
    }
    // Each call replaces the previous id, also when the reader exists already. It is stored before
    // the call that may make the reader.
    record->user_service_request_service_id = service_id;
    // Made on first need, with the channel whose internal reader feeds it.
    return DDS_DomainParticipant_assert_service_request_user_readerI(self);
}

DDS_DataReader *DDS_DomainParticipant_get_core_service_request_reader(DDS_DomainParticipant *self, DDS_Boolean secure)
{
    DDS_Builtin *record = DDS_DomainParticipant_get_builtinI(self);
    // A participant without a record gets an empty one first; null stands for a null participant,
    // lack of memory or a lookup that found no reader.
    return record != nullptr ? DDS_Builtin_get_core_service_request_reader(record, secure) : nullptr;
}

DDS_ReturnCode_t DDS_DomainParticipant_delete_builtin_entitiesI(DDS_DomainParticipant *self)
{
    if (self == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The instance-state topics no endpoint uses any more go too (made again on demand).
    DDS_DomainParticipant_delete_instance_state_topicsI(self);
    // Taken only after the instance-state topics are dealt with, so this function does not hold
    // the mutex during that call.
    std::lock_guard<std::recursive_mutex> lock(builtinMutex());
    BuiltinEntities *entities = entitiesOf(self);
    if (entities == nullptr) {
        return DDS_RETCODE_OK;
    }
    // On success the record is reset in place and the object kept, so pointers handed out by
    // get_builtinI stay valid. On failure it is left as it is, and a later call can try again with
    // what remains.
    const DDS_ReturnCode_t result = deleteEntities(self, entities);
    if (result == DDS_RETCODE_OK) {
        // The types stay registered: a later builtin subscriber finds them.
        DDS_Builtin_initializeI(&entities->record);
    }
    return result;
}

}  // extern "C"

// Gives other code the same mutex, so it can keep the builtin entities unchanged across several
// steps. As the mutex is recursive, the functions here can be called while it is held.
std::recursive_mutex &dds::builtinEntitiesMutex()
{
    return builtinMutex();
}

extern "C" {

DDS_Builtin *DDS_DomainParticipant_get_builtinI(DDS_DomainParticipant *self)
{
    if (self == nullptr) {
        return nullptr;
    }
    // The lock covers the test and the creation, so two threads cannot both make a record. The
    // returned pointer outlives the lock and is valid until
    // DDS_DomainParticipant_free_builtin_entitiesI.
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
    return &entities->record;
}

// Unlike get_builtinI this never makes a record: null means nothing builtin has been asked for
// yet, or the participant itself is null.
DDS_Builtin *DDS_DomainParticipant_peek_builtinI(DDS_DomainParticipant *self)
{
    // The record is made once and kept until the participant goes: no lock is needed to find it.
    BuiltinEntities *entities = self != nullptr ? entitiesOf(self) : nullptr;
    return entities != nullptr ? &entities->record : nullptr;
}

void DDS_DomainParticipant_set_builtin_entities_nullI(DDS_DomainParticipant *self)
{
    if (self == nullptr) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(builtinMutex());
    BuiltinEntities *entities = entitiesOf(self);
    if (entities != nullptr) {
        // Forgotten, not deleted (their owner deletes them); the type registrations stay.
        for (int i = 0; i < 4; ++i) {
            entities->topic(i) = nullptr;
            entities->setReader(i, nullptr);
        }
        // With this slot empty the next get_builtin_subscriber builds a new set, skipping the type
        // registrations. The publisher's slot is not touched.
        entities->record.builtin_subscriber = nullptr;
    }
}

DDS_DataReader *DDS_DomainParticipant_get_builtin_datareaderI(DDS_DomainParticipant *self, const char *topic_name)
{
    if (self == nullptr || topic_name == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::recursive_mutex> lock(builtinMutex());
    BuiltinEntities *entities = entitiesOf(self);
    for (int i = 0; entities != nullptr && i < 4; ++i) {
        // The topic must exist as well as match by name. An unknown name gives null, as does a
        // known one whose reader is not recorded, and nothing is created by asking.
        if (entities->topic(i) != nullptr && std::strcmp(kKinds[i].topic, topic_name) == 0) {
            return entities->reader(i);
        }
    }
    return nullptr;
}

void DDS_DomainParticipant_free_builtin_entitiesI(DDS_DomainParticipant *self)
{
    if (self == nullptr) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(builtinMutex());
    // Frees the bookkeeping object, not the entities it points to, so those have to be deleted
    // beforehand or the record of them is lost. Deleting null is harmless, so a participant that
    // never had builtin entities needs no special case.
    delete entitiesOf(self);
    // Without this a later call would take the freed object for a live record. The registration
    // flags go with it.
    self->builtin = nullptr;
}

}  // extern "C"

extern "C" {

DDS_Boolean DDS_DomainParticipant_register_builtin_readerI(DDS_DomainParticipant *self, DDS_DataReader *reader)
{
    if (self == nullptr || reader == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    const char *topic = DDS_TopicDescription_get_name(reader->topic_description);
    std::lock_guard<std::recursive_mutex> lock(builtinMutex());
    BuiltinEntities *entities = entitiesOf(self);
    // A missing record or an unnamed topic keeps the loop from running at all, and a name outside
    // the four falls through it; both end in the false below.
    for (int i = 0; i < 4 && entities != nullptr && topic != nullptr; ++i) {
        if (std::strcmp(topic, kKinds[i].topic) != 0) {
            continue;
        }
        // The core hands this reader the discovery events of its topic.
        // The transform lends the sample the buffers of the reader's pool record, its type
        // plug-in's endpoint data.
        if (!DDS_DomainParticipantDiscovery_register_builtin_readerI(&self->discovery, reader,
                                                                     DDS_DomainParticipant_get_workerI(self))) {
            return DDS_BOOLEAN_FALSE;
        }
        // Recorded only once the core has accepted the reader, so a failed registration leaves
        // this kind's entry as it was.
        entities->setReader(i, reader);
        return DDS_BOOLEAN_TRUE;
    }
    return DDS_BOOLEAN_FALSE;
}

}  // extern "C"
