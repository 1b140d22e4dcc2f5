/* Semaphores, global locks and barriers over std::mutex and std::condition_variable.
 * The mutex kind keeps its own owner and depth, so that a give by a thread that does not hold it
 * is refused instead of being undefined behaviour. */
#include "osapi/osapi_semaphore.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "osapi/osapi_log.h"
#include "osapi/osapi_object.h"
#include "osapi/osapi_time.h"

using vox::osapi::heapDelete;
using vox::osapi::heapNew;

namespace {

using Clock = std::chrono::steady_clock;

// Waits on `cv` until `ready()` holds, for at most `timeout` (nullopt: no limit).
template <typename Ready>
bool waitFor(std::condition_variable &cv, std::unique_lock<std::mutex> &lock,
             const std::optional<std::chrono::nanoseconds> &timeout, Ready ready)
{
    if (!timeout) {
        cv.wait(lock, ready);
        return true;
    }
    // The deadline is fixed once, so wake-ups that find the condition still false do not extend
    // the wait. The condition is tested even when the deadline has already passed, which makes a
    // zero timeout a plain try.
    return cv.wait_until(lock, Clock::now() + *timeout, ready);
}

// Two inputs mean no limit: a null pointer, and a time for which toDuration returns an empty
// optional.
std::optional<std::chrono::nanoseconds> timeoutOf(const VOXNtpTime *timeout)
{
    if (timeout == nullptr) {
        return std::nullopt;
    }
    return vox::osapi::toDuration(*timeout);
}

// Recursive lock that knows its holder.
class RecursiveLock {
public:
    // Taken again by its holder, the lock only grows deeper and does not wait, whatever the
    // timeout. Another thread waits for depth 0 and returns false, with nothing changed, when the
    // time runs out.
    bool lock(const std::optional<std::chrono::nanoseconds> &timeout)
    {
        const auto me = std::this_thread::get_id();
        std::unique_lock<std::mutex> guard(mutex_);
        if (depth_ > 0 && owner_ == me) {
            ++depth_;
            return true;
        }
        if (!waitFor(cv_, guard, timeout, [this] { return depth_ == 0; })) {
            return false;
        }
        owner_ = me;
        depth_ = 1;
        return true;
    }

    // Each successful lock needs one unlock: after three locks, the first two unlocks leave depth
    // 2 and 1, and the third frees the lock. A thread that is not the holder, or a lock that is
    // free, gets false and no change.
    bool unlock()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (depth_ == 0 || owner_ != std::this_thread::get_id()) {
            return false;
        }
        if (--depth_ == 0) {
            owner_ = std::thread::id();
            cv_.notify_one();
        }
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::thread::id owner_;
    unsigned long depth_ = 0;
};

}  // namespace

// kind selects the fields in use: the mutex kind works through recursive alone, the other two
// through mutex, cv and count.
struct VOXOsapiSemaphore {
    int kind;
    RecursiveLock recursive;  // mutex kind
    std::mutex mutex;         // binary and counting kinds
    std::condition_variable cv;
    int64_t count = 0;
    int64_t maxCount = 0;  // <= 0: no limit
};

// round changes when the last thread arrives. Waiters watch it instead of arrived, which is reset
// to 0 before they wake and may already count the next round.
struct VOXOsapiBarrier {
    std::mutex mutex;
    std::condition_variable cv;
    int count = 0;
    int arrived = 0;
    uint64_t round = 0;
};

namespace {

RecursiveLock &processLock()
{
    static RecursiveLock *lock = new RecursiveLock();  // never destroyed: usable during exit
    return *lock;
}

RecursiveLock *globalLockImpl(VOXOsapiGlobalLock *record)
{
    // The record holds a plain pointer so that zeroed storage is a valid start; atomic_ref gives
    // the atomic access that concurrent first uses need.
    std::atomic_ref<void *> slot(record->impl);
    void *current = slot.load(std::memory_order_acquire);
    if (current != nullptr) {
        return static_cast<RecursiveLock *>(current);
    }
    auto *fresh = new (std::nothrow) RecursiveLock();
    if (fresh == nullptr) {
        return nullptr;
    }
    // Two threads may both build a lock, but one exchange succeeds. The loser's failed exchange
    // loads the winner's pointer into current, so both end up with the same lock.
    if (slot.compare_exchange_strong(current, fresh, std::memory_order_acq_rel)) {
        return fresh;
    }
    delete fresh;  // another thread installed its lock first
    return static_cast<RecursiveLock *>(current);
}

}  // namespace

