/* The forwarder tables through which the core reaches a secure participant's plug-ins, and the
 * forwarders themselves: each takes the core participant first and the calling thread's worker
 * last (slot 45 takes no worker). */
#ifndef redevadi_dds_c_trust_plugins_forwarder_h
#define redevadi_dds_c_trust_plugins_forwarder_h

#include "redevadi/security/dds_c_trust_plugins.h"
#include "redevadi/builtin/dds_c_participant_generic_message.h"
#include "redevadi/domain/dds_c_domain_participant.h"

/* Declares two constant tables of function pointers and the functions behind them, through which
   the core reaches the security plug-ins without knowing their types. Setup runs as a chain of
   handles: the pre-authentication call yields a remote identity and a handshake, the handshake
   calls carry that on, and the authenticated-state call turns it into permissions, shared secret
   and crypto handles. Those handles then feed the access checks, endpoint registration and key
   exchange, while the return and unregister calls give handles back. Outputs come before inputs in
   most signatures. The core's structs are only named here, since pointers to them are all the
   declarations need. */
struct DAVEParticipant;
struct DAVEGuid;
struct VOXNtpTime;
struct DAVEParticipantParameter;
struct ZIZOWorker;

/* One slot; the core calls it with the slot's own arguments. */
typedef void (*DDS_TrustForwarderFunction)(void);

/* Valid indexes run from 0 to 56. The count is part of the table's layout, so everything that
   defines or indexes the table has to be built with the same value. An initialiser with fewer
   entries still compiles and leaves null pointers at the end. */
#define DDS_DOMAIN_PARTICIPANT_TRUST_PLUGINS_FORWARDER_SLOTS 57
#define DDS_TRANSPORT_DOMAIN_PARTICIPANT_TRUST_PLUGINS_FORWARDER_SLOTS 3

/* Storing a slot as void (*)(void) drops its real signature. C allows that conversion and the one
   back, but a call is defined only through the forwarder's true type, so the caller must cast
   slot[i] first. Changing a forwarder's parameters therefore means changing the cast at its call
   site too; the compiler reports no mismatch. */
struct DDS_DomainParticipantTrustPluginsForwarder {
    DDS_TrustForwarderFunction slot[DDS_DOMAIN_PARTICIPANT_TRUST_PLUGINS_FORWARDER_SLOTS];
};
typedef struct DDS_DomainParticipantTrustPluginsForwarder DDS_DomainParticipantTrustPluginsForwarder;
/* Has the same element type as the larger table but is a distinct struct, so passing one table
   where the other is expected is a type error. Its indexes are 0 to 2, one for each of the three
   transport forwarders declared below. */
struct DDS_TransportDomainParticipantTrustPluginsForwarder {
    DDS_TrustForwarderFunction slot[DDS_TRANSPORT_DOMAIN_PARTICIPANT_TRUST_PLUGINS_FORWARDER_SLOTS];
};
typedef struct DDS_TransportDomainParticipantTrustPluginsForwarder DDS_TransportDomainParticipantTrustPluginsForwarder;

DDS_EXTERN_C_BEGIN

extern DDSCDllVariable const DDS_DomainParticipantTrustPluginsForwarder DDS_DOMAIN_PARTICIPANT_TRUST_PLUGINS_FORWARDER;
/* Both tables are const objects and hold function pointers only, so they can carry no state of a
   particular participant. Whatever differs between participants has to reach a forwarder through
   its first argument. */
extern DDSCDllVariable const DDS_TransportDomainParticipantTrustPluginsForwarder
        DDS_TRANSPORT_DOMAIN_PARTICIPANT_TRUST_PLUGINS_FORWARDER;

/* Returns nothing, so a caller gets no failure report from it, unlike the two populate helpers
   that follow. It also takes no participant or worker: the message and the remote GUID are its
   only arguments. */
