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
 * the suite NULL), "dds.sec.test.fail_code" (the exception code of those failures). */
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "redevadi/builtin/dds_c_builtin_topic_data.h"
#include "redevadi/security/dds_c_trust_plugins.h"
#include "dave/security/dave_trust_submessage.h"

namespace {

using Bytes = std::vector<uint8_t>;

const char *const kAuthClass = "DDS:Auth:TestSecret:1.0";
const char *const kPermClass = "DDS:Access:TestList:1.0";
const char *const kCryptoClass = "DDS:Crypto:AES_GCM_GMAC";
const uint32_t kTransformationKind = 0x00000004u;   // AES256-GCM

struct Identity {
    DDS_GUID_t guid {};
    bool local = false;
};
struct Handshake {
    DDS_TrustPluginHandle remote = 0;
    Bytes myChallenge, peerChallenge;
    DDS_GUID_t initiator {}, replier {};
    bool initiatorSide = false;
    Bytes secret;   // derived when the handshake succeeds
};
struct Permissions {
    std::vector<std::string> publish, subscribe;
};
struct ParticipantCrypto {
    bool local = false;
    Bytes session;                        // remote: the session secret with that peer
    uint32_t keyId = 0;                   // local: the current key
    std::map<uint32_t, Bytes> keys;       // local: every revision; remote: every key received
    uint32_t pendingKeyId = 0;
};
/* A writer's or reader's key is derived from its participant's key (so a key revision renews
 * it) and a salt of its own, which its endpoint crypto tokens carry to the matched endpoints; its
 * key id names it in what it protects. */
struct EndpointCrypto {
    DDS_TrustPluginHandle participant = 0;
    DDS_TrustPluginHandle local = 0;   // remote: the local endpoint it was matched with
    uint32_t keyId = 0;
    Bytes salt;                        // empty: no key of its own (yet)
    /* A builtin secure discovery or liveliness endpoint: it protects under its participant's key
     * (no key of its own, no endpoint tokens). */
    bool builtin = false;
    /* The volatile secure channel's: a local one seals for one receiver under that receiver's
     * key exchange key; a remote one has it from the shared secret (its key id too). */
    bool volatileChannel = false;
    bool remoteWriter = false;
    Bytes kxKey;
};

struct Suite {
    DDS_TrustPluginSuite table;   // first: the tables' addresses lead back here
    Bytes credential;
    std::vector<std::string> publish, subscribe;
    std::set<std::string> protection;
    std::set<std::string> fail;
    DDS_Long failCode = 1;
    bool allowUnauthenticated = false;
    std::mutex mutex;
    DDS_TrustPluginHandle next = 1;
    std::map<DDS_TrustPluginHandle, Identity> identities;
    std::map<DDS_TrustPluginHandle, std::shared_ptr<Handshake>> handshakes;
    std::map<DDS_TrustPluginHandle, Bytes> secrets;
    std::map<DDS_TrustPluginHandle, Permissions> permissions;
    std::map<DDS_TrustPluginHandle, std::shared_ptr<ParticipantCrypto>> participants;
    std::map<DDS_TrustPluginHandle, EndpointCrypto> endpoints;
    std::atomic<int> liveAttributes {0};
    std::atomic<int> liveTokens {0};
    std::atomic<int> endpointTokensTaken {0};   // remote writers' and readers' tokens set

    DDS_TrustPluginHandle add() { return next++; }
};

template <typename Table>
Suite *suiteOf(Table *table, std::size_t offset)
{
    return reinterpret_cast<Suite *>(reinterpret_cast<char *>(table) - offset);
}
Suite *of(DDS_TrustAuthenticationPlugin *t) { return suiteOf(t, offsetof(DDS_TrustPluginSuite, authentication)); }
Suite *of(DDS_TrustAccessControlPlugin *t) { return suiteOf(t, offsetof(DDS_TrustPluginSuite, access_control)); }
Suite *of(DDS_TrustInterceptorPlugin *t) { return suiteOf(t, offsetof(DDS_TrustPluginSuite, interceptor)); }

bool refuse(Suite *s, const char *slot, DDS_TrustPluginException *ex)
{
    if (s->fail.count(slot) == 0) {
        return false;
    }
    if (ex != nullptr) {
        ex->message = "refused by test";
        ex->code = s->failCode;
    }
    return true;
}

bool fail(DDS_TrustPluginException *ex, const char *message)
{
    if (ex != nullptr) {
        ex->message = message;
    }
    return false;
}

std::vector<std::string> split(const char *text)
{
    std::vector<std::string> out;
    if (text == nullptr) {
        return out;
    }
    std::string item;
    for (const char *c = text;; ++c) {
        if (*c == ',' || *c == '\0') {
            while (!item.empty() && item.back() == ' ') {
                item.pop_back();
            }
            if (!item.empty()) {
                out.push_back(item);
            }
            item.clear();
            if (*c == '\0') {
                break;
            }
        } else if (!(*c == ' ' && item.empty())) {
            item += *c;
        }
    }
    return out;
}

const char *lookup(const DDS_PropertySeq *list, const char *name)
{
    auto *seq = const_cast<DDS_PropertySeq *>(list);
    const DDS_Long n = DDS_PropertySeq_get_length(seq);
    for (DDS_Long i = 0; i < n; ++i) {
        const DDS_Property_t *p = DDS_PropertySeq_get_reference(seq, i);
        if (p->name != nullptr && std::strcmp(p->name, name) == 0) {
            return p->value;
        }
    }
    return nullptr;
}

bool matches(const std::vector<std::string> &patterns, const char *topic)
{
    for (const std::string &p : patterns) {
        if (!p.empty() && p.back() == '*' ? std::strncmp(topic, p.c_str(), p.size() - 1) == 0 : p == topic) {
            return true;
        }
    }
    return false;
}

std::string join(const std::vector<std::string> &items)
{
    std::string out;
    for (const std::string &i : items) {
        out += (out.empty() ? "" : ",") + i;
    }
    return out;
}

Bytes hmac(const Bytes &key, const std::vector<Bytes> &parts)
{
    Bytes all;
    for (const Bytes &p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    Bytes out(32);
    unsigned int len = 32;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), all.data(), all.size(), out.data(), &len);
    return out;
}

