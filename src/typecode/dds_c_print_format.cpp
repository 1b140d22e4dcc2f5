/* The three print formats (plain text, XML, JSON): callbacks, literals and settings. */
#include "redevadi/typecode/dds_c_print_format.h"

#include <cstring>

#include "common/dds_log.h"
#include "osapi/osapi_heap.h"
#include "osapi/osapi_utility.h"
#include "xml/xml_save_context.h"

namespace {

using Format = DDS_PrintFormat;
using Context = VOXXMLSaveContext;

// Windows-1252 code point of each byte (the five undefined bytes stand for themselves).
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D,
    0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A,
    0x0153, 0x009D, 0x017E, 0x0178};

// Only bytes 0x80 to 0x9F differ between Windows-1252 and the first 256 Unicode code points. Byte
// 0x80 takes entry 0 and gives 0x20AC, while 0x41 and 0xE9 are returned unchanged.
constexpr uint16_t codePointOf(unsigned int byte)
{
    return byte >= 0x80 && byte < 0xA0 ? kCp1252High[byte - 0x80] : static_cast<uint16_t>(byte);
}

// A 256-entry table of ready escape texts: prefix, four upper-case hex digits, suffix.
template <char... Prefix>
struct EscapeTable {
    // Twelve bytes are enough for the longest text built here: a three-character prefix, four
    // digits, one suffix character and the terminator make nine. A longer prefix or suffix must
    // still fit.
    char text[256][12] {};
};

// Upper-case digits, matching the X conversions used where code points are formatted directly.
constexpr char kHex[] = "0123456789ABCDEF";

constexpr EscapeTable<> makeTable(const char *prefix, const char *suffix)
{
    EscapeTable<> table {};
    for (unsigned int b = 0; b < 256; ++b) {
        uint16_t cp = codePointOf(b);
        int n = 0;
        for (const char *p = prefix; *p != '\0'; ++p) {
            table.text[b][n++] = *p;
        }
        // Takes the four nibbles from the highest down, so small values keep their leading zeros:
        // byte 9 becomes 0009.
        table.text[b][n++] = kHex[(cp >> 12) & 0xF];
        table.text[b][n++] = kHex[(cp >> 8) & 0xF];
        table.text[b][n++] = kHex[(cp >> 4) & 0xF];
        table.text[b][n++] = kHex[cp & 0xF];
        for (const char *p = suffix; *p != '\0'; ++p) {
            table.text[b][n++] = *p;
        }
        // Each row ends in a terminator because the rows are later printed as C strings.
        table.text[b][n] = '\0';
    }
    return table;
}

}  // namespace

extern "C" {

/* The ready escape tables (entry 0 "\u0000", entry 128 "\u20AC"; XML "&#x0009;" ...). */
const auto DDS_PrintFormatDefault_ANSI_UTF_LOOKUP = makeTable("\\u", "");
// The XML form needs the closing semicolon, which is why makeTable takes a suffix at all.
const auto DDS_PrintFormatXML_ANSI_UTF_LOOKUP = makeTable("&#x", ";");

}  // extern "C"

