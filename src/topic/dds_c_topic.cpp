/* Topic descriptions and topics: the record each core topic's user object holds, its creation,
 * enabling and destruction, its QoS, listener and inconsistent-topic status. */
#include "topic/dds_c_topic_impl.h"
#include "domain/dds_c_entity_monitoring.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "common/dds_activity.h"
#include "common/dds_log.h"
#include "osapi/osapi_heap.h"
#include "redevadi/common/dds_c_string.h"
#include "dave/condition/dave_condition.h"
#include "dave/participant/dave_participant.h"
#include "dave/common/dave_retcode.h"
#include "dave/topic/dave_topic.h"
#include "dave/type/dave_type_plugin.h"
#include "cdr/cdr_typecode.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_domain_participant_record.h"
#include "redevadi/builtin/dds_c_infrastructure_types.h"
#include "redevadi/common/dds_c_infrastructure_time.h"
#include "redevadi/domain/dds_c_domain_participant_factory.h"
#include "redevadi/topic/dds_c_topic_qos.h"
#include "zizo/zizo_worker.h"

namespace {

// Passed to each log call below, so the messages from this code are filed under the topic
// submodule.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_TOPIC;

/* Hook slots of the factory's entity listener for topics. */
constexpr int kHookBeforeSetQos = 55;
// The after slots receive the result and the cookie that the before slot's hook returned. A setter
// must therefore fetch both slots of its pair from the same factory listener.
constexpr int kHookAfterSetQos = 56;
constexpr int kHookBeforeSetListener = 57;
constexpr int kHookAfterSetListener = 58;
constexpr int kHookGetListener = 59;

// These signatures must match what is stored in the slot with the matching name, because hookOf
// casts the stored pointer without checking it. The last argument is the entity listener's
// listener_data. In the before hooks, the DDS_Long pointer carries the result, and a value other
// than DDS_RETCODE_OK stops the operation.
typedef void *(*BeforeSetQosHook)(DDS_Topic *, DDS_TopicQos *, DDS_Long *, void *);
typedef void (*AfterSetQosHook)(DDS_Topic *, DDS_Long, void *, void *);
typedef void *(*BeforeSetListenerHook)(DDS_Topic *, DDS_TopicListener *, DDS_StatusMask *, DDS_Long *, void *);
typedef void (*AfterSetListenerHook)(DDS_Topic *, DDS_Long, void *, void *);
// Returns the listener by value, so the hook's answer takes the place of the one kept in the
// topic's record.
typedef DDS_TopicListener (*GetListenerHook)(DDS_Topic *, void *);

// Steps back from the entity head embedded in a topic record to the record itself. The entity must
// really be the _entity of a DDS_TopicImpl, and must not be null: subtracting the offset from null
// gives a wild pointer that later null checks would not catch. Callers test for null first.
DDS_Topic *topicOfEntity(DDS_Entity *entity)
{
    return reinterpret_cast<DDS_Topic *>(reinterpret_cast<char *>(entity) - offsetof(DDS_TopicImpl, _entity));
}

// The same step back from the embedded description. It holds only for descriptions of the plain
// topic kind, so DDS_Topic_narrow checks _kind before it calls this.
DDS_Topic *topicOfDescription(DDS_TopicDescription *description)
{
    return reinterpret_cast<DDS_Topic *>(reinterpret_cast<char *>(description) -
                                         offsetof(DDS_TopicImpl, _description));
}

// The description keeps its core object as an untyped pointer. The cast is right because a topic's
// record is given a DAVETopic there by DDS_Topic_createI; a content-filtered description holds
// another type in the same field.
DAVETopic *coreOf(DDS_Topic *topic)
{
    return static_cast<DAVETopic *>(topic->_description._presentation_topic);
}

ZIZOWorker *workerOf(DDS_Topic *topic)
{
    return DDS_DomainParticipant_get_workerI(topic->_description._participant);
}

// The hooks belong to the participant factory, so they are looked up through the participant's
// factory and shared by its topics. The result may be null, which hookOf accepts.
DDS_EntityListener *entityListenerOf(DDS_DomainParticipant *participant)
{
    return DDS_DomainParticipantFactory_get_entity_listener(DDS_DomainParticipant_get_participant_factoryI(participant));
}

// Gives null both for a missing entity listener and for an empty slot. A non-null hook therefore
// proves that the listener exists, which is why callers read listener_data after testing only the
// hook.
template <typename F>
F hookOf(DDS_EntityListener *listener, int slot)
{
    return listener != nullptr ? reinterpret_cast<F>(listener->contained_hooks[slot]) : nullptr;
}

// Asks the participant whether the operation may run now, given the topic's own exclusive area.
// Status reads, the QoS getter and the listener setter use this form; enabling and changing the
// QoS use legalAtParticipant.
bool legalAtTopic(DDS_Topic *topic, ZIZOWorker *worker)
{
    return DDS_DomainParticipant_is_operation_legalI(topic->_description._participant, topic->_entity._ea,
                                                     DDS_BOOLEAN_FALSE, &topic->_entity, worker,
                                                     DDS_BOOLEAN_TRUE) != DDS_BOOLEAN_FALSE;
}

// The wider form of the check: it passes no exclusive area and sets the flag that legalAtTopic
// leaves false. DDS_Topic_enableI and DDS_Topic_set_qos go through it before they change the core
// topic.
bool legalAtParticipant(DDS_Topic *topic, ZIZOWorker *worker)
{
    return DDS_DomainParticipant_is_operation_legalI(topic->_description._participant, nullptr, DDS_BOOLEAN_TRUE,
                                                     &topic->_entity, worker, DDS_BOOLEAN_TRUE) != DDS_BOOLEAN_FALSE;
}

/* Space for a record of record_size bytes and the application's settings behind it. */
DDS_Long totalSize(DDS_Long record_size, DDS_Long size, DDS_Long alignment)
{
    // Negative settings cannot describe an area, so -1 reports them. The caller must test for -1
    // before using the result as a size.
    if (size < 0 || alignment < 0) {
        return -1;
    }
    // Without application settings no padding is added, whatever alignment was asked for.
    if (size == 0) {
        return record_size;
    }
    // An alignment of 0 counts as 1, which avoids a division by zero below and means no padding.
    const int64_t align = alignment > 0 ? alignment : 1;
    // The record size is rounded up to the next multiple of the alignment and the area is added
    // behind it. For a record of 100 bytes, a size of 10 and an alignment of 16, this gives (100 +
    // 15) / 16 * 16 = 112, plus 10 makes 122. The sum is done in 64 bits so that it cannot wrap
    // before the range test on the next line.
    const int64_t total = (static_cast<int64_t>(record_size) + align - 1) / align * align + size;
    return total > 2147483647 ? -1 : static_cast<DDS_Long>(total);
}

// The block is aligned for the record as well as for the application's area, so the result never
// falls below 8. An alignment of 4 gives 8 and one of 32 gives 32; with no area the requested
// alignment is ignored.
DDS_Long totalAlignment(DDS_Long size, DDS_Long alignment)
{
    return size < 1 ? 8 : (alignment > 8 ? alignment : 8);
}

/* The application's area behind a record in a core user object. */
void *applicationArea(void *record, DDS_Long record_size, const DDS_UserObjectSettings_t &settings)
{
    // No area was reserved for a size of zero or less, so there is no address to hand out.
    if (settings.size <= 0) {
        return nullptr;
    }
    const std::size_t align = settings.alignment > 0 ? static_cast<std::size_t>(settings.alignment) : 1;
    // This rounding must stay the same as the one in totalSize, since that function decides how
    // much room lies behind the record. If the two differed, the area could run past the end of
    // the block. With a record of 100 bytes and an alignment of 16, the area starts at offset 112.
    const std::size_t offset = (static_cast<std::size_t>(record_size) + align - 1) / align * align;
    return static_cast<char *>(record) + offset;
}

/* The participant's default topic QoS for a topic name. */
DDS_ReturnCode_t defaultTopicQos(DDS_DomainParticipant *participant, const char *topic_name, DDS_TopicQos *qos)
{
    return DDS_DomainParticipant_get_default_topic_qos_w_topic_name(participant, qos, topic_name);
}

// Translates "the application gave a listener" into the core's terms. The core never sees the
// application's listener itself, only the shared forwarding table, which looks up the
// application's callback in the record at the time of the event.
const DAVETopicListener *coreListener(bool given)
{
    return given ? &DDS_Topic_PRESENTATION_LISTENER : nullptr;
}

/* Guards the listener copies of the topic records: the core's threads read them while the
 * application may change them (held for the copy only). */
std::mutex &listenerMutex()
{
    // One mutex serves the listeners of all topics. As a function-local static it is built on
    // first use, and the language makes that construction thread-safe.
    static std::mutex mutex;
    return mutex;
}

// Replaces both fields under one lock, so a reader never pairs the callback of one listener with
// the data of another. A null listener clears the record, and
// DDS_Topic_forwardOnInconsistentTopicI then finds no callback to call.
void storeListener(DDS_Topic *topic, const DDS_TopicListener *listener)
{
    std::lock_guard<std::mutex> lock(listenerMutex());
    if (listener != nullptr) {
        topic->_listener = *listener;
    } else {
        topic->_listener.listener_data = nullptr;
        topic->_listener.on_inconsistent_topic = nullptr;
    }
}

/* One name of a topic description, asked of its core topic or content-filtered topic; refusals are
 * logged under `function`, the operation called. */
const char *nameOf(const char *function, DDS_TopicDescription *self,
                   const char *(*ofTopic)(const DAVETopic *, ZIZOWorker *),
                   const char *(*ofFilteredTopic)(const DAVEContentFilteredTopic *, ZIZOWorker *))
{
    // Tested before the worker lookup below, which already reads the participant out of the
    // description.
    if (self == nullptr) {
        DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self->_participant);
    // The kind decides what _presentation_topic points to, so it also decides which of the two
    // getters may receive it. A multi-topic has no core object and ends in the default branch,
    // which logs the refusal and returns null.
    switch (self->_kind) {
    case DDS_TOPIC_DESCRIPTION_KIND_TOPIC:
        return ofTopic(static_cast<DAVETopic *>(self->_presentation_topic), worker);
    case DDS_TOPIC_DESCRIPTION_KIND_CONTENTFILTERED_TOPIC:
        return ofFilteredTopic(static_cast<DAVEContentFilteredTopic *>(self->_presentation_topic), worker);
    default:
        DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self->_kind");
        return nullptr;
    }
}

}  // namespace

