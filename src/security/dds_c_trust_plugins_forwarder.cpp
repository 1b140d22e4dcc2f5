/* The forwarders through which the core reaches a secure participant's plug-ins: one per slot of
 * the two forwarder tables. Each finds the participant's suite from the core participant, calls
 * the plug-in operation with its table first and an exception last, and logs a failure with the
 * plug-in's message. The ones with their own logic drive remote authentication and the handshake,
 * remote access control, local endpoint registration and key revisions. */
#include <cstring>

#include "common/dds_activity.h"
#include "dave/participant/dave_participant.h"
#include "dave/common/dave_types.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_domain_participant_record.h"
#include "security/dds_c_domain_participant_security.h"
#include "security/dds_c_trust_plugins_channel.h"
#include "builtin/dds_c_builtin_topic_pool.h"
#include "builtin/dds_c_builtin_topic_transform.h"
#include "redevadi/security/dds_c_trust_plugins_forwarder.h"

namespace {

using dds::trust::Exception;
using dds::trust::isReaderKind;
using dds::trust::isWriterKind;

// Carries calls from the core into a participant's security plug-ins and turns their answers into
// result codes, handles and messages. Most forwarders begin with targetOf, which walks from the
// core participant to the plug-in tables, and end in a slot call whose Exception supplies the
// logged text. The larger ones also draw messages from the secure channel, address them with
// helpers and hand them to the caller or give them back. Authentication goes from the
// pre-authenticated state through the handshake to the authenticated state, which yields
// permissions, shared secret and crypto handles. Two constant tables at the end publish the
// functions by position.
const char *const kDp = "DP";
// These ids become the fourth word of a GUID. The participant id is the default in remoteGuid and
// the source of identity credential messages; the stateless writer id marks handshake and
// authentication-request messages; the volatile secure writer id marks crypto-token and
// key-revision messages.
const DDS_UnsignedLong kParticipantEntityId = 0x000001c1u;
const DDS_UnsignedLong kStatelessWriterEntityId = 0x000201c3u;
const DDS_UnsignedLong kVolatileSecureWriterEntityId = 0xff0202c3u;

// What a forwarder needs for one call, gathered once by targetOf. The three table pointers point
// into the suite and are set just when it exists, so ok() has to be asked before they are used.
// When ok() holds, participant and plugins are non-null too, but channel may still be null, which
// is why takeMessage and giveMessage test it.
struct Target {
    DDS_DomainParticipant *participant = nullptr;
    DDS_DomainParticipantTrustPlugins *plugins = nullptr;
    DDS_TrustPluginSuite *suite = nullptr;
    DDS_DomainParticipantTrustPluginsChannel *channel = nullptr;
    DDS_TrustAuthenticationPlugin *A = nullptr;
    DDS_TrustAccessControlPlugin *AC = nullptr;
    DDS_TrustInterceptorPlugin *I = nullptr;
    bool ok() const { return suite != nullptr; }
};

// Goes from the core participant to its facade, from there to the plug-ins and then to the suite,
// and stops at the first null. The caller gets a Target whose ok() is false instead of an error,
// and each forwarder decides what that means: the give-backs of slots 0 to 4 answer true, while
// most others report failure.
Target targetOf(DAVEParticipant *cp)
{
    Target t;
    t.participant = cp != nullptr ? DDS_DomainParticipant_get_facadeI(cp) : nullptr;
    if (t.participant == nullptr || t.participant->trust_plugins == nullptr) {
        return t;
    }
    t.plugins = static_cast<DDS_DomainParticipantTrustPlugins *>(t.participant->trust_plugins);
    t.suite = t.plugins->suite;
    t.channel = static_cast<DDS_DomainParticipantTrustPluginsChannel *>(t.participant->secure_channel);
    if (t.suite != nullptr) {
        t.A = &t.suite->authentication;
        t.AC = &t.suite->access_control;
        t.I = &t.suite->interceptor;
    }
    return t;
}

/* The access-control table's remote-participant check, which the participant may replace at any
 * time (DDS_DomainParticipant_set_check_remote_participant). */
auto checkRemoteParticipantOf(DDS_TrustAccessControlPlugin *ac)
{
    // The acquire load makes what was written before a release store of the pointer visible to
    // this thread. The pointer is loaded once per check and the call goes through the loaded
    // value, so a replacement in between cannot change the function halfway.
    return __atomic_load_n(&ac->check_remote_participant, __ATOMIC_ACQUIRE);
}

// Builds a full GUID from the three prefix words and an entity id. The prefix {1, 2, 3} gives {1,
// 2, 3, 0x000001c1} by default; a null prefix gives three zero words before the id. Since only
// three words are read, a complete GUID's value array can be passed too, and its own entity id is
// then replaced.
DDS_GUID_t remoteGuid(const DDS_UnsignedLong *prefix, DDS_UnsignedLong entityId = kParticipantEntityId)
{
    DAVEGuid core = {{prefix != nullptr ? prefix[0] : 0u, prefix != nullptr ? prefix[1] : 0u,
                      prefix != nullptr ? prefix[2] : 0u, entityId}};
    DDS_GUID_t guid;
    DDS_GUID_copy_from_pres_guid(&guid, &core);
    return guid;
}

// For log arguments only: a null prefix prints as zeros, and the cast gives the unsigned type that
// %08X expects.
unsigned w(const DDS_UnsignedLong *prefix, int i)
{
    return prefix != nullptr ? static_cast<unsigned>(prefix[i]) : 0u;
}

/* The result of a plug-in call made with EX: a failure is logged on behalf of FUNCTION with
 * TEMPLATE, FORMAT and ARGS, followed by the plug-in's message. */
template <typename... Args>
DDS_Boolean reported(const char *function, bool ok, const Exception &ex, const VOXLogMessageTemplate &tmpl,
                     const char *format, Args... args)
{
    // ex arrives by reference, and that matters: callers write the plug-in call and ex in one
    // argument list, and this body reads the exception only after the call has filled it. The
    // macro supplies the two strings for the closing %s%s of each format, so a format names its
    // own arguments first and leaves those two at the end.
    if (!ok) {
        DDSLog_exceptionTemplateFor(function, DDS_TRUST_SUBMODULE, tmpl, format, args...,
                                    DDS_TRUST_PLUGIN_MESSAGE(ex.value));
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Null for a null message and for an empty one, so callers need a single test. The const_cast is
// there because the sequence accessors take a non-const pointer; the sequence itself is not
// changed. The returned holder stays part of the message and is not to be used after the message
// goes back.
DDS_TrustToken *firstHolder(const DDS_ParticipantGenericMessage *message)
{
    if (message == nullptr) {
        return nullptr;
    }
    auto *seq = const_cast<DDS_DataHolderSeq *>(&message->message_data);
    return DDS_DataHolderSeq_get_length(seq) > 0 ? DDS_DataHolderSeq_get_reference(seq, 0) : nullptr;
}

// A token counts as empty only if it has no class id text, no property and no binary property. A
// token with nothing but a class id is therefore not empty and is still sent. The
// pre-authentication step uses this to decide whether its request is worth keeping.
bool tokenIsEmpty(const DDS_TrustToken *token)
{
    auto *t = const_cast<DDS_TrustToken *>(token);
    return (token->class_id == nullptr || token->class_id[0] == '\0') && DDS_PropertySeq_get_length(&t->properties) == 0 &&
           DDS_BinaryPropertySeq_get_length(&t->binary_properties) == 0;
}

// A participant without a secure channel yields null, just as a failed take does, so callers
// handle both in one branch.
DDS_ParticipantGenericMessage *takeMessage(const Target &t, DDS_Long kind, ZIZOWorker *worker)
{
    return t.channel != nullptr
                   ? DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_get_sampleI(t.channel, kind, worker)
                   : nullptr;
}

// The tokens in the message go back to the plug-ins before the message returns to its pool. kind
// has to describe how the message was taken: with a one-token kind the lent holder is detached and
// returned, with another kind it would not be. A null message is accepted, so cleanup code can
// call this without a test.
void giveMessage(const Target &t, DDS_Long kind, DDS_ParticipantGenericMessage *message, ZIZOWorker *worker)
{
    if (message != nullptr && t.channel != nullptr) {
        DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_return_sampleI(t.channel, kind, message, worker);
    }
}

// Takes the prefix from the local participant and overwrites the fourth word, so that the message
// appears to come from the given builtin writer and not from the participant itself. The sequence
// number in the message identity is left as it was.
void setSource(DAVEParticipant *cp, DDS_ParticipantGenericMessage *message, DDS_UnsignedLong entityId)
{
    DAVEGuid guid;
    DAVEParticipant_getGuid(cp, &guid);
    guid.value[3] = entityId;
    DDS_GUID_copy_from_pres_guid(&message->message_identity.source_guid, &guid);
}

/* Readies the answer to HANDSHAKE_IN: finds its token, takes the outgoing handshake message from
 * the channel when the caller holds none, fills it in for the remote participant of REMOTE_PREFIX
 * as related to HANDSHAKE_IN and finds its token. A missing token is logged on behalf of FUNCTION
 * with IN_LABEL or OUT_LABEL. */
bool answerHandshake(const char *function, const Target &t, DAVEParticipant *cp,
                     DDS_ParticipantGenericMessage **handshake_out, const DDS_ParticipantGenericMessage *handshake_in,
                     const DDS_UnsignedLong *remote_prefix, ZIZOWorker *worker, const char *in_label,
                     const char *out_label, const DDS_TrustToken **in, DDS_TrustToken **out)
{
    *in = firstHolder(handshake_in);
    // A null handshake_in ends here as well, since firstHolder answers null for it; the later read
    // of its message identity depends on that.
    if (*in == nullptr) {
        DDSLog_exceptionTemplateFor(function, DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s", in_label);
        return false;
    }
    const DDS_GUID_t remote = remoteGuid(remote_prefix);
    if (*handshake_out == nullptr) {
        *handshake_out = takeMessage(t, DDS_TRUST_MESSAGE_KIND_HANDSHAKE, worker);
    }
    // A message the caller already held is addressed again, so a reused one cannot keep an earlier
    // destination. On failure the message stays in *handshake_out, and the caller remains
    // responsible for giving it back.
    if (*handshake_out == nullptr || !DDS_DomainParticipantTrustPluginsForwarderHelper_populateHandshakeMessageSample(
                                             *handshake_out, cp, &remote, DDS_TRUST_MESSAGE_KIND_HANDSHAKE, worker)) {
        DDSLog_exceptionTemplateFor(function, DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_POPULATE_TEMPLATE, "%s",
                                    "Handshake message.\n");
        return false;
    }
    (*handshake_out)->related_message_identity = handshake_in->message_identity;
    *out = firstHolder(*handshake_out);
    // The populate step has set the length to 1, so a holder is expected here; the plug-in writes
    // its answer straight into it.
    if (*out == nullptr) {
        DDSLog_exceptionTemplateFor(function, DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s", out_label);
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

// ---- Helpers of the message forwarders -------------------------------------------------------------

void DDS_DomainParticipantTrustPluginsForwarderHelper_populateSampleCommonFields(DDS_ParticipantGenericMessage *message,
                                                                                const DDS_GUID_t *remote_guid)
{
    // The receiving participant is the field that both fillers set in the same way. The source
    // differs between them in its writer id, so each sets that itself.
    message->destination_participant_key = *remote_guid;
}

// Prepares a one-token message for the plug-in: destination, one holder in the sequence, source
// and class id. The content of the holder is not touched, so a reused message still has its old
// token when the plug-in gets it.
DDS_Boolean DDS_DomainParticipantTrustPluginsForwarderHelper_populateHandshakeMessageSample(
        DDS_ParticipantGenericMessage *message, DAVEParticipant *cp, const DDS_GUID_t *remote_guid, DDS_Long kind,
        ZIZOWorker * /*worker*/)
{
    if (message == nullptr || remote_guid == nullptr) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_POPULATE_TEMPLATE, "%s",
                                 "Handshake common fields.\n");
        return DDS_BOOLEAN_FALSE;
    }
    DDS_DomainParticipantTrustPluginsForwarderHelper_populateSampleCommonFields(message, remote_guid);
    // The channel lends the holder with length 0 and maximum 1, so this exposes the lent holder
    // without allocating. Without it firstHolder would find an empty sequence and the callers
    // would fail.
    if (!DDS_DataHolderSeq_set_length(&message->message_data, 1)) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_SET_TEMPLATE, "%s",
                                 "DataHolder sequence maximum length to 1.\n");
        return DDS_BOOLEAN_FALSE;
    }
    setSource(cp, message, kStatelessWriterEntityId);
    // The class id is a constant string that the message does not own. It must not be freed or
    // written through, which is why the cast is harmless only as long as the field is just read.
    message->message_class_id = const_cast<char *>(DDS_DomainParticipantTrustPluginsChannel_classIdOf(kind));
    return DDS_BOOLEAN_TRUE;
}

// Sets only the addressing: source, and destination participant. The class id and the token
// sequence are left to the callers, who need different class ids and let the interceptor fill the
// sequence. The writer id differs from the handshake filler's, because these messages go out
// through the volatile secure writer.
DDS_Boolean DDS_DomainParticipantTrustPluginsForwarderHelper_populateInterceptorStateSample(
        DDS_ParticipantGenericMessage *message, DAVEParticipant *cp, const DDS_GUID_t *remote_guid,
        ZIZOWorker * /*worker*/)
{
    if (message == nullptr || remote_guid == nullptr) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_POPULATE_TEMPLATE, "%s",
                                 "ParticipantGenericMessage sample.\n");
        return DDS_BOOLEAN_FALSE;
    }
    DDS_DomainParticipantTrustPluginsForwarderHelper_populateSampleCommonFields(message, remote_guid);
    setSource(cp, message, kVolatileSecureWriterEntityId);
    return DDS_BOOLEAN_TRUE;
}

// ---- Slots 0 to 5 ----------------------------------------------------------------------------------

DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardReturnIdentityHandle(DAVEParticipant *cp,
                                                                         DDS_TrustPluginHandle handle,
                                                                         ZIZOWorker * /*worker*/)
{
    // With no suite there is nothing the handle could go back to, so the call succeeds quietly.
    // The other give-backs among the first five slots treat it the same way, whereas most later
    // forwarders report failure.
    const Target t = targetOf(cp);
    if (!t.ok()) {
        return DDS_BOOLEAN_TRUE;
    }
    Exception ex;
    return reported(__func__, t.A->return_identity_handle(t.A, handle, &ex.value), ex,
                    VOX_LOG_FAILED_TO_RETURN_TEMPLATE, "Identity handle.%s%s\n");
}

// The plug-in gets the caller's token itself and not a copy, so what it releases disappears from
// the caller's token.
DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardReturnIdentityToken(DAVEParticipant *cp, DDS_TrustToken *token,
                                                                        ZIZOWorker * /*worker*/)
{
    const Target t = targetOf(cp);
    if (!t.ok()) {
        return DDS_BOOLEAN_TRUE;
    }
    Exception ex;
    return reported(__func__, t.A->return_identity_token(t.A, token, &ex.value), ex, VOX_LOG_FAILED_TO_RETURN_TEMPLATE,
                    "Identity token.%s%s\n");
}

// Permissions handles come from validate_remote_permissions in the access-control table, so they
// go back to that table and not to the authentication one.
DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardReturnPermissionsHandle(DAVEParticipant *cp,
                                                                            DDS_TrustPluginHandle handle,
                                                                            ZIZOWorker * /*worker*/)
{
    const Target t = targetOf(cp);
    if (!t.ok()) {
        return DDS_BOOLEAN_TRUE;
    }
    Exception ex;
    return reported(__func__, t.AC->return_permission_handle(t.AC, handle, &ex.value), ex,
                    VOX_LOG_FAILED_TO_RETURN_TEMPLATE, "Permissions handle.%s%s\n");
}

// The counterpart of the identity token return, but through the access-control table.
DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardReturnPermissionsToken(DAVEParticipant *cp,
                                                                           DDS_TrustToken *token,
                                                                           ZIZOWorker * /*worker*/)
{
    const Target t = targetOf(cp);
    if (!t.ok()) {
        return DDS_BOOLEAN_TRUE;
    }
    Exception ex;
    return reported(__func__, t.AC->return_permissions_token(t.AC, token, &ex.value), ex,
                    VOX_LOG_FAILED_TO_RETURN_TEMPLATE, "Permissions token.%s%s\n");
}

// Ends the registration of a participant crypto handle with the interceptor. As with the other
// early slots, a missing suite counts as done.
DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardUnregisterParticipant(DAVEParticipant *cp,
                                                                          DDS_TrustPluginHandle handle,
                                                                          ZIZOWorker * /*worker*/)
{
    const Target t = targetOf(cp);
    if (!t.ok()) {
        return DDS_BOOLEAN_TRUE;
    }
    Exception ex;
    return reported(__func__, t.I->unregister_participant(t.I, handle, &ex.value), ex,
                    VOX_LOG_FAILED_TO_UNREGISTER_TEMPLATE, "%s.%s%s\n", kDp);
}

// Passes the level and three opaque arguments to the logging table. Unlike the give-backs it
// answers false when there is no suite. A failure is logged only when the plug-in left a message;
// without one, the false result is all the caller sees.
DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardLog(DAVEParticipant *cp, DDS_Long level, void *a, void *b,
                                                        void *c, ZIZOWorker * /*worker*/)
{
    const Target t = targetOf(cp);
    if (!t.ok()) {
        return DDS_BOOLEAN_FALSE;
    }
    Exception ex;
    const DDS_Boolean ok = t.suite->logging.log(&t.suite->logging, level, a, b, c, &ex.value);
    if (!ok && ex.value.message != nullptr) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILURE_TEMPLATE,
                                 "Security plugin returned error message: \"%s\".\n", ex.value.message);
    }
    return ok ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// ---- Remote participant authentication -------------------------------------------------------------

