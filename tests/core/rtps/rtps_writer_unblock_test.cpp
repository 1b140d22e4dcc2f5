// Acknowledgment waits of a reliable writer end early when another thread unblocks them: all of
// them, or only those waiting for one change; an unblocked wait answers whether its changes were
// acknowledged by then (here: not).
#include <chrono>
#include <future>
#include <mutex>

#include <gtest/gtest.h>

#include "event/event_thread.h"
#include "rtps/rtps_endpoint.h"
#include "rtps/rtps_message.h"
#include "rtps_writer_test_host.h"

using namespace vox;
using namespace vox::rtps;
using namespace std::chrono_literals;
using writertest::kReader;

namespace {

// Sends nowhere: the matched reader never acknowledges.
class SilentHost : public EndpointHost {
public:
    SilentHost() : events_("test-writer") { prefix_.fill(1); }
    const GuidPrefix &hostPrefix() const override { return prefix_; }
    event::EventThread &events() override { return events_; }
    void sendMessage(const std::vector<netio::Locator> &, const uint8_t *, std::size_t, int32_t) override {}
    std::size_t messageSizeMax() const override { return 65000; }

private:
    GuidPrefix prefix_{};
    event::EventThread events_;
};

std::shared_ptr<WriterEndpoint> reliableWriterWithTwoChanges(SilentHost &host)
{
    WriterConfig config;
    config.entityId = EntityId{0x00000102};
    config.qos.reliability = vox::disc::ReliabilityKind::Reliable;
    config.qos.historyDepth = 10;
    config.heartbeatPeriod = 3600000ms;
    auto writer = createWriter(host, config);
    netio::Locator locator;
    locator.kind = netio::kLocatorKindUdpv4;
    locator.port = 7411;
    locator.address[15] = 1;
    writer->matchReader(kReader, {locator}, true);
    const uint8_t payload[8] = {0, 1, 0, 0, 1, 0, 0, 0};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(VOX_RETCODE_OK,
                  writer->write(payload, sizeof payload, nullptr, ChangeKind::Alive, VOXNtpTime{1, 0}, 1s));
    }
    return writer;
}

}  // namespace

TEST(WriterUnblock, EndsEveryWaitOrOnlyThoseOfOneChange)
{
    SilentHost host;
    auto writer = reliableWriterWithTwoChanges(host);
    ASSERT_NE(nullptr, writer);
    // Nothing acknowledges: without an unblock each wait would last its whole (long) timeout.
    auto all = std::async(std::launch::async, [&] { return writer->waitForAcknowledgments(120s); });
    auto first = std::async(std::launch::async, [&] { return writer->waitForAcknowledgmentsUpTo(1, 120s); });
    auto second = std::async(std::launch::async, [&] { return writer->waitForAcknowledgmentsUpTo(2, 120s); });
    // An unblock of change 2 ends the wait for change 2 alone; the waits may not have begun yet,
    // so it is repeated until that wait ends (bounded).
    for (int i = 0; i < 600 && second.wait_for(50ms) != std::future_status::ready; ++i) {
        writer->unblockAcknowledgmentWaits(SequenceNumber{2});
    }
    ASSERT_EQ(std::future_status::ready, second.wait_for(0s));
    EXPECT_FALSE(second.get());
    EXPECT_NE(std::future_status::ready, all.wait_for(0s));
    EXPECT_NE(std::future_status::ready, first.wait_for(0s));
    // Unblocking all ends the others.
    for (int i = 0; i < 600 && (all.wait_for(50ms) != std::future_status::ready ||
                                first.wait_for(50ms) != std::future_status::ready);
         ++i) {
        writer->unblockAcknowledgmentWaits(std::nullopt);
    }
    ASSERT_EQ(std::future_status::ready, all.wait_for(0s));
    ASSERT_EQ(std::future_status::ready, first.wait_for(0s));
    EXPECT_FALSE(all.get());
    EXPECT_FALSE(first.get());
}
