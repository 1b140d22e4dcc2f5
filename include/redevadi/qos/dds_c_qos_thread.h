/* Thread settings: the kind mask, priority, stack size and CPU set of one thread the core starts
 * for the application, embedded in every policy that starts a thread. The CPU set travels to the
 * core as a CPU bitmap (core/osapi/osapi_thread.h). */
#ifndef redevadi_dds_c_qos_thread_h
#define redevadi_dds_c_qos_thread_h

#include "redevadi/common/dds_c_primitive_sequences.h"
#include "redevadi/qos/dds_c_qos_policy.h"

struct VOXOsapiCpuBitmap;

typedef DDS_UnsignedLong DDS_ThreadSettingsKindMask;
#define DDS_THREAD_SETTINGS_KIND_MASK_DEFAULT 0x00u
#define DDS_THREAD_SETTINGS_FLOATING_POINT 0x01u
#define DDS_THREAD_SETTINGS_STDIO 0x02u
#define DDS_THREAD_SETTINGS_REALTIME_PRIORITY 0x08u
#define DDS_THREAD_SETTINGS_PRIORITY_ENFORCE 0x10u

#define DDS_THREAD_SETTINGS_PRIORITY_DEFAULT (-9999999)
#define DDS_THREAD_SETTINGS_STACK_SIZE_DEFAULT (-1)

typedef DDS_QOS_ENUM(DDS_ThreadSettingsCpuRotationKind) {
    DDS_THREAD_SETTINGS_CPU_NO_ROTATION = 0,
    DDS_THREAD_SETTINGS_CPU_RR_ROTATION = 1
} DDS_ThreadSettingsCpuRotationKind;

struct DDS_ThreadSettings_t {
    DDS_ThreadSettingsKindMask mask;                 /* 0 */
    DDS_Long priority;                               /* -9999999: platform default */
    DDS_Long stack_size;                             /* -1: platform default */
    struct DDS_LongSeq cpu_list;                     /* empty */
    DDS_ThreadSettingsCpuRotationKind cpu_rotation;  /* no rotation */
    DDS_Long num_uses;                               /* 0 */
};
typedef struct DDS_ThreadSettings_t DDS_ThreadSettings_t;

DDS_EXTERN_C_BEGIN

DDSCDllExport void DDS_ThreadSettings_t_initialize(struct DDS_ThreadSettings_t *self);
DDSCDllExport void DDS_ThreadSettings_t_finalize(struct DDS_ThreadSettings_t *self);
DDSCDllExport struct DDS_ThreadSettings_t *DDS_ThreadSettings_t_copy(struct DDS_ThreadSettings_t *self,
                                                                     const struct DDS_ThreadSettings_t *from);
/* The defaults; frees the CPU list's buffer (the record must be initialized). */
DDSCDllExport void DDS_ThreadSettings_get_default(struct DDS_ThreadSettings_t *self);
/* mask, priority, stack size, uses, CPU-list lengths, then the CPU bitmaps (so CPUs in another
 * order or repeated compare equal when the lengths agree). */
DDSCDllExport DDS_Boolean DDS_ThreadSettings_is_equal(const struct DDS_ThreadSettings_t *a,
                                                      const struct DDS_ThreadSettings_t *b);
DDSCDllExport DDS_Boolean DDS_ThreadSettings_is_consistentI(const struct DDS_ThreadSettings_t *self);
/* The element `name`; num_uses only inside a comment, when print_private is set or it is not 0. */
DDSCDllExport void DDS_ThreadSettings_save(const char *name, const struct DDS_ThreadSettings_t *self,
                                           const struct DDS_ThreadSettings_t *base, DDS_Boolean print_private,
                                           struct VOXXMLSaveContext *context);
/* CPUs outside 0 to 1023 are dropped; an invalid rotation becomes none with
 * DDS_RETCODE_BAD_PARAMETER, the rest converted all the same. */
DDSCDllExport DDS_ReturnCode_t DDS_ThreadSettings_cpuListToBitmap(struct VOXOsapiCpuBitmap *bitmap,
                                                                  const struct DDS_ThreadSettings_t *self);
/* The CPU list in ascending order; a bitmap with count 0 gives an empty list. */
DDSCDllExport DDS_ReturnCode_t DDS_ThreadSettings_CpuListFromBitmap(const struct VOXOsapiCpuBitmap *bitmap,
                                                                    struct DDS_ThreadSettings_t *self);

DDS_EXTERN_C_END

#endif
