// Taking samples from a reader history: a take that lends the samples (and returns the loan)
// against taking them one by one copied out into the caller's sample. The history is refilled
// (untimed) before every round with `range(0)` samples of `range(1)` payload bytes delivered as
// the engine would deliver them.
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "dave/service/dave_group.h"
#include "dave/participant/dave_participant.h"
#include "dave/reader/dave_reader.h"
#include "dave/reader/dave_reader_impl.h"
#include "dave/service/dave_service.h"
#include "zizo/zizo_worker.h"

namespace {

// Compares two ways of emptying a reader's history. Fixture builds a participant, service, group
// and reader in that order, and its fill method pushes numbered samples straight into the reader
// through deliverToReader. The callbacks from blobSupport turn each payload into a Blob and copy
// Blobs out. Each benchmark refills with the timer paused, then takes samples and sums one byte of
// each so that the data is really read.
constexpr uint32_t kMaxPayload = 4096;

// The array has a fixed size, so a Blob takes 4104 bytes however short its payload is; length
// tells how many of the bytes are valid.
struct Blob {
    int32_t key;
    uint32_t length;
    uint8_t bytes[kMaxPayload];
};

DAVEPsReaderTypeSupport blobSupport()
{
    // Value-initialised, so callbacks that are not assigned below stay null.
    DAVEPsReaderTypeSupport support{};
    support.createSample = [](void *) -> void * { return new Blob{}; };
    support.deleteSample = [](void *, void *sample) { delete static_cast<Blob *>(sample); };
    support.deserialize = [](void *, void *sample, const uint8_t *payload, uint32_t length) -> VOXBoolean {
        // A payload is 4 leading bytes that are skipped, 4 key bytes and then the body. Testing
        // for less than 8 first keeps the unsigned subtraction from wrapping. A 72-byte payload
        // gives a length of 64, and 4104 is the largest accepted.
        if (length < 8 || length - 8 > kMaxPayload) {
            return VOX_FALSE;
        }
        auto *blob = static_cast<Blob *>(sample);
        std::memcpy(&blob->key, payload + 4, 4);
        blob->length = length - 8;
        std::memcpy(blob->bytes, payload + 8, blob->length);
        return VOX_TRUE;
    };
    support.copy = [](void *, void *destination, const void *source) -> VOXBoolean {
        const auto *from = static_cast<const Blob *>(source);
        auto *to = static_cast<Blob *>(destination);
        to->key = from->key;
        to->length = from->length;
        // Copies only the valid bytes, so the cost follows the payload size. Whatever lay beyond
        // them in the destination stays there, and readers must go by length.
        std::memcpy(to->bytes, from->bytes, from->length);
        return VOX_TRUE;
    };
    return support;
}

/* A participant (never enabled), a subscriber and a keep-all reader of blobs. */
class Fixture {
public:
    Fixture()
    {
        factory_ = ZIZOWorkerFactory_newWithProperty(nullptr, "bench-reader-take");
        worker_ = ZIZOWorkerFactory_assertWorkerPerThread(factory_);
        DAVEParticipantProperty property;
        DAVEParticipantProperty_initialize(&property);
        DAVEParticipantSettings settings;
        DAVEParticipantSettings_initialize(&settings);
        const DAVEGuidPrefix prefix{0x0A0B0C0Du, 0x01020304u, 1};
        participant_ = DAVEParticipant_new(&prefix, nullptr, factory_, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, &property, &settings, nullptr, 0, nullptr,
                                           nullptr, nullptr, nullptr, worker_);
        DAVEPsServiceProperty serviceProperty;
        DAVEPsServiceProperty_initialize(&serviceProperty);
        // The service is tied to the participant and worker factory made above, so both must exist
        // before this point.
        serviceProperty.participant = participant_;
        serviceProperty.workerFactory = factory_;
        service_ = DAVEPsService_new(&serviceProperty, worker_);
        DAVEPsGroupProperty groupProperty;
        DAVEPsGroupProperty_initialize(&groupProperty);
        group_ = DAVEParticipant_createGroup(participant_, nullptr, nullptr, DAVE_OBJECT_KIND_READER_GROUP,
                                             &groupProperty, nullptr, 0, nullptr, worker_);
        DAVEPsReaderQos qos;
        DAVEPsReaderQos_initialize(&qos);
        qos.reliability.kind = DAVE_RELIABILITY_RELIABLE;
        qos.history.kind = 1;
        qos.typeSupport = blobSupport();
        DAVEReturnCode_t reason = DAVE_RETCODE_OK;
        reader_ = DAVEParticipant_createLocalReader(participant_, &reason, nullptr, group_, "Blobs", "Blob", &qos,
                                                    nullptr, 0, worker_);
    }
    // Takes things down in reverse order of creation: reader, group, service, participant. The
    // worker is passed to every one of those calls, so its factory is deleted last.
    ~Fixture()
    {
        DAVEReturnCode_t reason = DAVE_RETCODE_OK;
        DAVEParticipant_destroyLocalReader(participant_, &reason, nullptr, reader_, worker_);
        DAVEParticipant_destroyGroup(participant_, &reason, group_, worker_);
        DAVEPsService_delete(service_, &reason, worker_);
        DAVEParticipant_preShutdownWakeup(participant_, &reason, worker_);
        DAVEParticipant_shutdown(participant_, &reason, worker_);
        DAVEParticipant_delete(participant_, &reason, worker_);
        ZIZOWorkerFactory_delete(factory_);
    }
    // Only the reader is tested, as it is the last object built and the one the benchmarks use.
    bool ready() const { return reader_ != nullptr; }

