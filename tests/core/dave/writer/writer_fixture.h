// Two presentation-layer participants on loopback: A publishes through core writers of one
// writer group, B receives through engine readers of its engine participant (collecting what
// arrives). Each test runs in a network namespace of its own.
#ifndef redevadi_tests_core_dave_writer_fixture_h
#define redevadi_tests_core_dave_writer_fixture_h

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "dave/service/dave_group.h"
#include "dave/participant/dave_participant.h"
#include "dave/participant/dave_participant_engine.h"
#include "dave/service/dave_service.h"
#include "dave/writer/dave_writer.h"
#include "netio/netio_udp.h"
#include "osapi/osapi_time.h"
#include "rtps/rtps_endpoint.h"
#include "rtps/rtps_participant.h"
#include "test_support.h"
#include "writer_types.h"
#include "zizo/zizo_worker.h"

namespace writertest {

// What an engine reader received.
class Collector : public vox::rtps::ReaderListener {
public:
    // Set by newReader only after createReader has returned, so onSample must not rely on it.
    // waitMatched uses it to ask for the number of matched writers.
    std::shared_ptr<vox::rtps::Reader> reader;

    // Stores a copy under the mutex and wakes the waiters, which then check the number of samples
    // again.
    void onSample(const vox::rtps::Sample &sample) override
    {
        std::unique_lock<std::mutex> lock(mutex_);
        samples_.push_back(sample);
        arrived_.notify_all();
    }
    // Counts from the collector's creation, because samples are not removed: after two have
    // arrived, waiting for one more means waitFor(3). Returns false if the timeout passes first.
    bool waitFor(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(30))
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return arrived_.wait_for(lock, timeout, [&] { return samples_.size() >= count; });
    }
    // Returns a copy, so a test can walk through it while further samples arrive.
    std::vector<vox::rtps::Sample> samples() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return samples_;
    }
private:
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<vox::rtps::Sample> samples_;
};

// Counts the statuses raised on a writer's listener table and keeps the last event record.
struct StatusCounts {
    // The counters are atomic and can be polled without a lock. The last records below are plain
    // structs, so hold the mutex when reading them.
    std::atomic<int> matched{0};
    std::atomic<int> incompatible{0};
    std::atomic<int> deadline{0};
    std::atomic<int> livelinessLost{0};
    std::mutex mutex;
    DAVEPublicationMatchedStatus lastMatched{};
    DAVEOfferedIncompatibleQosStatus lastIncompatible{};
    DAVEOfferedDeadlineMissedStatus lastDeadline{};
    // Set by onMatched alone; the other callbacks ignore the entity they are given.
    std::atomic<void *> entity{nullptr};

    // Turns the listener's param back into the object that table() stored there.
    static StatusCounts *of(void *param) { return static_cast<StatusCounts *>(param); }
    // Stores the record and the entity before raising the counter, so a test that has seen the
    // count go up finds both already set. The other callbacks that keep a record follow the same
    // order.
    static void onMatched(void *param, void *entity, const void *data, ZIZOWorker *)
    {
        std::lock_guard<std::mutex> lock(of(param)->mutex);
        of(param)->lastMatched = *static_cast<const DAVEPublicationMatchedStatus *>(data);
        of(param)->entity = entity;
        of(param)->matched.fetch_add(1);
    }
    static void onIncompatible(void *param, void *, const void *data, ZIZOWorker *)
    {
        std::lock_guard<std::mutex> lock(of(param)->mutex);
        of(param)->lastIncompatible = *static_cast<const DAVEOfferedIncompatibleQosStatus *>(data);
        of(param)->incompatible.fetch_add(1);
    }
    static void onDeadline(void *param, void *, const void *data, ZIZOWorker *)
    {
        std::lock_guard<std::mutex> lock(of(param)->mutex);
        of(param)->lastDeadline = *static_cast<const DAVEOfferedDeadlineMissedStatus *>(data);
        of(param)->deadline.fetch_add(1);
    }
    // Keeps no record, so the atomic counter is enough and no lock is taken.
    static void onLivelinessLost(void *param, void *, const void *, ZIZOWorker *)
    {
        of(param)->livelinessLost.fetch_add(1);
    }
    // The table carries a raw pointer to this object, which therefore has to outlive any writer
    // that may still raise a status through it. A test with a local StatusCounts has to destroy
    // the writer first, for instance with destroyWriter.
    DAVEPsListener table()
    {
        DAVEPsListener listener{};
        listener.param = this;
        listener.slots[DAVE_PS_LISTENER_PUBLICATION_MATCHED] = &onMatched;
        listener.slots[DAVE_PS_LISTENER_OFFERED_INCOMPATIBLE_QOS] = &onIncompatible;
        listener.slots[DAVE_PS_LISTENER_OFFERED_DEADLINE_MISSED] = &onDeadline;
        listener.slots[DAVE_PS_LISTENER_LIVELINESS_LOST] = &onLivelinessLost;
        return listener;
    }
    // Names the same four statuses that table() fills in. A new slot there needs its bit here as
    // well, since newWriter passes the two together.
    static constexpr uint32_t kMask = DAVE_STATUS_PUBLICATION_MATCHED | DAVE_STATUS_OFFERED_INCOMPATIBLE_QOS |
                                      DAVE_STATUS_OFFERED_DEADLINE_MISSED | DAVE_STATUS_LIVELINESS_LOST;
};

