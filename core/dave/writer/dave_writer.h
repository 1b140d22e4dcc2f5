/* Writers of the presentation layer (DAVEPsWriter): the writer history over an engine writer,
 * instances by key, the write family, acknowledgments, matched readers and the writer statuses;
 * and the writer-group operations (suspend/resume, coherent changes, waits).
 *
 * A writer is a local endpoint of a writer group (dave_group.h) with a history of its own. Its
 * type is the type plug-in registered in the participant under the writer's type name
 * (DAVEParticipant_registerType): the writer attaches to it at creation and serializes every
 * sample through its serialize/size slots; instances are found by the key hash of its
 * instance_to_keyhash slot. A type whose plug-in reports no key (get_key_kind 0) has one
 * instance.
 *
 * The engine writer is made when the writer is enabled (the participant must be enabled). It
 * keeps the samples that reliability, keep-last/keep-all and durability ask for (late-joining
 * readers of a transient-local writer receive what it keeps); keep-all with its limit reached
 * blocks the write up to reliability.maxBlockingTime and then fails with TIMEOUT, the history
 * unchanged. The writer history here keeps the instances: their key, state (registered,
 * disposed, unregistered), last write time (deadline) and sample counts, within
 * resourceLimits.instanceAllocation.maximal (OUT_OF_RESOURCES beyond it, after reclaiming an
 * unregistered instance when there is one).
 *
 * Asynchronous writers (qos.publishMode.flowController set) serialize in the write call and
 * hand the engine write to the flow controller, which paces it; DAVEPsWriter_waitForAsynchPub
 * waits until the queued writes are out.
 *
 * Statuses: publication matched, offered incompatible QoS (core policy ids), liveliness lost,
 * offered deadline missed and reliable reader activity are kept here and raised through
 * DAVEPsService_dispatchStatus with no lock of the writer or the engine held. Match events come
 * on the engine's threads; deadlines are checked by a thread of the writer's own, started only
 * when the deadline is finite.
 *
 * Locks: the history is guarded by a private mutex of the writer, never held across a listener
 * call, a flow-controller call or a blocking engine write.
 *
 * Conventions of the layer: booleans are VOXBoolean or 32-bit words, durations NTP times,
 * failures give FALSE or NULL with *reason (when given) saying why. */
#ifndef daduvoriraz_dave_writer_h
#define daduvoriraz_dave_writer_h

#include "osapi/osapi_types.h"
#include "dave/qos/dave_qos.h"
#include "dave/qos/dave_qos_endpoint.h"
#include "dave/qos/dave_qos_entity.h"
#include "dave/qos/dave_qos_extension.h"
#include "dave/qos/dave_qos_transport.h"
#include "dave/common/dave_retcode.h"
#include "dave/service/dave_service.h"
#include "dave/common/dave_types.h"
#include "dave/common/dave_endpoint_security.h"
#include "dave/type/dave_type_plugin.h"

struct ZIZOWorker;
struct DAVEParticipant;
struct DAVEPsGroup;
struct DAVEPsEndpoint;
struct DAVEPsWriter;
struct DAVEPsWriterReaderIterator;

/* ---- The core writer QoS ---------------------------------------------------------------------- */

/* Writer-kind flags (16-bit). */
#define DAVE_WRITER_KIND_FLAG_STATEFUL 0x0001u
#define DAVE_WRITER_KIND_FLAG_STATELESS 0x0002u
/* The participant's stateless-message writer (paired with a stateless reader). */
#define DAVE_WRITER_KIND_FLAG_STATELESS_MESSAGE 0x0020u

/* One compiled channel filter of a multi-channel writer: the filter's compile data first. */
struct DAVEWriterLocatorFilterEntry {
    void *compileData;
    void *reserved[2];
};

/* The channels of a multi-channel writer: the multicast locators of each (borrowed during
 * creation and copied) and what picks, per sample the application writes, the channels it goes
 * to (bit i: channel i; NULL: every channel). `context` is the API's and outlives the writer. */
struct DAVEWriterChannels {
    int32_t count;
    const struct DAVELocatorQosPolicy *locators;
    /* `priority`: the priority the application wrote the sample with (its write parameters'). */
    uint64_t (*select)(void *context, const void *sample, int32_t priority);
    void *context;
    /* What the writer's publication announces of its channels (borrowed during creation, copied;
     * NULL: nothing): the filter class name and each channel's expression. */
    const char *filterName;
    const char *const *expressions;
    /* Each channel's publication priority (NULL: all undefined): a sample sent through a flow
     * controller takes the highest priority of the channels it goes to, a channel's undefined
     * priority (0) being the writer's publication priority and its automatic one (-1) the
     * priority the sample was written with. */
    const int32_t *priorities;
};

/* The compiled channel filters of a multi-channel writer; released by the API library. */
struct DAVEWriterLocatorFilterPolicy {
    int32_t filterClass;
    void (*finalize)(void *filterData, void *compileData);
    void *filterData;
    struct DAVEWriterLocatorFilterEntry *entries;
    uint32_t maximum;
    uint32_t length;
};


/* What a writer is made with. Start from DAVEPsWriterQos_initialize (the core defaults: reliable
 * with 100 ms blocking, volatile, keep last 1, unlimited resources, infinite deadline, lease and
 * lifespan, shared ownership of strength 0, automatic liveliness, reception order, synchronous
 * publishing, XCDR). Durations are NTP times; infinite is {0xFFFFFFFF, 0xFFFFFFFF} (the seconds
 * as a 64-bit value). Texts and buffers are borrowed during creation and copied. */
