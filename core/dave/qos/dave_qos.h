/* QoS policy records of the presentation layer.
 *
 * The API library fills these from its public policy records field by field when it creates,
 * enables or reconfigures an entity, and reads them back for get-QoS operations and discovery
 * data. Booleans are 32-bit words (0 or 1), durations NTP times, counts 32-bit signed words in
 * which -1 means unlimited. Records that hold strings borrow them unless a function below says
 * otherwise. */
#ifndef daduvoriraz_dave_qos_h
#define daduvoriraz_dave_qos_h

#include "osapi/osapi_types.h"
#include "osapi/osapi_thread.h"
#include "dave/qos/dave_qos_discovery_limits.h"

/* ---- Policy ids and incompatible-policy counts ------------------------------------------------ */

/* One entry of an incompatible-QoS count array. */
struct DAVEQosPolicyCount {
    int32_t policyId;
    int32_t count;
};

/* The policies compared between a writer and a reader, one slot each in a count array of
 * DAVE_QOS_POLICY_COUNT_SLOT_COUNT entries (slot: core policy id). */
#define DAVE_QOS_POLICY_COUNT_SLOT_COUNT 8
#define DAVE_QOS_POLICY_ID_PRESENTATION 3
#define DAVE_QOS_POLICY_ID_DURABILITY 2
#define DAVE_QOS_POLICY_ID_DEADLINE 4
#define DAVE_QOS_POLICY_ID_LATENCYBUDGET 5
#define DAVE_QOS_POLICY_ID_OWNERSHIP 6
#define DAVE_QOS_POLICY_ID_LIVELINESS 8
#define DAVE_QOS_POLICY_ID_RELIABILITY 11
#define DAVE_QOS_POLICY_ID_DESTINATIONORDER 12

/* ---- Growth of tables --------------------------------------------------------------------------- */

/* How a table is sized: entries at creation, most entries, entries added per growth. -1 in the
 * maximum or the increment means unlimited. */
struct DAVEGrowthProperty {
    int32_t initial;
    int32_t maximal;
    int32_t increment;
};

/* ---- Delivery ----------------------------------------------------------------------------------- */

#define DAVE_RELIABILITY_BEST_EFFORT 1
#define DAVE_RELIABILITY_RELIABLE 2

/* Acknowledgment modes: the protocol's acknowledgment only; the application's, given when the
 * application is done with a sample it read or took (automatic); or given by the application
 * (ordered and explicit). */
#define DAVE_ACKNOWLEDGMENT_MODE_PROTOCOL 0
#define DAVE_ACKNOWLEDGMENT_MODE_APPLICATION_AUTO 1
#define DAVE_ACKNOWLEDGMENT_MODE_APPLICATION_ORDERED 2
#define DAVE_ACKNOWLEDGMENT_MODE_APPLICATION_EXPLICIT 3

struct DAVEReliabilityQosPolicy {
    int32_t kind;                          /* DAVE_RELIABILITY_* */
    struct VOXNtpTime maxBlockingTime;
    int32_t acknowledgmentMode;            /* DAVE_ACKNOWLEDGMENT_MODE_* */
    int32_t instanceStateConsistencyKind;  /* 0 no recover, 1 recover */
};

/* Journal kinds: 0 delete, 1 truncate, 2 persist, 3 memory, 4 WAL, 5 off. */
#define DAVE_PERSISTENT_JOURNAL_OFF 5
/* Synchronization kinds: 0 normal, 1 full, 2 off. */
#define DAVE_PERSISTENT_SYNCHRONIZATION_OFF 2

struct DAVEPersistentStorageSettings {
    int32_t enable;
    char *fileName;
    char *traceFileName;
    int32_t journalKind;
    int32_t synchronizationKind;
    int32_t vacuum;
    int32_t restore;
    struct DAVEGrowthProperty writerInstanceCacheAllocation;
    struct DAVEGrowthProperty writerSampleCacheAllocation;
    int32_t writerMemoryState;
    uint32_t readerCheckpointFrequency;
};

/* Durability kinds: 0 volatile, 1 transient local, 2 transient, 3 persistent. */
struct DAVEDurabilityQosPolicy {
    int32_t kind;
    int32_t directCommunication;
    int32_t writerDepth;
    struct DAVEPersistentStorageSettings storageSettings;
};

/* History kinds: 0 keep last, 1 keep all. */
struct DAVEHistoryQosPolicy {
    int32_t kind;
    int32_t depth;
};