extern "C" {

// One constant table is shared by the topics. Its data pointer stays null because the forwarding
// function finds the record through the core topic's user object, not through listener data.
const struct DAVETopicListener DDS_Topic_PRESENTATION_LISTENER = {nullptr, &DDS_Topic_forwardOnInconsistentTopicI};

/* ---- Inconsistent-topic status ------------------------------------------------------------------ */

DDS_ReturnCode_t DDS_InconsistentTopicStatus_initialize(DDS_InconsistentTopicStatus *self)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    self->total_count = 0;
    self->total_count_change = 0;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_InconsistentTopicStatus_finalize(DDS_InconsistentTopicStatus *self)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The status consists of plain counters and owns nothing, so there is nothing to release. The
    // call exists to pair with initialize.
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_InconsistentTopicStatus_copy(DDS_InconsistentTopicStatus *self,
                                                  const DDS_InconsistentTopicStatus *source)
{
    if (self == nullptr || source == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "source");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *self = *source;
    return DDS_RETCODE_OK;
}

// Two null pointers count as equal, and one null against a real status as different, so callers
// may compare optional statuses directly.
DDS_Boolean DDS_InconsistentTopicStatus_equals(const DDS_InconsistentTopicStatus *left,
                                               const DDS_InconsistentTopicStatus *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    return left->total_count == right->total_count && left->total_count_change == right->total_count_change
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

// Unlike the public functions above, this conversion returns its error code without logging, and
// leaves the target unchanged when either pointer is null.
DDS_ReturnCode_t DDS_InconsistentTopicStatus_from_presentation_status(DDS_InconsistentTopicStatus *self,
                                                                      const DAVEInconsistentTopicStatus *core)
{
    if (self == nullptr || core == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    self->total_count = core->totalCount;
    self->total_count_change = core->totalCountChange;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_InconsistentTopicStatus_to_presentation_status(const DDS_InconsistentTopicStatus *self,
                                                                    DAVEInconsistentTopicStatus *core)
{
    if (self == nullptr || core == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    core->totalCount = self->total_count;
    core->totalCountChange = self->total_count_change;
    return DDS_RETCODE_OK;
}

void DDS_TopicListener_on_inconsistent_topic_noop(void *, DDS_Topic *, const DDS_InconsistentTopicStatus *)
{
}

/* ---- Topic descriptions ------------------------------------------------------------------------ */

void DDS_TopicDescription_initializeI(DDS_TopicDescription *self, DDS_DomainParticipant *participant, DDS_Long kind,
                                      const char *type_name, void *presentation_topic, void *user_object)
{
    // Stored ahead of the lookups, so the core object is recorded even when one of them ends the
    // call early.
    self->_presentation_topic = presentation_topic;
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(participant);
    if (worker == nullptr) {
        DDSLog_exception(kSubmodule, VOX_LOG_GET_FAILURE_s, "worker");
        return;
    }
    DAVETypePlugin *plugin =
            type_name != nullptr ? DAVEParticipant_lookupTypePlugin(
                                           DDS_DomainParticipant_get_presentation_participantI(participant), type_name,
                                           worker)
                                 : nullptr;
    // A multi-topic may go on without a plug-in, since it has no core topic of a registered type
    // behind it. For the other kinds a missing plug-in ends the set-up.
    if (plugin == nullptr && kind != DDS_TOPIC_DESCRIPTION_KIND_MULTITOPIC) {
        DDSLog_exception(kSubmodule, VOX_LOG_GET_FAILURE_s, "type plug-in");
        return;
    }
    // Defaults for the case in which the plug-in gives no answer: key kind 0 means unkeyed, and
    // DDS_Topic_set_qos relies on that meaning in its resource limit check.
    self->_key_kind = 0;
    self->_endpoint_type_name = nullptr;
    if (plugin != nullptr) {
        /* The plug-in's get-key-kind operation; a plug-in without one tells it through its type
         * code (keyed: 1). */
        if (plugin->getKeyKind != nullptr) {
            self->_key_kind = plugin->getKeyKind();
        } else if (plugin->typeCode != nullptr) {
            VOXBoolean keyed = VOX_FALSE;
            // The key kind becomes 1 only when the query succeeds and also reports a key. A failed
            // query leaves the type treated as unkeyed.
            if (VOXCdrTypeCode_is_keyed(plugin->typeCode, &keyed) && keyed) {
                self->_key_kind = 1;
            }
        }
        /* The plug-in's type name; without one, the registered name (the core's copy lives as
         * long as the topic). A dynamic type's plug-in names its kind of samples there, not the
         * type, so its endpoints take the registered name. */
        if (plugin->typeName != nullptr && plugin->pluginTag != DAVE_TYPE_PLUGIN_TAG_DYNAMIC_DATA) {
            self->_endpoint_type_name = plugin->typeName;
        } else if (kind == DDS_TOPIC_DESCRIPTION_KIND_TOPIC) {
            self->_endpoint_type_name = DAVETopic_getTypeName(static_cast<DAVETopic *>(presentation_topic), worker);
        } else if (kind == DDS_TOPIC_DESCRIPTION_KIND_CONTENTFILTERED_TOPIC) {
            self->_endpoint_type_name = DAVEContentFilteredTopic_getTypeName(
                    static_cast<DAVEContentFilteredTopic *>(presentation_topic), worker);
        }
        // A missing name is logged but does not stop the set-up. It can come from the core getter
        // returning null, or from a multi-topic whose plug-in gives no usable name, since neither
        // branch above covers that kind.
        if (self->_endpoint_type_name == nullptr) {
            DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILURE_TEMPLATE, "%s: !get endpoint name for type %s\n",
                                     "DDS_TopicDescription_initializeI", type_name);
        }
    }
    self->_kind = kind;
    self->_participant = participant;
    self->_user_object = user_object;
}

// The description keeps no copy of the registered name; each call asks the core object for it.
// Passing __func__ makes a refusal appear in the log under this operation and not under the shared
// helper.
const char *DDS_TopicDescription_get_type_name(DDS_TopicDescription *self)
{
    return nameOf(__func__, self, &DAVETopic_getTypeName, &DAVEContentFilteredTopic_getTypeName);
}

const char *DDS_TopicDescription_get_name(DDS_TopicDescription *self)
{
    return nameOf(__func__, self, &DAVETopic_getTopicName, &DAVEContentFilteredTopic_getTopicName);
}

const char *DDS_TopicDescription_get_endpoint_type_name(DDS_TopicDescription *self)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    // This is the name chosen when the description was set up. It can differ from the registered
    // name returned by DDS_TopicDescription_get_type_name, because a plug-in's own type name takes
    // precedence.
    return self->_endpoint_type_name;
}

// Reads the value stored at set-up and does not ask the plug-in again. Null arguments give
// DDS_RETCODE_ERROR here, not the bad-parameter code used by most of its neighbours, and *key_kind
// is then left untouched.
DDS_ReturnCode_t DDS_TopicDescription_get_key_kind(DDS_TopicDescription *self, DDS_Long *key_kind)
{
    if (self == nullptr || key_kind == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "key_kind");
        return DDS_RETCODE_ERROR;
    }
    *key_kind = self->_key_kind;
    return DDS_RETCODE_OK;
}

DDS_DomainParticipant *DDS_TopicDescription_get_participant(DDS_TopicDescription *self)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return self->_participant;
}

// The internal getters accept null without logging, so callers can pass on an optional description
// and test only the result.
void *DDS_TopicDescription_get_user_objectI(DDS_TopicDescription *self)
{
    return self != nullptr ? self->_user_object : nullptr;
}

void *DDS_TopicDescription_get_presentation_topicI(DDS_TopicDescription *self)
{
    return self != nullptr ? self->_presentation_topic : nullptr;
}

// Reduces both real kinds to a plain core topic: a topic gives its own, a content-filtered topic
// the one it filters. Use it where a DAVETopic is required, because the raw pointer of a filtered
// description has a different type.
DAVETopic *DDS_TopicDescription_get_presentation_topic_of_typeI(DDS_TopicDescription *self)
{
    if (self == nullptr) {
        return nullptr;
    }
    switch (self->_kind) {
    case DDS_TOPIC_DESCRIPTION_KIND_TOPIC:
        return static_cast<DAVETopic *>(self->_presentation_topic);
    case DDS_TOPIC_DESCRIPTION_KIND_CONTENTFILTERED_TOPIC:
        return DAVEContentFilteredTopic_getRelatedTopic(
                static_cast<DAVEContentFilteredTopic *>(self->_presentation_topic));
    default:
        return nullptr;
    }
}

DAVETypePlugin *DDS_TopicDescription_get_type_pluginI(DDS_TopicDescription *self)
{
    // Multi-topics are sorted out here, before the name is asked for; otherwise nameOf would log
    // an error for what is only an absent plug-in. For the other kinds the registered name leads
    // back to the participant's plug-in.
    const char *typeName = self != nullptr && self->_kind != DDS_TOPIC_DESCRIPTION_KIND_MULTITOPIC
                                   ? DDS_TopicDescription_get_type_name(self)
                                   : nullptr;
    return typeName != nullptr ? DDS_DomainParticipant_get_type_pluginI(self->_participant, typeName) : nullptr;
}

DDS_TypeCode *DDS_TopicDescription_get_typecodeI(DDS_TopicDescription *self)
{
    DAVETypePlugin *plugin = DDS_TopicDescription_get_type_pluginI(self);
    // The type code is the plug-in's own object and is passed on by pointer, not copied, so the
    // caller must not free it.
    return plugin != nullptr ? plugin->typeCode : nullptr;
}

DDS_ReturnCode_t DDS_TopicDescription_take_user_referenceI(DDS_TopicDescription *self)
{
    // The test for a core object also turns away multi-topics, which are created without one. That
    // is what allows the code below to treat any kind other than a plain topic as a
    // content-filtered topic.
    if (self == nullptr || self->_presentation_topic == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The count of users is kept in the core object, not in the description. Each successful take
    // adds 1 and must be matched by one DDS_TopicDescription_drop_user_referenceI.
    if (self->_kind == DDS_TOPIC_DESCRIPTION_KIND_TOPIC) {
        return DAVETopic_use(static_cast<DAVETopic *>(self->_presentation_topic), 1) ? DDS_RETCODE_OK
                                                                                     : DDS_RETCODE_ERROR;
    }
    return DAVEContentFilteredTopic_use(static_cast<DAVEContentFilteredTopic *>(self->_presentation_topic), 1)
                   ? DDS_RETCODE_OK
                   : DDS_RETCODE_ERROR;
}

DDS_ReturnCode_t DDS_TopicDescription_drop_user_referenceI(DDS_TopicDescription *self)
{
    if (self == nullptr || self->_presentation_topic == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Drops by adding -1 through the same core call that takes. If the core refuses, there was no
    // matching take, which is reported as an unmet precondition and not as a general error.
    const bool dropped =
            self->_kind == DDS_TOPIC_DESCRIPTION_KIND_TOPIC
                    ? DAVETopic_use(static_cast<DAVETopic *>(self->_presentation_topic), -1)
                    : DAVEContentFilteredTopic_use(static_cast<DAVEContentFilteredTopic *>(self->_presentation_topic),
                                                   -1);
    if (!dropped) {
        DDSLog_exception(kSubmodule, VOX_LOG_PRECONDITION_FAILURE_s, "no user reference to drop");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    return DDS_RETCODE_OK;
}

DDS_Long DDS_TopicDescription_get_user_reference_countI(DDS_TopicDescription *self)
{
    // A description without a core object cannot have been taken, so its count is 0 and no error
    // is logged.
    if (self == nullptr || self->_presentation_topic == nullptr) {
        return 0;
    }
    return self->_kind == DDS_TOPIC_DESCRIPTION_KIND_TOPIC
                   ? DAVETopic_getUseCount(static_cast<DAVETopic *>(self->_presentation_topic))
                   : DAVEContentFilteredTopic_getUseCount(
                             static_cast<DAVEContentFilteredTopic *>(self->_presentation_topic));
}

// The three kind tests answer false for null, so a true result also tells the caller that the
// pointer may be used.
DDS_Boolean DDS_TopicDescription_is_topic(const DDS_TopicDescription *self)
{
    return self != nullptr && self->_kind == DDS_TOPIC_DESCRIPTION_KIND_TOPIC ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_TopicDescription_is_multitopic(const DDS_TopicDescription *self)
{
    return self != nullptr && self->_kind == DDS_TOPIC_DESCRIPTION_KIND_MULTITOPIC ? DDS_BOOLEAN_TRUE
                                                                                    : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_TopicDescription_is_contentfiltered_topic(const DDS_TopicDescription *self)
{
    return self != nullptr && self->_kind == DDS_TOPIC_DESCRIPTION_KIND_CONTENTFILTERED_TOPIC ? DDS_BOOLEAN_TRUE
                                                                                               : DDS_BOOLEAN_FALSE;
}

/* ---- Topics: records, narrowing ----------------------------------------------------------------- */

DDS_Long DDS_Topic_calculate_total_sizeI(const struct DDS_UserObjectSettings_t *settings)
{
    // Gives the bytes needed for one topic record with the application's area behind it. Missing
    // settings, negative settings and a total above the 32-bit range all give -1.
    return settings != nullptr ? totalSize(static_cast<DDS_Long>(sizeof(DDS_TopicImpl)), settings->size,
                                           settings->alignment)
                               : -1;
}

DDS_Long DDS_Topic_calculate_total_alignmentI(const struct DDS_UserObjectSettings_t *settings)
{
    // Missing settings are treated like an empty area, which leaves the record's own alignment of
    // 8.
    return settings != nullptr ? totalAlignment(settings->size, settings->alignment) : totalAlignment(0, 0);
}

// Null stays null here. Taking the member's address from a null record would give a small non-null
// pointer whenever the member is not at offset 0.
DDS_Entity *DDS_Topic_as_entity(DDS_Topic *self)
{
    return self != nullptr ? &self->_entity : nullptr;
}

DDS_TopicDescription *DDS_Topic_as_topicdescription(DDS_Topic *self)
{
    return self != nullptr ? &self->_description : nullptr;
}

DDS_Topic *DDS_Topic_narrow(DDS_TopicDescription *self)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    // The kind is checked before the pointer arithmetic, since only a plain topic's description
    // lies inside a DDS_TopicImpl. A description of another kind gives null without a log line,
    // because asking is not an error.
    return self->_kind == DDS_TOPIC_DESCRIPTION_KIND_TOPIC ? topicOfDescription(self) : nullptr;
}

DDS_Topic *DDS_Topic_narrow_from_entity(DDS_Entity *self)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    // Only a topic's head has the topic's enable function.
    return self->_enableFnc == &DDS_Topic_enableI ? topicOfEntity(self) : nullptr;
}

// The acquire load pairs with the release store at the end of DDS_Topic_createI. A thread that
// reads true here also sees the fields written before that store, which is what lets the core's
// threads use the record without a further lock.
DDS_Boolean DDS_Topic_is_initialized(const DDS_Topic *self)
{
    return self != nullptr && __atomic_load_n(&self->_initialized, __ATOMIC_ACQUIRE) ? DDS_BOOLEAN_TRUE
                                                                                    : DDS_BOOLEAN_FALSE;
}

DAVETopic *DDS_Topic_get_presentation_topicI(DDS_Topic *self)
{
    return self != nullptr ? coreOf(self) : nullptr;
}

/* ---- Creation, enabling, destruction ---------------------------------------------------------- */

DDS_Topic *DDS_Topic_createI(DDS_Boolean *autoenable, DDS_DomainParticipant *participant, const char *topic_name,
                             const char *type_name, const DDS_TopicQos *qos, DDS_Boolean vendor_specific,
                             const DDS_TopicListener *listener, DDS_StatusMask mask, DDS_Long object_kind, void *extra)
{
    // Cleared before anything can fail, so a caller that gets null back also reads false here. The
    // real value is set only once the topic is complete.
    if (autoenable != nullptr) {
        *autoenable = DDS_BOOLEAN_FALSE;
    }
    // Checked before the core topic exists, so there is nothing to undo. The description set-up
    // further down also depends on it, because it looks up the type plug-in by this name.
    if (!DDS_DomainParticipant_is_type_registered(participant, type_name)) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "type registered");
        return nullptr;
    }
    // Printing the QoS is only diagnostic; a failure is logged and creation goes on.
    if (DDS_TopicQos_log(qos) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_PRINTING_QOS_FAILURE_s, "DDS_TopicQos");
    }
    DAVEParticipant *core = DDS_DomainParticipant_get_presentation_participantI(participant);
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(participant);
    const DDS_UnsignedLong coreMask = DDS_StatusMask_get_presentation_maskI(mask);
    // An explicit object_kind wins over the QoS. With object_kind 0 the QoS flag decides: set, it
    // selects the vendor topic kind, otherwise the ordinary topic kind.
    const DDS_Long kind = object_kind != 0 ? object_kind
                          : qos->protocol.vendor_specific_entity ? DAVE_OBJECT_KIND_TOPIC_VENDOR
                                                                  : DAVE_OBJECT_KIND_TOPIC;
    DAVETopicProperty property;
    DAVETopicProperty_initialize(&property);
    // The conversion runs before the core is asked for a topic, so a QoS that cannot be expressed
    // leaves nothing behind to destroy.
    if (DDS_TopicQos_to_presentation_qos(qos, vendor_specific, &property) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "DAVETopicProperty");
        DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "presentation topic");
        return nullptr;
    }
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    int32_t coreAutoenable = 0;
    /* The listener is installed once the record is whole: the core may call it from its own
     * threads as soon as it has it. */
    DAVETopic *topic = DAVEParticipant_createTopic(core, &reason, &coreAutoenable, topic_name, type_name, kind,
                                                   &property, nullptr, 0, worker);
    if (topic == nullptr) {
        DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "presentation topic");
        return nullptr;
    }
    // The record is not allocated here: it is the user object that came with the core topic. The
    // exits below therefore destroy the core topic and do not free the record themselves.
    DDS_Topic *self = static_cast<DDS_Topic *>(DAVETopic_getUserObject(topic));
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "user object");
        DAVEParticipant_destroyTopic(core, &reason, topic, worker);
        return nullptr;
    }
    DDS_UserObjectQosPolicy userObjects;
    DDS_DomainParticipant_get_user_object_qosI(participant, &userObjects);
    // The area's address is worked out from the same user object settings that describe its size
    // and alignment, so it falls on the padding that totalSize allows for.
    void *area = applicationArea(self, static_cast<DDS_Long>(sizeof(DDS_TopicImpl)), userObjects.topic_user_object);
    self->_as_entity = &self->_entity;
    self->_as_topic_description = &self->_description;
    // Marks the record as one that DDS_Topic_finalizeI must clean up. There is no exit between
    // this line and the set-up of the entity and the representation policy, so the finalizer does
    // not meet a marked record with those fields unset. Keep any new early return out of this
    // stretch.
    self->_self = self;
    self->_description._extra = extra;
    self->_vendor_specific_entity = qos->protocol.vendor_specific_entity;
    DDS_TopicDescription_initializeI(&self->_description, participant, DDS_TOPIC_DESCRIPTION_KIND_TOPIC, type_name,
                                     topic, area);
    // The same exclusive area is used for the core entity and for the DDS entity head, where
    // legalAtTopic later reads it back as _ea.
    ZIZOExclusiveArea *ea = DDS_DomainParticipant_get_topic_exclusive_areaI(participant);
    self->_presentation_entity = DAVEEntity_new(ea, worker);
    // Installs the topic's versions of the generic entity operations. The address of
    // DDS_Topic_enableI also serves as the type mark that DDS_Topic_narrow_from_entity looks for,
    // so another function must not be installed in its place without changing that test.
    DDS_DomainEntity_initializeI(&self->_entity, participant, &DDS_Topic_enableI, &DDS_Topic_get_status_changesI,
                                 &DDS_Topic_is_enabledI, &DDS_Topic_get_instance_handleI, self->_presentation_entity,
                                 area, ea);
    // Initialized ahead of the test below, because the copy in it is skipped when the entity is
    // missing, and the finalizer must still find a valid policy.
    DDS_DataRepresentationQosPolicy_initialize(&self->_representation);
    if (self->_presentation_entity == nullptr ||
        DDS_DataRepresentationQosPolicy_copy(&self->_representation, &qos->representation) == nullptr) {
        /* Out of memory: the core topic is undone rather than handed back half made. */
        DDSLog_exception(kSubmodule, DDS_LOG_COPY_FAILURE_s, "dataRepresentationQosPolicy");
        DAVEParticipant_destroyTopic(core, &reason, topic, worker);
        return nullptr;
    }
    // Done after the null test above, so the core is given an entity that exists.
    DAVETopic_setStatusEntity(topic, self->_presentation_entity);
    /* Log lines of the topic's operations name it; the core topic keeps the name for its life. */
    dds::setEntityActivityContext(&self->_entity, VOX_ADVLOG_CONTEXT_TEMPLATE_TOPIC_KI_s,
                                  DAVETopic_getTopicName(topic, worker));
    // The record must hold the application's listener before the core receives the forwarding
    // table, since the forwarder reads its callback from there. Until _initialized is set at the
    // end, the forwarder returns without calling anything.
    storeListener(self, listener);
    // The core topic was created with no listener and an empty mask, so when both are still absent
    // the call would change nothing and is left out. A mask without a listener is still passed on.
    if ((listener != nullptr || coreMask != 0) &&
        !DAVETopic_setListener(topic, &reason, coreListener(listener != nullptr), coreMask, worker)) {
        DDSLog_exception(kSubmodule, DDS_LOG_SET_FAILURE_s, "listener");
        DAVEParticipant_destroyTopic(core, &reason, topic, worker);
        return nullptr;
    }
    // Reports true only if the core asks for automatic enabling and the participant is enabled
    // already. DDS_Topic_enableI would refuse the topic under a disabled participant, so a caller
    // acting on this flag does not run into that refusal.
    if (autoenable != nullptr) {
        DDS_Entity *participantEntity = DDS_DomainParticipant_as_entity(participant);
        *autoenable = coreAutoenable != 0 && participantEntity != nullptr && DDS_Entity_is_enabled(participantEntity)
                              ? DDS_BOOLEAN_TRUE
                              : DDS_BOOLEAN_FALSE;
    }
    // Must remain the last write to the record. It publishes everything above to threads that test
    // DDS_Topic_is_initialized; moving it up would let the core's threads call the listener on a
    // half-filled record.
    __atomic_store_n(&self->_initialized, DDS_BOOLEAN_TRUE, __ATOMIC_RELEASE);
    return self;
}

