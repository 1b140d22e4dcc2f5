#include "event/event_thread.h"

#include <pthread.h>

#include <set>
#include <utility>

namespace vox::event {

namespace {

/* Every live event thread, for wakeAll. Taken before an event thread's own mutex, never after. */
std::mutex g_registryMutex;
std::set<EventThread *> &registry()
{
    static std::set<EventThread *> threads;
    return threads;
}

}  // namespace

EventThread::EventThread(std::string name) : EventThread(std::move(name), osapi::ThreadSettings{}) {}

EventThread::EventThread(std::string name, const osapi::ThreadSettings &settings)
{
    (void) thread_.start(settings, name, [this, name] { run(name); });
    std::lock_guard<std::mutex> lock(g_registryMutex);
    registry().insert(this);
}

EventThread::~EventThread()
{
    {
        std::lock_guard<std::mutex> lock(g_registryMutex);
        registry().erase(this);
    }
    stop();
}

void EventThread::wakeAll()
{
    std::lock_guard<std::mutex> registryLock(g_registryMutex);
    for (EventThread *thread : registry()) {
        {
            std::lock_guard<std::mutex> lock(thread->mutex_);
        }
        thread->wake_.notify_all();
    }
}

void EventThread::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

uint64_t EventThread::schedule(Clock::time_point when, Callback callback)
{
    uint64_t id = 0;
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        id = nextId_++;
        entries_.emplace(id, Entry{std::move(callback), when});
        queue_.emplace(when, id);
        wake = mustWake(when);
    }
    if (wake) {
        wake_.notify_all();
    }
    return id;
}

bool EventThread::mustWake(Clock::time_point when) const
{
    /* A notification costs the scheduler a thread switch, often on the processor of the thread
     * that schedules: writers reschedule their timers on every burst. */
    return when < sleepsUntil_;
}

bool EventThread::reschedule(uint64_t id, Clock::time_point when)
{
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = entries_.find(id);
        if (it == entries_.end() || it->second.cancelled) {
            return false;
        }
        Entry &entry = it->second;
        if (running_ == id) {
            entry.when = when;
            entry.rescheduled = true;
            return true;
        }
        auto range = queue_.equal_range(entry.when);
        for (auto q = range.first; q != range.second; ++q) {
            if (q->second == id) {
                queue_.erase(q);
                break;
            }
        }
        entry.when = when;
        queue_.emplace(when, id);
        wake = mustWake(when);
    }
    /* Notified after the lock is let go: a thread woken under it would at once block on the
     * lock and need a second wake (and thread switch) when it is released. The queue was
     * changed under the lock, so the woken thread sees the new time; the object outlives
     * stop(), so a late notification is harmless. */
    if (wake) {
        wake_.notify_all();
    }
    return true;
}

void EventThread::cancel(uint64_t id)
{
    std::unique_lock<std::mutex> lock(mutex_);
    auto it = entries_.find(id);
    if (it == entries_.end()) {
        return;
    }
    if (running_ == id) {
        it->second.cancelled = true;
        if (!onEventThread()) {
            done_.wait(lock, [&] { return running_ != id; });
        }
        return;
    }
    auto range = queue_.equal_range(it->second.when);
    for (auto q = range.first; q != range.second; ++q) {
        if (q->second == id) {
            queue_.erase(q);
            break;
        }
    }
    entries_.erase(it);
}

void EventThread::run(const std::string &name)
{
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    threadId_.store(std::this_thread::get_id(), std::memory_order_release);
    std::unique_lock<std::mutex> lock(mutex_);
    bool inBurst = false;
    /* Ends the burst before the thread sleeps or stops; the queue is looked at again after. */
    const auto endBurst = [&] {
        if (!inBurst) {
            return false;
        }
        inBurst = false;
        lock.unlock();
        burstEnd_();
        lock.lock();
        return true;
    };
    while (!stop_) {
        if (queue_.empty()) {
            if (endBurst()) {
                continue;
            }
            sleepsUntil_ = Clock::time_point::max();
            wake_.wait(lock);
            sleepsUntil_ = Clock::time_point::min();
            continue;
        }
        auto first = queue_.begin();
        const auto now = Clock::now();
        if (first->first > now) {
            if (endBurst()) {
                continue;
            }
            const Clock::time_point due = first->first;  // the node may go while we wait
            sleepsUntil_ = due;
            wake_.wait_until(lock, due);
            sleepsUntil_ = Clock::time_point::min();
            continue;
        }
        const uint64_t id = first->second;
        queue_.erase(first);
        auto it = entries_.find(id);
        if (it == entries_.end()) {
            continue;
        }
        running_ = id;
        Callback callback = it->second.callback;  // the entry may be rescheduled meanwhile
        const bool begin = !inBurst && burstBegin_ != nullptr;
        inBurst = inBurst || begin;
        lock.unlock();
        if (begin) {
            burstBegin_();
        }
        const Clock::time_point next = callback();
        lock.lock();
        running_ = 0;
        it = entries_.find(id);
        if (it != entries_.end()) {
            Entry &entry = it->second;
            if (entry.cancelled || (next == kDone && !entry.rescheduled)) {
                entries_.erase(it);
            } else {
                entry.when = entry.rescheduled ? entry.when : next;
                entry.rescheduled = false;
                queue_.emplace(entry.when, id);
            }
        }
        done_.notify_all();
    }
    endBurst();
}

void EventThread::setBurstHooks(std::function<void()> begin, std::function<void()> end)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (begin != nullptr && end != nullptr) {
        burstBegin_ = std::move(begin);
        burstEnd_ = std::move(end);
    }
}

}  // namespace vox::event
