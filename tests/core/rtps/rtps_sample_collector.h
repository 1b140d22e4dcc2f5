// A reader listener for the engine tests that keeps every sample it is given and counts the
// samples the engine reports lost; tests wait, bounded in time, for a number of samples.
#ifndef redevadi_tests_rtps_sample_collector_h
#define redevadi_tests_rtps_sample_collector_h

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "rtps/rtps_participant.h"

namespace testsupport {

class SampleCollector : public vox::rtps::ReaderListener {
public:
    void onSample(const vox::rtps::Sample &sample) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        samples_.push_back(sample);
        cv_.notify_all();
    }
    void onSamplesLost(const vox::rtps::Guid &, uint64_t count) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lost_ += count;
    }
    // True once `count` samples have arrived, false when `timeout` passes first.
    bool waitFor(std::size_t count, std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, timeout, [&] { return samples_.size() >= count; });
    }
    std::vector<vox::rtps::Sample> samples()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return samples_;
    }
    uint64_t lost()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lost_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<vox::rtps::Sample> samples_;
    uint64_t lost_ = 0;
};

}  // namespace testsupport

#endif
