/* Writers of the presentation layer: the writer history over an engine writer (dave_writer.h). */
#include "dave/dave_writer.h"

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
#include "dave/dave_flow_controller.h"
#include "dave/dave_instance_state_impl.h"
#include "dave/dave_log.h"
#include "dave/dave_participant_impl.h"
#include "dave/dave_discovery_data_impl.h"
#include "dave/dave_type_plugin.h"
#include "dave/dave_vocabulary.h"
#include "dave/dave_writer_impl.h"
#include "dave/dave_writer_filter.h"
#include "osapi/osapi_clock.h"
#include "osapi/osapi_time.h"
#include "rtps/rtps_endpoint.h"
#include "rtps/rtps_local_delivery.h"
#include "rtps/rtps_participant.h"
#include "zizo/zizo_worker.h"

using namespace vox;

// Both macros log under the service submodule of the presentation layer. The bad-parameter one
// takes the argument's name, so callers that check several pointers pick the name with a
// conditional that tests them in the same order as the check itself.
#define WRITER_LOG_BAD_PARAMETER(what) \
    VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s\n", (what))
// For outcomes that are not a wrong argument: the caller passes the log template and the text that
// fills it, usually the operation or the object that failed.
#define WRITER_LOG(templ, what) VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, templ, (what))

namespace {

using SteadyClock = std::chrono::steady_clock;

// The outcome pointer is optional, so failure paths can report without testing it first. Several
// successful paths do not write it at all, which means a caller may rely on the value only after
// the call it belongs to has failed.
void setReason(DAVEReturnCode_t *reason, DAVEReturnCode_t value)
{
    if (reason != nullptr) {
        *reason = value;
    }
}

// Alive follows a registration or a write. A Disposed instance still counts as registered, so it
// can be unregistered later. Unregistered goes together with registered == false and is the only
// state whose entry may be reclaimed when the instance limit is reached.
enum class InstanceState { Alive, Disposed, Unregistered };

// One entry of the writer's instance map, found by key hash. Samples of a type without a key share
// one hash, so such a writer has at most one entry. Entries are read and changed with the writer's
// mutex held, and pointers to them are not kept once it is released.
struct Instance {
    // The same bytes as the map key, marked valid. Because of this a handle the application hands
    // back can be turned into the map key by copying its value, without computing a hash again.
    DAVEInstanceHandle handle{};
    // Owned by the entry: whoever erases it must pass this to freeKey first. It is null when the
    // plug-in cannot create or copy samples, and then a dispose or unregister by handle alone
    // fails, since there is nothing to take the key from.
    void *key = nullptr;  // a sample holding the key members (the plug-in's)
    InstanceState state = InstanceState::Alive;
    // True from the moment the entry is made. Only an unregister clears it, and a later write or
    // registration sets it again; a dispose leaves it alone.
    bool registered = true;
    // Counts the accepted writes of samples, not disposes or unregisters. Zero tells writeChange
    // that an instance it made for a write that was then refused may be forgotten again.
    int64_t written = 0;
    // Keep-all limits: the numbers of the samples written to the instance that the readers may
    // not have acknowledged yet, oldest first (kSequenceNumberUnknown for one held back or queued,
    // whose number is given when it is sent).
    std::deque<rtps::SequenceNumber> unacknowledged;
    // Set by the first write and cleared by an unregister, so an instance that was only registered
    // cannot miss a deadline.
    bool deadlineArmed = false;
    // The default value means that no time was taken, because the writer had no deadline when the
    // sample was written. The deadline thread then puts in the current time and counts the first
    // period from there.
    SteadyClock::time_point lastWrite{};
    // The last change of the instance (for instance-state answers).
    rtps::SequenceNumber lastSn = 0;
    // The source timestamp of that last change, which may be one the application gave, not the
    // time at which the write ran.
    VOXNtpTime lastUpdate{};
    // When it was last disposed or unregistered (the writer data lifecycle's purge delays).
    SteadyClock::time_point notAliveSince{};
};

// A change held back while the group's publications are suspended or a coherent set is open.
struct HeldChange {
    // The bytes as they go to the engine: encapsulation header first, then the sample or its key,
    // already compressed where compression applies. Nothing is serialized later, so the
    // application may change its sample as soon as the write returns.
    std::vector<uint8_t> payload;
    rtps::KeyHash keyHash{};
    bool hasKeyHash = false;
    rtps::ChangeKind kind = rtps::ChangeKind::Alive;
    VOXNtpTime timestamp{};
    // What the write parameters send inline (identities, GUIDs, flags; its cookie is `cookie`).
    bool hasQos = false;
    // Its cookie pointer is not set here. engineWrite points a local copy of this record at the
    // cookie vector just before the engine call, so no pointer into the change is stored while the
    // change moves between queues.
    rtps::InlineQos qos;
    std::vector<uint8_t> cookie;
    // The writer's lifespan when the change was written.
    std::chrono::nanoseconds lifespan = rtps::WriteOptions::kLifespanForever;
    // The readers the writer's filters keep it from (nullptr: none).
    std::shared_ptr<const std::vector<rtps::Guid>> filteredOut;
    // Written while the group's coherent changes were open; its place in the coherent set once
    // the set is released (markCoherentSets).
    bool inCoherentSet = false;
    // Decided only when the hold is released, because until then nobody knows which change is the
    // last of its set. A change sent at once keeps None.
    rtps::WriteOptions::Coherent coherent = rtps::WriteOptions::Coherent::None;
    // Of a group-scope set: the writers of the group that wrote in the set (complete once the
    // set is released; shared by every change of the set).
    std::shared_ptr<std::vector<rtps::EntityId>> groupWriters;
    // The channels of a multi-channel writer the change goes to.
    uint64_t channels = ~uint64_t{0};
};

// Group sequence numbers of coherent changes under group access scope: increasing in the order
// the changes go out (one counter for the process, so numbers of a group may skip).
std::atomic<int64_t> g_groupSequence{0};

// What the asynchronous sends of a writer share with the flow controller's thread. A send job
// carries only the writer's source number; the job finds this state through the registry below,
// so that a job the controller still runs after the writer is gone finds nothing.
struct AsyncState {
    // Guards the queue, the engine pointer and the sending flag. Enabling and changing the QoS
    // take it while they hold the writer's mutex, so code that holds this one must not go on to
    // take the writer's.
    std::mutex mutex;
    // Signalled after each send has ended. A waiter must test both the queue and the sending flag,
    // since an empty queue alone does not mean that the last change has reached the engine.
    std::condition_variable drained;
    // Changes in the order they were written. One job is queued on the flow controller for each of
    // them, and a job takes whatever is in front.
    std::deque<HeldChange> queue;
    // Empty until the writer is enabled and emptied again when it is destroyed; a change sent
    // meanwhile ends with NOT_ENABLED from engineWrite.
    std::shared_ptr<rtps::Writer> engine;
    // A copy of the writer's max_blocking_time, kept here so that the controller's thread does not
    // need the writer's mutex. setQos has to update it along with the policy.
    std::chrono::milliseconds maxBlocking{0};
    // True from the moment a change leaves the queue until the engine call for it has returned.
    // Destroying the writer waits for this to become false, since the send may still be using the
    // engine writer.
    bool sending = false;
    // The writer, when its continuous topic queries get copies of what goes out (only looked up
    // among the registered dispatching writers: it may be gone by the time a send ends).
    DAVEPsWriter *dispatchingWriter = nullptr;
};

// Held just for the lookup, insertion or removal of an entry, not during a send, so the writers of
// the process do not slow each other down through it.
std::mutex g_asyncMutex;
// The weak pointers do not keep a state alive: the writer owns the strong one. A running job takes
// its own strong reference, so the state outlasts the job even if the writer is destroyed
// meanwhile.
std::unordered_map<uint64_t, std::weak_ptr<AsyncState>> g_async;
// Counts upwards from 1 and is not handed back when a writer goes, so a late job of a destroyed
// writer cannot find the state of a newer one under the same number.
std::atomic<uint64_t> g_nextSource{1};

// Per-group state of suspended publications and coherent sets.
struct GroupHold {
    // The two counters nest and are independent. After two suspends it takes two resumes, and a
    // coherent set still open keeps the changes back even when the suspends are all undone.
    int32_t suspended = 0;
    int32_t coherent = 0;
    // Taken from the publisher's presentation when coherent changes begin: whether sets are
    // marked on the wire, and with group sequence numbers (group access scope); the group set's
    // first group sequence number (0: none yet).
    bool coherentAccess = false;
    // Only true together with coherentAccess: a group-scope publisher that does not ask for
    // coherent access gets its changes held back, but neither numbered nor marked.
    bool groupScope = false;
    int64_t groupSetStart = 0;
    // The writers that wrote in the open group-scope set, in the order they first did.
    std::shared_ptr<std::vector<rtps::EntityId>> groupWriters;
    // An entry for which this is false is removed from the map in the same step, so the map being
    // empty means that nothing in the process is held.
    bool holding() const { return suspended > 0 || coherent > 0; }
};
// Taken after a writer's sendMutex and before its mutex, as in deliver. Releasing a hold therefore
// has to let go of this lock before it takes the sendMutex of the group's writers.
std::mutex g_groupMutex;
// Keyed by the address of the group, so an entry must go when its group goes (forgetWriterGroup).
// Otherwise a later group at the same address would start out held.
std::unordered_map<const DAVEPsGroup *, GroupHold> g_groups;
// Whether any group holds its publications (g_groups not empty; written under g_groupMutex), so
// that a write while none does skips the process-wide lock. A write that reads false runs as if
// it came before a concurrent begin or suspend.
std::atomic<bool> g_anyHold{false};

// Keeps g_anyHold in step with g_groups (g_groupMutex held).
void noteHolds()
{
    // The release store pairs with the acquire load in deliver. Reading an outdated true costs
    // only a look at the map under the lock, which then finds no hold.
    g_anyHold.store(!g_groups.empty(), std::memory_order_release);
}

std::chrono::milliseconds toMilliseconds(const VOXNtpTime &t, std::chrono::milliseconds infinite)
{
    // Infinite times come back without a value, and each caller says what they stand for: a year
    // for most waits, ten seconds for a flush or the last acknowledgments, 24 hours for the
    // deadline period.
    auto d = osapi::toDuration(t);
    if (!d) {
        return infinite;
    }
    // Rounds up, so that a short wait that is not zero does not become zero: 0.4 ms gives 1 ms and
    // 100.2 ms gives 101 ms.
    return std::chrono::ceil<std::chrono::milliseconds>(*d);
}

bool isNtpInfinite(const VOXNtpTime &t)
{
    // Uses the same conversion as toMilliseconds, so the two agree on what counts as infinite.
    return !osapi::toDuration(t).has_value();
}

// The engine's batching settings of the batch policy (negative limits: unlimited).
rtps::WriterBatch batchOf(const DAVEBatchQosPolicy &policy)
{
    // Translates only; the engine does the batching. It is used when the writer is enabled and
    // again when setQos finds changed settings, so both ways lead to the same engine values.
    rtps::WriterBatch batch;
    batch.enabled = policy.enable != 0;
    batch.maxSamples = policy.maxSamples;
    batch.maxDataBytes = policy.maxDataBytes;
    batch.maxMetaDataBytes = policy.maxMetaDataBytes;
    // An infinite delay or resolution becomes the largest duration, as the engine's fields have no
    // separate form for infinite.
    batch.maxFlushDelay = osapi::toDuration(policy.maxFlushDelay).value_or(std::chrono::nanoseconds::max());
    batch.timestampResolution =
            osapi::toDuration(policy.sourceTimestampResolution).value_or(std::chrono::nanoseconds::max());
    return batch;
}

bool sameBatch(const DAVEBatchQosPolicy &a, const DAVEBatchQosPolicy &b)
{
    // setQos asks this before it hands batch settings to the engine, since doing so sends out the
    // samples already batched. Leaving the policy as it was must not cut a batch short.
    return a.enable == b.enable && a.maxDataBytes == b.maxDataBytes && a.maxMetaDataBytes == b.maxMetaDataBytes &&
           a.maxSamples == b.maxSamples && osapi::compare(a.maxFlushDelay, b.maxFlushDelay) == 0 &&
           osapi::compare(a.sourceTimestampResolution, b.sourceTimestampResolution) == 0 &&
           a.threadSafeWrite == b.threadSafeWrite;
}

// Finds the place of one policy in the incompatible-QoS status. The row number is the slot, so the
// order of the table fixes which entry of the status belongs to which policy and must not change.
// A bit that is not in the table gives the slot count, which callers take as not found, and leaves
// *policyId alone.
uint32_t incompatibleSlot(uint32_t bit, int32_t *policyId)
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
    // A linear search is enough here: it runs once for each offending policy when a reader is
    // found incompatible, not on the write path.
    for (uint32_t i = 0; i < DAVE_OFFERED_INCOMPATIBLE_QOS_SLOT_COUNT; ++i) {
        if (table[i].bit == bit) {
            *policyId = table[i].id;
            return i;
        }
    }
    return DAVE_OFFERED_INCOMPATIBLE_QOS_SLOT_COUNT;
}

// The handle of a remote reader is simply its GUID in octets, marked valid. That makes it
// reversible with guidOf, unlike an instance handle, which holds a key hash.
DAVEInstanceHandle handleOf(const rtps::Guid &guid)
{
    DAVEInstanceHandle handle{};
    const DAVEOctetGuid octets = dave::toDaveOctets(guid);
    std::memcpy(handle.value, octets.value, sizeof(handle.value));
    handle.length = 16;
    handle.isValid = 1;
    return handle;
}

// Takes the sixteen octets as they are and looks at neither the length nor the valid flag. A
// caller that may be given an invalid handle has to test that itself, as
// getMatchedSubscriptionData does.
rtps::Guid guidOf(const DAVEInstanceHandle &handle)
{
    DAVEOctetGuid octets{};
    std::memcpy(octets.value, handle.value, sizeof(octets.value));
    return dave::toEngine(octets);
}

// A destination as the protocol counters per locator key it: kind, port and address.
using DestinationKey = std::tuple<int32_t, uint32_t, std::array<uint8_t, 16>>;

}  // namespace

// The state behind one writer, which the engine also calls as its match listener. The type, the
// endpoint and the owning objects are set at creation and read without a lock; the mutable state
// is guarded by `mutex`. Where several locks are held the order is sendMutex, the group lock,
// mutex, then the lock of the asynchronous state. destroyLocalWriter deletes it after it has
// stopped everything that could still call in.
struct DAVEPsWriter final : rtps::MatchListener {
    DAVEParticipant *participant = nullptr;
    DAVEPsService *service = nullptr;
    DAVEPsGroup *group = nullptr;
    // Carries the GUID, the listener and the status-change bits. This record adds the counters and
    // copies that the bits tell about.
    DAVEPsEndpoint *endpoint = nullptr;
    std::string typeName;
    uint32_t objectId = 0;

    // The type.
    DAVETypePlugin *plugin = nullptr;
    // What the plug-in returned when it was attached. Both are given back to it at destruction,
    // the endpoint's before the participant's, and only after the keys and loans made with the
    // endpoint data are freed.
    void *participantData = nullptr;
    void *endpointData = nullptr;
    bool keyed = false;
    // Derived from the first data representation of the QoS, like encapsulationId. Whatever
    // changes the representation must set both again; the engine writer's existence rules such a
    // change out.
    bool xcdr2 = false;
    uint16_t encapsulationId = VOX_CDR_ENCAPSULATION_ID_CDR_LE;

    // The QoS, with the buffers it refers to.
    DAVEPsWriterQos qos{};
    // The buffers that qos.userData and qos.publicationName point into. Assigning to one of them
    // means pointing the matching QoS field at the new storage as well.
    std::vector<uint8_t> userData;
    std::string publicationName;
    std::string publicationRole;
    // The required subscription groups (qos.availability's, copied at creation).
    std::vector<rtps::WriterConfig::RequiredGroup> requiredGroups;
    // The multicast locators of each channel of a multi-channel writer (qos.channels', copied).
    std::vector<std::vector<netio::Locator>> channelLocators;
    std::vector<std::pair<std::string, std::string>> dataTags;

    std::shared_ptr<rtps::Writer> engine;  // set once enabled (guarded by mutex)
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
    // Present only for a writer with a flow controller. Code tests this pointer to tell
    // asynchronous from synchronous publishing.
    std::shared_ptr<AsyncState> async;
    uint64_t source = 0;
    DAVEFlowController *flowController = nullptr;

    // Guarded by mutex.
    std::mutex mutex;
    // A map with stable nodes, so adding or erasing one instance leaves pointers to the others
    // valid while the mutex is held.
    std::map<rtps::KeyHash, Instance> instances;
    // Samples handed to the application and neither written nor given back yet. They belong to the
    // writer: those left over are freed when it is destroyed.
    std::set<void *> loans;
    // The readers the engine has reported as matched. Being in the set or not is what makes a
    // repeated match or unmatch event harmless to the counts.
    std::set<rtps::Guid> matched;
    bool haveLastTimestamp = false;
    VOXNtpTime lastTimestamp{};
    // Accepted writes since creation, those held back or queued included, because it rises when
    // deliver succeeds and not when the engine sends.
    int64_t samplesWritten = 0;
    DAVELivelinessLostStatus livelinessLost{};
    DAVEOfferedDeadlineMissedStatus deadlineMissed{};
    DAVEOfferedIncompatibleQosStatus incompatible{};
    DAVEPublicationMatchedStatus publicationMatched{};
    DAVEReliableWriterCacheChangedStatus reliableQueue{};
    DAVEReliableReaderActivityChangedStatus readerActivity{};
    std::set<rtps::Guid> inactiveReaders;  // reliable readers the engine found inactive
    DAVEDataWriterCacheStatus cache{};
    DAVEServiceRequestAcceptedStatus serviceRequest{};
    // Compared with the reported values, so it includes protocolOffset as protocolNow does; the
    // difference of the two gives the Change fields.
    DAVEDataWriterProtocolStatus protocolBase{};   // engine counters at the last clear
    DAVEDataWriterProtocolStatus protocolOffset{}; // set by the setter
    // Per matched reader: its counters at the last read that cleared the changes.
    std::map<rtps::Guid, DAVEDataWriterProtocolStatus> matchedProtocolBase;
    // Per matched reader and per destination: what the setters added to the engine's counters;
    // per destination: its counters at the last read that cleared the changes.
    std::map<rtps::Guid, DAVEDataWriterProtocolStatus> matchedProtocolOffset;
    std::map<DestinationKey, DAVEDataWriterProtocolStatus> destinationProtocolBase;
    std::map<DestinationKey, DAVEDataWriterProtocolStatus> destinationProtocolOffset;
    // Added to with both sendMutex and mutex held and taken from under the same two, which is why
    // deliver may look at it with sendMutex alone.
    std::deque<HeldChange> held;
    // The serialization buffer of the last write sent at once, kept for the next write (the
    // engine copies what it sends): the steady path allocates no payload per sample.
    std::vector<uint8_t> spare;
    // Durable subscriptions by name (node addresses stay valid while the writer lives).
    std::map<std::string, DAVEDurableSubscriptionInfo> durableSubscriptions;

    // Serializes what goes to the engine (held changes first), so that order is kept.
    std::mutex sendMutex;
    // One enable at a time.
    std::mutex enableMutex;

    // Deadline checks.
    std::thread deadlineThread;
    // Notified on stopping and by setQos, so that a new period counts at once and not after the
    // current wait.
    std::condition_variable deadlineWake;
    // Set once and not cleared again. It ends the deadline thread and also keeps a late start from
    // making a new one.
    bool stopping = false;

    ~DAVEPsWriter() override = default;

    ZIZOWorker *threadWorker() const
    {
        // Only looks the worker up, without making one for the thread. The
        // application-acknowledgment event uses the asserting call, because it may be the first
        // thing its thread does here.
        return ZIZOWorkerFactory_getWorkerPerThread(DAVEParticipant_getWorkerFactory(participant));
    }

