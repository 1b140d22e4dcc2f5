/* Process-wide settings that replace built-in choices of the library, filled once, by the first
 * participant factory unless an application or a test filled them before: the clock that stamps
 * log lines and the clocks of participants, and the sizing of new named-record registries. */
#ifndef redevadi_domain_dds_c_internal_defaults_h
#define redevadi_domain_dds_c_internal_defaults_h

#include "redevadi/common/dds_c_basic_types.h"

struct VOXClock;
struct DDS_RegistryConfiguration;

struct KOVA_InternalDefaults {
    struct VOXClock *clock;          /* NULL: the library's own clocks (log lines, participants) */
    struct VOXClock *externalClock;  /* NULL: participants' own external clock */
    struct VOXClock *internalClock;  /* NULL: participants' own internal clock */
    const struct DDS_RegistryConfiguration *registryConfiguration;   /* NULL: the built-in sizing */
};

DDS_EXTERN_C_BEGIN

extern DDSCDllVariable struct KOVA_InternalDefaults KOVA_g_internalDefaults;
/* Non-zero once KOVA_g_internalDefaults was filled. */
extern DDSCDllVariable DDS_Long KOVA_g_internalDefaultsInitialized;
/* Three NULL clocks and the built-in registry sizing. */
extern DDSCDllVariable const struct KOVA_InternalDefaults KOVA_INTERNAL_DEFAULTS_PROFILE_DEFAULT;

/* Fills the defaults from KOVA_INTERNAL_DEFAULTS_PROFILE_DEFAULT unless they were filled already.
 * Called under the process global lock. */
DDSCDllExport void KOVA_InternalDefaults_assertI(void);

DDS_EXTERN_C_END

#endif
