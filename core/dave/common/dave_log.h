/* Log gate of the presentation layer (DAVELog): its own level and submodule masks, tested by the
 * core's log macros (log_common.h) before it prints. */
#ifndef daduvoriraz_dave_log_h
#define daduvoriraz_dave_log_h

#include "log/log_common.h"
#include "log/log_templates.h"

/* Module id of the presentation layer's messages. */
#define DAVE_LOG_MODULE 0xD0000
#define DAVELog_MODULE_ID DAVE_LOG_MODULE

/* Submodule bits of the presentation layer. */
#define DAVE_SUBMODULE_MASK_CONDITION 0x0001
#define DAVE_SUBMODULE_MASK_PARTICIPANT 0x0002
#define DAVE_SUBMODULE_MASK_SERVICE 0x0004
#define DAVE_SUBMODULE_MASK_DATABASE 0x0008
#define DAVE_SUBMODULE_MASK_TOPIC 0x0010

VOX_EXTERN_C_BEGIN
/* Level bits (default fatal and error) and submodule bits (default all) of this module. */
extern VOXDllVariable uint32_t DAVELog_g_instrumentationMask;
extern VOXDllVariable uint32_t DAVELog_g_submoduleMask;
VOX_EXTERN_C_END

#endif
