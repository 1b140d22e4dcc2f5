/* The entity head record and the library-internal entity operations. */
#ifndef redevadi_infrastructure_dds_c_entity_impl_h
#define redevadi_infrastructure_dds_c_entity_impl_h

#include "redevadi/common/dds_c_domain_fwd.h"
#include "domain/dds_c_condition_impl.h"
#include "redevadi/domain/dds_c_entity.h"
#include "log/log_templates.h"
#include "osapi/osapi_context.h"
#include "redevadi/common/vox_monitoring_globals.h"
#include "redevadi/builtin/dds_c_infrastructure_types.h"

struct DAVEEntity;
struct ZIZOWorker;

typedef DDS_ReturnCode_t (*DDS_Entity_EnableFunction)(DDS_Entity *self);
typedef DDS_StatusMask (*DDS_Entity_GetStatusChangesFunction)(DDS_Entity *self);
typedef DDS_Boolean (*DDS_Entity_IsEnabledFunction)(DDS_Entity *self);
typedef DDS_InstanceHandle_t (*DDS_Entity_GetInstanceHandleFunction)(DDS_Entity *self);


struct DDS_StatusConditionImpl {
    struct DDS_ConditionImpl _base;
    DDS_Entity *_entity;
};

struct DDS_EntityImpl {
    struct DDS_StatusConditionImpl _statusCondition;   /* first: an entity is its status condition */
    void *_userData;
    struct ZIZOExclusiveArea *_ea;
    void *_reservedData;
    void *_reservedCxxData;
    DDS_DomainParticipant *_participant;               /* NULL in a participant's own head */
    DDS_Entity_EnableFunction _enableFnc;
    DDS_Entity_GetStatusChangesFunction _getStatusChangesFnc;
    DDS_Entity_IsEnabledFunction _isEnabledFnc;
    DDS_Entity_GetInstanceHandleFunction _getInstanceHandleFnc;
    DDS_DomainParticipantFactory *_factory;
    struct VOXOsapiActivityContextEntry _activityContextEntry;
    DDS_UnsignedLong _activityGuid[4];                 /* the GUID the entry names */
    struct VOX_MonitoringResourceHandle _monitoringResourceHandle;
};

DDS_EXTERN_C_BEGIN

DDSCDllExport void DDS_Entity_initializeI(DDS_Entity *self, DDS_DomainParticipantFactory *factory,
                                          DDS_Entity_EnableFunction enable_fnc,
                                          DDS_Entity_GetStatusChangesFunction get_status_changes_fnc,
                                          DDS_Entity_IsEnabledFunction is_enabled_fnc,
                                          DDS_Entity_GetInstanceHandleFunction get_instance_handle_fnc,
                                          struct DAVEEntity *presentation_entity, void *user_data,
                                          struct ZIZOExclusiveArea *ea);
DDSCDllExport void DDS_DomainEntity_initializeI(DDS_Entity *self, DDS_DomainParticipant *participant,
                                                DDS_Entity_EnableFunction enable_fnc,
                                                DDS_Entity_GetStatusChangesFunction get_status_changes_fnc,
                                                DDS_Entity_IsEnabledFunction is_enabled_fnc,
                                                DDS_Entity_GetInstanceHandleFunction get_instance_handle_fnc,
                                                struct DAVEEntity *presentation_entity, void *user_data,
                                                struct ZIZOExclusiveArea *ea);
DDSCDllExport DDS_DomainParticipantFactory *DDS_Entity_get_participant_factoryI(DDS_Entity *self);
DDSCDllExport void *DDS_Entity_get_user_dataI(DDS_Entity *self);
DDSCDllExport void DDS_Entity_set_user_dataI(DDS_Entity *self, void *user_data);
DDSCDllExport void *DDS_Entity_get_reserved_dataI(DDS_Entity *self);
DDSCDllExport DDS_ReturnCode_t DDS_Entity_set_reserved_dataI(DDS_Entity *self, void *data);
DDSCDllExport void *DDS_Entity_get_reserved_cxx_dataI(DDS_Entity *self);
DDSCDllExport DDS_ReturnCode_t DDS_Entity_set_reserved_cxx_dataI(DDS_Entity *self, void *data);
DDSCDllExport DDS_Boolean DDS_Entity_can_be_deletedI(DDS_Entity *self);
/* DDS_Entity_lock and DDS_Entity_unlock with the calling thread's worker already at hand (its
 * lookup is part of what every lock costs); self not NULL. */
DDSCDllExport DDS_ReturnCode_t DDS_Entity_lock_with_workerI(DDS_Entity *self, struct ZIZOWorker *worker);
DDSCDllExport DDS_ReturnCode_t DDS_Entity_unlock_with_workerI(DDS_Entity *self, struct ZIZOWorker *worker);
/* DDS_Entity_lock that hands back, in *worker, the calling thread's worker it looked up (NULL when
 * the entity has no area) for DDS_Entity_unlock_with_workerI; the worker and the legality of the
 * lock are found in one step. self not NULL. */
DDSCDllExport DDS_ReturnCode_t DDS_Entity_lock_on_threadI(DDS_Entity *self, struct ZIZOWorker **worker);
/* Record that a listener callback of the entity begins / ends on the calling thread. */
DDSCDllExport DDS_Boolean DDS_Entity_set_callback_infoI(DDS_Entity *self, DDS_StatusMask status_kind,
                                                        DDS_Boolean operations_allowed, struct ZIZOWorker *worker);
