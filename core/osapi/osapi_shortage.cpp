/*
 * Turns errno values into kinds of shortage and keeps the latest one with a running count.
 * noteShortage classifies through shortageOf and stores the details, and lastShortage builds its
 * text from what was stored. The state is thread-local, so a reader must run on the thread where
 * the call failed.
 */
#include "osapi/osapi_shortage.hpp"

#include <cerrno>
#include <cstring>

namespace vox::osapi {
namespace {

struct Shortage {
    uint64_t count = 0;
    ShortageKind kind = ShortageKind::None;
    int error = 0;
    std::string what;
};

Shortage &shortage()
{
    thread_local Shortage noted;
    return noted;
}

}  // namespace

ShortageKind shortageOf(int error, bool thread)
{
    switch (error) {
    case EMFILE:
    case ENFILE:
        return ShortageKind::Descriptors;
    case ENOMEM:
        return ShortageKind::Memory;
    case EAGAIN:
        // EAGAIN from calls other than thread creation usually means try again, not that something
        // ran out.
        return thread ? ShortageKind::Threads : ShortageKind::None;
    default:
        return ShortageKind::None;
    }
}

bool noteShortage(int error, const std::string &what, bool thread)
{
    const ShortageKind kind = shortageOf(error, thread);
    // An error that is no shortage leaves the earlier note and the count untouched.
    if (kind == ShortageKind::None) {
        return false;
    }
    Shortage &noted = shortage();
    noted.count += 1;
    noted.kind = kind;
    noted.error = error;
    noted.what = what;
    return true;
}

uint64_t shortageCount() { return shortage().count; }

std::string lastShortage()
{
    const Shortage &noted = shortage();
    const char *kind = nullptr;
    switch (noted.kind) {
    case ShortageKind::None:
        return {};
    case ShortageKind::Descriptors:
        kind = "out of file descriptors";
        break;
    case ShortageKind::Memory:
        kind = "out of memory or address space";
        break;
    case ShortageKind::Threads:
        kind = "out of threads (the thread limit or the address space for their stacks)";
        break;
    }
    return std::string(kind) + " (" + noted.what + ": " + std::strerror(noted.error) + ")";
}

}  // namespace vox::osapi
