/* The writer's status records: initial values, copy, finalize, equality and the printing of the
 * two statistics records. Only the incompatible-QoS record owns memory (its policy list). */
#include "redevadi/publication/dds_c_publication_status.h"

#include "cdr/cdr_type.h"
#include "common/dds_log.h"
#include "domain/dds_c_status_record_ops.hpp"

namespace {

// Gives each status record its initialize, copy, finalize and equals functions, and prints the
// cache and protocol statistics. A macro generates the four functions for plain records from an
// initial value and a comparison, leaving the common work to shared templates; the
// incompatible-QoS record goes through helpers of its own because it owns a list. The many fields
// of the protocol record are described by tables of member pointers, which both comparison and
// printing walk, so a field entered in a table is covered by both. This constant is the log
// submodule passed to the shared functions.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_PUBLICATION;

using redevadi::status::copyPlain;
using redevadi::status::equalsWith;
using redevadi::status::finalizePlain;
using redevadi::status::initializePlain;
using redevadi::status::sameHandle;
using redevadi::status::sameNumber;

// The braces set the counts to zero. The handle is then set by its constant, so a new record says
// "no instance yet" without relying on what a zeroed handle means.
DDS_OfferedDeadlineMissedStatus initialDeadline()
{
    DDS_OfferedDeadlineMissedStatus s {};
    s.last_instance_handle = DDS_HANDLE_NIL;
    return s;
}

// All counts, the peak included, start at zero; only the handle needs a value of its own.
DDS_PublicationMatchedStatus initialMatched()
{
    DDS_PublicationMatchedStatus s {};
    s.last_subscription_handle = DDS_HANDLE_NIL;
    return s;
}

// Active and inactive counts start at zero, with no reader named as the last one to change.
DDS_ReliableReaderActivityChangedStatus initialActivity()
{
    DDS_ReliableReaderActivityChangedStatus s {};
    s.last_instance_handle = DDS_HANDLE_NIL;
    return s;
}

// The service id starts as zero like the counts, and no request is named yet.
DDS_ServiceRequestAcceptedStatus initialServiceRequest()
{
    DDS_ServiceRequestAcceptedStatus s {};
    s.last_request_handle = DDS_HANDLE_NIL;
    return s;
}

// Zero would read as a real position for a sequence number, so each one is set to the unknown
// value, while counters and send window size start at zero. A sequence number added to the record
// needs a line here as well, because this function doesn't use the tables below.
DDS_DataWriterProtocolStatus initialProtocol()
{
    DDS_DataWriterProtocolStatus s {};
    s.first_available_sample_sequence_number = DDS_SEQUENCE_NUMBER_UNKNOWN;
    s.last_available_sample_sequence_number = DDS_SEQUENCE_NUMBER_UNKNOWN;
    s.first_unacknowledged_sample_sequence_number = DDS_SEQUENCE_NUMBER_UNKNOWN;
    s.first_available_sample_virtual_sequence_number = DDS_SEQUENCE_NUMBER_UNKNOWN;
    s.last_available_sample_virtual_sequence_number = DDS_SEQUENCE_NUMBER_UNKNOWN;
    s.first_unacknowledged_sample_virtual_sequence_number = DDS_SEQUENCE_NUMBER_UNKNOWN;
    s.first_unacknowledged_sample_subscription_handle = DDS_HANDLE_NIL;
    s.first_unelapsed_keep_duration_sample_sequence_number = DDS_SEQUENCE_NUMBER_UNKNOWN;
    return s;
}

// The 64-bit counters of the protocol status, in declaration order, for comparing and printing.
struct Counter {
    // Points to a string literal made by the macro below, so it needs no release.
    const char *name;
    // Selects a field, not an address: it is combined with a record through .* or ->* and so works
    // for any protocol status.
    DDS_LongLong DDS_DataWriterProtocolStatus::*member;
};

// Writes label and member from one spelling so that they can't drift apart:
// COUNTER(sent_gap_count) becomes {"sent_gap_count",
// &DDS_DataWriterProtocolStatus::sent_gap_count}. A field of another type than DDS_LongLong
// doesn't compile here.
#define COUNTER(NAME) {#NAME, &DDS_DataWriterProtocolStatus::NAME}
// Table order is print order. A 64-bit counter missing from both tables would be neither compared
// nor printed, with no error to show for it.
const Counter kLeadingCounters[] = {
        COUNTER(pushed_sample_count),          COUNTER(pushed_sample_count_change),
        COUNTER(pushed_sample_bytes),          COUNTER(pushed_sample_bytes_change),
        COUNTER(filtered_sample_count),        COUNTER(filtered_sample_count_change),
        COUNTER(filtered_sample_bytes),        COUNTER(filtered_sample_bytes_change),
        COUNTER(sent_heartbeat_count),         COUNTER(sent_heartbeat_count_change),
        COUNTER(sent_heartbeat_bytes),         COUNTER(sent_heartbeat_bytes_change),
        COUNTER(pulled_sample_count),          COUNTER(pulled_sample_count_change),
        COUNTER(pulled_sample_bytes),          COUNTER(pulled_sample_bytes_change),
        COUNTER(received_ack_count),           COUNTER(received_ack_count_change),
        COUNTER(received_ack_bytes),           COUNTER(received_ack_bytes_change),
        COUNTER(received_nack_count),          COUNTER(received_nack_count_change),
        COUNTER(received_nack_bytes),          COUNTER(received_nack_bytes_change),
        COUNTER(sent_gap_count),               COUNTER(sent_gap_count_change),
        COUNTER(sent_gap_bytes),               COUNTER(sent_gap_bytes_change),
        COUNTER(rejected_sample_count),        COUNTER(rejected_sample_count_change),
};
// Kept apart from the leading counters because they are printed at the very end, after the
// sequence numbers. These have no matching change counters in the table.
const Counter kFragmentCounters[] = {
        COUNTER(pushed_fragment_count),        COUNTER(pushed_fragment_bytes),
        COUNTER(pulled_fragment_count),        COUNTER(pulled_fragment_bytes),
        COUNTER(received_nack_fragment_count), COUNTER(received_nack_fragment_bytes),
};
#undef COUNTER

// A second table type is needed because a member pointer carries the type of its field, and
// sequence numbers are compared and printed by functions of their own.
struct SequenceNumberMember {
    const char *name;
    DDS_SequenceNumber_t DDS_DataWriterProtocolStatus::*member;
};
#define NUMBER(NAME) {#NAME, &DDS_DataWriterProtocolStatus::NAME}
// first_unelapsed_keep_duration_sample_sequence_number is left out: it is printed after the
// subscription handle, so comparison and printing each deal with it separately.
const SequenceNumberMember kSequenceNumbers[] = {
        NUMBER(first_available_sample_sequence_number),
        NUMBER(last_available_sample_sequence_number),
        NUMBER(first_unacknowledged_sample_sequence_number),
        NUMBER(first_available_sample_virtual_sequence_number),
        NUMBER(last_available_sample_virtual_sequence_number),
        NUMBER(first_unacknowledged_sample_virtual_sequence_number),
};
#undef NUMBER

// Compares in three passes over the tables and then the fields outside them, leaving at the first
// difference. The change counters take part: two records with equal totals but changes of 1 and 0
// are not equal.
bool sameProtocol(const DDS_DataWriterProtocolStatus &a, const DDS_DataWriterProtocolStatus &b)
{
    for (const Counter &c : kLeadingCounters) {
        if (a.*c.member != b.*c.member) {
            return false;
        }
    }
    for (const Counter &c : kFragmentCounters) {
        if (a.*c.member != b.*c.member) {
            return false;
        }
    }
    // Sequence numbers are structures, which have no built-in == in C++, hence the helper.
    for (const SequenceNumberMember &n : kSequenceNumbers) {
        if (!sameNumber(a.*n.member, b.*n.member)) {
            return false;
        }
    }
    // The three fields that no table covers. A new field of this sort must be added here, in the
    // printing function and, if zero is not its start value, in initialProtocol.
    return a.send_window_size == b.send_window_size &&
           sameHandle(a.first_unacknowledged_sample_subscription_handle,
                      b.first_unacknowledged_sample_subscription_handle) &&
           sameNumber(a.first_unelapsed_keep_duration_sample_sequence_number,
                      b.first_unelapsed_keep_duration_sample_sequence_number);
}

// The heading of a printed record: indentation and "description:", or a bare line end.
void printHeading(const char *description, DDS_UnsignedLong indent)
{
    // The indentation is written in both cases, so without a description the line consists of the
    // indentation and its end.
    VOXCdrType_printIndent(indent);
    if (description != nullptr) {
        VOXLogParamString_printWithParams(0, 0, VOX_LOG_MODULE_DDS, __FILE__, __LINE__, __func__, "%s:\n",
                                          description);
    } else {
        VOXLogParamString_printWithParams(0, 0, VOX_LOG_MODULE_DDS, __FILE__, __LINE__, __func__, "\n");
    }
}

// Stands in for the fields of a null record. It adds no indentation and follows the heading, which
// has already ended its line.
void printNull()
{
    VOXLogParamString_printWithParams(0, 0, VOX_LOG_MODULE_DDS, __FILE__, __LINE__, __func__, "NULL\n");
}

}  // namespace

