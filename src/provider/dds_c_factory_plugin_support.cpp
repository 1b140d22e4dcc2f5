/* The factory XML plug-in's default creation table (the library's own entity operations), the
 * proxy type supports (user, no-op, and the dynamic-data creator installed from above), the
 * proxy type-support information records, entity full names and the entity-name helper. */
#include <atomic>
#include <cstdio>
#include <cstring>

#include "common/dds_log.h"
#include "osapi/osapi_heap.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/provider/dds_c_factory_plugin.h"
#include "redevadi/publication/dds_c_datawriter_qos.h"
#include "redevadi/publication/dds_c_publisher_qos.h"
#include "redevadi/qos/dds_c_property.h"
#include "redevadi/subscription/dds_c_datareader_qos.h"
#include "redevadi/subscription/dds_c_subscriber_qos.h"

namespace {

constexpr DDS_UnsignedLong MODULE = DDS_SUBMODULE_MASK_FACTORY_PLUGIN;

// Holds a pointer to the hooks and no copy of them, so the record that was installed must stay
// alive and unchanged for as long as it can be loaded. Null means that no dynamic-data creator has
// been installed.
std::atomic<const DDS_DynamicDataProxyHooks *> g_dynamicDataProxyHooks{nullptr};

}  // namespace

extern "C" {

// ---- Default creation table -------------------------------------------------------------------------

DDS_DomainParticipant *DDS_FactoryPluginSupportC_createParticipant(DDS_Long domain_id,
                                                                  const struct DDS_DomainParticipantQos *qos,
                                                                  const struct DDS_DomainParticipantListener *,
                                                                  DDS_StatusMask mask)
{
    // The listener argument is unnamed and unused: null is passed on, while the status mask goes
    // through unchanged. The other create functions in this table that take a listener do the
    // same.
    return DDS_DomainParticipantFactory_create_participant(DDS_DomainParticipantFactory_get_instance(), domain_id, qos,
                                                           nullptr, mask);
}

DDS_ReturnCode_t DDS_FactoryPluginSupportC_deleteParticipant(DDS_DomainParticipant *participant)
{
    // Deletion goes through the same factory instance that createParticipant uses, so participants
    // made by this table are returned to the factory that created them.
    return DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(), participant);
}

DDS_Publisher *DDS_FactoryPluginSupportC_createPublisher(DDS_DomainParticipant *participant,
                                                         const struct DDS_PublisherQos *qos,
                                                         const struct DDS_PublisherListener *, DDS_StatusMask mask)
{
    return DDS_DomainParticipant_create_publisher(participant, qos, nullptr, mask);
}

DDS_Publisher *DDS_FactoryPluginSupportC_getImplicitPublisher(DDS_DomainParticipant *participant)
{
    // Fetches the participant's implicit publisher instead of creating one with a QoS, so there is
    // no QoS, listener or mask to pass.
    return DDS_DomainParticipant_get_implicit_publisher(participant);
}

DDS_Subscriber *DDS_FactoryPluginSupportC_createSubscriber(DDS_DomainParticipant *participant,
                                                           const struct DDS_SubscriberQos *qos,
                                                           const struct DDS_SubscriberListener *, DDS_StatusMask mask)
{
    return DDS_DomainParticipant_create_subscriber(participant, qos, nullptr, mask);
}

DDS_Subscriber *DDS_FactoryPluginSupportC_getImplicitSubscriber(DDS_DomainParticipant *participant)
{
    return DDS_DomainParticipant_get_implicit_subscriber(participant);
}

DDS_Topic *DDS_FactoryPluginSupportC_createTopic(DDS_DomainParticipant *participant, const char *topic_name,
                                                 const char *type_name, const struct DDS_TopicQos *qos,
                                                 const struct DDS_TopicListener *, DDS_StatusMask mask)
{
    return DDS_DomainParticipant_create_topic(participant, topic_name, type_name, qos, nullptr, mask);
}

