/* Delivery policies: reliability, durability with its persistent-storage settings, durability
 * service, history, resource limits and lifespan. Conventions of the policy family: see
 * dds_c_qos_policy.h; what follows states only what is particular. */
#ifndef redevadi_dds_c_qos_delivery_h
#define redevadi_dds_c_qos_delivery_h

#include "redevadi/common/dds_c_infrastructure_time.h"
#include "redevadi/qos/dds_c_qos_allocation.h"
#include "redevadi/qos/dds_c_qos_policy.h"

/* Defines the reliability, durability, history, durability service, resource limits and lifespan
   policies as C records, with functions that check, compare and save them and, for all but
   lifespan, convert them to and from the core's records. The core records are forward declared
   here, so callers handle them by pointer, and enumerations cross that border as int32_t. A policy
   is given its defaults, adjusted, checked and then converted; the from_presentation functions
   lead back. Most of the records are plain values, but the persistent storage settings own
   strings, so they and the durability policy that embeds them need initialize, copy and finalize.
   History and resource limits depend on each other and have a joint check besides their separate
   ones. */
struct DAVEReliabilityQosPolicy;
struct DAVEDurabilityQosPolicy;
struct DAVEPersistentStorageSettings;
struct DAVEDurabilityServiceQosPolicy;
struct DAVEHistoryQosPolicy;
struct DAVEResourceLimitsQosPolicy;

/* ---- Reliability -------------------------------------------------------------------------------- */

typedef DDS_QOS_ENUM(DDS_ReliabilityQosPolicyKind) {
    /* The values rise with the strength of the guarantee, as DDS matching needs: a reliable writer
       can serve a best-effort reader, but a best-effort writer does not match a reader that
       requests reliable delivery. */
    DDS_BEST_EFFORT_RELIABILITY_QOS = 0,
    DDS_RELIABLE_RELIABILITY_QOS = 1
} DDS_ReliabilityQosPolicyKind;

typedef DDS_QOS_ENUM(DDS_ReliabilityQosPolicyAcknowledgmentModeKind) {
    /* These numbers belong to this API. Pass them through the appack_mode_kind conversions rather
       than casting to the core's int32_t, since a conversion can refuse a value and a cast cannot. */
    DDS_PROTOCOL_ACKNOWLEDGMENT_MODE = 0,
    DDS_APPLICATION_AUTO_ACKNOWLEDGMENT_MODE = 1,
    DDS_APPLICATION_ORDERED_ACKNOWLEDGMENT_MODE = 2,
    DDS_APPLICATION_EXPLICIT_ACKNOWLEDGMENT_MODE = 3
} DDS_ReliabilityQosPolicyAcknowledgmentModeKind;

typedef DDS_QOS_ENUM(DDS_InstanceStateConsistencyKind) {
    /* The consistency check of the reliability policy also takes the state of the participant's
       service-request channel, which this record does not hold, so the caller has to supply it. */
    DDS_NO_RECOVER_INSTANCE_STATE_CONSISTENCY = 0,
    DDS_RECOVER_INSTANCE_STATE_CONSISTENCY = 1
} DDS_InstanceStateConsistencyKind;

/* No member owns memory, so plain assignment copies the policy and no finalize exists.
   Zero-filling is not the same as get_default: the three kinds would come out right, but
   max_blocking_time would be 0 instead of 100 ms. */
struct DDS_ReliabilityQosPolicy {
    DDS_ReliabilityQosPolicyKind kind;                              /* BEST_EFFORT */
    /* Bounds how long a write on a reliable writer may block when there is no room for the sample.
       The default of 100 ms is 0 seconds and 100000000 nanoseconds. */
    struct DDS_Duration_t max_blocking_time;                        /* 100 ms */
    DDS_ReliabilityQosPolicyAcknowledgmentModeKind acknowledgment_kind;  /* PROTOCOL */
    DDS_InstanceStateConsistencyKind instance_state_consistency_kind;    /* NO_RECOVER */
};
typedef struct DDS_ReliabilityQosPolicy DDS_ReliabilityQosPolicy;

/* ---- Durability ----------------------------------------------------------------------------------- */

typedef DDS_QOS_ENUM(DDS_DurabilityQosPolicyKind) {
    /* The order matters: DDS matches a writer and a reader when the offered kind is at least the
       requested one. A TRANSIENT_LOCAL writer (1) matches a VOLATILE reader (0) but not a
       TRANSIENT one (2), so a new kind cannot simply be added at the end. */
    DDS_VOLATILE_DURABILITY_QOS = 0,
    DDS_TRANSIENT_LOCAL_DURABILITY_QOS = 1,
    DDS_TRANSIENT_DURABILITY_QOS = 2,
    DDS_PERSISTENT_DURABILITY_QOS = 3
} DDS_DurabilityQosPolicyKind;

