/* Readers of the presentation layer: the history behind an engine reader, read and take with
 * loans, conditions and statuses. */
#include "dave/dave_reader.h"
#include "dave/dave_discovery_data.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <set>
#include <tuple>
#include <utility>
#include <new>
#include <system_error>

#include "cdr/cdr_stream.h"
#include "compress/compress_payload.h"
#include "dave/dave_condition.h"
#include "dave/dave_content_filter.h"
#include "dave/dave_group.h"
#include "dave/dave_log.h"
#include "dave/dave_participant_engine.h"
#include "dave/dave_reader_cache.h"
#include "dave/dave_reader_impl.h"
#include "dave/dave_topic_impl.h"
#include "dave/dave_discovery_data_impl.h"
#include "dave/dave_instance_state_impl.h"
#include "dave/dave_type_plugin.h"
#include "dave/dave_vocabulary.h"
#include "dave/dave_writer.h"
#include "osapi/osapi_clock.h"
#include "osapi/osapi_object.h"
#include "osapi/osapi_scope.hpp"
#include "osapi/osapi_time.h"
#include "rtps/rtps_endpoint.h"
#include "rtps/rtps_local_delivery.h"
#include "rtps/rtps_participant.h"
#include "zizo/zizo_area_levels.h"
#include "zizo/zizo_worker.h"

#define DAVE_READER_LOG_BAD_PARAMETER(what)                                                                  \
    VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, \
                             "%s\n", (what))

using namespace vox;
using namespace vox::dave::reader;

namespace {

/* Which samples a read or take selects. */
struct Selection {
    uint32_t sampleStates = DAVE_ANY_SAMPLE_STATE;
    uint32_t viewStates = DAVE_ANY_VIEW_STATE;
    uint32_t instanceStates = DAVE_ANY_INSTANCE_STATE;
    const DAVEPsSampleFilter *filter = nullptr;
    const DAVEPsIndexCondition *index = nullptr;
    /* Only this instance (NULL: all). */
    const Key *instance = nullptr;
    /* The first instance after this key that has matching samples. */
    const Key *after = nullptr;
    bool next = false;
};

/* A status raised inside the reader's mutex, dispatched after it is released. */
struct PendingStatus {
    int32_t event;
    uint32_t bit;
    union {
        DAVERequestedDeadlineMissedStatus deadline;
        DAVESampleRejectedStatus rejected;
        DAVESampleLostStatus lost;
        DAVEReaderLivelinessChangedStatus liveliness;
        DAVERequestedIncompatibleQosStatus incompatible;
        DAVESubscriptionMatchedStatus matched;
    } data;
};

/* The few statuses one received sample raises, kept in place: nothing to allocate per sample. */
struct SampleStatuses {
    static constexpr std::size_t kCapacity = 3;
    PendingStatus items[kCapacity];
    std::size_t count = 0;

    void push_back(const PendingStatus &status)
    {
        if (count < kCapacity) {
            items[count++] = status;
        }
    }
    bool empty() const { return count == 0; }
};

void setReason(DAVEReturnCode_t *reason, DAVEReturnCode_t value)
{
    if (reason != nullptr) {
        *reason = value;
    }
}

bool isInfinite(const VOXNtpTime &time)
{
    return time.sec >= VOX_NTP_TIME_SEC_MAX;
}

bool isZero(const VOXNtpTime &time)
{
    return time.sec == 0 && time.frac == 0;
}

SteadyClock::duration toDuration(const VOXNtpTime &time)
{
    if (time.sec < 0) {
        return SteadyClock::duration::zero();
    }
    if (isInfinite(time)) {
        return std::chrono::hours(24 * 365 * 100);
    }
    int64_t sec = 0;
    uint32_t nanosec = 0;
    VOXNtpTime_unpackToNanosec(&time, &sec, &nanosec);
    return std::chrono::duration_cast<SteadyClock::duration>(std::chrono::seconds(sec) +
                                                             std::chrono::nanoseconds(nanosec));
}

VOXNtpTime wallNow()
{
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
    VOXNtpTime out{};
    VOXNtpTime_packFromNanosec(&out, nanos / 1000000000, static_cast<uint32_t>(nanos % 1000000000));
    return out;
}

/* The reception time of a sample offered now: on a thread dispatching a received message, when
 * that message was taken in (the clock read once for all the samples it carries, which a busy
 * receive thread otherwise read once each); elsewhere, now. */
VOXNtpTime receptionNow()
{
    if (!rtps::local::receiving()) {
        return wallNow();
    }
    thread_local uint64_t message = 0;
    thread_local VOXNtpTime at{};
    const uint64_t count = rtps::threadReceiveCount();
    if (count != message) {
        message = count;
        at = wallNow();
    }
    return at;
}

VOXNtpTime addTime(const VOXNtpTime &a, const VOXNtpTime &b)
{
    if (isInfinite(a) || isInfinite(b)) {
        return VOXNtpTime VOX_NTP_TIME_INFINITE;
    }
    VOXNtpTime out{a.sec + b.sec, a.frac + b.frac};
    if (out.frac < a.frac) {
        ++out.sec;
    }
    if (out.sec >= VOX_NTP_TIME_SEC_MAX) {
        return VOXNtpTime VOX_NTP_TIME_INFINITE;
    }
    return out;
}

VOXNtpTime subtractTime(const VOXNtpTime &a, const VOXNtpTime &b)
{
    VOXNtpTime out{a.sec - b.sec, a.frac - b.frac};
    if (a.frac < b.frac) {
        --out.sec;
    }
    return out;
}

int compareTime(const VOXNtpTime &a, const VOXNtpTime &b)
{
    return VOXNtpTime_compare(&a, &b);
}

DAVEInstanceHandle handleOf(const Key &key)
{
    DAVEInstanceHandle handle{};
    std::memcpy(handle.value, key.data(), key.size());
    handle.length = 16;
    handle.isValid = 1;
    return handle;
}

DAVEInstanceHandle handleOf(const rtps::Guid &guid)
{
    DAVEInstanceHandle handle{};
    const DAVEOctetGuid octets = dave::toDaveOctets(guid);
    std::memcpy(handle.value, octets.value, sizeof(handle.value));
    handle.length = 16;
    handle.isValid = 1;
    return handle;
}

bool keyOf(const DAVEInstanceHandle *handle, Key *key)
{
    if (handle == nullptr || handle->isValid == 0) {
        return false;
    }
    std::memcpy(key->data(), handle->value, key->size());
    return true;
}

int32_t policyIdOf(uint32_t incompatibleBit)
{
    switch (incompatibleBit) {
    case disc::kIncompatibleReliability: return DAVE_QOS_POLICY_ID_RELIABILITY;
    case disc::kIncompatibleOwnership: return DAVE_QOS_POLICY_ID_OWNERSHIP;
    case disc::kIncompatiblePresentation: return DAVE_QOS_POLICY_ID_PRESENTATION;
    case disc::kIncompatibleLiveliness: return DAVE_QOS_POLICY_ID_LIVELINESS;
    case disc::kIncompatibleDurability: return DAVE_QOS_POLICY_ID_DURABILITY;
    case disc::kIncompatibleDeadline: return DAVE_QOS_POLICY_ID_DEADLINE;
    case disc::kIncompatibleLatencyBudget: return DAVE_QOS_POLICY_ID_LATENCYBUDGET;
    case disc::kIncompatibleDestinationOrder: return DAVE_QOS_POLICY_ID_DESTINATIONORDER;
    case disc::kIncompatibleDataRepresentation: return DAVE_QOS_POLICY_ID_DATA_REPRESENTATION;
    case disc::kIncompatibleTypeConsistency: return DAVE_QOS_POLICY_ID_TYPE_CONSISTENCY;
    default: return 0;
    }
}

/* Query classes registered per participant. */
struct QueryClassEntry {
    DAVEParticipant *participant;
    std::string name;
    DAVEPsQueryClass queryClass;
};
std::mutex g_queryClassMutex;
std::vector<QueryClassEntry> g_queryClasses;

/* Open coherent or ordered access of reader groups. */
std::mutex g_accessMutex;
std::map<const DAVEPsGroup *, int32_t> g_access;

/* Group-scope coherent sets held by subscribers. A set is one publisher's: known by that
 * publisher's participant and the group sequence number of the set's first change. */
struct GroupSetKey {
    rtps::GuidPrefix prefix{};
    rtps::SequenceNumber start = 0;
    auto operator<=>(const GroupSetKey &) const = default;
    bool operator==(const GroupSetKey &) const = default;
};

/* One reader's part of a set from one writer. */
struct GroupPart {
    DAVEPsReader *reader = nullptr;
    rtps::Guid writer{};
    std::vector<rtps::Sample> samples;
    bool complete = true;
};

struct GroupSet {
    // The publisher's writers that wrote in the set (told by each writer's last change).
    std::vector<rtps::EntityId> writers;
    std::vector<GroupPart> parts;
};

/* A resolved set on its way into the readers' histories. */
struct GroupRelease {
    std::vector<GroupPart> parts;
    bool complete = true;
};

struct SubscriberSets {
    // The subscriber's readers that hold group-scope sets.
    std::vector<DAVEPsReader *> readers;
    std::map<GroupSetKey, GroupSet> open;
    // Sets given up as incomplete (recent ones): parts of them that come later follow them.
    std::deque<GroupSetKey> givenUp;
    // Releases in progress (a reader that goes waits for them: they may reach it).
    int32_t releasing = 0;
};
constexpr std::size_t kGivenUpKept = 64;

/* Set on a thread that puts a coherent set into readers' histories: the entries those readers
 * take meanwhile enter hidden, and are shown together once all are in, so that a reader never
 * shows part of a set. Other readers (a listener's writes reaching one) are not affected. */
struct Hiding {
    const DAVEPsReader *const *readers = nullptr;
    std::size_t count = 0;
};
thread_local Hiding t_hiding;
struct HideArrivals {
    HideArrivals(const DAVEPsReader *const *readers, std::size_t count) : previous(t_hiding)
    {
        t_hiding = Hiding{readers, count};
    }
    ~HideArrivals() { t_hiding = previous; }
    HideArrivals(const HideArrivals &) = delete;
    HideArrivals &operator=(const HideArrivals &) = delete;
    Hiding previous;
};
bool hidingArrivalsOf(const DAVEPsReader *reader)
{
    return std::find(t_hiding.readers, t_hiding.readers + t_hiding.count, reader) != t_hiding.readers + t_hiding.count;
}

std::mutex g_groupSetMutex;
std::condition_variable g_groupSetIdle;
std::map<const DAVEPsGroup *, SubscriberSets> g_groupSets;

}  // namespace

namespace {

/* The reader's type operations over a registered type plug-in, attached to the reader as an
 * endpoint of its participant. */
struct PluginAdapter {
    DAVETypePlugin plugin{};
    void *participantData = nullptr;
    void *endpointData = nullptr;
    bool attached = false;
    std::string typeName;
    // The encapsulation of the last sample decoded: key hashes are computed in its encoding.
    uint16_t encapsulation = 1;

    static void *create(void *data)
    {
        auto *self = static_cast<PluginAdapter *>(data);
        return self->plugin.createSample(self->endpointData);
    }
    static void destroy(void *data, void *sample)
    {
        auto *self = static_cast<PluginAdapter *>(data);
        self->plugin.deleteSample(self->endpointData, sample);
    }
    static bool stream(PluginAdapter *self, VOXCdrStream *stream, const uint8_t *payload, uint32_t length)
    {
        if (payload == nullptr || length < 4) {
            return false;
        }
        VOXCdrStream_init(stream);
        VOXCdrStream_set(stream, const_cast<char *>(reinterpret_cast<const char *>(payload)), length);
        self->encapsulation = static_cast<uint16_t>((payload[0] << 8) | payload[1]);
        return true;
    }
    static VOXBoolean deserialize(void *data, void *sample, const uint8_t *payload, uint32_t length)
    {
        auto *self = static_cast<PluginAdapter *>(data);
        VOXCdrStream cdr;
        if (!stream(self, &cdr, payload, length)) {
            return VOX_FALSE;
        }
        void *target = sample;
        VOXBoolean drop = VOX_FALSE;
        return self->plugin.deserialize(self->endpointData, &target, &drop, &cdr, VOX_TRUE, VOX_TRUE, nullptr) &&
                               !drop
                       ? VOX_TRUE
                       : VOX_FALSE;
    }
    static VOXBoolean deserializeKey(void *data, void *sample, const uint8_t *payload, uint32_t length)
    {
        auto *self = static_cast<PluginAdapter *>(data);
        VOXCdrStream cdr;
        if (!stream(self, &cdr, payload, length)) {
            return VOX_FALSE;
        }
        if (self->plugin.deserializeKeySample != nullptr) {
            return self->plugin.deserializeKeySample(self->endpointData, sample, &cdr, VOX_TRUE, VOX_TRUE, nullptr);
        }
        void *target = sample;
        VOXBoolean drop = VOX_FALSE;
        return self->plugin.deserializeKey(self->endpointData, &target, &drop, &cdr, VOX_TRUE, VOX_TRUE, nullptr);
    }
    static VOXBoolean copy(void *data, void *destination, const void *source)
    {
        auto *self = static_cast<PluginAdapter *>(data);
        return self->plugin.copySample(self->endpointData, destination, source);
    }
    static VOXBoolean keyHash(void *data, const void *sample, uint8_t out[16])
    {
        auto *self = static_cast<PluginAdapter *>(data);
        if (self->plugin.getKeyKind == nullptr || self->plugin.getKeyKind() == DAVE_TYPE_PLUGIN_NO_KEY ||
            self->plugin.instanceToKeyHash == nullptr) {
            std::memset(out, 0, 16);
            return VOX_TRUE;
        }
        DAVEInstanceHandle hash{};
        if (!self->plugin.instanceToKeyHash(self->endpointData, &hash, sample, self->encapsulation)) {
            return VOX_FALSE;
        }
        std::memcpy(out, hash.value, 16);
        return VOX_TRUE;
    }

    static VOXBoolean serialize(void *data, const void *sample, uint8_t *buffer, uint32_t *length)
    {
        auto *self = static_cast<PluginAdapter *>(data);
        constexpr uint16_t kCdrLittleEndian = 1;
        if (buffer == nullptr) {
            uint32_t size = 0;
            if (self->plugin.getSerializedSampleSize != nullptr) {
                size = self->plugin.getSerializedSampleSize(self->endpointData, VOX_TRUE, kCdrLittleEndian, 0, sample);
            }
            if (size == 0 && self->plugin.getSerializedSampleMaxSize != nullptr) {
                size = self->plugin.getSerializedSampleMaxSize(self->endpointData, VOX_TRUE, kCdrLittleEndian, 0);
            }
            *length = size;
            return size != 0 ? VOX_TRUE : VOX_FALSE;
        }
        VOXCdrStream stream;
        VOXCdrStream_init(&stream);
        VOXCdrStream_set(&stream, reinterpret_cast<char *>(buffer), *length);
        if (!self->plugin.serialize(self->endpointData, sample, &stream, VOX_TRUE, kCdrLittleEndian, VOX_TRUE,
                                    nullptr)) {
            return VOX_FALSE;
        }
        *length = static_cast<uint32_t>(stream._currentPosition - stream._buffer);
        return VOX_TRUE;
    }

    /* Attaches the participant's registered type `typeName`; false when it is not registered or
     * lacks an operation the reader needs. */
    bool attach(DAVEParticipant *participant, const char *name, ZIZOWorker *worker)
    {
        const DAVETypePlugin *registered = DAVEParticipant_lookupTypePlugin(participant, name, worker);
        if (registered == nullptr || registered->createSample == nullptr || registered->deleteSample == nullptr ||
            registered->deserialize == nullptr || registered->copySample == nullptr) {
            return false;
        }
        plugin = *registered;
        if (plugin.onParticipantAttached != nullptr) {
            participantData = plugin.onParticipantAttached(
                    DAVEParticipant_getTypeRegistrationData(participant, name, worker), nullptr, VOX_TRUE, nullptr,
                    plugin.typeCode);
        }
        if (plugin.onEndpointAttached != nullptr) {
            DAVETypePluginEndpointInfo info{};
            info.endpointKind = DAVE_TYPE_PLUGIN_ENDPOINT_KIND_READER;
            info.initialSampleCount = 1;
            info.maximumSampleCount = -1;
            info.typePlugin = &plugin;
            endpointData = plugin.onEndpointAttached(participantData, &info, VOX_TRUE, nullptr, nullptr);
            if (endpointData == nullptr) {
                detach();
                return false;
            }
        }
        try {
            typeName = name;
        } catch (const std::bad_alloc &) {
            detach();
            return false;
        }
        DAVEParticipant_useType(participant, name, 1, worker);
        attached = true;
        return true;
    }

    void detach()
    {
        if (endpointData != nullptr && plugin.onEndpointDetached != nullptr) {
            plugin.onEndpointDetached(endpointData);
        }
        if (participantData != nullptr && plugin.onParticipantDetached != nullptr) {
            plugin.onParticipantDetached(participantData);
        }
        endpointData = nullptr;
        participantData = nullptr;
    }

    DAVEPsReaderTypeSupport table()
    {
        return DAVEPsReaderTypeSupport{this,
                                       &create,
                                       &destroy,
                                       &deserialize,
                                       plugin.deserializeKeySample != nullptr || plugin.deserializeKey != nullptr
                                               ? &deserializeKey
                                               : nullptr,
                                       &copy,
                                       &keyHash,
                                       plugin.serialize != nullptr ? &serialize : nullptr,
                                       plugin.deserializeOverwrites,
                                       DAVETypePlugin_boundedSampleMaxSize(&plugin, endpointData)};
    }
};

}  // namespace

/* The reader: its history and everything the engine tells it. */
struct DAVEPsReader : rtps::ReaderListener, rtps::MatchListener {
    DAVEParticipant *participant = nullptr;
    DAVEPsService *service = nullptr;
    DAVEPsGroup *group = nullptr;
    DAVEPsEndpoint *endpoint = nullptr;
    ZIZOWorkerFactory *factory = nullptr;
    ZIZOExclusiveArea *conditionEa = nullptr;

    DAVEPsReaderQos qos{};
    std::vector<uint8_t> userData;
    std::string entityName;
    std::string roleName;
    // The participant's registered type, when the QoS gives no type support of its own.
    PluginAdapter plugin;

    std::mutex mutex;
    // Guarded by `mutex`.
    std::map<Key, Instance *> instances;
    uint64_t nextSerial = 1;
    int64_t sampleCount = 0;
    int64_t sampleCountPeak = 0;
    // Dropped samples and instance counts of the cache status.
    CacheCounters cache;
    // Set once a writer with a finite lifespan matched: its samples expire in the history (the
    // timer runs). The shortest such lifespan sets the timer's tick (guarded by `mutex`).
    std::atomic<bool> writerLifespans{false};
    VOXNtpTime shortestWriterLifespan = osapi::kNtpTimeInfinite;
    // Counts the QoS changes accepted since the reader was created.
    std::atomic<int64_t> propertyChangeEpoch{0};
    Loan::Table loans;
    /* List nodes of entries that left the history, linked again by the next entries: adding and
     * removing a sample allocates no node (at most kSpareLinks are kept). */
    std::list<Entry *> spareLinks;
    // Returned loans kept for the next read or take (their arrays keep their room), and scratch
    // of a lend: nothing is allocated per read or take once these have grown.
    std::vector<Loan *> spareLoans;
    std::vector<int32_t> lendRanks;
    std::vector<Key> lendTouched;
    uint64_t lendPasses = 0;
    std::vector<DAVEPsReadCondition *> readConditions;
    std::vector<DAVEPsReadCondition *> queryConditions;
    std::vector<DAVEPsIndexCondition *> indexConditions;
    std::vector<Index *> indexes;
    std::map<rtps::Guid, RemoteWriter> writers;
    // The writers matched now: a match or unmatch told twice counts once.
    std::set<rtps::Guid> matchedWriters;
    // Samples in the history per writer (for the per-remote-writer limit).
    std::map<rtps::Guid, int32_t> samplesPerWriter;
    // The writers whose samples the reader takes, in the order it first took one, while
    // max_remote_writers is limited (dave_reader limits section).
    std::vector<rtps::Guid> admittedWriters;
    DAVERequestedDeadlineMissedStatus deadlineStatus{};
    DAVESampleRejectedStatus rejectedStatus{};
    DAVESampleLostStatus lostStatus{};
    DAVEReaderLivelinessChangedStatus livelinessStatus{};
    DAVERequestedIncompatibleQosStatus incompatibleStatus{};
    DAVESubscriptionMatchedStatus matchedStatus{};
    std::vector<uint8_t> nextSampleBuffer;
    // The sample last refused for want of room, per writer: the engine offers it again from the
    // writer's repairs, and each refusal of the same sample counts once. Guarded by `mutex`.
    std::map<rtps::Guid, rtps::SequenceNumber> lastRefused;
    // Set when a sample was refused: a take that makes room asks the engine for repairs at once.
    std::atomic<bool> refusedSince{false};
    // Samples with data the content filter and the time-based filter kept out (and the octets of
    // both together): read by the status getters without the history lock.
    std::atomic<int64_t> contentFiltered{0};
    std::atomic<int64_t> timeFiltered{0};
    std::atomic<int64_t> filteredBytes{0};
    // The writers (and what of theirs: a sample, or a key) whose changes did not decode and were
    // dropped, each reported once. A leaf lock, taken on a receive thread only for a change that
    // did not decode.
    std::mutex undecodedMutex;
    std::vector<std::pair<rtps::Guid, bool>> undecodedReported;
    void reportUndecoded(const rtps::Guid &writer, bool keyOnly);

    // Coherent sets (subscriber with coherent access of topic or group scope; set at enable):
    // the changes of a writer's open set wait here until the set is complete, then enter the
    // history together. Guarded by `coherentMutex` (taken without `mutex`).
    bool coherentSets = false;
    bool dropIncompleteSets = false;
    struct CoherentHold {
        rtps::SequenceNumber start = 0;
        std::vector<rtps::Sample> samples;
        bool broken = false;  // the writer reported changes lost while the set was open
    };
    std::mutex coherentMutex;
    std::map<rtps::Guid, CoherentHold> coherentHolds;
    // Changes of complete sets the history refused (resource limits), oldest first: still
    // unacknowledged, they enter as takes make room (retryRefused).
    std::deque<rtps::Sample> refusedSetChanges;
    // Group access scope: a writer's complete part of a group's set waits in the subscriber
    // until every reader of the subscriber has its parts of the set (offerGroupPart). The
    // matched writers count for that; guarded by g_groupSetMutex.
    bool groupSets = false;
    std::set<rtps::Guid> groupMatched;

    // The engine reader: made at enable, deleted before the history is freed.
    std::atomic<bool> enabled{false};
    std::mutex enableMutex;
    // The engine keeps the reader; holding it weakly lets a participant shut down first.
    std::weak_ptr<rtps::Reader> engineReader;
    // Guards `engineReader` alone, for the receive threads (enableMutex is held while the engine
    // reader is made, which may deliver on the same thread).
    std::mutex engineRefMutex;
    bool hasEngineReader = false;
    rtps::EntityId entityId{};
    rtps::Participant *engine = nullptr;  // valid while engine callbacks may run

    // Remote writer queues: local code feeding this reader as writers that are not on the
    // network. Guarded by `mutex`.
    struct RemoteQueue {
        int32_t strength = 0;
        rtps::SequenceNumber nextSn = 1;
    };
    std::map<rtps::Guid, RemoteQueue> remoteQueues;

    // Protocol counters: the engine's, moved by the setters' offsets; changes are measured from
    // the values of the last read that cleared them. Guarded by `protocolMutex` (taken without
    // `mutex`; the engine's own lock is taken inside it).
    std::mutex protocolMutex;
    DAVEReaderProtocolStatus protocolOffset{};
    DAVEReaderProtocolStatus protocolBase{};
    std::map<rtps::Guid, DAVEReaderMatchedPublicationProtocolStatus> matchedProtocolOffset;
    std::map<rtps::Guid, DAVEReaderMatchedPublicationProtocolStatus> matchedProtocolBase;

    // Application acknowledgment mode of a reliable reader (0: protocol; 1: automatic, when the
    // application is done with a sample it read or took; 2, 3: explicit). Set at enable.
    int32_t appAckMode = 0;

    // The timer of deadlines, lifespans and purges.
    std::thread timer;
    std::condition_variable timerWake;
    bool timerStop = false;  // guarded by `mutex`

    // Engine callbacks (receive and event threads).
    void onSample(const rtps::Sample &sample) override;
    /* A sample of the engine (fill NULL: decoded by the type support) or one made inside the
     * process by `fill` (builtin topics). */
    void onSampleFrom(const rtps::Sample &sample, const dave::LocalSampleFill *fill);
    bool offerSample(const rtps::Sample &sample) override;
    bool offerSampleNow(const rtps::Sample &sample, const dave::LocalSampleFill *fill = nullptr);
    bool restorePayload(const rtps::Sample &sample, std::vector<uint8_t> *out) const;
    void releaseCoherentSet(std::vector<rtps::Sample> &samples, bool complete);
    // Acknowledgments of changes held in coherent sets (the engine holds them back until the
    // changes entered the history or were dropped on purpose).
    std::shared_ptr<rtps::Reader> engineReaderNow();
    void releaseAcknowledgments(rtps::Reader *engineNow, const rtps::Sample *samples, std::size_t count);
    void keepRefused(rtps::Reader *engineNow, const rtps::Sample *samples, std::size_t count);
    void retryRefused();
    // Shows the entries a coherent set entered hidden, at once.
    void revealHidden();
    void settleCoherentSet(std::vector<rtps::Sample> &samples, bool complete);
    void offerGroupPart(std::vector<rtps::Sample> &samples, bool complete);
    void dropCoherentSet(const rtps::Guid &writer);
    void onSamplesLost(const rtps::Guid &writer, uint64_t count) override;
    void onLivelinessChanged(const rtps::Guid &writer, bool alive) override;
    // Data available for the samples of one received message, raised once they are all in.
    std::atomic<bool> dataAvailableDeferred{false};
    void onDeliveryEnd() override
    {
        if (dataAvailableDeferred.exchange(false)) {
            dispatch(nullptr, 0, true, threadWorker());
        }
    }
    void onMatched(const rtps::Guid &remote) override;
    void onMatchedChanged(const rtps::Guid &remote) override;
    void onUnmatched(const rtps::Guid &remote) override;
    void onIncompatibleQos(const rtps::Guid &remote, uint32_t policies) override;

    ZIZOWorker *threadWorker() { return ZIZOWorkerFactory_assertWorkerPerThread(factory); }

    // Entries of samples that left the history, kept for the next samples that arrive: the
    // steady path allocates no entry per sample. Guarded by entryPoolMutex (taken alone, or
    // inside `mutex`).
    std::mutex entryPoolMutex;
    std::vector<Entry *> entryPool;
    static constexpr std::size_t kEntryPoolMax = 1024;
    // A blank entry: a kept one, or a new one (NULL when out of memory).
    Entry *newEntry();

    // Everything below is called with `mutex` held.
    // Whether accepted samples stamp their instance with the steady time (a deadline or a
    // time-based filter reads it). When such a policy is set later, stampInstances starts every
    // instance's deadline period then; the filter lets the next sample of each instance through.
    bool timesSamples() const
    {
        return !isInfinite(qos.deadline) || !isZero(qos.timeBasedFilter.minimumSeparation);
    }
    void stampInstances();
    Instance *findInstance(const Key &key);
    void freeEntry(Entry *entry);
    // Deletes the samples kept with pooled entries (before the type support changes or goes).
    void dropSpareSamples();
    void removeEntry(Entry *entry);
    /* Under the lock: appends the entry to its instance's samples, with a kept list node if
     * there is one (may throw std::bad_alloc otherwise). */
    void linkEntry(Instance *instance, Entry *entry)
    {
        if (spareLinks.empty()) {
            instance->samples.push_back(entry);
        } else {
            spareLinks.front() = entry;
            instance->samples.splice(instance->samples.end(), spareLinks, spareLinks.begin());
        }
        entry->position = std::prev(instance->samples.end());
    }
    /* Under the lock: takes the entry out of its instance's samples, keeping the list node. */
    void unlinkEntry(Entry *entry)
    {
        constexpr std::size_t kSpareLinks = 64;
        if (spareLinks.size() < kSpareLinks) {
            spareLinks.splice(spareLinks.end(), entry->instance->samples, entry->position);
        } else {
            entry->instance->samples.erase(entry->position);
        }
    }
    /* Under the lock, once a writer is no longer matched: its count goes if no sample is left. */
    void forgetEmptyCount(const rtps::Guid &writer)
    {
        auto counted = samplesPerWriter.find(writer);
        if (counted != samplesPerWriter.end() && counted->second <= 0) {
            samplesPerWriter.erase(counted);
        }
    }
    void purgeInstanceIfDone(Instance *instance);
    // Reader resource limits (the section "Reader resource limits" below).
    bool admitsWriter(const rtps::Guid &writer);
    bool instanceAdmitsWriter(const Instance *instance, const rtps::Guid &writer) const;
    int32_t instanceLimit() const;
    bool removeInstanceForRoom();
    bool loanFits(int32_t *maxSamples) const;
    void addInvalidSample(Instance *instance, const rtps::Guid &writer, rtps::SequenceNumber sn,
                          const VOXNtpTime &sourceTime, bool hasSourceTime);
    bool ownershipAccepts(Instance *instance, const rtps::Guid &writer);
    void writerLeaves(const rtps::Guid &writer);
    void leaveInstance(Instance *instance, const rtps::Guid &writer, bool addInvalid);
    bool entryMatches(const Entry *entry, uint32_t sampleStates, uint32_t viewStates, uint32_t instanceStates) const;
    bool selects(const Entry *entry, const Selection &selection, const DAVESampleInfo *info) const;
    void fillInfo(const Entry *entry, DAVESampleInfo *info) const;
    void collect(const Selection &selection, int32_t maxSamples, std::vector<Entry *> *out);
    void updateConditions(ZIZOWorker *worker);
    bool conditionHolds(uint32_t sampleStates, uint32_t viewStates, uint32_t instanceStates,
                        const DAVEPsSampleFilter *filter, const DAVEPsIndexCondition *index) const;
    // Whether samples may expire: the reader's lifespan, or a matched writer's, is finite.
    bool expires() const { return !isInfinite(qos.lifespan) || writerLifespans.load(std::memory_order_relaxed); }
    // The lifespan of a writer's samples: the shorter of the writer's and the reader's own.
    VOXNtpTime lifespanOf(const rtps::Guid &writer) const
    {
        if (!writerLifespans.load(std::memory_order_relaxed)) {
            return qos.lifespan;
        }
        auto known = writers.find(writer);
        if (known == writers.end() || compareTime(known->second.lifespan, qos.lifespan) >= 0) {
            return qos.lifespan;
        }
        return known->second.lifespan;
    }
    void noteWriterLifespan(const VOXNtpTime &lifespan);
    void expire(const VOXNtpTime &now);
    void runTimerPass(std::vector<PendingStatus> *pending);
    // Application acknowledgment (appAckMode non-zero): a sample kept in the history stays
    // unacknowledged to its writer until released.
    void appAckHold(const Entry *entry);
    void appAckRelease(const Entry *entry);