DDS_TopicDescription *DDS_FactoryPluginSupportC_createContentFilteredTopic(
        DDS_DomainParticipant *participant, const char *name, DDS_Topic *related_topic, const char *filter_expression,
        const struct DDS_StringSeq *expression_parameters, const char *filter_name)
{
    // The result is returned as a topic description, the type that createDatareader accepts, so a
    // reader can be made on a filtered topic and a plain one alike. Null is tested before the
    // conversion so that a failed creation stays null.
    DDS_ContentFilteredTopic *topic = DDS_DomainParticipant_create_contentfilteredtopic_with_filter(
            participant, name, related_topic, filter_expression, expression_parameters, filter_name);
    return topic != nullptr ? DDS_ContentFilteredTopic_as_topicdescription(topic) : nullptr;
}

DDS_DataWriter *DDS_FactoryPluginSupportC_createDatawriter(DDS_Publisher *publisher, DDS_Topic *topic,
                                                           const struct DDS_DataWriterQos *qos,
                                                           const struct DDS_DataWriterListener *, DDS_StatusMask mask)
{
    return DDS_Publisher_create_datawriter(publisher, topic, qos, nullptr, mask);
}

DDS_DataReader *DDS_FactoryPluginSupportC_createDatareader(DDS_Subscriber *subscriber, DDS_TopicDescription *topic,
                                                           const struct DDS_DataReaderQos *qos,
                                                           const struct DDS_DataReaderListener *, DDS_StatusMask mask)
{
    return DDS_Subscriber_create_datareader(subscriber, topic, qos, nullptr, mask);
}

DDS_ProxyTypeSupport *DDS_FactoryPluginSupportC_createDynamicDataProxyTypeSupport(
        const struct VOXCdrTypeCode *type, const struct DDS_DynamicDataTypeProperty_t *property)
{
    // The pointer is loaded once into a local, so the check and the call below use the same record
    // even if another thread installs different hooks in between.
    const DDS_DynamicDataProxyHooks *hooks = g_dynamicDataProxyHooks.load(std::memory_order_acquire);
    // Until hooks with a create function are installed, dynamic-data proxies can't be made; the
    // call logs this and returns null.
    if (hooks == nullptr || hooks->create == nullptr) {
        DDSLog_exception(MODULE, VOX_LOG_CREATE_s, "DynamicDataProxyTypeSupport object");
        return nullptr;
    }
    return hooks->create(type, property);
}

DDS_ProxyTypeSupport *DDS_FactoryPluginSupportC_createUserProxyTypeSupport(
        DDS_ProxyTypeSupport_UserRegisterFunction register_function)
{
    return DDS_UserProxyTypeSupport_new(register_function);
}

// The release store pairs with the acquire loads in this file: a thread that sees the new pointer
// also sees the record's contents as written before this call. Passing null removes the hooks,
// after which dynamic-data creation fails.
void DDS_FactoryPluginSupport_set_dynamic_data_proxy_hooksI(const struct DDS_DynamicDataProxyHooks *hooks)
{
    g_dynamicDataProxyHooks.store(hooks, std::memory_order_release);
}

const struct DDS_DynamicDataProxyHooks *DDS_FactoryPluginSupport_get_dynamic_data_proxy_hooksI(void)
{
    return g_dynamicDataProxyHooks.load(std::memory_order_acquire);
}

// ---- Proxy type supports ------------------------------------------------------------------------------

DDS_ProxyTypeSupport *DDS_ProxyTypeSupport_new(void)
{
    // Starts as null and is set by the allocator.
    DDS_ProxyTypeSupport *proxy = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&proxy, DDS_ProxyTypeSupport)) {
        DDSLog_exception(MODULE, DDS_LOG_OUT_OF_RESOURCES_s, "DDS_ProxyTypeSupport");
        return nullptr;
    }
    // The result is ignored because this initialiser only clears three fields and has no failure
    // path.
    DDS_ProxyTypeSupport_initialize(proxy);
    return proxy;
}

// Leaves an empty proxy with no callbacks and no user data. Such a proxy can be finalized or
// deleted, but it can't register a type until registerType has been set.
DDS_Boolean DDS_ProxyTypeSupport_initialize(DDS_ProxyTypeSupport *proxy)
{
    proxy->registerType = nullptr;
    proxy->deleteUserData = nullptr;
    proxy->userData = nullptr;
    return DDS_BOOLEAN_TRUE;
}

