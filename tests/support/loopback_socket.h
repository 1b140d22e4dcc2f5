// A plain UDP socket on loopback, for tests that talk RTPS to a participant by hand: it sends
// datagrams to a participant's locator and receives what the participant sends back.
#ifndef redevadi_tests_support_loopback_socket_h
#define redevadi_tests_support_loopback_socket_h

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "netio/netio_locator.h"

namespace testsupport {

/* A UDP socket on loopback, on `port` (0: any). */
class LoopbackSocket {
public:
    using Bytes = std::vector<uint8_t>;

    explicit LoopbackSocket(uint16_t port = 0)
    {
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
            socklen_t size = sizeof address;
            getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &size);
            port_ = ntohs(address.sin_port);
        }
    }
    ~LoopbackSocket()
    {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    LoopbackSocket(const LoopbackSocket &) = delete;
    LoopbackSocket &operator=(const LoopbackSocket &) = delete;
    bool bound() const { return port_ != 0; }
    vox::netio::Locator locator() const { return vox::netio::makeUdpv4Locator(0x7f000001u, port_); }
    void sendTo(const vox::netio::Locator &to, const Bytes &message) const
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(to.port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        (void)sendto(fd_, message.data(), message.size(), 0, reinterpret_cast<sockaddr *>(&address), sizeof address);
    }
    /* The next datagram within `wait`, empty when none came. */
    Bytes receive(std::chrono::milliseconds wait) const
    {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(wait.count())) <= 0) {
            return {};
        }
        Bytes b(65536);
        const ssize_t n = recv(fd_, b.data(), b.size(), 0);
        b.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return b;
    }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

}  // namespace testsupport

#endif
