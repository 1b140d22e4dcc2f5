/* The participant's builtin topic creation and topic-description lookup, and its queries of
 * registered types, of instances known to a local reader and of the locator list size. */
#include "domain/dds_c_domain_participant_par_impl.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "topic/dds_c_topic_impl.h"

#include <cstring>

#include "builtin/dds_c_builtin_topic_plugin.h"
#include "common/dds_log.h"
#include "dave/participant/dave_participant.h"
#include "dave/reader/dave_reader.h"
#include "dave/service/dave_service.h"
#include "dave/topic/dave_topic.h"
#include "dave/type/dave_type_plugin.h"
#include "redevadi/domain/dds_c_builtin.h"
#include "redevadi/domain/dds_c_domain_participant.h"
#include "redevadi/topic/dds_c_topic.h"
#include "redevadi/topic/dds_c_topic_qos.h"
#include "redevadi/typecode/dds_c_typecode.h"

namespace {

// Creates the participant's builtin topics on demand and answers read-only questions about topics,
// types and instances. A description lookup sends ordinary names to the core participant and
// builtin names to the participant's builtin record; when asked to, it creates an absent builtin
// topic there, which first registers its type and ends by entering the topic in the record. That
// creation runs under two locks, the builtin entities' mutex first and the participant's entity
// lock second. The remaining queries stand alone and report failure through their return value and
// the log.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_DOMAIN;

// Asks for legality without naming an exclusive area or an entity; used by calls that create a
// topic or read participant-wide counts.
bool legalAtTable(DDS_DomainParticipant *self, ZIZOWorker *worker)
{
    return DDS_DomainParticipant_is_operation_legalI(self, nullptr, DDS_BOOLEAN_TRUE, nullptr, worker,
                                                     DDS_BOOLEAN_TRUE) != DDS_BOOLEAN_FALSE;
}

// Asks for legality against the participant's own exclusive area. The participant is dereferenced
// here, so callers must have ruled out null.
bool legalAtEntity(DDS_DomainParticipant *self, ZIZOWorker *worker)
{
    return DDS_DomainParticipant_is_operation_legalI(self, self->entity._ea, DDS_BOOLEAN_FALSE, nullptr, worker,
                                                     DDS_BOOLEAN_TRUE) != DDS_BOOLEAN_FALSE;
}

/* The builtin types are registered with the participant on first need: a discovery topic's own
 * type, or the service-request type. */
bool registerBuiltinType(DDS_DomainParticipant *self, const char *topicName, const char *typeName)
{
    // A type that is already registered needs no work, so creating a second topic of that type
    // does not register it again.
    if (DDS_DomainParticipant_get_type_pluginI(self, typeName) != nullptr) {
        return true;
    }
    // Indexed by the kind that DDS_Builtin_get_topic_kindI reports, so the order must stay
    // participant, publication, subscription, topic. Kind 2, for example, picks the subscription
    // plugin.
    static DAVETypePlugin *(*const kPlugins[4])() = {
            &DDS_ParticipantBuiltinTopicDataPlugin_new, &DDS_PublicationBuiltinTopicDataPlugin_new,
            &DDS_SubscriptionBuiltinTopicDataPlugin_new, &DDS_TopicBuiltinTopicDataPlugin_new};
    DDS_Long kind = -1;
    // A name without a kind from 0 to 3 is no discovery topic of the table, so the general
    // registration runs instead. The plugin is then looked up again, because success there does
    // not by itself show that this type name was among those registered.
    if (!DDS_Builtin_get_topic_kindI(&kind, topicName) || kind < 0 || kind > 3) {
        return DDS_Builtin_register_typesI(self, DDS_BOOLEAN_TRUE) == DDS_RETCODE_OK &&
               DDS_DomainParticipant_get_type_pluginI(self, typeName) != nullptr;
    }
    DAVETypePlugin *plugin = kPlugins[kind]();
    const bool registered =
            plugin != nullptr && DDS_DomainParticipant_register_type(self, typeName, plugin, nullptr) == DDS_RETCODE_OK;
    DDS_BuiltinTopicDataPlugin_delete(plugin);
    return registered;
}

}  // namespace

