/* How the RTPS writer's changes go out: DATA and DATA_FRAG messages with their inline QoS, small
 * changes packed into one message, and batches. */

#include "rtps/rtps_endpoint_writer_impl.h"

namespace vox::rtps::writer {

namespace {

/* Whether one of the locators belongs to a participant of this process. */
bool anyLocal(const std::vector<netio::Locator> &locators)
{
    for (const auto &l : locators) {
        if (local::isLocal(l)) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool WriterImpl::flushBatch()
{
    if (!batchOn_.load(std::memory_order_acquire) && !batchPending_.load(std::memory_order_acquire)) {
        return false;
    }
    std::lock_guard<std::mutex> sendLock(sendMutex_);
    const bool waiting = !batch_.empty();
    flushBatchLocked();
    return waiting;
}

void WriterImpl::setBatch(const WriterBatch &batch)
{
    if (closed_.load(std::memory_order_acquire)) {
        return;
    }
    std::unique_lock<std::mutex> sendLock(sendMutex_);
    flushPacked();
    flushBatchLocked();
    config_.batch = batch;
    batchOn_.store(batch.enabled, std::memory_order_release);
    uint64_t moved = 0;
    EventThread *movedFrom = nullptr;
    if (batchEvent_ != 0 && batchEvents_ != (batch.thread != nullptr ? batch.thread : &host_.events())) {
        /* The timer moves to the thread now named (the old one's run never waits for this lock). */
        moved = std::exchange(batchEvent_, 0);
        movedFrom = batchEvents_;
    }
    if (batch.enabled) {
        ensureBatchEvent();
    }
    sendLock.unlock();
    if (moved != 0) {
        movedFrom->cancel(moved);
    }
}

/* Under sendMutex_: the octets of a packed message to `destinations` at most: packBytes, or
 * less where the link to one of them carries less in one frame, with room for the heartbeat
 * that may end it. A message that IP splits is lost with any one of its frames, and every
 * change in it with it: 16 KiB of 1 KiB samples was eleven frames on an Ethernet link, and
 * at 10 % frame loss two messages in three were lost. Where every link to them carries the
 * largest message in one frame (loopback) and they lose nothing, a message is split by
 * nothing, and a packed one goes up to that size: each datagram cost the writer a send and
 * often the reader's thread a wake-up, and 16 KiB messages of 1 KiB samples kept a keep-all
 * stream at about two thirds of the rate of messages of the largest size. */
std::size_t WriterImpl::packLimit(const std::shared_ptr<const std::vector<netio::Locator>> &destinations, Clock::time_point now)
{
    if (!lossy(now)) {
        if (destinations != packWholeFor_) {
            packWholeFor_ = destinations;
            const std::size_t link =
                    host_.linkPayloadMax(destinations != nullptr ? *destinations : std::vector<netio::Locator>{});
            const bool whole = config_.packBytes != 0 && link != 0 && link >= host_.messageSizeMax();
            packWhole_ = whole ? std::max(config_.packBytes, maxPayload_) : config_.packBytes;
        }
        return packWhole_;
    }
    if (destinations != packLimitFor_) {
        packLimitFor_ = destinations;
        packLimit_ = linkLimit(destinations != nullptr ? *destinations : std::vector<netio::Locator>{},
                               config_.packBytes);
    }
    return packLimit_;
}

/* Whether a reader asked for a repair less than kLossMemory before `now`: packed messages
 * are then cut for one frame of the link. On a link that loses nothing, large messages cost
 * the reader's socket fewer datagrams (a datagram of one frame took as much of its buffer as
 * one of eleven) and the writer fewer sends: 1 KiB samples packed for one frame went at a
 * fifth of the rate. */
bool WriterImpl::lossy(Clock::time_point now) const
{
    const int64_t at = lossAt_.load(std::memory_order_relaxed);
    return at != kNoLoss && now.time_since_epoch().count() - at <
                                    std::chrono::duration_cast<Clock::duration>(kLossMemory).count();
}

bool WriterImpl::lossyNow() const
{
    return lossAt_.load(std::memory_order_relaxed) != kNoLoss && lossy(Clock::now());
}

/* `limit`, or less where the link to one of `destinations` carries less in one frame (room
 * left for a heartbeat). */
std::size_t WriterImpl::linkLimit(const std::vector<netio::Locator> &destinations, std::size_t limit)
{
    const std::size_t link = host_.linkPayloadMax(destinations);
    return link > kHeartbeatSubmessageSize ? std::min(limit, link - kHeartbeatSubmessageSize) : limit;
}

/* Under sendMutex_: adds the change to the pending packed message when it is part of a
 * burst, that is when the write was called less than packWindow after the previous write
 * returned (or while it was still in progress); false when it is to be sent on its own
 * (after what is pending). The first write after a pause always goes out at once, and so
 * does a write `answering` what its thread received since the previous write, so an
 * isolated write or a request/reply exchange is never held back, however quick the
 * exchange (shared memory answers within the pack window). */
bool WriterImpl::pack(const Change &change, const std::shared_ptr<const std::vector<netio::Locator>> &destinations,
                      bool heartbeat, Clock::time_point called, bool answering, bool collecting, bool *sendNow)
{
    *sendNow = false;
    if (packEvent_ == 0) {
        return false;
    }
    /* No burst before the first write, whatever the clock reads. */
    const bool close = !answering && burstEnd_ != event::kNever && called - burstEnd_ < config_.packWindow;
    if (!close && (packed_ == nullptr || packed_->empty())) {
        return false;  // a write on its own with nothing waiting: it goes out at once
    }
    /* A write that hands its changes to readers of this process on its own thread sends
     * them at once: nothing is saved by packing them, and a later write must not overtake
     * them (`collecting`: as local::collecting() answers on the writing thread). */
    if (collecting && destinationsLocal(destinations)) {
        flushPacked();
        return false;
    }
    const auto now = called;
    const std::size_t need = change.payload->size() + change.overhead();
    const bool fits = packed_ != nullptr && need <= maxPayload_ && destinations == packedDestinations_ &&
                      packed_->size() + need <= packLimit(destinations, now);
    /* A write that is not part of the burst (a pause, or a thread that answers) while a
     * packed message waits for the same readers joins it, and the message goes now: the
     * change leaves as early as it would alone, and the two go in one datagram instead of
     * two. A writer whose writes take about the pack window (large samples, a busy
     * processor) is seen out of its burst now and then, and sent a datagram of its own for
     * each such write before. */
    const bool joins = !close && fits && !packed_->empty();
    if (!joins && (!close || !fits)) {
        flushPacked();
    }
    if (!joins && (!close || need > maxPayload_)) {
        return false;
    }
    *sendNow = joins;
    const bool starting = packed_ == nullptr || packed_->empty();
    if (packed_ == nullptr) {
        packed_ = std::make_unique<MessageBuilder>(guid_.prefix);
    }
    if (packedDestinations_ != destinations) {
        packedDestinations_ = destinations;  // kept while they stay (no reference count touched per write)
    }
    appendData(*packed_, change);
    /* A heartbeat due in a packed message goes once at its end (see flushPacked), not after
     * the change that made it due: each would draw its own ACKNACK. */
    packHeartbeat_ = packHeartbeat_ || heartbeat;
    packedLast_ = change.sn;
    packAppended_ = now;
    packPending_.store(true, std::memory_order_release);
    countWritten();
    if (starting) {
        packStarted_ = now;
        /* An armed event runs by this message's delay (it was set for an older message's
         * delay or for packDelay after its previous run; only a run that found a write
         * holding the send lock looks again up to kPackRetry later), so only an idle one
         * is moved: no cross-thread notification per packed message. */
        if (!packArmed_) {
            packArmed_ = true;
            host_.events().reschedule(packEvent_, now + config_.packDelay);
        }
    }
    return true;
}

/* Under sendMutex_: whether any of `destinations` belongs to a participant of this
 * process. Asked by every packed write, so the answer is kept while the destinations and the
 * process's registrations stay the same (each look-up takes the table's lock). */
bool WriterImpl::destinationsLocal(const std::shared_ptr<const std::vector<netio::Locator>> &destinations)
{
    const uint64_t registrations = local::registrations();
    if (destinations != localFor_ || registrations != localRegistrations_) {
        localFor_ = destinations;
        localRegistrations_ = registrations;
        local_ = anyLocal(*destinations);
    }
    return local_;
}

/* Under sendMutex_, after a write sent its change at once: where the next write has to
 * start to count as part of a burst. A send on loopback can return late: the woken receiver
 * may take the sender's processor, answer, and have its answer waiting by the time the
 * send returns, which would make a request/reply exchange look like a burst. So the
 * reference is when the send would have returned unhindered: the write's start plus the
 * quickest recent direct write (tracked as a minimum that drifts up slowly, so that it
 * follows larger samples or a busier machine). The write's start is read anyway; its end
 * only on every kSendCostSampleEvery-th direct send (and the first), which is enough to
 * follow the minimum and saves a clock read on the others. */
void WriterImpl::noteDirectSend(Clock::time_point start)
{
    if (directSends_++ % kSendCostSampleEvery == 0) {
        const Clock::duration took = Clock::now() - start;
        sendCost_ = std::min(took, sendCost_ + sendCost_ / 16 + std::chrono::nanoseconds(100));
    }
    burstEnd_ = start + sendCost_;
}

/* Under sendMutex_ (or when nothing else can write): sends the pending packed message. */
void WriterImpl::flushPacked()
{
    if (packed_ == nullptr || packed_->empty() || packedDestinations_ == nullptr) {
        return;
    }
    if (packHeartbeat_) {
        packHeartbeat_ = false;
        const bool final = finalPiggyback_ && !packAsks_;
        packAsks_ = false;
        SequenceNumber first;
        SequenceNumber last;
        uint32_t count;
        {
            /* Announces what went out: a write that flushes before sending its own change
             * at once already holds the next sequence number. */
            std::lock_guard<std::mutex> lock(mutex_);
            last = packedLast_;
            first = std::min(history_.empty() ? nextSn_ : history_.begin()->first, last + 1);
            count = ++heartbeatCount_;
        }
        sharedHeartbeats_.fetch_add(1, std::memory_order_relaxed);
        packed_->heartbeat(kEntityIdUnknown, guid_.entityId, first, last, count, final, false);
        if (!final) {
            noteAnnounced(last);
        }
    }
    host_.sendMessage(*packedDestinations_, packed_->bytes().data(), packed_->size(), transportPriority());
    packed_->reset();
    sentUpTo_.store(packedLast_, std::memory_order_release);
    packPending_.store(false, std::memory_order_release);
    flushes_ += 1;
}

/* Octets of inline QoS a change carries (key hash, status info, extras, sentinel): what the
 * batch's metadata limit counts. */
int64_t WriterImpl::metaDataBytes(bool hasKey, ChangeKind kind, std::size_t extra)
{
    const int64_t key = hasKey ? 20 : 0;
    const int64_t status = kind != ChangeKind::Alive ? 8 : 0;
    const int64_t total = key + status + static_cast<int64_t>(extra);
    return total == 0 ? 0 : total + 4;
}

/* Under sendMutex_ (and mutex_): the source timestamp a batched change carries. It takes the
 * previous batched change's when it is not later than that by more than the resolution. */
VOXNtpTime WriterImpl::batchTimestamp(const VOXNtpTime &timestamp)
{
    const auto resolution = config_.batch.timestampResolution;
    if (!batch_.empty() && resolution.count() > 0) {
        const auto own = osapi::toDuration(timestamp);
        const auto previous = osapi::toDuration(batchStamp_);
        if (own && previous && *own >= *previous &&
            (resolution == std::chrono::nanoseconds::max() || *own - *previous <= resolution)) {
            return batchStamp_;
        }
    }
    batchStamp_ = timestamp;
    return timestamp;
}

/* Under sendMutex_: the timed event that sends a batch whose flush delay passed (once; only
 * for a finite delay), on the batch's thread. */
void WriterImpl::ensureBatchEvent()
{
    if (batchEvent_ != 0 || config_.batch.maxFlushDelay == std::chrono::nanoseconds::max()) {
        return;
    }
    std::weak_ptr<WriterImpl> weak = shared_from_this();
    batchEvents_ = config_.batch.thread != nullptr ? config_.batch.thread : &host_.events();
    batchEvent_ = batchEvents_->schedule(Clock::now() + std::chrono::hours(24), [weak]() {
        auto self = weak.lock();
        if (self == nullptr) {
            return EventThread::kDone;
        }
        /* Never wait for a writing thread (it may be blocked on a full history). */
        std::unique_lock<std::mutex> sendLock(self->sendMutex_, std::try_to_lock);
        if (!sendLock.owns_lock()) {
            return Clock::now() + kBatchRetry;
        }
        const auto now = Clock::now();
        if (!self->batch_.empty() && self->batchDeadline_ > now) {
            return self->batchDeadline_;  // a newer batch started since the event was set
        }
        self->flushBatchLocked();
        return Clock::now() + std::chrono::hours(24);
    });
}

/* Under sendMutex_: adds a written change to the batch and sends the batch when it is full. */
void WriterImpl::addToBatch(const Change &change, bool heartbeat, Clock::time_point called)
{
    const bool starting = batch_.empty();
    batch_.push_back(change);
    batchData_ += static_cast<int64_t>(change.payload->size());
    batchMeta_ += metaDataBytes(change.hasKey, change.kind, change.extraSize());
    batchHeartbeat_ = batchHeartbeat_ || heartbeat;
    batchPending_.store(true, std::memory_order_release);
    const WriterBatch &limits = config_.batch;
    if ((limits.maxSamples >= 0 && static_cast<int64_t>(batch_.size()) >= limits.maxSamples) ||
        (limits.maxDataBytes >= 0 && batchData_ >= limits.maxDataBytes) ||
        (limits.maxMetaDataBytes >= 0 && batchMeta_ >= limits.maxMetaDataBytes)) {
        flushBatchLocked();
        return;
    }
    if (starting && limits.maxFlushDelay != std::chrono::nanoseconds::max()) {
        const auto delay = std::chrono::duration_cast<Clock::duration>(
                std::min<std::chrono::nanoseconds>(limits.maxFlushDelay, std::chrono::hours(24 * 365)));
        batchDeadline_ = called + delay;
        if (batchEvent_ != 0) {
            batchEvents_->reschedule(batchEvent_, batchDeadline_);
        }
    }
}

/* Under sendMutex_, without mutex_: sends the batch to the readers matched now, as many
 * changes to a message as the transport takes (one too large for a message goes alone, in
 * fragments), with a heartbeat at the end when one became due while it was collected. */
void WriterImpl::flushBatchLocked()
{
    if (batch_.empty()) {
        return;
    }
    const SequenceNumber last = batch_.back().sn;
    std::shared_ptr<const std::vector<netio::Locator>> destinations;
    SequenceNumber first = 0;
    uint32_t hbCount = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        destinations = destinations_;
        if (batchHeartbeat_ && config_.reliable() && hasReliableProxy()) {
            first = std::min(history_.empty() ? nextSn_ : history_.begin()->first, last + 1);
            hbCount = ++heartbeatCount_;
        }
    }
    if (destinations != nullptr && !destinations->empty()) {
        if (batchBuilder_ == nullptr) {
            batchBuilder_ = std::make_unique<MessageBuilder>(guid_.prefix);
        }
        MessageBuilder &b = *batchBuilder_;
        b.restart(guid_.prefix);
        const std::size_t bare = b.size();
        const auto now = Clock::now();
        for (const Change &change : batch_) {
            if (change.expiresAt <= now) {
                continue;  // its lifespan ended while it waited: readers that ask get a GAP
            }
            const std::size_t need = change.payload->size() + change.overhead();
            if (b.size() > bare && (need > maxPayload_ || b.size() + need > maxPayload_)) {
                host_.sendMessage(*destinations, b.bytes().data(), b.size(), transportPriority());
                b.restart(guid_.prefix);
            }
            if (need > maxPayload_) {
                sendChange(change, *destinations, nullptr, nullptr, false, 0, 0, 0);
                continue;
            }
            appendData(b, change);
            dataSent_.fetch_add(1, std::memory_order_relaxed);
        }
        if (hbCount != 0) {
            b.heartbeat(kEntityIdUnknown, guid_.entityId, first, last, hbCount, false, false);
            noteAnnounced(last);
        }
        if (b.size() > bare) {
            host_.sendMessage(*destinations, b.bytes().data(), b.size(), transportPriority());
        }
    }
    sentUpTo_.store(last, std::memory_order_release);
    batchPending_.store(false, std::memory_order_release);
    batchHeartbeat_ = false;
    batchData_ = 0;
    batchMeta_ = 0;
    batchDeadline_ = Clock::time_point::max();
    std::lock_guard<std::mutex> lock(mutex_);
    batch_.clear();  // the payloads may go back to the spare buffers (see retire)
}

/* INFO_TS and DATA of one change that fits in a message. */
void WriterImpl::appendData(MessageBuilder &b, const Change &change, EntityId reader)
{
    const uint8_t *qos = nullptr;
    const std::size_t qosSize = inlineQos(change, keyHashInline(change), &qos);
    if (change.directed()) {
        reader = change.target().entityId;  // never to another reader of its participant
    }
    b.timestampedData(change.timestamp, reader, guid_.entityId, change.sn, qos, qosSize, change.payload->data(),
                      change.payload->size(), change.kind != ChangeKind::Alive);
}

/* Whether a change's inline QoS carries its key hash: a dispose's or an unregister's always;
 * one with data unless the writer leaves it out and no matched reader expects inline QoS. */
bool WriterImpl::keyHashInline(const Change &change) const
{
    return change.hasKey && (change.kind != ChangeKind::Alive || !config_.disableInlineKeyhash ||
                             inlineQosReaders_.load(std::memory_order_relaxed) != 0);
}

/* Inline QoS of a change in a buffer of the calling thread (valid until its next call):
 * key hash (when `keyHash`), status info, the extra parameters of the write, sentinel; 0
 * (and nullptr) when there is none. */
std::size_t WriterImpl::composeInlineQos(const Change &change, bool keyHash, const uint8_t **out)
{
    *out = nullptr;
    thread_local std::vector<uint8_t> buffer;
    if (change.extraQos == nullptr) {
        buffer.resize(32);
        const std::size_t size = basicQos(change, keyHash, buffer.data());
        if (size != 0) {
            *out = buffer.data();
        }
        return size;
    }
    buffer.resize(32 + change.extraQos->size());
    std::size_t size = basicQos(change, keyHash, buffer.data());
    size = size == 0 ? 0 : size - 4;  // the extras go before the sentinel
    std::memcpy(buffer.data() + size, change.extraQos->data(), change.extraQos->size());
    size += change.extraQos->size();
    const uint8_t sentinel[4] = {static_cast<uint8_t>(kPidSentinel), 0, 0, 0};
    std::memcpy(buffer.data() + size, sentinel, 4);
    *out = buffer.data();
    return size + 4;
}

/* Key hash (20 octets), status info (8), sentinel (4); 0 when neither. */
std::size_t WriterImpl::basicQos(const Change &change, bool keyHash, uint8_t *qos)
{
    uint32_t status = 0;
    if (change.kind == ChangeKind::Disposed || change.kind == ChangeKind::DisposedUnregistered) {
        status |= kStatusInfoDisposed;
    }
    if (change.kind == ChangeKind::Unregistered || change.kind == ChangeKind::DisposedUnregistered) {
        status |= kStatusInfoUnregistered;
    }
    if (!keyHash && status == 0) {
        return 0;
    }
    std::size_t size = 0;
    if (keyHash) {
        const uint8_t head[4] = {static_cast<uint8_t>(kPidKeyHash), 0, 16, 0};
        std::memcpy(qos, head, 4);
        std::memcpy(qos + 4, change.key.data(), 16);
        size = 20;
    }
    if (status != 0) {
        const uint8_t info[8] = {static_cast<uint8_t>(kPidStatusInfo), 0, 4, 0, 0, 0, 0,
                                 static_cast<uint8_t>(status)};
        std::memcpy(qos + size, info, 8);
        size += 8;
    }
    const uint8_t sentinel[4] = {static_cast<uint8_t>(kPidSentinel), 0, 0, 0};
    std::memcpy(qos + size, sentinel, 4);
    return size + 4;
}

/* Sends a change to every reader at `destinations`, with the shared HEARTBEAT when it carries
 * one (counted, and the readers then owe an answer up to `last` unless it is final). */
void WriterImpl::sendShared(const Change &change, const std::vector<netio::Locator> &destinations, bool heartbeat,
                            SequenceNumber first, SequenceNumber last, uint32_t hbCount, bool paced,
                            Clock::time_point sentAt)
{
    sendChange(change, destinations, nullptr, nullptr, heartbeat, first, last, hbCount, nullptr, finalPiggyback_,
               paced ? FragmentSend::Paced : FragmentSend::Pushed, sentAt, true);
    if (heartbeat) {
        sharedHeartbeats_.fetch_add(1, std::memory_order_relaxed);
        if (!finalPiggyback_) {
            noteAnnounced(last);
        }
    }
}

/* Sends one change as DATA, or as DATA_FRAGs (only the fragments in `fragments` when given),
 * optionally addressed to one participant and followed by a HEARTBEAT; `sentAt`: a recent
 * clock reading of the sending thread, if it has one. Fragments are counted
 * as repaired for FragmentSend::Repaired (a reader asked for them), else as sent; Paced ones
 * go a window at a time (awaitFragmentWindow). `byWrite`: a write sends it, under sendMutex_
 * (a whole change is then counted in dataWritten_). */
void WriterImpl::sendChange(const Change &change, const std::vector<netio::Locator> &destinations, const GuidPrefix *to,
                            const FragmentNumberSet *fragments, bool heartbeat, SequenceNumber first, SequenceNumber last,
                            uint32_t hbCount, const EntityId *readerId, bool finalHeartbeat,
                            FragmentSend send, Clock::time_point sentAt, bool byWrite)
{
    const bool repair = send == FragmentSend::Repaired;
    const std::vector<uint8_t> &payload = *change.payload;
    const uint8_t *qos = nullptr;
    const std::size_t qosSize = inlineQos(change, keyHashInline(change), &qos);
    const bool withQos = qosSize != 0;
    const bool keyOnly = change.kind != ChangeKind::Alive;
    const EntityId reader = change.directed()      ? change.target().entityId
                            : readerId != nullptr ? *readerId
                                                  : kEntityIdUnknown;
    auto begin = [&](MessageBuilder &b) {
        if (to != nullptr) {
            b.infoDestination(*to);
        }
        b.infoTimestamp(change.timestamp);
    };
    /* A change larger than what every transport carries goes whole where each destination
     * takes it in one message (shared memory): no fragments, no reassembly. A fragment
     * size the writer was given holds for every destination. */
    const std::size_t whole = payload.size() + change.extraSize();
    const bool large = whole > maxPayload_;
    if (fragments == nullptr && !large) {
        /* The host builds the message, or hands the change to a participant of this process
         * without one. */
        local::OutgoingChange message;
        message.source = guid_.prefix;
        message.destination = to;
        message.timestamp = change.timestamp;
        message.readerId = reader;
        message.writerId = guid_.entityId;
        message.sn = change.sn;
        message.qos = withQos ? qos : nullptr;
        message.qosSize = qosSize;
        message.payload = payload.data();
        message.payloadSize = payload.size();
        message.keyOnly = keyOnly;
        message.heartbeat = heartbeat;
        message.first = first;
        message.last = last;
        message.count = hbCount;
        message.finalHeartbeat = finalHeartbeat;
        message.sentAt = sentAt;
        host_.sendChange(destinations, message, transportPriority());
        if (byWrite) {
            countWritten();  // under sendMutex_
        } else {
            dataSent_.fetch_add(1, std::memory_order_relaxed);
        }
        return;
    }
    /* One builder per thread, reused: no allocation per message once it has grown (reached
     * only past the whole-change path above, which needs no builder and so no thread-local
     * look-up). */
    thread_local MessageBuilder b(GuidPrefix{});
    if (fragments == nullptr && config_.fragmentSize == 0 &&
        whole + kMessageOverhead <= host_.messageSizeMaxTo(destinations)) {
        b.restart(guid_.prefix);
        begin(b);
        b.data(reader, guid_.entityId, change.sn, withQos ? qos : nullptr, qosSize, payload.data(),
               payload.size(), keyOnly);
        /* A DATA longer than a submessage's length field tells ends its message (its length
         * reads "to the end"): the heartbeat goes in a message of its own after it. */
        if (heartbeat && !large) {
            b.heartbeat(reader, guid_.entityId, first, last, hbCount, finalHeartbeat, false);
        }
        host_.sendMessage(destinations, b.bytes().data(), b.size(), transportPriority());
        dataSent_.fetch_add(1, std::memory_order_relaxed);
        if (large && heartbeat) {
            b.restart(guid_.prefix);
            if (to != nullptr) {
                b.infoDestination(*to);
            }
            b.heartbeat(reader, guid_.entityId, first, last, hbCount, finalHeartbeat, false);
            host_.sendMessage(destinations, b.bytes().data(), b.size(), transportPriority());
        }
        return;
    }
    const std::size_t fragmentSize = fragmentSizeOf(change);
    const uint32_t total = static_cast<uint32_t>((payload.size() + fragmentSize - 1) / fragmentSize);
    uint64_t sent = 0;
    uint64_t octets = 0;
    std::size_t window = 0;
    for (uint32_t n = 1; n <= total; ++n) {
        if (fragments != nullptr && !fragments->contains(n)) {
            continue;
        }
        const std::size_t offset = std::size_t{n - 1} * fragmentSize;
        const std::size_t length = std::min(fragmentSize, payload.size() - offset);
        b.restart(guid_.prefix);
        begin(b);
        b.dataFrag(reader, guid_.entityId, change.sn, n, 1, static_cast<uint16_t>(fragmentSize),
                   static_cast<uint32_t>(payload.size()), withQos ? qos : nullptr, qosSize,
                   payload.data() + offset, length, keyOnly);
        if (heartbeat && n == total) {
            b.heartbeat(reader, guid_.entityId, first, last, hbCount, finalHeartbeat, false);
        }
        host_.sendMessage(destinations, b.bytes().data(), b.size(), transportPriority());
        ++sent;
        octets += length;
        if (send == FragmentSend::Paced && n < total && (window += length) >= fragmentWindow(fragmentSize)) {
            window = 0;
            awaitFragmentWindow();
        }
    }
    (repair ? fragmentsRepaired_ : fragmentsSent_).fetch_add(sent, std::memory_order_relaxed);
    (repair ? fragmentBytesRepaired_ : fragmentBytesSent_).fetch_add(octets, std::memory_order_relaxed);
}

}  // namespace vox::rtps::writer