Bytes bytesOf(const std::string &s) { return Bytes(s.begin(), s.end()); }
Bytes bytesOf(const DDS_GUID_t &g) { return Bytes(g.value, g.value + 16); }

Bytes random(std::size_t n)
{
    Bytes out(n);
    if (RAND_bytes(out.data(), static_cast<int>(n)) != 1) {
        out.clear();
    }
    return out;
}

void put32(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}
uint32_t get32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

/* AES-256-GCM under a given IV: ciphertext | tag(16). */
bool sealWithIv(const Bytes &key, const Bytes &iv, const uint8_t *plain, std::size_t size, const Bytes &aad, Bytes &out)
{
    if (iv.size() != 12 || key.size() != 32) {
        return false;
    }
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    out.assign(size + 16, 0);
    int len = 0;
    bool ok = ctx != nullptr && EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), iv.data()) == 1 &&
              (aad.empty() || EVP_EncryptUpdate(ctx, nullptr, &len, aad.data(), static_cast<int>(aad.size())) == 1) &&
              EVP_EncryptUpdate(ctx, out.data(), &len, plain, static_cast<int>(size)) == 1 &&
              EVP_EncryptFinal_ex(ctx, out.data() + len, &len) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, out.data() + size) == 1;
    EVP_CIPHER_CTX_free(ctx);
    return ok;
}

/* AES-256-GCM under a fresh IV: iv(12) | ciphertext | tag(16). */
bool seal(const Bytes &key, const uint8_t *plain, std::size_t size, const Bytes &aad, Bytes &out)
{
    const Bytes iv = random(12);
    Bytes body;
    if (!sealWithIv(key, iv, plain, size, aad, body)) {
        return false;
    }
    out = iv;
    out.insert(out.end(), body.begin(), body.end());
    return true;
}

bool open(const Bytes &key, const uint8_t *sealed, std::size_t size, const Bytes &aad, Bytes &out)
{
    if (size < 28 || key.size() != 32) {
        return false;
    }
    const std::size_t plainSize = size - 28;
    out.resize(plainSize);
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    Bytes tag(sealed + 12 + plainSize, sealed + size);
    bool ok = ctx != nullptr && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), sealed) == 1 &&
              (aad.empty() || EVP_DecryptUpdate(ctx, nullptr, &len, aad.data(), static_cast<int>(aad.size())) == 1) &&
              EVP_DecryptUpdate(ctx, out.data(), &len, sealed + 12, static_cast<int>(plainSize)) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, tag.data()) == 1 &&
              EVP_DecryptFinal_ex(ctx, out.data() + len, &len) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) {
        OPENSSL_cleanse(out.data(), out.size());
        out.clear();
    }
    return ok;
}

// ---- Tokens ----

/* The token's class id and its properties' names replace the (empty) strings an initialized
 * token or property already holds. */
void setClass(DDS_TrustToken *token, const char *classId)
{
    DDS_String_replace(&token->class_id, classId);
}

void addProperty(DDS_TrustToken *token, const char *name, const std::string &value)
{
    DDS_PropertySeq_add_element(&token->properties, nullptr, name, value.c_str());
}

void addBinary(DDS_TrustToken *token, const char *name, const Bytes &value)
{
    const DDS_Long n = DDS_BinaryPropertySeq_get_length(&token->binary_properties);
    DDS_BinaryPropertySeq_ensure_length(&token->binary_properties, n + 1, n + 1);
    DDS_BinaryProperty_t *p = DDS_BinaryPropertySeq_get_reference(&token->binary_properties, n);
    DDS_String_replace(&p->name, name);
    DDS_OctetSeq_ensure_length(&p->value, static_cast<DDS_Long>(value.size()), static_cast<DDS_Long>(value.size()));
    if (!value.empty()) {
        DDS_OctetSeq_from_array(&p->value, value.data(), static_cast<DDS_Long>(value.size()));
    }
}

