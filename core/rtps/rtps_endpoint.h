/* Stateful writers and readers: best-effort and reliable delivery with heartbeats, ACKNACK,
 * repairs, GAP, fragmentation and keep-last / keep-all histories.
 *
 * A Writer keeps its changes in a history and one proxy per matched remote reader; a Reader
 * keeps one proxy per matched remote writer and hands samples to its listener in sequence-number
 * order per writer (reliable) or in arrival order without going back (best effort). Both are
 * created by a Participant, which dispatches received submessages to them and lends them its
 * transports and event thread. */
#ifndef daduvoriraz_rtps_endpoint_h
#define daduvoriraz_rtps_endpoint_h

#include <chrono>
#include <optional>
#include <cstdint>
#include <memory>
#include <vector>

#include "rtps/discovery/disc_data.h"
#include "netio/netio_locator.h"
#include "osapi/osapi_dll.h"
#include "osapi/osapi_retcode.h"
#include "osapi/osapi_time.h"
#include "rtps/rtps_local_delivery.h"
#include "rtps/rtps_message.h"
#include "rtps/rtps_reassembly.h"
#include "store/store_history.h"

namespace vox::event {
class EventThread;
}

namespace vox::rtps {

class PayloadProtection;

/* Messages the calling thread has handed to a participant as it received them (counted by the
 * receive threads; 0 on any other thread). A writer compares it with its value at the previous
 * write: a thread that received something in between is answering, and its write is no part of a
 * burst, however soon it comes. */
VOXDllExport uint64_t &threadReceiveCount();

/* What an endpoint needs of its participant. */
class EndpointHost {
public:
    virtual ~EndpointHost() = default;
    virtual const GuidPrefix &hostPrefix() const = 0;
    virtual event::EventThread &events() = 0;
    /* Sends one message to each locator (once per distinct locator), with the sending endpoint's
     * transport priority (netio::Transport::send). */
    virtual void sendMessage(const std::vector<netio::Locator> &destinations, const uint8_t *data,
                             std::size_t size, int32_t priority) = 0;
    /* Sends the message `change` makes to each locator, as sendMessage; a participant may hand
     * the change to a participant of this process without the message (local::collectChange). */
    virtual void sendChange(const std::vector<netio::Locator> &destinations, const local::OutgoingChange &change,
                            int32_t priority)
    {
        thread_local MessageBuilder message(GuidPrefix{});
        change.build(message);
        sendMessage(destinations, message.bytes().data(), message.size(), priority);
    }
    /* Largest message the transports carry. */
    virtual std::size_t messageSizeMax() const = 0;
    /* Largest message that reaches every one of `destinations` through the transport that
     * carries it there (shared memory may take more than UDP); messageSizeMax() when none of
     * them is reached. */
    virtual std::size_t messageSizeMaxTo(const std::vector<netio::Locator> &destinations)
    {
        (void) destinations;
        return messageSizeMax();
    }
    /* The largest message that reaches every one of `destinations` in one frame of its link (a
     * message split by IP is lost with any one of its frames); 0 when none of them tells. */
    virtual std::size_t linkPayloadMax(const std::vector<netio::Locator> &destinations)
    {
        (void) destinations;
        return 0;
    }
    /* The octets in reassembly per remote participant that the host's readers share (none: each
     * reader bounds only its own, per writer). */
    virtual std::shared_ptr<ReassemblyBudget> reassemblyBudget() { return nullptr; }
};

/* Matching events of a local writer or reader, called on the engine's threads without engine
 * locks held. */
class MatchListener {
public:
    virtual ~MatchListener() = default;
    virtual void onMatched(const Guid & /*remote*/) {}
    virtual void onUnmatched(const Guid & /*remote*/) {}
    /* A matched remote endpoint announced changed policies (the match stands). */
    virtual void onMatchedChanged(const Guid & /*remote*/) {}
    /* A remote endpoint on the same topic whose QoS does not fit (disc::IncompatiblePolicy bits). */
    virtual void onIncompatibleQos(const Guid & /*remote*/, uint32_t /*policies*/) {}
    /* A writer with manual liveliness did not assert it within its lease. */
    virtual void onLivelinessLost() {}
    /* A reliable reader became inactive (WriterProtocol::maxHeartbeatRetries) or active again. */
    virtual void onReaderActivityChanged(const Guid & /*remote*/, bool /*active*/) {}
    /* A writer with application acknowledgment: the application of `remote` (a reader)
     * acknowledged change `sn`. Called once per change, in order per reader. */
    virtual void onApplicationAcknowledgment(const Guid & /*remote*/, SequenceNumber /*sn*/) {}
    /* The same with the response the reading application gave with that acknowledgment
     * (`response` null: none); the default reports it without. */
    virtual void onApplicationAcknowledgment(const Guid &remote, SequenceNumber sn, const uint8_t *response,
                                             std::size_t responseLength)
    {
        (void)response;
        (void)responseLength;
        onApplicationAcknowledgment(remote, sn);
    }
};

enum class ChangeKind : uint8_t { Alive = 0, Disposed = 1, Unregistered = 2, DisposedUnregistered = 3 };

/* The QoS an engine endpoint starts from: the defaults of EndpointQos, but reliable. */
inline disc::EndpointQos reliableEndpointQos()
{
    disc::EndpointQos qos;
    qos.reliability = disc::ReliabilityKind::Reliable;
    return qos;
}

/* Batching of a writer: its changes are collected and sent together, each with its own sequence
 * number, key hash, inline QoS and (see timestampResolution) source timestamp, as consecutive
 * DATA submessages in as few messages as the transport takes (a change too large for one goes
 * alone, in fragments). The history, keep-all blocking, repairs and late joiners see every change
 * as without batching; what waits in the batch is neither announced by periodic heartbeats nor
 * repaired until it has gone out. The batch goes out when it holds maxSamples changes,
 * maxDataBytes payload octets or maxMetaDataBytes inline-QoS octets (a change that would pass a
 * byte limit sends the batch before it, and a change beyond it goes alone), maxFlushDelay after
 * its first change (on `thread`), on flushBatch(), before a directed change, while a
 * full keep-all history waits for room, on waitForAcknowledgments() and when the writer is
 * closed. Limits below 0 are unlimited. */
struct WriterBatch {
    bool enabled = false;
    int64_t maxSamples = -1;
    int64_t maxDataBytes = 1024;
    int64_t maxMetaDataBytes = -1;
    /* max: no timer. */
    std::chrono::nanoseconds maxFlushDelay = std::chrono::nanoseconds::max();
    /* The thread maxFlushDelay's timer runs on (null: the participant's event thread). It must
     * stay until the writer is closed or given another one. */
    event::EventThread *thread = nullptr;
    /* A change written less than this after the source timestamp of the previous change of the
     * same batch takes that timestamp; zero: every change keeps its own, max: the batch shares
     * its first change's. */
    std::chrono::nanoseconds timestampResolution = std::chrono::nanoseconds::max();
};

/* The reliability protocol of a reliable writer beyond its heartbeat period (see rtps-engine.md,
 * "Reliability protocol"). The defaults leave the engine's own pacing. */
struct WriterProtocol {
    /* The periodic heartbeat's period while the unacknowledged changes (of the active reliable
     * readers) reached highWatermark, until they are down to lowWatermark (highWatermark <= 0:
     * never), and while a reader that matched with history to catch up has not acknowledged
     * it. 0: WriterConfig::heartbeatPeriod. The shortest that applies is used. */
    std::chrono::milliseconds fastHeartbeatPeriod{0};
    /* New data is followed by a heartbeat within this time when the period is longer (0: no
     * such heartbeat). */
    std::chrono::milliseconds heartbeatAfterData{0};
    std::chrono::milliseconds lateJoinerHeartbeatPeriod{0};
    int32_t highWatermark = -1;
    int32_t lowWatermark = 0;
    /* A history with a limit (maxSamples) sends a heartbeat with every maxSamples /
     * heartbeatsPerMaxSamples-th write (0: none rides along); -1: the engine's own pacing. */
    int32_t heartbeatsPerMaxSamples = -1;
    /* A reliable reader sent this many periodic heartbeats in a row without answering (with
     * inactivateNonprogressingReaders, without acknowledging anything new) becomes inactive:
     * it is no longer waited for (room in the history, send window, waitForAcknowledgments)
     * nor sent periodic heartbeats, until it acknowledges again. -1: never. */
    int32_t maxHeartbeatRetries = -1;
    bool inactivateNonprogressingReaders = false;
    /* Repairs a reader asks for go out minNackResponseDelay after its request; requests of
     * that reader arriving meanwhile join them (each change once) and move the answer on by
     * that delay again, to at most maxNackResponseDelay after the first. 0: at once. */
    std::chrono::nanoseconds minNackResponseDelay{0};
    std::chrono::nanoseconds maxNackResponseDelay{0};
    /* A change repaired to a reader is not repaired to it again within this time (at least
     * the engine's own few milliseconds). */
    std::chrono::nanoseconds nackSuppressionDuration{0};
    /* Payload octets one answer repairs at most (at least one change goes); -1: no limit but
     * the repair credit. */
    int64_t maxBytesPerNackResponse = -1;
    /* Send window: the most unacknowledged changes in flight (a write beyond it waits, up to
     * its blocking time, like one to a full keep-all history). It starts at maxSendWindow,
     * loses sendWindowDecreaseFactor percent (down to minSendWindow) when a reader asks for
     * repairs, at most once per sendWindowUpdatePeriod, and grows by sendWindowIncreaseFactor
     * percent (at least one, up to maxSendWindow) after each such period without. -1: no
     * window. */
    int32_t minSendWindow = -1;
    int32_t maxSendWindow = -1;
    std::chrono::nanoseconds sendWindowUpdatePeriod{std::chrono::seconds(3)};
    int32_t sendWindowIncreaseFactor = 105;
    int32_t sendWindowDecreaseFactor = 70;
    /* Readers that do without positive acknowledgments (see Writer::matchReader): a change
     * counts as acknowledged by them positiveAcksMinKeep after it was written. Adaptive: the
     * keep duration grows by positiveAcksIncreaseFactor percent (up to positiveAcksMaxKeep)
     * when such a reader asks for changes, and falls to positiveAcksDecreaseFactor percent of
     * itself (down to positiveAcksMinKeep) at each keep duration that passes without. */
    /* Repairs (and GAPs answering a request) go without the heartbeat that otherwise follows
     * them: the reader learns of what it still lacks at the next periodic heartbeat. */
    bool disableRepairPiggybackHeartbeat = false;
    /* False: a write does not send the change to the reliable readers; it is announced with a
     * heartbeat and goes out as the readers ask for it (as a repair). Best-effort readers, which
     * never ask, are still sent it at the write. */
    bool pushOnWrite = true;
    /* The periodic heartbeat goes to a reader's multicast locators when it announced some (one
     * datagram for every reader there); false: to its unicast locators. */
    bool multicastPeriodicHeartbeat = true;
    std::chrono::nanoseconds positiveAcksMinKeep{std::chrono::milliseconds(1)};
    std::chrono::nanoseconds positiveAcksMaxKeep{std::chrono::seconds(1)};
    bool positiveAcksAdaptive = true;
    int32_t positiveAcksIncreaseFactor = 150;
    int32_t positiveAcksDecreaseFactor = 95;
    /* While some matched reader does without positive acknowledgments, consecutive writes go
     * at least this far apart: a write waits until this much passed since the previous one
     * (sleeping, or spinning with positiveAcksSpinWait). Such a reader never says it cannot keep
     * up, so the writer paces itself instead. 0: no pacing. */
    std::chrono::nanoseconds positiveAcksMinSeparation{0};
    bool positiveAcksSpinWait = false;
    /* Repairs of a change that at least this many readers reached through the same multicast
     * locator asked for (within one NACK response delay) go once to that locator instead of to
     * each reader's unicast locator; 1: every repair to a reader with a multicast locator goes
     * there. Below 1: never. */
    int32_t multicastResendThreshold = 0;
    /* Virtual heartbeats (VirtualHeartbeatSubmessage, read by readers of our vendor alone): for
     * each virtual writer whose changes the history holds, the range of its sequence numbers,
     * sent to every matched reader every virtualHeartbeatPeriod and after every
     * samplesPerVirtualHeartbeat changes written (below 1: none by count). kVirtualHeartbeatAuto:
     * at the heartbeat period, and only while the writer stands for a virtual writer of its own
     * (WriterConfig::virtualGuid, firstVirtualSn) or its history holds changes of another
     * identity its writes named; max: none by time. A writer that protects its submessages sends
     * none. */
    static constexpr std::chrono::nanoseconds kVirtualHeartbeatAuto{-1};
    std::chrono::nanoseconds virtualHeartbeatPeriod = kVirtualHeartbeatAuto;
    int32_t samplesPerVirtualHeartbeat = -1;
};

struct WriterConfig {
    EntityId entityId;
    /* The writer's policies, in the form discovery announces them. The writer itself follows
     * reliability, history (keep all, or keep last historyDepth per instance) and durability (any
     * kind but volatile: late-joining readers receive the kept history); the others are
     * announced and matched. With a topic name the writer is announced by endpoint discovery and
     * matched with remote readers of the same topic and type (its data representations: the
     * first is the one offered). */
    disc::EndpointQos qos = reliableEndpointQos();
    /* Most changes kept; -1: no limit. When reached, keep-all blocks the write (up to its
     * blocking time) until room is made; keep-last first replaces the oldest change of an
     * instance that keeps another one (or of the instance written), and blocks only when every
     * instance is down to one change. A transient-local history keeps its changes for late
     * joiners whatever was acknowledged: only replacement (keep-last), lifespan and
     * durableDepth make room. */
    int32_t maxSamples = -1;
    /* Automatic liveliness with a finite lease: how many times per lease the participant asserts
     * the writer (the participant's message goes as often as its most demanding writer asks). */
    int32_t livelinessAssertionsPerLease = 3;
    /* Transient-local: the most changes of an instance kept for late joiners. Older changes of
     * the instance leave the history once every reliable reader acknowledged them (at once when
     * there is none). -1: every change the history keeps. */
    int32_t durableDepth = -1;
    /* Keep-all: the fewest unacknowledged changes at which the application waits for room (its
     * limit per instance, when below maxSamples); the writer asks for acknowledgments often
     * enough to make room before then. -1: maxSamples. */
    int32_t acknowledgmentWindow = -1;
    /* The most readers matched at once (-1: no limit); the first ones discovered are matched,
     * the others once one of them goes. */
    int32_t maxMatchedReaders = -1;
    /* Likewise for the readers that acknowledge by application (-1: no limit). */
    int32_t maxAppAckReaders = -1;
    std::chrono::milliseconds heartbeatPeriod{100};
    WriterProtocol protocol;
    /* Reliable volatile keep-all: the most octets of unacknowledged changes in flight to readers
     * reached over UDP. A write that would go beyond them first sends what waits with a
     * heartbeat and waits (at most its blocking time, and never long) for acknowledgments, and
     * a heartbeat rides along every half of them, so that the answers come back in time: what
     * a writer sends beyond a reader's receive socket buffer is dropped there and has to be
     * repaired, which at large samples costs more than the wait. 0: no limit; kFlightBytesAuto:
     * the participant's smallest UDP receive socket buffer (a peer configured alike holds as
     * much). */
    static constexpr std::size_t kFlightBytesAuto = ~std::size_t{0};
    std::size_t flightBytes = kFlightBytesAuto;
    /* Largest DATA payload before DATA_FRAG is used; 0: as large as the transports allow. */
    std::size_t fragmentSize = 0;
    /* Packing of bursts of writes. A write called less than packWindow after the previous
     * write returned (or while another write was still sending) joins a pending message
     * instead of going out in its own datagram; the event thread sends the pending message
     * packDelay after it was started (0: as soon as it runs), or a write sends it when it
     * reaches packBytes, when a write comes after a pause, or when a keep-all history is full.
     * A write after a pause is sent at once by the writing thread, so isolated writes and
     * request/reply exchanges are not delayed; only what a burst adds while the pending
     * message waits for the event thread shares a datagram. 0 sends every write at once in its
     * own message. The defaults: 16 KiB keeps a packed datagram to about a dozen Ethernet
     * frames (on a real network one lost IP fragment loses the whole datagram); a 10 us delay
     * lets a burst fill it rather than the event thread sending a short message while the
     * writer is still writing (timer slack may stretch it to some tens of microseconds; only
     * the tail of a burst waits for it). */
    std::chrono::microseconds packWindow{2};
    std::size_t packBytes = 16384;
    std::chrono::microseconds packDelay{10};
    std::string topicName;
    std::string typeName;
    /* Announced with the endpoint (empty: not announced); discovery does not match on them. */
    std::vector<uint8_t> userData;
    /* Of the writer's topic and of its group (publisher), announced likewise. */
    std::vector<uint8_t> topicData;
    std::vector<uint8_t> groupData;
    std::string entityName;
    /* The role name of its publication, announced (empty: none): readers requiring groups of
     * writers count it. */
    std::string roleName;
    /* Announced with the endpoint (empty: none); discovery does not match on them. */
    std::vector<std::pair<std::string, std::string>> dataTags;
    /* The properties it propagates, announced likewise (empty: none). */
    std::vector<std::pair<std::string, std::string>> properties;
    /* The entity id of its publisher, announced when not zero. */
    EntityId groupEntityId{};
    /* The type, when known: its type information is announced and used in matching. */
    std::shared_ptr<const disc::LocalType> type;
    MatchListener *matchListener = nullptr;
    /* Waiting for acknowledgments also waits for the applications of the readers that
     * acknowledge by application (they say so when they match, or with their first
     * acknowledgment) to acknowledge every change; their acknowledgments are reported to the
     * match listener. */
    bool applicationAcknowledgment = false;
    WriterBatch batch;
    /* With batching, the most batches the history keeps (a change sent alone is a batch of its
     * own; directed changes do not count); -1: no limit. A change that would start another one
     * waits for room like a full keep-all history, or, keep-last, the oldest batch leaves the
     * history. initialBatches: the batches room is made for at the start. */
    int32_t maxBatches = -1;
    int32_t initialBatches = 0;
    /* Protects every non-empty payload written (rtps_security.h); NULL: sent as written. */
    std::shared_ptr<PayloadProtection> payloadProtection;
    /* Its submessages (DATA, DATA_FRAG, HEARTBEAT, HEARTBEAT_FRAG, GAP) go out protected by the
     * participant's security layer, and its readers' submessages are taken only protected. */
    bool submessageProtection = false;
    /* The periodic heartbeat goes to each reader on its own (INFO_DST and the reader's entity
     * id) rather than once to all of them: what each reader gets is protected for it alone. */
    bool heartbeatPerReader = false;
    /* A reader's first ACKNACK that asks for nothing, while the reader lacks nothing of this
     * writer, is answered once with a final heartbeat (what the writer has, asking nothing
     * back): readers that greet a writer until they hear from it then stop. For mostly idle
     * writers (request-reply endpoints), which otherwise send nothing. */
    bool answerGreetings = false;
    /* Unicast locators of the writer's own, announced instead of the participant's default ones
     * (empty: those): its readers send their acknowledgments there. The participant keeps their
     * receive ports open while the writer lives; the writer is not made when one cannot be
     * opened. */
    std::vector<netio::Locator> unicastLocators;
    /* Required subscriptions: waiting for acknowledgments also waits, for each group, until at
     * least `quorum` reliable readers announcing its role name acknowledged (whether they are
     * matched yet or not). */
    struct RequiredGroup {
        std::string roleName;
        int32_t quorum = 1;
    };
    std::vector<RequiredGroup> requiredGroups;
    /* How long after the writer was made its required groups wait for their readers to be
     * discovered: from then on a group whose quorum of readers is not matched waits only for
     * the readers of its role name that are (none: it holds nothing). max: always. */
    std::chrono::nanoseconds requiredEndpointWait = std::chrono::nanoseconds::max();
    /* Channels of a multi-channel writer (at most kMaxChannels), each its multicast locators. A
     * change goes to the locators of the channels its write names (WriteOptions::channels); a
     * reader whose multicast locators include a channel's takes the changes of its channels
     * alone (the others are not sent to it, and answered with a GAP when it asks for them).
     * Readers on no channel get every change, as without channels. */
    static constexpr std::size_t kMaxChannels = 64;
    std::vector<std::vector<netio::Locator>> channels;
    /* What the writer's publication announces of its channels (their expressions and filter
     * class with the same locators): readers of our vendor subscribe to the channels whose
     * expression is their own content filter's, or to all of them. */
    disc::LocatorFilter locatorFilter;
    /* The encapsulation ids of its own unicast locators, announced with them. */
    std::vector<disc::LocatorEncapsulations> encapsulations;
    /* Keyed changes with data go without their key hash in the inline QoS (readers compute it
     * from the key in the payload), unless a matched reader expects inline QoS. Disposes and
     * unregisters always carry it. */
    bool disableInlineKeyhash = false;
    /* The identity the writer gives its changes when the write names none: the GUID of the
     * writer it stands for (zero: its own) and the number of its first change (0: its own
     * sequence numbers), the later ones following it. Sent as each change's sample identity
     * when either is set; readers take a change of an identity they already have as a
     * duplicate. The virtual GUID is announced with the writer. */
    Guid virtualGuid{};
    SequenceNumber firstVirtualSn = 0;
    /* The file the history is kept in (nullptr: none). Each change that enters the history
     * (directed ones aside) is written there before the write goes on (a write that cannot keep
     * it fails with VOX_RETCODE_ERROR and its sequence number is skipped), and each one that
     * leaves it is removed. The writer starts with `restored` in its history (oldest first, as
     * the store handed them over, each sent with the inline QoS it was written with) and its
     * sequence numbers continue after store->lastSn(). */
    std::shared_ptr<store::WriterHistoryStore> store;
    std::vector<store::StoredChange> restored;
    /* What the writer's datagrams are marked with (netio::Transport::send); setTransportPriority
     * changes it. */
    int32_t transportPriority = 0;
    /* With a store: how many of the history's changes keep their payload in memory as well (the
     * newest ones); the others are read back from the file when a reader needs them (a late
     * joiner, a repair). Negative: all of them. */
    int32_t storeSampleCache = -1;
    /* New changes are not left to the period when it is long: after the heartbeat that follows
     * them (WriterProtocol::heartbeatAfterData), the readers that have not acknowledged them are
     * heartbeat again at intervals that grow from kCatchUpHeartbeat, a bounded number of times
     * (kNewChangeHeartbeats), before the period takes over. For the endpoint announcements'
     * writers: a lost announcement, heartbeat or request is repaired within a fraction of a
     * second instead of a period of seconds. */
    bool hurryNewChanges = false;