DDS_ReturnCode_t DDS_Topic_enableI(DDS_Entity *entity)
{
    if (entity == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_Topic *self = topicOfEntity(entity);
    // Enabling twice is allowed and succeeds at once. The log line and the monitoring calls below
    // therefore do not repeat for a topic that is already enabled.
    if (DAVETopic_isEnabled(coreOf(self))) {
        return DDS_RETCODE_OK;
    }
    DDS_DomainParticipant *participant = self->_description._participant;
    DDS_Entity *participantEntity = DDS_DomainParticipant_as_entity(participant);
    // A topic cannot be enabled ahead of the participant that contains it. The caller gets an
    // unmet precondition and can try again after enabling the participant.
    if (participantEntity == nullptr || !DDS_Entity_is_enabled(participantEntity)) {
        DDSLog_exception(kSubmodule, DDS_LOG_NOT_ENABLED_ERROR_s, "parent participant");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    ZIZOWorker *worker = workerOf(self);
    if (!legalAtParticipant(self, worker)) {
        DDSLog_exception(kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    // The core gives its own reason for a refusal, which is translated into a DDS return code.
    if (!DAVETopic_enable(coreOf(self), &reason, worker)) {
        return DDS_ReturnCode_from_presentation_return_codeI(reason);
    }
    DAVEGuid guid{};
    const char *name = DAVETopic_getTopicName(coreOf(self), worker);
    // The topic is already enabled at this point, so a GUID that cannot be read does not turn the
    // result into a failure. The call returns OK after logging, and the remaining log and
    // monitoring steps are left out.
    if (!DAVETopic_getGuid(coreOf(self), &guid)) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_GET_TEMPLATE, "Topic '%s' guid\n", name);
        return DDS_RETCODE_OK;
    }
    DDSLog_messageTemplate(VOX_LOG_BIT_LOCAL, kSubmodule, VOX_LOG_ENABLE_TEMPLATE,
                           "Local topic %s (GUID: 0x%08X,0x%08X,0x%08X:0x%08X)\n", name,
                           static_cast<unsigned>(guid.value[0]), static_cast<unsigned>(guid.value[1]),
                           static_cast<unsigned>(guid.value[2]), static_cast<unsigned>(guid.value[3]));
    // The monitoring side hears of the topic only after the core has enabled it and its GUID could
    // be read.
    DDS_MONITORING_CALL_HOOK(participant, topic_enable_after, entity);
    DDS_Topic_registerWithMonitoringI(self, __func__);
    return DDS_RETCODE_OK;
}

DDS_Boolean DDS_Topic_is_enabledI(DDS_Entity *entity)
{
    return entity != nullptr && DAVETopic_isEnabled(coreOf(topicOfEntity(entity))) ? DDS_BOOLEAN_TRUE
                                                                                    : DDS_BOOLEAN_FALSE;
}

// Reads the changes from the core topic and translates the core's bits into DDS status bits. A
// null entity and an illegal call both give the empty mask, so the result alone does not tell a
// refusal from "nothing changed"; the illegal call is logged.
DDS_StatusMask DDS_Topic_get_status_changesI(DDS_Entity *entity)
{
    if (entity == nullptr) {
        return DDS_STATUS_MASK_NONE;
    }
    DDS_Topic *self = topicOfEntity(entity);
    ZIZOWorker *worker = workerOf(self);
    if (!legalAtTopic(self, worker)) {
        DDSLog_exception(kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
        return DDS_STATUS_MASK_NONE;
    }
    return DDS_StatusMask_get_dds_maskI(DAVETopic_getStatusChanges(coreOf(self), worker));
}

DDS_InstanceHandle_t DDS_Topic_get_instance_handleI(DDS_Entity *entity)
{
    DDS_InstanceHandle_t handle = DDS_HANDLE_NIL;
    if (entity == nullptr) {
        return handle;
    }
    // Zeroed first, so that the handle counts as invalid unless the core fills it in. The return
    // value is not needed, because isValid carries the answer.
    DAVEInstanceHandle core{};
    DAVETopic_getInstanceHandle(coreOf(topicOfEntity(entity)), &core);
    if (core.isValid == 0) {
        return handle;
    }
    // The size is that of the DDS value, so the core's value array must be at least as long.
    std::memcpy(handle.value, core.value, sizeof(handle.value));
    handle.length = core.length;
    handle.isValid = core.isValid;
    return handle;
}

// Destroying null succeeds, as deleting null does.
DDS_ReturnCode_t DDS_Topic_destroyI(DDS_Topic *self)
{
    if (self == nullptr) {
        return DDS_RETCODE_OK;
    }
    // Everything needed is read from the record before the core call. The record is the core
    // topic's user object, so it must not be touched once the destruction has succeeded, and
    // nothing below does so.
    DDS_DomainParticipant *participant = self->_description._participant;
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    if (!DAVEParticipant_destroyTopic(DDS_DomainParticipant_get_presentation_participantI(participant), &reason,
                                      coreOf(self), DDS_DomainParticipant_get_workerI(participant))) {
        DDSLog_exception(kSubmodule, VOX_LOG_DESTRUCTION_FAILURE_s, "DAVETopic");
        return DDS_ReturnCode_from_presentation_return_codeI(reason);
    }
    return DDS_RETCODE_OK;
}

// Releases what the record holds apart from its own memory: the representation policy and the core
// entity. Only the middle argument is used.
void DDS_Topic_finalizeI(void *, void *record, void *)
{
    DDS_Topic *self = static_cast<DDS_Topic *>(record);
    if (self == nullptr || self->_self != self) {
        // A record whose creation never got as far as its head holds nothing.
        return;
    }
    DDS_DataRepresentationQosPolicy_finalize(&self->_representation);
    // The entity can be null when its creation failed, and DDS_Topic_createI then destroys the
    // core topic with the record in that state. Clearing the pointer afterwards keeps a second
    // pass from deleting it again.
    if (self->_presentation_entity != nullptr) {
        DAVEEntity_delete(self->_presentation_entity, DDS_DomainParticipant_get_workerI(self->_description._participant));
        self->_presentation_entity = nullptr;
    }
    // From here on DDS_Topic_is_initialized answers false, so the forwarding function turns events
    // for this record away.
    __atomic_store_n(&self->_initialized, DDS_BOOLEAN_FALSE, __ATOMIC_RELEASE);
}

/* ---- QoS ---------------------------------------------------------------------------------------- */

DDS_ReturnCode_t DDS_Topic_get_qosI(DDS_Topic *self, DDS_TopicQos *qos, DDS_Boolean reserve)
{
    DDS_DomainParticipant *participant = self->_description._participant;
    // The caller's structure is first filled with the participant's default for this topic name.
    // The core's property is then laid over it, and the two values kept in the record are written
    // last.
    DDS_ReturnCode_t result = defaultTopicQos(participant, DAVETopic_getTopicName(coreOf(self), nullptr), qos);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s",
                                 "Default topic qos with topic name");
        return result;
    }
    DAVETopicProperty property;
    DAVETopicProperty_initialize(&property);
    // With reserve set, the property is prepared from qos using the participant's maximum topic
    // data length. A failure here is only logged, and the read goes on.
    if (reserve &&
        DDS_TopicQos_setup_presentation_qosI(qos, &property, DDS_DomainParticipant_get_topic_data_max_lengthI(
                                                                     participant)) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "DDS_TopicQos");
    }
    // Without reserve the property's topic data is set up directly from the buffer already in qos,
    // so the caller must have supplied one that fits. One of the two preparations has to come
    // before DAVETopic_getProperty fills the property.
    if (!reserve) {
        DDS_TopicDataQosPolicy_to_presentation_qos_policy(&qos->topic_data, &property.topicData);
    }
    if (!DAVETopic_getProperty(coreOf(self), &property, workerOf(self))) {
        DDSLog_exception(kSubmodule, VOX_LOG_GET_FAILURE_s, "DAVETopicProperty");
        return DDS_RETCODE_ERROR;
    }
    result = DDS_TopicQos_from_presentation_qos(qos, &property);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, VOX_LOG_GET_FAILURE_s, "DDS_TopicQos");
        return result;
    }
    // This flag and the representation come from the record, not from the core property. They are
    // written after the conversion so that they replace whatever the defaults put there.
    qos->protocol.vendor_specific_entity = self->_vendor_specific_entity;
    if (DDS_DataRepresentationQosPolicy_copy(&qos->representation, &self->_representation) == nullptr) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_COPY_TEMPLATE, "%s", "dataRepresentationQosPolicy");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_Topic_get_qos(DDS_Topic *self, DDS_TopicQos *qos)
{
    if (self == nullptr || qos == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "qos");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The scope object marks the activity until the function returns, so the refusal below and
    // anything logged by DDS_Topic_get_qosI carry the topic's context. It comes after the null
    // test because it uses the topic's entity.
    const dds::ActivityScope activity(dds::activityOf(self != nullptr ? &self->_entity : nullptr), DDS_ACTIVITY_GET_QOS);
    if (!legalAtTopic(self, workerOf(self))) {
        DDSLog_exception(kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    // The public call asks for reserved topic data, so the application does not have to size that
    // buffer itself.
    return DDS_Topic_get_qosI(self, qos, DDS_BOOLEAN_TRUE);
}

// Changes are prepared on local copies, and the caller's QoS is not modified. The order is:
// resolve the default, let the before hook adjust or refuse, check the outcome, hand it to the
// core, then update the record. Once the null checks are passed, the after hook, if there is one,
// is told every outcome.
DDS_ReturnCode_t DDS_Topic_set_qos(DDS_Topic *self, const DDS_TopicQos *qos)
{
    if (self == nullptr || qos == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "qos");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self != nullptr ? &self->_entity : nullptr), DDS_ACTIVITY_SET_QOS);
    DDS_DomainParticipant *participant = self->_description._participant;
    DDS_EntityListener *hooks = entityListenerOf(participant);
    // Fetched early because the immutable-policy exit just below already needs it. It is non-null
    // only when hooks is non-null, so the uses of hooks->listener_data need no test of their own.
    AfterSetQosHook after = hookOf<AfterSetQosHook>(hooks, kHookAfterSetQos);
    // DDS_TOPIC_QOS_DEFAULT is recognised by its address, not by its contents, so passing a copy
    // of it is treated as an ordinary QoS. The default is exempt from this comparison because its
    // flag is replaced further down by the topic's own.
    if (qos != &DDS_TOPIC_QOS_DEFAULT && qos->protocol.vendor_specific_entity != self->_vendor_specific_entity) {
        DDSLog_exception(kSubmodule, DDS_LOG_IMMUTABLE_POLICY_s, "vendor_specific_entity");
        /* The after hook learns every outcome; the before hook was not called, so no cookie. */
        if (after != nullptr) {
            after(self, DDS_RETCODE_IMMUTABLE_POLICY, nullptr, hooks->listener_data);
        }
        return DDS_RETCODE_IMMUTABLE_POLICY;
    }
    // Both copies are initialized before the block starts, so the finalize calls after it are
    // valid whichever break is taken.
    DDS_TopicQos local;
    DDS_TopicQos_initialize(&local);
    DDS_TopicQos hookCopy;
    DDS_TopicQos_initialize(&hookCopy);
    // Points to the QoS currently in force: the caller's at first, then local if the default was
    // asked for, then hookCopy if a before hook ran. The checks and conversions below must read
    // through this pointer, or they would miss the hook's changes.
    const DDS_TopicQos *effective = qos;
    DDS_Long result = DDS_RETCODE_OK;
    void *cookie = nullptr;
    BeforeSetQosHook before = hookOf<BeforeSetQosHook>(hooks, kHookBeforeSetQos);
    ZIZOWorker *worker = workerOf(self);
    // Runs once. Each break leads to the common end, which finalizes the copies and calls the
    // after hook; a return from inside would skip both.
    do {
        if (qos == &DDS_TOPIC_QOS_DEFAULT) {
            result = defaultTopicQos(participant, DAVETopic_getTopicName(coreOf(self), worker), &local);
            if (result != DDS_RETCODE_OK) {
                DDSLog_exception(kSubmodule, VOX_LOG_GET_FAILURE_s, "default topic qos");
                break;
            }
            // The default may carry a different flag. The flag is fixed for the topic's life, so
            // the topic's own value is put in its place.
            local.protocol.vendor_specific_entity = self->_vendor_specific_entity;
            effective = &local;
        }
        if (DDS_TopicQos_log(effective) != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, DDS_LOG_PRINTING_QOS_FAILURE_s, "DDS_TopicQos");
        }
        if (before != nullptr) {
            // The hook may rewrite what it receives, so it gets a deep copy and not the caller's
            // constant QoS.
            if (DDS_TopicQos_copy(&hookCopy, effective) != DDS_RETCODE_OK) {
                result = DDS_RETCODE_ERROR;
                break;
            }
            cookie = before(self, &hookCopy, &result, hooks->listener_data);
            // The hook refuses by writing an error into result. Its cookie is still given to the
            // after hook, so it can release what it set aside.
            if (result != DDS_RETCODE_OK) {
                break;
            }
            effective = &hookCopy;
        }
        // Placed after the hook so that values the hook changed are checked as well.
        if (!DDS_TopicQos_is_consistentI(effective, participant)) {
            DDSLog_exception(kSubmodule, DDS_LOG_INCONSISTENT_QOS);
            result = DDS_RETCODE_INCONSISTENT_POLICY;
            break;
        }
        DDS_Long keyKind = 0;
        if ((result = DDS_TopicDescription_get_key_kind(&self->_description, &keyKind)) != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, VOX_LOG_GET_FAILURE_s, "key kind");
            break;
        }
        const DDS_ResourceLimitsQosPolicy &limits = effective->resource_limits;
        // A type without a key has a single instance, so a limit per instance that differs from
        // the total contradicts itself. With key kind 0, max_samples 100 and
        // max_samples_per_instance 10 are refused, while 100 with 100, or with unlimited, passes.
        // A keyed type may use 100 and 10.
        if (keyKind == 0 && limits.max_samples_per_instance != limits.max_samples &&
            limits.max_samples_per_instance != DDS_LENGTH_UNLIMITED) {
            DDSLog_exception(kSubmodule, DDS_LOG_INCONSISTENT_POLICIES_ss, "max_samples", "max_samples_per_instance");
            DDSLog_exception(kSubmodule, DDS_LOG_INCONSISTENT_QOS);
            result = DDS_RETCODE_INCONSISTENT_POLICY;
            break;
        }
        if (!legalAtParticipant(self, worker)) {
            DDSLog_exception(kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
            result = DDS_RETCODE_ILLEGAL_OPERATION;
            break;
        }
        DAVETopicProperty property;
        DAVETopicProperty_initialize(&property);
        if ((result = DDS_TopicQos_to_presentation_qos(effective, effective->protocol.vendor_specific_entity,
                                                       &property)) != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "interpret topic QoS");
            break;
        }
        DAVEReturnCode_t reason = DAVE_RETCODE_OK;
        // The core has the last word and can refuse a change that passed the checks above; its
        // reason becomes the result.
        if (!DAVETopic_setProperty(coreOf(self), &reason, &property, worker)) {
            DDSLog_exception(kSubmodule, DDS_LOG_SET_FAILURE_s, "topic QoS");
            result = DDS_ReturnCode_from_presentation_return_codeI(reason);
            break;
        }
        // The record's representation is updated only after the core has accepted the property, so
        // a refused change leaves the old value for DDS_Topic_get_qosI to report.
        if (DDS_DataRepresentationQosPolicy_copy(&self->_representation, &effective->representation) == nullptr) {
            DDSLog_exception(kSubmodule, DDS_LOG_COPY_FAILURE_s, "dataRepresentationQosPolicy");
            result = DDS_RETCODE_ERROR;
        }
    } while (false);
    DDS_TopicQos_finalize(&hookCopy);
    DDS_TopicQos_finalize(&local);
    // The copies are finalized by now, which is possible because the after hook receives the
    // result and the cookie but no QoS.
    if (after != nullptr) {
        after(self, result, cookie, hooks->listener_data);
    }
    // Monitoring is told only about changes that took effect, unlike the after hook, which hears
    // about failures too.
    if (result == DDS_RETCODE_OK) {
        DDS_MONITORING_CALL_HOOK(self->_description._participant, topic_qos_change_after, DDS_Topic_as_entity(self));
    }
    return static_cast<DDS_ReturnCode_t>(result);
}

