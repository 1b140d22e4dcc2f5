/* The entity head: what every entity record (participant, topic, publisher, subscriber, data
 * writer, data reader) begins with, and the operations that work on any entity.
 *
 * An entity's status condition is embedded first in its head, so a pointer to an entity is also a
 * pointer to its status condition. The records are opaque. */
#ifndef redevadi_dds_c_entity_h
#define redevadi_dds_c_entity_h

#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_status.h"
#include "redevadi/common/dds_c_instance_handle.h"
#include "redevadi/common/dds_c_guid.h"
#include "redevadi/domain/dds_c_condition.h"

struct ZIZOExclusiveArea;

struct DDS_EntityImpl;
typedef struct DDS_EntityImpl DDS_Entity;
struct DDS_StatusConditionImpl;
typedef struct DDS_StatusConditionImpl DDS_StatusCondition;

/* The kind of an entity, as told by the entity-kind octet of its GUID. */
typedef enum DDS_EntityKind_t {
    DDS_UNKNOWN_ENTITY_KIND = 0,
    DDS_PARTICIPANT_ENTITY_KIND = 1,
    DDS_PUBLISHER_ENTITY_KIND = 2,
    DDS_SUBSCRIBER_ENTITY_KIND = 3,
    DDS_TOPIC_ENTITY_KIND = 4,
    DDS_DATAREADER_ENTITY_KIND = 5,
    DDS_DATAWRITER_ENTITY_KIND = 6
} DDS_EntityKind_t;

DDS_EXTERN_C_BEGIN

/* Runs the factory's before-enable hook, the entity kind's enable and the after-enable hook. */
DDSCDllExport DDS_ReturnCode_t DDS_Entity_enable(DDS_Entity *self);
DDSCDllExport DDS_Boolean DDS_Entity_is_enabled(DDS_Entity *self);
DDSCDllExport DDS_StatusCondition *DDS_Entity_get_statuscondition(DDS_Entity *self);
DDSCDllExport DDS_StatusMask DDS_Entity_get_status_changes(DDS_Entity *self);
DDSCDllExport DDS_InstanceHandle_t DDS_Entity_get_instance_handle(DDS_Entity *self);
DDSCDllExport void DDS_Entity_get_guid(DDS_Entity *self, struct DDS_GUID_t *guid);
DDSCDllExport DDS_EntityKind_t DDS_Entity_get_entity_kind(DDS_Entity *self);
DDSCDllExport DDS_Boolean DDS_Entity_is_user(DDS_Entity *self);
/* TRUE for the library's own entities (kind octet 01xxxxxx or 10xxxxxx; a participant by its QoS). */
DDSCDllExport DDS_Boolean DDS_Entity_is_vendor_specific(DDS_Entity *self);
/* The entity must not be NULL. */
DDSCDllExport DDS_Boolean DDS_Entity_is_user_created(DDS_Entity *self);
DDSCDllExport DDS_Boolean DDS_Entity_isUserCreated(DDS_Entity *self);
DDSCDllExport struct ZIZOExclusiveArea *DDS_Entity_get_exclusive_area(DDS_Entity *self);
/* Enter and leave the entity's exclusive area on the calling thread (nothing to do without one).
 * Inside a listener callback, locking an entity whose area has a level at or below the
 * callback entity's (other than that very area) gives DDS_RETCODE_ILLEGAL_OPERATION. */
DDSCDllExport DDS_ReturnCode_t DDS_Entity_lock(DDS_Entity *self);
DDSCDllExport DDS_ReturnCode_t DDS_Entity_unlock(DDS_Entity *self);
/* Copies the handle and replaces its entity id with the participant's (00 00 01 C1). */
DDSCDllExport void DDS_Entity_instance_handle_to_participant_instance_handle(const DDS_InstanceHandle_t *handle,
                                                                              DDS_InstanceHandle_t *participant_handle);

DDSCDllExport DDS_StatusMask DDS_StatusCondition_get_enabled_statuses(DDS_StatusCondition *self);
DDSCDllExport DDS_ReturnCode_t DDS_StatusCondition_set_enabled_statuses(DDS_StatusCondition *self, DDS_StatusMask mask);
DDSCDllExport DDS_Entity *DDS_StatusCondition_get_entity(DDS_StatusCondition *self);

DDS_EXTERN_C_END

#endif
