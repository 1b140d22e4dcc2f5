// Logging of the XML engine: the core's printers behind the instrumentation mask's level bits.
#ifndef daduvoriraz_xml_log_hpp
#define daduvoriraz_xml_log_hpp

#include "log/log_common.h"
#include "log/log_templates.h"

// Module id of the XML engine's messages (its templates are 0x0211xxxx).
#define VOX_XML_LOG_MODULE 0x110000

#define VOXXMLLog_MODULE_ID VOX_XML_LOG_MODULE

VOX_EXTERN_C_BEGIN
/* Level bits of the XML engine (default fatal and error). */
extern VOXDllVariable uint32_t VOXXMLLog_g_instrumentationMask;
VOX_EXTERN_C_END

// The XML engine's gate (VOXXMLLog) has one submodule, which is always on.
#define VOX_XML_SUBMODULE_MASK_PARSER 0x0001
#define VOXXMLLog_g_submoduleMask VOX_XML_SUBMODULE_MASK_PARSER

#endif