DDSCDllExport void DDS_DomainParticipantTrustPluginsForwarderHelper_populateSampleCommonFields(DDS_ParticipantGenericMessage *message, const DDS_GUID_t *remote_guid);
/* The message is a single pointer, so the caller supplies the object and it is filled in place.
   The handshake forwarders differ: they take a pointer to a message pointer and can hand back a
   message of their own. */
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPluginsForwarderHelper_populateHandshakeMessageSample( DDS_ParticipantGenericMessage *message, struct DAVEParticipant *cp, const DDS_GUID_t *remote_guid, DDS_Long kind, struct ZIZOWorker *);
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPluginsForwarderHelper_populateInterceptorStateSample( DDS_ParticipantGenericMessage *message, struct DAVEParticipant *cp, const DDS_GUID_t *remote_guid, struct ZIZOWorker *);
/* The handle is passed by value, so the caller's variable still holds the old value afterwards. A
   caller that keeps the variable must clear it itself, or the same handle could be given back
   twice. This goes for the other return and unregister calls that take a handle as well. */
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardReturnIdentityHandle(struct DAVEParticipant *cp, DDS_TrustPluginHandle handle, struct ZIZOWorker *);
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardReturnIdentityToken(struct DAVEParticipant *cp, DDS_TrustToken *token, struct ZIZOWorker *);
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardReturnPermissionsHandle(struct DAVEParticipant *cp, DDS_TrustPluginHandle handle, struct ZIZOWorker *);
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardReturnPermissionsToken(struct DAVEParticipant *cp, DDS_TrustToken *token, struct ZIZOWorker *);
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardUnregisterParticipant(struct DAVEParticipant *cp, DDS_TrustPluginHandle handle, struct ZIZOWorker *);
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardLog(struct DAVEParticipant *cp, DDS_Long level, void *a, void *b, void *c, struct ZIZOWorker *);
/* The result is a DDS_Long, as in the two handshake calls below, so it must not be read as the
   DDS_Boolean most other forwarders return. The first four pointers after the participant are
   outputs; the remote identity and handshake handles written there are what later calls take by
   value. */
DDSCDllExport DDS_Long DDS_DomainParticipantTrustPlugins_forwardGetPreAuthenticatedRemoteParticipantSecurityState( struct DAVEParticipant *cp, DDS_TrustPluginHandle *remote_identity, DDS_TrustPluginHandle *handshake, DDS_ParticipantGenericMessage **local_auth_request, DDS_ParticipantGenericMessage **handshake_out, const DDS_ParticipantGenericMessage *remote_auth_request, DDS_TrustPluginHandle local_identity, const DDS_TrustToken *remote_identity_token, const DDS_UnsignedLong *remote_prefix, const void *serialized_local_data, const struct DAVEParticipantParameter *remote_participant, struct ZIZOWorker *worker);
/* Used where a handshake message has already arrived, hence handshake_in next to the handshake
   handle it writes. Initiator and replier have the same type, so swapping them compiles without a
   warning. */
DDSCDllExport DDS_Long DDS_DomainParticipantTrustPlugins_forwardBeginHandshakeReply( struct DAVEParticipant *cp, DDS_TrustPluginHandle *handshake, DDS_ParticipantGenericMessage **handshake_out, const DDS_ParticipantGenericMessage *handshake_in, DDS_TrustPluginHandle initiator, DDS_TrustPluginHandle replier, const DDS_UnsignedLong *remote_prefix, const void *serialized_local_data, struct ZIZOWorker *worker);
/* Takes the handshake by value: it continues one that an earlier call created and cannot replace
   the caller's handle. Only a next message can come back, through handshake_out. */
DDSCDllExport DDS_Long DDS_DomainParticipantTrustPlugins_forwardProcessHandshake(struct DAVEParticipant *cp, DDS_ParticipantGenericMessage **handshake_out, const DDS_ParticipantGenericMessage *handshake_in, DDS_TrustPluginHandle handshake, const DDS_UnsignedLong *remote_prefix, struct ZIZOWorker *worker);
/* Needs the handshake handle, so it has to run before that handle is returned. Of its outputs,
   remote_permissions goes to the remote reader and writer checks, and shared_secret and
   remote_crypto go to the registration of matched remote endpoints. */
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardGetAuthenticatedRemoteParticipantSecurityState( struct DAVEParticipant *cp, DDS_TrustPluginHandle *remote_permissions, DDS_TrustPluginHandle *shared_secret, DDS_TrustPluginHandle *remote_crypto, DDS_ParticipantGenericMessage **crypto_tokens_out, DDS_TrustPluginHandle handshake, DDS_TrustPluginHandle remote_identity, DDS_TrustPluginHandle local_identity, const void *remote_participant_record, void *further, DDS_TrustPluginHandle local_crypto, const DDS_ParticipantTrustCoreRecord *local_record, const DDS_TrustToken *remote_permissions_token, const DDS_UnsignedLong *remote_prefix, struct ZIZOWorker *worker);
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardPopulateIdentityStateSample( struct DAVEParticipant *cp, DDS_ParticipantGenericMessage *message, DDS_TrustPluginHandle local_identity, void *, DDS_Boolean first_population, struct ZIZOWorker *worker);
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardSetRemoteIdentityCredentialToken( struct DAVEParticipant *cp, DDS_TrustPluginHandle remote_identity, const DDS_ParticipantGenericMessage *message, struct ZIZOWorker *);
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardPreunregisterDataReader(struct DAVEParticipant *cp, DDS_TrustPluginHandle handle, struct ZIZOWorker *);
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardPreunregisterDataWriter(struct DAVEParticipant *cp, DDS_TrustPluginHandle handle, struct ZIZOWorker *);
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardSetLocalParticipantTrustedState(struct DAVEParticipant *cp, void *a, void *b, struct ZIZOWorker *);
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardVerifyRemoteParticipantTrustedState(struct DAVEParticipant *cp, void *a, void *b, void *c, struct ZIZOWorker *);
DDSCDllExport DDS_Long DDS_DomainParticipantTrustPlugins_forwardValidateIdentityStatus(struct DAVEParticipant *cp, struct VOXNtpTime *time, void *value, struct ZIZOWorker *);
/* Takes no message or buffer, so a caller can ask for the upper bound before it has anything to
   sign. */
