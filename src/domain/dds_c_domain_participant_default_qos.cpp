/* The QoS a participant gives the topics, publishers, subscribers, writers and readers it creates
 * with a default sentinel, and its default QoS library and profile.
 *
 * The publisher and subscriber defaults are always stored records. The topic, writer and reader
 * defaults are a stored record or a reference to a profile (library and profile names), resolved
 * again on every read so that the profile's topic filters pick the QoS of the topic at hand. */
#include <cstring>
#include <initializer_list>

#include "common/dds_activity.h"
#include "common/dds_log.h"
#include "domain/dds_c_domain_participant_factory_impl.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_domain_participant_record.h"
#include "domain/dds_c_profile_defaults.hpp"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/domain/dds_c_domain_participant_factory.h"

namespace {

using namespace redevadi::domain;

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_DOMAIN;

// The result can be NULL as far as the callers here are concerned: the getters of the default
// library and profile test it before use.
DDS_DomainParticipantFactory *factoryOf(DDS_DomainParticipant *self)
{
    return DDS_DomainParticipant_get_participant_factoryI(self);
}

// A ProfileRef holds the addresses of the participant's own fields, so writing through it changes
// the participant. `self` must not be NULL, as member addresses are formed from it.
ProfileRef topicRef(DDS_DomainParticipant *self)
{
    return {&self->topic_library_name, &self->topic_profile_name, &self->topic_from_profile};
}
// The writer's names and flag are separate from the topic's, so each kind can refer to a different
// profile.
ProfileRef writerRef(DDS_DomainParticipant *self)
{
    return {&self->writer_library_name, &self->writer_profile_name, &self->writer_from_profile};
}
ProfileRef readerRef(DDS_DomainParticipant *self)
{
    return {&self->reader_library_name, &self->reader_profile_name, &self->reader_from_profile};
}

// Records a profile reference for one kind (the profile must exist; its kind is not tested).
DDS_ReturnCode_t setProfileRef(const char *function, DDS_DomainParticipant *self, ProfileRef ref,
                               const char *library_name, const char *profile_name)
{
    // Must come before any use of `ref`: for a NULL participant the callers pass an empty
    // ProfileRef whose pointers lead nowhere.
    if (self == nullptr) {
        DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Only the reference is recorded here. The QoS itself is worked out by getDefault at each
    // read.
    return bindProfile(function, kSubmodule, factoryOf(self), participantDefaultNames(self), ref, library_name, profile_name);
}

// A kind's default: resolved from its profile reference when one is set, else the stored record.
template <typename Qos, typename FromProfile, typename CopyStored>
DDS_ReturnCode_t getDefault(const char *function, DDS_DomainParticipant *self, Qos *qos, const char *topic_name,
                            ProfileRef (*ref)(DDS_DomainParticipant *), FromProfile fromProfile,
                            CopyStored copyStored, const char *failure)
{
    // When both pointers are NULL the log names `self` only.
    if (self == nullptr || qos == nullptr) {
        DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "qos");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // `ref` is passed as a function and called only here, after the NULL test, because building
    // the reference needs a valid participant.
    const ProfileRef r = ref(self);
    // The flag alone decides. Names left over from an earlier reference are ignored while it is
    // FALSE.
    if (*r.fromProfile) {
        // `topic_name` is NULL when the caller used the variant without a topic name.
        const DDS_ReturnCode_t result = fromProfile(factoryOf(self), qos, *r.library, *r.profile, topic_name);
        if (result != DDS_RETCODE_OK) {
            DDSLog_exceptionFor(function, kSubmodule, VOX_LOG_GET_FAILURE_s, failure);
        }
        // A failed lookup is returned as it is. There is no fall back to the stored record, which
        // would hand out a QoS the user did not choose.
        return result;
    }
    return copyStored(qos);
}

// What setting a default from a record needs of one kind.
template <typename Qos>
struct KindOps {
    // Compared by address in setDefault, never by content.
    const Qos *sentinel;
    DDS_ReturnCode_t (*initialize)(Qos *);
    DDS_ReturnCode_t (*finalize)(Qos *);
    // Fills an already initialized record; setDefault calls `initialize` first for that reason.
    DDS_ReturnCode_t (*getDefault)(Qos *);
    DDS_ReturnCode_t (*copy)(Qos *, const Qos *);
};

// Sets a stored default: the sentinel means the kind's built-in default; the record must pass
// `accept` (consistency and the kind's own refusals, which log and answer the code).
template <typename Qos, typename Accept>
DDS_ReturnCode_t setDefault(const char *function, DDS_DomainParticipant *self, const Qos *qos, Qos *stored,
                            const KindOps<Qos> &ops, Accept accept, DDS_Boolean *fromProfile)
{
    // Also protects `stored` and `fromProfile`, which the public setters pass as NULL when `self`
    // is NULL.
    if (self == nullptr || qos == nullptr) {
        DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "qos");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Initialized and finalized on every path past the NULL test, even when the caller gave a real
    // record, so that the single exit below needs no case distinction.
    Qos builtin;
    ops.initialize(&builtin);
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    // An address test: a caller's own copy of the sentinel's contents is treated as an ordinary
    // record.
    if (qos == ops.sentinel) {
        result = ops.getDefault(&builtin);
        // From here on the built-in default takes the same path as a caller's record, so it too
        // must pass `accept`.
        qos = &builtin;
    }
    if (result == DDS_RETCODE_OK) {
        // Runs before the copy, so a refused record leaves the stored default and the profile flag
        // as they were.
        result = accept(qos);
    }
    if (result == DDS_RETCODE_OK) {
        result = ops.copy(stored, qos);
        // Ends an earlier profile reference. For example, after set_default_topic_qos_with_profile
        // the flag is TRUE and reads resolve the profile; a following set_default_topic_qos clears
        // it, and reads copy the stored record again. Publisher and subscriber have no such flag
        // and pass NULL.
        if (fromProfile != nullptr) {
            *fromProfile = DDS_BOOLEAN_FALSE;
        }
    }
    ops.finalize(&builtin);
    return result;
}

// One table of the same shape for each kind lets setDefault be written once. The sentinel is
// stored as an address, which must be the very object that callers pass.
const KindOps<DDS_TopicQos> kTopicOps = {&DDS_TOPIC_QOS_DEFAULT, DDS_TopicQos_initialize, DDS_TopicQos_finalize,
                                         DDS_TopicQos_get_defaultI, DDS_TopicQos_copy};
const KindOps<DDS_PublisherQos> kPublisherOps = {&DDS_PUBLISHER_QOS_DEFAULT, DDS_PublisherQos_initialize,
                                                 DDS_PublisherQos_finalize, DDS_PublisherQos_get_defaultI,
                                                 DDS_PublisherQos_copy};
const KindOps<DDS_SubscriberQos> kSubscriberOps = {&DDS_SUBSCRIBER_QOS_DEFAULT, DDS_SubscriberQos_initialize,
                                                   DDS_SubscriberQos_finalize, DDS_SubscriberQos_get_defaultI,
                                                   DDS_SubscriberQos_copy};
const KindOps<DDS_DataWriterQos> kWriterOps = {&DDS_DATAWRITER_QOS_DEFAULT, DDS_DataWriterQos_initialize,
                                               DDS_DataWriterQos_finalize, DDS_DataWriterQos_get_defaultI,
                                               DDS_DataWriterQos_copy};
const KindOps<DDS_DataReaderQos> kReaderOps = {&DDS_DATAREADER_QOS_DEFAULT, DDS_DataReaderQos_initialize,
                                               DDS_DataReaderQos_finalize, DDS_DataReaderQos_get_defaultI,
                                               DDS_DataReaderQos_copy};

// Takes the function name as an argument because it is called inside lambdas, where __func__ would
// name the lambda's call operator and not the public function.
DDS_ReturnCode_t inconsistent(const char *function)
{
    DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_INCONSISTENT_QOS);
    return DDS_RETCODE_INCONSISTENT_POLICY;
}

// Sets a publisher or subscriber default from a profile: resolved at once, then set as a record
// with every test.
template <typename Qos, typename Resolve, typename Set>
DDS_ReturnCode_t setResolvedFromProfile(const char *function, DDS_DomainParticipant *self, const char *library_name,
                                        const char *profile_name, const KindOps<Qos> &ops, Resolve resolve, Set set,
                                        const char *setFailure)
{
    // Tested before factoryOf and participantDefaultNames are evaluated as arguments below.
    if (self == nullptr) {
        DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // `set` is the kind's public setter, so a record from a profile meets the same consistency
    // tests as one given by the caller. What is stored is a snapshot; unlike the topic, writer and
    // reader defaults, it is not resolved again when read.
    return applyProfile(function, kSubmodule, factoryOf(self), participantDefaultNames(self), library_name, profile_name,
                        QosLifecycle<Qos>{ops.initialize, ops.finalize}, resolve,
                        [&](const Qos *qos) { return set(self, qos); }, setFailure);
}

// The profile information of a writer or reader default, for the publishers and subscribers
// that resolve their own defaults the same way.
DDS_ReturnCode_t profileInfo(const char *function, DDS_DomainParticipant *self, ProfileRef ref,
                             DDS_Boolean *from_profile, char **library_name, char **profile_name)
{
    // The three output pointers share the name "out" in the log.
    if (self == nullptr || from_profile == nullptr || library_name == nullptr || profile_name == nullptr) {
        DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "out");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *from_profile = *ref.fromProfile;
    // The two names are in-out parameters: on entry each must be NULL or a string DDS_String_free
    // accepts, because the old value is released. They are set to NULL at once, so no return below
    // leaves a freed pointer with the caller.
    DDS_String_free(*library_name);
    *library_name = nullptr;
    DDS_String_free(*profile_name);
    *profile_name = nullptr;
    // Without a profile reference the answer is OK with FALSE and two NULL names.
    if (!*ref.fromProfile) {
        return DDS_RETCODE_OK;
    }
    *library_name = DDS_String_dup(*ref.library);
    // `from_profile` is already TRUE at this point, so the caller must look at the return code
    // before using the names.
    if (*library_name == nullptr) {
        DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_OUT_OF_RESOURCES_s, "library name");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    *profile_name = DDS_String_dup(*ref.profile);
    // The library name copied above stays with the caller, who has to free it or pass it in again,
    // which frees it.
    if (*profile_name == nullptr) {
        DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_OUT_OF_RESOURCES_s, "profile name");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    // Both names are copies owned by the caller, so later changes to the participant's default do
    // not affect them.
    return DDS_RETCODE_OK;
}

}  // namespace

extern "C" {

// Gives every kind its built-in default first, then lets the factory's default profile override
// some or all of them. Publisher and subscriber are resolved at once into their records; topic,
// writer and reader only get a reference that getDefault resolves later.
DDS_ReturnCode_t DDS_DomainParticipant_initialize_default_entity_qosI(DDS_DomainParticipant *self,
                                                                      const DDS_DomainParticipantQos *qos)
{
    if (self == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // All five records are initialized before anything can fail, so that finalize can release all
    // of them whatever happens next.
    DDS_TopicQos_initialize(&self->default_topic_qos);
    DDS_PublisherQos_initialize(&self->default_publisher_qos);
    DDS_SubscriberQos_initialize(&self->default_subscriber_qos);
    DDS_DataWriterQos_initialize(&self->default_datawriter_qos);
    DDS_DataReaderQos_initialize(&self->default_datareader_qos);
    // Set right after the initializations and before the first step that can fail. This is what
    // makes finalize_default_entity_qosI release the records after an error return from this
    // function.
    self->default_entity_qos_set = DDS_BOOLEAN_TRUE;
    self->topic_from_profile = DDS_BOOLEAN_FALSE;
    self->writer_from_profile = DDS_BOOLEAN_FALSE;
    self->reader_from_profile = DDS_BOOLEAN_FALSE;
    // Stops at the first failure; the remaining records are then initialized but hold no default.
    if (DDS_TopicQos_get_defaultI(&self->default_topic_qos) != DDS_RETCODE_OK ||
        DDS_PublisherQos_get_defaultI(&self->default_publisher_qos) != DDS_RETCODE_OK ||
        DDS_SubscriberQos_get_defaultI(&self->default_subscriber_qos) != DDS_RETCODE_OK ||
        DDS_DataWriterQos_get_defaultI(&self->default_datawriter_qos) != DDS_RETCODE_OK ||
        DDS_DataReaderQos_get_defaultI(&self->default_datareader_qos) != DDS_RETCODE_OK) {
        return DDS_RETCODE_ERROR;
    }
    // With a default profile in the factory, the new participant starts from it, unless the
    // participant is the monitoring library's own.
    DDS_DomainParticipantFactory *factory = factoryOf(self);
    // With no factory or no default profile the built-in defaults stand, and that is a success.
    const char *profile = factory != nullptr ? DDS_DomainParticipantFactory_get_default_profile(factory) : nullptr;
    if (profile == nullptr) {
        return DDS_RETCODE_OK;
    }
    if (qos != nullptr) {
        DDS_Boolean monitoring = DDS_BOOLEAN_FALSE;
        // The cast is needed because the helper takes a non-const policy. A participant without
        // the property gets the last argument, FALSE, and goes on to the profile.
        DDS_PropertyQosPolicyHelper_lookup_boolean_property(const_cast<DDS_PropertyQosPolicy *>(&qos->property),
                                                            &monitoring, "vox.monitoring2.participant",
                                                            DDS_BOOLEAN_FALSE);
        // Leaves with the built-in defaults, so a user's default profile does not alter this
        // participant's entities.
        if (monitoring) {
            return DDS_RETCODE_OK;
        }
    }
    const char *library = DDS_DomainParticipantFactory_get_default_profile_library(factory);
    // What the profile sets depends on its element: a whole QoS profile sets every default; an
    // element of one entity kind sets that kind's alone.
    enum Kind { None, Whole, Publisher, Subscriber, Topic, Writer, Reader } kind = None;
    {
        // The block limits the lock to the lookup and the reading of the tag. The tag is turned
        // into an enum value inside it, so no pointer into the XML object is used after the lock
        // is released.
        FactoryMutex mutex(factory, __func__, kSubmodule);
        // The lookup is made only under the lock; when the lock could not be taken, the object
        // counts as not found.
        const DDS_XMLObject *object = mutex.locked() ? lookupProfile(factory, library, profile) : nullptr;
        // The fallback text keeps strcmp below from being given a NULL pointer.
        const char *tag = object != nullptr && object->tagName != nullptr ? object->tagName : "";
        // Writer and reader each have two accepted tags: "writer_qos" and "datawriter_qos" both
        // give Writer.
        const struct {
            const char *tag;
            Kind kind;
        } kinds[] = {{"qos_profile", Whole},     {"publisher_qos", Publisher}, {"subscriber_qos", Subscriber},
                     {"topic_qos", Topic},       {"writer_qos", Writer},       {"datawriter_qos", Writer},
                     {"reader_qos", Reader},     {"datareader_qos", Reader}};
        // No early exit is needed, as the tags in the table differ and at most one can match.
        for (const auto &k : kinds) {
            if (std::strcmp(tag, k.tag) == 0) {
                kind = k.kind;
            }
        }
    }
    // The short circuit matters: the profile is read only when its element covers publishers. The
    // result goes straight into the stored record, without the tests of set_default_publisher_qos.
    if ((kind == Whole || kind == Publisher) &&
        DDS_DomainParticipantFactory_get_publisher_qos_from_profile(factory, &self->default_publisher_qos, library,
                                                                    profile) != DDS_RETCODE_OK) {
        return DDS_RETCODE_ERROR;
    }
    if ((kind == Whole || kind == Subscriber) &&
        DDS_DomainParticipantFactory_get_subscriber_qos_from_profile(factory, &self->default_subscriber_qos, library,
                                                                     profile) != DDS_RETCODE_OK) {
        return DDS_RETCODE_ERROR;
    }
    // Worked example: the tag "datawriter_qos" gives Writer, so only the second row is bound.
    // Topic and reader keep their built-in records, and the publisher and subscriber steps above
    // are skipped. With "qos_profile" all three rows are bound.
    const struct {
        ProfileRef ref;
        bool bound;
    } refs[] = {{topicRef(self), kind == Whole || kind == Topic},
                {writerRef(self), kind == Whole || kind == Writer},
                {readerRef(self), kind == Whole || kind == Reader}};
    for (const auto &r : refs) {
        if (!r.bound) {
            continue;
        }
        // Both names are replaced before the flag is set. If a copy fails, the flag of this kind
        // stays FALSE and its reads keep using the stored record; kinds bound in earlier rounds
        // stay bound.
        if (!replaceName(r.ref.library, library) || !replaceName(r.ref.profile, profile)) {
            DDSLog_exception(kSubmodule, DDS_LOG_OUT_OF_RESOURCES_s, "profile name");
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        *r.ref.fromProfile = DDS_BOOLEAN_TRUE;
    }
    return DDS_RETCODE_OK;
}

// Counterpart of initialize_default_entity_qosI, also after that function failed partway, since
// the flag was set before its first possible failure.
void DDS_DomainParticipant_finalize_default_entity_qosI(DDS_DomainParticipant *self)
{
    // The flag must read FALSE in a record that was never initialized; otherwise the finalizers
    // below would run on undefined contents.
    if (self == nullptr || !self->default_entity_qos_set) {
        return;
    }
    DDS_TopicQos_finalize(&self->default_topic_qos);
    DDS_PublisherQos_finalize(&self->default_publisher_qos);
    DDS_SubscriberQos_finalize(&self->default_subscriber_qos);
    DDS_DataWriterQos_finalize(&self->default_datawriter_qos);
    DDS_DataReaderQos_finalize(&self->default_datareader_qos);
    // Makes a second call harmless, as the test at the top then returns early.
    self->default_entity_qos_set = DDS_BOOLEAN_FALSE;
}

// ---- Reading the defaults ------------------------------------------------------------------------

DDS_ReturnCode_t DDS_DomainParticipant_get_default_topic_qos_w_topic_name(DDS_DomainParticipant *self,
                                                                         struct DDS_TopicQos *qos,
                                                                         const char *topic_name)
{
    // The lambda dereferences `self` only when getDefault calls it, which happens after the NULL
    // test. It is not called at all while the topic default refers to a profile.
    return getDefault(__func__, self, qos, topic_name, topicRef,
                      DDS_DomainParticipantFactory_get_topic_qos_from_profile_w_topic_name,
                      [&](DDS_TopicQos *out) { return DDS_TopicQos_copy(out, &self->default_topic_qos); },
                      "topic qos from profile with topic name");
}

DDS_ReturnCode_t DDS_DomainParticipant_get_default_topic_qos(DDS_DomainParticipant *self, struct DDS_TopicQos *qos)
{
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_GET_DEFAULT_QOS_e, "Topic");
    // The NULL topic name means that a profile is resolved without a topic for its filters to
    // match.
    return DDS_DomainParticipant_get_default_topic_qos_w_topic_name(self, qos, nullptr);
}

// `topic_name` matters only while the writer default refers to a profile; a stored record is
// copied whatever the name is.
DDS_ReturnCode_t DDS_DomainParticipant_get_default_datawriter_qos_w_topic_name(DDS_DomainParticipant *self,
                                                                              struct DDS_DataWriterQos *qos,
                                                                              const char *topic_name)
{
    return getDefault(__func__, self, qos, topic_name, writerRef,
                      DDS_DomainParticipantFactory_get_datawriter_qos_from_profile_w_topic_name,
                      [&](DDS_DataWriterQos *out) { return DDS_DataWriterQos_copy(out, &self->default_datawriter_qos); },
                      "datawriter qos from profile with topic name");
}

DDS_ReturnCode_t DDS_DomainParticipant_get_default_datawriter_qos(DDS_DomainParticipant *self,
                                                                  struct DDS_DataWriterQos *qos)
{
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_GET_DEFAULT_QOS_e, "DW");
    // All the work, including the parameter test, is in the variant with the topic name, so its
    // name is the one that appears in the log.
    return DDS_DomainParticipant_get_default_datawriter_qos_w_topic_name(self, qos, nullptr);
}

DDS_ReturnCode_t DDS_DomainParticipant_get_default_datareader_qos_w_topic_name(DDS_DomainParticipant *self,
                                                                              struct DDS_DataReaderQos *qos,
                                                                              const char *topic_name)
{
    // Uses the reader's own reference and record, so a profile set for writers has no effect here.
    return getDefault(__func__, self, qos, topic_name, readerRef,
                      DDS_DomainParticipantFactory_get_datareader_qos_from_profile_w_topic_name,
                      [&](DDS_DataReaderQos *out) { return DDS_DataReaderQos_copy(out, &self->default_datareader_qos); },
                      "datareader qos from profile with topic name");
}

DDS_ReturnCode_t DDS_DomainParticipant_get_default_datareader_qos(DDS_DomainParticipant *self,
                                                                  struct DDS_DataReaderQos *qos)
{
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_GET_DEFAULT_QOS_e, "DR");
    return DDS_DomainParticipant_get_default_datareader_qos_w_topic_name(self, qos, nullptr);
}

DDS_ReturnCode_t DDS_DomainParticipant_get_default_publisher_qos(DDS_DomainParticipant *self,
                                                                 struct DDS_PublisherQos *qos)
{
    // Does not go through getDefault: this default has no profile reference to resolve, as a
    // profile is turned into a record when it is set.
    if (self == nullptr || qos == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "qos");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_GET_DEFAULT_QOS_e, "Pu");
    return DDS_PublisherQos_copy(qos, &self->default_publisher_qos);
}

