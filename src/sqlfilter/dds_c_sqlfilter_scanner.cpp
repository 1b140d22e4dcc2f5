/* The SQL filter's scanner: tokens of the expression language, longest match first, earlier rule
 * on equal lengths, keywords in any case. */
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "sqlfilter/sqlfilter_impl.h"

namespace redevadi::sqlfilter {

namespace {

// Characters that may continue a field name: letters, digits, '_' and '.', so "a.b_1" is one name.
// The cast is needed because isalnum takes an unsigned char value, while a plain char can be
// negative.
bool isNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '.';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c)
{
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// Compares without regard to the case of the text: each text character is raised to upper case, so
// the keyword itself must be given in capitals. p must not exceed text.size(), because the
// subtraction below is unsigned and would wrap to a huge length.
bool startsWithKeyword(const std::string &text, std::size_t p, const char *keyword)
{
    std::size_t n = std::strlen(keyword);
    if (text.size() - p < n) {
        return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (std::toupper(static_cast<unsigned char>(text[p + i])) != keyword[i]) {
            return false;
        }
    }
    return true;
}

struct Keyword {
    const char *text;
    Token token;
    // Rule number used to settle ties in initial(): of two matches of equal length, the lower
    // number wins.
    int rule;
    bool beginsName; /* followed by a name character, the keyword begins a field name */
};

// Each keyword's rule number must also be listed in the first case of the switch in initial(),
// which hands out the token remembered for the winning keyword.
const Keyword kKeywords[] = {
    {"AND", Token::And, 1, true},          {"TRUE", Token::True, 2, true},
    {"FALSE", Token::False, 3, true},      {"NULL", Token::Null, 4, false},
    {"OR", Token::Or, 5, true},            {"NOT", Token::Not, 6, true},
    {"BETWEEN", Token::Between, 9, true},  {"LIKE", Token::Like, 17, true},
    {"MATCH", Token::Match, 18, true},
};

/* 64-bit value of the digits of a long integer token, wrapping, negated after a leading '-'. */
int64_t longValue(const std::string &text, std::size_t p, std::size_t end)
{
    bool negative = false;
    if (text[p] == '+' || text[p] == '-') {
        negative = text[p] == '-';
        ++p;
    }
    uint64_t base = 10;
    if (p + 1 < end && text[p] == '0' && (text[p + 1] == 'x' || text[p + 1] == 'X')) {
        base = 16;
        p += 2;
    }
    // Unsigned arithmetic makes overflow wrap modulo 2^64, where signed arithmetic would be
    // undefined.
    uint64_t value = 0;
    for (; p < end; ++p) {
        char c = text[p];
        uint64_t digit = 0;
        if (isDigit(c)) {
            digit = static_cast<uint64_t>(c - '0');
        } else if (base == 16 && isHexDigit(c)) {
            digit = static_cast<uint64_t>(std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
        } else {
            break;
        }
        value = value * base + digit;
    }
    if (negative) {
        // Two's complement negation on the unsigned value, so that "-9223372036854775808L" reaches
        // the smallest int64_t without a signed overflow.
        value = ~value + 1;
    }
    return static_cast<int64_t>(value);
}

}  // namespace

const char *tokenName(Token token)
{
    switch (token) {
    case Token::End: return "end of file";
    case Token::LongInteger: return "long integer value";
    case Token::Integer: return "integer value";
    case Token::Parameter: return "PARAMETER";
    case Token::FieldNameStart: return "FIELDNAMESTART";
    case Token::FieldNameEnd: return "FIELDNAMEEND";
    case Token::Float: return "float value";
    case Token::Double: return "double value";
    case Token::StringStart: return "STRINGVALUESTART";
    case Token::StringEnd: return "STRINGVALUEEND";
    case Token::True: return "TRUE";
    case Token::False: return "FALSE";
    case Token::Null: return "NULL";
    case Token::LParen: return "(";
    case Token::RParen: return ")";
    case Token::Eq: return "=";
    case Token::Gt: return ">";
    case Token::Ge: return ">=";
    case Token::Lt: return "<";
    case Token::Le: return "<=";
    case Token::Ne: return "<>";
    case Token::Colon: return ":";
    case Token::Ampersand: return "&";
    case Token::Between: return "BETWEEN";
    case Token::Like: return "LIKE";
    case Token::Match: return "MATCH";
    case Token::Or: return "OR";
    case Token::And: return "AND";
    case Token::Not: return "NOT";
    case Token::Hex: return "hex";
    case Token::HexParam: return "HEXPARAM";
    case Token::Error: return "error";
    }
    // Reached when the value is none of the enumerators above, for instance a number cast to
    // Token.
    return "error";
}

/* Length of the match of number rule `rule` at p (0: none). */
std::size_t Scanner::numberMatch(std::size_t p, int rule) const
{
    const std::string &t = text_;
    const std::size_t n = t.size();
    std::size_t q = p;
    // Reads past the end yield '\0', which matches no character class below, so the lookahead
    // needs no bounds checks of its own.
    auto at = [&](std::size_t i) { return i < n ? t[i] : '\0'; };
    if (at(q) == '+' || at(q) == '-') {
        ++q;
    }
    const bool hexPrefix = at(q) == '0' && (at(q + 1) == 'x' || at(q + 1) == 'X');
    switch (rule) {
    case 24: case 26: {
        std::size_t s = q;
        while (isDigit(at(q))) ++q;
        if (q == s) return 0;
        if (rule == 24) {
            // The suffix is what separates a long from a plain integer: "12L" has length 3 under
            // rule 24 and 2 under rule 26, so the long wins.
            if (at(q) != 'l' && at(q) != 'L') return 0;
            ++q;
        }
        return q - p;
    }
    case 25: case 27: {
        if (!hexPrefix) return 0;
        q += 2;
        std::size_t s = q;
        while (isHexDigit(at(q))) ++q;
        // "0x" with no digit after it is no match here; rule 26 still takes the "0".
        if (q == s) return 0;
        if (rule == 25) {
            if (at(q) != 'l' && at(q) != 'L') return 0;
            ++q;
        }
        return q - p;
    }
    default: break;
    }
    /* Floating-point rules 33 to 36. */
    const bool hexRule = rule == 34 || rule == 36;
    const bool singleRule = rule == 35 || rule == 36;
    if (hexRule) {
        if (!hexPrefix) return 0;
        q += 2;
    }
    while (isDigit(at(q))) ++q;
    // The point belongs to the number when a digit follows, so "12." matches just "12", while
    // "12.5" matches all four characters.
    if (at(q) == '.' && isDigit(at(q + 1))) {
        q += 1;
        while (isDigit(at(q))) ++q;
    }
    /* Exponent: [eE][+-]?[0-9]+, or (double rules) [pP][+-]0[xX]?[0-9A-Fa-f]+. */
    if (at(q) == 'e' || at(q) == 'E') {
        // The exponent is tried with r, and q moves once a digit is found. In "12e" q stays in
        // front of the 'e', which then begins the next token.
        std::size_t r = q + 1;
        if (at(r) == '+' || at(r) == '-') ++r;
        if (isDigit(at(r))) {
            while (isDigit(at(r))) ++r;
            q = r;
        }
    } else if (!singleRule && (at(q) == 'p' || at(q) == 'P')) {
        std::size_t r = q + 1;
        if ((at(r) == '+' || at(r) == '-') && at(r + 1) == '0') {
            r += 2;
            std::size_t x = r;
            if (at(x) == 'x' || at(x) == 'X') ++x;
            if (isHexDigit(at(x))) {
                while (isHexDigit(at(x))) ++x;
                q = x;
            } else if (x != r) {
                /* "0x" without digits: the x may not be taken; "0" alone is not enough either */
            }
        }
    }
    // Float rules demand the f or F suffix; double rules accept an optional l or L.
    if (singleRule) {
        if (at(q) != 'f' && at(q) != 'F') return 0;
        ++q;
    } else if (at(q) == 'l' || at(q) == 'L') {
        ++q;
    }
    return q - p;
}

// Scans one token outside strings, names and hex parameters. Every candidate rule offers its
// length, the best one fixes how far pos_ moves, and the last switch builds the lexeme. Tokens
// that begin a longer construct also change state_, so that next() continues elsewhere.
Lexeme Scanner::initial()
{
    const std::string &t = text_;
    const std::size_t n = t.size();
    while (pos_ < n && (t[pos_] == ' ' || t[pos_] == '\t' || t[pos_] == '\n')) {
        ++pos_;
    }
    Lexeme lex;
    lex.position = pos_;
    if (pos_ >= n) {
        lex.token = Token::End;
        lex.end = pos_;
        return lex;
    }
    const std::size_t p = pos_;
    const char c = t[p];
    // The starting point is the fallback rule 46, one character reported as Error. It gives way to
    // any other match and guarantees that each call on remaining text moves forward.
    std::size_t bestLength = 1;
    int bestRule = 46;
    // The result doesn't depend on the order of the offers. "0x1F" matches rules 27 and 36, both
    // with length 4; 27 is lower, so the token is the integer 31 and not a float with an F suffix.
    auto offer = [&](std::size_t length, int rule) {
        if (length > bestLength || (length == bestLength && length > 0 && rule < bestRule)) {
            bestLength = length;
            bestRule = rule;
        }
    };
    Token keywordToken = Token::Error;
    for (const Keyword &k : kKeywords) {
        if (startsWithKeyword(t, p, k.text)) {
            std::size_t len = std::strlen(k.text);
            // The same test as in offer, made before it, because offer changes the two values it
            // compares with.
            if (len > bestLength || (len == bestLength && k.rule < bestRule)) {
                keywordToken = k.token;
            }
            offer(len, k.rule);
            // "ANDY" offers 3 characters for AND and then 4 for rule 28, so it becomes a field
            // name. NULL has no such rule: "NULLX" gives the Null token and then a name starting
            // at X.
            if (k.beginsName && p + len < n && isNameChar(t[p + len])) {
                offer(len + 1, 28);
            }
        }
    }
    switch (c) {
    case '(': offer(1, 7); break;
    case ')': offer(1, 8); break;
    case '>': offer(p + 1 < n && t[p + 1] == '=' ? 2 : 1, p + 1 < n && t[p + 1] == '=' ? 11 : 10); break;
    case '<':
        if (p + 1 < n && t[p + 1] == '=') offer(2, 13);
        else if (p + 1 < n && t[p + 1] == '>') offer(2, 15);
        else offer(1, 12);
        break;
    case '=': offer(1, 14); break;
    case ':': offer(1, 16); break;
    case '\'': offer(1, 19); break;
    case '&': offer(1, 37); break;
    case '%':
        // A parameter has one or two digits: "%123" is parameter 12 followed by the integer 3.
        if (p + 1 < n && isDigit(t[p + 1])) offer(p + 2 < n && isDigit(t[p + 2]) ? 3 : 2, 32);
        break;
    default: break;
    }
    // '@' is accepted as a first character here but is not a name character, so it can't occur
    // later in a name.
    if (std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '@') {
        offer(1, 29);
    }
    // Letters are let in because the floating-point rules require no leading digit: "e5" matches
    // rule 33 with length 2 and so outranks the one-character name start.
    if (c == '+' || c == '-' || c == '.' || isDigit(c) || std::isalpha(static_cast<unsigned char>(c)) != 0) {
        for (int rule : {24, 25, 26, 27, 33, 34, 35, 36}) {
            offer(numberMatch(p, rule), rule);
        }
    }
    pos_ = p + bestLength;
    lex.end = pos_;
    switch (bestRule) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 9: case 17: case 18:
        lex.token = keywordToken;
        break;
    case 7: lex.token = Token::LParen; break;
    case 8: lex.token = Token::RParen; break;
    case 10: lex.token = Token::Gt; break;
    case 11: lex.token = Token::Ge; break;
    case 12: lex.token = Token::Lt; break;
    case 13: lex.token = Token::Le; break;
    case 14: lex.token = Token::Eq; break;
    case 15: lex.token = Token::Ne; break;
    case 16: lex.token = Token::Colon; break;
    case 19: {
        /* The whole string is taken now; its end is reported by the next call. */
        lex.token = Token::StringStart;
        // The position reported is the first character after the quote. pos_ stays there as well;
        // next() moves it beyond the closing quote by means of pendingStringEnd_.
        lex.position = pos_;
        std::size_t q = pos_;
        // A backslash before a backslash or a quote takes both characters, so an escaped quote
        // doesn't end the string. The backslashes remain in the text. Without a closing quote q
        // ends at n.
        while (q < n && t[q] != '\'') {
            q += (t[q] == '\\' && q + 1 < n && (t[q + 1] == '\\' || t[q + 1] == '\'')) ? 2 : 1;
        }
        pendingStringEnd_ = q;
        state_ = State::String;
        break;
    }
    case 24: case 25:
        lex.token = Token::LongInteger;
        // pos_ - 1 leaves out the l or L suffix.
        lex.i64 = longValue(t, p, pos_ - 1);
        break;
    case 26: case 27: {
        lex.token = Token::Integer;
        std::string digits = t.substr(p, bestLength);
        // The value is cut to its low 32 bits: "4294967295" becomes -1. strtoull takes a leading
        // sign and, in base 16, the 0x prefix by itself.
        lex.i32 = static_cast<int32_t>(static_cast<uint32_t>(
                std::strtoull(digits.c_str(), nullptr, bestRule == 26 ? 10 : 16)));
        break;
    }
    case 28: case 29:
        // Just the first part of the name has been consumed; position marks where the name starts,
        // and the FieldName state finds its end on the next call.
        lex.token = Token::FieldNameStart;
        state_ = State::FieldName;
        break;
    case 32:
        lex.token = Token::Parameter;
        lex.i32 = (t[p + 1] - '0');
        if (bestLength == 3) lex.i32 = lex.i32 * 10 + (t[p + 2] - '0');
        break;
    case 33: case 34: case 35: case 36: {
        lex.token = Token::Float;
        std::string digits = t.substr(p, bestLength);
        if (!digits.empty() && std::strchr("lLfF", digits.back()) != nullptr) {
            digits.pop_back();
        }
        char *stop = nullptr;
        // Float rules convert to single precision first and widen afterwards, so "0.1f" keeps the
        // rounding of a float.
        if (bestRule >= 35) {
            float f = std::strtof(digits.c_str(), &stop);
            lex.f64 = stop == digits.c_str() ? 0.0 : static_cast<double>(f);
        } else {
            double d = std::strtod(digits.c_str(), &stop);
            lex.f64 = stop == digits.c_str() ? 0.0 : d;
        }
        break;
    }
    case 37:
        lex.token = Token::Ampersand;
        state_ = State::AfterAmpersand;
        break;
    default:
        lex.token = Token::Error;
        break;
    }
    return lex;
}

// Returns the next token according to state_. A field name and a string each take two calls, one
// for the start and one for the end; "&hex(0A)" runs through Ampersand, Hex, LParen, HexParam and
// RParen before the state is Initial again.
Lexeme Scanner::next()
{
    const std::string &t = text_;
    const std::size_t n = t.size();
    Lexeme lex;
    switch (state_) {
    case State::Initial:
        return initial();
    case State::String:
        lex.position = pendingStringEnd_;
        // Unterminated string: state_ stays String, so further calls keep answering End.
        if (pendingStringEnd_ >= n) {
            pos_ = n;
            lex.token = Token::End;
            return lex;
        }
        lex.token = Token::StringEnd;
        lex.end = pendingStringEnd_ + 1;
        pos_ = pendingStringEnd_ + 1;
        state_ = State::Initial;
        return lex;
    case State::FieldName: {
        std::size_t q = pos_;
        for (;;) {
            if (q < n && isNameChar(t[q])) {
                ++q;
                continue;
            }
            // A subscript belongs to the name if it closes properly: "a[3].b" and "a[0x1F]" are
            // single names. The 0x must follow the bracket directly; spaces may stand among the
            // digits. Otherwise the name ends before the '['.
            if (q < n && t[q] == '[') {
                std::size_t r = q + 1;
                bool hex = r + 1 < n && t[r] == '0' && (t[r + 1] == 'x' || t[r + 1] == 'X');
                if (hex) {
                    r += 2;
                }
                std::size_t s = r;
                while (r < n && (t[r] == ' ' || (hex ? isHexDigit(t[r]) : isDigit(t[r])))) ++r;
                if (r > s && r < n && t[r] == ']') {
                    q = r + 1;
                    continue;
                }
            }
            break;
        }
        pos_ = q;
        // The end token has no width. It is reported even when no character followed the start, so
        // starts and ends come in pairs.
        lex.token = Token::FieldNameEnd;
        lex.position = q;
        lex.end = q;
        state_ = State::Initial;
        return lex;
    }
    case State::AfterAmpersand:
        while (pos_ < n && t[pos_] == '\n') ++pos_;
        lex.position = pos_;
        if (pos_ >= n) {
            lex.token = Token::End;
            return lex;
        }
        // Between '&' and HEX only newlines are skipped. Anything else is consumed as one Error
        // character, and the state stays, so the next call looks for HEX again.
        if (startsWithKeyword(t, pos_, "HEX")) {
            pos_ += 3;
            lex.token = Token::Hex;
            state_ = State::AfterHex;
        } else {
            ++pos_;
            lex.token = Token::Error;
        }
        lex.end = pos_;
        return lex;
    case State::AfterHex:
        while (pos_ < n && (t[pos_] == ' ' || t[pos_] == '\t' || t[pos_] == '\n')) ++pos_;
        lex.position = pos_;
        if (pos_ >= n) {
            lex.token = Token::End;
            return lex;
        }
        if (t[pos_] == '(') {
            ++pos_;
            lex.token = Token::LParen;
            state_ = State::HexDigits;
        } else {
            ++pos_;
            lex.token = Token::Error;
        }
        lex.end = pos_;
        return lex;
    case State::HexDigits: {
        auto isHexRun = [&](char c) { return c == ' ' || c == '\t' || isHexDigit(c); };
        while (pos_ < n && !isHexRun(t[pos_])) ++pos_;  /* not covered: skipped */
        lex.position = pos_;
        if (pos_ >= n) {
            lex.token = Token::End;
            return lex;
        }
        while (pos_ < n && isHexRun(t[pos_])) ++pos_;
        lex.token = Token::HexParam;
        // The token's end is the closing parenthesis, or the end of the text, even if pos_ stopped
        // earlier at a character that is no hex digit; AfterHexDigits skips what lies between.
        std::size_t close = t.find(')', pos_);
        lex.end = close == std::string::npos ? n : close;
        state_ = State::AfterHexDigits;
        return lex;
    }
    case State::AfterHexDigits:
        while (pos_ < n && t[pos_] != ')') ++pos_;
        lex.position = pos_;
        if (pos_ >= n) {
            lex.token = Token::End;
            return lex;
        }
        ++pos_;
        lex.token = Token::RParen;
        lex.end = pos_;
        state_ = State::Initial;
        return lex;
    }
    return lex;
}

}  // namespace redevadi::sqlfilter

