/* Integer readers with a base, and the path of an open file. */
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "osapi/osapi_utility.h"

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

int digitValue(char c, int base)
{
    int value = base;
    if (c >= '0' && c <= '9') {
        value = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        value = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        value = c - 'A' + 10;
    }
    return value < base ? value : -1;
}

// What the text starts with: its sign and magnitude (saturated above the 32-bit unsigned range,
// which is enough to tell every out-of-range value of both readers).
struct Reading {
    bool negative;
    uint64_t magnitude;
    const char *end;
};

bool readInteger(const char *text, int base, Reading *reading)
{
    if (text == nullptr || (base != 10 && base != 16)) {
        return false;
    }
    const char *p = text;
    while (isBlank(*p)) {
        ++p;
    }
    reading->negative = false;
    if (*p == '+' || *p == '-') {
        reading->negative = *p == '-';
        ++p;
    }
    if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
    }
    if (digitValue(*p, base) < 0) {
        return false;
    }
    const uint64_t saturation = static_cast<uint64_t>(UINT32_MAX) + 1;
    uint64_t magnitude = 0;
    for (int digit = digitValue(*p, base); digit >= 0; digit = digitValue(*++p, base)) {
        magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        if (magnitude > saturation) {
            magnitude = saturation;
        }
    }
    reading->magnitude = magnitude;
    reading->end = p;
    return true;
}

void setEnd(char **end, const char *at)
{
    if (end != nullptr) {
        *end = const_cast<char *>(at);
    }
}

// The integer at `text` for a conversion into a destination (given or not): false, with errno
// EINVAL and *end at `text`, when there is no destination or no integer; else *end after it and
// errno 0.
bool startConversion(const char *text, char **end, int base, bool destinationGiven, Reading *reading)
{
    if (!destinationGiven || !readInteger(text, base, reading)) {
        setEnd(end, text);
        errno = EINVAL;
        return false;
    }
    setEnd(end, reading->end);
    errno = 0;
    return true;
}

}  // namespace

extern "C" {

VOXDllExport int VOXOsapiUtility_strtolWithBase(const char *text, char **end, int32_t *destination, int base)
{
    Reading reading;
    if (!startConversion(text, end, base, destination != nullptr, &reading)) {
        return 0;
    }
    if (reading.negative) {
        const uint64_t limit = static_cast<uint64_t>(INT32_MAX) + 1;
        if (reading.magnitude > limit) {
            errno = ERANGE;
            *destination = INT32_MIN;
        } else {
            *destination = static_cast<int32_t>(-static_cast<int64_t>(reading.magnitude));
        }
    } else if (reading.magnitude > static_cast<uint64_t>(INT32_MAX)) {
        errno = ERANGE;
        *destination = INT32_MAX;
    } else {
        *destination = static_cast<int32_t>(reading.magnitude);
    }
    return 1;
}

VOXDllExport int VOXOsapiUtility_strtoulWithBase(const char *text, char **end, uint32_t *destination, int base)
{
    Reading reading;
    if (!startConversion(text, end, base, destination != nullptr, &reading)) {
        return 0;
    }
    if (reading.negative && reading.magnitude != 0) {
        errno = ERANGE;
        *destination = 0;
    } else if (reading.magnitude > static_cast<uint64_t>(UINT32_MAX)) {
        errno = ERANGE;
        *destination = UINT32_MAX;
    } else {
        *destination = static_cast<uint32_t>(reading.magnitude);
    }
    return 1;
}

VOXDllExport VOXBoolean VOXOsapiUtility_isGetFilePathSupported(void)
{
#if defined(__linux__)
    // The kernel shows every open descriptor as a link to its file under /proc/self/fd.
    return ::access("/proc/self/fd", X_OK) == 0 ? VOX_TRUE : VOX_FALSE;
#else
    return VOX_FALSE;
#endif
}

VOXDllExport VOXBoolean VOXOsapiUtility_getFilePath(FILE *file, char *buffer, size_t size)
{
    if (buffer != nullptr && size > 0) {
        buffer[0] = '\0';
    }
    if (file == nullptr || buffer == nullptr || size == 0) {
        return VOX_FALSE;
    }
#if defined(__linux__)
    const int descriptor = ::fileno(file);
    if (descriptor < 0) {
        return VOX_FALSE;
    }
    char link[64];
    std::snprintf(link, sizeof(link), "/proc/self/fd/%d", descriptor);
    char target[PATH_MAX + 1];
    const ssize_t length = ::readlink(link, target, sizeof(target));
    // A full buffer may hide a longer path; anything but an absolute path is a pipe, a socket or
    // the like, which has no path.
    if (length <= 0 || static_cast<size_t>(length) >= sizeof(target) || target[0] != '/' ||
        static_cast<size_t>(length) >= size) {
        return VOX_FALSE;
    }
    std::memcpy(buffer, target, static_cast<size_t>(length));
    buffer[length] = '\0';
    return VOX_TRUE;
#else
    return VOX_FALSE;
#endif
}

}  // extern "C"
