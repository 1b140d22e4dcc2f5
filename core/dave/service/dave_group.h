/* Writer and reader groups (publishers and subscribers) of a participant's service, and their
 * local endpoints (DAVEPsEndpoint: a writer or a reader).
 *
 * Both group kinds are one record, DAVEPsGroup, with its kind; the DAVEPsWriterGroup_* and
 * DAVEPsReaderGroup_* functions take it. Each group and endpoint has a user-object area sized by
 * the service property (writerGroupUserObjectSize ... readerUserObjectSize), zero-filled, in
 * which the library keeps its record; the finalize hook of its kind (DAVEServiceEntityFinalizeHooks)
 * runs before the core frees it.
 *
 * Endpoints are records of the service's tables here; the writer and reader histories and their
 * engine endpoints join them in the publication and subscription layers (see
 * docs/design/presentation-layer.md). */
#ifndef daduvoriraz_dave_group_h
#define daduvoriraz_dave_group_h

#include "osapi/osapi_types.h"
#include "dave/qos/dave_qos.h"
#include "dave/common/dave_retcode.h"
#include "dave/common/dave_types.h"
#include "dave/service/dave_service.h"

struct ZIZOWorker;
struct ZIZOExclusiveArea;
struct DAVEParticipant;
struct DAVEPsService;
struct DAVEPsGroup;
struct DAVEPsEndpoint;
struct DAVEPsGroupIterator;
struct DAVEEntity;

/* Object kinds of groups (DAVEParticipant_createGroup). */
#define DAVE_OBJECT_KIND_WRITER_GROUP         0x08
#define DAVE_OBJECT_KIND_WRITER_GROUP_BUILTIN 0x48
#define DAVE_OBJECT_KIND_WRITER_GROUP_VENDOR  0x88
#define DAVE_OBJECT_KIND_READER_GROUP         0x09
#define DAVE_OBJECT_KIND_READER_GROUP_BUILTIN 0x49
/* The participant's own reader groups: its builtin subscriber (discovery readers) and its meta
 * subscriber (builtin channel readers); builtin groups, as 0x49. */
#define DAVE_OBJECT_KIND_READER_GROUP_BUILTIN_SUBSCRIBER 0x3E
#define DAVE_OBJECT_KIND_READER_GROUP_VENDOR  0x89

/* Entity kinds of endpoints (low octet of their GUID's entity id: keyed user writer/reader). */
#define DAVE_ENTITY_KIND_WRITER 0x02
#define DAVE_ENTITY_KIND_READER 0x07

/* A group's settings: borrowed texts and buffers are copied at creation. */
struct DAVEPsGroupProperty {
    struct DAVEPresentationQosPolicy presentation;
    /* Partition names joined by ","; length -1: none. */
    struct DAVEPartitionQosPolicy partition;
    struct DAVEOctetSequence groupData;
    /* Non-zero: endpoints created in the group are enabled with it. */
    int32_t autoenableCreatedEntities;
    int32_t vendorSpecific;
    const char *entityName;
    const char *roleName;
    /* Caller's buffers for DAVEPsGroup_copyProperty: the names are copied into them (cut to
     * nameBufferMaximum - 1 characters) and entityName and roleName point to them. */
    char *entityNameBuffer;
    char *roleNameBuffer;
    int32_t nameBufferMaximum;
    /* A writer group's asynchronous publishing: its writers' asynchronous writes run on a
     * thread of the group's own, made with these settings (unless disableAsynchronousWrite). */
    struct DAVEAsynchronousPublisherQosPolicy asynchronousPublisher;
};

/* A local endpoint's settings. */
struct DAVEPsEndpointProperty {
    const char *topicName;
    const char *typeName;
    const char *entityName;
};

VOX_EXTERN_C_BEGIN

VOXDllExport void DAVEPsGroupProperty_initialize(struct DAVEPsGroupProperty *self);

/* A group of `kind` (DAVE_OBJECT_KIND_*) in the participant's service, or NULL (logged; *reason
 * then says why when given). `identity` NULL: the next group id. *needEnable (may be NULL) is set
 * non-zero when the group is to be enabled now (the participant is enabled and autoenables).
 * `listener` (copied) and `mask` are the group's table; `ea` guards the group (may be NULL). */