DDSCDllExport DDS_Long DDS_DomainParticipantTrustPlugins_forwardGetMaxPrivateSignatureSize(struct DAVEParticipant *cp, struct ZIZOWorker *);
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardPrivateSign(struct DAVEParticipant *cp, DDS_UnsignedLong *out, void *value, struct ZIZOWorker *);
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardVerifyPrivateSignature(struct DAVEParticipant *cp, void *a, void *b, void *c, struct ZIZOWorker *);
/* The size is passed by value and the result is unsigned, so the caller's size variable is never
   updated and a failure cannot show up as a negative number. */
DDSCDllExport DDS_UnsignedLong DDS_DomainParticipantTrustPlugins_forwardGetSubjectNameString(struct DAVEParticipant *cp, char *buffer, DDS_UnsignedLong size, DDS_TrustPluginHandle identity, struct ZIZOWorker *);
/* The remote GUID is given here as a pointer to unsigned longs, while the populate helpers take
   DDS_GUID_t and endpoint registration takes struct DAVEGuid. The three pointer types are not
   interchangeable, so a caller has to pass the form each call declares. */
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardCheckUpdatedRemoteParticipantAccess( struct DAVEParticipant *cp, DDS_TrustPluginHandle remote_permissions, const DDS_UnsignedLong *remote_guid, const DDS_ParticipantTrustCoreRecord *local_record, const void *remote_record, struct ZIZOWorker *);
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardGetTopicAttributes(struct DAVEParticipant *cp, DDS_Octet *out, DDS_TrustPluginHandle permissions, const char *topic_name, struct ZIZOWorker *worker);
/* Fills a structure the caller owns. The registration calls then read it as const, and
   forwardReturnEndpointAttributes takes it back as non-const, so it must stay intact until
   registration is done. */
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardGetEndpointAttributes( struct DAVEParticipant *cp, DDS_EndpointTrustCoreAttributes *out, const DDS_UnsignedLong *algorithms, DDS_TrustPluginHandle permissions, const char *topic_name, DDS_UnsignedLong entity_id, struct ZIZOWorker *worker);
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardReturnEndpointAttributes(struct DAVEParticipant *cp, DDS_EndpointTrustCoreAttributes *attributes, DDS_Long kind, struct ZIZOWorker *worker);
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardCheckRemoteDataReader(struct DAVEParticipant *cp, DDS_TrustPluginHandle remote_permissions, const void *subscription_record, struct ZIZOWorker *worker);
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardCheckRemoteDataWriter(struct DAVEParticipant *cp, DDS_TrustPluginHandle remote_permissions, const void *publication_record, struct ZIZOWorker *worker);
/* Has the parameters of the reader and writer versions below plus a kind that tells them apart.
   The handle itself is the return value, so there is no separate Boolean, and the algorithms come
   back through algorithms_out. */