    // Outside `mutex`.
    void dispatch(const std::vector<PendingStatus> &pending, bool dataAvailable, ZIZOWorker *worker)
    {
        dispatch(pending.data(), pending.size(), dataAvailable, worker);
    }
    void dispatch(const PendingStatus *pending, std::size_t count, bool dataAvailable, ZIZOWorker *worker);
    void runTimer();
    bool needsTimer() const;
};

/* ---- History helpers ------------------------------------------------------------------------------ */

/* The sample's identities, source GUIDs and flags from the inline QoS it came with. */
void takeInlineQos(Entry *entry, const rtps::InlineQos &qos)
{
    entry->hasIdentity = qos.hasSampleIdentity;
    entry->identity = qos.sampleIdentity;
    entry->related = qos.hasRelatedSampleIdentity ? qos.relatedSampleIdentity : rtps::SampleIdentity{};
    entry->hasSource = qos.hasSourceGuid;
    entry->source = qos.sourceGuid;
    entry->relatedSource = qos.hasRelatedSourceGuid ? qos.relatedSourceGuid : rtps::Guid{};
    entry->relatedReader = qos.hasRelatedReaderGuid ? qos.relatedReaderGuid : rtps::Guid{};
    entry->flag = qos.hasWriteFlags ? qos.writeFlags : 0;
    entry->hasTopicQueryGuid = qos.hasTopicQueryGuid;
    entry->topicQueryGuid = qos.topicQueryGuid;
    entry->groupSeq = qos.hasGroupSeqNum ? qos.groupSeqNum : 0;
}

Instance *DAVEPsReader::findInstance(const Key &key)
{
    auto found = instances.find(key);
    return found != instances.end() ? found->second : nullptr;
}

void DAVEPsReader::freeEntry(Entry *entry)
{
    const DAVEPsReaderTypeSupport &ts = qos.typeSupport;
    // A type whose deserialize overwrites a used sample keeps one sample with the entry for the
    // next sample decoded into it; any other sample goes.
    void *spare = nullptr;
    for (void *sample : {entry->sample, entry->spareSample}) {
        if (sample == nullptr) {
            continue;
        }
        if (spare == nullptr && ts.deserializeOverwrites != 0) {
            spare = sample;
        } else if (ts.deleteSample != nullptr) {
            ts.deleteSample(ts.data, sample);
        }
    }
    *entry = Entry{};
    entry->spareSample = spare;
    {
        std::lock_guard<std::mutex> pool(entryPoolMutex);
        if (entryPool.size() < kEntryPoolMax) {
            try {
                entryPool.push_back(entry);
                return;
            } catch (const std::bad_alloc &) {
            }
        }
    }
    if (spare != nullptr && ts.deleteSample != nullptr) {
        ts.deleteSample(ts.data, spare);
    }
    osapi::heapDelete(entry);
}

void DAVEPsReader::dropSpareSamples()
{
    std::lock_guard<std::mutex> pool(entryPoolMutex);
    for (Entry *entry : entryPool) {
        if (entry->spareSample != nullptr && qos.typeSupport.deleteSample != nullptr) {
            qos.typeSupport.deleteSample(qos.typeSupport.data, entry->spareSample);
        }
        entry->spareSample = nullptr;
    }
}

void DAVEPsReader::stampInstances()
{
    const auto now = SteadyClock::now();
    for (auto &[key, instance] : instances) {
        instance->lastUpdate = now;
    }
}

Entry *DAVEPsReader::newEntry()
{
    {
        std::lock_guard<std::mutex> pool(entryPoolMutex);
        if (!entryPool.empty()) {
            Entry *entry = entryPool.back();
            entryPool.pop_back();
            return entry;
        }
    }
    return osapi::heapNew<Entry>();
}

/* Takes an entry out of its instance; frees it unless it is lent (the last finish frees it). */
void DAVEPsReader::removeEntry(Entry *entry)
{
    if (!entry->inHistory) {
        return;
    }
    if (appAckMode != 0 && !entry->read) {
        appAckRelease(entry);  // leaves unseen: nothing is left for the application to acknowledge
    }
    unlinkEntry(entry);
    /* A matched writer keeps its count at zero: its next sample does not allocate it again. */
    auto counted = samplesPerWriter.find(entry->writer);
    if (counted != samplesPerWriter.end() && --counted->second <= 0 && writers.count(entry->writer) == 0) {
        samplesPerWriter.erase(counted);
    }
    entry->inHistory = false;
    if (entry->loans > 0 && entry->instance != nullptr) {
        entry->lentFrom = entry->instance;
        ++entry->instance->lentTaken;
    }
    entry->instance = nullptr;
    --sampleCount;
    if (entry->loans == 0) {
        freeEntry(entry);
    }
}

/* ---- Reader resource limits -------------------------------------------------------------------
 * Limits of the reader resource limits policy that bound what the history takes (the history's
 * own limits, samples in all and per instance and per remote writer, are judged where a sample
 * enters). A limit of 0 is one the core's defaults left unset: no limit. All under `mutex`. */

namespace {

int32_t limitOf(int32_t maximal)
{
    return maximal > 0 ? maximal : -1;
}

}  // namespace

/* max_remote_writers: the reader takes samples from that many writers at most, the first ones it
 * took a sample from while they stay matched; another writer's samples are refused (a reliable
 * writer keeps them and repairs them once one of those writers has gone). */
bool DAVEPsReader::admitsWriter(const rtps::Guid &writer)
{
    const int32_t limit = limitOf(qos.readerResourceLimits.remoteWriterAllocation.maximal);
    if (limit < 0) {
        return true;
    }
    if (std::find(admittedWriters.begin(), admittedWriters.end(), writer) != admittedWriters.end()) {
        return true;
    }
    if (static_cast<int32_t>(admittedWriters.size()) >= limit) {
        return false;
    }
    try {
        admittedWriters.push_back(writer);
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

/* max_remote_writers_per_instance: an instance written by that many writers takes nothing from
 * another one until one of them leaves it. */
bool DAVEPsReader::instanceAdmitsWriter(const Instance *instance, const rtps::Guid &writer) const
{
    const int32_t limit = limitOf(qos.readerResourceLimits.remoteWritersPerInstanceAllocation.maximal);
    return limit < 0 || static_cast<int32_t>(instance->writers.size()) < limit ||
           std::find(instance->writers.begin(), instance->writers.end(), writer) != instance->writers.end();
}

/* The most instances the history holds: max_instances, and max_total_instances when it is set
 * (automatic: max_instances). The reader keeps no state of instances it removed, so both bound
 * the same instances. */
int32_t DAVEPsReader::instanceLimit() const
{
    const int32_t instancesLimit = qos.resourceLimits.instanceAllocation.maximal;
    const int32_t total = qos.readerResourceLimits.maxTotalInstances;
    if (total > 0 && (instancesLimit < 0 || total < instancesLimit)) {
        return total;
    }
    return instancesLimit;
}

/* At the instance limit, a new instance takes the place of one that its state's removal kind
 * lets go (instance_replacement: 1 an empty one, 2 one whose samples were all read, 3 any), the
 * one made (or, with a deadline or time-based filter, updated) longest ago; instances without writers go first, then disposed ones, then alive
 * ones. False when none may go. */
bool DAVEPsReader::removeInstanceForRoom()
{
    const DAVEReaderResourceLimitsQosPolicy &limits = qos.readerResourceLimits;
    const auto removable = [](const Instance *instance, int32_t kind) {
        switch (kind) {
        case 1:
            return instance->samples.empty();
        case 2:
            return std::all_of(instance->samples.begin(), instance->samples.end(),
                               [](const Entry *e) { return e->read; });
        case 3:
            return true;
        default:
            return false;
        }
    };
    Instance *chosen = nullptr;
    for (const auto &[state, kind] : {std::pair<uint32_t, int32_t>{DAVE_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE,
                                                                   limits.noWritersInstanceRemoval},
                                      std::pair<uint32_t, int32_t>{DAVE_NOT_ALIVE_DISPOSED_INSTANCE_STATE,
                                                                   limits.disposedInstanceRemoval},
                                      std::pair<uint32_t, int32_t>{DAVE_ALIVE_INSTANCE_STATE,
                                                                   limits.aliveInstanceRemoval}}) {
        for (const auto &[key, instance] : instances) {
            if (instance->instanceState == state && removable(instance, kind) &&
                (chosen == nullptr || instance->lastUpdate < chosen->lastUpdate)) {
                chosen = instance;
            }
        }
        if (chosen != nullptr) {
            break;
        }
    }
    if (chosen == nullptr) {
        return false;
    }
    cache.instanceReplacementDropped += static_cast<int64_t>(chosen->samples.size());
    while (!chosen->samples.empty()) {
        removeEntry(chosen->samples.front());
    }
    instances.erase(chosen->key);
    cache.countInstance(chosen->instanceState, -1);
    if (chosen->keySample != nullptr && qos.typeSupport.deleteSample != nullptr) {
        qos.typeSupport.deleteSample(qos.typeSupport.data, chosen->keySample);
    }
    osapi::heapDelete(chosen);
    return true;
}

/* max_outstanding_reads: so many reads and takes whose loans were not returned yet at most;
 * max_infos: so many sample informations lent at once at most (a read lends no more than what
 * is left). False (OUT_OF_RESOURCES) when a limit leaves no room for another loan. */
bool DAVEPsReader::loanFits(int32_t *maxSamples) const
{
    const int32_t reads = limitOf(qos.readerResourceLimits.outstandingReadAllocation.maximal);
    if (reads >= 0 && static_cast<int64_t>(loans.size()) >= reads) {
        return false;
    }
    const int32_t infos = limitOf(qos.readerResourceLimits.infoAllocation.maximal);
    if (infos < 0) {
        return true;
    }
    int64_t lent = 0;
    for (const auto &[array, loan] : loans) {
        lent += static_cast<int64_t>(loan->entries.size());
    }
    const int64_t room = infos - lent;
    if (room <= 0) {
        return false;
    }
    if (*maxSamples < 0 || *maxSamples > room) {
        *maxSamples = static_cast<int32_t>(room);
    }
    return true;
}

/* An instance that is not alive, has no writers, no samples and none of its taken samples still
 * lent is forgotten. */
void DAVEPsReader::purgeInstanceIfDone(Instance *instance)
{
    if (!instance->samples.empty() || instance->instanceState == DAVE_ALIVE_INSTANCE_STATE ||
        !instance->writers.empty() || instance->lentTaken > 0) {
        return;
    }
    instances.erase(instance->key);
    cache.countInstance(instance->instanceState, -1);
    if (instance->keySample != nullptr && qos.typeSupport.deleteSample != nullptr) {
        qos.typeSupport.deleteSample(qos.typeSupport.data, instance->keySample);
    }
    osapi::heapDelete(instance);
}

void DAVEPsReader::addInvalidSample(Instance *instance, const rtps::Guid &writer, rtps::SequenceNumber sn,
                                    const VOXNtpTime &sourceTime, bool hasSourceTime)
{
    // A state change rides on an unread sample of the instance when there is one.
    for (const Entry *entry : instance->samples) {
        if (!entry->read) {
            return;
        }
    }
    Entry *entry = osapi::heapNew<Entry>();
    if (entry == nullptr) {
        return;
    }
    entry->valid = false;
    entry->writer = writer;
    entry->sn = sn;
    entry->hasSourceTime = hasSourceTime;
    entry->sourceTime = sourceTime;
    entry->receptionTime = wallNow();
    entry->expiry = VOXNtpTime VOX_NTP_TIME_INFINITE;
    if (qos.typeSupport.createSample != nullptr) {
        entry->sample = qos.typeSupport.createSample(qos.typeSupport.data);
        if (entry->sample != nullptr && instance->keySample != nullptr && qos.typeSupport.copy != nullptr) {
            qos.typeSupport.copy(qos.typeSupport.data, entry->sample, instance->keySample);
        }
    } else {
        try {
            entry->payload = instance->keyPayload;
        } catch (const std::bad_alloc &) {
        }
        entry->serialized.buffer = entry->payload.data();
        entry->serialized.length = static_cast<uint32_t>(entry->payload.size());
    }
    // Keep-last: the oldest sample of the instance gives way.
    if (qos.history.kind == 0 && qos.history.depth > 0 &&
        static_cast<int32_t>(instance->samples.size()) >= qos.history.depth) {
        removeEntry(instance->samples.front());
    }
    entry->serial = nextSerial++;
    entry->instance = instance;
    entry->disposedGeneration = instance->disposedGeneration;
    entry->noWritersGeneration = instance->noWritersGeneration;
    try {
        linkEntry(instance, entry);
    } catch (const std::bad_alloc &) {
        freeEntry(entry);
        return;
    }
    try {
        ++samplesPerWriter[entry->writer];
    } catch (const std::bad_alloc &) {
    }
    ++sampleCount;
    sampleCountPeak = std::max(sampleCountPeak, sampleCount);
}

/* Exclusive ownership: the strongest writer owns an instance (on a tie, the lower GUID); a
 * stronger writer takes it over, and it is free again when its owner leaves. */
bool DAVEPsReader::ownershipAccepts(Instance *instance, const rtps::Guid &writer)
{
    if (qos.ownership.kind != 1) {
        return true;
    }
    auto known = writers.find(writer);
    const int32_t strength = known != writers.end() ? known->second.strength : 0;
    if (!instance->hasOwner || instance->owner == writer) {
        instance->hasOwner = true;
        instance->owner = writer;
        instance->ownerStrength = strength;
        return true;
    }
    if (strength > instance->ownerStrength || (strength == instance->ownerStrength && writer < instance->owner)) {
        instance->owner = writer;
        instance->ownerStrength = strength;
        return true;
    }
    ++cache.ownershipDropped;
    return false;
}

/* The writer no longer writes the instance (unregistered, unmatched or not alive). */
void DAVEPsReader::leaveInstance(Instance *instance, const rtps::Guid &writer, bool addInvalid)
{
    auto it = std::find(instance->writers.begin(), instance->writers.end(), writer);
    if (it != instance->writers.end()) {
        instance->writers.erase(it);
    }
    if (instance->hasOwner && instance->owner == writer) {
        instance->hasOwner = false;
    }
    if (instance->writers.empty() && instance->instanceState == DAVE_ALIVE_INSTANCE_STATE) {
        cache.moveInstance(instance->instanceState, DAVE_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE);
        instance->instanceState = DAVE_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE;
        instance->notAliveSince = SteadyClock::now();
        if (addInvalid) {
            addInvalidSample(instance, writer, 0, VOXNtpTime{}, false);
        }
    }
}

void DAVEPsReader::writerLeaves(const rtps::Guid &writer)
{
    std::vector<Instance *> touched;
    for (auto &[key, instance] : instances) {
        if (std::find(instance->writers.begin(), instance->writers.end(), writer) != instance->writers.end() ||
            (instance->hasOwner && instance->owner == writer)) {
            touched.push_back(instance);
        }
    }
    for (Instance *instance : touched) {
        leaveInstance(instance, writer, true);
        purgeInstanceIfDone(instance);
    }
}

bool DAVEPsReader::entryMatches(const Entry *entry, uint32_t sampleStates, uint32_t viewStates,
                                uint32_t instanceStates) const
{
    if (entry->hidden) {
        return false;
    }
    const uint32_t sampleState = entry->read ? DAVE_READ_SAMPLE_STATE : DAVE_NOT_READ_SAMPLE_STATE;
    return (sampleState & sampleStates) != 0 && (entry->instance->viewState & viewStates) != 0 &&
           (entry->instance->instanceState & instanceStates) != 0;
}

void DAVEPsReader::fillInfo(const Entry *entry, DAVESampleInfo *info) const
{
    std::memset(info, 0, sizeof(*info));
    const Instance *instance = entry->instance;
    info->sampleState = entry->read ? DAVE_READ_SAMPLE_STATE : DAVE_NOT_READ_SAMPLE_STATE;
    info->viewState = instance->viewState;
    info->instanceState = instance->instanceState;
    if (entry->hasSourceTime) {
        info->sourceTimestamp = dave::toSampleTime(entry->sourceTime);
    } else {
        info->sourceTimestamp = dave::toSampleTime(entry->receptionTime);
    }
    info->instanceHandle = handleOf(instance->key);
    info->publicationHandle = handleOf(entry->writer);
    info->disposedGenerationCount = entry->disposedGeneration;
    info->noWritersGenerationCount = entry->noWritersGeneration;
    info->validData = entry->valid ? 1 : 0;
    info->receptionTimestamp = dave::toSampleTime(entry->receptionTime);
    info->publicationSequenceNumber = dave::toDave(entry->sn);
    info->receptionSequenceNumber = dave::toDave(static_cast<rtps::SequenceNumber>(entry->serial));
    info->publicationGuid = dave::toDaveOctets(entry->writer);
    if (entry->hasIdentity) {
        info->sampleIdentityGuid = dave::toDaveOctets(entry->identity.writer);
        info->sampleIdentitySequenceNumber = dave::toDave(entry->identity.sn);
    } else {
        info->sampleIdentityGuid = info->publicationGuid;
        info->sampleIdentitySequenceNumber = info->publicationSequenceNumber;
    }
    info->sourceGuid = entry->hasSource ? dave::toDaveOctets(entry->source) : info->publicationGuid;
    // Unrelated samples keep the unknown identity (zero GUID, unknown sequence number). A zero
    // GUID is all zero octets, which the info already holds.
    const rtps::Guid unknown{};
    if (entry->related.writer != unknown) {
        info->relatedSampleIdentityGuid = dave::toDaveOctets(entry->related.writer);
    }
    info->relatedSampleIdentitySequenceNumber = dave::toDave(entry->related.sn);
    if (entry->relatedSource != unknown) {
        info->relatedSourceGuid = dave::toDaveOctets(entry->relatedSource);
    }
    if (entry->relatedReader != unknown) {
        info->relatedReaderGuid = dave::toDaveOctets(entry->relatedReader);
    }
    info->flag = entry->flag;
    info->reservedWord = 0xFFFF;
    if (entry->hasTopicQueryGuid) {
        std::memcpy(info->topicQueryGuid.value, entry->topicQueryGuid.data(), 16);
    }
}

bool DAVEPsReader::selects(const Entry *entry, const Selection &selection, const DAVESampleInfo *info) const
{
    if (!entryMatches(entry, selection.sampleStates, selection.viewStates, selection.instanceStates)) {
        return false;
    }
    if (selection.filter != nullptr && selection.filter->evaluate != nullptr) {
        // Only samples with data pass a filter on their contents.
        if (!entry->valid) {
            return false;
        }
        const void *sample = entry->sample != nullptr ? entry->sample : static_cast<const void *>(&entry->serialized);
        if (!selection.filter->evaluate(selection.filter->data, sample, info)) {
            return false;
        }
    }
    if (selection.index != nullptr) {
        if (selection.index->index->comparator(info, &selection.index->value) != 0) {
            return false;
        }
    }
    return true;
}

/* The samples a selection chooses, at most maxSamples (-1: all), instance by instance in handle
 * order, or in reception order across instances under ordered access of topic or group scope. */
void DAVEPsReader::collect(const Selection &selection, int32_t maxSamples, std::vector<Entry *> *out)
{
    DAVEPresentationQosPolicy presentation{};
    {
        std::lock_guard<std::mutex> lock(service->table);
        presentation = group->presentation;
    }
    const bool acrossInstances = presentation.orderedAccess != 0 && presentation.accessScope >= 1 &&
                                 selection.instance == nullptr && !selection.next;
    const bool needInfo = selection.filter != nullptr || selection.index != nullptr;
    auto begin = instances.begin();
    if (selection.instance != nullptr) {
        begin = instances.find(*selection.instance);
    } else if (selection.after != nullptr) {
        begin = instances.upper_bound(*selection.after);
    }
    for (auto it = begin; it != instances.end(); ++it) {
        for (Entry *entry : it->second->samples) {
            if (!acrossInstances && maxSamples >= 0 && static_cast<int32_t>(out->size()) >= maxSamples) {
                break;
            }
            DAVESampleInfo info;
            if (needInfo) {
                fillInfo(entry, &info);
            }
            if (selects(entry, selection, needInfo ? &info : nullptr)) {
                out->push_back(entry);
            }
        }
        if (selection.instance != nullptr) {
            break;
        }
        if (selection.next && !out->empty()) {
            break;
        }
        if (!acrossInstances && maxSamples >= 0 && static_cast<int32_t>(out->size()) >= maxSamples) {
            break;
        }
    }
    if (acrossInstances) {
        std::sort(out->begin(), out->end(), [](const Entry *a, const Entry *b) { return a->serial < b->serial; });
        if (maxSamples >= 0 && static_cast<int32_t>(out->size()) > maxSamples) {
            out->resize(static_cast<std::size_t>(maxSamples));
        }
    }
}

bool DAVEPsReader::conditionHolds(uint32_t sampleStates, uint32_t viewStates, uint32_t instanceStates,
                                  const DAVEPsSampleFilter *filter, const DAVEPsIndexCondition *index) const
{
    Selection selection;
    selection.sampleStates = sampleStates;
    selection.viewStates = viewStates;
    selection.instanceStates = instanceStates;
    selection.filter = filter;
    selection.index = index;
    const bool needInfo = filter != nullptr || index != nullptr;
    for (const auto &[key, instance] : instances) {
        for (const Entry *entry : instance->samples) {
            DAVESampleInfo info;
            if (needInfo) {
                fillInfo(entry, &info);
            }
            if (selects(entry, selection, needInfo ? &info : nullptr)) {
                return true;
            }
        }
    }
    return false;
}

/* Sets the trigger values of the reader's conditions after its history changed. */
void DAVEPsReader::updateConditions(ZIZOWorker *worker)
{
    if (worker == nullptr) {
        return;
    }
    for (auto *list : {&readConditions, &queryConditions}) {
        for (DAVEPsReadCondition *condition : *list) {
            const bool holds = conditionHolds(condition->sampleStates, condition->viewStates, condition->instanceStates,
                                              condition->query ? &condition->filter : nullptr, nullptr);
            if (holds != condition->triggered) {
                condition->triggered = holds;
                DAVECondition_set_trigger_value(condition->condition, holds ? 1 : 0, worker);
            }
        }
    }
    for (DAVEPsIndexCondition *condition : indexConditions) {
        const bool holds = conditionHolds(condition->sampleStates, condition->viewStates, condition->instanceStates,
                                          nullptr, condition);
        if (holds != condition->triggered) {
            condition->triggered = holds;
            DAVECondition_set_trigger_value(condition->condition, holds ? 1 : 0, worker);
        }
    }
}

/* Removes samples whose lifespan ran out. */
void DAVEPsReader::expire(const VOXNtpTime &now)
{
    if (!expires()) {
        return;
    }
    std::vector<Key> touched;
    for (auto &[key, instance] : instances) {
        bool removed = false;
        for (auto it = instance->samples.begin(); it != instance->samples.end();) {
            Entry *entry = *it++;
            if (entry->valid && compareTime(entry->expiry, now) <= 0) {
                removeEntry(entry);
                removed = true;
                ++cache.expiredDropped;
            }
        }
        if (removed) {
            touched.push_back(key);
        }
    }
    for (const Key &key : touched) {
        if (Instance *instance = findInstance(key)) {
            purgeInstanceIfDone(instance);
        }
    }
}

/* One pass of the timer: lifespans, deadlines and the reader data lifecycle's purges. */
void DAVEPsReader::runTimerPass(std::vector<PendingStatus> *pending)
{
    expire(wallNow());
    const auto now = SteadyClock::now();
    if (!isInfinite(qos.deadline)) {
        const auto period = toDuration(qos.deadline);
        for (auto &[key, instance] : instances) {
            if (instance->instanceState != DAVE_ALIVE_INSTANCE_STATE || now - instance->lastUpdate < period) {
                continue;
            }
            instance->lastUpdate = now;
            // An owner that missed its deadline gives the instance up.
            instance->hasOwner = false;
            ++deadlineStatus.totalCount;
            ++deadlineStatus.totalCountChange;
            deadlineStatus.lastInstanceHandle = handleOf(instance->key);
            PendingStatus status{};
            status.event = DAVE_PS_LISTENER_REQUESTED_DEADLINE_MISSED;
            status.bit = DAVE_STATUS_REQUESTED_DEADLINE_MISSED;
            status.data.deadline = deadlineStatus;
            try {
                pending->push_back(status);
            } catch (const std::bad_alloc &) {
            }
        }
    }
    const DAVEReaderDataLifecycleQosPolicy &lifecycle = qos.readerDataLifecycle;
    std::vector<Instance *> purge;
    for (auto &[key, instance] : instances) {
        const VOXNtpTime *delay = nullptr;
        if (instance->instanceState == DAVE_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE) {
            delay = &lifecycle.autopurgeNowriterSamplesDelay;
        } else if (instance->instanceState == DAVE_NOT_ALIVE_DISPOSED_INSTANCE_STATE) {
            delay = &lifecycle.autopurgeDisposedSamplesDelay;
        }
        if (delay != nullptr && !isInfinite(*delay) && now - instance->notAliveSince >= toDuration(*delay)) {
            purge.push_back(instance);
        }
    }
    // A disposed instance without samples is forgotten after its delay, even with live writers.
    if (!isInfinite(lifecycle.autopurgeDisposedInstancesDelay)) {
        for (auto &[key, instance] : instances) {
            if (instance->instanceState == DAVE_NOT_ALIVE_DISPOSED_INSTANCE_STATE && instance->samples.empty() &&
                now - instance->notAliveSince >= toDuration(lifecycle.autopurgeDisposedInstancesDelay) &&
                std::find(purge.begin(), purge.end(), instance) == purge.end()) {
                purge.push_back(instance);
            }
        }
    }
    for (Instance *instance : purge) {
        while (!instance->samples.empty()) {
            removeEntry(instance->samples.front());
        }
        instance->writers.clear();
        purgeInstanceIfDone(instance);
    }
}

bool DAVEPsReader::needsTimer() const
{
    const DAVEReaderDataLifecycleQosPolicy &lifecycle = qos.readerDataLifecycle;
    return !isInfinite(qos.deadline) || expires() ||
           !isInfinite(lifecycle.autopurgeNowriterSamplesDelay) || !isInfinite(lifecycle.autopurgeDisposedSamplesDelay) ||
           !isInfinite(lifecycle.autopurgeDisposedInstancesDelay);
}

void DAVEPsReader::runTimer()
{
    ZIZOWorker *worker = threadWorker();
    std::unique_lock<std::mutex> lock(mutex);
    while (!timerStop) {
        // Wake often enough for the shortest period asked for, and at least every 100 ms.
        SteadyClock::duration tick = std::chrono::milliseconds(100);
        for (const VOXNtpTime *time : {&qos.deadline, &qos.lifespan, &shortestWriterLifespan,
                                       &qos.readerDataLifecycle.autopurgeNowriterSamplesDelay,
                                       &qos.readerDataLifecycle.autopurgeDisposedSamplesDelay,
                                       &qos.readerDataLifecycle.autopurgeDisposedInstancesDelay}) {
            if (!isInfinite(*time)) {
                tick = std::min(tick, std::max<SteadyClock::duration>(toDuration(*time) / 4,
                                                                      std::chrono::milliseconds(1)));
            }
        }
        timerWake.wait_for(lock, tick);
        if (timerStop) {
            break;
        }
        std::vector<PendingStatus> pending;
        const int64_t before = sampleCount;
        runTimerPass(&pending);
        if (before != sampleCount || !pending.empty()) {
            updateConditions(worker);
        }
        if (!pending.empty()) {
            lock.unlock();
            dispatch(pending, false, worker);
            lock.lock();
        }
    }
    lock.unlock();
    ZIZOWorkerFactory_destroyWorkerPerThread(factory);
}

namespace {

/* A communication status about to go to a listener. */
struct StatusTake {
    DAVEPsReader *reader;
    int32_t event;
};

/* Copies the status as it is now into `eventData` and resets its changes (a listener call
 * consumes them, as a read that clears does). */
void takeReaderStatus(void *param, void *eventData)
{
    const auto *take = static_cast<const StatusTake *>(param);
    DAVEPsReader *reader = take->reader;
    std::lock_guard<std::mutex> lock(reader->mutex);
    switch (take->event) {
    case DAVE_PS_LISTENER_REQUESTED_DEADLINE_MISSED:
        *static_cast<DAVERequestedDeadlineMissedStatus *>(eventData) = reader->deadlineStatus;
        reader->deadlineStatus.totalCountChange = 0;
        break;
    case DAVE_PS_LISTENER_SAMPLE_REJECTED:
        *static_cast<DAVESampleRejectedStatus *>(eventData) = reader->rejectedStatus;
        reader->rejectedStatus.totalCountChange = 0;
        break;
    case DAVE_PS_LISTENER_SAMPLE_LOST:
        *static_cast<DAVESampleLostStatus *>(eventData) = reader->lostStatus;
        reader->lostStatus.totalCountChange = 0;
        break;
    case DAVE_PS_LISTENER_LIVELINESS_CHANGED:
        *static_cast<DAVEReaderLivelinessChangedStatus *>(eventData) = reader->livelinessStatus;
        reader->livelinessStatus.aliveCountChange = 0;
        reader->livelinessStatus.notAliveCountChange = 0;
        break;
    case DAVE_PS_LISTENER_REQUESTED_INCOMPATIBLE_QOS:
        *static_cast<DAVERequestedIncompatibleQosStatus *>(eventData) = reader->incompatibleStatus;
        reader->incompatibleStatus.totalCountChange = 0;
        break;
    case DAVE_PS_LISTENER_SUBSCRIPTION_MATCHED:
        *static_cast<DAVESubscriptionMatchedStatus *>(eventData) = reader->matchedStatus;
        reader->matchedStatus.totalCountChange = 0;
        reader->matchedStatus.currentCountChange = 0;
        break;
    default:
        break;
    }
}

}  // namespace

/* Raises the pending statuses and data available (data on readers first: when the group's or
 * the service's table takes it, data available is only recorded). No lock held. A listener
 * given a status gets it as it is at the call, with the changes since the last call or read. */
void DAVEPsReader::dispatch(const PendingStatus *pending, std::size_t count, bool dataAvailable, ZIZOWorker *worker)
{
    for (std::size_t i = 0; i < count; ++i) {
        PendingStatus status = pending[i];
        StatusTake take{this, status.event};
        DAVEPsService_dispatchStatusTaken(service, endpoint, status.event, status.bit, &status.data,
                                          takeReaderStatus, &take, worker);
    }
    if (dataAvailable) {
        if (DAVEPsService_dispatchStatus(service, group, nullptr, DAVE_PS_LISTENER_DATA_ON_READERS,
                                         DAVE_STATUS_DATA_ON_READERS, nullptr, worker)) {
            endpoint->statusChanges.fetch_or(DAVE_STATUS_DATA_AVAILABLE);
            DAVEPsEndpoint_refreshStatusCondition(endpoint, worker);
        } else {
            DAVEPsService_dispatchStatus(service, group, endpoint, DAVE_PS_LISTENER_DATA_AVAILABLE,
                                         DAVE_STATUS_DATA_AVAILABLE, nullptr, worker);
        }
    }
}

/* ---- Engine callbacks ---------------------------------------------------------------------------- */

void DAVEPsReader::onSample(const rtps::Sample &sample)
{
    (void)offerSample(sample);
}

void DAVEPsReader::onSampleFrom(const rtps::Sample &sample, const dave::LocalSampleFill *fill)
{
    if (fill == nullptr) {
        (void)offerSample(sample);
        return;
    }
    // Made inside the process: never part of a coherent set on the wire.
    (void)offerSampleNow(sample, fill);
}

/* A received sample: held back while it belongs to an open coherent set, else into the history.
 * A writer's set ends with the change that tells how many changes it has (our writers), or,
 * from writers that do not tell, at its next change outside the set. A complete set enters the
 * history at once; an incomplete one (changes missing, or lost while it was open) is dropped as
 * lost when the subscriber asks for that, else delivered as it is. */
bool DAVEPsReader::offerSample(const rtps::Sample &sample)
{
    if (!coherentSets) {
        return offerSampleNow(sample);
    }
    std::vector<rtps::Sample> released;
    bool complete = true;
    bool held = false;
    // A held change stays unacknowledged until it entered the history (or was dropped on purpose).
    std::shared_ptr<rtps::Reader> engineNow = sample.qos.hasCoherentSet ? engineReaderNow() : nullptr;
    {
        std::lock_guard<std::mutex> lock(coherentMutex);
        auto open = coherentHolds.find(sample.writer);
        const bool member = sample.qos.hasCoherentSet;
        if (open != coherentHolds.end() && (!member || open->second.start != sample.qos.coherentSetStart)) {
            // The open set ended without telling its size.
            released = std::move(open->second.samples);
            complete = !open->second.broken;
            coherentHolds.erase(open);
            open = coherentHolds.end();
        }
        if (member) {
            held = true;
            try {
                if (open == coherentHolds.end()) {
                    open = coherentHolds.emplace(sample.writer, CoherentHold{}).first;
                    open->second.start = sample.qos.coherentSetStart;
                }
                open->second.samples.push_back(sample);
                if (engineNow != nullptr) {
                    engineNow->holdAcknowledgment(sample.writer, sample.sn);
                }
            } catch (const std::bad_alloc &) {
                if (open != coherentHolds.end()) {
                    open->second.broken = true;
                }
            }
            if (open != coherentHolds.end() && sample.qos.hasCoherentSetEnd) {
                const bool whole = !open->second.broken && open->second.samples.size() == sample.qos.coherentSetCount;
                if (!released.empty()) {
                    settleCoherentSet(released, complete);
                    released.clear();
                }
                released = std::move(open->second.samples);
                complete = whole;
                coherentHolds.erase(open);
            }
        }
    }
    if (!released.empty()) {
        settleCoherentSet(released, complete);
    }
    return held ? true : offerSampleNow(sample);
}

/* The changes of a coherent set enter the history together (no lock held), or are counted lost
 * when the set is incomplete and the subscriber drops such sets. */
void DAVEPsReader::releaseCoherentSet(std::vector<rtps::Sample> &samples, bool complete)
{
    std::shared_ptr<rtps::Reader> engineNow = engineReaderNow();
    if (!complete && dropIncompleteSets) {
        PendingStatus status{};
        {
            std::lock_guard<std::mutex> lock(mutex);
            const int32_t added = static_cast<int32_t>(std::min<std::size_t>(samples.size(), INT32_MAX));
            lostStatus.totalCount += added;
            lostStatus.totalCountChange += added;
            lostStatus.lastReason = DAVE_SAMPLE_LOST_BY_INCOMPLETE_COHERENT_SET;
            status.event = DAVE_PS_LISTENER_SAMPLE_LOST;
            status.bit = DAVE_STATUS_SAMPLE_LOST;
            status.data.lost = lostStatus;
        }
        // Dropped on purpose: acknowledged, so that the writer does not send them again.
        releaseAcknowledgments(engineNow.get(), samples.data(), samples.size());
        dispatch({status}, false, threadWorker());
        return;
    }
    std::size_t entered = 0;
    {
        const DAVEPsReader *self = this;
        HideArrivals hide(&self, 1);
        for (; entered < samples.size(); ++entered) {
            if (!offerSampleNow(samples[entered])) {
                // The history is full: the rest waits, unacknowledged, for takes that make room.
                keepRefused(engineNow.get(), samples.data() + entered, samples.size() - entered);
                break;
            }
        }
    }
    releaseAcknowledgments(engineNow.get(), samples.data(), entered);
    revealHidden();
}

std::shared_ptr<rtps::Reader> DAVEPsReader::engineReaderNow()
{
    std::lock_guard<std::mutex> lock(engineRefMutex);
    return engineReader.lock();
}

/* Changes of a writer's coherent set that entered the history (or were dropped on purpose) are
 * acknowledged to their writers now. */
void DAVEPsReader::releaseAcknowledgments(rtps::Reader *engineNow, const rtps::Sample *samples, std::size_t count)
{
    if (engineNow == nullptr || count == 0) {
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        engineNow->releaseAcknowledgment(samples[i].writer, samples[i].sn);
    }
    engineNow->requestRepairs();
}

/* Keeps changes of a complete set the history refused, in order, to enter as takes make room. */
void DAVEPsReader::keepRefused(rtps::Reader *engineNow, const rtps::Sample *samples, std::size_t count)
{
    std::size_t kept = 0;
    {
        std::lock_guard<std::mutex> lock(coherentMutex);
        try {
            for (; kept < count; ++kept) {
                refusedSetChanges.push_back(samples[kept]);
            }
        } catch (const std::bad_alloc &) {
        }
    }
    if (kept < count) {
        // No room to keep them: lost (and acknowledged, as dropped).
        {
            std::lock_guard<std::mutex> history(mutex);
            const int32_t lost = static_cast<int32_t>(std::min<std::size_t>(count - kept, INT32_MAX));
            lostStatus.totalCount += lost;
            lostStatus.totalCountChange += lost;
        }
        releaseAcknowledgments(engineNow, samples + kept, count - kept);
    }
}

/* After a take made room: the refused changes of complete sets enter first, in order, as far as
 * the history takes them; those that entered are acknowledged. */
void DAVEPsReader::retryRefused()
{
    std::deque<rtps::Sample> pending;
    {
        std::lock_guard<std::mutex> lock(coherentMutex);
        if (refusedSetChanges.empty()) {
            return;
        }
        pending.swap(refusedSetChanges);
    }
    std::shared_ptr<rtps::Reader> engineNow = engineReaderNow();
    while (!pending.empty()) {
        if (!offerSampleNow(pending.front())) {
            break;
        }
        releaseAcknowledgments(engineNow.get(), &pending.front(), 1);
        pending.pop_front();
    }
    if (pending.empty()) {
        return;
    }
    std::lock_guard<std::mutex> lock(coherentMutex);
    // What came while this ran goes after what is still refused.
    for (rtps::Sample &later : refusedSetChanges) {
        try {
            pending.push_back(std::move(later));
        } catch (const std::bad_alloc &) {
            break;
        }
    }
    refusedSetChanges.swap(pending);
}

void DAVEPsReader::revealHidden()
{
    ZIZOWorker *worker = threadWorker();
    bool shown = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto &[key, instance] : instances) {
            for (Entry *entry : instance->samples) {
                shown = shown || entry->hidden;
                entry->hidden = false;
            }
        }
        if (shown) {
            updateConditions(worker);
        }
    }
    if (shown) {
        dispatch(nullptr, 0, true, worker);
    }
}

