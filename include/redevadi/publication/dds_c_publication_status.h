/* The statuses a data writer reports, through its listener and its status getters: plain records
 * of counters and handles. Only DDS_OfferedIncompatibleQosStatus owns memory (its policy list);
 * the others may be copied by value, and initialize and finalize only check the pointer.
 *
 * Every record has _initialize, _copy (destination, source), _finalize and _equals (two NULLs
 * are equal, one NULL is not). Counts are 32-bit unless stated; each "_change" member holds the
 * change of the count beside it since the status was last read with clearing. */
#ifndef redevadi_publication_dds_c_publication_status_h
#define redevadi_publication_dds_c_publication_status_h

#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_infrastructure_time.h"
#include "redevadi/common/dds_c_instance_handle.h"
#include "redevadi/common/dds_c_retcode.h"
#include "redevadi/qos/dds_c_qos_policy.h"

struct DDS_LivelinessLostStatus {
    DDS_Long total_count;
    DDS_Long total_count_change;
};
typedef struct DDS_LivelinessLostStatus DDS_LivelinessLostStatus;

struct DDS_OfferedDeadlineMissedStatus {
    DDS_Long total_count;
    DDS_Long total_count_change;
    struct DDS_InstanceHandle_t last_instance_handle;
};
typedef struct DDS_OfferedDeadlineMissedStatus DDS_OfferedDeadlineMissedStatus;

struct DDS_OfferedIncompatibleQosStatus {
    DDS_Long total_count;
    DDS_Long total_count_change;
    DDS_QosPolicyId_t last_policy_id;
    /* One {policy id, count} per policy found incompatible, owned by the record. */
    struct DDS_QosPolicyCountSeq policies;
};
typedef struct DDS_OfferedIncompatibleQosStatus DDS_OfferedIncompatibleQosStatus;

struct DDS_PublicationMatchedStatus {
    DDS_Long total_count;
    DDS_Long total_count_change;
    DDS_Long current_count;
    DDS_Long current_count_change;
    DDS_Long current_count_peak;
    struct DDS_InstanceHandle_t last_subscription_handle;
};
typedef struct DDS_PublicationMatchedStatus DDS_PublicationMatchedStatus;

struct DDS_ReliableWriterCacheEventCount {
    DDS_Long total_count;
    DDS_Long total_count_change;
};
typedef struct DDS_ReliableWriterCacheEventCount DDS_ReliableWriterCacheEventCount;

/* Number of cache event kinds the writer counts. */
#define DDS_RELIABLE_WRITER_CACHE_EVENT_KIND_COUNT 4

struct DDS_ReliableWriterCacheChangedStatus {
    /* Indexed by the cache event kind, 0 to 3. */
    struct DDS_ReliableWriterCacheEventCount event_counts[DDS_RELIABLE_WRITER_CACHE_EVENT_KIND_COUNT];
    DDS_Long counter_1;
    DDS_Long counter_2;
    DDS_LongLong counter_3;
};
typedef struct DDS_ReliableWriterCacheChangedStatus DDS_ReliableWriterCacheChangedStatus;

struct DDS_ReliableReaderActivityChangedStatus {
    DDS_Long active_count;
    DDS_Long inactive_count;
    DDS_Long active_count_change;
    DDS_Long inactive_count_change;
    struct DDS_InstanceHandle_t last_instance_handle;
};
typedef struct DDS_ReliableReaderActivityChangedStatus DDS_ReliableReaderActivityChangedStatus;

struct DDS_ServiceRequestAcceptedStatus {
    DDS_Long total_count;
    DDS_Long total_count_change;
    DDS_Long current_count;
    DDS_Long current_count_change;
    struct DDS_InstanceHandle_t last_request_handle;
    DDS_Long service_id;
};
typedef struct DDS_ServiceRequestAcceptedStatus DDS_ServiceRequestAcceptedStatus;

struct DDS_DataWriterCacheStatus {
    DDS_LongLong sample_count_peak;
    DDS_LongLong sample_count;
    DDS_LongLong alive_instance_count;
    DDS_LongLong alive_instance_count_peak;
    DDS_LongLong disposed_instance_count;
    DDS_LongLong disposed_instance_count_peak;
    DDS_LongLong unregistered_instance_count;
    DDS_LongLong unregistered_instance_count_peak;
};
typedef struct DDS_DataWriterCacheStatus DDS_DataWriterCacheStatus;

