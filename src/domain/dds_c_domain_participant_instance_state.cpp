/* The participant's instance-state topics (dds_c_domain_participant_instance_state.h). */
#include "domain/dds_c_domain_participant_instance_state.h"

#include <cstring>

#include "common/dds_log.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_domain_participant_record.h"
#include "domain/dds_c_domain_participant_trust.h"
#include "redevadi/builtin/dds_c_instance_state.h"
#include "redevadi/domain/dds_c_domain_participant.h"
#include "redevadi/domain/dds_c_entity.h"
#include "redevadi/subscription/dds_c_datareader_qos.h"
#include "redevadi/topic/dds_c_topic_qos.h"
#include "topic/dds_c_topic_impl.h"

namespace {

// Finds, makes and deletes the participant's instance-state topics, and decides whether an
// endpoint's instance-state channel has to be the secure one. Topics are made on demand: a lookup
// by name comes first, and only a miss registers the type and creates the topic, all under the
// participant's entity lock. For a secure endpoint, the participant's security flags are checked
// before any topic is asserted. Internal, secure and user topics differ by name but share one
// response type.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_DOMAIN;

DDS_Topic *lookupTopic(DDS_DomainParticipant *self, const char *name)
{
    // A name held by another kind of topic description, such as a content-filtered topic, narrows
    // to null and so counts as not found.
    DDS_TopicDescription *description = DDS_DomainParticipant_lookup_topicdescription(self, name);
    return description != nullptr ? DDS_Topic_narrow(description) : nullptr;
}

/* The topic of that name with the response type, made when missing (under the entity lock). */
DDS_Topic *assertTopic(DDS_DomainParticipant *self, const char *name, const char *what)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    // Lookup and creation share one hold of the lock, so two threads asserting the same name
    // cannot both miss it and both create it. After this point failures fall through instead of
    // returning, because the unlock at the end must still run.
    if (DDS_Entity_lock(DDS_DomainParticipant_as_entity(self)) != DDS_RETCODE_OK) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_LOCK_TEMPLATE, "%s", "DomainParticipant");
        return nullptr;
    }
    DDS_Topic *topic = lookupTopic(self, name);
    if (topic == nullptr) {
        const char *typeName = DDS_InstanceStateDataResponseTYPENAME;
        // The three topics share this type, so once one of them has registered it, asserting
        // another skips the plug-in work.
        bool registered = DDS_DomainParticipant_is_type_registered(self, typeName) != DDS_BOOLEAN_FALSE;
        if (!registered) {
            DAVETypePlugin *plugin = DDS_InstanceStateDataResponsePlugin_new();
            registered = plugin != nullptr &&
                         DDS_DomainParticipant_register_type(self, typeName, plugin, nullptr) == DDS_RETCODE_OK;
            // Runs whether or not registration succeeded, so the plug-in object made here stays
            // owned by this function and does not outlive the block.
            DDS_InstanceStateDataResponsePlugin_delete(plugin);
        }
        if (!registered) {
            DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_REGISTER_TEMPLATE, "'%s' type", typeName);
        } else {
            DDS_TopicQos qos = DDS_TOPIC_QOS_DEFAULT;
            // Paired with the finalize below, which runs even when fetching the defaults or
            // creating the topic fails; an early return between them would skip that cleanup.
            DDS_TopicQos_initialize(&qos);
            if (DDS_TopicQos_get_defaultI(&qos) == DDS_RETCODE_OK) {
                // Filled in by the creation call: it tells whether the new topic still has to be
                // enabled here.
                DDS_Boolean needEnable = DDS_BOOLEAN_FALSE;
                topic = DDS_Topic_createI(&needEnable, self, name, typeName, &qos, DDS_BOOLEAN_TRUE, nullptr,
                                          DDS_STATUS_MASK_NONE, 0, nullptr);
                if (topic == nullptr) {
                    DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_CREATE_TEMPLATE, "%s", what);
                } else if (needEnable && DDS_Entity_enable(DDS_Topic_as_entity(topic)) != DDS_RETCODE_OK) {
                    DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_ENABLE_TEMPLATE, "%s", what);
                }
            }
            DDS_TopicQos_finalize(&qos);
        }
    }
    // Reached with the topic found, made or still null. A failed unlock is only logged and does
    // not change what is returned.
    if (DDS_Entity_unlock(DDS_DomainParticipant_as_entity(self)) != DDS_RETCODE_OK) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_UNLOCK_TEMPLATE, "%s", "DomainParticipant");
    }
    return topic;
}

}  // namespace

