// Text-to-value converters, bit masks and element lookups of the XML tag classes.
#include "ddsxml/dds_c_xml_converters.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/dds_log.h"
#include "osapi/osapi_utility.h"
#include "zizo/zizo_string.h"

namespace {

// A line number can be had only from a context with a parser, so the failure helpers ask here
// first and otherwise use a message without the number.
bool readingDocument(const DDS_XMLContext *context)
{
    return context != nullptr && context->parser != nullptr;
}

// Logs under the name of the calling converter, passed in as method, and then raises the context's
// error flag. Several converters return void, so for them that flag is how a failure reaches the
// caller.
void parseFailure(const char *method, DDS_XMLContext *context, const char *text)
{
    if (readingDocument(context)) {
        DDSLog_exceptionFor(method, DDS_SUBMODULE_MASK_XML, VOXXML_LOG_PARSER_PARSE_FAILURE_ds,
                            VOXXMLContext_getCurrentLineNumber(context), text);
    } else {
        DDSLog_exceptionFor(method, DDS_SUBMODULE_MASK_XML, VOXXML_LOG_PARSER_PARSE_FAILURE_s, text);
    }
    // A null context still gets the log entry above, in the form without a line number; it just
    // has no flag to set.
    if (context != nullptr) {
        context->error = 1;
    }
}

// The context must not be null here, since the flag is set without a test. convertNumber gets here
// only after checkArguments has turned a null context away.
void noDigitFailure(const char *method, DDS_XMLContext *context)
{
    if (readingDocument(context)) {
        DDSLog_exceptionTemplateFor(method, DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILED_TO_PARSE_TEMPLATE,
                                    "Line %d: No valid digit found\n",
                                    VOXXMLContext_getCurrentLineNumber(context));
    } else {
        DDSLog_exceptionTemplateFor(method, DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILED_TO_PARSE_TEMPLATE,
                                    "No valid digit found\n");
    }
    context->error = 1;
}

// The two failures are kept apart because the converters report them with different messages.
enum class NumberStatus { Read, NoDigit, OutOfRange };

// Base of a number text: 16 when it begins with "0x" or "0X" (after blanks and a sign), else 10.
int numberBase(const char *text)
{
    // Blanks and one sign are stepped over only to find the prefix; the readers get the whole text
    // again. For " -0x1F" the scan stops at "0x", which gives 16.
    while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n') {
        ++text;
    }
    if (*text == '-' || *text == '+') {
        ++text;
    }
    // A leading zero alone does not mean octal: "010" gets base 10 and reads as ten. text[1] is
    // looked at only when text[0] is '0', so an empty text is not read past its terminator.
    return text[0] == '0' && (text[1] == 'x' || text[1] == 'X') ? 16 : 10;
}

// Reads a 32-bit number with the core's readers; characters after the digits are ignored. A number
// beyond 32 bits is refused rather than cut.
NumberStatus readNumber(const char *text, DDS_Long *value)
{
    int32_t number = 0;
    // A zero return is taken as no number found, so the range is looked at only after digits were
    // read.
    if (VOXOsapiUtility_strtolWithBase(text, nullptr, &number, numberBase(text)) == 0) {
        return NumberStatus::NoDigit;
    }
    // The output is written only past this point, so a refused number leaves it as it was. For
    // example, 3000000000 is above 2147483647 and does not fit here, while the unsigned overload
    // has room for it.
    if (errno == ERANGE) {
        return NumberStatus::OutOfRange;
    }
    *value = number;
    return NumberStatus::Read;
}

// Takes the same steps with the unsigned reader. The type of the output pointer picks the
// overload, which lets convertNumber serve both signed and unsigned values.
NumberStatus readNumber(const char *text, DDS_UnsignedLong *value)
{
    uint32_t number = 0;
    if (VOXOsapiUtility_strtoulWithBase(text, nullptr, &number, numberBase(text)) == 0) {
        return NumberStatus::NoDigit;
    }
    if (errno == ERANGE) {
        return NumberStatus::OutOfRange;
    }
    *value = number;
    return NumberStatus::Read;
}