class WriterFixture : public testsupport::HeapCheckedTest {
protected:
    // Shared by both participants, which have to be in the same domain to discover each other.
    static inline const int32_t kDomain = testsupport::processDomain();

    // Builds from the bottom up: types, worker factory, participants, service, group, then type
    // registration. Each step uses handles from the earlier ones, and a failed ASSERT leaves the
    // later members null for TearDown to skip.
    void SetUp() override
    {
        // The TypeCode factory is made once per process: not a block of this test.
        DDS_TypeCodeFactory_get_instance();
        HeapCheckedTest::SetUp();
        types_ = std::make_unique<Types>();
        ASSERT_TRUE(types_->shape->valid());
        factory_ = ZIZOWorkerFactory_newWithProperty(nullptr, "dave-writer-test");
        ASSERT_NE(nullptr, factory_);
        // The worker belongs to the thread that runs the test. The helpers below pass it to the
        // calls they make, so they are meant to be called from that thread.
        worker_ = ZIZOWorkerFactory_assertWorkerPerThread(factory_);
        a_ = create(1);
        b_ = create(2);
        ASSERT_NE(nullptr, a_);
        ASSERT_NE(nullptr, b_);
        ASSERT_TRUE(DAVEParticipant_enable(a_, nullptr, nullptr, nullptr, nullptr, nullptr, worker_));
        ASSERT_TRUE(DAVEParticipant_enable(b_, nullptr, nullptr, nullptr, nullptr, nullptr, worker_));
        DAVEPsServiceProperty property;
        DAVEPsServiceProperty_initialize(&property);
        // The service is set up for A alone; B needs none because its readers are made directly on
        // its engine participant.
        property.participant = a_;
        property.workerFactory = factory_;
        property.limits.writerUserObjectSize = 32;
        property.limits.writerUserObjectAlignment = 8;
        service_ = DAVEPsService_new(&property, worker_);
        ASSERT_NE(nullptr, service_);
        DAVEPsGroupProperty groupProperty;
        DAVEPsGroupProperty_initialize(&groupProperty);
        group_ = DAVEParticipant_createGroup(a_, nullptr, nullptr, DAVE_OBJECT_KIND_WRITER_GROUP, &groupProperty,
                                             nullptr, 0, nullptr, worker_);
        ASSERT_NE(nullptr, group_);
        ASSERT_TRUE(DAVEPsGroup_enable(group_, nullptr, worker_));
        // The names registered here are the ones newWriter accepts as type. B registers nothing:
        // its readers only state a type name, and decode() turns the payloads into values.
        ASSERT_TRUE(DAVEParticipant_registerType(a_, nullptr, types_->shape->plugin(), "Shape", nullptr, worker_));
        ASSERT_TRUE(DAVEParticipant_registerType(a_, nullptr, types_->note->plugin(), "Note", nullptr, worker_));
    }

