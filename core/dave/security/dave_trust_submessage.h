/* The wire forms of protected RTPS content that security plug-ins build and read: the secure
 * submessages SEC_BODY, SEC_PREFIX and SEC_POSTFIX around a protected submessage, SRTPS_PREFIX and
 * SRTPS_POSTFIX around a protected message, and the INFO_SRC submessage that carries a message's
 * header inside a protected message.
 *
 * A prefix carries the crypto header (transformation kind, transformation key id, session id,
 * initialization vector suffix); a body the crypto content (its length, then the octets, padded to
 * four); a postfix the crypto footer (the common MAC and a list of receiver-specific MACs, each a
 * key id and a MAC). Every submessage begins with its id, its flags (bit 0: little endian) and its
 * octets-to-next-header. Writers return 0 on success and 1 when the buffer has no room; readers
 * return 0 on success and 1 for content that is truncated, of another kind or malformed, and never
 * read past the given length. */
#ifndef daduvoriraz_dave_trust_submessage_h
#define daduvoriraz_dave_trust_submessage_h

#include "osapi/osapi_types.h"

#define MIG_RTPS_SUBMESSAGE_SEC_BODY     0x30
#define MIG_RTPS_SUBMESSAGE_SEC_PREFIX   0x31
#define MIG_RTPS_SUBMESSAGE_SEC_POSTFIX  0x32
#define MIG_RTPS_SUBMESSAGE_SRTPS_PREFIX 0x33
#define MIG_RTPS_SUBMESSAGE_SRTPS_POSTFIX 0x34
#define MIG_RTPS_SUBMESSAGE_INFO_SRC     0x0c

#define MIG_RTPS_TRUST_MAC_LENGTH 16
#define MIG_RTPS_TRUST_CRYPTO_HEADER_LENGTH 20

struct MIGRtpsTrustCryptoHeader {
    uint8_t transformationKind[4];
    uint8_t transformationKeyId[4];
    uint8_t sessionId[4];
    uint8_t initializationVectorSuffix[8];
};

struct MIGRtpsTrustReceiverMac {
    uint8_t keyId[4];
    uint8_t mac[MIG_RTPS_TRUST_MAC_LENGTH];
};

/* An output buffer: the writers append at `length` and advance it. */
struct MIGRtpsTrustBuffer {
    uint8_t *data;
    uint32_t length;
    uint32_t capacity;
};

VOX_EXTERN_C_BEGIN

/* SEC_PREFIX or SRTPS_PREFIX (`id`) with the crypto header. */
VOXDllExport int MIGRtpsTrustSubmessage_serializePrefix(struct MIGRtpsTrustBuffer *out, uint8_t id,
                                                        const struct MIGRtpsTrustCryptoHeader *header,
                                                        VOXBoolean littleEndian);
/* SEC_POSTFIX or SRTPS_POSTFIX (`id`) with the common MAC and `count` receiver-specific MACs. */
VOXDllExport int MIGRtpsTrustSubmessage_serializePostfix(struct MIGRtpsTrustBuffer *out, uint8_t id,
                                                         const uint8_t *commonMac,
                                                         const struct MIGRtpsTrustReceiverMac *receiverMacs,
                                                         uint32_t count, VOXBoolean littleEndian);
/* SEC_BODY with `length` octets of crypto content. */
VOXDllExport int MIGRtpsTrustSubmessage_serializeBody(struct MIGRtpsTrustBuffer *out, const uint8_t *content,
                                                      uint32_t length, VOXBoolean littleEndian);
/* The submessage header at data: its id, flags and the length of its content (which must fit). */
VOXDllExport int MIGRtpsTrustSubmessage_deserializeSubMsgHeader(const uint8_t *data, uint32_t length, uint8_t *id,
                                                                uint8_t *flags, uint32_t *contentLength);
VOXDllExport int MIGRtpsTrustSubmessage_deserializePrefix(const uint8_t *data, uint32_t length, uint8_t id,
                                                          struct MIGRtpsTrustCryptoHeader *header);
/* Reads at most `maxCount` receiver-specific MACs; *count is the number the postfix holds. */
VOXDllExport int MIGRtpsTrustSubmessage_deserializePostfix(const uint8_t *data, uint32_t length, uint8_t id,
                                                           uint8_t *commonMac,
                                                           struct MIGRtpsTrustReceiverMac *receiverMacs,
                                                           uint32_t maxCount, uint32_t *count);
/* The offset of the first submessage with the id at or after *offset (submessages are walked by
 * their lengths from the start of data). */
VOXDllExport int MIGRtpsTrustSubmessage_skipToSubmessage(const uint8_t *data, uint32_t length, uint8_t id,
                                                         uint32_t *offset);
/* The crypto content of a SEC_BODY: a pointer into data and its length. */
VOXDllExport int MIGRtpsTrustSubmessage_deserializeBody(const uint8_t *data, uint32_t length,
                                                        const uint8_t **content, uint32_t *contentLength);
/* An INFO_SRC with the protocol version, vendor id and GUID prefix of the 20-octet RTPS header. */
VOXDllExport int MIGRtpsTrustSubmessage_serializeInfoSrcFromRtpsBuffer(struct MIGRtpsTrustBuffer *out,
                                                                       const uint8_t *rtpsHeader,
                                                                       VOXBoolean littleEndian);
/* 0 when the INFO_SRC at data names the same protocol version, vendor and GUID prefix as the
 * RTPS header. */
VOXDllExport int MIGRtpsTrustSubmessage_validateInfoSrc(const uint8_t *data, uint32_t length,
                                                        const uint8_t *rtpsHeader);

VOX_EXTERN_C_END

#endif
