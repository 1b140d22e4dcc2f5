/* Changes a writer sends to one matched reader alone (answers to topic queries), with the
 * library's GUID-valued inline QoS. */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "rtps/rtps_param.h"
#include "rtps/rtps_participant.h"
#include "rtps_loopback_config.h"
#include "rtps_sample_collector.h"

using namespace vox;
using namespace vox::rtps;
using namespace std::chrono_literals;

namespace {

using Collector = testsupport::SampleCollector;

std::vector<uint8_t> payloadFor(uint32_t value)
{
    std::vector<uint8_t> payload(8, 0);
    payload[1] = 0x01;
    std::memcpy(payload.data() + 4, &value, 4);
    return payload;
}

uint32_t valueOf(const Sample &sample)
{
    uint32_t value = 0;
    std::memcpy(&value, sample.payload.data() + 4, 4);
    return value;
}

const VOXNtpTime kNow{1000, 0};

}  // namespace

/* Two reliable readers (one of them in the writer's peer participant together with the
 * target): the directed change reaches its reader alone, with its topic-query GUID; the other
 * reader gets every plain change around it in order (told the directed one is not for it), and
 * the writer's history lets the directed change go once it is acknowledged. */
TEST(DirectedChange, ReachesItsReaderAloneAndOthersSkipIt)
{
    auto a = Participant::create(testsupport::isolatedParticipantConfig());
    auto b = Participant::create(testsupport::isolatedParticipantConfig());
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    WriterConfig wc;
    wc.qos.historyDepth = 1;
    wc.heartbeatPeriod = 20ms;
    auto writer = a->createWriter(wc);
    Collector target;
    Collector other;
    ReaderConfig rc1;
    rc1.entityId.value = 0x000107;
    ReaderConfig rc2;
    rc2.entityId.value = 0x000207;
    auto targetReader = b->createReader(rc1, &target);
    auto otherReader = b->createReader(rc2, &other);
    ASSERT_NE(nullptr, writer);
    ASSERT_NE(nullptr, targetReader);
    ASSERT_NE(nullptr, otherReader);
    for (auto *reader : {targetReader.get(), otherReader.get()}) {
        writer->matchReader(reader->guid(), b->defaultUnicastLocators(), true);
        reader->matchWriter(writer->guid(), a->defaultUnicastLocators(), true);
    }
    EXPECT_TRUE(writer->isMatched(targetReader->guid()));

    const KeyHash key{};
    auto plain = payloadFor(1);
    ASSERT_EQ(VOX_RETCODE_OK, writer->write(plain.data(), plain.size(), &key, ChangeKind::Alive, kNow, 1s));
    WriteExtras extras;
    extras.target = targetReader->guid();
    extras.hasTopicQueryGuid = true;
    for (uint8_t i = 0; i < 16; ++i) {
        extras.topicQueryGuid[i] = static_cast<uint8_t>(0xA0 + i);
    }
    auto reply = payloadFor(2);
    ASSERT_EQ(VOX_RETCODE_OK,
              writer->writeWith(extras, reply.data(), reply.size(), &key, ChangeKind::Alive, kNow, 1s));
    plain = payloadFor(3);
    ASSERT_EQ(VOX_RETCODE_OK, writer->write(plain.data(), plain.size(), &key, ChangeKind::Alive, kNow, 1s));

    ASSERT_TRUE(target.waitFor(3, 30s));
    ASSERT_TRUE(other.waitFor(2, 30s));
    EXPECT_TRUE(writer->waitForAcknowledgments(30s));
    std::this_thread::sleep_for(50ms);
    const auto got = target.samples();
    ASSERT_EQ(3u, got.size());
    EXPECT_EQ(2u, valueOf(got[1]));
    EXPECT_TRUE(got[1].qos.hasTopicQueryGuid);
    EXPECT_EQ(extras.topicQueryGuid, got[1].qos.topicQueryGuid);
    EXPECT_FALSE(got[0].qos.hasTopicQueryGuid);
    EXPECT_FALSE(got[2].qos.hasTopicQueryGuid);
    const auto seen = other.samples();
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(1u, valueOf(seen[0]));
    EXPECT_EQ(3u, valueOf(seen[1]));

    /* A reader that is not matched is refused. */
    extras.target.entityId.value = 0x000307;
    EXPECT_EQ(VOX_RETCODE_PRECONDITION_NOT_MET,
              writer->writeWith(extras, reply.data(), reply.size(), &key, ChangeKind::Alive, kNow, 1s));
}

