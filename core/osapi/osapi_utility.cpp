/* Bounded string helpers, setting reader, number conversions and UTF-8/UTF-16 helpers. */
#include "osapi/osapi_utility.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "osapi/osapi_log.h"

namespace {

// Blanks are this fixed set whatever the locale. Unlike isspace, the test is defined for negative
// char values, which bytes above 0x7F can be.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Span of text without surrounding blanks.
struct Span {
    const char *begin;
    size_t length;
};

// Copies nothing: the span points into the caller's text. Text that is all blanks gives length 0
// with begin == end, so the number readers can dereference begin and find the terminator there.
Span trimmed(const char *begin, const char *end)
{
    while (begin < end && isBlank(*begin)) {
        ++begin;
    }
    while (end > begin && isBlank(end[-1])) {
        --end;
    }
    return Span{begin, static_cast<size_t>(end - begin)};
}

// Appends src[0..n) when it fits entirely; the buffer stays terminated either way.
bool appendBounded(char *dst, size_t capacity, const char *src, size_t n)
{
    if (dst == nullptr || src == nullptr || capacity == 0) {
        return false;
    }
    // used == capacity means dst holds no terminator within its capacity, and such a buffer is
    // refused. Otherwise capacity - used counts the terminator too: with capacity 8 and "abc"
    // stored, 5 bytes remain, so n may be 4 at most.
    const size_t used = strnlen(dst, capacity);
    if (used == capacity || n >= capacity - used) {
        return false;
    }
    std::memcpy(dst + used, src, n);
    dst[used + n] = '\0';
    return true;
}

// Reads the file's entries into buffer; false when the file cannot be read or holds no entry.
bool readSettingFile(char *buffer, size_t size, const char *fileName, char separator, char secondSeparator)
{
    FILE *file = std::fopen(fileName, "r");
    if (file == nullptr) {
        return false;
    }
    buffer[0] = '\0';
    size_t used = 0;
    bool any = false;
    bool dropped = false;
    char line[4096];
    // Bounded by the file's size: every iteration consumes at least one byte of it.
    while (std::fgets(line, sizeof(line), file) != nullptr) {
        size_t lineLength = std::strlen(line);
        // A full line buffer without a newline means fgets stopped in the middle of a line.
        // Without draining the remainder, the next fgets would return the tail as if it were an
        // entry of its own.
        if (lineLength == sizeof(line) - 1 && line[lineLength - 1] != '\n') {
            // A line longer than the line buffer cannot be an entry that fits: skip the rest.
            int c;
            while ((c = std::fgetc(file)) != EOF && c != '\n') {
            }
            dropped = true;
            continue;
        }
        const Span entry = trimmed(line, line + lineLength);
        if (entry.length == 0 || entry.begin[0] == '#') {
            continue;
        }
        const size_t needed = entry.length + (any && separator != '\0' ? 1 : 0);
        // Equality is refused as well, which keeps one byte for the terminator: "a,b" plus ",c"
        // needs size 6. Reading stops at the first entry that does not fit, so a shorter one
        // further down is not taken in its place.
        if (used + needed >= size) {
            dropped = true;
            break;
        }
        if (any && separator != '\0') {
            buffer[used++] = separator;
        }
        for (size_t i = 0; i < entry.length; ++i) {
            const char c = entry.begin[i];
            // Second separators inside an entry become the main one, so the result uses a single
            // separator. Without a main separator the characters are copied unchanged.
            buffer[used++] = (secondSeparator != '\0' && c == secondSeparator && separator != '\0') ? separator : c;
        }
        buffer[used] = '\0';
        any = true;
        // With no separator there is no way to join entries, so the first one is the whole result.
        if (separator == '\0') {
            break;
        }
    }
    std::fclose(file);
    if (dropped) {
        VOXLog_message(VOXOsapiLog, VOX_LOG_BIT_WARN, VOX_OSAPI_SUBMODULE_MASK_UTILITY,
                       VOX_LOG_TRUNCATED_STRING_sds, fileName, static_cast<int>(size),
                       "entries that did not fit were left out");
    }
    return any;
}

// Reads a whole decimal number with blanks allowed around it. Malformed text gives EINVAL and
// leaves *out alone; a number out of range gives ERANGE and stores the nearest bound, so
// "3000000000" read as int32_t stores 2147483647 and still returns false.
template <typename T>
bool convertSigned(const char *text, T *out, long long minimum, long long maximum)
{
    if (text == nullptr || out == nullptr) {
        errno = EINVAL;
        return false;
    }
    char *end = nullptr;
    // strtoll returns its largest or smallest value on overflow, which are also legal results.
    // Only errno tells them apart, so it has to be cleared first.
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    const int error = errno;
    // end == text means no digits were found. After the number only blanks may follow: "12 "
    // passes, "12x" does not.
    if (end == text || *trimmed(end, end + std::strlen(end)).begin != '\0') {
        errno = EINVAL;
        return false;
    }
    // For 64-bit targets the two comparisons can never be true, and ERANGE alone reports the
    // overflow. The overflowed value keeps its sign, so the sign still picks the right bound.
    if (error == ERANGE || value < minimum || value > maximum) {
        *out = static_cast<T>(value < 0 ? minimum : maximum);
        errno = ERANGE;
        return false;
    }
    *out = static_cast<T>(value);
    return true;
}

// Unsigned counterpart of convertSigned, with the same errno and clamping rules. Base 16 accepts
// an optional 0x prefix.
template <typename T>
bool convertUnsigned(const char *text, T *out, unsigned long long maximum, int base)
{
    if (text == nullptr || out == nullptr || (base != 10 && base != 16)) {
        errno = EINVAL;
        return false;
    }
    const char *start = text;
    while (isBlank(*start)) {
        ++start;
    }
    // strtoull accepts a minus sign and negates the result in unsigned arithmetic, so "-1" would
    // come out as the largest 64-bit value.
    if (*start == '-') {
        errno = EINVAL;
        return false;
    }
    if (base == 10 && start[0] == '0' && (start[1] == 'x' || start[1] == 'X')) {
        errno = EINVAL;
        return false;
    }
    char *end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(start, &end, base);
    const int error = errno;
    if (end == start || *trimmed(end, end + std::strlen(end)).begin != '\0') {
        errno = EINVAL;
        return false;
    }
    if (error == ERANGE || value > maximum) {
        *out = static_cast<T>(maximum);
        errno = ERANGE;
        return false;
    }
    *out = static_cast<T>(value);
    return true;
}

// Continuation bytes have the form 10xxxxxx. The terminator does not match, so a sequence cut
// short by the end of the string fails here.
bool isContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

}  // namespace