    /* Raises a communication status. A listener given it gets it as it is at the call, with the
     * changes since the last call or read (the call resets them). */
    void dispatch(int32_t event, uint32_t bit, const void *status)
    {
        // Storage for whichever of the four statuses with a resettable change is raised. It must
        // be a private copy: takeStatus overwrites it with the current values when a listener is
        // about to get it.
        union {
            DAVELivelinessLostStatus lost;
            DAVEOfferedDeadlineMissedStatus deadline;
            DAVEOfferedIncompatibleQosStatus incompatible;
            DAVEPublicationMatchedStatus matched;
        } data;
        // Set by the switch to the size of the status in question, so that the copy reads no
        // further than the record the caller passed.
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
            // Other events have no case in takeStatus, so they go out with the record exactly as
            // passed and nothing is reset.
            DAVEPsService_dispatchStatus(service, nullptr, endpoint, event, bit, status, threadWorker());
            return;
        }
        // The values at the time of the event serve as a start; if a listener takes the status, it
        // sees the newer ones instead.
        std::memcpy(&data, status, size);
        // Lives on the stack like `data`, so the pointers passed on are good only until this
        // function returns.
        std::pair<DAVEPsWriter *, int32_t> take{this, event};
        // The callback locks the writer's mutex, so dispatch must be called without it. That is
        // why the event handlers copy the status under the lock, release it and only then come
        // here.
        DAVEPsService_dispatchStatusTaken(service, endpoint, event, bit, &data, &DAVEPsWriter::takeStatus, &take,
                                          threadWorker());
    }

    /* Copies a status as it is now and resets its changes (param: the writer and the event). */
    static void takeStatus(void *param, void *eventData)
    {
        const auto *take = static_cast<const std::pair<DAVEPsWriter *, int32_t> *>(param);
        DAVEPsWriter *self = take->first;
        // Copying and resetting happen in one locked step. An event counted in between would
        // otherwise be wiped by the reset without a listener or reader ever seeing it.
        std::lock_guard<std::mutex> lock(self->mutex);
        switch (take->second) {
        case DAVE_PS_LISTENER_LIVELINESS_LOST:
            *static_cast<DAVELivelinessLostStatus *>(eventData) = self->livelinessLost;
            self->livelinessLost.totalCountChange = 0;
            break;
        case DAVE_PS_LISTENER_OFFERED_DEADLINE_MISSED:
            *static_cast<DAVEOfferedDeadlineMissedStatus *>(eventData) = self->deadlineMissed;
            // Only the change is reset; the total goes on. With 4 misses in all and 1 since the
            // last call, the listener sees 4 and 1, and the record keeps 4 and 0.
            self->deadlineMissed.totalCountChange = 0;
            break;
        case DAVE_PS_LISTENER_OFFERED_INCOMPATIBLE_QOS:
            *static_cast<DAVEOfferedIncompatibleQosStatus *>(eventData) = self->incompatible;
            self->incompatible.totalCountChange = 0;
            break;
        case DAVE_PS_LISTENER_PUBLICATION_MATCHED:
            *static_cast<DAVEPublicationMatchedStatus *>(eventData) = self->publicationMatched;
            self->publicationMatched.totalCountChange = 0;
            // Unlike the other statuses this one has two changes, since readers also leave. Both
            // must be reset together, or the next call would report a current change from an
            // earlier period.
            self->publicationMatched.currentCountChange = 0;
            break;
        default:
            break;
        }
    }

    // ---- Engine match events (engine threads, no engine lock held) ----

    void onMatched(const rtps::Guid &remote) override
    {
        // The status comes first, then the listener, and after that the filters, the pair
        // notifications and the topic queries. All of these run without the mutex, which dispatch
        // and locatorsMatched take themselves.
        DAVEPublicationMatchedStatus copy{};
        {
            std::lock_guard<std::mutex> lock(mutex);
            // The engine may report a reader that is already known. Returning here keeps the
            // counts equal to the size of the set and sends no second notification.
            if (!matched.insert(remote).second) {
                return;
            }
            DAVEPublicationMatchedStatus &s = publicationMatched;
            ++s.totalCount;
            ++s.totalCountChange;
            ++s.currentCount;
            ++s.currentCountChange;
            // The peak stays when readers leave: after three matched and one left, the current
            // count is 2 and the peak is still 3.
            s.currentCountPeak = std::max(s.currentCountPeak, s.currentCount);
            s.lastSubscriptionHandle = handleOf(remote);
            copy = s;
        }
        dispatch(DAVE_PS_LISTENER_PUBLICATION_MATCHED, DAVE_STATUS_PUBLICATION_MATCHED, &copy);
        // The filter set exists before the engine writer does, because enabling makes it first; a
        // match reported from within the creation of the engine writer finds it here.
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
            // A reader that was not in the set has not been counted, so it must not lower the
            // current count either.
            if (matched.erase(remote) == 0) {
                return;
            }
            // The figures kept for this reader go with it. Should it match again under the same
            // GUID, its counters start without an old offset or base.
            matchedProtocolBase.erase(remote);
            matchedProtocolOffset.erase(remote);
            inactiveReaders.erase(remote);
            DAVEPublicationMatchedStatus &s = publicationMatched;
            // The total does not go down. If two readers matched and one left before anybody read
            // the status, it shows a total of 2 with change 2 and a current count of 1 with change
            // 1.
            --s.currentCount;
            --s.currentCountChange;
            s.lastSubscriptionHandle = handleOf(remote);
            copy = s;
        }
        dispatch(DAVE_PS_LISTENER_PUBLICATION_MATCHED, DAVE_STATUS_PUBLICATION_MATCHED, &copy);
        if (filters != nullptr) {
            filters->readerUnmatched(remote);
        }
        // The counterpart of the call in onMatched. Each accepted match leads to one such call
        // with true and each accepted unmatch to one with false.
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
        // No locators come back while the engine participant is unknown or when it has no data of
        // the reader, for example because the reader has gone already; the caller then counts no
        // pairs for it.
        if (engineParticipant == nullptr || !engineParticipant->endpointData(reader, &data)) {
            return out;
        }
        std::vector<netio::Locator> unicast = data.unicast;
        disc::ParticipantData remote;
        // The participant's default locators stand in only for missing unicast ones. A reader that
        // announces just multicast locators is listed with the defaults and its multicast ones.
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

    // Reduces a locator to kind, port and address, so that two records that name the same
    // destination compare equal whatever else they hold.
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
            // Asks the engine before the lock is taken, so the writer's mutex is not held across a
            // call into the engine.
            std::vector<DAVELocator> locators = locatorsOf(reader);
            std::lock_guard<std::mutex> lock(mutex);
            // Looked at again under the lock: the reader may have unmatched while its locators
            // were being fetched, and recording it now would leave counts that nothing takes back.
            // An existing entry means that it was counted already.
            if (matched.count(reader) == 0 || readerLocators.count(reader) != 0) {
                return;
            }
            // A reader may list the same destination twice, or once as unicast and once as
            // multicast. It counts as one user of it.
            std::set<DestinationKey> seen;
            for (const DAVELocator &locator : locators) {
                const DestinationKey key = keyOf(locator);
                // The count rises only for the first mention, and only a rise from 0 to 1 is news.
                // If two readers share a destination, the first gives 1 and is reported, and the
                // second gives 2 and is not.
                if (seen.insert(key).second && ++locatorUse[key] == 1) {
                    added.push_back(locator);
                }
            }
            // Keeps the list that was counted. The unmatch works from it and not from what the
            // engine knows by then, so that the counts go down where they went up.
            readerLocators[reader] = std::move(locators);
        } catch (const std::bad_alloc &) {
            return;  // its pairs go unreported
        }
        // The notifications run outside the lock, like the other calls into the service.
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
                // Mirrors the counting at the match: a repeated locator is taken off once only.
                // One without a count is passed over, so that no counter falls below zero.
                if (!seen.insert(key).second || use == locatorUse.end()) {
                    continue;
                }
                // Follows the same two readers: the first to leave lowers the count to 1 and
                // nothing is reported, the second lowers it to 0, and the pair is reported as
                // deleted.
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
            // Walks the mask from its lowest bit. The test for zero ends the loop when the shift
            // goes past bit 31, where `bit <= policies` alone would hold for ever. A mask of 5
            // reaches slots for bits 1 and 4 and passes over bit 2.
            for (uint32_t bit = 1; bit != 0 && bit <= policies; bit <<= 1) {
                int32_t id = 0;
                uint32_t slot = (policies & bit) != 0 ? incompatibleSlot(bit, &id)
                                                      : DAVE_OFFERED_INCOMPATIBLE_QOS_SLOT_COUNT;
                if (slot < DAVE_OFFERED_INCOMPATIBLE_QOS_SLOT_COUNT) {
                    s.policies[slot].policyId = id;
                    ++s.policies[slot].count;
                    // With several offending policies the last one stored wins, so this names the
                    // one with the highest bit that the table knows.
                    s.lastPolicyId = id;
                }
            }
            // Once per event, not once per policy: a reader that differs in two policies raises
            // two slot counts but the total by only 1.
            ++s.totalCount;
            ++s.totalCountChange;
            copy = s;
        }
        dispatch(DAVE_PS_LISTENER_OFFERED_INCOMPATIBLE_QOS, DAVE_STATUS_OFFERED_INCOMPATIBLE_QOS, &copy);
    }

    void onApplicationAcknowledgment(const rtps::Guid &remote, rtps::SequenceNumber sn) override
    {
        // Without a response the validResponse flag of the info stays 0, and a listener can tell
        // that from an empty response.
        onApplicationAcknowledgment(remote, sn, nullptr, 0);
    }

    void onApplicationAcknowledgment(const rtps::Guid &remote, rtps::SequenceNumber sn, const uint8_t *response,
                                     std::size_t responseLength) override
    {
        // No counter of the writer changes for this event. The record is built for the one call
        // and names the acknowledged sample by this writer's GUID and the sequence number.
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
     * again: the reader-activity status counts it (no listener slot reports it). */
    void onReaderActivityChanged(const rtps::Guid &remote, bool active) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Both branches ask whether the set really changes: becoming active counts only for a
        // reader that was inactive, and the other way round. Repeated reports would otherwise move
        // the changes without the counts.
        if (active ? inactiveReaders.erase(remote) == 0 : !inactiveReaders.insert(remote).second) {
            return;
        }
        DAVEReliableReaderActivityChangedStatus &s = readerActivity;
        s.inactiveCount = static_cast<int32_t>(inactiveReaders.size());
        // The active readers are the matched ones that are not inactive: 3 matched with 1 inactive
        // gives 2. The minimum keeps the unsigned subtraction from wrapping when more readers are
        // noted as inactive than are matched.
        s.activeCount = static_cast<int32_t>(matched.size() - std::min(matched.size(), inactiveReaders.size()));
        // The changes are signed and work against each other: a reader that goes inactive and
        // comes back before the status is read leaves both at 0.
        s.activeCountChange += active ? 1 : -1;
        s.inactiveCountChange += active ? -1 : 1;
        s.lastInstanceHandle = handleOf(remote);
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
        // Called on enabling and on each accepted setQos of an enabled writer. It does nothing
        // when the thread exists, when the writer is stopping or when there is no deadline, so a
        // writer without one costs no thread.
        if (deadlineThread.joinable() || stopping || isNtpInfinite(qos.deadline)) {
            return;
        }
        try {
            deadlineThread = std::thread([this] { runDeadlines(); });
        } catch (const std::system_error &) {
            // The writer goes on without deadline checks if the system gives it no thread; a later
            // setQos tries again.
            WRITER_LOG(VOX_LOG_CREATION_FAILURE_s, "deadline thread");
        }
    }

    void runDeadlines()
    {
        // The lock is held for the whole loop except during the wait and the listener calls, so an
        // instance cannot change halfway through a check.
        std::unique_lock<std::mutex> lock(mutex);
        while (!stopping) {
            // Read anew in each round, because setQos may have changed it. An infinite deadline
            // gives 24 hours here, and the instances are then not looked at.
            const std::chrono::milliseconds period = toMilliseconds(qos.deadline, std::chrono::hours(24));
            const auto now = SteadyClock::now();
            // Sleeps at most 200 ms even under a long deadline. An instance written for the first
            // time while the thread sleeps is thus noticed soon enough: with a period of 1 s the
            // thread wakes about five times per period.
            auto next = now + std::min<std::chrono::milliseconds>(period, std::chrono::milliseconds(200));
            std::vector<DAVEOfferedDeadlineMissedStatus> missed;
            if (!isNtpInfinite(qos.deadline)) {
                for (auto &entry : instances) {
                    Instance &instance = entry.second;
                    // Only instances that were written and are alive now are owed updates; a
                    // disposed one is left out although it stays registered.
                    if (!instance.deadlineArmed || instance.state != InstanceState::Alive) {
                        continue;
                    }
                    if (instance.lastWrite == SteadyClock::time_point{}) {
                        instance.lastWrite = now;  // written while there was no deadline
                    }
                    if (now - instance.lastWrite >= period) {
                        // Starts the next period at the time of the miss. With a period of 100 ms
                        // and no writes an instance is counted at about 100, 200 and 300 ms, not
                        // on every wake-up.
                        instance.lastWrite = now;
                        ++deadlineMissed.totalCount;
                        ++deadlineMissed.totalCountChange;
                        deadlineMissed.lastInstanceHandle = instance.handle;
                        // A copy for each miss, so that when three instances are late in one
                        // round, each event carries the total and the handle as they were at its
                        // own miss.
                        missed.push_back(deadlineMissed);
                    }
                    // The nearest due time of any instance decides when to wake. With a period of
                    // 100 ms and a last write 70 ms ago, that is 30 ms from now.
                    next = std::min(next, instance.lastWrite + period);
                }
            }
            if (!missed.empty()) {
                // A listener may write or read the status, and both need the mutex, so it must be
                // free here.
                lock.unlock();
                for (const auto &status : missed) {
                    dispatch(DAVE_PS_LISTENER_OFFERED_DEADLINE_MISSED, DAVE_STATUS_OFFERED_DEADLINE_MISSED, &status);
                }
                lock.lock();
                // Time has passed and the instances may have changed during the calls, so the due
                // times are worked out again instead of waiting on old ones.
                continue;
            }
            // The wait lasts at least a millisecond, even when the next instance is due sooner.
            // The condition has no predicate: a wake-up for whatever reason just runs another
            // round.
            deadlineWake.wait_until(lock, std::max(next, now + std::chrono::milliseconds(1)));
        }
    }

    void stopDeadlineThread()
    {
        {
            // The flag changes under the lock. Otherwise the thread could test it, then be told to
            // wake before it sleeps, and miss the call until its wait ran out.
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        deadlineWake.notify_all();
        // The join runs without the lock, since the thread needs it to leave its loop. It must
        // happen before the writer is deleted: destroying a std::thread that is still joinable
        // ends the process.
        if (deadlineThread.joinable()) {
            deadlineThread.join();
        }
    }
};

namespace {

// Guards just the registry below. It is released before any writer's own lock is taken.
std::mutex g_writerMutex;
// Leads from an endpoint to its writer and, by a scan, from a group to its writers. The pointers
// do not own: a writer enters as the last step of its creation and leaves as the first step of its
// destruction.
std::unordered_map<const DAVEPsEndpoint *, DAVEPsWriter *> g_writers;

// ---- Serialization through the type plug-in ----

bool serializeSample(DAVEPsWriter *w, const void *sample, bool keyOnly, std::vector<uint8_t> *out)
{
    // Turns a sample into the bytes to send. The size is asked first, the buffer is made that long
    // and the plug-in writes into it; the encapsulation header is asked for in each of these
    // calls, so size and content match.
    const DAVETypePlugin *p = w->plugin;
    uint32_t size = 0;
    if (p->getSerializedSampleSize != nullptr) {
        size = p->getSerializedSampleSize(w->endpointData, VOX_TRUE, w->encapsulationId, 0, sample);
    }
    // The exact size is preferred. The bound is the second choice for a plug-in that has no exact
    // size or answers 0, which stands for failure.
    if (size == 0 && p->getSerializedSampleMaxSize != nullptr) {
        size = p->getSerializedSampleMaxSize(w->endpointData, VOX_TRUE, w->encapsulationId, 0);
    }
    // A size of 0 means that neither way gave an answer. Very large values are refused before any
    // memory is asked for.
    if (size == 0 || size >= 0x7FFFFBFFu) {
        return false;
    }
    try {
        // The size above is the one of a whole sample, while a key may be written by another
        // plug-in function; that form gets 16 bytes more. Filling with zeros also wipes what an
        // earlier write left in a reused buffer, so skipped padding does not carry old data.
        out->assign(size + (keyOnly ? 16u : 0u), 0);
    } catch (const std::bad_alloc &) {
        return false;
    }
    VOXCdrStream stream;
    VOXCdrStream_init(&stream);
    VOXCdrStream_set(&stream, reinterpret_cast<char *>(out->data()), static_cast<uint32_t>(out->size()));
    VOXBoolean ok = VOX_FALSE;
    // A plug-in without a key serializer writes the whole sample instead, even for a dispose or
    // unregister.
    if (keyOnly && p->serializeKey != nullptr) {
        ok = p->serializeKey(w->endpointData, sample, &stream, VOX_TRUE, w->encapsulationId, VOX_TRUE, nullptr);
    } else if (p->serialize != nullptr) {
        ok = p->serialize(w->endpointData, sample, &stream, VOX_TRUE, w->encapsulationId, VOX_TRUE, nullptr);
    }
    if (!ok) {
        return false;
    }
    // Cuts the buffer to what was written, the distance from its start to the stream's position.
    // With 120 bytes set aside and 92 used, 92 go out.
    out->resize(static_cast<size_t>(stream._currentPosition - stream._buffer));
    return true;
}

/* A sample larger than the writer's compression threshold goes out compressed with the writer's
 * algorithm when that makes it smaller (readers restore it before they decode it). */
void compressSample(const DAVEPsWriter *w, std::vector<uint8_t> *payload)
{
    const DAVECompressionSettings &c = w->qos.representation.compressionSettings;
    // A writer without a compression algorithm leaves the payload as it was serialized.
    if (c.compressionIds != 0) {
        (void)compress::compress({c.compressionIds, c.writerCompressionLevel, c.writerCompressionThreshold}, payload);
    }
}

bool sameCompression(const DAVECompressionSettings &a, const DAVECompressionSettings &b)
{
    // Compares the three settings that decide what goes on the wire. setQos refuses a change in
    // any of them once the engine writer exists.
    return a.compressionIds == b.compressionIds && a.writerCompressionLevel == b.writerCompressionLevel &&
           a.writerCompressionThreshold == b.writerCompressionThreshold;
}

// Gives the key under which a sample's instance is kept. Without a key each sample gets the same
// value, so all of them belong to one instance. False means that the type has a key but the
// plug-in could not work out its hash.
bool keyHashOf(DAVEPsWriter *w, const void *sample, rtps::KeyHash *keyHash)
{
    keyHash->fill(0);
    if (!w->keyed) {
        return true;
    }
    if (w->plugin->instanceToKeyHash == nullptr) {
        return false;
    }
    DAVEInstanceHandle handle{};
    if (!w->plugin->instanceToKeyHash(w->endpointData, &handle, sample, w->encapsulationId)) {
        return false;
    }
    // The plug-in returns the hash in an instance handle. Its value is taken over byte for byte,
    // which handleOfKey undoes.
    std::memcpy(keyHash->data(), handle.value, keyHash->size());
    return true;
}

DAVEInstanceHandle handleOfKey(const rtps::KeyHash &keyHash)
{
    DAVEInstanceHandle handle{};
    std::memcpy(handle.value, keyHash.data(), sizeof(handle.value));
    handle.length = 16;
    handle.isValid = 1;
    return handle;
}

// Makes the sample an instance keeps, so that the instance can later be disposed by handle or its
// key read back. Null is not an error to the caller: the instance is made all the same, just
// without a key sample.
void *copyKey(DAVEPsWriter *w, const void *sample)
{
    const DAVETypePlugin *p = w->plugin;
    if (p->createSample == nullptr || p->copySample == nullptr) {
        return nullptr;
    }
    void *key = p->createSample(w->endpointData);
    if (key != nullptr && !p->copySample(w->endpointData, key, sample)) {
        // The half-made sample has no other owner yet, so it must be deleted here when the copy
        // fails.
        if (p->deleteSample != nullptr) {
            p->deleteSample(w->endpointData, key);
        }
        key = nullptr;
    }
    return key;
}

void freeKey(DAVEPsWriter *w, void *key)
{
    // Serves keys and loaned samples alike, as both come from the plug-in's createSample. It needs
    // the endpoint data, so it must run before the plug-in is detached from the endpoint.
    if (key != nullptr && w->plugin->deleteSample != nullptr) {
        w->plugin->deleteSample(w->endpointData, key);
    }
}

// Counts of the cache status from the instances (mutex held).
void refreshCache(DAVEPsWriter *w)
{
    // Counts over all instances, which takes time in proportion to their number. writeChange
    // therefore leaves it out when a write adds a sample to an instance that was alive and
    // registered.
    int64_t alive = 0;
    int64_t disposed = 0;
    int64_t unregistered = 0;
    for (const auto &entry : w->instances) {
        const Instance &i = entry.second;
        alive += i.state == InstanceState::Alive ? 1 : 0;
        disposed += i.state == InstanceState::Disposed ? 1 : 0;
        unregistered += i.state == InstanceState::Unregistered ? 1 : 0;
    }
    // The sample counts are the history's: the status read takes them from the engine.
    DAVEDataWriterCacheStatus &c = w->cache;
    c.aliveInstanceCount = alive;
    // The peaks are only raised here. If 5 instances were alive at a count and 3 are now, the
    // count shows 3 and the peak 5.
    c.aliveInstanceCountPeak = std::max(c.aliveInstanceCountPeak, alive);
    c.disposedInstanceCount = disposed;
    c.disposedInstanceCountPeak = std::max(c.disposedInstanceCountPeak, disposed);
    c.unregisteredInstanceCount = unregistered;
    c.unregisteredInstanceCountPeak = std::max(c.unregisteredInstanceCountPeak, unregistered);
}

// Writer data lifecycle (mutex held): an instance unregistered, or disposed, longer ago than its
// purge delay is forgotten (its handle and key go; a later write registers it anew). Run where
// instances are looked at: finding or registering one, looking one up, the cache status.
void purgeLifecycle(DAVEPsWriter *w)
{
    // Erases entries, so a pointer to an instance taken before this call may be dead after it.
    // Look instances up after purging.
    const auto unregisteredDelay = osapi::toDuration(w->qos.writerDataLifecycle.autopurgeUnregisteredInstancesDelay);
    const auto disposedDelay = osapi::toDuration(w->qos.writerDataLifecycle.autopurgeDisposedInstancesDelay);
    // With both delays infinite, as the initial QoS has them, nothing can expire and the scan is
    // left out.
    if (!unregisteredDelay.has_value() && !disposedDelay.has_value()) {
        return;
    }
    const auto now = SteadyClock::now();
    for (auto it = w->instances.begin(); it != w->instances.end();) {
        const Instance &i = it->second;
        // An alive instance gets no delay at all and is therefore never taken here. The other two
        // states each follow their own policy, and one may be finite while the other is not.
        const auto &delay = i.state == InstanceState::Unregistered ? unregisteredDelay
                            : i.state == InstanceState::Disposed   ? disposedDelay
                                                                   : std::optional<std::chrono::nanoseconds>{};
        // With a delay of 5 s an instance disposed 6 s ago goes and one disposed 4 s ago stays. A
        // delay of 0 takes it at the next look.
        if (delay.has_value() && now - i.notAliveSince >= *delay) {
            freeKey(w, i.key);
            // Erasing gives the next entry, so the loop must not step forward itself in this
            // branch.
            it = w->instances.erase(it);
        } else {
            ++it;
        }
    }
}

// The instance of `keyHash`, registering it when `create` (mutex held). Reclaims an
// unregistered instance when the instance limit is reached. NULL with *reason set otherwise.
Instance *findInstance(DAVEPsWriter *w, const rtps::KeyHash &keyHash, const void *sample, bool create,
                       DAVEReturnCode_t *reason)
{
    // Runs before the search, so that an expired instance is not handed out and its place counts
    // as free against the limit below.
    purgeLifecycle(w);
    auto found = w->instances.find(keyHash);
    if (found != w->instances.end()) {
        return &found->second;
    }
    // Without permission to create, a missing instance is the caller's mistake and not a shortage,
    // hence the different code.
    if (!create) {
        setReason(reason, DAVE_RETCODE_PRECONDITION_NOT_MET);
        return nullptr;
    }
    const int32_t maxInstances = w->qos.resourceLimits.instanceAllocation.maximal;
    // A negative maximum means no limit. With a maximum of 2 and two alive instances a third is
    // refused; if one of the two is unregistered, it makes way.
    if (maxInstances >= 0 && static_cast<int64_t>(w->instances.size()) >= maxInstances) {
        // Takes the first unregistered entry in the order of the key hashes, which is not
        // necessarily the one unregistered longest ago. Disposed instances are still registered
        // and are not taken.
        auto victim = std::find_if(w->instances.begin(), w->instances.end(), [](const auto &entry) {
            return entry.second.state == InstanceState::Unregistered;
        });
        if (victim == w->instances.end()) {
            setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
            return nullptr;
        }
        freeKey(w, victim->second.key);
        w->instances.erase(victim);
    }
    try {
        // The new entry starts as registered and alive through its default values, which is all
        // that registering means here. The caller counts the instances again.
        Instance &instance = w->instances[keyHash];
        instance.handle = handleOfKey(keyHash);
        instance.key = sample != nullptr ? copyKey(w, sample) : nullptr;
        return &instance;
    } catch (const std::bad_alloc &) {
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return nullptr;
    }
}

void forgetInstance(DAVEPsWriter *w, const rtps::KeyHash &keyHash)
{
    // Takes back an instance made for a write that did not go through. A missing entry is fine: it
    // may have been purged in the meantime.
    auto found = w->instances.find(keyHash);
    if (found != w->instances.end()) {
        freeKey(w, found->second.key);
        w->instances.erase(found);
    }
}

// ---- Sending ----

DAVEReturnCode_t engineWrite(const std::shared_ptr<rtps::Writer> &engine, const HeldChange &change,
                             std::chrono::milliseconds maxBlocking, rtps::SequenceNumber *sn)
{
    // The engine writer exists only between enabling and destruction. A change that arrives
    // outside that time ends here.
    if (engine == nullptr) {
        return DAVE_RETCODE_NOT_ENABLED;
    }
    rtps::WriteOptions options;
    rtps::InlineQos qos;
    if (change.hasQos) {
        // Works on a copy on the stack, because the cookie pointer set next must refer to this
        // very change. The record and the options are good for the length of the engine call only.
        qos = change.qos;
        qos.cookie = change.cookie.empty() ? nullptr : change.cookie.data();
        qos.cookieLength = static_cast<uint32_t>(change.cookie.size());
        options.qos = &qos;
    }
    // From here on the options only carry over what was settled when the change was written. Later
    // QoS changes do not touch a change that waits in a queue.
    options.lifespan = change.lifespan;
    options.coherent = change.coherent;
    options.channels = change.channels;
    // A borrowed pointer: the shared list stays alive because the change, which owns a share,
    // outlives the call.
    options.filteredOut = change.filteredOut.get();
    return engine->write(change.payload.data(), change.payload.size(), change.hasKeyHash ? &change.keyHash : nullptr,
                         change.kind, change.timestamp, maxBlocking, sn, options);
}

void asyncSend(void *param)
{
    // The parameter is no address but the writer's source number packed into a pointer, so it must
    // not be followed.
    const uint64_t source = reinterpret_cast<uintptr_t>(param);
    std::shared_ptr<AsyncState> state;
    {
        std::lock_guard<std::mutex> lock(g_asyncMutex);
        auto found = g_async.find(source);
        if (found != g_async.end()) {
            state = found->second.lock();
        }
    }
    // The writer is gone or was taken out of the registry, so its job has nothing left to do.
    if (state == nullptr) {
        return;
    }
    HeldChange change;
    std::shared_ptr<rtps::Writer> engine;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        // Destroying a writer clears the queue while jobs for it may still be running, so a job
        // may find nothing.
        if (state->queue.empty()) {
            return;
        }
        // A job takes the front change, whichever write queued the job. As long as there is one
        // job per change, the changes leave in the order they were written.
        change = std::move(state->queue.front());
        state->queue.pop_front();
        // Set under the same lock that took the change off, so a waiter cannot see an empty queue
        // before it sees the send.
        state->sending = true;
        engine = state->engine;
    }
    rtps::SequenceNumber written = 0;
    // Runs without the lock: the engine may wait up to the blocking time for room, and writers
    // must be able to go on queueing meanwhile.
    DAVEReturnCode_t result = engineWrite(engine, change, state->maxBlocking, &written);
    if (result != DAVE_RETCODE_OK) {
        // The application's write returned long ago with success, so the log is the only place
        // where this failure can show.
        WRITER_LOG(VOX_LOG_ANY_FAILURE_s, "asynchronous write");
    } else if (state->dispatchingWriter != nullptr && change.kind == rtps::ChangeKind::Alive) {
        // Waits for the sequence number: the query copies refer to the sample as it went out,
        // which for an asynchronous write is known only here.
        dave::forwardToContinuousQueries(state->dispatchingWriter, change.payload.data(), change.payload.size(),
                                         change.hasKeyHash ? &change.keyHash : nullptr, change.timestamp, written);
    }
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->sending = false;
    }
    // Wakes everyone who waits for the queue to drain, including the destruction of the writer;
    // each looks at the queue and the flag again.
    state->drained.notify_all();
}

