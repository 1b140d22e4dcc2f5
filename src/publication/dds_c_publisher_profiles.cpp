/* A publisher's QoS profiles: its default library and profile (falling back to the participant's),
 * the default writer QoS bound to a profile and resolved per topic, publishers and writers created
 * from a profile, and a publisher's or writer's QoS replaced by a profile's. */
#include <cstring>

#include "domain/dds_c_domain_participant_impl.h"
#include "common/dds_activity.h"
#include "topic/dds_c_topic_impl.h"
#include "domain/dds_c_domain_participant_record.h"
#include "domain/dds_c_profile_defaults.hpp"
#include "publication/dds_c_data_writer_impl.h"
#include "publication/dds_c_publisher_impl.h"
#include "redevadi/domain/dds_c_domain_participant.h"
#include "redevadi/domain/dds_c_domain_participant_factory.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/qos/dds_c_property.h"
#include "redevadi/topic/dds_c_topic.h"

namespace {

using namespace redevadi::domain;

// Turns QoS profiles into settings for publishers and writers. Names not set on a publisher come
// from its participant, and small helpers pack them into the structs that the shared profile
// templates take. Those templates receive a lifecycle, a step that fetches the profile's QoS and a
// callback that ends in the ordinary set_qos or create call, so a profile meets the same checks as
// a QoS given by hand. The default writer QoS works differently: binding hands over the slots for
// the names and a flag, and the profile is looked up each time the default is read.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_PUBLICATION;

DDS_DomainParticipantFactory *factoryOf(DDS_Publisher *self)
{
    return DDS_DomainParticipant_get_participant_factoryI(self->entity._participant);
}

// Gives the names as they apply now, with the participant's fallback already worked in, because it
// goes through the public getters. The braces fill DefaultNames by position, so the order library,
// profile, profile's library has to stay in step with that struct.
DefaultNames defaultsOf(DDS_Publisher *self)
{
    return {DDS_Publisher_get_default_library(self), DDS_Publisher_get_default_profile(self),
            DDS_Publisher_get_default_profile_library(self)};
}

// Unlike defaultsOf, this hands out the addresses of the publisher's own three fields, without
// fallback, so that helpers can replace or release the strings. The order is the same as in
// defaultsOf.
NameSlots slotsOf(DDS_Publisher *self)
{
    return {&self->default_library_name, &self->default_profile_name, &self->default_profile_library_name};
}

// The three fields form one reference: the two names have meaning while the flag is set, which is
// the test DDS_Publisher_get_default_datawriter_qos_w_topic_name makes before it uses them.
ProfileRef writerRefOf(DDS_Publisher *self)
{
    return {&self->default_datawriter_qos_library, &self->default_datawriter_qos_profile,
            &self->default_datawriter_qos_from_profile};
}

// Pairs the initialize and finalize functions so that the profile templates can set up and release
// a QoS record of either type without knowing which one it is.
const QosLifecycle<DDS_PublisherQos> kPublisherQos = {DDS_PublisherQos_initialize, DDS_PublisherQos_finalize};
const QosLifecycle<DDS_DataWriterQos> kWriterQos = {DDS_DataWriterQos_initialize, DDS_DataWriterQos_finalize};

/* The profile's writer QoS for one topic, as the resolution step of applyProfile. */
auto writerQosForTopic(DDS_Topic *topic)
{
    // The lambda captures this pointer and not the characters, so it must be used while the topic
    // and its name still exist. The callers below pass it straight into a template call and keep
    // no copy.
    const char *topicName = DDS_TopicDescription_get_name(DDS_Topic_as_topicdescription(topic));
    return [topicName](DDS_QosProvider *provider, DDS_DataWriterQos *qos, const char *library, const char *profile) {
        return DDS_DomainParticipantFactory_get_profile_supportI()->get_datawriter_qos(provider, qos, library, profile,
                                                                                 topicName);
    };
}

// True means the call must stop, so callers return their error value inside the if. The caller's
// __func__ is passed in so that the log line names the public function and not this helper.
bool refuseNull(const char *function, const void *self)
{
    if (self == nullptr) {
        DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return true;
    }
    return false;
}

}  // namespace

