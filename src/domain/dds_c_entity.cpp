/* The entity head: initialization, enable with the factory's hooks, delegating queries, the kind
 * read from the GUID's entity-kind octet, locking with the callback-legality rule, and the
 * embedded status condition. */
#include "domain/dds_c_entity_impl.h"

#include <cstring>

#include "dave/condition/dave_condition.h"
#include "domain/dds_c_domain_participant_factory_impl.h"
#include "common/dds_c_domain_participant_globals.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "redevadi/common/dds_c_retcode.h"
#include "common/dds_log.h"
#include "domain/dds_c_domain_participant_record.h"
#include "dave/common/dave_types.h"
#include "redevadi/common/dds_c_guid.h"
#include "redevadi/topic/dds_c_topic.h"
#include "redevadi/builtin/dds_c_builtin_topic_data.h"
#include "zizo/zizo_string.h"
#include "zizo/zizo_worker.h"

namespace {


/* The participant whose worker and legality rules apply: the head's, or the entity itself. */
DDS_DomainParticipant *participantOf(DDS_Entity *self)
{
    // A null _participant means the entity is itself the participant, since DDS_Entity_initializeI
    // leaves it null and only contained entities get it set. The cast therefore relies on the
    // entity head lying at the very start of the participant object.
    return self->_participant != nullptr ? self->_participant : reinterpret_cast<DDS_DomainParticipant *>(self);
}

// Builds the object id from the last four octets of the 16-octet key hash, most significant first.
// Octets 00 00 01 C1 give 0x000001C1, so the entity-kind octet ends up in the low eight bits,
// where the masks in this code look for it.
uint32_t objectIdOf(const DDS_Octet keyHash[16])
{
    return (static_cast<uint32_t>(keyHash[12]) << 24) | (static_cast<uint32_t>(keyHash[13]) << 16) |
           (static_cast<uint32_t>(keyHash[14]) << 8) | static_cast<uint32_t>(keyHash[15]);
}

/* The entity's object id through its get-instance-handle function; FALSE without one. */
bool entityObjectId(DDS_Entity *self, uint32_t *objectId)
{
    // The stored function is called directly, not through DDS_Entity_get_instance_handle, so that
    // a missing function comes back as false and is not mistaken for a nil handle. On false the
    // output is left untouched.
    if (self == nullptr || self->_getInstanceHandleFnc == nullptr) {
        return false;
    }
    const DDS_InstanceHandle_t handle = self->_getInstanceHandleFnc(self);
    *objectId = objectIdOf(handle.value);
    return true;
}

// The top two bits of the kind octet separate user entities (00) from the rest: 0x02 passes, while
// 0xC2 leaves 0xC0 and fails. Kinds 0x3C to 0x3F pass too, so DDS_Entity_isUserCreated excludes
// them itself.
bool isUserKindOctet(uint32_t objectId)
{
    return (objectId & 0xC0u) == 0;
}

}  // namespace