    // Takes everything down in the reverse order of its use. GoogleTest calls this even when SetUp
    // stopped at a failed ASSERT, hence the null checks.
    void TearDown() override
    {
        // Writers go before the group that holds them. The list has only those still alive,
        // because destroyWriter removes its writer from it.
        for (DAVEPsWriter *writer : writers_) {
            EXPECT_TRUE(DAVEParticipant_destroyLocalWriter(a_, nullptr, group_, writer, worker_));
        }
        // Drops the fixture's own references, then deletes the readers by id. The collectors are
        // left alone here, since the readers were given raw pointers to them as listeners.
        readers_.clear();
        if (b_ != nullptr) {
            vox::rtps::Participant *engine = vox::dave::engineParticipant(b_);
            for (const auto &id : readerIds_) {
                engine->deleteReader(id);
            }
        }
        if (group_ != nullptr) {
            EXPECT_TRUE(DAVEParticipant_destroyGroup(a_, nullptr, group_, worker_));
        }
        if (service_ != nullptr) {
            EXPECT_TRUE(DAVEPsService_delete(service_, nullptr, worker_));
        }
        // Either participant may be null if its creation failed. For the others the order is
        // wake-up, shutdown, delete.
        for (DAVEParticipant *participant : {a_, b_}) {
            if (participant != nullptr) {
                DAVEReturnCode_t reason = DAVE_RETCODE_OK;
                DAVEParticipant_preShutdownWakeup(participant, &reason, worker_);
                EXPECT_TRUE(DAVEParticipant_shutdown(participant, &reason, worker_));
                EXPECT_TRUE(DAVEParticipant_delete(participant, &reason, worker_));
            }
        }
        // Has to wait until the participants are gone: they were created with this factory, and
        // worker_ comes from it.
        if (factory_ != nullptr) {
            ZIZOWorkerFactory_delete(factory_);
        }
        // Comes after the participants, because A was given pointers to the plug-ins that these
        // types own.
        types_.reset();
        HeapCheckedTest::TearDown();
    }

    // Makes a participant that is not yet enabled; SetUp does that. Meant for instance 1 (A) and 2
    // (B), as any value other than 1 gets the thread id of B.
    DAVEParticipant *create(uint32_t instance)
    {
        DAVEParticipantProperty property;
        DAVEParticipantProperty_initialize(&property);
        DAVEParticipantSettings settings;
        DAVEParticipantSettings_initialize(&settings);
        settings.domainId = kDomain;
        std::strcpy(settings.threadParticipantId, instance == 1 ? "wA001" : "wB002");
        // With no multicast address to listen on, the participants have to find each other through
        // the single loopback peer below.
        settings.multicastReceiveAddressCount = 0;
        settings.initialPeerCount = 1;
        settings.initialPeers[0] = "9@127.0.0.1";
        // The second field counts in units of 1/2^32 second: 858993459 / 4294967296 = 0.2.
        settings.announcementPeriod = VOXNtpTime{0, 0x33333333u};  // 200 ms
        // Only the last word differs between A and B, which is what keeps their GUIDs apart.
        const DAVEGuidPrefix prefix{0x0A0B0C0Du, 0x55667788u, instance};
        return DAVEParticipant_new(&prefix, nullptr, factory_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, &property, &settings, nullptr, 0, nullptr, nullptr, nullptr,
                                   nullptr, worker_);
    }

    // A starting point for tests, which change the fields they care about and pass the result to
    // newWriter.
    static DAVEPsWriterQos defaultQos()
    {
        DAVEPsWriterQos qos;
        DAVEPsWriterQos_initialize(&qos);
        return qos;
    }

