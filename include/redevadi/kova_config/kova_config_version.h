/* Version numbers and build-number texts of this library and of its core library, the version
 * summary the participant factory logs, and the process-wide XTypes compliance mask. */
#ifndef redevadi_kova_config_version_h
#define redevadi_kova_config_version_h

#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_product_version.h"

struct KOVA_Config_LibraryVersion_t {
    DDS_Long major;
    DDS_Long minor;
    char release;
    DDS_Long build;
};
typedef struct KOVA_Config_LibraryVersion_t KOVA_Config_LibraryVersion_t;

DDS_EXTERN_C_BEGIN

/* 7.3.1.2; the same record on every call. */
DDSCDllExport const struct DDS_ProductVersion_t *KOVA_Config_Version_get_product_version(void);
DDSCDllExport const struct KOVA_Config_LibraryVersion_t *KOVA_Config_Version_get_api_version(void);
DDSCDllExport const struct KOVA_Config_LibraryVersion_t *KOVA_Config_Version_get_core_version(void);
DDSCDllExport const char *KOVA_Config_Version_get_core_build_number_string(void);
DDSCDllExport const char *KOVA_Config_Version_get_C_build_number_string(void);
/* The core's build-number text, a line end, then this library's. */
DDSCDllExport const char *KOVA_Config_Version_to_string(void);
DDSCDllExport const char *KOVA_Utility_get_core_build_number_string(void);
DDSCDllExport const char *KOVA_Utility_get_C_build_number_string(void);

/* The process-wide XTypes compliance mask held by the core's type interpreter. */
DDSCDllExport DDS_UnsignedLong KOVA_Config_get_xtypes_compliance_mask(void);
DDSCDllExport DDS_Boolean KOVA_Config_set_xtypes_compliance_mask(DDS_UnsignedLong mask);
/* Loads the mask from the environment (KOVA_XTYPES_COMPLIANCE_MASK); FALSE for an invalid value. */
DDSCDllExport DDS_Boolean KOVA_Config_load_compliance_masks(void *internal_defaults);

/* Which attributes of the resources an activity names the log lines show: a mask of 0x1 kind,
 * 0x2 name, 0x4 topic, 0x8 GUID, 0x10 domain (all by default). FALSE (nothing changed) for a mask
 * with other bits. */
DDSCDllExport DDS_Boolean KOVA_Config_ActivityContext_set_attribute_mask(DDS_UnsignedLong mask);
/* Gives the process a console for its log lines where it has none (TRUE: here the lines go to
 * standard output already). */
DDSCDllExport DDS_Boolean DDS_DomainParticipantUtility_setup_consoleI(void);

DDS_EXTERN_C_END

#endif
