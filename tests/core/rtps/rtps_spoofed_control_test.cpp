// Control messages sent in a real writer's name by someone else (a heartbeat that jumps ahead, a
// GAP, a dispose or a sample far ahead, with any count) cost a reader at most what they cover:
// once the writer's own next heartbeat and data arrive, the reader has its stream back.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "rtps/rtps_endpoint.h"
#include "rtps/rtps_message.h"
#include "rtps/rtps_param.h"
#include "rtps/rtps_participant.h"
#include "rtps_loopback_config.h"
#include "rtps_sample_collector.h"
#include "test_support.h"

using namespace vox;
using namespace vox::rtps;
using namespace std::chrono_literals;

namespace {

std::vector<uint8_t> payloadFor(uint32_t value)
{
    std::vector<uint8_t> payload(16, 0);
    payload[1] = 0x01;
    std::memcpy(payload.data() + 4, &value, 4);
    return payload;
}

constexpr SequenceNumber kJump = 1000000;

/* What the forger sends in the writer's name, given the writer's GUID, the reader's entity id and
 * the last change the writer wrote so far: three datagrams. */
struct Attack {
    const char *name;
    bool reliableReader;
    std::function<std::vector<std::vector<uint8_t>>(const Guid &, EntityId, SequenceNumber)> datagrams;
};

std::vector<uint8_t> heartbeat(const Guid &w, EntityId r, SequenceNumber first, SequenceNumber last, uint32_t count)
{
    MessageBuilder b(w.prefix);
    b.heartbeat(r, w.entityId, first, last, count, false, false);
    return b.bytes();
}

std::vector<uint8_t> gap(const Guid &w, EntityId r, SequenceNumber start, SequenceNumber end)
{
    MessageBuilder b(w.prefix);
    SequenceNumberSet list;
    list.base = end;  // [start, end - 1]
    b.gap(r, w.entityId, start, list);
    return b.bytes();
}

std::vector<uint8_t> dispose(const Guid &w, EntityId r, SequenceNumber sn)
{
    KeyHash key{};
    key.fill(0x42);
    const uint32_t status = kStatusInfoDisposed;
    const auto qos = encodeInlineQos(&key, &status);
    MessageBuilder b(w.prefix);
    b.data(r, w.entityId, sn, qos.data(), qos.size(), nullptr, 0, false);
    return b.bytes();
}

const std::vector<Attack> &attacks()
{
    static const std::vector<Attack> list = {
        {"heartbeat that jumps ahead, with a count far ahead", true,
         [](const Guid &w, EntityId r, SequenceNumber last) {
             return std::vector<std::vector<uint8_t>>{heartbeat(w, r, last + kJump, last + kJump, 1u << 30),
                                                      heartbeat(w, r, last + kJump, last + kJump, (1u << 30) + 1),
                                                      heartbeat(w, r, last + kJump, last + kJump, 0x7fffffffu)};
         }},
        {"heartbeat that jumps ahead, with the next counts", true,
         [](const Guid &w, EntityId r, SequenceNumber last) {
             std::vector<std::vector<uint8_t>> out;
             for (uint32_t c = 0; c < 3; ++c) {
                 out.push_back(heartbeat(w, r, last + kJump, last + kJump, static_cast<uint32_t>(last) + 100 + c));
             }
             return out;
         }},
        {"GAP over everything to come", true,
         [](const Guid &w, EntityId r, SequenceNumber last) {
             return std::vector<std::vector<uint8_t>>{gap(w, r, 1, last + kJump), gap(w, r, last, last + kJump),
                                                      gap(w, r, last + 1, last + 2 * kJump)};
         }},
        {"dispose far ahead, then a heartbeat up to it", true,
         [](const Guid &w, EntityId r, SequenceNumber last) {
             return std::vector<std::vector<uint8_t>>{dispose(w, r, last + kJump), dispose(w, r, last + 1),
                                                      heartbeat(w, r, last + kJump, last + kJump, 0x7fffffffu)};
         }},
        {"dispose far ahead, to a best-effort reader", false,
         [](const Guid &w, EntityId r, SequenceNumber last) {
             return std::vector<std::vector<uint8_t>>{dispose(w, r, last + kJump), dispose(w, r, last + kJump + 1),
                                                      heartbeat(w, r, last + kJump, last + kJump + 1, 0x7fffffffu)};
         }},
    };
    return list;
}

}  // namespace

