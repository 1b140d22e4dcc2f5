/* The publisher QoS as the core's group settings and back (see dds_c_group_qos_presentation.hpp). */
#include "domain/dds_c_group_qos_presentation.hpp"
#include "redevadi/publication/dds_c_publisher_qos.h"

using redevadi::group_qos::fromGroup;
using redevadi::group_qos::toGroup;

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

}  // extern "C"
