/*
 * Shifts the engine clock through one atomic offset; only advance also wakes the event threads.
 */
#include "event/event_clock.h"

#include <atomic>

#include "event/event_thread.h"

namespace vox::event {

std::atomic<Clock::rep> Clock::offset_{0};

Clock::duration Clock::setOffset(duration offset) noexcept
{
    return duration(offset_.exchange(offset.count(), std::memory_order_relaxed));
}

Clock::duration Clock::offsetForUptime(duration uptime) noexcept
{
    // With steady_clock at 500 s, an uptime of 2 s gives -498 s.
    return uptime - std::chrono::steady_clock::now().time_since_epoch();
}

void Clock::advance(duration by)
{
    if (by > duration::zero()) {
        offset_.fetch_add(by.count(), std::memory_order_relaxed);
    }
    // Follows the add, so woken threads compare their queues with the new time.
    EventThread::wakeAll();
}

}  // namespace vox::event
