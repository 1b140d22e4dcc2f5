/* A small security plug-in suite for the tests, built as a shared library and loaded by the
 * participant through "com.vox.serv.load_plugin".
 *
 * Authentication: a challenge-response handshake over a credential shared by the participants
 * ("dds.sec.auth.password"): each side sends a fresh random challenge, proves knowledge of the
 * credential with an HMAC-SHA256 over both challenges and both GUIDs, and both derive the session
 * secret from the same inputs. A peer without the credential fails the handshake.
 * Access control: "dds.sec.access.publish" and "dds.sec.access.subscribe" list the topic names (a
 * trailing '*' matches any suffix) the participant may write and read; the list travels in the
 * permissions token with an HMAC under the credential; "dds.sec.access.protection" names what is
 * protected (rtps, discovery, liveliness, submessage, payload, key; "discovery" protects the discovery of
 * the participant and of every user topic).
 * Cryptography: AES-256-GCM. Each participant has a master key with a key id; it is sent to an
 * authenticated peer in a crypto token, itself sealed with AES-GCM under the session secret. A key
 * revision makes a new master key; receivers keep every key they were given, so samples sealed
 * under an older key still open. Each writer and reader seals under a key of its own, derived from
 * its participant's current key and a salt of its own that its endpoint crypto tokens carry to
 * the endpoints it is matched with; whole messages are sealed under the participant's key.
 * The builtin volatile secure channel's writer and reader seal under a key exchange key derived
 * (HMAC-SHA256) from the shared secret of the handshake with the peer they send to, so the
 * participant crypto tokens they carry need no key sent before. With "origin" among the protected
 * kinds, a protected submessage or message carries a MAC of its own for each receiver (HMAC-SHA256
 * under a key derived from the session secret of that pair), and a receiver takes it only with a
 * MAC for it that verifies.
 *
 * Test knobs: "dds.sec.test.omit" (slot names left NULL), "dds.sec.test.fail" (slot names that
 * fail with the message "refused by test"), "dds.sec.test.create_fails" (the create function leaves
 * the suite NULL), "dds.sec.test.fail_code" (the exception code of those failures).
 *
 * This file holds the logging plug-in, the create function and the slots a test omits; the
 * settings, primitives and tokens are in trust_suite_common.cpp, each plug-in in a piece of its
 * own (trust_suite_authentication.cpp, trust_suite_access.cpp, trust_suite_crypto.cpp). */
#include <cstdlib>
#include <cstring>
#include <string>

#include "trust_suite.h"

using namespace trustsuite;

