/*
 * Gives the two log masks their storage and starting values, and expands both row lists into the
 * template constants that the headers declare.
 */
#include "common/dds_log.h"
#include "common/dds_log_templates_dynamicdata.h"

extern "C" {
DDSCDllVariable uint32_t DDSLog_g_instrumentationMask = VOX_LOG_BIT_FATAL_ERROR | VOX_LOG_BIT_EXCEPTION;
DDSCDllVariable uint32_t DDSLog_g_submoduleMask = 0xFFFFFFFFu;
#define DDS_LOG_DEFINE_TEMPLATE(name, id, text) \
    const struct VOXLogMessageTemplate name = {(int32_t) (id), text};
DDS_LOG_TEMPLATE_LIST(DDS_LOG_DEFINE_TEMPLATE)
DDS_LOG_DYNAMICDATA_TEMPLATE_LIST(DDS_LOG_DEFINE_TEMPLATE)
#undef DDS_LOG_DEFINE_TEMPLATE
}
