/* Participant records of the presentation layer sized from the participant's resource limits and
 * its thread, database and user-object settings: the participant property (its entity tables),
 * the participant service property (tables shared by the participant's publishers and
 * subscribers), the participant-discovery property, the discovery plug-in manager property, the
 * thread part of the participant facade property and the active-database property.
 *
 * Counts are 32-bit signed words in which -1 means unlimited. */
#ifndef daduvoriraz_dave_qos_participant_limits_h
#define daduvoriraz_dave_qos_participant_limits_h

#include "osapi/osapi_types.h"
#include "osapi/osapi_thread.h"
#include "dave/qos/dave_qos.h"

/* A hashed table: its growth and its number of hash buckets. */
struct DAVETableProperty {
    int32_t initial;
    int32_t maximal;
    int32_t increment;
    int32_t hashBuckets;
};

/* Replacement policy of the participant's ignored-entity table when it is full. */
#define DAVE_IGNORED_ENTITY_REPLACEMENT_NONE 0
#define DAVE_IGNORED_ENTITY_REPLACEMENT_NOT_ALIVE_FIRST 1

/* Room behind the library's record in an entity's user-object area: total size and alignment. */
struct DAVEUserObjectProperty {
    int32_t size;
    int32_t alignment;
};

/* The participant's own tables and the lengths it accepts. */
struct DAVEParticipantProperty {
    /* Names the participant announces. */
    char *participantName;
    char *participantRoleName;
    /* Liveliness of remote participants: lease duration, whether a participant whose lease
     * expires is purged (0 or 1), how soon a loss is noticed; the enabled builtin channels. */
    struct VOXNtpTime leaseDuration;
    int32_t purgeByLiveliness;
    struct VOXNtpTime livelinessLossDetectionPeriod;
    int32_t enabledBuiltinChannels;
    /* Resource limits. */
    struct DAVEGrowthProperty outstandingSampleGrowth;
    struct DAVEGrowthProperty outstandingSamplePerMatchGrowth;
    struct DAVEGrowthProperty matchGrowth;
    struct DAVEGrowthProperty localWriterGrowth;
    struct DAVEGrowthProperty publisherGrowth;
    struct DAVEGrowthProperty flowControllerGrowth;
    struct DAVETableProperty matchingPairTable;
    struct DAVEGrowthProperty remoteParticipantLocatorGrowth;   /* initial only */
    struct DAVEGrowthProperty remoteParticipantEndpointGrowth;  /* initial only */
    struct DAVEGrowthProperty remoteParticipantMessageGrowth;   /* initial only */
    struct DAVETableProperty remoteEndpointTable;
    struct DAVETableProperty flowControllerTable;
    struct DAVETableProperty remoteTopicTable;
    struct DAVETableProperty topicTable;
    struct DAVETableProperty remoteEndpointProxyTable;
    struct DAVETableProperty contentFilteredTopicTable;
    struct DAVETableProperty contentFilterTable;
    struct DAVETableProperty remoteParticipantTable;
    struct DAVETableProperty remoteParticipantLocatorTable;
    struct DAVETableProperty ignoredEntityTable;
    struct DAVETableProperty ignoredEntityIndexTable;
    int32_t ignoredEntityReplacementKind; /* DAVE_IGNORED_ENTITY_REPLACEMENT_* */
    int32_t participantUserDataMaxLength;
    int32_t topicDataMaxLength;
    int32_t typeCodeMaxSerializedLength;
    int32_t typeObjectMaxSerializedLength;
    int32_t serializedTypeObjectDynamicAllocationThreshold;
    int32_t typeObjectMaxDeserializedLength;
    int32_t deserializedTypeObjectDynamicAllocationThreshold;
    int32_t contentFilterPropertyMaxLength;
    int32_t propertyListMaxLength;
    int32_t propertyStringMaxLength;
    int32_t channelSeqMaxLength;
    int32_t channelFilterExpressionMaxLength;
    int32_t transportInfoListMaxLength;
    uint32_t shmemRefTransferModeMaxSegments;
    int32_t maxPartitionCumulativeCharacters;
    int32_t defaultPartitionMatchesAll; /* 0 or 1 */
    int32_t allowNoPartitions;          /* 0 or 1 */
    /* User objects of the participant, its flow controllers, topics and content-filtered topics. */
    int32_t participantUserObjectSize;
    int32_t participantUserObjectAlignment;
    int32_t flowControllerUserObjectSize;
    int32_t flowControllerUserObjectAlignment;
    int32_t topicUserObjectSize;
    int32_t topicUserObjectAlignment;
    int32_t contentFilteredTopicUserObjectSize;
    int32_t contentFilteredTopicUserObjectAlignment;
};

/* The publish-subscribe service of a participant: its endpoint tables and the lengths its
 * endpoints accept. */
