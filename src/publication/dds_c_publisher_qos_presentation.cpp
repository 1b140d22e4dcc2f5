/* The publisher QoS as the core's group settings and back (see dds_c_group_qos_presentation.hpp). */
#include "domain/dds_c_group_qos_presentation.hpp"
#include "redevadi/publication/dds_c_publisher_qos.h"
#include "dave/service/dave_group.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/qos/dds_c_qos_data.h"

using redevadi::group_qos::fromGroup;
using redevadi::group_qos::toGroup;

extern "C" {

// Translates between the publisher QoS and the core's group properties. Each function hands its
// record to a shared template, and the publisher's name goes as a separate argument because that
// field is named differently in each kind of group QoS. A DAVEPsGroupProperty is prepared by the
// setup function, filled by the conversion and released by the finalize function.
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

// group_data_max_length is passed in by the caller, since neither the QoS nor the property record
// is asked for a participant here. The text "self" tells the template how to name the parameter.
DDS_ReturnCode_t DDS_PublisherQos_setup_presentation_qosI(struct DDS_PublisherQos *self,
                                                         struct DAVEPsGroupProperty *out,
                                                         DDS_Long group_data_max_length)
{
    return redevadi::group_qos::setupGroup(__func__, DDS_SUBMODULE_MASK_PUBLICATION, "self", self, out,
                                           group_data_max_length);
}

void DDS_PublisherQos_finalize_presentation_qosI(struct DAVEPsGroupProperty *out)
{
    redevadi::group_qos::finalizeGroup(out);
}

}  // extern "C"
