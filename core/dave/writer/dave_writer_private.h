/* Private to the writer's sources (dave_writer*.cpp): the writer record, the records of its
 * instances, held changes and groups, and the helpers its parts share. */
#ifndef daduvoriraz_dave_writer_private_h
#define daduvoriraz_dave_writer_private_h

#include "dave/writer/dave_writer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "cdr/cdr_stream.h"
#include "compress/compress_payload.h"
#include "dave/writer/dave_flow_controller.h"
#include "dave/request/dave_instance_state_impl.h"
#include "dave/common/dave_log.h"
#include "dave/participant/dave_participant_impl.h"
#include "dave/discovery/dave_discovery_data_impl.h"
#include "dave/type/dave_type_plugin.h"
#include "dave/vocabulary/dave_vocabulary.h"
#include "dave/writer/dave_writer_impl.h"
#include "dave/writer/dave_writer_filter.h"
#include "osapi/osapi_clock.h"
#include "osapi/osapi_time.h"
#include "rtps/rtps_endpoint.h"
#include "rtps/rtps_local_delivery.h"
#include "rtps/rtps_participant.h"
#include "dave/reader/dave_reader_checkpoint.h"
#include "store/store_history.h"
#include "zizo/zizo_worker.h"

using namespace vox;

#define WRITER_LOG_BAD_PARAMETER(what) \
    VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s\n", (what))
#define WRITER_LOG(templ, what) VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, templ, (what))

namespace vox::dave::writer {

using SteadyClock = std::chrono::steady_clock;

inline void setReason(DAVEReturnCode_t *reason, DAVEReturnCode_t value)
{
    if (reason != nullptr) {
        *reason = value;
    }
}

enum class InstanceState { Alive, Disposed, Unregistered };

struct Instance {
    DAVEInstanceHandle handle{};
    void *key = nullptr;  // a sample holding the key members (the plug-in's)
    InstanceState state = InstanceState::Alive;
    bool registered = true;
    int64_t written = 0;
    // Keep-all limits: the numbers of the samples written to the instance that the readers may
    // not have acknowledged yet, oldest first (kSequenceNumberUnknown for one held back or queued,
    // whose number is given when it is sent).
    std::deque<rtps::SequenceNumber> unacknowledged;
    bool deadlineArmed = false;
    SteadyClock::time_point lastWrite{};
    // The last change of the instance (for instance-state answers).
    rtps::SequenceNumber lastSn = 0;
    VOXNtpTime lastUpdate{};
    // When it was last disposed or unregistered (the writer data lifecycle's purge delays).
    SteadyClock::time_point notAliveSince{};
    // With an instance cache: when it was last used (the writer's use count then); the least
    // recently used one leaves memory first.
    uint64_t used = 0;
};

// A change held back while the group's publications are suspended or a coherent set is open.
struct HeldChange {
    // Written out (not defaulted) so that each member is set by its own store: a defaulted one
    // makes GCC clear the whole record with a block clear (`rep stos`), which costs more time
    // than the stores, on every write.
    HeldChange() noexcept {}