DDS_Long DDS_DomainParticipantTrustPlugins_forwardGetPreAuthenticatedRemoteParticipantSecurityState(
        DAVEParticipant *cp, DDS_TrustPluginHandle *remote_identity, DDS_TrustPluginHandle *handshake,
        DDS_ParticipantGenericMessage **local_auth_request, DDS_ParticipantGenericMessage **handshake_out,
        const DDS_ParticipantGenericMessage *remote_auth_request, DDS_TrustPluginHandle local_identity,
        const DDS_TrustToken *remote_identity_token, const DDS_UnsignedLong *remote_prefix,
        const void *serialized_local_data, const struct DAVEParticipantParameter *remote_participant, ZIZOWorker *worker)
{
    // Validates a remote participant's identity and, if the plug-in asks for it, begins the
    // handshake from this side. The four pointer arguments are both input and output: handles and
    // messages from an earlier attempt are replaced or reused here, so they have to hold a valid
    // value or null on entry. The result is a validation code, and the messages left in the
    // outputs are what the caller may send.
    const Target t = targetOf(cp);
    if (!t.ok() || remote_identity == nullptr || handshake == nullptr || local_auth_request == nullptr ||
        handshake_out == nullptr) {
        return DDS_TRUST_VALIDATION_FAILED;
    }
    /* 1. */
    const dds::ActivityCategoryScope category(VOX_LOG_CATEGORY_SECURITY);
    const DDS_GUID_t remote = remoteGuid(remote_prefix);
    DDS_TrustedParticipantInfo info;
    std::memset(&info, 0, sizeof(info));
    // remote_info is null when the peer's parameters give no usable information. Such a peer is
    // then handled as a current one, and the null is passed on to the plug-in further down.
    const DDS_TrustedParticipantInfo *remote_info =
            DDS_TrustedParticipantInfo_fromPresentationQosPolicy(&info, remote_participant) ? &info : nullptr;
    // The peer is legacy when its vendor id is 1.1 and its product version starts with 5 followed
    // by less than 4. Version {5, 3} gives kind 2, while {5, 4} and {6, 0} give kind 6, as does
    // {5, 3} under another vendor id. The choice also sets the class id of the request token
    // below.
    const bool legacy = remote_info != nullptr && remote_info->vendor_id[0] == 0x01 &&
                        remote_info->vendor_id[1] == 0x01 && remote_info->product_version[0] == 5 &&
                        remote_info->product_version[1] < 4;
    const DDS_Long kind = legacy ? DDS_TRUST_MESSAGE_KIND_AUTH_REQUEST_LEGACY : DDS_TRUST_MESSAGE_KIND_AUTH_REQUEST;
    /* 2. */
    if (*local_auth_request != nullptr) {
        // The earlier request may have been taken under the other request kind. Both kinds carry
        // one lent token and follow the same return path, so the current kind releases it
        // correctly.
        giveMessage(t, kind, *local_auth_request, worker);
        *local_auth_request = nullptr;
    }
    DDS_ParticipantGenericMessage *request = takeMessage(t, kind, worker);
    if (request == nullptr ||
        !DDS_DomainParticipantTrustPluginsForwarderHelper_populateHandshakeMessageSample(request, cp, &remote, kind,
                                                                                         worker)) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_POPULATE_TEMPLATE, "%s", "Handshake message.\n");
        // request may be null or only partly filled here; giveMessage covers both. The caller's
        // pointer is still null, so nothing half-made reaches it.
        giveMessage(t, kind, request, worker);
        return DDS_TRUST_VALIDATION_FAILED;
    }
    *local_auth_request = request;
    // Failure is the starting value, so each break below that does not set the result first leaves
    // it as failed.
    DDS_Long result = DDS_TRUST_VALIDATION_FAILED;
    /* 3. */
    DDS_TrustToken *localToken = firstHolder(request);
    const DDS_TrustToken *remoteToken = remote_auth_request != nullptr ? firstHolder(remote_auth_request) : nullptr;
    // A single pass whose breaks all lead to step 9, where the request is either kept or given
    // back. A return from inside the block would skip that decision.
    do {
        if (localToken == nullptr) {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s",
                                     "Local authorization request token.\n");
            break;
        }
        // No remote request at all is normal and is passed to the plug-in as null. A request that
        // is there but has no token in it is an error, and this test tells the two apart.
        if (remote_auth_request != nullptr && remoteToken == nullptr) {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s",
                                     "Remote authorization request token.\n");
            break;
        }
        /* 4. */
        DDS_String_free(localToken->class_id);
        // The token owns its class id, which is freed and replaced with a fresh copy; a constant
        // must not be assigned here, unlike the class id of the message around it. The copy may
        // fail, hence the null test that follows.
        localToken->class_id = DDS_String_dup(legacy ? "com.vox.sec.use_530_auth_request" : "");
        if (localToken->class_id == nullptr) {
            if (legacy) {
                DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_INITIALIZE_TEMPLATE, "%s",
                                         "Backward-compatible mode:  class-id = \"use_530_auth_request\".\n");
            } else {
                DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_INITIALIZE_TEMPLATE, "Class-id %s.\n",
                                         "");
            }
            break;
        }
        /* 5. */
        if (*remote_identity != DDS_TRUST_PLUGIN_HANDLE_NIL) {
            Exception ex;
            // The old identity handle goes back before a new validation, otherwise it would be
            // overwritten and lost. If the plug-in refuses it, the handle stays in the caller's
            // variable and the attempt ends. After a return it is reset to nil, which lets step 7
            // tell whether the plug-in supplied a new one.
            if (!t.A->return_identity_handle(t.A, *remote_identity, &ex.value)) {
                DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_RETURN_TEMPLATE,
                                         "Identity handle.%s%s\n", DDS_TRUST_PLUGIN_MESSAGE(ex.value));
                break;
            }
            *remote_identity = DDS_TRUST_PLUGIN_HANDLE_NIL;
        }
        /* 6. */
        Exception ex;
        // localToken is an output: the plug-in may fill the request to be sent. remoteToken is
        // null when the peer has not sent one yet. The result decides whether this side begins a
        // handshake, waits for a message or stops.
        const DDS_Long validation = t.A->validate_remote_identity(t.A, remote_identity, localToken, remoteToken,
                                                                  local_identity, remote_identity_token, &remote,
                                                                  &ex.value);
        if (validation == DDS_TRUST_VALIDATION_FAILED) {
            // When the participant allows unauthenticated peers, a failed validation is expected
            // and is logged at the local level instead of as an exception. The returned result is
            // failure in both cases.
            DDSLog_messageTemplate(t.plugins->allow_unauthenticated ? VOX_LOG_BIT_LOCAL : VOX_LOG_BIT_EXCEPTION,
                                   DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_VALIDATE_TEMPLATE,
                                   "Remote %s (GUID: 0x%08X,0x%08X,0x%08X) identity.%s%s\n", kDp, w(remote_prefix, 0),
                                   w(remote_prefix, 1), w(remote_prefix, 2), DDS_TRUST_PLUGIN_MESSAGE(ex.value));
            break;
        }
        /* 7. */
        if (*remote_identity == DDS_TRUST_PLUGIN_HANDLE_NIL) {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_VALIDATE_TEMPLATE,
                                     "Remote %s (GUID: 0x%08X,0x%08X,0x%08X) identity handle.\n", kDp,
                                     w(remote_prefix, 0), w(remote_prefix, 1), w(remote_prefix, 2));
            break;
        }
        // This slot is optional, and its absence does not stop the validation. If it is present, a
        // refusal ends the attempt.
        if (t.A->set_remote_participant_info != nullptr) {
            // This Exception hides the participant information of the same name declared above.
            // remote_info still points to that outer structure, so the call below passes the right
            // data.
            Exception info;
            if (!t.A->set_remote_participant_info(t.A, *remote_identity, remote_info, &info.value)) {
                DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_SET_TEMPLATE,
                                         "Remote %s (GUID: 0x%08X,0x%08X,0x%08X) info.%s%s\n", kDp,
                                         w(remote_prefix, 0), w(remote_prefix, 1), w(remote_prefix, 2),
                                         DDS_TRUST_PLUGIN_MESSAGE(info.value));
                break;
            }
        }
        /* 8. */
        if (validation == DDS_TRUST_VALIDATION_OK || validation == DDS_TRUST_VALIDATION_PENDING_HANDSHAKE_MESSAGE ||
            validation == DDS_TRUST_VALIDATION_OK_FINAL_MESSAGE) {
            // These three results need no handshake request from this side, so *handshake_out and
            // *handshake are left as they came.
            result = validation;
            break;
        }
        if (validation == DDS_TRUST_VALIDATION_PENDING_RETRY) {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_NOT_SUPPORTED_TEMPLATE, "%s",
                                     "Received unsupported PENDING_RETRY.\n");
            break;
        }
        // After this test only PENDING_HANDSHAKE_REQUEST is left, which means that this side has
        // to begin the handshake. A code unknown here is refused with its number in the log
        // instead of being passed on to the core.
        if (validation != DDS_TRUST_VALIDATION_PENDING_HANDSHAKE_REQUEST) {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_NOT_SUPPORTED_TEMPLATE,
                                     "Received unknown validation result: %d.\n", static_cast<int>(validation));
            break;
        }
        /* Begin the handshake. */
        if (*handshake_out == nullptr) {
            *handshake_out = takeMessage(t, DDS_TRUST_MESSAGE_KIND_HANDSHAKE, worker);
        }
        // A message from an earlier attempt is reused and addressed again. If this fails, the
        // message stays with the caller in *handshake_out.
        if (*handshake_out == nullptr ||
            !DDS_DomainParticipantTrustPluginsForwarderHelper_populateHandshakeMessageSample(
                    *handshake_out, cp, &remote, DDS_TRUST_MESSAGE_KIND_HANDSHAKE, worker)) {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_POPULATE_TEMPLATE, "%s",
                                     "Handshake message.\n");
            break;
        }
        DDS_TrustToken *handshakeToken = firstHolder(*handshake_out);
        if (handshakeToken == nullptr) {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s", "Handshake token.\n");
            break;
        }
        if (*handshake != DDS_TRUST_PLUGIN_HANDLE_NIL) {
            Exception back;
            // As with the identity handle, the earlier handshake handle goes back before the
            // plug-in makes a new one, and a refusal leaves it with the caller and ends the
            // attempt.
            if (!t.A->return_handshake_handle(t.A, *handshake, &back.value)) {
                DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_RETURN_TEMPLATE,
                                         "Handshake handle.%s%s\n", DDS_TRUST_PLUGIN_MESSAGE(back.value));
                break;
            }
            *handshake = DDS_TRUST_PLUGIN_HANDLE_NIL;
        }
        Exception begin;
        // The plug-in writes its first handshake token into the outgoing message and returns a
        // handle that later handshake calls need. A separate Exception is used, so the text of the
        // validation step cannot appear in this step's log.
        const DDS_Long started = t.A->begin_handshake_request(t.A, handshake, handshakeToken, local_identity,
                                                              *remote_identity, serialized_local_data, &begin.value);
        // The order of the branches matters: a reported failure is named first, then a missing
        // handle, and only then are success codes accepted. A plug-in that answers VALIDATION_OK
        // but leaves the handle nil therefore ends as failed, because result keeps its starting
        // value.
        if (started == DDS_TRUST_VALIDATION_FAILED) {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_VALIDATE_TEMPLATE,
                                     "Remote %s (GUID: 0x%08X,0x%08X,0x%08X) validation failed.%s%s\n", kDp,
                                     w(remote_prefix, 0), w(remote_prefix, 1), w(remote_prefix, 2),
                                     DDS_TRUST_PLUGIN_MESSAGE(begin.value));
        } else if (*handshake == DDS_TRUST_PLUGIN_HANDLE_NIL) {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s", "Handshake handle.\n");
        } else if (started == DDS_TRUST_VALIDATION_OK || started == DDS_TRUST_VALIDATION_PENDING_HANDSHAKE_MESSAGE ||
                   started == DDS_TRUST_VALIDATION_OK_FINAL_MESSAGE) {
            result = started;
        } else if (started == DDS_TRUST_VALIDATION_PENDING_RETRY) {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_NOT_SUPPORTED_TEMPLATE, "%s",
                                     "Received unsupported PENDING_RETRY.\n");
        } else if (started == DDS_TRUST_VALIDATION_PENDING_HANDSHAKE_REQUEST) {
            // The request has just been made, so being asked to make it again would lead nowhere.
            // It is logged, and the result stays failed.
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILURE_TEMPLATE, "%s",
                                     "Received unexpected PENDING_HANDSHAKE_REQUEST.\n");
        } else {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_NOT_SUPPORTED_TEMPLATE,
                                     "Received unknown validation result: %d.\n", static_cast<int>(started));
        }
    } while (false);
    /* 9. An empty request token is not sent. */
    if (*local_auth_request != nullptr && (localToken == nullptr || tokenIsEmpty(localToken))) {
        // Giving back the request does not change the result: a peer can be pending without any
        // request to send. The caller recognises this by the null pointer and has to test it
        // before sending.
        giveMessage(t, kind, *local_auth_request, worker);
        *local_auth_request = nullptr;
    }
    return result;
}

