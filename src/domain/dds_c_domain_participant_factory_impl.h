/* The participant factory record and the factory services used inside the library: the factory
 * mutex, the live-participant counter, the calling thread's worker and exclusive areas of the
 * process worker factory. */
#ifndef redevadi_domain_dds_c_domain_participant_factory_impl_h
#define redevadi_domain_dds_c_domain_participant_factory_impl_h

#include "redevadi/domain/dds_c_domain_participant_factory.h"
#include "redevadi/domain/dds_c_domain_participant_factory_qos.h"
#include "redevadi/domain/dds_c_thread_factory.h"

struct ZIZOWorker;
struct ZIZOWorkerFactory;
struct ZIZOExclusiveArea;
struct VOXOsapiSemaphore;
struct DDS_Registry;
struct DDS_QosProvider;
struct DDS_DomainParticipantQos;
struct DDS_DomainParticipantFactoryNode;

/* The participants of the factory, newest first; guarded by the factory mutex. */
struct DDS_DomainParticipantFactoryParticipants {
    struct DDS_DomainParticipantFactoryNode *head;
    struct DDS_DomainParticipantFactoryNode *tail;
    DDS_Long count;
};

/* The factory's thread hooks: called by a participant's database thread when it starts and stops,
 * with the thread's worker. */
struct DDS_DomainParticipantFactoryThreadListener {
    void (*on_started)(void *param, struct ZIZOWorker *worker);
    void *on_started_param;
    void (*on_stopped)(void *param, struct ZIZOWorker *worker);
    void *on_stopped_param;
};

/* Set by a layered library: called when the core finalizes an entity record of an application's
 * entity, one {callback, data} pair per kind in this order: topic, content-filtered topic, flow
 * controller, publisher, subscriber, data reader, data writer, read condition, topic query. */
typedef void (*DDS_DomainParticipantFactoryFinalizeCallback)(void *data, void *entity, void *argument);
struct DDS_DomainParticipantFactoryFinalizePair {
    DDS_DomainParticipantFactoryFinalizeCallback callback;
    void *data;
};
#define DDS_FACTORY_FINALIZE_TOPIC 0
#define DDS_FACTORY_FINALIZE_CONTENT_FILTERED_TOPIC 1
#define DDS_FACTORY_FINALIZE_FLOW_CONTROLLER 2
#define DDS_FACTORY_FINALIZE_PUBLISHER 3
#define DDS_FACTORY_FINALIZE_SUBSCRIBER 4
#define DDS_FACTORY_FINALIZE_DATA_READER 5
#define DDS_FACTORY_FINALIZE_DATA_WRITER 6
#define DDS_FACTORY_FINALIZE_READ_CONDITION 7
#define DDS_FACTORY_FINALIZE_TOPIC_QUERY 8
struct DDS_DomainParticipantFactoryFinalizeListener {
    struct DDS_DomainParticipantFactoryFinalizePair pairs[9];
};

/* Three words handed whole to each new participant (what remote endpoints are configured with). */
struct DDS_DomainParticipantFactoryRemoteEndpointConfigListener {
    void *words[3];
};

struct DDS_DomainParticipantFactoryImpl {
    DDS_Long participantCount;          /* live participants; atomic (release on change, acquire on read) */
    struct DDS_DomainParticipantFactoryQos qos;
    struct VOXOsapiSemaphore *mutex;    /* the factory mutex */
    struct DDS_EntityListener entityListener;
    DDS_Boolean workerFactoryUsed;      /* the worker factory was asked for through this factory */
    struct DDS_Registry *registry;      /* named records shared inside the process */
    struct DDS_ThreadFactory threadFactory;             /* what new participants start threads with */
    struct DDS_ThreadFactory *defaultThreadFactory;     /* the core's own threads */
    struct DDS_DomainParticipantFactoryParticipants participantList;
    struct DDS_DomainParticipantQos *defaultParticipantQos;   /* what DDS_PARTICIPANT_QOS_DEFAULT means */
    struct DDS_QosProvider *qosProvider;                /* created on the first profile load */
    struct DDS_DomainParticipantFactoryThreadListener *threadListener;   /* NULL: none */
    struct DDS_FactoryXmlPlugin *xmlPlugin;             /* creates participants from XML configurations */
    /* NULL: none. Participants read it through the field's address, so a change reaches those
     * made before it. */
    struct DDS_DomainParticipantFactoryFinalizeListener *finalizeListener;
    struct DDS_DomainParticipantFactoryRemoteEndpointConfigListener remoteEndpointConfigListener;
    DDS_UnsignedLongLong spinPerUsec;   /* busy-wait spins per microsecond; 0 until measured */
    DDS_Boolean spinPerUsecPending;     /* TRUE until the first measurement */
};

