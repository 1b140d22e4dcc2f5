/* The participant's side of topics: its type registry, topic factory (create, find, look up,
 * list, delete), content-filtered topics and multi-topics, and its registry of content-filter
 * classes with the builtin classes registered at creation. */
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_domain_participant_par_impl.h"
#include "domain/dds_c_entity_hooks.hpp"
#include "domain/dds_c_entity_monitoring.h"
#include "domain/dds_c_profile_defaults.hpp"
#include "domain/dds_c_domain_participant_record.h"
#include "domain/dds_c_domain_participant_trust.h"
#include "topic/dds_c_topic_impl.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <strings.h>

#include "common/dds_activity.h"
#include "common/dds_log.h"
#include "common/sequence_impl.hpp"
#include "dave/participant/dave_participant.h"
#include "dave/topic/dave_topic.h"
#include "dave/type/dave_type_plugin.h"
#include "osapi/osapi_heap.h"
#include "qos/representation_impl.hpp"
#include "redevadi/common/dds_c_infrastructure_time.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/domain/dds_c_builtin.h"
#include "redevadi/domain/dds_c_domain_participant_factory.h"
#include "redevadi/domain/dds_c_domain_participant_qos.h"
#include "redevadi/qos/dds_c_property.h"
#include "redevadi/sqlfilter/dds_c_replication_filter.h"
#include "redevadi/sqlfilter/dds_c_sqlfilter.h"
#include "redevadi/topic/dds_c_topic_qos.h"

// Manages what a participant knows about topics: registered types, topics, content-filtered topics
// and content-filter classes. The public calls check their arguments, ask whether the operation is
// legal in the current context, then pass the work to the core participant or the filter registry.
// Core topics become visible before their records are complete, so creation and lookup share one
// process-wide mutex, and found topics are confirmed under it. Creation, deletion and profile
// calls also run through factory hooks or the profile helpers. The builtin filters set a flag when
// registered, and their unregistration relies on those flags.
DDS_SEQUENCE_DEFINE_PRIMITIVE(DDS_TopicSeq, DDS_TopicPtr)
DDS_SEQUENCE_DEFINE_PRIMITIVE(DDS_ContentFilteredTopicSeq, DDS_ContentFilteredTopicPtr)

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_DOMAIN;
// Longest accepted name in bytes, without the terminator: 255 passes and 256 is refused.
constexpr std::size_t kNameMax = 255;

// The initialize and finalize pair that the profile helpers need for the topic QoS they work with;
// both creation and set_qos with a profile pass it.
const redevadi::domain::QosLifecycle<DDS_TopicQos> kTopicQos = {DDS_TopicQos_initialize, DDS_TopicQos_finalize};

/* The profile's topic QoS for one topic name, as the resolution step of applyProfile. */
auto topicQosOfProfile(const char *topicName)
{
    // Captures the name's pointer, not its text, so the string must outlive the returned function.
    // Both users run it within the call that received or looked up the name.
    return [topicName](DDS_QosProvider *provider, DDS_TopicQos *qos, const char *library, const char *profile) {
        return DDS_DomainParticipantFactory_get_profile_supportI()->get_topic_qos(provider, qos, library, profile,
                                                                            topicName);
    };
}

// Names a user may not create a topic with. They are not refused by
// DDS_DomainParticipant_lookup_topicdescription, which has its own list below.
const char *const kBuiltinTopicNames[] = {"DCPSParticipant",  "DCPSTopic",         "DCPSPublication",
                                          "DCPSSubscription", "DDSServiceRequest", "DCPSParticipantStatelessMessage",
                                          "DCPSParticipantVolatileMessageSecure"};
// Names that DDS_DomainParticipant_lookup_topicdescription refuses with a warning before it
// searches anywhere.
const char *const kInternalTopicNames[] = {"DAVEServiceRequest", "DAVEServiceRequestSecure"};

// Exact, case-sensitive search; the list's length comes from the array type, so entries can be
// added without a count to update. The name must not be null, which callers check first.
template <std::size_t N>
bool inList(const char *const (&list)[N], const char *name)
{
    for (const char *entry : list) {
        if (std::strcmp(entry, name) == 0) {
            return true;
        }
    }
    return false;
}

// Null or longer than kNameMax. The empty string passes, so calls that must refuse it, such as
// type and filter registration, test for it separately.
bool badName(const char *name)
{
    return name == nullptr || std::strlen(name) > kNameMax;
}

// Legality check that names no exclusive area. The entity is given only when one is about to be
// deleted; the other callers pass null.
bool legalAtTable(DDS_DomainParticipant *self, DDS_Entity *entity, ZIZOWorker *worker)
{
    return DDS_DomainParticipant_is_operation_legalI(self, nullptr, DDS_BOOLEAN_TRUE, entity, worker,
                                                     DDS_BOOLEAN_TRUE) != DDS_BOOLEAN_FALSE;
}

// Legality check against the participant's own exclusive area, for find and lookup. It reads the
// participant, so null must be ruled out before.
bool legalAtEntity(DDS_DomainParticipant *self, ZIZOWorker *worker)
{
    return DDS_DomainParticipant_is_operation_legalI(self, self->entity._ea, DDS_BOOLEAN_FALSE, nullptr, worker,
                                                     DDS_BOOLEAN_TRUE) != DDS_BOOLEAN_FALSE;
}

bool participantEnabled(DDS_DomainParticipant *self)
{
    return DDS_Entity_is_enabled(DDS_DomainParticipant_as_entity(self)) != DDS_BOOLEAN_FALSE;
}

/* The participant's default topic QoS for a topic name. */
DDS_ReturnCode_t defaultTopicQos(DDS_DomainParticipant *participant, const char *topic_name, DDS_TopicQos *qos)
{
    return DDS_DomainParticipant_get_default_topic_qos_w_topic_name(participant, qos, topic_name);
}

// Goes from the core topic to the DDS record kept as its user object. The result may be null or a
// record still being filled, so callers check for null and, where it matters, for initialization.
DDS_Topic *topicOf(DAVETopic *core)
{
    return core != nullptr ? static_cast<DDS_Topic *>(DAVETopic_getUserObject(core)) : nullptr;
}

/* A topic's record is filled after its core topic exists, which other threads may already find:
 * creation holds this lock until the record is whole (or the topic gone again), and what a find
 * or lookup yields is confirmed under it. Held only around those steps. */
std::mutex &creationMutex()
{
    // One mutex for the whole process, shared by all participants and built on first use. It is
    // not recursive: code that holds it must not call confirmedTopic, which takes it again.
    static std::mutex mutex;
    return mutex;
}

/* The record of a topic found in the core, once its creation has finished; NULL when that
 * creation failed meanwhile. */
DDS_Topic *confirmedTopic(DAVEParticipant *core, DAVETopic *found, ZIZOWorker *worker)
{
    if (found == nullptr) {
        return nullptr;
    }
    // Waits for a creation in progress to finish, so that the walk below sees either a complete
    // topic or none.
    std::lock_guard<std::mutex> lock(creationMutex());
    DAVETopicIterator *iterator = DAVEParticipant_getTopicIterator(core, worker);
    bool alive = false;
    // The found pointer may belong to a topic that has since been deleted, so it is only compared
    // with the live topics and not dereferenced until a match proves it is still there. Kind 0
    // walks every kind of topic.
    while (DAVETopic *next = DAVEParticipant_getNextTopic(core, iterator, 0)) {
        if (next == found) {
            alive = true;
            break;
        }
    }
    // The iterator goes back to the core on both outcomes, match or no match.
    DAVEParticipant_returnUserTopicIterator(core, iterator);
    DDS_Topic *topic = alive ? topicOf(found) : nullptr;
    // Being in the core's list is not enough: a record that is not initialized is reported as not
    // found.
    return topic != nullptr && DDS_Topic_is_initialized(topic) ? topic : nullptr;
}

/* Enables a topic that its creation asked to be enabled; on failure deletes it. */
DDS_Topic *enableCreated(DDS_DomainParticipant *self, DDS_Topic *topic, DDS_Boolean needs_enable,
                         const char *topic_name)
{
    // Null passes straight through, so callers can hand over a creation result unchecked. A topic
    // that needs no enabling is returned as it is.
    if (topic == nullptr || !needs_enable) {
        return topic;
    }
    const DDS_ReturnCode_t result = DDS_Entity_enable(DDS_Topic_as_entity(topic));
    if (result != DDS_RETCODE_OK) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_ENABLE_TEMPLATE, "Topic %s with error code %d\n",
                                 topic_name, static_cast<int>(result));
        // The caller gets null and so has no handle left to delete the topic with; it has to go
        // here.
        DDS_DomainParticipant_delete_topic(self, topic);
        return nullptr;
    }
    return topic;
}

/* Settings of the SQL filter classes from the participant's properties (those of `qos` when given,
 * else the participant's accepted ones). */
