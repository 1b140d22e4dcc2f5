/* Status records of a domain participant: the advance notice that the participant's local
 * identity credential is about to expire (delivered to the participant listener) and the
 * participant protocol status (the counters of the core's message interpreter, read on request).
 * Neither record owns memory. Every operation returns DDS_RETCODE_BAD_PARAMETER, with a message,
 * for a NULL record; equals treats two NULLs as equal and one NULL as unequal. */
#ifndef redevadi_dds_c_domain_participant_status_h
#define redevadi_dds_c_domain_participant_status_h

#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_infrastructure_time.h"

struct DDS_InvalidLocalIdentityAdvanceNoticeStatus {
    struct DDS_Time_t credential_expiry_time;  /* {0 s, 0 ns} */
};
typedef struct DDS_InvalidLocalIdentityAdvanceNoticeStatus DDS_InvalidLocalIdentityAdvanceNoticeStatus;

struct DDS_DomainParticipantProtocolStatus {
    DDS_LongLong interpreter_count_1;     /* 0 */
    DDS_LongLong interpreter_count_2;     /* 0 */
    struct DDS_Time_t interpreter_time;   /* DDS_TIME_INVALID */
};
typedef struct DDS_DomainParticipantProtocolStatus DDS_DomainParticipantProtocolStatus;

DDS_EXTERN_C_BEGIN

DDSCDllExport DDS_ReturnCode_t DDS_InvalidLocalIdentityAdvanceNoticeStatus_initialize(
        struct DDS_InvalidLocalIdentityAdvanceNoticeStatus *self);
DDSCDllExport DDS_ReturnCode_t DDS_InvalidLocalIdentityAdvanceNoticeStatus_copy(
        struct DDS_InvalidLocalIdentityAdvanceNoticeStatus *self,
        const struct DDS_InvalidLocalIdentityAdvanceNoticeStatus *source);
DDSCDllExport DDS_ReturnCode_t DDS_InvalidLocalIdentityAdvanceNoticeStatus_finalize(
        struct DDS_InvalidLocalIdentityAdvanceNoticeStatus *self);
DDSCDllExport DDS_Boolean DDS_InvalidLocalIdentityAdvanceNoticeStatus_equals(
        const struct DDS_InvalidLocalIdentityAdvanceNoticeStatus *left,
        const struct DDS_InvalidLocalIdentityAdvanceNoticeStatus *right);

DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantProtocolStatus_initialize(
        struct DDS_DomainParticipantProtocolStatus *self);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantProtocolStatus_copy(
        struct DDS_DomainParticipantProtocolStatus *self, const struct DDS_DomainParticipantProtocolStatus *source);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantProtocolStatus_finalize(
        struct DDS_DomainParticipantProtocolStatus *self);
DDSCDllExport DDS_Boolean DDS_DomainParticipantProtocolStatus_equals(
        const struct DDS_DomainParticipantProtocolStatus *left, const struct DDS_DomainParticipantProtocolStatus *right);

DDS_EXTERN_C_END

#endif
