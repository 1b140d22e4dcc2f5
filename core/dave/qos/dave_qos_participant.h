/* Participant records of the presentation layer filled from the participant's QoS policies. */
#ifndef daduvoriraz_dave_qos_participant_h
#define daduvoriraz_dave_qos_participant_h

#include "osapi/osapi_types.h"
#include "dave/qos/dave_qos_participant_limits.h"

/* How the participant's GUID prefix is chosen and whether RTPS messages carry a CRC. A zero id
 * word is chosen automatically by `autoIdKind` (0 from an IP address, 1 from a MAC address, 2 from
 * a UUID). Flags are 0 or 1. */
struct DAVEParticipantFacadeProperty {
    int32_t autoIdKind;
    uint32_t hostId;
    uint32_t appId;
    uint32_t instanceId;
    int32_t computeCrc;
    int32_t checkCrc;
    struct DAVEParticipantFacadeThreads threads;
};

#endif
