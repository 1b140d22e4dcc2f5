/* A writer's durable-subscription records and its list of relayed original writers: both live in
 * the core's writer history; these operations pass them through. */
#include "redevadi/publication/dds_c_data_writer_durable_subscription.h"

#include "common/dds_activity.h"
#include "common/dds_log.h"
#include "dave/writer/dave_writer.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_entity_impl.h"
#include "osapi/osapi_heap.h"
#include "publication/dds_c_data_writer_impl.h"

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_PUBLICATION;

}  // namespace

extern "C" {

// Stores one durable-subscription record in the core writer's history. The writer need not be
// enabled, unlike for DDS_DataWriter_get_durable_subscription_infoI. The core reports only success
// or failure here, so a refusal becomes the general DDS_RETCODE_ERROR.
DDS_ReturnCode_t DDS_DataWriter_set_durable_subscription_infoI(DDS_DataWriter *self,
                                                               const DAVEDurableSubscriptionInfo *dur_sub)
{
    if (self == nullptr || dur_sub == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "dur_sub");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Lasts until the function returns, so the log lines written below carry the writer and the
    // operation. It has to follow the null check because the context is taken from self.
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_SET_SUBSCRIPTION_INFO);
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self->entity._participant);
    if (!DDS_DomainParticipant_is_operation_legalI(self->entity._participant, self->entity._ea, DDS_BOOLEAN_FALSE,
                                                   nullptr, worker, DDS_BOOLEAN_TRUE)) {
        DDSLog_exception(kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    if (!DAVEPsWriter_setDurableSubscriptionInfo(self->presentation_writer, dur_sub, worker)) {
        DDSLog_exception(kSubmodule, DDS_LOG_SET_FAILURE_s, "durable subscription info");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// Looks a record up by subscription name in an enabled writer. Null is the result of every
// failure, from a bad argument to a failed lookup; only the log tells them apart.
DAVEDurableSubscriptionInfo *DDS_DataWriter_get_durable_subscription_infoI(DDS_DataWriter *self,
                                                                           const char *dur_sub_name)
{
    if (self == nullptr || dur_sub_name == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "dur_sub_name");
        return nullptr;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_GET_SUBSCRIPTION_INFO);
    if (!DDS_DataWriter_is_enabledI(&self->entity)) {
        DDSLog_exception(kSubmodule, DDS_LOG_NOT_ENABLED);
        return nullptr;
    }
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self->entity._participant);
    if (!DDS_DomainParticipant_is_operation_legalI(self->entity._participant, self->entity._ea, DDS_BOOLEAN_FALSE,
                                                   nullptr, worker, DDS_BOOLEAN_TRUE)) {
        DDSLog_exception(kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
        return nullptr;
    }
    // Starts as null so that the pointer has a defined value if the core reports success without
    // setting it.
    DAVEDurableSubscriptionInfo *info = nullptr;
    if (!DAVEPsWriter_getDurableSubscriptionInfo(self->presentation_writer, &info, dur_sub_name, worker)) {
        DDSLog_exception(kSubmodule, VOX_LOG_GET_FAILURE_s, "durable subscription info");
        return nullptr;
    }
    return info;
}

// Fetches the core's array of original writers, converts it element by element into the caller's
// sequence and frees the array. The sequence's earlier contents are overwritten, and it is left
// untouched when the arguments, the legality check or the fetch fail.
DDS_ReturnCode_t DDS_DataWriter_get_virtual_writer_info_list(DDS_DataWriter *self,
                                                             DDS_VirtualWriterInfoSeq *virtual_writer_info_list)
{
    if (self == nullptr || virtual_writer_info_list == nullptr) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s\n",
                                 self == nullptr ? "self" : "virtual_writer_info_list");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self->entity._participant);
    if (!DDS_DomainParticipant_is_operation_legalI(self->entity._participant, self->entity._ea, DDS_BOOLEAN_TRUE,
                                                   nullptr, worker, DDS_BOOLEAN_TRUE)) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_PRECONDITION_TEMPLATE, "%s\n", "illegal operation");
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    int32_t count = 0;
    DAVEWriterHistoryOriginalWriterInfo *array = nullptr;
    if (!DAVEPsWriter_getOriginalWriterInfoArray(self->presentation_writer, &count, &array, worker)) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s\n", "original writer info array");
        // The array is released on a failed fetch too, if the core had already set it; the null
        // start value makes this test valid.
        if (array != nullptr) {
            VOXOsapiHeap_freeArray(array);
        }
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    // Sizes the sequence before any element is written. With count 3 its length becomes 3 and
    // elements 0 to 2 are filled; with count 0 it becomes empty, the loop does not run and the
    // result is OK. A negative count is refused before it can be used as a length.
    if (count < 0 || !DDS_VirtualWriterInfoSeq_ensure_length(virtual_writer_info_list, count, count)) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_SET_TEMPLATE, "%s\n",
                                 "virtual_writer_info_list maximum");
        // No early return here, because the array must still be freed below.
        result = DDS_RETCODE_ERROR;
    } else {
        for (int32_t i = 0; i < count; ++i) {
            DDS_VirtualWriterInfo_fromWriterHistoryOriginalWriterInfo(
                    DDS_VirtualWriterInfoSeq_get_reference(virtual_writer_info_list, i), &array[i]);
        }
    }
    // Reached after success and after a sizing failure alike. The array can be null, for instance
    // when there was nothing to report.
    if (array != nullptr) {
        VOXOsapiHeap_freeArray(array);
    }
    return result;
}

}  // extern "C"
