#include "rtps/rtps_local_delivery.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "rtps/rtps_endpoint.h"  // threadReceiveCount, defined here with the thread's marks

namespace vox::rtps {
namespace local {

/* One registered participant: its receive listener, and the deliveries to it in progress. A
 * delivery counts itself in `active` and then looks at `closed`; a withdrawal sets `closed` and
 * then waits for `active` to drain (both sequentially consistent, so that one of the two sees
 * the other). The mutex only pairs the withdrawal's wait with the last delivery's notification. */
struct Target {
    netio::ReceiveListener *listener = nullptr;
    Receiver *receiver = nullptr;
    std::mutex mutex;
    std::condition_variable idle;
    std::atomic<int> active{0};
    std::atomic<bool> closed{false};
};

namespace {

/* The locators of the process's participants. Never destroyed: threads may deliver during static
 * destruction. */
struct Table {
    std::shared_mutex mutex;
    std::map<netio::Locator, std::shared_ptr<Target>> byLocator;
};

Table &table()
{
    static Table *instance = new Table();
    return *instance;
}

/* Whether any locator is registered: a process without participants of its own to reach skips
 * the table. */
std::atomic<std::size_t> g_registered{0};
/* Counts the changes of the table (see registrations()). */
std::atomic<uint64_t> g_registrations{0};

/* A bit filter of the table's locators: a bit of 256 for the port (the participants of one host
 * use ports that differ in their low bits) and a bit of 64 for the kind and address mixed. A
 * locator whose two bits are not both set belongs to no participant of this process, which a
 * writer sending to another process learns without its thread's collection or the table.
 * Recomputed under the table's lock at each change: a reading that races a change answers as
 * the table before or after it would (or goes on to the table). */
std::atomic<uint64_t> g_portBits[4] = {};
std::atomic<uint64_t> g_addressBits{0};

inline uint64_t addressBit(const netio::Locator &locator)
{
    static_assert(sizeof(locator.address) == 16, "a locator's address is 16 octets");
    uint64_t a0, a1;
    std::memcpy(&a0, &locator.address, 8);
    std::memcpy(&a1, reinterpret_cast<const unsigned char *>(&locator.address) + 8, 8);
    uint64_t h = (a0 * 0x9e3779b97f4a7c15u) ^ (a1 * 0xc2b2ae3d27d4eb4fu) ^
                 (uint64_t{static_cast<uint32_t>(locator.kind)} * 0x165667b19e3779f9u);
    h ^= h >> 31;
    h *= 0x9e3779b97f4a7c15u;
    return uint64_t{1} << (h >> 58);
}

/* Called with the table locked for writing. */
void recomputeLocatorBits(const std::map<netio::Locator, std::shared_ptr<Target>> &byLocator)
{
    uint64_t ports[4] = {};
    uint64_t addresses = 0;
    for (const auto &entry : byLocator) {
        const uint32_t port = entry.first.port;
        ports[(port >> 6) & 3] |= uint64_t{1} << (port & 63);
        addresses |= addressBit(entry.first);
    }
    for (std::size_t i = 0; i < 4; ++i) {
        g_portBits[i].store(ports[i], std::memory_order_release);
    }
    g_addressBits.store(addresses, std::memory_order_release);
}

/* False when `locator` is surely no participant's of this process. */
inline bool mayBeLocal(const netio::Locator &locator)
{
    const uint32_t port = locator.port;
    return ((g_portBits[(port >> 6) & 3].load(std::memory_order_acquire) >> (port & 63)) & 1) != 0 &&
           (g_addressBits.load(std::memory_order_acquire) & addressBit(locator)) != 0;
}

/* A collected message, or a change collected without its message (`isChange`). */
struct Pending {
    std::shared_ptr<Target> target;
    netio::Locator receivedOn;
    bool isChange = false;
    std::vector<uint8_t> bytes;
    HandedChange change;
};

/* A locator this thread looked up, with what the table held for it (NULL: no participant of
 * this process) at the table's change count `generation`. */
struct Remembered {
    uint64_t generation = 0;
    netio::Locator locator;
    std::shared_ptr<Target> target;
};

struct ThreadState;

/* This thread's marks: a record of plain fields, found without a first-use check (the scope,
 * collecting() and receiving() are asked on every write and every received sample). */
struct ThreadMarks {
    bool open = false;
    int busy = 0;  // inside a delivery or a receive thread's dispatch
    const Target *delivering = nullptr;
    std::size_t count = 0;  // entries of the collection in use
    /* Changes delivered without their message. */
    uint64_t handed = 0;
    /* This thread's collection once made (see stateOf): found with the marks, without a
     * thread-local access of its own and its first-use check. */
    ThreadState *state = nullptr;
    /* While a change collected without its message is handed to its readers: the writer's clock
     * reading as it sent it (event::kNever otherwise, or when the writer had none). */
    event::Clock::time_point arrival = event::kNever;
    /* Messages this thread handed to a participant as it received them (threadReceiveCount()):
     * kept with the marks, so that a write asks both in one thread-local access. */
    uint64_t received = 0;
};
constinit thread_local ThreadMarks t_marks;

/* This thread's collection. The entries keep their buffers between scopes, so collecting a
 * message of a size seen before allocates nothing. */
struct ThreadState {
    std::vector<Pending> pending;
    /* The last few look-ups: a writer sends to the same few locators sample after sample, and
     * the table's lock and search would otherwise be paid for each. Valid while the table's
     * change count is the one they were made at. */
    static constexpr std::size_t kRemembered = 4;
    Remembered remembered[kRemembered];
    std::size_t nextRemembered = 0;
};

/* The thread's collection, `marks` being the thread's marks. */
ThreadState &stateOf(ThreadMarks &marks)
{
    if (marks.state == nullptr) {
        thread_local ThreadState state;
        marks.state = &state;
    }
    return *marks.state;
}

std::shared_ptr<Target> lookUp(const netio::Locator &locator)
{
    Table &t = table();
    std::shared_lock<std::shared_mutex> lock(t.mutex);
    auto it = t.byLocator.find(locator);
    return it != t.byLocator.end() ? it->second : nullptr;
}

std::shared_ptr<Target> find(const netio::Locator &locator)
{
    if (g_registered.load(std::memory_order_acquire) == 0) {
        return nullptr;
    }
    return lookUp(locator);
}

/* Two locators compared as three 64-bit words (kind and port, the address): a writer's every
 * message looks through the remembered look-ups. */
inline bool sameLocator(const netio::Locator &a, const netio::Locator &b)
{
    static_assert(sizeof(netio::Locator) == 24, "a locator is its kind, its port and a 16-octet address");
    uint64_t a0, a1, a2, b0, b1, b2;
    const auto *pa = reinterpret_cast<const unsigned char *>(&a);
    const auto *pb = reinterpret_cast<const unsigned char *>(&b);
    std::memcpy(&a0, pa, 8);
    std::memcpy(&a1, pa + 8, 8);
    std::memcpy(&a2, pa + 16, 8);
    std::memcpy(&b0, pb, 8);
    std::memcpy(&b1, pb + 8, 8);
    std::memcpy(&b2, pb + 16, 8);
    return ((a0 ^ b0) | (a1 ^ b1) | (a2 ^ b2)) == 0;
}

/* find() through the thread's remembered look-ups (NULL: no participant of this process, or
 * none registered). The change count is read before the table: a look-up that raced a change is
 * remembered under the older count and so not trusted again. The answer is the remembered
 * slot's, valid until the thread's next look-up. */
const std::shared_ptr<Target> *findRemembered(ThreadState &state, const netio::Locator &locator)
{
    if (g_registered.load(std::memory_order_acquire) == 0) {
        return nullptr;
    }
    /* Counted from 1, so that a slot never filled (generation 0) never matches. */
    const uint64_t generation = g_registrations.load(std::memory_order_acquire) + 1;
    for (const Remembered &r : state.remembered) {
        if (r.generation == generation && sameLocator(r.locator, locator)) {
            return r.target != nullptr ? &r.target : nullptr;
        }
    }
    Remembered &slot = state.remembered[state.nextRemembered];
    state.nextRemembered = (state.nextRemembered + 1) % ThreadState::kRemembered;
    slot.target = lookUp(locator);
    slot.locator = locator;
    slot.generation = generation;
    return slot.target != nullptr ? &slot.target : nullptr;
}

/* Keeps the compiler from specialising a function for the thread's marks (it would find the
 * thread-local record again at each use): callers find it once and pass it. */
#if defined(__GNUC__) && !defined(__clang__)
#define VOX_LOCAL_MARKS_PASSED __attribute__((noipa))
#else
#define VOX_LOCAL_MARKS_PASSED
#endif

/* Ends a delivery counted in `active`: a withdrawal waiting for the target hears of the last. */
void leave(Target &target)
{
    target.active.fetch_sub(1);
    if (target.closed.load()) {
        std::lock_guard<std::mutex> lock(target.mutex);
        target.idle.notify_all();
    }
}

/* Hands a collected change to its receiving participant, its readers dating its arrival with
 * the writer's reading (see reception()). */
bool handOver(ThreadMarks &marks, Target &target, Pending &p, const netio::Locator &source)
{
    const event::Clock::time_point outer = std::exchange(marks.arrival, p.change.sentAt);
    const bool taken = target.receiver->receiveChange(p.change, source, p.receivedOn, marks.received);
    marks.arrival = outer;
    return taken;
}

VOX_LOCAL_MARKS_PASSED void deliverAll(ThreadMarks &marks)
{
    if (marks.count == 0) {
        return;
    }
    ThreadState &state = stateOf(marks);
    marks.busy += 1;
    /* A delivery may not collect (busy), so the list does not change under this loop. */
    for (std::size_t i = 0; i < marks.count; ++i) {
        Pending &p = state.pending[i];
        Target &target = *p.target;
        target.active.fetch_add(1);
        if (target.closed.load()) {
            leave(target);
            p.target.reset();
            continue;
        }
        netio::Locator source = p.receivedOn;
        source.port = 0;
        const Target *outer = marks.delivering;
        marks.delivering = &target;
        if (!p.isChange) {
            target.listener->onDatagram(p.bytes.data(), p.bytes.size(), source, p.receivedOn);
        } else if (target.receiver != nullptr && handOver(marks, target, p, source)) {
            marks.handed += 1;
        } else {
            MessageBuilder message(p.change.source);
            p.change.build(message);
            target.listener->onDatagram(message.bytes().data(), message.size(), source, p.receivedOn);
        }
        marks.delivering = outer;
        leave(target);
        /* The entry keeps its target for the next message to it (see collect). */
    }
    marks.count = 0;
    marks.busy -= 1;
}

}  // namespace

void Registration::enroll(const std::vector<netio::Locator> &locators, netio::ReceiveListener *listener,
                          Receiver *receiver)
{
    withdraw();
    if (listener == nullptr) {
        return;
    }
    auto target = std::make_shared<Target>();
    target->listener = listener;
    target->receiver = receiver;
    std::vector<netio::Locator> taken;
    {
        Table &t = table();
        std::unique_lock<std::shared_mutex> lock(t.mutex);
        for (const auto &locator : locators) {
            if (t.byLocator.emplace(locator, target).second) {
                taken.push_back(locator);
            }
        }
        recomputeLocatorBits(t.byLocator);
        g_registered.fetch_add(taken.size(), std::memory_order_release);
        g_registrations.fetch_add(1, std::memory_order_release);
    }
    target_ = std::move(target);
    locators_ = std::move(taken);
}

void Registration::withdraw()
{
    if (target_ == nullptr) {
        return;
    }
    {
        Table &t = table();
        std::unique_lock<std::shared_mutex> lock(t.mutex);
        for (const auto &locator : locators_) {
            auto it = t.byLocator.find(locator);
            if (it != t.byLocator.end() && it->second == target_) {
                t.byLocator.erase(it);
            }
        }
        recomputeLocatorBits(t.byLocator);
        g_registered.fetch_sub(locators_.size(), std::memory_order_release);
        g_registrations.fetch_add(1, std::memory_order_release);
    }
    {
        std::unique_lock<std::mutex> lock(target_->mutex);
        target_->closed.store(true);
        /* A delivery on this very thread (the participant deleted from its own listener) is not
         * waited for: it is below this call on the stack. */
        const int own = t_marks.delivering == target_.get() ? 1 : 0;
        target_->idle.wait(lock, [&] { return target_->active.load() <= own; });
    }
    target_.reset();
    locators_.clear();
}

bool collecting()
{
    const ThreadMarks &marks = t_marks;
    return marks.open && marks.busy == 0;
}

bool receiving() { return t_marks.busy != 0; }

ReceiveState receiveState()
{
    const ThreadMarks &marks = t_marks;
    return ReceiveState{marks.busy != 0, marks.open && marks.busy == 0, marks.received};
}

Reception reception()
{
    const ThreadMarks &marks = t_marks;
    return Reception{marks.busy != 0, marks.arrival};
}

bool isLocal(const netio::Locator &locator) { return find(locator) != nullptr; }

uint64_t changesHandedOver() { return t_marks.handed; }

uint64_t registrations() { return g_registrations.load(std::memory_order_acquire); }

namespace {
/* The writers whose DestinationMark is set. Relaxed: nothing is published through it; a write
 * that happens after a mark was set (by whatever synchronises the two) sees it by coherence,
 * and one that races with it may take either answer (see destinationsInProcess). */
std::atomic<std::size_t> g_inProcessWriters{0};
}  // namespace

bool destinationsInProcess() { return g_inProcessWriters.load(std::memory_order_relaxed) != 0; }

void DestinationMark::set(bool inProcess)
{
    if (inProcess == inProcess_) {
        return;
    }
    inProcess_ = inProcess;
    if (inProcess) {
        g_inProcessWriters.fetch_add(1, std::memory_order_relaxed);
    } else {
        g_inProcessWriters.fetch_sub(1, std::memory_order_relaxed);
    }
}

namespace {

/* The next entry of this thread's collection for `locator`, or NULL when the thread does not
 * collect or no participant of this process has the locator. */
VOX_LOCAL_MARKS_PASSED Pending *nextEntry(ThreadMarks &marks, const netio::Locator &locator)
{
    if (!marks.open || marks.busy != 0) {
        return nullptr;
    }
    ThreadState &state = stateOf(marks);
    const std::shared_ptr<Target> *target = findRemembered(state, locator);
    if (target == nullptr) {
        return nullptr;
    }
    if (marks.count == state.pending.size()) {
        state.pending.emplace_back();
    }
    Pending &p = state.pending[marks.count];
    /* An entry keeps the target of its last message after the delivery, like the remembered
     * look-ups (a target outlives its participant's registration harmlessly: a delivery looks
     * at `closed` first): a writer that hands its messages to the same participant sample after
     * sample then copies no shared pointer, two atomic operations fewer per message. */
    if (p.target != *target) {
        p.target = *target;
    }
    p.receivedOn = locator;
    marks.count += 1;
    return &p;
}

}  // namespace

bool collect(const netio::Locator &locator, const uint8_t *data, std::size_t size)
{
    if (size == 0 || !mayBeLocal(locator)) {
        return false;
    }
    Pending *p = nextEntry(t_marks, locator);
    if (p == nullptr) {
        return false;
    }
    p->isChange = false;
    p->bytes.assign(data, data + size);
    return true;
}

namespace {

/* collectChange past its first test, out of line: the test alone then needs no stack frame. */
[[gnu::noinline]] bool collectChangeEntry(const netio::Locator &locator, const OutgoingChange &change)
{
    Pending *p = nextEntry(t_marks, locator);
    if (p == nullptr) {
        return false;
    }
    p->isChange = true;
    HandedChange &c = p->change;
    static_cast<ChangeHeader &>(c) = change;
    c.source = change.source;
    c.hasDestination = change.destination != nullptr;
    if (c.hasDestination) {
        c.destination = *change.destination;
    }
    if (change.qos != nullptr && change.qosSize != 0) {
        c.qos.assign(change.qos, change.qos + change.qosSize);
    } else {
        c.qos.clear();
    }
    wirePayload(change.payload, change.payload != nullptr ? change.payloadSize : 0, &c.payload);
    return true;
}

}  // namespace

bool collectChange(const netio::Locator &locator, const OutgoingChange &change)
{
    return mayBeLocal(locator) && collectChangeEntry(locator, change);
}

void OutgoingChange::build(MessageBuilder &b) const
{
    b.restart(source);
    if (destination != nullptr) {
        b.infoDestination(*destination);
    }
    b.timestampedData(timestamp, readerId, writerId, sn, qos, qosSize, payload, payloadSize, keyOnly);
    if (heartbeat) {
        b.heartbeat(readerId, writerId, first, last, count, finalHeartbeat, false);
    }
}

void HandedChange::build(MessageBuilder &b) const
{
    OutgoingChange message;
    static_cast<ChangeHeader &>(message) = *this;
    message.source = source;
    message.destination = hasDestination ? &destination : nullptr;
    message.qos = qos.empty() ? nullptr : qos.data();
    message.qosSize = qos.size();
    message.payload = payload.empty() ? nullptr : payload.data();
    message.payloadSize = payload.size();
    message.build(b);
}

ReceiveMark::ReceiveMark() { t_marks.busy += 1; }
ReceiveMark::~ReceiveMark() { t_marks.busy -= 1; }

}  // namespace local

uint64_t &threadReceiveCount() { return local::t_marks.received; }

LocalDeliveryScope::LocalDeliveryScope()
{
    local::ThreadMarks &marks = local::t_marks;
    if (!marks.open && marks.busy == 0) {
        marks.open = true;
        open_ = true;
        marks_ = &marks;
    }
}

/* A scope that collected nothing (a write to other processes only) calls no delivery. */
LocalDeliveryScope::~LocalDeliveryScope()
{
    if (!open_) {
        return;
    }
    auto &marks = *static_cast<local::ThreadMarks *>(marks_);
    if (marks.count != 0) {
        local::deliverAll(marks);
    }
    marks.open = false;
}

void LocalDeliveryScope::deliver()
{
    if (open_) {
        auto &marks = *static_cast<local::ThreadMarks *>(marks_);
        if (marks.count != 0) {
            local::deliverAll(marks);
        }
    }
}

}  // namespace vox::rtps
