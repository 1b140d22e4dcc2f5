/* Logging of the API library: the exported templates, the submodule bits and the gate every
 * message passes (level bit in DDSLog_g_instrumentationMask, submodule bit in
 * DDSLog_g_submoduleMask, both read at each call). */
#ifndef redevadi_infrastructure_dds_log_h
#define redevadi_infrastructure_dds_log_h

#include "redevadi/common/dds_c_dll.h"
#include "log/log_common.h"
#include "log/log_templates.h"
#include "common/dds_log_templates_list.h"

DDS_EXTERN_C_BEGIN
/* Level bits (default fatal and error) and submodule bits (default all) of the API library. */
extern DDSCDllVariable uint32_t DDSLog_g_instrumentationMask;
extern DDSCDllVariable uint32_t DDSLog_g_submoduleMask;
#define DDS_LOG_DECLARE_TEMPLATE(name, id, text) \
    extern DDSCDllVariable const struct VOXLogMessageTemplate name;
DDS_LOG_TEMPLATE_LIST(DDS_LOG_DECLARE_TEMPLATE)
#undef DDS_LOG_DECLARE_TEMPLATE
DDS_EXTERN_C_END

/* Submodule bits, one per source directory. */
#define DDS_SUBMODULE_MASK_SEQUENCE       0x00000001
#define DDS_SUBMODULE_MASK_STRING         0x00000002
#define DDS_SUBMODULE_MASK_INFRASTRUCTURE 0x00000004
#define DDS_SUBMODULE_MASK_DOMAIN         0x00000008
#define DDS_SUBMODULE_MASK_DATA           0x00000010
#define DDS_SUBMODULE_MASK_TOPIC          0x00000020
#define DDS_SUBMODULE_MASK_SUBSCRIPTION   0x00000040
#define DDS_SUBMODULE_MASK_PUBLICATION    0x00000080
#define DDS_SUBMODULE_MASK_BUILTIN        0x00000100
#define DDS_SUBMODULE_MASK_KOVA_CONFIG    0x00000200
#define DDS_SUBMODULE_MASK_KOVA_TRANSPORT 0x00000400
#define DDS_SUBMODULE_MASK_KOVA_UTILITY   0x00000800
#define DDS_SUBMODULE_MASK_TYPECODE       0x00001000
#define DDS_SUBMODULE_MASK_SQLFILTER      0x00002000
#define DDS_SUBMODULE_MASK_KOVA_DISCOVERY 0x00004000
#define DDS_SUBMODULE_MASK_KOVA_WRITERHISTORY 0x00008000
#define DDS_SUBMODULE_MASK_BUILTINTYPES   0x00010000
#define DDS_SUBMODULE_MASK_XML            0x00020000
#define DDS_SUBMODULE_MASK_DYNAMICDATA    0x00040000
#define DDS_SUBMODULE_MASK_FACTORY_PLUGIN 0x00200000
#define DDS_SUBMODULE_MASK_TYPEOBJECT     0x00400000
#define DDS_SUBMODULE_MASK_INTERPRETER    0x00800000
#define DDS_SUBMODULE_MASK_MONITORING     0x01000000

#define DDSLog_enabled(LEVEL, SUBMODULE) \
    ((DDSLog_g_instrumentationMask & (uint32_t) (LEVEL)) != 0 && \
     (DDSLog_g_submoduleMask & (uint32_t) (SUBMODULE)) != 0)

/* The library's one family of log macros. A line prints when LEVEL is in
 * DDSLog_g_instrumentationMask and SUBMODULE in DDSLog_g_submoduleMask, and it names the function
 * it is printed from (__func__). */
