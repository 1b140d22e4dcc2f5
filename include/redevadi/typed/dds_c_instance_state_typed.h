/* Type support, typed reader and typed writer of the instance-state response type
 * (redevadi/builtin/dds_c_instance_state.h). */
#ifndef redevadi_typed_dds_c_instance_state_typed_h
#define redevadi_typed_dds_c_instance_state_typed_h

#include "redevadi/builtin/dds_c_instance_state.h"
#include "redevadi/common/dds_c_domain_fwd.h"
#include "redevadi/typed/dds_c_generated_typed.h"

DDS_EXTERN_C_BEGIN

/* register_type: the type's own name is DDS_InstanceStateDataResponseTypeSupport_get_type_name(). */
DDS_TYPED_GENERATED_SUPPORT_DECLARE(DDS_InstanceStateDataResponse)

DDS_EXTERN_C_END

#endif
