/* The activity context's attribute mask and the console set-up: the core's own, passed through. */
#include "redevadi/kova_config/kova_config_version.h"

#include "log/log_common.h"
#include "osapi/osapi_context.h"

extern "C" {

DDS_Boolean KOVA_Config_ActivityContext_set_attribute_mask(DDS_UnsignedLong mask)
{
    return VOXOsapiActivityContext_setAttributeMask(mask) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_DomainParticipantUtility_setup_consoleI(void)
{
    return VOXLog_AllocateWindowsConsole() ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

}  // extern "C"
