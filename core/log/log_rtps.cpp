/*
 * Storage for the two masks tested before an engine line prints.
 */
#include "log/log_rtps.h"

extern "C" {
VOXDllVariable uint32_t VOXRtpsLog_g_instrumentationMask = VOX_LOG_BIT_FATAL_ERROR | VOX_LOG_BIT_EXCEPTION;
VOXDllVariable uint32_t VOXRtpsLog_g_submoduleMask = 0xFFFFFFFFu;
}
