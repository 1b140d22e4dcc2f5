// Constant-expression evaluator of XML type definitions: tokenizer and recursive-descent parser.
#include "xml/dds_c_xml_expression.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/dds_log.h"
#include "osapi/osapi_heap.h"

namespace {

using Evaluator = DDS_ExpressionEvaluator;
using Value = DDS_ExpressionValue;

constexpr int OK = DDS_EXPRESSION_RESULT_OK;
constexpr int ERR = DDS_EXPRESSION_RESULT_ERROR;
constexpr int RESOURCE = DDS_EXPRESSION_RESULT_RESOURCE;
// The buffer has DDS_EXPRESSION_TOKEN_MAX characters, so 254 characters of text end with a
// terminator at index 254, inside the 256. The snprintf calls pass TOKEN_LIMIT + 1 for the same
// reason: the size given there includes the terminator.
constexpr std::size_t TOKEN_LIMIT = DDS_EXPRESSION_TOKEN_MAX - 2;

// Zero-based offset of the cursor. The parser holds one token in advance, so a grammar error
// points past the token that caused it: in "(1 2" the missing parenthesis is noticed while 2 is
// the current token, and the column is 4.
long column(const Evaluator *self)
{
    return static_cast<long>(self->cursor - self->expression);
}

// The result is ERR in every case, so a caller can log and fail in a single return statement.
int parseError(const Evaluator *self, const char *message)
{
    DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_XML_EXPRESSION_PARSE_FAILURE_ds, static_cast<int>(column(self)),
                     message);
    return ERR;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHexLetter(char c)
{
    return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

void skipBlanks(Evaluator *self)
{
    while (*self->cursor != '\0' && isBlank(*self->cursor)) {
        ++self->cursor;
    }
}

// Returns true for a kind the evaluator cannot compute with. The entry point does not check the
// kind itself, so a wrong one from the caller first shows up when an operand is converted.
bool badKind(const Value *value)
{
    if (value->kind == DDS_TK_LONGLONG || value->kind == DDS_TK_ULONGLONG || value->kind == DDS_TK_DOUBLE) {
        return false;
    }
    DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_PRECONDITION_FAILURE_s, "tcKind = longlong, ulonglong, or double");
    return true;
}

// Callers end the text they have collected before calling this, so the log shows the part that was
// read. The terminator written here is a last bound for the buffer. The result is RESOURCE rather
// than ERR, which lets a caller tell a size limit from a syntax error.
int tooLong(Evaluator *self)
{
    self->token[TOKEN_LIMIT] = '\0';
    DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_XML_EXPRESSION_TOKEN_TOO_LONG_FAILURE_ds,
                     static_cast<int>(column(self)), self->token);
    return RESOURCE;
}

