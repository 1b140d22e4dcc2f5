/* Value operations of the public handle: each forwards to the same-named operation of the engine
 * the handle holds (made the first time one of them is called). */
#include "redevadi/dynamicdata/dds_c_dynamic_data.h"
#include "dynamicdata/dds_c_dynamic_data_impl.h"

#include <cstring>

#include "cdr/cdr_stream.h"
#include "common/dds_log.h"
#include "common/dds_log_templates_dynamicdata.h"
#include "osapi/osapi_heap.h"

namespace {

// The handle's engine, or NULL after a logged refusal.
DDS_DynamicData2 *engineOf(DDS_DynamicData *self, const char *function)
{
    // The `function` argument is the caller's `__func__`, so the log entry names the public
    // operation that was called and not this helper. A null handle ends here; the engine lookup
    // below runs with a non-null `self`.
    if (self == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    DDS_DynamicData2 *impl = DDS_DynamicData_get_engine(self);
    // For a non-null handle, any failure to get an engine is logged as a missing type. Callers see
    // just the null result and turn it into a return code with `noEngine`, or into a neutral value
    // such as false, 0 or null when they return no code.
    if (impl == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_NO_ASSOCIATED_TYPE);
    }
    return impl;
}

// Companion of `engineOf`, called after it returned null. It logs nothing, because `engineOf` has
// already done so, and looks at `self` again to tell the two refusals apart: a null handle gives
// BAD_PARAMETER, and a handle for which no engine could be had gives PRECONDITION_NOT_MET.
DDS_ReturnCode_t noEngine(const DDS_DynamicData *self)
{
    return self == nullptr ? DDS_RETCODE_BAD_PARAMETER : DDS_RETCODE_PRECONDITION_NOT_MET;
}

// The handle takes its engine's type again (after the engine bound or lost one).
void followEngine(DDS_DynamicData *self);

}  // namespace

extern "C" {

// Generates four functions for one primitive: with NAME `short` they are `set_short`, `get_short`,
// `set_short_array` and `get_short_array`. `__func__` is expanded inside each generated body, so
// the log shows the full public name. Setters take the member first and the value last; getters
// take the output first and the member last. The engine function is found by pasting the same
// NAME, so a new entry needs an engine function of the matching name and parameter order.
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
// NAME is pasted as a bare token and TYPE is given separately, so `long` here selects the function
// name while the value has type `DDS_Long`. Operands of `##` are not macro-expanded first, which
// keeps names such as `boolean` intact. `longdouble` is not in this list; its accessors are
// written out further down.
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
DDS_DYNAMIC_DATA_PUBLIC_PRIMITIVE_DEFINE(int8, DDS_Int8)
DDS_DYNAMIC_DATA_PUBLIC_PRIMITIVE_DEFINE(uint8, DDS_UInt8)
#undef DDS_DYNAMIC_DATA_PUBLIC_PRIMITIVE_DEFINE

DDS_ReturnCode_t DDS_DynamicData_set_string(DDS_DynamicData *self, const char *member_name,
                                            DDS_DynamicDataMemberId member_id, const char *value)
{
    // This layer checks just the handle. A null `value`, an unknown member or a wrong member type
    // is passed on, and the engine's return code comes back unchanged. The other forwarding
    // setters and getters work the same way.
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
    // False has two sources: the engine's own answer, and a handle without an engine. A caller
    // that must tell them apart has to look at the log, where `engineOf` leaves an entry for the
    // second case.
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
    // A missing engine counts as 0 members, which a caller cannot distinguish from an engine that
    // reports 0. A loop over the members therefore simply does not run.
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
    // Fixes the representation and leaves the checks to the `_ex` form. A refused handle is
    // consequently logged under the name of the `_ex` function, since `__func__` is taken there.
    return DDS_DynamicData_to_cdr_buffer_ex(self, buffer, length, DDS_XCDR_DATA_REPRESENTATION);
}

DDS_ReturnCode_t DDS_DynamicData_copy(DDS_DynamicData *self, DDS_DynamicData *other)
{
    // `self` is the destination and `other` the source, which the log calls "src". When both are
    // null, `self` is the one reported.
    if (self == nullptr || other == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "src");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The source is resolved before the destination is touched, so a source without an engine
    // fails the call before an empty engine is created in `self`.
    DDS_DynamicData2 *source = engineOf(other, __func__);
    if (source == nullptr) {
        // The code can be returned directly here: `other` was found non-null above, so
        // `noEngine(other)` would give the same answer.
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // A handle without type becomes a copy of the source, type included.
    DDS_DynamicData2 *impl = DDS_DynamicData_get_engine(self);
    // The test on `self->type` separates two reasons for a null engine. A handle with no type gets
    // an empty engine for the copy to fill. A handle that has a type but yields no engine is a
    // real failure and goes on to the error below, so that its type is not silently replaced.
    if (impl == nullptr && self->type == nullptr) {
        impl = self->impl = DDS_DynamicData2_new(nullptr, &self->property);
    }
    if (impl == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_CREATE_FAILURE_s, "DDS_DynamicData2");
        return DDS_RETCODE_ERROR;
    }
    const DDS_ReturnCode_t rc = DDS_DynamicData2_copy(impl, source);
    // The type pointers are compared whatever `rc` is, so the handle's `type` matches the engine's
    // even after a copy that failed once the type had changed. When the pointers are equal,
    // `followEngine` is not called and the handle's record stays as it was.
    if (self->type != DDS_DynamicData2_get_type(impl)) {
        followEngine(self);  // the copy took the source's type
    }
    return rc;
}

DDS_Boolean DDS_DynamicData_equal(DDS_DynamicData *self, DDS_DynamicData *other)
{
    // Null handles are an ordinary input here and are not logged: two nulls are equal, and a null
    // and a non-null handle are not.
    if (self == nullptr || other == nullptr) {
        return self == other ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    // Both engines are looked up before either is tested, so if both handles lack one, both
    // refusals reach the log. A handle without an engine is unequal to any handle, itself
    // included, because the engines are compared and not the handle pointers.
    DDS_DynamicData2 *a = engineOf(self, __func__);
    DDS_DynamicData2 *b = engineOf(other, __func__);
    return a != nullptr && b != nullptr ? DDS_DynamicData2_equal(a, b) : DDS_BOOLEAN_FALSE;
}

DDS_ReturnCode_t DDS_DynamicDataFormatter_from_json(DDS_DynamicData *self, const char *json)
{
    // The length excludes the terminator: `{"x":1}` is passed with length 7. The null test is
    // needed because `strlen` on a null pointer is undefined; a null `json` travels on with length
    // 0, and the called function decides what to answer. The last argument is null, so no
    // parameters are supplied.
    return DDS_DynamicDataFormatter_from_json_w_params(self, json, json != nullptr ? std::strlen(json) : 0, nullptr);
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
    // `str` is left out of this check, so a null `str` goes on to the formatter together with
    // `str_size`. The arguments are tested from left to right and the first null one is named:
    // with `self` and `property` both null, the log says "self".
    if (self == nullptr || str_size == nullptr || property == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : str_size == nullptr ? "str_size" : "property");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_DynamicData2 *impl = engineOf(self, __func__);
    if (impl == nullptr) {
        return noEngine(self);
    }
    // The engine has to be fetched before this test, because the CDR state asked about is the
    // engine's. `DDS_DynamicData_is_cdr` gives callers the same information in advance without
    // causing an engine to be made.
    if (DDS_DynamicData2_is_cdr(impl)) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_PRECONDITION_TEMPLATE, "%s\n",
                                 "This operation does not permit the use of a DynamicData object that is in CDR "
                                 "format. You can use DynamicData::get_cdr_buffer and then "
                                 "DynamicData::from_cdr_buffer APIs to create a new DynamicData object with a format "
                                 "that allows calling this operation.");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    struct DDS_PrintFormat format;
    // The order matters. The zero fill gives every field a defined value, the two assignments then
    // set the starting values, and the conversion comes last and receives the filled structure.
    // Moving the fill down would wipe out the indent and the enum-name setting.
    std::memset(&format, 0, sizeof format);
    format.initialIndent = 3;
    format.printEnumNames = DDS_BOOLEAN_TRUE;
    DDS_ReturnCode_t rc = DDS_PrintFormatProperty_to_print_format(property, &format);
    // The conversion's own code is returned and nothing has been written to `str` or `str_size` at
    // this point.
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    // The formatter gets the engine and not the handle, so the text is made from the engine's
    // values. `format` is passed by name and not by address, unlike in the conversion above.
    return DDS_DynamicDataFormatter_to_string_w_format_engine(impl, str, str_size, format);
}

DDS_ReturnCode_t DDS_DynamicData_from_string(DDS_DynamicData *self, const char *str, DDS_PrintFormatKind format_kind)
{
    // Null arguments are tested before the format kind, so a null `str` with an unsupported kind
    // gives BAD_PARAMETER and not UNSUPPORTED.
    if (self == nullptr || str == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "str");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (format_kind != DDS_PRINT_FORMAT_KIND_JSON) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_NOT_SUPPORTED_TEMPLATE, "%s\n",
                                 "unsupported format_kind: from_string only supports JSON");
        return DDS_RETCODE_UNSUPPORTED;
    }
    // `str` is known to be non-null here, so the JSON function measures it with `strlen`. The text
    // must therefore end in a null character, and anything after the first one is ignored.
    return DDS_DynamicDataFormatter_from_json(self, str);
}