extern "C" {

// Makes a builtin topic that is not yet enabled and enters it in the builtin record. It takes no
// lock itself and does not look for an existing topic;
// DDS_DomainParticipant_lookup_topicdescriptionI does both before calling it.
DDS_Topic *DDS_DomainParticipant_create_builtin_topic_disabledI(DDS_DomainParticipant *self,
                                                               DDS_Boolean *needs_enable, const char *topic_name)
{
    if (self == nullptr || topic_name == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "topic_name");
        return nullptr;
    }
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self);
    if (!legalAtTable(self, worker)) {
        DDSLog_exception(kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
        return nullptr;
    }
    DDS_Builtin *record = DDS_DomainParticipant_get_builtinI(self);
    const char *typeName = DDS_Builtin_get_type_nameI(topic_name);
    // Both are needed up front: the record to file the finished topic in, the type name to
    // register and create with.
    if (record == nullptr || typeName == nullptr) {
        DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "topic");
        return nullptr;
    }
    if (!registerBuiltinType(self, topic_name, typeName)) {
        DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "topic");
        return nullptr;
    }
    DDS_TopicQos qos = DDS_TOPIC_QOS_DEFAULT;
    DDS_TopicQos_initialize(&qos);
    DDS_Topic *topic = nullptr;
    DDS_Boolean needEnable = DDS_BOOLEAN_FALSE;
    // When the default QoS cannot be had, the topic stays null and falls through to the same
    // finalize and failure report as a failed creation.
    if (DDS_Builtin_get_default_topic_qosI(&qos)) {
        topic = DDS_Topic_createI(&needEnable, self, topic_name, typeName, &qos, DDS_BOOLEAN_TRUE, nullptr,
                                  DDS_STATUS_MASK_NONE, DDS_Builtin_get_topic_suffixI(topic_name), nullptr);
    }
    DDS_TopicQos_finalize(&qos);
    if (topic == nullptr) {
        DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "topic");
        return nullptr;
    }
    // Entered only after creation succeeded, so a failed attempt leaves no entry behind. Later
    // lookups find the topic through this record.
    DDS_Builtin_set_topicI(record, topic, topic_name);
    DDSLog_messageTemplate(VOX_LOG_BIT_LOCAL, kSubmodule, VOX_LOG_CREATE_TEMPLATE, "Built-in topic \"%s\" of type %s.\n",
                           topic_name, typeName);
    // Written on success only; a caller that reads it after a failure sees the value it had put
    // there.
    if (needs_enable != nullptr) {
        *needs_enable = needEnable;
    }
    return topic;
}

// Finds a topic description by name without enabling anything; the caller must enable the topic
// when needs_enable comes back true. A builtin topic is created only if create_builtin is set.
DDS_TopicDescription *DDS_DomainParticipant_lookup_topicdescriptionI(DDS_DomainParticipant *self,
                                                                     DDS_Boolean *created, DDS_Boolean *needs_enable,
                                                                     DDS_Boolean create_builtin,
                                                                     const char *topic_name)
{
    if (self == nullptr || topic_name == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "topic_name");
        return nullptr;
    }
    /* The core's discovery shares the user-visible builtin names; only its other names are
     * refused. */
    if (DDS_Builtin_is_builtin_internal_topicI(topic_name) && !DDS_Builtin_is_builtin_topicI(topic_name)) {
        DDSLog_exception(kSubmodule, DDS_LOG_RESERVED_TOPIC_NAME_s, topic_name);
        return nullptr;
    }
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self);
    if (!legalAtEntity(self, worker)) {
        DDSLog_exception(kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
        return nullptr;
    }
    // The outputs are reset only from here on. The refusals above leave them as the caller had
    // them, so callers should set them beforehand.
    if (created != nullptr) {
        *created = DDS_BOOLEAN_FALSE;
    }
    if (needs_enable != nullptr) {
        *needs_enable = DDS_BOOLEAN_FALSE;
    }
    if (!DDS_Builtin_is_builtin_topicI(topic_name)) {
        DAVEParticipant *core = DDS_DomainParticipant_get_presentation_participantI(self);
        DAVEContentFilteredTopic *filtered = DAVEParticipant_lookupContentFilteredTopic(core, topic_name, worker);
        // Filtered topics are searched first. One that is found settles the lookup, even with a
        // null result when it has no record, and ordinary topics are then not tried.
        if (filtered != nullptr) {
            auto *record = static_cast<DDS_ContentFilteredTopic *>(DAVEContentFilteredTopic_getUserObject(filtered));
            return record != nullptr ? DDS_ContentFilteredTopic_as_topicdescription(record) : nullptr;
        }
        DAVETopic *found = DAVEParticipant_lookupTopic(core, topic_name, worker);
        auto *topic = found != nullptr ? static_cast<DDS_Topic *>(DAVETopic_getUserObject(found)) : nullptr;
        // A core topic whose record is not yet initialized counts as not found.
        return topic != nullptr && DDS_Topic_is_initialized(topic) ? DDS_Topic_as_topicdescription(topic) : nullptr;
    }
    DDS_Builtin *record = DDS_DomainParticipant_get_builtinI(self);
    DDS_Topic *topic = record != nullptr ? DDS_Builtin_lookup_topicI(record, topic_name) : nullptr;
    if (topic == nullptr && create_builtin && record != nullptr) {
        /* Looked up without a lock, created under the table area after a second look; the
         * builtin entities' lock comes first, as on every other path that takes both. */
        std::lock_guard<std::recursive_mutex> builtinLock(dds::builtinEntitiesMutex());
        // If this lock fails, the early return still releases the builtin entities' mutex through
        // its guard.
        if (DDS_Entity_lock(DDS_DomainParticipant_as_entity(self)) != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, ZIZO_LOG_WORKER_EXCLUSIVE_AREA_FAILURE_s, "tableEA");
            return nullptr;
        }
        // Another thread may have created the topic between the first look and the locks. If so,
        // its topic is returned and created stays false.
        topic = DDS_Builtin_lookup_topicI(record, topic_name);
        if (topic == nullptr) {
            topic = DDS_DomainParticipant_create_builtin_topic_disabledI(self, needs_enable, topic_name);
            if (topic != nullptr && created != nullptr) {
                *created = DDS_BOOLEAN_TRUE;
            }
        }
        // The topic exists by now, so a failed unlock is logged but does not change the result.
        if (DDS_Entity_unlock(DDS_DomainParticipant_as_entity(self)) != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, ZIZO_LOG_WORKER_EXCLUSIVE_AREA_FAILURE_s, "table EA");
        }
    }
    return topic != nullptr ? DDS_Topic_as_topicdescription(topic) : nullptr;
}