bool initializeSqlGeneratorQos(DDS_SqlFilterGeneratorQos *qos, DDS_DomainParticipant *self,
                               const DDS_DomainParticipantQos *participantQos = nullptr)
{
    *qos = DDS_SQLFILTER_QOS_DEFAULT;
    // Defaults that hold unless a property below changes them: a minimum buffer of 0x8000, or
    // 32768, no trimming, and mode 1 for unknown union discriminators.
    qos->min_buffer_size = 0x8000;
    qos->trim_to_size = DDS_BOOLEAN_FALSE;
    qos->compliance_setting = 1;
    qos->unknown_union_discriminator_mode = 1;
    // The property look-up takes a mutable policy; nothing is changed through it.
    DDS_PropertyQosPolicy *properties =
            participantQos != nullptr ? const_cast<DDS_PropertyQosPolicy *>(&participantQos->property)
            : self->presentation.accepted != nullptr ? &self->presentation.accepted->property : nullptr;
    // With neither a given QoS nor an accepted one there is nothing to look up, and the defaults
    // stand.
    if (properties == nullptr) {
        return true;
    }
    const DDS_Property_t *size = DDS_PropertyQosPolicyHelper_lookup_property(
            properties, "dds.content_filter.sql.deserialized_sample.min_buffer_size");
    if (size != nullptr) {
        char *end = nullptr;
        // Decimal only, and the whole text must be a number. "4096" gives 4096; "0x100" stops at
        // the x and "12k" at the k, so both are refused, as is an empty value.
        const long value = size->value != nullptr ? std::strtol(size->value, &end, 10) : 0;
        // The upper bound 0x7fffffff is the largest value a 32-bit signed integer holds, so the
        // cast below cannot lose bits. Unlike the two properties further down, a bad value here
        // fails the whole call.
        if (size->value == nullptr || end == size->value || *end != '\0' || value < 0 || value > 0x7fffffff) {
            DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_ss, "Error reading property ",
                             "dds.content_filter.sql.deserialized_sample.min_buffer_size");
            DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s",
                                     "SQL filter memory management property\n");
            return false;
        }
        qos->min_buffer_size = static_cast<DDS_Long>(value);
    }
    const DDS_Property_t *trim = DDS_PropertyQosPolicyHelper_lookup_property(
            properties, "dds.content_filter.sql.deserialized_sample.trim_to_size");
    // Accepts 1, true or yes in any letter case. Any other value, or none, leaves trimming off
    // without an error.
    if (trim != nullptr && trim->value != nullptr &&
        (strcasecmp(trim->value, "1") == 0 || strcasecmp(trim->value, "true") == 0 ||
         strcasecmp(trim->value, "yes") == 0)) {
        qos->trim_to_size = DDS_BOOLEAN_TRUE;
    }
    const DDS_Property_t *discriminator = DDS_PropertyQosPolicyHelper_lookup_property(
            properties, "dds.sample_assignability.accept_unknown_union_discriminator");
    // Only the exact text "2" switches the mode; other values are ignored and mode 1 stays.
    if (discriminator != nullptr && discriminator->value != nullptr && std::strcmp(discriminator->value, "2") == 0) {
        qos->unknown_union_discriminator_mode = 2;
    }
    return true;
}

// Registers one SQL-based filter class under the given name; the SQL and string-match classes
// differ only in name and flag. The settings live on the heap because the registered filter refers
// to them through filter_data. After success they belong to the registration and are freed by
// DDS_DomainParticipant_unregister_builtin_filtersI; on every failure they are freed here.
DDS_ReturnCode_t registerSqlClass(DDS_DomainParticipant *self, const char *name, DDS_Long *flag,
                                  const DDS_DomainParticipantQos *participantQos)
{
    DDS_SqlFilterGeneratorQos *qos = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&qos, struct DDS_SqlFilterGeneratorQos)) {
        return DDS_RETCODE_ERROR;
    }
    if (!initializeSqlGeneratorQos(qos, self, participantQos)) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_INITIALIZE_TEMPLATE, "%s", "SQL filter generator QoS\n");
        VOXOsapiHeap_freeStructure(qos);
        return DDS_RETCODE_ERROR;
    }
    // A local copy of the shared table, so that setting filter_data gives this participant its own
    // settings and leaves DDS_SQL_FILTER as it is.
    DDS_ContentFilter table = DDS_SQL_FILTER;
    table.filter_data = qos;
    if (DDS_ContentFilter_register_filter(self, name, &table, &DDS_SqlFilter_evaluateOnSerialized,
                                          &DDS_SqlFilter_writerEvaluateOnSerialized, &DDS_SqlFilter_query,
                                          DDS_BOOLEAN_TRUE) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "sqlfilter");
        VOXOsapiHeap_freeStructure(qos);
        return DDS_RETCODE_ERROR;
    }
    *flag = 1;
    return DDS_RETCODE_OK;
}

/* The participant's topics, as collectTopics lists them. */
struct TopicKind {
    using Seq = DDS_TopicSeq;
    using Element = DDS_Topic;
    using Iterator = DAVETopicIterator;
    // The two texts are what collectTopics logs: the first for a null sequence, the second for a
    // core topic without a DDS record.
    static constexpr const char *kArgument = "topics";
    static constexpr const char *kConversion = "ddsTopic conversion";
    /* A topic still being created is not listed. */
    static constexpr bool kSkipsUninitialized = true;
    // Decides only whether a failed unlock is logged; the error code is returned either way.
    static constexpr bool kLogsUnlockFailure = true;
    static DDS_Boolean hasOwnership(Seq *seq) { return DDS_TopicSeq_has_ownership(seq); }
    static DDS_Long maximum(Seq *seq) { return DDS_TopicSeq_get_maximum(seq); }
    static DDS_Boolean setMaximum(Seq *seq, DDS_Long maximum) { return DDS_TopicSeq_set_maximum(seq, maximum); }
    static DDS_Boolean setLength(Seq *seq, DDS_Long length) { return DDS_TopicSeq_set_length(seq, length); }
    static Element **reference(Seq *seq, DDS_Long i) { return DDS_TopicSeq_get_reference(seq, i); }
    static DDS_Long count(DAVEParticipant *core) { return DAVEParticipant_getUserTopicCount(core); }
    static Iterator *begin(DAVEParticipant *core, ZIZOWorker *worker)
    {
        return DAVEParticipant_getTopicIterator(core, worker);
    }
    static DAVETopic *next(DAVEParticipant *core, Iterator *iterator)
    {
        // Restricted to DAVE_OBJECT_KIND_TOPIC, unlike the walks with kind 0 elsewhere, which take
        // every kind of topic.
        return DAVEParticipant_getNextTopic(core, iterator, DAVE_OBJECT_KIND_TOPIC);
    }
    static void end(DAVEParticipant *core, Iterator *iterator)
    {
        DAVEParticipant_returnUserTopicIterator(core, iterator);
    }
    static Element *facade(DAVETopic *core) { return topicOf(core); }
    static bool initialized(Element *topic) { return DDS_Topic_is_initialized(topic); }
};

/* The participant's content-filtered topics, as collectTopics lists them. */
struct FilteredTopicKind {
    using Seq = DDS_ContentFilteredTopicSeq;
    using Element = DDS_ContentFilteredTopic;
    using Iterator = DAVEContentFilteredTopicIterator;
    static constexpr const char *kArgument = "content_filtered_topics";
    static constexpr const char *kConversion = "dds CFT conversion";
    // Filtered topics have no initialization test here, so each one in the core is listed.
    static constexpr bool kSkipsUninitialized = false;
    static constexpr bool kLogsUnlockFailure = false;
    static DDS_Boolean hasOwnership(Seq *seq) { return DDS_ContentFilteredTopicSeq_has_ownership(seq); }
    static DDS_Long maximum(Seq *seq) { return DDS_ContentFilteredTopicSeq_get_maximum(seq); }
    static DDS_Boolean setMaximum(Seq *seq, DDS_Long maximum)
    {
        return DDS_ContentFilteredTopicSeq_set_maximum(seq, maximum);
    }
    static DDS_Boolean setLength(Seq *seq, DDS_Long length)
    {
        return DDS_ContentFilteredTopicSeq_set_length(seq, length);
    }
    static Element **reference(Seq *seq, DDS_Long i) { return DDS_ContentFilteredTopicSeq_get_reference(seq, i); }
    static DDS_Long count(DAVEParticipant *core) { return DAVEParticipant_getCFTCount(core); }
    static Iterator *begin(DAVEParticipant *core, ZIZOWorker *worker)
    {
        return DAVEParticipant_getCFTIterator(core, worker);
    }
    static DAVEContentFilteredTopic *next(DAVEParticipant *core, Iterator *iterator)
    {
        return DAVEParticipant_getNextCFT(core, iterator);
    }
    static void end(DAVEParticipant *core, Iterator *iterator) { DAVEParticipant_returnCFTIterator(core, iterator); }
    static Element *facade(DAVEContentFilteredTopic *core)
    {
        // The DDS record is the core object's user object; a null one makes collectTopics stop
        // with an error.
        return static_cast<DDS_ContentFilteredTopic *>(DAVEContentFilteredTopic_getUserObject(core));
    }
    // Present only so that collectTopics compiles for both kinds; with kSkipsUninitialized false
    // it is not consulted.
    static bool initialized(Element *) { return true; }
};

/* Fills `topics` with the participant's topics of one kind, under the lock of all its topics. A
 * sequence that owns its buffer grows to the count; one that lent its buffer takes what fits and
 * answers OUT_OF_RESOURCES past that. */
