/* Log gate of the CDR module (VOXCdrLog: streams and type objects) and of its XCDR interpreter
 * (VOXXCdrLog): level and submodule masks tested before they print. */
#ifndef daduvoriraz_cdr_interpreter_log_h
#define daduvoriraz_cdr_interpreter_log_h

#include "log/log_common.h"
#include "log/log_templates.h"

/* Submodule bits of the CDR module. */
#define VOX_CDR_SUBMODULE_MASK_STREAM      0x0001
#define VOX_CDR_SUBMODULE_MASK_INTERPRETER 0x0002

VOX_EXTERN_C_BEGIN
/* Level bits (default fatal and error) and submodule bits (default all). */
extern VOXDllVariable uint32_t VOXCdrLog_g_instrumentationMask;
extern VOXDllVariable uint32_t VOXCdrLog_g_submoduleMask;
extern VOXDllVariable uint32_t VOXXCdrLog_g_instrumentationMask;
extern VOXDllVariable uint32_t VOXXCdrLog_g_submoduleMask;
VOX_EXTERN_C_END

#define VOXXCdrLog_exception(TEMPLATE, ...) \
    do { \
        if ((VOXXCdrLog_g_instrumentationMask & VOX_LOG_BIT_EXCEPTION) != 0 && \
            (VOXXCdrLog_g_submoduleMask & VOX_CDR_SUBMODULE_MASK_INTERPRETER) != 0) { \
            VOXLogMessage_printWithParams(-1, VOX_LOG_BIT_EXCEPTION, VOX_LOG_MODULE_CDR, __FILE__, __LINE__, \
                                          __func__, &(TEMPLATE), ##__VA_ARGS__); \
        } \
    } while (0)

#endif
