/* The reader's property change epoch: how many times its QoS changed since it was created, as the
 * core counts it (service requests tell with it which properties of the reader they saw). */
#include "dave/reader/dave_reader.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_domain_participant_record.h"
#include "redevadi/common/dds_c_retcode.h"
#include "redevadi/subscription/dds_c_datareader_matched.h"
#include "subscription/dds_c_subscription_local.hpp"

using redevadi::subscription::kSubmodule;

extern "C" {

DDS_ReturnCode_t DDS_DataReader_get_property_change_epoch(DDS_DataReader *self, DDS_LongLong *property_change_epoch)
{
    if (self == nullptr || property_change_epoch == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "property_change_epoch");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_DomainParticipant *participant = self->entity._participant;
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(participant);
    if (!DDS_DomainParticipant_is_operation_legalI(participant, self->entity._ea, DDS_BOOLEAN_FALSE, nullptr, worker,
                                                   DDS_BOOLEAN_TRUE)) {
        DDSLog_exception(kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    DAVEReturnCode_t reason = DAVE_RETCODE_ERROR;
    int64_t epoch = 0;
    if (!DAVEPsService_getLocalEndpointPropertyChangeEpoch(participant->service.service, &reason, &epoch,
                                                           self->pres_reader, worker)) {
        DDSLog_exception(kSubmodule, VOX_LOG_GET_FAILURE_s, "reader property change epoch");
        return DDS_ReturnCode_from_presentation_return_codeI(reason);
    }
    *property_change_epoch = epoch;
    return DDS_RETCODE_OK;
}

}  // extern "C"