    std::vector<uint8_t> payload;
    rtps::KeyHash keyHash{};
    bool hasKeyHash = false;
    rtps::ChangeKind kind = rtps::ChangeKind::Alive;
    VOXNtpTime timestamp{};
    // What the write parameters send inline (identities, GUIDs, flags; its cookie is `cookie`).
    // The record is made only for a change that has some (or may get some: a held one), so that
    // a plain write neither clears nor moves its few hundred octets. Set whenever hasQos is.
    bool hasQos = false;
    std::unique_ptr<rtps::InlineQos> qos;
    // The record, made when there is none yet (may throw std::bad_alloc).
    rtps::InlineQos &qosRecord()
    {
        if (qos == nullptr) {
            qos = std::make_unique<rtps::InlineQos>();
        }
        return *qos;
    }
    std::vector<uint8_t> cookie;
    // The writer's lifespan when the change was written.
    std::chrono::nanoseconds lifespan = rtps::WriteOptions::kLifespanForever;
    // The readers the writer's filters keep it from (nullptr: none).
    std::shared_ptr<const std::vector<rtps::Guid>> filteredOut;
    // Written while the group's coherent changes were open; its place in the coherent set once
    // the set is released (markCoherentSets).
    bool inCoherentSet = false;
    rtps::WriteOptions::Coherent coherent = rtps::WriteOptions::Coherent::None;
    // Of a group-scope set: the writers of the group that wrote in the set (complete once the
    // set is released; shared by every change of the set).
    std::shared_ptr<std::vector<rtps::EntityId>> groupWriters;
    // The channels of a multi-channel writer the change goes to.
    uint64_t channels = ~uint64_t{0};
    // The priority a flow controller gives the change (from the channels it goes to); unset: the
    // writer's publication priority.
    std::optional<int32_t> priority;
};

// Group sequence numbers of coherent changes under group access scope: increasing in the order
// the changes go out (one counter for the process, so numbers of a group may skip).
inline std::atomic<int64_t> g_groupSequence{0};

// What the asynchronous sends of a writer share with the flow controller's thread. A send job
// carries only the writer's source number; the job finds this state through the registry below,
// so that a job the controller still runs after the writer is gone finds nothing.
struct AsyncState {
    std::mutex mutex;
    std::condition_variable drained;
    std::deque<HeldChange> queue;
    std::shared_ptr<rtps::Writer> engine;
    std::chrono::milliseconds maxBlocking{0};
    // Changes taken from the queue and not yet sent (the controller's thread sends one at a time;
    // the publisher's thread may hold several).
    int32_t sending = 0;
    // The publisher's asynchronous publishing thread, which sends what the flow controller lets
    // go (nullptr: the controller's thread sends it). Lives while the writer does.
    event::EventThread *thread = nullptr;
    // The writer, when its continuous topic queries get copies of what goes out (only looked up
    // among the registered dispatching writers: it may be gone by the time a send ends).
    DAVEPsWriter *dispatchingWriter = nullptr;
    // The participant's count of asynchronous samples not yet sent: each change in `queue` or
    // being sent holds a place.
    std::shared_ptr<dave::OutstandingSamples> outstanding;
};

inline std::mutex g_asyncMutex;
inline std::unordered_map<uint64_t, std::weak_ptr<AsyncState>> g_async;
inline std::atomic<uint64_t> g_nextSource{1};

// Per-group state of suspended publications and coherent sets.
struct GroupHold {
    int32_t suspended = 0;
    int32_t coherent = 0;
    // Taken from the publisher's presentation when coherent changes begin: whether sets are
    // marked on the wire, and with group sequence numbers (group access scope); the group set's
    // first group sequence number (0: none yet).
    bool coherentAccess = false;
    bool groupScope = false;
    int64_t groupSetStart = 0;
    // The writers that wrote in the open group-scope set, in the order they first did.
    std::shared_ptr<std::vector<rtps::EntityId>> groupWriters;
    bool holding() const { return suspended > 0 || coherent > 0; }
};
inline std::mutex g_groupMutex;
inline std::unordered_map<const DAVEPsGroup *, GroupHold> g_groups;
// Whether any group holds its publications (g_groups not empty; written under g_groupMutex), so
// that a write while none does skips the process-wide lock. A write that reads false runs as if
// it came before a concurrent begin or suspend.
inline std::atomic<bool> g_anyHold{false};

// Keeps g_anyHold in step with g_groups (g_groupMutex held).
inline void noteHolds()
{
    g_anyHold.store(!g_groups.empty(), std::memory_order_release);
}

inline std::chrono::milliseconds toMilliseconds(const VOXNtpTime &t, std::chrono::milliseconds infinite)
{
    auto d = osapi::toDuration(t);
    if (!d) {
        return infinite;
    }
    return std::chrono::ceil<std::chrono::milliseconds>(*d);
}

inline bool isNtpInfinite(const VOXNtpTime &t)
{
    return !osapi::toDuration(t).has_value();
}

// The engine's batching settings of the batch policy (negative limits: unlimited).
inline rtps::WriterBatch batchOf(const DAVEBatchQosPolicy &policy)
{
    rtps::WriterBatch batch;
    batch.enabled = policy.enable != 0;
    batch.maxSamples = policy.maxSamples;
    batch.maxDataBytes = policy.maxDataBytes;
    batch.maxMetaDataBytes = policy.maxMetaDataBytes;
    batch.maxFlushDelay = osapi::toDuration(policy.maxFlushDelay).value_or(std::chrono::nanoseconds::max());
    batch.timestampResolution =
            osapi::toDuration(policy.sourceTimestampResolution).value_or(std::chrono::nanoseconds::max());
    return batch;
}

inline bool sameBatch(const DAVEBatchQosPolicy &a, const DAVEBatchQosPolicy &b)
{
    return a.enable == b.enable && a.maxDataBytes == b.maxDataBytes && a.maxMetaDataBytes == b.maxMetaDataBytes &&
           a.maxSamples == b.maxSamples && osapi::compare(a.maxFlushDelay, b.maxFlushDelay) == 0 &&
           osapi::compare(a.sourceTimestampResolution, b.sourceTimestampResolution) == 0 &&
           a.threadSafeWrite == b.threadSafeWrite;
}

inline uint32_t incompatibleSlot(uint32_t bit, int32_t *policyId)
{
    static const struct {
        uint32_t bit;
        int32_t id;
    } table[DAVE_OFFERED_INCOMPATIBLE_QOS_SLOT_COUNT] = {
            {disc::kIncompatibleReliability, DAVE_QOS_POLICY_ID_RELIABILITY},
            {disc::kIncompatibleDurability, DAVE_QOS_POLICY_ID_DURABILITY},
            {disc::kIncompatibleDeadline, DAVE_QOS_POLICY_ID_DEADLINE},
            {disc::kIncompatibleLatencyBudget, DAVE_QOS_POLICY_ID_LATENCYBUDGET},
            {disc::kIncompatibleLiveliness, DAVE_QOS_POLICY_ID_LIVELINESS},
            {disc::kIncompatibleOwnership, DAVE_QOS_POLICY_ID_OWNERSHIP},
            {disc::kIncompatibleDestinationOrder, DAVE_QOS_POLICY_ID_DESTINATIONORDER},
            {disc::kIncompatiblePresentation, DAVE_QOS_POLICY_ID_PRESENTATION},
            {disc::kIncompatibleDataRepresentation, DAVE_QOS_POLICY_ID_DATA_REPRESENTATION},
            {disc::kIncompatibleTypeConsistency, DAVE_QOS_POLICY_ID_TYPE_CONSISTENCY},
    };
    for (uint32_t i = 0; i < DAVE_OFFERED_INCOMPATIBLE_QOS_SLOT_COUNT; ++i) {
        if (table[i].bit == bit) {
            *policyId = table[i].id;
            return i;
        }
    }
    return DAVE_OFFERED_INCOMPATIBLE_QOS_SLOT_COUNT;
}

using dave::handleOf;

inline rtps::Guid guidOf(const DAVEInstanceHandle &handle)
{
    DAVEOctetGuid octets{};
    std::memcpy(octets.value, handle.value, sizeof(octets.value));
    return dave::toEngine(octets);
}

// A destination as the protocol counters per locator key it: kind, port and address.
using DestinationKey = std::tuple<int32_t, uint32_t, std::array<uint8_t, 16>>;

// The application threads blocked at once in write, dispose and unregister of one writer,
// bounded by writer_resource_limits.max_concurrent_blocking_threads: those waiting for room for
// their instance's samples, the one waiting in the engine for room in the history (it holds the
// writer's turn to send) and those waiting for the turn behind it. A write that would have to
// block beyond the bound fails at once (OUT_OF_RESOURCES); when the turn's holder is about to
// wait while the threads queued behind it already fill the bound, it is the one that fails. A
// leaf lock: nothing is called under it.
class BlockingGate final : public rtps::WaitGate {
public:
    // -1: no bound. Set before the writer is used.
    void setLimit(int32_t limit) { limit_ = limit; }