DDS_ReturnCode_t DDS_DomainParticipant_get_default_subscriber_qos(DDS_DomainParticipant *self,
                                                                  struct DDS_SubscriberQos *qos)
{
    if (self == nullptr || qos == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "qos");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_GET_DEFAULT_QOS_e, "Su");
    // A copy of the stored record as it was last set; a profile changed since then is not read
    // again.
    return DDS_SubscriberQos_copy(qos, &self->default_subscriber_qos);
}

// ---- Setting the defaults from records -----------------------------------------------------------

DDS_ReturnCode_t DDS_DomainParticipant_set_default_topic_qos(DDS_DomainParticipant *self,
                                                             const struct DDS_TopicQos *qos)
{
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_SET_DEFAULT_QOS_e, "Topic");
    // The stored record and the flag are passed as NULL for a NULL participant, because forming
    // member addresses from it is not allowed. setDefault refuses such a call before it touches
    // either.
    return setDefault(__func__, self, qos, self != nullptr ? &self->default_topic_qos : nullptr, kTopicOps,
                      [&](const DDS_TopicQos *q) {
                          // `q` is the built-in record and not the sentinel when the caller asked
                          // for the default, so the test sees real values.
                          return DDS_TopicQos_is_consistentI(q, self) ? DDS_RETCODE_OK
                                                                      : inconsistent("DDS_DomainParticipant_set_default_topic_qos");
                      },
                      self != nullptr ? &self->topic_from_profile : nullptr);
}