// Reads a 32-bit number as the converters do; on failure logs and sets the error flag.
template <typename T>
bool convertNumber(const char *method, const char *str, T *value, DDS_XMLContext *context)
{
    // The number goes into a local first, so *value keeps its earlier content on both failures.
    // Its type T also selects the readNumber overload.
    T number = 0;
    switch (readNumber(str, &number)) {
    case NumberStatus::NoDigit:
        noDigitFailure(method, context);
        return false;
    case NumberStatus::OutOfRange:
        parseFailure(method, context, "integer out of range");
        return false;
    // Only a number that was read leaves the switch; the other two cases have already returned
    // false.
    case NumberStatus::Read:
        break;
    }
    *value = number;
    return true;
}

// The value is a long long so that one table type can hold negative constants as well as unsigned
// ones. Each converter casts it to its own type.
struct Symbol {
    const char *name;
    long long value;
};

// Case-insensitive match of text against name or, for "DDS_" names, name without the prefix.
bool matchesSymbol(const char *text, const char *name)
{
    // The full name is tried first, which is the only way to match names without the "DDS_"
    // prefix, such as "MAX_PRIORITY".
    if (ZIZOString_iCompare(text, name) == 0) {
        return true;
    }
    // The prefix is looked for in the table's name, not in the text, and name + 4 skips its four
    // characters. Thus "length_auto" matches "DDS_LENGTH_AUTO".
    return std::strncmp(name, "DDS_", 4) == 0 && ZIZOString_iCompare(text, name + 4) == 0;
}

// The array size is deduced from the table, so entries can be added without updating a count. The
// first match wins, and the result points into the table itself. The whole text must match; blanks
// around a name make it unknown.
template <std::size_t N>
const Symbol *findSymbol(const char *text, const Symbol (&table)[N])
{
    for (const Symbol &symbol : table) {
        if (matchesSymbol(text, symbol.name)) {
            return &symbol;
        }
    }
    return nullptr;
}

// Several names share a value, so the number does not tell which one was written:
// "LENGTH_UNLIMITED" and "THREAD_STACK_SIZE_DEFAULT" both give -1. The named priorities likewise
// all give one marker constant.
const Symbol SIGNED_SYMBOLS[] = {
        {"DDS_LENGTH_UNLIMITED", -1},
        {"DDS_LENGTH_AUTO", -2},
        {"DDS_AUTO_COUNT", -2},
        {"DDS_ALLOCATIONSETTINGS_INCREMENTAL_COUNT_AUTO", -1},
        {"DDS_AUTO_MAX_TOTAL_INSTANCES", 0},
        {"DDS_DURATION_INFINITE_SEC", 2147483647},
        {"DDS_DURATION_AUTO_SEC", -1},
        {"DDS_DURATION_ZERO_SEC", 0},
        {"DDS_THREAD_PRIORITY_DEFAULT", DDS_XML_THREAD_PRIORITY_SYMBOLIC},
        {"DDS_THREAD_PRIORITY_HIGH", DDS_XML_THREAD_PRIORITY_SYMBOLIC},
        {"DDS_THREAD_PRIORITY_ABOVE_NORMAL", DDS_XML_THREAD_PRIORITY_SYMBOLIC},
        {"DDS_THREAD_PRIORITY_NORMAL", DDS_XML_THREAD_PRIORITY_SYMBOLIC},
        {"DDS_THREAD_PRIORITY_BELOW_NORMAL", DDS_XML_THREAD_PRIORITY_SYMBOLIC},
        {"DDS_THREAD_PRIORITY_LOW", DDS_XML_THREAD_PRIORITY_SYMBOLIC},
        {"MAX_PRIORITY", DDS_XML_THREAD_PRIORITY_SYMBOLIC},
        {"NORM_PRIORITY", DDS_XML_THREAD_PRIORITY_SYMBOLIC},
        {"MIN_PRIORITY", DDS_XML_THREAD_PRIORITY_SYMBOLIC},
        {"DDS_THREAD_STACK_SIZE_DEFAULT", -1},
};

