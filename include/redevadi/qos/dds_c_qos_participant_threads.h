/* The participant's event thread, receive threads and database thread, and the exclusive-area
 * policy of participants, publishers and subscribers. The event, receiver-pool and database
 * settings go into the core's participant facade property (the database also into its
 * active-database property). Conventions of the policy family: see dds_c_qos_policy.h. The three
 * thread policies own only the CPU list of their thread settings; the exclusive-area policy owns
 * nothing. */
#ifndef redevadi_dds_c_qos_participant_threads_h
#define redevadi_dds_c_qos_participant_threads_h

#include "redevadi/common/dds_c_infrastructure_time.h"
#include "redevadi/qos/dds_c_qos_policy.h"
#include "redevadi/qos/dds_c_qos_thread.h"

struct DAVEParticipantFacadeProperty;
struct DAVEActiveDatabaseProperty;

/* The core's thread for timed events and the growth of its pool of event entries. */
struct DDS_EventQosPolicy {
    struct DDS_ThreadSettings_t thread;
    DDS_Long initial_count;  /* 256 */
    DDS_Long max_count;      /* DDS_LENGTH_UNLIMITED */
};
typedef struct DDS_EventQosPolicy DDS_EventQosPolicy;

/* The threads that read from the transports and their receive buffers. */
struct DDS_ReceiverPoolQosPolicy {
    struct DDS_ThreadSettings_t thread;
    DDS_Long initial_receive_threads;  /* 4 */
    DDS_Long max_receive_threads;      /* -1: no limit */
    DDS_Long buffer_size;              /* DDS_LENGTH_AUTO: chosen by the core */
    DDS_Long buffer_alignment;         /* 16 */
    DDS_Boolean is_timestamp_enabled;  /* true */
};
typedef struct DDS_ReceiverPoolQosPolicy DDS_ReceiverPoolQosPolicy;

/* The thread that purges the participant's in-memory database, and the database's sizing. */
struct DDS_DatabaseQosPolicy {
    struct DDS_ThreadSettings_t thread;
    struct DDS_Duration_t shutdown_timeout;         /* 15 s; kept by the participant */
    struct DDS_Duration_t cleanup_period;           /* 61 s */
    struct DDS_Duration_t shutdown_cleanup_period;  /* 10 ms */
    DDS_Long initial_records;                       /* 1024 */
    DDS_Long max_skiplist_level;                    /* 7 */
    DDS_Long table_allocation_block_size;           /* 48 */
    DDS_Long max_weak_references;                   /* -1: no limit */
    DDS_Long initial_weak_references;               /* 2049 */
};
typedef struct DDS_DatabaseQosPolicy DDS_DatabaseQosPolicy;

/* Whether an entity shares one exclusive area, and the area's level (-1: the default level). */
struct DDS_ExclusiveAreaQosPolicy {
    DDS_Boolean use_shared_exclusive_area;  /* false */
    DDS_Long level;                         /* -1 */
};
typedef struct DDS_ExclusiveAreaQosPolicy DDS_ExclusiveAreaQosPolicy;

DDS_EXTERN_C_BEGIN

/* initialize: the defaults with thread mask 0; get_default: the defaults with the thread mask of
 * the policy (0x03 event and receiver pool, 0x02 database). Both overwrite the whole record, so a
 * record whose CPU list owns a buffer is finalized first. */
DDSCDllExport void DDS_EventQosPolicy_initialize(struct DDS_EventQosPolicy *self);
DDSCDllExport void DDS_EventQosPolicy_finalize(struct DDS_EventQosPolicy *self);
DDSCDllExport struct DDS_EventQosPolicy *DDS_EventQosPolicy_copy(struct DDS_EventQosPolicy *self,
                                                                 const struct DDS_EventQosPolicy *src);
DDSCDllExport void DDS_EventQosPolicy_get_default(struct DDS_EventQosPolicy *self);
DDSCDllExport DDS_Boolean DDS_EventQosPolicy_equals(const struct DDS_EventQosPolicy *a,
                                                    const struct DDS_EventQosPolicy *b);
DDSCDllExport DDS_Boolean DDS_EventQosPolicy_is_consistentI(const struct DDS_EventQosPolicy *self);
DDSCDllExport void DDS_EventQosPolicy_save(const struct DDS_EventQosPolicy *self,
                                           const struct DDS_EventQosPolicy *base, DDS_Boolean print_private,
                                           struct VOXXMLSaveContext *context);
DDSCDllExport void DDS_EventQosPolicy_to_facade_property(const struct DDS_EventQosPolicy *self,
                                                         struct DAVEParticipantFacadeProperty *facade);
DDSCDllExport void DDS_EventQosPolicy_from_facade_property(struct DDS_EventQosPolicy *self,
                                                           const struct DAVEParticipantFacadeProperty *facade);

