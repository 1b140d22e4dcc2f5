/* A participant's security: loading its plug-ins and setting up the local security state while it
 * is built, giving them back when it goes, handing changed properties to them, and the accessors
 * through which endpoints and the core reach them. */
#include "security/dds_c_domain_participant_security.h"

#include <cstring>
#include <new>

#include "common/dds_c_domain_participant_globals.h"
#include "dave/participant/dave_participant.h"
#include "dave/common/dave_types.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_domain_participant_record.h"
#include "redevadi/domain/dds_c_domain_participant_qos.h"
#include "redevadi/publication/dds_c_publisher.h"
#include "redevadi/publication/dds_c_publisher_qos.h"
#include "redevadi/subscription/dds_c_subscriber.h"
#include "redevadi/subscription/dds_c_subscriber_qos.h"
#include "redevadi/security/dds_c_trust_plugins_forwarder.h"
#include "security/dds_c_trust_engine.h"
#include "security/dds_c_trust_plugins_channel.h"

namespace {

// The participant's trust_plugins slot holds the whole trust state, not just the plug-in adapter.
// A null participant and a participant without security both give null, so callers need only one
// test.
DDS_DomainParticipantTrustState *stateOf(DDS_DomainParticipant *self)
{
    return self != nullptr ? static_cast<DDS_DomainParticipantTrustState *>(self->trust_plugins) : nullptr;
}

// Clears the token's bytes before the holder's own initializer runs, so that call does not start
// from stale pointers. The tokens are embedded in the state; DDS_DomainParticipantSecurity_delete
// finalizes their contents.
void initializeToken(DDS_TrustToken *token)
{
    std::memset(token, 0, sizeof(*token));
    DDS_DataHolder_initialize(token);
}

}  // namespace

extern "C" {

// Builds the state in stages: allocate, initialize the tokens, load the plug-ins, then obtain the
// participant's local security state. A failure at either plug-in stage hands the half-built state
// to DDS_DomainParticipantSecurity_delete and returns null. prefix points to three words that are
// read and, only on success, rewritten. The caller owns the result and gives it back through the
// same delete function.
DDS_DomainParticipantTrustState *DDS_DomainParticipantSecurity_create(const DDS_DomainParticipantQos *qos,
                                                                      DDS_Long domain_id, DDS_UnsignedLong *prefix,
                                                                      ZIZOWorker *worker)
{
    // The non-throwing form reports exhaustion as null, so no exception leaves this function with
    // C linkage.
    auto *state = new (std::nothrow) DDS_DomainParticipantTrustState();
    if (state == nullptr) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_ALLOCATE_TEMPLATE, "%s Security Plugins. Need %lu bytes.",
                                 "DP", static_cast<unsigned long>(sizeof(DDS_DomainParticipantTrustState)));
        return nullptr;
    }
    // The zeroed state_obtained flag and engine pointer matter later: delete reads the flag to
    // learn whether there is local state to give back, and release may run with no engine
    // attached.
    std::memset(static_cast<void *>(state), 0, sizeof(*state));
    // The three tokens are initialized before the first step that can fail, because delete
    // finalizes them on whichever path it is reached.
    initializeToken(&state->plugins.permissions_credential_token);
    initializeToken(&state->tokens.identity_token);
    initializeToken(&state->tokens.permissions_token);
    if (DDS_DomainParticipantTrustPlugins_initialize(&state->plugins, qos,
                                                     DDS_DomainParticipantGlobals_get_worker_factoryI(), 0,
                                                     worker) != DDS_RETCODE_OK) {
        // state_obtained is still zero here, so delete skips returning the local state but still
        // shuts down and finalizes the adapter.
        DDS_DomainParticipantSecurity_delete(state, worker);
        return nullptr;
    }
    /* The plug-in may adjust the GUID prefix; the entity id stays the participant's. */
    DAVEGuid guid = {{prefix[0], prefix[1], prefix[2], 0x000001c1u}};
    // Works on the local guid copy, so a refusal leaves the caller's prefix as it was.
    if (!DDS_DomainParticipantTrustPlugins_getLocalParticipantSecurityState(&state->plugins, &state->handles,
                                                                            &state->record, &state->tokens,
                                                                            &state->overheads, &guid, domain_id, qos,
                                                                            worker)) {
        DDS_DomainParticipantSecurity_delete(state, worker);
        return nullptr;
    }
    // Set only once the handles and tokens have been obtained. From here on delete must give them
    // back before it shuts the plug-ins down.
    state->state_obtained = DDS_BOOLEAN_TRUE;
    // Only the three prefix words go back to the caller. The fourth word, the entity id placed in
    // guid above, is dropped even if the plug-in changed it.
    prefix[0] = guid.value[0];
    prefix[1] = guid.value[1];
    prefix[2] = guid.value[2];
    return state;
}