extern "C" {

/* ---- Initialization ---- */

void DDS_Entity_initializeI(DDS_Entity *self, DDS_DomainParticipantFactory *factory,
                            DDS_Entity_EnableFunction enable_fnc,
                            DDS_Entity_GetStatusChangesFunction get_status_changes_fnc,
                            DDS_Entity_IsEnabledFunction is_enabled_fnc,
                            DDS_Entity_GetInstanceHandleFunction get_instance_handle_fnc,
                            struct DAVEEntity *presentation_entity, void *user_data, struct ZIZOExclusiveArea *ea)
{
    self->_enableFnc = enable_fnc;
    self->_getStatusChangesFnc = get_status_changes_fnc;
    self->_isEnabledFnc = is_enabled_fnc;
    self->_getInstanceHandleFnc = get_instance_handle_fnc;
    // Null stands for "this is the participant". DDS_DomainEntity_initializeI overwrites it for
    // contained entities once this function has returned.
    self->_participant = nullptr;
    // Must be set before the status condition is initialized below, because that step reads the
    // factory back from this entity.
    self->_factory = factory;
    self->_userData = user_data;
    // A null area is allowed and turns the lock and unlock functions into successful no-ops.
    self->_ea = ea;
    DDS_StatusCondition_initialize(&self->_statusCondition, self, presentation_entity);
    self->_activityContextEntry.kind = 0;
    self->_monitoringResourceHandle = VOX_MonitoringResourceHandle {nullptr, 0, 0};
}

void DDS_DomainEntity_initializeI(DDS_Entity *self, DDS_DomainParticipant *participant,
                                  DDS_Entity_EnableFunction enable_fnc,
                                  DDS_Entity_GetStatusChangesFunction get_status_changes_fnc,
                                  DDS_Entity_IsEnabledFunction is_enabled_fnc,
                                  DDS_Entity_GetInstanceHandleFunction get_instance_handle_fnc,
                                  struct DAVEEntity *presentation_entity, void *user_data,
                                  struct ZIZOExclusiveArea *ea)
{
    // The factory is taken from the participant, so the participant must already have its own
    // factory in place.
    DDS_Entity_initializeI(self, DDS_DomainParticipant_get_participant_factoryI(participant), enable_fnc,
                           get_status_changes_fnc, is_enabled_fnc, get_instance_handle_fnc, presentation_entity,
                           user_data, ea);
    // Has to follow the common initialization, which resets this field to null.
    self->_participant = participant;
}

DDS_DomainParticipantFactory *DDS_Entity_get_participant_factoryI(DDS_Entity *self)
{
    return self->_factory;
}

void *DDS_Entity_get_user_dataI(DDS_Entity *self) { return self->_userData; }
void DDS_Entity_set_user_dataI(DDS_Entity *self, void *user_data) { self->_userData = user_data; }
void *DDS_Entity_get_reserved_dataI(DDS_Entity *self) { return self->_reservedData; }
void *DDS_Entity_get_reserved_cxx_dataI(DDS_Entity *self) { return self->_reservedCxxData; }

// This setter and the next one cannot fail, and the return code is constant. Like the plain
// accessors above, they dereference self without a check, so callers must pass a real entity.
DDS_ReturnCode_t DDS_Entity_set_reserved_dataI(DDS_Entity *self, void *data)
{
    self->_reservedData = data;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_Entity_set_reserved_cxx_dataI(DDS_Entity *self, void *data)
{
    self->_reservedCxxData = data;
    return DDS_RETCODE_OK;
}

/* ---- Enable and delegating queries ---- */

DDS_ReturnCode_t DDS_Entity_enable(DDS_Entity *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The record is fetched once and used for both hooks, so the before and after calls get the
    // same listener data.
    const DDS_EntityListener *listener = DDS_DomainParticipantFactory_get_entity_listener(self->_factory);
    // Starts as OK because the before hook receives its address: a hook that leaves it alone lets
    // the enable go on, and one that writes another code vetoes it.
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    void *cookie = nullptr;
    if (listener != nullptr && listener->entity.on_before_enable != nullptr) {
        cookie = listener->entity.on_before_enable(self, &result, listener->listener_data);
    }
    // An entity without an enable function keeps the OK result and so reports success.
    if (result == DDS_RETCODE_OK && self->_enableFnc != nullptr) {
        result = self->_enableFnc(self);
    }
    // Runs after a veto or a failed enable as well, so whatever the before hook put behind the
    // cookie can be released here. The cookie is null when there was no before hook.
    if (listener != nullptr && listener->entity.on_after_enable != nullptr) {
        listener->entity.on_after_enable(self, result, cookie, listener->listener_data);
    }
    return result;
}

DDS_Boolean DDS_Entity_is_enabled(DDS_Entity *self)
{
    // A null entity or a missing function reads as not enabled, and nothing is logged, so this can
    // be used as a plain test.
    if (self == nullptr || self->_isEnabledFnc == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    return self->_isEnabledFnc(self) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_StatusMask DDS_Entity_get_status_changes(DDS_Entity *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return 0;
    }
    // Zero means no changed statuses, and it is also what a null entity or an entity without the
    // function yields.
    return self->_getStatusChangesFnc != nullptr ? self->_getStatusChangesFnc(self) : 0;
}

DDS_InstanceHandle_t DDS_Entity_get_instance_handle(DDS_Entity *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_HANDLE_NIL;
    }
    return self->_getInstanceHandleFnc != nullptr ? self->_getInstanceHandleFnc(self) : DDS_HANDLE_NIL;
}

void DDS_Entity_get_guid(DDS_Entity *self, struct DDS_GUID_t *guid)
{
    // A null entity is logged by this call and its nil handle is then converted like any other.
    // Nothing is returned, so the caller gets no failure signal apart from the log.
    const DDS_InstanceHandle_t handle = DDS_Entity_get_instance_handle(self);
    DDS_GUID_from_instance_handle(guid, &handle);
}

DDS_StatusCondition *DDS_Entity_get_statuscondition(DDS_Entity *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    // The condition is embedded in the entity, so the pointer is valid only as long as the entity
    // is and must not be freed separately.
    return &self->_statusCondition;
}

struct ZIZOExclusiveArea *DDS_Entity_get_exclusive_area(DDS_Entity *self)
{
    if (self == nullptr) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                 "%s\n", "self");
        return nullptr;
    }
    // A null result without a log message means that the entity has no area; a null entity returns
    // the same value but logs first.
    return self->_ea;
}

