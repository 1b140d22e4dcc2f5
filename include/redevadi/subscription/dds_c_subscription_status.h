/* The statuses a data reader reports, through its listener and its status getters: plain records
 * of counters and handles. Only DDS_RequestedIncompatibleQosStatus owns memory (its policy
 * list); the others may be copied by value, and initialize and finalize only check the pointer.
 *
 * Every record has _initialize, _copy (destination, source), _finalize and _equals (two NULLs
 * are equal, one NULL is not). */
#ifndef redevadi_subscription_dds_c_subscription_status_h
#define redevadi_subscription_dds_c_subscription_status_h

#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_infrastructure_time.h"
#include "redevadi/common/dds_c_instance_handle.h"
#include "redevadi/common/dds_c_retcode.h"
#include "redevadi/qos/dds_c_qos_policy.h"

struct DDS_RequestedDeadlineMissedStatus {
    DDS_Long total_count;
    DDS_Long total_count_change;
    struct DDS_InstanceHandle_t last_instance_handle;
};
typedef struct DDS_RequestedDeadlineMissedStatus DDS_RequestedDeadlineMissedStatus;

struct DDS_RequestedIncompatibleQosStatus {
    DDS_Long total_count;
    DDS_Long total_count_change;
    DDS_QosPolicyId_t last_policy_id;
    /* One {policy id, count} per policy found incompatible, owned by the record. */
    struct DDS_QosPolicyCountSeq policies;
};
typedef struct DDS_RequestedIncompatibleQosStatus DDS_RequestedIncompatibleQosStatus;

/* Why the last sample was rejected: 0 not rejected, then the limit that refused it. */
typedef DDS_Long DDS_SampleRejectedStatusKind;
#define DDS_NOT_REJECTED 0
#define DDS_REJECTED_BY_INSTANCES_LIMIT 1
#define DDS_REJECTED_BY_SAMPLES_LIMIT 2
#define DDS_REJECTED_BY_SAMPLES_PER_INSTANCE_LIMIT 3
#define DDS_REJECTED_BY_REMOTE_WRITERS_LIMIT 6
#define DDS_REJECTED_BY_REMOTE_WRITERS_PER_SAMPLE_LIMIT 9
#define DDS_REJECTED_BY_DECODE_FAILURE 10

struct DDS_SampleRejectedStatus {
    DDS_Long total_count;
    DDS_Long total_count_change;
    DDS_SampleRejectedStatusKind last_reason;
    struct DDS_InstanceHandle_t last_instance_handle;
};
typedef struct DDS_SampleRejectedStatus DDS_SampleRejectedStatus;

struct DDS_LivelinessChangedStatus {
    DDS_Long alive_count;
    DDS_Long not_alive_count;
    DDS_Long alive_count_change;
    DDS_Long not_alive_count_change;
    struct DDS_InstanceHandle_t last_publication_handle;
};
typedef struct DDS_LivelinessChangedStatus DDS_LivelinessChangedStatus;

/* Why the last sample was lost, 0 to DDS_SAMPLE_LOST_STATUS_KIND_MAX; 0: not lost. */
typedef DDS_Long DDS_SampleLostStatusKind;
#define DDS_NOT_LOST 0
#define DDS_SAMPLE_LOST_STATUS_KIND_MAX 16

struct DDS_SampleLostStatus {
    DDS_Long total_count;
    DDS_Long total_count_change;
    DDS_SampleLostStatusKind last_reason;
};
typedef struct DDS_SampleLostStatus DDS_SampleLostStatus;

struct DDS_SubscriptionMatchedStatus {
    DDS_Long total_count;
    DDS_Long total_count_change;
    DDS_Long current_count;
    DDS_Long current_count_change;
    /* A further count the core keeps beside the current count, carried unchanged. */
    DDS_Long current_count_extra;
    struct DDS_InstanceHandle_t last_publication_handle;
};
typedef struct DDS_SubscriptionMatchedStatus DDS_SubscriptionMatchedStatus;

struct DDS_DataReaderCacheStatus {
    DDS_LongLong sample_count_peak;
    DDS_LongLong sample_count;
    DDS_LongLong old_source_timestamp_dropped_sample_count;
    DDS_LongLong tolerance_source_timestamp_dropped_sample_count;
    DDS_LongLong ownership_dropped_sample_count;
    DDS_LongLong content_filter_dropped_sample_count;
    DDS_LongLong time_based_filter_dropped_sample_count;
    DDS_LongLong expired_dropped_sample_count;
    DDS_LongLong virtual_duplicate_dropped_sample_count;
    DDS_LongLong replaced_dropped_sample_count;
    DDS_LongLong writer_removed_batch_sample_dropped_sample_count;
    DDS_LongLong total_samples_dropped_by_instance_replacement;
    DDS_LongLong alive_instance_count;
    DDS_LongLong alive_instance_count_peak;
    DDS_LongLong no_writers_instance_count;
    DDS_LongLong no_writers_instance_count_peak;
    DDS_LongLong disposed_instance_count;
    DDS_LongLong disposed_instance_count_peak;
    DDS_LongLong detached_instance_count;
    DDS_LongLong detached_instance_count_peak;
    DDS_LongLong compressed_sample_count;
};
typedef struct DDS_DataReaderCacheStatus DDS_DataReaderCacheStatus;

