/* Topics and content-filtered topics of a participant (DAVETopic, DAVEContentFilteredTopic).
 *
 * A topic names a registered type on a participant. Each topic has a user-object area, sized and
 * aligned by the participant property's topicUserObjectSize/Alignment, zero-filled, in which the
 * library keeps its record; a content-filtered topic likewise (contentFilteredTopic...). The
 * participant's finalize hook of that kind (DAVEPresentationEntityFinalizeHooks) runs just before
 * the core frees the area.
 *
 * Names are unique among a participant's topics and content-filtered topics together: creating a
 * topic whose name is taken is refused with DAVE_RETCODE_PRECONDITION_NOT_MET. A topic counts
 * one user of its type (DAVEParticipant_useType), so a type cannot be unregistered while a topic
 * names it. A topic is in use while endpoints hold it (DAVETopic_use) or content-filtered topics
 * relate to it; destroying it is then refused with DAVE_RETCODE_PRECONDITION_NOT_MET. A
 * content-filtered topic is in use while readers hold it (DAVEContentFilteredTopic_use or an
 * associated reader), and it keeps its filter class in use (dave_content_filter.h).
 *
 * Inconsistent topics: when discovery reports a remote writer or reader whose topic name is that
 * of a local topic and whose type name differs, the local topic's inconsistent-topic status
 * counts it (once per remote endpoint) and its listener is called, on the discovery thread, with
 * no lock of this layer held; a topic whose listener does not take the status passes it to the
 * participant's listener (onInconsistentTopic, event data a DAVETopicInconsistentEvent).
 *
 * Results follow dave_retcode.h: booleans with a DAVEReturnCode_t reason written only on failure.
 * Every operation may be called from any thread. */
#ifndef daduvoriraz_dave_topic_h
#define daduvoriraz_dave_topic_h

#include "osapi/osapi_types.h"
#include "dave/qos/dave_qos.h"
#include "dave/qos/dave_qos_extension.h"
#include "dave/common/dave_retcode.h"
#include "dave/common/dave_types.h"

struct ZIZOWorker;
struct DAVEParticipant;
struct DAVETopic;
struct DAVEEntity;
struct DAVEContentFilteredTopic;
struct DAVETopicIterator;
struct DAVEContentFilteredTopicIterator;

/* Object kinds of topics: user topics, vendor-specific (and builtin) topics. */
#define DAVE_OBJECT_KIND_TOPIC        0x0A
#define DAVE_OBJECT_KIND_TOPIC_VENDOR 0x4A

/* Longest topic, type and filter class names (terminator excluded). */
#define DAVE_TOPIC_NAME_MAX 255

/* The policies of a topic. Durations are NTP times. Texts and the topic data are copied by the
 * core; what DAVETopic_getProperty hands out (durability storage names) stays valid while the
 * topic lives. */
struct DAVETopicProperty {
    struct DAVEDurabilityQosPolicy durability;
    struct DAVEDurabilityServiceQosPolicy durabilityService;
    struct VOXNtpTime deadline;
    struct VOXNtpTime latencyBudget;
    struct DAVELivelinessQosPolicy liveliness;
    struct DAVEReliabilityQosPolicy reliability;
    struct DAVEDestinationOrderQosPolicy destinationOrder;
    struct DAVEHistoryQosPolicy history;
    struct DAVEResourceLimitsQosPolicy resourceLimits;
    int32_t transportPriority;
    struct VOXNtpTime lifespan;
    struct DAVEOwnershipQosPolicy ownership;
    int32_t vendorSpecificEntity;
    /* Set: the core copies `length` octets. Get: the core copies into `buffer` when `maximum`
     * allows (FALSE otherwise) and sets `length`; a NULL buffer with maximum 0 just reports the
     * length. */
    struct DAVEOctetSequence topicData;
    struct DAVEDataRepresentationQosPolicy representation;
};

/* A content-filtered topic's settings. */
struct DAVEContentFilteredTopicProperty {
    int32_t vendorSpecificEntity;
};

/* The inconsistent-topic counters. */
struct DAVEInconsistentTopicStatus {
    int32_t totalCount;
    int32_t totalCountChange;
};

/* What the participant's listener receives as event data for an inconsistent topic that the
 * topic's own listener does not take. */
struct DAVETopicInconsistentEvent {
    struct DAVETopic *topic;
    struct DAVEInconsistentTopicStatus status;
};

/* The listener table of a topic: called as onInconsistentTopic(param, topic, status, worker) on
 * the thread that detected the event (the table's param is NULL for the library's table). */
