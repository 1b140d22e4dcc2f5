/* The publish-subscribe service of a participant (DAVEPsService): its writer and reader groups
 * (dave_group.h), the tables of its local writers and readers, and the dispatch of statuses to
 * the library's listener tables.
 *
 * Tables: groups and local endpoints are kept in insertion order. An iteration (begin, next until
 * NULL, end/return) sees the records that existed when it began, each once; a record destroyed
 * during an iteration is skipped by it and freed when the last iteration ends (or at the
 * participant's next cleanup). Destroying a record calls the library's finalize hook for it
 * first, then frees its user-object area.
 *
 * Listeners: statuses are numbered by DAVE_PS_LISTENER_* (the service table's order). An event
 * raised on an entity goes to the first table, from the entity through its group to the
 * service's own table, whose status mask holds the event's status bit, on the thread that raised
 * it, with no engine lock held (DAVEPsService_dispatchStatus). */
#ifndef daduvoriraz_dave_service_h
#define daduvoriraz_dave_service_h

#include "osapi/osapi_types.h"
#include "dave/common/dave_retcode.h"
#include "dave/common/dave_types.h"
#include "dave/qos/dave_qos_participant_limits.h"
#include "dave/participant/dave_participant.h"

struct ZIZOWorker;
struct ZIZOWorkerFactory;
struct ZIZOExclusiveArea;
struct VOXClock;
struct VOXNetioConfigurator;
struct VOXEventActiveDatabase;
struct DAVEParticipant;
struct DAVEPsService;
struct DAVEPsGroup;
struct DAVEPsEndpoint;

/* Status events, in the order of the service's listener table. */
#define DAVE_PS_LISTENER_REQUESTED_DEADLINE_MISSED   0
#define DAVE_PS_LISTENER_REQUESTED_INCOMPATIBLE_QOS  1
#define DAVE_PS_LISTENER_SAMPLE_REJECTED             2
#define DAVE_PS_LISTENER_LIVELINESS_CHANGED          3
#define DAVE_PS_LISTENER_SAMPLE_LOST                 4
#define DAVE_PS_LISTENER_SUBSCRIPTION_MATCHED        5
#define DAVE_PS_LISTENER_DATA_AVAILABLE              6
#define DAVE_PS_LISTENER_LIVELINESS_UPDATED          7
#define DAVE_PS_LISTENER_DATA_ON_READERS             8
#define DAVE_PS_LISTENER_OFFERED_DEADLINE_MISSED     9
#define DAVE_PS_LISTENER_OFFERED_INCOMPATIBLE_QOS    10
#define DAVE_PS_LISTENER_LIVELINESS_LOST             11
#define DAVE_PS_LISTENER_WRITER_LIVELINESS_CHANGED   12
#define DAVE_PS_LISTENER_PUBLICATION_MATCHED         13
#define DAVE_PS_LISTENER_RELIABLE_QUEUE              14
#define DAVE_PS_LISTENER_DATA_REQUEST                15
#define DAVE_PS_LISTENER_DATA_RETURN                 16
#define DAVE_PS_LISTENER_SAMPLE_REMOVED              17
#define DAVE_PS_LISTENER_DESTINATION_UNREACHABLE     18
#define DAVE_PS_LISTENER_INSTANCE_REPLACED           19
#define DAVE_PS_LISTENER_APPLICATION_ACKNOWLEDGMENT  20
#define DAVE_PS_LISTENER_SERVICE_REQUEST_ACCEPTED    21
#define DAVE_PS_LISTENER_EMPTY_VIRTUAL_WRITER        22
#define DAVE_PS_LISTENER_SLOT_COUNT                  23

/* A listener slot: slot(param, entity (a DAVEPsEndpoint or DAVEPsGroup), event data, worker). The
 * entity's user object is the library's record. */
typedef void (*DAVEPsListenerFunction)(void *param, void *entity, const void *eventData, struct ZIZOWorker *worker);

/* A listener table of the service, a group or an endpoint: slots indexed by DAVE_PS_LISTENER_*
 * (NULL slots are skipped). */
