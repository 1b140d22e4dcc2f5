/* What the pieces of the tests' security plug-in suite (trust_test_suite.cpp) share: the suite's
 * state, the way from a plug-in table back to it, and the helpers of the settings, the
 * cryptographic primitives (OpenSSL) and the tokens. */
#ifndef redevadi_tests_trust_suite_h
#define redevadi_tests_trust_suite_h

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

namespace trustsuite {

using Bytes = std::vector<uint8_t>;

inline constexpr const char * kAuthClass = "DDS:Auth:TestSecret:1.0";
inline constexpr const char * kPermClass = "DDS:Access:TestList:1.0";
inline constexpr const char * kCryptoClass = "DDS:Crypto:AES_GCM_GMAC";
inline constexpr uint32_t kTransformationKind = 0x00000004u;   // AES256-GCM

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
inline Suite *suiteOf(Table *table, std::size_t offset)
{
    return reinterpret_cast<Suite *>(reinterpret_cast<char *>(table) - offset);
}
inline Suite *of(DDS_TrustAuthenticationPlugin *t) { return suiteOf(t, offsetof(DDS_TrustPluginSuite, authentication)); }
inline Suite *of(DDS_TrustAccessControlPlugin *t) { return suiteOf(t, offsetof(DDS_TrustPluginSuite, access_control)); }
inline Suite *of(DDS_TrustInterceptorPlugin *t) { return suiteOf(t, offsetof(DDS_TrustPluginSuite, interceptor)); }

// ---- Settings, primitives and tokens (trust_suite_common.cpp) ----

bool refuse(Suite *s, const char *slot, DDS_TrustPluginException *ex);
bool fail(DDS_TrustPluginException *ex, const char *message);
std::vector<std::string> split(const char *text);
const char *lookup(const DDS_PropertySeq *list, const char *name);
bool matches(const std::vector<std::string> &patterns, const char *topic);
std::string join(const std::vector<std::string> &items);
Bytes hmac(const Bytes &key, const std::vector<Bytes> &parts);
Bytes bytesOf(const std::string &s);
Bytes bytesOf(const DDS_GUID_t &g);
Bytes random(std::size_t n);
void put32(uint8_t *p, uint32_t v);
uint32_t get32(const uint8_t *p);
/* AES-256-GCM under a given IV: ciphertext | tag(16). */
bool sealWithIv(const Bytes &key, const Bytes &iv, const uint8_t *plain, std::size_t size, const Bytes &aad, Bytes &out);
/* AES-256-GCM under a fresh IV: iv(12) | ciphertext | tag(16). */
bool seal(const Bytes &key, const uint8_t *plain, std::size_t size, const Bytes &aad, Bytes &out);
bool open(const Bytes &key, const uint8_t *sealed, std::size_t size, const Bytes &aad, Bytes &out);
/* The token's class id and its properties' names replace the (empty) strings an initialized
 * token or property already holds. */
void setClass(DDS_TrustToken *token, const char *classId);
void addProperty(DDS_TrustToken *token, const char *name, const std::string &value);
void addBinary(DDS_TrustToken *token, const char *name, const Bytes &value);
const char *tokenProperty(const DDS_TrustToken *token, const char *name);
bool tokenBinary(const DDS_TrustToken *token, const char *name, Bytes &out);
void clearToken(DDS_TrustToken *token);
DDS_Boolean returnToken(DDS_TrustToken *token, Suite *s, const char *slot, DDS_TrustPluginException *ex);
/* Gives a handle back: erases it from its map, unless the test refuses the slot. */
template <typename Map>
DDS_Boolean eraseHandle(Suite *s, Map &map, DDS_TrustPluginHandle handle, const char *slot, DDS_TrustPluginException *ex)
{
    if (refuse(s, slot, ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    std::lock_guard<std::mutex> lock(s->mutex);
    return map.erase(handle) == 1 ? DDS_BOOLEAN_TRUE : (fail(ex, "unknown handle"), DDS_BOOLEAN_FALSE);
}

// ---- The plug-ins: each piece fills its table ----

/* trust_suite_authentication.cpp: the challenge-response handshake over the shared credential. */
void fillAuthentication(DDS_TrustAuthenticationPlugin &a);
/* trust_suite_access.cpp: the topic lists of the permissions and what is protected. */
void fillAccessControl(DDS_TrustAccessControlPlugin &c);
/* trust_suite_crypto.cpp: AES-256-GCM keys, payload, submessage and message protection. */
void fillInterceptor(DDS_TrustInterceptorPlugin &i);

}  // namespace trustsuite

#endif
