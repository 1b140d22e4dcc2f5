/* The writer's public status records to the core writer's records and the protocol counters both
 * ways. Callers pass valid records: nothing here checks pointers. */
#include "publication/dds_c_publication_status_presentation.h"

#include "common/dds_log.h"
#include "domain/dds_c_handle_guid.h"
#include "redevadi/common/dds_c_instance_handle.h"
#include "redevadi/qos/dds_c_qos_policy.h"

namespace {

// Copies writer status data field by field between two record families, with self naming the
// public record and core naming the core writer's record in each conversion. The simple statuses
// are plain assignments, with instance handles going through handleToCore. The protocol counters
// are instead driven by macro lists: one list names the field pairs, and a FROM_ or TO_ macro
// applied to it produces the assignments for that direction. The writer-wide and per-subscription
// forms share protocolFromCore and protocolToCore and differ in the send window, while the
// per-destination form expands two of the lists directly. No state is kept between calls.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_PUBLICATION;

// Returns the core handle by value, so callers can assign it straight into a record field. The
// local is zeroed before the copy, so it never holds indeterminate bytes.
DAVEInstanceHandle handleToCore(const DDS_InstanceHandle_t &handle)
{
    DAVEInstanceHandle core{};
    DDS_InstanceHandle_tcopy_to_pres_instance_handle(&handle, &core);
    return core;
}

// The initializer is positional: high must come first, then low. The pair {1, 5} arrives as high
// 1, low 5, and sequenceToCore reverses it without loss.
DDS_SequenceNumber_t sequenceFromCore(const DAVESequenceNumber &in)
{
    return DDS_SequenceNumber_t{in.high, in.low};
}

DAVESequenceNumber sequenceToCore(const DDS_SequenceNumber_t &in)
{
    return DAVESequenceNumber{in.high, in.low};
}

/* A valid handle of the GUID, or the nil handle for the all-zero GUID. */
DDS_InstanceHandle_t subscriptionFromCore(const DAVEGuid &guid)
{
    // A single nonzero word is enough to make the GUID a real one: words 0, 0, 0, 7 give a handle,
    // and only 0, 0, 0, 0 falls through to the nil handle.
    for (const uint32_t word : guid.value) {
        if (word != 0) {
            return redevadi::domain::handleOfGuid(guid);
        }
    }
    return DDS_HANDLE_NIL;
}

// Inverse of subscriptionFromCore. Only isValid decides: an invalid handle yields a zeroed GUID
// whatever its key bytes hold, which subscriptionFromCore turns back into the nil handle.
DAVEGuid subscriptionToCore(const DDS_InstanceHandle_t &handle)
{
    return handle.isValid != 0 ? redevadi::domain::guidOfHandle(handle) : DAVEGuid{};
}

/* The counters that have a change beside them (value, change), kept in every form. */
#define DESTINATION_COUNTERS(X)                                                                                \
    X(pushed_sample_count, pushedSampleCount) X(pushed_sample_bytes, pushedSampleBytes)                        \
    X(filtered_sample_count, filteredSampleCount) X(filtered_sample_bytes, filteredSampleBytes)                \
    X(sent_heartbeat_count, sentHeartbeatCount) X(sent_heartbeat_bytes, sentHeartbeatBytes)                    \
    X(pulled_sample_count, pulledSampleCount) X(pulled_sample_bytes, pulledSampleBytes)                        \
    X(sent_gap_count, sentGapCount) X(sent_gap_bytes, sentGapBytes)
/* The counters with a change that are not kept per destination. */
#define SUBSCRIPTION_ONLY_COUNTERS(X)                                                                          \
    X(received_ack_count, receivedAckCount) X(received_ack_bytes, receivedAckBytes)                            \
    X(received_nack_count, receivedNackCount) X(received_nack_bytes, receivedNackBytes)                        \
    X(rejected_sample_count, rejectedSampleCount)
/* The counters without a change. */
#define FRAGMENT_COUNTERS(X)                                                                                   \
    X(pushed_fragment_count, pushedFragmentCount) X(pushed_fragment_bytes, pushedFragmentBytes)                \
    X(pulled_fragment_count, pulledFragmentCount) X(pulled_fragment_bytes, pulledFragmentBytes)                \
    X(received_nack_fragment_count, receivedNackFragmentCount)                                                 \
    X(received_nack_fragment_bytes, receivedNackFragmentBytes)
/* The sequence numbers. */
#define SEQUENCE_NUMBERS(X)                                                                                    \
    X(first_available_sample_sequence_number, firstAvailableSampleSequenceNumber)                              \
    X(last_available_sample_sequence_number, lastAvailableSampleSequenceNumber)                                \
    X(first_unacknowledged_sample_sequence_number, firstUnacknowledgedSampleSequenceNumber)                    \
    X(first_available_sample_virtual_sequence_number, firstAvailableSampleVirtualSequenceNumber)              \
    X(last_available_sample_virtual_sequence_number, lastAvailableSampleVirtualSequenceNumber)                \
    X(first_unacknowledged_sample_virtual_sequence_number, firstUnacknowledgedSampleVirtualSequenceNumber)    \
    X(first_unelapsed_keep_duration_sample_sequence_number, firstUnelapsedKeepDurationSampleSequenceNumber)

// These macros expect pointers called self and core in the function that expands them. The change
// field is formed by token pasting, so X(sent_gap_count, sentGapCount) also copies
// core->sentGapCountChange to self->sent_gap_count_change; a counter may join a list used this way
// only if both records follow that naming. The expansion is several bare statements, so it cannot
// serve as the unbraced body of an if.
#define FROM_CHANGED(PUBLIC, CORE) self->PUBLIC = core->CORE; self->PUBLIC##_change = core->CORE##Change;
#define TO_CHANGED(PUBLIC, CORE) core->CORE = self->PUBLIC; core->CORE##Change = self->PUBLIC##_change;
// For counters that have no change field in the records; using FROM_CHANGED on them would name
// members that do not exist.
#define FROM_PLAIN(PUBLIC, CORE) self->PUBLIC = core->CORE;
#define TO_PLAIN(PUBLIC, CORE) core->CORE = self->PUBLIC;
// Sequence numbers are different struct types on the two sides, so they need a conversion call
// where the counters need only an assignment.
#define FROM_SEQUENCE(PUBLIC, CORE) self->PUBLIC = sequenceFromCore(core->CORE);
#define TO_SEQUENCE(PUBLIC, CORE) core->CORE = sequenceToCore(self->PUBLIC);

/* Everything of the protocol record but the send window. */
void protocolFromCore(DDS_DataWriterProtocolStatus *self, const DAVEDataWriterProtocolStatus *core)
{
    // Each list expands to complete statements, which is why no semicolons follow. A pair added to
    // a list is copied in both directions, since protocolToCore expands the same lists.
    DESTINATION_COUNTERS(FROM_CHANGED)
    SUBSCRIPTION_ONLY_COUNTERS(FROM_CHANGED)
    FRAGMENT_COUNTERS(FROM_PLAIN)
    SEQUENCE_NUMBERS(FROM_SEQUENCE)
    self->first_unacknowledged_sample_subscription_handle =
            subscriptionFromCore(core->firstUnacknowledgedSampleSubscription);
}

// Mirror of protocolFromCore. It leaves core->sendWindowSize untouched, so each caller decides
// whether the window is passed on.
void protocolToCore(const DDS_DataWriterProtocolStatus *self, DAVEDataWriterProtocolStatus *core)
{
    DESTINATION_COUNTERS(TO_CHANGED)
    SUBSCRIPTION_ONLY_COUNTERS(TO_CHANGED)
    FRAGMENT_COUNTERS(TO_PLAIN)
    SEQUENCE_NUMBERS(TO_SEQUENCE)
    core->firstUnacknowledgedSampleSubscription =
            subscriptionToCore(self->first_unacknowledged_sample_subscription_handle);
}

/* The core's slot of each policy an offered QoS can be incompatible in (dave_writer.h). */
constexpr int32_t kIncompatibleSlots[DAVE_OFFERED_INCOMPATIBLE_QOS_SLOT_COUNT] = {
        DAVE_QOS_POLICY_ID_RELIABILITY, DAVE_QOS_POLICY_ID_DURABILITY,       DAVE_QOS_POLICY_ID_DEADLINE,
        DAVE_QOS_POLICY_ID_LATENCYBUDGET, DAVE_QOS_POLICY_ID_LIVELINESS,     DAVE_QOS_POLICY_ID_OWNERSHIP,
        DAVE_QOS_POLICY_ID_DESTINATIONORDER, DAVE_QOS_POLICY_ID_PRESENTATION, DAVE_QOS_POLICY_ID_DATA_REPRESENTATION,
        DAVE_QOS_POLICY_ID_TYPE_CONSISTENCY,
};

// Translates a public policy id to the core's numbering. Two policies are mapped by name; any
// other id keeps its numeric value, so an unknown id passes through unchanged and has to be caught
// by the caller's slot search.
int32_t policyToCore(DDS_QosPolicyId_t id)
{
    return id == DDS_DATA_REPRESENTATION_QOS_POLICY_ID           ? DAVE_QOS_POLICY_ID_DATA_REPRESENTATION
           : id == DDS_TYPE_CONSISTENCY_ENFORCEMENT_QOS_POLICY_ID ? DAVE_QOS_POLICY_ID_TYPE_CONSISTENCY
                                                                  : static_cast<int32_t>(id);
}

}  // namespace

