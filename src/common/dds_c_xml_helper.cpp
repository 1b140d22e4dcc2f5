/*
 * Writes settings as XML text into a save context, leaving out values that equal an optional base.
 * A typed saver checks the context and the base first, then puts the value's text between an
 * opening and a closing tag. Block savers open a tag, hand their parts to the scalar savers with a
 * null base, and close the tag again. All of them share the context's error field, which stops
 * further elements once it is non-zero, and its depth, which the tag writer adjusts. The dds
 * header must come before the elements and the footer after them.
 */
#include "redevadi/common/dds_c_xml_helper.h"

#include <cstdarg>
#include <cstring>

#include "redevadi/common/dds_c_infrastructure_time.h"
#include "redevadi/common/dds_c_primitive_sequences.h"
#include "redevadi/common/dds_c_string_sequences.h"
#include "common/dds_c_xml_escape.h"
#include "xml/xml_save_context.h"

namespace {

// Gate for the savers and the tag and comment writers. Nothing here resets error, so after a
// failure a chain of save calls can run on without writing further tags.
bool canWrite(const struct VOXXMLSaveContext *context)
{
    return context != nullptr && context->error == 0;
}

// One value element on its own line: "<name>" value "</name>", inside a comment when asked.
template <typename WriteValue>
void saveValueElement(const char *name, DDS_Boolean in_comment, struct VOXXMLSaveContext *context,
                      WriteValue writeValue)
{
    // The comment opens before the tag and closes after it, so the whole element sits inside, with
    // each marker on a line of its own.
    if (in_comment) {
        DDS_XMLHelper_save_comment_open(context);
    }
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_OPEN_VALUE, context);
    // The callback runs before this function returns, so lambdas that capture the caller's locals
    // by reference stay valid.
    writeValue();
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_CLOSE_VALUE, context);
    if (in_comment) {
        DDS_XMLHelper_save_comment_close(context);
    }
}

template <typename T>
bool equalsBase(T value, const T *base)
{
    // A null base means there is nothing to compare with, so the value gets written. With value 5,
    // a base of 5 suppresses the element, while a base of 4 or a null base lets it through.
    return base != nullptr && *base == value;
}

// Null means the character needs no replacement. Bytes of multi-byte UTF-8 characters are 0x80 or
// above, so they match no case and pass unchanged. The results are string literals, which nobody
// frees.
const char *entityOf(char c)
{
    switch (c) {
    case '"':
        return "&quot;";
    case '&':
        return "&amp;";
    case '\'':
        return "&apos;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    default:
        return nullptr;
    }
}

}  // namespace

// Writes the text with the five XML special characters as entities; runs of other characters
// are written unchanged in one piece.
void DDS_XMLHelper_writeEscapedI(struct VOXXMLSaveContext *context, const char *text)
{
    if (text == nullptr) {
        return;
    }
    // run marks the first character not yet written. For "a<b", the loop stops at index 1, writes
    // "a" and "&lt;", and sets run to 2; the tail "b" follows after the loop.
    const char *run = text;
    for (const char *p = text; *p != '\0'; ++p) {
        const char *entity = entityOf(*p);
        if (entity == nullptr) {
            continue;
        }
        // With two special characters in a row, p equals run at the second, so no empty piece is
        // written. The precision in the format is needed because the run has no terminator of its
        // own at p.
        if (p > run) {
            VOXXMLSaveContext_freeform(context, "%.*s", static_cast<int>(p - run), run);
        }
        VOXXMLSaveContext_freeform(context, "%s", entity);
        run = p + 1;
    }
    // Nothing is left when the text is empty or ends in a special character.
    if (*run != '\0') {
        VOXXMLSaveContext_freeform(context, "%s", run);
    }
}