struct DAVETopicListener {
    void *param;
    void (*onInconsistentTopic)(void *param, struct DAVETopic *topic,
                                const struct DAVEInconsistentTopicStatus *status, struct ZIZOWorker *worker);
};

VOX_EXTERN_C_BEGIN

/* The core defaults: volatile, best effort (100 ms blocking), keep last 1, unlimited limits,
 * infinite deadline and lifespan, zero latency budget, automatic liveliness with infinite lease,
 * shared ownership, no topic data, representation {XCDR}. */
VOXDllExport void DAVETopicProperty_initialize(struct DAVETopicProperty *self);
VOXDllExport void DAVEContentFilteredTopicProperty_initialize(struct DAVEContentFilteredTopicProperty *self);

/* ---- The participant's topics ------------------------------------------------------------------ */

/* A disabled topic, or NULL with the reason: BAD_PARAMETER (NULL or over-long names, a property
 * with more than 4 representations or inconsistent limits), NOT_FOUND (type not registered),
 * PRECONDITION_NOT_MET (name taken), OUT_OF_RESOURCES. *autoenable (may be NULL) is set non-zero
 * when the participant is enabled and enables what it creates. `listener` (copied; NULL: none)
 * is called for the statuses of `mask` (DAVE_STATUS_*). */
VOXDllExport struct DAVETopic *DAVEParticipant_createTopic(struct DAVEParticipant *self, DAVEReturnCode_t *reason,
                                                           int32_t *autoenable, const char *topicName,
                                                           const char *typeName, int32_t objectKind,
                                                           const struct DAVETopicProperty *property,
                                                           const struct DAVETopicListener *listener, uint32_t mask,
                                                           struct ZIZOWorker *worker);
/* Runs the finalize hook and frees the topic. PRECONDITION_NOT_MET while it is in use,
 * BAD_PARAMETER for a topic of another participant. */
VOXDllExport VOXBoolean DAVEParticipant_destroyTopic(struct DAVEParticipant *self, DAVEReturnCode_t *reason,
                                                     struct DAVETopic *topic, struct ZIZOWorker *worker);
VOXDllExport struct DAVETopic *DAVEParticipant_lookupTopic(struct DAVEParticipant *self, const char *topicName,
                                                           struct ZIZOWorker *worker);
/* The topic of that name (and type name, unless NULL), waiting up to `timeout` (NULL or zero: no
 * wait; {0x7fffffff, 0xffffffff}: no limit) for another thread to create it. NULL on timeout. */
VOXDllExport struct DAVETopic *DAVEParticipant_findTopic(struct DAVEParticipant *self, const char *topicName,
                                                         const char *typeName, const struct VOXNtpTime *timeout,
                                                         struct ZIZOWorker *worker);
