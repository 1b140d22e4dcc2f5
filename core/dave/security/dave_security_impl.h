/* The presentation layer's side of a secure participant's security layer (C++ only): the table
 * the library installs, seen by the engine as its security hooks and as the payload protection
 * of the writers and readers whose topics protect payloads. */
#ifndef daduvoriraz_dave_security_impl_h
#define daduvoriraz_dave_security_impl_h

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "dave/participant/dave_participant_impl.h"
#include "dave/security/dave_security.h"
#include "rtps/rtps_participant.h"
#include "rtps/rtps_security.h"

namespace vox::dave {

// The engine reaches this class through the virtual calls of ParticipantSecurity. Most of the
// event methods only notify, but onParticipantDiscovered and onRemoteEndpoint return a bool, so
// for those two the caller gets an answer back and not just a delivery.
class SecurityBridge final : public ParticipantSecurity {
public:
    explicit SecurityBridge(const DAVESecurityHooks &hooks);

    bool onParticipantDiscovered(const disc::ParticipantData &data) override;
    void onParticipantLost(const rtps::GuidPrefix &prefix) override;
    void onParticipantAnnouncedAgain(const rtps::GuidPrefix &prefix) override;
    void onMessage(rtps::SecureChannel channel, const rtps::GuidPrefix &source, const uint8_t *payload,
                   std::size_t size) override;
    bool onRemoteEndpoint(const disc::EndpointData &data) override;
    void onLocalEndpoint(const disc::EndpointData &data, bool created) override;
    void onEndpointMatched(const rtps::Guid &local, bool writer, const rtps::Guid &remote, bool matched) override;
    void onTick() override;
    bool protectsMessages() override;
    // The input is const and the result goes into a vector the caller supplies, so encoding never
    // happens in place and the output may differ in length from size.
    bool encodeMessage(const uint8_t *message, std::size_t size, std::vector<uint8_t> *out) override;
    bool decodeMessage(const rtps::GuidPrefix &source, const uint8_t *message, std::size_t size,
                       std::vector<uint8_t> *out) override;
    // Unlike encodeMessage, which is given no destination, this call receives the local endpoint
    // and the remote one, so its result can depend on the pair.
    bool encodeSubmessage(const rtps::Guid &endpoint, bool writer, const rtps::Guid &remote, const uint8_t *submessage,
                          std::size_t size, std::vector<uint8_t> *out) override;
    bool protectsVolatileChannel() override;
    bool decodeSubmessage(const rtps::GuidPrefix &source, const uint8_t *secure, std::size_t size,
                          std::vector<uint8_t> *out) override;
    std::size_t protectionReserve() override;
    bool discoveryProtected(const std::string &topicName, bool writer) override;

    bool submessageProtection(const std::string &topicName, bool writer) override;
    // Returned as a shared pointer: a writer or reader that keeps it shares ownership, so the
    // protection object can outlive this bridge.
    std::shared_ptr<rtps::PayloadProtection> payloadProtection(const std::string &topicName, bool writer) override;
    void configure(rtps::ParticipantConfig *config) override;

    // A reference to the member, valid only as long as the bridge itself.
    const DAVESecurityHooks &hooks() const { return hooks_; }

private:
    // Held by value, so the caller's structure need not outlive the constructor call.
    DAVESecurityHooks hooks_;
    std::vector<uint8_t> identityToken_;
    std::vector<uint8_t> permissionsToken_;
    std::shared_ptr<rtps::PayloadProtection> protection_;
};

}  // namespace vox::dave

#endif