extern "C" {

DDSCDllExport void DDS_XMLHelper_save_tag_parameterized(int flags, struct VOXXMLSaveContext *context,
                                                        const char *format, ...)
{
    if (!canWrite(context) || format == nullptr) {
        return;
    }
    // Depth drops before the indent is written and rises only after the tag is complete. With
    // matching flags, a block opened at depth 2 has its children at 3 and its closing tag back at
    // 2.
    if ((flags & DDS_XML_TAG_FLAG_INDENT_DOWN) != 0) {
        --context->depth;
    }
    if ((flags & DDS_XML_TAG_FLAG_INDENT) != 0) {
        VOXXMLSaveContext_indent(context);
    }
    VOXXMLSaveContext_freeform(context, "%s", (flags & DDS_XML_TAG_FLAG_CLOSE) != 0 ? "</" : "<");
    va_list args;
    va_start(args, format);
    // The caller's format covers only what stands between the angle brackets, which lets the
    // headers add attributes or question marks.
    VOXXMLSaveContext_freeform_v(context, format, args);
    va_end(args);
    VOXXMLSaveContext_freeform(context, "%s", (flags & DDS_XML_TAG_FLAG_NEWLINE) != 0 ? ">\n" : ">");
    if ((flags & DDS_XML_TAG_FLAG_INDENT_UP) != 0) {
        ++context->depth;
    }
}

DDSCDllExport void DDS_XMLHelper_save_tag(const char *tag, int flags, struct VOXXMLSaveContext *context)
{
    // The name is passed as an argument, so a percent sign in it is not taken as a conversion. A
    // null name becomes empty, because "%s" must not receive a null pointer.
    DDS_XMLHelper_save_tag_parameterized(flags, context, "%s", tag != nullptr ? tag : "");
}

DDSCDllExport void DDS_XMLHelper_save_comment_open(struct VOXXMLSaveContext *context)
{
    if (!canWrite(context)) {
        return;
    }
    // Depth is left alone, so the commented element is indented like its markers.
    VOXXMLSaveContext_indent(context);
    VOXXMLSaveContext_freeform(context, "%s", "<!--\n");
}

DDSCDllExport void DDS_XMLHelper_save_comment_close(struct VOXXMLSaveContext *context)
{
    if (!canWrite(context)) {
        return;
    }
    VOXXMLSaveContext_indent(context);
    VOXXMLSaveContext_freeform(context, "%s", "-->\n");
}

DDSCDllExport void DDS_XMLHelper_save_int(const char *name, int value, const int *base,
                                          struct VOXXMLSaveContext *context)
{
    if (!canWrite(context) || equalsBase(value, base)) {
        return;
    }
    saveValueElement(name, DDS_BOOLEAN_FALSE, context,
                     [&] { VOXXMLSaveContext_freeform(context, "%d", value); });
}

DDSCDllExport void DDS_XMLHelper_save_short(const char *name, DDS_Short value, const DDS_Short *base,
                                            struct VOXXMLSaveContext *context)
{
    if (!canWrite(context) || equalsBase(value, base)) {
        return;
    }
    saveValueElement(name, DDS_BOOLEAN_FALSE, context,
                     [&] { VOXXMLSaveContext_freeform(context, "%d", static_cast<int>(value)); });
}

DDSCDllExport void DDS_XMLHelper_save_unsigned_short(const char *name, DDS_UnsignedShort value,
                                                     const DDS_UnsignedShort *base,
                                                     struct VOXXMLSaveContext *context)
{
    if (!canWrite(context) || equalsBase(value, base)) {
        return;
    }
    saveValueElement(name, DDS_BOOLEAN_FALSE, context,
                     [&] { VOXXMLSaveContext_freeform(context, "%u", static_cast<unsigned>(value)); });
}

DDSCDllExport void DDS_XMLHelper_save_unsigned_long(const char *name, DDS_UnsignedLong value,
                                                    const DDS_UnsignedLong *base,
                                                    struct VOXXMLSaveContext *context)
{
    if (!canWrite(context) || equalsBase(value, base)) {
        return;
    }
    saveValueElement(name, DDS_BOOLEAN_FALSE, context,
                     [&] { VOXXMLSaveContext_freeform(context, "%u", value); });
}

DDSCDllExport void DDS_XMLHelper_save_unsigned_long_as_hex(const char *name, DDS_UnsignedLong value,
                                                           const DDS_UnsignedLong *base,
                                                           struct VOXXMLSaveContext *context)
{
    if (!canWrite(context) || equalsBase(value, base)) {
        return;
    }
    // Lower-case digits without padding: 255 becomes 0xff and 10 becomes 0xa.
    saveValueElement(name, DDS_BOOLEAN_FALSE, context,
                     [&] { VOXXMLSaveContext_freeform(context, "0x%x", value); });
}

DDSCDllExport void DDS_XMLHelper_save_long(const char *name, DDS_Long value, const DDS_Long *base,
                                           DDS_Boolean in_comment, struct VOXXMLSaveContext *context)
{
    if (!canWrite(context) || equalsBase(value, base)) {
        return;
    }
    saveValueElement(name, in_comment, context, [&] { VOXXMLSaveContext_freeform(context, "%d", value); });
}

DDSCDllExport void DDS_XMLHelper_save_bool(const char *name, DDS_Boolean value, const DDS_Boolean *base,
                                           DDS_Boolean in_comment, struct VOXXMLSaveContext *context)
{
    // Booleans compare by truth: any non-zero octet is TRUE.
    if (!canWrite(context) || (base != nullptr && (*base != 0) == (value != 0))) {
        return;
    }
    // A value of 2 is written as true, matching the comparison by truth above.
    saveValueElement(name, in_comment, context,
                     [&] { VOXXMLSaveContext_freeform(context, "%s", value ? "true" : "false"); });
}

DDSCDllExport void DDS_XMLHelper_save_pointer(const char *name, const void *value, const void *base,
                                              DDS_Boolean in_comment, struct VOXXMLSaveContext *context)
{
    // The base is itself the pointer to compare, not the address of one as in the integer savers.
    // A null base therefore means no base, and a null value is then still written.
    if (!canWrite(context) || (base != nullptr && base == value)) {
        return;
    }
    // The text produced by "%p" depends on the C library, so it can differ between platforms.
    saveValueElement(name, in_comment, context, [&] { VOXXMLSaveContext_freeform(context, "%p", value); });
}

DDSCDllExport void DDS_XMLHelper_save_string(const char *name, const char *value, const char *base,
                                             DDS_Boolean in_comment, struct VOXXMLSaveContext *context)
{
    // A null value writes nothing, even when the base is set. An empty string is a real value and
    // gives an empty element unless the base is empty too.
    if (!canWrite(context) || value == nullptr || (base != nullptr && std::strcmp(base, value) == 0)) {
        return;
    }
    saveValueElement(name, in_comment, context, [&] { DDS_XMLHelper_writeEscapedI(context, value); });
}

DDSCDllExport void DDS_XMLHelper_save_length(const char *name, DDS_Long value, const DDS_Long *base,
                                             DDS_Boolean in_comment, struct VOXXMLSaveContext *context)
{
    if (!canWrite(context) || equalsBase(value, base)) {
        return;
    }
    // The base has already been compared, so both calls pass null to force the output. The
    // unlimited marker is written as a word instead of its number.
    if (value == DDS_LENGTH_UNLIMITED) {
        DDS_XMLHelper_save_string(name, "LENGTH_UNLIMITED", nullptr, in_comment, context);
    } else {
        DDS_XMLHelper_save_long(name, value, nullptr, in_comment, context);
    }
}

DDSCDllExport void DDS_XMLHelper_save_octet_array(const char *name, const DDS_Octet *value, DDS_Long length,
                                                  const DDS_Octet *base, DDS_Long base_length,
                                                  struct VOXXMLSaveContext *context)
{
    if (!canWrite(context)) {
        return;
    }
    // This check comes before the tag is opened, so bad input leaves no half-written element. A
    // null value with length 0 is accepted.
    if (length < 0 || (value == nullptr && length > 0)) {
        context->error = 1;  // octets that cannot be read cannot be saved
        return;
    }
    // Lengths are compared first, so memcmp stays within both buffers, and length 0 skips it
    // because value may then be null. An empty array with a null base still gives an empty
    // element.
    if (base != nullptr && base_length == length &&
        (length == 0 || std::memcmp(base, value, static_cast<size_t>(length)) == 0)) {
        return;
    }
    saveValueElement(name, DDS_BOOLEAN_FALSE, context, [&] {
        // The comma goes in front of each octet but the first, so 1 and 255 become "1,255".
        for (DDS_Long i = 0; i < length; ++i) {
            VOXXMLSaveContext_freeform(context, "%s%d", i == 0 ? "" : ",", static_cast<int>(value[i]));
        }
    });
}

DDSCDllExport void DDS_XMLHelper_save_octet_seq(const char *name, const struct DDS_OctetSeq *value,
                                                const struct DDS_OctetSeq *base, struct VOXXMLSaveContext *context)
{
    if (!canWrite(context) || value == nullptr) {
        return;
    }
    // The cast only lets the sequence be passed to the accessors; nothing is changed through it.
    auto *seq = const_cast<DDS_OctetSeq *>(value);
    const DDS_Long length = DDS_OctetSeq_get_length(seq);
    // An empty sequence is left out whatever the base holds, unlike the empty array above.
    if (length == 0 || (base != nullptr && DDS_OctetSeq_equals(value, base))) {
        return;
    }
    saveValueElement(name, DDS_BOOLEAN_FALSE, context, [&] {
        // A single octet 10 becomes 0x0a, while the pair 10 and 11 becomes "10,11".
        if (length == 1) {
            // A lone number would read back as hexadecimal digit pairs (or need a base-format
            // instruction); the "0x" form reads back as a one-element list whatever the document
            // declares.
            VOXXMLSaveContext_freeform(context, "0x%02x", static_cast<int>(DDS_OctetSeq_get(seq, 0)));
            return;
        }
        for (DDS_Long i = 0; i < length; ++i) {
            VOXXMLSaveContext_freeform(context, "%s%d", i == 0 ? "" : ",", static_cast<int>(DDS_OctetSeq_get(seq, i)));
        }
    });
}

DDSCDllExport void DDS_XMLHelper_save_short_seq(const char *name, const struct DDS_ShortSeq *value,
                                                const struct DDS_ShortSeq *base, struct VOXXMLSaveContext *context)
{
    // An empty sequence that differs from its base is written as an empty block, unlike the octet
    // sequence.
    if (!canWrite(context) || value == nullptr || (base != nullptr && DDS_ShortSeq_equals(value, base))) {
        return;
    }
    auto *seq = const_cast<DDS_ShortSeq *>(value);
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_OPEN_BLOCK, context);
    for (DDS_Long i = 0; i < DDS_ShortSeq_get_length(seq); ++i) {
        // The null base makes each element appear. Elements carry no index, so dropping one would
        // shift the position of those after it.
        DDS_XMLHelper_save_short("element", DDS_ShortSeq_get(seq, i), nullptr, context);
    }
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_CLOSE_BLOCK, context);
}

