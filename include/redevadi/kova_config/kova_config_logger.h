/* The process-wide logger configuration: which messages the libraries produce (a verbosity per
 * category), how lines are laid out (print format) and where they go (standard output, a file the
 * application opened, a file opened by name, a rotating file set, or a device the application
 * implements).
 *
 * Output selection is lossless: every line goes to exactly one output, the one chosen when the line
 * is written; switching outputs while other threads log neither drops nor repeats a line. A file
 * or device that fails while writing is reported once on standard output and its lines go to
 * standard output until another output is chosen. */
#ifndef redevadi_kova_config_logger_h
#define redevadi_kova_config_logger_h

#include <stdio.h>

#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_infrastructure_time.h"
#include "redevadi/qos/dds_c_qos_logging.h"

/* Verbosity: a mask of level bits (0x1 fatal, 0x2 error, 0x4 warning, 0x8 local status,
 * 0x10 remote status, 0x20 everything else). */
#define KOVA_CONFIG_LOG_VERBOSITY_SILENT        0x0
#define KOVA_CONFIG_LOG_VERBOSITY_ERROR         0x3
#define KOVA_CONFIG_LOG_VERBOSITY_WARNING       0x7
#define KOVA_CONFIG_LOG_VERBOSITY_STATUS_LOCAL  0xF
#define KOVA_CONFIG_LOG_VERBOSITY_STATUS_REMOTE 0x1F
#define KOVA_CONFIG_LOG_VERBOSITY_STATUS_ALL    0x3F

/* Categories. */
#define KOVA_CONFIG_LOG_CATEGORY_PLATFORM      0
#define KOVA_CONFIG_LOG_CATEGORY_COMMUNICATION 1
#define KOVA_CONFIG_LOG_CATEGORY_DATABASE      2
#define KOVA_CONFIG_LOG_CATEGORY_ENTITIES      3
#define KOVA_CONFIG_LOG_CATEGORY_API           4
#define KOVA_CONFIG_LOG_CATEGORY_DISCOVERY     5
#define KOVA_CONFIG_LOG_CATEGORY_SECURITY      6
#define KOVA_CONFIG_LOG_CATEGORY_USER          7
#define KOVA_CONFIG_LOG_CATEGORY_ALL           8

/* Print formats: a mask of the parts a line carries before its text, in this order:
 * 0x100 "[seconds.nanoseconds]" of the logger clock, 0x800 host name, 0x40 "pid=<process id>",
 * 0x200 "thread=<name>", 0x400 "[<activity context>]", 0x20 level name, 0x8 "module=0x<id>",
 * 0x1 "#0x<message id>", 0x4 "<source file>:<line>", 0x2 "<function>:". Other bits add nothing. */
#define KOVA_CONFIG_LOG_PRINT_FORMAT_DEFAULT             0x3412
#define KOVA_CONFIG_LOG_PRINT_FORMAT_TIMESTAMPED         0x3512
#define KOVA_CONFIG_LOG_PRINT_FORMAT_VERBOSE             0x3E16
#define KOVA_CONFIG_LOG_PRINT_FORMAT_VERBOSE_TIMESTAMPED 0x3F16
#define KOVA_CONFIG_LOG_PRINT_FORMAT_DEBUG               0x366F
#define KOVA_CONFIG_LOG_PRINT_FORMAT_MINIMAL             0x11
#define KOVA_CONFIG_LOG_PRINT_FORMAT_MAXIMAL             0x3F7F

/* Level of one line. */
typedef DDS_Long KOVA_Config_LogLevel;
#define KOVA_CONFIG_LOG_LEVEL_FATAL_ERROR   0
#define KOVA_CONFIG_LOG_LEVEL_ERROR         1
#define KOVA_CONFIG_LOG_LEVEL_WARNING       2
#define KOVA_CONFIG_LOG_LEVEL_STATUS_LOCAL  3
#define KOVA_CONFIG_LOG_LEVEL_STATUS_REMOTE 4
#define KOVA_CONFIG_LOG_LEVEL_DEBUG         5