// Sends one change now through `engine`, waiting up to `blocking` for room: synchronously, or
// queued on the flow controller (sendMutex held).
DAVEReturnCode_t sendTo(DAVEPsWriter *w, const std::shared_ptr<rtps::Writer> &engine, std::chrono::milliseconds blocking,
                        HeldChange &&change, rtps::SequenceNumber *sn)
{
    if (w->flowController != nullptr && w->async != nullptr) {
        // Read before the change is moved into the queue, after which its payload is empty.
        const uint32_t bytes = static_cast<uint32_t>(change.payload.size());
        {
            std::lock_guard<std::mutex> lock(w->async->mutex);
            // The change goes in before its job is queued, since the controller's thread may run
            // the job at once and must find it.
            w->async->queue.push_back(std::move(change));
        }
        if (!DAVEFlowController_enqueue(w->flowController, w->source, w->qos.publishMode.publicationPriority, 0,
                                        bytes, asyncSend, reinterpret_cast<void *>(static_cast<uintptr_t>(w->source)))) {
            std::lock_guard<std::mutex> lock(w->async->mutex);
            // The change is still the last one: additions need sendMutex, which is held, and
            // earlier jobs take from the front only as many as were queued before it.
            w->async->queue.pop_back();
            return DAVE_RETCODE_OUT_OF_RESOURCES;
        }
        // Success means accepted, not sent. *sn stays as the caller set it, because the engine has
        // not given the change a number yet.
        return DAVE_RETCODE_OK;
    }
    // The synchronous path. It may block the calling thread in the engine for up to `blocking`,
    // with sendMutex held, so other writes of this writer wait behind it.
    rtps::SequenceNumber written = 0;
    const DAVEReturnCode_t result = engineWrite(engine, change, blocking, &written);
    if (sn != nullptr) {
        *sn = written;
    }
    // Continuous topic queries get what they select of it, after it went out.
    if (result == DAVE_RETCODE_OK && w->qos.topicQueryDispatch.enable != 0 && change.kind == rtps::ChangeKind::Alive) {
        dave::forwardToContinuousQueries(w, change.payload.data(), change.payload.size(),
                                         change.hasKeyHash ? &change.keyHash : nullptr, change.timestamp, written);
    }
    return result;
}

// How long a write waits for room in the engine's history (mutex held).
std::chrono::milliseconds blockingOf(const DAVEPsWriter *w)
{
    // An infinite blocking time becomes a year, a value that can still be added to a point in
    // time.
    return toMilliseconds(w->qos.reliability.maxBlockingTime, std::chrono::hours(24 * 365));
}

// Sends one change now (sendMutex held).
DAVEReturnCode_t sendNow(DAVEPsWriter *w, HeldChange &&change, rtps::SequenceNumber *sn)
{
    std::shared_ptr<rtps::Writer> engine;
    std::chrono::milliseconds blocking{0};
    {
        // Takes the engine and the blocking time in one short locked step and sends afterwards, so
        // that the mutex is free while the engine waits for room. The shared pointer keeps the
        // engine writer alive for the call.
        std::lock_guard<std::mutex> lock(w->mutex);
        engine = w->engine;
        blocking = blockingOf(w);
    }
    return sendTo(w, engine, blocking, std::move(change), sn);
}

// Sends what was held back, in order (sendMutex held). Stops at the first failure (kept).
void flushHeld(DAVEPsWriter *w)
{
    for (;;) {
        HeldChange change;
        {
            std::lock_guard<std::mutex> lock(w->mutex);
            if (w->held.empty()) {
                return;
            }
            change = std::move(w->held.front());
            w->held.pop_front();
        }
        if (sendNow(w, std::move(change), nullptr) != DAVE_RETCODE_OK) {
            WRITER_LOG(VOX_LOG_ANY_FAILURE_s, "held-back write");
        }
    }
}

void markCoherentSets(DAVEPsWriter *w);

// Records that a writer wrote in the group's open group-scope set (g_groupMutex held): the
// subscribers learn from the list which writers' parts make the set whole.
void noteGroupWriter(GroupHold &hold, rtps::EntityId writer)
{
    // The list is made with the first write of a set and shared from then on. Changes held earlier
    // in the set see writers that join later, without being touched again.
    if (hold.groupWriters == nullptr) {
        hold.groupWriters = std::make_shared<std::vector<rtps::EntityId>>();
    }
    auto &writers = *hold.groupWriters;
    // Keeps each writer once and in the order of its first write: writes by A, B and A again give
    // the list A, B.
    if (std::find(writers.begin(), writers.end(), writer) == writers.end()) {
        writers.push_back(writer);
    }
}

// Sends a change or holds it back while the group holds publications. The history is already
// updated by the caller; a failed send undoes nothing there but the caller's own bookkeeping.
// `engine` and `blocking` are what the caller read under the writer's lock for this write.
DAVEReturnCode_t deliver(DAVEPsWriter *w, HeldChange &&change, const std::shared_ptr<rtps::Writer> &engine,
                         std::chrono::milliseconds blocking, rtps::SequenceNumber *sn)
{
    // Held until the change is queued or sent, so that two threads writing through one writer
    // cannot overtake each other between the decision and the send. A listener that runs with this
    // lock held must not write through the same writer.
    std::lock_guard<std::mutex> sending(w->sendMutex);
    // Recorded before it is decided whether the change is held back, so a topic query can be
    // answered with changes that have not gone out yet.
    if (w->qos.topicQueryDispatch.enable != 0) {
        dave::recordForTopicQueries(w, change.payload.data(), change.payload.size(),
                                    change.hasKeyHash ? &change.keyHash : nullptr, change.kind, change.timestamp);
    }
    // The common case is that no group holds anything; this load then spares the process-wide
    // lock. The entry is still looked up under that lock, because the flag speaks for all groups
    // together.
    if (g_anyHold.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(g_groupMutex);
        auto found = g_groups.find(w->group);
        if (found != g_groups.end() && found->second.holding()) {
            // The third lock in the order sendMutex, group lock, writer's mutex. Taking the latter
            // two the other way round anywhere would make a deadlock possible.
            std::lock_guard<std::mutex> history(w->mutex);
            GroupHold &hold = found->second;
            // Without coherent access the changes are still held until the set ends, but they then
            // go out as ordinary ones with no set marks.
            change.inCoherentSet = hold.coherent > 0 && hold.coherentAccess;
            if (change.inCoherentSet && hold.groupScope) {
                // Numbered in the order the application wrote, across the group's writers.
                change.hasQos = true;
                change.qos.hasGroupSeqNum = true;
                // The sum makes the first number of the process 1, so that 0 is free to mean that
                // the set has no first number yet.
                change.qos.groupSeqNum = g_groupSequence.fetch_add(1) + 1;
                if (hold.groupSetStart == 0) {
                    hold.groupSetStart = change.qos.groupSeqNum;
                }
                change.qos.hasGroupCoherentSet = true;
                // Every change of the set carries the number of its first one. If the group's
                // writers get 8, 9 and 10 in turn, all three changes name 8 as the start.
                change.qos.groupCoherentSetStart = hold.groupSetStart;
            }
            try {
                if (change.inCoherentSet && hold.groupScope) {
                    noteGroupWriter(hold, rtps::EntityId{w->objectId});
                    change.groupWriters = hold.groupWriters;
                }
                // The change is moved in whole, with its payload, cookie and filter list, so
                // nothing it needs belongs to the caller any more.
                w->held.push_back(std::move(change));
            } catch (const std::bad_alloc &) {
                return DAVE_RETCODE_OUT_OF_RESOURCES;
            }
            // The write counts as done although nothing was sent. The caller's sequence number
            // stays unknown, as it does for a queued change.
            return DAVE_RETCODE_OK;
        }
    }
    // What a released hold left behind (its release may not have reached this writer yet)
    // goes first, with its coherent sets marked. Nothing is left behind in the common case,
    // which then sends with what the caller read: the held changes are only added and taken
    // under sendMutex, held here, so looking at them needs no writer's lock.
    if (!w->held.empty()) {
        {
            std::lock_guard<std::mutex> history(w->mutex);
            markCoherentSets(w);
        }
        flushHeld(w);
        // Reads the engine and the blocking time afresh: flushing may have taken a while, and what
        // the caller read before it could be out of date.
        return sendNow(w, std::move(change), sn);
    }
    return sendTo(w, engine, blocking, std::move(change), sn);
}

bool isLoaned(DAVEPsWriter *w, const void *sample)
{
    // The set holds plain pointers, so the const is cast away for the lookup only; the sample
    // itself is not touched.
    return w->loans.count(const_cast<void *>(sample)) != 0;
}

// The loan of `sample`, taken off the writer's loans, or NULL when it is not a loaned sample
// (mutex held).
void *takeLoan(DAVEPsWriter *w, const void *sample)
{
    // Runs at the end of every successful write with data, and most writers lend nothing, so the
    // search is skipped for them.
    if (w->loans.empty()) {
        return nullptr;
    }
    auto found = w->loans.find(const_cast<void *>(sample));
    if (found == w->loans.end()) {
        return nullptr;
    }
    void *loaned = *found;
    // Only takes the sample off the books. Freeing it is left to the caller, which does so after
    // releasing the mutex and so keeps the plug-in's delete out of the locked part.
    w->loans.erase(found);
    return loaned;
}

// A written loaned sample returns to the writer.
void returnLoan(DAVEPsWriter *w, const void *sample)
{
    void *loaned = nullptr;
    {
        std::lock_guard<std::mutex> lock(w->mutex);
        // The lookup and the removal form one locked step. If another thread wrote or returned the
        // same sample just before, nothing is found and it is not freed twice.
        auto found = w->loans.find(const_cast<void *>(sample));
        if (found == w->loans.end()) {
            return;
        }
        loaned = *found;
        w->loans.erase(found);
    }
    freeKey(w, loaned);
}

// Keep-all with a per-instance limit: an instance whose unacknowledged samples reach the limit
// waits (up to max_blocking_time) until its oldest one is acknowledged, then TIMEOUT (a
// transient-local writer keeps them all, so it just waits and fails): room is made
// sample by sample, as the engine makes it in its writer-wide history. A limit no smaller than the
// writer-wide bound is never reached first (an instance's unacknowledged samples are all in the
// engine's keep-all history, which holds fewer than that bound when a write is let through), so
// the engine's bound alone applies then.
bool limitsInstanceRoom(const DAVEPsWriter *w)
{
    const int32_t limit = w->qos.resourceLimits.maxSamplesPerInstance;
    // History kind 1 is keep-all. With a writer-wide bound of 100, a limit of 10 applies and one
    // of 100 does not; with no writer-wide bound, each limit from 0 up applies.
    return w->qos.history.kind == 1 && limit >= 0 && (w->qos.maxSamples < 0 || limit < w->qos.maxSamples);
}

bool waitForInstanceRoom(DAVEPsWriter *w, const rtps::KeyHash &keyHash, DAVEReturnCode_t *reason)
{
    // Waits, if need be, until one more sample fits into the instance. Must be called without the
    // writer's mutex, as it may block for the whole blocking time. On success the oldest entry has
    // been taken off, and the caller adds the new one after the send.
    std::shared_ptr<rtps::Writer> engine;
    std::chrono::milliseconds blocking{0};
    rtps::SequenceNumber oldest = rtps::kSequenceNumberUnknown;
    bool durable = false;
    {
        std::lock_guard<std::mutex> lock(w->mutex);
        const int32_t limit = w->qos.resourceLimits.maxSamplesPerInstance;
        auto found = w->instances.find(keyHash);
        // An unknown instance has nothing unacknowledged, and below the limit there is room; in
        // both cases the write goes ahead at once.
        if (!limitsInstanceRoom(w) || found == w->instances.end() ||
            found->second.unacknowledged.size() < static_cast<std::size_t>(limit)) {
            return true;
        }
        engine = w->engine;
        blocking = toMilliseconds(w->qos.reliability.maxBlockingTime, std::chrono::hours(24 * 365));
        // Only the oldest sample matters, since one free place is all this write needs. With a
        // limit of 2 and samples 5 and 6 pending, the wait is for 5; then 6 remains and the new
        // sample joins it.
        oldest = found->second.unacknowledged.front();
        durable = w->qos.durability.kind != 0;
    }
    if (durable) {
        // A transient-local history keeps the instance's samples for late joiners whatever was
        // acknowledged: nothing makes room, the write blocks for its time and fails.
        std::this_thread::sleep_for(blocking);
        WRITER_LOG(VOX_LOG_ANY_FAILURE_s, "samples per instance limit reached");
        setReason(reason, DAVE_RETCODE_TIMEOUT);
        return false;
    }
    // A sample whose number is not known yet (held back or queued) is acknowledged at the latest
    // when everything is.
    const bool known = oldest != rtps::kSequenceNumberUnknown;
    // Room is made by the readers' acknowledgments alone. If they do not come within the blocking
    // time, the write is refused before anything was serialized or registered.
    if (engine != nullptr && !(known ? engine->waitForAcknowledgmentsUpTo(oldest, blocking)
                                     : engine->waitForAcknowledgments(blocking))) {
        WRITER_LOG(VOX_LOG_ANY_FAILURE_s, "samples per instance limit reached");
        setReason(reason, DAVE_RETCODE_TIMEOUT);
        return false;
    }
    std::lock_guard<std::mutex> lock(w->mutex);
    // Looked up again: the mutex was free during the wait, and the instance may have been purged
    // or reclaimed meanwhile, which also leaves room.
    auto found = w->instances.find(keyHash);
    if (found != w->instances.end()) {
        auto &pending = found->second.unacknowledged;
        if (!known || engine == nullptr) {
            // After a wait for everything, none of the instance's samples is still pending, so the
            // whole list goes and not just its head.
            pending.clear();
        } else if (!pending.empty() && pending.front() == oldest) {
            // Another write of the instance that waited for the same sample may have taken it.
            pending.pop_front();
        }
    }
    return true;
}

bool isZero(const DAVEGuid &guid)
{
    // Tests the four words of the GUID. A GUID of zero stands for one the application did not set.
    return guid.value[0] == 0 && guid.value[1] == 0 && guid.value[2] == 0 && guid.value[3] == 0;
}

// A related identity left at its neutral value (zero, or unknown GUID and sequence number) is
// not sent.
bool isUnset(const DAVESampleIdentity &identity)
{
    // Two forms of the sequence number count as not given, {0, 0} and {-1, 0}, and only together
    // with a zero GUID. A set GUID with number 0 is sent as it is.
    return isZero(identity.writerGuid) &&
           ((identity.sequenceNumber.high == 0 && identity.sequenceNumber.low == 0) ||
            (identity.sequenceNumber.high == -1 && identity.sequenceNumber.low == 0));
}

// The inline QoS of a write from its parameters and the identity the application gave; false
// (BAD_PARAMETER) for a cookie longer than the wire carries.
bool inlineQosOf(const DAVESampleIdentity *identity, const DAVEWriteParams *params, HeldChange *change)
{
    // Fills the change's own record. The flags say which fields are present, so a field left out
    // here takes no room on the wire.
    rtps::InlineQos &qos = change->qos;
    // Only an identity the application gave is sent inline. Otherwise readers know the sample by
    // the writer's GUID and the number the engine assigns.
    if (identity != nullptr) {
        qos.hasSampleIdentity = true;
        qos.sampleIdentity = dave::toEngine(*identity);
    }
    if (params != nullptr) {
        if (!isUnset(params->relatedIdentity)) {
            qos.hasRelatedSampleIdentity = true;
            qos.relatedSampleIdentity = dave::toEngine(params->relatedIdentity);
        }
        if (params->flag != 0) {
            qos.hasWriteFlags = true;
            qos.writeFlags = params->flag;
        }
        // Pairs each optional GUID of the parameters with the flag and the field it goes to, so
        // that the same test for zero serves all three.
        const std::pair<const DAVEGuid *, std::pair<bool *, rtps::Guid *>> guids[] = {
                {&params->sourceGuid, {&qos.hasSourceGuid, &qos.sourceGuid}},
                {&params->relatedSourceGuid, {&qos.hasRelatedSourceGuid, &qos.relatedSourceGuid}},
                {&params->relatedReaderGuid, {&qos.hasRelatedReaderGuid, &qos.relatedReaderGuid}},
        };
        for (const auto &[guid, target] : guids) {
            if (!isZero(*guid)) {
                *target.first = true;
                *target.second = dave::toEngine(*guid);
            }
        }
        const DAVEOctetSequence *cookie = params->cookie;
        if (cookie != nullptr && cookie->length > 0) {
            // A missing buffer with a length above 0 is refused along with an overlong cookie,
            // before anything is read from it.
            if (cookie->buffer == nullptr || cookie->length > rtps::kInlineCookieMax) {
                return false;
            }
            try {
                // Copied, because the change may wait in the held list or the queue long after the
                // application has reused its buffer.
                change->cookie.assign(cookie->buffer, cookie->buffer + cookie->length);
            } catch (const std::bad_alloc &) {
                return false;
            }
        }
    }
    // Left false when nothing is set: the engine then gets no inline QoS at all. Whatever is added
    // to the record later, such as a coherent-set mark, must set this too or it is not sent.
    change->hasQos = qos.hasSampleIdentity || qos.hasRelatedSampleIdentity || qos.hasWriteFlags ||
                     qos.hasSourceGuid || qos.hasRelatedSourceGuid || qos.hasRelatedReaderGuid ||
                     !change->cookie.empty();
    return true;
}

/* The source timestamp: the one the application gave, else the participant's external clock
 * (the wall clock when the participant was given none, or the clock cannot be read). */
VOXNtpTime timestampOf(const DAVEPsWriter *w, const DAVEWriteParams *params)
{
    // A timestamp with negative seconds counts as not given, so the application can pass its
    // parameter record with the field unset in that way.
    if (params != nullptr && params->sourceTimestamp != nullptr && params->sourceTimestamp->sec >= 0) {
        return *params->sourceTimestamp;
    }
    VOXClock *clock = dave::participantExternalClock(w->participant);
    VOXNtpTime now{};
    // An external clock decides for all writers of the participant. If it fails for one sample,
    // that sample gets the wall-clock time instead of being refused.
    if (clock != nullptr && clock->getTime(clock, &now)) {
        return now;
    }
    return osapi::wallClockNow();
}

// The largest serialization buffer a writer keeps between writes.
constexpr std::size_t kSpareMax = 64 * 1024 + 64;

