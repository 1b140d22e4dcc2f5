// The participant configuration the RTPS tests start from: discovery over unicast loopback only,
// to participant indexes 0 to 9 (room for other test processes), announced every 200 ms; and the
// domain each test process uses.
#ifndef redevadi_tests_rtps_loopback_config_h
#define redevadi_tests_rtps_loopback_config_h

#include <chrono>
#include <cstdint>

#include "rtps/rtps_participant.h"
#include "test_support.h"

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

/* A participant that finds no one by itself: unicast loopback, no initial peers, announcing once
 * an hour (tests add peers or match endpoints by hand). */
inline vox::rtps::ParticipantConfig isolatedParticipantConfig()
{
    vox::rtps::ParticipantConfig config;
    config.domainId = processDomain();
    config.udpv4Property.interfaceAllowList = {"127.0.0.1"};
    config.multicast = false;
    config.announcementPeriod = std::chrono::hours(1);
    return config;
}

}  // namespace testsupport

#endif