// Takes the state apart in the reverse order of its creation: local security state, plug-ins,
// tokens, then the memory. A failed shutdown or finalize is logged and the work goes on, so the
// memory is released in those cases too. It also serves half-built states from
// DDS_DomainParticipantSecurity_create.
void DDS_DomainParticipantSecurity_delete(DDS_DomainParticipantTrustState *state, ZIZOWorker *worker)
{
    if (state == nullptr) {
        return;
    }
    if (state->state_obtained) {
        // Has to come before the shutdown below, because returning the handles and tokens is
        // itself done through the plug-ins.
        DDS_DomainParticipantTrustPlugins_returnLocalParticipantSecurityState(&state->plugins, &state->handles,
                                                                             &state->tokens, worker);
        state->state_obtained = DDS_BOOLEAN_FALSE;
    }
    // Shutdown takes the address of a pointer, but the adapter is embedded in the state and has no
    // pointer of its own, so a local one stands in. The finalize call below uses the embedded
    // adapter's address directly and does not depend on what shutdown does to the local.
    DDS_DomainParticipantTrustPlugins *plugins = &state->plugins;
    if (DDS_DomainParticipantTrustPlugins_shutdown(&plugins, worker) != DDS_RETCODE_OK) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_SHUTDOWN_TEMPLATE, "%s", "security plugins");
    }
    if (!DDS_DomainParticipantTrustPlugins_finalize(&state->plugins, worker)) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_FINALIZE_TEMPLATE, "%s", "security plugins");
    }
    // Counterpart of the three initializeToken calls in create. It must precede the delete below,
    // which frees the structure the tokens are embedded in.
    DDS_DataHolder_finalize(&state->plugins.permissions_credential_token);
    DDS_DataHolder_finalize(&state->tokens.identity_token);
    DDS_DataHolder_finalize(&state->tokens.permissions_token);
    delete state;
}

// ---- Accessors -----------------------------------------------------------------------------------

