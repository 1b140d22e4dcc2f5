// Reliable keep-all 64 KiB samples over UDP with the default QoS and 128 KiB receive socket
// buffers, through the public API: every sample arrives, in order, and the stream never stalls
// (bench/reliable_large_samples.cpp runs the same for a minute).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "large_samples_side.h"
#include "redevadi.h"
#include "rtps_loopback_config.h"
#include "test_support.h"

using namespace std::chrono_literals;

namespace {

using largesamples::Side;

}  // namespace

TEST(LargeSamplesOverUdp, ReliableKeepAllWithDefaultQosNeverStalls)
{
    const int domain = testsupport::processDomain();
    Side pub(domain, "LargeSamples");
    Side sub(domain, "LargeSamples");
    ASSERT_NE(nullptr, pub.topic);
    ASSERT_NE(nullptr, sub.topic);

    DDS_DataWriterQos wq;
    DDS_DataWriterQos_initialize(&wq);
    DDS_DomainParticipant_get_default_datawriter_qos(pub.participant, &wq);
    wq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    wq.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    DDS_DataWriter *w = DDS_DomainParticipant_create_datawriter(pub.participant, pub.topic, &wq, nullptr,
                                                                DDS_STATUS_MASK_NONE);
    DDS_DataWriterQos_finalize(&wq);
    DDS_DataReaderQos rq;
    DDS_DataReaderQos_initialize(&rq);
    DDS_DomainParticipant_get_default_datareader_qos(sub.participant, &rq);
    rq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    rq.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    DDS_DataReader *r = DDS_DomainParticipant_create_datareader(
            sub.participant, DDS_Topic_as_topicdescription(sub.topic), &rq, nullptr, DDS_STATUS_MASK_NONE);
    DDS_DataReaderQos_finalize(&rq);
    ASSERT_NE(nullptr, w);
    ASSERT_NE(nullptr, r);
    DDS_OctetsDataWriter *writer = DDS_OctetsDataWriter_narrow(w);
    DDS_OctetsDataReader *reader = DDS_OctetsDataReader_narrow(r);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        DDS_PublicationMatchedStatus status;
        DDS_PublicationMatchedStatus_initialize(&status);
        return DDS_DataWriter_get_publication_matched_status(w, &status) == DDS_RETCODE_OK &&
               status.current_count == 1;
    }));

    /* Written as fast as the writer takes them for a few seconds, each carrying its number (never
     * more than kAhead beyond what the reader took: the writer's history is unbounded, and this
     * bounds the test's memory without slowing the writer in a normal run); the reader takes them
     * on a thread of its own and checks the order. Before the reader let the oldest missing
     * sample displace partial later ones, it stalled within about three seconds. */
    constexpr uint32_t kCount = 20000;
    constexpr uint32_t kAhead = 4000;
    constexpr auto kWriting = 5s;
    constexpr std::size_t kSize = 64 * 1024;
    std::atomic<uint32_t> received{0};
    std::atomic<bool> outOfOrder{false};
    std::atomic<bool> stop{false};
    std::thread taker([&] {
        while (!stop.load()) {
            DDS_OctetsSeq data = DDS_SEQUENCE_INITIALIZER;
            DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
            if (DDS_OctetsDataReader_take(reader, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                          DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) != DDS_RETCODE_OK) {
                std::this_thread::sleep_for(1ms);
                continue;
            }
            for (DDS_Long i = 0; i < DDS_OctetsSeq_get_length(&data); ++i) {
                const DDS_Octets *sample = DDS_OctetsSeq_get_reference(&data, i);
                if (!DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data) {
                    continue;
                }
                uint32_t number = 0;
                if (sample->length != static_cast<DDS_Long>(kSize)) {
                    outOfOrder = true;
                } else {
                    std::memcpy(&number, sample->value, sizeof number);
                }
                if (number != received.load()) {
                    outOfOrder = true;
                }
                received += 1;
            }
            DDS_OctetsDataReader_return_loan(reader, &data, &infos);
        }
    });
    std::vector<unsigned char> payload(kSize, 0x3c);
    uint32_t written = 0;
    const auto writingEnds = std::chrono::steady_clock::now() + kWriting;
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    /* A stall: nothing more arrives for this long (with the fault it never did again). */
    constexpr auto kStall = 10s;
    auto lastProgress = std::chrono::steady_clock::now();
    uint32_t lastReceived = 0;
    bool stalled = false;
    while (written < kCount && std::chrono::steady_clock::now() < writingEnds && !stalled) {
        if (written - received.load() >= kAhead) {
            std::this_thread::sleep_for(100us);
        } else {
            std::memcpy(payload.data(), &written, sizeof written);
            if (DDS_OctetsDataWriter_write_octets(writer, payload.data(), static_cast<DDS_Long>(kSize),
                                                  &DDS_HANDLE_NIL) == DDS_RETCODE_OK) {
                ++written;
            }
        }
        const auto now = std::chrono::steady_clock::now();
        if (received.load() != lastReceived) {
            lastReceived = received.load();
            lastProgress = now;
        } else if (now - lastProgress > kStall) {
            stalled = true;
        }
    }
    EXPECT_FALSE(stalled) << "stalled after " << lastReceived << " of " << written << " samples";
    EXPECT_GT(written, 500u);
    /* The rest arrives without a stall. */
    while (!stalled && received.load() < written && std::chrono::steady_clock::now() < deadline) {
        const uint32_t before = received.load();
        if (!testsupport::waitUntil([&] { return received.load() != before || received.load() >= written; }, kStall)) {
            stalled = true;
        }
    }
    stop = true;
    taker.join();
    EXPECT_FALSE(stalled) << "stalled after " << received.load() << " of " << written << " samples";
    EXPECT_EQ(written, received.load());
    EXPECT_FALSE(outOfOrder.load());
}