    bool reliable() const { return qos.reliability == disc::ReliabilityKind::Reliable; }
    bool keepAll() const { return qos.history == disc::HistoryKind::KeepAll; }
    int32_t depth() const { return qos.historyDepth; }
    bool transientLocal() const { return qos.durability != disc::DurabilityKind::Volatile; }
};

struct Sample {
    Guid writer;
    SequenceNumber sn = 0;
    ChangeKind kind = ChangeKind::Alive;
    bool hasKeyHash = false;
    KeyHash keyHash{};
    bool haveTimestamp = false;
    VOXNtpTime sourceTimestamp{};
    /* Serialized payload with its encapsulation header (the key only for dispose/unregister). */
    std::vector<uint8_t> payload;
    /* The rest of the change's inline QoS: related sample identity, coherent set and, from a
     * writer of our vendor, the sample identity its application gave, source and related GUIDs,
     * write flags and the end of a coherent set. qos.cookie is not used: the cookie is in
     * `cookie` (empty: none). Key hash and status info are the fields above. */
    InlineQos qos;
    std::vector<uint8_t> cookie;
};

/* What a write may add to a change. */
/* Bounds the threads that wait at once for room in a writer's history (WriteOptions::gate).
 * enter() is called (the writer's lock held) before a write starts to wait: false makes the write
 * fail at once with VOX_RETCODE_OUT_OF_RESOURCES instead; leave() after a wait entered. Both must
 * be quick and call nothing of the writer. */
class WaitGate {
public:
    virtual bool enter() = 0;
    virtual void leave() = 0;

protected:
    ~WaitGate() = default;
};

struct WriteOptions {
    /* Inline QoS sent with the change besides its key hash and status info (those two are
     * ignored here): related sample identity, sample identity, source GUIDs, flags, cookie,
     * coherent-set marks. nullptr: none. A cookie beyond kInlineCookieMax is refused. */
    const InlineQos *qos = nullptr;
    /* How long the change stays in the writer's history, from the write (its lifespan): an
     * expired change is neither repaired nor sent to late joiners, and readers that lack it are
     * sent a GAP. max: the writer's configured lifespan (qos.lifespan); kLifespanForever or
     * longer: no end. */
    std::chrono::nanoseconds lifespan = std::chrono::nanoseconds::max();
    static constexpr std::chrono::nanoseconds kLifespanForever = std::chrono::hours(24 * 365 * 100);
    /* Coherent sets of the writer: the change opens one (its sequence number becomes the set's,
     * sent with it and every later change of the set), continues the open one, or belongs to
     * none. The set's last change carries qos->hasCoherentSetEnd with the number of its changes. */
    enum class Coherent : uint8_t { None, Opens, Continues };
    Coherent coherent = Coherent::None;
    /* A directed change: it goes to this matched reader alone (the other readers are told it is
     * not for them), does not take the place of an earlier change of its instance, and leaves the
     * history once its reader acknowledged it or is gone. Unknown (all zero): to every matched
     * reader. */
    Guid target{};
    /* The channels of a multi-channel writer the change goes to (bit i: channel i). */
    uint64_t channels = ~uint64_t{0};
    /* The matched readers the change is not for (sorted; nullptr or empty: none), as the
     * writer's filters for them decided: they are not sent it, and a reliable one is told at once
     * with a GAP (and again when it asks). Ignored for a directed change. */
    const std::vector<Guid> *filteredOut = nullptr;
    /* Asked before the write waits for room with a non-zero maxBlocking (nullptr: waits freely). */
    WaitGate *gate = nullptr;
    /* The caller's buffer that holds the payload (its data() and size() are the write's), given
     * up to the write: the writer may keep its storage for the change, handing the caller one of
     * its own buffers in exchange (of unspecified content), rather than copy the payload.
     * nullptr: the payload is copied. */
    std::vector<uint8_t> *givenUp = nullptr;
    /* The caller's reading of the engine's clock, taken just before the call with nothing that
     * waits in between: the time of the write (nullptr: the write reads the clock). */
    const event::Clock::time_point *now = nullptr;

