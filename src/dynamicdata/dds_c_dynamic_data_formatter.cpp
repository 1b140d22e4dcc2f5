/* The formatter: a dynamic data sample rendered as text, XML or JSON into a save context, a file or
 * a caller's string, and filled from JSON text. The rendering itself is the handle's printer
 * (DDS_DynamicData_printI); this file chooses the destination and the format and keeps the size
 * protocol of the string forms. Formats and save contexts live on the stack for one call. */
#include "redevadi/dynamicdata/dds_c_dynamic_data.h"

#include <cstring>

#include "common/dds_log.h"
#include "dynamicdata/dds_c_dynamic_data_impl.h"
#include "xml/xml_save_context.h"

namespace {

// A format of the kind with the caller's indentation, finalized when it leaves scope.
class KindFormat {
public:
    // The format is zeroed before DDS_PrintFormat_initialize because the destructor finalizes it
    // even when initialization failed, and it must then find zeros and not stack garbage. A
    // constructor cannot return a code, so the outcome is logged here and kept in rc_ for
    // status().
    KindFormat(DDS_PrintFormatKind kind, DDS_Long indent) : kind_(kind)
    {
        std::memset(&format_, 0, sizeof format_);
        rc_ = DDS_PrintFormat_initialize(&format_, kind);
        if (rc_ != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_INITIALIZE_FAILURE_s, "printFormat");
        }
        // Set after the initialization, so that nothing initialize writes to the field can replace
        // the caller's value.
        format_.initialIndent = indent;
    }
    ~KindFormat() { (void) DDS_PrintFormat_finalize(&format_, kind_); }
    // A copy would hold the same format contents and finalize them a second time, so copying is
    // ruled out.
    KindFormat(const KindFormat &) = delete;
    KindFormat &operator=(const KindFormat &) = delete;

    // Callers check this before they use get(): after a failure the format is not fit for
    // printing.
    DDS_ReturnCode_t status() const { return rc_; }
    DDS_PrintFormat &get() { return format_; }

private:
    DDS_PrintFormatKind kind_;
    DDS_PrintFormat format_;
    DDS_ReturnCode_t rc_;
};

}  // namespace

