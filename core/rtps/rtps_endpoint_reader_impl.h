/* The RTPS reader's private parts, shared by the files that implement it: rtps_endpoint_reader.cpp
 * (matching, receiving changes, ordering and delivering them, liveliness), rtps_endpoint_reader_ack.cpp
 * (heartbeats, GAPs, ACKNACKs, repair requests, application acknowledgments) and
 * rtps_endpoint_reader_fragments.cpp (fragments and their reassembly). */
#pragma once

#include <algorithm>
#include <atomic>
#include <cstring>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <tuple>
#include <utility>

#include "event/event_thread.h"
#include "rtps/rtps_endpoint.h"
#include "rtps/rtps_security.h"
#include "rtps/rtps_gate.h"
#include "log/log_rtps.h"

namespace vox::rtps {

namespace reader_internal {

/* A sample under reassembly: its fragments so far, and the octets charged for it to the writer's
 * and the participant's bounds. */
struct Reassembly {
    Reassembly(const GuidPrefix &remote, uint32_t sampleSize, uint16_t fragmentSize)
        : remote(remote), fragments(sampleSize, fragmentSize)
    {
    }
    /* The writer's participant, whose share of the participant's bound it is charged to. */
    GuidPrefix remote;
    FragmentBuffer fragments;
    std::size_t charged = 0;
    Sample meta;
    /* When its fragments were last asked for (kNever: not yet), and whether a fragment has
     * arrived since (the first one after a request times the round trip of repairs). */
    event::Clock::time_point askedAt = event::kNever;
    bool awaitingRepair = false;
    /* The most the oldest partial sample of a writer may hold beyond the bounds: its octets
     * (runs may have grown to twice what they hold) and some bookkeeping. */
    std::size_t ownCeiling() const { return 2 * std::size_t{fragments.sampleSize()} + (64u << 10); }
};

/* Requests for repairs are paced by the round trip of a repair as this reader sees it: from its
 * request to the arrival of what it asked for, which on a busy link includes the queues of both
 * sides. A change (or the fragments of one) asked for is asked for again only once its repair had
 * the smoothed round trip and four times its deviation to arrive (within the bounds below): the
 * writer's heartbeats, which each draw an answer, come far more often than that while it waits
 * for acknowledgments (every few milliseconds), and each answer that named every missing change
 * again drew repairs of what was still on its way, over and over (at 1 % frame loss a writer of
 * 64 KiB samples sent a hundred times the stream, and most of it twice or more). */
constexpr event::Clock::duration kRepairRttStart = std::chrono::milliseconds(10);
constexpr event::Clock::duration kReaskMin = std::chrono::milliseconds(2);
constexpr event::Clock::duration kReaskMax = std::chrono::seconds(1);
/* Changes whose requests are remembered per writer, at most (one ACKNACK names at most 256). */
constexpr std::size_t kAskedMax = 1024;
/* A reliable reader tells a writer it matched that it knows it (an ACKNACK asking for nothing)
 * again, kHelloFirst after the first time and then twice as long each time, up to kHelloMax
 * apart, until it hears from the writer (a heartbeat, a change, a fragment or a GAP). The first
 * one may be lost, or come before the writer's participant discovered this one (both discovering
 * each other at once): the writer then takes the reader for one that does not know it yet and
 * heartbeats it only every few periods (24 s for the endpoint announcements' writers), and
 * what it sent before the reader knew it stayed missing that long. */
constexpr event::Clock::duration kHelloFirst = std::chrono::milliseconds(250);
constexpr event::Clock::duration kHelloMax = std::chrono::seconds(2);
/* Heartbeats and GAPs in a writer's name can come from anyone. A heartbeat whose count is at most
 * this far behind the last one taken is a late or repeated one and is passed over; further behind,
 * the count taken was not the writer's (counts go up by one per heartbeat). */
constexpr uint32_t kHeartbeatCountWindow = 16;
/* The jumps of a reliable writer's position (a heartbeat's first change or a GAP moving it on;
 * changes received in order move it too, which is no jump) are remembered this long, the last
 * kJumpsKept of them: heartbeats that say the writer's last change is before where some of them
 * led, kContradictionsToUndo in a row, show that those jumps did not come from the writer, and
 * the reader goes back to where it stood before the first of them. The writer's own heartbeats
 * say so of its own jumps only when built before what moved the reader was sent and arriving
 * after it (overtaken by a GAP delivered within the process), never two periods in a row. */
constexpr event::Clock::duration kJumpMemory = std::chrono::seconds(30);
constexpr std::size_t kJumpsKept = 8;
constexpr uint32_t kContradictionsToUndo = 2;
/* A best-effort writer's changes that arrive this far behind the last one delivered, two in a
 * row going up and nothing newer delivered between them, show that the last one delivered was
 * not the writer's (a change in its name far ahead): the reader takes the writer's stream from
 * there. Nothing is reordered that far. */
constexpr SequenceNumber kBestEffortReorderMax = 1024;

/* Bookkeeping charged per partial sample besides its fragments. */
constexpr std::size_t kReassemblyOverhead = sizeof(Reassembly) + 64;

struct Pending {
    bool irrelevant = false;
    Sample sample;
};

/* The most virtual writers a reader keeps per matched writer from its virtual heartbeats. */
constexpr std::size_t kVirtualWritersKeptMax = 16 * kVirtualHeartbeatMaxWriters;

struct WriterProxy {
    std::vector<netio::Locator> locators;
    /* What the writer's newest virtual heartbeat announced (its submessages of that count), and
     * that count (0: none yet). */
    std::vector<VirtualWriterRange> virtualWriters;
    uint32_t virtualHeartbeatCount = 0;
    bool reliable = false;
    /* Reliable: every change before this one was delivered or is known irrelevant or lost. */
    SequenceNumber next = 1;
    /* Best effort: the last change delivered. */
    SequenceNumber lastDelivered = 0;
    /* Whether a heartbeat or data established where this writer's changes begin for us. */
    bool synced = false;
    std::map<SequenceNumber, Pending> pending;
    std::map<SequenceNumber, Reassembly> reassemblies;
    /* Octets charged for the partial samples of this writer. */
    std::size_t reassemblyBytes = 0;
    bool heartbeatSeen = false;
    uint32_t lastHeartbeatCount = 0;
    /* The newest change the writer announced or sent. */
    SequenceNumber highest = 0;
    /* The listener refused a change of this writer (its history was full); it is asked for again
     * when the listener makes room (requestRepairs). */
    bool refused = false;
    /* Changes the listener took but keeps unacknowledged (holdAcknowledgment); an ACKNACK is
     * due since one was released. */
    std::set<SequenceNumber> ackHeld;
    bool ackDue = false;
    /* A heartbeat's answer held for the heartbeat response delay: when it is due, when the first
     * heartbeat it answers came, and whether all of those were final. */
    event::Clock::time_point answerDue = event::kNever;
    event::Clock::time_point answerFirst = event::kNever;
    bool answerFinal = true;
    /* False: the writer counts our changes acknowledged by time; only requests go to it. */
    bool positiveAcks = true;
    /* When an ACKNACK last went to this writer, and when one last asked for changes
     * (ReaderConfig::heartbeatSuppression and nackPeriod). */
    event::Clock::time_point answeredAt = event::kNever;
    event::Clock::time_point askedAt = event::kNever;
    bool heartbeatFragSeen = false;
    uint32_t lastHeartbeatFragCount = 0;
    uint32_t ackNackCount = 0;
    uint32_t nackFragCount = 0;
    /* Liveliness the writer offers, and what we heard of it. */
    disc::LivelinessKind liveliness = disc::LivelinessKind::Automatic;
    std::chrono::nanoseconds lease = std::chrono::nanoseconds::max();
    event::Clock::time_point lastHeard = event::kNever;
    bool alive = false;
    /* Progress as the listener saw it (readers that acknowledge by application or keep
     * history): every change before `settled` was handed to the listener, and the listener
     * returned, or is known irrelevant or lost. */
    SequenceNumber settled = 1;
    /* The history this reader is owed: the last change the writer announced in the first
     * heartbeat that shows the writer knew this reader (-1: none yet). A heartbeat the writer
     * sent to every reader of our participant before it matched this one may announce less than
     * the history it sends this reader when it matches; so for a writer of our own vendor, which
     * addresses what it sends a new reader (history, GAPs, heartbeat), only a heartbeat addressed
     * to this reader, or one heard after something addressed to it, counts. */
    SequenceNumber historicalLast = -1;
    /* Something addressed to this reader alone came from the writer: it has matched us. */
    bool addressed = false;
    bool addressedHeartbeatSeen = false;
    /* Application acknowledgment: changes delivered and not acknowledged yet by the
     * application; whether the state changed since it was last sent. */
    std::set<SequenceNumber> held;
    /* The application's latest responses to its acknowledgments, oldest first, and when each
     * first went to the writer (kNever: not yet; see ReaderConfig::appAckResponseKeep). */
    std::vector<AppAckResponse> responses;
    std::vector<event::Clock::time_point> responsesSentAt;
    uint32_t appAckCount = 0;
    bool appAckDirty = false;
    /* Samples the application acknowledged since the state last went to the writer. */
    int64_t appAckedSinceSent = 0;
    /* Protocol counters of this writer since it matched; the first change it announced. */
    ReaderStatistics counters;
    SequenceNumber firstAnnounced = 0;
    /* Missing changes asked for and when (the last time; at most kAskedMax, none below `next`),
     * and the round trip of a repair (request to arrival) as measured: a change asked for is
     * not asked for again until it had time to come (see reaskAfter). */
    std::map<SequenceNumber, event::Clock::time_point> asked;
    /* Whether the writer was heard since it matched, and when the reader tells it again that it
     * knows it, with the interval after that (see kHelloFirst). */
    bool spoke = false;
    event::Clock::time_point helloAt = event::kNever;
    event::Clock::duration helloEvery = kHelloFirst;
    event::Clock::duration repairRtt = kRepairRttStart;
    event::Clock::duration repairRttVar = kRepairRttStart / 2;
    /* The jumps remembered (see kJumpMemory), oldest first, and how many heartbeats in a row said
     * the writer's last change is before where the last one led. */
    struct Jump {
        SequenceNumber from;
        SequenceNumber to;
        event::Clock::time_point at;
    };
    std::vector<Jump> jumps;
    uint32_t contradictions = 0;
    /* Best effort: the last change that came far behind (see kBestEffortReorderMax), and the
     * last one delivered then. */
    SequenceNumber farBehind = 0;
    SequenceNumber farBehindOf = 0;
};

ChangeKind kindOf(const InlineQos &qos);

class ReaderImpl final : public ReaderEndpoint, public std::enable_shared_from_this<ReaderImpl> {
public:
    void setTransportPriority(int32_t priority) override;
    int32_t transportPriority() const { return transportPriority_.load(std::memory_order_relaxed); }

