// What the reader tests share: a host that parses every message a reader sends and keeps its
// ACKNACKs and APP_ACKs, and the remote writer they match.
#ifndef redevadi_tests_rtps_reader_test_host_h
#define redevadi_tests_rtps_reader_test_host_h

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "event/event_thread.h"
#include "rtps/rtps_endpoint.h"
#include "rtps/rtps_message.h"

namespace readertest {

const vox::rtps::GuidPrefix kReaderPrefix{{3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}};
const vox::rtps::Guid kWriter{{4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}, vox::rtps::EntityId{0x00000102}};
const vox::rtps::EntityId kReaderId{0x00000107};

// What the matched writer's messages arrive with.
inline vox::rtps::ReceiveContext fromWriter()
{
    vox::rtps::ReceiveContext ctx;
    ctx.sourceVendor = vox::rtps::kVendorIdOwn;
    ctx.sourcePrefix = kWriter.prefix;
    ctx.destinationPrefix = kReaderPrefix;
    return ctx;
}

// The matched writer's unicast locator.
inline vox::netio::Locator writerLocator()
{
    vox::netio::Locator locator;
    locator.kind = vox::netio::kLocatorKindUdpv4;
    locator.port = 7411;
    locator.address[15] = 1;
    return locator;
}

// Keeps the ACKNACKs and APP_ACKs the reader sends, parsed.
class RecordingHost : public vox::rtps::EndpointHost, public vox::rtps::SubmessageVisitor {
public:
    RecordingHost() : events_("test-reader") {}
    const vox::rtps::GuidPrefix &hostPrefix() const override { return kReaderPrefix; }
    vox::event::EventThread &events() override { return events_; }
    void sendMessage(const std::vector<vox::netio::Locator> &, const uint8_t *data, std::size_t size, int32_t) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        vox::rtps::parseMessage(data, size, *this);
    }
    std::size_t messageSizeMax() const override { return 65000; }
    void onAppAck(const vox::rtps::ReceiveContext &, const vox::rtps::AppAckSubmessage &m) override
    {
        appAcks_.push_back(m);
    }
    void onAckNack(const vox::rtps::ReceiveContext &, const vox::rtps::AckNackSubmessage &m) override
    {
        ackNacks_.push_back(m);
    }

    std::vector<vox::rtps::AppAckSubmessage> appAcks()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return appAcks_;
    }
    std::vector<vox::rtps::AckNackSubmessage> ackNacks()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return ackNacks_;
    }

private:
    vox::event::EventThread events_;
    std::mutex mutex_;
    std::vector<vox::rtps::AppAckSubmessage> appAcks_;
    std::vector<vox::rtps::AckNackSubmessage> ackNacks_;
};

}  // namespace readertest

#endif
