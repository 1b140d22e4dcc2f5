// Reading a reader's cache through the untyped engine: with a loan (the core's records lent,
// returned at once) against copying into the caller's buffers, for a small sample (8 bytes) and a
// large one (1 KiB). An engine writer on loopback fills the reader with 256 samples first; the
// measured reads leave them in the cache (read, not take), so every iteration reads the same 256.
// Run it where loopback works (in a private network: unshare -n sh -c 'ip link set lo up && ...').
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "dave/reader/dave_reader.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "redevadi.h"
#include "rtps/rtps_endpoint.h"
#include "rtps/rtps_participant.h"
#include "subscription/dds_c_subscription_impl.h"
#include "test_type_plugin.h"

namespace {

constexpr int kSamples = 256;

/* A participant with a reader of a type whose samples are `words` 32-bit words after a key. */
class Setup {
public:
    explicit Setup(int32_t words)
    {
        DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
        DDS_StringSeq_set_length(&qos.discovery.multicast_receive_addresses, 0);
        DDS_StringSeq_ensure_length(&qos.discovery.initial_peers, 1, 1);
        DDS_String_replace(DDS_StringSeq_get_reference(&qos.discovery.initial_peers, 0), "9@127.0.0.1");
        qos.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
        domain_ = 10 + static_cast<int32_t>(getpid() % 160);
        participant_ = DDS_DomainParticipantFactory_create_participant(factory, domain_, &qos, nullptr, 0);
        DDS_DomainParticipantQos_finalize(&qos);
        if (participant_ == nullptr) {
            return;
        }
        DDS_TypeCodeFactory *tcf = DDS_TypeCodeFactory_get_instance();
        DDS_StructMemberSeq none = DDS_SEQUENCE_INITIALIZER;
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        const DDS_TypeCode *longTc = DDS_TypeCodeFactory_get_primitive_tc(tcf, DDS_TK_LONG);
        DDS_UnsignedLongSeq dims = DDS_SEQUENCE_INITIALIZER;
        DDS_UnsignedLongSeq_ensure_length(&dims, 1, 1);
        *DDS_UnsignedLongSeq_get_reference(&dims, 0) = static_cast<DDS_UnsignedLong>(words);
        array_ = DDS_TypeCodeFactory_create_array_tc(tcf, &dims, longTc, &ex);
        DDS_UnsignedLongSeq_finalize(&dims);
        typeCode_ = DDS_TypeCodeFactory_create_struct_tc(tcf, "Payload", &none, &ex);
        DDS_TypeCode_add_member(typeCode_, "id", 0, longTc, DDS_TYPECODE_MEMBER_KEY, &ex);
        DDS_TypeCode_add_member(typeCode_, "words", 1, array_, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
        type_ = std::make_unique<testsupport::TestType>(typeCode_, "Payload");
        DDS_DomainParticipant_register_type(participant_, "Payload", type_->plugin(), nullptr);
        DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant_, "Bench", "Payload",
                                                              &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        DDS_DataReaderQos rq;
        std::memcpy(&rq, &DDS_DATAREADER_QOS_DEFAULT, sizeof(rq));
        DDS_DataReaderQos_initialize(&rq);
        rq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        rq.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        reader_ = DDS_DomainParticipant_create_datareader(participant_, DDS_Topic_as_topicdescription(topic), &rq,
                                                          nullptr, 0);
        DDS_DataReaderQos_finalize(&rq);
        fill();
    }
    ~Setup()
    {
        writer_.reset();
        engine_.reset();
        if (participant_ != nullptr) {
            DDS_DomainParticipant_delete_contained_entities(participant_);
            DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(),
                                                            participant_);
        }
        type_.reset();
        DDS_TypeCodeFactory *tcf = DDS_TypeCodeFactory_get_instance();
        DDS_TypeCodeFactory_delete_tc(tcf, typeCode_, nullptr);
        DDS_TypeCodeFactory_delete_tc(tcf, array_, nullptr);
    }

