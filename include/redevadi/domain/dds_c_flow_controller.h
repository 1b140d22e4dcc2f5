/* Flow controllers of a participant: token buckets that pace asynchronous writers, found by name.
 *
 * Every participant has three builtin controllers (DDS_DEFAULT_FLOW_CONTROLLER_NAME,
 * DDS_FIXED_RATE_FLOW_CONTROLLER_NAME, DDS_ON_DEMAND_FLOW_CONTROLLER_NAME); others are created by
 * the application or from participant properties "dds.flow_controller.token_bucket.<name>.<key>". */
#ifndef redevadi_dds_c_flow_controller_h
#define redevadi_dds_c_flow_controller_h

#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_domain_fwd.h"
#include "redevadi/common/dds_c_infrastructure_time.h"
#include "redevadi/common/dds_c_sequence_TSeq.h"
#include "redevadi/qos/dds_c_qos_publish_mode.h"

typedef enum {
    DDS_RR_FLOW_CONTROLLER_SCHED_POLICY = 0,
    DDS_EDF_FLOW_CONTROLLER_SCHED_POLICY = 1,
    DDS_HPF_FLOW_CONTROLLER_SCHED_POLICY = 2
} DDS_FlowControllerSchedulingPolicy;

struct DDS_FlowControllerTokenBucketProperty_t {
    DDS_Long max_tokens;
    DDS_Long tokens_added_per_period;
    DDS_Long tokens_leaked_per_period;
    struct DDS_Duration_t period;
    DDS_Long bytes_per_token;
};
typedef struct DDS_FlowControllerTokenBucketProperty_t DDS_FlowControllerTokenBucketProperty_t;

struct DDS_FlowControllerProperty_t {
    DDS_FlowControllerSchedulingPolicy scheduling_policy;
    struct DDS_FlowControllerTokenBucketProperty_t token_bucket;
    DDS_Boolean is_vendor_specific;
};
typedef struct DDS_FlowControllerProperty_t DDS_FlowControllerProperty_t;

typedef struct DDS_FlowControllerImpl DDS_FlowController;

DDS_EXTERN_C_BEGIN

typedef DDS_FlowController *DDS_FlowControllerPtr;
DDS_SEQUENCE(DDS_FlowControllerSeq, DDS_FlowControllerPtr)

/* Initial value of a property; its address passed as a property stands for the participant's
 * current default. */
extern DDSCDllVariable const struct DDS_FlowControllerProperty_t DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT;

DDSCDllExport void DDS_FlowControllerProperty_get_defaultI(struct DDS_FlowControllerProperty_t *self);
DDSCDllExport DDS_ReturnCode_t DDS_FlowControllerProperty_copy(struct DDS_FlowControllerProperty_t *self,
                                                              const struct DDS_FlowControllerProperty_t *source);
/* FALSE, naming the member at fault: a period outside 1 ns to one year and not infinite, a
 * bytes_per_token neither DDS_LENGTH_UNLIMITED nor above the participant's largest RTPS overhead,
 * a max_tokens or tokens_added_per_period of 0. The scheduling policy is not judged here: creation
 * and set_property refuse an unknown one when they convert the property for the core. */
DDSCDllExport DDS_Boolean DDS_FlowControllerProperty_is_consistentI(const struct DDS_FlowControllerProperty_t *self,
                                                                   DDS_DomainParticipant *participant);

DDSCDllExport const char *DDS_FlowController_get_name(DDS_FlowController *self);
DDSCDllExport DDS_DomainParticipant *DDS_FlowController_get_participant(DDS_FlowController *self);
DDSCDllExport DDS_ReturnCode_t DDS_FlowController_get_property(DDS_FlowController *self,
                                                              struct DDS_FlowControllerProperty_t *property);
/* INCONSISTENT_POLICY for an inconsistent property, IMMUTABLE_POLICY for another scheduling
 * policy; the controller is then unchanged. */
DDSCDllExport DDS_ReturnCode_t DDS_FlowController_set_property(DDS_FlowController *self,
                                                              const struct DDS_FlowControllerProperty_t *property);
/* Adds one period's tokens now (the way to drive an on-demand controller). */
DDSCDllExport DDS_ReturnCode_t DDS_FlowController_trigger_flow(DDS_FlowController *self);

DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_get_default_flowcontroller_property(
        DDS_DomainParticipant *self, struct DDS_FlowControllerProperty_t *property);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_set_default_flowcontroller_property(
        DDS_DomainParticipant *self, const struct DDS_FlowControllerProperty_t *property);
DDSCDllExport DDS_FlowController *DDS_DomainParticipant_create_flowcontroller(
        DDS_DomainParticipant *self, const char *name, const struct DDS_FlowControllerProperty_t *property);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_delete_flowcontroller(DDS_DomainParticipant *self,
                                                                          DDS_FlowController *fc);
DDSCDllExport DDS_FlowController *DDS_DomainParticipant_lookup_flowcontroller(DDS_DomainParticipant *self,
                                                                             const char *name);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_get_flowcontrollers(DDS_DomainParticipant *self,
                                                                        struct DDS_FlowControllerSeq *flow_controllers);

DDS_EXTERN_C_END

#endif
