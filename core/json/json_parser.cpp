/* JSON parser: recursive descent over the text with an explicit depth bound; numbers by the
 * RFC 8259 grammar (integers kept exactly as 64-bit values, the rest converted with strtod in the
 * C locale's form, which JSON numbers share). */
#include "json/json_parser.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "log/log_common.h"
#include "log/log_templates.h"

#define VOXJSONLog_MODULE_ID 0x120000
#define VOX_JSON_SUBMODULE_MASK_PARSER 0x0001
#define VOXJSONLog_g_submoduleMask VOX_JSON_SUBMODULE_MASK_PARSER

extern "C" {
// The mask starts with only the fatal error and exception bits set. It is a non-const variable
// with C linkage, so code that links to the name can change it at run time.
VOXDllVariable uint32_t VOXJSONLog_g_instrumentationMask = VOX_LOG_BIT_FATAL_ERROR | VOX_LOG_BIT_EXCEPTION;
}

/* A node of the document: 16 bytes. The nodes of a document are one array, allocated once with
 * the size a first pass over the text counted, and the decoded strings are one buffer of the size
 * it counted: the memory of a document is a small multiple of its text whatever its shape (a flat
 * array of 10^7 one-digit numbers is 20 MB of text and 160 MB of nodes). The members of an object
 * are 2 * count consecutive nodes, name and value; the elements of an array are count nodes. The
 * node before the root holds the document. */
struct VOXJSONObject {
    // Holds a VOXJSONObjectKind value in one byte. The four one-byte fields and count take 8 bytes
    // and the union the other 8, which is how a node stays at 16.
    uint8_t kind;
    uint8_t negative;  // integers: sign, with the magnitude below
    uint8_t boolean;
    uint8_t reserved;
    uint32_t count;    // members, elements, or the bytes of a string
    // The kind tells which member is valid: magnitude for an integer, real for a double, text for
    // a string, children for an object or array, none for a boolean or null. The getters test the
    // kind before they read. The node before the root is the exception: its kind is null, yet it
    // holds document.
    union {
        uint64_t magnitude;
        double real;
        const char *text;
        VOXJSONObject *children;
        void *document;
    };
};
static_assert(sizeof(VOXJSONObject) == 16, "a node is 16 bytes");

namespace {

// Owner of both arrays. The children and text pointers in the nodes point into these arrays, so
// the whole tree is freed at once and no single node can be deleted or outlive it.
struct Document {
    std::unique_ptr<VOXJSONObject[]> nodes;
    std::unique_ptr<char[]> text;
};

/* Members of an object above which repeated names are found by sorting them, not by comparing
 * each with those before it. */
constexpr uint32_t kLinearNameCheckMax = 8;

/* Two passes of the same descent over the text: the first checks the grammar and counts nodes,
 * string bytes and the children of each container (in document order); the second fills the
 * arrays sized from those counts. */
class Parser {
public:
    // The text is not copied, so it must stay in place until parse() returns. The finished tree
    // does not point into it, because the strings are decoded into the document's own buffer.
    Parser(const char *text, size_t length) : start_(text), p_(text), end_(text + length) {}

    // Runs value() on the root twice, with node null to count and then with a real node to fill.
    // Call it once per Parser, since building_, counts_ and nodes_ are not reset at the start. On
    // success the caller owns the Document. For [1,[2,3]] the first pass counts 5 nodes, so 6 are
    // allocated: the document node, the root at 1, its elements at 2 and 3, and the inner elements
    // at 4 and 5.
    Document *parse()
    {
        blanks();
        if (!value(0, nullptr)) {
            return nullptr;
        }
        blanks();
        // Blanks were just skipped, so anything left is a second value or stray text, as in "1 2".
        // The second pass reads the same bytes and need not check this again.
        if (p_ != end_) {
            fail("text after the document");
            return nullptr;
        }
        auto document = std::make_unique<Document>();
        const size_t nodes = nodes_ + 1;
        document->nodes = std::make_unique<VOXJSONObject[]>(nodes);
        // A document without strings or member names counts no bytes; one byte is allocated then,
        // so the buffer is never of size zero.
        document->text = std::make_unique<char[]>(textBytes_ > 0 ? textBytes_ : 1);
        VOXJSONObject *all = document->nodes.get();
        all[0].kind = VOX_JSON_OBJECT_KIND_NULL;
        // Lets VOXJSONObject_delete get from the root back to the Document that owns it.
        all[0].document = document.get();
        building_ = true;
        pool_ = document->text.get();
        // From here textBytes_ is the write position in the pool rather than a total. It and
        // container_ must restart at zero so that the second pass meets the same offsets and
        // container numbers as the first.
        textBytes_ = 0;
        next_ = all + 2;
        container_ = 0;
        p_ = start_;
        blanks();
        // The grammar has already passed, but this pass can still fail on a repeated member name,
        // which is checked only once the names are decoded. The unique_ptr then frees the
        // half-built document.
        if (!value(0, &all[1])) {
            return nullptr;
        }
        return document.release();
    }

