/* The logging back end: a table of output devices by kind that the core's printers hand every
 * finished line to once the back end is installed.
 *
 * Life cycle: preinit (the process may choose outputs), init (the back end is ready), install (the
 * printers deliver through it), uninstall (back to the on-message method or standard output),
 * finalize (every device closed, back to pre-initialized). An on-message method registered with
 * VOXLog_registerOnMessageMethod still receives the lines instead while it is registered.
 *
 * Devices: kind 0 to ADVLOG_DEVICE_KIND_MAX - 1, each a record that begins with the magic word
 * ADVLOG_LOGGER_DEVICE_MAGIC and its write and close functions; the back end owns a device once it
 * is set and closes it when it is replaced, removed or the back end is finalized. Kinds 3 and 7 are
 * the built-in file and standard-output devices. A line goes to every device of another kind when
 * there is one; else to the built-in file; else to the built-in standard output; with no device at
 * all, to standard output.
 *
 * One reader-writer lock orders lines against device changes: a line is written under the read lock,
 * a change holds the write lock, so no line is written to a device while it is replaced or closed.
 * Both locks nest on the thread that holds them (the write lock also admits readers of the same
 * thread); a line printed by a thread that holds either (a device's own log line) goes straight to
 * standard output. */
#ifndef daduvoriraz_log_advlog_h
#define daduvoriraz_log_advlog_h

#include <stdio.h>
#include "osapi/osapi_types.h"

#define ADVLOG_DEVICE_KIND_BUILTIN_FILE  3
#define ADVLOG_DEVICE_KIND_BUILTIN_STDIO 7
#define ADVLOG_DEVICE_KIND_MAX           10
#define ADVLOG_LOGGER_DEVICE_MAGIC       101
/* Result of ADVLOGLogger_enableFunctionHistory when this build keeps no function history. */
#define ADVLOG_FUNCTION_HISTORY_UNSUPPORTED 1

/* One line as a device receives it (valid only during the write call). */
struct ADVLOGLoggerMessage {
    const char *text;          /* first: the finished line */
    int32_t logLevel;          /* 0 fatal .. 5 debug */
    int32_t levelBit;          /* the printer's level bit */
    int32_t moduleId;
    int32_t messageId;
    int32_t facility;
    struct VOXNtpTime timestamp;
};

struct ADVLOGLoggerDevice;
typedef void (*ADVLOGLoggerDevice_writeFnc)(struct ADVLOGLoggerDevice *device, const void *param,
                                            const struct ADVLOGLoggerMessage *message);
typedef void (*ADVLOGLoggerDevice_closeFnc)(struct ADVLOGLoggerDevice *device);
struct ADVLOGLoggerDevice {
    int32_t magic;                       /* ADVLOG_LOGGER_DEVICE_MAGIC */
    ADVLOGLoggerDevice_writeFnc write;
    ADVLOGLoggerDevice_closeFnc close;   /* may be NULL */
};

struct ZIZOWorkerFactory;
struct ZIZOWorker;
struct VOXOsapiTssFactory;
struct VOXClock;

VOX_EXTERN_C_BEGIN

/* Pre-initialization nests with finalize_preinit; TRUE. */
VOXDllExport VOXBoolean ADVLOGLogger_preinit(void);
VOXDllExport void ADVLOGLogger_finalize_preinit(void);
/* The back end ready to be installed; the worker factory, its callbacks, the caller's clock and the
 * TSS factory are kept until finalize (lines are stamped by the clock ADVLOGLogger_setClock chose:
 * the caller's clock may go before the back end). FALSE before preinit. */
VOXDllExport VOXBoolean ADVLOGLogger_init(struct ZIZOWorkerFactory *workerFactory, const void *workerCallbacks,
                                          struct VOXClock *clock, struct VOXOsapiTssFactory *tssFactory);
/* FALSE when not initialized. */
VOXDllExport VOXBoolean ADVLOGLogger_install(void);
VOXDllExport void ADVLOGLogger_uninstall(void);
VOXDllExport VOXBoolean ADVLOGLogger_isInstalled(void);
/* Uninstalls, closes every device and returns to pre-initialized. FALSE for a NULL worker (nothing
 * done) or when the write lock cannot be taken. */
VOXDllExport VOXBoolean ADVLOGLogger_finalize(struct ZIZOWorker *worker);

/* Sets (NULL: removes) the device of a kind, closing the one it replaces; param and flags are
 * reserved (NULL, 0). FALSE for a bad kind or magic word, or when the write lock cannot be taken. */
VOXDllExport VOXBoolean ADVLOGLogger_setDevice(int kind, struct ADVLOGLoggerDevice *device, void *param, int flags);
/* The device of a kind, or NULL (valid while the caller holds a lock or no one changes it). */
VOXDllExport struct ADVLOGLoggerDevice *ADVLOGLogger_getDevice(int kind);
/* The built-in file device on a file the caller keeps open (NULL: removed); at most maxBytes bytes
 * are written to it (0 or less: no limit), further lines are dropped and reported once. */
VOXDllExport VOXBoolean ADVLOGLogger_setDeviceBuiltinFile(FILE *file, int32_t maxBytes, void *param, int flags);
/* The built-in standard-output device. */
VOXDllExport VOXBoolean ADVLOGLogger_setDeviceBuiltinStdio(void *param, int flags);
/* Removes the built-in file and standard-output devices. */
VOXDllExport void ADVLOGLogger_resetStdioAndFileDevice(void);

/* The reader-writer lock (see above); TRUE when taken or given. Taking the write lock while the
 * thread holds only the read lock is refused (FALSE) instead of waiting forever. */
VOXDllExport VOXBoolean ADVLOGLogger_takeLockForReading(void);
VOXDllExport VOXBoolean ADVLOGLogger_giveLockForReading(void);
VOXDllExport VOXBoolean ADVLOGLogger_takeLockForWriting(void);
VOXDllExport VOXBoolean ADVLOGLogger_giveLockForWriting(void);
/* Whether the calling thread holds either lock. */
VOXDllExport VOXBoolean ADVLOGLogger_holdsLockI(void);

/* Print masks of the lines the back end writes: they are the core printers' masks
 * (VOXLog_setPrintMask and VOXLog_setPrintMaskByLogLevel), read back without the explicit mark. */
VOXDllExport VOXBoolean ADVLOGLogger_setPrintMask(uint32_t mask);
VOXDllExport uint32_t ADVLOGLogger_getPrintMask(void);
VOXDllExport VOXBoolean ADVLOGLogger_setPrintMaskByLogLevel(uint32_t mask, int level);
VOXDllExport uint32_t ADVLOGLogger_getPrintMaskByLogLevel(int level);

/* The clock that stamps lines (VOXLog_setClock). */
VOXDllExport VOXBoolean ADVLOGLogger_setClock(struct VOXClock *clock);

/* Function history is not kept by this build: ADVLOG_FUNCTION_HISTORY_UNSUPPORTED. */
VOXDllExport int ADVLOGLogger_enableFunctionHistory(void);
VOXDllExport void ADVLOGLogger_disableFunctionHistorySupport(void);

/* The printers' entry: writes one line through the devices and returns TRUE, or FALSE (nothing
 * written) while the back end is not installed. */
VOXDllExport VOXBoolean ADVLOGLogger_deliverI(int levelBit, int moduleId, int messageId, int facility,
                                              const char *text, size_t length);

VOX_EXTERN_C_END

#endif