struct DAVEPsWriterQos {
    struct DAVEDurabilityQosPolicy durability;
    struct DAVEDurabilityServiceQosPolicy durabilityService;
    struct VOXNtpTime deadline;
    struct VOXNtpTime latencyBudget;
    struct DAVELivelinessQosPolicy liveliness;
    struct DAVEReliabilityQosPolicy reliability;      /* kind 1 best effort, 2 reliable */
    struct DAVEDestinationOrderQosPolicy destinationOrder;
    struct DAVEHistoryQosPolicy history;              /* kind 0 keep last (depth), 1 keep all */
    /* The resource limits' max_samples on its own (-1 unlimited): the engine's history bound. */
    int32_t maxSamples;
    /* sampleAllocation.maximal, instanceAllocation.maximal (-1 unlimited) and
     * maxSamplesPerInstance are enforced. */
    struct DAVEResourceLimitsQosPolicy resourceLimits;
    struct VOXNtpTime lifespan;
    struct DAVEOctetSequence userData;
    struct DAVEOwnershipQosPolicy ownership;
    int32_t ownershipStrength;
    struct DAVEWriterDataLifecycleQosPolicy writerDataLifecycle;
    struct DAVEWriterResourceLimitsQosPolicy writerResourceLimits;
    struct DAVEWriterProtocolProperty protocol;
    int32_t transportPriority;
    uint16_t writerKindFlags;                         /* DAVE_WRITER_KIND_FLAG_* */
    int32_t builtinChannel;
    uint32_t statelessReaderObjectId;
    struct DAVELocatorQosPolicy unicastLocators;
    /* Non-zero while unicastLocators holds nothing of the writer's own (the participant's are
     * used). */
    int32_t unicastLocatorsUnset;
    struct DAVETransportEncapsulationQosPolicy encapsulation;
    struct DAVEWriterLocatorFilterPolicy locatorFilter;
    struct DAVEEndpointSecurityAttributes security;
    struct DAVETypeSupportQosPolicy typeSupport;
    /* flowController NULL: synchronous publishing. */
    struct DAVEPublishModeQosPolicy publishMode;
    struct DAVESequenceProperty property;
    /* Data tags as name-value pairs (propagate unused), announced with the writer. */
    struct DAVESequenceProperty dataTags;
    struct DAVEServiceQosPolicy service;
    struct DAVEBatchQosPolicy batch;
    struct DAVEAvailabilityQosPolicy availability;
    struct DAVEEntityNameQosPolicy publicationName;
    struct DAVETopicQueryDispatchQosPolicy topicQueryDispatch;
    /* The first representation is the writer's encoding: 0 XCDR, 2 XCDR2; none: XCDR. */
    struct DAVEDataRepresentationQosPolicy representation;
    /* Instance-state consistency of the writer's topic (cleared for the instance-state
     * channel's own topics). */
    int32_t instanceStateConsistency;
    struct DAVEWriterChannels channels;
    /* The writer's own limits of the builtin data types' samples (zero: the participant's),
     * told to the type plug-in when attached. */
    struct DAVETypePluginBuiltinTypeSizes builtinTypes;
};

/* ---- Status records --------------------------------------------------------------------------- */

/* One application acknowledgment, as a writer reports it (event data of the application
 * acknowledgment status): the reader, the sample it acknowledged, the sample's cookie (empty:
 * it does not travel with an acknowledgment) and the response the reading application gave
 * with its acknowledgment (validResponse 1; its octets lent for the call), or none
 * (validResponse 0). */
struct DAVEAcknowledgmentInfo {
    struct DAVEInstanceHandle subscriptionHandle;
    struct DAVESampleIdentity sampleIdentity;
    struct DAVEOctetSequence cookie;
    int32_t validResponse;
    struct DAVEOctetSequence responseData;
};

/* The event data of the writer events that carry more than one value: a data request (the
 * listener's answer goes into `result`, NULL without one), a data return and a destination that
 * cannot be reached. The pointer values are the writer's own and reach the listener unchanged. */
struct DAVEWriterDataRequestEvent {
    const struct DAVEOctetSequence *cookie;
    void *result;
};
struct DAVEWriterDataReturnEvent {
    void *instanceData;
    const struct DAVEOctetSequence *cookie;
};
struct DAVEWriterDestinationUnreachableEvent {
    void *instanceData;
    const struct DAVELocator *locator;
};

struct DAVELivelinessLostStatus {
    int32_t totalCount;
    int32_t totalCountChange;
};

struct DAVEOfferedDeadlineMissedStatus {
    int32_t totalCount;
    int32_t totalCountChange;
    struct DAVEInstanceHandle lastInstanceHandle;
};

/* Ten {core policy id, count} slots, one per policy that can be incompatible, in this order:
 * reliability, durability, deadline, latency budget, liveliness, ownership, destination order,
 * presentation, data representation, type consistency (a type the reader cannot take under its
 * type-consistency policy). */
#define DAVE_OFFERED_INCOMPATIBLE_QOS_SLOT_COUNT 10
#ifndef DAVE_QOS_POLICY_ID_DATA_REPRESENTATION
#define DAVE_QOS_POLICY_ID_DATA_REPRESENTATION 32
#endif
#ifndef DAVE_QOS_POLICY_ID_TYPE_CONSISTENCY
#define DAVE_QOS_POLICY_ID_TYPE_CONSISTENCY 30
#endif

