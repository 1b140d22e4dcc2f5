/* Growth settings of tables (DDS_AllocationSettings), embedded in every resource-limit record.
 * Conventions of the policy family: see dds_c_qos_policy.h. */
#ifndef redevadi_dds_c_qos_allocation_h
#define redevadi_dds_c_qos_allocation_h

#include "redevadi/qos/dds_c_qos_policy.h"

struct DAVEGrowthProperty;

/* initial_count: entries at creation (DDS_AUTO_COUNT: chosen by the system); max_count: most
 * entries (DDS_LENGTH_UNLIMITED, or DDS_AUTO_COUNT); incremental_count: entries added per growth,
 * 0 for a table that never grows. */
struct DDS_AllocationSettings_t {
    DDS_Long initial_count;
    DDS_Long max_count;
    DDS_Long incremental_count;
};
typedef struct DDS_AllocationSettings_t DDS_AllocationSettings_t;
typedef struct DDS_AllocationSettings_t DDS_AllocationSettings;

#define DDS_AUTO_MAX_TOTAL_INSTANCES 0

DDS_EXTERN_C_BEGIN

/* Member-wise sum; DDS_LENGTH_UNLIMITED in either operand gives DDS_LENGTH_UNLIMITED. */
DDSCDllExport void DDS_AllocationSettings_add(struct DDS_AllocationSettings_t *out,
                                              const struct DDS_AllocationSettings_t *a,
                                              const struct DDS_AllocationSettings_t *b);
/* initial_count within [min_initial, max_initial] or DDS_AUTO_COUNT, max_count within
 * [min_max, max_max] or unlimited or auto, initial not above max, a table whose initial equals its
 * maximum does not grow, incremental_count 1 to 1000000 (or unlimited or auto) otherwise. */
DDSCDllExport DDS_Boolean DDS_AllocationSettings_is_consistent_with_limit(
        const struct DDS_AllocationSettings_t *self, DDS_Long min_initial, DDS_Long max_initial, DDS_Long min_max,
        DDS_Long max_max);
/* The same with the limits 0 to 1000000 (initial) and 1 to 1000000 (maximum). */
DDSCDllExport DDS_Boolean DDS_AllocationSettings_is_consistentI(const struct DDS_AllocationSettings_t *self);
/* Multiplies the non-negative counts; a multiplier below 1 gives an unlimited table. */
DDSCDllExport void DDS_AllocationSettings_to_zizo_growth_property(const struct DDS_AllocationSettings_t *self,
                                                                  struct DAVEGrowthProperty *growth,
                                                                  DDS_Long multiplier);
/* Divides the core's counts (-1 stays unlimited); a divisor below 1 gives an unlimited table. */
DDSCDllExport void DDS_AllocationSettings_from_zizo_growth_property(struct DDS_AllocationSettings_t *self,
                                                                    const struct DAVEGrowthProperty *growth,
                                                                    DDS_Long divisor);
DDSCDllExport DDS_Boolean DDS_AllocationSettings_equalsI(const struct DDS_AllocationSettings_t *a,
                                                         const struct DDS_AllocationSettings_t *b);
DDSCDllExport struct DDS_AllocationSettings_t *DDS_AllocationSettings_copy(
        struct DDS_AllocationSettings_t *dst, const struct DDS_AllocationSettings_t *src);
/* The element `name` with initial_count, max_count (LENGTH_UNLIMITED for -1) and incremental_count. */
DDSCDllExport void DDS_AllocationSettings_save(const char *name, const struct DDS_AllocationSettings_t *self,
                                               const struct DDS_AllocationSettings_t *base,
                                               struct VOXXMLSaveContext *context);

DDS_EXTERN_C_END

#endif