// The compression names carry no "DDS_" prefix here, so "best_speed" gives 1, but "DDS_BEST_SPEED"
// matches nothing and is then tried as a number.
const Symbol UNSIGNED_SYMBOLS[] = {
        {"DDS_DURATION_INFINITE_NSEC", 2147483647},
        {"DDS_DURATION_AUTO_NSEC", 0},
        {"DDS_DURATION_ZERO_NSEC", 0},
        {"DDS_RTPS_AUTO_ID", 0},
        {"BEST_COMPRESSION", 10},
        {"COMPRESSION_LEVEL_BEST_COMPRESSION", 10},
        {"BEST_SPEED", 1},
        {"COMPRESSION_LEVEL_BEST_SPEED", 1},
        {"DEFAULT", 10},
        {"COMPRESSION_LEVEL_DEFAULT", 10},
};

// These are identifiers, not mask bits. The masks built by
// DDS_XMLHelper_data_representation_mask_from_str use the bit at that position: XCDR2 is 2 here
// and 1 << 2 = 0x4 there.
const Symbol DATA_REPRESENTATION_SYMBOLS[] = {
        {"DDS_XCDR_DATA_REPRESENTATION", 0},
        {"DDS_XML_DATA_REPRESENTATION", 1},
        {"DDS_XCDR2_DATA_REPRESENTATION", 2},
        {"DDS_AUTO_DATA_REPRESENTATION", -1},
};

// The common argument checks of the converters: a NULL context is only logged; a NULL value or
// text is logged and sets the error flag.
bool checkArguments(const char *method, const void *value, const char *str, DDS_XMLContext *context)
{
    // The context comes first because both later checks write to its error flag.
    if (context == nullptr) {
        DDSLog_exceptionFor(method, DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "context");
        return false;
    }
    if (value == nullptr) {
        DDSLog_exceptionFor(method, DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "value");
        context->error = 1;
        return false;
    }
    if (str == nullptr) {
        DDSLog_exceptionFor(method, DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "str");
        context->error = 1;
        return false;
    }
    return true;
}

// Needs a context that is not null; DDS_XMLHelper_get_bitmask_values provides a local one when its
// caller has none.
void maskFailure(DDS_XMLContext *context, const char *first, const char *reason)
{
    DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOXXML_LOG_PARSER_PARSE_FAILURE_dss, VOXXMLContext_getCurrentLineNumber(context),
                     first, reason);
    context->error = 1;
}

}  // namespace

