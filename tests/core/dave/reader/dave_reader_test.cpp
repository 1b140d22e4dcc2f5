// The presentation layer's reader history behind a real engine reader: engine writers of a second
// participant publish on loopback, and the tests check instance and sample states, history and
// resource limits, ownership, destination order, loans, conditions, statuses and listeners. Each
// test runs in a network namespace of its own with only loopback up.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dave/vocabulary/dave_vocabulary.h"
#include "dave/condition/dave_condition.h"
#include "dave/common/dave_content_filter.h"
#include "osapi/osapi_clock.h"
#include "dave/service/dave_group.h"
#include "dave/common/dave_log.h"
#include "dave/participant/dave_participant.h"
#include "dave/participant/dave_participant_engine.h"
#include "dave/reader/dave_reader.h"
#include "dave/writer/dave_writer.h"
#include "dave/service/dave_service.h"
#include "rtps/rtps_participant.h"
#include "test_support.h"
#include "../writer/writer_types.h"
#include "zizo/zizo_area_levels.h"
#include "zizo/zizo_worker.h"

namespace {

using namespace std::chrono_literals;
using testsupport::HeapCheckedTest;
using testsupport::waitUntil;
using vox::rtps::ChangeKind;

const int32_t kDomain = testsupport::processDomain();

// The test type: { int32 key; int32 value; } in little-endian CDR with its encapsulation header.
struct Pair {
    int32_t key;
    int32_t value;
};

std::vector<uint8_t> encode(int32_t key, int32_t value, bool keyOnly = false)
{
    std::vector<uint8_t> out{0x00, 0x01, 0x00, 0x00};
    for (int32_t word : {key, value}) {
        for (int i = 0; i < 4; ++i) {
            out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(word) >> (8 * i)));
        }
        if (keyOnly) {
            break;
        }
    }
    return out;
}