/* ---- Kinds ---- */

DDS_EntityKind_t DDS_Entity_get_entity_kind_by_builtin_topic_keyI(DDS_BuiltinTopicKey_t key)
{
    // Participants have to be recognized first. Their kind octet 0xC1 is in neither switch, since
    // 0xC1 is not listed whole and reduces to 0x01, so they would otherwise come out as unknown.
    if (DDS_BuiltinTopicKey_is_participant_keyI(&key)) {
        return DDS_PARTICIPANT_ENTITY_KIND;
    }
    const uint32_t objectId = DDS_BuiltinTopicKey_get_object_idI(&key);
    const uint32_t k = objectId & 0xFFu;
    // Drops the top two bits, which tell user, vendor and builtin variants apart, so that one case
    // covers all variants of a writer or reader kind.
    const uint32_t k6 = k & 0x3Fu;
    // This switch tests the whole octet because 0x3E and 0x3F count only in their bare form. 0xFF
    // reduces to 0x3F but is not a topic; it falls through both switches and is unknown.
    switch (k) {
    case 0x0A: case 0x4A: case 0x8A: case 0xCA: case 0x3F:
        return DDS_TOPIC_ENTITY_KIND;
    case 0x08: case 0x48: case 0x88: case 0xC8:
        return DDS_PUBLISHER_ENTITY_KIND;
    case 0x09: case 0x49: case 0x89: case 0xC9: case 0x3E:
        return DDS_SUBSCRIBER_ENTITY_KIND;
    default:
        break;
    }
    // For example 0xC2 reduces to 0x02 and is a writer, 0xC7 reduces to 0x07 and is a reader, and
    // 0x3C is a reader as it stands.
    switch (k6) {
    case 0x02: case 0x03: case 0x0C:
        return DDS_DATAWRITER_ENTITY_KIND;
    case 0x04: case 0x07: case 0x0D: case 0x3C: case 0x3D:
        return DDS_DATAREADER_ENTITY_KIND;
    default:
        return DDS_UNKNOWN_ENTITY_KIND;
    }
}