DDSCDllExport DDS_Boolean DDS_Entity_clear_callback_infoI(DDS_Entity *self, struct ZIZOWorker *worker);
/* The kind told by a builtin-topic key: the participant key gives the participant kind, otherwise
 * the entity-kind octet (low octet of the fourth word, the object id) decides; 0 when it names no
 * kind. */
DDSCDllExport DDS_EntityKind_t DDS_Entity_get_entity_kind_by_builtin_topic_keyI(struct DDS_BuiltinTopicKey_t key);
/* The fixed object ids of the endpoints of the three monitoring topics (topic and type name must
 * both match): 0x0000NN83 for a writer (endpoint_role 2), 0x0000NN84 for a reader (role 1), with NN
 * 01 periodic, 02 event, 03 logging; 0x000NN843C for a reader whose requested kind is 0x3C. 0 for
 * any other topic. */
DDSCDllExport DDS_UnsignedLong DDS_Entity_generateExternalBuiltinObjectId(DDS_Long endpoint_role,
                                                                         struct DDS_TopicDescriptionImpl *topic,
                                                                         DDS_UnsignedLong requested_kind);
/* For the instance-state response topics: the object id of `guid` (its fourth word) with the low
 * octet 0x8C (writer) or 0x8D (reader), and the top octet 0xFF for the secure topic. 0 for any
 * other topic. */
DDSCDllExport DDS_UnsignedLong DDS_Entity_generateGroupBuiltinObjectId(DDS_Long endpoint_role,
                                                                      struct DDS_TopicDescriptionImpl *topic,
                                                                      const struct DDS_GUID_t *guid);
DDSCDllExport struct ZIZOWorker *DDS_DomainEntity_get_workerI(DDS_Entity *self);
DDSCDllExport struct ZIZOWorker *DDS_DomainEntity_create_worker_with_nameI(DDS_Entity *self, const char *name);

DDSCDllExport void DDS_StatusCondition_initialize(DDS_StatusCondition *self, DDS_Entity *entity,
                                                  struct DAVEEntity *presentation_entity);
DDSCDllExport DDS_ReturnCode_t DDS_StatusCondition_set_enabled_statusesI(DDS_StatusCondition *self,
                                                                        DDS_StatusMask mask,
                                                                        DDS_Boolean consult_entity);

DDS_EXTERN_C_END

#ifdef __cplusplus
namespace dds {

/* Fills the entity's activity-context entry, which its operations push before their activity
 * record: the template and its parameters, pointers that must stay valid while the entity lives
 * (a GUID as a pointer to its four words). Parameters that do not fit the template leave the
 * entry unfilled, and nothing of the entity is pushed. */
template <typename... Args>
void setEntityActivityContext(DDS_Entity *entity, const VOXLogMessageTemplate &contextTemplate, Args... args)
{
    VOXOsapiActivityContextEntry &entry = entity->_activityContextEntry;
    entry.contextTemplate = &contextTemplate;
    entry.paramList = nullptr;
    entry.kind = VOXOsapiActivityContext_getParamList(entry.params, nullptr, &contextTemplate, args...)
                         ? VOX_OSAPI_ACTIVITY_CONTEXT_ENTRY_KIND_ENTITY
                         : VOX_OSAPI_ACTIVITY_CONTEXT_ENTRY_KIND_NONE;
}

/* The entry of a publisher or subscriber: its group's GUID, kind ("Pu", "Su") and domain. */
inline void setGroupActivityContext(DDS_Entity *entity, const DDS_UnsignedLong guid[4], const char *kind,
                                    DDS_Long domainId)
{
    for (int i = 0; i < 4; ++i) {
        entity->_activityGuid[i] = guid[i];
    }
    setEntityActivityContext(entity, VOX_ADVLOG_CONTEXT_TEMPLATE_GUID_KI_DO_gsd,
                             static_cast<void *>(entity->_activityGuid), kind, static_cast<int>(domainId));
}

/* The entry of a writer or reader: its GUID, kind ("DW", "DR"), topic and type names (kept by
 * the topic while the endpoint lives) and domain. */
inline void setEndpointActivityContext(DDS_Entity *entity, const DDS_UnsignedLong guid[4], const char *kind,
                                       const char *topicName, const char *typeName, DDS_Long domainId)
{
    for (int i = 0; i < 4; ++i) {
        entity->_activityGuid[i] = guid[i];
    }
    setEntityActivityContext(entity, VOX_ADVLOG_CONTEXT_TEMPLATE_GUID_KI_TO_TY_DO_gsssd,
                             static_cast<void *>(entity->_activityGuid), kind, topicName, typeName,
                             static_cast<int>(domainId));
}

/* The entry of an entity record (any record that begins with the entity head) for an activity
 * scope; NULL for a NULL entity. */
template <typename Entity>
const VOXOsapiActivityContextEntry *activityOf(const Entity *entity)
{
    return entity != nullptr ? &reinterpret_cast<const DDS_Entity *>(entity)->_activityContextEntry : nullptr;
}

}  // namespace dds
#endif

#endif
