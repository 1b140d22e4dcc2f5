/* The participant's record of its builtin entities (redevadi/domain/dds_c_builtin.h). */
#include "redevadi/domain/dds_c_builtin.h"

#include <chrono>
#include <cstring>
#include <thread>
#include <initializer_list>
#include <iterator>

#include "builtin/dds_c_builtin_topic_plugin.h"
#include "builtin/dds_c_builtin_topic_transform.h"
#include "common/dds_log.h"
#include "dave/discovery/dave_discovery_data.h"
#include "redevadi/builtin/dds_c_builtin_topic_data.h"
#include "redevadi/builtin/dds_c_instance_state.h"
#include "redevadi/builtin/dds_c_participant_generic_message.h"
#include "redevadi/builtin/dds_c_service_request.h"
#include "redevadi/domain/dds_c_domain_participant.h"
#include "redevadi/domain/dds_c_entity.h"
#include "redevadi/publication/dds_c_data_writer.h"
#include "redevadi/publication/dds_c_publisher.h"
#include "redevadi/subscription/dds_c_subscriber.h"
#include "redevadi/subscription/dds_c_datareader_queue.h"
#include "domain/dds_c_domain_participant_record.h"
#include "redevadi/topic/dds_c_topic_qos.h"
#include "subscription/dds_c_subscription_impl.h"
#include "topic/dds_c_topic_impl.h"

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_BUILTIN;

// These spellings are what the name comparisons below test against, while the exported
// DDS_*_TOPIC_NAME variables repeat some of the same strings. Changing a name in one place alone
// would make lookups miss a topic that was created under the other spelling.
constexpr const char *kCoreServiceRequest = "DAVEServiceRequest";
constexpr const char *kCoreSecureServiceRequest = "DAVEServiceRequestSecure";
constexpr const char *kServiceRequest = "DDSServiceRequest";
constexpr const char *kStatelessMessage = "DCPSParticipantStatelessMessage";
constexpr const char *kVolatileMessage = "DCPSParticipantVolatileMessageSecure";
constexpr const char *kGenericMessageType = "ParticipantGenericMessage";

// A null `a` compares unequal to everything, so callers can pass an unchecked topic name as the
// first argument. `b` goes straight to strcmp and has to be a real string.
bool same(const char *a, const char *b)
{
    return a != nullptr && std::strcmp(a, b) == 0;
}

/* The slot of one of the seven user-visible names in a table of the record's members. */
template <typename T>
T **userSlot(const char *name, T **participant, T **publication, T **subscription, T **topic, T **serviceRequest,
             T **stateless, T **volatileSecure)
{
    // The result is the address of a member rather than its value, so one table serves both the
    // lookups, which read through it, and the setters, which write through it.
    if (same(name, DDS_PARTICIPANT_TOPIC_NAME_VALUE)) {
        return participant;
    }
    if (same(name, DDS_PUBLICATION_TOPIC_NAME_VALUE)) {
        return publication;
    }
    if (same(name, DDS_SUBSCRIPTION_TOPIC_NAME_VALUE)) {
        return subscription;
    }
    if (same(name, DDS_TOPIC_TOPIC_NAME_VALUE)) {
        return topic;
    }
    if (same(name, kServiceRequest)) {
        return serviceRequest;
    }
    if (same(name, kStatelessMessage)) {
        return stateless;
    }
    if (same(name, kVolatileMessage)) {
        return volatileSecure;
    }
    // Null here means the name is not one of the seven. A known name whose entity does not exist
    // yet gives a non-null slot that holds null, and callers have to keep the two cases apart.
    return nullptr;
}

// Binds the table to the topic members. The two DAVE service request names are not in it, so
// DDS_Builtin_set_topicI handles them itself. The argument order must follow userSlot's
// parameters: all seven have the same type, so the compiler would not notice a swap.
DDS_Topic **topicSlot(DDS_Builtin *self, const char *name)
{
    return userSlot<DDS_Topic>(name, &self->participant_topic, &self->publication_topic, &self->subscription_topic,
                               &self->topic_topic, &self->service_request_topic, &self->stateless_message_topic,
                               &self->volatile_message_secure_topic);
}

// Same table for the readers. DDSServiceRequest leads to the user reader here; the core service
// request readers are reached through DDS_Builtin_get_core_service_request_reader instead.
DDS_DataReader **readerSlot(DDS_Builtin *self, const char *name)
{
    return userSlot<DDS_DataReader>(name, &self->participant_reader, &self->publication_reader,
                                    &self->subscription_reader, &self->topic_reader,
                                    &self->service_request_user_reader, &self->stateless_message_reader,
                                    &self->volatile_message_secure_reader);
}

