/* A gate for calls out of an endpoint (listener calls): once closed, no call starts, and closing
 * waits for the calls in progress on other threads. A call in progress on the closing thread
 * itself (an endpoint deleted from its own listener) is not waited for. */
#ifndef daduvoriraz_rtps_gate_h
#define daduvoriraz_rtps_gate_h

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace vox::rtps {

class CallGate {
public:
    /* True when the call may go ahead; leave() must follow it. */
    bool enter()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_) {
            return false;
        }
        inside_.push_back(std::this_thread::get_id());
        return true;
    }
    void leave()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = std::find(inside_.begin(), inside_.end(), std::this_thread::get_id());
        if (it != inside_.end()) {
            inside_.erase(it);
        }
        cv_.notify_all();
    }
    void close()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        closed_ = true;
        const auto self = std::this_thread::get_id();
        cv_.wait(lock, [&] { return std::all_of(inside_.begin(), inside_.end(), [&](auto id) { return id == self; }); });
    }
    bool closed() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return closed_;
    }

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
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool closed_ = false;
    std::vector<std::thread::id> inside_;
};

}  // namespace vox::rtps

#endif