DDS_ReturnCode_t DDS_DomainParticipant_set_default_publisher_qos(DDS_DomainParticipant *self,
                                                                 const struct DDS_PublisherQos *qos)
{
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_SET_DEFAULT_QOS_e, "Pu");
    // The last argument is NULL because a publisher default is always a stored record and has no
    // flag to clear.
    return setDefault(__func__, self, qos, self != nullptr ? &self->default_publisher_qos : nullptr, kPublisherOps,
                      [&](const DDS_PublisherQos *q) {
                          // Consistency is tested first, so a record that fails both tests is
                          // answered with INCONSISTENT_POLICY.
                          if (!DDS_PublisherQos_is_consistentI(q, self)) {
                              return inconsistent("DDS_DomainParticipant_set_default_publisher_qos");
                          }
                          // Asynchronous batches can only wait on a semaphore.
                          if (!q->asynchronous_publisher.disable_asynchronous_batch &&
                              q->asynchronous_publisher.asynchronous_batch_blocking_kind !=
                                      DDS_SEMAPHORE_BLOCKING_KIND) {
                              DDSLog_exceptionFor("DDS_DomainParticipant_set_default_publisher_qos", kSubmodule,
                                                  DDS_LOG_UNSUPPORTED_s, "batch blocking kind");
                              // The blocking kind counts only while asynchronous batching is on:
                              // with disable_asynchronous_batch TRUE any kind passes here, with
                              // FALSE any kind but the semaphore one ends on this line, and the
                              // stored default stays unchanged.
                              return DDS_RETCODE_UNSUPPORTED;
                          }
                          return DDS_RETCODE_OK;
                      },
                      nullptr);
}