extern "C" {

// The flag picks one of two names, so a participant can hold the plain and the secure topic side
// by side. The worker is not used.
DDS_Topic *DDS_DomainParticipant_assertInstanceStateTopic(DDS_DomainParticipant *self, DDS_Boolean secure,
                                                          ZIZOWorker *)
{
    return secure ? assertTopic(self, DDS_INSTANCE_STATE_SECURE_TOPIC_NAME, "secure instance state topic")
                  : assertTopic(self, DDS_INSTANCE_STATE_INTERNAL_TOPIC_NAME, "instance state topic");
}

DDS_Topic *DDS_DomainParticipant_assertInstanceStateUserTopic(DDS_DomainParticipant *self, ZIZOWorker *)
{
    return assertTopic(self, DDS_INSTANCE_STATE_TOPIC_NAME, "Instance state topic");
}

DDS_Boolean DDS_DomainParticipant_get_instance_state_cached_datareader_qos(DDS_DomainParticipant *self,
                                                                          DDS_DataReaderQos *qos)
{
    // The participant is only tested for null; the defaults are requested without it. They must be
    // loaded before the settings below, which would otherwise be overwritten.
    if (self == nullptr || qos == nullptr || DDS_DataReaderQos_get_defaultI(qos) != DDS_RETCODE_OK) {
        return DDS_BOOLEAN_FALSE;
    }
    // Reliable delivery with keep-all history means a newer sample does not push out an older
    // unread one of the same instance. Volatile durability means the reader does not ask for
    // samples written before it was matched.
    qos->reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos->history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    qos->durability.kind = DDS_VOLATILE_DURABILITY_QOS;
    qos->protocol.vendor_specific_entity = DDS_BOOLEAN_TRUE;
    return DDS_BOOLEAN_TRUE;
}

/* Without security no channel is protected; a secure participant's plug-ins say which are, in the
 * security-attribute flags of its local state (bit 3: the instance-state consistency channel,
 * bit 0: the service-request channel). */
namespace {
// The bit argument is a mask, not an index. With attribute flags 0x9, the mask 1u << 3 gives 9 & 8
// = 8, so protected; with flags 0x8, the mask 1u << 0 gives 8 & 1 = 0, so not protected. Disabled
// security or a null plug-in state answers false without calling the hook.
DDS_Boolean securityFlag(DDS_DomainParticipant *participant, DDS_UnsignedLong bit)
{
    if (participant == nullptr || !DDS_DomainParticipant_isSecurityEnabled(participant)) {
        return DDS_BOOLEAN_FALSE;
    }
    const void *state = participant->trust_plugins;
    return state != nullptr && (DDS_DomainParticipant_get_trust_hooksI()->attributes_mask(state) & bit) != 0
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}
}  // namespace

DDS_Boolean DDS_DomainParticipant_isInstanceStateConsistencyProtected(DDS_DomainParticipant *self)
{
    return securityFlag(self, 1u << 3);
}

DDS_Boolean DDS_DomainParticipant_isServiceRequestProtected(DDS_DomainParticipant *self)
{
    return securityFlag(self, 1u << 0);
}

void DDS_DomainParticipant_delete_instance_state_topicsI(DDS_DomainParticipant *self)
{
    if (self == nullptr) {
        return;
    }
    static const char *const kNames[] = {DDS_INSTANCE_STATE_INTERNAL_TOPIC_NAME, DDS_INSTANCE_STATE_SECURE_TOPIC_NAME,
                                         DDS_INSTANCE_STATE_TOPIC_NAME};
    // Names whose topic was never made are passed over, since the lookup does not create. The use
    // count is tested before the destroy call, so a topic still in use is left without a message,
    // and a failed deletion is logged without stopping the loop.
    for (const char *name : kNames) {
        DDS_Topic *topic = lookupTopic(self, name);
        // A topic still used by an endpoint stays: it goes with the participant's other entities.
        if (topic != nullptr &&
            DDS_TopicDescription_get_user_reference_countI(DDS_Topic_as_topicdescription(topic)) == 0 &&
            DDS_Topic_destroyI(topic) != DDS_RETCODE_OK) {
            DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_DELETE_TEMPLATE, "%s", name);
        }
    }
}

}  // extern "C"

