/* What a write adds to its change: inline QoS that reaches the reader's sample (whole or in
 * fragments), and a lifespan after which the change leaves the writer's history: late joiners
 * and repairs do not get it, and readers that lack it are told by a GAP rather than count it lost. */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "netio/netio_udp.h"
#include "rtps/rtps_participant.h"
#include "rtps_loopback_config.h"
#include "rtps_sample_collector.h"

using namespace vox;
using namespace vox::rtps;
using namespace std::chrono_literals;

namespace {

using Collector = testsupport::SampleCollector;

std::vector<uint8_t> payloadOf(std::size_t size, uint8_t fill)
{
    std::vector<uint8_t> payload(size, fill);
    payload[0] = 0;
    payload[1] = 1;
    payload[2] = 0;
    payload[3] = 0;
    return payload;
}

struct Pair {
    std::unique_ptr<Participant> a = Participant::create(testsupport::isolatedParticipantConfig());
    std::unique_ptr<Participant> b = Participant::create(testsupport::isolatedParticipantConfig());
};

const VOXNtpTime kNow{1000, 0};

}  // namespace

TEST(WriteOptions, InlineQosReachesTheSampleWholeAndInFragments)
{
    Pair p;
    ASSERT_NE(nullptr, p.a);
    ASSERT_NE(nullptr, p.b);
    WriterConfig wc;
    wc.fragmentSize = 1024;
    wc.heartbeatPeriod = 20ms;
    Collector collector;
    auto writer = p.a->createWriter(wc);
    auto reader = p.b->createReader(ReaderConfig{}, &collector);
    writer->matchReader(reader->guid(), p.b->defaultUnicastLocators(), true);
    reader->matchWriter(writer->guid(), p.a->defaultUnicastLocators(), true);

    Guid related;
    related.prefix[0] = 0x42;
    related.entityId = EntityId{0x00000203u};
    const std::vector<uint8_t> cookie = {9, 8, 7};
    InlineQos qos;
    qos.hasRelatedSampleIdentity = true;
    qos.relatedSampleIdentity = SampleIdentity{related, 17};
    qos.hasWriteFlags = true;
    qos.writeFlags = 0x5;
    qos.hasSourceGuid = true;
    qos.sourceGuid = related;
    qos.cookie = cookie.data();
    qos.cookieLength = 3;
    WriteOptions options;
    options.qos = &qos;
    for (std::size_t size : {std::size_t{16}, std::size_t{5000}}) {
        const auto payload = payloadOf(size, static_cast<uint8_t>(size));
        ASSERT_EQ(VOX_RETCODE_OK, writer->write(payload.data(), payload.size(), nullptr, ChangeKind::Alive, kNow, 1s,
                                                nullptr, options));
    }
    /* Without options nothing of it is sent. */
    const auto plain = payloadOf(16, 1);
    ASSERT_EQ(VOX_RETCODE_OK, writer->write(plain.data(), plain.size(), nullptr, ChangeKind::Alive, kNow, 1s));
    ASSERT_TRUE(collector.waitFor(3, 30s));
    const auto samples = collector.samples();
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(samples[i].qos.hasRelatedSampleIdentity);
        EXPECT_EQ(qos.relatedSampleIdentity, samples[i].qos.relatedSampleIdentity);
        EXPECT_EQ(0x5u, samples[i].qos.writeFlags);
        EXPECT_EQ(related, samples[i].qos.sourceGuid);
        EXPECT_EQ(cookie, samples[i].cookie);
        EXPECT_EQ(nullptr, samples[i].qos.cookie);
    }
    EXPECT_EQ(5000u, samples[1].payload.size());
    EXPECT_FALSE(samples[2].qos.hasRelatedSampleIdentity);
    EXPECT_FALSE(samples[2].qos.hasWriteFlags);
    EXPECT_TRUE(samples[2].cookie.empty());

    /* A cookie beyond the limit refuses the write. */
    const std::vector<uint8_t> huge(kInlineCookieMax + 1, 1);
    qos.cookie = huge.data();
    qos.cookieLength = static_cast<uint32_t>(huge.size());
    EXPECT_EQ(VOX_RETCODE_BAD_PARAMETER, writer->write(plain.data(), plain.size(), nullptr, ChangeKind::Alive, kNow,
                                                       1s, nullptr, options));
}