DDS_ReturnCode_t DDS_DomainParticipant_set_default_subscriber_qos(DDS_DomainParticipant *self,
                                                                  const struct DDS_SubscriberQos *qos)
{
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_SET_DEFAULT_QOS_e, "Su");
    // Consistency is the only condition for this kind; there is no separate refusal for
    // unsupported values as there is for publishers and writers.
    return setDefault(__func__, self, qos, self != nullptr ? &self->default_subscriber_qos : nullptr, kSubscriberOps,
                      [&](const DDS_SubscriberQos *q) {
                          return DDS_SubscriberQos_is_consistentI(q, self)
                                         ? DDS_RETCODE_OK
                                         : inconsistent("DDS_DomainParticipant_set_default_subscriber_qos");
                      },
                      nullptr);
}

DDS_ReturnCode_t DDS_DomainParticipant_set_default_datawriter_qos(DDS_DomainParticipant *self,
                                                                  const struct DDS_DataWriterQos *qos)
{
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_SET_DEFAULT_QOS_e, "DW");
    return setDefault(__func__, self, qos, self != nullptr ? &self->default_datawriter_qos : nullptr, kWriterOps,
                      [&](const DDS_DataWriterQos *q) {
                          // The participant is the only context given to the test, since a default
                          // belongs to no particular publisher or topic.
                          if (!DDS_DataWriterQos_is_consistentI(q, nullptr, self, nullptr, nullptr)) {
                              return inconsistent("DDS_DomainParticipant_set_default_datawriter_qos");
                          }
                          // A record can be consistent and still ask for something not supported;
                          // the separate code lets the caller tell the two apart.
                          if (!DDS_DataWriterQos_is_supportedI(q)) {
                              DDSLog_exceptionFor("DDS_DomainParticipant_set_default_datawriter_qos", kSubmodule,
                                                  DDS_LOG_UNSUPPORTED);
                              return DDS_RETCODE_UNSUPPORTED;
                          }
                          return DDS_RETCODE_OK;
                      },
                      self != nullptr ? &self->writer_from_profile : nullptr);
}

