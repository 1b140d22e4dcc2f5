/*
 * Defines the C-linkage log mask, initially just the fatal-error and exception bits.
 */
#include "xml/xml_log.hpp"

extern "C" {
VOXDllVariable uint32_t VOXXMLLog_g_instrumentationMask = VOX_LOG_BIT_FATAL_ERROR | VOX_LOG_BIT_EXCEPTION;
}
