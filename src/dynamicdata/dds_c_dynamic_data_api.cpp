/* Value operations of the public handle: each forwards to the same-named operation of the engine
 * the handle holds (made the first time one of them is called). */
#include "redevadi/dynamicdata/dds_c_dynamic_data.h"

#include <cstring>

#include "cdr/cdr_stream.h"
#include "common/dds_log.h"
#include "osapi/osapi_heap.h"

namespace {

// The handle's engine, or NULL after a logged refusal.
DDS_DynamicData2 *engineOf(DDS_DynamicData *self, const char *function)
{
    if (self == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    DDS_DynamicData2 *impl = DDS_DynamicData_get_engine(self);
    if (impl == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_NO_ASSOCIATED_TYPE);
    }
    return impl;
}

DDS_ReturnCode_t noEngine(const DDS_DynamicData *self)
{
    return self == nullptr ? DDS_RETCODE_BAD_PARAMETER : DDS_RETCODE_PRECONDITION_NOT_MET;
}

}  // namespace

extern "C" {

#define DDS_DYNAMIC_DATA_PUBLIC_PRIMITIVE_DEFINE(NAME, TYPE) \
    DDS_ReturnCode_t DDS_DynamicData_set_##NAME(DDS_DynamicData *self, const char *member_name, \
                                                DDS_DynamicDataMemberId member_id, TYPE value) \
    { \
        DDS_DynamicData2 *impl = engineOf(self, __func__); \
        return impl != nullptr ? DDS_DynamicData2_set_##NAME(impl, member_name, member_id, value) : noEngine(self); \
    } \
    DDS_ReturnCode_t DDS_DynamicData_get_##NAME(DDS_DynamicData *self, TYPE *value, const char *member_name, \
                                                DDS_DynamicDataMemberId member_id) \
    { \
        DDS_DynamicData2 *impl = engineOf(self, __func__); \
        return impl != nullptr ? DDS_DynamicData2_get_##NAME(impl, value, member_name, member_id) : noEngine(self); \
    } \
    DDS_ReturnCode_t DDS_DynamicData_set_##NAME##_array(DDS_DynamicData *self, const char *member_name, \
                                                        DDS_DynamicDataMemberId member_id, DDS_UnsignedLong length, \
                                                        const TYPE *array) \
    { \
        DDS_DynamicData2 *impl = engineOf(self, __func__); \
        return impl != nullptr ? DDS_DynamicData2_set_##NAME##_array(impl, member_name, member_id, length, array) \
                               : noEngine(self); \
    } \
    DDS_ReturnCode_t DDS_DynamicData_get_##NAME##_array(DDS_DynamicData *self, TYPE *array, DDS_UnsignedLong *length, \
                                                        const char *member_name, DDS_DynamicDataMemberId member_id) \
    { \
        DDS_DynamicData2 *impl = engineOf(self, __func__); \
        return impl != nullptr ? DDS_DynamicData2_get_##NAME##_array(impl, array, length, member_name, member_id) \
                               : noEngine(self); \
    }
DDS_DYNAMIC_DATA_PUBLIC_PRIMITIVE_DEFINE(short, DDS_Short)
DDS_DYNAMIC_DATA_PUBLIC_PRIMITIVE_DEFINE(long, DDS_Long)
DDS_DYNAMIC_DATA_PUBLIC_PRIMITIVE_DEFINE(ushort, DDS_UnsignedShort)
DDS_DYNAMIC_DATA_PUBLIC_PRIMITIVE_DEFINE(ulong, DDS_UnsignedLong)
DDS_DYNAMIC_DATA_PUBLIC_PRIMITIVE_DEFINE(float, DDS_Float)
DDS_DYNAMIC_DATA_PUBLIC_PRIMITIVE_DEFINE(double, DDS_Double)
DDS_DYNAMIC_DATA_PUBLIC_PRIMITIVE_DEFINE(boolean, DDS_Boolean)
DDS_DYNAMIC_DATA_PUBLIC_PRIMITIVE_DEFINE(char, DDS_Char)
DDS_DYNAMIC_DATA_PUBLIC_PRIMITIVE_DEFINE(octet, DDS_Octet)
DDS_DYNAMIC_DATA_PUBLIC_PRIMITIVE_DEFINE(longlong, DDS_LongLong)
DDS_DYNAMIC_DATA_PUBLIC_PRIMITIVE_DEFINE(ulonglong, DDS_UnsignedLongLong)
DDS_DYNAMIC_DATA_PUBLIC_PRIMITIVE_DEFINE(wchar, DDS_Wchar)
#undef DDS_DYNAMIC_DATA_PUBLIC_PRIMITIVE_DEFINE