extern "C" {

// The core slot's kind is not copied: in the public record the position in event_counts tells the
// kind.
void DDS_ReliableWriterCacheEventCount_from_presentation_count(DDS_ReliableWriterCacheEventCount *self,
                                                               const DAVEReliableQueueEventCount *core)
{
    self->total_count = core->totalCount;
    self->total_count_change = core->totalCountChange;
}

// The public count carries no kind of its own, so the caller supplies it. It is stored as given,
// without a range check.
void DDS_ReliableWriterCacheEventCount_to_presentation_count(const DDS_ReliableWriterCacheEventCount *self,
                                                             DAVEReliableQueueEventCount *core, DDS_Long kind)
{
    core->kind = kind;
    core->totalCount = self->total_count;
    core->totalCountChange = self->total_count_change;
}

void DDS_LivelinessLostStatus_to_presentation_status(const DDS_LivelinessLostStatus *self,
                                                     DAVELivelinessLostStatus *core)
{
    core->totalCount = self->total_count;
    core->totalCountChange = self->total_count_change;
}

void DDS_OfferedDeadlineMissedStatus_to_presentation_status(const DDS_OfferedDeadlineMissedStatus *self,
                                                            DAVEOfferedDeadlineMissedStatus *core)
{
    core->totalCount = self->total_count;
    core->totalCountChange = self->total_count_change;
    core->lastInstanceHandle = handleToCore(self->last_instance_handle);
}

// Rebuilds the core's fixed slot array from the public list, which may be in any order and hold
// fewer policies. A policy that cannot be placed is logged and skipped, and the result is still
// DDS_RETCODE_OK.
DDS_ReturnCode_t DDS_OfferedIncompatibleQosStatus_to_presentation_status(const DDS_OfferedIncompatibleQosStatus *self,
                                                                         DAVEOfferedIncompatibleQosStatus *core)
{
    core->totalCount = self->total_count;
    core->totalCountChange = self->total_count_change;
    // An id of 0 is kept as 0 and bypasses the translation.
    core->lastPolicyId = self->last_policy_id == 0 ? 0 : policyToCore(self->last_policy_id);
    // Slots are cleared first because the loop below writes only the policies that are listed.
    // Without this, a reused core record would keep old counts for the others.
    for (DAVEQosPolicyCount &slot : core->policies) {
        slot = DAVEQosPolicyCount{0, 0};
    }
    // The sequence accessors take a non-const sequence; nothing is changed through it.
    auto *policies = const_cast<DDS_QosPolicyCountSeq *>(&self->policies);
    const DDS_Long length = DDS_QosPolicyCountSeq_get_length(policies);
    // Bounded by the list length and by the slot count, so no more entries are read than the core
    // has slots. An empty list leaves every slot at 0.
    for (DDS_Long i = 0; i < length && i < DAVE_OFFERED_INCOMPATIBLE_QOS_SLOT_COUNT; ++i) {
        const DDS_QosPolicyCount *entry = DDS_QosPolicyCountSeq_get_reference(policies, i);
        bool placed = false;
        // The null test sits in the loop condition, so an entry that could not be obtained skips
        // the search, stays unplaced and is reported below.
        for (int slot = 0; slot < DAVE_OFFERED_INCOMPATIBLE_QOS_SLOT_COUNT && entry != nullptr; ++slot) {
            // Both sides are in core numbering here; comparing the raw public id would miss the
            // two policies that policyToCore renames.
            if (kIncompatibleSlots[slot] == policyToCore(entry->policy_id)) {
                // The count is assigned, not added: a policy listed twice, with counts 3 and then
                // 5, ends at 5.
                core->policies[slot] = DAVEQosPolicyCount{kIncompatibleSlots[slot], entry->count};
                placed = true;
                break;
            }
        }
        // Reporting does not end the outer loop, so the entries after an unknown policy are still
        // placed.
        if (!placed) {
            DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "policies (a policy the writer does not count)");
        }
    }
    return DDS_RETCODE_OK;
}