DDSCDllExport void DDS_XMLHelper_save_long_seq(const char *name, const struct DDS_LongSeq *value,
                                               const struct DDS_LongSeq *base, struct VOXXMLSaveContext *context)
{
    if (!canWrite(context) || value == nullptr || (base != nullptr && DDS_LongSeq_equals(value, base))) {
        return;
    }
    auto *seq = const_cast<DDS_LongSeq *>(value);
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_OPEN_BLOCK, context);
    for (DDS_Long i = 0; i < DDS_LongSeq_get_length(seq); ++i) {
        // Base comparison is done for the sequence as a whole, so a single differing element
        // causes the full list to be written.
        DDS_XMLHelper_save_long("element", DDS_LongSeq_get(seq, i), nullptr, DDS_BOOLEAN_FALSE, context);
    }
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_CLOSE_BLOCK, context);
}

DDSCDllExport void DDS_XMLHelper_save_string_seq(const char *name, const struct DDS_StringSeq *value,
                                                 const struct DDS_StringSeq *base, DDS_Boolean in_comment,
                                                 struct VOXXMLSaveContext *context)
{
    if (!canWrite(context) || value == nullptr || (base != nullptr && DDS_StringSeq_equals(value, base))) {
        return;
    }
    auto *seq = const_cast<DDS_StringSeq *>(value);
    if (in_comment) {
        DDS_XMLHelper_save_comment_open(context);
    }
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_OPEN_BLOCK, context);
    for (DDS_Long i = 0; i < DDS_StringSeq_get_length(seq); ++i) {
        // Elements are never commented one by one, because the whole block may already be in a
        // comment and XML comments cannot nest. A null element produces no output.
        DDS_XMLHelper_save_string("element", DDS_StringSeq_get(seq, i), nullptr, DDS_BOOLEAN_FALSE, context);
    }
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_CLOSE_BLOCK, context);
    if (in_comment) {
        DDS_XMLHelper_save_comment_close(context);
    }
}