DDS_ReturnCode_t DDS_DynamicData_set_string(DDS_DynamicData *self, const char *member_name,
                                            DDS_DynamicDataMemberId member_id, const char *value)
{
    DDS_DynamicData2 *impl = engineOf(self, __func__);
    return impl != nullptr ? DDS_DynamicData2_set_string(impl, member_name, member_id, value) : noEngine(self);
}

DDS_ReturnCode_t DDS_DynamicData_get_string(DDS_DynamicData *self, char **value, DDS_UnsignedLong *size,
                                            const char *member_name, DDS_DynamicDataMemberId member_id)
{
    DDS_DynamicData2 *impl = engineOf(self, __func__);
    return impl != nullptr ? DDS_DynamicData2_get_string(impl, value, size, member_name, member_id) : noEngine(self);
}

DDS_ReturnCode_t DDS_DynamicData_set_discriminator(DDS_DynamicData *self, DDS_Long value)
{
    DDS_DynamicData2 *impl = engineOf(self, __func__);
    return impl != nullptr ? DDS_DynamicData2_set_discriminator(impl, value) : noEngine(self);
}

DDS_ReturnCode_t DDS_DynamicData_get_discriminator(DDS_DynamicData *self, DDS_Long *value)
{
    DDS_DynamicData2 *impl = engineOf(self, __func__);
    return impl != nullptr ? DDS_DynamicData2_get_discriminator(impl, value) : noEngine(self);
}

DDS_ReturnCode_t DDS_DynamicData_clear_all_members(DDS_DynamicData *self)
{
    DDS_DynamicData2 *impl = engineOf(self, __func__);
    return impl != nullptr ? DDS_DynamicData2_clear_all_members(impl) : noEngine(self);
}

DDS_ReturnCode_t DDS_DynamicData_clear_optional_member(DDS_DynamicData *self, const char *member_name,
                                                       DDS_DynamicDataMemberId member_id)
{
    DDS_DynamicData2 *impl = engineOf(self, __func__);
    return impl != nullptr ? DDS_DynamicData2_clear_optional_member(impl, member_name, member_id) : noEngine(self);
}

DDS_Boolean DDS_DynamicData_member_exists(DDS_DynamicData *self, const char *member_name,
                                          DDS_DynamicDataMemberId member_id)
{
    DDS_DynamicData2 *impl = engineOf(self, __func__);
    return impl != nullptr ? DDS_DynamicData2_member_exists(impl, member_name, member_id) : DDS_BOOLEAN_FALSE;
}

DDS_ReturnCode_t DDS_DynamicData_get_member_info(DDS_DynamicData *self, struct DDS_DynamicDataMemberInfo *info,
                                                 const char *member_name, DDS_DynamicDataMemberId member_id)
{
    DDS_DynamicData2 *impl = engineOf(self, __func__);
    return impl != nullptr ? DDS_DynamicData2_get_member_info(impl, info, member_name, member_id) : noEngine(self);
}

DDS_UnsignedLong DDS_DynamicData_get_member_count(DDS_DynamicData *self)
{
    DDS_DynamicData2 *impl = engineOf(self, __func__);
    return impl != nullptr ? DDS_DynamicData2_get_member_count(impl) : 0u;
}

DDS_ReturnCode_t DDS_DynamicData_to_cdr_buffer_ex(DDS_DynamicData *self, char *buffer, DDS_UnsignedLong *length,
                                                  DDS_DataRepresentationId_t representation)
{
    DDS_DynamicData2 *impl = engineOf(self, __func__);
    return impl != nullptr ? DDS_DynamicData2_to_cdr_buffer_ex(impl, buffer, length, representation) : noEngine(self);
}

DDS_ReturnCode_t DDS_DynamicData_to_cdr_buffer(DDS_DynamicData *self, char *buffer, DDS_UnsignedLong *length)
{
    return DDS_DynamicData_to_cdr_buffer_ex(self, buffer, length, DDS_XCDR_DATA_REPRESENTATION);
}

DDS_ReturnCode_t DDS_DynamicData_copy(DDS_DynamicData *self, DDS_DynamicData *other)
{
    DDS_DynamicData2 *impl = engineOf(self, __func__);
    DDS_DynamicData2 *source = other != nullptr ? engineOf(other, __func__) : nullptr;
    return impl != nullptr && source != nullptr ? DDS_DynamicData2_copy(impl, source) : DDS_RETCODE_BAD_PARAMETER;
}

