/* A gate for calls out of an endpoint (listener calls): once closed, no call starts, and closing
 * waits for the calls in progress on other threads. A call in progress on the closing thread
 * itself (an endpoint deleted from its own listener) is not waited for.
 *
 * A call is a Pass on the calling thread's stack: two atomic operations, and the pass linked into
 * the thread's chain of the passes it holds (one thread-local access; the pass keeps where the
 * chain's head is for its end). The mutex is taken only once the gate is closing.
 *
 * A caller that holds a lock admitting one such call at a time, and decides on the call inside
 * its owner's state lock, may make a locked call instead (beginLockedCall / endLockedCall): a
 * load and a plain store at each end, no locked instruction; the owner then closes with
 * close(stateLock, thread) (see there). */
#ifndef daduvoriraz_rtps_gate_h
#define daduvoriraz_rtps_gate_h

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vox::rtps {

class CallGate {
public:
    class Pass;

    void close()
    {
        closed_.store(true, std::memory_order_seq_cst);
        const long mine = ownPasses();
        std::unique_lock<std::mutex> lock(mutex_);
        /* A call that left just as the gate closed may not have seen it closing and so not
         * notify: the wait looks again after a millisecond. */
        while (inside_.load(std::memory_order_acquire) > mine) {
            cv_.wait_for(lock, std::chrono::milliseconds(1));
        }
    }
    /* close() for a gate with locked calls: `stateLock` is the lock inside which they begin,
     * `thread` the closing thread's mark as its locked calls give it (a call of its own is not
     * waited for). The state lock is taken and let go once after closing, and is ordered by it:
     * a locked call that begins after it reads the gate closed (the closing store comes before
     * the closer's unlock, which comes before the caller's lock); one that began before it
     * stored its mark before the caller's unlock, so the closer reads that mark or a later
     * one. A mark is cleared by a release store after the call, which the wait's acquire load
     * reads: the call happens before close returns. Marks are written only by the one holder
     * of the caller's lock, so a single slot holds them. The state lock must be one that is
     * never held while the owner calls out (a listener, a send): a closer then never waits
     * for it on a thread that it waits for. */
    void close(std::mutex &stateLock, const void *thread)
    {
        closed_.store(true, std::memory_order_seq_cst);
        {
            std::lock_guard<std::mutex> sync(stateLock);
        }
        const long mine = ownPasses();
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            const void *const caller = lockedCaller_.load(std::memory_order_acquire);
            if (inside_.load(std::memory_order_acquire) <= mine && (caller == nullptr || caller == thread)) {
                return;
            }
            cv_.wait_for(lock, std::chrono::milliseconds(1));
        }
    }
    bool closed() const { return closed_.load(std::memory_order_acquire); }

    /* Under the owner's state lock, by the one holder of the lock that admits locked calls:
     * true when the call may go ahead (endLockedCall must follow it, after the call). `thread`
     * marks the calling thread (see close(stateLock, thread)). The loads and the store are
     * relaxed: the state lock orders them against the closer's (see there). */
    bool beginLockedCall(const void *thread) noexcept
    {
        if (closed_.load(std::memory_order_relaxed)) {
            return false;
        }
        lockedCaller_.store(thread, std::memory_order_relaxed);
        return true;
    }
    /* Ends a locked call (no state lock needed). Once the gate is closing the mark is cleared
     * under the mutex and the closer woken, as depart() does for passes. */
    void endLockedCall() noexcept
    {
        if (closed_.load(std::memory_order_seq_cst)) {
            std::lock_guard<std::mutex> lock(mutex_);
            lockedCaller_.store(nullptr, std::memory_order_release);
            cv_.notify_all();
            return;
        }
        lockedCaller_.store(nullptr, std::memory_order_release);
    }

    /* Enters on construction, leaves on destruction; `open` tells whether the call may go ahead.
     * Passes of one thread nest; one ended out of order (not the thread's newest) is unlinked
     * from the middle of the chain. */
    class Pass {
    public:
        explicit Pass(CallGate &gate) : gate_(gate), open_(gate.enter())
        {
            if (open_) {
                head_ = &chainHead();
                previous_ = *head_;
/* The pass is linked into the thread's chain while it lives; its destructor takes it out. */
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
                *head_ = this;
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic pop
#endif
            }
        }
        ~Pass()
        {
            if (!open_) {
                return;
            }
            /* The newest pass ends, but for one ended out of order: it is taken from the middle
             * and the head stays. */
            Pass *const head = *head_;
            *head_ = head == this ? previous_ : unlinkBelow(head);
            gate_.depart();
        }
        Pass(const Pass &) = delete;
        Pass &operator=(const Pass &) = delete;
        bool open() const { return open_; }

    private:
        friend class CallGate;
        /* Takes this pass out of the chain below `head`; returns `head`. */
        Pass *unlinkBelow(Pass *head)
        {
            for (Pass *p = head; p != nullptr; p = p->previous_) {
                if (p->previous_ == this) {
                    p->previous_ = previous_;
                    break;
                }
            }
            return head;
        }
        CallGate &gate_;
        const bool open_;
        Pass **head_ = nullptr;
        Pass *previous_ = nullptr;
    };

private:
    /* True when the call may go ahead; depart() must follow it. */
    bool enter()
    {
        inside_.fetch_add(1, std::memory_order_seq_cst);
        if (closed_.load(std::memory_order_seq_cst)) {
            depart();
            return false;
        }
        return true;
    }
    /* Ends a call. Once the gate is closing the count drops under the mutex, so that the closing
     * thread (which may destroy the gate as soon as it sees the count drop) is past its wait
     * only after this thread let go of the gate; otherwise the decrement is the last access. */
    void depart()
    {
        if (closed_.load(std::memory_order_seq_cst)) {
            std::lock_guard<std::mutex> lock(mutex_);
            inside_.fetch_sub(1, std::memory_order_release);
            cv_.notify_all();
            return;
        }
        inside_.fetch_sub(1, std::memory_order_release);
    }
    /* The calling thread's passes through this gate. */
    long ownPasses() const
    {
        long n = 0;
        for (const Pass *p = chainHead(); p != nullptr; p = p->previous_) {
            n += &p->gate_ == this ? 1 : 0;
        }
        return n;
    }
    /* The newest pass the calling thread holds (through any gate); each links the one before. */
    static Pass *&chainHead() { return chain_; }
    static inline constinit thread_local Pass *chain_ = nullptr;

    std::atomic<long> inside_{0};
    std::atomic<bool> closed_{false};
    /* The thread in a locked call (see beginLockedCall), or null. */
    std::atomic<const void *> lockedCaller_{nullptr};
    std::mutex mutex_;
    std::condition_variable cv_;
};

}  // namespace vox::rtps

#endif