/* The related-reader GUID travels to every matched reader when the change is not directed. */
TEST(DirectedChange, RelatedReaderGuidTravelsInline)
{
    auto a = Participant::create(testsupport::isolatedParticipantConfig());
    auto b = Participant::create(testsupport::isolatedParticipantConfig());
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    auto writer = a->createWriter(WriterConfig{});
    Collector collector;
    auto reader = b->createReader(ReaderConfig{}, &collector);
    writer->matchReader(reader->guid(), b->defaultUnicastLocators(), true);
    reader->matchWriter(writer->guid(), a->defaultUnicastLocators(), true);
    WriteExtras extras;
    extras.hasRelatedReaderGuid = true;
    GuidOctets related;
    related.fill(0x5A);
    extras.relatedReaderGuid = guidFromOctets(related.data());
    const auto payload = payloadFor(7);
    ASSERT_EQ(VOX_RETCODE_OK,
              writer->writeWith(extras, payload.data(), payload.size(), nullptr, ChangeKind::Alive, kNow, 1s));
    ASSERT_TRUE(collector.waitFor(1, 30s));
    const auto got = collector.samples();
    EXPECT_TRUE(got[0].qos.hasRelatedReaderGuid);
    EXPECT_EQ(extras.relatedReaderGuid, got[0].qos.relatedReaderGuid);
    EXPECT_FALSE(got[0].qos.hasTopicQueryGuid);
}

/* A vendor-specific parameter of the same id but another length is another vendor's: skipped,
 * the list still valid. */
TEST(DirectedChange, ForeignParameterWithOurIdIsSkipped)
{
    const uint8_t list[] = {static_cast<uint8_t>(kPidTopicQueryGuid & 0xff), static_cast<uint8_t>(kPidTopicQueryGuid >> 8),
                            4, 0, 1, 2, 3, 4, 1, 0, 0, 0};
    InlineQos qos;
    EXPECT_TRUE(parseInlineQos(list, sizeof(list), true, &qos));
    EXPECT_FALSE(qos.hasTopicQueryGuid);
}

/* A transient-local writer keeps its plain history for late joiners: a directed change neither
 * replaces the earlier change of its instance nor goes to a reader that joins later. */
TEST(DirectedChange, LateJoinerOfATransientLocalWriterGetsThePlainHistoryOnly)
{
    auto a = Participant::create(testsupport::isolatedParticipantConfig());
    auto b = Participant::create(testsupport::isolatedParticipantConfig());
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    WriterConfig wc;
    wc.qos.durability = vox::disc::DurabilityKind::TransientLocal;
    wc.qos.historyDepth = 1;
    wc.heartbeatPeriod = 20ms;
    auto writer = a->createWriter(wc);
    Collector early;
    ReaderConfig rc1;
    rc1.entityId.value = 0x000107;
    auto earlyReader = b->createReader(rc1, &early);
    writer->matchReader(earlyReader->guid(), b->defaultUnicastLocators(), true);
    earlyReader->matchWriter(writer->guid(), a->defaultUnicastLocators(), true);

    const KeyHash key{};
    auto plain = payloadFor(1);
    ASSERT_EQ(VOX_RETCODE_OK, writer->write(plain.data(), plain.size(), &key, ChangeKind::Alive, kNow, 1s));
    WriteExtras extras;
    extras.target = earlyReader->guid();
    extras.hasTopicQueryGuid = true;
    auto reply = payloadFor(2);
    ASSERT_EQ(VOX_RETCODE_OK,
              writer->writeWith(extras, reply.data(), reply.size(), &key, ChangeKind::Alive, kNow, 1s));
    ASSERT_TRUE(early.waitFor(2, 30s));
    EXPECT_TRUE(writer->waitForAcknowledgments(30s));

    Collector late;
    ReaderConfig rc2;
    rc2.entityId.value = 0x000207;
    auto lateReader = b->createReader(rc2, &late);
    writer->matchReader(lateReader->guid(), b->defaultUnicastLocators(), true);
    lateReader->matchWriter(writer->guid(), a->defaultUnicastLocators(), true);
    ASSERT_TRUE(late.waitFor(1, 30s));
    EXPECT_TRUE(writer->waitForAcknowledgments(30s));
    std::this_thread::sleep_for(50ms);
    const auto got = late.samples();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(1u, valueOf(got[0]));
    EXPECT_FALSE(got[0].qos.hasTopicQueryGuid);
}
