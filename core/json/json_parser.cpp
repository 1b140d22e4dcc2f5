/* JSON parser: recursive descent over the text with an explicit depth bound; numbers by the
 * RFC 8259 grammar (integers kept exactly as 64-bit values, the rest converted with strtod in the
 * C locale's form, which JSON numbers share). */
#include "json/json_parser.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "log/log_common.h"
#include "log/log_templates.h"

#define VOXJSONLog_MODULE_ID 0x120000
#define VOX_JSON_SUBMODULE_MASK_PARSER 0x0001
#define VOXJSONLog_g_submoduleMask VOX_JSON_SUBMODULE_MASK_PARSER

extern "C" {
VOXDllVariable uint32_t VOXJSONLog_g_instrumentationMask = VOX_LOG_BIT_FATAL_ERROR | VOX_LOG_BIT_EXCEPTION;
}

struct VOXJSONObject {
    VOXJSONObjectKind kind = VOX_JSON_OBJECT_KIND_NULL;
    bool negative = false;      // integers: sign, with the magnitude below
    uint64_t magnitude = 0;
    double real = 0;
    bool boolean = false;
    std::string text;
    std::vector<std::string> names;
    std::vector<std::unique_ptr<VOXJSONObject>> children;
};

namespace {

class Parser {
public:
    Parser(const char *text, size_t length) : p_(text), end_(text + length) {}

    std::unique_ptr<VOXJSONObject> document()
    {
        auto root = value(0);
        blanks();
        if (root && p_ != end_) {
            return fail("text after the document");
        }
        return root;
    }

    const char *error() const { return error_; }
    size_t offset(const char *start) const { return static_cast<size_t>(p_ - start); }

private:
    std::unique_ptr<VOXJSONObject> fail(const char *what)
    {
        if (error_ == nullptr) {
            error_ = what;
        }
        return nullptr;
    }
    void blanks()
    {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) {
            ++p_;
        }
    }
    bool literal(const char *word)
    {
        size_t n = std::strlen(word);
        if (static_cast<size_t>(end_ - p_) < n || std::memcmp(p_, word, n) != 0) {
            return false;
        }
        p_ += n;
        return true;
    }

    std::unique_ptr<VOXJSONObject> value(int depth)
    {
        blanks();
        if (p_ == end_) {
            return fail("unexpected end");
        }
        auto node = std::make_unique<VOXJSONObject>();
        char c = *p_;
        if (c == '{' || c == '[') {
            if (depth >= VOX_JSON_MAX_DEPTH) {
                return fail("nesting too deep");
            }
            return c == '{' ? object(std::move(node), depth) : array(std::move(node), depth);
        }
        if (c == '"') {
            node->kind = VOX_JSON_OBJECT_KIND_STRING;
            return string(node->text) ? std::move(node) : nullptr;
        }
        if (literal("true")) {
            node->kind = VOX_JSON_OBJECT_KIND_BOOL;
            node->boolean = true;
            return node;
        }
        if (literal("false")) {
            node->kind = VOX_JSON_OBJECT_KIND_BOOL;
            return node;
        }
        if (literal("null")) {
            return node;
        }
        return number(std::move(node));
    }

    std::unique_ptr<VOXJSONObject> object(std::unique_ptr<VOXJSONObject> node, int depth)
    {
        node->kind = VOX_JSON_OBJECT_KIND_OBJECT;
        ++p_;
        blanks();
        if (p_ != end_ && *p_ == '}') {
            ++p_;
            return node;
        }
        for (;;) {
            blanks();
            std::string name;
            if (p_ == end_ || *p_ != '"' || !string(name)) {
                return fail("member name expected");
            }
            for (const std::string &n : node->names) {
                if (n == name) {
                    return fail("duplicate member name");
                }
            }
            blanks();
            if (p_ == end_ || *p_ != ':') {
                return fail("':' expected");
            }
            ++p_;
            auto child = value(depth + 1);
            if (!child) {
                return nullptr;
            }
            node->names.push_back(std::move(name));
            node->children.push_back(std::move(child));
            blanks();
            if (p_ != end_ && *p_ == ',') {
                ++p_;
                continue;
            }
            if (p_ != end_ && *p_ == '}') {
                ++p_;
                return node;
            }
            return fail("',' or '}' expected");
        }
    }

    std::unique_ptr<VOXJSONObject> array(std::unique_ptr<VOXJSONObject> node, int depth)
    {
        node->kind = VOX_JSON_OBJECT_KIND_ARRAY;
        ++p_;
        blanks();
        if (p_ != end_ && *p_ == ']') {
            ++p_;
            return node;
        }
        for (;;) {
            auto child = value(depth + 1);
            if (!child) {
                return nullptr;
            }
            node->children.push_back(std::move(child));
            blanks();
            if (p_ != end_ && *p_ == ',') {
                ++p_;
                continue;
            }
            if (p_ != end_ && *p_ == ']') {
                ++p_;
                return node;
            }
            return fail("',' or ']' expected");
        }
    }