DDS_ReturnCode_t DDS_DomainParticipant_set_default_datareader_qos(DDS_DomainParticipant *self,
                                                                  const struct DDS_DataReaderQos *qos)
{
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_SET_DEFAULT_QOS_e, "DR");
    // On success this also ends a profile reference made by
    // set_default_datareader_qos_with_profile, through the flag passed last.
    return setDefault(__func__, self, qos, self != nullptr ? &self->default_datareader_qos : nullptr, kReaderOps,
                      [&](const DDS_DataReaderQos *q) {
                          return DDS_DataReaderQos_is_consistentI(q, nullptr, self, nullptr)
                                         ? DDS_RETCODE_OK
                                         : inconsistent("DDS_DomainParticipant_set_default_datareader_qos");
                      },
                      self != nullptr ? &self->reader_from_profile : nullptr);
}

// ---- Setting the defaults from profiles ----------------------------------------------------------

DDS_ReturnCode_t DDS_DomainParticipant_set_default_topic_qos_with_profile(DDS_DomainParticipant *self,
                                                                          const char *library_name,
                                                                          const char *profile_name)
{
    // topicRef may only be called with a valid participant. The empty reference is never read,
    // because setProfileRef refuses a NULL `self` first. The stored topic record is left alone.
    return setProfileRef(__func__, self, self != nullptr ? topicRef(self) : ProfileRef {}, library_name,
                         profile_name);
}

