// What the writer tests share: a host that parses every message a writer sends and keeps its
// DATA sequence numbers, GAPs, HEARTBEATs and virtual heartbeats, and the one remote reader they
// match.
#ifndef redevadi_tests_rtps_writer_test_host_h
#define redevadi_tests_rtps_writer_test_host_h

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "event/event_thread.h"
#include "rtps/rtps_endpoint.h"
#include "rtps/rtps_message.h"

namespace writertest {

// Keeps the GAPs, DATA and HEARTBEATs the writer sends, parsed.
class RecordingHost : public vox::rtps::EndpointHost, public vox::rtps::SubmessageVisitor {
public:
    RecordingHost() : events_("test-writer") { prefix_.fill(1); }
    const vox::rtps::GuidPrefix &hostPrefix() const override { return prefix_; }
    vox::event::EventThread &events() override { return events_; }
    void sendMessage(const std::vector<vox::netio::Locator> &, const uint8_t *data, std::size_t size, int32_t) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        vox::rtps::parseMessage(data, size, *this);
    }
    std::size_t messageSizeMax() const override { return 65000; }

    void onData(const vox::rtps::ReceiveContext &, const vox::rtps::DataSubmessage &m) override
    {
        data_.push_back(m.writerSn);
        payloads_[m.writerSn].assign(m.payload, m.payload + m.payloadSize);
    }
    void onGap(const vox::rtps::ReceiveContext &, const vox::rtps::GapSubmessage &m) override { gaps_.push_back(m); }
    void onHeartbeat(const vox::rtps::ReceiveContext &, const vox::rtps::HeartbeatSubmessage &m) override
    {
        heartbeats_.push_back(m);
    }
    void onVirtualHeartbeat(const vox::rtps::ReceiveContext &, const vox::rtps::VirtualHeartbeatSubmessage &m) override
    {
        virtualHeartbeats_.push_back(m);
    }

    std::vector<vox::rtps::GapSubmessage> gaps()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return gaps_;
    }
    std::vector<vox::rtps::SequenceNumber> data()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return data_;
    }
    // The octets of the last DATA of each sequence number.
    std::map<vox::rtps::SequenceNumber, std::vector<uint8_t>> payloads()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return payloads_;
    }
    std::vector<vox::rtps::HeartbeatSubmessage> heartbeats()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return heartbeats_;
    }
    std::vector<vox::rtps::VirtualHeartbeatSubmessage> virtualHeartbeats()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return virtualHeartbeats_;
    }

private:
    vox::rtps::GuidPrefix prefix_{};
    vox::event::EventThread events_;
    std::mutex mutex_;
    std::vector<vox::rtps::GapSubmessage> gaps_;
    std::vector<vox::rtps::SequenceNumber> data_;
    std::map<vox::rtps::SequenceNumber, std::vector<uint8_t>> payloads_;
    std::vector<vox::rtps::HeartbeatSubmessage> heartbeats_;
    std::vector<vox::rtps::VirtualHeartbeatSubmessage> virtualHeartbeats_;
};

// The remote reader the tests match, and where it listens.
const vox::rtps::Guid kReader{{2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}, vox::rtps::EntityId{0x00000107}};

inline vox::netio::Locator readerLocator()
{
    vox::netio::Locator locator;
    locator.kind = vox::netio::kLocatorKindUdpv4;
    locator.port = 7411;
    locator.address[15] = 1;
    return locator;
}

}  // namespace writertest

#endif