DDS_ReturnCode_t DDS_Topic_get_builtin_topic_key(DDS_Topic *self, DDS_BuiltinTopicKey_t *key)
{
    if (self == nullptr || key == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "key");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DAVEGuid guid{};
    if (!DAVETopic_getGuid(coreOf(self), &guid)) {
        return DDS_RETCODE_ERROR;
    }
    // The key is the topic's GUID, copied word by word in the same order, so the key and the GUID
    // printed by DDS_Topic_enableI can be compared directly.
    for (int word = 0; word < 4; ++word) {
        key->value[word] = guid.value[word];
    }
    return DDS_RETCODE_OK;
}

/* ---- Listener ---------------------------------------------------------------------------------- */

DDS_Boolean DDS_Topic_check_listener_maskI(const DDS_TopicListener *listener, DDS_StatusMask mask, DDS_Boolean warn)
{
    // Without a listener there is no callback that could be missing, so any mask is accepted.
    if (listener == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    // A listener with an empty mask is allowed, but none of its callbacks is selected. The warning
    // is optional so that internal callers can pass such a pair without noise.
    if (mask == DDS_STATUS_MASK_NONE) {
        if (warn) {
            DDSLog_warn(kSubmodule, VOX_LOG_LISTENER_MASK_NONE_WARN);
        }
        return DDS_BOOLEAN_TRUE;
    }
    // The one mismatch that is refused: the mask asks for a callback which the listener does not
    // have. The forwarder would otherwise have nothing to call when the event arrives.
    if ((mask & DDS_INCONSISTENT_TOPIC_STATUS) != 0 && listener->on_inconsistent_topic == nullptr) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_CONFIG_FAILURE_TEMPLATE, "%s",
                                 "DDS_INCONSISTENT_TOPIC_STATUS is set in status mask, but on_inconsistent_topic in "
                                 "listener is NULL\n");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// The version without hook or logging, also used on the core's threads by the forwarding function.
// Both fields are copied under the mutex, so they belong to the same listener.
DDS_ReturnCode_t DDS_Topic_get_listenerXI(DDS_Topic *self, DDS_TopicListener *listener)
{
    if (self == nullptr || listener == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    std::lock_guard<std::mutex> lock(listenerMutex());
    *listener = self->_listener;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_Topic_get_listenerX(DDS_Topic *self, DDS_TopicListener *listener)
{
    if (self == nullptr || listener == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "listener");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self != nullptr ? &self->_entity : nullptr), DDS_ACTIVITY_GET_LISTENER);
    GetListenerHook hook = hookOf<GetListenerHook>(entityListenerOf(self->_description._participant),
                                                   kHookGetListener);
    // A factory hook replaces the read altogether: the record is not consulted, and the result is
    // OK whatever the hook returns.
    if (hook != nullptr) {
        *listener = hook(self, entityListenerOf(self->_description._participant)->listener_data);
        return DDS_RETCODE_OK;
    }
    return DDS_Topic_get_listenerXI(self, listener);
}

DDS_TopicListener DDS_Topic_get_listener(DDS_Topic *self)
{
    // The result is returned by value, so a failure has no code of its own; the caller sees this
    // initial listener instead.
    DDS_TopicListener listener = DDS_TopicListener_INITIALIZER;
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return listener;
    }
    DDS_Topic_get_listenerX(self, &listener);
    return listener;
}

