/* The samples of the secure builtin channel: participant generic messages and the data holders
 * lent to them, taken from and given back to two pools, and the tokens they carry given back to
 * the plug-ins. */
#include "security/dds_c_trust_plugins_channel.h"

#include "dave/security/dave_security.h"

#include <cstring>

#include "common/dds_activity.h"
#include "zizo/zizo_fast_buffer_pool.h"

namespace {

using dds::trust::Exception;

}  // namespace

// Manages the secure channel's two pools and the messages and holders drawn from them. get_sample
// takes a message, sets its class id from the kind and, for the kinds that carry one token, lends
// it a holder from the second pool. returnMessage undoes this in order: tokens to the plug-ins,
// the lent holder to its pool, then the message to its own. The kind given on return has to agree
// with the one used on taking, since it selects how tokens and holder are released. initialize has
// to succeed before samples are taken, and finalize deletes both pools.
extern "C" const char *DDS_DomainParticipantTrustPluginsChannel_classIdOf(DDS_Long kind)
{
    switch (kind) {
    case DDS_TRUST_MESSAGE_KIND_HANDSHAKE:
        return "dds.sec.auth";
    case DDS_TRUST_MESSAGE_KIND_AUTH_REQUEST_LEGACY:
        return "com.vox.sec.auth.request";
    case DDS_TRUST_MESSAGE_KIND_PARTICIPANT_CRYPTO_TOKENS:
        return "dds.sec.participant_crypto_tokens";
    case DDS_TRUST_MESSAGE_KIND_DATAWRITER_CRYPTO_TOKENS:
        return "dds.sec.datawriter_crypto_tokens";
    case DDS_TRUST_MESSAGE_KIND_DATAREADER_CRYPTO_TOKENS:
        return "dds.sec.datareader_crypto_tokens";
    case DDS_TRUST_MESSAGE_KIND_AUTH_REQUEST:
        return "dds.sec.auth_request";
    case DDS_TRUST_MESSAGE_KIND_KEY_REVISION_LATEST:
    case DDS_TRUST_MESSAGE_KIND_KEY_REVISION_ALL:
        return "dds.sec.key_revision_tokens";
    case DDS_TRUST_MESSAGE_KIND_IDENTITY_CREDENTIAL:
        return "dds.sec.identity_credential_token";
    default:
        return "UNKNOWN";
    }
}