DDS_ReturnCode_t DDS_DomainParticipant_set_default_datawriter_qos_with_profile(DDS_DomainParticipant *self,
                                                                               const char *library_name,
                                                                               const char *profile_name)
{
    // Affects later reads of the writer default only through the reference; the stored writer
    // record is kept, and is used again once a record is set.
    return setProfileRef(__func__, self, self != nullptr ? writerRef(self) : ProfileRef {}, library_name,
                         profile_name);
}

DDS_ReturnCode_t DDS_DomainParticipant_set_default_datareader_qos_with_profile(DDS_DomainParticipant *self,
                                                                               const char *library_name,
                                                                               const char *profile_name)
{
    // The profile's reader QoS is not tested here for consistency with the participant, as it is
    // resolved only when the default is read.
    return setProfileRef(__func__, self, self != nullptr ? readerRef(self) : ProfileRef {}, library_name,
                         profile_name);
}

DDS_ReturnCode_t DDS_DomainParticipant_set_default_publisher_qos_with_profile(DDS_DomainParticipant *self,
                                                                              const char *library_name,
                                                                              const char *profile_name)
{
    // Resolves the profile now and passes the result to the public setter, so a publisher QoS that
    // setter refuses is refused here too, and the old default stays.
    return setResolvedFromProfile(__func__, self, library_name, profile_name, kPublisherOps,
                                  publisherQosOfProfile,
                                  DDS_DomainParticipant_set_default_publisher_qos, "default publisher qos");
}

