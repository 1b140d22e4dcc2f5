/* What discovery learned of a remote participant, publication (writer) or subscription (reader),
 * as plain C records for the API library: the parameter records that the queries of discovered
 * entities fill, the discovery records handed to the builtin-topic transforms, and the
 * registration of a reader as a builtin-topic reader.
 *
 * Every variable-length member of a parameter record is a heap copy that the record owns from the
 * moment it is filled until its finalize (or the service's return call) releases it: a transform
 * or query copies what it keeps. Strings and lists are cut at nothing and never reported complete
 * when they are not: the engine refuses an announcement whose strings or lists go past its limits
 * before any record is made of it. Absent fields hold the defaults the initialize functions set. */
#ifndef daduvoriraz_dave_discovery_data_h
#define daduvoriraz_dave_discovery_data_h

#include "osapi/osapi_types.h"
#include "osapi/osapi_dll.h"
#include "dave/topic/dave_topic.h"
#include "dave/common/dave_types.h"
#include "dave/qos/dave_qos.h"
#include "dave/qos/dave_qos_entity.h"
#include "dave/qos/dave_qos_extension.h"
#include "dave/qos/dave_qos_transport.h"
#include "dave/common/dave_retcode.h"

struct DAVEParticipant;
struct DAVEPsService;
struct VOXCdrTypeObject;
struct DAVEPsEndpoint;
struct DAVEPsReader;
struct ZIZOWorker;

/* A list of heap strings (partition names: a name may hold any character, commas included). */
struct DAVEStringList {
    int32_t length;
    char **names;
};

/* A remote participant's announcement. */
struct DAVEParticipantParameter {
    uint16_t protocolVersion;  /* major in the high byte, minor in the low byte */
    uint16_t vendorId;         /* first octet in the high byte */
    struct VOXNtpTime leaseDuration;
    struct DAVEProductVersion productVersion;
    uint32_t builtinEndpoints;
    int32_t domainId;          /* -1 when the announcement names none */
    char *domainTag;           /* NULL when there is none */
    struct VOXNtpTime reachabilityLeaseDuration;
    uint32_t vendorBuiltinEndpoints;
    uint32_t trustProtectionInfo[2];
    int32_t serviceKind;
    uint32_t trustAlgorithmInfo[10];
    struct DAVELocatorQosPolicy metatrafficUnicastLocators;
    struct DAVELocatorQosPolicy metatrafficMulticastLocators;
    struct DAVELocatorQosPolicy defaultUnicastLocators;
    struct DAVEOctetSequence userData;
    struct DAVESequenceProperty property;  /* elements and their strings on the heap */
    struct DAVEEntityNameQosPolicy participantName;
    struct DAVEStringList partition;
};

/* A remote writer's or reader's announcement (the members that only one of them has stay at their
 * defaults for the other). */