/* Deletes a member through `remove` and clears it; false (logged) when the deletion failed. */
template <typename T, typename Remove>
bool deleteMember(T *&member, Remove remove, const char *what)
{
    // An absent entity counts as deleted. That lets teardown run on a half-built record, and lets
    // it be called again after an earlier attempt stopped midway.
    if (member == nullptr) {
        return true;
    }
    // On failure the pointer stays set, so the record still refers to the entity and a later call
    // can try again.
    if (remove(member) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, VOX_LOG_DESTRUCTION_FAILURE_s, what);
        return false;
    }
    member = nullptr;
    return true;
}

// These callbacks do nothing on purpose of their slots: they give the two global listeners below a
// callable function for each event, so a dispatcher finds no null entry there.
void onRequestedDeadlineMissed(void *, DDS_DataReader *, const DDS_RequestedDeadlineMissedStatus *) {}
void onRequestedIncompatibleQos(void *, DDS_DataReader *, const DDS_RequestedIncompatibleQosStatus *) {}
void onSampleRejected(void *, DDS_DataReader *, const DDS_SampleRejectedStatus *) {}
void onLivelinessChanged(void *, DDS_DataReader *, const DDS_LivelinessChangedStatus *) {}
void onDataAvailable(void *, DDS_DataReader *) {}
void onSubscriptionMatched(void *, DDS_DataReader *, const DDS_SubscriptionMatchedStatus *) {}
void onSampleLost(void *, DDS_DataReader *, const DDS_SampleLostStatus *) {}
void onInconsistentTopic(void *, DDS_Topic *, const DDS_InconsistentTopicStatus *) {}

/* The meta subscriber's readers each get their own data-available callback. */
void onDataOnReaders(void *, DDS_Subscriber *subscriber)
{
    // The event is logged and then passed on to the readers, so the data still reaches their own
    // callbacks. The result of the notification is dropped because a void callback has nowhere to
    // report it.
    DDSLog_warn(kSubmodule, VOX_LOG_ANY_s,
                "on_data_on_readers not supported for the builtin subscriber. Readers of the builtin subscriber "
                "are notified one by one.");
    (void) DDS_Subscriber_notify_datareaders(subscriber);
}

}  // namespace