DDSCDllExport void DDS_XMLHelper_save_sequence_number(const char *name, const struct DDS_SequenceNumber_t *value,
                                                      const struct DDS_SequenceNumber_t *base,
                                                      struct VOXXMLSaveContext *context)
{
    if (!canWrite(context) || value == nullptr ||
        (base != nullptr && base->high == value->high && base->low == value->low)) {
        return;
    }
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_OPEN_BLOCK, context);
    // Both halves are written even if just one differs: with base 0/5 and value 0/6, the block
    // holds high 0 and low 6.
    DDS_XMLHelper_save_long("high", value->high, nullptr, DDS_BOOLEAN_FALSE, context);
    DDS_XMLHelper_save_unsigned_long("low", value->low, nullptr, context);
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_CLOSE_BLOCK, context);
}

DDSCDllExport void DDS_XMLHelper_save_xmlHeader(struct VOXXMLSaveContext *context)
{
    // The question marks in the format turn the tag into <?xml version="1.0"?>.
    DDS_XMLHelper_save_tag_parameterized(DDS_XML_TAG_OPEN_BLOCK, context, "?%s version=\"%s\"?", "xml", "1.0");
}

DDSCDllExport void DDS_XMLHelper_save_ddsHeader(struct VOXXMLSaveContext *context)
{
    DDS_XMLHelper_save_tag_parameterized(DDS_XML_TAG_OPEN_BLOCK, context, "%s %s", "dds",
                                         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"");
}

DDSCDllExport void DDS_XMLHelper_save_ddsFooter(struct VOXXMLSaveContext *context)
{
    // Closes the element opened by the dds header; a closing tag carries the name alone, without
    // the namespace attribute.
    DDS_XMLHelper_save_tag("dds", DDS_XML_TAG_CLOSE_BLOCK, context);
}

}
