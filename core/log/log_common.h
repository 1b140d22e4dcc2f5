/* Log templates, masks and the printers of the core.
 *
 * A template is {32-bit id, format}. Callers test the level bit against an instrumentation mask and
 * their module bit against a submodule mask before printing; the printers themselves always print.
 * Lines go to an on-message method while one is registered, else through the logging back end once
 * it is installed (log_advlog.h), else to stdout. */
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

/* Print mask: which parts a template line carries before its text (the text is always there). The
 * parts are written in the order below, each followed by a space except the function name, which
 * is followed by ':', e.g. with every bit: "[12.000000345] host pid=17 thread=w1 [CREATE DP] ERROR
 * module=0xF0000 #0x020F0001 src/x.cpp:12 f:ERROR: Bad parameter: self". Plain printers ignore the
 * mask. */
#define VOX_LOG_PRINT_TIMESTAMP      0x0100  /* "[<seconds>.<nanoseconds>]" of the log clock */
#define VOX_LOG_PRINT_HOST           0x0800  /* host name */
#define VOX_LOG_PRINT_PROCESS        0x0040  /* "pid=<process id>" */
#define VOX_LOG_PRINT_THREAD         0x0200  /* "thread=<name>", or the thread's number without a name */
#define VOX_LOG_PRINT_CONTEXT        0x0400  /* "[<activity context>]" while the thread has one */
#define VOX_LOG_PRINT_LEVEL          0x0020  /* FATAL, ERROR, WARNING, LOCAL, REMOTE, PERIODIC, CONTENT */
#define VOX_LOG_PRINT_MODULE         0x0008  /* "module=0x<module id>" */
#define VOX_LOG_PRINT_MESSAGE_ID     0x0001  /* "#0x<message id>" (8 hex digits) */
#define VOX_LOG_PRINT_SOURCE         0x0004  /* "<source file>:<line>" */
#define VOX_LOG_PRINT_FUNCTION       0x0002  /* "<function>:" */
/* Bits 0x10, 0x1000 and 0x2000 belong to the standard formats and add no part; 0x40000000 is never
 * stored: VOXLog_getPrintMask sets it once a mask was set explicitly. */
#define VOX_LOG_PRINT_MASK_EXPLICIT  0x40000000
/* The masks in force before any is set: context, function and text; fatal errors also carry the
 * message id, source position, module, level, process and thread. */
#define VOX_LOG_PRINT_MASK_DEFAULT       0x3412
#define VOX_LOG_PRINT_MASK_FATAL_DEFAULT 0x366F
/* Log levels (0 fatal .. 5 debug) of the per-level print masks. */
#define VOX_LOG_LEVEL_COUNT 6

/* Category bits of the category table and of an activity context's category word. */
#define VOX_LOG_CATEGORY_DISCOVERY 0x1
#define VOX_LOG_CATEGORY_SECURITY  0x2
#define VOX_LOG_CATEGORY_USER      0x4
/* Size of VOXLog_g_categoryMask: it is indexed by a level bit (0x01 .. 0x80). */
#define VOX_LOG_CATEGORY_MASK_SIZE 0x81

/* Syslog facility of a line handed to the on-message method. */
#define VOX_LOG_FACILITY_USER 1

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

/* Gives the process a console for its log lines where it may have none; here every process
 * writes to its standard output, so there is nothing to allocate: TRUE. */
VOXDllExport VOXBoolean VOXLog_AllocateWindowsConsole(void);

/* Installs (or, with NULL, removes) the method that receives every line instead of stdout. */
VOXDllExport void VOXLog_registerOnMessageMethod(VOXLogOnMessageMethod method);
/* Installs method only while `expected` is the registered one; TRUE when it did. */
VOXDllExport VOXBoolean VOXLog_replaceOnMessageMethod(VOXLogOnMessageMethod expected, VOXLogOnMessageMethod method);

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

/* Print masks. A line uses the mask of its log level when one was set for that level, else the
 * general mask. Setting the general mask does not change the per-level ones. */
VOXDllExport void VOXLog_setPrintMask(uint32_t mask);
/* The general mask, with VOX_LOG_PRINT_MASK_EXPLICIT once one was set. */
VOXDllExport uint32_t VOXLog_getPrintMask(void);
/* FALSE for a level outside 0..5. A mask of 0 for a level returns that level to the general mask. */
VOXDllExport VOXBoolean VOXLog_setPrintMaskByLogLevel(uint32_t mask, int level);
/* The mask lines of the level use (the general one when none was set for it); 0 for a bad level. */
VOXDllExport uint32_t VOXLog_getPrintMaskByLogLevel(int level);
/* Back to the mask in force at load, for every level. */
VOXDllExport void VOXLog_resetPrintMasks(void);
/* The log level (0..5) of a level bit. */
VOXDllExport int VOXLog_getLogLevelFromBit(int levelBit);
/* The level bit of a log level: 0x1 fatal .. 0x10 remote; 0x20 for 5 and above, 0 below 0. */
VOXDllExport int VOXLog_getBitFromLogLevel(int level);

/* The clock that stamps lines: any record that begins with its get-time function, as the core's
 * clocks do. NULL, or a clock that cannot be read, stamps with the system's real-time clock. */
struct VOXClock;
VOXDllExport void VOXLog_setClock(struct VOXClock *clock);
VOXDllExport struct VOXClock *VOXLog_getClock(void);
/* The time that stamps a line now. */
VOXDllExport void VOXLog_getTime(struct VOXNtpTime *out);

/* Category table: for each level bit, the categories whose lines of that level are printed. */
extern VOXDllVariable uint32_t VOXLog_g_categoryMask[VOX_LOG_CATEGORY_MASK_SIZE];
/* Sets, for the given categories, the level bits of verbosity (every other level bit cleared). */
VOXDllExport void VOXLogCategory_setCategoryBitmaps(uint32_t categories, uint32_t verbosity);
/* The level bits at which any of the given categories print. */
VOXDllExport uint32_t VOXLogCategory_getCategoryInstrumentation(uint32_t categories);
/* Level bits of security events. */
extern VOXDllVariable uint32_t VOXLog_g_securityEventInstrumentationMask;
/* The level bits of the generic service bitmap (lines of services built on the core). */
VOXDllExport void VOXLog_setServiceBitmap(uint32_t verbosity);
VOXDllExport uint32_t VOXLog_getServiceBitmap(void);

/* VOXLogMessageParamString_printWithParams for a line of the given syslog facility. */
VOXDllExport void VOXLogMessageParamString_printWithFacility(
        int facility, int level, int moduleId, const char *file, int line, const char *function,
        const struct VOXLogMessageTemplate *tmpl, const char *format, ...);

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