template <typename Kind>
DDS_ReturnCode_t collectTopics(const char *function, DDS_DomainParticipant *self, typename Kind::Seq *topics)
{
    // The function name is passed in so that log entries name the public call rather than this
    // shared template.
    if (self == nullptr || topics == nullptr) {
        DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : Kind::kArgument);
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DAVEParticipant *core = DDS_DomainParticipant_get_presentation_participantI(self);
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self);
    if (core == nullptr || worker == nullptr) {
        DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_GET_FAILURE_s,
                            core == nullptr ? "presentation participant" : "worker");
        return DDS_RETCODE_ERROR;
    }
    // Checked before the lock is taken, so a refused call leaves the sequence and the topics' lock
    // alone.
    if (!legalAtTable(self, nullptr, worker)) {
        DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    // Held from counting to the last entry, so that the count used for sizing and the walk that
    // follows describe the same set of topics.
    if (!DAVEParticipant_lockAllTopics(core, &reason, worker)) {
        DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_GET_FAILURE_s, "lock");
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    const bool owned = Kind::hasOwnership(topics) != 0;
    const DDS_Long count = Kind::count(core);
    // Only an owned buffer may grow. With maximum 2 and 5 topics it grows to 5; with maximum 8 it
    // is left alone. If growing fails, the old contents stay, because the length is reset only
    // later.
    if (owned && Kind::maximum(topics) < count && !Kind::setMaximum(topics, count)) {
        DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_SET_FAILURE_s, "maximum");
        result = DDS_RETCODE_ERROR;
    }
    // The iterator is fetched only if sizing succeeded, and every later step depends on the result
    // still being OK, so that all failures reach the unlock below.
    typename Kind::Iterator *iterator = result == DDS_RETCODE_OK ? Kind::begin(core, worker) : nullptr;
    if (result == DDS_RETCODE_OK && iterator == nullptr) {
        DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_GET_FAILURE_s, "iterator");
        result = DDS_RETCODE_ERROR;
    }
    if (result == DDS_RETCODE_OK) {
        // Drops earlier entries before filling. The length then grows one entry at a time, so a
        // walk that stops early leaves a sequence whose length matches what was stored.
        Kind::setLength(topics, 0);
        DDS_Long length = 0;
        while (auto *next = Kind::next(core, iterator)) {
            typename Kind::Element *topic = Kind::facade(next);
            if (topic == nullptr) {
                DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_GET_FAILURE_s, Kind::kConversion);
                result = DDS_RETCODE_ERROR;
                break;
            }
            // Skipped topics were still counted above, so the final length may be smaller than the
            // count; that is no error.
            if (Kind::kSkipsUninitialized && !Kind::initialized(topic)) {
                continue;
            }
            // A lent buffer with maximum 2 and three topics returns the first two with
            // OUT_OF_RESOURCES. An owned buffer was sized from the count, so running out there
            // means count and walk disagree, which is an error.
            if (length >= Kind::maximum(topics)) {
                if (owned) {
                    DDSLog_exceptionFor(function, kSubmodule, VOX_LOG_ANY_FAILURE_s,
                                        "length inconsistent with max_length");
                    result = DDS_RETCODE_ERROR;
                } else {
                    DDSLog_warnFor(function, kSubmodule, VOX_LOG_ANY_FAILURE_s, "sequence out of space");
                    result = DDS_RETCODE_OUT_OF_RESOURCES;
                }
                break;
            }
            // The length must cover the slot before a reference to it is taken.
            Kind::setLength(topics, length + 1);
            *Kind::reference(topics, length) = topic;
            ++length;
        }
        // Reached after every break as well, and before the unlock, so the iterator is not held
        // beyond the lock.
        Kind::end(core, iterator);
    }
    // A failed unlock replaces whatever result the walk had, even OUT_OF_RESOURCES; the entries
    // already stored stay in the sequence.
    if (!DAVEParticipant_unlockAllTopics(core, &reason, worker)) {
        if (Kind::kLogsUnlockFailure) {
            DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_GET_FAILURE_s, "unlock");
        }
        result = DDS_RETCODE_ERROR;
    }
    return result;
}

// The names that the representation checks of the policy records quote for a topic description.
redevadi::qos::RepresentationSubject representationSubjectOf(const struct DDS_TopicDescriptionImpl *topic)
{
    // The accessors take a mutable description; the cast is for them alone and nothing is changed.
    auto *description = const_cast<DDS_TopicDescription *>(topic);
    redevadi::qos::RepresentationSubject subject;
    subject.topic_name = DDS_TopicDescription_get_name(description);
    subject.type_name = DDS_TopicDescription_get_type_name(description);
    // Both names or neither: if one cannot be had, an empty subject is returned rather than a
    // half-filled one.
    if (subject.topic_name == nullptr || subject.type_name == nullptr) {
        return {};
    }
    return subject;
}

// Installs the resolver during static initialization, through the comma expression; the variable
// exists only to give that call a place to run. Nothing reads it, but removing it would remove the
// installation too.
[[maybe_unused]] const bool g_representationSubjectResolverInstalled =
        (redevadi::qos::setRepresentationSubjectResolver(representationSubjectOf), true);

}  // namespace

extern "C" {

/* ---- Type registry ----------------------------------------------------------------------------- */

DDS_ReturnCode_t DDS_DomainParticipant_register_type(DDS_DomainParticipant *self, const char *type_name,
                                                     const DAVETypePlugin *type_plugin, void *registration_data)
{
    // The order matters: badName rules out null before the first character is read. A type name
    // must therefore have 1 to 255 bytes.
    if (self == nullptr || type_plugin == nullptr || badName(type_name) || type_name[0] == '\0') {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : type_plugin == nullptr ? "type_plugin" : "type_name");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_REGISTER_TYPE_s, type_name);
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self);
    if (worker == nullptr) {
        DDSLog_exception(kSubmodule, VOX_LOG_GET_FAILURE_s, "worker");
        return DDS_RETCODE_ERROR;
    }
    DAVEParticipant *core = DDS_DomainParticipant_get_presentation_participantI(self);
    if (core == nullptr) {
        DDSLog_exception(kSubmodule, VOX_LOG_GET_FAILURE_s, "participant");
        return DDS_RETCODE_ERROR;
    }
    if (!legalAtTable(self, nullptr, worker)) {
        DDSLog_exception(kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    // Starts as an error because the test below also accepts OK in the reason; if the core failed
    // without setting it, an initial OK would pass for success.
    DAVEReturnCode_t reason = DAVE_RETCODE_ERROR;
    // Registering a name that already exists counts as success, so callers may register the same
    // type repeatedly. The existing registration is not compared with the new plugin here.
    if (DAVEParticipant_registerType(core, &reason, type_plugin, type_name, registration_data, worker) ||
        reason == DAVE_RETCODE_ALREADY_EXISTS || reason == DAVE_RETCODE_OK) {
        return DDS_RETCODE_OK;
    }
    DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "failed to register user type with participant");
    // The core's reason is translated, so callers can tell failures apart, whereas
    // DDS_DomainParticipant_unregister_type answers a plain error.
    return DDS_ReturnCode_from_presentation_return_codeI(reason);
}

DDS_ReturnCode_t DDS_DomainParticipant_unregister_type(DDS_DomainParticipant *self, const char *type_name)
{
    if (self == nullptr || type_name == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "type_name");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_UNREGISTER_TYPE_s, type_name);
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self);
    if (worker == nullptr) {
        DDSLog_exception(kSubmodule, VOX_LOG_GET_FAILURE_s, "worker");
        return DDS_RETCODE_ERROR;
    }
    if (!legalAtTable(self, nullptr, worker)) {
        DDSLog_exception(kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    DAVEReturnCode_t reason = DAVE_RETCODE_ERROR;
    // A name that is not registered counts as success, so unregistering twice is harmless to the
    // caller. Every other refusal becomes RETCODE_ERROR.
    if (DAVEParticipant_unregisterType(DDS_DomainParticipant_get_presentation_participantI(self), &reason, type_name,
                                       worker) ||
        reason == DAVE_RETCODE_NOT_FOUND) {
        return DDS_RETCODE_OK;
    }
    DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "failed to unregister user type with participant");
    return DDS_RETCODE_ERROR;
}

// The quiet lookup the other type queries build on: null for a null argument or an unknown name,
// with no log entry. Callers that treat null as a failure log it themselves.
DAVETypePlugin *DDS_DomainParticipant_get_type_pluginI(DDS_DomainParticipant *self, const char *type_name)
{
    if (self == nullptr || type_name == nullptr) {
        return nullptr;
    }
    return DAVEParticipant_lookupTypePlugin(DDS_DomainParticipant_get_presentation_participantI(self), type_name,
                                            DDS_DomainParticipant_get_workerI(self));
}

// Null arguments give false, just like an unknown name, since the lookup answers null for both.
DDS_Boolean DDS_DomainParticipant_is_type_registered(DDS_DomainParticipant *self, const char *type_name)
{
    return DDS_DomainParticipant_get_type_pluginI(self, type_name) != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_TypeCode *DDS_DomainParticipant_get_typecode(DDS_DomainParticipant *self, const char *type_name)
{
    if (self == nullptr || type_name == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "type_name");
        return nullptr;
    }
    // Null can mean either that the type is unknown or that its plugin carries no type code;
    // DDS_DomainParticipant_is_type_registered tells the two apart.
    DAVETypePlugin *plugin = DDS_DomainParticipant_get_type_pluginI(self, type_name);
    return plugin != nullptr ? plugin->typeCode : nullptr;
}

