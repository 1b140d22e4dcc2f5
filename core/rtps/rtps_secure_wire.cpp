#include "rtps/rtps_secure_wire.h"

#include <cstring>

#include "rtps/rtps_message.h"

namespace vox::rtps {

namespace {

/* The entity submessages: whether it is one, a writer's (else a reader's), and where its reader
 * and writer ids begin in its body. */
bool entitySubmessage(uint8_t id, bool *writer, std::size_t *idsAt)
{
    switch (id) {
    case kSubmessageData:
    case kSubmessageDataFrag:
        *writer = true;
        *idsAt = 4;  // after the extra flags and octets-to-inline-QoS
        return true;
    case kSubmessageHeartbeat:
    case kSubmessageHeartbeatFrag:
    case kSubmessageGap:
        *writer = true;
        *idsAt = 0;
        return true;
    case kSubmessageAckNack:
    case kSubmessageNackFrag:
    case kSubmessageAppAck:
        *writer = false;
        *idsAt = 0;
        return true;
    default:
        return false;
    }
}

uint32_t entityAt(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

bool clearChannel(uint32_t id)
{
    return id == kEntityIdSpdpWriter.value || id == kEntityIdSpdpReader.value ||
           id == kEntityIdStatelessMessageWriter.value || id == kEntityIdStatelessMessageReader.value ||
           id == kEntityIdVolatileSecureWriter.value || id == kEntityIdVolatileSecureReader.value;
}

/* Whether the entity submessage from `start` to `end` is one of the clear channels'; false for
 * one too short to name its endpoints. */
bool clearChannelEntity(const uint8_t *data, std::size_t start, std::size_t end, std::size_t idsAt)
{
    const std::size_t ids = start + kSubmessageHeaderSize + idsAt;
    if (ids + 8 > end) {
        return false;
    }
    /* Both ids: a clear channel's writer talks only to its readers (or to any reader). */
    const uint32_t readerId = entityAt(data + ids);
    const uint32_t writerId = entityAt(data + ids + 4);
    return clearChannel(writerId) && (readerId == 0 || clearChannel(readerId));
}

bool wellFormedHeader(const uint8_t *message, std::size_t size)
{
    return message != nullptr && size >= kHeaderSize && message[0] == 'R' && message[1] == 'T' &&
           message[2] == 'P' && message[3] == 'S';
}

}  // namespace

bool isProtectedMessage(const uint8_t *message, std::size_t size)
{
    return wellFormedHeader(message, size) && size > kHeaderSize && message[kHeaderSize] == kSubmessageSrtpsPrefix;
}

bool carriesClearChannelsOnly(const uint8_t *message, std::size_t size)
{
    if (!wellFormedHeader(message, size)) {
        return false;
    }
    SubmessageWalker walker(message, size);
    SubmessageSpan s;
    int entities = 0;
    while (walker.next(&s)) {
        bool writer = false;
        std::size_t idsAt = 0;
        if (s.id == kSubmessageSrtpsPrefix || s.id == kSubmessageSrtpsPostfix) {
            return false;
        }
        if (s.id == kSubmessageSecPrefix) {
            ++entities;  // judged once opened
            continue;
        }
        if (!entitySubmessage(s.id, &writer, &idsAt)) {
            continue;
        }
        if (!clearChannelEntity(message, s.start, s.end, idsAt)) {
            return false;
        }
        ++entities;
    }
    return walker.ok() && entities > 0;
}

bool isClearChannelSubmessage(const uint8_t *submessage, std::size_t size)
{
    bool writer = false;
    std::size_t idsAt = 0;
    return submessage != nullptr && size >= kSubmessageHeaderSize &&
           entitySubmessage(submessage[0], &writer, &idsAt) && clearChannelEntity(submessage, 0, size, idsAt);
}

bool protectSubmessages(const GuidPrefix &prefix, const uint8_t *message, std::size_t size,
                        const std::function<bool(EntityId, bool)> &protects, SecurityHooks &hooks,
                        std::vector<uint8_t> *out, bool *changed)
{
    *changed = false;
    if (!wellFormedHeader(message, size)) {
        return true;  // not ours to judge: sent as it is
    }
    SubmessageWalker walker(message, size);
    SubmessageSpan s;
    std::size_t copied = 0;  // what of the message is in `out` (or needs no copy yet)
    std::vector<uint8_t> secure;
    GuidPrefix destination{};  // from the last INFO_DST (unknown: every participant)
    while (walker.next(&s)) {
        bool writer = false;
        std::size_t idsAt = 0;
        if (s.id == kSubmessageInfoDst) {
            if (s.end - s.start >= kSubmessageHeaderSize + destination.size()) {
                std::memcpy(destination.data(), message + s.start + kSubmessageHeaderSize, destination.size());
            }
            continue;
        }
        if (!entitySubmessage(s.id, &writer, &idsAt)) {
            continue;
        }
        const std::size_t ids = s.start + kSubmessageHeaderSize + idsAt;
        if (ids + 8 > s.end) {
            continue;
        }
        const EntityId local{entityAt(message + (writer ? ids + 4 : ids))};
        if (!protects(local, writer)) {
            continue;
        }
        const EntityId remote{entityAt(message + (writer ? ids : ids + 4))};
        secure.clear();
        if (!hooks.encodeSubmessage(Guid{prefix, local}, writer, Guid{destination, remote}, message + s.start,
                                    s.end - s.start, &secure)) {
            return false;
        }
        if (!*changed) {
            out->clear();
            out->reserve(size + 2 * secure.size());
            copied = 0;
            *changed = true;
        }
        out->insert(out->end(), message + copied, message + s.start);
        out->insert(out->end(), secure.begin(), secure.end());
        copied = s.end;
    }
    if (*changed) {
        out->insert(out->end(), message + copied, message + size);
    }
    return true;
}

}  // namespace vox::rtps