// The one operation behind write, dispose and unregister.
VOXBoolean writeChange(DAVEPsWriter *w, DAVEReturnCode_t *reason, rtps::ChangeKind kind, const void *data,
                       DAVEWriteParams *params, const char *operation, const DAVESampleIdentity *identity = nullptr)
{
    if (w == nullptr) {
        WRITER_LOG_BAD_PARAMETER("self");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    // A handle that is there but not marked valid is treated as if none was given, so that a
    // parameter record can carry an unset handle.
    const DAVEInstanceHandle *givenHandle =
            params != nullptr && params->handle != nullptr && params->handle->isValid != 0 ? params->handle : nullptr;
    // A sample is needed for a write. Dispose and unregister do with a valid handle instead, as
    // the instance keeps its key.
    if (data == nullptr && (kind == rtps::ChangeKind::Alive || givenHandle == nullptr)) {
        WRITER_LOG_BAD_PARAMETER("data");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    if (!DAVEPsEndpoint_isEnabled(w->endpoint)) {
        setReason(reason, DAVE_RETCODE_NOT_ENABLED);
        return VOX_FALSE;
    }
    // Taken before the possible wait for room, so the timestamp tells when the application called
    // and not when there was space.
    const VOXNtpTime timestamp = timestampOf(w, params);
    rtps::KeyHash keyHash{};
    // Computed without the lock, since it depends on the sample and the fixed type data only.
    // Without data the hash comes from the handle further down.
    if (data != nullptr && !keyHashOf(w, data, &keyHash)) {
        WRITER_LOG(VOX_LOG_ANY_FAILURE_s, "key hash of the sample");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    // Only samples count against the per-instance limit: a dispose or unregister goes through even
    // when the instance is full. The wait comes before the mutex is taken, because it may last for
    // the whole blocking time.
    if (kind == rtps::ChangeKind::Alive && data != nullptr && w->roomLimited.load(std::memory_order_relaxed) &&
        !waitForInstanceRoom(w, keyHash, reason)) {
        return VOX_FALSE;
    }

    HeldChange change;
    bool createdHere = false;
    std::shared_ptr<rtps::Writer> engine;
    std::chrono::milliseconds blocking{0};
    change.kind = kind;
    change.timestamp = timestamp;
    change.hasKeyHash = w->keyed;
    // The application's sample is still needed for the choice, so it is made here and travels with
    // the change. Without a selector all channels stay chosen.
    if (data != nullptr && w->qos.channels.select != nullptr) {
        change.channels = w->qos.channels.select(w->qos.channels.context, data);
    }
    if (!inlineQosOf(identity, params, &change)) {
        WRITER_LOG_BAD_PARAMETER("cookie");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    {
        std::lock_guard<std::mutex> lock(w->mutex);
        change.lifespan = osapi::toDuration(w->qos.lifespan).value_or(rtps::WriteOptions::kLifespanForever);
        // A given handle is checked against the instances and, when there is data too, against the
        // sample's own key. It cannot be used to write a sample into another instance.
        if (givenHandle != nullptr) {
            rtps::KeyHash fromHandle{};
            std::memcpy(fromHandle.data(), givenHandle->value, fromHandle.size());
            if (w->instances.find(fromHandle) == w->instances.end()) {
                // Not an instance of this writer (another writer's handle, or one reclaimed).
                WRITER_LOG_BAD_PARAMETER("handle");
                setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
                return VOX_FALSE;
            }
            // A handle of a known instance that belongs to another key is a broken precondition,
            // whereas an unknown handle above is a bad parameter.
            if (data != nullptr && fromHandle != keyHash) {
                WRITER_LOG(VOX_LOG_PRECONDITION_FAILURE_s, "handle of another instance than the sample's");
                setReason(reason, DAVE_RETCODE_PRECONDITION_NOT_MET);
                return VOX_FALSE;
            }
            keyHash = fromHandle;
        }
        if (w->qos.destinationOrder.kind == 1 && w->haveLastTimestamp) {
            // Under by-source-timestamp ordering a sample may not be older than the last one
            // (within the tolerance).
            const auto tolerance = osapi::toDuration(w->qos.destinationOrder.sourceTimestampTolerance)
                                           .value_or(std::chrono::nanoseconds(0));
            const auto now = osapi::toDuration(timestamp).value_or(std::chrono::nanoseconds(0));
            const auto last = osapi::toDuration(w->lastTimestamp).value_or(std::chrono::nanoseconds(0));
            // With the last timestamp at 10 s and a tolerance of 1 s, a sample stamped 9.5 s
            // passes and one stamped 8.5 s is refused. Equal timestamps pass even without a
            // tolerance.
            if (now + tolerance < last) {
                WRITER_LOG(VOX_LOG_PRECONDITION_FAILURE_s, "source timestamp before the last one");
                setReason(reason, DAVE_RETCODE_PRECONDITION_NOT_MET);
                return VOX_FALSE;
            }
        }
        Instance *instance = nullptr;
        auto found = w->instances.find(keyHash);
        if (found != w->instances.end()) {
            instance = &found->second;
        }
        bool created = false;
        if (kind == rtps::ChangeKind::Unregistered || kind == rtps::ChangeKind::DisposedUnregistered) {
            // Unregistering needs an instance that is registered now; a second unregister fails
            // here. A disposed instance still passes.
            if (instance == nullptr || !instance->registered) {
                WRITER_LOG(VOX_LOG_PRECONDITION_FAILURE_s, "instance not registered");
                setReason(reason, DAVE_RETCODE_PRECONDITION_NOT_MET);
                return VOX_FALSE;
            }
        } else if (instance == nullptr) {
            DAVEReturnCode_t why = DAVE_RETCODE_OK;
            // A first write or dispose registers the instance by itself. `data` is there in this
            // case, because a handle on its own got this far only for an instance that exists.
            instance = findInstance(w, keyHash, data, true, &why);
            if (instance == nullptr) {
                WRITER_LOG(VOX_LOG_ANY_FAILURE_s, "instance limit reached");
                setReason(reason, why);
                return VOX_FALSE;
            }
            // Remembered so that the instance goes again if the change cannot be serialized or
            // sent.
            created = true;
        }
        // The payload: the sample, or its key for dispose and unregister.
        const void *keySource = data != nullptr ? data : instance->key;
        const bool keyOnly = kind != rtps::ChangeKind::Alive;
        // Borrows the kept buffer, so that a steady stream of similar samples needs no new memory.
        // The change owns it from here on; it comes back at the end if the send left it in place.
        change.payload.swap(w->spare);
        // Needs the lock, as the key sample and the spare buffer belong to the writer. There is no
        // key sample when the plug-in could not copy one.
        if (keySource == nullptr || !serializeSample(w, keySource, keyOnly, &change.payload)) {
            WRITER_LOG(VOX_LOG_ANY_FAILURE_s, "serialization of the sample");
            // Only an instance made by this very call goes again; one that existed before keeps
            // its state and its samples.
            if (created) {
                forgetInstance(w, keyHash);
            }
            setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
            return VOX_FALSE;
        }
        // The key payload of a dispose or unregister goes out as it was serialized.
        if (!keyOnly) {
            compressSample(w, &change.payload);
        }
        // Set late, since a handle given without data replaces the computed hash above.
        change.keyHash = keyHash;
        createdHere = created;
        // Read here for the send, so that it takes the writer's lock no second time.
        engine = w->engine;
        blocking = blockingOf(w);
    }

    // Evaluated on the application's sample and without the writer's mutex. Disposes and
    // unregisters are not filtered, so the readers learn of them whatever their filter selects.
    if (kind == rtps::ChangeKind::Alive && data != nullptr && w->filters != nullptr) {
        change.filteredOut = w->filters->filteredOut(data, change.qos);
    }
    // Stays unknown if the change is held back or queued; the instance bookkeeping below is made
    // to cope with that.
    rtps::SequenceNumber sn = rtps::kSequenceNumberUnknown;
    void *loaned = nullptr;
    // `change` is given away here. Only its payload buffer is looked at afterwards, and that is
    // either the one used for the send or empty.
    const DAVEReturnCode_t result = deliver(w, std::move(change), engine, blocking, &sn);
    if (result != DAVE_RETCODE_OK) {
        // A refused write leaves the history as it was: an instance it made goes again.
        if (createdHere) {
            std::lock_guard<std::mutex> lock(w->mutex);
            auto made = w->instances.find(keyHash);
            // Between the two locked parts another thread may have written to the same instance.
            // Its count then is above 0, and the instance must stay.
            if (made != w->instances.end() && made->second.written == 0) {
                forgetInstance(w, keyHash);
            }
        }
        WRITER_LOG(VOX_LOG_ANY_FAILURE_s, operation);
        setReason(reason, result);
        return VOX_FALSE;
    }
    {
        std::lock_guard<std::mutex> lock(w->mutex);
        // Set when the write only adds a sample to an instance that was alive: the cache status
        // then follows without a count over all instances.
        bool counted = false;
        // Looked up once more, because the mutex was free during the send and a pointer from
        // before it could be dead.
        auto found = w->instances.find(keyHash);
        if (found != w->instances.end()) {
            Instance &instance = found->second;
            instance.lastSn = sn;
            instance.lastUpdate = timestamp;
            switch (kind) {
            case rtps::ChangeKind::Alive:
                // A new, disposed or unregistered instance changes the counts by state, so those
                // cases fall through to the full count below.
                if (!createdHere && instance.state == InstanceState::Alive && instance.registered) {
                    counted = true;  // the instance counts stay as they were
                }
                // A write brings a disposed or unregistered instance back to life, without a
                // separate registration.
                instance.state = InstanceState::Alive;
                instance.registered = true;
                ++instance.written;
                if (limitsInstanceRoom(w)) {
                    // May add the unknown number. waitForInstanceRoom then waits for everything,
                    // since it cannot name the sample.
                    instance.unacknowledged.push_back(sn);
                }
                instance.deadlineArmed = true;
                // Without a deadline the time of the write is not needed (and not read): the
                // deadline thread counts a period set later from when it first sees the instance.
                instance.lastWrite = isNtpInfinite(w->qos.deadline) ? SteadyClock::time_point{} : SteadyClock::now();
                ++w->samplesWritten;
                break;
            case rtps::ChangeKind::Disposed:
                // Stays registered and keeps its deadline flag; the deadline thread passes over it
                // because of the state.
                instance.state = InstanceState::Disposed;
                instance.notAliveSince = SteadyClock::now();
                break;
            case rtps::ChangeKind::Unregistered:
            case rtps::ChangeKind::DisposedUnregistered:
                // The entry itself stays, for its handle and key, until its purge delay runs out
                // or the instance limit needs the place.
                instance.state = InstanceState::Unregistered;
                instance.registered = false;
                instance.deadlineArmed = false;
                instance.notAliveSince = SteadyClock::now();
                break;
            }
        }
        // Recorded only after the change was accepted, so a refused one does not move the limit
        // that by-source-timestamp ordering holds later changes to.
        w->haveLastTimestamp = true;
        w->lastTimestamp = timestamp;
        w->reliableQueue.counter3 = w->samplesWritten;
        if (!counted) {
            refreshCache(w);
        }
        // Tells the caller what the sample is called on the wire: the identity it gave, or else
        // this writer's GUID with the engine's number, which is the unknown one for a change that
        // has not gone out yet.
        if (params != nullptr) {
            if (identity != nullptr) {
                params->identity = *identity;
            } else {
                params->identity.writerGuid = w->endpoint->guid;
                params->identity.sequenceNumber = dave::toDave(sn);
            }
        }
        if (data != nullptr) {
            // Only an accepted write ends the loan. After a failure the sample still belongs to
            // the application, which can try again or discard it.
            loaned = takeLoan(w, data);
        }
        // A change sent at once leaves its buffer here (one held back or queued took it along);
        // a large one is let go rather than kept for the writer's life.
        if (change.payload.capacity() <= kSpareMax) {
            w->spare.swap(change.payload);
        }
    }
    if (loaned != nullptr) {
        freeKey(w, loaned);  // a written loaned sample returns to the writer
    }
    return VOX_TRUE;
}

DAVEPsWriter *writerOf(DAVEPsWriter *self, DAVEReturnCode_t *reason)
{
    if (self == nullptr) {
        WRITER_LOG_BAD_PARAMETER("self");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
    }
    // Returns its argument, so a caller can check, log and report in one condition. It looks at
    // nothing but null.
    return self;
}

// The common body of the simple status getters: copy the record under the lock and, when asked,
// reset it. `member` selects the record, and `clearChanges` knows which fields are changes and not
// totals.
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
        // After the copy, so the caller still gets the changes that are being reset.
        clearChanges(&(self->*member));
        // Also takes back the status bit, so that the status no longer counts as changed. Reading
        // without `clear` leaves both as they were.
        self->endpoint->statusChanges.fetch_and(~bit);
    }
    return VOX_TRUE;
}

// The common body of the status setters. It replaces the record as a whole, changes included, and
// counting goes on from there. The status-change bits are not touched.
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

// An engine sequence number in the record's form; 0 (none) is unknown.
DAVESequenceNumber protocolSequence(rtps::SequenceNumber sn)
{
    // Numbers start at 1 here, so 0 and below become the record's form of unknown. For others the
    // high and low halves are split: 0x100000005 gives high 1 and low 5.
    if (sn <= 0) {
        return DAVESequenceNumber{-1, 0xFFFFFFFFu};
    }
    return DAVESequenceNumber{static_cast<int32_t>(sn >> 32), static_cast<uint32_t>(sn & 0xFFFFFFFFu)};
}

// Engine counters added to `s` in the protocol record's form, and the engine's sequence numbers
// (the virtual ones are the same: the writer has no other numbering).
void addEngineCounters(DAVEDataWriterProtocolStatus *s, const rtps::WriterStatistics &stats)
{
    // Adds to what is there instead of replacing it. This lets a caller start from an offset or
    // sum several readers into one record.
    const auto add = [](int64_t *counter, uint64_t value) { *counter += static_cast<int64_t>(value); };
    add(&s->pushedSampleCount, stats.dataSent);
    add(&s->pushedSampleBytes, stats.dataBytesSent);
    add(&s->pushedFragmentCount, stats.fragmentsSent);
    add(&s->pushedFragmentBytes, stats.fragmentBytesSent);
    add(&s->pulledFragmentCount, stats.fragmentsRepaired);
    add(&s->pulledFragmentBytes, stats.fragmentBytesRepaired);
    add(&s->sentHeartbeatCount, stats.heartbeatsSent);
    add(&s->sentHeartbeatBytes, stats.heartbeatBytesSent);
    // The engine's repairs are the record's pulled samples: those sent again because a reader
    // asked, in contrast to the pushed ones above.
    add(&s->pulledSampleCount, stats.repairsSent);
    add(&s->pulledSampleBytes, stats.repairBytesSent);
    add(&s->sentGapCount, stats.gapsSent);
    add(&s->sentGapBytes, stats.gapBytesSent);
    add(&s->receivedAckCount, stats.ackNacksReceived);
    add(&s->receivedAckBytes, stats.ackNackBytesReceived);
    add(&s->receivedNackCount, stats.nacksReceived);
    add(&s->receivedNackBytes, stats.nackBytesReceived);
    add(&s->receivedNackFragmentCount, stats.nackFragsReceived);
    add(&s->receivedNackFragmentBytes, stats.nackFragBytesReceived);
    add(&s->filteredSampleCount, stats.samplesFiltered);
    add(&s->filteredSampleBytes, stats.sampleBytesFiltered);
    // The sequence numbers are overwritten, not added. When several readers are summed, the last
    // one's remain, so such a caller must drop them.
    s->firstAvailableSampleSequenceNumber = protocolSequence(stats.firstAvailable);
    s->lastAvailableSampleSequenceNumber = protocolSequence(stats.lastAvailable);
    s->firstUnacknowledgedSampleSequenceNumber = protocolSequence(stats.firstUnacknowledged);
    s->firstAvailableSampleVirtualSequenceNumber = s->firstAvailableSampleSequenceNumber;
    s->lastAvailableSampleVirtualSequenceNumber = s->lastAvailableSampleSequenceNumber;
    s->firstUnacknowledgedSampleVirtualSequenceNumber = s->firstUnacknowledgedSampleSequenceNumber;
}

// Engine counters in the protocol record's form.
DAVEDataWriterProtocolStatus protocolNow(DAVEPsWriter *w)
{
    // Starts from what a setter left and adds the engine's counters on top. The caller holds the
    // writer's mutex.
    DAVEDataWriterProtocolStatus s = w->protocolOffset;
    const DAVESequenceNumber unknown{-1, 0xFFFFFFFFu};
    // The offset record comes from outside and may hold any numbers, so they are set to unknown
    // first. They stay so for a writer that is not enabled.
    s.firstAvailableSampleSequenceNumber = unknown;
    s.lastAvailableSampleSequenceNumber = unknown;
    s.firstUnacknowledgedSampleSequenceNumber = unknown;
    s.firstAvailableSampleVirtualSequenceNumber = unknown;
    s.lastAvailableSampleVirtualSequenceNumber = unknown;
    s.firstUnacknowledgedSampleVirtualSequenceNumber = unknown;
    s.firstUnelapsedKeepDurationSampleSequenceNumber = unknown;
    if (w->engine != nullptr) {
        addEngineCounters(&s, w->engine->statistics());
    }
    return s;
}

// The counters that have a field with the suffix Change beside them. The macros that use this list
// build both names from one, so a name may be added only if the record has both.
#define PROTOCOL_COUNTERS(X) \
    X(pushedSampleCount) X(pushedSampleBytes) X(filteredSampleCount) X(filteredSampleBytes) X(sentHeartbeatCount) \
    X(sentHeartbeatBytes) X(pulledSampleCount) X(pulledSampleBytes) X(receivedAckCount) X(receivedAckBytes) \
    X(receivedNackCount) X(receivedNackBytes) X(sentGapCount) X(sentGapBytes) X(rejectedSampleCount)

void fillProtocolChanges(DAVEDataWriterProtocolStatus *s, const DAVEDataWriterProtocolStatus &base)
{
#define PROTOCOL_CHANGE(name) s->name##Change = s->name - base.name;
    // The change is the difference to the base: a counter at 130 with a base of 100 reports 30.
    // The base itself moves only when a caller clears.
    PROTOCOL_COUNTERS(PROTOCOL_CHANGE)
#undef PROTOCOL_CHANGE
}

// The counters a protocol setter moves: those with a change, and the fragment counters.
#define PROTOCOL_SETTABLE(X) \
    PROTOCOL_COUNTERS(X) X(pushedFragmentCount) X(pushedFragmentBytes) X(pulledFragmentCount) \
    X(pulledFragmentBytes) X(receivedNackFragmentCount) X(receivedNackFragmentBytes)

// Adds to `s` what a setter left for `key` (nothing when no setter wrote it).
template <typename Key>
void addProtocolOffset(DAVEDataWriterProtocolStatus *s, const std::map<Key, DAVEDataWriterProtocolStatus> &offsets,
                       const Key &key)
{
    // Setters leave an entry only for the readers or destinations they were used on, so for most
    // of them there is nothing to add.
    const auto it = offsets.find(key);
    if (it == offsets.end()) {
        return;
    }
#define PROTOCOL_ADD(name) s->name += it->second.name;
    PROTOCOL_SETTABLE(PROTOCOL_ADD)
#undef PROTOCOL_ADD
}

// The offset that makes the engine's counters (`engineOnly`) read as `wanted`, and the base that
// makes their changes read as wanted's changes; the engine goes on counting from there.
void settleProtocol(DAVEDataWriterProtocolStatus *offset, DAVEDataWriterProtocolStatus *base,
                    const DAVEDataWriterProtocolStatus &engineOnly, const DAVEDataWriterProtocolStatus &wanted)
{
    *offset = DAVEDataWriterProtocolStatus{};
// Say the engine counted 40 and the setter wants 100 with a change of 10. The offset becomes 60
// and the base 90, so a read gives 100 and 10. After 5 more samples it gives 105 and 15.
#define PROTOCOL_OFFSET(name) offset->name = wanted.name - engineOnly.name;
    PROTOCOL_SETTABLE(PROTOCOL_OFFSET)
#undef PROTOCOL_OFFSET
    *base = wanted;
// The fragment counters have no change fields, so they take part in the offset above but not in
// the base.
#define PROTOCOL_BASE(name) base->name = wanted.name - wanted.name##Change;
    PROTOCOL_COUNTERS(PROTOCOL_BASE)
#undef PROTOCOL_BASE
}

// The form kept per destination: the pushed, filtered, heartbeat, pulled and GAP counters with
// their changes and the fragment counters; everything else at its initial value.
void keepDestinationCounters(DAVEDataWriterProtocolStatus *s)
{
    // Starts again from an empty record and copies back the fields that are kept. The
    // acknowledgment counters and the rejected count thus read 0 for a destination, whatever the
    // sum held.
    const DAVEDataWriterProtocolStatus all = *s;
    *s = DAVEDataWriterProtocolStatus{};
    const DAVESequenceNumber unknown{-1, 0xFFFFFFFFu};
    s->firstAvailableSampleSequenceNumber = unknown;
    s->lastAvailableSampleSequenceNumber = unknown;
    s->firstUnacknowledgedSampleSequenceNumber = unknown;
    s->firstAvailableSampleVirtualSequenceNumber = unknown;
    s->lastAvailableSampleVirtualSequenceNumber = unknown;
    s->firstUnacknowledgedSampleVirtualSequenceNumber = unknown;
    s->firstUnelapsedKeepDurationSampleSequenceNumber = unknown;
#define PROTOCOL_KEEP(name) s->name = all.name; s->name##Change = all.name##Change;
    // Each use copies a counter and its change. The fragment counters have no change and follow
    // one by one.
    PROTOCOL_KEEP(pushedSampleCount) PROTOCOL_KEEP(pushedSampleBytes) PROTOCOL_KEEP(filteredSampleCount)
    PROTOCOL_KEEP(filteredSampleBytes) PROTOCOL_KEEP(sentHeartbeatCount) PROTOCOL_KEEP(sentHeartbeatBytes)
    PROTOCOL_KEEP(pulledSampleCount) PROTOCOL_KEEP(pulledSampleBytes) PROTOCOL_KEEP(sentGapCount)
    PROTOCOL_KEEP(sentGapBytes)
#undef PROTOCOL_KEEP
    s->pushedFragmentCount = all.pushedFragmentCount;
    s->pushedFragmentBytes = all.pushedFragmentBytes;
    s->pulledFragmentCount = all.pulledFragmentCount;
    s->pulledFragmentBytes = all.pulledFragmentBytes;
    s->receivedNackFragmentCount = all.receivedNackFragmentCount;
    s->receivedNackFragmentBytes = all.receivedNackFragmentBytes;
}

DestinationKey destinationKey(const DAVELocator &locator)
{
    // Gives the same key as the keyOf of DAVEPsWriter, so both can be used with maps of this key
    // type.
    DestinationKey key{locator.kind, locator.port, {}};
    std::memcpy(std::get<2>(key).data(), locator.address, sizeof(locator.address));
    return key;
}

bool waitAsync(DAVEPsWriter *w, std::chrono::milliseconds limit)
{
    // A synchronous writer has nothing queued, so the answer is yes at once.
    if (w->async == nullptr) {
        return true;
    }
    std::unique_lock<std::mutex> lock(w->async->mutex);
    // Waits for an empty queue and the end of the running send. False means that the time ran out
    // first; what is queued stays queued and is still sent.
    return w->async->drained.wait_for(lock, limit,
                                      [&] { return w->async->queue.empty() && !w->async->sending; });
}

std::vector<DAVEPsWriter *> writersOf(DAVEPsGroup *group)
{
    // Collects the group's writers under the registry's lock and hands back a copy, so that the
    // caller can take the writers' locks without holding it. Their order is that of a hash map,
    // not of their creation.
    std::vector<DAVEPsWriter *> out;
    std::lock_guard<std::mutex> lock(g_writerMutex);
    for (const auto &entry : g_writers) {
        if (entry.second->group == group) {
            out.push_back(entry.second);
        }
    }
    return out;
}

// Marks the coherent sets among a writer's held changes (mutex held): each run of changes
// written while coherent changes were open is one set; its first change opens the set, its last
// tells how many changes the set has.
void markCoherentSets(DAVEPsWriter *w)
{
    auto &held = w->held;
    for (std::size_t i = 0; i < held.size();) {
        // Ordinary changes are passed over, as are those marked by an earlier call: a release and
        // a concurrent write may both come here for the same list.
        if (!held[i].inCoherentSet || held[i].coherent != rtps::WriteOptions::Coherent::None) {
            ++i;
            continue;
        }
        std::size_t end = i;
        // Finds the end of the run. For a list of one ordinary change, three coherent ones and
        // another ordinary one, i is 1 and end becomes 4.
        while (end < held.size() && held[end].inCoherentSet) {
            ++end;
        }
        for (std::size_t j = i; j < end; ++j) {
            HeldChange &change = held[j];
            // In that example the first of the three opens the set and the other two continue it.
            // A run of one change opens the set and also carries its end.
            change.coherent = j == i ? rtps::WriteOptions::Coherent::Opens : rtps::WriteOptions::Coherent::Continues;
        }
        HeldChange &last = held[end - 1];
        // Without this flag engineWrite would leave the inline QoS out, and the end mark would be
        // lost for a change that had none so far.
        last.hasQos = true;
        last.qos.hasCoherentSetEnd = true;
        // The count is that of this writer's part of the set: 3 in the example above.
        last.qos.coherentSetCount = static_cast<uint32_t>(end - i);
        if (last.groupWriters != nullptr) {
            // The group's set is released: its list of writers is final. Without it (no memory)
            // subscribers take each writer's part on its own.
            try {
                last.qos.groupWriters = *last.groupWriters;
            } catch (const std::bad_alloc &) {
                last.qos.groupWriters.clear();
            }
        }
        i = end;
    }
}

/* The policies the engine announces of a writer of this QoS in a group of this property. False
 * for a kind the engine does not know. */
bool announcedQos(const DAVEPsWriterQos &qos, const DAVEPsGroupProperty &group, disc::EndpointQos *out)
{
    // The presentation and the partition belong to the publisher and come from the group; the rest
    // is the writer's own. Enabling and later announcements both go through here, so they describe
    // the writer in the same way.
    dave::EndpointPolicies policies{};
    policies.durability = qos.durability;
    policies.deadline = qos.deadline;
    policies.latencyBudget = qos.latencyBudget;
    policies.liveliness = qos.liveliness;
    policies.reliability = qos.reliability;
    policies.ownership = qos.ownership;
    policies.ownershipStrength = qos.ownershipStrength;
    policies.destinationOrder = qos.destinationOrder;
    policies.presentation = group.presentation;
    policies.partition = group.partition;
    policies.history = qos.history;
    policies.lifespan = qos.lifespan;
    policies.dataRepresentation = qos.representation;
    return dave::toEngine(policies, out);
}

void releaseGroupHold(DAVEPsGroup *group)
{
    // Called once the hold is gone and the group lock is released. A write that comes in between
    // finds no hold, sees the held changes and sends them itself first, so the order holds either
    // way.
    for (DAVEPsWriter *w : writersOf(group)) {
        // Covers both the marking and the sending, so that no new change can slip in among those
        // of a set.
        std::lock_guard<std::mutex> sending(w->sendMutex);
        {
            std::lock_guard<std::mutex> lock(w->mutex);
            markCoherentSets(w);
        }
        flushHeld(w);
    }
}

}  // namespace

// A copy of the matched readers taken when the iteration begins. Readers that match or leave
// during it make no difference to it. The caller gives it back with endGetMatchingPsReaders.
struct DAVEPsWriterReaderIterator {
    std::vector<rtps::Guid> readers;
    std::size_t next = 0;
};

extern "C" {

void DAVEPsWriterQos_initialize(DAVEPsWriterQos *self)
{
    if (self == nullptr) {
        return;
    }
    // Everything starts from zero, so the assignments below are needed only for values other than
    // zero; those that set 0 say so for the reader.
    std::memset(self, 0, sizeof(*self));
    // Deadline, lifespan, lease and purge delays all start as infinite. A writer left at these
    // values runs no deadline thread and purges no instances.
    const VOXNtpTime infinite = osapi::kNtpTimeInfinite;
    self->durability.kind = 0;
    self->durability.directCommunication = 1;
    // The value -1 stands for no limit in this and the fields below that hold counts.
    self->durability.writerDepth = -1;
    self->durability.storageSettings.journalKind = DAVE_PERSISTENT_JOURNAL_OFF;
    self->durability.storageSettings.synchronizationKind = DAVE_PERSISTENT_SYNCHRONIZATION_OFF;
    self->durabilityService.history.depth = 1;
    self->durabilityService.resourceLimits.sampleAllocation = {-1, -1, -1};
    self->durabilityService.resourceLimits.instanceAllocation = {-1, -1, -1};
    self->durabilityService.resourceLimits.maxSamplesPerInstance = -1;
    self->deadline = infinite;
    self->latencyBudget = osapi::kNtpTimeZero;
    self->liveliness.kind = 0;
    self->liveliness.leaseDuration = infinite;
    self->liveliness.assertionsPerLeaseDuration = 3;
    // Reliable with keep-last and a depth of 1, and a write may wait up to 100 ms for room in the
    // engine's history.
    self->reliability.kind = DAVE_RELIABILITY_RELIABLE;
    self->reliability.maxBlockingTime = osapi::ntpTimeFromMilliseconds(100);
    self->destinationOrder.kind = 0;
    self->history.kind = 0;
    self->history.depth = 1;
    self->maxSamples = -1;
    self->resourceLimits.sampleAllocation = {32, -1, -1};
    self->resourceLimits.instanceAllocation = {32, -1, -1};
    self->resourceLimits.maxSamplesPerInstance = -1;
    self->resourceLimits.instanceHashBuckets = 1;
    self->lifespan = infinite;
    // With this set, unregistering an instance also disposes it: the unregister goes out as a
    // change of the kind DisposedUnregistered.
    self->writerDataLifecycle.autodisposeUnregisteredInstances = 1;
    self->writerDataLifecycle.autopurgeUnregisteredInstancesDelay = infinite;
    self->writerDataLifecycle.autopurgeDisposedInstancesDelay = infinite;
    self->writerResourceLimits.initialConcurrentBlockingThreads = 1;
    self->writerResourceLimits.maxConcurrentBlockingThreads = 1;
    self->writerResourceLimits.autoregisterInstances = 1;
    self->writerResourceLimits.loanedSampleAllocation = {1, -1, -1};
    self->writerKindFlags = DAVE_WRITER_KIND_FLAG_STATEFUL;
    // Says that the locator list was not filled in. Enabling looks at the list only when this is
    // 0.
    self->unicastLocatorsUnset = 1;
    self->publishMode.publicationPriority = 0;
    self->batch.maxDataBytes = -1;
    self->batch.maxMetaDataBytes = -1;
    self->batch.maxSamples = -1;
    self->batch.maxFlushDelay = infinite;
    // Counts when batch policies are compared, so a difference in this field alone also makes
    // setQos pass the settings to the engine.
    self->batch.threadSafeWrite = 1;
    self->representation.maximum = DAVE_DATA_REPRESENTATION_MAX;
    self->representation.length = 1;
    // A single entry with the value 0 gives the writer plain CDR. The value 2 would make it an
    // XCDR2 writer.
    self->representation.value[0] = 0;
    self->instanceStateConsistency = 1;
}

DAVEPsWriter *DAVEParticipant_createLocalWriter(DAVEParticipant *participant, DAVEReturnCode_t *reason,
                                                int32_t *needEnable, DAVEPsGroup *group, const char *topicName,
                                                const char *typeName, uint32_t objectId, const DAVEPsWriterQos *qos,
                                                const DAVEPsListener *listener, uint32_t mask, ZIZOWorker *worker)
{
    // Builds the writer in steps: QoS and its copies, type plug-in, endpoint, flow controller,
    // registry. Each failure undoes the steps before it. The engine writer is not made here but
    // when the writer is enabled.
    if (participant == nullptr || group == nullptr || topicName == nullptr || typeName == nullptr ||
        qos == nullptr || worker == nullptr) {
        WRITER_LOG_BAD_PARAMETER(participant == nullptr ? "participant"
                                 : group == nullptr     ? "group"
                                 : topicName == nullptr ? "topicName"
                                 : typeName == nullptr  ? "typeName"
                                 : qos == nullptr       ? "qos"
                                                        : "worker");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return nullptr;
    }
    if (DAVEPsGroup_getType(group) != DAVE_PS_GROUP_TYPE_WRITER) {
        WRITER_LOG_BAD_PARAMETER("group is not a writer group");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return nullptr;
    }
    const bool keepAll = qos->history.kind == 1;
    // Refused are unknown history or reliability kinds, keep-last without a depth of at least 1, a
    // sample maximum of 0 and a representation other than 0 or 2 in first place. A depth of 5 with
    // at most 3 samples per instance is inconsistent as well.
    if ((qos->history.kind != 0 && !keepAll) || (!keepAll && qos->history.depth <= 0) ||
        (qos->reliability.kind != DAVE_RELIABILITY_RELIABLE && qos->reliability.kind != DAVE_RELIABILITY_BEST_EFFORT) ||
        (qos->maxSamples >= 0 && qos->maxSamples == 0) ||
        (!keepAll && qos->resourceLimits.maxSamplesPerInstance >= 0 &&
         qos->history.depth > qos->resourceLimits.maxSamplesPerInstance) ||
        (qos->representation.length > DAVE_DATA_REPRESENTATION_MAX) ||
        (qos->representation.length > 0 && qos->representation.value[0] != 0 && qos->representation.value[0] != 2)) {
        WRITER_LOG(VOX_LOG_INCONSISTENT_PROPERTY_s, "writer QoS");
        setReason(reason, DAVE_RETCODE_INCONSISTENT_POLICY);
        return nullptr;
    }
    // The type must have been registered with the participant before, and its plug-in must at
    // least be able to serialize.
    DAVETypePlugin *plugin = DAVEParticipant_lookupTypePlugin(participant, typeName, worker);
    if (plugin == nullptr || plugin->serialize == nullptr) {
        WRITER_LOG(VOX_LOG_PRECONDITION_FAILURE_s, "type not registered");
        setReason(reason, DAVE_RETCODE_PRECONDITION_NOT_MET);
        return nullptr;
    }

    std::unique_ptr<DAVEPsWriter> w;
    try {
        w = std::make_unique<DAVEPsWriter>();
        w->typeName = typeName;
        // Copies the record with the caller's pointers in it. They are replaced by the writer's
        // own storage or cleared below, before anything can use them.
        w->qos = *qos;
        w->batching.store(qos->batch.enable != 0, std::memory_order_relaxed);
        // Cached, since each write asks. The same goes for batching; both have to follow when the
        // policies behind them change.
        w->roomLimited.store(limitsInstanceRoom(w.get()), std::memory_order_relaxed);
        if (qos->userData.buffer != nullptr && qos->userData.length > 0) {
            w->userData.assign(qos->userData.buffer, qos->userData.buffer + qos->userData.length);
        }
        w->publicationName = qos->publicationName.name != nullptr ? qos->publicationName.name : "";
        w->publicationRole = qos->publicationName.roleName != nullptr ? qos->publicationName.roleName : "";
        if (qos->channels.locators != nullptr) {
            // Channels beyond the engine's maximum are left out, and the count kept in the QoS is
            // that of the channels really taken.
            for (int32_t i = 0; i < qos->channels.count && i < static_cast<int32_t>(rtps::WriterConfig::kMaxChannels);
                 ++i) {
                w->channelLocators.push_back(dave::toEngine(qos->channels.locators[i]));
            }
        }
        if (qos->availability.enableRequiredSubscriptions != 0 && qos->availability.groups != nullptr) {
            for (int32_t i = 0; i < qos->availability.groupLength; ++i) {
                const DAVEEndpointGroup &group = qos->availability.groups[i];
                // A group without a role name, or with a quorum of 0 or less, asks for nothing and
                // is left out.
                if (group.roleName != nullptr && group.quorumCount > 0) {
                    w->requiredGroups.push_back({group.roleName, group.quorumCount});
                }
            }
        }
        for (uint32_t i = 0; qos->dataTags.elements != nullptr && i < qos->dataTags.length; ++i) {
            const DAVEProperty &tag = qos->dataTags.elements[i];
            w->dataTags.emplace_back(tag.name != nullptr ? tag.name : "", tag.value != nullptr ? tag.value : "");
        }
    } catch (const std::bad_alloc &) {
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return nullptr;
    }
    // Buffers the writer does not keep are not referred to after creation.
    w->qos.userData.buffer = w->userData.empty() ? nullptr : w->userData.data();
    w->qos.userData.maximum = static_cast<uint32_t>(w->userData.size());
    w->qos.userData.length = static_cast<uint32_t>(w->userData.size());
    // Points into the writer's own strings, which are not assigned to again after this. An empty
    // name is kept as null, the same as one that was not given.
    w->qos.publicationName.name = w->publicationName.empty() ? nullptr : &w->publicationName[0];
    w->qos.publicationName.roleName = w->publicationRole.empty() ? nullptr : &w->publicationRole[0];
    w->qos.property = DAVESequenceProperty{};
    w->qos.channels.locators = nullptr;  // in channelLocators
    w->qos.channels.count = static_cast<int32_t>(w->channelLocators.size());
    /* The groups live on in requiredGroups. */
    w->qos.dataTags = DAVESequenceProperty{};
    w->qos.availability.groups = nullptr;
    w->qos.availability.groupLength = 0;
    w->qos.availability.groupCapacity = 0;
    w->qos.availability.strings = nullptr;
    w->qos.encapsulation = DAVETransportEncapsulationQosPolicy{};
    w->qos.security.properties = nullptr;
    w->qos.durability.storageSettings.fileName = nullptr;
    w->qos.durability.storageSettings.traceFileName = nullptr;
    w->participant = participant;
    w->group = group;
    w->service = DAVEPsGroup_getService(group);
    w->plugin = plugin;
    // Only the first entry of the representation list decides. An empty list means the same as a
    // first entry of 0.
    w->xcdr2 = qos->representation.length > 0 && qos->representation.value[0] == 2;
    w->encapsulationId = w->xcdr2 ? VOX_CDR_ENCAPSULATION_ID_CDR2_LE : VOX_CDR_ENCAPSULATION_ID_CDR_LE;
    // A plug-in that cannot tell its key kind is treated as one without a key, so all its samples
    // share a single instance.
    w->keyed = plugin->getKeyKind != nullptr && plugin->getKeyKind() != DAVE_TYPE_PLUGIN_NO_KEY;
    w->incompatible.lastPolicyId = 0;
    // The value -1 says that no event has happened yet. Each entry of the table below carries its
    // own number as its kind, so a reader of the status need not rely on the position.
    w->reliableQueue.currentEventKind = -1;
    for (int32_t i = 0; i < DAVE_RELIABLE_QUEUE_EVENT_KIND_COUNT; ++i) {
        w->reliableQueue.eventCounts[i].kind = i;
    }

    // Attach to the type.
    if (plugin->onParticipantAttached != nullptr) {
        w->participantData = plugin->onParticipantAttached(DAVEParticipant_getTypeRegistrationData(participant,
                                                                                                   typeName, worker),
                                                           nullptr, VOX_TRUE, nullptr, plugin->typeCode);
        // Nothing has been attached or registered at this point, so leaving is enough; the unique
        // pointer frees the writer.
        if (w->participantData == nullptr) {
            WRITER_LOG(VOX_LOG_CREATION_FAILURE_s, "type plug-in participant data");
            setReason(reason, DAVE_RETCODE_ERROR);
            return nullptr;
        }
    }
    if (plugin->onEndpointAttached != nullptr) {
        DAVETypePluginEndpointInfo info{};
        info.endpointKind = DAVE_TYPE_PLUGIN_ENDPOINT_KIND_WRITER;
        info.initialSampleCount = qos->resourceLimits.sampleAllocation.initial;
        info.maximumSampleCount = qos->resourceLimits.sampleAllocation.maximal;
        info.typePlugin = plugin;
        // The endpoint data is what the plug-in's functions get as their first argument from here
        // on, so it is made before anything can serialize or copy a sample.
        w->endpointData = plugin->onEndpointAttached(w->participantData, &info, VOX_TRUE, nullptr, nullptr);
        if (w->endpointData == nullptr) {
            WRITER_LOG(VOX_LOG_CREATION_FAILURE_s, "type plug-in endpoint data");
            // Done by hand, since the helper that undoes both attachments is defined only below.
            if (plugin->onParticipantDetached != nullptr && w->participantData != nullptr) {
                plugin->onParticipantDetached(w->participantData);
            }
            setReason(reason, DAVE_RETCODE_ERROR);
            return nullptr;
        }
    }
    // Undoes the attachments in the opposite order, endpoint before participant. Used by the
    // failures that follow; destroyLocalWriter does the same for a finished writer.
    auto detachType = [&]() {
        if (plugin->onEndpointDetached != nullptr && w->endpointData != nullptr) {
            plugin->onEndpointDetached(w->endpointData);
        }
        if (plugin->onParticipantDetached != nullptr && w->participantData != nullptr) {
            plugin->onParticipantDetached(w->participantData);
        }
    };

    DAVEPsEndpointProperty property{};
    property.topicName = topicName;
    property.typeName = typeName;
    property.entityName = qos->publicationName.name;
    // Sets *reason itself when it fails, so only the type has to be detached afterwards.
    w->endpoint = DAVEParticipant_createLocalEndpoint(participant, reason, needEnable, group, &property, listener,
                                                      mask, worker);
    if (w->endpoint == nullptr) {
        detachType();
        return nullptr;
    }
    // The object id: the caller's key when given, else the one chosen with the endpoint; the kind
    // octet from the caller or from the type.
    {
        std::lock_guard<std::mutex> lock(w->service->table);
        uint32_t kindOctet = objectId & 0xFFu;
        // The low octet is the entity kind: 2 for a writer with key and 3 for one without, unless
        // the caller gave its own.
        if (kindOctet == 0) {
            kindOctet = w->keyed ? 0x02u : 0x03u;
        }
        const uint32_t key = (objectId >> 8) != 0 ? (objectId >> 8) : (w->endpoint->guid.value[3] >> 8);
        // With no object id given, an endpoint word of 0x00000500 and a keyed type, the id becomes
        // 0x00000502. A given id of 0x00001207 is taken as it is. The GUID must be settled here,
        // before anyone announces it.
        w->endpoint->guid.value[3] = (key << 8) | kindOctet;
        w->objectId = w->endpoint->guid.value[3];
    }
    // Counts the writer as a user of the type. The later failure path and the destruction take
    // this back with -1.
    DAVEParticipant_useType(participant, typeName, 1, worker);
    w->flowController = qos->publishMode.flowController;
    if (w->flowController != nullptr) {
        try {
            w->async = std::make_shared<AsyncState>();
            // The number is what the flow controller knows this writer by: it goes into each job
            // and into the detaching at the end.
            w->source = g_nextSource.fetch_add(1);
            w->async->maxBlocking = toMilliseconds(qos->reliability.maxBlockingTime, std::chrono::hours(24 * 365));
            if (qos->topicQueryDispatch.enable != 0) {
                w->async->dispatchingWriter = w.get();
            }
            std::lock_guard<std::mutex> lock(g_asyncMutex);
            g_async[w->source] = w->async;
        } catch (const std::bad_alloc &) {
            DAVEParticipant_useType(participant, typeName, -1, worker);
            DAVEParticipant_destroyLocalEndpoint(participant, nullptr, group, w->endpoint, worker);
            detachType();
            setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
            return nullptr;
        }
        // Comes after the registration has worked, so the failure path above has no source to
        // detach.
        DAVEFlowController_attachSource(w->flowController);
    }
    // From here on the writer is complete, and destroyLocalWriter can take it apart, which the
    // next failure path makes use of.
    DAVEPsWriter *writer = w.release();
    try {
        std::lock_guard<std::mutex> lock(g_writerMutex);
        // The last step: with it the writer can be found through its endpoint and its group, and
        // it is ready for that.
        g_writers[writer->endpoint] = writer;
    } catch (const std::bad_alloc &) {
        DAVEParticipant_destroyLocalWriter(participant, nullptr, group, writer, worker);
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return nullptr;
    }
    setReason(reason, DAVE_RETCODE_OK);
    return writer;
}

VOXBoolean DAVEParticipant_destroyLocalWriter(DAVEParticipant *participant, DAVEReturnCode_t *reason,
                                              DAVEPsGroup *group, DAVEPsWriter *writer, ZIZOWorker *worker)
{
    // The writer must belong to the participant given, and to the group when one is given. A null
    // group is accepted, and the writer's own is used.
    if (participant == nullptr || writer == nullptr || worker == nullptr || writer->participant != participant ||
        (group != nullptr && group != writer->group)) {
        WRITER_LOG_BAD_PARAMETER(writer == nullptr ? "writer" : "participant or group");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    {
        std::lock_guard<std::mutex> lock(g_writerMutex);
        // First of all, so that lookups by endpoint and the waits and releases of the group no
        // longer find the writer while it is taken apart.
        g_writers.erase(writer->endpoint);
    }
    dave::unregisterTopicQueryWriter(writer);
    dave::instanceStateWriterDestroyed(writer);
    // The deadline thread uses the instances and calls listeners, so it has to be gone before
    // either is.
    writer->stopDeadlineThread();
    // The engine writer goes first: its listener calls in progress end before it returns.
    std::shared_ptr<rtps::Writer> engine;
    {
        std::lock_guard<std::mutex> lock(writer->mutex);
        // Moved out under the lock: from now on a write that still arrives finds no engine and is
        // refused. The local pointer keeps the engine writer alive for the last flush.
        engine = std::move(writer->engine);
    }
    if (engine != nullptr && engine->flushBatch() && writer->qos.reliability.kind == DAVE_RELIABILITY_RELIABLE) {
        // What was written goes out before the writer is gone. Sent just before the readers
        // learn that the writer is gone, it could be dropped by a reader that learns it first:
        // the readers get up to max_blocking_time to acknowledge it.
        (void)engine->waitForAcknowledgments(
                toMilliseconds(writer->qos.reliability.maxBlockingTime, std::chrono::seconds(10)));
    }
    if (writer->flowController != nullptr) {
        // Tells the controller that the source has gone. Jobs it runs all the same find no
        // registry entry once that is erased below.
        DAVEFlowController_detachSource(writer->flowController, writer->source);
        {
            std::lock_guard<std::mutex> lock(g_asyncMutex);
            g_async.erase(writer->source);
        }
        // A send already taken by the controller's thread finishes before the writer goes.
        std::unique_lock<std::mutex> lock(writer->async->mutex);
        // Changes still queued are dropped. Only the one in progress is waited for, as its send
        // uses the state and the engine writer.
        writer->async->queue.clear();
        writer->async->drained.wait(lock, [&] { return !writer->async->sending; });
        writer->async->engine.reset();
    }
    if (engine != nullptr) {
        // The id is read before the pointer is let go, since the participant deletes the writer by
        // its id.
        const rtps::EntityId id = engine->guid().entityId;
        engine.reset();
        dave::withEngine(participant, [&](rtps::Participant &e) { e.deleteWriter(id); });
    }
    // Keys and loans are freed while the plug-in is still attached, because deleting a sample
    // takes the endpoint data. Any loan the application still holds is invalid after this.
    for (auto &entry : writer->instances) {
        freeKey(writer, entry.second.key);
    }
    writer->instances.clear();
    for (void *loan : writer->loans) {
        freeKey(writer, loan);
    }
    writer->loans.clear();
    DAVETypePlugin *plugin = writer->plugin;
    if (plugin->onEndpointDetached != nullptr && writer->endpointData != nullptr) {
        plugin->onEndpointDetached(writer->endpointData);
    }
    if (plugin->onParticipantDetached != nullptr && writer->participantData != nullptr) {
        plugin->onParticipantDetached(writer->participantData);
    }
    DAVEParticipant_useType(participant, writer->typeName.c_str(), -1, worker);
    DAVEReturnCode_t why = DAVE_RETCODE_OK;
    // Keeps its own outcome variable, so that *reason is written only on failure.
    VOXBoolean ok = DAVEParticipant_destroyLocalEndpoint(participant, &why, writer->group, writer->endpoint, worker);
    // The writer is deleted whether or not the endpoint could be, so the caller must not use the
    // pointer again even after a false result.
    delete writer;
    if (!ok) {
        setReason(reason, why);
    }
    return ok;
}

VOXBoolean DAVEPsWriter_enable(DAVEPsWriter *self, DAVEReturnCode_t *reason, ZIZOWorker *worker)
{
    if (writerOf(self, reason) == nullptr) {
        return VOX_FALSE;
    }
    return DAVEPsEndpoint_enable(self->endpoint, reason, worker);
}

}  // extern "C"

void vox::dave::forgetWriterGroup(const DAVEPsGroup *group)
{
    // To be called when a group goes away, possibly with publications still suspended. Without it
    // the entry would stay, keep g_anyHold set and make each write of the process take the group
    // lock.
    std::lock_guard<std::mutex> lock(g_groupMutex);
    g_groups.erase(group);
    noteHolds();
}

bool vox::dave::enableWriterEngine(DAVEPsWriter *self, DAVEReturnCode_t *reason, ZIZOWorker *worker)
{
    // Not the send mutex: the engine may call the match listener on this thread, and a listener
    // may write.
    std::lock_guard<std::mutex> enabling(self->enableMutex);
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        // Enabling twice is no error. The check is made under enableMutex, so two threads cannot
        // both get past it and make two engine writers.
        if (self->engine != nullptr) {
            return VOX_TRUE;
        }
    }
    // A writer can be enabled only after the participant and the publisher that contain it.
    if (!DAVEParticipant_isEnabled(self->participant) || !DAVEPsGroup_isEnabled(self->group)) {
        setReason(reason, DAVE_RETCODE_NOT_ENABLED);
        return VOX_FALSE;
    }
    DAVEPsGroupProperty groupProperty{};
    DAVEPsGroup_getProperty(self->group, &groupProperty, worker);
    rtps::WriterConfig config;
    if (!announcedQos(self->qos, groupProperty, &config.qos)) {
        WRITER_LOG(VOX_LOG_INCONSISTENT_PROPERTY_s, "writer QoS");
        setReason(reason, DAVE_RETCODE_INCONSISTENT_POLICY);
        return VOX_FALSE;
    }
    try {
        // The object id settled at creation, so the engine writer has the same GUID as the
        // endpoint of the presentation layer.
        config.entityId.value = self->objectId;
        config.topicName = DAVEPsEndpoint_getTopicName(self->endpoint);
        config.payloadProtection = dave::payloadProtectionFor(self->participant, config.topicName, true);
        config.submessageProtection = dave::submessageProtectionFor(self->participant, config.topicName, true);
        config.typeName = self->typeName;
        config.type = dave::localTypeOf(self->plugin != nullptr ? self->plugin->typeCode : nullptr);
        config.userData = self->userData;
        config.topicData = dave::topicDataOf(self->participant, config.topicName);
        config.groupData = dave::groupDataOf(self->group);
        config.entityName = self->publicationName;
        config.dataTags = self->dataTags;
        config.maxSamples = self->qos.maxSamples;
        // The window is passed on only when the per-instance limit really applies, that is, when
        // writes may have to wait for single acknowledgments.
        if (limitsInstanceRoom(self)) {
            config.acknowledgmentWindow = self->qos.resourceLimits.maxSamplesPerInstance;
        }
        // From its creation on the engine may report matches to this writer, even before
        // createWriter has returned. What the handlers use must be in place by then.
        config.matchListener = self;
        config.applicationAcknowledgment = self->qos.reliability.acknowledgmentMode != 0;
        config.batch = batchOf(self->qos.batch);
        config.requiredGroups = self->requiredGroups;
        config.channels = self->channelLocators;
        if (self->qos.unicastLocatorsUnset == 0 && self->qos.unicastLocators.count > 0) {
            config.unicastLocators = dave::toEngine(self->qos.unicastLocators);
        }
        // Kept if an earlier attempt to enable failed, and used again by the next.
        if (self->filters == nullptr) {
            self->filters = std::make_unique<dave::WriterFilterSet>(self->participant, self->typeName);
        }
        // A stateless writer leaves the heartbeat and reliability settings at the engine's
        // defaults.
        if ((self->qos.protocol.endpointFlags & DAVE_ENDPOINT_FLAG_STATELESS) == 0) {
            (void)dave::toEngine(self->qos.protocol.reliableWriter, &config.heartbeatPeriod, &config.protocol);
        }
        std::shared_ptr<rtps::Writer> engine;
        if (!dave::withEngine(self->participant,
                              [&](rtps::Participant &e) {
                                  // Attached before the engine writer is made, so that a reader
                                  // matched during the creation already finds working filters and
                                  // a known participant.
                                  self->filters->attach(&e, rtps::Guid{e.guidPrefix(), config.entityId});
                                  self->engineParticipant = &e;
                                  engine = e.createWriter(config);
                              })) {
            setReason(reason, DAVE_RETCODE_NOT_ENABLED);
            return false;
        }
        if (engine == nullptr) {
            WRITER_LOG(VOX_LOG_CREATION_FAILURE_s, "engine writer");
            setReason(reason, DAVE_RETCODE_ERROR);
            return VOX_FALSE;
        }
        std::lock_guard<std::mutex> lock(self->mutex);
        // Only now do writes get through; until here they saw no engine. The asynchronous state
        // gets the same pointer while the writer's lock is held, so the two do not disagree.
        self->engine = std::move(engine);
        if (self->async != nullptr) {
            std::lock_guard<std::mutex> asyncLock(self->async->mutex);
            self->async->engine = self->engine;
        }
    } catch (const std::bad_alloc &) {
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return VOX_FALSE;
    }
    // The steps from here on need the engine writer in place: the deadline thread, topic queries
    // and instance-state answers all look it up.
    self->startDeadlineThread();
    if (self->qos.topicQueryDispatch.enable != 0) {
        dave::registerTopicQueryWriter(self, self->participant, self->qos);
    }
    if (auto made = dave::writerEngine(self)) {
        dave::instanceStateWriterEnabled(self, made->guid(), DAVEPsEndpoint_getTopicName(self->endpoint));
    }
    return true;
}

/* An enabled writer announces its changeable policies, user data, topic data and group data as they
 * are now (the engine tells the discovery plug-ins when they differ from what it announced). */
void vox::dave::announceWriterChanges(DAVEPsWriter *w, ZIZOWorker *worker)
{
    std::shared_ptr<rtps::Writer> engine;
    // Works on copies, so that neither the group, the participant nor the engine is called with
    // the writer's mutex held.
    DAVEPsWriterQos qos;
    std::vector<uint8_t> userData;
    {
        std::lock_guard<std::mutex> lock(w->mutex);
        // A writer that is not enabled has announced nothing, and enabling it will use the values
        // current at that time.
        if (w->engine == nullptr) {
            return;
        }
        engine = w->engine;
        qos = w->qos;
        // Taken from the writer's vector and not through the copied QoS, whose buffer pointer
        // refers to storage that another setQos may replace.
        userData = w->userData;
    }
    DAVEPsGroupProperty groupProperty{};
    DAVEPsGroup_getProperty(w->group, &groupProperty, worker);
    disc::EndpointQos announced;
    if (!announcedQos(qos, groupProperty, &announced)) {
        return;
    }
    const std::vector<uint8_t> topicData =
            dave::topicDataOf(w->participant, DAVEPsEndpoint_getTopicName(w->endpoint));
    const std::vector<uint8_t> groupData = dave::groupDataOf(w->group);
    // Identifies the announcement to change. The callback replaces the four parts that can change
    // and leaves the rest of the endpoint data alone.
    const rtps::Guid guid = engine->guid();
    (void) dave::withEngine(w->participant, [&](rtps::Participant &participant) {
        (void) participant.updateLocalEndpoint(guid, [&](disc::EndpointData &data) {
            data.qos = announced;
            data.userData = userData;
            data.topicData = topicData;
            data.groupData = groupData;
        });
    });
}

bool vox::dave::topicQueryWriterView(DAVEPsWriter *writer, TopicQueryWriterView *view)
{
    std::lock_guard<std::mutex> lock(writer->mutex);
    // The view makes sense only with an engine writer; before that it is left untouched and the
    // answer is false.
    if (writer->engine == nullptr) {
        return false;
    }
    view->engine = writer->engine;
    view->participant = writer->participant;
    view->plugin = writer->plugin;
    view->endpointData = writer->endpointData;
    view->topicName = DAVEPsEndpoint_getTopicName(writer->endpoint);
    view->typeName = writer->typeName.c_str();
    return true;
}

extern "C" {

VOXBoolean DAVEPsWriter_isEnabled(const DAVEPsWriter *self)
{
    return self != nullptr ? DAVEPsEndpoint_isEnabled(self->endpoint) : VOX_FALSE;
}

DAVEPsEndpoint *DAVEPsWriter_getEndpoint(const DAVEPsWriter *self)
{
    return self != nullptr ? self->endpoint : nullptr;
}

DAVEPsWriter *DAVEPsWriter_fromEndpoint(const DAVEPsEndpoint *endpoint)
{
    if (endpoint == nullptr) {
        return nullptr;
    }
    // The lock covers the lookup only. The pointer does not keep the writer alive, so the caller
    // must know that it is not being destroyed.
    std::lock_guard<std::mutex> lock(g_writerMutex);
    auto found = g_writers.find(endpoint);
    return found != g_writers.end() ? found->second : nullptr;
}

void *DAVEPsWriter_getUserObject(const DAVEPsWriter *self)
{
    return self != nullptr ? DAVEPsEndpoint_getUserObject(self->endpoint) : nullptr;
}

DAVEPsGroup *DAVEPsWriter_getGroup(const DAVEPsWriter *self)
{
    return self != nullptr ? self->group : nullptr;
}

void DAVEPsWriter_getGuid(const DAVEPsWriter *self, DAVEGuid *guid)
{
    if (self != nullptr) {
        DAVEPsEndpoint_getGuid(self->endpoint, guid);
    }
}

void DAVEPsWriter_getInstanceHandle(const DAVEPsWriter *self, DAVEInstanceHandle *handle)
{
    // The writer's own handle is its GUID in octets, the same form in which its readers are
    // reported.
    if (self != nullptr && handle != nullptr) {
        *handle = handleOf(dave::toEngine(self->endpoint->guid));
    }
}

const char *DAVEPsWriter_getTopicName(const DAVEPsWriter *self)
{
    return self != nullptr ? DAVEPsEndpoint_getTopicName(self->endpoint) : nullptr;
}

const char *DAVEPsWriter_getTypeName(const DAVEPsWriter *self)
{
    return self != nullptr ? self->typeName.c_str() : nullptr;
}

VOXBoolean DAVEPsWriter_isXcdr2(const DAVEPsWriter *self)
{
    return self != nullptr && self->xcdr2 ? VOX_TRUE : VOX_FALSE;
}

uint32_t DAVEPsWriter_getSecurityAttributesMask(const DAVEPsWriter *self)
{
    if (self == nullptr) {
        return 0;
    }
    // The method is const for its callers, but the lock has to change the mutex, hence the cast.
    std::lock_guard<std::mutex> lock(const_cast<DAVEPsWriter *>(self)->mutex);
    return self->qos.security.mask;
}

int32_t DAVEPsWriter_getKeyKind(const DAVEPsWriter *self)
{
    return self != nullptr && self->keyed ? DAVE_TYPE_PLUGIN_USER_KEY : DAVE_TYPE_PLUGIN_NO_KEY;
}

uint32_t DAVEPsWriter_getStatusChange(DAVEPsWriter *self, ZIZOWorker *worker)
{
    return self != nullptr ? DAVEPsEndpoint_getStatusChanges(self->endpoint, 0, worker) : 0;
}

void *DAVEPsWriter_getEndpointData(DAVEPsWriter *self, ZIZOWorker * /*worker*/)
{
    return self != nullptr ? self->endpointData : nullptr;
}

VOXBoolean DAVEPsWriter_getQos(const DAVEPsWriter *self, DAVEPsWriterQos *qos, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || qos == nullptr) {
        WRITER_LOG_BAD_PARAMETER(self == nullptr ? "self" : "qos");
        return VOX_FALSE;
    }
    // The copy is a shallow one: the user data and name pointers in it refer to the writer's own
    // storage. They are good until setQos replaces the user data or the writer is destroyed.
    std::lock_guard<std::mutex> lock(const_cast<DAVEPsWriter *>(self)->mutex);
    *qos = self->qos;
    return VOX_TRUE;
}

VOXBoolean DAVEPsWriter_setQos(DAVEPsWriter *self, DAVEReturnCode_t *reason, const DAVEPsWriterQos *qos,
                               ZIZOWorker *worker)
{
    if (writerOf(self, reason) == nullptr) {
        return VOX_FALSE;
    }
    if (qos == nullptr) {
        WRITER_LOG_BAD_PARAMETER("qos");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    std::vector<uint8_t> userData;
    try {
        if (qos->userData.buffer != nullptr && qos->userData.length > 0) {
            // Copied before anything is changed, so that running out of memory leaves the writer
            // with its old policies.
            userData.assign(qos->userData.buffer, qos->userData.buffer + qos->userData.length);
        }
    } catch (const std::bad_alloc &) {
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return VOX_FALSE;
    }
    std::shared_ptr<rtps::Writer> batchEngine;
    std::shared_ptr<rtps::Writer> protocolEngine;
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        const DAVEPsWriterQos &old = self->qos;
        // Only noted here and used at the end, since the call into the engine must wait until the
        // lock is released and the policies have been accepted.
        if (self->engine != nullptr && !sameBatch(old.batch, qos->batch)) {
            batchEngine = self->engine;
        }
        if (self->engine != nullptr) {
            // The policies that are fixed once the engine writer exists. One difference refuses
            // the whole call, and the changeable ones keep their old values too. Before enabling,
            // none of this is checked.
            const bool same =
                    old.reliability.kind == qos->reliability.kind && old.durability.kind == qos->durability.kind &&
                    old.history.kind == qos->history.kind && old.history.depth == qos->history.depth &&
                    old.maxSamples == qos->maxSamples &&
                    old.resourceLimits.instanceAllocation.maximal == qos->resourceLimits.instanceAllocation.maximal &&
                    old.resourceLimits.maxSamplesPerInstance == qos->resourceLimits.maxSamplesPerInstance &&
                    old.liveliness.kind == qos->liveliness.kind &&
                    osapi::compare(old.liveliness.leaseDuration, qos->liveliness.leaseDuration) == 0 &&
                    old.ownership.kind == qos->ownership.kind &&
                    old.destinationOrder.kind == qos->destinationOrder.kind &&
                    old.representation.length == qos->representation.length &&
                    sameCompression(old.representation.compressionSettings, qos->representation.compressionSettings) &&
                    std::equal(old.representation.value, old.representation.value + std::min<uint32_t>(
                                                                 old.representation.length, DAVE_DATA_REPRESENTATION_MAX),
                               qos->representation.value) &&
                    old.publishMode.flowController == qos->publishMode.flowController;
            if (!same) {
                WRITER_LOG(VOX_LOG_SET_FAILURE_s, "immutable writer policy");
                setReason(reason, DAVE_RETCODE_IMMUTABLE_POLICY);
                return VOX_FALSE;
            }
        }
        // These may change at any time. They are taken over one by one, so the pointers and
        // policies fixed at creation are not overwritten by the caller's record.
        DAVEPsWriterQos &q = self->qos;
        q.deadline = qos->deadline;
        q.latencyBudget = qos->latencyBudget;
        q.lifespan = qos->lifespan;
        q.ownershipStrength = qos->ownershipStrength;
        q.transportPriority = qos->transportPriority;
        q.writerDataLifecycle = qos->writerDataLifecycle;
        q.reliability.maxBlockingTime = qos->reliability.maxBlockingTime;
        q.publishMode.publicationPriority = qos->publishMode.publicationPriority;
        q.batch = qos->batch;
        // The reliable-writer settings mean nothing to a stateless writer, so they are neither
        // stored nor sent on.
        if ((q.protocol.endpointFlags & DAVE_ENDPOINT_FLAG_STATELESS) == 0) {
            q.protocol.reliableWriter = qos->protocol.reliableWriter;
            protocolEngine = self->engine;
        }
        // Follows the policy, as the cached flag is what writes and isBatching look at.
        self->batching.store(qos->batch.enable != 0, std::memory_order_relaxed);
        // Without an engine writer nothing has been announced, so the policies that were compared
        // above can still be replaced. What is derived from them is worked out again at the end of
        // this block.
        if (self->engine == nullptr) {
            q.reliability = qos->reliability;
            q.durability.kind = qos->durability.kind;
            q.history = qos->history;
            q.maxSamples = qos->maxSamples;
            q.resourceLimits = qos->resourceLimits;
            q.liveliness = qos->liveliness;
            q.ownership = qos->ownership;
            q.destinationOrder = qos->destinationOrder;
            q.representation = qos->representation;
            self->xcdr2 = q.representation.length > 0 && q.representation.value[0] == 2;
            self->encapsulationId = self->xcdr2 ? VOX_CDR_ENCAPSULATION_ID_CDR2_LE : VOX_CDR_ENCAPSULATION_ID_CDR_LE;
            self->roomLimited.store(limitsInstanceRoom(self), std::memory_order_relaxed);
        }
        self->userData = std::move(userData);
        // Moving the new data in may have replaced the storage, so the pointer in the QoS has to
        // be set again.
        q.userData.buffer = self->userData.empty() ? nullptr : self->userData.data();
        q.userData.maximum = static_cast<uint32_t>(self->userData.size());
        q.userData.length = static_cast<uint32_t>(self->userData.size());
        if (self->async != nullptr) {
            std::lock_guard<std::mutex> asyncLock(self->async->mutex);
            // The asynchronous sends read their own copy of this time and would otherwise go on
            // with the old one.
            self->async->maxBlocking = toMilliseconds(q.reliability.maxBlockingTime, std::chrono::hours(24 * 365));
        }
    }
    if (batchEngine != nullptr) {
        // The samples batched under the old settings go out first (outside the writer's lock:
        // the engine may wait for a write in progress).
        batchEngine->setBatch(batchOf(qos->batch));
    }
    if (protocolEngine != nullptr) {
        rtps::WriterConfig protocol;
        // The engine is told only when the settings can be translated.
        if (dave::toEngine(qos->protocol.reliableWriter, &protocol.heartbeatPeriod, &protocol.protocol)) {
            protocolEngine->setProtocol(protocol);
        }
    }
    // Ends the current wait of the deadline thread, which then works with the new period.
    self->deadlineWake.notify_all();
    bool enabled = false;
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        enabled = self->engine != nullptr;
    }
    if (enabled) {
        // Needed when the deadline was infinite until now: the writer then has no thread yet.
        self->startDeadlineThread();
        dave::announceWriterChanges(self, worker);
    }
    return VOX_TRUE;
}

