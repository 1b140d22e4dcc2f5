// Reliable keep-all 64 KiB samples over UDP with the default QoS and 128 KiB receive socket
// buffers, through the public API: every sample arrives, in order, and the stream never stalls
// (bench/reliable_large_samples.cpp runs the same for a minute). The reader is in a child process:
// between participants of one process a write hands its samples over in memory, and UDP would not
// be used.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "large_samples_side.h"
#include "redevadi.h"
#include "rtps_forked_child.h"
#include "rtps_loopback_config.h"
#include "rtps_pipe_bytes.h"
#include "test_support.h"

using namespace std::chrono_literals;

namespace {

using largesamples::Side;

constexpr std::size_t kSize = 64 * 1024;
/* The reader tells the writer of its progress every this many samples. */
constexpr uint32_t kProgressEvery = 64;
/* A stall: nothing more arrives for this long (with the fault it never did again). */
constexpr auto kStall = 10s;

/* The reader's side (the child): takes the samples and checks their order, reporting '+' every
 * kProgressEvery samples and 'X' at the first out of order; once the writer has said how many
 * it wrote (four bytes), it answers 'Y' when all of them came in order, 'N' otherwise. */
int readerSide(int domain, int fromParent, int toParent)
{
    Side sub(domain, "LargeSamples");
    if (sub.topic == nullptr) {
        return 2;
    }
    DDS_OctetsDataReader *reader = largesamples::reliableKeepAllReader(sub.participant, sub.topic);
    if (reader == nullptr) {
        return 3;
    }
    uint32_t received = 0;
    bool inOrder = true;
    uint32_t expected = UINT32_MAX;  // known once the writer said it
    uint8_t count[4];
    int countBytes = 0;
    auto lastProgress = std::chrono::steady_clock::now();
    const auto deadline = lastProgress + 150s;
    while (std::chrono::steady_clock::now() < deadline) {
        DDS_OctetsSeq data = DDS_SEQUENCE_INITIALIZER;
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        if (DDS_OctetsDataReader_take(reader, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                      DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
            for (DDS_Long i = 0; i < DDS_OctetsSeq_get_length(&data); ++i) {
                const DDS_Octets *sample = DDS_OctetsSeq_get_reference(&data, i);
                if (!DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data) {
                    continue;
                }
                uint32_t number = UINT32_MAX;
                if (sample->length == static_cast<DDS_Long>(kSize)) {
                    std::memcpy(&number, sample->value, sizeof number);
                }
                if (number != received && inOrder) {
                    inOrder = false;
                    testsupport::writeByte(toParent, 'X');
                }
                received += 1;
                lastProgress = std::chrono::steady_clock::now();
                if (received % kProgressEvery == 0) {
                    testsupport::writeByte(toParent, '+');
                }
            }
            DDS_OctetsDataReader_return_loan(reader, &data, &infos);
        }
        if (countBytes < 4) {
            const int b = testsupport::readByte(fromParent, 1ms);
            if (b >= 0) {
                count[countBytes++] = static_cast<uint8_t>(b);
                if (countBytes == 4) {
                    std::memcpy(&expected, count, sizeof expected);
                }
            }
        } else {
            std::this_thread::sleep_for(1ms);
        }
        if (received >= expected || std::chrono::steady_clock::now() - lastProgress > kStall + 5s) {
            break;
        }
    }
    const bool all = inOrder && received == expected;
    testsupport::writeByte(toParent, all ? 'Y' : 'N');
    (void) testsupport::readByte(fromParent, 30s);  // stays until the writer has read the answer
    return all ? 0 : 1;
}

}  // namespace

TEST(LargeSamplesOverUdp, ReliableKeepAllWithDefaultQosNeverStalls)
{
    const int domain = testsupport::processDomain();
    testsupport::Child child =
            testsupport::forkChild([domain](int fromParent, int toParent) { return readerSide(domain, fromParent, toParent); });
    ASSERT_GT(child.pid, 0);
    {
        Side pub(domain, "LargeSamples");
        ASSERT_NE(nullptr, pub.topic);
        DDS_DataWriterQos wq;
        DDS_DataWriterQos_initialize(&wq);
        DDS_DomainParticipant_get_default_datawriter_qos(pub.participant, &wq);
        wq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        wq.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        DDS_DataWriter *w = DDS_DomainParticipant_create_datawriter(pub.participant, pub.topic, &wq, nullptr,
                                                                    DDS_STATUS_MASK_NONE);
        DDS_DataWriterQos_finalize(&wq);
        ASSERT_NE(nullptr, w);
        DDS_OctetsDataWriter *writer = DDS_OctetsDataWriter_narrow(w);
        ASSERT_TRUE(testsupport::waitUntil(
                [&] {
                    DDS_PublicationMatchedStatus status;
                    DDS_PublicationMatchedStatus_initialize(&status);
                    return DDS_DataWriter_get_publication_matched_status(w, &status) == DDS_RETCODE_OK &&
                           status.current_count == 1;
                },
                30s));
        /* Written as fast as the writer takes them for a few seconds, each carrying its number
         * (never more than kAhead beyond what the reader reported: the writer's history is
         * unbounded, and this bounds the test's memory without slowing the writer in a normal
         * run). Before the reader let the oldest missing sample displace partial later ones, it
         * stalled within about three seconds. */
        constexpr uint32_t kCount = 20000;
        constexpr uint32_t kAhead = 4000;
        constexpr auto kWriting = 5s;
        /* Enough for the stream to fill the reader's 128 KiB socket buffer many times over: a
         * slow machine writes on past kWriting until it has (within kWritingAtMost). */
        constexpr uint32_t kAtLeast = 120;
        constexpr auto kWritingAtMost = 60s;
        uint32_t reported = 0;  // what the reader reported it took, in steps of kProgressEvery
        bool outOfOrder = false;
        const auto readReports = [&](std::chrono::milliseconds wait) {
            for (int b = testsupport::readByte(child.fromChild, wait); b >= 0;
                 b = testsupport::readByte(child.fromChild, 0ms)) {
                if (b == '+') {
                    reported += kProgressEvery;
                } else if (b == 'X') {
                    outOfOrder = true;
                }
            }
        };
        std::vector<unsigned char> payload(kSize, 0x3c);
        uint32_t written = 0;
        const auto writingStarts = std::chrono::steady_clock::now();
        const auto writingEnds = writingStarts + kWriting;
        auto lastProgress = std::chrono::steady_clock::now();
        uint32_t lastReported = 0;
        bool stalled = false;
        const auto writing = [&] {
            const auto now = std::chrono::steady_clock::now();
            return now < writingEnds || (written < kAtLeast && now < writingStarts + kWritingAtMost);
        };
        while (written < kCount && writing() && !stalled) {
            if (written - std::min(written, reported) >= kAhead) {
                readReports(1ms);
            } else {
                std::memcpy(payload.data(), &written, sizeof written);
                if (DDS_OctetsDataWriter_write_octets(writer, payload.data(), static_cast<DDS_Long>(kSize),
                                                      &DDS_HANDLE_NIL) == DDS_RETCODE_OK) {
                    ++written;
                }
                if (written % 16 == 0) {
                    readReports(0ms);
                }
            }
            const auto now = std::chrono::steady_clock::now();
            if (reported != lastReported) {
                lastReported = reported;
                lastProgress = now;
            } else if (now - lastProgress > kStall) {
                stalled = true;
            }
        }
        EXPECT_FALSE(stalled) << "stalled after " << lastReported << " of " << written << " samples";
        /* The writer waits for acknowledgments when its unacknowledged octets would pass its
         * flight limit, so it writes about as fast as the reader takes them (a slow reader under
         * the sanitizers on a loaded machine takes some tens a second). */
        EXPECT_GE(written, kAtLeast);
        uint8_t count[4];
        std::memcpy(count, &written, sizeof count);
        for (uint8_t b : count) {
            testsupport::writeByte(child.toChild, b);
        }
        /* The rest arrives without a stall: the reader answers once it has all, or gives up
         * after kStall without progress. */
        int answer = -1;
        const auto deadline = std::chrono::steady_clock::now() + 150s;
        while (answer < 0 && std::chrono::steady_clock::now() < deadline) {
            const int b = testsupport::readByte(child.fromChild, 100ms);
            if (b == 'Y' || b == 'N') {
                answer = b;
            } else if (b == 'X') {
                outOfOrder = true;
            }
        }
        EXPECT_EQ(answer, 'Y') << "the reader did not take all " << written << " samples in order";
        EXPECT_FALSE(outOfOrder);
    }
    EXPECT_EQ(child.finish(), 0);
}