struct DAVEPsListener {
    void *param;
    DAVEPsListenerFunction slots[DAVE_PS_LISTENER_SLOT_COUNT];
};

/* The monitoring listener of the service: writer-locator and matching pairs. */
struct DAVEPsServiceStatusListener {
    void *listenerData;
    void (*onNewWriterLocatorPair)(void *listenerData, const struct DAVEGuid *writer, const struct DAVELocator *locator);
    void (*onDeletedWriterLocatorPair)(void *listenerData, const struct DAVEGuid *writer,
                                       const struct DAVELocator *locator);
    void (*onNewMatchingPair)(void *listenerData, const struct DAVEGuid *local, const struct DAVEGuid *remote);
    void (*onDeletedMatchingPair)(void *listenerData, const struct DAVEGuid *local, const struct DAVEGuid *remote);
};

/* Hooks of the library's records held in the service's entities. */
typedef VOXBoolean (*DAVEEnableHookFunction)(void *data, void *record, void *argument);
struct DAVEServiceEntityEnableHook {
    DAVEEnableHookFunction function;
    void *data;
};
struct DAVEServiceEntityFinalizeHooks {
    struct DAVEFinalizeHook reader;
    struct DAVEFinalizeHook writer;
    struct DAVEFinalizeHook readerGroup;
    struct DAVEFinalizeHook writerGroup;
    struct DAVEFinalizeHook readCondition;
    struct DAVEFinalizeHook topicQuery;
};

/* What DAVEPsService_new takes. Start from DAVEPsServiceProperty_initialize. */
struct DAVEPsServiceProperty {
    /* Tables, lengths and user-object sizes of groups and endpoints. */
    struct DAVEParticipantServiceProperty limits;
    struct DAVEParticipant *participant;
    struct VOXNetioConfigurator *configurator;
    struct ZIZOWorkerFactory *workerFactory;
    struct VOXEventActiveDatabase *database;
    struct VOXClock *internalClock;
    struct ZIZOExclusiveArea *tableEa;
    struct ZIZOExclusiveArea *remoteEa;
    struct ZIZOExclusiveArea *blockingEa;
    struct DAVEServiceEntityEnableHook enableHook;
    struct DAVEServiceEntityFinalizeHooks finalizeHooks;
    void *sampleInfoListener;
    /* Copied; NULL: no service table. */
    const struct DAVEPsListener *listener;
    uint32_t listenerMask;
    const void *builtinChannelForwarder;
};

/* Iterator kinds of DAVEPsService_getIterator and group types of DAVEPsService_getNextGroup. */
#define DAVE_PS_SERVICE_ITERATOR_READER_GROUPS 1
#define DAVE_PS_SERVICE_ITERATOR_WRITER_GROUPS 2
#define DAVE_PS_GROUP_TYPE_WRITER 8
#define DAVE_PS_GROUP_TYPE_READER 9

struct DAVEPsServiceIterator;

/* A remote writer or reader as endpoint discovery learned it. Names are cut to 255 characters. */
#define DAVE_REMOTE_ENDPOINT_NAME_CAPACITY 256
struct DAVERemoteEndpointInfo {
    struct DAVEGuid guid;
    struct DAVEGuid participantGuid;
    char topicName[DAVE_REMOTE_ENDPOINT_NAME_CAPACITY];
    char typeName[DAVE_REMOTE_ENDPOINT_NAME_CAPACITY];
    int32_t reliabilityKind;  /* DAVE_RELIABILITY_* */
    int32_t durabilityKind;   /* 0 volatile, 1 transient local, 2 transient, 3 persistent */
    struct DAVELocatorQosPolicy unicastLocators;
};

/* A snapshot of the remote writers or readers (taken at begin). */
struct DAVERemoteEndpointIterator;

VOX_EXTERN_C_BEGIN

/* Unlimited tables, no user objects, everything else NULL or zero. */
VOXDllExport void DAVEPsServiceProperty_initialize(struct DAVEPsServiceProperty *self);