// The replying side of the handshake: it answers a peer's first handshake token and gets the
// handle for the exchange. The outgoing message is taken from the channel if the caller brings
// none, and stays with the caller whatever the result is.
DDS_Long DDS_DomainParticipantTrustPlugins_forwardBeginHandshakeReply(
        DAVEParticipant *cp, DDS_TrustPluginHandle *handshake, DDS_ParticipantGenericMessage **handshake_out,
        const DDS_ParticipantGenericMessage *handshake_in, DDS_TrustPluginHandle initiator,
        DDS_TrustPluginHandle replier, const DDS_UnsignedLong *remote_prefix, const void *serialized_local_data,
        ZIZOWorker *worker)
{
    const Target t = targetOf(cp);
    if (!t.ok() || handshake == nullptr || handshake_out == nullptr) {
        return DDS_TRUST_VALIDATION_FAILED;
    }
    const dds::ActivityCategoryScope category(VOX_LOG_CATEGORY_SECURITY);
    const dds::ActivityScope activity(nullptr, DDS_ACTIVITY_BEGIN_HANDSHAKE_REPLY);
    const DDS_TrustToken *in = nullptr;
    DDS_TrustToken *out = nullptr;
    // Readies both tokens, so the plug-in call below only has to read in and write out. The labels
    // differ between the two callers only in their spelling in the log.
    if (!answerHandshake(__func__, t, cp, handshake_out, handshake_in, remote_prefix, worker, "HandshakeMessageIn token.\n",
                         "HandshakeMessageOut token.\n", &in, &out)) {
        return DDS_TRUST_VALIDATION_FAILED;
    }
    Exception ex;
    // The argument order is worth watching: the outgoing token stands before the incoming one, and
    // initiator before replier, so the remote identity comes first when this side replies.
    const DDS_Long result = t.A->begin_handshake_reply(t.A, handshake, out, in, initiator, replier,
                                                       serialized_local_data, &ex.value);
    if (result == DDS_TRUST_VALIDATION_FAILED) {
        /* A request anyone can send: not an error of this participant. */
        DDSLog_messageTemplate(VOX_LOG_BIT_REMOTE, DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_VALIDATE_TEMPLATE,
                               "begin_handshake_reply returned VALIDATION_FAILED.%s%s.\n",
                               DDS_TRUST_PLUGIN_MESSAGE(ex.value));
        return DDS_TRUST_VALIDATION_FAILED;
    }
    // A result other than failure is of no use without a handle, because process_handshake needs
    // it for the next message. The call therefore turns it into a failure, and here the log level
    // is exception, since the local plug-in and not the peer is at fault.
    if (*handshake == DDS_TRUST_PLUGIN_HANDLE_NIL) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILURE_TEMPLATE,
                                 "begin_handshake_reply returned null handshake_handle.%s%s\n",
                                 DDS_TRUST_PLUGIN_MESSAGE(ex.value));
        return DDS_TRUST_VALIDATION_FAILED;
    }
    return result;
}

// Continues a handshake that a request or a reply has started. The handle is passed by value, so
// there is no new handle to test, and the plug-in's result goes back to the core unchanged,
// including codes other than failure.
DDS_Long DDS_DomainParticipantTrustPlugins_forwardProcessHandshake(DAVEParticipant *cp,
                                                                  DDS_ParticipantGenericMessage **handshake_out,
                                                                  const DDS_ParticipantGenericMessage *handshake_in,
                                                                  DDS_TrustPluginHandle handshake,
                                                                  const DDS_UnsignedLong *remote_prefix,
                                                                  ZIZOWorker *worker)
{
    const Target t = targetOf(cp);
    if (!t.ok() || handshake_out == nullptr) {
        return DDS_TRUST_VALIDATION_FAILED;
    }
    const dds::ActivityCategoryScope category(VOX_LOG_CATEGORY_SECURITY);
    const DDS_TrustToken *in = nullptr;
    DDS_TrustToken *out = nullptr;
    if (!answerHandshake(__func__, t, cp, handshake_out, handshake_in, remote_prefix, worker, "handshakeMessageIn token.\n",
                         "handshakeMessageOut token.\n", &in, &out)) {
        return DDS_TRUST_VALIDATION_FAILED;
    }
    Exception ex;
    const DDS_Long result = t.A->process_handshake(t.A, out, in, handshake, &ex.value);
    // Failure is logged at the remote level, since the token being judged came from the peer. The
    // text comes from the plug-in's exception.
    if (result == DDS_TRUST_VALIDATION_FAILED) {
        DDSLog_messageTemplate(VOX_LOG_BIT_REMOTE, DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_VALIDATE_TEMPLATE,
                               "process_handshake returned VALIDATION_FAILED.%s%s\n",
                               DDS_TRUST_PLUGIN_MESSAGE(ex.value));
    }
    return result;
}

// Turns a finished handshake into the handles needed to talk to the peer: permissions, shared
// secret and remote crypto, plus a message with this participant's crypto tokens. Handles that are
// already set on entry are kept, so the call can be repeated for a known peer and then does only
// the missing steps. True with a null token message is a valid outcome.
DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardGetAuthenticatedRemoteParticipantSecurityState(
        DAVEParticipant *cp, DDS_TrustPluginHandle *remote_permissions, DDS_TrustPluginHandle *shared_secret,
        DDS_TrustPluginHandle *remote_crypto, DDS_ParticipantGenericMessage **crypto_tokens_out,
        DDS_TrustPluginHandle handshake, DDS_TrustPluginHandle remote_identity, DDS_TrustPluginHandle local_identity,
        const void *remote_participant_record, void *further, DDS_TrustPluginHandle local_crypto,
        const DDS_ParticipantTrustCoreRecord *local_record, const DDS_TrustToken *remote_permissions_token,
        const DDS_UnsignedLong *remote_prefix, ZIZOWorker *worker)
{
    const Target t = targetOf(cp);
    if (!t.ok() || remote_permissions == nullptr || shared_secret == nullptr || remote_crypto == nullptr ||
        crypto_tokens_out == nullptr || local_record == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    /* 1. */
    const dds::ActivityCategoryScope category(VOX_LOG_CATEGORY_SECURITY);
    const dds::ActivityScope activity(nullptr, DDS_ACTIVITY_GET_SEC_STATE);
    // Two rules of the local participant steer the steps below. accessProtected makes the
    // credential, the permissions and the participant check mandatory; without it their failure is
    // logged and the steps go on. allowUnauthenticated only decides what happens when no shared
    // secret can be had.
    const bool accessProtected = local_record->is_access_protected != 0;
    const bool allowUnauthenticated = local_record->allow_unauthenticated_participants != 0;
    const DDS_GUID_t remote = remoteGuid(remote_prefix);
    *crypto_tokens_out = nullptr;
    bool ok = false;
    bool haveCredential = false;
    DDS_TrustToken credential;
    std::memset(&credential, 0, sizeof(credential));
    // The credential is a local holder, not one from the channel's pool. It is initialised before
    // the first step that can break out, because the cleanup at the end finalizes it on every path
    // through the block.
    DDS_DataHolder_initialize(&credential);
    // While this is non-null the message still belongs to this function, and the final giveMessage
    // returns it. It is set to null once the caller takes it over.
    DDS_ParticipantGenericMessage *tokens = nullptr;
    do {
        /* 2. */
        {
            Exception ex;
            // The credential is what the permissions are validated against. haveCredential also
            // records that the plug-in filled the holder, so that the end of the function knows
            // whether it has something to give back.
            haveCredential = t.A->get_authenticated_peer_credential_token(t.A, &credential, handshake, &ex.value) != 0;
            if (!haveCredential) {
                if (accessProtected) {
                    DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_GET_TEMPLATE,
                                             "Authenticated peer credential token.%s%s\n",
                                             DDS_TRUST_PLUGIN_MESSAGE(ex.value));
                    break;
                }
                DDSLog_messageTemplate(VOX_LOG_BIT_REMOTE, DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s",
                                       "Authenticated peer credential token. Authorization continues because the "
                                       "enable_join_access_control Governance Rule is set to FALSE.\n");
            }
        }
        /* 3. */
        if (haveCredential) {
            // Permissions from an earlier call are kept and not validated anew. Only a nil handle
            // leads to the plug-in.
            if (*remote_permissions == DDS_TRUST_PLUGIN_HANDLE_NIL) {
                Exception ex;
                *remote_permissions = t.AC->validate_remote_permissions(t.AC, local_identity, remote_identity,
                                                                        remote_permissions_token, &credential,
                                                                        &ex.value);
                if (*remote_permissions == DDS_TRUST_PLUGIN_HANDLE_NIL) {
                    // The same failure has two outcomes. With access protection the loop ends and
                    // the call returns false; without it the handle stays nil, the event is logged
                    // at the remote level, and the steps go on to the shared secret.
                    if (accessProtected) {
                        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_VALIDATE_TEMPLATE,
                                                 "Remote permissions.%s%s\n", DDS_TRUST_PLUGIN_MESSAGE(ex.value));
                        break;
                    }
                    DDSLog_messageTemplate(VOX_LOG_BIT_REMOTE, DDS_TRUST_SUBMODULE, VOX_LOG_VALIDATE_TEMPLATE,
                                           "Remote %s (GUID: 0x%08X,0x%08X,0x%08X) Permissions Document. "
                                           "Authorization continues because the enable_join_access_control "
                                           "Governance Rule is set to FALSE.\n",
                                           kDp, w(remote_prefix, 0), w(remote_prefix, 1), w(remote_prefix, 2));
                }
            }
            // The participant-level check needs both a permissions handle and access protection.
            // With a handle but no protection only the skip is logged, and with no handle there is
            // nothing to check against.
            if (*remote_permissions != DDS_TRUST_PLUGIN_HANDLE_NIL && accessProtected) {
                DDS_ParticipantBuiltinTopicData data;
                DDS_ParticipantBuiltinTopicData_initialize(&data);
                // Starts as refused, so a failed conversion also blocks the peer without a
                // separate flag.
                bool allowed = false;
                /* The adapter's participant pool bounds what the remote participant may bring. */
                if (remote_participant_record != nullptr &&
                    !DDS_ParticipantBuiltinTopicDataTransform(&data, remote_participant_record,
                                                              t.plugins->participant_pool)) {
                    DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_TRANSFORM_TEMPLATE, "%s",
                                             "disc ParticipantBuiltinTopicData to dds ParticipantBuiltinTopicData.\n");
                } else {
                    Exception ex;
                    // The slot is loaded through the helper because it may be swapped while the
                    // participant runs; calling t.AC->check_remote_participant directly would lose
                    // the ordered load.
                    allowed = checkRemoteParticipantOf(t.AC)(t.AC, *remote_permissions, t.participant->domain_id,
                                                             &data, &ex.value) != 0;
                    if (!allowed) {
                        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_CONFIG_FAILURE_TEMPLATE,
                                                 "Invalid remote %s (GUID: 0x%08X,0x%08X,0x%08X) configuration.%s%s\n",
                                                 kDp, w(remote_prefix, 0), w(remote_prefix, 1), w(remote_prefix, 2),
                                                 DDS_TRUST_PLUGIN_MESSAGE(ex.value));
                    }
                }
                // Runs after success, refusal and failed conversion alike. The buffers lent from
                // the pool leave the data first, so that finalize is not left to release memory
                // that belongs to the pool.
                DDS_ParticipantBuiltinTopicDataTransform_returnBuffers(&data, t.plugins->participant_pool);
                DDS_ParticipantBuiltinTopicData_finalize(&data);
                // The test waits until the data is released; breaking out earlier would keep the
                // pool's buffers.
                if (!allowed) {
                    break;
                }
            } else if (*remote_permissions != DDS_TRUST_PLUGIN_HANDLE_NIL) {
                DDSLog_messageTemplate(VOX_LOG_BIT_REMOTE, DDS_TRUST_SUBMODULE, VOX_LOG_VALIDATE_TEMPLATE, "%s",
                                       "Skipping validation of remote participant-level permissions because the "
                                       "enable_join_access_control Governance Rule is set to FALSE.\n");
            }
        }
        /* 4. Without a shared secret an unauthenticated peer is let in without crypto
         * registration; one registered before still gets the participant's tokens. */
        bool secret = true;
        // A secret from an earlier call is kept. When there is none and the plug-in cannot give
        // one, the peer is refused unless unauthenticated participants are allowed.
        if (*shared_secret == DDS_TRUST_PLUGIN_HANDLE_NIL) {
            Exception ex;
            const bool got = t.A->get_shared_secret(t.A, shared_secret, handshake, further, remote_identity,
                                                    &ex.value) != 0;
            // A plug-in that reports success but leaves the handle nil counts as having no secret,
            // the same as a reported failure.
            if (!got || *shared_secret == DDS_TRUST_PLUGIN_HANDLE_NIL) {
                if (!allowUnauthenticated) {
                    DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_GET_TEMPLATE,
                                             "Shared secret.%s%s\n", DDS_TRUST_PLUGIN_MESSAGE(ex.value));
                    break;
                }
                // A peer never registered before is accepted with no crypto handle and no token
                // message: *crypto_tokens_out was set to null at the start. A peer that already
                // has a handle goes on with secret set to false, which skips the registration and
                // leads to the tokens.
                if (*remote_crypto == DDS_TRUST_PLUGIN_HANDLE_NIL) {
                    ok = true;
                    break;
                }
                secret = false;
            }
        }
        /* 5. */
        if (secret && *remote_crypto == DDS_TRUST_PLUGIN_HANDLE_NIL) {
            // The permissions handle may be nil here when access is not protected, and it is
            // passed on as it is. The resulting crypto handle is stored for the caller, so a
            // repeated call finds it and does not register the peer twice.
            Exception ex;
            *remote_crypto = t.I->register_matched_remote_participant(t.I, local_crypto, remote_identity,
                                                                      *remote_permissions, *shared_secret, &ex.value);
            if (*remote_crypto == DDS_TRUST_PLUGIN_HANDLE_NIL) {
                DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_REGISTER_TEMPLATE,
                                         "Matched remote %s (GUID: 0x%08X,0x%08X,0x%08X).%s%s\n", kDp,
                                         w(remote_prefix, 0), w(remote_prefix, 1), w(remote_prefix, 2),
                                         DDS_TRUST_PLUGIN_MESSAGE(ex.value));
                break;
            }
        }
        /* 6. The participant crypto tokens go to the peer. */
        tokens = takeMessage(t, DDS_TRUST_MESSAGE_KIND_PARTICIPANT_CRYPTO_TOKENS, worker);
        // From here on a failure leaves tokens non-null or null, and the giveMessage at the end
        // accepts both. Handles obtained in the steps before stay in the caller's variables.
        if (tokens == nullptr ||
            !DDS_DomainParticipantTrustPluginsForwarderHelper_populateInterceptorStateSample(tokens, cp, &remote,
                                                                                            worker)) {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_POPULATE_TEMPLATE, "%s",
                                     "interceptorState sample.\n");
            break;
        }
        // The interceptor-state filler does not set the class id, so the caller of the filler does
        // it, with the constant that belongs to the participant kind.
        tokens->message_class_id = const_cast<char *>(DDS_DomainParticipantTrustPluginsChannel_classIdOf(DDS_TRUST_MESSAGE_KIND_PARTICIPANT_CRYPTO_TOKENS));
        Exception ex;
        // The interceptor writes as many holders as it wants into the sequence, which the channel
        // left empty for this kind.
        if (!t.I->create_local_participant_interceptor_state(t.I, &tokens->message_data, local_crypto, *remote_crypto,
                                                             &ex.value)) {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_CREATE_TEMPLATE,
                                     "Local %s interceptor state.%s%s.\n", kDp, DDS_TRUST_PLUGIN_MESSAGE(ex.value));
            break;
        }
        // A plug-in may succeed without producing any token. The message then stays here and goes
        // back to the pool, the caller sees null and has nothing to send, and the call is still a
        // success.
        if (DDS_DataHolderSeq_get_length(&tokens->message_data) > 0) {
            *crypto_tokens_out = tokens;
            // Ownership has moved to the caller; without this line the giveMessage below would
            // return to the pool a message that the caller is about to use.
            tokens = nullptr;
        }
        ok = true;
    } while (false);
    /* 7. */
    if (haveCredential) {
        Exception ex;
        // The credential was made by the plug-in, so the plug-in gets the first chance to release
        // its content. A refusal turns the result to false even when the earlier steps went well.
        if (!t.A->return_authenticated_peer_credential_token(t.A, &credential, &ex.value)) {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_RETURN_TEMPLATE,
                                     "Authenticated peer (GUID: 0x%08X,0x%08X,0x%08X) credential token.%s%s\n",
                                     w(remote_prefix, 0), w(remote_prefix, 1), w(remote_prefix, 2),
                                     DDS_TRUST_PLUGIN_MESSAGE(ex.value));
            ok = false;
        }
    }
    // Frees whatever is left in the holder after the plug-in has had it back, and covers the paths
    // on which no credential was obtained.
    DDS_DataHolder_finalize(&credential);
    giveMessage(t, DDS_TRUST_MESSAGE_KIND_PARTICIPANT_CRYPTO_TOKENS, tokens, worker);
    return ok ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Puts a current local credential token into the identity message. The first population also sets
