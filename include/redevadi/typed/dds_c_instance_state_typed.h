/* Type support, typed reader and typed writer of the instance-state response type
 * (redevadi/builtin/dds_c_instance_state.h). */
#ifndef redevadi_typed_dds_c_instance_state_typed_h
#define redevadi_typed_dds_c_instance_state_typed_h

#include "redevadi/builtin/dds_c_instance_state.h"
#include "redevadi/common/dds_c_domain_fwd.h"
#include "redevadi/typed/dds_c_typed_reader.h"
#include "redevadi/typed/dds_c_typed_writer.h"

DDS_EXTERN_C_BEGIN

/* register_type: a NULL type name registers under DDS_InstanceStateDataResponseTYPENAME;
 * DDS_RETCODE_ERROR for a NULL participant. */
DDSCDllExport DDS_ReturnCode_t DDS_InstanceStateDataResponseTypeSupport_register_type(
        DDS_DomainParticipant *participant, const char *type_name);
DDSCDllExport DDS_ReturnCode_t DDS_InstanceStateDataResponseTypeSupport_unregister_type(
        DDS_DomainParticipant *participant, const char *type_name);
DDSCDllExport const char *DDS_InstanceStateDataResponseTypeSupport_get_type_name(void);
DDSCDllExport DDS_InstanceStateDataResponse *DDS_InstanceStateDataResponseTypeSupport_create_data(void);
DDSCDllExport void DDS_InstanceStateDataResponseTypeSupport_delete_data(DDS_InstanceStateDataResponse *sample);
DDSCDllExport DDS_ReturnCode_t DDS_InstanceStateDataResponseTypeSupport_copy_data(
        DDS_InstanceStateDataResponse *dst, const DDS_InstanceStateDataResponse *src);
DDSCDllExport void DDS_InstanceStateDataResponseTypeSupport_print_data(const DDS_InstanceStateDataResponse *sample);

DDS_TYPED_READER_DECLARE(DDS_InstanceStateDataResponseDataReader, DDS_InstanceStateDataResponseSeq,
                         DDS_InstanceStateDataResponse *, DDS_InstanceStateDataResponse *,
                         const DDS_InstanceStateDataResponse *)
DDS_TYPED_WRITER_DECLARE(DDS_InstanceStateDataResponseDataWriter, const DDS_InstanceStateDataResponse *,
                         DDS_InstanceStateDataResponse *, DDS_InstanceStateDataResponse)

DDS_EXTERN_C_END

#endif
