// The publisher and subscriber QoS as the core's group settings: what a group keeps of them
// (presentation, partition, group data, autoenable, the vendor-specific flag, the entity name)
// and back. The exclusive area and the protocol stay with the entity; the asynchronous-publisher
// settings are the publisher's own.
#ifndef redevadi_domain_dds_c_group_qos_presentation_hpp
#define redevadi_domain_dds_c_group_qos_presentation_hpp

#include "common/dds_log.h"
#include "dave/service/dave_group.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/qos/dds_c_qos_data.h"
#include "redevadi/qos/dds_c_qos_entity_name.h"
#include "redevadi/qos/dds_c_qos_timing.h"

namespace redevadi::group_qos {

// The shared part of the two conversions to the core: the group lends the record's octets and
// names, and writes the partition names joined by ',' into the buffer the caller gave it.
template <typename Qos>
inline DDS_ReturnCode_t toGroup(const char *function, DDS_UnsignedLong submodule, Qos *self,
                         const DDS_EntityNameQosPolicy &name, DDS_Boolean vendor_specific,
                         struct DAVEPsGroupProperty *out)
{
    if (self == nullptr || out == nullptr) {
        DDSLog_exceptionFor(function, submodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "out");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    out->vendorSpecific = vendor_specific ? 1 : 0;
    DDS_ReturnCode_t result = DDS_PresentationQosPolicy_to_presentation_qos_policy(&self->presentation,
                                                                                   &out->presentation);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exceptionFor(function, submodule, DDS_LOG_SET_FAILURE_s, "presentation");
        return result;
    }
    out->autoenableCreatedEntities = self->entity_factory.autoenable_created_entities ? 1 : 0;
    DDS_GroupDataQosPolicy_to_presentation_qos_policy(&self->group_data, &out->groupData);
    result = DDS_PartitionQosPolicy_to_presentation_policy(&self->partition, &out->partition);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exceptionFor(function, submodule, DDS_LOG_SET_FAILURE_s, "partition");
        return result;
    }
    if (self->protocol.vendor_specific_entity) {
        out->vendorSpecific = 1;
    }
    // The group copies the names when it is made; until then it borrows the record's.
    out->entityName = name.name;
    out->roleName = name.role_name;
    return DDS_RETCODE_OK;
}

// The shared part of the conversions back: the record takes copies of what the group holds.
template <typename Qos>
inline DDS_ReturnCode_t fromGroup(const char *function, DDS_UnsignedLong submodule, Qos *self, DDS_EntityNameQosPolicy *name,
                           const struct DAVEPsGroupProperty *in)
{
    if (self == nullptr || in == nullptr) {
        DDSLog_exceptionFor(function, submodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "in");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_ReturnCode_t result = DDS_PresentationQosPolicy_from_presentation_qos_policy(&self->presentation,
                                                                                     &in->presentation);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exceptionFor(function, submodule, DDS_LOG_GET_FAILURE_s, "presentation");
        return result;
    }
    self->entity_factory.autoenable_created_entities =
            in->autoenableCreatedEntities != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    if (DDS_GroupDataQosPolicy_from_presentation_qos_policy(&self->group_data, &in->groupData) != 0) {
        DDSLog_exceptionFor(function, submodule, DDS_LOG_GET_FAILURE_s, "group_data");
        return DDS_RETCODE_ERROR;
    }
    if (in->partition.length < 0 || in->partition.buffer == nullptr) {
        DDS_StringSeq_set_length(&self->partition.name, 0);
    } else {
        result = DDS_PartitionQosPolicy_from_presentation_policy(&self->partition, &in->partition);
        if (result != DDS_RETCODE_OK) {
            DDSLog_exceptionFor(function, submodule, DDS_LOG_GET_FAILURE_s, "partition");
            return result;
        }
    }
    DDS_EntityNameQosPolicy names;
    DDS_EntityNameQosPolicy_initialize(&names);
    names.name = const_cast<char *>(in->entityName);
    names.role_name = const_cast<char *>(in->roleName);
    const bool copied = DDS_EntityNameQosPolicy_copy(name, &names) != nullptr;
    if (!copied) {
        DDSLog_exceptionFor(function, submodule, DDS_LOG_GET_FAILURE_s, "entity name");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    return DDS_RETCODE_OK;
}

// Characters of an entity or role name the core copies out (DDS_ENTITY_NAME_MAX_LENGTH).
constexpr DDS_Long kGroupNameBufferLength = 255;

// Releases the buffers setupGroup made and forgets the names they held.
inline void finalizeGroup(struct DAVEPsGroupProperty *out)
{
    if (out == nullptr) {
        return;
    }
    DDS_String_free(out->entityNameBuffer);
    DDS_String_free(out->roleNameBuffer);
    out->entityNameBuffer = nullptr;
    out->roleNameBuffer = nullptr;
    out->entityName = nullptr;
    out->roleName = nullptr;
    out->nameBufferMaximum = 0;
}

// Prepares group settings for the core to copy its own into: room for the group data and the two
// names. `what` names the QoS argument in the refusal line.
template <typename Qos>
inline DDS_ReturnCode_t setupGroup(const char *function, DDS_UnsignedLong submodule, const char *what, Qos *qos,
                                   struct DAVEPsGroupProperty *out, DDS_Long group_data_max_length)
{
    if (qos == nullptr || out == nullptr) {
        DDSLog_exceptionFor(function, submodule, DDS_LOG_BAD_PARAMETER_s, qos == nullptr ? what : "out");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DAVEPsGroupProperty_initialize(out);
    if (DDS_GroupDataQosPolicy_setup_presentation_policyI(&qos->group_data, &out->groupData,
                                                          group_data_max_length) != 0) {
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    out->entityNameBuffer = DDS_String_alloc(kGroupNameBufferLength);
    out->roleNameBuffer = DDS_String_alloc(kGroupNameBufferLength);
    if (out->entityNameBuffer == nullptr || out->roleNameBuffer == nullptr) {
        DDSLog_exceptionFor(function, submodule, DDS_LOG_OUT_OF_RESOURCES_s, "entity name");
        finalizeGroup(out);
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    out->nameBufferMaximum = kGroupNameBufferLength + 1;
    return DDS_RETCODE_OK;
}

}  // namespace redevadi::group_qos

#endif
