/* The header extension of an RTPS message and the checksum it can carry.
 *
 * The header extension (HEADER_EXTENSION, id 0x00) is the first submessage of a message when it
 * is there. Its flags name the fields its body holds, in this order: L the message length (4
 * octets), W the send timestamp (8), U a 4-octet and V an 8-octet extension, C (two bits: none,
 * CRC-32C in 4 octets, CRC-64 in 8, MD5 in 16) the checksum, P a parameter list up to its
 * sentinel. Numbers are in the endianness of the E flag; the MD5 digest is its 16 octets.
 *
 * The checksum covers the whole message, header included, with the checksum field taken as zero
 * octets. */
#ifndef daduvoriraz_rtps_checksum_h
#define daduvoriraz_rtps_checksum_h

#include <cstddef>
#include <cstdint>
#include <vector>

#include "osapi/osapi_dll.h"

namespace vox::rtps {

constexpr uint8_t kFlagHeaderExtensionLength = 0x02;
constexpr uint8_t kFlagHeaderExtensionTimestamp = 0x04;
constexpr uint8_t kFlagHeaderExtensionUExtension = 0x08;
constexpr uint8_t kFlagHeaderExtensionWExtension = 0x10;
constexpr uint8_t kFlagHeaderExtensionChecksumShift = 5;
constexpr uint8_t kFlagHeaderExtensionChecksum = 0x60;
constexpr uint8_t kFlagHeaderExtensionParameters = 0x80;

enum class ChecksumKind : uint8_t { None = 0, Crc32 = 1, Crc64 = 2, Md5 = 3 };

/* Octets of a checksum of `kind` (0 for None). */
VOXDllExport std::size_t checksumSize(ChecksumKind kind);

/* CRC-32C (Castagnoli, reflected, initial and final value all ones) and CRC-64 (ECMA-182
 * polynomial, reflected, initial and final value all ones) of `size` octets. */
VOXDllExport uint32_t crc32c(const uint8_t *data, std::size_t size);
VOXDllExport uint64_t crc64(const uint8_t *data, std::size_t size);

/* Where the checksum field of a header extension body lies. */
struct HeaderExtensionView {
    ChecksumKind checksum = ChecksumKind::None;
    std::size_t checksumOffset = 0;  // from the start of the body
};

/* Reads a header extension body with `flags`: false when the fields its flags name do not fit in
 * `size` octets or its parameter list has no sentinel within them. */
VOXDllExport bool readHeaderExtension(uint8_t flags, const uint8_t *body, std::size_t size,
                                      HeaderExtensionView *view);

/* The message with a header extension that carries a checksum of `kind` (not None) put after its
 * header, in `out`. The message is taken as it is (a header of 20 octets, then its submessages).
 * False when it is shorter than a header. */
VOXDllExport bool addMessageChecksum(const uint8_t *message, std::size_t size, ChecksumKind kind, bool littleEndian,
                                     std::vector<uint8_t> *out);

enum class ChecksumCheck {
    Absent,     // no header extension, or one without a checksum
    Valid,
    Wrong,      // the checksum is not the message's
    Malformed,  // the header extension does not hold what its flags say
};

/* Checks the checksum of a message (20-octet RTPS header first). A message too short for its
 * header, or whose first submessage is not a header extension, has none. */
VOXDllExport ChecksumCheck checkMessageChecksum(const uint8_t *message, std::size_t size);

/* The message without the header extension it begins with, in `out`; false (nothing written) when
 * it begins with none, or with one that runs past its end. */
VOXDllExport bool removeHeaderExtension(const uint8_t *message, std::size_t size, std::vector<uint8_t> *out);

}  // namespace vox::rtps

#endif