DDS_ReturnCode_t DDS_Topic_set_listenerI(DDS_Topic *self, const DDS_TopicListener *listener, DDS_StatusMask mask,
                                         DDS_Boolean warn_on_empty_mask)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Tested on the values the application passed, before a hook can change them and before
    // anything is locked.
    if (!DDS_Topic_check_listener_maskI(listener, mask, warn_on_empty_mask)) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "listener (mask mismatch)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    ZIZOWorker *worker = workerOf(self);
    if (!legalAtTopic(self, worker)) {
        DDSLog_exception(kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    // The entity stays locked from here until both hooks and the core call are finished, which
    // keeps two listener changes on one topic from mixing. There is no return before the unlock at
    // the end, and a new exit would have to unlock first.
    if (DDS_Entity_lock(&self->_entity) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_LOCK_ENTITY_FAILURE);
        return DDS_RETCODE_ERROR;
    }
    DDS_EntityListener *hooks = entityListenerOf(self->_description._participant);
    BeforeSetListenerHook before = hookOf<BeforeSetListenerHook>(hooks, kHookBeforeSetListener);
    AfterSetListenerHook after = hookOf<AfterSetListenerHook>(hooks, kHookAfterSetListener);
    // Starts with no data and a callback that does nothing; a listener from the application
    // replaces both fields.
    DDS_TopicListener local = {nullptr, &DDS_TopicListener_on_inconsistent_topic_noop};
    if (listener != nullptr) {
        local = *listener;
    }
    DDS_StatusMask localMask = mask;
    DDS_Long result = DDS_RETCODE_OK;
    void *cookie = nullptr;
    if (before != nullptr) {
        // The hook can change the listener and the mask through these copies, or refuse by setting
        // result. In that case neither the core nor the record is touched.
        cookie = before(self, &local, &localMask, &result, hooks->listener_data);
    }
    if (result == DDS_RETCODE_OK) {
        DAVEReturnCode_t reason = DAVE_RETCODE_OK;
        // Whether the forwarding table is installed depends on the application's own argument,
        // while the mask is the one the hook may have changed. The record is written only after
        // the core has agreed, so a failure leaves the previous listener readable.
        if (DAVETopic_setListener(coreOf(self), &reason, coreListener(listener != nullptr),
                                  DDS_StatusMask_get_presentation_maskI(localMask), worker)) {
            // Without a listener and without a hook the record holds none.
            storeListener(self, listener != nullptr || before != nullptr ? &local : nullptr);
        } else {
            result = DDS_ReturnCode_from_presentation_return_codeI(reason);
            DDSLog_exception(kSubmodule, DDS_LOG_SET_FAILURE_s, "listener");
        }
    }
    // Called with failures as well as successes, and while the entity is still locked.
    if (after != nullptr) {
        after(self, result, cookie, hooks->listener_data);
    }
    // An unlock failure is logged but does not replace the result, because the listener change has
    // been decided by then.
    if (DDS_Entity_unlock(&self->_entity) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_UNLOCK_ENTITY_FAILURE);
    }
    return static_cast<DDS_ReturnCode_t>(result);
}