DDS_EXTERN_C_BEGIN

/* Take (no time-out) or give the factory mutex: 0 on success, 1 after logging a failure. */
DDSCDllExport int DDS_DomainParticipantFactory_lockI(DDS_DomainParticipantFactory *self);
DDSCDllExport int DDS_DomainParticipantFactory_unlockI(DDS_DomainParticipantFactory *self);
/* Count a participant made or deleted through this factory (finalization refuses while any live). */
DDSCDllExport void DDS_DomainParticipantFactory_add_participantI(DDS_DomainParticipantFactory *self);
DDSCDllExport void DDS_DomainParticipantFactory_remove_participantI(DDS_DomainParticipantFactory *self);
DDSCDllExport DDS_Long DDS_DomainParticipantFactory_get_participant_countI(DDS_DomainParticipantFactory *self);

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

/* The factory's QoS provider, made on first need from the factory QoS's profile policy (takes the
 * factory mutex); NULL (logged) when it cannot be made. */
DDSCDllExport struct DDS_QosProvider *DDS_DomainParticipantFactory_assert_qos_providerI(
        DDS_DomainParticipantFactory *self);

/* The levels of the lock order (zizo/zizo_area_levels.h) as exported constants, for code outside
 * the library that makes areas with DDS_DomainParticipantFactory_create_EA. */
extern DDSCDllVariable const DDS_Long DDS_TABLE_EXCLUSIVE_AREA_LEVEL;
extern DDSCDllVariable const DDS_Long DDS_SUBSCRIBER_EXCLUSIVE_AREA_LEVEL;
extern DDSCDllVariable const DDS_Long DDS_PUBLISHER_EXCLUSIVE_AREA_LEVEL;
extern DDSCDllVariable const DDS_Long DDS_CONDITION_EXCLUSIVE_AREA_LEVEL;
extern DDSCDllVariable const DDS_Long DDS_RECORD_EXCLUSIVE_AREA_LEVEL;
extern DDSCDllVariable const DDS_Long DDS_REMOTE_EXCLUSIVE_AREA_LEVEL;
extern DDSCDllVariable const DDS_Long DDS_BLOCKING_EXCLUSIVE_AREA_LEVEL;
extern DDSCDllVariable const DDS_Long DDS_NETIO_RECEIVER_TABLE_EXCLUSIVE_AREA_LEVEL;
extern DDSCDllVariable const DDS_Long DDS_DATABASE_EXCLUSIVE_AREA_LEVEL;
extern DDSCDllVariable const DDS_Long DDS_WAITSET_EXCLUSIVE_AREA_LEVEL;
/* 1 while the factory singleton exists; written under the process global lock. */
extern DDSCDllVariable DDS_Long gDomainParticipantFactory_initialized;

/* Builds and releases the factory's participant-related members (default participant QoS, QoS
 * provider). 0 on success, 1 after logging a failure. */
DDSCDllExport int DDS_DomainParticipantFactory_initialize_participantsI(DDS_DomainParticipantFactory *self);
DDSCDllExport void DDS_DomainParticipantFactory_finalize_participantsI(DDS_DomainParticipantFactory *self);

/* The registration function stored for a type name, or NULL. Takes the factory mutex. */
DDSCDllExport DDS_DomainParticipantFactory_RegisterTypeFunction DDS_DomainParticipantFactory_find_type_supportI(
        DDS_DomainParticipantFactory *self, const char *type_name);
