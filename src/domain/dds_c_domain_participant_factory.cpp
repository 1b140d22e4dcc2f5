/* The participant factory singleton, as far as conditions, wait sets and entity heads use it: its
 * reference on the process globals, the calling thread's worker, exclusive areas and the
 * entity-listener hooks. */
#include "domain/dds_c_domain_participant_factory_impl.h"

#include <atomic>
#include <cstring>

#include "common/dds_c_domain_participant_globals.h"
#include "common/dds_log.h"
#include "osapi/osapi_heap.h"
#include "osapi/osapi_semaphore.h"
#include "zizo/zizo_worker.h"

namespace {

std::atomic<DDS_DomainParticipantFactory *> g_instance {nullptr};

}  // namespace

extern "C" {

DDS_DomainParticipantFactory *DDS_DomainParticipantFactory_get_instance(void)
{
    DDS_DomainParticipantFactory *factory = g_instance.load(std::memory_order_acquire);
    if (factory != nullptr) {
        return factory;
    }
    if (!VOXOsapi_global_lock()) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_MUTEX_TAKE_FAILURE);
        return nullptr;
    }
    factory = g_instance.load(std::memory_order_relaxed);
    if (factory == nullptr) {
        if (!VOXOsapiHeap_allocateStructure(&factory, struct DDS_DomainParticipantFactoryImpl)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_s, "participant factory");
        } else {
            std::memset(factory, 0, sizeof(*factory));
            if (DDS_DomainParticipantGlobals_initializeI(DDS_DomainParticipantGlobals_get_instanceI(),
                                                         DDS_BOOLEAN_FALSE) != DDS_RETCODE_OK) {
                DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_s, "participant globals");
                VOXOsapiHeap_freeStructure(factory);
                factory = nullptr;
            } else {
                g_instance.store(factory, std::memory_order_release);
            }
        }
    }
    if (!VOXOsapi_global_unlock()) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_MUTEX_GIVE_FAILURE);
    }
    return factory;
}

DDS_ReturnCode_t DDS_DomainParticipantFactory_finalize_instance(void)
{
    if (!VOXOsapi_global_lock()) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_MUTEX_TAKE_FAILURE);
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    DDS_DomainParticipantFactory *factory = g_instance.load(std::memory_order_relaxed);
    if (factory != nullptr) {
        g_instance.store(nullptr, std::memory_order_release);
        VOXOsapiHeap_freeStructure(factory);
        if (DDS_DomainParticipantGlobals_finalizeI(DDS_DomainParticipantGlobals_get_instanceI(), DDS_BOOLEAN_FALSE,
                                                   DDS_BOOLEAN_FALSE) != 0) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_FINALIZE_FAILURE_s, "DomainParticipant globals");
            result = DDS_RETCODE_ERROR;
        }
    }
    if (!VOXOsapi_global_unlock()) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_MUTEX_GIVE_FAILURE);
        result = DDS_RETCODE_ERROR;
    }
    return result;
}

DDS_ReturnCode_t DDS_DomainParticipantFactory_set_entity_listener(DDS_DomainParticipantFactory *self,
                                                                  const struct DDS_EntityListener *listener)
{
    if (self == nullptr || listener == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "listener");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    self->entityListener = *listener;
    return DDS_RETCODE_OK;
}

struct DDS_EntityListener *DDS_DomainParticipantFactory_get_entity_listener(DDS_DomainParticipantFactory *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return &self->entityListener;
}

struct ZIZOWorkerFactory *DDS_DomainParticipantFactory_get_worker_factoryI(DDS_DomainParticipantFactory *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_GET_FAILURE_s, "factory instance");
        return nullptr;
    }
    ZIZOWorkerFactory *workerFactory = DDS_DomainParticipantGlobals_initializeWorkerFactoryI(
            DDS_DomainParticipantGlobals_get_instanceI(), nullptr, nullptr);
    if (workerFactory != nullptr) {
        std::atomic_ref<DDS_Boolean>(self->workerFactoryUsed).store(DDS_BOOLEAN_TRUE, std::memory_order_relaxed);
    }
    return workerFactory;
}

struct ZIZOWorker *DDS_DomainParticipantFactory_get_workerI(DDS_DomainParticipantFactory *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_GET_FAILURE_s, "factory instance");
        return nullptr;
    }
    if (DDS_DomainParticipantFactory_get_worker_factoryI(self) == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_INIT_FAILURE_s, "worker factory");
        return nullptr;
    }
    return DDS_DomainParticipantGlobals_get_worker_per_threadI(DDS_DomainParticipantGlobals_get_instanceI());
}

struct ZIZOExclusiveArea *DDS_DomainParticipantFactory_create_EA(DDS_DomainParticipantFactory *self, DDS_Long level,
                                                                 const char *name)
{
    ZIZOWorkerFactory *workerFactory = DDS_DomainParticipantFactory_get_worker_factoryI(self);
    if (workerFactory == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_s, "worker factory");
        return nullptr;
    }
    ZIZOExclusiveArea *ea = ZIZOWorkerFactory_createExclusiveAreaEx(workerFactory, level, name);
    if (ea == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_ss, "EA: ",
                         name != nullptr ? name : "UNNAMED_EA");
    }
    return ea;
}

DDS_ReturnCode_t DDS_DomainParticipantFactory_destroy_EA(DDS_DomainParticipantFactory *, struct ZIZOExclusiveArea *ea)
{
    if (ea == nullptr) {
        return DDS_RETCODE_OK;
    }
    ZIZOWorkerFactory *workerFactory = DDS_DomainParticipantGlobals_get_worker_factoryI();
    if (workerFactory == nullptr || !ZIZOWorkerFactory_destroyExclusiveArea(workerFactory, ea)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_DESTRUCTION_FAILURE_s, "exclusive area");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

}  // extern "C"
