/* The secure submessages' wire forms (see the header). */
#include "dave/security/dave_trust_submessage.h"

#include <cstring>

namespace {

constexpr uint8_t kFlagLittle = 0x01;

// Octets are placed by shifting, so the result depends neither on the host's byte order nor on the
// alignment of p. The value 20 becomes 14 00 in little endian and 00 14 in big endian.
void put16(uint8_t *p, uint16_t v, bool little)
{
    p[little ? 0 : 1] = static_cast<uint8_t>(v);
    p[little ? 1 : 0] = static_cast<uint8_t>(v >> 8);
}

void put32(uint8_t *p, uint32_t v, bool little)
{
    for (int i = 0; i < 4; ++i) {
        p[little ? i : 3 - i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

uint16_t get16(const uint8_t *p, bool little)
{
    return little ? static_cast<uint16_t>(p[0] | p[1] << 8) : static_cast<uint16_t>(p[0] << 8 | p[1]);
}

uint32_t get32(const uint8_t *p, bool little)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        // The cast comes before the shift because an octet promotes to a signed int, in which a
        // shift by 24 could reach the sign bit.
        v |= static_cast<uint32_t>(p[little ? i : 3 - i]) << (8 * i);
    }
    return v;
}

/* Reserves a submessage of `content` octets (a multiple of four) and writes its header. */
uint8_t *begin(MIGRtpsTrustBuffer *out, uint8_t id, uint32_t content, bool little)
{
    // The content length must fit the header's 16-bit field. Checking length against capacity
    // first keeps the subtraction from wrapping, and comparing the room left avoids adding to
    // length. A refusal leaves the buffer untouched.
    if (out == nullptr || out->data == nullptr || content > 0xffffu || out->length > out->capacity ||
        out->capacity - out->length < 4u + content) {
        return nullptr;
    }
    uint8_t *p = out->data + out->length;
    p[0] = id;
    p[1] = little ? kFlagLittle : 0;
    put16(p + 2, static_cast<uint16_t>(content), little);
    // The length advances over the content before it is written, so the caller must fill all of it
    // after a non-null return.
    out->length += 4u + content;
    return p + 4;
}

}  // namespace

extern "C" {

int MIGRtpsTrustSubmessage_serializePrefix(MIGRtpsTrustBuffer *out, uint8_t id, const MIGRtpsTrustCryptoHeader *header,
                                           VOXBoolean littleEndian)
{
    if (header == nullptr) {
        return 1;
    }
    // The byte order affects just the flag and the length field here; the crypto header consists
    // of octet arrays copied as they are.
    uint8_t *p = begin(out, id, MIG_RTPS_TRUST_CRYPTO_HEADER_LENGTH, littleEndian != 0);
    if (p == nullptr) {
        return 1;
    }
    std::memcpy(p, header->transformationKind, 4);
    std::memcpy(p + 4, header->transformationKeyId, 4);
    std::memcpy(p + 8, header->sessionId, 4);
    std::memcpy(p + 12, header->initializationVectorSuffix, 8);
    return 0;
}

int MIGRtpsTrustSubmessage_serializePostfix(MIGRtpsTrustBuffer *out, uint8_t id, const uint8_t *commonMac,
                                            const MIGRtpsTrustReceiverMac *receiverMacs, uint32_t count,
                                            VOXBoolean littleEndian)
{
    // The cap on count keeps the size computation below from wrapping and within 16 bits: 3000
    // entries of 20 octets plus 20 make 60020, under the limit of 65535.
    if (commonMac == nullptr || (count > 0 && receiverMacs == nullptr) || count > 3000u) {
        return 1;
    }
    const bool little = littleEndian != 0;
    const uint32_t entry = 4 + MIG_RTPS_TRUST_MAC_LENGTH;
    uint8_t *p = begin(out, id, MIG_RTPS_TRUST_MAC_LENGTH + 4 + count * entry, little);
    if (p == nullptr) {
        return 1;
    }
    std::memcpy(p, commonMac, MIG_RTPS_TRUST_MAC_LENGTH);
    // The count follows the submessage's byte order, while the MACs and key ids are plain octets.
    put32(p + MIG_RTPS_TRUST_MAC_LENGTH, count, little);
    p += MIG_RTPS_TRUST_MAC_LENGTH + 4;
    for (uint32_t i = 0; i < count; ++i, p += entry) {
        std::memcpy(p, receiverMacs[i].keyId, 4);
        std::memcpy(p + 4, receiverMacs[i].mac, MIG_RTPS_TRUST_MAC_LENGTH);
    }
    return 0;
}

int MIGRtpsTrustSubmessage_serializeBody(MIGRtpsTrustBuffer *out, const uint8_t *content, uint32_t length,
                                         VOXBoolean littleEndian)
{
    if (content == nullptr && length > 0) {
        return 1;
    }
    const bool little = littleEndian != 0;
    // Padding keeps the next submessage on a four-octet boundary. For 5 octets, padded is 8 and
    // the submessage content 12: the length field, the 5 octets and 3 zeros.
    const uint32_t padded = (length + 3u) & ~3u;
    if (padded < length) {
        return 1;
    }
    uint8_t *p = begin(out, MIG_RTPS_SUBMESSAGE_SEC_BODY, 4 + padded, little);
    if (p == nullptr) {
        return 1;
    }
    // The unpadded length is stored, so a reader can tell content from padding.
    put32(p, length, little);
    if (length > 0) {
        std::memcpy(p + 4, content, length);
    }
    std::memset(p + 4 + length, 0, padded - length);
    return 0;
}

int MIGRtpsTrustSubmessage_deserializeSubMsgHeader(const uint8_t *data, uint32_t length, uint8_t *id, uint8_t *flags,
                                                   uint32_t *contentLength)
{
    if (data == nullptr || length < 4) {
        return 1;
    }
    const bool little = (data[1] & kFlagLittle) != 0;
    const uint32_t content = get16(data + 2, little);
    // Subtracting is sound because length is at least 4 here. Readers rely on this check: once it
    // passes, the whole content lies inside data. Outputs are written only after it, and each may
    // be null.
    if (content > length - 4) {
        return 1;
    }
    if (id != nullptr) {
        *id = data[0];
    }
    if (flags != nullptr) {
        *flags = data[1];
    }
    if (contentLength != nullptr) {
        *contentLength = content;
    }
    return 0;
}

int MIGRtpsTrustSubmessage_deserializePrefix(const uint8_t *data, uint32_t length, uint8_t id,
                                             MIGRtpsTrustCryptoHeader *header)
{
    uint8_t got = 0;
    uint32_t content = 0;
    // Content longer than the crypto header is accepted and the excess ignored; shorter content is
    // refused before header is written.
    if (header == nullptr || MIGRtpsTrustSubmessage_deserializeSubMsgHeader(data, length, &got, nullptr, &content) != 0 ||
        got != id || content < MIG_RTPS_TRUST_CRYPTO_HEADER_LENGTH) {
        return 1;
    }
    const uint8_t *p = data + 4;
    std::memcpy(header->transformationKind, p, 4);
    std::memcpy(header->transformationKeyId, p + 4, 4);
    std::memcpy(header->sessionId, p + 8, 4);
    std::memcpy(header->initializationVectorSuffix, p + 12, 8);
    return 0;
}

int MIGRtpsTrustSubmessage_deserializePostfix(const uint8_t *data, uint32_t length, uint8_t id, uint8_t *commonMac,
                                              MIGRtpsTrustReceiverMac *receiverMacs, uint32_t maxCount,
                                              uint32_t *count)
{
    uint8_t got = 0;
    uint8_t flags = 0;
    uint32_t content = 0;
    if (commonMac == nullptr || count == nullptr ||
        MIGRtpsTrustSubmessage_deserializeSubMsgHeader(data, length, &got, &flags, &content) != 0 || got != id ||
        content < MIG_RTPS_TRUST_MAC_LENGTH + 4) {
        return 1;
    }
    const bool little = (flags & kFlagLittle) != 0;
    const uint8_t *p = data + 4;
    const uint32_t entry = 4 + MIG_RTPS_TRUST_MAC_LENGTH;
    const uint32_t n = get32(p + MIG_RTPS_TRUST_MAC_LENGTH, little);
    // Dividing the room left by the entry size avoids a product that a large n could overflow.
    // With 60 octets of content, 40 remain after the MAC and count, so n may be at most 2.
    if (n > (content - MIG_RTPS_TRUST_MAC_LENGTH - 4) / entry) {
        return 1;
    }
    std::memcpy(commonMac, p, MIG_RTPS_TRUST_MAC_LENGTH);
    *count = n;
    p += MIG_RTPS_TRUST_MAC_LENGTH + 4;
    // The count reported can exceed the number copied. A null receiverMacs copies none, which lets
    // a caller learn the count first and then call again with enough room.
    for (uint32_t i = 0; i < n && i < maxCount && receiverMacs != nullptr; ++i, p += entry) {
        std::memcpy(receiverMacs[i].keyId, p, 4);
        std::memcpy(receiverMacs[i].mac, p + 4, MIG_RTPS_TRUST_MAC_LENGTH);
    }
    return 0;
}

int MIGRtpsTrustSubmessage_skipToSubmessage(const uint8_t *data, uint32_t length, uint8_t id, uint32_t *offset)
{
    if (data == nullptr || offset == nullptr) {
        return 1;
    }
    // Offset is both input and output, so the caller must set it. The walk starts at 0 whatever
    // its value, since boundaries are known only by following lengths; passing a found offset plus
    // 1 finds the next match. Submessages with 20 and 12 octets of content start at 0 and 24, and
    // a third at 40. On failure offset is unchanged.
    uint32_t at = 0;
    while (at < length) {
        uint8_t got = 0;
        uint32_t content = 0;
        if (MIGRtpsTrustSubmessage_deserializeSubMsgHeader(data + at, length - at, &got, nullptr, &content) != 0) {
            return 1;
        }
        if (got == id && at >= *offset) {
            *offset = at;
            return 0;
        }
        // Each step advances at least the 4 header octets, so the loop ends, and the header check
        // keeps at from passing length.
        at += 4 + content;
    }
    return 1;
}

int MIGRtpsTrustSubmessage_deserializeBody(const uint8_t *data, uint32_t length, const uint8_t **content,
                                           uint32_t *contentLength)
{
    uint8_t got = 0;
    uint8_t flags = 0;
    uint32_t size = 0;
    if (content == nullptr || contentLength == nullptr ||
        MIGRtpsTrustSubmessage_deserializeSubMsgHeader(data, length, &got, &flags, &size) != 0 ||
        got != MIG_RTPS_SUBMESSAGE_SEC_BODY || size < 4) {
        return 1;
    }
    const uint32_t n = get32(data + 4, (flags & kFlagLittle) != 0);
    // The inner length must fit in what follows its own 4 octets. The content returned is not a
    // copy: it starts after the header and that length, and is valid only while data is.
    if (n > size - 4) {
        return 1;
    }
    *content = data + 8;
    *contentLength = n;
    return 0;
}

int MIGRtpsTrustSubmessage_serializeInfoSrcFromRtpsBuffer(MIGRtpsTrustBuffer *out, const uint8_t *rtpsHeader,
                                                          VOXBoolean littleEndian)
{
    // No length is passed, so the caller must supply at least 20 readable octets.
    if (rtpsHeader == nullptr || std::memcmp(rtpsHeader, "RTPS", 4) != 0) {
        return 1;
    }
    uint8_t *p = begin(out, MIG_RTPS_SUBMESSAGE_INFO_SRC, 20, littleEndian != 0);
    if (p == nullptr) {
        return 1;
    }
    // The first 4 content octets are zeroed and the 16 copied ones follow, so they begin 8 octets
    // into the submessage, where validateInfoSrc compares them.
    std::memset(p, 0, 4);
    std::memcpy(p + 4, rtpsHeader + 4, 16);   // protocol version, vendor id, GUID prefix
    return 0;
}

int MIGRtpsTrustSubmessage_validateInfoSrc(const uint8_t *data, uint32_t length, const uint8_t *rtpsHeader)
{
    uint8_t got = 0;
    uint32_t content = 0;
    if (rtpsHeader == nullptr ||
        MIGRtpsTrustSubmessage_deserializeSubMsgHeader(data, length, &got, nullptr, &content) != 0 ||
        got != MIG_RTPS_SUBMESSAGE_INFO_SRC || content < 20) {
        return 1;
    }
    // Neither the 4 octets before the compared range nor the header's leading "RTPS" takes part in
    // the comparison.
    return std::memcmp(data + 8, rtpsHeader + 4, 16) == 0 ? 0 : 1;
}

}  // extern "C"
