/* The participant's status records: initial values, copy and equality. */
#include "redevadi/domain/dds_c_domain_participant_status.h"

#include "common/dds_log.h"
#include "dave/participant/dave_participant.h"
#include "domain/dds_c_domain_participant_record.h"

namespace {

// Two NULL records are equal, one NULL is not; otherwise `same` decides.
template <typename Record, typename Same>
DDS_Boolean equalRecords(const Record *left, const Record *right, Same same)
{
    // From the first test on, neither record is dereferenced until both pointers are known to be
    // non-null, so `same` can take references and needs no null test of its own.
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    return same(*left, *right) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

}  // namespace

extern "C" {

// Sets the expiry to second 0, nanosecond 0, which is an ordinary time value, whereas the protocol
// status below starts its time as DDS_TIME_INVALID.
DDS_ReturnCode_t DDS_InvalidLocalIdentityAdvanceNoticeStatus_initialize(
        struct DDS_InvalidLocalIdentityAdvanceNoticeStatus *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    self->credential_expiry_time.sec = 0;
    self->credential_expiry_time.nanosec = 0;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_InvalidLocalIdentityAdvanceNoticeStatus_copy(
        struct DDS_InvalidLocalIdentityAdvanceNoticeStatus *self,
        const struct DDS_InvalidLocalIdentityAdvanceNoticeStatus *source)
{
    if (self == nullptr || source == nullptr) {
        // With both pointers null the message names "self", since that one is tested first. The
        // target is left untouched on this path.
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "source");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    self->credential_expiry_time = source->credential_expiry_time;
    return DDS_RETCODE_OK;
}

// The record holds just a time by value, so there is nothing to release. The call only checks its
// argument and leaves the stored expiry as it was.
DDS_ReturnCode_t DDS_InvalidLocalIdentityAdvanceNoticeStatus_finalize(
        struct DDS_InvalidLocalIdentityAdvanceNoticeStatus *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_RETCODE_OK;
}

DDS_Boolean DDS_InvalidLocalIdentityAdvanceNoticeStatus_equals(
        const struct DDS_InvalidLocalIdentityAdvanceNoticeStatus *left,
        const struct DDS_InvalidLocalIdentityAdvanceNoticeStatus *right)
{
    return equalRecords(left, right, [](const auto &a, const auto &b) {
        // Compared through DDS_Time_compare, where 0 means the same instant, and not byte by byte.
        return DDS_Time_compare(&a.credential_expiry_time, &b.credential_expiry_time) == 0;
    });
}

DDS_ReturnCode_t DDS_DomainParticipantProtocolStatus_initialize(struct DDS_DomainParticipantProtocolStatus *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    self->interpreter_count_1 = 0;
    self->interpreter_count_2 = 0;
    // Marks that no time has been recorded yet. Two freshly initialized records have the same
    // counts and the same time value.
    self->interpreter_time = DDS_TIME_INVALID;
    return DDS_RETCODE_OK;
}

// Copies by plain structure assignment, so a member added to the record is carried over without a
// change here, while the initialize and equality functions list the members and would need one.
DDS_ReturnCode_t DDS_DomainParticipantProtocolStatus_copy(struct DDS_DomainParticipantProtocolStatus *self,
                                                         const struct DDS_DomainParticipantProtocolStatus *source)
{
    if (self == nullptr || source == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "source");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *self = *source;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipantProtocolStatus_finalize(struct DDS_DomainParticipantProtocolStatus *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_RETCODE_OK;
}

DDS_Boolean DDS_DomainParticipantProtocolStatus_equals(const struct DDS_DomainParticipantProtocolStatus *left,
                                                      const struct DDS_DomainParticipantProtocolStatus *right)
{
    return equalRecords(left, right, [](const auto &a, const auto &b) {
        // The counts are compared first and the time only when both match, so counts 3 and 1
        // against 3 and 2 already give FALSE whatever the times are.
        return a.interpreter_count_1 == b.interpreter_count_1 && a.interpreter_count_2 == b.interpreter_count_2 &&
               DDS_Time_compare(&a.interpreter_time, &b.interpreter_time) == 0;
    });
}

// Overwrites all three members that initialize sets, so the target need not be initialized before.
// For example, corruptedCount 7 and corruptedChange 2 become interpreter_count_1 = 7 and
// interpreter_count_2 = 2.
DDS_ReturnCode_t DDS_DomainParticipantProtocolStatus_from_mig_status(DDS_DomainParticipantProtocolStatus *self,
                                                                    const DAVEInterpreterStatistics *statistics)
{
    if (self == nullptr || statistics == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "statistics");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    self->interpreter_count_1 = static_cast<DDS_LongLong>(statistics->corruptedCount);
    self->interpreter_count_2 = static_cast<DDS_LongLong>(statistics->corruptedChange);
    // The core keeps this time in NTP form, so it has to be converted and cannot be assigned like
    // the counts.
    DDS_Time_from_ntp_time(&self->interpreter_time, &statistics->lastCorrupted);
    return DDS_RETCODE_OK;
}

}  // extern "C"
