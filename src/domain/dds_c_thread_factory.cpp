/* The default thread factory, the adapter that presents a DDS_ThreadFactory to the core, and the
 * participant factory's current thread factory. */
#include "redevadi/domain/dds_c_thread_factory.h"

#include "common/dds_log.h"
#include "domain/dds_c_domain_participant_factory_impl.h"
#include "osapi/osapi_heap.h"
#include "osapi/osapi_thread.h"

extern "C" {

// A marker that DDS_DomainParticipantFactory_set_thread_factory recognizes by its address. Its
// function pointers are null, so a copy of it is refused there as an incomplete factory.
const struct DDS_ThreadFactory DDS_THREAD_FACTORY_USE_DEFAULT = {nullptr, nullptr, nullptr};

// Makes an adapter on the heap, to be released with DDS_ThreadFactoryAdapter_delete. Both
// functions are checked here because DDS_ThreadFactoryAdapter_initialize tests the factory pointer
// alone.
struct DDS_ThreadFactoryAdapter *DDS_ThreadFactoryAdapter_fromThreadFactory(const struct DDS_ThreadFactory *thread_factory)
{
    if (thread_factory == nullptr || thread_factory->create_thread == nullptr ||
        thread_factory->delete_thread == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "thread_factory");
        return nullptr;
    }
    DDS_ThreadFactoryAdapter *self = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&self, struct DDS_ThreadFactoryAdapter)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_OUT_OF_RESOURCES_s, "DDS_ThreadFactoryAdapter");
        return nullptr;
    }
    if (!DDS_ThreadFactoryAdapter_initialize(self, thread_factory)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_INIT_FAILURE_s, "DDS_ThreadFactoryAdapter object");
        // The failed initialize has left no core factory behind, so the bare structure is what
        // remains to be freed.
        VOXOsapiHeap_freeStructure(self);
        return nullptr;
    }
    return self;
}

// Links the two sides: the core gets a factory whose callbacks are this adapter's functions, and
// the adapter keeps a copy of the user's factory for those callbacks to call.
DDS_Boolean DDS_ThreadFactoryAdapter_initialize(struct DDS_ThreadFactoryAdapter *self,
                                                const struct DDS_ThreadFactory *thread_factory)
{
    if (self == nullptr || thread_factory == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "thread_factory");
        return DDS_BOOLEAN_FALSE;
    }
    // Both members get a defined value first, because the failure path below runs finalize, which
    // reads osapiFactory.
    self->osapiFactory = nullptr;
    self->userFactory = DDS_ThreadFactory {nullptr, nullptr, nullptr};
    // The adapter passes itself as the user object, and the callbacks find it again through that
    // pointer. It must stay at this address for as long as the core factory is in use.
    self->osapiFactory =
            VOXOsapiThreadFactory_new(DDS_ThreadFactoryAdapter_createThread, DDS_ThreadFactoryAdapter_deleteThread, self);
    if (self->osapiFactory == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_CREATE_FAILURE_s, "VOXOsapiThreadFactory");
        DDS_ThreadFactoryAdapter_finalize(self);
        return DDS_BOOLEAN_FALSE;
    }
    // Copies the three pointers, not what factory_data points to, so that data has to outlive the
    // adapter. Until this line runs, the callbacks would find null functions and refuse.
    self->userFactory = *thread_factory;
    return DDS_BOOLEAN_TRUE;
}

// Clearing the pointer after the delete makes a second call harmless. The user's factory is not
// touched, since the adapter holds a mere copy of its pointers.
void DDS_ThreadFactoryAdapter_finalize(struct DDS_ThreadFactoryAdapter *self)
{
    if (self != nullptr && self->osapiFactory != nullptr) {
        VOXOsapiThreadFactory_delete(self->osapiFactory);
        self->osapiFactory = nullptr;
    }
}

// The core factory goes first because its user object points at the adapter that is freed next.
void DDS_ThreadFactoryAdapter_delete(struct DDS_ThreadFactoryAdapter *self)
{
    if (self == nullptr) {
        return;
    }
    DDS_ThreadFactoryAdapter_finalize(self);
    VOXOsapiHeap_freeStructure(self);
}

