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

#endif
