/* A secure participant's security layer as the presentation layer reaches it: the library's
 * security adapter hands the participant a table of callbacks before it is enabled; the engine
 * then authenticates remote participants through it before matching their endpoints, carries its
 * messages on the builtin secure channels, and protects the payloads of the topics it names. */
#ifndef daduvoriraz_dave_security_h
#define daduvoriraz_dave_security_h

#include <stddef.h>
#include <stdint.h>

#include "dave/participant/dave_participant.h"
#include "dave/common/dave_types.h"
#include "osapi/osapi_dll.h"
#include "osapi/osapi_types.h"


/* The builtin secure channels. */
#define DAVE_SECURE_CHANNEL_STATELESS 0
#define DAVE_SECURE_CHANNEL_VOLATILE_SECURE 1

/* Each callback gets `context` first and is called on the engine's receive and event threads
 * without engine locks held. Payload callbacks return non-zero on success. */
struct DAVESecurityHooks {
    void *context;
    /* A remote participant was discovered with these tokens (CDR DataHolders, may be empty):
     * non-zero when its endpoints may be matched at once; otherwise the layer calls
     * DAVEParticipant_setRemoteParticipantAuthenticated when it is let in. */
    int (*participantDiscovered)(void *context, const struct DAVEGuidPrefix *prefix, const uint8_t *identityToken,
                                 size_t identityTokenSize, const uint8_t *permissionsToken,
                                 size_t permissionsTokenSize);
    void (*participantLost)(void *context, const struct DAVEGuidPrefix *prefix);
    /* A message of a builtin secure channel (its serialized payload). */
    void (*message)(void *context, int32_t channel, const struct DAVEGuidPrefix *source, const uint8_t *payload,
                    size_t size);
    /* A remote writer (isWriter non-zero) or reader of an admitted participant: non-zero when its
     * participant's permissions allow it. `record` is its DISCBuiltinTopicPublicationData (or
     * ...SubscriptionData, dave_discovery_data.h). NULL: every one is allowed. */
    int (*remoteEndpoint)(void *context, const struct DAVEGuidPrefix *participant, int32_t isWriter,
                          const void *record);
    /* Periodic (resending what is unanswered). */
    void (*tick)(void *context);
    /* Whether the local writer (isWriter non-zero) or reader of the topic protects payloads. */
    int (*protectsPayload)(void *context, const char *topicName, int32_t isWriter);
    /* The protected form of a writer's payload into `out` (room for `capacity`, *outSize set). */
    int (*encodePayload)(void *context, const struct DAVEGuid *writer, const uint8_t *in, size_t inSize,
                         uint8_t *out, size_t capacity, size_t *outSize);
    /* The most octets the protected form of `size` octets takes. */
    size_t (*encodedSizeMax)(void *context, size_t size);
    /* The plain form of what `writer` sent `reader`; zero when it does not verify. */
    int (*decodePayload)(void *context, const struct DAVEGuid *reader, const struct DAVEGuid *writer,
                         const uint8_t *in, size_t inSize, uint8_t *out, size_t capacity, size_t *outSize);
    /* Announced with the participant (copied). */
    const uint8_t *identityToken;
    size_t identityTokenSize;
    const uint8_t *permissionsToken;
    size_t permissionsTokenSize;
    uint32_t securityInfo[2];

