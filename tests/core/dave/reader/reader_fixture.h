// What the tests of the presentation layer's reader share: a fixture with two participants on
// loopback (engine writers on one, the presentation layer's readers on the other) in a network
// namespace of the test's own, the test type { int32 key; int32 value; } with its type support,
// and listener tables that count their calls.
#ifndef redevadi_tests_dave_reader_fixture_h
#define redevadi_tests_dave_reader_fixture_h

#include <gtest/gtest.h>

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

namespace readertest {

using namespace std::chrono_literals;
using testsupport::HeapCheckedTest;
using testsupport::waitUntil;
using vox::rtps::ChangeKind;

// Both participants of the fixture are created with this domain id; with different ones they would
// not discover each other.
inline const int32_t kDomain = testsupport::processDomain();

// The test type: { int32 key; int32 value; } in little-endian CDR with its encapsulation header.
struct Pair {
    // Stands for the instance: keyHashOf() hashes this member alone, so samples with equal keys
    // belong to one instance whatever their values.
    int32_t key;
    int32_t value;
};

// Each word goes out lowest byte first. encode(1, 258) gives 00 01 00 00, 01 00 00 00, 02 01 00
// 00, twelve bytes in all; with keyOnly the loop stops after the key and leaves eight.
inline std::vector<uint8_t> encode(int32_t key, int32_t value, bool keyOnly = false)
{
    std::vector<uint8_t> out{0x00, 0x01, 0x00, 0x00};
    for (int32_t word : {key, value}) {
        for (int i = 0; i < 4; ++i) {
            // Shifting the unsigned form keeps the sign out of the result: -2 is written as FE FF
            // FF FF.
            out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(word) >> (8 * i)));
        }
        if (keyOnly) {
            break;
        }
    }
    return out;
}

