/* Topic queries of the presentation layer: a reader asks the matched writers of its topic for
 * the samples they still hold that a content filter selects, and the writers answer that reader
 * alone with samples flagged as replies (the sample information's topicQueryGuid).
 *
 * Reader side: a reader keeps its topic queries (DAVEPsReader_createTopicQuery and the rest).
 * Enabling a query calls the service's enable hook with the query's user object, through which
 * the library announces it on the participant's service-request channel
 * (DAVEParticipant_writeServiceRequest); deleting it calls the service's topic-query finalize
 * hook, through which the library withdraws the announcement (DAVEParticipant_disposeServiceRequest)
 * and releases its record.
 *
 * The service-request channel: a writer and a reader of the participant's own on the topic
 * "DDSServiceRequest", reliable and transient-local (a participant discovered later still gets
 * the queries that are open), made when the participant first needs it: when a topic query is
 * announced, or when a writer whose topic-query dispatch is enabled is enabled. A received
 * request of service id 1 goes to the service's builtin-channel forwarder, whose
 * transformSampleToPres turns it into a DAVETopicQueryData.
 *
 * Writer side: a writer whose topicQueryDispatch.enable is set keeps, besides what the engine
 * holds for reliability and durability, a copy of the samples its history QoS asks for (keep
 * last depth per instance, or keep all up to max_samples), volatile or not. A received query
 * on its topic compiles the query's filter against the writer's type (the participant's
 * content-filter types) and sends each held sample the filter passes to the querying reader
 * alone, as a directed change; a query whose reader is not matched yet is kept (a few per
 * writer) and answered when the reader matches. A writer matched with the query's reader
 * answers whatever topic name the query gives (a reader of a content-filtered topic names that
 * topic); a query no writer takes waits (a few per participant) for the first writers its
 * reader matches. A continuous query (selection kind 1) goes on
 * after that answer: each later sample the writer writes that its filter passes also goes to
 * its reader as a copy that names the change it copies (its sample identity: the writer and
 * that change's sequence number), until the query is withdrawn or its reader goes; the reader
 * keeps such a copy only when its own content filter kept the original out, so that no sample
 * reaches it twice. The writer's publicationPeriod and samplesPerPeriod pace the replies: at
 * most samplesPerPeriod per query each period, the rest in later periods. A writer never
 * answers with anything outside its history and what it writes, nor to a reader it is not
 * matched with, nor to a reader that is not of the participant that sent the request. */
#ifndef daduvoriraz_dave_topic_query_h
#define daduvoriraz_dave_topic_query_h

#include "osapi/osapi_types.h"
#include "dave/common/dave_retcode.h"
#include "dave/common/dave_sample_info.h"
#include "dave/common/dave_types.h"

struct ZIZOWorker;
struct ZIZOFastBufferPool;
struct DAVELocatorReachabilitySample;
struct DAVEParticipant;
struct DAVEPsReader;
struct DAVETopicQuery;

/* The topic name of the service-request channel and the service id of topic queries. */
#define DAVE_SERVICE_REQUEST_TOPIC_NAME "DDSServiceRequest"
#define DAVE_SERVICE_REQUEST_TYPE_NAME "DDS::ServiceRequest"
#define DAVE_TOPIC_QUERY_SERVICE_ID 1

/* The filter parameters of a selection: `length` octets holding each parameter followed by a
 * NUL, then one more NUL (buffer NULL and length 0: no parameters); from the core heap
 * (VOXOsapiHeap_allocateString of length - 1 octets). */
struct DAVETopicQueryParameters {
    uint32_t length;
    uint32_t maximum;
    char *buffer;
};

/* A selection: strings from the core heap (VOXOsapiHeap_allocateString), NULL when absent. */
struct DAVETopicQuerySelection {
    char *filterClassName;
    char *filterExpression;
    struct DAVETopicQueryParameters filterParameters;
    int32_t kind; /* 0 history snapshot, 1 continuous */
};

/* A received topic query as the forwarder fills it. */
struct DAVETopicQueryData {
    struct DAVETopicQuerySelection selection;
    struct DAVEGuid guid;              /* the query's GUID in host-order words */
    struct DAVEGuid relatedReaderGuid; /* the querying reader */
    struct DAVEInstanceHandle instanceHandle;
    uint64_t syncEpoch;
    char *topicName; /* from the core heap; NULL when not given */
};