#define DDSLog_message(LEVEL, SUBMODULE, TEMPLATE, ...) \
    DDSLog_messageFor(__func__, LEVEL, SUBMODULE, TEMPLATE, ##__VA_ARGS__)
/* A *_TEMPLATE head completed by a free format. */
#define DDSLog_messageTemplate(LEVEL, SUBMODULE, TEMPLATE, FORMAT, ...) \
    DDSLog_messageTemplateFor(__func__, LEVEL, SUBMODULE, TEMPLATE, FORMAT, ##__VA_ARGS__)

#define DDSLog_exception(SUBMODULE, TEMPLATE, ...) \
    DDSLog_message(VOX_LOG_BIT_EXCEPTION, SUBMODULE, TEMPLATE, ##__VA_ARGS__)
#define DDSLog_warn(SUBMODULE, TEMPLATE, ...) \
    DDSLog_message(VOX_LOG_BIT_WARN, SUBMODULE, TEMPLATE, ##__VA_ARGS__)
#define DDSLog_exceptionTemplate(SUBMODULE, TEMPLATE, FORMAT, ...) \
    DDSLog_messageTemplate(VOX_LOG_BIT_EXCEPTION, SUBMODULE, TEMPLATE, FORMAT, ##__VA_ARGS__)
#define DDSLog_warnTemplate(SUBMODULE, TEMPLATE, FORMAT, ...) \
    DDSLog_messageTemplate(VOX_LOG_BIT_WARN, SUBMODULE, TEMPLATE, FORMAT, ##__VA_ARGS__)

/* The same for a helper that reports on behalf of the public operation that called it: FUNCTION
 * is that operation's name, normally its __func__ handed down (in code shared by a family of
 * generated functions, the name of the family member that was called). A function never passes
 * a name for a line it prints about itself: it uses the macros above. */
#define DDSLog_messageFor(FUNCTION, LEVEL, SUBMODULE, TEMPLATE, ...) \
    do { \
        if (DDSLog_enabled(LEVEL, SUBMODULE)) { \
            VOXLogMessage_printWithParams(-1, (LEVEL), VOX_LOG_MODULE_DDS, __FILE__, __LINE__, \
                                          (FUNCTION), &(TEMPLATE), ##__VA_ARGS__); \
        } \
    } while (0)
#define DDSLog_messageTemplateFor(FUNCTION, LEVEL, SUBMODULE, TEMPLATE, FORMAT, ...) \
    do { \
        if (DDSLog_enabled(LEVEL, SUBMODULE)) { \
            VOXLogMessageParamString_printWithParams(-1, (LEVEL), VOX_LOG_MODULE_DDS, __FILE__, \
                                                     __LINE__, (FUNCTION), &(TEMPLATE), \
                                                     (FORMAT), ##__VA_ARGS__); \
        } \
    } while (0)
#define DDSLog_exceptionFor(FUNCTION, SUBMODULE, TEMPLATE, ...) \
    DDSLog_messageFor(FUNCTION, VOX_LOG_BIT_EXCEPTION, SUBMODULE, TEMPLATE, ##__VA_ARGS__)
#define DDSLog_warnFor(FUNCTION, SUBMODULE, TEMPLATE, ...) \
    DDSLog_messageFor(FUNCTION, VOX_LOG_BIT_WARN, SUBMODULE, TEMPLATE, ##__VA_ARGS__)
#define DDSLog_exceptionTemplateFor(FUNCTION, SUBMODULE, TEMPLATE, FORMAT, ...) \
    DDSLog_messageTemplateFor(FUNCTION, VOX_LOG_BIT_EXCEPTION, SUBMODULE, TEMPLATE, FORMAT, ##__VA_ARGS__)
#define DDSLog_warnTemplateFor(FUNCTION, SUBMODULE, TEMPLATE, FORMAT, ...) \
    DDSLog_messageTemplateFor(FUNCTION, VOX_LOG_BIT_WARN, SUBMODULE, TEMPLATE, FORMAT, ##__VA_ARGS__)
/* A line of a free format alone, without a template head (gated by the masks like the others). */
#define DDSLog_plainFor(FUNCTION, LEVEL, SUBMODULE, FORMAT, ...) \
    do { \
        if (DDSLog_enabled(LEVEL, SUBMODULE)) { \
            VOXLogParamString_printWithParams(-1, (LEVEL), VOX_LOG_MODULE_DDS, __FILE__, __LINE__, (FUNCTION), \
                                              (FORMAT), ##__VA_ARGS__); \
        } \
    } while (0)

#endif
