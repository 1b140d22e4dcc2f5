// Base64 codec (RFC 4648 standard alphabet).
#include <cstdint>
#include <cstring>

#include "osapi/osapi_heap.h"
#include "osapi/osapi_utility.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

/* Value of an alphabet character, -1 for others. */
int digitValue(unsigned char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

bool isBlank(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

}  // namespace

// Returns a terminated text from VOXOsapiHeap_malloc, which the caller owns, or NULL on failure.
// NULL bytes are accepted only with a zero length, which gives an empty text.
extern "C" char *VOXOsapiUtility_base64Encode(const void *bytes, size_t length, int flags)
{
    if ((bytes == nullptr && length != 0) || flags != 0) return nullptr;
    // Keeps the rounding up, the multiplication and the extra terminator byte below from wrapping
    // size_t.
    if (length > (SIZE_MAX - 1) / 4 * 3 - 3) return nullptr;
    // Rounds up to whole groups: 4 bytes give 6 / 3 = 2 groups, so 8 characters.
    const size_t textLength = (length + 2) / 3 * 4;
    char *text = static_cast<char *>(VOXOsapiHeap_malloc(textLength + 1));
    if (text == nullptr) return nullptr;
    const unsigned char *in = static_cast<const unsigned char *>(bytes);
    char *out = text;
    size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        // Three bytes make a 24-bit number that is cut into four 6-bit indexes: 4D 61 6E gives 19,
        // 22, 5, 46, which is "TWFu".
        const uint32_t group = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
        *out++ = kAlphabet[(group >> 18) & 63];
        *out++ = kAlphabet[(group >> 12) & 63];
        *out++ = kAlphabet[(group >> 6) & 63];
        *out++ = kAlphabet[group & 63];
    }
    // One or two bytes remain and the missing low bits are zero. One byte gives two characters and
    // "==" (4D becomes "TQ=="), two give three characters and "=".
    if (i < length) {
        const bool two = i + 1 < length;
        const uint32_t group = (uint32_t{in[i]} << 16) | (two ? uint32_t{in[i + 1]} << 8 : 0u);
        *out++ = kAlphabet[(group >> 18) & 63];
        *out++ = kAlphabet[(group >> 12) & 63];
        *out++ = two ? kAlphabet[(group >> 6) & 63] : '=';
        *out++ = '=';
    }
    *out = '\0';
    return text;
}

// Skips blanks anywhere and accepts a text without its padding. The caller owns the result;
// *length stays 0 on failure, and an empty text gives a non-NULL buffer with length 0.
extern "C" unsigned char *VOXOsapiUtility_base64DecodeChars(uint32_t *length, const char *text)
{
    if (length == nullptr) return nullptr;
    *length = 0;
    if (text == nullptr) return nullptr;
    const size_t textLength = std::strlen(text);
    /* Every four characters give at most three bytes. */
    const size_t capacity = textLength / 4 * 3 + 3;
    if (capacity > UINT32_MAX) return nullptr;
    unsigned char *bytes = static_cast<unsigned char *>(VOXOsapiHeap_malloc(capacity));
    if (bytes == nullptr) return nullptr;

    size_t count = 0;
    uint32_t group = 0;
    int digits = 0;      /* alphabet characters in the current group */
    int padding = 0;     /* '=' seen; only blanks and '=' may follow */
    bool ok = true;
    for (size_t i = 0; i < textLength && ok; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (isBlank(c)) continue;
        if (c == '=') {
            /* Padding closes a group of two or three characters, up to the group's end. */
            ++padding;
            ok = (digits == 2 && padding <= 2) || (digits == 3 && padding == 1);
            continue;
        }
        const int value = digitValue(c);
        if (value < 0 || padding != 0) {
            ok = false;
            break;
        }
        group = (group << 6) | static_cast<uint32_t>(value);
        if (++digits == 4) {
            bytes[count++] = static_cast<unsigned char>(group >> 16);
            bytes[count++] = static_cast<unsigned char>(group >> 8);
            bytes[count++] = static_cast<unsigned char>(group);
            group = 0;
            digits = 0;
        }
    }
    // One leftover character carries 6 bits, too few for a byte.
    if (ok && digits == 1) ok = false;
    // Two characters take either no padding or both signs: "TQ" and "TQ==" pass, "TQ=" does not.
    if (ok && digits == 2 && padding != 0 && padding != 2) ok = false;
    if (ok && digits == 2) {
        // Two characters hold 12 bits, and the low 4 are dropped without a check: "TQ" is 19 * 64
        // + 16 = 1232, and 1232 >> 4 is 4D.
        bytes[count++] = static_cast<unsigned char>(group >> 4);
    } else if (ok && digits == 3) {
        // Three characters hold 18 bits: two bytes, and 2 low bits that are dropped.
        bytes[count++] = static_cast<unsigned char>(group >> 10);
        bytes[count++] = static_cast<unsigned char>(group >> 2);
    }
    if (!ok) {
        VOXOsapiHeap_free(bytes);
        return nullptr;
    }
    *length = static_cast<uint32_t>(count);
    return bytes;
}
