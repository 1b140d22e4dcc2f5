/* Durable subscriptions: the participant announces each one as an instance of the
 * virtual-subscription topic, keyed by the MD5 digest of its role name, through a writer of its
 * own that it makes on first use. */
#include "redevadi/domain/dds_c_domain_participant_durable_subscription.h"

#include <cstring>

#include "cdr/cdr_stream.h"
#include "common/dds_activity.h"
#include "common/dds_log.h"
#include "domain/dds_c_domain_participant_record.h"
#include "domain/dds_c_entity_impl.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/domain/dds_c_domain_participant.h"
#include "redevadi/domain/dds_c_entity.h"
#include "redevadi/publication/dds_c_data_writer.h"
#include "redevadi/publication/dds_c_datawriter_qos.h"
#include "redevadi/publication/dds_c_publisher.h"
#include "redevadi/publication/dds_c_publisher_qos.h"
#include "redevadi/topic/dds_c_topic.h"
#include "redevadi/topic/dds_c_topic_qos.h"

namespace {

// Publishes and withdraws durable subscriptions through a topic, a publisher and a writer kept in
// the participant's record. Registration and deletion both run through announce, which fills a
// sample from the endpoint group, takes the participant's entity lock, makes sure the writer
// exists, and then either registers and writes the instance or disposes it. The three entities are
// built in the order topic, publisher, writer and removed in reverse. The writer's slot is filled
// last, so a non-null writer means that the whole set is present.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_DOMAIN;

/* The participant's virtual-subscription entities, with their slots' types. */
DDS_Topic *&topicSlot(DDS_DomainParticipant *self)
{
    // The three slot functions return references, so callers can assign and clear the record's
    // fields through them as well as read them.
    return reinterpret_cast<DDS_Topic *&>(self->durable_subscription_topic);
}

DDS_Publisher *&publisherSlot(DDS_DomainParticipant *self)
{
    return reinterpret_cast<DDS_Publisher *&>(self->durable_subscription_publisher);
}

DDS_DataWriter *&writerSlot(DDS_DomainParticipant *self)
{
    return reinterpret_cast<DDS_DataWriter *&>(self->durable_subscription_writer);
}

// Used to undo a partial setup. The result of the deletion is ignored because the caller is
// already returning an error, and the slot is cleared so that the next attempt creates a new
// topic.
void dropTopic(DDS_DomainParticipant *self)
{
    DDS_DomainParticipant_delete_topic(self, topicSlot(self));
    topicSlot(self) = nullptr;
}

// Must run before dropTopic when both are needed, so that the entities go in the reverse order of
// their creation.
void dropPublisher(DDS_DomainParticipant *self)
{
    DDS_DomainParticipant_delete_publisher(self, publisherSlot(self));
    publisherSlot(self) = nullptr;
}

/* The key word i: digest octets 4i..4i+3, most significant first, so that the key's big-endian
 * form (and with it the instance's key hash) is the digest itself. */
void keyFromDigest(DDS_BuiltinTopicKey_t *key, const uint8_t digest[16])
{
    // For the role name "abc" the MD5 digest starts with the octets 90 01 50 98 3c d2 4f b0, which
    // gives value[0] = 0x90015098 and value[1] = 0x3CD24FB0. The widening casts come before the
    // shifts so that an octet of 0x80 or more is not shifted into the sign bit of an int.
    for (int i = 0; i < 4; ++i) {
        key->value[i] = (static_cast<DDS_UnsignedLong>(digest[4 * i]) << 24) |
                        (static_cast<DDS_UnsignedLong>(digest[4 * i + 1]) << 16) |
                        (static_cast<DDS_UnsignedLong>(digest[4 * i + 2]) << 8) |
                        static_cast<DDS_UnsignedLong>(digest[4 * i + 3]);
    }
}

/* Holds the participant's entity lock for a scope. */
class ParticipantLock {
public:
    // A failed lock does not throw; the holder must ask locked() before it touches the guarded
    // entities.
    explicit ParticipantLock(DDS_DomainParticipant *self) : entity_(DDS_DomainParticipant_as_entity(self))
    {
        locked_ = DDS_Entity_lock(entity_) == DDS_RETCODE_OK;
    }
    // Covers the early returns. After release() or a failed lock there is nothing left to unlock.
    ~ParticipantLock()
    {
        if (locked_) {
            DDS_Entity_unlock(entity_);
        }
    }
    ParticipantLock(const ParticipantLock &) = delete;
    ParticipantLock &operator=(const ParticipantLock &) = delete;
    bool locked() const { return locked_; }
    /* Unlocks now; false when that fails. */
    bool release()
    {
        // Cleared before the unlock, so the destructor does not try a second time even when this
        // unlock fails.
        locked_ = false;
        return DDS_Entity_unlock(entity_) == DDS_RETCODE_OK;
    }

private:
    DDS_Entity *entity_;
    bool locked_ = false;
};

/* A sample that finalizes itself. */
struct ScopedSample {
    // The constructor cannot return a code, so ok carries the outcome and has to be checked before
    // value is used. The destructor then releases the strings copied into the sample on whichever
    // path the function leaves.
    ScopedSample() { ok = DDS_VirtualSubscriptionBuiltinTopicData_initialize(&value) != DDS_BOOLEAN_FALSE; }
    ~ScopedSample() { DDS_VirtualSubscriptionBuiltinTopicData_finalize(&value); }
    ScopedSample(const ScopedSample &) = delete;
    ScopedSample &operator=(const ScopedSample &) = delete;
    DDS_VirtualSubscriptionBuiltinTopicData value {};
    bool ok = false;
};

/* Registers the virtual-subscription type under its name (the participant copies the table). */
DDS_ReturnCode_t registerType(DDS_DomainParticipant *self)
{
    DAVETypePlugin *plugin = DDS_VirtualSubscriptionBuiltinTopicDataPlugin_new();
    if (plugin == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    const DDS_ReturnCode_t result =
            DDS_DomainParticipant_register_type(self, DDS_VirtualSubscriptionBuiltinTopicDataTYPENAME, plugin, nullptr);
    // The plugin is deleted whether or not the registration succeeded, so the result is saved
    // first and returned afterwards.
    DDS_VirtualSubscriptionBuiltinTopicDataPlugin_delete(plugin);
    return result;
}

// Selects the last step of announce: register and write the instance, or dispose it.
enum class Change { kRegister, kDelete };

/* Registration and deletion share every step but the last. */
DDS_ReturnCode_t announce(const char *function, DDS_DomainParticipant *self, const DDS_EndpointGroup_t *group,
                          const char *topicName, Change change)
{
    // The sample is prepared before the lock is taken and before any entity is created, so a bad
    // group or role name is refused without side effects on the participant.
    ScopedSample sample;
    if (!sample.ok) {
        DDSLog_exceptionTemplateFor(function, kSubmodule, VOX_LOG_FAILED_TO_INITIALIZE_TEMPLATE, "%s\n",
                                    "durable subscription sample");
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t result = DDS_DomainParticipant_initialize_durable_subscription_sample(&sample.value, group,
                                                                                           topicName);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exceptionTemplateFor(function, kSubmodule, VOX_LOG_FAILED_TO_INITIALIZE_TEMPLATE, "%s\n",
                                    "durable subscription sample");
        return result;
    }
    // The lock is held from the check for the writer to the end of the write or dispose. Without
    // it, two first calls could both find the writer's slot empty and each build a set of
    // entities.
    ParticipantLock lock(self);
    if (!lock.locked()) {
        DDSLog_exceptionTemplateFor(function, kSubmodule, VOX_LOG_FAILED_TO_LOCK_TEMPLATE, "Local %s.\n", "DP");
        return DDS_RETCODE_ERROR;
    }
    if (DDS_DomainParticipant_assert_virtual_subscription_datawriterI(self) != DDS_RETCODE_OK) {
        DDSLog_exceptionTemplateFor(function, kSubmodule, VOX_LOG_FAILED_TO_ASSERT_TEMPLATE, "%s\n",
                                    "virtual subscription datawriter.");
        return DDS_RETCODE_ERROR;
    }
    // Read only after the assert call above, which may just have filled the slot.
    DDS_DataWriter *writer = writerSlot(self);
    // Registration first obtains the instance handle and writes with it only if it is valid.
    // Deletion passes a nil handle, so the writer finds the instance from the key in the sample.
    // Failures here set the result and go on, so that the explicit unlock below still runs.
    if (change == Change::kRegister) {
        const DDS_InstanceHandle_t handle =
                DDS_DataWriter_register_instance_untypedI(writer, &sample.value);
        if (!handle.isValid) {
            DDSLog_exceptionTemplateFor(function, kSubmodule, VOX_LOG_FAILED_TO_REGISTER_TEMPLATE,
                                        "Durable Subscription '%s' instance\n", group->role_name);
            result = DDS_RETCODE_ERROR;
        } else if (DDS_DataWriter_write_untyped_generalI(writer, nullptr, nullptr, &sample.value, &handle) !=
                   DDS_RETCODE_OK) {
            DDSLog_exceptionTemplateFor(function, kSubmodule, VOX_LOG_FAILED_TO_SEND_TEMPLATE,
                                        "Durable Subscription '%s' registration\n", group->role_name);
            result = DDS_RETCODE_ERROR;
        }
    } else if (DDS_DataWriter_dispose_untyped_generalI(writer, nullptr, nullptr, &sample.value, &DDS_HANDLE_NIL) !=
               DDS_RETCODE_OK) {
        DDSLog_exceptionTemplateFor(function, kSubmodule, VOX_LOG_FAILED_TO_SEND_TEMPLATE,
                                    "Durable Subscription '%s' unregistration\n", group->role_name);
        result = DDS_RETCODE_ERROR;
    }
    // Unlocked explicitly, not left to the destructor, because a failed unlock must turn the
    // result into an error.
    if (!lock.release()) {
        DDSLog_exceptionTemplateFor(function, kSubmodule, VOX_LOG_FAILED_TO_UNLOCK_TEMPLATE, "Local %s.\n", "DP");
        result = DDS_RETCODE_ERROR;
    }
    return result;
}

}  // namespace

extern "C" {

// Fills the topic name, role name, quorum and key of an already initialized sample. The key
// depends on the role name alone, so registering the same role again with another topic or quorum
// addresses the same instance, and deletion can find it without a topic name. A failure midway can
// leave some fields already replaced.
DDS_ReturnCode_t DDS_DomainParticipant_initialize_durable_subscription_sample(
        DDS_VirtualSubscriptionBuiltinTopicData *sample, const DDS_EndpointGroup_t *group, const char *topic_name)
{
    if (sample == nullptr || group == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, sample == nullptr ? "sample" : "group");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (group->role_name == nullptr) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s\n",
                                 "group->role_name cannot be NULL");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The digest is computed over a stream of this many octets.
    char buffer[DDS_DURABLE_SUBSCRIPTION_ROLE_NAME_MAX];
    // Looks one octet past the limit to tell a name that just fits from one that is too long. A
    // name of exactly DDS_DURABLE_SUBSCRIPTION_ROLE_NAME_MAX octets is accepted, while a longer
    // one gives the limit plus one and is refused. The scan is bounded however long the name is.
    const size_t length = strnlen(group->role_name, sizeof(buffer) + 1);
    if (length > sizeof(buffer)) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                 "group->role_name length (%zu) is greater than allowed (%d)\n",
                                 std::strlen(group->role_name), DDS_DURABLE_SUBSCRIPTION_ROLE_NAME_MAX);
        return DDS_RETCODE_BAD_PARAMETER;
    }
    VOXCdrStream stream;
    VOXCdrStream_init(&stream);
    VOXCdrStream_set(&stream, buffer, sizeof(buffer));
    // A null topic name is allowed and leaves the sample's field as it was; deletion relies on
    // this.
    if (topic_name != nullptr && DDS_String_replace(&sample->topic_name, topic_name) == nullptr) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_ALLOCATE_TEMPLATE,
                                 "Durable subscription '%s topic_name '%s'\n", group->role_name, topic_name);
        return DDS_RETCODE_ERROR;
    }
    if (DDS_String_replace(&sample->name, group->role_name) == nullptr) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_ALLOCATE_TEMPLATE, "Durable subscription '%s' name\n",
                                 group->role_name);
        return DDS_RETCODE_ERROR;
    }
    sample->quorum = group->quorum_count;
    // Copies the name without its terminator. A name of the maximum length fills the buffer
    // completely, and the terminator must not count towards the digest anyway.
    std::memcpy(buffer, group->role_name, length);
    uint8_t digest[16] = {};
    // The position is moved to the end of the name so that the digest covers just those octets and
    // not the uninitialized rest of the buffer. For "abc" the position is 3.
    if (!VOXCdrStream_setCurrentPositionOffset(&stream, static_cast<uint32_t>(length)) ||
        !VOXCdrStream_computeMD5(&stream, digest)) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_SET_TEMPLATE,
                                 "Durable subscription '%s' MD5 stream current position\n", group->role_name);
        return DDS_RETCODE_ERROR;
    }
    keyFromDigest(&sample->key, digest);
    return DDS_RETCODE_OK;
}