int32_t decodeWord(const uint8_t *p)
{
    return static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

vox::rtps::KeyHash keyHashOf(int32_t key)
{
    vox::rtps::KeyHash hash{};
    for (int i = 0; i < 4; ++i) {
        hash[i] = static_cast<uint8_t>(static_cast<uint32_t>(key) >> (24 - 8 * i));
    }
    return hash;
}

struct PairSupport {
    static void *create(void *) { return new Pair{}; }
    static void destroy(void *, void *sample) { delete static_cast<Pair *>(sample); }
    static VOXBoolean deserialize(void *, void *sample, const uint8_t *payload, uint32_t length)
    {
        if (length < 12) {
            return VOX_FALSE;
        }
        auto *pair = static_cast<Pair *>(sample);
        pair->key = decodeWord(payload + 4);
        pair->value = decodeWord(payload + 8);
        return VOX_TRUE;
    }
    static VOXBoolean deserializeKey(void *, void *sample, const uint8_t *payload, uint32_t length)
    {
        if (length < 8) {
            return VOX_FALSE;
        }
        static_cast<Pair *>(sample)->key = decodeWord(payload + 4);
        return VOX_TRUE;
    }
    static VOXBoolean copy(void *, void *destination, const void *source)
    {
        *static_cast<Pair *>(destination) = *static_cast<const Pair *>(source);
        return VOX_TRUE;
    }
    static VOXBoolean keyHash(void *, const void *sample, uint8_t out[16])
    {
        const vox::rtps::KeyHash hash = keyHashOf(static_cast<const Pair *>(sample)->key);
        std::memcpy(out, hash.data(), 16);
        return VOX_TRUE;
    }
    static DAVEPsReaderTypeSupport table()
    {
        return DAVEPsReaderTypeSupport{nullptr, &create, &destroy, &deserialize, &deserializeKey, &copy, &keyHash, nullptr, 0, 0};
    }
};

// What a read or take handed out, copied.
struct Got {
    int32_t key;
    int32_t value;
    DAVESampleInfo info;
};

// A listener table that counts what it is called for.
struct Calls {
    std::atomic<int> dataAvailable{0};
    std::atomic<int> dataOnReaders{0};
    std::atomic<int> matched{0};
    std::atomic<int> incompatible{0};
    std::atomic<int> lastPolicy{0};
    std::atomic<int> deadline{0};

    static void onDataAvailable(void *param, void *, const void *, ZIZOWorker *)
    {
        static_cast<Calls *>(param)->dataAvailable.fetch_add(1);
    }
    static void onDataOnReaders(void *param, void *, const void *, ZIZOWorker *)
    {
        static_cast<Calls *>(param)->dataOnReaders.fetch_add(1);
    }
    static void onMatched(void *param, void *, const void *, ZIZOWorker *)
    {
        static_cast<Calls *>(param)->matched.fetch_add(1);
    }
    static void onIncompatible(void *param, void *, const void *data, ZIZOWorker *)
    {
        auto *self = static_cast<Calls *>(param);
        self->lastPolicy.store(static_cast<const DAVERequestedIncompatibleQosStatus *>(data)->lastPolicyId);
        self->incompatible.fetch_add(1);
    }
    static void onDeadline(void *param, void *, const void *, ZIZOWorker *)
    {
        static_cast<Calls *>(param)->deadline.fetch_add(1);
    }
    DAVEPsListener table()
    {
        DAVEPsListener listener{};
        listener.param = this;
        listener.slots[DAVE_PS_LISTENER_DATA_AVAILABLE] = &onDataAvailable;
        listener.slots[DAVE_PS_LISTENER_DATA_ON_READERS] = &onDataOnReaders;
        listener.slots[DAVE_PS_LISTENER_SUBSCRIPTION_MATCHED] = &onMatched;
        listener.slots[DAVE_PS_LISTENER_REQUESTED_INCOMPATIBLE_QOS] = &onIncompatible;
        listener.slots[DAVE_PS_LISTENER_REQUESTED_DEADLINE_MISSED] = &onDeadline;
        return listener;
    }
};

struct WriterOptions {
    bool keepAll = true;
    bool reliable = true;
    bool exclusive = false;
    int32_t strength = 0;
    int32_t maxSamples = -1;
    bool bySourceTimestamp = false;
    VOXNtpTime deadline = VOX_NTP_TIME_INFINITE;
    std::string topic = "Pairs";
    std::string type = "Pair";
    vox::disc::LivelinessKind liveliness = vox::disc::LivelinessKind::Automatic;
    VOXNtpTime lease = VOX_NTP_TIME_INFINITE;
    bool ordered = false;
    bool coherent = false;  // coherent access of topic scope
    bool groupScope = false;  // with coherent: of group scope
};

class DaveReaderTest : public HeapCheckedTest {
protected:
    void SetUp() override
    {
        HeapCheckedTest::SetUp();
        factory_ = ZIZOWorkerFactory_newWithProperty(nullptr, "dave-reader-test");
        ASSERT_NE(nullptr, factory_);
        worker_ = ZIZOWorkerFactory_assertWorkerPerThread(factory_);
        publisher_ = newParticipant(1);
        subscriber_ = newParticipant(2);
        ASSERT_NE(nullptr, publisher_);
        ASSERT_NE(nullptr, subscriber_);
        DAVEPsServiceProperty property;
        DAVEPsServiceProperty_initialize(&property);
        property.participant = subscriber_;
        property.workerFactory = factory_;
        property.limits.readerUserObjectSize = 32;
        property.limits.readerUserObjectAlignment = 8;
        property.limits.readConditionUserObjectSize = 16;
        property.limits.readConditionUserObjectAlignment = 8;
        service_ = DAVEPsService_new(&property, worker_);
        ASSERT_NE(nullptr, service_);
        group_ = newGroup();
        ASSERT_NE(nullptr, group_);
    }

    void TearDown() override
    {
        DAVEReturnCode_t reason = DAVE_RETCODE_OK;
        for (DAVEPsReader *reader : readers_) {
            DAVEPsReader_destroyAllConditions(reader, &reason, worker_);
            EXPECT_TRUE(DAVEParticipant_destroyLocalReader(subscriber_, &reason, nullptr, reader, worker_));
        }
        deleteWriters();
        for (DAVEPsGroup *group : groups_) {
            EXPECT_TRUE(DAVEParticipant_destroyGroup(subscriber_, &reason, group, worker_));
        }
        EXPECT_TRUE(DAVEPsService_delete(service_, &reason, worker_));
        for (DAVEParticipant *participant : {publisher_, subscriber_}) {
            if (participant != nullptr) {
                EXPECT_TRUE(DAVEParticipant_preShutdownWakeup(participant, &reason, worker_));
                EXPECT_TRUE(DAVEParticipant_shutdown(participant, &reason, worker_));
                EXPECT_TRUE(DAVEParticipant_delete(participant, &reason, worker_));
            }
        }
        ZIZOWorkerFactory_delete(factory_);
        HeapCheckedTest::TearDown();
    }

    DAVEParticipant *newParticipant(uint32_t instance)
    {
        DAVEParticipantProperty property;
        DAVEParticipantProperty_initialize(&property);
        DAVEParticipantSettings settings;
        DAVEParticipantSettings_initialize(&settings);
        settings.domainId = kDomain;
        std::snprintf(settings.threadParticipantId, sizeof settings.threadParticipantId, "r%04u", instance);
        settings.multicastReceiveAddressCount = 0;
        settings.initialPeerCount = 1;
        settings.initialPeers[0] = "4@127.0.0.1";
        settings.announcementPeriod = VOXNtpTime{0, 0x33333333u};  // 200 ms
        const DAVEGuidPrefix prefix{0x0A0B0C0Du, 0x55667788u, instance};
        DAVEParticipant *participant =
                DAVEParticipant_new(&prefix, nullptr, factory_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, &property, &settings, nullptr, 0, nullptr, nullptr, nullptr,
                                    nullptr, worker_);
        if (participant == nullptr ||
            !DAVEParticipant_enable(participant, nullptr, nullptr, nullptr, nullptr, nullptr, worker_)) {
            return participant;
        }
        DAVEParticipant_postEnable(participant, worker_);
        return participant;
    }

    DAVEPsGroup *newGroup(const DAVEPsListener *listener = nullptr, uint32_t mask = 0, bool ordered = false)
    {
        DAVEPresentationQosPolicy presentation{};
        if (ordered) {
            presentation.accessScope = 1;
            presentation.orderedAccess = 1;
        }
        return newGroup(presentation, listener, mask);
    }

    /* An enabled subscriber with `presentation`, deleted after the test. */
    DAVEPsGroup *newGroup(const DAVEPresentationQosPolicy &presentation, const DAVEPsListener *listener = nullptr,
                          uint32_t mask = 0)
    {
        DAVEPsGroupProperty property;
        DAVEPsGroupProperty_initialize(&property);
        property.presentation = presentation;
        DAVEPsGroup *group = DAVEParticipant_createGroup(subscriber_, nullptr, nullptr, DAVE_OBJECT_KIND_READER_GROUP,
                                                         &property, listener, mask, nullptr, worker_);
        if (group != nullptr) {
            DAVEReturnCode_t reason = DAVE_RETCODE_OK;
            EXPECT_TRUE(DAVEPsGroup_enable(group, &reason, worker_));
            groups_.push_back(group);
        }
        return group;
    }

    static DAVEPsReaderQos readerQos(bool keepAll = true, int32_t depth = 1)
    {
        DAVEPsReaderQos qos;
        DAVEPsReaderQos_initialize(&qos);
        qos.reliability.kind = DAVE_RELIABILITY_RELIABLE;
        qos.history.kind = keepAll ? 1 : 0;
        qos.history.depth = depth;
        qos.typeSupport = PairSupport::table();
        return qos;
    }

    DAVEPsReader *newReader(const DAVEPsReaderQos &qos, const char *topic = "Pairs", DAVEPsGroup *group = nullptr,
                            const DAVEPsListener *listener = nullptr, uint32_t mask = 0, const char *type = "Pair")
    {
        DAVEReturnCode_t reason = DAVE_RETCODE_OK;
        DAVEPsReader *reader = DAVEParticipant_createLocalReader(subscriber_, &reason, nullptr,
                                                                 group != nullptr ? group : group_, topic, type, &qos,
                                                                 listener, mask, worker_);
        EXPECT_NE(nullptr, reader) << reason;
        if (reader != nullptr) {
            readers_.push_back(reader);
            EXPECT_TRUE(DAVEPsReader_enable(reader, &reason, worker_)) << reason;
        }
        return reader;
    }

    void dropReader(DAVEPsReader *reader)
    {
        DAVEReturnCode_t reason = DAVE_RETCODE_OK;
        EXPECT_TRUE(DAVEParticipant_destroyLocalReader(subscriber_, &reason, nullptr, reader, worker_)) << reason;
        readers_.erase(std::find(readers_.begin(), readers_.end(), reader));
    }

    std::shared_ptr<vox::rtps::Writer> newWriter(const WriterOptions &options)
    {
        vox::rtps::WriterConfig config;
        config.qos.reliability =
                options.reliable ? vox::disc::ReliabilityKind::Reliable : vox::disc::ReliabilityKind::BestEffort;
        config.qos.history = options.keepAll ? vox::disc::HistoryKind::KeepAll : vox::disc::HistoryKind::KeepLast;
        config.qos.historyDepth = 1;
        config.qos.ownership = options.exclusive ? vox::disc::OwnershipKind::Exclusive : vox::disc::OwnershipKind::Shared;
        config.qos.ownershipStrength = options.strength;
        config.maxSamples = options.maxSamples;
        config.qos.deadline = options.deadline;
        config.qos.destinationOrder = options.bySourceTimestamp ? vox::disc::DestinationOrderKind::BySource
                                                                : vox::disc::DestinationOrderKind::ByReception;
        config.topicName = options.topic;
        config.typeName = options.type;
        config.qos.liveliness = options.liveliness;
        config.qos.livelinessLease = options.lease;
        if (options.ordered) {
            config.qos.presentationScope = vox::disc::PresentationScope::Topic;
            config.qos.orderedAccess = true;
        }
        if (options.coherent) {
            config.qos.presentationScope = options.groupScope ? vox::disc::PresentationScope::Group
                                                              : vox::disc::PresentationScope::Topic;
            config.qos.coherentAccess = true;
            config.qos.orderedAccess = options.groupScope;
        }
        vox::rtps::Participant *engine = vox::dave::engineParticipant(publisher_);
        if (engine == nullptr) {
            return nullptr;
        }
        std::shared_ptr<vox::rtps::Writer> writer = engine->createWriter(config);
        if (writer != nullptr) {
            writers_.push_back(writer);
        }
        return writer;
    }

    void deleteWriter(const std::shared_ptr<vox::rtps::Writer> &writer)
    {
        vox::rtps::Participant *engine = vox::dave::engineParticipant(publisher_);
        const vox::rtps::EntityId id = writer->guid().entityId;
        writers_.erase(std::find(writers_.begin(), writers_.end(), writer));
        engine->deleteWriter(id);
    }

    void deleteWriters()
    {
        while (!writers_.empty()) {
            deleteWriter(writers_.back());
        }
    }

    static void write(vox::rtps::Writer &writer, int32_t key, int32_t value, ChangeKind kind = ChangeKind::Alive,
                      VOXNtpTime time = VOXNtpTime{100, 0})
    {
        const std::vector<uint8_t> payload = encode(key, value, kind != ChangeKind::Alive);
        const vox::rtps::KeyHash hash = keyHashOf(key);
        ASSERT_EQ(VOX_RETCODE_OK, writer.write(payload.data(), payload.size(), &hash, kind, time, 5s));
    }

    // Both sides matched: the reader its `count` writers, and every writer of the test its readers
    // (a write before the writer knows the reader reaches nobody).
    bool matched(DAVEPsReader *reader, int32_t count)
    {
        return waitUntil([&] {
            DAVESubscriptionMatchedStatus status{};
            DAVEPsReader_getSubscriptionMatchStatus(reader, &status, VOX_FALSE, worker_);
            for (const auto &writer : writers_) {
                if (writer->matchedReaderCount() == 0) {
                    return false;
                }
            }
            return status.currentCount == count;
        });
    }

    std::vector<Got> lend(DAVEPsReader *reader, bool take, uint32_t sampleStates = DAVE_ANY_SAMPLE_STATE,
                          uint32_t viewStates = DAVE_ANY_VIEW_STATE, uint32_t instanceStates = DAVE_ANY_INSTANCE_STATE,
                          int32_t max = -1)
    {
        void **data = nullptr;
        DAVESampleInfo *infos = nullptr;
        int32_t count = 0;
        DAVEReturnCode_t reason = DAVE_RETCODE_OK;
        auto call = take ? &DAVEPsReader_take : &DAVEPsReader_read;
        EXPECT_TRUE(call(reader, &reason, &data, &count, &infos, max, sampleStates, viewStates, instanceStates,
                         worker_));
        std::vector<Got> out;
        for (int32_t i = 0; i < count; ++i) {
            const auto *pair = static_cast<const Pair *>(data[i]);
            out.push_back(Got{pair->key, infos[i].validData ? pair->value : -1, infos[i]});
        }
        if (count > 0) {
            EXPECT_TRUE(DAVEPsReader_finish(reader, &reason, data, infos, count, VOX_TRUE, worker_));
        }
        return out;
    }

    // Built before the heap check starts: the type factory keeps blocks of its own.
    writertest::Types types_;
    ZIZOWorkerFactory *factory_ = nullptr;
    ZIZOWorker *worker_ = nullptr;
    DAVEParticipant *publisher_ = nullptr;
    DAVEParticipant *subscriber_ = nullptr;
    DAVEPsService *service_ = nullptr;
    DAVEPsGroup *group_ = nullptr;
    std::vector<DAVEPsGroup *> groups_;
    std::vector<DAVEPsReader *> readers_;
    std::vector<std::shared_ptr<vox::rtps::Writer>> writers_;
};

// Samples the reader's engine took from its writers (held ones included).
int64_t receivedSamples(DAVEPsReader *reader, ZIZOWorker *worker)
{
    DAVEReaderProtocolStatus status{};
    DAVEPsReader_getDataReaderProtocolStatus(reader, &status, VOX_FALSE, worker);
    return status.receivedSampleCount;
}

int64_t cachedSamples(DAVEPsReader *reader, ZIZOWorker *worker)
{
    DAVEReaderCacheStatus cache{};
    DAVEPsReader_getDataReaderCacheStatus(reader, &cache, worker);
    return cache.sampleCount;
}

// Data available (and its subscriber's data on readers) stays raised while a sample is in the
// history untaken, however arrivals and takes interleave: a take of everything clears it only
// for what it took (a take of fewer clears it too, by design). Bursts arrive on another thread
// while such takes run; between bursts, once everything arrived, the statuses are checked
// against the history.
TEST_F(DaveReaderTest, DataAvailableStaysRaisedWhileAnUntakenSampleIsInTheHistory)
{
    DAVEPsReader *reader = newReader(readerQos());
    auto writer = newWriter({});
    ASSERT_TRUE(matched(reader, 1));
    constexpr int kRounds = 40;
    constexpr int kBurst = 25;
    DAVEPsEndpoint *endpoint = DAVEPsReader_getEndpoint(reader);
    const auto raised = [&](uint32_t bit) {
        const uint32_t changes = bit == DAVE_STATUS_DATA_AVAILABLE
                                         ? DAVEPsEndpoint_getStatusChanges(endpoint, 0, worker_)
                                         : DAVEPsGroup_getStatusChanges(group_, 0, worker_);
        return (changes & bit) != 0;
    };
    int64_t taken = 0;
    for (int round = 0; round < kRounds; ++round) {
        std::atomic<bool> done{false};
        std::thread producer([&] {
            for (int i = 0; i < kBurst; ++i) {
                write(*writer, i % 3, round * kBurst + i);
            }
            done.store(true);
        });
        // Takes while the burst arrives, bounded in count (the producer may finish first).
        for (int i = 0; i < kBurst * 4 && !done.load(); ++i) {
            taken += static_cast<int64_t>(lend(reader, true).size());
        }
        producer.join();
        const int64_t sent = static_cast<int64_t>(round + 1) * kBurst;
        ASSERT_TRUE(waitUntil([&] { return taken + cachedSamples(reader, worker_) >= sent; })) << round;
        const int64_t cached = cachedSamples(reader, worker_);
        ASSERT_EQ(sent, taken + cached) << round;
        // A raise still on its way comes (waited for); one lost never does.
        if (cached > 0) {
            EXPECT_TRUE(waitUntil([&] { return raised(DAVE_STATUS_DATA_AVAILABLE); })) << round << ": " << cached;
            EXPECT_TRUE(waitUntil([&] { return raised(DAVE_STATUS_DATA_ON_READERS); })) << round << ": " << cached;
        }
    }
    // Every dispatch done (the last sample's raise seen above, or none untaken): the take that
    // empties the history clears both.
    taken += static_cast<int64_t>(lend(reader, true).size());
    EXPECT_EQ(static_cast<int64_t>(kRounds) * kBurst, taken);
    EXPECT_FALSE(raised(DAVE_STATUS_DATA_AVAILABLE));
    EXPECT_FALSE(raised(DAVE_STATUS_DATA_ON_READERS));
    write(*writer, 1, 1);
    ASSERT_TRUE(waitUntil([&] { return cachedSamples(reader, worker_) == 1; }));
    EXPECT_TRUE(waitUntil([&] { return raised(DAVE_STATUS_DATA_AVAILABLE); }));
    EXPECT_TRUE(waitUntil([&] { return raised(DAVE_STATUS_DATA_ON_READERS); }));
}

TEST_F(DaveReaderTest, InstanceStatesFollowDisposeUnregisterAndRebirth)
{
    DAVEPsReader *reader = newReader(readerQos());
    auto writer = newWriter({});
    ASSERT_NE(nullptr, writer);
    ASSERT_TRUE(matched(reader, 1));

    write(*writer, 1, 10);
    ASSERT_TRUE(waitUntil([&] { return cachedSamples(reader, worker_) == 1; }));
    std::vector<Got> got = lend(reader, false);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(10, got[0].value);
    EXPECT_EQ(DAVE_NOT_READ_SAMPLE_STATE, got[0].info.sampleState);
    EXPECT_EQ(DAVE_NEW_VIEW_STATE, got[0].info.viewState);
    EXPECT_EQ(DAVE_ALIVE_INSTANCE_STATE, got[0].info.instanceState);
    EXPECT_EQ(1, got[0].info.validData);
    // Read again: the sample is READ and its instance NOT_NEW; a NOT_READ read finds nothing.
    got = lend(reader, false);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(DAVE_READ_SAMPLE_STATE, got[0].info.sampleState);
    EXPECT_EQ(DAVE_NOT_NEW_VIEW_STATE, got[0].info.viewState);
    EXPECT_TRUE(lend(reader, false, DAVE_NOT_READ_SAMPLE_STATE).empty());

    // Dispose: an invalid sample tells it, with the key.
    write(*writer, 1, 0, ChangeKind::Disposed);
    ASSERT_TRUE(waitUntil([&] { return cachedSamples(reader, worker_) == 2; }));
    got = lend(reader, true);
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(DAVE_NOT_ALIVE_DISPOSED_INSTANCE_STATE, got[1].info.instanceState);
    EXPECT_EQ(0, got[1].info.validData);
    EXPECT_EQ(1, got[1].key);

    // Written again: alive, a new view, one disposed generation more.
    write(*writer, 1, 11);
    ASSERT_TRUE(waitUntil([&] { return cachedSamples(reader, worker_) == 1; }));
    got = lend(reader, false);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(DAVE_ALIVE_INSTANCE_STATE, got[0].info.instanceState);
    EXPECT_EQ(DAVE_NEW_VIEW_STATE, got[0].info.viewState);
    EXPECT_EQ(1, got[0].info.disposedGenerationCount);
    EXPECT_EQ(0, got[0].info.noWritersGenerationCount);

    // Unregistered by its only writer: no writers, told by an invalid sample.
    write(*writer, 1, 0, ChangeKind::Unregistered);
    ASSERT_TRUE(waitUntil([&] { return cachedSamples(reader, worker_) == 2; }));
    // Taken empty and not alive with no writers: the instance stays while the taken samples are
    // lent (their information names it), and is forgotten when the loan comes back.
    void **data = nullptr;
    DAVESampleInfo *infos = nullptr;
    int32_t count = 0;
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    ASSERT_TRUE(DAVEPsReader_take(reader, &reason, &data, &count, &infos, -1, DAVE_ANY_SAMPLE_STATE,
                                  DAVE_ANY_VIEW_STATE, DAVE_ANY_INSTANCE_STATE, worker_));
    ASSERT_EQ(2, count);
    EXPECT_EQ(DAVE_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE, infos[1].instanceState);
    EXPECT_EQ(0, infos[1].validData);
    EXPECT_EQ(0, cachedSamples(reader, worker_));
    DAVEReaderCacheStatus cache{};
    DAVEPsReader_getDataReaderCacheStatus(reader, &cache, worker_);
    EXPECT_EQ(1, cache.instanceCount);
    // A read of the instance finds it, with nothing left in it.
    void **readData = nullptr;
    DAVESampleInfo *readInfos = nullptr;
    int32_t readCount = -1;
    EXPECT_TRUE(DAVEPsReader_readInstance(reader, &reason, &readData, &readCount, &readInfos, -1,
                                          &infos[1].instanceHandle, DAVE_ANY_SAMPLE_STATE, DAVE_ANY_VIEW_STATE,
                                          DAVE_ANY_INSTANCE_STATE, worker_));
    EXPECT_EQ(0, readCount);
    const DAVEInstanceHandle handle = infos[1].instanceHandle;
    ASSERT_TRUE(DAVEPsReader_finish(reader, &reason, data, infos, count, VOX_TRUE, worker_));
    DAVEPsReader_getDataReaderCacheStatus(reader, &cache, worker_);
    EXPECT_EQ(0, cache.instanceCount);
    EXPECT_FALSE(DAVEPsReader_readInstance(reader, &reason, &readData, &readCount, &readInfos, -1, &handle,
                                           DAVE_ANY_SAMPLE_STATE, DAVE_ANY_VIEW_STATE, DAVE_ANY_INSTANCE_STATE,
                                           worker_));
    EXPECT_EQ(DAVE_RETCODE_BAD_PARAMETER, reason);
}

/* A dispose without key hash names its instance by its key payload alone: one whose key does not
 * decode names none and is dropped (counted lost), instead of changing an instance of a made-up
 * key; one that decodes changes its instance. Changes that do not decode are said once per writer
 * and kind, as a warning, however many come. */
TEST_F(DaveReaderTest, ChangesThatDoNotDecodeAreDroppedAndSaidOnce)
{
    DAVEPsReader *reader = newReader(readerQos());
    auto writer = newWriter({});
    ASSERT_NE(nullptr, writer);
    ASSERT_TRUE(matched(reader, 1));
    write(*writer, 1, 10);
    write(*writer, 2, 20);
    ASSERT_TRUE(waitUntil([&] { return cachedSamples(reader, worker_) == 2; }));
    EXPECT_EQ(2u, lend(reader, true).size());

    const uint32_t savedMask = DAVELog_g_instrumentationMask;
    DAVELog_g_instrumentationMask |= VOX_LOG_BIT_WARN;
    testsupport::LogCapture log;
    auto send = [&](const std::vector<uint8_t> &payload, ChangeKind kind) {
        ASSERT_EQ(VOX_RETCODE_OK,
                  writer->write(payload.data(), payload.size(), nullptr, kind, VOXNtpTime{100, 0}, 5s));
    };
    const std::vector<uint8_t> headerOnly{0x00, 0x01, 0x00, 0x00};
    const std::vector<uint8_t> shortSample{0x00, 0x01, 0x00, 0x00, 1, 0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        send(headerOnly, ChangeKind::Disposed);  // no key in it
        send(shortSample, ChangeKind::Alive);    // no value in it
    }
    send(encode(1, 0, true), ChangeKind::Disposed);  // the key of instance 1, no key hash
    ASSERT_TRUE(waitUntil([&] {
        DAVESampleLostStatus lost{};
        DAVEPsReader_getSampleLostStatus(reader, &lost, VOX_FALSE, worker_);
        return lost.totalCount >= 6 && cachedSamples(reader, worker_) == 1;
    }));
    DAVELog_g_instrumentationMask = savedMask;
    DAVESampleLostStatus lost{};
    DAVEPsReader_getSampleLostStatus(reader, &lost, VOX_FALSE, worker_);
    EXPECT_EQ(6, lost.totalCount);
    EXPECT_EQ(DAVE_SAMPLE_LOST_BY_DECODE_FAILURE, lost.lastReason);
    // Only instance 1 changed; no instance of another key appeared.
    std::vector<Got> got = lend(reader, true);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(1, got[0].key);
    EXPECT_EQ(DAVE_NOT_ALIVE_DISPOSED_INSTANCE_STATE, got[0].info.instanceState);
    DAVEReaderCacheStatus cache{};
    DAVEPsReader_getDataReaderCacheStatus(reader, &cache, worker_);
    EXPECT_EQ(2, cache.instanceCount);
    // One warning for the samples, one for the keys; nothing at error level.
    std::size_t warnings = 0;
    for (const testsupport::LogLine &line : log.lines()) {
        EXPECT_NE(VOX_LOG_BIT_EXCEPTION, line.level) << line.text;
        warnings += line.level == VOX_LOG_BIT_WARN ? 1 : 0;
    }
    EXPECT_EQ(2u, warnings) << log.joined();
}

TEST_F(DaveReaderTest, KeepLastKeepsDepthPerInstance)
{
    DAVEPsReader *reader = newReader(readerQos(false, 2));
    auto writer = newWriter({});
    ASSERT_TRUE(matched(reader, 1));
    for (int32_t value = 1; value <= 5; ++value) {
        write(*writer, 1, value);
        write(*writer, 2, 100 + value);
    }
    // Acknowledged is not yet delivered: wait for the last value of each instance.
    ASSERT_TRUE(waitUntil([&] {
        int last = 0;
        for (const Got &g : lend(reader, false)) {
            last += g.value == 5 || g.value == 105 ? 1 : 0;
        }
        return last == 2;
    }));
    std::vector<Got> got = lend(reader, true);
    ASSERT_EQ(4u, got.size());
    std::vector<std::pair<int32_t, int32_t>> values;
    for (const Got &g : got) {
        values.emplace_back(g.key, g.value);
    }
    const std::vector<std::pair<int32_t, int32_t>> expected{{1, 4}, {1, 5}, {2, 104}, {2, 105}};
    EXPECT_EQ(expected, values);
    // Ranks: the first of each instance has one later sample of its instance in the collection.
    EXPECT_EQ(1, got[0].info.sampleRank);
    EXPECT_EQ(0, got[1].info.sampleRank);
}

TEST_F(DaveReaderTest, ResourceLimitsRejectSamples)
{
    DAVEPsReaderQos qos = readerQos();
    qos.resourceLimits.maxSamplesPerInstance = 2;
    qos.resourceLimits.instanceAllocation.maximal = 2;
    qos.resourceLimits.sampleAllocation.maximal = 3;
    qos.reliability.kind = DAVE_RELIABILITY_BEST_EFFORT;
    DAVEPsReader *reader = newReader(qos);
    // A best-effort writer: each refused sample is gone and the next one is offered (a reliable
    // writer's refused sample holds back those after it; see the back-pressure test).
    WriterOptions bestEffort;
    bestEffort.reliable = false;
    auto writer = newWriter(bestEffort);
    ASSERT_TRUE(matched(reader, 1));

    struct Step {
        int32_t key;
        int32_t expectedReason;  // DAVE_SAMPLE_REJECTED_NOT_REJECTED: kept
    };
    const Step steps[] = {
            {1, DAVE_SAMPLE_REJECTED_NOT_REJECTED},
            {1, DAVE_SAMPLE_REJECTED_NOT_REJECTED},
            {1, DAVE_SAMPLE_REJECTED_BY_SAMPLES_PER_INSTANCE_LIMIT},
            {2, DAVE_SAMPLE_REJECTED_NOT_REJECTED},
            {3, DAVE_SAMPLE_REJECTED_BY_INSTANCES_LIMIT},
            {2, DAVE_SAMPLE_REJECTED_BY_SAMPLES_LIMIT},
    };
    int32_t rejected = 0;
    int64_t kept = 0;
    for (const Step &step : steps) {
        write(*writer, step.key, 7);
        rejected += step.expectedReason != DAVE_SAMPLE_REJECTED_NOT_REJECTED ? 1 : 0;
        kept += step.expectedReason == DAVE_SAMPLE_REJECTED_NOT_REJECTED ? 1 : 0;
        DAVESampleRejectedStatus status{};
        ASSERT_TRUE(waitUntil([&] {
            DAVEPsReader_getSampleRejectedStatus(reader, &status, VOX_FALSE, worker_);
            return status.totalCount == rejected && cachedSamples(reader, worker_) == kept;
        })) << "key " << step.key;
        ASSERT_TRUE(DAVEPsReader_getSampleRejectedStatus(reader, &status, VOX_TRUE, worker_));
        if (step.expectedReason == DAVE_SAMPLE_REJECTED_NOT_REJECTED) {
            EXPECT_EQ(0, status.totalCountChange) << "key " << step.key;
        } else {
            EXPECT_EQ(1, status.totalCountChange) << "key " << step.key;
            EXPECT_EQ(step.expectedReason, status.lastReason) << "key " << step.key;
        }
        EXPECT_EQ(rejected, status.totalCount);
    }
    EXPECT_EQ(3, cachedSamples(reader, worker_));
    EXPECT_EQ(0u, DAVEPsReader_getStatusChange(reader, worker_) & DAVE_STATUS_SAMPLE_REJECTED);

    // Samples kept per remote writer.
    DAVEPsReaderQos perWriter = readerQos();
    perWriter.maxSamplesPerRemoteWriter = 2;
    perWriter.reliability.kind = DAVE_RELIABILITY_BEST_EFFORT;
    DAVEPsReader *limited = newReader(perWriter, "PerWriter");
    WriterOptions options;
    options.topic = "PerWriter";
    options.reliable = false;
    auto second = newWriter(options);
    ASSERT_TRUE(matched(limited, 1));
    for (int32_t key : {1, 2, 3}) {
        write(*second, key, key);
    }
    DAVESampleRejectedStatus status{};
    ASSERT_TRUE(waitUntil([&] {
        DAVEPsReader_getSampleRejectedStatus(limited, &status, VOX_FALSE, worker_);
        return status.totalCount == 1 && cachedSamples(limited, worker_) == 2;
    }));
    EXPECT_EQ(DAVE_SAMPLE_REJECTED_BY_REMOTE_WRITER_SAMPLES_PER_VIRTUAL_QUEUE_LIMIT, status.lastReason);
}

// The per-writer limit counts each writer on its own while samples of two writers alternate,
// lets a known writer's count fall to zero and rise again, and forgets the count of a writer
// that left once its last sample is taken; its samples still in the history keep counting
// until then.
TEST_F(DaveReaderTest, PerWriterCountsFollowTheirWritersAcrossTakesAndLeaving)
{
    DAVEPsReaderQos qos = readerQos();
    qos.maxSamplesPerRemoteWriter = 2;
    qos.reliability.kind = DAVE_RELIABILITY_BEST_EFFORT;
    DAVEPsReader *reader = newReader(qos);
    WriterOptions options;
    options.reliable = false;
    auto first = newWriter(options);
    auto second = newWriter(options);
    ASSERT_TRUE(matched(reader, 2));
    int32_t rejected = 0;
    int64_t kept = 0;
    // Writes and waits until the reader kept or refused the sample as expected.
    auto offer = [&](vox::rtps::Writer &writer, int32_t key, int32_t value, bool keeps) {
        write(writer, key, value);
        rejected += keeps ? 0 : 1;
        kept += keeps ? 1 : 0;
        return waitUntil([&] {
            DAVESampleRejectedStatus status{};
            DAVEPsReader_getSampleRejectedStatus(reader, &status, VOX_FALSE, worker_);
            return status.totalCount == rejected && cachedSamples(reader, worker_) == kept;
        });
    };
    ASSERT_TRUE(offer(*first, 1, 1, true));
    ASSERT_TRUE(offer(*second, 1, 2, true));
    ASSERT_TRUE(offer(*first, 2, 3, true));
    ASSERT_TRUE(offer(*first, 1, 4, false));
    ASSERT_TRUE(offer(*second, 2, 5, true));
    ASSERT_TRUE(offer(*second, 2, 6, false));
    EXPECT_EQ(4u, lend(reader, true).size());
    kept = 0;
    // Both counts are back at zero: each writer has its two places again.
    ASSERT_TRUE(offer(*first, 1, 7, true));
    ASSERT_TRUE(offer(*first, 2, 8, true));
    ASSERT_TRUE(offer(*first, 1, 9, false));
    ASSERT_TRUE(offer(*second, 1, 10, true));
    // The first writer leaves with two samples in the history: they still count against its
    // limit while there, and the count goes with the last of them.
    deleteWriter(first);
    ASSERT_TRUE(matched(reader, 1));
    EXPECT_EQ(3, cachedSamples(reader, worker_));
    std::vector<int32_t> values;
    for (const Got &got : lend(reader, true)) {
        if (got.info.validData) {
            values.push_back(got.value);
        }
    }
    std::sort(values.begin(), values.end());
    EXPECT_EQ((std::vector<int32_t>{7, 8, 10}), values);
    kept = 0;
    ASSERT_TRUE(offer(*second, 1, 11, true));
    ASSERT_TRUE(offer(*second, 2, 12, true));
    ASSERT_TRUE(offer(*second, 1, 13, false));
}

// A reliable keep-all reader with a small history that the application empties slowly: the
// samples it has no room for are not acknowledged, the keep-all writer blocks, and every sample
// arrives once and in order. Each refused sample counts once as rejected, however often the
// writer repairs it.
TEST_F(DaveReaderTest, SlowReliableReaderTakesEverySampleInOrder)
{
    DAVEPsReaderQos qos = readerQos();
    qos.resourceLimits.sampleAllocation.maximal = 4;
    qos.resourceLimits.maxSamplesPerInstance = 4;
    DAVEPsReader *reader = newReader(qos, "Slow");
    WriterOptions options;
    options.topic = "Slow";
    options.maxSamples = 6;
    auto writer = newWriter(options);
    ASSERT_TRUE(matched(reader, 1));

    constexpr int32_t kCount = 80;
    std::thread producer([&] {
        for (int32_t i = 1; i <= kCount; ++i) {
            write(*writer, 1, i);
        }
    });
    std::vector<int32_t> values;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (values.size() < static_cast<std::size_t>(kCount) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(3ms);
        for (const Got &got : lend(reader, true)) {
            values.push_back(got.value);
        }
    }
    producer.join();
    ASSERT_EQ(static_cast<std::size_t>(kCount), values.size());
    for (int32_t i = 0; i < kCount; ++i) {
        ASSERT_EQ(i + 1, values[i]);
    }
    DAVESampleLostStatus lost{};
    DAVEPsReader_getSampleLostStatus(reader, &lost, VOX_FALSE, worker_);
    EXPECT_EQ(0, lost.totalCount);
    DAVESampleRejectedStatus rejected{};
    DAVEPsReader_getSampleRejectedStatus(reader, &rejected, VOX_FALSE, worker_);
    EXPECT_GT(rejected.totalCount, 0) << "the history never filled: the test proves nothing";
    EXPECT_LE(rejected.totalCount, kCount);
    EXPECT_TRUE(writer->waitForAcknowledgments(30s));
}

TEST_F(DaveReaderTest, ExclusiveOwnershipFailsOverWhenTheStrongestWriterLeaves)
{
    DAVEPsReaderQos qos = readerQos();
    qos.ownership.kind = 1;
    DAVEPsReader *reader = newReader(qos);
    WriterOptions strongOptions;
    strongOptions.exclusive = true;
    strongOptions.strength = 20;
    WriterOptions weakOptions = strongOptions;
    weakOptions.strength = 10;
    auto strong = newWriter(strongOptions);
    auto weak = newWriter(weakOptions);
    ASSERT_TRUE(matched(reader, 2));

    auto holdsValue = [&](int32_t value) {
        return waitUntil([&] {
            for (const Got &g : lend(reader, false)) {
                if (g.info.validData && g.value == value) {
                    return true;
                }
            }
            return false;
        });
    };
    write(*strong, 1, 20);
    ASSERT_TRUE(holdsValue(20));
    write(*weak, 1, 10);
    ASSERT_TRUE(weak->waitForAcknowledgments(30s));
    write(*strong, 1, 21);
    ASSERT_TRUE(holdsValue(21));
    std::vector<Got> got = lend(reader, true);
    std::vector<int32_t> values;
    for (const Got &g : got) {
        values.push_back(g.value);
    }
    EXPECT_EQ((std::vector<int32_t>{20, 21}), values);

    // The owner leaves: the weaker writer's next sample is accepted.
    deleteWriter(strong);
    ASSERT_TRUE(matched(reader, 1));
    write(*weak, 1, 11);
    ASSERT_TRUE(waitUntil([&] {
        for (const Got &g : lend(reader, true)) {
            if (g.info.validData && g.value == 11) {
                return true;
            }
        }
        return false;
    }));
}

TEST_F(DaveReaderTest, DestinationOrderBySourceTimestampDropsOlderSamples)
{
    struct Case {
        int32_t kind;  // destination order
        std::vector<int32_t> expected;
    };
    const Case cases[] = {{1, {10, 12}}, {0, {10, 5, 12}}};
    for (const Case &c : cases) {
        const std::string topic = "Order" + std::to_string(c.kind);
        DAVEPsReaderQos qos = readerQos();
        qos.destinationOrder.kind = c.kind;
        DAVEPsReader *reader = newReader(qos, topic.c_str());
        WriterOptions options;
        options.topic = topic;
        options.bySourceTimestamp = true;
        auto writer = newWriter(options);
        ASSERT_TRUE(matched(reader, 1));
        for (int32_t seconds : {10, 5, 12}) {
            write(*writer, 1, seconds, ChangeKind::Alive, VOXNtpTime{seconds, 0});
        }
        // The last sample is kept in either order; wait for it.
        ASSERT_TRUE(waitUntil([&] { return cachedSamples(reader, worker_) == static_cast<int64_t>(c.expected.size()); }));
        std::vector<int32_t> values;
        for (const Got &g : lend(reader, true)) {
            values.push_back(g.value);
            if (c.kind == 1) {
                EXPECT_EQ(g.value, g.info.sourceTimestamp.sec);
            }
        }
        EXPECT_EQ(c.expected, values) << "destination order " << c.kind;
    }
}

TEST_F(DaveReaderTest, LoansOutliveTakeAndAreReturnedOnce)
{
    DAVEPsReader *reader = newReader(readerQos());
    auto writer = newWriter({});
    ASSERT_TRUE(matched(reader, 1));
    for (int32_t value = 1; value <= 3; ++value) {
        write(*writer, 1, value);
    }
    ASSERT_TRUE(waitUntil([&] { return cachedSamples(reader, worker_) == 3; }));

    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    void **readData = nullptr;
    DAVESampleInfo *readInfos = nullptr;
    int32_t readCount = 0;
    ASSERT_TRUE(DAVEPsReader_read(reader, &reason, &readData, &readCount, &readInfos, 2, DAVE_ANY_SAMPLE_STATE,
                                  DAVE_ANY_VIEW_STATE, DAVE_ANY_INSTANCE_STATE, worker_));
    ASSERT_EQ(2, readCount);
    // Taken while lent: the history lets them go, the loan keeps them.
    void **takeData = nullptr;
    DAVESampleInfo *takeInfos = nullptr;
    int32_t takeCount = 0;
    ASSERT_TRUE(DAVEPsReader_take(reader, &reason, &takeData, &takeCount, &takeInfos, -1, DAVE_ANY_SAMPLE_STATE,
                                  DAVE_ANY_VIEW_STATE, DAVE_ANY_INSTANCE_STATE, worker_));
    ASSERT_EQ(3, takeCount);
    EXPECT_EQ(0, cachedSamples(reader, worker_));
    EXPECT_EQ(2, DAVEPsReader_getLoanCount(reader));

    // Outstanding loans keep the reader.
    EXPECT_FALSE(DAVEParticipant_destroyLocalReader(subscriber_, &reason, nullptr, reader, worker_));
    EXPECT_EQ(DAVE_RETCODE_PRECONDITION_NOT_MET, reason);

    // Copied out into caller memory, then returned.
    Pair copies[3] = {};
    ASSERT_TRUE(DAVEPsReader_copyToSampleArray(reader, &reason, copies, takeData, sizeof(Pair), takeCount, worker_));
    EXPECT_EQ(3, copies[2].value);
    EXPECT_EQ(&copies[0], takeData[0]);
    EXPECT_TRUE(DAVEPsReader_finish(reader, &reason, takeData, takeInfos, takeCount, VOX_TRUE, worker_));
    // Still lent by the read: the samples are readable.
    EXPECT_EQ(1, static_cast<const Pair *>(readData[0])->value);
    EXPECT_EQ(2, static_cast<const Pair *>(readData[1])->value);
    EXPECT_TRUE(DAVEPsReader_finish(reader, &reason, readData, readInfos, readCount, VOX_TRUE, worker_));
    // Returned twice, or arrays never lent: refused, nothing freed twice.
    EXPECT_FALSE(DAVEPsReader_finish(reader, &reason, readData, readInfos, readCount, VOX_TRUE, worker_));
    EXPECT_EQ(DAVE_RETCODE_PRECONDITION_NOT_MET, reason);
    void *foreign[1] = {nullptr};
    DAVESampleInfo foreignInfo{};
    EXPECT_FALSE(DAVEPsReader_finish(reader, &reason, foreign, &foreignInfo, 1, VOX_TRUE, worker_));
    EXPECT_EQ(0, DAVEPsReader_getLoanCount(reader));
}

// Several loans outstanding at once are returned in any order: each finish finds its own loan
// (the data array with its sample information), the others stay lent and readable, and arrays
// mixed from two loans are refused.
TEST_F(DaveReaderTest, LoansAreReturnedInAnyOrder)
{
    DAVEPsReader *reader = newReader(readerQos());
    auto writer = newWriter({});
    ASSERT_TRUE(matched(reader, 1));
    constexpr int32_t kLoans = 4;
    for (int32_t value = 1; value <= kLoans; ++value) {
        write(*writer, value, value);
    }
    ASSERT_TRUE(waitUntil([&] { return cachedSamples(reader, worker_) == kLoans; }));
    struct Lent {
        void **data = nullptr;
        DAVESampleInfo *infos = nullptr;
        int32_t count = 0;
        int32_t value = 0;
    };
    Lent loans[kLoans];
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    std::vector<int32_t> values;
    for (Lent &loan : loans) {  // one sample each
        ASSERT_TRUE(DAVEPsReader_take(reader, &reason, &loan.data, &loan.count, &loan.infos, 1, DAVE_ANY_SAMPLE_STATE,
                                      DAVE_ANY_VIEW_STATE, DAVE_ANY_INSTANCE_STATE, worker_));
        ASSERT_EQ(1, loan.count);
        loan.value = static_cast<const Pair *>(loan.data[0])->value;
        values.push_back(loan.value);
    }
    std::sort(values.begin(), values.end());
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4}), values);
    EXPECT_EQ(kLoans, DAVEPsReader_getLoanCount(reader));
    EXPECT_FALSE(DAVEPsReader_finish(reader, &reason, loans[1].data, loans[2].infos, 1, VOX_TRUE, worker_));
    EXPECT_EQ(DAVE_RETCODE_PRECONDITION_NOT_MET, reason);
    for (int index : {1, 0, 3, 2}) {
        for (int other = 0; other < kLoans; ++other) {
            if (loans[other].data != nullptr) {
                EXPECT_EQ(loans[other].value, static_cast<const Pair *>(loans[other].data[0])->value) << "loan " << other;
            }
        }
        Lent &loan = loans[index];
        EXPECT_TRUE(DAVEPsReader_finish(reader, &reason, loan.data, loan.infos, loan.count, VOX_TRUE, worker_))
                << "loan " << index;
        EXPECT_FALSE(DAVEPsReader_finish(reader, &reason, loan.data, loan.infos, loan.count, VOX_TRUE, worker_))
                << "loan " << index;
        loan = Lent{};
    }
    EXPECT_EQ(0, DAVEPsReader_getLoanCount(reader));
}