struct DDS_DataReaderProtocolStatus {
    DDS_LongLong received_sample_count;
    DDS_LongLong received_sample_count_change;
    DDS_LongLong received_sample_bytes;
    DDS_LongLong received_sample_bytes_change;
    DDS_LongLong duplicate_sample_count;
    DDS_LongLong duplicate_sample_count_change;
    DDS_LongLong duplicate_sample_bytes;
    DDS_LongLong duplicate_sample_bytes_change;
    /* Not counted: always 0. */
    DDS_LongLong filtered_sample_count;
    DDS_LongLong filtered_sample_count_change;
    DDS_LongLong filtered_sample_bytes;
    DDS_LongLong filtered_sample_bytes_change;
    DDS_LongLong received_heartbeat_count;
    DDS_LongLong received_heartbeat_count_change;
    DDS_LongLong received_heartbeat_bytes;
    DDS_LongLong received_heartbeat_bytes_change;
    DDS_LongLong sent_ack_count;
    DDS_LongLong sent_ack_count_change;
    DDS_LongLong sent_ack_bytes;
    DDS_LongLong sent_ack_bytes_change;
    DDS_LongLong sent_nack_count;
    DDS_LongLong sent_nack_count_change;
    DDS_LongLong sent_nack_bytes;
    DDS_LongLong sent_nack_bytes_change;
    DDS_LongLong received_gap_count;
    DDS_LongLong received_gap_count_change;
    DDS_LongLong received_gap_bytes;
    DDS_LongLong received_gap_bytes_change;
    DDS_LongLong rejected_sample_count;
    DDS_LongLong rejected_sample_count_change;
    struct DDS_SequenceNumber_t first_available_sample_sequence_number;
    struct DDS_SequenceNumber_t last_available_sample_sequence_number;
    struct DDS_SequenceNumber_t last_committed_sample_sequence_number;
    DDS_Long uncommitted_sample_count;
    DDS_LongLong out_of_range_rejected_sample_count;
    DDS_LongLong received_fragment_count;
    DDS_LongLong dropped_fragment_count;
    DDS_LongLong reassembled_sample_count;
    DDS_LongLong sent_nack_fragment_count;
    DDS_LongLong sent_nack_fragment_bytes;
};
typedef struct DDS_DataReaderProtocolStatus DDS_DataReaderProtocolStatus;

#define DDS_READER_STATUS_RECORD_OPERATIONS(T) \
    DDSCDllExport DDS_ReturnCode_t T##_initialize(struct T *self); \
    DDSCDllExport DDS_ReturnCode_t T##_copy(struct T *self, const struct T *source); \
    DDSCDllExport DDS_ReturnCode_t T##_finalize(struct T *self); \
    DDSCDllExport DDS_Boolean T##_equals(const struct T *left, const struct T *right);

DDS_EXTERN_C_BEGIN

DDS_READER_STATUS_RECORD_OPERATIONS(DDS_RequestedDeadlineMissedStatus)
DDS_READER_STATUS_RECORD_OPERATIONS(DDS_RequestedIncompatibleQosStatus)
DDS_READER_STATUS_RECORD_OPERATIONS(DDS_SampleRejectedStatus)
DDS_READER_STATUS_RECORD_OPERATIONS(DDS_LivelinessChangedStatus)
DDS_READER_STATUS_RECORD_OPERATIONS(DDS_SampleLostStatus)
DDS_READER_STATUS_RECORD_OPERATIONS(DDS_SubscriptionMatchedStatus)
DDS_READER_STATUS_RECORD_OPERATIONS(DDS_DataReaderCacheStatus)
DDS_READER_STATUS_RECORD_OPERATIONS(DDS_DataReaderProtocolStatus)

/* Kind mappings between the public records and the core's numbering. An unknown kind gives
 * DDS_RETCODE_ERROR (logged) and the fallback the comment names. */
/* Core 0-3 are the same, core 4, 5, 6 are 6, 9, 10; unknown: 0. */
DDSCDllExport DDS_ReturnCode_t DDS_SampleRejectedStatusKind_from_presentation_kindI(DDS_SampleRejectedStatusKind *kind,
                                                                                  DDS_Long core_kind);
/* The reverse; unknown: core kind 2. */
DDSCDllExport DDS_ReturnCode_t DDS_SampleRejectedStatusKind_to_presentation_kindI(DDS_Long *core_kind,
                                                                                DDS_SampleRejectedStatusKind kind);
/* 0 to 16 map one to one, either way; unknown: 0. */
DDSCDllExport DDS_ReturnCode_t DDS_SampleLostStatusKind_convertI(DDS_SampleLostStatusKind *out, DDS_Long in);

DDSCDllExport void DDS_DataReaderCacheStatus_printI(const struct DDS_DataReaderCacheStatus *self,
                                                    const char *description, DDS_UnsignedLong indent);
DDSCDllExport void DDS_DataReaderProtocolStatus_printI(const struct DDS_DataReaderProtocolStatus *self,
                                                       const char *description, DDS_UnsignedLong indent);

DDS_EXTERN_C_END

#endif
