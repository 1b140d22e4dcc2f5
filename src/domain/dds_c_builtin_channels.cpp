/* The builtin entities of the service-request channel: the core service-request readers in the
 * meta subscriber, the service-request writers in the builtin publisher, and their enabling
 * (redevadi/domain/dds_c_service_request_channel.h). */
#include "redevadi/domain/dds_c_service_request_channel.h"

#include <cstring>
#include <mutex>

#include "common/dds_log.h"
#include "domain/dds_c_domain_participant_record.h"
#include "domain/dds_c_domain_participant_trust.h"
#include "redevadi/domain/dds_c_builtin_subscriber.h"
#include "redevadi/domain/dds_c_domain_participant.h"
#include "redevadi/domain/dds_c_entity.h"
#include "redevadi/publication/dds_c_data_writer.h"
#include "redevadi/publication/dds_c_datawriter_qos.h"
#include "redevadi/publication/dds_c_publisher.h"
#include "redevadi/qos/dds_c_qos_policy.h"
#include "redevadi/subscription/dds_c_datareader_qos.h"
#include "redevadi/subscription/dds_c_subscriber.h"
#include "redevadi/topic/dds_c_topic.h"
#include "redevadi/topic/dds_c_topic_qos.h"
#include "topic/dds_c_topic_impl.h"

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_BUILTIN;
/* The channel's entities listen to every status. */
constexpr DDS_StatusMask kAllStatuses = static_cast<DDS_StatusMask>(0xFFFFFFFFu);
/* The RTPS object ids of the channel's readers (plain and secure). */
constexpr DDS_UnsignedLong kReaderObjectId = 0x200;
// The secure id is the plain one with 0xFF0000 set on top: 0xFF0000 | 0x200 = 0xFF0200.
// DDS_Builtin_get_default_datawriter_qosI gives the channel's writers the same two numbers as
// literals, so the reader and writer ids stay paired only if both places change together.
constexpr DDS_UnsignedLong kSecureReaderObjectId = 0xFF0200;

// TEXT is passed as the argument of a "%s" format, so a percent sign in it is printed and not read
// as a conversion.
#define CHANNEL_LOG(TEMPLATE, TEXT) DDSLog_exceptionTemplate(kSubmodule, TEMPLATE, "%s", TEXT)

/* Serializes the lazy creation of the channel's entities (a participant's first topic query and
 * its first answering writer may be enabled on two threads at once). */
std::recursive_mutex &channelMutex()
{
    // A function-local static is built on first use, and C++ makes that construction thread-safe.
    // There is one mutex for the whole process, so channel creation on two different participants
    // is serialized too.
    static std::recursive_mutex mutex;
    return mutex;
}

/* Enables an entity when it exists; false (logged with `what`) when enabling failed. */
bool enableEntity(DDS_Entity *entity, const char *what)
{
    // A null entity counts as success, because many builtin entities are optional and callers pass
    // whatever the record holds. An entity that is already enabled is skipped, which lets
    // DDS_Builtin_enableI run again over a half-enabled set.
    if (entity == nullptr || DDS_Entity_is_enabled(entity)) {
        return true;
    }
    if (DDS_Entity_enable(entity) != DDS_RETCODE_OK) {
        CHANNEL_LOG(VOX_LOG_FAILED_TO_ENABLE_TEMPLATE, what);
        return false;
    }
    return true;
}

bool enableTopic(DDS_Topic *topic, const char *what)
{
    // The null test comes first so that DDS_Topic_as_entity is not reached with a null topic; a
    // missing topic then counts as enabled, as in enableEntity.
    return topic == nullptr || enableEntity(DDS_Topic_as_entity(topic), what);
}

}  // namespace

