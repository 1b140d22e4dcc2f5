/* Publication-side policies of the product: the ASYNCHRONOUS_PUBLISHER policy (whether a publisher
 * writes, flushes batches and publishes topic-query replies on threads of its own, and the settings
 * of those threads), the BATCH policy (whether a data writer collects samples into batches, and the
 * limits of a batch) and the TOPIC_QUERY_DISPATCH policy (whether and at what rate a data writer
 * answers topic queries). Conventions of the policy family: see dds_c_qos_policy.h. */
#ifndef redevadi_dds_c_qos_async_h
#define redevadi_dds_c_qos_async_h

#include "redevadi/common/dds_c_infrastructure_time.h"
#include "redevadi/qos/dds_c_qos_policy.h"
#include "redevadi/qos/dds_c_qos_thread.h"

struct DAVEAsynchronousPublisherQosPolicy;
struct DAVEBatchQosPolicy;
struct DAVETopicQueryDispatchQosPolicy;

typedef DDS_QOS_ENUM(DDS_AsynchronousBatchBlockingKind) {
    DDS_SEMAPHORE_BLOCKING_KIND = 0,
    DDS_SPIN_BLOCKING_KIND = 1
} DDS_AsynchronousBatchBlockingKind;

struct DDS_AsynchronousPublisherQosPolicy {
    DDS_Boolean disable_asynchronous_write;                          /* FALSE */
    struct DDS_ThreadSettings_t thread;                              /* thread-settings defaults */
    DDS_Boolean disable_asynchronous_batch;                          /* FALSE */
    struct DDS_ThreadSettings_t asynchronous_batch_thread;           /* thread-settings defaults */
    DDS_AsynchronousBatchBlockingKind asynchronous_batch_blocking_kind; /* SEMAPHORE */
    DDS_Boolean disable_topic_query_publication;                     /* FALSE */
    struct DDS_ThreadSettings_t topic_query_publication_thread;      /* thread-settings defaults */
};
typedef struct DDS_AsynchronousPublisherQosPolicy DDS_AsynchronousPublisherQosPolicy;

struct DDS_BatchQosPolicy {
    DDS_Boolean enable;                          /* FALSE */
    DDS_Long max_data_bytes;                     /* 1024, or DDS_LENGTH_UNLIMITED */
    DDS_Long max_meta_data_bytes;                /* DDS_LENGTH_UNLIMITED */
    DDS_Long max_samples;                        /* DDS_LENGTH_UNLIMITED */
    struct DDS_Duration_t max_flush_delay;       /* infinite */
    struct DDS_Duration_t source_timestamp_resolution; /* infinite */
    DDS_Boolean thread_safe_write;               /* TRUE */
};
typedef struct DDS_BatchQosPolicy DDS_BatchQosPolicy;

struct DDS_TopicQueryDispatchQosPolicy {
    DDS_Boolean enable;                     /* FALSE */
    struct DDS_Duration_t publication_period; /* 1 s */
    DDS_Long samples_per_period;            /* DDS_LENGTH_UNLIMITED */
};
typedef struct DDS_TopicQueryDispatchQosPolicy DDS_TopicQueryDispatchQosPolicy;

DDS_EXTERN_C_BEGIN

/* ---- Asynchronous publisher ------------------------------------------------------------------- */

/* The defaults over a record that holds nothing yet. */
DDSCDllExport void DDS_AsynchronousPublisherQosPolicy_initialize(struct DDS_AsynchronousPublisherQosPolicy *self);
/* The defaults over an initialized record (the CPU lists are kept as empty lists). */
DDSCDllExport void DDS_AsynchronousPublisherQosPolicy_get_default(struct DDS_AsynchronousPublisherQosPolicy *self);
DDSCDllExport void DDS_AsynchronousPublisherQosPolicy_finalize(struct DDS_AsynchronousPublisherQosPolicy *self);
/* NULL on failure; a failed thread-settings copy leaves the target partly copied. */
DDSCDllExport struct DDS_AsynchronousPublisherQosPolicy *DDS_AsynchronousPublisherQosPolicy_copy(
        struct DDS_AsynchronousPublisherQosPolicy *self, const struct DDS_AsynchronousPublisherQosPolicy *src);
/* FALSE when either record is NULL. */
DDSCDllExport DDS_Boolean DDS_AsynchronousPublisherQosPolicy_equals(
        const struct DDS_AsynchronousPublisherQosPolicy *a, const struct DDS_AsynchronousPublisherQosPolicy *b);
