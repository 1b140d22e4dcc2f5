/* Adding and removing discovery peers of a running core participant (the participant's
 * add_peer/remove_peer): the peer's locators become announcement destinations, or stop being
 * ones, and the remote participants reached through removed locators are forgotten. */
#ifndef daduvoriraz_dave_peers_h
#define daduvoriraz_dave_peers_h

#include <cstdint>

#include "osapi/osapi_dll.h"
#include "osapi/osapi_retcode.h"

struct DAVEParticipant;

namespace vox::rtps {
class Participant;
}

namespace vox::dave {

/* VOX_RETCODE_OK (with *locatorCount, when given, raised by the locators added),
 * VOX_RETCODE_BAD_PARAMETER for a malformed descriptor (logged). */
VOXDllExport VOXReturnCode_t addPeer(rtps::Participant &participant, const char *descriptor, int32_t *locatorCount);
VOXDllExport VOXReturnCode_t removePeer(rtps::Participant &participant, const char *descriptor);

/* The same on the engine participant of a presentation-layer participant: VOX_RETCODE_NOT_ENABLED
 * while it has none (before it is enabled, after it is shut down). */
VOXDllExport VOXReturnCode_t addPeer(DAVEParticipant *participant, const char *descriptor, int32_t *locatorCount);
VOXDllExport VOXReturnCode_t removePeer(DAVEParticipant *participant, const char *descriptor);

}  // namespace vox::dave

#endif
