/* The tests' security plug-in suite, authentication: identities, and a challenge-response
 * handshake over the credential the participants share, from which both sides derive the
 * session secret. */
#include "trust_suite.h"

namespace trustsuite {

namespace {

// Takes the candidate GUID over as the adjusted one and records it under a new identity handle
// with the flag true, where validateRemoteIdentity stores false. The handshake functions later
// look these GUIDs up by handle, so this has to come before them.
DDS_TrustValidationResult validateLocalIdentity(DDS_TrustAuthenticationPlugin *t, DDS_TrustPluginHandle *identity,
                                                DDS_GUID_t *adjusted, DDS_Long, const DDS_DomainParticipantQos *,
                                                const DDS_GUID_t *candidate, DDS_TrustPluginException *ex)
{
    Suite *s = of(t);
    if (refuse(s, "validate_local_identity", ex)) {
        return DDS_TRUST_VALIDATION_FAILED;
    }
    std::lock_guard<std::mutex> lock(s->mutex);
    *adjusted = *candidate;
    // With zero_adjusted_key set, the first 12 of the 16 GUID octets become zero and the last four
    // stay as the candidate had them. The identity stored below keeps the same altered GUID, so
    // caller and suite agree on it.
    if (s->fail.count("zero_adjusted_key") != 0) {
        std::memset(adjusted->value, 0, 12);
    }
    *identity = s->add();
    s->identities[*identity] = Identity {*adjusted, true};
    return DDS_TRUST_VALIDATION_OK;
}

DDS_Boolean getIdentityToken(DDS_TrustAuthenticationPlugin *t, DDS_TrustToken *token, DDS_TrustPluginHandle identity,
                             DDS_TrustPluginException *ex)
{
    Suite *s = of(t);
    if (refuse(s, "get_identity_token", ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    std::lock_guard<std::mutex> lock(s->mutex);
    if (s->identities.count(identity) == 0) {
        return fail(ex, "unknown identity");
    }
    setClass(token, kAuthClass);
    // Counts a token handed out. returnToken takes one off when the token comes back with its
    // class id still set, so the count falls back to its earlier value once the tokens have been
    // given back.
    s->liveTokens++;
    return DDS_BOOLEAN_TRUE;
}

DDS_TrustValidationResult validateRemoteIdentity(DDS_TrustAuthenticationPlugin *t, DDS_TrustPluginHandle *remote,
                                                 DDS_TrustToken *, const DDS_TrustToken *, DDS_TrustPluginHandle local,
                                                 const DDS_TrustToken *remoteToken, const DDS_GUID_t *remoteGuid,
                                                 DDS_TrustPluginException *ex)
{
    Suite *s = of(t);
    if (refuse(s, "validate_remote_identity", ex)) {
        return DDS_TRUST_VALIDATION_FAILED;
    }
    // strcmp gives a non-zero value for a differing class, which is why its result stands as a
    // condition by itself. The null tests come first, as strcmp must not be given a null pointer.
    if (remoteToken == nullptr || remoteToken->class_id == nullptr || std::strcmp(remoteToken->class_id, kAuthClass)) {
        fail(ex, "remote identity token of another class");
        return DDS_TRUST_VALIDATION_FAILED;
    }
    std::lock_guard<std::mutex> lock(s->mutex);
    auto me = s->identities.find(local);
    if (me == s->identities.end()) {
        fail(ex, "unknown local identity");
        return DDS_TRUST_VALIDATION_FAILED;
    }
    *remote = s->add();
    s->identities[*remote] = Identity {*remoteGuid, false};
    // The GUIDs decide who starts: the side whose 16 octets compare lower is told to send the
    // request, the other to wait for a message. Both sides compare the same pair the other way
    // round, so with different GUIDs exactly one starts. If the local GUID begins with 01 and the
    // remote one with 02, memcmp is negative and this side sends the request.
    return std::memcmp(me->second.guid.value, remoteGuid->value, 16) < 0 ? DDS_TRUST_VALIDATION_PENDING_HANDSHAKE_REQUEST
                                                                         : DDS_TRUST_VALIDATION_PENDING_HANDSHAKE_MESSAGE;
}

// First step, on the initiator's side: draws a challenge, sends it with the initiator's GUID, and
// keeps it with both GUIDs under a new handle. processHandshake needs that record to check the
// reply. The request carries no proof; the credential first comes into play in
// beginHandshakeReply.
DDS_TrustValidationResult beginHandshakeRequest(DDS_TrustAuthenticationPlugin *t, DDS_TrustPluginHandle *handle,
                                                DDS_TrustToken *out, DDS_TrustPluginHandle initiator,
                                                DDS_TrustPluginHandle replier, const void *, DDS_TrustPluginException *ex)
{
    Suite *s = of(t);
    if (refuse(s, "begin_handshake_request", ex)) {
        return DDS_TRUST_VALIDATION_FAILED;
    }
    std::lock_guard<std::mutex> lock(s->mutex);
    auto hs = std::make_shared<Handshake>();
    hs->remote = replier;
    // Steers processHandshake: with the flag set it expects a Reply token, without it a Final one.
    hs->initiatorSide = true;
    hs->initiator = s->identities[initiator].guid;
    hs->replier = s->identities[replier].guid;
    hs->myChallenge = random(32);
    setClass(out, "DDS:Auth:TestSecret:1.0+Req");
    addBinary(out, "challenge1", hs->myChallenge);
    addBinary(out, "guid", bytesOf(hs->initiator));
    s->liveTokens++;
    *handle = s->add();
    s->handshakes[*handle] = hs;
    return DDS_TRUST_VALIDATION_PENDING_HANDSHAKE_MESSAGE;
}

// Second step, on the replier's side: checks the request, draws the second challenge and answers
// with a proof keyed by the credential. The state kept here has no secret yet, so getSharedSecret
// goes on refusing until processHandshake has verified the final message.
DDS_TrustValidationResult beginHandshakeReply(DDS_TrustAuthenticationPlugin *t, DDS_TrustPluginHandle *handle,
                                              DDS_TrustToken *out, const DDS_TrustToken *in,
                                              DDS_TrustPluginHandle initiator, DDS_TrustPluginHandle replier,
                                              const void *, DDS_TrustPluginException *ex)
{
    Suite *s = of(t);
    if (refuse(s, "begin_handshake_reply", ex)) {
        return DDS_TRUST_VALIDATION_FAILED;
    }
    // The token is parsed before the lock is taken, since this touches nothing of the suite. The
    // exact sizes matter: guid is compared over 16 octets below, and a shorter value would be read
    // past its end.
    Bytes c1, guid;
    if (in == nullptr || in->class_id == nullptr || std::strcmp(in->class_id, "DDS:Auth:TestSecret:1.0+Req") != 0 ||
        !tokenBinary(in, "challenge1", c1) || c1.size() != 32 || !tokenBinary(in, "guid", guid) || guid.size() != 16) {
        fail(ex, "malformed handshake request");
        return DDS_TRUST_VALIDATION_FAILED;
    }
    std::lock_guard<std::mutex> lock(s->mutex);
    auto hs = std::make_shared<Handshake>();
    hs->remote = initiator;
    hs->initiator = s->identities[initiator].guid;
    hs->replier = s->identities[replier].guid;
    // The GUID in the request has to be the one recorded for the initiator's handle. The handshake
    // is stored further down, so a refusal here leaves no entry for it in the map.
    if (std::memcmp(guid.data(), hs->initiator.value, 16) != 0) {
        fail(ex, "handshake request from another participant");
        return DDS_TRUST_VALIDATION_FAILED;
    }
    hs->peerChallenge = c1;
    hs->myChallenge = random(32);
    // The proof covers the label, both challenges and both GUIDs: 5 + 32 + 32 + 16 + 16 = 101
    // octets. hmac joins its parts without separators, so processHandshake gets the same value
    // although it passes the two GUIDs as one part. The order must stay the same in both places.
    const Bytes proof = hmac(s->credential, {bytesOf("reply"), c1, hs->myChallenge, bytesOf(hs->initiator),
                                             bytesOf(hs->replier)});
    setClass(out, "DDS:Auth:TestSecret:1.0+Reply");
    addBinary(out, "challenge1", c1);
    addBinary(out, "challenge2", hs->myChallenge);
    addBinary(out, "proof", proof);
    s->liveTokens++;
    *handle = s->add();
    s->handshakes[*handle] = hs;
    return DDS_TRUST_VALIDATION_PENDING_HANDSHAKE_MESSAGE;
}

// Takes the last two steps, depending on the side. The initiator checks the Reply, emits the Final
// token and ends with OK_FINAL_MESSAGE; the replier checks that Final token, writes nothing to out
// and ends with OK. On both sides the secret is set last, after the peer's proof has been
// verified.
DDS_TrustValidationResult processHandshake(DDS_TrustAuthenticationPlugin *t, DDS_TrustToken *out,
                                           const DDS_TrustToken *in, DDS_TrustPluginHandle handle,
                                           DDS_TrustPluginException *ex)
{
    Suite *s = of(t);
    if (refuse(s, "process_handshake", ex)) {
        return DDS_TRUST_VALIDATION_FAILED;
    }
    std::lock_guard<std::mutex> lock(s->mutex);
    auto found = s->handshakes.find(handle);
    if (found == s->handshakes.end() || in == nullptr || in->class_id == nullptr) {
        fail(ex, "unknown handshake");
        return DDS_TRUST_VALIDATION_FAILED;
    }
    Handshake &hs = *found->second;
    // A non-empty secret marks a completed handshake, here and in getSharedSecret and
    // getPeerCredentialToken. Refusing a second run keeps a repeated message from producing
    // another token or replacing the secret.
    if (!hs.secret.empty()) {
        fail(ex, "handshake already completed");
        return DDS_TRUST_VALIDATION_FAILED;
    }
    // Initiator first, then replier, whichever side runs this. Ordering them as own and peer would
    // give the two sides different HMAC inputs.
    const Bytes guids = [&] {
        Bytes g = bytesOf(hs.initiator);
        Bytes r = bytesOf(hs.replier);
        g.insert(g.end(), r.begin(), r.end());
        return g;
    }();
    if (hs.initiatorSide) {
        Bytes c1, c2, proof;
        // The reply must echo the challenge this side drew, which ties it to this handshake. A
        // reply recorded from an earlier one carries another challenge1 and is turned away before
        // its proof is looked at.
        if (std::strcmp(in->class_id, "DDS:Auth:TestSecret:1.0+Reply") != 0 || !tokenBinary(in, "challenge1", c1) ||
            !tokenBinary(in, "challenge2", c2) || !tokenBinary(in, "proof", proof) || c1 != hs.myChallenge ||
            c2.size() != 32) {
            fail(ex, "malformed or replayed handshake reply");
            return DDS_TRUST_VALIDATION_FAILED;
        }
        const Bytes expected = hmac(s->credential, {bytesOf("reply"), c1, c2, guids});
        // The sizes are compared first because CRYPTO_memcmp reads expected.size() octets, 32
        // here, from both buffers. Its running time doesn't depend on where the contents differ.
        if (proof.size() != expected.size() || CRYPTO_memcmp(proof.data(), expected.data(), expected.size()) != 0) {
            fail(ex, "handshake reply proof does not verify");
            return DDS_TRUST_VALIDATION_FAILED;
        }
        hs.peerChallenge = c2;
        setClass(out, "DDS:Auth:TestSecret:1.0+Final");
        addBinary(out, "challenge1", c1);
        addBinary(out, "challenge2", c2);
        // The label "final" sets this proof apart from the reply's, so the replier's own proof
        // sent back to it would not verify.
        addBinary(out, "proof", hmac(s->credential, {bytesOf("final"), c1, c2, guids}));
        s->liveTokens++;
        // Keyed like the proofs but under the label "session", so the secret differs from the two
        // values that travel in tokens. The replier computes it from the same inputs and arrives
        // at the same 32 octets.
        hs.secret = hmac(s->credential, {bytesOf("session"), c1, c2, guids});
        return DDS_TRUST_VALIDATION_OK_FINAL_MESSAGE;
    }
    Bytes c1, c2, proof;
    // The mirror of the initiator's check: challenge1 is the peer's challenge kept from the
    // request, challenge2 the one drawn for the reply. Both must come back unchanged.
    if (std::strcmp(in->class_id, "DDS:Auth:TestSecret:1.0+Final") != 0 || !tokenBinary(in, "challenge1", c1) ||
        !tokenBinary(in, "challenge2", c2) || !tokenBinary(in, "proof", proof) || c1 != hs.peerChallenge ||
        c2 != hs.myChallenge) {
        fail(ex, "malformed or replayed handshake final message");
        return DDS_TRUST_VALIDATION_FAILED;
    }
    const Bytes expected = hmac(s->credential, {bytesOf("final"), c1, c2, guids});
    if (proof.size() != expected.size() || CRYPTO_memcmp(proof.data(), expected.data(), expected.size()) != 0) {
        fail(ex, "handshake final proof does not verify");
        return DDS_TRUST_VALIDATION_FAILED;
    }
    hs.secret = hmac(s->credential, {bytesOf("session"), c1, c2, guids});
    return DDS_TRUST_VALIDATION_OK;
}

DDS_Boolean returnHandshakeToken(DDS_TrustAuthenticationPlugin *t, DDS_TrustToken *token, DDS_TrustPluginException *ex)
{
    return returnToken(token, of(t), "return_handshake_message_token", ex);
}

DDS_Boolean getPeerCredentialToken(DDS_TrustAuthenticationPlugin *t, DDS_TrustToken *token,
                                   DDS_TrustPluginHandle handshake, DDS_TrustPluginException *ex)
{
    Suite *s = of(t);
    if (refuse(s, "get_authenticated_peer_credential_token", ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    std::lock_guard<std::mutex> lock(s->mutex);
    auto hs = s->handshakes.find(handshake);
    if (hs == s->handshakes.end() || hs->second->secret.empty()) {
        return fail(ex, "handshake not completed");
    }
    setClass(token, kAuthClass);
    s->liveTokens++;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean getSharedSecret(DDS_TrustAuthenticationPlugin *t, DDS_TrustPluginHandle *secret,
                            DDS_TrustPluginHandle handshake, void *, DDS_TrustPluginHandle, DDS_TrustPluginException *ex)
{
    Suite *s = of(t);
    if (refuse(s, "get_shared_secret", ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    std::lock_guard<std::mutex> lock(s->mutex);
    auto hs = s->handshakes.find(handshake);
    if (hs == s->handshakes.end() || hs->second->secret.empty()) {
        return fail(ex, "handshake not completed");
    }
    *secret = s->add();
    // The new handle gets its own copy of the secret, so it doesn't depend on the handshake's
    // entry staying in the map. The crypto plug-in looks the secret up here when it registers a
    // remote participant or endpoint.
    s->secrets[*secret] = hs->second->secret;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean returnSharedSecret(DDS_TrustAuthenticationPlugin *t, DDS_TrustPluginHandle h, DDS_TrustPluginException *ex)
{
    Suite *s = of(t);
    return eraseHandle(s, s->secrets, h, "return_sharedsecret_handle", ex);
}
DDS_Boolean returnPeerCredential(DDS_TrustAuthenticationPlugin *t, DDS_TrustToken *token, DDS_TrustPluginException *ex)
{
    return returnToken(token, of(t), "return_authenticated_peer_credential_token", ex);
}
DDS_Boolean returnIdentityToken(DDS_TrustAuthenticationPlugin *t, DDS_TrustToken *token, DDS_TrustPluginException *ex)
{
    return returnToken(token, of(t), "return_identity_token", ex);
}
DDS_Boolean returnHandshakeHandle(DDS_TrustAuthenticationPlugin *t, DDS_TrustPluginHandle h, DDS_TrustPluginException *ex)
{
    Suite *s = of(t);
    return eraseHandle(s, s->handshakes, h, "return_handshake_handle", ex);
}
DDS_Boolean returnIdentityHandle(DDS_TrustAuthenticationPlugin *t, DDS_TrustPluginHandle h, DDS_TrustPluginException *ex)
{
    Suite *s = of(t);
    return eraseHandle(s, s->identities, h, "return_identity_handle", ex);
}
// Accepts without looking at its arguments. It doesn't consult refuse either, so naming this slot
// among the failing ones has no effect.
DDS_Boolean setPermissionsCredential(DDS_TrustAuthenticationPlugin *, DDS_TrustPluginHandle, const DDS_TrustToken *,
                                     const DDS_TrustToken *, DDS_TrustPluginException *)
{
    return DDS_BOOLEAN_TRUE;
}
DDS_Boolean authSetProperties(DDS_TrustAuthenticationPlugin *t, const DDS_PropertySeq *, DDS_TrustPluginException *ex)
{
    // The slot name has a prefix because the interceptor plug-in has a set_properties too, and a
    // test must be able to refuse one without the other.
    return refuse(of(t), "authentication.set_properties", ex) ? DDS_BOOLEAN_FALSE : DDS_BOOLEAN_TRUE;
}
DDS_Boolean setParticipantSecAttributes(DDS_TrustAuthenticationPlugin *t, DDS_ParticipantTrustAttributes *attributes,
                                        DDS_TrustPluginException *ex)
{
    Suite *s = of(t);
    if (refuse(s, "set_participant_sec_attributes", ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    // Adds the bit 0x100 to whatever mask the caller passed in when a test asks for
    // widen_algorithms; otherwise the attributes stay as they came.
    if (s->fail.count("widen_algorithms") != 0) {
        attributes->trust_chain_supported |= 0x100u;
    }
    return DDS_BOOLEAN_TRUE;
}
DDS_Long subjectNameString(DDS_TrustAuthenticationPlugin *, char *buffer, DDS_UnsignedLong size,
                           DDS_TrustPluginHandle subject, DDS_TrustPluginException *)
{
    // snprintf returns the length without the terminator, so the text fits only if that is less
    // than size. Handle 7 gives the 16 characters CN=participant-7: a size of 17 yields 0, a size
    // of 16 yields 2.
    const int n = std::snprintf(buffer, size, "CN=participant-%llu", static_cast<unsigned long long>(subject));
    return n >= 0 && static_cast<DDS_UnsignedLong>(n) < size ? 0 : 2;
}
DDS_TrustPluginHandle subjectFromString(DDS_TrustAuthenticationPlugin *, const char *, DDS_TrustPluginException *)
{
    return 0;
}
// Nothing to release: subjectFromIdentity hands out the identity handle itself as the subject
// name's handle.
DDS_Boolean returnSubject(DDS_TrustAuthenticationPlugin *, DDS_TrustPluginHandle, DDS_TrustPluginException *)
{
    return DDS_BOOLEAN_TRUE;
}
// Subject name and identity share one handle, which is why identityMatchesSubject can simply
// compare the two numbers. An unknown identity gives 0 and the code NO_SUBJECT_NAME.
DDS_TrustPluginHandle subjectFromIdentity(DDS_TrustAuthenticationPlugin *t, DDS_TrustPluginHandle identity,
                                          DDS_TrustPluginException *ex)
{
    Suite *s = of(t);
    std::lock_guard<std::mutex> lock(s->mutex);
    if (s->identities.count(identity) == 0) {
        if (ex != nullptr) {
            ex->code = DDS_TRUST_PLUGIN_EXCEPTION_CODE_NO_SUBJECT_NAME;
        }
        return 0;
    }
    return identity;
}
DDS_Boolean identityMatchesSubject(DDS_TrustAuthenticationPlugin *, DDS_TrustPluginHandle i, DDS_TrustPluginHandle n,
                                   DDS_TrustPluginException *)
{
    return i == n ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

}  // namespace

// Puts the functions above into the plug-in's slots; slots not named here keep what they held. The
// strings the functions give to refuse follow these slot names, apart from the prefixed
// set_properties, so a test picks a failure by naming the slot.
void fillAuthentication(DDS_TrustAuthenticationPlugin &a)
{
    a.validate_local_identity = validateLocalIdentity;
    a.get_identity_token = getIdentityToken;
    a.set_permissions_credential_and_token = setPermissionsCredential;
    a.validate_remote_identity = validateRemoteIdentity;
    a.begin_handshake_request = beginHandshakeRequest;
    a.begin_handshake_reply = beginHandshakeReply;
    a.process_handshake = processHandshake;
    a.return_handshake_message_token = returnHandshakeToken;
    a.get_authenticated_peer_credential_token = getPeerCredentialToken;
    a.get_shared_secret = getSharedSecret;
    a.return_sharedsecret_handle = returnSharedSecret;
    a.return_authenticated_peer_credential_token = returnPeerCredential;
    a.return_identity_token = returnIdentityToken;
    a.return_handshake_handle = returnHandshakeHandle;
    a.return_identity_handle = returnIdentityHandle;
    a.set_properties = authSetProperties;
    a.set_participant_sec_attributes = setParticipantSecAttributes;
    a.get_subject_name_string_from_subject_name_handle = subjectNameString;
    a.get_subject_name_handle_from_subject_name_string = subjectFromString;
    a.return_subject_name_handle = returnSubject;
    a.get_subject_name_handle_from_identity_handle = subjectFromIdentity;
    a.check_identity_matches_subject_name = identityMatchesSubject;
}

}  // namespace trustsuite