    const char *error() const { return error_; }
    size_t offset() const { return static_cast<size_t>(p_ - start_); }

private:
    // Keeps the first message and returns false, so a caller can write "return fail(...)". Callers
    // return at once, which leaves p_, and so offset(), near the place of the error.
    bool fail(const char *what)
    {
        if (error_ == nullptr) {
            error_ = what;
        }
        return false;
    }
    void blanks()
    {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) {
            ++p_;
        }
    }
    // Moves p_ only on a full match. What follows the word is not looked at here: in "truex" the x
    // is refused by whoever expects a comma, a closing bracket or the end.
    bool literal(const char *word)
    {
        size_t n = std::strlen(word);
        if (static_cast<size_t>(end_ - p_) < n || std::memcmp(p_, word, n) != 0) {
            return false;
        }
        p_ += n;
        return true;
    }
    // Both passes go through here for every string byte, so the size counted in the first is
    // exactly what the second writes.
    void put(char c)
    {
        if (building_) {
            pool_[textBytes_] = c;
        }
        ++textBytes_;
    }

    // One value at p_ (blanks before it skipped); in the second pass it is written to *node.
    bool value(int depth, VOXJSONObject *node)
    {
        if (p_ == end_) {
            return fail("unexpected end");
        }
        ++nodes_;
        VOXJSONObject scratch {};
        // In the first pass the result goes to a scratch node and is dropped, so the parsing code
        // needs no separate counting version.
        VOXJSONObject &n = node != nullptr ? *node : scratch;
        n = VOXJSONObject {};
        n.kind = VOX_JSON_OBJECT_KIND_NULL;
        char c = *p_;
        if (c == '{' || c == '[') {
            // The root has depth 0, so containers at depths 0 to 63 are accepted, 64 in all, and a
            // scalar may still sit inside the innermost one. The check comes before the recursion
            // and so bounds the stack.
            if (depth >= VOX_JSON_MAX_DEPTH) {
                return fail("nesting too deep");
            }
            return container(c == '{', depth, n);
        }
        if (c == '"') {
            n.kind = VOX_JSON_OBJECT_KIND_STRING;
            return string(n);
        }
        if (c == 't' && literal("true")) {
            n.kind = VOX_JSON_OBJECT_KIND_BOOL;
            n.boolean = 1;
            return true;
        }
        if (c == 'f' && literal("false")) {
            n.kind = VOX_JSON_OBJECT_KIND_BOOL;
            return true;
        }
        if (c == 'n' && literal("null")) {
            return true;
        }
        // Everything else lands here, including misspelt words and stray punctuation. number()
        // finds no digit and reports "bad number" with p_ still at that character, or just after a
        // minus sign.
        return number(n);
    }