extern "C" {

// Compares the whole text with both lists, ignoring case but not blanks: "YES" is true, while "
// yes" and "2" fail. On failure *value is not written.
void DDS_XMLHelper_str_to_boolean(DDS_Boolean *value, const char *str, DDS_XMLContext *context)
{
    // Taken here because __func__ inside a shared helper would give the helper's name instead of
    // this one.
    const char *const METHOD = __func__;
    static const char *const TRUE_WORDS[] = {"true", "yes", "1", "DDS_BOOLEAN_TRUE", "BOOLEAN_TRUE"};
    static const char *const FALSE_WORDS[] = {"false", "no", "0", "DDS_BOOLEAN_FALSE", "BOOLEAN_FALSE"};
    if (!checkArguments(METHOD, value, str, context)) {
        return;
    }
    for (const char *word : TRUE_WORDS) {
        if (ZIZOString_iCompare(str, word) == 0) {
            *value = DDS_BOOLEAN_TRUE;
            return;
        }
    }
    for (const char *word : FALSE_WORDS) {
        if (ZIZOString_iCompare(str, word) == 0) {
            *value = DDS_BOOLEAN_FALSE;
            return;
        }
    }
    parseFailure(METHOD, context, "boolean expected");
}

void DDS_XMLHelper_str_to_int(DDS_Long *value, const char *str, DDS_XMLContext *context)
{
    const char *const METHOD = __func__;
    if (!checkArguments(METHOD, value, str, context)) {
        return;
    }
    // Names are tried before digits, so "DDS_LENGTH_AUTO" gives -2 and "12" falls through to the
    // number reader. An unknown word ends there too and is reported as having no digit.
    if (const Symbol *symbol = findSymbol(str, SIGNED_SYMBOLS)) {
        *value = static_cast<DDS_Long>(symbol->value);
        return;
    }
    convertNumber(METHOD, str, value, context);
}

void DDS_XMLHelper_str_to_int_with_interval(DDS_Long *value, const char *str, DDS_Long lower,
                                            DDS_Long upper, DDS_XMLContext *context)
{
    const char *const METHOD = __func__;
    if (!checkArguments(METHOD, value, str, context)) {
        return;
    }
    // Only the unlimited length is known by name here. Other names from SIGNED_SYMBOLS, such as
    // "DDS_LENGTH_AUTO", go to the number reader and fail.
    if (ZIZOString_iCompare(str, "DDS_LENGTH_UNLIMITED") == 0 ||
        ZIZOString_iCompare(str, "LENGTH_UNLIMITED") == 0) {
        *value = DDS_LENGTH_UNLIMITED;
    } else if (!convertNumber(METHOD, str, value, context)) {
        return;
    }
    // Both bounds are inclusive and apply to the unlimited value as well, so a caller that allows
    // it needs a lower bound that admits it. *value is already stored at this point, so only the
    // error flag tells that it is out of range.
    if (*value < lower || *value > upper) {
        char text[100];
        // The fixed words take 36 characters and two 32-bit numbers at most 11 each, so 59 bytes
        // with the terminator fit in the buffer.
        std::snprintf(text, sizeof(text), "integer in the interval [%d,%d] expected", lower, upper);
        parseFailure(METHOD, context, text);
    }
}

void DDS_XMLHelper_str_to_unsigned_int(DDS_UnsignedLong *value, const char *str, DDS_XMLContext *context)
{
    const char *const METHOD = __func__;
    if (!checkArguments(METHOD, value, str, context)) {
        return;
    }
    // This table is separate from the signed one, so "DDS_LENGTH_UNLIMITED" is no name here and
    // goes on to the number reader.
    if (const Symbol *symbol = findSymbol(str, UNSIGNED_SYMBOLS)) {
        *value = static_cast<DDS_UnsignedLong>(symbol->value);
        return;
    }
    convertNumber(METHOD, str, value, context);
}

void DDS_XMLHelper_str_to_double(DDS_Double *value, const char *str, DDS_XMLContext *context)
{
    const char *const METHOD = __func__;
    if (!checkArguments(METHOD, value, str, context)) {
        return;
    }
    // strtod sets end to the first character it did not use. Text after the number is ignored, so
    // "1.5s" gives 1.5.
    char *end = nullptr;
    *value = std::strtod(str, &end);
    // Nothing was converted. strtod returns 0 in this case too, so without the comparison a word
    // such as "abc" would pass as a real zero.
    if (end == str) {
        *value = 0.0;
        parseFailure(METHOD, context, "double expected");
    }
}

// Reports failure twice, by its result and by the context's error flag; with a null context only
// the result is left. *value is written only on success.
DDS_Boolean DDS_XMLHelper_strToShort(DDS_Short *value, const char *str, DDS_XMLContext *context)
{
    const char *const METHOD = __func__;
    if (!checkArguments(METHOD, value, str, context)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (const Symbol *symbol = findSymbol(str, DATA_REPRESENTATION_SYMBOLS)) {
        *value = static_cast<DDS_Short>(symbol->value);
        return DDS_BOOLEAN_TRUE;
    }
    DDS_Long number = 0;
    // Reading 32 bits first tells a number too big for a short from a text that is no number:
    // "40000" is read and then refused by the range test below.
    const NumberStatus status = readNumber(str, &number);
    if (status == NumberStatus::NoDigit) {
        parseFailure(METHOD, context, "short expected. Found non-integer.");
        return DDS_BOOLEAN_FALSE;
    }
    if (status == NumberStatus::OutOfRange || number < -32768 || number > 32767) {
        parseFailure(METHOD, context, "short expected. Found long.");
        return DDS_BOOLEAN_FALSE;
    }
    *value = static_cast<DDS_Short>(number);
    return DDS_BOOLEAN_TRUE;
}

// Cuts the text at each '|', trims the element, looks it up and ORs its value into *mask. Bits
// already set stay, so a caller who wants only the named bits must clear the mask first. When an
// element fails, the bits of those before it remain.
DDS_Boolean DDS_XMLHelper_get_bitmask_values(DDS_UnsignedLong *mask, const char *name, const char *text,
                                             const struct DDS_XMLHelperMaskEntry *entries, int entry_count,
                                             DDS_XMLContext *context)
{
    // Stands in when the caller gives no context, so the steps below can set an error flag without
    // testing. That flag is lost on return, and the result alone tells such a caller of a failure.
    DDS_XMLContext localContext = {nullptr, 0, nullptr, 0};
    DDS_XMLContext *ctx = context != nullptr ? context : &localContext;
    if (mask == nullptr || text == nullptr || (entries == nullptr && entry_count > 0)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, mask == nullptr ? "mask" : "text");
        ctx->error = 1;
        return DDS_BOOLEAN_FALSE;
    }
    const char *label = name != nullptr ? name : "";
    char buffer[DDS_XML_HELPER_MASK_TEXT_MAX];
    // The >= keeps one byte for the terminator, which makes the copy below fit.
    if (std::strlen(text) >= sizeof(buffer)) {
        maskFailure(ctx, label, "mask too long");
        return DDS_BOOLEAN_FALSE;
    }
    // The work is done on a copy because separating the elements overwrites each '|' with a
    // terminator.
    std::strcpy(buffer, text);
    // An empty text names no element and succeeds with the mask unchanged. A text of blanks only
    // is not empty here and fails as malformed once trimmed.
    if (buffer[0] == '\0') {
        return DDS_BOOLEAN_TRUE;
    }
    char *piece = buffer;
    while (piece != nullptr) {
        // Must come before the trim: it ends the piece at the separator, so that trimming and
        // matching see one element only.
        char *rest = DDS_XMLHelper_separateFirstElementFromMask(piece);
        if (VOXXMLHelper_strTrim(piece) == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOXXML_LOG_PARSER_INTERNAL_FAILURE_ds, VOXXMLContext_getCurrentLineNumber(ctx),
                             "trim string");
            ctx->error = 1;
            return DDS_BOOLEAN_FALSE;
        }
        // Catches a missing element: "A|" leaves an empty rest and "A||B" an empty middle, and
        // both fail.
        if (piece[0] == '\0') {
            maskFailure(ctx, label, "is malformed");
            return DDS_BOOLEAN_FALSE;
        }
        const struct DDS_XMLHelperMaskEntry *match = nullptr;
        for (int i = 0; i < entry_count && match == nullptr; ++i) {
            // An entry has room for three names, so a larger name_count is cut to that.
            const int names = entries[i].name_count < 3 ? entries[i].name_count : 3;
            for (int j = 0; j < names && match == nullptr; ++j) {
                if (entries[i].names[j] != nullptr && ZIZOString_iCompare(piece, entries[i].names[j]) == 0) {
                    match = &entries[i];
                }
            }
        }
        if (match == nullptr) {
            maskFailure(ctx, piece, "is not a valid mask");
            return DDS_BOOLEAN_FALSE;
        }
        // A known but unsupported element is only warned about; its bits are left out and the walk
        // goes on.
        if (match->unsupported) {
            DDSLog_warn(DDS_SUBMODULE_MASK_XML, DDS_LOG_XML_PARSER_UNSUPPORTED_VALUE_VANTOR_ds,
                        VOXXMLContext_getCurrentLineNumber(ctx), piece);
        } else {
            *mask |= match->value;
        }
        piece = rest;
    }
    return DDS_BOOLEAN_TRUE;
}