/* ---- Scanner instances -----------------------------------------------------------------------
 * The C form of the scanner: an instance scans the copy of a text made by scan_string and reports
 * one token per call, its value in the caller's slot (text positions point into the copy). */

struct DDS_SqlFilterScanBuffer {
    std::string text;
};

struct DDS_SqlFilterScanInstance {
    // The buffer being scanned, also listed in buffers. It is set and cleared together with
    // scanner.
    DDS_SqlFilterScanBuffer *current = nullptr;
    std::unique_ptr<redevadi::sqlfilter::Scanner> scanner;
    // Owning pointers to the buffers made for this instance, freed one by one by
    // DDS_SqlFilter_delete_buffer or all at once by DDS_SqlFilterlex_destroy.
    std::vector<DDS_SqlFilterScanBuffer *> buffers;
};

namespace redevadi::sqlfilter {

// Null before the first text is set and after its buffer has been deleted.
const std::string *scannedText(DDS_SqlFilterScanner scanner)
{
    return scanner == nullptr || scanner->current == nullptr ? nullptr : &scanner->current->text;
}

}  // namespace redevadi::sqlfilter

extern "C" {

int DDS_SqlFilterlex_init(DDS_SqlFilterScanner *scanner)
{
    if (scanner == nullptr) {
        errno = EINVAL;
        return 1;
    }
    *scanner = new (std::nothrow) DDS_SqlFilterScanInstance();
    if (*scanner == nullptr) {
        errno = ENOMEM;
        return 1;
    }
    return 0;
}

// Starts a new scan; earlier buffers stay alive until deleted. Returns null for a null argument or
// when memory runs out, and the instance then keeps its earlier scan.
struct DDS_SqlFilterScanBuffer *DDS_SqlFilter_scan_string(const char *text, DDS_SqlFilterScanner scanner)
{
    if (text == nullptr || scanner == nullptr) {
        return nullptr;
    }
    try {
        auto buffer = std::make_unique<DDS_SqlFilterScanBuffer>();
        buffer->text = text;
        auto next = std::make_unique<redevadi::sqlfilter::Scanner>(buffer->text);
        // The steps that can throw come first, while the unique_ptr still owns the buffer. After
        // push_back nothing throws, and release hands the ownership to the list.
        scanner->buffers.push_back(buffer.get());
        scanner->scanner = std::move(next);
        scanner->current = buffer.release();
        return scanner->current;
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

// Returns the token number, or -1 when there is no text to scan. The slot is written for tokens
// that carry a value and left as it was for the others.
int DDS_SqlFilterlex(union DDS_SqlFilterTokenValue *value, DDS_SqlFilterScanner scanner)
{
    using redevadi::sqlfilter::Lexeme;
    using redevadi::sqlfilter::Token;
    if (value == nullptr || scanner == nullptr || scanner->scanner == nullptr) {
        return -1;
    }
    const Lexeme lex = scanner->scanner->next();
    char *base = scanner->current->text.data();
    switch (lex.token) {
    case Token::LongInteger: value->long_integer = lex.i64; break;
    case Token::Integer:
    case Token::Parameter: value->integer = lex.i32; break;
    case Token::Float:
    case Token::Double: value->real = lex.f64; break;
    case Token::FieldNameStart:
    case Token::FieldNameEnd:
    case Token::StringStart:
    case Token::StringEnd:
    // The pointer isn't terminated at the token's end; the length is the distance between start
    // and end tokens. In "x = 'ab'" they point at offsets 5 and 7, hence 2 characters. Deleting
    // the buffer invalidates both.
    case Token::HexParam: value->text = base + lex.position; break;
    case Token::Hex: value->text = const_cast<char *>("hex"); break;
    default: break;
    }
    return static_cast<int>(lex.token);
}

void DDS_SqlFilter_delete_buffer(struct DDS_SqlFilterScanBuffer *buffer, DDS_SqlFilterScanner scanner)
{
    if (buffer == nullptr) {
        return;
    }
    if (scanner != nullptr) {
        auto &all = scanner->buffers;
        // Taken off the list before the delete, or DDS_SqlFilterlex_destroy would free it a second
        // time.
        all.erase(std::remove(all.begin(), all.end(), buffer), all.end());
        // The scanner was set up on this buffer's text, so it goes first; later DDS_SqlFilterlex
        // calls then return -1. Deleting another buffer doesn't disturb the current scan.
        if (scanner->current == buffer) {
            scanner->scanner.reset();
            scanner->current = nullptr;
        }
    }
    delete buffer;
}

int DDS_SqlFilterlex_destroy(DDS_SqlFilterScanner scanner)
{
    if (scanner == nullptr) {
        return 0;
    }
    // The scanner goes before the buffers it was set up on.
    scanner->scanner.reset();
    for (DDS_SqlFilterScanBuffer *buffer : scanner->buffers) {
        delete buffer;
    }
    delete scanner;
    return 0;
}

}  // extern "C"

// DDS_SqlFilterlex returns the Token value cast to int, so the public constants must agree with
// the enumeration. Three of them are compared at compile time.
static_assert(static_cast<int>(redevadi::sqlfilter::Token::HexParam) == DDS_SQLFILTER_TOKEN_HEXPARAM &&
                      static_cast<int>(redevadi::sqlfilter::Token::FieldNameStart) == DDS_SQLFILTER_TOKEN_FIELDNAMESTART &&
                      static_cast<int>(redevadi::sqlfilter::Token::Not) == DDS_SQLFILTER_TOKEN_NOT,
              "the public token numbers are the scanner's");