    bool directed() const { return !(target == Guid{}); }
};

/* A change directed to one reader, with the inline QoS of a topic query's request or reply: the
 * short form of WriteOptions that writeWith takes. */
struct WriteExtras {
    /* See WriteOptions::target. */
    Guid target{};
    bool hasTopicQueryGuid = false;
    std::array<uint8_t, 16> topicQueryGuid{};
    bool hasRelatedReaderGuid = false;
    Guid relatedReaderGuid{};
    /* The identity the change goes with (a continuous topic query's copy names the change it
     * copies: this writer and that change's sequence number). */
    bool hasSampleIdentity = false;
    SampleIdentity sampleIdentity{};

    bool directed() const { return !(target == Guid{}); }
};

class ReaderListener {
public:
    virtual ~ReaderListener() = default;
    /* Called on a receive thread, in order per writer, one call at a time per reader. */
    virtual void onSample(const Sample &sample) = 0;
    /* What the reader calls instead of onSample: false when the listener could not take the
     * sample for want of room (its history is at its resource limits). A reliable reader then
     * leaves that sample and those after it unacknowledged and takes them again from the
     * writer's repairs, once the listener has made room; for a best-effort writer the sample is
     * gone. The default takes every sample. */
    virtual bool offerSample(const Sample &sample)
    {
        onSample(sample);
        return true;
    }
    /* offerSample as the reader's direct delivery calls it (the next change in order, handed
     * over straight from what arrived), telling whether the calling thread handles a received
     * message: when it does not, deferDeliveryEnd answers false throughout this call, and the
     * listener need not ask it. The default offers the sample. */
    virtual bool offerDirectSample(const Sample &sample, bool inMessage)
    {
        (void)inMessage;
        return offerSample(sample);
    }
    /* Changes a reliable reader will never get (they left the writer's history). */
    virtual void onSamplesLost(const Guid & /*writer*/, uint64_t /*count*/) {}
    /* A matched writer became alive (first heard, or heard again) or not alive (its lease ran
     * out). Called on a receive or the event thread. */
    virtual void onLivelinessChanged(const Guid & /*writer*/, bool /*alive*/) {}
    /* The receive thread finished the message during which this listener, taking a sample,
     * called deferDeliveryEnd: what it left for then (announcing new data once for all the
     * samples of the message) is done now. May run beside calls from other threads. */
    virtual void onDeliveryEnd() {}
};

/* Called by a reader listener inside offerSample: true when the receive thread will call its
 * onDeliveryEnd once the message it is handling is done. False when no message is being handled
 * on this thread for this listener (a repair asked for by an application thread, a sample from
 * inside the process); the listener then does at once what it would have left. */
VOXDllExport bool deferDeliveryEnd(const ReaderListener *listener);

struct ReaderConfig {
    EntityId entityId;
    /* As for WriterConfig: the reader follows reliability; durability, history, the accepted data
     * representations and the type-consistency settings of the request are announced and
     * matched. */
    disc::EndpointQos qos = reliableEndpointQos();
    /* Samples buffered out of order per writer, and samples under reassembly; beyond these,
     * arrivals are dropped (a reliable writer repairs them later). A fragment of an older
     * change than the newest one under reassembly takes that one's place when the table is
     * full, so the oldest missing change can always be reassembled. */
    std::size_t maxPendingSamples = 4096;
    std::size_t maxReassemblies = 64;
    /* Samples under reassembly of all writers together; a new one beyond it makes room as
     * maxReassemblies does, within its own writer's partial samples, or is dropped. */
    std::size_t maxReassembliesTotal = SIZE_MAX;
    /* A sample sent in more fragments than this, or in fragments at all when fragmentsRefused,
     * is one the reader cannot take: a reliable writer's counts as lost (its stream goes on
     * after it), a best-effort writer's is dropped. */
    std::size_t maxFragmentsPerSample = SIZE_MAX;
    bool fragmentsRefused = false;
    /* Largest sample accepted in fragments (the presentation layer lowers it to its type's
     * largest serialized sample when the type is bounded). */
    std::size_t maxSampleSize = 64u << 20;
    /* Reassembly buffers of maxSampleSize octets made with the reader and used again sample
     * after sample (a sample starting reassembly takes one; its buffer comes back once it was
     * delivered), growing on demand up to maxReassembliesTotal (poolPrepared when unlimited).
     * 0: none, each sample's buffer grows as its fragments arrive. */
    std::size_t poolPrepared = 0;
    /* Octets held in partial samples per writer (received fragments and their bookkeeping;
     * nothing is held for what has not arrived). Beyond it the newest partial samples are
     * dropped; the oldest one of a writer always has room up to maxSampleSize. */
    std::size_t maxReassemblyBytes = 16u << 20;
    std::string topicName;
    std::string typeName;
    /* As for WriterConfig. */
    std::vector<uint8_t> userData;
    std::vector<uint8_t> topicData;
    std::vector<uint8_t> groupData;
    std::string entityName;
    std::vector<std::pair<std::string, std::string>> dataTags;
    std::vector<std::pair<std::string, std::string>> properties;
    /* The entity id of its subscriber, announced when not zero. */
    EntityId groupEntityId{};
    /* Announced with the reader (zero, and none: not announced); the presentation layer applies
     * both itself, and a writer may filter for the reader by its content filter. */
    VOXNtpTime timeBasedFilter = osapi::kNtpTimeZero;
    disc::ContentFilterProperty contentFilter;
    std::shared_ptr<const disc::LocalType> type;
    MatchListener *matchListener = nullptr;
    /* The reading application acknowledges changes: every change handed to the listener and
     * held (holdForApplication) stays unacknowledged to its writer until the application
     * acknowledges it; the others count as acknowledged once delivered (or known irrelevant).
     * Reliable writers only. */
    bool applicationAcknowledgment = false;
    /* Opens every non-empty payload received (rtps_security.h); a change that does not verify is
     * dropped as if it had not arrived and counted (ReaderStatistics::samplesFailedVerification).
     * NULL: taken as received. */
    std::shared_ptr<PayloadProtection> payloadProtection;
    /* Its submessages (ACKNACK, NACK_FRAG, application acknowledgments) go out protected by the
     * participant's security layer, and its writers' submessages are taken only protected. */
    bool submessageProtection = false;
    /* Reliable writers: the reader tells each writer it matches that it knows it (an ACKNACK
     * that asks for nothing), again with a growing pause until the writer is heard from. False:
     * it waits for the writer's heartbeat (request-reply endpoints, whose writers are mostly
     * idle: at scale the greetings would be most of their traffic). */
    bool greetWriters = true;
    /* Best effort only: every change is handed over, however old its sequence number (a stateless
     * channel, whose messages each stand alone: one forged with a high number must not silence
     * the writer it names). */
    bool everyChange = false;
    /* Receive locators of the reader's own, as for WriterConfig::unicastLocators. Multicast
     * locators are joined and announced with the reader: its writers send their changes and
     * heartbeats to them (once for every reader there), and what answers the reader alone
     * (repairs, directed heartbeats) to its unicast locators. */
    std::vector<netio::Locator> unicastLocators;
    std::vector<netio::Locator> multicastLocators;
    /* The encapsulation ids of those locators, announced with them. */
    std::vector<disc::LocatorEncapsulations> encapsulations;
    /* The role name of the reader's subscription, announced to peers of our vendor (the groups
     * of required subscriptions are made of it). */
    std::string roleName;
    /* Announced: the reader expects inline QoS with the changes it receives (its writers then
     * send the key hash with every keyed change). */
    bool expectsInlineQos = false;
    /* The GUID of the reader it stands for (zero: none), announced (see WriterConfig). */
    Guid virtualGuid{};
    /* Reliable writers: a heartbeat is answered minHeartbeatResponseDelay after it arrives (0: at
     * once); heartbeats of that writer arriving meanwhile share the answer and move it on by that
     * delay again, to at most maxHeartbeatResponseDelay after the first. */
    std::chrono::nanoseconds minHeartbeatResponseDelay{0};
    std::chrono::nanoseconds maxHeartbeatResponseDelay{0};
    /* Reliable writers: a heartbeat that comes less than heartbeatSuppression after the reader
     * last answered that writer is taken (what it announces counts) but not answered. 0: each
     * heartbeat that asks is answered. */
    std::chrono::nanoseconds heartbeatSuppression{0};
    /* Reliable writers: while the reader lacks changes a writer announced, it asks for them
     * again every nackPeriod after its last request, without waiting for a heartbeat. 0: only
     * heartbeats are answered. */
    std::chrono::nanoseconds nackPeriod{0};
    /* Application acknowledgment: what the application acknowledged goes to a writer in an
     * acknowledgment of its own once it covers samplesPerAppAck samples of that writer (1: each
     * acknowledgment at once; -1: never by count), and what waits goes every appAckPeriod (0:
     * none). The reader's answers to the writer's heartbeats carry it in any case. */
    int32_t samplesPerAppAck = 1;
    std::chrono::nanoseconds appAckPeriod{0};
    /* The application's responses (respondByApplication) go with every acknowledgment to their
     * writer until this long after the first one that carried them (a lost one is repeated
     * meanwhile); then they are dropped. Each goes at least once. max: until newer ones take
     * their place. */
    std::chrono::nanoseconds appAckResponseKeep = std::chrono::nanoseconds::max();
    /* Reliable writers: the round trip of a repair the reader assumes until it measured one (a
     * change asked for is not asked for again before about three of them passed); 0: the
     * engine's own estimate. */
    std::chrono::nanoseconds roundTripTime{0};
    /* What the reader's datagrams (acknowledgments) are marked with, as for WriterConfig. */
    int32_t transportPriority = 0;

