/* XML text of TypeCode annotation parameter values. */
#include "redevadi/typecode/dds_c_typecode_xml.h"

#include <cstring>

#include "common/dds_c_xml_escape.h"
#include "xml/xml_save_context.h"

namespace {

bool canWrite(const struct VOXXMLSaveContext *context)
{
    return context != nullptr && context->error == 0;
}

/* Writes the format's text before its "%s", the text `write` gives, then the rest of the format. */
template <typename Write>
void aroundText(struct VOXXMLSaveContext *context, const char *format, Write write)
{
    const char *at = std::strstr(format, "%s");
    if (at == nullptr) {
        return;
    }
    VOXXMLSaveContext_freeform(context, "%.*s", static_cast<int>(at - format), format);
    write();
    VOXXMLSaveContext_freeform(context, "%s", at + 2);
}

}  // namespace

DDSCDllExport const char *DDS_XMLHelper_getTcKindFormat(DDS_TCKind kind)
{
    switch (kind) {
    case DDS_TK_SHORT:
    case DDS_TK_LONG:
    case DDS_TK_BOOLEAN:
    case DDS_TK_OCTET:
    case DDS_TK_ENUM:
        return "%d";
    case DDS_TK_USHORT:
    case DDS_TK_ULONG:
    case DDS_TK_WCHAR:
        return "%u";
    case DDS_TK_FLOAT:
        return "%f";
    case DDS_TK_DOUBLE:
        return "%lf";
    case DDS_TK_CHAR:
        return "%c";
    case DDS_TK_STRING:
    case DDS_TK_WSTRING:
        return "%s";
    case DDS_TK_LONGLONG:
        return "%lld";
    case DDS_TK_ULONGLONG:
        return "%llu";
    default:
        return nullptr;
    }
}

// The format comes from DDS_XMLHelper_getTcKindFormat (with text around it); each kind reads its
// value at its own width, so the argument always matches the conversion.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
DDSCDllExport void DDS_XMLHelper_saveAnnotationParameterValue(struct VOXXMLSaveContext *context, const char *format,
                                                              const DDS_AnnotationParameterValue *value)
{
    if (!canWrite(context) || format == nullptr || value == nullptr ||
        DDS_XMLHelper_getTcKindFormat(static_cast<DDS_TCKind>(value->kind)) == nullptr) {
        return;
    }
    const VOXXCdrAnnotationValueSlot &v = value->value;
    switch (value->kind) {
    case DDS_TK_SHORT: VOXXMLSaveContext_freeform(context, format, static_cast<int>(v.shortValue)); break;
    case DDS_TK_LONG: VOXXMLSaveContext_freeform(context, format, static_cast<int>(v.longValue)); break;
    case DDS_TK_USHORT: VOXXMLSaveContext_freeform(context, format, static_cast<unsigned>(v.ushortValue)); break;
    case DDS_TK_ULONG: VOXXMLSaveContext_freeform(context, format, static_cast<unsigned>(v.ulongValue)); break;
    case DDS_TK_FLOAT: VOXXMLSaveContext_freeform(context, format, static_cast<double>(v.floatValue)); break;
    case DDS_TK_DOUBLE: VOXXMLSaveContext_freeform(context, format, v.doubleValue); break;
    case DDS_TK_BOOLEAN: VOXXMLSaveContext_freeform(context, format, static_cast<int>(v.booleanValue)); break;
    case DDS_TK_CHAR: VOXXMLSaveContext_freeform(context, format, static_cast<int>(v.charValue)); break;
    case DDS_TK_OCTET: VOXXMLSaveContext_freeform(context, format, static_cast<int>(v.octetValue)); break;
    case DDS_TK_ENUM: VOXXMLSaveContext_freeform(context, format, static_cast<int>(v.enumValue)); break;
    case DDS_TK_STRING:
        // The value goes into an attribute: its special characters are written as entities.
        aroundText(context, format, [&] { DDS_XMLHelper_writeEscapedI(context, v.stringValue); });
        break;
    case DDS_TK_LONGLONG: VOXXMLSaveContext_freeform(context, format, static_cast<long long>(v.longlongValue)); break;
    case DDS_TK_ULONGLONG:
        VOXXMLSaveContext_freeform(context, format, static_cast<unsigned long long>(v.ulonglongValue));
        break;
    case DDS_TK_WCHAR: VOXXMLSaveContext_freeform(context, format, static_cast<unsigned>(v.wcharValue)); break;
    case DDS_TK_WSTRING:
        // A wide text is written unit by unit below 128 (special characters as entities); other
        // units as character references.
        aroundText(context, format, [&] {
            for (const uint16_t *w = v.wstringValue; w != nullptr && *w != 0; ++w) {
                if (*w < 128) {
                    const char unit[2] = {static_cast<char>(*w), '\0'};
                    DDS_XMLHelper_writeEscapedI(context, unit);
                } else {
                    VOXXMLSaveContext_freeform(context, "&#x%04X;", static_cast<unsigned>(*w));
                }
            }
        });
        break;
    default: break;
    }
}
#pragma GCC diagnostic pop
