/* Security hooks: protecting outgoing messages and submessages, which endpoints are protected,
 * the secure builtin endpoints (stateless and volatile message channels), authentication and
 * the match listeners that hand matches to the security layer. */
#include "rtps/rtps_participant_impl.h"

namespace vox::rtps {

/* The secure forms of a message: the submessages of the local endpoints that protect theirs,
 * then the whole message when the security layer protects messages. False: it must not go
 * out (a transform failed). */
bool Participant::Impl::protectOutgoing(const uint8_t **data, std::size_t *size, std::vector<uint8_t> *staged,
                     std::vector<uint8_t> *sealed)
{
    /* Judged on the plain message: the volatile secure channel's submessages stay out of
     * whole-message protection once they are protected on their own. */
    const bool sealWhole = config_.security->protectsMessages() && !carriesClearChannelsOnly(*data, *size);
    if (submessageProtected_.load(std::memory_order_acquire)) {
        bool changed = false;
        const auto protects = [this](EntityId id, bool writer) {
            std::lock_guard<std::mutex> lock(protectionMutex_);
            return (writer ? protectedWriters_ : protectedReaders_).count(id) != 0;
        };
        if (!protectSubmessages(prefix_, *data, *size, protects, *config_.security, staged, &changed)) {
            return false;
        }
        if (changed) {
            *data = staged->data();
            *size = staged->size();
        }
    }
    if (sealWhole) {
        if (!config_.security->encodeMessage(*data, *size, sealed)) {
            return false;
        }
        *data = sealed->data();
        *size = sealed->size();
    }
    return true;
}

/* Notes a local endpoint that protects its submessages (or forgets one). */
void Participant::Impl::markSubmessageProtection(EntityId id, bool writer, bool on)
{
    std::lock_guard<std::mutex> lock(protectionMutex_);
    auto &set = writer ? protectedWriters_ : protectedReaders_;
    if (on) {
        set.insert(id);
    } else {
        set.erase(id);
    }
    submessageProtected_.store(!protectedWriters_.empty() || !protectedReaders_.empty(),
                               std::memory_order_release);
}

bool Participant::Impl::protectedListed(EntityId id, bool writer) const
{
    std::lock_guard<std::mutex> lock(protectionMutex_);
    return (writer ? protectedWriters_ : protectedReaders_).count(id) != 0;
}

Participant::Impl::SecureEndpoints Participant::Impl::secureEndpoints() const
{
    return SecureEndpoints{config_.security != nullptr, protects(kParticipantSecurityDiscoveryProtected)};
}

bool Participant::Impl::discoveryProtected(const std::string &topicName, bool writer)
{
    return config_.security != nullptr && config_.security->discoveryProtected(topicName, writer);
}

/* Whether this secure participant's attributes protect that part of its traffic. */
bool Participant::Impl::protects(uint32_t attribute) const
{
    return config_.security != nullptr && (config_.securityInfo[0] & attribute) != 0;
}

/* The builtin secure channels: stateless (best effort, matched with every remote at once)
 * and volatile secure (reliable, matched with authenticated remotes only). */
bool Participant::Impl::startSecureMessages()
{
    WriterConfig wc;
    wc.entityId = kEntityIdStatelessMessageWriter;
    wc.qos.reliability = disc::ReliabilityKind::BestEffort;
    wc.qos.durability = disc::DurabilityKind::Volatile;
    wc.qos.historyDepth = 1;
    statelessWriter_ = std::static_pointer_cast<WriterEndpoint>(createEndpointWriter(wc));
    ReaderConfig rc;
    rc.entityId = kEntityIdStatelessMessageReader;
    rc.qos.reliability = disc::ReliabilityKind::BestEffort;
    rc.everyChange = true;
    rc.maxPendingSamples = 64;
    rc.maxReassemblies = 4;
    rc.maxSampleSize = 64 * 1024;
    rc.maxReassemblyBytes = 256 * 1024;
    statelessReader_ = std::static_pointer_cast<ReaderEndpoint>(createEndpointReader(rc, &statelessListener_));
    WriterConfig vw;
    vw.entityId = kEntityIdVolatileSecureWriter;
    vw.qos.reliability = disc::ReliabilityKind::Reliable;
    vw.qos.durability = disc::DurabilityKind::Volatile;
    vw.qos.history = disc::HistoryKind::KeepAll;
    vw.maxSamples = 1024;
    vw.heartbeatPeriod = config_.secureVolatileWriter.heartbeatPeriod;
    vw.protocol = config_.secureVolatileWriter.protocol;
    const bool protectsVolatile = config_.security->protectsVolatileChannel();
    vw.submessageProtection = protectsVolatile;
    vw.heartbeatPerReader = protectsVolatile;  // each reader's under its own key
    volatileWriter_ = std::static_pointer_cast<WriterEndpoint>(createEndpointWriter(vw));
    ReaderConfig vr;
    vr.entityId = kEntityIdVolatileSecureReader;
    vr.qos.reliability = disc::ReliabilityKind::Reliable;
    vr.maxPendingSamples = 256;
    config_.secureVolatileReader.applyTo(&vr);
    vr.maxReassemblies = 4;
    vr.maxSampleSize = 64 * 1024;
    vr.maxReassemblyBytes = 256 * 1024;
    vr.submessageProtection = protectsVolatile;
    volatileReader_ = std::static_pointer_cast<ReaderEndpoint>(createEndpointReader(vr, &volatileListener_));
    if (statelessWriter_ == nullptr || statelessReader_ == nullptr || volatileWriter_ == nullptr ||
        volatileReader_ == nullptr) {
        return false;
    }
    return startSecureParticipantMessages();
}

/* The secure participant-message channel, configured as the plain one; it carries the
 * liveliness messages when the participant protects its liveliness (then in protected
 * submessages), and the plain one is neither announced nor matched. */
bool Participant::Impl::startSecureParticipantMessages()
{
    return !config_.participantMessages || createParticipantMessages(kEntityIdParticipantMessageSecureWriter,
                                     kEntityIdParticipantMessageSecureReader,
                                     protects(kParticipantSecurityLivelinessProtected), &secureMessageWriter_,
                                     &secureMessageReader_);
}

/* The stateless channel with a remote, at one of its locators (`to`): what anyone may make
 * it send goes to one address, not to every one a made-up announcement names. */
void Participant::Impl::matchStatelessMessages(const disc::ParticipantData &data, const std::vector<netio::Locator> &to)
{
    const GuidPrefix &p = data.guid.prefix;
    if ((data.builtinEndpoints & kBuiltinStatelessMessageReader) != 0) {
        statelessWriter_->matchReader(Guid{p, kEntityIdStatelessMessageReader}, to, false);
    }
    if ((data.builtinEndpoints & kBuiltinStatelessMessageWriter) != 0) {
        statelessReader_->matchWriter(Guid{p, kEntityIdStatelessMessageWriter}, to, false);
    }
}

void Participant::Impl::matchVolatileMessages(const disc::ParticipantData &data)
{
    const GuidPrefix &p = data.guid.prefix;
    if ((data.builtinEndpoints & kBuiltinVolatileSecureReader) != 0) {
        volatileWriter_->matchReader(Guid{p, kEntityIdVolatileSecureReader}, data.metatrafficUnicast, true);
    }
    if ((data.builtinEndpoints & kBuiltinVolatileSecureWriter) != 0) {
        volatileReader_->matchWriter(Guid{p, kEntityIdVolatileSecureWriter}, data.metatrafficUnicast, true);
    }
}

bool Participant::Impl::sendSecureMessage(SecureChannel channel, const GuidPrefix &destination, const uint8_t *payload,
                       std::size_t size)
{
    if (config_.security == nullptr || payload == nullptr || size == 0) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = remotes_.find(destination);
        if (it == remotes_.end() || (channel == SecureChannel::VolatileSecure && !it->second.authenticated)) {
            return false;
        }
    }
    const bool stateless = channel == SecureChannel::Stateless;
    const std::shared_ptr<WriterEndpoint> &writer = stateless ? statelessWriter_ : volatileWriter_;
    WriteExtras extras;
    extras.target = Guid{destination, stateless ? kEntityIdStatelessMessageReader : kEntityIdVolatileSecureReader};
    const VOXReturnCode_t sent = writer->writeWith(extras, payload, size, nullptr, ChangeKind::Alive,
                                                   osapi::wallClockNow(), std::chrono::milliseconds(0));
    return sent == VOX_RETCODE_OK;
}

