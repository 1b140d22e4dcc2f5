/* The RTPS writer's private parts, shared by the files that implement it: the engine's tuning
 * constants, a change of the history, the proxy of a matched reader, the helpers several files use,
 * and the WriterImpl class. createWriter (rtps_endpoint.h) is the only way in from outside. The
 * class's members are defined by concern: life cycle, writes and the history in
 * rtps_endpoint_writer.cpp; messages, packing and batches in rtps_writer_send.cpp; heartbeats and
 * acknowledgments in rtps_writer_heartbeat.cpp; ACKNACK handling and repairs in
 * rtps_writer_repair.cpp; fragments in rtps_writer_fragment.cpp; the flight limit, the send window
 * and filtering in rtps_writer_flow.cpp; matched readers and their destinations in
 * rtps_writer_readers.cpp. */
#ifndef daduvoriraz_rtps_endpoint_writer_impl_h
#define daduvoriraz_rtps_endpoint_writer_impl_h

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "event/event_thread.h"
#include "rtps/rtps_endpoint.h"
#include "rtps/rtps_security.h"
#include "rtps/rtps_gate.h"
#include "netio/netio_udp_wan.h"
#include "rtps/rtps_local_delivery.h"
#include "log/log_rtps.h"
#include "osapi/osapi_scope.hpp"

namespace vox::rtps::writer {

using event::Clock;
using event::EventThread;

/* Octets a message needs besides the serialized payload of one DATA or DATA_FRAG: header,
 * INFO_DST, INFO_TS, the submessage itself, an inline QoS with key hash and status info, and a
 * trailing HEARTBEAT. */
constexpr std::size_t kMessageOverhead = 20 + 16 + 12 + 36 + 32 + 32;
/* The smallest fragment of a change. */
constexpr std::size_t kMinFragment = 64;
/* A HEARTBEAT goes with the data every this many writes, so that acknowledgments keep up with a
 * fast writer between the periodic heartbeats. */
constexpr uint32_t kPiggybackHeartbeatEvery = 32;
/* A keep-all history with a limit of N changes sends its heartbeat with the data every
 * N / kAckRequestsPerWindow writes instead (at most kWindowHeartbeatEveryMax), and at once: the
 * acknowledgments that make room then arrive while the writer still has room, however large N.
 * More would cost more: each heartbeat draws an ACKNACK, and the thread switches to take it in,
 * on the writer's side. */
constexpr uint32_t kAckRequestsPerWindow = 2;
constexpr uint32_t kWindowHeartbeatEveryMax = 1024;
/* Below this many writes per heartbeat, a heartbeat per few writes would cost more than the
 * waits it saves: a small history asks once it is half full, and when full. */
constexpr uint32_t kWindowHeartbeatEveryMin = 4;

/* What only some changes carry: the one reader of a directed change, the readers filters kept
 * a change from, an identity its write named, its fragment budget, the size of a payload the
 * store's file alone keeps. Shared by the copies of a change and never changed once made (see
 * Change::editRare), so the common change copies and clears none of it. */
struct ChangeRare {
    /* The one reader a directed change goes to (unknown: every reader). */
    Guid target{};
    /* The readers the writer's filters kept it from (sorted; nullptr: none). */
    std::shared_ptr<const std::vector<Guid>> filteredOut;
    /* The identity its write named (sn 0: none, the writer's own applies). */
    SampleIdentity identity{};
    /* The octets of a message its fragments are cut for, chosen at the write and kept for its
     * repairs (0: the writer's largest payload). */
    std::size_t fragmentBudget = 0;
    /* The payload's octets when it is kept in the store's file only (payload nullptr). */
    std::size_t storedSize = 0;
};
/* The rare part of a change that has none. */
inline constinit const ChangeRare kNoRare{};

struct Change {
    SequenceNumber sn = 0;
    bool hasKey = false;
    KeyHash key{};
    ChangeKind kind = ChangeKind::Alive;
    /* Its payload is kept in the store's file only (payload nullptr, see storedSize). */
    bool inFileOnly = false;
    Time timestamp{};
    std::shared_ptr<const std::vector<uint8_t>> payload;
    /* Inline-QoS parameters beyond key hash and status info, encoded once at the write (no
     * sentinel); nullptr: none. */
    std::shared_ptr<const std::vector<uint8_t>> extraQos;
    /* When its lifespan ends: it then leaves the history. */
    Clock::time_point expiresAt = Clock::time_point::max();
    /* When it was written (readers without positive acknowledgments count it acknowledged a
     * keep duration after). */
    Clock::time_point writtenAt{};
    /* The channels of a multi-channel writer it goes to (bit i: channel i). */
    uint64_t channels = ~uint64_t{0};
    /* The payload octets of every change added to the history up to this one (see
     * WriterImpl::addedBytes_). */
    uint64_t addedBytes = 0;
    /* The batch it went out in (numbered from 1 in writing order; 0: counts in no batch). */
    uint64_t batch = 0;
    /* What few changes carry (nullptr: none of it). */
    std::shared_ptr<const ChangeRare> rare;

    /* Written out (not defaulted) so that each member is set by its own store: a defaulted one
     * makes GCC clear the whole record with a block clear (`rep stos`), which costs more time
     * than the stores, on every write. */
    Change() noexcept {}

    /* Octets of the extra inline QoS. */
    std::size_t extraSize() const { return extraQos != nullptr ? extraQos->size() : 0; }
    /* Octets a message needs for it besides the payload. */
    std::size_t overhead() const;
    std::size_t payloadSize() const { return payload != nullptr ? payload->size() : storedSize(); }
    const Guid &target() const { return rareOrNone().target; }
    bool directed() const { return rare != nullptr && !(rare->target == Guid{}); }
    const std::shared_ptr<const std::vector<Guid>> &filteredOut() const { return rareOrNone().filteredOut; }
    const SampleIdentity &identity() const { return rareOrNone().identity; }
    std::size_t fragmentBudget() const { return rareOrNone().fragmentBudget; }
    std::size_t storedSize() const { return rareOrNone().storedSize; }
    /* Its rare part to set, made anew (a copy of the one it had): copies of the change made
     * before keep what they had. */
    ChangeRare &editRare()
    {
        auto fresh = rare != nullptr ? std::make_shared<ChangeRare>(*rare) : std::make_shared<ChangeRare>();
        ChangeRare &edited = *fresh;
        rare = std::move(fresh);
        return edited;
    }

private:
    const ChangeRare &rareOrNone() const { return rare != nullptr ? *rare : kNoRare; }
};

/* The writer's history: its changes by sequence number, oldest first. Numbers only grow, so
 * the changes sit in a ring of slots in the order they were added; a removed change leaves a
 * dead slot behind (the oldest ones are dropped from the front at once) and the ring is packed
 * again when it would otherwise grow while half of it is dead (and made smaller when it is
 * mostly empty). A change is found at its
 * offset from the oldest one when no number between them is missing, else by a binary search.
 * Adding a change invalidates every iterator; removing one invalidates only those to it (end()
 * stays where it was), so a walk may remove the change it just stepped past. */
class ChangeHistory {
public:
    struct value_type {
        SequenceNumber first = 0;
        Change second;
    };

private:
    struct Slot {
        value_type entry;
        bool live = false;
    };

    template <bool Const> class Iter {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = ChangeHistory::value_type;
        using difference_type = std::ptrdiff_t;
        using reference = std::conditional_t<Const, const value_type &, value_type &>;
        using pointer = std::conditional_t<Const, const value_type *, value_type *>;
        using Owner = std::conditional_t<Const, const ChangeHistory, ChangeHistory>;

        Iter() = default;
        Iter(Owner *owner, uint64_t pos) : owner_(owner), pos_(pos) {}
        template <bool C = Const, typename = std::enable_if_t<C>>
        Iter(const Iter<false> &other) : owner_(other.owner_), pos_(other.pos_)
        {
        }
        reference operator*() const { return owner_->at(pos_).entry; }
        pointer operator->() const { return &owner_->at(pos_).entry; }
        Iter &operator++()
        {
            pos_ = owner_->liveFrom(pos_ + 1);
            return *this;
        }
        Iter operator++(int)
        {
            Iter was = *this;
            ++*this;
            return was;
        }
        Iter &operator--()
        {
            do {
                --pos_;
            } while (!owner_->at(pos_).live);
            return *this;
        }
        Iter operator--(int)
        {
            Iter was = *this;
            --*this;
            return was;
        }
        friend bool operator==(const Iter &a, const Iter &b) { return a.pos_ == b.pos_; }
        friend bool operator!=(const Iter &a, const Iter &b) { return a.pos_ != b.pos_; }

    private:
        friend class ChangeHistory;
        friend class Iter<!Const>;
        Owner *owner_ = nullptr;
        uint64_t pos_ = 0;
    };

public:
    using iterator = Iter<false>;
    using const_iterator = Iter<true>;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    ChangeHistory() = default;
    ChangeHistory(const ChangeHistory &) = delete;
    ChangeHistory &operator=(const ChangeHistory &) = delete;