VOXBoolean DAVEPsWriter_setListener(DAVEPsWriter *self, DAVEReturnCode_t *reason, const DAVEPsListener *listener,
                                    uint32_t mask, ZIZOWorker *worker)
{
    if (writerOf(self, reason) == nullptr) {
        return VOX_FALSE;
    }
    return DAVEPsEndpoint_setListener(self->endpoint, reason, listener, mask, worker);
}

VOXBoolean DAVEPsWriter_callListener(DAVEPsWriter *self, DAVEReturnCode_t *reason, uint32_t mask, ZIZOWorker *worker)
{
    if (writerOf(self, reason) == nullptr) {
        return VOX_FALSE;
    }
    // Only statuses that have changed and that the caller's mask asks for lead to a call.
    const uint32_t changes = DAVEPsEndpoint_getStatusChanges(self->endpoint, 0, worker) & mask;
    DAVELivelinessLostStatus lost{};
    DAVEOfferedDeadlineMissedStatus deadline{};
    DAVEOfferedIncompatibleQosStatus incompatible{};
    DAVEPublicationMatchedStatus matched{};
    {
        // Copies all four in one locked step and calls afterwards, because dispatch and the
        // listeners take the lock themselves.
        std::lock_guard<std::mutex> lock(self->mutex);
        lost = self->livelinessLost;
        deadline = self->deadlineMissed;
        incompatible = self->incompatible;
        matched = self->publicationMatched;
    }
    if ((changes & DAVE_STATUS_OFFERED_DEADLINE_MISSED) != 0) {
        self->dispatch(DAVE_PS_LISTENER_OFFERED_DEADLINE_MISSED, DAVE_STATUS_OFFERED_DEADLINE_MISSED, &deadline);
    }
    if ((changes & DAVE_STATUS_OFFERED_INCOMPATIBLE_QOS) != 0) {
        self->dispatch(DAVE_PS_LISTENER_OFFERED_INCOMPATIBLE_QOS, DAVE_STATUS_OFFERED_INCOMPATIBLE_QOS, &incompatible);
    }
    if ((changes & DAVE_STATUS_LIVELINESS_LOST) != 0) {
        self->dispatch(DAVE_PS_LISTENER_LIVELINESS_LOST, DAVE_STATUS_LIVELINESS_LOST, &lost);
    }
    if ((changes & DAVE_STATUS_PUBLICATION_MATCHED) != 0) {
        self->dispatch(DAVE_PS_LISTENER_PUBLICATION_MATCHED, DAVE_STATUS_PUBLICATION_MATCHED, &matched);
    }
    return VOX_TRUE;
}

