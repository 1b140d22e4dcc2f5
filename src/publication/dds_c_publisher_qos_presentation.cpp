/* The publisher QoS as the core's group settings and back (see dds_c_group_qos_presentation.hpp). */
#include "domain/dds_c_group_qos_presentation.hpp"
#include "redevadi/publication/dds_c_publisher_qos.h"
#include "dave/service/dave_group.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/qos/dds_c_qos_data.h"

using redevadi::group_qos::fromGroup;
using redevadi::group_qos::toGroup;

namespace {

/* Characters of an entity or role name the core copies out (DDS_ENTITY_NAME_MAX_LENGTH). */
constexpr DDS_Long kNameBufferLength = 255;

}  // namespace

extern "C" {

DDS_ReturnCode_t DDS_PublisherQos_to_presentation_qos(struct DDS_PublisherQos *self, DDS_Boolean vendor_specific,
                                                      struct DAVEPsGroupProperty *out)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return toGroup(__func__, DDS_SUBMODULE_MASK_PUBLICATION, self, self->publisher_name,
                   vendor_specific, out);
}

DDS_ReturnCode_t DDS_PublisherQos_from_presentation_qos(struct DDS_PublisherQos *self,
                                                        const struct DAVEPsGroupProperty *in)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return fromGroup(__func__, DDS_SUBMODULE_MASK_PUBLICATION, self, &self->publisher_name, in);
}

DDS_ReturnCode_t DDS_PublisherQos_setup_presentation_qosI(struct DDS_PublisherQos *self,
                                                         struct DAVEPsGroupProperty *out,
                                                         DDS_Long group_data_max_length)
{
    if (self == nullptr || out == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "out");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DAVEPsGroupProperty_initialize(out);
    if (DDS_GroupDataQosPolicy_setup_presentation_policyI(&self->group_data, &out->groupData,
                                                          group_data_max_length) != 0) {
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    out->entityNameBuffer = DDS_String_alloc(kNameBufferLength);
    out->roleNameBuffer = DDS_String_alloc(kNameBufferLength);
    if (out->entityNameBuffer == nullptr || out->roleNameBuffer == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_OUT_OF_RESOURCES_s, "entity name");
        DDS_PublisherQos_finalize_presentation_qosI(out);
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    out->nameBufferMaximum = kNameBufferLength + 1;
    return DDS_RETCODE_OK;
}

void DDS_PublisherQos_finalize_presentation_qosI(struct DAVEPsGroupProperty *out)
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

}  // extern "C"
