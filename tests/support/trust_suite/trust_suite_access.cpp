/* The tests' security plug-in suite, access control: the topics a participant may publish and
 * subscribe (its permissions token, with an HMAC under the credential) and what is protected. */
#include "trust_suite.h"

namespace trustsuite {

namespace {

// Builds the single text that carries both lists: publish {"Square"} and subscribe {"Circle"} give
// "publish=Square;subscribe=Circle". getPermissionsToken signs exactly this text and
// validateRemotePermissions cuts it apart by the lengths of the two markers, so a change to a
// marker must be made in both places.
std::string permissionsText(const std::vector<std::string> &pub, const std::vector<std::string> &sub)
{
    return "publish=" + join(pub) + ";subscribe=" + join(sub);
}

// Copies the suite's publish and subscribe lists into a new permissions entry, so the handle keeps
// the lists as they were at this call. Handles start at 1, which leaves 0 free to mean failure.
DDS_TrustPluginHandle validateLocalPermissions(DDS_TrustAccessControlPlugin *t, DDS_TrustPluginHandle, DDS_Long,
                                               const DDS_DomainParticipantQos *, DDS_TrustPluginException *ex)
{
    Suite *s = of(t);
    if (refuse(s, "validate_local_permissions", ex)) {
        return 0;
    }
    // Suite::add() does not lock by itself, so the mutex must cover both taking the handle and
    // storing its entry.
    std::lock_guard<std::mutex> lock(s->mutex);
    const DDS_TrustPluginHandle h = s->add();
    s->permissions[h] = Permissions {s->publish, s->subscribe};
    return h;
}
// Local and remote permissions share one map, so this slot gives back handles of either validate
// function. A handle that is unknown or was already given back fails.
DDS_Boolean returnPermissionHandle(DDS_TrustAccessControlPlugin *t, DDS_TrustPluginHandle h,
                                   DDS_TrustPluginException *ex)
{
    Suite *s = of(t);
    return eraseHandle(s, s->permissions, h, "return_permission_handle", ex);
}
// Looks at no permissions: participant creation succeeds unless the test refuses this slot.
DDS_Boolean checkCreateParticipant(DDS_TrustAccessControlPlugin *t, DDS_TrustPluginHandle, DDS_Long,
                                   const DDS_DomainParticipantQos *, DDS_TrustPluginException *ex)
{
    return refuse(of(t), "check_create_participant", ex) ? DDS_BOOLEAN_FALSE : DDS_BOOLEAN_TRUE;
}
// Fills the token with the permissions text and an HMAC over that same text, keyed with the
// suite's credential. The peer's validateRemotePermissions recomputes the HMAC, so both sides must
// hold the same credential.
DDS_Boolean getPermissionsToken(DDS_TrustAccessControlPlugin *t, DDS_TrustToken *token, DDS_TrustPluginHandle h,
                                DDS_TrustPluginException *ex)
{
    Suite *s = of(t);
    if (refuse(s, "get_permissions_token", ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    std::lock_guard<std::mutex> lock(s->mutex);
    auto p = s->permissions.find(h);
    if (p == s->permissions.end()) {
        return fail(ex, "unknown permissions");
    }
    const std::string text = permissionsText(p->second.publish, p->second.subscribe);
    setClass(token, kPermClass);
    addProperty(token, "dds.perm.list", text);
    addBinary(token, "dds.perm.signature", hmac(s->credential, {bytesOf(text)}));
    // Counted only after the token is filled, so a refused call or an unknown handle leaves the
    // count of live tokens unchanged.
    s->liveTokens++;
    return DDS_BOOLEAN_TRUE;
}
// This token carries the class id alone, with no properties. It still counts as a live token.
DDS_Boolean getPermissionsCredentialToken(DDS_TrustAccessControlPlugin *t, DDS_TrustToken *token,
                                          DDS_TrustPluginHandle, DDS_TrustPluginException *ex)
{
    Suite *s = of(t);
    if (refuse(s, "get_permissions_credential_token", ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    setClass(token, kPermClass);
    s->liveTokens++;
    return DDS_BOOLEAN_TRUE;
}
DDS_Boolean returnPermissionsToken(DDS_TrustAccessControlPlugin *t, DDS_TrustToken *token, DDS_TrustPluginException *ex)
{
    return returnToken(token, of(t), "return_permissions_token", ex);
}
DDS_Boolean returnPermissionsCredential(DDS_TrustAccessControlPlugin *t, DDS_TrustToken *token,
                                        DDS_TrustPluginException *ex)
{
    return returnToken(token, of(t), "return_permissions_credential_token", ex);
}
// Turns a peer's permissions token into a local handle: read both properties, check the signature,
// parse the lists, then store them. Each failure returns 0 and leaves the map untouched. The later
// checks use the handle just like a local one.
DDS_TrustPluginHandle validateRemotePermissions(DDS_TrustAccessControlPlugin *t, DDS_TrustPluginHandle,
                                                DDS_TrustPluginHandle, const DDS_TrustToken *token,
                                                const DDS_TrustToken *, DDS_TrustPluginException *ex)
{
    Suite *s = of(t);
    if (refuse(s, "validate_remote_permissions", ex)) {
        return 0;
    }
    const char *text = tokenProperty(token, "dds.perm.list");
    Bytes signature;
    if (text == nullptr || !tokenBinary(token, "dds.perm.signature", signature)) {
        fail(ex, "malformed permissions token");
        return 0;
    }
    // The HMAC is computed over the text as received and checked before any parsing, so the lists
    // of a token with a wrong signature are never read.
    const Bytes expected = hmac(s->credential, {bytesOf(text)});
    // The sizes are compared first because CRYPTO_memcmp reads expected.size() octets from both
    // buffers, and a shorter signature would be read past its end.
    if (signature.size() != expected.size() || CRYPTO_memcmp(signature.data(), expected.data(), expected.size())) {
        fail(ex, "permissions signature does not verify");
        return 0;
    }
    Permissions p;
    const std::string all(text);
    const std::size_t semi = all.find(";subscribe=");
    // rfind with position 0 can match only at the start, so this tests for the prefix "publish=".
    if (all.rfind("publish=", 0) != 0 || semi == std::string::npos) {
        fail(ex, "malformed permissions list");
        return 0;
    }
    // "publish=" has 8 characters and ";subscribe=" has 11. For "publish=Square;subscribe=Circle",
    // semi is 14: the publish part is the 6 characters from 8 ("Square") and the subscribe part
    // starts at 25 ("Circle").
    p.publish = split(all.substr(8, semi - 8).c_str());
    p.subscribe = split(all.substr(semi + 11).c_str());
    std::lock_guard<std::mutex> lock(s->mutex);
    const DDS_TrustPluginHandle h = s->add();
    s->permissions[h] = p;
    return h;
}
DDS_Boolean checkRemoteParticipant(DDS_TrustAccessControlPlugin *t, DDS_TrustPluginHandle, DDS_Long, const void *,
                                   DDS_TrustPluginException *ex)
{
    return refuse(of(t), "check_remote_participant", ex) ? DDS_BOOLEAN_FALSE : DDS_BOOLEAN_TRUE;
}
// Shared decision of the create and remote checks: finds the permissions of `h` and matches the
// topic against the list for the wanted direction. It takes the suite's mutex, which is not
// recursive, so callers must not hold it. An unknown handle and a null topic are reported alike.
bool allowed(Suite *s, DDS_TrustPluginHandle h, const char *topic, bool publish, DDS_TrustPluginException *ex)
{
    std::lock_guard<std::mutex> lock(s->mutex);
    auto p = s->permissions.find(h);
    if (p == s->permissions.end() || topic == nullptr) {
        return fail(ex, "unknown permissions");
    }
    if (!matches(publish ? p->second.publish : p->second.subscribe, topic)) {
        return fail(ex, publish ? "topic not in the publish list" : "topic not in the subscribe list");
    }
    return true;
}
// When the test refuses the slot, the && stops before allowed(), so the topic lists are not
// consulted and cannot replace the refusal's exception.
DDS_Boolean checkCreateWriter(DDS_TrustAccessControlPlugin *t, DDS_TrustPluginHandle h, DDS_Long, const char *topic,
                              const DDS_DataWriterQos *, const DDS_PublisherQos *, DDS_TrustPluginException *ex)
{
    Suite *s = of(t);
    return !refuse(s, "check_create_datawriter", ex) && allowed(s, h, topic, true, ex) ? DDS_BOOLEAN_TRUE
                                                                                      : DDS_BOOLEAN_FALSE;
}
DDS_Boolean checkCreateReader(DDS_TrustAccessControlPlugin *t, DDS_TrustPluginHandle h, DDS_Long, const char *topic,
                              const DDS_DataReaderQos *, const DDS_SubscriberQos *, DDS_TrustPluginException *ex)
{
    Suite *s = of(t);
    return !refuse(s, "check_create_datareader", ex) && allowed(s, h, topic, false, ex) ? DDS_BOOLEAN_TRUE
                                                                                       : DDS_BOOLEAN_FALSE;
}
// A topic has no direction yet, so being in either list is enough.
DDS_Boolean checkCreateTopic(DDS_TrustAccessControlPlugin *t, DDS_TrustPluginHandle h, DDS_Long, const char *topic,
                             const DDS_TopicQos *, DDS_TrustPluginException *ex)
{
    Suite *s = of(t);
    if (refuse(s, "check_create_topic", ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    // The first try passes no exception, so a topic found only in the subscribe list succeeds
    // without leaving a publish error behind. When both tries fail, the caller sees the subscribe
    // message.
    return allowed(s, h, topic, true, nullptr) || allowed(s, h, topic, false, ex) ? DDS_BOOLEAN_TRUE
                                                                                 : DDS_BOOLEAN_FALSE;
}
// Applies the publish list stored under `h` to the topic name in the discovered publication data.
// Null data is denied before the name is read.
DDS_Boolean checkRemoteWriter(DDS_TrustAccessControlPlugin *t, DDS_TrustPluginHandle h, DDS_Long, const void *data,
                              DDS_TrustPluginException *ex)
{
    Suite *s = of(t);
    const auto *pub = static_cast<const DDS_PublicationBuiltinTopicData *>(data);
    return !refuse(s, "check_remote_datawriter", ex) && pub != nullptr && allowed(s, h, pub->topic_name, true, ex)
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}
// The reader's counterpart of checkRemoteWriter, using the subscribe list.
DDS_Boolean checkRemoteReader(DDS_TrustAccessControlPlugin *t, DDS_TrustPluginHandle h, DDS_Long, const void *data,
                              DDS_Boolean, DDS_TrustPluginException *ex)
{
    Suite *s = of(t);
    const auto *sub = static_cast<const DDS_SubscriptionBuiltinTopicData *>(data);
    return !refuse(s, "check_remote_datareader", ex) && sub != nullptr && allowed(s, h, sub->topic_name, false, ex)
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}
// Accepts every local match and, unlike the other slots here, does not consult refuse(), so a test
// cannot make it fail by slot name. It fills both the writer and the reader match slots.
DDS_Boolean checkLocalMatch(DDS_TrustAccessControlPlugin *, void *, void *, void *, void *, DDS_TrustPluginException *)
{
    return DDS_BOOLEAN_TRUE;
}
// Participant access is always protected; the other protections follow the names present in the
// suite's `protection` set. Each success raises liveAttributes, which
// returnParticipantSecAttributes lowers again.
DDS_Boolean getParticipantSecAttributes(DDS_TrustAccessControlPlugin *t, DDS_ParticipantTrustAttributes *a,
                                        DDS_TrustPluginHandle, DDS_Long, DDS_TrustPluginException *ex)
{
    Suite *s = of(t);
    if (refuse(s, "get_participant_sec_attributes", ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    a->allow_unauthenticated_participants = s->allowUnauthenticated;
    a->is_access_protected = DDS_BOOLEAN_TRUE;
    a->is_rtps_protected = s->protection.count("rtps") != 0;
    a->is_discovery_protected = s->protection.count("discovery") != 0;
    a->is_liveliness_protected = s->protection.count("liveliness") != 0;
    s->liveAttributes++;
    return DDS_BOOLEAN_TRUE;
}
// A case-sensitive prefix test, so any topic starting with "DCPS" or "DDS" counts as builtin,
// whoever created it. `topic` must not be null.
bool isBuiltinTopic(const char *topic)
{
    return std::strncmp(topic, "DCPS", 4) == 0 || std::strncmp(topic, "DDS", 3) == 0;
}
// Unlike the participant and endpoint attributes, these are not counted in liveAttributes, as no
// return slot is filled for them.
DDS_Boolean getTopicSecAttributes(DDS_TrustAccessControlPlugin *t, DDS_TrustPluginHandle, const char *topic,
                                  DDS_TopicTrustAttributes *a, DDS_TrustPluginException *ex)
{
    Suite *s = of(t);
    if (refuse(s, "get_topic_sec_attributes", ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    const bool user = !isBuiltinTopic(topic);
    // User topics are read and write protected by default. Here the `fail` set acts as a switch:
    // its entry "topic_read_unprotected" turns read protection off, and the next line does the
    // same for writing.
    a->is_read_protected = user && s->fail.count("topic_read_unprotected") == 0;
    a->is_write_protected = user && s->fail.count("topic_write_unprotected") == 0;
    a->is_discovery_protected = user && s->protection.count("discovery") != 0;
    a->is_liveliness_protected = DDS_BOOLEAN_FALSE;
    return DDS_BOOLEAN_TRUE;
}
// Common body of the writer and reader slots. Read, write and discovery protection use the same
// expressions as getTopicSecAttributes, so an endpoint agrees with its topic; keep the two in
// step.
DDS_Boolean endpointAttributes(Suite *s, const char *slot, const char *topic, DDS_EndpointTrustAttributes *a,
                               DDS_TrustPluginException *ex)
{
    if (refuse(s, slot, ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    const bool user = !isBuiltinTopic(topic);
    a->is_read_protected = user && s->fail.count("topic_read_unprotected") == 0;
    a->is_write_protected = user && s->fail.count("topic_write_unprotected") == 0;
    a->is_discovery_protected = user && s->protection.count("discovery") != 0;
    // The topic's liveliness flag is always false, so setting this one makes the endpoint
    // contradict its topic when a test asks for that.
    a->is_liveliness_protected = s->fail.count("endpoint_inconsistent") != 0;
    /* The service-request channel is the participant's own: the suite's data-protection rules
     * leave it out, unless a test asks for that inconsistent governance. */
    const bool data = std::strcmp(topic, "DDSServiceRequest") != 0 || s->fail.count("channel_protected") != 0;
    // These three depend on `data`, not on `user`, so builtin topics other than the
    // service-request one get them too. With "payload" in `protection`, "Square" gets payload
    // protection and "DDSServiceRequest" does not, unless `fail` holds "channel_protected".
    a->is_submessage_protected = data && s->protection.count("submessage") != 0;
    a->is_payload_protected = data && s->protection.count("payload") != 0;
    a->is_key_protected = data && s->protection.count("key") != 0;
    /* A MAC per receiver on its protected submessages. */
    a->plugin_endpoint_attributes = s->protection.count("origin") != 0 ? 0x00000004u : 0u;
    // Gives the caller a valid empty sequence instead of whatever the structure held before.
    DDS_PropertySeq_initialize(&a->ac_endpoint_properties);
    s->liveAttributes++;
    return DDS_BOOLEAN_TRUE;
}
// Passes its own slot name, so a test can refuse writer attributes while reader attributes still
// succeed.
DDS_Boolean getWriterSecAttributes(DDS_TrustAccessControlPlugin *t, DDS_TrustPluginHandle, const char *topic,
                                   DDS_EndpointTrustAttributes *a, DDS_TrustPluginException *ex)
{
    return endpointAttributes(of(t), "get_datawriter_sec_attributes", topic, a, ex);
}
DDS_Boolean getReaderSecAttributes(DDS_TrustAccessControlPlugin *t, DDS_TrustPluginHandle, const char *topic,
                                   DDS_EndpointTrustAttributes *a, DDS_TrustPluginException *ex)
{
    return endpointAttributes(of(t), "get_datareader_sec_attributes", topic, a, ex);
}
// Only lowers the count; the structure itself is not touched. A refused return leaves the count
// raised.
DDS_Boolean returnParticipantSecAttributes(DDS_TrustAccessControlPlugin *t, DDS_ParticipantTrustAttributes *,
                                           DDS_TrustPluginException *ex)
{
    Suite *s = of(t);
    if (refuse(s, "return_participant_sec_attributes", ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    s->liveAttributes--;
    return DDS_BOOLEAN_TRUE;
}
// Fills both the writer and the reader return slot under one slot name, so a test refuses both or
// neither.
DDS_Boolean returnEndpointSecAttributes(DDS_TrustAccessControlPlugin *t, DDS_EndpointTrustAttributes *,
                                        DDS_TrustPluginException *ex)
{
    Suite *s = of(t);
    if (refuse(s, "return_endpoint_sec_attributes", ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    s->liveAttributes--;
    return DDS_BOOLEAN_TRUE;
}

}  // namespace

// Each function finds its Suite from the table's address through of(), so `c` must be the
// access_control member inside a Suite's table. Called through a copy of the table held elsewhere,
// the functions would compute a wrong Suite address.
void fillAccessControl(DDS_TrustAccessControlPlugin &c)
{
    c.validate_local_permissions = validateLocalPermissions;
    c.return_permission_handle = returnPermissionHandle;
    c.check_create_participant = checkCreateParticipant;
    c.get_permissions_token = getPermissionsToken;
    c.get_permissions_credential_token = getPermissionsCredentialToken;
    c.return_permissions_token = returnPermissionsToken;
    c.return_permissions_credential_token = returnPermissionsCredential;
    c.validate_remote_permissions = validateRemotePermissions;
    c.check_remote_participant = checkRemoteParticipant;
    c.check_create_datawriter = checkCreateWriter;
    c.check_create_datareader = checkCreateReader;
    c.check_create_topic = checkCreateTopic;
    c.check_remote_datawriter = checkRemoteWriter;
    c.check_remote_datareader = checkRemoteReader;
    c.check_local_datawriter_match = checkLocalMatch;
    c.check_local_datareader_match = checkLocalMatch;
    c.get_participant_sec_attributes = getParticipantSecAttributes;
    c.get_topic_sec_attributes = getTopicSecAttributes;
    c.get_datawriter_sec_attributes = getWriterSecAttributes;
    c.get_datareader_sec_attributes = getReaderSecAttributes;
    c.return_participant_sec_attributes = returnParticipantSecAttributes;
    c.return_datawriter_sec_attributes = returnEndpointSecAttributes;
    c.return_datareader_sec_attributes = returnEndpointSecAttributes;
}

}  // namespace trustsuite
