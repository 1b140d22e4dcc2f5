/* Readers of the presentation layer (DAVEPsReader): the reader history over an engine reader,
 * read and take with loans, read, query and index conditions, and the reader statuses.
 *
 * A reader is a local endpoint of a reader group (dave_group.h) with a history of its own. Its
 * engine reader is made when the reader is enabled; every sample the engine delivers goes
 * through the reader's QoS (time-based filter, content filter, ownership, destination order,
 * resource limits, history) into the history, grouped by instance. Instances carry their view
 * and instance states and their generation counts; samples their sample state.
 *
 * Read and take lend samples: the data-pointer array and the sample-info array they hand out stay
 * valid until DAVEPsReader_finish is called with the same data array. A sample read or taken
 * counts the loans it is in; a sample taken, or pushed out of the history, while lent is freed
 * at the last finish that holds it. Deleting a reader is refused while loans or conditions are
 * outstanding.
 *
 * Locks: the history is guarded by a private mutex of the reader. Read conditions are triggered
 * under it (their own areas are entered inside it); listener slots are called with it released,
 * through DAVEPsService_dispatchStatus.
 *
 * Conventions of the layer: booleans are VOXBoolean or 32-bit words, durations NTP times,
 * failures give FALSE or NULL with *reason (when given) saying why. */
#ifndef daduvoriraz_dave_reader_h
#define daduvoriraz_dave_reader_h

#include "osapi/osapi_types.h"
#include "dave/qos/dave_qos.h"
#include "dave/qos/dave_qos_endpoint.h"
#include "dave/qos/dave_qos_entity.h"
#include "dave/qos/dave_qos_extension.h"
#include "dave/common/dave_retcode.h"
#include "dave/common/dave_sample_info.h"
#include "dave/service/dave_service.h"
#include "dave/common/dave_types.h"
#include "dave/common/dave_endpoint_security.h"

struct ZIZOWorker;
struct ZIZOExclusiveArea;
struct DAVECondition;
struct DAVEParticipant;
struct DAVEPsGroup;
struct DAVEPsEndpoint;
struct DAVEPsGroupIterator;
struct DAVEPsReader;
struct DAVEPsReadCondition;
struct DAVEPsIndexCondition;

/* ---- How the reader makes samples of its type ---------------------------------------------------- */

/* A serialized sample as the reader lends it when it has no type support: the payload with its
 * encapsulation header (only the key for a dispose or unregister without data). */
struct DAVEPsSerializedData {
    const uint8_t *buffer;
    uint32_t length;
};

/* The reader's operations on samples of its type; all take `data` first. With createSample NULL
 * the reader keeps samples serialized and lends DAVEPsSerializedData records. The API library
 * fills this record from the type plug-in of the topic's type. */
struct DAVEPsReaderTypeSupport {
    void *data;
    /* A new sample (zero-filled default), or NULL. */
    void *(*createSample)(void *data);
    void (*deleteSample)(void *data, void *sample);
    /* Fills sample from a serialized payload (encapsulation header first). */
    VOXBoolean (*deserialize)(void *data, void *sample, const uint8_t *payload, uint32_t length);
    /* Fills only the key members of sample from a serialized key (dispose, unregister). May be
     * NULL: such changes then leave the instance's key sample untouched. */
    VOXBoolean (*deserializeKey)(void *data, void *sample, const uint8_t *payload, uint32_t length);
    /* Deep copy of a sample into caller memory. */
    VOXBoolean (*copy)(void *data, void *destination, const void *source);
    /* The 16-octet key hash of a sample's key. NULL: the type has no key (one instance), or the
     * key hash always travels with the sample. */
    VOXBoolean (*keyHash)(void *data, const void *sample, uint8_t keyHash[16]);
    /* The serialized form of a sample (encapsulation header first), as a writer of the type
     * sends it: with buffer NULL, *length receives the most octets it may take; otherwise *length
     * is the buffer's size on entry and the octets written on return. May be NULL: samples of
     * local code (remote writer queues) are then refused. */
    VOXBoolean (*serialize)(void *data, const void *sample, uint8_t *buffer, uint32_t *length);
    /* Non-zero: deserialize fully overwrites any sample of the type, so the reader keeps the
     * samples of entries that left the history and decodes the next samples into them. */
    int32_t deserializeOverwrites;
    /* The largest serialized sample of the type when the type bounds it (see
     * DAVETypePlugin_boundedSampleMaxSize): fragments of larger samples are refused. 0: no bound.
     * (No padding: the reader compares type supports octet by octet.) */
    uint32_t maxSerializedSize;
};

/* A test on a sample: the content filter of a content-filtered topic, or a query condition's
 * expression once compiled. `sample` is the deserialized sample (a DAVEPsSerializedData record
 * without type support). `data` is released with finalize (may be NULL) when the filter goes. */
struct DAVEContentFilteredTopic;

struct DAVEPsSampleFilter {
    void *data;
    VOXBoolean (*evaluate)(void *data, const void *sample, const struct DAVESampleInfo *info);
    void (*finalize)(void *data);
};

/* A query-condition class: compiles an expression with its parameters into a filter. Registered
 * per participant under a class name (DAVEPsReader_registerQueryClass); the API registers its
 * SQL class as "DDSSQL". */
struct DAVEPsQueryClass {
    void *data;
    /* Fills *filter from the expression; `parameters` holds `count` NUL-terminated strings one
     * after the other. `typeSupport` is the reader's. FALSE when the expression is refused. */
    VOXBoolean (*compile)(void *data, struct DAVEPsSampleFilter *filter, const char *expression,
                          const char *parameters, int32_t count, const struct DAVEPsReaderTypeSupport *typeSupport);
};

/* ---- The core reader QoS ---------------------------------------------------------------------- */


/* Time-based filter: at most one sample per instance per minimum separation (zero: all). */
struct DAVETimeBasedFilterQosPolicy {
    struct VOXNtpTime minimumSeparation;
};

/* What a reader is made with. Start from DAVEPsReaderQos_initialize (the core defaults: best
 * effort, volatile, keep last 1, unlimited resources, infinite deadline and lease, shared
 * ownership, reception order, no filter). Durations are NTP times; infinite is
 * VOX_NTP_TIME_INFINITE. Borrowed pointers must outlive the reader (the type support and filter
 * records themselves are copied). */
