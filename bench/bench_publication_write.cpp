/* The cost of one write through the C API's untyped write path beside the engine's own write of
 * the same serialized sample, at 16 B, 1 KiB and 64 KiB of payload.
 *
 * Both writers are best effort, keep last 1, with no matched reader, in participants that find
 * no peer (multicast off, no initial peer): what is measured is the caller's path through the
 * layers into the writer history, not the network. The API sample is a struct { string text; }
 * served by the test type plug-in (the interpreted serializer), so the API figure includes
 * serializing the sample; BM_EngineSerializeAndWrite serializes with the same plug-in and then
 * calls the engine, which isolates what the API layer adds. Run inside a network namespace of
 * your own (unshare -n) so that no other participant is found. */
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench_note_writer.h"
#include "redevadi.h"
#include "rtps/rtps_participant.h"

using namespace vox;
using namespace vox::rtps;
using namespace std::chrono_literals;

namespace {

using bench::Note;

/* The API writer of these benchmarks is best effort. */
void bestEffort(DDS_DataWriterQos &wq)
{
    wq.reliability.kind = DDS_BEST_EFFORT_RELIABILITY_QOS;
}

/* The text that makes a serialized Note of `size` octets (encapsulation 4, length 4, text, NUL). */
std::string textOf(int64_t size)
{
    return std::string(static_cast<std::size_t>(size > 9 ? size - 9 : 1), 'x');
}

std::unique_ptr<Participant> quietParticipant(int32_t domain)
{
    ParticipantConfig config;
    config.domainId = domain;
    config.udpv4Property.interfaceAllowList = {"127.0.0.1"};
    config.multicast = false;
    return Participant::create(config);
}

std::shared_ptr<Writer> engineWriter(Participant &participant)
{
    WriterConfig wc;
    wc.topicName = "bench";
    wc.typeName = "Note";
    wc.qos.reliability = vox::disc::ReliabilityKind::BestEffort;
    wc.qos.history = vox::disc::HistoryKind::KeepLast;
    wc.qos.historyDepth = 1;
    return participant.createWriter(wc);
}

void BM_ApiWrite(benchmark::State &state)
{
    bench::NoteWriter api(21, bestEffort);
    if (api.writer == nullptr) {
        state.SkipWithError("no API writer");
        return;
    }
    auto *note = static_cast<Note *>(api.type->createSample());
    api.type->setString(note, "text", textOf(state.range(0)).c_str());
    for (auto _ : state) {
        benchmark::DoNotOptimize(
                DDS_DataWriter_write_untyped_generalI(api.writer, nullptr, nullptr, note, &DDS_HANDLE_NIL));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
    api.type->deleteSample(note);
}

void BM_EngineWrite(benchmark::State &state)
{
    auto participant = quietParticipant(22);
    auto writer = participant != nullptr ? engineWriter(*participant) : nullptr;
    if (writer == nullptr) {
        state.SkipWithError("no engine writer");
        return;
    }
    const std::vector<uint8_t> payload(static_cast<std::size_t>(state.range(0)), 0x5A);
    for (auto _ : state) {
        writer->write(payload.data(), payload.size(), nullptr, ChangeKind::Alive, VOXNtpTime{0, 0}, 1s);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

/* The engine's write after serializing with the API sample's plug-in: the API path minus the
 * API and presentation layers. */
void BM_EngineSerializeAndWrite(benchmark::State &state)
{
    bench::NoteWriter api(23, bestEffort);
    auto participant = quietParticipant(24);
    auto writer = participant != nullptr ? engineWriter(*participant) : nullptr;
    if (writer == nullptr) {
        state.SkipWithError("no engine writer");
        return;
    }
    auto *note = static_cast<Note *>(api.type->createSample());
    api.type->setString(note, "text", textOf(state.range(0)).c_str());
    std::vector<char> buffer;
    for (auto _ : state) {
        buffer.clear();
        api.type->serialize(note, &buffer);
        writer->write(reinterpret_cast<const uint8_t *>(buffer.data()), buffer.size(), nullptr, ChangeKind::Alive,
                      VOXNtpTime{0, 0}, 1s);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
    api.type->deleteSample(note);
}

}  // namespace

BENCHMARK(BM_EngineWrite)->Arg(16)->Arg(1024)->Arg(65536)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_EngineSerializeAndWrite)->Arg(16)->Arg(1024)->Arg(65536)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_ApiWrite)->Arg(16)->Arg(1024)->Arg(65536)->Unit(benchmark::kNanosecond);