/* Facility of one line (syslog facility codes). */
typedef DDS_Long KOVA_Config_LogFacility;
#define KOVA_CONFIG_LOG_FACILITY_USER           1
#define KOVA_CONFIG_LOG_FACILITY_SECURITY_EVENT 10
#define KOVA_CONFIG_LOG_FACILITY_SERVICE        22
#define KOVA_CONFIG_LOG_FACILITY_MIDDLEWARE     23

/* Syslog severity of a user message. */
typedef DDS_Long KOVA_Config_SyslogLevel;
#define KOVA_CONFIG_SYSLOG_LEVEL_EMERGENCY     0
#define KOVA_CONFIG_SYSLOG_LEVEL_ALERT         1
#define KOVA_CONFIG_SYSLOG_LEVEL_CRITICAL      2
#define KOVA_CONFIG_SYSLOG_LEVEL_ERROR         3
#define KOVA_CONFIG_SYSLOG_LEVEL_WARNING       4
#define KOVA_CONFIG_SYSLOG_LEVEL_NOTICE        5
#define KOVA_CONFIG_SYSLOG_LEVEL_INFORMATIONAL 6
#define KOVA_CONFIG_SYSLOG_LEVEL_DEBUG         7

/* Syslog verbosity: cumulative masks of syslog severities. */
#ifndef KOVA_CONFIG_SYSLOG_VERBOSITY_DEFINED
#define KOVA_CONFIG_SYSLOG_VERBOSITY_DEFINED
typedef DDS_Long KOVA_Config_SyslogVerbosity;
#endif
#define KOVA_CONFIG_SYSLOG_VERBOSITY_SILENT        0x0
#define KOVA_CONFIG_SYSLOG_VERBOSITY_EMERGENCY     0x1
#define KOVA_CONFIG_SYSLOG_VERBOSITY_ALERT         0x3
#define KOVA_CONFIG_SYSLOG_VERBOSITY_CRITICAL      0x7
#define KOVA_CONFIG_SYSLOG_VERBOSITY_ERROR         0xF
#define KOVA_CONFIG_SYSLOG_VERBOSITY_WARNING       0x1F
#define KOVA_CONFIG_SYSLOG_VERBOSITY_NOTICE        0x3F
#define KOVA_CONFIG_SYSLOG_VERBOSITY_INFORMATIONAL 0x7F
#define KOVA_CONFIG_SYSLOG_VERBOSITY_DEBUG         0xFF

/* Services whose verbosity can be set (services built on this library, and 10, the generic
 * service bitmap). */
#define KOVA_CONFIG_LOG_SERVICE_GENERIC 10

/* One line as a device receives it; valid only during the write call. */
struct KOVA_Config_LogMessage {
    const char *text;
    KOVA_Config_LogLevel level;
    DDS_Boolean is_security_message;
    DDS_Long message_id;
    struct DDS_Time_t timestamp;
    KOVA_Config_LogFacility facility;
};
typedef struct KOVA_Config_LogMessage KOVA_Config_LogMessage;

/* A device: `write` is called once per line, from whichever thread logs (it must be thread safe);
 * `close` (may be NULL) when the device is replaced or removed. The record stays the caller's. */
struct KOVA_Config_LoggerDevice;
typedef void (*KOVA_Config_LoggerDevice_WriteFunction)(struct KOVA_Config_LoggerDevice *device,
                                                       const struct KOVA_Config_LogMessage *message);
typedef void (*KOVA_Config_LoggerDevice_CloseFunction)(struct KOVA_Config_LoggerDevice *device);
struct KOVA_Config_LoggerDevice {
    void *device_data;
    KOVA_Config_LoggerDevice_WriteFunction write;
    KOVA_Config_LoggerDevice_CloseFunction close;
};
typedef struct KOVA_Config_LoggerDevice KOVA_Config_LoggerDevice;

/* Device kinds. */
#define KOVA_CONFIG_LOGGER_DEVICE_KIND_FILE_SET 8
#define KOVA_CONFIG_LOGGER_DEVICE_KIND_USER     9

struct KOVA_Config_Logger;
typedef struct KOVA_Config_Logger KOVA_Config_Logger;

/* A rotating file set: files prefix1suffix, prefix2suffix, ... up to max_files, each holding at
 * most max_bytes_per_file bytes (0 or less: no limit), reused in turn (an existing file is
 * truncated when its turn comes). A line longer than the limit gets a file of its own, whole. */
