/* The participant's flow-controller component: the default flow-controller property, the core
 * registry of the participant's flow controllers, the three builtin controllers and the
 * controllers made from "dds.flow_controller.token_bucket." properties.
 *
 * Lifecycle (the participant calls these on its creating/destroying thread):
 *   creation:    DDS_DomainParticipantFlowControllers_initialize (sets the default property, makes
 *                the registry), then DDS_DomainParticipant_createBuiltinFlowControllersI, then
 *                DDS_DomainParticipant_setup_flow_controllers with the QoS's token-bucket properties
 *   QoS change:  DDS_DomainParticipant_setup_flow_controllers with the new QoS's properties
 *   destruction: DDS_DomainParticipant_deleteBuiltinFlowControllersI, then
 *                DDS_DomainParticipantFlowControllers_finalize (frees every controller left; accepts
 *                a record never or partly initialized). */
#ifndef redevadi_domain_dds_c_domain_participant_flow_controllers_impl_h
#define redevadi_domain_dds_c_domain_participant_flow_controllers_impl_h

#include "redevadi/common/dds_c_domain_fwd.h"
#include "redevadi/domain/dds_c_flow_controller.h"
#include "redevadi/qos/dds_c_property.h"

struct DAVEFlowControllerRegistry;
struct DAVEFlowController;

struct DDS_DomainParticipantFlowControllers {
    struct DDS_FlowControllerProperty_t default_flowcontroller_property;
    struct DAVEFlowControllerRegistry *registry;
    DDS_DomainParticipant *participant;
};

DDS_EXTERN_C_BEGIN

/* OK or OUT_OF_RESOURCES. `participant` is the one the controllers name as theirs; the public
 * operations find the component in that participant's record. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantFlowControllers_initialize(
        struct DDS_DomainParticipantFlowControllers *self, DDS_DomainParticipant *participant);
DDSCDllExport void DDS_DomainParticipantFlowControllers_finalize(struct DDS_DomainParticipantFlowControllers *self);

/* 0 on success, 1 on failure (logged). */
DDSCDllExport int DDS_DomainParticipant_createBuiltinFlowControllersI(DDS_DomainParticipant *self);
DDSCDllExport int DDS_DomainParticipant_deleteBuiltinFlowControllersI(DDS_DomainParticipant *self);
/* `properties`: the participant properties whose names begin with "dds.flow_controller.token_bucket."
 * (or the whole participant property policy: other names are passed over). */
DDSCDllExport int DDS_DomainParticipant_setup_flow_controllers(DDS_DomainParticipant *self,
                                                               const struct DDS_PropertyQosPolicy *properties);
/* A controller of the participant: `property` (the sentinel DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT
 * stands for the participant's default) checked for consistency, then made, marked as the
 * library's own when `builtin`; NULL on a refusal (logged). */
DDSCDllExport DDS_FlowController *DDS_DomainParticipant_create_flowcontrollerI(
        DDS_DomainParticipant *self, const char *name, DDS_Boolean builtin,
        const struct DDS_FlowControllerProperty_t *property);
/* A controller of the participant made from a property already resolved and checked (builtin:
 * marked as the library's own); NULL (logged "name not unique" when the name is taken). */
DDSCDllExport DDS_FlowController *DDS_FlowController_createI(DDS_DomainParticipant *participant, const char *name,
                                                             DDS_Boolean builtin,
                                                             const struct DDS_FlowControllerProperty_t *property);
/* Deletes a controller (NULL: OK); the core's refusal, mapped. */
DDSCDllExport DDS_ReturnCode_t DDS_FlowController_destroyI(DDS_FlowController *self);
/* The participant's controller of that name, or NULL, without a message. */
DDSCDllExport DDS_FlowController *DDS_FlowController_lookupI(DDS_DomainParticipant *participant, const char *name);
/* Every controller of the participant into the sequence: an owning sequence grows; a loaned one
 * keeps those that fit and gives OUT_OF_RESOURCES. */
DDSCDllExport DDS_ReturnCode_t DDS_FlowController_getAllFlowControllersI(DDS_DomainParticipant *participant,
                                                                         struct DDS_FlowControllerSeq *flow_controllers);

/* The application's area behind a controller's record (the participant's flow-controller
 * user-object settings; NULL for size 0): assert marks it in use and returns it, get returns it
 * once asserted (NULL before, and for NULL). */
DDSCDllExport void *DDS_FlowController_assert_user_objectI(DDS_FlowController *self);
DDSCDllExport void *DDS_FlowController_get_user_objectI(DDS_FlowController *self);
/* The size of a controller's own record, before the application's area. */
DDSCDllExport DDS_Long DDS_FlowController_get_record_sizeI(void);
/* The space and alignment a controller needs with the application's area the settings describe
 * (see DDS_UserObjectSettings_calculate_total_sizeI): -1 for negative settings or a total above
 * 0x7FFFFFFF; the alignment is at least 8. */
struct DDS_UserObjectSettings_t;
DDSCDllExport DDS_Long DDS_FlowController_calculate_total_sizeI(const struct DDS_UserObjectSettings_t *settings);
DDSCDllExport DDS_Long DDS_FlowController_calculate_total_alignmentI(const struct DDS_UserObjectSettings_t *settings);

/* The core controller behind an API controller (the writer's send path). */
DDSCDllExport struct DAVEFlowController *DDS_FlowController_get_presentation_flow_controllerI(DDS_FlowController *self);

/* A controller's property in the core's form and back: BAD_PARAMETER for a scheduling policy
 * outside round-robin, earliest-deadline-first and highest-priority-first; negative counts go to
 * the core as -1 (unlimited). */
struct DAVEFlowControllerProperty;
DDSCDllExport DDS_ReturnCode_t DDS_FlowControllerProperty_to_presentation_qos(
        const struct DDS_FlowControllerProperty_t *property, struct DAVEFlowControllerProperty *core_property);
DDSCDllExport DDS_ReturnCode_t DDS_FlowControllerProperty_from_presentation_qos(
        struct DDS_FlowControllerProperty_t *property, const struct DAVEFlowControllerProperty *core_property);

DDS_EXTERN_C_END

#endif
