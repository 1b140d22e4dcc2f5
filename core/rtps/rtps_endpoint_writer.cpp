/* The RTPS writer's life cycle, its writes and its history: the history the store kept, the
 * checks and waits of a write, keep-last and keep-all limits, lifespan, and the changes that
 * leave the history once acknowledged. The other concerns are in rtps_writer_*.cpp (see
 * rtps_endpoint_writer_impl.h). */

#include "rtps/rtps_endpoint_writer_impl.h"

namespace vox::rtps::writer {

std::size_t Change::overhead() const
{
    return kMessageOverhead + extraSize();
}

WriterImpl::WriterImpl(EndpointHost &host, const WriterConfig &config) : host_(host), config_(config)
{
    lastAsserted_.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    guid_ = Guid{host.hostPrefix(), config.entityId};
    std::size_t budget = host.messageSizeMax() > kMessageOverhead ? host.messageSizeMax() - kMessageOverhead : 512;
    if (config_.fragmentSize != 0) {
        budget = std::min(budget, config_.fragmentSize);
    }
    maxPayload_ = std::min<std::size_t>(budget, 65532) & ~std::size_t{3};
    if (config_.flightBytes == WriterConfig::kFlightBytesAuto) {
        config_.flightBytes = 0;  // made without a participant to size it: no limit
    }
    flightLimit_ = config_.flightBytes;
    const auto made = Clock::now();
    requiredEndpointsBy_ = config_.requiredEndpointWait >= std::chrono::hours(24 * 365 * 10)
                                   ? Clock::time_point::max()
                                   : made + std::chrono::duration_cast<Clock::duration>(
                                                    std::max(config_.requiredEndpointWait, std::chrono::nanoseconds(0)));
    if (config_.keepAll() && config_.maxSamples > 0) {
        spareLimit_ = std::clamp<std::size_t>(static_cast<std::size_t>(config_.maxSamples), kSpareChanges,
                                              kSpareChangesMax);
    }
    if (config_.maxBatches > 0 && config_.initialBatches > 0) {
        historyBatches_.reserve(static_cast<std::size_t>(std::min(config_.initialBatches, config_.maxBatches)));
    }
    heartbeatPeriod_ = std::max<Clock::duration>(config_.heartbeatPeriod, std::chrono::milliseconds(1));
    protocol_ = config_.protocol;
    pulled_.store(!protocol_.pushOnWrite && config_.reliable(), std::memory_order_relaxed);
    keep_ = minKeep();
    updatePacing();
    sendWindow_ = protocol_.maxSendWindow > 0 ? protocol_.maxSendWindow : -1;
    const int32_t window = config_.acknowledgmentWindow > 0 && (config_.maxSamples <= 0 ||
                                                               config_.acknowledgmentWindow < config_.maxSamples)
                                   ? config_.acknowledgmentWindow
                                   : config_.maxSamples;
    if (config_.keepAll() && window > 0) {
        const uint32_t every = static_cast<uint32_t>(window) / kAckRequestsPerWindow;
        windowed_ = every >= kWindowHeartbeatEveryMin;
        if (windowed_) {
            heartbeatEvery_ = std::min(every, kWindowHeartbeatEveryMax);
        }
    }
    if (config_.protocol.heartbeatsPerMaxSamples == 0) {
        heartbeatEvery_ = UINT32_MAX;  // none rides along
        windowed_ = false;
    } else if (config_.protocol.heartbeatsPerMaxSamples > 0 && config_.maxSamples > 0) {
        heartbeatEvery_ = std::max<uint32_t>(
                1, static_cast<uint32_t>(config_.maxSamples / config_.protocol.heartbeatsPerMaxSamples));
        windowed_ = config_.keepAll();
    }
    /* A volatile keep-last writer never waits for room, so the heartbeat riding along its
     * data only lets readers find what they lack: it goes final, and a reader that has
     * everything does not answer it. Each answer cost both processes a datagram and the
     * writer's side a thread wake-up (one per 32 writes); what asks for acknowledgments
     * (waitForAcknowledgments, the periodic heartbeat) still sends a heartbeat that every
     * reader answers. */
    finalPiggyback_ = !config_.keepAll() && !config_.transientLocal() && !config_.applicationAcknowledgment;
    restoreHistory();
}

/* The history the store kept: its changes enter as written, and the numbers continue. */
void WriterImpl::restoreHistory()
{
    if (config_.store == nullptr) {
        return;
    }
    std::vector<store::StoredChange> restored = std::move(config_.restored);
    config_.restored.clear();
    const auto now = Clock::now();
    /* A stored change lives out the rest of the writer's lifespan from its source timestamp;
     * one whose lifespan ended while the writer was gone stays out. */
    const std::optional<std::chrono::nanoseconds> lifespan = osapi::toDuration(config_.qos.lifespan);
    const auto wallNow = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::system_clock::now().time_since_epoch());
    for (store::StoredChange &kept : restored) {
        /* A volatile writer keeps nothing for late joiners: only its identity and numbers
         * carry over (changes a writer of another durability left in the file go). */
        if (!config_.transientLocal()) {
            (void)config_.store->remove(kept.sn);
            continue;
        }
        Clock::time_point expiresAt = Clock::time_point::max();
        if (lifespan.has_value() && *lifespan < WriteOptions::kLifespanForever) {
            const auto written = osapi::toDuration(fromWireTime(Time{kept.timestampSeconds, kept.timestampFraction}));
            const auto left = *lifespan - (wallNow - written.value_or(wallNow));
            if (left <= std::chrono::nanoseconds::zero()) {
                (void)config_.store->remove(kept.sn);
                continue;
            }
            expiresAt = now + std::chrono::duration_cast<Clock::duration>(left);
            earliestExpiry_ = std::min(earliestExpiry_, expiresAt);
        }
        Change change;
        change.sn = kept.sn;
        change.hasKey = kept.hasKey;
        std::memcpy(change.key.data(), kept.key.data(), change.key.size());
        change.kind = static_cast<ChangeKind>(kept.kind);
        change.timestamp = Time{kept.timestampSeconds, kept.timestampFraction};
        change.payload = std::make_shared<const std::vector<uint8_t>>(std::move(kept.payload));
        if (!kept.inlineQos.empty()) {
            change.extraQos = std::make_shared<const std::vector<uint8_t>>(std::move(kept.inlineQos));
        }
        change.writtenAt = now;
        change.expiresAt = expiresAt;
        addToHistory(change);
        keepInFileOnly(change.sn);
        if (!config_.keepAll()) {
            auto &instance = instanceQueue(change.key);
            instance.push_back(change.sn);
            while (instance.size() > static_cast<std::size_t>(std::max(config_.depth(), 1))) {
                if (auto replaced = history_.find(instance.front()); replaced != history_.end()) {
                    retire(replaced);
                }
                instance.pop_front();
            }
        }
    }
    const SequenceNumber last = std::max<SequenceNumber>(config_.store->lastSn(), 0);
    nextSn_ = last + 1;
    sentUpTo_.store(last, std::memory_order_release);
}

