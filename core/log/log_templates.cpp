/*
 * Defines one constant per row of the template table.
 */
#include "log/log_templates.h"

extern "C" {
// Without the cast, an id above 0x7FFFFFFF would be a narrowing error.
#define VOX_LOG_DEFINE_TEMPLATE(name, id, text) \
    extern VOXDllVariable const struct VOXLogMessageTemplate name = {(int32_t) (id), text};
VOX_LOG_TEMPLATE_LIST(VOX_LOG_DEFINE_TEMPLATE)
#undef VOX_LOG_DEFINE_TEMPLATE
}