struct VOXOsapiSemaphore;
struct KOVA_Config_FileSetLoggerDevice {
    struct KOVA_Config_LoggerDevice parent;   /* first: the record is a device */
    char *file_prefix;
    char *file_suffix;
    DDS_Long max_bytes_per_file;
    DDS_Long max_files;
    DDS_Long current_size;                    /* bytes written to the current file */
    DDS_Long file_index;                      /* number in the current file's name; 0 before the first */
    FILE *file;                               /* NULL while none is open */
    DDS_Long free_on_close;                   /* close also frees the record */
    struct VOXOsapiSemaphore *mutex;          /* a write and a rotation are one step */
    DDS_Boolean write_failed;                 /* a failed write was reported; reset by the next file */
};
typedef struct KOVA_Config_FileSetLoggerDevice KOVA_Config_FileSetLoggerDevice;

/* Feeds up to two devices of different kinds (a user device and a file set) while the logger's
 * back end is not installed. It closes the devices it releases; it does not free them. */
struct KOVA_Config_DemuxLoggerDeviceSlot {
    struct KOVA_Config_LoggerDevice *device;
    DDS_Long kind;                            /* 0 when empty */
};
struct KOVA_Config_DemuxLoggerDevice {
    struct KOVA_Config_LoggerDevice parent;   /* first: the record is a device */
    struct KOVA_Config_DemuxLoggerDeviceSlot slots[2];
};
typedef struct KOVA_Config_DemuxLoggerDevice KOVA_Config_DemuxLoggerDevice;

DDS_EXTERN_C_BEGIN

/* The logger (one per process); NULL when it cannot be set up. */
DDSCDllExport KOVA_Config_Logger *KOVA_Config_Logger_get_instance(void);

DDSCDllExport void KOVA_Config_Logger_set_verbosity(KOVA_Config_Logger *self, KOVA_Config_LogVerbosity verbosity);
/* Any category but PLATFORM..USER and ALL is refused (logged, nothing set). */
DDSCDllExport void KOVA_Config_Logger_set_verbosity_by_category(KOVA_Config_Logger *self,
                                                                KOVA_Config_LogCategory category,
                                                                KOVA_Config_LogVerbosity verbosity);
/* The largest verbosity of the categories. */
DDSCDllExport KOVA_Config_LogVerbosity KOVA_Config_Logger_get_verbosity(KOVA_Config_Logger *self);
/* Rounded down to a verbosity value; SILENT (logged) for ALL and unknown categories. */
DDSCDllExport KOVA_Config_LogVerbosity KOVA_Config_Logger_get_verbosity_by_category(KOVA_Config_Logger *self,
                                                                                   KOVA_Config_LogCategory category);

/* Verbosity of a service (1, 2, 3, 4, 7, 8, 9 or 10; others are refused and logged, the getter
 * gives SILENT). Read back rounded down to a verbosity value. */
DDSCDllExport void KOVA_Config_Logger_set_verbosity_by_service(KOVA_Config_Logger *self, DDS_Long service,
                                                               KOVA_Config_LogVerbosity verbosity);
DDSCDllExport KOVA_Config_LogVerbosity KOVA_Config_Logger_get_verbosity_by_service(KOVA_Config_Logger *self,
                                                                                  DDS_Long service);
/* Verbosity of a syslog facility: USER is the USER category; SECURITY_EVENT only the security
 * events; SERVICE the generic service bitmap; MIDDLEWARE every category of the middleware
 * (PLATFORM to DISCOVERY and the security category), not USER nor the security events. Other
 * facilities are refused and logged (the getter gives SILENT). */
DDSCDllExport void KOVA_Config_Logger_set_verbosity_by_facility(KOVA_Config_Logger *self,
                                                                KOVA_Config_LogFacility facility,
                                                                KOVA_Config_LogVerbosity verbosity);
/* notify_monitoring: whether a monitoring library is told of the change (none is loaded yet). */
DDSCDllExport void KOVA_Config_Logger_set_verbosity_by_facilityI(KOVA_Config_Logger *self,
                                                                 KOVA_Config_LogFacility facility,
                                                                 KOVA_Config_LogVerbosity verbosity,
                                                                 DDS_Boolean notify_monitoring);
