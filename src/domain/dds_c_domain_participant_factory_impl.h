/* Factory services used inside the library: the calling thread's worker and exclusive areas of the
 * process worker factory. */
#ifndef redevadi_domain_dds_c_domain_participant_factory_impl_h
#define redevadi_domain_dds_c_domain_participant_factory_impl_h

#include "redevadi/domain/dds_c_domain_participant_factory.h"

struct ZIZOWorker;
struct ZIZOWorkerFactory;
struct ZIZOExclusiveArea;

struct DDS_DomainParticipantFactoryImpl {
    struct DDS_EntityListener entityListener;
    DDS_Boolean workerFactoryUsed;      /* the worker factory was asked for through this factory */
};

DDS_EXTERN_C_BEGIN

/* The process worker factory, created when it does not exist yet; NULL on failure. */
DDSCDllExport struct ZIZOWorkerFactory *DDS_DomainParticipantFactory_get_worker_factoryI(
        DDS_DomainParticipantFactory *self);
/* The calling thread's worker (creating the worker factory and the worker when needed), or NULL. */
DDSCDllExport struct ZIZOWorker *DDS_DomainParticipantFactory_get_workerI(DDS_DomainParticipantFactory *self);
/* A named exclusive area of the given level in the process worker factory, or NULL. */
DDSCDllExport struct ZIZOExclusiveArea *DDS_DomainParticipantFactory_create_EA(
        DDS_DomainParticipantFactory *self, DDS_Long level, const char *name);
/* Destroys an area made by DDS_DomainParticipantFactory_create_EA; NULL is ignored. OK, or ERROR
 * when the core refuses (the area is held). */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantFactory_destroy_EA(
        DDS_DomainParticipantFactory *self, struct ZIZOExclusiveArea *ea);

DDS_EXTERN_C_END

#endif