// Clears the mask before collecting, so the result holds only the named bits.
// "STDIO|REALTIME_PRIORITY" gives 0x2 | 0x8 = 0xA, and MASK_DEFAULT adds no bit.
DDS_Boolean DDS_XMLHelper_str_to_thread_settings_kind_mask(DDS_UnsignedLong *mask, const char *name,
                                                           const char *text, DDS_XMLContext *context)
{
    static const struct DDS_XMLHelperMaskEntry ENTRIES[] = {
            {0x0, 3, {"MASK_DEFAULT", "DDS_THREAD_SETTINGS_KIND_MASK_DEFAULT", "THREAD_SETTINGS_KIND_MASK_DEFAULT"}, 0},
            {0x1, 3, {"FLOATING_POINT", "DDS_THREAD_SETTINGS_FLOATING_POINT", "THREAD_SETTINGS_FLOATING_POINT"}, 0},
            {0x2, 3, {"STDIO", "DDS_THREAD_SETTINGS_STDIO", "THREAD_SETTINGS_STDIO"}, 0},
            {0x8, 3, {"REALTIME_PRIORITY", "DDS_THREAD_SETTINGS_REALTIME_PRIORITY", "THREAD_SETTINGS_REALTIME_PRIORITY"}, 0},
            {0x10, 3, {"PRIORITY_ENFORCE", "DDS_THREAD_SETTINGS_PRIORITY_ENFORCE", "THREAD_SETTINGS_PRIORITY_ENFORCE"}, 0},
    };
    if (mask == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "mask");
        return DDS_BOOLEAN_FALSE;
    }
    *mask = 0;
    return DDS_XMLHelper_get_bitmask_values(mask, name, text, ENTRIES,
                                            static_cast<int>(sizeof(ENTRIES) / sizeof(ENTRIES[0])), context);
}