    // The holder of the turn waits in the engine for room in the history (its lock held).
    bool enter() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!fits(waiting_ + 1 + queued_)) {
            return false;
        }
        ++waiting_;
        turnWaits_ = true;
        return true;
    }
    void leave() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        --waiting_;
        turnWaits_ = false;
    }

    // A write waits for room for its instance's samples (outside the turn).
    bool enterInstanceWait()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!fits(blocked() + 1)) {
            return false;
        }
        ++waiting_;
        return true;
    }
    void leaveInstanceWait()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        --waiting_;
    }

    // Before a write waits for the turn: false when the holder waits for room and one more
    // blocked thread is too many; otherwise the write counts as queued until it has the turn.
    bool queue()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (turnWaits_ && !fits(blocked() + 1)) {
            return false;
        }
        ++queued_;
        return true;
    }
    void dequeue()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        --queued_;
    }

private:
    bool fits(int32_t blocked) const { return limit_ < 0 || blocked <= limit_; }
    int32_t blocked() const { return waiting_ + (turnWaits_ ? queued_ : 0); }

    std::mutex mutex_;
    int32_t limit_ = -1;
    int32_t waiting_ = 0;    // threads waiting for room (in the engine, or for their instance)
    int32_t queued_ = 0;     // threads waiting for the turn
    bool turnWaits_ = false; // the holder of the turn waits in the engine
};

}  // namespace vox::dave::writer

using namespace vox::dave::writer;

struct DAVEPsWriter final : rtps::MatchListener {
    DAVEParticipant *participant = nullptr;
    /* The participant's external clock, which dates the source timestamps, and whether it is
     * the system clock: the participant is given it when it is made and keeps it, so the
     * writer asks once, when it is made (see timestampOf). */
    VOXClock *sourceClock = nullptr;
    bool sourceClockSystem = false;
    DAVEPsService *service = nullptr;
    DAVEPsGroup *group = nullptr;
    DAVEPsEndpoint *endpoint = nullptr;
    std::string typeName;
    uint32_t objectId = 0;

    // The type.
    DAVETypePlugin *plugin = nullptr;
    void *participantData = nullptr;
    void *endpointData = nullptr;
    bool keyed = false;
    bool xcdr2 = false;
    uint16_t encapsulationId = VOX_CDR_ENCAPSULATION_ID_CDR_LE;

    // The QoS, with the buffers it refers to.
    DAVEPsWriterQos qos{};
    // What every write reads of the QoS, converted once whenever the QoS is set (mutex held; see
    // noteWriteTimes): how long a write waits for room, and its change's lifespan.
    std::chrono::milliseconds writeBlocking{0};
    std::chrono::nanoseconds writeLifespan = rtps::WriteOptions::kLifespanForever;
    std::vector<uint8_t> userData;
    /* The writer's encapsulation properties (qos.encapsulation refers to them). */
    std::vector<DAVETransportEncapsulationProperty> encapsulations;
    std::string publicationName;
    std::string publicationRole;
    // The required subscription groups (qos.availability's, copied at creation).
    std::vector<rtps::WriterConfig::RequiredGroup> requiredGroups;
    // The multicast locators of each channel of a multi-channel writer (qos.channels', copied).
    std::vector<std::vector<netio::Locator>> channelLocators;
    // What the writer announces of its channels, and each channel's priority (qos.channels', copied).
    disc::LocatorFilter announcedChannels;
    std::vector<int32_t> channelPriorities;
    std::vector<std::pair<std::string, std::string>> dataTags;
    // The properties it propagates (qos.property's marked so, copied at creation), announced.
    std::vector<std::pair<std::string, std::string>> propagated;

    // Set once enabled, taken away as the writer is destroyed: changed with both sendMutex and
    // mutex held, so read under either (a send uses it under sendMutex without a reference).
    std::shared_ptr<rtps::Writer> engine;
    // The filters of its readers that it applies itself (made when it is enabled).
    std::unique_ptr<dave::WriterFilterSet> filters;
    // The engine participant (set when enabled), and the locators of each matched reader and how
    // many matched readers each locator serves (the writer-locator pairs; guarded by mutex).
    rtps::Participant *engineParticipant = nullptr;
    std::map<rtps::Guid, std::vector<DAVELocator>> readerLocators;
    std::map<DestinationKey, int32_t> locatorUse;
    // qos.batch.enable, read by every write without the lock.
    std::atomic<bool> batching{false};
    // limitsInstanceRoom(this), read by every write without the lock (history and resource
    // limits change only before the writer is enabled).
    std::atomic<bool> roomLimited{false};
    // replacesEmptyInstances(this): whether a write at the instance limit may replace an empty instance,
    // read by every write without the lock (set as roomLimited is).
    std::atomic<bool> marksHistory{false};
    std::shared_ptr<AsyncState> async;
    uint64_t source = 0;
    DAVEFlowController *flowController = nullptr;

