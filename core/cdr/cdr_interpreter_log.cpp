/*
 * Holds the process-wide log masks, which start with fatal errors and exceptions let through for
 * every submodule bit.
 */
#include "cdr/cdr_interpreter_log.h"

extern "C" {
VOXDllVariable uint32_t VOXCdrLog_g_instrumentationMask = VOX_LOG_BIT_FATAL_ERROR | VOX_LOG_BIT_EXCEPTION;
VOXDllVariable uint32_t VOXCdrLog_g_submoduleMask = 0xFFFFFFFFu;
VOXDllVariable uint32_t VOXXCdrLog_g_instrumentationMask = VOX_LOG_BIT_FATAL_ERROR | VOX_LOG_BIT_EXCEPTION;
VOXDllVariable uint32_t VOXXCdrLog_g_submoduleMask = 0xFFFFFFFFu;
}
