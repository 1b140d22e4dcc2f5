/* IDL text of one TypeCode. The text is built in a std::string from the accessors that read both
 * forms of a TypeCode, then copied into the caller's buffer under the size-query contract. */
#include "cdr/cdr_typecode_print.h"

#include <cstring>
#include <string>

#include "cdr/cdr_interpreter.h"
#include "cdr/cdr_typecode.h"

namespace {

using TC = VOXCdrTypeCode;

// Nesting of anonymous types (sequences, arrays) accepted in one type expression.
constexpr int kMaxDepth = 64;
// One indentation level. indent() repeats it, so the largest accepted level of 4096 puts 16384
// blanks before a line.
constexpr const char *kUnit = "    ";
// Deepest indentation level rendered; a larger one is refused rather than building gigabytes of
// blanks.
constexpr int32_t kMaxIndent = 4096;

// Takes null so that the result of another accessor, such as a content type, can be passed
// straight in; an unreadable TypeCode then ends in an ordinary false.
bool kindOf(const TC *tc, uint32_t *kind)
{
    return tc != nullptr && VOXCdrTypeCode_get_kindFunc(tc, kind);
}

// A bound of 0 and any bound at or above the interpreter's limit both count as no bound, so a
// string of length 0 prints as "string" and not as "string<0>".
bool isUnbounded(uint32_t bound)
{
    return bound == 0 || bound >= VOXXCdrInterpreter_getUnboundedSize();
}

// Null means the kind is not primitive. expression() relies on that to go on to the named and
// constructed kinds, so a kind added here is never looked at further.
const char *primitiveName(uint32_t kind)
{
    switch (kind) {
    case VOX_CDR_TK_SHORT: return "short";
    case VOX_CDR_TK_LONG: return "long";
    case VOX_CDR_TK_USHORT: return "unsigned short";
    case VOX_CDR_TK_ULONG: return "unsigned long";
    case VOX_CDR_TK_FLOAT: return "float";
    case VOX_CDR_TK_DOUBLE: return "double";
    case VOX_CDR_TK_BOOLEAN: return "boolean";
    case VOX_CDR_TK_CHAR: return "char";
    case VOX_CDR_TK_OCTET: return "octet";
    case VOX_CDR_TK_LONGLONG: return "long long";
    case VOX_CDR_TK_ULONGLONG: return "unsigned long long";
    case VOX_CDR_TK_LONGDOUBLE: return "long double";
    case VOX_CDR_TK_WCHAR: return "wchar";
    case VOX_CDR_TK_RAW:
    case VOX_CDR_TK_RAW_KEYED: return "raw";
    default: return nullptr;
    }
}

// Inside an expression these kinds are written by name alone. That ends the recursion: a struct
// with a sequence of itself as a member prints its own name there and is not expanded again.
bool isNamed(uint32_t kind)
{
    return kind == VOX_CDR_TK_STRUCT || kind == VOX_CDR_TK_UNION || kind == VOX_CDR_TK_ENUM ||
           kind == VOX_CDR_TK_ALIAS || kind == VOX_CDR_TK_VALUE || kind == VOX_CDR_TK_SPARSE;
}

// Builds the text of one TypeCode in out_. A method that returns false may leave a half-written
// definition there, so text() is meaningful only after type() has returned true.
class Printer {
public:
    explicit Printer(int32_t level) : level_(level) {}

    bool type(const TC *tc);
    const std::string &text() const { return out_; }

private:
    std::string out_;
    // Level of the outermost line; indent() adds the nesting inside the definition to it.
    int32_t level_;

    void indent(int32_t extra)
    {
        for (int32_t i = 0; i < level_ + extra; ++i) {
            out_ += kUnit;
        }
    }
    // Appends to the suffix in index order, so dimensions 2 and 3 give "[2][3]".
    bool dimensions(const TC *array, std::string *suffix);
    bool expression(const TC *tc, std::string *prefix, std::string *suffix, int depth);
    bool declaration(const TC *tc, const char *name, std::string *text);
    bool memberLine(const TC *tc, uint32_t index, uint32_t kind, int32_t extra);
    bool aggregate(const TC *tc, uint32_t kind);
    bool unionType(const TC *tc);
    bool enumType(const TC *tc);
    bool label(const TC *discriminator, int32_t value, std::string *text);
};

bool Printer::dimensions(const TC *array, std::string *suffix)
{
    uint32_t count = 0;
    if (!VOXCdrTypeCode_get_array_dimension_count(array, &count)) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t dimension = 0;
        if (!VOXCdrTypeCode_get_array_dimension(array, i, &dimension)) {
            return false;
        }
        *suffix += "[" + std::to_string(dimension) + "]";
    }
    return true;
}

