/* The core's exported log templates (see log_templates_list.h for the table). */
#ifndef daduvoriraz_log_templates_h
#define daduvoriraz_log_templates_h

#include "log/log_common.h"
#include "log/log_templates_list.h"

VOX_EXTERN_C_BEGIN
#define VOX_LOG_DECLARE_TEMPLATE(name, id, text) \
    extern VOXDllVariable const struct VOXLogMessageTemplate name;
VOX_LOG_TEMPLATE_LIST(VOX_LOG_DECLARE_TEMPLATE)
#undef VOX_LOG_DECLARE_TEMPLATE
VOX_EXTERN_C_END

#endif
