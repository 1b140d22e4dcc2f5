/* Log gate of the operating-system layer (VOXOsapiLog): its own level and submodule masks, tested
 * by the core's log macros (log_common.h) before the layer prints. */
#ifndef daduvoriraz_osapi_log_h
#define daduvoriraz_osapi_log_h

#include "log/log_common.h"
#include "log/log_templates.h"

/* Submodule bits of the operating-system layer. */
#define VOX_OSAPI_SUBMODULE_MASK_HEAP      0x0001
#define VOX_OSAPI_SUBMODULE_MASK_SEMAPHORE 0x0002
#define VOX_OSAPI_SUBMODULE_MASK_THREAD    0x0004
#define VOX_OSAPI_SUBMODULE_MASK_UTILITY   0x0008
#define VOX_OSAPI_SUBMODULE_MASK_LIBRARY   0x0010
#define VOX_OSAPI_SUBMODULE_MASK_CONTEXT   0x0020
#define VOX_OSAPI_SUBMODULE_MASK_CLOCK     0x0040

VOX_EXTERN_C_BEGIN
/* Level bits (default fatal and error) and submodule bits (default all) of this layer. */
extern VOXDllVariable uint32_t VOXOsapiLog_g_instrumentationMask;
extern VOXDllVariable uint32_t VOXOsapiLog_g_submoduleMask;
VOX_EXTERN_C_END

/* Module id of the layer's lines. */
#define VOXOsapiLog_MODULE_ID VOX_LOG_MODULE_OSAPI

#endif