extern "C" {

// Copies all or nothing: capacity counts the terminator, so 4 bytes take "abc" but "abcd" returns
// NULL with dst unchanged. At most capacity bytes of src are read, and the two may overlap.
VOXDllExport char *VOXOsapiUtility_strcpy(char *dst, size_t capacity, const char *src)
{
    if (dst == nullptr || src == nullptr || capacity == 0) {
        return nullptr;
    }
    const size_t n = strnlen(src, capacity);
    if (n == capacity) {
        return nullptr;
    }
    std::memmove(dst, src, n + 1);
    return dst;
}

// Unlike the standard strncpy, the result is always terminated, never padded, and refused rather
// than cut when it does not fit. src needs no terminator if n bytes of it are readable.
VOXDllExport char *VOXOsapiUtility_strncpy(char *dst, size_t capacity, const char *src, size_t n)
{
    if (dst == nullptr || src == nullptr || capacity == 0) {
        return nullptr;
    }
    const size_t length = strnlen(src, n);
    if (length >= capacity) {
        return nullptr;
    }
    std::memmove(dst, src, length);
    dst[length] = '\0';
    return dst;
}

VOXDllExport char *VOXOsapiUtility_strcat(char *dst, size_t capacity, const char *src)
{
    if (src == nullptr) {
        return nullptr;
    }
    return appendBounded(dst, capacity, src, std::strlen(src)) ? dst : nullptr;
}

VOXDllExport char *VOXOsapiUtility_strncat(char *dst, size_t capacity, const char *src, size_t n)
{
    if (src == nullptr) {
        return nullptr;
    }
    return appendBounded(dst, capacity, src, strnlen(src, n)) ? dst : nullptr;
}

// Returns the length the full text needs, so a result of size or more means the output was cut. A
// NULL buffer with size 0 just measures.
VOXDllExport int VOXOsapiUtility_snprintf(char *buffer, size_t size, const char *format, ...)
{
    if (format == nullptr || (buffer == nullptr && size != 0)) {
        return -1;
    }
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, size, format, args);
    va_end(args);
    return n;
}

