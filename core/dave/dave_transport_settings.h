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
    int32_t multicastEnabled;
    int32_t multicastTtl;
    int32_t multicastLoopbackDisabled;
    char allowInterfaces[DAVE_TRANSPORT_INTERFACE_LIST_SIZE];
};

struct DAVEShmemTransportSettings {
    int32_t enabled;
    int32_t messageSizeMax;
    int32_t receivedMessageCountMax;
    int32_t receiveBufferSize;
};

struct DAVEBuiltinTransportSettings {
    struct DAVEUdpTransportSettings udpv4;
    struct DAVEUdpTransportSettings udpv6;
    struct DAVEShmemTransportSettings shmem;
    int32_t intraEnabled;
    /* Prefix of the transports' receive-thread names ("rTr" and the participant's id). */
    char threadNamePrefix[DAVE_TRANSPORT_THREAD_PREFIX_SIZE];
    /* Microseconds a receive thread keeps looking for the next message before it sleeps (0:
     * sleeps at once): an answer then arrives without a wake-up, for a processor kept busy. */
    int32_t receivePollMicroseconds;
};

#endif