// Gives the user data to its delete callback, if there is one, and then clears all fields. Because
// of the reset, a second finalize finds no callback and doesn't release the same data twice.
void DDS_ProxyTypeSupport_finalize(DDS_ProxyTypeSupport *proxy)
{
    if (proxy->deleteUserData != nullptr) {
        proxy->deleteUserData(proxy->userData);
    }
    DDS_ProxyTypeSupport_initialize(proxy);
}

// Accepts null. The finalize has to come first, since the callback and the user data are read from
// the structure that is freed next.
void DDS_ProxyTypeSupport_delete(DDS_ProxyTypeSupport *proxy)
{
    if (proxy == nullptr) {
        return;
    }
    DDS_ProxyTypeSupport_finalize(proxy);
    VOXOsapiHeap_freeStructure(proxy);
}

// Calls the proxy's own registration callback and passes it the user data and the proxy itself.
// registerType must be set: a proxy fresh from DDS_ProxyTypeSupport_new has none, while the user
// and no-op creators fill it in.
DDS_ReturnCode_t DDS_ProxyTypeSupport_registerType(DDS_ProxyTypeSupport *proxy, DDS_DomainParticipant *participant,
                                                   const char *type_name)
{
    return proxy->registerType(participant, type_name, proxy->userData, proxy);
}

// Registration callback of user proxies. The user data is the application's registration function
// stored as a void pointer; it is cast back to the exact type it had in
// DDS_UserProxyTypeSupport_initialize and called. A failure is logged here and its code is
// returned unchanged.
DDS_ReturnCode_t DDS_UserProxyTypeSupport_registerType(DDS_DomainParticipant *participant, const char *type_name,
                                                       void *register_function, DDS_ProxyTypeSupport *)
{
    const DDS_ReturnCode_t rc =
            reinterpret_cast<DDS_ProxyTypeSupport_UserRegisterFunction>(register_function)(participant, type_name);
    if (rc != DDS_RETCODE_OK) {
        DDSLog_exception(MODULE, VOX_LOG_ANY_FAILURE_s, "Register type");
    }
    return rc;
}

// Intentionally empty: the user data of a user proxy is a function pointer, so there is no memory
// to release.
void DDS_UserProxyTypeSupport_deleteUserData(void *)
{
}

// Turns an empty proxy into a user proxy by setting all three fields together. The callback, the
// delete function and the user data belong as a set, because DDS_UserProxyTypeSupport_registerType
// will call whatever userData points to.
DDS_Boolean DDS_UserProxyTypeSupport_initialize(DDS_ProxyTypeSupport *proxy,
                                                DDS_ProxyTypeSupport_UserRegisterFunction register_function)
{
    proxy->registerType = DDS_UserProxyTypeSupport_registerType;
    proxy->deleteUserData = DDS_UserProxyTypeSupport_deleteUserData;
    proxy->userData = reinterpret_cast<void *>(register_function);
    return DDS_BOOLEAN_TRUE;
}

DDS_ProxyTypeSupport *DDS_UserProxyTypeSupport_new(DDS_ProxyTypeSupport_UserRegisterFunction register_function)
{
    DDS_ProxyTypeSupport *proxy = DDS_ProxyTypeSupport_new();
    if (proxy == nullptr) {
        DDSLog_exception(MODULE, VOX_LOG_CREATE_s, "ProxyTypeSupport");
        return nullptr;
    }
    // A null function is refused here, so the registration callback never has to test for it. The
    // proxy is already allocated at this point and must be deleted; its fields are still null, so
    // the finalize inside the delete calls nothing.
    if (register_function == nullptr || !DDS_UserProxyTypeSupport_initialize(proxy, register_function)) {
        DDSLog_exception(MODULE, VOX_LOG_INIT_FAILURE_s, "UserProxyTypeSupport object");
        DDS_ProxyTypeSupport_delete(proxy);
        return nullptr;
    }
    return proxy;
}

