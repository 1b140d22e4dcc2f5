// The participant configuration the RTPS tests start from: discovery over unicast loopback only,
// to participant indexes 0 to 9 (room for other test processes), announced every 200 ms; and the
// domain each test process uses.
#ifndef redevadi_tests_rtps_loopback_config_h
#define redevadi_tests_rtps_loopback_config_h

#include <unistd.h>

#include <chrono>
#include <cstdint>

#include "rtps/rtps_participant.h"

namespace testsupport {

/* A domain of the test process's own (10 to 169), so that test processes running at the same time
 * do not see each other. */
inline int32_t processDomain()
{
    return 10 + static_cast<int32_t>(getpid() % 160);
}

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