// Creates the entities on the first call and returns at once on later ones. When a creation step
// fails, what was built before it is dropped again, so the next call starts from the beginning. It
// takes no lock itself; announce calls it with the participant's lock held.
DDS_ReturnCode_t DDS_DomainParticipant_assert_virtual_subscription_datawriterI(DDS_DomainParticipant *self)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (writerSlot(self) != nullptr) {
        return DDS_RETCODE_OK;
    }
    DDS_TopicQos topicQos;
    DDS_ReturnCode_t result = DDS_TopicQos_initialize(&topicQos);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_INITIALIZE_FAILURE_s, "topic qos");
        return result;
    }
    // The topic, the publisher and the writer are all marked as vendor specific; keep the three
    // settings alike.
    topicQos.protocol.vendor_specific_entity = DDS_BOOLEAN_TRUE;
    if (registerType(self) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_CREATE_FAILURE_s, "virtual subscription type");
        DDS_TopicQos_finalize(&topicQos);
        return DDS_RETCODE_ERROR;
    }
    topicSlot(self) = DDS_DomainParticipant_create_topic(self, DDS_VIRTUAL_SUBSCRIPTION_TOPIC_NAME,
                                                         DDS_VirtualSubscriptionBuiltinTopicDataTYPENAME, &topicQos,
                                                         nullptr, 0);
    // The QoS is finalized whether or not the topic was created, and its result is examined after
    // the topic check so that a failed creation is the error reported.
    result = DDS_TopicQos_finalize(&topicQos);
    if (topicSlot(self) == nullptr) {
        DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "virtual subscription topic");
        return DDS_RETCODE_ERROR;
    }
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_FINALIZE_FAILURE_s, "topic qos");
        dropTopic(self);
        return result;
    }

    DDS_PublisherQos publisherQos;
    result = DDS_PublisherQos_initialize(&publisherQos);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_INITIALIZE_FAILURE_s, "publisher qos");
        dropTopic(self);
        return result;
    }
    publisherQos.protocol.vendor_specific_entity = DDS_BOOLEAN_TRUE;
    publisherSlot(self) = DDS_DomainParticipant_create_publisher(self, &publisherQos, nullptr, 0);
    DDS_PublisherQos_finalize(&publisherQos);
    if (publisherSlot(self) == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_CREATE_FAILURE_s, "virtual subscription publisher");
        dropTopic(self);
        return DDS_RETCODE_ERROR;
    }

    DDS_DataWriterQos writerQos;
    result = DDS_DataWriterQos_initialize(&writerQos);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_INITIALIZE_FAILURE_s, "writer qos");
        // From here on two entities exist, and the publisher goes first.
        dropPublisher(self);
        dropTopic(self);
        return result;
    }
    // Late joiners get the current durable subscriptions, one sample per subscription.
    writerQos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    writerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    writerQos.destination_order.kind = DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS;
    writerQos.resource_limits.max_samples_per_instance = 1;
    // Unregistering an instance does not by itself dispose it. A durable subscription is withdrawn
    // only by the explicit dispose in announce.
    writerQos.writer_data_lifecycle.autodispose_unregistered_instances = DDS_BOOLEAN_FALSE;
    // The dispose message carries the serialized key, so a reader can tell from the message itself
    // which subscription was withdrawn.
    writerQos.protocol.serialize_key_with_dispose = DDS_BOOLEAN_TRUE;
    writerQos.protocol.vendor_specific_entity = DDS_BOOLEAN_TRUE;
    writerSlot(self) = DDS_Publisher_create_datawriter(publisherSlot(self), topicSlot(self), &writerQos, nullptr, 0);
    result = DDS_DataWriterQos_finalize(&writerQos);
    if (writerSlot(self) == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_CREATE_FAILURE_s, "virtual subscription datawriter");
        dropPublisher(self);
        dropTopic(self);
        return DDS_RETCODE_ERROR;
    }
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_FINALIZE_FAILURE_s, "writer qos");
    }
    return result;
}