/* A writer that leaves takes its open coherent set with it: incomplete. */
void DAVEPsReader::dropCoherentSet(const rtps::Guid &writer)
{
    std::vector<rtps::Sample> released;
    {
        std::lock_guard<std::mutex> lock(coherentMutex);
        auto open = coherentHolds.find(writer);
        if (open == coherentHolds.end()) {
            return;
        }
        released = std::move(open->second.samples);
        coherentHolds.erase(open);
    }
    settleCoherentSet(released, false);
}

/* ---- Group-scope coherent sets ------------------------------------------------------------------- */

namespace {

/* Whether every reader of the subscriber that matches a writer of the set has that writer's part
 * (g_groupSetMutex held). Unknown until a part tells the set's writers. */
bool groupSetWhole(const SubscriberSets &subscriber, const GroupSetKey &key, const GroupSet &set)
{
    if (set.writers.empty()) {
        return false;
    }
    for (DAVEPsReader *reader : subscriber.readers) {
        for (const rtps::EntityId &id : set.writers) {
            const rtps::Guid writer{key.prefix, id};
            if (reader->groupMatched.count(writer) == 0) {
                continue;
            }
            const bool have = std::any_of(set.parts.begin(), set.parts.end(), [&](const GroupPart &part) {
                return part.reader == reader && part.writer == writer;
            });
            if (!have) {
                return false;
            }
        }
    }
    return true;
}

/* Resolves the set when it is whole, or when a part came incomplete (g_groupSetMutex held):
 * moves its parts to `out` and forgets it. */
bool resolveGroupSet(SubscriberSets &subscriber, std::map<GroupSetKey, GroupSet>::iterator set,
                     std::vector<GroupRelease> &out)
{
    const bool broken = std::any_of(set->second.parts.begin(), set->second.parts.end(),
                                    [](const GroupPart &part) { return !part.complete; });
    if (!broken && !groupSetWhole(subscriber, set->first, set->second)) {
        return false;
    }
    try {
        out.push_back(GroupRelease{std::move(set->second.parts), !broken});
    } catch (const std::bad_alloc &) {
        return false;  // tried again at the next part or change of matches
    }
    if (broken) {
        try {
            subscriber.givenUp.push_back(set->first);
            if (subscriber.givenUp.size() > kGivenUpKept) {
                subscriber.givenUp.pop_front();
            }
        } catch (const std::bad_alloc &) {
        }
    }
    subscriber.open.erase(set);
    return true;
}

/* Every open set of the subscriber that a change of its readers or matches made resolvable. */
void resolveGroupSets(SubscriberSets &subscriber, std::vector<GroupRelease> &out)
{
    for (auto set = subscriber.open.begin(); set != subscriber.open.end();) {
        auto next = std::next(set);
        (void)resolveGroupSet(subscriber, set, out);
        set = next;
    }
}

/* Puts resolved sets into their readers' histories (no lock held), then ends the release. A
 * whole set goes in the order of the publisher's group sequence across the readers; an
 * incomplete one is dropped as lost or delivered as it is, as each reader asks. */
void deliverGroupSets(const DAVEPsGroup *group, std::vector<GroupRelease> &releases)
{
    for (GroupRelease &release : releases) {
        if (!release.complete) {
            for (GroupPart &part : release.parts) {
                part.reader->releaseCoherentSet(part.samples, false);
            }
            continue;
        }
        std::vector<std::pair<const rtps::Sample *, DAVEPsReader *>> order;
        try {
            for (const GroupPart &part : release.parts) {
                for (const rtps::Sample &sample : part.samples) {
                    order.emplace_back(&sample, part.reader);
                }
            }
            std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) {
                return a.first->qos.groupSeqNum < b.first->qos.groupSeqNum;
            });
        } catch (const std::bad_alloc &) {
            // Part by part then: each reader's changes still in their order.
            for (GroupPart &part : release.parts) {
                part.reader->releaseCoherentSet(part.samples, true);
            }
            continue;
        }
        // Per sample whether it entered; a reader whose history refused one keeps the rest of
        // its changes of the set, in order, for takes that make room.
        std::vector<char> entered;
        try {
            entered.assign(order.size(), 0);
        } catch (const std::bad_alloc &) {
            for (GroupPart &part : release.parts) {
                part.reader->releaseCoherentSet(part.samples, true);
            }
            continue;
        }
        std::vector<const DAVEPsReader *> hiding;
        try {
            for (const GroupPart &part : release.parts) {
                hiding.push_back(part.reader);
            }
        } catch (const std::bad_alloc &) {
            for (GroupPart &part : release.parts) {
                part.reader->releaseCoherentSet(part.samples, true);
            }
            continue;
        }
        {
            HideArrivals hide(hiding.data(), hiding.size());
            std::vector<DAVEPsReader *> refusing;
            for (std::size_t i = 0; i < order.size(); ++i) {
                const auto &[sample, reader] = order[i];
                const bool stopped = std::find(refusing.begin(), refusing.end(), reader) != refusing.end();
                if (!stopped && reader->offerSampleNow(*sample)) {
                    entered[i] = 1;
                    continue;
                }
                if (!stopped) {
                    try {
                        refusing.push_back(reader);
                    } catch (const std::bad_alloc &) {
                    }
                }
                reader->keepRefused(reader->engineReaderNow().get(), sample, 1);
            }
        }
        for (std::size_t i = 0; i < release.parts.size(); ++i) {
            DAVEPsReader *reader = release.parts[i].reader;
            const bool first = std::none_of(release.parts.begin(), release.parts.begin() + static_cast<std::ptrdiff_t>(i),
                                            [&](const GroupPart &part) { return part.reader == reader; });
            if (!first) {
                continue;
            }
            std::shared_ptr<rtps::Reader> engineNow = reader->engineReaderNow();
            for (std::size_t j = 0; j < order.size(); ++j) {
                if (entered[j] != 0 && order[j].second == reader && engineNow != nullptr) {
                    engineNow->releaseAcknowledgment(order[j].first->writer, order[j].first->sn);
                }
            }
            if (engineNow != nullptr) {
                engineNow->requestRepairs();
            }
            reader->revealHidden();
        }
    }
    releases.clear();
    std::lock_guard<std::mutex> lock(g_groupSetMutex);
    auto found = g_groupSets.find(group);
    if (found != g_groupSets.end() && --found->second.releasing == 0) {
        if (found->second.readers.empty() && found->second.open.empty()) {
            g_groupSets.erase(found);
        }
        g_groupSetIdle.notify_all();
    }
}

/* A reader of a subscriber with group-scope coherent sets joins its subscriber's sets. */
void joinGroupSets(DAVEPsReader *reader)
{
    std::lock_guard<std::mutex> lock(g_groupSetMutex);
    SubscriberSets &subscriber = g_groupSets[reader->group];
    if (std::find(subscriber.readers.begin(), subscriber.readers.end(), reader) == subscriber.readers.end()) {
        subscriber.readers.push_back(reader);
    }
}

/* A reader that goes leaves its subscriber's sets: its parts go with it, and sets that waited
 * only for it are resolved. Waits for releases in progress, which may reach it. */
void leaveGroupSets(DAVEPsReader *reader)
{
    std::vector<GroupRelease> releases;
    {
        std::unique_lock<std::mutex> lock(g_groupSetMutex);
        auto found = g_groupSets.find(reader->group);
        if (found == g_groupSets.end()) {
            return;
        }
        SubscriberSets &subscriber = found->second;
        g_groupSetIdle.wait(lock, [&] { return subscriber.releasing == 0; });
        subscriber.readers.erase(std::remove(subscriber.readers.begin(), subscriber.readers.end(), reader),
                                 subscriber.readers.end());
        reader->groupMatched.clear();
        for (auto set = subscriber.open.begin(); set != subscriber.open.end();) {
            auto &parts = set->second.parts;
            parts.erase(std::remove_if(parts.begin(), parts.end(),
                                       [&](const GroupPart &part) { return part.reader == reader; }),
                        parts.end());
            set = parts.empty() ? subscriber.open.erase(set) : std::next(set);
        }
        resolveGroupSets(subscriber, releases);
        if (!releases.empty()) {
            ++subscriber.releasing;
        } else if (subscriber.readers.empty() && subscriber.open.empty()) {
            g_groupSets.erase(found);
        }
    }
    if (!releases.empty()) {
        deliverGroupSets(reader->group, releases);
    }
}

/* A reader's writer matched or went: sets waiting for its part may be resolvable now. */
void groupWriterMatched(DAVEPsReader *reader, const rtps::Guid &writer, bool matched)
{
    std::vector<GroupRelease> releases;
    {
        std::lock_guard<std::mutex> lock(g_groupSetMutex);
        auto found = g_groupSets.find(reader->group);
        if (found == g_groupSets.end()) {
            return;
        }
        try {
            if (matched) {
                reader->groupMatched.insert(writer);
                return;
            }
        } catch (const std::bad_alloc &) {
            return;
        }
        reader->groupMatched.erase(writer);
        resolveGroupSets(found->second, releases);
        if (releases.empty()) {
            return;
        }
        ++found->second.releasing;
    }
    deliverGroupSets(reader->group, releases);
}

}  // namespace

/* The end of a writer's coherent set: into the history, or, of a publisher's group-scope set,
 * into the subscriber's hold (our writers tell the set's writers; sets of writers that do not
 * are taken per writer). */
void DAVEPsReader::settleCoherentSet(std::vector<rtps::Sample> &samples, bool complete)
{
    if (groupSets && !samples.empty() && samples.front().qos.hasGroupCoherentSet &&
        (!complete || !samples.back().qos.groupWriters.empty())) {
        offerGroupPart(samples, complete);
        return;
    }
    releaseCoherentSet(samples, complete);
}

/* A writer's part of a group-scope set waits in the subscriber until every reader of the
 * subscriber that matches a writer of the set has its part; then the whole set enters the
 * readers' histories at once. An incomplete part gives the whole set up. */
void DAVEPsReader::offerGroupPart(std::vector<rtps::Sample> &samples, bool complete)
{
    const GroupSetKey key{samples.front().writer.prefix, samples.front().qos.groupCoherentSetStart};
    std::vector<GroupRelease> releases;
    bool alone = true;
    {
        std::lock_guard<std::mutex> lock(g_groupSetMutex);
        auto found = g_groupSets.find(group);
        if (found != g_groupSets.end()) {
            SubscriberSets &subscriber = found->second;
            if (std::find(subscriber.givenUp.begin(), subscriber.givenUp.end(), key) != subscriber.givenUp.end()) {
                // A late part of a set given up: it follows the set.
                complete = false;
            } else {
                GroupPart part{this, samples.front().writer, std::move(samples), complete};
                try {
                    auto set = subscriber.open.try_emplace(key).first;
                    if (set->second.writers.empty() && !part.samples.back().qos.groupWriters.empty()) {
                        set->second.writers = part.samples.back().qos.groupWriters;
                    }
                    set->second.parts.push_back(std::move(part));
                    alone = false;
                    (void)resolveGroupSet(subscriber, set, releases);
                } catch (const std::bad_alloc &) {
                    samples = std::move(part.samples);
                    complete = false;
                }
                if (!releases.empty()) {
                    ++subscriber.releasing;
                }
            }
        }
    }
    if (alone) {
        releaseCoherentSet(samples, complete);
        return;
    }
    if (!releases.empty()) {
        deliverGroupSets(group, releases);
    }
}

/* A change that does not decode is dropped (counted as a lost sample): said once per writer and
 * kind of change, as a warning, not once per change. */
void DAVEPsReader::reportUndecoded(const rtps::Guid &writer, bool keyOnly)
{
    constexpr std::size_t kMostReported = 64;
    {
        std::lock_guard<std::mutex> lock(undecodedMutex);
        const auto entry = std::make_pair(writer, keyOnly);
        if (undecodedReported.size() >= kMostReported ||
            std::find(undecodedReported.begin(), undecodedReported.end(), entry) != undecodedReported.end()) {
            return;
        }
        try {
            undecodedReported.push_back(entry);
        } catch (const std::bad_alloc &) {
            return;
        }
    }
    const rtps::GuidOctets octets = rtps::toOctets(writer);
    char text[160];
    int at = std::snprintf(text, sizeof text, "reader of topic %s: dropping %s from writer ",
                           DAVEPsEndpoint_getTopicName(endpoint), keyOnly ? "dispose/unregister changes whose key"
                                                                          : "samples that");
    for (std::size_t i = 0; i < octets.size() && at > 0 && static_cast<std::size_t>(at) + 3 < sizeof text; ++i) {
        at += std::snprintf(text + at, sizeof text - static_cast<std::size_t>(at), "%02x", octets[i]);
    }
    if (at > 0 && static_cast<std::size_t>(at) + 20 < sizeof text) {
        std::snprintf(text + at, sizeof text - static_cast<std::size_t>(at), " (do not decode)");
    }
    VOXLog_warn(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_ANY_s, text);
}

/* The original payload of a compressed sample, bounded by the type's largest serialized sample
 * and restored only with an algorithm this reader announced. False (logged once per writer as an
 * undecodable sample by the caller) when it does not restore. */
bool DAVEPsReader::restorePayload(const rtps::Sample &sample, std::vector<uint8_t> *out) const
{
    const std::size_t limit =
            qos.typeSupport.maxSerializedSize != 0 ? qos.typeSupport.maxSerializedSize : compress::kMaxRestoredSize;
    return compress::restore(sample.payload.data(), sample.payload.size(),
                             qos.dataRepresentation.compressionSettings.compressionIds, limit,
                             out) == compress::RestoreResult::Restored;
}

/* Puts a received sample into the history; false when the history refused it for its resource
 * limits (the engine then leaves a reliable writer's sample unacknowledged and offers it again
 * from a repair). */
