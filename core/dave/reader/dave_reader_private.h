/* Private to the reader's sources (dave_reader*.cpp): the reader record, the records of its
 * history and statuses, and the helpers its parts share. */
#ifndef daduvoriraz_dave_reader_private_h
#define daduvoriraz_dave_reader_private_h

#include "dave/reader/dave_reader.h"
#include "dave/discovery/dave_discovery_data.h"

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
#include "dave/condition/dave_condition.h"
#include "dave/common/dave_content_filter.h"
#include "dave/service/dave_group.h"
#include "dave/common/dave_log.h"
#include "dave/participant/dave_participant_engine.h"
#include "dave/reader/dave_reader_cache.h"
#include "dave/reader/dave_reader_checkpoint.h"
#include "dave/reader/dave_reader_impl.h"
#include "dave/topic/dave_topic_impl.h"
#include "dave/discovery/dave_discovery_data_impl.h"
#include "dave/request/dave_instance_state_impl.h"
#include "dave/type/dave_type_plugin.h"
#include "dave/vocabulary/dave_vocabulary.h"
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

namespace vox::dave::reader {

/* Which samples a read or take selects. */
struct Selection {
    uint32_t sampleStates = DAVE_ANY_SAMPLE_STATE;
    uint32_t viewStates = DAVE_ANY_VIEW_STATE;
    uint32_t instanceStates = DAVE_ANY_INSTANCE_STATE;
    const DAVEPsSampleFilter *filter = nullptr;
    /* The filter's results bit in the entries (0: evaluated each time, nothing kept). */
    uint32_t filterBit = 0;
    /* A query condition whose filter applies (taken under the reader's lock). */
    const DAVEPsReadCondition *query = nullptr;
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