// Returns the mask itself, so "xcdr|xml" gives 0x1 | 0x2 = 0x3. A result of 0 can mean an empty
// text or a first element that was refused.
DDS_UnsignedLong DDS_XMLHelper_data_representation_mask_from_str(const char *name, const char *text)
{
    static const struct DDS_XMLHelperMaskEntry ENTRIES[] = {
            {0x1, 1, {"xcdr", nullptr, nullptr}, 0},
            {0x4, 1, {"xcdr2", nullptr, nullptr}, 0},
            {0x2, 1, {"xml", nullptr, nullptr}, 0},
    };
    DDS_UnsignedLong mask = 0;
    DDS_XMLHelper_get_bitmask_values(&mask, name, text, ENTRIES,
                                     static_cast<int>(sizeof(ENTRIES) / sizeof(ENTRIES[0])), nullptr);
    return mask;
}

// Changes the caller's buffer: "a,b,c" becomes "a" and the result points at "b,c" inside the same
// buffer. Null means that no comma was left, so the text is the last element. Blanks are kept.
char *DDS_XMLHelper_separateFirstElementFromCommaSeparatedList(char *text)
{
    char *separator = text != nullptr ? std::strchr(text, ',') : nullptr;
    if (separator == nullptr) {
        return nullptr;
    }
    *separator = '\0';
    return separator + 1;
}

char *DDS_XMLHelper_separateFirstElementFromMask(char *text)
{
    char *separator = text != nullptr ? std::strchr(text, '|') : nullptr;
    if (separator == nullptr) {
        return nullptr;
    }
    *separator = '\0';
    return separator + 1;
}

int DDS_XMLContext_get_current_line_number(DDS_XMLContext *context)
{
    if (context == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "context");
        return 0;
    }
    return VOXXMLContext_getCurrentLineNumber(context);
}

const char *DDS_XMLHelper_get_attribute_value(const char **attr_list, const char *name)
{
    if (attr_list == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "attr_list");
        return nullptr;
    }
    if (name == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "name");
        return nullptr;
    }
    return VOXXMLHelper_getAttribute(attr_list, name);
}

// The result is no copy: it points into the name that the base element returned, past a leading
// "::" if there is one. "::Lib::Profile" gives "Lib::Profile". Null means no base or no name.
const char *DDS_XMLHelper_get_qualified_base_name(DDS_XMLObject *self)
{
    DDS_XMLObject *base = self != nullptr ? VOXXMLObject_getBase(self) : nullptr;
    if (base == nullptr) {
        return nullptr;
    }
    const char *name = VOXXMLObject_getFullyQualifiedName(base);
    if (name != nullptr && std::strncmp(name, "::", 2) == 0) {
        name += 2;
    }
    return name;
}