bool DAVEPsReader::offerSampleNow(const rtps::Sample &sample, const dave::LocalSampleFill *fill)
{
    ZIZOWorker *worker = threadWorker();
    const DAVEPsReaderTypeSupport &ts = qos.typeSupport;
    const bool typed = ts.createSample != nullptr;
    const bool alive = sample.kind == rtps::ChangeKind::Alive;
    // At most two statuses per sample, kept in place (nothing allocates under the lock).
    SampleStatuses pending;

    // Decode outside the lock: the sample, or for a dispose/unregister its key.
    osapi::HeapPtr<Entry> entry(newEntry());
    void *keySample = nullptr;
    bool decoded = entry != nullptr;
    if (decoded) {
        entry->writer = sample.writer;
        entry->sn = sample.sn;
        entry->hidden = t_hiding.count != 0 && hidingArrivalsOf(this);
        takeInlineQos(entry.get(), sample.qos);
        entry->hasSourceTime = sample.haveTimestamp;
        entry->sourceTime = sample.sourceTimestamp;
        entry->receptionTime = receptionNow();
        entry->valid = alive;
        // A compressed sample is restored first; one that does not restore is dropped as
        // undecodable.
        std::vector<uint8_t> restored;
        const bool compressed = alive && (fill == nullptr || !typed) &&
                                compress::isCompressed(sample.payload.data(), sample.payload.size());
        if (compressed) {
            decoded = restorePayload(sample, &restored);
        }
        const std::vector<uint8_t> &payload = compressed ? restored : sample.payload;
        if (alive) {
            if (decoded && typed) {
                if (fill == nullptr && entry->spareSample != nullptr) {
                    entry->sample = std::exchange(entry->spareSample, nullptr);
                } else {
                    entry->sample = ts.createSample(ts.data);
                }
                if (fill != nullptr) {
                    decoded = entry->sample != nullptr && fill->fill(fill->data, entry->sample);
                } else {
                    decoded = entry->sample != nullptr && ts.deserialize != nullptr &&
                              ts.deserialize(ts.data, entry->sample, payload.data(),
                                             static_cast<uint32_t>(payload.size()));
                }
            } else if (decoded) {
                try {
                    if (compressed) {
                        entry->payload.swap(restored);
                    } else {
                        entry->payload = sample.payload;
                    }
                } catch (const std::bad_alloc &) {
                    decoded = false;
                }
                entry->serialized.buffer = entry->payload.data();
                entry->serialized.length = static_cast<uint32_t>(entry->payload.size());
            }
        } else if (typed && !sample.payload.empty() && ts.deserializeKey != nullptr) {
            keySample = ts.createSample(ts.data);
            if (keySample != nullptr &&
                !ts.deserializeKey(ts.data, keySample, sample.payload.data(),
                                   static_cast<uint32_t>(sample.payload.size()))) {
                ts.deleteSample(ts.data, keySample);
                keySample = nullptr;
            }
        }
    }
    Key key{};
    bool undecoded = entry != nullptr && !decoded;
    if (decoded) {
        if (sample.hasKeyHash) {
            std::memcpy(key.data(), sample.keyHash.data(), key.size());
        } else if (ts.keyHash != nullptr) {
            const void *source = alive ? entry->sample : keySample;
            // A dispose or unregister without key hash names its instance of a keyed topic by its
            // key payload alone: one that does not decode names none (no instance of a made-up
            // key). Entity kind 0x7 in the low nibble: a reader of a keyed topic.
            const bool keyedTopic = (entityId.value & 0x0Fu) == 0x07u;
            if (source != nullptr ? !ts.keyHash(ts.data, source, key.data()) : keyedTopic) {
                decoded = false;
                undecoded = true;
            }
        }
    }
    if (undecoded) {
        reportUndecoded(sample.writer, !alive);
    }
    /* A reply to one of this reader's own topic queries was selected by that query: the
     * reader's own filter does not apply to it. A continuous query's copy of a change the writer
     * sent every reader (the copy names that change of its writer as its identity) is kept only
     * when the reader's filter kept the original out, so that no sample is delivered twice; a
     * copy for a query the reader no longer has is dropped. */
    const bool reply = decoded && alive && entry->hasTopicQueryGuid &&
                       dave::readerHasTopicQuery(this, entry->topicQueryGuid.data());
    const bool copy = decoded && alive && entry->hasTopicQueryGuid && entry->hasIdentity &&
                      entry->identity.writer == sample.writer && entry->identity.sn > 0 &&
                      entry->identity.sn < sample.sn;
    // The content filter of a content-filtered topic sees only samples with data.
    bool passesFilter = true;
    if (decoded && alive && qos.contentFilter.evaluate != nullptr && (!reply || copy)) {
        DAVESampleInfo info{};
        info.publicationGuid = dave::toDaveOctets(sample.writer);
        info.publicationSequenceNumber = dave::toDave(sample.sn);
        info.sampleIdentityGuid = entry->hasIdentity ? dave::toDaveOctets(entry->identity.writer) : info.publicationGuid;
        info.sampleIdentitySequenceNumber =
                entry->hasIdentity ? dave::toDave(entry->identity.sn) : info.publicationSequenceNumber;
        info.sourceGuid = entry->hasSource ? dave::toDaveOctets(entry->source) : info.publicationGuid;
        info.relatedSampleIdentityGuid = dave::toDaveOctets(entry->related.writer);
        info.relatedSampleIdentitySequenceNumber = dave::toDave(entry->related.sn);
        info.relatedSourceGuid = dave::toDaveOctets(entry->relatedSource);
        info.relatedReaderGuid = dave::toDaveOctets(entry->relatedReader);
        info.flag = entry->flag;
        info.sourceTimestamp = dave::toSampleTime(sample.haveTimestamp ? sample.sourceTimestamp : entry->receptionTime);
        info.instanceHandle = handleOf(key);
        info.validData = 1;
        const void *data = typed ? entry->sample : static_cast<const void *>(&entry->serialized);
        passesFilter = qos.contentFilter.evaluate(qos.contentFilter.data, data, &info);
    }
    const bool filtered = copy ? (!reply || passesFilter) : (!reply && !passesFilter);
    if (!copy && !reply && !passesFilter) {
        contentFiltered.fetch_add(1, std::memory_order_relaxed);
        filteredBytes.fetch_add(static_cast<int64_t>(sample.payload.size()), std::memory_order_relaxed);
    }

    bool dataAvailable = false;
    bool refused = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!decoded) {
            ++lostStatus.totalCount;
            ++lostStatus.totalCountChange;
            lostStatus.lastReason = DAVE_SAMPLE_LOST_BY_DECODE_FAILURE;
            PendingStatus status{};
            status.event = DAVE_PS_LISTENER_SAMPLE_LOST;
            status.bit = DAVE_STATUS_SAMPLE_LOST;
            status.data.lost = lostStatus;
            pending.push_back(status);
        } else if (!filtered) {
            Instance *instance = findInstance(key);
            const bool created = instance == nullptr;
            // The steady time stamps instances for deadlines, the time-based filter and purges:
            // a sample with data to an instance that has neither needs no clock read.
            const bool timed = timesSamples();
            const auto now = timed || created || !alive ? SteadyClock::now() : SteadyClock::time_point{};
            bool rejected = false;
            int32_t rejectReason = DAVE_SAMPLE_REJECTED_NOT_REJECTED;
            if (!admitsWriter(sample.writer)) {
                rejected = true;
                rejectReason = DAVE_SAMPLE_REJECTED_BY_REMOTE_WRITERS_LIMIT;
            } else if (instance == nullptr) {
                const int32_t maxInstances = instanceLimit();
                if (maxInstances >= 0 && static_cast<int32_t>(instances.size()) >= maxInstances &&
                    !removeInstanceForRoom()) {
                    rejected = true;
                    rejectReason = DAVE_SAMPLE_REJECTED_BY_INSTANCES_LIMIT;
                } else if ((instance = osapi::heapNew<Instance>()) != nullptr) {
                    instance->key = key;
                    instance->lastUpdate = now;
                    try {
                        instances.emplace(key, instance);
                        cache.countInstance(instance->instanceState, 1);
                    } catch (const std::bad_alloc &) {
                        osapi::heapDelete(instance);
                        instance = nullptr;
                    }
                }
                if (instance == nullptr && !rejected) {
                    rejected = true;
                    rejectReason = DAVE_SAMPLE_REJECTED_BY_INSTANCES_LIMIT;
                }
            }
            const bool onlyUnregisters = sample.kind == rtps::ChangeKind::Unregistered;
            // A writer beyond the instance's limit of writers: its change is lost to this reader.
            const bool overWriters = !rejected && instance != nullptr && !onlyUnregisters &&
                                     !instanceAdmitsWriter(instance, sample.writer);
            if (overWriters) {
                ++lostStatus.totalCount;
                ++lostStatus.totalCountChange;
                lostStatus.lastReason = DAVE_SAMPLE_LOST_BY_REMOTE_WRITERS_PER_INSTANCE_LIMIT;
                PendingStatus status{};
                status.event = DAVE_PS_LISTENER_SAMPLE_LOST;
                status.bit = DAVE_STATUS_SAMPLE_LOST;
                status.data.lost = lostStatus;
                pending.push_back(status);
            }
            if (!rejected && !overWriters && instance != nullptr &&
                (onlyUnregisters || ownershipAccepts(instance, sample.writer))) {
                // Keep the latest key for get-key and invalid samples. A type without a key (no
                // key hash to compute, none sent) has one instance and no key members to
                // follow: its first sample stands for it, the samples after it are not copied.
                const bool keyed = ts.keyHash != nullptr || sample.hasKeyHash;
                if (typed && (alive || keySample != nullptr) && (keyed || instance->keySample == nullptr)) {
                    const void *source = alive ? entry->sample : keySample;
                    if (instance->keySample == nullptr) {
                        instance->keySample = ts.createSample(ts.data);
                    }
                    if (instance->keySample != nullptr && ts.copy != nullptr) {
                        ts.copy(ts.data, instance->keySample, source);
                    }
                } else if (!typed && !alive) {
                    try {
                        instance->keyPayload = sample.payload;
                    } catch (const std::bad_alloc &) {
                    }
                }
                if (std::find(instance->writers.begin(), instance->writers.end(), sample.writer) ==
                            instance->writers.end() &&
                    sample.kind != rtps::ChangeKind::Unregistered &&
                    sample.kind != rtps::ChangeKind::DisposedUnregistered) {
                    instance->writers.push_back(sample.writer);
                }
                if (alive) {
                    bool drop = false;
                    // Destination order by source time stamp: nothing stamped further ahead of
                    // its reception than the tolerance, nor older than what the instance already
                    // holds (less the tolerance).
                    if (qos.destinationOrder.kind == 1 && sample.haveTimestamp) {
                        if (compareTime(sample.sourceTimestamp,
                                        addTime(entry->receptionTime,
                                                qos.destinationOrder.sourceTimestampTolerance)) > 0) {
                            drop = true;
                            ++cache.toleranceDropped;
                        } else if (instance->hasNewestSource &&
                                   compareTime(sample.sourceTimestamp,
                                               subtractTime(instance->newestSource,
                                                            qos.destinationOrder.sourceTimestampTolerance)) < 0) {
                            drop = true;
                            ++cache.oldSourceTimestampDropped;
                        }
                    }
                    if (!drop && !isZero(qos.timeBasedFilter.minimumSeparation) && instance->hasAccepted &&
                        now - instance->lastAccepted < toDuration(qos.timeBasedFilter.minimumSeparation)) {
                        drop = true;
                        timeFiltered.fetch_add(1, std::memory_order_relaxed);
                        filteredBytes.fetch_add(static_cast<int64_t>(sample.payload.size()),
                                                std::memory_order_relaxed);
                    }
                    const VOXNtpTime lifespan = lifespanOf(sample.writer);
                    entry->expiry = addTime(sample.haveTimestamp ? sample.sourceTimestamp : entry->receptionTime,
                                            lifespan);
                    if (!drop && !isInfinite(lifespan) && compareTime(entry->expiry, wallNow()) <= 0) {
                        drop = true;
                        ++cache.expiredDropped;
                    }
                    const bool keepAll = qos.history.kind == 1;
                    const int32_t perInstance = qos.resourceLimits.maxSamplesPerInstance;
                    const int32_t maxSamples = qos.resourceLimits.sampleAllocation.maximal;
                    if (!drop && keepAll && perInstance >= 0 &&
                        static_cast<int32_t>(instance->samples.size()) >= perInstance) {
                        rejected = true;
                        rejectReason = DAVE_SAMPLE_REJECTED_BY_SAMPLES_PER_INSTANCE_LIMIT;
                    }
                    const bool evicts = !keepAll && qos.history.depth > 0 &&
                                        static_cast<int32_t>(instance->samples.size()) >= qos.history.depth;
                    if (!drop && !rejected && maxSamples >= 0 && sampleCount >= maxSamples && !evicts) {
                        rejected = true;
                        rejectReason = DAVE_SAMPLE_REJECTED_BY_SAMPLES_LIMIT;
                    }
                    if (!drop && !rejected && qos.maxSamplesPerRemoteWriter >= 0 && !evicts) {
                        auto counted = samplesPerWriter.find(sample.writer);
                        if (counted != samplesPerWriter.end() && counted->second > 0 &&
                            counted->second >= qos.maxSamplesPerRemoteWriter) {
                            rejected = true;
                            rejectReason = DAVE_SAMPLE_REJECTED_BY_REMOTE_WRITER_SAMPLES_PER_VIRTUAL_QUEUE_LIMIT;
                        }
                    }
                    if (!drop && !rejected) {
                        if (evicts) {
                            removeEntry(instance->samples.front());
                            ++cache.replacedDropped;
                        }
                        if (instance->instanceState != DAVE_ALIVE_INSTANCE_STATE) {
                            if (instance->instanceState == DAVE_NOT_ALIVE_DISPOSED_INSTANCE_STATE) {
                                ++instance->disposedGeneration;
                            } else {
                                ++instance->noWritersGeneration;
                            }
                            cache.moveInstance(instance->instanceState, DAVE_ALIVE_INSTANCE_STATE);
                            instance->instanceState = DAVE_ALIVE_INSTANCE_STATE;
                            instance->viewState = DAVE_NEW_VIEW_STATE;
                        }
                        Entry *added = entry.release();
                        added->serial = nextSerial++;
                        added->instance = instance;
                        added->disposedGeneration = instance->disposedGeneration;
                        added->noWritersGeneration = instance->noWritersGeneration;
                        bool inserted = false;
                        try {
                            linkEntry(instance, added);
                            inserted = true;
                            ++samplesPerWriter[added->writer];
                        } catch (const std::bad_alloc &) {
                        }
                        if (!inserted) {
                            // Out of memory: the sample is lost, the history stays whole.
                            freeEntry(added);
                            ++lostStatus.totalCount;
                            ++lostStatus.totalCountChange;
                            lostStatus.lastReason = DAVE_SAMPLE_LOST_BY_OUT_OF_MEMORY;
                            PendingStatus status{};
                            status.event = DAVE_PS_LISTENER_SAMPLE_LOST;
                            status.bit = DAVE_STATUS_SAMPLE_LOST;
                            status.data.lost = lostStatus;
                            pending.push_back(status);
                        } else {
                            ++sampleCount;
                            sampleCountPeak = std::max(sampleCountPeak, sampleCount);
                            if (appAckMode != 0) {
                                appAckHold(added);
                            }
                            instance->hasAccepted = true;
                            if (timed) {
                                instance->lastAccepted = now;
                                instance->lastUpdate = now;
                            }
                            if (sample.haveTimestamp && (!instance->hasNewestSource ||
                                                         compareTime(sample.sourceTimestamp, instance->newestSource) > 0)) {
                                instance->hasNewestSource = true;
                                instance->newestSource = sample.sourceTimestamp;
                            }
                            dataAvailable = true;
                        }
                    }
                } else {
                    const bool disposes = sample.kind == rtps::ChangeKind::Disposed ||
                                          sample.kind == rtps::ChangeKind::DisposedUnregistered;
                    const bool unregisters = sample.kind == rtps::ChangeKind::Unregistered ||
                                             sample.kind == rtps::ChangeKind::DisposedUnregistered;
                    if (disposes && instance->instanceState != DAVE_NOT_ALIVE_DISPOSED_INSTANCE_STATE) {
                        cache.moveInstance(instance->instanceState, DAVE_NOT_ALIVE_DISPOSED_INSTANCE_STATE);
                        instance->instanceState = DAVE_NOT_ALIVE_DISPOSED_INSTANCE_STATE;
                        instance->notAliveSince = now;
                        addInvalidSample(instance, sample.writer, sample.sn, sample.sourceTimestamp,
                                         sample.haveTimestamp);
                        dataAvailable = true;
                    }
                    if (unregisters) {
                        const uint32_t before = instance->instanceState;
                        leaveInstance(instance, sample.writer, true);
                        dataAvailable = dataAvailable || before != instance->instanceState;
                    }
                    purgeInstanceIfDone(instance);
                }
            }
            if (rejected) {
                refused = true;
                refusedSince.store(true);
                // A sample offered again from a repair is not counted again.
                auto last = lastRefused.find(sample.writer);
                const bool again = last != lastRefused.end() && last->second == sample.sn;
                try {
                    lastRefused[sample.writer] = sample.sn;
                } catch (const std::bad_alloc &) {
                }
                if (!again) {
                    ++rejectedStatus.totalCount;
                    ++rejectedStatus.totalCountChange;
                    rejectedStatus.lastReason = rejectReason;
                    rejectedStatus.lastInstanceHandle = handleOf(key);
                    PendingStatus status{};
                    status.event = DAVE_PS_LISTENER_SAMPLE_REJECTED;
                    status.bit = DAVE_STATUS_SAMPLE_REJECTED;
                    status.data.rejected = rejectedStatus;
                    pending.push_back(status);
                }
                // An instance made only for this sample goes again.
                if (created && instance != nullptr && instance->samples.empty()) {
                    instance->writers.clear();
                    cache.moveInstance(instance->instanceState, DAVE_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE);
                    instance->instanceState = DAVE_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE;
                    purgeInstanceIfDone(instance);
                }
            }
        }
        if (dataAvailable || !pending.empty()) {
            updateConditions(worker);
        }
    }
    if (entry != nullptr) {
        freeEntry(entry.release());  // not kept: back to the pool with its sample
    }
    if (keySample != nullptr) {
        ts.deleteSample(ts.data, keySample);
    }
    // On a receive thread handling a message, data available is raised once for all the samples
    // of the message (a listener then takes them together), when the message is done.
    if (dataAvailable && rtps::deferDeliveryEnd(this)) {
        dataAvailableDeferred.store(true);
        dataAvailable = false;
    }
    dispatch(pending.items, pending.count, dataAvailable, worker);
    return !refused;
}

void DAVEPsReader::onSamplesLost(const rtps::Guid &writer, uint64_t count)
{
    if (coherentSets) {
        std::lock_guard<std::mutex> lock(coherentMutex);
        auto open = coherentHolds.find(writer);
        if (open != coherentHolds.end()) {
            open->second.broken = true;
        }
    }
    PendingStatus status{};
    {
        std::lock_guard<std::mutex> lock(mutex);
        const int32_t added = static_cast<int32_t>(std::min<uint64_t>(count, INT32_MAX));
        lostStatus.totalCount += added;
        lostStatus.totalCountChange += added;
        lostStatus.lastReason = DAVE_SAMPLE_LOST_BY_WRITER;
        status.event = DAVE_PS_LISTENER_SAMPLE_LOST;
        status.bit = DAVE_STATUS_SAMPLE_LOST;
        status.data.lost = lostStatus;
    }
    dispatch({status}, false, threadWorker());
}

void DAVEPsReader::onLivelinessChanged(const rtps::Guid &writer, bool alive)
{
    ZIZOWorker *worker = threadWorker();
    PendingStatus status{};
    bool dataAvailable = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        RemoteWriter &remote = writers[writer];
        if (remote.alive == alive) {
            return;
        }
        remote.alive = alive;
        if (alive) {
            ++livelinessStatus.aliveCount;
            ++livelinessStatus.aliveCountChange;
            if (remote.notAlive) {
                // A writer heard again after its lease ran out is no longer counted not alive.
                remote.notAlive = false;
                --livelinessStatus.notAliveCount;
                --livelinessStatus.notAliveCountChange;
            }
        } else {
            remote.notAlive = true;
            --livelinessStatus.aliveCount;
            --livelinessStatus.aliveCountChange;
            ++livelinessStatus.notAliveCount;
            ++livelinessStatus.notAliveCountChange;
            const int64_t before = sampleCount;
            writerLeaves(writer);
            dataAvailable = before != sampleCount;
            updateConditions(worker);
        }
        livelinessStatus.lastPublicationHandle = handleOf(writer);
        status.event = DAVE_PS_LISTENER_LIVELINESS_CHANGED;
        status.bit = DAVE_STATUS_LIVELINESS_CHANGED;
        status.data.liveliness = livelinessStatus;
    }
    dispatch({status}, dataAvailable, worker);
}

void DAVEPsReader::onMatched(const rtps::Guid &remote)
{
    // The writer's ownership strength, as discovery announced it (a writer of this participant's
    // as it was made).
    // Its lifespan, likewise: its samples expire here at their source time stamp plus it.
    int32_t strength = 0;
    VOXNtpTime lifespan = osapi::kNtpTimeInfinite;
    if (engine != nullptr) {
        try {
            disc::EndpointData data;
            if (engine->endpointData(remote, &data)) {
                strength = data.qos.ownershipStrength;
                lifespan = data.qos.lifespan;
            }
        } catch (const std::bad_alloc &) {
        }
    }
    PendingStatus status{};
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!matchedWriters.insert(remote).second) {
            return;
        }
        RemoteWriter &known = writers[remote];
        known.strength = strength;
        known.lifespan = lifespan;
        noteWriterLifespan(lifespan);
        ++matchedStatus.totalCount;
        ++matchedStatus.totalCountChange;
        ++matchedStatus.currentCount;
        ++matchedStatus.currentCountChange;
        matchedStatus.currentCountPeak = std::max(matchedStatus.currentCountPeak, matchedStatus.currentCount);
        matchedStatus.lastPublicationHandle = handleOf(remote);
        status.event = DAVE_PS_LISTENER_SUBSCRIPTION_MATCHED;
        status.bit = DAVE_STATUS_SUBSCRIPTION_MATCHED;
        status.data.matched = matchedStatus;
    }
    if (groupSets) {
        groupWriterMatched(this, remote, true);
    }
    dispatch({status}, false, threadWorker());
    dave::notifyMatchingPair(service, endpoint, remote, true);
    dave::instanceStateWriterMatched(this, remote);
}

/* A matched writer announced changed policies (set_qos): the reader takes its ownership strength
 * and lifespan anew. Its later samples expire by the new lifespan, and the instances it owns are
 * held at its new strength, so that a writer now stronger takes them over. */
void DAVEPsReader::onMatchedChanged(const rtps::Guid &remote)
{
    disc::EndpointData data;
    try {
        if (engine == nullptr || !engine->endpointData(remote, &data) || !data.isWriter()) {
            return;
        }
    } catch (const std::bad_alloc &) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex);
    auto known = writers.find(remote);
    if (known == writers.end()) {
        return;
    }
    known->second.strength = data.qos.ownershipStrength;
    known->second.lifespan = data.qos.lifespan;
    noteWriterLifespan(data.qos.lifespan);
    for (auto &[key, instance] : instances) {
        if (instance->hasOwner && instance->owner == remote) {
            instance->ownerStrength = data.qos.ownershipStrength;
        }
    }
}

/* Under the lock: a writer whose samples live `lifespan` matched. A finite one makes samples
 * expire in the history, on the timer (started here once the reader is enabled; enabling starts
 * it otherwise). */
void DAVEPsReader::noteWriterLifespan(const VOXNtpTime &lifespan)
{
    if (isInfinite(lifespan)) {
        return;
    }
    if (compareTime(lifespan, shortestWriterLifespan) < 0) {
        shortestWriterLifespan = lifespan;
    }
    writerLifespans.store(true);
    if (enabled.load() && !timer.joinable() && !timerStop) {
        try {
            timer = std::thread([this] { runTimer(); });
        } catch (const std::system_error &) {
            VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_ENABLE_FAILURE_s, "reader timer");
        }
    }
}

void DAVEPsReader::onUnmatched(const rtps::Guid &remote)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (matchedWriters.erase(remote) == 0) {
            return;
        }
    }
    dave::notifyMatchingPair(service, endpoint, remote, false);
    if (coherentSets) {
        dropCoherentSet(remote);
    }
    if (groupSets) {
        groupWriterMatched(this, remote, false);
    }
    {
        std::lock_guard<std::mutex> lock(protocolMutex);
        matchedProtocolOffset.erase(remote);
        matchedProtocolBase.erase(remote);
    }
    ZIZOWorker *worker = threadWorker();
    std::vector<PendingStatus> pending;
    try {
        pending.reserve(2);
    } catch (const std::bad_alloc &) {
        return;
    }
    bool dataAvailable = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        admittedWriters.erase(std::remove(admittedWriters.begin(), admittedWriters.end(), remote),
                              admittedWriters.end());
        auto known = writers.find(remote);
        if (known != writers.end()) {
            if (known->second.alive || known->second.notAlive) {
                // A writer that goes is counted neither alive nor not alive any more.
                if (known->second.alive) {
                    --livelinessStatus.aliveCount;
                    --livelinessStatus.aliveCountChange;
                } else {
                    --livelinessStatus.notAliveCount;
                    --livelinessStatus.notAliveCountChange;
                }
                livelinessStatus.lastPublicationHandle = handleOf(remote);
                PendingStatus status{};
                status.event = DAVE_PS_LISTENER_LIVELINESS_CHANGED;
                status.bit = DAVE_STATUS_LIVELINESS_CHANGED;
                status.data.liveliness = livelinessStatus;
                pending.push_back(status);
            }
            writers.erase(known);
        }
        forgetEmptyCount(remote);
        const int64_t before = sampleCount;
        writerLeaves(remote);
        dataAvailable = before != sampleCount;
        updateConditions(worker);
        --matchedStatus.currentCount;
        --matchedStatus.currentCountChange;
        matchedStatus.lastPublicationHandle = handleOf(remote);
        PendingStatus status{};
        status.event = DAVE_PS_LISTENER_SUBSCRIPTION_MATCHED;
        status.bit = DAVE_STATUS_SUBSCRIPTION_MATCHED;
        status.data.matched = matchedStatus;
        pending.push_back(status);
    }
    dispatch(pending, dataAvailable, worker);
    dave::instanceStateWriterUnmatched(this, remote);
}

void DAVEPsReader::onIncompatibleQos(const rtps::Guid & /*remote*/, uint32_t policies)
{
    PendingStatus status{};
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++incompatibleStatus.totalCount;
        ++incompatibleStatus.totalCountChange;
        for (uint32_t bit = 1; bit != 0 && bit <= policies; bit <<= 1) {
            if ((policies & bit) == 0) {
                continue;
            }
            const int32_t id = policyIdOf(bit);
            if (id == 0) {
                continue;
            }
            incompatibleStatus.lastPolicyId = id;
            for (DAVEQosPolicyCount &slot : incompatibleStatus.policies) {
                if (slot.policyId == id) {
                    ++slot.count;
                    break;
                }
            }
        }
        status.event = DAVE_PS_LISTENER_REQUESTED_INCOMPATIBLE_QOS;
        status.bit = DAVE_STATUS_REQUESTED_INCOMPATIBLE_QOS;
        status.data.incompatible = incompatibleStatus;
    }
    dispatch({status}, false, threadWorker());
}

/* ---- Internal helpers of the C functions ------------------------------------------------------ */

namespace {

bool checkMasks(uint32_t sampleStates, uint32_t viewStates, uint32_t instanceStates)
{
    return sampleStates != 0 && viewStates != 0 && instanceStates != 0;
}

/* The QoS rules a reader's record must keep. */
bool qosConsistent(const DAVEPsReaderQos &qos)
{
    if (qos.history.kind != 0 && qos.history.kind != 1) {
        return false;
    }
    if (qos.history.kind == 0 && qos.history.depth <= 0) {
        return false;
    }
    const int32_t maxSamples = qos.resourceLimits.sampleAllocation.maximal;
    const int32_t perInstance = qos.resourceLimits.maxSamplesPerInstance;
    if (maxSamples < -1 || perInstance < -1 || qos.resourceLimits.instanceAllocation.maximal < -1) {
        return false;
    }
    if (maxSamples >= 0 && perInstance > maxSamples) {
        return false;
    }
    if (qos.history.kind == 0 && perInstance >= 0 && qos.history.depth > perInstance) {
        return false;
    }
    if (compareTime(qos.deadline, qos.timeBasedFilter.minimumSeparation) < 0) {
        return false;
    }
    if (qos.reliability.kind != DAVE_RELIABILITY_BEST_EFFORT && qos.reliability.kind != DAVE_RELIABILITY_RELIABLE) {
        return false;
    }
    return qos.ownership.kind == 0 || qos.ownership.kind == 1;
}

/* Copies the borrowed parts of a QoS into the reader. */
bool storeQos(DAVEPsReader *reader, const DAVEPsReaderQos &qos)
{
    try {
        std::vector<uint8_t> userData;
        if (qos.userData.buffer != nullptr && qos.userData.length > 0) {
            userData.assign(qos.userData.buffer, qos.userData.buffer + qos.userData.length);
        }
        std::string name = qos.entityName != nullptr ? qos.entityName : "";
        std::string role = qos.roleName != nullptr ? qos.roleName : "";
        reader->userData = std::move(userData);
        reader->entityName = std::move(name);
        reader->roleName = std::move(role);
    } catch (const std::bad_alloc &) {
        return false;
    }
    reader->qos = qos;
    reader->qos.userData.buffer = reader->userData.empty() ? nullptr : reader->userData.data();
    reader->qos.userData.length = static_cast<int32_t>(reader->userData.size());
    reader->qos.userData.maximum = reader->qos.userData.length;
    reader->qos.entityName = reader->entityName.c_str();
    reader->qos.roleName = reader->roleName.empty() ? nullptr : reader->roleName.c_str();
    /* The groups are the API's memory: not referred to after creation. */
    reader->qos.availability.groups = nullptr;
    reader->qos.availability.groupLength = 0;
    reader->qos.availability.groupCapacity = 0;
    reader->qos.availability.strings = nullptr;
    return true;
}

void finalizeFilter(DAVEPsSampleFilter *filter)
{
    if (filter->finalize != nullptr) {
        filter->finalize(filter->data);
    }
    *filter = DAVEPsSampleFilter{};
}

/* Lends the chosen entries: read marks them read, take removes them from the history. */
VOXBoolean lendLocked(DAVEPsReader *self, DAVEReturnCode_t *reason, void ***data, int32_t *count, DAVESampleInfo **infos,
                int32_t maxSamples, const Selection &selection, bool take, ZIZOWorker *worker)
{
    *data = nullptr;
    *infos = nullptr;
    *count = 0;
    std::lock_guard<std::mutex> lock(self->mutex);
    if (self->expires()) {
        self->expire(wallNow());
    }
    const int32_t perRead = self->qos.readerResourceLimits.maxSamplesPerRead;
    if (perRead > 0 && (maxSamples < 0 || maxSamples > perRead)) {
        maxSamples = perRead;
    }
    if (!self->loanFits(&maxSamples)) {
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return VOX_FALSE;
    }
    // A returned loan is used again when there is one: its arrays are already sized.
    Loan *loan = nullptr;
    if (!self->spareLoans.empty()) {
        loan = self->spareLoans.back();
        self->spareLoans.pop_back();
        loan->entries.clear();
    }
    std::vector<Entry *> fresh;
    try {
        self->collect(selection, maxSamples, loan != nullptr ? &loan->entries : &fresh);
        self->endpoint->statusChanges.fetch_and(~DAVE_STATUS_DATA_AVAILABLE);
        self->group->statusChanges.fetch_and(~DAVE_STATUS_DATA_ON_READERS);
        if (loan != nullptr ? loan->entries.empty() : fresh.empty()) {
            if (loan != nullptr) {
                self->spareLoans.push_back(loan);  // back where it was taken from: no allocation
            }
            setReason(reason, DAVE_RETCODE_OK);
            return VOX_TRUE;
        }
        if (loan == nullptr) {
            loan = osapi::heapNew<Loan>();
            if (loan == nullptr) {
                throw std::bad_alloc();
            }
            loan->entries = std::move(fresh);
        }
        loan->data.resize(loan->entries.size());
        loan->infos.resize(loan->entries.size());
        self->lendRanks.resize(loan->entries.size());
        self->lendTouched.clear();
        self->lendTouched.reserve(loan->entries.size());
        if (!loan->tableEntry.empty()) {
            loan->tableEntry.key() = loan->data.data();
            loan->tableEntry.mapped() = loan;
            self->loans.insert(std::move(loan->tableEntry));
        } else {
            self->loans.emplace(loan->data.data(), loan);
        }
    } catch (const std::bad_alloc &) {
        osapi::heapDelete(loan);
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_CREATION_FAILURE_s, "reader loan");
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return VOX_FALSE;
    }
    const std::vector<Entry *> &chosen = loan->entries;
    // Ranks: counted within the collection, against its most recent sample of each instance. One
    // pass from the end counts the later samples of each instance and finds its most recent one
    // (kept in the instances themselves, marked with this pass).
    const uint64_t pass = ++self->lendPasses;
    for (std::size_t i = chosen.size(); i-- > 0;) {
        Instance *instance = chosen[i]->instance;
        if (instance->lendPass != pass) {
            instance->lendPass = pass;
            instance->lendLater = 0;
            instance->lendRecent = chosen[i];
        }
        self->lendRanks[i] = instance->lendLater++;
    }
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        Entry *entry = chosen[i];
        DAVESampleInfo &info = loan->infos[i];
        self->fillInfo(entry, &info);
        const Entry *recent = entry->instance->lendRecent;
        const int32_t generation = entry->disposedGeneration + entry->noWritersGeneration;
        info.sampleRank = self->lendRanks[i];
        info.generationRank = recent->disposedGeneration + recent->noWritersGeneration - generation;
        info.absoluteGenerationRank =
                entry->instance->disposedGeneration + entry->instance->noWritersGeneration - generation;
        loan->data[i] = entry->sample != nullptr ? entry->sample : static_cast<void *>(&entry->serialized);
        ++entry->loans;
    }
    std::vector<Key> &touched = self->lendTouched;
    for (Entry *entry : chosen) {
        entry->read = true;
        entry->instance->viewState = DAVE_NOT_NEW_VIEW_STATE;
        if (take) {
            if (touched.empty() || touched.back() != entry->instance->key) {
                touched.push_back(entry->instance->key);  // room reserved above
            }
            self->removeEntry(entry);
        }
    }
    for (const Key &key : touched) {
        if (Instance *instance = self->findInstance(key)) {
            self->purgeInstanceIfDone(instance);
        }
    }
    self->updateConditions(worker);
    *data = loan->data.data();
    *infos = loan->infos.data();
    *count = static_cast<int32_t>(chosen.size());
    setReason(reason, DAVE_RETCODE_OK);
    return VOX_TRUE;
}

/* As lendLocked; a take that made room after the history refused samples asks the engine for
 * them again at once (outside the history lock). */
VOXBoolean lend(DAVEPsReader *self, DAVEReturnCode_t *reason, void ***data, int32_t *count, DAVESampleInfo **infos,
                int32_t maxSamples, const Selection &selection, bool take, ZIZOWorker *worker)
{
    const VOXBoolean ok = lendLocked(self, reason, data, count, infos, maxSamples, selection, take, worker);
    if (ok && take && *count > 0 && self->coherentSets) {
        self->retryRefused();
    }
    if (ok && take && *count > 0 && self->refusedSince.exchange(false)) {
        std::shared_ptr<rtps::Reader> engineReader;
        {
            std::lock_guard<std::mutex> enableLock(self->enableMutex);
            engineReader = self->engineReader.lock();
        }
        if (engineReader != nullptr) {
            engineReader->requestRepairs();
        }
    }
    return ok;
}

