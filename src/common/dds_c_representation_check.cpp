/*
 * Decides whether a data representation id is admitted by a type's mask, and optionally logs the
 * reason for a refusal.
 */
#include "common/dds_c_representation_check.h"

#include "common/dds_log.h"

DDS_Boolean redevadi::common::isRepresentationAllowed(DDS_DataRepresentationId_t id, DDS_UnsignedLong type_mask,
                                                      const char *topic_name, const char *type_name,
                                                      DDS_Long log_level)
{
    // Stays null while the id is admitted; a text here is both the verdict and the message.
    const char *refusal = nullptr;
    switch (id) {
    // Returns before the mask is looked at, so even a mask of 0 admits this id.
    case -1:
        return DDS_BOOLEAN_TRUE;
    // Id n tests bit 1 << n. With mask 0x5, ids 0 and 2 pass and id 1 is refused.
    case 0:
        refusal = (type_mask & 0x1u) != 0 ? nullptr : "This type does not allow xcdr data representation";
        break;
    case 1:
        refusal = (type_mask & 0x2u) != 0 ? nullptr : "This type does not allow xml data representation";
        break;
    case 2:
        refusal = (type_mask & 0x4u) != 0 ? nullptr : "This type does not allow xcdr2 data representation";
        break;
    // The mask cannot rescue an unknown id: 3 is refused even with all bits set.
    default:
        refusal = "The data representation does not match xcdr, xcdr2, or auto";
        break;
    }
    if (refusal == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    const char *const function = "DDS_DataRepresentationQosPolicy_is_representation_allowed";
    if (log_level != 0 && DDSLog_enabled(log_level, DDS_SUBMODULE_MASK_INFRASTRUCTURE)) {
        if (topic_name != nullptr && type_name != nullptr) {
            VOXLogParamString_printWithParams(-1, log_level, VOX_LOG_MODULE_DDS, __FILE__, __LINE__, function,
                                              "%s: %s (topic: '%s', type: '%s')\n", function, refusal, topic_name,
                                              type_name);
        } else {
            VOXLogParamString_printWithParams(-1, log_level, VOX_LOG_MODULE_DDS, __FILE__, __LINE__, function,
                                              "%s: %s\n", function, refusal);
        }
    }
    return DDS_BOOLEAN_FALSE;
}