DDS_ReturnCode_t DDS_Topic_set_listener(DDS_Topic *self, const DDS_TopicListener *listener, DDS_StatusMask mask)
{
    // The scope is opened before self has been tested, so null must be allowed for here.
    // DDS_Topic_set_listenerI makes the actual test and logs it inside this scope.
    const dds::ActivityScope activity(dds::activityOf(self != nullptr ? &self->_entity : nullptr), DDS_ACTIVITY_SET_LISTENER);
    return DDS_Topic_set_listenerI(self, listener, mask, DDS_BOOLEAN_TRUE);
}

void DDS_Topic_forwardOnInconsistentTopicI(void *, DAVETopic *topic, const DAVEInconsistentTopicStatus *core,
                                           ZIZOWorker *worker)
{
    // The core passes its own topic, whose user object is the record. An event that arrives before
    // creation has finished, or after finalizing has begun to take effect, is dropped at the check
    // below.
    DDS_Topic *self = static_cast<DDS_Topic *>(DAVETopic_getUserObject(topic));
    if (self == nullptr || !DDS_Topic_is_initialized(self)) {
        return;
    }
    DDS_TopicListener listener;
    // The callback runs on this copy after the mutex has been released. An application callback
    // may thus read or change the listener itself without locking the mutex a second time.
    DDS_Topic_get_listenerXI(self, &listener);
    if (listener.on_inconsistent_topic == nullptr) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILURE_TEMPLATE, "%s", "user callback not called.");
        return;
    }
    DDS_InconsistentTopicStatus status = DDS_InconsistentTopicStatus_INITIALIZER;
    DDS_InconsistentTopicStatus_from_presentation_status(&status, core);
    // Records which status is being delivered, so the entity is known to be inside a callback. A
    // failure is logged, and the callback still runs.
    if (!DDS_Entity_set_callback_infoI(&self->_entity, DDS_INCONSISTENT_TOPIC_STATUS, DDS_BOOLEAN_TRUE, worker)) {
        DDSLog_exception(kSubmodule, DDS_LOG_CALLBACK_ERROR);
    }
    // The API functions ask the participant for their worker. It is set to this thread's worker
    // before the callback, so calls that the application makes from inside it have it available.
    DDS_DomainParticipant_set_workerI(self->_description._participant, worker);
    listener.on_inconsistent_topic(listener.listener_data, self, &status);
    // Must follow the callback, since it ends the marking made above.
    DDS_Entity_clear_callback_infoI(&self->_entity, worker);
    DDS_InconsistentTopicStatus_finalize(&status);
}

