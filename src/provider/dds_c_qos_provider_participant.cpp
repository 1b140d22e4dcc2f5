// The participant QoS of XML QoS documents: the conversion of a resolved QoS element into the
// participant QoS record, the participant QoS an XML object stands for, and the provider's
// participant-QoS getters built on them.
#include <cstring>
#include <new>

#include "common/dds_log.h"
#include "osapi/osapi_heap.h"
#include "provider/dds_c_qos_provider_impl.h"
#include "redevadi/domain/dds_c_domain_participant_qos.h"

namespace {

// A participant QoS record that finalizes itself.
struct ScopedParticipantQos {
    DDS_DomainParticipantQos qos;
    ScopedParticipantQos() { DDS_DomainParticipantQos_initialize(&qos); }
    ~ScopedParticipantQos() { DDS_DomainParticipantQos_finalize(&qos); }
    ScopedParticipantQos(const ScopedParticipantQos &) = delete;
    ScopedParticipantQos &operator=(const ScopedParticipantQos &) = delete;
};

// The participant policies of a payload over a record that holds the built-in default. The
// document's properties are asserted over the default ones, so the system-information
// properties stay unless the document names them. Returns the name of the policy that could not
// be copied, or nullptr.
const char *fillFromPayload(DDS_DomainParticipantQos *qos, const DDS_XMLQosPayload *from)
{
    qos->entity_factory = from->entity_factory;
    qos->wire_protocol = from->wire_protocol;
    qos->transport_builtin = from->transport_builtin;
    qos->protocol = from->participant_protocol;
    qos->type_support = from->type_support;
    if (DDS_DomainParticipantResourceLimitsQosPolicy_copy(&qos->resource_limits, &from->participant_resource_limits) ==
        nullptr) {
        return "resource_limits";
    }
    if (DDS_DiscoveryQosPolicy_copy(&qos->discovery, &from->discovery) == nullptr) {
        return "discovery";
    }
    if (DDS_EventQosPolicy_copy(&qos->event, &from->event) == nullptr) {
        return "event";
    }
    if (DDS_ReceiverPoolQosPolicy_copy(&qos->receiver_pool, &from->receiver_pool) == nullptr) {
        return "receiver_pool";
    }
    if (DDS_DatabaseQosPolicy_copy(&qos->database, &from->database) == nullptr) {
        return "database";
    }
    if (DDS_EntityNameQosPolicy_copy(&qos->participant_name, &from->entity_name) == nullptr) {
        return "participant_name";
    }
    if (DDS_PartitionQosPolicy_copy(&qos->partition, &from->partition) == nullptr) {
        return "partition";
    }
    if (DDS_UserDataQosPolicy_copy(&qos->user_data, &from->user_data) == nullptr) {
        return "user_data";
    }
    if (DDS_TransportUnicastQosPolicy_copy(&qos->default_unicast, &from->unicast) == nullptr) {
        return "default_unicast";
    }
    if (DDS_TransportMulticastMappingQosPolicy_copy(&qos->multicast_mapping, &from->multicast_mapping) == nullptr) {
        return "multicast_mapping";
    }
    if (DDS_DiscoveryConfigQosPolicy_copy(&qos->discovery_config, &from->discovery_config) == nullptr) {
        return "discovery_config";
    }
    // The sequence getters take a mutable sequence; nothing is written through it.
    auto *properties = const_cast<DDS_PropertySeq *>(&from->property.value);
    for (DDS_Long i = 0; i < DDS_PropertySeq_get_length(properties); ++i) {
        const DDS_Property_t *property = DDS_PropertySeq_get_reference(properties, i);
        if (property->name == nullptr) {
            continue;
        }
        if (DDS_PropertyQosPolicyHelper_assert_property(&qos->property, property->name,
                                                        property->value != nullptr ? property->value : "",
                                                        property->propagate) != DDS_RETCODE_OK) {
            return "property";
        }
    }
    return nullptr;
}

// The element holding the participant QoS of an object: a profile's resolved participant element
// or a participant QoS element itself; NULL when the object carries none (another kind of
// element, or a profile without one).
DDS_XMLQos *participantElementOf(DDS_XMLObject *object, bool *failed = nullptr)
{
    if (std::strcmp(object->tagName, "qos_profile") == 0) {
        DDS_Boolean profileFailed = DDS_BOOLEAN_FALSE;
        DDS_XMLQos *element = DDS_XMLQosProfile_get_generic_dds_qos_filtered(object, DDS_XML_PARTICIPANT_QOS,
                                                                             nullptr, &profileFailed);
        if (failed != nullptr) {
            *failed = profileFailed != DDS_BOOLEAN_FALSE;
        }
        return element;
    }
    if (DDS_XMLQos_is_participant_qos(object->tagName)) {
        return reinterpret_cast<DDS_XMLQos *>(object);
    }
    return nullptr;
}

// The payload of that element; *defaults is set when there is none (read as the built-in
// defaults, as for the other entity kinds).
void payloadOfObject(DDS_XMLObject *object, const DDS_XMLQosPayload **payload, bool *defaults)
{
    DDS_XMLQos *element = participantElementOf(object);
    *payload = element != nullptr ? &element->qos : nullptr;
    *defaults = *payload == nullptr;
}

void deleteParticipantQosView(void *view)
{
    auto *qos = static_cast<DDS_DomainParticipantQos *>(view);
    DDS_DomainParticipantQos_finalize(qos);
    delete qos;
}

}  // namespace