    bool reliable() const { return qos.reliability == disc::ReliabilityKind::Reliable; }
};

/* Protocol counters of a writer: writer-wide (Writer::statistics) or towards one matched reader
 * (Writer::readerStatistics, what went to that reader and came from it since it matched).
 * Samples pushed are those the writer sent of its own accord (new changes and, to a late
 * joiner, its history); repairs are those a reader asked for. Octets are those of the
 * serialized payloads for samples and of the submessages for the rest. An ACKNACK counts as an
 * acknowledgment; one that also asks for changes counts as a negative one too. */
struct WriterStatistics {
    uint64_t dataSent = 0;
    uint64_t dataBytesSent = 0;
    /* Fragments (DATA_FRAG) of changes too large for one datagram, and their payload octets:
     * sent of the writer's own accord, and sent again because a reader asked (writer-wide). */
    uint64_t fragmentsSent = 0;
    uint64_t fragmentBytesSent = 0;
    uint64_t fragmentsRepaired = 0;
    uint64_t fragmentBytesRepaired = 0;
    uint64_t heartbeatsSent = 0;
    uint64_t heartbeatBytesSent = 0;
    uint64_t repairsSent = 0;
    uint64_t repairBytesSent = 0;
    uint64_t gapsSent = 0;
    uint64_t gapBytesSent = 0;
    uint64_t ackNacksReceived = 0;
    uint64_t ackNackBytesReceived = 0;
    uint64_t nacksReceived = 0;
    uint64_t nackBytesReceived = 0;
    uint64_t nackFragsReceived = 0;
    uint64_t nackFragBytesReceived = 0;
    /* Changes not sent because the writer filtered them out (WriteOptions::filteredOut), and their
     * payload octets: writer-wide each such change once, for one reader those it was not sent. */
    uint64_t samplesFiltered = 0;
    uint64_t sampleBytesFiltered = 0;
    /* The oldest and newest changes in the history (0 when it is empty), and the oldest change
     * not acknowledged yet: by every reliable reader writer-wide, by that reader for one reader
     * (0 when all is acknowledged, or for a best-effort reader). */
    SequenceNumber firstAvailable = 0;
    SequenceNumber lastAvailable = 0;
    SequenceNumber firstUnacknowledged = 0;
    /* Writer-wide: the changes the history holds now (samples, disposes and unregistrations,
     * with directed changes not yet acknowledged), and the most it has held. */
    uint64_t historyChanges = 0;
    uint64_t historyChangesPeak = 0;
    /* Writer-wide: the send window now (-1: none, WriterProtocol). */
    int64_t sendWindow = -1;
};

/* Protocol counters of a reader: reader-wide (Reader::statistics, every matched writer since the
 * reader was made) or from one matched writer (Reader::writerStatistics, since it matched).
 * Received samples are those taken for delivery (complete, new and in range); duplicates arrived
 * again after that; rejected ones the listener refused (ReaderListener::offerSample). Octets as for
 * WriterStatistics. An ACKNACK that asks for changes is a negative acknowledgment, the others
 * positive ones. */
struct ReaderStatistics {
    uint64_t samplesReceived = 0;
    uint64_t sampleBytesReceived = 0;
    uint64_t duplicatesReceived = 0;
    uint64_t duplicateBytesReceived = 0;
    uint64_t heartbeatsReceived = 0;
    uint64_t heartbeatBytesReceived = 0;
    uint64_t acksSent = 0;
    uint64_t ackBytesSent = 0;
    uint64_t nacksSent = 0;
    uint64_t nackBytesSent = 0;
    uint64_t gapsReceived = 0;
    uint64_t gapBytesReceived = 0;
    uint64_t samplesRejected = 0;
    /* Samples dropped because the out-of-order buffer was full. */
    uint64_t outOfRangeRejected = 0;
    uint64_t fragmentsReceived = 0;
    /* Fragments dropped: no room for another reassembly, or inconsistent with its sample. */
    uint64_t fragmentsDropped = 0;
    uint64_t samplesReassembled = 0;
    /* Octets held now in partial samples (received fragments and their bookkeeping). */
    uint64_t reassemblyBytes = 0;
    uint64_t nackFragsSent = 0;
    uint64_t nackFragBytesSent = 0;
    /* Changes whose protected payload did not verify (ReaderConfig::payloadProtection). */
    uint64_t samplesFailedVerification = 0;
    /* One writer only: the oldest and newest changes it announced (0: not heard yet), the last
     * change taken in order (0: none) and the changes received beyond it and waiting. */
    SequenceNumber firstAvailable = 0;
    SequenceNumber lastAvailable = 0;
    SequenceNumber lastCommitted = 0;
    uint32_t uncommitted = 0;
};

class VOXDllExport Writer {
public:
    virtual ~Writer() = default;
    virtual Guid guid() const = 0;
    /* Adds a change and sends it to the matched readers. With a keep-all history at its limit the
     * call waits up to maxBlocking for readers to acknowledge. VOX_RETCODE_OK, VOX_RETCODE_TIMEOUT
     * (history still full), VOX_RETCODE_OUT_OF_RESOURCES (WriteOptions::gate refused the wait) or
     * VOX_RETCODE_BAD_PARAMETER (no payload, or a key hash the writer cannot take). */
    virtual VOXReturnCode_t write(const uint8_t *payload, std::size_t size, const KeyHash *keyHash, ChangeKind kind,
                                  const VOXNtpTime &sourceTimestamp, std::chrono::milliseconds maxBlocking,
                                  SequenceNumber *sn = nullptr) = 0;
    /* As above, with inline QoS, a lifespan of its own and maybe one target reader (see
     * WriteOptions); BAD_PARAMETER also for a cookie beyond kInlineCookieMax,
     * PRECONDITION_NOT_MET for a target reader that is not matched. */
    virtual VOXReturnCode_t write(const uint8_t *payload, std::size_t size, const KeyHash *keyHash, ChangeKind kind,
                                  const VOXNtpTime &sourceTimestamp, std::chrono::milliseconds maxBlocking,
                                  SequenceNumber *sn, const WriteOptions &options)
    {
        (void)options;
        return write(payload, size, keyHash, kind, sourceTimestamp, maxBlocking, sn);
    }
    /* As write with WriteOptions: the extras' inline QoS and, for a directed change, one reader.
     * VOX_RETCODE_PRECONDITION_NOT_MET when the target reader is not matched. */
    virtual VOXReturnCode_t writeWith(const WriteExtras &extras, const uint8_t *payload, std::size_t size,
                                      const KeyHash *keyHash, ChangeKind kind, const VOXNtpTime &sourceTimestamp,
                                      std::chrono::milliseconds maxBlocking, SequenceNumber *sn = nullptr) = 0;
    /* True when the reader is matched with this writer. */
    virtual bool isMatched(const Guid &reader) const = 0;
    /* `applicationAcknowledging`: the reader announced that its application acknowledges; with
     * application acknowledgment, the writer then waits for that reader's application from the
     * match on (a reader that did not say so counts as one once its first application
     * acknowledgment arrives). `durableReader`: the reader asked for more than volatile
     * durability; a volatile reader of a transient-local writer is owed only the changes written
     * after it matched (the kept history is neither pushed to it nor repaired). `positiveAcks`
     * false: the reader does without positive acknowledgments (disc::EndpointQos::
     * disablePositiveAcks); its changes count as acknowledged a keep duration after they were
     * written (WriterProtocol::positiveAcksMinKeep). */
    virtual void matchReader(const Guid &reader, const std::vector<netio::Locator> &locators, bool reliable,
                             bool applicationAcknowledging = false, bool durableReader = true,
                             bool positiveAcks = true) = 0;
    virtual void unmatchReader(const Guid &reader) = 0;
    /* The role name a matched reader announced (what its required subscription groups count). */
    virtual void setReaderRoleName(const Guid &reader, const std::string &roleName)
    {
        (void) reader;
        (void) roleName;
    }
    /* A matched reader that announced it expects inline QoS: the writer's changes carry their
     * key hash while it is matched (WriterConfig::disableInlineKeyhash). */
    virtual void setReaderExpectsInlineQos(const Guid &reader)
    {
        (void) reader;
    }
    virtual std::size_t matchedReaderCount() const = 0;
    /* True once every reliable matched reader acknowledged every change (bounded by timeout);
     * with application acknowledgment, once the readers' applications did too. */
    virtual bool waitForAcknowledgments(std::chrono::milliseconds timeout) = 0;
    /* The same for the changes up to `sn` alone (numbers of changes this writer wrote): true once
     * every reliable matched reader acknowledged them, bounded by timeout. */
    virtual bool waitForAcknowledgmentsUpTo(SequenceNumber sn, std::chrono::milliseconds timeout) = 0;
    /* Ends the acknowledgment waits of other threads now (each returns whether what it waits for
     * is acknowledged by then): all of them when `sn` is empty, else those waiting for the changes
     * up to `sn`. */
    virtual void unblockAcknowledgmentWaits(std::optional<SequenceNumber> sn) = 0;
    /* With application acknowledgment: whether every reader that acknowledges by application
     * acknowledged change `sn` (true without such readers, or without application
     * acknowledgment). */
    virtual bool isApplicationAcknowledged(SequenceNumber /*sn*/) const { return true; }
    virtual WriterStatistics statistics() const = 0;
    /* The counters towards one matched reader; false when it is not matched. */
    virtual bool readerStatistics(const Guid & /*reader*/, WriterStatistics * /*out*/) const { return false; }
    /* The matched reliable readers now: those active, and those inactive (see
     * WriterProtocol::maxHeartbeatRetries). */
    struct ReaderActivity {
        int32_t active = 0;
        int32_t inactive = 0;
    };
    virtual ReaderActivity readerActivity() const { return {}; }
    /* Asserts the writer's liveliness without data (a HEARTBEAT with the liveliness flag). */
    virtual void assertLiveliness() = 0;
    /* Sends one HEARTBEAT (not final, so that it is answered) to `reader`, which need not be
     * matched, at `destinations`, addressed to the reader's participant: it asks a participant
     * that was only heard announcing itself to show that it receives where we send. */
    virtual void probe(const Guid & /*reader*/, const std::vector<netio::Locator> & /*destinations*/) {}
    /* Sends the changes waiting in the writer's batch now (see WriterBatch); true when some
     * were waiting. */
    virtual bool flushBatch() { return false; }
    /* Sends what waits in the batch, then batches (or not) by the new settings. */
    virtual void setBatch(const WriterBatch & /*batch*/) {}
    /* Whether writes are batched now. */
    virtual bool batching() const { return false; }
    /* Takes the heartbeat period and the reliability protocol of `config` from now on. */
    virtual void setProtocol(const WriterConfig & /*config*/) {}
    /* The transport priority of the writer's datagrams from now on. */
    virtual void setTransportPriority(int32_t /*priority*/) {}
};

class VOXDllExport Reader {
public:
    virtual ~Reader() = default;
    virtual Guid guid() const = 0;
    /* `positiveAcks` false: the reader sends that writer only ACKNACKs that ask for changes
     * (besides its first one, which tells the writer it knows it). */
    virtual void matchWriter(const Guid &writer, const std::vector<netio::Locator> &locators, bool reliable,
                             bool positiveAcks = true) = 0;
    virtual void unmatchWriter(const Guid &writer) = 0;
    virtual std::size_t matchedWriterCount() const = 0;
    virtual ReaderStatistics statistics() const { return ReaderStatistics{}; }
    /* The transport priority of the reader's datagrams from now on. */
    virtual void setTransportPriority(int32_t /*priority*/) {}
    /* The counters of one matched writer; false when it is not matched. */
    virtual bool writerStatistics(const Guid & /*writer*/, ReaderStatistics * /*out*/) const { return false; }
    /* The liveliness a matched writer offers (automatic until told otherwise, infinite lease). */
    virtual void setWriterLiveliness(const Guid &writer, disc::LivelinessKind kind, const VOXNtpTime &lease) = 0;
    /* The listener made room after refusing samples (ReaderListener::offerSample): asks the
     * reliable writers whose samples it refused to send them again now, rather than at their
     * next heartbeat; and acknowledges to each writer what releaseAcknowledgment let go. */
    virtual void requestRepairs() {}

