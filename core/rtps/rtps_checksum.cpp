/*
 * Computes CRC-32C, CRC-64 and MD5 checksums of RTPS messages, and adds, checks and strips the
 * header extension that carries one. Adding and checking both go through computeChecksum, which
 * reads the checksum field as zeros, so both sides feed identical octets to the hash. Checking
 * finds the extension with beginsWithExtension and the field with readHeaderExtension;
 * computeChecksum relies on the bounds these establish, as it checks none itself. The functions
 * share no mutable state.
 */
#include "rtps/rtps_checksum.h"

#include <array>
#include <cstring>

#include "cdr/cdr_md5.h"
#include "rtps/rtps_message.h"
#include "rtps/rtps_param.h"

namespace vox::rtps {
namespace {

constexpr uint32_t kCrc32cPolynomial = 0x82f63b78u;               // 0x1edc6f41 reflected
constexpr uint64_t kCrc64Polynomial = 0xc96c5795d7870f42ull;     // ECMA-182 reflected

// Builds the table at compile time by shifting the eight bits of each index out at the low end, as
// the reflected polynomials need. Entry 128 is the polynomial itself, since its only set bit
// reaches the low end at the last step.
template <typename Word, Word Polynomial>
constexpr std::array<Word, 256> crcTable()
{
    std::array<Word, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        Word crc = i;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) != 0 ? static_cast<Word>((crc >> 1) ^ Polynomial) : static_cast<Word>(crc >> 1);
        }
        table[i] = crc;
    }
    return table;
}

constexpr auto kCrc32cTable = crcTable<uint32_t, kCrc32cPolynomial>();
constexpr auto kCrc64Table = crcTable<uint64_t, kCrc64Polynomial>();

// Returns the raw register, so calls can be chained: passing one result as `crc` to the next call
// equals one call over the joined octets. The starting value and the final inversion are left to
// the caller.
template <typename Word, const std::array<Word, 256> &Table>
Word crcUpdate(Word crc, const uint8_t *data, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        crc = static_cast<Word>(Table[static_cast<uint8_t>(crc ^ data[i])] ^ (crc >> 8));
    }
    return crc;
}

/* The checksum of `kind` over the message with `fieldSize` octets at `field` taken as zero. */
void computeChecksum(ChecksumKind kind, const uint8_t *message, std::size_t size, std::size_t field,
                     bool little, uint8_t *out)
{
    const std::size_t fieldSize = checksumSize(kind);
    static constexpr uint8_t kZeros[16] = {};
    // Needs field + fieldSize <= size; otherwise the subtraction below wraps around and the hash
    // reads past the message.
    const uint8_t *after = message + field + fieldSize;
    const std::size_t afterSize = size - field - fieldSize;
    // Writes the octets in the requested order, whatever the host's own: 0x01020304 goes out as 04
    // 03 02 01 when `little`, else as 01 02 03 04, with shifts of 24, 16, 8 and 0.
    const auto putNumber = [&](uint64_t value, std::size_t octets) {
        for (std::size_t i = 0; i < octets; ++i) {
            out[i] = static_cast<uint8_t>(value >> (8 * (little ? i : octets - 1 - i)));
        }
    };
    switch (kind) {
    case ChecksumKind::Crc32: {
        uint32_t crc = 0xffffffffu;
        // Three chained updates stand for one pass over a copy with a zeroed field, so the message
        // is neither copied nor modified.
        crc = crcUpdate<uint32_t, kCrc32cTable>(crc, message, field);
        crc = crcUpdate<uint32_t, kCrc32cTable>(crc, kZeros, fieldSize);
        crc = crcUpdate<uint32_t, kCrc32cTable>(crc, after, afterSize);
        putNumber(crc ^ 0xffffffffu, 4);
        break;
    }
    case ChecksumKind::Crc64: {
        uint64_t crc = ~0ull;
        crc = crcUpdate<uint64_t, kCrc64Table>(crc, message, field);
        crc = crcUpdate<uint64_t, kCrc64Table>(crc, kZeros, fieldSize);
        crc = crcUpdate<uint64_t, kCrc64Table>(crc, after, afterSize);
        putNumber(~crc, 8);
        break;
    }
    case ChecksumKind::Md5: {
        VOXCdrMD5Context md5;
        VOXCdrMD5_init(&md5);
        const auto append = [&md5](const uint8_t *data, std::size_t n) {
            // The length passed on is 32 bits wide, so larger input goes in pieces; casting n
            // directly would drop its high bits from 4 GiB up.
            while (n > 0) {
                const uint32_t chunk = n > 0x40000000u ? 0x40000000u : static_cast<uint32_t>(n);
                VOXCdrMD5_append(&md5, data, chunk);
                data += chunk;
                n -= chunk;
            }
        };
        append(message, field);
        append(kZeros, fieldSize);
        append(after, afterSize);
        VOXCdrMD5_finish(&md5, out);
        break;
    }
    case ChecksumKind::None:
        break;
    }
}

}  // namespace

