// A match listener for discovery tests: counts matches and collects the incompatible-QoS policies
// reported, and lets a test thread wait for either.
#ifndef redevadi_tests_rtps_match_counter_h
#define redevadi_tests_rtps_match_counter_h

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "rtps/rtps_endpoint.h"

namespace testsupport {

class Matches : public vox::rtps::MatchListener {
public:
    void onMatched(const vox::rtps::Guid &) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (matched_++ == 0) {
            firstMatch_ = std::chrono::steady_clock::now();
        }
        cv_.notify_all();
    }
    void onIncompatibleQos(const vox::rtps::Guid &, uint32_t policies) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        policies_ |= policies;
        cv_.notify_all();
    }
    /* True once `n` matches came; false when `timeout` passes first. */
    bool waitMatched(std::chrono::milliseconds timeout, int n = 1)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, timeout, [&] { return matched_ >= n; });
    }
    /* The policies reported once some are (0 when `timeout` passes first). */
    uint32_t waitIncompatible(std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait_for(lock, timeout, [&] { return policies_ != 0; });
        return policies_;
    }
    int matched()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return matched_;
    }
    /* When the first match came (the listener's own clock reading, however late the waiting
     * thread wakes); the epoch while none came. */
    std::chrono::steady_clock::time_point firstMatchAt()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return firstMatch_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    int matched_ = 0;
    uint32_t policies_ = 0;
    std::chrono::steady_clock::time_point firstMatch_{};
};

}  // namespace testsupport

#endif