// Bursts of samples taken and returned in one loan, more than the reader keeps in front of its
// entry pool and more than it frees under one pool lock: every round hands out the new values
// (nothing of a reused entry or of its kept sample shows through), the samples decoded into are
// reused from round to round rather than made anew, and the reader goes with nothing left behind
// (the heap check of the fixture).
TEST_F(DaveReaderTest, BurstsOfLoansReuseEntriesAndTheirSamples)
{
    static std::atomic<int> created{0};
    struct Counted {
        static void *create(void *) { created.fetch_add(1); return new Pair{}; }
    };
    DAVEPsReaderQos qos = readerQos();
    qos.typeSupport = PairSupport::table();
    qos.typeSupport.createSample = &Counted::create;
    qos.typeSupport.deserializeOverwrites = 1;
    DAVEPsReader *reader = newReader(qos);
    auto writer = newWriter({});
    ASSERT_TRUE(matched(reader, 1));
    constexpr int32_t kBurst = 100;
    int createdAfterFirst = 0;
    for (int32_t round = 0; round < 4; ++round) {
        for (int32_t i = 0; i < kBurst; ++i) {
            write(*writer, i % 7, round * 1000 + i);
        }
        ASSERT_TRUE(waitUntil([&] { return cachedSamples(reader, worker_) == kBurst; })) << "round " << round;
        DAVEReturnCode_t reason = DAVE_RETCODE_OK;
        void **data = nullptr;
        DAVESampleInfo *infos = nullptr;
        int32_t count = 0;
        ASSERT_TRUE(DAVEPsReader_take(reader, &reason, &data, &count, &infos, -1, DAVE_ANY_SAMPLE_STATE,
                                      DAVE_ANY_VIEW_STATE, DAVE_ANY_INSTANCE_STATE, worker_));
        ASSERT_EQ(kBurst, count);
        std::vector<int32_t> values;
        for (int32_t i = 0; i < count; ++i) {
            ASSERT_TRUE(infos[i].validData);
            const auto *pair = static_cast<const Pair *>(data[i]);
            EXPECT_EQ(pair->value % 1000 % 7, pair->key);
            values.push_back(pair->value);
        }
        std::sort(values.begin(), values.end());
        for (int32_t i = 0; i < kBurst; ++i) {
            EXPECT_EQ(round * 1000 + i, values[static_cast<std::size_t>(i)]);
        }
        ASSERT_TRUE(DAVEPsReader_finish(reader, &reason, data, infos, count, VOX_TRUE, worker_));
        if (round == 0) {
            createdAfterFirst = created.load();
        }
    }
    // Instances' key samples and the first burst's samples; the later bursts decode into those.
    EXPECT_GE(createdAfterFirst, kBurst);
    EXPECT_EQ(createdAfterFirst, created.load());
}

