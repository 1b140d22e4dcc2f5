/* What the monitoring hook costs a write: the same typed string write with monitoring disabled
 * and with the tests' monitoring library enabled (VOX_Monitoring_enable; the library, built with
 * the tests as "zirozuvuzavaz2", samples the writer's metric groups on a thread of its own and
 * takes the status events the writer raises).
 *
 * One participant that finds no peer (multicast off, no initial peer), a best-effort keep-last-1
 * writer of "DDS::String", and with argument 1 a reader of the same topic in the same participant
 * that takes what arrives (so that samples are delivered and the reader's statuses change), with 0
 * no reader. Run it inside a network namespace of its own (unshare -n). */
#include <benchmark/benchmark.h>

#include <string>

#include "redevadi.h"
#include "redevadi/monitoring/vox_monitoring.h"

namespace {

class Setup {
public:
    Setup(DDS_Long domain, bool withReader)
    {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos);
        DDS_StringSeq_set_length(&qos.discovery.initial_peers, 0);
        DDS_StringSeq_set_length(&qos.discovery.multicast_receive_addresses, 0);
        participant_ = DDS_DomainParticipantFactory_create_participant(factory_, domain, &qos, nullptr, 0);
        DDS_DomainParticipantQos_finalize(&qos);
        if (participant_ == nullptr) {
            return;
        }
        DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant_, "bench_monitoring", DDS_StringTYPENAME,
                                                              &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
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
        writer = DDS_StringDataWriter_narrow(DDS_Publisher_create_datawriter(publisher, topic, &wq, nullptr, 0));
        DDS_DataWriterQos_finalize(&wq);
        if (withReader) {
            DDS_Subscriber *subscriber =
                    DDS_DomainParticipant_create_subscriber(participant_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
            reader = subscriber != nullptr
                             ? DDS_StringDataReader_narrow(DDS_Subscriber_create_datareader(
                                       subscriber, DDS_Topic_as_topicdescription(topic),
                                       &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0))
                             : nullptr;
        }
    }
    ~Setup()
    {
        if (participant_ != nullptr) {
            DDS_DomainParticipant_delete_contained_entities(participant_);
            DDS_DomainParticipantFactory_delete_participant(factory_, participant_);
        }
    }
    Setup(const Setup &) = delete;
    Setup &operator=(const Setup &) = delete;

    DDS_StringDataWriter *writer = nullptr;
    DDS_StringDataReader *reader = nullptr;

private:
    DDS_DomainParticipantFactory *factory_ = nullptr;
    DDS_DomainParticipant *participant_ = nullptr;
};

void drain(DDS_StringDataReader *reader)
{
    char *text = nullptr;
    DDS_SampleInfo info;
    while (reader != nullptr && DDS_StringDataReader_take_next_sample(reader, &text, &info) == DDS_RETCODE_OK) {
        DDS_String_free(text);
        text = nullptr;
    }
}

void runWrites(benchmark::State &state, bool monitoring)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    if (monitoring && !VOX_Monitoring_enable(factory)) {
        state.SkipWithError("the monitoring library (zirozuvuzavaz2, built with the tests) cannot be opened");
        return;
    }
    {
        Setup setup(monitoring ? 31 : 32, state.range(0) != 0);
        if (setup.writer == nullptr || (state.range(0) != 0 && setup.reader == nullptr)) {
            state.SkipWithError("no writer or reader");
        } else {
            const std::string text(64, 'x');
            int64_t written = 0;
            for (auto _ : state) {
                benchmark::DoNotOptimize(DDS_StringDataWriter_write(setup.writer, text.c_str(), &DDS_HANDLE_NIL));
                if (++written % 64 == 0) {
                    state.PauseTiming();
                    drain(setup.reader);
                    state.ResumeTiming();
                }
            }
            state.SetItemsProcessed(written);
        }
    }
    if (monitoring) {
        VOX_Monitoring_disable();
    }
}

void BM_WriteMonitoringDisabled(benchmark::State &state)
{
    runWrites(state, false);
}

void BM_WriteMonitoringEnabled(benchmark::State &state)
{
    runWrites(state, true);
}

}  // namespace

BENCHMARK(BM_WriteMonitoringDisabled)->Arg(0)->Arg(1);
BENCHMARK(BM_WriteMonitoringEnabled)->Arg(0)->Arg(1);