void WriterImpl::start()
{
    ensureVirtualHeartbeats();
    if (config_.batch.enabled) {
        std::lock_guard<std::mutex> sendLock(sendMutex_);
        batchOn_.store(true, std::memory_order_release);
        ensureBatchEvent();
    }
    if (!config_.reliable() && config_.packWindow.count() == 0) {
        return;
    }
    std::weak_ptr<WriterImpl> weak = shared_from_this();
    if (config_.packWindow.count() > 0) {
        /* Idle until a packed message is started, which arms it for that time + packDelay.
         * While writes keep coming it stays armed: each run sends the packed message whose
         * delay passed, or waits for the delay of a younger one, so that a burst does not
         * wake this thread (a cross-thread notification) for each packed message. It goes
         * idle again once a run finds nothing packed. */
        packEvent_ = host_.events().schedule(Clock::now() + std::chrono::hours(24), [weak]() {
            if (auto self = weak.lock()) {
                /* Never wait for a writing thread (it may be blocked on a full history): when
                 * it is busy, look again shortly. */
                std::unique_lock<std::mutex> sendLock(self->sendMutex_, std::try_to_lock);
                if (!sendLock.owns_lock()) {
                    /* A write in progress: it sends what is packed when it fills it or after
                     * a pause, and this run's interval grows as below. */
                    const auto look = self->packLook_.load(std::memory_order_relaxed);
                    const auto next = std::clamp<Clock::duration>(2 * look, kPackRetry, kPackLookMax);
                    self->packLook_.store(next, std::memory_order_relaxed);
                    return Clock::now() + next;
                }
                if (self->packed_ != nullptr && !self->packed_->empty()) {
                    const auto now = Clock::now();
                    const auto due = self->packStarted_ + self->config_.packDelay;
                    if (due > now) {
                        return due;  // started after the one this run was set for went out
                    }
                    const auto look = self->packLook_.load(std::memory_order_relaxed);
                    if (now - self->packAppended_ < self->config_.packDelay && now - self->packStarted_ < kPackLookMax) {
                        /* Still being written to: the writer sends it when it is full, or
                         * this run when the writes stop (or it grew old). */
                        const auto next = std::clamp<Clock::duration>(2 * look, self->config_.packDelay, kPackLookMax);
                        self->packLook_.store(next, std::memory_order_relaxed);
                        return std::min<Clock::time_point>(now + next, self->packStarted_ + kPackLookMax);
                    }
                    self->flushPacked();
                    if (self->config_.packDelay.count() > 0) {
                        /* Writes may still be coming: while they do, the writer sends
                         * what they pack, so look again later and later. */
                        const auto next = std::clamp<Clock::duration>(2 * look, self->config_.packDelay, kPackLookMax);
                        self->packLook_.store(next, std::memory_order_relaxed);
                        return now + next;
                    }
                }
                self->packLook_.store(Clock::duration::zero(), std::memory_order_relaxed);
                self->packArmed_ = false;
            }
            return Clock::now() + std::chrono::hours(24);
        });
    }
    if (!config_.reliable()) {
        return;
    }
    heartbeatEvent_ = host_.events().schedule(Clock::now() + heartbeatPeriod_, [weak]() {
        auto self = weak.lock();
        if (self == nullptr) {
            return EventThread::kDone;
        }
        /* The next period counts from this run's start: time that passes while it runs (a
         * clock moved on by a thread that saw the heartbeat go) does not put it off. */
        const auto started = Clock::now();
        if (!self->periodicHeartbeat()) {
            return started + kPackRetry;
        }
        Clock::duration period{};
        if (self->heartbeatMaySleep(&period)) {
            return started + kHeartbeatSleep;  // until a write or a match wakes it
        }
        return started + period;
    });
}

WriterImpl::~WriterImpl()
{
    /* A closed writer is done with its participant: the last reference may go on any thread
     * (a receive or event thread that was using the writer), even while the participant
     * takes its event thread down. */
    if (closed_.load(std::memory_order_acquire)) {
        return;
    }
    if (heartbeatEvent_ != 0) {
        host_.events().cancel(heartbeatEvent_);
    }
    if (virtualEvent_ != 0) {
        host_.events().cancel(virtualEvent_);
    }
    if (repairEvent_ != 0) {
        host_.events().cancel(repairEvent_);
    }
    if (packEvent_ != 0) {
        host_.events().cancel(packEvent_);
        flushPacked();
    }
    if (batchEvent_ != 0) {
        batchEvents_->cancel(batchEvent_);
    }
    flushBatchLocked();
}

void WriterImpl::close()
{
    if (closed_.exchange(true, std::memory_order_acq_rel)) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        cv_.notify_all();  // a write waiting for room gives up
        inProcess_.set(false);  // nothing more is written to its readers
    }
    if (heartbeatEvent_ != 0) {
        host_.events().cancel(heartbeatEvent_);
    }
    uint64_t virtualEvent = 0;
    {
        std::lock_guard<std::mutex> lock(virtualMutex_);
        virtualEvent = std::exchange(virtualEvent_, 0);
    }
    if (virtualEvent != 0) {
        host_.events().cancel(virtualEvent);
    }
    uint64_t repairEvent = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        repairEvent = std::exchange(repairEvent_, 0);
    }
    if (repairEvent != 0) {
        host_.events().cancel(repairEvent);
    }
    if (packEvent_ != 0) {
        host_.events().cancel(packEvent_);
        std::lock_guard<std::mutex> sendLock(sendMutex_);
        flushPacked();
    }
    uint64_t batchEvent = 0;
    EventThread *batchEvents = nullptr;
    {
        std::lock_guard<std::mutex> sendLock(sendMutex_);
        batchEvent = batchEvent_;
        batchEvents = batchEvents_;
    }
    if (batchEvent != 0) {
        batchEvents->cancel(batchEvent);
    }
    {
        /* What waits in the batch was written: it goes out before the writer does. */
        std::lock_guard<std::mutex> sendLock(sendMutex_);
        flushBatchLocked();
    }
    gate_.close();
    /* The file goes with the writer, not with the last reference to it: a receive or event
     * thread may hold the endpoint a little longer, and a writer made again on the file at
     * once must find it free. Every use of the store is under mutex_ and checks for none. */
    std::shared_ptr<store::WriterHistoryStore> file;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        file = std::move(config_.store);
        config_.store = nullptr;
    }
}

VOXReturnCode_t WriterImpl::write(const uint8_t *payload, std::size_t size, const KeyHash *keyHash, ChangeKind kind,
                                  const VOXNtpTime &timestamp, std::chrono::milliseconds maxBlocking, SequenceNumber *snOut)
{
    return write(payload, size, keyHash, kind, timestamp, maxBlocking, snOut, WriteOptions{});
}

VOXReturnCode_t WriterImpl::writeWith(const WriteExtras &extras, const uint8_t *payload, std::size_t size,
                                      const KeyHash *keyHash, ChangeKind kind, const VOXNtpTime &timestamp,
                                      std::chrono::milliseconds maxBlocking, SequenceNumber *snOut)
{
    InlineQos qos;
    qos.hasTopicQueryGuid = extras.hasTopicQueryGuid;
    qos.topicQueryGuid = extras.topicQueryGuid;
    qos.hasRelatedReaderGuid = extras.hasRelatedReaderGuid;
    qos.relatedReaderGuid = extras.relatedReaderGuid;
    qos.hasSampleIdentity = extras.hasSampleIdentity;
    qos.sampleIdentity = extras.sampleIdentity;
    WriteOptions options;
    options.qos = &qos;
    options.target = extras.target;
    return write(payload, size, keyHash, kind, timestamp, maxBlocking, snOut, options);
}

/* After a write that asked for it: the heartbeat is moved to `soonAfter` from now (`soon`), or
 * woken from its sleep (`wake`). */
void WriterImpl::wakeHeartbeatAfterWrite(bool soon, bool wake, Clock::duration soonAfter)
{
    if (soon && heartbeatEvent_ != 0) {
        host_.events().reschedule(heartbeatEvent_, Clock::now() + soonAfter);
    } else if (wake) {
        rearmHeartbeat();
    }
}