namespace {

// Kinds 1, 2, 6 and 9 get a pooled holder lent to their message. get_sample and returnMessage both
// ask here, so a kind added to this test is lent a holder and has it reclaimed alike. The
// crypto-token and key-revision kinds are left out because the interceptor plug-in is given their
// whole sequence to fill.
bool carriesOneToken(DDS_Long kind)
{
    return kind == DDS_TRUST_MESSAGE_KIND_HANDSHAKE || kind == DDS_TRUST_MESSAGE_KIND_AUTH_REQUEST_LEGACY ||
           kind == DDS_TRUST_MESSAGE_KIND_AUTH_REQUEST || kind == DDS_TRUST_MESSAGE_KIND_IDENTITY_CREDENTIAL;
}

const ZIZOFastBufferPoolGrowthProperty kGrowth = ZIZO_FAST_BUFFER_POOL_GROWTH_PROPERTY_DEFAULT;

// Looks through both pointer levels, since either may be null. The callers here read a null suite
// as nothing to give back and answer true.
DDS_TrustPluginSuite *suiteOf(DDS_DomainParticipantTrustPlugins **self)
{
    return self != nullptr && *self != nullptr ? (*self)->suite : nullptr;
}

using ReturnTokenSlot = DDS_Boolean (*DDS_TrustAuthenticationPlugin::*)(DDS_TrustAuthenticationPlugin *self,
                                                                        DDS_TrustToken *token,
                                                                        DDS_TrustPluginException *ex);

/* Gives the tokens of a message that should carry one token back to the authentication plug-in
 * through SLOT. More than one token is reported at EXTRA_LEVEL (the message names its CONTENT),
 * yet every one is still given back; a token the plug-in refuses is reported as TOKEN. Reports on
 * behalf of FUNCTION. */
DDS_Boolean returnTokenMessage(const char *function, DDS_TrustPluginSuite *suite,
                               DDS_ParticipantGenericMessage *message, ReturnTokenSlot slot, int extra_level,
                               const char *content, const char *token)
{
    // The length is read before the suite is tested, so the message has to be non-null even for a
    // participant without plug-ins.
    const DDS_Long n = DDS_DataHolderSeq_get_length(&message->message_data);
    if (n == 0 || suite == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    bool ok = true;
    // More than one holder already settles the result as false, whatever the plug-in answers
    // later. With n = 2 and both tokens accepted, the count is reported once, both tokens go back
    // and the call still returns false.
    if (n > 1) {
        DDSLog_messageTemplateFor(function, extra_level, DDS_TRUST_SUBMODULE, VOX_LOG_FAILURE_TEMPLATE,
                                  "\"ParticipantGenericMessage\", containing a %s message, has more than one "
                                  "\"DataHolder\".",
                                  content);
        ok = false;
    }
    for (DDS_Long i = 0; i < n; ++i) {
        Exception ex;
        // slot is a pointer to a member of the plug-in table: .* picks the function pointer out of
        // this suite's table and the call goes through it. The Exception is made anew on each
        // turn, so the text of one refused token cannot appear in the log of the next.
        if (!(suite->authentication.*slot)(&suite->authentication,
                                            DDS_DataHolderSeq_get_reference(&message->message_data, i), &ex.value)) {
            DDSLog_exceptionTemplateFor(function, DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_RETURN_TEMPLATE,
                                        "%s token.%s%s\n", token, DDS_TRUST_PLUGIN_MESSAGE(ex.value));
            ok = false;
        }
    }
    return ok ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

}  // namespace

extern "C" {

// The structure is cleared before anything can fail, so both failure branches can call finalize: a
// pool that was not created yet is null there and is skipped. Because the memset overwrites the
// pool pointers, a channel that is already initialised has to be finalized before it is
// initialised again.
int DDS_DomainParticipantTrustPluginsChannel_initialize(DDS_DomainParticipantTrustPluginsChannel *self,
                                                        DAVEParticipant *participant, ZIZOWorker * /*worker*/)
{
    if (self == nullptr) {
        return 1;
    }
    const dds::ActivityCategoryScope category(VOX_LOG_CATEGORY_SECURITY);
    const dds::ActivityScope activity(nullptr, DDS_ACTIVITY_INIT_SECURE_CHANNEL);
    std::memset(self, 0, sizeof(*self));
    self->participant = participant;
    self->message_pool = ZIZOFastBufferPool_newWithParams(
            static_cast<int32_t>(sizeof(DDS_ParticipantGenericMessage)), 8, nullptr, nullptr, nullptr, nullptr,
            &kGrowth, "DDS_ParticipantGenericMessage", 1);
    if (self->message_pool == nullptr) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_CREATE_TEMPLATE, "%s",
                                 "Generic message pool.\n");
        // finalize also drops the participant pointer, so a channel that failed to start keeps no
        // reference to it.
        DDS_DomainParticipantTrustPluginsChannel_finalize(self, nullptr);
        return 1;
    }
    self->holder_pool = ZIZOFastBufferPool_newWithParams(static_cast<int32_t>(sizeof(DDS_DataHolder)), 8, nullptr,
                                                         nullptr, nullptr, nullptr, &kGrowth, "struct DDS_DataHolder",
                                                         1);
    if (self->holder_pool == nullptr) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_CREATE_TEMPLATE, "%s", "Data Holder pool.\n");
        DDS_DomainParticipantTrustPluginsChannel_finalize(self, nullptr);
        return 1;
    }
    DDSLog_messageTemplate(VOX_LOG_BIT_LOCAL, DDS_TRUST_SUBMODULE, VOX_LOG_CREATE_TEMPLATE, "%s",
                           "Successfully created a secure channel.\n");
    return 0;
}