    /* Message and submessage protection (each may be NULL: none). Output callbacks write at most
     * `capacity` octets to `out` and set *outSize; they return non-zero on success. */
    /* Non-zero when every outgoing message but those of the clear channels is protected. */
    int (*protectsMessages)(void *context);
    /* The protected form of a whole message (header first). */
    int (*encodeMessage)(void *context, const uint8_t *in, size_t inSize, uint8_t *out, size_t capacity,
                         size_t *outSize);
    /* The plain message of a protected one from the remote participant `source`. */
    int (*decodeMessage)(void *context, const struct DAVEGuidPrefix *source, const uint8_t *in, size_t inSize,
                         uint8_t *out, size_t capacity, size_t *outSize);
    /* Whether the local writer (isWriter non-zero) or reader of the topic protects its submessages. */
    int (*protectsSubmessages)(void *context, const char *topicName, int32_t isWriter);
    /* The secure form (SEC_PREFIX, SEC_BODY, SEC_POSTFIX) of one submessage of a local endpoint
     * sent to `remote` (its prefix unknown: every participant; its entity id unknown: every
     * endpoint of that participant matched with the local one). */
    int (*encodeSubmessage)(void *context, const struct DAVEGuid *endpoint, int32_t isWriter,
                            const struct DAVEGuid *remote, const uint8_t *in, size_t inSize, uint8_t *out,
                            size_t capacity, size_t *outSize);
    /* The plain submessage of a secure one from the remote participant `source`. */
    int (*decodeSubmessage)(void *context, const struct DAVEGuidPrefix *source, const uint8_t *in, size_t inSize,
                            uint8_t *out, size_t capacity, size_t *outSize);
    /* The most octets protection adds to a message or to one submessage. */
    size_t protectionOverhead;
    /* A local user writer (isWriter non-zero) or reader of the topic was created (`created`
     * non-zero) or deleted (topicName NULL then). May be NULL. */
    void (*localEndpoint)(void *context, const struct DAVEGuid *guid, const char *topicName, int32_t isWriter,
                          int32_t created);
    /* The security attributes of a local writer (isWriter non-zero) or reader of the topic, as a
     * mask of DAVE_ENDPOINT_ATTRIBUTE_* flags. May be NULL: none. */
    uint32_t (*endpointAttributes)(void *context, const char *topicName, int32_t isWriter);
    /* Non-zero when the builtin volatile secure channel's writer and reader protect their
     * submessages (through encodeSubmessage and decodeSubmessage). May be NULL: they do not. */
    int (*protectsVolatileChannel)(void *context);
    /* A local user writer (isWriter non-zero) or reader matched (`matched` non-zero) or unmatched
     * a remote endpoint; possibly on the thread creating it (send nothing from there). May be
     * NULL. */
    void (*endpointMatched)(void *context, const struct DAVEGuid *local, int32_t isWriter,
                            const struct DAVEGuid *remote, int32_t matched);
    /* A remote participant that was discovered and is not let in yet announced itself again (it
     * is alive): an authentication given up may begin again. May be NULL. */
    void (*participantAnnouncedAgain)(void *context, const struct DAVEGuidPrefix *prefix);
};

/* Endpoint attribute flags: the endpoints of the topic are discovered through the secure
 * publication and subscription endpoints only. */
#define DAVE_ENDPOINT_ATTRIBUTE_DISCOVERY_PROTECTED 0x4u

VOX_EXTERN_C_BEGIN

/* Installs the security layer (copied; its context must outlive the participant). Only before the
 * participant is enabled: FALSE after, or for a table that lacks a callback. */
VOXDllExport VOXBoolean DAVEParticipant_setSecurityHooks(struct DAVEParticipant *self,
                                                         const struct DAVESecurityHooks *hooks,
                                                         struct ZIZOWorker *worker);
/* Whether a security layer is installed. */
VOXDllExport VOXBoolean DAVEParticipant_isAuthenticationEnabled(const struct DAVEParticipant *self);
/* Sends a message on a builtin secure channel to one remote participant. FALSE when the
 * participant is not enabled, has no security layer, or the remote is not known (or, on the
 * volatile secure channel, not yet let in). */
VOXDllExport VOXBoolean DAVEParticipant_sendSecureMessage(struct DAVEParticipant *self, int32_t channel,
                                                          const struct DAVEGuidPrefix *destination,
                                                          const uint8_t *payload, size_t size);
/* Lets an authenticated remote participant in: its endpoints are matched. FALSE when unknown. */
VOXDllExport VOXBoolean DAVEParticipant_setRemoteParticipantAuthenticated(struct DAVEParticipant *self,
                                                                          const struct DAVEGuidPrefix *prefix);
VOXDllExport VOXBoolean DAVEParticipant_isRemoteParticipantAuthenticated(struct DAVEParticipant *self,
                                                                         const struct DAVEGuid *guid,
                                                                         struct ZIZOWorker *worker);
/* The authentication plug-in reports that the security status of one of its handles changed (the
 * status value is the plug-in's). Nothing of the participant's state depends on it yet: TRUE for
 * any participant, FALSE for NULL. */
VOXDllExport VOXBoolean DAVEParticipant_onSecureStatusChanged(struct DAVEParticipant *self, uint64_t handle,
                                                              int32_t status, struct ZIZOWorker *worker);
/* The builtin endpoints the engine participant announces (its builtin endpoint set); without
 * `secure` those of the builtin secure channels and the secure discovery and liveliness
 * endpoints are left out. 0 before it is enabled. */
VOXDllExport uint32_t DAVEParticipant_getBuiltinEndpointMask(struct DAVEParticipant *self, int32_t secure);

VOX_EXTERN_C_END

#endif