/* The identity of the writer's change `sn` when the write named none. */
SampleIdentity WriterImpl::virtualIdentityOf(SequenceNumber sn) const
{
    SampleIdentity identity;
    identity.writer = config_.virtualGuid == Guid{} ? guid_ : config_.virtualGuid;
    identity.sn = config_.firstVirtualSn > 0 ? config_.firstVirtualSn + (sn - 1) : sn;
    return identity;
}

bool WriterImpl::isMatched(const Guid &reader) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return proxies_.count(reader) != 0;
}

VOXReturnCode_t WriterImpl::write(const uint8_t *payload, std::size_t size, const KeyHash *keyHash, ChangeKind kind,
                                  const VOXNtpTime &timestamp, std::chrono::milliseconds maxBlocking, SequenceNumber *snOut,
                                  const WriteOptions &options)
{
    if ((payload == nullptr && size > 0) || size > 0xffffffffu || closed_.load(std::memory_order_acquire)) {
        return VOX_RETCODE_BAD_PARAMETER;
    }
    /* A protected writer keeps and sends the protected form, so that repairs and late
     * joiners get what was sealed once. */
    std::vector<uint8_t> sealed;
    if (config_.payloadProtection != nullptr && size > 0) {
        if (!config_.payloadProtection->encode(guid_, payload, size, &sealed) || sealed.size() > 0xffffffffu) {
            return VOX_RETCODE_ERROR;
        }
        payload = sealed.data();
        size = sealed.size();
    }
    const bool directed = options.directed();
    /* The extra inline QoS is encoded before any lock is taken (with the coherent set's mark,
     * which needs the sequence number, under the lock). */
    std::shared_ptr<const std::vector<uint8_t>> extraQos;
    if (options.qos != nullptr && (options.qos->cookieLength > kInlineCookieMax ||
                                   (options.qos->cookie == nullptr && options.qos->cookieLength != 0))) {
        return VOX_RETCODE_BAD_PARAMETER;
    }
    if (options.qos != nullptr && options.coherent == WriteOptions::Coherent::None) {
        auto encoded = std::make_shared<std::vector<uint8_t>>();
        ByteWriter w(encoded.get(), true);
        if (!appendInlineQos(w, *options.qos)) {
            return VOX_RETCODE_BAD_PARAMETER;
        }
        if (!encoded->empty()) {
            extraQos = std::move(encoded);
        }
    }
    std::chrono::nanoseconds lifespan = options.lifespan;
    if (lifespan == std::chrono::nanoseconds::max()) {
        lifespan = osapi::toDuration(config_.qos.lifespan).value_or(std::chrono::nanoseconds::max());
    }
    std::vector<Addressed> gaps;
    const vox::osapi::ScopeExit sendGaps([&] {
        if (!gaps.empty()) {
            sendAll(gaps);
        }
    });
    bool wakeHeartbeat = false;
    bool heartbeatSoon = false;
    Clock::duration soonAfter{};
    const vox::osapi::ScopeExit wake([&] {
        if (heartbeatSoon || wakeHeartbeat) {  // seldom: the rest out of line
            wakeHeartbeatAfterWrite(heartbeatSoon, wakeHeartbeat, soonAfter);
        }
    });
    /* A virtual heartbeat the write's count called for, or the first change of another
     * identity, which wakes automatic virtual heartbeats: once the write is done. */
    bool virtualDue = false;
    bool virtualWake = false;
    const vox::osapi::ScopeExit virtualHeartbeat([&] {
        if (virtualWake) {
            ensureVirtualHeartbeats();
        }
        if (virtualDue) {
            sendVirtualHeartbeat(false);
        }
    });
    /* Taken before the send lock: a write that had to wait for another one in progress
     * counts as part of a burst. */
    auto called = options.now != nullptr ? *options.now : Clock::now();
    /* Whether the write waited for another one: its reading is then not the time it sends. */
    std::unique_lock<std::mutex> sendLock(sendMutex_, std::try_to_lock);
    const bool queued = !sendLock.owns_lock();
    if (queued) {
        sendLock.lock();
    }
    if (!directed && pacingNs_.load(std::memory_order_relaxed) <= 0) {
        lastPacedWrite_ = event::kNever;  // as pace() marks a writer that does not pace
    } else if (!directed && pace(called)) {
        if (closed_.load(std::memory_order_acquire)) {
            return VOX_RETCODE_BAD_PARAMETER;  // closed while it waited
        }
        called = Clock::now();
    }
    const bool filtered = !directed && options.filteredOut != nullptr && !options.filteredOut->empty();
    /* A writer that does not push its changes announces them and sends them as its reliable
     * readers ask (see WriterProtocol::pushOnWrite). */
    const bool pulled = !directed && !filtered && pulled_.load(std::memory_order_relaxed);
    const bool batched = config_.batch.enabled && !directed && !filtered && !pulled;
    if (directed || filtered || pulled) {
        flushBatchLocked();  // a directed, filtered or pulled change never overtakes the batch
    } else if (batched && !batch_.empty()) {
        /* A change that would take the batch past a byte limit goes into the next one. */
        const WriterBatch &limits = config_.batch;
        const int64_t meta = metaDataBytes(keyHash != nullptr, kind, extraQos != nullptr ? extraQos->size() : 0);
        if ((limits.maxDataBytes >= 0 && batchData_ + static_cast<int64_t>(size) > limits.maxDataBytes) ||
            (limits.maxMetaDataBytes >= 0 && batchMeta_ + meta > limits.maxMetaDataBytes)) {
            flushBatchLocked();
        }
    }
    /* The thread's receive path and count, and whether it collects local sends (for pack), in
     * one thread-local access: the marks are set by scopes, each closed by the time the call that
     * opened it returns, so they read the same all through the write. A thread that received a
     * message since the previous write answers it: no burst. */
    const local::ReceiveState thread = local::receiveState();
    const bool answering = thread.received != receivedAtLastWrite_;
    receivedAtLastWrite_ = thread.received;
    /* Whether the flight limit applies to this write (asked once: the flight wait, the paced
     * fragments and the heartbeat at half the flight room all go by it). */
    const bool counted = flightOctets(size, thread.receiving);
    Change change;
    /* A filtered or channelled change's own destinations; every other one goes to
     * sentDestinations_, a copy of destinations_ kept under sendMutex_ (no reference count
     * touched per write). */
    std::shared_ptr<const std::vector<netio::Locator>> destinations;
    bool ownDestinations = true;
    std::shared_ptr<const std::vector<netio::Locator>> directedTo;
    std::vector<netio::Locator> bestEffortTo;  // a pulled change's readers that never ask
    bool piggyback = false;
    bool urgent = false;
    bool waited = false;
    bool paced = false;
    SequenceNumber first = 0;
    SequenceNumber last = 0;
    uint32_t hbCount = 0;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (earliestExpiry_ <= called) {
            expire(called, &gaps);  // some change's lifespan may have ended
        }
        std::vector<netio::Locator> targetLocators;
        if (directed) {
            auto target = proxies_.find(options.target);
            if (target == proxies_.end()) {
                return VOX_RETCODE_PRECONDITION_NOT_MET;
            }
            targetLocators = target->second.locators;
        }
        /* A directed change never displaces the kept history of a keep-last writer. */
        const KeyHash writtenKey = keyHash != nullptr ? *keyHash : KeyHash{};
        const auto full = [&] {
            return config_.maxSamples > 0 && history_.size() >= static_cast<std::size_t>(config_.maxSamples) &&
                   (config_.keepAll() || (!directed && !replaceForRoom(writtenKey)));
        };
        /* A wait for room goes through the caller's gate, which may refuse it (asked only
         * when tidying the history made no room). */
        WaitGate *const gate = maxBlocking.count() > 0 ? options.gate : nullptr;
        const auto gatedWait = [&](const auto &blocked, const auto &tidy) -> VOXReturnCode_t {
            if (gate != nullptr) {
                tidy();
                if (!blocked()) {
                    return VOX_RETCODE_OK;
                }
                if (!gate->enter()) {
                    return VOX_RETCODE_OUT_OF_RESOURCES;
                }
            }
            const VOXReturnCode_t room = waitForRoom(lock, maxBlocking, blocked, tidy);
            if (gate != nullptr) {
                gate->leave();
            }
            return room;
        };
        if (full()) {
            waited = true;
            const VOXReturnCode_t room = gatedWait(full, [&] {
                expire(Clock::now(), &gaps);
                removeAcknowledged();
            });
            if (room != VOX_RETCODE_OK) {
                return room;
            }
        }
        if (windowFull()) {
            waited = true;
            const VOXReturnCode_t room =
                    gatedWait([&] { return windowFull(); }, [&] { removeAcknowledged(); });
            if (room != VOX_RETCODE_OK) {
                return room;
            }
        }
        if (counted && udpReliable_ && flightLimited(counted, directed, batched, size)) {
            waited = true;
            lock.unlock();
            askForAcknowledgments();
            lock.lock();
            const auto deadline = Clock::now() + std::min<Clock::duration>(maxBlocking, kFlightWait);
            auto askAt = Clock::now() + kAskAgainEvery;
            while (!closed_.load(std::memory_order_acquire)) {
                removeAcknowledged();
                if (!flightLimited(counted, false, false, size)) {
                    flightLimit_ = std::min(flightLimit_ + config_.flightBytes / 2, kFlightGrowthMax * config_.flightBytes);
                    break;
                }
                if (!waitAsking(lock, deadline, askAt)) {
                    break;  // sent anyway: what is lost is repaired
                }
            }
            if (closed_.load(std::memory_order_acquire)) {
                return VOX_RETCODE_BAD_PARAMETER;
            }
        }
        /* The history keeps at most maxBatches batches: a change that starts another one
         * waits for room (keep-all) or makes it by giving up the oldest batch (keep-last). */
        const bool batchLimited = config_.batch.enabled && config_.maxBatches > 0 && !directed;
        const bool startsBatch = batchLimited && (!batched || batch_.empty());
        if (startsBatch) {
            const auto batchesFull = [&] {
                return historyBatches_.size() >= static_cast<std::size_t>(config_.maxBatches);
            };
            if (!config_.keepAll()) {
                if (batchesFull()) {
                    (void)giveUpOldestBatch();  // one batch more at most: one less makes room
                }
            } else if (batchesFull()) {
                waited = true;
                const VOXReturnCode_t room = gatedWait(batchesFull, [&] {
                    expire(Clock::now(), &gaps);
                    removeAcknowledged();
                });
                if (room != VOX_RETCODE_OK) {
                    return room;
                }
            }
            batchNumber_ += 1;
        }
        change.batch = batchLimited ? batchNumber_ : 0;
        change.sn = nextSn_++;
        if (options.qos != nullptr && options.qos->hasSampleIdentity && options.qos->sampleIdentity.sn > 0) {
            change.editRare().identity = options.qos->sampleIdentity;
            if (!foreignIdentities_ && !(change.identity().writer == virtualIdentityOf(change.sn).writer)) {
                foreignIdentities_ = true;
                virtualWake = true;
            }
        }
        if (protocol_.samplesPerVirtualHeartbeat > 0 &&
            ++virtualSamples_ >= static_cast<uint32_t>(protocol_.samplesPerVirtualHeartbeat)) {
            virtualSamples_ = 0;
            virtualDue = true;
        }
        wakeHeartbeat = std::exchange(heartbeatAsleep_, false);
        /* New data is followed by a heartbeat within kCatchUpHeartbeat whatever the period (a
         * change lost on its way, or dropped by a reader that did not know this writer yet,
         * waited a whole period, longer than a short lifespan); once per heartbeat run. */
        if (config_.hurryNewChanges) {
            newChangeHeartbeats_ = 0;
        }
        if (config_.reliable() && protocol_.heartbeatAfterData.count() > 0 &&
            heartbeatPeriod_ > protocol_.heartbeatAfterData && !heartbeatSoon_) {
            heartbeatSoon_ = true;
            heartbeatSoon = true;
            soonAfter = protocol_.heartbeatAfterData;
        }
        change.extraQos = std::move(extraQos);
        const bool virtualIdentity = hasVirtualIdentity() && (options.qos == nullptr || !options.qos->hasSampleIdentity);
        if (options.coherent != WriteOptions::Coherent::None || virtualIdentity) {
            InlineQos marked = options.qos != nullptr ? *options.qos : InlineQos{};
            if (options.coherent != WriteOptions::Coherent::None) {
                if (options.coherent == WriteOptions::Coherent::Opens || coherentStart_ == 0) {
                    coherentStart_ = change.sn;
                }
                marked.hasCoherentSet = true;
                marked.coherentSetStart = coherentStart_;
            }
            if (virtualIdentity) {
                marked.hasSampleIdentity = true;
                marked.sampleIdentity = virtualIdentityOf(change.sn);
            }
            auto encoded = std::make_shared<std::vector<uint8_t>>();
            ByteWriter w(encoded.get(), true);
            (void)appendInlineQos(w, marked);  // the cookie was checked above
            change.extraQos = std::move(encoded);
        }
        change.writtenAt = called;
        if (keptReaders_ > 0) {
            armKept(called + keep_);
        }
        if (lifespan < WriteOptions::kLifespanForever) {
            change.expiresAt = called + std::chrono::duration_cast<Clock::duration>(lifespan);
            earliestExpiry_ = std::min(earliestExpiry_, change.expiresAt);
        }
        change.hasKey = keyHash != nullptr;
        if (keyHash != nullptr) {
            change.key = *keyHash;
        }
        change.kind = kind;
        if (directed || filtered) {
            ChangeRare &rare = change.editRare();
            rare.target = options.target;
            if (filtered) {
                rare.filteredOut = std::make_shared<const std::vector<Guid>>(*options.filteredOut);
            }
        }
        change.channels = options.channels;
        change.timestamp = toWireTime(batched ? batchTimestamp(timestamp) : timestamp);
        /* A keep-last change that takes the place of the oldest one its instance keeps (the
         * instance holds its depth) takes that change's payload buffer when nothing else refers
         * to it, rather than sending it round the spare ones (the history's slot of the replaced
         * change is left empty). A history with a store or batches goes the general way below. */
        std::deque<SequenceNumber> *queue = nullptr;
        std::shared_ptr<const std::vector<uint8_t>> replacedPayload;
        bool turns = false;  // the instance's queue turns by one: its oldest change was replaced
        if (!directed && !config_.keepAll() && config_.store == nullptr && change.batch == 0) {
            queue = &instanceQueue(writtenKey);
            if (queue->size() == static_cast<std::size_t>(std::max(config_.depth(), 1))) {
                if (auto oldest = history_.find(queue->front());
                    oldest != history_.end() && oldest->second.batch == 0) {
                    turns = true;
                    historyBytes_ -= oldest->second.payloadSize();
                    replacedPayload = std::move(oldest->second.payload);
                    history_.erase(oldest);
                }
            }
        }
        /* The caller's buffer, when it gives it up and it holds what is written (not a sealed
         * form): its storage is taken in exchange for the reused buffer's, not copied. */
        std::vector<uint8_t> *const givenUp =
                options.givenUp != nullptr && options.givenUp->data() == payload && options.givenUp->size() == size
                        ? options.givenUp
                        : nullptr;
        if (kind != ChangeKind::Alive && keyHash != nullptr && size >= 4 && size <= kShortKeyPayload &&
            !xcdr2Payload(payload)) {
            change.payload = paddedKey(payload, size);
        } else if (replacedPayload != nullptr && replacedPayload.use_count() == 1 &&
                   replacedPayload->capacity() <= kSpareBufferBytes && replacedPayload->capacity() >= size) {
            /* Under mutex_ and sendMutex_ with no other owner: no longer read by anyone (see
             * retire). */
            auto buffer = std::const_pointer_cast<std::vector<uint8_t>>(std::move(replacedPayload));
            fillBuffer(buffer.get(), payload, size, givenUp);
            change.payload = std::move(buffer);
        } else {
            change.payload = takeBuffer(payload, size, givenUp);
        }
        if (replacedPayload != nullptr) {
            keepSpareBuffer(std::move(replacedPayload));  // not taken over: as retire does
        }
        /* A change that goes in fragments is cut for one frame of the narrowest link to the
         * readers while they lose messages (see lossy): a 64 KB fragment is about 45 Ethernet
         * frames, lost with any one of them, and a link that drops one frame in a hundred
         * lost a third of such fragments. While they lose nothing, for kCleanFragmentFrames
         * frames: the system splits those for less than sends of each frame cost (64 KiB
         * samples went at a fifth of the rate in fragments of one frame), and a fragment cut
         * so, repaired as it is when the link turns lossy, still gets through. */
        if (size + change.extraSize() > maxPayload_ && destinations_ != nullptr) {
            const std::size_t link = host_.linkPayloadMax(*destinations_);
            const std::size_t frames = lossyNow() ? 1 : kCleanFragmentFrames;
            if (link > kMessageOverhead + kMinFragment && frames * link - kMessageOverhead < maxPayload_) {
                change.editRare().fragmentBudget = frames * link - kMessageOverhead;
            }
        }
        if (config_.store != nullptr && !directed && !keep(change)) {
            return VOX_RETCODE_ERROR;  // its number is skipped: readers are told it is gone
        }
        addToHistory(change, turns);
        if (!directed && config_.store != nullptr) {
            keepInFileOnly(change.sn);
        }
        pushedBytes_ += size;
        if (directed) {
            /* The keep-all wait above may have let go of the lock: the reader may be gone. */
            if (auto target = proxies_.find(options.target); target != proxies_.end()) {
                target->second.own.dataSent += 1;
                target->second.own.dataBytesSent += size;
            }
            directedSns_.insert(change.sn);
            directedTo = std::make_shared<const std::vector<netio::Locator>>(std::move(targetLocators));
        } else if (pulled) {
            for (const auto &[guid, proxy] : proxies_) {
                if (!proxy.reliable && onReaderChannels(change, guid)) {
                    appendSharedDestinations(proxy.locators, &bestEffortTo);
                }
            }
            if (!bestEffortTo.empty()) {
                sharedSamples_ += 1;
                sharedSampleBytes_ += size;
            }
        } else {
            sharedSamples_ += 1;
            sharedSampleBytes_ += size;
        }
        if (turns) {
            /* In place when the queue holds one change (depth 1). */
            if (queue->size() == 1) {
                queue->front() = change.sn;
            } else {
                queue->pop_front();
                queue->push_back(change.sn);
            }
        } else if (!directed && !config_.keepAll()) {
            auto &instance = queue != nullptr ? *queue : instanceQueue(change.key);
            instance.push_back(change.sn);
            while (instance.size() > static_cast<std::size_t>(std::max(config_.depth(), 1))) {
                auto replaced = history_.find(instance.front());
                if (replaced != history_.end()) {
                    retire(replaced);
                }
                instance.pop_front();
            }
        }
        removeAcknowledged();
        paced = pacedFragments(counted, size);
        if (filtered) {
            destinations = filteredDestinations(change, &gaps);
        } else if (channelled_ && !directed) {
            destinations = channelDestinations(change.channels);
        } else {
            ownDestinations = false;
            if (sentDestinations_ != destinations_) {
                sentDestinations_ = destinations_;  // the readers changed since the last write
            }
        }
        /* A keep-all history with a limit wants its acknowledgments before it fills: what
         * waits to be packed or batched goes out at once, with a heartbeat, every
         * heartbeatEvery_ writes, or for a small history once it is half full. */
        const std::size_t half = config_.maxSamples > 1 ? static_cast<std::size_t>(config_.maxSamples) / 2 : 0;
        urgent = config_.keepAll() && !windowed_ && half > 0 && history_.size() == half;
        /* A writer limited in flight asks every half of the room it has in flight now (at
         * most of its limit), so that acknowledgments are on their way before it would wait
         * for them (half of the adapted limit, up to 32 times the room while no reader loses
         * anything, asked too late: the writer filled its room and waited a round trip each
         * time, and 8 KiB samples across a clean link went at 20-25 % below the rate of
         * Cyclone DDS). The heartbeat goes with the last change before the half that
         * another one of this size would cross, not with the first one past it: where the
         * room holds three large changes (64 KiB samples, see wholeFrameRoom), each one asks,
         * and the acknowledgment of one is on its way while the next ones go out. */
        const bool flightHalf = counted &&
                                (flightSinceHeartbeat_ += size) + size > std::min(socketRoom(size), flightLimit_) / 2;
        if (!pulled && config_.reliable() && hasReliableProxy() &&
            (++writesSinceHeartbeat_ >= heartbeatEvery_ || flightHalf)) {
            writesSinceHeartbeat_ = 0;
            flightSinceHeartbeat_ = 0;
            piggyback = true;
            urgent = urgent || windowed_ || flightHalf;
            first = history_.empty() ? nextSn_ : history_.begin()->first;
            last = nextSn_ - 1;
            hbCount = ++heartbeatCount_;
            if (directed) {
                /* A directed change goes alone, with its heartbeat, to its reader. */
                stats_.heartbeatsSent += 1;
                if (auto target = proxies_.find(options.target); target != proxies_.end()) {
                    target->second.own.heartbeatsSent += 1;
                }
            }
        }
    }
    /* Readers lacking expired changes learn it before anything newer is announced. */
    if (!gaps.empty()) {
        sendAll(gaps);
        gaps.clear();
    }
    if (snOut != nullptr) {
        *snOut = change.sn;
    }
    if (!ownDestinations) {
        destinations.swap(sentDestinations_);  // given back below (sendMutex_ held throughout)
    }
    const vox::osapi::ScopeExit giveBack([&] {
        if (!ownDestinations) {
            destinations.swap(sentDestinations_);
        }
    });
    markAsserted(called);
    /* The write's clock reading dates its sends when it waited for nothing (neither another
     * write nor room): a reader of this process handed the change hears the writer then (one
     * clock read less). */
    const Clock::time_point sentAt = waited || queued ? event::kNever : called;
    if (pulled) {
        /* After what waits to be packed (sent in order); the heartbeat draws the requests. */
        if (packEvent_ != 0) {
            flushPacked();
        }
        if (!bestEffortTo.empty()) {
            sendChange(change, unique(std::move(bestEffortTo)), nullptr, nullptr, false, 0, 0, 0);
        }
        sentUpTo_.store(change.sn, std::memory_order_release);
        announce();
        return VOX_RETCODE_OK;
    }
    if (batched) {
        addToBatch(change, piggyback, called);
        if (urgent && config_.reliable()) {
            batchHeartbeat_ = true;
            flushBatchLocked();
        }
        return VOX_RETCODE_OK;
    }
    if (directedTo != nullptr) {
        /* To its reader alone, after what waits to be packed (sent in order). */
        if (packEvent_ != 0) {
            flushPacked();
        }
        sendChange(change, *directedTo, &options.target.prefix, nullptr, piggyback, first, last, hbCount,
                   &options.target.entityId, finalPiggyback_, FragmentSend::Pushed, sentAt);
        sentUpTo_.store(change.sn, std::memory_order_release);
    } else if (filtered) {
        /* To the readers it is for alone, after what waits to be packed (sent in order). */
        if (packEvent_ != 0) {
            flushPacked();
        }
        if (!destinations->empty()) {
            sendShared(change, *destinations, piggyback, first, last, hbCount, paced, sentAt);
        }
        sentUpTo_.store(change.sn, std::memory_order_release);
    } else if (destinations != nullptr && !destinations->empty()) {
        const uint64_t flushes = flushes_;
        bool sendNow = false;
        if (pack(change, destinations, piggyback, called, answering, thread.collecting, &sendNow)) {
            const bool ask = urgent && config_.reliable();
            if (ask || sendNow) {
                packHeartbeat_ = packHeartbeat_ || ask;
                packAsks_ = packAsks_ || ask;
                flushPacked();
            }
            /* Appending takes a fraction of a microsecond: its start stands for its end
             * (one clock read less per write) unless the write waited for room or a packed
             * message was sent on the way. */
            burstEnd_ = waited || flushes_ != flushes ? Clock::now() : called;
        } else {
            sendShared(change, *destinations, piggyback, first, last, hbCount, paced, sentAt);
            sentUpTo_.store(change.sn, std::memory_order_release);
            if (packEvent_ != 0) {
                noteDirectSend(called);
            }
        }
    } else {
        if (packEvent_ != 0) {
            /* As for a packed write: nothing sent on the way, the start stands for the end. */
            const uint64_t flushes = flushes_;
            flushPacked();
            burstEnd_ = waited || flushes_ != flushes ? Clock::now() : called;
        }
        sentUpTo_.store(change.sn, std::memory_order_release);  // nobody to send it to
    }
    return VOX_RETCODE_OK;
}