extern "C" {

// Stands in when from_json_w_params is given NULL properties. Both parts hold the same values;
// only bounded_data_property is read in this module, as the property of the work copy that the
// JSON is first written to.
const struct DDS_DynamicDataJsonParserProperties_t DDS_DYNAMIC_DATA_JSON_PARSER_PROPERTIES_DEFAULT = {
        {0, -1, 1024, 1, 1, DDS_BOOLEAN_FALSE}, {0, -1, 1024, 1, 1, DDS_BOOLEAN_FALSE}};

DDS_ReturnCode_t DDS_DynamicDataFormatter_print_w_params(const DDS_DynamicData *self, struct VOXXMLSaveContext *dst,
                                                         const struct DDS_PrintFormat *print_format)
{
    // The arguments are tested in the order self, dst, print_format, and the first bad one is
    // named in the log. The validity test runs only on a format that is not NULL.
    const char *bad = self == nullptr ? "self" : (dst == nullptr ? "dst" : nullptr);
    if (bad == nullptr && (print_format == nullptr || !DDS_PrintFormat_is_valid(print_format))) {
        bad = "print_format";
    }
    if (bad != nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, bad);
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_DynamicData_printI(self, dst, print_format);
}

DDS_ReturnCode_t DDS_DynamicDataFormatter_print_w_format(const DDS_DynamicData *self, FILE *fp, DDS_Long indent,
                                                         DDS_PrintFormatKind format_kind)
{
    // The format is set up before fp is looked at, so a kind that cannot be initialized is
    // reported ahead of a NULL file. A NULL self is left to print_w_params.
    KindFormat format(format_kind, indent);
    if (format.status() != DDS_RETCODE_OK) {
        return format.status();
    }
    if (fp == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "fp");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    VOXXMLSaveContext dst = VOX_XML_SAVE_CONTEXT_INITIALIZER;
    dst.fout = fp;
    DDS_ReturnCode_t rc = DDS_DynamicDataFormatter_print_w_params(self, &dst, &format.get());
    // The printer can return OK while the save context has recorded an error of its own, so both
    // are checked before success is reported.
    if (rc == DDS_RETCODE_OK && dst.error != 0) {
        rc = DDS_RETCODE_ERROR;
    }
    return rc;
}

DDS_ReturnCode_t DDS_DynamicDataFormatter_print(const DDS_DynamicData *self, FILE *fp, DDS_Long indent)
{
    return DDS_DynamicDataFormatter_print_w_format(self, fp, indent, DDS_PRINT_FORMAT_KIND_DEFAULT);
}

DDS_ReturnCode_t DDS_DynamicDataFormatter_print_xml(const DDS_DynamicData *self, FILE *fp, DDS_Long indent)
{
    return DDS_DynamicDataFormatter_print_w_format(self, fp, indent, DDS_PRINT_FORMAT_KIND_XML);
}

DDS_ReturnCode_t DDS_DynamicDataFormatter_print_json(const DDS_DynamicData *self, FILE *fp, DDS_Long indent)
{
    return DDS_DynamicDataFormatter_print_w_format(self, fp, indent, DDS_PRINT_FORMAT_KIND_JSON);
}

// Size protocol: a NULL text with *text_size 0 asks for the size, and a buffer gets the text. For
// 11 characters of output, needed is 12: the query returns OK with *text_size 12, a buffer of 12
// or more returns OK with *text_size unchanged, and a buffer of 5 returns OUT_OF_RESOURCES with
// *text_size 12.
DDS_ReturnCode_t DDS_DynamicDataFormatter_to_string_w_format(const DDS_DynamicData *self, char *text,
                                                             DDS_UnsignedLong *text_size, struct DDS_PrintFormat format)
{
    // A NULL self passes this test on purpose of order: print_w_params then reports it as "self".
    // Past that call self is known to be set, and so is text_size, which is why it is dereferenced
    // below without another test.
    if (self != nullptr && text_size == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "size");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // A save context on the caller's string (none when there is no room at all: it then counts).
    VOXXMLSaveContext dst = VOX_XML_SAVE_CONTEXT_INITIALIZER;
    if (text != nullptr && text_size != nullptr && *text_size > 0) {
        dst.sout = text;
        dst.ssize = *text_size;
        // The buffer holds an empty string from the start, so a caller who reads it after an early
        // failure finds a terminated text.
        text[0] = '\0';
    }
    DDS_ReturnCode_t rc = DDS_DynamicDataFormatter_print_w_params(self, &dst, &format);
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    if (dst.error != 0) {
        // The overflow mark is handled before the length is used: it is no real length, and adding
        // 1 to the largest unsigned value would wrap to 0 and make any buffer look big enough.
        if (dst.outputStringLength == VOX_XML_SAVE_CONTEXT_LENGTH_OVERFLOW) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_FAILURE_s,
                             "The output string length is greater than UINT_MAX");
            *text_size = VOX_XML_SAVE_CONTEXT_LENGTH_OVERFLOW;
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        return DDS_RETCODE_ERROR;
    }
    // One more than the characters printed, for the terminating zero.
    const DDS_UnsignedLong needed = dst.outputStringLength + 1u;
    if (*text_size >= needed) {
        return DDS_RETCODE_OK;
    }
    *text_size = needed;
    // Without a buffer this was a size query and has succeeded; with one, the text did not fit and
    // the caller can retry with the size just stored.
    return text == nullptr ? DDS_RETCODE_OK : DDS_RETCODE_OUT_OF_RESOURCES;
}

