/* The engine participant behind a presentation-layer participant, for the core's own C++ code
 * that works on it directly (peers, transport registration, tests). */
#ifndef daduvoriraz_dave_participant_engine_h
#define daduvoriraz_dave_participant_engine_h

#include "osapi/osapi_dll.h"

struct DAVEParticipant;

namespace vox::rtps {
class Participant;
}

namespace vox::dave {

/* The engine participant, NULL before DAVEParticipant_enable and after DAVEParticipant_shutdown.
 * It stays valid until the participant is shut down; the caller must not use it past that. */
VOXDllExport rtps::Participant *engineParticipant(DAVEParticipant *participant);

/* Whether the participant-message (liveliness) reader of the engine participant made by the next
 * DAVEParticipant_enable asks for reliable delivery (the liveliness channel's property). */
void setParticipantMessageReaderReliable(DAVEParticipant *participant, bool reliable);

}  // namespace vox::dave

#endif
