/* Log gate of the ZIZO module (ZIZOLog): its own level and submodule masks, tested by the core's
 * log macros (log_common.h) before the module prints. */
#ifndef daduvoriraz_zizo_log_h
#define daduvoriraz_zizo_log_h

#include "log/log_common.h"
#include "log/log_templates.h"

/* Module id of the ZIZO templates (ids 0x0202xxxx). */
#define ZIZO_LOG_MODULE 0x20000
#define ZIZOLog_MODULE_ID ZIZO_LOG_MODULE

/* Submodule bits of the ZIZO module. */
#define ZIZO_SUBMODULE_MASK_WORKER        0x0001
#define ZIZO_SUBMODULE_MASK_INLINE_MEMORY 0x0002

VOX_EXTERN_C_BEGIN
/* Level bits (default fatal and error) and submodule bits (default all) of this module. */
extern VOXDllVariable uint32_t ZIZOLog_g_instrumentationMask;
extern VOXDllVariable uint32_t ZIZOLog_g_submoduleMask;
VOX_EXTERN_C_END

#endif
