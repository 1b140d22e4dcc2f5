/* Log templates, masks and the printers of the core.
 *
 * A template is {32-bit id, format}. Callers test the level bit against an instrumentation mask and
 * their module bit against a submodule mask before printing; the printers themselves always print.
 * Lines go to stdout unless an on-message method is registered, which then receives every line. */
#ifndef daduvoriraz_log_common_h
#define daduvoriraz_log_common_h

#include <stdarg.h>
#include "osapi/osapi_types.h"

struct VOXLogMessageTemplate {
    int32_t id;
    const char *format;
};

/* Level bits. */
#define VOX_LOG_BIT_FATAL_ERROR   0x01
#define VOX_LOG_BIT_EXCEPTION     0x02
#define VOX_LOG_BIT_WARN          0x04
#define VOX_LOG_BIT_LOCAL         0x08
#define VOX_LOG_BIT_REMOTE        0x10
#define VOX_LOG_BIT_PERIODIC      0x20
#define VOX_LOG_BIT_CONTENT       0x80

/* Module ids. */
#define VOX_LOG_MODULE_OSAPI 0x10000
#define VOX_LOG_MODULE_DDS   0xF0000
#define VOX_LOG_MODULE_CDR   0x70000
#define VOX_LOG_MODULE_SECURITY 0x120000

/* Size of the buffer one line is formatted into (terminator included); longer texts are cut and
 * end with "...". */
#define VOX_LOG_LINE_MAX 2048
/* Longest activity-context text put at the head of a template line. */
#define VOX_LOG_CONTEXT_MAX 512

/* Receives every printed line: (ignored, level bit, module id, message id, facility, text). */
typedef int (*VOXLogOnMessageMethod)(void *ignored, int level, int moduleId, int messageId,
                                     int facility, const char *text);

VOX_EXTERN_C_BEGIN

/* Prints a template with its arguments. */
VOXDllExport void VOXLogMessage_printWithParams(
        int unused, int level, int moduleId, const char *file, int line, const char *function,
        const struct VOXLogMessageTemplate *tmpl, ...);
/* Prints a template followed by a free format and its arguments (the *_TEMPLATE messages). */
VOXDllExport void VOXLogMessageParamString_printWithParams(
        int unused, int level, int moduleId, const char *file, int line, const char *function,
        const struct VOXLogMessageTemplate *tmpl, const char *format, ...);
/* Prints a plain format, whatever the masks say. */
VOXDllExport void VOXLogParamString_printWithParams(
        int unused, int level, int moduleId, const char *file, int line, const char *function,
        const char *format, ...);

/* Prints a text of any length unchanged (only the first `length` bytes, fewer at a NUL).
 * FALSE when text is NULL. */
VOXDllExport VOXBoolean VOXLogString_printWithParams(
        int unused, int level, int moduleId, const char *file, int line, const char *function,
        const char *text, size_t length);

/* Installs (or, with NULL, removes) the method that receives every line instead of stdout. */
VOXDllExport void VOXLog_registerOnMessageMethod(VOXLogOnMessageMethod method);

/* Writes `length` bytes of text to standard output, whole lines not interleaved with other lines
 * written through here; retries interrupted and partial writes a bounded number of times, and
 * drops the rest on an error. */
VOXDllExport void VOXLog_writeStdout(const char *text, size_t length);

/* Writes the calling thread's activity context into buffer (at most size bytes, terminator
 * included) and returns its length, 0 (or less) when the thread has none. The log sits below the
 * operating-system layer that keeps the contexts, which installs this method when the library is
 * loaded; without one, template lines have no context head. */
typedef int (*VOXLogContextMethod)(char *buffer, size_t size);
VOXDllExport void VOXLog_registerContextMethod(VOXLogContextMethod method);

VOX_EXTERN_C_END

/* The core's one family of log macros. Every module has a log gate: GATE is the prefix P of its
 * level mask P_g_instrumentationMask, its submodule mask P_g_submoduleMask and its module id
 * P_MODULE_ID (e.g. ZIZOLog, DAVELog, VOXRtpsLog). A line prints when LEVEL is in the level mask
 * and SUBMODULE in the submodule mask, and it names the function it is printed from (__func__). */
#define VOXLog_enabled(GATE, LEVEL, SUBMODULE) \
    ((GATE##_g_instrumentationMask & (uint32_t) (LEVEL)) != 0 && \
     (GATE##_g_submoduleMask & (uint32_t) (SUBMODULE)) != 0)

/* A template with its arguments. */
#define VOXLog_message(GATE, LEVEL, SUBMODULE, TEMPLATE, ...) \
    do { \
        if (VOXLog_enabled(GATE, LEVEL, SUBMODULE)) { \
            VOXLogMessage_printWithParams(-1, (LEVEL), GATE##_MODULE_ID, __FILE__, __LINE__, __func__, \
                                          &(TEMPLATE), ##__VA_ARGS__); \
        } \
    } while (0)

/* A *_TEMPLATE head completed by a free format and its arguments. */
#define VOXLog_messageTemplate(GATE, LEVEL, SUBMODULE, TEMPLATE, FORMAT, ...) \
    do { \
        if (VOXLog_enabled(GATE, LEVEL, SUBMODULE)) { \
            VOXLogMessageParamString_printWithParams(-1, (LEVEL), GATE##_MODULE_ID, __FILE__, __LINE__, \
                                                     __func__, &(TEMPLATE), (FORMAT), ##__VA_ARGS__); \
        } \
    } while (0)

#define VOXLog_exception(GATE, SUBMODULE, TEMPLATE, ...) \
    VOXLog_message(GATE, VOX_LOG_BIT_EXCEPTION, SUBMODULE, TEMPLATE, ##__VA_ARGS__)
#define VOXLog_warn(GATE, SUBMODULE, TEMPLATE, ...) \
    VOXLog_message(GATE, VOX_LOG_BIT_WARN, SUBMODULE, TEMPLATE, ##__VA_ARGS__)
#define VOXLog_exceptionTemplate(GATE, SUBMODULE, TEMPLATE, FORMAT, ...) \
    VOXLog_messageTemplate(GATE, VOX_LOG_BIT_EXCEPTION, SUBMODULE, TEMPLATE, FORMAT, ##__VA_ARGS__)
#define VOXLog_warnTemplate(GATE, SUBMODULE, TEMPLATE, FORMAT, ...) \
    VOXLog_messageTemplate(GATE, VOX_LOG_BIT_WARN, SUBMODULE, TEMPLATE, FORMAT, ##__VA_ARGS__)

#endif