/* The samples' and the instances' tables (initial and maximum from the policy, the increment is
 * the presentation layer's). */
struct DAVEResourceLimitsQosPolicy {
    struct DAVEGrowthProperty sampleAllocation;
    struct DAVEGrowthProperty instanceAllocation;
    int32_t maxSamplesPerInstance;
    int32_t instanceHashBuckets;
};

struct DAVEDurabilityServiceQosPolicy {
    struct VOXNtpTime serviceCleanupDelay;
    struct DAVEHistoryQosPolicy history;
    struct DAVEResourceLimitsQosPolicy resourceLimits;
};

/* ---- Timing, ordering and ownership ------------------------------------------------------------ */

/* Liveliness kinds: 0 automatic, 1 manual by participant, 2 manual by topic. */
struct DAVELivelinessQosPolicy {
    int32_t kind;
    struct VOXNtpTime leaseDuration;
    int32_t assertionsPerLeaseDuration;
};

struct DAVEDestinationOrderQosPolicy {
    int32_t kind;   /* 0 by reception timestamp, 1 by source timestamp */
    int32_t scope;  /* 0 instance, 1 topic */
    struct VOXNtpTime sourceTimestampTolerance;
};

struct DAVEOwnershipQosPolicy {
    int32_t kind;  /* 0 shared, 1 exclusive */
};

struct DAVEPresentationQosPolicy {
    int32_t accessScope;  /* 0 instance, 1 topic, 2 group, 3 highest offered */
    int32_t coherentAccess;
    int32_t orderedAccess;
    int32_t dropIncompleteCoherentSet;
};

/* ---- Data, partitions and lifecycles ------------------------------------------------------------ */

/* Partition names joined by "," in a caller's buffer of `maximum` characters; `length` characters
 * in use (-1: none). */
struct DAVEPartitionQosPolicy {
    int32_t maximum;
    int32_t length;
    char *buffer;
};

struct DAVETypeSupportQosPolicy {
    void *pluginData;
    int32_t cdrPaddingKind;  /* 0 zero, 1 not set, 2 auto */
};

struct DAVEWriterDataLifecycleQosPolicy {
    int32_t autodisposeUnregisteredInstances;
    struct VOXNtpTime autopurgeUnregisteredInstancesDelay;
    struct VOXNtpTime autopurgeDisposedInstancesDelay;
};

struct DAVEReaderDataLifecycleQosPolicy {
    struct VOXNtpTime autopurgeNowriterSamplesDelay;
    struct VOXNtpTime autopurgeDisposedSamplesDelay;
    struct VOXNtpTime autopurgeDisposedInstancesDelay;
    struct VOXNtpTime autopurgeNowriterInstancesDelay;
};

/* ---- Properties --------------------------------------------------------------------------------- */

struct DAVEProperty {
    char *name;
    char *value;
    int32_t propagate;
};

/* A list of properties. Built over caller memory by the API library (string space zero), or laid
 * over one block by DAVESequenceProperty_initializeFromBuffer: `maximum` elements followed by
 * `stringMaximum` bytes of string space, of which `stringLength` are in use. */
struct DAVESequenceProperty {
    uint32_t maximum;
    uint32_t length;
    struct DAVEProperty *elements;
    uint32_t stringMaximum;
    uint32_t stringLength;
    char *stringBuffer;
};

/* ---- Threads ------------------------------------------------------------------------------------ */

/* A thread the presentation layer starts: priority, stack size, options (VOX_OSAPI_THREAD_OPTION_*)
 * and CPU set. */
struct DAVEThreadProperty {
    int32_t priority;
    int32_t stackSize;
    uint32_t options;
    struct VOXOsapiCpuBitmap cpuBitmap;
};

/* ---- Publication -------------------------------------------------------------------------------- */

struct DAVEAsynchronousPublisherQosPolicy {
    int32_t disableAsynchronousWrite;
    struct DAVEThreadProperty thread;
    int32_t disableAsynchronousBatch;
    struct DAVEThreadProperty asynchronousBatchThread;
    int32_t asynchronousBatchBlockingKind;  /* 0 semaphore, 1 spin */
    int32_t disableTopicQueryPublication;
    struct DAVEThreadProperty topicQueryPublicationThread;
};

