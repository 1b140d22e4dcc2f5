/* Logger internals shared by its source files, and the operations the participant factory and the
 * logging back end call. */
#ifndef redevadi_kova_config_kova_config_logger_impl_h
#define redevadi_kova_config_kova_config_logger_impl_h

#include "log/log_advlog.h"
#include "redevadi/kova_config/kova_config_logger.h"

struct ZIZOWorkerFactory;
struct ZIZOWorker;
struct VOXOsapiTssFactory;
struct VOXClock;

/* A device of the logger presented to the back end: the back end's device record, then the
 * wrapped device. The back end owns it once set; its close closes the wrapped device and frees it. */
struct KOVA_Config_Logger_ADVLOGLoggerDevice_impl {
    struct ADVLOGLoggerDevice parent;
    struct KOVA_Config_LoggerDevice *device;
};

DDS_EXTERN_C_BEGIN

/* The device view of a file set (its first member). */
DDSCDllExport struct KOVA_Config_LoggerDevice *KOVA_Config_FileSetLoggerDevice_as_device(
        struct KOVA_Config_FileSetLoggerDevice *self);
/* The number in the name of the file being written (0 before the first). */
DDSCDllExport DDS_Long KOVA_Config_FileSetLoggerDevice_get_file_index(struct KOVA_Config_FileSetLoggerDevice *self);

/* The record, without pre-initializing anything. */
DDSCDllExport KOVA_Config_Logger *KOVA_Config_Logger_get_instanceI(void);
/* Installs the back end with the output chosen so far (the participant factory, when it creates
 * its worker factory); a second call while installed does nothing. */
DDSCDllExport void KOVA_Config_Logger_init(struct ZIZOWorkerFactory *worker_factory, const void *worker_callbacks,
                                           struct VOXClock *clock, struct VOXOsapiTssFactory *tss_factory);
/* The part of init after the back end's own initialization: print formats, the chosen output
 * handed to the back end, installation. FALSE (logged) leaves the logger pre-initialized. */
DDSCDllExport DDS_Boolean KOVA_Config_Logger_installI(KOVA_Config_Logger *logger);
/* Uninstalls the back end, closing its devices (the process globals' teardown, with the calling
 * thread's worker; NULL leaves an installed back end as it is). */
DDSCDllExport void KOVA_Config_Logger_finalize(struct ZIZOWorker *worker);

/* A new adapter wrapping the device, or NULL. */
DDSCDllExport struct KOVA_Config_Logger_ADVLOGLoggerDevice_impl *KOVA_Config_Logger_createADVLOGLoggerDevice(
        struct KOVA_Config_LoggerDevice *device);
DDSCDllExport void KOVA_Config_Logger_ADVLOGLoggerDevice_write(struct ADVLOGLoggerDevice *adapter, const void *ignored,
                                                               const struct ADVLOGLoggerMessage *message);
/* Closes the wrapped device, then frees the adapter. */
DDSCDllExport void KOVA_Config_Logger_ADVLOGLoggerDevice_close(struct ADVLOGLoggerDevice *adapter);
/* Frees the adapter only. */
DDSCDllExport void KOVA_Config_Logger_ADVLOGLoggerDevice_delete(struct ADVLOGLoggerDevice *adapter);
/* The device an adapter set in the back end wraps, or NULL when the record is not an adapter. */
DDSCDllExport struct KOVA_Config_LoggerDevice *KOVA_Config_Logger_ADVLOGLoggerDevice_get_device(
        struct ADVLOGLoggerDevice *adapter);

DDS_EXTERN_C_END

#endif
