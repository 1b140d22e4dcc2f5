// From the builtin transport settings to the engine's transport properties: the shared-memory
// receive ring's geometry and the receive threads' poll.
#include <gtest/gtest.h>

#include "dave/transport/dave_transport_engine.h"
#include "netio/netio_shmem.h"

namespace {

// The ring holds the messages asked for (a power of two), each of the largest message size, and
// its slots stay within the receive buffer size when one is given: halved until they fit, down to
// one slot.
TEST(TransportEngine, ShmemRingFollowsMessageCountAndReceiveBufferSize)
{
    const struct {
        int32_t messageSizeMax;
        int32_t receivedMessageCountMax;
        int32_t receiveBufferSize;
        uint32_t slotSize;
        uint32_t slotCount;
    } cases[] = {
            {65536, 64, 0, 65536, 64},          // no buffer size: the count alone
            {65536, 64, 4194304, 65536, 64},    // the buffer holds them all
            {65536, 64, 1048576, 65536, 16},    // 1 MiB of 64 KiB slots
            {65536, 64, 1048575, 65536, 8},     // just short of 16 slots
            {9216, 32, 73728, 9216, 8},         // 8 messages of 9 KiB
            {4096, 50, 1 << 20, 4096, 64},      // the count rounded up to a power of two
            {65536, 64, 1000, 65536, 1},        // less than one message: one slot
            {1001, 4, 4000, 1008, 2},           // slots in multiples of 8 octets
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.messageSizeMax << " " << c.receivedMessageCountMax << " "
                                        << c.receiveBufferSize);
        DAVEBuiltinTransportSettings settings{};
        settings.shmem.enabled = 1;
        settings.shmem.messageSizeMax = c.messageSizeMax;
        settings.shmem.receivedMessageCountMax = c.receivedMessageCountMax;
        settings.shmem.receiveBufferSize = c.receiveBufferSize;
        vox::rtps::ParticipantConfig config;
        vox::dave::applyTransportSettings(settings, config);
        EXPECT_TRUE(config.shmem);
        EXPECT_EQ(config.shmemProperty.geometry.slotSize, c.slotSize);
        EXPECT_EQ(config.shmemProperty.geometry.slotCount, c.slotCount);
    }
}

// Unless the participant gives a poll time, the shared-memory receive thread polls its default
// while the UDP and intra-process ones sleep at once; a given time, 0 included, holds for all.
TEST(TransportEngine, ReceivePollIsSharedMemorysDefaultUnlessGiven)
{
    using std::chrono::microseconds;
    const struct {
        int32_t given;
        int32_t value;
        microseconds shmem;
        microseconds others;
    } cases[] = {
            {0, 0, vox::netio::kDefaultShmemReceivePoll, microseconds(0)},
            {0, 30, vox::netio::kDefaultShmemReceivePoll, microseconds(0)},  // a value not given is not read
            {1, 0, microseconds(0), microseconds(0)},                        // given 0 turns the poll off
            {1, 30, microseconds(30), microseconds(30)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.given << " " << c.value);
        DAVEBuiltinTransportSettings settings{};
        settings.shmem.enabled = 1;
        settings.udpv4.enabled = 1;
        settings.receivePollGiven = c.given;
        settings.receivePollMicroseconds = c.value;
        vox::rtps::ParticipantConfig config;
        vox::dave::applyTransportSettings(settings, config);
        EXPECT_EQ(config.shmemProperty.receivePollTime, c.shmem);
        EXPECT_EQ(config.udpv4Property.receivePollTime, c.others);
        EXPECT_EQ(config.intraProperty.receivePollTime, c.others);
    }
}

}  // namespace