TEST_F(DaveReaderTest, BadArgumentsAreRefused)
{
    DAVEPsReader *reader = newReader(readerQos());
    DAVEPsReader *other = newReader(readerQos(), "Other");
    DAVEPsReadCondition *foreignCondition = DAVEPsReader_createReadCondition(
            other, DAVE_ANY_SAMPLE_STATE, DAVE_ANY_VIEW_STATE, DAVE_ANY_INSTANCE_STATE, DAVE_ANY_STREAM, worker_);
    ASSERT_NE(nullptr, foreignCondition);
    void **data = nullptr;
    DAVESampleInfo *infos = nullptr;
    int32_t count = 7;
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;

    struct Case {
        const char *what;
        int32_t max;
        uint32_t sampleStates;
        uint32_t viewStates;
        uint32_t instanceStates;
    };
    const Case cases[] = {
            {"max 0", 0, DAVE_ANY_SAMPLE_STATE, DAVE_ANY_VIEW_STATE, DAVE_ANY_INSTANCE_STATE},
            {"max below -1", -2, DAVE_ANY_SAMPLE_STATE, DAVE_ANY_VIEW_STATE, DAVE_ANY_INSTANCE_STATE},
            {"no sample state", -1, 0, DAVE_ANY_VIEW_STATE, DAVE_ANY_INSTANCE_STATE},
            {"no view state", -1, DAVE_ANY_SAMPLE_STATE, 0, DAVE_ANY_INSTANCE_STATE},
            {"no instance state", -1, DAVE_ANY_SAMPLE_STATE, DAVE_ANY_VIEW_STATE, 0},
    };
    for (const Case &c : cases) {
        reason = DAVE_RETCODE_OK;
        EXPECT_FALSE(DAVEPsReader_take(reader, &reason, &data, &count, &infos, c.max, c.sampleStates, c.viewStates,
                                       c.instanceStates, worker_))
                << c.what;
        EXPECT_EQ(DAVE_RETCODE_BAD_PARAMETER, reason) << c.what;
        EXPECT_EQ(0, count) << c.what;
    }
    EXPECT_FALSE(DAVEPsReader_read(nullptr, &reason, &data, &count, &infos, -1, DAVE_ANY_SAMPLE_STATE,
                                   DAVE_ANY_VIEW_STATE, DAVE_ANY_INSTANCE_STATE, worker_));
    EXPECT_FALSE(DAVEPsReader_read(reader, &reason, nullptr, &count, &infos, -1, DAVE_ANY_SAMPLE_STATE,
                                   DAVE_ANY_VIEW_STATE, DAVE_ANY_INSTANCE_STATE, worker_));
    // An instance the reader does not know.
    const DAVEInstanceHandle unknown{{9, 9, 9}, 16, 1};
    EXPECT_FALSE(DAVEPsReader_readInstance(reader, &reason, &data, &count, &infos, -1, &unknown,
                                           DAVE_ANY_SAMPLE_STATE, DAVE_ANY_VIEW_STATE, DAVE_ANY_INSTANCE_STATE,
                                           worker_));
    EXPECT_EQ(DAVE_RETCODE_BAD_PARAMETER, reason);
    // A condition of another reader.
    EXPECT_FALSE(DAVEPsReader_takeWCondition(reader, &reason, &data, &count, &infos, -1,
                                             DAVEPsReadCondition_asCondition(foreignCondition), worker_));
    EXPECT_EQ(DAVE_RETCODE_PRECONDITION_NOT_MET, reason);
    EXPECT_EQ(DAVE_RETCODE_BAD_PARAMETER, DAVEPsReader_deleteReadCondition(reader, foreignCondition, worker_));
    // A reader with a condition is not deleted.
    EXPECT_FALSE(DAVEParticipant_destroyLocalReader(subscriber_, &reason, nullptr, other, worker_));
    EXPECT_EQ(DAVE_RETCODE_PRECONDITION_NOT_MET, reason);
    EXPECT_EQ(DAVE_RETCODE_OK, DAVEPsReader_deleteReadCondition(other, foreignCondition, worker_));

    // Inconsistent QoS records.
    DAVEPsReaderQos qos = readerQos(false, 5);
    qos.resourceLimits.maxSamplesPerInstance = 2;
    EXPECT_EQ(nullptr, DAVEParticipant_createLocalReader(subscriber_, &reason, nullptr, group_, "Pairs", "Pair", &qos,
                                                         nullptr, 0, worker_));
    EXPECT_EQ(DAVE_RETCODE_INCONSISTENT_POLICY, reason);
    qos = readerQos(false, 0);
    EXPECT_EQ(nullptr, DAVEParticipant_createLocalReader(subscriber_, &reason, nullptr, group_, "Pairs", "Pair", &qos,
                                                         nullptr, 0, worker_));
    EXPECT_EQ(DAVE_RETCODE_INCONSISTENT_POLICY, reason);
    // An immutable policy once enabled.
    DAVEPsReaderQos current;
    ASSERT_TRUE(DAVEPsReader_getQos(reader, &current, worker_));
    current.history.kind = 0;
    current.history.depth = 3;
    EXPECT_FALSE(DAVEPsReader_setQos(reader, &reason, &current, worker_));
    EXPECT_EQ(DAVE_RETCODE_IMMUTABLE_POLICY, reason);
}