DDS_DomainParticipantTrustPlugins **DDS_DomainParticipant_getTrustPlugins(DDS_DomainParticipant *self)
{
    // The result is the slot's address, so for a participant without security it is not null,
    // although the slot it points to holds null. Callers that need to know whether security is
    // present must look at the slot's content.
    if (self == nullptr) {
        DDSLog_exception(DDS_TRUST_SUBMODULE, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    /* The state begins with the adapter, so the reference is the adapter's address. */
    return reinterpret_cast<DDS_DomainParticipantTrustPlugins **>(&self->trust_plugins);
}

// Hands out the address of the slot, not the channel itself. A participant with no secure channel
// therefore still gives a non-null result whose target is null.
void **DDS_DomainParticipant_getTrustPluginsChannel(DDS_DomainParticipant *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_TRUST_SUBMODULE, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return &self->secure_channel;
}

// Replaces one entry in the access control table of the loaded suite, so later remote participant
// checks go through the given function. Null is refused, which means the entry can be replaced but
// not cleared this way.
DDS_Boolean DDS_DomainParticipant_set_check_remote_participant(
        DDS_DomainParticipant *self, DDS_DomainParticipant_CheckRemoteParticipantFunction function)
{
    if (self == nullptr || function == nullptr) {
        // When both arguments are null, only self is named in the message.
        DDSLog_exception(DDS_TRUST_SUBMODULE, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "function");
        return DDS_BOOLEAN_FALSE;
    }
    DDS_DomainParticipantTrustState *state = stateOf(self);
    // Without a security state or a loaded suite there is no entry to replace. The caller gets
    // false, but unlike the parameter errors above nothing is logged.
    if (state == nullptr || state->plugins.suite == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    // The forwarders read the slot anew for each check, possibly on a receive thread meanwhile.
    __atomic_store_n(&state->plugins.suite->access_control.check_remote_participant, function, __ATOMIC_RELEASE);
    return DDS_BOOLEAN_TRUE;
}

// The pointer leads into the trust state itself: the caller must not free it and must not use it
// after the state is deleted. Null means the participant has no security.
const DDS_ParticipantTrustCoreRecord *DDS_DomainParticipant_getSecurityRecordI(DDS_DomainParticipant *self)
{
    DDS_DomainParticipantTrustState *state = stateOf(self);
    return state != nullptr ? &state->record : nullptr;
}

// Asks the plug-ins whether a reader with this topic and QoS is permitted and fills attributes
// with the protection it needs. After success, attributes holds plug-in resources that the caller
// gives back with DDS_DomainParticipant_returnEndpointSecAttributes.
DDS_Boolean DDS_DomainParticipant_getLocalDataReaderSecurityState(DDS_DomainParticipant *self,
                                                                  DDS_EndpointTrustCoreAttributes *attributes,
                                                                  const DDS_ParticipantTrustCoreRecord *record,
                                                                  const char *topic_name,
                                                                  const DDS_SubscriberQos *subscriber_qos,
                                                                  const DDS_DataReaderQos *reader_qos,
                                                                  DDS_UnsignedLong entity_id, ZIZOWorker *worker)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_TRUST_SUBMODULE, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    // A null record means the participant's own record, which is what the callers in this file
    // rely on. That record is itself null when the participant has no security.
    return DDS_DomainParticipantTrustPlugins_getLocalDataReaderSecurityState(
            DDS_DomainParticipant_getTrustPlugins(self), attributes,
            record != nullptr ? record : DDS_DomainParticipant_getSecurityRecordI(self),
            DDS_DomainParticipant_get_domain_id(self), topic_name, subscriber_qos, reader_qos, entity_id, worker);
}

// Writer counterpart of DDS_DomainParticipant_getLocalDataReaderSecurityState, with the
// publisher's QoS in place of the subscriber's. The same null-record fallback and the same duty to
// give attributes back apply.
DDS_Boolean DDS_DomainParticipant_getLocalDataWriterSecurityState(DDS_DomainParticipant *self,
                                                                  DDS_EndpointTrustCoreAttributes *attributes,
                                                                  const DDS_ParticipantTrustCoreRecord *record,
                                                                  const char *topic_name,
                                                                  const DDS_PublisherQos *publisher_qos,
                                                                  const DDS_DataWriterQos *writer_qos,
                                                                  DDS_UnsignedLong entity_id, ZIZOWorker *worker)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_TRUST_SUBMODULE, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_DomainParticipantTrustPlugins_getLocalDataWriterSecurityState(
            DDS_DomainParticipant_getTrustPlugins(self), attributes,
            record != nullptr ? record : DDS_DomainParticipant_getSecurityRecordI(self),
            DDS_DomainParticipant_get_domain_id(self), topic_name, publisher_qos, writer_qos, entity_id, worker);
}

// Gives back what the two functions above obtained: converts the record to the plug-in's form,
// passes that to the plug-in, then finalizes the caller's record. True means attributes is already
// finalized and must not be finalized again. False means that last step was not reached, so the
// caller finalizes attributes itself, as the callers in this file do. They pass kind 1 for a
// reader and 2 for a writer.
DDS_Boolean DDS_DomainParticipant_returnEndpointSecAttributes(DDS_DomainParticipant *self,
                                                              DDS_EndpointTrustCoreAttributes *attributes,
                                                              DDS_Long kind, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || attributes == nullptr) {
        DDSLog_exception(DDS_TRUST_SUBMODULE, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "attributes");
        return DDS_BOOLEAN_FALSE;
    }
    /* 1. */
    DDS_EndpointTrustAttributes converted;
    // The plug-in call below takes DDS_EndpointTrustAttributes, while the core's record has
    // another layout, so the record must be converted first.
    if (!DDS_EndpointTrustAttributes_fromSecAttributes(&converted, attributes)) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_TRANSFORM_TEMPLATE, "%s",
                                 "Security attributes into endpoint trust attributes.\n");
        return DDS_BOOLEAN_FALSE;
    }
    /* 2. */
    DDS_TrustPluginException ex = DDS_TRUST_PLUGIN_EXCEPTION_INITIALIZER;
    if (!DDS_DomainParticipantTrustPlugins_returnEndpointSecAttributes(DDS_DomainParticipant_getTrustPlugins(self),
                                                                       &converted, kind, &ex)) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_RETURN_TEMPLATE,
                                 "Endpoint security attributes.%s%s\n", DDS_TRUST_PLUGIN_MESSAGE(ex));
        return DDS_BOOLEAN_FALSE;
    }
    /* 3. */
    DDS_EndpointTrustAttributes_finalize(attributes);
    return DDS_BOOLEAN_TRUE;
}