// A number: digits, hexadecimal digits after 0x, one point, one exponent with its sign.
int readNumber(Evaluator *self)
{
    bool point = false;
    bool hex = false;
    bool exponent = false;
    std::size_t n = 0;
    for (;;) {
        const char c = *self->cursor;
        if (c == '.') {
            if (point || hex) {
                return parseError(self, "unexpected '.'");
            }
            point = true;
        } else if (c == 'x' || c == 'X') {
            if (point || hex) {
                return parseError(self, "unexpected 'x'");
            }
            // From here on the letters a to f are digits, e no longer starts an exponent, and a
            // sign ends the number: 0x1e+5 is read as 0x1e, then +, then 5.
            hex = true;
        } else if (isHexLetter(c) && !hex) {
            // Outside a hexadecimal number the only letter accepted from a to f is the first e,
            // which opens the exponent. Both 12a and a second e, as in 1e5e, end here.
            if ((c != 'e' && c != 'E') || exponent) {
                self->token[n < TOKEN_LIMIT ? n : TOKEN_LIMIT] = '\0';
                if (DDSLog_enabled(VOX_LOG_BIT_EXCEPTION, DDS_SUBMODULE_MASK_XML)) {
                    DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILED_TO_PARSE_TEMPLATE,
                                             "unexpected hexadecimal digit at column %ld, token: %s\n", column(self),
                                             self->token);
                }
                return ERR;
            }
            exponent = true;
        } else if ((c == '+' || c == '-') && exponent && !hex && n > 0 &&
                   (self->token[n - 1] == 'e' || self->token[n - 1] == 'E')) {
            // the sign of the exponent belongs to the number
        } else if (!isDigit(c) && !isHexLetter(c)) {
            break;
        }
        // Tested before the character is stored, so n never exceeds TOKEN_LIMIT and the terminator
        // after the loop always has room.
        if (n >= TOKEN_LIMIT) {
            self->token[n] = '\0';
            return tooLong(self);
        }
        self->token[n++] = c;
        ++self->cursor;
    }
    self->token[n] = '\0';
    if (exponent && !hex) {
        errno = 0;
        char *end = nullptr;
        const double d = std::strtod(self->token, &end);
        // The whole token must be consumed, which refuses an exponent without digits such as 1e.
        // Values outside the range of a double are refused as well.
        if (end == self->token || *end != '\0' || errno == ERANGE || std::isinf(d) || std::isnan(d)) {
            DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILED_TO_PARSE_TEMPLATE,
                                     "invalid exponential value at column %ld, token: %s\n", column(self),
                                     self->token);
            return ERR;
        }
        // The rewritten text keeps its exponent, for example 1e5 becomes 1.000000e+05. An integer
        // evaluation therefore refuses it in convertOperand, even when the value is whole.
        const int written = std::snprintf(self->token, TOKEN_LIMIT + 1, "%e", d);
        if (written <= 0 || static_cast<std::size_t>(written) > TOKEN_LIMIT) {
            DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILED_TO_PRINT_TEMPLATE,
                                     "exponential value at column %ld, token: %s\n", column(self), self->token);
            return ERR;
        }
    } else if (hex) {
        const char *digits = self->token;
        // Steps over the leading zeros and the x, so 0x1F leaves 1F, which strtoull reads in base
        // 16 as 31.
        while (*digits == '0') {
            ++digits;
        }
        if (*digits == 'x' || *digits == 'X') {
            ++digits;
        }
        unsigned long long number = 0;
        // Without digits strtoull would consume nothing and be taken for an error; number simply
        // stays 0 here.
        if (*digits != '\0') {
            errno = 0;
            char *end = nullptr;
            number = std::strtoull(digits, &end, 16);
            if (end == digits || errno == ERANGE) {
                return parseError(self, "invalid HEX value");
            }
        }
        // The token is replaced by unsigned decimal text, since convertOperand reads integers in
        // base 10. 0xFFFFFFFFFFFFFFFF becomes 18446744073709551615, which fits the unsigned kind
        // but is out of range for the signed one.
        std::snprintf(self->token, TOKEN_LIMIT + 1, "%llu", number);
    }
    return OK;
}

