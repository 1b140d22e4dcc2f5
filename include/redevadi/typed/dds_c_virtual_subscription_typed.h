/* Type support, typed reader and typed writer of the virtual-subscription type
 * (redevadi/builtin/dds_c_virtual_subscription.h). */
#ifndef redevadi_typed_dds_c_virtual_subscription_typed_h
#define redevadi_typed_dds_c_virtual_subscription_typed_h

#include "redevadi/builtin/dds_c_virtual_subscription.h"
#include "redevadi/common/dds_c_domain_fwd.h"
#include "redevadi/typed/dds_c_generated_typed.h"

DDS_EXTERN_C_BEGIN

/* register_type: the type's own name is DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_get_type_name(). */
DDS_TYPED_GENERATED_SUPPORT_DECLARE(DDS_VirtualSubscriptionBuiltinTopicData)

DDS_EXTERN_C_END

#endif