/* ---- Writing ----------------------------------------------------------------------------------- */

namespace {

/* A write hands what it sends to readers of this process over on the writing thread, once it
 * has let go of every lock (the readers' listeners run here, as they would on a receive thread),
 * unless the thread holds an exclusive area (a listener's, say): a reader's listener may need an
 * area below it, so those samples take the transport and a receive thread. The API's write
 * passes no worker (it needs none): the thread's worker is then looked up, without making one
 * (a thread without a worker holds no area). */
class LocalHandOver {
public:
    // Meant as a local variable declared before the call to writeChange. It is destroyed after
    // that call has returned and let go of its locks, which is what puts the hand-over at the end.
    LocalHandOver(const DAVEPsWriter *w, ZIZOWorker *worker)
    {
        // A null writer gets no scope; the write that follows reports it.
        if (w != nullptr && holdsNoArea(w, worker)) {
            scope_.emplace();
        }
    }

private:
    static bool holdsNoArea(const DAVEPsWriter *w, ZIZOWorker *worker)
    {
        if (worker == nullptr) {
            ZIZOWorkerFactory *factory = DAVEParticipant_getWorkerFactory(w->participant);
            if (factory == nullptr) {
                // Without a factory from the participant the process-wide one is asked, so a
                // thread that holds an area is still recognised.
                factory = ZIZOWorkerGlobals_getWorkerFactory();
            }
            worker = factory != nullptr ? ZIZOWorkerFactory_getWorkerPerThread(factory) : nullptr;
        }
        // Holding no area at all is the condition. It is tested before the write, on the thread
        // that will run the readers' listeners.
        return worker == nullptr || ZIZOWorker_getHighestHeldLevel(worker) == ZIZO_EXCLUSIVE_AREA_LEVEL_NONE;
    }

    // Set only when the hand-over may happen on this thread; its lifetime is the time in which
    // samples are collected for it.
    std::optional<rtps::LocalDeliveryScope> scope_;
};

}  // namespace

VOXBoolean DAVEPsWriter_writeInternal(DAVEPsWriter *self, void * /*unused*/, DAVEReturnCode_t *reason,
                                      int32_t /*session*/, const DAVEGuid * /*destination*/,
                                      const DAVESampleIdentity *identity, const void *data,
                                      DAVEWriteParams *params, ZIZOWorker *worker)
{
    // Must stay a named variable. As a temporary it would be gone before the write began.
    const LocalHandOver handOver(self, worker);
    return writeChange(self, reason, rtps::ChangeKind::Alive, data, params, "write", identity);
}

VOXBoolean DAVEPsWriter_disposeInternal(DAVEPsWriter *self, DAVEReturnCode_t *reason,
                                        const DAVEGuid * /*destination*/, const DAVESampleIdentity *identity,
                                        const void *data, DAVEWriteParams *params, ZIZOWorker *worker)
{
    const LocalHandOver handOver(self, worker);
    return writeChange(self, reason, rtps::ChangeKind::Disposed, data, params, "dispose", identity);
}

VOXBoolean DAVEPsWriter_unregisterInstanceInternal(DAVEPsWriter *self, DAVEReturnCode_t *reason,
                                                   const DAVEGuid * /*destination*/, const void *data,
                                                   const DAVESampleIdentity *identity, DAVEWriteParams *params,
                                                   ZIZOWorker *worker)
{
    const LocalHandOver handOver(self, worker);
    rtps::ChangeKind kind = rtps::ChangeKind::Unregistered;
    if (self != nullptr) {
        // The policy is read in a locked step of its own, because writeChange takes the same
        // mutex. A null writer passes through, so that the error is reported in one place.
        std::lock_guard<std::mutex> lock(self->mutex);
        if (self->qos.writerDataLifecycle.autodisposeUnregisteredInstances != 0) {
            kind = rtps::ChangeKind::DisposedUnregistered;
        }
    }
    return writeChange(self, reason, kind, data, params, "unregister", identity);
}

VOXBoolean DAVEPsWriter_writeBatchInternal(DAVEPsWriter *self, DAVEReturnCode_t *reason, int32_t changeKind,
                                           int32_t session, const DAVEGuid *destination,
                                           const DAVESampleIdentity *identity, const void *data, void * /*batchState*/,
                                           DAVEWriteParams *params, ZIZOWorker *worker)
{
    // Sends each kind to the matching function. The unregister function takes the data before the
    // identity, the other two the identity first.
    switch (changeKind) {
    case DAVE_CHANGE_KIND_WRITE:
        return DAVEPsWriter_writeInternal(self, nullptr, reason, session, destination, identity, data, params, worker);
    case DAVE_CHANGE_KIND_DISPOSE:
        return DAVEPsWriter_disposeInternal(self, reason, destination, identity, data, params, worker);
    case DAVE_CHANGE_KIND_UNREGISTER:
        return DAVEPsWriter_unregisterInstanceInternal(self, reason, destination, data, identity, params, worker);
    default:
        WRITER_LOG_BAD_PARAMETER("changeKind");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
}

VOXBoolean DAVEPsWriter_isBatching(const DAVEPsWriter *self)
{
    if (self == nullptr) {
        return VOX_FALSE;
    }
    // A relaxed load is enough, since nothing else is read on the strength of it.
    return self->batching.load(std::memory_order_relaxed) ? VOX_TRUE : VOX_FALSE;
}

VOXBoolean DAVEPsWriter_flushBatchInternal(DAVEPsWriter *self, DAVEReturnCode_t *reason, VOXBoolean /*flush*/,
                                           ZIZOWorker * /*worker*/)
{
    if (writerOf(self, reason) == nullptr) {
        return VOX_FALSE;
    }
    std::shared_ptr<rtps::Writer> engine;
    std::chrono::milliseconds blocking{0};
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        engine = self->engine;
        // An infinite blocking time becomes ten seconds here, not the year that writes use, so
        // that a flush comes back.
        blocking = toMilliseconds(self->qos.reliability.maxBlockingTime, std::chrono::seconds(10));
    }
    if (engine == nullptr) {
        // Nothing was written before the writer was enabled: nothing waits.
        setReason(reason, DAVE_RETCODE_OK);
        return VOX_TRUE;
    }
    // An asynchronous writer's writes join the batch when the flow controller runs them: those
    // queued now belong to this flush (waited for up to max_blocking_time).
    if (self->async != nullptr && !waitAsync(self, blocking)) {
        // Even when the queue did not drain in time, what has reached the batch goes out; the
        // time-out tells that more may follow.
        engine->flushBatch();
        setReason(reason, DAVE_RETCODE_TIMEOUT);
        return VOX_FALSE;
    }
    engine->flushBatch();
    setReason(reason, DAVE_RETCODE_OK);
    return VOX_TRUE;
}

VOXBoolean DAVEPsWriter_registerInstance(DAVEPsWriter *self, DAVEInstanceHandle *handle, const void *data,
                                         const VOXNtpTime * /*sourceTimestamp*/, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || handle == nullptr || data == nullptr) {
        WRITER_LOG_BAD_PARAMETER(self == nullptr ? "self" : handle == nullptr ? "handle" : "data");
        return VOX_FALSE;
    }
    rtps::KeyHash keyHash{};
    if (!keyHashOf(self, data, &keyHash)) {
        WRITER_LOG(VOX_LOG_ANY_FAILURE_s, "key hash of the sample");
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    DAVEReturnCode_t why = DAVE_RETCODE_OK;
    // Finds the instance or makes it. Registering one that is known already is no error and gives
    // the same handle.
    Instance *instance = findInstance(self, keyHash, data, true, &why);
    if (instance == nullptr) {
        WRITER_LOG(VOX_LOG_ANY_FAILURE_s, "instance limit reached");
        return VOX_FALSE;
    }
    // Only an unregistered instance comes back to life here. A disposed one is still registered
    // and stays disposed until it is written again.
    if (!instance->registered) {
        instance->registered = true;
        instance->state = InstanceState::Alive;
    }
    refreshCache(self);
    *handle = instance->handle;
    return VOX_TRUE;
}