    bool ready() const { return ready_; }
    DDS_DataReader *reader() const { return reader_; }
    std::size_t sampleSize() const { return type_->sampleSize(); }

private:
    void fill()
    {
        vox::rtps::ParticipantConfig config;
        config.domainId = domain_;
        config.udpv4Property.interfaceAllowList = {"127.0.0.1"};
        config.multicast = false;
        config.initialPeers = {"9@127.0.0.1"};
        config.announcementPeriod = std::chrono::milliseconds(200);
        engine_ = vox::rtps::Participant::create(config);
        if (engine_ == nullptr || reader_ == nullptr) {
            return;
        }
        vox::rtps::WriterConfig wc;
        wc.qos.history = vox::disc::HistoryKind::KeepAll;
        wc.topicName = "Bench";
        wc.typeName = "Payload";
        writer_ = engine_->createWriter(wc);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (writer_->matchedReaderCount() == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        void *sample = type_->createSample();
        for (int i = 0; i < kSamples; ++i) {
            *static_cast<int32_t *>(sample) = i;
            std::vector<char> payload;
            vox::rtps::KeyHash key{};
            type_->serialize(sample, &payload);
            type_->keyHash(sample, key.data());
            writer_->write(reinterpret_cast<const uint8_t *>(payload.data()), payload.size(), &key,
                           vox::rtps::ChangeKind::Alive, VOXNtpTime{}, std::chrono::milliseconds(1000));
        }
        type_->deleteSample(sample);
        writer_->waitForAcknowledgments(std::chrono::seconds(20));
        DAVEPsReader *core = DDS_DataReader_get_presentation_readerI(reader_);
        ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(participant_);
        while (std::chrono::steady_clock::now() < deadline) {
            DAVEReaderCacheStatus status{};
            if (DAVEPsReader_getDataReaderCacheStatus(core, &status, worker) && status.sampleCount >= kSamples) {
                ready_ = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    int32_t domain_ = 0;
    DDS_DomainParticipant *participant_ = nullptr;
    DDS_TypeCode *array_ = nullptr;
    DDS_TypeCode *typeCode_ = nullptr;
    std::unique_ptr<testsupport::TestType> type_;
    DDS_DataReader *reader_ = nullptr;
    std::unique_ptr<vox::rtps::Participant> engine_;
    std::shared_ptr<vox::rtps::Writer> writer_;
    bool ready_ = false;
};

void BM_ReadWithLoan(benchmark::State &state)
{
    Setup setup(static_cast<int32_t>(state.range(0)));
    if (!setup.ready()) {
        state.SkipWithError("the reader did not fill (no loopback network?)");
        return;
    }
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    for (auto _ : state) {
        DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
        void **received = nullptr;
        DDS_Long count = 0;
        DDS_DataReader_read_or_take_untypedI(setup.reader(), &isLoan, &received, &count, &infos, 0, 0,
                                             DDS_BOOLEAN_TRUE, nullptr, static_cast<DDS_Long>(setup.sampleSize()),
                                             -1, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE,
                                             DDS_BOOLEAN_FALSE);
        benchmark::DoNotOptimize(received);
        DDS_DataReader_return_loan_untypedI(setup.reader(), received, &infos);
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
    DDS_SampleInfoSeq_finalize(&infos);
}

void BM_ReadWithCopy(benchmark::State &state)
{
    Setup setup(static_cast<int32_t>(state.range(0)));
    if (!setup.ready()) {
        state.SkipWithError("the reader did not fill (no loopback network?)");
        return;
    }
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq_set_maximum(&infos, kSamples);
    std::vector<char> buffer(setup.sampleSize() * kSamples);
    DDS_Long length = 0;   // the data sequence's length after the previous copy
    for (auto _ : state) {
        DDS_Boolean isLoan = DDS_BOOLEAN_TRUE;
        void **received = nullptr;
        DDS_Long count = 0;
        DDS_DataReader_read_or_take_untypedI(setup.reader(), &isLoan, &received, &count, &infos, length, kSamples,
                                             DDS_BOOLEAN_TRUE, buffer.data(),
                                             static_cast<DDS_Long>(setup.sampleSize()), -1, DDS_ANY_SAMPLE_STATE,
                                             DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE, DDS_BOOLEAN_FALSE);
        length = count;
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
    DDS_SampleInfoSeq_finalize(&infos);
}

// 1 word: an 8-byte sample; 255 words: 1 KiB.
BENCHMARK(BM_ReadWithLoan)->Arg(1)->Arg(255)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadWithCopy)->Arg(1)->Arg(255)->Unit(benchmark::kMicrosecond);

}  // namespace
