/* The engine's monotonic clock: std::chrono::steady_clock moved by an offset that tests may set.
 *
 * Every timer and time stamp of the engine (event thread, writers, readers, participants) reads
 * this clock, so a test can
 *   - run the engine as if the machine had booted a moment ago (setOffset / sinceBoot), which is
 *     when time points near the clock's zero occur, and
 *   - let time pass at once (advance): every event thread is woken and runs what has become due,
 *     so heartbeat periods, lease expiry or delayed repairs can be tested without sleeping.
 *
 * The offset is process-wide. Nothing in the engine may read a meaning into the clock's epoch:
 * "never" is kNever (the earliest time point), not a zero time point. */
#ifndef daduvoriraz_event_clock_h
#define daduvoriraz_event_clock_h

#include <atomic>
#include <chrono>

#include "osapi/osapi_dll.h"

namespace vox::event {

struct VOXDllExport Clock {
    using duration = std::chrono::steady_clock::duration;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<Clock, duration>;
    /* advance() only moves forward; setOffset() is meant for before the engine runs. */
    static constexpr bool is_steady = true;

    /* Inline: read on every write and every hand-over, so no call beyond steady_clock's own. */
    static time_point now() noexcept
    {
        return time_point(std::chrono::steady_clock::now().time_since_epoch() + offset());
    }

    /* Test hooks. */
    /* Sets the offset added to steady_clock (replacing the previous one); returns the old one. */
    static duration setOffset(duration offset) noexcept;
    static duration offset() noexcept { return duration(offset_.load(std::memory_order_relaxed)); }
    /* The offset that makes now() read `uptime`, as on a machine that booted that long ago. */
    static duration offsetForUptime(duration uptime) noexcept;
    /* Moves the clock forward by `by` and wakes every event thread, so that what has become due
     * runs now. */
    static void advance(duration by);

private:
    /* Relaxed: the offset orders nothing else; a reader sees either value of a concurrent change,
     * as it would read the clock just before or just after it. */
    static std::atomic<rep> offset_;
};

/* A time point before any the clock returns: "never" or "not given". Never subtract from it. */
inline constexpr Clock::time_point kNever = Clock::time_point::min();

}  // namespace vox::event

#endif
