/* A remote participant the test plays: a UDP socket of its own on loopback, where what our
 * participant sends it arrives, and the announcement of a participant at that socket, handed to
 * our participant's receive path. */
#ifndef rtps_played_peer_h
#define rtps_played_peer_h

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>

#include "rtps/discovery/disc_data.h"
#include "rtps/rtps_message.h"
#include "rtps/rtps_participant.h"

namespace testsupport {

class PlayedPeer {
public:
    PlayedPeer(const vox::rtps::GuidPrefix &prefix, int32_t domain, uint32_t builtinEndpoints)
    {
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
            return;
        }
        here.kind = vox::netio::kLocatorKindUdpv4;
        here.port = ntohs(address.sin_port);
        here.address[12] = 127;
        here.address[15] = 1;
        data.guid = vox::rtps::Guid{prefix, vox::rtps::kEntityIdParticipant};
        data.hasDomainId = true;
        data.domainId = static_cast<uint32_t>(domain);
        data.metatrafficUnicast = {here};
        data.defaultUnicast = {here};
        data.builtinEndpoints = builtinEndpoints;
        bound_ = true;
    }
    ~PlayedPeer()
    {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    PlayedPeer(const PlayedPeer &) = delete;
    PlayedPeer &operator=(const PlayedPeer &) = delete;

    bool bound() const { return bound_; }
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
    /* Hands `take` each datagram that reaches the socket within `within` (bytes, size) until it
     * returns true (then true). */
    template <typename Take>
    bool receive(std::chrono::milliseconds within, Take &&take) const
    {
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd pfd{fd_, POLLIN, 0};
            if (poll(&pfd, 1, 100) != 1) {
                continue;
            }
            uint8_t buffer[65536];
            const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
            if (n > 0 && take(static_cast<const uint8_t *>(buffer), static_cast<std::size_t>(n))) {
                return true;
            }
        }
        return false;
    }

    vox::netio::Locator here{};
    vox::disc::ParticipantData data;

private:
    int fd_ = -1;
    bool bound_ = false;
};

}  // namespace testsupport

#endif
