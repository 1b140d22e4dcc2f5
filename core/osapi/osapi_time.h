/* Private conversions between the core's NTP time and std::chrono. */
#ifndef daduvoriraz_osapi_time_h
#define daduvoriraz_osapi_time_h

#include <chrono>
#include <optional>

#include "osapi/osapi_types.h"

namespace vox::osapi {

// Whole nanoseconds of an NTP time; nullopt for infinite or absurdly long times (over 100 years),
// zero for negative ones.
inline std::optional<std::chrono::nanoseconds> toDuration(const VOXNtpTime &t)
{
    constexpr int64_t kLongest = int64_t{100} * 365 * 24 * 3600;
    if (t.sec >= VOX_NTP_TIME_SEC_MAX || t.sec > kLongest) {
        return std::nullopt;
    }
    if (t.sec < 0) {
        return std::chrono::nanoseconds(0);
    }
    const uint64_t nanos = (static_cast<uint64_t>(t.frac) * 1000000000ull) >> 32;
    return std::chrono::nanoseconds(t.sec * 1000000000ll + static_cast<int64_t>(nanos));
}

}  // namespace vox::osapi

#endif