/* ---- Topic factory --------------------------------------------------------------------------- */

DDS_Topic *DDS_DomainParticipant_create_topic_disabledI(DDS_DomainParticipant *self, DDS_Boolean *needs_enable,
                                                        const char *topic_name, const char *type_name,
                                                        const DDS_TopicQos *qos, const DDS_TopicListener *listener,
                                                        DDS_StatusMask mask)
{
    // Reset before any check, so each refusal below leaves it false.
    if (needs_enable != nullptr) {
        *needs_enable = DDS_BOOLEAN_FALSE;
    }
    // Unlike the later steps, these early refusals return before the hooks object exists, so the
    // factory's create hooks do not see them.
    if (self == nullptr || badName(topic_name) || badName(type_name) || qos == nullptr) {
        DDSLog_warn(kSubmodule, DDS_LOG_BAD_PARAMETER_s,
                    self == nullptr              ? "self"
                    : badName(topic_name)        ? "topic_name"
                    : badName(type_name)         ? "type_name"
                                                 : "qos");
        return nullptr;
    }
    // The listener and its mask must agree before anything else is set up for the creation.
    if (!DDS_Topic_check_listener_maskI(listener, mask, DDS_BOOLEAN_TRUE)) {
        DDSLog_warn(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "listener (mask mismatch)");
        return nullptr;
    }
    // Builtin topics are not made by this call; they come into being through
    // DDS_DomainParticipant_lookup_topicdescription.
    if (inList(kBuiltinTopicNames, topic_name)) {
        DDSLog_warn(kSubmodule, DDS_LOG_RESERVED_TOPIC_NAME_s, topic_name);
        return nullptr;
    }
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self);
    DDS_TopicQos defaults;
    DDS_TopicQos_initialize(&defaults);
    DDS_Topic *topic = nullptr;
    // Built before the checks that follow so that its after step can report every outcome from
    // here on, including refusals.
    dds::hooks::Create<DDS_Topic, DDS_TopicQos, DDS_TopicListener, DDS_DomainParticipant *, const char *, const char *>
            hooks(dds::hooks::of(self), dds::hooks::kTopic, self, topic_name, type_name);
    // Runs once. Each break leads to the common end, where the after hook runs, the outcome is
    // logged and the default QoS is finalized; a direct return would skip all three.
    do {
        // Compared by address: only the DDS_TOPIC_QOS_DEFAULT object itself asks for the
        // participant's defaults. A caller's copy of it is used as an ordinary QoS.
        if (qos == &DDS_TOPIC_QOS_DEFAULT) {
            if (defaultTopicQos(self, topic_name, &defaults) != DDS_RETCODE_OK) {
                DDSLog_exception(kSubmodule, VOX_LOG_GET_FAILURE_s, "default topic qos");
                break;
            }
            qos = &defaults;
        }
        // Done after the defaults are resolved, so a default QoS is checked like a given one.
        if (!DDS_TopicQos_is_consistentI(qos, self)) {
            DDSLog_exception(kSubmodule, DDS_LOG_INCONSISTENT_QOS);
            break;
        }
        if (!legalAtTable(self, nullptr, worker)) {
            DDSLog_exception(kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
            break;
        }
        // No hooks means no security plugins to ask, and the creation goes on.
        const DDS_DomainParticipantTrustHooks *trust = DDS_DomainParticipant_get_trust_hooksI();
        if (trust != nullptr && !trust->check_create_topic(self, topic_name, qos, worker)) {
            DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "topic (not allowed by the security plugins)");
            break;
        }
        // The factory's create hooks see copies of the QoS, listener and mask and may veto.
        hooks.before(qos, &defaults, DDS_TopicQos_copy, listener,
                     DDS_TopicListener{nullptr, &DDS_TopicListener_on_inconsistent_topic_noop}, mask);
        // If the copies for the hooks could not be made, the creation is given up rather than
        // continued with incomplete settings.
        if (!hooks.copied()) {
            DDSLog_exception(kSubmodule, DDS_LOG_COPY_FAILURE_s, "qos");
            break;
        }
        // A veto ends like any other failure: the topic stays null, the after hook still runs and
        // a warning is logged.
        if (hooks.veto() != 0) {
            break;
        }
        // Taken only for the creation itself and released on leaving the loop body. The before and
        // after hooks thus run without it; a hook that looked up a topic under this non-recursive
        // mutex would block itself.
        std::lock_guard<std::mutex> creation(creationMutex());
        topic = DDS_Topic_createI(needs_enable, self, topic_name, type_name, qos,
                                  qos->protocol.vendor_specific_entity, listener, mask, 0, nullptr);
    } while (false);
    // Also called with null, so the hooks learn of failed creations too.
    hooks.after(topic);
    if (topic != nullptr) {
        DDSLog_message(VOX_LOG_BIT_LOCAL, kSubmodule, DDS_LOG_CREATE_TOPIC_ss, topic_name, type_name);
        DDSLog_messageTemplate(VOX_LOG_BIT_LOCAL, kSubmodule, VOX_LOG_CREATE_TEMPLATE,
                               "Local topic \"%s\" of type %s.\n", topic_name, type_name);
    } else {
        DDSLog_warn(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "topic");
    }
    // Finalized last, because the QoS in use may point to this object through the whole creation.
    DDS_TopicQos_finalize(&defaults);
    return topic;
}

// Creates the topic disabled, tells monitoring about it and then enables it if the creation asked
// for that. Callers that must control enabling themselves use the disabled variant.
DDS_Topic *DDS_DomainParticipant_create_topic(DDS_DomainParticipant *self, const char *topic_name,
                                              const char *type_name, const DDS_TopicQos *qos,
                                              const DDS_TopicListener *listener, DDS_StatusMask mask)
{
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_CREATE_WITH_TOPIC_es, "Topic", topic_name);
    DDS_Boolean needsEnable = DDS_BOOLEAN_FALSE;
    DDS_Topic *topic =
            DDS_DomainParticipant_create_topic_disabledI(self, &needsEnable, topic_name, type_name, qos, listener, mask);
    if (topic != nullptr) {
        // Announced before enabling. If enabling fails, enableCreated deletes the topic through
        // DDS_DomainParticipant_delete_topic, whose own monitoring call then matches this one.
        DDS_MONITORING_CALL_HOOK(self, topic_create_after, DDS_Topic_as_entity(topic));
    }
    return enableCreated(self, topic, needsEnable, topic_name);
}

DDS_Topic *DDS_DomainParticipant_create_topic_with_profile(DDS_DomainParticipant *self, const char *topic_name,
                                                           const char *type_name, const char *library_name,
                                                           const char *profile_name, const DDS_TopicListener *listener,
                                                           DDS_StatusMask mask)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_CREATE_WITH_TOPIC_es, "Topic", topic_name);
    /* Missing names take the participant's defaults (its own, else the factory's); the profile is
     * resolved under the factory's mutex, released before the topic is created. */
    return redevadi::domain::createWithProfile<DDS_Topic>(
            __func__, kSubmodule, DDS_DomainParticipant_get_participant_factoryI(self),
            redevadi::domain::participantDefaultNames(self), library_name, profile_name, kTopicQos,
            topicQosOfProfile(topic_name),
            [&](const DDS_TopicQos *qos) {
                // Goes through the full public creation, so consistency checks, hooks, monitoring
                // and enabling apply to a profile's QoS as well.
                return DDS_DomainParticipant_create_topic(self, topic_name, type_name, qos, listener, mask);
            },
            "topic");
}

// Resolves the profile's QoS for this topic's own name and applies it with DDS_Topic_set_qos,
// whose result is what the caller gets. Default library and profile names come from the
// participant the topic belongs to.
DDS_ReturnCode_t DDS_Topic_set_qos_with_profile(DDS_Topic *self, const char *library_name, const char *profile_name)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TOPIC, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(&self->_entity), DDS_ACTIVITY_SET_QOS);
    DDS_DomainParticipant *participant = DDS_TopicDescription_get_participant(DDS_Topic_as_topicdescription(self));
    return redevadi::domain::applyProfile(
            __func__, DDS_SUBMODULE_MASK_TOPIC, DDS_DomainParticipant_get_participant_factoryI(participant),
            redevadi::domain::participantDefaultNames(participant), library_name, profile_name, kTopicQos,
            topicQosOfProfile(DDS_TopicDescription_get_name(DDS_Topic_as_topicdescription(self))),
            [self](const DDS_TopicQos *qos) { return DDS_Topic_set_qos(self, qos); }, "qos");
}

