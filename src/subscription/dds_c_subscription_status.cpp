/* The reader's status records: initial values, copy, finalize, equality, the kind mappings to the
 * core's numbering and the printing of the two statistics records. Only the incompatible-QoS
 * record owns memory (its policy list). */
#include "redevadi/subscription/dds_c_subscription_status.h"

#include "cdr/cdr_type.h"
#include "common/dds_log.h"
#include "domain/dds_c_status_record_ops.hpp"

namespace {

// Passed to the shared status helpers and to the log calls below, so that messages raised for
// these records carry the subscription submodule.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_SUBSCRIPTION;

using redevadi::status::copyPlain;
using redevadi::status::equalsWith;
using redevadi::status::finalizePlain;
using redevadi::status::initializePlain;
using redevadi::status::sameHandle;
using redevadi::status::sameNumber;


// Builds the starting value of a record that names a last instance or publication. The pointer to
// member says which handle field to set, so one template serves four record types. The record is
// zeroed first and the handle is then set from DDS_HANDLE_NIL, so its starting value is stated and
// not left to the zeroing.
template <typename Status>
Status withNilHandle(DDS_InstanceHandle_t Status::*handle)
{
    Status s {};
    s.*handle = DDS_HANDLE_NIL;
    return s;
}

// The counters start at 0, but the three sequence numbers start as unknown, because a plain zero
// would read as a real position before any sample has been seen.
DDS_DataReaderProtocolStatus initialProtocol()
{
    DDS_DataReaderProtocolStatus s {};
    s.first_available_sample_sequence_number = DDS_SEQUENCE_NUMBER_UNKNOWN;
    s.last_available_sample_sequence_number = DDS_SEQUENCE_NUMBER_UNKNOWN;
    s.last_committed_sample_sequence_number = DDS_SEQUENCE_NUMBER_UNKNOWN;
    return s;
}

// One row per 64-bit counter of the protocol record: its label and a pointer to the member.
// Equality and printing both walk these rows, so a counter added to the record needs a row here or
// both of them miss it.
struct Counter {
    const char *name;
    DDS_LongLong DDS_DataReaderProtocolStatus::*member;
    // Read by the print of the leading counters only. A row with false here still takes part in
    // the equality test.
    bool printed;
};

// Takes the label and the member pointer from the same token, so a printed name cannot differ from
// the field it shows.
#define COUNTER(NAME) {#NAME, &DDS_DataReaderProtocolStatus::NAME, true}
#define UNPRINTED(NAME) {#NAME, &DDS_DataReaderProtocolStatus::NAME, false}
const Counter kLeadingCounters[] = {
        COUNTER(received_sample_count),     COUNTER(received_sample_count_change),
        COUNTER(received_sample_bytes),     COUNTER(received_sample_bytes_change),
        COUNTER(duplicate_sample_count),    COUNTER(duplicate_sample_count_change),
        COUNTER(duplicate_sample_bytes),    COUNTER(duplicate_sample_bytes_change),
        // Not counted by this library: always 0, left out of the print.
        UNPRINTED(filtered_sample_count),   UNPRINTED(filtered_sample_count_change),
        UNPRINTED(filtered_sample_bytes),   UNPRINTED(filtered_sample_bytes_change),
        COUNTER(received_heartbeat_count),  COUNTER(received_heartbeat_count_change),
        COUNTER(received_heartbeat_bytes),  COUNTER(received_heartbeat_bytes_change),
        COUNTER(sent_ack_count),            COUNTER(sent_ack_count_change),
        COUNTER(sent_ack_bytes),            COUNTER(sent_ack_bytes_change),
        COUNTER(sent_nack_count),           COUNTER(sent_nack_count_change),
        COUNTER(sent_nack_bytes),           COUNTER(sent_nack_bytes_change),
        COUNTER(received_gap_count),        COUNTER(received_gap_count_change),
        COUNTER(received_gap_bytes),        COUNTER(received_gap_bytes_change),
        COUNTER(rejected_sample_count),     COUNTER(rejected_sample_count_change),
};
// Kept apart from the leading table because the print puts the sequence numbers and the
// uncommitted count between the two. This table's print loop does not look at the printed flag, so
// a row placed here is printed whatever the flag says.
const Counter kTrailingCounters[] = {
        COUNTER(out_of_range_rejected_sample_count), COUNTER(received_fragment_count),
        COUNTER(dropped_fragment_count),             COUNTER(reassembled_sample_count),
        COUNTER(sent_nack_fragment_count),           COUNTER(sent_nack_fragment_bytes),
};
#undef COUNTER
#undef UNPRINTED

// The sequence numbers need a table of their own because their member type is a structure: they
// are compared with sameNumber and printed by their own plug-in, not as plain integers.
struct SequenceNumberMember {
    const char *name;
    DDS_SequenceNumber_t DDS_DataReaderProtocolStatus::*member;
};
const SequenceNumberMember kSequenceNumbers[] = {
        {"first_available_sample_sequence_number", &DDS_DataReaderProtocolStatus::first_available_sample_sequence_number},
        {"last_available_sample_sequence_number", &DDS_DataReaderProtocolStatus::last_available_sample_sequence_number},
        {"last_committed_sample_sequence_number", &DDS_DataReaderProtocolStatus::last_committed_sample_sequence_number},
};

// Compares the record field by field through the three tables and stops at the first difference.
// Counters that are left out of the print are compared too.
bool sameProtocol(const DDS_DataReaderProtocolStatus &a, const DDS_DataReaderProtocolStatus &b)
{
    for (const Counter &c : kLeadingCounters) {
        if (a.*c.member != b.*c.member) {
            return false;
        }
    }
    for (const Counter &c : kTrailingCounters) {
        if (a.*c.member != b.*c.member) {
            return false;
        }
    }
    for (const SequenceNumberMember &n : kSequenceNumbers) {
        if (!sameNumber(a.*n.member, b.*n.member)) {
            return false;
        }
    }
    // Compared by name because it is not a DDS_LongLong and so cannot have a row in the counter
    // tables. The print treats it separately for the same reason.
    return a.uncommitted_sample_count == b.uncommitted_sample_count;
}

// The cache counters in declaration order (the peak before the count).
struct CacheCounter {
    const char *name;
    DDS_LongLong DDS_DataReaderCacheStatus::*member;
};
#define CACHE(NAME) {#NAME, &DDS_DataReaderCacheStatus::NAME}
// Drives both the equality and the print of the cache record. The order of the rows sets the order
// of the printed lines, apart from the first two, which the print handles by name.
const CacheCounter kCacheCounters[] = {
        CACHE(sample_count_peak),
        CACHE(sample_count),
        CACHE(old_source_timestamp_dropped_sample_count),
        CACHE(tolerance_source_timestamp_dropped_sample_count),
        CACHE(ownership_dropped_sample_count),
        CACHE(content_filter_dropped_sample_count),
        CACHE(time_based_filter_dropped_sample_count),
        CACHE(expired_dropped_sample_count),
        CACHE(virtual_duplicate_dropped_sample_count),
        CACHE(replaced_dropped_sample_count),
        CACHE(writer_removed_batch_sample_dropped_sample_count),
        CACHE(total_samples_dropped_by_instance_replacement),
        CACHE(alive_instance_count),
        CACHE(alive_instance_count_peak),
        CACHE(no_writers_instance_count),
        CACHE(no_writers_instance_count_peak),
        CACHE(disposed_instance_count),
        CACHE(disposed_instance_count_peak),
        CACHE(detached_instance_count),
        CACHE(detached_instance_count_peak),
        CACHE(compressed_sample_count),
};
#undef CACHE

// Writes the indentation and then the title on the same line. Without a description the line is
// still ended, so the fields that follow start on a fresh line in either case.
void printHeading(const char *description, DDS_UnsignedLong indent)
{
    VOXCdrType_printIndent(indent);
    if (description != nullptr) {
        VOXLogParamString_printWithParams(0, 0, VOX_LOG_MODULE_DDS, __FILE__, __LINE__, __func__, "%s:\n",
                                          description);
    } else {
        VOXLogParamString_printWithParams(0, 0, VOX_LOG_MODULE_DDS, __FILE__, __LINE__, __func__, "\n");
    }
}

void printNull()
{
    VOXLogParamString_printWithParams(0, 0, VOX_LOG_MODULE_DDS, __FILE__, __LINE__, __func__, "NULL\n");
}

// Core sample-rejected kinds 0 to 6 and the public kinds they stand for.
constexpr DDS_SampleRejectedStatusKind kRejectedKinds[] = {
        DDS_NOT_REJECTED,
        DDS_REJECTED_BY_INSTANCES_LIMIT,
        DDS_REJECTED_BY_SAMPLES_LIMIT,
        DDS_REJECTED_BY_SAMPLES_PER_INSTANCE_LIMIT,
        DDS_REJECTED_BY_REMOTE_WRITERS_LIMIT,
        DDS_REJECTED_BY_REMOTE_WRITERS_PER_SAMPLE_LIMIT,
        DDS_REJECTED_BY_DECODE_FAILURE,
};
// Taken from the table's size, now 7, so both conversions follow when a kind is added. It is
// signed like the core kind, which lets the range check compare the two without turning a negative
// kind into a large positive one.
constexpr DDS_Long kRejectedKindCount = sizeof(kRejectedKinds) / sizeof(kRejectedKinds[0]);

}  // namespace