    // A writer of `topic` (type Shape unless given), enabled unless asked not to.
    DAVEPsWriter *newWriter(const char *topic, const DAVEPsWriterQos &qos, StatusCounts *counts = nullptr,
                            const char *type = "Shape", bool enable = true)
    {
        DAVEPsListener table{};
        if (counts != nullptr) {
            table = counts->table();
        }
        DAVEReturnCode_t reason = DAVE_RETCODE_OK;
        // Without counts the writer gets neither a listener nor a status mask, so both arguments
        // depend on the same test.
        DAVEPsWriter *writer =
                DAVEParticipant_createLocalWriter(a_, &reason, nullptr, group_, topic, type, 0, &qos,
                                                  counts != nullptr ? &table : nullptr,
                                                  counts != nullptr ? StatusCounts::kMask : 0, worker_);
        EXPECT_NE(nullptr, writer) << std::hex << reason;
        if (writer != nullptr) {
            // Listed before it is enabled, so TearDown also destroys a writer whose enabling
            // failed. Such a writer is still returned, with the failure recorded in the test.
            writers_.push_back(writer);
            if (enable) {
                EXPECT_TRUE(DAVEPsWriter_enable(writer, &reason, worker_)) << std::hex << reason;
            }
        }
        return writer;
    }

    // For destroying a writer in the middle of a test. It must come from newWriter and not have
    // been destroyed already: for an unknown pointer, find gives end(), which must not be erased.
    void destroyWriter(DAVEPsWriter *writer)
    {
        writers_.erase(std::find(writers_.begin(), writers_.end(), writer));
        EXPECT_TRUE(DAVEParticipant_destroyLocalWriter(a_, nullptr, group_, writer, worker_));
    }

    // An engine reader of B on `topic`.
    Collector *newReader(const char *topic, bool reliable = true, bool transientLocal = false,
                         const char *type = "Shape", std::vector<int16_t> representations = {})
    {
        // Made before the reader, which takes its address as listener. Being held by unique_ptr,
        // the collector keeps that address when collectors_ grows.
        auto collector = std::make_unique<Collector>();
        vox::rtps::ReaderConfig config;
        config.topicName = topic;
        config.typeName = type;
        config.qos.reliability =
                reliable ? vox::disc::ReliabilityKind::Reliable : vox::disc::ReliabilityKind::BestEffort;
        if (transientLocal) {
            config.qos.durability = vox::disc::DurabilityKind::TransientLocal;
        }
        config.qos.dataRepresentations = std::move(representations);
        auto reader = vox::dave::engineParticipant(b_)->createReader(config, collector.get());
        EXPECT_NE(nullptr, reader);
        // The collector is freed on this return, and the caller gets null after the failure has
        // been recorded.
        if (reader == nullptr) {
            return nullptr;
        }
        // The id is kept apart from the reader because TearDown deletes by id after it has cleared
        // readers_.
        readerIds_.push_back(reader->guid().entityId);
        // Copied here before the pointer is moved into readers_ on the next line; the other way
        // round the collector would get null.
        collector->reader = reader;
        readers_.push_back(std::move(reader));
        collectors_.push_back(std::move(collector));
        // The fixture keeps ownership; a test must not delete the returned pointer.
        return collectors_.back().get();
    }

    // Makes B drop (true) or send again (false) every datagram it sends: a reader of B then
    // acknowledges nothing.
    void silenceB(bool silent)
    {
        // The rate is in thousandths, so 1000 drops everything and 0 nothing. A's transports are
        // untouched, so A keeps sending to B.
        for (vox::netio::Transport *transport : vox::dave::engineParticipant(b_)->transports()) {
            vox::netio::setUdpDropPermille(transport, silent ? 1000 : 0);
        }
    }

    // The writer has `count` matched readers and, when given, `reader` has matched the writer
    // too (a volatile writer's samples reach only a reader that knows it).
    bool waitMatched(DAVEPsWriter *writer, int32_t count, Collector *reader = nullptr)
    {
        // Polls both sides, since they learn of each other at different moments. The writer's
        // count must be equal, not just reached, so a count of 0 can be used to wait until its
        // readers have gone.
        return testsupport::waitUntil([&] {
            DAVEPublicationMatchedStatus status{};
            DAVEPsWriter_getPublicationMatchStatus(writer, &status, VOX_FALSE, worker_);
            return status.currentCount == count &&
                   (reader == nullptr || reader->reader->matchedWriterCount() >= 1);
        });
    }

