/* Log gate of the presentation layer: its own level and submodule masks, tested before it prints
 * (the printers themselves always print). */
#ifndef daduvoriraz_dave_log_h
#define daduvoriraz_dave_log_h

#include "log/log_common.h"
#include "log/log_templates.h"

/* Module id of the presentation layer's messages. */
#define DAVE_LOG_MODULE 0xD0000

/* Submodule bits of the presentation layer. */
#define DAVE_SUBMODULE_MASK_CONDITION 0x0001

VOX_EXTERN_C_BEGIN
/* Level bits (default fatal and error) and submodule bits (default all) of this module. */
extern VOXDllVariable uint32_t DAVELog_g_instrumentationMask;
extern VOXDllVariable uint32_t DAVELog_g_submoduleMask;
VOX_EXTERN_C_END

#define DAVELog_enabled(LEVEL, SUBMODULE) \
    ((DAVELog_g_instrumentationMask & (uint32_t) (LEVEL)) != 0 && \
     (DAVELog_g_submoduleMask & (uint32_t) (SUBMODULE)) != 0)

#define DAVELog_exception(SUBMODULE, TEMPLATE, ...) \
    do { \
        if (DAVELog_enabled(VOX_LOG_BIT_EXCEPTION, SUBMODULE)) { \
            VOXLogMessage_printWithParams(-1, VOX_LOG_BIT_EXCEPTION, DAVE_LOG_MODULE, __FILE__, __LINE__, \
                                          __func__, &(TEMPLATE), ##__VA_ARGS__); \
        } \
    } while (0)

#define DAVELog_exceptionTemplate(SUBMODULE, TEMPLATE, FORMAT, ...) \
    do { \
        if (DAVELog_enabled(VOX_LOG_BIT_EXCEPTION, SUBMODULE)) { \
            VOXLogMessageParamString_printWithParams(-1, VOX_LOG_BIT_EXCEPTION, DAVE_LOG_MODULE, __FILE__, \
                                                     __LINE__, __func__, &(TEMPLATE), (FORMAT), ##__VA_ARGS__); \
        } \
    } while (0)

#endif
