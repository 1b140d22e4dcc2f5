/* Instance-state consistency of the presentation layer.
 *
 * A keyed reader whose reliability asks for instance-state recovery sends, each time it matches a
 * remote writer (first contact or contact regained), an instance-state request on the
 * participant's service-request channel (service id 3): the writer's GUID, with the reader as
 * the request's related reader. The writer's participant answers once the writer is matched with
 * that reader: it lists the writer's instances by state (alive, disposed, unregistered) with each
 * instance's key hash, last update time and sequence number, and writes the list on the
 * instance-state topic through the instance-state writer of the writer's publisher. The
 * subscriber's instance-state reader hands each received response to
 * DAVEPsService_dispatchInstanceStateResponse, which applies it to the reader it names: an
 * instance the reader holds and the writer disposed becomes NOT_ALIVE_DISPOSED, one the writer
 * unregistered loses that writer (NOT_ALIVE_NO_WRITERS when it had no other), as if the writer's
 * own dispose or unregister had arrived. Nothing is applied for a reader that is not recovering,
 * for a writer the reader is not matched with, or from a participant other than the writer's.
 *
 * Encodings (owned here, used by the library's channel types as well):
 * - request body: encapsulation CDR_LE {long high; unsigned long low (last physical sequence
 *   number); octet writer_guid[16]; unsigned long writer_group_oid, reader_group_oid,
 *   writer_session_id}: 40 octets; a big-endian body (CDR_BE) is read as well;
 * - response: encapsulation D_CDR2_LE of the appendable structure {optional
 *   sequence<InstanceUpdate> alive, disposed, unregistered; GUID writer_guid, reader_guid;
 *   unsigned long reader_group_oid; boolean complete_snapshot}, where InstanceUpdate is the
 *   appendable {optional octet key_hash[16]; final {unsigned long sec, frac} timestamp;
 *   SequenceNumber sn}, GUID the appendable {octet value[16]} and SequenceNumber the appendable
 *   {long high; unsigned long low}: optional members behind a presence octet, appendable
 *   structures and sequences of structures behind their length word (the XCDR2 form of the
 *   library's instance-state types). */
#ifndef daduvoriraz_dave_instance_state_h
#define daduvoriraz_dave_instance_state_h

#include "osapi/osapi_types.h"
#include "dave/common/dave_retcode.h"
#include "dave/common/dave_types.h"

struct ZIZOWorker;
struct DAVEParticipant;
struct DAVEPsService;

#define DAVE_INSTANCE_STATE_SERVICE_ID 3
/* The internal instance-state topics (plain and protected) and the type their samples have. */
#define DAVE_INSTANCE_STATE_TOPIC_NAME "DAVEInstanceStateDataResponse"
#define DAVE_INSTANCE_STATE_SECURE_TOPIC_NAME "DAVEInstanceStateDataResponseSecure"
/* The encoded size of a request body. */
#define DAVE_INSTANCE_STATE_REQUEST_SIZE 40u

/* An instance-state request as the core keeps it. */
struct DAVEInstanceStateRequest {
    int32_t lastPhysicalSnHigh;
    uint32_t lastPhysicalSnLow;
    struct DAVEGuid writerGuid;
    uint32_t writerGroupOid;
    uint32_t readerGroupOid;
    uint32_t writerSessionId;
    struct DAVEGuid instanceId;
};

/* One instance of a response: its key hash (when hasKeyHash), last update time, last sequence
 * number. */
struct DAVEInstanceUpdate {
    VOXBoolean hasKeyHash;
    uint8_t keyHash[16];
    uint32_t sec;
    uint32_t frac;
    int32_t snHigh;
    uint32_t snLow;
};

/* The lists of a response: 0 alive, 1 disposed, 2 unregistered. */
#define DAVE_INSTANCE_STATE_LIST_COUNT 3