/* ---- Inconsistent-topic status -------------------------------------------------------------------- */

DDS_ReturnCode_t DDS_Topic_get_inconsistent_topic_status_ex(DDS_Topic *self, DDS_InconsistentTopicStatus *status,
                                                            DDS_Boolean clear_change)
{
    if (self == nullptr || status == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "status");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self != nullptr ? &self->_entity : nullptr), DDS_ACTIVITY_GET_STATUS_s, "INCONSISTENT TOPIC");
    ZIZOWorker *worker = workerOf(self);
    if (!legalAtTopic(self, worker)) {
        DDSLog_exception(kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    DAVEInconsistentTopicStatus core{};
    // The flag decides whether the read also resets the change counter. With a total of 5 and a
    // change of 2, a clearing read returns 5 and 2, and the next read without new events returns 5
    // and 0.
    if (!DAVETopic_getInconsistentTopicStatus(coreOf(self), &core, clear_change ? VOX_TRUE : VOX_FALSE, worker)) {
        DDSLog_exception(kSubmodule, VOX_LOG_GET_FAILURE_s, "status");
        return DDS_RETCODE_ERROR;
    }
    // A clearing read can alter the core topic's change bits, so they are read again and written
    // to the entity, which keeps the two in step. A read that does not clear leaves the entity
    // alone.
    if (clear_change && self->_presentation_entity != nullptr) {
        DAVEEntity_setStatusChanges(self->_presentation_entity, DAVETopic_getStatusChanges(coreOf(self), worker),
                                    worker);
    }
    return DDS_InconsistentTopicStatus_from_presentation_status(status, &core);
}

DDS_ReturnCode_t DDS_Topic_get_inconsistent_topic_status(DDS_Topic *self, DDS_InconsistentTopicStatus *status)
{
    // The standard getter always clears the change counter. Use the _ex form with false to look at
    // the status without consuming it.
    return DDS_Topic_get_inconsistent_topic_status_ex(self, status, DDS_BOOLEAN_TRUE);
}

DDS_ReturnCode_t DDS_Topic_set_inconsistent_topic_statusT(DDS_Topic *self, const DDS_InconsistentTopicStatus *status)
{
    if (self == nullptr || status == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "status");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self != nullptr ? &self->_entity : nullptr), DDS_ACTIVITY_SET_STATUS_s, "INCONSISTENT TOPIC");
    // A status can be written only to an enabled topic; before that the call fails without
    // reaching the core.
    if (!DAVETopic_isEnabled(coreOf(self))) {
        DDSLog_exception(kSubmodule, DDS_LOG_NOT_ENABLED);
        return DDS_RETCODE_ERROR;
    }
    DAVEInconsistentTopicStatus core{};
    DDS_InconsistentTopicStatus_to_presentation_status(status, &core);
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    // Writes the counters straight into the core topic. Calling the listener is a separate step,
    // made by DDS_Topic_call_listenerT.
    if (!DAVETopic_setInconsistentTopicStatus(coreOf(self), &reason, &core, workerOf(self))) {
        DDSLog_exception(kSubmodule, VOX_LOG_GET_FAILURE_s, "DAVEInconsistentTopicStatus");
        return DDS_ReturnCode_from_presentation_return_codeI(reason);
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_Topic_call_listenerT(DDS_Topic *self, DDS_StatusMask mask)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self != nullptr ? &self->_entity : nullptr), DDS_ACTIVITY_CALL_LISTENER);
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    // Asks the core to deliver the statuses in mask. Delivery uses the listener installed in the
    // core, so an inconsistent-topic event comes back through
    // DDS_Topic_forwardOnInconsistentTopicI and not by a direct call from here.
    if (!DAVETopic_callListener(coreOf(self), &reason, DDS_StatusMask_get_presentation_maskI(mask), workerOf(self))) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "call listener");
        return DDS_ReturnCode_from_presentation_return_codeI(reason);
    }
    return DDS_RETCODE_OK;
}

