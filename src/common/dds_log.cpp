#include "common/dds_log.h"

extern "C" {
#define DDS_LOG_DEFINE_TEMPLATE(name, id, text) \
    const struct VOXLogMessageTemplate name = {(int32_t) (id), text};
DDS_LOG_TEMPLATE_LIST(DDS_LOG_DEFINE_TEMPLATE)
#undef DDS_LOG_DEFINE_TEMPLATE
}
