/* The presentation layer's side of a secure participant's security layer: the library's table
 * of callbacks as the engine's security hooks and payload protection. */
#include "dave/security/dave_security_impl.h"

#include <new>

#include "dave/discovery/dave_discovery_data.h"
#include "dave/discovery/dave_discovery_data_impl.h"
#include "dave/vocabulary/dave_vocabulary.h"

namespace vox::dave {

namespace {

// Runs the prefix through the conversion for whole GUIDs, so prefixes get the same word order as
// full GUIDs do everywhere else. The entity id only fills the fourth word, which is dropped here.
DAVEGuidPrefix toDavePrefix(const rtps::GuidPrefix &prefix)
{
    const DAVEGuid guid = toDave(rtps::Guid{prefix, rtps::EntityId{0x000001c1u}});
    return DAVEGuidPrefix{guid.value[0], guid.value[1], guid.value[2]};
}

/* Payloads through the table's encode and decode callbacks. */
class TablePayloadProtection final : public rtps::PayloadProtection {
public:
    // Holds its own copy of the table, not a reference to the bridge, because the shared pointer
    // handed out by payloadProtection can outlive the bridge. The context pointer inside the copy
    // is still shared, so the context must live as long as this object.
    explicit TablePayloadProtection(const DAVESecurityHooks &hooks) : hooks_(hooks) {}

    // Sizes the output for the worst case, lets the callback write into it, then trims it to what
    // was written. For example, a 100-octet payload with a bound of 148 and 132 octets written
    // leaves 132 octets in the vector. After false, the content of the vector means nothing.
    bool encode(const rtps::Guid &writer, const uint8_t *payload, std::size_t size, std::vector<uint8_t> *out) override
    {
        const DAVEGuid guid = toDave(writer);
        const std::size_t capacity = hooks_.encodedSizeMax(hooks_.context, size);
        // A bound below the plain size is taken as a failed answer. A callback that returns 0 for
        // a 100-octet payload therefore stops the encode here, before anything is written.
        if (capacity < size) {
            return false;
        }
        // Running out of memory becomes an ordinary failed encode, so the exception does not
        // travel into the engine.
        try {
            out->resize(capacity);
        } catch (const std::bad_alloc &) {
            return false;
        }
        std::size_t written = 0;
        // A callback that reports success but claims more octets than it was offered counts as
        // failed. Otherwise the resize below would grow the vector and append zero octets as if
        // they were payload.
        if (hooks_.encodePayload(hooks_.context, &guid, payload, size, out->data(), capacity, &written) == 0 ||
            written > capacity) {
            return false;
        }
        out->resize(written);
        return true;
    }

