/* A subscriber's QoS profiles: its default library and profile (falling back to the
 * participant's), the default reader QoS bound to a profile and resolved per topic, subscribers
 * and readers created from a profile, and a subscriber's or reader's QoS replaced by a profile's. */
#include "subscription/dds_c_subscription_local.hpp"
#include "common/dds_activity.h"
#include "topic/dds_c_topic_impl.h"

#include <cstring>

#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_domain_participant_record.h"
#include "domain/dds_c_profile_defaults.hpp"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/domain/dds_c_domain_participant.h"
#include "redevadi/domain/dds_c_domain_participant_factory.h"
#include "redevadi/qos/dds_c_property.h"

using redevadi::subscription::kSubmodule;
using namespace redevadi::domain;

namespace {

// Binds QoS profiles to subscribers and readers by handing the shared profile helpers what they
// need about a subscriber. Small adapters supply its factory, its effective default names, and the
// addresses of the fields that store them. The public functions check their arguments and then
// pass these on, together with a QoS lifecycle, a resolving step and the ordinary create or set
// function as the last step. Names and the default reader profile are kept in the subscriber
// record, and the profile bound there is resolved again for each request, because the result
// depends on the topic name.
DDS_DomainParticipantFactory *factoryOf(DDS_Subscriber *self)
{
    return DDS_DomainParticipant_get_participant_factoryI(self->entity._participant);
}

// These are effective names, already replaced by the participant's where the subscriber has none.
// Use slotsOf to change the stored ones.
DefaultNames defaultsOf(DDS_Subscriber *self)
{
    return {DDS_Subscriber_get_default_library(self), DDS_Subscriber_get_default_profile(self),
            DDS_Subscriber_get_default_profile_library(self)};
}

// Addresses of the subscriber's own fields, without any fallback, for helpers that write or
// release them. All three have the same type, so a swapped order would compile and store names in
// the wrong field.
NameSlots slotsOf(DDS_Subscriber *self)
{
    return {&self->default_library_name, &self->default_profile_name, &self->default_profile_library_name};
}

// Points at the library, the profile and the flag together, because the names only count while the
// flag is set. Inheriting, binding and releasing all go through these same three fields.
ProfileRef readerRefOf(DDS_Subscriber *self)
{
    return {&self->default_datareader_qos_library, &self->default_datareader_qos_profile,
            &self->default_datareader_qos_from_profile};
}

// Joins the byte copy of the default and the initialize call into one function, so that it fits
// the initialize place of the lifecycle below.
DDS_ReturnCode_t initializeReaderQos(DDS_DataReaderQos *qos)
{
    std::memcpy(qos, &DDS_DATAREADER_QOS_DEFAULT, sizeof(*qos));
    return DDS_DataReaderQos_initialize(qos);
}

const QosLifecycle<DDS_SubscriberQos> kSubscriberQos = {DDS_SubscriberQos_initialize, DDS_SubscriberQos_finalize};
// Reader QoS needs the combined initializer, while the subscriber QoS above uses its own function
// directly.
const QosLifecycle<DDS_DataReaderQos> kReaderQos = {initializeReaderQos, DDS_DataReaderQos_finalize};

// Returns true when the call must stop. The caller passes its own __func__, since the name taken
// in here would be the helper's.
bool refuseNull(const char *function, const void *self)
{
    if (self == nullptr) {
        DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return true;
    }
    return false;
}

/* The profile's reader QoS for one topic, as the resolution step of applyProfile. */
auto readerQosForTopic(const char *topicName)
{
    // The lambda takes provider, QoS, library and profile, the form the shared helpers call; the
    // topic name travels in the capture. Only the pointer is captured, so the name must stay valid
    // until the resolution has run.
    return [topicName](DDS_QosProvider *provider, DDS_DataReaderQos *qos, const char *library, const char *profile) {
        return DDS_DomainParticipantFactory_get_profile_supportI()->get_datareader_qos(provider, qos, library, profile,
                                                                                 topicName);
    };
}

}  // namespace