DDS_ReturnCode_t DDS_DynamicData_set_cdr_buffer(DDS_DynamicData *self, const char *buffer, DDS_UnsignedLong size)
{
    DDS_DynamicData2 *impl = engineOf(self, __func__);
    if (impl == nullptr) {
        return noEngine(self);
    }
    // The handle's own CDR form is dropped after this call and not before it, so that a refused
    // buffer leaves `self->buffer` and `self->length` as they were.
    const DDS_ReturnCode_t rc = DDS_DynamicData2_set_cdr_buffer(impl, buffer, size);
    if (rc == DDS_RETCODE_OK) {
        // The engine holds the sample now; a CDR form read earlier no longer describes it.
        VOXOsapiHeap_freeBufferNotAligned(self->buffer);
        // Pointer and length are reset together with the free. Other functions, such as
        // `followEngine` and `DDS_DynamicData_make_permanent`, free the same field, and a stale
        // pointer would be freed twice.
        self->buffer = nullptr;
        self->length = 0;
    }
    return rc;
}

const char *DDS_DynamicData_get_cdr_buffer(DDS_DynamicData *self, DDS_UnsignedLong *size)
{
    // If there is no engine the result is null and `*size` is not written, so a caller must test
    // the pointer before it reads the size.
    DDS_DynamicData2 *impl = engineOf(self, __func__);
    return impl != nullptr ? DDS_DynamicData2_get_cdr_buffer(impl, size) : nullptr;
}

DDS_Boolean DDS_DynamicData_is_cdr(DDS_DynamicData *self)
{
    // This function reads `self->impl` directly and does not use `engineOf`. Asking the question
    // therefore neither creates an engine nor logs a missing type; a null handle is the one case
    // that is reported.
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    // A handle without engine has none of its own to be in CDR form.
    return self->impl != nullptr ? DDS_DynamicData2_is_cdr(self->impl) : DDS_BOOLEAN_FALSE;
}

}  // extern "C"

/* Further operations of the handle that forward to the engine, and the few with logic of their
 * own (serialized size, zero copy, making the values permanent, the hash code). */