// Passes samples whose value is above the filter's threshold.
VOXBoolean aboveThreshold(void *data, const void *sample, const DAVESampleInfo *)
{
    return static_cast<const Pair *>(sample)->value > *static_cast<int32_t *>(data) ? VOX_TRUE : VOX_FALSE;
}

// A query class whose expression is "value > %0".
struct ThresholdClass {
    static VOXBoolean compile(void *, DAVEPsSampleFilter *filter, const char *expression, const char *parameters,
                              int32_t count, const DAVEPsReaderTypeSupport *)
    {
        if (std::strcmp(expression, "value > %0") != 0 || count != 1) {
            return VOX_FALSE;
        }
        filter->data = new int32_t(std::atoi(parameters));
        filter->evaluate = &aboveThreshold;
        filter->finalize = [](void *data) { delete static_cast<int32_t *>(data); };
        return VOX_TRUE;
    }
};

TEST_F(DaveReaderTest, ConditionsTriggerAndSelectTheirSamples)
{
    DAVEPsQueryClass queryClass{nullptr, &ThresholdClass::compile};
    ASSERT_TRUE(DAVEParticipant_registerQueryClass(subscriber_, "DDSSQL", &queryClass));
    DAVEPsReader *reader = newReader(readerQos());
    DAVEPsReadCondition *unread = DAVEPsReader_createReadCondition(
            reader, DAVE_NOT_READ_SAMPLE_STATE, DAVE_ANY_VIEW_STATE, DAVE_ANY_INSTANCE_STATE, DAVE_ANY_STREAM, worker_);
    DAVEPsReadCondition *query = DAVEPsReader_createQueryCondition(
            reader, DAVE_ANY_SAMPLE_STATE, DAVE_ANY_VIEW_STATE, DAVE_ANY_INSTANCE_STATE, DAVE_ANY_STREAM,
            "value > %0", "5\0", 1, nullptr, worker_);
    ASSERT_NE(nullptr, unread);
    ASSERT_NE(nullptr, query);
    EXPECT_EQ(nullptr, DAVEPsReader_createQueryCondition(reader, DAVE_ANY_SAMPLE_STATE, DAVE_ANY_VIEW_STATE,
                                                         DAVE_ANY_INSTANCE_STATE, DAVE_ANY_STREAM, "nonsense",
                                                         nullptr, 0, nullptr, worker_));
    EXPECT_EQ(nullptr, DAVEPsReader_createQueryCondition(reader, DAVE_ANY_SAMPLE_STATE, DAVE_ANY_VIEW_STATE,
                                                         DAVE_ANY_INSTANCE_STATE, DAVE_ANY_STREAM, "value > %0", "5\0",
                                                         1, "NoSuchClass", worker_));
    EXPECT_EQ(1, DAVEPsReader_getReadConditionCount(reader));
    EXPECT_EQ(1, DAVEPsReader_getQueryConditionCount(reader));
    EXPECT_EQ(query, DAVEPsReadCondition_fromCondition(DAVEPsReadCondition_asCondition(query)));
    EXPECT_STREQ("value > %0", DAVEPsQueryCondition_getQueryExpression(query));
    EXPECT_EQ(0, DAVECondition_get_trigger_value(DAVEPsReadCondition_asCondition(unread)));

    // A wait set wakes on the read condition.
    ZIZOExclusiveArea *waitSetEa = ZIZOWorkerFactory_createExclusiveAreaEx(factory_, ZIZO_EA_LEVEL_WAITSET, "WS");
    DAVEWaitSet *waitSet = DAVEWaitSet_new_ex(1, nullptr, waitSetEa, worker_);
    ASSERT_NE(nullptr, waitSet);
    ASSERT_EQ(DAVE_RETCODE_OK, DAVEWaitSet_attach_condition(waitSet, DAVEPsReadCondition_asCondition(unread), worker_));
    // Attached: deletion refused, the condition stays usable.
    EXPECT_EQ(DAVE_RETCODE_PRECONDITION_NOT_MET, DAVEPsReader_deleteReadCondition(reader, unread, worker_));

    auto writer = newWriter({});
    ASSERT_TRUE(matched(reader, 1));
    for (int32_t value : {3, 7, 4, 9}) {
        write(*writer, value, value);
    }
    const VOXNtpTime timeout{10, 0};
    ASSERT_EQ(DAVE_RETCODE_OK, DAVEWaitSet_wait(waitSet, &timeout, worker_));
    DAVEWaitSet_end_wait(waitSet, worker_);
    ASSERT_TRUE(waitUntil([&] { return cachedSamples(reader, worker_) == 4; }));
    EXPECT_EQ(1, DAVECondition_get_trigger_value(DAVEPsReadCondition_asCondition(query)));

    // take with the query condition: exactly the matching samples.
    void **data = nullptr;
    DAVESampleInfo *infos = nullptr;
    int32_t count = 0;
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    ASSERT_TRUE(DAVEPsReader_takeWCondition(reader, &reason, &data, &count, &infos, -1,
                                            DAVEPsReadCondition_asCondition(query), worker_));
    std::vector<int32_t> values;
    for (int32_t i = 0; i < count; ++i) {
        values.push_back(static_cast<const Pair *>(data[i])->value);
    }
    std::sort(values.begin(), values.end());
    EXPECT_EQ((std::vector<int32_t>{7, 9}), values);
    EXPECT_TRUE(DAVEPsReader_finish(reader, &reason, data, infos, count, VOX_TRUE, worker_));
    EXPECT_EQ(0, DAVECondition_get_trigger_value(DAVEPsReadCondition_asCondition(query)));
    // New parameters: the query now holds the remaining samples above 3.
    ASSERT_TRUE(DAVEPsQueryCondition_setQueryParameters(query, &reason, "3\0", 1, worker_));
    EXPECT_EQ(1, DAVECondition_get_trigger_value(DAVEPsReadCondition_asCondition(query)));

    // Reading the rest turns the unread condition off.
    EXPECT_EQ(2u, lend(reader, false).size());
    EXPECT_EQ(0, DAVECondition_get_trigger_value(DAVEPsReadCondition_asCondition(unread)));

    // An index condition: samples whose info the comparator puts equal to the value (by instance).
    ASSERT_TRUE(DAVEPsReader_createIndex(reader, &reason, "byInstance",
                                         [](const DAVESampleInfo *a, const DAVESampleInfo *b) {
                                             return std::memcmp(a->instanceHandle.value, b->instanceHandle.value, 16);
                                         },
                                         worker_));
    EXPECT_FALSE(DAVEPsReader_createIndex(reader, &reason, "byInstance",
                                          [](const DAVESampleInfo *, const DAVESampleInfo *) { return 0; }, worker_));
    EXPECT_EQ(DAVE_RETCODE_ALREADY_EXISTS, reason);
    DAVESampleInfo value{};
    const vox::rtps::KeyHash four = keyHashOf(4);
    std::memcpy(value.instanceHandle.value, four.data(), 16);
    DAVEPsIndexCondition *index = DAVEPsReader_createIndexCondition(
            reader, "byInstance", &value, DAVE_ANY_SAMPLE_STATE, DAVE_ANY_VIEW_STATE, DAVE_ANY_INSTANCE_STATE, worker_);
    ASSERT_NE(nullptr, index);
    EXPECT_TRUE(DAVECondition_is_index_condition(DAVEPsIndexCondition_asCondition(index)));
    EXPECT_EQ(1, DAVECondition_get_trigger_value(DAVEPsIndexCondition_asCondition(index)));
    EXPECT_FALSE(DAVEPsReader_deleteIndex(reader, &reason, "byInstance", worker_));
    EXPECT_EQ(DAVE_RETCODE_PRECONDITION_NOT_MET, reason);
    ASSERT_TRUE(DAVEPsReader_takeWCondition(reader, &reason, &data, &count, &infos, -1,
                                            DAVEPsIndexCondition_asCondition(index), worker_));
    ASSERT_EQ(1, count);
    EXPECT_EQ(4, static_cast<const Pair *>(data[0])->value);
    EXPECT_TRUE(DAVEPsReader_finish(reader, &reason, data, infos, count, VOX_TRUE, worker_));
    EXPECT_EQ(DAVE_RETCODE_OK, DAVEPsReader_deleteIndexCondition(reader, index, worker_));
    EXPECT_TRUE(DAVEPsReader_deleteIndex(reader, &reason, "byInstance", worker_));

    EXPECT_EQ(DAVE_RETCODE_OK, DAVEWaitSet_detach_condition(waitSet, DAVEPsReadCondition_asCondition(unread), worker_));
    EXPECT_EQ(DAVE_RETCODE_OK, DAVEWaitSet_delete(waitSet, worker_));
    ZIZOWorkerFactory_destroyExclusiveArea(factory_, waitSetEa);
    EXPECT_TRUE(DAVEParticipant_registerQueryClass(subscriber_, "DDSSQL", nullptr));
}

TEST_F(DaveReaderTest, ListenersAndStatusesReachTheirTables)
{
    Calls readerCalls;
    Calls groupCalls;
    const DAVEPsListener readerTable = readerCalls.table();
    const DAVEPsListener groupTable = groupCalls.table();
    DAVEPsReaderQos qos = readerQos();
    qos.deadline = VOXNtpTime{0, 0x0CCCCCCCu};  // 50 ms
    DAVEPsReader *reader = newReader(qos, "Pairs", nullptr, &readerTable,
                                     DAVE_STATUS_DATA_AVAILABLE | DAVE_STATUS_SUBSCRIPTION_MATCHED |
                                             DAVE_STATUS_REQUESTED_INCOMPATIBLE_QOS |
                                             DAVE_STATUS_REQUESTED_DEADLINE_MISSED);
    // A best-effort writer cannot serve a reliable reader: reliability is the incompatible policy.
    WriterOptions bestEffort;
    bestEffort.reliable = false;
    bestEffort.deadline = VOXNtpTime{0, 0x0CCCCCCCu};
    auto incompatible = newWriter(bestEffort);
    ASSERT_TRUE(waitUntil([&] { return readerCalls.incompatible.load() >= 1; }));
    EXPECT_EQ(DAVE_QOS_POLICY_ID_RELIABILITY, readerCalls.lastPolicy.load());
    DAVERequestedIncompatibleQosStatus incompatibleStatus{};
    ASSERT_TRUE(DAVEPsReader_getRequestedIncompatibleQosStatus(reader, &incompatibleStatus, VOX_TRUE, worker_));
    EXPECT_EQ(DAVE_QOS_POLICY_ID_RELIABILITY, incompatibleStatus.policies[0].policyId);
    EXPECT_GE(incompatibleStatus.policies[0].count, 1);
    deleteWriter(incompatible);

    WriterOptions punctual;
    punctual.deadline = VOXNtpTime{0, 0x0CCCCCCCu};
    auto writer = newWriter(punctual);
    ASSERT_TRUE(matched(reader, 1));
    // The status changes before its listener is called, on another thread.
    EXPECT_TRUE(waitUntil([&] { return readerCalls.matched.load() >= 1; }));
    DAVEReaderLivelinessChangedStatus liveliness{};
    ASSERT_TRUE(waitUntil([&] {
        DAVEPsReader_getLivelinessChangedStatus(reader, &liveliness, VOX_FALSE, worker_);
        return liveliness.aliveCount == 1;
    }));
    write(*writer, 1, 1);
    ASSERT_TRUE(waitUntil([&] { return readerCalls.dataAvailable.load() == 1; }));
    EXPECT_NE(0u, DAVEPsReader_getStatusChange(reader, worker_) & DAVE_STATUS_DATA_AVAILABLE);
    lend(reader, true);
    EXPECT_EQ(0u, DAVEPsReader_getStatusChange(reader, worker_) & DAVE_STATUS_DATA_AVAILABLE);
    // No more samples: the deadline passes.
    ASSERT_TRUE(waitUntil([&] { return readerCalls.deadline.load() >= 1; }));
    DAVERequestedDeadlineMissedStatus deadline{};
    ASSERT_TRUE(DAVEPsReader_getRequestedDeadlineMissedStatus(reader, &deadline, VOX_TRUE, worker_));
    EXPECT_GE(deadline.totalCount, 1);

    // Data on readers of a group with a listener for it goes there instead of data available.
    DAVEPsGroup *group = newGroup(&groupTable, DAVE_STATUS_DATA_ON_READERS);
    DAVEPsReader *grouped = newReader(readerQos(), "Pairs", group, &readerTable, DAVE_STATUS_DATA_AVAILABLE);
    ASSERT_TRUE(matched(grouped, 1));
    ASSERT_TRUE(waitUntil([&] { return writer->matchedReaderCount() == 2; }));
    const int before = readerCalls.dataAvailable.load();
    write(*writer, 2, 2);
    ASSERT_TRUE(waitUntil([&] {
        return groupCalls.dataOnReaders.load() >= 1 && cachedSamples(reader, worker_) == 1 &&
               readerCalls.dataAvailable.load() >= before + 1;
    }));
    EXPECT_EQ(before + 1, readerCalls.dataAvailable.load());  // only the first reader's
    EXPECT_NE(0u, DAVEPsReader_getStatusChange(grouped, worker_) & DAVE_STATUS_DATA_AVAILABLE);
}

#if defined(__SANITIZE_THREAD__)
#define DAVE_READER_TEST_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define DAVE_READER_TEST_UNDER_TSAN 1
#endif
#endif