    // Parses an object or array whose opening bracket is at p_. The two passes must enter
    // containers in the same order, since the index is all that links a container to its count.
    bool container(bool object, int depth, VOXJSONObject &n)
    {
        n.kind = object ? VOX_JSON_OBJECT_KIND_OBJECT : VOX_JSON_OBJECT_KIND_ARRAY;
        const char close = object ? '}' : ']';
        // The first pass records the count of this container at its place in document order.
        size_t index = container_++;
        VOXJSONObject *run = nullptr;
        if (building_) {
            n.count = counts_[index];
            run = next_;
            // The whole run is reserved before any child is parsed. Nested containers then take
            // their runs after it, and the children of this one stay consecutive.
            next_ += object ? 2 * static_cast<size_t>(n.count) : n.count;
            n.children = run;
        } else {
            // Holds the place now, because nested containers append their own entries before this
            // count is known. It is later written through the index, as the vector may have moved
            // by then. An empty container keeps this 0.
            counts_.push_back(0);
        }
        ++p_;
        blanks();
        uint64_t count = 0;
        if (p_ != end_ && *p_ == close) {
            ++p_;
            return true;
        }
        for (;;) {
            if (count == UINT32_MAX) {
                return fail("more than 2^32 - 1 members or elements");
            }
            if (object) {
                if (p_ == end_ || *p_ != '"') {
                    return fail("member name expected");
                }
                ++nodes_;
                VOXJSONObject scratch {};
                // The name node is not cleared here as value() clears its own; it relies on
                // make_unique having zeroed the array.
                VOXJSONObject &name = building_ ? run[2 * count] : scratch;
                name.kind = VOX_JSON_OBJECT_KIND_STRING;
                if (!string(name)) {
                    return false;
                }
                blanks();
                if (p_ == end_ || *p_ != ':') {
                    return fail("':' expected");
                }
                ++p_;
                blanks();
                if (!value(depth + 1, building_ ? &run[2 * count + 1] : nullptr)) {
                    return false;
                }
            } else if (!value(depth + 1, building_ ? &run[count] : nullptr)) {
                return false;
            }
            ++count;
            blanks();
            // A comma must be followed by another child: "[1,]" goes on to value() and fails at
            // the bracket, and an object in the same state fails with "member name expected".
            if (p_ != end_ && *p_ == ',') {
                ++p_;
                blanks();
                continue;
            }
            if (p_ != end_ && *p_ == close) {
                ++p_;
                break;
            }
            return fail(object ? "',' or '}' expected" : "',' or ']' expected");
        }
        if (!building_) {
            counts_[index] = static_cast<uint32_t>(count);
            return true;
        }
        // Names can be compared only in the second pass, when their text is in the pool. By then
        // every child of the object has been filled in.
        return !object || uniqueNames(n);
    }

    // The member names of an object are distinct: compared pairwise for a few, sorted for more.
    bool uniqueNames(const VOXJSONObject &object)
    {
        const uint32_t count = object.count;
        auto name = [&](uint32_t i) {
            const VOXJSONObject &s = object.children[2 * static_cast<size_t>(i)];
            return std::string_view(s.text, s.count);
        };
        if (count <= kLinearNameCheckMax) {
            for (uint32_t i = 1; i < count; ++i) {
                for (uint32_t j = 0; j < i; ++j) {
                    if (name(i) == name(j)) {
                        return fail("duplicate member name");
                    }
                }
            }
            return true;
        }
        // With at most 8 members the pairwise loop makes no more than 28 comparisons. Sorting
        // keeps an object with very many members from costing quadratic time, and equal names end
        // up side by side for adjacent_find.
        std::vector<std::string_view> names(count);
        for (uint32_t i = 0; i < count; ++i) {
            names[i] = name(i);
        }
        std::sort(names.begin(), names.end());
        if (std::adjacent_find(names.begin(), names.end()) != names.end()) {
            return fail("duplicate member name");
        }
        return true;
    }