// Starts nothing and changes nothing in the channel: it checks conditions and turns them into 0 or
// 1, so a repeated call gives a fresh answer.
int DDS_DomainParticipantTrustPluginsChannel_enableI(DDS_DomainParticipantTrustPluginsChannel *self,
                                                     ZIZOWorker * /*worker*/)
{
    const dds::ActivityCategoryScope category(VOX_LOG_CATEGORY_SECURITY);
    const dds::ActivityScope activity(nullptr, DDS_ACTIVITY_ENABLE_SECURE_CHANNEL);
    /* The core participant runs the channel itself once it is enabled with its security layer:
     * the builtin stateless and volatile secure writers and readers. The channel is enabled when
     * its pools exist and the core announces those endpoints. */
    const uint32_t secureEndpoints = (1u << 22) | (1u << 23) | (1u << 24) | (1u << 25);
    // The null tests stand first because the core calls after them use self->participant. The four
    // bits together make 0x03C00000 and all have to be present: a mask of 0x01C00000, which lacks
    // bit 25, fails the comparison and the channel counts as not running.
    const bool running = self != nullptr && self->participant != nullptr && self->message_pool != nullptr &&
                         self->holder_pool != nullptr && DAVEParticipant_isAuthenticationEnabled(self->participant) &&
                         (DAVEParticipant_getBuiltinEndpointMask(self->participant, 1) & secureEndpoints) ==
                                 secureEndpoints;
    if (!running) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_ENABLE_TEMPLATE, "%s", "Secure channel.\n");
        return 1;
    }
    DDSLog_messageTemplate(VOX_LOG_BIT_LOCAL, DDS_TRUST_SUBMODULE, VOX_LOG_ENABLE_TEMPLATE, "%s",
                           "Successfully enabled a secure channel.\n");
    return 0;
}

// Each pool pointer is cleared after its delete, so a second call, or one after a failed
// initialize, finds nothing left to delete. Samples have to be back before this runs, because
// their storage comes from these pools.
void DDS_DomainParticipantTrustPluginsChannel_finalize(DDS_DomainParticipantTrustPluginsChannel *self,
                                                      ZIZOWorker * /*worker*/)
{
    if (self == nullptr) {
        return;
    }
    const dds::ActivityCategoryScope category(VOX_LOG_CATEGORY_SECURITY);
    if (self->holder_pool != nullptr) {
        ZIZOFastBufferPool_delete(self->holder_pool);
        self->holder_pool = nullptr;
    }
    if (self->message_pool != nullptr) {
        ZIZOFastBufferPool_delete(self->message_pool);
        self->message_pool = nullptr;
    }
    self->participant = nullptr;
}

DDS_DataHolder *DDS_DomainParticipantTrustPluginsChannelDataHolderPlugin_get_sample(
        const DDS_DomainParticipantTrustPluginsChannelSampleSource *record, ZIZOWorker * /*worker*/)
{
    // A null record reads as a null channel, so both cases end in the one failure branch below.
    DDS_DomainParticipantTrustPluginsChannel *channel = record != nullptr ? record->channel : nullptr;
    const DDS_DataHolder *source = record != nullptr ? record->holder : nullptr;
    if (channel == nullptr || channel->holder_pool == nullptr) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s", "DataHolder.\n");
        return nullptr;
    }
    auto *holder = static_cast<DDS_DataHolder *>(ZIZOFastBufferPool_getBufferWithSize(channel->holder_pool, -1));
    if (holder == nullptr) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s", "DataHolder.\n");
        return nullptr;
    }
    // The holder has to be valid before the copy: DDS_DataHolder_copy writes into an existing
    // holder, and the failure branch finalizes it.
    std::memset(holder, 0, sizeof(*holder));
    DDS_DataHolder_initialize(holder);
    if (source != nullptr && !DDS_DataHolder_copy(holder, source)) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_COPY_TEMPLATE, "%s", "DataHolder.\n");
        // A copy may fail after it has allocated part of the content, so the holder is finalized
        // before its buffer goes back.
        DDS_DataHolder_finalize(holder);
        ZIZOFastBufferPool_returnBuffer(channel->holder_pool, holder);
        return nullptr;
    }
    return holder;
}