/* For each attack: a reliable writer writes on, the forged datagrams reach the reader (reliable,
 * or best effort) in its name, and the changes the writer writes afterwards reach the reader. */
TEST(SpoofedControl, AReaderGetsTheWritersStreamBack)
{
    for (const Attack &attack : attacks()) {
        SCOPED_TRACE(attack.name);
        auto config = testsupport::isolatedParticipantConfig();
        auto a = Participant::create(config);
        auto b = Participant::create(config);
        ASSERT_NE(nullptr, a);
        ASSERT_NE(nullptr, b);
        testsupport::SampleCollector collector;
        WriterConfig wc;
        wc.qos.history = disc::HistoryKind::KeepLast;
        wc.qos.historyDepth = 1000;
        wc.heartbeatPeriod = 50ms;
        auto writer = a->createWriter(wc);
        ReaderConfig rc;
        if (!attack.reliableReader) {
            rc.qos.reliability = disc::ReliabilityKind::BestEffort;
        }
        auto reader = b->createReader(rc, &collector);
        ASSERT_NE(nullptr, writer);
        ASSERT_NE(nullptr, reader);
        writer->matchReader(reader->guid(), b->defaultUnicastLocators(), attack.reliableReader);
        reader->matchWriter(writer->guid(), a->defaultUnicastLocators(), attack.reliableReader);

        uint32_t written = 0;
        auto write = [&](uint32_t n) {
            for (uint32_t i = 0; i < n; ++i) {
                const auto payload = payloadFor(++written);
                ASSERT_EQ(VOX_RETCODE_OK, writer->write(payload.data(), payload.size(), nullptr, ChangeKind::Alive,
                                                        VOXNtpTime{1, 0}, 1s));
            }
        };
        write(20);
        ASSERT_TRUE(collector.waitFor(20, 10s));
        for (const auto &datagram : attack.datagrams(writer->guid(), reader->guid().entityId, written)) {
            b->injectDatagram(datagram.data(), datagram.size());
        }
        /* The writer writes on, a change every 10 ms for at most 10 s, until the reader has the
         * last one written. */
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        bool back = false;
        while (!back && std::chrono::steady_clock::now() < deadline) {
            write(1);
            std::this_thread::sleep_for(10ms);
            const auto samples = collector.samples();
            back = !samples.empty() && samples.back().sn == static_cast<SequenceNumber>(written);
        }
        /* What was asked for again comes on a little after the last change. */
        (void) collector.waitFor(written / 2 + 1, 5s);
        std::vector<Sample> samples;
        for (auto &sample : collector.samples()) {
            if (sample.sn < kJump) {  // the forged dispose far ahead aside
                samples.push_back(std::move(sample));
            }
        }
        EXPECT_TRUE(back) << "last received " << (samples.empty() ? 0 : samples.back().sn) << " of " << written;
        /* Each change of the writer once, in order (a forged one may stand in for the writer's
         * change of the same number); what was lost is at most what the forged datagrams covered
         * before the writer's own heartbeats came. */
        for (std::size_t i = 1; i < samples.size(); ++i) {
            ASSERT_LT(samples[i - 1].sn, samples[i].sn) << "sample " << i;
        }
        EXPECT_GE(samples.size(), written / 2) << "of " << written;
        reader->unmatchWriter(writer->guid());
        writer->unmatchReader(reader->guid());
    }
}
