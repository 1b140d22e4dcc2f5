/* The builtin UDP transports (IPv4 and IPv6). */
#ifndef daduvoriraz_netio_udp_h
#define daduvoriraz_netio_udp_h

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "osapi/osapi_spawn.hpp"
#include "netio/netio_transport.h"

namespace vox::netio {

struct UdpTransportProperty {
    /* Largest datagram: 65507 for UDPv4, 65487 for UDPv6 by default (0: the family's default). */
    std::size_t messageSizeMax = 0;
    /* Size of each receive buffer: a datagram up to it is taken whole, though longer than
     * messageSizeMax (a peer may send larger messages than this transport does); a longer one is
     * counted as truncated and dropped. 0, or less than messageSizeMax: messageSizeMax. At most
     * the family's largest datagram. */
    std::size_t receiveBufferSize = 0;
    /* Socket buffer sizes asked of the system (forced beyond the system's limit when the process
     * may). 0: the system's default for sending; for receiving, 4 MiB asked for without force, so
     * that a burst from a fast writer is not lost while the receive thread is briefly held up
     * (the system's limit, net.core.rmem_max, caps it). What the system granted is logged. */
    int sendSocketBufferSize = 0;
    int receiveSocketBufferSize = 0;
    /* Interfaces to use, by address text or interface name. Empty: every interface that is up,
     * loopback only when there is no other. */
    std::vector<std::string> interfaceAllowList;
    /* Interface for sending multicast, by address text or name; empty: the first selected
     * interface that can multicast (UDPv6: loopback only when no other interface is selected,
     * as IPv6 multicast is not routed over it). */
    std::string multicastInterface;
    int multicastTtl = 1;
    bool multicastLoopback = true;
    /* Test hook: every outgoing datagram is dropped with this probability (per mille), from a
     * pseudo-random sequence seeded with dropSeed. 0 switches the hook off. */
    unsigned dropPermille = 0;
    uint32_t dropSeed = 1;
    /* How long a receive thread keeps looking for the next datagram, without blocking and giving
     * its processor away between looks, after it has handed datagrams on, before it blocks. A
     * reply that comes within it is taken without a thread wake-up, which on a busy or virtual
     * machine costs tens of microseconds; an idle thread does not poll. 0 (the default): block
     * at once. For request/reply latency: it cost half the throughput of a writer that waits
     * for acknowledgments (keep-all history) on a loaded machine, so it is off by default. */
    std::chrono::microseconds receivePollTime{0};
    /* Transport priority to the IP TOS octet (IPv6: traffic class) of each datagram: the bits of
     * the priority the mask selects, scaled from their range (0 to the mask shifted down to its
     * lowest bit) onto mappingLow..mappingHigh. Mask 0: datagrams keep the system's TOS (0). */
    uint32_t transportPriorityMask = 0;
    int32_t transportPriorityMappingLow = 0;
    int32_t transportPriorityMappingHigh = 255;
    /* Prefix of the receive threads' names (at most 8 characters are kept). */
    std::string threadNamePrefix = "rR";
    /* How the receive threads are made (thread factory, priority, stack, CPU set, hooks). */
    osapi::ThreadSettings receiveThread;
};

/* Creates the UDPv4 or UDPv6 transport; NULL (logged) when its send socket cannot be created or
 * no interface is selected. */
VOXDllExport std::unique_ptr<Transport> createUdpv4Transport(const UdpTransportProperty &property);
VOXDllExport std::unique_ptr<Transport> createUdpv6Transport(const UdpTransportProperty &property);

/* Changes the drop hook of a UDP transport at run time (tests). False for other transports. */
VOXDllExport bool setUdpDropPermille(Transport *transport, unsigned permille);
/* The number of UDP transports whose drop hook is on (it may count one whose construction
 * failed): while it is 0 no transport drops. */
extern VOXDllVariable std::atomic<unsigned> g_udpDropping;
/* The drop hook's probability of a UDP transport (per mille); 0 for other transports. */
VOXDllExport unsigned udpTransportDropPermille(const Transport *transport);
/* The same, inline: asked for every message a write hands to a participant of this process,
 * which almost never runs with a transport that drops. */
inline unsigned udpDropPermille(const Transport *transport)
{
    return g_udpDropping.load(std::memory_order_relaxed) == 0 ? 0 : udpTransportDropPermille(transport);
}
/* The smallest receive socket buffer (octets) the system granted the ports of a UDP transport; 0
 * for another transport or before a port is open. */
VOXDllExport std::size_t udpReceiveBufferSize(const Transport *transport);

/* The TOS octet (0 to 255) a datagram sent with `priority` carries under the mask and mapping of
 * `property`; -1 when the mask is 0 (datagrams are not marked). */
VOXDllExport int udpTrafficClass(const UdpTransportProperty &property, int32_t priority);

/* The largest UDP payload that reaches a UDPv4 or UDPv6 locator in one frame of the link the
 * system routes it over (the route's MTU less the IP and UDP headers); 0 when it cannot be told
 * (another kind of locator, no route). Asks the system each time: callers keep the answer. */
VOXDllExport std::size_t udpLinkPayloadMax(const Locator &locator);

/* Test hooks of a UDP transport (false for other transports). The fake address, while set, is the
 * one address its unicast locators name (NULL removes it). An interface set down is left out of
 * the unicast locators until it is set up again; false when the transport has no interface of
 * that name. */
VOXDllExport bool setUdpFakeAddress(Transport *transport, const Address *address);
VOXDllExport bool setUdpInterfaceStatus(Transport *transport, const std::string &name, bool up);

}  // namespace vox::netio

#endif