    // The protected size is also the room for the plain form, so a protection scheme must never
    // produce a plain payload longer than its protected one. Both GUIDs are passed because the
    // callback decodes what one particular writer sent to one particular reader.
    bool decode(const rtps::Guid &reader, const rtps::Guid &writer, const uint8_t *payload, std::size_t size,
                std::vector<uint8_t> *out) override
    {
        const DAVEGuid readerGuid = toDave(reader);
        const DAVEGuid writerGuid = toDave(writer);
        try {
            out->resize(size);
        } catch (const std::bad_alloc &) {
            return false;
        }
        std::size_t written = 0;
        if (hooks_.decodePayload(hooks_.context, &readerGuid, &writerGuid, payload, size, out->data(), size,
                                 &written) == 0 ||
            written > size) {
            return false;
        }
        out->resize(written);
        return true;
    }

private:
    // The token pointers in this copy are null, since the bridge clears them before it makes this
    // object. Only the callbacks, the context and the plain values may be used from it.
    DAVESecurityHooks hooks_;
};

}  // namespace

// Copies the table and the announced tokens, so the caller may release both once the constructor
// returns. The context is kept as a pointer and must stay valid.
SecurityBridge::SecurityBridge(const DAVESecurityHooks &hooks) : hooks_(hooks)
{
    // A null token leaves the member vector empty whatever its size field says.
    if (hooks.identityToken != nullptr) {
        identityToken_.assign(hooks.identityToken, hooks.identityToken + hooks.identityTokenSize);
    }
    if (hooks.permissionsToken != nullptr) {
        permissionsToken_.assign(hooks.permissionsToken, hooks.permissionsToken + hooks.permissionsTokenSize);
    }
    // The token buffers belong to the caller, so the kept table must not point at them. This has
    // to come before the protection object is made, because that object copies hooks_ as it stands
    // at that moment.
    hooks_.identityToken = nullptr;
    hooks_.permissionsToken = nullptr;
    protection_ = std::make_shared<TablePayloadProtection>(hooks_);
}

// True lets the remote's endpoints match at once; false leaves it waiting until
// DAVEParticipant_setRemoteParticipantAuthenticated is called. An absent token arrives with size 0
// and possibly a null pointer, so the callback must go by the size.
bool SecurityBridge::onParticipantDiscovered(const disc::ParticipantData &data)
{
    const DAVEGuidPrefix prefix = toDavePrefix(data.guid.prefix);
    return hooks_.participantDiscovered(hooks_.context, &prefix, data.identityToken.data(), data.identityToken.size(),
                                        data.permissionsToken.data(), data.permissionsToken.size()) != 0;
}

void SecurityBridge::onParticipantLost(const rtps::GuidPrefix &prefix)
{
    const DAVEGuidPrefix p = toDavePrefix(prefix);
    hooks_.participantLost(hooks_.context, &p);
}

void SecurityBridge::onParticipantAnnouncedAgain(const rtps::GuidPrefix &prefix)
{
    // This callback is not among those DAVEParticipant_setSecurityHooks demands, so it is tested
    // before use. The mandatory ones are called without a test.
    if (hooks_.participantAnnouncedAgain == nullptr) {
        return;
    }
    const DAVEGuidPrefix p = toDavePrefix(prefix);
    hooks_.participantAnnouncedAgain(hooks_.context, &p);
}

void SecurityBridge::onMessage(rtps::SecureChannel channel, const rtps::GuidPrefix &source, const uint8_t *payload,
                               std::size_t size)
{
    const DAVEGuidPrefix p = toDavePrefix(source);
    hooks_.message(hooks_.context,
                   channel == rtps::SecureChannel::Stateless ? DAVE_SECURE_CHANNEL_STATELESS
                                                             : DAVE_SECURE_CHANNEL_VOLATILE_SECURE,
                   &p, payload, size);
}

// With no callback every remote endpoint is admitted. With one, the engine's data is first
// converted to the discovery record the callback expects, and its answer decides.
bool SecurityBridge::onRemoteEndpoint(const disc::EndpointData &data)
{
    if (hooks_.remoteEndpoint == nullptr) {
        return true;
    }
    DAVEEndpointParameter parameter;
    DAVEEndpointParameter_initialize(&parameter);
    // Starts as refused, so an endpoint whose data cannot be converted is not admitted and the
    // callback is not asked about it.
    bool admitted = false;
    if (fillEndpointFromEngine(data, &parameter)) {
        // Publication and subscription records have the same layout.
        const DISCBuiltinTopicPublicationData record{parameter.participantGuid, parameter.guid, &parameter};
        const DAVEGuidPrefix prefix = toDavePrefix(data.guid.prefix);
        admitted = hooks_.remoteEndpoint(hooks_.context, &prefix, data.isWriter() ? 1 : 0, &record) != 0;
    }
    // Runs on both paths, converted or not, to pair with the initialize above. The record points
    // into this parameter, so the callback must copy whatever it wants to keep.
    DAVEEndpointParameter_finalize(&parameter);
    return admitted;
}

// On deletion the callback gets a null topic name, so a layer that needs the topic then must have
// remembered it by GUID when the endpoint was created.
void SecurityBridge::onLocalEndpoint(const disc::EndpointData &data, bool created)
{
    if (hooks_.localEndpoint == nullptr) {
        return;
    }
    const DAVEGuid guid = toDave(data.guid);
    hooks_.localEndpoint(hooks_.context, &guid, created ? data.topicName.c_str() : nullptr, data.isWriter() ? 1 : 0,
                         created ? 1 : 0);
}

void SecurityBridge::onEndpointMatched(const rtps::Guid &local, bool writer, const rtps::Guid &remote, bool matched)
{
    if (hooks_.endpointMatched == nullptr) {
        return;
    }
    const DAVEGuid l = toDave(local);
    const DAVEGuid r = toDave(remote);
    hooks_.endpointMatched(hooks_.context, &l, writer ? 1 : 0, &r, matched ? 1 : 0);
}

void SecurityBridge::onTick()
{
    hooks_.tick(hooks_.context);
}

// All protected topics share one protection object, which tells endpoints apart by the GUIDs given
// to each encode or decode. A null result means the payloads of this topic are not protected.
std::shared_ptr<rtps::PayloadProtection> SecurityBridge::payloadProtection(const std::string &topicName, bool writer)
{
    return hooks_.protectsPayload(hooks_.context, topicName.c_str(), writer ? 1 : 0) != 0 ? protection_ : nullptr;
}

namespace {

/* Runs an output callback into `out`, sized for what it may write. */
template <typename Call>
bool intoVector(std::size_t capacity, std::vector<uint8_t> *out, Call &&call)
{
    try {
        out->resize(capacity);
    } catch (const std::bad_alloc &) {
        return false;
    }
    std::size_t written = 0;
    // Failure empties the vector, so no partly written output is left for the caller. Success with
    // 0 octets written is accepted and also gives an empty vector, so callers must look at the
    // result and not at the size.
    if (call(out->data(), capacity, &written) == 0 || written > capacity) {
        out->clear();
        return false;
    }
    out->resize(written);
    return true;
}

}  // namespace

// Message protection counts as present only when the query, encode and decode callbacks are all
// set. The table is asked last, so an incomplete one answers false without being called.
bool SecurityBridge::protectsMessages()
{
    return hooks_.protectsMessages != nullptr && hooks_.encodeMessage != nullptr && hooks_.decodeMessage != nullptr &&
           hooks_.protectsMessages(hooks_.context) != 0;
}

// Offers the message size plus the table's fixed overhead. With an overhead of 64, a 1200-octet
// message gets room for 1264, and a callback that needs more has to fail. Without a callback the
// result is false, and the plain message is not copied to the output.
bool SecurityBridge::encodeMessage(const uint8_t *message, std::size_t size, std::vector<uint8_t> *out)
{
    if (hooks_.encodeMessage == nullptr) {
        return false;
    }
    return intoVector(size + hooks_.protectionOverhead, out, [&](uint8_t *o, std::size_t capacity, std::size_t *n) {
        return hooks_.encodeMessage(hooks_.context, message, size, o, capacity, n);
    });
}

// The room is the size of the protected message, because removing protection is not expected to
// lengthen it. The source prefix tells the callback which remote participant sent the message.
bool SecurityBridge::decodeMessage(const rtps::GuidPrefix &source, const uint8_t *message, std::size_t size,
                                   std::vector<uint8_t> *out)
{
    if (hooks_.decodeMessage == nullptr) {
        return false;
    }
    const DAVEGuidPrefix p = toDavePrefix(source);
    return intoVector(size, out, [&](uint8_t *o, std::size_t capacity, std::size_t *n) {
        return hooks_.decodeMessage(hooks_.context, &p, message, size, o, capacity, n);
    });
}

// Takes both ends because the callback may protect for one remote endpoint or for a wider group.
// The room is the submessage size plus the same overhead that encodeMessage uses, so that one
// value must cover both forms.
bool SecurityBridge::encodeSubmessage(const rtps::Guid &endpoint, bool writer, const rtps::Guid &remote,
                                      const uint8_t *submessage, std::size_t size, std::vector<uint8_t> *out)
{
    if (hooks_.encodeSubmessage == nullptr) {
        return false;
    }
    const DAVEGuid guid = toDave(endpoint);
    const DAVEGuid to = toDave(remote);
    return intoVector(size + hooks_.protectionOverhead, out, [&](uint8_t *o, std::size_t capacity, std::size_t *n) {
        return hooks_.encodeSubmessage(hooks_.context, &guid, writer ? 1 : 0, &to, submessage, size, o, capacity, n);
    });
}

// As with protectsMessages, the encode and decode callbacks must both exist before the table is
// asked, since the channel needs both directions.
bool SecurityBridge::protectsVolatileChannel()
{
    return hooks_.protectsVolatileChannel != nullptr && hooks_.encodeSubmessage != nullptr &&
           hooks_.decodeSubmessage != nullptr && hooks_.protectsVolatileChannel(hooks_.context) != 0;
}

bool SecurityBridge::decodeSubmessage(const rtps::GuidPrefix &source, const uint8_t *secure, std::size_t size,
                                      std::vector<uint8_t> *out)
{
    if (hooks_.decodeSubmessage == nullptr) {
        return false;
    }
    const DAVEGuidPrefix p = toDavePrefix(source);
    return intoVector(size, out, [&](uint8_t *o, std::size_t capacity, std::size_t *n) {
        return hooks_.decodeSubmessage(hooks_.context, &p, secure, size, o, capacity, n);
    });
}

// Gives the octets to keep free in a message for protection: 16 times the overhead, so an overhead
// of 64 reserves 1024. It depends on the query callbacks being set, not on their answers, so the
// reserve is the same for every topic.
std::size_t SecurityBridge::protectionReserve()
{
    /* A message of many small submessages, each protected, then the whole message. */
    return hooks_.protectsSubmessages != nullptr || hooks_.protectsMessages != nullptr
                   ? 16 * hooks_.protectionOverhead
                   : 0;
}

bool SecurityBridge::submessageProtection(const std::string &topicName, bool writer)
{
    return hooks_.protectsSubmessages != nullptr && hooks_.encodeSubmessage != nullptr &&
           hooks_.decodeSubmessage != nullptr &&
           hooks_.protectsSubmessages(hooks_.context, topicName.c_str(), writer ? 1 : 0) != 0;
}

// Only the discovery flag of the mask matters here. A mask of 0x5 contains 0x4 and gives true,
// while 0x3 gives false. Without the callback no topic is protected in discovery.
bool SecurityBridge::discoveryProtected(const std::string &topicName, bool writer)
{
    return hooks_.endpointAttributes != nullptr &&
           (hooks_.endpointAttributes(hooks_.context, topicName.c_str(), writer ? 1 : 0) &
            DAVE_ENDPOINT_ATTRIBUTE_DISCOVERY_PROTECTED) != 0;
}

// Gives the engine a plain pointer to this bridge, so the bridge must outlive whatever uses the
// configuration. The tokens come from the bridge's own copies, as the pointers in hooks_ were
// cleared in the constructor.
void SecurityBridge::configure(rtps::ParticipantConfig *config)
{
    config->security = this;
    config->identityToken = identityToken_;
    config->permissionsToken = permissionsToken_;
    config->securityInfo = {hooks_.securityInfo[0], hooks_.securityInfo[1]};
}

}  // namespace vox::dave