typedef DDS_QOS_ENUM(DDS_PersistentJournalKind) {
    /* Zero is DELETE while the default is WAL (4), so a zero-filled settings record does not hold
       the default journal kind. */
    DDS_DELETE_PERSISTENT_JOURNAL = 0,
    DDS_TRUNCATE_PERSISTENT_JOURNAL = 1,
    DDS_PERSIST_PERSISTENT_JOURNAL = 2,
    DDS_MEMORY_PERSISTENT_JOURNAL = 3,
    DDS_WAL_PERSISTENT_JOURNAL = 4,
    DDS_OFF_PERSISTENT_JOURNAL = 5
} DDS_PersistentJournalKind;

typedef DDS_QOS_ENUM(DDS_PersistentSynchronizationKind) {
    /* The numbers do not rank the strength of synchronization: OFF is 2, above FULL at 1. Compare
       with the named constants, not with less-than or a test for nonzero. */
    DDS_NORMAL_PERSISTENT_SYNCHRONIZATION = 0,
    DDS_FULL_PERSISTENT_SYNCHRONIZATION = 1,
    DDS_OFF_PERSISTENT_SYNCHRONIZATION = 2
} DDS_PersistentSynchronizationKind;

/* Owns its two strings. */
struct DDS_PersistentStorageSettings {
    DDS_Boolean enable;                                         /* FALSE */
    /* Owned through a bare pointer, so assigning one settings record to another leaves both with
       the same string, and finalizing both would release it twice. Use
       DDS_PersistentStorageSettings_copy. */
    char *file_name;                                            /* NULL; required when enabled */
    char *trace_file_name;                                      /* NULL */
    DDS_PersistentJournalKind journal_kind;                     /* WAL */
    DDS_PersistentSynchronizationKind synchronization_kind;     /* NORMAL */
    DDS_Boolean vacuum;                                         /* TRUE */
    DDS_Boolean restore;                                        /* TRUE */
    struct DDS_AllocationSettings_t writer_instance_cache_allocation;  /* {-2, -2, -1} */
    struct DDS_AllocationSettings_t writer_sample_cache_allocation;    /* {32, 32, -2} */
    DDS_Boolean writer_memory_state;                            /* TRUE */
    /* Zero is outside the range, so zero-filled memory is not a usable setting. The type is
       unsigned: assigning -1 gives 4294967295, far above the upper bound, not a marker for
       "unlimited". */
    DDS_UnsignedLong reader_checkpoint_frequency;               /* 1; 1 to 1000000 */
};
typedef struct DDS_PersistentStorageSettings DDS_PersistentStorageSettings;

/* A marker, not a depth of zero samples: code that reads writer_depth has to test for it before
   using the number as a count. */
#define DDS_AUTO_WRITER_DEPTH 0

/* Copy with DDS_DurabilityQosPolicy_copy rather than by assignment, because the embedded storage
   settings bring owned strings with them. */
struct DDS_DurabilityQosPolicy {
    DDS_DurabilityQosPolicyKind kind;                   /* VOLATILE */
    DDS_Boolean direct_communication;                   /* TRUE */
    DDS_Long writer_depth;                              /* DDS_AUTO_WRITER_DEPTH */
    struct DDS_PersistentStorageSettings storage_settings;
};
typedef struct DDS_DurabilityQosPolicy DDS_DurabilityQosPolicy;

/* ---- History, durability service, resource limits, lifespan ------------------------------------- */

typedef DDS_QOS_ENUM(DDS_HistoryQosPolicyKind) {
    /* KEEP_LAST uses the depth beside it; under KEEP_ALL the resource limits bound what is kept
       instead. */
    DDS_KEEP_LAST_HISTORY_QOS = 0,
    DDS_KEEP_ALL_HISTORY_QOS = 1
} DDS_HistoryQosPolicyKind;

struct DDS_HistoryQosPolicy {
    DDS_HistoryQosPolicyKind kind;  /* KEEP_LAST */
    /* Counts samples per instance, not in total: with depth 1 and three instances, up to three
       samples are kept, the latest of each. */
    DDS_Long depth;                 /* 1 */
};
typedef struct DDS_HistoryQosPolicy DDS_HistoryQosPolicy;

