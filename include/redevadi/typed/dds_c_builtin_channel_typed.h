/* Type supports, typed readers and typed writers of the builtin service channels' types: the
 * service request (redevadi/builtin/dds_c_service_request.h, registered as "DDS_ServiceRequest")
 * and the participant generic message (redevadi/builtin/dds_c_participant_generic_message.h,
 * registered as "ParticipantGenericMessage"). */
#ifndef redevadi_typed_dds_c_builtin_channel_typed_h
#define redevadi_typed_dds_c_builtin_channel_typed_h

#include "redevadi/builtin/dds_c_participant_generic_message.h"
#include "redevadi/builtin/dds_c_service_request.h"
#include "redevadi/common/dds_c_domain_fwd.h"
#include "redevadi/typed/dds_c_generated_typed.h"

DDS_EXTERN_C_BEGIN

DDS_TYPED_GENERATED_SUPPORT_DECLARE(DDS_ServiceRequest)
DDS_TYPED_GENERATED_SUPPORT_DECLARE(DDS_ParticipantGenericMessage)

DDS_EXTERN_C_END

#endif