using namespace vox;

namespace {

rtps::GuidPrefix enginePrefix(const DAVEGuid &guid)
{
    return dave::toEngine(guid).prefix;
}

}  // namespace

// ---- Security layer ------------------------------------------------------------------------------

VOXBoolean DAVEParticipant_setSecurityHooks(DAVEParticipant *self, const DAVESecurityHooks *hooks,
                                            ZIZOWorker * /*worker*/)
{
    // These eight callbacks are the ones the bridge calls without testing them, so a table lacking
    // one is refused here. A callback that becomes mandatory in the bridge must be added to this
    // test as well.
    if (self == nullptr || hooks == nullptr || hooks->participantDiscovered == nullptr ||
        hooks->participantLost == nullptr || hooks->message == nullptr || hooks->tick == nullptr ||
        hooks->protectsPayload == nullptr || hooks->encodePayload == nullptr || hooks->encodedSizeMax == nullptr ||
        hooks->decodePayload == nullptr) {
        return VOX_FALSE;
    }
    // The lambda captures the caller's pointer, not the table, so it may run only during this
    // call. The bridge it makes takes the copies that last.
    return dave::setParticipantSecurity(self, [hooks] { return std::make_unique<dave::SecurityBridge>(*hooks); })
                   ? VOX_TRUE
                   : VOX_FALSE;
}