/* USER is rounded down to a verbosity value; SECURITY_EVENT and SERVICE are the masks as set;
 * MIDDLEWARE is the largest of its categories. */
DDSCDllExport KOVA_Config_LogVerbosity KOVA_Config_Logger_get_verbosity_by_facility(KOVA_Config_Logger *self,
                                                                                   KOVA_Config_LogFacility facility);
/* The SECURITY category (and the security events) and the USER category, without a logger. */
DDSCDllExport void KOVA_Config_Logger_set_security_instrumentation_mask(KOVA_Config_LogVerbosity verbosity);
DDSCDllExport void KOVA_Config_Logger_set_user_instrumentation_mask(KOVA_Config_LogVerbosity verbosity);
DDSCDllExport KOVA_Config_LogVerbosity KOVA_Config_Logger_get_security_instrumentation_mask(void);

/* The clock that stamps lines (its record begins with its get-time function; NULL: the system's
 * real-time clock). FALSE when the change could not be made within 2 seconds. */
struct VOXClock;
DDSCDllExport DDS_Boolean KOVA_Config_Logger_set_clock(struct VOXClock *clock);

/* Print format of every line, and of the lines of one level (0 fatal .. 5 debug), which takes
 * precedence. The format says which parts a line carries; the formats above are the usual
 * combinations. */
DDSCDllExport DDS_Boolean KOVA_Config_Logger_set_print_format(KOVA_Config_Logger *self,
                                                              KOVA_Config_LogPrintFormat format);
DDSCDllExport DDS_Boolean KOVA_Config_Logger_set_print_format_by_log_level(KOVA_Config_Logger *self,
                                                                           KOVA_Config_LogPrintFormat format,
                                                                           KOVA_Config_LogLevel level);
DDSCDllExport KOVA_Config_LogPrintFormat KOVA_Config_Logger_get_print_format(KOVA_Config_Logger *self);
DDSCDllExport KOVA_Config_LogPrintFormat KOVA_Config_Logger_get_print_format_by_log_level(
        KOVA_Config_Logger *self, KOVA_Config_LogLevel level);

/* Lines go to a file the application opened and keeps (NULL: back to standard output). */
DDSCDllExport DDS_Boolean KOVA_Config_Logger_set_output_file(KOVA_Config_Logger *self, FILE *file);
/* The file given to set_output_file; NULL when the output is a file opened by name. */
DDSCDllExport FILE *KOVA_Config_Logger_get_output_file(KOVA_Config_Logger *self);
/* Lines are appended to the named file (NULL: close it, back to standard output). A file that
 * cannot be opened is reported and leaves the output as it was (FALSE). */
DDSCDllExport DDS_Boolean KOVA_Config_Logger_set_output_file_name(KOVA_Config_Logger *self, const char *file_name);
/* Lines go to the device (NULL: removes the user device). Replacing a device closes the old one. */
DDSCDllExport DDS_Boolean KOVA_Config_Logger_set_output_device(KOVA_Config_Logger *self,
                                                               struct KOVA_Config_LoggerDevice *device);
DDSCDllExport DDS_Boolean KOVA_Config_Logger_set_output_deviceI(KOVA_Config_Logger *self, DDS_Long kind,
                                                                struct KOVA_Config_LoggerDevice *device);
DDSCDllExport struct KOVA_Config_LoggerDevice *KOVA_Config_Logger_get_output_device(KOVA_Config_Logger *self);
/* A rotating file set; all four empty (NULL, NULL, 0, 0) removes it. A NULL prefix or suffix or a
 * zero count is refused and leaves the output untouched. */
DDSCDllExport DDS_Boolean KOVA_Config_Logger_set_output_file_set(KOVA_Config_Logger *self, const char *file_prefix,
                                                                 const char *file_suffix,
                                                                 DDS_Long max_bytes_per_file, DDS_Long max_files);
/* Applies the participant factory's logging policy: verbosity of its category, print format, and
 * either the file set (positive max_bytes_per_file) or the output file (NULL: standard output). */
DDSCDllExport DDS_Boolean KOVA_Config_Logger_configure_from_qos_policy(void *factory,
                                                                       const struct DDS_LoggingQosPolicy *policy);
