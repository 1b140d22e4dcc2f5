/*
 * Stores the layer's process-wide log masks; warning level starts switched off.
 */
#include "osapi/osapi_log.h"

extern "C" {
VOXDllVariable uint32_t VOXOsapiLog_g_instrumentationMask = VOX_LOG_BIT_FATAL_ERROR | VOX_LOG_BIT_EXCEPTION;
VOXDllVariable uint32_t VOXOsapiLog_g_submoduleMask = 0xFFFFFFFFu;
}
