/* What the engine asks of a secure participant's security layer: authentication of the remote
 * participants before their endpoints are matched, the builtin secure message channels that carry
 * the handshakes and the key material, and the protection of serialized payloads. The layer above
 * implements these; the engine calls them on its receive and event threads without engine locks
 * held. */
#ifndef daduvoriraz_rtps_security_h
#define daduvoriraz_rtps_security_h

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rtps/discovery/disc_data.h"
#include "rtps/rtps_types.h"

namespace vox::rtps {

/* The DDS Security builtin endpoints: the participant stateless message channel (best effort,
 * authentication handshakes) and the participant volatile message secure channel (reliable,
 * key material of authenticated peers). */
constexpr EntityId kEntityIdStatelessMessageWriter{0x000201c3u};
constexpr EntityId kEntityIdStatelessMessageReader{0x000201c4u};
constexpr EntityId kEntityIdVolatileSecureWriter{0xff0202c3u};
constexpr EntityId kEntityIdVolatileSecureReader{0xff0202c4u};
/* Their builtin endpoint flags. */
constexpr uint32_t kBuiltinStatelessMessageWriter = 1u << 22;
constexpr uint32_t kBuiltinStatelessMessageReader = 1u << 23;
constexpr uint32_t kBuiltinVolatileSecureWriter = 1u << 24;
constexpr uint32_t kBuiltinVolatileSecureReader = 1u << 25;

/* The secure discovery and liveliness endpoints: publications and subscriptions whose topics
 * protect their discovery, and the participant messages of a participant that protects its
 * liveliness. Matched with authenticated participants only; reliable and transient-local like
 * their plain twins. */
constexpr EntityId kEntityIdSedpPublicationsSecureWriter{0xff0003c2u};
constexpr EntityId kEntityIdSedpPublicationsSecureReader{0xff0003c7u};
constexpr EntityId kEntityIdSedpSubscriptionsSecureWriter{0xff0004c2u};
constexpr EntityId kEntityIdSedpSubscriptionsSecureReader{0xff0004c7u};
constexpr EntityId kEntityIdParticipantMessageSecureWriter{0xff0200c2u};
constexpr EntityId kEntityIdParticipantMessageSecureReader{0xff0200c7u};
/* Their builtin endpoint flags. */
constexpr uint32_t kBuiltinPublicationsSecureAnnouncer = 1u << 16;
constexpr uint32_t kBuiltinPublicationsSecureDetector = 1u << 17;
constexpr uint32_t kBuiltinSubscriptionsSecureAnnouncer = 1u << 18;
constexpr uint32_t kBuiltinSubscriptionsSecureDetector = 1u << 19;
constexpr uint32_t kBuiltinParticipantMessageSecureWriter = 1u << 20;
constexpr uint32_t kBuiltinParticipantMessageSecureReader = 1u << 21;

/* The participant security attributes announced with a participant (its first security
 * information word): what of its traffic it protects. */
constexpr uint32_t kParticipantSecurityRtpsProtected = 0x1u;
constexpr uint32_t kParticipantSecurityDiscoveryProtected = 0x2u;
constexpr uint32_t kParticipantSecurityLivelinessProtected = 0x4u;

/* Protection of one writer's or reader's serialized payloads (with their encapsulation header). */
class PayloadProtection {
public:
    virtual ~PayloadProtection() = default;
    /* The protected form of what `writer` writes; false fails the write. */
    virtual bool encode(const Guid &writer, const uint8_t *payload, std::size_t size, std::vector<uint8_t> *out) = 0;
    /* The plain form of what `writer` sent `reader`; false when it does not verify: the change is
     * then dropped as if it had never arrived (a reliable writer repairs it). */
    virtual bool decode(const Guid &reader, const Guid &writer, const uint8_t *payload, std::size_t size,
                        std::vector<uint8_t> *out) = 0;
};

enum class SecureChannel : uint8_t { Stateless, VolatileSecure };

class SecurityHooks {
public:
    virtual ~SecurityHooks() = default;
    /* A remote participant was discovered: true when its endpoints may be matched at once;
     * otherwise they are matched when Participant::setAuthenticated names it. */
    virtual bool onParticipantDiscovered(const disc::ParticipantData &data) = 0;
    /* A remote participant is gone (left, lease ran out, ignored). */
    virtual void onParticipantLost(const GuidPrefix &prefix) = 0;
    /* A remote participant that is known but not let in announced itself again: it is alive, so
     * an authentication that was given up (its messages were lost) may begin again. */
    virtual void onParticipantAnnouncedAgain(const GuidPrefix & /*prefix*/) {}
    /* A message of a builtin secure channel from a remote participant (the serialized payload). */
    virtual void onMessage(SecureChannel channel, const GuidPrefix &source, const uint8_t *payload,
                           std::size_t size) = 0;
    /* A remote writer or reader of an admitted participant was announced: false when the
     * participant's permissions do not allow it (it is then neither known nor matched). */
    virtual bool onRemoteEndpoint(const disc::EndpointData & /*data*/) { return true; }
    /* A local user writer or reader with a topic was created (`created`) or deleted (only the
     * GUID is given then); called on the creating or deleting thread, without engine locks. */
    virtual void onLocalEndpoint(const disc::EndpointData & /*data*/, bool /*created*/) {}
    /* A local user writer or reader (`writer`: a writer) matched (`matched`) or unmatched a
     * remote endpoint, after discovery's QoS and partition match. May be called on the thread
     * creating the local endpoint, which may hold the library's locks: nothing is to be sent
     * from here. */
    virtual void onEndpointMatched(const Guid & /*local*/, bool /*writer*/, const Guid & /*remote*/,
                                   bool /*matched*/)
    {
    }
    /* Called on the event thread every securityTickPeriod: resends what is unanswered. */
    virtual void onTick() {}