/* The hook through which the core hands every line to the logger; the number of characters
 * written. */
DDSCDllExport int KOVA_Config_Logger_print(void *ignored, int level, int module_id, int message_id, int facility,
                                           const char *text);
/* Back to standard output, every device closed and every file opened by name closed. */
DDSCDllExport void KOVA_Config_Logger_finalize_preinit(void);

/* User messages, printed at the log level of their syslog severity (EMERGENCY fatal; ALERT,
 * CRITICAL, ERROR error; WARNING warning; NOTICE, INFORMATIONAL local status; DEBUG debug) when
 * the USER category's verbosity has that level. A NULL logger or message is logged and ignored.
 * The I forms take the participant factory the message concerns (NULL: the process factory). */
DDSCDllExport void KOVA_Config_Logger_emergency(KOVA_Config_Logger *self, const char *message);
DDSCDllExport void KOVA_Config_Logger_alert(KOVA_Config_Logger *self, const char *message);
DDSCDllExport void KOVA_Config_Logger_critical(KOVA_Config_Logger *self, const char *message);
DDSCDllExport void KOVA_Config_Logger_error(KOVA_Config_Logger *self, const char *message);
DDSCDllExport void KOVA_Config_Logger_warning(KOVA_Config_Logger *self, const char *message);
DDSCDllExport void KOVA_Config_Logger_notice(KOVA_Config_Logger *self, const char *message);
DDSCDllExport void KOVA_Config_Logger_informational(KOVA_Config_Logger *self, const char *message);
DDSCDllExport void KOVA_Config_Logger_debug(KOVA_Config_Logger *self, const char *message);
DDSCDllExport void KOVA_Config_Logger_emergencyI(KOVA_Config_Logger *self, void *factory, const char *message);
DDSCDllExport void KOVA_Config_Logger_alertI(KOVA_Config_Logger *self, void *factory, const char *message);
DDSCDllExport void KOVA_Config_Logger_criticalI(KOVA_Config_Logger *self, void *factory, const char *message);
DDSCDllExport void KOVA_Config_Logger_errorI(KOVA_Config_Logger *self, void *factory, const char *message);
DDSCDllExport void KOVA_Config_Logger_warningI(KOVA_Config_Logger *self, void *factory, const char *message);
DDSCDllExport void KOVA_Config_Logger_noticeI(KOVA_Config_Logger *self, void *factory, const char *message);
DDSCDllExport void KOVA_Config_Logger_informationalI(KOVA_Config_Logger *self, void *factory, const char *message);
DDSCDllExport void KOVA_Config_Logger_debugI(KOVA_Config_Logger *self, void *factory, const char *message);
DDSCDllExport void KOVA_Config_Logger_log(KOVA_Config_Logger *self, void *factory, const char *message,
                                          KOVA_Config_SyslogLevel level);

/* Conversions between log levels and verbosities and their syslog counterparts. */
DDSCDllExport KOVA_Config_SyslogLevel KOVA_Config_SyslogLevel_from_log_level(KOVA_Config_LogLevel level);
DDSCDllExport KOVA_Config_LogLevel KOVA_Config_LogLevel_from_syslog_level(KOVA_Config_SyslogLevel level);
DDSCDllExport KOVA_Config_SyslogVerbosity KOVA_Config_SyslogVerbosity_from_log_verbosity(
        KOVA_Config_LogVerbosity verbosity);
DDSCDllExport KOVA_Config_LogVerbosity KOVA_Config_LogVerbosity_from_syslog_verbosity(
        KOVA_Config_SyslogVerbosity verbosity);
/* A syslog verbosity by name (SILENT .. DEBUG, any case); FALSE (logged, out untouched) otherwise. */
DDSCDllExport DDS_Boolean KOVA_Config_SyslogVerbosity_from_string(KOVA_Config_SyslogVerbosity *out,
                                                                  const char *text);

/* True for lines of the security module or facility, or of the secure transports naming keys,
 * certificates and the like. */
DDSCDllExport DDS_Boolean KOVA_Config_Logger_is_security_message(const char *text, DDS_Long module_id,
                                                                 DDS_Long facility);