// A variable that is set wins over the file, even when it is empty or too long; the file is read
// only when the variable is absent. The variable's value is copied verbatim: trimming and
// separators apply to file entries only.
VOXDllExport char *VOXOsapi_envVarOrFileGet(char *buffer, size_t size, const char *name,
                                            const char *fileName, char separator, char secondSeparator)
{
    if (buffer == nullptr || size == 0 || (name == nullptr && fileName == nullptr)) {
        return nullptr;
    }
    if (name != nullptr) {
        const char *value = std::getenv(name);
        if (value != nullptr) {
            const size_t n = std::strlen(value);
            if (n >= size) {
                VOXLog_message(VOXOsapiLog, VOX_LOG_BIT_WARN, VOX_OSAPI_SUBMODULE_MASK_UTILITY, VOX_LOG_TRUNCATED_STRING_sds, name,
                               static_cast<int>(size), "the value is too long and was ignored");
                return nullptr;
            }
            std::memcpy(buffer, value, n + 1);
            return buffer;
        }
    }
    if (fileName != nullptr && readSettingFile(buffer, size, fileName, separator, secondSeparator)) {
        return buffer;
    }
    buffer[0] = '\0';
    return nullptr;
}

VOXDllExport char *VOXOsapiUtility_strTrim(char *text)
{
    if (text == nullptr) {
        return nullptr;
    }
    const Span span = trimmed(text, text + std::strlen(text));
    // The source lies inside the destination, so the ranges can overlap and memcpy would not do.
    std::memmove(text, span.begin, span.length);
    text[span.length] = '\0';
    return text;
}

VOXDllExport VOXBoolean VOXOsapiUtility_strtol(const char *text, int32_t *out)
{
    return convertSigned(text, out, INT32_MIN, INT32_MAX);
}

VOXDllExport VOXBoolean VOXOsapiUtility_strtoll(const char *text, int64_t *out)
{
    return convertSigned(text, out, INT64_MIN, INT64_MAX);
}

VOXDllExport VOXBoolean VOXOsapiUtility_strtoul(const char *text, uint32_t *out)
{
    return convertUnsigned(text, out, UINT32_MAX, 10);
}

VOXDllExport VOXBoolean VOXOsapiUtility_strtoull(const char *text, uint64_t *out, int base)
{
    return convertUnsigned(text, out, UINT64_MAX, base);
}

VOXDllExport VOXBoolean VOXOsapiUtility_strtod(const char *text, double *out)
{
    if (text == nullptr || out == nullptr) {
        errno = EINVAL;
        return false;
    }
    char *end = nullptr;
    errno = 0;
    const double value = std::strtod(text, &end);
    const int error = errno;
    if (end == text || *trimmed(end, end + std::strlen(end)).begin != '\0') {
        errno = EINVAL;
        return false;
    }
    *out = value;
    // strtod reports both overflow and underflow as ERANGE. Only overflow yields an infinity,
    // which is stored in *out although the call fails.
    if (error == ERANGE && std::isinf(value)) {
        errno = ERANGE;
        return false;
    }
    errno = 0;  // an underflow to a denormal or zero is still the nearest value
    return true;
}

// Returns the sequence length (1 to 4), 0 for malformed bytes and -1 for NULL. The terminator
// itself counts as a valid character of length 1, so loops must test for it themselves.
VOXDllExport int VOXOsapiUtility_stringUtf8ValidateChar(const char *text)
{
    if (text == nullptr) {
        return -1;
    }
    const auto *s = reinterpret_cast<const unsigned char *>(text);
    const unsigned char c = s[0];
    if (c < 0x80) {
        return 1;
    }
    // C0 and C1 could only start overlong forms of ASCII, so they fall through to 0, as does a
    // continuation byte in first place.
    if (c >= 0xC2 && c <= 0xDF) {
        return isContinuation(s[1]) ? 2 : 0;
    }
    if (c >= 0xE0 && c <= 0xEF) {
        // E0 needs A0..BF (no overlong forms), ED needs 80..9F (no surrogates).
        const unsigned char low = c == 0xE0 ? 0xA0 : 0x80;
        const unsigned char high = c == 0xED ? 0x9F : 0xBF;
        return (s[1] >= low && s[1] <= high && isContinuation(s[2])) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        // F0 needs 90..BF (no overlong forms), F4 needs 80..8F (nothing above U+10FFFF).
        const unsigned char low = c == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = c == 0xF4 ? 0x8F : 0xBF;
        // The checks run left to right and stop at the first mismatch, so nothing past the
        // terminator of a truncated string is read.
        return (s[1] >= low && s[1] <= high && isContinuation(s[2]) && isContinuation(s[3])) ? 4 : 0;
    }
    return 0;
}

