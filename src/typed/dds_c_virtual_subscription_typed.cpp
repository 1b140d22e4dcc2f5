/* Type support, typed reader and typed writer of the virtual-subscription type. */
#include "redevadi/typed/dds_c_virtual_subscription_typed.h"

#include "common/dds_log.h"
#include "redevadi/domain/dds_c_domain_participant.h"
#include "redevadi/topic/dds_c_topic.h"
#include "typed/dds_c_typed_reader.hpp"
#include "typed/dds_c_typed_support.hpp"
#include "typed/dds_c_typed_writer.hpp"

namespace {

const char *typeName()
{
    return DDS_VirtualSubscriptionBuiltinTopicDataTYPENAME;
}

using VirtualSubscriptionTraits =
        redevadi::typed::SupportedRecordTraits<DDS_VirtualSubscriptionBuiltinTopicData, typeName,
                                               DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_create_data_w_params,
                                               DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_destroy_data_w_params>;

}  // namespace

DDS_TYPED_WRITER_DEFINE(DDS_VirtualSubscriptionBuiltinTopicDataDataWriter, VirtualSubscriptionTraits)
DDS_TYPED_READER_DEFINE(DDS_VirtualSubscriptionBuiltinTopicDataDataReader, DDS_VirtualSubscriptionBuiltinTopicDataSeq,
                        DDS_VirtualSubscriptionBuiltinTopicData, VirtualSubscriptionTraits, DDS_VirtualSubscriptionBuiltinTopicData *)

extern "C" {

DDS_ReturnCode_t DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_register_type(DDS_DomainParticipant *participant,
                                                                        const char *type_name)
{
    if (participant == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    return redevadi::typed::registerType(participant, type_name, DDS_VirtualSubscriptionBuiltinTopicDataTYPENAME,
                                         DDS_VirtualSubscriptionBuiltinTopicDataPlugin_new,
                                         DDS_VirtualSubscriptionBuiltinTopicDataPlugin_delete);
}

DDS_ReturnCode_t DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_unregister_type(DDS_DomainParticipant *participant,
                                                                          const char *type_name)
{
    if (participant == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    return redevadi::typed::unregisterType(participant, type_name, DDS_VirtualSubscriptionBuiltinTopicDataTYPENAME);
}

const char *DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_get_type_name(void)
{
    return DDS_VirtualSubscriptionBuiltinTopicDataTYPENAME;
}

DDS_VirtualSubscriptionBuiltinTopicData *DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_create_data(void)
{
    return DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_create_data();
}

void DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_delete_data(DDS_VirtualSubscriptionBuiltinTopicData *sample)
{
    DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_destroy_data(sample);
}

DDS_ReturnCode_t DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_copy_data(DDS_VirtualSubscriptionBuiltinTopicData *dst,
                                                                    const DDS_VirtualSubscriptionBuiltinTopicData *src)
{
    return DDS_VirtualSubscriptionBuiltinTopicData_copy(dst, src) ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;
}

void DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_print_data(const DDS_VirtualSubscriptionBuiltinTopicData *sample)
{
    DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_print_data(sample, nullptr, 0);
}

}  // extern "C"