extern "C" {

VOXDllExport struct VOXOsapiSemaphore *VOXOsapiSemaphore_new(
        int kind, const struct VOXOsapiSemaphoreProperty *property)
{
    const VOXOsapiSemaphoreProperty settings =
            property != nullptr ? *property : VOXOsapiSemaphoreProperty VOX_OSAPI_SEMAPHORE_PROPERTY_DEFAULT;
    // Settings are checked before anything is allocated. For the counting kind, a maximum of 3
    // with an initial count of 4 gives null, while a maximum of 0 with the same count is accepted
    // because it sets no limit. The mutex kind ignores both numbers.
    switch (kind) {
    case VOX_OSAPI_SEMAPHORE_KIND_MUTEX:
        break;
    case VOX_OSAPI_SEMAPHORE_KIND_BINARY:
        if (settings.initialCount < 0 || settings.initialCount > 1) {
            return nullptr;
        }
        break;
    case VOX_OSAPI_SEMAPHORE_KIND_COUNTING:
        if (settings.initialCount < 0 || (settings.maxCount > 0 && settings.initialCount > settings.maxCount)) {
            return nullptr;
        }
        break;
    default:
        return nullptr;
    }
    VOXOsapiSemaphore *self = heapNew<VOXOsapiSemaphore>();
    if (self == nullptr) {
        return nullptr;
    }
    self->kind = kind;
    if (kind != VOX_OSAPI_SEMAPHORE_KIND_MUTEX) {
        self->count = settings.initialCount;
        self->maxCount = kind == VOX_OSAPI_SEMAPHORE_KIND_BINARY ? 1 : settings.maxCount;
    }
    return self;
}

VOXDllExport void VOXOsapiSemaphore_delete(struct VOXOsapiSemaphore *self)
{
    // No thread may hold the semaphore or wait on it here, since its mutexes and condition
    // variables are destroyed with it.
    heapDelete(self);
}

VOXDllExport int VOXOsapiSemaphore_take(struct VOXOsapiSemaphore *self, const struct VOXNtpTime *timeout)
{
    if (self == nullptr) {
        return VOX_OSAPI_SEMAPHORE_STATUS_ERROR;
    }
    const auto limit = timeoutOf(timeout);
    if (self->kind == VOX_OSAPI_SEMAPHORE_KIND_MUTEX) {
        return self->recursive.lock(limit) ? VOX_OSAPI_SEMAPHORE_STATUS_OK : VOX_OSAPI_SEMAPHORE_STATUS_TIMEOUT;
    }
    std::unique_lock<std::mutex> lock(self->mutex);
    if (!waitFor(self->cv, lock, limit, [self] { return self->count > 0; })) {
        return VOX_OSAPI_SEMAPHORE_STATUS_TIMEOUT;
    }
    // Still under the lock that saw count above 0, so two takers cannot use up the same give.
    --self->count;
    return VOX_OSAPI_SEMAPHORE_STATUS_OK;
}

VOXDllExport int VOXOsapiSemaphore_give(struct VOXOsapiSemaphore *self)
{
    if (self == nullptr) {
        return VOX_OSAPI_SEMAPHORE_STATUS_ERROR;
    }
    if (self->kind == VOX_OSAPI_SEMAPHORE_KIND_MUTEX) {
        if (!self->recursive.unlock()) {
            VOXLog_exception(VOXOsapiLog, VOX_OSAPI_SUBMODULE_MASK_SEMAPHORE,
                             VOX_LOG_MUTEX_GIVE_FAILURE);
            return VOX_OSAPI_SEMAPHORE_STATUS_ERROR;
        }
        return VOX_OSAPI_SEMAPHORE_STATUS_OK;
    }
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        if (self->kind == VOX_OSAPI_SEMAPHORE_KIND_BINARY) {
            self->count = 1;
        } else {
            // A give at the limit is refused and leaves the count alone. The INT64_MAX test keeps
            // the increment from overflowing when no maximum is set.
            if ((self->maxCount > 0 && self->count >= self->maxCount) || self->count == INT64_MAX) {
                return VOX_OSAPI_SEMAPHORE_STATUS_ERROR;
            }
            ++self->count;
        }
    }
    self->cv.notify_one();
    return VOX_OSAPI_SEMAPHORE_STATUS_OK;
}

VOXDllExport VOXBoolean VOXOsapi_global_lock(void)
{
    return processLock().lock(std::nullopt) ? VOX_TRUE : VOX_FALSE;
}

VOXDllExport VOXBoolean VOXOsapi_global_unlock(void)
{
    return processLock().unlock() ? VOX_TRUE : VOX_FALSE;
}

VOXDllExport int VOXOsapi_globalLock(struct VOXOsapiGlobalLock *lock)
{
    if (lock == nullptr) {
        return EINVAL;
    }
    RecursiveLock *impl = globalLockImpl(lock);
    if (impl == nullptr) {
        return ENOMEM;
    }
    return impl->lock(std::nullopt) ? 0 : EDEADLK;
}

VOXDllExport int VOXOsapi_globalUnlock(struct VOXOsapiGlobalLock *lock)
{
    if (lock == nullptr) {
        return EINVAL;
    }
    std::atomic_ref<void *> slot(lock->impl);
    auto *impl = static_cast<RecursiveLock *>(slot.load(std::memory_order_acquire));
    // A record that was never locked has no impl; it is refused like a give by the wrong thread,
    // without creating a lock.
    if (impl == nullptr || !impl->unlock()) {
        return EPERM;
    }
    return 0;
}

VOXDllExport struct VOXOsapiBarrier *VOXOsapiBarrier_new(int count)
{
    if (count < 1) {
        return nullptr;
    }
    VOXOsapiBarrier *self = heapNew<VOXOsapiBarrier>();
    if (self != nullptr) {
        self->count = count;
    }
    return self;
}

VOXDllExport int VOXOsapiBarrier_wait(struct VOXOsapiBarrier *self)
{
    if (self == nullptr) {
        return VOX_OSAPI_SEMAPHORE_STATUS_ERROR;
    }
    std::unique_lock<std::mutex> lock(self->mutex);
    const uint64_t round = self->round;
    // With a count of 3, the first two threads wait and the third resets arrived, advances round
    // and wakes both. With a count of 1, a wait returns at once.
    if (++self->arrived == self->count) {
        self->arrived = 0;
        ++self->round;
        lock.unlock();
        self->cv.notify_all();
        return VOX_OSAPI_SEMAPHORE_STATUS_OK;
    }
    self->cv.wait(lock, [self, round] { return self->round != round; });
    return VOX_OSAPI_SEMAPHORE_STATUS_OK;
}

VOXDllExport void VOXOsapiBarrier_delete(struct VOXOsapiBarrier *self)
{
    heapDelete(self);
}

}  // extern "C"