extern "C" {

// Generates a getter and a setter for one sequence type. SUFFIX is pasted to the end of both the
// public and the engine name: an empty SUFFIX with NAME `long` gives `get_long_seq`, and `_java`
// gives `get_long_seq_java`. The sequence is the second parameter of the getter but the last of
// the setter, where it is const.
#define DDS_DYNAMIC_DATA_FORWARD_SEQ(NAME, SEQ, SUFFIX) \
    DDS_ReturnCode_t DDS_DynamicData_get_##NAME##_seq##SUFFIX(DDS_DynamicData *self, struct SEQ *seq, \
                                                              const char *member_name, \
                                                              DDS_DynamicDataMemberId member_id) \
    { \
        DDS_DynamicData2 *impl = engineOf(self, __func__); \
        return impl != nullptr ? DDS_DynamicData2_get_##NAME##_seq##SUFFIX(impl, seq, member_name, member_id) \
                               : noEngine(self); \
    } \
    DDS_ReturnCode_t DDS_DynamicData_set_##NAME##_seq##SUFFIX(DDS_DynamicData *self, const char *member_name, \
                                                              DDS_DynamicDataMemberId member_id, \
                                                              const struct SEQ *value) \
    { \
        DDS_DynamicData2 *impl = engineOf(self, __func__); \
        return impl != nullptr ? DDS_DynamicData2_set_##NAME##_seq##SUFFIX(impl, member_name, member_id, value) \
                               : noEngine(self); \
    }
// The trailing comma passes an empty SUFFIX, which `##` accepts and which adds nothing to the
// name. The comma must stay, since the macro has three parameters. Unlike the primitive list
// above, this one includes `longdouble`. The three `_java` entries at the end reuse the sequence
// types of their plain counterparts.
DDS_DYNAMIC_DATA_FORWARD_SEQ(long, DDS_LongSeq, )
DDS_DYNAMIC_DATA_FORWARD_SEQ(short, DDS_ShortSeq, )
DDS_DYNAMIC_DATA_FORWARD_SEQ(ulong, DDS_UnsignedLongSeq, )
DDS_DYNAMIC_DATA_FORWARD_SEQ(ushort, DDS_UnsignedShortSeq, )
DDS_DYNAMIC_DATA_FORWARD_SEQ(float, DDS_FloatSeq, )
DDS_DYNAMIC_DATA_FORWARD_SEQ(double, DDS_DoubleSeq, )
DDS_DYNAMIC_DATA_FORWARD_SEQ(boolean, DDS_BooleanSeq, )
DDS_DYNAMIC_DATA_FORWARD_SEQ(char, DDS_CharSeq, )
DDS_DYNAMIC_DATA_FORWARD_SEQ(octet, DDS_OctetSeq, )
DDS_DYNAMIC_DATA_FORWARD_SEQ(longlong, DDS_LongLongSeq, )
DDS_DYNAMIC_DATA_FORWARD_SEQ(ulonglong, DDS_UnsignedLongLongSeq, )
DDS_DYNAMIC_DATA_FORWARD_SEQ(longdouble, DDS_LongDoubleSeq, )
DDS_DYNAMIC_DATA_FORWARD_SEQ(wchar, DDS_WcharSeq, )
DDS_DYNAMIC_DATA_FORWARD_SEQ(int8, DDS_Int8Seq, )
DDS_DYNAMIC_DATA_FORWARD_SEQ(uint8, DDS_UInt8Seq, )
DDS_DYNAMIC_DATA_FORWARD_SEQ(long, DDS_LongSeq, _java)
DDS_DYNAMIC_DATA_FORWARD_SEQ(short, DDS_ShortSeq, _java)
DDS_DYNAMIC_DATA_FORWARD_SEQ(longlong, DDS_LongLongSeq, _java)
#undef DDS_DYNAMIC_DATA_FORWARD_SEQ

#define DDS_DYNAMIC_DATA_FORWARD_JAVA(NAME, TYPE) \
    DDS_ReturnCode_t DDS_DynamicData_set_##NAME##_java(DDS_DynamicData *self, const char *member_name, \
                                                       DDS_DynamicDataMemberId member_id, TYPE value) \
    { \
        DDS_DynamicData2 *impl = engineOf(self, __func__); \
        return impl != nullptr ? DDS_DynamicData2_set_##NAME##_java(impl, member_name, member_id, value) \
                               : noEngine(self); \
    } \
    DDS_ReturnCode_t DDS_DynamicData_get_##NAME##_java(DDS_DynamicData *self, TYPE *value, const char *member_name, \
                                                       DDS_DynamicDataMemberId member_id) \
    { \
        DDS_DynamicData2 *impl = engineOf(self, __func__); \
        return impl != nullptr ? DDS_DynamicData2_get_##NAME##_java(impl, value, member_name, member_id) \
                               : noEngine(self); \
    } \
    DDS_ReturnCode_t DDS_DynamicData_set_##NAME##_array_java(DDS_DynamicData *self, const char *member_name, \
                                                             DDS_DynamicDataMemberId member_id, \
                                                             DDS_UnsignedLong length, const TYPE *array) \
    { \
        DDS_DynamicData2 *impl = engineOf(self, __func__); \
        return impl != nullptr \
                       ? DDS_DynamicData2_set_##NAME##_array_java(impl, member_name, member_id, length, array) \
                       : noEngine(self); \
    } \
    DDS_ReturnCode_t DDS_DynamicData_get_##NAME##_array_java(DDS_DynamicData *self, TYPE *array, \
                                                             DDS_UnsignedLong *length, const char *member_name, \
                                                             DDS_DynamicDataMemberId member_id) \
    { \
        DDS_DynamicData2 *impl = engineOf(self, __func__); \
        return impl != nullptr \
                       ? DDS_DynamicData2_get_##NAME##_array_java(impl, array, length, member_name, member_id) \
                       : noEngine(self); \
    }
DDS_DYNAMIC_DATA_FORWARD_JAVA(long, DDS_Long)
DDS_DYNAMIC_DATA_FORWARD_JAVA(short, DDS_Short)
DDS_DYNAMIC_DATA_FORWARD_JAVA(longlong, DDS_LongLong)
#undef DDS_DYNAMIC_DATA_FORWARD_JAVA

DDS_ReturnCode_t DDS_DynamicData_get_wchar_array_java(DDS_DynamicData *self, DDS_Wchar *array, DDS_UnsignedLong *length,
                                                      const char *member_name, DDS_DynamicDataMemberId member_id)
{
    // Written by hand because `wchar` has just this one `_java` operation here, while the macro
    // above would generate four functions and need four matching engine functions.
    DDS_DynamicData2 *impl = engineOf(self, __func__);
    return impl != nullptr ? DDS_DynamicData2_get_wchar_array_java(impl, array, length, member_name, member_id)
                           : noEngine(self);
}

