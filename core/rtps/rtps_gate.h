/* A gate for calls out of an endpoint (listener calls): once closed, no call starts, and closing
 * waits for the calls in progress on other threads. A call in progress on the closing thread
 * itself (an endpoint deleted from its own listener) is not waited for.
 *
 * A call costs two atomic operations and an entry in a per-thread list of the gates the thread
 * is inside (a plain thread-local array for the first few); the mutex is taken only once the gate is closing. */
#ifndef daduvoriraz_rtps_gate_h
#define daduvoriraz_rtps_gate_h

#include <algorithm>
#include <cstddef>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace vox::rtps {

class CallGate {
public:
    /* True when the call may go ahead; leave() must follow it. */
    bool enter()
    {
        inside_.fetch_add(1, std::memory_order_seq_cst);
        if (closed_.load(std::memory_order_seq_cst)) {
            depart();
            return false;
        }
        OwnCalls::push(this);
        return true;
    }
    void leave()
    {
        OwnCalls::remove(this);
        depart();
    }
    void close()
    {
        closed_.store(true, std::memory_order_seq_cst);
        const auto mine = static_cast<long>(OwnCalls::count(this));
        std::unique_lock<std::mutex> lock(mutex_);
        /* A call that left just as the gate closed may not have seen it closing and so not
         * notify: the wait looks again after a millisecond. */
        while (inside_.load(std::memory_order_acquire) > mine) {
            cv_.wait_for(lock, std::chrono::milliseconds(1));
        }
    }
    bool closed() const { return closed_.load(std::memory_order_acquire); }

    /* Enters on construction, leaves on destruction; `open` tells whether the call may go ahead. */
    class Pass {
    public:
        explicit Pass(CallGate &gate) : gate_(gate), open_(gate.enter()) {}
        ~Pass()
        {
            if (open_) {
                gate_.leave();
            }
        }
        Pass(const Pass &) = delete;
        Pass &operator=(const Pass &) = delete;
        bool open() const { return open_; }

    private:
        CallGate &gate_;
        bool open_;
    };

private:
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

    /* The gates the calling thread is inside, innermost last. The first few sit in a plain
     * thread-local array, which needs no per-thread initialisation check on each call; deeper
     * nesting (rare: a listener that writes, whose delivery calls another listener...) goes on
     * in a vector beside it. */
    class OwnCalls {
    public:
        static void push(const CallGate *gate)
        {
            State &state = own();
            if (state.depth < kInline) {
                state.inlined[state.depth] = gate;
            } else {
                deeper().push_back(gate);
            }
            ++state.depth;
        }
        /* Calls nest: the innermost is the one that ends, but for a gate left out of order. */
        static void remove(const CallGate *gate)
        {
            State &state = own();
            std::size_t i = state.depth;
            while (i > 0 && at(state, i - 1) != gate) {
                --i;
            }
            if (i == 0) {
                return;
            }
            for (std::size_t j = i; j < state.depth; ++j) {
                set(state, j - 1, at(state, j));
            }
            if (state.depth > kInline) {
                deeper().pop_back();
            }
            --state.depth;
        }
        static std::size_t count(const CallGate *gate)
        {
            State &state = own();
            std::size_t n = 0;
            for (std::size_t i = 0; i < state.depth; ++i) {
                n += at(state, i) == gate ? 1 : 0;
            }
            return n;
        }

    private:
        static constexpr std::size_t kInline = 8;
        struct State {
            const CallGate *inlined[kInline];
            std::size_t depth;
        };
        static State &own()
        {
            static constinit thread_local State state{};
            return state;
        }
        static std::vector<const CallGate *> &deeper()
        {
            thread_local std::vector<const CallGate *> calls;
            return calls;
        }
        static const CallGate *at(State &state, std::size_t i)
        {
            return i < kInline ? state.inlined[i] : deeper()[i - kInline];
        }
        static void set(State &state, std::size_t i, const CallGate *gate)
        {
            if (i < kInline) {
                state.inlined[i] = gate;
            } else {
                deeper()[i - kInline] = gate;
            }
        }
    };

    std::atomic<long> inside_{0};
    std::atomic<bool> closed_{false};
    std::mutex mutex_;
    std::condition_variable cv_;
};

}  // namespace vox::rtps

#endif