// A result of 0 is also what the caller gets when the participant has no worker, so it cannot be
// used as a buffer size without a check.
DDS_Long DDS_DomainParticipant_get_max_private_signature_sizeI(DDS_DomainParticipant *self)
{
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self);
    if (worker == nullptr) {
        DDSLog_exception(DDS_TRUST_SUBMODULE, VOX_LOG_GET_FAILURE_s, "worker");
        return 0;
    }
    return DDS_DomainParticipantTrustPlugins_forwardGetMaxPrivateSignatureSize(
            DDS_DomainParticipant_get_presentation_participantI(self), worker);
}

// Signs data on behalf of the local participant through the plug-in forwarder. The conditional
// turns the forwarder's result into one of the two DDS_Boolean values.
DDS_Boolean DDS_DomainParticipant_private_signI(DDS_DomainParticipant *self, DDS_UnsignedLong *signature, void *data)
{
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self);
    if (worker == nullptr) {
        DDSLog_exception(DDS_TRUST_SUBMODULE, VOX_LOG_GET_FAILURE_s, "worker");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_DomainParticipantTrustPlugins_forwardPrivateSign(DDS_DomainParticipant_get_presentation_participantI(self),
                                                                signature, data, worker)
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_DomainParticipant_verify_remote_participant_signed_dataI(DDS_DomainParticipant *self,
                                                                         const DDS_GUID_t *remote, void *data,
                                                                         void *signature)
{
    if (self == nullptr || remote == nullptr) {
        DDSLog_exception(DDS_TRUST_SUBMODULE, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "remote");
        return DDS_BOOLEAN_FALSE;
    }
    DAVEGuid guid;
    // The forwarder identifies the remote participant by the core's GUID form, so the public GUID
    // is converted into a local that lives until the call returns.
    DDS_GUID_copy_to_pres_guid(remote, &guid);
    // Takes the calling thread's worker from the globals, whereas the signing functions above use
    // the worker of the participant.
    ZIZOWorker *worker = DDS_DomainParticipantGlobals_get_worker_per_threadI(self->globals);
    /* The remote participant's signature is verified by the authentication plug-in. */
    return DDS_DomainParticipantTrustPlugins_forwardVerifyPrivateSignature(
            DDS_DomainParticipant_get_presentation_participantI(self), &guid, data, signature, worker);
}

// Stores an opaque pointer without reading what it points to. The participant is dereferenced
// unchecked, so it must not be null, and neither this function nor its getter takes a lock.
void DDS_DomainParticipant_set_remote_endpoint_config_listener_user_dataI(DDS_DomainParticipant *self,
                                                                         void *user_data)
{
    self->remote_endpoint_config_listener_user_data = user_data;
}

void *DDS_DomainParticipant_get_remote_endpoint_config_listener_user_dataI(DDS_DomainParticipant *self)
{
    return self->remote_endpoint_config_listener_user_data;
}

// Tries out a writer's security state to learn whether the writer may be created, then gives the
// attributes back and keeps only the answer. A participant without security permits any writer,
// while a publisher whose QoS cannot be read leads to refusal, since allowed starts out false.
DDS_Boolean DDS_DomainParticipant_checkLocalDataWriterI(DDS_DomainParticipant *self, const char *topic_name,
                                                         DDS_Publisher *publisher, const DDS_DataWriterQos *qos,
                                                         ZIZOWorker *worker)
{
    if (self == nullptr || self->trust_plugins == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    DDS_PublisherQos publisherQos;
    // Gives the structure defined contents before the calls that work on it. Once initialized it
    // must reach the finalize at the end, so the failure branch below sets no result and falls
    // through instead of returning early.
    std::memcpy(&publisherQos, &DDS_PUBLISHER_QOS_DEFAULT, sizeof(publisherQos));
    DDS_PublisherQos_initialize(&publisherQos);
    DDS_Boolean allowed = DDS_BOOLEAN_FALSE;
    if (DDS_Publisher_get_qos(publisher, &publisherQos) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_TRUST_SUBMODULE, DDS_LOG_GET_FAILURE_s, "publisher QoS");
    } else {
        /* The attributes decide what the writer's data needs; the permissions decide whether it
         * may exist. They are given back at once: the engine protects no endpoint's data yet. */
        DDS_EndpointTrustCoreAttributes attributes;
        // The null record selects the participant's own. The entity id is a constant because this
        // function is given no id for the writer.
        allowed = DDS_DomainParticipant_getLocalDataWriterSecurityState(self, &attributes, nullptr, topic_name,
                                                                        &publisherQos, qos, 0x00000002u, worker);
        // After a refusal neither call runs, because attributes may not have been filled in. If
        // giving back fails, the record is finalized here and the answer stays true: a failed
        // give-back does not turn a permitted writer into a refused one.
        if (allowed && !DDS_DomainParticipant_returnEndpointSecAttributes(self, &attributes, 2, worker)) {
            DDS_EndpointTrustAttributes_finalize(&attributes);
        }
    }
    DDS_PublisherQos_finalize(&publisherQos);
    return allowed;
}

// Follows the same steps as DDS_DomainParticipant_checkLocalDataWriterI, with the subscriber's
// QoS, a different constant entity id, and kind 1 when giving the attributes back. The two should
// be changed together.
DDS_Boolean DDS_DomainParticipant_checkLocalDataReaderI(DDS_DomainParticipant *self, const char *topic_name,
                                                         DDS_Subscriber *subscriber, const DDS_DataReaderQos *qos,
                                                         ZIZOWorker *worker)
{
    if (self == nullptr || self->trust_plugins == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    DDS_SubscriberQos subscriberQos;
    std::memcpy(&subscriberQos, &DDS_SUBSCRIBER_QOS_DEFAULT, sizeof(subscriberQos));
    DDS_SubscriberQos_initialize(&subscriberQos);
    DDS_Boolean allowed = DDS_BOOLEAN_FALSE;
    if (DDS_Subscriber_get_qos(subscriber, &subscriberQos) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_TRUST_SUBMODULE, DDS_LOG_GET_FAILURE_s, "subscriber QoS");
    } else {
        DDS_EndpointTrustCoreAttributes attributes;
        allowed = DDS_DomainParticipant_getLocalDataReaderSecurityState(self, &attributes, nullptr, topic_name,
                                                                        &subscriberQos, qos, 0x00000007u, worker);
        // As for the writer, a failed give-back costs only a local finalize and leaves the
        // permission as it was decided.
        if (allowed && !DDS_DomainParticipant_returnEndpointSecAttributes(self, &attributes, 1, worker)) {
            DDS_EndpointTrustAttributes_finalize(&attributes);
        }
    }
    DDS_SubscriberQos_finalize(&subscriberQos);
    return allowed;
}

// A participant without security reports success and leaves the properties untouched, so callers
// need not test for security first.
DDS_ReturnCode_t DDS_DomainParticipant_setupSecurePropertiesI(DDS_DomainParticipant *self,
                                                             DDS_PropertyQosPolicy *properties, ZIZOWorker *worker)
{
    if (self == nullptr || self->trust_plugins == nullptr) {
        return DDS_RETCODE_OK;
    }
    return DDS_DomainParticipantTrustPlugins_setupSecureProperties(DDS_DomainParticipant_getTrustPlugins(self),
                                                                   properties, worker);
}

}  // extern "C"