DDS_ReturnCode_t DDS_DomainParticipant_delete_topic(DDS_DomainParticipant *self, DDS_Topic *topic)
{
    // Inside a lambda __func__ would name the lambda's call operator, so the outer name is saved
    // for the log.
    constexpr const char *operation = __func__;  // the operation the lambdas below log for
    if (self == nullptr || topic == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "topic");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_DELETE_es, "Topic", DDS_TopicDescription_get_name(DDS_Topic_as_topicdescription(topic)));
    // The factory's delete hooks come first: the refusals below reach the after hook too.
    return dds::hooks::around(
            dds::hooks::of(self), dds::hooks::deleteSlot(dds::hooks::kTopic),
            [&] {
                // Ownership is tested first, so a topic of another participant is refused before
                // this participant's legality check or monitoring sees it.
                if (topic->_description._participant != self) {
                    DDSLog_exceptionTemplateFor(operation, kSubmodule, VOX_LOG_PRECONDITION_TEMPLATE, "%s",
                                                "The topic provided is not owned by the participant.\n");
                    DDSLog_exceptionFor(operation, kSubmodule, VOX_LOG_DESTRUCTION_FAILURE_s, "topic");
                    return DDS_RETCODE_PRECONDITION_NOT_MET;
                }
                ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self);
                // The topic is passed along here, unlike in creation, so that the check can take
                // the entity being deleted into account.
                if (!legalAtTable(self, DDS_Topic_as_entity(topic), worker)) {
                    DDSLog_warnFor(operation, kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
                    DDSLog_exceptionFor(operation, kSubmodule, VOX_LOG_DESTRUCTION_FAILURE_s, "topic");
                    return DDS_RETCODE_ILLEGAL_OPERATION;
                }
                // Name and type are read and logged while the topic still exists; after the
                // destruction the pointers must not be used.
                const char *name = DDS_TopicDescription_get_name(&topic->_description);
                const char *type = DDS_TopicDescription_get_type_name(&topic->_description);
                DDSLog_messageTemplateFor(operation, VOX_LOG_BIT_LOCAL, kSubmodule, VOX_LOG_DELETE_TEMPLATE,
                                          "Topic: topic=%s, type=%s\n", name != nullptr ? name : "",
                                          type != nullptr ? type : "");
                // Monitoring hears of it before the destruction, while the entity can still be
                // looked at. It is told even if the destruction is then refused.
                DDS_MONITORING_CALL_HOOK(self, topic_delete_before, DDS_Topic_as_entity(topic));
                // The destruction is handed over as a function, so the monitoring code decides
                // when within its own steps it runs. The lambda's return code is what destruction
                // reports.
                const DDS_ReturnCode_t result = VOX_Monitoring_destroyMonitoredEntityI(
                        DDS_Topic_as_entity(topic), [topic] { return DDS_Topic_destroyI(topic); });
                if (result != DDS_RETCODE_OK) {
                    DDSLog_exceptionTemplateFor(operation, kSubmodule, VOX_LOG_FAILED_TO_DELETE_TEMPLATE, "%s",
                                                "Topic\n");
                }
                return result;
            },
            self, topic);
}

DDS_Topic *DDS_DomainParticipant_find_topic_w_type_name(DDS_DomainParticipant *self, const char *topic_name,
                                                        const char *type_name, const DDS_Duration_t *timeout)
{
    // A null type_name is allowed here, as DDS_DomainParticipant_find_topic passes one; the topic
    // name and the timeout are required.
    if (self == nullptr || badName(topic_name) || timeout == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : timeout == nullptr ? "timeout" : "topic_name");
        return nullptr;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_FIND_TOPIC_s, topic_name);
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self);
    if (worker == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "worker");
        return nullptr;
    }
    // Finding needs an enabled participant, whereas DDS_DomainParticipant_lookup_topicdescription
    // works on a disabled one too.
    if (!participantEnabled(self)) {
        DDSLog_exception(kSubmodule, DDS_LOG_NOT_ENABLED);
        return nullptr;
    }
    if (!legalAtEntity(self, worker)) {
        DDSLog_exception(kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
        return nullptr;
    }
    VOXNtpTime wait{};
    DDS_Duration_to_ntp_time(timeout, &wait);
    DAVEParticipant *core = DDS_DomainParticipant_get_presentation_participantI(self);
    // The core search, with its wait, finishes before confirmedTopic takes the creation mutex.
    // Holding the mutex during the wait would keep other threads from creating the very topic
    // being waited for.
    return confirmedTopic(core, DAVEParticipant_findTopic(core, topic_name, type_name, &wait, worker), worker);
}

DDS_Topic *DDS_DomainParticipant_find_topic(DDS_DomainParticipant *self, const char *topic_name,
                                            const DDS_Duration_t *timeout)
{
    return DDS_DomainParticipant_find_topic_w_type_name(self, topic_name, nullptr, timeout);
}

DDS_TopicDescription *DDS_DomainParticipant_lookup_topicdescription(DDS_DomainParticipant *self, const char *name)
{
    if (self == nullptr || name == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "topic_name");
        return nullptr;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_LOOKUP_TOPICDESC_s, name);
    // Refused by name alone, before the worker is fetched or the participant's topics are
    // searched.
    if (inList(kInternalTopicNames, name)) {
        DDSLog_warn(kSubmodule, DDS_LOG_RESERVED_TOPIC_NAME_s, name);
        return nullptr;
    }
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self);
    if (!legalAtEntity(self, worker)) {
        DDSLog_exception(kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
        return nullptr;
    }
    /* A builtin topic is made (and enabled with an enabled participant) on its first lookup. It
     * stays in the participant's builtin record even when it cannot be enabled: the record keeps
     * no way to forget it, so deleting it would leave the record pointing at nothing. */
    if (DDS_Builtin_is_builtin_topicI(name)) {
        DDS_Boolean needsEnable = DDS_BOOLEAN_FALSE;
        DDS_TopicDescription *description =
                DDS_DomainParticipant_lookup_topicdescriptionI(self, nullptr, &needsEnable, DDS_BOOLEAN_TRUE, name);
        // needsEnable is true only for a topic this call created and that asks to be enabled; a
        // topic found in the record goes straight to the return.
        if (description != nullptr && needsEnable && DDS_TopicDescription_is_topic(description)) {
            const DDS_ReturnCode_t result = DDS_Entity_enable(DDS_Topic_as_entity(DDS_Topic_narrow(description)));
            if (result != DDS_RETCODE_OK) {
                DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_ENABLE_TEMPLATE,
                                         "Topic %s with error code %d\n", name, static_cast<int>(result));
                return nullptr;
            }
        }
        return description;
    }
    DAVEParticipant *core = DDS_DomainParticipant_get_presentation_participantI(self);
    {
        // Filtered topics are created under the same mutex, so one found here has finished its
        // creation. The block ends before confirmedTopic is called, which takes the mutex itself.
        std::lock_guard<std::mutex> lock(creationMutex());
        DAVEContentFilteredTopic *filtered = DAVEParticipant_lookupContentFilteredTopic(core, name, worker);
        if (filtered != nullptr) {
            auto *record = static_cast<DDS_ContentFilteredTopic *>(DAVEContentFilteredTopic_getUserObject(filtered));
            // A filtered topic with the name settles the search, even when it has no record;
            // ordinary topics are tried only if there is none.
            return record != nullptr ? DDS_ContentFilteredTopic_as_topicdescription(record) : nullptr;
        }
    }
    // The core's answer can be outdated by the time it is used, so confirmedTopic checks it
    // against the live topics.
    DDS_Topic *topic = confirmedTopic(core, DAVEParticipant_lookupTopic(core, name, worker), worker);
    return topic != nullptr ? DDS_Topic_as_topicdescription(topic) : nullptr;
}

// Returns the topic with this name, creating it with default QoS and no listener if there is none.
// An existing topic is returned whatever its type; type_name is used only for creation. The new
// topic is not enabled here: needs_enable tells the caller whether to do it.
DDS_Topic *DDS_DomainParticipant_check_and_create_topic_if_no_existI(DDS_DomainParticipant *self,
                                                                     DDS_Boolean *created, DDS_Boolean *needs_enable,
                                                                     const char *topic_name, const char *type_name)
{
    if (created != nullptr) {
        *created = DDS_BOOLEAN_FALSE;
    }
    if (needs_enable != nullptr) {
        *needs_enable = DDS_BOOLEAN_FALSE;
    }
    if (self == nullptr || topic_name == nullptr || type_name == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : topic_name == nullptr ? "topic_name" : "type_name");
        return nullptr;
    }
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self);
    if (!legalAtTable(self, nullptr, worker)) {
        DDSLog_exception(kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
        return nullptr;
    }
    DAVEParticipant *core = DDS_DomainParticipant_get_presentation_participantI(self);
    // A first look without the participant's lock serves the usual case in which the topic already
    // exists.
    DDS_Topic *topic = confirmedTopic(core, DAVEParticipant_lookupTopic(core, topic_name, worker), worker);
    if (topic != nullptr) {
        return topic;
    }
    if (DDS_Entity_lock(DDS_DomainParticipant_as_entity(self)) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_LOCK_ENTITY_FAILURE);
        return nullptr;
    }
    // Looked up again under the lock: if two threads both missed the topic above, the first
    // creates it and the second finds it here instead of trying to create a duplicate.
    topic = confirmedTopic(core, DAVEParticipant_lookupTopic(core, topic_name, worker), worker);
    if (topic == nullptr) {
        topic = DDS_DomainParticipant_create_topic_disabledI(self, needs_enable, topic_name, type_name,
                                                             &DDS_TOPIC_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
        // Set only when this call made the topic, so the caller can tell whether it is responsible
        // for enabling or undoing it.
        if (topic != nullptr && created != nullptr) {
            *created = DDS_BOOLEAN_TRUE;
        }
    }
    // A failed unlock is logged only; the topic is valid by then and is still returned.
    if (DDS_Entity_unlock(DDS_DomainParticipant_as_entity(self)) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_UNLOCK_ENTITY_FAILURE);
    }
    return topic;
}