    static void utf8(std::string &out, uint32_t cp)
    {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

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

    bool string(std::string &out)
    {
        ++p_;  // the opening quote
        while (p_ != end_) {
            unsigned char c = static_cast<unsigned char>(*p_++);
            if (c == '"') {
                return true;
            }
            if (c < 0x20) {
                fail("control character in a string");
                return false;
            }
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (p_ == end_) {
                break;
            }
            char e = *p_++;
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                uint32_t cp = 0;
                if (!hex4(&cp)) {
                    fail("bad \\u escape");
                    return false;
                }
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    uint32_t low = 0;
                    if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u' || (p_ += 2, !hex4(&low)) || low < 0xDC00 ||
                        low > 0xDFFF) {
                        fail("bad surrogate pair");
                        return false;
                    }
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    fail("bad surrogate pair");
                    return false;
                }
                if (cp == 0) {
                    fail("\\u0000 in a string");
                    return false;
                }
                utf8(out, cp);
                break;
            }
            default:
                fail("bad escape");
                return false;
            }
        }
        fail("unterminated string");
        return false;
    }

    std::unique_ptr<VOXJSONObject> number(std::unique_ptr<VOXJSONObject> node)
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
                if (v > (UINT64_MAX - digit) / 10) {
                    return fail("integer out of range");
                }
                v = v * 10 + digit;
            }
            if (negative && v > (uint64_t {1} << 63)) {
                return fail("integer out of range");
            }
            node->kind = VOX_JSON_OBJECT_KIND_INT;
            node->negative = negative && v != 0;
            node->magnitude = v;
            return node;
        }
        std::string copy(start, p_);
        errno = 0;
        double d = std::strtod(copy.c_str(), nullptr);
        if (errno == ERANGE && std::isinf(d)) {
            return fail("number out of range");
        }
        node->kind = VOX_JSON_OBJECT_KIND_DOUBLE;
        node->real = d;
        return node;
    }

    const char *p_;
    const char *end_;
    const char *error_ = nullptr;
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
    std::unique_ptr<VOXJSONObject> root;
    try {
        root = parser.document();
    } catch (const std::bad_alloc &) {
        VOXLog_exception(VOXJSONLog, VOX_JSON_SUBMODULE_MASK_PARSER, VOX_LOG_ANY_FAILURE_s, "out of memory");
        return nullptr;
    }
    if (!root) {
        char what[96];
        std::snprintf(what, sizeof what, "JSON document: %s", parser.error() != nullptr ? parser.error() : "malformed");
        VOXLog_exception(VOXJSONLog, VOX_JSON_SUBMODULE_MASK_PARSER, VOX_LOG_ANY_FAILURE_s, what);
        return nullptr;
    }
    return root.release();
}

void VOXJSONObject_delete(struct VOXJSONObject *self)
{
    delete self;
}

VOXJSONObjectKind VOXJSONObject_getKind(const struct VOXJSONObject *self)
{
    return self != nullptr ? self->kind : VOX_JSON_OBJECT_KIND_NULL;
}

uint32_t VOXJSONObject_getChildCount(const struct VOXJSONObject *self)
{
    return self != nullptr ? static_cast<uint32_t>(self->children.size()) : 0u;
}

const char *VOXJSONObject_getChildName(const struct VOXJSONObject *self, uint32_t index)
{
    if (self == nullptr || self->kind != VOX_JSON_OBJECT_KIND_OBJECT || index >= self->names.size()) {
        return nullptr;
    }
    return self->names[index].c_str();
}

struct VOXJSONObject *VOXJSONObject_getChildAt(const struct VOXJSONObject *self, uint32_t index)
{
    return self != nullptr && index < self->children.size() ? self->children[index].get() : nullptr;
}

struct VOXJSONObject *VOXJSONObject_getChildByName(const struct VOXJSONObject *self, const char *name)
{
    if (self == nullptr || name == nullptr) {
        return nullptr;
    }
    for (size_t i = 0; i < self->names.size(); ++i) {
        if (self->names[i] == name) {
            return self->children[i].get();
        }
    }
    return nullptr;
}

VOXBoolean VOXJSONObject_getIntValue(const struct VOXJSONObject *self, int64_t *value)
{
    if (self == nullptr || value == nullptr || self->kind != VOX_JSON_OBJECT_KIND_INT) {
        return VOX_FALSE;
    }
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
        double m = static_cast<double>(self->magnitude);
        *value = self->negative ? -m : m;
        return VOX_TRUE;
    }
    return VOX_FALSE;
}

const char *VOXJSONObject_getStringValueEx(const struct VOXJSONObject *self)
{
    return self != nullptr && self->kind == VOX_JSON_OBJECT_KIND_STRING ? self->text.c_str() : nullptr;
}

VOXBoolean VOXJSONObject_getBoolValue(const struct VOXJSONObject *self, VOXBoolean *value)
{
    if (self == nullptr || value == nullptr || self->kind != VOX_JSON_OBJECT_KIND_BOOL) {
        return VOX_FALSE;
    }
    *value = self->boolean ? VOX_TRUE : VOX_FALSE;
    return VOX_TRUE;
}

}  // extern "C"
