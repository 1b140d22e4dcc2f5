/* System information of the running program, read from the kernel's process files and the user
 * database. */
#include "osapi/osapi_sysinfo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

VOXBoolean clearAndFail(char *buffer, size_t size)
{
    if (buffer != nullptr && size > 0) {
        buffer[0] = '\0';
    }
    return VOX_FALSE;
}

VOXBoolean copyOut(char *buffer, size_t size, const std::string &text)
{
    if (text.empty() || text.size() + 1 > size) {
        return clearAndFail(buffer, size);
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return VOX_TRUE;
}

VOXBoolean formatUtc(char *buffer, size_t size, time_t seconds)
{
    struct tm utc {};
    if (gmtime_r(&seconds, &utc) == nullptr) {
        return clearAndFail(buffer, size);
    }
    char text[64];
    if (std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%SZ", &utc) == 0) {
        return clearAndFail(buffer, size);
    }
    return copyOut(buffer, size, text);
}

// The executable's path from the kernel's link to it.
std::string selfPath()
{
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) {
        return {};
    }
    path[length] = '\0';
    return path;
}

// Seconds since the epoch at which the system booted ("btime" of /proc/stat), or -1.
long long bootTime()
{
    FILE *file = std::fopen("/proc/stat", "r");
    if (file == nullptr) {
        return -1;
    }
    long long seconds = -1;
    char line[256];
    while (std::fgets(line, sizeof(line), file) != nullptr) {
        if (std::sscanf(line, "btime %lld", &seconds) == 1) {
            break;
        }
    }
    std::fclose(file);
    return seconds;
}

// Clock ticks after boot at which the process started (field 22 of /proc/self/stat), or -1. The
// command name (field 2) may hold blanks and parentheses, so the fields are counted after its
// last ')'.
long long startTicks()
{
    FILE *file = std::fopen("/proc/self/stat", "r");
    if (file == nullptr) {
        return -1;
    }
    char text[1024];
    const size_t length = std::fread(text, 1, sizeof(text) - 1, file);
    std::fclose(file);
    text[length] = '\0';
    const char *end = std::strrchr(text, ')');
    if (end == nullptr) {
        return -1;
    }
    // After ')' come field 3 (state) onwards; the start time is field 22, the 20th of them.
    const char *cursor = end + 1;
    for (int field = 3; field < 22; ++field) {
        cursor = std::strchr(cursor + 1, ' ');
        if (cursor == nullptr) {
            return -1;
        }
    }
    long long ticks = -1;
    if (std::sscanf(cursor, " %lld", &ticks) != 1) {
        return -1;
    }
    return ticks;
}

}  // namespace

extern "C" {

VOXBoolean VOXOsapiUtility_getSelfFullpath(char *buffer, size_t size)
{
    if (buffer == nullptr) {
        return VOX_FALSE;
    }
    return copyOut(buffer, size, selfPath());
}

VOXBoolean VOXOsapiUtility_getTarget(char *buffer, size_t size)
{
    if (buffer == nullptr) {
        return VOX_FALSE;
    }
    struct utsname name {};
    if (::uname(&name) != 0) {
        return clearAndFail(buffer, size);
    }
    return copyOut(buffer, size, std::string(name.machine) + name.sysname);
}

VOXBoolean VOXOsapiUtility_getCreationTimestamp(char *buffer, size_t size)
{
    if (buffer == nullptr) {
        return VOX_FALSE;
    }
    const std::string path = selfPath();
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) {
        return clearAndFail(buffer, size);
    }
    return formatUtc(buffer, size, info.st_mtime);
}

VOXBoolean VOXOsapiUtility_getExecutionTimestamp(char *buffer, size_t size)
{
    if (buffer == nullptr) {
        return VOX_FALSE;
    }
    const long long boot = bootTime();
    const long long ticks = startTicks();
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    if (boot < 0 || ticks < 0 || ticksPerSecond <= 0) {
        return clearAndFail(buffer, size);
    }
    return formatUtc(buffer, size, static_cast<time_t>(boot + ticks / ticksPerSecond));
}

VOXBoolean VOXOsapiUtility_getUsername(char *buffer, size_t size)
{
    if (buffer == nullptr) {
        return VOX_FALSE;
    }
    struct passwd entry {};
    struct passwd *found = nullptr;
    char storage[4096];
    if (::getpwuid_r(::geteuid(), &entry, storage, sizeof(storage), &found) == 0 && found != nullptr &&
        found->pw_name != nullptr) {
        return copyOut(buffer, size, found->pw_name);
    }
    // Users without an entry in the user database (containers) still often have a login name.
    for (const char *variable : {"LOGNAME", "USER"}) {
        const char *value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0') {
            return copyOut(buffer, size, value);
        }
    }
    return clearAndFail(buffer, size);
}

}  // extern "C"
