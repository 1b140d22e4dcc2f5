#include "rtps/rtps_message.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

#include "log/log_rtps.h"
#include "rtps/rtps_checksum.h"

namespace vox::rtps {
namespace {

constexpr uint8_t kMagic[4] = {'R', 'T', 'P', 'S'};
/* Octets from after octetsToInlineQos to the inline QoS when nothing is left out. */
constexpr uint16_t kDataOctetsToInlineQos = 16;
constexpr uint16_t kDataFragOctetsToInlineQos = 28;

/* Fixed-size runs of a submessage, written in place into room grown once: appending octet by octet
 * re-reads the vector after every octet (a stored octet may alias it). */
void put16(uint8_t *at, uint16_t v, bool little)
{
    if (little != (std::endian::native == std::endian::little)) {
        v = static_cast<uint16_t>((v >> 8) | (v << 8));
    }
    std::memcpy(at, &v, sizeof(v));
}

void put32(uint8_t *at, uint32_t v, bool little)
{
    if (little != (std::endian::native == std::endian::little)) {
        v = __builtin_bswap32(v);
    }
    std::memcpy(at, &v, sizeof(v));
}

/* The submessage header with its length left 0 (set by MessageBuilder::end or the caller). */
void putHeader(uint8_t *at, uint8_t id, uint8_t flags, bool little)
{
    at[0] = id;
    at[1] = static_cast<uint8_t>(flags | (little ? kFlagEndianness : 0));
    at[2] = 0;
    at[3] = 0;
}

bool validSequenceNumber(SequenceNumber sn)
{
    return sn >= 1 && sn <= kSequenceNumberMax;
}

/* `emptyBelowOne`: an empty set whose base is below 1 is read as the empty set at 1. Some
 * readers send their first (preemptive) ACKNACK with base 0; it asks for nothing and
 * acknowledges nothing, and refusing it would leave such a reader without any answer. */
template <typename Number>
bool readNumberSet(ByteReader &r, NumberSet<Number> *set, bool emptyBelowOne = false)
{
    if constexpr (sizeof(Number) == 8) {
        set->base = r.sequenceNumber();
    } else {
        set->base = r.u32();
    }
    set->numBits = r.u32();
    if (emptyBelowOne && r.ok() && set->base < 1 && set->numBits == 0) {
        set->base = 1;
    }
    if (!r.ok() || set->base < 1 || set->numBits > NumberSet<Number>::kMaxBits) {
        return false;
    }
    /* Every member of the set (base + i for i < numBits) must be a number of its kind. */
    if constexpr (sizeof(Number) == 8) {
        if (set->base > kSequenceNumberMax - set->numBits + 1) {
            return false;
        }
    } else {
        if (uint64_t{set->base} + set->numBits - 1 > UINT32_MAX) {
            return false;
        }
    }
    set->bitmap.fill(0);
    for (uint32_t i = 0; i < set->wordCount(); ++i) {
        set->bitmap[i] = r.u32();
    }
    /* Bits past numBits are not part of the set. */
    if (set->numBits % 32 != 0) {
        set->bitmap[set->numBits / 32] &= ~(0xffffffffu >> (set->numBits % 32));
    }
    return r.ok();
}

/* Skips to the inline QoS (octetsToInlineQos counts from the octet after that field) and reads
 * it when the Q flag is set; leaves the reader at the serialized payload. */
bool readInlineQos(ByteReader &r, uint16_t octetsToInlineQos, uint16_t minimum, bool present,
                   const uint8_t **qos, std::size_t *qosSize, InlineQos *parsed, const VendorId &vendor)
{
    if (octetsToInlineQos < minimum) {
        return false;
    }
    const std::size_t target = 4 + std::size_t{octetsToInlineQos};
    if (target < r.position() || !r.skip(target - r.position())) {
        return false;
    }
    if (!present) {
        return true;
    }
    std::size_t consumed = 0;
    if (!validateParameterList(r.current(), r.remaining(), r.littleEndian(), &consumed)) {
        return false;
    }
    *qos = r.current();
    *qosSize = consumed;
    if (!parseInlineQos(*qos, consumed, r.littleEndian(), parsed)) {
        return false;
    }
    if (parsed->vendorSpecific || parsed->hasPeerRelatedSampleIdentity) {
        acceptVendorParameters(parsed, vendor);  // what the sender's vendor means by those ids
    }
    return r.skip(consumed);
}

/* The serialized payload of a DATA (the rest of its submessage) when its flags name one. */
bool takePayload(const uint8_t *payload, std::size_t size, DataSubmessage *m)
{
    if (!m->hasData && !m->hasKey) {
        return true;
    }
    /* A serialized payload starts with its 4-octet encapsulation header. */
    if (!m->nonStandardPayload && size < 4) {
        return false;
    }
    m->payload = payload;
    m->payloadSize = size;
    /* Padding counted in the encapsulation options is not part of the data. */
    if (!m->nonStandardPayload && m->payloadSize >= 4) {
        const std::size_t pad = m->payload[3] & 3u;
        if (pad != 0 && m->payloadSize - 4 >= pad) {
            m->payloadSize -= pad;
            m->paddingRemoved = true;
        }
    }
    return true;
}

/* A 16- and a 32-bit field in the submessage's byte order, and an entity id (its octets in
 * order), read from octets known to be there. */
inline uint16_t field16(const uint8_t *p, bool little)
{
    return little ? static_cast<uint16_t>(p[0] | (p[1] << 8)) : static_cast<uint16_t>((p[0] << 8) | p[1]);
}
inline uint32_t field32(const uint8_t *p, bool little)
{
    if (little) {
        return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
    }
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}
inline EntityId entityIdAt(const uint8_t *p)
{
    return EntityId{(uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]}};
}

/* The DATA record of one message's parse, made once for all its DATA submessages (a message
 * packs many small samples): its inline QoS record is cleared only after a DATA that filled it. */
struct DataScratch {
    std::optional<DataSubmessage> m;  // made at the message's first DATA
    bool qosFilled = false;
};

bool parseData(ByteReader &r, uint8_t flags, const ReceiveContext &ctx, SubmessageVisitor &visitor,
               DataScratch &scratch)
{
    DataSubmessage &m = scratch.m ? *scratch.m : scratch.m.emplace();
    const bool little = r.littleEndian();
    m.littleEndian = little;
    /* The fixed part at once: extra flags, octets to the inline QoS, reader and writer ids, the
     * sequence number (a submessage too short for it is refused as by reading field by field). */
    const uint8_t *fixed = r.bytes(20);
    if (fixed == nullptr) {
        return false;
    }
    const uint16_t octetsToInlineQos = field16(fixed + 2, little);
    m.readerId = entityIdAt(fixed + 4);
    m.writerId = entityIdAt(fixed + 8);
    m.writerSn = static_cast<SequenceNumber>((uint64_t{field32(fixed + 12, little)} << 32) | field32(fixed + 16, little));
    if (!validSequenceNumber(m.writerSn)) {
        return false;
    }
    m.hasInlineQos = (flags & kFlagDataInlineQos) != 0;
    m.hasData = (flags & kFlagDataData) != 0;
    m.hasKey = (flags & kFlagDataKey) != 0;
    m.nonStandardPayload = (flags & kFlagDataNonStandardPayload) != 0;
    if (m.hasData && m.hasKey) {
        return false;
    }
    /* The rest of the record as made: what the last DATA left is cleared (the inline QoS is
     * read afresh when there is one). */
    if (scratch.qosFilled && !m.hasInlineQos) {
        m.qos = InlineQos{};
    }
    scratch.qosFilled = m.hasInlineQos;
    m.inlineQos = nullptr;
    m.inlineQosSize = 0;
    m.payload = nullptr;
    m.payloadSize = 0;
    m.paddingRemoved = false;
    /* Without inline QoS and with the usual offset the reader already stands at the payload
     * (the inline QoS offset counts from the octet after its own field, 4 into the fixed part). */
    static_assert(4 + kDataOctetsToInlineQos == 20, "the fixed part ends where the inline QoS starts");
    if ((m.hasInlineQos || octetsToInlineQos != kDataOctetsToInlineQos) &&
        !readInlineQos(r, octetsToInlineQos, kDataOctetsToInlineQos, m.hasInlineQos, &m.inlineQos,
                       &m.inlineQosSize, &m.qos, ctx.sourceVendor)) {
        return false;
    }
    if (!takePayload(r.current(), r.remaining(), &m)) {
        return false;
    }
    visitor.onData(ctx, m);
    return true;
}

bool parseDataFrag(ByteReader &r, uint8_t flags, const ReceiveContext &ctx, SubmessageVisitor &visitor)
{
    DataFragSubmessage m;
    m.littleEndian = r.littleEndian();
    r.u16();  // extra flags
    const uint16_t octetsToInlineQos = r.u16();
    m.readerId = r.entityId();
    m.writerId = r.entityId();
    m.writerSn = r.sequenceNumber();
    m.fragmentStartingNum = r.u32();
    m.fragmentsInSubmessage = r.u16();
    m.fragmentSize = r.u16();
    m.sampleSize = r.u32();
    if (!r.ok() || !validSequenceNumber(m.writerSn) || m.fragmentStartingNum < 1 || m.fragmentSize < 1 ||
        m.fragmentsInSubmessage < 1 || m.sampleSize < 1 || m.fragmentSize > m.sampleSize) {
        return false;
    }
    const uint64_t totalFragments = (uint64_t{m.sampleSize} + m.fragmentSize - 1) / m.fragmentSize;
    const uint64_t lastFragment = uint64_t{m.fragmentStartingNum} + m.fragmentsInSubmessage - 1;
    if (lastFragment > totalFragments) {
        return false;
    }
    m.hasInlineQos = (flags & kFlagDataFragInlineQos) != 0;
    m.hasKey = (flags & kFlagDataFragKey) != 0;
    m.nonStandardPayload = (flags & kFlagDataFragNonStandardPayload) != 0;
    if (!readInlineQos(r, octetsToInlineQos, kDataFragOctetsToInlineQos, m.hasInlineQos, &m.inlineQos,
                       &m.inlineQosSize, &m.qos, ctx.sourceVendor)) {
        return false;
    }
    const uint64_t offset = (uint64_t{m.fragmentStartingNum} - 1) * m.fragmentSize;
    const uint64_t expected = std::min<uint64_t>(uint64_t{m.fragmentsInSubmessage} * m.fragmentSize,
                                                 uint64_t{m.sampleSize} - offset);
    if (r.remaining() < expected) {
        return false;
    }
    m.payload = r.current();
    m.payloadSize = static_cast<std::size_t>(expected);
    visitor.onDataFrag(ctx, m);
    return true;
}

bool parseHeartbeat(ByteReader &r, uint8_t flags, const ReceiveContext &ctx, SubmessageVisitor &visitor)
{
    HeartbeatSubmessage m;
    m.readerId = r.entityId();
    m.writerId = r.entityId();
    m.firstSn = r.sequenceNumber();
    m.lastSn = r.sequenceNumber();
    m.count = r.u32();
    m.final = (flags & kFlagHeartbeatFinal) != 0;
    m.liveliness = (flags & kFlagHeartbeatLiveliness) != 0;
    if (!r.ok() || !validHeartbeat(m.firstSn, m.lastSn)) {
        return false;
    }
    visitor.onHeartbeat(ctx, m);
    return true;
}

bool parseHeartbeatFrag(ByteReader &r, const ReceiveContext &ctx, SubmessageVisitor &visitor)
{
    HeartbeatFragSubmessage m;
    m.readerId = r.entityId();
    m.writerId = r.entityId();
    m.writerSn = r.sequenceNumber();
    m.lastFragmentNum = r.u32();
    m.count = r.u32();
    if (!r.ok() || !validSequenceNumber(m.writerSn) || m.lastFragmentNum < 1) {
        return false;
    }
    visitor.onHeartbeatFrag(ctx, m);
    return true;
}

bool parseAckNack(ByteReader &r, uint8_t flags, const ReceiveContext &ctx, SubmessageVisitor &visitor)
{
    AckNackSubmessage m;
    m.readerId = r.entityId();
    m.writerId = r.entityId();
    if (!readNumberSet(r, &m.readerSnState, true)) {
        return false;
    }
    m.count = r.u32();
    m.final = (flags & kFlagAckNackFinal) != 0;
    if (!r.ok()) {
        return false;
    }
    visitor.onAckNack(ctx, m);
    return true;
}

/* base (sequence number), count, number of ranges, then each range as two sequence numbers. */
bool parseAppAck(ByteReader &r, const ReceiveContext &ctx, SubmessageVisitor &visitor)
{
    AppAckSubmessage m;
    m.readerId = r.entityId();
    m.writerId = r.entityId();
    m.base = r.sequenceNumber();
    m.count = r.u32();
    const uint32_t n = r.u32();
    if (!r.ok() || !validSequenceNumber(m.base) || n > kAppAckMaxRanges) {
        return false;
    }
    m.ranges.reserve(n);
    SequenceNumber previous = m.base;
    for (uint32_t i = 0; i < n; ++i) {
        const SequenceNumber first = r.sequenceNumber();
        const SequenceNumber last = r.sequenceNumber();
        if (!r.ok() || !validSequenceNumber(first) || !validSequenceNumber(last) || first > last || first <= previous) {
            return false;
        }
        m.ranges.emplace_back(first, last);
        previous = last;
    }
    /* The responses, when the reader sent any: their number, then each as its range, its
     * length and its octets padded to 4. */
    if (r.remaining() >= 4) {
        const uint32_t responses = r.u32();
        if (!r.ok() || responses > kAppAckMaxResponses) {
            return false;
        }
        m.responses.resize(responses);
        for (AppAckResponse &response : m.responses) {
            response.first = r.sequenceNumber();
            response.last = r.sequenceNumber();
            const uint32_t length = r.u32();
            if (!r.ok() || !validSequenceNumber(response.first) || !validSequenceNumber(response.last) ||
                response.first > response.last || length > kAppAckMaxResponseLength || length > r.remaining()) {
                return false;
            }
            const uint8_t *data = r.bytes(length);
            response.data.assign(data, data + length);
            r.align(4);
        }
    }
    visitor.onAppAck(ctx, m);
    return true;
}

/* count, number of virtual writers, then each as its GUID and two sequence numbers (first,
 * last). */
bool parseVirtualHeartbeat(ByteReader &r, const ReceiveContext &ctx, SubmessageVisitor &visitor)
{
    VirtualHeartbeatSubmessage m;
    m.readerId = r.entityId();
    m.writerId = r.entityId();
    m.count = r.u32();
    const uint32_t n = r.u32();
    if (!r.ok() || n > kVirtualHeartbeatMaxWriters || n > r.remaining() / 32) {
        return false;
    }
    m.writers.resize(n);
    for (VirtualWriterRange &range : m.writers) {
        range.writer.prefix = r.guidPrefix();
        range.writer.entityId = r.entityId();
        range.first = r.sequenceNumber();
        range.last = r.sequenceNumber();
        if (!r.ok() || !validSequenceNumber(range.first) || !validSequenceNumber(range.last) ||
            range.first > range.last + 1) {
            return false;
        }
    }
    visitor.onVirtualHeartbeat(ctx, m);
    return true;
}

bool parseNackFrag(ByteReader &r, const ReceiveContext &ctx, SubmessageVisitor &visitor)
{
    NackFragSubmessage m;
    m.readerId = r.entityId();
    m.writerId = r.entityId();
    m.writerSn = r.sequenceNumber();
    if (!r.ok() || !validSequenceNumber(m.writerSn) || !readNumberSet(r, &m.fragmentNumberState)) {
        return false;
    }
    m.count = r.u32();
    if (!r.ok()) {
        return false;
    }
    visitor.onNackFrag(ctx, m);
    return true;
}

bool parseGap(ByteReader &r, const ReceiveContext &ctx, SubmessageVisitor &visitor)
{
    GapSubmessage m;
    m.readerId = r.entityId();
    m.writerId = r.entityId();
    m.gapStart = r.sequenceNumber();
    if (!r.ok() || !validSequenceNumber(m.gapStart) || !readNumberSet(r, &m.gapList)) {
        return false;
    }
    /* Group information and a filtered count may follow (flags G, F): not used here. */
    visitor.onGap(ctx, m);
    return true;
}

}  // namespace

