// A reader's answer to a HEARTBEAT that came with data: when a listener left work for the end of
// the message (announcing the data, where an application writes its reply), the reply leaves
// before the ACKNACK, which follows it before the listener goes on; otherwise the ACKNACK goes at
// once.
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "event/event_thread.h"
#include "rtps/rtps_endpoint.h"
#include "rtps/rtps_message.h"

using namespace vox;
using namespace vox::rtps;

namespace {

const GuidPrefix kReaderPrefix{{5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}};
const Guid kWriter{{6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6}, EntityId{0x00000102}};
const EntityId kReaderId{0x00000107};
const uint8_t kReplyMarker[4] = {'R', 'E', 'P', 'L'};

// Records what goes out, in order: "acknack" for a message carrying an ACKNACK, "reply" for the
// listener's stand-in reply. Like the participant, it lets held answers follow what it sent.
class OrderHost : public EndpointHost, public SubmessageVisitor {
public:
    OrderHost() : events_("test-reply-order") {}
    const GuidPrefix &hostPrefix() const override { return kReaderPrefix; }
    event::EventThread &events() override { return events_; }
    void sendMessage(const std::vector<netio::Locator> &, const uint8_t *data, std::size_t size, int32_t) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (size == sizeof kReplyMarker && std::equal(data, data + size, kReplyMarker)) {
                sent_.push_back("reply");
            } else {
                parseMessage(data, size, *this);
            }
        }
        sendHeldAnswers();
    }
    std::size_t messageSizeMax() const override { return 65000; }
    void onAckNack(const ReceiveContext &, const AckNackSubmessage &) override { sent_.push_back("acknack"); }

    std::vector<std::string> sent()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return sent_;
    }
    void forget()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        sent_.clear();
    }

private:
    event::EventThread events_;
    std::mutex mutex_;
    std::vector<std::string> sent_;
};

// Takes each sample, leaves the announcement to the end of the message when it may (as the
// presentation layer does), and replies from there, as an application answering from its
// data-available listener; notes what had gone out when its reply returned.
class ReplyingListener : public ReaderListener {
public:
    explicit ReplyingListener(OrderHost &host) : host_(host) {}
    void onSample(const Sample &) override {}
    bool offerSample(const Sample &) override
    {
        if (!deferDeliveryEnd(this)) {
            reply();
        }
        return true;
    }
    void onDeliveryEnd() override { reply(); }
    std::vector<std::string> sentAfterReply;

private:
    void reply()
    {
        host_.sendMessage({}, kReplyMarker, sizeof kReplyMarker, 0);
        sentAfterReply = host_.sent();
    }
    OrderHost &host_;
};

netio::Locator writerLocator()
{
    netio::Locator locator;
    locator.kind = netio::kLocatorKindUdpv4;
    locator.port = 7411;
    locator.address[15] = 1;
    return locator;
}

ReceiveContext fromWriter()
{
    ReceiveContext ctx;
    ctx.sourceVendor = kVendorIdOwn;
    ctx.sourcePrefix = kWriter.prefix;
    ctx.destinationPrefix = kReaderPrefix;
    return ctx;
}

DataSubmessage data(SequenceNumber sn)
{
    static const uint8_t payload[8] = {0, 1, 0, 0, 7, 0, 0, 0};
    DataSubmessage m;
    m.readerId = kEntityIdUnknown;
    m.writerId = kWriter.entityId;
    m.writerSn = sn;
    m.hasData = true;
    m.payload = payload;
    m.payloadSize = sizeof payload;
    return m;
}

HeartbeatSubmessage heartbeat(SequenceNumber last, uint32_t count)
{
    HeartbeatSubmessage m;
    m.readerId = kEntityIdUnknown;
    m.writerId = kWriter.entityId;
    m.firstSn = 1;
    m.lastSn = last;
    m.count = count;
    return m;
}

std::shared_ptr<ReaderEndpoint> reliableReader(OrderHost &host, ReaderListener *listener)
{
    ReaderConfig config;
    config.entityId = kReaderId;
    config.qos.reliability = disc::ReliabilityKind::Reliable;
    auto reader = createReader(host, config, listener);
    if (reader != nullptr) {
        reader->matchWriter(kWriter, {writerLocator()}, true);
        host.forget();  // the ACKNACK that tells the writer the reader knows it
    }
    return reader;
}

}  // namespace

TEST(HeartbeatAnswer, TheListenersReplyLeavesBeforeTheAckNackOfItsMessage)
{
    OrderHost host;
    ReplyingListener listener(host);
    auto reader = reliableReader(host, &listener);
    ASSERT_NE(nullptr, reader);

    // DATA and HEARTBEAT in one message, as a writer sends every so often: the ACKNACK waits for
    // the end of the message, where the reply is written.
    {
        DeliveryBatchScope message;
        reader->onData(fromWriter(), data(1));
        reader->onHeartbeat(fromWriter(), heartbeat(1, 1));
        EXPECT_TRUE(host.sent().empty());
        message.finish();
    }
    // The ACKNACK followed the reply before the listener went on (it might have blocked then).
    EXPECT_EQ((std::vector<std::string>{"reply", "acknack"}), listener.sentAfterReply);
    EXPECT_EQ((std::vector<std::string>{"reply", "acknack"}), host.sent());

    // A HEARTBEAT alone leaves no work for the end of its message: answered at once.
    {
        DeliveryBatchScope message;
        reader->onHeartbeat(fromWriter(), heartbeat(3, 2));
        EXPECT_EQ((std::vector<std::string>{"reply", "acknack", "acknack"}), host.sent());
        message.finish();
    }

    // Outside a received message (no receive thread handling one), the listener replies at once
    // and the ACKNACK goes at once too.
    reader->onData(fromWriter(), data(2));
    reader->onData(fromWriter(), data(3));
    reader->onHeartbeat(fromWriter(), heartbeat(3, 3));
    EXPECT_EQ((std::vector<std::string>{"reply", "acknack", "acknack", "reply", "reply", "acknack"}), host.sent());
}