extern "C" {

DDS_ReturnCode_t DDS_Publisher_inherit_default_profileI(DDS_Publisher *self)
{
    DDS_Boolean fromProfile = DDS_BOOLEAN_FALSE;
    // Both pointers start as NULL because they reach DDS_String_free below even when the
    // participant's call fails and has not filled them.
    char *library = nullptr;
    char *profile = nullptr;
    DDS_ReturnCode_t result = DDS_DomainParticipant_get_default_datawriter_qos_profile_infoI(
            self->entity._participant, &fromProfile, &library, &profile);
    if (result == DDS_RETCODE_OK) {
        result = copyProfileRef(__func__, kSubmodule, writerRefOf(self), fromProfile, library, profile);
    }
    // The strings belong to this function and are freed whether or not the copy succeeded, so the
    // publisher's reference must not keep these pointers.
    DDS_String_free(library);
    DDS_String_free(profile);
    return result;
}

// Releases the default names together with the writer profile reference, the same two groups of
// fields that slotsOf and writerRefOf expose to the setters.
void DDS_Publisher_finalize_profilesI(DDS_Publisher *self)
{
    finalizeNames(slotsOf(self), writerRefOf(self));
}

DDS_ReturnCode_t DDS_Publisher_set_default_library(DDS_Publisher *self, const char *library_name)
{
    if (refuseNull(__func__, self)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The address of the library field is passed, and not its value, so that the helper can
    // replace the stored string.
    return setDefaultLibrary(__func__, kSubmodule, factoryOf(self), &self->default_library_name, library_name);
}

DDS_ReturnCode_t DDS_Publisher_set_default_profile(DDS_Publisher *self, const char *library_name,
                                                   const char *profile_name)
{
    if (refuseNull(__func__, self)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The effective default library goes along with the caller's library_name, and it may be the
    // participant's when the publisher has none of its own.
    return setDefaultProfile(__func__, kSubmodule, factoryOf(self), slotsOf(self),
                             DDS_Publisher_get_default_library(self), library_name, profile_name);
}

const char *DDS_Publisher_get_default_library(DDS_Publisher *self)
{
    if (refuseNull(__func__, self)) {
        return nullptr;
    }
    // The participant's value is fetched before ownOrParent chooses, so the participant is asked
    // even when the publisher has a library of its own.
    return ownOrParent(self->default_library_name, DDS_DomainParticipant_get_default_library(self->entity._participant));
}

const char *DDS_Publisher_get_default_profile(DDS_Publisher *self)
{
    if (refuseNull(__func__, self)) {
        return nullptr;
    }
    return ownOrParent(self->default_profile_name, DDS_DomainParticipant_get_default_profile(self->entity._participant));
}

const char *DDS_Publisher_get_default_profile_library(DDS_Publisher *self)
{
    if (refuseNull(__func__, self)) {
        return nullptr;
    }
    // The library has to come from the same level as the profile, so the test is on the profile
    // name and not on the library name. Say the publisher has default library "LibA" and no
    // default profile, while the participant has "ProfP" in "LibP". The default library is then
    // "LibA", but this function gives "LibP", which is where "ProfP" is found. ownOrParent would
    // not keep that pairing.
    return self->default_profile_name != nullptr
                   ? self->default_profile_library_name
                   : DDS_DomainParticipant_get_default_profile_library(self->entity._participant);
}

DDS_ReturnCode_t DDS_Publisher_set_default_datawriter_qos_with_profile(DDS_Publisher *self, const char *library_name,
                                                                       const char *profile_name)
{
    if (refuseNull(__func__, self)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The default_datawriter_qos record is not passed here, so binding leaves its values as they
    // are. What changes what later readers see is the reference from writerRefOf.
    return bindProfile(__func__, kSubmodule, factoryOf(self), defaultsOf(self), writerRefOf(self), library_name,
                       profile_name);
}

DDS_ReturnCode_t DDS_Publisher_get_default_datawriter_qos_w_topic_name(DDS_Publisher *self,
                                                                       struct DDS_DataWriterQos *qos,
                                                                       const char *topic_name)
{
    if (self == nullptr || qos == nullptr) {
        DDSLog_exceptionFor(__func__, kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "qos");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Without a bound profile the stored record is copied and topic_name has no influence. With
    // one, the record is bypassed and the profile is resolved for this topic on each call.
    if (!self->default_datawriter_qos_from_profile) {
        return DDS_DataWriterQos_copy(qos, &self->default_datawriter_qos);
    }
    // topic_name may be NULL here, since DDS_Publisher_get_default_datawriter_qos passes NULL when
    // there is no topic to resolve for.
    const DDS_ReturnCode_t result = DDS_DomainParticipantFactory_get_datawriter_qos_from_profile_w_topic_name(
            factoryOf(self), qos, self->default_datawriter_qos_library, self->default_datawriter_qos_profile,
            topic_name);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exceptionFor(__func__, kSubmodule, VOX_LOG_ANY_s, "get datawriter qos from profile with topic name");
    }
    return result;
}

DDS_ReturnCode_t DDS_Publisher_set_qos_with_profile(DDS_Publisher *self, const char *library_name,
                                                    const char *profile_name)
{
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_SET_QOS);
    if (refuseNull(__func__, self)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Fetches the publisher QoS of the profile and hands it to DDS_Publisher_set_qos, whose rules
    // on what may change therefore decide whether the profile is accepted.
    return applyProfile(__func__, kSubmodule, factoryOf(self), defaultsOf(self), library_name, profile_name,
                        kPublisherQos, publisherQosOfProfile,
                        [self](const DDS_PublisherQos *qos) { return DDS_Publisher_set_qos(self, qos); }, "qos");
}

DDS_DataWriter *DDS_Publisher_create_datawriter_with_profile(DDS_Publisher *self, DDS_Topic *topic,
                                                             const char *library_name, const char *profile_name,
                                                             const struct DDS_DataWriterListener *listener,
                                                             DDS_StatusMask mask)
{
    // Both pointers are checked before the activity scope below, which already reads the topic's
    // name.
    if (self == nullptr || topic == nullptr) {
        DDSLog_exceptionFor(__func__, kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "topic");
        return nullptr;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_CREATE_WITH_TOPIC_es, "DW", dds::topicNameForActivity(topic));
    // The callback captures by reference the parameters of this call, so it must run before
    // createWithProfile returns. It ends in DDS_Publisher_create_datawriter, which checks and
    // enables the writer as for a plain creation.
    return createWithProfile<DDS_DataWriter>(
            __func__, kSubmodule, factoryOf(self), defaultsOf(self), library_name, profile_name, kWriterQos,
            writerQosForTopic(topic),
            [&](const DDS_DataWriterQos *qos) { return DDS_Publisher_create_datawriter(self, topic, qos, listener, mask); },
            "data writer");
}

DDS_ReturnCode_t DDS_DataWriter_set_qos_with_profile(DDS_DataWriter *self, const char *library_name,
                                                     const char *profile_name)
{
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_SET_QOS);
    if (refuseNull(__func__, self)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // A writer has no default names of its own. They are taken from its publisher, which in turn
    // falls back to the participant, and the topic is needed because the profile's writer QoS can
    // depend on the topic's name.
    DDS_Publisher *publisher = DDS_DataWriter_get_publisherI(self);
    DDS_Topic *topic = DDS_DataWriter_get_topic(self);
    if (publisher == nullptr || topic == nullptr) {
        DDSLog_exceptionFor(__func__, kSubmodule, VOX_LOG_ANY_s, "unexpected error");
        return DDS_RETCODE_ERROR;
    }
    return applyProfile(
            __func__, kSubmodule, factoryOf(publisher), defaultsOf(publisher), library_name, profile_name, kWriterQos,
            writerQosForTopic(topic),
            [self](const DDS_DataWriterQos *qos) { return DDS_DataWriter_set_qos(self, qos); }, "qos");
}

DDS_ReturnCode_t DDS_DataWriter_set_property(DDS_DataWriter *self, const char *property_name, const char *value,
                                             DDS_Boolean propagate)
{
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_SET_PROPERTY);
    // The writer's own get_qos and set_qos are handed over, so the property change travels through
    // a whole writer QoS record and is subject to the rules of DDS_DataWriter_set_qos.
    return setProperty(__func__, kSubmodule, self, property_name, value, propagate, kWriterQos,
                       DDS_DataWriter_get_qos, DDS_DataWriter_set_qos);
}

DDS_Publisher *DDS_DomainParticipant_create_publisher_with_profile(DDS_DomainParticipant *self,
                                                                   const char *library_name,
                                                                   const char *profile_name,
                                                                   const struct DDS_PublisherListener *listener,
                                                                   DDS_StatusMask mask)
{
    if (self == nullptr) {
        DDSLog_exceptionFor(__func__, DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    // No publisher exists yet, so the default names come straight from the participant, and
    // failures are logged under the domain submodule.
    return createWithProfile<DDS_Publisher>(
            __func__, DDS_SUBMODULE_MASK_DOMAIN, DDS_DomainParticipant_get_participant_factoryI(self), participantDefaultNames(self),
            library_name, profile_name, kPublisherQos, publisherQosOfProfile,
            [&](const DDS_PublisherQos *qos) { return DDS_DomainParticipant_create_publisher(self, qos, listener, mask); },
            "publisher");
}

DDS_DataWriter *DDS_DomainParticipant_create_datawriter_with_profile(DDS_DomainParticipant *self, DDS_Topic *topic,
                                                                     const char *library_name,
                                                                     const char *profile_name,
                                                                     const struct DDS_DataWriterListener *listener,
                                                                     DDS_StatusMask mask)
{
    DDS_Publisher *publisher = DDS_DomainParticipant_get_implicit_publisher(self);
    if (publisher == nullptr) {
        DDSLog_exceptionFor(__func__, DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_GET_FAILURE_s, "implicit publisher");
        return nullptr;
    }
    // The defaults used are those of the implicit publisher. A NULL topic is not tested here but
    // refused by the callee, after which the failure is logged a second time under this function's
    // name.
    DDS_DataWriter *writer =
            DDS_Publisher_create_datawriter_with_profile(publisher, topic, library_name, profile_name, listener, mask);
    if (writer == nullptr) {
        DDSLog_exceptionFor(__func__, DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_CREATE_FAILURE_s, "datawriter");
    }
    return writer;
}

}  // extern "C"
