/* Log helpers of the monitoring hook (submodule monitoring2) and the lock-free reads of its
 * globals' "enabled" state. */
#ifndef redevadi_common_vox_monitoring_log_h
#define redevadi_common_vox_monitoring_log_h

#include "common/dds_log.h"
#include "redevadi/common/vox_monitoring_globals.h"

#define VOX_MonitoringLog_error(TEMPLATE, FORMAT, ...) \
    DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_MONITORING, TEMPLATE, FORMAT, ##__VA_ARGS__)
#define VOX_MonitoringLog_warn(TEMPLATE, FORMAT, ...) \
    DDSLog_warnTemplate(DDS_SUBMODULE_MASK_MONITORING, TEMPLATE, FORMAT, ##__VA_ARGS__)
#define VOX_MonitoringLog_local(TEMPLATE, FORMAT, ...) \
    DDSLog_messageTemplate(VOX_LOG_BIT_LOCAL, DDS_SUBMODULE_MASK_MONITORING, TEMPLATE, FORMAT, ##__VA_ARGS__)
#define VOX_MonitoringLog_fatal(TEMPLATE, ...) \
    DDSLog_message(VOX_LOG_BIT_FATAL_ERROR, DDS_SUBMODULE_MASK_MONITORING, TEMPLATE, ##__VA_ARGS__)

#endif