    // Guarded by mutex.
    std::mutex mutex;
    std::map<rtps::KeyHash, Instance, rtps::Octets16Less> instances;
    // Counts the instances taken out of `instances` (forgotten, filed, purged, cleared): a write
    // that found its instance before sending finds it again after it without a lookup while the
    // count stays the same (a map's entries stay where they are until erased).
    uint64_t instanceErasures = 0;
    // The instance residentInstance found last, and instanceErasures then: found again without a
    // lookup while no instance was taken out since (nullptr: none).
    std::pair<const rtps::KeyHash, Instance> *lastResident = nullptr;
    uint64_t lastResidentErasures = 0;
    std::set<void *> loans;
    // Samples made for loans and back from them, lent again before any other is made: the first
    // loan makes loanedSampleAllocation.initial of them, a loan that finds none makes .increment
    // more (unlimited: as many as were made), never more in all than .maximal. Freed with the
    // writer.
    std::vector<void *> loanPool;
    std::set<rtps::Guid> matched;
    // The virtual writers the application's writes named by their identity, besides the
    // writer's own (its virtual GUID, or its GUID): bounded by max_virtual_writers together with
    // it, kept for the writer's life, sorted (made with room for initial_virtual_writers).
    std::vector<rtps::Guid> virtualWriters;
    bool haveLastTimestamp = false;
    VOXNtpTime lastTimestamp{};
    int64_t samplesWritten = 0;
    DAVELivelinessLostStatus livelinessLost{};
    DAVEOfferedDeadlineMissedStatus deadlineMissed{};
    DAVEOfferedIncompatibleQosStatus incompatible{};
    DAVEPublicationMatchedStatus publicationMatched{};
    DAVEReliableWriterCacheChangedStatus reliableQueue{};
    // The counts of the reader-activity status are the engine's (its matched reliable readers,
    // active and inactive), plus what the setter added; their changes count from the counts at
    // the last read that cleared them.
    DAVEReliableReaderActivityChangedStatus readerActivity{};
    DAVEReliableReaderActivityChangedStatus readerActivityBase{};
    DAVEReliableReaderActivityChangedStatus readerActivityOffset{};
    DAVEDataWriterCacheStatus cache{};
    DAVEServiceRequestAcceptedStatus serviceRequest{};
    DAVEDataWriterProtocolStatus protocolBase{};   // engine counters at the last clear
    DAVEDataWriterProtocolStatus protocolOffset{}; // set by the setter
    // Per matched reader: its counters at the last read that cleared the changes.
    std::map<rtps::Guid, DAVEDataWriterProtocolStatus> matchedProtocolBase;
    // Per matched reader and per destination: what the setters added to the engine's counters;
    // per destination: its counters at the last read that cleared the changes.
    std::map<rtps::Guid, DAVEDataWriterProtocolStatus> matchedProtocolOffset;
    std::map<DestinationKey, DAVEDataWriterProtocolStatus> destinationProtocolBase;
    std::map<DestinationKey, DAVEDataWriterProtocolStatus> destinationProtocolOffset;
    std::deque<HeldChange> held;
    // The serialization buffer of the last write sent at once, kept for the next write (the
    // engine copies what it sends): the steady path allocates no payload per sample.
    std::vector<uint8_t> spare;
    // The file names of its storage settings (its QoS points at them).
    dave::StorageNames storageNames;
    // The file its history is kept in (durability storage settings; nullptr: none).
    std::shared_ptr<store::WriterHistoryStore> store;
    // writer_memory_state false with a finite writer_instance_cache_allocation (of a writer that
    // keeps its instances for late joiners): at most this many instances stay in `instances`, the
    // others are kept in the store's file only until one is needed again (0: all stay in memory).
    std::size_t instanceCache = 0;
    // Of the instances kept in the file only: how many in each state (alive, disposed,
    // unregistered), and the writer's use count (Instance::used).
    std::array<int64_t, 3> filedInstances{};
    uint64_t instanceUses = 0;
    // Durable subscriptions by name (node addresses stay valid while the writer lives).
    std::map<std::string, DAVEDurableSubscriptionInfo> durableSubscriptions;

    // Serializes what goes to the engine (held changes first), so that order is kept.
    std::mutex sendMutex;
    // The writes blocked at once (max_concurrent_blocking_threads; the bound is set as the
    // writer is made).
    BlockingGate blockingGate;
    // One enable at a time.
    std::mutex enableMutex;

    // Deadline checks.
    std::thread deadlineThread;
    std::condition_variable deadlineWake;
    bool stopping = false;

    ~DAVEPsWriter() override = default;

    /* The calling thread's worker, made when the thread has none: statuses are also raised on
     * threads that never entered the API (the deadline thread, the protocol's liveliness timer),
     * and a listener needs a worker to keep its running-callback record. A worker made here ends
     * with its thread. A participant made without a worker factory uses the process's. */
    ZIZOWorker *threadWorker() const
    {
        ZIZOWorkerFactory *factory = DAVEParticipant_getWorkerFactory(participant);
        if (factory == nullptr) {
            factory = ZIZOWorkerGlobals_getWorkerFactory();
        }
        return factory != nullptr ? ZIZOWorkerFactory_assertWorkerPerThread(factory) : nullptr;
    }

