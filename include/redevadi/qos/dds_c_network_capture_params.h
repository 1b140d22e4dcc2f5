/* Settings of a network capture and their conversion to and from the core capture manager's
 * parameters. */
#ifndef redevadi_dds_c_network_capture_params_h
#define redevadi_dds_c_network_capture_params_h

#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/qos/dds_c_qos_thread.h"
#include "redevadi/common/dds_c_string_sequences.h"

struct VOXNetioCapParams;

struct KOVA_Utility_NetworkCaptureParams_t {
    struct DDS_StringSeq transports; /* empty: all transports */
    DDS_UnsignedLong option_1;
    DDS_UnsignedLong option_2;
    DDS_Boolean option_3;
    struct DDS_ThreadSettings_t thread_settings; /* only mask, priority and stack_size reach the core */
    DDS_UnsignedLong option_4;
};
typedef struct KOVA_Utility_NetworkCaptureParams_t KOVA_Utility_NetworkCaptureParams_t;

DDS_EXTERN_C_BEGIN

/* Empty transports, options 0, 3, FALSE, thread mask 2 with default priority and stack size,
 * option 2097152. */
extern DDSCDllVariable const struct KOVA_Utility_NetworkCaptureParams_t KOVA_UTILITY_NETWORK_CAPTURE_PARAMETERS_DEFAULT;

/* Copies the default over the record; whatever it held is dropped. */
DDSCDllExport void KOVA_Utility_NetworkCaptureParams_t_initialize(struct KOVA_Utility_NetworkCaptureParams_t *params);
DDSCDllExport void KOVA_Utility_NetworkCaptureParams_t_finalize(struct KOVA_Utility_NetworkCaptureParams_t *params);
/* Deep copy; the destination, or NULL on failure (a NULL source included). */
DDSCDllExport struct KOVA_Utility_NetworkCaptureParams_t *KOVA_Utility_NetworkCaptureParams_t_copy(
        struct KOVA_Utility_NetworkCaptureParams_t *dst, const struct KOVA_Utility_NetworkCaptureParams_t *src);

/* Fills the core parameters; FALSE (leaving the options untouched) when the transport names joined
 * by commas do not fit the core's transport field. */
DDSCDllExport DDS_Boolean VOXNetioCapParams_fromUtilityParams(struct VOXNetioCapParams *core,
                                                              const struct KOVA_Utility_NetworkCaptureParams_t *params);
/* Fills params from the core parameters; the CPU list and rotation keep their values. */
DDSCDllExport DDS_Boolean VOXNetioCapParams_toUtilityParams(const struct VOXNetioCapParams *core,
                                                            struct KOVA_Utility_NetworkCaptureParams_t *params);

DDS_EXTERN_C_END

#endif
