/* What the hand-written plug-ins of the builtin types and builtin records share about their
 * CDR: encapsulation ids, where a body starts, string sizes, and the size-then-fill protocol of
 * their serialize_to_cdr_buffer operations. */
#ifndef redevadi_src_builtin_dds_c_builtin_cdr_hpp
#define redevadi_src_builtin_dds_c_builtin_cdr_hpp

#include <cstdint>
#include <cstring>

#include "cdr/cdr_stream.h"
#include "cdr/cdr_type.h"
#include "common/dds_log.h"
#include "osapi/osapi_heap.h"
#include "redevadi/common/dds_c_data_representation_id.h"
#include "redevadi/dynamicdata/dds_c_dynamic_data.h"
#include "redevadi/typecode/dds_c_print_format.h"

namespace redevadi::builtin {

/* The XCDR2 encapsulations (plain, delimited and parameter list, both byte orders). */
inline bool isXcdr2(uint16_t id)
{
    return id >= 6 && id <= 11;
}

/* The encapsulations the plug-ins serialize: XCDR1 (ids 0-3) and XCDR2. */
inline bool validId(uint16_t id)
{
    return id <= 3 || isXcdr2(id);
}

/* Serialized size of the string `text` (length word, characters, NUL) placed at `position`. */
inline uint32_t stringEnd(uint32_t position, const char *text)
{
    position = (position + 3u) & ~3u;
    return position + 4u + static_cast<uint32_t>(std::strlen(text)) + 1u;
}

/* Where the body starts after the optional encapsulation header and, in XCDR2, the DHEADER, from
 * alignment c. */
inline uint32_t bodyStart(VOXBoolean include, uint16_t id, uint32_t c)
{
    uint32_t p = c;
    if (include) {
        p = ((p + 1u) & ~1u) + 4u;
    }
    if (isXcdr2(id)) {
        p = ((p + 3u) & ~3u) + 4u;
    }
    return p;
}

/* The little-endian encapsulation of a plain record under `representation` (XCDR or XCDR2); any
 * other representation is BAD_PARAMETER. */
inline bool plainEncapsulationOf(DDS_UnsignedLong submodule, DDS_Short representation, uint16_t *id)
{
    if (representation == DDS_XCDR_DATA_REPRESENTATION) {
        *id = VOX_CDR_ENCAPSULATION_ID_CDR_LE;
    } else if (representation == DDS_XCDR2_DATA_REPRESENTATION) {
        *id = VOX_CDR_ENCAPSULATION_ID_CDR2_LE;
    } else {
        DDSLog_exception(submodule, DDS_LOG_BAD_PARAMETER_s, "representation");
        return false;
    }
    return true;
}

/* With no buffer, the size a sample needs (its encapsulation header included) into *length;
 * else the sample into `buffer`, at most *length octets, and the octets written into *length.
 * `size()` is the plug-in's serialized size (0: the sample cannot be serialized) and
 * `serialize(stream)` its serialization onto a stream over the caller's buffer. */
template <typename Size, typename Serialize>
bool serializeToCdrBuffer(DDS_UnsignedLong submodule, char *buffer, DDS_UnsignedLong *length, Size size,
                          Serialize serialize)
{
    const uint32_t needed = size();
    if (needed == 0) {
        DDSLog_exception(submodule, DDS_LOG_BAD_PARAMETER_s, "sample");
        return false;
    }
    if (buffer == nullptr) {
        *length = needed;
        return true;
    }
    if (*length < needed) {
        DDSLog_exception(submodule, DDS_LOG_BAD_PARAMETER_s, "buffer length");
        return false;
    }
    VOXCdrStream stream;
    VOXCdrStream_init(&stream);
    VOXCdrStream_set(&stream, buffer, *length);
    if (!serialize(&stream)) {
        return false;
    }
    *length = VOXCdrStream_getCurrentPositionOffset(&stream);
    return true;
}

/* A sample as text in the format `property` asks for: serialized (`serialize(buffer, &length)`
 * with the size-then-fill protocol above), read into dynamic data of `type`, formatted into
 * `text` (*textSize octets; the size needed comes back in *textSize). */
template <typename Serialize>
DDS_ReturnCode_t renderAsText(DDS_UnsignedLong submodule, DDS_TypeCode *type, Serialize serialize, char *text,
                              DDS_UnsignedLong *textSize, const DDS_PrintFormatProperty *property)
{
    DDS_UnsignedLong length = 0;
    if (!serialize(nullptr, &length)) {
        return DDS_RETCODE_ERROR;
    }
    char *buffer = nullptr;
    if (!VOXOsapiHeap_allocateBufferAligned(&buffer, length, 8)) {
        DDSLog_exception(submodule, DDS_LOG_OUT_OF_RESOURCES_s, "buffer");
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t rc = DDS_RETCODE_ERROR;
    DDS_DynamicData *data = nullptr;
    if (serialize(buffer, &length)) {
        data = DDS_DynamicData_new(type, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    }
    if (data != nullptr) {
        rc = DDS_DynamicData_from_cdr_buffer(data, buffer, length);
        DDS_PrintFormat format;
        if (rc == DDS_RETCODE_OK) {
            rc = DDS_PrintFormatProperty_to_print_format(property, &format);
        }
        if (rc == DDS_RETCODE_OK) {
            rc = DDS_DynamicDataFormatter_to_string_w_format(data, text, textSize, format);
        }
        DDS_DynamicData_delete(data);
    }
    VOXOsapiHeap_freeBufferAligned(buffer);
    return rc;
}

}  // namespace redevadi::builtin

#endif
