/* Conditions: a condition variable over the mutex behind an exclusive area. */
#include "zizo/zizo_condition.h"

#include <chrono>
#include <condition_variable>
#include <new>

#include "zizo/zizo_worker_impl.h"

struct ZIZOCondition {
    std::condition_variable variable;
};

namespace {

// The deadline is filled in only for kFinite; the other two kinds leave it untouched.
enum class TimeoutKind { kNone, kZero, kFinite };

/* Turns a relative core time into a steady-clock deadline. */
TimeoutKind toDeadline(const VOXNtpTime *timeout, std::chrono::steady_clock::time_point *deadline)
{
    if (timeout == nullptr || timeout->sec >= VOX_NTP_TIME_SEC_MAX) {
        return TimeoutKind::kNone;
    }
    if (timeout->sec < 0 || (timeout->sec == 0 && timeout->frac == 0)) {
        return TimeoutKind::kZero;
    }
    /* A fraction is 2^-32 s; round up so that a tiny timeout still waits. */
    uint64_t nanos = ((static_cast<uint64_t>(timeout->frac) * 1000000000ull) + 0xFFFFFFFFull) >> 32;
    *deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout->sec) +
                std::chrono::nanoseconds(nanos);
    // Rounding example: frac 1 gives (1000000000 + 4294967295) >> 32 = 1 ns, where truncation
    // would give 0.
    return TimeoutKind::kFinite;
}

}  // namespace

extern "C" {

struct ZIZOCondition *ZIZOCondition_new(void)
{
    ZIZOCondition *condition = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&condition, struct ZIZOCondition)) {
        VOXLog_exception(ZIZOLog, ZIZO_SUBMODULE_MASK_WORKER, VOX_LOG_CREATION_FAILURE_s, "condition");
        return nullptr;
    }
    // The object is constructed in place in heap memory, so deletion runs the destructor by hand
    // before freeing the structure.
    return new (condition) ZIZOCondition();
}

void ZIZOCondition_delete(struct ZIZOCondition *self)
{
    if (self == nullptr) {
        return;
    }
    self->~ZIZOCondition();
    VOXOsapiHeap_freeStructure(self);
}

int ZIZOCondition_wait(struct ZIZOCondition *self, struct ZIZOExclusiveArea *ea, const struct VOXNtpTime *timeout,
                       ZIZOConditionPredicate ready, void *param, struct ZIZOWorker *worker)
{
    if (self == nullptr || ea == nullptr || worker == nullptr) {
        VOXLog_exceptionTemplate(ZIZOLog, ZIZO_SUBMODULE_MASK_WORKER, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s\n",
                                 self == nullptr ? "condition" : (ea == nullptr ? "exclusive area" : "worker"));
        return ZIZO_CONDITION_WAIT_ERROR;
    }
    const std::thread::id me = std::this_thread::get_id();
    // Both checks matter: the worker must hold the area, and this very thread must be its owner,
    // because the mutex is adopted below without being locked.
    if (!ZIZOWorker_holdsExclusiveArea(worker, ea) || ea->owner.load(std::memory_order_relaxed) != me) {
        VOXLog_exception(ZIZOLog, ZIZO_SUBMODULE_MASK_WORKER, ZIZO_LOG_WORKER_EXCLUSIVE_AREA_FAILURE_s, ea->name);
        return ZIZO_CONDITION_WAIT_ERROR;
    }
    // A condition variable does not remember earlier signals, so a state reached before this call
    // has to be seen here.
    if (ready != nullptr && ready(param)) {
        return ZIZO_CONDITION_WAIT_OK;
    }
    std::chrono::steady_clock::time_point deadline;
    const TimeoutKind kind = toDeadline(timeout, &deadline);
    if (kind == TimeoutKind::kZero) {
        return ZIZO_CONDITION_WAIT_TIMEOUT;
    }

    /* The thread holds the area's mutex (once, whatever the depth): give the area up completely
     * while sleeping and take it back at the same depth. */
    const int32_t depth = ea->depth;
    // Adopting takes over the mutex this thread has already locked; locking it again would be
    // undefined behaviour.
    std::unique_lock<std::mutex> lock(ea->mutex, std::adopt_lock);
    int result = ZIZO_CONDITION_WAIT_OK;
    for (;;) {
        // Cleared while the mutex is still held, so a thread that enters during the sleep finds
        // the area without owner or depth.
        ea->depth = 0;
        ea->owner.store(std::thread::id(), std::memory_order_relaxed);
        bool timedOut = false;
        if (kind == TimeoutKind::kNone) {
            self->variable.wait(lock);
        } else {
            timedOut = self->variable.wait_until(lock, deadline) == std::cv_status::timeout;
        }
        // The wait returns with the mutex locked again, also on timeout. Owner and depth are
        // restored before the predicate runs, since it expects the area to be held.
        ea->owner.store(me, std::memory_order_relaxed);
        ea->depth = depth;
        if (ready == nullptr) {
            result = timedOut ? ZIZO_CONDITION_WAIT_TIMEOUT : ZIZO_CONDITION_WAIT_OK;
            break;
        }
        // Tested before the timeout, so a state that became true just as the time ran out still
        // counts as OK.
        if (ready(param)) {
            result = ZIZO_CONDITION_WAIT_OK;
            break;
        }
        // The deadline is absolute, so wake-ups with a false predicate do not extend the wait:
        // with 2 s given and such a wake-up after 1.5 s, at most about 0.5 s of waiting remains.
        if (timedOut || (kind == TimeoutKind::kFinite && std::chrono::steady_clock::now() >= deadline)) {
            result = ZIZO_CONDITION_WAIT_TIMEOUT;
            break;
        }
    }
    // Detaches the lock without unlocking; otherwise its destructor would release the area that
    // the caller still holds.
    lock.release();
    return result;
}

// Wakes a single waiter. If waiters use different predicates, the one woken may go back to sleep
// while another could have proceeded; broadcast suits that case.
void ZIZOCondition_signal(struct ZIZOCondition *self)
{
    if (self != nullptr) {
        self->variable.notify_one();
    }
}

void ZIZOCondition_broadcast(struct ZIZOCondition *self)
{
    if (self != nullptr) {
        self->variable.notify_all();
    }
}

}  // extern "C"
