/* Durable subscriptions of a participant: named endpoint groups (a role name and a quorum) for
 * a topic, announced as instances of the topic DDS_VIRTUAL_SUBSCRIPTION_TOPIC_NAME through a
 * writer the participant makes on first use (with its topic and publisher; they live as long as
 * the participant). Registering writes the instance of the role name; deleting disposes it. */
#ifndef redevadi_domain_dds_c_domain_participant_durable_subscription_h
#define redevadi_domain_dds_c_domain_participant_durable_subscription_h

#include "redevadi/builtin/dds_c_virtual_subscription.h"
#include "redevadi/common/dds_c_dll.h"
#include "redevadi/common/dds_c_domain_fwd.h"
#include "redevadi/qos/dds_c_qos_availability.h"

/* The longest role name a durable subscription may have, in characters. */
#define DDS_DURABLE_SUBSCRIPTION_ROLE_NAME_MAX 512

DDS_EXTERN_C_BEGIN

/* BAD_PARAMETER for a NULL participant, group, role name or topic name, or a role name longer
 * than DDS_DURABLE_SUBSCRIPTION_ROLE_NAME_MAX; ERROR when the writer cannot be made or the
 * sample not sent. Registering the same role name again rewrites the same instance. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_register_durable_subscription(
        DDS_DomainParticipant *self, const struct DDS_EndpointGroup_t *group, const char *topic_name);
/* Disposes the instance of the group's role name (same refusals, no topic name). */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_delete_durable_subscription(
        DDS_DomainParticipant *self, const struct DDS_EndpointGroup_t *group);
/* Fills an initialized sample: key = MD5 of the role name's characters, name, quorum and (when
 * given) the topic name. BAD_PARAMETER for a NULL sample, group or role name, or a role name that
 * is too long; ERROR when out of memory. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_initialize_durable_subscription_sample(
        DDS_VirtualSubscriptionBuiltinTopicData *sample, const struct DDS_EndpointGroup_t *group,
        const char *topic_name);
/* Makes the virtual-subscription topic, publisher and writer unless the participant has them;
 * a failure leaves none of them. Call with the participant locked. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_assert_virtual_subscription_datawriterI(
        DDS_DomainParticipant *self);
/* Deletes the virtual-subscription writer, publisher and topic when the participant has them
 * (the participant's deletion calls it). */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_delete_durable_subscription_entitiesI(
        DDS_DomainParticipant *self);

DDS_EXTERN_C_END

#endif