    /* Whole-message protection: whether every outgoing message is protected, except those that
     * carry only the clear channels' submessages (participant announcements, the stateless and
     * the volatile secure channel). Incoming messages are then taken only protected, or of the
     * clear channels only. */
    virtual bool protectsMessages() { return false; }
    /* The protected form (the plain header, SRTPS_PREFIX, SEC_BODY, SRTPS_POSTFIX) of a whole
     * message; false: it is not sent. */
    virtual bool encodeMessage(const uint8_t * /*message*/, std::size_t /*size*/, std::vector<uint8_t> * /*out*/)
    {
        return false;
    }
    /* The plain message of a protected one from `source`; false: it is dropped (and counted). */
    virtual bool decodeMessage(const GuidPrefix & /*source*/, const uint8_t * /*message*/, std::size_t /*size*/,
                               std::vector<uint8_t> * /*out*/)
    {
        return false;
    }
    /* Submessage protection: the secure form (SEC_PREFIX, SEC_BODY, SEC_POSTFIX) of one
     * submessage (its header included) of a local writer (`writer`) or reader whose
     * configuration asks for it, sent to `remote`: the participant an INFO_DST before it names
     * (unknown prefix: every matched one) and the remote endpoint it names (unknown entity id:
     * every one of that participant); false: the message is not sent. */
    virtual bool encodeSubmessage(const Guid & /*endpoint*/, bool /*writer*/, const Guid & /*remote*/,
                                  const uint8_t * /*submessage*/, std::size_t /*size*/,
                                  std::vector<uint8_t> * /*out*/)
    {
        return false;
    }
    /* The plain submessage of a secure one (SEC_PREFIX to the end of SEC_POSTFIX) from
     * `source`; false: it is dropped (and counted). */
    virtual bool decodeSubmessage(const GuidPrefix & /*source*/, const uint8_t * /*secure*/, std::size_t /*size*/,
                                  std::vector<uint8_t> * /*out*/)
    {
        return false;
    }
    /* Whether the builtin volatile secure channel's writer and reader protect their
     * submessages (under key material each peer's handshake gives, so that the participant
     * crypto tokens they carry need no key exchanged before): their peers' submessages are then
     * taken only protected, and their writer announces to each reader on its own. */
    virtual bool protectsVolatileChannel() { return false; }
    /* Octets the transports' largest message leaves for protection (writers size their
     * messages and fragments below it). */
    virtual std::size_t protectionReserve() { return 0; }

    /* Whether the writers (`writer`) or readers of the topic are discovered through the secure
     * publication and subscription endpoints only: a local one is announced there and never on
     * the plain ones, and a remote one announced on a plain endpoint is not taken. */
    virtual bool discoveryProtected(const std::string & /*topicName*/, bool /*writer*/) { return false; }
};

}  // namespace vox::rtps

#endif
