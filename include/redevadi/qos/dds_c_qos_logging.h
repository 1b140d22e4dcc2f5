/* The logging policy of the participant factory: verbosity of one log category, print format and
 * the output file or rotating file set. Conventions of the policy family: see dds_c_qos_policy.h. */
#ifndef redevadi_dds_c_qos_logging_h
#define redevadi_dds_c_qos_logging_h

#include "redevadi/qos/dds_c_qos_policy.h"

/* Verbosity, category and print format of the product's logger (32-bit values). */
#ifndef KOVA_CONFIG_LOG_TYPES_DEFINED
#define KOVA_CONFIG_LOG_TYPES_DEFINED
typedef DDS_Long KOVA_Config_LogVerbosity;
typedef DDS_Long KOVA_Config_LogCategory;
typedef DDS_Long KOVA_Config_LogPrintFormat;
#endif

#define DDS_LOGGING_VERBOSITY_DEFAULT 3      /* ERROR */
#define DDS_LOGGING_CATEGORY_DEFAULT 8       /* ALL */
#define DDS_LOGGING_PRINT_FORMAT_DEFAULT 0x3412

struct DDS_LoggingQosPolicy {
    KOVA_Config_LogVerbosity verbosity;
    KOVA_Config_LogCategory category;
    KOVA_Config_LogPrintFormat print_format;
    char *output_file;
    char *output_file_suffix;
    DDS_Long max_bytes_per_file;
    DDS_Long max_files;
};
typedef struct DDS_LoggingQosPolicy DDS_LoggingQosPolicy;

/* One row of the value-to-text tables below. */
struct DDS_LoggingQosPolicyStringMapping {
    DDS_Long value;
    const char *text;
};

DDS_EXTERN_C_BEGIN

extern DDSCDllVariable const struct DDS_LoggingQosPolicyStringMapping DDS_LoggingQosPolicy_g_VerbosityStringMapping[6];
extern DDSCDllVariable const struct DDS_LoggingQosPolicyStringMapping DDS_LoggingQosPolicy_g_CategoryStringMapping[9];
extern DDSCDllVariable const struct DDS_LoggingQosPolicyStringMapping DDS_LoggingQosPolicy_g_PrintFormatStringMapping[7];

/* ERROR, ALL, DEFAULT, no files, both counts DDS_LENGTH_UNLIMITED. */
DDSCDllExport void DDS_LoggingQosPolicy_initialize(struct DDS_LoggingQosPolicy *self);
DDSCDllExport void DDS_LoggingQosPolicy_finalize(struct DDS_LoggingQosPolicy *self);
DDSCDllExport struct DDS_LoggingQosPolicy *DDS_LoggingQosPolicy_copy(struct DDS_LoggingQosPolicy *self,
                                                                     const struct DDS_LoggingQosPolicy *source);
DDSCDllExport DDS_Boolean DDS_LoggingQosPolicy_equals(const struct DDS_LoggingQosPolicy *left,
                                                      const struct DDS_LoggingQosPolicy *right);
/* The file settings: a single file (max_bytes_per_file unlimited, no max_files, no suffix) or a
 * file set (a positive size, an output file, max_files positive or unlimited). */
DDSCDllExport DDS_Boolean DDS_LoggingQosPolicy_is_consistent(const struct DDS_LoggingQosPolicy *self);
/* The "logging" element; enumeration values without a text and NULL strings write no element. */
DDSCDllExport void DDS_LoggingQoSPolicy_save(const struct DDS_LoggingQosPolicy *self,
                                             const struct DDS_LoggingQosPolicy *base,
                                             struct VOXXMLSaveContext *context);

DDS_EXTERN_C_END

#endif
