/* The core's one time and duration form, VOXNtpTime (64-bit signed seconds, 2^-32 fractions), for
 * C++ code: constants, comparison, construction from milliseconds and the wall clock, and
 * conversion to std::chrono. The presentation layer's records and the RTPS engine's records both
 * hold VOXNtpTime; only the wire codec has its own 32-bit form (rtps::Time, rtps_types.h). */
#ifndef daduvoriraz_osapi_time_h
#define daduvoriraz_osapi_time_h

#include <chrono>
#include <cstdint>
#include <optional>

#include "osapi/osapi_types.h"

/* Field-wise equality and order (seconds, then fraction). The infinite time {0xFFFFFFFF,
 * 0xFFFFFFFF} is larger than every finite time the core produces. */
inline bool operator==(const VOXNtpTime &a, const VOXNtpTime &b) { return a.sec == b.sec && a.frac == b.frac; }
inline bool operator!=(const VOXNtpTime &a, const VOXNtpTime &b) { return !(a == b); }

namespace vox::osapi {

constexpr VOXNtpTime kNtpTimeZero{0, 0};
constexpr VOXNtpTime kNtpTimeInfinite{VOX_NTP_TIME_SEC_MAX, 0xFFFFFFFFu};

/* <0, 0, >0 as a is shorter than, equal to or longer than b. */
inline int compare(const VOXNtpTime &a, const VOXNtpTime &b)
{
    if (a.sec != b.sec) {
        return a.sec < b.sec ? -1 : 1;
    }
    if (a.frac != b.frac) {
        return a.frac < b.frac ? -1 : 1;
    }
    return 0;
}

inline bool isInfinite(const VOXNtpTime &t) { return t == kNtpTimeInfinite; }

/* Fraction of a second from nanoseconds below one second, truncated (the form timestamps on the
 * wire have always had). */
inline uint32_t fractionFromNanoseconds(uint64_t nanoseconds)
{
    return static_cast<uint32_t>((nanoseconds << 32) / 1000000000u);
}

/* A duration of `ms` milliseconds: zero for negative values, infinite beyond the 32-bit seconds
 * the wire carries. */
inline VOXNtpTime ntpTimeFromMilliseconds(int64_t ms)
{
    if (ms <= 0) {
        return kNtpTimeZero;
    }
    const int64_t seconds = ms / 1000;
    if (seconds >= 0x7fffffff) {
        return kNtpTimeInfinite;
    }
    return VOXNtpTime{seconds, static_cast<uint32_t>((static_cast<uint64_t>(ms % 1000) << 32) / 1000)};
}

/* The wall clock (time since 1970-01-01 UTC), as source timestamps carry it. */
inline VOXNtpTime wallClockNow()
{
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    return VOXNtpTime{ns / 1000000000, fractionFromNanoseconds(static_cast<uint64_t>(ns % 1000000000))};
}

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