const char *tokenProperty(const DDS_TrustToken *token, const char *name)
{
    return token != nullptr ? lookup(&token->properties, name) : nullptr;
}

bool tokenBinary(const DDS_TrustToken *token, const char *name, Bytes &out)
{
    if (token == nullptr) {
        return false;
    }
    auto *seq = const_cast<DDS_BinaryPropertySeq *>(&token->binary_properties);
    const DDS_Long n = DDS_BinaryPropertySeq_get_length(seq);
    for (DDS_Long i = 0; i < n; ++i) {
        DDS_BinaryProperty_t *p = DDS_BinaryPropertySeq_get_reference(seq, i);
        if (p->name != nullptr && std::strcmp(p->name, name) == 0) {
            const DDS_Long len = DDS_OctetSeq_get_length(&p->value);
            out.resize(static_cast<std::size_t>(len));
            for (DDS_Long k = 0; k < len; ++k) {
                out[static_cast<std::size_t>(k)] = *DDS_OctetSeq_get_reference(&p->value, k);
            }
            return true;
        }
    }
    return false;
}

void clearToken(DDS_TrustToken *token)
{
    DDS_String_free(token->class_id);
    token->class_id = nullptr;
    DDS_PropertySeq_finalize(&token->properties);
    DDS_PropertySeq_initialize(&token->properties);
    const DDS_Long n = DDS_BinaryPropertySeq_get_length(&token->binary_properties);
    for (DDS_Long i = 0; i < n; ++i) {
        DDS_BinaryProperty_t *p = DDS_BinaryPropertySeq_get_reference(&token->binary_properties, i);
        DDS_String_free(p->name);
        p->name = nullptr;
        DDS_OctetSeq_finalize(&p->value);
    }
    DDS_BinaryPropertySeq_finalize(&token->binary_properties);
    DDS_BinaryPropertySeq_initialize(&token->binary_properties);
}

