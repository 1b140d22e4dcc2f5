/* Thread factories: an application can supply the threads the libraries start (event, receive and
 * the like) through a DDS_ThreadFactory. The participant factory hands its current thread factory
 * to the participants it creates afterwards; the default one starts the core's own threads, with
 * their names, priorities and CPU sets applied where the system allows (refusals are logged and
 * the thread starts without them). */
#ifndef redevadi_dds_c_thread_factory_h
#define redevadi_dds_c_thread_factory_h

#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_domain_fwd.h"
#include "redevadi/qos/dds_c_qos_thread.h"

typedef void *(*DDS_ThreadFactory_OnSpawnedMethod)(void *thread_param);
/* Returns an opaque thread handle, NULL on failure. */
typedef void *(*DDS_ThreadFactory_CreateThreadFunction)(void *factory_data, const char *thread_name,
                                                        const struct DDS_ThreadSettings_t *settings,
                                                        DDS_ThreadFactory_OnSpawnedMethod routine,
                                                        void *routine_param);
/* Waits for the thread to end and releases it. */
typedef void (*DDS_ThreadFactory_DeleteThreadFunction)(void *factory_data, void *thread);

struct DDS_ThreadFactory {
    void *factory_data;
    DDS_ThreadFactory_CreateThreadFunction create_thread;
    DDS_ThreadFactory_DeleteThreadFunction delete_thread;
};
typedef struct DDS_ThreadFactory DDS_ThreadFactory;

struct VOXOsapiThreadFactory;
struct VOXOsapiCpuBitmap;

/* Presents a DDS_ThreadFactory to the core as one of its thread factories. */
struct DDS_ThreadFactoryAdapter {
    struct VOXOsapiThreadFactory *osapiFactory;   /* the core's factory; its user object is the adapter */
    struct DDS_ThreadFactory userFactory;         /* a copy of the wrapped record */
};

DDS_EXTERN_C_BEGIN

/* Stands for the default thread factory in DDS_DomainParticipantFactory_set_thread_factory
 * (compared by address). */
extern DDSCDllVariable const struct DDS_ThreadFactory DDS_THREAD_FACTORY_USE_DEFAULT;

/* A copy of the thread factory new participants use (all zero for a NULL factory). */
DDSCDllExport struct DDS_ThreadFactory DDS_DomainParticipantFactory_get_thread_factory(
        DDS_DomainParticipantFactory *self);
/* NULL or &DDS_THREAD_FACTORY_USE_DEFAULT: the default one. BAD_PARAMETER, nothing changed, when
 * a function of the record is NULL. Reaches only participants created afterwards. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantFactory_set_thread_factory(
        DDS_DomainParticipantFactory *self, const struct DDS_ThreadFactory *thread_factory);
DDSCDllExport struct DDS_ThreadFactory DDS_DomainParticipantFactory_get_default_thread_factory(
        DDS_DomainParticipantFactory *self);

DDSCDllExport struct DDS_ThreadFactoryAdapter *DDS_ThreadFactoryAdapter_fromThreadFactory(
        const struct DDS_ThreadFactory *thread_factory);
DDSCDllExport void DDS_ThreadFactoryAdapter_delete(struct DDS_ThreadFactoryAdapter *self);
/* Fills a caller's adapter record: a new core factory over it and a copy of thread_factory. FALSE
 * (logged, the record finalized) when the core factory cannot be made. */
DDSCDllExport DDS_Boolean DDS_ThreadFactoryAdapter_initialize(struct DDS_ThreadFactoryAdapter *self,
                                                              const struct DDS_ThreadFactory *thread_factory);
/* Deletes the core factory of the record, if any. */
DDSCDllExport void DDS_ThreadFactoryAdapter_finalize(struct DDS_ThreadFactoryAdapter *self);
/* The core factory's functions: the wrapped record's create_thread with the core's priority, kind
 * mask, stack size and CPU set as thread settings, and its delete_thread. */
DDSCDllExport void *DDS_ThreadFactoryAdapter_createThread(struct VOXOsapiThreadFactory *factory, const char *name,
                                                         int priority, int options, int stack_size,
                                                         const struct VOXOsapiCpuBitmap *cpu_set,
                                                         DDS_ThreadFactory_OnSpawnedMethod routine, void *param);
DDSCDllExport void DDS_ThreadFactoryAdapter_deleteThread(struct VOXOsapiThreadFactory *factory, void *thread);
/* The core thread factory that calls the wrapped DDS_ThreadFactory. */
DDSCDllExport struct VOXOsapiThreadFactory *DDS_ThreadFactoryAdapter_asOsapiFactory(
        struct DDS_ThreadFactoryAdapter *self);
/* The default thread factory record (the core's default factory inside), or NULL. */
DDSCDllExport struct DDS_ThreadFactory *DDS_ThreadFactoryAdapter_createDefaultFactory(void);
DDSCDllExport void DDS_ThreadFactoryAdapter_deleteDefaultFactory(struct DDS_ThreadFactory *self);
DDSCDllExport void *DDS_ThreadFactoryDefault_createThread(void *factory_data, const char *thread_name,
                                                         const struct DDS_ThreadSettings_t *settings,
                                                         DDS_ThreadFactory_OnSpawnedMethod routine,
                                                         void *routine_param);
DDSCDllExport void DDS_ThreadFactoryDefault_deleteThread(void *factory_data, void *thread);

DDS_EXTERN_C_END

#endif
