/* The writer's status setters (for monitoring tools: the record becomes the core writer's status
 * and later getters and listener calls start from it), the protocol counters towards one
 * destination locator, the writer's destination locators, and the writer's sample count and
 * application-acknowledgment query. */
#include "publication/dds_c_data_writer_impl.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/dds_activity.h"
#include "common/dds_log.h"
#include "dave/writer/dave_writer.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_handle_guid.h"
#include "publication/dds_c_publication_status_presentation.h"
#include "redevadi/common/dds_c_locator.h"
#include "redevadi/common/dds_c_retcode.h"
#include "redevadi/publication/dds_c_data_writer.h"

namespace {

// Moves status records and query results between the public C API and the core writer held in
// self->presentation_writer. A setter goes through one of two templates that check the arguments,
// convert the public record into a zeroed core record on the stack and pass it to a core function;
// the templates differ in the precondition they test and in how a refusal becomes a return code.
// The queries run the other way: they check, let the core fill local variables, then convert those
// for the caller. Null arguments are refused before anything is dereferenced, and the calling
// thread's worker, taken from the participant, goes into each core call.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_PUBLICATION;

bool isLegal(DDS_DataWriter *self, ZIZOWorker *worker)
{
    // Only answers yes or no: the log entry and DDS_RETCODE_ILLEGAL_OPERATION are left to the
    // caller, which knows the name of the public function to report.
    return DDS_DomainParticipant_is_operation_legalI(self->entity._participant, self->entity._ea, DDS_BOOLEAN_FALSE,
                                                     nullptr, worker, DDS_BOOLEAN_TRUE) != DDS_BOOLEAN_FALSE;
}

/* The checks of the writer's query operations: the calling thread's worker (into *worker), the
 * writer enabled, the call legal here. */
DDS_ReturnCode_t checkEnabledAndLegal(const char *function, DDS_DataWriter *self, ZIZOWorker **worker)
{
    *worker = DDS_DomainParticipant_get_workerI(self->entity._participant);
    // The worker has to come first, because the legality check below needs it and the caller
    // passes the same one on to the core.
    if (*worker == nullptr) {
        DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_GET_FAILURE_s, "worker");
        return DDS_RETCODE_ERROR;
    }
    // The enabled test precedes the legality test, so a writer that fails both is reported as
    // NOT_ENABLED.
    if (!DDS_DataWriter_is_enabledI(&self->entity)) {
        DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_NOT_ENABLED);
        return DDS_RETCODE_NOT_ENABLED;
    }
    // `function` is the caller's __func__, so the log names the public operation and not this
    // helper.
    if (!isLegal(self, *worker)) {
        DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    // Only on this path may the caller go on to use *worker; after another result it has to return
    // that result unchanged.
    return DDS_RETCODE_OK;
}

// The copy length is the size of the core's address array, while the way back in
// DDS_DataWriter_get_matched_subscription_locators uses the size of the public one. Both
// directions are right only as long as the two arrays have the same size.
DAVELocator locatorToCore(const DDS_Locator_t &locator)
{
    // Value initialization zeroes any member that is not assigned below, so the core never
    // receives indeterminate bytes.
    DAVELocator core{};
    core.kind = locator.kind;
    core.port = locator.port;
    std::memcpy(core.address, locator.address, sizeof(core.address));
    return core;
}

/* The public record in the core's form; false (with the result in *failed) when it cannot be
 * converted. Only the incompatible-QoS record can fail. */
