// Logging of the XML engine: the core's printers behind the instrumentation mask's level bits.
#ifndef daduvoriraz_xml_log_hpp
#define daduvoriraz_xml_log_hpp

#include "log/log_common.h"
#include "log/log_templates.h"

// Module id of the XML engine's messages (its templates are 0x0211xxxx).
#define VOX_XML_LOG_MODULE 0x110000

VOX_EXTERN_C_BEGIN
/* Level bits of the XML engine (default fatal and error). */
extern VOXDllVariable uint32_t VOXXMLLog_g_instrumentationMask;
VOX_EXTERN_C_END

#define VOXXMLLog_enabled(LEVEL) ((VOXXMLLog_g_instrumentationMask & (uint32_t) (LEVEL)) != 0)

#define VOXXMLLog_message(LEVEL, FUNCTION, TEMPLATE, ...) \
    do { \
        if (VOXXMLLog_enabled(LEVEL)) { \
            VOXLogMessage_printWithParams(-1, (LEVEL), VOX_XML_LOG_MODULE, __FILE__, __LINE__, \
                                          (FUNCTION), &(TEMPLATE), ##__VA_ARGS__); \
        } \
    } while (0)

#define VOXXMLLog_messageTemplate(LEVEL, FUNCTION, TEMPLATE, FORMAT, ...) \
    do { \
        if (VOXXMLLog_enabled(LEVEL)) { \
            VOXLogMessageParamString_printWithParams(-1, (LEVEL), VOX_XML_LOG_MODULE, __FILE__, \
                                                     __LINE__, (FUNCTION), &(TEMPLATE), (FORMAT), \
                                                     ##__VA_ARGS__); \
        } \
    } while (0)

#define VOXXMLLog_exception(FUNCTION, TEMPLATE, ...) \
    VOXXMLLog_message(VOX_LOG_BIT_EXCEPTION, FUNCTION, TEMPLATE, ##__VA_ARGS__)
#define VOXXMLLog_exceptionTemplate(FUNCTION, TEMPLATE, FORMAT, ...) \
    VOXXMLLog_messageTemplate(VOX_LOG_BIT_EXCEPTION, FUNCTION, TEMPLATE, FORMAT, ##__VA_ARGS__)

#endif