/* A type as it is written in a declaration: the part before the declared name (prefix) and the
 * part after it (array dimensions). */
bool Printer::expression(const TC *tc, std::string *prefix, std::string *suffix, int depth)
{
    uint32_t kind = 0;
    // Depth 0 is the outermost type, so level 64 is still accepted and 65 is refused. The check
    // also stops a sequence or array that contains itself without passing through a named type.
    if (depth > kMaxDepth || !kindOf(tc, &kind)) {
        return false;
    }
    if (const char *name = primitiveName(kind)) {
        *prefix += name;
        return true;
    }
    if (isNamed(kind)) {
        const char *name = VOXCdrTypeCode_get_name(tc);
        *prefix += name != nullptr ? name : "";
        return true;
    }
    uint32_t bound = 0;
    switch (kind) {
    case VOX_CDR_TK_STRING:
    case VOX_CDR_TK_WSTRING:
        if (!VOXCdrTypeCode_get_length(tc, &bound)) {
            return false;
        }
        *prefix += kind == VOX_CDR_TK_STRING ? "string" : "wstring";
        if (!isUnbounded(bound)) {
            *prefix += "<" + std::to_string(bound) + ">";
        }
        return true;
    case VOX_CDR_TK_SEQUENCE: {
        std::string element;
        std::string elementSuffix;
        // The element gets its own prefix and suffix because no declared name stands between them
        // here: both go inside the angle brackets. A sequence of at most 10 arrays of 3 longs
        // becomes "sequence<long[3], 10>".
        if (!VOXCdrTypeCode_get_length(tc, &bound) ||
            !expression(VOXCdrTypeCode_get_content_type(tc), &element, &elementSuffix, depth + 1)) {
            return false;
        }
        *prefix += "sequence<" + element + elementSuffix;
        if (!isUnbounded(bound)) {
            *prefix += ", " + std::to_string(bound);
        }
        *prefix += ">";
        return true;
    }
    case VOX_CDR_TK_ARRAY:
        // The order of the operands matters: this array's dimensions go into the suffix before
        // those of its content. An array of 2 whose elements are arrays of 3 longs gives prefix
        // "long" and suffix "[2][3]", outermost dimension first.
        return dimensions(tc, suffix) &&
               expression(VOXCdrTypeCode_get_content_type(tc), prefix, suffix, depth + 1);
    default:
        return false;
    }
}

// Puts the name between the two halves of the expression: an array of 4 longs named x gives "long
// x[4];" and a newline. The text is left unchanged on failure.
bool Printer::declaration(const TC *tc, const char *name, std::string *text)
{
    std::string prefix;
    std::string suffix;
    if (!expression(tc, &prefix, &suffix, 0)) {
        return false;
    }
    *text += prefix + " " + (name != nullptr ? name : "") + suffix + ";\n";
    return true;
}

bool Printer::memberLine(const TC *tc, uint32_t index, uint32_t kind, int32_t extra)
{
    // The line is collected here and appended only once every accessor has succeeded, so a failing
    // member adds nothing to out_. Union members skip the flags, since their place is given by
    // labels.
    std::string line;
    if (kind != VOX_CDR_TK_UNION) {
        uint8_t flags = VOX_CDR_MEMBER_FLAG_REQUIRED;
        if (!VOXCdrTypeCode_get_member_flags(tc, index, &flags)) {
            return false;
        }
        // The flags are compared as a whole value and not bit by bit; any value other than these
        // two prints no annotation.
        if (flags == VOX_CDR_MEMBER_FLAG_KEY) {
            line += "@key ";
        } else if (flags == VOX_CDR_MEMBER_FLAG_OPTIONAL) {
            line += "@optional ";
        }
    }
    if (kind == VOX_CDR_TK_VALUE) {
        int16_t visibility = 0;
        if (!VOXCdrTypeCode_get_member_visibility(tc, index, &visibility)) {
            return false;
        }
        line += visibility != 0 ? "public " : "private ";
    }
    const TC *memberType = VOXCdrTypeCode_get_member_typeFunc(tc, index);
    if (memberType == nullptr || !declaration(memberType, VOXCdrTypeCode_get_member_nameFunc(tc, index), &line)) {
        return false;
    }
    indent(extra);
    out_ += line;
    return true;
}