extern "C" {

// Builds the QoS with the default reader builder, turns it from the user reader's settings into
// the channel's, and creates the reader in the meta subscriber. The internal topic and the meta
// subscriber must exist already, since neither is made here. On success the reader is stored in
// the plain or secure slot of the record; on failure the slot keeps its value. The reader is not
// enabled explicitly here: DDS_Builtin_enableI does that, and also checks that the slot is null
// before calling.
DDS_Boolean DDS_Builtin_create_service_request_datareader(DDS_Builtin *self, DDS_DomainParticipant *participant,
                                                          DDS_Boolean secure)
{
    if (self == nullptr || participant == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "participant");
        return DDS_BOOLEAN_FALSE;
    }
    DDS_DataReaderQos qos;
    std::memcpy(&qos, &DDS_DATAREADER_QOS_DEFAULT, sizeof(qos));
    DDS_DataReaderQos_initialize(&qos);
    // Failures are collected in this flag and not returned on the spot, because the QoS is
    // initialized by now and has to pass through DDS_DataReaderQos_finalize on the way out.
    bool ok = true;
    if (!DDS_Builtin_get_default_datareader_qosI(self, &qos, participant, DDS_SERVICE_REQUEST_TOPIC_NAME)) {
        CHANNEL_LOG(VOX_LOG_FAILED_TO_GET_TEMPLATE, "default_datareader_qos");
        ok = false;
    } else {
        // The default builder describes the user-visible reader and sets both flags below to false
        // for this topic. These assignments must therefore come after it, or the channel's reader
        // would be announced as an ordinary endpoint.
        qos.protocol.rtps_object_id = secure ? kSecureReaderObjectId : kReaderObjectId;
        qos.protocol.vendor_specific_entity = DDS_BOOLEAN_TRUE;
        qos.protocol.meta_entity = DDS_BOOLEAN_TRUE;
        /* The user-visible reader is isolated; this one matches the remote writers. */
        const DDS_ReturnCode_t removed =
                DDS_PropertyQosPolicyHelper_remove_property(&qos.property, "dds.data_reader.is_isolated");
        // The builder adds the isolation property with the value "true", so it has to be taken out
        // again here. PRECONDITION_NOT_MET is tolerated as well as OK; another return code makes
        // the creation fail.
        if (removed != DDS_RETCODE_OK && removed != DDS_RETCODE_PRECONDITION_NOT_MET) {
            CHANNEL_LOG(VOX_LOG_FAILED_TO_REMOVE_TEMPLATE, "data reader is_isolated property");
            ok = false;
        }
    }
    if (!ok) {
        CHANNEL_LOG(VOX_LOG_FAILED_TO_GET_TEMPLATE, "service request datareader qos");
        DDS_DataReaderQos_finalize(&qos);
        return DDS_BOOLEAN_FALSE;
    }
    // The secure flag picks the topic here and the slot at the end, so both must follow the same
    // choice. A null topic or null meta subscriber gives a null reader and ends in the same
    // failure branch as a failed creation.
    DDS_Topic *topic = secure ? self->core_secure_service_request_topic : self->core_service_request_topic;
    DDS_DataReader *reader =
            self->meta_subscriber != nullptr && topic != nullptr
                    ? DDS_Subscriber_create_datareader(self->meta_subscriber, DDS_Topic_as_topicdescription(topic), &qos,
                                                       &DDS_SERVICE_REQUEST_SUBSCRIPTION_LISTENER_GLOBAL,
                                                       kAllStatuses)
                    : nullptr;
    // Released before the result is examined, so that the success and the failure path both free
    // the QoS with one call.
    DDS_DataReaderQos_finalize(&qos);
    if (reader == nullptr) {
        CHANNEL_LOG(VOX_LOG_FAILED_TO_CREATE_TEMPLATE,
                    secure ? "service request secure data reader" : "service request data reader");
        return DDS_BOOLEAN_FALSE;
    }
    (secure ? self->core_secure_service_request_reader : self->core_service_request_reader) = reader;
    return DDS_BOOLEAN_TRUE;
}