    static PendingStatus livelinessChanged(const DAVEReaderLivelinessChangedStatus &liveliness)
    {
        PendingStatus status{};
        status.event = DAVE_PS_LISTENER_LIVELINESS_CHANGED;
        status.bit = DAVE_STATUS_LIVELINESS_CHANGED;
        status.data.liveliness = liveliness;
        return status;
    }
    static PendingStatus subscriptionMatched(const DAVESubscriptionMatchedStatus &matched)
    {
        PendingStatus status{};
        status.event = DAVE_PS_LISTENER_SUBSCRIPTION_MATCHED;
        status.bit = DAVE_STATUS_SUBSCRIPTION_MATCHED;
        status.data.matched = matched;
        return status;
    }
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

inline void setReason(DAVEReturnCode_t *reason, DAVEReturnCode_t value)
{
    if (reason != nullptr) {
        *reason = value;
    }
}

inline bool isInfinite(const VOXNtpTime &time)
{
    return time.sec >= VOX_NTP_TIME_SEC_MAX;
}

inline bool isZero(const VOXNtpTime &time)
{
    return time.sec == 0 && time.frac == 0;
}

inline SteadyClock::duration toDuration(const VOXNtpTime &time)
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

/* Wall-clock nanoseconds packed as the vocabulary packs them (the fraction rounded up, so that
 * converting it back gives the same nanoseconds), inline: every sample received is stamped so. */
inline VOXNtpTime wallFromNanoseconds(int64_t nanos)
{
    const auto below = static_cast<uint32_t>(nanos % 1000000000);
    const uint32_t nanosec = below % 1000000000u;
    return VOXNtpTime{nanos / 1000000000 + below / 1000000000u,
                      static_cast<uint32_t>(((static_cast<uint64_t>(nanosec) << 32) + 999999999u) / 1000000000u)};
}

inline VOXNtpTime wallNow()
{
    return wallFromNanoseconds(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                       std::chrono::system_clock::now().time_since_epoch())
                                       .count());
}

/* The reception time of a sample offered now: on a thread dispatching a received message, when
 * that message was taken in (the clock read once for all the samples it carries, which a busy
 * receive thread otherwise read once each); for a change a writer of the process hands over on
 * its own thread within its write, the wall time at the writer's reading as it sent it (derived
 * from that steady reading, not read again: a source timestamp the write took from the wall
 * clock is derived from the same reading or an earlier one, so the sample is not received before
 * it was written);
 * elsewhere, now. */
inline VOXNtpTime receptionNow()
{
    const rtps::local::Reception here = rtps::local::reception();
    if (!here.receiving) {
        return wallNow();
    }
    if (here.sentAt != event::kNever) {
        const auto steady = here.sentAt.time_since_epoch() - event::Clock::offset();
        return wallFromNanoseconds(
                osapi::g_wallClock.wallAt(std::chrono::duration_cast<std::chrono::nanoseconds>(steady).count()));
    }
    // One thread-local record, not two: one look-up of the thread's storage per sample.
    struct LastMessage {
        uint64_t message = 0;
        VOXNtpTime at{};
    };
    thread_local LastMessage last;
    LastMessage &mine = last;
    const uint64_t count = rtps::threadReceiveCount();
    if (count != mine.message) {
        mine.message = count;
        mine.at = wallNow();
    }
    return mine.at;
}

inline VOXNtpTime addTime(const VOXNtpTime &a, const VOXNtpTime &b)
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

inline VOXNtpTime subtractTime(const VOXNtpTime &a, const VOXNtpTime &b)
{
    VOXNtpTime out{a.sec - b.sec, a.frac - b.frac};
    if (a.frac < b.frac) {
        --out.sec;
    }
    return out;
}

/* Inline, not the exported comparison: a sample with a source time stamp compares it with the
 * newest of its instance and of the topic as it enters the history. */
inline int compareTime(const VOXNtpTime &a, const VOXNtpTime &b)
{
    return osapi::compare(a, b);
}

inline DAVEInstanceHandle handleOf(const Key &key)
{
    DAVEInstanceHandle handle{};
    std::memcpy(handle.value, key.data(), key.size());
    handle.length = 16;
    handle.isValid = 1;
    return handle;
}

using dave::handleOf;

inline bool keyOf(const DAVEInstanceHandle *handle, Key *key)
{
    if (handle == nullptr || handle->isValid == 0) {
        return false;
    }
    std::memcpy(key->data(), handle->value, key->size());
    return true;
}

inline int32_t policyIdOf(uint32_t incompatibleBit)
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

inline bool checkMasks(uint32_t sampleStates, uint32_t viewStates, uint32_t instanceStates)
{
    return sampleStates != 0 && viewStates != 0 && instanceStates != 0;
}

inline void finalizeFilter(DAVEPsSampleFilter *filter)
{
    if (filter->finalize != nullptr) {
        filter->finalize(filter->data);
    }
    *filter = DAVEPsSampleFilter{};
}

/* The sample's identities, source GUIDs and flags from the inline QoS it came with. */
inline void takeInlineQos(Entry *entry, const rtps::InlineQos &qos)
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

/* Query classes registered per participant. */
struct QueryClassEntry {
    DAVEParticipant *participant;
    std::string name;
    DAVEPsQueryClass queryClass;
};
inline std::mutex g_queryClassMutex;
inline std::vector<QueryClassEntry> g_queryClasses;

/* Open coherent or ordered access of reader groups. */
inline std::mutex g_accessMutex;
inline std::map<const DAVEPsGroup *, int32_t> g_access;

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
inline thread_local Hiding t_hiding;
/* Threads of the process inside a HideArrivals now: while there are none, an arrival needs no
 * look-up of its thread's storage to know that it enters shown. Only the hiding thread's own
 * count matters to it, and a thread reads its own increment (and decrement) in order, so
 * relaxed order is enough; another thread that sees a count not its own only looks further. */
inline std::atomic<uint32_t> g_hidingThreads{0};
struct HideArrivals {
    HideArrivals(const DAVEPsReader *const *readers, std::size_t count) : previous(t_hiding)
    {
        g_hidingThreads.fetch_add(1, std::memory_order_relaxed);
        t_hiding = Hiding{readers, count};
    }
    ~HideArrivals()
    {
        t_hiding = previous;
        g_hidingThreads.fetch_sub(1, std::memory_order_relaxed);
    }
    HideArrivals(const HideArrivals &) = delete;
    HideArrivals &operator=(const HideArrivals &) = delete;
    Hiding previous;
};
inline bool hidingArrivalsOf(const DAVEPsReader *reader)
{
    if (g_hidingThreads.load(std::memory_order_relaxed) == 0) {
        return false;
    }
    const Hiding &mine = t_hiding;
    return std::find(mine.readers, mine.readers + mine.count, reader) != mine.readers + mine.count;
}

inline std::mutex g_groupSetMutex;
inline std::condition_variable g_groupSetIdle;
inline std::map<const DAVEPsGroup *, SubscriberSets> g_groupSets;

}  // namespace vox::dave::reader

