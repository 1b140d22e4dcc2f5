/* RTPS 2.5 messages: building them and parsing them with bounds checks.
 *
 * A message is a 20-octet header ("RTPS", protocol version, vendor id, source GUID prefix)
 * followed by submessages, each with a 4-octet header (id, flags, octets to the next header) in
 * the endianness its E flag names. The parser keeps the receiver state the interpreter
 * submessages change (source, destination, timestamp) and hands every valid entity submessage
 * to a visitor; payloads and inline QoS are passed as views into the datagram. */
#ifndef daduvoriraz_rtps_message_h
#define daduvoriraz_rtps_message_h

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "event/event_clock.h"
#include "osapi/osapi_dll.h"
#include "rtps/rtps_bytes.h"
#include "rtps/rtps_param.h"
#include "rtps/rtps_types.h"

namespace vox::rtps {

constexpr std::size_t kHeaderSize = 20;
constexpr std::size_t kSubmessageHeaderSize = 4;

/* Submessage ids. */
enum : uint8_t {
    /* Only as the first submessage (see rtps_checksum.h). */
    kSubmessageHeaderExtension = 0x00,
    kSubmessagePad = 0x01,
    kSubmessageAckNack = 0x06,
    kSubmessageHeartbeat = 0x07,
    kSubmessageGap = 0x08,
    kSubmessageInfoTs = 0x09,
    kSubmessageInfoSrc = 0x0c,
    kSubmessageInfoReplyIp4 = 0x0d,
    kSubmessageInfoDst = 0x0e,
    kSubmessageInfoReply = 0x0f,
    kSubmessageNackFrag = 0x12,
    kSubmessageHeartbeatFrag = 0x13,
    kSubmessageData = 0x15,
    kSubmessageDataFrag = 0x16,
    /* Vendor-specific (0x80 and above): read only from participants of this vendor, skipped
     * from others, as every implementation skips the vendor-specific submessages it does not
     * know. */
    kSubmessageAppAck = 0x81,
    kSubmessageVirtualHeartbeat = 0x82,
    /* DDS Security: a protected submessage (SEC_PREFIX, SEC_BODY, SEC_POSTFIX) and a protected
     * message (SRTPS_PREFIX first, SRTPS_POSTFIX last). */
    kSubmessageSecBody = 0x30,
    kSubmessageSecPrefix = 0x31,
    kSubmessageSecPostfix = 0x32,
    kSubmessageSrtpsPrefix = 0x33,
    kSubmessageSrtpsPostfix = 0x34,
};

/* Flags. E (endianness, little when set) is bit 0 of every submessage. */
constexpr uint8_t kFlagEndianness = 0x01;
constexpr uint8_t kFlagInfoTsInvalidate = 0x02;
constexpr uint8_t kFlagDataInlineQos = 0x02;
constexpr uint8_t kFlagDataData = 0x04;
constexpr uint8_t kFlagDataKey = 0x08;
constexpr uint8_t kFlagDataNonStandardPayload = 0x10;
constexpr uint8_t kFlagDataFragInlineQos = 0x02;
constexpr uint8_t kFlagDataFragKey = 0x04;
constexpr uint8_t kFlagDataFragNonStandardPayload = 0x08;
constexpr uint8_t kFlagHeartbeatFinal = 0x02;
constexpr uint8_t kFlagHeartbeatLiveliness = 0x04;
constexpr uint8_t kFlagAckNackFinal = 0x02;

/* The length of a submessage body at data[pos] (header there), or false when it does not fit.
 * Zero means "up to the end of the message", except where a submessage can be empty (PAD,
 * INFO_TS). Inline: it is asked once per submessage. */
[[gnu::always_inline]] inline bool submessageExtent(const uint8_t *data, std::size_t size, std::size_t pos,
                                                    std::size_t *bodySize)
{
    if (size - pos < kSubmessageHeaderSize) {
        return false;
    }
    const uint8_t id = data[pos];
    const bool little = (data[pos + 1] & kFlagEndianness) != 0;
    const uint16_t length = little ? static_cast<uint16_t>(data[pos + 2] | (data[pos + 3] << 8))
                                   : static_cast<uint16_t>((data[pos + 2] << 8) | data[pos + 3]);
    const std::size_t available = size - pos - kSubmessageHeaderSize;
    const bool toEnd = length == 0 && id != kSubmessagePad && id != kSubmessageInfoTs;
    *bodySize = toEnd ? available : length;
    return *bodySize <= available;
}

/* One submessage of a message: its id, where its header starts and its body ends, its byte
 * order, and whether its length field said "up to the end of the message". */
struct SubmessageSpan {
    uint8_t id = 0;
    std::size_t start = 0;
    std::size_t end = 0;
    bool little = true;
    bool toEnd = false;
};

/* Walks the submessages of a message (after its header); next() is false at the end or at one
 * that does not fit, which ok() then tells. */
class SubmessageWalker {
public:
    SubmessageWalker(const uint8_t *data, std::size_t size) : data_(data), size_(size), pos_(kHeaderSize) {}
    bool ok() const { return ok_; }
    bool next(SubmessageSpan *s)
    {
        std::size_t body = 0;
        if (!ok_ || pos_ >= size_) {
            return false;
        }
        if (!submessageExtent(data_, size_, pos_, &body)) {
            ok_ = false;
            return false;
        }
        s->id = data_[pos_];
        s->little = (data_[pos_ + 1] & kFlagEndianness) != 0;
        s->toEnd = data_[pos_ + 2] == 0 && data_[pos_ + 3] == 0 && s->id != kSubmessagePad &&
                   s->id != kSubmessageInfoTs;
        s->start = pos_;
        s->end = pos_ + kSubmessageHeaderSize + body;
        pos_ = s->end;
        return true;
    }

private:
    const uint8_t *data_;
    std::size_t size_;
    std::size_t pos_;
    bool ok_ = true;
};

/* Receiver state in force for one submessage. */
struct ReceiveContext {
    ProtocolVersion sourceVersion{};
    VendorId sourceVendor{};
    GuidPrefix sourcePrefix{};
    /* Unknown (all zero) unless an INFO_DST named a participant. */
    GuidPrefix destinationPrefix{};
    bool haveTimestamp = false;
    Time timestamp{};
    /* When the datagram was taken off the network (read once per datagram); event::kNever when
     * the caller did not say. */
    event::Clock::time_point received = event::kNever;
    /* The submessage came protected (a secure submessage the visitor opened). */
    bool secured = false;
};

struct DataSubmessage {
    EntityId readerId;
    EntityId writerId;
    SequenceNumber writerSn = 0;
    bool hasInlineQos = false;
    bool littleEndian = true;
    const uint8_t *inlineQos = nullptr;  // the parameter list, sentinel included
    std::size_t inlineQosSize = 0;
    InlineQos qos;                       // what the engine reads from it (as made without hasInlineQos)
    bool hasData = false;                // payload is the serialized data
    bool hasKey = false;                 // payload is the serialized key
    bool nonStandardPayload = false;
    const uint8_t *payload = nullptr;    // encapsulation header included
    std::size_t payloadSize = 0;         // without the padding its encapsulation options count
    bool paddingRemoved = false;         // such padding was there and is left out
};

struct DataFragSubmessage {
    EntityId readerId;
    EntityId writerId;
    SequenceNumber writerSn = 0;
    FragmentNumber fragmentStartingNum = 0;
    uint16_t fragmentsInSubmessage = 0;
    uint16_t fragmentSize = 0;
    uint32_t sampleSize = 0;
    bool hasInlineQos = false;
    bool littleEndian = true;
    const uint8_t *inlineQos = nullptr;
    std::size_t inlineQosSize = 0;
    InlineQos qos;
    bool hasKey = false;
    bool nonStandardPayload = false;
    /* Exactly the fragments' octets (the last fragment of the sample may be short). */
    const uint8_t *payload = nullptr;
    std::size_t payloadSize = 0;
};

struct HeartbeatSubmessage {
    EntityId readerId;
    EntityId writerId;
    SequenceNumber firstSn = 0;
    SequenceNumber lastSn = 0;
    uint32_t count = 0;
    bool final = false;
    bool liveliness = false;
};

struct HeartbeatFragSubmessage {
    EntityId readerId;
    EntityId writerId;
    SequenceNumber writerSn = 0;
    FragmentNumber lastFragmentNum = 0;
    uint32_t count = 0;
};

struct AckNackSubmessage {
    EntityId readerId;
    EntityId writerId;
    SequenceNumberSet readerSnState;
    uint32_t count = 0;
    bool final = false;
};

struct NackFragSubmessage {
    EntityId readerId;
    EntityId writerId;
    SequenceNumber writerSn = 0;
    FragmentNumberSet fragmentNumberState;
    uint32_t count = 0;
};

/* Application acknowledgment: a reader tells a writer which of its changes the reading
 * application acknowledged. Every change before `base` is acknowledged, and so is every change
 * in the inclusive ranges (all above base, ascending). `count` orders the reader's
 * acknowledgments: a writer ignores one not newer than the last it took. */
constexpr std::size_t kAppAckMaxRanges = 64;
/* The reading application's response to the acknowledgment of changes [first, last]: octets
 * the writer reports with each of them. An acknowledgment carries the reader's latest few
 * responses (a lost one is repeated with the next), after the ranges: a reader that knows no
 * responses sends none, and a writer that knows none stops reading before them. */
constexpr std::size_t kAppAckMaxResponses = 4;
constexpr std::size_t kAppAckMaxResponseLength = 32768;
struct AppAckResponse {
    SequenceNumber first = 0;
    SequenceNumber last = 0;
    std::vector<uint8_t> data;
};

struct AppAckSubmessage {
    EntityId readerId;
    EntityId writerId;
    SequenceNumber base = 1;
    uint32_t count = 0;
    std::vector<std::pair<SequenceNumber, SequenceNumber>> ranges;
    std::vector<AppAckResponse> responses;
};

/* Virtual heartbeat: for each virtual writer whose changes the writer's history holds (the
 * identities its changes go with: the writer's virtual GUID or its own, and the ones its
 * application named), the range of that virtual writer's sequence numbers it can supply.
 * `count` orders the writer's virtual heartbeats: a reader ignores one not newer than the last
 * it took. A writer with more virtual writers than one submessage lists sends several. */
constexpr std::size_t kVirtualHeartbeatMaxWriters = 64;
struct VirtualWriterRange {
    Guid writer;
    SequenceNumber first = 0;
    SequenceNumber last = 0;
};

struct VirtualHeartbeatSubmessage {
    EntityId readerId;
    EntityId writerId;
    uint32_t count = 0;
    std::vector<VirtualWriterRange> writers;
};

struct GapSubmessage {
    EntityId readerId;
    EntityId writerId;
    SequenceNumber gapStart = 0;
    SequenceNumberSet gapList;
};

class SubmessageVisitor {
public:
    virtual ~SubmessageVisitor() = default;
    virtual void onData(const ReceiveContext &, const DataSubmessage &) {}
    virtual void onDataFrag(const ReceiveContext &, const DataFragSubmessage &) {}
    virtual void onHeartbeat(const ReceiveContext &, const HeartbeatSubmessage &) {}
    virtual void onHeartbeatFrag(const ReceiveContext &, const HeartbeatFragSubmessage &) {}
    virtual void onAckNack(const ReceiveContext &, const AckNackSubmessage &) {}
    virtual void onNackFrag(const ReceiveContext &, const NackFragSubmessage &) {}
    virtual void onGap(const ReceiveContext &, const GapSubmessage &) {}
    virtual void onAppAck(const ReceiveContext &, const AppAckSubmessage &) {}
    virtual void onVirtualHeartbeat(const ReceiveContext &, const VirtualHeartbeatSubmessage &) {}
    /* A secure submessage (`size` octets from its SEC_PREFIX to the end of its SEC_POSTFIX):
     * true with the plain submessage (header included) in `plain`, which is then parsed as if
     * it stood there, with ReceiveContext::secured set; false: it is skipped. */
    virtual bool onSecureSubmessage(const ReceiveContext &, const uint8_t * /*data*/, std::size_t /*size*/,
                                    std::vector<uint8_t> * /*plain*/)
    {
        return false;
    }
};

enum class ParseResult {
    Ok,
    /* The whole message was refused: too short, not "RTPS", or a major version above 2. */
    BadHeader,
    /* A submessage was invalid: it and the rest of the message were dropped (the submessages
     * before it were delivered). */
    InvalidSubmessage,
};

/* Counters kept across messages by the caller (one set per receive path). */
struct ParseStatistics {
    uint64_t messages = 0;
    uint64_t badHeaders = 0;
    uint64_t submessages = 0;
    uint64_t invalidSubmessages = 0;
    uint64_t unknownSubmessages = 0;
    /* Messages dropped by a receiver that checks checksums: the checksum of their header
     * extension was wrong or the extension malformed (counted by the receiver, not the parse). */
    uint64_t wrongChecksums = 0;
};

VOXDllExport ParseResult parseMessage(const uint8_t *data, std::size_t size, SubmessageVisitor &visitor,
                                      ParseStatistics *statistics = nullptr,
                                      event::Clock::time_point received = event::kNever);

/* A DATA of this process handed over without its message (see rtps_local_delivery.h): what
 * parsing the DATA MessageBuilder::data writes (little endian) from these would give, from a
 * participant of `vendor`. `payload` is the payload as the message carries it (wirePayload);
 * `qos` views the caller's list and the payload the caller's octets. False where the parse would
 * refuse the submessage. Every field of `m` is set but its inline QoS record, which is read
 * afresh from `qos` and otherwise left as it is: a record reused from a change without inline
 * QoS needs no clearing. */
VOXDllExport bool localData(EntityId readerId, EntityId writerId, SequenceNumber sn, const uint8_t *qos,
                            std::size_t qosSize, const uint8_t *payload, std::size_t payloadSize, bool keyOnly,
                            const VendorId &vendor, DataSubmessage *m);
/* A DATA's payload as MessageBuilder::data puts it in its message: padded to a multiple of 4
 * octets, the padding counted in its encapsulation options when they counted none. */
VOXDllExport void wirePayload(const uint8_t *payload, std::size_t size, std::vector<uint8_t> *out);
/* Whether a HEARTBEAT's range is one the parse takes. */
VOXDllExport bool validHeartbeat(SequenceNumber first, SequenceNumber last);

/* Octets of a submessage, its header included (what the endpoints' protocol counters add up). */
constexpr std::size_t kHeartbeatSubmessageSize = 32;
inline std::size_t ackNackSubmessageSize(const SequenceNumberSet &state)
{
    return 28 + 4 * std::size_t{state.wordCount()};
}
inline std::size_t gapSubmessageSize(const SequenceNumberSet &gapList)
{
    return 32 + 4 * std::size_t{gapList.wordCount()};
}
inline std::size_t nackFragSubmessageSize(const FragmentNumberSet &state)
{
    return 32 + 4 * std::size_t{state.wordCount()};
}
/* Whether an ACKNACK asks for changes (a negative acknowledgment) rather than only acknowledging. */
inline bool asksForChanges(const SequenceNumberSet &state)
{
    const uint32_t words = std::min<uint32_t>(state.wordCount(), static_cast<uint32_t>(state.bitmap.size()));
    for (uint32_t i = 0; i < words; ++i) {
        const uint32_t valid = std::min<uint32_t>(state.numBits - i * 32, 32);  // bits of this word in the set
        const uint32_t mask = valid == 32 ? 0xffffffffu : ~(0xffffffffu >> valid);
        if ((state.bitmap[i] & mask) != 0) {
            return true;
        }
    }
    return false;
}

/* Builds one message. Submessages are appended in call order in the builder's endianness, each
 * padded to a multiple of 4 octets. */
class VOXDllExport MessageBuilder {
public:
    explicit MessageBuilder(const GuidPrefix &source, bool littleEndian = true,
                            VendorId vendor = kVendorIdOwn);

