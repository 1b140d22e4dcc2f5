/* Type support, typed reader and typed writer of the virtual-subscription type
 * (redevadi/builtin/dds_c_virtual_subscription.h). */
#ifndef redevadi_typed_dds_c_virtual_subscription_typed_h
#define redevadi_typed_dds_c_virtual_subscription_typed_h

#include "redevadi/builtin/dds_c_virtual_subscription.h"
#include "redevadi/common/dds_c_domain_fwd.h"
#include "redevadi/typed/dds_c_typed_reader.h"
#include "redevadi/typed/dds_c_typed_writer.h"

DDS_EXTERN_C_BEGIN

/* register_type: a NULL type name registers under DDS_VirtualSubscriptionBuiltinTopicDataTYPENAME;
 * DDS_RETCODE_ERROR for a NULL participant. */
DDSCDllExport DDS_ReturnCode_t DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_register_type(
        DDS_DomainParticipant *participant, const char *type_name);
DDSCDllExport DDS_ReturnCode_t DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_unregister_type(
        DDS_DomainParticipant *participant, const char *type_name);
DDSCDllExport const char *DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_get_type_name(void);
DDSCDllExport DDS_VirtualSubscriptionBuiltinTopicData *DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_create_data(
        void);
DDSCDllExport void DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_delete_data(
        DDS_VirtualSubscriptionBuiltinTopicData *sample);
DDSCDllExport DDS_ReturnCode_t DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_copy_data(
        DDS_VirtualSubscriptionBuiltinTopicData *dst, const DDS_VirtualSubscriptionBuiltinTopicData *src);
DDSCDllExport void DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_print_data(
        const DDS_VirtualSubscriptionBuiltinTopicData *sample);

DDS_TYPED_READER_DECLARE(DDS_VirtualSubscriptionBuiltinTopicDataDataReader,
                         DDS_VirtualSubscriptionBuiltinTopicDataSeq, DDS_VirtualSubscriptionBuiltinTopicData *,
                         DDS_VirtualSubscriptionBuiltinTopicData *, const DDS_VirtualSubscriptionBuiltinTopicData *)
DDS_TYPED_WRITER_DECLARE(DDS_VirtualSubscriptionBuiltinTopicDataDataWriter,
                         const DDS_VirtualSubscriptionBuiltinTopicData *, DDS_VirtualSubscriptionBuiltinTopicData *,
                         DDS_VirtualSubscriptionBuiltinTopicData)

DDS_EXTERN_C_END

#endif