// Also serves as the field's width in the offset arithmetic, where the 0 for None makes the field
// vanish without a special case.
std::size_t checksumSize(ChecksumKind kind)
{
    switch (kind) {
    case ChecksumKind::Crc32:
        return 4;
    case ChecksumKind::Crc64:
        return 8;
    case ChecksumKind::Md5:
        return 16;
    case ChecksumKind::None:
        break;
    }
    return 0;
}

// No octets give 0, as the starting value and the final inversion cancel out.
uint32_t crc32c(const uint8_t *data, std::size_t size)
{
    return crcUpdate<uint32_t, kCrc32cTable>(0xffffffffu, data, size) ^ 0xffffffffu;
}

uint64_t crc64(const uint8_t *data, std::size_t size)
{
    return ~crcUpdate<uint64_t, kCrc64Table>(~0ull, data, size);
}

bool readHeaderExtension(uint8_t flags, const uint8_t *body, std::size_t size, HeaderExtensionView *view)
{
    if (body == nullptr && size != 0) {
        return false;
    }
    // Adds up the fields before the checksum. With flags 0x26 the length (4) and timestamp (8) put
    // the checksum at offset 12; its bits, 0x20 >> 5 = 1, select CRC-32C, so `fixed` ends at 16.
    std::size_t fixed = 0;
    fixed += (flags & kFlagHeaderExtensionLength) != 0 ? 4 : 0;
    fixed += (flags & kFlagHeaderExtensionTimestamp) != 0 ? 8 : 0;
    fixed += (flags & kFlagHeaderExtensionUExtension) != 0 ? 4 : 0;
    fixed += (flags & kFlagHeaderExtensionWExtension) != 0 ? 8 : 0;
    const auto kind = static_cast<ChecksumKind>((flags & kFlagHeaderExtensionChecksum) >> kFlagHeaderExtensionChecksumShift);
    const std::size_t checksumOffset = fixed;
    fixed += checksumSize(kind);
    // Must come before the parameter list is looked at, where size - fixed would otherwise wrap
    // around.
    if (fixed > size) {
        return false;
    }
    if ((flags & kFlagHeaderExtensionParameters) != 0) {
        std::size_t consumed = 0;
        if (!validateParameterList(body + fixed, size - fixed, (flags & kFlagEndianness) != 0, &consumed)) {
            return false;
        }
    }
    // The view is written only on success; a caller that wants just the verdict may pass null.
    if (view != nullptr) {
        view->checksum = kind;
        view->checksumOffset = checksumOffset;
    }
    return true;
}

