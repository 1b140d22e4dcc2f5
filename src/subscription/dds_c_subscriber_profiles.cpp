/* A subscriber's default library and profile, and reader QoS taken from the participant
 * factory's profiles: the subscriber's default reader QoS, and readers created with a profile. */
#include "subscription/dds_c_subscription_local.hpp"

#include <cstring>

#include "domain/dds_c_domain_participant_impl.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/domain/dds_c_domain_participant_factory.h"

using redevadi::subscription::kSubmodule;

namespace {

/* The profile's reader QoS (for the topic when one is named); a NULL library is the subscriber's
 * default library, a NULL profile its default profile and that profile's library. */
DDS_ReturnCode_t readerQosFromProfile(DDS_Subscriber *self, DDS_DataReaderQos *qos, const char *library,
                                      const char *profile, const char *topic_name)
{
    if (profile == nullptr) {
        profile = self->default_profile_name;
        if (library == nullptr) {
            library = self->default_profile_library_name;
        }
    }
    if (library == nullptr) {
        library = self->default_library_name;
    }
    if (profile == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "profile_name (no default profile)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipant_get_participant_factoryI(self->entity._participant);
    const DDS_ReturnCode_t result =
            topic_name != nullptr
                    ? DDS_DomainParticipantFactory_get_datareader_qos_from_profile_w_topic_name(factory, qos, library,
                                                                                                profile, topic_name)
                    : DDS_DomainParticipantFactory_get_datareader_qos_from_profile(factory, qos, library, profile);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "DataReader QoS from profile");
    }
    return result;
}

/* Replaces *target with a copy of text (NULL clears); false when the copy fails. */
bool replaceText(char **target, const char *text)
{
    if (text == nullptr) {
        DDS_String_free(*target);
        *target = nullptr;
        return true;
    }
    return DDS_String_replace(target, text) != nullptr;
}

}  // namespace

extern "C" {

DDS_ReturnCode_t DDS_Subscriber_set_default_library(DDS_Subscriber *self, const char *library_name)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (DDS_Entity_lock(&self->entity) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_LOCK_ENTITY_FAILURE);
        return DDS_RETCODE_ERROR;
    }
    const bool ok = replaceText(&self->default_library_name, library_name);
    DDS_Entity_unlock(&self->entity);
    return ok ? DDS_RETCODE_OK : DDS_RETCODE_OUT_OF_RESOURCES;
}

const char *DDS_Subscriber_get_default_library(DDS_Subscriber *self)
{
    return self != nullptr ? self->default_library_name : nullptr;
}

DDS_ReturnCode_t DDS_Subscriber_set_default_profile(DDS_Subscriber *self, const char *library_name,
                                                    const char *profile_name)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (DDS_Entity_lock(&self->entity) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_LOCK_ENTITY_FAILURE);
        return DDS_RETCODE_ERROR;
    }
    const char *library = library_name != nullptr ? library_name : self->default_library_name;
    char *previous = nullptr;
    /* The library is copied first: it may be the default library's own text. */
    const bool ok = replaceText(&previous, profile_name != nullptr ? library : nullptr) &&
                    replaceText(&self->default_profile_name, profile_name);
    if (ok) {
        DDS_String_free(self->default_profile_library_name);
        self->default_profile_library_name = previous;
        previous = nullptr;
    }
    DDS_String_free(previous);
    DDS_Entity_unlock(&self->entity);
    return ok ? DDS_RETCODE_OK : DDS_RETCODE_OUT_OF_RESOURCES;
}

const char *DDS_Subscriber_get_default_profile(DDS_Subscriber *self)
{
    return self != nullptr ? self->default_profile_name : nullptr;
}

const char *DDS_Subscriber_get_default_profile_library(DDS_Subscriber *self)
{
    return self != nullptr ? self->default_profile_library_name : nullptr;
}

DDS_ReturnCode_t DDS_Subscriber_set_default_datareader_qos_with_profile(DDS_Subscriber *self,
                                                                        const char *library_name,
                                                                        const char *profile_name)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_DataReaderQos qos;
    std::memcpy(&qos, &DDS_DATAREADER_QOS_DEFAULT, sizeof(qos));
    DDS_DataReaderQos_initialize(&qos);
    DDS_ReturnCode_t result = readerQosFromProfile(self, &qos, library_name, profile_name, nullptr);
    if (result == DDS_RETCODE_OK) {
        result = DDS_Subscriber_set_default_datareader_qos(self, &qos);
    }
    DDS_DataReaderQos_finalize(&qos);
    return result;
}

DDS_DataReader *DDS_Subscriber_create_datareader_with_profile(DDS_Subscriber *self,
                                                              DDS_TopicDescription *topic_description,
                                                              const char *library_name, const char *profile_name,
                                                              const DDS_DataReaderListener *listener,
                                                              DDS_StatusMask mask)
{
    if (self == nullptr || topic_description == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "topic");
        return nullptr;
    }
    DDS_DataReaderQos qos;
    std::memcpy(&qos, &DDS_DATAREADER_QOS_DEFAULT, sizeof(qos));
    DDS_DataReaderQos_initialize(&qos);
    DDS_DataReader *reader = nullptr;
    if (readerQosFromProfile(self, &qos, library_name, profile_name,
                             DDS_TopicDescription_get_name(topic_description)) == DDS_RETCODE_OK) {
        reader = DDS_Subscriber_create_datareader(self, topic_description, &qos, listener, mask);
    }
    DDS_DataReaderQos_finalize(&qos);
    return reader;
}

}  // extern "C"