struct DAVEParticipantServiceProperty {
    struct DAVETableProperty localWriterTable;
    struct DAVETableProperty localReaderTable;
    struct DAVETableProperty remoteWriterTable;
    struct DAVETableProperty remoteReaderTable;
    struct DAVETableProperty readerWriterMatchTable;
    struct DAVETableProperty writerReaderMatchTable;
    struct DAVETableProperty publisherTable;
    struct DAVETableProperty subscriberTable;
    struct DAVETableProperty remoteTopicQueryTable;
    struct DAVEGrowthProperty readConditionGrowth;
    struct DAVEGrowthProperty queryConditionGrowth;
    int32_t maxGatherDestinations;
    int32_t subscriberGroupDataMaxLength;
    int32_t publisherGroupDataMaxLength;
    int32_t readerUserDataMaxLength;
    int32_t writerUserDataMaxLength;
    int32_t topicDataMaxLength;
    int32_t contentFilterPropertyMaxLength;
    int32_t writerPropertyListMaxLength;
    int32_t writerPropertyStringMaxLength;
    int32_t readerPropertyListMaxLength;
    int32_t readerPropertyStringMaxLength;
    int32_t writerDataTagListMaxLength;
    int32_t writerDataTagStringMaxLength;
    int32_t readerDataTagListMaxLength;
    int32_t readerDataTagStringMaxLength;
    int32_t channelSeqMaxLength;
    int32_t channelFilterExpressionMaxLength;
    int32_t maxEndpointGroups;
    int32_t maxEndpointGroupCumulativeCharacters;
    /* User objects of publishers, writers, subscribers, readers and the three condition kinds. */
    int32_t writerGroupUserObjectSize;
    int32_t writerGroupUserObjectAlignment;
    int32_t writerUserObjectSize;
    int32_t writerUserObjectAlignment;
    int32_t readerGroupUserObjectSize;
    int32_t readerGroupUserObjectAlignment;
    int32_t readerUserObjectSize;
    int32_t readerUserObjectAlignment;
    int32_t readConditionUserObjectSize;
    int32_t readConditionUserObjectAlignment;
    int32_t queryConditionUserObjectSize;
    int32_t queryConditionUserObjectAlignment;
    int32_t indexConditionUserObjectSize;
    int32_t indexConditionUserObjectAlignment;
    /* How soon a lost remote participant is noticed. */
    struct VOXNtpTime livelinessLossDetectionPeriod;
};

/* Participant discovery: the announcement reader and writer. */
struct DAVESpdpProperty {
    struct DAVEBuiltinReaderLimits reader;
    struct DAVEBuiltinWriterLimits writer;
    /* The participant-state writer and the participant-proxy reader (second participant discovery). */
    struct DAVEBuiltinWriterProperty participantStateWriter;
    struct DAVEBuiltinReaderProperty participantProxyReader;
};

/* The discovery plug-in manager: its plug-in information and its tables of remote participants,
 * writers and readers. */
struct DAVEDiscoveryPluginManagerLimits {
    int32_t pluginInfoParameterMaxLength;
    struct DAVEGrowthProperty remoteParticipantGrowth;
    int32_t remoteParticipantHashBuckets;
    struct DAVEGrowthProperty remoteWriterGrowth;
    int32_t remoteWriterHashBuckets;
    struct DAVEGrowthProperty remoteReaderGrowth;
    int32_t remoteReaderHashBuckets;
};

/* Bit of the facade's receiver flags: received messages carry no reception time stamp. */
#define DAVE_RECEIVER_FLAG_NO_TIMESTAMP 0x1u

/* The participant facade's event thread, receive threads and shutdown purge. */
struct DAVEParticipantFacadeThreads {
    uint32_t receiverFlags;
    struct DAVEGrowthProperty eventPoolGrowth;
    struct DAVEThreadProperty eventThread;
    struct DAVEThreadProperty receiveThread;
    int32_t receiveBufferSize;
    int32_t receiveBufferAlignment;
    struct DAVEGrowthProperty receiveThreadGrowth;
    struct VOXNtpTime shutdownPurgePeriod;
};

/* Capacity of the active database's name, terminator included. */
#define DAVE_ACTIVE_DATABASE_NAME_CAPACITY 6

/* The database thread of a participant and the sizing of its database. */
struct DAVEActiveDatabaseProperty {
    int32_t tableBlockSize;
    int32_t initialTables;
    int32_t maxTables;
    uint8_t skipListLevel;
    int32_t initialRecords;
    int32_t initialWeakReferences;
    int32_t maxWeakReferences;
    int32_t threadPriority;
    int32_t threadStackSize;
    uint32_t threadOptions;
    struct VOXOsapiCpuBitmap cpuBitmap;
    struct VOXNtpTime purgePeriod;
    char name[DAVE_ACTIVE_DATABASE_NAME_CAPACITY];
};
/* Largest weak-reference count of the database: what an unlimited count reads back as. */
#define DAVE_ACTIVE_DATABASE_WEAK_REFERENCES_UNLIMITED 0x0FFFFFFF

#endif
