/* Type support, typed reader and typed writer of the instance-state response type. */
#include "redevadi/typed/dds_c_instance_state_typed.h"

#include "common/dds_log.h"
#include "redevadi/domain/dds_c_domain_participant.h"
#include "redevadi/topic/dds_c_topic.h"
#include "typed/dds_c_typed_reader.hpp"
#include "typed/dds_c_typed_support.hpp"
#include "typed/dds_c_typed_writer.hpp"

namespace {

const char *typeName()
{
    return DDS_InstanceStateDataResponseTYPENAME;
}

using ResponseTraits =
        redevadi::typed::SupportedRecordTraits<DDS_InstanceStateDataResponse, typeName,
                                               DDS_InstanceStateDataResponsePluginSupport_create_data_w_params,
                                               DDS_InstanceStateDataResponsePluginSupport_destroy_data_w_params>;

}  // namespace

DDS_TYPED_WRITER_DEFINE(DDS_InstanceStateDataResponseDataWriter, ResponseTraits)
DDS_TYPED_READER_DEFINE(DDS_InstanceStateDataResponseDataReader, DDS_InstanceStateDataResponseSeq,
                        DDS_InstanceStateDataResponse, ResponseTraits, DDS_InstanceStateDataResponse *)

extern "C" {

DDS_ReturnCode_t DDS_InstanceStateDataResponseTypeSupport_register_type(DDS_DomainParticipant *participant,
                                                                        const char *type_name)
{
    if (participant == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    return redevadi::typed::registerType(participant, type_name, DDS_InstanceStateDataResponseTYPENAME,
                                         DDS_InstanceStateDataResponsePlugin_new,
                                         DDS_InstanceStateDataResponsePlugin_delete);
}

DDS_ReturnCode_t DDS_InstanceStateDataResponseTypeSupport_unregister_type(DDS_DomainParticipant *participant,
                                                                          const char *type_name)
{
    if (participant == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    return redevadi::typed::unregisterType(participant, type_name, DDS_InstanceStateDataResponseTYPENAME);
}

const char *DDS_InstanceStateDataResponseTypeSupport_get_type_name(void)
{
    return DDS_InstanceStateDataResponseTYPENAME;
}

DDS_InstanceStateDataResponse *DDS_InstanceStateDataResponseTypeSupport_create_data(void)
{
    return DDS_InstanceStateDataResponsePluginSupport_create_data();
}

void DDS_InstanceStateDataResponseTypeSupport_delete_data(DDS_InstanceStateDataResponse *sample)
{
    DDS_InstanceStateDataResponsePluginSupport_destroy_data(sample);
}

DDS_ReturnCode_t DDS_InstanceStateDataResponseTypeSupport_copy_data(DDS_InstanceStateDataResponse *dst,
                                                                    const DDS_InstanceStateDataResponse *src)
{
    return DDS_InstanceStateDataResponse_copy(dst, src) ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;
}

void DDS_InstanceStateDataResponseTypeSupport_print_data(const DDS_InstanceStateDataResponse *sample)
{
    DDS_InstanceStateDataResponsePluginSupport_print_data(sample, nullptr, 0);
}

}  // extern "C"