struct DAVEOfferedIncompatibleQosStatus {
    int32_t totalCount;
    int32_t totalCountChange;
    int32_t lastPolicyId; /* core policy id, 0 none */
    struct DAVEQosPolicyCount policies[DAVE_OFFERED_INCOMPATIBLE_QOS_SLOT_COUNT];
};

struct DAVEPublicationMatchedStatus {
    int32_t totalCount;
    int32_t totalCountChange;
    int32_t currentCount;
    int32_t currentCountChange;
    int32_t currentCountPeak;
    /* The last matched or unmatched reader's GUID as a handle. */
    struct DAVEInstanceHandle lastSubscriptionHandle;
};

/* Cache event kinds of the reliable queue: 0 empty, 1 full, 2 low watermark, 3 high watermark. */
#define DAVE_RELIABLE_QUEUE_EVENT_KIND_COUNT 4

struct DAVEReliableQueueEventCount {
    int32_t kind;
    int32_t totalCount;
    int32_t totalCountChange;
};

struct DAVEReliableWriterCacheChangedStatus {
    int32_t currentEventKind; /* 0 to 3, -1 none */
    struct DAVEReliableQueueEventCount eventCounts[DAVE_RELIABLE_QUEUE_EVENT_KIND_COUNT];
    int32_t counter1;          /* unacknowledged samples now */
    int32_t counter2;          /* peak of counter1 */
    int64_t counter3;          /* samples written */
};

/* Reliable readers' activity: active and inactive counts. */
struct DAVEReliableReaderActivityChangedStatus {
    int32_t activeCount;
    int32_t inactiveCount;
    int32_t activeCountChange;
    int32_t inactiveCountChange;
    struct DAVEInstanceHandle lastInstanceHandle;
};

/* Cache counters (no clear): sample count first, its peak second. */
struct DAVEDataWriterCacheStatus {
    int64_t sampleCount;
    int64_t sampleCountPeak;
    int64_t aliveInstanceCount;
    int64_t aliveInstanceCountPeak;
    int64_t disposedInstanceCount;
    int64_t disposedInstanceCountPeak;
    int64_t unregisteredInstanceCount;
    int64_t unregisteredInstanceCountPeak;
};

/* Protocol counters of a writer (writer-wide form; the per-reader form leaves sendWindowSize 0).
 * Each count has its change since the last read with clear. */
struct DAVEDataWriterProtocolStatus {
    int64_t pushedSampleCount;
    int64_t pushedSampleCountChange;
    int64_t pushedSampleBytes;
    int64_t pushedSampleBytesChange;
    int64_t filteredSampleCount;
    int64_t filteredSampleCountChange;
    int64_t filteredSampleBytes;
    int64_t filteredSampleBytesChange;
    int64_t sentHeartbeatCount;
    int64_t sentHeartbeatCountChange;
    int64_t sentHeartbeatBytes;
    int64_t sentHeartbeatBytesChange;
    int64_t pulledSampleCount;
    int64_t pulledSampleCountChange;
    int64_t pulledSampleBytes;
    int64_t pulledSampleBytesChange;
    int64_t receivedAckCount;
    int64_t receivedAckCountChange;
    int64_t receivedAckBytes;
    int64_t receivedAckBytesChange;
    int64_t receivedNackCount;
    int64_t receivedNackCountChange;
    int64_t receivedNackBytes;
    int64_t receivedNackBytesChange;
    int64_t sentGapCount;
    int64_t sentGapCountChange;
    int64_t sentGapBytes;
    int64_t sentGapBytesChange;
    int64_t rejectedSampleCount;
    int64_t rejectedSampleCountChange;
    int32_t sendWindowSize;
    struct DAVESequenceNumber firstAvailableSampleSequenceNumber;
    struct DAVESequenceNumber lastAvailableSampleSequenceNumber;
    struct DAVESequenceNumber firstUnacknowledgedSampleSequenceNumber;
    struct DAVESequenceNumber firstAvailableSampleVirtualSequenceNumber;
    struct DAVESequenceNumber lastAvailableSampleVirtualSequenceNumber;
    struct DAVESequenceNumber firstUnacknowledgedSampleVirtualSequenceNumber;
    struct DAVEGuid firstUnacknowledgedSampleSubscription;
    struct DAVESequenceNumber firstUnelapsedKeepDurationSampleSequenceNumber;
    int64_t pushedFragmentCount;
    int64_t pushedFragmentBytes;
    int64_t pulledFragmentCount;
    int64_t pulledFragmentBytes;
    int64_t receivedNackFragmentCount;
    int64_t receivedNackFragmentBytes;
};

struct DAVEServiceRequestAcceptedStatus {
    int32_t totalCount;
    int32_t totalCountChange;
    int32_t currentCount;
    int32_t currentCountChange;
    struct DAVEInstanceHandle lastRequestHandle;
    int32_t serviceId;
};

/* Change kinds of DAVEPsWriter_writeBatchInternal. */
#define DAVE_CHANGE_KIND_WRITE 0
#define DAVE_CHANGE_KIND_UNREGISTER 1
#define DAVE_CHANGE_KIND_DISPOSE 2