extern "C" {

// Defines the initialize, copy, finalize and equals functions of one record that owns no memory.
// __func__ expands inside each generated function, so the helpers get the real function name. The
// SAME argument may be a lambda, but a comma in it must stand inside parentheses, as the
// preprocessor would otherwise split the argument there.
#define PLAIN_STATUS(T, INITIAL, SAME)                                                                         \
    DDS_ReturnCode_t T##_initialize(struct T *self) { return initializePlain(__func__, kSubmodule, self, INITIAL); }        \
    DDS_ReturnCode_t T##_copy(struct T *self, const struct T *source) { return copyPlain(__func__, kSubmodule, self, source); } \
    DDS_ReturnCode_t T##_finalize(struct T *self) { return finalizePlain(__func__, kSubmodule, self); }                    \
    DDS_Boolean T##_equals(const struct T *left, const struct T *right) { return equalsWith(left, right, SAME); }

PLAIN_STATUS(DDS_RequestedDeadlineMissedStatus,
             withNilHandle(&DDS_RequestedDeadlineMissedStatus::last_instance_handle),
             [](const DDS_RequestedDeadlineMissedStatus &a, const DDS_RequestedDeadlineMissedStatus &b) {
                 // The handle is a structure without a built-in comparison, so it goes through
                 // sameHandle while the counts are compared directly.
                 return a.total_count == b.total_count && a.total_count_change == b.total_count_change &&
                        sameHandle(a.last_instance_handle, b.last_instance_handle);
             })
PLAIN_STATUS(DDS_SampleRejectedStatus, withNilHandle(&DDS_SampleRejectedStatus::last_instance_handle),
             [](const DDS_SampleRejectedStatus &a, const DDS_SampleRejectedStatus &b) {
                 return a.total_count == b.total_count && a.total_count_change == b.total_count_change &&
                        a.last_reason == b.last_reason && sameHandle(a.last_instance_handle, b.last_instance_handle);
             })
PLAIN_STATUS(DDS_LivelinessChangedStatus, withNilHandle(&DDS_LivelinessChangedStatus::last_publication_handle),
             [](const DDS_LivelinessChangedStatus &a, const DDS_LivelinessChangedStatus &b) {
                 return a.alive_count == b.alive_count && a.not_alive_count == b.not_alive_count &&
                        a.alive_count_change == b.alive_count_change &&
                        a.not_alive_count_change == b.not_alive_count_change &&
                        sameHandle(a.last_publication_handle, b.last_publication_handle);
             })
PLAIN_STATUS(DDS_SampleLostStatus, DDS_SampleLostStatus {},
             [](const DDS_SampleLostStatus &a, const DDS_SampleLostStatus &b) {
                 return a.total_count == b.total_count && a.total_count_change == b.total_count_change &&
                        a.last_reason == b.last_reason;
             })
PLAIN_STATUS(DDS_SubscriptionMatchedStatus,
             withNilHandle(&DDS_SubscriptionMatchedStatus::last_publication_handle),
             [](const DDS_SubscriptionMatchedStatus &a, const DDS_SubscriptionMatchedStatus &b) {
                 return a.total_count == b.total_count && a.total_count_change == b.total_count_change &&
                        a.current_count == b.current_count && a.current_count_change == b.current_count_change &&
                        a.current_count_extra == b.current_count_extra &&
                        sameHandle(a.last_publication_handle, b.last_publication_handle);
             })
PLAIN_STATUS(DDS_DataReaderCacheStatus, DDS_DataReaderCacheStatus {},
             [](const DDS_DataReaderCacheStatus &a, const DDS_DataReaderCacheStatus &b) {
                 // Walks the table and not the fields by name, so a counter without a row would be
                 // ignored and two differing records would count as equal.
                 for (const CacheCounter &c : kCacheCounters) {
                     if (a.*c.member != b.*c.member) {
                         return false;
                     }
                 }
                 return true;
             })
PLAIN_STATUS(DDS_DataReaderProtocolStatus, initialProtocol(), sameProtocol)

#undef PLAIN_STATUS

DDS_ReturnCode_t DDS_RequestedIncompatibleQosStatus_initialize(struct DDS_RequestedIncompatibleQosStatus *self)
{
    // This record holds a policy list in memory of its own, so it cannot use the plain helpers of
    // the macro: its copy and finalize have to deal with that list as well.
    return redevadi::status::initializeIncompatible(__func__, kSubmodule, self);
}

DDS_ReturnCode_t DDS_RequestedIncompatibleQosStatus_copy(struct DDS_RequestedIncompatibleQosStatus *self,
                                                         const struct DDS_RequestedIncompatibleQosStatus *source)
{
    return redevadi::status::copyIncompatible(__func__, kSubmodule, self, source);
}

DDS_ReturnCode_t DDS_RequestedIncompatibleQosStatus_finalize(struct DDS_RequestedIncompatibleQosStatus *self)
{
    return redevadi::status::finalizeIncompatible(__func__, kSubmodule, self);
}

DDS_Boolean DDS_RequestedIncompatibleQosStatus_equals(const struct DDS_RequestedIncompatibleQosStatus *left,
                                                      const struct DDS_RequestedIncompatibleQosStatus *right)
{
    return redevadi::status::equalsIncompatible(left, right);
}

// Uses the core's number as an index into the table: 2 gives DDS_REJECTED_BY_SAMPLES_LIMIT. A
// number outside 0 to 6, such as -1 or 7, returns an error but still stores DDS_NOT_REJECTED, so
// the output is defined whenever the pointer is not null.
DDS_ReturnCode_t DDS_SampleRejectedStatusKind_from_presentation_kindI(DDS_SampleRejectedStatusKind *kind,
                                                                     DDS_Long core_kind)
{
    if (kind == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "kind");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (core_kind < 0 || core_kind >= kRejectedKindCount) {
        *kind = DDS_NOT_REJECTED;
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "SampleRejectedStatus (unknown kind)");
        return DDS_RETCODE_ERROR;
    }
    *kind = kRejectedKinds[core_kind];
    return DDS_RETCODE_OK;
}