/* Holds topic creation and destruction while the topics are listed (recursive per thread). */
VOXDllExport VOXBoolean DAVEParticipant_lockAllTopics(struct DAVEParticipant *self, DAVEReturnCode_t *reason,
                                                      struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEParticipant_unlockAllTopics(struct DAVEParticipant *self, DAVEReturnCode_t *reason,
                                                        struct ZIZOWorker *worker);
/* Topics of object kind DAVE_OBJECT_KIND_TOPIC. */
VOXDllExport int32_t DAVEParticipant_getUserTopicCount(struct DAVEParticipant *self);
/* A snapshot of the topics in creation order: get, next until NULL, return. */
VOXDllExport struct DAVETopicIterator *DAVEParticipant_getTopicIterator(struct DAVEParticipant *self,
                                                                        struct ZIZOWorker *worker);
/* The next topic of `objectKind` (0: any kind). */
VOXDllExport struct DAVETopic *DAVEParticipant_getNextTopic(struct DAVEParticipant *self,
                                                            struct DAVETopicIterator *iterator, int32_t objectKind);
VOXDllExport void DAVEParticipant_returnUserTopicIterator(struct DAVEParticipant *self,
                                                          struct DAVETopicIterator *iterator);

/* ---- Topics -------------------------------------------------------------------------------------- */

VOXDllExport const char *DAVETopic_getTopicName(const struct DAVETopic *self, struct ZIZOWorker *worker);
VOXDllExport const char *DAVETopic_getTypeName(const struct DAVETopic *self, struct ZIZOWorker *worker);
VOXDllExport struct DAVEParticipant *DAVETopic_getParticipant(const struct DAVETopic *self);
VOXDllExport int32_t DAVETopic_getObjectKind(const struct DAVETopic *self);
/* Start of the user-object area (NULL without one); the topic back from it. */
VOXDllExport void *DAVETopic_getUserObject(const struct DAVETopic *self);
VOXDllExport struct DAVETopic *DAVETopic_fromUserObject(const void *userObject);
VOXDllExport VOXBoolean DAVETopic_isEnabled(const struct DAVETopic *self);
/* PRECONDITION_NOT_MET when the participant is not enabled. Enabling twice succeeds. */
VOXDllExport VOXBoolean DAVETopic_enable(struct DAVETopic *self, DAVEReturnCode_t *reason, struct ZIZOWorker *worker);
/* The participant's GUID prefix and an entity id of kind `objectKind`. */
VOXDllExport VOXBoolean DAVETopic_getGuid(const struct DAVETopic *self, struct DAVEGuid *guid);
/* The GUID as 16 network-order octets once enabled; all zero (nil) before. */
VOXDllExport void DAVETopic_getInstanceHandle(const struct DAVETopic *self, struct DAVEInstanceHandle *handle);
VOXDllExport uint32_t DAVETopic_getStatusChanges(const struct DAVETopic *self, struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVETopic_getProperty(const struct DAVETopic *self, struct DAVETopicProperty *property,
                                              struct ZIZOWorker *worker);
/* Once enabled only deadline, latency budget, transport priority, lifespan and topic data may
 * change (IMMUTABLE_POLICY otherwise); the vendor flag never. */
VOXDllExport VOXBoolean DAVETopic_setProperty(struct DAVETopic *self, DAVEReturnCode_t *reason,
                                              const struct DAVETopicProperty *property, struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVETopic_setListener(struct DAVETopic *self, DAVEReturnCode_t *reason,
                                              const struct DAVETopicListener *listener, uint32_t mask,
                                              struct ZIZOWorker *worker);
/* The entity whose status condition follows the topic's status changes, whether or not a
 * listener takes them. It must live until the topic's finalize hook has run (status reports in
 * progress end before that hook). */
VOXDllExport void DAVETopic_setStatusEntity(struct DAVETopic *self, struct DAVEEntity *entity);
/* `clear`: resets the change count and the status bit. */
VOXDllExport VOXBoolean DAVETopic_getInconsistentTopicStatus(struct DAVETopic *self,
                                                             struct DAVEInconsistentTopicStatus *status,
                                                             VOXBoolean clear, struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVETopic_setInconsistentTopicStatus(struct DAVETopic *self, DAVEReturnCode_t *reason,
                                                             const struct DAVEInconsistentTopicStatus *status,
                                                             struct ZIZOWorker *worker);
/* Calls the listener now for the statuses of `mask` it listens to (PRECONDITION_NOT_MET without a
 * listener). */
VOXDllExport VOXBoolean DAVETopic_callListener(struct DAVETopic *self, DAVEReturnCode_t *reason, uint32_t mask,
                                               struct ZIZOWorker *worker);
/* Counts a user of the topic (a writer or reader) in (+1) or out (-1). FALSE when the count would
 * become negative. */
VOXDllExport VOXBoolean DAVETopic_use(struct DAVETopic *self, int32_t delta);
VOXDllExport int32_t DAVETopic_getUseCount(const struct DAVETopic *self);
/* Records a remote endpoint that discovery reported on this topic's name: counts an inconsistent
 * topic (and calls the listener) when its type name differs, once per endpoint GUID. */
VOXDllExport void DAVETopic_onRemoteEndpoint(struct DAVETopic *self, const struct DAVEGuid *remote,
                                             const char *typeName, struct ZIZOWorker *worker);

/* ---- The participant's content-filtered topics --------------------------------------------------- */

/* A content-filtered topic over `related`, compiled through the filter class `className` with the
 * related topic's type code. `parameters` is the block of `count` string pointers (NULL for 0):
 * the core copies it. NULL with the reason: BAD_PARAMETER (NULL or over-long names, a NULL
 * parameter, a topic of another participant), NOT_FOUND (class not registered),
 * PRECONDITION_NOT_MET (name taken), or the compile's failure (BAD_PARAMETER for a bad expression,
 * ERROR otherwise). */
VOXDllExport struct DAVEContentFilteredTopic *DAVEParticipant_createContentFilteredTopic(
        struct DAVEParticipant *self, DAVEReturnCode_t *reason, const char *name, struct DAVETopic *related,
        const char *expression, const char *const *parameters, int32_t count, const char *className,
        const struct DAVEContentFilteredTopicProperty *property, struct ZIZOWorker *worker);
/* Finalizes the compiled filter, runs the finalize hook and frees. PRECONDITION_NOT_MET while
 * readers use it. */
VOXDllExport VOXBoolean DAVEParticipant_destroyContentFilteredTopic(struct DAVEParticipant *self,
                                                                    DAVEReturnCode_t *reason,
                                                                    struct DAVEContentFilteredTopic *topic,
                                                                    struct ZIZOWorker *worker);
VOXDllExport struct DAVEContentFilteredTopic *DAVEParticipant_lookupContentFilteredTopic(struct DAVEParticipant *self,
                                                                                         const char *name,
                                                                                         struct ZIZOWorker *worker);
VOXDllExport int32_t DAVEParticipant_getCFTCount(struct DAVEParticipant *self);
VOXDllExport struct DAVEContentFilteredTopicIterator *DAVEParticipant_getCFTIterator(struct DAVEParticipant *self,
                                                                                    struct ZIZOWorker *worker);
VOXDllExport struct DAVEContentFilteredTopic *DAVEParticipant_getNextCFT(
        struct DAVEParticipant *self, struct DAVEContentFilteredTopicIterator *iterator);
VOXDllExport void DAVEParticipant_returnCFTIterator(struct DAVEParticipant *self,
                                                    struct DAVEContentFilteredTopicIterator *iterator);

/* ---- Content-filtered topics --------------------------------------------------------------------- */

VOXDllExport void *DAVEContentFilteredTopic_getUserObject(const struct DAVEContentFilteredTopic *self);
VOXDllExport struct DAVEContentFilteredTopic *DAVEContentFilteredTopic_fromUserObject(const void *userObject);
VOXDllExport const char *DAVEContentFilteredTopic_getTopicName(const struct DAVEContentFilteredTopic *self,
                                                               struct ZIZOWorker *worker);
/* The related topic's type name. */
VOXDllExport const char *DAVEContentFilteredTopic_getTypeName(const struct DAVEContentFilteredTopic *self,
                                                              struct ZIZOWorker *worker);
VOXDllExport struct DAVETopic *DAVEContentFilteredTopic_getRelatedTopic(const struct DAVEContentFilteredTopic *self);
VOXDllExport struct DAVEParticipant *DAVEContentFilteredTopic_getParticipant(
        const struct DAVEContentFilteredTopic *self);
/* The current expression and class name (valid until the expression changes / while the topic
 * lives). */
VOXDllExport const char *DAVEContentFilteredTopic_getFilterExpression(const struct DAVEContentFilteredTopic *self);
VOXDllExport const char *DAVEContentFilteredTopic_getFilterName(const struct DAVEContentFilteredTopic *self);
/* The current parameters: an array of *count strings owned by the core, valid until they
 * change; NULL with count 0 when there are none. */
VOXDllExport const char *const *DAVEContentFilteredTopic_getFilterParameters(const struct DAVEContentFilteredTopic *self,
                                                                             int32_t *count, DAVEReturnCode_t *reason,
                                                                             struct ZIZOWorker *worker);
/* Recompiles with a new expression (NULL: unchanged) and parameters (a block of `count` string
 * pointers, copied; NULL for 0). On failure the previous expression, parameters and compiled
 * filter stay; on success the previous compile data is finalized. The core takes `expression` (from
 * VOXOsapiHeap_allocateString) and `parameters` (from VOXOsapiHeap_allocateBufferAligned) and
 * frees them whatever the outcome (NULL allowed). */
VOXDllExport VOXBoolean DAVEContentFilteredTopic_updateFilterExpression(struct DAVEContentFilteredTopic *self,
                                                                        DAVEReturnCode_t *reason, char *expression,
                                                                        void *parameters, int32_t count,
                                                                        struct ZIZOWorker *worker);
/* Readers of the topic: associating counts a user (destruction is refused while there are any). */
VOXDllExport VOXBoolean DAVEContentFilteredTopic_associateReader(struct DAVEContentFilteredTopic *self,
                                                                 void *reader, void *unused,
                                                                 struct ZIZOWorker *worker);
/* Drops the reader from whichever content-filtered topic of the participant it was associated
 * with (FALSE when none). */
VOXDllExport VOXBoolean DAVEContentFilteredTopic_disassociateReader(struct DAVEParticipant *participant, void *reader,
                                                                    void *unused, struct ZIZOWorker *worker);
/* Counts a user in (+1) or out (-1) without naming a reader. */
VOXDllExport VOXBoolean DAVEContentFilteredTopic_use(struct DAVEContentFilteredTopic *self, int32_t delta);
VOXDllExport int32_t DAVEContentFilteredTopic_getUseCount(const struct DAVEContentFilteredTopic *self);

VOX_EXTERN_C_END

#endif
