/* Gathering small messages into shared datagrams.
 *
 * While a thread of the participant works through one burst (the datagrams one receive call
 * took, the events due at once), what it sends to one destination is held and leaves as one
 * datagram when the burst ends: the heartbeats of every builtin writer to a participant just
 * matched, the acknowledgments answering them, a repair with its heartbeat. Each datagram costs
 * the network and both hosts its headers and a system call on each side; discovery between many
 * participants is mostly such small messages, several to the same peer at once.
 *
 * Only the traffic of the participant's own endpoints (discovery, liveliness, its channels) is
 * held: an application's data, heartbeats and acknowledgments leave as before, at once, so a
 * reply written from a listener, and the acknowledgment a blocked write waits for, are never
 * held back behind the rest of a burst.
 *
 * A message joins the datagram held for its destination only when it reads the same there:
 * it starts by naming its destination participant (INFO_DST), each DATA or DATA_FRAG in it
 * follows its own INFO_TS, and it holds only submessages whose meaning depends on nothing else
 * that an earlier message of the datagram set (no INFO_SRC, INFO_REPLY, protection or vendor
 * submessages). An INFO_DST that repeats the destination in force is left out. Nothing is
 * gathered while the participant protects, checksums or tampers with its messages (each message
 * is sealed whole) or captures its traffic (a capture holds the datagrams as sent one by one),
 * and a datagram stays below any link's frame, so gathering never makes the IP layer split one. */
#include "rtps/rtps_participant_impl.h"

#include <cstring>