// Tells whether the topic's registered type uses the flat-data language binding. False also stands
// for an unknown type or a failed query, which only the log tells apart; a plugin without a type
// code gives false with no log entry.
DDS_Boolean DDS_DomainParticipant_is_flat_data_type_plugin(DDS_DomainParticipant *self, DDS_TopicDescription *topic)
{
    const char *typeName = topic != nullptr ? DDS_TopicDescription_get_type_name(topic) : nullptr;
    DAVETypePlugin *plugin = self != nullptr ? DDS_DomainParticipant_get_type_pluginI(self, typeName) : nullptr;
    if (plugin == nullptr) {
        DDSLog_exception(kSubmodule, VOX_LOG_GET_FAILURE_s, "type plugin");
        return DDS_BOOLEAN_FALSE;
    }
    if (plugin->typeCode == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    const DDS_Boolean flat = DDS_TypeCode_is_flat_data_language_binding(plugin->typeCode, &ex);
    if (ex != DDS_EXCEPTION_NONE) {
        DDSLog_exception(kSubmodule, VOX_LOG_GET_FAILURE_s, "RivaDare info");
        return DDS_BOOLEAN_FALSE;
    }
    return flat ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Gives the core's count of type objects, or -1 when the participant is null, the call is not
// legal here or there is no core participant. Callers must test for -1 before using the value as a
// count.
DDS_Long DDS_DomainParticipant_get_type_object_countI(DDS_DomainParticipant *self)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return -1;
    }
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self);
    if (!legalAtTable(self, worker)) {
        DDSLog_exception(kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
        return -1;
    }
    DAVEParticipant *core = DDS_DomainParticipant_get_presentation_participantI(self);
    if (core == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "presentation participant");
        return -1;
    }
    return DAVEParticipant_getTypeObjectCount(core, worker);
}

DDS_Boolean DDS_DomainParticipant_isInstanceRegisteredToReaderI(DDS_DomainParticipant *self,
                                                                const DDS_InstanceHandle_t *handle,
                                                                DDS_UnsignedLong reader_id)
{
    ZIZOWorker *worker = self != nullptr ? DDS_DomainParticipant_get_workerI(self) : nullptr;
    // One check covers both a null participant and a participant without a worker.
    if (worker == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "worker");
        return DDS_BOOLEAN_FALSE;
    }
    // Zeroed first, so that a null handle leaves isValid at 0 and is refused by the same test as
    // an invalid one.
    DAVEInstanceHandle core{};
    if (handle != nullptr) {
        DDS_InstanceHandle_tcopy_to_pres_instance_handle(handle, &core);
    }
    if (core.isValid == 0) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "instance handle");
        return DDS_BOOLEAN_FALSE;
    }
    DAVEPsService *service = DAVEParticipant_getService(DDS_DomainParticipant_get_presentation_participantI(self));
    return DAVEPsService_isInstanceRegisteredToReader(service, &core, reader_id, worker) ? DDS_BOOLEAN_TRUE
                                                                                         : DDS_BOOLEAN_FALSE;
}

}  // extern "C"
