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

#include "redevadi.h"
#include "rtps/rtps_participant.h"
#include "test_type_plugin.h"

using namespace vox;
using namespace vox::rtps;
using namespace std::chrono_literals;

namespace {

struct Note {
    char *text;
};

/* A participant of the API that finds no peer, with the type, a topic and a writer. */
class ApiWriter {
public:
    explicit ApiWriter(DDS_Long domain)
    {
        DDS_TypeCodeFactory *tcf = DDS_TypeCodeFactory_get_instance();
        DDS_StructMemberSeq none = DDS_SEQUENCE_INITIALIZER;
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        string_ = DDS_TypeCodeFactory_create_string_tc(tcf, 0, &ex);
        typeCode_ = DDS_TypeCodeFactory_create_struct_tc(tcf, "Note", &none, &ex);
        DDS_TypeCode_add_member(typeCode_, "text", 0, string_, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
        type = std::make_unique<testsupport::TestType>(typeCode_, "Note");
        factory_ = DDS_DomainParticipantFactory_get_instance();
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos);
        DDS_StringSeq_set_length(&qos.discovery.initial_peers, 0);
        participant_ = DDS_DomainParticipantFactory_create_participant(factory_, domain, &qos, nullptr, 0);
        DDS_DomainParticipantQos_finalize(&qos);
        if (participant_ == nullptr ||
            DDS_DomainParticipant_register_type(participant_, "Note", type->plugin(), nullptr) != DDS_RETCODE_OK) {
            return;
        }
        DDS_Topic *topic =
                DDS_DomainParticipant_create_topic(participant_, "bench", "Note", &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        DDS_Publisher *publisher =
                DDS_DomainParticipant_create_publisher(participant_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        if (topic == nullptr || publisher == nullptr) {
            return;
        }
        DDS_DataWriterQos wq;
        DDS_DataWriterQos_initialize(&wq);
        DDS_Publisher_get_default_datawriter_qos(publisher, &wq);
        wq.reliability.kind = DDS_BEST_EFFORT_RELIABILITY_QOS;
        wq.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
        wq.history.depth = 1;
        writer = DDS_Publisher_create_datawriter(publisher, topic, &wq, nullptr, 0);
        DDS_DataWriterQos_finalize(&wq);
    }
    ~ApiWriter()
    {
        if (participant_ != nullptr) {
            DDS_DomainParticipant_delete_contained_entities(participant_);
            DDS_DomainParticipantFactory_delete_participant(factory_, participant_);
        }
        type.reset();
        DDS_TypeCodeFactory *tcf = DDS_TypeCodeFactory_get_instance();
        DDS_TypeCodeFactory_delete_tc(tcf, typeCode_, nullptr);
        DDS_TypeCodeFactory_delete_tc(tcf, string_, nullptr);
    }
    ApiWriter(const ApiWriter &) = delete;
    ApiWriter &operator=(const ApiWriter &) = delete;

    std::unique_ptr<testsupport::TestType> type;
    DDS_DataWriter *writer = nullptr;

private:
    DDS_TypeCode *string_ = nullptr;
    DDS_TypeCode *typeCode_ = nullptr;
    DDS_DomainParticipantFactory *factory_ = nullptr;
    DDS_DomainParticipant *participant_ = nullptr;
};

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
    ApiWriter api(21);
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
    ApiWriter api(23);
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