/* Describes the history that the durability service keeps for transient and persistent data, apart
   from the entity's own history and resource limits. Those two policies are repeated here as flat
   members with the same defaults, so changing one place does not change the other. */
struct DDS_DurabilityServiceQosPolicy {
    /* How long the service waits before it may drop what it holds on an instance that is finished
       with; the default of 0 adds no wait. */
    struct DDS_Duration_t service_cleanup_delay;  /* 0 */
    DDS_HistoryQosPolicyKind history_kind;        /* KEEP_LAST */
    DDS_Long history_depth;                       /* 1 */
    /* In this and the next two limits -1 means unlimited. Test for it before comparing sizes: a
       history_depth of 1 is numerically greater than -1, yet it fits. */
    DDS_Long max_samples;                         /* -1 */
    DDS_Long max_instances;                       /* -1 */
    DDS_Long max_samples_per_instance;            /* -1 */
};
typedef struct DDS_DurabilityServiceQosPolicy DDS_DurabilityServiceQosPolicy;

/* The max members are ceilings and the initial members starting sizes, so they need changing
   together: lowering max_samples to 16 while initial_samples stays at 32 leaves a start above the
   ceiling. */
struct DDS_ResourceLimitsQosPolicy {
    DDS_Long max_samples;               /* -1 */
    DDS_Long max_instances;             /* -1 */
    /* Applies to each instance separately, while max_samples covers all instances together. With
       10 per instance and max_samples at 50, five full instances use up the total. */
    DDS_Long max_samples_per_instance;  /* -1 */
    DDS_Long initial_samples;           /* 32 */
    DDS_Long initial_instances;         /* 32 */
    DDS_Long instance_hash_buckets;     /* 1 */
};
typedef struct DDS_ResourceLimitsQosPolicy DDS_ResourceLimitsQosPolicy;

/* No default of its own: the entity QoS defaults set it. */
struct DDS_LifespanQosPolicy {
    /* No get_default or initialize is declared for this policy, so a record created on its own has
       an indeterminate duration until the caller assigns one. */
    struct DDS_Duration_t duration;
};
typedef struct DDS_LifespanQosPolicy DDS_LifespanQosPolicy;

/* The functions up to DDS_EXTERN_C_END get C linkage, so that C and C++ callers link to the same
   symbols. */
DDS_EXTERN_C_BEGIN

/* Reliability. The kind conversions return DDS_RETCODE_BAD_PARAMETER, leaving the output, for a
 * value without a counterpart. */
DDSCDllExport void DDS_ReliabilityQosPolicy_get_default(struct DDS_ReliabilityQosPolicy *self);
/* Check the return code before using *core: after a refusal it still holds whatever the caller had
   there, which may be uninitialized. */
DDSCDllExport DDS_ReturnCode_t DDS_ReliabilityQosPolicy_to_presentation_reliability_kind(
        DDS_ReliabilityQosPolicyKind kind, int32_t *core);
DDSCDllExport DDS_ReturnCode_t DDS_ReliabilityQosPolicy_to_presentation_appack_mode_kind(
        DDS_ReliabilityQosPolicyAcknowledgmentModeKind kind, int32_t *core);
DDSCDllExport DDS_ReturnCode_t DDS_ReliabilityQosPolicy_to_presentation_instance_state_consistency_kind(
        DDS_InstanceStateConsistencyKind kind, int32_t *core);
DDSCDllExport DDS_ReturnCode_t DDS_ReliabilityQosPolicy_to_presentation_qos_policy(
        const struct DDS_ReliabilityQosPolicy *self, struct DAVEReliabilityQosPolicy *core);
/* In both directions the policy side comes first and the core side second, so the destination is
   the first argument here but the second in the to_presentation functions. The pointer, or the
   missing const, shows which side is written. */
DDSCDllExport DDS_ReturnCode_t DDS_ReliabilityQosPolicy_from_presentation_reliability_kind(
        DDS_ReliabilityQosPolicyKind *kind, int32_t core);
DDSCDllExport DDS_ReturnCode_t DDS_ReliabilityQosPolicy_from_presentation_appack_mode_kind(
        DDS_ReliabilityQosPolicyAcknowledgmentModeKind *kind, int32_t core);
DDSCDllExport DDS_ReturnCode_t DDS_ReliabilityQosPolicy_from_presentation_instance_state_consistency_kind(
        DDS_InstanceStateConsistencyKind *kind, int32_t core);