DDS_Topic *DDS_DomainParticipant_check_create_and_enable_topic_if_no_existI(DDS_DomainParticipant *self,
                                                                            const char *topic_name,
                                                                            const char *type_name)
{
    DDS_Boolean needsEnable = DDS_BOOLEAN_FALSE;
    DDS_Topic *topic =
            DDS_DomainParticipant_check_and_create_topic_if_no_existI(self, nullptr, &needsEnable, topic_name, type_name);
    // For a topic that already existed needsEnable is still false, so it is returned as found and
    // not enabled again.
    return enableCreated(self, topic, needsEnable, topic_name);
}

DDS_ReturnCode_t DDS_DomainParticipant_get_topics(DDS_DomainParticipant *self, DDS_TopicSeq *topics)
{
    // Lists only topics of the ordinary kind whose creation has finished;
    // DDS_DomainParticipant_delete_contained_topicsI does its own walk because it needs every
    // kind.
    return collectTopics<TopicKind>(__func__, self, topics);
}

DDS_ReturnCode_t DDS_DomainParticipant_get_contentfilteredtopics(DDS_DomainParticipant *self,
                                                                 DDS_ContentFilteredTopicSeq *topics)
{
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_LOOKUP_CONTENTFILTERS);
    return collectTopics<FilteredTopicKind>(__func__, self, topics);
}

/* ---- What publication and subscription ask about a topic's type ------------------------------- */

DDS_Boolean DDS_DomainParticipant_is_flat_data_topic(DDS_DomainParticipant *self, DDS_TopicDescription *topic)
{
    const char *typeName = topic != nullptr ? DDS_TopicDescription_get_type_name(topic) : nullptr;
    // A null topic gives a null type name, for which the plugin lookup answers null, so both cases
    // end in the same failure below.
    DAVETypePlugin *plugin = DDS_DomainParticipant_get_type_pluginI(self, typeName);
    if (plugin == nullptr) {
        DDSLog_exception(kSubmodule, VOX_LOG_GET_FAILURE_s, "type plugin");
        return DDS_BOOLEAN_FALSE;
    }
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    // A type without a type code and a failed query both count as not flat; neither is logged
    // here.
    return plugin->typeCode != nullptr && DDS_TypeCode_is_flat_data_language_binding(plugin->typeCode, &ex) &&
                           ex == DDS_EXCEPTION_NONE
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

// Reports which data representations the topic's type allows. The return value says whether the
// question could be answered, not whether the type is flat. The mask is required, is_flat_data is
// optional, and the outputs should be used only after a true result.
DDS_Boolean DDS_DomainParticipant_get_topic_allowed_data_representation(DDS_DomainParticipant *self,
                                                                        DDS_TopicDescription *topic,
                                                                        DDS_UnsignedLong *mask,
                                                                        DDS_Boolean *is_flat_data)
{
    const char *typeName = topic != nullptr ? DDS_TopicDescription_get_type_name(topic) : nullptr;
    DAVETypePlugin *plugin = DDS_DomainParticipant_get_type_pluginI(self, typeName);
    if (plugin == nullptr || mask == nullptr) {
        DDSLog_exception(kSubmodule, VOX_LOG_GET_FAILURE_s, "type plugin");
        return DDS_BOOLEAN_FALSE;
    }
    if (is_flat_data != nullptr) {
        *is_flat_data = DDS_BOOLEAN_FALSE;
    }
    // Without a type code there is nothing that restricts the representations, so both are allowed
    // and the type is taken as not flat. The value 5 is binary 101, one bit for each of the two.
    if (plugin->typeCode == nullptr) {
        *mask = 5;  // XCDR and XCDR2
        return DDS_BOOLEAN_TRUE;
    }
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    *mask = DDS_TypeCode_data_representation_mask(plugin->typeCode, &ex);
    // The mask has been written by now, even if the query failed; the false result tells the
    // caller to disregard it.
    if (ex != DDS_EXCEPTION_NONE) {
        DDSLog_exception(kSubmodule, VOX_LOG_GET_FAILURE_s, "type's allowed_data_representation");
        return DDS_BOOLEAN_FALSE;
    }
    // The binding is asked for only when wanted, so a failure of that query cannot spoil a call
    // that needs the mask alone.
    if (is_flat_data != nullptr) {
        *is_flat_data = DDS_TypeCode_is_flat_data_language_binding(plugin->typeCode, &ex);
        if (ex != DDS_EXCEPTION_NONE) {
            DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s", "language binding\n");
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

// The lenient form used for endpoints: with no topic, or a type that is not registered, it answers
// true with both representations allowed, where
// DDS_DomainParticipant_get_topic_allowed_data_representation would fail and log. The mask is
// written without a check and must not be null.
DDS_Boolean DDS_DomainParticipant_endpoint_representation_maskI(DDS_DomainParticipant *self,
                                                                DDS_TopicDescription *topic,
                                                                DDS_UnsignedLong *mask, DDS_Boolean *is_flat_data)
{
    *mask = 5;  // XCDR and XCDR2
    if (is_flat_data != nullptr) {
        *is_flat_data = DDS_BOOLEAN_FALSE;
    }
    if (topic == nullptr ||
        DDS_DomainParticipant_get_type_pluginI(self, DDS_TopicDescription_get_type_name(topic)) == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    return DDS_DomainParticipant_get_topic_allowed_data_representation(self, topic, mask, is_flat_data);
}

// Checks a reader's or writer's representation policy against what the topic's type allows. A null
// topic is accepted: the mask then stays at 5 and the subject stays empty, so any message has no
// names to quote.
DDS_Boolean DDS_DomainParticipant_is_representation_consistentI(
        DDS_DomainParticipant *self, const struct DDS_TopicDescriptionImpl *topic,
        const struct DDS_DataRepresentationQosPolicy *representation, DDS_Boolean is_writer,
        DDS_Boolean batching_enabled)
{
    redevadi::qos::RepresentationSubject subject;
    DDS_UnsignedLong mask = 5;  // XCDR and XCDR2
    DDS_Boolean isFlatData = DDS_BOOLEAN_FALSE;
    auto *description = const_cast<DDS_TopicDescription *>(topic);
    // False here means the type's properties could not be read; the policy is then reported as
    // inconsistent without being examined.
    if (!DDS_DomainParticipant_endpoint_representation_maskI(self, description, &mask, &isFlatData)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (description != nullptr) {
        subject = representationSubjectOf(topic);
    }
    return redevadi::qos::isRepresentationConsistent(representation, subject, mask, is_writer, batching_enabled,
                                                     isFlatData);
}

// Gives the protection kind that the security plugins assign to a topic name. It is set to 0 as
// soon as the arguments are accepted, so without security the call succeeds with 0, and the later
// failure for want of a worker leaves 0 as well.
DDS_ReturnCode_t DDS_DomainParticipant_get_topic_data_protection_kindI(DDS_DomainParticipant *self,
                                                                       DDS_Long *protection_kind,
                                                                       const char *topic_name)
{
    if (self == nullptr || protection_kind == nullptr || topic_name == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : protection_kind == nullptr ? "protection_kind" : "topic_name");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *protection_kind = 0;
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self);
    if (worker == nullptr) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s", "Worker.\n");
        return DDS_RETCODE_ERROR;
    }
    // Opened before the activity, so that the activity and the query run within the security
    // category.
    const dds::ActivityCategoryScope category(VOX_LOG_CATEGORY_SECURITY);
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_GET_TOPIC_PROTECTION_KIND_s, topic_name);
    /* Only a security plug-in suite protects data. */
    if (!DDS_DomainParticipant_isSecurityEnabled(self) || self->trust_plugins == nullptr) {
        return DDS_RETCODE_OK;
    }
    return DDS_DomainParticipant_get_trust_hooksI()->topic_protection_kind(self->trust_plugins, topic_name,
                                                                            protection_kind);
}

/* ---- Content-filtered topics and multi-topics ------------------------------------------------ */

DDS_ContentFilteredTopic *DDS_DomainParticipant_create_contentfilteredtopic_with_filter(
        DDS_DomainParticipant *self, const char *name, DDS_Topic *related_topic, const char *filter_expression,
        const DDS_StringSeq *expression_parameters, const char *filter_name)
{
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_CREATE_WITH_TOPIC_es, "CFTopic", name);
    // The chain stops at the first bad argument, so one log entry names exactly that one; null at
    // the end means all are usable.
    const char *refusal = self == nullptr                    ? "self"
                          : badName(name)                    ? "name"
                          : related_topic == nullptr         ? "related_topic"
                          : filter_expression == nullptr     ? "filter_expression"
                          : expression_parameters == nullptr ? "filter_parameters"
                          : filter_name == nullptr           ? "filter_name"
                                                             : nullptr;
    if (refusal != nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, refusal);
        return nullptr;
    }
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self);
    if (worker == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "worker");
        return nullptr;
    }
    // Only these two filter classes need an expression. For other classes an empty one is passed
    // on, and the filter has to judge it.
    if ((std::strcmp(filter_name, "DDSSQL") == 0 || std::strcmp(filter_name, "DDSSTRINGMATCH") == 0) &&
        filter_expression[0] == '\0') {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "filter_expression empty");
        return nullptr;
    }
    // Exactly DDS_CONTENT_FILTER_PARAMETERS_MAX parameters still pass; one more is refused. The
    // cast only satisfies the length accessor's mutable argument.
    if (DDS_StringSeq_get_length(const_cast<DDS_StringSeq *>(expression_parameters)) >
        DDS_CONTENT_FILTER_PARAMETERS_MAX) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "filter_parameters length not in range [0,100]");
        return nullptr;
    }
    // A filtered topic can only be based on a topic of the same participant. The test relies on
    // the null check of related_topic above.
    if (related_topic->_description._participant != self) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "not in same participant");
        return nullptr;
    }
    if (!legalAtTable(self, nullptr, worker)) {
        DDSLog_exception(kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
        return nullptr;
    }
    DDS_ContentFilteredTopic *topic = nullptr;
    {
        // The same mutex that the filtered lookup takes, so another thread cannot find this topic
        // half made. The inner block releases it before logging.
        std::lock_guard<std::mutex> creation(creationMutex());
        topic = DDS_ContentFilteredTopic_createI(self, name, related_topic, filter_expression, expression_parameters,
                                                 filter_name);
    }
    if (topic == nullptr) {
        DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "content filtered topic");
        return nullptr;
    }
    DDSLog_messageTemplate(VOX_LOG_BIT_LOCAL, kSubmodule, VOX_LOG_CREATE_TEMPLATE,
                           "ContentFilteredTopic \"%s\" using filter %s and expression \"%s\".\n", name, filter_name,
                           filter_expression);
    return topic;
}