namespace vox::dave::reader {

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

}  // namespace vox::dave::reader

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
    std::map<Key, Instance *, rtps::Octets16Less> instances;
    uint64_t nextSerial = 1;
    int64_t sampleCount = 0;
    int64_t sampleCountPeak = 0;
    // Dropped samples and instance counts of the cache status.
    CacheCounters cache;
    // The newest source time stamp of any sample taken into the history, kept whatever the
    // instance: destination order by source time stamp in topic scope measures against it.
    bool hasTopicNewestSource = false;
    VOXNtpTime topicNewestSource{};
    // Samples that arrived compressed and were restored (read without the history lock).
    std::atomic<int64_t> compressedSamples{0};
    // How far the reader received from each writer, kept in its storage file (nullptr: storage
    // not enabled). Set at creation; guarded by its own lock.
    std::unique_ptr<dave::ReaderCheckpoints> checkpoints;
    // Minimum state of the instances the history let go (keep_minimum_state_for_instances): the
    // newest sequence number of each of their virtual writers, and when they were let go. An
    // instance made again for the key takes it back. Bounded with the instances by
    // max_total_instances (the oldest go first).
    struct Detached {
        std::vector<std::pair<rtps::Guid, rtps::SequenceNumber>> virtualSns;
        SteadyClock::time_point since{};
    };
    std::map<Key, Detached, rtps::Octets16Less> detached;
    // The virtual writers whose sequence numbers the instances keep: the matched writers that
    // delivered their samples, and since when none of those is matched.
    struct VirtualWriter {
        std::vector<rtps::Guid> writers;
        SteadyClock::time_point orphanSince{};
    };
    std::map<rtps::Guid, VirtualWriter> virtualWriters;
    // Set once a writer with a finite lifespan matched: its samples expire in the history (the
    // timer runs). The shortest such lifespan sets the timer's tick (guarded by `mutex`).
    std::atomic<bool> writerLifespans{false};
    VOXNtpTime shortestWriterLifespan = osapi::kNtpTimeInfinite;
    // Counts the QoS changes accepted since the reader was created.
    std::atomic<int64_t> propertyChangeEpoch{0};
    /* The loans lent and not returned yet. A finish looks its loan up from the most recent one:
     * a reader's loans are few and mostly returned in the reverse order of their lending, and
     * lending and returning one then take no hashing and no table node. */
    std::vector<Loan *> loans;
    /* List nodes of entries that left the history, linked again by the next entries: adding and
     * removing a sample allocates no node (at most kSpareLinks are kept). */
    std::list<Entry *> spareLinks;
    // Returned loans kept for the next read or take (their arrays keep their room): nothing is
    // allocated per read or take once these have grown. The passes of the lends so far mark the
    // instances each one ranks.
    std::vector<Loan *> spareLoans;
    uint64_t lendPasses = 0;
    std::vector<DAVEPsReadCondition *> readConditions;
    std::vector<DAVEPsReadCondition *> queryConditions;
    // The distinct filters of the query conditions, by their results bit (at most
    // readerResourceLimits.maxQueryConditionFilters in use).
    std::array<QueryFilter *, 32> queryFilters{};
    std::vector<DAVEPsIndexCondition *> indexConditions;
    std::vector<Index *> indexes;
    std::map<rtps::Guid, RemoteWriter> writers;
    // The writers matched now: a match or unmatch told twice counts once.
    std::set<rtps::Guid> matchedWriters;
    // Samples in the history per writer (for the per-remote-writer limit), and the count last
    // raised, with its writer: the next sample of the same writer raises it without a lookup.
    // Cleared whenever a count leaves the map.
    std::map<rtps::Guid, WriterSamples> samplesPerWriter;
    WriterSamples *lastCounted = nullptr;
    rtps::Guid lastCountedWriter{};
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

    // Samples of virtual writers held back by the reader's availability (dave_reader_virtual.cpp):
    // until the writers of its required groups matched (or the endpoint waiting time passed), and
    // a sample beyond a gap in its virtual writer's numbers until the gap is filled (or the data
    // waiting time passed). Set up at enable; guarded by `virtualMutex` (taken without `mutex`,
    // which may be taken inside it). `virtualRelease` keeps the held samples' way into the
    // history in order (taken before the others; again by a listener writing to this reader).
    struct HeldVirtual {
        rtps::Sample sample;
        SteadyClock::time_point arrived{};
        // The writers that delivered this number or a later one (at most max_remote_writers_per_sample).
        std::vector<rtps::Guid> writers;
    };
    struct VirtualStream {
        bool started = false;
        rtps::SequenceNumber next = 0;  // the number expected next, once started
        std::map<rtps::SequenceNumber, HeldVirtual> held;
    };
    std::atomic<bool> holdsVirtual{false};
    std::recursive_mutex virtualRelease;
    std::mutex virtualMutex;
    SteadyClock::duration dataWait{};  // zero: no waiting for gaps
    SteadyClock::time_point endpointDeadline{};
    bool endpointBounded = false;  // whether endpointDeadline ends the waiting for the groups
    bool endpointAvailable = true;
    int32_t writersPerSample = 0;  // 0: no bound
    int32_t heldRoom = -1;  // the reader's max_samples (-1: no bound)
    int32_t streamRoom = -1;  // max_remote_virtual_writers (-1: no bound)
    int64_t heldCount = 0;
    std::vector<std::pair<std::string, int32_t>> requiredGroups;  // set at creation
    std::vector<std::pair<std::string, std::string>> propagated;  // announced properties, set at creation
    std::map<rtps::Guid, std::string> matchedRoles;
    std::map<rtps::Guid, VirtualStream> virtualStreams;
    void setUpVirtualHold();
    bool holdVirtual(const rtps::Sample &sample);
    void releaseHeldVirtual(const std::vector<rtps::Guid> &forgotten = {});
    // The virtual writers the purge forgot since the timer last looked (guarded by `mutex`):
    // the hold forgets them too.
    std::vector<rtps::Guid> forgottenVirtual;
    void virtualWriterMatched(const rtps::Guid &writer, const std::string *roleName);
    // Under virtualMutex: whether the groups let samples through now, and the held samples of a
    // stream due now, in order.
    bool groupsAvailable(SteadyClock::time_point now);
    void collectDue(VirtualStream &stream, SteadyClock::time_point now, std::vector<rtps::Sample> *out);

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
    // A reader of a type without key (kind 0x4 in the low nibble of its entity kind) has one
    // instance, named by the NIL handle.
    bool keyless() const { return (entityId.value & 0x0Fu) == 0x04u; }
    DAVEInstanceHandle instanceHandleOf(const Key &key) const
    {
        if (keyless()) {
            DAVEInstanceHandle nil{};
            nil.length = 16;
            return nil;
        }
        return handleOf(key);
    }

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
    bool offerSample(const rtps::Sample &sample) override { return offerSample(sample, true); }
    // From the engine reader's direct delivery: off a received message, data available is not
    // deferred (deferDeliveryEnd would say no), and is not asked about.
    bool offerDirectSample(const rtps::Sample &sample, bool inMessage) override
    {
        return offerSample(sample, inMessage);
    }
    // `mayDefer` false: the thread handles no received message (see offerDirectSample).
    bool offerSample(const rtps::Sample &sample, bool mayDefer);
    bool offerSampleNow(const rtps::Sample &sample, const dave::LocalSampleFill *fill = nullptr,
                        bool mayDefer = true);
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
    void learnWriterStrength(const rtps::Guid &writer);
    void onMatched(const rtps::Guid &remote) override;
    void onMatchedChanged(const rtps::Guid &remote) override;
    void onUnmatched(const rtps::Guid &remote) override;
    void onIncompatibleQos(const rtps::Guid &remote, uint32_t policies) override;

    ZIZOWorker *threadWorker() { return ZIZOWorkerFactory_assertWorkerPerThread(factory); }
    // Whether updateConditions has a condition to look at (mutex held).
    bool hasReadConditions() const
    {
        return !readConditions.empty() || !queryConditions.empty() || !indexConditions.empty();
    }

    // Entries of samples that left the history, kept for the next samples that arrive: the
    // steady path allocates no entry per sample. Guarded by entryPoolMutex (taken alone, or
    // inside `mutex`).
    std::mutex entryPoolMutex;
    std::vector<Entry *> entryPool;
    static constexpr std::size_t kEntryPoolMax = 1024;
    // A few more kept entries in front of the pool, each handed over by one atomic exchange: a
    // reader whose samples are taken as they come frees and reuses one entry per sample without
    // the pool's lock, and one that receives and takes them in bursts (many samples of one
    // message) takes the pool's lock once for up to kSpareEntries of them. Its owner alone
    // touches an entry taken out of a slot (acquire and release order the entry's contents
    // between the freeing and the reusing thread).
    static constexpr std::size_t kSpareEntries = 8;
    std::atomic<Entry *> spareEntries[kSpareEntries] = {};
    // A blank entry: a kept one, or a new one (NULL when out of memory).
    Entry *newEntry();
    // Puts `entry` in a free spare slot; false when every slot holds one.
    bool keepSpare(Entry *entry);
    // Frees `count` entries as freeEntry does, with one pool lock for those no spare slot takes.
    void freeEntries(Entry *const *entries, std::size_t count);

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
    // The instance findInstance found last (NULL once it left the history).
    Instance *lastFound = nullptr;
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
        // As many as entries are kept in the pool: a burst taken at once (a keep-all reader that
        // takes what many messages brought) frees no node that the next burst makes again.
        constexpr std::size_t kSpareLinks = kEntryPoolMax;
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
        if (counted != samplesPerWriter.end() && counted->second.count <= 0) {
            samplesPerWriter.erase(counted);
            lastCounted = nullptr;
        }
    }
    /* Under the lock: counts a sample of `writer` entering the history and gives its count (may
     * throw std::bad_alloc). A count made here knows whether the reader knows the writer. */
    WriterSamples *countSample(const rtps::Guid &writer)
    {
        if (lastCounted == nullptr || lastCountedWriter != writer) {
            auto [counted, made] = samplesPerWriter.try_emplace(writer);
            if (made) {
                counted->second.known = writers.count(writer) != 0;
            }
            lastCounted = &counted->second;
            lastCountedWriter = writer;
        }
        ++lastCounted->count;
        return lastCounted;
    }
    /* Under the lock, after `writer` entered (known) or left `writers`: its count follows. */
    void writerKnown(const rtps::Guid &writer, bool known)
    {
        auto counted = samplesPerWriter.find(writer);
        if (counted != samplesPerWriter.end()) {
            counted->second.known = known;
        }
    }
    // Forgets an instance that is not alive, has no writers, no samples and none of its taken
    // samples lent. One without writers stays known (to lookups and in the cache status) while
    // autopurge_nowriter_instances_delay is infinite, a disposed one while
    // autopurge_disposed_instances_delay is not zero, unless `delayPassed` (a lifecycle delay of
    // the reader ran out for it).
    void purgeInstanceIfDone(Instance *instance, bool delayPassed = false);
    // Takes the instance out of the history and frees it, keeping its minimum state when the
    // reader keeps one.
    void forgetInstance(Instance *instance);
    int64_t detachedLimit() const;
    void trimDetached();
    // Virtual writers (the sample identities applications give): duplicates are dropped.
    bool virtualDuplicate(const Instance *instance, const rtps::Guid &virtualWriter, rtps::SequenceNumber sn) const;
    void noteVirtual(Instance *instance, const rtps::Guid &virtualWriter, rtps::SequenceNumber sn,
                     const rtps::Guid &writer);
    void virtualWritersLose(const rtps::Guid &writer);
    bool virtualWriterAdmitted(const Instance *instance, const rtps::Guid &virtualWriter) const;
    void purgeVirtualWriters(SteadyClock::time_point now, bool all);
    // Not-alive writers forgotten after autopurge_remote_not_alive_writer_delay.
    bool purgesNotAliveWriters() const;
    void purgeNotAliveWriters(SteadyClock::time_point now, std::vector<PendingStatus> *pending);
    // Under mutex: counts `count` samples lost for `reason` and gives the status to dispatch.
    PendingStatus countLost(int32_t count, int32_t reason);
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
                        const DAVEPsSampleFilter *filter, const DAVEPsIndexCondition *index,
                        uint32_t filterBit = 0) const;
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

namespace vox::dave::reader {

/* Group-scope coherent sets held by subscribers (dave_reader_coherent.cpp). */
void joinGroupSets(DAVEPsReader *reader);
void leaveGroupSets(DAVEPsReader *reader);
void groupWriterMatched(DAVEPsReader *reader, const rtps::Guid &writer, bool matched);

/* Makes the room the initial sizes of the reader's resource limits ask for (creation). At most
 * kInitialLoans loans are made ahead (as many as returned loans are kept for reuse). */
constexpr std::size_t kInitialLoans = 4;
bool reserveInitialRoom(DAVEPsReader *reader);
}  // namespace vox::dave::reader

#endif