// the addressing and exposes the single holder; later ones only exchange the token and leave the
// rest of the message as it is. The new token is obtained before the old one is touched, so a
// plug-in failure leaves the message with its previous content.
DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardPopulateIdentityStateSample(
        DAVEParticipant *cp, DDS_ParticipantGenericMessage *message, DDS_TrustPluginHandle local_identity,
        void * /*holder_pool*/, DDS_Boolean first_population, ZIZOWorker *worker)
{
    const Target t = targetOf(cp);
    if (!t.ok() || message == nullptr || t.channel == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    // This slot is required for the purpose of the call, so its absence is logged as a
    // configuration failure and not passed over as with the optional slots.
    if (t.A->get_local_credential_token == nullptr) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_CONFIG_FAILURE_TEMPLATE, "%s",
                                 "Trust plugins get_local_credential_token function is not set");
        return DDS_BOOLEAN_FALSE;
    }
    if (first_population) {
        message->message_class_id = const_cast<char *>("dds.sec.identity_credential_token");
        // Unlike handshake and crypto messages, this one names the participant itself as its
        // source, not one of the builtin writers.
        setSource(cp, message, kParticipantEntityId);
        std::memset(&message->destination_participant_key, 0, sizeof(message->destination_participant_key));
        if (!DDS_DataHolderSeq_set_length(&message->message_data, 1)) {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_SET_TEMPLATE, "%s",
                                     "DataHolder sequence maximum length to 1");
            return DDS_BOOLEAN_FALSE;
        }
    }
    // On later calls this finds the holder that the first population exposed. A message that was
    // never populated has an empty sequence and is refused here.
    DDS_TrustToken *slot = firstHolder(message);
    if (slot == nullptr) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s", "DataHolderSeq reference [0]");
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_DomainParticipantTrustPluginsChannelSampleSource record = {t.channel, nullptr, nullptr};
    // A separate holder from the pool receives the token, so the message's own holder stays intact
    // until the plug-in has succeeded.
    DDS_DataHolder *fresh = DDS_DomainParticipantTrustPluginsChannelDataHolderPlugin_get_sample(&record, worker);
    if (fresh == nullptr) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s", "DataHolder.");
        return DDS_BOOLEAN_FALSE;
    }
    Exception ex;
    if (!t.A->get_local_credential_token(t.A, fresh, local_identity, &ex.value)) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_GET_TEMPLATE, "Local credential token%s%s",
                                 DDS_TRUST_PLUGIN_MESSAGE(ex.value));
        Exception back;
        // The plug-in may have filled part of the holder before it failed, so it is asked to take
        // that back. The outcome is only logged: the call fails anyway, and return_sample with
        // finalize true frees what remains.
        if (!t.A->return_authenticated_peer_credential_token(t.A, fresh, &back.value)) {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_RETURN_TEMPLATE,
                                     "(cleanup upon failure) Identity credential message token.%s%s",
                                     DDS_TRUST_PLUGIN_MESSAGE(back.value));
        }
        DDS_DomainParticipantTrustPluginsChannelDataHolderPlugin_return_sample(t.channel, fresh, DDS_BOOLEAN_TRUE);
        return DDS_BOOLEAN_FALSE;
    }
    /* The new holder replaces the message's one; the previous goes back. */
    DDS_DataHolder previous = *slot;
    *slot = *fresh;
    // The structure assignment above moved the content by copying its pointers, so for a moment
    // two holders refer to the same strings and sequences. Clearing fresh and returning it without
    // finalize leaves the message's holder as the single owner; finalizing it would free the token
    // just installed.
    std::memset(fresh, 0, sizeof(*fresh));
    DDS_DomainParticipantTrustPluginsChannelDataHolderPlugin_return_sample(t.channel, fresh, DDS_BOOLEAN_FALSE);
    bool ok = true;
    // On the first population the old holder is normally empty, and with no class id there is
    // nothing of the plug-in's in it. On later calls it contains the previous credential, which
    // has to go back.
    if (!first_population || previous.class_id != nullptr) {
        Exception back;
        if (!t.A->return_authenticated_peer_credential_token(t.A, &previous, &back.value)) {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_RETURN_TEMPLATE,
                                     "Identity credential message token.%s%s\n", DDS_TRUST_PLUGIN_MESSAGE(back.value));
            // The message already has the new token at this point, so false here reports only that
            // the old one was not taken back.
            ok = false;
        }
    }
    DDS_DataHolder_finalize(&previous);
    return ok ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Hands the peer's credential tokens to the authentication plug-in under its identity handle. The
// slot is required, and its absence is logged as a configuration failure.
DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardSetRemoteIdentityCredentialToken(
        DAVEParticipant *cp, DDS_TrustPluginHandle remote_identity, const DDS_ParticipantGenericMessage *message,
        ZIZOWorker * /*worker*/)
{
    const Target t = targetOf(cp);
    if (!t.ok() || message == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    const dds::ActivityCategoryScope category(VOX_LOG_CATEGORY_SECURITY);
    const dds::ActivityScope activity(nullptr, DDS_ACTIVITY_SET_SEC_STATE);
    if (t.A->set_remote_credential_token == nullptr) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_CONFIG_FAILURE_TEMPLATE, "%s",
                                 "Trust plugins set_remote_credential_token function is not set");
        return DDS_BOOLEAN_FALSE;
    }
    Exception ex;
    if (!t.A->set_remote_credential_token(t.A, remote_identity, &message->message_data, &ex.value)) {
        // The GUID is converted only for the log. All four words are printed, so the sending
        // entity can be told apart and not just the participant.
        DAVEGuid source;
        DDS_GUID_copy_to_pres_guid(&message->message_identity.source_guid, &source);
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_SET_TEMPLATE,
                                 "Remote %s (GUID: 0x%08X,0x%08X,0x%08X:0x%08X) credential tokens.%s%s\n", kDp,
                                 source.value[0], source.value[1], source.value[2], source.value[3],
                                 DDS_TRUST_PLUGIN_MESSAGE(ex.value));
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// ---- Plain slots -----------------------------------------------------------------------------------

