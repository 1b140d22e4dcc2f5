#include "netio/netio_locator.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>

namespace vox::netio {

Locator makeUdpv4Locator(uint32_t ipv4HostOrder, uint32_t port)
{
    Locator locator;
    locator.kind = kLocatorKindUdpv4;
    locator.port = port;
    locator.address[12] = static_cast<uint8_t>(ipv4HostOrder >> 24);
    locator.address[13] = static_cast<uint8_t>(ipv4HostOrder >> 16);
    locator.address[14] = static_cast<uint8_t>(ipv4HostOrder >> 8);
    locator.address[15] = static_cast<uint8_t>(ipv4HostOrder);
    return locator;
}

bool parseAddress(const char *text, Address *address, bool *isV6)
{
    if (text == nullptr || address == nullptr) {
        return false;
    }
    Address result{};
    in_addr v4{};
    if (inet_pton(AF_INET, text, &v4) == 1) {
        std::memcpy(result.data() + 12, &v4, 4);
        *address = result;
        if (isV6 != nullptr) {
            *isV6 = false;
        }
        return true;
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, text, &v6) == 1) {
        std::memcpy(result.data(), &v6, 16);
        *address = result;
        if (isV6 != nullptr) {
            *isV6 = true;
        }
        return true;
    }
    return false;
}

bool isIpv4Address(const Address &address)
{
    for (int i = 0; i < 12; ++i) {
        if (address[i] != 0) {
            return false;
        }
    }
    return true;
}

uint32_t ipv4OfAddress(const Address &address)
{
    return (static_cast<uint32_t>(address[12]) << 24) | (static_cast<uint32_t>(address[13]) << 16) |
           (static_cast<uint32_t>(address[14]) << 8) | static_cast<uint32_t>(address[15]);
}

std::string addressToString(const Address &address, int32_t kind)
{
    char text[INET6_ADDRSTRLEN] = {0};
    const bool v4 = kind == kLocatorKindUdpv4 || (kind != kLocatorKindUdpv6 && isIpv4Address(address));
    if (v4) {
        inet_ntop(AF_INET, address.data() + 12, text, sizeof(text));
    } else {
        inet_ntop(AF_INET6, address.data(), text, sizeof(text));
    }
    return text;
}

std::string locatorToString(const Locator &locator)
{
    const char *scheme = "invalid";
    switch (locator.kind) {
    case kLocatorKindUdpv4: scheme = "udpv4"; break;
    case kLocatorKindUdpv6: scheme = "udpv6"; break;
    case kLocatorKindShmem: scheme = "shmem"; break;
    case kLocatorKindIntra: scheme = "intra"; break;
    default: break;
    }
    std::string text = scheme;
    text += "://";
    if (locator.kind == kLocatorKindUdpv6) {
        text += "[" + addressToString(locator.address, locator.kind) + "]";
    } else {
        text += addressToString(locator.address);
    }
    text += ":" + std::to_string(locator.port);
    return text;
}

bool isMulticastAddress(const Address &address)
{
    if (address[0] == 0xff) {
        return true;
    }
    return isIpv4Address(address) && (address[12] & 0xf0) == 0xe0;
}

int64_t metatrafficMulticastPort(const WellKnownPorts &ports, int32_t domainId)
{
    return int64_t{ports.portBase} + int64_t{ports.domainIdGain} * domainId + ports.builtinMulticastPortOffset;
}

int64_t userMulticastPort(const WellKnownPorts &ports, int32_t domainId)
{
    return int64_t{ports.portBase} + int64_t{ports.domainIdGain} * domainId + ports.userMulticastPortOffset;
}

int64_t metatrafficUnicastPort(const WellKnownPorts &ports, int32_t domainId, int32_t participantIndex)
{
    return int64_t{ports.portBase} + int64_t{ports.domainIdGain} * domainId +
           int64_t{ports.participantIdGain} * participantIndex + ports.builtinUnicastPortOffset;
}

int64_t userUnicastPort(const WellKnownPorts &ports, int32_t domainId, int32_t participantIndex)
{
    return int64_t{ports.portBase} + int64_t{ports.domainIdGain} * domainId +
           int64_t{ports.participantIdGain} * participantIndex + ports.userUnicastPortOffset;
}

bool isUdpPort(int64_t port)
{
    return port > 0 && port <= 65535;
}

int32_t maxParticipantIndex(const WellKnownPorts &ports)
{
    if (ports.portBase > 65534 || ports.participantIdGain < 1 || ports.domainIdGain < 1) {
        return -1;
    }
    int32_t max;
    if (ports.domainIdGain > ports.participantIdGain) {
        max = ports.domainIdGain / ports.participantIdGain - 1;
    } else {
        max = (65535 - ports.portBase) / ports.participantIdGain - 1;
        if (max < 0) {
            return -1;
        }
    }
    const int32_t largestOffset = ports.builtinUnicastPortOffset > ports.userUnicastPortOffset
                                      ? ports.builtinUnicastPortOffset
                                      : ports.userUnicastPortOffset;
    if (ports.participantIdGain < largestOffset) {
        max -= largestOffset / ports.participantIdGain;
    }
    return max;
}

}  // namespace vox::netio