struct DAVEBatchQosPolicy {
    int32_t enable;
    int32_t maxDataBytes;
    int32_t maxMetaDataBytes;
    int32_t maxSamples;
    struct VOXNtpTime maxFlushDelay;
    struct VOXNtpTime sourceTimestampResolution;
    int32_t threadSafeWrite;
};

struct DAVETopicQueryDispatchQosPolicy {
    int32_t enable;
    struct VOXNtpTime publicationPeriod;
    int32_t samplesPerPeriod;
};

/* Compression ids (bit mask), level and size threshold of a writer. */
struct DAVECompressionSettings {
    uint32_t compressionIds;
    uint32_t writerCompressionLevel;
    int32_t writerCompressionThreshold;
};

/* ---- Reliability protocol of one reader and one writer ------------------------------------------ */

/* How a reliable reader answers heartbeats and acknowledges. */
struct DAVESrReaderProperty {
    struct VOXNtpTime minHeartbeatResponseDelay;
    struct VOXNtpTime maxHeartbeatResponseDelay;
    struct VOXNtpTime nackPeriod;
    struct VOXNtpTime heartbeatSuppressionDuration;
    int32_t receiveWindowSize;
    struct VOXNtpTime roundTripTime;
    struct VOXNtpTime appAckPeriod;
    struct VOXNtpTime minAppAckResponseKeepDuration;
    int32_t samplesPerAppAck;
};

/* How a reliable writer sends heartbeats, repairs and paces its send window. */
struct DAVESrWriterProperty {
    int32_t lowWatermark;
    int32_t highWatermark;
    struct VOXNtpTime heartbeatPeriod;
    struct VOXNtpTime fastHeartbeatPeriod;
    struct VOXNtpTime lateJoinerHeartbeatPeriod;
    struct VOXNtpTime virtualHeartbeatPeriod;
    int32_t samplesPerVirtualHeartbeat;
    int32_t maxHeartbeatRetries;
    struct VOXNtpTime minNackResponseDelay;
    struct VOXNtpTime maxNackResponseDelay;
    struct VOXNtpTime nackSuppressionDuration;
    int32_t heartbeatsPerMaxSamples;
    int32_t maxBytesPerNackResponse;
    int32_t pushOnWrite;
    int32_t inactivateNonprogressingReaders;
    struct VOXNtpTime disablePositiveAcksMinSampleKeepDuration;
    struct VOXNtpTime disablePositiveAcksMaxSampleKeepDuration;
    struct VOXNtpTime disablePositiveAcksSampleMinSeparation;
    int32_t disablePositiveAcksEnableAdaptiveSampleKeepDuration;
    int32_t disablePositiveAcksEnableSpinWait;
    int32_t disablePositiveAcksIncreaseSampleKeepDurationFactor;
    int32_t disablePositiveAcksDecreaseSampleKeepDurationFactor;
    int32_t minSendWindowSize;
    int32_t maxSendWindowSize;
    struct VOXNtpTime sendWindowUpdatePeriod;
    int32_t sendWindowIncreaseFactor;
    int32_t sendWindowDecreaseFactor;
    int32_t multicastResendThreshold;
    int32_t enableMulticastPeriodicHeartbeat;
    int32_t propagateAppAckWithNoResponse;
    int32_t disableRepairPiggybackHeartbeat;
};

/* ---- Discovery and the participant's builtin channels --------------------------------------------- */

/* Fragmented-sample limits of a reader: the growth record holds the initial and the most
 * fragmented samples (its increment is the presentation layer's). */
struct DAVEPsReaderFragmentationResourceLimits {
    int32_t disableFragmentationSupport;
    struct DAVEGrowthProperty fragmentedSampleAllocation;
    int32_t maxFragmentedSamplesPerRemoteWriter;
    int32_t maxFragmentsPerSample;
    int32_t dynamicallyAllocateFragmentedSamples;
};

/* A builtin reader: its reliability protocol and its fragmentation limits. */
struct DAVEBuiltinReaderProperty {
    struct DAVESrReaderProperty reliableReader;
    struct DAVEPsReaderFragmentationResourceLimits fragmentation;
};

/* A builtin writer: its reliability protocol, latency budget, data lifecycle, and the flow
 * controller it publishes through (NULL: synchronous) with its publication priority. */
struct DAVEFlowController;
struct DAVEBuiltinWriterProperty {
    struct DAVESrWriterProperty reliableWriter;
    struct VOXNtpTime latencyBudget;
    struct DAVEWriterDataLifecycleQosPolicy dataLifecycle;
    struct DAVEFlowController *flowController;
    int32_t publicationPriority;
};