/* A received service request as the channel hands it to the forwarder: the body is lent for the
 * call. */
struct DAVEServiceRequestView {
    int32_t serviceId;
    uint8_t instanceId[16];
    const uint8_t *body;
    uint32_t bodyLength;
};

/* The builtin-channel forwarder a service is made with (DAVEPsServiceProperty.builtinChannelForwarder):
 * the library's conversions of channel samples, selected by the channel's topic name and, on the
 * service-request channel, the service id (the selector). Every slot takes the channel name and
 * the selector first, then a context the core owns:
 * - createSample / deleteSample: a channel sample of the library's type (locator reachability:
 *   the context is the sending participant's DAVEGuid);
 * - transformSampleFromPres fills a channel sample from the core's record (locator reachability:
 *   presSample is a DAVELocatorReachabilityList);
 * - returnSampleLoan is refused by every channel;
 * - transformSampleToPres fills the core's record from a received request, given as its
 *   DAVEServiceRequestView (topic query: context the DAVESampleInfo of the request, presSample a
 *   DAVETopicQueryData; locator reachability: context the node pool, presSample a
 *   DAVELocatorReachabilitySample); returnPresSampleLoan releases what it filled, whatever the
 *   transform's result.
 * After the six, what only the core asks: getSampleBody lends the request body of an outgoing
 * sample until the sample is deleted. */
struct DAVEBuiltinChannelForwarder {
    void *(*createSample)(const char *channel, int32_t selector, void *context, struct ZIZOWorker *worker);
    void (*deleteSample)(const char *channel, int32_t selector, void *context, void *sample,
                         struct ZIZOWorker *worker);
    VOXBoolean (*transformSampleFromPres)(const char *channel, int32_t selector, void *context, void *sample,
                                          const void *presSample);
    VOXBoolean (*returnSampleLoan)(const char *channel, int32_t selector, void *context, void *sample);
    VOXBoolean (*transformSampleToPres)(const char *channel, int32_t selector, void *context, void *presSample,
                                        const void *sample);
    VOXBoolean (*returnPresSampleLoan)(const char *channel, int32_t selector, void *context, void *presSample);
    VOXBoolean (*getSampleBody)(const char *channel, int32_t selector, void *sample, const uint8_t **body,
                                uint32_t *length);
};

VOX_EXTERN_C_BEGIN

VOXDllExport void DAVETopicQuerySelection_initialize(struct DAVETopicQuerySelection *self);
VOXDllExport void DAVETopicQuerySelection_finalize(struct DAVETopicQuerySelection *self);
/* Deep copy into an initialized destination; FALSE when memory ran out (the destination then
 * finalized). */
VOXDllExport VOXBoolean DAVETopicQuerySelection_copy(struct DAVETopicQuerySelection *self,
                                                     const struct DAVETopicQuerySelection *source);

VOXDllExport void DAVETopicQueryData_initialize(struct DAVETopicQueryData *self);
VOXDllExport void DAVETopicQueryData_finalize(struct DAVETopicQueryData *self);

/* A new topic query of the reader with the 16-octet GUID and a copy of the selection; NULL
 * (logged) for bad arguments, a GUID the reader already has or no memory. */
VOXDllExport struct DAVETopicQuery *DAVEPsReader_createTopicQuery(struct DAVEPsReader *self, const uint8_t guid[16],
                                                                  const struct DAVETopicQuerySelection *selection,
                                                                  struct ZIZOWorker *worker);
/* Deletes a topic query of the reader: calls the service's topic-query finalize hook with its
 * user object, then frees it. FALSE with BAD_PARAMETER for a query of another reader. */
VOXDllExport VOXBoolean DAVEPsReader_deleteTopicQuery(struct DAVEPsReader *self, DAVEReturnCode_t *reason,
                                                      struct DAVETopicQuery *query, struct ZIZOWorker *worker);
VOXDllExport struct DAVETopicQuery *DAVEPsReader_lookupTopicQueryByGuid(struct DAVEPsReader *self,
                                                                        const uint8_t guid[16],
                                                                        struct ZIZOWorker *worker);