// With finalize false the holder's strings and sequences are left alone, for a caller that has
// moved them into another holder; the memset then just drops the pointers. A null holder is
// ignored, which the failure branch of the message get_sample relies on. The channel has to be
// non-null whenever the holder is.
void DDS_DomainParticipantTrustPluginsChannelDataHolderPlugin_return_sample(
        DDS_DomainParticipantTrustPluginsChannel *channel, DDS_DataHolder *holder, DDS_Boolean finalize)
{
    if (holder == nullptr) {
        return;
    }
    if (finalize) {
        DDS_DataHolder_finalize(holder);
    }
    std::memset(holder, 0, sizeof(*holder));
    ZIZOFastBufferPool_returnBuffer(channel->holder_pool, holder);
}

DDS_ParticipantGenericMessage *DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_get_sampleI(
        DDS_DomainParticipantTrustPluginsChannel *channel, DDS_Long kind, ZIZOWorker *worker)
{
    // A record without message or holder makes get_sample skip the copy, so the result is an empty
    // message of the kind.
    const DDS_DomainParticipantTrustPluginsChannelSampleSource record = {channel, nullptr, nullptr};
    return DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_get_sample(kind, &record, worker);
}

// Builds the message in stages and undoes the earlier ones when a later one fails: a cleared pool
// buffer with an empty sequence, a lent holder for the one-token kinds, and the copy of the source
// message when the record has one. The class id follows from kind and is not taken from the
// source.
DDS_ParticipantGenericMessage *DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_get_sample(
        DDS_Long kind, const DDS_DomainParticipantTrustPluginsChannelSampleSource *record, ZIZOWorker *worker)
{
    DDS_DomainParticipantTrustPluginsChannel *channel = record != nullptr ? record->channel : nullptr;
    const DDS_ParticipantGenericMessage *source = record != nullptr ? record->message : nullptr;
    if (channel == nullptr || channel->message_pool == nullptr) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s", "Generic message.\n");
        return nullptr;
    }
    const dds::ActivityCategoryScope category(VOX_LOG_CATEGORY_SECURITY);
    const dds::ActivityScope activity(nullptr, DDS_ACTIVITY_GET_s, "SAMPLE");
    auto *message = static_cast<DDS_ParticipantGenericMessage *>(
            ZIZOFastBufferPool_getBufferWithSize(channel->message_pool, -1));
    if (message == nullptr) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s", "Generic message.\n");
        return nullptr;
    }
    std::memset(message, 0, sizeof(*message));
    DDS_DataHolderSeq_initialize(&message->message_data);
    /* The class id is one of the constant names: the message never owns it. Key-revision
     * messages get theirs from the code that fills them. */
    const bool keyRevision =
            kind == DDS_TRUST_MESSAGE_KIND_KEY_REVISION_LATEST || kind == DDS_TRUST_MESSAGE_KIND_KEY_REVISION_ALL;
    message->message_class_id =
            const_cast<char *>(keyRevision ? "UNKNOWN" : DDS_DomainParticipantTrustPluginsChannel_classIdOf(kind));
    DDS_DataHolder *holder = nullptr;
    if (carriesOneToken(kind)) {
        const DDS_DomainParticipantTrustPluginsChannelSampleSource empty = {channel, nullptr, nullptr};
        holder = DDS_DomainParticipantTrustPluginsChannelDataHolderPlugin_get_sample(&empty, worker);
        // The loan gives the sequence length 0 and maximum 1, so whoever fills the message raises
        // the length to 1 and uses the lent holder without an allocation. The null test comes
        // first, so that a missing holder is never lent.
        if (holder == nullptr || !DDS_DataHolderSeq_loan_contiguous(&message->message_data, holder, 0, 1)) {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s",
                                     "Handshake token buffer.\n");
            // holder may be null at this point, which return_sample accepts. The sequence is
            // finalized while the message is still held, because afterwards the buffer belongs to
            // the pool again.
            DDS_DomainParticipantTrustPluginsChannelDataHolderPlugin_return_sample(channel, holder, DDS_BOOLEAN_TRUE);
            DDS_DataHolderSeq_finalize(&message->message_data);
            ZIZOFastBufferPool_returnBuffer(channel->message_pool, message);
            return nullptr;
        }
    }
    if (source != nullptr) {
        message->message_identity = source->message_identity;
        message->related_message_identity = source->related_message_identity;
        message->destination_endpoint_key = source->destination_endpoint_key;
        message->source_endpoint_key = source->source_endpoint_key;
        if (!DDS_DataHolderSeq_copy(&message->message_data, &source->message_data)) {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_COPY_TEMPLATE, "%s", "DataHolderSeq.\n");
            // Null plug-ins are passed on purpose: the holders copied so far were made here and
            // not by a plug-in, so they are freed locally and not given back.
            DDS_DomainParticipantTrustPluginsChannel_returnMessage(channel, kind, message, nullptr, worker);
            return nullptr;
        }
    }
    return message;
}