namespace {

// The attribute lets the compiler check arguments against the format string. Text that comes from
// data must be passed as an argument and not as the format, or a percent sign in it would be
// interpreted.
void out(Context *context, const char *format, ...) __attribute__((format(printf, 2, 3)));
// The single way by which the callbacks here write: it forwards the variable arguments to the save
// context.
void out(Context *context, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    VOXXMLSaveContext_freeform_v(context, format, args);
    va_end(args);
}

// A character with no escape of its own: itself when printable, else its entry in the kind's table.
void printPlainOrCoded(Context *c, char value, const EscapeTable<> &table)
{
    // Plain char may be signed, in which case byte 0x80 would be negative and index before the
    // table.
    const auto byte = static_cast<unsigned char>(value);
    // The range includes 127, so that control character is written as itself and not as a coded
    // entry.
    if (byte >= 32 && byte <= 127) {
        out(c, "%c", value);
    } else {
        out(c, "%s", table.text[byte]);
    }
}

// Every character of a wide string through the kind's own wide-character slot.
void printEachWChar(const Format *f, Context *c, const DDS_Wchar *value, DDS_UnsignedLong length)
{
    // Runs by length and not to a terminator, so a zero inside the string is printed as a
    // character like the others.
    for (DDS_UnsignedLong i = 0; i < length; ++i) {
        f->printEscapedWChar(f, c, value[i]);
    }
}

// Goes through the format's own slot, so replacing printIndent changes the indentation of all
// callbacks that call this helper.
void indent(const Format *f, Context *c, DDS_Long level)
{
    f->printIndent(f, c, level);
}

/* Shared and DEFAULT callbacks. */

void nothingNameLevel(const Format *, Context *, const char *, DDS_Long) {}
// The empty callbacks fill slots where a format prints nothing. A null slot would not do, since
// DDS_PrintFormat_is_valid rejects it. There is one for each parameter list in use.
void nothingNameIndexLevel(const Format *, Context *, const char *, DDS_UnsignedLong, DDS_Long) {}
void nothingIndexLevel(const Format *, Context *, DDS_UnsignedLong, DDS_Long) {}
void nothingLevel(const Format *, Context *, DDS_Long) {}

// Repeats the indent unit count times. A zero or negative count writes nothing, and so does an
// empty unit, which is how compact output loses its indentation.
void DDS_PrintFormatDefault_printIndent(const Format *f, Context *c, DDS_Long count)
{
    for (DDS_Long i = 0; i < count; ++i) {
        out(c, "%s", f->indentUnit);
    }
}

// An unnamed value gets no heading line at all. The array slot of the default format uses this
// function too.
void DDS_PrintFormatDefault_printComplexTypeBeginning(const Format *f, Context *c, const char *name, DDS_Long level)
{
    if (name != nullptr) {
        indent(f, c, level);
        out(c, "%s: %s", name, f->newline);
    }
}

// Leaves the line open so that the value follows the colon; the matching ending callback supplies
// the newline.
void DDS_PrintFormatDefault_printPrimitiveTypeBeginning(const Format *f, Context *c, const char *name, DDS_Long level)
{
    indent(f, c, level);
    out(c, "%s: ", name);
}

void DDS_PrintFormatDefault_printPrimitiveTypeEnding(const Format *f, Context *c, const char *, DDS_Long)
{
    out(c, "%s", f->newline);
}

// Writes a heading such as [point 2]: with a name, or [2]: without one, and ends the line because
// the item's members follow on lines of their own.
void DDS_PrintFormatDefault_printComplexItemWithNameBeginning(const Format *f, Context *c, const char *name,
                                                              DDS_UnsignedLong index,
                                         DDS_Long level)
{
    indent(f, c, level);
    if (name != nullptr) {
        out(c, "[%s %u]: %s", name, static_cast<unsigned>(index), f->newline);
    } else {
        out(c, "[%u]: %s", static_cast<unsigned>(index), f->newline);
    }
}

// Calls through the slot instead of calling the function above directly, so a format that replaces
// the named version changes the unnamed one as well.
void DDS_PrintFormatDefault_printComplexItemBeginning(const Format *f, Context *c, DDS_UnsignedLong index,
                                                      DDS_Long level)
{
    f->printComplexItemWithNameBeginning(f, c, nullptr, index, level);
}

// Keeps the line open for the value, in contrast to the complex item heading.
void DDS_PrintFormatDefault_printPrimitiveItemBeginning(const Format *f, Context *c, DDS_UnsignedLong index,
                                                        DDS_Long level)
{
    indent(f, c, level);
    out(c, "[%u]: ", static_cast<unsigned>(index));
}

void DDS_PrintFormatDefault_printPrimitiveItemEnding(const Format *f, Context *c, DDS_UnsignedLong, DDS_Long)
{
    out(c, "%s", f->newline);
}

// The discriminator is shown as a member called _d, with its value on the same line.
void DDS_PrintFormatDefault_printUnionDiscriminatorBeginning(const Format *f, Context *c, DDS_Long level)
{
    indent(f, c, level);
    out(c, "_d: ");
}

void DDS_PrintFormatDefault_printUnionDiscriminatorEnding(const Format *f, Context *c, DDS_Long)
{
    out(c, "%s", f->newline);
}

void DDS_PrintFormatDefault_printEscapedChar(const Format *, Context *c, char value)
{
    auto byte = static_cast<unsigned char>(value);
    switch (byte) {
    case 8: out(c, "\\b"); return;
    case 9: out(c, "\\t"); return;
    case 10: out(c, "\\n"); return;
    case 12: out(c, "\\f"); return;
    case 13: out(c, "\\r"); return;
    case 34: out(c, "\\\""); return;
    case 92: out(c, "\\\\"); return;
    default: break;
    }
    printPlainOrCoded(c, value, DDS_PrintFormatDefault_ANSI_UTF_LOOKUP);
}

// Writes the string unchanged, quotes and control characters included. It is passed as an
// argument, so percent signs in it are not interpreted.
void DDS_PrintFormatDefault_printEscapedString(const Format *, Context *c, const char *value)
{
    out(c, "%s", value);
}

void DDS_PrintFormatDefault_printEscapedWChar(const Format *f, Context *c, DDS_Wchar value)
{
    if (value > 127) {
        out(c, "\\u%.4hX", static_cast<unsigned short>(value));
    } else {
        // Called through the slot, so the wide form follows whichever narrow escape the format has
        // installed.
        f->printEscapedChar(f, c, static_cast<char>(value));
    }
}

void DDS_PrintFormatDefault_printEscapedWString(const Format *f, Context *c, const DDS_Wchar *value,
                                                DDS_UnsignedLong length)
{
    printEachWChar(f, c, value, length);
}

/* XML callbacks. */

void DDS_PrintFormatXML_printTopLevelBeginning(const Format *f, Context *c, const char *name, DDS_Long level)
{
    indent(f, c, level);
    out(c, "<%s>%s", name, f->newline);
}

// Must be given the same name and level as the beginning callback, or the tags would not pair and
// line up.
void DDS_PrintFormatXML_printTopLevelEnding(const Format *f, Context *c, const char *name, DDS_Long level)
{
    indent(f, c, level);
    out(c, "</%s>%s", name, f->newline);
}

// A null name writes no tag. The ending callback makes the same test, so callers must pass null to
// both or to neither.
void DDS_PrintFormatXML_printComplexTypeBeginning(const Format *f, Context *c, const char *name, DDS_Long level)
{
    if (name != nullptr) {
        DDS_PrintFormatXML_printTopLevelBeginning(f, c, name, level);
    }
}

void DDS_PrintFormatXML_printComplexTypeEnding(const Format *f, Context *c, const char *name, DDS_Long level)
{
    if (name != nullptr) {
        DDS_PrintFormatXML_printTopLevelEnding(f, c, name, level);
    }
}

// No newline after the opening tag: the value follows directly, and line breaks would become part
// of the element's text.
void DDS_PrintFormatXML_printPrimitiveTypeBeginning(const Format *f, Context *c, const char *name, DDS_Long level)
{
    indent(f, c, level);
    out(c, "<%s>", name);
}

// The closing tag follows the value on the same line, so it is not indented.
void DDS_PrintFormatXML_printPrimitiveTypeEnding(const Format *f, Context *c, const char *name, DDS_Long)
{
    out(c, "</%s>%s", name, f->newline);
}

// The index is ignored, since the position of an element in the document already gives the order.
void DDS_PrintFormatXML_printComplexItemWithNameBeginning(const Format *f, Context *c, const char *name,
                                                          DDS_UnsignedLong, DDS_Long level)
{
    indent(f, c, level);
    out(c, "<%s>%s", name, f->newline);
}

// Unnamed items get the fixed element name item, which the matching ending callback must repeat.
// Nested array items use this pair too.
void DDS_PrintFormatXML_printComplexItemBeginning(const Format *f, Context *c, DDS_UnsignedLong index, DDS_Long level)
{
    f->printComplexItemWithNameBeginning(f, c, "item", index, level);
}

void DDS_PrintFormatXML_printComplexItemWithNameEnding(const Format *f, Context *c, const char *name,
                                                       DDS_UnsignedLong, DDS_Long level)
{
    indent(f, c, level);
    out(c, "</%s>%s", name, f->newline);
}

// Passes the same name as the beginning callback, through the slot, so that the tags stay paired.
void DDS_PrintFormatXML_printComplexItemEnding(const Format *f, Context *c, DDS_UnsignedLong index, DDS_Long level)
{
    f->printComplexItemWithNameEnding(f, c, "item", index, level);
}

// Writes the value inline between item tags, as for a primitive member.
void DDS_PrintFormatXML_printPrimitiveItemBeginning(const Format *f, Context *c, DDS_UnsignedLong, DDS_Long level)
{
    indent(f, c, level);
    out(c, "<item>");
}

void DDS_PrintFormatXML_printPrimitiveItemEnding(const Format *f, Context *c, DDS_UnsignedLong, DDS_Long)
{
    out(c, "</item>%s", f->newline);
}

// The element name is d here, whereas the default format labels the discriminator _d.
void DDS_PrintFormatXML_printUnionDiscriminatorBeginning(const Format *f, Context *c, DDS_Long level)
{
    indent(f, c, level);
    out(c, "<d>");
}

void DDS_PrintFormatXML_printUnionDiscriminatorEnding(const Format *f, Context *c, DDS_Long)
{
    out(c, "</d>%s", f->newline);
}

// The five characters with predefined XML entities are replaced by those. Other control bytes and
// those above 127 become numeric references, so a tab is written as code point 0009 and not as
// white space.
void DDS_PrintFormatXML_printEscapedChar(const Format *, Context *c, char value)
{
    auto byte = static_cast<unsigned char>(value);
    switch (byte) {
    case 34: out(c, "&quot;"); return;
    case 38: out(c, "&amp;"); return;
    case 39: out(c, "&apos;"); return;
    case 60: out(c, "&lt;"); return;
    case 62: out(c, "&gt;"); return;
    default: break;
    }
    printPlainOrCoded(c, value, DDS_PrintFormatXML_ANSI_UTF_LOOKUP);
}

// The UTF-8 scan shared by the XML and JSON string escaping.
template <typename PrintCodePoint, typename PrintInvalid>
void escapeUtf8(const Format *f, Context *c, const char *value, PrintCodePoint printCodePoint,
                PrintInvalid printInvalid)
{
    const char *p = value;
    while (*p != '\0') {
        auto byte = static_cast<unsigned char>(*p);
        // A byte below 128 is a complete character in UTF-8 and goes to the format's own
        // single-character escape, so XML and JSON differ here without the scan knowing it.
        if (byte < 128) {
            f->printEscapedChar(f, c, *p);
            ++p;
            continue;
        }
        // Both start at zero and the decoder runs only after the sequence has been validated, so
        // used stays 0 for bad input and falls into the branch below.
        uint32_t codePoint = 0;
        int used = 0;
        if (VOXOsapiUtility_stringUtf8ValidateChar(p) > 0) {
            used = VOXOsapiUtility_stringUtf8ToCodepoint(p, &codePoint);
        }
        // One replacement character is written and a single byte skipped, so the scan picks up
        // again at the next byte. For the bytes C3 28 this gives the replacement character and
        // then an opening parenthesis, so the valid character is not lost.
        if (used < 1) {
            printInvalid();
            ++p;
            continue;
        }
        printCodePoint(codePoint);
        // Moves past the whole character: C3 A9 is decoded as U+00E9 and advances two bytes. It is
        // at least 1 here, so the loop makes progress.
        p += used;
    }
}

// Non-ASCII characters become numeric references of at least four digits. The precision is a
// minimum, so U+1F600 is written with five digits as a single reference and needs no surrogate
// pair.
void DDS_PrintFormatXML_printEscapedString(const Format *f, Context *c, const char *value)
{
    escapeUtf8(
            f, c, value, [c](uint32_t cp) { out(c, "&#x%.4X;", static_cast<unsigned>(cp)); },
            [c] { out(c, "&#xFFFD;"); });
}

// Same split at 127 as in the default format, with XML references for the larger values.
void DDS_PrintFormatXML_printEscapedWChar(const Format *f, Context *c, DDS_Wchar value)
{
    if (value > 127) {
        out(c, "&#x%.4hX;", static_cast<unsigned short>(value));
    } else {
        f->printEscapedChar(f, c, static_cast<char>(value));
    }
}

void DDS_PrintFormatXML_printEscapedWString(const Format *f, Context *c, const DDS_Wchar *value,
                                            DDS_UnsignedLong length)
{
    printEachWChar(f, c, value, length);
}

/* JSON callbacks. */

void DDS_PrintFormatJSON_printTopLevelBeginning(const Format *, Context *c, const char *, DDS_Long)
{
    // No newline is written here, because JSON members begin with their own.
    out(c, "{");
}

// The first newline ends the last member's line and the second ends the document.
void DDS_PrintFormatJSON_printTopLevelEnding(const Format *f, Context *c, const char *, DDS_Long)
{
    out(c, "%s}%s", f->newline, f->newline);
}

// The name is optional: with one, the bracket is preceded by a quoted key, otherwise the array
// stands alone.
void DDS_PrintFormatJSON_printTopLevelArrayBeginning(const Format *, Context *c, const char *name, DDS_Long)
{
    if (name != nullptr) {
        out(c, "\"%s\":", name);
    }
    out(c, "[");
}

void DDS_PrintFormatJSON_printTopLevelArrayEnding(const Format *f, Context *c, const char *, DDS_Long)
{
    out(c, "%s]%s", f->newline, f->newline);
}

// JSON callbacks start a new line before the text, not after it. The previous value's line thus
// stays open, and a separator can be placed directly after that value.
void DDS_PrintFormatJSON_printComplexTypeBeginning(const Format *f, Context *c, const char *name, DDS_Long level)
{
    out(c, "%s", f->newline);
    indent(f, c, level);
    out(c, "\"%s\":{", name);
}

// Breaks the line before the brace but not after it, leaving room for a separator.
void DDS_PrintFormatJSON_printComplexTypeEnding(const Format *f, Context *c, const char *, DDS_Long level)
{
    out(c, "%s", f->newline);
    indent(f, c, level);
    out(c, "}");
}

// Writes the key and stops after the colon. No ending text is needed, so the matching slot holds
// an empty callback.
void DDS_PrintFormatJSON_printPrimitiveTypeBeginning(const Format *f, Context *c, const char *name, DDS_Long level)
{
    out(c, "%s", f->newline);
    indent(f, c, level);
    out(c, "\"%s\":", name);
}

// Closes on the same line as the last element, which suits primitive items since they are printed
// without line breaks.
void DDS_PrintFormatJSON_printArrayEnding(const Format *, Context *c, const char *, DDS_Long)
{
    out(c, "]");
}

// JSON array elements have no key, so both the name and the index are dropped and the object opens
// with a bare brace.
void DDS_PrintFormatJSON_printComplexItemWithNameBeginning(const Format *f, Context *c, const char *,
                                                           DDS_UnsignedLong, DDS_Long level)
{
    out(c, "%s", f->newline);
    indent(f, c, level);
    out(c, "{");
}

// Passes a null name, which the JSON implementation behind the slot does not use.
void DDS_PrintFormatJSON_printComplexItemBeginning(const Format *f, Context *c, DDS_UnsignedLong index, DDS_Long level)
{
    f->printComplexItemWithNameBeginning(f, c, nullptr, index, level);
}

void DDS_PrintFormatJSON_printComplexItemWithNameEnding(const Format *f, Context *c, const char *, DDS_UnsignedLong,
                                                        DDS_Long level)
{
    out(c, "%s", f->newline);
    indent(f, c, level);
    out(c, "}");
}

void DDS_PrintFormatJSON_printComplexItemEnding(const Format *f, Context *c, DDS_UnsignedLong index, DDS_Long level)
{
    f->printComplexItemWithNameEnding(f, c, nullptr, index, level);
}

// Opens a nested array on a line of its own. Elements of an array are unnamed, so no key is
// written.
void DDS_PrintFormatJSON_printArrayItemBeginning(const Format *f, Context *c, DDS_UnsignedLong, DDS_Long level)
{
    out(c, "%s", f->newline);
    indent(f, c, level);
    out(c, "[%s", f->newline);
}

void DDS_PrintFormatJSON_printArrayItemEnding(const Format *f, Context *c, DDS_UnsignedLong, DDS_Long level)
{
    out(c, "%s", f->newline);
    indent(f, c, level);
    out(c, "]");
}

// Writes the discriminator as an ordinary key of the union's object. The ending slot is empty, as
// for primitive members.
void DDS_PrintFormatJSON_printUnionDiscriminatorBeginning(const Format *f, Context *c, DDS_Long level)
{
    out(c, "%s", f->newline);
    indent(f, c, level);
    out(c, "\"$discriminator\":");
}

// Shares the UTF-8 scan with XML but writes JSON escapes, so the output for non-ASCII text is pure
// ASCII.
void DDS_PrintFormatJSON_printEscapedString(const Format *f, Context *c, const char *value)
{
    escapeUtf8(
            f, c, value,
            [c](uint32_t cp) {
                if (cp <= 0xFFFF) {
                    out(c, "\\u%.4hX", static_cast<unsigned short>(cp));
                } else {
                    uint16_t high = 0;
                    uint16_t low = 0;
                    VOXOsapiUtility_stringUtf16ToSurrogatePair(cp, &high, &low);
                    out(c, "\\u%.4hX\\u%.4hX", static_cast<unsigned short>(high), static_cast<unsigned short>(low));
                }
            },
            [c] { out(c, "\\uFFFD"); });
}

// A kind as the integer the caller passed: C callers may pass any 32-bit value.
int kindValue(const DDS_PrintFormatKind &kind)
{
    int value = 0;
    // The copy below takes the size of an int, so an enumeration of another size has to stop the
    // build.
    static_assert(sizeof value == sizeof kind, "32-bit enumeration");
    // Copying the bytes avoids reading an out-of-range value as the enumeration type, where the
    // compiler could assume that only valid values occur and drop the checks for others.
    std::memcpy(&value, &kind, sizeof value);
    return value;
}

// The common starting point: callbacks and literals are null and the settings have their defaults.
// It is also what a caller is left with after an unknown kind, and DDS_PrintFormat_is_valid
// rejects it.
Format emptyFormat()
{
    Format f;
    std::memset(&f, 0, sizeof f);
    f.initialIndent = 3;
    f.topLevelIndent = 0;
    f.encloseTopLevel = DDS_BOOLEAN_FALSE;
    f.discriminatorPrintMode = 0;
    f.printEnumNames = DDS_BOOLEAN_TRUE;
    return f;
}

// Fills the 27 callbacks and 14 literals with the plain text behaviour. The XML and JSON formats
// start from a copy of this and replace what differs, so a change here reaches them wherever they
// do not override the slot.
Format defaultFormat()
{
    Format f = emptyFormat();
    f.printTopLevelBeginning = nothingNameLevel;
    f.printTopLevelEnding = nothingNameLevel;
    f.printTopLevelArrayBeginning = nothingNameLevel;
    f.printTopLevelArrayEnding = nothingNameLevel;
    f.printComplexTypeBeginning = DDS_PrintFormatDefault_printComplexTypeBeginning;
    f.printComplexTypeEnding = nothingNameLevel;
    f.printPrimitiveTypeBeginning = DDS_PrintFormatDefault_printPrimitiveTypeBeginning;
    f.printPrimitiveTypeEnding = DDS_PrintFormatDefault_printPrimitiveTypeEnding;
    // An array heading looks like that of a structure, a name followed by a colon, and the items
    // follow below it.
    f.printArrayBeginning = DDS_PrintFormatDefault_printComplexTypeBeginning;
    f.printArrayEnding = nothingNameLevel;
    f.printComplexItemWithNameBeginning = DDS_PrintFormatDefault_printComplexItemWithNameBeginning;
    f.printComplexItemBeginning = DDS_PrintFormatDefault_printComplexItemBeginning;
    f.printComplexItemWithNameEnding = nothingNameIndexLevel;
    f.printComplexItemEnding = nothingIndexLevel;
    f.printPrimitiveItemBeginning = DDS_PrintFormatDefault_printPrimitiveItemBeginning;
    f.printPrimitiveItemEnding = DDS_PrintFormatDefault_printPrimitiveItemEnding;
    f.printArrayItemBeginning = DDS_PrintFormatDefault_printComplexItemBeginning;
    f.printArrayItemEnding = nothingIndexLevel;
    f.printUnionDiscriminatorBeginning = DDS_PrintFormatDefault_printUnionDiscriminatorBeginning;
    f.printUnionDiscriminatorEnding = DDS_PrintFormatDefault_printUnionDiscriminatorEnding;
    // An unset optional member prints like a primitive one, with NULL as its value and a newline
    // at the end.
    f.printUnsetOptionalMemberBeginning = DDS_PrintFormatDefault_printPrimitiveTypeBeginning;
    f.printUnsetOptionalMemberEnding = DDS_PrintFormatDefault_printPrimitiveTypeEnding;
    f.printIndent = DDS_PrintFormatDefault_printIndent;
    f.printEscapedChar = DDS_PrintFormatDefault_printEscapedChar;
    f.printEscapedString = DDS_PrintFormatDefault_printEscapedString;
    f.printEscapedWChar = DDS_PrintFormatDefault_printEscapedWChar;
    f.printEscapedWString = DDS_PrintFormatDefault_printEscapedWString;
    f.longDoubleBeginning = "<";
    f.longDoubleEnding = ">";
    f.charBeginning = "'";
    f.charEnding = "'";
    f.stringBeginning = "\"";
    f.stringEnding = "\"";
    f.enumBeginning = "";
    f.enumEnding = "";
    f.unsetOptionalMemberValue = "NULL";
    f.nanValue = "nan";
    f.infinityValue = "inf";
    // Empty and not null: plain text items are separated by their line breaks, but the slot must
    // still be filled.
    f.itemSeparator = "";
    f.newline = "\n";
    f.indentUnit = "   ";
    return f;
}

// Replaces the tags, escapes and value delimiters. The indent function, newline, indent unit, item
// separator, enumeration delimiters and the nan and inf texts come from the default format.
Format xmlFormat()
{
    Format f = defaultFormat();
    f.printTopLevelBeginning = DDS_PrintFormatXML_printTopLevelBeginning;
    f.printTopLevelEnding = DDS_PrintFormatXML_printTopLevelEnding;
    f.printTopLevelArrayBeginning = DDS_PrintFormatXML_printTopLevelBeginning;
    f.printTopLevelArrayEnding = DDS_PrintFormatXML_printTopLevelEnding;
    f.printComplexTypeBeginning = DDS_PrintFormatXML_printComplexTypeBeginning;
    f.printComplexTypeEnding = DDS_PrintFormatXML_printComplexTypeEnding;
    f.printPrimitiveTypeBeginning = DDS_PrintFormatXML_printPrimitiveTypeBeginning;
    f.printPrimitiveTypeEnding = DDS_PrintFormatXML_printPrimitiveTypeEnding;
    f.printArrayBeginning = DDS_PrintFormatXML_printComplexTypeBeginning;
    f.printArrayEnding = DDS_PrintFormatXML_printComplexTypeEnding;
    f.printComplexItemWithNameBeginning = DDS_PrintFormatXML_printComplexItemWithNameBeginning;
    f.printComplexItemBeginning = DDS_PrintFormatXML_printComplexItemBeginning;
    f.printComplexItemWithNameEnding = DDS_PrintFormatXML_printComplexItemWithNameEnding;
    f.printComplexItemEnding = DDS_PrintFormatXML_printComplexItemEnding;
    f.printPrimitiveItemBeginning = DDS_PrintFormatXML_printPrimitiveItemBeginning;
    f.printPrimitiveItemEnding = DDS_PrintFormatXML_printPrimitiveItemEnding;
    f.printArrayItemBeginning = DDS_PrintFormatXML_printComplexItemBeginning;
    f.printArrayItemEnding = DDS_PrintFormatXML_printComplexItemEnding;
    f.printUnionDiscriminatorBeginning = DDS_PrintFormatXML_printUnionDiscriminatorBeginning;
    f.printUnionDiscriminatorEnding = DDS_PrintFormatXML_printUnionDiscriminatorEnding;
    // Empty callbacks together with the empty value text below leave an unset optional member out
    // of the output.
    f.printUnsetOptionalMemberBeginning = nothingNameLevel;
    f.printUnsetOptionalMemberEnding = nothingNameLevel;
    f.printEscapedChar = DDS_PrintFormatXML_printEscapedChar;
    f.printEscapedString = DDS_PrintFormatXML_printEscapedString;
    f.printEscapedWChar = DDS_PrintFormatXML_printEscapedWChar;
    f.printEscapedWString = DDS_PrintFormatXML_printEscapedWString;
    f.longDoubleBeginning = "0x";
    f.longDoubleEnding = "";
    // Tags already delimit the values, so the quotes inherited from the default format are
    // cleared.
    f.charBeginning = "";
    f.charEnding = "";
    f.stringBeginning = "";
    f.stringEnding = "";
    f.unsetOptionalMemberValue = "";
    f.encloseTopLevel = DDS_BOOLEAN_TRUE;
    f.discriminatorPrintMode = 2;
    return f;
}

// Keeps the default format's single-character and wide-character escapes, string quotes, newline
// and indentation, and replaces the structure and string callbacks.
Format jsonFormat()
{
    Format f = defaultFormat();
    f.printTopLevelBeginning = DDS_PrintFormatJSON_printTopLevelBeginning;
    f.printTopLevelEnding = DDS_PrintFormatJSON_printTopLevelEnding;
    f.printTopLevelArrayBeginning = DDS_PrintFormatJSON_printTopLevelArrayBeginning;
    f.printTopLevelArrayEnding = DDS_PrintFormatJSON_printTopLevelArrayEnding;
    f.printComplexTypeBeginning = DDS_PrintFormatJSON_printComplexTypeBeginning;
    f.printComplexTypeEnding = DDS_PrintFormatJSON_printComplexTypeEnding;
    f.printPrimitiveTypeBeginning = DDS_PrintFormatJSON_printPrimitiveTypeBeginning;
    f.printPrimitiveTypeEnding = nothingNameLevel;
    // The one JSON callback with external linkage; it is defined further down, outside the unnamed
    // namespace.
    f.printArrayBeginning = DDS_PrintFormatJSON_printArrayBeginning;
    f.printArrayEnding = DDS_PrintFormatJSON_printArrayEnding;
    f.printComplexItemWithNameBeginning = DDS_PrintFormatJSON_printComplexItemWithNameBeginning;
    f.printComplexItemBeginning = DDS_PrintFormatJSON_printComplexItemBeginning;
    f.printComplexItemWithNameEnding = DDS_PrintFormatJSON_printComplexItemWithNameEnding;
    f.printComplexItemEnding = DDS_PrintFormatJSON_printComplexItemEnding;
    // Array elements that are primitive get no text of their own around them, so just the values
    // and separators appear on the line.
    f.printPrimitiveItemBeginning = nothingIndexLevel;
    f.printPrimitiveItemEnding = nothingIndexLevel;
    f.printArrayItemBeginning = DDS_PrintFormatJSON_printArrayItemBeginning;
    f.printArrayItemEnding = DDS_PrintFormatJSON_printArrayItemEnding;
    f.printUnionDiscriminatorBeginning = DDS_PrintFormatJSON_printUnionDiscriminatorBeginning;
    f.printUnionDiscriminatorEnding = nothingLevel;
    f.printUnsetOptionalMemberBeginning = nothingNameLevel;
    f.printUnsetOptionalMemberEnding = nothingNameLevel;
    f.printEscapedString = DDS_PrintFormatJSON_printEscapedString;
    // JSON has no hexadecimal number syntax, so the value is wrapped in quotes and becomes a
    // string.
    f.longDoubleBeginning = "\"0x";
    f.longDoubleEnding = "\"";
    // JSON has no character type; a character is written as a string in double quotes.
    f.charBeginning = "\"";
    f.charEnding = "\"";
    f.enumBeginning = "\"";
    f.enumEnding = "\"";
    f.unsetOptionalMemberValue = "";
    // NaN and infinity have no JSON number form, so both are quoted to keep the document
    // parseable.
    f.nanValue = "\"NaN\"";
    f.infinityValue = "\"Infinity\"";
    f.itemSeparator = ",";
    f.encloseTopLevel = DDS_BOOLEAN_TRUE;
    f.discriminatorPrintMode = 0;
    return f;
}

// Shared by DDS_PrintFormat_initialize and the conversion from a property. It overwrites the whole
// structure, so changes made to a format beforehand are lost.
DDS_ReturnCode_t initializeKind(struct DDS_PrintFormat *format, int kind)
{
    const char *const function = "DDS_PrintFormat_initialize";
    if (format == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The kind arrives as an int, so values outside the enumeration reach the default case, which
    // resets the format to the empty one and reports a bad parameter.
    switch (kind) {
    case DDS_PRINT_FORMAT_KIND_DEFAULT: *format = defaultFormat(); return DDS_RETCODE_OK;
    case DDS_PRINT_FORMAT_KIND_XML: *format = xmlFormat(); return DDS_RETCODE_OK;
    case DDS_PRINT_FORMAT_KIND_JSON: *format = jsonFormat(); return DDS_RETCODE_OK;
    default:
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "formatKind");
        *format = emptyFormat();
        return DDS_RETCODE_BAD_PARAMETER;
    }
}

}  // namespace