DDS_ReturnCode_t DDS_DynamicData_get_longdouble(DDS_DynamicData *self, DDS_LongDouble *value, const char *member_name,
                                                DDS_DynamicDataMemberId member_id)
{
    // `longdouble` gets its scalar accessors here and its array accessors near the end of the
    // handle operations. They follow the pattern of the generated primitives, including the
    // parameter order, so a change to that pattern has to be repeated in these functions.
    DDS_DynamicData2 *impl = engineOf(self, __func__);
    return impl != nullptr ? DDS_DynamicData2_get_longdouble(impl, value, member_name, member_id) : noEngine(self);
}

DDS_ReturnCode_t DDS_DynamicData_set_longdouble(DDS_DynamicData *self, const char *member_name,
                                                DDS_DynamicDataMemberId member_id, DDS_LongDouble value)
{
    DDS_DynamicData2 *impl = engineOf(self, __func__);
    return impl != nullptr ? DDS_DynamicData2_set_longdouble(impl, member_name, member_id, value) : noEngine(self);
}

DDS_ReturnCode_t DDS_DynamicData_loan_stringI(DDS_DynamicData *self, const char **value, DDS_UnsignedLong *size,
                                              const char *member_name, DDS_DynamicDataMemberId member_id)
{
    DDS_DynamicData2 *impl = engineOf(self, __func__);
    return impl != nullptr ? DDS_DynamicData2_loan_stringI(impl, value, size, member_name, member_id) : noEngine(self);
}

DDS_ReturnCode_t DDS_DynamicData_loan_wstringI(DDS_DynamicData *self, const DDS_Wchar **value, DDS_UnsignedLong *size,
                                               const char *member_name, DDS_DynamicDataMemberId member_id)
{
    DDS_DynamicData2 *impl = engineOf(self, __func__);
    return impl != nullptr ? DDS_DynamicData2_loan_wstringI(impl, value, size, member_name, member_id) : noEngine(self);
}

DDS_ReturnCode_t DDS_DynamicData_get_collection_size(DDS_DynamicData *self, DDS_UnsignedLong *size,
                                                     const char *member_name, DDS_DynamicDataMemberId member_id)
{
    DDS_DynamicData2 *impl = engineOf(self, __func__);
    return impl != nullptr ? DDS_DynamicData2_get_collection_size(impl, size, member_name, member_id) : noEngine(self);
}

DDS_ReturnCode_t DDS_DynamicData_get_discriminator_info(DDS_DynamicData *self, struct DDS_DynamicDataMemberInfo *info)
{
    DDS_DynamicData2 *impl = engineOf(self, __func__);
    return impl != nullptr ? DDS_DynamicData2_get_discriminator_info(impl, info) : noEngine(self);
}

void DDS_DynamicData_get_info(DDS_DynamicData *self, struct DDS_DynamicDataInfo *info_out)
{
    DDS_DynamicData2 *impl = engineOf(self, __func__);
    // The function returns nothing, so a refused handle shows up just in the log, and `info_out`
    // keeps whatever it held before. A caller that may pass such a handle should set the structure
    // to known values first.
    if (impl != nullptr) {
        DDS_DynamicData2_get_info(impl, info_out);
    }
}

DDS_Boolean DDS_DynamicData_member_exists_in_type(DDS_DynamicData *self, const char *member_name,
                                                  DDS_DynamicDataMemberId member_id)
{
    DDS_DynamicData2 *impl = engineOf(self, __func__);
    return impl != nullptr ? DDS_DynamicData2_member_exists_in_type(impl, member_name, member_id) : DDS_BOOLEAN_FALSE;
}

DDS_ReturnCode_t DDS_DynamicData_get_member_info_by_index(DDS_DynamicData *self, struct DDS_DynamicDataMemberInfo *info,
                                                          DDS_UnsignedLong index)
{
    DDS_DynamicData2 *impl = engineOf(self, __func__);
    return impl != nullptr ? DDS_DynamicData2_get_member_info_by_index(impl, info, index) : noEngine(self);
}

DDS_ReturnCode_t DDS_DynamicData_get_member_type(DDS_DynamicData *self, const DDS_TypeCode **type_out,
                                                 const char *member_name, DDS_DynamicDataMemberId member_id)
{
    DDS_DynamicData2 *impl = engineOf(self, __func__);
    return impl != nullptr ? DDS_DynamicData2_get_member_type(impl, type_out, member_name, member_id) : noEngine(self);
}

DDS_ReturnCode_t DDS_DynamicData_is_member_key(DDS_DynamicData *self, DDS_Boolean *is_key_out, const char *member_name,
                                               DDS_DynamicDataMemberId member_id)
{
    DDS_DynamicData2 *impl = engineOf(self, __func__);
    return impl != nullptr ? DDS_DynamicData2_is_member_key(impl, is_key_out, member_name, member_id) : noEngine(self);
}

DDS_UnsignedLong DDS_DynamicData_get_member_representation_count(DDS_DynamicData *self, const char *member_name,
                                                                 DDS_DynamicDataMemberId member_id)
{
    // Here `self->impl` is passed as it is, without `engineOf`. No engine is made, no refusal is
    // logged at this level, and a null handle looks the same to the engine operation as a handle
    // that has no engine yet. The null test is needed so that `self` is not dereferenced.
    return DDS_DynamicData2_get_member_representation_count(self != nullptr ? self->impl : nullptr, member_name,
                                                            member_id);
}

DDS_ReturnCode_t DDS_DynamicData_get_member_representation_info(DDS_DynamicData *self,
                                                                struct DDS_DynamicDataMemberInfo *info,
                                                                DDS_UnsignedLong representation_index,
                                                                const char *member_name,
                                                                DDS_DynamicDataMemberId member_id)
{
    // As for the count above, the engine pointer may be null when it is passed on, and the engine
    // operation's answer to that is returned unchanged.
    return DDS_DynamicData2_get_member_representation_info(self != nullptr ? self->impl : nullptr, info,
                                                           representation_index, member_name, member_id);
}

DDS_ReturnCode_t DDS_DynamicData_clear_nonkey_members(DDS_DynamicData *self)
{
    DDS_DynamicData2 *impl = engineOf(self, __func__);
    return impl != nullptr ? DDS_DynamicData2_clear_nonkey_members(impl) : noEngine(self);
}