// Collects a name that may contain :: between its parts, then replaces the token with the decimal
// text of its value. The parser therefore sees an ordinary operand and needs no separate case for
// names.
int readName(Evaluator *self)
{
    std::size_t n = 0;
    for (;;) {
        const char c = *self->cursor;
        if (c == ':') {
            if (self->cursor[1] != ':') {
                return parseError(self, "expected '::'");
            }
            // This character is read only when the two before it are colons, so the look ahead
            // cannot run past the end of the text.
            if (self->cursor[2] == ':') {
                return parseError(self, "unexpected ':'");
            }
            // Both colons must fit together: with 253 characters stored there is room for one
            // only, and the name is refused.
            if (n + 2 > TOKEN_LIMIT) {
                self->token[n] = '\0';
                return tooLong(self);
            }
            self->token[n++] = ':';
            self->token[n++] = ':';
            self->cursor += 2;
            continue;
        }
        if (!isLetter(c) && !isDigit(c) && c != '_') {
            break;
        }
        if (n >= TOKEN_LIMIT) {
            self->token[n] = '\0';
            return tooLong(self);
        }
        self->token[n++] = c;
        ++self->cursor;
    }
    self->token[n] = '\0';
    // The two boolean words are matched in any letter case and before the callback is asked, so
    // they work without a callback and a constant of the same name is never looked up.
    if (strcasecmp(self->token, "true") == 0) {
        std::strcpy(self->token, "1");
        return OK;
    }
    if (strcasecmp(self->token, "false") == 0) {
        std::strcpy(self->token, "0");
        return OK;
    }
    if (self->getVariableValue == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_s, "getVariableValue has not been set");
        return RESOURCE;
    }
    Value named;
    std::memset(&named, 0, sizeof(named));
    named.kind = DDS_TK_LONGLONG;
    // The name passed is the token buffer itself, and the callback also receives this evaluator.
    // Evaluating another expression with the same evaluator from inside the callback would
    // overwrite the cursor and token in use here; a nested evaluation needs its own evaluator.
    const int rc = self->getVariableValue(self, &named, self->token, self->param);
    if (rc != OK) {
        // The report flag silences only this message. With it off, a caller that expects names to
        // be unresolved on a first pass can try again later without filling the log.
        if (self->report) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_s, "error getting expression value");
        }
        // The callback's code is returned unchanged and each parser level passes it up, so
        // DDS_EXPRESSION_RESULT_UNRESOLVED reaches the caller of evaluate as it is.
        std::strcpy(self->token, "0");
        return rc;
    }
    int written = -1;
    // The callback may answer in a kind other than that of the expression. The value goes through
    // text and is read again in the expression's kind: an integer 7 becomes 7.0 in a double
    // expression, while 2.5 becomes 2.500000 and is refused in an integer one.
    switch (named.kind) {
    case DDS_TK_LONGLONG:
        written = std::snprintf(self->token, TOKEN_LIMIT + 1, "%lld", static_cast<long long>(named.value.ll));
        break;
    case DDS_TK_ULONGLONG:
        written = std::snprintf(self->token, TOKEN_LIMIT + 1, "%llu",
                                static_cast<unsigned long long>(named.value.ull));
        break;
    case DDS_TK_DOUBLE:
        written = std::snprintf(self->token, TOKEN_LIMIT + 1, "%lf", named.value.d);
        break;
    default:
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_PRECONDITION_FAILURE_s,
                         "tcKind = longlong, ulonglong, or double");
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_GET_FAILURE_s, "string from const value");
        return RESOURCE;
    }
    // A large double printed without an exponent can exceed the token: 1e300 needs 301 digits, a
    // point and six decimals. It is refused rather than used cut short.
    if (written <= 0 || static_cast<std::size_t>(written) > TOKEN_LIMIT) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_GET_FAILURE_s, "string from const value");
        return RESOURCE;
    }
    return OK;
}

// Turns a quoted character into the decimal text of its code: 'A' gives 65 and '\n' gives 10.
// Exactly one byte or one escape may stand between the quotes, so a character encoded in several
// bytes fails at the closing quote.
int readCharacter(Evaluator *self)
{
    ++self->cursor;  // the opening quote
    const char c = *self->cursor;
    if (c == '\0') {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILED_TO_PARSE_TEMPLATE,
                                 "Extraneous quote (') at expression \"%s\".\n", self->expression);
        return ERR;
    }
    if (c == '\'') {
        return parseError(self, "empty character");
    }
    // The unsigned type keeps bytes above 127 positive: byte 0xE9 gives 233 on platforms where
    // char is signed too.
    unsigned char code = static_cast<unsigned char>(c);
    if (c == '\\') {
        ++self->cursor;
        switch (*self->cursor) {
        case 'n': code = 10; break;
        case 't': code = 9; break;
        case 'b': code = 8; break;
        case 'v': code = 11; break;
        case 'f': code = 12; break;
        case 'r': code = 13; break;
        case 'a': code = 7; break;
        case '0': code = 0; break;
        case '\\':
        case '\'':
        case '"': code = static_cast<unsigned char>(*self->cursor); break;
        default: return parseError(self, "invalid scape character");
        }
    }
    ++self->cursor;
    if (*self->cursor != '\'') {
        return parseError(self, "expected '''");
    }
    ++self->cursor;
    // Printing the code as digits keeps '\0' apart from the end of the expression: its token is
    // "0", not an empty string.
    std::snprintf(self->token, TOKEN_LIMIT + 1, "%u", static_cast<unsigned>(code));
    return OK;
}