/* The policies the engine announces of a reader of this QoS in a group of this presentation and
 * partition (empty: none), the acknowledgment kind aside. False for a kind the engine does not
 * know. */
bool announcedQos(const DAVEPsReaderQos &qos, const DAVEPresentationQosPolicy &presentation,
                  std::string &partition, disc::EndpointQos *out)
{
    dave::EndpointPolicies policies{};
    policies.presentation = presentation;
    policies.durability = qos.durability;
    policies.deadline = qos.deadline;
    policies.latencyBudget = qos.latencyBudget;
    policies.liveliness = qos.liveliness;
    policies.reliability = qos.reliability;
    policies.ownership = qos.ownership;
    policies.destinationOrder = qos.destinationOrder;
    policies.history = qos.history;
    policies.lifespan = qos.lifespan;
    policies.partition.buffer = partition.empty() ? nullptr : partition.data();
    policies.partition.length = partition.empty() ? -1 : static_cast<int32_t>(partition.size());
    policies.partition.maximum = static_cast<int32_t>(partition.size()) + 1;
    policies.dataRepresentation = qos.dataRepresentation;
    if (policies.dataRepresentation.length == 0) {
        policies.dataRepresentation.value[0] = disc::kDataRepresentationXcdr;
        policies.dataRepresentation.value[1] = disc::kDataRepresentationXcdr2;
        policies.dataRepresentation.length = 2;
        policies.dataRepresentation.maximum = DAVE_DATA_REPRESENTATION_MAX;
    }
    policies.typeConsistency = qos.typeConsistency;
    if (!dave::toEngine(policies, out)) {
        return false;
    }
    /* A reliable reader's protocol may do without positive acknowledgments (announced). */
    out->disablePositiveAcks = out->reliability == disc::ReliabilityKind::Reliable &&
                               (qos.protocol.endpointFlags & DAVE_ENDPOINT_FLAG_STATELESS) == 0 &&
                               qos.protocol.disablePositiveAcks != 0;
    return true;
}

}  // namespace

namespace {

/* The content filter a reader announces: its content-filtered topic's as it is now (none without
 * one). */
disc::ContentFilterProperty announcedFilter(const DAVEPsReaderQos &qos)
{
    disc::ContentFilterProperty announced;
    const DAVEContentFilteredTopic *topic = qos.contentFilteredTopic;
    if (topic == nullptr) {
        return announced;
    }
    announced.contentFilteredTopicName = topic->name;
    announced.relatedTopicName = topic->related != nullptr ? topic->related->name : std::string{};
    announced.filterClassName = topic->className;
    std::lock_guard<std::mutex> filter(topic->filter);
    announced.filterExpression = topic->expression;
    announced.expressionParameters = topic->parameters;
    return announced;
}

}  // namespace

namespace vox::dave {

/* An enabled reader announces its changeable policies, user data, topic data and group data as they
 * are now (the engine tells the discovery plug-ins when they differ from what it announced). */
void announceReaderChanges(DAVEPsReader *reader)
{
    std::shared_ptr<rtps::Reader> engine;
    {
        std::lock_guard<std::mutex> ref(reader->engineRefMutex);
        engine = reader->engineReader.lock();
    }
    if (engine == nullptr) {
        return;  // not enabled, or fed from inside the process (nothing announced)
    }
    DAVEPresentationQosPolicy presentation{};
    std::string partition;
    {
        std::lock_guard<std::mutex> lock(reader->service->table);
        presentation = reader->group->presentation;
        if (reader->group->hasPartition) {
            partition = reader->group->partition;
        }
    }
    disc::EndpointQos announced;
    std::vector<uint8_t> userData;
    VOXNtpTime timeBasedFilter{};
    disc::ContentFilterProperty contentFilter;
    {
        std::lock_guard<std::mutex> lock(reader->mutex);
        if (!announcedQos(reader->qos, presentation, partition, &announced)) {
            return;
        }
        timeBasedFilter = reader->qos.timeBasedFilter.minimumSeparation;
        contentFilter = announcedFilter(reader->qos);
        if (reader->qos.userData.buffer != nullptr && reader->qos.userData.length > 0) {
            userData.assign(reader->qos.userData.buffer, reader->qos.userData.buffer + reader->qos.userData.length);
        }
    }
    const std::vector<uint8_t> topicData = topicDataOf(reader->participant, reader->endpoint->topicName);
    const std::vector<uint8_t> groupData = groupDataOf(reader->group);
    const rtps::Guid guid = engine->guid();
    (void) dave::withEngine(reader->participant, [&](rtps::Participant &participant) {
        (void) participant.updateLocalEndpoint(guid, [&](disc::EndpointData &data) {
            const disc::AcknowledgmentKind acknowledgment = data.qos.acknowledgment;
            data.qos = announced;
            data.qos.acknowledgment = acknowledgment;
            data.userData = userData;
            data.topicData = topicData;
            data.groupData = groupData;
            data.timeBasedFilter = timeBasedFilter;
            data.contentFilter = contentFilter;
        });
    });
}

void deliverToReader(DAVEPsReader *reader, const rtps::Sample &sample)
{
    if (reader != nullptr) {
        reader->onSample(sample);
    }
}

void deliverLocalSample(DAVEPsReader *reader, const rtps::Sample &sample, const LocalSampleFill *fill)
{
    if (reader != nullptr && reader->enabled.load()) {
        reader->onSampleFrom(sample, fill);
    }
}

bool readerIsLocalOnly(const DAVEPsReader *reader)
{
    return reader != nullptr && reader->qos.localOnly != 0;
}

bool enableReaderHistory(DAVEPsReader *reader, DAVEReturnCode_t *reason, ZIZOWorker * /*worker*/)
{
    std::lock_guard<std::mutex> enableLock(reader->enableMutex);
    if (reader->enabled.load()) {
        return true;
    }
    rtps::ReaderConfig config;
    config.entityId = dave::toEngine(reader->endpoint->guid).entityId;
    config.topicName = reader->endpoint->topicName;
    config.typeName = reader->endpoint->typeName;
    {
        const DAVETypePlugin *plugin =
                DAVEParticipant_lookupTypePlugin(reader->participant, reader->endpoint->typeName.c_str(), nullptr);
        config.type = dave::localTypeOf(plugin != nullptr ? plugin->typeCode : nullptr);
    }
    config.matchListener = reader;
    config.payloadProtection = dave::payloadProtectionFor(reader->participant, config.topicName, false);
    config.submessageProtection = dave::submessageProtectionFor(reader->participant, config.topicName, false);
    if (reader->qos.typeSupport.maxSerializedSize != 0) {
        /* A bounded type: no fragments of a sample larger than the type can be. */
        config.maxSampleSize = std::min<std::size_t>(config.maxSampleSize, reader->qos.typeSupport.maxSerializedSize);
    }
    if (reader->qos.userData.buffer != nullptr && reader->qos.userData.length > 0) {
        config.userData.assign(reader->qos.userData.buffer, reader->qos.userData.buffer + reader->qos.userData.length);
    }
    if (reader->qos.entityName != nullptr) {
        config.entityName = reader->qos.entityName;
    }
    config.topicData = topicDataOf(reader->participant, config.topicName);
    config.groupData = groupDataOf(reader->group);
    config.timeBasedFilter = reader->qos.timeBasedFilter.minimumSeparation;
    config.contentFilter = announcedFilter(reader->qos);
    reader->appAckMode = reader->qos.reliability.kind == DAVE_RELIABILITY_RELIABLE
                                 ? reader->qos.reliability.acknowledgmentMode
                                 : DAVE_ACKNOWLEDGMENT_MODE_PROTOCOL;
    config.applicationAcknowledgment = reader->appAckMode != DAVE_ACKNOWLEDGMENT_MODE_PROTOCOL;
    if (reader->qos.roleName != nullptr) {
        config.roleName = reader->qos.roleName;
    }
    if (reader->qos.unicastLocators.count > 0) {
        config.unicastLocators = dave::toEngine(reader->qos.unicastLocators);
    }
    if (reader->qos.multicastLocators.count > 0) {
        config.multicastLocators = dave::toEngine(reader->qos.multicastLocators);
    }
    if ((reader->qos.protocol.endpointFlags & DAVE_ENDPOINT_FLAG_STATELESS) == 0) {
        dave::toEngine(reader->qos.protocol.reliableReader, &config);
    }
    EndpointPolicies policies{};
    const DAVEPsReaderQos &qos = reader->qos;
    std::string partition;
    {
        std::lock_guard<std::mutex> lock(reader->service->table);
        policies.presentation = reader->group->presentation;
        if (reader->group->hasPartition) {
            partition = reader->group->partition;
        }
    }
    // Coherent access of topic or group scope: coherent sets are held back until complete.
    reader->coherentSets = policies.presentation.coherentAccess != 0 && policies.presentation.accessScope >= 1;
    reader->dropIncompleteSets = policies.presentation.dropIncompleteCoherentSet != 0;
    // Group scope: the subscriber holds a publisher's set until all its readers have their parts.
    reader->groupSets = reader->coherentSets && policies.presentation.accessScope == 2;
    if (reader->groupSets) {
        try {
            joinGroupSets(reader);
        } catch (const std::bad_alloc &) {
            reader->groupSets = false;  // its sets are taken per writer
        }
    }
    if (!announcedQos(qos, policies.presentation, partition, &config.qos)) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_ENABLE_FAILURE_s, "reader QoS");
        setReason(reason, DAVE_RETCODE_INCONSISTENT_POLICY);
        return false;
    }
    /* Announced, so that a writer asking for application acknowledgment waits for this
     * reader's application from the match on, not only once its first acknowledgment came. */
    config.qos.acknowledgment = reader->appAckMode >= DAVE_ACKNOWLEDGMENT_MODE_PROTOCOL &&
                                                reader->appAckMode <= DAVE_ACKNOWLEDGMENT_MODE_APPLICATION_EXPLICIT
                                        ? static_cast<disc::AcknowledgmentKind>(reader->appAckMode)
                                        : disc::AcknowledgmentKind::Protocol;
    std::shared_ptr<rtps::Reader> made;
    rtps::Participant *engine = nullptr;
    if (qos.localOnly != 0) {
        // Fed from inside the process: no engine reader, nothing announced.
        if (!participantIsEnabled(reader->participant)) {
            setReason(reason, DAVE_RETCODE_NOT_ENABLED);
            return false;
        }
        reader->enabled.store(true);
        return true;
    }
    const bool running = withEngine(reader->participant, [&](rtps::Participant &participant) {
        engine = &participant;
        reader->engine = engine;
        // Known to instance-state recovery before the engine can report a match.
        reader->entityId = config.entityId;
        instanceStateReaderEnabled(reader, rtps::Guid{participant.guidPrefix(), config.entityId});
        made = participant.createReader(config, reader);
    });
    if (!running) {
        setReason(reason, DAVE_RETCODE_NOT_ENABLED);
        return false;
    }
    if (made == nullptr) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_ENABLE_FAILURE_s, "engine reader");
        setReason(reason, DAVE_RETCODE_ERROR);
        return false;
    }
    {
        std::lock_guard<std::mutex> ref(reader->engineRefMutex);
        reader->engineReader = made;
    }
    reader->hasEngineReader = true;
    reader->entityId = config.entityId;
    made.reset();
    if (reader->needsTimer()) {
        try {
            reader->timer = std::thread([reader] { reader->runTimer(); });
        } catch (const std::system_error &) {
            VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_ENABLE_FAILURE_s, "reader timer");
        }
    }
    reader->enabled.store(true);
    return true;
}

}  // namespace vox::dave

namespace {

void stopTimer(DAVEPsReader *reader)
{
    {
        std::lock_guard<std::mutex> lock(reader->mutex);
        reader->timerStop = true;
    }
    reader->timerWake.notify_all();
    if (reader->timer.joinable()) {
        reader->timer.join();
    }
}

void freeHistory(DAVEPsReader *reader)
{
    for (auto &[key, instance] : reader->instances) {
        for (Entry *entry : instance->samples) {
            reader->freeEntry(entry);
        }
        if (instance->keySample != nullptr && reader->qos.typeSupport.deleteSample != nullptr) {
            reader->qos.typeSupport.deleteSample(reader->qos.typeSupport.data, instance->keySample);
        }
        osapi::heapDelete(instance);
    }
    reader->instances.clear();
    for (Index *index : reader->indexes) {
        osapi::heapDelete(index);
    }
    reader->indexes.clear();
}

/* Whether DAVEParticipant_destroyLocalEndpoint will take the reader's endpoint: it is listed in
 * the reader's group, and the group is of this participant's service. */
bool endpointDestroyable(DAVEParticipant *participant, DAVEPsReader *reader)
{
    DAVEPsGroup *group = reader->group;
    DAVEPsEndpoint *endpoint = reader->endpoint;
    if (group == nullptr || endpoint == nullptr || endpoint->group != group || group->service == nullptr ||
        group->service->participant != participant) {
        return false;
    }
    std::lock_guard<std::mutex> lock(group->service->table);
    return std::find(group->endpoints.begin(), group->endpoints.end(), endpoint) != group->endpoints.end();
}

void deleteReaderRecord(DAVEPsReader *reader, ZIZOWorker *worker)
{
    reader->dropSpareSamples();  // while the type support is still attached
    if (reader->plugin.attached) {
        reader->plugin.detach();
        DAVEParticipant_useType(reader->participant, reader->plugin.typeName.c_str(), -1, worker);
        reader->plugin.attached = false;
    }
    if (reader->conditionEa != nullptr) {
        ZIZOWorkerFactory_destroyExclusiveArea(reader->factory, reader->conditionEa);
    }
    finalizeFilter(&reader->qos.contentFilter);
    for (Loan *spare : reader->spareLoans) {
        osapi::heapDelete(spare);
    }
    for (Entry *spare : reader->entryPool) {
        osapi::heapDelete(spare);
    }
    osapi::heapDelete(reader);
}

}  // namespace

extern "C" {

void DAVEPsReaderQos_initialize(DAVEPsReaderQos *self)
{
    if (self == nullptr) {
        return;
    }
    std::memset(self, 0, sizeof(*self));
    const VOXNtpTime infinite = VOX_NTP_TIME_INFINITE;
    self->reliability.kind = DAVE_RELIABILITY_BEST_EFFORT;
    self->reliability.maxBlockingTime = VOXNtpTime{0, 429496730u};
    self->history.kind = 0;
    self->history.depth = 1;
    self->resourceLimits.sampleAllocation = DAVEGrowthProperty{1, -1, -1};
    self->resourceLimits.instanceAllocation = DAVEGrowthProperty{1, -1, -1};
    self->resourceLimits.maxSamplesPerInstance = -1;
    self->resourceLimits.instanceHashBuckets = 1;
    self->deadline = infinite;
    self->liveliness.leaseDuration = infinite;
    self->lifespan = infinite;
    self->readerDataLifecycle.autopurgeNowriterSamplesDelay = infinite;
    self->readerDataLifecycle.autopurgeDisposedSamplesDelay = infinite;
    self->readerDataLifecycle.autopurgeDisposedInstancesDelay = infinite;
    self->readerDataLifecycle.autopurgeNowriterInstancesDelay = infinite;
    self->maxSamplesPerRemoteWriter = -1;
    self->dataRepresentation.maximum = DAVE_DATA_REPRESENTATION_MAX;
}

DAVEPsReader *DAVEParticipant_createLocalReader(DAVEParticipant *participant, DAVEReturnCode_t *reason,
                                                int32_t *needEnable, DAVEPsGroup *group, const char *topicName,
                                                const char *typeName, const DAVEPsReaderQos *qos,
                                                const DAVEPsListener *listener, uint32_t mask, ZIZOWorker *worker)
{
    if (participant == nullptr || group == nullptr || topicName == nullptr || typeName == nullptr ||
        qos == nullptr || worker == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER(participant == nullptr ? "participant"
                                      : group == nullptr     ? "group"
                                      : qos == nullptr       ? "qos"
                                                             : "topic, type or worker");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return nullptr;
    }
    if (DAVEPsGroup_getType(group) != DAVE_PS_GROUP_TYPE_READER) {
        DAVE_READER_LOG_BAD_PARAMETER("group is not a reader group");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return nullptr;
    }
    if (!qosConsistent(*qos)) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_CREATION_FAILURE_s, "reader: inconsistent QoS");
        setReason(reason, DAVE_RETCODE_INCONSISTENT_POLICY);
        return nullptr;
    }
    if (qos->typeSupport.createSample != nullptr &&
        (qos->typeSupport.deleteSample == nullptr || qos->typeSupport.deserialize == nullptr ||
         qos->typeSupport.copy == nullptr)) {
        DAVE_READER_LOG_BAD_PARAMETER("type support without delete, deserialize or copy");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return nullptr;
    }
    osapi::HeapPtr<DAVEPsReader> reader(osapi::heapNew<DAVEPsReader>());
    if (reader == nullptr || !storeQos(reader.get(), *qos)) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_CREATION_FAILURE_s, "reader");
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return nullptr;
    }
    reader->participant = participant;
    if (reader->qos.typeSupport.createSample == nullptr && reader->plugin.attach(participant, typeName, worker)) {
        reader->qos.typeSupport = reader->plugin.table();
    }
    reader->group = group;
    reader->service = DAVEPsGroup_getService(group);
    reader->factory = ZIZOWorker_getWorkerFactory(worker);
    reader->conditionEa =
            ZIZOWorkerFactory_createExclusiveAreaEx(reader->factory, ZIZO_EA_LEVEL_CONDITION, ZIZO_EA_NAME_CONDITION);
    if (reader->conditionEa == nullptr) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_CREATION_FAILURE_s, "reader condition area");
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        deleteReaderRecord(reader.release(), worker);
        return nullptr;
    }
    int32_t slot = 0;
    for (int32_t id : {DAVE_QOS_POLICY_ID_RELIABILITY, DAVE_QOS_POLICY_ID_OWNERSHIP, DAVE_QOS_POLICY_ID_PRESENTATION,
                       DAVE_QOS_POLICY_ID_LIVELINESS, DAVE_QOS_POLICY_ID_DURABILITY, DAVE_QOS_POLICY_ID_DEADLINE,
                       DAVE_QOS_POLICY_ID_LATENCYBUDGET, DAVE_QOS_POLICY_ID_DESTINATIONORDER,
                       DAVE_QOS_POLICY_ID_DATA_REPRESENTATION, DAVE_QOS_POLICY_ID_TYPE_CONSISTENCY}) {
        reader->incompatibleStatus.policies[slot++].policyId = id;
    }
    DAVEPsEndpointProperty property{topicName, typeName, reader->entityName.c_str()};
    DAVEPsEndpoint *endpoint =
            DAVEParticipant_createLocalEndpoint(participant, reason, needEnable, group, &property, listener, mask, worker);
    if (endpoint == nullptr) {
        deleteReaderRecord(reader.release(), worker);
        return nullptr;
    }
    reader->endpoint = endpoint;
    endpoint->reader = reader.get();
    /* A reader of a type without a key says so in its entity kind, as a writer does. */
    const DAVETypePlugin *registered = DAVEParticipant_lookupTypePlugin(participant, typeName, worker);
    if (registered != nullptr &&
        (registered->getKeyKind == nullptr || registered->getKeyKind() == DAVE_TYPE_PLUGIN_NO_KEY)) {
        std::lock_guard<std::mutex> lock(reader->service->table);
        if ((endpoint->guid.value[3] & 0xFFu) == 0x07u) {
            endpoint->guid.value[3] = (endpoint->guid.value[3] & ~0xFFu) | 0x04u;
        }
    }
    setReason(reason, DAVE_RETCODE_OK);
    return reader.release();
}

VOXBoolean DAVEParticipant_destroyLocalReader(DAVEParticipant *participant, DAVEReturnCode_t *reason,
                                              DAVEPsGroup *group, DAVEPsReader *reader, ZIZOWorker *worker)
{
    if (participant == nullptr || reader == nullptr || worker == nullptr || reader->participant != participant ||
        (group != nullptr && group != reader->group)) {
        DAVE_READER_LOG_BAD_PARAMETER(reader == nullptr ? "reader" : "participant, group or worker");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    {
        std::lock_guard<std::mutex> lock(reader->mutex);
        if (!reader->loans.empty() || !reader->readConditions.empty() || !reader->queryConditions.empty() ||
            !reader->indexConditions.empty()) {
            VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_PRECONDITION_FAILURE_s,
                             "reader with outstanding loans or conditions");
            setReason(reason, DAVE_RETCODE_PRECONDITION_NOT_MET);
            return VOX_FALSE;
        }
    }
    // No instance-state response reaches it any more (one being applied ends first).
    dave::instanceStateReaderDestroyed(reader);
    // Its topic queries go with it (their records are the library's, released by its hook).
    dave::destroyReaderTopicQueries(reader, worker);
    stopTimer(reader);
    if (reader->qos.localOnly != 0) {
        // Its deliveries stop first (one in progress is waited for).
        DAVEParticipant_unregisterBuiltinTopic(participant, reader, worker);
    }
    // The engine reader goes first: deleting it waits for a delivery in progress.
    if (reader->hasEngineReader) {
        const rtps::EntityId id = reader->entityId;
        dave::withEngine(participant, [&](rtps::Participant &engine) { engine.deleteReader(id); });
        {
            std::lock_guard<std::mutex> ref(reader->engineRefMutex);
            reader->engineReader.reset();
        }
        reader->hasEngineReader = false;
    }
    if (reader->groupSets) {
        leaveGroupSets(reader);
    }
    // The samples and key samples go before the endpoint: destroying the endpoint runs the
    // library's finalize hook, which may release the type support they are deleted with (it does
    // when the reader goes with its participant's entities rather than through its own deletion).
    // They go only once the endpoint is known to be destroyable, so that a refusal keeps them.
    if (!endpointDestroyable(participant, reader)) {
        DAVE_READER_LOG_BAD_PARAMETER("reader no longer listed in its group");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    freeHistory(reader);
    reader->dropSpareSamples();  // decoded-into storage, deleted with the same type support
    reader->endpoint->reader = nullptr;
    if (!DAVEParticipant_destroyLocalEndpoint(participant, reason, reader->group, reader->endpoint, worker)) {
        reader->endpoint->reader = reader;
        return VOX_FALSE;
    }
    deleteReaderRecord(reader, worker);
    setReason(reason, DAVE_RETCODE_OK);
    return VOX_TRUE;
}

VOXBoolean DAVEPsReader_enable(DAVEPsReader *self, DAVEReturnCode_t *reason, ZIZOWorker *worker)
{
    if (self == nullptr || worker == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : "worker");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    return DAVEPsEndpoint_enable(self->endpoint, reason, worker);
}

DAVEPsEndpoint *DAVEPsReader_getEndpoint(const DAVEPsReader *self)
{
    return self != nullptr ? self->endpoint : nullptr;
}

DAVEPsReader *DAVEPsReader_fromEndpoint(const DAVEPsEndpoint *endpoint)
{
    return endpoint != nullptr ? endpoint->reader : nullptr;
}

DAVEPsReader *DAVEPsReader_fromUserObject(const void *userObject)
{
    return DAVEPsReader_fromEndpoint(DAVEPsEndpoint_fromUserObject(userObject));
}

void *DAVEPsReader_getUserObject(const DAVEPsReader *self)
{
    return self != nullptr ? DAVEPsEndpoint_getUserObject(self->endpoint) : nullptr;
}

void DAVEPsReader_getGuid(const DAVEPsReader *self, DAVEGuid *guid)
{
    if (self != nullptr) {
        DAVEPsEndpoint_getGuid(self->endpoint, guid);
    }
}

void DAVEPsReader_getInstanceHandle(const DAVEPsReader *self, DAVEInstanceHandle *handle)
{
    if (self != nullptr && handle != nullptr) {
        *handle = handleOf(dave::toEngine(self->endpoint->guid));
    }
}

uint32_t DAVEPsReader_getStatusChange(DAVEPsReader *self, ZIZOWorker *worker)
{
    return self != nullptr ? DAVEPsEndpoint_getStatusChanges(self->endpoint, 0, worker) : 0;
}

VOXBoolean DAVEPsReader_setListener(DAVEPsReader *self, DAVEReturnCode_t *reason, const DAVEPsListener *listener,
                                    uint32_t mask, ZIZOWorker *worker)
{
    if (self == nullptr) {
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    return DAVEPsEndpoint_setListener(self->endpoint, reason, listener, mask, worker);
}

VOXBoolean DAVEPsReader_callListener(DAVEPsReader *self, DAVEReturnCode_t *reason, uint32_t mask, ZIZOWorker *worker)
{
    if (self == nullptr || worker == nullptr) {
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    const uint32_t raised = self->endpoint->statusChanges.load() & mask;
    std::vector<PendingStatus> pending;
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        auto add = [&](uint32_t bit, int32_t event, auto fill) {
            if ((raised & bit) != 0) {
                PendingStatus status{};
                status.event = event;
                status.bit = bit;
                fill(status);
                pending.push_back(status);
            }
        };
        add(DAVE_STATUS_REQUESTED_DEADLINE_MISSED, DAVE_PS_LISTENER_REQUESTED_DEADLINE_MISSED,
            [&](PendingStatus &s) { s.data.deadline = self->deadlineStatus; });
        add(DAVE_STATUS_REQUESTED_INCOMPATIBLE_QOS, DAVE_PS_LISTENER_REQUESTED_INCOMPATIBLE_QOS,
            [&](PendingStatus &s) { s.data.incompatible = self->incompatibleStatus; });
        add(DAVE_STATUS_SAMPLE_REJECTED, DAVE_PS_LISTENER_SAMPLE_REJECTED,
            [&](PendingStatus &s) { s.data.rejected = self->rejectedStatus; });
        add(DAVE_STATUS_LIVELINESS_CHANGED, DAVE_PS_LISTENER_LIVELINESS_CHANGED,
            [&](PendingStatus &s) { s.data.liveliness = self->livelinessStatus; });
        add(DAVE_STATUS_SAMPLE_LOST, DAVE_PS_LISTENER_SAMPLE_LOST,
            [&](PendingStatus &s) { s.data.lost = self->lostStatus; });
        add(DAVE_STATUS_SUBSCRIPTION_MATCHED, DAVE_PS_LISTENER_SUBSCRIPTION_MATCHED,
            [&](PendingStatus &s) { s.data.matched = self->matchedStatus; });
    }
    self->dispatch(pending, (raised & DAVE_STATUS_DATA_AVAILABLE) != 0, worker);
    setReason(reason, DAVE_RETCODE_OK);
    return VOX_TRUE;
}

VOXBoolean DAVEPsReader_getQos(const DAVEPsReader *self, DAVEPsReaderQos *qos, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || qos == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : "qos");
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(const_cast<DAVEPsReader *>(self)->mutex);
    *qos = self->qos;
    // The registered type's operations are the reader's own: the record shows none.
    if (self->plugin.attached) {
        qos->typeSupport = DAVEPsReaderTypeSupport{};
    }
    return VOX_TRUE;
}

/* Field by field: these records have padding (a time's alignment), which a copy need not keep. */
static bool sameTime(const VOXNtpTime &a, const VOXNtpTime &b)
{
    return a.sec == b.sec && a.frac == b.frac;
}

static bool sameReliability(const DAVEReliabilityQosPolicy &a, const DAVEReliabilityQosPolicy &b)
{
    return a.kind == b.kind && sameTime(a.maxBlockingTime, b.maxBlockingTime) &&
           a.acknowledgmentMode == b.acknowledgmentMode &&
           a.instanceStateConsistencyKind == b.instanceStateConsistencyKind;
}

static bool sameLiveliness(const DAVELivelinessQosPolicy &a, const DAVELivelinessQosPolicy &b)
{
    return a.kind == b.kind && sameTime(a.leaseDuration, b.leaseDuration) &&
           a.assertionsPerLeaseDuration == b.assertionsPerLeaseDuration;
}

static bool sameDestinationOrder(const DAVEDestinationOrderQosPolicy &a, const DAVEDestinationOrderQosPolicy &b)
{
    return a.kind == b.kind && a.scope == b.scope && sameTime(a.sourceTimestampTolerance, b.sourceTimestampTolerance);
}

/* DAVEPsReader_setQos under the reader's lock. */
static VOXBoolean changeQos(DAVEPsReader *self, DAVEReturnCode_t *reason, const DAVEPsReaderQos *qos)
{
    if (self == nullptr || qos == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : "qos");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    if (!qosConsistent(*qos)) {
        setReason(reason, DAVE_RETCODE_INCONSISTENT_POLICY);
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    const DAVEPsReaderQos &old = self->qos;
    DAVEPsReaderQos wanted = *qos;
    if (self->plugin.attached && wanted.typeSupport.createSample == nullptr) {
        wanted.typeSupport = old.typeSupport;
    }
    qos = &wanted;
    if (self->enabled.load()) {
        const bool immutableChanged =
                !sameReliability(old.reliability, qos->reliability) ||
                old.durability.kind != qos->durability.kind || old.history.kind != qos->history.kind ||
                old.history.depth != qos->history.depth ||
                std::memcmp(&old.resourceLimits, &qos->resourceLimits, sizeof(qos->resourceLimits)) != 0 ||
                !sameLiveliness(old.liveliness, qos->liveliness) ||
                !sameDestinationOrder(old.destinationOrder, qos->destinationOrder) ||
                old.ownership.kind != qos->ownership.kind ||
                std::memcmp(&old.typeSupport, &qos->typeSupport, sizeof(qos->typeSupport)) != 0;
        if (immutableChanged) {
            VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_PRECONDITION_FAILURE_s,
                             "immutable reader policy changed");
            setReason(reason, DAVE_RETCODE_IMMUTABLE_POLICY);
            return VOX_FALSE;
        }
    }
    DAVEPsSampleFilter oldFilter = old.contentFilter;
    const bool filterChanged = std::memcmp(&oldFilter, &qos->contentFilter, sizeof(oldFilter)) != 0;
    const bool wasTimed = self->timesSamples();
    if (std::memcmp(&old.typeSupport, &qos->typeSupport, sizeof(qos->typeSupport)) != 0) {
        self->dropSpareSamples();  // samples of the type support that goes
    }
    if (!storeQos(self, *qos)) {
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return VOX_FALSE;
    }
    if (!wasTimed && self->timesSamples()) {
        self->stampInstances();
    }
    if (filterChanged) {
        finalizeFilter(&oldFilter);
    }
    self->propertyChangeEpoch.fetch_add(1);
    // A deadline, lifespan or purge delay set after enabling needs the timer.
    if (self->enabled.load() && self->needsTimer() && !self->timer.joinable() && !self->timerStop) {
        try {
            self->timer = std::thread([self] { self->runTimer(); });
        } catch (const std::system_error &) {
            VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_ENABLE_FAILURE_s, "reader timer");
        }
    }
    setReason(reason, DAVE_RETCODE_OK);
    return VOX_TRUE;
}

