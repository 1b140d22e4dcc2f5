// The socket buffers a participant's UDPv4 sockets get: the builtin transport's default sizes, or
// the sizes its properties give, as the system reports them on the sockets themselves.
#include <dirent.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "redevadi.h"
#include "test_support.h"

namespace {

int optionOf(int fd, int option)
{
    int value = 0;
    socklen_t length = sizeof(value);
    return getsockopt(fd, SOL_SOCKET, option, &value, &length) == 0 ? value : -1;
}

bool isUdpv4Socket(int fd)
{
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    return optionOf(fd, SO_TYPE) == SOCK_DGRAM &&
           getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0 && address.ss_family == AF_INET;
}

std::set<int> udpv4Sockets()
{
    std::set<int> fds;
    DIR *dir = opendir("/proc/self/fd");
    if (dir == nullptr) {
        return fds;
    }
    while (dirent *entry = readdir(dir)) {
        const int fd = std::atoi(entry->d_name);
        if (fd > 2 && fd != dirfd(dir) && isUdpv4Socket(fd)) {
            fds.insert(fd);
        }
    }
    closedir(dir);
    return fds;
}

/* What the system reports for a socket buffer asked for as the transport asks for a configured
 * size: set, then forced when the process may and the system capped it. */
int reported(int option, int size)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        return -1;
    }
    (void) setsockopt(fd, SOL_SOCKET, option, &size, sizeof(size));
    if (optionOf(fd, option) / 2 < size) {
        const int forced = option == SO_RCVBUF ? SO_RCVBUFFORCE : SO_SNDBUFFORCE;
        (void) setsockopt(fd, SOL_SOCKET, forced, &size, sizeof(size));
    }
    const int value = optionOf(fd, option);
    ::close(fd);
    return value;
}

/* The receive and send buffer sizes of the UDPv4 sockets a participant made with `qos`. */
struct Buffers {
    std::multiset<int> receive;
    std::multiset<int> send;
};

Buffers buffersOfParticipant(DDS_DomainParticipantQos *qos)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    const std::set<int> before = udpv4Sockets();
    DDS_DomainParticipant *participant =
            DDS_DomainParticipantFactory_create_participant(factory, 31, qos, nullptr, DDS_STATUS_MASK_NONE);
    EXPECT_NE(participant, nullptr);
    Buffers buffers;
    for (int fd : udpv4Sockets()) {
        if (before.count(fd) == 0) {
            buffers.receive.insert(optionOf(fd, SO_RCVBUF));
            buffers.send.insert(optionOf(fd, SO_SNDBUF));
        }
    }
    if (participant != nullptr) {
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
    }
    return buffers;
}

TEST(UdpSocketBuffers, FollowTheTransportDefaultAndItsProperties)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    ASSERT_NE(factory, nullptr);
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    ASSERT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos), DDS_RETCODE_OK);
    qos.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;

    // The builtin UDPv4 transport's default: 131072 bytes each way.
    const Buffers defaults = buffersOfParticipant(&qos);
    ASSERT_FALSE(defaults.receive.empty());
    EXPECT_GE(defaults.receive.count(reported(SO_RCVBUF, 131072)), 1u);
    EXPECT_EQ(defaults.receive.count(reported(SO_RCVBUF, 65536)), 0u);
    EXPECT_GE(defaults.send.count(reported(SO_SNDBUF, 131072)), 1u);

    // The properties set them.
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_assert_property(
                      &qos.property, "dds.transport.UDPv4.builtin.recv_socket_buffer_size", "65536", DDS_BOOLEAN_FALSE),
              DDS_RETCODE_OK);
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_assert_property(
                      &qos.property, "dds.transport.UDPv4.builtin.send_socket_buffer_size", "98304", DDS_BOOLEAN_FALSE),
              DDS_RETCODE_OK);
    const Buffers configured = buffersOfParticipant(&qos);
    ASSERT_FALSE(configured.receive.empty());
    EXPECT_GE(configured.receive.count(reported(SO_RCVBUF, 65536)), 1u);
    EXPECT_EQ(configured.receive.count(reported(SO_RCVBUF, 131072)), 0u);
    EXPECT_GE(configured.send.count(reported(SO_SNDBUF, 98304)), 1u);
    EXPECT_EQ(configured.send.count(reported(SO_SNDBUF, 131072)), 0u);
    DDS_DomainParticipantQos_finalize(&qos);
}

}  // namespace