DDS_ReturnCode_t DDS_DomainParticipant_set_default_subscriber_qos_with_profile(DDS_DomainParticipant *self,
                                                                               const char *library_name,
                                                                               const char *profile_name)
{
    // The same path as for publishers: later changes to the profile are seen only after this
    // function is called again.
    return setResolvedFromProfile(__func__, self, library_name, profile_name, kSubscriberOps,
                                  subscriberQosOfProfile,
                                  DDS_DomainParticipant_set_default_subscriber_qos, "default subscriber qos");
}

// ---- Default library and profile ------------------------------------------------------------------

DDS_ReturnCode_t DDS_DomainParticipant_set_default_library(DDS_DomainParticipant *self, const char *library_name)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Works on the participant's own field only; the factory's default library, which
    // get_default_library falls back to, is not the one being set.
    return setDefaultLibrary(__func__, kSubmodule, factoryOf(self), &self->default_library_name, library_name);
}

DDS_ReturnCode_t DDS_DomainParticipant_set_default_profile(DDS_DomainParticipant *self, const char *library_name,
                                                           const char *profile_name)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Passes the addresses of three names, since the default profile keeps its library apart from
    // the default library. The library passed next to them may be the very string held in
    // default_library_name, so it must not be used after that field has been replaced.
    return setDefaultProfile(__func__, kSubmodule, factoryOf(self),
                             {&self->default_library_name, &self->default_profile_name,
                              &self->default_profile_library_name},
                             DDS_DomainParticipant_get_default_library(self), library_name, profile_name);
}