struct DAVEPsReaderQos {
    struct DAVEReliabilityQosPolicy reliability;      /* kind 1 best effort, 2 reliable */
    struct DAVEDurabilityQosPolicy durability;
    struct DAVEHistoryQosPolicy history;              /* kind 0 keep last (depth), 1 keep all */
    struct DAVEResourceLimitsQosPolicy resourceLimits; /* maximal of the two allocations; -1 unlimited */
    struct VOXNtpTime deadline;
    struct VOXNtpTime latencyBudget;
    struct DAVELivelinessQosPolicy liveliness;
    struct DAVEDestinationOrderQosPolicy destinationOrder;
    struct DAVEOwnershipQosPolicy ownership;
    struct DAVETimeBasedFilterQosPolicy timeBasedFilter;
    struct DAVEReaderDataLifecycleQosPolicy readerDataLifecycle;
    /* The topic's lifespan: a sample leaves the history this long after its source time stamp
     * (its reception time without one). Infinite: never. */
    struct VOXNtpTime lifespan;
    struct DAVEOctetSequence userData;
    struct DAVEReaderResourceLimitsQosPolicy readerResourceLimits;
    struct DAVEReaderProtocolProperty protocol;
    /* Samples kept per remote writer; -1 unlimited. */
    int32_t maxSamplesPerRemoteWriter;
    const char *entityName;
    struct DAVEPsReaderTypeSupport typeSupport;
    /* Content filter of a reader of a content-filtered topic; evaluate NULL: none. The reader
     * calls finalize when it is deleted. */
    struct DAVEPsSampleFilter contentFilter;
    /* The content-filtered topic behind contentFilter (borrowed; NULL: none): the reader announces
     * its filter, so that writers may filter for it. */
    const struct DAVEContentFilteredTopic *contentFilteredTopic;
    /* Representations accepted (length 0: XCDR and XCDR2) and type-consistency settings. */
    struct DAVEDataRepresentationQosPolicy dataRepresentation;
    struct DAVETypeConsistencyEnforcementQosPolicy typeConsistency;
    /* Non-zero: the reader has no engine reader (it is never announced nor matched); its samples
     * come from inside the process (the builtin-topic readers, dave_discovery_data.h). */
    int32_t localOnly;
    /* Receive locators of the reader's own (count 0 or less: none): unicast ones announced instead
     * of the participant's default ones, multicast ones joined and announced besides them. */
    struct DAVELocatorQosPolicy unicastLocators;
    struct DAVELocatorQosPolicy multicastLocators;
    /* The subscription's role name (borrowed; NULL: none), announced with the reader. */
    const char *roleName;
    /* Required-subscription settings of the reader: its waiting times are kept (the groups are
     * not: a reader's groups ask nothing of it). */
    struct DAVEAvailabilityQosPolicy availability;
    /* What the reader's datagrams (its acknowledgments) are marked with (the UDP transports'
     * priority mapping). */
    int32_t transportPriority;
    /* The infrastructure service that owns the reader (0: none), announced with it. */
    struct DAVEServiceQosPolicy service;
    /* The reader's DDS Security endpoint attributes (mask 0: none), fixed at creation: a QoS
     * change keeps those the reader was made with. The properties are not kept. */
    struct DAVEEndpointSecurityAttributes security;
    /* The reader's properties (borrowed, at creation only): those marked to propagate are
     * announced with it. */
    struct DAVESequenceProperty property;
};

/* Core status records of a reader. Counts are totals and changes since the last read with
 * clear; handles are instance or publication handles of the reader. */
struct DAVERequestedDeadlineMissedStatus {
    int32_t totalCount;
    int32_t totalCountChange;
    struct DAVEInstanceHandle lastInstanceHandle;
};

/* Why a sample was rejected. */
#define DAVE_SAMPLE_REJECTED_NOT_REJECTED 0
#define DAVE_SAMPLE_REJECTED_BY_INSTANCES_LIMIT 1
#define DAVE_SAMPLE_REJECTED_BY_SAMPLES_LIMIT 2
#define DAVE_SAMPLE_REJECTED_BY_SAMPLES_PER_INSTANCE_LIMIT 3
#define DAVE_SAMPLE_REJECTED_BY_REMOTE_WRITERS_LIMIT 4
#define DAVE_SAMPLE_REJECTED_BY_REMOTE_WRITER_SAMPLES_PER_VIRTUAL_QUEUE_LIMIT 6
#define DAVE_SAMPLE_REJECTED_BY_DECODE_FAILURE 9

struct DAVESampleRejectedStatus {
    int32_t totalCount;
    int32_t totalCountChange;
    int32_t lastReason; /* DAVE_SAMPLE_REJECTED_* */
    struct DAVEInstanceHandle lastInstanceHandle;
};

/* Why samples were lost. */
#define DAVE_SAMPLE_LOST_NOT_LOST 0
#define DAVE_SAMPLE_LOST_BY_WRITER 1
#define DAVE_SAMPLE_LOST_BY_INSTANCES_LIMIT 2
#define DAVE_SAMPLE_LOST_BY_REMOTE_WRITERS_PER_INSTANCE_LIMIT 3
#define DAVE_SAMPLE_LOST_BY_INCOMPLETE_COHERENT_SET 4
#define DAVE_SAMPLE_LOST_BY_LARGE_COHERENT_SET 5
#define DAVE_SAMPLE_LOST_BY_SAMPLES_PER_REMOTE_WRITER_LIMIT 6
#define DAVE_SAMPLE_LOST_BY_DECODE_FAILURE 12
#define DAVE_SAMPLE_LOST_BY_OUT_OF_MEMORY 14

struct DAVESampleLostStatus {
    int32_t totalCount;
    int32_t totalCountChange;
    int32_t lastReason; /* DAVE_SAMPLE_LOST_* */
};

struct DAVEReaderLivelinessChangedStatus {
    int32_t aliveCount;
    int32_t notAliveCount;
    int32_t aliveCountChange;
    int32_t notAliveCountChange;
    struct DAVEInstanceHandle lastPublicationHandle;
};

/* Ten {core policy id, count} slots: reliability, ownership, presentation, liveliness,
 * durability, deadline, latency budget, destination order, data representation and type
 * consistency (a type the reader cannot take under its type-consistency policy). */
#define DAVE_REQUESTED_INCOMPATIBLE_QOS_SLOT_COUNT 10
#define DAVE_QOS_POLICY_ID_DATA_REPRESENTATION 32
#define DAVE_QOS_POLICY_ID_TYPE_CONSISTENCY 30

struct DAVERequestedIncompatibleQosStatus {
    int32_t totalCount;
    int32_t totalCountChange;
    int32_t lastPolicyId; /* core policy id, 0 none */
    struct DAVEQosPolicyCount policies[DAVE_REQUESTED_INCOMPATIBLE_QOS_SLOT_COUNT];
};

struct DAVESubscriptionMatchedStatus {
    int32_t totalCount;
    int32_t totalCountChange;
    int32_t currentCount;
    int32_t currentCountChange;
    int32_t currentCountPeak;
    struct DAVEInstanceHandle lastPublicationHandle;
};

