/* The values a participant takes at creation and keeps for its life (copies of resource limits,
 * the enabled builtin channels), and the participant protocol status read from the core. */
#include "domain/dds_c_domain_participant_record.h"
#include "domain/dds_c_domain_participant_impl.h"

#include "common/dds_activity.h"
#include "common/dds_log.h"
#include "dave/participant/dave_participant.h"
#include "redevadi/domain/dds_c_domain_participant.h"
#include "redevadi/domain/dds_c_domain_participant_status.h"

extern "C" {

// Answers questions about one participant from two sources. The getters read its record directly,
// take no lock and dereference self without a null test, so the caller must pass a live
// participant. The protocol status takes a longer path: arguments are checked, a worker is
// obtained, the legality check may refuse the call, the core fills a local statistics struct, and
// that struct is converted into the caller's status. The plain status call wraps the _ex one and
// fixes its clear argument to true.
DDS_Long DDS_DomainParticipant_get_participant_user_data_max_lengthI(DDS_DomainParticipant *self)
{
    return self->limits.participant_user_data_max_length;
}

DDS_Long DDS_DomainParticipant_get_topic_data_max_lengthI(DDS_DomainParticipant *self)
{
    return self->limits.topic_data_max_length;
}

DDS_Long DDS_DomainParticipant_get_publisher_group_data_max_lengthI(DDS_DomainParticipant *self)
{
    return self->limits.publisher_group_data_max_length;
}

DDS_Long DDS_DomainParticipant_get_subscriber_group_data_max_lengthI(DDS_DomainParticipant *self)
{
    return self->limits.subscriber_group_data_max_length;
}

DDS_Long DDS_DomainParticipant_get_writer_user_data_max_lengthI(DDS_DomainParticipant *self)
{
    return self->limits.writer_user_data_max_length;
}

DDS_Long DDS_DomainParticipant_get_reader_user_data_max_lengthI(DDS_DomainParticipant *self)
{
    return self->limits.reader_user_data_max_length;
}

DDS_Long DDS_DomainParticipant_get_max_partitionsI(DDS_DomainParticipant *self)
{
    return self->limits.max_partitions;
}

DDS_Long DDS_DomainParticipant_get_max_partition_cumulative_charactersI(DDS_DomainParticipant *self)
{
    return self->limits.max_partition_cumulative_characters;
}

DDS_Long DDS_DomainParticipant_get_channel_seq_max_lengthI(DDS_DomainParticipant *self)
{
    return self->limits.channel_seq_max_length;
}

DDS_Long DDS_DomainParticipant_get_channel_filter_expression_max_lengthI(DDS_DomainParticipant *self)
{
    return self->limits.channel_filter_expression_max_length;
}

DDS_Long DDS_DomainParticipant_get_participant_property_list_max_lengthI(DDS_DomainParticipant *self)
{
    return self->limits.participant_property_list_max_length;
}

DDS_Long DDS_DomainParticipant_get_participant_property_string_max_lengthI(DDS_DomainParticipant *self)
{
    return self->limits.participant_property_string_max_length;
}

DDS_Long DDS_DomainParticipant_get_transport_info_list_max_lengthI(DDS_DomainParticipant *self)
{
    return self->limits.transport_info_list_max_length;
}

DDS_Long DDS_DomainParticipant_get_writer_property_list_max_lengthI(DDS_DomainParticipant *self)
{
    return self->limits.writer_property_list_max_length;
}

DDS_Long DDS_DomainParticipant_get_writer_property_string_max_lengthI(DDS_DomainParticipant *self)
{
    return self->limits.writer_property_string_max_length;
}

DDS_Long DDS_DomainParticipant_get_reader_property_list_max_lengthI(DDS_DomainParticipant *self)
{
    return self->limits.reader_property_list_max_length;
}

DDS_Long DDS_DomainParticipant_get_reader_property_string_max_lengthI(DDS_DomainParticipant *self)
{
    return self->limits.reader_property_string_max_length;
}

DDS_Long DDS_DomainParticipant_get_writer_data_tag_list_max_lengthI(DDS_DomainParticipant *self)
{
    return self->limits.writer_data_tag_list_max_length;
}

DDS_Long DDS_DomainParticipant_get_writer_data_tag_string_max_lengthI(DDS_DomainParticipant *self)
{
    return self->limits.writer_data_tag_string_max_length;
}

DDS_Long DDS_DomainParticipant_get_reader_data_tag_list_max_lengthI(DDS_DomainParticipant *self)
{
    return self->limits.reader_data_tag_list_max_length;
}

DDS_Long DDS_DomainParticipant_get_reader_data_tag_string_max_lengthI(DDS_DomainParticipant *self)
{
    return self->limits.reader_data_tag_string_max_length;
}

// The field behind this getter carries a different name, max_endpoint_groups, so a search for the
// getter's name will not find the limit it depends on.
DDS_Long DDS_DomainParticipant_get_endpoint_group_seq_max_lengthI(DDS_DomainParticipant *self)
{
    return self->limits.max_endpoint_groups;
}

DDS_Long DDS_DomainParticipant_get_endpoint_group_seq_string_max_lengthI(DDS_DomainParticipant *self)
{
    return self->limits.max_endpoint_group_cumulative_characters;
}

// Returns the raw bit mask, so callers test the channel bits themselves; the next function does
// that for one channel.
DDS_UnsignedLong DDS_DomainParticipant_get_enabled_builtin_channelsI(DDS_DomainParticipant *self)
{
    return self->enabled_builtin_channels;
}

DDS_Boolean DDS_DomainParticipant_is_service_request_channel_enabledI(DDS_DomainParticipant *self)
{
    // Comparing with the whole constant, not just with zero, requires all of its bits to be set:
    // if the constant were 0x6, a mask of 0x2 would give FALSE and 0x7 would give TRUE.
    return (self->enabled_builtin_channels & DDS_DISCOVERYCONFIG_SERVICE_REQUEST_CHANNEL) ==
                           DDS_DISCOVERYCONFIG_SERVICE_REQUEST_CHANNEL
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

DDS_Long DDS_DomainParticipant_get_participant_max_rtps_overheadI(DDS_DomainParticipant *self)
{
    return self->rtps_overhead;
}

DDS_Long DDS_DomainParticipant_get_property_validation_actionI(DDS_DomainParticipant *self)
{
    return self->property_validation_action;
}

DDS_ReturnCode_t DDS_DomainParticipant_get_participant_protocol_status_ex(DDS_DomainParticipant *self,
                                                                         DDS_DomainParticipantProtocolStatus *status,
                                                                         DDS_Boolean clear)
{
    // The null tests must come first because the steps below dereference self. When both pointers
    // are null, the log names self.
    if (self == nullptr || status == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "status");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Both the legality check and the core read take this worker, so it is fetched ahead of them.
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self);
    if (worker == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_GET_FAILURE_s, "worker");
        return DDS_RETCODE_ERROR;
    }
    // This check runs before the core is asked for anything, so a refused call neither reads nor
    // clears statistics. The refusal has its own return code, distinct from the ERROR given for a
    // missing worker or a failed read.
    if (!DDS_DomainParticipant_is_operation_legalI(self, self->entity._ea, DDS_BOOLEAN_TRUE, nullptr, worker,
                                                   DDS_BOOLEAN_TRUE)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    DAVEInterpreterStatistics statistics{};
    // The braces above zero the whole struct, then this member alone starts at -1 and all ones. If
    // the core leaves it unwritten, the conversion sees that value and not time zero.
    statistics.lastCorrupted = VOXNtpTime{-1, 0xFFFFFFFFu};
    // The conditional turns any nonzero clear into VOX_TRUE, so a caller passing 5 has the same
    // effect as one passing DDS_BOOLEAN_TRUE.
    if (!DAVEParticipant_getInterpreterStatistics(self->presentation.participant, &statistics,
                                                  clear ? VOX_TRUE : VOX_FALSE, worker)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_GET_FAILURE_s, "interpreter statistics");
        return DDS_RETCODE_ERROR;
    }
    // The caller's status is first handed on here, so each earlier return leaves it untouched. The
    // conversion's own return code becomes the result.
    return DDS_DomainParticipantProtocolStatus_from_mig_status(status, &statistics);
}

DDS_ReturnCode_t DDS_DomainParticipant_get_participant_protocol_status(DDS_DomainParticipant *self,
                                                                      DDS_DomainParticipantProtocolStatus *status)
{
    // These tests repeat those of the _ex function because self is already used for the activity
    // scope before that function runs.
    if (self == nullptr || status == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "status");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The scope object lives until this function returns, so it spans the whole nested call.
    // Callers that go to the _ex function directly do not get this scope.
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_GET_STATUS_s, "PROTOCOL");
    // Reading through this function also asks the core to clear its statistics. A caller that
    // wants to look without clearing must use the _ex function with a false clear argument.
    return DDS_DomainParticipant_get_participant_protocol_status_ex(self, status, DDS_BOOLEAN_TRUE);
}

}  // extern "C"