// Deletes the writer, then the publisher, then the topic, because DDS refuses to delete a
// publisher that still has writers or a topic still in use. Each slot is cleared only after its
// deletion succeeds, so a call that failed can be repeated and resumes at the entity that
// remained. With nothing created it returns OK.
DDS_ReturnCode_t DDS_DomainParticipant_delete_durable_subscription_entitiesI(DDS_DomainParticipant *self)
{
    if (self == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    if (writerSlot(self) != nullptr) {
        result = DDS_Publisher_delete_datawriter(publisherSlot(self), writerSlot(self));
        if (result != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, DDS_LOG_DELETE_FAILURE_s, "virtual subscription datawriter");
            return result;
        }
        writerSlot(self) = nullptr;
    }
    if (publisherSlot(self) != nullptr) {
        result = DDS_DomainParticipant_delete_publisher(self, publisherSlot(self));
        if (result != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, DDS_LOG_DELETE_FAILURE_s, "virtual subscription publisher");
            return result;
        }
        publisherSlot(self) = nullptr;
    }
    if (topicSlot(self) != nullptr) {
        result = DDS_DomainParticipant_delete_topic(self, topicSlot(self));
        if (result != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, DDS_LOG_DELETE_FAILURE_s, "virtual subscription topic");
            return result;
        }
        topicSlot(self) = nullptr;
    }
    return result;
}

// Requires a topic name, unlike deletion. The group is not checked here; a null group or role name
// is refused when the sample is filled.
DDS_ReturnCode_t DDS_DomainParticipant_register_durable_subscription(DDS_DomainParticipant *self,
                                                                     const DDS_EndpointGroup_t *group,
                                                                     const char *topic_name)
{
    if (self == nullptr || topic_name == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "topic_name");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_REGISTER_DURABLE_SUBSCRIPTION);
    // The function name is passed along so that messages logged by the shared code name the public
    // call.
    return announce(__func__, self, group, topic_name, Change::kRegister);
}

DDS_ReturnCode_t DDS_DomainParticipant_delete_durable_subscription(DDS_DomainParticipant *self,
                                                                   const DDS_EndpointGroup_t *group)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_DELETE_DURABLE_SUBSCRIPTION);
    // Passes no topic name, since the role name alone identifies the instance to dispose. The
    // writer is created here too if this is the participant's first durable subscription call.
    return announce(__func__, self, group, nullptr, Change::kDelete);
}

}  // extern "C"