    void utf8(uint32_t cp)
    {
        if (cp < 0x80) {
            put(static_cast<char>(cp));
        } else if (cp < 0x800) {
            put(static_cast<char>(0xC0 | (cp >> 6)));
            put(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            put(static_cast<char>(0xE0 | (cp >> 12)));
            put(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            put(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            put(static_cast<char>(0xF0 | (cp >> 18)));
            put(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            put(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            put(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }

    // Reads exactly four hex digits in either case, most significant first, and leaves p_ after
    // them. With fewer than four bytes left it fails without reading.
    bool hex4(uint32_t *out)
    {
        if (end_ - p_ < 4) {
            return false;
        }
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            char c = *p_++;
            v <<= 4;
            if (c >= '0' && c <= '9') {
                v |= static_cast<uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                v |= static_cast<uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                v |= static_cast<uint32_t>(c - 'A' + 10);
            } else {
                return false;
            }
        }
        *out = v;
        return true;
    }

    // Bytes of the well-formed UTF-8 sequence of a code point that starts with `lead` at p_ - 1
    // (shortest form, no surrogate, at most U+10FFFF); 0 when it is not one.
    size_t utf8Sequence(unsigned char lead) const
    {
        size_t n = 0;
        // Only the second byte has a range that depends on the lead. After E0 it starts at A0 and
        // after F0 at 90, which shuts out overlong forms; after ED it ends at 9F, which shuts out
        // surrogates; after F4 it ends at 8F, the limit of U+10FFFF. Leads C0 and C1 could only
        // begin overlong forms and fall to the last branch.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            n = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            n = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            n = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return 0;
        }
        // The lead is already consumed, so n - 1 bytes must remain. Checking this first keeps the
        // loop, and the copy in string(), inside the text.
        if (static_cast<size_t>(end_ - p_) < n - 1) {
            return 0;
        }
        for (size_t i = 0; i + 1 < n; ++i) {
            auto c = static_cast<unsigned char>(p_[i]);
            if (i == 0 ? (c < low || c > high) : (c & 0xC0) != 0x80) {
                return 0;
            }
        }
        return n;
    }

    // A string at p_ (its opening quote): decoded into the text buffer, NUL-terminated.
    bool string(VOXJSONObject &n)
    {
        ++p_;  // the opening quote
        const size_t first = textBytes_;
        while (p_ != end_) {
            // The cast matters where char is signed: a byte of 0x80 or more would otherwise be
            // negative and be taken for a control character.
            unsigned char c = static_cast<unsigned char>(*p_++);
            if (c == '"') {
                if (textBytes_ - first >= UINT32_MAX) {
                    return fail("string longer than 2^32 - 1 bytes");
                }
                // The length is taken before the terminator is added, so count leaves out the NUL
                // while textBytes_ includes it.
                n.count = static_cast<uint32_t>(textBytes_ - first);
                n.text = building_ ? pool_ + first : nullptr;
                put('\0');
                return true;
            }
            if (c < 0x20) {
                return fail("control character in a string");
            }
            if (c >= 0x80) {
                size_t length = utf8Sequence(c);
                if (length == 0) {
                    return fail("invalid UTF-8 in a string");
                }
                put(static_cast<char>(c));
                for (size_t i = 1; i < length; ++i) {
                    put(*p_++);
                }
                continue;
            }
            if (c != '\\') {
                put(static_cast<char>(c));
                continue;
            }
            if (p_ == end_) {
                // Leaves the loop, so a text that ends right after a backslash is reported as an
                // unterminated string.
                break;
            }
            char e = *p_++;
            switch (e) {
            case '"': put('"'); break;
            case '\\': put('\\'); break;
            case '/': put('/'); break;
            case 'b': put('\b'); break;
            case 'f': put('\f'); break;
            case 'n': put('\n'); break;
            case 'r': put('\r'); break;
            case 't': put('\t'); break;
            case 'u': {
                uint32_t cp = 0;
                if (!hex4(&cp)) {
                    return fail("bad \\u escape");
                }
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    uint32_t low = 0;
                    // The order of the tests matters: the two bytes are known to exist before they
                    // are compared, and p_ steps over them only when they are a backslash and a u.
                    if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u' || (p_ += 2, !hex4(&low)) || low < 0xDC00 ||
                        low > 0xDFFF) {
                        return fail("bad surrogate pair");
                    }
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    return fail("bad surrogate pair");
                }
                // An embedded NUL would cut the string short for strcmp and for callers that read
                // it as a C string.
                if (cp == 0) {
                    return fail("\\u0000 in a string");
                }
                utf8(cp);
                break;
            }
            default:
                return fail("bad escape");
            }
        }
        return fail("unterminated string");
    }

    // Checks the grammar by hand and converts only afterwards, so forms that strtod would take,
    // such as "inf", "0x10" or "1.", never reach it.
    bool number(VOXJSONObject &n)
    {
        const char *start = p_;
        bool negative = false;
        if (p_ != end_ && *p_ == '-') {
            negative = true;
            ++p_;
        }
        const char *digits = p_;
        while (p_ != end_ && *p_ >= '0' && *p_ <= '9') {
            ++p_;
        }
        // Refuses a number without digits and one with a leading zero: "0" and "-0" pass, "-" and
        // "01" do not.
        if (p_ == digits || (*digits == '0' && p_ - digits > 1)) {
            return fail("bad number");
        }
        bool integer = true;
        if (p_ != end_ && *p_ == '.') {
            integer = false;
            const char *frac = ++p_;
            while (p_ != end_ && *p_ >= '0' && *p_ <= '9') {
                ++p_;
            }
            if (p_ == frac) {
                return fail("bad number");
            }
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            integer = false;
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-')) {
                ++p_;
            }
            const char *exp = p_;
            while (p_ != end_ && *p_ >= '0' && *p_ <= '9') {
                ++p_;
            }
            if (p_ == exp) {
                return fail("bad number");
            }
        }
        if (integer) {
            uint64_t v = 0;
            for (const char *d = digits; d != p_; ++d) {
                uint64_t digit = static_cast<uint64_t>(*d - '0');
                // Tests before multiplying, so v cannot wrap. With v at 1844674407370955161 a last
                // digit of 5 gives exactly 2^64 - 1 and passes; a 6 lowers the bound to
                // 1844674407370955160 and is refused.
                if (v > (UINT64_MAX - digit) / 10) {
                    return fail("integer out of range");
                }
                v = v * 10 + digit;
            }
            if (negative && v > (uint64_t {1} << 63)) {
                return fail("integer out of range");
            }
            n.kind = VOX_JSON_OBJECT_KIND_INT;
            // An integer written "-0" is stored as plain 0, so VOXJSONObject_getUnsignedIntValue
            // accepts it.
            n.negative = negative && v != 0;
            n.magnitude = v;
            return true;
        }
        // The text is not necessarily NUL-terminated, and strtod needs an end, so the number is
        // copied.
        std::string copy(start, p_);
        errno = 0;
        double d = std::strtod(copy.c_str(), nullptr);
        // strtod only sets errno, hence the reset before the call. ERANGE may also mean a value
        // too small to represent, so infinity is required as well: 1e400 is refused, while 1e-400
        // is accepted as zero or nearly so.
        if (errno == ERANGE && std::isinf(d)) {
            return fail("number out of range");
        }
        n.kind = VOX_JSON_OBJECT_KIND_DOUBLE;
        n.real = d;
        return true;
    }

    const char *start_;
    const char *p_;
    const char *end_;
    const char *error_ = nullptr;
    bool building_ = false;
    size_t nodes_ = 0;                 // first pass: values and member names
    size_t textBytes_ = 0;             // string bytes with their terminators
    std::vector<uint32_t> counts_;     // children of each container, in document order
    size_t container_ = 0;
    char *pool_ = nullptr;
    VOXJSONObject *next_ = nullptr;    // second pass: where the next container's children go
};

}  // namespace

extern "C" {

struct VOXJSONObject *VOXJSONParser_parse_ex(const char *text, size_t length)
{
    if (text == nullptr) {
        VOXLog_exception(VOXJSONLog, VOX_JSON_SUBMODULE_MASK_PARSER, VOX_LOG_ANY_FAILURE_s, "JSON document: no text");
        return nullptr;
    }
    Parser parser(text, length);
    Document *document = nullptr;
    // Running out of memory becomes a logged NULL here, so that std::bad_alloc does not pass into
    // C callers. Whatever was already allocated is released as the stack unwinds.
    try {
        document = parser.parse();
    } catch (const std::bad_alloc &) {
        VOXLog_exception(VOXJSONLog, VOX_JSON_SUBMODULE_MASK_PARSER, VOX_LOG_ANY_FAILURE_s, "out of memory");
        return nullptr;
    }
    if (document == nullptr) {
        char what[128];
        // The log names the reason and the byte offset, not the text itself. snprintf cuts the
        // message to the buffer if need be.
        std::snprintf(what, sizeof what, "JSON document: %s at offset %zu",
                      parser.error() != nullptr ? parser.error() : "malformed", parser.offset());
        VOXLog_exception(VOXJSONLog, VOX_JSON_SUBMODULE_MASK_PARSER, VOX_LOG_ANY_FAILURE_s, what);
        return nullptr;
    }
    // The Document is not lost by returning a pointer into it: node 0, just before this one, holds
    // its address.
    return &document->nodes[1];
}

// Takes only the root returned by VOXJSONParser_parse_ex. For any other node the one before it is
// an ordinary node and not the holder of the document. NULL does nothing.
void VOXJSONObject_delete(struct VOXJSONObject *self)
{
    if (self != nullptr) {
        delete static_cast<Document *>(self[-1].document);
    }
}

// NULL reads as the null kind, so a failed lookup and a JSON null look alike here; compare the
// pointer itself to tell them apart.
VOXJSONObjectKind VOXJSONObject_getKind(const struct VOXJSONObject *self)
{
    return self != nullptr ? static_cast<VOXJSONObjectKind>(self->kind) : VOX_JSON_OBJECT_KIND_NULL;
}

uint32_t VOXJSONObject_getChildCount(const struct VOXJSONObject *self)
{
    return self != nullptr && (self->kind == VOX_JSON_OBJECT_KIND_OBJECT || self->kind == VOX_JSON_OBJECT_KIND_ARRAY)
                   ? self->count
                   : 0u;
}

const char *VOXJSONObject_getChildName(const struct VOXJSONObject *self, uint32_t index)
{
    if (self == nullptr || self->kind != VOX_JSON_OBJECT_KIND_OBJECT || index >= self->count) {
        return nullptr;
    }
    // Names are at the even places of the run and their values at the odd ones. The widening to
    // size_t keeps the doubling from wrapping at 32 bits where size_t is wider.
    return self->children[2 * static_cast<size_t>(index)].text;
}

struct VOXJSONObject *VOXJSONObject_getChildAt(const struct VOXJSONObject *self, uint32_t index)
{
    // The count is 0 for scalars, so every index is refused for them and children is read only for
    // containers.
    if (self == nullptr || index >= VOXJSONObject_getChildCount(self)) {
        return nullptr;
    }
    return self->kind == VOX_JSON_OBJECT_KIND_OBJECT ? &self->children[2 * static_cast<size_t>(index) + 1]
                                                     : &self->children[index];
}

// Scans the members in document order, so the cost grows with their number. Names are unique, so
// the first match is the only one. A NULL or non-object self gives NULL, which lets lookups be
// chained without a test at each step.
struct VOXJSONObject *VOXJSONObject_getChildByName(const struct VOXJSONObject *self, const char *name)
{
    if (self == nullptr || name == nullptr || self->kind != VOX_JSON_OBJECT_KIND_OBJECT) {
        return nullptr;
    }
    for (size_t i = 0; i < self->count; ++i) {
        if (std::strcmp(self->children[2 * i].text, name) == 0) {
            return &self->children[2 * i + 1];
        }
    }
    return nullptr;
}

VOXBoolean VOXJSONObject_getIntValue(const struct VOXJSONObject *self, int64_t *value)
{
    if (self == nullptr || value == nullptr || self->kind != VOX_JSON_OBJECT_KIND_INT) {
        return VOX_FALSE;
    }
    // The magnitude 2^63 does not fit in int64_t, so it cannot be converted and then negated; it
    // is mapped to INT64_MIN directly. When FALSE is returned, *value is left as it was.
    if (self->negative) {
        *value = self->magnitude == (uint64_t {1} << 63) ? INT64_MIN : -static_cast<int64_t>(self->magnitude);
        return VOX_TRUE;
    }
    if (self->magnitude > static_cast<uint64_t>(INT64_MAX)) {
        return VOX_FALSE;
    }
    *value = static_cast<int64_t>(self->magnitude);
    return VOX_TRUE;
}

VOXBoolean VOXJSONObject_getUnsignedIntValue(const struct VOXJSONObject *self, uint64_t *value)
{
    if (self == nullptr || value == nullptr || self->kind != VOX_JSON_OBJECT_KIND_INT || self->negative) {
        return VOX_FALSE;
    }
    *value = self->magnitude;
    return VOX_TRUE;
}

VOXBoolean VOXJSONObject_getDoubleValue(const struct VOXJSONObject *self, double *value)
{
    if (self == nullptr || value == nullptr) {
        return VOX_FALSE;
    }
    if (self->kind == VOX_JSON_OBJECT_KIND_DOUBLE) {
        *value = self->real;
        return VOX_TRUE;
    }
    if (self->kind == VOX_JSON_OBJECT_KIND_INT) {
        // Integers above 2^53 may be rounded: 9007199254740993 becomes 9007199254740992 under the
        // usual rounding. Use the integer getters where the exact value matters.
        double m = static_cast<double>(self->magnitude);
        *value = self->negative ? -m : m;
        return VOX_TRUE;
    }
    return VOX_FALSE;
}

const char *VOXJSONObject_getStringValueEx(const struct VOXJSONObject *self)
{
    return self != nullptr && self->kind == VOX_JSON_OBJECT_KIND_STRING ? self->text : nullptr;
}

VOXBoolean VOXJSONObject_getBoolValue(const struct VOXJSONObject *self, VOXBoolean *value)
{
    // Only true and false count as booleans; the numbers 0 and 1 and strings are refused, not
    // converted.
    if (self == nullptr || value == nullptr || self->kind != VOX_JSON_OBJECT_KIND_BOOL) {
        return VOX_FALSE;
    }
    *value = self->boolean ? VOX_TRUE : VOX_FALSE;
    return VOX_TRUE;
}

}  // extern "C"