/* Cache counters of a reader (no clear). */
struct DAVEReaderCacheStatus {
    int64_t sampleCount;
    int64_t sampleCountPeak;
    int64_t instanceCount;
    int64_t aliveInstanceCount;
    int64_t disposedInstanceCount;
    int64_t noWritersInstanceCount;
    int64_t loanedSampleCount;
    /* Samples with data the reader's content filter, and its time-based filter, kept out. */
    int64_t contentFilterDroppedSampleCount;
    int64_t timeBasedFilterDroppedSampleCount;
    /* Samples dropped: older than their instance's newest source time stamp (destination order
     * by source time stamp), from a writer that does not own the instance, past their lifespan
     * (on arrival or in the history), pushed out of a keep-last history by a newer sample. */
    int64_t oldSourceTimestampDroppedSampleCount;
    int64_t ownershipDroppedSampleCount;
    int64_t expiredDroppedSampleCount;
    int64_t replacedDroppedSampleCount;
    /* The most instances there have been in each state. */
    int64_t aliveInstanceCountPeak;
    int64_t disposedInstanceCountPeak;
    int64_t noWritersInstanceCountPeak;
    /* Samples whose source time stamp lay beyond the reception time plus the destination
     * order's tolerance; samples that went with an instance replaced at the instance limit. The
     * others count what this reader never does (0): virtual duplicates, batch samples a writer
     * removed, detached instances, compressed samples. */
    int64_t toleranceSourceTimestampDroppedSampleCount;
    int64_t virtualDuplicateDroppedSampleCount;
    int64_t writerRemovedBatchSampleDroppedSampleCount;
    int64_t totalSamplesDroppedByInstanceReplacement;
    int64_t detachedInstanceCount;
    int64_t detachedInstanceCountPeak;
    int64_t compressedSampleCount;
};

/* Protocol counters of a reader, every matched writer together. Each counter is followed by its
 * change since the last read that cleared the changes. Positions (in 64-bit counters): 0-7
 * received and duplicate samples, 8-11 samples the reader's content or time-based filter kept
 * out (counted by the reader, not the engine), 12-29 heartbeats
 * received, acknowledgments and negative acknowledgments sent, GAPs received and samples rejected,
 * 30-35 the counters without a change. Octets are those of the serialized samples and of the
 * submessages. Rejected samples are those the history refused for want of room. */
struct DAVEReaderProtocolStatus {
    int64_t receivedSampleCount;
    int64_t receivedSampleCountChange;
    int64_t receivedSampleBytes;
    int64_t receivedSampleBytesChange;
    int64_t duplicateSampleCount;
    int64_t duplicateSampleCountChange;
    int64_t duplicateSampleBytes;
    int64_t duplicateSampleBytesChange;
    int64_t filteredSampleCount;
    int64_t filteredSampleCountChange;
    int64_t filteredSampleBytes;
    int64_t filteredSampleBytesChange;
    int64_t receivedHeartbeatCount;
    int64_t receivedHeartbeatCountChange;
    int64_t receivedHeartbeatBytes;
    int64_t receivedHeartbeatBytesChange;
    int64_t sentAckCount;
    int64_t sentAckCountChange;
    int64_t sentAckBytes;
    int64_t sentAckBytesChange;
    int64_t sentNackCount;
    int64_t sentNackCountChange;
    int64_t sentNackBytes;
    int64_t sentNackBytesChange;
    int64_t receivedGapCount;
    int64_t receivedGapCountChange;
    int64_t receivedGapBytes;
    int64_t receivedGapBytesChange;
    int64_t rejectedSampleCount;
    int64_t rejectedSampleCountChange;
    int64_t outOfRangeRejectedSampleCount; /* the out-of-order buffer was full */
    int64_t receivedFragmentCount;
    int64_t droppedFragmentCount;
    int64_t reassembledSampleCount;
    int64_t sentNackFragmentCount;
    int64_t sentNackFragmentBytes;
};

/* The same counters for one matched writer (since it matched; no filtered counters), with where
 * that writer stands: the oldest and newest changes it announced, the last change taken in order
 * (unknown: high -1, low all ones) and the changes received beyond it and waiting. */
struct DAVEReaderMatchedPublicationProtocolStatus {
    int64_t receivedSampleCount;
    int64_t receivedSampleCountChange;
    int64_t receivedSampleBytes;
    int64_t receivedSampleBytesChange;
    int64_t duplicateSampleCount;
    int64_t duplicateSampleCountChange;
    int64_t duplicateSampleBytes;
    int64_t duplicateSampleBytesChange;
    int64_t receivedHeartbeatCount;
    int64_t receivedHeartbeatCountChange;
    int64_t receivedHeartbeatBytes;
    int64_t receivedHeartbeatBytesChange;
    int64_t sentAckCount;
    int64_t sentAckCountChange;
    int64_t sentAckBytes;
    int64_t sentAckBytesChange;
    int64_t sentNackCount;
    int64_t sentNackCountChange;
    int64_t sentNackBytes;
    int64_t sentNackBytesChange;
    int64_t receivedGapCount;
    int64_t receivedGapCountChange;
    int64_t receivedGapBytes;
    int64_t receivedGapBytesChange;
    int64_t rejectedSampleCount;
    int64_t rejectedSampleCountChange;
    struct DAVESequenceNumber firstAvailableSampleSequenceNumber;
    struct DAVESequenceNumber lastAvailableSampleSequenceNumber;
    struct DAVESequenceNumber lastCommittedSampleSequenceNumber;
    int32_t uncommittedSampleCount;
    int64_t outOfRangeRejectedSampleCount;
    int64_t receivedFragmentCount;
    int64_t droppedFragmentCount;
    int64_t reassembledSampleCount;
    int64_t sentNackFragmentCount;
    int64_t sentNackFragmentBytes;
};

/* Stream kinds of a read condition's fourth mask: live samples (all a reader gets today). */
#define DAVE_LIVE_STREAM 1u
#define DAVE_ANY_STREAM 0xFFFFFFFFu
/* Any state of a mask. */
#define DAVE_ANY_SAMPLE_STATE 0xFFFFu
#define DAVE_ANY_VIEW_STATE 0xFFFFu
#define DAVE_ANY_INSTANCE_STATE 0xFFFFu

/* Index comparator: orders two sample-info records (negative, 0, positive). */
typedef int (*DAVEPsIndexComparator)(const struct DAVESampleInfo *left, const struct DAVESampleInfo *right);

VOX_EXTERN_C_BEGIN

/* The core defaults described above; the type support and filter empty. */
VOXDllExport void DAVEPsReaderQos_initialize(struct DAVEPsReaderQos *self);

/* ---- Creation and deletion --------------------------------------------------------------------- */

/* A reader of `topicName` with type `typeName` in a reader group, or NULL (*reason says why:
 * BAD_PARAMETER, INCONSISTENT_POLICY for a QoS that contradicts itself, OUT_OF_RESOURCES).
 * *needEnable (may be NULL) is set when it is to be enabled now. `listener` (copied) and `mask`
 * are the reader's table. Its user object is its endpoint's (DAVEPsEndpoint_getUserObject). */
VOXDllExport struct DAVEPsReader *DAVEParticipant_createLocalReader(
        struct DAVEParticipant *participant, DAVEReturnCode_t *reason, int32_t *needEnable, struct DAVEPsGroup *group,
        const char *topicName, const char *typeName, const struct DAVEPsReaderQos *qos,
        const struct DAVEPsListener *listener, uint32_t mask, struct ZIZOWorker *worker);
/* DAVEParticipant_createLocalReader with the reader's object id: its upper 24 bits (the object
 * key) and its low octet (the entity kind) replace the chosen key and the kind of the type (a
 * keyed type 0x07, else 0x04) where they are not 0. */