VOXBoolean DAVEPsWriter_lookupInstance(DAVEPsWriter *self, const void *keyHolder, DAVEInstanceHandle *handle,
                                       ZIZOWorker * /*worker*/)
{
    if (self == nullptr || keyHolder == nullptr || handle == nullptr) {
        WRITER_LOG_BAD_PARAMETER(self == nullptr ? "self" : keyHolder == nullptr ? "keyHolder" : "handle");
        return VOX_FALSE;
    }
    rtps::KeyHash keyHash{};
    if (!keyHashOf(self, keyHolder, &keyHash)) {
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    // Comes before the lookup, so an instance whose purge delay has run out is not found any more,
    // although no write has passed since.
    purgeLifecycle(self);
    auto found = self->instances.find(keyHash);
    // An unregistered instance counts as unknown, even while its entry is kept. *handle is left as
    // it was in that case.
    if (found == self->instances.end() || !found->second.registered) {
        return VOX_FALSE;
    }
    *handle = found->second.handle;
    return VOX_TRUE;
}

VOXBoolean DAVEPsWriter_getKey(DAVEPsWriter *self, DAVEReturnCode_t *reason, void *keyHolder,
                               const DAVEInstanceHandle *handle, ZIZOWorker * /*worker*/)
{
    if (writerOf(self, reason) == nullptr) {
        return VOX_FALSE;
    }
    if (keyHolder == nullptr || handle == nullptr || handle->isValid == 0) {
        WRITER_LOG_BAD_PARAMETER(keyHolder == nullptr ? "keyHolder" : "handle");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    rtps::KeyHash keyHash{};
    std::memcpy(keyHash.data(), handle->value, keyHash.size());
    std::lock_guard<std::mutex> lock(self->mutex);
    auto found = self->instances.find(keyHash);
    // An entry still kept is enough here: the key of an unregistered instance can be read until it
    // is purged or reclaimed.
    if (found == self->instances.end() || found->second.key == nullptr) {
        WRITER_LOG_BAD_PARAMETER("handle");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    // The key is copied into the caller's sample under the lock, which keeps the instance from
    // being erased meanwhile.
    if (self->plugin->copySample == nullptr ||
        !self->plugin->copySample(self->endpointData, keyHolder, found->second.key)) {
        setReason(reason, DAVE_RETCODE_ERROR);
        return VOX_FALSE;
    }
    return VOX_TRUE;
}

VOXBoolean DAVEPsWriter_getLoan(DAVEPsWriter *self, DAVEReturnCode_t *reason, void **sample, ZIZOWorker * /*worker*/)
{
    if (writerOf(self, reason) == nullptr) {
        return VOX_FALSE;
    }
    if (sample == nullptr) {
        WRITER_LOG_BAD_PARAMETER("sample");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        const int32_t maximal = self->qos.writerResourceLimits.loanedSampleAllocation.maximal;
        // A negative maximum sets no limit. Otherwise a sample counts from the moment it is lent
        // until it is written successfully or discarded.
        if (maximal >= 0 && static_cast<int64_t>(self->loans.size()) >= maximal) {
            setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
            return VOX_FALSE;
        }
    }
    // Made without the lock, so the plug-in's work does not hold up other threads. The sample
    // stays the writer's property while it is lent.
    void *loaned = self->plugin->createSample != nullptr ? self->plugin->createSample(self->endpointData) : nullptr;
    if (loaned == nullptr) {
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return VOX_FALSE;
    }
    try {
        std::lock_guard<std::mutex> lock(self->mutex);
        self->loans.insert(loaned);
    } catch (const std::bad_alloc &) {
        // A sample that could not be entered as a loan would have no owner, so it is freed at
        // once.
        freeKey(self, loaned);
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return VOX_FALSE;
    }
    *sample = loaned;
    return VOX_TRUE;
}

VOXBoolean DAVEPsWriter_discardLoan(DAVEPsWriter *self, DAVEReturnCode_t *reason, void *sample,
                                    ZIZOWorker * /*worker*/)
{
    if (writerOf(self, reason) == nullptr) {
        return VOX_FALSE;
    }
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        if (sample == nullptr || !isLoaned(self, sample)) {
            setReason(reason, DAVE_RETCODE_BUFFER_TOO_SMALL);
            return VOX_FALSE;
        }
    }
    // Looks the sample up once more under the lock. If a write on another thread took it in the
    // meantime, nothing is freed here.
    returnLoan(self, sample);
    return VOX_TRUE;
}

/* ---- Acknowledgments, liveliness, asynchronous publishing -------------------------------------- */

DAVEReturnCode_t DAVEPsWriter_waitForAcknowledgments(DAVEPsWriter *self, const VOXNtpTime *timeout,
                                                     ZIZOWorker * /*worker*/)
{
    if (self == nullptr || timeout == nullptr) {
        WRITER_LOG_BAD_PARAMETER(self == nullptr ? "self" : "timeout");
        return DAVE_RETCODE_BAD_PARAMETER;
    }
    std::shared_ptr<rtps::Writer> engine;
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        engine = self->engine;
    }
    if (engine == nullptr) {
        return DAVE_RETCODE_NOT_ENABLED;
    }
    // The limit holds for both waits together. With 500 ms allowed and 120 ms spent until the
    // queue was empty, 380 ms are left for the acknowledgments.
    const auto start = SteadyClock::now();
    const auto limit = toMilliseconds(*timeout, std::chrono::hours(24 * 365));
    // Queued asynchronous writes count as unacknowledged.
    if (!waitAsync(self, limit)) {
        return DAVE_RETCODE_TIMEOUT;
    }
    const auto left = limit - std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start);
    // If the first wait used up the time, 0 remains, and the engine just tells whether everything
    // is acknowledged now.
    return engine->waitForAcknowledgments(std::max(left, std::chrono::milliseconds(0))) ? DAVE_RETCODE_OK
                                                                                       : DAVE_RETCODE_TIMEOUT;
}

DAVEReturnCode_t DAVEPsWriter_waitForSampleAcknowledgment(DAVEPsWriter *self, const DAVESampleIdentity *identity,
                                                          const VOXNtpTime *timeout, ZIZOWorker *worker)
{
    if (identity == nullptr) {
        WRITER_LOG_BAD_PARAMETER("identity");
        return DAVE_RETCODE_BAD_PARAMETER;
    }
    if (self == nullptr || timeout == nullptr) {
        // Hands the null pointer on, so that the error is logged and answered by the one check
        // there.
        return DAVEPsWriter_waitForAcknowledgments(self, timeout, worker);
    }
    DAVEGuid own;
    DAVEPsWriter_getGuid(self, &own);
    // Only for a sample of this writer does its sequence number mean something to the engine.
    if (std::memcmp(own.value, identity->writerGuid.value, sizeof(own.value)) != 0) {
        // A sample of another writer (a virtual writer's): everything written so far.
        return DAVEPsWriter_waitForAcknowledgments(self, timeout, worker);
    }
    std::shared_ptr<rtps::Writer> engine;
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        engine = self->engine;
    }
    if (engine == nullptr) {
        return DAVE_RETCODE_NOT_ENABLED;
    }
    const auto start = SteadyClock::now();
    const auto limit = toMilliseconds(*timeout, std::chrono::hours(24 * 365));
    // The sample may still be in the queue and have no number in the engine, so the queue has to
    // drain before its number can be waited for.
    if (!waitAsync(self, limit)) {
        return DAVE_RETCODE_TIMEOUT;
    }
    engine->flushBatch();  // what waits in the batch cannot be acknowledged
    const auto left = limit - std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start);
    return engine->waitForAcknowledgmentsUpTo(dave::toEngine(identity->sequenceNumber),
                                              std::max(left, std::chrono::milliseconds(0)))
                   ? DAVE_RETCODE_OK
                   : DAVE_RETCODE_TIMEOUT;
}

DAVEReturnCode_t DAVEPsWriter_waitForAsynchPub(DAVEPsWriter *self, const VOXNtpTime *timeout, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || timeout == nullptr) {
        WRITER_LOG_BAD_PARAMETER(self == nullptr ? "self" : "timeout");
        return DAVE_RETCODE_BAD_PARAMETER;
    }
    if (!waitAsync(self, toMilliseconds(*timeout, std::chrono::hours(24 * 365)))) {
        return DAVE_RETCODE_TIMEOUT;
    }
    // Out means sent: what the queued writes left in the batch goes too.
    std::shared_ptr<rtps::Writer> engine;
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        engine = self->engine;
    }
    if (engine != nullptr) {
        // Done after the queue is empty, because the queued writes may have added to the batch
        // until then.
        engine->flushBatch();
    }
    return DAVE_RETCODE_OK;
}

DAVEReturnCode_t DAVEPsWriter_forceWaitForAcknowledgementsTrigger(DAVEPsWriter *self,
                                                                  const DAVESampleIdentity *identity,
                                                                  ZIZOWorker * /*worker*/)
{
    if (self == nullptr) {
        return DAVE_RETCODE_BAD_PARAMETER;
    }
    std::shared_ptr<rtps::Writer> engine;
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        engine = self->engine;
    }
    if (engine != nullptr) {
        // Without an identity no sample is named, and the engine is given no number to restrict it
        // to. Before the writer is enabled there is no engine to ask, and the call is a success
        // without effect.
        engine->unblockAcknowledgmentWaits(identity != nullptr
                                                   ? std::optional<rtps::SequenceNumber>(
                                                             dave::toEngine(identity->sequenceNumber))
                                                   : std::nullopt);
    }
    return DAVE_RETCODE_OK;
}

DAVEReturnCode_t DAVEWriter_isSampleAppAck(DAVEPsWriter *self, VOXBoolean *acknowledged,
                                           const DAVESampleIdentity *identity, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || acknowledged == nullptr || identity == nullptr) {
        WRITER_LOG_BAD_PARAMETER(self == nullptr ? "self" : acknowledged == nullptr ? "acknowledged" : "identity");
        return DAVE_RETCODE_BAD_PARAMETER;
    }
    std::shared_ptr<rtps::Writer> engine;
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        engine = self->engine;
    }
    if (engine == nullptr) {
        return DAVE_RETCODE_NOT_ENABLED;
    }
    /* With application acknowledgment: the readers' applications acknowledged the sample;
     * otherwise the readers acknowledged everything (their protocol acknowledgment is their
     * acknowledgment). */
    const bool acked = self->qos.reliability.acknowledgmentMode != 0
                               ? engine->isApplicationAcknowledged(dave::toEngine(identity->sequenceNumber))
                               : engine->waitForAcknowledgments(std::chrono::milliseconds(0));
    *acknowledged = acked ? VOX_TRUE : VOX_FALSE;
    return DAVE_RETCODE_OK;
}

DAVEReturnCode_t DAVEWriter_getSessionSampleCount(DAVEPsWriter *self, int64_t *count, int32_t /*session*/,
                                                  ZIZOWorker * /*worker*/)
{
    if (self == nullptr || count == nullptr) {
        WRITER_LOG_BAD_PARAMETER(self == nullptr ? "self" : "count");
        return DAVE_RETCODE_BAD_PARAMETER;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    *count = self->samplesWritten;
    return DAVE_RETCODE_OK;
}

VOXBoolean DAVEPsWriter_assertLiveliness(DAVEPsWriter *self, DAVEReturnCode_t *reason, ZIZOWorker * /*worker*/)
{
    if (writerOf(self, reason) == nullptr) {
        return VOX_FALSE;
    }
    std::shared_ptr<rtps::Writer> engine;
    int32_t kind = 0;
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        engine = self->engine;
        kind = self->qos.liveliness.kind;
    }
    if (engine == nullptr) {
        setReason(reason, DAVE_RETCODE_NOT_ENABLED);
        return VOX_FALSE;
    }
    // Kind 1 is asserted for the participant, which speaks for its writers of that kind together;
    // for the others the writer asserts itself.
    if (kind == 1) {
        dave::withEngine(self->participant, [](rtps::Participant &e) { e.assertLiveliness(); });
    } else {
        engine->assertLiveliness();
    }
    return VOX_TRUE;
}

/* ---- Matched readers --------------------------------------------------------------------------- */

VOXBoolean DAVEPsWriter_beginGetMatchingPsReaders(DAVEPsWriter *self, DAVEPsWriterReaderIterator **iterator,
                                                  int32_t *count, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || iterator == nullptr) {
        WRITER_LOG_BAD_PARAMETER(self == nullptr ? "self" : "iterator");
        return VOX_FALSE;
    }
    try {
        // Owned by the unique pointer until everything has worked, so a failed copy of the readers
        // leaves no iterator behind and *iterator untouched.
        auto it = std::make_unique<DAVEPsWriterReaderIterator>();
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            it->readers.assign(self->matched.begin(), self->matched.end());
        }
        if (count != nullptr) {
            *count = static_cast<int32_t>(it->readers.size());
        }
        *iterator = it.release();
    } catch (const std::bad_alloc &) {
        return VOX_FALSE;
    }
    return VOX_TRUE;
}

VOXBoolean DAVEPsWriter_getNextMatchingPsReader(DAVEPsWriter * /*self*/, void * /*unused*/,
                                                DAVEPsWriterReaderIterator *iterator, DAVEInstanceHandle *handle,
                                                ZIZOWorker * /*worker*/)
{
    // False at the end of the list as well as for a missing argument, so a loop can simply run
    // until the first false.
    if (iterator == nullptr || handle == nullptr || iterator->next >= iterator->readers.size()) {
        return VOX_FALSE;
    }
    *handle = handleOf(iterator->readers[iterator->next++]);
    return VOX_TRUE;
}

VOXBoolean DAVEPsWriter_endGetMatchingPsReaders(DAVEPsWriter * /*self*/, DAVEPsWriterReaderIterator *iterator,
                                                ZIZOWorker * /*worker*/)
{
    // Ends an iteration whether or not it was read to the end; a null iterator is fine.
    delete iterator;
    return VOX_TRUE;
}

VOXBoolean DAVEPsWriter_getMatchedSubscriptionData(DAVEPsWriter *self, DAVEReturnCode_t *reason,
                                                   const DAVEInstanceHandle *handle, DAVERemoteEndpointInfo *info,
                                                   ZIZOWorker *worker)
{
    if (writerOf(self, reason) == nullptr) {
        return VOX_FALSE;
    }
    if (handle == nullptr || info == nullptr) {
        WRITER_LOG_BAD_PARAMETER(handle == nullptr ? "handle" : "info");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    const rtps::Guid wanted = guidOf(*handle);
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        // The handle must name a reader that is matched now. Being known to the service is not
        // enough, as it also knows readers of other topics.
        if (handle->isValid == 0 || self->matched.count(wanted) == 0) {
            setReason(reason, DAVE_RETCODE_NOT_FOUND);
            return VOX_FALSE;
        }
    }
    DAVERemoteEndpointIterator *iterator = nullptr;
    int32_t count = 0;
    // Goes over the service's readers without the writer's lock, since the details of the reader
    // are kept there and not here.
    if (!DAVEPsService_beginGetRemoteReaders(self->service, &iterator, &count, worker)) {
        setReason(reason, DAVE_RETCODE_ERROR);
        return VOX_FALSE;
    }
    bool found = false;
    DAVERemoteEndpointInfo remote{};
    // Stops at the first reader with the wanted GUID, and `remote` then holds its record.
    while (!found && DAVEPsService_getNextRemoteReader(self->service, nullptr, 0, iterator, &remote, worker)) {
        found = dave::toEngine(remote.guid) == wanted;
    }
    // Must follow every successful begin, whether the reader was found or not. A reader that left
    // between the two steps ends as NOT_FOUND.
    DAVEPsService_endGetRemoteReaders(self->service, iterator, worker);
    if (!found) {
        setReason(reason, DAVE_RETCODE_NOT_FOUND);
        return VOX_FALSE;
    }
    *info = remote;
    return VOX_TRUE;
}

int32_t DAVEPsWriter_copyMatchedDestinations(DAVEPsWriter *self, DAVELocator *locators, size_t capacity,
                                             ZIZOWorker *worker)
{
    if (self == nullptr) {
        return 0;
    }
    std::set<rtps::Guid> matched;
    {
        // Works on a copy of the matched readers, so the lock is free while the service is asked.
        std::lock_guard<std::mutex> lock(self->mutex);
        matched = self->matched;
    }
    DAVERemoteEndpointIterator *iterator = nullptr;
    int32_t count = 0;
    if (matched.empty() || !DAVEPsService_beginGetRemoteReaders(self->service, &iterator, &count, worker)) {
        return 0;
    }
    std::vector<DAVELocator> distinct;
    DAVERemoteEndpointInfo remote{};
    while (DAVEPsService_getNextRemoteReader(self->service, nullptr, 0, iterator, &remote, worker)) {
        if (matched.count(dave::toEngine(remote.guid)) == 0) {
            continue;
        }
        // The count comes from a record of a remote reader. It is kept within the size of the
        // list, so the loop does not read past it.
        const int32_t n = std::clamp<int32_t>(remote.unicastLocators.count, 0, DAVE_LOCATOR_LIST_MAX);
        for (int32_t i = 0; i < n; ++i) {
            const DAVELocator &l = remote.unicastLocators.locators[i];
            auto same = [&](const DAVELocator &o) {
                // Readers of one process often share their locators; comparing kind, port and
                // address lists each destination once.
                return o.kind == l.kind && o.port == l.port && std::memcmp(o.address, l.address, sizeof(o.address)) == 0;
            };
            if (std::none_of(distinct.begin(), distinct.end(), same)) {
                distinct.push_back(l);
            }
        }
    }
    DAVEPsService_endGetRemoteReaders(self->service, iterator, worker);
    // Copies what fits but returns the number found: with 5 destinations and room for 3, three are
    // copied and the answer is 5. With a null array it only counts.
    if (locators != nullptr) {
        std::copy_n(distinct.begin(), std::min<std::size_t>(distinct.size(), capacity), locators);
    }
    return static_cast<int32_t>(distinct.size());
}

int32_t DAVEPsWriter_getMatchedDestinations(DAVEPsWriter *self, DAVELocator *locators, ZIZOWorker *worker)
{
    // Sets no bound, so the caller's array must have room for all destinations, for example by
    // asking for their number with a null array first.
    return DAVEPsWriter_copyMatchedDestinations(self, locators, SIZE_MAX, worker);
}

/* ---- Statuses ---------------------------------------------------------------------------------- */

VOXBoolean DAVEPsWriter_getLivelinessLostStatus(DAVEPsWriter *self, DAVELivelinessLostStatus *status,
                                                VOXBoolean clear, ZIZOWorker * /*worker*/)
{
    return getStatus<DAVELivelinessLostStatus>(self, status, &DAVEPsWriter::livelinessLost, clear,
                                               DAVE_STATUS_LIVELINESS_LOST,
                                               [](DAVELivelinessLostStatus *s) { s->totalCountChange = 0; });
}

VOXBoolean DAVEPsWriter_setLivelinessLostStatus(DAVEPsWriter *self, DAVEReturnCode_t *reason,
                                                const DAVELivelinessLostStatus *status, ZIZOWorker * /*worker*/)
{
    return setStatus(self, reason, status, &DAVEPsWriter::livelinessLost);
}

VOXBoolean DAVEPsWriter_getOfferedDeadlineMissedStatus(DAVEPsWriter *self, DAVEOfferedDeadlineMissedStatus *status,
                                                       VOXBoolean clear, ZIZOWorker * /*worker*/)
{
    return getStatus<DAVEOfferedDeadlineMissedStatus>(
            self, status, &DAVEPsWriter::deadlineMissed, clear, DAVE_STATUS_OFFERED_DEADLINE_MISSED,
            [](DAVEOfferedDeadlineMissedStatus *s) { s->totalCountChange = 0; });
}

VOXBoolean DAVEPsWriter_setOfferedDeadlineMissedStatus(DAVEPsWriter *self, DAVEReturnCode_t *reason,
                                                       const DAVEOfferedDeadlineMissedStatus *status,
                                                       ZIZOWorker * /*worker*/)
{
    return setStatus(self, reason, status, &DAVEPsWriter::deadlineMissed);
}

VOXBoolean DAVEPsWriter_getOfferedIncompatibleQosStatus(DAVEPsWriter *self, DAVEOfferedIncompatibleQosStatus *status,
                                                        VOXBoolean clear, ZIZOWorker * /*worker*/)
{
    return getStatus<DAVEOfferedIncompatibleQosStatus>(
            self, status, &DAVEPsWriter::incompatible, clear, DAVE_STATUS_OFFERED_INCOMPATIBLE_QOS,
            [](DAVEOfferedIncompatibleQosStatus *s) { s->totalCountChange = 0; });
}

VOXBoolean DAVEPsWriter_setOfferedIncompatibleQosStatus(DAVEPsWriter *self, DAVEReturnCode_t *reason,
                                                        const DAVEOfferedIncompatibleQosStatus *status,
                                                        ZIZOWorker * /*worker*/)
{
    return setStatus(self, reason, status, &DAVEPsWriter::incompatible);
}

VOXBoolean DAVEPsWriter_getPublicationMatchStatus(DAVEPsWriter *self, DAVEPublicationMatchedStatus *status,
                                                  VOXBoolean clear, ZIZOWorker * /*worker*/)
{
    return getStatus<DAVEPublicationMatchedStatus>(self, status, &DAVEPsWriter::publicationMatched, clear,
                                                   DAVE_STATUS_PUBLICATION_MATCHED,
                                                   [](DAVEPublicationMatchedStatus *s) {
                                                       s->totalCountChange = 0;
                                                       s->currentCountChange = 0;
                                                   });
}

VOXBoolean DAVEPsWriter_setPublicationMatchStatus(DAVEPsWriter *self, DAVEReturnCode_t *reason,
                                                  const DAVEPublicationMatchedStatus *status, ZIZOWorker * /*worker*/)
{
    return setStatus(self, reason, status, &DAVEPsWriter::publicationMatched);
}

VOXBoolean DAVEPsWriter_getPublicationReliableQueueStatus(DAVEPsWriter *self,
                                                          DAVEReliableWriterCacheChangedStatus *status,
                                                          VOXBoolean clear, ZIZOWorker * /*worker*/)
{
    return getStatus<DAVEReliableWriterCacheChangedStatus>(
            self, status, &DAVEPsWriter::reliableQueue, clear, DAVE_STATUS_RELIABLE_WRITER_CACHE_CHANGED,
            [](DAVEReliableWriterCacheChangedStatus *s) {
                // The change is kept per event kind, so each must be reset. The current event goes
                // back to -1, the value it has when there is none.
                for (auto &count : s->eventCounts) {
                    count.totalCountChange = 0;
                }
                s->currentEventKind = -1;
            });
}

VOXBoolean DAVEPsWriter_setPublicationReliableQueueStatus(DAVEPsWriter *self, DAVEReturnCode_t *reason,
                                                          const DAVEReliableWriterCacheChangedStatus *status,
                                                          ZIZOWorker * /*worker*/)
{
    return setStatus(self, reason, status, &DAVEPsWriter::reliableQueue);
}

VOXBoolean DAVEPsWriter_getLivelinessChangedStatus(DAVEPsWriter *self, DAVEReliableReaderActivityChangedStatus *status,
                                                   VOXBoolean clear, ZIZOWorker * /*worker*/)
{
    // In spite of its name this returns the reader-activity record, the one
    // onReaderActivityChanged keeps, and not a liveliness record.
    return getStatus<DAVEReliableReaderActivityChangedStatus>(
            self, status, &DAVEPsWriter::readerActivity, clear, DAVE_STATUS_RELIABLE_READER_ACTIVITY_CHANGED,
            [](DAVEReliableReaderActivityChangedStatus *s) {
                s->activeCountChange = 0;
                s->inactiveCountChange = 0;
            });
}

VOXBoolean DAVEPsWriter_setLivelinessChangedStatus(DAVEPsWriter *self, DAVEReturnCode_t *reason,
                                                   const DAVEReliableReaderActivityChangedStatus *status,
                                                   ZIZOWorker * /*worker*/)
{
    return setStatus(self, reason, status, &DAVEPsWriter::readerActivity);
}

VOXBoolean DAVEPsWriter_getDataWriterProtocolStatus(DAVEPsWriter *self, DAVEDataWriterProtocolStatus *status,
                                                    VOXBoolean clear, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || status == nullptr) {
        WRITER_LOG_BAD_PARAMETER(self == nullptr ? "self" : "status");
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    DAVEDataWriterProtocolStatus now = protocolNow(self);
    // protocolNow leaves the Change fields as the offset has them, so they must be filled in
    // before the record is handed out.
    fillProtocolChanges(&now, self->protocolBase);
    // Computed separately, since the window is a present value and no counter. The engine's figure
    // is wider than the field and is cut to its range; -1 stands for no window.
    now.sendWindowSize = self->engine != nullptr
                                 ? static_cast<int32_t>(std::clamp<int64_t>(self->engine->statistics().sendWindow, -1, INT32_MAX))
                                 : -1;
    *status = now;
    if (clear) {
        // What was just reported becomes the new base, so the next changes count from this read.
        self->protocolBase = now;
    }
    return VOX_TRUE;
}