/* A response: each list is absent (present FALSE) or holds `count` entries at `entries`. */
struct DAVEInstanceStateResponseView {
    VOXBoolean present[DAVE_INSTANCE_STATE_LIST_COUNT];
    uint32_t count[DAVE_INSTANCE_STATE_LIST_COUNT];
    const struct DAVEInstanceUpdate *entries[DAVE_INSTANCE_STATE_LIST_COUNT];
    uint8_t writerGuid[16];
    uint8_t readerGuid[16];
    uint32_t readerGroupOid;
    VOXBoolean completeSnapshot;
};

/* Counters of a participant, for tests and monitoring. */
struct DAVEInstanceStateCounters {
    uint64_t requestsSent;
    uint64_t requestsReceived;
    uint64_t requestsRefused;   /* malformed, for a reader of another participant, unknown writer */
    uint64_t responsesSent;
    uint64_t responsesApplied;  /* responses applied to a reader */
    uint64_t responsesRefused;  /* from another participant than the writer's, unmatched writer,
                                   reader not recovering */
    uint64_t instancesChanged;  /* reader instances whose state a response changed */
};

VOX_EXTERN_C_BEGIN

/* Request bodies. Encode: with a NULL buffer only *length is set (40); FALSE for a NULL length or
 * request, or a buffer shorter than 40 (nothing written then). Decode: FALSE for a body that is
 * not a request (short, unknown encapsulation); the request's instance id is left alone. */
VOXDllExport VOXBoolean DAVEInstanceStateRequest_encode(const struct DAVEInstanceStateRequest *request,
                                                        uint8_t *buffer, uint32_t *length);
VOXDllExport VOXBoolean DAVEInstanceStateRequest_decode(struct DAVEInstanceStateRequest *request,
                                                        const uint8_t *buffer, uint32_t length);

/* Responses. Encode: with a NULL buffer only *length is set; FALSE for NULL arguments, a list
 * with entries NULL and a non-zero count, or a buffer shorter than needed. Decode (two steps):
 * DAVEInstanceStateResponse_decode with `storage` NULL checks the encoding and sets *needed to the
 * number of entries all lists hold; called again with room for them it fills `view`, whose lists
 * point into `storage`. FALSE for an encoding that is not a response or too little storage. */
VOXDllExport VOXBoolean DAVEInstanceStateResponse_encode(const struct DAVEInstanceStateResponseView *response,
                                                         uint8_t *buffer, uint32_t *length);
VOXDllExport VOXBoolean DAVEInstanceStateResponse_decode(const uint8_t *buffer, uint32_t length,
                                                         struct DAVEInstanceStateResponseView *view,
                                                         struct DAVEInstanceUpdate *storage, uint32_t storageCount,
                                                         uint32_t *needed);

/* One instance update alone, in the same encapsulation as a response (its entries' encoding
 * after the header); the same conventions as the response's. */
VOXDllExport VOXBoolean DAVEInstanceUpdate_encode(const struct DAVEInstanceUpdate *update, uint8_t *buffer,
                                                  uint32_t *length);
VOXDllExport VOXBoolean DAVEInstanceUpdate_decode(struct DAVEInstanceUpdate *update, const uint8_t *buffer,
                                                  uint32_t length);

/* Applies a received response to the local reader `reader` of the service: refused (FALSE,
 * counted) when the source (the instance-state writer that sent it) is not of the writer's
 * participant, when no recovering reader of the service has that GUID, or when the reader is not
 * matched with the writer. `source` may be NULL only for responses made inside the process. */
VOXDllExport VOXBoolean DAVEPsService_dispatchInstanceStateResponse(struct DAVEPsService *self,
                                                                    const struct DAVEInstanceStateResponseView *response,
                                                                    const struct DAVEGuid *reader,
                                                                    const struct DAVEGuid *writer,
                                                                    const struct DAVEGuid *source,
                                                                    struct ZIZOWorker *worker);

VOXDllExport void DAVEParticipant_getInstanceStateCounters(struct DAVEParticipant *self,
                                                           struct DAVEInstanceStateCounters *counters);

VOX_EXTERN_C_END

#endif