/* The participant's discovery endpoints (participant announcements, endpoint announcements,
 * liveliness messages) serialize with the padding kind of the participant's type support
 * (cdrPaddingKind of the three records below).
 *
 * Participant announcements: how many and how often, the participant reader's fragmentation
 * limits, liveliness periods, and the announcement and DNS-tracking periods. */
struct DAVESpdpBaseProperty {
    int32_t cdrPaddingKind;
    struct DAVESpdpBaseLimits limits;
    int32_t initialParticipantAnnouncements;
    int32_t newRemoteParticipantAnnouncements;
    int32_t participantAnnouncementsOnEnable;
    struct VOXNtpTime announcementPeriod;
    struct VOXNtpTime minInitialAnnouncementPeriod;
    struct VOXNtpTime maxInitialAnnouncementPeriod;
    struct DAVEPsReaderFragmentationResourceLimits participantReaderFragmentation;
    struct VOXNtpTime defaultDomainAnnouncementPeriod;  /* zero: none */
    int64_t purgeNoWritersInstancesExpirationSec;
    struct VOXNtpTime livelinessAssertPeriod;
    struct VOXNtpTime leaseDuration;
    int32_t broadcastAnnouncementOnDiscovery;
    struct VOXNtpTime dnsTrackerPollingPeriod;
};

/* Participant-configuration writer and reader of the second participant discovery. */
struct DAVESpdp2Property {
    struct DAVEBuiltinWriterProperty participantConfigurationWriter;
    struct DAVEBuiltinReaderProperty participantConfigurationReader;
};

/* Endpoint discovery: the publication and subscription readers and writers, the builtin
 * publisher's asynchronous publishing and the TypeObject serialization threshold. */
struct DAVESedpProperty {
    int32_t cdrPaddingKind;
    struct DAVESedpLimits limits;
    int32_t relyOnSpdpOnly;
    struct DAVEBuiltinReaderProperty publicationReader;
    struct DAVEBuiltinReaderProperty subscriptionReader;
    struct DAVEBuiltinWriterProperty publicationWriter;
    struct DAVEBuiltinWriterProperty subscriptionWriter;
    struct DAVEAsynchronousPublisherQosPolicy asynchronousPublisher;
    int32_t typeObjectLbSerializationThreshold;
};

/* Participant liveliness messages. */
struct DAVELivelinessProperty {
    int32_t cdrPaddingKind;
    struct DAVELivelinessLimits limits;
    struct DAVESrWriterProperty participantMessageWriter;
    struct DAVESrReaderProperty participantMessageReader;
    int32_t reliableReader;
    /* Non-zero: the channel is not to be enabled with its participant, so its writer and reader
     * are neither made nor announced, and no liveliness message is sent. */
    int32_t notEnabled;
};

VOX_EXTERN_C_BEGIN

/* Texts of the journal and synchronization kinds ("DELETE", "TRUNCATE", "PERSIST", "MEMORY",
 * "WAL", "OFF"; "NORMAL", "FULL", "OFF"); "UNKNOWN" for any other value. */
VOXDllExport const char *DAVEPersistentJournalKind_toStr(int32_t kind);
VOXDllExport const char *DAVEPersistentSynchronizationKind_toStr(int32_t kind);

/* Frees the two storage file names (heap strings) and sets them NULL. NULL is accepted. */
VOXDllExport void DAVEDurabilityQosPolicy_finalize(struct DAVEDurabilityQosPolicy *self);

/* Lays a property list of `count` elements and `stringSpace` bytes of string space over `buffer`
 * (at least count * sizeof(struct DAVEProperty) + stringSpace bytes, 8-byte aligned). FALSE for a
 * NULL record or a NULL buffer with a non-zero size. */
VOXDllExport VOXBoolean DAVESequenceProperty_initializeFromBuffer(struct DAVESequenceProperty *self, uint32_t count,
                                                                  uint32_t stringSpace, void *buffer);

/* Reads a duration property value: decimal seconds with an optional fraction of up to nine digits
 * ("10", "0.25", "1.000000001"), or "DURATION_INFINITE". Non-zero with *time written when the
 * whole text is accepted; 0 with *time unchanged otherwise. */
VOXDllExport int DAVESequenceProperty_parseDurationString(const char *text, struct VOXNtpTime *time);

VOX_EXTERN_C_END

#endif