VOXBoolean DAVEPsReader_setQos(DAVEPsReader *self, DAVEReturnCode_t *reason, const DAVEPsReaderQos *qos,
                               ZIZOWorker * /*worker*/)
{
    if (!changeQos(self, reason, qos)) {
        return VOX_FALSE;
    }
    dave::announceReaderChanges(self);
    return VOX_TRUE;
}

/* ---- Read and take -------------------------------------------------------------------------------- */

static bool checkLendArguments(DAVEPsReader *self, DAVEReturnCode_t *reason, void ***data, int32_t *count,
                               DAVESampleInfo **infos, int32_t maxSamples, ZIZOWorker *worker)
{
    if (self == nullptr || data == nullptr || count == nullptr || infos == nullptr || worker == nullptr ||
        maxSamples == 0 || maxSamples < -1) {
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : maxSamples == 0 || maxSamples < -1 ? "max samples"
                                                                                                       : "arrays");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        if (count != nullptr) {
            *count = 0;
        }
        return false;
    }
    return true;
}

static VOXBoolean lendWithMasks(DAVEPsReader *self, DAVEReturnCode_t *reason, void ***data, int32_t *count,
                                DAVESampleInfo **infos, int32_t maxSamples, Selection selection, uint32_t sampleStates,
                                uint32_t viewStates, uint32_t instanceStates, bool take, ZIZOWorker *worker)
{
    if (!checkLendArguments(self, reason, data, count, infos, maxSamples, worker)) {
        return VOX_FALSE;
    }
    if (!checkMasks(sampleStates, viewStates, instanceStates)) {
        DAVE_READER_LOG_BAD_PARAMETER("state masks");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        *count = 0;
        return VOX_FALSE;
    }
    selection.sampleStates = sampleStates;
    selection.viewStates = viewStates;
    selection.instanceStates = instanceStates;
    return lend(self, reason, data, count, infos, maxSamples, selection, take, worker);
}

/* The selection of a read or query or index condition of this reader; false for any other. */
static bool conditionSelection(DAVEPsReader *self, DAVECondition *condition, Selection *selection)
{
    void *owner = DAVECondition_getOwner(condition);
    if (owner == nullptr) {
        return false;
    }
    if (DAVECondition_getKind(condition) == DAVE_CONDITION_KIND_READ) {
        auto *rc = static_cast<DAVEPsReadCondition *>(owner);
        if (rc->reader != self) {
            return false;
        }
        selection->sampleStates = rc->sampleStates;
        selection->viewStates = rc->viewStates;
        selection->instanceStates = rc->instanceStates;
        selection->filter = rc->query ? &rc->filter : nullptr;
        return true;
    }
    auto *ic = static_cast<DAVEPsIndexCondition *>(owner);
    if (ic->reader != self) {
        return false;
    }
    selection->sampleStates = ic->sampleStates;
    selection->viewStates = ic->viewStates;
    selection->instanceStates = ic->instanceStates;
    selection->index = ic;
    return true;
}

static VOXBoolean lendWithCondition(DAVEPsReader *self, DAVEReturnCode_t *reason, void ***data, int32_t *count,
                                    DAVESampleInfo **infos, int32_t maxSamples, Selection selection,
                                    DAVECondition *condition, bool take, ZIZOWorker *worker)
{
    if (!checkLendArguments(self, reason, data, count, infos, maxSamples, worker)) {
        return VOX_FALSE;
    }
    if (condition == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER("condition");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        *count = 0;
        return VOX_FALSE;
    }
    if (!conditionSelection(self, condition, &selection)) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_PRECONDITION_FAILURE_s,
                         "condition of another reader");
        setReason(reason, DAVE_RETCODE_PRECONDITION_NOT_MET);
        *count = 0;
        return VOX_FALSE;
    }
    return lend(self, reason, data, count, infos, maxSamples, selection, take, worker);
}

/* An instance the reader knows, or BAD_PARAMETER. */
static bool knownInstance(DAVEPsReader *self, DAVEReturnCode_t *reason, const DAVEInstanceHandle *handle, Key *key,
                          int32_t *count)
{
    bool known = keyOf(handle, key);
    if (known && self != nullptr) {
        std::lock_guard<std::mutex> lock(self->mutex);
        known = self->findInstance(*key) != nullptr;
    }
    if (!known) {
        DAVE_READER_LOG_BAD_PARAMETER("instance handle");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        if (count != nullptr) {
            *count = 0;
        }
    }
    return known;
}

VOXBoolean DAVEPsReader_read(DAVEPsReader *self, DAVEReturnCode_t *reason, void ***data, int32_t *count,
                             DAVESampleInfo **infos, int32_t maxSamples, uint32_t sampleStates, uint32_t viewStates,
                             uint32_t instanceStates, ZIZOWorker *worker)
{
    return lendWithMasks(self, reason, data, count, infos, maxSamples, Selection{}, sampleStates, viewStates,
                         instanceStates, false, worker);
}

VOXBoolean DAVEPsReader_take(DAVEPsReader *self, DAVEReturnCode_t *reason, void ***data, int32_t *count,
                             DAVESampleInfo **infos, int32_t maxSamples, uint32_t sampleStates, uint32_t viewStates,
                             uint32_t instanceStates, ZIZOWorker *worker)
{
    return lendWithMasks(self, reason, data, count, infos, maxSamples, Selection{}, sampleStates, viewStates,
                         instanceStates, true, worker);
}

VOXBoolean DAVEPsReader_readWCondition(DAVEPsReader *self, DAVEReturnCode_t *reason, void ***data, int32_t *count,
                                       DAVESampleInfo **infos, int32_t maxSamples, DAVECondition *condition,
                                       ZIZOWorker *worker)
{
    return lendWithCondition(self, reason, data, count, infos, maxSamples, Selection{}, condition, false, worker);
}

VOXBoolean DAVEPsReader_takeWCondition(DAVEPsReader *self, DAVEReturnCode_t *reason, void ***data, int32_t *count,
                                       DAVESampleInfo **infos, int32_t maxSamples, DAVECondition *condition,
                                       ZIZOWorker *worker)
{
    return lendWithCondition(self, reason, data, count, infos, maxSamples, Selection{}, condition, true, worker);
}

#define DAVE_READER_INSTANCE_FORM(name, take)                                                                      \
    VOXBoolean name(DAVEPsReader *self, DAVEReturnCode_t *reason, void ***data, int32_t *count,                    \
                    DAVESampleInfo **infos, int32_t maxSamples, const DAVEInstanceHandle *handle,                  \
                    uint32_t sampleStates, uint32_t viewStates, uint32_t instanceStates, ZIZOWorker *worker)       \
    {                                                                                                              \
        Key key{};                                                                                                 \
        if (!knownInstance(self, reason, handle, &key, count)) {                                                  \
            return VOX_FALSE;                                                                                      \
        }                                                                                                          \
        Selection selection;                                                                                       \
        selection.instance = &key;                                                                                 \
        return lendWithMasks(self, reason, data, count, infos, maxSamples, selection, sampleStates, viewStates,    \
                             instanceStates, take, worker);                                                        \
    }
DAVE_READER_INSTANCE_FORM(DAVEPsReader_readInstance, false)
DAVE_READER_INSTANCE_FORM(DAVEPsReader_takeInstance, true)

#define DAVE_READER_INSTANCE_CONDITION_FORM(name, take)                                                            \
    VOXBoolean name(DAVEPsReader *self, DAVEReturnCode_t *reason, void ***data, int32_t *count,                    \
                    DAVESampleInfo **infos, int32_t maxSamples, const DAVEInstanceHandle *handle,                  \
                    DAVECondition *condition, ZIZOWorker *worker)                                                  \
    {                                                                                                              \
        Key key{};                                                                                                 \
        if (!knownInstance(self, reason, handle, &key, count)) {                                                  \
            return VOX_FALSE;                                                                                      \
        }                                                                                                          \
        Selection selection;                                                                                       \
        selection.instance = &key;                                                                                 \
        return lendWithCondition(self, reason, data, count, infos, maxSamples, selection, condition, take,         \
                                 worker);                                                                          \
    }
DAVE_READER_INSTANCE_CONDITION_FORM(DAVEPsReader_readInstanceWCondition, false)
DAVE_READER_INSTANCE_CONDITION_FORM(DAVEPsReader_takeInstanceWCondition, true)

#define DAVE_READER_NEXT_INSTANCE_FORM(name, take)                                                                 \
    VOXBoolean name(DAVEPsReader *self, DAVEReturnCode_t *reason, void ***data, int32_t *count,                    \
                    DAVESampleInfo **infos, int32_t maxSamples, const DAVEInstanceHandle *previous,                \
                    uint32_t sampleStates, uint32_t viewStates, uint32_t instanceStates, ZIZOWorker *worker)       \
    {                                                                                                              \
        Key key{};                                                                                                 \
        Selection selection;                                                                                       \
        selection.next = true;                                                                                     \
        if (keyOf(previous, &key)) {                                                                               \
            selection.after = &key;                                                                                \
        }                                                                                                          \
        return lendWithMasks(self, reason, data, count, infos, maxSamples, selection, sampleStates, viewStates,    \
                             instanceStates, take, worker);                                                        \
    }
DAVE_READER_NEXT_INSTANCE_FORM(DAVEPsReader_readNextInstance, false)
DAVE_READER_NEXT_INSTANCE_FORM(DAVEPsReader_takeNextInstance, true)

#define DAVE_READER_NEXT_INSTANCE_CONDITION_FORM(name, take)                                                       \
    VOXBoolean name(DAVEPsReader *self, DAVEReturnCode_t *reason, void ***data, int32_t *count,                    \
                    DAVESampleInfo **infos, int32_t maxSamples, const DAVEInstanceHandle *previous,                \
                    DAVECondition *condition, ZIZOWorker *worker)                                                  \
    {                                                                                                              \
        Key key{};                                                                                                 \
        Selection selection;                                                                                       \
        selection.next = true;                                                                                     \
        if (keyOf(previous, &key)) {                                                                               \
            selection.after = &key;                                                                                \
        }                                                                                                          \
        return lendWithCondition(self, reason, data, count, infos, maxSamples, selection, condition, take,         \
                                 worker);                                                                          \
    }
DAVE_READER_NEXT_INSTANCE_CONDITION_FORM(DAVEPsReader_readNextInstanceWCondition, false)
DAVE_READER_NEXT_INSTANCE_CONDITION_FORM(DAVEPsReader_takeNextInstanceWCondition, true)

static VOXBoolean nextSample(DAVEPsReader *self, DAVEReturnCode_t *reason, int32_t *count, void *sample,
                             DAVESampleInfo *info, bool take, ZIZOWorker *worker)
{
    if (self == nullptr || count == nullptr || sample == nullptr || info == nullptr || worker == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : "sample, info or count");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    void **data = nullptr;
    DAVESampleInfo *infos = nullptr;
    int32_t lent = 0;
    if (!lendWithMasks(self, reason, &data, &lent, &infos, 1, Selection{}, DAVE_NOT_READ_SAMPLE_STATE,
                       DAVE_ANY_VIEW_STATE, DAVE_ANY_INSTANCE_STATE, take, worker)) {
        *count = 0;
        return VOX_FALSE;
    }
    *count = lent;
    if (lent == 0) {
        return VOX_TRUE;
    }
    bool copied = true;
    *info = infos[0];
    if (self->qos.typeSupport.copy != nullptr && self->qos.typeSupport.createSample != nullptr) {
        copied = self->qos.typeSupport.copy(self->qos.typeSupport.data, sample, data[0]);
    } else {
        std::lock_guard<std::mutex> lock(self->mutex);
        const auto *serialized = static_cast<const DAVEPsSerializedData *>(data[0]);
        try {
            self->nextSampleBuffer.assign(serialized->buffer, serialized->buffer + serialized->length);
        } catch (const std::bad_alloc &) {
            copied = false;
        }
        auto *out = static_cast<DAVEPsSerializedData *>(sample);
        out->buffer = self->nextSampleBuffer.data();
        out->length = static_cast<uint32_t>(self->nextSampleBuffer.size());
    }
    DAVEPsReader_finish(self, nullptr, data, infos, lent, VOX_TRUE, worker);
    if (!copied) {
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        *count = 0;
        return VOX_FALSE;
    }
    return VOX_TRUE;
}

VOXBoolean DAVEPsReader_readNextSample(DAVEPsReader *self, DAVEReturnCode_t *reason, int32_t *count, void *sample,
                                       DAVESampleInfo *info, ZIZOWorker *worker)
{
    return nextSample(self, reason, count, sample, info, false, worker);
}

VOXBoolean DAVEPsReader_takeNextSample(DAVEPsReader *self, DAVEReturnCode_t *reason, int32_t *count, void *sample,
                                       DAVESampleInfo *info, ZIZOWorker *worker)
{
    return nextSample(self, reason, count, sample, info, true, worker);
}

VOXBoolean DAVEPsReader_finish(DAVEPsReader *self, DAVEReturnCode_t *reason, void **data, DAVESampleInfo *infos,
                               int32_t count, VOXBoolean /*returnedLoan*/, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || data == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : "data array");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    Loan *loan = nullptr;
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        auto found = self->loans.find(data);
        if (found == self->loans.end() || found->second->infos.data() != infos ||
            static_cast<std::size_t>(count) != found->second->entries.size()) {
            VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_PRECONDITION_FAILURE_s,
                             "loan not held from this reader");
            setReason(reason, DAVE_RETCODE_PRECONDITION_NOT_MET);
            return VOX_FALSE;
        }
        loan = found->second;
        loan->tableEntry = self->loans.extract(found);
        for (Entry *entry : loan->entries) {
            if (self->appAckMode == DAVE_ACKNOWLEDGMENT_MODE_APPLICATION_AUTO) {
                self->appAckRelease(entry);
            }
            if (--entry->loans == 0 && !entry->inHistory) {
                Instance *from = entry->lentFrom;
                self->freeEntry(entry);
                if (from != nullptr && --from->lentTaken == 0) {
                    self->purgeInstanceIfDone(from);
                }
            }
        }
        // A few returned loans are kept for the reads and takes to come.
        constexpr std::size_t kSpareLoans = 4;
        if (self->spareLoans.size() < kSpareLoans) {
            try {
                loan->entries.clear();
                self->spareLoans.push_back(loan);
                loan = nullptr;
            } catch (const std::bad_alloc &) {
            }
        }
    }
    osapi::heapDelete(loan);
    if (self->appAckMode == DAVE_ACKNOWLEDGMENT_MODE_APPLICATION_AUTO) {
        if (auto engine = self->engineReader.lock()) {
            engine->sendApplicationAcknowledgments();
        }
    }
    setReason(reason, DAVE_RETCODE_OK);
    return VOX_TRUE;
}

int32_t DAVEPsReader_getLoanCount(DAVEPsReader *self)
{
    if (self == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    return static_cast<int32_t>(self->loans.size());
}

/* ---- Instances ------------------------------------------------------------------------------------ */

VOXBoolean DAVEPsReader_getKey(DAVEPsReader *self, DAVEReturnCode_t *reason, void *keyHolder,
                               const DAVEInstanceHandle *handle, ZIZOWorker * /*worker*/)
{
    Key key{};
    if (self == nullptr || keyHolder == nullptr || !keyOf(handle, &key)) {
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : keyHolder == nullptr ? "key holder" : "handle");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    const DAVEPsReaderTypeSupport &ts = self->qos.typeSupport;
    if (ts.createSample == nullptr) {
        setReason(reason, DAVE_RETCODE_UNSUPPORTED);
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    Instance *instance = self->findInstance(key);
    if (instance == nullptr || instance->keySample == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER("instance handle");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    if (!ts.copy(ts.data, keyHolder, instance->keySample)) {
        setReason(reason, DAVE_RETCODE_ERROR);
        return VOX_FALSE;
    }
    setReason(reason, DAVE_RETCODE_OK);
    return VOX_TRUE;
}

VOXBoolean DAVEPsReader_lookupInstance(DAVEPsReader *self, const void *keyHolder, DAVEInstanceHandle *handle,
                                       ZIZOWorker * /*worker*/)
{
    if (self == nullptr || keyHolder == nullptr || handle == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : "key holder or handle");
        return VOX_FALSE;
    }
    // Unknown keys get the nil handle (all zero, 16 octets long, not valid).
    *handle = DAVEInstanceHandle{};
    handle->length = sizeof(handle->value);
    Key key{};
    const DAVEPsReaderTypeSupport &ts = self->qos.typeSupport;
    if (ts.keyHash != nullptr && !ts.keyHash(ts.data, keyHolder, key.data())) {
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    if (self->findInstance(key) != nullptr) {
        *handle = handleOf(key);
    }
    return VOX_TRUE;
}

/* ---- Statuses ---------------------------------------------------------------------------------------- */

#define DAVE_READER_STATUS_ACCESSORS(getName, setName, Record, member, bit, clearChanges)                       \
    VOXBoolean getName(DAVEPsReader *self, Record *status, VOXBoolean clear, ZIZOWorker * /*worker*/)            \
    {                                                                                                            \
        if (self == nullptr || status == nullptr) {                                                              \
            DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : "status");                               \
            return VOX_FALSE;                                                                                    \
        }                                                                                                        \
        std::lock_guard<std::mutex> lock(self->mutex);                                                           \
        *status = self->member;                                                                                  \
        if (clear) {                                                                                             \
            Record &kept = self->member;                                                                         \
            clearChanges;                                                                                        \
            self->endpoint->statusChanges.fetch_and(~(bit));                                                     \
        }                                                                                                        \
        return VOX_TRUE;                                                                                         \
    }                                                                                                            \
    VOXBoolean setName(DAVEPsReader *self, DAVEReturnCode_t *reason, const Record *status, ZIZOWorker * /*w*/)  \
    {                                                                                                            \
        if (self == nullptr || status == nullptr) {                                                              \
            DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : "status");                               \
            setReason(reason, DAVE_RETCODE_BAD_PARAMETER);                                                       \
            return VOX_FALSE;                                                                                    \
        }                                                                                                        \
        std::lock_guard<std::mutex> lock(self->mutex);                                                           \
        self->member = *status;                                                                                  \
        setReason(reason, DAVE_RETCODE_OK);                                                                      \
        return VOX_TRUE;                                                                                         \
    }

DAVE_READER_STATUS_ACCESSORS(DAVEPsReader_getRequestedDeadlineMissedStatus,
                             DAVEPsReader_setRequestedDeadlineMissedStatus, DAVERequestedDeadlineMissedStatus,
                             deadlineStatus, DAVE_STATUS_REQUESTED_DEADLINE_MISSED, kept.totalCountChange = 0)
DAVE_READER_STATUS_ACCESSORS(DAVEPsReader_getSampleRejectedStatus, DAVEPsReader_setSampleRejectedStatus,
                             DAVESampleRejectedStatus, rejectedStatus, DAVE_STATUS_SAMPLE_REJECTED,
                             kept.totalCountChange = 0)
DAVE_READER_STATUS_ACCESSORS(DAVEPsReader_getSampleLostStatus, DAVEPsReader_setSampleLostStatus, DAVESampleLostStatus,
                             lostStatus, DAVE_STATUS_SAMPLE_LOST, kept.totalCountChange = 0)
DAVE_READER_STATUS_ACCESSORS(DAVEPsReader_getLivelinessChangedStatus, DAVEPsReader_setLivelinessChangedStatus,
                             DAVEReaderLivelinessChangedStatus, livelinessStatus, DAVE_STATUS_LIVELINESS_CHANGED,
                             (kept.aliveCountChange = 0, kept.notAliveCountChange = 0))
DAVE_READER_STATUS_ACCESSORS(DAVEPsReader_getRequestedIncompatibleQosStatus,
                             DAVEPsReader_setRequestedIncompatibleQosStatus, DAVERequestedIncompatibleQosStatus,
                             incompatibleStatus, DAVE_STATUS_REQUESTED_INCOMPATIBLE_QOS, kept.totalCountChange = 0)
DAVE_READER_STATUS_ACCESSORS(DAVEPsReader_getSubscriptionMatchStatus, DAVEPsReader_setSubscriptionMatchStatus,
                             DAVESubscriptionMatchedStatus, matchedStatus, DAVE_STATUS_SUBSCRIPTION_MATCHED,
                             (kept.totalCountChange = 0, kept.currentCountChange = 0))

void *DAVEPsReader_getEndpointData(DAVEPsReader *self, ZIZOWorker * /*worker*/)
{
    return self != nullptr && self->plugin.attached ? self->plugin.endpointData : nullptr;
}

VOXBoolean DAVEPsReader_destroyAllTopicQueries(DAVEPsReader *self, DAVEReturnCode_t *reason, ZIZOWorker *worker)
{
    if (self == nullptr) {
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    dave::destroyReaderTopicQueries(self, worker);
    setReason(reason, DAVE_RETCODE_OK);
    return VOX_TRUE;
}

VOXBoolean DAVEPsReader_copyToSampleArray(DAVEPsReader *self, DAVEReturnCode_t *reason, void *buffer, void **data,
                                          int32_t sampleSize, int32_t count, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || buffer == nullptr || data == nullptr || sampleSize <= 0 || count < 0 ||
        self->qos.typeSupport.copy == nullptr || self->qos.typeSupport.createSample == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : "buffer, data, size or type support");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    const DAVEPsReaderTypeSupport &ts = self->qos.typeSupport;
    auto *bytes = static_cast<uint8_t *>(buffer);
    for (int32_t i = 0; i < count; ++i) {
        void *copy = bytes + static_cast<std::size_t>(i) * static_cast<std::size_t>(sampleSize);
        if (data[i] == nullptr || !ts.copy(ts.data, copy, data[i])) {
            setReason(reason, DAVE_RETCODE_ERROR);
            return VOX_FALSE;
        }
        data[i] = copy;
    }
    setReason(reason, DAVE_RETCODE_OK);
    return VOX_TRUE;
}

VOXBoolean DAVEPsReader_getDataReaderCacheStatus(DAVEPsReader *self, DAVEReaderCacheStatus *status,
                                                 ZIZOWorker * /*worker*/)
{
    if (self == nullptr || status == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : "status");
        return VOX_FALSE;
    }
    std::memset(status, 0, sizeof(*status));
    std::lock_guard<std::mutex> lock(self->mutex);
    status->sampleCount = self->sampleCount;
    status->sampleCountPeak = self->sampleCountPeak;
    status->instanceCount = static_cast<int64_t>(self->instances.size());
    for (const auto &[key, instance] : self->instances) {
        status->aliveInstanceCount += instance->instanceState == DAVE_ALIVE_INSTANCE_STATE ? 1 : 0;
        status->disposedInstanceCount += instance->instanceState == DAVE_NOT_ALIVE_DISPOSED_INSTANCE_STATE ? 1 : 0;
        status->noWritersInstanceCount += instance->instanceState == DAVE_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE ? 1 : 0;
    }
    for (const auto &[data, loan] : self->loans) {
        status->loanedSampleCount += static_cast<int64_t>(loan->entries.size());
    }
    status->contentFilterDroppedSampleCount = self->contentFiltered.load(std::memory_order_relaxed);
    status->timeBasedFilterDroppedSampleCount = self->timeFiltered.load(std::memory_order_relaxed);
    self->cache.fill(status);
    return VOX_TRUE;
}

}  // extern "C"

/* ---- Protocol counters -------------------------------------------------------------------------------- */

namespace {

/* The counters that have a change, and those that have none, of both protocol records. */
#define DAVE_READER_PROTOCOL_CHANGED(X)                                                                        \
    X(receivedSampleCount) X(receivedSampleBytes) X(duplicateSampleCount) X(duplicateSampleBytes)              \
    X(receivedHeartbeatCount) X(receivedHeartbeatBytes) X(sentAckCount) X(sentAckBytes) X(sentNackCount)       \
    X(sentNackBytes) X(receivedGapCount) X(receivedGapBytes) X(rejectedSampleCount)
#define DAVE_READER_PROTOCOL_PLAIN(X)                                                                          \
    X(outOfRangeRejectedSampleCount) X(receivedFragmentCount) X(droppedFragmentCount) X(reassembledSampleCount) \
    X(sentNackFragmentCount) X(sentNackFragmentBytes)

template <typename Record>
void countersFromEngine(Record *r, const rtps::ReaderStatistics &s)
{
    const auto v = [](uint64_t value) { return static_cast<int64_t>(std::min<uint64_t>(value, INT64_MAX)); };
    r->receivedSampleCount = v(s.samplesReceived);
    r->receivedSampleBytes = v(s.sampleBytesReceived);
    r->duplicateSampleCount = v(s.duplicatesReceived);
    r->duplicateSampleBytes = v(s.duplicateBytesReceived);
    r->receivedHeartbeatCount = v(s.heartbeatsReceived);
    r->receivedHeartbeatBytes = v(s.heartbeatBytesReceived);
    r->sentAckCount = v(s.acksSent);
    r->sentAckBytes = v(s.ackBytesSent);
    r->sentNackCount = v(s.nacksSent);
    r->sentNackBytes = v(s.nackBytesSent);
    r->receivedGapCount = v(s.gapsReceived);
    r->receivedGapBytes = v(s.gapBytesReceived);
    r->rejectedSampleCount = v(s.samplesRejected);
    r->outOfRangeRejectedSampleCount = v(s.outOfRangeRejected);
    r->receivedFragmentCount = v(s.fragmentsReceived);
    r->droppedFragmentCount = v(s.fragmentsDropped);
    r->reassembledSampleCount = v(s.samplesReassembled);
    r->sentNackFragmentCount = v(s.nackFragsSent);
    r->sentNackFragmentBytes = v(s.nackFragBytesSent);
}

/* The engine's counters (`engine`) moved by the offsets, with their changes since `base`. */
template <typename Record>
void reportCounters(Record *out, const Record &engine, const Record &offset, const Record &base)
{
#define DAVE_REPORT_CHANGED(name)                                                                              \
    out->name = engine.name + offset.name;                                                                     \
    out->name##Change = out->name - base.name;
#define DAVE_REPORT_PLAIN(name) out->name = engine.name + offset.name;
    DAVE_READER_PROTOCOL_CHANGED(DAVE_REPORT_CHANGED)
    DAVE_READER_PROTOCOL_PLAIN(DAVE_REPORT_PLAIN)
#undef DAVE_REPORT_CHANGED
#undef DAVE_REPORT_PLAIN
}

/* Offsets that make the engine's counters read as `wanted`, and the base that makes their changes
 * read as wanted's changes. */
template <typename Record>
void settleCounters(Record *offset, Record *base, const Record &engine, const Record &wanted)
{
#define DAVE_SET_CHANGED(name)                                                                                 \
    offset->name = wanted.name - engine.name;                                                                  \
    base->name = wanted.name - wanted.name##Change;
#define DAVE_SET_PLAIN(name) offset->name = wanted.name - engine.name;
    DAVE_READER_PROTOCOL_CHANGED(DAVE_SET_CHANGED)
    DAVE_READER_PROTOCOL_PLAIN(DAVE_SET_PLAIN)
#undef DAVE_SET_CHANGED
#undef DAVE_SET_PLAIN
}

DAVESequenceNumber protocolSequence(rtps::SequenceNumber sn)
{
    if (sn <= 0) {
        return DAVESequenceNumber{-1, 0xFFFFFFFFu};
    }
    return DAVESequenceNumber{static_cast<int32_t>(sn >> 32), static_cast<uint32_t>(sn & 0xFFFFFFFFu)};
}

/* The filtered-sample counters the reader keeps itself, beside the engine's (reader-wide record
 * only), moved by the setter's offsets, with their changes since `base`. */
void reportFiltered(DAVEReaderProtocolStatus *out, const DAVEPsReader *self, const DAVEReaderProtocolStatus &offset,
                    const DAVEReaderProtocolStatus &base)
{
    out->filteredSampleCount = self->contentFiltered.load(std::memory_order_relaxed) +
                               self->timeFiltered.load(std::memory_order_relaxed) + offset.filteredSampleCount;
    out->filteredSampleCountChange = out->filteredSampleCount - base.filteredSampleCount;
    out->filteredSampleBytes = self->filteredBytes.load(std::memory_order_relaxed) + offset.filteredSampleBytes;
    out->filteredSampleBytesChange = out->filteredSampleBytes - base.filteredSampleBytes;
}

void settleFiltered(DAVEReaderProtocolStatus *offset, DAVEReaderProtocolStatus *base, const DAVEPsReader *self,
                    const DAVEReaderProtocolStatus &wanted)
{
    offset->filteredSampleCount = wanted.filteredSampleCount - self->contentFiltered.load(std::memory_order_relaxed) -
                                  self->timeFiltered.load(std::memory_order_relaxed);
    base->filteredSampleCount = wanted.filteredSampleCount - wanted.filteredSampleCountChange;
    offset->filteredSampleBytes = wanted.filteredSampleBytes - self->filteredBytes.load(std::memory_order_relaxed);
    base->filteredSampleBytes = wanted.filteredSampleBytes - wanted.filteredSampleBytesChange;
}

rtps::ReaderStatistics engineStatistics(DAVEPsReader *self)
{
    if (auto engine = self->engineReader.lock()) {
        return engine->statistics();
    }
    return rtps::ReaderStatistics{};
}

/* The engine's counters of one matched writer; zero for a reader fed from inside the process or
 * not enabled. */
rtps::ReaderStatistics engineWriterStatistics(DAVEPsReader *self, const rtps::Guid &writer)
{
    rtps::ReaderStatistics stats;
    auto engine = self->engineReader.lock();
    if (engine == nullptr || !engine->writerStatistics(writer, &stats)) {
        return rtps::ReaderStatistics{};
    }
    return stats;
}

}  // namespace

