/*
 * Manages the life cycle of the network capture parameters and converts them to and from the core
 * form VOXNetioCapParams. A params struct starts as a copy of the constant default, holds its own
 * transport list and thread settings from then on, and is finalized to give them back. The two
 * conversions mirror each other field by field, with the transport list travelling as one
 * comma-separated text. Both return a DDS_Boolean and stop before touching the other fields when
 * the transport text cannot be converted.
 */
#include "redevadi/qos/dds_c_network_capture_params.h"

#include "common/dds_log.h"
#include "netio/netio_capture_params.h"

namespace {

// Takes the caller's name as text, because __func__ in here would put this helper's name in the
// log.
void logError(const char *function, const char *what)
{
    DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, what);
}

}  // namespace

extern "C" {

// The values are positional and must follow the field order of the struct. Both sequences start
// empty, so the plain struct assignment in initialize shares no buffer between instances.
const struct KOVA_Utility_NetworkCaptureParams_t KOVA_UTILITY_NETWORK_CAPTURE_PARAMETERS_DEFAULT = {
    DDS_SEQUENCE_INITIALIZER,
    0,
    3,
    DDS_BOOLEAN_FALSE,
    {2, -9999999, -1, DDS_SEQUENCE_INITIALIZER, DDS_THREAD_SETTINGS_CPU_NO_ROTATION, 0},
    2097152,
};

DDSCDllExport void KOVA_Utility_NetworkCaptureParams_t_initialize(struct KOVA_Utility_NetworkCaptureParams_t *params)
{
    if (params == nullptr) {
        logError("KOVA_Utility_NetworkCaptureParams_t_initialize", "params");
        return;
    }
    *params = KOVA_UTILITY_NETWORK_CAPTURE_PARAMETERS_DEFAULT;
}

DDSCDllExport void KOVA_Utility_NetworkCaptureParams_t_finalize(struct KOVA_Utility_NetworkCaptureParams_t *params)
{
    if (params == nullptr) {
        logError("KOVA_Utility_NetworkCaptureParams_t_finalize", "params");
        return;
    }
    DDS_StringSeq_finalize(&params->transports);
    DDS_ThreadSettings_t_finalize(&params->thread_settings);
}

DDSCDllExport struct KOVA_Utility_NetworkCaptureParams_t *KOVA_Utility_NetworkCaptureParams_t_copy(
        struct KOVA_Utility_NetworkCaptureParams_t *dst, const struct KOVA_Utility_NetworkCaptureParams_t *src)
{
    if (dst == nullptr) {
        logError("KOVA_Utility_NetworkCaptureParams_t_copy", "dst");
        return nullptr;
    }
    // The transports go first, so a failed list copy leaves the other fields of dst as they were.
    // A null src ends here too, without a log line of its own.
    if (src == nullptr || DDS_StringSeq_copy(&dst->transports, &src->transports) == nullptr) {
        return nullptr;
    }
    dst->option_1 = src->option_1;
    dst->option_2 = src->option_2;
    dst->option_3 = src->option_3;
    if (DDS_ThreadSettings_t_copy(&dst->thread_settings, &src->thread_settings) == nullptr) {
        return nullptr;
    }
    dst->option_4 = src->option_4;
    return dst;
}

DDSCDllExport DDS_Boolean VOXNetioCapParams_fromUtilityParams(struct VOXNetioCapParams *core,
                                                              const struct KOVA_Utility_NetworkCaptureParams_t *params)
{
    // The comma must match the separator of the reverse conversion, or the list would not split
    // again.
    if (DDS_StringSeq_to_delimited_string(&params->transports, core->transports, sizeof(core->transports), ',') !=
        DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_COPY_FAILURE_s, "StringSeq to delimited string");
        return DDS_BOOLEAN_FALSE;
    }
    // A value above 2147483647 turns negative here and the cast back restores it: 4294967295
    // becomes -1, then 4294967295 again.
    core->option1 = static_cast<int32_t>(params->option_1);
    core->option2 = static_cast<int32_t>(params->option_2);
    core->option3 = params->option_3 ? 1 : 0;
    core->option4 = static_cast<int32_t>(params->option_4);
    core->threadMask = params->thread_settings.mask;
    core->threadPriority = params->thread_settings.priority;
    core->threadStackSize = params->thread_settings.stack_size;
    return DDS_BOOLEAN_TRUE;
}

DDSCDllExport DDS_Boolean VOXNetioCapParams_toUtilityParams(const struct VOXNetioCapParams *core,
                                                            struct KOVA_Utility_NetworkCaptureParams_t *params)
{
    if (DDS_StringSeq_from_delimited_string(&params->transports, core->transports, ',') != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_COPY_FAILURE_s, "StringSeq from delimited string");
        return DDS_BOOLEAN_FALSE;
    }
    params->option_1 = static_cast<DDS_UnsignedLong>(core->option1);
    params->option_2 = static_cast<DDS_UnsignedLong>(core->option2);
    params->option_3 = core->option3 != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    params->option_4 = static_cast<DDS_UnsignedLong>(core->option4);
    // Only these three thread settings are carried over; the others in params keep the values they
    // had.
    params->thread_settings.mask = core->threadMask;
    params->thread_settings.priority = core->threadPriority;
    params->thread_settings.stack_size = core->threadStackSize;
    return DDS_BOOLEAN_TRUE;
}

}  // extern "C"