struct DAVEEndpointParameter {
    struct DAVEGuid participantGuid;
    struct DAVEGuid guid;
    char *topicName;
    char *typeName;
    uint32_t groupObjectId;       /* publisher/subscriber object id, 0 when not announced */
    int32_t noUnicastLocators;    /* the endpoint names no locators of its own */
    struct DAVELocatorQosPolicy unicastLocators;
    struct DAVELocatorQosPolicy multicastLocators;
    int32_t durabilityKind;       /* 0 volatile, 1 transient local, 2 transient, 3 persistent */
    struct DAVEDurabilityServiceQosPolicy durabilityService;
    struct VOXNtpTime deadline;
    struct VOXNtpTime latencyBudget;
    struct DAVELivelinessQosPolicy liveliness;
    struct DAVEReliabilityQosPolicy reliability;
    struct VOXNtpTime lifespan;
    struct DAVEOwnershipQosPolicy ownership;
    int32_t ownershipStrength;
    struct DAVEDestinationOrderQosPolicy destinationOrder;
    struct DAVEPresentationQosPolicy presentation;
    struct VOXNtpTime timeBasedFilter;
    struct DAVEHistoryQosPolicy history;
    struct DAVEOctetSequence userData;
    struct DAVEOctetSequence topicData;
    struct DAVEOctetSequence groupData;
    struct DAVEStringList partition;
    struct DAVESequenceProperty property;
    struct DAVEDataRepresentationQosPolicy representation;
    struct DAVETypeConsistencyEnforcementQosPolicy typeConsistency;
    int32_t hasTypeInformation;
    /* The endpoint's type, a heap TypeObject the record owns (released by finalize), or NULL when
     * the type is not known here: known are the types of this process's endpoints, the types
     * fetched from other participants by type lookup, and a type object the endpoint announced,
     * each only when it is the type the endpoint's type information names. */
    struct VOXCdrTypeObject *typeObject;
    int32_t maxSampleSerializedSize;
    int32_t sendQueueSize;
    int32_t receiveQueueSize;
    int32_t expectsInlineQos;
    int32_t disablePositiveAcks;
    int32_t isIncompatible;
    struct DAVEGuid virtualGuid;
    int32_t serviceKind;
    uint16_t protocolVersion;
    uint16_t vendorId;
    struct DAVEProductVersion productVersion;
    struct DAVEEntityNameQosPolicy entityName;
    uint32_t trustProtectionInfo[2];
    uint32_t trustAlgorithmInfo[2];
    /* A reader's content filter (every text NULL: none); its parameters one after the other in
     * one block. */
    struct DAVEContentFilterProperty contentFilterProperty;
    /* Data tags as name-value pairs. */
    struct DAVESequenceProperty dataTags;
    /* A multi-channel writer's channels (length 0: none). The record owns the element array, the
     * filter class name and the expressions (heap blocks, released by finalize); `buffer` is the
     * element array. */
    struct DAVELocatorFilterQosProperty locatorFilter;
};

/* The discovery records handed to the builtin-topic transforms. */
struct DISCBuiltinTopicParticipantData {
    struct DAVEGuid guid;
    struct DAVEParticipantParameter *parameter;
    int32_t partialConfiguration;
};

struct DISCBuiltinTopicPublicationData {
    struct DAVEGuid participantGuid;
    struct DAVEGuid guid;
    struct DAVEEndpointParameter *parameter;
};

struct DISCBuiltinTopicSubscriptionData {
    struct DAVEGuid participantGuid;
    struct DAVEGuid guid;
    struct DAVEEndpointParameter *parameter;
};

/* A topic that a remote participant has: the "DCPSTopic" reader's record. The key is the MD5
 * digest of the topic name (one instance per topic, whichever participants have it); the policies
 * are the topic's as announced, or those of the first endpoint of the topic that discovery learned
 * when the participant announces no topics. */
struct DISCBuiltinTopicTopicData {
    struct DAVEGuid key;
    const char *topicName;
    const char *typeName;
    const struct DAVETopicProperty *parameter;
};

/* Builtin-topic kinds. */
#define DISC_BUILTIN_TOPIC_PARTICIPANT 0
#define DISC_BUILTIN_TOPIC_PUBLICATION 1
#define DISC_BUILTIN_TOPIC_SUBSCRIPTION 2
#define DISC_BUILTIN_TOPIC_TOPIC 3

/* Fills `sample` (made by the reader's type support) from a discovery record of the reader's
 * kind; FALSE when it cannot (the event is then counted lost on the reader). Called on the
 * engine's discovery threads with no lock held. */
typedef VOXBoolean (*DISCBuiltinTopicTransform)(void *sample, const void *discoveryRecord, void *poolData);

VOX_EXTERN_C_BEGIN