    /* Raises a communication status. A listener given it gets it as it is at the call, with the
     * changes since the last call or read (the call resets them). */
    void dispatch(int32_t event, uint32_t bit, const void *status)
    {
        union {
            DAVELivelinessLostStatus lost;
            DAVEOfferedDeadlineMissedStatus deadline;
            DAVEOfferedIncompatibleQosStatus incompatible;
            DAVEPublicationMatchedStatus matched;
        } data;
        std::size_t size = 0;
        switch (event) {
        case DAVE_PS_LISTENER_LIVELINESS_LOST:
            size = sizeof(data.lost);
            break;
        case DAVE_PS_LISTENER_OFFERED_DEADLINE_MISSED:
            size = sizeof(data.deadline);
            break;
        case DAVE_PS_LISTENER_OFFERED_INCOMPATIBLE_QOS:
            size = sizeof(data.incompatible);
            break;
        case DAVE_PS_LISTENER_PUBLICATION_MATCHED:
            size = sizeof(data.matched);
            break;
        default:
            DAVEPsService_dispatchStatus(service, nullptr, endpoint, event, bit, status, threadWorker());
            return;
        }
        std::memcpy(&data, status, size);
        std::pair<DAVEPsWriter *, int32_t> take{this, event};
        DAVEPsService_dispatchStatusTaken(service, endpoint, event, bit, &data, &DAVEPsWriter::takeStatus, &take,
                                          threadWorker());
    }

    /* Copies a status as it is now and resets its changes (param: the writer and the event). */
    static void takeStatus(void *param, void *eventData)
    {
        const auto *take = static_cast<const std::pair<DAVEPsWriter *, int32_t> *>(param);
        DAVEPsWriter *self = take->first;
        std::lock_guard<std::mutex> lock(self->mutex);
        switch (take->second) {
        case DAVE_PS_LISTENER_LIVELINESS_LOST:
            *static_cast<DAVELivelinessLostStatus *>(eventData) = self->livelinessLost;
            self->livelinessLost.totalCountChange = 0;
            break;
        case DAVE_PS_LISTENER_OFFERED_DEADLINE_MISSED:
            *static_cast<DAVEOfferedDeadlineMissedStatus *>(eventData) = self->deadlineMissed;
            self->deadlineMissed.totalCountChange = 0;
            break;
        case DAVE_PS_LISTENER_OFFERED_INCOMPATIBLE_QOS:
            *static_cast<DAVEOfferedIncompatibleQosStatus *>(eventData) = self->incompatible;
            self->incompatible.totalCountChange = 0;
            break;
        case DAVE_PS_LISTENER_PUBLICATION_MATCHED:
            *static_cast<DAVEPublicationMatchedStatus *>(eventData) = self->publicationMatched;
            self->publicationMatched.totalCountChange = 0;
            self->publicationMatched.currentCountChange = 0;
            break;
        default:
            break;
        }
    }

    // ---- Engine match events (engine threads, no engine lock held) ----