VOX_EXTERN_C_BEGIN

/* The core defaults described above. */
VOXDllExport void DAVEPsWriterQos_initialize(struct DAVEPsWriterQos *self);

/* ---- Creation and deletion --------------------------------------------------------------------- */

/* A writer of `topicName` with type `typeName` (registered in the participant) in a writer group,
 * or NULL (*reason says why: BAD_PARAMETER for a missing argument or a group that is not a writer
 * group, PRECONDITION_NOT_MET for a type that is not registered, INCONSISTENT_POLICY for a QoS
 * that contradicts itself, OUT_OF_RESOURCES). `objectId` is the writer's RTPS entity id (key << 8
 * | kind); a key of 0 lets the core choose the key (the kind octet is kept; 0: keyed or unkeyed
 * user writer by the type). *needEnable (may be NULL) is set when it is to be enabled now.
 * `listener` (copied) and `mask` are the writer's table. Its user object is its endpoint's
 * (DAVEPsWriter_getUserObject). */
VOXDllExport struct DAVEPsWriter *DAVEParticipant_createLocalWriter(
        struct DAVEParticipant *participant, DAVEReturnCode_t *reason, int32_t *needEnable, struct DAVEPsGroup *group,
        const char *topicName, const char *typeName, uint32_t objectId, const struct DAVEPsWriterQos *qos,
        const struct DAVEPsListener *listener, uint32_t mask, struct ZIZOWorker *worker);
/* Deletes a writer: sends what waits in its batch (a reliable writer then gives its readers up
 * to max_blocking_time to acknowledge it, so that they do not drop it on learning that the writer
 * is gone), deletes the engine writer first (waiting for its listener calls in
 * progress), drops its queued asynchronous writes, frees the history and the loans, then
 * destroys the endpoint (its finalize hook runs). */
VOXDllExport VOXBoolean DAVEParticipant_destroyLocalWriter(struct DAVEParticipant *participant,
                                                           DAVEReturnCode_t *reason, struct DAVEPsGroup *group,
                                                           struct DAVEPsWriter *writer, struct ZIZOWorker *worker);
/* Makes the engine writer (NOT_ENABLED while the participant or the group is not enabled) and
 * enables the endpoint. Enabling twice is OK. */
