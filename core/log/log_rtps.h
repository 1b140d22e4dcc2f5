/* Log gate of the RTPS engine (transports, wire protocol, discovery, reliability, events).
 *
 * The engine (VOXRtpsLog) has its own level and submodule masks, tested by the core's log macros
 * (log_common.h) before anything is formatted; the printers of the core log always print. Malformed input from the network is reported at the
 * remote-status level so that a flood of bad datagrams never reaches the default log. */
#ifndef daduvoriraz_rtps_log_h
#define daduvoriraz_rtps_log_h

#include "log/log_common.h"
#include "log/log_templates.h"

/* Module id of the engine's log lines. */
#define VOX_RTPS_LOG_MODULE 0xA0000
#define VOXRtpsLog_MODULE_ID VOX_RTPS_LOG_MODULE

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

#endif
