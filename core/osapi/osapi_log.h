/* Log gate of the operating-system layer: its own level and submodule masks, tested before the
 * layer prints (the printers themselves always print). */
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

#define VOXOsapiLog_enabled(LEVEL, SUBMODULE) \
    ((VOXOsapiLog_g_instrumentationMask & (uint32_t) (LEVEL)) != 0 && \
     (VOXOsapiLog_g_submoduleMask & (uint32_t) (SUBMODULE)) != 0)

#define VOXOsapiLog_message(LEVEL, SUBMODULE, FUNCTION, TEMPLATE, ...) \
    do { \
        if (VOXOsapiLog_enabled(LEVEL, SUBMODULE)) { \
            VOXLogMessage_printWithParams(-1, (LEVEL), VOX_LOG_MODULE_OSAPI, __FILE__, __LINE__, \
                                          (FUNCTION), &(TEMPLATE), ##__VA_ARGS__); \
        } \
    } while (0)

#define VOXOsapiLog_messageTemplate(LEVEL, SUBMODULE, FUNCTION, TEMPLATE, FORMAT, ...) \
    do { \
        if (VOXOsapiLog_enabled(LEVEL, SUBMODULE)) { \
            VOXLogMessageParamString_printWithParams(-1, (LEVEL), VOX_LOG_MODULE_OSAPI, __FILE__, \
                                                     __LINE__, (FUNCTION), &(TEMPLATE), \
                                                     (FORMAT), ##__VA_ARGS__); \
        } \
    } while (0)

#define VOXOsapiLog_exception(SUBMODULE, FUNCTION, TEMPLATE, ...) \
    VOXOsapiLog_message(VOX_LOG_BIT_EXCEPTION, SUBMODULE, FUNCTION, TEMPLATE, ##__VA_ARGS__)
#define VOXOsapiLog_exceptionTemplate(SUBMODULE, FUNCTION, TEMPLATE, FORMAT, ...) \
    VOXOsapiLog_messageTemplate(VOX_LOG_BIT_EXCEPTION, SUBMODULE, FUNCTION, TEMPLATE, FORMAT, ##__VA_ARGS__)

#endif