namespace {

/* One submessage's body: true when it is valid (interpreter submessages change ctx). */
bool parseSubmessage(uint8_t id, uint8_t flags, const uint8_t *body, std::size_t bodySize, ReceiveContext &ctx,
                     SubmessageVisitor &visitor, ParseStatistics &stats, DataScratch &scratch)
{
    const bool little = (flags & kFlagEndianness) != 0;
    ByteReader r(body, bodySize, little);
    bool valid = true;
    switch (id) {
    case kSubmessagePad:
        break;
    case kSubmessageHeaderExtension:
        /* Its checksum is the receiver's to check (checkMessageChecksum); here it is skipped
         * once its fields are found to fit. */
        valid = readHeaderExtension(flags, body, bodySize, nullptr);
        break;
    case kSubmessageInfoTs:
        if ((flags & kFlagInfoTsInvalidate) != 0) {
            ctx.haveTimestamp = false;
        } else {
            const uint8_t *t = r.bytes(8);
            valid = t != nullptr;
            ctx.timestamp = Time{};
            if (valid) {
                ctx.timestamp.seconds = static_cast<int32_t>(field32(t, little));
                ctx.timestamp.fraction = field32(t + 4, little);
            }
            ctx.haveTimestamp = valid;
        }
        break;
    case kSubmessageInfoSrc: {
        r.u32();  // unused
        const uint8_t major = r.u8();
        const uint8_t minor = r.u8();
        VendorId vendor{};
        r.copy(vendor.data(), 2);
        const GuidPrefix prefix = r.guidPrefix();
        valid = r.ok();
        if (valid) {
            ctx.sourceVersion = ProtocolVersion{major, minor};
            ctx.sourceVendor = vendor;
            ctx.sourcePrefix = prefix;
            ctx.haveTimestamp = false;
        }
        break;
    }
    case kSubmessageInfoDst: {
        const GuidPrefix prefix = r.guidPrefix();
        valid = r.ok();
        if (valid) {
            ctx.destinationPrefix = prefix;
        }
        break;
    }
    case kSubmessageData:
        valid = parseData(r, flags, ctx, visitor, scratch);
        break;
    case kSubmessageDataFrag:
        valid = parseDataFrag(r, flags, ctx, visitor);
        break;
    case kSubmessageHeartbeat:
        valid = parseHeartbeat(r, flags, ctx, visitor);
        break;
    case kSubmessageHeartbeatFrag:
        valid = parseHeartbeatFrag(r, ctx, visitor);
        break;
    case kSubmessageAckNack:
        valid = parseAckNack(r, flags, ctx, visitor);
        break;
    case kSubmessageNackFrag:
        valid = parseNackFrag(r, ctx, visitor);
        break;
    case kSubmessageGap:
        valid = parseGap(r, ctx, visitor);
        break;
    case kSubmessageAppAck:
        if (ctx.sourceVendor == kVendorIdOwn) {
            valid = parseAppAck(r, ctx, visitor);
        } else {
            stats.unknownSubmessages += 1;  // another vendor's submessage of that id
        }
        break;
    case kSubmessageVirtualHeartbeat:
        if (ctx.sourceVendor == kVendorIdOwn) {
            valid = parseVirtualHeartbeat(r, ctx, visitor);
        } else {
            stats.unknownSubmessages += 1;  // another vendor's submessage of that id
        }
        break;
    case kSubmessageInfoReply:
    case kSubmessageInfoReplyIp4:
        /* Reply locators are not used: replies go to the discovered locators. */
        break;
    default:
        /* Unknown and vendor-specific submessages are skipped. */
        stats.unknownSubmessages += 1;
        break;
    }
    return valid;
}

/* Whether a submessage may stand inside a secure submessage: entity submessages only (an
 * interpreter submessage there would change the receiver state of what follows it). */
bool protectableSubmessage(uint8_t id)
{
    switch (id) {
    case kSubmessageData:
    case kSubmessageDataFrag:
    case kSubmessageHeartbeat:
    case kSubmessageHeartbeatFrag:
    case kSubmessageAckNack:
    case kSubmessageNackFrag:
    case kSubmessageGap:
    case kSubmessageAppAck:
    case kSubmessageVirtualHeartbeat:
        return true;
    default:
        return false;
    }
}

}  // namespace