// Creates the channel's plain or secure writer in the builtin publisher and stores it in the
// record. In contrast to the reader's function, it asserts the internal topics itself, so it does
// not depend on an earlier step for them. It returns the content of the slot: the new writer, or
// null if the creation failed. When a step before the creation fails, the slot is untouched and
// its earlier value is returned, which is null when DDS_Builtin_enableI calls, as that checks the
// slot first.
DDS_DataWriter *DDS_Builtin_create_service_request_datawriter(DDS_Builtin *self, DDS_DomainParticipant *participant,
                                                              DDS_Boolean secure)
{
    if (self == nullptr || participant == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "participant");
        return nullptr;
    }
    // A reference to the slot and not a copy of the pointer: assigning to it below updates the
    // record directly.
    DDS_DataWriter *&member = secure ? self->secure_service_request_writer : self->service_request_writer;
    DDS_DataWriterQos qos;
    std::memcpy(&qos, &DDS_DATAWRITER_QOS_DEFAULT, sizeof(qos));
    DDS_DataWriterQos_initialize(&qos);
    DDS_Publisher *publisher = nullptr;
    // The chain stops at the first step that fails, and each step logs its own reason. No branch
    // returns, so control reaches DDS_DataWriterQos_finalize in every case. The publisher is
    // fetched inside the second condition because the last branch needs it.
    if (!DDS_Builtin_get_service_request_datawriter_qosI(self, &qos, participant, secure)) {
        CHANNEL_LOG(VOX_LOG_FAILED_TO_GET_TEMPLATE, "writer qos");
    } else if ((publisher = DDS_DomainParticipant_get_builtin_publisher(participant)) == nullptr) {
        CHANNEL_LOG(VOX_LOG_FAILED_TO_GET_TEMPLATE, "builtin publisher");
    } else if (!DDS_Builtin_assert_service_request_internal_topics(self, participant)) {
        CHANNEL_LOG(VOX_LOG_FAILED_TO_CREATE_TEMPLATE, "internal service request topic");
    } else if (secure && !DDS_DomainParticipant_isSecurityEnabled(participant)) {
        CHANNEL_LOG(VOX_LOG_PRECONDITION_TEMPLATE, "security is not enabled");
    } else {
        // The topics were asserted two conditions earlier, so the slot is read only now; reading
        // it at the top of the function could have picked up a null from before they existed.
        DDS_Topic *topic = secure ? self->core_secure_service_request_topic : self->core_service_request_topic;
        /* Its listener does nothing for any status: none is asked for. */
        member = DDS_Publisher_create_datawriter(publisher, topic, &qos, &DDS_SERVICE_REQUEST_PUBLICATION_LISTENER_GLOBAL,
                                                 DDS_STATUS_MASK_NONE);
        if (member == nullptr) {
            CHANNEL_LOG(VOX_LOG_FAILED_TO_CREATE_TEMPLATE,
                        secure ? "service request secure data writer" : "service request data writer");
        }
    }
    DDS_DataWriterQos_finalize(&qos);
    return member;
}