template <typename Public, typename Core>
bool toCore(const Public *status, Core *core, DDS_ReturnCode_t * /*failed*/)
{
    // The branch is picked at compile time from the public type, and the discarded ones are not
    // instantiated. That is what lets `core` be a different record type in each instantiation.
    if constexpr (std::is_same_v<Public, DDS_LivelinessLostStatus>) {
        DDS_LivelinessLostStatus_to_presentation_status(status, core);
    } else if constexpr (std::is_same_v<Public, DDS_OfferedDeadlineMissedStatus>) {
        DDS_OfferedDeadlineMissedStatus_to_presentation_status(status, core);
    } else if constexpr (std::is_same_v<Public, DDS_PublicationMatchedStatus>) {
        DDS_PublicationMatchedStatus_to_presentation_status(status, core);
    } else if constexpr (std::is_same_v<Public, DDS_ReliableWriterCacheChangedStatus>) {
        DDS_ReliableWriterCacheChangedStatus_to_presentation_status(status, core);
    } else if constexpr (std::is_same_v<Public, DDS_ReliableReaderActivityChangedStatus>) {
        DDS_ReliableReaderActivityChangedStatus_to_presentation_status(status, core);
    } else if constexpr (std::is_same_v<Public, DDS_ServiceRequestAcceptedStatus>) {
        DDS_ServiceRequestAcceptedStatus_to_presentation_status(status, core);
    } else if constexpr (std::is_same_v<Public, DDS_DataWriterCacheStatus>) {
        DDS_DataWriterCacheStatus_to_presentation_status(status, core);
    } else {
        // A public type without a branch of its own ends up here and stops the build, so a new
        // status cannot slip through the protocol conversion unnoticed. Supporting one means
        // adding a branch above.
        static_assert(std::is_same_v<Public, DDS_DataWriterProtocolStatus>);
        DDS_DataWriterProtocolStatus_to_presentation_status(status, core);
    }
    // The result of these conversions is not examined, so *failed keeps the value the caller gave
    // it.
    return true;
}

// Overload resolution prefers this plain function to the template when both match exactly, so
// setCounted reaches it without a special case. Without it the incompatible-QoS record would hit
// the static_assert above.
bool toCore(const DDS_OfferedIncompatibleQosStatus *status, DAVEOfferedIncompatibleQosStatus *core,
            DDS_ReturnCode_t *failed)
{
    *failed = DDS_OfferedIncompatibleQosStatus_to_presentation_status(status, core);
    // *failed is written on success too, as DDS_RETCODE_OK; the caller reads it only after a false
    // return.
    return *failed == DDS_RETCODE_OK;
}

/* The setters of the statuses that carry change counts: the writer must be enabled (no legality
 * check); a refusal of the core gives its reason. */
template <typename Public, typename Core>
DDS_ReturnCode_t setCounted(const char *fn, DDS_DataWriter *self, const Public *status, const char *activityName,
                            VOXBoolean (*set)(DAVEPsWriter *, DAVEReturnCode_t *, const Core *, ZIZOWorker *),
                            const char *failureText, bool ddsMessage)
{
    // With both pointers null the log names "self", as the first bad argument in parameter order
    // wins.
    if (self == nullptr || status == nullptr) {
        DDSLog_exceptionFor(fn, kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "status");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Opened only after the null check, since it is built from `self`. It is a local object, so it
    // covers the enabled check, the conversion and the core call alike, whichever return is taken.
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_SET_STATUS_s, activityName);
    // Tested before the conversion, so a writer that is not enabled gets NOT_ENABLED even when its
    // record could not have been converted either.
    if (!DDS_DataWriter_is_enabledI(&self->entity)) {
        DDSLog_exceptionFor(fn, kSubmodule, DDS_LOG_NOT_ENABLED);
        return DDS_RETCODE_NOT_ENABLED;
    }
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self->entity._participant);
    Core core{};
    DDS_ReturnCode_t failed = DDS_RETCODE_OK;
    // The log text can name one fixed type because the overload for that type is the only toCore
    // that returns false. The core has not been called at this point, so its status stays as it
    // was.
    if (!toCore(status, &core, &failed)) {
        DDSLog_exceptionFor(fn, kSubmodule, VOX_LOG_GET_FAILURE_s, "DDS_OfferedIncompatibleQosStatus");
        return failed;
    }
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    // The core reports refusal through its return value and the cause through `reason`, which is
    // then translated to a public code. This is how these setters can return more than a plain
    // ERROR.
    if (!set(self->presentation_writer, &reason, &core, worker)) {
        // The flag picks the log wording only; the return code is the same either way. When it is
        // true, failureText is not used at all.
        if (ddsMessage) {
            DDSLog_exceptionFor(fn, kSubmodule, DDS_LOG_SET_FAILURE_s, "status");
        } else {
            DDSLog_exceptionFor(fn, kSubmodule, VOX_LOG_GET_FAILURE_s, failureText);
        }
        return DDS_ReturnCode_from_presentation_return_codeI(reason);
    }
    return DDS_RETCODE_OK;
}