// Gives the fixed object id for an endpoint on one of the monitoring topics. Zero means that no
// fixed id applies: a null topic, a missing name, a topic not in the table, or a role other than 1
// or 2.
DDS_UnsignedLong DDS_Entity_generateExternalBuiltinObjectId(DDS_Long endpoint_role, DDS_TopicDescription *topic,
                                                            DDS_UnsignedLong requested_kind)
{
    struct Monitoring {
        const char *topic;
        const char *type;
        // Number that sets the topic's endpoints apart within the object id, placed just above the
        // kind octet or, for the 0x3C reader form, one octet higher.
        DDS_UnsignedLong key;
    };
    static const Monitoring kTopics[] = {
            {"DCPSPeriodicStatusMonitoring", "dds::monitoring::Periodic", 0x01u},
            {"DCPSEventStatusMonitoring", "dds::monitoring::Event", 0x02u},
            {"DCPSLoggingStatusMonitoring", "dds::monitoring::Logging", 0x03u},
    };
    if (topic == nullptr) {
        return 0;
    }
    const char *name = DDS_TopicDescription_get_name(topic);
    const char *type = DDS_TopicDescription_get_type_name(topic);
    if (name == nullptr || type == nullptr) {
        return 0;
    }
    for (const Monitoring &entry : kTopics) {
        // Both name and type must match, so a topic that merely reuses one of these names under
        // another type gets no fixed id.
        if (ZIZOString_compare(name, entry.topic) != 0 || ZIZOString_compare(type, entry.type) != 0) {
            continue;
        }
        // Role 2 is the writer side: the event topic gives (0x02 << 8) | 0x83 = 0x283, whose kind
        // octet reduces to 0x03, a writer kind.
        if (endpoint_role == 2) {
            return (entry.key << 8) | 0x83u;
        }
        if (endpoint_role == 1) {
            // Role 1 is the reader side: the logging topic gives 0x384. When kind 0x3C is
            // requested, the key moves up one octet to make room for it and the id becomes
            // 0x3843C. Both kind octets map to a reader.
            return requested_kind == 0x3Cu ? (entry.key << 16) | 0x843Cu : (entry.key << 8) | 0x84u;
        }
        return 0;
    }
    return 0;
}

// Derives the object id of an instance-state response endpoint from the GUID passed in, so the
// same GUID, role and topic name give the same id. Zero means that no such id applies.
DDS_UnsignedLong DDS_Entity_generateGroupBuiltinObjectId(DDS_Long endpoint_role, DDS_TopicDescription *topic,
                                                         const struct DDS_GUID_t *guid)
{
    if (topic == nullptr || guid == nullptr || (endpoint_role != 1 && endpoint_role != 2)) {
        return 0;
    }
    const char *name = DDS_TopicDescription_get_name(topic);
    if (name == nullptr) {
        return 0;
    }
    const bool secure = ZIZOString_compare(name, "DAVEInstanceStateDataResponseSecure") == 0;
    if (!secure && ZIZOString_compare(name, "DAVEInstanceStateDataResponse") != 0) {
        return 0;
    }
    DAVEGuid core {};
    DDS_GUID_copy_to_pres_guid(guid, &core);
    // Keeps the upper 24 bits of the GUID's object id and replaces the kind octet, 0x8C for a
    // writer and 0x8D for a reader. From 0x00000108, role 2 gives 0x0000018C and role 1 gives
    // 0x0000018D.
    DDS_UnsignedLong objectId = (core.value[3] & ~0xFFu) | (endpoint_role == 2 ? 0x8Cu : 0x8Du);
    if (secure) {
        // The secure topic forces the top octet to 0xFF, so 0x0000018C becomes 0xFF00018C and
        // differs from the plain topic's id for the same GUID.
        objectId = (objectId & 0x00FFFFFFu) | 0xFF000000u;
    }
    return objectId;
}

DDS_EntityKind_t DDS_Entity_get_entity_kind(DDS_Entity *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_UNKNOWN_ENTITY_KIND;
    }
    const DDS_InstanceHandle_t handle = DDS_Entity_get_instance_handle(self);
    // Catches an entity without a handle function as well as one whose function returns nil;
    // either way there is no kind octet to read.
    if (DDS_InstanceHandle_equals(&handle, &DDS_HANDLE_NIL)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_GET_FAILURE_s, "instance_handle");
        return DDS_UNKNOWN_ENTITY_KIND;
    }
    /* The handle's key hash read as four big-endian words is the builtin-topic key. */
    DAVEInstanceHandle keyHash {};
    std::memcpy(keyHash.value, handle.value, sizeof(keyHash.value));
    // The copy above fills the octets alone and the initializer left the length at zero, so it is
    // set here to describe a full 16-octet hash.
    keyHash.length = 16;
    DDS_BuiltinTopicKey_t key {};
    DDS_BuiltinTopicKey_from_mig_rtps_keyHashI(&key, &keyHash);
    return DDS_Entity_get_entity_kind_by_builtin_topic_keyI(key);
}