void DDS_PublicationMatchedStatus_to_presentation_status(const DDS_PublicationMatchedStatus *self,
                                                         DAVEPublicationMatchedStatus *core)
{
    core->totalCount = self->total_count;
    core->totalCountChange = self->total_count_change;
    core->currentCount = self->current_count;
    core->currentCountChange = self->current_count_change;
    core->currentCountPeak = self->current_count_peak;
    // A plain handle copy, unlike the subscription of the protocol record, which the core holds as
    // a GUID and which goes through subscriptionToCore.
    core->lastSubscriptionHandle = handleToCore(self->last_subscription_handle);
}

void DDS_ReliableWriterCacheChangedStatus_to_presentation_status(const DDS_ReliableWriterCacheChangedStatus *self,
                                                                 DAVEReliableWriterCacheChangedStatus *core)
{
    const DDS_ReliableWriterCacheEventCount *counts = self->event_counts;
    // The lowest index that qualifies wins. Kinds 0 and 1 qualify only with a positive change,
    // kinds 2 and 3 with any nonzero change. Changes of 0, 0, -1, 4 therefore give 2, changes of
    // -1, 0, 0, 4 give 3, and four zeros give -1.
    core->currentEventKind = counts[0].total_count_change > 0   ? 0
                             : counts[1].total_count_change > 0 ? 1
                             : counts[2].total_count_change != 0 ? 2
                             : counts[3].total_count_change != 0 ? 3
                                                                 : -1;
    // The array index doubles as the kind, so event_counts must stay in the core's kind order.
    for (int i = 0; i < DAVE_RELIABLE_QUEUE_EVENT_KIND_COUNT; ++i) {
        DDS_ReliableWriterCacheEventCount_to_presentation_count(&counts[i], &core->eventCounts[i], i);
    }
    core->counter1 = self->counter_1;
    core->counter2 = self->counter_2;
    core->counter3 = self->counter_3;
}