// The standard form without a filter name; it always selects the SQL filter, so an empty
// expression is refused.
DDS_ContentFilteredTopic *DDS_DomainParticipant_create_contentfilteredtopic(
        DDS_DomainParticipant *self, const char *name, DDS_Topic *related_topic, const char *filter_expression,
        const DDS_StringSeq *expression_parameters)
{
    return DDS_DomainParticipant_create_contentfilteredtopic_with_filter(self, name, related_topic, filter_expression,
                                                                         expression_parameters, DDS_SQLFILTER_NAME);
}

DDS_ReturnCode_t DDS_DomainParticipant_delete_contentfilteredtopic(DDS_DomainParticipant *self,
                                                                   DDS_ContentFilteredTopic *topic)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Deleting nothing succeeds, unlike in DDS_DomainParticipant_delete_topic, where a null topic
    // is a bad parameter.
    if (topic == nullptr) {
        return DDS_RETCODE_OK;
    }
    // A topic of another participant gives ILLEGAL_OPERATION here, while
    // DDS_DomainParticipant_delete_topic answers PRECONDITION_NOT_MET for the same case.
    if (DDS_ContentFilteredTopic_get_participant(topic) != self) {
        DDSLog_warn(kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self);
    if (worker == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "worker");
        return DDS_RETCODE_ERROR;
    }
    if (!legalAtTable(self, nullptr, worker)) {
        DDSLog_exception(kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    return DDS_ContentFilteredTopic_deleteI(topic);
}

// Multi-topics are not supported, so the result is null in every case. Only the log differs: bad
// argument, participant not enabled, or unsupported.
DDS_MultiTopic *DDS_DomainParticipant_create_multitopic(DDS_DomainParticipant *self, const char *name,
                                                        const char *type_name, const char *, const DDS_StringSeq *)
{
    if (self == nullptr || name == nullptr || type_name == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : name == nullptr ? "name" : "type_name");
        return nullptr;
    }
    if (!participantEnabled(self)) {
        DDSLog_exception(kSubmodule, DDS_LOG_NOT_ENABLED);
    } else {
        DDSLog_exception(kSubmodule, DDS_LOG_UNSUPPORTED);
    }
    return nullptr;
}

DDS_ReturnCode_t DDS_DomainParticipant_delete_multitopic(DDS_DomainParticipant *self, DDS_MultiTopic *)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Nothing is ever deleted; an enabled participant answers UNSUPPORTED and a disabled one
    // NOT_ENABLED.
    return participantEnabled(self) ? DDS_RETCODE_UNSUPPORTED : DDS_RETCODE_NOT_ENABLED;
}

/* ---- Content-filter registry ------------------------------------------------------------------ */

DDS_ReturnCode_t DDS_DomainParticipant_register_contentfilterI(
        DDS_DomainParticipant *self, const char *filter_name, const DDS_ContentFilter *filter,
        DDS_ContentFilterEvaluateOnSerializedFunction evaluate_on_serialized,
        DDS_ContentFilterWriterEvaluateOnSerializedFunction writer_evaluate_on_serialized,
        DDS_ContentFilterQueryFunction query, DDS_Boolean builtin)
{
    // A filter name needs 1 to 255 bytes. Null is tested before the first character is read.
    if (self == nullptr || filter_name == nullptr || filter_name[0] == '\0' || badName(filter_name) ||
        filter == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : filter == nullptr ? "contentFilter" : "filter_name");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_REGISTER_CONTENTFILTER_s, filter_name);
    return DDS_ContentFilter_register_filter(self, filter_name, filter, evaluate_on_serialized,
                                             writer_evaluate_on_serialized, query, builtin);
}

DDS_ReturnCode_t DDS_DomainParticipant_register_contentfilter(DDS_DomainParticipant *self, const char *filter_name,
                                                              const DDS_ContentFilter *filter)
{
    // User filters come without the three functions that builtin ones may supply, and are marked
    // as not builtin.
    return DDS_DomainParticipant_register_contentfilterI(self, filter_name, filter, nullptr, nullptr, nullptr,
                                                         DDS_BOOLEAN_FALSE);
}

// Removes a user's filter. The builtin classes are refused by name; they are removed by
// DDS_DomainParticipant_unregister_builtin_filtersI, which calls the registry directly and so
// bypasses this refusal.
DDS_ReturnCode_t DDS_DomainParticipant_unregister_contentfilter(DDS_DomainParticipant *self, const char *filter_name)
{
    if (self == nullptr || filter_name == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "_name");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    static const char *const kBuiltinClasses[] = {"DDSSQL", "DDSSTRINGMATCH", "DDSPRIFLTR", "VEZArirOduzoz"};
    if (inList(kBuiltinClasses, filter_name)) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_ss, "Cannot unregister builtin filter:", filter_name);
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_UNREGISTER_CONTENTFILTER_s, filter_name);
    // The registry hands back the filter's data, which is not freed here: it came from whoever
    // registered the filter. The builtin path, in contrast, frees what it gets back.
    void *data = nullptr;
    return DDS_ContentFilter_unregister_filter(self, filter_name, &data);
}

void *DDS_DomainParticipant_lookup_contentfilter(DDS_DomainParticipant *self, const char *filter_name)
{
    if (self == nullptr || filter_name == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "name");
        return nullptr;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_LOOKUP_CONTENTFILTER_s, filter_name);
    // Null means either a bad argument or whatever the registry answers for the name; only the
    // first is logged here.
    return DDS_ContentFilter_lookup_filter(self, filter_name);
}

DDS_ReturnCode_t DDS_DomainParticipant_get_registered_contentfilters(DDS_DomainParticipant *self,
                                                                    DDS_StringSeq *filter_names)
{
    if (self == nullptr || filter_names == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "filter_names");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_LOOKUP_CONTENTFILTER_s, "all filters");
    return DDS_ContentFilter_get_registered_filters(self, filter_names);
}

// Unregisters the user's filters and leaves the builtin ones. It works through a list of names
// taken beforehand, so removals do not shift the index. The first failure ends the loop, and
// filters after it stay registered.
DDS_ReturnCode_t DDS_DomainParticipant_unregister_all_content_filtersI(DDS_DomainParticipant *self)
{
    DDS_StringSeq names;
    DDS_StringSeq_initialize(&names);
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    if (DDS_ContentFilter_get_registered_filters(self, &names) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "lookup content filters");
        result = DDS_RETCODE_ERROR;
    }
    for (DDS_Long i = 0; result == DDS_RETCODE_OK && i < DDS_StringSeq_get_length(&names); ++i) {
        const char *name = DDS_StringSeq_get(&names, i);
        // Builtin names have to be skipped, as DDS_DomainParticipant_unregister_contentfilter
        // would refuse them and that would end the loop with an error.
        if (name == nullptr || DDS_ContentFilter_is_builtin(name)) {
            continue;
        }
        if (DDS_DomainParticipant_unregister_contentfilter(self, name) != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "unregister content filters");
            result = DDS_RETCODE_ERROR;
        }
    }
    DDS_StringSeq_finalize(&names);
    return result;
}

