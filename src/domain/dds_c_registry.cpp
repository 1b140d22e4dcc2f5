/* The named-record registry. */
#include "domain/dds_c_registry.h"

#include <cstring>

#include "common/dds_log.h"
#include "domain/dds_c_domain_participant_factory_impl.h"
#include "osapi/osapi_heap.h"
#include "osapi/osapi_semaphore.h"
#include "zizo/zizo_inline_list.h"

namespace {

// Works on the registry's list without taking the lock, so the caller must already hold it, and
// must keep holding it for as long as it uses the record that comes back.
DDS_RegistryRecord *search(DDS_Registry *self, const char *name)
{
    return DDS_Registry_searchList(self->list, name);
}

// Lets the operations accept a null status pointer: the value is dropped, and their code needs no
// check of its own.
void setStatus(DDS_Long *status, DDS_Long value)
{
    if (status != nullptr) {
        *status = value;
    }
}

// Takes the registry's lock; a failure is logged.
bool lockLogged(DDS_Registry *self)
{
    if (!DDS_Registry_lock(self)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_MUTEX_TAKE_FAILURE);
        return false;
    }
    return true;
}

// A failed give is logged and goes no further, so the operation that calls this still returns the
// result it had already worked out.
void unlockLogged(DDS_Registry *self)
{
    if (!DDS_Registry_unlock(self)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_MUTEX_GIVE_FAILURE);
    }
}

}  // namespace

extern "C" {

// DDS_Registry_new copies this record when it is called with a null configuration.
const struct DDS_RegistryConfiguration DDS_INTERNAL_REGISTRY_CONFIGURATION_DEFAULT =
        DDS_REGISTRY_CONFIGURATION_INITIALIZER;

// Builds the structure, the configuration, the list and the mutex in that order. Status is set to
// REFUSED first and to OK just before the final return, so the early returns in between report
// failure without writing it again.
struct DDS_Registry *DDS_Registry_new(DDS_Long *status, const struct DDS_RegistryConfiguration *config)
{
    setStatus(status, DDS_REGISTRY_STATUS_REFUSED);
    DDS_Registry *self = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&self, struct DDS_Registry)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_OUT_OF_RESOURCES_s, "dds registry");
        return nullptr;
    }
    // The configuration is copied by value, so the caller's record may go away after this call.
    self->configuration = config != nullptr ? *config : DDS_INTERNAL_REGISTRY_CONFIGURATION_DEFAULT;
    // DDS_Registry_delete also cleans up a half-built registry and decides by non-null pointers,
    // so the mutex must be null before the first failure path can run.
    self->mutex = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&self->list, struct ZIZOInlineList)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_OUT_OF_RESOURCES_s, "dds registry list");
        // Keeps DDS_Registry_delete from reading the count of a list that was not made.
        self->list = nullptr;
        DDS_Registry_delete(self);
        return nullptr;
    }
    ZIZOInlineList_init(self->list);
    // Without threadSafe the mutex stays null; DDS_Registry_lock and DDS_Registry_unlock test the
    // same flag and return before they would touch it.
    if (self->configuration.threadSafe) {
        self->mutex = VOXOsapiSemaphore_new(VOX_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
        if (self->mutex == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_OUT_OF_RESOURCES_s, "dds registry mutex");
            DDS_Registry_delete(self);
            return nullptr;
        }
    }
    setStatus(status, DDS_REGISTRY_STATUS_OK);
    return self;
}

// Takes no lock and ends by freeing the structure that holds the mutex, so no other thread may
// still be using the registry. Members that are null are skipped, which lets DDS_Registry_new call
// this at each stage of a failed construction.
DDS_Boolean DDS_Registry_delete(struct DDS_Registry *self)
{
    if (self == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    if (self->list != nullptr) {
        if (self->list->count > 0) {
            /* The owners of the remaining records still refer to their objects: leave them alone. */
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_REGISTRY_LIST_NOT_EMPTY);
            // Fetches the first node afresh on each pass because the previous one has been freed.
            // The node is the record's first member, so freeing its address releases the whole
            // block, name included.
            while (ZIZOInlineListUserDataNode *node = ZIZOInlineList_getFirst(self->list)) {
                ZIZOInlineList_removeNode(self->list, node);
                VOXOsapiHeap_freeBufferAligned(node);
            }
        }
        VOXOsapiHeap_freeStructure(self->list);
    }
    if (self->mutex != nullptr) {
        VOXOsapiSemaphore_delete(self->mutex);
    }
    VOXOsapiHeap_freeStructure(self);
    return DDS_BOOLEAN_TRUE;
}

