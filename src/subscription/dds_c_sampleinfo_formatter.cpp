/* Renderings of a sample information through a print format. */
#include "redevadi/subscription/dds_c_sampleinfo_formatter.h"

#include <cinttypes>

#include "common/dds_log.h"
#include "xml/xml_save_context.h"

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_INFRASTRUCTURE;

// Names a single state bit: 1, 2 and 4 select the first, second and third name. A combination such
// as 3, or 0, has no name and gives nullptr, which render treats as a bad parameter.
const char *stateName(DDS_UnsignedLong value, const char *const names[3])
{
    switch (value) {
    case 1:
        return names[0];
    case 2:
        return names[1];
    case 4:
        return names[2];
    default:
        return nullptr;
    }
}

// Writes the fields in a fixed order through the callbacks of the print format, so one routine
// serves XML, JSON and a caller's own format. Separators go between fields, never after the last
// one. An invalid state ends the rendering midway, with the earlier fields already written to the
// context.
DDS_ReturnCode_t render(const DDS_SampleInfo &info, VOXXMLSaveContext *c, const DDS_PrintFormat &f)
{
    const DDS_Long n = f.initialIndent;
    if (f.encloseTopLevel) {
        f.printTopLevelBeginning(&f, c, "read_sample_info", f.topLevelIndent);
    }
    f.printComplexTypeBeginning(&f, c, "source_timestamp", n);
    f.printPrimitiveTypeBeginning(&f, c, "sec", n + 1);
    VOXXMLSaveContext_freeform(c, "%lld", static_cast<long long>(info.source_timestamp.sec));
    f.printPrimitiveTypeEnding(&f, c, "sec", n + 1);
    VOXXMLSaveContext_freeform(c, "%s", f.itemSeparator);
    f.printPrimitiveTypeBeginning(&f, c, "nanosec", n + 1);
    VOXXMLSaveContext_freeform(c, "%d", static_cast<int>(info.source_timestamp.nanosec));
    f.printPrimitiveTypeEnding(&f, c, "nanosec", n + 1);
    f.printComplexTypeEnding(&f, c, "source_timestamp", n);
    VOXXMLSaveContext_freeform(c, "%s", f.itemSeparator);

    f.printPrimitiveTypeBeginning(&f, c, "valid_data", n);
    // Only the exact value 1 counts as true; other non-zero values print as false.
    VOXXMLSaveContext_freeform(c, "%s", info.valid_data == 1 ? "true" : "false");
    f.printPrimitiveTypeEnding(&f, c, "valid_data", n);
    VOXXMLSaveContext_freeform(c, "%s", f.itemSeparator);

    f.printPrimitiveTypeBeginning(&f, c, "instance_handle", n);
    VOXXMLSaveContext_freeform(c, "%s", f.stringBeginning);
    for (DDS_Octet octet : info.instance_handle.value) {
        // Two digits for each octet keep the leading zero, so 0x0A prints as 0A and the text has a
        // fixed width.
        VOXXMLSaveContext_freeform(c, "%02X", static_cast<unsigned>(octet));
    }
    VOXXMLSaveContext_freeform(c, "%s", f.stringEnding);
    f.printPrimitiveTypeEnding(&f, c, "instance_handle", n);
    VOXXMLSaveContext_freeform(c, "%s", f.itemSeparator);

    static const char *const kInstance[3] = {"ALIVE", "NOT_ALIVE_DISPOSED", "NOT_ALIVE_NO_WRITERS"};
    // Sample and view states have only two values. The nullptr in third place makes a value of 4
    // fail in stateName's caller instead of reading past the table.
    static const char *const kSample[3] = {"READ", "NOT_READ", nullptr};
    static const char *const kView[3] = {"NEW", "NOT_NEW", nullptr};
    struct State {
        const char *field;
        const char *argument;
        DDS_UnsignedLong value;
        const char *const *names;
    };
    const State states[] = {
            {"instance_state", "self->instance_state", info.instance_state, kInstance},
            {"sample_state", "self->sample_state", info.sample_state, kSample},
            {"view_state", "self->view_state", info.view_state, kView},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        const char *name = stateName(states[i].value, states[i].names);
        if (name == nullptr) {
            DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, states[i].argument);
            return DDS_RETCODE_BAD_PARAMETER;
        }
        f.printPrimitiveTypeBeginning(&f, c, states[i].field, n);
        VOXXMLSaveContext_freeform(c, "%s%s%s", f.enumBeginning, name, f.enumEnding);
        f.printPrimitiveTypeEnding(&f, c, states[i].field, n);
        if (i + 1 < 3) {
            VOXXMLSaveContext_freeform(c, "%s", f.itemSeparator);
        }
    }
    if (f.encloseTopLevel) {
        f.printTopLevelEnding(&f, c, "read_sample_info", f.topLevelIndent);
    }
    return DDS_RETCODE_OK;
}