bool Printer::aggregate(const TC *tc, uint32_t kind)
{
    int32_t extensibility = 1;
    uint32_t count = 0;
    if (!VOXCdrTypeCode_get_extensibility_kind(tc, &extensibility) ||
        !VOXCdrTypeCode_get_member_countFunc(tc, &count)) {
        return false;
    }
    indent(0);
    // Only final (0) and mutable (2) are written out; an extensible type gets no annotation.
    out_ += extensibility == 0 ? "@final " : (extensibility == 2 ? "@mutable " : "");
    // Remembered until the base is written, because the word belongs after the colon, as in
    // "valuetype B : truncatable A". Without a base it is not printed.
    bool truncatable = false;
    if (kind == VOX_CDR_TK_VALUE) {
        int16_t modifier = 0;
        if (!VOXCdrTypeCode_get_type_modifier(tc, &modifier)) {
            return false;
        }
        out_ += modifier == 1 ? "custom " : (modifier == 2 ? "abstract " : "");
        truncatable = modifier == 3;
        out_ += "valuetype ";
    } else {
        out_ += "struct ";
    }
    const char *name = VOXCdrTypeCode_get_name(tc);
    out_ += name != nullptr ? name : "";
    const TC *base = VOXCdrTypeCode_get_concrete_base_type(tc);
    uint32_t baseKind = VOX_CDR_TK_NULL;
    if (base == nullptr || !kindOf(base, &baseKind)) {
        return false;
    }
    // The base appears by name only; the member loop below covers the members of this type and not
    // the inherited ones.
    if (baseKind != VOX_CDR_TK_NULL) {
        const char *baseName = VOXCdrTypeCode_get_name(base);
        out_ += std::string(" : ") + (truncatable ? "truncatable " : "") + (baseName != nullptr ? baseName : "");
    }
    out_ += " {\n";
    for (uint32_t i = 0; i < count; ++i) {
        if (!memberLine(tc, i, kind, 1)) {
            return false;
        }
    }
    indent(0);
    out_ += "};";
    return true;
}

bool Printer::label(const TC *discriminator, int32_t value, std::string *text)
{
    uint32_t kind = 0;
    // Aliases are followed to their target so that a discriminator declared through a typedef
    // still prints enumerator names or TRUE and FALSE. If the chain ends in null the loop stops
    // and the check below reports failure.
    while (kindOf(discriminator, &kind) && kind == VOX_CDR_TK_ALIAS) {
        discriminator = VOXCdrTypeCode_get_content_type(discriminator);
    }
    if (discriminator == nullptr) {
        return false;
    }
    if (kind == VOX_CDR_TK_ENUM) {
        int32_t index = -1;
        // A label that matches no enumerator is not an error: control falls through to the plain
        // number at the end.
        if (VOXCdrTypeCode_find_member_by_label(discriminator, &index, value) && index >= 0) {
            const char *name = VOXCdrTypeCode_get_member_nameFunc(discriminator, static_cast<uint32_t>(index));
            *text += name != nullptr ? name : "";
            return true;
        }
    } else if (kind == VOX_CDR_TK_BOOLEAN) {
        *text += value != 0 ? "TRUE" : "FALSE";
        return true;
    }
    *text += std::to_string(value);
    return true;
}

bool Printer::unionType(const TC *tc)
{
    int32_t extensibility = 1;
    uint32_t count = 0;
    int32_t defaultIndex = -1;
    const TC *discriminator = VOXCdrTypeCode_get_discriminator_type(tc);
    if (discriminator == nullptr || !VOXCdrTypeCode_get_extensibility_kind(tc, &extensibility) ||
        !VOXCdrTypeCode_get_member_countFunc(tc, &count) || !VOXCdrTypeCode_get_default_index(tc, &defaultIndex)) {
        return false;
    }
    std::string switchType;
    std::string switchSuffix;
    if (!expression(discriminator, &switchType, &switchSuffix, 0)) {
        return false;
    }
    indent(0);
    out_ += extensibility == 0 ? "@final " : (extensibility == 2 ? "@mutable " : "");
    const char *name = VOXCdrTypeCode_get_name(tc);
    out_ += std::string("union ") + (name != nullptr ? name : "") + " switch (" + switchType + ") {\n";
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t labels = 0;
        if (!VOXCdrTypeCode_get_member_label_count(tc, i, &labels)) {
            return false;
        }
        // Each label gets its own line ahead of the member. A member with labels 1 and 2 that is
        // also the default prints "case 1:", "case 2:" and "default:", then its declaration one
        // level deeper.
        for (uint32_t l = 0; l < labels; ++l) {
            int32_t value = 0;
            std::string text = "case ";
            if (!VOXCdrTypeCode_get_member_label(tc, i, l, &value) || !label(discriminator, value, &text)) {
                return false;
            }
            indent(1);
            out_ += text + ":\n";
        }
        // Both sides are compared as 64-bit signed values, so a default index of -1 (no default)
        // matches no member. Compared as unsigned 32-bit it would turn into 4294967295.
        if (static_cast<int64_t>(i) == defaultIndex) {
            indent(1);
            out_ += "default:\n";
        }
        if (!memberLine(tc, i, VOX_CDR_TK_UNION, 2)) {
            return false;
        }
    }
    indent(0);
    out_ += "};";
    return true;
}