DDS_Boolean returnToken(DDS_TrustToken *token, Suite *s, const char *slot, DDS_TrustPluginException *ex)
{
    if (refuse(s, slot, ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (token != nullptr && token->class_id != nullptr) {
        s->liveTokens--;
    }
    if (token != nullptr) {
        clearToken(token);
    }
    return DDS_BOOLEAN_TRUE;
}

// ---- Authentication ----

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
    return std::memcmp(me->second.guid.value, remoteGuid->value, 16) < 0 ? DDS_TRUST_VALIDATION_PENDING_HANDSHAKE_REQUEST
                                                                         : DDS_TRUST_VALIDATION_PENDING_HANDSHAKE_MESSAGE;
}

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

DDS_TrustValidationResult beginHandshakeReply(DDS_TrustAuthenticationPlugin *t, DDS_TrustPluginHandle *handle,
                                              DDS_TrustToken *out, const DDS_TrustToken *in,
                                              DDS_TrustPluginHandle initiator, DDS_TrustPluginHandle replier,
                                              const void *, DDS_TrustPluginException *ex)
{
    Suite *s = of(t);
    if (refuse(s, "begin_handshake_reply", ex)) {
        return DDS_TRUST_VALIDATION_FAILED;
    }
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
    if (std::memcmp(guid.data(), hs->initiator.value, 16) != 0) {
        fail(ex, "handshake request from another participant");
        return DDS_TRUST_VALIDATION_FAILED;
    }
    hs->peerChallenge = c1;
    hs->myChallenge = random(32);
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
    if (!hs.secret.empty()) {
        fail(ex, "handshake already completed");
        return DDS_TRUST_VALIDATION_FAILED;
    }
    const Bytes guids = [&] {
        Bytes g = bytesOf(hs.initiator);
        Bytes r = bytesOf(hs.replier);
        g.insert(g.end(), r.begin(), r.end());
        return g;
    }();
    if (hs.initiatorSide) {
        Bytes c1, c2, proof;
        if (std::strcmp(in->class_id, "DDS:Auth:TestSecret:1.0+Reply") != 0 || !tokenBinary(in, "challenge1", c1) ||
            !tokenBinary(in, "challenge2", c2) || !tokenBinary(in, "proof", proof) || c1 != hs.myChallenge ||
            c2.size() != 32) {
            fail(ex, "malformed or replayed handshake reply");
            return DDS_TRUST_VALIDATION_FAILED;
        }
        const Bytes expected = hmac(s->credential, {bytesOf("reply"), c1, c2, guids});
        if (proof.size() != expected.size() || CRYPTO_memcmp(proof.data(), expected.data(), expected.size()) != 0) {
            fail(ex, "handshake reply proof does not verify");
            return DDS_TRUST_VALIDATION_FAILED;
        }
        hs.peerChallenge = c2;
        setClass(out, "DDS:Auth:TestSecret:1.0+Final");
        addBinary(out, "challenge1", c1);
        addBinary(out, "challenge2", c2);
        addBinary(out, "proof", hmac(s->credential, {bytesOf("final"), c1, c2, guids}));
        s->liveTokens++;
        hs.secret = hmac(s->credential, {bytesOf("session"), c1, c2, guids});
        return DDS_TRUST_VALIDATION_OK_FINAL_MESSAGE;
    }
    Bytes c1, c2, proof;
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
    s->secrets[*secret] = hs->second->secret;
    return DDS_BOOLEAN_TRUE;
}

template <typename Map>
DDS_Boolean eraseHandle(Suite *s, Map &map, DDS_TrustPluginHandle handle, const char *slot, DDS_TrustPluginException *ex)
{
    if (refuse(s, slot, ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    std::lock_guard<std::mutex> lock(s->mutex);
    return map.erase(handle) == 1 ? DDS_BOOLEAN_TRUE : (fail(ex, "unknown handle"), DDS_BOOLEAN_FALSE);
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
DDS_Boolean setPermissionsCredential(DDS_TrustAuthenticationPlugin *, DDS_TrustPluginHandle, const DDS_TrustToken *,
                                     const DDS_TrustToken *, DDS_TrustPluginException *)
{
    return DDS_BOOLEAN_TRUE;
}
DDS_Boolean authSetProperties(DDS_TrustAuthenticationPlugin *t, const DDS_PropertySeq *, DDS_TrustPluginException *ex)
{
    return refuse(of(t), "authentication.set_properties", ex) ? DDS_BOOLEAN_FALSE : DDS_BOOLEAN_TRUE;
}
DDS_Boolean setParticipantSecAttributes(DDS_TrustAuthenticationPlugin *t, DDS_ParticipantTrustAttributes *attributes,
                                        DDS_TrustPluginException *ex)
{
    Suite *s = of(t);
    if (refuse(s, "set_participant_sec_attributes", ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (s->fail.count("widen_algorithms") != 0) {
        attributes->trust_chain_supported |= 0x100u;
    }
    return DDS_BOOLEAN_TRUE;
}
DDS_Long subjectNameString(DDS_TrustAuthenticationPlugin *, char *buffer, DDS_UnsignedLong size,
                           DDS_TrustPluginHandle subject, DDS_TrustPluginException *)
{
    const int n = std::snprintf(buffer, size, "CN=participant-%llu", static_cast<unsigned long long>(subject));
    return n >= 0 && static_cast<DDS_UnsignedLong>(n) < size ? 0 : 2;
}
DDS_TrustPluginHandle subjectFromString(DDS_TrustAuthenticationPlugin *, const char *, DDS_TrustPluginException *)
{
    return 0;
}
DDS_Boolean returnSubject(DDS_TrustAuthenticationPlugin *, DDS_TrustPluginHandle, DDS_TrustPluginException *)
{
    return DDS_BOOLEAN_TRUE;
}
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

// ---- Access control ----

std::string permissionsText(const std::vector<std::string> &pub, const std::vector<std::string> &sub)
{
    return "publish=" + join(pub) + ";subscribe=" + join(sub);
}

DDS_TrustPluginHandle validateLocalPermissions(DDS_TrustAccessControlPlugin *t, DDS_TrustPluginHandle, DDS_Long,
                                               const DDS_DomainParticipantQos *, DDS_TrustPluginException *ex)
{
    Suite *s = of(t);
    if (refuse(s, "validate_local_permissions", ex)) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(s->mutex);
    const DDS_TrustPluginHandle h = s->add();
    s->permissions[h] = Permissions {s->publish, s->subscribe};
    return h;
}
DDS_Boolean returnPermissionHandle(DDS_TrustAccessControlPlugin *t, DDS_TrustPluginHandle h,
                                   DDS_TrustPluginException *ex)
{
    Suite *s = of(t);
    return eraseHandle(s, s->permissions, h, "return_permission_handle", ex);
}
DDS_Boolean checkCreateParticipant(DDS_TrustAccessControlPlugin *t, DDS_TrustPluginHandle, DDS_Long,
                                   const DDS_DomainParticipantQos *, DDS_TrustPluginException *ex)
{
    return refuse(of(t), "check_create_participant", ex) ? DDS_BOOLEAN_FALSE : DDS_BOOLEAN_TRUE;
}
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
    s->liveTokens++;
    return DDS_BOOLEAN_TRUE;
}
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
    const Bytes expected = hmac(s->credential, {bytesOf(text)});
    if (signature.size() != expected.size() || CRYPTO_memcmp(signature.data(), expected.data(), expected.size())) {
        fail(ex, "permissions signature does not verify");
        return 0;
    }
    Permissions p;
    const std::string all(text);
    const std::size_t semi = all.find(";subscribe=");
    if (all.rfind("publish=", 0) != 0 || semi == std::string::npos) {
        fail(ex, "malformed permissions list");
        return 0;
    }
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
DDS_Boolean checkCreateTopic(DDS_TrustAccessControlPlugin *t, DDS_TrustPluginHandle h, DDS_Long, const char *topic,
                             const DDS_TopicQos *, DDS_TrustPluginException *ex)
{
    Suite *s = of(t);
    if (refuse(s, "check_create_topic", ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    return allowed(s, h, topic, true, nullptr) || allowed(s, h, topic, false, ex) ? DDS_BOOLEAN_TRUE
                                                                                 : DDS_BOOLEAN_FALSE;
}
DDS_Boolean checkRemoteWriter(DDS_TrustAccessControlPlugin *t, DDS_TrustPluginHandle h, DDS_Long, const void *data,
                              DDS_TrustPluginException *ex)
{
    Suite *s = of(t);
    const auto *pub = static_cast<const DDS_PublicationBuiltinTopicData *>(data);
    return !refuse(s, "check_remote_datawriter", ex) && pub != nullptr && allowed(s, h, pub->topic_name, true, ex)
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}
DDS_Boolean checkRemoteReader(DDS_TrustAccessControlPlugin *t, DDS_TrustPluginHandle h, DDS_Long, const void *data,
                              DDS_Boolean, DDS_TrustPluginException *ex)
{
    Suite *s = of(t);
    const auto *sub = static_cast<const DDS_SubscriptionBuiltinTopicData *>(data);
    return !refuse(s, "check_remote_datareader", ex) && sub != nullptr && allowed(s, h, sub->topic_name, false, ex)
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}
DDS_Boolean checkLocalMatch(DDS_TrustAccessControlPlugin *, void *, void *, void *, void *, DDS_TrustPluginException *)
{
    return DDS_BOOLEAN_TRUE;
}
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
bool isBuiltinTopic(const char *topic)
{
    return std::strncmp(topic, "DCPS", 4) == 0 || std::strncmp(topic, "DDS", 3) == 0;
}
DDS_Boolean getTopicSecAttributes(DDS_TrustAccessControlPlugin *t, DDS_TrustPluginHandle, const char *topic,
                                  DDS_TopicTrustAttributes *a, DDS_TrustPluginException *ex)
{
    Suite *s = of(t);
    if (refuse(s, "get_topic_sec_attributes", ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    const bool user = !isBuiltinTopic(topic);
    a->is_read_protected = user && s->fail.count("topic_read_unprotected") == 0;
    a->is_write_protected = user && s->fail.count("topic_write_unprotected") == 0;
    a->is_discovery_protected = user && s->protection.count("discovery") != 0;
    a->is_liveliness_protected = DDS_BOOLEAN_FALSE;
    return DDS_BOOLEAN_TRUE;
}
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
    a->is_liveliness_protected = s->fail.count("endpoint_inconsistent") != 0;
    /* The service-request channel is the participant's own: the suite's data-protection rules
     * leave it out, unless a test asks for that inconsistent governance. */
    const bool data = std::strcmp(topic, "DDSServiceRequest") != 0 || s->fail.count("channel_protected") != 0;
    a->is_submessage_protected = data && s->protection.count("submessage") != 0;
    a->is_payload_protected = data && s->protection.count("payload") != 0;
    a->is_key_protected = data && s->protection.count("key") != 0;
    /* A MAC per receiver on its protected submessages. */
    a->plugin_endpoint_attributes = s->protection.count("origin") != 0 ? 0x00000004u : 0u;
    DDS_PropertySeq_initialize(&a->ac_endpoint_properties);
    s->liveAttributes++;
    return DDS_BOOLEAN_TRUE;
}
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

// ---- Cryptography ----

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
    if (key.size() != 32 || id.size() != 4) {
        fail(ex, "no randomness");
        return 0;
    }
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
    const DDS_Long type = DDS_DomainParticipantTrustPlugins_getEndpointTypeFromOid(get32(guid->value + 12));
    return type == 2 || type == 4;
}

/* Whether a GUID names the builtin volatile secure channel's writer or reader. */
bool volatileChannelGuid(const DDS_GUID_t *guid)
{
    return guid != nullptr && guid->value[12] == 0xff && guid->value[13] == 0x02 && guid->value[14] == 0x02 &&
           (guid->value[15] == 0xc3 || guid->value[15] == 0xc4);
}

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
    if (secret != 0) {
        auto shared = s->secrets.find(secret);
        if (shared == s->secrets.end()) {
            fail(ex, "unknown shared secret");
            return 0;
        }
        e.volatileChannel = true;
        e.kxKey = hmac(shared->second, {bytesOf(std::string("key exchange key"))});
        e.keyId = get32(hmac(shared->second, {bytesOf(std::string("key exchange key id"))}).data()) & 0x7fffffffu;
    }
    const DDS_TrustPluginHandle h = s->add();
    auto l = s->endpoints.find(local);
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
    for (const auto &entry : local.keys) {
        if (latestOnly && entry.first != local.keyId) {
            continue;
        }
        Bytes plain(4);
        plain[0] = static_cast<uint8_t>(entry.first >> 24);
        plain[1] = static_cast<uint8_t>(entry.first >> 16);
        plain[2] = static_cast<uint8_t>(entry.first >> 8);
        plain[3] = static_cast<uint8_t>(entry.first);
        plain.insert(plain.end(), entry.second.begin(), entry.second.end());
        Bytes sealed;
        const bool ok = seal(session, plain.data(), plain.size(), bytesOf(std::string(kCryptoClass)), sealed);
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
    if (l == s->participants.end() || r == s->participants.end() || r->second->session.empty()) {
        return fail(ex, "unknown participant crypto");
    }
    return keyTokens(s, tokens, *l->second, r->second->session, false, ex) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

bool acceptKeyTokens(ParticipantCrypto &remote, const DDS_DataHolderSeq *tokens, DDS_TrustPluginException *ex)
{
    auto *seq = const_cast<DDS_DataHolderSeq *>(tokens);
    const DDS_Long n = DDS_DataHolderSeq_get_length(seq);
    for (DDS_Long i = 0; i < n; ++i) {
        const DDS_TrustToken *token = DDS_DataHolderSeq_get_reference(seq, i);
        Bytes sealed, plain;
        if (token->class_id == nullptr || std::strcmp(token->class_id, kCryptoClass) != 0 ||
            !tokenBinary(token, "dds.cryp.keymat", sealed) ||
            !open(remote.session, sealed.data(), sealed.size(), bytesOf(std::string(kCryptoClass)), plain) ||
            plain.size() != 36) {
            return fail(ex, "crypto token does not open");
        }
        const uint32_t id = static_cast<uint32_t>(plain[0]) << 24 | static_cast<uint32_t>(plain[1]) << 16 |
                            static_cast<uint32_t>(plain[2]) << 8 | plain[3];
        remote.keys[id] = Bytes(plain.begin() + 4, plain.end());
        OPENSSL_cleanse(plain.data(), plain.size());
    }
    return true;
}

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
    auto rp = r != s->endpoints.end() ? s->participants.find(r->second.participant) : s->participants.end();
    if (l == s->endpoints.end() || l->second.salt.empty() || rp == s->participants.end() ||
        rp->second->session.empty()) {
        return fail(ex, "unknown endpoint crypto");
    }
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

Bytes endpointKey(const Bytes &participantKey, const Bytes &salt)
{
    return hmac(participantKey, {bytesOf(std::string("endpoint key")), salt});
}

bool sealingKey(Suite *s, DDS_TrustPluginHandle handle, SealingKey &out, DDS_TrustPluginException *ex)
{
    std::lock_guard<std::mutex> lock(s->mutex);
    auto e = s->endpoints.find(handle);
    auto p = s->participants.find(e != s->endpoints.end() ? e->second.participant : handle);
    if (e != s->endpoints.end() && e->second.builtin) {
        e = s->endpoints.end();  // the participant's key
    }
    if (p == s->participants.end() || !p->second->local || (e != s->endpoints.end() && e->second.salt.empty())) {
        return fail(ex, "unknown local crypto handle");
    }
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
    std::lock_guard<std::mutex> lock(s->mutex);
    auto e = s->endpoints.find(handle);
    auto p = s->participants.find(e != s->endpoints.end() ? e->second.participant : handle);
    if (e != s->endpoints.end() && e->second.builtin) {
        e = s->endpoints.end();  // the participant's key
    }
    if (p == s->participants.end()) {
        return fail(ex, "unknown crypto handle");
    }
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
    if (e == s->endpoints.end() && keyId != session) {
        return fail(ex, "unknown key id");
    }
    auto k = p->second->keys.find(session);
    if (k == p->second->keys.end()) {
        return fail(ex, "unknown key id");
    }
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
    if (iv.size() != 12) {
        return fail(ex, "no randomness");
    }
    Bytes header(kHeaderSize, 0);
    put32(header.data(), kTransformationKind);
    put32(header.data() + 4, sealing.keyId);
    std::memcpy(header.data() + 8, iv.data(), 12);
    Bytes body;
    if (!sealWithIv(key, iv, in->data, in->length, header, body)) {
        return fail(ex, "cannot seal payload");
    }
    const std::size_t total = kHeaderSize + 4 + body.size() + 4;
    if (out->capacity < total) {
        return fail(ex, "output buffer too small");
    }
    std::memcpy(out->data, header.data(), kHeaderSize);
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
    if (in->length < kHeaderSize + 4 + 16 + 4 || get32(in->data) != kTransformationKind) {
        return fail(ex, "not a protected payload");
    }
    const uint32_t keyId = get32(in->data + 4);
    const uint32_t session = get32(in->data + 8);
    const uint32_t plainSize = get32(in->data + kHeaderSize);
    if (plainSize > in->length - (kHeaderSize + 4 + 16 + 4) || out->capacity < plainSize) {
        return fail(ex, "truncated protected payload");
    }
    Bytes key;
    if (!openingKey(s, writer, keyId, session, key, ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    Bytes sealed(12);
    std::memcpy(sealed.data(), in->data + 8, 12);
    sealed.insert(sealed.end(), in->data + kHeaderSize + 4, in->data + kHeaderSize + 4 + plainSize + 16);
    Bytes plain;
    if (!open(key, sealed.data(), sealed.size(), Bytes(in->data, in->data + kHeaderSize), plain)) {
        return fail(ex, "payload does not verify");
    }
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
uint32_t receiverMacKeyId(const Bytes &macKey) { return get32(hmac(macKey, {bytesOf(std::string("id"))}).data()); }
/* Over the crypto header and the common MAC (the GCM tag). */
Bytes receiverMac(const Bytes &macKey, const MIGRtpsTrustCryptoHeader &header, const uint8_t *tag)
{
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
    for (DDS_Long i = 0; receivers != nullptr && i < count; ++i) {
        auto e = s->endpoints.find(receivers[i]);
        auto p = s->participants.find(e != s->endpoints.end() ? e->second.participant : receivers[i]);
        if (p != s->participants.end() && !p->second->session.empty()) {
            keys.push_back(receiverMacKey(p->second->session));
        }
    }
    return keys;
}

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
    Bytes aad = aadHead;
    aad.insert(aad.end(), header.transformationKind, header.transformationKind + 4);
    aad.insert(aad.end(), header.transformationKeyId, header.transformationKeyId + 4);
    aad.insert(aad.end(), iv.begin(), iv.end());
    Bytes sealed;
    if (!sealWithIv(key, iv, plain, size, aad, sealed)) {
        return fail(ex, "cannot seal");
    }
    if (out->length > out->capacity) {
        return fail(ex, "output buffer too small");
    }
    std::vector<MIGRtpsTrustReceiverMac> macs(macKeys.size());
    for (std::size_t i = 0; i < macKeys.size(); ++i) {
        put32(macs[i].keyId, receiverMacKeyId(macKeys[i]));
        const Bytes mac = receiverMac(macKeys[i], header, sealed.data() + size);
        std::memcpy(macs[i].mac, mac.data(), MIG_RTPS_TRUST_MAC_LENGTH);
    }
    MIGRtpsTrustBuffer b {out->data + out->length, 0, out->capacity - out->length};
    if (DDS_DomainParticipantTrustPlugins_serialize_prefix_submsg(&b, prefixId, &header, DDS_BOOLEAN_TRUE) != 0 ||
        DDS_DomainParticipantTrustPlugins_serialize_body_submsg(&b, sealed.data(), static_cast<DDS_UnsignedLong>(size),
                                                              DDS_BOOLEAN_TRUE) != 0 ||
        DDS_DomainParticipantTrustPlugins_serialize_postfix_submsg(
                &b, postfixId, sealed.data() + size, macs.empty() ? nullptr : macs.data(),
                static_cast<DDS_UnsignedLong>(macs.size()), DDS_BOOLEAN_TRUE) != 0) {
        return fail(ex, "output buffer too small");
    }
    out->length += b.length;
    return true;
}

/* The parts of SEC_PREFIX/SRTPS_PREFIX, SEC_BODY, SEC_POSTFIX/SRTPS_POSTFIX at data. */
struct SecureParts {
    MIGRtpsTrustCryptoHeader header;
    const uint8_t *content = nullptr;
    DDS_UnsignedLong contentLength = 0;
    uint8_t tag[16] = {};
    MIGRtpsTrustReceiverMac macs[kMaxReceiverMacs] = {};
    uint32_t macCount = 0;
    std::size_t end = 0;   // one past the postfix
};

bool readSecure(const uint8_t *data, std::size_t length, uint8_t prefixId, uint8_t postfixId, SecureParts &parts)
{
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
    const DDS_UnsignedLong body = 4 + prefixLength;
    if (DDS_DomainParticipantTrustPlugins_deserialize_body(data + body, n - body, &parts.content,
                                                           &parts.contentLength) != 0 ||
        DDS_DomainParticipantTrustPlugins_deserialize_submsg_header(data + body, n - body, &id, &flags, &bodyLength) !=
                0 ||
        parts.contentLength < 16) {
        return false;
    }
    const DDS_UnsignedLong postfix = body + 4 + bodyLength;
    if (DDS_DomainParticipantTrustPlugins_deserialize_postfix_submsg(data + postfix, n - postfix, postfixId, parts.tag,
                                                                     parts.macs, kMaxReceiverMacs, &count) != 0 ||
        DDS_DomainParticipantTrustPlugins_deserialize_submsg_header(data + postfix, n - postfix, &id, &flags,
                                                                    &postfixLength) != 0 ||
        get32(parts.header.transformationKind) != kTransformationKind) {
        return false;
    }
    parts.end = postfix + 4 + postfixLength;
    parts.macCount = std::min<uint32_t>(count, kMaxReceiverMacs);
    return true;
}

/* With "origin" protection, what comes from a peer (a session secret shared with it) is taken
 * only with a MAC for this receiver that verifies. */
bool ownMacVerifies(Suite *s, const SecureParts &parts, const Bytes &session)
{
    if (s->protection.count("origin") == 0 || session.empty()) {
        return true;
    }
    const Bytes key = receiverMacKey(session);
    const uint32_t id = receiverMacKeyId(key);
    const Bytes expected = receiverMac(key, parts.header, parts.tag);
    for (uint32_t i = 0; i < parts.macCount; ++i) {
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
    Bytes sealed(parts.header.sessionId, parts.header.sessionId + 4);
    sealed.insert(sealed.end(), parts.header.initializationVectorSuffix, parts.header.initializationVectorSuffix + 8);
    sealed.insert(sealed.end(), parts.content, parts.content + parts.contentLength);
    sealed.insert(sealed.end(), parts.tag, parts.tag + 16);
    Bytes aad = aadHead;
    aad.insert(aad.end(), parts.header.transformationKind, parts.header.transformationKind + 4);
    aad.insert(aad.end(), parts.header.transformationKeyId, parts.header.transformationKeyId + 4);
    aad.insert(aad.end(), sealed.begin(), sealed.begin() + 12);
    return open(key, sealed.data(), sealed.size(), aad, plain);
}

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
        std::lock_guard<std::mutex> lock(s->mutex);
        auto e = s->endpoints.find(*endpoint);
        if (e != s->endpoints.end() && e->second.volatileChannel) {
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
        return writeSecure(0x31, 0x32, exchange, exchange.keyId | (writer ? 0u : kReaderKeyBit), Bytes(), plain->data,
                           plain->length, out, ex);
    }
    SealingKey sealing;
    if (!sealingKey(s, *endpoint, sealing, ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    const std::vector<Bytes> macKeys =
            s->protection.count("origin") != 0 ? receiverMacKeys(s, receivers, count) : std::vector<Bytes>();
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
    const uint32_t known = keyId & ~kReaderKeyBit;
    /* The key id names the sending endpoint among those of the sending participant (or the
     * participant itself, whose key id is its session id). */
    DDS_TrustPluginHandle sender = 0;
    DDS_TrustPluginHandle receiver = *local;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        if (known == get32(parts.header.sessionId) && s->participants.count(*remote) != 0) {
            /* Under the participant's key: one of its builtin secure endpoints when they are
             * registered, else the participant itself. */
            sender = *remote;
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
            const bool keyed = e.kxKey.empty() ? !e.salt.empty() : e.remoteWriter != fromReader;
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
    if (((keyId & kReaderKeyBit) == 0) != writer) {
        return fail(ex, "submessage of the other kind");
    }
    Bytes key;
    Bytes plain;
    if (!openingKey(s, *remote, keyId & ~kReaderKeyBit, get32(parts.header.sessionId), key, ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!openSecure(parts, key, Bytes(), plain)) {
        return fail(ex, "submessage does not verify");
    }
    bool keyExchange = false;
    const Bytes session = sessionOf(s, *remote, &keyExchange);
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
    MIGRtpsTrustBuffer info {content.data(), 0, 24};
    if (DDS_DomainParticipantTrustPlugins_serialize_infosrc_from_rtps_header(&info, plain->data, DDS_BOOLEAN_TRUE) !=
        0) {
        return fail(ex, "not an RTPS message");
    }
    std::memcpy(content.data() + 24, plain->data + kRtpsHeaderSize, plain->length - kRtpsHeaderSize);
    const Bytes header(plain->data, plain->data + kRtpsHeaderSize);
    std::memcpy(out->data, plain->data, kRtpsHeaderSize);
    out->length = kRtpsHeaderSize;
    const std::vector<Bytes> macKeys = s->protection.count("origin") != 0
                                               ? receiverMacKeys(s, static_cast<const DDS_TrustPluginHandle *>(c), count)
                                               : std::vector<Bytes>();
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
    if (plain.size() < 24 ||
        DDS_DomainParticipantTrustPlugins_validate_infosrc(plain.data(), 24, in->data) != 0) {
        return fail(ex, "message source does not match its header");
    }
    if (kRtpsHeaderSize + plain.size() - 24 > out->capacity) {
        return fail(ex, "output buffer too small");
    }
    std::memcpy(out->data, in->data, kRtpsHeaderSize);
    std::memcpy(out->data + kRtpsHeaderSize, plain.data() + 24, plain.size() - 24);
    out->length = static_cast<DDS_UnsignedLong>(kRtpsHeaderSize + plain.size() - 24);
    return DDS_BOOLEAN_TRUE;
}

DDS_Long payloadSize(DDS_TrustInterceptorPlugin *, DDS_Long size, DDS_TrustPluginException *)
{
    return size + static_cast<DDS_Long>(kHeaderSize + 4 + 16 + 4);
}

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
    return setRemoteParticipantState(t, 0, remote, tokens, ex);
}
DDS_Boolean returnKeyRevisionTokens(DDS_TrustInterceptorPlugin *t, DDS_DataHolderSeq *tokens,
                                    DDS_TrustPluginException *ex)
{
    return returnInterceptorState(t, tokens, ex);
}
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

// ---- Logging and the suite ----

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

    DDS_TrustAuthenticationPlugin &a = t.authentication;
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

    DDS_TrustAccessControlPlugin &c = t.access_control;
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

    DDS_TrustInterceptorPlugin &i = t.interceptor;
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
