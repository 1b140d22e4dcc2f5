/* The tests' security plug-in suite, cryptography: participants' and endpoints' keys and their
 * tokens, key revisions, and the protection of payloads, submessages and whole messages. */
#include "trust_suite.h"

namespace trustsuite {

namespace {

// Creates the participant's first key, 32 random octets under a random id, and makes that id the
// current one. Zero is the failure result, so it must not be taken for a handle. The lock is taken
// late because no other thread can reach the object until it is in the map.
DDS_TrustPluginHandle registerLocalParticipant(DDS_TrustInterceptorPlugin *t, DDS_ParticipantTrustAlgorithmInfo *algo,
                                               DDS_TrustPluginHandle, DDS_TrustPluginHandle, const DDS_PropertySeq *,
                                               const DDS_ParticipantTrustAttributes *, DDS_TrustPluginException *ex)
{
    Suite *s = of(t);
    if (refuse(s, "register_local_participant", ex)) {
        return 0;
    }
    auto crypto = std::make_shared<ParticipantCrypto>();
    crypto->local = true;
    Bytes key = random(32);
    Bytes id = random(4);
    // Has to come before the id is put together below, since a failed random leaves the vector
    // empty and there would be no octets to index.
    if (key.size() != 32 || id.size() != 4) {
        fail(ex, "no randomness");
        return 0;
    }
    // The top bit is cleared because submessages use it, as kReaderKeyBit, to tell a reader's from
    // a writer's. A random 0x9abcdef0 becomes 0x1abcdef0.
    crypto->keyId = (static_cast<uint32_t>(id[0]) << 24 | static_cast<uint32_t>(id[1]) << 16 |
                     static_cast<uint32_t>(id[2]) << 8 | id[3]) & 0x7fffffffu;
    crypto->keys[crypto->keyId] = key;
    /* AES-256-GCM only: a subset of what access control allows. */
    algo->value[6] = s->fail.count("widen_ciphers") != 0 ? 0xffu : 0x2u;
    algo->value[7] = 0x2u;
    algo->value[8] = 0x2u;
    algo->value[9] = 0x2u;
    std::lock_guard<std::mutex> lock(s->mutex);
    const DDS_TrustPluginHandle h = s->add();
    s->participants[h] = crypto;
    return h;
}

// Records a peer by the session secret the handshake produced, which must already have its own
// handle from getSharedSecret. The peer's keys are still missing at this point: openingKey finds
// none until setRemoteParticipantState has taken its tokens.
DDS_TrustPluginHandle registerMatchedRemoteParticipant(DDS_TrustInterceptorPlugin *t, DDS_TrustPluginHandle,
                                                       DDS_TrustPluginHandle, DDS_TrustPluginHandle,
                                                       DDS_TrustPluginHandle secret, DDS_TrustPluginException *ex)
{
    Suite *s = of(t);
    if (refuse(s, "register_matched_remote_participant", ex)) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(s->mutex);
    auto found = s->secrets.find(secret);
    if (found == s->secrets.end()) {
        fail(ex, "unknown shared secret");
        return 0;
    }
    auto crypto = std::make_shared<ParticipantCrypto>();
    crypto->session = found->second;
    const DDS_TrustPluginHandle h = s->add();
    s->participants[h] = crypto;
    return h;
}

/* Whether the endpoint is one of the builtin secure discovery and liveliness endpoints. */
bool builtinSecureEndpoint(const DDS_GUID_t *guid)
{
    if (guid == nullptr) {
        return false;
    }
    // The entity id is the last four of the 16 GUID octets, hence the offset 12.
    const DDS_Long type = DDS_DomainParticipantTrustPlugins_getEndpointTypeFromOid(get32(guid->value + 12));
    return type == 2 || type == 4;
}

/* Whether a GUID names the builtin volatile secure channel's writer or reader. */
bool volatileChannelGuid(const DDS_GUID_t *guid)
{
    return guid != nullptr && guid->value[12] == 0xff && guid->value[13] == 0x02 && guid->value[14] == 0x02 &&
           (guid->value[15] == 0xc3 || guid->value[15] == 0xc4);
}

// Serves local writers and readers alike. An ordinary endpoint gets a random key id and a salt
// from which its key is later derived; a builtin secure one gets neither and uses its
// participant's key.
DDS_TrustPluginHandle registerLocalEndpoint(DDS_TrustInterceptorPlugin *t, DDS_EndpointTrustInterceptorAlgorithmInfo *a,
                                            DDS_TrustPluginHandle participant, const DDS_PropertySeq *,
                                            const DDS_EndpointTrustAttributes *, const DDS_GUID_t *guid,
                                            DDS_TrustPluginException *ex)
{
    Suite *s = of(t);
    if (refuse(s, "register_local_endpoint", ex)) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(s->mutex);
    if (s->participants.count(participant) == 0) {
        fail(ex, "unknown participant crypto");
        return 0;
    }
    a->required_mask = 0x2u;
    a->supported_mask = 0x2u;
    // Without a salt, sealingKey falls back to the participant's key for this endpoint, and
    // endpointState refuses to make a token for it.
    if (builtinSecureEndpoint(guid)) {
        EndpointCrypto e;
        e.participant = participant;
        e.builtin = true;
        const DDS_TrustPluginHandle h = s->add();
        s->endpoints[h] = e;
        return h;
    }
    const Bytes id = random(4);
    EndpointCrypto e;
    e.participant = participant;
    e.salt = random(16);
    if (id.size() != 4 || e.salt.size() != 16) {
        fail(ex, "no randomness");
        return 0;
    }
    // The top bit stays clear here for the same reason as in a participant's key id:
    // encodeSubmessage puts the reader mark there.
    e.keyId = get32(id.data()) & 0x7fffffffu;
    e.volatileChannel = volatileChannelGuid(guid);
    const DDS_TrustPluginHandle h = s->add();
    s->endpoints[h] = e;
    return h;
}

/* A remote endpoint; one registered with a shared secret (the volatile secure channel's) gets the
 * key exchange key derived from it, which both sides of the pair derive alike. */
DDS_TrustPluginHandle registerMatchedRemoteEndpoint(Suite *s, bool writer, DDS_TrustPluginHandle local,
                                                    DDS_TrustPluginHandle remoteParticipant,
                                                    DDS_TrustPluginHandle secret, DDS_TrustPluginException *ex)
{
    if (refuse(s, "register_matched_remote_endpoint", ex)) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(s->mutex);
    if (s->participants.count(remoteParticipant) == 0) {
        fail(ex, "unknown remote participant crypto");
        return 0;
    }
    EndpointCrypto e;
    e.participant = remoteParticipant;
    e.local = local;
    e.remoteWriter = writer;
    // A zero secret means an ordinary endpoint, whose key id and salt arrive later through
    // setRemoteEndpointState. With a secret, key and key id are derived on the spot and no token
    // is needed before the channel can be used.
    if (secret != 0) {
        auto shared = s->secrets.find(secret);
        if (shared == s->secrets.end()) {
            fail(ex, "unknown shared secret");
            return 0;
        }
        e.volatileChannel = true;
        // Two labels give two independent values from one secret: the full 32 octets as the key,
        // and the first four octets of the other, without the top bit, as its id. Both labels must
        // be the same on the two sides, or neither key nor id would match.
        e.kxKey = hmac(shared->second, {bytesOf(std::string("key exchange key"))});
        e.keyId = get32(hmac(shared->second, {bytesOf(std::string("key exchange key id"))}).data()) & 0x7fffffffu;
    }
    const DDS_TrustPluginHandle h = s->add();
    auto l = s->endpoints.find(local);
    // The remote endpoint takes its builtin mark from the local one it is matched with. If the
    // local handle is unknown, as 0 would be, the mark stays false.
    e.builtin = l != s->endpoints.end() && l->second.builtin;
    s->endpoints[h] = e;
    return h;
}
DDS_TrustPluginHandle registerMatchedRemoteWriter(DDS_TrustInterceptorPlugin *t, DDS_TrustPluginHandle local,
                                                  DDS_TrustPluginHandle remoteParticipant, DDS_TrustPluginHandle secret,
                                                  DDS_TrustPluginException *ex)
{
    return registerMatchedRemoteEndpoint(of(t), true, local, remoteParticipant, secret, ex);
}
DDS_TrustPluginHandle registerMatchedRemoteReader(DDS_TrustInterceptorPlugin *t, DDS_TrustPluginHandle local,
                                                  DDS_TrustPluginHandle remoteParticipant, DDS_TrustPluginHandle secret,
                                                  DDS_TrustPluginException *ex)
{
    return registerMatchedRemoteEndpoint(of(t), false, local, remoteParticipant, secret, ex);
}

// Local and remote participants live in the same map, so one function serves both;
// unregisterEndpoint does the same for the endpoints.
DDS_Boolean unregisterParticipant(DDS_TrustInterceptorPlugin *t, DDS_TrustPluginHandle h, DDS_TrustPluginException *ex)
{
    Suite *s = of(t);
    return eraseHandle(s, s->participants, h, "unregister_participant", ex);
}
DDS_Boolean unregisterEndpoint(DDS_TrustInterceptorPlugin *t, DDS_TrustPluginHandle h, DDS_TrustPluginException *ex)
{
    Suite *s = of(t);
    return eraseHandle(s, s->endpoints, h, "unregister_endpoint", ex);
}

/* Appends a crypto token holding `sealed` key material under the property `name`. */
bool appendKeyToken(Suite *s, DDS_DataHolderSeq *tokens, const char *name, const Bytes &sealed,
                    DDS_TrustPluginException *ex)
{
    // The old length is the index of the token about to be added. The live count goes up only once
    // the token is filled in, and returnInterceptorState brings it down again.
    const DDS_Long n = DDS_DataHolderSeq_get_length(tokens);
    if (!DDS_DataHolderSeq_ensure_length(tokens, n + 1, n + 1)) {
        return fail(ex, "no room for a token");
    }
    DDS_TrustToken *token = DDS_DataHolderSeq_get_reference(tokens, n);
    setClass(token, kCryptoClass);
    addBinary(token, name, sealed);
    s->liveTokens++;
    return true;
}

/* The crypto token of a local participant for one peer: every kept key, sealed under the session
 * secret shared with that peer. */
bool keyTokens(Suite *s, DDS_DataHolderSeq *tokens, const ParticipantCrypto &local, const Bytes &session,
               bool latestOnly, DDS_TrustPluginException *ex)
{
    // Every kept key is sent, earlier revisions included, so a peer that joins after a key change
    // can still open what was sealed before it. One token is appended for each key.
    for (const auto &entry : local.keys) {
        if (latestOnly && entry.first != local.keyId) {
            continue;
        }
        // Plaintext of a token: the key id in four octets, most significant first, then the
        // 32-octet key, 36 in all. Sealing adds 28, so the property holds 64 octets.
        Bytes plain(4);
        plain[0] = static_cast<uint8_t>(entry.first >> 24);
        plain[1] = static_cast<uint8_t>(entry.first >> 16);
        plain[2] = static_cast<uint8_t>(entry.first >> 8);
        plain[3] = static_cast<uint8_t>(entry.first);
        plain.insert(plain.end(), entry.second.begin(), entry.second.end());
        Bytes sealed;
        const bool ok = seal(session, plain.data(), plain.size(), bytesOf(std::string(kCryptoClass)), sealed);
        // Wiped before the result is looked at, so the key doesn't stay in this buffer whether or
        // not sealing worked.
        OPENSSL_cleanse(plain.data(), plain.size());
        if (!ok) {
            return fail(ex, "cannot seal key material");
        }
        if (!appendKeyToken(s, tokens, "dds.cryp.keymat", sealed, ex)) {
            return false;
        }
    }
    return true;
}

DDS_Boolean createLocalParticipantState(DDS_TrustInterceptorPlugin *t, DDS_DataHolderSeq *tokens,
                                        DDS_TrustPluginHandle local, DDS_TrustPluginHandle remote,
                                        DDS_TrustPluginException *ex)
{
    Suite *s = of(t);
    if (refuse(s, "create_local_participant_interceptor_state", ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    std::lock_guard<std::mutex> lock(s->mutex);
    auto l = s->participants.find(local);
    auto r = s->participants.find(remote);
    // The remote participant must have a session secret, as that is the sealing key. A local
    // participant's handle passed as remote has none and is refused here.
    if (l == s->participants.end() || r == s->participants.end() || r->second->session.empty()) {
        return fail(ex, "unknown participant crypto");
    }
    return keyTokens(s, tokens, *l->second, r->second->session, false, ex) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Adds the keys to those already known instead of replacing them, so messages sealed under an
// earlier key still open. The tokens are taken in order, and the first that fails ends the loop;
// keys from tokens before it stay stored.
bool acceptKeyTokens(ParticipantCrypto &remote, const DDS_DataHolderSeq *tokens, DDS_TrustPluginException *ex)
{
    auto *seq = const_cast<DDS_DataHolderSeq *>(tokens);
    const DDS_Long n = DDS_DataHolderSeq_get_length(seq);
    for (DDS_Long i = 0; i < n; ++i) {
        const DDS_TrustToken *token = DDS_DataHolderSeq_get_reference(seq, i);
        Bytes sealed, plain;
        // The class id serves twice: compared here as text, and given to open as additional data,
        // as keyTokens did when sealing. 36 is the 4-octet id plus the 32-octet key.
        if (token->class_id == nullptr || std::strcmp(token->class_id, kCryptoClass) != 0 ||
            !tokenBinary(token, "dds.cryp.keymat", sealed) ||
            !open(remote.session, sealed.data(), sealed.size(), bytesOf(std::string(kCryptoClass)), plain) ||
            plain.size() != 36) {
            return fail(ex, "crypto token does not open");
        }
        const uint32_t id = static_cast<uint32_t>(plain[0]) << 24 | static_cast<uint32_t>(plain[1]) << 16 |
                            static_cast<uint32_t>(plain[2]) << 8 | plain[3];
        // Stored under its id, which is what a sender writes as session id; openingKey looks it up
        // by that. The same id sent again overwrites the entry.
        remote.keys[id] = Bytes(plain.begin() + 4, plain.end());
        OPENSSL_cleanse(plain.data(), plain.size());
    }
    return true;
}

// Also runs for key revisions, through setRemoteKeyRevisionTokens, so it can be called again for a
// peer whose keys are already known.
DDS_Boolean setRemoteParticipantState(DDS_TrustInterceptorPlugin *t, DDS_TrustPluginHandle, DDS_TrustPluginHandle remote,
                                      const DDS_DataHolderSeq *tokens, DDS_TrustPluginException *ex)
{
    Suite *s = of(t);
    if (refuse(s, "set_remote_participant_interceptor_state", ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    std::lock_guard<std::mutex> lock(s->mutex);
    auto r = s->participants.find(remote);
    if (r == s->participants.end()) {
        return fail(ex, "unknown remote participant crypto");
    }
    return acceptKeyTokens(*r->second, tokens, ex) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

/* A local endpoint's tokens for a matched remote one: its key id and salt, sealed under the
 * session secret shared with the remote endpoint's participant. */
DDS_Boolean endpointState(DDS_TrustInterceptorPlugin *t, DDS_DataHolderSeq *tokens, DDS_TrustPluginHandle local,
                          DDS_TrustPluginHandle remote, DDS_TrustPluginException *ex)
{
    Suite *s = of(t);
    if (refuse(s, "create_local_endpoint_interceptor_state", ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    std::lock_guard<std::mutex> lock(s->mutex);
    auto l = s->endpoints.find(local);
    auto r = s->endpoints.find(remote);
    // Two lookups in a row: the remote endpoint names its participant, and that participant holds
    // the session secret. An unknown endpoint gives participants.end(), so the test below covers
    // both misses.
    auto rp = r != s->endpoints.end() ? s->participants.find(r->second.participant) : s->participants.end();
    if (l == s->endpoints.end() || l->second.salt.empty() || rp == s->participants.end() ||
        rp->second->session.empty()) {
        return fail(ex, "unknown endpoint crypto");
    }
    // Four octets of key id and 16 of salt, 20 in all, which is the size setRemoteEndpointState
    // insists on. The endpoint's key itself isn't sent, since the peer derives it from the
    // participant key it already has.
    Bytes plain(4);
    put32(plain.data(), l->second.keyId);
    plain.insert(plain.end(), l->second.salt.begin(), l->second.salt.end());
    Bytes sealed;
    if (!seal(rp->second->session, plain.data(), plain.size(), bytesOf(std::string(kCryptoClass)), sealed)) {
        return fail(ex, "cannot seal key material");
    }
    return appendKeyToken(s, tokens, "dds.cryp.endpoint_keymat", sealed, ex) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}
DDS_Boolean setRemoteEndpointState(DDS_TrustInterceptorPlugin *t, DDS_TrustPluginHandle, DDS_TrustPluginHandle remote,
                                   const DDS_DataHolderSeq *tokens, DDS_TrustPluginException *ex)
{
    Suite *s = of(t);
    if (refuse(s, "set_remote_endpoint_interceptor_state", ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    std::lock_guard<std::mutex> lock(s->mutex);
    auto r = s->endpoints.find(remote);
    auto rp = r != s->endpoints.end() ? s->participants.find(r->second.participant) : s->participants.end();
    auto *seq = const_cast<DDS_DataHolderSeq *>(tokens);
    // Exactly one token is expected, because endpointState appends one per call.
    if (rp == s->participants.end() || DDS_DataHolderSeq_get_length(seq) != 1) {
        return fail(ex, "unknown remote endpoint crypto");
    }
    const DDS_TrustToken *token = DDS_DataHolderSeq_get_reference(seq, 0);
    Bytes sealed, plain;
    if (token->class_id == nullptr || std::strcmp(token->class_id, kCryptoClass) != 0 ||
        !tokenBinary(token, "dds.cryp.endpoint_keymat", sealed) ||
        !open(rp->second->session, sealed.data(), sealed.size(), bytesOf(std::string(kCryptoClass)), plain) ||
        plain.size() != 20) {
        return fail(ex, "endpoint crypto token does not open");
    }
    // The peer's id without the top bit, so that it compares equal to the id decodeSubmessage and
    // preprocess have stripped of the reader mark.
    r->second.keyId = get32(plain.data()) & 0x7fffffffu;
    r->second.salt.assign(plain.begin() + 4, plain.end());
    s->endpointTokensTaken++;
    return DDS_BOOLEAN_TRUE;
}
DDS_Boolean setLocalWriterState(DDS_TrustInterceptorPlugin *, DDS_TrustPluginHandle, const DDS_DataHolderSeq *,
                                DDS_TrustPluginException *)
{
    return DDS_BOOLEAN_TRUE;
}
// Empties the tokens first and then sets the length to 0. A token whose class id is already null
// is not counted a second time. A refused call leaves the sequence as it was.
DDS_Boolean returnInterceptorState(DDS_TrustInterceptorPlugin *t, DDS_DataHolderSeq *tokens, DDS_TrustPluginException *ex)
{
    Suite *s = of(t);
    if (refuse(s, "return_interceptor_state", ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_Long n = DDS_DataHolderSeq_get_length(tokens);
    for (DDS_Long i = 0; i < n; ++i) {
        DDS_TrustToken *token = DDS_DataHolderSeq_get_reference(tokens, i);
        if (token->class_id != nullptr) {
            s->liveTokens--;
        }
        clearToken(token);
    }
    DDS_DataHolderSeq_set_length(tokens, 0);
    return DDS_BOOLEAN_TRUE;
}
DDS_Boolean transformLocalWriterState(DDS_TrustInterceptorPlugin *, DDS_TrustPluginHandle, DDS_DataHolderSeq *, void *,
                                      ZIZOWorker *, DDS_TrustPluginException *)
{
    return DDS_BOOLEAN_TRUE;
}

/* The key what a crypto handle protects is sealed under: a local participant's current key (its
 * key id and session id are the key's id), or a local endpoint's key derived from it (its own key
 * id, the participant key's id as session id). */
struct SealingKey {
    uint32_t keyId = 0;
    uint32_t session = 0;
    Bytes key;
};

// Mixes the salt into the participant's key under a label. Sender and receiver call it with the
// same two inputs, so a new participant key also changes the keys of its endpoints without a new
// salt being exchanged.
Bytes endpointKey(const Bytes &participantKey, const Bytes &salt)
{
    return hmac(participantKey, {bytesOf(std::string("endpoint key")), salt});
}

bool sealingKey(Suite *s, DDS_TrustPluginHandle handle, SealingKey &out, DDS_TrustPluginException *ex)
{
    std::lock_guard<std::mutex> lock(s->mutex);
    auto e = s->endpoints.find(handle);
    // The handle may name an endpoint or a participant. If it isn't found among the endpoints, it
    // is looked up as a participant.
    auto p = s->participants.find(e != s->endpoints.end() ? e->second.participant : handle);
    // This must come after the participant has been looked up through the endpoint; from here on
    // endpoints.end() simply means that the participant's key is used.
    if (e != s->endpoints.end() && e->second.builtin) {
        e = s->endpoints.end();  // the participant's key
    }
    // Sealing works only for the local side: a remote participant's keys are for opening. An
    // endpoint without a salt has no key to derive and is refused as well.
    if (p == s->participants.end() || !p->second->local || (e != s->endpoints.end() && e->second.salt.empty())) {
        return fail(ex, "unknown local crypto handle");
    }
    // The session id carries the id of the participant's current key, even when an endpoint's own
    // key id goes into the header. After a key revision it tells the receiver which participant
    // key to start from.
    out.session = p->second->keyId;
    out.keyId = e != s->endpoints.end() ? e->second.keyId : p->second->keyId;
    const Bytes &key = p->second->keys[p->second->keyId];
    out.key = e != s->endpoints.end() ? endpointKey(key, e->second.salt) : key;
    return true;
}

/* The key to open what a crypto handle sent under key id and session id: a participant's key
 * (the ids equal), or an endpoint's derived from its participant's key, once its salt is known. */
bool openingKey(Suite *s, DDS_TrustPluginHandle handle, uint32_t keyId, uint32_t session, Bytes &key,
                DDS_TrustPluginException *ex)
{
    // The handle is resolved as in sealingKey, endpoint first and then participant, with builtin
    // endpoints again falling back to the participant's key.
    std::lock_guard<std::mutex> lock(s->mutex);
    auto e = s->endpoints.find(handle);
    auto p = s->participants.find(e != s->endpoints.end() ? e->second.participant : handle);
    if (e != s->endpoints.end() && e->second.builtin) {
        e = s->endpoints.end();  // the participant's key
    }
    if (p == s->participants.end()) {
        return fail(ex, "unknown crypto handle");
    }
    // An endpoint of the key exchange channel has its key from registration on, so the key id
    // alone decides and the session id isn't looked at. encodeSubmessage leaves that session id at
    // zero.
    if (e != s->endpoints.end() && !e->second.kxKey.empty()) {
        if (e->second.keyId != keyId) {
            return fail(ex, "no key of that endpoint");
        }
        key = e->second.kxKey;
        return true;
    }
    if (e != s->endpoints.end() && (e->second.salt.empty() || e->second.keyId != keyId)) {
        return fail(ex, "no key of that endpoint");
    }
    // Under a participant's own key sealingKey writes the same number into both fields, so two
    // different ids can't belong to such a message.
    if (e == s->endpoints.end() && keyId != session) {
        return fail(ex, "unknown key id");
    }
    // The session id selects the participant key, not the current one of this side's record. That
    // is what lets data sealed before a key revision be opened after it.
    auto k = p->second->keys.find(session);
    if (k == p->second->keys.end()) {
        return fail(ex, "unknown key id");
    }
    // For an endpoint the key is derived with the same salt as in sealingKey; for a participant
    // the stored key is used as it is.
    key = e != s->endpoints.end() ? endpointKey(k->second, e->second.salt) : k->second;
    return true;
}

/* Serialized payload: CryptoHeader (transformation kind, key id, session id, 8 octets of IV suffix),
 * then the sealed content (IV | ciphertext | tag) with its length, then an empty list of
 * receiver-specific MACs. */
const std::size_t kHeaderSize = 20;


DDS_Boolean encodePayload(DDS_TrustInterceptorPlugin *t, DDS_TrustBuffer *out, const DDS_TrustBuffer *in, DDS_Long,
                          DDS_TrustPluginHandle writer, ZIZOWorker *, DDS_TrustPluginException *ex)
{
    Suite *s = of(t);
    if (refuse(s, "transform_outgoing_serialized_data", ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    // sealingKey takes the suite's lock itself and copies the key out, so the encryption below
    // runs without holding the lock.
    SealingKey sealing;
    if (!sealingKey(s, writer, sealing, ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    const Bytes &key = sealing.key;
    /* The header carries the IV (session id and IV suffix); the whole header is authenticated. */
    Bytes iv(4);
    put32(iv.data(), sealing.session);
    const Bytes suffix = random(8);
    iv.insert(iv.end(), suffix.begin(), suffix.end());
    // The IV is 4 octets of session id and 8 random ones. A failed random leaves only 4, which
    // this test catches before the header copies 12 octets from it.
    if (iv.size() != 12) {
        return fail(ex, "no randomness");
    }
    Bytes header(kHeaderSize, 0);
    put32(header.data(), kTransformationKind);
    put32(header.data() + 4, sealing.keyId);
    // Fills octets 8 to 19 of the header with the IV, so the receiver can rebuild it from there.
    // Kind and key id stand in front at 0 and 4.
    std::memcpy(header.data() + 8, iv.data(), 12);
    Bytes body;
    // The header goes in as additional data, so it has to be complete by now: a change to it
    // afterwards would make the tag fail in decodePayload.
    if (!sealWithIv(key, iv, in->data, in->length, header, body)) {
        return fail(ex, "cannot seal payload");
    }
    // Header 20, length 4, ciphertext with its tag, MAC count 4. A payload of 100 octets gives a
    // body of 116 and a total of 144, the figure payloadSize promises.
    const std::size_t total = kHeaderSize + 4 + body.size() + 4;
    if (out->capacity < total) {
        return fail(ex, "output buffer too small");
    }
    std::memcpy(out->data, header.data(), kHeaderSize);
    // The length is that of the plaintext, without the 16 octets of tag that follow the
    // ciphertext.
    put32(out->data + kHeaderSize, static_cast<uint32_t>(in->length));
    std::memcpy(out->data + kHeaderSize + 4, body.data(), body.size());
    put32(out->data + total - 4, 0);
    out->length = static_cast<DDS_UnsignedLong>(total);
    return DDS_BOOLEAN_TRUE;
}
DDS_Boolean decodePayload(DDS_TrustInterceptorPlugin *t, DDS_TrustBuffer *out, const DDS_TrustBuffer *in,
                          DDS_TrustPluginHandle, DDS_TrustPluginHandle writer, ZIZOWorker *,
                          DDS_TrustPluginException *ex)
{
    Suite *s = of(t);
    if (refuse(s, "transform_incoming_serialized_data", ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    // 44 octets is the size with an empty content: header 20, length 4, tag 16, MAC count 4.
    // Testing this first makes the reads at fixed offsets below possible and keeps the subtraction
    // for plainSize from wrapping around.
    if (in->length < kHeaderSize + 4 + 16 + 4 || get32(in->data) != kTransformationKind) {
        return fail(ex, "not a protected payload");
    }
    const uint32_t keyId = get32(in->data + 4);
    const uint32_t session = get32(in->data + 8);
    const uint32_t plainSize = get32(in->data + kHeaderSize);
    // The claimed size is compared with what is really there before it is used as an offset. With
    // 144 octets of input it may be at most 100.
    if (plainSize > in->length - (kHeaderSize + 4 + 16 + 4) || out->capacity < plainSize) {
        return fail(ex, "truncated protected payload");
    }
    Bytes key;
    if (!openingKey(s, writer, keyId, session, key, ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    // open wants IV, ciphertext and tag in one piece, while on the wire the length stands between
    // the IV and the rest. The IV comes from octets 8 to 19 of the header, and the tag's 16 octets
    // are included at the end.
    Bytes sealed(12);
    std::memcpy(sealed.data(), in->data + 8, 12);
    sealed.insert(sealed.end(), in->data + kHeaderSize + 4, in->data + kHeaderSize + 4 + plainSize + 16);
    Bytes plain;
    if (!open(key, sealed.data(), sealed.size(), Bytes(in->data, in->data + kHeaderSize), plain)) {
        return fail(ex, "payload does not verify");
    }
    // Nothing reaches the output before the tag has been verified.
    std::memcpy(out->data, plain.data(), plain.size());
    out->length = plainSize;
    return DDS_BOOLEAN_TRUE;
}

// ---- Message and submessage protection ----

/* A protected submessage is SEC_PREFIX (the crypto header: transformation kind, key id, and the IV
 * as session id and IV suffix), SEC_BODY (the ciphertext of the whole plain submessage) and
 * SEC_POSTFIX (the GCM tag as the common MAC, no receiver-specific MACs); a protected message is
 * the RTPS header, SRTPS_PREFIX, SEC_BODY (the ciphertext of an INFO_SRC that repeats the header,
 * then every submessage) and SRTPS_POSTFIX. What is authenticated besides the ciphertext: the
 * crypto header, and for a message the RTPS header before it. A submessage is sealed under its
 * participant's current key; the key id names it, with the top bit set for a reader's
 * submessage (the category preprocessing reports). A submessage (a multiple of four octets)
 * grows by 56 octets and a message by 80, the participant's default overhead bounds. */
const uint32_t kReaderKeyBit = 0x80000000u;
/* Receiver-specific MACs a receiver looks through at most. */
const uint32_t kMaxReceiverMacs = 64;

/* The key of the MAC for one receiver: derived from the session secret of the pair, so only
 * the sender and that receiver know it; its key id names it among the MACs. */
Bytes receiverMacKey(const Bytes &session) { return hmac(session, {bytesOf(std::string("receiver specific mac key"))}); }
// The id is itself derived from the MAC key, so sender and receiver agree on it without exchanging
// it. Being the first four octets of an HMAC, it reveals nothing useful about the key.
uint32_t receiverMacKeyId(const Bytes &macKey) { return get32(hmac(macKey, {bytesOf(std::string("id"))}).data()); }
/* Over the crypto header and the common MAC (the GCM tag). */
Bytes receiverMac(const Bytes &macKey, const MIGRtpsTrustCryptoHeader &header, const uint8_t *tag)
{
    // The four header fields are joined in wire order, 4 + 4 + 4 + 8 = 20 octets, and the 16-octet
    // tag follows. The receiver runs the same function over the header it has read.
    Bytes head(header.transformationKind, header.transformationKind + 4);
    head.insert(head.end(), header.transformationKeyId, header.transformationKeyId + 4);
    head.insert(head.end(), header.sessionId, header.sessionId + 4);
    head.insert(head.end(), header.initializationVectorSuffix, header.initializationVectorSuffix + 8);
    return hmac(macKey, {head, Bytes(tag, tag + 16)});
}

/* The receiver MAC keys of the receivers (remote endpoints' or participants' crypto handles)
 * that share a session secret with this participant. */
std::vector<Bytes> receiverMacKeys(Suite *s, const DDS_TrustPluginHandle *receivers, DDS_Long count)
{
    std::vector<Bytes> keys;
    std::lock_guard<std::mutex> lock(s->mutex);
    // A null list gives no keys. Receivers that are unknown or have no session secret are left
    // out, so the result can be shorter than count, and its positions don't correspond to those of
    // the handles.
    for (DDS_Long i = 0; receivers != nullptr && i < count; ++i) {
        auto e = s->endpoints.find(receivers[i]);
        auto p = s->participants.find(e != s->endpoints.end() ? e->second.participant : receivers[i]);
        if (p != s->participants.end() && !p->second->session.empty()) {
            keys.push_back(receiverMacKey(p->second->session));
        }
    }
    return keys;
}

// Seals plain and appends prefix, body and postfix behind what out already holds. encodeMessage
// relies on that by putting the RTPS header there first. The key id is passed apart from the
// sealing key because submessages add the reader mark to it.
bool writeSecure(uint8_t prefixId, uint8_t postfixId, const SealingKey &sealing, uint32_t keyId,
                 const Bytes &aadHead, const uint8_t *plain, std::size_t size, DDS_TrustBuffer *out,
                 DDS_TrustPluginException *ex, const std::vector<Bytes> &macKeys = {})
{
    const Bytes &key = sealing.key;
    Bytes iv(4);
    put32(iv.data(), sealing.session);
    const Bytes suffix = random(8);
    iv.insert(iv.end(), suffix.begin(), suffix.end());
    if (iv.size() != 12) {
        return fail(ex, "no randomness");
    }
    MIGRtpsTrustCryptoHeader header;
    put32(header.transformationKind, kTransformationKind);
    put32(header.transformationKeyId, keyId);
    std::memcpy(header.sessionId, iv.data(), 4);
    std::memcpy(header.initializationVectorSuffix, iv.data() + 4, 8);
    // Additional data is aadHead, kind, key id and IV, in this order. openSecure has to build
    // exactly the same sequence; aadHead is the RTPS header for a message and empty for a
    // submessage.
    Bytes aad = aadHead;
    aad.insert(aad.end(), header.transformationKind, header.transformationKind + 4);
    aad.insert(aad.end(), header.transformationKeyId, header.transformationKeyId + 4);
    aad.insert(aad.end(), iv.begin(), iv.end());
    Bytes sealed;
    if (!sealWithIv(key, iv, plain, size, aad, sealed)) {
        return fail(ex, "cannot seal");
    }
    // Guards the subtraction below, where a length greater than the capacity would wrap around to
    // a huge amount of room.
    if (out->length > out->capacity) {
        return fail(ex, "output buffer too small");
    }
    std::vector<MIGRtpsTrustReceiverMac> macs(macKeys.size());
    for (std::size_t i = 0; i < macKeys.size(); ++i) {
        put32(macs[i].keyId, receiverMacKeyId(macKeys[i]));
        // The MACs can be made only now, since they cover the tag, which stands right behind the
        // size octets of ciphertext. The stored MAC is the leading part of the HMAC.
        const Bytes mac = receiverMac(macKeys[i], header, sealed.data() + size);
        std::memcpy(macs[i].mac, mac.data(), MIG_RTPS_TRUST_MAC_LENGTH);
    }
    // A window on the free part of out, with a length of its own that starts at zero. The
    // serializers report a lack of room, so no total is worked out beforehand.
    MIGRtpsTrustBuffer b {out->data + out->length, 0, out->capacity - out->length};
    if (DDS_DomainParticipantTrustPlugins_serialize_prefix_submsg(&b, prefixId, &header, DDS_BOOLEAN_TRUE) != 0 ||
        DDS_DomainParticipantTrustPlugins_serialize_body_submsg(&b, sealed.data(), static_cast<DDS_UnsignedLong>(size),
                                                              DDS_BOOLEAN_TRUE) != 0 ||
        DDS_DomainParticipantTrustPlugins_serialize_postfix_submsg(
                &b, postfixId, sealed.data() + size, macs.empty() ? nullptr : macs.data(),
                static_cast<DDS_UnsignedLong>(macs.size()), DDS_BOOLEAN_TRUE) != 0) {
        return fail(ex, "output buffer too small");
    }
    // The length moves on only after the three parts have been written; on failure the caller's
    // length is what it was at the call.
    out->length += b.length;
    return true;
}

/* The parts of SEC_PREFIX/SRTPS_PREFIX, SEC_BODY, SEC_POSTFIX/SRTPS_POSTFIX at data. */
struct SecureParts {
    MIGRtpsTrustCryptoHeader header;
    // Points into the input buffer, so the parts are usable only while that buffer stays alive and
    // unchanged.
    const uint8_t *content = nullptr;
    DDS_UnsignedLong contentLength = 0;
    uint8_t tag[16] = {};
    MIGRtpsTrustReceiverMac macs[kMaxReceiverMacs] = {};
    uint32_t macCount = 0;
    std::size_t end = 0;   // one past the postfix
};

// Walks through the three submessages, finding where each starts from the length in the header of
// the one before. It only takes the parts apart; nothing is verified here, so contents must not be
// relied on until openSecure has succeeded.
bool readSecure(const uint8_t *data, std::size_t length, uint8_t prefixId, uint8_t postfixId, SecureParts &parts)
{
    // The deserializers take 32-bit lengths. A larger value would be cut off by the cast below and
    // describe a shorter buffer.
    if (data == nullptr || length > 0xffffffffu) {
        return false;
    }
    const auto n = static_cast<DDS_UnsignedLong>(length);
    DDS_Octet id = 0, flags = 0;
    DDS_UnsignedLong prefixLength = 0, bodyLength = 0, postfixLength = 0, count = 0;
    parts.macCount = 0;
    if (DDS_DomainParticipantTrustPlugins_deserialize_prefix_submsg(data, n, prefixId, &parts.header) != 0 ||
        DDS_DomainParticipantTrustPlugins_deserialize_submsg_header(data, n, &id, &flags, &prefixLength) != 0) {
        return false;
    }
    // 4 is the submessage header. The crypto header is 20 octets, so the body normally starts at
    // 24.
    const DDS_UnsignedLong body = 4 + prefixLength;
    if (DDS_DomainParticipantTrustPlugins_deserialize_body(data + body, n - body, &parts.content,
                                                           &parts.contentLength) != 0 ||
        DDS_DomainParticipantTrustPlugins_deserialize_submsg_header(data + body, n - body, &id, &flags, &bodyLength) !=
                0 ||
        parts.contentLength < 16) {
        return false;
    }
    // With 100 octets of ciphertext the body's length is 104, its own size field included, so the
    // postfix starts at 24 + 4 + 104 = 132. Without receiver MACs it takes 24 more and end becomes
    // 156, the 56 octets of growth.
    const DDS_UnsignedLong postfix = body + 4 + bodyLength;
    if (DDS_DomainParticipantTrustPlugins_deserialize_postfix_submsg(data + postfix, n - postfix, postfixId, parts.tag,
                                                                     parts.macs, kMaxReceiverMacs, &count) != 0 ||
        DDS_DomainParticipantTrustPlugins_deserialize_submsg_header(data + postfix, n - postfix, &id, &flags,
                                                                    &postfixLength) != 0 ||
        get32(parts.header.transformationKind) != kTransformationKind) {
        return false;
    }
    parts.end = postfix + 4 + postfixLength;
    // The count comes from the sender, while macs has room for kMaxReceiverMacs entries. The cap
    // keeps the loop in ownMacVerifies inside the array.
    parts.macCount = std::min<uint32_t>(count, kMaxReceiverMacs);
    return true;
}

/* With "origin" protection, what comes from a peer (a session secret shared with it) is taken
 * only with a MAC for this receiver that verifies. */
bool ownMacVerifies(Suite *s, const SecureParts &parts, const Bytes &session)
{
    // Two cases need no MAC: the suite isn't set to origin protection, or the sender has no
    // session secret on record, as with this participant's own handles.
    if (s->protection.count("origin") == 0 || session.empty()) {
        return true;
    }
    // The session secret is shared by the pair, so this key equals the one the sender got from
    // receiverMacKeys for this participant.
    const Bytes key = receiverMacKey(session);
    const uint32_t id = receiverMacKeyId(key);
    const Bytes expected = receiverMac(key, parts.header, parts.tag);
    for (uint32_t i = 0; i < parts.macCount; ++i) {
        // The first MAC with the matching id decides; later ones aren't tried. If none carries the
        // id, the message wasn't made for this receiver and the result is false.
        if (get32(parts.macs[i].keyId) == id) {
            return CRYPTO_memcmp(parts.macs[i].mac, expected.data(), MIG_RTPS_TRUST_MAC_LENGTH) == 0;
        }
    }
    return false;
}

/* The session secret of the participant a crypto handle (an endpoint's or a participant's)
 * belongs to; empty for this participant's own. */
Bytes sessionOf(Suite *s, DDS_TrustPluginHandle handle, bool *keyExchange = nullptr)
{
    // Returns a copy made under the lock, so callers can compute MACs without holding it. An
    // unknown handle also gives an empty result. If keyExchange is given, it tells whether the
    // handle is an endpoint with a key exchange key.
    std::lock_guard<std::mutex> lock(s->mutex);
    auto e = s->endpoints.find(handle);
    if (keyExchange != nullptr) {
        *keyExchange = e != s->endpoints.end() && !e->second.kxKey.empty();
    }
    auto p = s->participants.find(e != s->endpoints.end() ? e->second.participant : handle);
    return p != s->participants.end() ? p->second->session : Bytes();
}

bool openSecure(const SecureParts &parts, const Bytes &key, const Bytes &aadHead, Bytes &plain)
{
    // Rebuilds the form open takes: the IV from session id and suffix, then ciphertext, then tag.
    Bytes sealed(parts.header.sessionId, parts.header.sessionId + 4);
    sealed.insert(sealed.end(), parts.header.initializationVectorSuffix, parts.header.initializationVectorSuffix + 8);
    sealed.insert(sealed.end(), parts.content, parts.content + parts.contentLength);
    sealed.insert(sealed.end(), parts.tag, parts.tag + 16);
    Bytes aad = aadHead;
    aad.insert(aad.end(), parts.header.transformationKind, parts.header.transformationKind + 4);
    aad.insert(aad.end(), parts.header.transformationKeyId, parts.header.transformationKeyId + 4);
    // The first 12 octets of sealed are the IV, which closes the additional data just as in
    // writeSecure.
    aad.insert(aad.end(), sealed.begin(), sealed.begin() + 12);
    return open(key, sealed.data(), sealed.size(), aad, plain);
}

// Chooses between two keys. On the key exchange channel it is the one shared with the single
// receiver; otherwise it is the sender's own, with receiver MACs added when origin protection is
// on. The writer flag picks the slot name and the top bit of the key id.
DDS_Boolean encodeSubmessage(Suite *s, bool writer, void *a, void *b, DDS_Long count, void *c, void *d,
                             DDS_TrustPluginException *ex)
{
    auto *out = static_cast<DDS_TrustBuffer *>(a);
    const auto *plain = static_cast<const DDS_TrustBuffer *>(b);
    const auto *receivers = static_cast<const DDS_TrustPluginHandle *>(c);
    const auto *endpoint = static_cast<const DDS_TrustPluginHandle *>(d);
    if (refuse(s, writer ? "transform_outgoing_datawriter_submessage" : "transform_outgoing_datareader_submessage",
               ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (out == nullptr || plain == nullptr || endpoint == nullptr || plain->data == nullptr) {
        return fail(ex, "missing submessage");
    }
    /* The volatile secure channel's: for its one receiver, under that receiver's key exchange key. */
    bool keyExchange = false;
    SealingKey exchange;
    {
        // The lock is confined to this block because sealingKey and receiverMacKeys lock the same
        // mutex, and a std::mutex can't be locked twice by one thread.
        std::lock_guard<std::mutex> lock(s->mutex);
        auto e = s->endpoints.find(*endpoint);
        if (e != s->endpoints.end() && e->second.volatileChannel) {
            // The key belongs to one pair, so there must be exactly one receiver. No list, or two
            // receivers, ends in the same refusal as an unknown one.
            auto r = count == 1 && receivers != nullptr ? s->endpoints.find(receivers[0]) : s->endpoints.end();
            if (r == s->endpoints.end() || r->second.kxKey.empty()) {
                return fail(ex, "no key exchange key for the receiver");
            }
            keyExchange = true;
            exchange.keyId = r->second.keyId;
            exchange.key = r->second.kxKey;
        }
    }
    if (keyExchange) {
        // exchange.session was left at zero, so the first four octets of this IV are zero and the
        // random eight make it differ. No MAC keys are passed, and decodeSubmessage asks for none
        // on this channel.
        return writeSecure(0x31, 0x32, exchange, exchange.keyId | (writer ? 0u : kReaderKeyBit), Bytes(), plain->data,
                           plain->length, out, ex);
    }
    SealingKey sealing;
    if (!sealingKey(s, *endpoint, sealing, ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    const std::vector<Bytes> macKeys =
            s->protection.count("origin") != 0 ? receiverMacKeys(s, receivers, count) : std::vector<Bytes>();
    // The mark is added just in the header: a key id of 0x00000005 travels as 0x80000005 from a
    // reader and unchanged from a writer.
    return writeSecure(0x31, 0x32, sealing, sealing.keyId | (writer ? 0u : kReaderKeyBit), Bytes(), plain->data,
                       plain->length, out, ex, macKeys);
}
DDS_Boolean encodeWriterSubmessage(DDS_TrustInterceptorPlugin *t, void *a, void *b, DDS_Long count, void *c, void *d,
                                   ZIZOWorker *, DDS_TrustPluginException *ex)
{
    return encodeSubmessage(of(t), true, a, b, count, c, d, ex);
}
DDS_Boolean encodeReaderSubmessage(DDS_TrustInterceptorPlugin *t, void *a, void *b, DDS_Long count, void *c, void *d,
                                   ZIZOWorker *, DDS_TrustPluginException *ex)
{
    return encodeSubmessage(of(t), false, a, b, count, c, d, ex);
}

// Works out from the header alone which remote endpoint sent a secure submessage, which local one
// it is for, and whether a writer or a reader sent it. Nothing is decrypted or verified here; the
// decode function for the reported category does that.
DDS_Boolean preprocess(DDS_TrustInterceptorPlugin *t, DDS_Long *category, void *a, void *b, void *c, void *d, void *e,
                       ZIZOWorker *, DDS_TrustPluginException *ex)
{
    Suite *s = of(t);
    auto *remoteEndpoint = static_cast<DDS_TrustPluginHandle *>(a);
    auto *localEndpoint = static_cast<DDS_TrustPluginHandle *>(b);
    const auto *in = static_cast<const DDS_TrustBuffer *>(c);
    const auto *local = static_cast<const DDS_TrustPluginHandle *>(d);
    const auto *remote = static_cast<const DDS_TrustPluginHandle *>(e);
    if (refuse(s, "preprocess_interceptor_submsg", ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    SecureParts parts;
    if (in == nullptr || local == nullptr || remote == nullptr || remoteEndpoint == nullptr ||
        localEndpoint == nullptr || !readSecure(in->data, in->length, 0x31, 0x32, parts)) {
        return fail(ex, "not a secure submessage");
    }
    const uint32_t keyId = get32(parts.header.transformationKeyId);
    // Without the reader mark the id can be compared with the stored ones, which have the top bit
    // clear.
    const uint32_t known = keyId & ~kReaderKeyBit;
    /* The key id names the sending endpoint among those of the sending participant (or the
     * participant itself, whose key id is its session id). */
    DDS_TrustPluginHandle sender = 0;
    // Stands as the answer unless an endpoint found below names the local endpoint it was matched
    // with.
    DDS_TrustPluginHandle receiver = *local;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        // Equal ids are what sealingKey writes for a participant's own key. An endpoint's header
        // has its own key id beside the participant's session id.
        if (known == get32(parts.header.sessionId) && s->participants.count(*remote) != 0) {
            /* Under the participant's key: one of its builtin secure endpoints when they are
             * registered, else the participant itself. */
            sender = *remote;
            // The first builtin endpoint matched with a local one stands for the participant. They
            // share one key, so whichever is found opens the submessage.
            for (const auto &[h, e] : s->endpoints) {
                if (e.builtin && e.participant == *remote && e.local != 0) {
                    sender = h;
                    receiver = e.local;
                    break;
                }
            }
        }
        const bool fromReader = (keyId & kReaderKeyBit) != 0;
        for (const auto &[h, e] : s->endpoints) {
            // A channel's remote writer and reader derive the same key id from the same secret, so
            // the direction has to separate them: with the reader bit set, fromReader is true and
            // only an entry with remoteWriter false fits. Other endpoints need just a salt, that
            // is, their token must have arrived.
            const bool keyed = e.kxKey.empty() ? !e.salt.empty() : e.remoteWriter != fromReader;
            // The test for sender == 0 keeps a result found above, and lets the first match win
            // among the endpoints.
            if (sender == 0 && e.participant == *remote && keyed && e.keyId == known) {
                sender = h;
                receiver = e.local != 0 ? e.local : *local;
            }
        }
    }
    if (sender == 0) {
        return fail(ex, "no endpoint of that key id");
    }
    *category = (keyId & kReaderKeyBit) != 0 ? DDS_TRUST_SUBMESSAGE_CATEGORY_DATAREADER
                                             : DDS_TRUST_SUBMESSAGE_CATEGORY_DATAWRITER;
    *remoteEndpoint = sender;
    *localEndpoint = receiver;
    return DDS_BOOLEAN_TRUE;
}

// The steps run from parsing through kind, key and tag to the receiver's MAC, and the output is
// written only when they have passed. A failure on the way leaves out untouched.
DDS_Boolean decodeSubmessage(Suite *s, bool writer, void *a, void *b, void *d, DDS_TrustPluginException *ex)
{
    auto *out = static_cast<DDS_TrustBuffer *>(a);
    const auto *in = static_cast<const DDS_TrustBuffer *>(b);
    const auto *remote = static_cast<const DDS_TrustPluginHandle *>(d);
    if (refuse(s, writer ? "transform_incoming_datawriter_submessage" : "transform_incoming_datareader_submessage",
               ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    SecureParts parts;
    if (out == nullptr || in == nullptr || remote == nullptr || !readSecure(in->data, in->length, 0x31, 0x32, parts)) {
        return fail(ex, "not a secure submessage");
    }
    const uint32_t keyId = get32(parts.header.transformationKeyId);
    // A clear top bit means a writer's submessage. 0x80000005 given to the writer's slot makes the
    // left side false against true and is refused.
    if (((keyId & kReaderKeyBit) == 0) != writer) {
        return fail(ex, "submessage of the other kind");
    }
    Bytes key;
    Bytes plain;
    // The reader mark is taken off for the lookup, but openSecure gets the header as received,
    // since the mark was part of what the sender authenticated.
    if (!openingKey(s, *remote, keyId & ~kReaderKeyBit, get32(parts.header.sessionId), key, ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!openSecure(parts, key, Bytes(), plain)) {
        return fail(ex, "submessage does not verify");
    }
    bool keyExchange = false;
    const Bytes session = sessionOf(s, *remote, &keyExchange);
    // Submessages of the key exchange channel carry no receiver MACs; their key is already known
    // to just the one pair.
    if (!keyExchange && !ownMacVerifies(s, parts, session)) {
        return fail(ex, "no receiver-specific MAC for this receiver verifies");
    }
    if (plain.size() > out->capacity) {
        return fail(ex, "output buffer too small");
    }
    std::memcpy(out->data, plain.data(), plain.size());
    out->length = static_cast<DDS_UnsignedLong>(plain.size());
    return DDS_BOOLEAN_TRUE;
}
DDS_Boolean decodeWriterSubmessage(DDS_TrustInterceptorPlugin *t, void *a, void *b, void *, void *d, ZIZOWorker *,
                                   DDS_TrustPluginException *ex)
{
    return decodeSubmessage(of(t), true, a, b, d, ex);
}
DDS_Boolean decodeReaderSubmessage(DDS_TrustInterceptorPlugin *t, void *a, void *b, void *, void *d, ZIZOWorker *,
                                   DDS_TrustPluginException *ex)
{
    return decodeSubmessage(of(t), false, a, b, d, ex);
}

const std::size_t kRtpsHeaderSize = 20;

DDS_Boolean encodeMessage(DDS_TrustInterceptorPlugin *t, void *a, void *b, DDS_Long count, void *c, void *d,
                          DDS_Boolean preshared, ZIZOWorker *, DDS_TrustPluginException *ex)
{
    Suite *s = of(t);
    auto *out = static_cast<DDS_TrustBuffer *>(a);
    const auto *plain = static_cast<const DDS_TrustBuffer *>(b);
    const auto *participant = static_cast<const DDS_TrustPluginHandle *>(d);
    if (refuse(s, "transform_outgoing_rtps_message", ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    // The length test also protects the subtraction of the header size below. Pre-shared
    // protection is turned down.
    if (preshared || out == nullptr || plain == nullptr || participant == nullptr || plain->data == nullptr ||
        plain->length < kRtpsHeaderSize || out->capacity < kRtpsHeaderSize) {
        return fail(ex, "not a message this suite protects");
    }
    SealingKey sealing;
    if (!sealingKey(s, *participant, sealing, ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    /* The content: an INFO_SRC that repeats the header, then every submessage. */
    Bytes content(24 + plain->length - kRtpsHeaderSize);
    // Describes the first 24 octets of content as an empty buffer for the INFO_SRC; the
    // submessages are copied in behind it.
    MIGRtpsTrustBuffer info {content.data(), 0, 24};
    if (DDS_DomainParticipantTrustPlugins_serialize_infosrc_from_rtps_header(&info, plain->data, DDS_BOOLEAN_TRUE) !=
        0) {
        return fail(ex, "not an RTPS message");
    }
    std::memcpy(content.data() + 24, plain->data + kRtpsHeaderSize, plain->length - kRtpsHeaderSize);
    const Bytes header(plain->data, plain->data + kRtpsHeaderSize);
    std::memcpy(out->data, plain->data, kRtpsHeaderSize);
    // The RTPS header stays readable in front, and setting the length to 20 makes writeSecure
    // append after it. For a plain message of 120 octets the content is 24 + 100 = 124, and the
    // result is 20 + 124 + 56 = 200.
    out->length = kRtpsHeaderSize;
    const std::vector<Bytes> macKeys = s->protection.count("origin") != 0
                                               ? receiverMacKeys(s, static_cast<const DDS_TrustPluginHandle *>(c), count)
                                               : std::vector<Bytes>();
    // The key id goes out without a reader mark, since a message comes from the participant as a
    // whole. The header is passed as additional data, so changing it in transit makes the tag
    // fail.
    return writeSecure(0x33, 0x34, sealing, sealing.keyId, header, content.data(), content.size(), out, ex, macKeys);
}

DDS_Boolean decodeMessage(DDS_TrustInterceptorPlugin *t, void *a, void *b, void *, void *d, ZIZOWorker *,
                          DDS_TrustPluginException *ex)
{
    Suite *s = of(t);
    auto *out = static_cast<DDS_TrustBuffer *>(a);
    const auto *in = static_cast<const DDS_TrustBuffer *>(b);
    const auto *remote = static_cast<const DDS_TrustPluginHandle *>(d);
    if (refuse(s, "transform_incoming_rtps_message", ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    SecureParts parts;
    // The null and length tests must precede readSecure, which is given the data behind the
    // header. The last condition demands that the postfix ends exactly where the message does, so
    // nothing unprotected can trail after it.
    if (out == nullptr || in == nullptr || remote == nullptr || in->data == nullptr || in->length < kRtpsHeaderSize ||
        !readSecure(in->data + kRtpsHeaderSize, in->length - kRtpsHeaderSize, 0x33, 0x34, parts) ||
        kRtpsHeaderSize + parts.end != in->length) {
        return fail(ex, "not a protected message");
    }
    Bytes key;
    Bytes plain;
    if (!openingKey(s, *remote, get32(parts.header.transformationKeyId), get32(parts.header.sessionId), key, ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    const Bytes header(in->data, in->data + kRtpsHeaderSize);
    if (!openSecure(parts, key, header, plain)) {
        return fail(ex, "message does not verify");
    }
    if (!ownMacVerifies(s, parts, sessionOf(s, *remote))) {
        return fail(ex, "no receiver-specific MAC for this receiver verifies");
    }
    // The INFO_SRC sealed inside has to repeat the source given in the outer header. The size test
    // comes first because its 24 octets are read here and subtracted below.
    if (plain.size() < 24 ||
        DDS_DomainParticipantTrustPlugins_validate_infosrc(plain.data(), 24, in->data) != 0) {
        return fail(ex, "message source does not match its header");
    }
    // The INFO_SRC is dropped again: 124 octets of content give 20 + 124 - 24 = 120, the size
    // before encoding.
    if (kRtpsHeaderSize + plain.size() - 24 > out->capacity) {
        return fail(ex, "output buffer too small");
    }
    std::memcpy(out->data, in->data, kRtpsHeaderSize);
    std::memcpy(out->data + kRtpsHeaderSize, plain.data() + 24, plain.size() - 24);
    out->length = static_cast<DDS_UnsignedLong>(kRtpsHeaderSize + plain.size() - 24);
    return DDS_BOOLEAN_TRUE;
}

// The room encodePayload needs: 44 octets more than the plain payload, so 100 becomes 144. It must
// change together with the total worked out there, or buffers sized by it would be too small.
DDS_Long payloadSize(DDS_TrustInterceptorPlugin *, DDS_Long size, DDS_TrustPluginException *)
{
    return size + static_cast<DDS_Long>(kHeaderSize + 4 + 16 + 4);
}

// Adds a key without using it yet: keyId still names the old one, so the new key can be sent to
// the peers before activateKeyRevision switches over.
DDS_Boolean createKeyRevision(DDS_TrustInterceptorPlugin *t, DDS_UnsignedLong *revision, DDS_TrustPluginHandle crypto,
                              DDS_TrustPluginException *ex)
{
    Suite *s = of(t);
    if (refuse(s, "create_local_key_revision", ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    std::lock_guard<std::mutex> lock(s->mutex);
    auto p = s->participants.find(crypto);
    if (p == s->participants.end() || !p->second->local) {
        return fail(ex, "unknown local participant crypto");
    }
    // The keys are ordered by id, so the last entry has the highest. If that is 0x12345678, the
    // revision becomes 0x12345679.
    uint32_t id = (p->second->keys.rbegin()->first + 1) & 0x7fffffffu;
    p->second->keys[id] = random(32);
    p->second->pendingKeyId = id;
    *revision = id;
    return DDS_BOOLEAN_TRUE;
}
DDS_Boolean createKeyRevisionTokens(DDS_TrustInterceptorPlugin *t, DDS_DataHolderSeq *, DDS_DataHolderSeq *,
                                    DDS_UnsignedLong, DDS_TrustPluginHandle, DDS_TrustPluginException *ex)
{
    /* Revised keys reach each peer sealed under that peer's session secret, through the
     * participant crypto tokens; there is no broadcast form. */
    return refuse(of(t), "create_local_key_revision_tokens", ex) ? DDS_BOOLEAN_FALSE : DDS_BOOLEAN_TRUE;
}
DDS_Boolean setRemoteKeyRevisionTokens(DDS_TrustInterceptorPlugin *t, void *, DDS_TrustPluginHandle remote,
                                       const DDS_DataHolderSeq *tokens, DDS_TrustPluginException *ex)
{
    // Revised keys come in the same token form as the first ones, so the participant's function
    // handles them. A test that wants this to fail therefore names
    // set_remote_participant_interceptor_state.
    return setRemoteParticipantState(t, 0, remote, tokens, ex);
}
DDS_Boolean returnKeyRevisionTokens(DDS_TrustInterceptorPlugin *t, DDS_DataHolderSeq *tokens,
                                    DDS_TrustPluginException *ex)
{
    return returnInterceptorState(t, tokens, ex);
}
// From here on sealingKey uses the revised key, for the participant and for the keys derived for
// its endpoints. The earlier keys stay in the map, and createLocalParticipantState goes on sending
// them. Peers need the new key's token before this runs, or they can't open what follows.
DDS_Boolean activateKeyRevision(DDS_TrustInterceptorPlugin *t, DDS_TrustPluginHandle crypto, DDS_UnsignedLong revision,
                                DDS_TrustPluginException *ex)
{
    Suite *s = of(t);
    if (refuse(s, "activate_local_key_revision", ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    std::lock_guard<std::mutex> lock(s->mutex);
    auto p = s->participants.find(crypto);
    if (p == s->participants.end() || p->second->keys.count(revision) == 0) {
        return fail(ex, "unknown key revision");
    }
    p->second->keyId = revision;
    return DDS_BOOLEAN_TRUE;
}
DDS_Boolean retransform(DDS_TrustInterceptorPlugin *, void *, void *, void *, ZIZOWorker *, DDS_TrustPluginException *)
{
    return DDS_BOOLEAN_TRUE;
}
DDS_Boolean cryptoSetProperties(DDS_TrustInterceptorPlugin *t, const DDS_PropertySeq *, DDS_TrustPluginException *ex)
{
    return refuse(of(t), "interceptor.set_properties", ex) ? DDS_BOOLEAN_FALSE : DDS_BOOLEAN_TRUE;
}

}  // namespace

// Several slots share a function: writers and readers are registered, unregistered and given state
// by the same code, and only the submessage and matching functions tell them apart. A refusal by
// slot name follows the string inside the function, so such shared slots fail together.
void fillInterceptor(DDS_TrustInterceptorPlugin &i)
{
    i.register_local_participant = registerLocalParticipant;
    i.register_matched_remote_participant = registerMatchedRemoteParticipant;
    i.register_local_datawriter = registerLocalEndpoint;
    i.register_matched_remote_datareader = registerMatchedRemoteReader;
    i.register_local_datareader = registerLocalEndpoint;
    i.register_matched_remote_datawriter = registerMatchedRemoteWriter;
    i.unregister_participant = unregisterParticipant;
    i.unregister_datawriter = unregisterEndpoint;
    i.unregister_datareader = unregisterEndpoint;
    i.create_local_participant_interceptor_state = createLocalParticipantState;
    i.set_remote_participant_interceptor_state = setRemoteParticipantState;
    i.create_local_datawriter_interceptor_state = endpointState;
    i.set_remote_datawriter_interceptor_state = setRemoteEndpointState;
    i.create_local_datareader_interceptor_state = endpointState;
    i.set_remote_datareader_interceptor_state = setRemoteEndpointState;
    i.set_local_datawriter_interceptor_state = setLocalWriterState;
    i.return_interceptor_state = returnInterceptorState;
    i.transform_outgoing_local_datawriter_interceptor_state = transformLocalWriterState;
    i.transform_incoming_local_datawriter_interceptor_state = transformLocalWriterState;
    i.transform_outgoing_serialized_data = encodePayload;
    i.transform_outgoing_datawriter_submessage = encodeWriterSubmessage;
    i.transform_outgoing_datareader_submessage = encodeReaderSubmessage;
    i.transform_outgoing_rtps_message = encodeMessage;
    i.preprocess_interceptor_submsg = preprocess;
    i.transform_incoming_rtps_message = decodeMessage;
    i.transform_incoming_datawriter_submessage = decodeWriterSubmessage;
    i.transform_incoming_datareader_submessage = decodeReaderSubmessage;
    i.transform_incoming_serialized_data = decodePayload;
    i.get_transformed_outgoing_serialized_sample_size = payloadSize;
    i.create_local_key_revision = createKeyRevision;
    i.create_local_key_revision_tokens = createKeyRevisionTokens;
    i.set_remote_key_revision_tokens = setRemoteKeyRevisionTokens;
    i.return_local_key_revision_tokens = returnKeyRevisionTokens;
    i.activate_local_key_revision = activateKeyRevision;
    i.retransform_outgoing_serialized_data = retransform;
    i.set_properties = cryptoSetProperties;
}

}  // namespace trustsuite