// Malformed input yields U+FFFD and a length of 1, so a caller can step over the bad byte and go
// on. NULL returns 0 and leaves *codepoint alone.
VOXDllExport int VOXOsapiUtility_stringUtf8ToCodepoint(const char *text, uint32_t *codepoint)
{
    if (text == nullptr) {
        return 0;
    }
    const auto *s = reinterpret_cast<const unsigned char *>(text);
    const int length = VOXOsapiUtility_stringUtf8ValidateChar(text);
    uint32_t value = 0xFFFD;
    switch (length) {
    case 1:
        value = s[0];
        break;
    case 2:
        value = (static_cast<uint32_t>(s[0] & 0x1F) << 6) | (s[1] & 0x3F);
        break;
    case 3:
        // Example: E2 82 AC gives 0x2000 | 0x80 | 0x2C = U+20AC.
        value = (static_cast<uint32_t>(s[0] & 0x0F) << 12) | (static_cast<uint32_t>(s[1] & 0x3F) << 6) |
                (s[2] & 0x3F);
        break;
    case 4:
        value = (static_cast<uint32_t>(s[0] & 0x07) << 18) | (static_cast<uint32_t>(s[1] & 0x3F) << 12) |
                (static_cast<uint32_t>(s[2] & 0x3F) << 6) | (s[3] & 0x3F);
        break;
    default:
        break;
    }
    if (codepoint != nullptr) {
        *codepoint = value;
    }
    return length > 0 ? length : 1;
}

VOXDllExport int VOXOsapiUtility_stringUtf16ToSurrogatePair(uint32_t codepoint, uint16_t *high, uint16_t *low)
{
    if (codepoint < 0x10000 || codepoint > 0x10FFFF) {
        return 0;
    }
    // The 20 bits left after the subtraction are split in halves. U+1F600 leaves 0xF600: the upper
    // ten bits, 0x3D, give D83D and the lower ten, 0x200, give DE00.
    const uint32_t v = codepoint - 0x10000;
    if (high != nullptr) {
        *high = static_cast<uint16_t>(0xD800 + (v >> 10));
    }
    if (low != nullptr) {
        *low = static_cast<uint16_t>(0xDC00 + (v & 0x3FF));
    }
    return 1;
}

// Returns the number of 16-bit units without the terminator, or -1. With dst NULL it only counts,
// so a caller can size the buffer as result + 1. Malformed input fails the whole conversion
// instead of being replaced, and dst may by then hold an unterminated part.
VOXDllExport int VOXOsapiUtility_stringUtf8ToUtf16(const char *src, uint16_t *dst, size_t dstCapacity)
{
    if (src == nullptr) {
        return -1;
    }
    size_t units = 0;
    const char *p = src;
    while (*p != '\0') {
        const int length = VOXOsapiUtility_stringUtf8ValidateChar(p);
        if (length <= 0) {
            return -1;
        }
        uint32_t codepoint = 0;
        VOXOsapiUtility_stringUtf8ToCodepoint(p, &codepoint);
        const size_t needed = codepoint > 0xFFFF ? 2 : 1;
        // The count is returned as an int, so it must stay within that range.
        if (units + needed > static_cast<size_t>(INT32_MAX)) {
            return -1;
        }
        if (dst != nullptr) {
            // The extra unit reserves room for the terminator at every step.
            if (units + needed + 1 > dstCapacity) {
                return -1;
            }
            if (needed == 2) {
                VOXOsapiUtility_stringUtf16ToSurrogatePair(codepoint, &dst[units], &dst[units + 1]);
            } else {
                dst[units] = static_cast<uint16_t>(codepoint);
            }
        }
        units += needed;
        p += length;
    }
    if (dst != nullptr) {
        // Can fail only for an empty src with capacity 0, since the loop already kept a unit free.
        if (units + 1 > dstCapacity) {
            return -1;
        }
        dst[units] = 0;
    }
    return static_cast<int>(units);
}

}  // extern "C"