TEST_F(DaveReaderTest, AMillionSamplesArriveInOrderWithNothingLost)
{
#ifdef DAVE_READER_TEST_UNDER_TSAN
    /* The race detector slows every access some tenfold: a fifth of the samples still crosses the
     * history's limit many times over, and the other builds run the full million. */
    constexpr int32_t kSamples = 200000;
#else
    constexpr int32_t kSamples = 1000000;
#endif
    DAVEPsReaderQos qos = readerQos();
    qos.typeSupport = DAVEPsReaderTypeSupport{};  // kept serialized
    DAVEPsReader *reader = newReader(qos);
    WriterOptions options;
    options.maxSamples = 4096;
    auto writer = newWriter(options);
    ASSERT_TRUE(matched(reader, 1));

    std::atomic<bool> failed{false};
    std::thread producer([&] {
        uint8_t payload[8] = {0x00, 0x01, 0x00, 0x00};
        for (int32_t i = 0; i < kSamples && !failed.load(); ++i) {
            std::memcpy(payload + 4, &i, 4);
            int attempts = 0;
            while (writer->write(payload, sizeof payload, nullptr, ChangeKind::Alive, VOXNtpTime{1, 0}, 1s) !=
                   VOX_RETCODE_OK) {
                if (++attempts == 60) {
                    failed.store(true);
                    return;
                }
            }
        }
    });
    int32_t expected = 0;
    bool inOrder = true;
    /* Bounded by progress, not by a total time (a loaded machine may take minutes): the loop
     * ends once no sample came for 30 s, and in any case after four minutes. */
    const auto start = std::chrono::steady_clock::now();
    auto lastProgress = start;
    while (expected < kSamples && inOrder && !failed.load() &&
           std::chrono::steady_clock::now() - lastProgress < 30s &&
           std::chrono::steady_clock::now() - start < 4min) {
        void **data = nullptr;
        DAVESampleInfo *infos = nullptr;
        int32_t count = 0;
        DAVEReturnCode_t reason = DAVE_RETCODE_OK;
        ASSERT_TRUE(DAVEPsReader_take(reader, &reason, &data, &count, &infos, 4096, DAVE_ANY_SAMPLE_STATE,
                                      DAVE_ANY_VIEW_STATE, DAVE_ANY_INSTANCE_STATE, worker_));
        for (int32_t i = 0; i < count && inOrder; ++i) {
            const auto *serialized = static_cast<const DAVEPsSerializedData *>(data[i]);
            int32_t value = -1;
            std::memcpy(&value, serialized->buffer + 4, 4);
            inOrder = serialized->length == 8 && value == expected;
            ++expected;
        }
        if (count > 0) {
            lastProgress = std::chrono::steady_clock::now();
            ASSERT_TRUE(DAVEPsReader_finish(reader, &reason, data, infos, count, VOX_TRUE, worker_));
        } else {
            std::this_thread::sleep_for(1ms);
        }
    }
    failed.store(failed.load() || expected < kSamples);
    producer.join();
    EXPECT_TRUE(inOrder) << "out of order at " << expected - 1;
    EXPECT_EQ(kSamples, expected);
    DAVESampleLostStatus lost{};
    ASSERT_TRUE(DAVEPsReader_getSampleLostStatus(reader, &lost, VOX_FALSE, worker_));
    EXPECT_EQ(0, lost.totalCount);
}

// Passes shapes whose x is above 5.
VOXBoolean xAboveFive(void *, const void *sample, const DAVESampleInfo *)
{
    return static_cast<const writertest::Shape *>(sample)->x > 5 ? VOX_TRUE : VOX_FALSE;
}

TEST_F(DaveReaderTest, RegisteredTypeDecodesKeysAndContentFilter)
{
    writertest::Types &types = types_;
    ASSERT_TRUE(types.shape->valid());
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    ASSERT_TRUE(DAVEParticipant_registerType(subscriber_, &reason, types.shape->plugin(), "Shape", nullptr, worker_));
    DAVEPsReaderQos qos;
    DAVEPsReaderQos_initialize(&qos);
    qos.reliability.kind = DAVE_RELIABILITY_RELIABLE;
    qos.history.kind = 1;
    qos.contentFilter.evaluate = &xAboveFive;
    DAVEPsReader *reader = DAVEParticipant_createLocalReader(subscriber_, &reason, nullptr, group_, "Shapes", "Shape",
                                                             &qos, nullptr, 0, worker_);
    ASSERT_NE(nullptr, reader);
    readers_.push_back(reader);
    ASSERT_TRUE(DAVEPsReader_enable(reader, &reason, worker_));
    // The type is in use while the reader lives.
    EXPECT_FALSE(DAVEParticipant_unregisterType(subscriber_, &reason, "Shape", worker_));
    // Its QoS goes back unchanged: the registered type's operations are not in the record.
    DAVEPsReaderQos current;
    ASSERT_TRUE(DAVEPsReader_getQos(reader, &current, worker_));
    EXPECT_EQ(nullptr, current.typeSupport.createSample);
    EXPECT_TRUE(DAVEPsReader_setQos(reader, &reason, &current, worker_)) << reason;

    WriterOptions options;
    options.topic = "Shapes";
    options.type = "Shape";
    auto writer = newWriter(options);
    ASSERT_TRUE(matched(reader, 1));
    for (int32_t x : {3, 8, 9}) {
        writertest::Shape *shape = types.makeShape(x % 2, "RED", x);
        std::vector<char> payload;
        vox::rtps::KeyHash hash{};
        ASSERT_TRUE(types.shape->serialize(shape, &payload));
        ASSERT_TRUE(types.shape->keyHash(shape, hash.data()));
        types.shape->deleteSample(shape);
        ASSERT_EQ(VOX_RETCODE_OK, writer->write(reinterpret_cast<const uint8_t *>(payload.data()), payload.size(),
                                                &hash, ChangeKind::Alive, VOXNtpTime{1, 0}, 5s));
    }
    ASSERT_TRUE(waitUntil([&] { return cachedSamples(reader, worker_) == 2; }));
    // The sample the filter kept out is counted.
    DAVEReaderCacheStatus cache{};
    ASSERT_TRUE(DAVEPsReader_getDataReaderCacheStatus(reader, &cache, worker_));
    EXPECT_EQ(1, cache.contentFilterDroppedSampleCount);
    EXPECT_EQ(0, cache.timeBasedFilterDroppedSampleCount);
    DAVEReaderProtocolStatus protocol{};
    ASSERT_TRUE(DAVEPsReader_getDataReaderProtocolStatus(reader, &protocol, VOX_FALSE, worker_));
    EXPECT_EQ(1, protocol.filteredSampleCount);
    EXPECT_GT(protocol.filteredSampleBytes, 0);
    void **data = nullptr;
    DAVESampleInfo *infos = nullptr;
    int32_t count = 0;
    ASSERT_TRUE(DAVEPsReader_read(reader, &reason, &data, &count, &infos, -1, DAVE_ANY_SAMPLE_STATE,
                                  DAVE_ANY_VIEW_STATE, DAVE_ANY_INSTANCE_STATE, worker_));
    ASSERT_EQ(2, count);
    std::vector<int32_t> xs;
    for (int32_t i = 0; i < count; ++i) {
        const auto *shape = static_cast<const writertest::Shape *>(data[i]);
        xs.push_back(shape->x);
        EXPECT_STREQ("RED", shape->color);
    }
    std::sort(xs.begin(), xs.end());
    EXPECT_EQ((std::vector<int32_t>{8, 9}), xs);
    // The key of an instance, and the instance of a key.
    writertest::Shape *key = types.makeShape(0, "", 0);
    key->id = -1;
    ASSERT_TRUE(DAVEPsReader_getKey(reader, &reason, key, &infos[0].instanceHandle, worker_));
    DAVEInstanceHandle found{};
    ASSERT_TRUE(DAVEPsReader_lookupInstance(reader, key, &found, worker_));
    EXPECT_EQ(0, std::memcmp(found.value, infos[0].instanceHandle.value, 16));
    key->id = 77;
    ASSERT_TRUE(DAVEPsReader_lookupInstance(reader, key, &found, worker_));
    EXPECT_EQ(0, found.isValid);
    types.shape->deleteSample(key);
    EXPECT_TRUE(DAVEPsReader_finish(reader, &reason, data, infos, count, VOX_TRUE, worker_));

    // A query condition compiled by a content-filter type of the participant: x above a parameter.
    DAVEContentFilterType xAbove{};
    xAbove.compile = [](void *, void *, const char *expression, const char *const *parameters, int32_t count,
                        const void *typeCode, const char *, void *previous, int32_t *failure) -> void * {
        delete static_cast<int32_t *>(previous);
        *failure = std::strcmp(expression, "x > %0") == 0 && count == 1 && typeCode != nullptr ? 0 : 2;
        return *failure == 0 ? new int32_t(std::atoi(parameters[0])) : nullptr;
    };
    xAbove.evaluate = [](void *, void *, void *compiled, const void *sample,
                         const DAVEFilterSampleInfo *) -> VOXBoolean {
        return static_cast<const writertest::Shape *>(sample)->x > *static_cast<int32_t *>(compiled) ? VOX_TRUE
                                                                                                      : VOX_FALSE;
    };
    xAbove.finalize = [](void *, void *, void *compiled) { delete static_cast<int32_t *>(compiled); };
    ASSERT_TRUE(DAVEParticipant_registerContentFilterType(subscriber_, &reason, "XAbove", &xAbove, 0, worker_));
    DAVEPsReadCondition *query = DAVEPsReader_createQueryCondition(
            reader, DAVE_ANY_SAMPLE_STATE, DAVE_ANY_VIEW_STATE, DAVE_ANY_INSTANCE_STATE, DAVE_ANY_STREAM, "x > %0",
            "8\0", 1, "XAbove", worker_);
    ASSERT_NE(nullptr, query);
    EXPECT_EQ(nullptr, DAVEPsReader_createQueryCondition(reader, DAVE_ANY_SAMPLE_STATE, DAVE_ANY_VIEW_STATE,
                                                         DAVE_ANY_INSTANCE_STATE, DAVE_ANY_STREAM, "y < 1", nullptr, 0,
                                                         "XAbove", worker_));
    ASSERT_TRUE(DAVEPsReader_takeWCondition(reader, &reason, &data, &count, &infos, -1,
                                            DAVEPsReadCondition_asCondition(query), worker_));
    ASSERT_EQ(1, count);
    EXPECT_EQ(9, static_cast<const writertest::Shape *>(data[0])->x);
    EXPECT_TRUE(DAVEPsReader_finish(reader, &reason, data, infos, count, VOX_TRUE, worker_));
    EXPECT_EQ(DAVE_RETCODE_OK, DAVEPsReader_deleteReadCondition(reader, query, worker_));
    EXPECT_TRUE(DAVEParticipant_unregisterContentFilterType(subscriber_, &reason, "XAbove", nullptr, worker_));

    dropReader(reader);
    EXPECT_TRUE(DAVEParticipant_unregisterType(subscriber_, &reason, "Shape", worker_));
}

TEST_F(DaveReaderTest, LifecycleOfSamplesLifespanPurgeAndLostLiveliness)
{
    // A writer with a manual lease that stops asserting: not alive, its instances without writers.
    DAVEPsReaderQos qos = readerQos();
    qos.readerDataLifecycle.autopurgeDisposedSamplesDelay = VOXNtpTime{0, 0x19999999u};  // 100 ms
    DAVEPsReader *reader = newReader(qos);
    WriterOptions manual;
    manual.liveliness = vox::disc::LivelinessKind::ManualByTopic;
    manual.lease = VOXNtpTime{0, 0x4CCCCCCCu};  // 300 ms
    auto writer = newWriter(manual);
    ASSERT_TRUE(matched(reader, 1));
    write(*writer, 1, 1);
    write(*writer, 2, 2);
    write(*writer, 2, 0, ChangeKind::Disposed);
    DAVEReaderLivelinessChangedStatus liveliness{};
    ASSERT_TRUE(waitUntil([&] {
        DAVEPsReader_getLivelinessChangedStatus(reader, &liveliness, VOX_FALSE, worker_);
        return liveliness.notAliveCount == 1;
    }));
    EXPECT_EQ(0, liveliness.aliveCount);
    // The disposed instance's samples were purged after their delay; instance 1 lost its writer.
    ASSERT_TRUE(waitUntil([&] {
        DAVEReaderCacheStatus cache{};
        DAVEPsReader_getDataReaderCacheStatus(reader, &cache, worker_);
        return cache.instanceCount == 1 && cache.noWritersInstanceCount == 1;
    }));
    std::vector<Got> got = lend(reader, true);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(1, got.front().key);
    EXPECT_EQ(DAVE_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE, got.back().info.instanceState);
    deleteWriter(writer);

    // Lifespan: a sample whose source time stamp is long past is gone on arrival; a fresh one stays
    // until its lifespan runs out.
    DAVEPsReaderQos shortLived = readerQos();
    shortLived.lifespan = VOXNtpTime{0, 0x80000000u};  // 500 ms
    DAVEPsReader *expiring = newReader(shortLived, "Expiring");
    WriterOptions options;
    options.topic = "Expiring";
    auto second = newWriter(options);
    ASSERT_TRUE(matched(expiring, 1));
    write(*second, 1, 1, ChangeKind::Alive, VOXNtpTime{1, 0});
    const auto nanos =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
                    .count();
    VOXNtpTime fresh{};
    VOXNtpTime_packFromNanosec(&fresh, nanos / 1000000000, static_cast<uint32_t>(nanos % 1000000000));
    write(*second, 2, 2, ChangeKind::Alive, fresh);
    ASSERT_TRUE(waitUntil([&] { return cachedSamples(expiring, worker_) == 1; }));
    got = lend(expiring, false);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(2, got[0].key);
    ASSERT_TRUE(waitUntil([&] { return cachedSamples(expiring, worker_) == 0; }));
}