namespace vox::rtps {

namespace {

/* A gathered datagram stays within one frame of the link to its destination, at most an
 * Ethernet frame's payload; where the link is not known, within a 1280-octet IPv6 frame (the
 * least any IPv6 link carries). */
constexpr std::size_t kGatheredMax = 1472;
constexpr std::size_t kGatheredUnknownLink = 1200;
/* Room a held message leaves for another: a larger one goes at once (after what is held for
 * its destination), as no acknowledgment or heartbeat would fit beside it. */
constexpr std::size_t kJoinRoom = 48;
/* Entity kinds with either of these bits are the participant's own (builtin or vendor) endpoints. */
constexpr uint8_t kEntityKindInternalMask = 0xc0;

struct Shape {
    bool gatherable = false;  // may start a gathered datagram
    bool joinable = false;    // may also follow another message in one
    const uint8_t *destination = nullptr;  // the prefix its leading INFO_DST names
    const uint8_t *lastDestination = nullptr;  // the prefix its last INFO_DST names
};

/* How a message may be gathered: its submessages, walked by their headers. */
Shape shapeOf(const uint8_t *data, std::size_t size)
{
    Shape shape;
    if (size < kHeaderSize + kSubmessageHeaderSize || std::memcmp(data, "RTPS", 4) != 0) {
        return shape;
    }
    bool timed = false;
    bool joinable = true;
    SubmessageWalker walker(data, size);
    SubmessageSpan s;
    while (walker.next(&s)) {
        const std::size_t body = s.start + kSubmessageHeaderSize;
        /* One that runs "to the end of the message" cannot be followed by another message. */
        if (s.toEnd) {
            return shape;
        }
        /* The writer's entity id: after the reader's, and in DATA and DATA_FRAG after the
         * extra flags and the offset to the inline QoS too. */
        const std::size_t writerAt = body + ((s.id == kSubmessageData || s.id == kSubmessageDataFrag) ? 8 : 4);
        const bool endpointSubmessage =
                s.id != kSubmessageInfoDst && s.id != kSubmessageInfoTs && s.id != kSubmessagePad;
        if (endpointSubmessage && (writerAt + 4 > s.end || (data[writerAt + 3] & kEntityKindInternalMask) == 0)) {
            return shape;  // an application's endpoint (or too short to tell)
        }
        switch (s.id) {
        case kSubmessageInfoDst:
            if (s.end - body < 12) {
                return shape;
            }
            if (shape.destination == nullptr && s.start == kHeaderSize) {
                shape.destination = data + body;
            }
            shape.lastDestination = data + body;
            break;
        case kSubmessageInfoTs:
            timed = true;
            break;
        case kSubmessageData:
        case kSubmessageDataFrag:
            joinable = joinable && timed;
            break;
        case kSubmessagePad:
        case kSubmessageAckNack:
        case kSubmessageHeartbeat:
        case kSubmessageGap:
        case kSubmessageNackFrag:
        case kSubmessageHeartbeatFrag:
            break;
        default:
            return shape;
        }
    }
    if (!walker.ok()) {
        return shape;
    }
    shape.gatherable = true;
    shape.joinable = joinable && shape.destination != nullptr;
    return shape;
}

}  // namespace

thread_local Participant::Impl::Burst Participant::Impl::burst_;

Participant::Impl::BurstScope::BurstScope(Impl *owner) : owner_(owner)
{
    if (burst_.depth > 0 && burst_.owner == owner) {
        ++burst_.depth;
        return;
    }
    /* Another participant's burst (a message of this process handed over on its thread) waits
     * until this one is done. */
    outer_ = true;
    saved_ = std::exchange(burst_, Burst{});
    burst_.owner = owner;
    burst_.depth = 1;
}

Participant::Impl::BurstScope::~BurstScope()
{
    if (--burst_.depth > 0) {
        return;
    }
    owner_->flushBurst();
    if (outer_) {
        burst_ = std::move(saved_);
    }
}

/* Whether this participant's messages may be gathered at all (each is sent whole otherwise). */
bool Participant::Impl::gathering() const
{
    return config_.security == nullptr &&
           config_.messageChecksum == ChecksumKind::None &&
           (config_.tampering == nullptr || !config_.tampering->active()) && !capturing();
}

/* Sends a held datagram; its slot is free again. */
void Participant::Impl::release(Burst::Held &held)
{
    const netio::ConstBuffer buffer{held.bytes.data(), held.bytes.size()};
    captureSent(held.locator, buffer);
    held.transport->send(held.locator, &buffer, 1, held.priority);
    held.bytes.clear();
    held.transport = nullptr;
}

void Participant::Impl::flushBurst()
{
    for (std::size_t i = 0; i < burst_.used; ++i) {
        if (burst_.held[i].transport != nullptr) {
            release(burst_.held[i]);
        }
    }
    burst_.used = 0;
}

/* One message to one locator through `transport`: held for the burst when it can be gathered,
 * else sent (after what is held for the same destination, so that a peer gets them in order). */
void Participant::Impl::dispatch(netio::Transport &transport, const netio::Locator &locator, const uint8_t *data,
                                 std::size_t size, int32_t priority)
{
    if (burst_.depth > 0 && burst_.owner == this) {
        Burst::Held *held = nullptr;
        Burst::Held *free = nullptr;
        for (std::size_t i = 0; i < burst_.used; ++i) {
            Burst::Held &h = burst_.held[i];
            if (h.transport == &transport && h.locator == locator) {
                held = &h;
                break;
            }
            if (h.transport == nullptr && free == nullptr) {
                free = &h;
            }
        }
        const Shape shape = gathering() ? shapeOf(data, size) : Shape{};
        if (held != nullptr) {
            if (shape.joinable && held->priority == priority &&
                std::memcmp(held->bytes.data(), data, kHeaderSize) == 0) {
                std::size_t from = kHeaderSize;
                if (held->hasDestination && std::memcmp(held->destination, shape.destination, 12) == 0) {
                    from += kSubmessageHeaderSize + 12;  // the destination in force already
                }
                if (held->bytes.size() + (size - from) <= held->limit) {
                    held->bytes.insert(held->bytes.end(), data + from, data + size);
                    std::memcpy(held->destination, shape.lastDestination, 12);
                    held->hasDestination = true;
                    return;
                }
            }
            release(*held);
            free = held;
        }
        std::size_t limit = 0;
        if (shape.gatherable) {
            limit = linkPayloadMax({locator});
            limit = limit == 0 ? kGatheredUnknownLink : std::min(limit, kGatheredMax);
        }
        if (shape.gatherable && size + kJoinRoom <= limit) {
            if (free == nullptr) {
                if (burst_.used == burst_.held.size()) {
                    burst_.held.emplace_back();
                }
                free = &burst_.held[burst_.used++];
            }
            free->transport = &transport;
            free->locator = locator;
            free->priority = priority;
            free->limit = limit;
            free->bytes.assign(data, data + size);
            free->hasDestination = shape.lastDestination != nullptr;
            if (free->hasDestination) {
                std::memcpy(free->destination, shape.lastDestination, 12);
            }
            return;
        }
    }
    const netio::ConstBuffer buffer{data, size};
    captureSent(locator, buffer);
    transport.send(locator, &buffer, 1, priority);
}

}  // namespace vox::rtps
