/* String helpers: tokenizing, comparisons and whole-text number and boolean parsing. */
#include "zizo/zizo_string.h"

#include <cstring>

namespace {

// Maps only A to Z, so comparisons do not vary with the locale.
int lowerAscii(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}

/* NULL sorts first; 2 when neither is NULL. */
int compareNullness(const char *left, const char *right)
{
    if (left == nullptr) {
        return right == nullptr ? 0 : -1;
    }
    return right == nullptr ? 1 : 2;
}

// Returns the difference of the first unequal lowercased characters. A count of SIZE_MAX means the
// whole text, since the loop then ends at a difference or at the common terminator.
int caseInsensitiveCompare(const char *left, const char *right, size_t count)
{
    int nullness = compareNullness(left, right);
    if (nullness != 2) {
        return nullness;
    }
    for (size_t i = 0; i < count; ++i) {
        int l = lowerAscii(static_cast<unsigned char>(left[i]));
        int r = lowerAscii(static_cast<unsigned char>(right[i]));
        if (l != r) {
            return l - r;
        }
        // Both characters are equal here, so a zero means both texts end together; going on would
        // read past their terminators.
        if (l == 0) {
            break;
        }
    }
    return 0;
}

// Values the character first and tests it against the base afterwards: 'a' gives 10 in base 16 but
// -1 in base 10.
int digitValue(char c, unsigned base)
{
    int value = -1;
    if (c >= '0' && c <= '9') {
        value = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        value = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        value = c - 'A' + 10;
    }
    return value >= 0 && static_cast<unsigned>(value) < base ? value : -1;
}

/* Reads a whole text as sign and magnitude. False when it is not a number or the magnitude does
 * not fit in 64 bits. */
bool parseInteger(const char *text, bool *negative, uint64_t *magnitude)
{
    if (text == nullptr) {
        return false;
    }
    *negative = false;
    if (*text == '+' || *text == '-') {
        *negative = *text == '-';
        ++text;
    }
    unsigned base = 10;
    // text[1] is read only when text[0] is '0', so the test stays within the text. A bare "0x"
    // leaves nothing after the prefix and is refused by the next check, as is a lone sign.
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text += 2;
    }
    if (*text == '\0') {
        return false;
    }
    uint64_t value = 0;
    for (; *text != '\0'; ++text) {
        int digit = digitValue(*text, base);
        // Tests for overflow before multiplying, since afterwards the wrapped value would look
        // valid. In base 10, with 1844674407370955161 read so far, a digit 5 is accepted (it gives
        // UINT64_MAX) and a digit 6 is refused.
        if (digit < 0 || value > (UINT64_MAX - static_cast<uint64_t>(digit)) / base) {
            return false;
        }
        value = value * base + static_cast<uint64_t>(digit);
    }
    *magnitude = value;
    return true;
}

/* Sign and magnitude to a signed value whose largest magnitude is `max`. */
bool toSigned(bool negative, uint64_t magnitude, uint64_t max, int64_t *value)
{
    if (negative) {
        // The negative side reaches one further than max: for INT32_MAX, magnitude 2147483648
        // becomes -2147483648 and 2147483649 is refused. That lowest value is built as -max - 1
        // because, for INT64_MAX, its magnitude does not fit in int64_t.
        if (magnitude > max + 1) {
            return false;
        }
        *value = magnitude == max + 1 ? -static_cast<int64_t>(max) - 1 : -static_cast<int64_t>(magnitude);
        return true;
    }
    if (magnitude > max) {
        return false;
    }
    *value = static_cast<int64_t>(magnitude);
    return true;
}

}  // namespace

extern "C" {

int ZIZOString_getTokenCount(const char *text, char delimiter)
{
    if (text == nullptr || *text == '\0') {
        return 0;
    }
    int count = 1;
    for (const char *c = text; *c != '\0'; ++c) {
        /* A delimiter starts a token unless it ends the text. */
        if (*c == delimiter && c[1] != '\0') {
            ++count;
        }
    }
    return count;
}

const char *ZIZOString_getToken(int *length, const char *text, char delimiter)
{
    if (text == nullptr) {
        if (length != nullptr) {
            *length = 0;
        }
        return nullptr;
    }
    const char *end = text;
    while (*end != '\0' && *end != delimiter) {
        ++end;
    }
    if (length != nullptr) {
        *length = static_cast<int>(end - text);
    }
    // With a '\0' delimiter the terminator itself would count as a match, and end + 1 would point
    // past the text.
    return *end == delimiter && delimiter != '\0' ? end + 1 : nullptr;
}

const char *ZIZOString_getLastToken(const char *text, char delimiter)
{
    // strrchr finds the terminator when asked for '\0', so without this test the result would
    // point past the text.
    if (text == nullptr || delimiter == '\0') {
        return nullptr;
    }
    const char *last = std::strrchr(text, delimiter);
    return last != nullptr ? last + 1 : nullptr;
}

int ZIZOString_compare(const char *left, const char *right)
{
    int nullness = compareNullness(left, right);
    return nullness != 2 ? nullness : std::strcmp(left, right);
}

int ZIZOString_iCompare(const char *left, const char *right)
{
    return caseInsensitiveCompare(left, right, SIZE_MAX);
}

int ZIZOString_inCompare(const char *left, const char *right, size_t count)
{
    return caseInsensitiveCompare(left, right, count);
}

int ZIZOString_strToLong(const char *text, int32_t *value)
{
    bool negative = false;
    uint64_t magnitude = 0;
    int64_t result = 0;
    // Parsing and range check work on locals, so *value is written only after both have succeeded.
    if (value == nullptr || !parseInteger(text, &negative, &magnitude) ||
        !toSigned(negative, magnitude, INT32_MAX, &result)) {
        return 0;
    }
    *value = static_cast<int32_t>(result);
    return 1;
}

int ZIZOString_strToLongLong(const char *text, int64_t *value)
{
    bool negative = false;
    uint64_t magnitude = 0;
    int64_t result = 0;
    if (value == nullptr || !parseInteger(text, &negative, &magnitude) ||
        !toSigned(negative, magnitude, INT64_MAX, &result)) {
        return 0;
    }
    *value = result;
    return 1;
}

int ZIZOString_strToUnsignedLong(const char *text, uint32_t *value)
{
    bool negative = false;
    uint64_t magnitude = 0;
    // The minus sign is refused before parsing, so even "-0" fails, while "+5" is accepted.
    if (value == nullptr || text == nullptr || *text == '-' || !parseInteger(text, &negative, &magnitude) ||
        magnitude > UINT32_MAX) {
        return 0;
    }
    *value = static_cast<uint32_t>(magnitude);
    return 1;
}

int ZIZOString_strToBoolean(const char *text, VOXBoolean *value)
{
    static const char *const kTrue[] = {"1", "true", "yes"};
    static const char *const kFalse[] = {"0", "false", "no"};
    if (text == nullptr || value == nullptr) {
        return 0;
    }
    for (const char *word : kTrue) {
        // The comparison covers the whole word, so "YES" matches but "yes " and "y" do not.
        if (ZIZOString_iCompare(text, word) == 0) {
            *value = VOX_TRUE;
            return 1;
        }
    }
    for (const char *word : kFalse) {
        if (ZIZOString_iCompare(text, word) == 0) {
            *value = VOX_FALSE;
            return 1;
        }
    }
    return 0;
}

}  // extern "C"