void WriterImpl::setTransportPriority(int32_t priority)
{
    transportPriority_.store(priority, std::memory_order_relaxed);
}

void WriterImpl::setProtocol(const WriterConfig &config)
{
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const WriterProtocol &p = config.protocol;
        heartbeatPeriod_ = std::max<Clock::duration>(config.heartbeatPeriod, std::chrono::milliseconds(1));
        const bool windowChanged = p.maxSendWindow != protocol_.maxSendWindow || p.minSendWindow != protocol_.minSendWindow;
        protocol_ = p;
        pulled_.store(!p.pushOnWrite && config_.reliable(), std::memory_order_relaxed);
        keep_ = minKeep();
        updatePacing();
        if (windowChanged) {
            sendWindow_ = p.maxSendWindow > 0 ? p.maxSendWindow : -1;
            windowUpdatedAt_ = event::kNever;
            windowNarrowed_ = false;
        }
        if (p.maxHeartbeatRetries < 0) {
            for (auto &[guid, proxy] : proxies_) {
                proxy.unansweredHeartbeats = 0;
            }
        }
        wake = !heartbeatAsleep_;
        cv_.notify_all();  // a write waiting on the window looks again
    }
    if (wake && heartbeatEvent_ != 0) {
        rearmHeartbeat();  // the new period from now
    }
    ensureVirtualHeartbeats();
}