const DDS_TypeCode *DDS_DynamicData_get_type(const DDS_DynamicData *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    // The type comes from the handle and not from the engine, so no engine is made. This depends
    // on `followEngine` being called whenever the engine's type changes. A null result means a
    // null handle, which was logged, or a handle without a type, which was not.
    return self->type;
}

DDS_TCKind DDS_DynamicData_get_type_kind(const DDS_DynamicData *self)
{
    const DDS_TypeCode *type = DDS_DynamicData_get_type(self);
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    // No type is reported as `DDS_TK_NULL`, for a null handle as well as for a handle that has no
    // type, so this can be called on a handle before a type is bound.
    return type != nullptr ? DDS_TypeCode_kind(type, &ex) : DDS_TK_NULL;
}

DDS_ReturnCode_t DDS_DynamicData_one_based_indexing(DDS_DynamicData *self, DDS_Boolean one_based)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The handle's property carries it to an engine made later.
    self->property.one_based_indexing = one_based ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    // An engine that already exists is told by a call of its own. Without one there is nothing
    // more to do and the call succeeds. The property was stored first, so it keeps the new setting
    // even if the engine returns an error.
    return self->impl != nullptr ? DDS_DynamicData2_one_based_indexing(self->impl, one_based) : DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DynamicData_get_string_encoding_kind(DDS_DynamicData *self, DDS_Long *kind_out)
{
    DDS_DynamicData2 *impl = engineOf(self, __func__);
    return impl != nullptr ? DDS_DynamicData2_get_string_encoding_kind(impl, kind_out) : noEngine(self);
}

const DDS_TypeCode *DDS_DynamicData_get_typecode_for_test(DDS_DynamicData *self, DDS_Boolean user_type)
{
    DDS_DynamicData2 *impl = engineOf(self, __func__);
    return impl != nullptr ? DDS_DynamicData2_get_typecode_for_test(impl, user_type) : nullptr;
}

const struct VOXXCdrInterpreterPrograms *DDS_DynamicData_get_programs_for_test(DDS_DynamicData *self)
{
    DDS_DynamicData2 *impl = engineOf(self, __func__);
    return impl != nullptr ? DDS_DynamicData2_get_programs_for_test(impl) : nullptr;
}

char *DDS_DynamicData_loan_serialized_bufferI(DDS_DynamicData *self)
{
    // Passes the bare engine pointer, which may be null, so asking for the buffer does not cause
    // an engine to be made. The same holds for the next two functions.
    return DDS_DynamicData2_loan_serialized_bufferI(self != nullptr ? self->impl : nullptr);
}

DDS_ReturnCode_t DDS_DynamicData_get_serialized_member(DDS_DynamicData *self)
{
    return DDS_DynamicData2_get_serialized_member(self != nullptr ? self->impl : nullptr);
}

DDS_Boolean DDS_DynamicData_is_native_format(DDS_DynamicData *self)
{
    return DDS_DynamicData2_is_native_format(self != nullptr ? self->impl : nullptr);
}

DDS_UnsignedLong DDS_DynamicData_get_serialized_size(DDS_DynamicData *self, DDS_UnsignedShort encapsulation_id)
{
    DDS_DynamicData2 *impl = engineOf(self, __func__);
    // The second argument is fixed to false, so users of the handle choose just the encapsulation.
    // Without an engine the size is 0, and the reason is found in the log.
    return impl != nullptr ? DDS_DynamicData2_get_serialized_size(impl, DDS_BOOLEAN_FALSE, encapsulation_id) : 0u;
}

DDS_Boolean DDS_DynamicData_is_zero_copy_supported(const DDS_DynamicData *self)
{
    // There is no return inside this block because the answer is false either way; the null handle
    // is merely logged.
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "self");
    }
    // Samples live in the handle's own memory: none is transferred by reference.
    return DDS_BOOLEAN_FALSE;
}

DDS_ReturnCode_t DDS_DynamicData_make_permanent(DDS_DynamicData *self)
{
    // The values become the handle's own: a CDR form read earlier is loaded into the engine, which
    // holds them from then on.
    DDS_DynamicData2 *impl = engineOf(self, __func__);
    if (impl == nullptr) {
        return noEngine(self);
    }
    // The buffer may be freed only after `engineOf` has succeeded. Freed earlier, a CDR form not
    // yet loaded would be lost; and when no engine can be had, the early return above leaves the
    // buffer in place.
    VOXOsapiHeap_freeBufferNotAligned(self->buffer);
    self->buffer = nullptr;
    self->length = 0;
    return DDS_RETCODE_OK;
}

DDS_UnsignedLong DDS_DynamicData_get_hashcodeI(const DDS_DynamicData *)
{
    // Equal handles must have equal hash codes, and a constant meets that for any contents, even
    // when they change later. The price is that all handles land in the same bucket of a hash
    // table.
    return 0;
}

DDS_Boolean DDS_DynamicData_is_bound(const DDS_DynamicData *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    // The engine pointer is passed even when it is null, so the question does not create an
    // engine. The handle's own `type` plays no part in the answer.
    return DDS_DynamicData2_is_bound(self->impl);
}

}  // extern "C"

/* Binding members and types, caller-owned handles, the property check, printing, and the buffer
 * and stream operations. */

namespace {

// The handle's engine, made without type when the handle has none: what a binding overwrites.
DDS_DynamicData2 *bindableEngineOf(DDS_DynamicData *value)
{
    // `value` must not be null; `complexMemberInto` checks this before the call. The empty engine
    // is made just for a handle without a type. A handle that has a type but no engine yet is left
    // to the lookup below.
    if (value->impl == nullptr && value->type == nullptr) {
        value->impl = DDS_DynamicData2_new(nullptr, &value->property);
    }
    // Returns the existing engine, the empty one just made, or the one the lookup provides for a
    // handle with a type. Null means that no engine could be had, and the caller reports it.
    return DDS_DynamicData_get_engine(value);
}

// After the handle's engine changed type (bound to a member, given a member's copy, rebound), the
// handle follows it: its type is the engine's, and a CDR form read earlier no longer counts.
void followEngine(DDS_DynamicData *self)
{
    // The engine is taken as the authority: whatever type it has now, null included, replaces the
    // handle's. With no engine the type becomes null, which `DDS_DynamicData_unbind_type` relies
    // on to clear a handle that never made one.
    self->type = self->impl != nullptr ? DDS_DynamicData2_get_type(self->impl) : nullptr;
    VOXOsapiHeap_freeBufferNotAligned(self->buffer);
    // Cleared right after the free, because this function can run many times on one handle, for
    // example when it is bound and unbound repeatedly, and each run frees the field again.
    self->buffer = nullptr;
    self->length = 0;
}

}  // namespace