// returnMessage sends the handshake kind and both authentication-request kinds here. A surplus
// token is logged as an exception.
DDS_Boolean DDS_DomainParticipantTrustPlugins_returnHandshakeMessage(DDS_DomainParticipantTrustPlugins **self,
                                                                     DDS_ParticipantGenericMessage *message,
                                                                     ZIZOWorker * /*worker*/)
{
    return returnTokenMessage(__func__, suiteOf(self), message,
                              &DDS_TrustAuthenticationPlugin::return_handshake_message_token, VOX_LOG_BIT_EXCEPTION,
                              "handshake", "Handshake message");
}

// Same path as the handshake return with another slot. A surplus credential is logged as a
// warning, yet the result is false all the same.
DDS_Boolean DDS_DomainParticipantTrustPlugins_returnIdentityCredentialMessage(DDS_DomainParticipantTrustPlugins **self,
                                                                              DDS_ParticipantGenericMessage *message,
                                                                              ZIZOWorker * /*worker*/)
{
    return returnTokenMessage(__func__, suiteOf(self), message,
                              &DDS_TrustAuthenticationPlugin::return_authenticated_peer_credential_token,
                              VOX_LOG_BIT_WARN, "credential", "Identity credential message");
}

// The interceptor takes the whole sequence back in one call, unlike the authentication tokens,
// which return one by one.
DDS_Boolean DDS_DomainParticipantTrustPlugins_returnInterceptorState(DDS_DomainParticipantTrustPlugins **self,
                                                                     DDS_ParticipantGenericMessage *message,
                                                                     ZIZOWorker * /*worker*/)
{
    DDS_TrustPluginSuite *suite = suiteOf(self);
    if (suite == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    Exception ex;
    if (!suite->interceptor.return_interceptor_state(&suite->interceptor, &message->message_data, &ex.value)) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_RETURN_TEMPLATE, "Interceptor state.%s%s\n",
                                 DDS_TRUST_PLUGIN_MESSAGE(ex.value));
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// The slot is optional. Without it the call succeeds and the holders are left to the sequence's
// finalize in returnMessage.
DDS_Boolean DDS_DomainParticipantTrustPlugins_returnKeyRevisionToken(DDS_DomainParticipantTrustPlugins **self,
                                                                     DDS_ParticipantGenericMessage *message,
                                                                     ZIZOWorker * /*worker*/)
{
    DDS_TrustPluginSuite *suite = suiteOf(self);
    if (suite == nullptr || suite->interceptor.return_local_key_revision_tokens == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    Exception ex;
    if (!suite->interceptor.return_local_key_revision_tokens(&suite->interceptor, &message->message_data,
                                                             &ex.value)) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_RETURN_TEMPLATE, "Key revision token.%s%s\n",
                                 DDS_TRUST_PLUGIN_MESSAGE(ex.value));
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// The parameter order differs from return_sample: here the channel comes before the kind, there
// the kind comes first.
void DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_return_sampleI(
        DDS_DomainParticipantTrustPluginsChannel *channel, DDS_Long kind, DDS_ParticipantGenericMessage *message,
        ZIZOWorker *worker)
{
    DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_return_sample(kind, channel, message, DDS_BOOLEAN_TRUE,
                                                                              worker);
}

// The order of the steps matters: the plug-ins see the tokens while they are still in the
// sequence, then a lent holder is detached, then the sequence is finalized and the message
// returned. A refusal by a plug-in is logged but does not stop the later steps, so the buffers
// reach their pools anyway. A null channel or message makes the call do nothing.
void DDS_DomainParticipantTrustPluginsChannel_returnMessage(DDS_DomainParticipantTrustPluginsChannel *channel,
                                                           DDS_Long kind, DDS_ParticipantGenericMessage *message,
                                                           DDS_DomainParticipantTrustPlugins **plugins,
                                                           ZIZOWorker *worker)
{
    if (channel == nullptr || message == nullptr) {
        return;
    }
    const dds::ActivityCategoryScope category(VOX_LOG_CATEGORY_SECURITY);
    const dds::ActivityScope activity(nullptr, DDS_ACTIVITY_RETURN_SAMPLE);
    const bool giveBack = plugins != nullptr;
    if (carriesOneToken(kind)) {
        // Without plug-ins the token return is skipped and counts as successful, so nothing is
        // logged.
        const bool ok = !giveBack || (kind == DDS_TRUST_MESSAGE_KIND_IDENTITY_CREDENTIAL
                                              ? DDS_DomainParticipantTrustPlugins_returnIdentityCredentialMessage(
                                                        plugins, message, worker)
                                              : DDS_DomainParticipantTrustPlugins_returnHandshakeMessage(
                                                        plugins, message, worker));
        if (!ok) {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_RETURN_TEMPLATE, "%s",
                                     kind == DDS_TRUST_MESSAGE_KIND_IDENTITY_CREDENTIAL ? "Identity credential token"
                                                                                        : "Handshake token");
        }
        // A sequence that does not own its buffer still has the loan made in get_sample. The
        // holder is read out before the unloan, since afterwards the sequence no longer leads to
        // it and it could not go back to its pool.
        if (!DDS_DataHolderSeq_has_ownership(&message->message_data)) {
            DDS_DataHolder *holder = DDS_DataHolderSeq_get_contiguous_bufferI(&message->message_data);
            if (!DDS_DataHolderSeq_unloan(&message->message_data)) {
                DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_RETURN_TEMPLATE, "%s",
                                         "Handshake token buffer.\n");
            }
            /* The plug-in cleared what it gave back; anything left is freed here. */
            DDS_DomainParticipantTrustPluginsChannelDataHolderPlugin_return_sample(channel, holder, DDS_BOOLEAN_TRUE);
        }
    } else if (kind >= DDS_TRUST_MESSAGE_KIND_PARTICIPANT_CRYPTO_TOKENS &&
               kind <= DDS_TRUST_MESSAGE_KIND_DATAREADER_CRYPTO_TOKENS) {
        if (giveBack && !DDS_DomainParticipantTrustPlugins_returnInterceptorState(plugins, message, worker)) {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_RETURN_TEMPLATE, "%s", "Crypto tokens.\n");
        }
    } else if (kind == DDS_TRUST_MESSAGE_KIND_KEY_REVISION_LATEST || kind == DDS_TRUST_MESSAGE_KIND_KEY_REVISION_ALL) {
        if (giveBack && !DDS_DomainParticipantTrustPlugins_returnKeyRevisionToken(plugins, message, worker)) {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_RETURN_TEMPLATE, "%s",
                                     "Key revision tokens.\n");
        }
    }
    // For the crypto-token and key-revision kinds this frees the holders that the sequence itself
    // owns. It has to come before the memset, which wipes the pointers finalize needs.
    DDS_DataHolderSeq_finalize(&message->message_data);
    std::memset(message, 0, sizeof(*message));
    ZIZOFastBufferPool_returnBuffer(channel->message_pool, message);
}

}  // extern "C"