DDS_Boolean DDS_Entity_is_user(DDS_Entity *self)
{
    uint32_t objectId = 0;
    // Also serves as the null check on self, so it has to come before the _participant access
    // below.
    if (!entityObjectId(self, &objectId)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    // A participant counts as a user entity whatever its octet says; 0xC1 would fail the octet
    // test.
    if (self->_participant == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    return isUserKindOctet(objectId) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_Entity_is_vendor_specific(DDS_Entity *self)
{
    uint32_t objectId = 0;
    if (!entityObjectId(self, &objectId)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    if (self->_participant == nullptr) {
        // The participant's own kind octet does not settle the question, so the participant is
        // asked directly.
        return DDS_DomainParticipant_is_vendor_specificI(reinterpret_cast<DDS_DomainParticipant *>(self));
    }
    // Kind octets 01xxxxxx and 10xxxxxx are the vendor's own entities.
    const uint32_t top = objectId & 0xC0u;
    // An octet of 0x83 leaves 0x80 and is vendor-specific. One of 0xC2 leaves 0xC0, which is
    // neither vendor-specific here nor a user kind in DDS_Entity_is_user.
    return top == 0x40u || top == 0x80u ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_Entity_isUserCreated(DDS_Entity *self)
{
    // Self must not be null here, unlike in DDS_Entity_is_user. Testing for the participant first
    // also means that a participant needs no handle function to get TRUE.
    if (self->_participant == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    uint32_t objectId = 0;
    if (!entityObjectId(self, &objectId)) {
        return DDS_BOOLEAN_FALSE;
    }
    const uint32_t k = objectId & 0xFFu;
    // Stricter than DDS_Entity_is_user: kinds 0x3C to 0x3F have clear top bits and pass there, but
    // are excluded here. Kind 0x02 passes both, 0x3D only the other one.
    return isUserKindOctet(objectId) && (k < 0x3C || k > 0x3F) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_Entity_is_user_created(DDS_Entity *self)
{
    // Inherits the precondition that self is not null.
    return DDS_Entity_isUserCreated(self);
}

void DDS_Entity_instance_handle_to_participant_instance_handle(const DDS_InstanceHandle_t *handle,
                                                               DDS_InstanceHandle_t *participant_handle)
{
    *participant_handle = *handle;
    // The first twelve octets, which identify the participant, stay as copied, and the last four
    // become the participant's object id 0x000001C1. Because the whole handle is copied first,
    // both arguments may point at the same handle.
    participant_handle->value[12] = 0x00;
    participant_handle->value[13] = 0x00;
    participant_handle->value[14] = 0x01;
    participant_handle->value[15] = 0xC1;
}

/* ---- Locking and callbacks ---- */

DDS_ReturnCode_t DDS_Entity_lock(DDS_Entity *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Without an area no worker is looked up, so locking such an entity succeeds even on a thread
    // that has none.
    return self->_ea == nullptr ? DDS_RETCODE_OK
                                : DDS_Entity_lock_with_workerI(self, DDS_DomainParticipant_get_workerI(participantOf(self)));
}

DDS_ReturnCode_t DDS_Entity_unlock(DDS_Entity *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return self->_ea == nullptr
                   ? DDS_RETCODE_OK
                   : DDS_Entity_unlock_with_workerI(self, DDS_DomainParticipant_get_workerI(participantOf(self)));
}

DDS_ReturnCode_t DDS_Entity_lock_with_workerI(DDS_Entity *self, struct ZIZOWorker *worker)
{
    // Tested before the worker, so a null worker is acceptable for an entity without an area. Self
    // is not checked and must not be null.
    if (self->_ea == nullptr) {
        return DDS_RETCODE_OK;
    }
    if (worker == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_GET_FAILURE_s, "NULL worker");
        return DDS_RETCODE_ERROR;
    }
    // Legality is settled before the area is entered, so a refused call returns without holding
    // anything that would have to be released.
    if (!DDS_DomainParticipant_is_operation_legalI(participantOf(self), self->_ea, DDS_BOOLEAN_FALSE, nullptr, worker,
                                                   DDS_BOOLEAN_TRUE)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    // An OK result obliges the caller to unlock with the same worker; after any other result the
    // caller must not unlock.
    if (!ZIZOWorker_enterExclusiveArea(worker, nullptr, self->_ea)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s, "lock");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_Entity_lock_on_threadI(DDS_Entity *self, struct ZIZOWorker **worker)
{
    *worker = nullptr;
    // The caller can get OK together with a null worker. Passing that null on to
    // DDS_Entity_unlock_with_workerI is fine, because it also tests the area first.
    if (self->_ea == nullptr) {
        return DDS_RETCODE_OK;
    }
    /* The same steps as DDS_Entity_lock: without a worker nothing is asked of the callback rules
     * (they answer legal), so the missing worker is what is reported. */
    DDS_Boolean legal = DDS_BOOLEAN_FALSE;
    *worker = DDS_DomainParticipantGlobals_get_legal_workerI(self->_ea, &legal);
    if (*worker == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_GET_FAILURE_s, "NULL worker");
        return DDS_RETCODE_ERROR;
    }
    // The worker output is already filled in on this path although the area was not entered, so
    // callers must go by the return code and not by the pointer.
    if (!legal) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    if (!ZIZOWorker_enterExclusiveArea(*worker, nullptr, self->_ea)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s, "lock");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_Entity_unlock_with_workerI(DDS_Entity *self, struct ZIZOWorker *worker)
{
    // Same order of tests as when locking, so a lock that succeeded without an area or a worker is
    // matched by an unlock that succeeds too.
    if (self->_ea == nullptr) {
        return DDS_RETCODE_OK;
    }
    if (worker == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_GET_FAILURE_s, "NULL worker");
        return DDS_RETCODE_ERROR;
    }
    // A failure to leave is returned without a log message; reporting it is left to the caller.
    return ZIZOWorker_leaveExclusiveArea(worker, nullptr, self->_ea) ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;
}

DDS_Boolean DDS_Entity_can_be_deletedI(DDS_Entity *self)
{
    DDS_DomainParticipant *participant = participantOf(self);
    // Passes the entity itself to the legality rules, where locking passes null, and merely asks:
    // no area is entered. The participant's current worker is used.
    return DDS_DomainParticipant_is_operation_legalI(participant, self->_ea, DDS_BOOLEAN_FALSE, self,
                                                     DDS_DomainParticipant_get_workerI(participant),
                                                     DDS_BOOLEAN_FALSE);
}

DDS_Boolean DDS_Entity_set_callback_infoI(DDS_Entity *self, DDS_StatusMask status_kind,
                                          DDS_Boolean operations_allowed, struct ZIZOWorker *worker)
{
    // The flag is inverted on purpose, since the participant's function is handed the opposite
    // sense: operations allowed (TRUE) is passed as FALSE. Forwarding it unchanged would reverse
    // the rule for the callback.
    return DDS_DomainParticipant_set_callback_infoI(participantOf(self), self, self->_ea, status_kind,
                                                    operations_allowed ? DDS_BOOLEAN_FALSE : DDS_BOOLEAN_TRUE, worker);
}

DDS_Boolean DDS_Entity_clear_callback_infoI(DDS_Entity *self, struct ZIZOWorker *worker)
{
    // Neither entity nor area is passed, so the worker is what ties this call to the earlier set;
    // use the same one for both.
    return DDS_DomainParticipant_clear_callback_infoI(participantOf(self), worker);
}

struct ZIZOWorker *DDS_DomainEntity_get_workerI(DDS_Entity *self)
{
    // Reads _participant directly, without the fallback to the entity itself, so this and the next
    // function are meant for contained entities and not for a participant's own head.
    return DDS_DomainParticipant_get_workerI(self->_participant);
}

struct ZIZOWorker *DDS_DomainEntity_create_worker_with_nameI(DDS_Entity *self, const char *name)
{
    return DDS_DomainParticipant_create_worker_with_nameI(self->_participant, name);
}

/* ---- Status condition ---- */

void DDS_StatusCondition_initialize(DDS_StatusCondition *self, DDS_Entity *entity,
                                    struct DAVEEntity *presentation_entity)
{
    // Whichever argument is null, the message names "self". The function returns void, so here and
    // on the failure below the log is the only sign that the condition was not set up.
    if (self == nullptr || entity == nullptr || presentation_entity == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    self->_entity = entity;
    DAVEStatusCondition *core = DAVEEntity_getStatusCondition(presentation_entity);
    // Links the core condition back to this object, so that code holding the core condition can
    // find its wrapper.
    DAVEStatusCondition_setUserObject(core, self);
    if (!DDS_Condition_initializeI(&self->_base, DDS_Entity_get_participant_factoryI(entity),
                                   DAVEStatusCondition_asCondition(core))) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_INIT_FAILURE_s, "Condition");
        return;
    }
    // The condition's own user object, separate from the core one set above, which points at this
    // wrapper.
    self->_base._user_object = nullptr;
    // All statuses start out enabled. The entity is not consulted because it is still being set
    // up: a contained entity has no _participant yet, so locking it now would treat it as a
    // participant.
    DDS_StatusCondition_set_enabled_statusesI(self, ~static_cast<DDS_StatusMask>(0), DDS_BOOLEAN_FALSE);
}

DDS_ReturnCode_t DDS_StatusCondition_set_enabled_statusesI(DDS_StatusCondition *self, DDS_StatusMask mask,
                                                           DDS_Boolean consult_entity)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    ZIZOWorker *worker = DDS_Condition_get_workerI(&self->_base);
    if (worker == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_GET_FAILURE_s, "worker");
        return DDS_RETCODE_ERROR;
    }
    DDS_Entity *entity = self->_entity;
    // A disabled entity is not asked for its changes, and neither is one whose caller passed
    // FALSE; in both cases the update goes ahead with an empty change mask and without the entity
    // lock.
    const bool consult = entity != nullptr && consult_entity && DDS_Entity_is_enabled(entity);
    DDS_UnsignedLong changes = 0;
    if (consult) {
        // The lock is held from reading the current changes until the new mask is applied, so that
        // the two belong to the same moment. If it fails, the mask stays as it was.
        if (DDS_Entity_lock(entity) != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_LOCK_ENTITY_FAILURE);
            return DDS_RETCODE_ERROR;
        }
        // Status bits differ between the public API and the core, so both this mask and the
        // requested one are converted before use.
        changes = DDS_StatusMask_get_presentation_maskI(DDS_Entity_get_status_changes(entity));
    }
    const DAVEReturnCode_t result = DAVEStatusCondition_set_enabled_statuses(
            DAVEStatusCondition_fromCondition(self->_base._presentation_condition),
            DDS_StatusMask_get_presentation_maskI(mask), changes, worker);
    // Runs only when the lock was taken above. A failed unlock is logged but does not alter the
    // result, because the mask has been handled by then.
    if (consult && DDS_Entity_unlock(entity) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_UNLOCK_ENTITY_FAILURE);
    }
    return DDS_ReturnCode_from_presentation_return_codeI(result);
}

DDS_ReturnCode_t DDS_StatusCondition_set_enabled_statuses(DDS_StatusCondition *self, DDS_StatusMask mask)
{
    // The public form asks for the entity to be consulted, so statuses that have already changed
    // are taken into account for the new mask.
    return DDS_StatusCondition_set_enabled_statusesI(self, mask, DDS_BOOLEAN_TRUE);
}

DDS_StatusMask DDS_StatusCondition_get_enabled_statuses(DDS_StatusCondition *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return 0;
    }
    // Converts the core mask back to public status bits, the reverse of what the setter does. The
    // entity lock is not taken for this read.
    return DDS_StatusMask_get_dds_maskI(DAVEStatusCondition_get_enabled_statuses(
            DAVEStatusCondition_fromCondition(self->_base._presentation_condition)));
}

DDS_Entity *DDS_StatusCondition_get_entity(DDS_StatusCondition *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    // The entity that embeds this condition; the caller gets a borrowed pointer.
    return self->_entity;
}

}  // extern "C"
