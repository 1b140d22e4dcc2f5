/* The PUBLISH_MODE policy of a data writer: synchronous publication, or asynchronous publication
 * through a named flow controller with a publication priority. Conventions of the policy family:
 * see dds_c_qos_policy.h. */
#ifndef redevadi_dds_c_qos_publish_mode_h
#define redevadi_dds_c_qos_publish_mode_h

#include "redevadi/common/dds_c_domain_fwd.h"
#include "redevadi/qos/dds_c_property.h"
#include "redevadi/qos/dds_c_qos_policy.h"

struct DAVEPublishModeQosPolicy;

typedef DDS_QOS_ENUM(DDS_PublishModeQosPolicyKind) {
    DDS_SYNCHRONOUS_PUBLISH_MODE_QOS = 0,
    DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS = 1
} DDS_PublishModeQosPolicyKind;

/* Publication priorities; any other value is a priority of its own. */
#define DDS_PUBLICATION_PRIORITY_UNDEFINED 0
#define DDS_PUBLICATION_PRIORITY_AUTOMATIC (-1)

DDS_EXTERN_C_BEGIN

/* The builtin flow controllers; each points at a text equal to its own name. A policy never frees
 * these pointers. */
extern DDSCDllVariable const char *const DDS_DEFAULT_FLOW_CONTROLLER_NAME;
extern DDSCDllVariable const char *const DDS_FIXED_RATE_FLOW_CONTROLLER_NAME;
extern DDSCDllVariable const char *const DDS_ON_DEMAND_FLOW_CONTROLLER_NAME;

DDS_EXTERN_C_END

struct DDS_PublishModeQosPolicy {
    DDS_PublishModeQosPolicyKind kind;  /* synchronous */
    char *flow_controller_name;         /* DDS_DEFAULT_FLOW_CONTROLLER_NAME; NULL or "": the default */
    DDS_Long priority;                  /* DDS_PUBLICATION_PRIORITY_UNDEFINED */
};
typedef struct DDS_PublishModeQosPolicy DDS_PublishModeQosPolicy;

DDS_EXTERN_C_BEGIN

/* The defaults, with the constant default name (not a copy). */
DDSCDllExport void DDS_PublishModeQosPolicy_initialize(struct DDS_PublishModeQosPolicy *self);
/* Frees an owned name, then the defaults. */
DDSCDllExport void DDS_PublishModeQosPolicy_get_default(struct DDS_PublishModeQosPolicy *self);
DDSCDllExport void DDS_PublishModeQosPolicy_finalize(struct DDS_PublishModeQosPolicy *self);
/* Frees the name unless it is NULL or a builtin constant, and sets it NULL. */
DDSCDllExport void DDS_PublishModeQosPolicy_free_name(struct DDS_PublishModeQosPolicy *self);
/* NULL when src's name cannot be duplicated (the destination's name is then NULL). */
DDSCDllExport struct DDS_PublishModeQosPolicy *DDS_PublishModeQosPolicy_copy(
        struct DDS_PublishModeQosPolicy *self, const struct DDS_PublishModeQosPolicy *src);
/* Both records must be non-NULL; names compare as strings (one NULL is unequal). */
DDSCDllExport DDS_Boolean DDS_PublishModeQosPolicy_equals(const struct DDS_PublishModeQosPolicy *a,
                                                          const struct DDS_PublishModeQosPolicy *b);
/* With a participant or a property policy an asynchronous flow-controller name must be known:
 * a builtin name, or the prefix of a property. The kind must be known, and a non-zero priority
 * needs asynchronous publication. */
DDSCDllExport DDS_Boolean DDS_PublishModeQosPolicy_is_consistentI(const struct DDS_PublishModeQosPolicy *self,
                                                                  DDS_DomainParticipant *participant,
                                                                  struct DDS_PropertyQosPolicy *properties);
/* The core writer's flow controller (NULL when synchronous or not found) and priority. */
/* Finds the core flow controller of a participant's flow controller by name (NULL: none). The
 * participant's flow-controller component installs it; until then no flow controller is found. */
struct DAVEFlowController;
typedef struct DAVEFlowController *(*DDS_PublishModeFlowControllerFinder)(DDS_DomainParticipant *participant,
                                                                          const char *name);
DDSCDllExport void DDS_PublishModeQosPolicy_set_flow_controller_finderI(DDS_PublishModeFlowControllerFinder finder);
DDSCDllExport void DDS_PublishModeQosPolicy_to_presentation_qos_policy(const struct DDS_PublishModeQosPolicy *self,
                                                                       struct DAVEPublishModeQosPolicy *core,
                                                                       DDS_DomainParticipant *participant);
DDSCDllExport void DDS_PublishModeQosPolicy_from_presentation_qos_policy(struct DDS_PublishModeQosPolicy *self,
                                                                         const struct DAVEPublishModeQosPolicy *core,
                                                                         DDS_DomainParticipant *participant);
/* The element `name`, inside an XML comment when commented is set. */
DDSCDllExport void DDS_PublishModeQosPolicy_save(const char *name, const struct DDS_PublishModeQosPolicy *self,
                                                 const struct DDS_PublishModeQosPolicy *base, DDS_Boolean commented,
                                                 struct VOXXMLSaveContext *context);

DDS_EXTERN_C_END

#endif