DDSCDllExport DDS_ReturnCode_t DDS_ReliabilityQosPolicy_from_presentation_qos_policy(
        struct DDS_ReliabilityQosPolicy *self, const struct DAVEReliabilityQosPolicy *core);
/* service_request_channel_enabled: whether the participant's service-request channel is on. */
DDSCDllExport DDS_Boolean DDS_ReliabilityQosPolicy_is_consistentI(const struct DDS_ReliabilityQosPolicy *self,
                                                                  DDS_Boolean service_request_channel_enabled);
DDSCDllExport DDS_Boolean DDS_ReliabilityQosPolicy_equals(const struct DDS_ReliabilityQosPolicy *left,
                                                          const struct DDS_ReliabilityQosPolicy *right);
/* print_private: also write instance_state_consistency_kind when it is NO_RECOVER. */
DDSCDllExport void DDS_ReliabilityQosPolicy_save(const struct DDS_ReliabilityQosPolicy *self,
                                                 const struct DDS_ReliabilityQosPolicy *base,
                                                 DDS_Boolean print_private, struct VOXXMLSaveContext *context);

/* Persistent storage settings. The two strings are shared with the core record by the conversion
 * to the core and copied by the conversion back. */
DDSCDllExport int32_t DDS_PersistentJournalKind_toPresentationQos(DDS_PersistentJournalKind kind);
/* Returns the core value directly, as does the journal conversion, so unlike the reliability kinds
   there is no separate code to report a value without a counterpart. */
DDSCDllExport int32_t DDS_PersistentSynchronizationKind_toPresentationQos(DDS_PersistentSynchronizationKind kind);
DDSCDllExport DDS_Boolean DDS_PersistentStorageSettings_equals(const struct DDS_PersistentStorageSettings *left,
                                                               const struct DDS_PersistentStorageSettings *right);
/* Run this on raw memory before copy or finalize, which would otherwise take garbage for owned
   string pointers. On a record already in use, finalize first: the defaults set both names to
   NULL, and strings still held would be lost. */
DDSCDllExport void DDS_PersistentStorageSettings_initialize(struct DDS_PersistentStorageSettings *self);
/* Any core record filled from these settings by toPresentationQos points to the same strings, so
   stop using it before this call. */
DDSCDllExport void DDS_PersistentStorageSettings_finalize(struct DDS_PersistentStorageSettings *self);
/* Gives self its own strings, so src can be finalized independently afterwards. Self must be
   initialized beforehand, as its present pointers count as owned. */
DDSCDllExport struct DDS_PersistentStorageSettings *DDS_PersistentStorageSettings_copy(
        struct DDS_PersistentStorageSettings *self, const struct DDS_PersistentStorageSettings *src);
/* TRUE, storing the kind, when text names a constant ("DDS_WAL_PERSISTENT_JOURNAL",
 * "WAL_PERSISTENT_JOURNAL" or "WAL", any letter case); FALSE otherwise. */
DDSCDllExport DDS_Boolean DDS_PersistentJournalKind_fromStr(DDS_PersistentJournalKind *kind, const char *text);
/* Choose the parser by the field being filled, because the short names overlap: "OFF" is 2 as a
   synchronization kind but 5 as a journal kind. */
DDSCDllExport DDS_Boolean DDS_PersistentSynchronizationKind_fromStr(DDS_PersistentSynchronizationKind *kind,
                                                                    const char *text);
/* The types cannot enforce the rules noted on the fields; a record can, for instance, have enable
   TRUE and file_name NULL. Check before converting to the core. */
DDSCDllExport DDS_Boolean DDS_PersistentStorageSettings_isConsistent(const struct DDS_PersistentStorageSettings *self);
/* The core record borrows the strings, so self has to outlive it and keep its names unchanged
   while it is in use. */
DDSCDllExport DDS_ReturnCode_t DDS_PersistentStorageSettings_toPresentationQos(
        const struct DDS_PersistentStorageSettings *self, struct DAVEPersistentStorageSettings *core);
/* Because the strings are copied, the result does not depend on the lifetime of core. Self must be
   initialized first and finalized later. */
DDSCDllExport DDS_ReturnCode_t DDS_PersistentStorageSettings_fromPresentationQos(
        struct DDS_PersistentStorageSettings *self, const struct DAVEPersistentStorageSettings *core);
DDSCDllExport void DDS_PersistentStorageSettings_save(const struct DDS_PersistentStorageSettings *self,
                                                      const struct DDS_PersistentStorageSettings *base,
                                                      struct VOXXMLSaveContext *context);