#define DDS_TRUST_FORWARD_HANDLE(NAME, TABLE, SLOT, TEMPLATE, FORMAT, ...)                                       \
    DDS_Boolean DDS_DomainParticipantTrustPlugins_forward##NAME(DAVEParticipant *cp, DDS_TrustPluginHandle handle, \
                                                               ZIZOWorker * /*worker*/)                           \
    {                                                                                                           \
        const Target t = targetOf(cp);                                                                          \
        if (!t.ok()) {                                                                                          \
            return DDS_BOOLEAN_FALSE;                                                                           \
        }                                                                                                       \
        Exception ex;                                                                                           \
        return reported(__func__, t.TABLE->SLOT(t.TABLE, handle, &ex.value), ex, TEMPLATE, FORMAT,              \
                        ##__VA_ARGS__);                                                                         \
    }

DDS_TRUST_FORWARD_HANDLE(ReturnHandshakeHandle, A, return_handshake_handle, VOX_LOG_FAILED_TO_RETURN_TEMPLATE,
                         "Handshake handle.%s%s\n")
DDS_TRUST_FORWARD_HANDLE(ReturnSharedSecretHandle, A, return_sharedsecret_handle, VOX_LOG_FAILED_TO_RETURN_TEMPLATE,
                         "Shared secret handle.%s%s\n")
DDS_TRUST_FORWARD_HANDLE(UnregisterDataReader, I, unregister_datareader, VOX_LOG_FAILED_TO_UNREGISTER_TEMPLATE,
                         "%s.%s%s\n", "DR")
DDS_TRUST_FORWARD_HANDLE(UnregisterDataWriter, I, unregister_datawriter, VOX_LOG_FAILED_TO_UNREGISTER_TEMPLATE,
                         "%s.%s%s\n", "DW")

DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardPreunregisterDataReader(DAVEParticipant *cp,
                                                                            DDS_TrustPluginHandle handle,
                                                                            ZIZOWorker * /*worker*/)
{
    // Two absences are told apart: no suite is a failure, while a suite without this optional slot
    // has no preparation to do and counts as success.
    const Target t = targetOf(cp);
    if (!t.ok() || t.I->preunregister_datareader == nullptr) {
        return t.ok() ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    Exception ex;
    return reported(__func__, t.I->preunregister_datareader(t.I, handle, &ex.value), ex,
                    VOX_LOG_FAILED_TO_UNREGISTER_TEMPLATE, "%s.%s%s\n", "DR");
}

// The writer's counterpart of the reader function above, with the same treatment of a missing
// slot. It does not replace the unregistration, which has its own slot in the table.
DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardPreunregisterDataWriter(DAVEParticipant *cp,
                                                                            DDS_TrustPluginHandle handle,
                                                                            ZIZOWorker * /*worker*/)
{
    const Target t = targetOf(cp);
    if (!t.ok() || t.I->preunregister_datawriter == nullptr) {
        return t.ok() ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    Exception ex;
    return reported(__func__, t.I->preunregister_datawriter(t.I, handle, &ex.value), ex,
                    VOX_LOG_FAILED_TO_UNREGISTER_TEMPLATE, "%s.%s%s\n", "DW");
}

// The two opaque arguments are passed to the plug-in as they are. A table without this slot keeps
// no such state, so the call succeeds without doing anything.
DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardSetLocalParticipantTrustedState(DAVEParticipant *cp, void *a,
                                                                                    void *b, ZIZOWorker * /*worker*/)
{
    const Target t = targetOf(cp);
    if (!t.ok()) {
        return DDS_BOOLEAN_FALSE;
    }
    if (t.A->set_local_participant_trusted_state == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    Exception ex;
    return reported(__func__, t.A->set_local_participant_trusted_state(t.A, a, b, &ex.value), ex,
                    VOX_LOG_FAILED_TO_SET_TEMPLATE, "Local %s trusted state.%s%s\n", kDp);
}

// A table without the slot performs no verification and the call answers true, so true does not by
// itself mean that a state was compared. Without a suite the answer is false.
DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardVerifyRemoteParticipantTrustedState(DAVEParticipant *cp, void *a,
                                                                                        void *b, void *c,
                                                                                        ZIZOWorker * /*worker*/)
{
    const Target t = targetOf(cp);
    if (!t.ok()) {
        return DDS_BOOLEAN_FALSE;
    }
    if (t.A->verify_remote_participant_trusted_state == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    Exception ex;
    return reported(__func__, t.A->verify_remote_participant_trusted_state(t.A, a, b, c, &ex.value), ex,
                    VOX_LOG_FAILED_TO_VALIDATE_TEMPLATE, "Remote %s trusted state.%s%s\n", kDp);
}

// The status number comes from the plug-in and is returned unread. Two values are made here: 6
// when there is no suite or no slot, and 1 when the caller passes neither output. The plug-in's
// exception is not logged.
DDS_Long DDS_DomainParticipantTrustPlugins_forwardValidateIdentityStatus(DAVEParticipant *cp, VOXNtpTime *time,
                                                                        void *value, ZIZOWorker * /*worker*/)
{
    const Target t = targetOf(cp);
    if (!t.ok() || t.A->validate_identity_status == nullptr) {
        return 6;
    }
    if (time == nullptr && value == nullptr) {
        return 1;
    }
    // The plug-in always gets a valid place to write its time, even when the caller wants none.
    // Starting from the invalid time means that a plug-in that writes nothing leaves an invalid
    // time to convert, not an uninitialised one.
    DDS_Time_t when = DDS_TIME_INVALID;
    Exception ex;
    const DDS_Long status = t.A->validate_identity_status(t.A, &when, value, &ex.value);
    if (time != nullptr) {
        DDS_Time_to_ntp_time(&when, time);
    }
    return status;
}

// Answers 0 when there is no suite or no slot. A negative size is the plug-in's way of failing: it
// is logged and still returned, so the caller has to test the sign before using it as a length.
DDS_Long DDS_DomainParticipantTrustPlugins_forwardGetMaxPrivateSignatureSize(DAVEParticipant *cp,
                                                                            ZIZOWorker * /*worker*/)
{
    const Target t = targetOf(cp);
    if (!t.ok() || t.A->get_max_private_signature_size == nullptr) {
        return 0;
    }
    Exception ex;
    const DDS_Long size = t.A->get_max_private_signature_size(t.A, &ex.value);
    if (size < 0) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_GET_TEMPLATE,
                                 "Maximum private signature size.%s%s\n", DDS_TRUST_PLUGIN_MESSAGE(ex.value));
    }
    return size;
}

// Without the slot the call succeeds and sets *out to 0, if out is given. The caller can thus tell
// a missing signature from a made one by that value and not by the result.
DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardPrivateSign(DAVEParticipant *cp, DDS_UnsignedLong *out,
                                                                void *value, ZIZOWorker * /*worker*/)
{
    const Target t = targetOf(cp);
    if (!t.ok()) {
        return DDS_BOOLEAN_FALSE;
    }
    if (t.A->private_sign == nullptr) {
        if (out != nullptr) {
            *out = 0;
        }
        return DDS_BOOLEAN_TRUE;
    }
    Exception ex;
    return reported(__func__, t.A->private_sign(t.A, out, value, &ex.value), ex, VOX_LOG_FAILURE_TEMPLATE,
                    "sign data with private key.%s%s\n");
}

// The counterpart of the signing forwarder: a table without the slot answers true, in line with
// signing succeeding there without a signature.
DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardVerifyPrivateSignature(DAVEParticipant *cp, void *a, void *b,
                                                                           void *c, ZIZOWorker * /*worker*/)
{
    const Target t = targetOf(cp);
    if (!t.ok()) {
        return DDS_BOOLEAN_FALSE;
    }
    if (t.A->verify_private_signature == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    Exception ex;
    return reported(__func__, t.A->verify_private_signature(t.A, a, b, c, &ex.value), ex,
                    VOX_LOG_FAILED_TO_VALIDATE_TEMPLATE, "Signature.%s%s\n");
}

// Works in two plug-in steps, identity handle to subject handle and subject handle to text, and
// translates the outcome into the core's codes. The text step's 0 becomes 0x20d1000, 2 becomes
// 0x20d1002 and 3 becomes 0x20d100d; anything else is logged and becomes 0x20d1001, which also
// stands for a missing suite.
DDS_UnsignedLong DDS_DomainParticipantTrustPlugins_forwardGetSubjectNameString(DAVEParticipant *cp, char *buffer,
                                                                              DDS_UnsignedLong size,
                                                                              DDS_TrustPluginHandle identity,
                                                                              ZIZOWorker * /*worker*/)
{
    const Target t = targetOf(cp);
    if (!t.ok()) {
        return 0x20d1001u;
    }
    Exception ex;
    const DDS_TrustPluginHandle subject = t.A->get_subject_name_handle_from_identity_handle(t.A, identity, &ex.value);
    // An identity without a subject name is an expected case with its own code and no log line. It
    // is recognised only by nil together with that exception code; a nil handle for another reason
    // goes on to the text step, whose result then decides.
    if (subject == DDS_TRUST_PLUGIN_HANDLE_NIL && ex.value.code == DDS_TRUST_PLUGIN_EXCEPTION_CODE_NO_SUBJECT_NAME) {
        return 0x20d1018u;
    }
    Exception text;
    // A second Exception is used, so that the logged text belongs to this step and not to the
    // lookup before it.
    switch (t.A->get_subject_name_string_from_subject_name_handle(t.A, buffer, size, subject, &text.value)) {
    case 0:
        return 0x20d1000u;
    case 2:
        return 0x20d1002u;
    case 3:
        return 0x20d100du;
    default:
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_GET_TEMPLATE,
                                 "Subject name string from subject name handle.%s%s\n",
                                 DDS_TRUST_PLUGIN_MESSAGE(text.value));
        return 0x20d1001u;
    }
}

// ---- Remote access control and local endpoints -----------------------------------------------------

DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardCheckUpdatedRemoteParticipantAccess(
        DAVEParticipant *cp, DDS_TrustPluginHandle remote_permissions, const DDS_UnsignedLong *remote_guid,
        const DDS_ParticipantTrustCoreRecord *local_record, const void *remote_record, ZIZOWorker * /*worker*/)
{
    // Checks a known peer again after its participant data has changed, using the permissions
    // handle it already has. It makes the same participant-level check as the authenticated-state
    // forwarder but touches neither the secret nor the crypto handles.
    const Target t = targetOf(cp);
    if (!t.ok() || local_record == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    const dds::ActivityCategoryScope category(VOX_LOG_CATEGORY_SECURITY);
    const dds::ActivityScope activity(nullptr, DDS_ACTIVITY_GET_SEC_STATE);
    // Without access protection the answer is true before any record is converted, so a null
    // remote record is no error in that case.
    if (!local_record->is_access_protected) {
        DDSLog_messageTemplate(VOX_LOG_BIT_REMOTE, DDS_TRUST_SUBMODULE, VOX_LOG_VALIDATE_TEMPLATE, "%s",
                               "Skipping validation of remote participant-level permissions because the "
                               "enable_join_access_control Governance Rule is set to FALSE.");
        return DDS_BOOLEAN_TRUE;
    }
    DDS_ParticipantBuiltinTopicData data;
    DDS_ParticipantBuiltinTopicData_initialize(&data);
    bool ok = false;
    // Here a missing record fails just as a failed conversion does, and both leave ok at false.
    if (remote_record == nullptr ||
        !DDS_ParticipantBuiltinTopicDataTransform(&data, remote_record, t.plugins->participant_pool)) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_TRANSFORM_TEMPLATE, "%s",
                                 "disc ParticipantBuiltinTopicData to dds ParticipantBuiltinTopicData.");
    } else {
        Exception ex;
        ok = checkRemoteParticipantOf(t.AC)(t.AC, remote_permissions, t.participant->domain_id, &data, &ex.value) != 0;
        if (!ok) {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_CONFIG_FAILURE_TEMPLATE,
                                     "Invalid remote %s (GUID: 0x%08X,0x%08X,0x%08X) configuration.%s%s\n", kDp,
                                     w(remote_guid, 0), w(remote_guid, 1), w(remote_guid, 2),
                                     DDS_TRUST_PLUGIN_MESSAGE(ex.value));
        }
    }
    // Needed on each path past the initialise call: the pool's buffers go back first, then the
    // remaining content is finalized. The order keeps pool memory out of finalize.
    DDS_ParticipantBuiltinTopicDataTransform_returnBuffers(&data, t.plugins->participant_pool);
    DDS_ParticipantBuiltinTopicData_finalize(&data);
    return ok ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Writes four octets in a fixed order: read, write, discovery and liveliness protection. out has
// to have room for them, and it is left untouched when the call fails.
DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardGetTopicAttributes(DAVEParticipant *cp, DDS_Octet *out,
                                                                       DDS_TrustPluginHandle permissions,
                                                                       const char *topic_name, ZIZOWorker *worker)
{
    const Target t = targetOf(cp);
    if (!t.ok() || out == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    const dds::ActivityCategoryScope category(VOX_LOG_CATEGORY_SECURITY);
    const dds::ActivityScope activity(nullptr, DDS_ACTIVITY_CHECK_REMOTE_s, "DW");
    // The helper takes the address of a plug-ins pointer, and t is const, so a local copy provides
    // one.
    DDS_DomainParticipantTrustPlugins *plugins = t.plugins;
    DDS_TopicTrustAttributes topic = {};
    if (!DDS_DomainParticipantTrustPlugins_getTopicSecAttributes(&plugins, &topic, permissions, topic_name, worker)) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_GET_TEMPLATE,
                                 "Topic \"%s\" security attributes.\n", topic_name != nullptr ? topic_name : "");
        return DDS_BOOLEAN_FALSE;
    }
    out[0] = topic.is_read_protected;
    out[1] = topic.is_write_protected;
    out[2] = topic.is_discovery_protected;
    out[3] = topic.is_liveliness_protected;
    return DDS_BOOLEAN_TRUE;
}

// Gets an endpoint's protection attributes from the plug-ins and converts them to the core's form.
// On success the caller gives the result back later through forwardReturnEndpointAttributes with
// the matching kind.
DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardGetEndpointAttributes(
        DAVEParticipant *cp, DDS_EndpointTrustCoreAttributes *out, const DDS_UnsignedLong *algorithms,
        DDS_TrustPluginHandle permissions, const char *topic_name, DDS_UnsignedLong entity_id, ZIZOWorker *worker)
{
    const Target t = targetOf(cp);
    if (!t.ok() || out == nullptr || algorithms == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    const dds::ActivityCategoryScope category(VOX_LOG_CATEGORY_SECURITY);
    const dds::ActivityScope activity(nullptr, DDS_ACTIVITY_GET_ENDPOINT_ATTRIBUTES);
    const bool writer = isWriterKind(entity_id);
    const char *label = writer ? "DW" : "DR";
    // Kind 2 is a writer, 1 a reader and 0 an entity id that is neither. The label has only two
    // values, so an id of the third sort appears as DR in the log although its kind is 0.
    const DDS_Long kind = writer ? 2 : (isReaderKind(entity_id) ? 1 : 0);
    DDS_ParticipantTrustInterceptorAlgorithmInfo info;
    DDS_ParticipantTrustInterceptorAlgorithmInfo_fromPresentation(&info, algorithms);
    DDS_DomainParticipantTrustPlugins *plugins = t.plugins;
    DDS_EndpointTrustAttributes attributes;
    // Cleared before the plug-in call, so fields that the plug-in leaves out read as zero in the
    // conversion.
    std::memset(&attributes, 0, sizeof(attributes));
    if (!DDS_DomainParticipantTrustPlugins_getEndpointSecAttributes(&plugins, &attributes, &info, permissions,
                                                                    topic_name, entity_id, worker)) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s security attributes.\n", label);
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_EndpointTrustAttributes_toSecAttributes(out, &attributes)) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s security attributes.\n", label);
        Exception ex;
        // The conversion failed, but the plug-in's attributes exist and have to go back under the
        // same kind. out is finalized as well, since the conversion may have filled part of it,
        // and the caller gets nothing to release.
        if (!DDS_DomainParticipantTrustPlugins_returnEndpointSecAttributes(&plugins, &attributes, kind, &ex.value)) {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_RETURN_TEMPLATE,
                                     "%s security attributes.%s%s\n", label, DDS_TRUST_PLUGIN_MESSAGE(ex.value));
        }
        DDS_EndpointTrustAttributes_finalize(out);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// The give-back of forwardGetEndpointAttributes. It passes the facade participant on, and the kind
// has to be the one that belongs to these attributes: 1 for a reader, 2 for a writer.
DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardReturnEndpointAttributes(DAVEParticipant *cp,
                                                                             DDS_EndpointTrustCoreAttributes *attributes,
                                                                             DDS_Long kind, ZIZOWorker *worker)
{
    const Target t = targetOf(cp);
    if (!t.ok()) {
        return DDS_BOOLEAN_FALSE;
    }
    const dds::ActivityCategoryScope category(VOX_LOG_CATEGORY_SECURITY);
    const dds::ActivityScope activity(nullptr, DDS_ACTIVITY_GET_ENDPOINT_ATTRIBUTES);
    return DDS_DomainParticipant_returnEndpointSecAttributes(t.participant, attributes, kind, worker);
}

}  // extern "C"

namespace {

/* TRANSFORM converts the discovery record with buffers lent from the adapter's pool of that kind,
 * so a remote endpoint beyond the participant's limits is refused; GIVE_BACK returns them. */
template <typename Data, typename Transform, typename GiveBack, typename Check>
DDS_Boolean checkRemoteEndpoint(DAVEParticipant *cp, DDS_TrustPluginHandle remote_permissions, const void *record,
                                ZIZOWorker *worker, bool reader, Transform transform, GiveBack giveBack, Check check,
                                void (*initialize)(Data *), void (*finalize)(Data *))
{
    // Shared by the reader and writer checks. The reader flag, the Data type and the functions
    // passed in have to belong together, because the untyped record is cast according to the flag
    // and the compiler cannot notice a mismatch.
    const Target t = targetOf(cp);
    if (!t.ok() || record == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    const dds::ActivityCategoryScope category(VOX_LOG_CATEGORY_SECURITY);
    const char *label = reader ? "DR" : "DW";
    const dds::ActivityScope activity(nullptr, DDS_ACTIVITY_CHECK_REMOTE_s, label);
    // The same pointer that targetOf reads as the plug-ins, seen here as the state that contains
    // the local participant's record. Its permissions handle is needed for the topic lookup below.
    const auto *state = static_cast<const DDS_DomainParticipantTrustState *>(t.participant->trust_plugins);
    /* The topic's protection decides first: an endpoint of an unprotected topic is accepted
     * without converting its record (a record beyond the pools' limits included). */
    const DAVEEndpointParameter *parameter =
            reader ? static_cast<const DISCBuiltinTopicSubscriptionData *>(record)->parameter
                   : static_cast<const DISCBuiltinTopicPublicationData *>(record)->parameter;
    const char *topicName = parameter != nullptr ? parameter->topicName : nullptr;
    DDS_DomainParticipantTrustPlugins *plugins = t.plugins;
    DDS_TopicTrustAttributes topic = {};
    // The topic rules are asked with the local participant's permissions, not with
    // remote_permissions. Those come into play only in the endpoint check further down.
    if (!DDS_DomainParticipantTrustPlugins_getTopicSecAttributes(&plugins, &topic, state->record.permissions_handle,
                                                                 topicName, worker)) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_GET_TEMPLATE, "Topic \"%s\" security attributes.\n",
                                 topicName != nullptr ? topicName : "");
        return DDS_BOOLEAN_FALSE;
    }
    // A remote reader depends on read protection, a remote writer on write protection. For a topic
    // that is write protected but not read protected, a reader returns true here while a writer
    // goes on to the check.
    if (!(reader ? topic.is_read_protected : topic.is_write_protected)) {
        return DDS_BOOLEAN_TRUE;
    }
    Data data;
    initialize(&data);
    DDS_Boolean result = DDS_BOOLEAN_FALSE;
    // The conversion can fail on content that exceeds the pool's buffers. result is then still
    // false, and the code goes on to the release below and does not return at once.
    if (!transform(&data, record, t.plugins)) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_TRANSFORM_TEMPLATE, "%s",
                                 reader ? "disc subscriptionData to dds subscriptionData.\n"
                                        : "disc PublicationBuiltinTopicData to dds PublicationBuiltinTopicData.\n");
    } else {
        Exception ex;
        // The plug-in decides with the peer's permissions, the local domain id and the converted
        // data. Only this branch can turn the result to true.
        if (check(t.AC, remote_permissions, t.participant->domain_id, &data, &ex.value)) {
            result = DDS_BOOLEAN_TRUE;
        } else {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_CONFIG_FAILURE_TEMPLATE,
                                     "Invalid remote %s configuration.%s%s\n", label,
                                     DDS_TRUST_PLUGIN_MESSAGE(ex.value));
        }
    }
    // Runs after success and failure alike. The lent buffers leave the data before finalize, so
    // pool memory is not released twice.
    giveBack(&data, t.plugins);
    finalize(&data);
    return result;
}