    void onMatched(const rtps::Guid &remote) override
    {
        DAVEPublicationMatchedStatus copy{};
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!matched.insert(remote).second) {
                return;
            }
            DAVEPublicationMatchedStatus &s = publicationMatched;
            ++s.totalCount;
            ++s.totalCountChange;
            ++s.currentCount;
            ++s.currentCountChange;
            s.currentCountPeak = std::max(s.currentCountPeak, s.currentCount);
            s.lastSubscriptionHandle = handleOf(remote);
            copy = s;
        }
        dispatch(DAVE_PS_LISTENER_PUBLICATION_MATCHED, DAVE_STATUS_PUBLICATION_MATCHED, &copy);
        if (filters != nullptr) {
            filters->readerMatched(remote);
        }
        dave::notifyMatchingPair(service, endpoint, remote, true);
        locatorsMatched(remote);
        if (qos.topicQueryDispatch.enable != 0) {
            dave::topicQueryReaderMatched(this, remote);
        }
        dave::instanceStateWriterMatchedReader(this);
    }

    void onUnmatched(const rtps::Guid &remote) override
    {
        DAVEPublicationMatchedStatus copy{};
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (matched.erase(remote) == 0) {
                return;
            }
            matchedProtocolBase.erase(remote);
            matchedProtocolOffset.erase(remote);
            DAVEPublicationMatchedStatus &s = publicationMatched;
            --s.currentCount;
            --s.currentCountChange;
            s.lastSubscriptionHandle = handleOf(remote);
            copy = s;
        }
        dispatch(DAVE_PS_LISTENER_PUBLICATION_MATCHED, DAVE_STATUS_PUBLICATION_MATCHED, &copy);
        if (filters != nullptr) {
            filters->readerUnmatched(remote);
        }
        dave::notifyMatchingPair(service, endpoint, remote, false);
        locatorsUnmatched(remote);
        if (qos.topicQueryDispatch.enable != 0) {
            dave::topicQueryReaderUnmatched(this, remote);
        }
    }

    // The locators a matched reader is reached at: those it announced, else its participant's
    // default ones, and its multicast locators.
    std::vector<DAVELocator> locatorsOf(const rtps::Guid &reader) const
    {
        std::vector<DAVELocator> out;
        disc::EndpointData data;
        if (engineParticipant == nullptr || !engineParticipant->endpointData(reader, &data)) {
            return out;
        }
        std::vector<netio::Locator> unicast = data.unicast;
        disc::ParticipantData remote;
        if (unicast.empty() && engineParticipant->remoteParticipant(reader.prefix, &remote)) {
            unicast = remote.defaultUnicast;
        }
        for (const auto *list : {&unicast, &data.multicast}) {
            for (const netio::Locator &locator : *list) {
                out.push_back(dave::toDave(locator));
            }
        }
        return out;
    }

    static DestinationKey keyOf(const DAVELocator &locator)
    {
        DestinationKey key{locator.kind, locator.port, {}};
        std::memcpy(std::get<2>(key).data(), locator.address, sizeof(locator.address));
        return key;
    }

    // A reader matched: the locators no matched reader used before are new writer-locator pairs.
    void locatorsMatched(const rtps::Guid &reader)
    {
        std::vector<DAVELocator> added;
        try {
            std::vector<DAVELocator> locators = locatorsOf(reader);
            std::lock_guard<std::mutex> lock(mutex);
            if (matched.count(reader) == 0 || readerLocators.count(reader) != 0) {
                return;
            }
            std::set<DestinationKey> seen;
            for (const DAVELocator &locator : locators) {
                const DestinationKey key = keyOf(locator);
                if (seen.insert(key).second && ++locatorUse[key] == 1) {
                    added.push_back(locator);
                }
            }
            readerLocators[reader] = std::move(locators);
        } catch (const std::bad_alloc &) {
            return;  // its pairs go unreported
        }
        for (const DAVELocator &locator : added) {
            dave::notifyLocatorPair(service, endpoint, locator, true);
        }
    }

    // A reader unmatched: the locators no matched reader uses any more are deleted pairs.
    void locatorsUnmatched(const rtps::Guid &reader)
    {
        std::vector<DAVELocator> removed;
        {
            std::lock_guard<std::mutex> lock(mutex);
            auto found = readerLocators.find(reader);
            if (found == readerLocators.end()) {
                return;
            }
            std::set<DestinationKey> seen;
            for (const DAVELocator &locator : found->second) {
                const DestinationKey key = keyOf(locator);
                auto use = locatorUse.find(key);
                if (!seen.insert(key).second || use == locatorUse.end()) {
                    continue;
                }
                if (--use->second == 0) {
                    locatorUse.erase(use);
                    removed.push_back(locator);
                }
            }
            readerLocators.erase(found);
        }
        for (const DAVELocator &locator : removed) {
            dave::notifyLocatorPair(service, endpoint, locator, false);
        }
    }

    void onIncompatibleQos(const rtps::Guid & /*remote*/, uint32_t policies) override
    {
        DAVEOfferedIncompatibleQosStatus copy{};
        {
            std::lock_guard<std::mutex> lock(mutex);
            DAVEOfferedIncompatibleQosStatus &s = incompatible;
            for (uint32_t bit = 1; bit != 0 && bit <= policies; bit <<= 1) {
                int32_t id = 0;
                uint32_t slot = (policies & bit) != 0 ? incompatibleSlot(bit, &id)
                                                      : DAVE_OFFERED_INCOMPATIBLE_QOS_SLOT_COUNT;
                if (slot < DAVE_OFFERED_INCOMPATIBLE_QOS_SLOT_COUNT) {
                    s.policies[slot].policyId = id;
                    ++s.policies[slot].count;
                    s.lastPolicyId = id;
                }
            }
            ++s.totalCount;
            ++s.totalCountChange;
            copy = s;
        }
        dispatch(DAVE_PS_LISTENER_OFFERED_INCOMPATIBLE_QOS, DAVE_STATUS_OFFERED_INCOMPATIBLE_QOS, &copy);
    }

    void onApplicationAcknowledgment(const rtps::Guid &remote, rtps::SequenceNumber sn) override
    {
        onApplicationAcknowledgment(remote, sn, nullptr, 0);
    }

    void onApplicationAcknowledgment(const rtps::Guid &remote, rtps::SequenceNumber sn, const uint8_t *response,
                                     std::size_t responseLength) override
    {
        if (response == nullptr || responseLength == 0) {
            /* An acknowledgment without response data is reported only when the writer's
             * protocol propagates those (propagate_app_ack_with_no_response). */
            std::lock_guard<std::mutex> lock(mutex);
            if ((qos.protocol.endpointFlags & DAVE_ENDPOINT_FLAG_STATELESS) == 0 &&
                qos.protocol.reliableWriter.propagateAppAckWithNoResponse == 0) {
                return;
            }
        }
        DAVEAcknowledgmentInfo info{};
        info.subscriptionHandle = handleOf(remote);
        info.sampleIdentity.writerGuid = endpoint->guid;
        info.sampleIdentity.sequenceNumber = dave::toDave(sn);
        if (response != nullptr) {
            // Lent for the call: the listener copies what it keeps.
            info.validResponse = 1;
            info.responseData.maximum = static_cast<uint32_t>(responseLength);
            info.responseData.length = static_cast<uint32_t>(responseLength);
            info.responseData.buffer = const_cast<uint8_t *>(response);
        }
        // Reported on a receive thread that may not have needed a worker before.
        ZIZOWorker *worker = ZIZOWorkerFactory_assertWorkerPerThread(DAVEParticipant_getWorkerFactory(participant));
        DAVEPsService_dispatchStatus(service, nullptr, endpoint, DAVE_PS_LISTENER_APPLICATION_ACKNOWLEDGMENT,
                                     DAVE_STATUS_APPLICATION_ACKNOWLEDGMENT, &info, worker);
    }

    /* A reliable reader became inactive (it left the writer's heartbeats unanswered) or active
     * again: the reader-activity status names it (its counts are the engine's when read; no
     * listener slot reports it). */
    void onReaderActivityChanged(const rtps::Guid &remote, bool /*active*/) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (matched.count(remote) != 0) {
            readerActivity.lastInstanceHandle = handleOf(remote);
        }
    }

    void onLivelinessLost() override
    {
        DAVELivelinessLostStatus copy{};
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++livelinessLost.totalCount;
            ++livelinessLost.totalCountChange;
            copy = livelinessLost;
        }
        dispatch(DAVE_PS_LISTENER_LIVELINESS_LOST, DAVE_STATUS_LIVELINESS_LOST, &copy);
    }

    // ---- Deadlines ----

    void startDeadlineThread()
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (deadlineThread.joinable() || stopping || isNtpInfinite(qos.deadline)) {
            return;
        }
        try {
            deadlineThread = std::thread([this] { runDeadlines(); });
        } catch (const std::system_error &) {
            WRITER_LOG(VOX_LOG_CREATION_FAILURE_s, "deadline thread");
        }
    }

    void runDeadlines()
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!stopping) {
            const std::chrono::milliseconds period = toMilliseconds(qos.deadline, std::chrono::hours(24));
            const auto now = SteadyClock::now();
            auto next = now + std::min<std::chrono::milliseconds>(period, std::chrono::milliseconds(200));
            std::vector<DAVEOfferedDeadlineMissedStatus> missed;
            if (!isNtpInfinite(qos.deadline)) {
                for (auto &entry : instances) {
                    Instance &instance = entry.second;
                    if (!instance.deadlineArmed || instance.state != InstanceState::Alive) {
                        continue;
                    }
                    if (instance.lastWrite == SteadyClock::time_point{}) {
                        instance.lastWrite = now;  // written while there was no deadline
                    }
                    if (now - instance.lastWrite >= period) {
                        instance.lastWrite = now;
                        ++deadlineMissed.totalCount;
                        ++deadlineMissed.totalCountChange;
                        deadlineMissed.lastInstanceHandle = instance.handle;
                        missed.push_back(deadlineMissed);
                    }
                    next = std::min(next, instance.lastWrite + period);
                }
            }
            if (!missed.empty()) {
                lock.unlock();
                for (const auto &status : missed) {
                    dispatch(DAVE_PS_LISTENER_OFFERED_DEADLINE_MISSED, DAVE_STATUS_OFFERED_DEADLINE_MISSED, &status);
                }
                lock.lock();
                continue;
            }
            deadlineWake.wait_until(lock, std::max(next, now + std::chrono::milliseconds(1)));
        }
    }

    void stopDeadlineThread()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        deadlineWake.notify_all();
        if (deadlineThread.joinable()) {
            deadlineThread.join();
        }
    }
};

