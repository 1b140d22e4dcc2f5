/* A small locked table of reference-counted records, each named and holding one user object that a
 * caller-supplied function makes on first use and another finalizes when the last reference goes.
 * Independent users inside one process share an object by name through it; each participant
 * factory owns one. */
#ifndef redevadi_domain_dds_c_registry_h
#define redevadi_domain_dds_c_registry_h

#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/domain/dds_c_domain_participant_factory.h"
#include "zizo/zizo_inline_list.h"

struct DDS_RegistryConfiguration {
    DDS_Long maxNameLength;             /* longest accepted name, in characters */
    DDS_Long threadSafe;                /* 0: no mutex; the caller serializes every access */
    DDS_Long recordPoolProperty[7];     /* initial records, maximum records (-1: no maximum), growth, ... */
    DDS_Long mutexProperty[2];
};

/* Names up to 128 characters, a mutex, no maximum number of records. */
#define DDS_REGISTRY_CONFIGURATION_INITIALIZER {128, 1, {2, -1, -1, 0, 0, 0, 0}, {0, 0}}

typedef void *(*DDS_RegistryCreateFunction)(const char *name, void *param);
typedef void (*DDS_RegistryFinalizeFunction)(const char *name, void *userObject, void *param);

struct VOXOsapiSemaphore;
struct ZIZOInlineList;

/* One named record; its list node comes first, so a node of the registry's list is its record. */
struct DDS_RegistryRecord {
    struct ZIZOInlineListUserDataNode node;
    char *name;                              /* the record's own copy, right after the record */
    void *userObject;
    DDS_Long refCount;
    DDS_RegistryFinalizeFunction finalizeFunction;
    void *finalizeParam;
};

struct DDS_Registry {
    struct ZIZOInlineList *list;
    struct DDS_RegistryConfiguration configuration;
    struct VOXOsapiSemaphore *mutex;         /* NULL when not thread safe */
};

/* Out status of the operations below. */
#define DDS_REGISTRY_STATUS_REFUSED   0
#define DDS_REGISTRY_STATUS_OK        1
#define DDS_REGISTRY_STATUS_NOT_FOUND 2

DDS_EXTERN_C_BEGIN

/* The configuration of new registries unless the internal defaults name another. */
extern DDSCDllVariable const struct DDS_RegistryConfiguration DDS_INTERNAL_REGISTRY_CONFIGURATION_DEFAULT;
/* Former name of the same record. */
#define DDS_g_internalRegistryConfigurationDefault DDS_INTERNAL_REGISTRY_CONFIGURATION_DEFAULT

/* status (may be NULL): 1 made, 0 failed. */
DDSCDllExport struct DDS_Registry *DDS_Registry_new(DDS_Long *status, const struct DDS_RegistryConfiguration *config);
/* TRUE; NULL accepted. Records still present are not finalized (logged). */
DDSCDllExport DDS_Boolean DDS_Registry_delete(struct DDS_Registry *self);
/* The object of the named record, made with create(name, createParam) when there is none; one
 * reference more. status 1, or 0 (name too long, no room). */
DDSCDllExport void *DDS_Registry_assertRecord(DDS_Long *status, struct DDS_Registry *self, const char *name,
                                             DDS_RegistryCreateFunction create, void *createParam,
                                             DDS_RegistryFinalizeFunction finalize, void *finalizeParam);
/* The object of an existing record, one reference more; status 1, or 2 (none, or a NULL object). */
DDSCDllExport void *DDS_Registry_findRecord(DDS_Long *status, struct DDS_Registry *self, const char *name);
/* One reference less (the last finalizes the record): 1, or 2 when there is no such record. */
DDSCDllExport DDS_Long DDS_Registry_releaseRecord(struct DDS_Registry *self, const char *name);
/* TRUE on success. */
DDSCDllExport DDS_Boolean DDS_Registry_lock(struct DDS_Registry *self);
DDSCDllExport DDS_Boolean DDS_Registry_unlock(struct DDS_Registry *self);
/* The record of a registry's list with exactly that name, or NULL; takes no lock (the caller holds
 * the registry's). */
DDSCDllExport struct DDS_RegistryRecord *DDS_Registry_searchList(const struct ZIZOInlineList *list, const char *name);

/* The factory's registry; NULL (logged) for a NULL factory. */
DDSCDllExport struct DDS_Registry *DDS_DomainParticipantFactory_get_registry(DDS_DomainParticipantFactory *self);

DDS_EXTERN_C_END

#endif
