/* Whether a participant enables what it creates: the setting its settings gave, changed later
 * when the participant's entity-factory policy changes. */
#ifndef daduvoriraz_dave_participant_autoenable_h
#define daduvoriraz_dave_participant_autoenable_h

#include "osapi/osapi_dll.h"
#include "osapi/osapi_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct DAVEParticipant;

/* Whether the topics, publishers and subscribers created from now on are enabled when they are
 * created (the participant being enabled); the settings' autoenableCreatedEntities until this is
 * called. VOX_FALSE for a NULL participant. */
VOXDllExport VOXBoolean DAVEParticipant_setAutoenableCreatedEntities(struct DAVEParticipant *self,
                                                                     VOXBoolean autoenable);

#ifdef __cplusplus
}
#endif

#endif