VOXDllExport struct DAVEPsReader *DAVEParticipant_createLocalReaderWithObjectId(
        struct DAVEParticipant *participant, DAVEReturnCode_t *reason, int32_t *needEnable, struct DAVEPsGroup *group,
        const char *topicName, const char *typeName, uint32_t objectId, const struct DAVEPsReaderQos *qos,
        const struct DAVEPsListener *listener, uint32_t mask, struct ZIZOWorker *worker);
/* Deletes a reader: refused with PRECONDITION_NOT_MET while samples are lent or conditions
 * remain (nothing freed). Deletes the engine reader first (which waits for a delivery in
 * progress), then frees the history, then destroys the endpoint (its finalize hook runs). */
VOXDllExport VOXBoolean DAVEParticipant_destroyLocalReader(struct DAVEParticipant *participant,
                                                           DAVEReturnCode_t *reason, struct DAVEPsGroup *group,
                                                           struct DAVEPsReader *reader, struct ZIZOWorker *worker);
/* Makes the engine reader (the participant must be enabled: NOT_ENABLED otherwise) and enables
 * the endpoint. Enabling twice is OK. */
VOXDllExport VOXBoolean DAVEPsReader_enable(struct DAVEPsReader *self, DAVEReturnCode_t *reason,
                                            struct ZIZOWorker *worker);

VOXDllExport struct DAVEPsEndpoint *DAVEPsReader_getEndpoint(const struct DAVEPsReader *self);
/* The reader of an endpoint (NULL for a writer or an endpoint made without a history). */
VOXDllExport struct DAVEPsReader *DAVEPsReader_fromEndpoint(const struct DAVEPsEndpoint *endpoint);
/* Whether the local reader whose GUID ends in the object id `readerObjectId` holds the instance of
 * `handle` (received and not yet purged). FALSE for an invalid handle or when no local reader has
 * that object id. */
VOXDllExport VOXBoolean DAVEPsService_isInstanceRegisteredToReader(struct DAVEPsService *service,
                                                                  const struct DAVEInstanceHandle *handle,
                                                                  uint32_t readerObjectId, struct ZIZOWorker *worker);
VOXDllExport struct DAVEPsReader *DAVEPsReader_fromUserObject(const void *userObject);
VOXDllExport void *DAVEPsReader_getUserObject(const struct DAVEPsReader *self);
VOXDllExport void DAVEPsReader_getGuid(const struct DAVEPsReader *self, struct DAVEGuid *guid);
VOXDllExport void DAVEPsReader_getInstanceHandle(const struct DAVEPsReader *self, struct DAVEInstanceHandle *handle);
/* The type plug-in's endpoint data of the reader (NULL when it decodes without a registered type). */
VOXDllExport void *DAVEPsReader_getEndpointData(struct DAVEPsReader *self, struct ZIZOWorker *worker);
/* The mask of the reader's DDS Security endpoint attributes (DAVE_ENDPOINT_SECURITY_*), fixed at
 * creation; 0 for NULL or a reader made without them. */
VOXDllExport uint32_t DAVEPsReader_getSecurityAttributesMask(const struct DAVEPsReader *self);
/* Topic queries are not kept by readers yet: nothing to destroy (TRUE). */
VOXDllExport VOXBoolean DAVEPsReader_destroyAllTopicQueries(struct DAVEPsReader *self, DAVEReturnCode_t *reason,
                                                            struct ZIZOWorker *worker);
/* Status changes raised and not read (DAVE_STATUS_*). */
VOXDllExport uint32_t DAVEPsReader_getStatusChange(struct DAVEPsReader *self, struct ZIZOWorker *worker);
/* After a read or take: the status condition entities of the reader and of its group (those set
 * with DAVEPsEndpoint_setStatusEntity / DAVEPsGroup_setStatusEntity) take the status changes as
 * they are now, data available and data on readers cleared by the read or take. As
 * DAVEEntity_setStatusChanges on the reader's entity with DAVEPsReader_getStatusChange's answer,
 * then DAVEPsGroup_refreshStatusCondition on its group, in one call. */