namespace vox::dave::writer {

/* The writers of the process by endpoint. */
inline std::mutex g_writerMutex;
inline std::unordered_map<const DAVEPsEndpoint *, DAVEPsWriter *> g_writers;

/* The helpers the writer's parts share (defined with the part they belong to). */
bool serializeSample(DAVEPsWriter *w, const void *sample, bool keyOnly, std::vector<uint8_t> *out);
void compressPayload(const DAVEPsWriter *w, std::vector<uint8_t> *payload);
// Asked by every write: a writer without compression pays no call.
inline void compressSample(const DAVEPsWriter *w, std::vector<uint8_t> *payload)
{
    if (w->qos.representation.compressionSettings.compressionIds != 0) {
        compressPayload(w, payload);
    }
}
bool sameCompression(const DAVECompressionSettings &a, const DAVECompressionSettings &b);
bool keyHashOfKeyed(DAVEPsWriter *w, const void *sample, rtps::KeyHash *keyHash);
// The key hash of a sample (all zero for a keyless type). Asked by every write: a keyless writer
// pays no call.
inline bool keyHashOf(DAVEPsWriter *w, const void *sample, rtps::KeyHash *keyHash)
{
    if (!w->keyed) {
        keyHash->fill(0);
        return true;
    }
    return keyHashOfKeyed(w, sample, keyHash);
}
DAVEInstanceHandle handleOfKey(const rtps::KeyHash &keyHash);
void *copyKey(DAVEPsWriter *w, const void *sample);
void freeKey(DAVEPsWriter *w, void *key);
void refreshCache(DAVEPsWriter *w);
void purgeLifecycle(DAVEPsWriter *w);
// Where the engine's history stood, for replace_empty_instances (historyMarkOf): the oldest
// change it holds and the oldest one some reliable reader has not acknowledged (0: none), as
// seen once the instances' changes up to `seen` were written.
struct HistoryMark {
    rtps::SequenceNumber firstAvailable = 0;
    rtps::SequenceNumber firstUnacknowledged = 0;
    rtps::SequenceNumber seen = 0;
};
std::optional<HistoryMark> historyMarkOf(DAVEPsWriter *w, const rtps::KeyHash &keyHash);
Instance *findInstance(DAVEPsWriter *w, const rtps::KeyHash &keyHash, const void *sample, bool create,
                       DAVEReturnCode_t *reason, const std::optional<HistoryMark> &mark = std::nullopt);
void forgetInstance(DAVEPsWriter *w, const rtps::KeyHash &keyHash);
// The instance of `keyHash` (mutex held), read back from the store's file into memory when only
// the file keeps it (nullptr: the writer has none).
Instance *lookUpResidentInstance(DAVEPsWriter *w, const rtps::KeyHash &keyHash);
// The instance of `keyHash` in memory, read back from the writer's file when it went there; marked
// used (mutex held). The one found last is found again without a lookup while no instance was
// taken out since.
inline Instance *residentInstance(DAVEPsWriter *w, const rtps::KeyHash &keyHash)
{
    if (w->lastResident != nullptr && w->lastResidentErasures == w->instanceErasures &&
        rtps::sameOctets16(w->lastResident->first, keyHash)) {
        w->lastResident->second.used = ++w->instanceUses;
        return &w->lastResident->second;
    }
    return lookUpResidentInstance(w, keyHash);
}
// With an instance cache (mutex held): the least recently used instances beyond it are kept in
// the store's file only, but `keep`.
void trimInstanceCache(DAVEPsWriter *w, const rtps::KeyHash *keep);
// A writer that keeps its history in a file (mutex held): the key sample of an instance that now
// has one is kept there, so that the writer made again after a crash has it too.
void keepKeySample(DAVEPsWriter *w, const rtps::KeyHash &keyHash, const void *key);
// A deadline made finite (mutex held): the alive instances that went to the store's file while
// none was watched come back into memory to be watched (they stay there while it is finite).
void watchFiledDeadlines(DAVEPsWriter *w);
// A writer with an instance cache that is deleted: the instances in memory go to the store's
// file as well, so that one made again from it has them with their key samples.
void fileInstancesInMemory(DAVEPsWriter *w);
// The instances the writer keeps in the store's file only (mutex held), as records without
// their key samples; false when the file cannot be read.
bool filedInstances(DAVEPsWriter *w, std::vector<std::pair<rtps::KeyHash, Instance>> *out);
// A writer made again from its file (mutex held): the instances of its restored changes merged
// with the ones the file kept, the cache trimmed.
void restoreInstances(DAVEPsWriter *w, std::map<rtps::KeyHash, Instance, rtps::Octets16Less> &&fromChanges);
void asyncSend(void *param);
void sendAsynchronous(const std::shared_ptr<AsyncState> &state, const std::shared_ptr<rtps::Writer> &engine,
                      HeldChange &change);
DAVEReturnCode_t sendTo(DAVEPsWriter *w, std::chrono::milliseconds blocking, HeldChange &&change,
                        rtps::SequenceNumber *sn, rtps::WaitGate *gate = nullptr,
                        const event::Clock::time_point *now = nullptr);
// How long a write waits for room in the engine's history (mutex held).
inline std::chrono::milliseconds blockingOf(const DAVEPsWriter *w)
{
    return w->writeBlocking;
}
void noteWriteTimes(DAVEPsWriter *w);
DAVEReturnCode_t sendNow(DAVEPsWriter *w, HeldChange &&change, rtps::SequenceNumber *sn);
void flushHeld(DAVEPsWriter *w);
void noteGroupWriter(GroupHold &hold, rtps::EntityId writer);
// `now`: as for engineWrite, given up when the change does not go at once.
DAVEReturnCode_t deliver(DAVEPsWriter *w, HeldChange &&change, std::chrono::milliseconds blocking,
                         rtps::SequenceNumber *sn,
                         const event::Clock::time_point *now = nullptr);
bool isLoaned(DAVEPsWriter *w, const void *sample);
void *takeLoan(DAVEPsWriter *w, const void *sample);
void poolLoan(DAVEPsWriter *w, void *loaned);
void returnLoan(DAVEPsWriter *w, const void *sample);
bool limitsInstanceRoom(const DAVEPsWriter *w);
// Whether a write at the instance limit may take the place of an empty instance
// (replace_empty_instances with a finite max_instances): only then does a write mark the history.
bool replacesEmptyInstances(const DAVEPsWriter *w);
rtps::SequenceNumber firstVirtualSn(const DAVEWriterProtocolProperty &protocol);
int32_t durableDepthOf(const DAVEPsWriterQos &qos);
bool waitForInstanceRoom(DAVEPsWriter *w, const rtps::KeyHash &keyHash, DAVEReturnCode_t *reason);
bool isZero(const DAVEGuid &guid);
bool isUnset(const DAVESampleIdentity &identity);
DAVEReturnCode_t inlineQosOf(const DAVESampleIdentity *identity, const DAVEWriteParams *params, HeldChange *change);
VOXNtpTime timestampOf(const DAVEPsWriter *w, const DAVEWriteParams *params, SteadyClock::time_point steady);
VOXBoolean writeChange(DAVEPsWriter *w, DAVEReturnCode_t *reason, rtps::ChangeKind kind, const void *data,
                       DAVEWriteParams *params, const char *operation, const DAVESampleIdentity *identity = nullptr);
void addEngineCounters(DAVEDataWriterProtocolStatus *s, const rtps::WriterStatistics &stats);
DAVEDataWriterProtocolStatus protocolNow(DAVEPsWriter *w);
void fillProtocolChanges(DAVEDataWriterProtocolStatus *s, const DAVEDataWriterProtocolStatus &base);
void settleProtocol(DAVEDataWriterProtocolStatus *offset, DAVEDataWriterProtocolStatus *base,
                    const DAVEDataWriterProtocolStatus &engineOnly, const DAVEDataWriterProtocolStatus &wanted);
void keepDestinationCounters(DAVEDataWriterProtocolStatus *s);
DestinationKey destinationKey(const DAVELocator &locator);
bool waitAsync(DAVEPsWriter *w, std::chrono::milliseconds limit);
std::vector<DAVEPsWriter *> writersOf(DAVEPsGroup *group);
void markCoherentSets(DAVEPsWriter *w);
void releaseGroupHold(DAVEPsGroup *group);
DAVEPsWriter *writerOf(DAVEPsWriter *self, DAVEReturnCode_t *reason);
bool announcedQos(const DAVEPsWriterQos &qos, const DAVEPsGroupProperty &group, disc::EndpointQos *out);

template <typename Status>
VOXBoolean getStatus(DAVEPsWriter *self, Status *out, Status DAVEPsWriter::*member, VOXBoolean clear, uint32_t bit,
                     void (*clearChanges)(Status *))
{
    if (self == nullptr || out == nullptr) {
        WRITER_LOG_BAD_PARAMETER(self == nullptr ? "self" : "status");
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    *out = self->*member;
    if (clear) {
        clearChanges(&(self->*member));
        self->endpoint->statusChanges.fetch_and(~bit);
    }
    return VOX_TRUE;
}

template <typename Status>
VOXBoolean setStatus(DAVEPsWriter *self, DAVEReturnCode_t *reason, const Status *in, Status DAVEPsWriter::*member)
{
    if (self == nullptr || in == nullptr) {
        WRITER_LOG_BAD_PARAMETER(self == nullptr ? "self" : "status");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    self->*member = *in;
    return VOX_TRUE;
}

}  // namespace vox::dave::writer

#endif