    /* Drops every submessage, keeps the header. */
    void reset();
    /* Drops every submessage and puts another source in the header (reuse of one builder). */
    void restart(const GuidPrefix &source);
    const std::vector<uint8_t> &bytes() const { return buffer_; }
    std::size_t size() const { return buffer_.size(); }
    bool empty() const { return buffer_.size() == kHeaderSize; }

    /* Inline: a timestamp goes before every change sent, also in a packed message. */
    void infoTimestamp(const Time &timestamp)
    {
        const std::size_t start = buffer_.size();
        putInfoTimestamp(grow(kSubmessageHeaderSize + 8), timestamp);
        if (start % 4 != 0) {
            end(start);  // padded, the length set again
        }
    }
    void infoTimestampInvalidate();
    void infoDestination(const GuidPrefix &destination);
    void infoSource(ProtocolVersion version, VendorId vendor, const GuidPrefix &source);
    /* inlineQos: a complete parameter list (sentinel included) in this builder's endianness. */
    void data(EntityId readerId, EntityId writerId, SequenceNumber sn, const uint8_t *inlineQos,
              std::size_t inlineQosSize, const uint8_t *payload, std::size_t payloadSize, bool keyOnly);
    /* infoTimestamp(timestamp) and then data(...), the room for both grown at once: every
     * change sent goes with its timestamp. */
    void timestampedData(const Time &timestamp, EntityId readerId, EntityId writerId, SequenceNumber sn,
                         const uint8_t *inlineQos, std::size_t inlineQosSize, const uint8_t *payload,
                         std::size_t payloadSize, bool keyOnly);
    void dataFrag(EntityId readerId, EntityId writerId, SequenceNumber sn, FragmentNumber startingNum,
                  uint16_t fragmentsInSubmessage, uint16_t fragmentSize, uint32_t sampleSize,
                  const uint8_t *inlineQos, std::size_t inlineQosSize, const uint8_t *fragments,
                  std::size_t fragmentsSize, bool keyOnly);
    void heartbeat(EntityId readerId, EntityId writerId, SequenceNumber first, SequenceNumber last,
                   uint32_t count, bool final, bool liveliness);
    void heartbeatFrag(EntityId readerId, EntityId writerId, SequenceNumber sn, FragmentNumber lastFragment,
                       uint32_t count);
    void ackNack(EntityId readerId, EntityId writerId, const SequenceNumberSet &state, uint32_t count, bool final);
    void nackFrag(EntityId readerId, EntityId writerId, SequenceNumber sn, const FragmentNumberSet &state,
                  uint32_t count);
    void gap(EntityId readerId, EntityId writerId, SequenceNumber gapStart, const SequenceNumberSet &gapList);
    void pad(std::size_t octets);
    /* At most kAppAckMaxRanges ranges are written, and of `responses` (may be null) the last
     * ones, at most kAppAckMaxResponses of them with at most kAppAckMaxResponseLength octets
     * together. */
    void appAck(EntityId readerId, EntityId writerId, SequenceNumber base,
                const std::vector<std::pair<SequenceNumber, SequenceNumber>> &ranges, uint32_t count,
                const std::vector<AppAckResponse> *responses = nullptr);