// Reports success without registering anything, so a caller goes on as if the type had been
// registered.
DDS_ReturnCode_t DDS_ProxyTypeSupport_noop_register_type(DDS_DomainParticipant *, const char *, void *,
                                                         DDS_ProxyTypeSupport *)
{
    return DDS_RETCODE_OK;
}

// Ignores its registration function, but takes the same argument and returns the same type as
// createUserProxyTypeSupport, so it fits wherever that function's signature is expected.
// deleteUserData and userData stay null, so deleting the proxy frees only the structure.
DDS_ProxyTypeSupport *DDS_ProxyTypeSupport_create_noop_proxy_typesupport(DDS_ProxyTypeSupport_UserRegisterFunction)
{
    DDS_ProxyTypeSupport *proxy = DDS_ProxyTypeSupport_new();
    if (proxy == nullptr) {
        DDSLog_exception(MODULE, VOX_LOG_CREATE_s, "ProxyTypeSupport");
        return nullptr;
    }
    proxy->registerType = DDS_ProxyTypeSupport_noop_register_type;
    return proxy;
}

// ---- Proxy type-support information -----------------------------------------------------------------

DDS_Boolean DDS_ProxyTypeSupportInfo_initialize(DDS_ProxyTypeSupportInfo *record,
                                                const DDS_InstanceHandle_t *participant_handle, const char *type_name,
                                                DDS_ProxyTypeSupport *proxy)
{
    // The record starts outside any list. These links are not touched by the finalizer, so a
    // record that has been put in a list must be taken out of it before it is deleted.
    record->list = nullptr;
    record->next = nullptr;
    record->prev = nullptr;
    // A null handle is accepted and stored as DDS_HANDLE_NIL, the same value
    // DDS_ProxyTypeSupportInfo_new passes explicitly.
    record->participantHandle = participant_handle != nullptr ? *participant_handle : DDS_HANDLE_NIL;
    // The name is duplicated, so the record owns its copy and the caller's string may go away
    // afterwards.
    record->registeredTypeName = DDS_String_dup(type_name != nullptr ? type_name : "");
    if (record->registeredTypeName == nullptr) {
        DDSLog_exception(MODULE, VOX_LOG_ANY_FAILURE_s, "copy registered type name");
        DDS_ProxyTypeSupportInfo_finalize(record);
        return DDS_BOOLEAN_FALSE;
    }
    // Only the pointer is stored. The proxy isn't owned by the record and has to outlive its use
    // through it.
    record->proxyTypeSupport = proxy;
    return DDS_BOOLEAN_TRUE;
}

// Frees the name, which the record owns, and only forgets the proxy, which it doesn't. Whoever
// created the proxy must still delete it.
void DDS_ProxyTypeSupportInfo_finalize(DDS_ProxyTypeSupportInfo *record)
{
    DDS_String_free(record->registeredTypeName);
    record->registeredTypeName = nullptr;
    record->proxyTypeSupport = nullptr;
}

DDS_ProxyTypeSupportInfo *DDS_ProxyTypeSupportInfo_newWithParticipantHandle(
        const DDS_InstanceHandle_t *participant_handle, const char *type_name, DDS_ProxyTypeSupport *proxy)
{
    DDS_ProxyTypeSupportInfo *record = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&record, DDS_ProxyTypeSupportInfo)) {
        DDSLog_exception(MODULE, DDS_LOG_OUT_OF_RESOURCES_s, "DDS_ProxyTypeSupportInfo");
        return nullptr;
    }
    if (!DDS_ProxyTypeSupportInfo_initialize(record, participant_handle, type_name, proxy)) {
        DDSLog_exception(MODULE, VOX_LOG_INIT_FAILURE_s, "ProxyTypeSupportInfo object");
        // A failed initialise has already finalized the record, so only the structure itself is
        // left to free.
        VOXOsapiHeap_freeStructure(record);
        return nullptr;
    }
    return record;
}

DDS_ProxyTypeSupportInfo *DDS_ProxyTypeSupportInfo_new(const char *type_name, DDS_ProxyTypeSupport *proxy)
{
    return DDS_ProxyTypeSupportInfo_newWithParticipantHandle(&DDS_HANDLE_NIL, type_name, proxy);
}