ParseResult parseMessage(const uint8_t *data, std::size_t size, SubmessageVisitor &visitor,
                         ParseStatistics *statistics, event::Clock::time_point received)
{
    ParseStatistics unused;
    ParseStatistics &stats = statistics != nullptr ? *statistics : unused;
    stats.messages += 1;
    if (data == nullptr || size < kHeaderSize || std::memcmp(data, kMagic, 4) != 0 || data[4] != 2) {
        stats.badHeaders += 1;
        VOXLog_messageTemplate(VOXRtpsLog, VOX_LOG_BIT_REMOTE, VOX_RTPS_SUBMODULE_MASK_MESSAGE, VOX_LOG_FAILED_TO_PARSE_TEMPLATE,
                               "message header (%zu octets)\n", size);
        return ParseResult::BadHeader;
    }
    ReceiveContext ctx;
    ctx.received = received;
    ctx.sourceVersion = ProtocolVersion{data[4], data[5]};
    ctx.sourceVendor = VendorId{data[6], data[7]};
    std::memcpy(ctx.sourcePrefix.data(), data + 8, 12);
    DataScratch scratch;

    std::size_t pos = kHeaderSize;
    while (pos < size) {
        const std::size_t start = pos;
        std::size_t bodySize = 0;
        if (size - pos < kSubmessageHeaderSize) {
            stats.invalidSubmessages += 1;
            VOXLog_messageTemplate(VOXRtpsLog, VOX_LOG_BIT_REMOTE, VOX_RTPS_SUBMODULE_MASK_MESSAGE, VOX_LOG_FAILED_TO_PARSE_TEMPLATE,
                                   "truncated submessage header at offset %zu\n", start);
            return ParseResult::InvalidSubmessage;
        }
        const uint8_t id = data[pos];
        const uint8_t flags = data[pos + 1];
        const std::size_t bodyStart = pos + kSubmessageHeaderSize;
        bool valid = submessageExtent(data, size, pos, &bodySize);
        stats.submessages += 1;
        std::size_t next = bodyStart + (valid ? bodySize : 0);
        if (valid && id == kSubmessageSecPrefix) {
            /* A secure submessage runs to the end of the first SEC_POSTFIX after its prefix. */
            std::size_t end = next;
            std::size_t postfixBody = 0;
            while (valid && end < size && data[end] != kSubmessageSecPostfix) {
                valid = submessageExtent(data, size, end, &postfixBody);
                end += kSubmessageHeaderSize + postfixBody;
            }
            valid = valid && end < size && submessageExtent(data, size, end, &postfixBody);
            if (valid) {
                next = end + kSubmessageHeaderSize + postfixBody;
                std::vector<uint8_t> plain;
                std::size_t plainBody = 0;
                if (visitor.onSecureSubmessage(ctx, data + start, next - start, &plain)) {
                    valid = plain.size() >= kSubmessageHeaderSize && protectableSubmessage(plain[0]) &&
                            submessageExtent(plain.data(), plain.size(), 0, &plainBody);
                    if (valid) {
                        ctx.secured = true;
                        valid = parseSubmessage(plain[0], plain[1], plain.data() + kSubmessageHeaderSize, plainBody,
                                                ctx, visitor, stats, scratch);
                        ctx.secured = false;
                    }
                }
            }
        } else if (valid) {
            /* A header extension stands right after the header or nowhere. */
            valid = (id != kSubmessageHeaderExtension || start == kHeaderSize) &&
                    parseSubmessage(id, flags, data + bodyStart, bodySize, ctx, visitor, stats, scratch);
        }
        if (!valid) {
            stats.invalidSubmessages += 1;
            VOXLog_messageTemplate(VOXRtpsLog, VOX_LOG_BIT_REMOTE, VOX_RTPS_SUBMODULE_MASK_MESSAGE, VOX_LOG_FAILED_TO_PARSE_TEMPLATE,
                                   "submessage 0x%02x at offset %zu (%zu octets)\n", id, start, bodySize);
            return ParseResult::InvalidSubmessage;
        }
        pos = next;
    }
    return ParseResult::Ok;
}