// Makes the internal settings helper available to other modules, with null checks in front. A null
// participant_qos is allowed and means the participant's accepted properties; the worker is not
// used.
DDS_Boolean DDS_DomainParticipant_initializeSqlGeneratorQos(DDS_SqlFilterGeneratorQos *qos, DDS_DomainParticipant *self,
                                                         const DDS_DomainParticipantQos *participant_qos, ZIZOWorker *)
{
    if (qos == nullptr || self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, qos == nullptr ? "qos" : "self");
        return DDS_BOOLEAN_FALSE;
    }
    return initializeSqlGeneratorQos(qos, self, participant_qos) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_ReturnCode_t DDS_DomainParticipant_register_sql_filterI(DDS_DomainParticipant *self,
                                                           const DDS_DomainParticipantQos *participant_qos, ZIZOWorker *)
{
    // The flag is set by registerSqlClass only on success, and later tells the unregistration that
    // there is something to remove and free.
    return registerSqlClass(self, DDS_SQLFILTER_NAME, &self->sql_filter_registered, participant_qos);
}

DDS_ReturnCode_t DDS_DomainParticipant_register_stringmatch_filterI(DDS_DomainParticipant *self,
                                                                   const DDS_DomainParticipantQos *participant_qos,
                                                                   ZIZOWorker *)
{
    // Uses the same filter functions and settings as the SQL class; only the name and the flag are
    // its own.
    return registerSqlClass(self, DDS_STRINGMATCHFILTER_NAME, &self->stringmatch_filter_registered, participant_qos);
}

// This class has no settings, so the shared table is registered directly and nothing has to be
// freed on failure or when it is unregistered.
DDS_ReturnCode_t DDS_DomainParticipant_register_priority_filterI(DDS_DomainParticipant *self)
{
    if (DDS_ContentFilter_register_filter(self, DDS_PRIFILTER_NAME, &DDS_PRI_FILTER, &DDS_PriFilter_evaluate, nullptr,
                                          &DDS_PriFilter_query, DDS_BOOLEAN_TRUE) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "priority filter");
        return DDS_RETCODE_ERROR;
    }
    self->priority_filter_registered = 1;
    return DDS_RETCODE_OK;
}

// Registers the sync filter, whose data is an object of its own built from the SQL settings. The
// object belongs to the registration once that succeeds, and
// DDS_DomainParticipant_unregister_builtin_filtersI deletes it.
DDS_ReturnCode_t DDS_DomainParticipant_register_sync_filterI(DDS_DomainParticipant *self,
                                                            const DDS_DomainParticipantQos *participant_qos, ZIZOWorker *)
{
    DDS_SqlFilterGeneratorQos sqlQos;
    if (!initializeSqlGeneratorQos(&sqlQos, self, participant_qos)) {
        return DDS_RETCODE_ERROR;
    }
    DDS_SyncFilter *sync = DDS_SyncFilter_new(&sqlQos);
    if (sync == nullptr) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_ALLOCATE_TEMPLATE, "%s", "sync content filter\n");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    // A copy of the default table again, so that each participant's entry carries its own filter
    // object.
    DDS_ContentFilter table = SYNC_FILTER_DEFAULT;
    table.filter_data = sync;
    if (DDS_ContentFilter_register_filter(self, DDS_SYNCFILTER_NAME, &table, &DDS_SyncFilter_evaluateOnSerialized,
                                          nullptr, &DDS_SyncFilter_query, DDS_BOOLEAN_TRUE) != DDS_RETCODE_OK) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_REGISTER_TEMPLATE, "%s", "sync content filter\n");
        // The registration did not take the object, so it is deleted here; otherwise no one would
        // hold it any more.
        DDS_SyncFilter_delete(sync);
        return DDS_RETCODE_ERROR;
    }
    self->sync_filter_registered = 1;
    return DDS_RETCODE_OK;
}

// Stops at the first failure and does not undo the classes registered before it. Their flags are
// set, so DDS_DomainParticipant_unregister_builtin_filtersI removes exactly those. The null QoS
// makes each class read the participant's accepted properties.
DDS_ReturnCode_t DDS_DomainParticipant_register_builtin_filtersI(DDS_DomainParticipant *self, ZIZOWorker *worker)
{
    // In this order: SQL, string match, priority, replication.
    if (DDS_DomainParticipant_register_sql_filterI(self, nullptr, worker) != DDS_RETCODE_OK ||
        DDS_DomainParticipant_register_stringmatch_filterI(self, nullptr, worker) != DDS_RETCODE_OK ||
        DDS_DomainParticipant_register_priority_filterI(self) != DDS_RETCODE_OK) {
        return DDS_RETCODE_ERROR;
    }
    return DDS_DomainParticipant_register_sync_filterI(self, nullptr, worker);
}

// Undoes the builtin registrations, whether all or only some succeeded. A failure for one class is
// remembered but does not stop the others.
DDS_ReturnCode_t DDS_DomainParticipant_unregister_builtin_filtersI(DDS_DomainParticipant *self, ZIZOWorker *)
{
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    struct Builtin {
        const char *name;
        DDS_Long *flag;
        int kind;  // 0 generator settings, 1 none, 2 sync filter object
    };
    // The kind decides how the data handed back is released, so it must match what the register
    // functions allocated: a heap structure for 0, nothing for 1, a DDS_SyncFilter for 2.
    const Builtin builtins[] = {{DDS_SQLFILTER_NAME, &self->sql_filter_registered, 0},
                                {DDS_STRINGMATCHFILTER_NAME, &self->stringmatch_filter_registered, 0},
                                {DDS_PRIFILTER_NAME, &self->priority_filter_registered, 1},
                                {DDS_SYNCFILTER_NAME, &self->sync_filter_registered, 2}};
    for (const Builtin &builtin : builtins) {
        // Skips a class that was not registered or is already removed, which makes a second call
        // do nothing for it.
        if (*builtin.flag == 0) {
            continue;
        }
        void *data = nullptr;
        // On failure the flag stays set and the data is not freed, since the filter may still be
        // registered and refer to it; a later call tries again.
        if (DDS_ContentFilter_unregister_filter(self, builtin.name, &data) != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, VOX_LOG_DESTRUCTION_FAILURE_s, builtin.name);
            result = DDS_RETCODE_ERROR;
            continue;
        }
        *builtin.flag = 0;
        // Freed only after the registry has let go of the filter, and by the routine that fits its
        // type.
        if (builtin.kind == 0 && data != nullptr) {
            VOXOsapiHeap_freeStructure(static_cast<DDS_SqlFilterGeneratorQos *>(data));
        } else if (builtin.kind == 2 && data != nullptr) {
            DDS_SyncFilter_delete(static_cast<DDS_SyncFilter *>(data));
        }
    }
    return result;
}

// Deletes all of the participant's topics, filtered ones first because each is based on a related
// topic that must outlive it. Failures are collected in the result and the remaining topics are
// still tried.
DDS_ReturnCode_t DDS_DomainParticipant_delete_contained_topicsI(DDS_DomainParticipant *self)
{
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    DDS_ContentFilteredTopicSeq filtered;
    DDS_ContentFilteredTopicSeq_initialize(&filtered);
    if (DDS_DomainParticipant_get_contentfilteredtopics(self, &filtered) == DDS_RETCODE_OK) {
        for (DDS_Long i = 0; i < DDS_ContentFilteredTopicSeq_get_length(&filtered); ++i) {
            // The list is complete before the first deletion, so deleting does not disturb the
            // loop.
            if (DDS_DomainParticipant_delete_contentfilteredtopic(self, DDS_ContentFilteredTopicSeq_get(&filtered, i)) !=
                DDS_RETCODE_OK) {
                result = DDS_RETCODE_ERROR;
            }
        }
    } else {
        result = DDS_RETCODE_ERROR;
    }
    DDS_ContentFilteredTopicSeq_finalize(&filtered);
    /* Every kind of topic, vendor-specific ones included. */
    DAVEParticipant *core = DDS_DomainParticipant_get_presentation_participantI(self);
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self);
    DDS_TopicSeq topics;
    DDS_TopicSeq_initialize(&topics);
    // Gathers the topics first and deletes them afterwards, because deleting during the walk would
    // change the list the iterator moves through.
    DAVETopicIterator *iterator = DAVEParticipant_getTopicIterator(core, worker);
    while (DAVETopic *next = DAVEParticipant_getNextTopic(core, iterator, 0)) {
        DDS_Topic *topic = topicOf(next);
        const DDS_Long length = DDS_TopicSeq_get_length(&topics);
        // Grows the sequence by one slot per topic, from length 0 to 1, then 2 and so on. A core
        // topic without a DDS record is passed over.
        if (topic != nullptr && DDS_TopicSeq_ensure_length(&topics, length + 1, length + 1)) {
            *DDS_TopicSeq_get_reference(&topics, length) = topic;
        }
    }
    // Returned before the first deletion, so no iterator is open on the topics while they are
    // destroyed.
    DAVEParticipant_returnUserTopicIterator(core, iterator);
    for (DDS_Long i = 0; i < DDS_TopicSeq_get_length(&topics); ++i) {
        // Uses the public deletion, so the factory's delete hooks and monitoring see these topics
        // just like those a user deletes.
        if (DDS_DomainParticipant_delete_topic(self, DDS_TopicSeq_get(&topics, i)) != DDS_RETCODE_OK) {
            result = DDS_RETCODE_ERROR;
        }
    }
    // Releases only the sequence's buffer; its entries are plain pointers to topics already dealt
    // with above.
    DDS_TopicSeq_finalize(&topics);
    return result;
}

}  // extern "C"