VOXDllExport VOXBoolean DAVEPsWriter_enable(struct DAVEPsWriter *self, DAVEReturnCode_t *reason,
                                            struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsWriter_isEnabled(const struct DAVEPsWriter *self);

VOXDllExport struct DAVEPsEndpoint *DAVEPsWriter_getEndpoint(const struct DAVEPsWriter *self);
/* The writer of an endpoint, NULL for a reader's endpoint or NULL. */
VOXDllExport struct DAVEPsWriter *DAVEPsWriter_fromEndpoint(const struct DAVEPsEndpoint *endpoint);
VOXDllExport void *DAVEPsWriter_getUserObject(const struct DAVEPsWriter *self);
VOXDllExport struct DAVEPsGroup *DAVEPsWriter_getGroup(const struct DAVEPsWriter *self);
VOXDllExport void DAVEPsWriter_getGuid(const struct DAVEPsWriter *self, struct DAVEGuid *guid);
VOXDllExport void DAVEPsWriter_getInstanceHandle(const struct DAVEPsWriter *self, struct DAVEInstanceHandle *handle);
VOXDllExport const char *DAVEPsWriter_getTopicName(const struct DAVEPsWriter *self);
VOXDllExport const char *DAVEPsWriter_getTypeName(const struct DAVEPsWriter *self);
/* TRUE when the writer's encoding is XCDR2. */
VOXDllExport VOXBoolean DAVEPsWriter_isXcdr2(const struct DAVEPsWriter *self);
/* The mask of the writer's DDS Security endpoint attributes (DAVE_ENDPOINT_SECURITY_*), fixed at
 * creation; 0 for NULL. */
VOXDllExport uint32_t DAVEPsWriter_getSecurityAttributesMask(const struct DAVEPsWriter *self);
/* 2 for a keyed type, 0 otherwise (the plug-in's key kind). */
VOXDllExport int32_t DAVEPsWriter_getKeyKind(const struct DAVEPsWriter *self);
/* Status changes raised and not read (DAVE_STATUS_*). */
VOXDllExport uint32_t DAVEPsWriter_getStatusChange(struct DAVEPsWriter *self, struct ZIZOWorker *worker);
/* The type plug-in's endpoint data of the writer. */
VOXDllExport void *DAVEPsWriter_getEndpointData(struct DAVEPsWriter *self, struct ZIZOWorker *worker);

/* The writer's QoS as it is now (texts and buffers point into the writer). */
VOXDllExport VOXBoolean DAVEPsWriter_getQos(const struct DAVEPsWriter *self, struct DAVEPsWriterQos *qos,
                                            struct ZIZOWorker *worker);
/* Takes the mutable policies (deadline, latency budget, lifespan, ownership strength, transport
 * priority, user data, writer data lifecycle, reliability's max blocking time, publication
 * priority, batch: a change sends the current batch first). Once enabled, a change of any other policy the engine works with (reliability kind,
 * durability, history, resource limits, liveliness, ownership kind, destination order,
 * representation, publish mode) is refused with IMMUTABLE_POLICY, nothing changed. */
VOXDllExport VOXBoolean DAVEPsWriter_setQos(struct DAVEPsWriter *self, DAVEReturnCode_t *reason,
                                            const struct DAVEPsWriterQos *qos, struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsWriter_setListener(struct DAVEPsWriter *self, DAVEReturnCode_t *reason,
                                                 const struct DAVEPsListener *listener, uint32_t mask,
                                                 struct ZIZOWorker *worker);
/* Calls the listener again for the statuses of `mask` whose change is set. */
VOXDllExport VOXBoolean DAVEPsWriter_callListener(struct DAVEPsWriter *self, DAVEReturnCode_t *reason, uint32_t mask,
                                                  struct ZIZOWorker *worker);

/* ---- Writing ----------------------------------------------------------------------------------- */

/* Writes a sample. `unused` must be NULL and `session` -1. `destination` (NULL: every matched
 * reader) is accepted but not used to direct the sample. `identity` (NULL: automatic) names the
 * sample; `params` (NULL: neutral) gives the source timestamp (NULL: now), the instance handle
 * (NULL or not valid: from the sample's key; a valid handle must be the sample's instance:
 * PRECONDITION_NOT_MET otherwise), the related identity and cookie; the identity the sample gets
 * is written into params->identity. Failures: BAD_PARAMETER (NULL data, a sample the plug-in
 * cannot serialize, a handle of no instance of this writer), PRECONDITION_NOT_MET (a source
 * timestamp before the last one, beyond the tolerance, under by-source-timestamp ordering),
 * NOT_ENABLED, OUT_OF_RESOURCES (instance limit, or a write that would wait for room while
 * max_concurrent_blocking_threads others already do), TIMEOUT (keep-all history full past
 * max_blocking_time). A failed write changes nothing (an instance it would have made is not
 * kept). A written loaned sample returns to the writer. */
VOXDllExport VOXBoolean DAVEPsWriter_writeInternal(struct DAVEPsWriter *self, void *unused, DAVEReturnCode_t *reason,
                                                   int32_t session, const struct DAVEGuid *destination,
                                                   const struct DAVESampleIdentity *identity, const void *data,
                                                   struct DAVEWriteParams *params, struct ZIZOWorker *worker);
/* Disposes the instance of `data` (or of params->handle when data is NULL): sends a dispose
 * carrying the key; the instance stays registered. An unknown instance is registered first. */
VOXDllExport VOXBoolean DAVEPsWriter_disposeInternal(struct DAVEPsWriter *self, DAVEReturnCode_t *reason,
                                                     const struct DAVEGuid *destination,
                                                     const struct DAVESampleIdentity *identity, const void *data,
                                                     struct DAVEWriteParams *params, struct ZIZOWorker *worker);
/* Unregisters the instance (sends an unregister, or dispose+unregister when the writer data
 * lifecycle autodisposes). An instance that is not registered: PRECONDITION_NOT_MET (BAD_PARAMETER
 * for a handle of no instance of this writer). */
VOXDllExport VOXBoolean DAVEPsWriter_unregisterInstanceInternal(struct DAVEPsWriter *self, DAVEReturnCode_t *reason,
                                                                const struct DAVEGuid *destination, const void *data,
                                                                const struct DAVESampleIdentity *identity,
                                                                struct DAVEWriteParams *params,
                                                                struct ZIZOWorker *worker);
/* The three above by change kind (DAVE_CHANGE_KIND_*), for a writer whose QoS enables batching
 * (the three above batch as well: the writer's engine collects every change). `batchState` is
 * unused: the batch is kept by the writer (NULL may be passed).
 *
 * Batching: changes collect in the writer's batch and go out together, each with its own
 * sequence number, key hash, write parameters and (see the policy's source timestamp resolution)
 * source timestamp, as consecutive DATA submessages in as few messages as the transport takes. A
 * batch goes out when it reaches maxSamples, maxDataBytes or maxMetaDataBytes (inline-QoS
 * octets) (a change that would pass a byte limit starts the next batch; a change beyond it goes
 * alone), maxFlushDelay after its first change, on DAVEPsWriter_flushBatchInternal, and before
 * whatever must not overtake it: a wait for acknowledgments, a keep-all history waiting for
 * room, a change of the batch policy, the writer's deletion. History limits, keep-all blocking,
 * reliability, repairs and durability count every change as without batching. */
VOXDllExport VOXBoolean DAVEPsWriter_writeBatchInternal(struct DAVEPsWriter *self, DAVEReturnCode_t *reason,
                                                        int32_t changeKind, int32_t session,
                                                        const struct DAVEGuid *destination,
                                                        const struct DAVESampleIdentity *identity, const void *data,
                                                        void *batchState, struct DAVEWriteParams *params,
                                                        struct ZIZOWorker *worker);
/* TRUE when the writer's QoS enables batching. */
VOXDllExport VOXBoolean DAVEPsWriter_isBatching(const struct DAVEPsWriter *self);
/* Sends the writer's batch now; TRUE (also when nothing waits, or not yet enabled). An
 * asynchronous writer first lets the flow controller run the writes queued now (up to
 * max_blocking_time: TIMEOUT, with what was batched by then sent). */
VOXDllExport VOXBoolean DAVEPsWriter_flushBatchInternal(struct DAVEPsWriter *self, DAVEReturnCode_t *reason,
                                                        VOXBoolean flush, struct ZIZOWorker *worker);

/* Registers the instance of `data` and fills *handle with its handle (left as it was on
 * failure: instance limit, unkeyed type returns the single instance's handle). */
VOXDllExport VOXBoolean DAVEPsWriter_registerInstance(struct DAVEPsWriter *self, struct DAVEInstanceHandle *handle,
                                                      const void *data, const struct VOXNtpTime *sourceTimestamp,
                                                      struct ZIZOWorker *worker);
/* Fills *handle with the handle of the instance of `keyHolder` when it is registered (left as it
 * was otherwise). */
VOXDllExport VOXBoolean DAVEPsWriter_lookupInstance(struct DAVEPsWriter *self, const void *keyHolder,
                                                    struct DAVEInstanceHandle *handle, struct ZIZOWorker *worker);
/* Copies the key members of a registered instance into `keyHolder` (a sample of the type):
 * BAD_PARAMETER for a handle of no instance of this writer. */
VOXDllExport VOXBoolean DAVEPsWriter_getKey(struct DAVEPsWriter *self, DAVEReturnCode_t *reason, void *keyHolder,
                                            const struct DAVEInstanceHandle *handle, struct ZIZOWorker *worker);

/* A sample of the writer's type lent to the caller, from the writer's pool of samples made for
 * loans (by the plug-in's create_sample, as writerResourceLimits.loanedSampleAllocation sizes
 * it: `initial` at the first loan, `increment` more when none is left, at most `maximal` in all,
 * -1: no limit): OUT_OF_RESOURCES beyond. A loaned sample returns to the pool, as it is, when it
 * is written (or disposed, unregistered) or discarded, and is lent again before another is made. */
VOXDllExport VOXBoolean DAVEPsWriter_getLoan(struct DAVEPsWriter *self, DAVEReturnCode_t *reason, void **sample,
                                             struct ZIZOWorker *worker);
/* BAD_PARAMETER_13 (0x020D100D) for a sample that is not on loan from this writer. */
VOXDllExport VOXBoolean DAVEPsWriter_discardLoan(struct DAVEPsWriter *self, DAVEReturnCode_t *reason, void *sample,
                                                 struct ZIZOWorker *worker);

/* ---- Acknowledgments, liveliness, asynchronous publishing -------------------------------------- */

/* OK once every reliable matched reader acknowledged every sample; TIMEOUT after `timeout`. */
VOXDllExport DAVEReturnCode_t DAVEPsWriter_waitForAcknowledgments(struct DAVEPsWriter *self,
                                                                  const struct VOXNtpTime *timeout,
                                                                  struct ZIZOWorker *worker);
/* As above for one sample (a sample counts as acknowledged once everything written up to it is). */
VOXDllExport DAVEReturnCode_t DAVEPsWriter_waitForSampleAcknowledgment(struct DAVEPsWriter *self,
                                                                       const struct DAVESampleIdentity *identity,
                                                                       const struct VOXNtpTime *timeout,
                                                                       struct ZIZOWorker *worker);
/* OK once the writes queued on the flow controller are out (at once for a synchronous writer);
 * a batching writer then sends its batch. */
VOXDllExport DAVEReturnCode_t DAVEPsWriter_waitForAsynchPub(struct DAVEPsWriter *self,
                                                            const struct VOXNtpTime *timeout,
                                                            struct ZIZOWorker *worker);
/* Waits of other threads on this writer end at their own timeout (the engine's waits cannot be
 * cut short): OK. */
VOXDllExport DAVEReturnCode_t DAVEPsWriter_forceWaitForAcknowledgementsTrigger(
        struct DAVEPsWriter *self, const struct DAVESampleIdentity *identity, struct ZIZOWorker *worker);
/* *acknowledged: every reliable matched reader acknowledged everything up to the sample (readers
 * acknowledge in the protocol; that is their acknowledgment). */
VOXDllExport DAVEReturnCode_t DAVEWriter_isSampleAppAck(struct DAVEPsWriter *self, VOXBoolean *acknowledged,
                                                        const struct DAVESampleIdentity *identity,
                                                        struct ZIZOWorker *worker);
/* Samples written since the writer was created (the one session); `session` is unused. */
VOXDllExport DAVEReturnCode_t DAVEWriter_getSessionSampleCount(struct DAVEPsWriter *self, int64_t *count,
                                                               int32_t session, struct ZIZOWorker *worker);
/* Asserts the writer's liveliness (manual liveliness; harmless for automatic). */
VOXDllExport VOXBoolean DAVEPsWriter_assertLiveliness(struct DAVEPsWriter *self, DAVEReturnCode_t *reason,
                                                      struct ZIZOWorker *worker);

/* ---- Matched readers --------------------------------------------------------------------------- */

/* The matched readers at begin (*count of them); next fills *handle (a reader GUID as a handle)
 * until it returns FALSE. */
VOXDllExport VOXBoolean DAVEPsWriter_beginGetMatchingPsReaders(struct DAVEPsWriter *self,
                                                               struct DAVEPsWriterReaderIterator **iterator,
                                                               int32_t *count, struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsWriter_getNextMatchingPsReader(struct DAVEPsWriter *self, void *unused,
                                                             struct DAVEPsWriterReaderIterator *iterator,
                                                             struct DAVEInstanceHandle *handle,
                                                             struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsWriter_endGetMatchingPsReaders(struct DAVEPsWriter *self,
                                                             struct DAVEPsWriterReaderIterator *iterator,
                                                             struct ZIZOWorker *worker);
/* What discovery knows of a matched reader: NOT_FOUND when `handle` is no matched reader. */
VOXDllExport VOXBoolean DAVEPsWriter_getMatchedSubscriptionData(struct DAVEPsWriter *self, DAVEReturnCode_t *reason,
                                                                const struct DAVEInstanceHandle *handle,
                                                                struct DAVERemoteEndpointInfo *info,
                                                                struct ZIZOWorker *worker);
/* Whether the reader of that GUID is matched with the writer. */
VOXDllExport VOXBoolean DAVEPsWriter_isMatchedReader(struct DAVEPsWriter *self, const struct DAVEGuid *reader);
/* Number of distinct unicast locators of the matched readers; fills `locators` (room for that
 * many, or NULL to count). */
VOXDllExport int32_t DAVEPsWriter_getMatchedDestinations(struct DAVEPsWriter *self, struct DAVELocator *locators,
                                                         struct ZIZOWorker *worker);
/* The same, copying at most `capacity` destinations (the number returned may be larger: the
 * matches changed since the caller sized the array). */
VOXDllExport int32_t DAVEPsWriter_copyMatchedDestinations(struct DAVEPsWriter *self, struct DAVELocator *locators,
                                                          size_t capacity, struct ZIZOWorker *worker);

/* ---- Statuses ---------------------------------------------------------------------------------- */

/* Each getter copies the status; `clear` resets its change counts (and the status bit). The
 * setters replace it. */
VOXDllExport VOXBoolean DAVEPsWriter_getLivelinessLostStatus(struct DAVEPsWriter *self,
                                                             struct DAVELivelinessLostStatus *status,
                                                             VOXBoolean clear, struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsWriter_setLivelinessLostStatus(struct DAVEPsWriter *self, DAVEReturnCode_t *reason,
                                                             const struct DAVELivelinessLostStatus *status,
                                                             struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsWriter_getOfferedDeadlineMissedStatus(struct DAVEPsWriter *self,
                                                                    struct DAVEOfferedDeadlineMissedStatus *status,
                                                                    VOXBoolean clear, struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsWriter_setOfferedDeadlineMissedStatus(
        struct DAVEPsWriter *self, DAVEReturnCode_t *reason, const struct DAVEOfferedDeadlineMissedStatus *status,
        struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsWriter_getOfferedIncompatibleQosStatus(struct DAVEPsWriter *self,
                                                                     struct DAVEOfferedIncompatibleQosStatus *status,
                                                                     VOXBoolean clear, struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsWriter_setOfferedIncompatibleQosStatus(
        struct DAVEPsWriter *self, DAVEReturnCode_t *reason, const struct DAVEOfferedIncompatibleQosStatus *status,
        struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsWriter_getPublicationMatchStatus(struct DAVEPsWriter *self,
                                                               struct DAVEPublicationMatchedStatus *status,
                                                               VOXBoolean clear, struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsWriter_setPublicationMatchStatus(struct DAVEPsWriter *self, DAVEReturnCode_t *reason,
                                                               const struct DAVEPublicationMatchedStatus *status,
                                                               struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsWriter_getPublicationReliableQueueStatus(
        struct DAVEPsWriter *self, struct DAVEReliableWriterCacheChangedStatus *status, VOXBoolean clear,
        struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsWriter_setPublicationReliableQueueStatus(
        struct DAVEPsWriter *self, DAVEReturnCode_t *reason, const struct DAVEReliableWriterCacheChangedStatus *status,
        struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsWriter_getLivelinessChangedStatus(struct DAVEPsWriter *self,
                                                                struct DAVEReliableReaderActivityChangedStatus *status,
                                                                VOXBoolean clear, struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsWriter_setLivelinessChangedStatus(
        struct DAVEPsWriter *self, DAVEReturnCode_t *reason, const struct DAVEReliableReaderActivityChangedStatus *status,
        struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsWriter_getDataWriterProtocolStatus(struct DAVEPsWriter *self,
                                                                 struct DAVEDataWriterProtocolStatus *status,
                                                                 VOXBoolean clear, struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsWriter_setDataWriterProtocolStatus(struct DAVEPsWriter *self,
                                                                 const struct DAVEDataWriterProtocolStatus *status,
                                                                 struct ZIZOWorker *worker);
/* Per matched reader: NOT_FOUND-style FALSE for a GUID that is not matched. */
VOXDllExport VOXBoolean DAVEPsWriter_getMatchedSubscriptionDataWriterProtocolStatus(
        struct DAVEPsWriter *self, struct DAVEDataWriterProtocolStatus *status, const struct DAVEGuid *subscription,
        VOXBoolean clear, struct ZIZOWorker *worker);
/* The matched reader's counters read from now on as `status`'s (they go on from there), its
 * changes as the current changes. FALSE also when `subscription` is not matched. */
VOXDllExport VOXBoolean DAVEPsWriter_setMatchedSubscriptionDataWriterProtocolStatus(
        struct DAVEPsWriter *self, const struct DAVEDataWriterProtocolStatus *status,
        const struct DAVEGuid *subscription, struct ZIZOWorker *worker);
/* The counters towards one destination: summed over the matched readers that announced `locator`
 * (kind, port, address; the rest is not compared) as a unicast locator. Only the pushed,
 * filtered, heartbeat, pulled and GAP counters (with their changes) and the fragment counters are
 * kept per destination; the other fields read as their initial values (0, sequence numbers
 * unknown, GUID zero). clear makes this read the start of the next changes. FALSE when no matched
 * reader is reached at `locator`. The setter works as the per-reader one, on those fields. */
VOXDllExport VOXBoolean DAVEPsWriter_getMatchedSubscriptionDataWriterProtocolStatusByLocator(
        struct DAVEPsWriter *self, struct DAVEDataWriterProtocolStatus *status, const struct DAVELocator *locator,
        VOXBoolean clear, struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsWriter_setMatchedSubscriptionDataWriterProtocolStatusByLocator(
        struct DAVEPsWriter *self, const struct DAVEDataWriterProtocolStatus *status, const struct DAVELocator *locator,
        struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsWriter_getDataWriterCacheStatus(struct DAVEPsWriter *self,
                                                              struct DAVEDataWriterCacheStatus *status,
                                                              struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsWriter_setDataWriterCacheStatus(struct DAVEPsWriter *self,
                                                              const struct DAVEDataWriterCacheStatus *status,
                                                              struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsWriter_getServiceRequestAcceptedStatus(struct DAVEPsWriter *self,
                                                                     struct DAVEServiceRequestAcceptedStatus *status,
                                                                     VOXBoolean clear, struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsWriter_setServiceRequestAcceptedStatus(
        struct DAVEPsWriter *self, const struct DAVEServiceRequestAcceptedStatus *status, struct ZIZOWorker *worker);

/* ---- Durable subscriptions and original writers ----------------------------------------------- */

/* The longest durable-subscription name a writer keeps (characters, terminator not counted). */
#define DAVE_DURABLE_SUBSCRIPTION_NAME_MAX 512

/* What a writer keeps of a durable subscription: its name and the number of its members that
 * must acknowledge a sample before the writer may drop it. */
struct DAVEDurableSubscriptionInfo {
    char name[DAVE_DURABLE_SUBSCRIPTION_NAME_MAX + 1];
    int32_t quorumCount;
};

/* Stores the record under its name (replacing one of the same name). FALSE for NULL arguments
 * or a name that is empty or not terminated within the record. */
VOXDllExport VOXBoolean DAVEPsWriter_setDurableSubscriptionInfo(struct DAVEPsWriter *self,
                                                                const struct DAVEDurableSubscriptionInfo *info,
                                                                struct ZIZOWorker *worker);
/* *info: the writer's record of that name (owned by the writer, valid while it lives), or NULL
 * when it keeps none. FALSE only for NULL arguments. */
VOXDllExport VOXBoolean DAVEPsWriter_getDurableSubscriptionInfo(struct DAVEPsWriter *self,
                                                                struct DAVEDurableSubscriptionInfo **info,
                                                                const char *name, struct ZIZOWorker *worker);
/* The original writers whose samples the writer relays, as an array the caller frees with
 * VOXOsapiHeap_freeArray (NULL when *count is 0). A writer that relays nothing gives 0. */
VOXDllExport VOXBoolean DAVEPsWriter_getOriginalWriterInfoArray(struct DAVEPsWriter *self, int32_t *count,
                                                                struct DAVEWriterHistoryOriginalWriterInfo **array,
                                                                struct ZIZOWorker *worker);

/* ---- Writer groups ----------------------------------------------------------------------------- */

/* While publications are suspended (calls nest), writes of the group's writers are kept in order
 * and sent when the last resume comes; the write calls themselves return at once. */
VOXDllExport VOXBoolean DAVEPsWriterGroup_suspendPublications(struct DAVEPsGroup *self, DAVEReturnCode_t *reason,
                                                              struct ZIZOWorker *worker);
/* PRECONDITION_NOT_MET without a matching suspend. */
VOXDllExport VOXBoolean DAVEPsWriterGroup_resumePublications(struct DAVEPsGroup *self, DAVEReturnCode_t *reason,
                                                             struct ZIZOWorker *worker);
/* Coherent changes (calls nest): the changes of the set are held back and sent together when the
 * outermost set ends. With the group's coherent access they are marked on the wire as a coherent
 * set per writer (its first sequence number on each change, its size on the last), and under
 * group access scope with group sequence numbers in the order they were written, so that
 * subscribers with coherent access take each set whole. PRECONDITION_NOT_MET for an end without
 * a begin. */
VOXDllExport VOXBoolean DAVEPsWriterGroup_beginCoherentChanges(struct DAVEPsGroup *self, DAVEReturnCode_t *reason,
                                                               struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsWriterGroup_endCoherentChanges(struct DAVEPsGroup *self, DAVEReturnCode_t *reason,
                                                             struct ZIZOWorker *worker);
/* The writer waits of every writer of the group within one overall `maxWait`. */
VOXDllExport DAVEReturnCode_t DAVEPsWriterGroup_waitForAcknowledgments(struct DAVEPsGroup *self,
                                                                       const struct VOXNtpTime *maxWait,
                                                                       struct ZIZOWorker *worker);
VOXDllExport DAVEReturnCode_t DAVEPsWriterGroup_waitForAsynchPub(struct DAVEPsGroup *self,
                                                                 const struct VOXNtpTime *maxWait,
                                                                 struct ZIZOWorker *worker);

VOX_EXTERN_C_END

#endif