VOXDllExport int32_t DAVEPsReader_getTopicQueryCount(struct DAVEPsReader *self);
/* The reader's topic queries in creation order. */
VOXDllExport struct DAVETopicQuery *DAVEPsReader_getFirstTopicQuery(struct DAVEPsReader *self);
VOXDllExport struct DAVETopicQuery *DAVEPsReader_getNextTopicQuery(struct DAVEPsReader *self,
                                                                   struct DAVETopicQuery *query);

VOXDllExport void DAVETopicQuery_setUserObject(struct DAVETopicQuery *self, void *record);
VOXDllExport void *DAVETopicQuery_getUserObject(const struct DAVETopicQuery *self);
/* Calls the service's enable hook with the user object (once); TRUE when it succeeded. */
VOXDllExport VOXBoolean DAVETopicQuery_enable(struct DAVETopicQuery *self, struct ZIZOWorker *worker);
VOXDllExport const struct DAVEOctetGuid *DAVETopicQuery_getGuid(const struct DAVETopicQuery *self);
VOXDllExport const struct DAVETopicQuerySelection *DAVETopicQuery_getSelection(const struct DAVETopicQuery *self);
VOXDllExport struct DAVEPsReader *DAVETopicQuery_getReader(const struct DAVETopicQuery *self);

/* Writes (announces) a service request on the participant's channel, related to `relatedReader`
 * (16 octets); *instance (may be NULL) receives the request's instance (its key: service id and
 * instance id). FALSE when the participant is not enabled or the channel cannot be made. */
VOXDllExport VOXBoolean DAVEParticipant_writeServiceRequest(struct DAVEParticipant *self, DAVEReturnCode_t *reason,
                                                            int32_t serviceId, const uint8_t instanceId[16],
                                                            const uint8_t *body, uint32_t bodyLength,
                                                            const uint8_t relatedReader[16],
                                                            struct DAVEInstanceHandle *instance,
                                                            struct ZIZOWorker *worker);
/* Disposes a service request written before. */
VOXDllExport VOXBoolean DAVEParticipant_disposeServiceRequest(struct DAVEParticipant *self, DAVEReturnCode_t *reason,
                                                              int32_t serviceId, const uint8_t instanceId[16],
                                                              struct ZIZOWorker *worker);
/* Counters of the participant's channel, for tests and monitoring: requests received, refused
 * (malformed, unknown service, refused by the forwarder, unrelated reader), answered samples
 * sent, and queries its writers gave up before they were done (their reader went while they
 * were answered or continued, or too many waited for readers not matched yet). */
struct DAVEServiceRequestChannelCounters {
    uint64_t received;
    uint64_t refused;
    uint64_t repliesSent;
    uint64_t abandoned;
};
VOXDllExport void DAVEParticipant_getServiceRequestCounters(struct DAVEParticipant *self,
                                                            struct DAVEServiceRequestChannelCounters *counters);

/* Hands the core a sample that the library's reader of a builtin channel received. On the
 * service-request channel (DAVE_SERVICE_REQUEST_TOPIC_NAME) `sample` is a DAVEServiceRequestView
 * and `classId` its service id: topic queries go to the writers that answer them, instance-state
 * requests to the instance-state service; `info` gives the sending writer (publicationGuid), the
 * reader the request is for (relatedReaderGuid, all zero: none), the request's instance and
 * whether it carries data (validData 0: withdrawn). A request of this participant's own is
 * ignored. FALSE with *reason ERROR when the request was refused (unknown service, from an
 * ignored participant, malformed, a filter that does not compile; each counted as refused),
 * UNSUPPORTED for a channel without a handler here, BAD_PARAMETER, OUT_OF_RESOURCES. */
VOXDllExport VOXBoolean DAVEParticipant_dispatchBuiltinChannelSample(struct DAVEParticipant *self,
                                                                    DAVEReturnCode_t *reason, const char *channelName,
                                                                    int32_t classId, int32_t flags, const void *sample,
                                                                    const struct DAVESampleInfo *info,
                                                                    struct ZIZOWorker *worker);

/* TRUE for an enabled writer that answers topic queries (its topicQueryDispatch is enabled). */
struct DAVEPsWriter;
VOXDllExport VOXBoolean DAVEPsWriter_dispatchesTopicQueries(struct DAVEPsWriter *self);

VOX_EXTERN_C_END

#endif