/* Releases every registration (factory teardown). */
DDSCDllExport void DDS_DomainParticipantFactory_clear_type_supportsI(DDS_DomainParticipantFactory *self);

/* Factory internals offered to layered libraries (nothing inside this library sets them). */
struct VOXOsapiTssFactory;
DDSCDllExport DDS_DomainParticipantFactory *DDS_DomainParticipantFactory_newI(const char *version);
DDSCDllExport struct ZIZOWorker *DDS_DomainParticipantFactory_create_worker_per_threadI(
        DDS_DomainParticipantFactory *self, const char *name);
DDSCDllExport struct VOXOsapiTssFactory *DDS_DomainParticipantFactory_get_tss_factoryI(
        DDS_DomainParticipantFactory *self);
DDSCDllExport DDS_UnsignedLongLong DDS_DomainParticipantFactory_get_spin_per_usec(DDS_DomainParticipantFactory *self);
struct VOXXMLObject;
/* Whether the factory's provider holds loaded profiles (the caller holds the factory mutex). */
DDSCDllExport DDS_Boolean DDS_DomainParticipantFactory_are_profiles_loadedI(DDS_DomainParticipantFactory *self);
/* The root of the QoS provider's loaded documents, NULL while none are loaded (loads nothing). */
DDSCDllExport struct VOXXMLObject *DDS_DomainParticipantFactory_get_xml_rootI(DDS_DomainParticipantFactory *self);
DDSCDllExport void DDS_DomainParticipantFactory_set_finalize_listenerI(
        DDS_DomainParticipantFactory *self, struct DDS_DomainParticipantFactoryFinalizeListener *listener);
DDSCDllExport struct DDS_DomainParticipantFactoryFinalizeListener *DDS_DomainParticipantFactory_get_finalize_listenerI(
        DDS_DomainParticipantFactory *self);
DDSCDllExport void DDS_DomainParticipantFactory_set_thread_listenerI(
        DDS_DomainParticipantFactory *self, struct DDS_DomainParticipantFactoryThreadListener *listener);
DDSCDllExport struct DDS_DomainParticipantFactoryThreadListener *DDS_DomainParticipantFactory_get_thread_listenerI(
        DDS_DomainParticipantFactory *self);
DDSCDllExport void DDS_DomainParticipantFactory_set_remote_endpoint_config_listenerI(
        DDS_DomainParticipantFactory *self,
        const struct DDS_DomainParticipantFactoryRemoteEndpointConfigListener *listener);
DDSCDllExport struct DDS_DomainParticipantFactoryRemoteEndpointConfigListener *
DDS_DomainParticipantFactory_get_remote_endpoint_config_listenerI(DDS_DomainParticipantFactory *self);
/* Calls the finalize listener's callback of the kind (DDS_FACTORY_FINALIZE_*) when one is set;
 * `listener_field` is the address of a factory's finalizeListener (may be NULL). */
DDSCDllExport void DDS_DomainParticipantFactory_notify_finalizeI(
        struct DDS_DomainParticipantFactoryFinalizeListener *const *listener_field, int kind, void *entity,
        void *argument);

/* Process services that a module above the factory provides, registered when the library loads:
 * called when the factory is made (FALSE fails its creation), when it is destroyed (under the
 * factory mutex) and when a thread is unregistered (a code other than OK stops the release). */
struct DDS_DomainParticipantFactoryProcessHooks {
    DDS_Boolean (*on_factory_created)(DDS_DomainParticipantFactory *factory);
    void (*on_factory_deleted)(DDS_DomainParticipantFactory *factory);
    DDS_ReturnCode_t (*on_unregister_thread)(DDS_DomainParticipantFactory *factory);
};
/* Installs the hooks (NULL removes them); takes effect for factories made afterwards. */
DDSCDllExport void DDS_DomainParticipantFactory_set_process_hooksI(
        const struct DDS_DomainParticipantFactoryProcessHooks *hooks);
DDSCDllExport const struct DDS_DomainParticipantFactoryProcessHooks *DDS_DomainParticipantFactory_get_process_hooksI(void);

DDS_EXTERN_C_END

#endif
