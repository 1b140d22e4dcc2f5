/* Required subscriptions of a data writer or reader: the availability policy and its endpoint
 * groups. Conventions of the policy family: see dds_c_qos_policy.h. */
#ifndef redevadi_dds_c_qos_availability_h
#define redevadi_dds_c_qos_availability_h

#include "redevadi/qos/dds_c_qos_policy.h"
#include "redevadi/common/dds_c_infrastructure_time.h"

struct DAVEAvailabilityQosPolicy;

struct DDS_EndpointGroup_t {
    char *role_name;
    DDS_Long quorum_count;
};
typedef struct DDS_EndpointGroup_t DDS_EndpointGroup_t;

DDS_EXTERN_C_BEGIN
DDS_SEQUENCE(DDS_EndpointGroupSeq, DDS_EndpointGroup_t)
DDS_SEQUENCE_EQUALS(DDS_EndpointGroupSeq)
DDS_EXTERN_C_END

struct DDS_AvailabilityQosPolicy {
    DDS_Boolean enable_required_subscriptions;
    struct DDS_Duration_t max_data_availability_waiting_time;
    struct DDS_Duration_t max_endpoint_availability_waiting_time;
    struct DDS_EndpointGroupSeq required_matched_endpoint_groups;
};
typedef struct DDS_AvailabilityQosPolicy DDS_AvailabilityQosPolicy;

DDS_EXTERN_C_BEGIN

/* Role name NULL, quorum count 1. */
DDSCDllExport DDS_Boolean DDS_EndpointGroup_t_initialize(struct DDS_EndpointGroup_t *self);
DDSCDllExport DDS_Boolean DDS_EndpointGroup_t_finalize(struct DDS_EndpointGroup_t *self);
/* Reuses the target's role-name string when it is long enough. FALSE when a copy fails. */
DDSCDllExport DDS_Boolean DDS_EndpointGroup_t_copy(struct DDS_EndpointGroup_t *self,
                                                   const struct DDS_EndpointGroup_t *source);
DDSCDllExport DDS_Boolean DDS_EndpointGroup_t_equals(const struct DDS_EndpointGroup_t *a,
                                                     const struct DDS_EndpointGroup_t *b);
/* The element `name` with one "element" (role_name, quorum_count) per group. */
DDSCDllExport void DDS_EndpointGroupSeq_save(const char *name, const struct DDS_EndpointGroupSeq *self,
                                             const struct DDS_EndpointGroupSeq *base,
                                             struct VOXXMLSaveContext *context);

DDSCDllExport void DDS_AvailabilityQosPolicy_get_default(struct DDS_AvailabilityQosPolicy *self);
DDSCDllExport void DDS_AvailabilityQosPolicy_initialize(struct DDS_AvailabilityQosPolicy *self);
DDSCDllExport void DDS_AvailabilityQosPolicy_finalize(struct DDS_AvailabilityQosPolicy *self);
DDSCDllExport struct DDS_AvailabilityQosPolicy *DDS_AvailabilityQosPolicy_copy(
        struct DDS_AvailabilityQosPolicy *self, const struct DDS_AvailabilityQosPolicy *source);
DDSCDllExport DDS_Boolean DDS_AvailabilityQosPolicy_equals(const struct DDS_AvailabilityQosPolicy *a,
                                                           const struct DDS_AvailabilityQosPolicy *b);
/* Groups within the participant's limits (most groups, most role-name characters counting each
 * terminator), a writer's groups only with required subscriptions enabled, quorum counts neither
 * 0 nor unlimited, role names present, at most 255 characters and unique. */
DDSCDllExport DDS_Boolean DDS_AvailabilityQosPolicy_is_consistentI(const struct DDS_AvailabilityQosPolicy *self,
                                                                   DDS_Boolean is_writer,
                                                                   DDS_Long max_endpoint_groups,
                                                                   DDS_Long max_cumulative_characters);
DDSCDllExport void DDS_AvailabilityQosPolicy_save(const struct DDS_AvailabilityQosPolicy *self,
                                                  const struct DDS_AvailabilityQosPolicy *base,
                                                  struct VOXXMLSaveContext *context);
/* One buffer for group_capacity entries and character_capacity role-name characters. 0 or 1. */
DDSCDllExport DDS_Long DDS_AvailabilityQosPolicy_setup_presentation_policyI(struct DAVEAvailabilityQosPolicy *core,
                                                                           DDS_Long group_capacity,
                                                                           DDS_Long character_capacity);
DDSCDllExport DDS_Long DDS_AvailabilityQosPolicy_finalize_presentation_policyI(struct DAVEAvailabilityQosPolicy *core);
/* Allocates the core's group list (the caller frees it with VOXOsapiHeap_free); the entries borrow
 * the policy's role names. 0 or 1. */
DDSCDllExport DDS_Long DDS_AvailabilityQosPolicy_to_presentation_qos_policy(const struct DDS_AvailabilityQosPolicy *self,
                                                                           struct DAVEAvailabilityQosPolicy *core);
DDSCDllExport DDS_Long DDS_AvailabilityQosPolicy_from_presentation_qos_policy(struct DDS_AvailabilityQosPolicy *self,
                                                                             const struct DAVEAvailabilityQosPolicy *core);

DDS_EXTERN_C_END

#endif