// Brings the builtin entities up in dependency order: topics, then the builtin subscriber and its
// readers, then the meta subscriber, the channel's reader, the builtin publisher and the channel's
// writer, and last the secure pair. It takes no lock; both callers here hold channelMutex. A
// failure returns at once and leaves what was already created or enabled in place. A later call
// picks up from there, because filled slots are not created again and enabled entities are
// skipped.
DDS_ReturnCode_t DDS_Builtin_enableI(DDS_Builtin *self, DDS_DomainParticipant *participant,
                                     DDS_Boolean enable_discovery_entities)
{
    if (self == nullptr || participant == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "participant");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Two independent switches steer the rest. With channel off and discovery on, the discovery
    // entities come up without the service-request readers and writers; with the opposite setting,
    // used by DDS_DomainParticipant_assert_service_request_channelI, the discovery topics and user
    // readers are left alone.
    const bool channel = DDS_DomainParticipant_is_service_request_channel_enabledI(participant) != 0;
    const bool discovery = enable_discovery_entities != 0;
    if (discovery && !(enableTopic(self->subscription_topic, "built-in subscription topic") &&
                       enableTopic(self->publication_topic, "built-in publication topic") &&
                       enableTopic(self->topic_topic, "built-in topic topic") &&
                       enableTopic(self->participant_topic, "built-in participant topic"))) {
        return DDS_RETCODE_ERROR;
    }
    // Outside both switches: the user-visible service-request topic is enabled whenever it exists.
    if (!enableTopic(self->service_request_topic, "built-in service request topic")) {
        return DDS_RETCODE_ERROR;
    }
    // The internal topics must be asserted before the enabling step below, which reads them from
    // the record and would silently pass over a null one.
    if (channel && !DDS_Builtin_assert_service_request_internal_topics(self, participant)) {
        CHANNEL_LOG(VOX_LOG_FAILED_TO_CREATE_TEMPLATE, "internal service request topic");
        return DDS_RETCODE_ERROR;
    }
    // Runs even when the channel is off. Topics that were not made are null and count as enabled,
    // so no separate test for the channel or for security is needed.
    if (!enableTopic(self->core_service_request_topic, "internal service request topic") ||
        !enableTopic(self->core_secure_service_request_topic, "internal secure service request topic") ||
        !enableTopic(self->stateless_message_topic, "built-in participant stateless message topic") ||
        !enableTopic(self->volatile_message_secure_topic, "built-in participant volatile message secure topic")) {
        return DDS_RETCODE_ERROR;
    }
    if (discovery) {
        if (!enableEntity(self->builtin_subscriber != nullptr ? DDS_Subscriber_as_entity(self->builtin_subscriber)
                                                              : nullptr,
                          "built-in subscriber")) {
            return DDS_RETCODE_ERROR;
        }
        // The two arrays are matched by index, and the loop's bound of 5 is their length: a new
        // reader needs an entry in both and a higher bound. Index 4, for example, pairs the
        // service-request user reader with its log name.
        DDS_DataReader *const readers[] = {self->subscription_reader, self->publication_reader, self->topic_reader,
                                           self->participant_reader, self->service_request_user_reader};
        const char *const names[] = {"built-in subscription data reader", "built-in publication data reader",
                                     "built-in topic data reader", "built-in participant data reader",
                                     "service request user data reader"};
        for (int i = 0; i < 5; ++i) {
            if (!enableEntity(readers[i] != nullptr ? DDS_DataReader_as_entity(readers[i]) : nullptr, names[i])) {
                return DDS_RETCODE_ERROR;
            }
        }
    }
    DDS_Subscriber *meta = DDS_DomainParticipant_get_builtin_subscriberI(participant, nullptr, nullptr, DDS_BOOLEAN_TRUE,
                                                                        DDS_BUILTIN_META_SUBSCRIBER_KIND);
    // The participant's meta subscriber must be the one in the record, since the readers are
    // created through self->meta_subscriber. The check also guarantees that this member is not
    // null for the code below.
    if (meta == nullptr || meta != self->meta_subscriber) {
        CHANNEL_LOG(VOX_LOG_FAILED_TO_GET_TEMPLATE, "builtin meta subscriber");
        return DDS_RETCODE_ERROR;
    }
    if (channel) {
        // The null test keeps a repeated call from creating a second reader and overwriting the
        // first in the slot. The same guard protects the writer and the secure pair.
        if (self->core_service_request_reader == nullptr &&
            !DDS_Builtin_create_service_request_datareader(self, participant, DDS_BOOLEAN_FALSE)) {
            CHANNEL_LOG(VOX_LOG_FAILED_TO_CREATE_TEMPLATE, "service request data reader");
            return DDS_RETCODE_ERROR;
        }
        if (self->service_request_writer == nullptr &&
            DDS_Builtin_create_service_request_datawriter(self, participant, DDS_BOOLEAN_FALSE) == nullptr) {
            CHANNEL_LOG(VOX_LOG_FAILED_TO_CREATE_TEMPLATE, "service request data writer");
            return DDS_RETCODE_ERROR;
        }
    }
    // DDS refuses to enable an entity whose factory is still disabled, so the subscriber goes
    // before its reader, and the publisher further down before its writer.
    if (!enableEntity(DDS_Subscriber_as_entity(self->meta_subscriber), "built-in meta subscriber")) {
        return DDS_RETCODE_ERROR;
    }
    if (channel && !enableEntity(DDS_DataReader_as_entity(self->core_service_request_reader),
                                 "service request data reader")) {
        return DDS_RETCODE_ERROR;
    }
    if (self->builtin_publisher != nullptr &&
        !enableEntity(DDS_Publisher_as_entity(self->builtin_publisher), "built-in publisher")) {
        return DDS_RETCODE_ERROR;
    }
    if (channel && !enableEntity(DDS_DataWriter_as_entity(self->service_request_writer), "service request data writer")) {
        return DDS_RETCODE_ERROR;
    }
    /* The secure twins exist on a participant that runs the security plug-ins; the security
     * message channel's own entities are made by the trust plug-ins' channel. */
    if (channel && DDS_DomainParticipant_isSecurityEnabled(participant)) {
        // By now the meta subscriber is enabled, so with autoenable_created_entities the new
        // reader may already be enabled on return. The enableEntity call after it covers both
        // cases.
        if (self->core_secure_service_request_reader == nullptr &&
            !DDS_Builtin_create_service_request_datareader(self, participant, DDS_BOOLEAN_TRUE)) {
            CHANNEL_LOG(VOX_LOG_FAILED_TO_GET_TEMPLATE, "service request secure data reader");
            return DDS_RETCODE_ERROR;
        }
        if (!enableEntity(DDS_DataReader_as_entity(self->core_secure_service_request_reader),
                          "service request secure data reader")) {
            return DDS_RETCODE_ERROR;
        }
        if (self->secure_service_request_writer == nullptr &&
            DDS_Builtin_create_service_request_datawriter(self, participant, DDS_BOOLEAN_TRUE) == nullptr) {
            CHANNEL_LOG(VOX_LOG_FAILED_TO_GET_TEMPLATE, "service request secure data writer");
            return DDS_RETCODE_ERROR;
        }
        if (!enableEntity(DDS_DataWriter_as_entity(self->secure_service_request_writer),
                          "service request secure data writer")) {
            return DDS_RETCODE_ERROR;
        }
    }
    return DDS_RETCODE_OK;
}