// The inverse of one word of encode(): 02 01 00 00 gives 258. The caller must have made sure that
// four bytes can be read.
inline int32_t decodeWord(const uint8_t *p)
{
    // The top byte is made unsigned before its shift, since 0x80 or more moved up by 24 bits does
    // not fit a signed int.
    return static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// Puts the key into the first four bytes with the highest byte first and leaves the other twelve
// zero: key 258 gives 00 00 01 02 and then zeros. write() sends this hash and
// PairSupport::keyHash() computes it on the reader's side, so both must keep using this function
// to agree on the instance.
inline vox::rtps::KeyHash keyHashOf(int32_t key)
{
    vox::rtps::KeyHash hash{};
    for (int i = 0; i < 4; ++i) {
        hash[i] = static_cast<uint8_t>(static_cast<uint32_t>(key) >> (24 - 8 * i));
    }
    return hash;
}

// None of these functions keeps state or uses its first argument, so any number of readers can
// share what table() returns.
struct PairSupport {
    // Value-initialized, so that a fresh sample filled by deserializeKey() alone holds value 0. It
    // is allocated with new and must go back through destroy().
    static void *create(void *) { return new Pair{}; }
    static void destroy(void *, void *sample) { delete static_cast<Pair *>(sample); }
    static VOXBoolean deserialize(void *, void *sample, const uint8_t *payload, uint32_t length)
    {
        // Twelve bytes are the header and two words. A shorter payload is refused before anything
        // is read, and the sample stays as it was. The header is skipped without a look at it, so
        // the words must be little-endian, as encode() writes them.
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
        // Eight bytes are the header and the key, which is what encode() produces with keyOnly.
        // The sample's value is not touched.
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
        // Works on the sample and not on the payload, so the key must have been deserialized
        // before.
        const vox::rtps::KeyHash hash = keyHashOf(static_cast<const Pair *>(sample)->key);
        std::memcpy(out, hash.data(), 16);
        return VOX_TRUE;
    }
    static DAVEPsReaderTypeSupport table()
    {
        // Filled by position: the order here has to follow the order of the structure's members.
        return DAVEPsReaderTypeSupport{nullptr, &create, &destroy, &deserialize, &deserializeKey, &copy, &keyHash, nullptr, 0, 0};
    }
};

// What a read or take handed out, copied.
struct Got {
    int32_t key;
    // lend() puts -1 here for a sample without valid data. Only info.validData tells that apart
    // from a written value of -1.
    int32_t value;
    DAVESampleInfo info;
};

// A listener table that counts what it is called for.
struct Calls {
    // The counters are atomic so that they can go up on one thread while the test polls them on
    // another.
    std::atomic<int> dataAvailable{0};
    std::atomic<int> dataOnReaders{0};
    std::atomic<int> matched{0};
    std::atomic<int> incompatible{0};
    // Policy id from the latest incompatible-QoS call, 0 until there has been one.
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
        // The policy id is stored before the count goes up, so a test that has waited for the
        // count finds the id already in place.
        self->lastPolicy.store(static_cast<const DAVERequestedIncompatibleQosStatus *>(data)->lastPolicyId);
        self->incompatible.fetch_add(1);
    }
    static void onDeadline(void *param, void *, const void *, ZIZOWorker *)
    {
        static_cast<Calls *>(param)->deadline.fetch_add(1);
    }
    // The table points back to this object, which therefore must stay where it is for as long as a
    // reader or group uses the table. The mask is not part of it: newReader() and newGroup() take
    // it separately, and it is 0 unless given.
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

// newWriter() translates these into the engine's configuration. The topic and type names are the
// ones newReader() uses by default, so a writer and a reader made without further settings share a
// topic.
struct WriterOptions {
    bool keepAll = true;
    bool reliable = true;
    bool exclusive = false;
    // Copied into the configuration in any case, but strength only decides between writers when
    // ownership is exclusive.
    int32_t strength = 0;
    int32_t maxSamples = -1;
    // With this set, the time passed to write() decides the order of samples, and not their
    // arrival.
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

// What the new...() helpers create is entered in groups_, readers_ or writers_, and TearDown()
// deletes whatever is still listed; the participants, the service and the factory have members of
// their own. A test that wants a reader or writer gone earlier must use dropReader() or
// deleteWriter(), which also strike it from its list, or it would be deleted a second time.
class DaveReaderTest : public HeapCheckedTest {
protected:
    void SetUp() override
    {
        HeapCheckedTest::SetUp();
        factory_ = ZIZOWorkerFactory_newWithProperty(nullptr, "dave-reader-test");
        ASSERT_NE(nullptr, factory_);
        // This worker belongs to the thread that runs the test. Code on another thread has to
        // obtain its own from the factory.
        worker_ = ZIZOWorkerFactory_assertWorkerPerThread(factory_);
        publisher_ = newParticipant(1);
        subscriber_ = newParticipant(2);
        ASSERT_NE(nullptr, publisher_);
        ASSERT_NE(nullptr, subscriber_);
        DAVEPsServiceProperty property;
        DAVEPsServiceProperty_initialize(&property);
        // The service belongs to subscriber_, the participant on which newGroup() and newReader()
        // create their objects.
        property.participant = subscriber_;
        property.workerFactory = factory_;
        property.limits.readerUserObjectSize = 32;
        property.limits.readerUserObjectAlignment = 8;
        property.limits.readConditionUserObjectSize = 16;
        property.limits.readConditionUserObjectAlignment = 8;
        service_ = DAVEPsService_new(&property, worker_);
        ASSERT_NE(nullptr, service_);
        // The group newReader() falls back on when it is given none. newGroup() has entered it in
        // groups_ as well, so TearDown() has no separate step for it.
        group_ = newGroup();
        ASSERT_NE(nullptr, group_);
    }

    // Goes from the dependent objects to what they rest on: readers, writers, groups, the service,
    // the participants. The factory comes last because each library call before it still needs
    // worker_.
    void TearDown() override
    {
        DAVEReturnCode_t reason = DAVE_RETCODE_OK;
        for (DAVEPsReader *reader : readers_) {
            // Lets a test leave its read conditions behind; they are gone before their reader is
            // destroyed.
            DAVEPsReader_destroyAllConditions(reader, &reason, worker_);
            EXPECT_TRUE(DAVEParticipant_destroyLocalReader(subscriber_, &reason, nullptr, reader, worker_));
        }
        deleteWriters();
        for (DAVEPsGroup *group : groups_) {
            EXPECT_TRUE(DAVEParticipant_destroyGroup(subscriber_, &reason, group, worker_));
        }
        EXPECT_TRUE(DAVEPsService_delete(service_, &reason, worker_));
        for (DAVEParticipant *participant : {publisher_, subscriber_}) {
            // TearDown() also runs after SetUp() has stopped at a fatal failure, so a participant
            // may be null here.
            if (participant != nullptr) {
                EXPECT_TRUE(DAVEParticipant_preShutdownWakeup(participant, &reason, worker_));
                EXPECT_TRUE(DAVEParticipant_shutdown(participant, &reason, worker_));
                EXPECT_TRUE(DAVEParticipant_delete(participant, &reason, worker_));
            }
        }
        ZIZOWorkerFactory_delete(factory_);
        HeapCheckedTest::TearDown();
    }

    // Returns null only when the creation itself fails. A participant that was made but could not
    // be enabled is returned as well, so that TearDown() still gets to delete it.
    DAVEParticipant *newParticipant(uint32_t instance)
    {
        DAVEParticipantProperty property;
        DAVEParticipantProperty_initialize(&property);
        DAVEParticipantSettings settings;
        DAVEParticipantSettings_initialize(&settings);
        settings.domainId = kDomain;
        std::snprintf(settings.threadParticipantId, sizeof settings.threadParticipantId, "r%04u", instance);
        // With no multicast address to receive on, the participants find each other through the
        // loopback peer set below.
        settings.multicastReceiveAddressCount = 0;
        settings.initialPeerCount = 1;
        settings.initialPeers[0] = "4@127.0.0.1";
        settings.announcementPeriod = VOXNtpTime{0, 0x33333333u};  // 200 ms
        // Only the last word tells the participants apart, so each needs an instance number of its
        // own.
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
        // Topic scope with ordered access, the counterpart of WriterOptions::ordered on the
        // writer's side.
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
            // A failure to enable is reported but does not stop the helper: the group is still
            // recorded and so destroyed after the test.
            EXPECT_TRUE(DAVEPsGroup_enable(group, &reason, worker_));
            groups_.push_back(group);
        }
        return group;
    }

    // A starting point that a test can alter before it calls newReader(). The depth matters only
    // with keepAll false; a keep-last reader then holds that many samples for each instance.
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
            // Recorded before it is enabled, so that a reader whose enabling fails is destroyed
            // after the test too.
            readers_.push_back(reader);
            EXPECT_TRUE(DAVEPsReader_enable(reader, &reason, worker_)) << reason;
        }
        return reader;
    }

    // Takes only a reader that is still in readers_: erasing the end iterator is undefined. Unlike
    // TearDown() it leaves the reader's conditions to the caller, and the pointer must not be used
    // afterwards.
    void dropReader(DAVEPsReader *reader)
    {
        DAVEReturnCode_t reason = DAVE_RETCODE_OK;
        EXPECT_TRUE(DAVEParticipant_destroyLocalReader(subscriber_, &reason, nullptr, reader, worker_)) << reason;
        readers_.erase(std::find(readers_.begin(), readers_.end(), reader));
    }

    // Creates the writer on the engine beneath publisher_ and keeps a shared reference in
    // writers_. The result is null, with nothing recorded, when there is no engine or it makes no
    // writer.
    std::shared_ptr<vox::rtps::Writer> newWriter(const WriterOptions &options)
    {
        vox::rtps::WriterConfig config;
        config.qos.reliability =
                options.reliable ? vox::disc::ReliabilityKind::Reliable : vox::disc::ReliabilityKind::BestEffort;
        config.qos.history = options.keepAll ? vox::disc::HistoryKind::KeepAll : vox::disc::HistoryKind::KeepLast;
        // With keepAll false the writer therefore keeps just the latest sample of each instance.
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
        // Comes after the ordered block and replaces its settings: ordered and coherent together
        // without groupScope end with topic scope and orderedAccess false.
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
        // The id is read first because `writer` may refer to an element of writers_ itself, as
        // when deleteWriters() passes writers_.back(). After the erase the reference must not be
        // used.
        const vox::rtps::EntityId id = writer->guid().entityId;
        writers_.erase(std::find(writers_.begin(), writers_.end(), writer));
        engine->deleteWriter(id);
    }

    void deleteWriters()
    {
        // Ends because each deleteWriter() removes one entry.
        while (!writers_.empty()) {
            deleteWriter(writers_.back());
        }
    }

    // Any kind but Alive sends the key alone, and `value` is then ignored. Samples written without
    // a time all carry the same one, 100 s, so a test of ordering by source time has to pass its
    // own.
    static void write(vox::rtps::Writer &writer, int32_t key, int32_t value, ChangeKind kind = ChangeKind::Alive,
                      VOXNtpTime time = VOXNtpTime{100, 0})
    {
        const std::vector<uint8_t> payload = encode(key, value, kind != ChangeKind::Alive);
        const vox::rtps::KeyHash hash = keyHashOf(key);
        // A failed assertion leaves only this helper; the test goes on, marked as failed.
        ASSERT_EQ(VOX_RETCODE_OK, writer.write(payload.data(), payload.size(), &hash, kind, time, 5s));
    }

    // Both sides matched: the reader its `count` writers, and every writer of the test its readers
    // (a write before the writer knows the reader reaches nobody).
    bool matched(DAVEPsReader *reader, int32_t count)
    {
        return waitUntil([&] {
            DAVESubscriptionMatchedStatus status{};
            DAVEPsReader_getSubscriptionMatchStatus(reader, &status, VOX_FALSE, worker_);
            // Looks at each writer still in writers_, so the wait cannot succeed while one of them
            // is meant to stay unmatched. One known reader is enough for a writer, whichever
            // reader that is.
            for (const auto &writer : writers_) {
                if (writer->matchedReaderCount() == 0) {
                    return false;
                }
            }
            return status.currentCount == count;
        });
    }

    // Borrows the samples, copies them and returns the loan before it ends, so a test never holds
    // memory of the reader.
    std::vector<Got> lend(DAVEPsReader *reader, bool take, uint32_t sampleStates = DAVE_ANY_SAMPLE_STATE,
                          uint32_t viewStates = DAVE_ANY_VIEW_STATE, uint32_t instanceStates = DAVE_ANY_INSTANCE_STATE,
                          int32_t max = -1)
    {
        void **data = nullptr;
        DAVESampleInfo *infos = nullptr;
        int32_t count = 0;
        DAVEReturnCode_t reason = DAVE_RETCODE_OK;
        // Read and take have the same signature, so one call below serves both.
        auto call = take ? &DAVEPsReader_take : &DAVEPsReader_read;
        // Finding no sample must count as success too, with count left at 0.
        EXPECT_TRUE(call(reader, &reason, &data, &count, &infos, max, sampleStates, viewStates, instanceStates,
                         worker_));
        std::vector<Got> out;
        for (int32_t i = 0; i < count; ++i) {
            const auto *pair = static_cast<const Pair *>(data[i]);
            out.push_back(Got{pair->key, infos[i].validData ? pair->value : -1, infos[i]});
        }
        // An empty result has no loan to return. Otherwise the loan goes back only now, after the
        // loop has copied from it.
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
inline int64_t receivedSamples(DAVEPsReader *reader, ZIZOWorker *worker)
{
    // Starts zeroed, so a call that fills in nothing gives 0.
    DAVEReaderProtocolStatus status{};
    DAVEPsReader_getDataReaderProtocolStatus(reader, &status, VOX_FALSE, worker);
    return status.receivedSampleCount;
}

inline int64_t cachedSamples(DAVEPsReader *reader, ZIZOWorker *worker)
{
    DAVEReaderCacheStatus cache{};
    DAVEPsReader_getDataReaderCacheStatus(reader, &cache, worker);
    return cache.sampleCount;
}

}  // namespace readertest

#endif