// Reads the next token into self->token and its class into token_kind. At the end of the text the
// token is empty and token_kind keeps its earlier value, so callers must test token[0] as well as
// the kind.
int nextToken(Evaluator *self)
{
    self->token[0] = '\0';
    skipBlanks(self);
    const char c = *self->cursor;
    int rc = OK;
    if (c == '\0') {
        return OK;
    }
    if (isDigit(c)) {
        self->token_kind = DDS_EXPRESSION_TOKEN_OPERAND;
        rc = readNumber(self);
    } else if (isLetter(c) || c == '_' || c == ':') {
        self->token_kind = DDS_EXPRESSION_TOKEN_OPERAND;
        rc = readName(self);
    } else if (DDS_ExpressionEvaluator_is_separator(c)) {
        self->token_kind = DDS_EXPRESSION_TOKEN_OPERATOR;
        if (c == '<' || c == '>') {
            // Shifts are the only operators of two characters. The second one is required and then
            // dropped, so the parser and apply know << as '<' and >> as '>'.
            if (self->cursor[1] != c) {
                return parseError(self, c == '<' ? "expected '<'" : "expected '>'");
            }
            ++self->cursor;
        }
        self->token[0] = c;
        self->token[1] = '\0';
        ++self->cursor;
    } else if (c == '\'') {
        self->token_kind = DDS_EXPRESSION_TOKEN_OPERAND;
        rc = readCharacter(self);
    } else {
        return parseError(self, "unexpected character");
    }
    if (rc == OK) {
        skipBlanks(self);
    }
    return rc;
}

int divisionError(const Evaluator *self)
{
    DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILURE_TEMPLATE,
                             "Expression parse error at column %ld: Division error.\n", column(self));
    return ERR;
}

int moduloError(const Evaluator *self)
{
    DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILURE_TEMPLATE,
                             "Expression parse error at column %ld: Modulo error.\n", column(self));
    return ERR;
}

// Logs the operator that does not suit a double, then the parse error with its column, and returns
// ERR for the caller to pass on.
int bitOnDouble(const Evaluator *self, const char *what, const char *message)
{
    DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_INVALID_s, what);
    return parseError(self, message);
}