    ReaderImpl(EndpointHost &host, const ReaderConfig &config, ReaderListener *listener);

    ~ReaderImpl() override;

    Guid guid() const override { return guid_; }

    void close() override;

    void endDelivery() override;

    void matchWriter(const Guid &writer, const std::vector<netio::Locator> &locators, bool reliable,
                     bool positiveAcks = true) override;

    void unmatchWriter(const Guid &writer) override;

    std::size_t matchedWriterCount() const override;

    ReaderStatistics statistics() const override;

    bool writerStatistics(const Guid &writer, ReaderStatistics *out) const override;

    bool matches(const Guid &writer) const override;

    void setWriterLiveliness(const Guid &writer, disc::LivelinessKind kind, const VOXNtpTime &lease) override;

    void participantAlive(const GuidPrefix &prefix) override;

    void participantAsserted(const GuidPrefix &prefix) override;

    void checkLiveliness() override;

    void onData(const ReceiveContext &ctx, const DataSubmessage &given) override;

    void onDataFrag(const ReceiveContext &ctx, const DataFragSubmessage &m) override;

    void passOver(const Guid &writer, const DataFragSubmessage &m);

    void onHeartbeat(const ReceiveContext &ctx, const HeartbeatSubmessage &m) override;

    bool suppressed(const WriterProxy &proxy) const;