extern "C" {

DDS_ReturnCode_t DDS_DomainParticipantQos_from_xml_payloadI(struct DDS_DomainParticipantQos *qos,
                                                           const struct DDS_XMLQosPayload *payload)
{
    if (qos == nullptr || payload == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, qos == nullptr ? "qos" : "payload");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Built apart and copied at the end, so that the caller's record changes only on success.
    ScopedParticipantQos built;
    if (DDS_DomainParticipantQos_get_defaultI(&built.qos) != DDS_RETCODE_OK) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s",
                                 "Default Participant QoS");
        return DDS_RETCODE_ERROR;
    }
    const char *failed = fillFromPayload(&built.qos, payload);
    if (failed != nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_COPY_FAILURE_s, failed);
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    return DDS_DomainParticipantQos_copy(qos, &built.qos);
}

DDS_ReturnCode_t DDS_QosProvider_participant_qos_of_objectI(DDS_XMLObject *object,
                                                            struct DDS_DomainParticipantQos *qos)
{
    if (object == nullptr || qos == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, object == nullptr ? "object" : "qos");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const DDS_XMLQosPayload *payload = nullptr;
    bool defaults = false;
    payloadOfObject(object, &payload, &defaults);
    if (!defaults) {
        return DDS_DomainParticipantQos_from_xml_payloadI(qos, payload);
    }
    ScopedParticipantQos builtin;
    if (DDS_DomainParticipantQos_get_defaultI(&builtin.qos) != DDS_RETCODE_OK) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s",
                                 "Default Participant QoS");
        return DDS_RETCODE_ERROR;
    }
    return DDS_DomainParticipantQos_copy(qos, &builtin.qos);
}

DDS_ReturnCode_t DDS_QosProvider_get_default_participant_qosI(DDS_QosProvider *self,
                                                             struct DDS_DomainParticipantQos *qos)
{
    if (self == nullptr || qos == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "qos");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // A default element of another kind, or a profile without participant QoS, leaves the
    // default participant QoS as it is.
    const DDS_DomainParticipantQos *found = DDS_QosProvider_get_default_participant_qos(self);
    return found != nullptr ? DDS_DomainParticipantQos_copy(qos, found) : DDS_RETCODE_NO_DATA;
}

const struct DDS_DomainParticipantQos *DDS_QosProvider_get_default_participant_qos(DDS_QosProvider *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    DDS_XMLObject *object = DDS_QosProvider_get_default_qos_profileI(self);
    bool failed = false;
    DDS_XMLQos *element = object != nullptr ? participantElementOf(object, &failed) : nullptr;
    if (element == nullptr || failed) {
        return nullptr;
    }
    // Built once from the element and kept with it, so that it lives as long as the documents.
    if (element->view == nullptr) {
        auto *qos = new (std::nothrow) DDS_DomainParticipantQos;
        if (qos == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d,
                             static_cast<int>(sizeof(DDS_DomainParticipantQos)));
            return nullptr;
        }
        DDS_DomainParticipantQos_initialize(qos);
        if (DDS_DomainParticipantQos_from_xml_payloadI(qos, &element->qos) != DDS_RETCODE_OK) {
            deleteParticipantQosView(qos);
            return nullptr;
        }
        element->view = qos;
        element->view_delete = &deleteParticipantQosView;
    }
    return static_cast<const DDS_DomainParticipantQos *>(element->view);
}

DDS_ReturnCode_t DDS_QosProvider_get_participant_qos_from_profile(DDS_QosProvider *self,
                                                                  struct DDS_DomainParticipantQos *qos,
                                                                  const char *library_name, const char *profile_name)
{
    if (self == nullptr || qos == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "qos");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_XMLObject *object = DDS_QosProvider_lookup_object_from_profileI(self, library_name, profile_name);
    if (object == nullptr) {
        if (library_name != nullptr && profile_name != nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_PROFILE_NOT_FOUND_ss, library_name, profile_name);
        } else {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_NOT_FOUND_s, "Domain Participant XML QoS profile");
        }
        return DDS_RETCODE_ERROR;
    }
    return DDS_QosProvider_participant_qos_of_objectI(object, qos);
}

}  // extern "C"
