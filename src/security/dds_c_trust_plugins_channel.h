/* The secure builtin channel's samples: participant generic messages by kind, the data holders
 * lent to them, and the give-back of the tokens they carry. */
#ifndef redevadi_src_domain_dds_c_trust_plugins_channel_h
#define redevadi_src_domain_dds_c_trust_plugins_channel_h

#include "security/dds_c_trust_plugins_impl.h"
#include "redevadi/builtin/dds_c_participant_generic_message.h"
#include "dave/common/dave_types.h"

struct DAVEParticipant;
struct ZIZOFastBufferPool;

/* Message kinds (each sets the message's class id). */
#define DDS_TRUST_MESSAGE_KIND_RECEIVED_CRYPTO_TOKENS   0
#define DDS_TRUST_MESSAGE_KIND_HANDSHAKE                1
#define DDS_TRUST_MESSAGE_KIND_AUTH_REQUEST_LEGACY      2
#define DDS_TRUST_MESSAGE_KIND_PARTICIPANT_CRYPTO_TOKENS 3
#define DDS_TRUST_MESSAGE_KIND_DATAWRITER_CRYPTO_TOKENS 4
#define DDS_TRUST_MESSAGE_KIND_DATAREADER_CRYPTO_TOKENS 5
#define DDS_TRUST_MESSAGE_KIND_AUTH_REQUEST             6
#define DDS_TRUST_MESSAGE_KIND_KEY_REVISION_LATEST      7
#define DDS_TRUST_MESSAGE_KIND_KEY_REVISION_ALL         8
#define DDS_TRUST_MESSAGE_KIND_IDENTITY_CREDENTIAL      9

struct DDS_DomainParticipantTrustPluginsChannel {
    struct DAVEParticipant *participant;
    struct ZIZOFastBufferPool *message_pool;
    struct ZIZOFastBufferPool *holder_pool;
    void *core_channel;
};
typedef struct DDS_DomainParticipantTrustPluginsChannel DDS_DomainParticipantTrustPluginsChannel;

/* The plug-in record of get_sample: the channel and a message (or, for the data-holder plug-in,
 * a holder) to copy, or NULL. */
struct DDS_DomainParticipantTrustPluginsChannelSampleSource {
    DDS_DomainParticipantTrustPluginsChannel *channel;
    const DDS_ParticipantGenericMessage *message;
    const DDS_DataHolder *holder;
};
typedef struct DDS_DomainParticipantTrustPluginsChannelSampleSource DDS_DomainParticipantTrustPluginsChannelSampleSource;

/* A message's addressing in the core's form: GUIDs as host-order words, sequence numbers as their
 * low and high halves. */
struct DDS_ParticipantGenericMessageCoreIdentity {
    struct DAVEGuid source_guid;
    DDS_UnsignedLong sequence_number[2];
};
typedef struct DDS_ParticipantGenericMessageCoreIdentity DDS_ParticipantGenericMessageCoreIdentity;
struct DDS_ParticipantGenericMessageCoreForm {
    DDS_ParticipantGenericMessageCoreIdentity message_identity;
    DDS_ParticipantGenericMessageCoreIdentity related_message_identity;
    struct DAVEGuid source_endpoint_guid;
    struct DAVEGuid destination_participant_guid;
    struct DAVEGuid destination_endpoint_guid;
};
typedef struct DDS_ParticipantGenericMessageCoreForm DDS_ParticipantGenericMessageCoreForm;

DDS_EXTERN_C_BEGIN

DDSCDllExport DDS_ParticipantGenericMessage *DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_get_sample(
        DDS_Long kind, const DDS_DomainParticipantTrustPluginsChannelSampleSource *source, struct ZIZOWorker *worker);
/* With give_back, the tokens go back to the channel participant's plug-ins first. */
DDSCDllExport void DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_return_sample(
        DDS_Long kind, DDS_DomainParticipantTrustPluginsChannel *channel, DDS_ParticipantGenericMessage *message,
        DDS_Boolean give_back, struct ZIZOWorker *worker);