DDS_Boolean DDS_XMLHelper_is_parent_and_child(DDS_XMLObject *parent, DDS_XMLObject *child)
{
    if (parent == nullptr || child == nullptr || VOXXMLObject_getParent(child) == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_XMLObject *actual = VOXXMLObject_getParent(child);
    return actual == parent && ZIZOString_compare(VOXXMLObject_getFullyQualifiedName(actual),
                                                  VOXXMLObject_getFullyQualifiedName(parent)) == 0
                   ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Looks at direct children only and compares case-sensitively. Children without a name are passed
// over, and the first match in sibling order wins.
DDS_XMLObject *DDS_XMLHelper_get_child_by_name(DDS_XMLObject *self, const char *name)
{
    if (self == nullptr || name == nullptr) {
        return nullptr;
    }
    for (DDS_XMLObject *child = VOXXMLObject_getFirstChild(self); child != nullptr;
         child = VOXXMLObject_getNextSibling(child)) {
        const char *childName = VOXXMLObject_getName(child);
        if (childName != nullptr && std::strcmp(childName, name) == 0) {
            return child;
        }
    }
    return nullptr;
}

// The tag is checked only on the first child with that name. If its tag differs the result is
// null, even when a later sibling has the same name.
DDS_XMLObject *DDS_XMLHelper_get_child_by_name_and_tag(DDS_XMLObject *self, const char *name, const char *tag)
{
    DDS_XMLObject *child = DDS_XMLHelper_get_child_by_name(self, name);
    if (child == nullptr || tag == nullptr || std::strcmp(VOXXMLObject_getTagName(child), tag) != 0) {
        return nullptr;
    }
    return child;
}

// Runs the look-up from each child of the root in turn and stops at the first element found. That
// element must carry one of the type tags; otherwise the search ends with null instead of trying
// the next child.
DDS_XMLObject *DDS_XMLHelper_lookupXmlTypeCode(DDS_XMLObject *root, const char *name)
{
    const char *const METHOD = __func__;
    static const char *const TYPE_TAGS[] = {"struct", "union", "enum", "valuetype", "sparse_valuetype"};
    if (root == nullptr || name == nullptr) {
        return nullptr;
    }
    for (DDS_XMLObject *child = VOXXMLObject_getFirstChild(root); child != nullptr;
         child = VOXXMLObject_getNextSibling(child)) {
        DDS_XMLObject *found = VOXXMLObject_lookUp(child, name);
        if (found == nullptr) {
            continue;
        }
        for (const char *tag : TYPE_TAGS) {
            if (std::strcmp(VOXXMLObject_getTagName(found), tag) == 0) {
                return found;
            }
        }
        if (DDSLog_enabled(VOX_LOG_BIT_EXCEPTION, DDS_SUBMODULE_MASK_XML)) {
            VOXLogParamString_printWithParams(-1, VOX_LOG_BIT_EXCEPTION, VOX_LOG_MODULE_DDS, __FILE__, __LINE__,
                                              METHOD, "%s: Type element with name \"%s\" is not a type definition\n",
                                              METHOD, name);
        }
        return nullptr;
    }
    DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_GET_FAILURE_s, "XMLTypeCode");
    return nullptr;
}

// Prints the element, then its children one level deeper, then the closing tag, so the recursion
// goes as deep as the tree.
void DDS_XMLHelper_print_xml_tree(DDS_XMLObject *self, int depth)
{
    if (self == nullptr) {
        return;
    }
    // Two blanks per level, with a negative depth treated as 0. The "%*s" below pads an empty
    // string to this width, so depth 2 prints four blanks.
    const int indent = depth > 0 ? depth * 2 : 0;
    const char *name = VOXXMLObject_getName(self);
    std::printf("%*s<%s name=\"%s\">\n", indent, "", VOXXMLObject_getTagName(self), name != nullptr ? name : "");
    for (DDS_XMLObject *child = VOXXMLObject_getFirstChild(self); child != nullptr;
         child = VOXXMLObject_getNextSibling(child)) {
        DDS_XMLHelper_print_xml_tree(child, depth + 1);
    }
    std::printf("%*s</%s>\n", indent, "", VOXXMLObject_getTagName(self));
}

}  // extern "C"