DDSCDllExport void DDS_ReceiverPoolQosPolicy_initialize(struct DDS_ReceiverPoolQosPolicy *self);
DDSCDllExport void DDS_ReceiverPoolQosPolicy_finalize(struct DDS_ReceiverPoolQosPolicy *self);
DDSCDllExport struct DDS_ReceiverPoolQosPolicy *DDS_ReceiverPoolQosPolicy_copy(
        struct DDS_ReceiverPoolQosPolicy *self, const struct DDS_ReceiverPoolQosPolicy *src);
DDSCDllExport void DDS_ReceiverPoolQosPolicy_get_default(struct DDS_ReceiverPoolQosPolicy *self);
DDSCDllExport DDS_Boolean DDS_ReceiverPoolQosPolicy_equals(const struct DDS_ReceiverPoolQosPolicy *a,
                                                           const struct DDS_ReceiverPoolQosPolicy *b);
DDSCDllExport DDS_Boolean DDS_ReceiverPoolQosPolicy_is_consistentI(const struct DDS_ReceiverPoolQosPolicy *self);
DDSCDllExport void DDS_ReceiverPoolQosPolicy_save(const struct DDS_ReceiverPoolQosPolicy *self,
                                                  const struct DDS_ReceiverPoolQosPolicy *base,
                                                  DDS_Boolean print_private, struct VOXXMLSaveContext *context);
DDSCDllExport void DDS_ReceiverPoolQosPolicy_to_facade_property(const struct DDS_ReceiverPoolQosPolicy *self,
                                                                struct DAVEParticipantFacadeProperty *facade);
DDSCDllExport void DDS_ReceiverPoolQosPolicy_from_facade_property(struct DDS_ReceiverPoolQosPolicy *self,
                                                                  const struct DAVEParticipantFacadeProperty *facade);

DDSCDllExport void DDS_DatabaseQosPolicy_initialize(struct DDS_DatabaseQosPolicy *self);
DDSCDllExport void DDS_DatabaseQosPolicy_finalize(struct DDS_DatabaseQosPolicy *self);
DDSCDllExport struct DDS_DatabaseQosPolicy *DDS_DatabaseQosPolicy_copy(struct DDS_DatabaseQosPolicy *self,
                                                                       const struct DDS_DatabaseQosPolicy *src);
DDSCDllExport void DDS_DatabaseQosPolicy_get_default(struct DDS_DatabaseQosPolicy *self);
/* Both arguments must be records. */
DDSCDllExport DDS_Boolean DDS_DatabaseQosPolicy_equals(const struct DDS_DatabaseQosPolicy *a,
                                                       const struct DDS_DatabaseQosPolicy *b);
DDSCDllExport DDS_Boolean DDS_DatabaseQosPolicy_is_consistentI(const struct DDS_DatabaseQosPolicy *self);
DDSCDllExport void DDS_DatabaseQosPolicy_save(const struct DDS_DatabaseQosPolicy *self,
                                              const struct DDS_DatabaseQosPolicy *base, DDS_Boolean print_private,
                                              struct VOXXMLSaveContext *context);
DDSCDllExport void DDS_DatabaseQosPolicy_to_facade_property(const struct DDS_DatabaseQosPolicy *self,
                                                            struct DAVEParticipantFacadeProperty *facade);
DDSCDllExport void DDS_DatabaseQosPolicy_from_facade_property(struct DDS_DatabaseQosPolicy *self,
                                                              const struct DAVEParticipantFacadeProperty *facade);
/* The database thread and sizing; `name` is cut to the core's 6-byte name field. */
DDSCDllExport void DDS_DatabaseQosPolicy_to_active_database_property(const struct DDS_DatabaseQosPolicy *self,
                                                                     struct DAVEActiveDatabaseProperty *property,
                                                                     const char *name);
DDSCDllExport void DDS_DatabaseQosPolicy_from_active_database_property(
        struct DDS_DatabaseQosPolicy *self, const struct DAVEActiveDatabaseProperty *property);

DDSCDllExport void DDS_ExclusiveAreaQosPolicy_finalize(struct DDS_ExclusiveAreaQosPolicy *self);
DDSCDllExport void DDS_ExclusiveAreaQosPolicy_get_default(struct DDS_ExclusiveAreaQosPolicy *self);
DDSCDllExport DDS_Boolean DDS_ExclusiveAreaQosPolicy_equals(const struct DDS_ExclusiveAreaQosPolicy *a,
                                                            const struct DDS_ExclusiveAreaQosPolicy *b);
/* as_comment: the whole element inside a comment (participants); otherwise only "level" is. */
DDSCDllExport void DDS_ExclusiveAreaQosPolicy_save(const struct DDS_ExclusiveAreaQosPolicy *self,
                                                   const struct DDS_ExclusiveAreaQosPolicy *base,
                                                   DDS_Boolean as_comment, DDS_Boolean print_private,
                                                   struct VOXXMLSaveContext *context);

DDS_EXTERN_C_END

#endif