// Accepts null. It releases the record and its copy of the name and leaves the proxy type support
// alive.
void DDS_ProxyTypeSupportInfo_delete(DDS_ProxyTypeSupportInfo *record)
{
    if (record == nullptr) {
        return;
    }
    DDS_ProxyTypeSupportInfo_finalize(record);
    VOXOsapiHeap_freeStructure(record);
}

// ---- Entity full names -------------------------------------------------------------------------------

DDS_ReturnCode_t DDS_EntityFullName_initialize(DDS_EntityFullName *full_name)
{
    // Zeroing sets level to 0 and all name pointers to null. This must be done before the first
    // addName, which uses level to find the free part of the buffer.
    std::memset(full_name, 0, sizeof(*full_name));
    return DDS_RETCODE_OK;
}

// Clears the name pointers in use and sets the level to 0. The text stays in the buffer, but the
// next addName starts again at offset 0 and overwrites it. The second loop condition keeps the
// index inside the array even if level is too large.
void DDS_EntityFullName_finalize(DDS_EntityFullName *full_name)
{
    for (DDS_Long i = 0; i < full_name->level && i < DDS_ENTITY_FULL_NAME_MAX_LEVEL; ++i) {
        full_name->names[i] = nullptr;
    }
    full_name->level = 0;
}

DDS_Long DDS_EntityFullName_getLevel(const DDS_EntityFullName *full_name)
{
    return full_name->level;
}

// An index below 0 or at or above the level gives null instead of reading outside the names in
// use.
const char *DDS_EntityFullName_getName(const DDS_EntityFullName *full_name, DDS_Long index)
{
    return index >= 0 && index < full_name->level ? full_name->names[index] : nullptr;
}

// Adds one level. The names lie one after another in the structure's own buffer, each with its
// terminator, and names[] points into that buffer. A bytewise copy of the structure would
// therefore still point into the original's buffer.
DDS_Boolean DDS_EntityFullName_addName(DDS_EntityFullName *full_name, const char *text)
{
    if (full_name->level >= DDS_ENTITY_FULL_NAME_MAX_LEVEL) {
        DDSLog_exception(MODULE, VOX_LOG_ANY_FAILURE_s, "Level equal to maximum");
        return DDS_BOOLEAN_FALSE;
    }
    std::size_t used = 0;
    if (full_name->level > 0) {
        const char *last = full_name->names[full_name->level - 1];
        // The free space starts just after the last name's terminator. If "ab" is the only name so
        // far, it sits at offset 0 with length 2, so used is 0 + 2 + 1 = 3 and the next name
        // begins at offset 3.
        used = static_cast<std::size_t>(last - full_name->buffer) + std::strlen(last) + 1;
    }
    const std::size_t length = std::strlen(text);
    // A name that does not fit with its terminator is refused rather than cut.
    if (used + length + 1 > sizeof(full_name->buffer)) {
        DDSLog_exception(MODULE, VOX_LOG_ANY_FAILURE_s, "Name does not fit");
        return DDS_BOOLEAN_FALSE;
    }
    // Copies length + 1 bytes to include the terminator. The level is raised only after the text
    // and the pointer are in place, so a refused name leaves the structure as it was.
    std::memcpy(full_name->buffer + used, text, length + 1);
    full_name->names[full_name->level] = full_name->buffer + used;
    ++full_name->level;
    return DDS_BOOLEAN_TRUE;
}