void WriterImpl::removeChange(SequenceNumber sn)
{
    if (auto it = history_.find(sn); it != history_.end()) {
        removeChange(it);
    }
}

/* Under mutex_: removes the change at `it` (the history's oldest ones are removed by their
 * place, with no look-up of their number). */
void WriterImpl::removeChange(ChangeHistory::iterator it)
{
    const SequenceNumber sn = it->first;
    if (!config_.keepAll()) {
        auto inst = instances_.find(it->second.key);
        if (inst != instances_.end()) {
            auto &q = inst->second;
            q.erase(std::remove(q.begin(), q.end(), sn), q.end());
            if (q.empty()) {
                lastInstance_ = nullptr;
                auto node = instances_.extract(inst);
                if (spareInstances_.size() < kSpareInstances) {
                    try {
                        spareInstances_.push_back(std::move(node));
                    } catch (const std::bad_alloc &) {
                    }
                }
            }
        }
    }
    retire(it);
}

/* Under mutex_, keep-last: removes the changes of the oldest batch the history holds; false
 * when it holds none. */
bool WriterImpl::giveUpOldestBatch()
{
    auto oldest = std::find_if(history_.begin(), history_.end(), [](const auto &kept) { return kept.second.batch != 0; });
    if (oldest == history_.end()) {
        historyBatches_.clear();  // nothing counted is left
        return false;
    }
    const uint64_t batch = oldest->second.batch;
    std::vector<SequenceNumber> members;
    for (auto it = oldest; it != history_.end(); ++it) {
        if (it->second.batch == batch) {
            members.push_back(it->first);
        } else if (it->second.batch > batch) {
            break;
        }
    }
    for (const SequenceNumber sn : members) {
        removeChange(sn);
    }
    return true;
}