VOXBoolean DAVEParticipant_isAuthenticationEnabled(const DAVEParticipant *self)
{
    return dave::participantSecurity(self) != nullptr ? VOX_TRUE : VOX_FALSE;
}

VOXBoolean DAVEParticipant_onSecureStatusChanged(DAVEParticipant *self, uint64_t /*handle*/, int32_t /*status*/,
                                                 ZIZOWorker * /*worker*/)
{
    return self != nullptr ? VOX_TRUE : VOX_FALSE;
}

VOXBoolean DAVEParticipant_sendSecureMessage(DAVEParticipant *self, int32_t channel, const DAVEGuidPrefix *destination,
                                             const uint8_t *payload, size_t size)
{
    // A null payload is refused even when the size is 0.
    if (self == nullptr || destination == nullptr || payload == nullptr || dave::participantSecurity(self) == nullptr) {
        return VOX_FALSE;
    }
    // The engine converts whole GUIDs, so the prefix is completed with a fourth word that
    // enginePrefix then discards.
    const rtps::GuidPrefix prefix = enginePrefix(DAVEGuid{{destination->hostId, destination->appId,
                                                            destination->instanceId, 0x000001c1u}});
    // Stays false when withEngine does not run the function, so having no engine looks the same to
    // the caller as a refused send.
    bool sent = false;
    dave::withEngine(self, [&](rtps::Participant &engine) {
        // Any channel value other than the stateless one is sent on the volatile secure channel;
        // the number is not checked further.
        sent = engine.sendSecureMessage(channel == DAVE_SECURE_CHANNEL_STATELESS ? rtps::SecureChannel::Stateless
                                                                                 : rtps::SecureChannel::VolatileSecure,
                                        prefix, payload, size);
    });
    return sent ? VOX_TRUE : VOX_FALSE;
}