TEST_F(DaveReaderTest, OrderedGroupAccessAndReadersWithSamples)
{
    DAVEPsGroup *ordered = newGroup(nullptr, 0, true);
    DAVEPsReader *reader = newReader(readerQos(), "Pairs", ordered);
    DAVEPsReader *idle = newReader(readerQos(), "Idle", ordered);
    WriterOptions options;
    options.ordered = true;
    auto writer = newWriter(options);
    ASSERT_TRUE(matched(reader, 1));
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    EXPECT_FALSE(DAVEPsReaderGroup_endAccess(ordered, &reason, worker_));
    EXPECT_EQ(DAVE_RETCODE_PRECONDITION_NOT_MET, reason);
    ASSERT_TRUE(DAVEPsReaderGroup_beginAccess(ordered, &reason, worker_));
    ASSERT_TRUE(DAVEPsReaderGroup_beginAccess(ordered, &reason, worker_));

    write(*writer, 2, 1);
    write(*writer, 1, 2);
    write(*writer, 2, 3);
    ASSERT_TRUE(waitUntil([&] { return cachedSamples(reader, worker_) == 3; }));

    // Only the reader with unread samples is listed when the states filter.
    DAVEPsGroupIterator *iterator = nullptr;
    int32_t count = 0;
    ASSERT_TRUE(DAVEPsReaderGroup_beginGetPsReaders(ordered, &iterator, &count, worker_));
    EXPECT_EQ(2, count);
    EXPECT_EQ(reader, DAVEPsReaderGroup_getNextPsReaderWithSamples(ordered, &reason, iterator, 1,
                                                                   DAVE_NOT_READ_SAMPLE_STATE, DAVE_ANY_VIEW_STATE,
                                                                   DAVE_ANY_INSTANCE_STATE, worker_));
    EXPECT_EQ(nullptr, DAVEPsReaderGroup_getNextPsReaderWithSamples(ordered, &reason, iterator, 1,
                                                                    DAVE_NOT_READ_SAMPLE_STATE, DAVE_ANY_VIEW_STATE,
                                                                    DAVE_ANY_INSTANCE_STATE, worker_));
    EXPECT_EQ(DAVE_RETCODE_OK, reason);
    EXPECT_TRUE(DAVEPsReaderGroup_endGetPsReaders(ordered, iterator, worker_));
    (void)idle;

    // Ordered access of topic scope: across instances in the order received.
    std::vector<int32_t> values;
    for (const Got &g : lend(reader, true)) {
        values.push_back(g.value);
    }
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), values);
    EXPECT_TRUE(DAVEPsReaderGroup_endAccess(ordered, &reason, worker_));
    EXPECT_TRUE(DAVEPsReaderGroup_endAccess(ordered, &reason, worker_));
}

TEST_F(DaveReaderTest, CoreWriterToReaderDisposeAndUnregister)
{
    writertest::Types &types = types_;
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    ASSERT_TRUE(DAVEParticipant_registerType(subscriber_, &reason, types.shape->plugin(), "Shape", nullptr, worker_));
    ASSERT_TRUE(DAVEParticipant_registerType(publisher_, &reason, types.shape->plugin(), "Shape", nullptr, worker_));
    DAVEPsServiceProperty property;
    DAVEPsServiceProperty_initialize(&property);
    property.participant = publisher_;
    property.workerFactory = factory_;
    DAVEPsService *publishing = DAVEPsService_new(&property, worker_);
    ASSERT_NE(nullptr, publishing);
    DAVEPsGroupProperty groupProperty;
    DAVEPsGroupProperty_initialize(&groupProperty);
    DAVEPsGroup *publisher = DAVEParticipant_createGroup(publisher_, nullptr, nullptr, DAVE_OBJECT_KIND_WRITER_GROUP,
                                                         &groupProperty, nullptr, 0, nullptr, worker_);
    ASSERT_NE(nullptr, publisher);
    ASSERT_TRUE(DAVEPsGroup_enable(publisher, &reason, worker_));
    DAVEPsWriterQos writerQos;
    DAVEPsWriterQos_initialize(&writerQos);
    writerQos.reliability.kind = DAVE_RELIABILITY_RELIABLE;
    writerQos.history.kind = 1;
    writerQos.writerDataLifecycle.autodisposeUnregisteredInstances = 0;
    DAVEPsWriter *writer = DAVEParticipant_createLocalWriter(publisher_, &reason, nullptr, publisher, "Shapes", "Shape",
                                                             0, &writerQos, nullptr, 0, worker_);
    ASSERT_NE(nullptr, writer) << reason;
    ASSERT_TRUE(DAVEPsWriter_enable(writer, &reason, worker_));

    DAVEPsReaderQos qos;
    DAVEPsReaderQos_initialize(&qos);
    qos.reliability.kind = DAVE_RELIABILITY_RELIABLE;
    qos.history.kind = 1;
    DAVEPsReader *reader = newReader(qos, "Shapes", nullptr, nullptr, 0, "Shape");
    const bool both = matched(reader, 1);
    DAVERequestedIncompatibleQosStatus incompatible{};
    DAVEPsReader_getRequestedIncompatibleQosStatus(reader, &incompatible, VOX_FALSE, worker_);
    ASSERT_TRUE(both) << "incompatible " << incompatible.totalCount << " last " << incompatible.lastPolicyId;
    ASSERT_TRUE(waitUntil([&] {
        DAVEPublicationMatchedStatus status{};
        DAVEPsWriter_getPublicationMatchStatus(writer, &status, VOX_FALSE, worker_);
        return status.currentCount == 1;
    }));

    writertest::Shape *one = types.makeShape(1, "RED", 10);
    writertest::Shape *two = types.makeShape(2, "BLUE", 20);
    ASSERT_TRUE(DAVEPsWriter_writeInternal(writer, nullptr, &reason, -1, nullptr, nullptr, one, nullptr, worker_));
    ASSERT_TRUE(DAVEPsWriter_writeInternal(writer, nullptr, &reason, -1, nullptr, nullptr, two, nullptr, worker_));
    // Read first: a state change then comes as a sample of its own (it rides on an unread one).
    ASSERT_TRUE(waitUntil([&] { return cachedSamples(reader, worker_) == 2; }));
    EXPECT_EQ(2u, lend(reader, false).size());
    ASSERT_TRUE(DAVEPsWriter_disposeInternal(writer, &reason, nullptr, nullptr, one, nullptr, worker_));
    ASSERT_TRUE(DAVEPsWriter_unregisterInstanceInternal(writer, &reason, nullptr, two, nullptr, nullptr, worker_));
    ASSERT_TRUE(waitUntil([&] { return cachedSamples(reader, worker_) == 4; })) << [&] {
        DAVEReaderCacheStatus cache{};
        DAVEPsReader_getDataReaderCacheStatus(reader, &cache, worker_);
        DAVESampleLostStatus lost{};
        DAVEPsReader_getSampleLostStatus(reader, &lost, VOX_FALSE, worker_);
        return std::to_string(cache.sampleCount) + " inst " + std::to_string(cache.instanceCount) + " disp " +
               std::to_string(cache.disposedInstanceCount) + " nw " + std::to_string(cache.noWritersInstanceCount) +
               " lost " + std::to_string(lost.totalCount) + " why " + std::to_string(lost.lastReason);
    }();

    void **data = nullptr;
    DAVESampleInfo *infos = nullptr;
    int32_t count = 0;
    ASSERT_TRUE(DAVEPsReader_take(reader, &reason, &data, &count, &infos, -1, DAVE_ANY_SAMPLE_STATE,
                                  DAVE_ANY_VIEW_STATE, DAVE_ANY_INSTANCE_STATE, worker_));
    ASSERT_EQ(4, count);
    int checked = 0;
    for (int32_t i = 0; i < count; ++i) {
        const auto *shape = static_cast<const writertest::Shape *>(data[i]);
        if (infos[i].validData) {
            EXPECT_EQ(shape->id * 10, shape->x);
            continue;
        }
        // Invalid samples carry the key of their instance and its new state.
        const uint32_t expected = shape->id == 1 ? DAVE_NOT_ALIVE_DISPOSED_INSTANCE_STATE
                                                 : DAVE_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE;
        EXPECT_EQ(expected, infos[i].instanceState) << "id " << shape->id;
        ++checked;
    }
    EXPECT_EQ(2, checked);
    EXPECT_TRUE(DAVEPsReader_finish(reader, &reason, data, infos, count, VOX_TRUE, worker_));
    types.shape->deleteSample(one);
    types.shape->deleteSample(two);

    EXPECT_TRUE(DAVEParticipant_destroyLocalWriter(publisher_, &reason, publisher, writer, worker_));
    EXPECT_TRUE(DAVEParticipant_destroyGroup(publisher_, &reason, publisher, worker_));
    EXPECT_TRUE(DAVEPsService_delete(publishing, &reason, worker_));
    dropReader(reader);
    EXPECT_TRUE(DAVEParticipant_unregisterType(publisher_, &reason, "Shape", worker_));
    EXPECT_TRUE(DAVEParticipant_unregisterType(subscriber_, &reason, "Shape", worker_));
}

}  // namespace

// What the writer's inline QoS says of a sample reaches its sample information: the identity its
// application gave, the related identity, source and related GUIDs and the flags; a sample sent
// without them carries its writer's identity and the unknown related identity.
TEST_F(DaveReaderTest, SampleInformationCarriesTheWritersInlineQos)
{
    DAVEPsReader *reader = newReader(readerQos(), "Related");
    WriterOptions options;
    options.topic = "Related";
    auto writer = newWriter(options);
    ASSERT_TRUE(matched(reader, 1));

    vox::rtps::Guid requester;
    requester.prefix[0] = 0x51;
    requester.entityId = vox::rtps::EntityId{0x00000204u};
    vox::rtps::Guid source;
    source.prefix[1] = 0x62;
    source.entityId = vox::rtps::EntityId{0x000001c1u};
    vox::rtps::InlineQos qos;
    qos.hasRelatedSampleIdentity = true;
    qos.relatedSampleIdentity = vox::rtps::SampleIdentity{requester, 8};
    qos.hasSampleIdentity = true;
    qos.sampleIdentity = vox::rtps::SampleIdentity{source, (int64_t{1} << 32) | 3};
    qos.hasSourceGuid = true;
    qos.sourceGuid = source;
    qos.hasRelatedSourceGuid = true;
    qos.relatedSourceGuid = requester;
    qos.hasRelatedReaderGuid = true;
    qos.relatedReaderGuid = source;
    qos.hasWriteFlags = true;
    qos.writeFlags = 0x10;
    vox::rtps::WriteOptions withQos;
    withQos.qos = &qos;
    const std::vector<uint8_t> payload = encode(1, 5, false);
    const vox::rtps::KeyHash hash = keyHashOf(1);
    ASSERT_EQ(VOX_RETCODE_OK, writer->write(payload.data(), payload.size(), &hash, ChangeKind::Alive,
                                            VOXNtpTime{100, 0}, 5s, nullptr, withQos));
    write(*writer, 1, 6);
    ASSERT_TRUE(waitUntil([&] { return cachedSamples(reader, worker_) == 2; }));
    const std::vector<Got> got = lend(reader, true);
    ASSERT_EQ(2u, got.size());
    const DAVESampleInfo &related = got[0].info;
    EXPECT_EQ(requester, vox::dave::toEngine(related.relatedSampleIdentityGuid));
    EXPECT_EQ(8, vox::dave::toEngine(related.relatedSampleIdentitySequenceNumber));
    EXPECT_EQ(source, vox::dave::toEngine(related.sampleIdentityGuid));
    EXPECT_EQ(1, related.sampleIdentitySequenceNumber.high);
    EXPECT_EQ(3u, related.sampleIdentitySequenceNumber.low);
    EXPECT_EQ(source, vox::dave::toEngine(related.sourceGuid));
    EXPECT_EQ(requester, vox::dave::toEngine(related.relatedSourceGuid));
    EXPECT_EQ(source, vox::dave::toEngine(related.relatedReaderGuid));
    EXPECT_EQ(0x10u, related.flag);
    // The writer's own identity stays in the publication fields.
    EXPECT_EQ(writer->guid(), vox::dave::toEngine(related.publicationGuid));

    const DAVESampleInfo &plain = got[1].info;
    EXPECT_EQ(writer->guid(), vox::dave::toEngine(plain.sampleIdentityGuid));
    EXPECT_EQ(2u, plain.sampleIdentitySequenceNumber.low);
    EXPECT_EQ(writer->guid(), vox::dave::toEngine(plain.sourceGuid));
    EXPECT_EQ(vox::rtps::kSequenceNumberUnknown, vox::dave::toEngine(plain.relatedSampleIdentitySequenceNumber));
    // In the presentation layer's own form of the unknown number, as the vocabulary gives it.
    const DAVESequenceNumber unknown = vox::dave::toDave(vox::rtps::kSequenceNumberUnknown);
    EXPECT_EQ(unknown.high, plain.relatedSampleIdentitySequenceNumber.high);
    EXPECT_EQ(unknown.low, plain.relatedSampleIdentitySequenceNumber.low);
    EXPECT_EQ(0xFFFFFFFFu, plain.relatedSampleIdentitySequenceNumber.low);
    EXPECT_EQ(vox::rtps::Guid{}, vox::dave::toEngine(plain.relatedSampleIdentityGuid));
    EXPECT_EQ(0u, plain.flag);

    // A later plain sample taken alone is given the returned loan's first record, which held the
    // related sample's information: none of that stays.
    write(*writer, 1, 7);
    ASSERT_TRUE(waitUntil([&] { return cachedSamples(reader, worker_) == 1; }));
    const std::vector<Got> later = lend(reader, true);
    ASSERT_EQ(1u, later.size());
    const DAVESampleInfo &reused = later[0].info;
    EXPECT_EQ(writer->guid(), vox::dave::toEngine(reused.sampleIdentityGuid));
    EXPECT_EQ(writer->guid(), vox::dave::toEngine(reused.sourceGuid));
    EXPECT_EQ(vox::rtps::Guid{}, vox::dave::toEngine(reused.relatedSampleIdentityGuid));
    EXPECT_EQ(vox::rtps::kSequenceNumberUnknown, vox::dave::toEngine(reused.relatedSampleIdentitySequenceNumber));
    EXPECT_EQ(vox::rtps::Guid{}, vox::dave::toEngine(reused.relatedSourceGuid));
    EXPECT_EQ(vox::rtps::Guid{}, vox::dave::toEngine(reused.relatedReaderGuid));
    EXPECT_EQ(0u, reused.flag);
    EXPECT_EQ(0, reused.sampleRank);
}