namespace redevadi::subscription {

// Gives a new subscriber the participant's binding of the default reader QoS: flag, library and
// profile. A failure of either step returns false.
bool inheritDefaultProfile(DDS_Subscriber *self)
{
    DDS_Boolean fromProfile = DDS_BOOLEAN_FALSE;
    // Both start as nullptr so that the frees at the end get a defined value even if the query
    // fails before setting them.
    char *library = nullptr;
    char *profile = nullptr;
    DDS_ReturnCode_t result = DDS_DomainParticipant_get_default_datareader_qos_profile_infoI(
            self->entity._participant, &fromProfile, &library, &profile);
    if (result == DDS_RETCODE_OK) {
        // Reported under the creating function's name, as this is a step of creating a subscriber.
        result = copyProfileRef("DDS_Subscriber_create", kSubmodule, readerRefOf(self), fromProfile, library, profile);
    }
    // The two strings belong to this function and are freed on success and failure alike, so the
    // subscriber record must not keep these pointers.
    DDS_String_free(library);
    DDS_String_free(profile);
    return result == DDS_RETCODE_OK;
}

// Uses the stored binding without looking at the from-profile flag, so the caller must have found
// it set. The names are used as they stand, with no fallback to the default library or profile.
DDS_ReturnCode_t profileDefaultReaderQos(DDS_Subscriber *self, DDS_DataReaderQos *qos, const char *topic_name)
{
    const DDS_ReturnCode_t result = DDS_DomainParticipantFactory_get_datareader_qos_from_profile_w_topic_name(
            factoryOf(self), qos, self->default_datareader_qos_library, self->default_datareader_qos_profile,
            topic_name);
    // Logs under the name of the public getter and returns the code unchanged, so the caller still
    // sees the original reason.
    if (result != DDS_RETCODE_OK) {
        DDSLog_exceptionFor("DDS_Subscriber_get_default_datareader_qos_w_topic_name", kSubmodule, VOX_LOG_ANY_s,
                            "get datareader qos from profile with topic name");
    }
    return result;
}

// Releases the three default names and the reader profile binding together. It belongs to the end
// of the subscriber's life, after the last use of those names.
void finalizeProfiles(DDS_Subscriber *self)
{
    finalizeNames(slotsOf(self), readerRefOf(self));
}

}  // namespace redevadi::subscription