    // Writes one Shape made for this call and returns the reason code. A refused write does not
    // fail the test by itself, so tests can expect a certain code; a refusal that leaves the
    // reason at OK does.
    DAVEReturnCode_t write(DAVEPsWriter *writer, int32_t id, const char *color, int32_t x,
                           DAVEWriteParams *params = nullptr)
    {
        Shape *shape = types_->makeShape(id, color, x);
        DAVEReturnCode_t reason = DAVE_RETCODE_OK;
        if (!DAVEPsWriter_writeInternal(writer, nullptr, &reason, -1, nullptr, nullptr, shape, params, worker_)) {
            EXPECT_NE(DAVE_RETCODE_OK, reason);
        }
        // Reached whether or not the write succeeded, so a refused one leaves no heap block
        // behind.
        types_->shape->deleteSample(shape);
        return reason;
    }

    // The Shape a received payload holds (id -1 when it does not deserialize).
    struct Decoded {
        int32_t id = -1;
        std::string color;
        int32_t x = 0;
    };
    // Dispose and unregister carry the key alone.
    Decoded decode(const vox::rtps::Sample &sample)
    {
        // Stays at id -1 unless one of the deserializers below succeeds.
        Decoded out;
        auto *shape = static_cast<Shape *>(types_->shape->createSample());
        // A dispose or unregister with its key hash alone: the hash is the key (id, big-endian).
        std::vector<uint8_t> fromHash;
        if (sample.kind != vox::rtps::ChangeKind::Alive && sample.payload.empty() && sample.hasKeyHash) {
            // Puts a 4-byte zero header, which stands for big-endian CDR, before the 16 hash
            // bytes. For id 7 the 20 bytes are 00 00 00 00, 00 00 00 07 and twelve zeros, from
            // which deserializeKey reads 7.
            fromHash.assign(4, 0);
            fromHash.insert(fromHash.end(), sample.keyHash.begin(), sample.keyHash.end());
        }
        // Refers to one of the two vectors without copying, so both have to live until the
        // deserializing is done.
        const std::vector<uint8_t> &payload = fromHash.empty() ? sample.payload : fromHash;
        const auto *data = reinterpret_cast<const char *>(payload.data());
        const auto size = static_cast<uint32_t>(payload.size());
        // For a dispose or unregister only the key is read, so id is the one member that says
        // anything about the received sample.
        if (sample.kind == vox::rtps::ChangeKind::Alive ? types_->shape->deserialize(data, size, shape)
                                                        : types_->shape->deserializeKey(data, size, shape)) {
            out.id = shape->id;
            // A std::string must not be built from a null pointer, so a null colour becomes an
            // empty string.
            out.color = shape->color != nullptr ? shape->color : "";
            out.x = shape->x;
        }
        // The results were copied into out, including the characters of the colour, so the shape
        // can go on success and failure alike.
        types_->shape->deleteSample(shape);
        return out;
    }

    // Reads the writer's running count of pushed samples. To see what one step caused, compare a
    // reading before it with one after it.
    int64_t pushed(DAVEPsWriter *writer)
    {
        DAVEDataWriterProtocolStatus status{};
        DAVEPsWriter_getDataWriterProtocolStatus(writer, &status, VOX_FALSE, worker_);
        return status.pushedSampleCount;
    }

    // Owns the plug-ins registered with A and makes the samples for write() and decode().
    std::unique_ptr<Types> types_;
    ZIZOWorkerFactory *factory_ = nullptr;
    ZIZOWorker *worker_ = nullptr;
    DAVEParticipant *a_ = nullptr;
    DAVEParticipant *b_ = nullptr;
    DAVEPsService *service_ = nullptr;
    DAVEPsGroup *group_ = nullptr;
    // The writers that TearDown still has to destroy.
    std::vector<DAVEPsWriter *> writers_;
    std::vector<std::shared_ptr<vox::rtps::Reader>> readers_;
    std::vector<vox::rtps::EntityId> readerIds_;
    // Owns what newReader hands out; these pointers remain valid until the fixture object itself
    // is destroyed.
    std::vector<std::unique_ptr<Collector>> collectors_;
};

}  // namespace writertest

#endif
