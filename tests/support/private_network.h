// Moving a test into a network namespace of its own, so that what it sends reaches no other
// process on the machine.
#ifndef redevadi_tests_support_private_network_h
#define redevadi_tests_support_private_network_h

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <thread>

namespace testsupport {

/* Moves the calling thread into a network namespace of its own with a loopback interface that is
 * up and can multicast. False when namespaces are not available (no privilege). */
inline bool enterPrivateNetwork()
{
    if (unshare(CLONE_NEWNET) != 0) {
        return false;
    }
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        return false;
    }
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ioctl(fd, SIOCGIFFLAGS, &ifr) == 0;
    ifr.ifr_flags |= IFF_UP | IFF_MULTICAST;
    ok = ok && ioctl(fd, SIOCSIFFLAGS, &ifr) == 0;
    close(fd);
    return ok;
}

/* Runs body on a thread of its own moved into a private network: the namespace belongs to that
 * thread only, so sockets body makes stay in it. False, without running body, when namespaces are
 * not available. */
template <typename Body>
bool runInPrivateNetwork(Body body)
{
    bool entered = false;
    std::thread worker([&] {
        entered = enterPrivateNetwork();
        if (entered) {
            body();
        }
    });
    worker.join();
    return entered;
}

}  // namespace testsupport

#endif