/* ---- Multi-topics ------------------------------------------------------------------------------- */

DDS_MultiTopic *DDS_MultiTopic_createI(DDS_DomainParticipant *participant, const char *type_name,
                                       const char *subscription_expression, const DDS_StringSeq *parameters)
{
    // Unlike a topic's record, this one comes from the heap and belongs to no core object, so
    // DDS_MultiTopicImpl_deleteI must free it.
    DDS_MultiTopic *self = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&self, struct DDS_MultiTopicImpl)) {
        DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "DDS_MultiTopic");
        return nullptr;
    }
    DDS_TopicDescription_initializeI(&self->_description, participant, DDS_TOPIC_DESCRIPTION_KIND_MULTITOPIC,
                                     type_name, nullptr, nullptr);
    // Set again because DDS_TopicDescription_initializeI returns before storing them when the
    // participant has no worker. Later calls depend on the kind to recognise a multi-topic.
    self->_description._kind = DDS_TOPIC_DESCRIPTION_KIND_MULTITOPIC;
    self->_description._participant = participant;
    // For a multi-topic, _extra holds a private copy of the expression, so the caller's string may
    // go away after the call.
    self->_description._extra = DDS_String_dup(subscription_expression);
    // Comes before the copy that can fail, because the delete on that path finalizes this
    // sequence. Without parameters it simply stays empty.
    DDS_StringSeq_initialize(&self->_expression_parameters);
    if (parameters != nullptr && DDS_StringSeq_copy(&self->_expression_parameters, parameters) == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_COPY_FAILURE_s, "expression_parameters");
        DDS_MultiTopicImpl_deleteI(self);
        return nullptr;
    }
    return self;
}

void DDS_MultiTopicImpl_deleteI(DDS_MultiTopic *self)
{
    if (self == nullptr) {
        return;
    }
    /* The parameters are the record's own copy (set_expression_parameters copies too), so they go
     * with it. */
    DDS_StringSeq_finalize(&self->_expression_parameters);
    // The cast assumes that _extra holds the string duplicated at creation. It has to be freed
    // before the record, which contains the only pointer to it.
    DDS_String_free(static_cast<char *>(self->_description._extra));
    VOXOsapiHeap_freeStructure(self);
}

// Returns null in every case. A real multi-topic is logged as unsupported, while a description of
// another kind is simply not one and gives no log line.
DDS_MultiTopic *DDS_MultiTopic_narrow(DDS_TopicDescription *self)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    if (self->_kind == DDS_TOPIC_DESCRIPTION_KIND_MULTITOPIC) {
        DDSLog_exception(kSubmodule, DDS_LOG_UNSUPPORTED);
    }
    return nullptr;
}

const char *DDS_MultiTopic_get_subscription_expression(DDS_MultiTopic *self)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    // The string still belongs to the multi-topic: it must not be freed by the caller, and it is
    // gone once the record is deleted.
    return static_cast<const char *>(self->_description._extra);
}

DDS_ReturnCode_t DDS_MultiTopic_get_expression_parameters(DDS_MultiTopic *self, DDS_StringSeq *parameters)
{
    if (self == nullptr || parameters == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "parameters");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The caller receives its own copy, so later changes to the multi-topic's parameters do not
    // show up in it.
    if (DDS_StringSeq_copy(parameters, &self->_expression_parameters) == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_COPY_FAILURE_s, "parameters");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_MultiTopic_set_expression_parameters(DDS_MultiTopic *self, const DDS_StringSeq *parameters)
{
    if (self == nullptr || parameters == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "parameters");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    /* Copied rather than sharing the caller's buffer, which the caller may free. */
    if (DDS_StringSeq_copy(&self->_expression_parameters, parameters) == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_COPY_FAILURE_s, "parameters");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

}  // extern "C"