extern "C" {

// ---- Plain records -----------------------------------------------------------------------------

#define PLAIN_STATUS(T, INITIAL, SAME)                                                                         \
    DDS_ReturnCode_t T##_initialize(struct T *self) { return initializePlain(__func__, kSubmodule, self, INITIAL); }        \
    DDS_ReturnCode_t T##_copy(struct T *self, const struct T *source) { return copyPlain(__func__, kSubmodule, self, source); } \
    DDS_ReturnCode_t T##_finalize(struct T *self) { return finalizePlain(__func__, kSubmodule, self); }                    \
    DDS_Boolean T##_equals(const struct T *left, const struct T *right) { return equalsWith(left, right, SAME); }

// Each use defines four functions. __func__ is expanded inside them, so a message carries the name
// of the generated function, such as DDS_LivelinessLostStatus_copy. The comparison is a macro
// argument, and braces don't protect commas from the preprocessor: a comma in a lambda must stand
// within parentheses, as in a call, or the argument is split in two.
PLAIN_STATUS(DDS_LivelinessLostStatus, DDS_LivelinessLostStatus {},
             [](const DDS_LivelinessLostStatus &a, const DDS_LivelinessLostStatus &b) {
                 return a.total_count == b.total_count && a.total_count_change == b.total_count_change;
             })
PLAIN_STATUS(DDS_OfferedDeadlineMissedStatus, initialDeadline(),
             [](const DDS_OfferedDeadlineMissedStatus &a, const DDS_OfferedDeadlineMissedStatus &b) {
                 // The handle is a structure and needs the helper; the counts can be compared
                 // directly.
                 return a.total_count == b.total_count && a.total_count_change == b.total_count_change &&
                        sameHandle(a.last_instance_handle, b.last_instance_handle);
             })
PLAIN_STATUS(DDS_PublicationMatchedStatus, initialMatched(),
             [](const DDS_PublicationMatchedStatus &a, const DDS_PublicationMatchedStatus &b) {
                 // The peak counts too, so two records with the same current matches but a
                 // different highest number are unequal.
                 return a.total_count == b.total_count && a.total_count_change == b.total_count_change &&
                        a.current_count == b.current_count && a.current_count_change == b.current_count_change &&
                        a.current_count_peak == b.current_count_peak &&
                        sameHandle(a.last_subscription_handle, b.last_subscription_handle);
             })
PLAIN_STATUS(DDS_ReliableWriterCacheChangedStatus, DDS_ReliableWriterCacheChangedStatus {},
             [](const DDS_ReliableWriterCacheChangedStatus &a, const DDS_ReliableWriterCacheChangedStatus &b) {
                 // Each event kind has its own pair of counts. The loop is bounded by the kind
                 // count, so the array must have at least that many entries.
                 for (int i = 0; i < DDS_RELIABLE_WRITER_CACHE_EVENT_KIND_COUNT; ++i) {
                     if (!DDS_ReliableWriterCacheEventCount_equals(&a.event_counts[i], &b.event_counts[i])) {
                         return false;
                     }
                 }
                 // Reached only when all event counts agree.
                 return a.counter_1 == b.counter_1 && a.counter_2 == b.counter_2 && a.counter_3 == b.counter_3;
             })
PLAIN_STATUS(DDS_ReliableReaderActivityChangedStatus, initialActivity(),
             [](const DDS_ReliableReaderActivityChangedStatus &a, const DDS_ReliableReaderActivityChangedStatus &b) {
                 // Both the counts and their changes must agree, so a record whose changes were
                 // reset differs from the one it was copied from.
                 return a.active_count == b.active_count && a.inactive_count == b.inactive_count &&
                        a.active_count_change == b.active_count_change &&
                        a.inactive_count_change == b.inactive_count_change &&
                        sameHandle(a.last_instance_handle, b.last_instance_handle);
             })
PLAIN_STATUS(DDS_ServiceRequestAcceptedStatus, initialServiceRequest(),
             [](const DDS_ServiceRequestAcceptedStatus &a, const DDS_ServiceRequestAcceptedStatus &b) {
                 // The service id is part of the comparison: equal counts for different services
                 // don't make equal records.
                 return a.total_count == b.total_count && a.total_count_change == b.total_count_change &&
                        a.current_count == b.current_count && a.current_count_change == b.current_count_change &&
                        sameHandle(a.last_request_handle, b.last_request_handle) && a.service_id == b.service_id;
             })
PLAIN_STATUS(DDS_DataWriterCacheStatus, DDS_DataWriterCacheStatus {},
             [](const DDS_DataWriterCacheStatus &a, const DDS_DataWriterCacheStatus &b) {
                 // The record has no change counters: each current count is compared together with
                 // its peak.
                 return a.sample_count_peak == b.sample_count_peak && a.sample_count == b.sample_count &&
                        a.alive_instance_count == b.alive_instance_count &&
                        a.alive_instance_count_peak == b.alive_instance_count_peak &&
                        a.disposed_instance_count == b.disposed_instance_count &&
                        a.disposed_instance_count_peak == b.disposed_instance_count_peak &&
                        a.unregistered_instance_count == b.unregistered_instance_count &&
                        a.unregistered_instance_count_peak == b.unregistered_instance_count_peak;
             })
PLAIN_STATUS(DDS_DataWriterProtocolStatus, initialProtocol(), sameProtocol)

#undef PLAIN_STATUS

DDS_Boolean DDS_ReliableWriterCacheEventCount_equals(const struct DDS_ReliableWriterCacheEventCount *left,
                                                     const struct DDS_ReliableWriterCacheEventCount *right)
{
    // Used for single entries by the cache-changed comparison above, and open to callers too. How
    // null pointers compare is decided by equalsWith, as for the other records.
    return equalsWith(left, right, [](const DDS_ReliableWriterCacheEventCount &a,
                                      const DDS_ReliableWriterCacheEventCount &b) {
        return a.total_count == b.total_count && a.total_count_change == b.total_count_change;
    });
}

// Finds the event that a status reports by looking for a change, in index order, so the lowest
// index wins when several changed. Changes of {0, 0, -1, 1} give 2, and {0, 1, 1, 0} give 1. The
// result is an index into event_counts, or -1 for none.
DDS_Long DDS_ReliableWriterCacheChangedStatus_current_event_kindI(const struct DDS_ReliableWriterCacheChangedStatus *self)
{
    // Null gives the same -1 as a status without a change, so callers can't tell the two apart.
    if (self == nullptr) {
        return -1;
    }
    // The first two kinds count only when they rose: a change of -1 at index 0 or 1 is passed
    // over.
    if (self->event_counts[0].total_count_change > 0) {
        return 0;
    }
    if (self->event_counts[1].total_count_change > 0) {
        return 1;
    }
    // For the last two kinds a fall is an event as well, so the test is for any non-zero change:
    // -1 at index 2 returns 2.
    if (self->event_counts[2].total_count_change != 0) {
        return 2;
    }
    if (self->event_counts[3].total_count_change != 0) {
        return 3;
    }
    return -1;
}

// ---- The incompatible-QoS record: owns its policy list ---------------------------------------------

DDS_ReturnCode_t DDS_OfferedIncompatibleQosStatus_initialize(struct DDS_OfferedIncompatibleQosStatus *self)
{
    // Needs its own helper because of the policy list, which the plain template doesn't know
    // about.
    return redevadi::status::initializeIncompatible(__func__, kSubmodule, self);
}

DDS_ReturnCode_t DDS_OfferedIncompatibleQosStatus_copy(struct DDS_OfferedIncompatibleQosStatus *self,
                                                       const struct DDS_OfferedIncompatibleQosStatus *source)
{
    // Copying goes through the helper because a plain structure assignment would leave two records
    // referring to one list.
    return redevadi::status::copyIncompatible(__func__, kSubmodule, self, source);
}

DDS_ReturnCode_t DDS_OfferedIncompatibleQosStatus_finalize(struct DDS_OfferedIncompatibleQosStatus *self)
{
    // To be called when the record is no longer needed, since the policy list it owns is memory
    // that going out of scope doesn't release in C.
    return redevadi::status::finalizeIncompatible(__func__, kSubmodule, self);
}

DDS_Boolean DDS_OfferedIncompatibleQosStatus_equals(const struct DDS_OfferedIncompatibleQosStatus *left,
                                                    const struct DDS_OfferedIncompatibleQosStatus *right)
{
    // The policy lists are separate memory in each record, so comparing the structures byte by
    // byte would not do.
    return redevadi::status::equalsIncompatible(left, right);
}

// ---- Printing -------------------------------------------------------------------------------------

void DDS_DataWriterCacheStatus_printI(const struct DDS_DataWriterCacheStatus *self, const char *description,
                                      DDS_UnsignedLong indent)
{
    // The heading comes before the null test, so that a null record still appears under its
    // description, followed by NULL.
    printHeading(description, indent);
    if (self == nullptr) {
        printNull();
        return;
    }
    // Fields stand one level deeper than the heading: with an indent of 2 they are printed at 3.
    const DDS_UnsignedLong level = indent + 1;
    // The fields are listed by hand here, so a new one must be added both to this list and to the
    // comparison above. Each label repeats its field name.
    VOXCdrType_printLongLong(&self->sample_count, "sample_count", level);
    VOXCdrType_printLongLong(&self->sample_count_peak, "sample_count_peak", level);
    VOXCdrType_printLongLong(&self->alive_instance_count, "alive_instance_count", level);
    VOXCdrType_printLongLong(&self->alive_instance_count_peak, "alive_instance_count_peak", level);
    VOXCdrType_printLongLong(&self->disposed_instance_count, "disposed_instance_count", level);
    VOXCdrType_printLongLong(&self->disposed_instance_count_peak, "disposed_instance_count_peak", level);
    VOXCdrType_printLongLong(&self->unregistered_instance_count, "unregistered_instance_count", level);
    VOXCdrType_printLongLong(&self->unregistered_instance_count_peak, "unregistered_instance_count_peak", level);
}

void DDS_DataWriterProtocolStatus_printI(const struct DDS_DataWriterProtocolStatus *self, const char *description,
                                         DDS_UnsignedLong indent)
{
    // As with the cache status, the heading is printed even for a null record.
    printHeading(description, indent);
    if (self == nullptr) {
        printNull();
        return;
    }
    const DDS_UnsignedLong level = indent + 1;
    // The order of the output is fixed by the loops and single calls from here on: leading
    // counters, window size, sequence numbers, handle, the remaining sequence number, fragment
    // counters.
    for (const Counter &c : kLeadingCounters) {
        VOXCdrType_printLongLong(&(self->*c.member), c.name, level);
    }
    // This field is a DDS_Long and not a 64-bit counter, so it needs the shorter print function
    // and can't be an entry in the counter tables.
    VOXCdrType_printLong(&self->send_window_size, "send_window_size", level);
    for (const SequenceNumberMember &n : kSequenceNumbers) {
        DDS_SequenceNumber_tPlugin_print(&(self->*n.member), n.name, level);
    }
    // These two calls print what the tables leave out. They stand between the loops to keep the
    // handle next to the unacknowledged numbers it belongs with.
    DDS_InstanceHandle_tPlugin_print(&self->first_unacknowledged_sample_subscription_handle,
                                     "first_unacknowledged_sample_subscription_handle", level);
    DDS_SequenceNumber_tPlugin_print(&self->first_unelapsed_keep_duration_sample_sequence_number,
                                     "first_unelapsed_keep_duration_sample_sequence_number", level);
    // Last in the output, which is why these counters have a table of their own.
    for (const Counter &c : kFragmentCounters) {
        VOXCdrType_printLongLong(&(self->*c.member), c.name, level);
    }
}

}  // extern "C"