VOXDllExport void DAVEParticipantParameter_initialize(struct DAVEParticipantParameter *self);
VOXDllExport void DAVEParticipantParameter_finalize(struct DAVEParticipantParameter *self);
VOXDllExport void DAVEEndpointParameter_initialize(struct DAVEEndpointParameter *self);
VOXDllExport void DAVEEndpointParameter_finalize(struct DAVEEndpointParameter *self);

VOXDllExport VOXBoolean DISCBuiltin_isBuiltinTopicName(const char *topicName);

/* The announcement of the remote participant `guid` (its entity id is not looked at); FALSE when
 * the participant is unknown or not enabled. The record is finalized first, so it must have been
 * initialized; finalize it after use. */
VOXDllExport VOXBoolean DAVEParticipant_getRemoteParticipantProperty(struct DAVEParticipant *self,
                                                                     struct DAVEParticipantParameter *record,
                                                                     const struct DAVEGuid *guid,
                                                                     struct ZIZOWorker *worker);

/* The announcement of the remote writer (reader) `guid`: FALSE with *reason
 * DAVE_RETCODE_NOT_FOUND when unknown, BAD_PARAMETER for NULL arguments.
 * `local` is not used (the announcement is the same for every local endpoint). Give the record
 * back with the return call (or DAVEEndpointParameter_finalize). */
VOXDllExport VOXBoolean DAVEPsService_getRemoteWriterProperty(struct DAVEPsService *self, DAVEReturnCode_t *reason,
                                                              struct DAVEEndpointParameter *record,
                                                              struct DAVEPsEndpoint *local,
                                                              const struct DAVEGuid *guid, struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEPsService_getRemoteReaderProperty(struct DAVEPsService *self, DAVEReturnCode_t *reason,
                                                              struct DAVEEndpointParameter *record,
                                                              struct DAVEPsEndpoint *local,
                                                              const struct DAVEGuid *guid, struct ZIZOWorker *worker);
VOXDllExport void DAVEPsService_returnRemoteWriterProperty(struct DAVEPsService *self,
                                                           struct DAVEEndpointParameter *record,
                                                           struct ZIZOWorker *worker);
VOXDllExport void DAVEPsService_returnRemoteReaderProperty(struct DAVEPsService *self,
                                                           struct DAVEEndpointParameter *record,
                                                           struct ZIZOWorker *worker);

/* Makes `reader` (a local reader made with DAVEPsReaderQos::localOnly) the participant's builtin
 * reader of `kind`: each remote entity of that kind that discovery learns, or that changes, is
 * delivered as an ALIVE sample made by `transform` and keyed by the entity's GUID; one that
 * leaves is disposed, one whose lease ran out (or whose participant went) is unregistered. The
 * entities already known are delivered at once. One reader per kind (a second registration
 * replaces the first); FALSE for a NULL argument or an unknown kind. */
VOXDllExport VOXBoolean DAVEParticipant_registerBuiltinTopic(struct DAVEParticipant *self, struct DAVEPsReader *reader,
                                                             int32_t kind, DISCBuiltinTopicTransform transform,
                                                             void *poolData, struct ZIZOWorker *worker);
/* Tables DAVEParticipant_printTable prints. */
#define DAVE_TABLE_REMOTE_PARTICIPANTS 0
#define DAVE_TABLE_REMOTE_WRITERS 1
#define DAVE_TABLE_REMOTE_READERS 2

/* Prints one table of what the participant discovered to standard output, one line per entry
 * (GUID words in hexadecimal, then the entry's names); FALSE for an unknown table or a
 * participant that is not enabled. */
VOXDllExport VOXBoolean DAVEParticipant_printTable(struct DAVEParticipant *self, int32_t table,
                                                   struct ZIZOWorker *worker);

/* Stops the deliveries to `reader` (waits for one in progress). */
VOXDllExport void DAVEParticipant_unregisterBuiltinTopic(struct DAVEParticipant *self, struct DAVEPsReader *reader,
                                                         struct ZIZOWorker *worker);

VOX_EXTERN_C_END

#endif