extern "C" {

VOXBoolean DAVEPsReader_getDataReaderProtocolStatus(DAVEPsReader *self, DAVEReaderProtocolStatus *status,
                                                    VOXBoolean clear, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || status == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : "status");
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(self->protocolMutex);
    DAVEReaderProtocolStatus engine{};
    countersFromEngine(&engine, engineStatistics(self));
    DAVEReaderProtocolStatus now{};
    reportCounters(&now, engine, self->protocolOffset, self->protocolBase);
    reportFiltered(&now, self, self->protocolOffset, self->protocolBase);
    *status = now;
    if (clear) {
        self->protocolBase = now;
    }
    return VOX_TRUE;
}

VOXBoolean DAVEPsReader_setDataReaderProtocolStatus(DAVEPsReader *self, const DAVEReaderProtocolStatus *status,
                                                    ZIZOWorker * /*worker*/)
{
    if (self == nullptr || status == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : "status");
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(self->protocolMutex);
    DAVEReaderProtocolStatus engine{};
    countersFromEngine(&engine, engineStatistics(self));
    settleCounters(&self->protocolOffset, &self->protocolBase, engine, *status);
    settleFiltered(&self->protocolOffset, &self->protocolBase, self, *status);
    return VOX_TRUE;
}

VOXBoolean DAVEPsReader_getMatchedPublicationDataReaderProtocolStatus(
        DAVEPsReader *self, DAVEReaderMatchedPublicationProtocolStatus *status, const DAVEGuid *publication,
        VOXBoolean clear, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || status == nullptr || publication == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : status == nullptr ? "status" : "publication");
        return VOX_FALSE;
    }
    if (!DAVEPsReader_isMatchedWriter(self, publication)) {
        return VOX_FALSE;
    }
    const rtps::Guid writer = dave::toEngine(*publication);
    std::lock_guard<std::mutex> lock(self->protocolMutex);
    const rtps::ReaderStatistics stats = engineWriterStatistics(self, writer);
    DAVEReaderMatchedPublicationProtocolStatus engine{};
    countersFromEngine(&engine, stats);
    DAVEReaderMatchedPublicationProtocolStatus now{};
    const auto offset = self->matchedProtocolOffset.find(writer);
    const auto base = self->matchedProtocolBase.find(writer);
    reportCounters(&now, engine,
                   offset != self->matchedProtocolOffset.end() ? offset->second
                                                                : DAVEReaderMatchedPublicationProtocolStatus{},
                   base != self->matchedProtocolBase.end() ? base->second : DAVEReaderMatchedPublicationProtocolStatus{});
    now.firstAvailableSampleSequenceNumber = protocolSequence(stats.firstAvailable);
    now.lastAvailableSampleSequenceNumber = protocolSequence(stats.lastAvailable);
    now.lastCommittedSampleSequenceNumber = protocolSequence(stats.lastCommitted);
    now.uncommittedSampleCount = static_cast<int32_t>(std::min<uint32_t>(stats.uncommitted, INT32_MAX));
    *status = now;
    if (clear) {
        self->matchedProtocolBase[writer] = now;
    }
    return VOX_TRUE;
}

VOXBoolean DAVEPsReader_setMatchedPublicationDataReaderProtocolStatus(
        DAVEPsReader *self, const DAVEReaderMatchedPublicationProtocolStatus *status, const DAVEGuid *publication,
        ZIZOWorker * /*worker*/)
{
    if (self == nullptr || status == nullptr || publication == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : status == nullptr ? "status" : "publication");
        return VOX_FALSE;
    }
    if (!DAVEPsReader_isMatchedWriter(self, publication)) {
        return VOX_FALSE;
    }
    const rtps::Guid writer = dave::toEngine(*publication);
    std::lock_guard<std::mutex> lock(self->protocolMutex);
    const rtps::ReaderStatistics stats = engineWriterStatistics(self, writer);
    DAVEReaderMatchedPublicationProtocolStatus engine{};
    countersFromEngine(&engine, stats);
    // The sequence numbers are where the writer stands: they are not set.
    settleCounters(&self->matchedProtocolOffset[writer], &self->matchedProtocolBase[writer], engine, *status);
    return VOX_TRUE;
}

#undef DAVE_READER_PROTOCOL_CHANGED
#undef DAVE_READER_PROTOCOL_PLAIN

}  // extern "C"

/* ---- Conditions ------------------------------------------------------------------------------------- */

namespace {

const DAVEParticipantServiceProperty &serviceLimits(const DAVEPsReader *reader)
{
    return reader->service->property.limits;
}

/* A read or query condition with its area and trigger; the caller fills the query part. */
DAVEPsReadCondition *newReadCondition(DAVEPsReader *self, bool query, uint32_t sampleStates, uint32_t viewStates,
                                      uint32_t instanceStates, uint32_t streamKinds, ZIZOWorker *worker)
{
    osapi::HeapPtr<DAVEPsReadCondition> condition(osapi::heapNew<DAVEPsReadCondition>());
    if (condition == nullptr) {
        return nullptr;
    }
    const DAVEParticipantServiceProperty &limits = serviceLimits(self);
    const int32_t size = query ? limits.queryConditionUserObjectSize : limits.readConditionUserObjectSize;
    const int32_t alignment = query ? limits.queryConditionUserObjectAlignment : limits.readConditionUserObjectAlignment;
    if (!condition->userObject.allocate(condition.get(), size, alignment)) {
        return nullptr;
    }
    condition->reader = self;
    condition->query = query;
    condition->sampleStates = sampleStates;
    condition->viewStates = viewStates;
    condition->instanceStates = instanceStates;
    condition->streamKinds = streamKinds;
    condition->condition = DAVECondition_newOwned(DAVE_CONDITION_KIND_READ, condition->userObject.get(),
                                                  condition.get(), self->conditionEa, worker);
    if (condition->condition == nullptr) {
        return nullptr;
    }
    return condition.release();
}

void freeReadCondition(DAVEPsReadCondition *condition, ZIZOWorker *worker)
{
    if (condition->condition != nullptr) {
        DAVECondition_deleteOwned(condition->condition, worker);
    }
    finalizeFilter(&condition->filter);
    osapi::heapDelete(condition);
}

/* Links a new condition into the reader and sets its first trigger value. */
template <typename Condition>
bool linkCondition(DAVEPsReader *self, std::vector<Condition *> *list, Condition *condition, ZIZOWorker *worker)
{
    std::lock_guard<std::mutex> lock(self->mutex);
    try {
        list->push_back(condition);
    } catch (const std::bad_alloc &) {
        return false;
    }
    self->updateConditions(worker);
    return true;
}

/* A query condition's filter over a content-filter type: its compile data and functions. */
struct ContentFilterQuery {
    DAVEContentFilterType type;
    void *compileData;

    static VOXBoolean evaluate(void *data, const void *sample, const DAVESampleInfo *info)
    {
        auto *self = static_cast<ContentFilterQuery *>(data);
        DAVEFilterSampleInfo filterInfo{};
        if (info != nullptr) {
            std::memcpy(filterInfo.sampleIdentity.writerGuid, info->sampleIdentityGuid.value, 16);
            filterInfo.sampleIdentity.sequenceNumberHigh = info->sampleIdentitySequenceNumber.high;
            filterInfo.sampleIdentity.sequenceNumberLow = info->sampleIdentitySequenceNumber.low;
            std::memcpy(filterInfo.sourceGuid, info->sourceGuid.value, 16);
            std::memcpy(filterInfo.relatedSourceGuid, info->relatedSourceGuid.value, 16);
            std::memcpy(filterInfo.relatedReaderGuid, info->relatedReaderGuid.value, 16);
            std::memcpy(filterInfo.relatedSampleIdentity.writerGuid, info->relatedSampleIdentityGuid.value, 16);
            filterInfo.relatedSampleIdentity.sequenceNumberHigh = info->relatedSampleIdentitySequenceNumber.high;
            filterInfo.relatedSampleIdentity.sequenceNumberLow = info->relatedSampleIdentitySequenceNumber.low;
        }
        return self->type.evaluate(nullptr, self->type.filterTypeData, self->compileData, sample, &filterInfo);
    }
    static void finalize(void *data)
    {
        auto *self = static_cast<ContentFilterQuery *>(data);
        if (self->type.finalize != nullptr) {
            self->type.finalize(nullptr, self->type.filterTypeData, self->compileData);
        }
        osapi::heapDelete(self);
    }
};


/* Compiles a query through a content-filter type of the participant (typed samples only). */
bool compileContentFilter(DAVEPsReader *self, const DAVEContentFilterType &type, const char *expression,
                          const char *parameters, int32_t count, DAVEPsSampleFilter *filter)
{
    if (self->qos.typeSupport.createSample == nullptr || type.compile == nullptr || type.evaluate == nullptr) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_CREATION_FAILURE_s,
                         "query on a reader without a registered type");
        return false;
    }
    std::vector<const char *> list;
    try {
        const char *p = parameters;
        for (int32_t i = 0; i < count; ++i) {
            list.push_back(p);
            p += std::strlen(p) + 1;
        }
    } catch (const std::bad_alloc &) {
        return false;
    }
    int32_t failure = 0;
    void *compiled = type.compile(nullptr, type.filterTypeData, expression, list.empty() ? nullptr : list.data(),
                                  count, self->plugin.attached ? self->plugin.plugin.typeCode : nullptr,
                                  self->plugin.attached ? self->plugin.typeName.c_str() : nullptr, nullptr, &failure);
    if (failure != 0) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_CREATION_FAILURE_ss, "query expression:",
                         expression);
        return false;
    }
    auto *query = osapi::heapNew<ContentFilterQuery>();
    if (query == nullptr) {
        if (type.finalize != nullptr) {
            type.finalize(nullptr, type.filterTypeData, compiled);
        }
        return false;
    }
    query->type = type;
    query->compileData = compiled;
    *filter = DAVEPsSampleFilter{query, &ContentFilterQuery::evaluate, &ContentFilterQuery::finalize};
    return true;
}

bool compileQuery(DAVEPsReader *self, const std::string &className, const char *expression, const char *parameters,
                  int32_t count, DAVEPsSampleFilter *filter)
{
    DAVEPsQueryClass queryClass{};
    bool found = false;
    {
        std::lock_guard<std::mutex> lock(g_queryClassMutex);
        for (const QueryClassEntry &entry : g_queryClasses) {
            if (entry.participant == self->participant && entry.name == className) {
                queryClass = entry.queryClass;
                found = true;
                break;
            }
        }
    }
    if (!found) {
        // The participant's content-filter types.
        DAVEContentFilterType type{};
        if (DAVEParticipant_lookupContentFilterType(self->participant, className.c_str(), &type, nullptr, VOX_FALSE,
                                                    nullptr)) {
            return compileContentFilter(self, type, expression, parameters, count, filter);
        }
    }
    if (!found || queryClass.compile == nullptr) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_CREATION_FAILURE_ss, "query class unknown:",
                         className.c_str());
        return false;
    }
    DAVEPsSampleFilter compiled{};
    if (!queryClass.compile(queryClass.data, &compiled, expression, parameters, count, &self->qos.typeSupport) ||
        compiled.evaluate == nullptr) {
        finalizeFilter(&compiled);
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_CREATION_FAILURE_ss, "query expression:",
                         expression);
        return false;
    }
    *filter = compiled;
    return true;
}

/* The packed parameters: `count` NUL-terminated strings (false when count is negative). */
bool packedParameters(const char *parameters, int32_t count, std::string *out)
{
    if (count < 0 || (count > 0 && parameters == nullptr)) {
        return false;
    }
    out->clear();
    const char *p = parameters;
    for (int32_t i = 0; i < count; ++i) {
        const std::size_t length = std::strlen(p);
        out->append(p, length + 1);
        p += length + 1;
    }
    return true;
}

}  // namespace

extern "C" {

DAVEPsReadCondition *DAVEPsReader_createReadCondition(DAVEPsReader *self, uint32_t sampleStates, uint32_t viewStates,
                                                      uint32_t instanceStates, uint32_t streamKinds,
                                                      ZIZOWorker *worker)
{
    if (self == nullptr || worker == nullptr || !checkMasks(sampleStates, viewStates, instanceStates)) {
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : worker == nullptr ? "worker" : "state masks");
        return nullptr;
    }
    DAVEPsReadCondition *condition =
            newReadCondition(self, false, sampleStates, viewStates, instanceStates, streamKinds, worker);
    if (condition == nullptr || !linkCondition(self, &self->readConditions, condition, worker)) {
        if (condition != nullptr) {
            freeReadCondition(condition, worker);
        }
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_CREATION_FAILURE_s, "read condition");
        return nullptr;
    }
    return condition;
}

DAVEPsReadCondition *DAVEPsReader_createQueryCondition(DAVEPsReader *self, uint32_t sampleStates, uint32_t viewStates,
                                                       uint32_t instanceStates, uint32_t streamKinds,
                                                       const char *expression, const char *parameters, int32_t count,
                                                       const char *className, ZIZOWorker *worker)
{
    if (self == nullptr || worker == nullptr || expression == nullptr ||
        !checkMasks(sampleStates, viewStates, instanceStates)) {
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : expression == nullptr ? "expression" : "masks");
        return nullptr;
    }
    DAVEPsReadCondition *condition =
            newReadCondition(self, true, sampleStates, viewStates, instanceStates, streamKinds, worker);
    if (condition == nullptr) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_CREATION_FAILURE_s, "query condition");
        return nullptr;
    }
    bool ok = false;
    try {
        condition->className = className != nullptr ? className : "DDSSQL";
        condition->expression = expression;
        ok = packedParameters(parameters, count, &condition->parameters);
        condition->parameterCount = count;
    } catch (const std::bad_alloc &) {
        ok = false;
    }
    if (!ok || !compileQuery(self, condition->className, expression, condition->parameters.data(), count,
                             &condition->filter) ||
        !linkCondition(self, &self->queryConditions, condition, worker)) {
        freeReadCondition(condition, worker);
        return nullptr;
    }
    return condition;
}

DAVEPsReadCondition *DAVEPsReader_createFilterCondition(DAVEPsReader *self, uint32_t sampleStates,
                                                        uint32_t viewStates, uint32_t instanceStates,
                                                        const DAVEPsSampleFilter *filter, ZIZOWorker *worker)
{
    if (self == nullptr || worker == nullptr || filter == nullptr || filter->evaluate == nullptr ||
        !checkMasks(sampleStates, viewStates, instanceStates)) {
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : filter == nullptr ? "filter" : "masks or worker");
        return nullptr;
    }
    DAVEPsReadCondition *condition =
            newReadCondition(self, true, sampleStates, viewStates, instanceStates, DAVE_ANY_STREAM, worker);
    if (condition == nullptr) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_CREATION_FAILURE_s, "query condition");
        return nullptr;
    }
    condition->filter = *filter;
    if (!linkCondition(self, &self->queryConditions, condition, worker)) {
        freeReadCondition(condition, worker);
        return nullptr;
    }
    return condition;
}

/* Deletes one condition of `self` held in `list`: its core condition goes first (refused while
 * attached to a wait set, when the condition stays whole), `unlinked` runs under the reader's
 * lock once it is out of the list, the finalize hook sees the user object, then `release` frees
 * it. */
extern "C++" {
template <typename Condition, typename Unlinked, typename Release>
static DAVEReturnCode_t deleteCondition(DAVEPsReader *self, std::vector<Condition *> *list, Condition *condition,
                                        ZIZOWorker *worker, Unlinked unlinked, Release release)
{
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        auto found = std::find(list->begin(), list->end(), condition);
        if (found == list->end()) {
            DAVE_READER_LOG_BAD_PARAMETER("condition of another reader");
            return DAVE_RETCODE_BAD_PARAMETER;
        }
        const DAVEReturnCode_t deleted = DAVECondition_deleteOwned(condition->condition, worker);
        if (deleted != DAVE_RETCODE_OK) {
            return deleted;
        }
        list->erase(found);
        unlinked();
    }
    const DAVEFinalizeHook &hook = self->service->property.finalizeHooks.readCondition;
    if (hook.function != nullptr && condition->userObject.get() != nullptr) {
        hook.function(hook.data, condition->userObject.get(), condition);
    }
    release();
    return DAVE_RETCODE_OK;
}
}  // extern "C++"

DAVEReturnCode_t DAVEPsReader_deleteReadCondition(DAVEPsReader *self, DAVEPsReadCondition *condition,
                                                  ZIZOWorker *worker)
{
    if (self == nullptr || condition == nullptr || worker == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : "condition or worker");
        return DAVE_RETCODE_BAD_PARAMETER;
    }
    std::vector<DAVEPsReadCondition *> *list = condition->query ? &self->queryConditions : &self->readConditions;
    return deleteCondition(
            self, list, condition, worker, [condition] { condition->condition = nullptr; },
            [condition, worker] { freeReadCondition(condition, worker); });
}

DAVEReturnCode_t DAVEPsReader_deleteIndexCondition(DAVEPsReader *self, DAVEPsIndexCondition *condition,
                                                   ZIZOWorker *worker)
{
    if (self == nullptr || condition == nullptr || worker == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : "condition or worker");
        return DAVE_RETCODE_BAD_PARAMETER;
    }
    return deleteCondition(
            self, &self->indexConditions, condition, worker, [condition] { --condition->index->users; },
            [condition] { osapi::heapDelete(condition); });
}

VOXBoolean DAVEPsReader_destroyAllConditions(DAVEPsReader *self, DAVEReturnCode_t *reason, ZIZOWorker *worker)
{
    if (self == nullptr || worker == nullptr) {
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    std::vector<DAVEPsReadCondition *> reads;
    std::vector<DAVEPsIndexCondition *> indexes;
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        reads = self->readConditions;
        reads.insert(reads.end(), self->queryConditions.begin(), self->queryConditions.end());
        indexes = self->indexConditions;
    }
    DAVEReturnCode_t result = DAVE_RETCODE_OK;
    for (DAVEPsReadCondition *condition : reads) {
        const DAVEReturnCode_t deleted = DAVEPsReader_deleteReadCondition(self, condition, worker);
        result = deleted != DAVE_RETCODE_OK ? deleted : result;
    }
    for (DAVEPsIndexCondition *condition : indexes) {
        const DAVEReturnCode_t deleted = DAVEPsReader_deleteIndexCondition(self, condition, worker);
        result = deleted != DAVE_RETCODE_OK ? deleted : result;
    }
    setReason(reason, result);
    return result == DAVE_RETCODE_OK ? VOX_TRUE : VOX_FALSE;
}