TEST(WriteOptions, ExpiredChangesLeaveTheHistory)
{
    Pair p;
    ASSERT_NE(nullptr, p.a);
    ASSERT_NE(nullptr, p.b);
    WriterConfig wc;
    wc.qos.durability = disc::DurabilityKind::TransientLocal;
    wc.qos.history = disc::HistoryKind::KeepAll;
    wc.heartbeatPeriod = 10ms;
    auto writer = p.a->createWriter(wc);
    Collector present;
    auto reader = p.b->createReader(ReaderConfig{}, &present);
    writer->matchReader(reader->guid(), p.b->defaultUnicastLocators(), true);
    reader->matchWriter(writer->guid(), p.a->defaultUnicastLocators(), true);

    WriteOptions shortLived;
    shortLived.lifespan = 100ms;
    auto write = [&](uint8_t value, const WriteOptions &options) {
        const auto payload = payloadOf(8, value);
        ASSERT_EQ(VOX_RETCODE_OK, writer->write(payload.data(), payload.size(), nullptr, ChangeKind::Alive, kNow, 1s,
                                                nullptr, options));
    };
    write(1, WriteOptions{});
    ASSERT_TRUE(present.waitFor(1, 30s));
    /* 2 and 3 never reach the reader, and expire; 4 lives on. */
    ASSERT_TRUE(netio::setUdpDropPermille(p.a->transports()[0], 1000));
    write(2, shortLived);
    write(3, shortLived);
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(netio::setUdpDropPermille(p.a->transports()[0], 0));
    write(4, WriteOptions{});
    ASSERT_TRUE(present.waitFor(2, 30s));
    EXPECT_TRUE(writer->waitForAcknowledgments(30s));
    auto samples = present.samples();
    ASSERT_EQ(2u, samples.size());
    EXPECT_EQ(1, samples[0].sn);
    EXPECT_EQ(4, samples[1].sn);
    EXPECT_EQ(0u, present.lost()) << "an expired change is not a lost one";
    EXPECT_GT(writer->statistics().gapsSent, 0u);

    /* A late joiner gets what is still kept: 1 and 4, not the expired ones. */
    Collector late;
    auto second = p.b->createReader(ReaderConfig{}, &late);
    writer->matchReader(second->guid(), p.b->defaultUnicastLocators(), true);
    second->matchWriter(writer->guid(), p.a->defaultUnicastLocators(), true);
    ASSERT_TRUE(late.waitFor(2, 30s));
    EXPECT_TRUE(writer->waitForAcknowledgments(30s));
    samples = late.samples();
    ASSERT_EQ(2u, samples.size());
    EXPECT_EQ(1, samples[0].sn);
    EXPECT_EQ(4, samples[1].sn);
    EXPECT_EQ(0u, late.lost());

    /* The writer's own lifespan applies to writes that give none. */
    WriterConfig limited = wc;
    limited.entityId = EntityId{0x00000A02u};
    limited.qos.lifespan = VOXNtpTime{0, 0x1999999Au};  // 100 ms
    auto third = p.a->createWriter(limited);
    const auto payload = payloadOf(8, 5);
    ASSERT_EQ(VOX_RETCODE_OK, third->write(payload.data(), payload.size(), nullptr, ChangeKind::Alive, kNow, 1s));
    std::this_thread::sleep_for(300ms);
    Collector afterwards;
    auto fourth = p.b->createReader(ReaderConfig{}, &afterwards);
    third->matchReader(fourth->guid(), p.b->defaultUnicastLocators(), true);
    fourth->matchWriter(third->guid(), p.a->defaultUnicastLocators(), true);
    EXPECT_TRUE(third->waitForAcknowledgments(30s));
    EXPECT_FALSE(afterwards.waitFor(1, 200ms));
    EXPECT_EQ(0u, afterwards.lost());
}