bool Participant::Impl::setAuthenticated(const GuidPrefix &prefix)
{
    disc::ParticipantData data;
    disc::ParticipantData announced;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        remoteMatched_.wait(lock, [&] {
            auto found = remotes_.find(prefix);
            return found == remotes_.end() || !found->second.matching;
        });
        auto it = remotes_.find(prefix);
        if (it == remotes_.end()) {
            return false;
        }
        if (it->second.authenticated) {
            return true;
        }
        it->second.authenticated = true;
        it->second.secured = true;
        it->second.matching = true;
        markAnswered(it->second);
        data = it->second.data;
        announced = it->second.announced;
    }
    matchVolatileMessages(data);
    matchParticipantMessages(data);
    matchSecureParticipantMessages(data);
    if (sedp_ != nullptr) {
        sedp_->remoteParticipantDiscovered(data);
        sedp_->remoteParticipantAuthenticated(data);
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = remotes_.find(prefix);
        if (it != remotes_.end()) {
            it->second.matching = false;
        }
    }
    remoteMatched_.notify_all();
    /* What it announced while it was being authenticated is not handed over here: this runs
     * inside the delivery of a handshake message (the secure reader's delivery lock held), and
     * handing announcements to readers from there could enter that reader again. The next
     * announcement datagram from the participant (a new one, or the repair our readers ask for
     * once its writers heartbeat) hands them all over on the receive path. */
    if (listener_ != nullptr) {
        listener_->onParticipantDiscovered(announced);
    }
    return true;
}