// Splits a name at each "::" and adds the pieces as levels, so "a::b::c" gives three. The pieces
// are appended after levels already present, so full_name must be initialised first. Two
// separators in a row produce an empty level between them, and null text is treated as empty text.
// If a piece is refused, the pieces added before it remain.
DDS_Boolean DDS_EntityNameHelper_toEntityFullName(DDS_EntityFullName *full_name, const char *text)
{
    // The split writes terminators into the text, so it works on a copy and leaves the caller's
    // string unchanged.
    char *copy = DDS_String_dup(text != nullptr ? text : "");
    if (copy == nullptr) {
        DDSLog_exception(MODULE, VOX_LOG_ANY_FAILURE_s, "Duplicate formatted global entity name");
        return DDS_BOOLEAN_FALSE;
    }
    DDS_Boolean ok = DDS_BOOLEAN_TRUE;
    char *piece = copy;
    for (;;) {
        char *separator = std::strstr(piece, "::");
        if (separator != nullptr) {
            *separator = '\0';
        }
        if (!DDS_EntityFullName_addName(full_name, piece)) {
            DDSLog_exception(MODULE, VOX_LOG_ANY_FAILURE_s, "Add name");
            ok = DDS_BOOLEAN_FALSE;
            break;
        }
        if (separator == nullptr) {
            break;
        }
        // Steps over both characters of the separator. If the text ends with "::", the piece is
        // now empty and is added as a last, empty level.
        piece = separator + 2;
    }
    // The copy can be freed on both paths because addName has already copied each piece into the
    // structure's buffer.
    DDS_String_free(copy);
    return ok;
}

// Joins the levels with "::", the reverse of the split. The destination's size isn't known here,
// so the caller must provide enough room. The names and their terminators fit in
// full_name->buffer, and each separator is one character longer than the terminator it replaces,
// so the buffer size plus the level count minus 1 is enough: "ab" and "cd" take 6 bytes in the
// buffer and 7 when joined.
void DDS_EntityNameHelper_toFormattedFullEntityName(char *destination, const DDS_EntityFullName *full_name)
{
    destination[0] = '\0';
    for (DDS_Long i = 0; i < full_name->level; ++i) {
        const char *name = full_name->names[i];
        // A null name ends the work early. The destination then holds the names joined so far,
        // still terminated, and the only sign of failure is the log entry.
        if (name == nullptr) {
            DDSLog_exception(MODULE, VOX_LOG_GET_FAILURE_s, "Name");
            return;
        }
        if (i > 0) {
            std::strcat(destination, "::");
        }
        std::strcat(destination, name);
    }
}

// ---- Entity-name helper ----------------------------------------------------------------------------------

}  // extern "C"