bool localData(EntityId readerId, EntityId writerId, SequenceNumber sn, const uint8_t *qos, std::size_t qosSize,
               const uint8_t *payload, std::size_t payloadSize, bool keyOnly, const VendorId &vendor,
               DataSubmessage *m)
{
    if (!validSequenceNumber(sn)) {
        return false;
    }
    m->readerId = readerId;
    m->writerId = writerId;
    m->writerSn = sn;
    m->littleEndian = true;
    m->hasInlineQos = qos != nullptr && qosSize > 0;
    m->hasData = payload != nullptr && payloadSize > 0 && !keyOnly;
    m->hasKey = payload != nullptr && payloadSize > 0 && keyOnly;
    m->nonStandardPayload = false;
    m->inlineQos = nullptr;
    m->inlineQosSize = 0;
    m->payload = nullptr;
    m->payloadSize = 0;
    m->paddingRemoved = false;
    if (m->hasInlineQos) {
        /* The list must end where the message's would (at its sentinel), or the parse of the
         * message would read on into the payload: such a change takes the message. */
        std::size_t consumed = 0;
        if (!validateParameterList(qos, qosSize, true, &consumed) || consumed != qosSize ||
            !parseInlineQos(qos, qosSize, true, &m->qos)) {
            return false;
        }
        if (m->qos.vendorSpecific || m->qos.hasPeerRelatedSampleIdentity) {
            acceptVendorParameters(&m->qos, vendor);
        }
        m->inlineQos = qos;
        m->inlineQosSize = qosSize;
    }
    return takePayload(payload, payloadSize, m);
}