    std::vector<uint8_t> hello(const Guid &writer, WriterProxy &proxy);

    void armHello();

    event::Clock::time_point sendHellos();

    void armNackPeriod(event::Clock::time_point asked);

    event::Clock::time_point sendPeriodicNacks();

    event::Clock::time_point runAppAckPeriod();

    void holdAnswer(WriterProxy &proxy, bool final);

    event::Clock::time_point sendDueAnswers();

    void requestRepairs() override;

    void sendRepairRequests();

    void onHeartbeatFrag(const ReceiveContext &ctx, const HeartbeatFragSubmessage &m) override;

    void onVirtualHeartbeat(const ReceiveContext &ctx, const VirtualHeartbeatSubmessage &m) override;

    bool virtualWriterRanges(const Guid &writer, std::vector<VirtualWriterRange> *out) const override;

    void onGap(const ReceiveContext &ctx, const GapSubmessage &m) override;

    void holdAcknowledgment(const Guid &writer, SequenceNumber sn) override;

    void releaseAcknowledgment(const Guid &writer, SequenceNumber sn) override;

    void holdForApplication(const Guid &writer, SequenceNumber sn) override;

    void acknowledgeByApplication(const Guid &writer, SequenceNumber first, SequenceNumber last) override;

    void acknowledgeAllByApplication() override;

