/* From the builtin transport settings (dave_transport_settings.h) to the engine's participant
 * configuration, and from the engine's transports to the transport configurator's aliases.
 * C++ only: the core participant calls these when it starts its engine participant. */
#ifndef daduvoriraz_dave_transport_engine_h
#define daduvoriraz_dave_transport_engine_h

#include <memory>
#include <vector>

#include "dave/transport/dave_transport_settings.h"
#include "osapi/osapi_dll.h"
#include "rtps/rtps_participant.h"

struct VOXNetioConfigurator;
struct VOXNetioPlugin;
struct ZIZOWorker;

namespace vox::dave {

/* Sets the transport members of `config` (udpv4, udpv6, shmem, intra and their properties) from
 * the settings; the other members are left as they are. */
VOXDllExport void applyTransportSettings(const DAVEBuiltinTransportSettings &settings, rtps::ParticipantConfig &config);

/* Registers every transport of the running engine participant with the configurator under its
 * builtin alias, with the host's addresses on it, so that aliases and locator texts resolve.
 * False when one could not be registered (logged); those registered stay. */
VOXDllExport bool registerEngineTransports(VOXNetioConfigurator *configurator, const rtps::Participant &participant,
                                           ZIZOWorker *worker);

/* The locator kinds of the transports an alias list names (comma-joined; an alias names a
 * transport installed in the configurator, or a builtin transport by "builtin.<name>" or
 * "<name>": udpv4, udpv6, shmem, intra, udpv4_wan; letters in any case) into config's
 * metatrafficKinds, which discovery then keeps to. An empty list leaves config as it is (every
 * transport); an alias that names no transport is logged and left out. */
VOXDllExport void applyDiscoveryTransports(VOXNetioConfigurator *configurator, const char *aliasList,
                                           rtps::ParticipantConfig &config, ZIZOWorker *worker);

/* Transport plug-ins of the builtin kinds made from their settings (another UDPv4, UDPv6 or
 * shared-memory transport beside the builtin one): `classId` and `addressBitCount` describe it.
 * NULL (logged) when the transport cannot be made. */
VOXDllExport VOXNetioPlugin *newUdpTransportPlugin(const DAVEUdpTransportSettings &settings, bool v6, int32_t classId,
                                                   int32_t addressBitCount, const char *threadNamePrefix);
/* A UDPv4 WAN transport plug-in made from its settings. NULL (logged) when it cannot be made. */
VOXDllExport VOXNetioPlugin *newUdpWanTransportPlugin(const DAVEUdpWanTransportSettings &settings, int32_t classId,
                                                      int32_t addressBitCount, const char *threadNamePrefix);
/* The engine's WAN transport property of the settings. */
VOXDllExport void applyWanSettings(const DAVEUdpWanTransportSettings &settings, netio::UdpWanTransportProperty &out);
VOXDllExport VOXNetioPlugin *newShmemTransportPlugin(const DAVEShmemTransportSettings &settings, int32_t classId,
                                                     int32_t addressBitCount, const char *threadNamePrefix);

/* The engine transports of the plug-ins installed in the configurator, for the engine participant
 * to use beside its builtin ones. */
VOXDllExport std::vector<std::shared_ptr<netio::Transport>> installedPluginTransports(VOXNetioConfigurator *configurator);

/* Offers a transport of the running engine participant as the plug-in of its registered alias
 * (VOXNetioConfigurator_getPluginFromAlias, _getPluginByClass). False when the alias is not
 * registered or no memory. */
VOXDllExport bool offerEngineTransport(VOXNetioConfigurator *configurator, const char *alias,
                                       const std::shared_ptr<netio::Transport> &transport, int32_t addressBitCount);

}  // namespace vox::dave

#endif