extern "C" {

const struct DDS_PrintFormatProperty DDS_PRINT_FORMAT_PROPERTY_DEFAULT = DDS_PRINT_FORMAT_PROPERTY_DEFAULT_INITIALIZER;

// A named array starts a new line and writes its key; an unnamed one is just an opening bracket at
// the current position.
void DDS_PrintFormatJSON_printArrayBeginning(const struct DDS_PrintFormat *f, struct VOXXMLSaveContext *c,
                                             const char *name, DDS_Long level)
{
    if (name != nullptr) {
        out(c, "%s", f->newline);
        indent(f, c, level);
        out(c, "\"%s\":[", name);
    } else {
        out(c, "[");
    }
}

DDS_ReturnCode_t DDS_PrintFormat_initialize(struct DDS_PrintFormat *format, DDS_PrintFormatKind kind)
{
    return initializeKind(format, kindValue(kind));
}

// Checks its arguments and changes nothing in the format. The formats built here hold pointers to
// functions and string literals, which are not freed.
DDS_ReturnCode_t DDS_PrintFormat_finalize(struct DDS_PrintFormat *format, DDS_PrintFormatKind kind)
{
    if (format == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Accepts 0 to 2; the value is compared as an int so that out-of-range kinds are seen as such.
    if (kindValue(kind) < 0 || kindValue(kind) > 2) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "formatKind");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_RETCODE_OK;
}

// Returns a heap-allocated format that the caller owns and gives back through
// DDS_PrintFormat_delete, or null if allocation or initialization fails.
struct DDS_PrintFormat *DDS_PrintFormat_new(DDS_PrintFormatKind kind)
{
    struct DDS_PrintFormat *format = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&format, struct DDS_PrintFormat)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d,
                         static_cast<int>(sizeof(struct DDS_PrintFormat)));
        return nullptr;
    }
    if (DDS_PrintFormat_initialize(format, kind) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_INIT_FAILURE_s, "DDS_PrintFormat object");
        // An unknown kind leaves an empty format behind, so the structure is freed and not handed
        // out.
        VOXOsapiHeap_freeStructure(format);
        return nullptr;
    }
    return format;
}