    bool respondByApplication(const Guid *writer, SequenceNumber first, SequenceNumber last, const uint8_t *data,
                              std::size_t size) override;

    void sendApplicationAcknowledgments() override { sendAppAcks(false); }

    void sendAppAcks(bool periodic);

    bool waitForHistoricalData(std::chrono::nanoseconds timeout) override;

    /* Holds the delivery mutex and marks the thread as holding it (so that a listener that asks
     * for repairs from within its call is recognized); sends the repair requests asked for while
     * it was held, before letting go. The thread's innermost lock is kept in the thread's
     * delivery record; a caller that has that record at hand passes its slot (one look-up of the
     * thread's storage for both). */
    class DeliveryLock {
    public:
        explicit DeliveryLock(ReaderImpl &reader) : DeliveryLock(reader, topOfThread()) {}
        DeliveryLock(ReaderImpl &reader, DeliveryLock *&top)
            : reader_(reader), lock_(reader.deliveryMutex_), top_(top), previous_(top_)
        {
            top_ = this;
        }
        ~DeliveryLock()
        {
            if (reader_.repairsWanted_.load(std::memory_order_acquire) &&
                reader_.repairsWanted_.exchange(false, std::memory_order_acq_rel)) {
                reader_.sendRepairRequests();
            }
            top_ = previous_;
        }
        DeliveryLock(const DeliveryLock &) = delete;
        DeliveryLock &operator=(const DeliveryLock &) = delete;
        static bool heldHere(const ReaderImpl *reader)
        {
            for (const DeliveryLock *l = topOfThread(); l != nullptr; l = l->previous_) {
                if (&l->reader_ == reader) {
                    return true;
                }
            }
            return false;
        }

    private:
        /* The innermost delivery lock the thread holds (the slot found once per lock). */
        static DeliveryLock *&topOfThread();
        ReaderImpl &reader_;
        std::lock_guard<std::mutex> lock_;
        DeliveryLock *&top_;
        DeliveryLock *previous_;
    };

private:
    void onProtectedData(const ReceiveContext &ctx, const DataSubmessage &given);
    void receiveData(const ReceiveContext &ctx, const DataSubmessage &m);
    static void fillSample(Sample &sample, const Guid &writer, const ReceiveContext &ctx, const DataSubmessage &m);
    static void fillSampleWithoutQos(Sample &sample, const Guid &writer, const ReceiveContext &ctx,
                                     const DataSubmessage &m);

    void startVolatile(WriterProxy &proxy, const ReceiveContext &ctx, const HeartbeatSubmessage &m);

    void noteHistory(WriterProxy &proxy, const ReceiveContext &ctx, const HeartbeatSubmessage &m);

    /* After a received submessage was handled (the delivery mutex held): what the listener was
     * handed counts as delivered, for the readers that need it (one more lock per submessage
     * otherwise spared). */
    void settle(const Guid &writer)
    {
        if (config_.applicationAcknowledgment || config_.qos.durability != disc::DurabilityKind::Volatile) {
            settleLocked(writer);
        }
    }
    void settleLocked(const Guid &writer);

    /* The proxy of `writer` (nullptr: not matched), under mutex_. The last one found is
     * remembered: a reader hears the same writer change after change, and the map's search
     * would otherwise be paid for each. A map's node stays where it is until it is erased, and
     * unmatchWriter, the only place that erases one, forgets it. */
    WriterProxy *findProxy(const Guid &writer)
    {
        if (lastProxy_ != nullptr && lastProxyWriter_ == writer) {
            return lastProxy_;
        }
        auto it = proxies_.find(writer);
        if (it == proxies_.end()) {
            return nullptr;
        }
        lastProxyWriter_ = writer;
        lastProxy_ = &it->second;
        return lastProxy_;
    }

    void appendAppAck(MessageBuilder &b, const Guid &writer, WriterProxy &proxy);

    void dropKeptResponses(WriterProxy &proxy);

    static void takeQos(Sample &sample, const InlineQos &qos);

    bool heard(WriterProxy &proxy, bool asserts, event::Clock::time_point at = event::kNever);