// Signed 64-bit results in two's complement, computed on the unsigned bits (no undefined
// behaviour on overflow).
DDS_LongLong fromBits(uint64_t bits)
{
    DDS_LongLong v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

uint64_t bitsOf(DDS_LongLong v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// Applies a binary operator to left and right (both of left's kind). Integer arithmetic is 64-bit
// two's complement and wraps around (a value that must fit a narrower type is range-checked where
// it is used); shift counts are taken modulo 64.
int apply(const Evaluator *self, char op, Value *left, const Value *right)
{
    if (badKind(left)) {
        return ERR;
    }
    const DDS_TCKind kind = left->kind;
    auto &l = left->value;
    const auto &r = right->value;
    switch (op) {
    case '*':
        if (kind == DDS_TK_DOUBLE) {
            l.d *= r.d;
        } else if (kind == DDS_TK_LONGLONG) {
            l.ll = fromBits(bitsOf(l.ll) * bitsOf(r.ll));
        } else {
            l.ull *= r.ull;
        }
        return OK;
    case '+':
        if (kind == DDS_TK_DOUBLE) {
            l.d += r.d;
        } else if (kind == DDS_TK_LONGLONG) {
            // 9223372036854775807 + 1 gives -9223372036854775808 here, where a signed addition
            // would be undefined.
            l.ll = fromBits(bitsOf(l.ll) + bitsOf(r.ll));
        } else {
            l.ull += r.ull;
        }
        return OK;
    case '-':
        if (kind == DDS_TK_DOUBLE) {
            l.d -= r.d;
        } else if (kind == DDS_TK_LONGLONG) {
            l.ll = fromBits(bitsOf(l.ll) - bitsOf(r.ll));
        } else {
            // Wraps below zero: 3 - 5 in the unsigned kind gives 18446744073709551614.
            l.ull -= r.ull;
        }
        return OK;
    case '/':
        if (kind == DDS_TK_DOUBLE) {
            // Any divisor whose magnitude is at most DBL_EPSILON, about 2.2e-16, counts as zero,
            // not just 0.0 itself.
            if (std::fabs(r.d) <= DBL_EPSILON) {
                DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_XML, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                         "%g division by 0.0.\n", l.d);
                return divisionError(self);
            }
            l.d /= r.d;
        } else if (kind == DDS_TK_LONGLONG) {
            if (r.ll == 0) {
                DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_XML, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                         "%lldLL division by zero.\n", static_cast<long long>(l.ll));
                return divisionError(self);
            }
            // MIN / -1 wraps to MIN.
            l.ll = r.ll == -1 ? fromBits(0u - bitsOf(l.ll)) : l.ll / r.ll;
        } else {
            if (r.ull == 0) {
                DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_XML, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                         "%lluULL division by zero.\n", static_cast<unsigned long long>(l.ull));
                return divisionError(self);
            }
            l.ull /= r.ull;
        }
        return OK;
    case '%':
        if (kind == DDS_TK_DOUBLE) {
            DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_XML, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                     "Modulo operator on a float or double.\n");
            return moduloError(self);
        }
        if (kind == DDS_TK_LONGLONG) {
            if (r.ll == 0) {
                DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_XML, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                         "%lldLL modulo by zero.\n", static_cast<long long>(l.ll));
                return moduloError(self);
            }
            // A remainder by -1 is 0 for every left operand. Answering directly avoids MIN % -1,
            // which is undefined because its quotient does not fit. Otherwise the remainder takes
            // the sign of the left operand: -7 % 2 is -1.
            l.ll = r.ll == -1 ? 0 : l.ll % r.ll;
        } else {
            if (r.ull == 0) {
                DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_XML, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                         "%lluULL modulo by zero.\n", static_cast<unsigned long long>(l.ull));
                return moduloError(self);
            }
            l.ull %= r.ull;
        }
        return OK;
    case '<':
        if (kind == DDS_TK_DOUBLE) {
            return bitOnDouble(self, "left-shift operator on a float or double", "invalid left-shift operator");
        }
        // The mask keeps the count in the range C++ defines for 64 bits. A count of 64 shifts by
        // 0, 65 shifts by 1, and -1 shifts by 63.
        l.ull <<= (r.ull & 63u);  // the same bits for both integer kinds
        return OK;
    case '>':
        if (kind == DDS_TK_DOUBLE) {
            return bitOnDouble(self, "right-shift operator on a float or double", "invalid right-shift operator");
        }
        // The kind decides what enters from the left. The signed -8 >> 1 is -4, while the same
        // bits in the unsigned kind, 18446744073709551608, give 9223372036854775804.
        if (kind == DDS_TK_LONGLONG) {
            l.ll >>= (r.ull & 63u);  // arithmetic
        } else {
            l.ull >>= (r.ull & 63u);  // logical
        }
        return OK;
    case '&':
        if (kind == DDS_TK_DOUBLE) {
            return bitOnDouble(self, "& operator on a float or double", "invalid & operator");
        }
        l.ull &= r.ull;
        return OK;
    case '^':
        if (kind == DDS_TK_DOUBLE) {
            return bitOnDouble(self, "^ operator on a float or double", "invalid ^ operator");
        }
        l.ull ^= r.ull;
        return OK;
    case '|':
        if (kind == DDS_TK_DOUBLE) {
            return bitOnDouble(self, "| operator on a float or double", "invalid | operator");
        }
        l.ull |= r.ull;
        return OK;
    default:
        return ERR;
    }
}

// Declared early because the grammar is circular: a parenthesis in evaluatePrimary starts again at
// this lowest level.
int evaluateOr(Evaluator *self, Value *value);

// Reads the current token in the kind already set in value. The whole token must be consumed, so
// 1.5 is refused for both integer kinds.
int convertOperand(Evaluator *self, Value *value)
{
    if (badKind(value)) {
        return parseError(self, "invalid number");
    }
    // The conversion functions set errno on a range error but do not clear it on success, so an
    // old ERANGE would make a valid number fail.
    errno = 0;
    char *end = nullptr;
    const char *text = self->token;
    bool ok = false;
    switch (value->kind) {
    case DDS_TK_LONGLONG:
        // Base 10 is fixed, so a leading zero does not mean octal: 010 is ten.
        value->value.ll = std::strtoll(text, &end, 10);
        ok = end != text && *end == '\0' && errno != ERANGE;
        break;
    case DDS_TK_ULONGLONG:
        // A negative value (reached through a name) wraps, as the conversion does.
        value->value.ull = std::strtoull(text, &end, 10);
        ok = end != text && *end == '\0' && errno != ERANGE;
        break;
    default:
        value->value.d = std::strtod(text, &end);
        ok = end != text && *end == '\0' && errno != ERANGE;
        break;
    }
    return ok ? OK : parseError(self, "invalid number");
}

