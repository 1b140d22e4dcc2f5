/* Logger internals shared by its source files. */
#ifndef redevadi_kova_config_kova_config_logger_impl_h
#define redevadi_kova_config_kova_config_logger_impl_h

#include "redevadi/kova_config/kova_config_logger.h"

DDS_EXTERN_C_BEGIN

/* The device view of a file set (its first member). */
DDSCDllExport struct KOVA_Config_LoggerDevice *KOVA_Config_FileSetLoggerDevice_as_device(
        struct KOVA_Config_FileSetLoggerDevice *self);
/* The number in the name of the file being written (0 before the first). */
DDSCDllExport DDS_Long KOVA_Config_FileSetLoggerDevice_get_file_index(struct KOVA_Config_FileSetLoggerDevice *self);

DDS_EXTERN_C_END

#endif