    void reportLiveliness(const Guid &writer, bool alive);

    void markIrrelevant(WriterProxy &proxy, SequenceNumber sn);

    void dropReassembliesBefore(WriterProxy &proxy);

    std::map<SequenceNumber, Reassembly>::iterator startReassembly(const Guid &writer, WriterProxy &proxy,
                                                                   const DataFragSubmessage &m);

    bool reassembliesAtTotal() const;

    std::map<SequenceNumber, Reassembly>::iterator yielding(WriterProxy &proxy, SequenceNumber sn);

    bool charge(const Guid &writer, WriterProxy &proxy, std::map<SequenceNumber, Reassembly>::iterator r);

    void adjustCharge(WriterProxy &proxy, Reassembly &ra, std::size_t now);

    void discardReassembly(WriterProxy &proxy, std::map<SequenceNumber, Reassembly>::iterator r);

    void releaseReassemblies(const Guid &, WriterProxy &proxy);

    void accept(WriterProxy &proxy, Sample sample, std::vector<Sample> *ready, uint64_t *);

    void noteRepairArrival(WriterProxy &proxy, SequenceNumber sn);

    static void noteRepairRtt(WriterProxy &proxy, event::Clock::duration sample);

    static event::Clock::duration reaskAfter(const WriterProxy &proxy);

    void countReceived(WriterProxy &proxy, std::size_t octets);

    void countDuplicate(WriterProxy &proxy, std::size_t octets);

    void countFragments(WriterProxy &proxy, uint32_t fragments, bool dropped);

    void countAckNack(WriterProxy &proxy, const SequenceNumberSet &state);

    static bool resumesFarBehind(WriterProxy &proxy, SequenceNumber sn);

    static bool contradicts(const WriterProxy &proxy, const HeartbeatSubmessage &m);

    bool undoForgedJump(WriterProxy &proxy, const HeartbeatSubmessage &m, bool taken);

    void drain(WriterProxy &proxy, std::vector<Sample> *ready);

    void addPending(WriterProxy &proxy, SequenceNumber sn, Sample sample);

    void takeSpareBuffer(Sample &sample);

    void provideSpareBuffer(FragmentBuffer &fragments, uint32_t sampleSize);

    void recycle(std::vector<Sample> &samples);

    void keepBuffer(std::vector<uint8_t> &&buffer);

    /* The samples one received submessage makes ready for the listener, held under the delivery
     * mutex (declared after the DeliveryLock). The list keeps its capacity from one delivery to
     * the next, and the payload buffers of what it delivered go back to the reader: after a loss
     * every later change waits until the repair comes and then goes out in one list, which
     * otherwise allocated a buffer per change and grew a large list by page faults each time. */
    struct ReadySamples {
        explicit ReadySamples(ReaderImpl &owner) : reader(owner), samples(std::move(owner.readySpare_)) {}
        ~ReadySamples()
        {
            reader.recycle(samples);
            if (samples.capacity() <= kSpareSamplesListed) {
                reader.readySpare_ = std::move(samples);
            }
        }
        ReadySamples(const ReadySamples &) = delete;
        ReadySamples &operator=(const ReadySamples &) = delete;
        ReaderImpl &reader;
        std::vector<Sample> samples;
    };

    std::vector<uint8_t> ackNack(const Guid &writer, WriterProxy &proxy, SequenceNumber last, bool final);

    bool addNackFrag(MessageBuilder &b, const Guid &writer, WriterProxy &proxy, const Reassembly &ra,
                     SequenceNumber sn, uint32_t lastFragment);

    static std::vector<uint8_t> &sealedCopy();

    bool openPayload(const Guid &writer, const uint8_t *payload, std::size_t size, std::vector<uint8_t> *out);

    bool openPayloadLocked(const Guid &writer, WriterProxy &proxy, const uint8_t *payload, std::size_t size,
                           std::vector<uint8_t> *out);

    void deliver(const Guid &writer, std::vector<Sample> &ready, uint64_t lost);

    void refuse(const Guid &writer, SequenceNumber sn);