DDS_ReturnCode_t DDS_DynamicDataFormatter_to_string_w_format_kind(const DDS_DynamicData *self, char *str,
                                                                  DDS_UnsignedLong *size, DDS_Long indent,
                                                                  DDS_PrintFormatKind format_kind)
{
    KindFormat format(format_kind, indent);
    if (format.status() != DDS_RETCODE_OK) {
        return format.status();
    }
    // The format is passed by value, a shallow copy that the callee does not finalize. The
    // KindFormat here stays the owner and finalizes it after the call.
    return DDS_DynamicDataFormatter_to_string_w_format(self, str, size, format.get());
}

DDS_ReturnCode_t DDS_DynamicDataFormatter_to_string(const DDS_DynamicData *self, char *str, DDS_UnsignedLong *size,
                                                    DDS_Long indent)
{
    return DDS_DynamicDataFormatter_to_string_w_format_kind(self, str, size, indent, DDS_PRINT_FORMAT_KIND_DEFAULT);
}

DDS_ReturnCode_t DDS_DynamicDataFormatter_to_xml(const DDS_DynamicData *self, char *str, DDS_UnsignedLong *size,
                                                 DDS_Long indent)
{
    return DDS_DynamicDataFormatter_to_string_w_format_kind(self, str, size, indent, DDS_PRINT_FORMAT_KIND_XML);
}

DDS_ReturnCode_t DDS_DynamicDataFormatter_to_json(const DDS_DynamicData *self, char *str, DDS_UnsignedLong *size,
                                                  DDS_Long indent)
{
    return DDS_DynamicDataFormatter_to_string_w_format_kind(self, str, size, indent, DDS_PRINT_FORMAT_KIND_JSON);
}

// The engine's sample printed through a handle that only views it.
DDS_ReturnCode_t DDS_DynamicDataFormatter_to_string_w_format_engine(const DDS_DynamicData2 *sample, char *text,
                                                                    DDS_UnsignedLong *text_size,
                                                                    struct DDS_PrintFormat format)
{
    if (sample == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "sample");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The handle borrows the sample and its type. It lives on the stack and is not finalized, so
    // the sample stays the caller's. The const_cast only satisfies the field's type: the handle is
    // passed on as const.
    DDS_DynamicData view {DDS_DynamicData2_get_type(sample), nullptr, 0, const_cast<DDS_DynamicData2 *>(sample),
                          DDS_DYNAMIC_DATA_PROPERTY_DEFAULT};
    return DDS_DynamicDataFormatter_to_string_w_format(&view, text, text_size, format);
}

DDS_ReturnCode_t DDS_DynamicDataFormatter_from_json_w_params(DDS_DynamicData *self, const char *str,
                                                             DDS_UnsignedLong length,
                                                             const struct DDS_DynamicDataJsonParserProperties_t *properties)
{
    if (self == nullptr || str == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "str");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // An empty text is refused as a precondition and not as a parse error, before the engine is
    // asked for.
    if (length == 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_PRECONDITION_NOT_MET);
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    DDS_DynamicData2 *engine = DDS_DynamicData_get_engine(self);
    if (engine == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_NO_ASSOCIATED_TYPE);
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    const struct DDS_DynamicDataJsonParserProperties_t *used =
            properties != nullptr ? properties : &DDS_DYNAMIC_DATA_JSON_PARSER_PROPERTIES_DEFAULT;
    DDS_Boolean parsed = DDS_BOOLEAN_FALSE;
    // parsed separates two kinds of failure. Text that is not JSON has already been logged by the
    // call, while a failure after a successful parse gets the extra "parse json node" entry here.
    // The return code is passed on unchanged in both cases.
    DDS_ReturnCode_t rc = DDS_DynamicData_fill_from_jsonI(engine, str, length, &used->bounded_data_property, &parsed);
    if (rc != DDS_RETCODE_OK && parsed) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_FAILURE_s, "parse json node");
    }
    return rc;
}

}  // extern "C"
