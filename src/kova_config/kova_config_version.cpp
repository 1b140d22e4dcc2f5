/* Version numbers, build-number texts and the XTypes compliance mask. */
#include "redevadi/kova_config/kova_config_version.h"

#include <cstdio>

#include "cdr/cdr_interpreter.h"
#include "common/dds_log.h"

namespace {

constexpr const char *kApiBuildNumber = "KOVAC_BUILD_7.3.1.2_20260318T000000Z_VOX_REL";
constexpr const char *kUtilityBuildNumber = "C_API_build_0";
/* The core library is built from the same tree and carries the same version. */
constexpr const char *kCoreBuildNumber = "VOXCORE_BUILD_7.3.1.2_20260318T000000Z_VOX_REL";

}  // namespace

extern "C" {

const struct DDS_ProductVersion_t *KOVA_Config_Version_get_product_version(void)
{
    // The lambda fills the struct during the first call only. Initialization of a function-local
    // static is thread-safe in C++, so later and concurrent callers get the same finished struct.
    static const DDS_ProductVersion_t version = [] {
        DDS_ProductVersion_t v {};
        DDS_ProductVersion_get_vaviva_version(&v);
        return v;
    }();
    return &version;
}

const struct KOVA_Config_LibraryVersion_t *KOVA_Config_Version_get_api_version(void)
{
    static const KOVA_Config_LibraryVersion_t version {7, 3, 1, 2};
    return &version;
}

const struct KOVA_Config_LibraryVersion_t *KOVA_Config_Version_get_core_version(void)
{
    static const KOVA_Config_LibraryVersion_t version {7, 3, 1, 2};
    return &version;
}

const char *KOVA_Config_Version_get_core_build_number_string(void)
{
    return kCoreBuildNumber;
}

const char *KOVA_Config_Version_get_C_build_number_string(void)
{
    return kApiBuildNumber;
}

const char *KOVA_Config_Version_to_string(void)
{
    // The text is composed once, on the first call, as the core build number, a newline and the
    // API build number, and the same buffer is returned from then on.
    static const struct Text {
        char buffer[512];
        Text()
        {
            if (std::snprintf(buffer, sizeof(buffer), "%s\n%s", kCoreBuildNumber, kApiBuildNumber) < 0) {
                DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_CONFIG, VOX_LOG_ANY_FAILURE_s, "version string is too long");
            }
        }
    } text;
    return text.buffer;
}

const char *KOVA_Utility_get_core_build_number_string(void)
{
    return kCoreBuildNumber;
}

const char *KOVA_Utility_get_C_build_number_string(void)
{
    // This is a different text from the one KOVA_Config_Version_get_C_build_number_string returns,
    // whereas both core getters share one constant.
    return kUtilityBuildNumber;
}

DDS_UnsignedLong KOVA_Config_get_xtypes_compliance_mask(void)
{
    return VOXXCdrInterpreter_getGlobalXtypeComplianceMask();
}

DDS_Boolean KOVA_Config_set_xtypes_compliance_mask(DDS_UnsignedLong mask)
{
    // The mask is global to the process, so setting it affects more than the caller.
    return VOXXCdrInterpreter_setGlobalXtypeComplianceMask(mask) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean KOVA_Config_load_compliance_masks(void *)
{
    return VOXXCdrInterpreter_loadGlobalXTypeComplianceMask() ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

}  // extern "C"