namespace dds {

// One mutex for the whole process, built on first use. Being recursive, it lets a thread that
// already holds it lock it again without deadlock. The caller does the locking.
std::recursive_mutex &instanceStateAssertMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

// Has to choose the same name as DDS_DomainParticipant_assertInstanceStateTopic does for the same
// flag, or a lookup by this name would miss the topic asserted there.
const char *instanceStateTopicNameOf(DDS_Boolean secure)
{
    return secure ? DDS_INSTANCE_STATE_SECURE_TOPIC_NAME : DDS_INSTANCE_STATE_INTERNAL_TOPIC_NAME;
}

const char *instanceStatePrefixOf(DDS_Boolean secure)
{
    // The trailing space lets the prefix sit directly before "instance state topic" in a message;
    // the empty string leaves the plain wording unchanged.
    return secure ? "secure " : "";
}

DDS_Topic *assertInstanceStateEndpointTopic(DDS_DomainParticipant *participant, DDS_Boolean secure,
                                            const char *endpoint, const char *topicWord, DDS_UnsignedLong submodule,
                                            ZIZOWorker *worker)
{
    // A secure endpoint needs both channels protected, while a plain one skips both tests.
    // Attribute flags 0x8, for example, pass the first test and are refused by the second. Testing
    // before the assert means a refusal leaves no new topic behind.
    if (secure) {
        if (!DDS_DomainParticipant_isInstanceStateConsistencyProtected(participant)) {
            DDSLog_exceptionTemplate(submodule, VOX_LOG_FAILED_TO_ASSERT_TEMPLATE,
                                     "Invalid trust configuration. Instance state consistency channel is not "
                                     "protected, but the local %s is",
                                     endpoint);
            return nullptr;
        }
        if (!DDS_DomainParticipant_isServiceRequestProtected(participant)) {
            DDSLog_exceptionTemplate(submodule, VOX_LOG_FAILED_TO_ASSERT_TEMPLATE,
                                     "Invalid trust configuration. Service request channel is not protected, but "
                                     "the local %s (with instance state consistency enabled) is",
                                     endpoint);
            return nullptr;
        }
    }
    DDS_Topic *topic = DDS_DomainParticipant_assertInstanceStateTopic(participant, secure, worker);
    if (topic == nullptr) {
        // Adds the caller's submodule and wording to whatever assertTopic logged. The format puts
        // no space after topicWord, so a non-empty one must bring its own.
        DDSLog_exceptionTemplate(submodule, VOX_LOG_FAILED_TO_ASSERT_TEMPLATE, "%s%sinstance state topic", topicWord,
                                 instanceStatePrefixOf(secure));
    }
    return topic;
}

DDS_Boolean instanceStateSecureFor(DDS_DomainParticipant *participant, const char *topicName, bool writer)
{
    // Without security the answer is false and the plug-ins are not asked. Otherwise they decide
    // by topic name and direction, so a writer and a reader of the same topic can get different
    // answers.
    if (participant == nullptr || !DDS_DomainParticipant_isSecurityEnabled(participant)) {
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_DomainParticipant_get_trust_hooksI()->endpoint_protected(participant->trust_plugins, topicName,
                                                                        writer ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE);
}

}  // namespace dds