/* Durability. */
DDSCDllExport void DDS_DurabilityQosPolicy_initialize(struct DDS_DurabilityQosPolicy *self);
/* Needed for the strings in storage_settings. DDS_DurabilityQosPolicy_get_default does not replace
   it, nor initialize: it keeps the strings, so a file_name set earlier survives a return to
   defaults, and on raw memory the pointers would stay garbage. */
DDSCDllExport void DDS_DurabilityQosPolicy_finalize(struct DDS_DurabilityQosPolicy *self);
DDSCDllExport struct DDS_DurabilityQosPolicy *DDS_DurabilityQosPolicy_copy(struct DDS_DurabilityQosPolicy *self,
                                                                           const struct DDS_DurabilityQosPolicy *src);
DDSCDllExport DDS_ReturnCode_t DDS_DurabilityQosPolicy_to_presentation_durability_kind(
        DDS_DurabilityQosPolicyKind kind, int32_t *core);
DDSCDllExport DDS_ReturnCode_t DDS_DurabilityQosPolicy_from_presentation_durability_kind(
        DDS_DurabilityQosPolicyKind *kind, int32_t core);
/* Keeps the strings: defaults of every other member. */
DDSCDllExport void DDS_DurabilityQosPolicy_get_default(struct DDS_DurabilityQosPolicy *self);
/* The strings of storage_settings are lent to core, not duplicated, so core must not be used after
   self is finalized. */
DDSCDllExport DDS_ReturnCode_t DDS_DurabilityQosPolicy_to_presentation_qos_policy(
        const struct DDS_DurabilityQosPolicy *self, struct DAVEDurabilityQosPolicy *core);
DDSCDllExport DDS_ReturnCode_t DDS_DurabilityQosPolicy_from_presentation_qos_policy(
        struct DDS_DurabilityQosPolicy *self, const struct DAVEDurabilityQosPolicy *core);
/* Mind where the core record's names came from. After the conversion to the core they are the
   policy's own pointers, and releasing them through both sides would free them twice.
   DDS_DurabilityQosPolicy_setup_presentation_policy instead supplies buffers for NULL names: a
   max_length of 255 gives 256 characters, leaving room for the terminator. */
DDSCDllExport void DDS_DurabilityQosPolicy_finalize_presentation_policy(struct DAVEDurabilityQosPolicy *core);
/* Gives the policy's and the core record's NULL file names a buffer of max_length + 1 characters. */
DDSCDllExport DDS_ReturnCode_t DDS_DurabilityQosPolicy_setup_presentation_policy(
        struct DDS_DurabilityQosPolicy *self, struct DAVEDurabilityQosPolicy *core, DDS_Long max_length);
DDSCDllExport DDS_Boolean DDS_DurabilityQosPolicy_equals(const struct DDS_DurabilityQosPolicy *left,
                                                         const struct DDS_DurabilityQosPolicy *right);
DDSCDllExport void DDS_DurabilityQosPolicy_save(const struct DDS_DurabilityQosPolicy *self,
                                                const struct DDS_DurabilityQosPolicy *base,
                                                struct VOXXMLSaveContext *context);
DDSCDllExport DDS_Boolean DDS_DurabilityQosPolicy_isConsistent(const struct DDS_DurabilityQosPolicy *self);

/* Durability service. */
DDSCDllExport void DDS_DurabilityServiceQosPolicy_get_default(struct DDS_DurabilityServiceQosPolicy *self);
DDSCDllExport DDS_ReturnCode_t DDS_DurabilityServiceQosPolicy_to_presentation_qos_policy(
        const struct DDS_DurabilityServiceQosPolicy *self, struct DAVEDurabilityServiceQosPolicy *core);
DDSCDllExport DDS_ReturnCode_t DDS_DurabilityServiceQosPolicy_from_presentation_qos_policy(
        struct DDS_DurabilityServiceQosPolicy *self, const struct DAVEDurabilityServiceQosPolicy *core);
DDSCDllExport DDS_Boolean DDS_DurabilityServiceQosPolicy_equals(const struct DDS_DurabilityServiceQosPolicy *left,
                                                                const struct DDS_DurabilityServiceQosPolicy *right);
DDSCDllExport void DDS_DurabilityServiceQosPolicy_save(const struct DDS_DurabilityServiceQosPolicy *self,
                                                       const struct DDS_DurabilityServiceQosPolicy *base,
                                                       struct VOXXMLSaveContext *context);