struct DDS_DataWriterProtocolStatus {
    DDS_LongLong pushed_sample_count;
    DDS_LongLong pushed_sample_count_change;
    DDS_LongLong pushed_sample_bytes;
    DDS_LongLong pushed_sample_bytes_change;
    DDS_LongLong filtered_sample_count;
    DDS_LongLong filtered_sample_count_change;
    DDS_LongLong filtered_sample_bytes;
    DDS_LongLong filtered_sample_bytes_change;
    DDS_LongLong sent_heartbeat_count;
    DDS_LongLong sent_heartbeat_count_change;
    DDS_LongLong sent_heartbeat_bytes;
    DDS_LongLong sent_heartbeat_bytes_change;
    DDS_LongLong pulled_sample_count;
    DDS_LongLong pulled_sample_count_change;
    DDS_LongLong pulled_sample_bytes;
    DDS_LongLong pulled_sample_bytes_change;
    DDS_LongLong received_ack_count;
    DDS_LongLong received_ack_count_change;
    DDS_LongLong received_ack_bytes;
    DDS_LongLong received_ack_bytes_change;
    DDS_LongLong received_nack_count;
    DDS_LongLong received_nack_count_change;
    DDS_LongLong received_nack_bytes;
    DDS_LongLong received_nack_bytes_change;
    DDS_LongLong sent_gap_count;
    DDS_LongLong sent_gap_count_change;
    DDS_LongLong sent_gap_bytes;
    DDS_LongLong sent_gap_bytes_change;
    DDS_LongLong rejected_sample_count;
    DDS_LongLong rejected_sample_count_change;
    DDS_Long send_window_size;
    struct DDS_SequenceNumber_t first_available_sample_sequence_number;
    struct DDS_SequenceNumber_t last_available_sample_sequence_number;
    struct DDS_SequenceNumber_t first_unacknowledged_sample_sequence_number;
    struct DDS_SequenceNumber_t first_available_sample_virtual_sequence_number;
    struct DDS_SequenceNumber_t last_available_sample_virtual_sequence_number;
    struct DDS_SequenceNumber_t first_unacknowledged_sample_virtual_sequence_number;
    /* The subscription's GUID as 16 octets in network order; invalid when unknown. */
    struct DDS_InstanceHandle_t first_unacknowledged_sample_subscription_handle;
    struct DDS_SequenceNumber_t first_unelapsed_keep_duration_sample_sequence_number;
    DDS_LongLong pushed_fragment_count;
    DDS_LongLong pushed_fragment_bytes;
    DDS_LongLong pulled_fragment_count;
    DDS_LongLong pulled_fragment_bytes;
    DDS_LongLong received_nack_fragment_count;
    DDS_LongLong received_nack_fragment_bytes;
};
typedef struct DDS_DataWriterProtocolStatus DDS_DataWriterProtocolStatus;

#define DDS_STATUS_RECORD_OPERATIONS(T) \
    DDSCDllExport DDS_ReturnCode_t T##_initialize(struct T *self); \
    DDSCDllExport DDS_ReturnCode_t T##_copy(struct T *self, const struct T *source); \
    DDSCDllExport DDS_ReturnCode_t T##_finalize(struct T *self); \
    DDSCDllExport DDS_Boolean T##_equals(const struct T *left, const struct T *right);

DDS_EXTERN_C_BEGIN

DDS_STATUS_RECORD_OPERATIONS(DDS_LivelinessLostStatus)
DDS_STATUS_RECORD_OPERATIONS(DDS_OfferedDeadlineMissedStatus)
DDS_STATUS_RECORD_OPERATIONS(DDS_OfferedIncompatibleQosStatus)
DDS_STATUS_RECORD_OPERATIONS(DDS_PublicationMatchedStatus)
DDS_STATUS_RECORD_OPERATIONS(DDS_ReliableWriterCacheChangedStatus)
DDS_STATUS_RECORD_OPERATIONS(DDS_ReliableReaderActivityChangedStatus)
DDS_STATUS_RECORD_OPERATIONS(DDS_ServiceRequestAcceptedStatus)
DDS_STATUS_RECORD_OPERATIONS(DDS_DataWriterCacheStatus)
DDS_STATUS_RECORD_OPERATIONS(DDS_DataWriterProtocolStatus)

DDSCDllExport DDS_Boolean DDS_ReliableWriterCacheEventCount_equals(const struct DDS_ReliableWriterCacheEventCount *left,
                                                                   const struct DDS_ReliableWriterCacheEventCount *right);

/* The cache event kind a cache-changed status reports to the core: the first kind with a change
 * (kinds 0 and 1 when the change is positive, 2 and 3 when it is non-zero), else -1. */
DDSCDllExport DDS_Long DDS_ReliableWriterCacheChangedStatus_current_event_kindI(
        const struct DDS_ReliableWriterCacheChangedStatus *self);

/* Print the record to the log's plain output, one member a line under the description (no
 * description: a bare line end), indented by indent levels; a NULL record prints "NULL". */
DDSCDllExport void DDS_DataWriterCacheStatus_printI(const struct DDS_DataWriterCacheStatus *self,
                                                    const char *description, DDS_UnsignedLong indent);
DDSCDllExport void DDS_DataWriterProtocolStatus_printI(const struct DDS_DataWriterProtocolStatus *self,
                                                       const char *description, DDS_UnsignedLong indent);

DDS_EXTERN_C_END

#endif