DDSCDllExport struct KOVA_Config_FileSetLoggerDevice *KOVA_Config_FileSetLoggerDevice_new(
        const char *file_prefix, const char *file_suffix, DDS_Long max_bytes_per_file, DDS_Long max_files,
        DDS_Boolean free_on_close);
/* Fills a record the caller provides (which close does not free) and opens its first file;
 * FALSE (nothing kept) on failure. */
DDSCDllExport DDS_Boolean KOVA_Config_FileSetLoggerDevice_init(struct KOVA_Config_FileSetLoggerDevice *self,
                                                               const char *file_prefix, const char *file_suffix,
                                                               DDS_Long max_bytes_per_file, DDS_Long max_files);
/* Closes the current file and opens (truncating) the next one of the set. */
DDSCDllExport DDS_Boolean KOVA_Config_FileSetLoggerDevice_openNextFile(struct KOVA_Config_FileSetLoggerDevice *self);
DDSCDllExport void KOVA_Config_FileSetLoggerDevice_write(struct KOVA_Config_FileSetLoggerDevice *self,
                                                         const struct KOVA_Config_LogMessage *message);
DDSCDllExport void KOVA_Config_FileSetLoggerDevice_close(struct KOVA_Config_FileSetLoggerDevice *self);

/* NULL when memory is exhausted. */
DDSCDllExport struct KOVA_Config_DemuxLoggerDevice *KOVA_Config_DemuxLoggerDevice_new(void);
/* Puts the device in the slot of its kind (closing the device it replaces), or in a free slot;
 * FALSE when both slots hold other kinds. */
DDSCDllExport DDS_Boolean KOVA_Config_DemuxLoggerDevice_addDevice(struct KOVA_Config_DemuxLoggerDevice *self,
                                                                  struct KOVA_Config_LoggerDevice *device,
                                                                  DDS_Long kind);
/* Removes and closes the device of a kind; FALSE when there is none. */
DDSCDllExport DDS_Boolean KOVA_Config_DemuxLoggerDevice_unsetDevice(struct KOVA_Config_DemuxLoggerDevice *self,
                                                                    DDS_Long kind);
DDSCDllExport DDS_Long KOVA_Config_DemuxLoggerDevice_getDeviceCount(struct KOVA_Config_DemuxLoggerDevice *self);
DDSCDllExport struct KOVA_Config_LoggerDevice *KOVA_Config_DemuxLoggerDevice_getDevice(
        struct KOVA_Config_DemuxLoggerDevice *self, DDS_Long kind);
/* Hands every device to the logger's back end (under its kind) and empties the slots without
 * closing the devices; FALSE when one could not be handed over (it stays in its slot). */
DDSCDllExport DDS_Boolean KOVA_Config_DemuxLoggerDevice_createAdvLogDevices(struct KOVA_Config_DemuxLoggerDevice *self);
DDSCDllExport void KOVA_Config_DemuxLoggerDevice_write(struct KOVA_Config_DemuxLoggerDevice *self,
                                                       const struct KOVA_Config_LogMessage *message);
DDSCDllExport void KOVA_Config_DemuxLoggerDevice_close(struct KOVA_Config_DemuxLoggerDevice *self);

/* Empties a device field, first closing the device when close_device is set, while no line is
 * being written; TRUE also for an empty field. */
DDSCDllExport DDS_Boolean KOVA_Config_Logger_unsetDevice(struct KOVA_Config_LoggerDevice **field,
                                                         DDS_Boolean close_device);

/* The logger's life cycle: pre-initialized by get_instance, installed by the participant factory
 * when it creates its worker factory, finalized with the process globals. */
DDSCDllExport DDS_Boolean KOVA_Config_Logger_preinit(void);
DDSCDllExport DDS_Boolean KOVA_Config_Logger_is_initialized(void);
DDSCDllExport DDS_Boolean KOVA_Config_Logger_is_adv_initialized(void);
/* Function history is not available in this build: logged, FALSE. */
DDSCDllExport DDS_Boolean KOVA_Config_Logger_enableFunctionHistory(void);
/* Non-zero: installation also turns the function history on. */
extern DDSCDllVariable int KOVA_Config_Logger_g_allowEnableFunctionHistory;

DDS_EXTERN_C_END

#endif