// The inverse of the conversion above. It searches the same table and returns the position found,
// so DDS_REJECTED_BY_DECODE_FAILURE gives 6. One table for both directions keeps them in step when
// a kind is added.
DDS_ReturnCode_t DDS_SampleRejectedStatusKind_to_presentation_kindI(DDS_Long *core_kind,
                                                                   DDS_SampleRejectedStatusKind kind)
{
    if (core_kind == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "core_kind");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    for (DDS_Long i = 0; i < kRejectedKindCount; ++i) {
        if (kRejectedKinds[i] == kind) {
            *core_kind = i;
            return DDS_RETCODE_OK;
        }
    }
    // An unknown kind goes to the core as the samples limit, the most common refusal.
    *core_kind = 2;
    DDSLog_exception(kSubmodule, DDS_LOG_SET_FAILURE_s, "SampleRejectedStatus (unknown kind)");
    return DDS_RETCODE_ERROR;
}

// There is no table here: a number from 0 up to DDS_SAMPLE_LOST_STATUS_KIND_MAX passes through
// unchanged, so this relies on the core and the public kinds sharing one numbering. For an unknown
// number the output is set to DDS_NOT_LOST and an error is returned.
DDS_ReturnCode_t DDS_SampleLostStatusKind_convertI(DDS_SampleLostStatusKind *out, DDS_Long in)
{
    if (out == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "out");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Compared as unsigned, so a negative kind is unknown too.
    if (static_cast<DDS_UnsignedLong>(in) > static_cast<DDS_UnsignedLong>(DDS_SAMPLE_LOST_STATUS_KIND_MAX)) {
        *out = DDS_NOT_LOST;
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "SampleLostStatus (unknown kind)");
        return DDS_RETCODE_ERROR;
    }
    *out = in;
    return DDS_RETCODE_OK;
}