// A subscriber with coherent access holds a writer's coherent set back until it is complete:
// our writers' sets end with the change that tells their size, other writers' at the next change
// outside the set. A set that ends with changes missing is dropped as lost (the subscriber asks
// for that), and so is a set left open by a writer that goes away.
TEST_F(DaveReaderTest, CoherentSetsEnterTheHistoryWhole)
{
    // scope, coherent, ordered, drop incomplete sets
    DAVEPsGroup *subscriber = newGroup(DAVEPresentationQosPolicy{1, 1, 0, 1});
    ASSERT_NE(nullptr, subscriber);
    DAVEPsReader *reader = newReader(readerQos(), "Coherent", subscriber);
    WriterOptions options;
    options.topic = "Coherent";
    options.coherent = true;
    auto writer = newWriter(options);
    ASSERT_TRUE(matched(reader, 1));

    using Coherent = vox::rtps::WriteOptions::Coherent;
    auto send = [&](int32_t key, int32_t value, Coherent mark, uint32_t endCount = 0) {
        vox::rtps::InlineQos qos;
        qos.hasCoherentSetEnd = endCount != 0;
        qos.coherentSetCount = endCount;
        vox::rtps::WriteOptions marks;
        marks.qos = &qos;
        marks.coherent = mark;
        const std::vector<uint8_t> payload = encode(key, value, false);
        const vox::rtps::KeyHash hash = keyHashOf(key);
        ASSERT_EQ(VOX_RETCODE_OK, writer->write(payload.data(), payload.size(), &hash, ChangeKind::Alive,
                                                VOXNtpTime{100, 0}, 5s, nullptr, marks));
    };
    auto values = [&]() {
        std::vector<int32_t> out;
        for (const Got &got : lend(reader, true)) {
            out.push_back(got.value);
        }
        return out;
    };
    // A released set enters the history hidden and is shown at once a moment later (another
    // thread): what is taken is gathered until `n` values came, in the order they came.
    auto shown = [&](std::size_t n) {
        std::vector<int32_t> all;
        waitUntil([&] {
            const std::vector<int32_t> got = values();
            all.insert(all.end(), got.begin(), got.end());
            return all.size() >= n;
        });
        return all;
    };
    auto lost = [&]() {
        DAVESampleLostStatus status{};
        DAVEPsReader_getSampleLostStatus(reader, &status, VOX_FALSE, worker_);
        return status.totalCount;
    };

    // A set of three, told complete by its last change.
    send(1, 1, Coherent::Opens);
    send(2, 2, Coherent::Continues);
    ASSERT_TRUE(waitUntil([&] { return receivedSamples(reader, worker_) == 2; }));
    EXPECT_EQ(0, cachedSamples(reader, worker_)) << "an open set is held back";
    send(1, 3, Coherent::Continues, 3);
    ASSERT_TRUE(waitUntil([&] { return cachedSamples(reader, worker_) == 3; }));
    EXPECT_EQ((std::vector<int32_t>{1, 3, 2}), shown(3));

    // A set that does not tell its size ends at the next change outside it.
    send(1, 4, Coherent::Opens);
    send(2, 5, Coherent::Continues);
    ASSERT_TRUE(waitUntil([&] { return receivedSamples(reader, worker_) == 5; }));
    EXPECT_EQ(0, cachedSamples(reader, worker_));
    send(3, 6, Coherent::None);
    ASSERT_TRUE(waitUntil([&] { return cachedSamples(reader, worker_) == 3; }));
    EXPECT_EQ((std::vector<int32_t>{4, 5, 6}), shown(3));

    // A set that says it had three changes but brought two is dropped as lost.
    send(1, 7, Coherent::Opens);
    send(1, 8, Coherent::Continues, 3);
    ASSERT_TRUE(waitUntil([&] { return lost() == 2; }));
    EXPECT_EQ(0, cachedSamples(reader, worker_));

    // A set left open by a writer that leaves is dropped too.
    send(2, 9, Coherent::Opens);
    ASSERT_TRUE(waitUntil([&] { return receivedSamples(reader, worker_) == 9; }));
    deleteWriter(writer);
    ASSERT_TRUE(waitUntil([&] { return lost() == 3; }));
    // What is left are the instances' no-writers notices, no data.
    for (const Got &got : lend(reader, true)) {
        EXPECT_EQ(-1, got.value);
    }
}

// Group access scope: a publisher's coherent set spanning two of its writers is held by the
// subscriber until both of its readers have their parts, then enters both histories at once, in
// the publisher's order (ordered access lists the readers by it). A set whose last part never
// comes stays invisible; when that part's writer leaves, the whole set is dropped as lost, the
// complete part the other reader had included.
TEST_F(DaveReaderTest, GroupCoherentSetsAreSeenWholeAcrossReaders)
{
    // scope, coherent, ordered, drop incomplete sets
    DAVEPsGroup *subscriber = newGroup(DAVEPresentationQosPolicy{2, 1, 1, 1});
    ASSERT_NE(nullptr, subscriber);
    DAVEPsReader *readerA = newReader(readerQos(), "GroupA", subscriber);
    DAVEPsReader *readerB = newReader(readerQos(), "GroupB", subscriber);
    WriterOptions options;
    options.coherent = true;
    options.groupScope = true;
    options.topic = "GroupA";
    auto writerA = newWriter(options);
    options.topic = "GroupB";
    auto writerB = newWriter(options);
    ASSERT_TRUE(matched(readerA, 1));
    ASSERT_TRUE(matched(readerB, 1));
    const std::vector<vox::rtps::EntityId> both{writerA->guid().entityId, writerB->guid().entityId};

    using Coherent = vox::rtps::WriteOptions::Coherent;
    struct Change {
        vox::rtps::Writer *writer;
        int32_t value;
        Coherent mark;
        int64_t groupStart;
        int64_t groupSeq;
        uint32_t endCount;  // non-zero: the writer's last change of the set
    };
    auto send = [&](const Change &c) {
        vox::rtps::InlineQos qos;
        qos.hasGroupCoherentSet = true;
        qos.groupCoherentSetStart = c.groupStart;
        qos.hasGroupSeqNum = true;
        qos.groupSeqNum = c.groupSeq;
        qos.hasCoherentSetEnd = c.endCount != 0;
        qos.coherentSetCount = c.endCount;
        if (c.endCount != 0) {
            qos.groupWriters = both;
        }
        vox::rtps::WriteOptions marks;
        marks.qos = &qos;
        marks.coherent = c.mark;
        const std::vector<uint8_t> payload = encode(c.value, c.value, false);
        const vox::rtps::KeyHash hash = keyHashOf(c.value);
        ASSERT_EQ(VOX_RETCODE_OK, c.writer->write(payload.data(), payload.size(), &hash, ChangeKind::Alive,
                                                  VOXNtpTime{100, 0}, 5s, nullptr, marks));
    };
    auto lost = [&](DAVEPsReader *reader) {
        DAVESampleLostStatus status{};
        DAVEPsReader_getSampleLostStatus(reader, &status, VOX_FALSE, worker_);
        return status.totalCount;
    };
    auto inOrder = [&]() {
        std::vector<DAVEPsReader *> out(8);
        VOXBoolean ordered = VOX_FALSE;
        int32_t count = 0;
        DAVEReturnCode_t reason = DAVE_RETCODE_OK;
        EXPECT_TRUE(DAVEPsReaderGroup_getPsReadersInSampleOrder(subscriber, &reason, &ordered, out.data(), 8, &count,
                                                                DAVE_ANY_SAMPLE_STATE, DAVE_ANY_VIEW_STATE,
                                                                DAVE_ANY_INSTANCE_STATE, worker_));
        EXPECT_TRUE(ordered);
        out.resize(static_cast<std::size_t>(std::min(count, 8)));
        return out;
    };

    // Writer A's part is complete first: neither reader shows anything until B's part is in.
    send({writerA.get(), 1, Coherent::Opens, 1, 1, 0});
    send({writerA.get(), 3, Coherent::Continues, 1, 3, 2});
    ASSERT_TRUE(waitUntil([&] { return receivedSamples(readerA, worker_) == 2; }));
    EXPECT_EQ(0, cachedSamples(readerA, worker_));
    send({writerB.get(), 2, Coherent::Opens, 1, 2, 1});
    // Both parts shown (the histories take a set hidden, then show it).
    ASSERT_TRUE(waitUntil([&] { return inOrder().size() == 3; }));
    EXPECT_EQ((std::vector<DAVEPsReader *>{readerA, readerB, readerA}), inOrder());
    // A group without ordered access of group scope answers "not ordered".
    VOXBoolean ordered = VOX_TRUE;
    int32_t count = -1;
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    EXPECT_TRUE(DAVEPsReaderGroup_getPsReadersInSampleOrder(group_, &reason, &ordered, nullptr, 0, &count,
                                                            DAVE_ANY_SAMPLE_STATE, DAVE_ANY_VIEW_STATE,
                                                            DAVE_ANY_INSTANCE_STATE, worker_));
    EXPECT_FALSE(ordered);
    EXPECT_EQ(0, count);
    EXPECT_FALSE(DAVEPsReaderGroup_getPsReadersInSampleOrder(nullptr, &reason, &ordered, nullptr, 0, &count,
                                                             DAVE_ANY_SAMPLE_STATE, DAVE_ANY_VIEW_STATE,
                                                             DAVE_ANY_INSTANCE_STATE, worker_));
    EXPECT_EQ(DAVE_RETCODE_BAD_PARAMETER, reason);
    EXPECT_EQ(2u, lend(readerA, true).size());
    EXPECT_EQ(1u, lend(readerB, true).size());

    // B's part never closes: the set stays invisible, A's complete part included.
    send({writerA.get(), 5, Coherent::Opens, 10, 10, 1});
    send({writerB.get(), 6, Coherent::Opens, 10, 11, 0});
    ASSERT_TRUE(waitUntil([&] { return receivedSamples(readerA, worker_) == 3 && receivedSamples(readerB, worker_) == 2; }));
    // A's complete part is held with the set, unacknowledged.
    EXPECT_FALSE(writerA->waitForAcknowledgments(200ms));
    EXPECT_EQ(0, cachedSamples(readerA, worker_));
    EXPECT_EQ(0, cachedSamples(readerB, worker_));
    // B leaves mid-set: the set is given up whole.
    deleteWriter(writerB);
    ASSERT_TRUE(waitUntil([&] { return lost(readerA) == 1 && lost(readerB) == 1; }));
    EXPECT_EQ(0, cachedSamples(readerA, worker_));
}

// A reliable reader acknowledges the changes of an open coherent set only once they entered its
// history: the writer keeps them meanwhile. A change the full history refuses when the set
// completes stays unacknowledged and enters, after the others, when a take makes room: none is
// lost.
TEST_F(DaveReaderTest, CoherentChangesAreAcknowledgedOnceInTheHistory)
{
    // scope, coherent, ordered, drop incomplete sets
    DAVEPsGroup *subscriber = newGroup(DAVEPresentationQosPolicy{1, 1, 0, 0});
    ASSERT_NE(nullptr, subscriber);
    DAVEPsReaderQos qos = readerQos();
    qos.resourceLimits.sampleAllocation.maximal = 2;
    DAVEPsReader *reader = newReader(qos, "Held", subscriber);
    WriterOptions options;
    options.topic = "Held";
    options.coherent = true;
    auto writer = newWriter(options);
    ASSERT_TRUE(matched(reader, 1));

    using Coherent = vox::rtps::WriteOptions::Coherent;
    auto send = [&](int32_t key, Coherent mark, uint32_t endCount = 0) {
        vox::rtps::InlineQos inlineQos;
        inlineQos.hasCoherentSetEnd = endCount != 0;
        inlineQos.coherentSetCount = endCount;
        vox::rtps::WriteOptions marks;
        marks.qos = &inlineQos;
        marks.coherent = mark;
        const std::vector<uint8_t> payload = encode(key, key, false);
        const vox::rtps::KeyHash hash = keyHashOf(key);
        ASSERT_EQ(VOX_RETCODE_OK, writer->write(payload.data(), payload.size(), &hash, ChangeKind::Alive,
                                                VOXNtpTime{100, 0}, 5s, nullptr, marks));
    };

    send(1, Coherent::Opens);
    send(2, Coherent::Continues);
    // Held, not acknowledged (a bounded wait that must run out).
    EXPECT_FALSE(writer->waitForAcknowledgments(300ms));
    EXPECT_EQ(0, cachedSamples(reader, worker_));
    // The set completes with three changes; the history has room for two.
    send(3, Coherent::Continues, 3);
    ASSERT_TRUE(waitUntil([&] { return cachedSamples(reader, worker_) == 2; }));
    EXPECT_FALSE(writer->waitForAcknowledgments(300ms)) << "the refused change is not acknowledged";
    std::vector<int32_t> values;
    for (const Got &got : lend(reader, true)) {
        values.push_back(got.value);
    }
    ASSERT_TRUE(waitUntil([&] { return cachedSamples(reader, worker_) == 1; }));
    for (const Got &got : lend(reader, true)) {
        values.push_back(got.value);
    }
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), values);
    EXPECT_TRUE(writer->waitForAcknowledgments(30s));
}

// The receive thread reads the clock once per message for the reception times of its samples:
// a sample of a later message, sent after a moment known to follow the earlier ones' arrival, is
// stamped after that moment, and none is stamped after it was taken.
TEST_F(DaveReaderTest, ReceptionTimesFollowTheMessagesThatBroughtTheSamples)
{
    DAVEPsReader *reader = newReader(readerQos(true, 1));
    auto writer = newWriter({});
    ASSERT_TRUE(matched(reader, 1));
    const auto wall = [] {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch());
    };
    const auto received = [](const Got &g) {
        return std::chrono::seconds(g.info.receptionTimestamp.sec) + std::chrono::nanoseconds(g.info.receptionTimestamp.nanosec);
    };
    std::vector<Got> got;
    for (int32_t value = 1; value <= 3; ++value) {
        const auto before = wall();
        std::this_thread::sleep_for(2ms);  // the clock moves on between the rounds
        write(*writer, value, value);
        write(*writer, value, 100 + value);
        ASSERT_TRUE(waitUntil([&] {
            for (Got &g : lend(reader, true)) {
                got.push_back(g);
            }
            return got.size() == static_cast<std::size_t>(2 * value);
        }));
        const auto after = wall();
        for (std::size_t i = got.size() - 2; i < got.size(); ++i) {
            EXPECT_GE(received(got[i]), before) << "sample " << i;
            EXPECT_LE(received(got[i]), after) << "sample " << i;
        }
    }
}