extern "C" {

DDS_Boolean DDS_DynamicData_initialize(DDS_DynamicData *self, const DDS_TypeCode *type,
                                       const struct DDS_DynamicDataProperty_t *property)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    // Earlier contents of the handle are overwritten without being read or released. The memory
    // may therefore be uninitialised, but calling this on a handle in use would lose its buffer
    // and its engine.
    self->type = type;
    self->buffer = nullptr;
    self->length = 0;
    // The property is copied into the handle, so the caller's structure is not needed through this
    // pointer afterwards. The copy must be complete before the engine is made below, since the
    // engine is given the address of the handle's copy.
    self->property = property != nullptr ? *property : DDS_DYNAMIC_DATA_PROPERTY_DEFAULT;
    // The engine is made now (without type for a NULL type): a type that cannot be bound or a bad
    // property fail here, not at the first value operation.
    self->impl = DDS_DynamicData2_new(type, &self->property);
    // On failure the type is taken back, so the handle ends with no type, no buffer and no engine
    // and does not claim a type it cannot serve. A null `type` is not a failure by itself: it
    // leads to an engine without a type.
    if (self->impl == nullptr) {
        self->type = nullptr;
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_INITIALIZE_FAILURE_s, "DDS_DynamicData2");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_DynamicData_initialize_ex(DDS_DynamicData *self, const DDS_TypeCode *type,
                                          const struct DDS_DynamicDataProperty_t *property)
{
    return DDS_DynamicData_initialize(self, type, property);
}

DDS_Boolean DDS_DynamicData_verify_propertiesI(const struct DDS_DynamicDataProperty_t *property, const char *function)
{
    // The log entries are made in the name of the function that asked for the check, or in this
    // function's own name if none was given. The tests run in order and stop at the first failure,
    // so just one problem is reported per call. A null property is logged as an error, bad values
    // as warnings.
    const char *caller = function != nullptr ? function : __func__;
    if (property == nullptr) {
        DDSLog_exceptionFor(caller, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "property");
        return DDS_BOOLEAN_FALSE;
    }
    const int32_t initial = property->buffer_initial_size;
    const int32_t maximum = property->buffer_max_size;
    const int32_t increment = property->buffer_max_size_increment;
    constexpr int32_t kLimit = 0x40000000;
    // Zero is allowed as the initial size, and so is the limit itself, 0x40000000 or 1073741824.
    // Passing this test guarantees that `initial` is not negative, which the comparisons below
    // build on.
    if (initial < 0 || initial > kLimit) {
        DDSLog_warnFor(caller, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA_INVALID_PROPERTY_s, "initial_count");
        return DDS_BOOLEAN_FALSE;
    }
    // The unlimited value is let through before the range test, so it does not have to lie between
    // 1 and the limit. A maximum of 0 is refused, although an initial size of 0 is accepted.
    if (maximum != DDS_LENGTH_UNLIMITED && (maximum < 1 || maximum > kLimit)) {
        DDSLog_warnFor(caller, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA_INVALID_PROPERTY_s, "max_count");
        return DDS_BOOLEAN_FALSE;
    }
    // Both values can be in range and still contradict each other: initial 4096 with maximum 1024
    // passes the two tests above and fails here. An unlimited maximum cannot conflict with any
    // initial size.
    if (maximum != DDS_LENGTH_UNLIMITED && maximum < initial) {
        DDSLog_warnFor(caller, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA_INCONSISTENT_PROPERTIES_ss,
                       "max_count", "initial_count");
        return DDS_BOOLEAN_FALSE;
    }
    const bool fixed = initial == maximum;
    // A buffer whose initial and maximum sizes are equal cannot grow, so its increment must be 0:
    // 1024, 1024 and 1024 is refused. Otherwise the increment may be 0 to 0x10000000. The cast to
    // unsigned covers both ends in one comparison, since -1 becomes 0xFFFFFFFF and is too large.
    // Initial 1024, maximum 65536 and increment 1024 passes.
    if (fixed ? increment != 0 : static_cast<uint32_t>(increment) > 0x10000000u) {
        DDSLog_warnFor(caller, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA_INVALID_PROPERTY_s,
                       "incremental_count");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

namespace {

/* Binds or fills `value` from a member of `self` through the engine's operation `step`, then lets
 * `value`'s handle follow its engine: the shared checks of bind_complex_member and
 * get_complex_member. */
extern "C++" template <typename Step>
DDS_ReturnCode_t complexMemberInto(DDS_DynamicData *self, DDS_DynamicData *value, const char *member_name,
                                   DDS_DynamicDataMemberId member_id, const char *caller, Step step)
{
    // Both handles are checked before either engine is touched, and `self` is named first when
    // both are null. The template above needs its explicit C++ linkage because the enclosing block
    // is `extern "C"`, where templates are not allowed.
    if (self == nullptr || value == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "value_out");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // `caller` is the public function's name, since `__func__` in this template would name the
    // helper. The source engine is fetched first, so if `self` has none, no empty engine has been
    // created in `value`.
    DDS_DynamicData2 *impl = engineOf(self, caller);
    if (impl == nullptr) {
        return noEngine(self);
    }
    // `value` may be a handle without a type, which `engineOf` would refuse, so the more tolerant
    // lookup is used. An empty engine made here stays in `value` even if the step below fails.
    DDS_DynamicData2 *target = bindableEngineOf(value);
    if (target == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_CREATE_FAILURE_s, "value_out engine");
        return DDS_RETCODE_ERROR;
    }
    const DDS_ReturnCode_t rc = step(impl, target, member_name, member_id);
    // The handle is brought up to date only on success. After a failed step, `value` keeps the
    // type and the CDR form it had.
    if (rc == DDS_RETCODE_OK) {
        followEngine(value);
    }
    return rc;
}

}  // namespace

DDS_ReturnCode_t DDS_DynamicData_bind_complex_member(DDS_DynamicData *self, DDS_DynamicData *value,
                                                     const char *member_name, DDS_DynamicDataMemberId member_id)
{
    // The engine's bind operation is handed over as the step, with `value` as the handle to be
    // bound. `__func__` is evaluated here, so the log names this function.
    return complexMemberInto(self, value, member_name, member_id, __func__, DDS_DynamicData2_bind_complex_member);
}

DDS_ReturnCode_t DDS_DynamicData_unbind_complex_member(DDS_DynamicData *self, DDS_DynamicData *value)
{
    if (self == nullptr || value == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "value");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Both engine pointers are used as they are, because unbinding is meant for handles that
    // already have engines and should not create any. Either may be null and is then passed on as
    // null.
    const DDS_ReturnCode_t rc = DDS_DynamicData2_unbind_complex_member(self->impl, value->impl);
    if (rc == DDS_RETCODE_OK) {
        // `value` takes whatever type its engine has after unbinding and drops its CDR form. The
        // record of `self` is not changed.
        followEngine(value);
    }
    return rc;
}

DDS_ReturnCode_t DDS_DynamicData_get_complex_member(DDS_DynamicData *self, DDS_DynamicData *value,
                                                    const char *member_name, DDS_DynamicDataMemberId member_id)
{
    // Takes the same path as binding, with the same checks and the same update of `value`; the two
    // differ just in the engine operation used as the step.
    return complexMemberInto(self, value, member_name, member_id, __func__, DDS_DynamicData2_get_complex_member);
}

DDS_ReturnCode_t DDS_DynamicData_set_complex_member(DDS_DynamicData *self, const char *member_name,
                                                    DDS_DynamicDataMemberId member_id, DDS_DynamicData *value)
{
    // The checks go by handle here: `self` and its engine first, then `value`. With both null, the
    // log and the return code are about `self`.
    DDS_DynamicData2 *impl = engineOf(self, __func__);
    if (impl == nullptr) {
        return noEngine(self);
    }
    if (value == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "value");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // `value` is the source here and must have an engine of its own; an empty one is not made for
    // it. Since `value` is non-null at this point, a refusal gives PRECONDITION_NOT_MET, logged
    // under this function's name.
    DDS_DynamicData2 *source = engineOf(value, __func__);
    return source != nullptr ? DDS_DynamicData2_set_complex_member(impl, member_name, member_id, source)
                             : noEngine(value);
}

DDS_ReturnCode_t DDS_DynamicData_bind_type(DDS_DynamicData *self, const DDS_TypeCode *type)
{
    if (self == nullptr || type == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "type");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The engine is made without a type even if the handle already has one. Going through
    // `engineOf` would refuse a handle without a type, which is the very case this function has to
    // serve.
    if (self->impl == nullptr) {
        self->impl = DDS_DynamicData2_new(nullptr, &self->property);
        if (self->impl == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_CREATE_FAILURE_s, "DDS_DynamicData2");
            return DDS_RETCODE_ERROR;
        }
    }
    const DDS_ReturnCode_t rc = DDS_DynamicData2_bind_type(self->impl, type);
    if (rc == DDS_RETCODE_OK) {
        // The order of these two statements matters: `followEngine` sets `type` from the engine,
        // and the next line then puts the caller's pointer in its place. It also drops a CDR form
        // that belonged to the previous type.
        followEngine(self);
        self->type = type;  // the caller's type code, as the engine keeps it
    } else if (self->impl == nullptr || DDS_DynamicData2_get_type(self->impl) == nullptr) {
        // Reached when binding failed and the engine ended up without a type. The handle then
        // gives up its type and CDR form as well, so the two do not disagree. If the engine still
        // has a type after the failure, the handle is left as it was.
        followEngine(self);
    }
    return rc;
}

DDS_ReturnCode_t DDS_DynamicData_unbind_type(DDS_DynamicData *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // A handle can have a type or a CDR form before it has an engine. Both are cleared here, and
    // the call succeeds without an engine being made just to be unbound. Calling it on a handle
    // that is already unbound is therefore harmless.
    if (self->impl == nullptr) {
        followEngine(self);
        return DDS_RETCODE_OK;
    }
    const DDS_ReturnCode_t rc = DDS_DynamicData2_unbind_type(self->impl);
    // If the engine refuses to unbind, it may still hold its type, so the handle keeps its own
    // record too.
    if (rc == DDS_RETCODE_OK) {
        followEngine(self);
    }
    return rc;
}

DDS_Boolean DDS_DynamicData_is_valid(DDS_DynamicData *self)
{
    // Neither a null handle nor a missing engine is logged here; both arrive at the engine
    // operation as a null pointer, and its answer is returned.
    return DDS_DynamicData2_is_valid(self != nullptr ? self->impl : nullptr);
}

DDS_ReturnCode_t DDS_DynamicData_compact(DDS_DynamicData *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // A handle without an engine has nothing to compact, so this succeeds and no engine is made
    // for the purpose.
    return self->impl != nullptr ? DDS_DynamicData2_compact(self->impl) : DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DynamicData_print(DDS_DynamicData *self, FILE *fp, DDS_Long indent)
{
    if (self == nullptr || fp == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "fp");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // An indent of 0 is accepted. A negative one gives PRECONDITION_NOT_MET, unlike the null
    // arguments above, which give BAD_PARAMETER.
    if (indent < 0) {
        DDSLog_plainFor(__func__, VOX_LOG_BIT_EXCEPTION, DDS_SUBMODULE_MASK_DYNAMICDATA,
                        "%s: indent cannot be negative (%d)\n", __func__, static_cast<int>(indent));
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // The whole handle is passed and no engine is requested here, so a handle without a type is
    // not refused at this level but by whatever the formatter answers.
    return DDS_DynamicDataFormatter_print(self, fp, indent);
}

DDS_ReturnCode_t DDS_DynamicData_set_buffer(DDS_DynamicData *self, void *storage, DDS_UnsignedLong size)
{
    // `storage` goes to the engine. It has nothing to do with `self->buffer`, which holds the
    // handle's CDR form and is not touched by this call.
    DDS_DynamicData2 *impl = engineOf(self, __func__);
    return impl != nullptr ? DDS_DynamicData2_set_buffer(impl, storage, size) : noEngine(self);
}

DDS_ReturnCode_t DDS_DynamicData_get_estimated_max_buffer_size(DDS_DynamicData *self, DDS_UnsignedLong *size)
{
    DDS_DynamicData2 *impl = engineOf(self, __func__);
    return impl != nullptr ? DDS_DynamicData2_get_estimated_max_buffer_size(impl, size) : noEngine(self);
}

DDS_ReturnCode_t DDS_DynamicData_ensure_buffer_size(DDS_DynamicData *self, DDS_UnsignedLong size)
{
    DDS_DynamicData2 *impl = engineOf(self, __func__);
    return impl != nullptr ? DDS_DynamicData2_ensure_buffer_size(impl, size) : noEngine(self);
}

DDS_UnsignedLong DDS_DynamicData_get_buffer_size(DDS_DynamicData *self)
{
    DDS_DynamicData2 *impl = engineOf(self, __func__);
    // The size is that of the engine's buffer and not `self->length`, which belongs to the
    // handle's CDR form. Without an engine it is 0.
    return impl != nullptr ? DDS_DynamicData2_get_buffer_size(impl) : 0u;
}

DDS_ReturnCode_t DDS_DynamicData_to_stream(DDS_DynamicData *self, void *stream)
{
    // The four stream operations share one pattern: the engine pointer is passed on even when
    // null, and no engine is made here. A handle that has a type but no engine yet therefore
    // reaches the engine operation as null, unlike in the operations that use `engineOf`.
    return DDS_DynamicData2_to_stream(self != nullptr ? self->impl : nullptr, stream);
}

DDS_ReturnCode_t DDS_DynamicData_from_stream(DDS_DynamicData *self, void *stream)
{
    return DDS_DynamicData2_from_stream(self != nullptr ? self->impl : nullptr, stream);
}

DDS_ReturnCode_t DDS_DynamicData_to_key_stream(DDS_DynamicData *self, void *stream)
{
    return DDS_DynamicData2_to_key_stream(self != nullptr ? self->impl : nullptr, stream);
}

DDS_ReturnCode_t DDS_DynamicData_from_key_streamI(DDS_DynamicData *self, void *stream)
{
    return DDS_DynamicData2_from_key_streamI(self != nullptr ? self->impl : nullptr, stream);
}

DDS_ReturnCode_t DDS_DynamicData_get_longdouble_array(DDS_DynamicData *self, DDS_LongDouble *array,
                                                      DDS_UnsignedLong *length, const char *member_name,
                                                      DDS_DynamicDataMemberId member_id)
{
    // Completes the hand-written `longdouble` accessors. `length` is a pointer in the getter but a
    // plain value in the setter, as in the generated array functions.
    DDS_DynamicData2 *impl = engineOf(self, __func__);
    return impl != nullptr ? DDS_DynamicData2_get_longdouble_array(impl, array, length, member_name, member_id)
                           : noEngine(self);
}

DDS_ReturnCode_t DDS_DynamicData_set_longdouble_array(DDS_DynamicData *self, const char *member_name,
                                                      DDS_DynamicDataMemberId member_id, DDS_UnsignedLong length,
                                                      const DDS_LongDouble *array)
{
    DDS_DynamicData2 *impl = engineOf(self, __func__);
    return impl != nullptr ? DDS_DynamicData2_set_longdouble_array(impl, member_name, member_id, length, array)
                           : noEngine(self);
}

}  // extern "C"

/* Printing an engine object: through a handle record over it that owns nothing (no CDR form, the
 * engine's own type), so that the engine's values are what is printed. */

extern "C" {

DDS_ReturnCode_t DDS_DynamicData2_printI(const DDS_DynamicData2 *self, struct VOXXMLSaveContext *dst,
                                         const struct DDS_PrintFormat *format)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_DynamicData handle;
    // The zero fill is what leaves the record without a buffer and with length 0; an uninitialised
    // `buffer` would look like a CDR form. The record lives on the stack, so it must not be used
    // after this call returns.
    std::memset(&handle, 0, sizeof handle);
    handle.type = DDS_DynamicData2_get_type(self);
    // The cast is needed because the handle stores a non-const engine pointer while this function
    // takes a const one. Nothing is freed afterwards, since the engine still belongs to the
    // caller.
    handle.impl = const_cast<DDS_DynamicData2 *>(self);
    handle.property = DDS_DYNAMIC_DATA_PROPERTY_DEFAULT;
    return DDS_DynamicData_printI(&handle, dst, format);
}

DDS_ReturnCode_t DDS_DynamicData2_print(const DDS_DynamicData2 *self, FILE *fp, DDS_Long indent)
{
    // Makes the same checks, with the same return codes, as `DDS_DynamicData_print`, so printing
    // an engine and printing a handle refuse bad arguments alike. They come before the record is
    // built, because reading the type needs a non-null engine.
    if (self == nullptr || fp == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "fp");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (indent < 0) {
        DDSLog_plainFor(__func__, VOX_LOG_BIT_EXCEPTION, DDS_SUBMODULE_MASK_DYNAMICDATA,
                        "%s: indent cannot be negative (%d)\n", __func__, static_cast<int>(indent));
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    DDS_DynamicData handle;
    std::memset(&handle, 0, sizeof handle);
    // The type has to be filled in explicitly: `DDS_DynamicData_get_type` reads the handle's field
    // and does not ask the engine, so a record left at zero would count as having no type.
    handle.type = DDS_DynamicData2_get_type(self);
    handle.impl = const_cast<DDS_DynamicData2 *>(self);
    handle.property = DDS_DYNAMIC_DATA_PROPERTY_DEFAULT;
    return DDS_DynamicDataFormatter_print(&handle, fp, indent);
}

}  // extern "C"