    EndpointHost &host_;
    ReaderConfig config_;
    std::atomic<int32_t> transportPriority_{config_.transportPriority};
    ReaderListener *listener_;
    Guid guid_;
    /* The participant's bound of octets in reassembly per remote participant (may be null), and
     * which of its shares this reader draws on (builtin readers have the smaller one). */
    std::shared_ptr<ReassemblyBudget> budget_;
    bool builtin_;
    /* Held while a received submessage is processed and its samples delivered, so that the
     * listener sees each writer's samples in order even with several receive threads. */
    std::mutex deliveryMutex_;
    mutable std::mutex mutex_;
    /* The event that sends held heartbeat answers, and the time it is set for (mutex_). */
    uint64_t answerEvent_ = 0;
    event::Clock::time_point answerAt_ = event::kNever;
    /* The event that asks again for what is missing (ReaderConfig::nackPeriod; 0: none runs). */
    uint64_t nackEvent_ = 0;
    /* The event that tells writers not heard from that this reader knows them (0: none runs). */
    uint64_t helloEvent_ = 0;
    /* When each writer not heard from is told again, earliest first (mutex_): a run looks only
     * at the writers whose time has come, not at every matched one (thousands of writers that
     * matched a few at a time would have each run walk them all). An entry whose writer spoke,
     * went, or was told at another time since is dropped when its time comes. */
    std::multimap<event::Clock::time_point, Guid> hellos_;
    /* The event that sends the application's acknowledgments that wait (ReaderConfig::appAckPeriod;
     * 0: none runs). */
    uint64_t appAckEvent_ = 0;
    std::map<Guid, WriterProxy> proxies_;
    /* A filter of the matched writers, one bit of 64 for each (writerBit): set under mutex_ as a
     * proxy is added (after it is in proxies_), cleared when the last one goes, read without a
     * lock. A DATA from a writer whose bit is clear comes from no matched writer, and is dropped
     * before the reader's locks are taken (every reader of a participant is offered the changes
     * sent to its port, most of them from writers it is not matched with). */
    std::atomic<uint64_t> writerBits_{0};
    static uint64_t writerBit(const Guid &writer)
    {
        uint64_t a0, a1;
        std::memcpy(&a0, &writer, 8);
        std::memcpy(&a1, reinterpret_cast<const unsigned char *>(&writer) + 8, 8);
        uint64_t h = (a0 * 0x9e3779b97f4a7c15u) ^ (a1 * 0xc2b2ae3d27d4eb4fu);
        h ^= h >> 29;
        return uint64_t{1} << (h >> 58);
    }
    /* Whether `writer` may be matched (false: surely not). */
    bool mayBeMatched(const Guid &writer) const
    {
        return (writerBits_.load(std::memory_order_acquire) & writerBit(writer)) != 0;
    }
    /* Whether a writer proxy may have a finite liveliness lease (checkLiveliness clears it when
     * none has): the periodic check leaves the proxies alone otherwise. */
    bool leased_ = false;
    /* The proxy findProxy found last, and its writer (mutex_). */
    WriterProxy *lastProxy_ = nullptr;
    Guid lastProxyWriter_;
    /* Protocol counters of every writer since the reader was made (under mutex_). */
    ReaderStatistics totals_;
    /* Notified when a writer's delivered changes advance (waits for historical data). */
    std::condition_variable progress_;
    /* Closed when the reader is deleted: no listener call starts afterwards. The direct
     * delivery of receiveData makes locked calls through it (under the delivery mutex, decided
     * under mutex_, which no code holds while it calls out). */
    CallGate gate_;
    /* Repair requests asked for while another thread held the delivery mutex. */
    std::atomic<bool> repairsWanted_{false};
    /* What deliveries leave for reuse (see ReadySamples): the list of one delivery (under the
     * delivery mutex), and under mutex_ payload buffers and pending-change records. At most
     * kSpareSamples of each, buffers of at most kSpareBufferMax and kSpareBytes octets in all,
     * and a list of at most kSpareSamplesListed samples. */
    static constexpr std::size_t kSpareSamples = 256;
    static constexpr std::size_t kSpareBufferMax = 64 * 1024 + 64;
    static constexpr std::size_t kSpareBytes = 1024 * 1024;
    static constexpr std::size_t kSpareSamplesListed = 4096;
    std::vector<Sample> readySpare_;
    std::vector<std::vector<uint8_t>> spareBuffers_;
    std::size_t spareBufferBytes_ = 0;
    /* Reassembly buffers of maxSampleSize octets for reuse (ReaderConfig::poolPrepared), under
     * mutex_; poolMax_: the most kept (0: no pool). */
    std::vector<std::vector<uint8_t>> pool_;
    std::size_t poolMax_ = 0;
    std::vector<std::map<SequenceNumber, Pending>::node_type> spareNodes_;
};

}  // namespace reader_internal

}  // namespace vox::rtps