/* Under mutex_, keep-last with a full history: true when a change of instance `key` has
 * room, made by replacing the oldest change of an instance that keeps another one, or of
 * `key` itself (the new change then stands for it); none is needed when the instance keeps
 * its depth already (the new change replaces its oldest). False when every instance is
 * down to its last change. */
bool WriterImpl::replaceForRoom(const KeyHash &key)
{
    if (auto own = instances_.find(key);
        own != instances_.end() && own->second.size() >= static_cast<std::size_t>(std::max(config_.depth(), 1))) {
        return true;  // the new change replaces the instance's oldest as it is kept
    }
    for (auto it = history_.begin(); it != history_.end(); ++it) {
        if (it->second.directed()) {
            continue;
        }
        auto inst = instances_.find(it->second.key);
        if (it->second.key == key || (inst != instances_.end() && inst->second.size() > 1)) {
            removeChange(it->first);
            return true;
        }
    }
    return false;
}

/* Under mutex_: instanceQueue past the instance found last: looked up in the map, or made in a
 * spare record when there is one. */
std::deque<SequenceNumber> &WriterImpl::findInstanceQueue(const KeyHash &key)
{
    auto found = instances_.lower_bound(key);
    if (found == instances_.end() || !sameOctets16(found->first, key)) {
        if (spareInstances_.empty()) {
            found = instances_.emplace_hint(found, key, std::deque<SequenceNumber>{});
        } else {
            auto node = std::move(spareInstances_.back());
            spareInstances_.pop_back();
            node.key() = key;
            found = instances_.insert(found, std::move(node));
        }
    }
    lastInstance_ = &*found;
    return found->second;
}

/* Drops copies of changes taken out of the history under mutex_, so that retire() may
 * reuse their payload buffers once it sees no other owner. */
void WriterImpl::releaseCopies(std::vector<Change> &copies)
{
    if (!copies.empty()) {
        std::lock_guard<std::mutex> lock(mutex_);
        copies.clear();
    }
}

/* Under mutex_: a payload buffer holding a copy of the written bytes, a spare one when
 * there is one. */