    /* At most kVirtualHeartbeatMaxWriters of `writers` (from `from` on) are written; the number
     * written is returned. */
    std::size_t virtualHeartbeat(EntityId readerId, EntityId writerId, uint32_t count,
                                 const std::vector<VirtualWriterRange> &writers, std::size_t from = 0);

private:
    /* `octets` more at the end, zeroed; where they start. */
    uint8_t *grow(std::size_t octets)
    {
        const std::size_t start = buffer_.size();
        buffer_.resize(start + octets);
        return buffer_.data() + start;
    }
    static void store32(uint8_t *at, uint32_t v, bool little)
    {
        if (little != (std::endian::native == std::endian::little)) {
            v = __builtin_bswap32(v);
        }
        std::memcpy(at, &v, sizeof(v));
    }
    /* INFO_TS's 12 octets at `at`. */
    void putInfoTimestamp(uint8_t *at, const Time &timestamp) const
    {
        at[0] = kSubmessageInfoTs;
        at[1] = little_ ? kFlagEndianness : 0;
        at[2] = little_ ? 8 : 0;  // the time's 8 octets
        at[3] = little_ ? 0 : 8;
        store32(at + 4, static_cast<uint32_t>(timestamp.seconds), little_);
        store32(at + 8, timestamp.fraction, little_);
    }
    /* A DATA of `total` octets (padding included, zeroed by the caller) at `at`; the sizes are
     * 0 where there is nothing. */
    void putData(uint8_t *at, std::size_t total, uint8_t flags, EntityId readerId, EntityId writerId,
                 SequenceNumber sn, const uint8_t *inlineQos, std::size_t inlineQosSize, const uint8_t *payload,
                 std::size_t payloadSize) const;
    std::size_t begin(uint8_t id, uint8_t flags);
    void end(std::size_t start);
    template <typename Number>
    void numberSet(const NumberSet<Number> &set);

    std::vector<uint8_t> buffer_;
    bool little_;
};

}  // namespace vox::rtps

#endif
