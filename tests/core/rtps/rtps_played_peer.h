/* A remote participant the test plays: a UDP socket of its own on loopback, where what our
 * participant sends it arrives, and the announcement of a participant at that socket, handed to
 * our participant's receive path. */
#ifndef rtps_played_peer_h
#define rtps_played_peer_h

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "loopback_socket.h"
#include "rtps/discovery/disc_data.h"
#include "rtps/rtps_message.h"
#include "rtps/rtps_participant.h"

namespace testsupport {

class PlayedPeer {
public:
    PlayedPeer(const vox::rtps::GuidPrefix &prefix, int32_t domain, uint32_t builtinEndpoints)
        : here(socket_.locator())
    {
        data.guid = vox::rtps::Guid{prefix, vox::rtps::kEntityIdParticipant};
        data.hasDomainId = true;
        data.domainId = static_cast<uint32_t>(domain);
        data.metatrafficUnicast = {here};
        data.defaultUnicast = {here};
        data.builtinEndpoints = builtinEndpoints;
    }

    bool bound() const { return socket_.bound(); }
    const vox::rtps::GuidPrefix &prefix() const { return data.guid.prefix; }
    /* Its announcement, to everyone or naming `addressee`, handed to `participant`. */
    void announce(vox::rtps::Participant &participant, const vox::rtps::GuidPrefix *addressee = nullptr) const
    {
        const auto spdp = vox::disc::encodeParticipantData(data);
        vox::rtps::MessageBuilder b(prefix());
        if (addressee != nullptr) {
            b.infoDestination(*addressee);
        }
        b.data(vox::rtps::kEntityIdSpdpReader, vox::rtps::kEntityIdSpdpWriter, 1, nullptr, 0, spdp.data(), spdp.size(), false);
        participant.injectDatagram(b.bytes().data(), b.size());
    }
    /* Sends `message` from the peer's socket to `to` (a locator on loopback), as over the wire. */
    void sendTo(const vox::netio::Locator &to, const LoopbackSocket::Bytes &message) const
    {
        socket_.sendTo(to, message);
    }
    /* Hands `take` each datagram that reaches the socket within `within` (bytes, size) until it
     * returns true (then true). */
    template <typename Take>
    bool receive(std::chrono::milliseconds within, Take &&take) const
    {
        using namespace std::chrono;
        const auto deadline = steady_clock::now() + within;
        for (auto now = steady_clock::now(); now < deadline; now = steady_clock::now()) {
            const auto left = std::min(duration_cast<milliseconds>(deadline - now), milliseconds(100));
            const LoopbackSocket::Bytes datagram = socket_.receive(std::max(left, milliseconds(1)));
            if (!datagram.empty() && take(static_cast<const uint8_t *>(datagram.data()), datagram.size())) {
                return true;
            }
        }
        return false;
    }

private:
    LoopbackSocket socket_;

public:
    vox::netio::Locator here{};
    vox::disc::ParticipantData data;
};

}  // namespace testsupport

#endif
