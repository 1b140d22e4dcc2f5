/* Datagrams in: checking and opening messages, the dispatch of submessages to the endpoints they
 * address, changes handed over within the process, and the ports opened for endpoints. */
#include "rtps/rtps_participant_impl.h"

#include <iterator>
#include <new>

namespace vox::rtps {

namespace {

/* Two GUID prefixes compared as a 64-bit and a 32-bit word (a submessage's destination is
 * compared with two prefixes on every dispatch). */
inline bool samePrefix(const GuidPrefix &a, const GuidPrefix &b)
{
    uint64_t a0, b0;
    uint32_t a1, b1;
    std::memcpy(&a0, a.data(), 8);
    std::memcpy(&b0, b.data(), 8);
    std::memcpy(&a1, a.data() + 8, 4);
    std::memcpy(&b1, b.data() + 8, 4);
    return ((a0 ^ b0) | uint64_t{a1 ^ b1}) == 0;
}

/* The reader lists the thread's dispatches use, one slot per dispatch in progress (a listener
 * called from a dispatch may write, and a change handed over within the process is dispatched
 * inside it). A participant frees a list it replaced only once no slot of any thread names it;
 * deeper nesting than the slots allow takes the list's reference under its lock instead. The
 * slots are written by their thread and read by whoever frees lists, under threadListSlots()'s
 * lock, which also keeps the records (each thread's is unlinked and freed as the thread ends). */
struct ListSlots {
    static constexpr unsigned kSlots = 4;
    explicit ListSlots(unsigned taken = 0) : used(taken) {}
    std::atomic<const void *> slot[kSlots] = {};
    unsigned used;  // slots in use, from the first; its own thread only
    ListSlots *next = nullptr;
    ListSlots *previous = nullptr;
};

struct ThreadListSlots {
    std::mutex mutex;
    ListSlots *first = nullptr;
};

/* Never destroyed: threads may dispatch and end during static destruction. */
ThreadListSlots &threadListSlots()
{
    static ThreadListSlots *slots = new ThreadListSlots();
    return *slots;
}

/* The thread's record once it has one; a thread past its end (its thread-locals being
 * destroyed) uses a record with every slot taken, so that it takes references instead. */
constinit thread_local ListSlots *t_listSlots = nullptr;

ListSlots &noListSlots()
{
    static ListSlots none(ListSlots::kSlots);
    return none;
}

struct ListSlotsOwner {
    ListSlots *slots = nullptr;
    ~ListSlotsOwner()
    {
        if (slots == nullptr) {
            return;
        }
        {
            ThreadListSlots &all = threadListSlots();
            std::lock_guard<std::mutex> lock(all.mutex);
            (slots->previous != nullptr ? slots->previous->next : all.first) = slots->next;
            if (slots->next != nullptr) {
                slots->next->previous = slots->previous;
            }
        }
        delete slots;
        t_listSlots = &noListSlots();
    }
};

/* The thread's first dispatch makes its record (none when there is no memory for it: then the
 * thread takes references). */
[[gnu::noinline]] ListSlots &registerListSlots()
{
    thread_local ListSlotsOwner owner;
    auto *slots = new (std::nothrow) ListSlots;
    if (slots == nullptr) {
        return noListSlots();
    }
    {
        ThreadListSlots &all = threadListSlots();
        std::lock_guard<std::mutex> lock(all.mutex);
        slots->next = all.first;
        if (all.first != nullptr) {
            all.first->previous = slots;
        }
        all.first = slots;
    }
    owner.slots = slots;
    t_listSlots = slots;
    return *slots;
}

}  // namespace

/* Hands each submessage to the endpoints it is for. Endpoints are looked up under the table
 * lock and called without it. */
class Participant::Impl::Dispatcher : public SubmessageVisitor {
public:
    Dispatcher(Impl &impl, const netio::Locator &source, const netio::Locator &receivedOn)
        : impl_(impl), source_(source), receivedOn_(receivedOn)
    {
    }
    ~Dispatcher()
    {
        if (slot_ != nullptr) {
            /* Release: what this dispatch read of the list happens before a free that sees
             * the slot empty (or naming another list). */
            slot_->store(nullptr, std::memory_order_release);
            slots_->used -= 1;
            /* A list replaced while this dispatch used it goes now, with what it holds (a
             * deleted reader), as a reference taken by the dispatch would have gone; one
             * replaced at this very moment goes with the next dispatch or replacement. */
            if (impl_.readerListsRetired_.load(std::memory_order_relaxed)) {
                impl_.reclaimReaderLists();
            }
        }
    }
    Dispatcher(const Dispatcher &) = delete;
    Dispatcher &operator=(const Dispatcher &) = delete;
    static bool isBuiltin(EntityId id) { return (id.value & 0xc0u) == 0xc0u; }
    void onData(const ReceiveContext &ctx, const DataSubmessage &m) override
    {
        if (impl_.ignoredSource(ctx.sourcePrefix)) {
            if (m.writerId == kEntityIdSpdpWriter) {
                impl_.heardFromIgnored(ctx.sourcePrefix, m);
            }
            return;
        }
        if (m.writerId == kEntityIdSpdpWriter) {
            impl_.handleSpdp(ctx, m, viaMulticast(), source_);
            return;
        }
        noteHeard(ctx, m.writerId);
        if (m.writerId == kEntityIdStatelessMessageWriter && impl_.config_.security != nullptr && forUs(ctx)) {
            impl_.statelessHeardAt(ctx.sourcePrefix, source_);
        }
        if (isAnnouncementWriter(m.writerId) && forUs(ctx)) {
            bool release = false;
            if (impl_.holdAnnouncement(ctx, m, source_, &release)) {
                if (release) {
                    impl_.releaseHeldAnnouncements(ctx.sourcePrefix);
                }
                return;
            }
        }
        forReaders(ctx, m.readerId, m.writerId, [&](ReaderEndpoint &reader) { reader.onData(ctx, m); });
    }
    /* An endpoint announcement held until its participant was matched (holdAnnouncement): what
     * its arrival had to tell was told then. */
    void onHeldData(const ReceiveContext &ctx, const DataSubmessage &m)
    {
        forReaders(ctx, m.readerId, m.writerId, [&](ReaderEndpoint &reader) { reader.onData(ctx, m); });
    }
    bool onSecureSubmessage(const ReceiveContext &ctx, const uint8_t *data, std::size_t size,
                            std::vector<uint8_t> *plain) override
    {
        if (impl_.config_.security == nullptr || !forUs(ctx) || !impl_.openProtected(source_, [&] {
                return impl_.config_.security->decodeSubmessage(ctx.sourcePrefix, data, size, plain);
            }, size)) {
            return false;
        }
        /* A message left out of whole-message protection may carry only the channels that
         * are left to themselves. */
        if (clearChannelsOnly_ && !isClearChannelSubmessage(plain->data(), plain->size())) {
            impl_.counters_.unprotected.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        return true;
    }
    void takeClearChannelsOnly(bool only) { clearChannelsOnly_ = only; }
    void onDataFrag(const ReceiveContext &ctx, const DataFragSubmessage &m) override
    {
        if (m.writerId == kEntityIdSpdpWriter) {
            if (!impl_.ignoredSource(ctx.sourcePrefix)) {
                impl_.handleSpdpFragment(ctx, m, viaMulticast(), source_);
            }
            return;
        }
        forReaders(ctx, m.readerId, m.writerId, [&](ReaderEndpoint &reader) { reader.onDataFrag(ctx, m); });
    }
    void onHeartbeat(const ReceiveContext &ctx, const HeartbeatSubmessage &m) override
    {
        noteHeard(ctx, m.writerId);
        forReaders(ctx, m.readerId, m.writerId, [&](ReaderEndpoint &reader) { reader.onHeartbeat(ctx, m); });
    }
    void onVirtualHeartbeat(const ReceiveContext &ctx, const VirtualHeartbeatSubmessage &m) override
    {
        forReaders(ctx, m.readerId, m.writerId, [&](ReaderEndpoint &reader) { reader.onVirtualHeartbeat(ctx, m); });
    }
    void onHeartbeatFrag(const ReceiveContext &ctx, const HeartbeatFragSubmessage &m) override
    {
        forReaders(ctx, m.readerId, m.writerId, [&](ReaderEndpoint &reader) { reader.onHeartbeatFrag(ctx, m); });
    }
    void onGap(const ReceiveContext &ctx, const GapSubmessage &m) override
    {
        forReaders(ctx, m.readerId, m.writerId, [&](ReaderEndpoint &reader) { reader.onGap(ctx, m); });
    }
    void onAckNack(const ReceiveContext &ctx, const AckNackSubmessage &m) override
    {
        noteHeard(ctx, m.writerId);
        if (auto writer = writerFor(ctx, m.writerId, ctx.secured)) {
            writer->onAckNack(Guid{ctx.sourcePrefix, m.readerId}, m, source_);
            /* It acknowledges a change of a builtin writer of ours that exists (heartbeats and
             * data anyone can send; this needs what we sent). */
            if (!acknowledged_ && isBuiltin(m.writerId) && m.readerSnState.base > 1 &&
                impl_.isStranger(ctx.sourcePrefix) &&
                m.readerSnState.base - 1 <= writer->statistics().lastAvailable) {
                acknowledged_ = true;
                impl_.acknowledgedOurs(ctx.sourcePrefix);
            }
        }
    }
    void onNackFrag(const ReceiveContext &ctx, const NackFragSubmessage &m) override
    {
        if (auto writer = writerFor(ctx, m.writerId, ctx.secured)) {
            writer->onNackFrag(Guid{ctx.sourcePrefix, m.readerId}, m, source_);
        }
    }
    void onAppAck(const ReceiveContext &ctx, const AppAckSubmessage &m) override
    {
        if (auto writer = writerFor(ctx, m.writerId, ctx.secured)) {
            writer->onAppAck(Guid{ctx.sourcePrefix, m.readerId}, m);
        }
    }

private:
    bool forUs(const ReceiveContext &ctx) const
    {
        return (samePrefix(ctx.destinationPrefix, kGuidPrefixUnknown) || samePrefix(ctx.destinationPrefix, impl_.prefix_)) &&
               !impl_.ignoredSource(ctx.sourcePrefix);
    }
    /* Calls f for each local reader the submessage is for: the one named, or every reader.
     * A reader ignores what comes from a writer it is not matched with (each handler looks
     * the writer up under the reader's lock anyway), so no separate match check is made;
     * only builtin readers are matched with builtin writers, and only they are offered what
     * a builtin writer sends (and the other way round). The reader list is taken once per
     * datagram. */
    template <typename F>
    void forReaders(const ReceiveContext &ctx, EntityId readerId, EntityId writerId, F &&f)
    {
        if (!forUs(ctx)) {
            return;
        }
        if (list_ == nullptr) {
            takeReaderList();
        }
        const bool builtinWriter = isBuiltin(writerId);
        /* A reader that protects its submessages takes its writers' only protected. Plain
         * builtin traffic offered to every builtin reader is not counted at a protected one
         * unless it claims to come from a secure builtin writer. */
        const auto offer = [&](const ListedReader &listed, bool named) {
            if (!ctx.secured && impl_.protectsSubmessagesOf(listed.id, false)) {
                if (named || !builtinWriter || isSecureBuiltin(writerId)) {
                    impl_.counters_.unprotected.fetch_add(1, std::memory_order_relaxed);
                }
                return;
            }
            f(*listed.reader);
        };
        if (readerId != kEntityIdUnknown) {
            for (const ListedReader &listed : list_->readers) {
                if (listed.id == readerId) {
                    offer(listed, true);
                }
            }
            return;
        }
        /* Offered to every reader of the writer's kind (builtin or not), in the list's order. */
        for (const uint32_t index : builtinWriter ? list_->builtinReaders : list_->userReaders) {
            const ListedReader &listed = list_->readers[index];
            if (builtinWriter || receivesHere(listed.ports, listed.participantPorts)) {
                offer(listed, false);
            }
        }
    }
    /* The current reader list, held until the dispatch ends: named in a slot of the thread's
     * (a seq_cst store, then the list read again: a participant that replaced it and then
     * found no slot naming it has stored the new one before, so the read sees that and the
     * dispatch takes the new one instead). The slot is cleared by the destructor. */
    void takeReaderList()
    {
        ListSlots *slots = t_listSlots;
        if (slots == nullptr) {
            slots = &registerListSlots();
        }
        if (slots->used < ListSlots::kSlots) {
            std::atomic<const void *> &slot = slots->slot[slots->used];
            const ReaderList *list = impl_.readerListNow_.load(std::memory_order_relaxed);
            for (;;) {
                slot.store(list, std::memory_order_seq_cst);
                const ReaderList *now = impl_.readerListNow_.load(std::memory_order_seq_cst);
                if (now == list) {
                    break;
                }
                list = now;
            }
            slots->used += 1;
            slots_ = slots;
            slot_ = &slot;
            list_ = list;
            /* Lists a reader's coming or going replaced while a dispatch used them are freed
             * by a later dispatch once unused. */
            if (impl_.readerListsRetired_.load(std::memory_order_relaxed)) {
                impl_.reclaimReaderLists();
            }
            return;
        }
        std::lock_guard<std::mutex> lock(impl_.readerListMutex_);
        heldList_ = impl_.readerList_;
        list_ = heldList_.get();
    }
    /* User traffic not addressed to one reader goes to the readers that receive on the port it
     * came in on: a reader's own port (a channel's multicast address brings that channel's
     * changes) to the readers that have it, a port of the participant's to the readers
     * without unicast ports of their own. */
    bool receivesHere(const std::vector<netio::Locator> &ports, bool participantPorts)
    {
        if (ports.empty()) {
            /* No reader with ports of its own (the list's union is empty): every port the
             * datagram can have come in on is the participant's. */
            if (endpointPort_ == 0 && list_->endpointPorts.empty()) {
                endpointPort_ = 2;
            }
            if (endpointPort_ != 0) {
                return participantPorts && endpointPort_ == 2;
            }
        }
        const netio::Locator key = endpointPortKey(receivedOn_);
        if (std::find(ports.begin(), ports.end(), key) != ports.end()) {
            return true;
        }
        if (!participantPorts) {
            return false;
        }
        if (endpointPort_ == 0) {
            const auto &all = list_->endpointPorts;
            endpointPort_ = std::find(all.begin(), all.end(), key) != all.end() ? 1 : 2;
        }
        return endpointPort_ == 2;
    }
    /* The writers of endpoint and topic announcements (the plain ones: the secure ones are
     * matched once their participant is authenticated). */
    static bool isAnnouncementWriter(EntityId id)
    {
        return id == kEntityIdSedpPublicationsWriter || id == kEntityIdSedpSubscriptionsWriter ||
               id == kEntityIdSedpTopicsWriter;
    }
    /* The builtin endpoints of DDS Security (entity key starting 0xff). */
    static bool isSecureBuiltin(EntityId id) { return isBuiltin(id) && (id.value >> 24) == 0xffu; }
    /* Builtin traffic other than announcements tells where its participant is heard (user
     * traffic is not looked at), and, addressed to us, that it receives where we send. Every
     * submessage counts: one addressed to us after others that name no one proves its sender
     * as well as a first one would. Told once per datagram, and once more when a later
     * submessage is the first addressed to us. */
    void noteHeard(const ReceiveContext &ctx, EntityId builtinId)
    {
        if (heardAddressed_ || !isBuiltin(builtinId) || !forUs(ctx)) {
            return;
        }
        /* A datagram handed in (no source, received on no transport) counts as addressed. */
        const bool handedIn = source_.kind == netio::kLocatorKindInvalid && receivedOn_.kind == netio::kLocatorKindInvalid;
        const bool addressed = handedIn || samePrefix(ctx.destinationPrefix, impl_.prefix_);
        if (heard_ && !addressed) {
            return;
        }
        heard_ = true;
        heardAddressed_ = addressed;
        impl_.heardFrom(ctx.sourcePrefix, source_, addressed);
    }
    std::shared_ptr<WriterEndpoint> writerFor(const ReceiveContext &ctx, EntityId writerId, bool secured)
    {
        if (!forUs(ctx)) {
            return nullptr;
        }
        /* A writer that protects its submessages takes its readers' only protected. */
        if (!secured && impl_.protectsSubmessagesOf(writerId, true)) {
            impl_.counters_.unprotected.fetch_add(1, std::memory_order_relaxed);
            return nullptr;
        }
        std::lock_guard<std::mutex> lock(impl_.mutex_);
        auto it = impl_.writers_.find(writerId);
        return it != impl_.writers_.end() ? it->second : nullptr;
    }

    /* Whether the datagram came in on a multicast locator: asked only for announcements. */
    bool viaMulticast() const { return netio::isMulticastLocator(receivedOn_); }

    Impl &impl_;
    const netio::Locator &source_;
    const netio::Locator &receivedOn_;
    /* Whether receivedOn_ is a reader's own port (0 unknown yet, 1 yes, 2 no). */
    int endpointPort_ = 0;
    bool clearChannelsOnly_ = false;
    bool heard_ = false;
    bool heardAddressed_ = false;
    bool acknowledged_ = false;
    const ReaderList *list_ = nullptr;
    /* The thread's slot that names list_ (nullptr: none taken, or list_ is held by heldList_). */
    ListSlots *slots_ = nullptr;
    std::atomic<const void *> *slot_ = nullptr;
    std::shared_ptr<const ReaderList> heldList_;
};

namespace {

/* What one participant may have held, and all of them together: a few endpoint announcements
 * arriving ahead of a participant's proof, not a store for what a stranger sends. */
constexpr std::size_t kMaxHeldPerParticipant = 64;
constexpr std::size_t kMaxHeldBytesPerParticipant = 64 * 1024;
constexpr std::size_t kMaxHeldBytes = 1024 * 1024;
/* What a held announcement counts besides its octets. */
constexpr std::size_t kHeldOverhead = 256;

}  // namespace

/* Keeps an endpoint announcement of a known participant whose writers our builtin readers are
 * not matched with yet (it is not proven, not admitted, or another thread is matching it), or
 * that has announcements waiting to be handed over (this one goes after them; `release`: they
 * are the caller's to hand over). False: the readers take it now (the participant is matched,
 * unknown, or holds as much as it may). */
bool Participant::Impl::holdAnnouncement(const ReceiveContext &ctx, const DataSubmessage &m,
                                         const netio::Locator &source, bool *release)
{
    if (sedp_ == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    auto remote = remotes_.find(ctx.sourcePrefix);
    if (remote == remotes_.end()) {
        return false;
    }
    const Remote &r = remote->second;
    auto queued = heldAnnouncements_.find(ctx.sourcePrefix);
    const bool matched = r.proven && r.authenticated && !r.matching;
    if (matched && queued == heldAnnouncements_.end()) {
        return false;
    }
    /* Matched, with announcements waiting that no thread hands over: this one does. */
    *release = matched && !queued->second.releasing;
    const std::size_t bytes = m.inlineQosSize + m.payloadSize + kHeldOverhead;
    const std::size_t before = queued == heldAnnouncements_.end() ? 0 : queued->second.bytes;
    const std::size_t count = queued == heldAnnouncements_.end() ? 0 : queued->second.held.size();
    if (count >= kMaxHeldPerParticipant || before + bytes > kMaxHeldBytesPerParticipant ||
        heldAnnouncementBytes_ + bytes > kMaxHeldBytes) {
        return false;
    }
    try {
        HeldAnnouncement held;
        held.ctx = ctx;
        held.m = m;
        held.source = source;
        if (m.inlineQos != nullptr) {
            held.inlineQos.assign(m.inlineQos, m.inlineQos + m.inlineQosSize);
        }
        /* The cookie points into the inline QoS: it moves with it. */
        const bool cookieInQos = m.qos.cookie != nullptr && m.inlineQos != nullptr && m.qos.cookie >= m.inlineQos &&
                                 m.qos.cookie + m.qos.cookieLength <= m.inlineQos + m.inlineQosSize;
        held.m.qos.cookie = cookieInQos ? m.qos.cookie : nullptr;
        held.m.qos.cookieLength = cookieInQos ? m.qos.cookieLength : 0;
        held.cookieOffset = cookieInQos ? static_cast<std::size_t>(m.qos.cookie - m.inlineQos) : 0;
        if (m.payload != nullptr) {
            held.payload.assign(m.payload, m.payload + m.payloadSize);
        }
        HeldAnnouncements &all = heldAnnouncements_[ctx.sourcePrefix];
        all.held.push_back(std::move(held));
        all.bytes += bytes;
        heldAnnouncementBytes_ += bytes;
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

/* Hands a participant's held announcements, in order, to the readers once they are matched with
 * it (called as a thread ends matching them). Those arriving meanwhile join the queue, which
 * goes when it is empty: what arrives after that is taken at once, after what was held. */
void Participant::Impl::releaseHeldAnnouncements(const GuidPrefix &prefix)
{
    for (;;) {
        std::vector<HeldAnnouncement> batch;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto queued = heldAnnouncements_.find(prefix);
            if (queued == heldAnnouncements_.end()) {
                return;
            }
            auto remote = remotes_.find(prefix);
            if (remote == remotes_.end()) {
                dropHeldAnnouncements(prefix);
                return;
            }
            const Remote &r = remote->second;
            if (!(r.proven && r.authenticated && !r.matching)) {
                return;  // kept for the thread that matches it
            }
            HeldAnnouncements &all = queued->second;
            if (all.releasing) {
                return;  // another thread hands them over
            }
            if (all.held.empty()) {
                heldAnnouncements_.erase(queued);
                return;
            }
            batch.swap(all.held);
            heldAnnouncementBytes_ -= std::min(heldAnnouncementBytes_, all.bytes);
            all.bytes = 0;
            all.releasing = true;
        }
        const netio::Locator none{};
        for (HeldAnnouncement &held : batch) {
            held.m.inlineQos = held.inlineQos.empty() ? nullptr : held.inlineQos.data();
            held.m.payload = held.payload.empty() ? nullptr : held.payload.data();
            if (held.m.qos.cookie != nullptr) {
                held.m.qos.cookie = held.m.inlineQos + held.cookieOffset;
            }
            Dispatcher dispatcher(*this, held.source, none);
            dispatcher.onHeldData(held.ctx, held.m);
        }
        std::lock_guard<std::mutex> lock(mutex_);
        auto queued = heldAnnouncements_.find(prefix);
        if (queued != heldAnnouncements_.end()) {
            queued->second.releasing = false;
        }
    }
}

/* Under mutex_: forgets a participant's held announcements (it is gone). */
void Participant::Impl::dropHeldAnnouncements(const GuidPrefix &prefix)
{
    auto queued = heldAnnouncements_.find(prefix);
    if (queued == heldAnnouncements_.end()) {
        return;
    }
    heldAnnouncementBytes_ -= std::min(heldAnnouncementBytes_, queued->second.bytes);
    heldAnnouncements_.erase(queued);
}

/* The answers to a burst of datagrams leave together (rtps_send_burst.cpp). */
void Participant::Impl::onDatagrams(const Datagram *datagrams, std::size_t count, const netio::Locator &receivedOn)
{
    const BurstScope burst(this);
    for (std::size_t i = 0; i < count; ++i) {
        onDatagram(datagrams[i].data, datagrams[i].size, datagrams[i].source, receivedOn);
    }
}

void Participant::Impl::onDatagram(const uint8_t *data, std::size_t size, const netio::Locator &source,
                const netio::Locator &receivedOn)
{
    /* The ports are open before the rest is set up: what arrives meanwhile is dropped (the
     * peers repeat themselves). */
    if (!ready_.load(std::memory_order_acquire)) {
        return;
    }
    const BurstScope burst(this);
    if (netio::captureActive(config_.capture)) {
        const netio::ConstBuffer buffer{data, size};
        netio::captureDatagram(config_.capture, false, source, receivedOn, &buffer, 1);
    }
    if (!checksumAccepted(data, size)) {
        return;
    }
    /* The header extension stands before what protection covers: a secure participant
     * looks at the message without it. */
    std::vector<uint8_t> withoutExtension;
    if (config_.security != nullptr && removeHeaderExtension(data, size, &withoutExtension)) {
        data = withoutExtension.data();
        size = withoutExtension.size();
    }
    /* A secure participant opens a protected message first; under whole-message protection
     * a message in the clear is taken only when it carries the clear channels alone. */
    std::vector<uint8_t> opened;
    bool clearChannelsOnly = false;
    const netio::Locator &receivedFrom = source;
    if (config_.security != nullptr) {
        if (isProtectedMessage(data, size)) {
            GuidPrefix source{};
            std::memcpy(source.data(), data + 8, source.size());
            if (ignoredSource(source) || !openProtected(receivedFrom, [&] {
                    return config_.security->decodeMessage(source, data, size, &opened);
                }, size)) {
                return;
            }
            data = opened.data();
            size = opened.size();
        } else if (config_.security->protectsMessages()) {
            if (!carriesClearChannelsOnly(data, size)) {
                counters_.unprotected.fetch_add(1, std::memory_order_relaxed);
                return;
            }
            clearChannelsOnly = true;  // its secure submessages too, once opened
        }
    }
    threadReceiveCount() += 1;
    const local::ReceiveMark inReceive;
    Dispatcher dispatcher(*this, source, receivedOn);
    dispatcher.takeClearChannelsOnly(clearChannelsOnly);
    ParseStatistics local;
    /* Readers whose listeners left work to the end of the message (announcing its samples
     * once) finish it now; the dispatcher's reader list keeps them alive until then. */
    DeliveryBatchScope batch;
    parseMessage(data, size, dispatcher, &local, Clock::now());
    batch.finish();
    counters_.messages.fetch_add(local.messages, std::memory_order_relaxed);
    counters_.submessages.fetch_add(local.submessages, std::memory_order_relaxed);
    /* The rare counters are touched only when they change (each add is a locked operation
     * on a line the other receive threads share). */
    if (local.unknownSubmessages != 0) {
        counters_.unknownSubmessages.fetch_add(local.unknownSubmessages, std::memory_order_relaxed);
    }
    const uint64_t corrupted = local.badHeaders + local.invalidSubmessages;
    if (corrupted != 0) {
        counters_.badHeaders.fetch_add(local.badHeaders, std::memory_order_relaxed);
        counters_.invalidSubmessages.fetch_add(local.invalidSubmessages, std::memory_order_relaxed);
        noteCorrupted(corrupted);
    }
}

Participant::CorruptionStatistics Participant::Impl::corruptionStatistics(bool clear)
{
    Participant::CorruptionStatistics stats;
    stats.count = counters_.corrupted.load(std::memory_order_relaxed);
    const uint64_t base = clear ? counters_.corruptedReported.exchange(stats.count, std::memory_order_relaxed)
                                : counters_.corruptedReported.load(std::memory_order_relaxed);
    stats.change = stats.count >= base ? stats.count - base : 0;
    stats.lastTimeNs = counters_.lastCorruptedNs.load(std::memory_order_relaxed);
    return stats;
}

/* Opens a protected message or submessage of `size` octets from `source` (`open`), unless
 * its address spent its budget of ones that did not open (OpeningBudget). */
template <typename Open>
bool Participant::Impl::openProtected(const netio::Locator &source, Open &&open, std::size_t size)
{
    const netio::Locator address = addressOf(source);
    if (!openingBudget_.allows(address)) {
        counters_.unopened.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    if (open()) {
        return true;
    }
    if (openingBudget_.charge(address, size)) {
        VOXLog_messageTemplate(VOXRtpsLog, VOX_LOG_BIT_WARN, VOX_RTPS_SUBMODULE_MASK_DISC, VOX_LOG_IGNORE_TEMPLATE,
                               "protected messages from %s do not open: more from there are dropped unopened "
                               "beyond %lld octets a second (logged once per address)\n",
                               netio::locatorToString(source).c_str(), static_cast<long long>(OpeningBudget::kPerSecond));
    }
    return false;
}

ParseStatistics Participant::Impl::statistics() const
{
    ParseStatistics stats;
    stats.messages = counters_.messages.load(std::memory_order_relaxed);
    stats.badHeaders = counters_.badHeaders.load(std::memory_order_relaxed);
    stats.submessages = counters_.submessages.load(std::memory_order_relaxed);
    for (std::size_t i = 0; i < std::size(counters_.handed); ++i) {
        const uint64_t handed = counters_.handed[i].load(std::memory_order_relaxed);
        stats.messages += handed;
        stats.submessages += handed * (i + 2);
    }
    stats.invalidSubmessages = counters_.invalidSubmessages.load(std::memory_order_relaxed);
    stats.unknownSubmessages = counters_.unknownSubmessages.load(std::memory_order_relaxed);
    stats.wrongChecksums = counters_.wrongChecksums.load(std::memory_order_relaxed);
    return stats;
}

/* Whether a received datagram passes the checksum check (always, unless this participant
 * checks checksums); one that does not is counted as corrupted. */
bool Participant::Impl::checksumAccepted(const uint8_t *data, std::size_t size)
{
    if (!config_.checkMessageChecksum) {
        return true;
    }
    const ChecksumCheck check = checkMessageChecksum(data, size);
    if (check != ChecksumCheck::Wrong && check != ChecksumCheck::Malformed) {
        return true;
    }
    counters_.wrongChecksums.fetch_add(1, std::memory_order_relaxed);
    noteCorrupted(1);
    VOXLog_messageTemplate(VOXRtpsLog, VOX_LOG_BIT_REMOTE, VOX_RTPS_SUBMODULE_MASK_MESSAGE,
                           VOX_LOG_FAILED_TO_PARSE_TEMPLATE, "message of %zu octets: %s\n", size,
                           check == ChecksumCheck::Wrong ? "wrong checksum" : "malformed header extension");
    return false;
}

void Participant::Impl::noteCorrupted(uint64_t count)
{
    counters_.corrupted.fetch_add(count, std::memory_order_relaxed);
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::system_clock::now().time_since_epoch());
    counters_.lastCorruptedNs.store(static_cast<int64_t>(now.count()), std::memory_order_relaxed);
}

/* A change a writer of this process handed over (see local::collectChange): what onDatagram
 * does with its message, without the message. A participant that opens or records what it
 * receives takes the message. */
bool Participant::Impl::receiveChange(local::HandedChange &change, const netio::Locator &source,
                   const netio::Locator &receivedOn, uint64_t &threadReceived)
{
    if (!ready_.load(std::memory_order_acquire)) {
        return true;
    }
    if (config_.security != nullptr || netio::captureActive(config_.capture)) {
        return false;
    }
    ReceiveContext ctx;
    ctx.sourceVersion = kProtocolVersion;
    ctx.sourceVendor = kVendorIdOwn;
    ctx.sourcePrefix = change.source;
    if (change.hasDestination) {
        ctx.destinationPrefix = change.destination;
    }
    ctx.haveTimestamp = true;
    ctx.timestamp = change.timestamp;
    DataSubmessage &data = change.data;
    if (change.dataQosFilled) {
        data.qos = InlineQos{};
    }
    change.dataQosFilled = !change.qos.empty();
    if (!localData(change.readerId, change.writerId, change.sn, change.qos.empty() ? nullptr : change.qos.data(),
                   change.qos.size(), change.payload.empty() ? nullptr : change.payload.data(),
                   change.payload.size(), change.keyOnly, ctx.sourceVendor, &data) ||
        (change.heartbeat && !validHeartbeat(change.first, change.last))) {
        return false;  // the parse refuses it: the message's path says how
    }
    threadReceived += 1;
    /* The delivery that calls this has marked the thread as inside a receive path already. */
    Dispatcher dispatcher(*this, source, receivedOn);
    /* The writer's reading of the clock as it sent the change, microseconds ago on this
     * thread (it only dates when the writer was last heard). */
    ctx.received = change.sentAt != event::kNever ? change.sentAt : Clock::now();
    /* A message of one DATA gives its reader's listener nothing to leave to the message's end
     * (it announces the one sample at once, as a sample from inside the process); the
     * HEARTBEAT after it may bring more samples, announced once at the end (a batch is made
     * only then). */
    if (!change.heartbeat) {
        dispatcher.onData(ctx, data);
    } else {
        DeliveryBatchScope batch;
        dispatcher.onData(ctx, data);
        HeartbeatSubmessage heartbeat;
        heartbeat.readerId = change.readerId;
        heartbeat.writerId = change.writerId;
        heartbeat.firstSn = change.first;
        heartbeat.lastSn = change.last;
        heartbeat.count = change.count;
        heartbeat.final = change.finalHeartbeat;
        dispatcher.onHeartbeat(ctx, heartbeat);
        batch.finish();
    }
    counters_.handed[change.submessages() - 2].fetch_add(1, std::memory_order_relaxed);
    return true;
}

/* Whether the locator is on a receive port of the participant's own (same transport kind and
 * port: those are bound on every interface). */
bool Participant::Impl::isParticipantPort(const netio::Locator &locator) const
{
    const auto same = [&](const netio::Locator &own) { return own.kind == locator.kind && own.port == locator.port; };
    std::lock_guard<std::mutex> lock(locatorMutex_);
    return std::any_of(userUnicast_.begin(), userUnicast_.end(), same) ||
           std::any_of(metaUnicast_.begin(), metaUnicast_.end(), same);
}

netio::Locator Participant::Impl::endpointPortKey(const netio::Locator &locator)
{
    netio::Locator key = locator;
    if (!netio::isMulticastLocator(key)) {
        key.address = netio::Address{};  // a unicast port is bound on every interface
    }
    return key;
}

/* Opens (or shares) the receive ports of an endpoint's own locators; `keys` (may be NULL)
 * receives the keys of those it holds (the participant's own ports left out). A UDP port that
 * cannot be opened (another socket holds it, the group cannot be joined) fails it all; a
 * locator of another transport that cannot be opened is only logged. */
bool Participant::Impl::openEndpointPorts(const EntityId &id, const std::vector<netio::Locator> &locators,
                       std::vector<netio::Locator> *keys, bool closeOnFailure)
{
    bool ok = true;
    {
        std::lock_guard<std::mutex> lock(endpointPortsMutex_);
        for (const netio::Locator &locator : locators) {
            const netio::Locator key = endpointPortKey(locator);
            /* A port of the participant's own is open already. */
            if (isParticipantPort(locator)) {
                continue;
            }
            if (keys != nullptr && std::find(keys->begin(), keys->end(), key) == keys->end()) {
                keys->push_back(key);
            }
            auto found = endpointPorts_.find(key);
            if (found != endpointPorts_.end()) {
                if (std::find(found->second.users.begin(), found->second.users.end(), id) ==
                    found->second.users.end()) {
                    found->second.users.push_back(id);
                }
                continue;
            }
            std::unique_ptr<netio::ReceiveResource> resource;
            for (const auto &transport : transports_) {
                if (transport->kind() == locator.kind) {
                    resource = transport->openReceive(locator, this);
                    break;
                }
            }
            if (resource == nullptr) {
                VOXLog_exceptionTemplate(VOXRtpsLog, VOX_RTPS_SUBMODULE_MASK_NETIO, VOX_LOG_FAILURE_TEMPLATE,
                                         "open receive port of endpoint locator %s\n",
                                         netio::locatorToString(locator).c_str());
                if (locator.kind == netio::kLocatorKindUdpv4 || locator.kind == netio::kLocatorKindUdpv6) {
                    ok = false;
                    break;
                }
                continue;
            }
            endpointPorts_.emplace(key, EndpointPort{std::move(resource), {id}});
        }
    }
    if (!ok && closeOnFailure) {
        closeEndpointPorts(id);
    }
    return ok;
}

/* Lets go of one port an endpoint holds (closed when no other endpoint names it), outside
 * the lock. */
void Participant::Impl::releaseEndpointPort(const EntityId &id, const netio::Locator &key)
{
    std::unique_ptr<netio::ReceiveResource> closing;
    std::lock_guard<std::mutex> lock(endpointPortsMutex_);
    auto it = endpointPorts_.find(key);
    if (it == endpointPorts_.end()) {
        return;
    }
    auto &users = it->second.users;
    users.erase(std::remove(users.begin(), users.end(), id), users.end());
    if (users.empty()) {
        closing = std::move(it->second.resource);
        endpointPorts_.erase(it);
    }
}

/* Closes the ports that no other endpoint names, outside the lock (closing one waits for
 * its receive thread). */
void Participant::Impl::closeEndpointPorts(const EntityId &id)
{
    std::vector<std::unique_ptr<netio::ReceiveResource>> closing;
    {
        std::lock_guard<std::mutex> lock(endpointPortsMutex_);
        for (auto it = endpointPorts_.begin(); it != endpointPorts_.end();) {
            auto &users = it->second.users;
            users.erase(std::remove(users.begin(), users.end(), id), users.end());
            if (users.empty()) {
                closing.push_back(std::move(it->second.resource));
                it = endpointPorts_.erase(it);
            } else {
                ++it;
            }
        }
    }
}

bool Participant::Impl::hasEndpointPorts(const EntityId &id)
{
    std::lock_guard<std::mutex> lock(endpointPortsMutex_);
    for (const auto &[key, port] : endpointPorts_) {
        if (std::find(port.users.begin(), port.users.end(), id) != port.users.end()) {
            return true;
        }
    }
    return false;
}

/* Under the table lock. */
void Participant::Impl::publishReaders()
{
    auto list = std::make_shared<ReaderList>();
    for (const auto &[id, reader] : readers_) {
        const auto index = static_cast<uint32_t>(list->readers.size());
        (Dispatcher::isBuiltin(id) ? list->builtinReaders : list->userReaders).push_back(index);
        auto ports = readerPorts_.find(id);
        if (ports == readerPorts_.end()) {
            list->readers.push_back(ListedReader{id, reader, {}, true});
        } else {
            list->readers.push_back(ListedReader{id, reader, ports->second.keys, ports->second.participantPorts});
            for (const auto &key : ports->second.keys) {
                if (std::find(list->endpointPorts.begin(), list->endpointPorts.end(), key) ==
                    list->endpointPorts.end()) {
                    list->endpointPorts.push_back(key);
                }
            }
        }
    }
    std::vector<std::shared_ptr<const ReaderList>> freed;
    std::lock_guard<std::mutex> lock(readerListMutex_);
    retiredReaderLists_.push_back(readerList_);  // first: nothing has changed if it throws
    readerListNow_.store(list.get(), std::memory_order_seq_cst);
    readerList_ = std::move(list);
    reclaimReaderListsLocked(&freed);
}

/* A retired list is no longer readerListNow_ (stored seq_cst before the lock that retired it
 * was let go of): a dispatch whose slot store comes after this scan's load of the slot reads
 * the new list and does not use the retired one; one whose store came before is seen here and
 * its list kept. A slot read empty or naming another list was released after its dispatch's
 * last use of the list. Throws nothing (a dispatch's end calls it): without the memory to list
 * what it frees, it frees nothing now. */
void Participant::Impl::reclaimReaderListsLocked(std::vector<std::shared_ptr<const ReaderList>> *freed)
{
    if (!retiredReaderLists_.empty()) {
        try {
            freed->reserve(freed->size() + retiredReaderLists_.size());
        } catch (const std::bad_alloc &) {
            return;
        }
        ThreadListSlots &all = threadListSlots();
        std::lock_guard<std::mutex> lock(all.mutex);
        const auto inUse = [&](const std::shared_ptr<const ReaderList> &list) {
            for (const ListSlots *slots = all.first; slots != nullptr; slots = slots->next) {
                for (const auto &slot : slots->slot) {
                    if (slot.load(std::memory_order_seq_cst) == list.get()) {
                        return true;
                    }
                }
            }
            return false;
        };
        const auto unused = std::partition(retiredReaderLists_.begin(), retiredReaderLists_.end(), inUse);
        std::move(unused, retiredReaderLists_.end(), std::back_inserter(*freed));
        retiredReaderLists_.erase(unused, retiredReaderLists_.end());
    }
    readerListsRetired_.store(!retiredReaderLists_.empty(), std::memory_order_relaxed);
}

void Participant::Impl::reclaimReaderLists()
{
    std::vector<std::shared_ptr<const ReaderList>> freed;
    std::lock_guard<std::mutex> lock(readerListMutex_);
    reclaimReaderListsLocked(&freed);
}

void Participant::Impl::dropRetiredReaderLists()
{
    std::vector<std::shared_ptr<const ReaderList>> freed;
    std::lock_guard<std::mutex> lock(readerListMutex_);
    freed.swap(retiredReaderLists_);
    readerListsRetired_.store(false, std::memory_order_relaxed);
}

}  // namespace vox::rtps