VOXBoolean DAVEPsWriter_setDataWriterProtocolStatus(DAVEPsWriter *self, const DAVEDataWriterProtocolStatus *status,
                                                    ZIZOWorker * /*worker*/)
{
    if (self == nullptr || status == nullptr) {
        WRITER_LOG_BAD_PARAMETER(self == nullptr ? "self" : "status");
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    // The engine's counters keep counting: the offset makes the reported values start from these.
    const DAVEDataWriterProtocolStatus engineOnly = [&] {
        // Reads the plain engine counters by taking the offset away for a moment and putting it
        // back. The mutex is held throughout, so nobody sees the state in between.
        DAVEDataWriterProtocolStatus saved = self->protocolOffset;
        self->protocolOffset = DAVEDataWriterProtocolStatus{};
        DAVEDataWriterProtocolStatus s = protocolNow(self);
        self->protocolOffset = saved;
        return s;
    }();
    DAVEDataWriterProtocolStatus offset = *status;
#define PROTOCOL_OFFSET(name) offset.name = status->name - engineOnly.name;
    PROTOCOL_COUNTERS(PROTOCOL_OFFSET)
#undef PROTOCOL_OFFSET
    offset.pushedFragmentCount = status->pushedFragmentCount - engineOnly.pushedFragmentCount;
    offset.receivedNackFragmentCount = status->receivedNackFragmentCount - engineOnly.receivedNackFragmentCount;
    offset.receivedNackFragmentBytes = status->receivedNackFragmentBytes - engineOnly.receivedNackFragmentBytes;
    self->protocolOffset = offset;
    self->protocolBase = *status;
    return VOX_TRUE;
}

VOXBoolean DAVEPsWriter_getMatchedSubscriptionDataWriterProtocolStatus(DAVEPsWriter *self,
                                                                       DAVEDataWriterProtocolStatus *status,
                                                                       const DAVEGuid *subscription, VOXBoolean clear,
                                                                       ZIZOWorker *worker)
{
    if (self == nullptr || status == nullptr || subscription == nullptr) {
        WRITER_LOG_BAD_PARAMETER(self == nullptr ? "self" : status == nullptr ? "status" : "subscription");
        return VOX_FALSE;
    }
    (void)worker;
    const rtps::Guid reader = dave::toEngine(*subscription);
    std::lock_guard<std::mutex> lock(self->mutex);
    // Figures are given for readers matched at the moment only, since those of a reader that left
    // have been dropped.
    if (self->matched.count(reader) == 0) {
        return VOX_FALSE;
    }
    // What went to that reader and came from it since it matched (nothing before the writer is
    // enabled); the changes since the last read of this reader's figures that cleared them.
    DAVEDataWriterProtocolStatus now{};
    const DAVESequenceNumber unknown{-1, 0xFFFFFFFFu};
    now.firstAvailableSampleSequenceNumber = unknown;
    now.lastAvailableSampleSequenceNumber = unknown;
    now.firstUnacknowledgedSampleSequenceNumber = unknown;
    now.firstAvailableSampleVirtualSequenceNumber = unknown;
    now.lastAvailableSampleVirtualSequenceNumber = unknown;
    now.firstUnacknowledgedSampleVirtualSequenceNumber = unknown;
    now.firstUnelapsedKeepDurationSampleSequenceNumber = unknown;
    rtps::WriterStatistics stats;
    // If the engine has nothing on the reader, the counters stay at 0 and the sequence numbers
    // unknown, but the call still succeeds.
    if (self->engine != nullptr && self->engine->readerStatistics(reader, &stats)) {
        addEngineCounters(&now, stats);
        // The reader is named only if it has a sample left to acknowledge.
        if (stats.firstUnacknowledged != 0) {
            now.firstUnacknowledgedSampleSubscription = *subscription;
        }
    }
    // Added after the engine's counters and before the changes, as the base too was taken from
    // values with the offset in them.
    addProtocolOffset(&now, self->matchedProtocolOffset, reader);
    auto base = self->matchedProtocolBase.find(reader);
    // Without an earlier clearing read the base is all zero, so the changes equal the totals since
    // the match.
    fillProtocolChanges(&now, base != self->matchedProtocolBase.end() ? base->second : DAVEDataWriterProtocolStatus{});
    now.sendWindowSize = 0;
    *status = now;
    if (clear) {
        // Makes the entry if this is the first clearing read for the reader. onUnmatched removes
        // it.
        self->matchedProtocolBase[reader] = now;
    }
    return VOX_TRUE;
}

VOXBoolean DAVEPsWriter_getDataWriterCacheStatus(DAVEPsWriter *self, DAVEDataWriterCacheStatus *status,
                                                 ZIZOWorker * /*worker*/)
{
    if (self == nullptr || status == nullptr) {
        WRITER_LOG_BAD_PARAMETER(self == nullptr ? "self" : "status");
        return VOX_FALSE;
    }
    // The samples are those the history holds: the changes in the engine writer's history.
    std::shared_ptr<rtps::Writer> engine;
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        engine = self->engine;
    }
    rtps::WriterStatistics history;
    if (engine != nullptr) {
        // Asked without the writer's lock. The values are a moment old by the time they are stored
        // below, which is good enough for a status.
        history = engine->statistics();
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    // Expired instances go first, so that they are not counted; the writer may have been idle
    // since their time ran out.
    purgeLifecycle(self);
    refreshCache(self);
    DAVEDataWriterCacheStatus &c = self->cache;
    c.sampleCount = static_cast<int64_t>(history.historyChanges);
    // Takes the highest of the peak so far, the engine's own peak and the present count. The
    // engine's figure covers peaks between two reads of this status.
    c.sampleCountPeak = std::max({c.sampleCountPeak, static_cast<int64_t>(history.historyChangesPeak), c.sampleCount});
    *status = c;
    return VOX_TRUE;
}

VOXBoolean DAVEPsWriter_setDataWriterCacheStatus(DAVEPsWriter *self, const DAVEDataWriterCacheStatus *status,
                                                 ZIZOWorker * /*worker*/)
{
    return setStatus(self, nullptr, status, &DAVEPsWriter::cache);
}

VOXBoolean DAVEPsWriter_getServiceRequestAcceptedStatus(DAVEPsWriter *self, DAVEServiceRequestAcceptedStatus *status,
                                                        VOXBoolean clear, ZIZOWorker * /*worker*/)
{
    return getStatus<DAVEServiceRequestAcceptedStatus>(self, status, &DAVEPsWriter::serviceRequest, clear,
                                                       DAVE_STATUS_SERVICE_REQUEST_ACCEPTED,
                                                       [](DAVEServiceRequestAcceptedStatus *s) {
                                                           s->totalCountChange = 0;
                                                           s->currentCountChange = 0;
                                                       });
}

VOXBoolean DAVEPsWriter_setServiceRequestAcceptedStatus(DAVEPsWriter *self,
                                                        const DAVEServiceRequestAcceptedStatus *status,
                                                        ZIZOWorker * /*worker*/)
{
    return setStatus(self, nullptr, status, &DAVEPsWriter::serviceRequest);
}

/* ---- Durable subscriptions and original writers ----------------------------------------------- */

VOXBoolean DAVEPsWriter_setDurableSubscriptionInfo(DAVEPsWriter *self, const DAVEDurableSubscriptionInfo *info,
                                                   ZIZOWorker * /*worker*/)
{
    if (self == nullptr || info == nullptr) {
        return VOX_FALSE;
    }
    // The name must end within its field and must not be empty, because it becomes the key of the
    // map. A field filled to the last byte without a terminator is refused.
    const void *end = std::memchr(info->name, '\0', sizeof(info->name));
    if (end == nullptr || end == info->name) {
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    // Makes a new entry or finds the old one. Since a map keeps its entries in place, overwriting
    // the old one also shows through pointers given out before.
    auto [it, added] = self->durableSubscriptions.try_emplace(std::string(info->name), *info);
    if (!added) {
        it->second = *info;   // in place: a pointer handed out earlier stays valid
    }
    return VOX_TRUE;
}

VOXBoolean DAVEPsWriter_getDurableSubscriptionInfo(DAVEPsWriter *self, DAVEDurableSubscriptionInfo **info,
                                                   const char *name, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || info == nullptr || name == nullptr) {
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    // An unknown name is no failure: the call returns true and sets *info to null. A pointer given
    // out refers to the writer's own entry.
    auto it = self->durableSubscriptions.find(name);
    *info = it == self->durableSubscriptions.end() ? nullptr : &it->second;
    return VOX_TRUE;
}

VOXBoolean DAVEPsWriter_getOriginalWriterInfoArray(DAVEPsWriter *self, int32_t *count,
                                                   DAVEWriterHistoryOriginalWriterInfo **array, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || count == nullptr || array == nullptr) {
        return VOX_FALSE;
    }
    // This history keeps only the writer's own samples: it relays no other writer's.
    *count = 0;
    *array = nullptr;
    return VOX_TRUE;
}

/* ---- Writer groups ----------------------------------------------------------------------------- */

static VOXBoolean changeHold(DAVEPsGroup *self, DAVEReturnCode_t *reason, int32_t GroupHold::*counter, int32_t delta)
{
    // The one operation behind suspend, resume, begin and end: `counter` selects which of the two
    // nested counts moves and `delta` which way.
    if (self == nullptr || DAVEPsGroup_getType(self) != DAVE_PS_GROUP_TYPE_WRITER) {
        WRITER_LOG_BAD_PARAMETER(self == nullptr ? "self" : "group is not a writer group");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    bool released = false;
    // Coherent sets are marked on the wire when the publisher asks for coherent access.
    DAVEPsGroupProperty property{};
    // Read before the group lock is taken, so that the lock is not held across a call into the
    // group.
    const bool coherentAccess =
            DAVEPsGroup_getProperty(self, &property, nullptr) && property.presentation.coherentAccess != 0;
    try {
        std::lock_guard<std::mutex> lock(g_groupMutex);
        GroupHold &hold = g_groups[self];
        // A resume or end without its counterpart. The lookup above may just have made the entry,
        // so one that holds nothing is removed again before the error is returned.
        if (delta < 0 && hold.*counter <= 0) {
            if (!hold.holding()) {
                g_groups.erase(self);
            }
            noteHolds();
            WRITER_LOG(VOX_LOG_PRECONDITION_FAILURE_s, "no matching begin or suspend");
            setReason(reason, DAVE_RETCODE_PRECONDITION_NOT_MET);
            return VOX_FALSE;
        }
        // The presentation is looked at only when the outermost set begins. A nested begin joins
        // the open set and keeps its scope, first number and list of writers.
        if (counter == &GroupHold::coherent && delta > 0 && hold.coherent == 0) {
            hold.coherentAccess = coherentAccess;
            hold.groupScope = coherentAccess && property.presentation.accessScope == 2;
            hold.groupSetStart = 0;
            hold.groupWriters.reset();
        }
        hold.*counter += delta;
        // After suspend, begin, end and resume the counts go 1/0, 1/1, 1/0 and 0/0, and only the
        // last step releases what was held.
        if (!hold.holding()) {
            g_groups.erase(self);
            released = true;
        }
        noteHolds();
    } catch (const std::bad_alloc &) {
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return VOX_FALSE;
    }
    if (released) {
        // Comes after the group lock has been dropped, because sending takes each writer's
        // sendMutex, which ranks before that lock.
        releaseGroupHold(self);
    }
    return VOX_TRUE;
}

VOXBoolean DAVEPsWriterGroup_suspendPublications(DAVEPsGroup *self, DAVEReturnCode_t *reason,
                                                 ZIZOWorker * /*worker*/)
{
    return changeHold(self, reason, &GroupHold::suspended, 1);
}

VOXBoolean DAVEPsWriterGroup_resumePublications(DAVEPsGroup *self, DAVEReturnCode_t *reason, ZIZOWorker * /*worker*/)
{
    return changeHold(self, reason, &GroupHold::suspended, -1);
}

VOXBoolean DAVEPsWriterGroup_beginCoherentChanges(DAVEPsGroup *self, DAVEReturnCode_t *reason,
                                                  ZIZOWorker * /*worker*/)
{
    return changeHold(self, reason, &GroupHold::coherent, 1);
}

VOXBoolean DAVEPsWriterGroup_endCoherentChanges(DAVEPsGroup *self, DAVEReturnCode_t *reason, ZIZOWorker * /*worker*/)
{
    return changeHold(self, reason, &GroupHold::coherent, -1);
}

static DAVEReturnCode_t waitGroup(DAVEPsGroup *self, const VOXNtpTime *maxWait, ZIZOWorker *worker, bool async)
{
    if (self == nullptr || maxWait == nullptr) {
        WRITER_LOG_BAD_PARAMETER(self == nullptr ? "self" : "maxWait");
        return DAVE_RETCODE_BAD_PARAMETER;
    }
    const auto start = SteadyClock::now();
    const auto limit = toMilliseconds(*maxWait, std::chrono::hours(24 * 365));
    // The writers are waited for one after the other, but the time is shared: if the first takes
    // 700 ms of 1000 ms, the next gets 300 ms, and one that comes too late gets 0.
    for (DAVEPsWriter *w : writersOf(self)) {
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start);
        const VOXNtpTime left = osapi::ntpTimeFromMilliseconds(std::max<int64_t>(0, (limit - spent).count()));
        DAVEReturnCode_t result = DAVE_RETCODE_OK;
        if (async) {
            result = DAVEPsWriter_waitForAsynchPub(w, &left, worker);
        } else if (DAVEPsWriter_isEnabled(w)) {
            result = DAVEPsWriter_waitForAcknowledgments(w, &left, worker);
        }
        // The first writer that fails decides the result, and those after it are not looked at.
        if (result != DAVE_RETCODE_OK) {
            return result;
        }
    }
    return DAVE_RETCODE_OK;
}

DAVEReturnCode_t DAVEPsWriterGroup_waitForAcknowledgments(DAVEPsGroup *self, const VOXNtpTime *maxWait,
                                                          ZIZOWorker *worker)
{
    return waitGroup(self, maxWait, worker, false);
}

DAVEReturnCode_t DAVEPsWriterGroup_waitForAsynchPub(DAVEPsGroup *self, const VOXNtpTime *maxWait, ZIZOWorker *worker)
{
    return waitGroup(self, maxWait, worker, true);
}

}  // extern "C"

extern "C" {

VOXBoolean DAVEPsWriter_isMatchedReader(DAVEPsWriter *self, const DAVEGuid *reader)
{
    if (self == nullptr || reader == nullptr) {
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    return self->matched.count(dave::toEngine(*reader)) != 0 ? VOX_TRUE : VOX_FALSE;
}

}  // extern "C"

/* ---- What instance-state answers need of a writer (dave_instance_state.cpp) ---- */

bool vox::dave::writerInstanceSnapshot(DAVEPsWriter *writer,
                                       std::vector<DAVEInstanceUpdate> lists[DAVE_INSTANCE_STATE_LIST_COUNT])
{
    std::lock_guard<std::mutex> lock(writer->mutex);
    if (writer->engine == nullptr) {
        return false;
    }
    // Appends to the caller's lists. After a false answer they may hold some of the instances, so
    // they must not be used then.
    try {
        for (const auto &[key, instance] : writer->instances) {
            DAVEInstanceUpdate u{};
            u.hasKeyHash = VOX_TRUE;
            std::memcpy(u.keyHash, key.data(), sizeof(u.keyHash));
            u.sec = static_cast<uint32_t>(instance.lastUpdate.sec);
            u.frac = instance.lastUpdate.frac;
            // Splits the 64-bit number into the two halves of the record; joining them again gives
            // the same number.
            u.snHigh = static_cast<int32_t>(instance.lastSn >> 32);
            u.snLow = static_cast<uint32_t>(instance.lastSn);
            // The index is part of the interface to the answers: 0 for alive, 1 for disposed, 2
            // for unregistered instances.
            const int list = instance.state == InstanceState::Alive      ? 0
                             : instance.state == InstanceState::Disposed ? 1
                                                                         : 2;
            lists[list].push_back(u);
        }
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

std::shared_ptr<rtps::Writer> vox::dave::writerEngine(DAVEPsWriter *writer)
{
    std::lock_guard<std::mutex> lock(writer->mutex);
    // Returned as a shared pointer, so the engine writer stays alive for the caller even if this
    // writer is destroyed after the lock is released. It is null before enabling.
    return writer->engine;
}

DAVEPsGroup *vox::dave::writerGroup(const DAVEPsWriter *writer)
{
    return writer->group;
}

DAVEParticipant *vox::dave::writerParticipant(const DAVEPsWriter *writer)
{
    return writer->participant;
}

bool vox::dave::writerIsKeyed(const DAVEPsWriter *writer)
{
    return writer->keyed;
}

bool vox::dave::writerMatchedWithPrefix(DAVEPsWriter *writer, const rtps::GuidPrefix &prefix)
{
    std::lock_guard<std::mutex> lock(writer->mutex);
    // True when at least one matched reader belongs to the participant with this prefix, whichever
    // reader that is.
    return std::any_of(writer->matched.begin(), writer->matched.end(),
                       [&prefix](const rtps::Guid &reader) { return reader.prefix == prefix; });
}

/* ---- Protocol counters per matched reader and per destination ---------------------------------- */

namespace {

// The matched readers that announced `locator` among their unicast locators (the destinations of
// DAVEPsWriter_getMatchedDestinations). Taken without the writer's lock held across the service.
std::vector<rtps::Guid> readersAtDestination(DAVEPsWriter *self, const DAVELocator &locator, ZIZOWorker *worker)
{
    std::set<rtps::Guid> matched;
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        // A copy, which may be out of date by the time the counters are summed;
        // destinationCounters therefore asks again whether each reader is still matched.
        matched = self->matched;
    }
    std::vector<rtps::Guid> readers;
    DAVERemoteEndpointIterator *iterator = nullptr;
    int32_t count = 0;
    if (matched.empty() || !DAVEPsService_beginGetRemoteReaders(self->service, &iterator, &count, worker)) {
        return readers;
    }
    const DestinationKey wanted = destinationKey(locator);
    DAVERemoteEndpointInfo remote{};
    while (DAVEPsService_getNextRemoteReader(self->service, nullptr, 0, iterator, &remote, worker)) {
        const rtps::Guid reader = dave::toEngine(remote.guid);
        if (matched.count(reader) == 0) {
            continue;
        }
        const int32_t n = std::clamp<int32_t>(remote.unicastLocators.count, 0, DAVE_LOCATOR_LIST_MAX);
        for (int32_t i = 0; i < n; ++i) {
            if (destinationKey(remote.unicastLocators.locators[i]) == wanted) {
                readers.push_back(reader);
                // Each reader goes into the list once, even if it names the locator twice.
                // Otherwise its counters would be added twice to the destination's sum.
                break;
            }
        }
    }
    DAVEPsService_endGetRemoteReaders(self->service, iterator, worker);
    return readers;
}

// The engine's counters summed over `readers` that are still matched, in the destination form.
// Called with the writer's lock held.
DAVEDataWriterProtocolStatus destinationCounters(DAVEPsWriter *self, const std::vector<rtps::Guid> &readers)
{
    DAVEDataWriterProtocolStatus sum{};
    for (const rtps::Guid &reader : readers) {
        rtps::WriterStatistics stats;
        // Leaves out readers that went away since the list was made. What they had counted is then
        // missing from the sum, so a destination's figures can go down.
        if (self->matched.count(reader) != 0 && self->engine != nullptr &&
            self->engine->readerStatistics(reader, &stats)) {
            addEngineCounters(&sum, stats);
        }
    }
    // Also drops the sequence numbers, which after several readers are only those of the last one.
    keepDestinationCounters(&sum);
    return sum;
}

}  // namespace

extern "C" {

VOXBoolean DAVEPsWriter_setMatchedSubscriptionDataWriterProtocolStatus(DAVEPsWriter *self,
                                                                       const DAVEDataWriterProtocolStatus *status,
                                                                       const DAVEGuid *subscription,
                                                                       ZIZOWorker * /*worker*/)
{
    if (self == nullptr || status == nullptr || subscription == nullptr) {
        WRITER_LOG_BAD_PARAMETER(self == nullptr ? "self" : status == nullptr ? "status" : "subscription");
        return VOX_FALSE;
    }
    const rtps::Guid reader = dave::toEngine(*subscription);
    std::lock_guard<std::mutex> lock(self->mutex);
    if (self->matched.count(reader) == 0) {
        return VOX_FALSE;
    }
    DAVEDataWriterProtocolStatus engineOnly{};
    rtps::WriterStatistics stats;
    if (self->engine != nullptr && self->engine->readerStatistics(reader, &stats)) {
        // Without the reader's statistics these stay 0, and the offset then equals the wanted
        // values.
        addEngineCounters(&engineOnly, stats);
    }
    // Stores both parts under the reader, replacing what an earlier call left. From here on the
    // getter gives the set values plus what the engine counts after this.
    settleProtocol(&self->matchedProtocolOffset[reader], &self->matchedProtocolBase[reader], engineOnly, *status);
    return VOX_TRUE;
}

VOXBoolean DAVEPsWriter_getMatchedSubscriptionDataWriterProtocolStatusByLocator(DAVEPsWriter *self,
                                                                                DAVEDataWriterProtocolStatus *status,
                                                                                const DAVELocator *locator,
                                                                                VOXBoolean clear, ZIZOWorker *worker)
{
    if (self == nullptr || status == nullptr || locator == nullptr) {
        WRITER_LOG_BAD_PARAMETER(self == nullptr ? "self" : status == nullptr ? "status" : "locator");
        return VOX_FALSE;
    }
    // Has to come before the lock, since it takes the writer's mutex itself and asks the service.
    const std::vector<rtps::Guid> readers = readersAtDestination(self, *locator, worker);
    if (readers.empty()) {
        return VOX_FALSE;   // no matched reader is reached there
    }
    const DestinationKey key = destinationKey(*locator);
    std::lock_guard<std::mutex> lock(self->mutex);
    DAVEDataWriterProtocolStatus now = destinationCounters(self, readers);
    addProtocolOffset(&now, self->destinationProtocolOffset, key);
    const auto base = self->destinationProtocolBase.find(key);
    // The base belongs to the destination and not to its readers, so it stays when a reader leaves
    // and another one appears at the same place.
    fillProtocolChanges(&now, base != self->destinationProtocolBase.end() ? base->second
                                                                         : DAVEDataWriterProtocolStatus{});
    // Needed a second time: filling in the changes also wrote those of counters that a destination
    // does not keep, and this sets them back.
    keepDestinationCounters(&now);
    *status = now;
    if (clear) {
        self->destinationProtocolBase[key] = now;
    }
    return VOX_TRUE;
}

VOXBoolean DAVEPsWriter_setMatchedSubscriptionDataWriterProtocolStatusByLocator(
        DAVEPsWriter *self, const DAVEDataWriterProtocolStatus *status, const DAVELocator *locator,
        ZIZOWorker *worker)
{
    if (self == nullptr || status == nullptr || locator == nullptr) {
        WRITER_LOG_BAD_PARAMETER(self == nullptr ? "self" : status == nullptr ? "status" : "locator");
        return VOX_FALSE;
    }
    const std::vector<rtps::Guid> readers = readersAtDestination(self, *locator, worker);
    if (readers.empty()) {
        return VOX_FALSE;
    }
    DAVEDataWriterProtocolStatus wanted = *status;
    // Brings the wanted values into the same form as the engine's sum. For the counters that are
    // not kept both sides are then 0, and no offset arises from them.
    keepDestinationCounters(&wanted);
    const DestinationKey key = destinationKey(*locator);
    std::lock_guard<std::mutex> lock(self->mutex);
    // Taken under the same lock that stores the result, so the set of matched readers cannot
    // change between the sum and the offset made from it.
    const DAVEDataWriterProtocolStatus engineOnly = destinationCounters(self, readers);
    settleProtocol(&self->destinationProtocolOffset[key], &self->destinationProtocolBase[key], engineOnly, wanted);
    return VOX_TRUE;
}

}  // extern "C"