namespace {

// Sets a string that the slot owns. An existing string is replaced and an empty slot receives a
// duplicate, so the slot must hold either null or a string from the DDS string functions, never a
// literal or borrowed text. The two messages let the log show which of the two steps failed.
DDS_ReturnCode_t setPolicyText(char **slot, const char *value, const char *replaceFailure, const char *setFailure)
{
    if (*slot != nullptr) {
        if (DDS_String_replace(slot, value) == nullptr) {
            DDSLog_exception(MODULE, VOX_LOG_ANY_FAILURE_s, replaceFailure);
            return DDS_RETCODE_ERROR;
        }
        return DDS_RETCODE_OK;
    }
    *slot = DDS_String_dup(value);
    if (*slot == nullptr) {
        DDSLog_exception(MODULE, VOX_LOG_ANY_FAILURE_s, setFailure);
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

}  // namespace

extern "C" {

DDS_ReturnCode_t DDS_EntityNameHelper_setEntityNameInEntityNameQosPolicyI(struct DDS_EntityNameQosPolicy *policy,
                                                                         const char *name)
{
    return setPolicyText(&policy->name, name, "Replace entity name", "Set value to the entity name");
}

DDS_ReturnCode_t DDS_EntityNameHelper_setEntityRoleNameInEntityNameQosPolicyI(struct DDS_EntityNameQosPolicy *policy,
                                                                             const char *role_name)
{
    return setPolicyText(&policy->role_name, role_name, "Replace entity role name",
                         "Set value to the entity role name");
}

// Returns the policy's own string, not a copy. The caller must not free it and must not keep it
// past the next change of the name; null means that none is set.
const char *DDS_EntityNameHelper_getEntityNameInEntityNameQosPolicyI(const struct DDS_EntityNameQosPolicy *policy)
{
    return policy->name;
}

const char *DDS_EntityNameHelper_getEntityRoleNameInEntityNameQosPolicyI(const struct DDS_EntityNameQosPolicy *policy)
{
    return policy->role_name;
}

// Keeps the name as a property called "entity_name" instead of in the entity-name policy. The two
// places are separate, so setting one doesn't update the other.
DDS_ReturnCode_t DDS_EntityNameHelper_setEntityNameInPropertyI(struct DDS_PropertyQosPolicy *policy, const char *name)
{
    DDS_Property_t *property = DDS_PropertyQosPolicyHelper_lookup_property(policy, "entity_name");
    if (property == nullptr) {
        return DDS_PropertyQosPolicyHelper_add_property(policy, "entity_name", name, DDS_BOOLEAN_TRUE);
    }
    // An existing property has its value changed in place, so repeated calls don't add a second
    // "entity_name" entry.
    return setPolicyText(&property->value, name, "Replace entity name", "Set value to the entity name property");
}

// A missing property is logged as a failure and gives null, whereas the policy getters return a
// null name without logging. The returned text belongs to the property.
const char *DDS_EntityNameHelper_getEntityNameInPropertyI(const struct DDS_PropertyQosPolicy *policy)
{
    // The lookup helper takes a non-const policy; the cast serves that signature, and the property
    // found is only read.
    DDS_Property_t *property =
            DDS_PropertyQosPolicyHelper_lookup_property(const_cast<DDS_PropertyQosPolicy *>(policy), "entity_name");
    if (property == nullptr) {
        DDSLog_exception(MODULE, VOX_LOG_GET_FAILURE_s, "Entity name PropertyQosPolicy");
        return nullptr;
    }
    return property->value;
}

// Defines four functions for one entity kind: set and get for the name and for the role name.
// FIELD is the entity-name policy member of that kind's QoS, which is called something different
// in each structure. With DataWriter, for example, it produces
// DDS_EntityNameHelper_setDataWriterEntityName, which works on qos->publication_name.
#define DDS_ENTITY_NAME_HELPER_DEFINE(KIND, QOS, FIELD)                                                           \
    DDS_ReturnCode_t DDS_EntityNameHelper_set##KIND##EntityName(struct QOS *qos, const char *name)                 \
    {                                                                                                              \
        return DDS_EntityNameHelper_setEntityNameInEntityNameQosPolicyI(&qos->FIELD, name);                        \
    }                                                                                                              \
    DDS_ReturnCode_t DDS_EntityNameHelper_set##KIND##EntityRoleName(struct QOS *qos, const char *role_name)        \
    {                                                                                                              \
        return DDS_EntityNameHelper_setEntityRoleNameInEntityNameQosPolicyI(&qos->FIELD, role_name);               \
    }                                                                                                              \
    const char *DDS_EntityNameHelper_get##KIND##EntityName(const struct QOS *qos)                                  \
    {                                                                                                              \
        return DDS_EntityNameHelper_getEntityNameInEntityNameQosPolicyI(&qos->FIELD);                              \
    }                                                                                                              \
    const char *DDS_EntityNameHelper_get##KIND##EntityRoleName(const struct QOS *qos)                              \
    {                                                                                                              \
        return DDS_EntityNameHelper_getEntityRoleNameInEntityNameQosPolicyI(&qos->FIELD);                          \
    }
// A further entity kind needs just one more line here, provided its QoS has a
// DDS_EntityNameQosPolicy member to name as FIELD. These functions exist only through the macro,
// so a text search for their full names won't find a definition.
DDS_ENTITY_NAME_HELPER_DEFINE(DataWriter, DDS_DataWriterQos, publication_name)
DDS_ENTITY_NAME_HELPER_DEFINE(DataReader, DDS_DataReaderQos, subscription_name)
DDS_ENTITY_NAME_HELPER_DEFINE(Publisher, DDS_PublisherQos, publisher_name)
DDS_ENTITY_NAME_HELPER_DEFINE(Subscriber, DDS_SubscriberQos, subscriber_name)
DDS_ENTITY_NAME_HELPER_DEFINE(Participant, DDS_DomainParticipantQos, participant_name)
#undef DDS_ENTITY_NAME_HELPER_DEFINE

}  // extern "C"