std::shared_ptr<const std::vector<uint8_t>> WriterImpl::takeBuffer(const uint8_t *payload, std::size_t size,
                                                                   std::vector<uint8_t> *givenUp)
{
    if (spareBuffers_.empty()) {
        return std::make_shared<const std::vector<uint8_t>>(payload, payload + size);
    }
    std::shared_ptr<std::vector<uint8_t>> buffer = std::move(spareBuffers_.back());
    spareBuffers_.pop_back();
    spareBufferBytes_ -= buffer->capacity();
    fillBuffer(buffer.get(), payload, size, givenUp);
    return buffer;
}

/* The written octets into a reused buffer: the caller's storage taken in exchange when it gave
 * it up (see WriteOptions::givenUp), else copied. */
void WriterImpl::fillBuffer(std::vector<uint8_t> *buffer, const uint8_t *payload, std::size_t size,
                            std::vector<uint8_t> *givenUp)
{
    if (givenUp != nullptr) {
        buffer->swap(*givenUp);
    } else {
        copyPayload(buffer, payload, size);
    }
}

/* The written octets into a reused buffer: sized, then copied at once (size 0 with a null
 * payload leaves it empty). */
void WriterImpl::copyPayload(std::vector<uint8_t> *buffer, const uint8_t *payload, std::size_t size)
{
    buffer->resize(size);
    if (size != 0) {
        std::memcpy(buffer->data(), payload, size);
    }
}

/* Whether a payload's encapsulation is of the XCDR2 family (ids 6 to 11). Such a key-only
 * payload goes as it is: its readers delimit the key by its DHEADER and the payload's size, and
 * octets after the key would make it malformed to them. */
bool WriterImpl::xcdr2Payload(const uint8_t *payload)
{
    return payload[0] == 0 && payload[1] >= 6 && payload[1] <= 11;
}

/* Under mutex_: the serialized key followed by zero octets up to 20 octets. The key members
 * are read from the start of the payload, so what follows them changes nothing for a reader
 * that deserializes the key; one that takes short payloads for the key hash sees a long one
 * and uses the inline key hash. */
std::shared_ptr<const std::vector<uint8_t>> WriterImpl::paddedKey(const uint8_t *payload, std::size_t size)
{
    auto buffer = std::make_shared<std::vector<uint8_t>>(payload, payload + size);
    buffer->resize(kShortKeyPayload + 4, 0);
    (*buffer)[3] = static_cast<uint8_t>((*buffer)[3] & ~3u);  // no padding counted: all is data
    return buffer;
}

/* Under mutex_: drops directed changes that their reader acknowledged, or whose reader is no
 * longer matched (no one else is owed them, whatever the durability). */
void WriterImpl::removeDirectedDone()
{
    for (auto it = directedSns_.begin(); it != directedSns_.end();) {
        const SequenceNumber sn = *it;
        auto change = history_.find(sn);
        bool done = change == history_.end();
        if (!done) {
            auto proxy = proxies_.find(change->second.target());
            done = proxy == proxies_.end() || !proxy->second.reliable || proxy->second.acked >= sn;
        }
        if (!done) {
            ++it;
            continue;
        }
        it = directedSns_.erase(it);
        if (change != history_.end()) {
            retire(change);
        }
    }
}

/* Under mutex_: writes a change about to enter the history to the store (for a volatile
 * writer, which keeps nothing for late joiners, only its number). */
bool WriterImpl::keep(const Change &change)
{
    if (!config_.transientLocal()) {
        return config_.store->advance(change.sn);
    }
    store::ChangeView kept;
    kept.sn = change.sn;
    kept.kind = static_cast<uint8_t>(change.kind);
    kept.key = change.hasKey ? change.key.data() : nullptr;
    kept.timestampSeconds = change.timestamp.seconds;
    kept.timestampFraction = change.timestamp.fraction;
    if (change.payload != nullptr) {
        kept.payload = change.payload->data();
        kept.payloadSize = change.payload->size();
    }
    if (change.extraQos != nullptr) {
        kept.inlineQos = change.extraQos->data();
        kept.inlineQosSize = change.extraQos->size();
    }
    return config_.store->add(kept);
}

/* Under mutex_: with a sample cache, the change `sn` just added (the newest) joins the ones
 * whose payload stays in memory, and the oldest of them beyond the cache keeps it in the
 * store's file only. */
void WriterImpl::keepInFileOnly(SequenceNumber sn)
{
    if (config_.store == nullptr || config_.storeSampleCache < 0 || !config_.transientLocal()) {
        return;
    }
    cachedPayloads_.push_back(sn);
    while (cachedPayloads_.size() > static_cast<std::size_t>(config_.storeSampleCache)) {
        auto it = history_.find(cachedPayloads_.front());
        cachedPayloads_.pop_front();
        if (it != history_.end() && it->second.payload != nullptr) {
            it->second.editRare().storedSize = it->second.payload->size();
            it->second.inFileOnly = true;
            it->second.payload.reset();
        }
    }
}

/* Under mutex_: a copy of a history change to send, with its payload read back from the
 * store's file when only the file keeps it. One that cannot be read goes with an empty
 * payload, which its reader drops as undecodable (never with other octets). */
Change WriterImpl::withPayload(const Change &change)
{
    Change copy = change;
    if (copy.payload == nullptr && copy.inFileOnly) {
        auto read = std::make_shared<std::vector<uint8_t>>();
        if (config_.store == nullptr || !config_.store->payload(copy.sn, read.get()) ||
            read->size() != copy.storedSize()) {
            read->clear();
        }
        copy.payload = std::move(read);
    }
    return copy;
}

/* Under mutex_: adds a change (the newest) to the history; `replaced`: it takes the place of a
 * change just taken out, which counts in the peak as it did while both were kept. */
void WriterImpl::addToHistory(const Change &change, bool replaced)
{
    const std::size_t size = change.payloadSize();
    historyBytes_ += size;
    addedBytes_ += size;
    const std::size_t taken = replaced ? 1 : 0;
    auto added = history_.append(change);
    added->second.addedBytes = addedBytes_;
    if (change.batch != 0) {
        historyBatches_[change.batch] += 1;
    }
    historyPeak_ = std::max(historyPeak_, history_.size() + taken);
}

/* Under mutex_: removes a change from the history and keeps its payload buffer, when nothing
 * else refers to it, for reuse. Copies of a change taken out of the history (repairs, a
 * write's own) are dropped under mutex_ or, for a write's, under sendMutex_ before the next
 * write takes a buffer, so a buffer seen here with no other owner is no longer read by
 * anyone. */
void WriterImpl::retire(ChangeHistory::iterator it)
{
    Change &change = it->second;
    if (config_.store != nullptr && !change.directed() && config_.transientLocal()) {
        (void)config_.store->remove(it->first);  // one left behind is replaced or dropped at the restart
    }
    if (const uint64_t batch = change.batch; batch != 0) {
        if (auto counted = historyBatches_.find(batch); counted != historyBatches_.end() && --counted->second == 0) {
            historyBatches_.erase(counted);
        }
    }
    historyBytes_ -= change.payloadSize();
    keepSpareBuffer(std::move(change.payload));
    history_.erase(it);
}

/* Under mutex_: keeps the payload buffer of a change taken out of the history for reuse when
 * nothing else refers to it (see retire) and the spare buffers have room for it. */
