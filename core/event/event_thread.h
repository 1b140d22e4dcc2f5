/* The engine's event thread: runs timed callbacks (announcements, heartbeats, lease checks,
 * delayed repairs) one at a time on one thread. */
#ifndef daduvoriraz_event_thread_h
#define daduvoriraz_event_thread_h

#include <chrono>
#include <condition_variable>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "event/event_clock.h"
#include "osapi/osapi_dll.h"
#include "osapi/osapi_spawn.hpp"

namespace vox::event {

class VOXDllExport EventThread {
public:
    /* A callback returns when it wants to run again, or kDone. */
    using Callback = std::function<Clock::time_point()>;
    static constexpr Clock::time_point kDone = kNever;

    explicit EventThread(std::string name);
    /* The thread is made through settings.factory when one is given, with those settings and
     * hooks. When it cannot be made, running() is false and nothing scheduled ever runs. */
    EventThread(std::string name, const osapi::ThreadSettings &settings);
    /* Stops the thread; events not yet run are dropped. */
    ~EventThread();
    /* Stops the thread now (after the callback in progress, if any, has returned) while the
     * object stays valid for cancel() and reschedule() calls, which then do nothing harmful.
     * Not from the event thread itself. */
    void stop();
    EventThread(const EventThread &) = delete;
    EventThread &operator=(const EventThread &) = delete;

    /* Schedules `callback` at `when`; returns its id (never 0). */
    uint64_t schedule(Clock::time_point when, Callback callback);
    /* Moves a pending event to `when` (earlier or later). False when the id is unknown. While the
     * event is running, the time it returns is replaced by `when`. */
    bool reschedule(uint64_t id, Clock::time_point when);
    /* Removes the event. When it is running on another thread, waits until that run has returned,
     * so that whatever it uses may be destroyed afterwards. From the event's own callback it only
     * marks the event so that it does not run again. */
    void cancel(uint64_t id);

    bool onEventThread() const { return std::this_thread::get_id() == threadId_.load(std::memory_order_acquire); }
    /* False when the thread could not be made. */
    bool running() const { return thread_.running(); }

    /* Calls `begin` on the thread before it runs the first of the events due at once and `end`
     * when none is due any more (before it sleeps or stops), so that what those events send can
     * leave together. Set once, before anything is scheduled. */
    void setBurstHooks(std::function<void()> begin, std::function<void()> end);

    /* Wakes every event thread of the process to look at the clock again (Clock::advance). */
    static void wakeAll();

private:
    struct Entry {
        Callback callback;
        Clock::time_point when;
        bool cancelled = false;
        bool rescheduled = false;
    };
    void run(const std::string &name);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::multimap<Clock::time_point, uint64_t> queue_;
    std::unordered_map<uint64_t, Entry> entries_;
    uint64_t nextId_ = 1;
    uint64_t running_ = 0;
    std::function<void()> burstBegin_;
    std::function<void()> burstEnd_;
    bool stop_ = false;
    /* While the thread sleeps: until when (max: until woken). Otherwise min: the thread looks at
     * the queue before it sleeps again, so that an event added meanwhile needs no notification. */
    Clock::time_point sleepsUntil_ = Clock::time_point::min();
    /* Under mutex_: whether the thread sleeps past `when` (the time of an event just queued) and
     * so has to be woken; an event due later is found when the thread wakes for the earlier one
     * anyway. */
    bool mustWake(Clock::time_point when) const;
    std::atomic<std::thread::id> threadId_{};  // set by the thread itself before it runs events
    osapi::SpawnedThread thread_;
};

}  // namespace vox::event

#endif
