// A match listener that a test thread can wait on: set once the endpoint matches a remote one.
#ifndef redevadi_tests_rtps_match_waiter_h
#define redevadi_tests_rtps_match_waiter_h

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "rtps/rtps_endpoint.h"

namespace testsupport {

class MatchWaiter : public vox::rtps::MatchListener {
public:
    void onMatched(const vox::rtps::Guid &) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        matched_ = true;
        cv_.notify_all();
    }
    // True once matched; false when `timeout` passes first.
    bool wait(std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, timeout, [&] { return matched_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool matched_ = false;
};

}  // namespace testsupport

#endif