// Handles a parenthesised expression or a single operand. On entry its first token is already
// loaded; on success the token after it is loaded, which is what evaluateLevel inspects for an
// operator.
int evaluatePrimary(Evaluator *self, Value *value)
{
    if (self->token[0] == '(' && self->token_kind == DDS_EXPRESSION_TOKEN_OPERATOR) {
        // Each parenthesis recurses through all the operator levels, so this limit bounds the
        // stack used. With DDS_EXPRESSION_NESTING_MAX at 64, the 65th open parenthesis is refused.
        if (self->nesting >= DDS_EXPRESSION_NESTING_MAX) {
            return parseError(self, "expression nested too deeply");
        }
        int rc = nextToken(self);
        if (rc != OK) {
            return rc;
        }
        if (self->token[0] == ')' && self->token_kind == DDS_EXPRESSION_TOKEN_OPERATOR) {
            return parseError(self, "empty parenthesis expression");
        }
        ++self->nesting;
        rc = evaluateOr(self, value);
        // Lowered before the result is checked, so the count stays balanced on failure too.
        --self->nesting;
        if (rc != OK) {
            return rc;
        }
        if (self->token[0] != ')' || self->token_kind != DDS_EXPRESSION_TOKEN_OPERATOR) {
            return parseError(self, "expected ')'");
        }
        return nextToken(self);
    }
    if (self->token[0] == '\0' || self->token_kind != DDS_EXPRESSION_TOKEN_OPERAND) {
        return parseError(self, "expected '(' or number");
    }
    const int rc = convertOperand(self, value);
    if (rc != OK) {
        return rc;
    }
    // The following token is read at once, so an unreadable character or unresolved name right
    // after a good operand makes the whole evaluation fail.
    return nextToken(self);
}

// Accepts at most one sign or ~ before an operand, because it continues with evaluatePrimary and
// not with itself: --5 is refused, but -(-5) gives 5. The operator binds tighter than any binary
// one.
int evaluateUnary(Evaluator *self, Value *value)
{
    // The token class matters because a name may have been replaced by text such as "-5". That
    // token starts with a minus but is an operand, and must not be taken for a sign.
    const char op = self->token_kind == DDS_EXPRESSION_TOKEN_OPERATOR ? self->token[0] : '\0';
    if (op != '-' && op != '+' && op != '~') {
        return evaluatePrimary(self, value);
    }
    int rc = nextToken(self);
    if (rc == OK) {
        rc = evaluatePrimary(self, value);
    }
    if (rc != OK) {
        return rc;
    }
    if (badKind(value)) {
        return ERR;
    }
    if (op == '-') {
        if (value->kind == DDS_TK_DOUBLE) {
            value->value.d = -value->value.d;
        } else {
            // The digits were converted before the sign is applied, so 9223372036854775808 is out
            // of range in the signed kind even after a minus. The smallest value can be written as
            // -9223372036854775807 - 1.
            value->value.ull = 0u - value->value.ull;  // two's complement for both integer kinds
        }
    } else if (op == '~') {
        if (value->kind == DDS_TK_DOUBLE) {
            return bitOnDouble(self, "bitflip operator on a float or double", "invalid bitflip operator");
        }
        value->value.ull = ~value->value.ull;
    }
    return OK;
}

using Level = int (*)(Evaluator *, Value *);

// One left-associative level: operands of the next level joined by the operators in ops.
int evaluateLevel(Evaluator *self, Value *value, const char *ops, Level next)
{
    int rc = next(self, value);
    // The test for an empty token is needed because strchr also finds the terminator of ops, and
    // token_kind may still say operator at the end of the text.
    while (rc == OK && self->token_kind == DDS_EXPRESSION_TOKEN_OPERATOR && self->token[0] != '\0' &&
           std::strchr(ops, self->token[0]) != nullptr) {
        const char op = self->token[0];
        rc = nextToken(self);
        if (rc != OK) {
            break;
        }
        Value right;
        std::memset(&right, 0, sizeof(right));
        // The right operand is converted in the same kind as the left one, which apply relies on.
        right.kind = value->kind;
        rc = next(self, &right);
        if (rc == OK) {
            rc = apply(self, op, value, &right);
        }
    }
    return rc;
}

