/* The forms of the publication and subscription data queries that the matched queries of writers
 * and readers share: `fail_reason` (may be NULL) receives the core's reason,
 * DAVE_RETCODE_NOT_FOUND for an unknown endpoint. `local` is the asking writer's or reader's core
 * endpoint (NULL: the participant's own query, which finds remote endpoints only); with it,
 * endpoints of the same participant are found too. */
#ifndef redevadi_domain_dds_c_domain_participant_discovered_data_h
#define redevadi_domain_dds_c_domain_participant_discovered_data_h

#include "dave/common/dave_retcode.h"
#include "redevadi/common/dds_c_domain_fwd.h"
#include "redevadi/common/dds_c_instance_handle.h"
#include "redevadi/common/dds_c_retcode.h"

struct DDS_PublicationBuiltinTopicData;
struct DDS_SubscriptionBuiltinTopicData;
struct DAVEPsEndpoint;

DDS_EXTERN_C_BEGIN

DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_get_publication_dataI(
        DDS_DomainParticipant *self, struct DDS_PublicationBuiltinTopicData *publication_data,
        DAVEReturnCode_t *fail_reason, const DDS_InstanceHandle_t *publication_handle, struct DAVEPsEndpoint *local);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_get_subscription_dataI(
        DDS_DomainParticipant *self, struct DDS_SubscriptionBuiltinTopicData *subscription_data,
        DAVEReturnCode_t *fail_reason, const DDS_InstanceHandle_t *subscription_handle, struct DAVEPsEndpoint *local);

DDS_EXTERN_C_END

#endif