void wirePayload(const uint8_t *payload, std::size_t size, std::vector<uint8_t> *out)
{
    const std::size_t pad = (4 - size % 4) % 4;
    out->resize(size + pad);
    if (size != 0) {
        std::memcpy(out->data(), payload, size);
    }
    for (std::size_t i = size; i < size + pad; ++i) {
        (*out)[i] = 0;
    }
    if (pad != 0 && size >= 4 && ((*out)[3] & 3) == 0) {
        (*out)[3] = static_cast<uint8_t>((*out)[3] | pad);
    }
}

bool validHeartbeat(SequenceNumber first, SequenceNumber last)
{
    return validSequenceNumber(first) && last >= 0 && last <= kSequenceNumberMax && last >= first - 1;
}

MessageBuilder::MessageBuilder(const GuidPrefix &source, bool littleEndian, VendorId vendor) : little_(littleEndian)
{
    buffer_.reserve(256);
    buffer_.insert(buffer_.end(), kMagic, kMagic + 4);
    buffer_.push_back(kProtocolVersion.major);
    buffer_.push_back(kProtocolVersion.minor);
    buffer_.push_back(vendor[0]);
    buffer_.push_back(vendor[1]);
    buffer_.insert(buffer_.end(), source.begin(), source.end());
}

void MessageBuilder::reset()
{
    buffer_.resize(kHeaderSize);
}