// The way from the core to the user: the separate priority, options, stack size and CPU set are
// packed into a DDS_ThreadSettings_t, and the user's create_thread is called with it. Its result
// is returned unchanged; null also stands for a failure found here.
void *DDS_ThreadFactoryAdapter_createThread(struct VOXOsapiThreadFactory *factory, const char *name, int priority,
                                           int options, int stack_size, const struct VOXOsapiCpuBitmap *cpu_set,
                                           DDS_ThreadFactory_OnSpawnedMethod routine, void *param)
{
    auto *self = static_cast<DDS_ThreadFactoryAdapter *>(VOXOsapiThreadFactory_getUserObject(factory));
    if (self == nullptr || self->userFactory.create_thread == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "factory");
        return nullptr;
    }
    DDS_ThreadSettings_t settings;
    // Initialized before any member is set, since the finalize at the end runs whether or not the
    // CPU list could be converted. The settings end with this call, so a user factory must copy
    // what it wants to keep.
    DDS_ThreadSettings_t_initialize(&settings);
    settings.priority = priority;
    settings.mask = options;
    settings.stack_size = stack_size;
    void *thread = nullptr;
    // A null CPU set leaves the list as initialize made it. A failed conversion skips the user's
    // function but still reaches the finalize below.
    if (cpu_set != nullptr && DDS_ThreadSettings_CpuListFromBitmap(cpu_set, &settings) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "convert CPU list from CPU bit map");
    } else {
        thread = self->userFactory.create_thread(self->userFactory.factory_data, name, &settings, routine, param);
    }
    DDS_ThreadSettings_t_finalize(&settings);
    return thread;
}

// Passes the handle on as it is, so it should be one that this factory's create_thread returned.
void DDS_ThreadFactoryAdapter_deleteThread(struct VOXOsapiThreadFactory *factory, void *thread)
{
    auto *self = static_cast<DDS_ThreadFactoryAdapter *>(VOXOsapiThreadFactory_getUserObject(factory));
    if (self == nullptr || self->userFactory.delete_thread == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "factory");
        return;
    }
    self->userFactory.delete_thread(self->userFactory.factory_data, thread);
}

// The result is borrowed: the adapter still owns it, and it is gone once the adapter is finalized.
struct VOXOsapiThreadFactory *DDS_ThreadFactoryAdapter_asOsapiFactory(struct DDS_ThreadFactoryAdapter *self)
{
    return self != nullptr ? self->osapiFactory : nullptr;
}

// Wraps the core's default factory as a DDS_ThreadFactory by storing it in factory_data, where the
// two DDS_ThreadFactoryDefault functions expect it. Release the result with
// DDS_ThreadFactoryAdapter_deleteDefaultFactory.
struct DDS_ThreadFactory *DDS_ThreadFactoryAdapter_createDefaultFactory(void)
{
    DDS_ThreadFactory *self = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&self, struct DDS_ThreadFactory)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_OUT_OF_RESOURCES_s, "default thread factory");
        return nullptr;
    }
    self->factory_data = VOXOsapiThreadFactory_newDefault();
    if (self->factory_data == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_CREATE_FAILURE_s, "default thread factory");
        VOXOsapiHeap_freeStructure(self);
        return nullptr;
    }
    self->create_thread = DDS_ThreadFactoryDefault_createThread;
    self->delete_thread = DDS_ThreadFactoryDefault_deleteThread;
    return self;
}

// Treats factory_data as a core thread factory, so it must be given a factory made by
// DDS_ThreadFactoryAdapter_createDefaultFactory, not a user's own.
void DDS_ThreadFactoryAdapter_deleteDefaultFactory(struct DDS_ThreadFactory *self)
{
    if (self == nullptr) {
        return;
    }
    if (self->factory_data != nullptr) {
        VOXOsapiThreadFactory_delete(static_cast<VOXOsapiThreadFactory *>(self->factory_data));
    }
    VOXOsapiHeap_freeStructure(self);
}

