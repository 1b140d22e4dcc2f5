/* Placement of a receive thread that polls: spots a thread that shares its processor with the
 * thread it exchanges messages with, and moves it to another processor it may run on.
 *
 * A polling receive thread gives its processor up between looks (sched_yield), so that a peer on
 * the same processor can run. When the two ends of a request/reply exchange sit on one processor
 * (the scheduler puts a woken thread next to its waker), every message then waits for a switch
 * of threads, and the poll saves nothing. Such a thread sees the answer arrive each time right
 * after a long yield (the peer ran meanwhile). After kSharedInARow such exchanges in a row, the
 * thread narrows its affinity to the processors it may use less the current one, which makes the
 * kernel move it, and restores its affinity at once (the move stays). The thread's allowed
 * processors never change; a thread allowed one processor is never moved. */
#ifndef VOX_NETIO_POLL_H
#define VOX_NETIO_POLL_H

#include <sched.h>

#include <chrono>

namespace vox::netio {

class PollPlacement {
public:
    using Clock = std::chrono::steady_clock;

    /* Gives the processor up once; remembers whether another thread ran meanwhile. */
    void yield()
    {
        const auto before = Clock::now();
        sched_yield();
        lastYieldLong_ = Clock::now() - before >= kLongYield;
    }

    /* A poll ended: `found` when it found a message (after `yields` yields). */
    void polled(bool found, unsigned yields)
    {
        if (!found || yields == 0 || !lastYieldLong_) {
            sharedInARow_ = 0;
            return;
        }
        if (++sharedInARow_ < kSharedInARow) {
            return;
        }
        sharedInARow_ = 0;
        const auto now = Clock::now();
        if (moved_ && now - lastMove_ < kMoveInterval) {
            return;
        }
        moved_ = true;
        lastMove_ = now;
        moveElsewhere();
    }

private:
    static void moveElsewhere()
    {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0 || CPU_COUNT(&allowed) < 2) {
            return;
        }
        const int current = sched_getcpu();
        if (current < 0 || current >= CPU_SETSIZE || !CPU_ISSET(current, &allowed)) {
            return;
        }
        cpu_set_t others = allowed;
        CPU_CLR(current, &others);
        if (sched_setaffinity(0, sizeof(others), &others) == 0) {
            (void) sched_setaffinity(0, sizeof(allowed), &allowed);
        }
    }

    /* A yield this long let another thread run. */
    static constexpr auto kLongYield = std::chrono::microseconds(2);
    /* Exchanges in a row that show a shared processor before the thread moves. */
    static constexpr unsigned kSharedInARow = 16;
    /* A thread moves at most this often (two ends that both move could meet again). */
    static constexpr auto kMoveInterval = std::chrono::milliseconds(50);

    bool lastYieldLong_ = false;
    unsigned sharedInARow_ = 0;
    bool moved_ = false;
    Clock::time_point lastMove_{};
};

}  // namespace vox::netio

#endif