extern "C" {

// The characters are const but the pointers are not, so these exported variables can be reassigned
// at run time. The channel-name lookups in this file compare with the k constants above and would
// not follow such a change.
const char *DDS_PARTICIPANT_TRUSTED_TOPIC_NAME = "DCPSParticipantSecure";
const char *DDS_PUBLICATION_TRUSTED_TOPIC_NAME = "DCPSPublicationSecure";
const char *DDS_SUBSCRIPTION_TRUSTED_TOPIC_NAME = "DCPSSubscriptionSecure";
const char *DDS_PARTICIPANT_MESSAGE_TOPIC_NAME = "DCPSParticipantMessage";
const char *DDS_PARTICIPANT_MESSAGE_TRUSTED_TOPIC_NAME = "DCPSParticipantMessageSecure";
const char *DDS_PARTICIPANT_STATE_TOPIC_NAME = "DDSParticipantState";
const char *DDS_PARTICIPANT_PROXY_TOPIC_NAME = "DDSParticipantProxy";
const char *DDS_PARTICIPANT_CONFIG_TOPIC_NAME = "DISCParticipantConfig";
const char *DDS_PARTICIPANT_TRUSTED_CONFIG_TOPIC_NAME = "DISCParticipantConfigSecure";
const char *DDS_PARTICIPANT_BOOTSTRAP_TOPIC_NAME = "DISCParticipantBootstrap";
const char *DDS_SERVICE_REQUEST_TOPIC_NAME = "DDSServiceRequest";
const char *DDS_SERVICE_REQUEST_TRUSTED_TOPIC_NAME = "DDSServiceRequestSecure";
const char *DDS_PARTICIPANT_STATELESS_MESSAGE_TOPIC_NAME = "DCPSParticipantStatelessMessage";
const char *DDS_PARTICIPANT_TRUSTED_VOLATILE_MESSAGE_TOPIC_NAME = "DCPSParticipantVolatileMessageSecure";
// The square brackets belong to the topic name. The type name two lines down is the same word
// without them, so the two are not interchangeable.
const char *DDS_PARTICIPANT_GENERIC_MESSAGE_TOPIC_NAME = "[ParticipantGenericMessage]";
// DDS_Builtin_assert_service_request_internal_topics checks for and creates topics with this name,
// while DDS_Builtin_register_typesI registers under DDS_ServiceRequestTYPENAME. Both have to hold
// the same text or topic creation would ask for a type that was never registered.
const char *DDS_SERVICE_REQUEST_TYPE_NAME = "DDS_ServiceRequest";  // the value of DDS_ServiceRequestTYPENAME
const char *DDS_PARTICIPANT_GENERIC_MESSAGE_TYPE_NAME = "ParticipantGenericMessage";

// The inner braces fill the reader part of the listener and the last entry adds the subscriber's
// own callback. The initializers are positional, so their order must match the struct's fields.
// The leading null is the listener data, which none of the callbacks read.
const struct DDS_SubscriberListener DDS_BUILTIN_SUBSCRIBER_LISTENER_GLOBAL = {
        {nullptr, onRequestedDeadlineMissed, onRequestedIncompatibleQos, onSampleRejected, onLivelinessChanged,
         onDataAvailable, onSubscriptionMatched, onSampleLost},
        onDataOnReaders};
const struct DDS_TopicListener DDS_BUILTIN_TOPIC_LISTENER_GLOBAL = {nullptr, onInconsistentTopic};

// Treats the record as raw storage: members are overwritten without being read or deleted. Run it
// once before any other use; on a record that still holds entities it would lose the pointers that
// DDS_Builtin_shutdownI needs to delete them.
void DDS_Builtin_initializeI(DDS_Builtin *self)
{
    DDS_Builtin_set_entities_nullI(self, DDS_BOOLEAN_TRUE);
    // Set here because DDS_Builtin_set_entities_nullI clears entity pointers and leaves this id
    // alone.
    self->user_service_request_service_id = 0;
}

// Forgets the entities without deleting them. A new pointer member has to be added here as well,
// since initialization relies on this function and teardown takes any non-null member for a live
// entity.
void DDS_Builtin_set_entities_nullI(DDS_Builtin *self, DDS_Boolean all)
{
    self->builtin_subscriber = nullptr;
    self->meta_subscriber = nullptr;
    self->builtin_publisher = nullptr;
    self->participant_topic = nullptr;
    self->publication_topic = nullptr;
    self->subscription_topic = nullptr;
    self->topic_topic = nullptr;
    self->service_request_topic = nullptr;
    self->instance_state_user_topic = nullptr;
    self->participant_reader = nullptr;
    self->publication_reader = nullptr;
    self->subscription_reader = nullptr;
    self->topic_reader = nullptr;
    self->service_request_user_reader = nullptr;
    // With `all` false the members below keep their values: the core service request,
    // instance-state response, stateless and volatile topics, their readers, and the writers. Both
    // subscribers and the publisher have been cleared by then in either case.
    if (!all) {
        return;
    }
    self->core_service_request_topic = nullptr;
    self->core_secure_service_request_topic = nullptr;
    self->instance_state_response_topic = nullptr;
    self->secure_instance_state_response_topic = nullptr;
    self->stateless_message_topic = nullptr;
    self->volatile_message_secure_topic = nullptr;
    self->core_service_request_reader = nullptr;
    self->core_secure_service_request_reader = nullptr;
    self->stateless_message_reader = nullptr;
    self->volatile_message_secure_reader = nullptr;
    self->service_request_writer = nullptr;
    self->secure_service_request_writer = nullptr;
    self->stateless_message_writer = nullptr;
    self->volatile_message_secure_writer = nullptr;
}

// Returns null both for a name outside the table and for a known topic that has not been set, so
// null alone does not tell which. The DAVE service request names fall in the first group.
DDS_Topic *DDS_Builtin_lookup_topicI(DDS_Builtin *self, const char *topic_name)
{
    DDS_Topic **slot = topicSlot(self, topic_name);
    return slot != nullptr ? *slot : nullptr;
}

// Stores the pointer without deleting what the slot held before, and passing a null topic clears
// the slot. A name that matches nothing is ignored without a log entry or a result.
void DDS_Builtin_set_topicI(DDS_Builtin *self, DDS_Topic *topic, const char *topic_name)
{
    // The two DAVE names come first because topicSlot does not know them and would drop them.
    if (same(topic_name, kCoreServiceRequest)) {
        self->core_service_request_topic = topic;
    } else if (same(topic_name, kCoreSecureServiceRequest)) {
        self->core_secure_service_request_topic = topic;
    } else if (DDS_Topic **slot = topicSlot(self, topic_name); slot != nullptr) {
        *slot = topic;
    }
}

// Covers the seven user-visible names, with null for an unknown name as well as for a reader not
// created yet.
DDS_DataReader *DDS_Builtin_lookup_datareaderI(DDS_Builtin *self, const char *topic_name)
{
    DDS_DataReader **slot = readerSlot(self, topic_name);
    return slot != nullptr ? *slot : nullptr;
}

// Overwrites the slot without deleting the previous reader. Unknown names, including the DAVE
// service request ones, leave the record unchanged.
void DDS_Builtin_set_datareaderI(DDS_Builtin *self, const char *topic_name, DDS_DataReader *reader)
{
    if (DDS_DataReader **slot = readerSlot(self, topic_name); slot != nullptr) {
        *slot = reader;
    }
}

// `secure` matters for DDSServiceRequest alone, where one topic name stands for two writers. The
// stateless and volatile names have a single writer each and ignore the flag; any other name gives
// null.
DDS_DataWriter *DDS_Builtin_lookup_datawriterI(DDS_Builtin *self, const char *topic_name, DDS_Boolean secure)
{
    if (same(topic_name, kServiceRequest)) {
        return secure ? self->secure_service_request_writer : self->service_request_writer;
    }
    if (same(topic_name, kStatelessMessage)) {
        return self->stateless_message_writer;
    }
    if (same(topic_name, kVolatileMessage)) {
        return self->volatile_message_secure_writer;
    }
    return nullptr;
}

// Any kind other than the meta one selects the builtin subscriber, so an unexpected value does not
// produce an error. DDS_Builtin_set_subscriberI chooses in the same way, which keeps reads and
// writes on the same member.
DDS_Subscriber *DDS_Builtin_lookup_subscriberI(DDS_Builtin *self, DDS_Long kind)
{
    return kind == DDS_BUILTIN_META_SUBSCRIBER_KIND ? self->meta_subscriber : self->builtin_subscriber;
}

void DDS_Builtin_set_subscriberI(DDS_Builtin *self, DDS_Long kind, DDS_Subscriber *subscriber)
{
    (kind == DDS_BUILTIN_META_SUBSCRIBER_KIND ? self->meta_subscriber : self->builtin_subscriber) = subscriber;
}

// May return null: the secure or plain reader exists only once it has been created, and
// DDS_Builtin_delete_non_user_entities clears both.
DDS_DataReader *DDS_Builtin_get_core_service_request_reader(DDS_Builtin *self, DDS_Boolean secure)
{
    return secure ? self->core_secure_service_request_reader : self->core_service_request_reader;
}

// The record is not consulted: every participant gets the address of the same global table, which
// the caller must not free.
const struct DAVEBuiltinChannelForwarder *DDS_Builtin_get_forwarderI(DDS_Builtin *)
{
    return &DDS_BUILTIN_CHANNEL_FORWARDER;
}

// Can be called repeatedly, since a topic already in the record is kept and just the absent ones
// are created. If the second creation fails, the first topic stays in the record, where
// DDS_Builtin_shutdownI will find it.
DDS_Boolean DDS_Builtin_assert_service_request_internal_topics(DDS_Builtin *self, DDS_DomainParticipant *participant)
{
    if (self == nullptr || participant == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "participant");
        return DDS_BOOLEAN_FALSE;
    }
    // One row per topic: the record member to fill, the name to create it under, whether this
    // participant needs it, and the wording for log messages.
    struct Internal {
        DDS_Topic **member;
        const char *name;
        bool wanted;
        const char *what;
    };
    // The secure twin exists only on a participant that runs the security plug-ins.
    const Internal topics[] = {
            {&self->core_service_request_topic, kCoreServiceRequest, true, "internal service request topic"},
            {&self->core_secure_service_request_topic, kCoreSecureServiceRequest, participant->trust_plugins != nullptr,
             "internal secure service request topic"}};
    for (const Internal &t : topics) {
        // Without security plug-ins the secure row is skipped, its member stays null and the
        // function still succeeds.
        if (*t.member != nullptr || !t.wanted) {
            continue;
        }
        // The type has to be registered before a topic can be created with it. All types are
        // requested because the short form of DDS_Builtin_register_typesI leaves the service
        // request type out. On the second row the check normally finds it registered and skips
        // this.
        if (!DDS_DomainParticipant_is_type_registered(participant, DDS_SERVICE_REQUEST_TYPE_NAME) &&
            DDS_Builtin_register_typesI(participant, DDS_BOOLEAN_TRUE) != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, t.what);
            return DDS_BOOLEAN_FALSE;
        }
        DDS_TopicQos qos = DDS_TOPIC_QOS_DEFAULT;
        DDS_TopicQos_initialize(&qos);
        // The creation call needs somewhere to write this flag; the value is not used afterwards.
        DDS_Boolean needEnable = DDS_BOOLEAN_FALSE;
        // Created disabled: the builtin record's enabling enables them.
        *t.member = DDS_Builtin_get_default_topic_qosI(&qos)
                            ? DDS_Topic_createI(&needEnable, participant, t.name, DDS_SERVICE_REQUEST_TYPE_NAME, &qos,
                                                DDS_BOOLEAN_TRUE, nullptr, DDS_STATUS_MASK_NONE,
                                                DDS_Builtin_get_topic_suffixI(t.name), nullptr)
                            : nullptr;
        // Finalized before the result is tested, so the QoS is released on the failure path too.
        DDS_TopicQos_finalize(&qos);
        // A failure to obtain the default QoS also ends up here, because the expression above then
        // yields null without attempting creation.
        if (*t.member == nullptr) {
            DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, t.what);
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

// Tests a name by asking topicSlot for its slot in a throwaway record. Only the slot's address
// matters, not its content, which is null throughout. DDSServiceRequest gives true, while
// DAVEServiceRequest gives false because it is not user-visible.
DDS_Boolean DDS_Builtin_is_builtin_topicI(const char *topic_name)
{
    DDS_Builtin probe;
    DDS_Builtin_initializeI(&probe);
    return topicSlot(&probe, topic_name) != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_Builtin_is_builtin_internal_topicI(const char *topic_name)
{
    // Keeps null from reaching the DISC lookup; same() would cope with it on its own.
    if (topic_name == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    return DISCBuiltin_isBuiltinTopicName(topic_name) || same(topic_name, kCoreServiceRequest) ||
                           same(topic_name, kCoreSecureServiceRequest)
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

// The stateless, volatile and two DAVE service request topics get the meta suffix. Everything else
// takes the ordinary builtin suffix, including DDSServiceRequest, unknown names and null, so the
// result does not show whether a name is builtin at all.
DDS_Long DDS_Builtin_get_topic_suffixI(const char *topic_name)
{
    return same(topic_name, kStatelessMessage) || same(topic_name, kVolatileMessage) ||
                           same(topic_name, kCoreServiceRequest) || same(topic_name, kCoreSecureServiceRequest)
                   ? DDS_BUILTIN_META_TOPIC_SUFFIX
                   : DDS_BUILTIN_TOPIC_SUFFIX;
}

// Maps a builtin topic name to the name its type is registered under, or null for any other name.
// The returned pointer is the stored string itself, not a copy, so the caller must not free it.
const char *DDS_Builtin_get_type_nameI(const char *topic_name)
{
    // The discovery types' names as the exported name variables hold them now.
    const char *const kDiscovery[4][2] = {{DDS_PARTICIPANT_TOPIC_NAME_VALUE, DDS_PARTICIPANT_TYPE_NAME},
                                          {DDS_PUBLICATION_TOPIC_NAME_VALUE, DDS_PUBLICATION_TYPE_NAME},
                                          {DDS_SUBSCRIPTION_TOPIC_NAME_VALUE, DDS_SUBSCRIPTION_TYPE_NAME},
                                          {DDS_TOPIC_TOPIC_NAME_VALUE, DDS_TOPIC_TYPE_NAME}};
    for (const auto &entry : kDiscovery) {
        if (same(topic_name, entry[0])) {
            return entry[1];
        }
    }
    // The user-visible topic and both internal ones carry the same type, so a single registration
    // serves all three.
    if (same(topic_name, kServiceRequest) || same(topic_name, kCoreServiceRequest) ||
        same(topic_name, kCoreSecureServiceRequest)) {
        return DDS_SERVICE_REQUEST_TYPE_NAME;
    }
    if (same(topic_name, kStatelessMessage) || same(topic_name, kVolatileMessage)) {
        return kGenericMessageType;
    }
    return nullptr;
}

// Gives the position of a discovery topic in the table. Other names, such as the service request
// or message topics, return false and leave `*kind` untouched, so the caller must check the result
// before reading it.
DDS_Boolean DDS_Builtin_get_topic_kindI(DDS_Long *kind, const char *topic_name)
{
    // The position is the answer, so the order is part of the contract: the publication name gives
    // 1 and the topic name gives 3. These numbers must stay in step with the
    // DDS_BUILTIN_TOPIC_KIND constants that DDS_Builtin_get_transform_functionI switches on.
    static const char *const kNames[4] = {DDS_PARTICIPANT_TOPIC_NAME_VALUE, DDS_PUBLICATION_TOPIC_NAME_VALUE,
                                          DDS_SUBSCRIPTION_TOPIC_NAME_VALUE, DDS_TOPIC_TOPIC_NAME_VALUE};
    for (DDS_Long i = 0; i < 4; ++i) {
        if (same(topic_name, kNames[i])) {
            *kind = i;
            return DDS_BOOLEAN_TRUE;
        }
    }
    return DDS_BOOLEAN_FALSE;
}

// The function pointer is returned untyped, so the caller has to cast it back to the transform's
// real signature before calling it. An unknown kind gives null, which must be checked first.
void *DDS_Builtin_get_transform_functionI(DDS_Long kind)
{
    switch (kind) {
    case DDS_BUILTIN_TOPIC_KIND_PARTICIPANT:
        return reinterpret_cast<void *>(&DDS_ParticipantBuiltinTopicDataTransform);
    case DDS_BUILTIN_TOPIC_KIND_PUBLICATION:
        return reinterpret_cast<void *>(&DDS_PublicationBuiltinTopicDataTransform);
    case DDS_BUILTIN_TOPIC_KIND_SUBSCRIPTION:
        return reinterpret_cast<void *>(&DDS_SubscriptionBuiltinTopicDataTransform);
    case DDS_BUILTIN_TOPIC_KIND_TOPIC:
        return reinterpret_cast<void *>(&DDS_TopicBuiltinTopicDataTransform);
    default:
        return nullptr;
    }
}

// Stops at the first failure and returns its code; types registered before that stay registered,
// as nothing is rolled back.
DDS_ReturnCode_t DDS_Builtin_register_typesI(DDS_DomainParticipant *participant, DDS_Boolean register_all)
{
    if (participant == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "participant");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // `make` and `release` form a pair: a plug-in has to go back through the delete function of
    // its own family, which is why each row carries both.
    struct Registration {
        const char *name;
        DAVETypePlugin *(*make)();
        void (*release)(DAVETypePlugin *);
    };
    const Registration registrations[] = {
            {DDS_PARTICIPANT_TYPE_NAME, DDS_ParticipantBuiltinTopicDataPlugin_new, DDS_BuiltinTopicDataPlugin_delete},
            {DDS_PUBLICATION_TYPE_NAME, DDS_PublicationBuiltinTopicDataPlugin_new, DDS_BuiltinTopicDataPlugin_delete},
            {DDS_SUBSCRIPTION_TYPE_NAME, DDS_SubscriptionBuiltinTopicDataPlugin_new, DDS_BuiltinTopicDataPlugin_delete},
            {DDS_TOPIC_TYPE_NAME, DDS_TopicBuiltinTopicDataPlugin_new, DDS_BuiltinTopicDataPlugin_delete},
            {DDS_ServiceRequestTYPENAME, DDS_ServiceRequestPlugin_new, DDS_ServiceRequestPlugin_delete},
            {DDS_ParticipantGenericMessageTYPENAME, DDS_ParticipantGenericMessagePlugin_new,
             DDS_ParticipantGenericMessagePlugin_delete},
    };
    // Without register_all only the last one, the generic-message type, which every participant has.
    for (const Registration &r : registrations) {
        // The row is recognized by its address, so `r` must remain a reference: a copy would never
        // match and every row would be skipped. New types belong before the last row, or the short
        // form would register the wrong one.
        if (!register_all && &r != &registrations[std::size(registrations) - 1]) {
            continue;
        }
        DAVETypePlugin *plugin = r.make();
        if (plugin == nullptr) {
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        const DDS_ReturnCode_t rc = DDS_DomainParticipant_register_type(participant, r.name, plugin, nullptr);
        // Our plug-in is released whether or not registration succeeded, so the early return below
        // does not leak it.
        r.release(plugin);
        if (rc != DDS_RETCODE_OK) {
            return rc;
        }
    }
    return DDS_RETCODE_OK;
}

// Deletes children before their containers: the meta subscriber's readers, then that subscriber,
// then the writers and the publisher. Each step returns on failure, leaving later members in
// place. The arguments are not checked here; DDS_Builtin_shutdownI does that before calling.
DDS_ReturnCode_t DDS_Builtin_delete_non_user_entities(DDS_Builtin *self, DDS_DomainParticipant *participant)
{
    if (self->meta_subscriber != nullptr) {
        // The channel readers by name first: the subscriber's listing need not show them.
        for (DDS_DataReader **reader : {&self->core_service_request_reader, &self->core_secure_service_request_reader}) {
            if (*reader != nullptr) {
                /* The channel's listener may hold a loan of the reader on a receive thread; it
                 * gives it back before its callback returns. */
                DDS_ReturnCode_t deleted = DDS_Subscriber_delete_datareader(self->meta_subscriber, *reader);
                // Only the precondition error is retried, since it can clear once the callback
                // returns its loan; any other result ends the loop at once. With 200 attempts of
                // 10 ms the wait is about 2 seconds per reader before giving up.
                for (int attempt = 0; deleted == DDS_RETCODE_PRECONDITION_NOT_MET && attempt < 200; ++attempt) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    deleted = DDS_Subscriber_delete_datareader(self->meta_subscriber, *reader);
                }
                if (deleted != DDS_RETCODE_OK) {
                    DDSLog_exception(kSubmodule, VOX_LOG_DESTRUCTION_FAILURE_s, "service request data reader");
                    return DDS_RETCODE_ERROR;
                }
                *reader = nullptr;
            }
        }
        // Removes whatever readers are left in the subscriber, as the loop above deleted just the
        // two service request ones by name.
        if (DDS_Subscriber_delete_contained_entities(self->meta_subscriber) != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, VOX_LOG_DESTRUCTION_FAILURE_s, "meta-subscriber contained entities");
            return DDS_RETCODE_ERROR;
        }
        // The stateless and volatile readers were not deleted through their members, so these
        // would otherwise keep pointing at destroyed readers.
        self->core_service_request_reader = nullptr;
        self->core_secure_service_request_reader = nullptr;
        self->stateless_message_reader = nullptr;
        self->volatile_message_secure_reader = nullptr;
        // Has to come after its readers: DDS refuses to delete a subscriber that still contains
        // any.
        if (!deleteMember(self->meta_subscriber,
                          [&](DDS_Subscriber *s) { return DDS_DomainParticipant_delete_subscriber(participant, s); },
                          "built-in meta-subscriber")) {
            return DDS_RETCODE_ERROR;
        }
    }
    if (self->builtin_publisher != nullptr) {
        // The writers are deleted in a single attempt, without the wait used for the channel
        // readers above.
        for (DDS_DataWriter **writer : {&self->service_request_writer, &self->secure_service_request_writer}) {
            if (*writer != nullptr) {
                if (DDS_Publisher_delete_datawriter(self->builtin_publisher, *writer) != DDS_RETCODE_OK) {
                    DDSLog_exception(kSubmodule, VOX_LOG_DESTRUCTION_FAILURE_s, "service request data writer");
                    return DDS_RETCODE_ERROR;
                }
                *writer = nullptr;
            }
        }
        if (DDS_Publisher_delete_contained_entities(self->builtin_publisher) != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, VOX_LOG_DESTRUCTION_FAILURE_s, "builtin publisher contained entities");
            return DDS_RETCODE_ERROR;
        }
        // As with the readers, the stateless and volatile writers went with the publisher's
        // contents, so their members must be cleared by hand.
        self->service_request_writer = nullptr;
        self->secure_service_request_writer = nullptr;
        self->stateless_message_writer = nullptr;
        self->volatile_message_secure_writer = nullptr;
        if (!deleteMember(self->builtin_publisher,
                          [&](DDS_Publisher *p) { return DDS_DomainParticipant_delete_publisher(participant, p); },
                          "built-in publisher")) {
            return DDS_RETCODE_ERROR;
        }
    }
    return DDS_RETCODE_OK;
}

// Works from users to what they use: channel endpoints, user-visible readers, their subscriber,
// then topics. Most failures return an error at that point with the remaining members still set,
// and since null members are skipped, another call continues from there.
DDS_ReturnCode_t DDS_Builtin_shutdownI(DDS_Builtin *self, DDS_DomainParticipant *participant)
{
    if (self == nullptr || participant == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "participant");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (DDS_Builtin_delete_non_user_entities(self, participant) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, VOX_LOG_DESTRUCTION_FAILURE_s, "non-user entities");
        return DDS_RETCODE_ERROR;
    }
    if (self->builtin_subscriber != nullptr) {
        DDS_Subscriber *subscriber = self->builtin_subscriber;
        const auto removeReader = [&](DDS_DataReader *r) { return DDS_Subscriber_delete_datareader(subscriber, r); };
        // The || chain stops at the first failed deletion, so the readers after it are neither
        // deleted nor cleared.
        if (!deleteMember(self->subscription_reader, removeReader, "built-in subscription data reader") ||
            !deleteMember(self->publication_reader, removeReader, "built-in publication data reader") ||
            !deleteMember(self->topic_reader, removeReader, "built-in topic data reader") ||
            !deleteMember(self->participant_reader, removeReader, "built-in participant data reader")) {
            return DDS_RETCODE_ERROR;
        }
        // Remote writer queues are dropped before the reader itself goes, and only for an enabled
        // reader. NOT_ENABLED from the call is accepted as well and does not hold up the shutdown.
        if (self->service_request_user_reader != nullptr &&
            DDS_Entity_is_enabled(DDS_DataReader_as_entity(self->service_request_user_reader))) {
            const DDS_ReturnCode_t rc = DDS_DataReader_delete_all_remote_writer_queues(self->service_request_user_reader);
            if (rc != DDS_RETCODE_OK && rc != DDS_RETCODE_NOT_ENABLED) {
                DDSLog_exception(kSubmodule, VOX_LOG_DESTRUCTION_FAILURE_s,
                                 "service request user data reader remote writer queues");
                return DDS_RETCODE_ERROR;
            }
        }
        // The reader is the left operand, so the subscriber is attempted only after its last named
        // reader is gone.
        if (!deleteMember(self->service_request_user_reader, removeReader, "service request user data reader") ||
            !deleteMember(self->builtin_subscriber,
                          [&](DDS_Subscriber *s) { return DDS_DomainParticipant_delete_subscriber(participant, s); },
                          "built-in subscriber")) {
            return DDS_RETCODE_ERROR;
        }
    }
    // Builtin topics are the participant's own: it destroys them without the checks that guard
    // the application's topics.
    const auto removeTopic = [](DDS_Topic *t) { return DDS_Topic_destroyI(t); };
    // Reached once both subscribers and the publisher are gone, so no reader or writer of theirs
    // still refers to these topics.
    if (!deleteMember(self->subscription_topic, removeTopic, "built-in subscription topic") ||
        !deleteMember(self->publication_topic, removeTopic, "built-in publication topic") ||
        !deleteMember(self->topic_topic, removeTopic, "built-in topic topic") ||
        !deleteMember(self->participant_topic, removeTopic, "built-in participant topic") ||
        !deleteMember(self->service_request_topic, removeTopic, "service request topic") ||
        !deleteMember(self->core_service_request_topic, removeTopic, "internal service request topic") ||
        !deleteMember(self->core_secure_service_request_topic, removeTopic, "internal secure service request topic")) {
        return DDS_RETCODE_ERROR;
    }
    struct InstanceStateTopic {
        DDS_Topic **member;
        const char *name;
    };
    const InstanceStateTopic instanceState[] = {
            {&self->instance_state_user_topic, "DDSInstanceStateDataResponse"},
            {&self->instance_state_response_topic, "DAVEInstanceStateDataResponse"},
            {&self->secure_instance_state_response_topic, "DAVEInstanceStateDataResponseSecure"}};
    for (const InstanceStateTopic &t : instanceState) {
        if (*t.member == nullptr) {
            continue;
        }
        // Unlike deleteMember, a failure here is logged with its code but does not stop the
        // shutdown, and the member is cleared regardless. A later call will therefore not try this
        // topic again.
        const DDS_ReturnCode_t rc = DDS_Topic_destroyI(*t.member);
        if (rc != DDS_RETCODE_OK) {
            DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_DELETE_TEMPLATE, "%s topic with error '%s'",
                                     t.name, DDS_ReturnCode_toString(rc));
        }
        *t.member = nullptr;
    }
    if (!deleteMember(self->stateless_message_topic, removeTopic, "participant stateless message topic") ||
        !deleteMember(self->volatile_message_secure_topic, removeTopic, "participant volatile message secure topic")) {
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// Packs strings into two caller-owned buffers, one for pointers and one for characters, and
// advances both cursors so that several sequences can be laid out back to back. No capacity is
// passed in: the caller must have reserved `count` pointers and the total of all lengths plus
// terminators, and keep both buffers alive as long as the sequence uses them.
DDS_Boolean DDS_Builtin_copy_to_string_seq_from_pointersI(DDS_StringSeq *sequence, const char *const *texts,
                                                          char ***pointer_cursor, char **char_cursor, DDS_Long count)
{
    // A null `texts` is accepted only with a count of 0, where nothing is read from it. Individual
    // entries are not checked and must be non-null.
    if (sequence == nullptr || pointer_cursor == nullptr || char_cursor == nullptr || count < 0 ||
        (count > 0 && texts == nullptr)) {
        return DDS_BOOLEAN_FALSE;
    }
    // The sequence borrows the pointer array at the cursor, with length and maximum both equal to
    // `count`. If the loan fails, neither cursor has moved yet.
    if (!DDS_StringSeq_loan_contiguous(sequence, *pointer_cursor, count, count)) {
        return DDS_BOOLEAN_FALSE;
    }
    for (DDS_Long i = 0; i < count; ++i) {
        // The extra byte is the terminator, which is copied along. For "ab" and "c" the sizes are
        // 3 and 2, so the character cursor moves by 5 in total and the pointer cursor by 2.
        const std::size_t size = std::strlen(texts[i]) + 1;
        std::memcpy(*char_cursor, texts[i], size);
        *DDS_StringSeq_get_reference(sequence, i) = *char_cursor;
        *char_cursor += size;
    }
    *pointer_cursor += count;
    return DDS_BOOLEAN_TRUE;
}

}  // extern "C"