// checkRemoteEndpoint expects functions of the exact type void (*)(Data *). This wrapper and the
// three after it give the library calls that type, whatever those calls return.
void initializeSubscription(DDS_SubscriptionBuiltinTopicData *d)
{
    DDS_SubscriptionBuiltinTopicData_initialize(d);
}
void finalizeSubscription(DDS_SubscriptionBuiltinTopicData *d)
{
    DDS_SubscriptionBuiltinTopicData_finalize(d);
}
void initializePublication(DDS_PublicationBuiltinTopicData *d)
{
    DDS_PublicationBuiltinTopicData_initialize(d);
}
void finalizePublication(DDS_PublicationBuiltinTopicData *d)
{
    DDS_PublicationBuiltinTopicData_finalize(d);
}

}  // namespace

extern "C" {

// Binds the shared check to subscriptions: the record is read as subscription data, the buffers
// come from subscription_pool, and read protection decides whether the plug-in is asked at all.
DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardCheckRemoteDataReader(DAVEParticipant *cp,
                                                                          DDS_TrustPluginHandle remote_permissions,
                                                                          const void *subscription_record,
                                                                          ZIZOWorker *worker)
{
    return checkRemoteEndpoint<DDS_SubscriptionBuiltinTopicData>(
            cp, remote_permissions, subscription_record, worker, true,
            [](DDS_SubscriptionBuiltinTopicData *d, const void *r, DDS_DomainParticipantTrustPlugins *p) {
                // The buffers are lent from the same pool that the next lambda returns them to.
                // The two have to name the same pool.
                return DDS_SubscriptionBuiltinTopicDataTransform(d, r, p->subscription_pool) != 0;
            },
            [](DDS_SubscriptionBuiltinTopicData *d, DDS_DomainParticipantTrustPlugins *p) {
                DDS_SubscriptionBuiltinTopicDataTransform_returnBuffers(d, p->subscription_pool);
            },
            [](DDS_TrustAccessControlPlugin *AC, DDS_TrustPluginHandle h, DDS_Long domain,
               const DDS_SubscriptionBuiltinTopicData *d, DDS_TrustPluginException *ex) {
                // The reader slot has one more argument than the writer slot, which is filled with
                // a constant false here.
                return AC->check_remote_datareader(AC, h, domain, d, DDS_BOOLEAN_FALSE, ex) != 0;
            },
            initializeSubscription, finalizeSubscription);
}

// The writer's version of the check: publication record, publication_pool and write protection.
// The false argument selects the writer branches inside the shared function.
DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardCheckRemoteDataWriter(DAVEParticipant *cp,
                                                                          DDS_TrustPluginHandle remote_permissions,
                                                                          const void *publication_record,
                                                                          ZIZOWorker *worker)
{
    return checkRemoteEndpoint<DDS_PublicationBuiltinTopicData>(
            cp, remote_permissions, publication_record, worker, false,
            [](DDS_PublicationBuiltinTopicData *d, const void *r, DDS_DomainParticipantTrustPlugins *p) {
                return DDS_PublicationBuiltinTopicDataTransform(d, r, p->publication_pool) != 0;
            },
            [](DDS_PublicationBuiltinTopicData *d, DDS_DomainParticipantTrustPlugins *p) {
                DDS_PublicationBuiltinTopicDataTransform_returnBuffers(d, p->publication_pool);
            },
            [](DDS_TrustAccessControlPlugin *AC, DDS_TrustPluginHandle h, DDS_Long domain,
               const DDS_PublicationBuiltinTopicData *d, DDS_TrustPluginException *ex) {
                return AC->check_remote_datawriter(AC, h, domain, d, ex) != 0;
            },
            initializePublication, finalizePublication);
}

// Registers a local endpoint with the interceptor and returns its crypto handle, nil on any
// failure. Kind 1 means a reader and any other value a writer; the two wrappers below pass 1 and
// 2. A null properties pointer is not tested here and goes to the plug-in as it is.
DDS_TrustPluginHandle DDS_DomainParticipantTrustPlugins_forwardRegisterLocalEndpoint(
        DAVEParticipant *cp, DDS_UnsignedLong *algorithms_out, DDS_TrustPluginHandle participant_crypto,
        const DDS_PropertySeq *properties, const DDS_EndpointTrustCoreAttributes *attributes, DDS_Long kind,
        const DAVEGuid *guid, ZIZOWorker * /*worker*/)
{
    const Target t = targetOf(cp);
    if (!t.ok() || attributes == nullptr || guid == nullptr) {
        return DDS_TRUST_PLUGIN_HANDLE_NIL;
    }
    const dds::ActivityCategoryScope category(VOX_LOG_CATEGORY_SECURITY);
    const char *label = kind == 1 ? "DR" : "DW";
    const dds::ActivityScope activity(nullptr, DDS_ACTIVITY_REGISTER_s, label);
    DDS_EndpointTrustAttributes converted;
    // The plug-in expects its own attribute form, so the core's attributes are converted back.
    // This is the reverse of the step made in forwardGetEndpointAttributes.
    if (!DDS_EndpointTrustAttributes_fromSecAttributes(&converted, attributes)) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_TRANSFORM_TEMPLATE, "%s",
                                 "EndpointSecurityAttributes from presentation.");
        return DDS_TRUST_PLUGIN_HANDLE_NIL;
    }
    DDS_GUID_t endpoint;
    DDS_GUID_copy_from_pres_guid(&endpoint, guid);
    // Both words start with every bit set, so a plug-in that does not write them leaves 0xffffffff
    // in each, and that value is what the core then receives.
    DDS_EndpointTrustInterceptorAlgorithmInfo info = {0xffffffffu, 0xffffffffu};
    Exception ex;
    const DDS_TrustPluginHandle handle =
            kind == 1 ? t.I->register_local_datareader(t.I, &info, participant_crypto, properties, &converted,
                                                       &endpoint, &ex.value)
                      : t.I->register_local_datawriter(t.I, &info, participant_crypto, properties, &converted,
                                                       &endpoint, &ex.value);
    if (handle == DDS_TRUST_PLUGIN_HANDLE_NIL) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_REGISTER_TEMPLATE, "%s.%s%s\n", label,
                                 DDS_TRUST_PLUGIN_MESSAGE(ex.value));
        return handle;
    }
    // The algorithms are written only after a successful registration, so algorithms_out keeps its
    // old content on failure. A caller that does not need them passes null.
    if (algorithms_out != nullptr) {
        DDS_EndpointTrustInterceptorAlgorithmInfo_toPres(algorithms_out, &info);
    }
    return handle;
}

// Fixes the kind to 1, which gives the reader its own signature and place in the table.
DDS_TrustPluginHandle DDS_DomainParticipantTrustPlugins_forwardRegisterLocalDataReader(
        DAVEParticipant *cp, DDS_UnsignedLong *algorithms_out, DDS_TrustPluginHandle participant_crypto,
        const DDS_PropertySeq *properties, const DDS_EndpointTrustCoreAttributes *attributes, const DAVEGuid *guid,
        ZIZOWorker *worker)
{
    return DDS_DomainParticipantTrustPlugins_forwardRegisterLocalEndpoint(cp, algorithms_out, participant_crypto,
                                                                         properties, attributes, 1, guid, worker);
}

// Fixes the kind to 2. The general function is not in the table itself, so the core reaches it
// only through these two.
DDS_TrustPluginHandle DDS_DomainParticipantTrustPlugins_forwardRegisterLocalDataWriter(
        DAVEParticipant *cp, DDS_UnsignedLong *algorithms_out, DDS_TrustPluginHandle participant_crypto,
        const DDS_PropertySeq *properties, const DDS_EndpointTrustCoreAttributes *attributes, const DAVEGuid *guid,
        ZIZOWorker *worker)
{
    return DDS_DomainParticipantTrustPlugins_forwardRegisterLocalEndpoint(cp, algorithms_out, participant_crypto,
                                                                         properties, attributes, 2, guid, worker);
}

// Here kind describes the remote endpoint: 2 registers a remote writer and any other value a
// remote reader. The local handle therefore belongs to the opposite sort, a local reader for kind
// 2.
DDS_TrustPluginHandle DDS_DomainParticipantTrustPlugins_forwardRegisterMatchedRemoteEndpoint(
        DAVEParticipant *cp, DDS_Long kind, DDS_TrustPluginHandle local_endpoint_crypto,
        DDS_TrustPluginHandle remote_participant_crypto, DDS_TrustPluginHandle shared_secret, ZIZOWorker * /*worker*/)
{
    const Target t = targetOf(cp);
    if (!t.ok()) {
        return DDS_TRUST_PLUGIN_HANDLE_NIL;
    }
    Exception ex;
    const DDS_TrustPluginHandle handle =
            kind == 2 ? t.I->register_matched_remote_datawriter(t.I, local_endpoint_crypto, remote_participant_crypto,
                                                                shared_secret, &ex.value)
                      : t.I->register_matched_remote_datareader(t.I, local_endpoint_crypto, remote_participant_crypto,
                                                                shared_secret, &ex.value);
    if (handle == DDS_TRUST_PLUGIN_HANDLE_NIL) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_REGISTER_TEMPLATE, "Matched remote %s.%s%s\n",
                                 kind == 2 ? "DW" : "DR", DDS_TRUST_PLUGIN_MESSAGE(ex.value));
    }
    return handle;
}

// kind again names the far side, as in the registration above: 2 stands for a remote writer and so
// asks the slot for a local reader's match. In forwardRegisterLocalEndpoint the same number means
// a local writer, so the two must not be mixed up. The two unused arguments of the slot are passed
// as null.
DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardCheckMatchPermissions(DAVEParticipant *cp, DDS_Long kind, void *a,
                                                                          void *b, ZIZOWorker * /*worker*/)
{
    const Target t = targetOf(cp);
    if (!t.ok()) {
        return DDS_BOOLEAN_FALSE;
    }
    Exception ex;
    const bool ok = kind == 2 ? t.AC->check_local_datareader_match(t.AC, a, b, nullptr, nullptr, &ex.value) != 0
                              : t.AC->check_local_datawriter_match(t.AC, a, b, nullptr, nullptr, &ex.value) != 0;
    if (!ok) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_INCOMPATIBLE_QOS_TEMPLATE,
                                 "Permissions of local and remote endpoints.%s%s\n", DDS_TRUST_PLUGIN_MESSAGE(ex.value));
    }
    return ok ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Makes the forwarders that hand a peer's received crypto tokens to the interceptor. The two
// handles change places: the forwarder takes first and then second, the slot is called with second
// before first. A new use of the macro has to keep to the core's argument order and not to that of
// the slot.
#define DDS_TRUST_FORWARD_SET_REMOTE(NAME, SLOT, FORMAT, LABEL)                                                   \
    DDS_Boolean DDS_DomainParticipantTrustPlugins_forward##NAME(                                                  \
            DAVEParticipant *cp, DDS_TrustPluginHandle first, DDS_TrustPluginHandle second,                        \
            const DDS_ParticipantGenericMessage *message, ZIZOWorker * /*worker*/)                                \
    {                                                                                                            \
        const Target t = targetOf(cp);                                                                           \
        if (!t.ok() || message == nullptr) {                                                                     \
            return DDS_BOOLEAN_FALSE;                                                                            \
        }                                                                                                        \
        Exception ex;                                                                                            \
        if (!t.I->SLOT(t.I, second, first, &message->message_data, &ex.value)) {                                 \
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_SET_TEMPLATE, FORMAT, LABEL,          \
                                     DDS_TRUST_PLUGIN_MESSAGE(ex.value));                                        \
            return DDS_BOOLEAN_FALSE;                                                                            \
        }                                                                                                        \
        return DDS_BOOLEAN_TRUE;                                                                                 \
    }

// Participant, writer and reader states use separate slots but share one signature. The sequence
// inside the message is passed by address, so the tokens remain the caller's.
DDS_TRUST_FORWARD_SET_REMOTE(SetRemoteParticipantInterceptorState, set_remote_participant_interceptor_state,
                             "Remote %s interceptor state.%s%s\n", "DP")
DDS_TRUST_FORWARD_SET_REMOTE(SetRemoteDataWriterInterceptorState, set_remote_datawriter_interceptor_state,
                             "Remote %s interceptor state.%s%s\n", "DW")
DDS_TRUST_FORWARD_SET_REMOTE(SetRemoteDataReaderInterceptorState, set_remote_datareader_interceptor_state,
                             "Remote %s interceptor state.%s%s.\n", "DR")

DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardAssertLocalEndpointInterceptorState(
        DAVEParticipant *cp, DDS_ParticipantGenericMessage *message, DDS_TrustPluginHandle local_crypto,
        DDS_TrustPluginHandle remote_crypto, const DAVEGuid *local_guid, const DAVEGuid *remote_guid,
        ZIZOWorker *worker)
{
    // Makes or refreshes the message that takes a local endpoint's crypto tokens to a matched
    // remote endpoint. The message comes from the caller and stays the caller's on every result.
    const Target t = targetOf(cp);
    if (!t.ok() || message == nullptr || local_guid == nullptr || remote_guid == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    // The local GUID decides the direction. An id that is not of a writer kind is treated as a
    // reader, both for the class id and for the slot that creates the tokens.
    const bool writer = isWriterKind(local_guid->value[3]);
    // The message is addressed to the participant behind the remote endpoint, so only the prefix
    // is used: {a, b, c, x} becomes {a, b, c, 0x000001c1}. The full remote GUID goes into the
    // destination endpoint key below.
    const DDS_GUID_t remoteParticipant = remoteGuid(remote_guid->value);
    if (!DDS_DomainParticipantTrustPluginsForwarderHelper_populateInterceptorStateSample(message, cp, &remoteParticipant,
                                                                                        worker)) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_POPULATE_TEMPLATE, "%s", "Interceptor state.\n");
        return DDS_BOOLEAN_FALSE;
    }
    DDS_GUID_copy_from_pres_guid(&message->source_endpoint_key, local_guid);
    DDS_GUID_copy_from_pres_guid(&message->destination_endpoint_key, remote_guid);
    message->message_class_id = const_cast<char *>(DDS_DomainParticipantTrustPluginsChannel_classIdOf(writer ? DDS_TRUST_MESSAGE_KIND_DATAWRITER_CRYPTO_TOKENS
                                                                     : DDS_TRUST_MESSAGE_KIND_DATAREADER_CRYPTO_TOKENS));
    // Tokens that are already in the message are kept. A repeated call then renews only the
    // addressing and does not ask the plug-in to create a second set.
    if (DDS_DataHolderSeq_get_length(&message->message_data) > 0) {
        return DDS_BOOLEAN_TRUE;
    }
    Exception ex;
    // The interceptor fills the empty sequence with the tokens for this pair of local and remote
    // handles. The handles have to be of the sort that the local GUID indicated.
    const bool ok = writer ? t.I->create_local_datawriter_interceptor_state(t.I, &message->message_data, local_crypto,
                                                                            remote_crypto, &ex.value) != 0
                           : t.I->create_local_datareader_interceptor_state(t.I, &message->message_data, local_crypto,
                                                                            remote_crypto, &ex.value) != 0;
    if (!ok) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_CREATE_TEMPLATE,
                                 "Local interceptor state function: %s.%s%s\n",
                                 writer ? "create_local_datawriter_interceptor_state"
                                        : "create_local_datareader_interceptor_state",
                                 DDS_TRUST_PLUGIN_MESSAGE(ex.value));
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// ---- Transformations -------------------------------------------------------------------------------

DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardTransformOutgoingDataWriterSubmessage(
        DAVEParticipant *cp, void *a, void *b, DDS_Long value, void *c, void *d, ZIZOWorker *worker)
{
    // The opaque arguments go to the interceptor in the order received, with the worker added.
    // Failures in outgoing transformations are logged as exceptions, because the content comes
    // from this participant.
    const Target t = targetOf(cp);
    if (!t.ok()) {
        return DDS_BOOLEAN_FALSE;
    }
    Exception ex;
    return reported(__func__, t.I->transform_outgoing_datawriter_submessage(t.I, a, b, value, c, d, worker, &ex.value),
                    ex, VOX_LOG_FAILED_TO_TRANSFORM_TEMPLATE, "Outgoing %s submessage.%s%s\n", "DW");
}

// The reader's counterpart, which differs from the writer's only in the slot and the log label.
DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardTransformOutgoingDataReaderSubmessage(
        DAVEParticipant *cp, void *a, void *b, DDS_Long value, void *c, void *d, ZIZOWorker *worker)
{
    const Target t = targetOf(cp);
    if (!t.ok()) {
        return DDS_BOOLEAN_FALSE;
    }
    Exception ex;
    return reported(__func__, t.I->transform_outgoing_datareader_submessage(t.I, a, b, value, c, d, worker, &ex.value),
                    ex, VOX_LOG_FAILED_TO_TRANSFORM_TEMPLATE, "Outgoing %s submessage.%s%s\n", "DR");
}

// Works on a whole RTPS message instead of a submessage and takes one more flag.
DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardTransformOutgoingRtpsMessage(DAVEParticipant *cp, void *a,
                                                                                 void *b, DDS_Long value, void *c,
                                                                                 void *d, DDS_Boolean flag,
                                                                                 ZIZOWorker *worker)
{
    // The flag is reduced to one of the two boolean constants before it reaches the plug-in, so
    // any non-zero value from the core counts as true there.
    const Target t = targetOf(cp);
    if (!t.ok()) {
        return DDS_BOOLEAN_FALSE;
    }
    Exception ex;
    return reported(__func__,
                    t.I->transform_outgoing_rtps_message(
                            t.I, a, b, value, c, d, flag ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE, worker, &ex.value),
                    ex, VOX_LOG_FAILED_TO_TRANSFORM_TEMPLATE, "Outgoing RTPS message.%s%s\n");
}