int evaluateMult(Evaluator *self, Value *value)
{
    return evaluateLevel(self, value, "*/%", evaluateUnary);
}

int evaluateAdd(Evaluator *self, Value *value)
{
    return evaluateLevel(self, value, "+-", evaluateMult);
}

int evaluateShift(Evaluator *self, Value *value)
{
    return evaluateLevel(self, value, "<>", evaluateAdd);
}

int evaluateAnd(Evaluator *self, Value *value)
{
    return evaluateLevel(self, value, "&", evaluateShift);
}

int evaluateXor(Evaluator *self, Value *value)
{
    return evaluateLevel(self, value, "^", evaluateAnd);
}

int evaluateOr(Evaluator *self, Value *value)
{
    return evaluateLevel(self, value, "|", evaluateXor);
}

}  // namespace

extern "C" {

// Only the callback settings are stored here; the parsing fields are set at the start of each
// evaluation. The param pointer is handed to the callback as given and is not freed with the
// evaluator.
DDS_ExpressionEvaluator *DDS_ExpressionEvaluator_new(DDS_ExpressionEvaluator_GetVariableValueFunction getVariableValue,
                                                     void *param, int report)
{
    DDS_ExpressionEvaluator *self = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&self, DDS_ExpressionEvaluator)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d,
                         static_cast<int>(sizeof(DDS_ExpressionEvaluator)));
        return nullptr;
    }
    self->getVariableValue = getVariableValue;
    self->param = param;
    self->report = report;
    return self;
}

void DDS_ExpressionEvaluator_delete(DDS_ExpressionEvaluator *self)
{
    if (self != nullptr) {
        VOXOsapiHeap_freeStructure(self);
    }
}

// Resets the parsing state, loads the first token and starts at the lowest precedence. The
// evaluator can be reused one expression after another, but not by two at once, since cursor,
// token and nesting live in it. Text is not copied and must stay valid during the call. On failure
// value may hold a partial result, so use it only when the code is OK.
int DDS_ExpressionEvaluator_evaluate(DDS_ExpressionEvaluator *self, DDS_ExpressionValue *value, const char *text)
{
    if (self == nullptr || value == nullptr || text == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : value == nullptr ? "value" : "text");
        return ERR;
    }
    value->value.ull = 0;
    self->expression = text;
    self->cursor = text;
    self->token[0] = '\0';
    self->token_kind = 0;
    self->nesting = 0;
    const int rc = nextToken(self);
    if (rc != OK) {
        return rc;
    }
    if (self->token[0] == '\0') {
        return parseError(self, "empty expression");
    }
    // Text after a complete expression is not examined.
    return evaluateOr(self, value);
}