void MessageBuilder::restart(const GuidPrefix &source)
{
    buffer_.resize(kHeaderSize);
    std::memcpy(buffer_.data() + 8, source.data(), source.size());
}

std::size_t MessageBuilder::begin(uint8_t id, uint8_t flags)
{
    const std::size_t start = buffer_.size();
    buffer_.push_back(id);
    buffer_.push_back(static_cast<uint8_t>(flags | (little_ ? kFlagEndianness : 0)));
    buffer_.push_back(0);
    buffer_.push_back(0);
    return start;
}

void MessageBuilder::end(std::size_t start)
{
    if (buffer_.size() % 4 != 0) {
        buffer_.resize((buffer_.size() + 3) & ~std::size_t{3}, 0);
    }
    const std::size_t length = buffer_.size() - start - kSubmessageHeaderSize;
    /* A longer submessage can only be the last one: zero then means "to the end". */
    const uint16_t field = length > 0xffff ? 0 : static_cast<uint16_t>(length);
    buffer_[start + 2] = static_cast<uint8_t>(little_ ? field : field >> 8);
    buffer_[start + 3] = static_cast<uint8_t>(little_ ? field >> 8 : field);
}

template <typename Number>
void MessageBuilder::numberSet(const NumberSet<Number> &set)
{
    ByteWriter w(&buffer_, little_);
    if constexpr (sizeof(Number) == 8) {
        w.sequenceNumber(set.base);
    } else {
        w.u32(set.base);
    }
    const uint32_t bits = std::min(set.numBits, NumberSet<Number>::kMaxBits);
    w.u32(bits);
    for (uint32_t i = 0; i < (bits + 31) / 32; ++i) {
        w.u32(set.bitmap[i]);
    }
}

void MessageBuilder::infoTimestampInvalidate()
{
    end(begin(kSubmessageInfoTs, kFlagInfoTsInvalidate));
}

void MessageBuilder::infoDestination(const GuidPrefix &destination)
{
    const std::size_t start = begin(kSubmessageInfoDst, 0);
    ByteWriter(&buffer_, little_).guidPrefix(destination);
    end(start);
}

void MessageBuilder::infoSource(ProtocolVersion version, VendorId vendor, const GuidPrefix &source)
{
    const std::size_t start = begin(kSubmessageInfoSrc, 0);
    ByteWriter w(&buffer_, little_);
    w.u32(0);
    w.u8(version.major);
    w.u8(version.minor);
    w.bytes(vendor.data(), 2);
    w.guidPrefix(source);
    end(start);
}

namespace {

/* The DATA's flags for what it carries; the sizes of what it does not carry set to 0. */
uint8_t dataFlags(const uint8_t *inlineQos, std::size_t *inlineQosSize, const uint8_t *payload,
                  std::size_t *payloadSize, bool keyOnly)
{
    uint8_t flags = 0;
    if (inlineQos != nullptr && *inlineQosSize > 0) {
        flags |= kFlagDataInlineQos;
    } else {
        *inlineQosSize = 0;
    }
    if (payload != nullptr && *payloadSize > 0) {
        flags |= keyOnly ? kFlagDataKey : kFlagDataData;
    } else {
        *payloadSize = 0;
    }
    return flags;
}

}  // namespace

