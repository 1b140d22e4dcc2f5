/* Clocks over clock_gettime, and NTP time conversions. */
#include "osapi/osapi_clock.h"

#include <time.h>

#include <chrono>

#include "osapi/osapi_object.h"

using vox::osapi::heapDelete;
using vox::osapi::heapNew;

namespace {

struct PosixClock {
    VOXClock base;  // first: callers read any clock through it
    clockid_t id;
};
static_assert(offsetof(PosixClock, base) == 0, "the get-time function comes first");

VOXBoolean readClock(VOXClock *clock, VOXNtpTime *out)
{
    if (clock == nullptr || out == nullptr) {
        return VOX_FALSE;
    }
    timespec now{};
    if (clock_gettime(reinterpret_cast<PosixClock *>(clock)->id, &now) != 0) {
        return VOX_FALSE;
    }
    VOXNtpTime_packFromNanosec(out, now.tv_sec, static_cast<uint32_t>(now.tv_nsec));
    return VOX_TRUE;
}

// The system clock's own function, so that the function alone tells the clock (isSystemClock).
VOXBoolean readSystemClock(VOXClock *clock, VOXNtpTime *out)
{
    if (clock == nullptr || out == nullptr) {
        return VOX_FALSE;
    }
    timespec now{};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) {
        return VOX_FALSE;
    }
    VOXNtpTime_packFromNanosec(out, now.tv_sec, static_cast<uint32_t>(now.tv_nsec));
    return VOX_TRUE;
}

int64_t nanosecondsOf(std::chrono::nanoseconds since) { return since.count(); }

void readSystemClocks(int64_t *steadyBefore, int64_t *wall, int64_t *steadyAfter)
{
    using std::chrono::duration_cast;
    using std::chrono::nanoseconds;
    *steadyBefore = nanosecondsOf(duration_cast<nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()));
    *wall = nanosecondsOf(duration_cast<nanoseconds>(std::chrono::system_clock::now().time_since_epoch()));
    *steadyAfter = nanosecondsOf(duration_cast<nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()));
}

VOXClock *newClock(clockid_t id)
{
    timespec probe{};
    if (clock_gettime(id, &probe) != 0) {
        return nullptr;
    }
    PosixClock *clock =
            heapNew<PosixClock>(PosixClock{VOXClock{id == CLOCK_REALTIME ? readSystemClock : readClock}, id});
    return clock != nullptr ? &clock->base : nullptr;
}

void deleteClock(VOXClock *clock)
{
    heapDelete(reinterpret_cast<PosixClock *>(clock));
}

}  // namespace

namespace vox::osapi {

constinit DerivedWallClock g_wallClock{readSystemClocks};

int64_t DerivedWallClock::refresh(int64_t steady) noexcept
{
    // A few tries for a pair of steady reads close around the wall read; the last pair otherwise
    // (a preempted thread's offset is off by the preemption, and the next refresh mends it).
    constexpr int kTries = 4;
    int64_t offset = 0;
    int64_t readAt = 0;
    for (int i = 0; i < kTries; ++i) {
        int64_t before = 0;
        int64_t wall = 0;
        int64_t after = 0;
        reading_(&before, &wall, &after);
        readAt = before;
        offset = wall - (before + (after - before) / 2);
        if (after - before <= kReadingSpread) {
            break;
        }
    }
    // The kept offset stays unless this one differs by more than the reads' jitter.
    if (refreshedAt_.load(std::memory_order_acquire) != INT64_MIN) {
        const int64_t kept = offset_.load(std::memory_order_relaxed);
        if (offset - kept <= kJitter && kept - offset <= kJitter) {
            offset = kept;
        }
    }
    // One thread publishes at a time, so the offsets are published in the order of their
    // readings; a thread that finds another one publishing uses its own offset.
    if (!publishing_.exchange(true, std::memory_order_acquire)) {
        const int64_t last = refreshedAt_.load(std::memory_order_relaxed);
        if (last == INT64_MIN || readAt > last) {
            offset_.store(offset, std::memory_order_relaxed);
            // After the offset: a reader that sees this reading sees the offset too.
            refreshedAt_.store(readAt, std::memory_order_release);
        }
        publishing_.store(false, std::memory_order_release);
    }
    return steady + offset;
}

bool isSystemClock(const VOXClock *clock) noexcept
{
    return clock != nullptr && clock->getTime == readSystemClock;
}

}  // namespace vox::osapi

extern "C" {

VOXDllExport VOXBoolean VOXMonotonicClockUtility_isSupported(void)
{
    timespec probe{};
    return clock_gettime(CLOCK_MONOTONIC, &probe) == 0 ? VOX_TRUE : VOX_FALSE;
}

VOXDllExport struct VOXClock *VOXMonotonicClock_new(void)
{
    return newClock(CLOCK_MONOTONIC);
}

VOXDllExport void VOXMonotonicClock_delete(struct VOXClock *clock)
{
    deleteClock(clock);
}

VOXDllExport struct VOXClock *VOXSystemClock_new(void)
{
    return newClock(CLOCK_REALTIME);
}

VOXDllExport void VOXSystemClock_delete(struct VOXClock *clock)
{
    deleteClock(clock);
}

VOXDllExport struct VOXClock *VOXHighResolutionClock_new(void)
{
    VOXClock *clock = newClock(CLOCK_MONOTONIC_RAW);
    return clock != nullptr ? clock : newClock(CLOCK_MONOTONIC);
}

VOXDllExport void VOXHighResolutionClock_delete(struct VOXClock *clock)
{
    deleteClock(clock);
}

VOXDllExport uint32_t VOXNtpTime_fractionFromNanosec(uint32_t nanosec)
{
    if (nanosec >= 1000000000u) {
        return 0xFFFFFFFFu;
    }
    // ceil(nanosec * 2^32 / 10^9): below 2^32 for every nanosec below 10^9.
    return static_cast<uint32_t>(((static_cast<uint64_t>(nanosec) << 32) + 999999999u) / 1000000000u);
}

VOXDllExport uint32_t VOXNtpTime_nanosecFromFraction(uint32_t fraction)
{
    return static_cast<uint32_t>((static_cast<uint64_t>(fraction) * 1000000000u) >> 32);
}

VOXDllExport void VOXNtpTime_packFromNanosec(struct VOXNtpTime *out, int64_t sec, uint32_t nanosec)
{
    if (out == nullptr) {
        return;
    }
    out->sec = sec + nanosec / 1000000000u;
    out->frac = VOXNtpTime_fractionFromNanosec(nanosec % 1000000000u);
}

VOXDllExport void VOXNtpTime_unpackToNanosec(const struct VOXNtpTime *time, int64_t *sec, uint32_t *nanosec)
{
    if (time == nullptr) {
        return;
    }
    if (sec != nullptr) {
        *sec = time->sec;
    }
    if (nanosec != nullptr) {
        *nanosec = VOXNtpTime_nanosecFromFraction(time->frac);
    }
}

VOXDllExport int VOXNtpTime_compare(const struct VOXNtpTime *a, const struct VOXNtpTime *b)
{
    if (a->sec != b->sec) {
        return a->sec < b->sec ? -1 : 1;
    }
    if (a->frac != b->frac) {
        return a->frac < b->frac ? -1 : 1;
    }
    return 0;
}

}  // extern "C"
