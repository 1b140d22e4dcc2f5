// Reliable keep-all large samples over UDP with the default QoS: a writer and a reader (two
// participants of one process, UDPv4 only, 128 KiB socket buffers) through the public API, the
// writer writing as fast as its history lets it for the given time. Every second it prints what
// arrived; at the end the rate, the longest time nothing arrived, and whether every sample came
// in order. Exits 1 on a stall (nothing for 10 s: more than three of the writer's default 3 s
// heartbeat periods), a lost or reordered sample.
//
//   reliable_large_samples [seconds=60] [size=65536] [domain=77]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "large_samples_side.h"
#include "redevadi.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

/* Nothing arriving for this long is a stall: a reader that lost a whole round of repairs asks
 * again at the writer's next heartbeat, 3 s apart by default. */
constexpr auto kStall = 10s;
// The limit of kStall again as a plain number, for comparison with the measured seconds at the
// end; the two must be changed together.
constexpr double kStallSeconds = 10.0;

using largesamples::Side;

}  // namespace

// The main thread writes numbered samples and watches progress while a second thread takes them;
// they share only the reader's count, the disorder count and the stop flag. Returns 0 on success,
// 1 on a failed run and 2 when the arguments or the setup fail.
int main(int argc, char **argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const std::size_t size = argc > 2 ? static_cast<std::size_t>(std::atol(argv[2])) : 65536;
    const int domain = argc > 3 ? std::atoi(argv[3]) : 77;
    // Each sample starts with its 4-byte number, so a smaller payload could not hold it.
    if (seconds <= 0 || size < sizeof(uint32_t)) {
        std::fprintf(stderr, "usage: reliable_large_samples [seconds] [size >= 4] [domain]\n");
        return 2;
    }
    int result = 0;
    {
        Side pub(domain, "ReliableLargeSamples");
        Side sub(domain, "ReliableLargeSamples");
        if (pub.topic == nullptr || sub.topic == nullptr) {
            std::fprintf(stderr, "no participants\n");
            return 2;
        }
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
        if (w == nullptr || r == nullptr) {
            std::fprintf(stderr, "no writer or reader\n");
            return 2;
        }
        DDS_OctetsDataWriter *writer = DDS_OctetsDataWriter_narrow(w);
        DDS_OctetsDataReader *reader = DDS_OctetsDataReader_narrow(r);
        // Writing starts only after the match: with default durability a reader gets nothing
        // written before it was matched, and those samples would count as lost.
        const auto matchDeadline = Clock::now() + 30s;
        for (;;) {
            DDS_PublicationMatchedStatus status;
            DDS_PublicationMatchedStatus_initialize(&status);
            if (DDS_DataWriter_get_publication_matched_status(w, &status) == DDS_RETCODE_OK &&
                status.current_count > 0) {
                break;
            }
            if (Clock::now() > matchDeadline) {
                std::fprintf(stderr, "no match\n");
                return 2;
            }
            std::this_thread::sleep_for(10ms);
        }

        // Doubles as the number expected next, since numbering starts at 0 and each valid sample
        // adds one.
        std::atomic<uint32_t> received{0};
        std::atomic<uint32_t> disorder{0};
        std::atomic<bool> stop{false};
        std::thread taker([&] {
            while (!stop.load()) {
                // Empty sequences on every pass let the take lend the reader's own buffers, which
                // go back through return_loan below.
                DDS_OctetsSeq data = DDS_SEQUENCE_INITIALIZER;
                DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
                if (DDS_OctetsDataReader_take(reader, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                              DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) != DDS_RETCODE_OK) {
                    // No data and errors are handled alike: pause briefly, then look at the stop
                    // flag again.
                    std::this_thread::sleep_for(1ms);
                    continue;
                }
                for (DDS_Long i = 0; i < DDS_OctetsSeq_get_length(&data); ++i) {
                    if (!DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data) {
                        continue;
                    }
                    const DDS_Octets *sample = DDS_OctetsSeq_get_reference(&data, i);
                    // Stays at UINT32_MAX for a sample of the wrong length, so that it counts as
                    // disorder although it is still counted as received.
                    uint32_t number = UINT32_MAX;
                    if (sample->length == static_cast<DDS_Long>(size)) {
                        std::memcpy(&number, sample->value, sizeof number);
                    }
                    // A lost sample shifts all later ones: for arrivals 0, 1, 3, 4 the expected
                    // numbers are 0, 1, 2, 3, so disorder becomes 2. Zero therefore means strict
                    // order, but a larger value is not the number of samples lost.
                    if (number != received.load()) {
                        disorder += 1;
                    }
                    received += 1;
                }
                DDS_OctetsDataReader_return_loan(reader, &data, &infos);
            }
        });

        std::vector<unsigned char> payload(size, 0x3c);
        uint32_t written = 0;
        const auto start = Clock::now();
        const auto end = start + std::chrono::seconds(seconds);
        auto nextReport = start + 1s;
        auto lastProgress = start;
        Clock::duration longestStall{};
        uint32_t lastReceived = 0;
        uint32_t reportedReceived = 0;
        while (Clock::now() < end) {
            std::memcpy(payload.data(), &written, sizeof written);
            if (DDS_OctetsDataWriter_write_octets(writer, payload.data(), static_cast<DDS_Long>(size),
                                                  &DDS_HANDLE_NIL) == DDS_RETCODE_OK) {
                // A failed write keeps its number for the next pass, so written is both the count
                // of accepted samples and the next number to send.
                ++written;
            }
            const auto now = Clock::now();
            if (received.load() != lastReceived) {
                lastReceived = received.load();
                lastProgress = now;
            }
            // Grows only while the count stands still, as a pass that saw progress adds zero.
            longestStall = std::max(longestStall, now - lastProgress);
            if (now >= nextReport) {
                std::printf("%5.0f s: written %u, received %u (+%u)\n",
                            std::chrono::duration<double>(now - start).count(), written, lastReceived,
                            lastReceived - reportedReceived);
                std::fflush(stdout);
                reportedReceived = lastReceived;
                // Advances from the planned time rather than from now, so reports keep to whole
                // seconds. After a write that blocked from 0.9 s to 3.2 s, the reports due at 1, 2
                // and 3 s come on three successive passes.
                nextReport += 1s;
            }
        }
        /* The rest, while it keeps coming. */
        const auto drainDeadline = Clock::now() + 30s;
        // Ends when all written samples have arrived, after 30 s, or once nothing has come for
        // kStall. lastProgress carries over from the write loop, so a silence that began there
        // keeps counting.
        while (received.load() < written && Clock::now() < drainDeadline && Clock::now() - lastProgress < kStall) {
            std::this_thread::sleep_for(1ms);
            if (received.load() != lastReceived) {
                lastReceived = received.load();
                lastProgress = Clock::now();
            }
            longestStall = std::max(longestStall, Clock::now() - lastProgress);
        }
        stop = true;
        // The thread uses the reader and these local variables by reference, so it must end before
        // they go; after the join the totals are final too.
        taker.join();
        // Includes the drain, so the printed rate covers the time until the last samples came and
        // not just the writing.
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        const double stall = std::chrono::duration<double>(longestStall).count();
        std::printf("size %zu: written %u, received %u in %.1f s (%.0f samples/s), longest time without a "
                    "sample %.2f s, out of order %u\n",
                    size, written, received.load(), elapsed, received.load() / elapsed, stall, disorder.load());
        // Equal counts alone are not enough: with 5 written and 0, 1, 1, 3, 4 arriving, received
        // is 5 as well, and only the disorder at the second 1 shows the loss.
        if (received.load() != written || disorder.load() != 0 || stall >= kStallSeconds) {
            // A stall is named first, because it usually leaves samples missing too and would
            // otherwise be reported as loss.
            std::printf("FAILED: %s\n", stall >= kStallSeconds ? "stalled" : "lost or reordered samples");
            result = 1;
        }
    }
    // Comes after the inner block, whose end destroys both sides, so the factory is finalized
    // last.
    DDS_DomainParticipantFactory_finalize_instance();
    return result;
}
