/* Log gate of the CDR module (VOXCdrLog: streams and type objects) and of its XCDR interpreter
 * (VOXXCdrLog): level and submodule masks tested before they print. */
#ifndef daduvoriraz_cdr_interpreter_log_h
#define daduvoriraz_cdr_interpreter_log_h

#include "log/log_common.h"
#include "log/log_templates.h"

/* Submodule bits of the CDR module. */
#define VOX_CDR_SUBMODULE_MASK_STREAM      0x0001
#define VOX_CDR_SUBMODULE_MASK_INTERPRETER 0x0002
#define VOX_CDR_SUBMODULE_MASK_TYPE        0x0008

VOX_EXTERN_C_BEGIN
/* Level bits (default fatal and error) and submodule bits (default all). */
extern VOXDllVariable uint32_t VOXCdrLog_g_instrumentationMask;
extern VOXDllVariable uint32_t VOXCdrLog_g_submoduleMask;
extern VOXDllVariable uint32_t VOXXCdrLog_g_instrumentationMask;
extern VOXDllVariable uint32_t VOXXCdrLog_g_submoduleMask;
VOX_EXTERN_C_END

/* Both gates print with the CDR module id. */
#define VOXCdrLog_MODULE_ID VOX_LOG_MODULE_CDR
#define VOXXCdrLog_MODULE_ID VOX_LOG_MODULE_CDR

#endif