// The participant's own library goes before the factory's. The returned string belongs to
// whichever of them holds it: the caller must not free it or keep it across a change of the
// default.
const char *DDS_DomainParticipant_get_default_library(DDS_DomainParticipant *self)
{
    if (self == nullptr) {
        return nullptr;
    }
    if (self->default_library_name != nullptr) {
        return self->default_library_name;
    }
    DDS_DomainParticipantFactory *factory = factoryOf(self);
    // NULL means that neither the participant nor the factory has a default library.
    return factory != nullptr ? DDS_DomainParticipantFactory_get_default_library(factory) : nullptr;
}

const char *DDS_DomainParticipant_get_default_profile(DDS_DomainParticipant *self)
{
    if (self == nullptr) {
        return nullptr;
    }
    // A profile set on the participant hides the factory's. Its library has to be asked for with
    // get_default_profile_library, as get_default_library may name another one.
    if (self->default_profile_name != nullptr) {
        return self->default_profile_name;
    }
    DDS_DomainParticipantFactory *factory = factoryOf(self);
    return factory != nullptr ? DDS_DomainParticipantFactory_get_default_profile(factory) : nullptr;
}

const char *DDS_DomainParticipant_get_default_profile_library(DDS_DomainParticipant *self)
{
    if (self == nullptr) {
        return nullptr;
    }
    // Tests the profile name and not the library name, so that profile and library come from the
    // same source. Example: the participant has default library "A" and no profile, the factory
    // has profile "P" in library "B". Then get_default_library gives "A", get_default_profile
    // gives "P", and this function gives "B".
    if (self->default_profile_name != nullptr) {
        return self->default_profile_library_name;
    }
    DDS_DomainParticipantFactory *factory = factoryOf(self);
    return factory != nullptr ? DDS_DomainParticipantFactory_get_default_profile_library(factory) : nullptr;
}

DDS_ReturnCode_t DDS_DomainParticipant_get_default_datawriter_qos_profile_infoI(DDS_DomainParticipant *self,
                                                                               DDS_Boolean *from_profile,
                                                                               char **library_name,
                                                                               char **profile_name)
{
    // Returns the reference and not the QoS, so a caller can resolve the profile itself. The names
    // must be NULL or freeable strings on entry, as profileInfo releases them.
    return profileInfo(__func__, self, self != nullptr ? writerRef(self) : ProfileRef {}, from_profile,
                       library_name, profile_name);
}

DDS_ReturnCode_t DDS_DomainParticipant_get_default_datareader_qos_profile_infoI(DDS_DomainParticipant *self,
                                                                               DDS_Boolean *from_profile,
                                                                               char **library_name,
                                                                               char **profile_name)
{
    // The empty reference for a NULL participant is never read, as profileInfo tests `self` before
    // it uses `ref`.
    return profileInfo(__func__, self, self != nullptr ? readerRef(self) : ProfileRef {}, from_profile,
                       library_name, profile_name);
}

}  // extern "C"