// Makes the forwarders for received data. They do not use reported, because a failure here is
// caused by what arrived from a peer and is therefore logged at the remote level, not as an
// exception of this participant. The variadic part has to supply exactly the %s arguments that the
// format has before its closing %s%s.
#define DDS_TRUST_FORWARD_INCOMING(NAME, SLOT, FORMAT, ...)                                                      \
    DDS_Boolean DDS_DomainParticipantTrustPlugins_forward##NAME(DAVEParticipant *cp, void *a, void *b, void *c,  \
                                                               void *d, ZIZOWorker *worker)                     \
    {                                                                                                           \
        const Target t = targetOf(cp);                                                                          \
        if (!t.ok()) {                                                                                          \
            return DDS_BOOLEAN_FALSE;                                                                           \
        }                                                                                                       \
        Exception ex;                                                                                           \
        if (!t.I->SLOT(t.I, a, b, c, d, worker, &ex.value)) {                                                   \
            DDSLog_messageTemplate(VOX_LOG_BIT_REMOTE, DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_TRANSFORM_TEMPLATE,  \
                                   FORMAT, ##__VA_ARGS__, DDS_TRUST_PLUGIN_MESSAGE(ex.value));                  \
            return DDS_BOOLEAN_FALSE;                                                                           \
        }                                                                                                       \
        return DDS_BOOLEAN_TRUE;                                                                                \
    }

// The whole message needs no extra format argument, while the two submessage forms each pass a
// label; the ## in the macro removes the spare comma in the first case.
DDS_TRUST_FORWARD_INCOMING(TransformIncomingRtpsMessage, transform_incoming_rtps_message,
                           "Incoming RTPS message.%s%s\n")
DDS_TRUST_FORWARD_INCOMING(TransformIncomingDataWriterSubmessage, transform_incoming_datawriter_submessage,
                           "Incoming %s message.%s%s\n", "DW")
DDS_TRUST_FORWARD_INCOMING(TransformIncomingDataReaderSubmessage, transform_incoming_datareader_submessage,
                           "Incoming %s message.%s%s\n", "DR")

DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardPreprocessInterceptorSubmsg(DAVEParticipant *cp,
                                                                                DDS_Long *category, void *a, void *b,
                                                                                void *c, void *d, void *e,
                                                                                ZIZOWorker *worker)
{
    // Asks the interceptor what sort of secure submessage has arrived and translates its numbering
    // into the core's. The core uses the answer to choose the next transformation, so an unknown
    // category has to end as false.
    const Target t = targetOf(cp);
    if (!t.ok() || category == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    // The plug-in writes to a local variable, so *category is not changed when the call itself
    // fails.
    DDS_Long pluginCategory = 0;
    Exception ex;
    if (!t.I->preprocess_interceptor_submsg(t.I, &pluginCategory, a, b, c, d, e, worker, &ex.value)) {
        DDSLog_messageTemplate(VOX_LOG_BIT_REMOTE, DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_PREPROCESS_TEMPLATE,
                               "Interceptor submessage.%s%s\n", DDS_TRUST_PLUGIN_MESSAGE(ex.value));
        return DDS_BOOLEAN_FALSE;
    }
    // The numbers differ on both sides: the plug-in's 2 stays 2, its 3 becomes 1, and anything
    // else becomes 0 with a false result. A plug-in that succeeds without writing the category
    // leaves 0 and so ends in that last branch.
    if (pluginCategory == 2) {
        *category = 2;
    } else if (pluginCategory == 3) {
        *category = 1;
    } else {
        *category = 0;
        DDSLog_messageTemplate(VOX_LOG_BIT_REMOTE, DDS_TRUST_SUBMODULE, VOX_LOG_NOT_SUPPORTED_TEMPLATE, "%s",
                               "Unknown SecureSubmessageCategory.\n");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Without a suite the size comes back unchanged, as nothing will be added to the sample. Otherwise
// the plug-in's number is returned as it is, and its exception is not logged.
DDS_Long DDS_DomainParticipantTrustPlugins_forwardGetTransformedOutgoingSerializedSampleSize(DAVEParticipant *cp,
                                                                                            DDS_Long size)
{
    const Target t = targetOf(cp);
    if (!t.ok()) {
        return size;
    }
    Exception ex;
    return t.I->get_transformed_outgoing_serialized_sample_size(t.I, size, &ex.value);
}

// The output buffer stands before the input in both the forwarder and the slot. The writer handle
// alone is enough here, since the local writer protects the data for its readers.
DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardTransformOutgoingSerializedData(
        DAVEParticipant *cp, DDS_TrustBuffer *out, const DDS_TrustBuffer *in, DDS_Long value,
        DDS_TrustPluginHandle writer, ZIZOWorker *worker)
{
    const Target t = targetOf(cp);
    if (!t.ok()) {
        return DDS_BOOLEAN_FALSE;
    }
    Exception ex;
    return reported(__func__, t.I->transform_outgoing_serialized_data(t.I, out, in, value, writer, worker, &ex.value),
                    ex, VOX_LOG_FAILED_TO_TRANSFORM_TEMPLATE, "Outgoing serialized data.%s%s\n");
}

// Needs both the local reader's and the remote writer's handles, in that order. Unlike the
// incoming message and submessage forwarders, this one reports a failure as an exception.
DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardTransformIncomingSerializedData(
        DAVEParticipant *cp, DDS_TrustBuffer *out, const DDS_TrustBuffer *in, DDS_TrustPluginHandle reader,
        DDS_TrustPluginHandle writer, ZIZOWorker *worker)
{
    const Target t = targetOf(cp);
    if (!t.ok()) {
        return DDS_BOOLEAN_FALSE;
    }
    Exception ex;
    return reported(__func__, t.I->transform_incoming_serialized_data(t.I, out, in, reader, writer, worker, &ex.value),
                    ex, VOX_LOG_FAILED_TO_TRANSFORM_TEMPLATE, "Incoming serialized data.%s%s.\n");
}

// Gives the interceptor existing tokens for a local writer. No remote handle is involved, in
// contrast to the macro-made forwarders for a peer's state.
DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardSetLocalDataWriterInterceptorState(
        DAVEParticipant *cp, DDS_TrustPluginHandle writer, const DDS_ParticipantGenericMessage *message,
        ZIZOWorker * /*worker*/)
{
    const Target t = targetOf(cp);
    if (!t.ok() || message == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    Exception ex;
    return reported(__func__,
                    t.I->set_local_datawriter_interceptor_state(t.I, writer, &message->message_data, &ex.value), ex,
                    VOX_LOG_FAILED_TO_SET_TEMPLATE, "Local %s interceptor state.%s%s.\n", "DW");
}

// Passes the sequence by address and non-const, so the interceptor can change the tokens in place
// before the message goes out.
DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardTransformOutgoingLocalDataWriterInterceptorState(
        DAVEParticipant *cp, DDS_TrustPluginHandle writer, DDS_ParticipantGenericMessage *message, void *value,
        ZIZOWorker *worker)
{
    const Target t = targetOf(cp);
    if (!t.ok() || message == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    Exception ex;
    return reported(__func__,
                    t.I->transform_outgoing_local_datawriter_interceptor_state(t.I, writer, &message->message_data,
                                                                               value, worker, &ex.value),
                    ex, VOX_LOG_FAILED_TO_TRANSFORM_TEMPLATE, "Outgoing local %s interceptor state.%s%s\n", "DW");
}

// The reverse of the function above: it takes the same arguments and works on the same sequence in
// place.
DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardTransformIncomingLocalDataWriterInterceptorState(
        DAVEParticipant *cp, DDS_TrustPluginHandle writer, DDS_ParticipantGenericMessage *message, void *value,
        ZIZOWorker *worker)
{
    const Target t = targetOf(cp);
    if (!t.ok() || message == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    Exception ex;
    return reported(__func__,
                    t.I->transform_incoming_local_datawriter_interceptor_state(t.I, writer, &message->message_data,
                                                                               value, worker, &ex.value),
                    ex, VOX_LOG_FAILED_TO_TRANSFORM_TEMPLATE, "Incoming local %s interceptor state.%s%s\n", "DW");
}

// ---- Key revisions ---------------------------------------------------------------------------------

DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardCreateLocalKeyRevision(
        DAVEParticipant *cp, DDS_UnsignedLong *revision, DDS_ParticipantGenericMessage **latest,
        DDS_ParticipantGenericMessage **all, DDS_UnsignedLong value, DDS_TrustPluginHandle crypto, ZIZOWorker *worker)
{
    // Creates a new key revision of the local participant and fills two messages with its tokens,
    // one for the latest revision and one for all. A message the caller already holds is filled
    // directly; a missing one is taken from the channel and handed over only if it ends up with
    // tokens.
    const Target t = targetOf(cp);
    if (!t.ok() || revision == nullptr || latest == nullptr || all == nullptr ||
        t.I->create_local_key_revision == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    const dds::ActivityCategoryScope category(VOX_LOG_CATEGORY_SECURITY);
    const dds::ActivityScope activity(nullptr, DDS_ACTIVITY_GET_SEC_STATE);
    const DDS_GUID_t everyone = DDS_GUID_ZERO;
    // Three arrays keep the roles apart. taken lists what this call drew from the channel and has
    // to hand over or return, slots says where the caller wants it, and use is what the plug-in
    // fills. A message brought by the caller is in use but not in taken, so the cleanup does not
    // touch it.
    DDS_ParticipantGenericMessage *taken[2] = {nullptr, nullptr};
    DDS_ParticipantGenericMessage **slots[2] = {latest, all};
    const char *labels[2] = {"Sample for the latest key revision.\n", "Sample for all key revisions.\n"};
    const DDS_Long kinds[2] = {DDS_TRUST_MESSAGE_KIND_KEY_REVISION_LATEST, DDS_TRUST_MESSAGE_KIND_KEY_REVISION_ALL};
    bool ok = true;
    DDS_ParticipantGenericMessage *use[2] = {*latest, *all};
    // ok in the condition stops the loop once the first message has failed, so the second is not
    // taken for nothing. Both messages have to be ready before the revision is created.
    for (int i = 0; i < 2 && ok; ++i) {
        if (use[i] != nullptr) {
            continue;
        }
        taken[i] = takeMessage(t, kinds[i], worker);
        if (taken[i] == nullptr) {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s", labels[i]);
            ok = false;
        } else if (!DDS_DomainParticipantTrustPluginsForwarderHelper_populateInterceptorStateSample(taken[i], cp,
                                                                                                   &everyone, worker)) {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_POPULATE_TEMPLATE, "%s", labels[i]);
            ok = false;
        } else {
            // The channel gives messages of these two kinds the class id UNKNOWN, so it has to be
            // set here. The message does not own the constant.
            taken[i]->message_class_id = const_cast<char *>("dds.sec.key_revision_tokens");
            use[i] = taken[i];
        }
    }
    if (ok) {
        Exception ex;
        // The revision has to exist before tokens can be made for it, hence the separate step with
        // its own Exception.
        if (!t.I->create_local_key_revision(t.I, revision, crypto, &ex.value)) {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_CREATE_TEMPLATE,
                                     "Local %s key revision.%s%s.\n", kDp, DDS_TRUST_PLUGIN_MESSAGE(ex.value));
            ok = false;
        }
    }
    if (ok) {
        Exception ex;
        // The first sequence gets the tokens for the latest revision and the second those for all
        // revisions. They follow the order of the arrays, so swapping an entry above would send
        // the wrong tokens under each name.
        if (!t.I->create_local_key_revision_tokens(t.I, &use[0]->message_data, &use[1]->message_data, value, crypto,
                                                   &ex.value)) {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_CREATE_TEMPLATE,
                                     "Local %s key revision tokens.%s%s.\n", kDp, DDS_TRUST_PLUGIN_MESSAGE(ex.value));
            ok = false;
        }
    }
    for (int i = 0; i < 2; ++i) {
        // Decides separately for each message. If the caller brought the second and the first got
        // a token, *latest receives the new message, and the second turn calls giveMessage with
        // null, which does nothing. A message left without tokens goes back even though the call
        // succeeds, and the caller's pointer stays null.
        if (ok && taken[i] != nullptr && DDS_DataHolderSeq_get_length(&taken[i]->message_data) > 0) {
            *slots[i] = taken[i];
        } else {
            giveMessage(t, kinds[i], taken[i], worker);
        }
    }
    return ok ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardSetRemoteKeyRevisionTokens(
        DAVEParticipant *cp, DDS_TrustPluginHandle remote_crypto, const DDS_ParticipantGenericMessage *message,
        ZIZOWorker * /*worker*/)
{
    // Hands a peer's key-revision tokens to the interceptor. An interceptor without the slot has
    // no use for them, and the call succeeds.
    const Target t = targetOf(cp);
    if (!t.ok() || message == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (t.I->set_remote_key_revision_tokens == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    const dds::ActivityCategoryScope category(VOX_LOG_CATEGORY_SECURITY);
    const dds::ActivityScope activity(nullptr, DDS_ACTIVITY_SET_SEC_STATE);
    Exception ex;
    // The second argument is passed as null: this forwarder has no local handle to offer, only
    // that of the remote participant.
    if (!t.I->set_remote_key_revision_tokens(t.I, nullptr, remote_crypto, &message->message_data, &ex.value)) {
        DAVEGuid source;
        DDS_GUID_copy_to_pres_guid(&message->message_identity.source_guid, &source);
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_SET_TEMPLATE,
                                 "Remote %s (GUID: 0x%08X,0x%08X,0x%08X:0x%08X) key revision tokens.%s%s\n", kDp,
                                 source.value[0], source.value[1], source.value[2], source.value[3],
                                 DDS_TRUST_PLUGIN_MESSAGE(ex.value));
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// The second half of a revision change: creating the revision and its tokens does not put it to
// use, this call does. Without the slot it answers true, although creation without its own slot
// fails.
DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardActivateLocalKeyRevision(DAVEParticipant *cp,
                                                                             DDS_TrustPluginHandle crypto,
                                                                             DDS_UnsignedLong revision,
                                                                             ZIZOWorker * /*worker*/)
{
    const Target t = targetOf(cp);
    if (!t.ok()) {
        return DDS_BOOLEAN_FALSE;
    }
    if (t.I->activate_local_key_revision == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    const dds::ActivityCategoryScope category(VOX_LOG_CATEGORY_SECURITY);
    const dds::ActivityScope activity(nullptr, DDS_ACTIVITY_ACTIVATE_SEC_STATE);
    Exception ex;
    return reported(__func__, t.I->activate_local_key_revision(t.I, crypto, revision, &ex.value), ex,
                    VOX_LOG_FAILED_TO_CREATE_TEMPLATE, "Local %s key revision.%s%s.\n", kDp);
}

// A missing slot is a failure here and is not logged, so the false result is the caller's only
// sign. The caller must not go on with the old data as if it had been transformed again.
DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardRetransformOutgoingSerializedData(DAVEParticipant *cp, void *a,
                                                                                      void *b, void *c,
                                                                                      ZIZOWorker *worker)
{
    const Target t = targetOf(cp);
    if (!t.ok() || t.I->retransform_outgoing_serialized_data == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    Exception ex;
    return reported(__func__, t.I->retransform_outgoing_serialized_data(t.I, a, b, c, worker, &ex.value), ex,
                    VOX_LOG_FAILED_TO_TRANSFORM_TEMPLATE, "Outgoing serialized data.%s%s\n");
}

// Unlike the plain form above, a missing slot is logged as a configuration failure before the call
// returns false.
DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardRetransformOutgoingSerializedDataFromDurableWriterHistory(
        DAVEParticipant *cp, void *a, void *b, void *c, const DDS_ParticipantGenericMessage *message, DDS_Boolean flag,
        ZIZOWorker *worker)
{
    const Target t = targetOf(cp);
    if (!t.ok()) {
        return DDS_BOOLEAN_FALSE;
    }
    if (t.I->retransform_outgoing_serialized_data_from_durable_writer_history == nullptr) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_CONFIG_FAILURE_TEMPLATE, "%s",
                                 "Trust plugins retransform_outgoing_serialized_data_from_durable_writer_history "
                                 "function is not set.");
        return DDS_BOOLEAN_FALSE;
    }
    Exception ex;
    // The message is optional: without one the plug-in gets a null sequence. The conditional is
    // needed because the address of a member must not be formed from a null message.
    return reported(__func__,
                    t.I->retransform_outgoing_serialized_data_from_durable_writer_history(
                            t.I, a, b, c, message != nullptr ? &message->message_data : nullptr,
                            flag ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE, worker, &ex.value),
                    ex, VOX_LOG_FAILED_TO_TRANSFORM_TEMPLATE,
                    "retransform outgoing serialized data from durable writer history.%s%s\n");
}

// ---- The transport table ---------------------------------------------------------------------------

DDS_UnsignedLong DDS_TransportDomainParticipantTrustPlugins_forwardGetTransformedOutgoingMessageSize(
        DDS_DomainParticipant *participant, DDS_Long size)
{
    // The transport functions receive the facade participant directly, so they do not use targetOf
    // and do the null tests themselves. Without plug-ins, or without the slot, the size comes back
    // unchanged, only cast to the unsigned type.
    auto *plugins = participant != nullptr ? static_cast<DDS_DomainParticipantTrustPlugins *>(participant->trust_plugins)
                                           : nullptr;
    DDS_TrustPluginSuite *suite = plugins != nullptr ? plugins->suite : nullptr;
    if (suite == nullptr ||
        suite->interceptor.get_transformed_rtps_message_with_preshared_secret_max_serialized_size == nullptr) {
        return static_cast<DDS_UnsignedLong>(size);
    }
    Exception ex;
    return suite->interceptor.get_transformed_rtps_message_with_preshared_secret_max_serialized_size(
            &suite->interceptor, size, &ex.value);
}

// Transforms a complete RTPS message on behalf of the transport, which passes no worker of its
// own. The worker is therefore taken from the participant, and without one the call fails.
DDS_Boolean DDS_TransportDomainParticipantTrustPlugins_forwardTransformOutgoingMessage(
        DDS_DomainParticipant *participant, void *a, void *b, DDS_Long value)
{
    ZIZOWorker *worker = participant != nullptr ? DDS_DomainParticipant_get_workerI(participant) : nullptr;
    if (worker == nullptr) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s", "worker.\n");
        return DDS_BOOLEAN_FALSE;
    }
    // A null participant has given a null worker and has already returned, so participant can be
    // used here without a test of its own.
    auto *plugins = static_cast<DDS_DomainParticipantTrustPlugins *>(participant->trust_plugins);
    DDS_TrustPluginSuite *suite = plugins != nullptr ? plugins->suite : nullptr;
    if (suite == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_TrustInterceptorPlugin *I = &suite->interceptor;
    Exception ex;
    // The slot of the second branch is optional and is tested before the call. If it is missing,
    // ok is false, and the log line is written with an exception that no plug-in has filled.
    const bool ok = plugins->preshared_secret
                            ? I->transform_outgoing_rtps_message(I, a, b, value, nullptr, nullptr, DDS_BOOLEAN_TRUE,
                                                                 worker, &ex.value) != 0
                            : I->transform_outgoing_rtps_message_with_preshared_secret != nullptr &&
                                      I->transform_outgoing_rtps_message_with_preshared_secret(
                                              I, a, b, value, nullptr, nullptr, DDS_BOOLEAN_TRUE, worker, &ex.value) != 0;
    if (!ok) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_TRANSFORM_TEMPLATE,
                                 "Outgoing RTPS message with preshared secret.%s%s\n", DDS_TRUST_PLUGIN_MESSAGE(ex.value));
    }
    return ok ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// The receiving side, with the same way to worker and suite as the outgoing function.
DDS_Boolean DDS_TransportDomainParticipantTrustPlugins_forwardTransformIncomingMessage(
        DDS_DomainParticipant *participant, void *a, void *b)
{
    ZIZOWorker *worker = participant != nullptr ? DDS_DomainParticipant_get_workerI(participant) : nullptr;
    if (worker == nullptr) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s", "worker.\n");
        return DDS_BOOLEAN_FALSE;
    }
    auto *plugins = static_cast<DDS_DomainParticipantTrustPlugins *>(participant->trust_plugins);
    DDS_TrustPluginSuite *suite = plugins != nullptr ? plugins->suite : nullptr;
    if (suite == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_TrustInterceptorPlugin *I = &suite->interceptor;
    Exception ex;
    const bool ok = plugins->preshared_secret
                            ? I->transform_incoming_rtps_message(I, a, b, nullptr, nullptr, worker, &ex.value) != 0
                            : I->transform_incoming_rtps_message_with_preshared_secret != nullptr &&
                                      I->transform_incoming_rtps_message_with_preshared_secret(I, a, b, nullptr, nullptr,
                                                                                              worker, &ex.value) != 0;
    // Logged as an exception, whereas the macro-made incoming forwarders use the remote level.
    if (!ok) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_TRANSFORM_TEMPLATE,
                                 "Incoming RTPS message with preshared secret.%s%s\n", DDS_TRUST_PLUGIN_MESSAGE(ex.value));
    }
    return ok ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// ---- The tables ------------------------------------------------------------------------------------

#define DDS_TRUST_SLOT(F) reinterpret_cast<DDS_TrustForwarderFunction>(&DDS_DomainParticipantTrustPlugins_forward##F)

// The position in this list is the contract with the core, which finds a function by its index:
// Log has to stay at 5 and PopulateIdentityStateSample at 10. The casts remove the signatures, so
// the compiler notices neither a swapped entry nor a changed parameter list. Each entry has to be
// cast back to its own type before it is called.
const DDS_DomainParticipantTrustPluginsForwarder DDS_DOMAIN_PARTICIPANT_TRUST_PLUGINS_FORWARDER = {{
        DDS_TRUST_SLOT(ReturnIdentityHandle),
        DDS_TRUST_SLOT(ReturnIdentityToken),
        DDS_TRUST_SLOT(ReturnPermissionsHandle),
        DDS_TRUST_SLOT(ReturnPermissionsToken),
        DDS_TRUST_SLOT(UnregisterParticipant),
        DDS_TRUST_SLOT(Log),
        DDS_TRUST_SLOT(GetPreAuthenticatedRemoteParticipantSecurityState),
        DDS_TRUST_SLOT(ReturnHandshakeHandle),
        DDS_TRUST_SLOT(GetAuthenticatedRemoteParticipantSecurityState),
        DDS_TRUST_SLOT(CheckUpdatedRemoteParticipantAccess),
        DDS_TRUST_SLOT(PopulateIdentityStateSample),
        DDS_TRUST_SLOT(ReturnSharedSecretHandle),
        DDS_TRUST_SLOT(SetLocalParticipantTrustedState),
        DDS_TRUST_SLOT(VerifyRemoteParticipantTrustedState),
        DDS_TRUST_SLOT(ValidateIdentityStatus),
        DDS_TRUST_SLOT(GetMaxPrivateSignatureSize),
        DDS_TRUST_SLOT(PrivateSign),
        DDS_TRUST_SLOT(VerifyPrivateSignature),
        DDS_TRUST_SLOT(GetSubjectNameString),
        DDS_TRUST_SLOT(GetTopicAttributes),
        DDS_TRUST_SLOT(GetEndpointAttributes),
        DDS_TRUST_SLOT(ReturnEndpointAttributes),
        DDS_TRUST_SLOT(PreunregisterDataReader),
        DDS_TRUST_SLOT(PreunregisterDataWriter),
        DDS_TRUST_SLOT(UnregisterDataReader),
        DDS_TRUST_SLOT(UnregisterDataWriter),
        DDS_TRUST_SLOT(CheckRemoteDataReader),
        DDS_TRUST_SLOT(CheckRemoteDataWriter),
        DDS_TRUST_SLOT(BeginHandshakeReply),
        DDS_TRUST_SLOT(ProcessHandshake),
        DDS_TRUST_SLOT(RegisterLocalDataReader),
        DDS_TRUST_SLOT(RegisterLocalDataWriter),
        DDS_TRUST_SLOT(RegisterMatchedRemoteEndpoint),
        DDS_TRUST_SLOT(CheckMatchPermissions),
        DDS_TRUST_SLOT(SetRemoteParticipantInterceptorState),
        DDS_TRUST_SLOT(SetRemoteDataWriterInterceptorState),
        DDS_TRUST_SLOT(SetRemoteDataReaderInterceptorState),
        DDS_TRUST_SLOT(AssertLocalEndpointInterceptorState),
        DDS_TRUST_SLOT(TransformOutgoingDataWriterSubmessage),
        DDS_TRUST_SLOT(TransformOutgoingDataReaderSubmessage),
        DDS_TRUST_SLOT(TransformOutgoingRtpsMessage),
        DDS_TRUST_SLOT(TransformIncomingRtpsMessage),
        DDS_TRUST_SLOT(PreprocessInterceptorSubmsg),
        DDS_TRUST_SLOT(TransformIncomingDataWriterSubmessage),
        DDS_TRUST_SLOT(TransformIncomingDataReaderSubmessage),
        DDS_TRUST_SLOT(GetTransformedOutgoingSerializedSampleSize),
        DDS_TRUST_SLOT(TransformOutgoingSerializedData),
        DDS_TRUST_SLOT(TransformIncomingSerializedData),
        DDS_TRUST_SLOT(SetLocalDataWriterInterceptorState),
        DDS_TRUST_SLOT(TransformOutgoingLocalDataWriterInterceptorState),
        DDS_TRUST_SLOT(TransformIncomingLocalDataWriterInterceptorState),
        DDS_TRUST_SLOT(CreateLocalKeyRevision),
        DDS_TRUST_SLOT(SetRemoteKeyRevisionTokens),
        DDS_TRUST_SLOT(ActivateLocalKeyRevision),
        DDS_TRUST_SLOT(RetransformOutgoingSerializedData),
        DDS_TRUST_SLOT(RetransformOutgoingSerializedDataFromDurableWriterHistory),
        DDS_TRUST_SLOT(SetRemoteIdentityCredentialToken),
}};

// The same rule of position and cast applies here: size first, then outgoing, then incoming. These
// functions take the facade participant as their first argument, so they cannot trade places with
// entries of the table above.
const DDS_TransportDomainParticipantTrustPluginsForwarder DDS_TRANSPORT_DOMAIN_PARTICIPANT_TRUST_PLUGINS_FORWARDER = {{
        reinterpret_cast<DDS_TrustForwarderFunction>(
                &DDS_TransportDomainParticipantTrustPlugins_forwardGetTransformedOutgoingMessageSize),
        reinterpret_cast<DDS_TrustForwarderFunction>(
                &DDS_TransportDomainParticipantTrustPlugins_forwardTransformOutgoingMessage),
        reinterpret_cast<DDS_TrustForwarderFunction>(
                &DDS_TransportDomainParticipantTrustPlugins_forwardTransformIncomingMessage),
}};

}  // extern "C"
