// A receive listener for transport tests: keeps every datagram with its source and the locator
// it last arrived on, and lets a test thread wait until enough have come.
#ifndef redevadi_tests_netio_collector_h
#define redevadi_tests_netio_collector_h

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "netio/netio_transport.h"

namespace testsupport {

class Collector : public vox::netio::ReceiveListener {
public:
    void onDatagram(const uint8_t *data, std::size_t size, const vox::netio::Locator &source,
                    const vox::netio::Locator &receivedOn) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        datagrams_.emplace_back(data, data + size);
        sources_.push_back(source);
        receivedOn_ = receivedOn;
        cv_.notify_all();
    }
    /* True once `count` datagrams came; false when `timeout` passes first. */
    bool waitFor(std::size_t count, std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, timeout, [&] { return datagrams_.size() >= count; });
    }
    std::vector<std::vector<uint8_t>> datagrams()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return datagrams_;
    }
    /* The datagrams as strings, in arrival order. */
    std::vector<std::string> texts()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> out;
        for (const auto &d : datagrams_) {
            out.emplace_back(d.begin(), d.end());
        }
        return out;
    }
    std::vector<vox::netio::Locator> sources()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return sources_;
    }
    vox::netio::Locator receivedOn()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return receivedOn_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::vector<uint8_t>> datagrams_;
    std::vector<vox::netio::Locator> sources_;
    vox::netio::Locator receivedOn_;
};

}  // namespace testsupport

#endif