/* To the core form every GUID and both identities; from it the two identities only. */
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_transform_sample_to_pres(
        DDS_ParticipantGenericMessageCoreForm *out, const DDS_ParticipantGenericMessage *in);
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_transform_sample_from_pres(
        DDS_ParticipantGenericMessage *out, const DDS_ParticipantGenericMessageCoreForm *in);

/* The class id a message of the kind carries ("UNKNOWN" for kinds without one). */
DDSCDllExport const char *DDS_DomainParticipantTrustPluginsChannel_classIdOf(DDS_Long kind);
/* 0 on success, 1 on failure (then nothing is left allocated). */
DDSCDllExport int DDS_DomainParticipantTrustPluginsChannel_initialize(DDS_DomainParticipantTrustPluginsChannel *self,
                                                                      struct DAVEParticipant *participant,
                                                                      struct ZIZOWorker *worker);
/* Once the participant is enabled: 0 when its core runs the secure channel (the builtin
 * stateless and volatile secure endpoints of its security layer), else 1 (logged). */
DDSCDllExport int DDS_DomainParticipantTrustPluginsChannel_enableI(DDS_DomainParticipantTrustPluginsChannel *self,
                                                                   struct ZIZOWorker *worker);
DDSCDllExport void DDS_DomainParticipantTrustPluginsChannel_finalize(DDS_DomainParticipantTrustPluginsChannel *self,
                                                                    struct ZIZOWorker *worker);
/* A message of the kind with its class id set (kinds carrying one token get a lent, empty holder;
 * key-revision kinds 7 and 8 get "UNKNOWN": their makers set the class id);
 * get_sample copies the record's source message, when it has one (identities, endpoint GUIDs and
 * data); get_sampleI takes none. NULL on failure. */
DDSCDllExport DDS_ParticipantGenericMessage *DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_get_sampleI(
        DDS_DomainParticipantTrustPluginsChannel *channel, DDS_Long kind, struct ZIZOWorker *worker);
/* Gives a message back, the tokens it carries going back to the channel participant's plug-ins
 * first (return_sample with the give-back flag set). */
DDSCDllExport void DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_return_sampleI(
        DDS_DomainParticipantTrustPluginsChannel *channel, DDS_Long kind, DDS_ParticipantGenericMessage *message,
        struct ZIZOWorker *worker);
/* The give-back of a message by kind: with `plugins`, the tokens it carries go back to them first;
 * then the message (and a holder lent to it) goes back to its pool. */
DDSCDllExport void DDS_DomainParticipantTrustPluginsChannel_returnMessage(
        DDS_DomainParticipantTrustPluginsChannel *channel, DDS_Long kind, DDS_ParticipantGenericMessage *message,
        DDS_DomainParticipantTrustPlugins **plugins, struct ZIZOWorker *worker);
/* A cleared holder from the record's channel, a deep copy of the record's holder when it has one;
 * NULL on failure. */
DDSCDllExport DDS_DataHolder *DDS_DomainParticipantTrustPluginsChannelDataHolderPlugin_get_sample(
        const DDS_DomainParticipantTrustPluginsChannelSampleSource *record, struct ZIZOWorker *worker);
DDSCDllExport void DDS_DomainParticipantTrustPluginsChannelDataHolderPlugin_return_sample(
        DDS_DomainParticipantTrustPluginsChannel *channel, DDS_DataHolder *holder, DDS_Boolean finalize);

DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_returnHandshakeMessage(
        DDS_DomainParticipantTrustPlugins **self, DDS_ParticipantGenericMessage *message, struct ZIZOWorker *worker);
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_returnIdentityCredentialMessage(
        DDS_DomainParticipantTrustPlugins **self, DDS_ParticipantGenericMessage *message, struct ZIZOWorker *worker);
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_returnInterceptorState(
        DDS_DomainParticipantTrustPlugins **self, DDS_ParticipantGenericMessage *message, struct ZIZOWorker *worker);
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_returnKeyRevisionToken(
        DDS_DomainParticipantTrustPlugins **self, DDS_ParticipantGenericMessage *message, struct ZIZOWorker *worker);

DDS_EXTERN_C_END

#endif