    void fill(int64_t count, int64_t bytes)
    {
        vox::rtps::Sample sample;
        sample.writer.entityId.value = 0x102;
        sample.hasKeyHash = true;
        // Eight bytes are added for the part that deserialize strips, so 64 requested bytes make a
        // 72-byte payload and a Blob length of 64. The same buffer serves the whole batch; only
        // the sequence number and key hash change.
        sample.payload.assign(static_cast<std::size_t>(8 + bytes), 0x5A);
        sample.payload[0] = 0x00;
        sample.payload[1] = 0x01;
        for (int64_t i = 0; i < count; ++i) {
            // Numbering carries on across rounds through sn_: after a first fill of 1000, the
            // second starts at 1001. Starting again at 1 would repeat numbers already delivered to
            // this reader.
            sample.sn = ++sn_;
            // The low three bits pick the instance, so samples 0, 8 and 16 share one, and 1000
            // samples put 125 in each. The key inside the payload is the same for all of them.
            sample.keyHash[0] = static_cast<uint8_t>(i & 7);  // eight instances
            vox::dave::deliverToReader(reader_, sample);
        }
    }

    DAVEPsReader *reader() const { return reader_; }
    ZIZOWorker *worker() const { return worker_; }

private:
    ZIZOWorkerFactory *factory_ = nullptr;
    ZIZOWorker *worker_ = nullptr;
    DAVEParticipant *participant_ = nullptr;
    DAVEPsService *service_ = nullptr;
    DAVEPsGroup *group_ = nullptr;
    DAVEPsReader *reader_ = nullptr;
    int64_t sn_ = 0;
};

void TakeWithLoan(benchmark::State &state)
{
    Fixture fixture;
    if (!fixture.ready()) {
        state.SkipWithError("no reader");
        return;
    }
    for (auto _ : state) {
        // Filling deserializes and stores the samples, which must not count towards the cost of
        // taking them.
        state.PauseTiming();
        fixture.fill(state.range(0), state.range(1));
        state.ResumeTiming();
        void **data = nullptr;
        DAVESampleInfo *infos = nullptr;
        int32_t count = 0;
        DAVEReturnCode_t reason = DAVE_RETCODE_OK;
        DAVEPsReader_take(fixture.reader(), &reason, &data, &count, &infos, -1, DAVE_ANY_SAMPLE_STATE,
                          DAVE_ANY_VIEW_STATE, DAVE_ANY_INSTANCE_STATE, fixture.worker());
        int64_t sum = 0;
        for (int32_t i = 0; i < count; ++i) {
            sum += static_cast<const Blob *>(data[i])->bytes[0];
        }
        benchmark::DoNotOptimize(sum);
        // The arrays are on loan from the reader, so they are handed back only after the last read
        // of data, and only if something was taken. This happens with the timer running, so the
        // figure includes returning the loan.
        if (count > 0) {
            DAVEPsReader_finish(fixture.reader(), &reason, data, infos, count, VOX_TRUE, fixture.worker());
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(TakeWithLoan)->Args({1000, 64})->Args({1000, 1024})->Args({1000, 4096});

void TakeCopyOut(benchmark::State &state)
{
    Fixture fixture;
    if (!fixture.ready()) {
        state.SkipWithError("no reader");
        return;
    }
    // One sample, allocated outside the timed loop, is reused for every copy.
    auto *blob = new Blob{};
    for (auto _ : state) {
        state.PauseTiming();
        fixture.fill(state.range(0), state.range(1));
        state.ResumeTiming();
        int64_t sum = 0;
        // Starts at 1 so that the loop is entered; it ends when a call returns false or reports a
        // count other than 1.
        int32_t count = 1;
        DAVESampleInfo info;
        DAVEReturnCode_t reason = DAVE_RETCODE_OK;
        while (count == 1 &&
               DAVEPsReader_takeNextSample(fixture.reader(), &reason, &count, blob, &info, fixture.worker())) {
            // A call can succeed with no sample, and blob would then still hold the previous one,
            // so nothing is added.
            sum += count == 1 ? blob->bytes[0] : 0;
        }
        benchmark::DoNotOptimize(sum);
    }
    delete blob;
    // Counts the samples filled in each round, not those actually taken.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// The arguments are samples and body bytes. 4096 equals kMaxPayload; a larger body would be
// refused by deserialize.
BENCHMARK(TakeCopyOut)->Args({1000, 64})->Args({1000, 1024})->Args({1000, 4096});

}  // namespace
