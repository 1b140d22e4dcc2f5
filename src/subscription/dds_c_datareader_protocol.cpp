/* A reader's protocol counters: the core's records in the application's record, reader-wide
 * and per matched publication, read (with or without clearing their changes) and written back
 * for monitoring tools. */
#include "subscription/dds_c_datareader_protocol.h"

#include "common/dds_activity.h"
#include "common/dds_log.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_handle_guid.h"
#include "redevadi/subscription/dds_c_datareader.h"
#include "subscription/dds_c_subscription_local.hpp"

using redevadi::domain::guidOfHandle;
using redevadi::subscription::kSubmodule;

namespace {

/* The counters that have a change, and those that have none: public name, core name. */
#define DDS_READER_PROTOCOL_CHANGED(X)                                                                         \
    X(received_sample_count, receivedSampleCount)                                                              \
    X(received_sample_bytes, receivedSampleBytes)                                                              \
    X(duplicate_sample_count, duplicateSampleCount)                                                            \
    X(duplicate_sample_bytes, duplicateSampleBytes)                                                            \
    X(received_heartbeat_count, receivedHeartbeatCount)                                                        \
    X(received_heartbeat_bytes, receivedHeartbeatBytes)                                                        \
    X(sent_ack_count, sentAckCount)                                                                            \
    X(sent_ack_bytes, sentAckBytes)                                                                            \
    X(sent_nack_count, sentNackCount)                                                                          \
    X(sent_nack_bytes, sentNackBytes)                                                                          \
    X(received_gap_count, receivedGapCount)                                                                    \
    X(received_gap_bytes, receivedGapBytes)                                                                    \
    X(rejected_sample_count, rejectedSampleCount)
// These counters have no change member on either side, so clearing changes does not concern them.
// A new counter goes in this list or the one above, and both copy directions then pick it up.
#define DDS_READER_PROTOCOL_PLAIN(X)                                                                           \
    X(out_of_range_rejected_sample_count, outOfRangeRejectedSampleCount)                                       \
    X(received_fragment_count, receivedFragmentCount)                                                          \
    X(dropped_fragment_count, droppedFragmentCount)                                                            \
    X(reassembled_sample_count, reassembledSampleCount)                                                        \
    X(sent_nack_fragment_count, sentNackFragmentCount)                                                         \
    X(sent_nack_fragment_bytes, sentNackFragmentBytes)

// Fills the counters that the reader-wide and per-publication records share. It is a template
// because the two core types are unrelated but use the same member names. The sequence numbers and
// uncommitted count are left to the callers, which must set them.
template <typename Core>
void countersFromCore(DDS_DataReaderProtocolStatus *self, const Core &core)
{
// Each entry becomes two assignments by token pasting: received_sample_count takes
// receivedSampleCount, and received_sample_count_change takes receivedSampleCountChange. Names
// that break this pattern do not compile.
#define DDS_FROM_CHANGED(PUBLIC, CORE)                                                                         \
    self->PUBLIC = core.CORE;                                                                                  \
    self->PUBLIC##_change = core.CORE##Change;
#define DDS_FROM_PLAIN(PUBLIC, CORE) self->PUBLIC = core.CORE;
    DDS_READER_PROTOCOL_CHANGED(DDS_FROM_CHANGED)
    DDS_READER_PROTOCOL_PLAIN(DDS_FROM_PLAIN)
#undef DDS_FROM_CHANGED
#undef DDS_FROM_PLAIN
    // Only the reader-wide record has the filtered samples (those the reader's own filters kept out).
    if constexpr (requires { core.filteredSampleCount; }) {
        self->filtered_sample_count = core.filteredSampleCount;
        self->filtered_sample_count_change = core.filteredSampleCountChange;
        self->filtered_sample_bytes = core.filteredSampleBytes;
        self->filtered_sample_bytes_change = core.filteredSampleBytesChange;
    } else {
        // Zeroed rather than skipped, since the caller's record may hold values from an earlier
        // reader-wide read that would look like counts of this publication.
        self->filtered_sample_count = 0;
        self->filtered_sample_count_change = 0;
        self->filtered_sample_bytes = 0;
        self->filtered_sample_bytes_change = 0;
    }
}

// Reverse of countersFromCore, driven by the same two lists so that the directions cannot drift
// apart. Members outside the lists are not touched, which is why the callers reset the core record
// first.
template <typename Core>
void countersToCore(const DDS_DataReaderProtocolStatus *self, Core *core)
{
#define DDS_TO_CHANGED(PUBLIC, CORE)                                                                           \
    core->CORE = self->PUBLIC;                                                                                 \
    core->CORE##Change = self->PUBLIC##_change;
#define DDS_TO_PLAIN(PUBLIC, CORE) core->CORE = self->PUBLIC;
    DDS_READER_PROTOCOL_CHANGED(DDS_TO_CHANGED)
    DDS_READER_PROTOCOL_PLAIN(DDS_TO_PLAIN)
#undef DDS_TO_CHANGED
#undef DDS_TO_PLAIN
    if constexpr (requires { core->filteredSampleCount; }) {
        // Compiled only for a core type with these members. For a matched publication the public
        // filtered counts are dropped without an error.
        core->filteredSampleCount = self->filtered_sample_count;
        core->filteredSampleCountChange = self->filtered_sample_count_change;
        core->filteredSampleBytes = self->filtered_sample_bytes;
        core->filteredSampleBytesChange = self->filtered_sample_bytes_change;
    }
}

// Initializes by position, so it relies on high being declared before low in both types. The two
// halves are copied as they are, which also carries special values through unchanged.
DDS_SequenceNumber_t sequenceFromCore(const DAVESequenceNumber &sn)
{
    return DDS_SequenceNumber_t{sn.high, sn.low};
}

DAVESequenceNumber sequenceToCore(const DDS_SequenceNumber_t &sn)
{
    return DAVESequenceNumber{sn.high, sn.low};
}

/* Argument checks, worker and legality shared by every operation here; the handle (when the
 * operation takes one) as the core's GUID. */
DDS_ReturnCode_t prepare(const char *fn, DDS_DataReader *self, const void *status,
                         const DDS_InstanceHandle_t *publication, bool withPublication, ZIZOWorker **worker,
                         DAVEGuid *guid)
{
    // Messages are logged under fn, the public operation's name, because __func__ in here would
    // name this helper. This check comes first since everything below reads the reader.
    if (self == nullptr || status == nullptr) {
        DDSLog_exceptionFor(fn, kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "status");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The handle is examined only for the per-publication operations. The reader-wide ones pass
    // null for it and for guid, and neither is used then.
    if (withPublication && (publication == nullptr || publication->isValid == 0)) {
        DDSLog_exceptionFor(fn, kSubmodule, DDS_LOG_BAD_PARAMETER_s, "publication_handle");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *worker = DDS_DomainParticipant_get_workerI(self->entity._participant);
    // worker is set before this test, but callers may rely on it only when OK is returned.
    if (!DDS_DomainParticipant_is_operation_legalI(self->entity._participant, self->entity._ea, DDS_BOOLEAN_FALSE,
                                                   nullptr, *worker, DDS_BOOLEAN_TRUE)) {
        DDSLog_exceptionFor(fn, kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    if (withPublication) {
        *guid = guidOfHandle(*publication);
        /* The core answers FALSE for a publication that is not matched as for a failure: tell
         * the caller's mistake apart. */
        if (!DAVEPsReader_isMatchedWriter(self->pres_reader, guid)) {
            // A match that disappears after this check still makes the core call fail, and the
            // operation then reports ERROR instead of BAD_PARAMETER.
            DDSLog_exceptionFor(fn, kSubmodule, DDS_LOG_BAD_PARAMETER_s, "publication_handle (not matched)");
            return DDS_RETCODE_BAD_PARAMETER;
        }
    }
    return DDS_RETCODE_OK;
}

}  // namespace

extern "C" {

// Converts the reader-wide record. Every public member that has no reader-wide source gets a fixed
// value, so nothing from an earlier use of the record remains.
void DDS_DataReaderProtocolStatus_from_presentation_status(DDS_DataReaderProtocolStatus *self,
                                                           const DAVEReaderProtocolStatus *core)
{
    countersFromCore(self, *core);
    // Available and committed sequence numbers are taken from one writer's record, and the
    // reader-wide conversion has no single writer to take them from, so they are marked unknown.
    self->first_available_sample_sequence_number = DDS_SEQUENCE_NUMBER_UNKNOWN;
    self->last_available_sample_sequence_number = DDS_SEQUENCE_NUMBER_UNKNOWN;
    self->last_committed_sample_sequence_number = DDS_SEQUENCE_NUMBER_UNKNOWN;
    self->uncommitted_sample_count = 0;
}

// Prepares a public record for writing back. The reset leaves any core member without a public
// counterpart at its default. The sequence numbers and uncommitted count are not carried over, so
// a reader-wide read followed by a write loses nothing but the fixed values set on reading.
void DDS_DataReaderProtocolStatus_to_presentation_status(const DDS_DataReaderProtocolStatus *self,
                                                         DAVEReaderProtocolStatus *core)
{
    *core = DAVEReaderProtocolStatus{};
    countersToCore(self, core);
}

// Converts the record of one matched publication. Here the sequence numbers and uncommitted count
// are real values, while the filtered counts come out as 0.
void DDS_DataReaderProtocolStatus_from_matched_publication_presentation_status(
        DDS_DataReaderProtocolStatus *self, const DAVEReaderMatchedPublicationProtocolStatus *core)
{
    countersFromCore(self, *core);
    self->first_available_sample_sequence_number = sequenceFromCore(core->firstAvailableSampleSequenceNumber);
    self->last_available_sample_sequence_number = sequenceFromCore(core->lastAvailableSampleSequenceNumber);
    self->last_committed_sample_sequence_number = sequenceFromCore(core->lastCommittedSampleSequenceNumber);
    self->uncommitted_sample_count = core->uncommittedSampleCount;
}

// Counterpart of the conversion above. The core record is reset before the copy, because resetting
// it afterwards would erase the counters.
void DDS_DataReaderProtocolStatus_to_matched_publication_presentation_status(
        const DDS_DataReaderProtocolStatus *self, DAVEReaderMatchedPublicationProtocolStatus *core)
{
    *core = DAVEReaderMatchedPublicationProtocolStatus{};
    countersToCore(self, core);
    // Copied without a check, so a record that came from a reader-wide read passes its unknown
    // sequence numbers on to the core.
    core->firstAvailableSampleSequenceNumber = sequenceToCore(self->first_available_sample_sequence_number);
    core->lastAvailableSampleSequenceNumber = sequenceToCore(self->last_available_sample_sequence_number);
    core->lastCommittedSampleSequenceNumber = sequenceToCore(self->last_committed_sample_sequence_number);
    core->uncommittedSampleCount = self->uncommitted_sample_count;
}

// Reads the reader-wide counters into a local core record and converts it only on success, so
// status is unchanged after any error. clear_change decides whether the core restarts its change
// values once they are read.
DDS_ReturnCode_t DDS_DataReader_get_datareader_protocol_status_ex(DDS_DataReader *self,
                                                                  DDS_DataReaderProtocolStatus *status,
                                                                  DDS_Boolean clear_change)
{
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_GET_STATUS_s, "PROTOCOL");
    ZIZOWorker *worker = nullptr;
    // No publication is involved, so the null handle and null GUID go with the false flag. Setting
    // the flag without supplying a GUID would make prepare write through null.
    DDS_ReturnCode_t result = prepare(__func__, self, status, nullptr, false, &worker, nullptr);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    DAVEReaderProtocolStatus core{};
    // Any nonzero clear_change becomes VOX_TRUE, so a value such as 2 also clears.
    if (!DAVEPsReader_getDataReaderProtocolStatus(self->pres_reader, &core, clear_change ? VOX_TRUE : VOX_FALSE,
                                                  worker)) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "getDataReaderProtocolStatus");
        return DDS_RETCODE_ERROR;
    }
    DDS_DataReaderProtocolStatus_from_presentation_status(status, &core);
    return DDS_RETCODE_OK;
}

// Reading this way clears the changes, so two readers of the status share them: if one call
// reports a change of 5 and no samples follow, the next reports 0. Use the _ex form with FALSE to
// look without clearing. Errors are logged under the _ex name.
DDS_ReturnCode_t DDS_DataReader_get_datareader_protocol_status(DDS_DataReader *self,
                                                               DDS_DataReaderProtocolStatus *status)
{
    return DDS_DataReader_get_datareader_protocol_status_ex(self, status, DDS_BOOLEAN_TRUE);
}

// As the reader-wide read, but for one matched publication. The handle must be valid and matched,
// and status is written only on success.
DDS_ReturnCode_t DDS_DataReader_get_matched_publication_datareader_protocol_status_ex(
        DDS_DataReader *self, DDS_DataReaderProtocolStatus *status, const DDS_InstanceHandle_t *publication_handle,
        DDS_Boolean clear_change)
{
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_GET_STATUS_s, "PROTOCOL");
    ZIZOWorker *worker = nullptr;
    DAVEGuid publication{};
    // On OK, publication holds the handle as the core's GUID, already found among this reader's
    // matched writers.
    DDS_ReturnCode_t result = prepare(__func__, self, status, publication_handle, true, &worker, &publication);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    DAVEReaderMatchedPublicationProtocolStatus core{};
    if (!DAVEPsReader_getMatchedPublicationDataReaderProtocolStatus(self->pres_reader, &core, &publication,
                                                                    clear_change ? VOX_TRUE : VOX_FALSE, worker)) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "getMatchedPublicationDataReaderProtocolStatus");
        return DDS_RETCODE_ERROR;
    }
    DDS_DataReaderProtocolStatus_from_matched_publication_presentation_status(status, &core);
    return DDS_RETCODE_OK;
}