/* Inline in both callers: data() is on every writer's path too. */
[[gnu::always_inline]] inline void MessageBuilder::putData(uint8_t *at, std::size_t total, uint8_t flags, EntityId readerId, EntityId writerId,
                             SequenceNumber sn, const uint8_t *inlineQos, std::size_t inlineQosSize,
                             const uint8_t *payload, std::size_t payloadSize) const
{
    /* Header, extra flags, octetsToInlineQos, the reader's and writer's ids (in network order)
     * and the sequence number. */
    const std::size_t length = total - kSubmessageHeaderSize;
    /* A longer submessage can only be the last one: zero then means "to the end". */
    putHeader(at, kSubmessageData, flags, little_);
    put16(at + 2, length > 0xffff ? 0 : static_cast<uint16_t>(length), little_);
    put16(at + 4, 0, little_);
    put16(at + 6, kDataOctetsToInlineQos, little_);
    put32(at + 8, readerId.value, false);
    put32(at + 12, writerId.value, false);
    put32(at + 16, static_cast<uint32_t>(static_cast<uint64_t>(sn) >> 32), little_);
    put32(at + 20, static_cast<uint32_t>(sn), little_);
    at += kSubmessageHeaderSize + 20;
    if (inlineQosSize != 0) {
        std::memcpy(at, inlineQos, inlineQosSize);
        at += inlineQosSize;
    }
    if (payloadSize != 0) {
        std::memcpy(at, payload, payloadSize);
        /* The submessage ends on a 4-octet boundary: the padding after an unaligned payload is
         * counted in the low bits of its encapsulation options, so the reader can drop it. */
        const std::size_t pad = (4 - payloadSize % 4) % 4;
        if (pad != 0 && payloadSize >= 4 && (at[3] & 3) == 0) {
            at[3] = static_cast<uint8_t>(at[3] | pad);
        }
    }
}

void MessageBuilder::data(EntityId readerId, EntityId writerId, SequenceNumber sn, const uint8_t *inlineQos,
                          std::size_t inlineQosSize, const uint8_t *payload, std::size_t payloadSize, bool keyOnly)
{
    const uint8_t flags = dataFlags(inlineQos, &inlineQosSize, payload, &payloadSize, keyOnly);
    /* The whole submessage in one step: the buffer grows once (zeroed, which is the padding) and
     * the fixed part, the inline QoS and the payload are copied into place. */
    const std::size_t start = buffer_.size();
    const std::size_t content = kSubmessageHeaderSize + 20 + inlineQosSize + payloadSize;
    const std::size_t total = ((start + content + 3) & ~std::size_t{3}) - start;
    putData(grow(total), total, flags, readerId, writerId, sn, inlineQos, inlineQosSize, payload, payloadSize);
}

void MessageBuilder::timestampedData(const Time &timestamp, EntityId readerId, EntityId writerId, SequenceNumber sn,
                                     const uint8_t *inlineQos, std::size_t inlineQosSize, const uint8_t *payload,
                                     std::size_t payloadSize, bool keyOnly)
{
    if (buffer_.size() % 4 != 0) {
        /* After a submessage left unpadded (raw tests): each pads its own start. */
        infoTimestamp(timestamp);
        data(readerId, writerId, sn, inlineQos, inlineQosSize, payload, payloadSize, keyOnly);
        return;
    }
    const uint8_t flags = dataFlags(inlineQos, &inlineQosSize, payload, &payloadSize, keyOnly);
    constexpr std::size_t kInfoTs = kSubmessageHeaderSize + 8;
    const std::size_t content = kSubmessageHeaderSize + 20 + inlineQosSize + payloadSize;
    const std::size_t total = (content + 3) & ~std::size_t{3};
    uint8_t *at = grow(kInfoTs + total);
    putInfoTimestamp(at, timestamp);
    putData(at + kInfoTs, total, flags, readerId, writerId, sn, inlineQos, inlineQosSize, payload, payloadSize);
}

void MessageBuilder::dataFrag(EntityId readerId, EntityId writerId, SequenceNumber sn, FragmentNumber startingNum,
                              uint16_t fragmentsInSubmessage, uint16_t fragmentSize, uint32_t sampleSize,
                              const uint8_t *inlineQos, std::size_t inlineQosSize, const uint8_t *fragments,
                              std::size_t fragmentsSize, bool keyOnly)
{
    uint8_t flags = 0;
    if (inlineQos != nullptr && inlineQosSize > 0) {
        flags |= kFlagDataFragInlineQos;
    }
    if (keyOnly) {
        flags |= kFlagDataFragKey;
    }
    const std::size_t start = begin(kSubmessageDataFrag, flags);
    ByteWriter w(&buffer_, little_);
    w.u16(0);
    w.u16(kDataFragOctetsToInlineQos);
    w.entityId(readerId);
    w.entityId(writerId);
    w.sequenceNumber(sn);
    w.u32(startingNum);
    w.u16(fragmentsInSubmessage);
    w.u16(fragmentSize);
    w.u32(sampleSize);
    if ((flags & kFlagDataFragInlineQos) != 0) {
        w.bytes(inlineQos, inlineQosSize);
    }
    w.bytes(fragments, fragmentsSize);
    end(start);
}