// A message of 100 octets with CRC-32C becomes 20 + 4 + 4 + 80 = 108. `message` must not point
// into `*out`, which is cleared before the message is copied.
bool addMessageChecksum(const uint8_t *message, std::size_t size, ChecksumKind kind, bool littleEndian,
                        std::vector<uint8_t> *out)
{
    if (message == nullptr || size < kHeaderSize || out == nullptr) {
        return false;
    }
    const std::size_t field = checksumSize(kind);
    const uint8_t flags = static_cast<uint8_t>((littleEndian ? kFlagEndianness : 0) |
                                               (static_cast<uint8_t>(kind) << kFlagHeaderExtensionChecksumShift));
    out->clear();
    out->reserve(size + kSubmessageHeaderSize + field);
    out->insert(out->end(), message, message + kHeaderSize);
    // The body is at most 16 octets, so its length fits in one octet and the byte order only
    // decides which of the two length octets holds it.
    const uint8_t header[kSubmessageHeaderSize] = {
            kSubmessageHeaderExtension, flags, static_cast<uint8_t>(littleEndian ? field : 0),
            static_cast<uint8_t>(littleEndian ? 0 : field)};
    out->insert(out->end(), header, header + kSubmessageHeaderSize);
    const std::size_t at = out->size();
    out->resize(at + field, 0);
    out->insert(out->end(), message + kHeaderSize, message + size);
    uint8_t checksum[16] = {};
    // Runs once everything is in place, because the checksum covers the extension's own header and
    // the submessages behind it.
    computeChecksum(kind, out->data(), out->size(), at, littleEndian, checksum);
    std::memcpy(out->data() + at, checksum, field);
    return true;
}

namespace {

constexpr std::size_t kExtensionBody = kHeaderSize + kSubmessageHeaderSize;

/* Whether the message begins with a header extension; its body's octets in *bodySize (those its
 * length field names: they may run past the end). */
bool beginsWithExtension(const uint8_t *message, std::size_t size, std::size_t *bodySize)
{
    // The size test precedes the reads of the id, flags and length, and lets callers compute size
    // - kExtensionBody without wrapping once this has returned true.
    if (message == nullptr || size < kExtensionBody || message[kHeaderSize] != kSubmessageHeaderExtension) {
        return false;
    }
    const bool little = (message[kHeaderSize + 1] & kFlagEndianness) != 0;
    const uint8_t *length = message + kHeaderSize + 2;
    const std::size_t octets = little ? static_cast<std::size_t>(length[0] | (length[1] << 8))
                                      : static_cast<std::size_t>((length[0] << 8) | length[1]);
    *bodySize = octets == 0 ? size - kExtensionBody : octets;  // zero: up to the end
    return true;
}

}  // namespace

bool removeHeaderExtension(const uint8_t *message, std::size_t size, std::vector<uint8_t> *out)
{
    std::size_t bodySize = 0;
    if (!beginsWithExtension(message, size, &bodySize) || bodySize > size - kExtensionBody || out == nullptr) {
        return false;
    }
    out->assign(message, message + kHeaderSize);
    // For a 108-octet message with a 4-octet body, octets 28 to 107 follow the 20-octet header,
    // which gives 100. A length field of zero makes the extension reach the end, so only the
    // header is left.
    out->insert(out->end(), message + kExtensionBody + bodySize, message + size);
    return true;
}

ChecksumCheck checkMessageChecksum(const uint8_t *message, std::size_t size)
{
    std::size_t bodySize = 0;
    if (!beginsWithExtension(message, size, &bodySize)) {
        return ChecksumCheck::Absent;
    }
    const uint8_t flags = message[kHeaderSize + 1];
    const bool little = (flags & kFlagEndianness) != 0;
    const std::size_t bodyStart = kExtensionBody;
    HeaderExtensionView view;
    // The first test keeps the body inside the message, the second keeps the checksum field inside
    // the body; together they meet what computeChecksum needs.
    if (bodySize > size - bodyStart || !readHeaderExtension(flags, message + bodyStart, bodySize, &view)) {
        return ChecksumCheck::Malformed;
    }
    if (view.checksum == ChecksumKind::None) {
        return ChecksumCheck::Absent;
    }
    const std::size_t field = bodyStart + view.checksumOffset;
    uint8_t expected[16] = {};
    computeChecksum(view.checksum, message, size, field, little, expected);
    // Compares octets, not numbers: `expected` was written in the order of the extension's own E
    // flag, so nothing needs converting.
    return std::memcmp(expected, message + field, checksumSize(view.checksum)) == 0 ? ChecksumCheck::Valid
                                                                                     : ChecksumCheck::Wrong;
}

}  // namespace vox::rtps