/* The setters of the statistics (cache, protocol, service request): a legal call (no enabled
 * check); a refusal of the core is an ERROR. `set` calls the core with the converted record. */
template <typename Set>
DDS_ReturnCode_t setStatistics(const char *fn, DDS_DataWriter *self, const void *status, const char *activityName,
                               const char *failureText, Set &&set)
{
    // `status` arrives as an untyped pointer because it is only compared with null here; the
    // callable in `set` holds the typed pointer and does the conversion.
    if (self == nullptr || status == nullptr) {
        DDSLog_exceptionFor(fn, kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "status");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_SET_STATUS_s, activityName);
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self->entity._participant);
    // The callable must not run before this check has passed, since it is what reaches into the
    // core writer.
    if (!isLegal(self, worker)) {
        DDSLog_exceptionFor(fn, kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    // The callable runs at most once, before this function returns and after both pointers were
    // found non-null. The setters' lambdas rely on that: they capture by reference and dereference
    // self and status without testing them again.
    if (!set(worker)) {
        DDSLog_exceptionFor(fn, kSubmodule, VOX_LOG_ANY_FAILURE_s, failureText);
        // The callable yields only true or false, so there is no reason to translate and each
        // refusal maps to this one code.
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

}  // namespace

extern "C" {

/* ---- Setters of the statuses with change counts ------------------------------------------------ */

DDS_ReturnCode_t DDS_DataWriter_set_liveliness_lost_statusT(DDS_DataWriter *self,
                                                            const struct DDS_LivelinessLostStatus *status)
{
    // Public and Core are spelled out, so the function pointer has to accept exactly this core
    // record; naming the setter of another status would not compile.
    return setCounted<DDS_LivelinessLostStatus, DAVELivelinessLostStatus>(
            __func__, self, status, "LIVELINESS LOST", &DAVEPsWriter_setLivelinessLostStatus,
            "DAVELivelinessLostStatus", false);
}

DDS_ReturnCode_t DDS_DataWriter_set_offered_deadline_missed_statusT(
        DDS_DataWriter *self, const struct DDS_OfferedDeadlineMissedStatus *status)
{
    return setCounted<DDS_OfferedDeadlineMissedStatus, DAVEOfferedDeadlineMissedStatus>(
            __func__, self, status, "DEADLINE", &DAVEPsWriter_setOfferedDeadlineMissedStatus,
            "DAVEOfferedDeadlineMissedStatus", false);
}

DDS_ReturnCode_t DDS_DataWriter_set_offered_incompatible_qos_statusT(
        DDS_DataWriter *self, const struct DDS_OfferedIncompatibleQosStatus *status)
{
    // Unlike the other statuses with change counts, this one can fail in its conversion. The
    // caller then receives the conversion's own return code, and the core's setter is not called.
    return setCounted<DDS_OfferedIncompatibleQosStatus, DAVEOfferedIncompatibleQosStatus>(
            __func__, self, status, "INCOMPATIBLE QOS", &DAVEPsWriter_setOfferedIncompatibleQosStatus,
            "DAVEOfferedIncompatibleQosStatus", false);
}

DDS_ReturnCode_t DDS_DataWriter_set_publication_matched_statusT(DDS_DataWriter *self,
                                                                const struct DDS_PublicationMatchedStatus *status)
{
    return setCounted<DDS_PublicationMatchedStatus, DAVEPublicationMatchedStatus>(
            __func__, self, status, "PUBLICATION MATCHED", &DAVEPsWriter_setPublicationMatchStatus, "status", true);
}

DDS_ReturnCode_t DDS_DataWriter_set_reliable_writer_cache_changed_statusT(
        DDS_DataWriter *self, const struct DDS_ReliableWriterCacheChangedStatus *status)
{
    // The core's setter has a different name for this status. What ties the two together is its
    // parameter type, DAVEReliableWriterCacheChangedStatus, which the template arguments enforce.
    return setCounted<DDS_ReliableWriterCacheChangedStatus, DAVEReliableWriterCacheChangedStatus>(
            __func__, self, status, "RELIABLE CACHE", &DAVEPsWriter_setPublicationReliableQueueStatus, "status",
            true);
}

DDS_ReturnCode_t DDS_DataWriter_set_reliable_reader_activity_changed_statusT(
        DDS_DataWriter *self, const struct DDS_ReliableReaderActivityChangedStatus *status)
{
    // Here too the names differ: the core's setLivelinessChangedStatus is the function that takes
    // the reliable reader activity record, so it should not be swapped for another on the strength
    // of its name.
    return setCounted<DDS_ReliableReaderActivityChangedStatus, DAVEReliableReaderActivityChangedStatus>(
            __func__, self, status, "RELIABLE ACTIVITY", &DAVEPsWriter_setLivelinessChangedStatus, "status", true);
}

/* ---- Setters of the statistics ------------------------------------------------------------------ */

DDS_ReturnCode_t DDS_DataWriter_set_datawriter_cache_statusT(DDS_DataWriter *self,
                                                             const struct DDS_DataWriterCacheStatus *status)
{
    // The conversion sits inside the lambda, so it happens only once the arguments and the
    // legality of the call have been checked.
    return setStatistics(__func__, self, status, "CACHE", "setDataWriterCacheStatus", [&](ZIZOWorker *worker) {
        DAVEDataWriterCacheStatus core{};
        DDS_DataWriterCacheStatus_to_presentation_status(status, &core);
        return DAVEPsWriter_setDataWriterCacheStatus(self->presentation_writer, &core, worker) != VOX_FALSE;
    });
}

DDS_ReturnCode_t DDS_DataWriter_set_datawriter_protocol_statusT(DDS_DataWriter *self,
                                                                const struct DDS_DataWriterProtocolStatus *status)
{
    // The same public record has three conversions to the core: this one for the writer as a
    // whole, one for a matched subscription and one for a destination locator. Each must stay
    // paired with the core setter of the same scope.
    return setStatistics(__func__, self, status, "PROTOCOL", "setDataWriterProtocolStatus", [&](ZIZOWorker *worker) {
        DAVEDataWriterProtocolStatus core{};
        DDS_DataWriterProtocolStatus_to_presentation_status(status, &core);
        return DAVEPsWriter_setDataWriterProtocolStatus(self->presentation_writer, &core, worker) != VOX_FALSE;
    });
}

DDS_ReturnCode_t DDS_DataWriter_set_matched_subscription_datawriter_protocol_statusT(
        DDS_DataWriter *self, const struct DDS_DataWriterProtocolStatus *status,
        const DDS_InstanceHandle_t *subscription_handle)
{
    // The handle is judged only when self and status are both present. If self is null, for
    // example, this test is skipped even with a null handle, and setStatistics reports "self",
    // which keeps the errors in parameter order.
    if (self != nullptr && status != nullptr && (subscription_handle == nullptr || subscription_handle->isValid == 0)) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "subscription_handle");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return setStatistics(__func__, self, status, "PROTOCOL", "setMatchedSubscriptionDataWriterProtocolStatus",
                         [&](ZIZOWorker *worker) {
                             // Dereferencing the handle relies on the test at the top of the
                             // function: control gets here only with a non-null handle whose
                             // isValid is not 0.
                             const DAVEGuid subscription = redevadi::domain::guidOfHandle(*subscription_handle);
                             DAVEDataWriterProtocolStatus core{};
                             DDS_DataWriterProtocolStatus_to_matched_subscription_presentation_status(status, &core);
                             return DAVEPsWriter_setMatchedSubscriptionDataWriterProtocolStatus(
                                            self->presentation_writer, &core, &subscription, worker) != VOX_FALSE;
                         });
}

DDS_ReturnCode_t DDS_DataWriter_set_matched_subscription_datawriter_protocol_status_by_locatorT(
        DDS_DataWriter *self, const struct DDS_DataWriterProtocolStatus *status, const struct DDS_Locator_t *locator)
{
    // As with the subscription handle, a null self or status falls through to setStatistics so
    // that it is reported first. The locator is known to be non-null by the time the lambda
    // dereferences it.
    if (self != nullptr && status != nullptr && locator == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "locator");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return setStatistics(__func__, self, status, "PROTOCOL", "setMatchedSubscriptionDataWriterProtocolStatusByLocator",
                         [&](ZIZOWorker *worker) {
                             const DAVELocator destination = locatorToCore(*locator);
                             DAVEDataWriterProtocolStatus core{};
                             // Uses the per-destination conversion, the counterpart of the one
                             // with which the getter by locator reads the record back.
                             DDS_DataWriterProtocolStatus_to_matched_destination_presentation_status(status, &core);
                             return DAVEPsWriter_setMatchedSubscriptionDataWriterProtocolStatusByLocator(
                                            self->presentation_writer, &core, &destination, worker) != VOX_FALSE;
                         });
}

DDS_ReturnCode_t DDS_DataWriter_set_service_request_accepted_statusT(
        DDS_DataWriter *self, const struct DDS_ServiceRequestAcceptedStatus *status)
{
    return setStatistics(__func__, self, status, "SERVICE REQUEST", "setServiceRequestAcceptedStatus",
                         [&](ZIZOWorker *worker) {
                             DAVEServiceRequestAcceptedStatus core{};
                             DDS_ServiceRequestAcceptedStatus_to_presentation_status(status, &core);
                             return DAVEPsWriter_setServiceRequestAcceptedStatus(self->presentation_writer, &core,
                                                                                 worker) != VOX_FALSE;
                         });
}

/* ---- Protocol counters towards one destination ---------------------------------------------------- */

DDS_ReturnCode_t DDS_DataWriter_get_matched_subscription_datawriter_protocol_status_by_locator_ex(
        DDS_DataWriter *self, struct DDS_DataWriterProtocolStatus *status, const struct DDS_Locator_t *locator,
        DDS_Boolean clear_change)
{
    // The nested conditional names the first null argument in parameter order: with status and
    // locator both null, the log says "status".
    if (self == nullptr || status == nullptr || locator == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : status == nullptr ? "status" : "locator");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_GET_STATUS_s, "PROTOCOL");
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self->entity._participant);
    // Like the setters of the statistics, this getter tests legality alone and does not ask
    // whether the writer is enabled.
    if (!isLegal(self, worker)) {
        DDSLog_exception(kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    const DAVELocator destination = locatorToCore(*locator);
    DAVEDataWriterProtocolStatus core{};
    // The core fills a local record, so when it refuses, the caller's *status has not been
    // touched. Any nonzero clear_change is normalized to VOX_TRUE.
    if (!DAVEPsWriter_getMatchedSubscriptionDataWriterProtocolStatusByLocator(
                self->presentation_writer, &core, &destination, clear_change ? VOX_TRUE : VOX_FALSE, worker)) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "getMatchedSubscriptionDataWriterProtocolStatusByLocator");
        return DDS_RETCODE_ERROR;
    }
    DDS_DataWriterProtocolStatus_from_matched_destination_presentation_status(status, &core);
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DataWriter_get_matched_subscription_datawriter_protocol_status_by_locator(
        DDS_DataWriter *self, struct DDS_DataWriterProtocolStatus *status, const struct DDS_Locator_t *locator)
{
    // The short form passes true for clear_change, so a read through it also asks the core to
    // clear the changes. A caller that only wants to look must use the _ex form with
    // DDS_BOOLEAN_FALSE.
    return DDS_DataWriter_get_matched_subscription_datawriter_protocol_status_by_locator_ex(self, status, locator,
                                                                                            DDS_BOOLEAN_TRUE);
}

/* ---- Destination locators -------------------------------------------------------------------------- */

DDS_ReturnCode_t DDS_DataWriter_get_matched_subscription_locators(DDS_DataWriter *self,
                                                                  struct DDS_LocatorSeq *locators)
{
    if (self == nullptr || locators == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "locators");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_GET_MATCHED_e, "Subs");
    ZIZOWorker *worker = nullptr;
    if (const DDS_ReturnCode_t refused = checkEnabledAndLegal(__func__, self, &worker); refused != DDS_RETCODE_OK) {
        return refused;
    }
    // This first call passes no output array and serves only to learn how much room is needed.
    const int32_t count = DAVEPsWriter_getMatchedDestinations(self->presentation_writer, nullptr, worker);
    // No destination is a normal result and not an error: the caller gets an empty sequence and
    // OK, and no array is allocated.
    if (count <= 0) {
        DDS_LocatorSeq_set_length(locators, 0);
        return DDS_RETCODE_OK;
    }
    // Only a sequence that owns its buffer may be enlarged. With 5 destinations, an owning
    // sequence with maximum 2 grows to 5 and one with maximum 8 is left alone; a loaned one with
    // maximum 2 passes through here and runs out of space in the loop.
    if (DDS_LocatorSeq_has_ownership(locators) && DDS_LocatorSeq_get_maximum(locators) < count &&
        !DDS_LocatorSeq_set_maximum(locators, count)) {
        DDSLog_exception(kSubmodule, DDS_LOG_SET_FAILURE_s, "maximum");
        return DDS_RETCODE_ERROR;
    }
    // The matches can change between the two calls: the second count may differ, and only what
    // the array holds is copied.
    std::vector<DAVELocator> found(static_cast<std::size_t>(count));
    // With a first count of 5, a second result of 7 is cut to 5, the size of the array, and a
    // result of 3 leaves 3 to copy. Without the minimum the loop would read past the end of
    // `found`.
    const int32_t filled = std::min<int32_t>(
            DAVEPsWriter_copyMatchedDestinations(self->presentation_writer, found.data(), found.size(), worker), count);
    // Emptying the sequence drops what the caller left in it and lets the loop use the current
    // length as the index of the next element.
    if (!DDS_LocatorSeq_set_length(locators, 0)) {
        DDSLog_exception(kSubmodule, DDS_LOG_SET_FAILURE_s, "length");
        return DDS_RETCODE_ERROR;
    }
    // Read after the possible growth above, so that it reflects the new capacity. It can stay
    // fixed during the loop, which changes only the length.
    const DDS_Long maximum = DDS_LocatorSeq_get_maximum(locators);
    for (int32_t i = 0; i < filled; ++i) {
        const DDS_Long length = DDS_LocatorSeq_get_length(locators);
        // A loaned sequence with maximum 3 and 5 destinations takes the first three; at the
        // fourth, length 3 meets maximum 3 and the call ends with OUT_OF_RESOURCES. The three
        // locators already copied remain in the sequence, so the caller has a partial list.
        if (length >= maximum) {
            // An owning sequence was given room for `count` elements and `filled` is never larger,
            // so running out here means the sequence contradicts its own maximum. That is reported
            // as an error, not as a shortage of the caller's buffer.
            if (DDS_LocatorSeq_has_ownership(locators)) {
                DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s,
                                 "matchingDestinationsCount inconsistent with sequenceMaxLength");
                return DDS_RETCODE_ERROR;
            }
            DDSLog_warn(kSubmodule, VOX_LOG_ANY_FAILURE_s, "sequence out of space");
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        // The length is raised before the element is fetched, because a valid index must lie below
        // the length: going from length 2 to 3 makes index 2 available.
        if (!DDS_LocatorSeq_set_length(locators, length + 1)) {
            DDSLog_exception(kSubmodule, DDS_LOG_SET_FAILURE_s, "length");
            return DDS_RETCODE_ERROR;
        }
        DDS_Locator_t *element = DDS_LocatorSeq_get_reference(locators, length);
        // The members are copied one by one because the core and public locators are distinct
        // types.
        element->kind = found[static_cast<std::size_t>(i)].kind;
        element->port = found[static_cast<std::size_t>(i)].port;
        std::memcpy(element->address, found[static_cast<std::size_t>(i)].address, sizeof(element->address));
    }
    return DDS_RETCODE_OK;
}

