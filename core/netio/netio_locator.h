/* Locators, transport addresses and the well-known port formula of the RTPS engine. */
#ifndef daduvoriraz_netio_locator_h
#define daduvoriraz_netio_locator_h

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "osapi/osapi_dll.h"

namespace vox::netio {

/* Locator kinds. They are also the class ids of the builtin transports; UDPv4 and UDPv6 are the
 * kinds the RTPS wire protocol defines, intra-process and shared memory are the product's own. */
constexpr int32_t kLocatorKindInvalid = -1;
constexpr int32_t kLocatorKindReserved = 0;
constexpr int32_t kLocatorKindUdpv4 = 1;
constexpr int32_t kLocatorKindUdpv6 = 2;
constexpr int32_t kLocatorKindIntra = 3;
constexpr int32_t kLocatorKindShmem = 0x1000000;

/* 16-octet transport address; an IPv4 address sits in the last four octets, network order. */
using Address = std::array<uint8_t, 16>;

struct Locator {
    int32_t kind = kLocatorKindInvalid;
    uint32_t port = 0;
    Address address{};

    bool operator==(const Locator &) const = default;
    auto operator<=>(const Locator &) const = default;
};

VOXDllExport Locator makeUdpv4Locator(uint32_t ipv4HostOrder, uint32_t port);

/* Parses an IPv4 dotted quad or an IPv6 text address (no host-name resolution). `isV6` tells
 * which one it was. */
VOXDllExport bool parseAddress(const char *text, Address *address, bool *isV6);
/* Text of an address of the given locator kind; for another kind, the IPv4 form when the first
 * twelve octets are zero and the IPv6 form otherwise. */
VOXDllExport std::string addressToString(const Address &address, int32_t kind = kLocatorKindInvalid);
/* "udpv4://127.0.0.1:7410" style text, for logs and tests. */
VOXDllExport std::string locatorToString(const Locator &locator);

/* An IPv6 multicast address (first octet 0xff) or an IPv4 one in 224.0.0.0/4. */
VOXDllExport bool isMulticastAddress(const Address &address);
VOXDllExport bool isIpv4Address(const Address &address);
VOXDllExport uint32_t ipv4OfAddress(const Address &address);

/* The port formula of the RTPS protocol: base, gains and offsets of the metatraffic (builtin) and
 * user ports. */
struct WellKnownPorts {
    int32_t portBase = 7400;
    int32_t domainIdGain = 250;
    int32_t participantIdGain = 2;
    int32_t builtinMulticastPortOffset = 0;
    int32_t builtinUnicastPortOffset = 10;
    int32_t userMulticastPortOffset = 1;
    int32_t userUnicastPortOffset = 11;
};

/* The interoperable default and the product's backwards-compatible set. */
constexpr WellKnownPorts kInteroperableWellKnownPorts{7400, 250, 2, 0, 10, 1, 11};
constexpr WellKnownPorts kBackwardsCompatibleWellKnownPorts{7400, 10, 1000, 2, 0, 1, 3};

/* The four ports, computed in 64-bit signed arithmetic from the 32-bit values. */
VOXDllExport int64_t metatrafficMulticastPort(const WellKnownPorts &ports, int32_t domainId);
VOXDllExport int64_t userMulticastPort(const WellKnownPorts &ports, int32_t domainId);
VOXDllExport int64_t metatrafficUnicastPort(const WellKnownPorts &ports, int32_t domainId, int32_t participantIndex);
VOXDllExport int64_t userUnicastPort(const WellKnownPorts &ports, int32_t domainId, int32_t participantIndex);

/* A port usable by UDP: 1 to 65535. */
VOXDllExport bool isUdpPort(int64_t port);

/* Largest participant index the ports allow on one host, or -1 when they allow none. */
VOXDllExport int32_t maxParticipantIndex(const WellKnownPorts &ports);

}  // namespace vox::netio

#endif