// Locked entry point for bringing up a participant's builtin entities: it takes the mutex, fetches
// the record and leaves the work to DDS_Builtin_enableI, whose return code it passes on.
DDS_ReturnCode_t DDS_DomainParticipant_enable_builtin_entitiesI(DDS_DomainParticipant *self,
                                                               DDS_Boolean enable_discovery_entities)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    std::lock_guard<std::recursive_mutex> lock(channelMutex());
    DDS_Builtin *record = DDS_DomainParticipant_get_builtinI(self);
    if (record == nullptr) {
        CHANNEL_LOG(VOX_LOG_FAILED_TO_GET_TEMPLATE, "builtin entities");
        return DDS_RETCODE_ERROR;
    }
    return DDS_Builtin_enableI(record, self, enable_discovery_entities);
}

// Makes sure the plain channel pair exists and is enabled, creating it on demand, and returns true
// only then. It can be called repeatedly; once the pair is up, the call costs a lock and a few
// checks.
DDS_Boolean DDS_DomainParticipant_assert_service_request_channelI(DDS_DomainParticipant *self)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    // Returns false without a log entry, as a channel that is switched off or a participant that
    // is not enabled yet is an ordinary state and not an error.
    if (!DDS_DomainParticipant_is_service_request_channel_enabledI(self) ||
        !DDS_Entity_is_enabled(DDS_DomainParticipant_as_entity(self))) {
        return DDS_BOOLEAN_FALSE;
    }
    std::lock_guard<std::recursive_mutex> lock(channelMutex());
    DDS_Builtin *record = DDS_DomainParticipant_get_builtinI(self);
    if (record == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    // Shortcut for the usual repeated call. It looks at the plain pair alone; the secure pair
    // plays no part in the decision.
    if (record->core_service_request_reader != nullptr && record->service_request_writer != nullptr &&
        DDS_Entity_is_enabled(DDS_DataReader_as_entity(record->core_service_request_reader)) &&
        DDS_Entity_is_enabled(DDS_DataWriter_as_entity(record->service_request_writer))) {
        return DDS_BOOLEAN_TRUE;
    }
    // The false argument leaves the discovery topics, the builtin subscriber and its five readers
    // out of this late start.
    if (DDS_Builtin_enableI(record, self, DDS_BOOLEAN_FALSE) != DDS_RETCODE_OK) {
        CHANNEL_LOG(VOX_LOG_FAILED_TO_ENABLE_TEMPLATE, "service request channel");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Finds a builtin writer by topic name. For the service-request topic the channel is started
// first, so a first caller gets a writer and not null; the result of that start is ignored,
// because the lookup shows by itself whether a writer is there. Other names are just looked up.
DDS_DataWriter *DDS_DomainParticipant_get_builtin_datawriterI(DDS_DomainParticipant *self, const char *topic_name,
                                                              DDS_Boolean secure)
{
    if (self == nullptr || topic_name == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "topic_name");
        return nullptr;
    }
    if (std::strcmp(topic_name, DDS_SERVICE_REQUEST_TOPIC_NAME) == 0) {
        (void) DDS_DomainParticipant_assert_service_request_channelI(self);
    }
    // Taken after the channel call, which locks and unlocks the mutex itself. The record is
    // fetched again under this second lock.
    std::lock_guard<std::recursive_mutex> lock(channelMutex());
    DDS_Builtin *record = DDS_DomainParticipant_get_builtinI(self);
    return record != nullptr ? DDS_Builtin_lookup_datawriterI(record, topic_name, secure) : nullptr;
}

// Returns the user-visible service-request reader, creating it and, if needed, its topic on first
// use. The channel is started first, but its failure does not stop this function: the reader is
// still made and returned. Null means that one of the local creation steps failed.
DDS_DataReader *DDS_DomainParticipant_assert_service_request_user_readerI(DDS_DomainParticipant *self)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    (void) DDS_DomainParticipant_assert_service_request_channelI(self);
    std::lock_guard<std::recursive_mutex> lock(channelMutex());
    DDS_Builtin *record = DDS_DomainParticipant_get_builtinI(self);
    if (record == nullptr) {
        return nullptr;
    }
    // Checked under the lock, so two threads asking at once get the same reader: the second waits
    // and then finds the slot filled.
    if (record->service_request_user_reader != nullptr) {
        return record->service_request_user_reader;
    }
    if (record->service_request_topic == nullptr) {
        // Types are registered only if this type name is still unknown to the participant, which
        // avoids a second registration.
        if (!DDS_DomainParticipant_is_type_registered(self, DDS_SERVICE_REQUEST_TYPE_NAME) &&
            DDS_Builtin_register_typesI(self, DDS_BOOLEAN_TRUE) != DDS_RETCODE_OK) {
            CHANNEL_LOG(VOX_LOG_FAILED_TO_CREATE_TEMPLATE, "built-in service request topic");
            return nullptr;
        }
        DDS_TopicQos qos = DDS_TOPIC_QOS_DEFAULT;
        DDS_TopicQos_initialize(&qos);
        DDS_Boolean needEnable = DDS_BOOLEAN_FALSE;
        DDS_Topic *topic = DDS_Builtin_get_default_topic_qosI(&qos)
                                   ? DDS_Topic_createI(&needEnable, self, DDS_SERVICE_REQUEST_TOPIC_NAME,
                                                       DDS_SERVICE_REQUEST_TYPE_NAME, &qos, DDS_BOOLEAN_TRUE, nullptr,
                                                       DDS_STATUS_MASK_NONE,
                                                       DDS_Builtin_get_topic_suffixI(DDS_SERVICE_REQUEST_TOPIC_NAME),
                                                       nullptr)
                                   : nullptr;
        DDS_TopicQos_finalize(&qos);
        if (topic == nullptr) {
            CHANNEL_LOG(VOX_LOG_FAILED_TO_CREATE_TEMPLATE, "built-in service request topic");
            return nullptr;
        }
        // The reader below takes its topic from record->service_request_topic and not from this
        // local variable, so the topic has to be in the record before that point.
        DDS_Builtin_set_topicI(record, topic, DDS_SERVICE_REQUEST_TOPIC_NAME);
        if (!enableTopic(topic, "built-in service request topic")) {
            return nullptr;
        }
    }
    DDS_Subscriber *subscriber = DDS_DomainParticipant_get_builtin_subscriber(self);
    if (subscriber == nullptr) {
        CHANNEL_LOG(VOX_LOG_FAILED_TO_GET_TEMPLATE, "builtin subscriber");
        return nullptr;
    }
    DDS_DataReaderQos qos;
    std::memcpy(&qos, &DDS_DATAREADER_QOS_DEFAULT, sizeof(qos));
    DDS_DataReaderQos_initialize(&qos);
    // Stays null on the failure paths below, so that they all reach the finalize call and return
    // null from one place.
    DDS_DataReader *reader = nullptr;
    if (!DDS_Builtin_get_default_datareader_qosI(record, &qos, self, DDS_SERVICE_REQUEST_TOPIC_NAME)) {
        CHANNEL_LOG(VOX_LOG_FAILED_TO_GET_TEMPLATE, "default_datareader_qos");
    } else {
        // Isolated: it holds what the channel's listener copies into it, and matches no writer.
        reader = DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(record->service_request_topic),
                                                  &qos, nullptr, DDS_STATUS_MASK_NONE);
        if (reader == nullptr) {
            CHANNEL_LOG(VOX_LOG_FAILED_TO_CREATE_TEMPLATE, "service request user data reader");
        } else {
            // Stored so that the next call returns this reader early and DDS_Builtin_enableI finds
            // it among the readers it enables.
            DDS_Builtin_set_datareaderI(record, DDS_SERVICE_REQUEST_TOPIC_NAME, reader);
        }
    }
    DDS_DataReaderQos_finalize(&qos);
    return reader;
}

}  // extern "C"