void WriterImpl::keepSpareBuffer(std::shared_ptr<const std::vector<uint8_t>> payload)
{
    if (payload != nullptr && payload.use_count() == 1 && payload->capacity() <= kSpareBufferBytes &&
        spareBuffers_.size() < spareLimit_ && spareBufferBytes_ + payload->capacity() <= kSpareBytes) {
        spareBufferBytes_ += payload->capacity();
        spareBuffers_.push_back(std::const_pointer_cast<std::vector<uint8_t>>(std::move(payload)));
    }
}

/* Under mutex_: removes the changes whose lifespan ended by `now`, and for every reliable
 * reader that lacks some of them a GAP message for what it lacks up to the newest expired
 * change and is no longer kept (so that it does not count them lost). */
void WriterImpl::expire(Clock::time_point now, std::vector<Addressed> *gaps)
{
    if (earliestExpiry_ > now) {
        return;
    }
    SequenceNumber newestExpired = 0;
    Clock::time_point earliest = Clock::time_point::max();
    for (auto it = history_.begin(); it != history_.end();) {
        if (it->second.expiresAt <= now) {
            newestExpired = std::max(newestExpired, it->first);
            const SequenceNumber sn = it->first;
            ++it;
            removeChange(sn);
        } else {
            earliest = std::min(earliest, it->second.expiresAt);
            ++it;
        }
    }
    earliestExpiry_ = earliest;
    const SequenceNumber sent = std::min(sentUpTo_.load(std::memory_order_acquire), nextSn_ - 1);
    const SequenceNumber upTo = std::min(newestExpired, sent);
    if (upTo == 0) {
        return;
    }
    for (auto &[readerGuid, proxy] : proxies_) {
        if (!proxy.reliable || proxy.acked >= upTo) {
            continue;
        }
        const EntityId readerId = readerGuid.entityId;
        MessageBuilder b(guid_.prefix);
        b.infoDestination(readerGuid.prefix);
        std::size_t count = 0;
        SequenceNumber from = std::max(proxy.acked + 1, proxy.firstRelevant);
        auto addGap = [&](SequenceNumber first, SequenceNumber last) {
            SequenceNumberSet list;
            list.base = last + 1;
            b.gap(readerId, guid_.entityId, first, list);
            ++count;
        };
        for (auto kept = history_.lower_bound(from);
             kept != history_.end() && kept->first <= upTo && count < kExpiryGapsPerMessage; ++kept) {
            if (kept->first > from) {
                addGap(from, kept->first - 1);
            }
            from = kept->first + 1;
        }
        if (from <= upTo && count < kExpiryGapsPerMessage) {
            addGap(from, upTo);
        }
        if (count > 0) {
            stats_.gapsSent += count;
            proxy.own.gapsSent += count;
            gaps->push_back(Addressed{replyDestinations(proxy), b.bytes()});
        }
    }
}

/* Sends messages built under the lock (without it). */
void WriterImpl::sendAll(const std::vector<Addressed> &messages)
{
    for (const auto &m : messages) {
        host_.sendMessage(m.destinations, m.message.data(), m.message.size(), transportPriority());
    }
}

/* Under mutex_: drops the changes every reliable reader acknowledged. A transient-local
 * history keeps them for late joiners (only its directed changes leave once acknowledged),
 * up to its durable depth per instance. */
void WriterImpl::removeAcknowledged()
{
    if (!directedSns_.empty()) {
        removeDirectedDone();
    }
    if (config_.transientLocal() && config_.durableDepth < 0) {
        return;
    }
    SequenceNumber upTo = nextSn_ - 1;
    for (const auto &[guid, proxy] : proxies_) {
        if (proxy.reliable && proxy.active) {
            upTo = std::min(upTo, proxy.acked);
        }
    }
    SequenceNumber dropped = 0;  // the newest change removed
    if (config_.transientLocal()) {
        dropped = keepDurableDepth(upTo);
    } else {
        while (!history_.empty() && history_.begin()->first <= upTo) {
            dropped = history_.begin()->first;
            removeChange(history_.begin());
        }
    }
    if (dropped == 0) {
        return;
    }
    for (auto &[guid, proxy] : proxies_) {
        if (const SequenceNumber gone = std::min(dropped, proxy.askedUpTo);
            proxy.reliable && !proxy.active && gone > proxy.acked) {
            proxy.askedAndDropped = std::max(proxy.askedAndDropped, gone);
        }
    }
}

/* Under mutex_: of the changes up to `upTo`, those with durableDepth newer changes of their
 * instance after them leave a transient-local history (late joiners get the newest ones);
 * returns the newest that left (0: none). */
SequenceNumber WriterImpl::keepDurableDepth(SequenceNumber upTo)
{
    if (history_.empty() || history_.begin()->first > upTo) {
        return 0;
    }
    std::vector<SequenceNumber> leaving;
    try {
        std::map<KeyHash, int32_t> newer;
        for (auto it = history_.rbegin(); it != history_.rend(); ++it) {
            if (it->second.directed()) {
                continue;
            }
            if (++newer[it->second.key] > config_.durableDepth && it->first <= upTo) {
                leaving.push_back(it->first);
            }
        }
    } catch (const std::bad_alloc &) {
        return 0;  // kept until the next acknowledgment
    }
    for (const SequenceNumber sn : leaving) {
        removeChange(sn);
    }
    return leaving.empty() ? 0 : leaving.front();  // newest first
}

/* Under sendMutex_, with `lock` (mutex_) held, by a write waiting for acknowledgments: waits
 * until woken or `deadline` (false then). When nothing woke it by `askAt`, it asks the readers
 * again (a heartbeat, the lock let go meanwhile) and returns for the caller to look: the
 * heartbeat it sent when it began to wait, the answer or a repair may have been lost on a
 * full socket, and nothing else would ask before the next periodic heartbeat. */
/* Under mutex_ (held by lock): asks for acknowledgments now rather than at the next period,
 * then waits up to maxBlocking for blocked() to turn false, tidying the history with tidy()
 * before each look. OK once there is room, TIMEOUT when the time is up, BAD_PARAMETER when
 * the writer closes meanwhile. */
template <typename Blocked, typename Tidy>
VOXReturnCode_t WriterImpl::waitForRoom(std::unique_lock<std::mutex> &lock, std::chrono::milliseconds maxBlocking,
                                        const Blocked &blocked, const Tidy &tidy)
{
    lock.unlock();
    askForAcknowledgments();
    lock.lock();
    const auto deadline = Clock::now() + maxBlocking;
    auto askAt = Clock::now() + kAskAgainEvery;
    while (true) {
        if (closed_.load(std::memory_order_acquire)) {
            return VOX_RETCODE_BAD_PARAMETER;
        }
        tidy();
        if (!blocked()) {
            return VOX_RETCODE_OK;
        }
        if (!waitAsking(lock, deadline, askAt)) {
            tidy();
            return blocked() ? VOX_RETCODE_TIMEOUT : VOX_RETCODE_OK;
        }
    }
}

bool WriterImpl::waitAsking(std::unique_lock<std::mutex> &lock, Clock::time_point deadline, Clock::time_point &askAt)
{
    if (cv_.wait_until(lock, std::min(deadline, askAt)) == std::cv_status::no_timeout) {
        return true;
    }
    const auto now = Clock::now();
    if (now >= deadline) {
        return false;
    }
    if (now >= askAt) {
        lock.unlock();
        announce();
        lock.lock();
        askAt = Clock::now() + kAskAgainEvery;
    }
    return true;
}

}  // namespace vox::rtps::writer

namespace vox::rtps {

std::shared_ptr<WriterEndpoint> createWriter(EndpointHost &host, const WriterConfig &config)
{
    auto writer = std::make_shared<writer::WriterImpl>(host, config);
    writer->start();
    return writer;
}

}  // namespace vox::rtps