void DDS_ReliableReaderActivityChangedStatus_to_presentation_status(
        const DDS_ReliableReaderActivityChangedStatus *self, DAVEReliableReaderActivityChangedStatus *core)
{
    core->activeCount = self->active_count;
    core->inactiveCount = self->inactive_count;
    core->activeCountChange = self->active_count_change;
    core->inactiveCountChange = self->inactive_count_change;
    core->lastInstanceHandle = handleToCore(self->last_instance_handle);
}

void DDS_ServiceRequestAcceptedStatus_to_presentation_status(const DDS_ServiceRequestAcceptedStatus *self,
                                                             DAVEServiceRequestAcceptedStatus *core)
{
    core->totalCount = self->total_count;
    core->totalCountChange = self->total_count_change;
    core->currentCount = self->current_count;
    core->currentCountChange = self->current_count_change;
    core->lastRequestHandle = handleToCore(self->last_request_handle);
    core->serviceId = self->service_id;
}

// Members are matched by name, so the copy does not depend on the two records declaring count and
// peak in the same order.
void DDS_DataWriterCacheStatus_to_presentation_status(const DDS_DataWriterCacheStatus *self,
                                                      DAVEDataWriterCacheStatus *core)
{
    core->sampleCount = self->sample_count;
    core->sampleCountPeak = self->sample_count_peak;
    core->aliveInstanceCount = self->alive_instance_count;
    core->aliveInstanceCountPeak = self->alive_instance_count_peak;
    core->disposedInstanceCount = self->disposed_instance_count;
    core->disposedInstanceCountPeak = self->disposed_instance_count_peak;
    core->unregisteredInstanceCount = self->unregistered_instance_count;
    core->unregisteredInstanceCountPeak = self->unregistered_instance_count_peak;
}

