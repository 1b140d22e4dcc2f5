// The participant configuration the RTPS tests start from: discovery over unicast loopback only,
// to participant indexes 0 to 9 (room for other test processes), announced every 200 ms.
#ifndef redevadi_tests_rtps_loopback_config_h
#define redevadi_tests_rtps_loopback_config_h

#include <chrono>
#include <cstdint>

#include "rtps/rtps_participant.h"

namespace testsupport {

inline vox::rtps::ParticipantConfig loopbackParticipantConfig(int32_t domain)
{
    vox::rtps::ParticipantConfig config;
    config.domainId = domain;
    config.udpv4Property.interfaceAllowList = {"127.0.0.1"};
    config.multicast = false;
    config.initialPeers = {"9@127.0.0.1"};
    config.announcementPeriod = std::chrono::milliseconds(200);
    return config;
}

}  // namespace testsupport

#endif
