/* The tests' security plug-in suite: the settings it reads, the cryptographic primitives (HMAC-SHA256,
 * AES-256-GCM through OpenSSL) and the tokens its plug-ins hand out and take. */
#include "trust_suite.h"

namespace trustsuite {

// Tells whether a test wants this slot to fail, and if so fills the exception with the configured
// code. The plug-in functions call it before they touch any state, so a refused call changes
// nothing. A null ex is accepted.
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

// Returns false in both cases, so that a function with a boolean result can report and leave in
// one statement. It sets the message and leaves the exception's code as it was, unlike refuse.
bool fail(DDS_TrustPluginException *ex, const char *message)
{
    if (ex != nullptr) {
        ex->message = message;
    }
    return false;
}

// Splits at commas, drops spaces around an item but keeps those inside it, and leaves out empty
// items. " a b , ,c" gives "a b" and "c"; a null text gives an empty list.
std::vector<std::string> split(const char *text)
{
    std::vector<std::string> out;
    if (text == nullptr) {
        return out;
    }
    std::string item;
    for (const char *c = text;; ++c) {
        // The terminator is handled like a comma so that the last item is stored too; the loop
        // ends only after that.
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

// Returns the value of the first property with that name, or null if there is none. The pointer
// belongs to the list and is good only as long as the list is unchanged. The cast is there because
// the sequence accessors take a non-const pointer.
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
        // A trailing star compares just the characters before it: "Sq*" accepts "Square", and "*"
        // alone compares zero characters and so accepts every topic. Without a star the whole name
        // has to be equal, case included.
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

// The parts are joined without separators or lengths, so {"ab", "c"} and {"a", "bc"} give the same
// result. Callers therefore have to keep their labels and part sizes such that two different
// inputs can't run together alike.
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
    // A failure shows as an empty result, so a caller that asked for n octets can detect it by
    // comparing the size.
    if (RAND_bytes(out.data(), static_cast<int>(n)) != 1) {
        out.clear();
    }
    return out;
}

// Most significant octet first, whatever the host's byte order: 0x01020304 is stored as 01 02 03
// 04. get32 is its inverse.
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
    // The size test also catches a failed random(12), whose empty result would otherwise be read
    // as a 12-octet IV.
    if (iv.size() != 12 || key.size() != 32) {
        return false;
    }
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    out.assign(size + 16, 0);
    int len = 0;
    // The chain stops at the first step that fails. Additional data goes in with a null output
    // pointer and before the plaintext, and the tag exists only after the final call, when it is
    // written behind the ciphertext.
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

// Expects the layout seal writes, so 28 octets (IV 12, tag 16) is the least it can take; 64 octets
// in give 36 out. An unverified tag yields false and an empty out.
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
    // The first 12 octets of sealed serve as the IV directly. The tag must be set before the final
    // call, because that call is the one that checks it.
    bool ok = ctx != nullptr && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), sealed) == 1 &&
              (aad.empty() || EVP_DecryptUpdate(ctx, nullptr, &len, aad.data(), static_cast<int>(aad.size())) == 1) &&
              EVP_DecryptUpdate(ctx, out.data(), &len, sealed + 12, static_cast<int>(plainSize)) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, tag.data()) == 1 &&
              EVP_DecryptFinal_ex(ctx, out.data() + len, &len) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) {
        // Decryption has already written plaintext to out before the tag is checked, so it is
        // wiped when the check fails.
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

// Grows the sequence by one, so the old length n is the index of the new element. An empty value
// skips the copy and leaves a property with a zero-length value.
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

// Copies the first property of that name into out. If there is none, out keeps its earlier
// contents, so the return value has to be checked before out is used.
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

// Releases the contents and initializes the sequences again, so the token can be refilled. The
// null class id left behind is what returnToken takes as the sign of a token already given back.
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
    // Only a token with a class id lowers the count; returning the same token twice therefore
    // counts once. When the slot is refused above, the token keeps its contents and stays counted.
    if (token != nullptr && token->class_id != nullptr) {
        s->liveTokens--;
    }
    if (token != nullptr) {
        clearToken(token);
    }
    return DDS_BOOLEAN_TRUE;
}

}  // namespace trustsuite