void MessageBuilder::heartbeat(EntityId readerId, EntityId writerId, SequenceNumber first, SequenceNumber last,
                               uint32_t count, bool final, bool liveliness)
{
    const uint8_t flags = static_cast<uint8_t>((final ? kFlagHeartbeatFinal : 0) |
                                               (liveliness ? kFlagHeartbeatLiveliness : 0));
    const std::size_t start = begin(kSubmessageHeartbeat, flags);
    ByteWriter w(&buffer_, little_);
    w.entityId(readerId);
    w.entityId(writerId);
    w.sequenceNumber(first);
    w.sequenceNumber(last);
    w.u32(count);
    end(start);
}

void MessageBuilder::heartbeatFrag(EntityId readerId, EntityId writerId, SequenceNumber sn,
                                   FragmentNumber lastFragment, uint32_t count)
{
    const std::size_t start = begin(kSubmessageHeartbeatFrag, 0);
    ByteWriter w(&buffer_, little_);
    w.entityId(readerId);
    w.entityId(writerId);
    w.sequenceNumber(sn);
    w.u32(lastFragment);
    w.u32(count);
    end(start);
}

void MessageBuilder::ackNack(EntityId readerId, EntityId writerId, const SequenceNumberSet &state, uint32_t count,
                             bool final)
{
    const std::size_t start = begin(kSubmessageAckNack, final ? kFlagAckNackFinal : 0);
    ByteWriter w(&buffer_, little_);
    w.entityId(readerId);
    w.entityId(writerId);
    numberSet(state);
    ByteWriter(&buffer_, little_).u32(count);
    end(start);
}

void MessageBuilder::nackFrag(EntityId readerId, EntityId writerId, SequenceNumber sn,
                              const FragmentNumberSet &state, uint32_t count)
{
    const std::size_t start = begin(kSubmessageNackFrag, 0);
    ByteWriter w(&buffer_, little_);
    w.entityId(readerId);
    w.entityId(writerId);
    w.sequenceNumber(sn);
    numberSet(state);
    ByteWriter(&buffer_, little_).u32(count);
    end(start);
}

void MessageBuilder::gap(EntityId readerId, EntityId writerId, SequenceNumber gapStart,
                         const SequenceNumberSet &gapList)
{
    const std::size_t start = begin(kSubmessageGap, 0);
    ByteWriter w(&buffer_, little_);
    w.entityId(readerId);
    w.entityId(writerId);
    w.sequenceNumber(gapStart);
    numberSet(gapList);
    end(start);
}

void MessageBuilder::pad(std::size_t octets)
{
    const std::size_t start = begin(kSubmessagePad, 0);
    buffer_.insert(buffer_.end(), octets, 0);
    end(start);
}

void MessageBuilder::appAck(EntityId readerId, EntityId writerId, SequenceNumber base,
                            const std::vector<std::pair<SequenceNumber, SequenceNumber>> &ranges, uint32_t count,
                            const std::vector<AppAckResponse> *responses)
{
    const std::size_t start = begin(kSubmessageAppAck, 0);
    ByteWriter w(&buffer_, little_);
    w.entityId(readerId);
    w.entityId(writerId);
    w.sequenceNumber(base);
    w.u32(count);
    const std::size_t n = std::min(ranges.size(), kAppAckMaxRanges);
    w.u32(static_cast<uint32_t>(n));
    for (std::size_t i = 0; i < n; ++i) {
        w.sequenceNumber(ranges[i].first);
        w.sequenceNumber(ranges[i].second);
    }
    if (responses != nullptr && !responses->empty()) {
        /* The newest first, while their octets together stay within one response's bound (the
         * message must fit a datagram). */
        std::vector<const AppAckResponse *> sent;
        std::size_t total = 0;
        for (auto it = responses->rbegin(); it != responses->rend() && sent.size() < kAppAckMaxResponses; ++it) {
            if (total + it->data.size() > kAppAckMaxResponseLength) {
                break;
            }
            total += it->data.size();
            sent.insert(sent.begin(), &*it);
        }
        w.u32(static_cast<uint32_t>(sent.size()));
        for (const AppAckResponse *response : sent) {
            w.sequenceNumber(response->first);
            w.sequenceNumber(response->last);
            w.u32(static_cast<uint32_t>(response->data.size()));
            w.bytes(response->data.data(), response->data.size());
            w.align(4);
        }
    }
    end(start);
}

std::size_t MessageBuilder::virtualHeartbeat(EntityId readerId, EntityId writerId, uint32_t count,
                                             const std::vector<VirtualWriterRange> &writers, std::size_t from)
{
    const std::size_t n = from < writers.size() ? std::min(writers.size() - from, kVirtualHeartbeatMaxWriters) : 0;
    const std::size_t start = begin(kSubmessageVirtualHeartbeat, 0);
    ByteWriter w(&buffer_, little_);
    w.entityId(readerId);
    w.entityId(writerId);
    w.u32(count);
    w.u32(static_cast<uint32_t>(n));
    for (std::size_t i = from; i < from + n; ++i) {
        w.guidPrefix(writers[i].writer.prefix);
        w.entityId(writers[i].writer.entityId);
        w.sequenceNumber(writers[i].first);
        w.sequenceNumber(writers[i].last);
    }
    end(start);
    return n;
}

}  // namespace vox::rtps