VOXBoolean DAVEParticipant_setRemoteParticipantAuthenticated(DAVEParticipant *self, const DAVEGuidPrefix *prefix)
{
    if (self == nullptr || prefix == nullptr) {
        return VOX_FALSE;
    }
    const rtps::GuidPrefix p = enginePrefix(DAVEGuid{{prefix->hostId, prefix->appId, prefix->instanceId, 0x000001c1u}});
    bool known = false;
    // The result tells whether the engine knows this remote participant. False means nothing was
    // let in.
    dave::withEngine(self, [&](rtps::Participant &engine) { known = engine.setAuthenticated(p); });
    return known ? VOX_TRUE : VOX_FALSE;
}

VOXBoolean DAVEParticipant_isRemoteParticipantAuthenticated(DAVEParticipant *self, const DAVEGuid *guid,
                                                            ZIZOWorker * /*worker*/)
{
    if (self == nullptr || guid == nullptr) {
        return VOX_FALSE;
    }
    // Only the prefix of the GUID counts, so the GUID of any endpoint of the remote participant
    // gives the same answer as the participant's own.
    const rtps::GuidPrefix p = enginePrefix(*guid);
    bool authenticated = false;
    dave::withEngine(self, [&](rtps::Participant &engine) { authenticated = engine.isAuthenticated(p); });
    return authenticated ? VOX_TRUE : VOX_FALSE;
}

uint32_t DAVEParticipant_getBuiltinEndpointMask(DAVEParticipant *self, int32_t secure)
{
    if (self == nullptr) {
        return 0;
    }
    uint32_t mask = 0;
    dave::withEngine(self, [&](rtps::Participant &engine) { mask = engine.builtinEndpoints(); });
    // Clears just the flags listed here and passes every other bit through unchanged. A new secure
    // builtin endpoint has to be added to this list, or it will show up in the mask of callers
    // that asked for the non-secure set.
    if (secure == 0) {
        mask &= ~(rtps::kBuiltinStatelessMessageWriter | rtps::kBuiltinStatelessMessageReader |
                  rtps::kBuiltinVolatileSecureWriter | rtps::kBuiltinVolatileSecureReader |
                  rtps::kBuiltinPublicationsSecureAnnouncer | rtps::kBuiltinPublicationsSecureDetector |
                  rtps::kBuiltinSubscriptionsSecureAnnouncer | rtps::kBuiltinSubscriptionsSecureDetector |
                  rtps::kBuiltinParticipantMessageSecureWriter | rtps::kBuiltinParticipantMessageSecureReader);
    }
    return mask;
}