    /* Acknowledgment held by the listener (reliable writers; otherwise these do nothing):
     * holdAcknowledgment, called from the listener's offerSample for a change it took but keeps
     * aside (a change of a coherent set not complete yet), leaves that change unacknowledged: the
     * ACKNACK's base stays at the first held change and asks for nothing the reader has. Once the
     * change entered the listener's history, or was dropped on purpose, releaseAcknowledgment lets
     * it go; requestRepairs then tells the writers the new state at once. */
    virtual void holdAcknowledgment(const Guid & /*writer*/, SequenceNumber /*sn*/) {}
    virtual void releaseAcknowledgment(const Guid & /*writer*/, SequenceNumber /*sn*/) {}

    /* Application acknowledgment (a reader configured for it; otherwise these do nothing).
     * holdForApplication, called from the listener's onSample, keeps a delivered change
     * unacknowledged. The acknowledge calls release held changes (of one writer in
     * [first, last], or all of them) and only note the new state; sendApplicationAcknowledgments
     * sends it to the writers whose state changed (call it without locks of the caller held:
     * it sends). The state also goes with every ACKNACK, so one lost on the way is repeated. */
    virtual void holdForApplication(const Guid & /*writer*/, SequenceNumber /*sn*/) {}
    virtual void acknowledgeByApplication(const Guid & /*writer*/, SequenceNumber /*first*/, SequenceNumber /*last*/)
    {
    }
    virtual void acknowledgeAllByApplication() {}
    /* The application's response to its acknowledgment of the changes of `writer` in
     * [first, last] (writer null: of every writer), called before that acknowledgment: it goes
     * with the held changes the acknowledgment releases, to their writer, with the
     * acknowledgments from now on (the latest kAppAckMaxResponses per writer). False, and
     * nothing kept, for a response longer than kAppAckMaxResponseLength. */
    virtual bool respondByApplication(const Guid * /*writer*/, SequenceNumber /*first*/, SequenceNumber /*last*/,
                                      const uint8_t * /*data*/, std::size_t /*size*/)
    {
        return true;
    }
    virtual void sendApplicationAcknowledgments() {}
    /* Waits until every reliable matched writer's changes up to the last it announced (in the
     * first heartbeat heard from it) were delivered; true at once without such writers, false
     * after the timeout. A writer not heard from yet is waited for. */
    virtual bool waitForHistoricalData(std::chrono::nanoseconds /*timeout*/) { return true; }
    /* The virtual writers a matched writer last announced in its virtual heartbeats, each with
     * the range of its sequence numbers that writer can supply (its newest virtual heartbeat's
     * list, or the lists of the submessages that carried it together). False when the writer is
     * not matched; true with an empty list when it announced none. */
    virtual bool virtualWriterRanges(const Guid & /*writer*/, std::vector<VirtualWriterRange> * /*out*/) const
    {
        return false;
    }
};

/* Internal interface between the participant's dispatch and its endpoints. */
class WriterEndpoint : public Writer {
public:
    /* A reader's request. `source`: where the datagram that carried it came from (a locator of
     * invalid kind when unknown); the answers go to the reader's locator that matches it best. */
    virtual void onAckNack(const Guid &reader, const AckNackSubmessage &m, const netio::Locator &source) = 0;
    virtual void onNackFrag(const Guid &reader, const NackFragSubmessage &m, const netio::Locator &source) = 0;
    void onAckNack(const Guid &reader, const AckNackSubmessage &m) { onAckNack(reader, m, netio::Locator{}); }
    void onNackFrag(const Guid &reader, const NackFragSubmessage &m) { onNackFrag(reader, m, netio::Locator{}); }
    virtual void onAppAck(const Guid & /*reader*/, const AppAckSubmessage & /*m*/) {}
    /* Called periodically by the participant: reports a manual liveliness that ran out. */
    virtual void checkLiveliness() = 0;
    /* The participant asserted liveliness for its manual-by-participant writers. */
    virtual void participantAsserted() = 0;
    /* Stops the writer when it is deleted: cancels its timed events (waiting for one that is
     * running on another thread), waits for match-listener calls in progress on other threads
     * and refuses later ones. Afterwards the writer no longer uses its participant's event
     * thread, so that it may be destroyed on any thread at any time; write() then fails. */
    virtual void close() = 0;
};

class ReaderEndpoint : public Reader {
public:
    virtual bool matches(const Guid &writer) const = 0;
    virtual void onData(const ReceiveContext &ctx, const DataSubmessage &m) = 0;
    virtual void onDataFrag(const ReceiveContext &ctx, const DataFragSubmessage &m) = 0;
    virtual void onHeartbeat(const ReceiveContext &ctx, const HeartbeatSubmessage &m) = 0;
    virtual void onHeartbeatFrag(const ReceiveContext &ctx, const HeartbeatFragSubmessage &m) = 0;
    virtual void onGap(const ReceiveContext &ctx, const GapSubmessage &m) = 0;
    /* A matched writer's virtual heartbeat: the reader keeps the ranges it announced (see
     * Reader::virtualWriterRanges). */
    virtual void onVirtualHeartbeat(const ReceiveContext & /*ctx*/, const VirtualHeartbeatSubmessage & /*m*/) {}
    /* A participant announced itself: its writers with automatic liveliness are alive. */
    virtual void participantAlive(const GuidPrefix &prefix) = 0;
    /* A participant asserted its liveliness by hand: its writers with manual-by-participant
     * liveliness are alive. */
    virtual void participantAsserted(const GuidPrefix &prefix) = 0;
    /* Called periodically by the participant: reports writers whose lease ran out. */
    virtual void checkLiveliness() = 0;
    /* Stops the reader when it is deleted: waits for listener calls in progress on other threads
     * and drops whatever arrives later, so that the listener is never called after this returns. */
    virtual void close() = 0;
    /* The end of a received message during which the listener deferred work (deferDeliveryEnd). */
    virtual void endDelivery() = 0;
};

/* The readers whose listeners deferred work to the end of the message a receive thread handles:
 * the participant opens one around each message and ends the deliveries afterwards. A few fit;
 * a listener that finds no room does its work at once. */
struct DeliveryBatch {
    static constexpr std::size_t kCapacity = 8;
    ReaderEndpoint *readers[kCapacity] = {};
    std::size_t count = 0;
    /* Answers to the message (a reader's ACKNACK to a HEARTBEAT) held while listeners have work
     * left for its end: what a listener writes in reply then leaves first, the answers right
     * after it (sendHeldAnswers), or once that work is done when it wrote nothing. */
    struct HeldMessage {
        EndpointHost *host;
        std::vector<netio::Locator> destinations;
        std::vector<uint8_t> bytes;
        int32_t priority = 0;
    };
    std::vector<HeldMessage> held;
};

/* Holds `bytes` for `destinations` until the end of the message this thread handles when a
 * listener left work for then (true: taken, moved from); false when it should go at once. */
VOXDllExport bool holdUntilDeliveryEnd(EndpointHost &host, std::vector<netio::Locator> &destinations,
                                       std::vector<uint8_t> &bytes, int32_t priority);

/* Makes `batch` the one whose listeners' deferred work this thread runs (NULL: none) and returns
 * the one it replaces: a message sent meanwhile (a listener's reply) releases its held answers. */
VOXDllExport DeliveryBatch *exchangeAnsweringBatch(DeliveryBatch *batch);

/* The batch whose listeners' deferred work this thread runs (NULL: none): its held answers
 * follow the next message sent (see exchangeAnsweringBatch). */
extern VOXDllVariable constinit thread_local DeliveryBatch *tlsAnsweringBatch;

/* Sends the answers held by the answering batch of this thread (sendHeldAnswers). */
VOXDllExport void sendAnsweringBatchHeld();

/* Called after a message went out: sends the answers held by the batch whose listeners' work
 * this thread runs, so that they follow the reply at once whatever the listener does next (it
 * may block, say on a full history, waiting for what these answers bring). Inline: asked after
 * every message sent, and there is seldom such a batch. */
inline void sendHeldAnswers()
{
    if (tlsAnsweringBatch != nullptr) {
        sendAnsweringBatchHeld();
    }
}

/* Makes `batch` the one of this thread (NULL: none) and returns the one it replaces. */
VOXDllExport DeliveryBatch *exchangeDeliveryBatch(DeliveryBatch *batch);

/* A delivery batch open for the handling of one message on this thread (the one it replaces is
 * back once it closes): finish() closes it and ends the deliveries it gathered. The readers must
 * stay alive until then. */
class DeliveryBatchScope {
public:
    DeliveryBatchScope() : outer_(exchangeDeliveryBatch(&batch_)) {}
    ~DeliveryBatchScope() { close(); }
    DeliveryBatchScope(const DeliveryBatchScope &) = delete;
    DeliveryBatchScope &operator=(const DeliveryBatchScope &) = delete;
    void finish()
    {
        close();
        const Answering answering(&batch_);
        for (std::size_t i = 0; i < batch_.count; ++i) {
            batch_.readers[i]->endDelivery();
        }
        batch_.count = 0;
        sendHeldAnswers();  // those no reply took along
    }

private:
    /* For its life, this batch's held answers go out after the next message this thread sends. */
    class Answering {
    public:
        explicit Answering(DeliveryBatch *batch) : outer_(exchangeAnsweringBatch(batch)) {}
        ~Answering() { exchangeAnsweringBatch(outer_); }
        Answering(const Answering &) = delete;
        Answering &operator=(const Answering &) = delete;

    private:
        DeliveryBatch *outer_;
    };

    void close()
    {
        if (open_) {
            exchangeDeliveryBatch(outer_);
            open_ = false;
        }
    }
    DeliveryBatch batch_;
    DeliveryBatch *outer_;
    bool open_ = true;
};

VOXDllExport std::shared_ptr<WriterEndpoint> createWriter(EndpointHost &host, const WriterConfig &config);
VOXDllExport std::shared_ptr<ReaderEndpoint> createReader(EndpointHost &host, const ReaderConfig &config,
                                             ReaderListener *listener);

}  // namespace vox::rtps

#endif