bool Participant::Impl::isAuthenticated(const GuidPrefix &prefix) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = remotes_.find(prefix);
    return it != remotes_.end() && it->second.authenticated;
}

/* The secure participant-message channel with an authenticated participant. */
void Participant::Impl::matchSecureParticipantMessages(const disc::ParticipantData &data)
{
    if (secureMessageWriter_ != nullptr) {
        matchMessagePair(data, *secureMessageWriter_, *secureMessageReader_,
                         kBuiltinParticipantMessageSecureReader, kEntityIdParticipantMessageSecureReader,
                         kBuiltinParticipantMessageSecureWriter, kEntityIdParticipantMessageSecureWriter);
    }
}

/* The listener discovery calls for a local endpoint: its own, or without a security layer. */
MatchListener *Participant::Impl::securedMatchListener(const Guid &local, bool writer, MatchListener *inner)
{
    if (config_.security == nullptr) {
        return inner;
    }
    auto wrapper = std::make_unique<SecuredMatchListener>(*config_.security, local, writer, inner);
    MatchListener *listener = wrapper.get();
    std::lock_guard<std::mutex> lock(securedListenersMutex_);
    securedListeners_[local.entityId] = std::move(wrapper);
    return listener;
}

void Participant::Impl::forgetSecuredMatchListener(const EntityId &id)
{
    std::unique_ptr<SecuredMatchListener> gone;
    std::lock_guard<std::mutex> lock(securedListenersMutex_);
    auto it = securedListeners_.find(id);
    if (it != securedListeners_.end()) {
        gone = std::move(it->second);
        securedListeners_.erase(it);
    }
}

}  // namespace vox::rtps