/* History. */
DDSCDllExport void DDS_HistoryQosPolicy_get_default(struct DDS_HistoryQosPolicy *self);
/* Takes the bare kind rather than the policy, so it also fits history_kind of the durability
   service, which has the same type. */
DDSCDllExport DDS_ReturnCode_t DDS_HistoryQosPolicyKind_to_presentation_qos_policy_kind(DDS_HistoryQosPolicyKind kind,
                                                                                        int32_t *core);
DDSCDllExport DDS_ReturnCode_t DDS_HistoryQosPolicy_to_presentation_qos_policy(const struct DDS_HistoryQosPolicy *self,
                                                                               struct DAVEHistoryQosPolicy *core);
DDSCDllExport DDS_ReturnCode_t DDS_HistoryQosPolicyKind_from_presentation_qos_policy_kind(
        DDS_HistoryQosPolicyKind *kind, int32_t core);
DDSCDllExport DDS_ReturnCode_t DDS_HistoryQosPolicy_from_presentation_qos_policy(
        struct DDS_HistoryQosPolicy *self, const struct DAVEHistoryQosPolicy *core);
/* Sees the history alone. Whether the depth fits the resource limits is a separate question,
   answered by DDS_ResourceLimitsQosPolicy_is_consistent_w_historyI, so a full check needs both
   calls. */
DDSCDllExport DDS_Boolean DDS_HistoryQosPolicy_is_consistentI(const struct DDS_HistoryQosPolicy *self);
DDSCDllExport DDS_Boolean DDS_HistoryQosPolicy_equals(const struct DDS_HistoryQosPolicy *left,
                                                      const struct DDS_HistoryQosPolicy *right);
DDSCDllExport void DDS_HistoryQosPolicy_save(const struct DDS_HistoryQosPolicy *self,
                                             const struct DDS_HistoryQosPolicy *base,
                                             struct VOXXMLSaveContext *context);

/* Resource limits. */
DDSCDllExport void DDS_ResourceLimitsQosPolicy_get_default(struct DDS_ResourceLimitsQosPolicy *self);
DDSCDllExport DDS_ReturnCode_t DDS_ResourceLimitsQosPolicy_to_presentation_qos_policy(
        const struct DDS_ResourceLimitsQosPolicy *self, struct DAVEResourceLimitsQosPolicy *core);
DDSCDllExport DDS_ReturnCode_t DDS_ResourceLimitsQosPolicy_from_presentation_qos_policy(
        struct DDS_ResourceLimitsQosPolicy *self, const struct DAVEResourceLimitsQosPolicy *core);
/* Does not see the history. For the joint check that follows, take max_samples 10 and depth 8:
   with max_samples_per_instance at -1 the depth is held against 10 and fits, but with it at 5 the
   depth is held against 5 and is too large. */
DDSCDllExport DDS_Boolean DDS_ResourceLimitsQosPolicy_is_consistentI(const struct DDS_ResourceLimitsQosPolicy *self);
/* The history depth against max_samples_per_instance (or max_samples when that is unlimited). */
DDSCDllExport DDS_Boolean DDS_ResourceLimitsQosPolicy_is_consistent_w_historyI(
        const struct DDS_ResourceLimitsQosPolicy *self, const struct DDS_HistoryQosPolicy *history);
DDSCDllExport DDS_Boolean DDS_ResourceLimitsQosPolicy_equals(const struct DDS_ResourceLimitsQosPolicy *left,
                                                             const struct DDS_ResourceLimitsQosPolicy *right);
DDSCDllExport void DDS_ResourceLimitsQosPolicy_save(const struct DDS_ResourceLimitsQosPolicy *self,
                                                    const struct DDS_ResourceLimitsQosPolicy *base,
                                                    struct VOXXMLSaveContext *context);

/* Lifespan. */
DDSCDllExport DDS_Boolean DDS_LifespanQosPolicy_is_consistentI(const struct DDS_LifespanQosPolicy *self);
DDSCDllExport DDS_Boolean DDS_LifespanQosPolicy_equals(const struct DDS_LifespanQosPolicy *left,
                                                       const struct DDS_LifespanQosPolicy *right);
DDSCDllExport void DDS_LifespanQosPolicy_save(const struct DDS_LifespanQosPolicy *self,
                                              const struct DDS_LifespanQosPolicy *base,
                                              struct VOXXMLSaveContext *context);

/* Declare new functions above this line, or C++ callers will look for mangled names that a C
   definition does not provide. */
DDS_EXTERN_C_END

#endif