/* Element "asynchronous_publisher"; print_private goes to each thread-settings save. */
DDSCDllExport void DDS_AsynchronousPublisherQosPolicy_save(const struct DDS_AsynchronousPublisherQosPolicy *self,
                                                           const struct DDS_AsynchronousPublisherQosPolicy *base,
                                                           DDS_Boolean print_private,
                                                           struct VOXXMLSaveContext *context);
DDSCDllExport DDS_ReturnCode_t DDS_AsynchronousPublisherQosPolicy_to_presentation_qos_policy(
        const struct DDS_AsynchronousPublisherQosPolicy *self, struct DAVEAsynchronousPublisherQosPolicy *core);
DDSCDllExport DDS_ReturnCode_t DDS_AsynchronousPublisherQosPolicy_from_presentation_qos_policy(
        struct DDS_AsynchronousPublisherQosPolicy *self, const struct DAVEAsynchronousPublisherQosPolicy *core);

/* ---- Batch ------------------------------------------------------------------------------------ */

DDSCDllExport void DDS_BatchQosPolicy_get_default(struct DDS_BatchQosPolicy *self);
/* The same record (two NULLs included) is equal; otherwise all seven members, durations word by
 * word. */
DDSCDllExport DDS_Boolean DDS_BatchQosPolicy_equals(const struct DDS_BatchQosPolicy *a,
                                                    const struct DDS_BatchQosPolicy *b);
/* A disabled policy is consistent; otherwise a batch needs a byte or sample limit, and each limit
 * is positive (metadata at least 8 bytes) or unlimited. */
DDSCDllExport DDS_Boolean DDS_BatchQosPolicy_is_consistentI(const struct DDS_BatchQosPolicy *self);
/* Element "batch". */
DDSCDllExport void DDS_BatchQosPolicy_save(const struct DDS_BatchQosPolicy *self,
                                           const struct DDS_BatchQosPolicy *base, struct VOXXMLSaveContext *context);
DDSCDllExport void DDS_BatchQosPolicy_to_presentation_qos_policy(const struct DDS_BatchQosPolicy *self,
                                                                 struct DAVEBatchQosPolicy *core);
DDSCDllExport void DDS_BatchQosPolicy_from_presentation_qos_policy(struct DDS_BatchQosPolicy *self,
                                                                   const struct DAVEBatchQosPolicy *core);

/* ---- Topic-query dispatch --------------------------------------------------------------------- */

DDSCDllExport void DDS_TopicQueryDispatchQosPolicy_initialize(struct DDS_TopicQueryDispatchQosPolicy *self);
DDSCDllExport void DDS_TopicQueryDispatchQosPolicy_get_default(struct DDS_TopicQueryDispatchQosPolicy *self);
/* A NULL source leaves the target unchanged (and is logged). */
DDSCDllExport struct DDS_TopicQueryDispatchQosPolicy *DDS_TopicQueryDispatchQosPolicy_copy(
        struct DDS_TopicQueryDispatchQosPolicy *self, const struct DDS_TopicQueryDispatchQosPolicy *src);
/* FALSE when either record is NULL. */
DDSCDllExport DDS_Boolean DDS_TopicQueryDispatchQosPolicy_equals(const struct DDS_TopicQueryDispatchQosPolicy *a,
                                                                 const struct DDS_TopicQueryDispatchQosPolicy *b);
/* Not together with batching; an enabled dispatch needs the service-request channel (both low bits
 * of enabled_builtin_channels); the period is a delay, the samples a count. */
DDSCDllExport DDS_Boolean DDS_TopicQueryDispatchQosPolicy_is_consistentI(
        const struct DDS_TopicQueryDispatchQosPolicy *self, DDS_Boolean batch_enabled,
        DDS_UnsignedLong enabled_builtin_channels);
/* Element "topic_query_dispatch". */
DDSCDllExport void DDS_TopicQueryDispatchQosPolicy_save(const struct DDS_TopicQueryDispatchQosPolicy *self,
                                                        const struct DDS_TopicQueryDispatchQosPolicy *base,
                                                        struct VOXXMLSaveContext *context);
DDSCDllExport DDS_ReturnCode_t DDS_TopicQueryDispatchQosPolicy_to_presentation_qos_policy(
        const struct DDS_TopicQueryDispatchQosPolicy *self, struct DAVETopicQueryDispatchQosPolicy *core);
DDSCDllExport DDS_ReturnCode_t DDS_TopicQueryDispatchQosPolicy_from_presentation_qos_policy(
        struct DDS_TopicQueryDispatchQosPolicy *self, const struct DAVETopicQueryDispatchQosPolicy *core);

DDS_EXTERN_C_END

#endif