/* The operations through which the participant reaches this adapter (dds_c_domain_participant_trust.h). */
namespace {

// The hooks carry the state as an untyped pointer; it must be the one createState returned. The
// overload below does the same for const pointers, so the query hooks cannot alter the state by
// accident.
DDS_DomainParticipantTrustState *trustState(void *state)
{
    return static_cast<DDS_DomainParticipantTrustState *>(state);
}

const DDS_DomainParticipantTrustState *trustState(const void *state)
{
    return static_cast<const DDS_DomainParticipantTrustState *>(state);
}

void *createState(const DDS_DomainParticipantQos *qos, DDS_Long domain_id, DDS_UnsignedLong *prefix,
                  ZIZOWorker *worker)
{
    return DDS_DomainParticipantSecurity_create(qos, domain_id, prefix, worker);
}

// Gives either an initialized channel or null, with no half-built result in between. The caller
// owns the channel and hands it to release.
void *createChannel(DAVEParticipant *core, ZIZOWorker *worker)
{
    auto *channel = new (std::nothrow) DDS_DomainParticipantTrustPluginsChannel();
    // Zero means success here, the opposite of the DDS_Boolean results used by most hooks.
    if (channel != nullptr && DDS_DomainParticipantTrustPluginsChannel_initialize(channel, core, worker) != 0) {
        delete channel;
        channel = nullptr;
    }
    return channel;
}

// Creates the engine that reviseKeys and endpointProtected work through, so it must succeed before
// they are used. On failure the state holds a null engine and remains the caller's to hand to
// release.
DDS_Boolean attach(void *state, DDS_DomainParticipant *participant, DAVEParticipant *core, ZIZOWorker *worker)
{
    trustState(state)->engine = DDS_DomainParticipantTrustEngine_attachI(participant, core, worker);
    return trustState(state)->engine != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Needs a channel from createChannel. The channel's own integer result is passed on unchanged and
// is not a DDS_Boolean.
int enableChannel(void *channel, ZIZOWorker *worker)
{
    return DDS_DomainParticipantTrustPluginsChannel_enableI(static_cast<DDS_DomainParticipantTrustPluginsChannel *>(channel),
                                                            worker);
}

/* The secure channel's samples and the security plug-ins, after everything that used them. */
void release(void *state, void *channel, ZIZOWorker *worker)
{
    // The channel goes first, while the engine is still attached and the plug-ins are still
    // loaded. Channel and state are tested separately, so a participant that failed partway
    // through its setup can pass null for either.
    if (channel != nullptr) {
        auto *secureChannel = static_cast<DDS_DomainParticipantTrustPluginsChannel *>(channel);
        DDS_DomainParticipantTrustPluginsChannel_finalize(secureChannel, worker);
        delete secureChannel;
    }
    if (state != nullptr) {
        // The engine is detached before the delete below shuts the plug-ins down and frees the
        // state. Its pointer may be null if attach failed or was not reached.
        DDS_DomainParticipantTrustEngine_detachI(trustState(state)->engine);
        trustState(state)->engine = nullptr;
    }
    // Reached with a null state too, which the delete function accepts.
    DDS_DomainParticipantSecurity_delete(trustState(state), worker);
}

// Unlike the writer and reader checks, there is no early answer for a participant without
// security: the adapter then receives a slot holding null and a null record. The participant
// itself must not be null, because its domain id is read directly.
DDS_Boolean checkCreateTopic(DDS_DomainParticipant *participant, const char *topic_name, const DDS_TopicQos *qos,
                             ZIZOWorker *worker)
{
    return DDS_DomainParticipantTrustPlugins_checkCreateTopic(DDS_DomainParticipant_getTrustPlugins(participant),
                                                              DDS_DomainParticipant_getSecurityRecordI(participant),
                                                              participant->domain_id, topic_name, qos, worker);
}

// Reads the mask from the record that creation filled in. The state must not be null, here and in
// the query hooks below, because each reads through it unchecked.
DDS_UnsignedLong attributesMask(const void *state)
{
    return trustState(state)->record.attributes_mask;
}

// Tells whether key revision is switched on in this participant's attributes, not whether the
// plug-ins can do it; keyRevisionSupported answers that. The masked bit is turned into
// DDS_BOOLEAN_TRUE instead of being returned as its raw value.
DDS_Boolean keyRevisionEnabled(const void *state)
{
    return (attributesMask(state) & DDS_PARTICIPANT_TRUST_MASK_KEY_REVISION) != 0 ? DDS_BOOLEAN_TRUE
                                                                                   : DDS_BOOLEAN_FALSE;
}

// Judges support by whether the loaded suite fills in the function that creates a local key
// revision. It does not look at the attributes mask, so it can differ from keyRevisionEnabled in
// either direction.
DDS_Boolean keyRevisionSupported(const void *state)
{
    const DDS_DomainParticipantTrustPlugins &plugins = trustState(state)->plugins;
    return plugins.suite != nullptr && plugins.suite->interceptor.create_local_key_revision != nullptr
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

// Relies on the engine that attach stored in the state.
DDS_Boolean reviseKeys(void *state)
{
    return DDS_DomainParticipantTrustEngine_reviseKeysI(trustState(state)->engine);
}

// An endpoint counts as protected only if its mask is marked valid and has submessage or payload
// protection. For example, valid plus payload gives true, while valid alone gives false, and so
// does payload without the valid bit.
DDS_Boolean endpointProtected(const void *state, const char *topic_name, DDS_Boolean is_writer)
{
    const DDS_UnsignedLong mask =
            DDS_DomainParticipantTrustEngine_getEndpointMaskI(trustState(state)->engine, topic_name, is_writer);
    return (mask & DDS_ENDPOINT_TRUST_MASK_VALID) != 0 &&
                           (mask & (DDS_ENDPOINT_TRUST_MASK_SUBMESSAGE_PROTECTED |
                                    DDS_ENDPOINT_TRUST_MASK_PAYLOAD_PROTECTED)) != 0
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

// Reduces a topic's protection to a number: 2 if keys are protected, otherwise 1 if the payload
// is, otherwise 0. A topic with both gives 2, because the key flag is tested first. It asks for
// the reader attributes of the topic, and on an error *kind is left unwritten.
DDS_ReturnCode_t topicProtectionKind(const void *state, const char *topic_name, DDS_Long *kind)
{
    const DDS_DomainParticipantTrustState *trust = trustState(state);
    DDS_TrustAccessControlPlugin *AC =
            trust->plugins.suite != nullptr ? &trust->plugins.suite->access_control : nullptr;
    DDS_EndpointTrustAttributes attributes;
    std::memset(&attributes, 0, sizeof attributes);
    dds::trust::Exception ex;
    // The tests run from left to right, so the getter is called only when both the plug-in and its
    // entry exist. A missing one is reported as the same error as a refusal. The plug-in gets the
    // external form of the topic name, while the message quotes the name as the caller gave it.
    if (AC == nullptr || AC->get_datareader_sec_attributes == nullptr ||
        !AC->get_datareader_sec_attributes(AC, trust->record.permissions_handle,
                                           DDS_DomainParticipantTrustPlugins_getExternalTopicName(topic_name),
                                           &attributes, &ex.value)) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_GET_TEMPLATE,
                                 "Topic \"%s\" security attributes.%s%s\n", topic_name,
                                 DDS_TRUST_PLUGIN_MESSAGE(ex.value));
        return DDS_RETCODE_ERROR;
    }
    *kind = attributes.is_key_protected ? 2 : attributes.is_payload_protected ? 1 : 0;
    /* What the plug-in allocated for the record goes back to it. */
    dds::trust::Exception returned;
    // The return entry is optional. This runs after *kind has been computed, since the attributes
    // must not be read once they have been given back, and its result does not affect the outcome.
    if (AC->return_datareader_sec_attributes != nullptr) {
        (void) AC->return_datareader_sec_attributes(AC, &attributes, &returned.value);
    }
    return DDS_RETCODE_OK;
}

/* The generic-message channel's samples for the builtin channel forwarder: -1 selects the
 * data-holder plug-in in creation and deletion, any other selector is a message kind. */
constexpr DDS_Long kDataHolderSelector = -1;

// The context is the sample source registered with the forwarder. For the data-holder selector a
// missing source or channel gives null here; for a message kind the source is passed on as it is,
// even when null.
void *channelCreateSample(DDS_Long selector, void *context, ZIZOWorker *worker)
{
    const auto *source = static_cast<const DDS_DomainParticipantTrustPluginsChannelSampleSource *>(context);
    if (selector == kDataHolderSelector) {
        return source != nullptr && source->channel != nullptr
                       ? DDS_DomainParticipantTrustPluginsChannelDataHolderPlugin_get_sample(source, worker)
                       : nullptr;
    }
    return DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_get_sample(selector, source, worker);
}

// The selector must be the one the sample was created with, because it decides both the type the
// sample is cast to and the plug-in that takes it back. Without a source or channel nothing can
// take the sample back, and the call does nothing.
void channelDeleteSample(DDS_Long selector, void *context, void *sample, ZIZOWorker *worker)
{
    const auto *source = static_cast<const DDS_DomainParticipantTrustPluginsChannelSampleSource *>(context);
    if (source == nullptr || source->channel == nullptr) {
        return;
    }
    if (selector == kDataHolderSelector) {
        DDS_DomainParticipantTrustPluginsChannelDataHolderPlugin_return_sample(
                source->channel, static_cast<DDS_DataHolder *>(sample), DDS_BOOLEAN_TRUE);
        return;
    }
    DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_return_sample(
            selector, source->channel, static_cast<DDS_ParticipantGenericMessage *>(sample), DDS_BOOLEAN_TRUE, worker);
}

// The destination comes first and the source second, here and in channelSampleToPres. Both samples
// are untyped, so swapping the two functions would not be caught by the compiler beyond the const
// on the source.
DDS_Boolean channelSampleFromPres(void *sample, const void *presSample)
{
    return DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_transform_sample_from_pres(
            static_cast<DDS_ParticipantGenericMessage *>(sample),
            static_cast<const DDS_ParticipantGenericMessageCoreForm *>(presSample));
}

DDS_Boolean channelSampleToPres(void *presSample, const void *sample)
{
    return DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_transform_sample_to_pres(
            static_cast<DDS_ParticipantGenericMessageCoreForm *>(presSample),
            static_cast<const DDS_ParticipantGenericMessage *>(sample));
}

// Gives the core the four masks of a local reader and keeps none of the plug-in's resources. The
// masks are zeroed before anything else, so the caller can read them after any return. A
// participant without security gives true with four zeros; a refusal gives false with four zeros.
DDS_Boolean localReaderSecurityState(DDS_DomainParticipant *participant, const char *topic_name,
                                     const DDS_SubscriberQos *subscriber_qos, const DDS_DataReaderQos *qos,
                                     DDS_UnsignedLong object_id, DDS_UnsignedLong *mask,
                                     DDS_UnsignedLong *plugin_attributes, DDS_UnsignedLong *required_mask,
                                     DDS_UnsignedLong *supported_mask, ZIZOWorker *worker)
{
    *mask = *plugin_attributes = *required_mask = *supported_mask = 0;
    if (participant == nullptr || participant->trust_plugins == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    DDS_EndpointTrustCoreAttributes attributes;
    std::memset(&attributes, 0, sizeof attributes);
    // A null record selects the participant's own, as in the reader check, but here the caller
    // supplies the entity id and the subscriber's QoS.
    if (!DDS_DomainParticipant_getLocalDataReaderSecurityState(participant, &attributes, nullptr, topic_name,
                                                               subscriber_qos, qos, object_id, worker)) {
        return DDS_BOOLEAN_FALSE;
    }
    *mask = attributes.mask;
    *plugin_attributes = attributes.plugin_endpoint_attributes;
    *required_mask = attributes.required_mask;
    *supported_mask = attributes.supported_mask;
    /* The core keeps the masks; the plug-in's properties go back at once. */
    if (!DDS_DomainParticipant_returnEndpointSecAttributes(participant, &attributes, 1, worker)) {
        // The masks were copied out before the give-back, which finalizes attributes when it
        // succeeds. If it fails, the record is finalized here and the reader is still reported as
        // permitted.
        DDS_EndpointTrustAttributes_finalize(&attributes);
    }
    return DDS_BOOLEAN_TRUE;
}

// The entries are matched to the fields of the hook structure by position, so their order must
// follow its declaration. The compiler does not catch every mistake: keyRevisionEnabled and
// keyRevisionSupported have the same signature and could be swapped unnoticed.
const DDS_DomainParticipantTrustHooks kTrustHooks = {
        createState,
        createChannel,
        attach,
        enableChannel,
        release,
        DDS_DomainParticipant_setupSecurePropertiesI,
        checkCreateTopic,
        DDS_DomainParticipant_checkLocalDataWriterI,
        DDS_DomainParticipant_checkLocalDataReaderI,
        attributesMask,
        keyRevisionEnabled,
        keyRevisionSupported,
        reviseKeys,
        endpointProtected,
        topicProtectionKind,
        channelCreateSample,
        channelDeleteSample,
        channelSampleFromPres,
        channelSampleToPres,
        localReaderSecurityState,
};

/* Installed when the library loads, before any participant can be made. */
[[maybe_unused]] const bool g_trustHooksInstalled = [] {
    // Runs as part of this constant's initialization; the constant itself carries no information.
    // The table is passed by address, which works because it has static storage and is defined
    // above.
    DDS_DomainParticipant_set_trust_hooksI(&kTrustHooks);
    return true;
}();

}  // namespace
