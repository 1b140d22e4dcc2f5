/* Log gate of the ZIZO module: its own level and submodule masks, tested before the module
 * prints (the printers themselves always print). */
#ifndef daduvoriraz_zizo_log_h
#define daduvoriraz_zizo_log_h

#include "log/log_common.h"
#include "log/log_templates.h"

/* Module id of the ZIZO templates (ids 0x0202xxxx). */
#define ZIZO_LOG_MODULE 0x20000

/* Submodule bits of the ZIZO module. */
#define ZIZO_SUBMODULE_MASK_WORKER        0x0001
#define ZIZO_SUBMODULE_MASK_INLINE_MEMORY 0x0002

VOX_EXTERN_C_BEGIN
/* Level bits (default fatal and error) and submodule bits (default all) of this module. */
extern VOXDllVariable uint32_t ZIZOLog_g_instrumentationMask;
extern VOXDllVariable uint32_t ZIZOLog_g_submoduleMask;
VOX_EXTERN_C_END

#define ZIZOLog_enabled(LEVEL, SUBMODULE) \
    ((ZIZOLog_g_instrumentationMask & (uint32_t) (LEVEL)) != 0 && \
     (ZIZOLog_g_submoduleMask & (uint32_t) (SUBMODULE)) != 0)

#define ZIZOLog_message(LEVEL, SUBMODULE, TEMPLATE, ...) \
    do { \
        if (ZIZOLog_enabled(LEVEL, SUBMODULE)) { \
            VOXLogMessage_printWithParams(-1, (LEVEL), ZIZO_LOG_MODULE, __FILE__, __LINE__, __func__, \
                                          &(TEMPLATE), ##__VA_ARGS__); \
        } \
    } while (0)

#define ZIZOLog_messageTemplate(LEVEL, SUBMODULE, TEMPLATE, FORMAT, ...) \
    do { \
        if (ZIZOLog_enabled(LEVEL, SUBMODULE)) { \
            VOXLogMessageParamString_printWithParams(-1, (LEVEL), ZIZO_LOG_MODULE, __FILE__, __LINE__, \
                                                     __func__, &(TEMPLATE), (FORMAT), ##__VA_ARGS__); \
        } \
    } while (0)

#define ZIZOLog_exception(SUBMODULE, TEMPLATE, ...) \
    ZIZOLog_message(VOX_LOG_BIT_EXCEPTION, SUBMODULE, TEMPLATE, ##__VA_ARGS__)
#define ZIZOLog_exceptionTemplate(SUBMODULE, TEMPLATE, FORMAT, ...) \
    ZIZOLog_messageTemplate(VOX_LOG_BIT_EXCEPTION, SUBMODULE, TEMPLATE, FORMAT, ##__VA_ARGS__)

#endif
