/* The engine participant behind a presentation-layer participant, for the core's own C++ code
 * that works on it directly (peers, transport registration, tests). */
#ifndef daduvoriraz_dave_participant_engine_h
#define daduvoriraz_dave_participant_engine_h

#include <functional>

#include "osapi/osapi_dll.h"
#include "rtps/rtps_types.h"

struct DAVEParticipant;

namespace vox::rtps {
class Participant;
}

namespace vox::dave {

/* The engine participant, NULL before DAVEParticipant_enable and after DAVEParticipant_shutdown.
 * It stays valid until the participant is shut down; the caller must not use it past that. */
VOXDllExport rtps::Participant *engineParticipant(DAVEParticipant *participant);

/* The remote entities the application ignores, bounded by the participant's ignored-entity
 * table. */
enum class IgnoredKind { Participant, Endpoint, Topic };
/* Runs `ignore` (the engine call) with a place in the table for the entity `key` (a participant
 * by its GUID prefix): one already ignored has its place. When the table is full, the
 * not-alive-first replacement policy gives the place of an entity whose participant is not alive
 * (it left, or has not announced itself within its lease), which is ignored no more; else the
 * refusal is logged and false returned. `ignore` returning false gives the place back. */
bool ignoreWithPlace(DAVEParticipant *participant, rtps::Participant &engine, IgnoredKind kind,
                     const rtps::Guid &key, const std::function<bool()> &ignore);
/* Whether the participant-message (liveliness) reader of the engine participant made by the next
 * DAVEParticipant_enable asks for reliable delivery (the liveliness channel's property). */
void setParticipantMessageReaderReliable(DAVEParticipant *participant, bool reliable);
/* Whether the engine participant made by the next DAVEParticipant_enable runs the
 * participant-message (liveliness) channel at all. */
void setParticipantMessages(DAVEParticipant *participant, bool run);

}  // namespace vox::dave

#endif
