/* Conversions between an entity's instance handle and its GUID: word i of the GUID is octets
 * 4i to 4i+3 of the handle, most significant first. */
#ifndef redevadi_src_domain_dds_c_handle_guid_h
#define redevadi_src_domain_dds_c_handle_guid_h

#include <cstdint>

#include "dave/common/dave_types.h"
#include "redevadi/common/dds_c_instance_handle.h"

namespace redevadi::domain {

inline DAVEGuid guidOfHandle(const DDS_InstanceHandle_t &handle)
{
    DAVEGuid guid{};
    for (int i = 0; i < 4; ++i) {
        guid.value[i] = (static_cast<uint32_t>(handle.value[4 * i]) << 24) |
                        (static_cast<uint32_t>(handle.value[4 * i + 1]) << 16) |
                        (static_cast<uint32_t>(handle.value[4 * i + 2]) << 8) |
                        static_cast<uint32_t>(handle.value[4 * i + 3]);
    }
    return guid;
}

/* A valid 16-octet handle of the GUID. */
inline DDS_InstanceHandle_t handleOfGuid(const DAVEGuid &guid)
{
    DDS_InstanceHandle_t handle{};
    for (int i = 0; i < 4; ++i) {
        handle.value[4 * i] = static_cast<DDS_Octet>(guid.value[i] >> 24);
        handle.value[4 * i + 1] = static_cast<DDS_Octet>(guid.value[i] >> 16);
        handle.value[4 * i + 2] = static_cast<DDS_Octet>(guid.value[i] >> 8);
        handle.value[4 * i + 3] = static_cast<DDS_Octet>(guid.value[i]);
    }
    handle.length = 16;
    handle.isValid = 1;
    return handle;
}

}  // namespace redevadi::domain

#endif
