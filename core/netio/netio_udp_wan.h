/* The UDPv4 WAN transport: RTPS over UDPv4 between hosts behind address translation (NAT).
 *
 * Locators are of kind kLocatorKindUdpv4Wan. Their port is the RTPS port (the port formula's);
 * their 16 address octets say where that port is reached from outside:
 *   octets 0-7    the WAN id of the transport that owns the locator (0: unknown, a peer given by
 *                 address only; any other value, 0xff first too: such a locator is no multicast
 *                 group, see isMulticastLocator),
 *   octets 8-9    flags (kWanFlagPublic: the address is a public address the owner was given),
 *   octets 10-11  the UDP port (network order) at that address (0: not known),
 *   octets 12-15  the IPv4 address (network order).
 * A port of the transport maps to a UDP port bound on the host ("host" port) and the UDP port the
 * NAT forwards to it ("public" port): explicit mappings of an RTPS port come first, then the default
 * mapping, which shifts every RTPS port by the same amounts, then the port offset.
 *
 * Binding pings: every binding-ping period the transport sends a small datagram (not RTPS) from
 * each of its receive ports to every destination it sends to. The receiver learns, per WAN id and
 * RTPS port of the sender, the address the ping came from (the sender's NAT binding), answers it
 * from the port it arrived on, and afterwards sends to that sender through the learned address:
 * this is how a participant with no public address is reached. An answer tells the pinging side
 * that the destination answers; a destination that has not answered within the mapping expiration
 * becomes unreachable (reported to the listener and logged) until it answers again, and a learned
 * binding not refreshed within the expiration is forgotten. A thread of the transport sends the
 * pings. */
#ifndef daduvoriraz_netio_udp_wan_h
#define daduvoriraz_netio_udp_wan_h

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "netio/netio_udp.h"

namespace vox::netio {

constexpr int32_t kLocatorKindUdpv4Wan = 0x1000001;
constexpr uint16_t kWanFlagPublic = 0x1;

using WanId = std::array<uint8_t, 8>;

struct WanPortMapping {
    int32_t rtps = 0;
    uint16_t host = 0;
    uint16_t publicPort = 0;
};

/* Reachability changes of the destinations the transport pings; called on the ping thread. */
class WanReachabilityListener {
public:
    virtual ~WanReachabilityListener() = default;
    virtual void onReachabilityChanged(const Locator &destination, bool reachable) = 0;
};

struct UdpWanTransportProperty {
    /* Sockets, interfaces and receive threads as for UDPv4 (multicast is not used). */
    UdpTransportProperty udp;
    WanId wanId{};
    /* The address the NAT forwards to this host; without it the interfaces' addresses are
     * announced. */
    bool hasPublicAddress = false;
    uint32_t publicAddress = 0; /* host order */
    /* Explicit mappings; `hasDefaultMapping` makes `defaultMapping` shift every other port. */
    std::vector<WanPortMapping> mappings;
    bool hasDefaultMapping = false;
    WanPortMapping defaultMapping;
    /* Added to the RTPS port when no mapping applies (host and public port alike). */
    int32_t portOffset = 125;
    /* 0: no binding pings. */
    std::chrono::milliseconds bindingPingPeriod{1000};
    /* 0: destinations and bindings never expire. */
    std::chrono::milliseconds bindingMappingExpiration{0};
    WanReachabilityListener *listener = nullptr;
};

/* What the transport knows of one destination it pings. */
struct WanDestinationState {
    Locator destination;
    bool answered = false;  /* an answer came at least once */
    bool reachable = true;  /* answered within the expiration (or not expired yet) */
    uint64_t pingsSent = 0;
    uint64_t answersReceived = 0;
};

/* A binding learned from a remote's binding pings: datagrams to the remote's RTPS port go to the
 * address and port its pings came from, sent from the receive port that heard them. */
struct WanBindingState {
    WanId remote{};
    uint32_t rtpsPort = 0;
    uint32_t observedIpv4 = 0; /* host order */
    uint16_t observedPort = 0;
    uint32_t receivePort = 0; /* RTPS port of the receive resource that heard the ping */
    std::chrono::milliseconds age{0};
};

/* NULL (logged) when no interface is selected or a socket cannot be made. */
VOXDllExport std::unique_ptr<Transport> createUdpv4WanTransport(const UdpWanTransportProperty &property);

/* The host and public UDP ports of an RTPS port under the property's mappings; false when the
 * result is no UDP port. */
VOXDllExport bool wanPortsOf(const UdpWanTransportProperty &property, uint32_t rtpsPort, uint16_t *host,
                             uint16_t *publicPort);

/* The WAN locator of an owner's RTPS port reached at (address, port). */
VOXDllExport Locator makeWanLocator(const WanId &id, uint16_t flags, uint32_t ipv4HostOrder, uint16_t udpPort,
                                    uint32_t rtpsPort);

/* Whether a locator names a multicast group: its address is one (isMulticastAddress), except for
 * a WAN locator, whose first octets are its owner's WAN id (0xff first too): its IPv4 address
 * alone tells. */
VOXDllExport bool isMulticastLocator(const Locator &locator);

/* Switches binding pings (sending and answering) of a WAN transport on or off; false for other
 * transports. */
VOXDllExport bool setWanBindingPingGeneration(Transport *transport, bool enabled);
/* The destinations a WAN transport pings (empty for other transports). */
VOXDllExport std::vector<WanDestinationState> wanDestinations(Transport *transport);
/* The bindings the transport holds now (none when it is not a WAN transport). */
VOXDllExport std::vector<WanBindingState> wanBindings(Transport *transport);
/* Whether a WAN transport last heard from the owner of this locator within the expiration:
 * true for locators it does not ping and for other transports. */
VOXDllExport bool isWanLocatorReachable(Transport *transport, const Locator &locator);
/* Whether the owner of this locator answers a WAN transport: it answered the transport's pings to
 * it within the expiration, or pinged the transport from that RTPS port within it (a binding the
 * transport learned and still keeps). False for other transports. */
VOXDllExport bool isWanLocatorAnswering(Transport *transport, const Locator &locator);

}  // namespace vox::netio

#endif