DDS_Boolean DDS_ExpressionEvaluator_is_separator(char c)
{
    // The test for zero is needed because strchr would find the string's own terminator and report
    // the end of the text as a separator.
    return c != '\0' && std::strchr("^~|%&()*+-/<>", c) != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// The choice fixes how the whole expression is computed, not just how its result is stored. For
// DDS_TK_LONG, 1 - 2 gives -1; for DDS_TK_ULONG it gives 18446744073709551615, and a check against
// the narrower type is left to the user of the value.
DDS_Boolean DDS_ExpressionValue_setPrimitiveDiscriminator(DDS_TCKind *kind, DDS_TCKind type_kind)
{
    switch (type_kind) {
    case DDS_TK_SHORT:
    case DDS_TK_LONG:
    case DDS_TK_CHAR:
    case DDS_TK_ENUM:
    case DDS_TK_LONGLONG:
    case DDS_TK_WCHAR:
        *kind = DDS_TK_LONGLONG;
        return DDS_BOOLEAN_TRUE;
    case DDS_TK_USHORT:
    case DDS_TK_ULONG:
    case DDS_TK_BOOLEAN:
    case DDS_TK_OCTET:
    case DDS_TK_ULONGLONG:
        *kind = DDS_TK_ULONGLONG;
        return DDS_BOOLEAN_TRUE;
    case DDS_TK_FLOAT:
    case DDS_TK_DOUBLE:
        *kind = DDS_TK_DOUBLE;
        return DDS_BOOLEAN_TRUE;
    default:
        return DDS_BOOLEAN_FALSE;
    }
}

DDS_Boolean DDS_ExpressionValue_toAnnotationParameterValue(const DDS_ExpressionValue *value,
                                                           DDS_AnnotationParameterValue *annotation, const char *text)
{
    if (value == nullptr || annotation == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    const auto &v = value->value;
    auto &slot = annotation->value;
    switch (annotation->kind) {
    case DDS_TK_SHORT:
    case DDS_TK_USHORT:
    case DDS_TK_WCHAR:
        // Keeps the low 16 bits without a range check: 70000 is stored as 4464 and -1 as 65535,
        // the same bits a signed short has for -1. A double first loses its fraction, so 3.9
        // becomes 3.
        slot.ushortValue = static_cast<uint16_t>(value->kind == DDS_TK_DOUBLE ? static_cast<long long>(v.d) : v.ull);
        return DDS_BOOLEAN_TRUE;
    case DDS_TK_LONG:
    case DDS_TK_ULONG:
    case DDS_TK_ENUM:
        slot.ulongValue = static_cast<uint32_t>(value->kind == DDS_TK_DOUBLE ? static_cast<long long>(v.d) : v.ull);
        return DDS_BOOLEAN_TRUE;
    case DDS_TK_FLOAT:
        // The union member is picked by kind because the number is converted here, not its bits: a
        // signed -1 must become -1.0, not 18446744073709551615.0.
        slot.floatValue = static_cast<float>(value->kind == DDS_TK_DOUBLE   ? v.d
                                             : value->kind == DDS_TK_LONGLONG ? static_cast<double>(v.ll)
                                                                              : static_cast<double>(v.ull));
        return DDS_BOOLEAN_TRUE;
    case DDS_TK_DOUBLE:
        slot.doubleValue = value->kind == DDS_TK_DOUBLE     ? v.d
                           : value->kind == DDS_TK_LONGLONG ? static_cast<double>(v.ll)
                                                            : static_cast<double>(v.ull);
        return DDS_BOOLEAN_TRUE;
    case DDS_TK_LONGLONG:
    case DDS_TK_ULONGLONG:
        slot.ulonglongValue = v.ull;
        return DDS_BOOLEAN_TRUE;
    case DDS_TK_BOOLEAN:
    case DDS_TK_CHAR:
    case DDS_TK_OCTET:
        slot.octetValue = static_cast<uint8_t>(v.ull);
        return DDS_BOOLEAN_TRUE;
    // String kinds ignore the number and copy text, which must not be null. The copy stays
    // allocated after the call and is reached through the annotation. The slot is written only
    // once the allocation has succeeded.
    case DDS_TK_STRING: {
        if (text == nullptr) {
            return DDS_BOOLEAN_FALSE;
        }
        char *copy = nullptr;
        if (!VOXOsapiHeap_allocateString(&copy, std::strlen(text))) {
            return DDS_BOOLEAN_FALSE;
        }
        std::strcpy(copy, text);
        slot.stringValue = copy;
        return DDS_BOOLEAN_TRUE;
    }
    case DDS_TK_WSTRING: {
        if (text == nullptr) {
            return DDS_BOOLEAN_FALSE;
        }
        const std::size_t length = std::strlen(text);
        uint16_t *copy = nullptr;
        if (!VOXOsapiHeap_allocateArray(&copy, length + 1, uint16_t)) {
            return DDS_BOOLEAN_FALSE;
        }
        // Widens each byte to one 16-bit unit without decoding any encoding, and the <= includes
        // the terminator. The unsigned cast stops sign extension, so byte 0xE9 becomes 0x00E9 and
        // not 0xFFE9.
        for (std::size_t i = 0; i <= length; ++i) {
            copy[i] = static_cast<unsigned char>(text[i]);
        }
        slot.wstringValue = copy;
        return DDS_BOOLEAN_TRUE;
    }
    default:
        return DDS_BOOLEAN_FALSE;
    }
}

}  // extern "C"