/* The number of conditions in one of the reader's lists, 0 without a reader. */
extern "C++" {
template <typename Condition>
static int32_t countIn(DAVEPsReader *self, std::vector<Condition *> DAVEPsReader::*list)
{
    if (self == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    return static_cast<int32_t>((self->*list).size());
}
}  // extern "C++"

int32_t DAVEPsReader_getReadConditionCount(DAVEPsReader *self)
{
    return countIn(self, &DAVEPsReader::readConditions);
}

int32_t DAVEPsReader_getQueryConditionCount(DAVEPsReader *self)
{
    return countIn(self, &DAVEPsReader::queryConditions);
}

int32_t DAVEPsReader_getIndexConditionCount(DAVEPsReader *self)
{
    return countIn(self, &DAVEPsReader::indexConditions);
}

static DAVEPsReadCondition *nextIn(DAVEPsReader *self, std::vector<DAVEPsReadCondition *> &list,
                                   DAVEPsReadCondition *after)
{
    if (self == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    if (after == nullptr) {
        return list.empty() ? nullptr : list.front();
    }
    auto found = std::find(list.begin(), list.end(), after);
    if (found == list.end() || ++found == list.end()) {
        return nullptr;
    }
    return *found;
}

DAVEPsReadCondition *DAVEPsReader_getFirstReadCondition(DAVEPsReader *self)
{
    return self != nullptr ? nextIn(self, self->readConditions, nullptr) : nullptr;
}

DAVEPsReadCondition *DAVEPsReader_getNextReadCondition(DAVEPsReader *self, DAVEPsReadCondition *condition)
{
    return self != nullptr && condition != nullptr ? nextIn(self, self->readConditions, condition) : nullptr;
}

DAVEPsReadCondition *DAVEPsReader_getFirstQueryCondition(DAVEPsReader *self)
{
    return self != nullptr ? nextIn(self, self->queryConditions, nullptr) : nullptr;
}

DAVEPsReadCondition *DAVEPsReader_getNextQueryCondition(DAVEPsReader *self, DAVEPsReadCondition *condition)
{
    return self != nullptr && condition != nullptr ? nextIn(self, self->queryConditions, condition) : nullptr;
}

DAVECondition *DAVEPsReadCondition_asCondition(DAVEPsReadCondition *self)
{
    return self != nullptr ? self->condition : nullptr;
}

DAVEPsReadCondition *DAVEPsReadCondition_fromCondition(DAVECondition *condition)
{
    if (DAVECondition_getKind(condition) != DAVE_CONDITION_KIND_READ) {
        return nullptr;
    }
    return static_cast<DAVEPsReadCondition *>(DAVECondition_getOwner(condition));
}

void *DAVEReadCondition_getUserObject(const DAVEPsReadCondition *self)
{
    return self != nullptr ? self->userObject.get() : nullptr;
}

DAVEPsReader *DAVEPsReadCondition_getReader(const DAVEPsReadCondition *self)
{
    return self != nullptr ? self->reader : nullptr;
}

VOXBoolean DAVEPsReadCondition_isQueryCondition(const DAVEPsReadCondition *self)
{
    return self != nullptr && self->query ? VOX_TRUE : VOX_FALSE;
}

uint32_t DAVEPsReadCondition_getSampleStateMask(const DAVEPsReadCondition *self)
{
    return self != nullptr ? self->sampleStates : 0;
}

uint32_t DAVEPsReadCondition_getViewStateMask(const DAVEPsReadCondition *self)
{
    return self != nullptr ? self->viewStates : 0;
}

uint32_t DAVEPsReadCondition_getInstanceStateMask(const DAVEPsReadCondition *self)
{
    return self != nullptr ? self->instanceStates : 0;
}

uint32_t DAVEPsReadCondition_getStreamKindMask(const DAVEPsReadCondition *self)
{
    return self != nullptr ? self->streamKinds : 0;
}

const char *DAVEPsQueryCondition_getQueryExpression(const DAVEPsReadCondition *self)
{
    return self != nullptr && self->query && !self->expression.empty() ? self->expression.c_str() : nullptr;
}

const char *DAVEPsQueryCondition_getQueryParameters(const DAVEPsReadCondition *self, int32_t *count)
{
    if (count != nullptr) {
        *count = self != nullptr ? self->parameterCount : 0;
    }
    return self != nullptr && self->parameterCount > 0 ? self->parameters.data() : nullptr;
}

VOXBoolean DAVEPsQueryCondition_setQueryParameters(DAVEPsReadCondition *self, DAVEReturnCode_t *reason,
                                                   const char *parameters, int32_t count, ZIZOWorker *worker)
{
    if (self == nullptr || !self->query || self->expression.empty() || worker == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER("query condition");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    std::string packed;
    DAVEPsSampleFilter filter{};
    try {
        if (!packedParameters(parameters, count, &packed)) {
            setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
            return VOX_FALSE;
        }
    } catch (const std::bad_alloc &) {
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return VOX_FALSE;
    }
    DAVEPsReader *reader = self->reader;
    if (!compileQuery(reader, self->className, self->expression.c_str(), packed.data(), count, &filter)) {
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    DAVEPsSampleFilter old{};
    {
        std::lock_guard<std::mutex> lock(reader->mutex);
        old = self->filter;
        self->filter = filter;
        self->parameters.swap(packed);
        self->parameterCount = count;
        reader->updateConditions(worker);
    }
    finalizeFilter(&old);
    setReason(reason, DAVE_RETCODE_OK);
    return VOX_TRUE;
}

VOXBoolean DAVEParticipant_registerQueryClass(DAVEParticipant *participant, const char *className,
                                              const DAVEPsQueryClass *queryClass)
{
    if (participant == nullptr || className == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER(participant == nullptr ? "participant" : "class name");
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(g_queryClassMutex);
    auto found = std::find_if(g_queryClasses.begin(), g_queryClasses.end(), [&](const QueryClassEntry &entry) {
        return entry.participant == participant && entry.name == className;
    });
    if (queryClass == nullptr) {
        if (found != g_queryClasses.end()) {
            g_queryClasses.erase(found);
        }
        return VOX_TRUE;
    }
    try {
        if (found != g_queryClasses.end()) {
            found->queryClass = *queryClass;
        } else {
            g_queryClasses.push_back(QueryClassEntry{participant, className, *queryClass});
        }
    } catch (const std::bad_alloc &) {
        return VOX_FALSE;
    }
    return VOX_TRUE;
}

/* ---- Indexes ----------------------------------------------------------------------------------------- */

VOXBoolean DAVEPsReader_createIndex(DAVEPsReader *self, DAVEReturnCode_t *reason, const char *name,
                                    DAVEPsIndexComparator comparator, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || name == nullptr || comparator == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : name == nullptr ? "name" : "comparator");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    for (const Index *index : self->indexes) {
        if (index->name == name) {
            setReason(reason, DAVE_RETCODE_ALREADY_EXISTS);
            return VOX_FALSE;
        }
    }
    Index *index = osapi::heapNew<Index>();
    try {
        if (index == nullptr) {
            throw std::bad_alloc();
        }
        index->name = name;
        index->comparator = comparator;
        self->indexes.push_back(index);
    } catch (const std::bad_alloc &) {
        osapi::heapDelete(index);
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return VOX_FALSE;
    }
    setReason(reason, DAVE_RETCODE_OK);
    return VOX_TRUE;
}

VOXBoolean DAVEPsReader_deleteIndex(DAVEPsReader *self, DAVEReturnCode_t *reason, const char *name,
                                    ZIZOWorker * /*worker*/)
{
    if (self == nullptr || name == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : "name");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    auto found = std::find_if(self->indexes.begin(), self->indexes.end(),
                              [&](const Index *index) { return index->name == name; });
    if (found == self->indexes.end()) {
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    if ((*found)->users > 0) {
        setReason(reason, DAVE_RETCODE_PRECONDITION_NOT_MET);
        return VOX_FALSE;
    }
    osapi::heapDelete(*found);
    self->indexes.erase(found);
    setReason(reason, DAVE_RETCODE_OK);
    return VOX_TRUE;
}

DAVEPsIndexCondition *DAVEPsReader_createIndexCondition(DAVEPsReader *self, const char *indexName,
                                                        const DAVESampleInfo *value, uint32_t sampleStates,
                                                        uint32_t viewStates, uint32_t instanceStates,
                                                        ZIZOWorker *worker)
{
    if (self == nullptr || indexName == nullptr || value == nullptr || worker == nullptr ||
        !checkMasks(sampleStates, viewStates, instanceStates)) {
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : "index name, value, masks or worker");
        return nullptr;
    }
    osapi::HeapPtr<DAVEPsIndexCondition> condition(osapi::heapNew<DAVEPsIndexCondition>());
    const DAVEParticipantServiceProperty &limits = serviceLimits(self);
    if (condition == nullptr ||
        !condition->userObject.allocate(condition.get(), limits.indexConditionUserObjectSize,
                                        limits.indexConditionUserObjectAlignment)) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_CREATION_FAILURE_s, "index condition");
        return nullptr;
    }
    condition->reader = self;
    condition->value = *value;
    condition->sampleStates = sampleStates;
    condition->viewStates = viewStates;
    condition->instanceStates = instanceStates;
    condition->condition = DAVECondition_newOwned(DAVE_CONDITION_KIND_INDEX, condition->userObject.get(),
                                                  condition.get(), self->conditionEa, worker);
    if (condition->condition == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    auto found = std::find_if(self->indexes.begin(), self->indexes.end(),
                              [&](const Index *index) { return index->name == indexName; });
    bool linked = false;
    if (found != self->indexes.end()) {
        condition->index = *found;
        try {
            self->indexConditions.push_back(condition.get());
            linked = true;
        } catch (const std::bad_alloc &) {
        }
    }
    if (!linked) {
        DAVE_READER_LOG_BAD_PARAMETER("index name");
        DAVECondition_deleteOwned(condition->condition, worker);
        return nullptr;
    }
    ++condition->index->users;
    self->updateConditions(worker);
    return condition.release();
}

DAVECondition *DAVEPsIndexCondition_asCondition(DAVEPsIndexCondition *self)
{
    return self != nullptr ? self->condition : nullptr;
}

DAVEPsIndexCondition *DAVEPsIndexCondition_fromCondition(DAVECondition *condition)
{
    if (DAVECondition_getKind(condition) != DAVE_CONDITION_KIND_INDEX) {
        return nullptr;
    }
    return static_cast<DAVEPsIndexCondition *>(DAVECondition_getOwner(condition));
}

void *DAVEPsIndexCondition_getUserObject(const DAVEPsIndexCondition *self)
{
    return self != nullptr ? self->userObject.get() : nullptr;
}

uint32_t DAVEPsIndexCondition_getSampleStateMask(const DAVEPsIndexCondition *self)
{
    return self != nullptr ? self->sampleStates : 0;
}

uint32_t DAVEPsIndexCondition_getViewStateMask(const DAVEPsIndexCondition *self)
{
    return self != nullptr ? self->viewStates : 0;
}

uint32_t DAVEPsIndexCondition_getInstanceStateMask(const DAVEPsIndexCondition *self)
{
    return self != nullptr ? self->instanceStates : 0;
}

/* ---- Reader groups ------------------------------------------------------------------------------------ */

VOXBoolean DAVEPsReaderGroup_beginAccess(DAVEPsGroup *group, DAVEReturnCode_t *reason, ZIZOWorker * /*worker*/)
{
    if (group == nullptr || DAVEPsGroup_getType(group) != DAVE_PS_GROUP_TYPE_READER) {
        DAVE_READER_LOG_BAD_PARAMETER("reader group");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(g_accessMutex);
    try {
        ++g_access[group];
    } catch (const std::bad_alloc &) {
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return VOX_FALSE;
    }
    setReason(reason, DAVE_RETCODE_OK);
    return VOX_TRUE;
}

VOXBoolean DAVEPsReaderGroup_endAccess(DAVEPsGroup *group, DAVEReturnCode_t *reason, ZIZOWorker * /*worker*/)
{
    if (group == nullptr || DAVEPsGroup_getType(group) != DAVE_PS_GROUP_TYPE_READER) {
        DAVE_READER_LOG_BAD_PARAMETER("reader group");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(g_accessMutex);
    auto found = g_access.find(group);
    if (found == g_access.end()) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_PRECONDITION_FAILURE_s, "end without begin access");
        setReason(reason, DAVE_RETCODE_PRECONDITION_NOT_MET);
        return VOX_FALSE;
    }
    if (--found->second == 0) {
        g_access.erase(found);
    }
    setReason(reason, DAVE_RETCODE_OK);
    return VOX_TRUE;
}

/* The group's readers (snapshot), skipping endpoints without a history. */
static std::vector<DAVEPsReader *> groupReaders(DAVEPsGroup *group)
{
    std::vector<DAVEPsReader *> out;
    std::lock_guard<std::mutex> lock(group->service->table);
    for (DAVEPsEndpoint *endpoint : group->endpoints) {
        if (endpoint->reader != nullptr) {
            out.push_back(endpoint->reader);
        }
    }
    return out;
}

VOXBoolean DAVEPsReaderGroup_notifyPsReaders(DAVEPsGroup *group, ZIZOWorker *worker)
{
    if (group == nullptr || worker == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER(group == nullptr ? "group" : "worker");
        return VOX_FALSE;
    }
    std::vector<DAVEPsReader *> readers;
    try {
        readers = groupReaders(group);
    } catch (const std::bad_alloc &) {
        return VOX_FALSE;
    }
    for (DAVEPsReader *reader : readers) {
        bool unread = false;
        {
            std::lock_guard<std::mutex> lock(reader->mutex);
            unread = reader->conditionHolds(DAVE_NOT_READ_SAMPLE_STATE, DAVE_ANY_VIEW_STATE, DAVE_ANY_INSTANCE_STATE,
                                            nullptr, nullptr);
        }
        if (unread) {
            DAVEPsService_dispatchStatus(reader->service, group, reader->endpoint, DAVE_PS_LISTENER_DATA_AVAILABLE,
                                         DAVE_STATUS_DATA_AVAILABLE, nullptr, worker);
        }
    }
    return VOX_TRUE;
}

VOXBoolean DAVEPsReaderGroup_callListener(DAVEPsGroup *group, DAVEReturnCode_t *reason, uint32_t mask,
                                          ZIZOWorker *worker)
{
    if (group == nullptr || worker == nullptr) {
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    if ((mask & DAVE_STATUS_DATA_ON_READERS) != 0 &&
        (group->statusChanges.load() & DAVE_STATUS_DATA_ON_READERS) != 0) {
        DAVEPsService_dispatchStatus(group->service, group, nullptr, DAVE_PS_LISTENER_DATA_ON_READERS,
                                     DAVE_STATUS_DATA_ON_READERS, nullptr, worker);
    }
    setReason(reason, DAVE_RETCODE_OK);
    return VOX_TRUE;
}

DAVEPsReader *DAVEPsReaderGroup_getNextPsReaderWithSamples(DAVEPsGroup *group, DAVEReturnCode_t *reason,
                                                           DAVEPsGroupIterator *iterator, int32_t stateFilter,
                                                           uint32_t sampleStates, uint32_t viewStates,
                                                           uint32_t instanceStates, ZIZOWorker *worker)
{
    setReason(reason, DAVE_RETCODE_OK);
    while (DAVEPsEndpoint *endpoint = DAVEPsReaderGroup_getNextPsReader(group, reason, iterator, worker)) {
        DAVEPsReader *reader = endpoint->reader;
        if (reader == nullptr) {
            continue;
        }
        if (stateFilter == 0) {
            return reader;
        }
        std::lock_guard<std::mutex> lock(reader->mutex);
        if (reader->conditionHolds(sampleStates, viewStates, instanceStates, nullptr, nullptr)) {
            return reader;
        }
    }
    return nullptr;
}

VOXBoolean DAVEPsReaderGroup_getPsReadersInSampleOrder(DAVEPsGroup *group, DAVEReturnCode_t *reason,
                                                       VOXBoolean *ordered, DAVEPsReader **readers, int32_t max,
                                                       int32_t *count, uint32_t sampleStates, uint32_t viewStates,
                                                       uint32_t instanceStates, ZIZOWorker *worker)
{
    if (group == nullptr || ordered == nullptr || count == nullptr || worker == nullptr ||
        (readers == nullptr && max > 0) || DAVEPsGroup_getType(group) != DAVE_PS_GROUP_TYPE_READER) {
        DAVE_READER_LOG_BAD_PARAMETER(group == nullptr ? "group" : "ordered, count, readers or worker");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    *ordered = VOX_FALSE;
    *count = 0;
    {
        std::lock_guard<std::mutex> lock(group->service->table);
        if (group->presentation.orderedAccess == 0 || group->presentation.accessScope != 2) {
            setReason(reason, DAVE_RETCODE_OK);
            return VOX_TRUE;
        }
    }
    *ordered = VOX_TRUE;
    // (group sequence, 0 for none: last; the reader's place; the sample's arrival) per sample.
    struct Place {
        rtps::SequenceNumber groupSeq;
        std::size_t reader;
        uint64_t serial;
    };
    std::vector<DAVEPsReader *> members;
    std::vector<Place> places;
    try {
        members = groupReaders(group);
        for (std::size_t i = 0; i < members.size(); ++i) {
            DAVEPsReader *reader = members[i];
            std::lock_guard<std::mutex> lock(reader->mutex);
            for (const auto &[key, instance] : reader->instances) {
                for (const Entry *entry : instance->samples) {
                    if (reader->entryMatches(entry, sampleStates, viewStates, instanceStates)) {
                        places.push_back(Place{entry->groupSeq, i, entry->serial});
                    }
                }
            }
        }
    } catch (const std::bad_alloc &) {
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return VOX_FALSE;
    }
    auto rank = [](const Place &place) {
        return place.groupSeq > 0 ? place.groupSeq : std::numeric_limits<rtps::SequenceNumber>::max();
    };
    std::sort(places.begin(), places.end(), [&](const Place &a, const Place &b) {
        return std::make_tuple(rank(a), a.reader, a.serial) < std::make_tuple(rank(b), b.reader, b.serial);
    });
    *count = static_cast<int32_t>(std::min<std::size_t>(places.size(), INT32_MAX));
    for (int32_t i = 0; i < max && i < *count; ++i) {
        readers[i] = members[places[static_cast<std::size_t>(i)].reader];
    }
    setReason(reason, DAVE_RETCODE_OK);
    return VOX_TRUE;
}

}  // extern "C"

/* ---- Matched writers ---------------------------------------------------------------------------- */

struct DAVEPsReaderWriterIterator {
    std::vector<rtps::Guid> writers;
    std::size_t next = 0;
};

extern "C" {

VOXBoolean DAVEPsReader_beginGetMatchingPsWriters(DAVEPsReader *self, DAVEPsReaderWriterIterator **iterator,
                                                  int32_t *count, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || iterator == nullptr) {
        return VOX_FALSE;
    }
    try {
        auto it = std::make_unique<DAVEPsReaderWriterIterator>();
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            for (const auto &[guid, writer] : self->writers) {
                it->writers.push_back(guid);
            }
        }
        if (count != nullptr) {
            *count = static_cast<int32_t>(it->writers.size());
        }
        *iterator = it.release();
    } catch (const std::bad_alloc &) {
        return VOX_FALSE;
    }
    return VOX_TRUE;
}

VOXBoolean DAVEPsReader_getNextMatchingPsWriter(DAVEPsReader * /*self*/, void * /*unused*/,
                                                DAVEPsReaderWriterIterator *iterator, DAVEInstanceHandle *handle,
                                                ZIZOWorker * /*worker*/)
{
    if (iterator == nullptr || handle == nullptr || iterator->next >= iterator->writers.size()) {
        return VOX_FALSE;
    }
    *handle = handleOf(iterator->writers[iterator->next++]);
    return VOX_TRUE;
}

VOXBoolean DAVEPsReader_endGetMatchingPsWriters(DAVEPsReader * /*self*/, DAVEPsReaderWriterIterator *iterator,
                                                ZIZOWorker * /*worker*/)
{
    delete iterator;
    return VOX_TRUE;
}

VOXBoolean DAVEPsReader_isMatchedWriterAlive(DAVEPsReader *self, int32_t *alive, DAVEReturnCode_t *reason,
                                             const DAVEGuid *writer, ZIZOWorker * /*worker*/)
{
    setReason(reason, DAVE_RETCODE_OK);
    if (self == nullptr || alive == nullptr || writer == nullptr) {
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    auto known = self->writers.find(dave::toEngine(*writer));
    if (known == self->writers.end()) {
        setReason(reason, DAVE_RETCODE_NOT_FOUND);
        return VOX_FALSE;
    }
    *alive = known->second.alive ? 1 : 0;
    return VOX_TRUE;
}

VOXBoolean DAVEPsReader_isMatchedWriter(DAVEPsReader *self, const DAVEGuid *writer)
{
    if (self == nullptr || writer == nullptr) {
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    return self->writers.count(dave::toEngine(*writer)) != 0 ? VOX_TRUE : VOX_FALSE;
}

}  // extern "C"

/* ---- Application acknowledgment and historical data ------------------------------------------- */

void DAVEPsReader::appAckHold(const Entry *entry)
{
    if (auto engine = engineReader.lock()) {
        engine->holdForApplication(entry->writer, entry->sn);
    }
}

void DAVEPsReader::appAckRelease(const Entry *entry)
{
    if (entry->sn <= 0) {
        return;  // made by this reader (no writers left): never held
    }
    if (auto engine = engineReader.lock()) {
        engine->acknowledgeByApplication(entry->writer, entry->sn, entry->sn);
    }
}

namespace {

/* The checks every acknowledgment makes; the engine reader when they pass. */
std::shared_ptr<rtps::Reader> acknowledgingEngine(DAVEPsReader *self, DAVEReturnCode_t *reason,
                                                  const DAVEOctetSequence *response)
{
    if (!self->enabled.load()) {
        setReason(reason, DAVE_RETCODE_NOT_ENABLED);
        return nullptr;
    }
    if (self->appAckMode == DAVE_ACKNOWLEDGMENT_MODE_PROTOCOL) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_PRECONDITION_FAILURE_s,
                         "application acknowledgment on a reader that acknowledges by protocol");
        setReason(reason, DAVE_RETCODE_PRECONDITION_NOT_MET);
        return nullptr;
    }
    const int32_t longest = self->qos.readerResourceLimits.maxAppAckResponseLength;
    if (response != nullptr && longest >= 0 && response->length > static_cast<uint32_t>(longest)) {
        DAVE_READER_LOG_BAD_PARAMETER("response longer than maxAppAckResponseLength");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return nullptr;
    }
    auto engine = self->engineReader.lock();
    if (engine == nullptr) {
        setReason(reason, DAVE_RETCODE_NOT_ENABLED);  // the participant is shutting down
    }
    return engine;
}

/* Notes the application's response (when it gave one) to go with its acknowledgment; FALSE
 * (BAD_PARAMETER) for a response the engine refuses (longer than any acknowledgment carries, or
 * without its octets). */
bool respond(rtps::Reader *engine, const rtps::Guid *writer, rtps::SequenceNumber first, rtps::SequenceNumber last,
             const DAVEOctetSequence *response, DAVEReturnCode_t *reason)
{
    if (response == nullptr) {
        return true;
    }
    if ((response->buffer == nullptr && response->length != 0) ||
        !engine->respondByApplication(writer, first, last, response->buffer, response->length)) {
        DAVE_READER_LOG_BAD_PARAMETER("acknowledgment response");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return false;
    }
    return true;
}

VOXBoolean acknowledgeRange(DAVEPsReader *self, DAVEReturnCode_t *reason, const DAVEGuid *writerGuid,
                            const DAVESequenceNumber *sn, const DAVEOctetSequence *response, bool upThrough)
{
    if (self == nullptr || writerGuid == nullptr || sn == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : writerGuid == nullptr ? "writer GUID" : "sequence number");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    const rtps::SequenceNumber last = dave::toEngine(*sn);
    if (last <= 0) {
        DAVE_READER_LOG_BAD_PARAMETER("sequence number");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    auto engine = acknowledgingEngine(self, reason, response);
    if (engine == nullptr) {
        return VOX_FALSE;
    }
    const rtps::Guid writer = dave::toEngine(*writerGuid);
    if (!respond(engine.get(), &writer, upThrough ? 1 : last, last, response, reason)) {
        return VOX_FALSE;
    }
    engine->acknowledgeByApplication(writer, upThrough ? 1 : last, last);
    engine->sendApplicationAcknowledgments();
    setReason(reason, DAVE_RETCODE_OK);
    return VOX_TRUE;
}

}  // namespace

VOXBoolean DAVEPsReader_acknowledgeSample(DAVEPsReader *self, DAVEReturnCode_t *reason, const DAVEGuid *writerGuid,
                                          const DAVESequenceNumber *sn, const DAVEOctetSequence *response,
                                          ZIZOWorker * /*worker*/)
{
    return acknowledgeRange(self, reason, writerGuid, sn, response, false);
}

VOXBoolean DAVEPsReader_acknowledgeUpThroughSample(DAVEPsReader *self, DAVEReturnCode_t *reason,
                                                   const DAVEGuid *writerGuid, const DAVESequenceNumber *sn,
                                                   const DAVEOctetSequence *response, ZIZOWorker * /*worker*/)
{
    return acknowledgeRange(self, reason, writerGuid, sn, response, true);
}

VOXBoolean DAVEPsReader_acknowledgeAll(DAVEPsReader *self, DAVEReturnCode_t *reason, const DAVEOctetSequence *response,
                                       ZIZOWorker * /*worker*/)
{
    if (self == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER("reader");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    auto engine = acknowledgingEngine(self, reason, response);
    if (engine == nullptr) {
        return VOX_FALSE;
    }
    if (!respond(engine.get(), nullptr, 0, 0, response, reason)) {
        return VOX_FALSE;
    }
    engine->acknowledgeAllByApplication();
    engine->sendApplicationAcknowledgments();
    setReason(reason, DAVE_RETCODE_OK);
    return VOX_TRUE;
}

VOXBoolean DAVEPsReader_waitForHistoricalData(DAVEPsReader *self, DAVEReturnCode_t *reason, const VOXNtpTime *timeout,
                                              ZIZOWorker * /*worker*/)
{
    if (self == nullptr || timeout == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : "timeout");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    if (!self->enabled.load()) {
        setReason(reason, DAVE_RETCODE_NOT_ENABLED);
        return VOX_FALSE;
    }
    if (self->qos.durability.kind == 0 /* volatile */ ||
        self->qos.reliability.kind != DAVE_RELIABILITY_RELIABLE) {
        setReason(reason, DAVE_RETCODE_OK);  // owed no samples written before it came
        return VOX_TRUE;
    }
    auto engine = self->engineReader.lock();
    if (engine == nullptr) {
        setReason(reason, DAVE_RETCODE_NOT_ENABLED);
        return VOX_FALSE;
    }
    // A year stands for infinite: long enough for any wait, short enough for every clock.
    const auto limit = isInfinite(*timeout) ? std::chrono::nanoseconds(std::chrono::hours(24 * 365))
                                            : std::chrono::duration_cast<std::chrono::nanoseconds>(toDuration(*timeout));
    if (!engine->waitForHistoricalData(limit)) {
        setReason(reason, DAVE_RETCODE_TIMEOUT);
        return VOX_FALSE;
    }
    setReason(reason, DAVE_RETCODE_OK);
    return VOX_TRUE;
}

VOXBoolean DAVEPsReader_setLastReceivedSn(DAVEPsReader *self, DAVEReturnCode_t *reason, const DAVEGuid *writerGuid,
                                          int32_t option, const DAVESequenceNumber *sn, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || writerGuid == nullptr || sn == nullptr || option != 0) {
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr         ? "reader"
                                      : writerGuid == nullptr ? "writer GUID"
                                      : sn == nullptr         ? "sequence number"
                                                              : "option");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    if (!self->enabled.load()) {
        setReason(reason, DAVE_RETCODE_NOT_ENABLED);
        return VOX_FALSE;
    }
    const rtps::SequenceNumber last = dave::toEngine(*sn);
    if (last <= 0) {
        DAVE_READER_LOG_BAD_PARAMETER("sequence number");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    if (self->appAckMode != DAVE_ACKNOWLEDGMENT_MODE_PROTOCOL) {
        if (auto engine = self->engineReader.lock()) {
            engine->acknowledgeByApplication(dave::toEngine(*writerGuid), 1, last);
            engine->sendApplicationAcknowledgments();
        }
    }
    setReason(reason, DAVE_RETCODE_OK);
    return VOX_TRUE;
}

/* ---- Remote writer queues ------------------------------------------------------------------------ */

namespace {

/* The serialized form of a queued sample, as a writer of the reader's type would send it: through
 * the registered type plug-in the reader decodes with, or the octets themselves for a reader that
 * keeps samples serialized. False for a reader whose type support cannot serialize. */
bool serializeQueued(DAVEPsReader *reader, const void *sample, std::vector<uint8_t> *out)
{
    const DAVEPsReaderTypeSupport &ts = reader->qos.typeSupport;
    if (ts.createSample == nullptr) {
        const auto *serialized = static_cast<const DAVEPsSerializedData *>(sample);
        if (serialized->buffer == nullptr && serialized->length != 0) {
            return false;
        }
        try {
            out->assign(serialized->buffer, serialized->buffer + serialized->length);
        } catch (const std::bad_alloc &) {
            return false;
        }
        return true;
    }
    uint32_t size = 0;
    if (ts.serialize == nullptr || !ts.serialize(ts.data, sample, nullptr, &size) || size == 0 || size >= 0x7FFFFBFFu) {
        return false;
    }
    try {
        out->assign(size, 0);
    } catch (const std::bad_alloc &) {
        return false;
    }
    if (!ts.serialize(ts.data, sample, out->data(), &size) || size > out->size()) {
        return false;
    }
    out->resize(size);
    return true;
}

/* Under the reader's lock: the queue writer leaves the reader's instances. */
bool dropQueue(DAVEPsReader *reader, const rtps::Guid &writer, ZIZOWorker *worker)
{
    reader->remoteQueues.erase(writer);
    reader->writers.erase(writer);
    reader->forgetEmptyCount(writer);
    const int64_t before = reader->sampleCount;
    reader->writerLeaves(writer);
    reader->updateConditions(worker);
    return before != reader->sampleCount;
}

}  // namespace

VOXBoolean DAVEPsReader_addRemoteWriterQueue(DAVEPsReader *self, const DAVEGuid *writerGuid,
                                             const DAVEPsWriterQos *writerQos, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || writerGuid == nullptr || writerQos == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : writerGuid == nullptr ? "writer GUID" : "writer QoS");
        return VOX_FALSE;
    }
    const rtps::Guid writer = dave::toEngine(*writerGuid);
    std::lock_guard<std::mutex> lock(self->mutex);
    if (self->remoteQueues.count(writer) != 0) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_PRECONDITION_FAILURE_s,
                         "remote writer queue already exists");
        return VOX_FALSE;
    }
    try {
        DAVEPsReader::RemoteQueue &queue = self->remoteQueues[writer];
        queue.strength = writerQos->ownershipStrength;
        RemoteWriter &known = self->writers[writer];
        known.strength = writerQos->ownershipStrength;
        known.lifespan = writerQos->lifespan;
        self->noteWriterLifespan(writerQos->lifespan);
    } catch (const std::bad_alloc &) {
        self->remoteQueues.erase(writer);
        return VOX_FALSE;
    }
    return VOX_TRUE;
}

VOXBoolean DAVEPsReader_remoteWriterQueueExists(DAVEPsReader *self, const DAVEGuid *writerGuid, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || writerGuid == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : "writer GUID");
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    return self->remoteQueues.count(dave::toEngine(*writerGuid)) != 0 ? VOX_TRUE : VOX_FALSE;
}

DAVEReturnCode_t DAVEPsReader_deleteRemoteWriterQueue(DAVEPsReader *self, const DAVEGuid *writerGuid, ZIZOWorker *worker)
{
    if (self == nullptr || writerGuid == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : "writer GUID");
        return DAVE_RETCODE_BAD_PARAMETER;
    }
    const rtps::Guid writer = dave::toEngine(*writerGuid);
    bool dataAvailable = false;
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        if (self->remoteQueues.count(writer) == 0) {
            return DAVE_RETCODE_PRECONDITION_NOT_MET;
        }
        dataAvailable = dropQueue(self, writer, worker);
    }
    self->dispatch({}, dataAvailable, worker);
    return DAVE_RETCODE_OK;
}

VOXBoolean DAVEPsReader_deleteAllRemoteWriterQueues(DAVEPsReader *self, ZIZOWorker *worker)
{
    if (self == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER("reader");
        return VOX_FALSE;
    }
    bool dataAvailable = false;
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        while (!self->remoteQueues.empty()) {
            const rtps::Guid writer = self->remoteQueues.begin()->first;
            dataAvailable = dropQueue(self, writer, worker) || dataAvailable;
        }
    }
    self->dispatch({}, dataAvailable, worker);
    return VOX_TRUE;
}

VOXBoolean DAVEPsReader_addSampleToRemoteWriterQueue(DAVEPsReader *self, const DAVEPsRemoteWriterQueueEntry *entry,
                                                     const DAVEGuid *writerGuid, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || entry == nullptr || writerGuid == nullptr ||
        entry->kind < DAVE_REMOTE_WRITER_QUEUE_SAMPLE || entry->kind > DAVE_REMOTE_WRITER_QUEUE_UNREGISTER ||
        (entry->kind == DAVE_REMOTE_WRITER_QUEUE_SAMPLE && entry->sample == nullptr)) {
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : entry == nullptr ? "entry" : writerGuid == nullptr ? "writer GUID" : "entry kind or sample");
        return VOX_FALSE;
    }
    if (!self->enabled.load()) {
        return VOX_FALSE;
    }
    rtps::Sample sample;
    sample.writer = dave::toEngine(*writerGuid);
    const DAVESampleInfo &info = entry->info;
    const bool alive = entry->kind == DAVE_REMOTE_WRITER_QUEUE_SAMPLE;
    sample.kind = alive ? rtps::ChangeKind::Alive
                        : entry->kind == DAVE_REMOTE_WRITER_QUEUE_DISPOSE ? rtps::ChangeKind::Disposed
                                                                          : rtps::ChangeKind::Unregistered;
    if (info.instanceHandle.isValid != 0) {
        sample.hasKeyHash = true;
        std::memcpy(sample.keyHash.data(), info.instanceHandle.value, sample.keyHash.size());
    } else if (!alive && self->qos.typeSupport.keyHash != nullptr) {
        // A dispose or unregister names its instance by the handle alone.
        DAVE_READER_LOG_BAD_PARAMETER("instance handle of a dispose or unregister");
        return VOX_FALSE;
    }
    if (info.sourceTimestamp.sec >= 0 && info.sourceTimestamp.sec <= 0xFFFFFFFFll) {
        sample.haveTimestamp = true;
        sample.sourceTimestamp.sec = static_cast<int32_t>(info.sourceTimestamp.sec);
        sample.sourceTimestamp.frac = static_cast<uint32_t>((static_cast<uint64_t>(info.sourceTimestamp.nanosec) << 32) /
                                                            1000000000u);
    }
    if (alive && !serializeQueued(self, entry->sample, &sample.payload)) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_ANY_FAILURE_s, "serialize queued sample");
        return VOX_FALSE;
    }
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        auto queue = self->remoteQueues.find(sample.writer);
        if (queue == self->remoteQueues.end()) {
            return VOX_FALSE;  // assert the queue first
        }
        // The sample's own sequence number when it has one beyond what the queue gave; otherwise
        // the queue's next.
        const rtps::SequenceNumber given = dave::toEngine(info.sampleIdentitySequenceNumber);
        sample.sn = given >= queue->second.nextSn ? given : queue->second.nextSn;
        queue->second.nextSn = sample.sn + 1;
    }
    self->onSample(sample);
    return VOX_TRUE;
}

/* ---- What instance-state recovery needs of a reader (dave_instance_state.cpp) ---- */

bool vox::dave::readerRecoversInstanceState(const DAVEPsReader *reader)
{
    // Entity kind 0x7 in the low nibble: a reader of a keyed topic.
    return reader->qos.reliability.instanceStateConsistencyKind == 1 && reader->qos.reliability.kind == 2 &&
           (reader->entityId.value & 0x0Fu) == 0x07u;
}

DAVEParticipant *vox::dave::readerParticipant(const DAVEPsReader *reader)
{
    return reader->participant;
}

bool vox::dave::readerIsMatchedWith(DAVEPsReader *reader, const rtps::Guid &writer)
{
    std::lock_guard<std::mutex> lock(reader->mutex);
    return reader->writers.find(writer) != reader->writers.end();
}

bool vox::dave::readerInstanceState(DAVEPsReader *reader, const rtps::KeyHash &key, const rtps::Guid &writer,
                                    uint32_t *state, bool *fromWriter)
{
    std::lock_guard<std::mutex> lock(reader->mutex);
    Key k{};
    std::memcpy(k.data(), key.data(), k.size());
    auto found = reader->instances.find(k);
    if (found == reader->instances.end()) {
        return false;
    }
    const Instance *instance = found->second;
    *state = instance->instanceState;
    *fromWriter = std::find(instance->writers.begin(), instance->writers.end(), writer) != instance->writers.end();
    return true;
}

/* ---- Cache counters written by monitoring tools ------------------------------------------------ */

extern "C" {

VOXBoolean DAVEPsReader_setDataReaderCacheStatus(DAVEPsReader *self, const DAVEReaderCacheStatus *status,
                                                 ZIZOWorker * /*worker*/)
{
    if (self == nullptr || status == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : "status");
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    self->sampleCountPeak = std::max(status->sampleCountPeak, self->sampleCount);
    self->cache.set(*status);
    return VOX_TRUE;
}

VOXBoolean DAVEPsService_getLocalEndpointPropertyChangeEpoch(DAVEPsService *service, DAVEReturnCode_t *reason,
                                                            int64_t *epoch, DAVEPsReader *reader,
                                                            ZIZOWorker * /*worker*/)
{
    if (service == nullptr || epoch == nullptr || reader == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER(service == nullptr ? "service" : epoch == nullptr ? "epoch" : "reader");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    *epoch = reader->propertyChangeEpoch.load();
    setReason(reason, DAVE_RETCODE_OK);
    return VOX_TRUE;
}

VOXBoolean DAVEPsService_isInstanceRegisteredToReader(DAVEPsService *service, const DAVEInstanceHandle *handle,
                                                      uint32_t readerObjectId, ZIZOWorker *worker)
{
    Key key{};
    if (service == nullptr || !keyOf(handle, &key)) {
        return VOX_FALSE;
    }
    DAVEPsServiceIterator *iterator = DAVEPsService_getLocalReaderIterator(service, worker);
    if (iterator == nullptr) {
        return VOX_FALSE;
    }
    VOXBoolean registered = VOX_FALSE;
    for (DAVEPsEndpoint *endpoint = DAVEPsService_getNextLocalEndpoint(service, iterator, worker); endpoint != nullptr;
         endpoint = DAVEPsService_getNextLocalEndpoint(service, iterator, worker)) {
        DAVEGuid guid{};
        DAVEPsEndpoint_getGuid(endpoint, &guid);
        DAVEPsReader *reader = DAVEPsReader_fromEndpoint(endpoint);
        if (guid.value[3] != readerObjectId || reader == nullptr) {
            continue;
        }
        std::lock_guard<std::mutex> lock(reader->mutex);
        registered = reader->findInstance(key) != nullptr ? VOX_TRUE : VOX_FALSE;
        break;
    }
    DAVEPsService_returnIterator(service, iterator);
    return registered;
}

}  // extern "C"
