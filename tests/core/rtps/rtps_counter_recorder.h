// A reader listener that keeps the 32-bit counter each sample's payload starts with, for tests
// that check which changes a reader got and in what order.
#ifndef redevadi_tests_rtps_counter_recorder_h
#define redevadi_tests_rtps_counter_recorder_h

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "rtps/rtps_participant.h"

namespace testsupport {

class CounterRecorder : public vox::rtps::ReaderListener {
public:
    void onSample(const vox::rtps::Sample &sample) override
    {
        uint32_t value = 0;
        if (sample.payload.size() >= sizeof value) {
            std::memcpy(&value, sample.payload.data(), sizeof value);
        }
        std::lock_guard<std::mutex> lock(mutex_);
        values_.push_back(value);
        cv_.notify_all();
    }
    std::vector<uint32_t> values()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return values_;
    }
    bool any()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return !values_.empty();
    }
    bool has(uint32_t value)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (uint32_t v : values_) {
            if (v == value) {
                return true;
            }
        }
        return false;
    }
    // Waits, at most `timeout`, for a last counter of at least `value`.
    bool waitFor(uint32_t value, std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, timeout, [&] { return !values_.empty() && values_.back() >= value; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<uint32_t> values_;
};

}  // namespace testsupport

#endif