DDS_Boolean DDS_DynamicData_equal(DDS_DynamicData *self, DDS_DynamicData *other)
{
    if (self == nullptr || other == nullptr) {
        return self == other ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    DDS_DynamicData2 *a = engineOf(self, __func__);
    DDS_DynamicData2 *b = engineOf(other, __func__);
    return a != nullptr && b != nullptr ? DDS_DynamicData2_equal(a, b) : DDS_BOOLEAN_FALSE;
}

DDS_ReturnCode_t DDS_DynamicDataFormatter_from_json(DDS_DynamicData *self, const char *json)
{
    DDS_DynamicData2 *impl = engineOf(self, __func__);
    return impl != nullptr ? DDS_DynamicDataFormatter_from_json_engine(impl, json) : noEngine(self);
}

DDS_ReturnCode_t DDS_DynamicData_set_wstring(DDS_DynamicData *self, const char *member_name,
                                             DDS_DynamicDataMemberId member_id, const DDS_Wchar *value)
{
    DDS_DynamicData2 *impl = engineOf(self, __func__);
    return impl != nullptr ? DDS_DynamicData2_set_wstring(impl, member_name, member_id, value) : noEngine(self);
}

DDS_ReturnCode_t DDS_DynamicData_get_wstring(DDS_DynamicData *self, DDS_Wchar **value, DDS_UnsignedLong *size,
                                             const char *member_name, DDS_DynamicDataMemberId member_id)
{
    DDS_DynamicData2 *impl = engineOf(self, __func__);
    return impl != nullptr ? DDS_DynamicData2_get_wstring(impl, value, size, member_name, member_id) : noEngine(self);
}

DDS_ReturnCode_t DDS_DynamicData_clear_member(DDS_DynamicData *self, const char *member_name,
                                              DDS_DynamicDataMemberId member_id)
{
    DDS_DynamicData2 *impl = engineOf(self, __func__);
    return impl != nullptr ? DDS_DynamicData2_clear_member(impl, member_name, member_id) : noEngine(self);
}

DDS_ReturnCode_t DDS_DynamicData_to_string(DDS_DynamicData *self, char *str, DDS_UnsignedLong *str_size,
                                           const struct DDS_PrintFormatProperty *property)
{
    if (self == nullptr || str_size == nullptr || property == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : str_size == nullptr ? "str_size" : "property");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_DynamicData2 *impl = engineOf(self, __func__);
    if (impl == nullptr) {
        return noEngine(self);
    }
    if (DDS_DynamicData2_is_cdr(impl)) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_PRECONDITION_TEMPLATE, "%s\n",
                                 "This operation does not permit the use of a DynamicData object that is in CDR "
                                 "format. You can use DynamicData::get_cdr_buffer and then "
                                 "DynamicData::from_cdr_buffer APIs to create a new DynamicData object with a format "
                                 "that allows calling this operation.");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    struct DDS_PrintFormat format;
    std::memset(&format, 0, sizeof format);
    format.initialIndent = 3;
    format.printEnumNames = DDS_BOOLEAN_TRUE;
    DDS_ReturnCode_t rc = DDS_PrintFormatProperty_to_print_format(property, &format);
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    return DDS_DynamicDataFormatter_to_string_w_format_engine(impl, str, str_size, format);
}

DDS_ReturnCode_t DDS_DynamicData_from_string(DDS_DynamicData *self, const char *str, DDS_PrintFormatKind format_kind)
{
    if (self == nullptr || str == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "str");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (format_kind != DDS_PRINT_FORMAT_KIND_JSON) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA_TYPE_NOT_SUPPORTED_s,
                         "text format other than JSON");
        return DDS_RETCODE_UNSUPPORTED;
    }
    return DDS_DynamicDataFormatter_from_json(self, str);
}

DDS_ReturnCode_t DDS_DynamicData_set_cdr_buffer(DDS_DynamicData *self, const char *buffer, DDS_UnsignedLong size)
{
    DDS_DynamicData2 *impl = engineOf(self, __func__);
    if (impl == nullptr) {
        return noEngine(self);
    }
    const DDS_ReturnCode_t rc = DDS_DynamicData2_set_cdr_buffer(impl, buffer, size);
    if (rc == DDS_RETCODE_OK) {
        // The engine holds the sample now; a CDR form read earlier no longer describes it.
        VOXOsapiHeap_freeBufferNotAligned(self->buffer);
        self->buffer = nullptr;
        self->length = 0;
    }
    return rc;
}

const char *DDS_DynamicData_get_cdr_buffer(DDS_DynamicData *self, DDS_UnsignedLong *size)
{
    DDS_DynamicData2 *impl = engineOf(self, __func__);
    return impl != nullptr ? DDS_DynamicData2_get_cdr_buffer(impl, size) : nullptr;
}

DDS_Boolean DDS_DynamicData_is_cdr(DDS_DynamicData *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    // A handle without engine has none of its own to be in CDR form.
    return self->impl != nullptr ? DDS_DynamicData2_is_cdr(self->impl) : DDS_BOOLEAN_FALSE;
}

}  // extern "C"