// On input size holds the capacity of buffer. It is rewritten only when the text does not fit, and
// then holds the capacity needed. On success it keeps the caller's value.
DDS_ReturnCode_t toString(const DDS_SampleInfo *self, char *buffer, DDS_UnsignedLong *size, DDS_PrintFormatKind kind)
{
    if (self == nullptr || size == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "size");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_PrintFormat format;
    const DDS_ReturnCode_t init = DDS_PrintFormat_initialize(&format, kind);
    if (init != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_INITIALIZE_FAILURE_s, "printFormat");
        return init;
    }
    format.initialIndent = 0;
    /* One pass counts the text, a second writes it when it fits. */
    VOXXMLSaveContext counter = VOX_XML_SAVE_CONTEXT_INITIALIZER;
    // The counter has no buffer, so this pass only adds up the length. It also finds invalid
    // states before the caller's buffer or size is touched.
    DDS_ReturnCode_t result = render(*self, &counter, format);
    if (result == DDS_RETCODE_OK) {
        // One more than the text for the closing NUL: 300 characters need 301 bytes, so a size of
        // 300 is answered with 301 and DDS_RETCODE_OUT_OF_RESOURCES. A NULL buffer takes the same
        // path and serves to ask for the size.
        const DDS_UnsignedLong needed = counter.outputStringLength + 1u;
        if (buffer == nullptr || *size < needed) {
            *size = needed;
            result = DDS_RETCODE_OUT_OF_RESOURCES;
        } else {
            VOXXMLSaveContext writer = VOX_XML_SAVE_CONTEXT_INITIALIZER;
            if (!VOXXMLSaveContext_initialize(&writer, buffer, *size)) {
                result = DDS_RETCODE_ERROR;
            } else {
                result = render(*self, &writer, format);
                // The writer notes its failures in its own error field, which render does not look
                // at, so it is checked here and overrides a successful result.
                if (writer.error != 0) {
                    result = DDS_RETCODE_ERROR;
                }
            }
            VOXXMLSaveContext_finalize(&writer);
        }
    }
    // Reached on each path after the format was initialized, and given the same kind as the
    // initialization.
    DDS_PrintFormat_finalize(&format, kind);
    return result;
}

}  // namespace

extern "C" {

DDS_ReturnCode_t DDS_SampleInfoFormatter_print_w_params(const DDS_SampleInfo *self, VOXXMLSaveContext *dst,
                                                        const DDS_PrintFormat *print_format)
{
    if (self == nullptr || dst == nullptr || print_format == nullptr || !DDS_PrintFormat_is_valid(print_format)) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : dst == nullptr ? "dst" : "print_format");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The text goes straight into the caller's context using the indents of the given format, with
    // no counting pass. Write errors stay in that context for the caller to check.
    return render(*self, dst, *print_format);
}

DDS_ReturnCode_t DDS_SampleInfoFormatter_to_xml(const DDS_SampleInfo *self, char *buffer, DDS_UnsignedLong *size)
{
    return toString(self, buffer, size, DDS_PRINT_FORMAT_KIND_XML);
}

DDS_ReturnCode_t DDS_SampleInfoFormatter_to_json(const DDS_SampleInfo *self, char *buffer, DDS_UnsignedLong *size)
{
    return toString(self, buffer, size, DDS_PRINT_FORMAT_KIND_JSON);
}

}  // extern "C"