    bool empty() const { return live_ == 0; }
    std::size_t size() const { return live_; }

    iterator begin() { return iterator(this, front_); }
    iterator end() { return iterator(this, front_ + used_); }
    const_iterator begin() const { return const_iterator(this, front_); }
    const_iterator end() const { return const_iterator(this, front_ + used_); }
    reverse_iterator rbegin() { return reverse_iterator(end()); }
    reverse_iterator rend() { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

    [[gnu::always_inline]] iterator find(SequenceNumber sn) { return iterator(this, findPos(sn)); }
    const_iterator find(SequenceNumber sn) const { return const_iterator(this, findPos(sn)); }
    /* The first change numbered `sn` or later. */
    iterator lower_bound(SequenceNumber sn) { return iterator(this, liveFrom(boundPos(sn, false))); }
    const_iterator lower_bound(SequenceNumber sn) const
    {
        return const_iterator(this, liveFrom(boundPos(sn, false)));
    }
    /* The first change numbered after `sn`. */
    iterator upper_bound(SequenceNumber sn) { return iterator(this, liveFrom(boundPos(sn, true))); }
    const_iterator upper_bound(SequenceNumber sn) const { return const_iterator(this, liveFrom(boundPos(sn, true))); }

    /* Adds `change`, in its place by number (at the back when it is the newest, as every write's
     * is); one whose number is held already is not added (that one is returned). */
    iterator append(const Change &change)
    {
        if (used_ > 0 && at(front_ + used_ - 1).entry.first >= change.sn) {
            return insertBefore(change);
        }
        Slot &slot = newSlot(change.sn);
        slot.entry.second = change;
        return iterator(this, front_ + used_ - 1);
    }

    /* Removes the change at `it`; what it still refers to is let go. */
    void erase(iterator it)
    {
        Slot &slot = at(it.pos_);
        slot.live = false;
        slot.entry.second.payload.reset();
        slot.entry.second.extraQos.reset();
        slot.entry.second.rare.reset();
        --live_;
        if (live_ == 0) {
            front_ += used_;
            head_ = 0;
            used_ = 0;
            return;
        }
        while (!ring_[head_].live) {
            head_ = (head_ + 1) & (ring_.size() - 1);
            ++front_;
            --used_;
        }
    }

private:
    Slot &at(uint64_t pos) { return ring_[(head_ + (pos - front_)) & (ring_.size() - 1)]; }
    const Slot &at(uint64_t pos) const { return ring_[(head_ + (pos - front_)) & (ring_.size() - 1)]; }

    /* The position of the first live slot at or after `pos` (end(): none). */
    uint64_t liveFrom(uint64_t pos) const
    {
        const uint64_t end = front_ + used_;
        while (pos < end && !at(pos).live) {
            ++pos;
        }
        return pos;
    }

    /* The position of the first slot numbered `sn` or later (after `sn` with `after`), dead or
     * alive (slots stay in number order). */
    uint64_t boundPos(SequenceNumber sn, bool after) const
    {
        if (used_ == 0) {
            return front_;
        }
        const SequenceNumber oldest = at(front_).entry.first;
        const SequenceNumber wanted = after ? sn + 1 : sn;
        if (wanted <= oldest) {
            return front_;
        }
        uint64_t lo = 0;
        uint64_t hi = used_;
        /* Where no number is missing it is at its offset from the oldest. */
        const auto offset = static_cast<uint64_t>(wanted - oldest);
        if (offset < used_ && at(front_ + offset).entry.first == wanted) {
            return front_ + offset;
        }
        while (lo < hi) {
            const uint64_t mid = lo + (hi - lo) / 2;
            if (at(front_ + mid).entry.first < wanted) {
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        return front_ + lo;
    }

    iterator insertBefore(const Change &change)
    {
        if (auto held = find(change.sn); held != end()) {
            return held;
        }
        newSlot(change.sn);
        uint64_t pos = front_ + used_ - 1;
        while (pos > front_ && at(pos - 1).entry.first > change.sn) {
            std::swap(at(pos - 1), at(pos));
            --pos;
        }
        at(pos).entry.second = change;
        return iterator(this, pos);
    }

    /* Inlined with find (every write looks a change up): the search where numbers are missing
     * stays out of line. */
    [[gnu::always_inline]] uint64_t findPos(SequenceNumber sn) const
    {
        /* Where no number is missing up to it, it is at its offset from the oldest. */
        if (used_ != 0) {
            const Slot &oldest = at(front_);
            const auto offset = static_cast<uint64_t>(sn - oldest.entry.first);
            if (offset < used_) {
                const Slot &slot = at(front_ + offset);
                if (slot.entry.first == sn) {
                    return slot.live ? front_ + offset : front_ + used_;
                }
            }
        }
        return findSlow(sn);
    }

    uint64_t findSlow(SequenceNumber sn) const
    {
        const uint64_t pos = boundPos(sn, false);
        if (pos < front_ + used_ && at(pos).live && at(pos).entry.first == sn) {
            return pos;
        }
        return front_ + used_;
    }

    Slot &newSlot(SequenceNumber sn)
    {
        if (used_ == ring_.size()) {
            if (used_ - live_ >= used_ / 2 && used_ > 0) {
                pack();
            } else {
                resize(ring_.empty() ? kFirstSlots : ring_.size() * 2);
            }
        } else if (ring_.size() >= kShrinkFrom && live_ * 8 < ring_.size()) {
            /* A history that emptied after a peak gives most of its ring back. */
            resize(ring_.size() / 4);
        }
        Slot &slot = ring_[(head_ + used_) & (ring_.size() - 1)];
        ++used_;
        ++live_;
        slot.entry.first = sn;
        slot.live = true;
        return slot;
    }

    /* Moves the live slots together at the front of the ring, in order. */
    void pack()
    {
        const std::size_t mask = ring_.size() - 1;
        std::size_t to = 0;
        for (std::size_t i = 0; i < used_; ++i) {
            Slot &from = ring_[(head_ + i) & mask];
            if (!from.live) {
                continue;
            }
            if (i != to) {
                Slot &into = ring_[(head_ + to) & mask];
                into.entry.first = from.entry.first;
                into.entry.second = std::move(from.entry.second);
                into.live = true;
                from.live = false;
            }
            ++to;
        }
        used_ = to;
    }

    /* Moves the live slots, in order, into a ring of `slots` (a power of two above live_). */
    void resize(std::size_t slots)
    {
        std::vector<Slot> other(slots);
        std::size_t to = 0;
        for (std::size_t i = 0; i < used_; ++i) {
            Slot &from = ring_[(head_ + i) & (ring_.size() - 1)];
            if (!from.live) {
                continue;
            }
            other[to].entry.first = from.entry.first;
            other[to].entry.second = std::move(from.entry.second);
            other[to].live = true;
            ++to;
        }
        ring_.swap(other);
        head_ = 0;
        used_ = to;
    }

    static constexpr std::size_t kFirstSlots = 8;
    static constexpr std::size_t kShrinkFrom = 1024;
    std::vector<Slot> ring_;  // a power of two of slots (or none)
    std::size_t head_ = 0;    // the ring index of the oldest slot
    std::size_t used_ = 0;    // slots from head_ on, dead ones included
    std::size_t live_ = 0;
    uint64_t front_ = 0;  // the position of the oldest slot (positions only grow)
};

/* Spare payload buffers kept for reuse, so that a writer in a steady state allocates nothing
 * per write; buffers larger than kSpareBufferBytes are freed instead. A
 * keep-all history with a limit keeps up to that many (at most kSpareChangesMax): an
 * acknowledgment releases a good part of it at once, and the writes that follow would
 * otherwise allocate again what was just freed. The spare buffers hold at most kSpareBytes. */
constexpr std::size_t kSpareChanges = 8;
constexpr std::size_t kSpareChangesMax = 1024;
constexpr std::size_t kSpareBufferBytes = 128 * 1024;
constexpr std::size_t kSpareBytes = 1024 * 1024;
/* Emptied instance queues of a keep-last history kept for reuse (their deque keeps its storage):
 * a writer whose only change is removed as soon as it is written (no reader owes it) or
 * acknowledged empties its instance on every write, and would otherwise allocate the map
 * record and the queue's storage again on the next one. */
constexpr std::size_t kSpareInstances = 4;
/* The cost of a direct send is measured (one more clock read) on every this many direct sends;
 * the others take the write's start as the send's start. */
constexpr uint32_t kSendCostSampleEvery = 16;

/* How soon the event thread tries again to send a pending packed message while a writing thread
 * holds the send lock (it never waits for one: that thread may be blocked on a full history). */
constexpr auto kPackRetry = std::chrono::microseconds(20);
/* How long the periodic heartbeat sleeps when nothing is left to announce, unless a write or a
 * match wakes it first. */
constexpr auto kHeartbeatSleep = std::chrono::hours(24);
/* While writes keep coming, the writer sends its packed messages itself (when one is full, or
 * at the write after a pause); the pack event is there for the tail of a burst. So while it
 * finds the writer writing it looks again less and less often (twice the interval each time,
 * from the pack delay up to this), rather than waking its thread, often on the writer's
 * processor, every pack delay of a long burst; a message a writer stopped adding to waits at
 * most about this long. */
constexpr auto kPackLookMax = std::chrono::microseconds(500);

/* How soon the event thread tries again to send a batch whose flush delay passed while a writing
 * thread holds the send lock. */
constexpr auto kBatchRetry = std::chrono::microseconds(200);

/* A write that would take a writer's unacknowledged octets past its flight limit waits at most
 * this long for acknowledgments (see WriterConfig::flightBytes): an answer that does not come
 * (lost, or a reader that stopped) costs that much once per write, not a stall. */
constexpr auto kFlightWait = std::chrono::milliseconds(20);
/* The flight limit adapts between the configured octets (a reader's socket buffer: nothing is
 * lost however slowly the reader takes its datagrams) and this many times them: a reader that
 * takes its datagrams as they come holds far more in flight, and waiting for acknowledgments at
 * every buffer's worth cost more than half of the rate at 64 KiB samples on loopback. Each wait
 * the acknowledgments ended in time widens the limit by half the configured octets; a reader's
 * request for a repair (something was lost) takes a quarter off, at most once per
 * kFlightNarrowEvery. */
constexpr std::size_t kFlightGrowthMax = 32;
constexpr std::size_t kFlightSamplesMin = 4;
/* Packed messages are cut for one frame of the link for this long after a reader's request for
 * a repair (see packLimit). */
constexpr auto kLossMemory = std::chrono::seconds(1);
/* The frames of the link a fragment is cut for while no reader loses messages (see write). */
constexpr std::size_t kCleanFragmentFrames = 8;
constexpr auto kFlightNarrowEvery = std::chrono::milliseconds(10);

/* A change larger than the flight limit goes to readers reached over UDP a window of fragments
 * at a time: after each window the writer asks them for an acknowledgment (a heartbeat of what
 * went before) and goes on once each answered, or after this long (asking again every
 * kAskAgainEvery: a heartbeat or an answer may be lost too). Their answer follows the window
 * through the same socket, so the window has been taken off it: a socket buffer of the default
 * size holds about two 64 KB datagrams, and a 1 MiB change sent in one burst lost most of its
 * fragments there (each then repaired a heartbeat later). Each change's windows are counted
 * from its first fragment, and its last window is not waited for (letting windows run on from one
 * change to the next made a 64 KiB stream at 10 % frame loss stall in a third of the runs). A
 * reader that leaves kFragmentWindowSilences waits in a row unanswered is not waited for again
 * until it answers something. */
constexpr auto kFragmentWindowWait = std::chrono::milliseconds(50);
constexpr uint32_t kFragmentWindowSilences = 2;

/* A write waiting for acknowledgments (a full keep-all history, the flight limit) asks the
 * readers again after this long without an answer. A heartbeat lost on a reader's full socket,
 * or a repair lost there, otherwise kept it waiting for the whole flight wait (20 ms) or the
 * next periodic heartbeat; each extra ask costs a heartbeat and its ACKNACK. */
constexpr auto kAskAgainEvery = std::chrono::milliseconds(2);

/* A reliable reader matched with a transient-local writer is sent this many of the oldest
 * changes at once; it asks for the others. */
constexpr std::size_t kPushedOnMatch = 32;

/* Readers of a transient-local discovery writer that never sent an ACKNACK get the periodic
 * heartbeat every this many periods (while what they lack is the history they were sent when
 * they matched). */
constexpr uint32_t kSilentReaderEvery = 8;
/* ACKNACKs of readers not matched yet are remembered (at most kEarlyAnswersMax readers, for
 * kEarlyAnswerMemory): when two participants discover each other at once, a reader's first
 * ACKNACK often comes before the writer matches it, and that reader, which knows the writer, does
 * not answer again until a heartbeat asks it. */
/* A reader that repeats an ACKNACK acknowledging and asking for nothing while it lacks changes
 * is answered with a heartbeat at most this often (it may not have known this writer when the
 * history and the first answer reached it). */
constexpr auto kPreemptiveAnswerEvery = std::chrono::milliseconds(100);
constexpr std::size_t kEarlyAnswersMax = 64;
constexpr auto kEarlyAnswerMemory = std::chrono::seconds(10);

/* A repair is not sent again to the same reader within this time (the request that asks for it
 * again most likely crossed the repair on the way). Per reader: a change or fragment repaired to
 * one reader is still owed to another that asks for it. Readers of this engine pace their
 * requests by the round trip of their repairs (none names again what is on its way); this holds
 * for readers that ask at every heartbeat. */
constexpr auto kRepairSuppression = std::chrono::milliseconds(5);
/* While a reader catches up through repairs (it asked for some and acknowledged more, or named
 * fewer fragments, within the heartbeat period) the periodic heartbeat comes at least this often,
 * whatever the configured period: every round of repairs of a lossy stream waits for a heartbeat,
 * and a period of seconds made a stream of 1 MiB samples on a link that drops some stall. */
constexpr auto kCatchUpHeartbeat = std::chrono::milliseconds(100);
/* The quicker heartbeats of a catch-up end after this many in a row drew no progress from any
 * reader (nothing newly acknowledged, no fewer fragments asked for): a reader that asks for
 * repairs and takes none (its history is full and its application takes nothing) otherwise kept
 * up a heartbeat, a request and a repair every 100 ms, whatever the configured period. */
constexpr uint32_t kFruitlessCatchUps = 3;
/* A writer that hurries new changes (WriterConfig::hurryNewChanges) heartbeats the readers that
 * lack them this many times after the heartbeat that follows the write, kCatchUpHeartbeat apart
 * and doubling every second time (0.1, 0.1, 0.2, 0.2, 0.4, 0.4, 0.8, 0.8 s: eight heartbeats in
 * the first three seconds), unless its period is shorter; readers that acknowledged are not
 * heartbeat, and a writer whose readers all acknowledged sleeps. */
constexpr uint32_t kNewChangeHeartbeats = 8;
/* Times a wait for acknowledgments tries to take the send lock to ask the readers (1 ms apart). */
constexpr int kAskAttempts = 10;
/* Repairs remembered per reader for that (changes, and NACK_FRAG answers), at most. */
constexpr std::size_t kRepairedMax = 1024;
constexpr std::size_t kFragmentRepairsMax = 32;

/* A reader repaired the same change in this many heartbeat periods in a row, without
 * acknowledging it, is logged (once, at WARNING): its stream makes no progress. */
constexpr uint32_t kStallPeriods = 20;

/* Repairs a reader is owed are paced by a credit of octets per reader. It starts at, and never
 * grows beyond, kRepairWindow; what a reader acknowledges gives back kRepairRefund times its
 * octets (a reader that takes what it is sent soon has its whole window again); each request of
 * the reader (an ACKNACK or NACK_FRAG) gives kRepairPerRequest times the request's own octets.
 * A repair goes out while the credit is positive, so a change larger than what is left still
 * goes (the credit then falls below zero). A reader that asks and never acknowledges thus gets
 * its window once, and then at most a few times the octets it sends: nobody can make a writer
 * send far more than it is sent by naming changes that it never takes.
 *
 * A reader that has acknowledged changes since it matched takes what it is sent: each of its
 * requests has the window again (at most a window of repairs per request). Without that, a reader
 * far behind whose repairs were lost (a burst of large samples overflowing its socket buffer)
 * asks for the fragments of the oldest change it misses with requests of a few dozen octets each;
 * their credit alone would never complete that change, so the reader would never acknowledge
 * again, and the stream would stop for good. */
constexpr int64_t kRepairWindow = 256 * 1024;
constexpr int64_t kRepairRefund = 2;
constexpr int64_t kRepairPerRequest = 2;
/* The changes an ACKNACK asks for are paid besides, until the reader acknowledged changes, from a
 * smaller credit: kFirstRepairCredit at first, and the octets of each of its ACKNACKs. Enough for
 * the first repairs of a reader that lost the first changes it was sent (it takes them and
 * acknowledges, and has the window from then on); little enough that requests from one that
 * never acknowledges draw about their own octets, whether they come in a burst or not (the
 * window here made a burst of 100 ACKNACKs draw 16 times their octets, 2,000 of them 3 times). */
constexpr int64_t kFirstRepairCredit = 16 * 1024;
/* The octets a request costs besides its submessage (the message header), and a GAP. */
constexpr int64_t kRequestHeaderOctets = 20;
constexpr int64_t kGapOctets = 32;
/* Repairs are paced per reader besides: a reader that acknowledges changes gets its window again
 * at most once per kRepairPeriod (and as its acknowledgments give back what they moved past),
 * not at every request. A writer waiting for acknowledgments asks every few milliseconds, and
 * every answer that had the window again drew a window of repairs, most of them still on their
 * way from the answer before: at 1 % frame loss the writer of 64 KiB samples sent a hundred
 * times its stream. A reader that takes its repairs acknowledges them, which gives the window
 * back sooner. */
constexpr auto kRepairPeriod = std::chrono::milliseconds(25);
/* Changes a reader's acknowledgment is looked through for the credit it gives back, at most. */
constexpr std::size_t kRefundScanMax = 4096;

/* A message and where it goes. */
struct Addressed {
    std::vector<netio::Locator> destinations;
    std::vector<uint8_t> message;
};

/* GAP submessages one message carries at most when expired changes are announced; the ranges
 * beyond are told when the reader asks. */
constexpr std::size_t kExpiryGapsPerMessage = 64;

/* Fragments of a change repaired to a reader, and when. */
struct FragmentRepair {
    SequenceNumber sn = 0;
    Clock::time_point at{};
    FragmentNumberSet fragments;
};

struct ReaderProxy {
    std::vector<netio::Locator> locators;
    /* Where what answers this reader alone goes (repairs, GAPs, heartbeats to it, its history
     * when it matched): one of `locators`, the one its requests come from when that can be told
     * (see chooseReplyLocator). Data for every reader still goes to all of them. */
    std::size_t replyIndex = 0;
    /* Repair credit in octets (see kRepairWindow), and the acknowledged change and the time of
     * the last repairs, to tell a reader that does not get them at the locator chosen. */
    int64_t repairCredit = kRepairWindow;
    int64_t firstRepairCredit = kFirstRepairCredit;
    /* The reader acknowledged changes since it matched, or asked for fewer fragments of a
     * change than before (it takes the fragments it is sent). */
    bool acknowledgedChanges = false;
    /* When a reader that has not acknowledged changes was last let have one repair beyond its
     * credit (see creditRequest). */
    Clock::time_point trickleAt = event::kNever;
    /* When the credit of an acknowledging reader was last given its window again (see
     * kRepairPeriod). */
    Clock::time_point creditAt = event::kNever;
    /* Changes repaired to this reader and when (at most kRepairedMax, none it acknowledged),
     * and the fragments repaired lately (oldest first): a request that names them again within
     * kRepairSuppression is not answered for them. */
    std::map<SequenceNumber, Clock::time_point> repaired;
    std::deque<FragmentRepair> fragmentRepairs;
    /* How many fragments the last NACK_FRAG for each of a few changes named (at most
     * kFragmentRepairsMax changes, the oldest forgotten first). */
    std::map<SequenceNumber, uint32_t> nackFragNamed;
    /* The oldest change of the last repairs, when it was first the oldest repaired, and whether
     * its stall was logged. */
    SequenceNumber stallSn = 0;
    Clock::time_point stallPeriodAt = event::kNever;
    bool stallLogged = false;
    SequenceNumber ackedAtRepair = 0;
    Clock::time_point repairedAt = event::kNever;
    bool reliable = false;
    /* Inactive (WriterProtocol::maxHeartbeatRetries): not waited for, and sent the periodic
     * heartbeat only as often as its retries took (it may be a reader that learns of this writer
     * only now, or one back from a partition: told nothing, it would never ask for what it
     * lacks), until it acknowledges again; the periodic heartbeats counted against it since it
     * last answered (or, for a writer that inactivates non-progressing readers, acknowledged
     * something new), at most one per configured period: the engine's quicker heartbeats after
     * data and during repairs do not use up its retries. */
    bool active = true;
    uint32_t unansweredHeartbeats = 0;
    Clock::time_point retryCountedAt = event::kNever;
    Clock::time_point inactiveHeartbeatAt = event::kNever;
    /* The newest change the reader asked for (a request naming it as missing), and the newest
     * such change let go of while the reader was inactive (not waited for) before it
     * acknowledged it: an acknowledgment up to that one follows from being told it is gone (a
     * reader that refuses it acknowledges it then too), and is no progress. */
    SequenceNumber askedUpTo = 0;
    SequenceNumber askedAndDropped = 0;
    /* A reader matched with history to catch up: the last change it was owed then (0: none);
     * the late-joiner heartbeat period applies until it acknowledged it. */
    SequenceNumber lateJoinerUpTo = 0;
    /* Repairs waiting for the NACK response delay (WriterProtocol::minNackResponseDelay): the
     * changes asked for (each once), when the answer is due, and when the first request came. */
    std::set<SequenceNumber> pendingRepairs;
    Clock::time_point repairDue = event::kNever;
    Clock::time_point repairFirstAsked = event::kNever;
    /* Every change up to this one is acknowledged. */
    SequenceNumber acked = 0;
    /* Every change up to this one had reached the reader, or was lost on the way, when it last
     * answered: the end of the set of its last ACKNACK (a reader of this engine makes it reach
     * the last change it knew of). What was written after it may still sit in its socket. */
    SequenceNumber reported = 0;
    /* False: the reader does without positive acknowledgments; what it has not asked for counts
     * as acknowledged a keep duration after it was written (see releaseKept). */
    bool positiveAcks = true;
    /* Changes before this one were written before the reader matched (volatile writers). */
    SequenceNumber firstRelevant = 1;
    /* The first change written after the reader matched (what it lacks from then on is no
     * history it was sent when it matched), and whether its ACKNACK came before its match. */
    SequenceNumber writtenAfterMatch = 1;
    bool answeredBeforeMatch = false;
    bool ackNackSeen = false;
    uint32_t lastAckNackCount = 0;
    bool nackFragSeen = false;
    uint32_t lastNackFragCount = 0;
    /* When a heartbeat went to this reader alone (when it matched, or answering its first
     * ACKNACK), and the last change it asked the reader to answer for (0: it was final and asks
     * nothing): a heartbeat to all leaves the reader out for a period after that, unless it
     * announces more than that one asked about. */
    Clock::time_point directedHeartbeatAt = event::kNever;
    SequenceNumber directedHeartbeatAsks = 0;
    /* When a heartbeat last answered this reader's ACKNACK that acknowledged and asked for
     * nothing (see kPreemptiveAnswerEvery). */
    Clock::time_point preemptiveAnsweredAt = event::kNever;
    /* Application acknowledgment: whether the reader acknowledges by application (it
     * announced so when it matched, or said so with an acknowledgment of that kind), and what
     * its application acknowledged: every change before appBase and those in appRanges
     * (inclusive, ascending, above appBase). */
    bool appAckReader = false;
    bool appAckSeen = false;
    uint32_t lastAppAckCount = 0;
    SequenceNumber appBase = 1;
    std::vector<std::pair<SequenceNumber, SequenceNumber>> appRanges;
    /* Fragment windows in a row this reader left unanswered (kFragmentWindowSilences), and its
     * answers counted (own.ackNacksReceived) at the end of the last window. */
    uint32_t windowSilences = 0;
    uint64_t windowAnswers = 0;
    /* When it last left such an ask unanswered for the whole wait (see narrowFlight). */
    Clock::time_point silentWindowAt = event::kNever;
    /* Protocol counters of what went to this reader alone and what came from it; what went to
     * every reader is the writer's shared counters less their values when this reader matched. */
    WriterStatistics own;
    uint64_t sharedSamplesAtMatch = 0;
    uint64_t sharedSampleBytesAtMatch = 0;
    uint64_t sharedHeartbeatsAtMatch = 0;
    /* The role name the reader announced (what the writer's required groups count). */
    std::string roleName;
    /* The reader announced it expects inline QoS (counted in inlineQosReaders_). */
    bool expectsInlineQos = false;
    /* The channels of a multi-channel writer the reader takes (bit i: channel i; 0: none, it
     * takes every change). */
    uint64_t channelMask = 0;
};

std::vector<netio::Locator> unique(std::vector<netio::Locator> locators);
void appendSharedDestinations(const std::vector<netio::Locator> &locators, std::vector<netio::Locator> *out);
void appendUnicastDestinations(const std::vector<netio::Locator> &locators, std::vector<netio::Locator> *out);
std::vector<netio::Locator> replyDestinations(const ReaderProxy &proxy);

void chooseReplyLocator(ReaderProxy &proxy, const netio::Locator &source, bool asks, Clock::time_point now,
                        Clock::duration settle);
void noteRepair(ReaderProxy &proxy, Clock::time_point now);

void creditRequest(ReaderProxy &proxy, std::size_t octets, Clock::time_point now, int64_t burst,
                   Clock::duration trickle);

/* How the fragments of a change go: of the writer's own accord (at once, or a window at a time)
 * or as a repair. */
enum class FragmentSend { Pushed, Paced, Repaired };

class WriterImpl final : public WriterEndpoint, public std::enable_shared_from_this<WriterImpl> {
public:
    /* Life cycle, writes and the history (rtps_endpoint_writer.cpp). */
    WriterImpl(EndpointHost &host, const WriterConfig &config);
    void restoreHistory();
    void start();
    ~WriterImpl() override;
    void close() override;
    Guid guid() const override { return guid_; }
    VOXReturnCode_t write(const uint8_t *payload, std::size_t size, const KeyHash *keyHash, ChangeKind kind,
                          const VOXNtpTime &timestamp, std::chrono::milliseconds maxBlocking, SequenceNumber *snOut) override;
    VOXReturnCode_t writeWith(const WriteExtras &extras, const uint8_t *payload, std::size_t size,
                              const KeyHash *keyHash, ChangeKind kind, const VOXNtpTime &timestamp,
                              std::chrono::milliseconds maxBlocking, SequenceNumber *snOut) override;
    /* Whether the writer stands for another writer or numbers its changes from another start
     * (WriterConfig::virtualGuid, firstVirtualSn). */
    bool hasVirtualIdentity() const { return !(config_.virtualGuid == Guid{}) || config_.firstVirtualSn > 0; }
    SampleIdentity virtualIdentityOf(SequenceNumber sn) const;
    bool isMatched(const Guid &reader) const override;
    VOXReturnCode_t write(const uint8_t *payload, std::size_t size, const KeyHash *keyHash, ChangeKind kind,
                          const VOXNtpTime &timestamp, std::chrono::milliseconds maxBlocking, SequenceNumber *snOut,
                          const WriteOptions &options) override;
    void setTransportPriority(int32_t priority) override;
    int32_t transportPriority() const { return transportPriority_.load(std::memory_order_relaxed); }
    void setProtocol(const WriterConfig &config) override;

    /* Messages, packing and batches (rtps_writer_send.cpp). */
    bool flushBatch() override;
    void setBatch(const WriterBatch &batch) override;
    bool batching() const override { return batchOn_.load(std::memory_order_acquire); }

    /* Heartbeats, acknowledgments and liveliness (rtps_writer_heartbeat.cpp). */
    bool waitForAcknowledgments(std::chrono::milliseconds timeout) override;
    bool waitForAcknowledgmentsUpTo(SequenceNumber sn, std::chrono::milliseconds timeout) override;
    bool waitUntilAcknowledged(std::optional<SequenceNumber> sn, std::chrono::milliseconds timeout);
    void unblockAcknowledgmentWaits(std::optional<SequenceNumber> sn) override;
    bool isApplicationAcknowledged(SequenceNumber sn) const override;
    void onAppAck(const Guid &readerGuid, const AppAckSubmessage &m) override;
    static const AppAckResponse *responseFor(const AppAckSubmessage &m, SequenceNumber sn);
    void assertLiveliness() override;
    void probe(const Guid &reader, const std::vector<netio::Locator> &destinations) override;
    void participantAsserted() override;
    void checkLiveliness() override;

    /* ACKNACKs and repairs (rtps_writer_repair.cpp). */
    void onAckNack(const Guid &readerGuid, const AckNackSubmessage &m, const netio::Locator &source) override;
    bool takeRepairs(ReaderProxy &proxy, const Guid &readerGuid, const std::vector<SequenceNumber> &asked,
                     Clock::time_point now, std::vector<Change> *repairs);
    void countRepairs(ReaderProxy &proxy, const std::vector<Change> &repairs, std::size_t gaps);
    void sendRepairs(const Guid &readerGuid, const std::vector<netio::Locator> &destinations,
                     const std::vector<Change> &repairs,
                     const std::vector<std::pair<SequenceNumber, SequenceNumber>> &gaps, SequenceNumber first,
                     SequenceNumber last, uint32_t hbCount, bool heartbeat = true);
    void scheduleRepairs(ReaderProxy &proxy, Clock::time_point now);
    Clock::time_point runDueRepairs();
    static const netio::Locator *multicastGroup(const ReaderProxy &proxy);
    bool sharedRepairAllowed(const Change &change, const netio::Locator &group) const;
    std::vector<SequenceNumber> takeSharedRequests(const Guid &guid, const ReaderProxy &proxy,
                                                   std::vector<SequenceNumber> *asked, const netio::Locator **group,
                                                   std::vector<ReaderProxy *> *askers);
    void sendSharedRepairs(const std::vector<netio::Locator> &destinations, const std::vector<Change> &repairs);

    /* Fragments (rtps_writer_fragment.cpp). */
    void onNackFrag(const Guid &readerGuid, const NackFragSubmessage &m, const netio::Locator &source) override;

    /* Matched readers, their destinations and statistics (rtps_writer_readers.cpp). */
    void matchReader(const Guid &reader, const std::vector<netio::Locator> &locators, bool reliable,
                     bool applicationAcknowledging = false, bool durableReader = true,
                     bool positiveAcks = true) override;
    void unmatchReader(const Guid &reader) override;
    std::size_t matchedReaderCount() const override;
    void setReaderRoleName(const Guid &reader, const std::string &roleName) override;
    void setReaderExpectsInlineQos(const Guid &reader) override;
    WriterStatistics statistics() const override;
    bool readerStatistics(const Guid &reader, WriterStatistics *out) const override;
    ReaderActivity readerActivity() const override;

private:
    /* A key-only payload (dispose, unregister) of at most this many octets, encapsulation header
     * included, is lengthened: some readers take so short a key-only payload for the key hash
     * itself (in the wrong octet order) instead of using the inline key hash. */
    static constexpr std::size_t kShortKeyPayload = 16;

    /* An ask for acknowledgments at the end of a window of paced fragments: the readers asked,
     * with their answers counted then, where the heartbeat went and what it announced. */
    struct FragmentWindowAsk {
        std::vector<std::pair<Guid, uint64_t>> waiting;  // readers with their answers then
        std::vector<netio::Locator> destinations;
        SequenceNumber first = 0;
        SequenceNumber last = 0;
        uint32_t count = 0;
        Clock::time_point at{};
    };

    /* Life cycle, writes and the history (rtps_endpoint_writer.cpp). */
    void removeChange(SequenceNumber sn);
    void removeChange(ChangeHistory::iterator it);
    bool giveUpOldestBatch();
    bool replaceForRoom(const KeyHash &key);
    /* Under mutex_: the queue of the changes kept of an instance (keep-last), made when it has
     * none. The instance found last is tried here (every keep-last write asks): no call then. */
    [[gnu::always_inline]] std::deque<SequenceNumber> &instanceQueue(const KeyHash &key)
    {
        if (lastInstance_ != nullptr && sameOctets16(lastInstance_->first, key)) {
            return lastInstance_->second;
        }
        return findInstanceQueue(key);
    }
    std::deque<SequenceNumber> &findInstanceQueue(const KeyHash &key);
    void releaseCopies(std::vector<Change> &copies);
    std::shared_ptr<const std::vector<uint8_t>> takeBuffer(const uint8_t *payload, std::size_t size,
                                                           std::vector<uint8_t> *givenUp = nullptr);
    static void fillBuffer(std::vector<uint8_t> *buffer, const uint8_t *payload, std::size_t size,
                           std::vector<uint8_t> *givenUp);
    static bool xcdr2Payload(const uint8_t *payload);
    std::shared_ptr<const std::vector<uint8_t>> paddedKey(const uint8_t *payload, std::size_t size);
    void removeDirectedDone();
    bool keep(const Change &change);
    void keepInFileOnly(SequenceNumber sn);
    Change withPayload(const Change &change);
    void addToHistory(const Change &change, bool replaced = false);
    void retire(ChangeHistory::iterator it);
    void keepSpareBuffer(std::shared_ptr<const std::vector<uint8_t>> payload);
    static void copyPayload(std::vector<uint8_t> *buffer, const uint8_t *payload, std::size_t size);
    void expire(Clock::time_point now, std::vector<Addressed> *gaps);
    void sendAll(const std::vector<Addressed> &messages);
    void removeAcknowledged();
    SequenceNumber keepDurableDepth(SequenceNumber upTo);
    template <typename Blocked, typename Tidy>
    VOXReturnCode_t waitForRoom(std::unique_lock<std::mutex> &lock, std::chrono::milliseconds maxBlocking,
                                const Blocked &blocked, const Tidy &tidy);
    bool waitAsking(std::unique_lock<std::mutex> &lock, Clock::time_point deadline, Clock::time_point &askAt);

    /* Messages, packing and batches (rtps_writer_send.cpp). */
    std::size_t packLimit(const std::shared_ptr<const std::vector<netio::Locator>> &destinations, Clock::time_point now);
    bool lossy(Clock::time_point now) const;
    /* lossy() now, reading the clock only when a repair was ever asked for (most writers never
     * see one, and a keep-all write asks this on every call). */
    bool lossyNow() const;
    std::size_t linkLimit(const std::vector<netio::Locator> &destinations, std::size_t limit);
    bool pack(const Change &change, const std::shared_ptr<const std::vector<netio::Locator>> &destinations,
              bool heartbeat, Clock::time_point called, bool answering, bool collecting, bool *sendNow);
    bool destinationsLocal(const std::shared_ptr<const std::vector<netio::Locator>> &destinations);
    void noteDirectSend(Clock::time_point start);
    void flushPacked();
    static int64_t metaDataBytes(bool hasKey, ChangeKind kind, std::size_t extra);
    VOXNtpTime batchTimestamp(const VOXNtpTime &timestamp);
    void ensureBatchEvent();
    void addToBatch(const Change &change, bool heartbeat, Clock::time_point called);
    void flushBatchLocked();
    void appendData(MessageBuilder &b, const Change &change, EntityId reader = kEntityIdUnknown);
    bool keyHashInline(const Change &change) const;
    /* A plain sample (no key hash inline, alive, no extras) carries no inline QoS: answered here,
     * without the call that composes one in the thread's buffer. */
    static std::size_t inlineQos(const Change &change, bool keyHash, const uint8_t **out)
    {
        if (change.extraQos == nullptr && !keyHash && change.kind == ChangeKind::Alive) {
            *out = nullptr;
            return 0;
        }
        return composeInlineQos(change, keyHash, out);
    }
    static std::size_t composeInlineQos(const Change &change, bool keyHash, const uint8_t **out);
    static std::size_t basicQos(const Change &change, bool keyHash, uint8_t *qos);
    void sendShared(const Change &change, const std::vector<netio::Locator> &destinations, bool heartbeat,
                    SequenceNumber first, SequenceNumber last, uint32_t hbCount, bool paced = false,
                    Clock::time_point sentAt = event::kNever);
    void sendChange(const Change &change, const std::vector<netio::Locator> &destinations, const GuidPrefix *to,
                    const FragmentNumberSet *fragments, bool heartbeat, SequenceNumber first, SequenceNumber last,
                    uint32_t hbCount, const EntityId *readerId = nullptr, bool finalHeartbeat = false,
                    FragmentSend send = FragmentSend::Pushed, Clock::time_point sentAt = event::kNever,
                    bool byWrite = false);

    /* Heartbeats, acknowledgments and liveliness (rtps_writer_heartbeat.cpp). */
    SequenceNumber firstUnacknowledged(const ReaderProxy &proxy) const;
    /* Liveliness asserted at `now` (every write: defined here, so that a write pays no call). */
    void markAsserted(Clock::time_point now = Clock::now())
    {
        lastAsserted_.store(now.time_since_epoch().count(), std::memory_order_relaxed);
        livelinessLost_.store(false, std::memory_order_relaxed);
    }
    /* Under mutex_: whether some matched reader is reliable (asked by every write). */
    bool hasReliableProxy() const { return reliableProxy_; }
    SequenceNumber unacknowledgedCount() const;
    bool noteCatchUp(Clock::time_point now);
    bool catchingUp(Clock::time_point now) const;
    void countCatchUpBeat(Clock::time_point now);
    void notedProgress(Clock::time_point now);
    Clock::duration heartbeatPeriodNow();
    Clock::duration configuredPeriodNow();
    void updatePacing();
    bool pace(Clock::time_point now);
    Clock::duration minKeep() const;
    Clock::duration maxKeep() const;
    void lengthenKeep();
    void armKept(Clock::time_point due);
    Clock::time_point releaseKept();
    bool allAppAcknowledged(SequenceNumber sn) const;
    bool requiredAcknowledged(SequenceNumber sn) const;
    bool allAcknowledged(SequenceNumber sn, bool inactiveToo = false) const;
    void askForAcknowledgments();
    Clock::duration virtualPeriodNow() const;
    void ensureVirtualHeartbeats();
    void sendVirtualHeartbeat(bool periodic);
    bool periodicHeartbeat();
    bool heartbeatMaySleep(Clock::duration *period);
    void rearmHeartbeat();
    void wakeHeartbeatAfterWrite(bool soon, bool wake, Clock::duration soonAfter);
    void announce(bool periodic = false);
    void noteAnnounced(SequenceNumber last);
    void sendDirectedHeartbeat(const Guid &reader, const std::vector<netio::Locator> &destinations,
                               SequenceNumber first, SequenceNumber last, uint32_t count, bool final);

    /* ACKNACKs and repairs (rtps_writer_repair.cpp). */
    void noteStall(ReaderProxy &proxy, const Guid &reader, SequenceNumber sn, Clock::time_point now);
    void noteEarlyAnswer(const Guid &reader);
    bool takeEarlyAnswer(const Guid &reader);
    int64_t repairBurst() const;
    static std::string guidText(const Guid &guid);

    /* Fragments (rtps_writer_fragment.cpp). */
    /* Under mutex_: whether a change of `size` octets goes a window of fragments at a time (see
     * kFragmentWindowWait): for a writer limited in flight, unless every link carries a whole
     * datagram in one frame and the change fits in what the socket holds, where the flight limit
     * alone keeps the socket from overflowing (a 64 KiB sample in two fragments waited a round
     * trip after its first one, and went at a third of the rate). `counted`: what
     * flightOctets answered for the write. Asked by every write: defined here. */
    bool pacedFragments(bool counted, std::size_t size) const
    {
        return counted && (!wholeFrames_ || size > config_.flightBytes);
    }
    std::size_t fragmentSizeOf(const Change &change) const;
    std::size_t fragmentWindow(std::size_t fragmentSize) const;
    void awaitFragmentWindow();
    void sendWindowAsk(const FragmentWindowAsk &ask);
    void awaitWindowAsk();

    /* Flight limit, send window and filtering (rtps_writer_flow.cpp). */
    uint64_t channelsOf(const std::vector<netio::Locator> &locators) const;
    std::shared_ptr<const std::vector<netio::Locator>> channelDestinations(uint64_t channels) const;
    /* Whether the flight limit applies to a write of `size` octets at all (a reliable volatile
     * keep-all writer with a limit, from a thread outside a receive path: an acknowledgment may
     * have to come through the very thread that would wait for it: `receiving`, as
     * local::receiving() answers). Asked by every write. */
    bool flightOctets(std::size_t size, bool receiving) const
    {
        return config_.flightBytes != 0 && size != 0 && config_.reliable() && config_.keepAll() &&
               !config_.transientLocal() && !receiving;
    }
    bool flightLimited(bool counted, bool directed, bool batched, std::size_t size) const;
    std::size_t flightRoom(std::size_t size) const;
    std::size_t wholeFrameRoom(std::size_t size) const;
    std::size_t socketRoom(std::size_t size) const;
    uint64_t octetsAfter(SequenceNumber sn) const;
    void narrowFlight(const ReaderProxy &proxy, Clock::time_point now);
    /* Under mutex_: the send window is full (WriterProtocol). Asked by every write: a writer
     * without a send window (the default) pays no call. */
    bool windowFull() { return sendWindow_ >= 0 && sendWindowFull(); }
    bool sendWindowFull();
    void narrowSendWindow(Clock::time_point now);
    bool forReader(const Change &change, const Guid &reader) const;
    bool onReaderChannels(const Change &change, const Guid &reader) const;
    std::shared_ptr<const std::vector<netio::Locator>> filteredDestinations(const Change &change,
                                                                            std::vector<Addressed> *gaps);

    /* Matched readers, their destinations and statistics (rtps_writer_readers.cpp). */
    static void countAckNack(WriterStatistics *counters, std::size_t octets, bool negative);
    void finishStatistics(WriterStatistics *stats) const;
    void refreshDestinations();
    void notifyActivity(const std::vector<std::pair<Guid, bool>> &changes);

    EndpointHost &host_;
    WriterConfig config_;
    std::atomic<int32_t> transportPriority_{config_.transportPriority};
    Guid guid_;
    std::size_t maxPayload_ = 0;
    /* The destinations packLimit_ was found for (under sendMutex_). */
    std::shared_ptr<const std::vector<netio::Locator>> packLimitFor_;
    std::size_t packLimit_ = 0;
    /* The destinations packWhole_ was found for, and the limit of a packed message to them while
     * they lose nothing (under sendMutex_, see packLimit). */
    std::shared_ptr<const std::vector<netio::Locator>> packWholeFor_;
    std::size_t packWhole_ = 0;
    uint64_t heartbeatEvent_ = 0;
    /* The periodic virtual heartbeat (0: not running), guarded by virtualMutex_, a leaf lock. */
    std::mutex virtualMutex_;
    uint64_t virtualEvent_ = 0;
    /* Guarded by mutex_: whether a write named an identity of another virtual writer, the
     * changes written since the last virtual heartbeat by count, and the virtual heartbeats'
     * count. */
    bool foreignIdentities_ = false;
    uint32_t virtualSamples_ = 0;
    uint32_t virtualHeartbeatCount_ = 0;
    /* The heartbeat event sleeps: nothing is left to announce (under mutex_). */
    bool heartbeatAsleep_ = false;
    std::mutex sendMutex_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    /* A thread in waitUntilAcknowledged: what it waits for (empty: every change) and whether
     * unblockAcknowledgmentWaits ended its wait. */
    struct AcknowledgmentWaiter {
        std::optional<SequenceNumber> upTo;
        bool unblocked;
    };
    std::vector<AcknowledgmentWaiter *> ackWaiters_;
    ChangeHistory history_;
    /* When the required groups stop waiting for readers not discovered yet (max: never). */
    Clock::time_point requiredEndpointsBy_ = Clock::time_point::max();
    /* Readers without positive acknowledgments matched, the keep duration now, whether one of
     * them asked for changes since the last release, and the release's event and time. */
    std::size_t keptReaders_ = 0;
    /* The separation of consecutive writes while such readers are matched (ns, 0: none), whether
     * the wait spins, and when the last paced write went (sendMutex_). */
    std::atomic<int64_t> pacingNs_{0};
    std::atomic<bool> spinPacing_{false};
    Clock::time_point lastPacedWrite_ = event::kNever;
    static constexpr Clock::duration kPaceStep = std::chrono::milliseconds(10);
    /* Matched readers that expect inline QoS (changed under mutex_, read by the sends). */
    std::atomic<std::size_t> inlineQosReaders_{0};
    Clock::duration keep_{};
    bool keptNacked_ = false;
    uint64_t keptEvent_ = 0;
    Clock::time_point keptAt_{};
    /* The most changes the history has held. */
    std::size_t historyPeak_ = 0;
    /* The changes whose payload stays in memory with a sample cache, oldest first (mutex_; numbers
     * of changes that left the history are passed over). */
    std::deque<SequenceNumber> cachedPayloads_;
    /* Removed payload buffers kept for reuse (see retire). */
    std::vector<std::shared_ptr<std::vector<uint8_t>>> spareBuffers_;
    /* Capacity of the spare buffers, and how many spares are kept. */
    std::size_t spareBufferBytes_ = 0;
    std::size_t spareLimit_ = kSpareChanges;
    std::map<KeyHash, std::deque<SequenceNumber>, Octets16Less> instances_;
    /* The instance instanceQueue found or made last (nullptr: none): a writer of one instance,
     * or one that writes an instance several times in a row, finds it without a lookup. Reset
     * when an instance leaves instances_ (its node is then no longer in the map). */
    std::pair<const KeyHash, std::deque<SequenceNumber>> *lastInstance_ = nullptr;
    std::vector<std::map<KeyHash, std::deque<SequenceNumber>, Octets16Less>::node_type> spareInstances_;
    /* The directed changes in the history. */
    std::set<SequenceNumber> directedSns_;
    SequenceNumber nextSn_ = 1;
    /* The first sequence number of the coherent set being written (0: none yet). */
    SequenceNumber coherentStart_ = 0;
    /* The earliest end of lifespan of a change in the history (max: none ends). */
    Clock::time_point earliestExpiry_ = Clock::time_point::max();
    std::map<Guid, ReaderProxy> proxies_;
    /* Readers whose ACKNACK came before their match, and when (see kEarlyAnswersMax). */
    std::deque<std::pair<Guid, Clock::time_point>> earlyAnswers_;
    /* The reliability protocol and the heartbeat period now (mutex_; setProtocol), whether the
     * unacknowledged changes reached the high watermark, the send window (-1: none) with when
     * it was last updated and whether it narrowed since, and the event of delayed repairs with
     * the time it is set for. */
    WriterProtocol protocol_;
    Clock::duration heartbeatPeriod_{};
    bool fastHeartbeats_ = false;
    /* A write moved the heartbeat to kCatchUpHeartbeat from then (cleared when it runs). */
    bool heartbeatSoon_ = false;
    /* When a reader last made progress through repairs (see kCatchUpHeartbeat). */
    Clock::time_point catchUpAt_ = event::kNever;
    /* When a reader last acknowledged changes or took fragments it had asked for; the quicker
     * periodic heartbeats in a row that found no such progress since the one before, and when
     * the last of them ran (see kFruitlessCatchUps). */
    Clock::time_point progressAt_ = event::kNever;
    uint32_t fruitlessCatchUps_ = 0;
    Clock::time_point catchUpBeatAt_ = event::kNever;
    /* The periodic heartbeats since the last new change (WriterConfig::hurryNewChanges). */
    uint32_t newChangeHeartbeats_ = kNewChangeHeartbeats;
    int64_t sendWindow_ = -1;
    Clock::time_point windowUpdatedAt_ = event::kNever;
    bool windowNarrowed_ = false;
    uint64_t repairEvent_ = 0;
    Clock::time_point repairAt_ = event::kNever;
    std::shared_ptr<const std::vector<netio::Locator>> destinations_;
    /* Every link to the readers at destinations_ over UDP carries the largest message in one
     * frame (loopback), see flightRoom (mutex_). */
    bool wholeFrames_ = false;
    /* Some matched reader is on a channel of a multi-channel writer (see channelDestinations). */
    bool channelled_ = false;
    /* Some reliable matched reader has a UDP locator: only such a reader limits a write in
     * flight (see flightLimited; mutex_, kept with destinations_). */
    bool udpReliable_ = false;
    /* Some matched reader is reliable (mutex_, kept with destinations_). */
    bool reliableProxy_ = false;
    /* destinations_ as the last write found them (sendMutex_): a write sends to them without
     * touching a reference count; replaced when the readers changed. */
    std::shared_ptr<const std::vector<netio::Locator>> sentDestinations_;
    /* Packing (under sendMutex_). */
    uint64_t packEvent_ = 0;
    std::unique_ptr<MessageBuilder> packed_;
    std::shared_ptr<const std::vector<netio::Locator>> packedDestinations_;
    bool packHeartbeat_ = false;
    /* destinationsLocal's answer, for these destinations at that count of registrations. */
    std::shared_ptr<const std::vector<netio::Locator>> localFor_;
    uint64_t localRegistrations_ = 0;
    bool local_ = false;
    /* Set while a matched reader has a locator of a participant of this process (under mutex_). */
    local::DestinationMark inProcess_;
    /* The packed message's heartbeat asks for acknowledgments (never final). */
    bool packAsks_ = false;
    SequenceNumber packedLast_ = 0;
    /* When the pending packed message was started, and whether the pack event is set to run
     * (false: idle until a packed message is started). */
    Clock::time_point packStarted_{};
    bool packArmed_ = false;
    /* When the last change joined the packed message (sendMutex_), and the pack event's present
     * interval while writes keep coming (the event thread's; atomic as the event may run on a
     * thread that stops). */
    Clock::time_point packAppended_{};
    std::atomic<Clock::duration> packLook_{Clock::duration::zero()};
    /* Set while a packed message waits to go out; read without sendMutex_ by the heartbeat. */
    std::atomic<bool> packPending_{false};
    /* The last sequence number that has gone out (or had nobody to go to): what a packed message
     * still holds is on its way, so an ACKNACK is never answered with a GAP for it. */
    std::atomic<SequenceNumber> sentUpTo_{0};
    /* The newest change announced by a heartbeat to every reader. */
    std::atomic<SequenceNumber> announcedUpTo_{0};
    uint64_t flushes_ = 0;
    /* Batching (under sendMutex_; see WriterBatch). The changes collected, their payload and
     * inline-QoS octets, whether a heartbeat is due with them, the source timestamp the last of
     * them carries, and when the batch is due. */
    uint64_t batchEvent_ = 0;
    event::EventThread *batchEvents_ = nullptr;  // the thread batchEvent_ is on
    std::vector<Change> batch_;
    /* The number of the batch last started, and how many changes of each batch the history
     * holds (with WriterConfig::maxBatches only). */
    uint64_t batchNumber_ = 0;
    std::unordered_map<uint64_t, std::size_t> historyBatches_;
    int64_t batchData_ = 0;
    int64_t batchMeta_ = 0;
    bool batchHeartbeat_ = false;
    VOXNtpTime batchStamp_{};
    Clock::time_point batchDeadline_ = Clock::time_point::max();
    std::unique_ptr<MessageBuilder> batchBuilder_;
    /* Read without sendMutex_: whether writes are batched, and whether a batch waits. */
    std::atomic<bool> batchOn_{false};
    std::atomic<bool> batchPending_{false};
    /* When the previous write returned (or would have, see noteDirectSend), kNever before the
     * first write; the quickest recent send of a change on its own. */
    Clock::time_point burstEnd_ = event::kNever;
    /* Octets of the changes in the history (mutex_), and written since the last heartbeat
     * that rode along a write for the flight limit (sendMutex_). */
    std::size_t historyBytes_ = 0;
    /* The payload octets of every change ever added to the history (mutex_): the octets of the
     * history after a change are this less the change's Change::addedBytes. */
    uint64_t addedBytes_ = 0;
    std::size_t flightSinceHeartbeat_ = 0;
    /* The present flight limit (mutex_; see kFlightGrowthMax). */
    std::size_t flightLimit_ = 0;
    Clock::time_point flightNarrowedAt_ = event::kNever;
    /* The ask that ended the last window of paced fragments (under sendMutex_; see
     * awaitFragmentWindow). */
    FragmentWindowAsk windowAsk_;
    /* When a reader last asked for a repair (clock ticks; read under sendMutex_, see lossy). */
    static constexpr int64_t kNoLoss = INT64_MIN;
    std::atomic<int64_t> lossAt_{kNoLoss};
    uint64_t receivedAtLastWrite_ = 0;  // threadReceiveCount() at the previous write (sendMutex_)
    /* Changes are announced and sent as reliable readers ask (protocol_.pushOnWrite false). */
    std::atomic<bool> pulled_{false};
    Clock::duration sendCost_ = std::chrono::seconds(1);
    uint32_t directSends_ = 0;
    uint32_t heartbeatCount_ = 0;
    uint32_t periodicCount_ = 0;
    uint32_t writesSinceHeartbeat_ = 0;
    /* Writes per heartbeat that goes with the data; a keep-all history with a limit (windowed)
     * sends it at once. */
    uint32_t heartbeatEvery_ = kPiggybackHeartbeatEvery;
    bool windowed_ = false;
    /* The heartbeat riding along the data is final (see the constructor). */
    bool finalPiggyback_ = false;
    WriterStatistics stats_;
    /* What went to every matched reader (under mutex_; the heartbeats counted where no lock is
     * held): each reader's share is the growth since it matched. */
    uint64_t sharedSamples_ = 0;
    uint64_t sharedSampleBytes_ = 0;
    std::atomic<uint64_t> sharedHeartbeats_{0};
    /* Octets of the samples pushed, writer-wide (under mutex_). */
    uint64_t pushedBytes_ = 0;
    /* Touched by every write: kept lock-free. */
    std::atomic<uint64_t> dataSent_{0};
    /* DATA sent by the writes themselves (packed, or whole to every reader), counted only under
     * sendMutex_: a plain load and store rather than a locked read-modify-write per write.
     * Statistics add it to dataSent_. */
    std::atomic<uint64_t> dataWritten_{0};
    void countWritten()
    {
        dataWritten_.store(dataWritten_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
    std::atomic<uint64_t> fragmentsSent_{0};
    std::atomic<uint64_t> fragmentBytesSent_{0};
    std::atomic<uint64_t> fragmentsRepaired_{0};
    std::atomic<uint64_t> fragmentBytesRepaired_{0};
    std::atomic<Clock::rep> lastAsserted_{0};
    std::atomic<bool> livelinessLost_{false};
    /* Set by close(); the gate keeps listener calls from outliving it. */
    std::atomic<bool> closed_{false};
    CallGate gate_;
};

}  // namespace vox::rtps::writer

#endif