// Reports success without doing anything when the registry is not thread safe, so callers can use
// one code path for both kinds.
DDS_Boolean DDS_Registry_lock(struct DDS_Registry *self)
{
    if (!self->configuration.threadSafe) {
        return DDS_BOOLEAN_TRUE;
    }
    DDSLog_message(VOX_LOG_BIT_LOCAL, DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_REGISTRY_LOCKING_FROM_STATE);
    return VOXOsapiSemaphore_take(self->mutex, nullptr) == VOX_OSAPI_SEMAPHORE_STATUS_OK ? DDS_BOOLEAN_TRUE
                                                                                         : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_Registry_unlock(struct DDS_Registry *self)
{
    if (!self->configuration.threadSafe) {
        return DDS_BOOLEAN_TRUE;
    }
    DDSLog_message(VOX_LOG_BIT_LOCAL, DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_REGISTRY_UNLOCKING_FROM_STATE);
    return VOXOsapiSemaphore_give(self->mutex) == VOX_OSAPI_SEMAPHORE_STATUS_OK ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Search, creation and insertion happen under one hold of the lock, so two threads asserting the
// same new name end up sharing one object. The create function therefore runs with the lock held.
// When the record already exists, the create and finalize arguments are ignored and those of the
// first caller stay in force.
void *DDS_Registry_assertRecord(DDS_Long *status, struct DDS_Registry *self, const char *name,
                                DDS_RegistryCreateFunction create, void *createParam,
                                DDS_RegistryFinalizeFunction finalize, void *finalizeParam)
{
    setStatus(status, DDS_REGISTRY_STATUS_REFUSED);
    if (self == nullptr || name == nullptr || create == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : name == nullptr ? "name" : "create function");
        return nullptr;
    }
    const size_t length = std::strlen(name);
    // The limit leaves out the terminating zero: with the default of 128, a name of 128 characters
    // passes and one of 129 is refused.
    if (length > static_cast<size_t>(self->configuration.maxNameLength)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "name length too long");
        return nullptr;
    }
    if (!lockLogged(self)) {
        return nullptr;
    }
    void *object = nullptr;
    DDS_RegistryRecord *record = search(self, name);
    if (record != nullptr) {
        ++record->refCount;
        object = record->userObject;
        setStatus(status, DDS_REGISTRY_STATUS_OK);
    } else {
        const DDS_Long maxRecords = self->configuration.recordPoolProperty[1];
        void *buffer = nullptr;
        // A negative maximum means no limit. With a maximum of 2 and two records in the list, 2 <
        // 2 is false, so a third name is refused before memory is requested.
        if ((maxRecords < 0 || static_cast<DDS_Long>(self->list->count) < maxRecords) &&
            VOXOsapiHeap_allocateBufferAligned(&buffer, sizeof(DDS_RegistryRecord) + length + 1, static_cast<int>(alignof(DDS_RegistryRecord)))) {
            record = static_cast<DDS_RegistryRecord *>(buffer);
            std::memset(static_cast<void *>(&record->node), 0, sizeof(record->node));
            record->node.userData = record;
            // The name lives in the same block, directly behind the record: "abc" takes 4 more
            // bytes there, counting the terminator. One free releases both.
            record->name = reinterpret_cast<char *>(record + 1);
            std::memcpy(record->name, name, length + 1);
            record->userObject = create(name, createParam);
            // This first reference belongs to the caller, who gives it back with
            // DDS_Registry_releaseRecord.
            record->refCount = 1;
            record->finalizeFunction = finalize;
            record->finalizeParam = finalizeParam;
            // The record joins the list once its fields are filled in, at the front, so later
            // searches meet the newest names first.
            ZIZOInlineList_addNodeToFront(self->list, &record->node);
            object = record->userObject;
            setStatus(status, DDS_REGISTRY_STATUS_OK);
        } else {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_OUT_OF_RESOURCES_s, "dds registry record");
        }
    }
    unlockLogged(self);
    return object;
}