/* ---- Sample count and application acknowledgment ------------------------------------------------- */

DDS_ReturnCode_t DDS_DataWriter_get_session_sample_count(DDS_DataWriter *self, DDS_LongLong *count,
                                                         DDS_Long session)
{
    if (self == nullptr || count == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "count");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    ZIZOWorker *worker = nullptr;
    if (const DDS_ReturnCode_t refused = checkEnabledAndLegal(__func__, self, &worker); refused != DDS_RETCODE_OK) {
        return refused;
    }
    int64_t core = 0;
    // The session number goes to the core unchecked, so the verdict on an unsuitable one is the
    // core's, passed on through the translated return code.
    const DDS_ReturnCode_t result = DDS_ReturnCode_from_presentation_return_codeI(
            DAVEWriter_getSessionSampleCount(self->presentation_writer, &core, session, worker));
    // The count lands in a local first, so *count keeps its previous value whenever the result is
    // not OK.
    if (result == DDS_RETCODE_OK) {
        *count = core;
    }
    return result;
}

DDS_ReturnCode_t DDS_DataWriter_is_sample_app_acknowledged(DDS_DataWriter *self, DDS_Boolean *is_app_ack,
                                                           const struct DDS_SampleIdentity_t *identity)
{
    if (self == nullptr || is_app_ack == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "is_app_ack");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The AUTO and UNKNOWN identities are placeholders that do not name a particular sample, so
    // there would be nothing to look up. This is tested before the writer's state: a bad identity
    // gives BAD_PARAMETER even on a writer that is not enabled.
    if (identity == nullptr || DDS_SampleIdentity_equals(identity, &DDS_AUTO_SAMPLE_IDENTITY) ||
        DDS_SampleIdentity_equals(identity, &DDS_UNKNOWN_SAMPLE_IDENTITY)) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "identity");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    ZIZOWorker *worker = nullptr;
    if (const DDS_ReturnCode_t refused = checkEnabledAndLegal(__func__, self, &worker); refused != DDS_RETCODE_OK) {
        return refused;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_IS_ACKNOWLEDGED);
    DAVESampleIdentity core{};
    DDS_GUID_copy_to_pres_guid(&identity->writer_guid, &core.writerGuid);
    // The sequence number is kept as a high and a low half in both forms, so the halves are copied
    // separately and no 64-bit value is assembled.
    core.sequenceNumber.high = identity->sequence_number.high;
    core.sequenceNumber.low = identity->sequence_number.low;
    VOXBoolean acknowledged = VOX_FALSE;
    // Two answers come back: the return code says whether the query worked, and `acknowledged`
    // says what it found. A sample that is not acknowledged is therefore OK with a false flag.
    const DDS_ReturnCode_t result = DDS_ReturnCode_from_presentation_return_codeI(
            DAVEWriter_isSampleAppAck(self->presentation_writer, &acknowledged, &core, worker));
    // On failure *is_app_ack is left unchanged, so the caller must look at the return code before
    // reading the flag.
    if (result == DDS_RETCODE_OK) {
        *is_app_ack = acknowledged ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    return result;
}

}  // extern "C"