VOXDllExport struct DAVEPsGroup *DAVEParticipant_createGroup(
        struct DAVEParticipant *self, const struct DAVEGuid *identity, int32_t *needEnable, int32_t kind,
        const struct DAVEPsGroupProperty *property, const struct DAVEPsListener *listener, uint32_t mask,
        struct ZIZOExclusiveArea *ea, struct ZIZOWorker *worker);
/* Destroys a group: refused with DAVE_RETCODE_PRECONDITION_NOT_MET while it has endpoints,
 * DAVE_RETCODE_BAD_PARAMETER for a group of another participant. The group's finalize hook runs
 * first. */
VOXDllExport VOXBoolean DAVEParticipant_destroyGroup(struct DAVEParticipant *self, DAVEReturnCode_t *reason,
                                                     struct DAVEPsGroup *group, struct ZIZOWorker *worker);

/* A local endpoint of the group (writer in a writer group, reader in a reader group), or NULL.
 * *needEnable as for groups. */
VOXDllExport struct DAVEPsEndpoint *DAVEParticipant_createLocalEndpoint(
        struct DAVEParticipant *self, DAVEReturnCode_t *reason, int32_t *needEnable, struct DAVEPsGroup *group,
        const struct DAVEPsEndpointProperty *property, const struct DAVEPsListener *listener, uint32_t mask,
        struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEParticipant_destroyLocalEndpoint(struct DAVEParticipant *self, DAVEReturnCode_t *reason,
                                                             struct DAVEPsGroup *group,
                                                             struct DAVEPsEndpoint *endpoint,
                                                             struct ZIZOWorker *worker);

/* ---- Any group -------------------------------------------------------------------------------- */

VOXDllExport void *DAVEPsGroup_getUserObject(const struct DAVEPsGroup *self);
VOXDllExport struct DAVEPsGroup *DAVEPsGroup_fromUserObject(const void *userObject);
VOXDllExport int32_t DAVEPsGroup_getKind(const struct DAVEPsGroup *self);
/* DAVE_PS_GROUP_TYPE_WRITER or DAVE_PS_GROUP_TYPE_READER. */
VOXDllExport int32_t DAVEPsGroup_getType(const struct DAVEPsGroup *self);
VOXDllExport VOXBoolean DAVEPsGroup_isEnabled(const struct DAVEPsGroup *self);
VOXDllExport void DAVEPsGroup_getGuid(const struct DAVEPsGroup *self, struct DAVEGuid *guid);
VOXDllExport void DAVEPsGroup_getInstanceHandle(const struct DAVEPsGroup *self, struct DAVEInstanceHandle *handle);
VOXDllExport struct DAVEPsService *DAVEPsGroup_getService(const struct DAVEPsGroup *self);
VOXDllExport struct ZIZOExclusiveArea *DAVEPsGroup_getEa(const struct DAVEPsGroup *self);
/* Enables the group and, when it autoenables, its endpoints. NOT_ENABLED while the participant is
 * not enabled. */
VOXDllExport VOXBoolean DAVEPsGroup_enable(struct DAVEPsGroup *self, DAVEReturnCode_t *reason,
                                           struct ZIZOWorker *worker);
/* Decides, for each endpoint of a group being enabled, whether the group's enabling enables it
 * too: FALSE leaves it disabled (its owner enables it later, when it may). */
typedef VOXBoolean (*DAVEPsGroupEndpointFilter)(struct DAVEPsEndpoint *endpoint, void *arg);
/* DAVEPsGroup_enable that enables with the group only the endpoints the filter takes (all of them
 * with a NULL filter). */
VOXDllExport VOXBoolean DAVEPsGroup_enableFiltered(struct DAVEPsGroup *self, DAVEReturnCode_t *reason,
                                                   DAVEPsGroupEndpointFilter filter, void *filterArg,
                                                   struct ZIZOWorker *worker);
/* Current settings: texts and buffers point into the group (valid while it lives). */
VOXDllExport VOXBoolean DAVEPsGroup_getProperty(const struct DAVEPsGroup *self, struct DAVEPsGroupProperty *property,
                                                struct ZIZOWorker *worker);
/* Current settings copied, under the group's lock, into buffers the caller lends: the partition's
 * buffer, the group data's buffer (needed when the group has group data) and the name buffers.
 * FALSE when one is missing or too small. */
VOXDllExport VOXBoolean DAVEPsGroup_copyProperty(const struct DAVEPsGroup *self, struct DAVEPsGroupProperty *property,
                                                 struct ZIZOWorker *worker);
/* Takes partition, group data, autoenable and names; a presentation change once enabled is
 * refused with DAVE_RETCODE_IMMUTABLE_POLICY. */
VOXDllExport VOXBoolean DAVEPsGroup_setProperty(struct DAVEPsGroup *self, DAVEReturnCode_t *reason,
                                                const struct DAVEPsGroupProperty *property,
                                                struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsGroup_setListener(struct DAVEPsGroup *self, DAVEReturnCode_t *reason,
                                                const struct DAVEPsListener *listener, uint32_t mask,
                                                struct ZIZOWorker *worker);
/* Returns once every call of the group's listener that began before it is over (at once when the
 * calling thread is inside a listener call). A listener change calls it after storing the new
 * listener, holding no lock a listener call may take, so that the old listener's data is free. */
VOXDllExport void DAVEPsGroup_waitForListenerCalls(struct DAVEPsGroup *self);
/* Status changes raised and not read (DAVE_STATUS_*); clears the bits in `clear`. */
VOXDllExport uint32_t DAVEPsGroup_getStatusChanges(struct DAVEPsGroup *self, uint32_t clear,
                                                   struct ZIZOWorker *worker);
/* Endpoints of the group: begin (snapshot, *count), next until NULL, end. */
VOXDllExport VOXBoolean DAVEPsGroup_beginGetEndpoints(struct DAVEPsGroup *self, struct DAVEPsGroupIterator **iterator,
                                                      int32_t *count, struct ZIZOWorker *worker);
VOXDllExport struct DAVEPsEndpoint *DAVEPsGroup_getNextEndpoint(struct DAVEPsGroup *self, DAVEReturnCode_t *reason,
                                                                struct DAVEPsGroupIterator *iterator,
                                                                struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsGroup_endGetEndpoints(struct DAVEPsGroup *self, struct DAVEPsGroupIterator *iterator,
                                                    struct ZIZOWorker *worker);
/* The first endpoint of the group on that topic, NULL when none. */
VOXDllExport struct DAVEPsEndpoint *DAVEPsGroup_lookupEndpointByTopicName(struct DAVEPsGroup *self,
                                                                          const char *topicName,
                                                                          struct ZIZOWorker *worker);
VOXDllExport int32_t DAVEPsGroup_getEndpointCount(struct DAVEPsGroup *self);
/* Destroys every endpoint of the group (their finalize hooks run). */
VOXDllExport VOXBoolean DAVEPsGroup_destroyAllEndpoints(struct DAVEPsGroup *self, DAVEReturnCode_t *reason,
                                                        struct ZIZOWorker *worker);

/* Names of the writer- and reader-group operations. */
VOXDllExport void DAVEPsWriterGroup_getInstanceHandle(const struct DAVEPsGroup *self,
                                                      struct DAVEInstanceHandle *handle);
VOXDllExport void DAVEPsReaderGroup_getInstanceHandle(const struct DAVEPsGroup *self,
                                                      struct DAVEInstanceHandle *handle);
VOXDllExport VOXBoolean DAVEPsWriterGroup_beginGetPsWriters(struct DAVEPsGroup *self,
                                                            struct DAVEPsGroupIterator **iterator, int32_t *count,
                                                            struct ZIZOWorker *worker);
VOXDllExport struct DAVEPsEndpoint *DAVEPsWriterGroup_getNextPsWriter(struct DAVEPsGroup *self,
                                                                      DAVEReturnCode_t *reason,
                                                                      struct DAVEPsGroupIterator *iterator,
                                                                      struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsWriterGroup_endGetPsWriters(struct DAVEPsGroup *self,
                                                          struct DAVEPsGroupIterator *iterator,
                                                          struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsReaderGroup_beginGetPsReaders(struct DAVEPsGroup *self,
                                                            struct DAVEPsGroupIterator **iterator, int32_t *count,
                                                            struct ZIZOWorker *worker);
VOXDllExport struct DAVEPsEndpoint *DAVEPsReaderGroup_getNextPsReader(struct DAVEPsGroup *self,
                                                                      DAVEReturnCode_t *reason,
                                                                      struct DAVEPsGroupIterator *iterator,
                                                                      struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsReaderGroup_endGetPsReaders(struct DAVEPsGroup *self,
                                                          struct DAVEPsGroupIterator *iterator,
                                                          struct ZIZOWorker *worker);
VOXDllExport uint32_t DAVEPsReaderGroup_getStatusChange(struct DAVEPsGroup *self, struct ZIZOWorker *worker);

/* ---- Endpoints -------------------------------------------------------------------------------- */

VOXDllExport void *DAVEPsEndpoint_getUserObject(const struct DAVEPsEndpoint *self);
VOXDllExport struct DAVEPsEndpoint *DAVEPsEndpoint_fromUserObject(const void *userObject);
VOXDllExport struct DAVEPsGroup *DAVEPsEndpoint_getGroup(const struct DAVEPsEndpoint *self);
/* DAVE_PS_GROUP_TYPE_WRITER (a writer) or DAVE_PS_GROUP_TYPE_READER (a reader). */
VOXDllExport int32_t DAVEPsEndpoint_getType(const struct DAVEPsEndpoint *self);
VOXDllExport VOXBoolean DAVEPsEndpoint_isEnabled(const struct DAVEPsEndpoint *self);
VOXDllExport void DAVEPsEndpoint_getGuid(const struct DAVEPsEndpoint *self, struct DAVEGuid *guid);
VOXDllExport const char *DAVEPsEndpoint_getTopicName(const struct DAVEPsEndpoint *self);
VOXDllExport const char *DAVEPsEndpoint_getTypeName(const struct DAVEPsEndpoint *self);
VOXDllExport VOXBoolean DAVEPsEndpoint_enable(struct DAVEPsEndpoint *self, DAVEReturnCode_t *reason,
                                              struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsEndpoint_setListener(struct DAVEPsEndpoint *self, DAVEReturnCode_t *reason,
                                                   const struct DAVEPsListener *listener, uint32_t mask,
                                                   struct ZIZOWorker *worker);
/* As DAVEPsGroup_waitForListenerCalls, for the endpoint's listener. */
VOXDllExport void DAVEPsEndpoint_waitForListenerCalls(struct DAVEPsEndpoint *self);
VOXDllExport uint32_t DAVEPsEndpoint_getStatusChanges(struct DAVEPsEndpoint *self, uint32_t clear,
                                                      struct ZIZOWorker *worker);

/* Status conditions: the library gives an endpoint or a group the entity (dave_condition.h) whose
 * status condition follows its status changes (NULL: none). Each status the service records on it
 * (DAVEPsService_dispatchStatus) is copied into the entity at once, on the raising thread, which
 * enters the entity's area (so the raising thread must hold no area of a higher level). The entity
 * must outlive the endpoint's engine side: set it to NULL before deleting it while events may
 * still come. refreshStatusCondition copies the current changes again after they were cleared. */
VOXDllExport void DAVEPsEndpoint_setStatusEntity(struct DAVEPsEndpoint *self, struct DAVEEntity *entity);
VOXDllExport void DAVEPsGroup_setStatusEntity(struct DAVEPsGroup *self, struct DAVEEntity *entity);
VOXDllExport void DAVEPsEndpoint_refreshStatusCondition(struct DAVEPsEndpoint *self, struct ZIZOWorker *worker);
VOXDllExport void DAVEPsGroup_refreshStatusCondition(struct DAVEPsGroup *self, struct ZIZOWorker *worker);

VOX_EXTERN_C_END

#endif