// NOT_FOUND is set at the start and is also what a bad parameter or a failed lock reports.
void *DDS_Registry_findRecord(DDS_Long *status, struct DDS_Registry *self, const char *name)
{
    setStatus(status, DDS_REGISTRY_STATUS_NOT_FOUND);
    if (self == nullptr || name == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "name");
        return nullptr;
    }
    if (!lockLogged(self)) {
        return nullptr;
    }
    void *object = nullptr;
    DDS_RegistryRecord *record = search(self, name);
    if (record != nullptr) {
        // Counted while the lock is held, so a release on another thread cannot finalize the
        // object between the lookup and the caller's use of it.
        ++record->refCount;
        object = record->userObject;
        if (object != nullptr) {
            setStatus(status, DDS_REGISTRY_STATUS_OK);
        }
    } else {
        DDSLog_message(VOX_LOG_BIT_LOCAL, DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_REGISTRY_RECORD_NOT_FOUND_s, name);
    }
    unlockLogged(self);
    return object;
}

// Dropping the last reference finalizes, unlinks and frees the record under a single hold of the
// lock, so no other locked operation sees it half removed.
DDS_Long DDS_Registry_releaseRecord(struct DDS_Registry *self, const char *name)
{
    if (self == nullptr || name == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "name");
        return DDS_REGISTRY_STATUS_NOT_FOUND;
    }
    if (!lockLogged(self)) {
        return DDS_REGISTRY_STATUS_NOT_FOUND;
    }
    DDS_Long result = DDS_REGISTRY_STATUS_NOT_FOUND;
    DDS_RegistryRecord *record = search(self, name);
    if (record != nullptr) {
        result = DDS_REGISTRY_STATUS_OK;
        // A record asserted once and found once has a count of 2: the first release leaves 1 and
        // keeps it, the second reaches 0 and removes it.
        if (--record->refCount == 0) {
            if (record->finalizeFunction != nullptr) {
                // Runs with the lock held and the record still in the list. It receives the
                // record's own copy of the name, which is freed a few lines below, so the function
                // must not keep that pointer.
                record->finalizeFunction(record->name, record->userObject, record->finalizeParam);
            }
            // The list node is part of the record's memory, so it has to be unlinked before that
            // memory is freed.
            ZIZOInlineList_removeNode(self->list, &record->node);
            VOXOsapiHeap_freeBufferAligned(record);
        }
    }
    unlockLogged(self);
    return result;
}

// A linear, case-sensitive search. Lengths are compared before bytes, so "ab" does not match
// "abc".
struct DDS_RegistryRecord *DDS_Registry_searchList(const struct ZIZOInlineList *list, const char *name)
{
    if (list == nullptr || name == nullptr || list->count == 0) {
        return nullptr;
    }
    const size_t length = std::strlen(name);
    ZIZOInlineListUserDataNode *node = ZIZOInlineList_getFirst(list);
    for (uint32_t i = 0; i < list->count && node != nullptr; ++i, node = node->next) {
        // The cast holds because the node is the first member of DDS_RegistryRecord; moving that
        // member would break it.
        auto *record = reinterpret_cast<DDS_RegistryRecord *>(node);
        if (std::strlen(record->name) == length && std::memcmp(record->name, name, length) == 0) {
            return record;
        }
    }
    return nullptr;
}

// Returns the factory's own pointer, not a copy; the registry still belongs to the factory.
struct DDS_Registry *DDS_DomainParticipantFactory_get_registry(DDS_DomainParticipantFactory *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return self->registry;
}

}  // extern "C"
