#include "event/event_clock.h"

#include <atomic>

#include "event/event_thread.h"

namespace vox::event {

namespace {

std::atomic<Clock::rep> g_offset{0};

}  // namespace

Clock::time_point Clock::now() noexcept
{
    return time_point(std::chrono::steady_clock::now().time_since_epoch() +
                      duration(g_offset.load(std::memory_order_relaxed)));
}

Clock::duration Clock::setOffset(duration offset) noexcept
{
    return duration(g_offset.exchange(offset.count(), std::memory_order_relaxed));
}

Clock::duration Clock::offset() noexcept
{
    return duration(g_offset.load(std::memory_order_relaxed));
}

Clock::duration Clock::offsetForUptime(duration uptime) noexcept
{
    return uptime - std::chrono::steady_clock::now().time_since_epoch();
}

void Clock::advance(duration by)
{
    if (by > duration::zero()) {
        g_offset.fetch_add(by.count(), std::memory_order_relaxed);
    }
    EventThread::wakeAll();
}

}  // namespace vox::event
