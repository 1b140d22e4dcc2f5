/* Internal to the core: how core modules print their log templates. A message prints when its
 * level bit is set in the instrumentation mask, read at each call. */
#ifndef daduvoriraz_zizo_log_h
#define daduvoriraz_zizo_log_h

#include "log/log_common.h"
#include "log/log_templates.h"

/* Module id of the ZIZO templates (ids 0x0202xxxx). */
#define ZIZO_LOG_MODULE 0x20000

#define ZIZOLog_enabled(LEVEL) ((DDSLog_g_instrumentationMask & (uint32_t) (LEVEL)) != 0)

#define ZIZOLog_message(LEVEL, MODULE, TEMPLATE, ...) \
    do { \
        if (ZIZOLog_enabled(LEVEL)) { \
            VOXLogMessage_printWithParams(-1, (LEVEL), (MODULE), __FILE__, __LINE__, __func__, \
                                          &(TEMPLATE), ##__VA_ARGS__); \
        } \
    } while (0)

#define ZIZOLog_messageTemplate(LEVEL, MODULE, TEMPLATE, FORMAT, ...) \
    do { \
        if (ZIZOLog_enabled(LEVEL)) { \
            VOXLogMessageParamString_printWithParams(-1, (LEVEL), (MODULE), __FILE__, __LINE__, \
                                                     __func__, &(TEMPLATE), (FORMAT), ##__VA_ARGS__); \
        } \
    } while (0)

#define ZIZOLog_exception(TEMPLATE, ...) \
    ZIZOLog_message(VOX_LOG_BIT_EXCEPTION, ZIZO_LOG_MODULE, TEMPLATE, ##__VA_ARGS__)
#define ZIZOLog_warn(TEMPLATE, ...) \
    ZIZOLog_message(VOX_LOG_BIT_WARN, ZIZO_LOG_MODULE, TEMPLATE, ##__VA_ARGS__)
#define ZIZOLog_exceptionTemplate(TEMPLATE, FORMAT, ...) \
    ZIZOLog_messageTemplate(VOX_LOG_BIT_EXCEPTION, ZIZO_LOG_MODULE, TEMPLATE, FORMAT, ##__VA_ARGS__)

#endif