// The way back from DDS settings to the core: the CPU list becomes a bitmap, and the other
// settings are unpacked into separate arguments. factory_data must be the core factory that the
// default factory was made with.
void *DDS_ThreadFactoryDefault_createThread(void *factory_data, const char *thread_name,
                                           const struct DDS_ThreadSettings_t *settings,
                                           DDS_ThreadFactory_OnSpawnedMethod routine, void *routine_param)
{
    if (factory_data == nullptr || settings == nullptr || routine == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s,
                         factory_data == nullptr ? "factory_data" : settings == nullptr ? "settings" : "routine");
        return nullptr;
    }
    VOXOsapiCpuBitmap cpuSet {};
    // A CPU list that cannot be converted stops the call, so no thread starts with a different CPU
    // set than the one asked for.
    if (DDS_ThreadSettings_cpuListToBitmap(&cpuSet, settings) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "DDS_ThreadSettings_cpuListToBitmap");
        return nullptr;
    }
    return VOXOsapiThreadFactory_createThread(static_cast<VOXOsapiThreadFactory *>(factory_data), thread_name,
                                              settings->priority, static_cast<int>(settings->mask),
                                              settings->stack_size, &cpuSet, routine, routine_param);
}

void DDS_ThreadFactoryDefault_deleteThread(void *factory_data, void *thread)
{
    if (factory_data == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "factory_data");
        return;
    }
    VOXOsapiThreadFactory_destroyThread(static_cast<VOXOsapiThreadFactory *>(factory_data), thread);
}

// Returns a copy taken under the factory's lock, so its three pointers come from the same set
// call. Three nulls mean failure.
struct DDS_ThreadFactory DDS_DomainParticipantFactory_get_thread_factory(DDS_DomainParticipantFactory *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_ThreadFactory {nullptr, nullptr, nullptr};
    }
    if (DDS_DomainParticipantFactory_lockI(self) != 0) {
        return DDS_ThreadFactory {nullptr, nullptr, nullptr};
    }
    const DDS_ThreadFactory copy = self->threadFactory;
    DDS_DomainParticipantFactory_unlockI(self);
    return copy;
}

// Gives the built-in factory, whichever factory is currently set.
struct DDS_ThreadFactory DDS_DomainParticipantFactory_get_default_thread_factory(DDS_DomainParticipantFactory *self)
{
    if (self == nullptr || self->defaultThreadFactory == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_ThreadFactory {nullptr, nullptr, nullptr};
    }
    return *self->defaultThreadFactory;
}

// Replaces the factory's current thread factory under its lock; a refused argument leaves the
// previous one in place.
DDS_ReturnCode_t DDS_DomainParticipantFactory_set_thread_factory(DDS_DomainParticipantFactory *self,
                                                                 const struct DDS_ThreadFactory *thread_factory)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (DDS_DomainParticipantFactory_lockI(self) != 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_MUTEX_TAKE_FAILURE);
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    // Null and the marker both restore the default. The marker is compared by address because its
    // null members would look like an incomplete factory to the next test.
    if (thread_factory == nullptr || thread_factory == &DDS_THREAD_FACTORY_USE_DEFAULT) {
        self->threadFactory = *self->defaultThreadFactory;
    } else if (thread_factory->create_thread != nullptr && thread_factory->delete_thread != nullptr) {
        // The structure is copied, so the caller's may go away, but whatever its factory_data
        // points to must stay valid.
        self->threadFactory = *thread_factory;
    } else {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s,
                         "thread_factory. All the operations in the DDS_ThreadFactory interface must be implemented");
        result = DDS_RETCODE_BAD_PARAMETER;
    }
    // Reached by the accepted and the refused case alike, so the lock is given back in both. A
    // failed give outranks the result found above.
    if (DDS_DomainParticipantFactory_unlockI(self) != 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_MUTEX_GIVE_FAILURE);
        return DDS_RETCODE_ERROR;
    }
    return result;
}

}  // extern "C"