// The result of finalize is ignored on purpose of cleanup: a wrong kind is logged, but the memory
// is freed all the same. A null format is logged and otherwise ignored.
void DDS_PrintFormat_delete(struct DDS_PrintFormat *format, DDS_PrintFormatKind kind)
{
    if (format == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    (void) DDS_PrintFormat_finalize(format, kind);
    VOXOsapiHeap_freeStructure(format);
}

// A format is valid when its callbacks and literals are all non-null. Empty strings pass, and
// settings such as indents and the enclosing flag are not examined.
DDS_Boolean DDS_PrintFormat_is_valid(const struct DDS_PrintFormat *f)
{
    if (f == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    // Callbacks and literals are gathered as untyped pointers so that one loop can test them.
    const void *slots[] = {
        reinterpret_cast<const void *>(f->printTopLevelBeginning), reinterpret_cast<const void *>(f->printTopLevelEnding),
        reinterpret_cast<const void *>(f->printTopLevelArrayBeginning),
        reinterpret_cast<const void *>(f->printTopLevelArrayEnding),
        reinterpret_cast<const void *>(f->printComplexTypeBeginning),
        reinterpret_cast<const void *>(f->printComplexTypeEnding),
        reinterpret_cast<const void *>(f->printPrimitiveTypeBeginning),
        reinterpret_cast<const void *>(f->printPrimitiveTypeEnding), reinterpret_cast<const void *>(f->printArrayBeginning),
        reinterpret_cast<const void *>(f->printArrayEnding),
        reinterpret_cast<const void *>(f->printComplexItemWithNameBeginning),
        reinterpret_cast<const void *>(f->printComplexItemBeginning),
        reinterpret_cast<const void *>(f->printComplexItemWithNameEnding),
        reinterpret_cast<const void *>(f->printComplexItemEnding),
        reinterpret_cast<const void *>(f->printPrimitiveItemBeginning),
        reinterpret_cast<const void *>(f->printPrimitiveItemEnding),
        reinterpret_cast<const void *>(f->printArrayItemBeginning),
        reinterpret_cast<const void *>(f->printArrayItemEnding),
        reinterpret_cast<const void *>(f->printUnionDiscriminatorBeginning),
        reinterpret_cast<const void *>(f->printUnionDiscriminatorEnding),
        reinterpret_cast<const void *>(f->printUnsetOptionalMemberBeginning),
        reinterpret_cast<const void *>(f->printUnsetOptionalMemberEnding), reinterpret_cast<const void *>(f->printIndent),
        reinterpret_cast<const void *>(f->printEscapedChar), reinterpret_cast<const void *>(f->printEscapedString),
        reinterpret_cast<const void *>(f->printEscapedWChar), reinterpret_cast<const void *>(f->printEscapedWString),
        f->longDoubleBeginning, f->longDoubleEnding, f->charBeginning, f->charEnding, f->stringBeginning,
        f->stringEnding, f->enumBeginning, f->enumEnding, f->unsetOptionalMemberValue, f->nanValue, f->infinityValue,
        f->itemSeparator, f->newline, f->indentUnit};
    // Stops the build if the list above gains or loses an entry. It does not notice a new member
    // of the structure, which has to be added to the list by hand.
    static_assert(sizeof slots / sizeof slots[0] == 41, "27 callbacks and 14 literals");
    for (const void *slot : slots) {
        if (slot == nullptr) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

// Builds a format of the property's kind and then applies the property's settings to it. A null
// property, a null format and an unknown kind all return DDS_RETCODE_ERROR, even though the helper
// reports a bad parameter for the last two.
DDS_ReturnCode_t DDS_PrintFormatProperty_to_print_format(const struct DDS_PrintFormatProperty *property,
                                                         struct DDS_PrintFormat *format)
{
    if (property == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "property");
        return DDS_RETCODE_ERROR;
    }
    // Must come before the assignments below, since it replaces the whole structure and would undo
    // them.
    if (initializeKind(format, kindValue(property->kind)) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INITIALIZE_FAILURE_s, "printFormat");
        return DDS_RETCODE_ERROR;
    }
    // The property asks for integers while the format asks for names, so the flag is inverted.
    format->printEnumNames = property->enum_as_int ? DDS_BOOLEAN_FALSE : DDS_BOOLEAN_TRUE;
    // Overrides the kind's own choice: XML and JSON enclose the top level by default, but the
    // property decides here.
    format->encloseTopLevel = property->enclose_top_level;
    format->topLevelIndent = 0;
    // Replaces the 3 that the freshly built format carries; compact output lowers it to 0 below.
    format->initialIndent = 1;
    // Compact output needs no callbacks of its own: with newline and indent unit empty, the same
    // ones write everything on one line. A JSON object with a single member a of value 1 becomes
    // {"a":1}. The literals are set to empty strings, not null, so the format stays valid.
    if (!property->pretty_print) {
        format->newline = "";
        format->indentUnit = "";
        format->initialIndent = 0;
    }
    return DDS_RETCODE_OK;
}

}  // extern "C"