extern "C" {

DDS_ReturnCode_t DDS_Subscriber_set_default_library(DDS_Subscriber *self, const char *library_name)
{
    if (refuseNull(__func__, self)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return setDefaultLibrary(__func__, kSubmodule, factoryOf(self), &self->default_library_name, library_name);
}

// Subscriber's own library first, then the participant's. The participant is asked in either case,
// because its answer is an argument of the call.
const char *DDS_Subscriber_get_default_library(DDS_Subscriber *self)
{
    if (refuseNull(__func__, self)) {
        return nullptr;
    }
    return ownOrParent(self->default_library_name, DDS_DomainParticipant_get_default_library(self->entity._participant));
}

// Hands over the effective default library as well, which is the participant's when the subscriber
// has none, next to the slots the result is written to.
DDS_ReturnCode_t DDS_Subscriber_set_default_profile(DDS_Subscriber *self, const char *library_name,
                                                    const char *profile_name)
{
    if (refuseNull(__func__, self)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return setDefaultProfile(__func__, kSubmodule, factoryOf(self), slotsOf(self),
                             DDS_Subscriber_get_default_library(self), library_name, profile_name);
}

const char *DDS_Subscriber_get_default_profile(DDS_Subscriber *self)
{
    if (refuseNull(__func__, self)) {
        return nullptr;
    }
    return ownOrParent(self->default_profile_name, DDS_DomainParticipant_get_default_profile(self->entity._participant));
}

const char *DDS_Subscriber_get_default_profile_library(DDS_Subscriber *self)
{
    if (refuseNull(__func__, self)) {
        return nullptr;
    }
    // Decided by the profile name and not by the library, so that library and profile come from
    // the same level. If the subscriber has profile P in library L and the participant has Q in M,
    // the answer is L; without P it is M, whatever the subscriber's library field holds.
    return self->default_profile_name != nullptr
                   ? self->default_profile_library_name
                   : DDS_DomainParticipant_get_default_profile_library(self->entity._participant);
}

// Binds names and not values: what is written are the three fields behind readerRefOf.
// profileDefaultReaderQos turns them into a QoS later, for the topic it is given.
DDS_ReturnCode_t DDS_Subscriber_set_default_datareader_qos_with_profile(DDS_Subscriber *self,
                                                                        const char *library_name,
                                                                        const char *profile_name)
{
    if (refuseNull(__func__, self)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return bindProfile(__func__, kSubmodule, factoryOf(self), defaultsOf(self), readerRefOf(self), library_name,
                       profile_name);
}

DDS_ReturnCode_t DDS_Subscriber_set_qos_with_profile(DDS_Subscriber *self, const char *library_name,
                                                     const char *profile_name)
{
    // The scope lasts until the function returns, so the log lines of the nested set_qos fall
    // inside this activity too.
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_SET_QOS);
    if (refuseNull(__func__, self)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The last step is the public DDS_Subscriber_set_qos, so a QoS from a profile passes the same
    // checks as one the application sets itself.
    return applyProfile(__func__, kSubmodule, factoryOf(self), defaultsOf(self), library_name, profile_name,
                        kSubscriberQos, subscriberQosOfProfile,
                        [self](const DDS_SubscriberQos *qos) { return DDS_Subscriber_set_qos(self, qos); }, "qos");
}

// Resolves the profile for the topic's name, then creates the reader exactly as a direct call with
// that QoS would, including the listener and mask.
DDS_DataReader *DDS_Subscriber_create_datareader_with_profile(DDS_Subscriber *self,
                                                              DDS_TopicDescription *topic_description,
                                                              const char *library_name, const char *profile_name,
                                                              const DDS_DataReaderListener *listener,
                                                              DDS_StatusMask mask)
{
    if (self == nullptr || topic_description == nullptr) {
        // When both are null, self is the one named.
        DDSLog_exceptionFor(__func__, kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "topic");
        return nullptr;
    }
    // Opened only after the check, because it reads the topic as well as the subscriber.
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_CREATE_WITH_TOPIC_es, "DR", dds::topicNameForActivity(topic_description));
    return createWithProfile<DDS_DataReader>(
            __func__, kSubmodule, factoryOf(self), defaultsOf(self), library_name, profile_name, kReaderQos,
            readerQosForTopic(DDS_TopicDescription_get_name(topic_description)),
            [&](const DDS_DataReaderQos *qos) {
                // The arguments are captured by reference, so this step has to run before the
                // function returns.
                return DDS_Subscriber_create_datareader(self, topic_description, qos, listener, mask);
            },
            "data reader");
}

// A reader has no default names of its own; those of its subscriber apply, and through them the
// participant's.
DDS_ReturnCode_t DDS_DataReader_set_qos_with_profile(DDS_DataReader *self, const char *library_name,
                                                     const char *profile_name)
{
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_SET_QOS);
    if (refuseNull(__func__, self)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Both are needed below, the subscriber for the factory and the default names, the topic for
    // its name. The argument itself was valid, hence ERROR and not BAD_PARAMETER.
    if (self->subscriber == nullptr || self->topic_description == nullptr) {
        DDSLog_exceptionFor(__func__, kSubmodule, VOX_LOG_ANY_s, "unexpected error");
        return DDS_RETCODE_ERROR;
    }
    return applyProfile(__func__, kSubmodule, factoryOf(self->subscriber), defaultsOf(self->subscriber),
                        library_name, profile_name, kReaderQos,
                        readerQosForTopic(DDS_TopicDescription_get_name(self->topic_description)),
                        [self](const DDS_DataReaderQos *qos) { return DDS_DataReader_set_qos(self, qos); }, "qos");
}

// The reader's own get and set functions are handed over with the QoS lifecycle, so a property
// change is made through the reader's whole QoS.
DDS_ReturnCode_t DDS_DataReader_set_property(DDS_DataReader *self, const char *property_name, const char *value,
                                             DDS_Boolean propagate)
{
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_SET_PROPERTY);
    return setProperty(__func__, kSubmodule, self, property_name, value, propagate, kReaderQos,
                       DDS_DataReader_get_qos, DDS_DataReader_set_qos);
}

// The subscriber does not exist yet, so the default names are the participant's, and messages are
// filed under the domain submodule.
DDS_Subscriber *DDS_DomainParticipant_create_subscriber_with_profile(DDS_DomainParticipant *self,
                                                                     const char *library_name,
                                                                     const char *profile_name,
                                                                     const DDS_SubscriberListener *listener,
                                                                     DDS_StatusMask mask)
{
    if (self == nullptr) {
        DDSLog_exceptionFor(__func__, DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return createWithProfile<DDS_Subscriber>(
            __func__, DDS_SUBMODULE_MASK_DOMAIN, DDS_DomainParticipant_get_participant_factoryI(self), participantDefaultNames(self),
            library_name, profile_name, kSubscriberQos, subscriberQosOfProfile,
            [&](const DDS_SubscriberQos *qos) {
                return DDS_DomainParticipant_create_subscriber(self, qos, listener, mask);
            },
            "subscriber");
}

// Uses the participant's implicit subscriber and leaves the topic check and the profile to the
// subscriber's function. Missing names thus follow that subscriber's defaults before the
// participant's.
DDS_DataReader *DDS_DomainParticipant_create_datareader_with_profile(DDS_DomainParticipant *self,
                                                                     DDS_TopicDescription *topic_description,
                                                                     const char *library_name,
                                                                     const char *profile_name,
                                                                     const DDS_DataReaderListener *listener,
                                                                     DDS_StatusMask mask)
{
    DDS_Subscriber *subscriber = DDS_DomainParticipant_get_implicit_subscriber(self);
    if (subscriber == nullptr) {
        DDSLog_exceptionFor(__func__, DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_GET_FAILURE_s, "implicit subscriber");
        return nullptr;
    }
    DDS_DataReader *reader = DDS_Subscriber_create_datareader_with_profile(subscriber, topic_description, library_name,
                                                                           profile_name, listener, mask);
    // The inner call has logged the cause where it found one; this line adds which participant
    // operation failed.
    if (reader == nullptr) {
        DDSLog_exceptionFor(__func__, DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_CREATE_FAILURE_s, "datareader");
    }
    return reader;
}

}  // extern "C"
