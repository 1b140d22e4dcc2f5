/* From the builtin transport settings (dave_transport_settings.h) to the engine's participant
 * configuration, and from the engine's transports to the transport configurator's aliases.
 * C++ only: the core participant calls these when it starts its engine participant. */
#ifndef daduvoriraz_dave_transport_engine_h
#define daduvoriraz_dave_transport_engine_h

#include "dave/dave_transport_settings.h"
#include "osapi/osapi_dll.h"
#include "rtps/rtps_participant.h"

struct VOXNetioConfigurator;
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

}  // namespace vox::dave

#endif