void DDS_DataReaderCacheStatus_printI(const struct DDS_DataReaderCacheStatus *self, const char *description,
                                      DDS_UnsignedLong indent)
{
    // The heading comes before the null test, so a missing record still shows its title, followed
    // by NULL.
    printHeading(description, indent);
    if (self == nullptr) {
        printNull();
        return;
    }
    const DDS_UnsignedLong level = indent + 1;
    // The count before its peak, then the rest in declaration order.
    VOXCdrType_printLongLong(&self->sample_count, "sample_count", level);
    VOXCdrType_printLongLong(&self->sample_count_peak, "sample_count_peak", level);
    // The two sample counts were printed above in swapped order, so they are recognised here by
    // their member pointer and skipped. Without the test they would appear twice.
    for (const CacheCounter &c : kCacheCounters) {
        if (c.member != &DDS_DataReaderCacheStatus::sample_count &&
            c.member != &DDS_DataReaderCacheStatus::sample_count_peak) {
            VOXCdrType_printLongLong(&(self->*c.member), c.name, level);
        }
    }
}

void DDS_DataReaderProtocolStatus_printI(const struct DDS_DataReaderProtocolStatus *self, const char *description,
                                         DDS_UnsignedLong indent)
{
    printHeading(description, indent);
    if (self == nullptr) {
        printNull();
        return;
    }
    const DDS_UnsignedLong level = indent + 1;
    // The printed order is the leading counters, the sequence numbers, the uncommitted count and
    // then the trailing counters. Changing the order of these steps changes the output text.
    for (const Counter &c : kLeadingCounters) {
        if (c.printed) {
            VOXCdrType_printLongLong(&(self->*c.member), c.name, level);
        }
    }
    for (const SequenceNumberMember &n : kSequenceNumbers) {
        DDS_SequenceNumber_tPlugin_print(&(self->*n.member), n.name, level);
    }
    VOXCdrType_printLong(&self->uncommitted_sample_count, "uncommitted_sample_count", level);
    for (const Counter &c : kTrailingCounters) {
        VOXCdrType_printLongLong(&(self->*c.member), c.name, level);
    }
}

}  // extern "C"