namespace {

DDS_Boolean logMessage(DDS_TrustLoggingPlugin *, DDS_Long, void *, void *, void *, DDS_TrustPluginException *)
{
    return DDS_BOOLEAN_TRUE;
}
DDS_Boolean setDomainParticipant(DDS_TrustLoggingPlugin *, void *, DDS_TrustPluginException *)
{
    return DDS_BOOLEAN_TRUE;
}
DDS_Boolean deleteLogging(DDS_TrustLoggingPlugin *, DDS_TrustPluginException *)
{
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean shutdownSuite(DDS_TrustPluginSuite *suite)
{
    Suite *s = reinterpret_cast<Suite *>(suite);
    return s->fail.count("shutdown_plugins") != 0 ? DDS_BOOLEAN_FALSE : DDS_BOOLEAN_TRUE;
}

DDS_Boolean deleteSuite(DDS_TrustPluginSuite *suite)
{
    Suite *s = reinterpret_cast<Suite *>(suite);
    const bool ok = s->fail.count("delete_plugins") == 0;
    OPENSSL_cleanse(s->credential.data(), s->credential.size());
    delete s;
    return ok ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

/* Clears a slot by name in any table. */
void omit(DDS_TrustPluginSuite *t, const std::string &name)
{
    struct Table {
        void *base;
        const char *const *names;
        int count;
    };
    static const char *const kAuth[] = {
            "", "", "validate_local_identity", "get_identity_token", "set_permissions_credential_and_token",
            "validate_remote_identity", "validate_identity_status", "begin_handshake_request", "begin_handshake_reply",
            "process_handshake", "return_handshake_message_token", "get_authenticated_peer_credential_token",
            "get_local_credential_token", "get_shared_secret", "return_sharedsecret_handle",
            "return_authenticated_peer_credential_token", "return_identity_token", "return_handshake_handle",
            "return_identity_handle", "", "", "", "", "", "", "authentication.set_properties",
            "set_participant_sec_attributes", "get_subject_name_string_from_subject_name_handle",
            "get_subject_name_handle_from_subject_name_string", "return_subject_name_handle",
            "get_subject_name_handle_from_identity_handle", "check_identity_matches_subject_name", "", "", ""};
    static const char *const kAccess[] = {
            "", "", "validate_local_permissions", "return_permission_handle", "check_create_participant",
            "get_permissions_token", "get_permissions_credential_token", "return_permissions_token",
            "return_permissions_credential_token", "validate_remote_permissions", "check_remote_participant",
            "check_create_datawriter", "check_create_datareader", "check_create_topic", "check_remote_datawriter",
            "check_remote_datareader", "check_local_datawriter_match", "check_local_datareader_match",
            "get_participant_sec_attributes", "get_topic_sec_attributes", "get_datawriter_sec_attributes",
            "get_datareader_sec_attributes", "return_participant_sec_attributes", "return_datawriter_sec_attributes",
            "return_datareader_sec_attributes"};
    static const char *const kCrypto[] = {
            "", "", "register_local_participant", "register_matched_remote_participant", "register_local_datawriter",
            "register_matched_remote_datareader", "register_local_datareader", "register_matched_remote_datawriter",
            "preunregister_datawriter", "preunregister_datareader", "unregister_participant", "unregister_datawriter",
            "unregister_datareader", "create_local_participant_interceptor_state",
            "set_remote_participant_interceptor_state", "create_local_datawriter_interceptor_state",
            "set_remote_datawriter_interceptor_state", "create_local_datareader_interceptor_state",
            "set_remote_datareader_interceptor_state", "set_local_datawriter_interceptor_state",
            "return_interceptor_state", "transform_outgoing_local_datawriter_interceptor_state",
            "transform_incoming_local_datawriter_interceptor_state", "transform_outgoing_serialized_data",
            "transform_outgoing_datawriter_submessage", "transform_outgoing_datareader_submessage",
            "transform_outgoing_rtps_message", "transform_outgoing_rtps_message_with_preshared_secret",
            "preprocess_interceptor_submsg", "transform_incoming_rtps_message_with_preshared_secret",
            "transform_incoming_rtps_message", "transform_incoming_datawriter_submessage",
            "transform_incoming_datareader_submessage", "transform_incoming_serialized_data",
            "get_transformed_outgoing_serialized_sample_size", "get_submessage_overhead_bound_1",
            "get_submessage_overhead_bound_2", "get_rtps_overhead_bound",
            "get_transformed_rtps_message_with_preshared_secret_max_serialized_size", "create_local_key_revision",
            "create_local_key_revision_tokens", "set_remote_key_revision_tokens", "return_local_key_revision_tokens",
            "activate_local_key_revision", "retransform_outgoing_serialized_data",
            "retransform_outgoing_serialized_data_from_durable_writer_history", "interceptor.set_properties"};
    static const char *const kLog[] = {"", "", "log", "", "set_domain_participant", "delete_function"};
    const Table tables[] = {{&t->authentication, kAuth, 35},
                            {&t->access_control, kAccess, 25},
                            {&t->interceptor, kCrypto, 47},
                            {&t->logging, kLog, 6}};
    if (name == "delete_plugins") {
        t->delete_plugins = nullptr;
        return;
    }
    for (const Table &table : tables) {
        for (int i = 0; i < table.count; ++i) {
            if (name == table.names[i]) {
                std::memset(static_cast<char *>(table.base) + static_cast<std::size_t>(i) * sizeof(void *), 0,
                            sizeof(void *));
            }
        }
    }
}

}  // namespace

extern "C" {

/* The create function: reads the suite's settings from the property list. */
__attribute__((visibility("default"))) void *RedevadiTestTrustSuite_create(DDS_TrustPluginSuite **out,
                                                                          const DDS_PropertySeq *properties)
{
    *out = nullptr;
    if (lookup(properties, "dds.sec.test.create_fails") != nullptr) {
        return nullptr;
    }
    const char *secret = lookup(properties, "dds.sec.auth.password");
    if (secret == nullptr || *secret == '\0') {
        return nullptr;
    }
    Suite *s = new Suite();
    s->credential = bytesOf(std::string(secret));
    s->publish = split(lookup(properties, "dds.sec.access.publish"));
    s->subscribe = split(lookup(properties, "dds.sec.access.subscribe"));
    for (const std::string &p : split(lookup(properties, "dds.sec.access.protection"))) {
        s->protection.insert(p);
    }
    for (const std::string &f : split(lookup(properties, "dds.sec.test.fail"))) {
        s->fail.insert(f);
    }
    if (const char *code = lookup(properties, "dds.sec.test.fail_code")) {
        s->failCode = static_cast<DDS_Long>(std::strtol(code, nullptr, 10));
    }
    const char *allow = lookup(properties, "dds.sec.access.allow_unauthenticated");
    s->allowUnauthenticated = allow != nullptr && std::strcmp(allow, "true") == 0;

    DDS_TrustPluginSuite &t = s->table;
    t = DDS_TRUST_PLUGIN_SUITE_DEFAULT;
    t.logging.log = logMessage;
    t.logging.set_domain_participant = setDomainParticipant;
    t.logging.delete_function = deleteLogging;

    fillAuthentication(t.authentication);
    fillAccessControl(t.access_control);
    fillInterceptor(t.interceptor);

    t.shutdown_plugins = shutdownSuite;
    t.delete_plugins = deleteSuite;
    for (const std::string &name : split(lookup(properties, "dds.sec.test.omit"))) {
        omit(&t, name);
    }
    *out = &s->table;
    return *out;
}

/* Counters the tests read: plug-in attributes and tokens given out and not yet given back. */
__attribute__((visibility("default"))) int RedevadiTestTrustSuite_liveObjects(DDS_TrustPluginSuite *suite)
{
    Suite *s = reinterpret_cast<Suite *>(suite);
    return s->liveAttributes.load() + s->liveTokens.load();
}

/* How many remote writers' and readers' crypto tokens the suite took. */
__attribute__((visibility("default"))) int RedevadiTestTrustSuite_endpointTokensTaken(DDS_TrustPluginSuite *suite)
{
    return reinterpret_cast<Suite *>(suite)->endpointTokensTaken.load();
}

}  // extern "C"