DDSCDllExport DDS_TrustPluginHandle DDS_DomainParticipantTrustPlugins_forwardRegisterLocalEndpoint( struct DAVEParticipant *cp, DDS_UnsignedLong *algorithms_out, DDS_TrustPluginHandle participant_crypto, const DDS_PropertySeq *properties, const DDS_EndpointTrustCoreAttributes *attributes, DDS_Long kind, const struct DAVEGuid *guid, struct ZIZOWorker *);
DDSCDllExport DDS_TrustPluginHandle DDS_DomainParticipantTrustPlugins_forwardRegisterLocalDataReader( struct DAVEParticipant *cp, DDS_UnsignedLong *algorithms_out, DDS_TrustPluginHandle participant_crypto, const DDS_PropertySeq *properties, const DDS_EndpointTrustCoreAttributes *attributes, const struct DAVEGuid *guid, struct ZIZOWorker *worker);
DDSCDllExport DDS_TrustPluginHandle DDS_DomainParticipantTrustPlugins_forwardRegisterLocalDataWriter( struct DAVEParticipant *cp, DDS_UnsignedLong *algorithms_out, DDS_TrustPluginHandle participant_crypto, const DDS_PropertySeq *properties, const DDS_EndpointTrustCoreAttributes *attributes, const struct DAVEGuid *guid, struct ZIZOWorker *worker);
/* Three handles of one type follow each other: local endpoint, remote participant, shared secret.
   The compiler cannot catch a changed order, so check it against this declaration at each call. */
DDSCDllExport DDS_TrustPluginHandle DDS_DomainParticipantTrustPlugins_forwardRegisterMatchedRemoteEndpoint( struct DAVEParticipant *cp, DDS_Long kind, DDS_TrustPluginHandle local_endpoint_crypto, DDS_TrustPluginHandle remote_participant_crypto, DDS_TrustPluginHandle shared_secret, struct ZIZOWorker *);
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardCheckMatchPermissions(struct DAVEParticipant *cp, DDS_Long kind, void *a, void *b, struct ZIZOWorker *);
/* Writes the message, whereas the three calls that set remote interceptor state take theirs as
   const and only read it. Handles and GUIDs are both ordered local first, then remote. */
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardAssertLocalEndpointInterceptorState( struct DAVEParticipant *cp, DDS_ParticipantGenericMessage *message, DDS_TrustPluginHandle local_crypto, DDS_TrustPluginHandle remote_crypto, const struct DAVEGuid *local_guid, const struct DAVEGuid *remote_guid, struct ZIZOWorker *worker);
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardTransformOutgoingDataWriterSubmessage( struct DAVEParticipant *cp, void *a, void *b, DDS_Long value, void *c, void *d, struct ZIZOWorker *worker);
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardTransformOutgoingDataReaderSubmessage( struct DAVEParticipant *cp, void *a, void *b, DDS_Long value, void *c, void *d, struct ZIZOWorker *worker);
/* Has a flag before the worker that the two submessage versions lack, so a cast written for those
   does not fit this slot. */
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardTransformOutgoingRtpsMessage(struct DAVEParticipant *cp, void *a, void *b, DDS_Long value, void *c, void *d, DDS_Boolean flag, struct ZIZOWorker *worker);
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardPreprocessInterceptorSubmsg(struct DAVEParticipant *cp, DDS_Long *category, void *a, void *b, void *c, void *d, void *e, struct ZIZOWorker *worker);
/* The one participant forwarder without a worker. It is the 38th forwarder declared here but sits
   in slot 45, so declaration order says nothing about slot numbers. */