VOXDllExport void DAVEPsReader_refreshStatusConditions(struct DAVEPsReader *self, struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsReader_setListener(struct DAVEPsReader *self, DAVEReturnCode_t *reason,
                                                 const struct DAVEPsListener *listener, uint32_t mask,
                                                 struct ZIZOWorker *worker);
/* Calls the listener slots again for the statuses in `mask` that are raised. */
VOXDllExport VOXBoolean DAVEPsReader_callListener(struct DAVEPsReader *self, DAVEReturnCode_t *reason, uint32_t mask,
                                                  struct ZIZOWorker *worker);

/* Current QoS (pointers into the reader stay valid while it lives). The content filter in it is
 * the reader's: hand it to no other reader. With a registered type, the type support is empty. */
VOXDllExport VOXBoolean DAVEPsReader_getQos(const struct DAVEPsReader *self, struct DAVEPsReaderQos *qos,
                                            struct ZIZOWorker *worker);
/* Changes the mutable policies (deadline, latency budget, time-based filter, reader data
 * lifecycle, user data, content filter); any other change once enabled is refused with
 * IMMUTABLE_POLICY, an inconsistent record with INCONSISTENT_POLICY. */
VOXDllExport VOXBoolean DAVEPsReader_setQos(struct DAVEPsReader *self, DAVEReturnCode_t *reason,
                                            const struct DAVEPsReaderQos *qos, struct ZIZOWorker *worker);

/* ---- Read and take ------------------------------------------------------------------------------- *
 * Each form hands out *count samples (at most maxSamples; -1 unlimited) whose sample, view and
 * instance states are in the masks: *data an array of sample pointers, *infos an array of sample
 * infos, both lent until DAVEPsReader_finish(self, *data, ...). *count 0 (and the arrays NULL) when
 * nothing matches: TRUE then, and no finish is needed. Samples come instance by instance (in the
 * order instances were first seen), oldest first in each; invalid-data samples (dispose,
 * unregister) carry validData 0 and the instance's key sample. Take removes the samples from the
 * history; read marks them READ and their instances NOT_NEW. FALSE with BAD_PARAMETER for NULL
 * arguments, a mask of 0 or max 0 or below -1; with PRECONDITION_NOT_MET for a condition of
 * another reader. */
VOXDllExport VOXBoolean DAVEPsReader_read(struct DAVEPsReader *self, DAVEReturnCode_t *reason, void ***data,
                                          int32_t *count, struct DAVESampleInfo **infos, int32_t maxSamples,
                                          uint32_t sampleStates, uint32_t viewStates, uint32_t instanceStates,
                                          struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsReader_take(struct DAVEPsReader *self, DAVEReturnCode_t *reason, void ***data,
                                          int32_t *count, struct DAVESampleInfo **infos, int32_t maxSamples,
                                          uint32_t sampleStates, uint32_t viewStates, uint32_t instanceStates,
                                          struct ZIZOWorker *worker);
/* The condition's masks (and a query or index condition's test) choose the samples. */
VOXDllExport VOXBoolean DAVEPsReader_readWCondition(struct DAVEPsReader *self, DAVEReturnCode_t *reason, void ***data,
                                                    int32_t *count, struct DAVESampleInfo **infos,
                                                    int32_t maxSamples, struct DAVECondition *condition,
                                                    struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsReader_takeWCondition(struct DAVEPsReader *self, DAVEReturnCode_t *reason, void ***data,
                                                    int32_t *count, struct DAVESampleInfo **infos,
                                                    int32_t maxSamples, struct DAVECondition *condition,
                                                    struct ZIZOWorker *worker);
/* Only the instance of `handle`: BAD_PARAMETER when the reader does not know it. */
VOXDllExport VOXBoolean DAVEPsReader_readInstance(struct DAVEPsReader *self, DAVEReturnCode_t *reason, void ***data,
                                                  int32_t *count, struct DAVESampleInfo **infos, int32_t maxSamples,
                                                  const struct DAVEInstanceHandle *handle, uint32_t sampleStates,
                                                  uint32_t viewStates, uint32_t instanceStates,
                                                  struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsReader_takeInstance(struct DAVEPsReader *self, DAVEReturnCode_t *reason, void ***data,
                                                  int32_t *count, struct DAVESampleInfo **infos, int32_t maxSamples,
                                                  const struct DAVEInstanceHandle *handle, uint32_t sampleStates,
                                                  uint32_t viewStates, uint32_t instanceStates,
                                                  struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsReader_readInstanceWCondition(struct DAVEPsReader *self, DAVEReturnCode_t *reason,
                                                            void ***data, int32_t *count,
                                                            struct DAVESampleInfo **infos, int32_t maxSamples,
                                                            const struct DAVEInstanceHandle *handle,
                                                            struct DAVECondition *condition,
                                                            struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsReader_takeInstanceWCondition(struct DAVEPsReader *self, DAVEReturnCode_t *reason,
                                                            void ***data, int32_t *count,
                                                            struct DAVESampleInfo **infos, int32_t maxSamples,
                                                            const struct DAVEInstanceHandle *handle,
                                                            struct DAVECondition *condition,
                                                            struct ZIZOWorker *worker);
/* The samples of the first instance after `previous` (in handle order, octet by octet) that has
 * matching samples; a nil or invalid previous handle starts before the first. */
VOXDllExport VOXBoolean DAVEPsReader_readNextInstance(struct DAVEPsReader *self, DAVEReturnCode_t *reason, void ***data,
                                                      int32_t *count, struct DAVESampleInfo **infos,
                                                      int32_t maxSamples, const struct DAVEInstanceHandle *previous,
                                                      uint32_t sampleStates, uint32_t viewStates,
                                                      uint32_t instanceStates, struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsReader_takeNextInstance(struct DAVEPsReader *self, DAVEReturnCode_t *reason, void ***data,
                                                      int32_t *count, struct DAVESampleInfo **infos,
                                                      int32_t maxSamples, const struct DAVEInstanceHandle *previous,
                                                      uint32_t sampleStates, uint32_t viewStates,
                                                      uint32_t instanceStates, struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsReader_readNextInstanceWCondition(struct DAVEPsReader *self, DAVEReturnCode_t *reason,
                                                                void ***data, int32_t *count,
                                                                struct DAVESampleInfo **infos, int32_t maxSamples,
                                                                const struct DAVEInstanceHandle *previous,
                                                                struct DAVECondition *condition,
                                                                struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsReader_takeNextInstanceWCondition(struct DAVEPsReader *self, DAVEReturnCode_t *reason,
                                                                void ***data, int32_t *count,
                                                                struct DAVESampleInfo **infos, int32_t maxSamples,
                                                                const struct DAVEInstanceHandle *previous,
                                                                struct DAVECondition *condition,
                                                                struct ZIZOWorker *worker);
/* Copies the next NOT_READ sample into caller memory (`sample` through the type support's copy;
 * without type support a DAVEPsSerializedData record whose buffer stays valid until the next
 * call on this reader) and its info: *count 1, or 0 when there is none. */
VOXDllExport VOXBoolean DAVEPsReader_readNextSample(struct DAVEPsReader *self, DAVEReturnCode_t *reason,
                                                    int32_t *count, void *sample, struct DAVESampleInfo *info,
                                                    struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsReader_takeNextSample(struct DAVEPsReader *self, DAVEReturnCode_t *reason,
                                                    int32_t *count, void *sample, struct DAVESampleInfo *info,
                                                    struct ZIZOWorker *worker);
/* Ends a read or take: returns the loan of the arrays `data` handed out (infos and count as
 * handed out; returnedLoan is informational). FALSE with PRECONDITION_NOT_MET for arrays this
 * reader did not lend or already got back (nothing freed twice). */
VOXDllExport VOXBoolean DAVEPsReader_finish(struct DAVEPsReader *self, DAVEReturnCode_t *reason, void **data,
                                            struct DAVESampleInfo *infos, int32_t count, VOXBoolean returnedLoan,
                                            struct ZIZOWorker *worker);
/* Copies `count` lent samples (data[i]) into the caller's contiguous array of `count` initialized
 * samples of `sampleSize` bytes at `buffer` with the type support's copy, and points data[i] at
 * the copies; the loan is still returned with DAVEPsReader_finish on the same arrays. FALSE with
 * BAD_PARAMETER for NULL arguments, a size of 0 or a reader without type support. */
VOXDllExport VOXBoolean DAVEPsReader_copyToSampleArray(struct DAVEPsReader *self, DAVEReturnCode_t *reason,
                                                       void *buffer, void **data, int32_t sampleSize, int32_t count,
                                                       struct ZIZOWorker *worker);
/* Outstanding loans (read/take calls not finished). */
VOXDllExport int32_t DAVEPsReader_getLoanCount(struct DAVEPsReader *self);

/* ---- Instances ------------------------------------------------------------------------------------ */

/* Copies the instance's key sample into keyHolder (type support copy): BAD_PARAMETER for an
 * unknown handle, UNSUPPORTED without type support. */
VOXDllExport VOXBoolean DAVEPsReader_getKey(struct DAVEPsReader *self, DAVEReturnCode_t *reason, void *keyHolder,
                                            const struct DAVEInstanceHandle *handle, struct ZIZOWorker *worker);
/* The handle of the instance of keyHolder's key; *handle stays nil when the reader does not know
 * it. */
VOXDllExport VOXBoolean DAVEPsReader_lookupInstance(struct DAVEPsReader *self, const void *keyHolder,
                                                    struct DAVEInstanceHandle *handle, struct ZIZOWorker *worker);

/* ---- Statuses --------------------------------------------------------------------------------------- *
 * get copies the record (clear non-zero resets its change counts and the status bit); set
 * replaces it. */
VOXDllExport VOXBoolean DAVEPsReader_getRequestedDeadlineMissedStatus(struct DAVEPsReader *self,
                                                                      struct DAVERequestedDeadlineMissedStatus *status,
                                                                      VOXBoolean clear, struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsReader_setRequestedDeadlineMissedStatus(
        struct DAVEPsReader *self, DAVEReturnCode_t *reason, const struct DAVERequestedDeadlineMissedStatus *status,
        struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsReader_getSampleRejectedStatus(struct DAVEPsReader *self,
                                                             struct DAVESampleRejectedStatus *status, VOXBoolean clear,
                                                             struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsReader_setSampleRejectedStatus(struct DAVEPsReader *self, DAVEReturnCode_t *reason,
                                                             const struct DAVESampleRejectedStatus *status,
                                                             struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsReader_getSampleLostStatus(struct DAVEPsReader *self, struct DAVESampleLostStatus *status,
                                                         VOXBoolean clear, struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsReader_setSampleLostStatus(struct DAVEPsReader *self, DAVEReturnCode_t *reason,
                                                         const struct DAVESampleLostStatus *status,
                                                         struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsReader_getLivelinessChangedStatus(struct DAVEPsReader *self,
                                                                struct DAVEReaderLivelinessChangedStatus *status,
                                                                VOXBoolean clear, struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsReader_setLivelinessChangedStatus(struct DAVEPsReader *self, DAVEReturnCode_t *reason,
                                                                const struct DAVEReaderLivelinessChangedStatus *status,
                                                                struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsReader_getRequestedIncompatibleQosStatus(
        struct DAVEPsReader *self, struct DAVERequestedIncompatibleQosStatus *status, VOXBoolean clear,
        struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsReader_setRequestedIncompatibleQosStatus(
        struct DAVEPsReader *self, DAVEReturnCode_t *reason, const struct DAVERequestedIncompatibleQosStatus *status,
        struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsReader_getSubscriptionMatchStatus(struct DAVEPsReader *self,
                                                                struct DAVESubscriptionMatchedStatus *status,
                                                                VOXBoolean clear, struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsReader_setSubscriptionMatchStatus(struct DAVEPsReader *self, DAVEReturnCode_t *reason,
                                                                const struct DAVESubscriptionMatchedStatus *status,
                                                                struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsReader_getDataReaderCacheStatus(struct DAVEPsReader *self,
                                                              struct DAVEReaderCacheStatus *status,
                                                              struct ZIZOWorker *worker);
/* Writes the counters the reader keeps: the sample-count peak (never below the samples held
 * now). The other counters tell what the history holds and stay as it is. FALSE for NULL
 * arguments. */
/* The number of QoS changes the reader accepted since it was created (0 before the first): a
 * reader's properties as announced are those of its latest epoch. FALSE for NULL arguments
 * (*reason BAD_PARAMETER). */
VOXDllExport VOXBoolean DAVEPsService_getLocalEndpointPropertyChangeEpoch(struct DAVEPsService *service,
                                                                         DAVEReturnCode_t *reason, int64_t *epoch,
                                                                         struct DAVEPsReader *reader,
                                                                         struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsReader_setDataReaderCacheStatus(struct DAVEPsReader *self,
                                                              const struct DAVEReaderCacheStatus *status,
                                                              struct ZIZOWorker *worker);
/* Protocol counters, reader-wide (zero before the reader is enabled). clear non-zero makes this
 * read the start of the next changes; the counters themselves go on. The setter makes the
 * counters read as the record's from now on (they go on from there) and its changes the current
 * changes. FALSE for NULL arguments. */
VOXDllExport VOXBoolean DAVEPsReader_getDataReaderProtocolStatus(struct DAVEPsReader *self,
                                                                 struct DAVEReaderProtocolStatus *status,
                                                                 VOXBoolean clear, struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsReader_setDataReaderProtocolStatus(struct DAVEPsReader *self,
                                                                 const struct DAVEReaderProtocolStatus *status,
                                                                 struct ZIZOWorker *worker);
/* The same for one matched writer (`publication`: its GUID); FALSE also when it is not matched
 * (DAVEPsReader_isMatchedWriter tells that case apart). */
VOXDllExport VOXBoolean DAVEPsReader_getMatchedPublicationDataReaderProtocolStatus(
        struct DAVEPsReader *self, struct DAVEReaderMatchedPublicationProtocolStatus *status,
        const struct DAVEGuid *publication, VOXBoolean clear, struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsReader_setMatchedPublicationDataReaderProtocolStatus(
        struct DAVEPsReader *self, const struct DAVEReaderMatchedPublicationProtocolStatus *status,
        const struct DAVEGuid *publication, struct ZIZOWorker *worker);

/* ---- Conditions ------------------------------------------------------------------------------------ *
 * A read condition is triggered while the reader holds a sample whose states are in its masks
 * (and, for a query condition, that passes its filter; for an index condition, whose info the
 * index orders equal to the condition's value). Its DAVECondition (DAVEPsReadCondition_asCondition)
 * attaches to wait sets. Each has a user-object area sized by the service property
 * (readConditionUserObjectSize, queryConditionUserObjectSize, indexConditionUserObjectSize). */
VOXDllExport struct DAVEPsReadCondition *DAVEPsReader_createReadCondition(struct DAVEPsReader *self,
                                                                          uint32_t sampleStates, uint32_t viewStates,
                                                                          uint32_t instanceStates,
                                                                          uint32_t streamKinds,
                                                                          struct ZIZOWorker *worker);
/* Compiles `expression` with the class className (NULL: "DDSSQL"): a query class registered with
 * DAVEParticipant_registerQueryClass, else the participant's content-filter type of that name
 * (dave_content_filter.h; it sees typed samples only). `parameters`: `count` NUL-terminated
 * strings one after the other (copied). NULL when the class is unknown or refuses the
 * expression. */
VOXDllExport struct DAVEPsReadCondition *DAVEPsReader_createQueryCondition(
        struct DAVEPsReader *self, uint32_t sampleStates, uint32_t viewStates, uint32_t instanceStates,
        uint32_t streamKinds, const char *expression, const char *parameters, int32_t count, const char *className,
        struct ZIZOWorker *worker);
/* A query condition over a ready filter (taken over: finalized with the condition). */
VOXDllExport struct DAVEPsReadCondition *DAVEPsReader_createFilterCondition(
        struct DAVEPsReader *self, uint32_t sampleStates, uint32_t viewStates, uint32_t instanceStates,
        const struct DAVEPsSampleFilter *filter, struct ZIZOWorker *worker);
/* OK; PRECONDITION_NOT_MET while attached to a wait set; BAD_PARAMETER for a condition of another
 * reader. The finalize hook for read conditions runs before the free. */
VOXDllExport DAVEReturnCode_t DAVEPsReader_deleteReadCondition(struct DAVEPsReader *self,
                                                               struct DAVEPsReadCondition *condition,
                                                               struct ZIZOWorker *worker);
/* Deletes every read, query and index condition (those attached to wait sets too: they are
 * detached first is the caller's part; refused ones are left and FALSE is returned). */
VOXDllExport VOXBoolean DAVEPsReader_destroyAllConditions(struct DAVEPsReader *self, DAVEReturnCode_t *reason,
                                                          struct ZIZOWorker *worker);
VOXDllExport int32_t DAVEPsReader_getReadConditionCount(struct DAVEPsReader *self);
VOXDllExport int32_t DAVEPsReader_getQueryConditionCount(struct DAVEPsReader *self);
VOXDllExport int32_t DAVEPsReader_getIndexConditionCount(struct DAVEPsReader *self);
VOXDllExport struct DAVEPsReadCondition *DAVEPsReader_getFirstReadCondition(struct DAVEPsReader *self);
VOXDllExport struct DAVEPsReadCondition *DAVEPsReader_getNextReadCondition(struct DAVEPsReader *self,
                                                                           struct DAVEPsReadCondition *condition);
VOXDllExport struct DAVEPsReadCondition *DAVEPsReader_getFirstQueryCondition(struct DAVEPsReader *self);
VOXDllExport struct DAVEPsReadCondition *DAVEPsReader_getNextQueryCondition(struct DAVEPsReader *self,
                                                                            struct DAVEPsReadCondition *condition);

VOXDllExport struct DAVECondition *DAVEPsReadCondition_asCondition(struct DAVEPsReadCondition *self);
/* The read or query condition behind a condition; NULL for another kind. */
VOXDllExport struct DAVEPsReadCondition *DAVEPsReadCondition_fromCondition(struct DAVECondition *condition);
VOXDllExport void *DAVEReadCondition_getUserObject(const struct DAVEPsReadCondition *self);
VOXDllExport struct DAVEPsReader *DAVEPsReadCondition_getReader(const struct DAVEPsReadCondition *self);
VOXDllExport VOXBoolean DAVEPsReadCondition_isQueryCondition(const struct DAVEPsReadCondition *self);
VOXDllExport uint32_t DAVEPsReadCondition_getSampleStateMask(const struct DAVEPsReadCondition *self);
VOXDllExport uint32_t DAVEPsReadCondition_getViewStateMask(const struct DAVEPsReadCondition *self);
VOXDllExport uint32_t DAVEPsReadCondition_getInstanceStateMask(const struct DAVEPsReadCondition *self);
VOXDllExport uint32_t DAVEPsReadCondition_getStreamKindMask(const struct DAVEPsReadCondition *self);
/* The query expression (NULL for a plain read condition). */
VOXDllExport const char *DAVEPsQueryCondition_getQueryExpression(const struct DAVEPsReadCondition *self);
/* The parameters: `count` NUL-terminated strings one after the other (NULL when none). */
VOXDllExport const char *DAVEPsQueryCondition_getQueryParameters(const struct DAVEPsReadCondition *self,
                                                                 int32_t *count);
/* Recompiles with new parameters; on failure the old ones stay. */
VOXDllExport VOXBoolean DAVEPsQueryCondition_setQueryParameters(struct DAVEPsReadCondition *self,
                                                                DAVEReturnCode_t *reason, const char *parameters,
                                                                int32_t count, struct ZIZOWorker *worker);

/* Registers (replaces) a query class of the participant; the record is copied. NULL `queryClass`
 * removes it; remove every class of a participant before deleting it. */
VOXDllExport VOXBoolean DAVEParticipant_registerQueryClass(struct DAVEParticipant *participant, const char *className,
                                                           const struct DAVEPsQueryClass *queryClass);

/* Indexes: a named comparator over sample infos. ALREADY_EXISTS for a name in use. */
VOXDllExport VOXBoolean DAVEPsReader_createIndex(struct DAVEPsReader *self, DAVEReturnCode_t *reason, const char *name,
                                                 DAVEPsIndexComparator comparator, struct ZIZOWorker *worker);
/* PRECONDITION_NOT_MET while index conditions use it; BAD_PARAMETER for an unknown name. */
VOXDllExport VOXBoolean DAVEPsReader_deleteIndex(struct DAVEPsReader *self, DAVEReturnCode_t *reason, const char *name,
                                                 struct ZIZOWorker *worker);
/* A condition on the samples whose info the index orders equal to `value` (copied). */
VOXDllExport struct DAVEPsIndexCondition *DAVEPsReader_createIndexCondition(
        struct DAVEPsReader *self, const char *indexName, const struct DAVESampleInfo *value, uint32_t sampleStates,
        uint32_t viewStates, uint32_t instanceStates, struct ZIZOWorker *worker);
VOXDllExport DAVEReturnCode_t DAVEPsReader_deleteIndexCondition(struct DAVEPsReader *self,
                                                                struct DAVEPsIndexCondition *condition,
                                                                struct ZIZOWorker *worker);
VOXDllExport struct DAVECondition *DAVEPsIndexCondition_asCondition(struct DAVEPsIndexCondition *self);
VOXDllExport struct DAVEPsIndexCondition *DAVEPsIndexCondition_fromCondition(struct DAVECondition *condition);
VOXDllExport void *DAVEPsIndexCondition_getUserObject(const struct DAVEPsIndexCondition *self);
VOXDllExport uint32_t DAVEPsIndexCondition_getSampleStateMask(const struct DAVEPsIndexCondition *self);
VOXDllExport uint32_t DAVEPsIndexCondition_getViewStateMask(const struct DAVEPsIndexCondition *self);
VOXDllExport uint32_t DAVEPsIndexCondition_getInstanceStateMask(const struct DAVEPsIndexCondition *self);

/* ---- Reader groups ------------------------------------------------------------------------------ */

/* Coherent or ordered access of a subscriber: begin/end nest; end without begin is
 * PRECONDITION_NOT_MET. A reader of a subscriber with coherent access of topic or group scope
 * holds each writer's coherent set back until it is complete (incomplete sets are dropped as lost
 * when the subscriber's presentation asks for that, else delivered as they are). Of group scope, a
 * publisher's set spanning several of its writers is held until every reader of the subscriber
 * that matches one of those writers has its part complete; then the whole set enters the readers'
 * histories in the publisher's order. */
VOXDllExport VOXBoolean DAVEPsReaderGroup_beginAccess(struct DAVEPsGroup *group, DAVEReturnCode_t *reason,
                                                      struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsReaderGroup_endAccess(struct DAVEPsGroup *group, DAVEReturnCode_t *reason,
                                                    struct ZIZOWorker *worker);
/* Calls data available on every reader of the group that has unread samples. */
VOXDllExport VOXBoolean DAVEPsReaderGroup_notifyPsReaders(struct DAVEPsGroup *group, struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsReaderGroup_callListener(struct DAVEPsGroup *group, DAVEReturnCode_t *reason,
                                                       uint32_t mask, struct ZIZOWorker *worker);
/* The next reader of the iteration (DAVEPsReaderGroup_beginGetPsReaders) that, with stateFilter
 * non-zero, holds a sample in the three masks; NULL at the end (reason OK). */
VOXDllExport struct DAVEPsReader *DAVEPsReaderGroup_getNextPsReaderWithSamples(
        struct DAVEPsGroup *group, DAVEReturnCode_t *reason, struct DAVEPsGroupIterator *iterator, int32_t stateFilter,
        uint32_t sampleStates, uint32_t viewStates, uint32_t instanceStates, struct ZIZOWorker *worker);

/* Under ordered access of group scope: the group's readers in the order of their samples in the
 * three masks, a reader once per sample, by the publishers' group sequence (samples without one
 * after those, reader by reader, oldest first). *count is the number of such samples; at most
 * `max` readers are written. *ordered is VOX_FALSE, and nothing written, when the group has no
 * ordered access of group scope. */
VOXDllExport VOXBoolean DAVEPsReaderGroup_getPsReadersInSampleOrder(struct DAVEPsGroup *group,
                                                                    DAVEReturnCode_t *reason, VOXBoolean *ordered,
                                                                    struct DAVEPsReader **readers, int32_t max,
                                                                    int32_t *count, uint32_t sampleStates,
                                                                    uint32_t viewStates, uint32_t instanceStates,
                                                                    struct ZIZOWorker *worker);

/* ---- Matched writers ---------------------------------------------------------------------------- */

/* The writers matched with the reader at begin (*count of them); next fills *handle (a writer GUID
 * as a handle) until it returns FALSE. */
struct DAVEPsReaderWriterIterator;
VOXDllExport VOXBoolean DAVEPsReader_beginGetMatchingPsWriters(struct DAVEPsReader *self,
                                                               struct DAVEPsReaderWriterIterator **iterator,
                                                               int32_t *count, struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsReader_getNextMatchingPsWriter(struct DAVEPsReader *self, void *unused,
                                                             struct DAVEPsReaderWriterIterator *iterator,
                                                             struct DAVEInstanceHandle *handle,
                                                             struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsReader_endGetMatchingPsWriters(struct DAVEPsReader *self,
                                                             struct DAVEPsReaderWriterIterator *iterator,
                                                             struct ZIZOWorker *worker);
/* Whether a matched writer is alive: FALSE with DAVE_RETCODE_NOT_FOUND for a writer that is not
 * matched with the reader. */
VOXDllExport VOXBoolean DAVEPsReader_isMatchedWriterAlive(struct DAVEPsReader *self, int32_t *alive,
                                                          DAVEReturnCode_t *reason, const struct DAVEGuid *writer,
                                                          struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsReader_isMatchedWriter(struct DAVEPsReader *self, const struct DAVEGuid *writer);

/* ---- Application acknowledgment and historical data ------------------------------------------- */

/* The reading application acknowledges a sample of writer `writerGuid` (one sample, or every
 * sample of that writer up to `sn`, or every sample received). The acknowledgment goes to the
 * writer at once. `response` (or NULL: none) goes with it, and the writer reports it with each
 * sample acknowledged (an empty one too); it must be no longer than the reader's
 * maxAppAckResponseLength nor than an acknowledgment carries (32768 octets): BAD_PARAMETER,
 * and nothing acknowledged, otherwise. PRECONDITION_NOT_MET on a reader that acknowledges by
 * protocol only; NOT_ENABLED before enable. */
VOXDllExport VOXBoolean DAVEPsReader_acknowledgeSample(struct DAVEPsReader *self, DAVEReturnCode_t *reason,
                                                       const struct DAVEGuid *writerGuid,
                                                       const struct DAVESequenceNumber *sn,
                                                       const struct DAVEOctetSequence *response,
                                                       struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsReader_acknowledgeUpThroughSample(struct DAVEPsReader *self, DAVEReturnCode_t *reason,
                                                                const struct DAVEGuid *writerGuid,
                                                                const struct DAVESequenceNumber *sn,
                                                                const struct DAVEOctetSequence *response,
                                                                struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsReader_acknowledgeAll(struct DAVEPsReader *self, DAVEReturnCode_t *reason,
                                                    const struct DAVEOctetSequence *response,
                                                    struct ZIZOWorker *worker);
/* Blocks until every reliable matched writer's samples up to the last it held when it matched
 * this reader (as its first heartbeat addressed to this reader, or heard after something
 * addressed to it, announces) were delivered to this reader (at once for a volatile reader: it
 * is owed no earlier samples), or `timeout` passes (FALSE, reason TIMEOUT). */
VOXDllExport VOXBoolean DAVEPsReader_waitForHistoricalData(struct DAVEPsReader *self, DAVEReturnCode_t *reason,
                                                           const struct VOXNtpTime *timeout,
                                                           struct ZIZOWorker *worker);
/* Acknowledges, for the application, every sample of writer `writerGuid` up to `sn`
 * (`option` 0; other values are refused with BAD_PARAMETER): the samples before it that this
 * reader will not see again are not waited for by that writer. */
VOXDllExport VOXBoolean DAVEPsReader_setLastReceivedSn(struct DAVEPsReader *self, DAVEReturnCode_t *reason,
                                                       const struct DAVEGuid *writerGuid, int32_t option,
                                                       const struct DAVESequenceNumber *sn,
                                                       struct ZIZOWorker *worker);

/* ---- Remote writer queues -------------------------------------------------------------------- */

/* What a remote writer queue entry is: a sample (with `sample`, in the reader's sample form: a
 * typed sample, or a DAVEPsSerializedData for a reader that keeps samples serialized), or a
 * dispose or unregister of the instance named by info.instanceHandle. */
#define DAVE_REMOTE_WRITER_QUEUE_SAMPLE 0
#define DAVE_REMOTE_WRITER_QUEUE_DISPOSE 1
#define DAVE_REMOTE_WRITER_QUEUE_UNREGISTER 2

struct DAVEPsWriterQos;

/* One entry: its kind, the sample, and the sample information it arrives with (source time stamp,
 * instance handle; the sample identity's sequence number when above the queue's last, otherwise
 * the queue numbers it). The reader copies what it keeps. */
struct DAVEPsRemoteWriterQueueEntry {
    int32_t kind;
    const void *sample;
    struct DAVESampleInfo info;
};

/* A queue of writer `writerGuid`: entries added to it reach the reader as that writer's, through
 * the reader's receive path (filters, QoS, history, listeners), with its ownership strength.
 * FALSE when the reader holds a queue of that GUID. */
VOXDllExport VOXBoolean DAVEPsReader_addRemoteWriterQueue(struct DAVEPsReader *self, const struct DAVEGuid *writerGuid,
                                                          const struct DAVEPsWriterQos *writerQos,
                                                          struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsReader_remoteWriterQueueExists(struct DAVEPsReader *self,
                                                             const struct DAVEGuid *writerGuid,
                                                             struct ZIZOWorker *worker);
/* The queue writer leaves the reader's instances as an unmatched writer does.
 * PRECONDITION_NOT_MET for a GUID without a queue. */
VOXDllExport DAVEReturnCode_t DAVEPsReader_deleteRemoteWriterQueue(struct DAVEPsReader *self,
                                                                   const struct DAVEGuid *writerGuid,
                                                                   struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsReader_deleteAllRemoteWriterQueues(struct DAVEPsReader *self, struct ZIZOWorker *worker);
/* FALSE for a reader not enabled, a GUID without a queue, a dispose or unregister without a valid
 * instance handle (keyed types), or a sample the reader cannot take (its type support cannot
 * serialize it). */
VOXDllExport VOXBoolean DAVEPsReader_addSampleToRemoteWriterQueue(struct DAVEPsReader *self,
                                                                  const struct DAVEPsRemoteWriterQueueEntry *entry,
                                                                  const struct DAVEGuid *writerGuid,
                                                                  struct ZIZOWorker *worker);

VOX_EXTERN_C_END

#endif
