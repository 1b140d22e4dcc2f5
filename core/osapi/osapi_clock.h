/* Clocks of the core and conversions of its NTP time (seconds and 2^-32 fractions). */
#ifndef daduvoriraz_osapi_clock_h
#define daduvoriraz_osapi_clock_h

#include "osapi/osapi_types.h"

struct VOXClock;
/* Reads the clock into *out; FALSE when the clock cannot be read (or a NULL argument). */
typedef VOXBoolean (*VOXClockGetTimeFunction)(struct VOXClock *clock, struct VOXNtpTime *out);

/* Every clock begins with its get-time function, so callers read any clock as
 * clock->getTime(clock, &now). The rest of the record is the clock kind's own. */
struct VOXClock {
    VOXClockGetTimeFunction getTime;
};

VOX_EXTERN_C_BEGIN

/* Whether the system has a monotonic clock. */
VOXDllExport VOXBoolean VOXMonotonicClockUtility_isSupported(void);
/* Time since an arbitrary fixed point that never goes back; NULL when not supported. */
VOXDllExport struct VOXClock *VOXMonotonicClock_new(void);
VOXDllExport void VOXMonotonicClock_delete(struct VOXClock *clock);
/* Wall-clock time since 1970-01-01 UTC. */
VOXDllExport struct VOXClock *VOXSystemClock_new(void);
VOXDllExport void VOXSystemClock_delete(struct VOXClock *clock);
/* Finest-grained monotonic time the system offers (not adjusted by time synchronisation). */
VOXDllExport struct VOXClock *VOXHighResolutionClock_new(void);
VOXDllExport void VOXHighResolutionClock_delete(struct VOXClock *clock);

/* 2^-32 fractions of a second from nanoseconds (0 to 999999999; larger values saturate) and back.
 * The fraction is rounded up, so nanoseconds -> fraction -> nanoseconds gives the same value. */
VOXDllExport uint32_t VOXNtpTime_fractionFromNanosec(uint32_t nanosec);
VOXDllExport uint32_t VOXNtpTime_nanosecFromFraction(uint32_t fraction);
/* Whole NTP time from seconds and nanoseconds (nanoseconds of a second or more carry into the
 * seconds) and back. */
VOXDllExport void VOXNtpTime_packFromNanosec(struct VOXNtpTime *out, int64_t sec, uint32_t nanosec);
VOXDllExport void VOXNtpTime_unpackToNanosec(const struct VOXNtpTime *time, int64_t *sec, uint32_t *nanosec);
/* <0, 0, >0 as a is before, equal to or after b. */
VOXDllExport int VOXNtpTime_compare(const struct VOXNtpTime *a, const struct VOXNtpTime *b);

VOX_EXTERN_C_END

#ifdef __cplusplus
#include <atomic>
#include <chrono>
#include <cstdint>

namespace vox::osapi {

/* The wall clock as an offset from the steady clock, so that code holding a steady reading gets
 * the wall time without reading the clock again. The steady clock (CLOCK_MONOTONIC) and the wall
 * clock (CLOCK_REALTIME) are slewed alike by time synchronisation: their difference moves only
 * when the wall clock is stepped (set by hand, a step of the synchronisation, a leap second) or
 * while the machine sleeps. The difference is read again once the steady reading it is asked for
 * is kRefreshPeriod past the last reading, so a step shows within that period (of steady time).
 * A new difference within kJitter of the kept one is not taken: it is the same difference, seen
 * through the few nanoseconds between the two reads, and two derivations from one steady reading
 * then agree. Thread-safe; the refresh is lock-free (one thread publishes at a time). */
class VOXDllExport DerivedWallClock {
public:
    /* Reads the steady clock, the wall clock and the steady clock again, in that order
     * (nanoseconds since each clock's epoch). */
    using Reading = void (*)(int64_t *steadyBefore, int64_t *wall, int64_t *steadyAfter);
    static constexpr int64_t kRefreshPeriod = 1000000;  // 1 ms
    static constexpr int64_t kJitter = 1000;            // 1 us
    /* Two reads of the steady clock further apart than this (the thread was preempted between
     * them) do not date the wall clock read between them; the refresh reads again. */
    static constexpr int64_t kReadingSpread = 20000;  // 20 us

    explicit constexpr DerivedWallClock(Reading reading) noexcept : reading_(reading) {}
    DerivedWallClock(const DerivedWallClock &) = delete;
    DerivedWallClock &operator=(const DerivedWallClock &) = delete;

    /* The wall clock (nanoseconds since 1970-01-01 UTC) at the steady reading `steady`, taken
     * just before (nanoseconds since the steady clock's epoch). */
    int64_t wallAt(int64_t steady) noexcept
    {
        // Fresh when the last read lies within the period before the reading or, for a reading
        // another thread overtook with its refresh, within the period after it (its offset is
        // as current). Unsigned, so that a refresh never made (INT64_MIN) counts as old.
        const uint64_t since = static_cast<uint64_t>(steady) -
                               static_cast<uint64_t>(refreshedAt_.load(std::memory_order_acquire)) +
                               static_cast<uint64_t>(kRefreshPeriod);
        if (since < static_cast<uint64_t>(2 * kRefreshPeriod)) {
            // The release store of refreshedAt_ came after its offset's store: the offset read
            // here is that one or a later one.
            return steady + offset_.load(std::memory_order_relaxed);
        }
        return refresh(steady);
    }

private:
    int64_t refresh(int64_t steady) noexcept;

    Reading reading_;
    std::atomic<int64_t> refreshedAt_{INT64_MIN};  // the steady reading the offset was read at
    std::atomic<int64_t> offset_{0};               // wall - steady
    std::atomic<bool> publishing_{false};
};

/* The process's derived wall clock, over std::chrono::steady_clock and system_clock. */
VOXDllExport extern DerivedWallClock g_wallClock;

/* The wall clock (nanoseconds since 1970-01-01 UTC) at a reading of std::chrono::steady_clock
 * taken just before. */
inline int64_t wallNanosecondsAt(std::chrono::steady_clock::time_point steady) noexcept
{
    return g_wallClock.wallAt(
            std::chrono::duration_cast<std::chrono::nanoseconds>(steady.time_since_epoch()).count());
}

/* Whether `clock` is the system clock of VOXSystemClock_new: its reading and the derived wall
 * clock's are the same clock. */
VOXDllExport bool isSystemClock(const VOXClock *clock) noexcept;

}  // namespace vox::osapi
#endif

#endif