DDSCDllExport DDS_Long DDS_DomainParticipantTrustPlugins_forwardGetTransformedOutgoingSerializedSampleSize(struct DAVEParticipant *cp, DDS_Long size);
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardTransformOutgoingSerializedData( struct DAVEParticipant *cp, DDS_TrustBuffer *out, const DDS_TrustBuffer *in, DDS_Long value, DDS_TrustPluginHandle writer, struct ZIZOWorker *worker);
/* The incoming direction needs both the reader and the writer handle, while the outgoing one above
   takes only the writer and an extra DDS_Long. */
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardTransformIncomingSerializedData( struct DAVEParticipant *cp, DDS_TrustBuffer *out, const DDS_TrustBuffer *in, DDS_TrustPluginHandle reader, DDS_TrustPluginHandle writer, struct ZIZOWorker *worker);
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardSetLocalDataWriterInterceptorState( struct DAVEParticipant *cp, DDS_TrustPluginHandle writer, const DDS_ParticipantGenericMessage *message, struct ZIZOWorker *);
/* The message is not const, so it can be rewritten in place, unlike in
   forwardSetLocalDataWriterInterceptorState. The incoming version has an identical signature, so
   mixing up the two directions would compile. */
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardTransformOutgoingLocalDataWriterInterceptorState( struct DAVEParticipant *cp, DDS_TrustPluginHandle writer, DDS_ParticipantGenericMessage *message, void *value, struct ZIZOWorker *worker);
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardTransformIncomingLocalDataWriterInterceptorState( struct DAVEParticipant *cp, DDS_TrustPluginHandle writer, DDS_ParticipantGenericMessage *message, void *value, struct ZIZOWorker *worker);
/* Creating and activating a revision are separate steps: the number written to revision is what
   forwardActivateLocalKeyRevision later takes by value. Two messages can come back, one for the
   latest revision and one for all. */
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardCreateLocalKeyRevision( struct DAVEParticipant *cp, DDS_UnsignedLong *revision, DDS_ParticipantGenericMessage **latest, DDS_ParticipantGenericMessage **all, DDS_UnsignedLong value, DDS_TrustPluginHandle crypto, struct ZIZOWorker *worker);
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardSetRemoteKeyRevisionTokens( struct DAVEParticipant *cp, DDS_TrustPluginHandle remote_crypto, const DDS_ParticipantGenericMessage *message, struct ZIZOWorker *);
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardActivateLocalKeyRevision(struct DAVEParticipant *cp, DDS_TrustPluginHandle crypto, DDS_UnsignedLong revision, struct ZIZOWorker *);
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardRetransformOutgoingSerializedData(struct DAVEParticipant *cp, void *a, void *b, void *c, struct ZIZOWorker *worker);
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardRetransformOutgoingSerializedDataFromDurableWriterHistory( struct DAVEParticipant *cp, void *a, void *b, void *c, const DDS_ParticipantGenericMessage *message, DDS_Boolean flag, struct ZIZOWorker *worker);
/* The three transport forwarders take the DDS_DomainParticipant, not the core participant, and no
   worker. The size goes in signed but comes back unsigned, so a negative result cannot be
   reported. */
DDSCDllExport DDS_UnsignedLong DDS_TransportDomainParticipantTrustPlugins_forwardGetTransformedOutgoingMessageSize( DDS_DomainParticipant *participant, DDS_Long size);
DDSCDllExport DDS_Boolean DDS_TransportDomainParticipantTrustPlugins_forwardTransformOutgoingMessage( DDS_DomainParticipant *participant, void *a, void *b, DDS_Long value);
DDSCDllExport DDS_Boolean DDS_TransportDomainParticipantTrustPlugins_forwardTransformIncomingMessage( DDS_DomainParticipant *participant, void *a, void *b);
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardReturnHandshakeHandle(struct DAVEParticipant *cp, DDS_TrustPluginHandle handle, struct ZIZOWorker *worker);
/* Endpoint matching takes the shared secret as an argument, so the handle should be given back
   only after the last such registration. */
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardReturnSharedSecretHandle(struct DAVEParticipant *cp, DDS_TrustPluginHandle handle, struct ZIZOWorker *worker);
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardUnregisterDataReader(struct DAVEParticipant *cp, DDS_TrustPluginHandle handle, struct ZIZOWorker *worker);
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardUnregisterDataWriter(struct DAVEParticipant *cp, DDS_TrustPluginHandle handle, struct ZIZOWorker *worker);
/* This call and the two below share one signature, with two handles named only by position, so
   neither a swapped pair nor the wrong one of the three is caught at compile time. */
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardSetRemoteParticipantInterceptorState(struct DAVEParticipant *cp, DDS_TrustPluginHandle first, DDS_TrustPluginHandle second, const DDS_ParticipantGenericMessage *message, struct ZIZOWorker *worker);
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardSetRemoteDataWriterInterceptorState(struct DAVEParticipant *cp, DDS_TrustPluginHandle first, DDS_TrustPluginHandle second, const DDS_ParticipantGenericMessage *message, struct ZIZOWorker *worker);
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardSetRemoteDataReaderInterceptorState(struct DAVEParticipant *cp, DDS_TrustPluginHandle first, DDS_TrustPluginHandle second, const DDS_ParticipantGenericMessage *message, struct ZIZOWorker *worker);
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardTransformIncomingRtpsMessage(struct DAVEParticipant *cp, void *a, void *b, void *c, void *d, struct ZIZOWorker *worker);
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardTransformIncomingDataWriterSubmessage(struct DAVEParticipant *cp, void *a, void *b, void *c, void *d, struct ZIZOWorker *worker);
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardTransformIncomingDataReaderSubmessage(struct DAVEParticipant *cp, void *a, void *b, void *c, void *d, struct ZIZOWorker *worker);

DDS_EXTERN_C_END

#endif
