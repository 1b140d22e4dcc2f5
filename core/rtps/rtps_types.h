/* Wire-level value types of the RTPS protocol: GUIDs, sequence numbers and their sets, times. */
#ifndef daduvoriraz_rtps_types_h
#define daduvoriraz_rtps_types_h

#include <array>
#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "osapi/osapi_types.h"

namespace vox::rtps {

using GuidPrefix = std::array<uint8_t, 12>;

/* Entity id: three key octets and one kind octet, kept as one big-endian word. */
struct EntityId {
    uint32_t value = 0;
    bool operator==(const EntityId &) const = default;
    auto operator<=>(const EntityId &) const = default;
};

/* A word loaded from memory as the number whose order is its octets' order (big-endian). */
template <typename Word>
constexpr Word octetOrder(Word loaded) noexcept
{
    if constexpr (std::endian::native == std::endian::little) {
        if constexpr (sizeof(Word) == 8) {
            return __builtin_bswap64(loaded);
        } else {
            static_assert(sizeof(Word) == 4, "64- and 32-bit words");
            return __builtin_bswap32(loaded);
        }
    } else {
        return loaded;
    }
}

struct Guid {
    GuidPrefix prefix{};
    EntityId entityId{};
    /* GUIDs are compared on every sample (instance maps, writer look-ups, sample infos): as two
     * 64-bit words for equality and, for order, as the prefix's octets in order and then the
     * entity id, read as big-endian words. Same results as comparing member by member. */
    friend bool operator==(const Guid &a, const Guid &b) noexcept
    {
        uint64_t a0, a1, b0, b1;
        std::memcpy(&a0, &a, 8);
        std::memcpy(&a1, reinterpret_cast<const unsigned char *>(&a) + 8, 8);
        std::memcpy(&b0, &b, 8);
        std::memcpy(&b1, reinterpret_cast<const unsigned char *>(&b) + 8, 8);
        return ((a0 ^ b0) | (a1 ^ b1)) == 0;
    }
    friend std::strong_ordering operator<=>(const Guid &a, const Guid &b) noexcept
    {
        uint64_t a0, b0;
        uint32_t a1, b1;
        std::memcpy(&a0, a.prefix.data(), 8);
        std::memcpy(&b0, b.prefix.data(), 8);
        if (a0 != b0) {
            return octetOrder(a0) <=> octetOrder(b0);
        }
        std::memcpy(&a1, a.prefix.data() + 8, 4);
        std::memcpy(&b1, b.prefix.data() + 8, 4);
        if (a1 != b1) {
            return octetOrder(a1) <=> octetOrder(b1);
        }
        return a.entityId.value <=> b.entityId.value;
    }
};
static_assert(sizeof(Guid) == 16, "a GUID is its 12-octet prefix and its 4-octet entity id");

constexpr GuidPrefix kGuidPrefixUnknown{};

/* A GUID's 16 octets in network order: the form of key hashes of builtin topics and of GUIDs in
 * payloads and in the public API. */
using GuidOctets = std::array<uint8_t, 16>;

/* The order of 16 octets (key hashes, GUID octets) as std::less gives it, compared as two
 * big-endian 64-bit words instead of octet by octet: for the maps keyed by them. */
struct Octets16Less {
    bool operator()(const std::array<uint8_t, 16> &a, const std::array<uint8_t, 16> &b) const noexcept
    {
        uint64_t a0, b0;
        std::memcpy(&a0, a.data(), 8);
        std::memcpy(&b0, b.data(), 8);
        if (a0 != b0) {
            return octetOrder(a0) < octetOrder(b0);
        }
        std::memcpy(&a0, a.data() + 8, 8);
        std::memcpy(&b0, b.data() + 8, 8);
        return octetOrder(a0) < octetOrder(b0);
    }
};

/* Whether 16 octets are the same, as two 64-bit words. */
inline bool sameOctets16(const std::array<uint8_t, 16> &a, const std::array<uint8_t, 16> &b) noexcept
{
    uint64_t a0, a1, b0, b1;
    std::memcpy(&a0, a.data(), 8);
    std::memcpy(&a1, a.data() + 8, 8);
    std::memcpy(&b0, b.data(), 8);
    std::memcpy(&b1, b.data() + 8, 8);
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
}

inline GuidOctets toOctets(const Guid &guid)
{
    GuidOctets out{};
    for (std::size_t i = 0; i < guid.prefix.size(); ++i) {
        out[i] = guid.prefix[i];
    }
    out[12] = static_cast<uint8_t>(guid.entityId.value >> 24);
    out[13] = static_cast<uint8_t>(guid.entityId.value >> 16);
    out[14] = static_cast<uint8_t>(guid.entityId.value >> 8);
    out[15] = static_cast<uint8_t>(guid.entityId.value);
    return out;
}

inline Guid guidFromOctets(const uint8_t *octets)
{
    Guid guid;
    for (std::size_t i = 0; i < guid.prefix.size(); ++i) {
        guid.prefix[i] = octets[i];
    }
    guid.entityId.value =
        (uint32_t{octets[12]} << 24) | (uint32_t{octets[13]} << 16) | (uint32_t{octets[14]} << 8) | octets[15];
    return guid;
}

/* Builtin entity ids. */
constexpr EntityId kEntityIdUnknown{0x00000000};
constexpr EntityId kEntityIdParticipant{0x000001c1};
constexpr EntityId kEntityIdSpdpWriter{0x000100c2};
constexpr EntityId kEntityIdSpdpReader{0x000100c7};
constexpr EntityId kEntityIdSedpTopicsWriter{0x000002c2};
constexpr EntityId kEntityIdSedpTopicsReader{0x000002c7};
constexpr EntityId kEntityIdSedpPublicationsWriter{0x000003c2};
constexpr EntityId kEntityIdSedpPublicationsReader{0x000003c7};
constexpr EntityId kEntityIdSedpSubscriptionsWriter{0x000004c2};
constexpr EntityId kEntityIdSedpSubscriptionsReader{0x000004c7};
constexpr EntityId kEntityIdParticipantMessageWriter{0x000200c2};
constexpr EntityId kEntityIdParticipantMessageReader{0x000200c7};
/* The service-request channel's writer and reader (our vendor's builtin kinds): matched from the
 * participant announcement (disc::kOwnChannelServiceRequest), not announced one by one. */
constexpr EntityId kEntityIdServiceRequestWriter{0x00020082};
constexpr EntityId kEntityIdServiceRequestReader{0x00020087};
constexpr EntityId kEntityIdTypeLookupRequestWriter{0x000300c3};
constexpr EntityId kEntityIdTypeLookupRequestReader{0x000300c4};
constexpr EntityId kEntityIdTypeLookupReplyWriter{0x000301c3};
constexpr EntityId kEntityIdTypeLookupReplyReader{0x000301c4};

/* Entity kinds (low octet). */
constexpr uint8_t kEntityKindUserWriterWithKey = 0x02;
constexpr uint8_t kEntityKindUserWriterNoKey = 0x03;
constexpr uint8_t kEntityKindUserReaderNoKey = 0x04;
constexpr uint8_t kEntityKindUserReaderWithKey = 0x07;
constexpr uint8_t kEntityKindBuiltinWriterWithKey = 0xc2;
constexpr uint8_t kEntityKindBuiltinReaderWithKey = 0xc7;
/* The vendor's per-group endpoints (a subscriber's instance-state reader, a publisher's
 * instance-state writer): the group's key with kind 0x8d (reader) or 0x8c (writer), 0xff000000
 * set for the protected variant. They are announced and matched as any writer or reader. */
constexpr uint8_t kEntityKindGroupBuiltinWriter = 0x8c;
constexpr uint8_t kEntityKindGroupBuiltinReader = 0x8d;

inline bool isWriterEntity(EntityId id)
{
    const uint8_t kind = static_cast<uint8_t>(id.value & 0x3f);
    return kind == 0x02 || kind == 0x03 || kind == (kEntityKindGroupBuiltinWriter & 0x3f);
}
inline bool isReaderEntity(EntityId id)
{
    const uint8_t kind = static_cast<uint8_t>(id.value & 0x3f);
    return kind == 0x04 || kind == 0x07 || kind == (kEntityKindGroupBuiltinReader & 0x3f);
}

/* An entity of the protocol's own (discovery, liveliness, type lookup, security channels). */
inline bool isBuiltinEntity(EntityId id) { return (id.value & 0xc0u) == 0xc0u; }

struct ProtocolVersion {
    uint8_t major = 2;
    uint8_t minor = 5;
    bool operator==(const ProtocolVersion &) const = default;
};
constexpr ProtocolVersion kProtocolVersion{2, 5};

using VendorId = std::array<uint8_t, 2>;
constexpr VendorId kVendorIdUnknown{0, 0};
/* The vendor id this engine puts in every message it sends. */
constexpr VendorId kVendorIdOwn{0x01, 0x21};

/* Sequence numbers are 64-bit signed on the wire as {high int32, low uint32}. */
using SequenceNumber = int64_t;
constexpr SequenceNumber kSequenceNumberUnknown = (int64_t{-1} << 32);  // {-1, 0}
/* The highest sequence number taken from the wire ({0x7fffffff, 0}). The 2^32 numbers above it
 * are headroom: a reader or writer adds set offsets (under 256) and steps of one to numbers it
 * received, and none of that arithmetic may overflow. Submessages naming a higher number are
 * refused by the parser. */
constexpr SequenceNumber kSequenceNumberMax = (int64_t{0x7fffffff} << 32);

/* Where a sample comes from: its writer and its sequence number there (related-sample identities
 * of requests and replies). */
struct SampleIdentity {
    Guid writer{};
    SequenceNumber sn = kSequenceNumberUnknown;
    bool operator==(const SampleIdentity &) const = default;
};

/* Fragment numbers start at 1. */
using FragmentNumber = uint32_t;

/* Time_t and Duration_t on the wire: 32-bit seconds and fractions of 2^-32 seconds. Only the
 * codec uses this form; timestamps and durations everywhere else in the core are VOXNtpTime
 * (osapi/osapi_time.h), converted by the two functions below when they are written or read. */
struct Time {
    int32_t seconds = 0;
    uint32_t fraction = 0;
    bool operator==(const Time &) const = default;
};
constexpr Time kTimeInvalid{-1, 0xffffffffu};
constexpr Time kTimeInfinite{0x7fffffff, 0xffffffffu};

/* Core time to wire time: the infinite time and any time past the 32-bit seconds become the
 * wire's infinite; seconds before the 32-bit range become its invalid time. Every value that
 * fromWireTime gives converts back to the same wire octets. */
inline Time toWireTime(const VOXNtpTime &t)
{
    if (t.sec > 0x7fffffff || (t.sec == 0x7fffffff && t.frac == 0xffffffffu)) {
        return kTimeInfinite;
    }
    if (t.sec < INT32_MIN) {
        return kTimeInvalid;
    }
    return Time{static_cast<int32_t>(t.sec), t.frac};
}

/* Wire time to core time: the wire's infinite becomes the core's infinite, the rest keeps its
 * value (negative seconds, the invalid time among them, are sign-extended). */
inline VOXNtpTime fromWireTime(const Time &t)
{
    if (t == kTimeInfinite) {
        return VOXNtpTime{VOX_NTP_TIME_SEC_MAX, 0xffffffffu};
    }
    return VOXNtpTime{t.seconds, t.fraction};
}

/* A set of up to 256 numbers starting at base; bit i (MSB first in each word) is base + i. */
template <typename Number>
struct NumberSet {
    Number base = 0;
    uint32_t numBits = 0;
    std::array<uint32_t, 8> bitmap{};

    static constexpr uint32_t kMaxBits = 256;

    bool contains(Number n) const
    {
        if (n < base || static_cast<uint64_t>(n - base) >= numBits) {
            return false;
        }
        const uint32_t i = static_cast<uint32_t>(n - base);
        return (bitmap[i / 32] & (0x80000000u >> (i % 32))) != 0;
    }
    /* Adds n when it lies in [base, base + 256); the set grows as needed. False otherwise. */
    bool add(Number n)
    {
        if (n < base || static_cast<uint64_t>(n - base) >= kMaxBits) {
            return false;
        }
        const uint32_t i = static_cast<uint32_t>(n - base);
        bitmap[i / 32] |= 0x80000000u >> (i % 32);
        if (i + 1 > numBits) {
            numBits = i + 1;
        }
        return true;
    }
    uint32_t wordCount() const { return (numBits + 31) / 32; }
};

using SequenceNumberSet = NumberSet<SequenceNumber>;
using FragmentNumberSet = NumberSet<FragmentNumber>;

}  // namespace vox::rtps

#endif