// Clears the changes of this publication's record, like the short reader-wide form. A monitoring
// caller that must not disturb the application's view should call the _ex form with FALSE.
DDS_ReturnCode_t DDS_DataReader_get_matched_publication_datareader_protocol_status(
        DDS_DataReader *self, DDS_DataReaderProtocolStatus *status, const DDS_InstanceHandle_t *publication_handle)
{
    return DDS_DataReader_get_matched_publication_datareader_protocol_status_ex(self, status, publication_handle,
                                                                                DDS_BOOLEAN_TRUE);
}

// Replaces the core's reader-wide counters with those of status. The conversion builds a complete
// record, so a caller who wants to alter one counter should read the status first, without
// clearing, and change that member.
DDS_ReturnCode_t DDS_DataReader_set_datareader_protocol_statusT(DDS_DataReader *self,
                                                                const DDS_DataReaderProtocolStatus *status)
{
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_SET_STATUS_s, "PROTOCOL");
    ZIZOWorker *worker = nullptr;
    DDS_ReturnCode_t result = prepare(__func__, self, status, nullptr, false, &worker, nullptr);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    DAVEReaderProtocolStatus core{};
    DDS_DataReaderProtocolStatus_to_presentation_status(status, &core);
    if (!DAVEPsReader_setDataReaderProtocolStatus(self->pres_reader, &core, worker)) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "setDataReaderProtocolStatus");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// Writes one matched publication's counters back. Unlike the reader-wide form, it also carries the
// sequence numbers and uncommitted count, but not the filtered counts.
DDS_ReturnCode_t DDS_DataReader_set_matched_publication_datareader_protocol_statusT(
        DDS_DataReader *self, const DDS_DataReaderProtocolStatus *status,
        const DDS_InstanceHandle_t *publication_handle)
{
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_SET_STATUS_s, "PROTOCOL");
    ZIZOWorker *worker = nullptr;
    DAVEGuid publication{};
    // The match is checked before anything is converted or written, so a handle of an unmatched
    // publication changes no counters.
    DDS_ReturnCode_t result = prepare(__func__, self, status, publication_handle, true, &worker, &publication);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    DAVEReaderMatchedPublicationProtocolStatus core{};
    DDS_DataReaderProtocolStatus_to_matched_publication_presentation_status(status, &core);
    // The core takes the GUID rather than the public handle, so it must be the one prepare filled
    // in.
    if (!DAVEPsReader_setMatchedPublicationDataReaderProtocolStatus(self->pres_reader, &core, &publication, worker)) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "setMatchedPublicationDataReaderProtocolStatus");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

}  // extern "C"