void DDS_DataWriterProtocolStatus_from_presentation_status(DDS_DataWriterProtocolStatus *self,
                                                           const DAVEDataWriterProtocolStatus *core)
{
    protocolFromCore(self, core);
    // The window is the one field protocolFromCore leaves out, and only this writer-wide form
    // takes it from the core.
    self->send_window_size = core->sendWindowSize;
}

void DDS_DataWriterProtocolStatus_to_presentation_status(const DDS_DataWriterProtocolStatus *self,
                                                         DAVEDataWriterProtocolStatus *core)
{
    protocolToCore(self, core);
    core->sendWindowSize = self->send_window_size;
}

void DDS_DataWriterProtocolStatus_from_matched_subscription_presentation_status(
        DDS_DataWriterProtocolStatus *self, const DAVEDataWriterProtocolStatus *core)
{
    protocolFromCore(self, core);
    // Set explicitly because protocolFromCore does not write it; a reused public record would
    // otherwise show the window of an earlier call.
    self->send_window_size = 0;
}

void DDS_DataWriterProtocolStatus_to_matched_subscription_presentation_status(const DDS_DataWriterProtocolStatus *self,
                                                                              DAVEDataWriterProtocolStatus *core)
{
    // core->sendWindowSize keeps whatever value it had before the call, even if
    // self->send_window_size is nonzero.
    protocolToCore(self, core);
}

void DDS_DataWriterProtocolStatus_from_matched_destination_presentation_status(
        DDS_DataWriterProtocolStatus *self, const DAVEDataWriterProtocolStatus *core)
{
    // Must run before the copies, since it resets the record and would wipe counters already
    // stored. It also gives the ack, nack, rejected-sample, sequence number and subscription
    // fields their initial values, as the two lists below do not cover them.
    DDS_DataWriterProtocolStatus_initialize(self);
    DESTINATION_COUNTERS(FROM_CHANGED)
    FRAGMENT_COUNTERS(FROM_PLAIN)
}

void DDS_DataWriterProtocolStatus_to_matched_destination_presentation_status(const DDS_DataWriterProtocolStatus *self,
                                                                             DAVEDataWriterProtocolStatus *core)
{
    // Nothing is reset on this side: the core's ack, nack, rejected-sample, sequence number,
    // subscription and window fields keep their earlier contents, so a caller that needs them
    // defined must set them itself.
    DESTINATION_COUNTERS(TO_CHANGED)
    FRAGMENT_COUNTERS(TO_PLAIN)
}

}  // extern "C"
