/* Log gate of the RTPS engine (transports, wire protocol, discovery, reliability, events).
 *
 * The engine has its own level and submodule masks, tested before anything is formatted; the
 * printers of the core log always print. Malformed input from the network is reported at the
 * remote-status level so that a flood of bad datagrams never reaches the default log. */
#ifndef daduvoriraz_rtps_log_h
#define daduvoriraz_rtps_log_h

#include "log/log_common.h"
#include "log/log_templates.h"

/* Module id of the engine's log lines. */
#define VOX_RTPS_LOG_MODULE 0xA0000

/* Submodule bits of the engine. */
#define VOX_RTPS_SUBMODULE_MASK_NETIO   0x0001
#define VOX_RTPS_SUBMODULE_MASK_MESSAGE 0x0002
#define VOX_RTPS_SUBMODULE_MASK_DISC    0x0004
#define VOX_RTPS_SUBMODULE_MASK_WRITER  0x0008
#define VOX_RTPS_SUBMODULE_MASK_READER  0x0010
#define VOX_RTPS_SUBMODULE_MASK_EVENT   0x0020

VOX_EXTERN_C_BEGIN
/* Level bits (default fatal and error) and submodule bits (default all) of the engine. */
extern VOXDllVariable uint32_t VOXRtpsLog_g_instrumentationMask;
extern VOXDllVariable uint32_t VOXRtpsLog_g_submoduleMask;
VOX_EXTERN_C_END

#define VOXRtpsLog_enabled(LEVEL, SUBMODULE) \
    ((VOXRtpsLog_g_instrumentationMask & (uint32_t) (LEVEL)) != 0 && \
     (VOXRtpsLog_g_submoduleMask & (uint32_t) (SUBMODULE)) != 0)

/* Prints TEMPLATE followed by FORMAT and its arguments when the masks select LEVEL/SUBMODULE. */
#define VOXRtpsLog_message(LEVEL, SUBMODULE, FUNCTION, TEMPLATE, FORMAT, ...) \
    do { \
        if (VOXRtpsLog_enabled(LEVEL, SUBMODULE)) { \
            VOXLogMessageParamString_printWithParams(-1, (LEVEL), VOX_RTPS_LOG_MODULE, __FILE__, \
                                                     __LINE__, (FUNCTION), &(TEMPLATE), \
                                                     (FORMAT), ##__VA_ARGS__); \
        } \
    } while (0)

#define VOXRtpsLog_exception(SUBMODULE, FUNCTION, TEMPLATE, FORMAT, ...) \
    VOXRtpsLog_message(VOX_LOG_BIT_EXCEPTION, SUBMODULE, FUNCTION, TEMPLATE, FORMAT, ##__VA_ARGS__)
#define VOXRtpsLog_warn(SUBMODULE, FUNCTION, TEMPLATE, FORMAT, ...) \
    VOXRtpsLog_message(VOX_LOG_BIT_WARN, SUBMODULE, FUNCTION, TEMPLATE, FORMAT, ##__VA_ARGS__)
#define VOXRtpsLog_local(SUBMODULE, FUNCTION, TEMPLATE, FORMAT, ...) \
    VOXRtpsLog_message(VOX_LOG_BIT_LOCAL, SUBMODULE, FUNCTION, TEMPLATE, FORMAT, ##__VA_ARGS__)
#define VOXRtpsLog_remote(SUBMODULE, FUNCTION, TEMPLATE, FORMAT, ...) \
    VOXRtpsLog_message(VOX_LOG_BIT_REMOTE, SUBMODULE, FUNCTION, TEMPLATE, FORMAT, ##__VA_ARGS__)

#endif
