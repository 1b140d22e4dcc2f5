/* The builtin transports a core participant makes, and their settings, as the API's transport
 * configurator chose them from the participant's QoS and properties. The core participant turns
 * them into the engine's configuration (dave_transport_engine.h) when it starts, and registers the
 * transports it made with the transport configurator under their aliases ("builtin.udpv4",
 * "builtin.udpv6", "builtin.shmem", "builtin.intra"). */
#ifndef daduvoriraz_dave_transport_settings_h
#define daduvoriraz_dave_transport_settings_h

#include "osapi/osapi_types.h"

/* Interface names or addresses joined by ','; empty: every usable interface. */
#define DAVE_TRANSPORT_INTERFACE_LIST_SIZE 512
#define DAVE_TRANSPORT_THREAD_PREFIX_SIZE 9

struct DAVEUdpTransportSettings {
    int32_t enabled;
    int32_t messageSizeMax;
    /* Socket buffer sizes asked of the system; 0 or negative: the transport's choice. */
    int32_t sendSocketBufferSize;
    int32_t receiveSocketBufferSize;
    /* Size of each receive buffer (netio::UdpTransportProperty); 0 or negative: the largest
     * message. */
    int32_t receiveBufferSize;
    int32_t multicastEnabled;
    int32_t multicastTtl;
    int32_t multicastLoopbackDisabled;
    /* Transport priority to the TOS octet of the datagrams (netio::UdpTransportProperty); mask 0:
     * datagrams are not marked. */
    uint32_t transportPriorityMask;
    int32_t transportPriorityMappingLow;
    int32_t transportPriorityMappingHigh;
    char allowInterfaces[DAVE_TRANSPORT_INTERFACE_LIST_SIZE];
};

struct DAVEShmemTransportSettings {
    int32_t enabled;
    int32_t messageSizeMax;
    int32_t receivedMessageCountMax;
    int32_t receiveBufferSize;
};

/* The UDPv4 WAN transport: its UDP settings, the public address the NAT forwards to the host (0:
 * none), its port mappings (the first `mappingCount`; the default mapping, when given, shifts the
 * other ports), the port offset used without a mapping, and the binding-ping period and mapping
 * expiration in milliseconds (0: no pings; no expiration). */
#define DAVE_TRANSPORT_WAN_MAPPING_MAX 64
struct DAVEUdpWanPortMapping {
    int32_t rtps;
    uint16_t host;
    uint16_t publicPort;
};
struct DAVEUdpWanTransportSettings {
    struct DAVEUdpTransportSettings udp;
    uint32_t publicAddress; /* IPv4, host order */
    int32_t hasDefaultMapping;
    struct DAVEUdpWanPortMapping defaultMapping;
    int32_t mappingCount;
    struct DAVEUdpWanPortMapping mappings[DAVE_TRANSPORT_WAN_MAPPING_MAX];
    int32_t portOffset;
    uint32_t bindingPingPeriodMs;
    uint32_t bindingMappingExpirationMs;
    /* The transport's WAN id (all zero: made from the participant's GUID prefix). */
    uint8_t wanId[8];
};

struct DAVEBuiltinTransportSettings {
    struct DAVEUdpTransportSettings udpv4;
    struct DAVEUdpTransportSettings udpv6;
    struct DAVEShmemTransportSettings shmem;
    int32_t intraEnabled;
    /* Prefix of the transports' receive-thread names ("rTr" and the participant's id). */
    char threadNamePrefix[DAVE_TRANSPORT_THREAD_PREFIX_SIZE];
    /* Microseconds a receive thread keeps looking for the next message before it sleeps (0:
     * sleeps at once): an answer then arrives without a wake-up, for a processor kept busy.
     * Read only when receivePollGiven is non-zero; otherwise each transport keeps its own default
     * (the shared-memory receive thread polls a short while, the others sleep at once). */
    int32_t receivePollMicroseconds;
    int32_t receivePollGiven;
    struct DAVEUdpWanTransportSettings udpv4Wan;
};

#endif