bool Printer::enumType(const TC *tc)
{
    uint32_t count = 0;
    if (!VOXCdrTypeCode_get_member_countFunc(tc, &count)) {
        return false;
    }
    const char *name = VOXCdrTypeCode_get_name(tc);
    indent(0);
    out_ += std::string("enum ") + (name != nullptr ? name : "") + " {\n";
    // The value the next enumerator would get implicitly. Ordinals 0, 1, 5, 6 give "@value(5)" on
    // the third only, as 6 follows from 5. It is 64 bits wide because the largest ordinal plus one
    // does not fit in 32.
    int64_t next = 0;
    for (uint32_t i = 0; i < count; ++i) {
        int32_t ordinal = 0;
        if (!VOXCdrTypeCode_get_member_ordinal(tc, i, &ordinal)) {
            return false;
        }
        const char *member = VOXCdrTypeCode_get_member_nameFunc(tc, i);
        indent(1);
        // An enumerator whose value is not the one IDL would give it carries it explicitly.
        if (ordinal != next) {
            out_ += "@value(" + std::to_string(ordinal) + ") ";
        }
        out_ += member != nullptr ? member : "";
        out_ += i + 1 < count ? ",\n" : "\n";
        next = static_cast<int64_t>(ordinal) + 1;
    }
    indent(0);
    out_ += "};";
    return true;
}

// Named kinds are printed as full definitions here, while expression() writes them by name; that
// is why the top-level type shows its members and nested ones do not.
bool Printer::type(const TC *tc)
{
    uint32_t kind = 0;
    if (!kindOf(tc, &kind)) {
        return false;
    }
    switch (kind) {
    case VOX_CDR_TK_STRUCT:
    case VOX_CDR_TK_VALUE:
    case VOX_CDR_TK_SPARSE:
        return aggregate(tc, kind);
    case VOX_CDR_TK_UNION:
        return unionType(tc);
    case VOX_CDR_TK_ENUM:
        return enumType(tc);
    case VOX_CDR_TK_ALIAS: {
        const TC *content = VOXCdrTypeCode_get_content_type(tc);
        std::string line = "typedef ";
        // The alias name takes the place of the declared name, so an alias A of an array of 4
        // longs reads "typedef long A[4];".
        if (content == nullptr || !declaration(content, VOXCdrTypeCode_get_name(tc), &line)) {
            return false;
        }
        line.pop_back();  // the newline: the text ends at the type's last character
        indent(0);
        out_ += line;
        return true;
    }
    // With no name to declare, the dimensions directly follow the element type, as in "long[4]".
    default: {
        std::string prefix;
        std::string suffix;
        if (!expression(tc, &prefix, &suffix, 0)) {
            return false;
        }
        indent(0);
        out_ += prefix + suffix;
        return true;
    }
    }
}

}  // namespace

extern "C" {

VOXBoolean VOXCdrTypeCodePrint_to_string_w_format(const struct VOXCdrTypeCode *tc, char *buffer, uint32_t *size,
                                                  const struct VOXCdrTypeCodePrintFormat *format)
{
    // The range check keeps the level from being negative and limits the work indent() does for
    // each line.
    if (tc == nullptr || size == nullptr || format == nullptr || format->indent < 0 ||
        format->indent > kMaxIndent) {
        return VOX_FALSE;
    }
    std::string text;
    // Exceptions must not leave this C interface, so a failed string allocation becomes VOX_FALSE.
    try {
        Printer printer(format->indent);
        if (!printer.type(tc)) {
            return VOX_FALSE;
        }
        text = printer.text();
    } catch (...) {  // no memory for the text (a huge indent, a huge type)
        return VOX_FALSE;
    }
    // Leaves room for the terminator: the longest accepted text, 0xFFFFFFFE characters, needs
    // 0xFFFFFFFF bytes, which still fits in the 32-bit size.
    if (text.size() >= 0xFFFFFFFFu) {
        return VOX_FALSE;
    }
    auto required = static_cast<uint32_t>(text.size() + 1);
    // A null buffer asks for the size only. The answer counts the terminator, so a text of 20
    // characters reports 21.
    if (buffer == nullptr) {
        *size = required;
        return VOX_TRUE;
    }
    // A buffer that is too small is not written to; the needed size is stored, so the caller can
    // allocate and call again.
    if (*size < required) {
        *size = required;
        return VOX_FALSE;
    }
    // The count includes the terminator that c_str() supplies. On this path the caller's size
    // stays as it was passed in.
    std::memcpy(buffer, text.c_str(), required);
    return VOX_TRUE;
}

}  // extern "C"