/* The participant's service (one per participant), or NULL (logged): a participant that already
 * has one, or no participant. */
VOXDllExport struct DAVEPsService *DAVEPsService_new(const struct DAVEPsServiceProperty *property,
                                                     struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsService_enable(struct DAVEPsService *self, DAVEReturnCode_t *reason,
                                             struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsService_isEnabled(const struct DAVEPsService *self);
/* No listener call starts after this. */
VOXDllExport VOXBoolean DAVEPsService_shutdown(struct DAVEPsService *self, DAVEReturnCode_t *reason,
                                               struct ZIZOWorker *worker);
/* Refused with DAVE_RETCODE_PRECONDITION_NOT_MET while groups remain; NULL is accepted. */
VOXDllExport VOXBoolean DAVEPsService_delete(struct DAVEPsService *self, DAVEReturnCode_t *reason,
                                             struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsService_hasGroups(struct DAVEPsService *self, struct ZIZOWorker *worker);
VOXDllExport struct DAVEParticipant *DAVEPsService_getParticipant(const struct DAVEPsService *self);
VOXDllExport void DAVEPsService_getProperty(const struct DAVEPsService *self, struct DAVEPsServiceProperty *property);
/* Installs (NULL: removes) the monitoring listener; the record is copied. */
VOXDllExport void DAVEPsService_setStatusListener(struct DAVEPsService *self,
                                                  const struct DAVEPsServiceStatusListener *listener);
/* Installs (NULL: removes) the service's own listener table. */
VOXDllExport VOXBoolean DAVEPsService_setListener(struct DAVEPsService *self, const struct DAVEPsListener *listener,
                                                  uint32_t mask, struct ZIZOWorker *worker);
/* As DAVEPsGroup_waitForListenerCalls (dave_group.h), for the service's own listener. */
VOXDllExport void DAVEPsService_waitForListenerCalls(struct DAVEPsService *self);

/* ---- Groups ----------------------------------------------------------------------------------- */

/* Holds every group still for the caller (group creation and deletion wait) until unlocked. */
VOXDllExport VOXBoolean DAVEPsService_lockAllGroups(struct DAVEPsService *self, DAVEReturnCode_t *reason,
                                                    struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsService_unlockAllGroups(struct DAVEPsService *self, DAVEReturnCode_t *reason,
                                                      struct ZIZOWorker *worker);
/* User (not builtin) groups of a kind (DAVE_PS_SERVICE_ITERATOR_*). */
VOXDllExport int32_t DAVEPsService_getUserGroupCount(struct DAVEPsService *self, int32_t kind);
VOXDllExport struct DAVEPsServiceIterator *DAVEPsService_getIterator(struct DAVEPsService *self,
                                                                      DAVEReturnCode_t *reason, int32_t kind,
                                                                      struct ZIZOWorker *worker);
/* The next group of `groupType` (DAVE_PS_GROUP_TYPE_*; 0: any), NULL at the end. */
VOXDllExport struct DAVEPsGroup *DAVEPsService_getNextGroup(struct DAVEPsService *self, DAVEReturnCode_t *reason,
                                                            struct DAVEPsServiceIterator *iterator,
                                                            int32_t groupType, struct ZIZOWorker *worker);
VOXDllExport void DAVEPsService_returnIterator(struct DAVEPsService *self, struct DAVEPsServiceIterator *iterator);

/* ---- Local endpoints -------------------------------------------------------------------------- */

/* Every local reader or writer of the service, begin/next/end as for groups. */
VOXDllExport struct DAVEPsServiceIterator *DAVEPsService_getLocalReaderIterator(struct DAVEPsService *self,
                                                                                 struct ZIZOWorker *worker);
VOXDllExport struct DAVEPsServiceIterator *DAVEPsService_getLocalWriterIterator(struct DAVEPsService *self,
                                                                                 struct ZIZOWorker *worker);
VOXDllExport struct DAVEPsEndpoint *DAVEPsService_getNextLocalEndpoint(struct DAVEPsService *self,
                                                                       struct DAVEPsServiceIterator *iterator,
                                                                       struct ZIZOWorker *worker);
VOXDllExport int32_t DAVEPsService_getLocalEndpointCount(struct DAVEPsService *self, int32_t groupType);

/* ---- Remote endpoints ------------------------------------------------------------------------- */

/* begin (snapshot, *count), next until FALSE, end. Before the participant is enabled the snapshot
 * is empty. `selector` is unused (0). */
VOXDllExport VOXBoolean DAVEPsService_beginGetRemoteWriters(struct DAVEPsService *self,
                                                            struct DAVERemoteEndpointIterator **iterator,
                                                            int32_t *count, struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsService_getNextRemoteWriter(struct DAVEPsService *self, void *unused, int32_t selector,
                                                          struct DAVERemoteEndpointIterator *iterator,
                                                          struct DAVERemoteEndpointInfo *remote,
                                                          struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsService_endGetRemoteWriters(struct DAVEPsService *self,
                                                          struct DAVERemoteEndpointIterator *iterator,
                                                          struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsService_beginGetRemoteReaders(struct DAVEPsService *self,
                                                            struct DAVERemoteEndpointIterator **iterator,
                                                            int32_t *count, struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsService_getNextRemoteReader(struct DAVEPsService *self, void *unused, int32_t selector,
                                                          struct DAVERemoteEndpointIterator *iterator,
                                                          struct DAVERemoteEndpointInfo *remote,
                                                          struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsService_endGetRemoteReaders(struct DAVEPsService *self,
                                                          struct DAVERemoteEndpointIterator *iterator,
                                                          struct ZIZOWorker *worker);

/* ---- Status dispatch -------------------------------------------------------------------------- */

/* Raises status event `event` (DAVE_PS_LISTENER_*) with status bit `statusBit` (DAVE_STATUS_*) on
 * an endpoint (or, with endpoint NULL, on a group): records the status change and calls the slot
 * of the first table whose mask has the bit (endpoint, its group, the service). TRUE when a slot
 * was called. Call it with no engine lock held. */
VOXDllExport VOXBoolean DAVEPsService_dispatchStatus(struct DAVEPsService *self, struct DAVEPsGroup *group,
                                                     struct DAVEPsEndpoint *endpoint, int32_t event,
                                                     uint32_t statusBit, const void *eventData,
                                                     struct ZIZOWorker *worker);

/* Takes the status a listener is about to be given into `eventData` and resets its changes: what
 * the listener sees counts the changes since the last listener call or status read. */
typedef void (*DAVEPsStatusTakeFunction)(void *param, void *eventData);

/* As DAVEPsService_dispatchStatus for an endpoint's communication status: when a slot is to be
 * called, `take` (param, eventData) first fills `eventData` with the status as it is then and
 * resets its change counts (the listener sees the changes since the last call or read). The
 * status bit stays set until the status is read. Without a slot, `eventData` keeps what it held
 * and the changes stay. */
VOXDllExport VOXBoolean DAVEPsService_dispatchStatusTaken(struct DAVEPsService *self, struct DAVEPsEndpoint *endpoint,
                                                          int32_t event, uint32_t statusBit, void *eventData,
                                                          DAVEPsStatusTakeFunction take, void *param,
                                                          struct ZIZOWorker *worker);

/* Named writer-history plug-ins of the service: registering a name again replaces the plug-in
 * (names compare exactly). The plug-ins stay their owner's. FALSE (with *reason set) for NULL
 * arguments or no memory. */
VOXDllExport VOXBoolean DAVEPsService_registerWriterHistoryPlugin(struct DAVEPsService *self, int32_t *reason,
                                                                  const char *name, void *plugin,
                                                                  struct ZIZOWorker *worker);
/* The plug-in registered under the name, or NULL. */
VOXDllExport void *DAVEPsService_getWriterHistoryPlugin(struct DAVEPsService *self, const char *name,
                                                        struct ZIZOWorker *worker);

VOX_EXTERN_C_END

#endif
