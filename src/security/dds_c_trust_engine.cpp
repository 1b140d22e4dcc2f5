/* The security layer a secure participant's core runs: authentication of each discovered remote
 * participant over the builtin stateless channel (validate_remote_identity, then the handshake
 * through the forwarders), the participant crypto tokens of authenticated peers over the volatile
 * secure channel, and the protection of serialized payloads of the topics whose endpoint
 * attributes ask for it. Messages travel as ParticipantGenericMessage samples in CDR.
 *
 * Locking: one mutex guards the table of peers and is held across plug-in calls; it is never held
 * while the core is called (a send, or letting a peer in), since the core calls back into here
 * from its own threads. */
#include "security/dds_c_trust_engine.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dave/discovery/dave_discovery_data.h"
#include "dave/participant/dave_participant.h"
#include "dave/security/dave_security.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_domain_participant_record.h"
#include "security/dds_c_domain_participant_security.h"
#include "security/dds_c_trust_plugins_channel.h"
#include "security/dds_c_trust_plugins_impl.h"
#include "redevadi/security/dds_c_trust_plugins_forwarder.h"

namespace {

using Bytes = std::vector<uint8_t>;

const DDS_UnsignedLong kParticipantEntityId = 0x000001c1u;
/* The builtin volatile secure channel's writer and reader: their submessages are protected under
 * key material each peer's handshake gives (its shared secret), so the participant crypto tokens
 * they carry need no earlier key exchange. */
const DDS_UnsignedLong kVolatileSecureWriterId = 0xff0202c3u;
const DDS_UnsignedLong kVolatileSecureReaderId = 0xff0202c4u;
/* The plug-in endpoint attribute asking that each receiver can tell the sender's submessages
 * from those of the other receivers (a MAC of its own per receiver). */
const DDS_UnsignedLong kSubmessageOriginAuthenticated = 0x00000004u;
/* An unanswered handshake message is sent again after one tick, then after twice as many as
 * before up to kHandshakeResendTicksMax, at most kHandshakeResends times; so a participant that
 * never answers (made up, or gone) gets a few messages, not a stream. When the last resend's
 * interval passes unanswered too, the handshake is given up. */
const int kHandshakeResends = 6;
const uint64_t kHandshakeResendTicksMax = 16;
/* A handshake given up (every message of it lost, as under a flood) begins again when the
 * participant, still known and not let in, announces itself again: at once after the first give
 * up, then at least kRestartTicksMin ticks later, twice as long each time up to kRestartTicksMax.
 * What a participant that never answers gets stays bounded by its own announcements. */
const uint64_t kRestartTicksMin = 4;
const uint64_t kRestartTicksMax = 240;
/* A repeated handshake message (our answer was lost) is answered with the same answer at most
 * this often, once per tick at most; a repetition once the peer showed that it finished (its
 * traffic on the volatile secure channel) is not answered. */
const int kRepeatAnswers = 4;
/* Handshakes in progress (waiting for the peer's next message) are bounded: when a new one
 * would pass the bound, the one waiting longest is given up. One that makes no progress for
 * kHandshakeExpiryTicks is given up too. A given-up handshake frees its state; the peer may
 * begin again with a new request. */
const std::size_t kMaxPendingHandshakes = 256;
const uint64_t kHandshakeExpiryTicks = 120;

// ---- CDR (little endian, XCDR1) of tokens and generic messages ------------------------------------

class Out {
public:
    explicit Out(Bytes *b) : b_(b), origin_(b->size()) {}
    void align(std::size_t n)
    {
        while ((b_->size() - origin_) % n != 0) {
            b_->push_back(0);
        }
    }
    void u32(uint32_t v)
    {
        align(4);
        for (int i = 0; i < 4; ++i) {
            b_->push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
    }
    void raw(const void *p, std::size_t n)
    {
        const auto *c = static_cast<const uint8_t *>(p);
        b_->insert(b_->end(), c, c + n);
    }
    void string(const char *s)
    {
        const std::size_t n = s != nullptr ? std::strlen(s) : 0;
        u32(static_cast<uint32_t>(n + 1));
        raw(s != nullptr ? s : "", n);
        b_->push_back(0);
    }

private:
    Bytes *b_;
    std::size_t origin_;
};

class In {
public:
    In(const uint8_t *p, std::size_t n) : p_(p), n_(p != nullptr ? n : 0) {}
    bool ok() const { return ok_; }
    bool align(std::size_t a)
    {
        const std::size_t pad = (a - pos_ % a) % a;
        return skip(pad);
    }
    bool skip(std::size_t n)
    {
        if (!ok_ || n > n_ - pos_) {
            ok_ = false;
            return false;
        }
        pos_ += n;
        return true;
    }
    uint32_t u32()
    {
        if (!align(4) || !skip(4)) {
            return 0;
        }
        const uint8_t *q = p_ + pos_ - 4;
        return uint32_t {q[0]} | uint32_t {q[1]} << 8 | uint32_t {q[2]} << 16 | uint32_t {q[3]} << 24;
    }
    const uint8_t *raw(std::size_t n)
    {
        const std::size_t at = pos_;
        return skip(n) ? p_ + at : nullptr;
    }
    /* A string (its terminating NUL checked) into `out`. */
    bool string(std::string *out)
    {
        const uint32_t n = u32();
        const uint8_t *q = n > 0 ? raw(n) : nullptr;
        if (q == nullptr || q[n - 1] != 0) {
            ok_ = false;
            return false;
        }
        out->assign(reinterpret_cast<const char *>(q), n - 1);
        return true;
    }
    /* A count, bounded by what is left (each element takes at least `least` octets). */
    bool count(uint32_t *n, std::size_t least)
    {
        *n = u32();
        if (!ok_ || (least > 0 && *n > (n_ - pos_) / least)) {
            ok_ = false;
        }
        return ok_;
    }

private:
    const uint8_t *p_;
    std::size_t n_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

void writeHolder(Out &o, const DDS_DataHolder &h)
{
    auto *holder = const_cast<DDS_DataHolder *>(&h);
    o.string(holder->class_id);
    const DDS_Long np = DDS_PropertySeq_get_length(&holder->properties);
    o.u32(static_cast<uint32_t>(np));
    for (DDS_Long i = 0; i < np; ++i) {
        const DDS_Property_t *p = DDS_PropertySeq_get_reference(&holder->properties, i);
        o.string(p->name);
        o.string(p->value);
    }
    const DDS_Long nb = DDS_BinaryPropertySeq_get_length(&holder->binary_properties);
    o.u32(static_cast<uint32_t>(nb));
    for (DDS_Long i = 0; i < nb; ++i) {
        DDS_BinaryProperty_t *p = DDS_BinaryPropertySeq_get_reference(&holder->binary_properties, i);
        o.string(p->name);
        const DDS_Long len = DDS_OctetSeq_get_length(&p->value);
        o.u32(static_cast<uint32_t>(len));
        for (DDS_Long k = 0; k < len; ++k) {
            const DDS_Octet c = *DDS_OctetSeq_get_reference(&p->value, k);
            o.raw(&c, 1);
        }
    }
}

/* What one message or token may hold. The stateless channel and the tokens of a participant
 * announcement come from anyone (no participant is authenticated by then): what they may hold is
 * small, and is checked before anything is allocated. */
struct HolderLimits {
    uint32_t holders;     // data holders in a message
    uint32_t properties;  // properties and binary properties of one holder, each
    uint32_t nameLength;  // octets of a class id or property name (its NUL included)
    std::size_t size;     // octets of the whole message or token
};
/* Handshake messages and tokens: one holder of a few named values (certificates, permissions
 * documents and challenges fit well within the octets). */
constexpr HolderLimits kUnauthenticated {4, 32, 256, 32 * 1024};
/* The volatile secure channel (authenticated peers only): participant and endpoint crypto
 * tokens, one holder per key kept. */
constexpr HolderLimits kAuthenticated {64, 64, 256, 64 * 1024};

/* A string of at most `limit` octets (its NUL included) into *field, replacing what it held. */
bool readField(In &in, char **field, uint32_t limit)
{
    std::string text;
    if (!in.string(&text) || text.size() >= limit) {
        return false;
    }
    return DDS_String_replace(field, text.c_str()) != nullptr;
}

bool readHolder(In &in, DDS_DataHolder *h, const HolderLimits &limits)
{
    uint32_t np = 0;
    if (!readField(in, &h->class_id, limits.nameLength) || !in.count(&np, 8) || np > limits.properties) {
        return false;
    }
    for (uint32_t i = 0; i < np; ++i) {
        std::string name, value;
        if (!in.string(&name) || name.size() >= limits.nameLength || !in.string(&value) ||
            DDS_PropertySeq_add_element(&h->properties, nullptr, name.c_str(), value.c_str()) != DDS_RETCODE_OK) {
            return false;
        }
    }
    uint32_t nb = 0;
    if (!in.count(&nb, 8) || nb > limits.properties ||
        !DDS_BinaryPropertySeq_ensure_length(&h->binary_properties, static_cast<DDS_Long>(nb),
                                             static_cast<DDS_Long>(nb))) {
        return false;
    }
    for (uint32_t i = 0; i < nb; ++i) {
        /* The elements are initialized (an empty name each): the name replaces it. */
        DDS_BinaryProperty_t *p = DDS_BinaryPropertySeq_get_reference(&h->binary_properties, static_cast<DDS_Long>(i));
        uint32_t len = 0;
        if (!readField(in, &p->name, limits.nameLength) || !in.count(&len, 1)) {
            return false;
        }
        const uint8_t *data = in.raw(len);
        if (data == nullptr ||
            !DDS_OctetSeq_ensure_length(&p->value, static_cast<DDS_Long>(len), static_cast<DDS_Long>(len)) ||
            (len > 0 && !DDS_OctetSeq_from_array(&p->value, data, static_cast<DDS_Long>(len)))) {
            return false;
        }
    }
    return in.ok();
}

void writeGuid(Out &o, const DDS_GUID_t &g) { o.raw(g.value, 16); }
bool readGuid(In &in, DDS_GUID_t *g)
{
    const uint8_t *p = in.raw(16);
    if (p != nullptr) {
        std::memcpy(g->value, p, 16);
    }
    return p != nullptr;
}
void writeIdentity(Out &o, const DDS_MessageIdentity &m)
{
    writeGuid(o, m.source_guid);
    const auto sn = static_cast<uint64_t>(m.sequence_number);
    o.u32(static_cast<uint32_t>(sn >> 32));
    o.u32(static_cast<uint32_t>(sn));
}
bool readIdentity(In &in, DDS_MessageIdentity *m)
{
    if (!readGuid(in, &m->source_guid)) {
        return false;
    }
    const uint64_t high = in.u32();
    const uint64_t low = in.u32();
    m->sequence_number = static_cast<DDS_LongLong>(high << 32 | low);
    return in.ok();
}

/* The serialized payload of a message: encapsulation header (CDR little endian), then the message. */
Bytes encodeMessage(const DDS_ParticipantGenericMessage &m)
{
    Bytes b = {0x00, 0x01, 0x00, 0x00};
    Out o(&b);
    writeIdentity(o, m.message_identity);
    writeIdentity(o, m.related_message_identity);
    writeGuid(o, m.destination_participant_key);
    writeGuid(o, m.destination_endpoint_key);
    writeGuid(o, m.source_endpoint_key);
    o.string(m.message_class_id);
    auto *data = const_cast<DDS_DataHolderSeq *>(&m.message_data);
    const DDS_Long n = DDS_DataHolderSeq_get_length(data);
    o.u32(static_cast<uint32_t>(n));
    for (DDS_Long i = 0; i < n; ++i) {
        writeHolder(o, *DDS_DataHolderSeq_get_reference(data, i));
    }
    return b;
}

/* A received message: owns what it holds. */
struct ReceivedMessage {
    DDS_ParticipantGenericMessage message;
    std::string classId;

    ReceivedMessage()
    {
        std::memset(&message, 0, sizeof(message));
        DDS_DataHolderSeq_initialize(&message.message_data);
    }
    ~ReceivedMessage() { DDS_DataHolderSeq_finalize(&message.message_data); }
    ReceivedMessage(const ReceivedMessage &) = delete;
    ReceivedMessage &operator=(const ReceivedMessage &) = delete;

    bool decode(const uint8_t *payload, std::size_t size, const HolderLimits &limits)
    {
        if (payload == nullptr || size < 4 || size > limits.size || payload[0] != 0x00 || payload[1] != 0x01) {
            return false;  // only CDR little endian is spoken here
        }
        In in(payload + 4, size - 4);
        if (!readIdentity(in, &message.message_identity) || !readIdentity(in, &message.related_message_identity) ||
            !readGuid(in, &message.destination_participant_key) || !readGuid(in, &message.destination_endpoint_key) ||
            !readGuid(in, &message.source_endpoint_key) || !in.string(&classId)) {
            return false;
        }
        message.message_class_id = const_cast<char *>(classId.c_str());
        uint32_t n = 0;
        if (classId.size() >= limits.nameLength || !in.count(&n, 12) || n > limits.holders ||
            !DDS_DataHolderSeq_ensure_length(&message.message_data, static_cast<DDS_Long>(n), static_cast<DDS_Long>(n))) {
            return false;
        }
        for (uint32_t i = 0; i < n; ++i) {
            if (!readHolder(in, DDS_DataHolderSeq_get_reference(&message.message_data, static_cast<DDS_Long>(i)),
                            limits)) {
                return false;
            }
        }
        return in.ok();
    }
};

/* A token announced with a participant (CDR without encapsulation). */
struct ReceivedToken {
    DDS_DataHolder holder;
    bool present = false;
    ReceivedToken() { DDS_DataHolder_initialize(&holder); }
    ~ReceivedToken() { DDS_DataHolder_finalize(&holder); }
    ReceivedToken(const ReceivedToken &) = delete;
    ReceivedToken &operator=(const ReceivedToken &) = delete;
    bool decode(const Bytes &bytes)
    {
        if (bytes.empty()) {
            return true;
        }
        if (bytes.size() > kUnauthenticated.size) {
            return false;
        }
        In in(bytes.data(), bytes.size());
        present = readHolder(in, &holder, kUnauthenticated);
        return present;
    }
};

Bytes encodeToken(const DDS_DataHolder &token)
{
    Bytes b;
    Out o(&b);
    writeHolder(o, token);
    return b;
}

bool sameGuid(const DDS_GUID_t &a, const DDS_GUID_t &b) { return std::memcmp(a.value, b.value, 16) == 0; }

// ---- The engine --------------------------------------------------------------------------------

/* The builtin secure discovery and liveliness endpoints: their endpoint attributes (0 for any
 * other entity). Their submessages are protected under the participant's keys, so no endpoint
 * tokens are exchanged for them. */
DDS_UnsignedLong builtinSecureAttributes(DDS_UnsignedLong entityId)
{
    switch (entityId) {
    case 0xff0003c2u:
    case 0xff0003c7u:
    case 0xff0004c2u:
    case 0xff0004c7u:
        return DDS_ENDPOINT_TRUST_MASK_VALID | DDS_ENDPOINT_TRUST_MASK_SUBMESSAGE_PROTECTED |
               DDS_ENDPOINT_TRUST_MASK_DISCOVERY_PROTECTED;
    case 0xff0200c2u:
    case 0xff0200c7u:
        return DDS_ENDPOINT_TRUST_MASK_VALID | DDS_ENDPOINT_TRUST_MASK_SUBMESSAGE_PROTECTED |
               DDS_ENDPOINT_TRUST_MASK_LIVELINESS_PROTECTED;
    default:
        return 0;
    }
}

struct PrefixKey {
    uint32_t w[3];
    bool operator<(const PrefixKey &o) const { return std::memcmp(w, o.w, sizeof(w)) < 0; }
};
struct GuidKey {
    uint32_t w[4];
    bool operator<(const GuidKey &o) const { return std::memcmp(w, o.w, sizeof(w)) < 0; }
    bool operator==(const GuidKey &o) const { return std::memcmp(w, o.w, sizeof(w)) == 0; }
};

PrefixKey keyOf(const DAVEGuidPrefix &p) { return PrefixKey {{p.hostId, p.appId, p.instanceId}}; }
GuidKey keyOf(const DAVEGuid &g) { return GuidKey {{g.value[0], g.value[1], g.value[2], g.value[3]}}; }

enum class PeerState { WaitingRequest, WaitingMessage, Authenticated, Failed };

struct Peer {
    DDS_UnsignedLong prefix[3] = {};
    PeerState state = PeerState::WaitingRequest;
    DDS_TrustPluginHandle identity = 0;
    DDS_TrustPluginHandle handshake = 0;
    DDS_TrustPluginHandle permissions = 0;
    DDS_TrustPluginHandle secret = 0;
    DDS_TrustPluginHandle crypto = 0;
    /* Its volatile secure channel's writer and reader, registered with the shared secret. */
    DDS_TrustPluginHandle volatileWriter = 0;
    DDS_TrustPluginHandle volatileReader = 0;
    Bytes permissionsToken;
    Bytes identityToken;
    /* The handshake was given up; it may begin again from restartTick on (`restarts` so far). */
    bool gaveUp = false;
    uint64_t restartTick = 0;
    int restarts = 0;
    /* The last handshake message sent, resent until answered; and the digest of the last one
     * taken in, whose repetition (our answer was lost) is answered with lastSent again. */
    Bytes lastSent;
    uint64_t lastReceived = 0;
    bool hasLastReceived = false;
    int resends = 0;
    uint64_t resendTick = 0;      // the tick of the next resend
    uint64_t resendInterval = 1;  // ticks to the one after
    int repeatAnswers = 0;        // answers given to repetitions of lastReceived
    uint64_t repeatTick = ~uint64_t {0};
    /* Since when it waits for the peer (WaitingMessage), and its place among the waiting. */
    uint64_t progressTick = 0;
    uint64_t pendingOrder = 0;
    /* The peer's volatile secure channel spoke to us: it finished its side of the handshake. */
    bool peerFinished = false;
    /* Crypto tokens that came before the peer was let in. */
    std::vector<Bytes> earlyTokens;
    /* Messages for the volatile secure channel the core could not send yet. */
    std::vector<Bytes> unsent;
};

class TrustEngine {
public:
    TrustEngine(DDS_DomainParticipant *participant, DAVEParticipant *core, DDS_DomainParticipantTrustState *state)
        : participant_(participant), core_(core), state_(state), digestSeed_(std::random_device {}())
    {
        digestSeed_ = digestSeed_ << 32 ^ std::random_device {}();
    }

    ~TrustEngine()
    {
        /* The core is gone: the plug-ins give back every handle when they are deleted. */
    }

    DDS_DomainParticipantTrustState *state() const { return state_; }

    // Hooks (engine threads).
    int participantDiscovered(const DAVEGuidPrefix *prefix, const uint8_t *identityToken, size_t identitySize,
                              const uint8_t *permissionsToken, size_t permissionsSize);
    void participantLost(const DAVEGuidPrefix *prefix);
    void participantAnnouncedAgain(const DAVEGuidPrefix *prefix);
    void message(int32_t channel, const DAVEGuidPrefix *source, const uint8_t *payload, size_t size);
    void tick();
    void localEndpointEvent(const DAVEGuid *guid, const char *topic, bool writer, bool created);
    int remoteEndpoint(const DAVEGuidPrefix *prefix, bool writer, const void *record);
    int protectsPayload(const char *topic, bool writer);
    uint32_t endpointAttributes(const char *topic, bool writer)
    {
        if (topic == nullptr || topic[0] == '\0') {
            return 0;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        return endpointMask(topic, writer);
    }
    int protectsSubmessages(const char *topic, bool writer);
    int protectsVolatileChannel();
    void endpointMatched(const DAVEGuid *local, bool writer, const DAVEGuid *remote, bool matched);
    int protectsMessages() const;
    int encodeMessage(const uint8_t *in, size_t inSize, uint8_t *out, size_t capacity, size_t *outSize);
    int decodeMessage(const DAVEGuidPrefix *source, const uint8_t *in, size_t inSize, uint8_t *out, size_t capacity,
                      size_t *outSize);
    int encodeSubmessage(const DAVEGuid *endpoint, bool writer, const DAVEGuid *remote, const uint8_t *in,
                         size_t inSize, uint8_t *out, size_t capacity, size_t *outSize);
    int decodeSubmessage(const DAVEGuidPrefix *source, const uint8_t *in, size_t inSize, uint8_t *out,
                         size_t capacity, size_t *outSize);
    size_t protectionOverhead();
    int encode(const DAVEGuid *writer, const uint8_t *in, size_t inSize, uint8_t *out, size_t capacity,
               size_t *outSize);
    size_t encodedSizeMax(size_t size);
    int decode(const DAVEGuid *reader, const DAVEGuid *writer, const uint8_t *in, size_t inSize, uint8_t *out,
               size_t capacity, size_t *outSize);
    bool reviseKeys();
    uint64_t verificationFailures() const { return failures_.load(); }

private:
    struct Outgoing {
        int32_t channel;
        DAVEGuidPrefix to;
        Bytes bytes;
    };
    ZIZOWorker *worker() { return DDS_DomainParticipant_get_workerI(participant_); }
    /* Lets in, then sends (the volatile secure channel reaches only who was let in), after the
     * lock is given back. */
    void flush(std::vector<Outgoing> &sends, std::vector<DAVEGuidPrefix> &admit)
    {
        for (const DAVEGuidPrefix &p : admit) {
            DAVEParticipant_setRemoteParticipantAuthenticated(core_, &p);
        }
        for (Outgoing &o : sends) {
            if (!DAVEParticipant_sendSecureMessage(core_, o.channel, &o.to, o.bytes.data(), o.bytes.size()) &&
                o.channel == DAVE_SECURE_CHANNEL_VOLATILE_SECURE) {
                /* Not let in yet on the core's side (it was admitted by the discovery that is
                 * still running): sent again at the next tick. */
                std::lock_guard<std::mutex> lock(mutex_);
                auto it = peers_.find(keyOf(o.to));
                if (it != peers_.end() && it->second.unsent.size() < 8) {
                    it->second.unsent.push_back(std::move(o.bytes));
                }
            }
        }
    }
    /* Serializes a message taken from the channel and gives it back with its tokens. */
    Bytes take(DDS_ParticipantGenericMessage *&m, DDS_Long kind)
    {
        Bytes bytes;
        if (m != nullptr) {
            m->message_identity.sequence_number = ++sequence_;
            bytes = ::encodeMessage(*m);
            auto *channel = static_cast<DDS_DomainParticipantTrustPluginsChannel *>(participant_->secure_channel);
            DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_return_sampleI(channel, kind, m, worker());
            m = nullptr;
        }
        return bytes;
    }
    void handleHandshake(Peer &peer, const uint8_t *payload, size_t size, const ReceivedMessage &in,
                         std::vector<Outgoing> &sends, std::vector<DAVEGuidPrefix> &admit);
    /* Under the lock: the handshake with the peer waits for its next message now (resent, and
     * given up, from this tick on). */
    void waitForPeer(Peer &peer)
    {
        peer.state = PeerState::WaitingMessage;
        peer.progressTick = ticks_;
        peer.pendingOrder = ++pendingOrders_;
        peer.resends = 0;
        peer.resendInterval = 1;
        peer.resendTick = ticks_ + 1;
    }
    /* Under the lock: gives up the peer's handshake in progress; a new request from it begins
     * another. */
    void giveUp(Peer &peer)
    {
        if (peer.handshake != 0) {
            DDS_DomainParticipantTrustPlugins_forwardReturnHandshakeHandle(core_, peer.handshake, worker());
            peer.handshake = 0;
        }
        peer.state = PeerState::WaitingRequest;
        Bytes().swap(peer.lastSent);
        peer.hasLastReceived = false;
        peer.resends = 0;
        peer.gaveUp = true;
        peer.restartTick =
                peer.restarts == 0 ? ticks_ : ticks_ + std::min(kRestartTicksMin << std::min(peer.restarts - 1, 16),
                                                                kRestartTicksMax);
    }
    /* Under the lock, before a handshake with `peer` begins: when the handshakes in progress are
     * at their bound, the one waiting longest is given up. */
    void makeRoomForHandshake(const Peer &peer)
    {
        std::size_t waiting = 0;
        Peer *oldest = nullptr;
        for (auto &[key, other] : peers_) {
            if (other.state != PeerState::WaitingMessage || &other == &peer) {
                continue;
            }
            ++waiting;
            if (oldest == nullptr || other.pendingOrder < oldest->pendingOrder) {
                oldest = &other;
            }
        }
        if (waiting >= kMaxPendingHandshakes && oldest != nullptr) {
            if (!handshakesGivenUpLogged_) {
                handshakesGivenUpLogged_ = true;
                DDSLog_messageTemplate(VOX_LOG_BIT_WARN, DDS_TRUST_SUBMODULE, VOX_LOG_IGNORE_TEMPLATE,
                                       "%zu authentication handshakes in progress: the one waiting longest is given "
                                       "up for a new one (logged once)\n",
                                       waiting);
            }
            giveUp(*oldest);
        }
    }
    /* Under the lock: a repetition of the last handshake message the peer sent. */
    void answerRepeat(Peer &peer, std::vector<Outgoing> &sends);
    uint64_t digestOf(const uint8_t *p, std::size_t n) const
    {
        uint64_t h = 0xcbf29ce484222325ull ^ digestSeed_;
        for (std::size_t i = 0; i < n; ++i) {
            h = (h ^ p[i]) * 0x100000001b3ull;
        }
        return h ^ n;
    }
    void completed(Peer &peer, std::vector<Outgoing> &sends, std::vector<DAVEGuidPrefix> &admit);
    void registerBuiltinSecureEndpoints(const Peer &peer);
    void applyTokens(Peer &peer, const uint8_t *payload, size_t size);
    DDS_TrustPluginHandle localEndpoint(const DAVEGuid &guid, bool writer);
    /* A remote writer's handle once it was registered (matched with one of our readers). */
    DDS_TrustPluginHandle remoteWriter(const DAVEGuid &guid)
    {
        auto found = remoteWriters_.find(keyOf(guid));
        return found != remoteWriters_.end() ? found->second : 0;
    }
    DDS_TrustPluginHandle remoteEndpointHandle(const DAVEGuid &guid, bool writer, DDS_TrustPluginHandle local);
    /* Endpoint crypto tokens: a local writer (reader) of a protected topic sends its tokens to
     * each remote reader (writer) it is matched with; what arrives sets the remote endpoint's
     * keys. */
    struct EndpointInfo {
        std::string topic;
        bool writer = false;
        bool origin = false;  // a local one whose submessages carry a MAC per receiver
    };
    using Pair = std::pair<GuidKey, GuidKey>;
    bool exchange(const Pair &pair, std::vector<Outgoing> &sends);
    void applyEndpointTokens(Peer &peer, const ReceivedMessage &in, bool writer, const uint8_t *payload, size_t size);
    /* Under the lock: forgets a matched pair, and the remote endpoint's handle when it was its
     * last. */
    void unmatch(const Pair &pair);
    /* Under the lock: the local volatile secure endpoints' handles, and the peer's remote ones
     * registered with its shared secret. */
    DAVEGuid volatileGuid(bool writer);
    void registerVolatile(Peer &peer);
    /* Under the lock: the crypto handles of the remote endpoints a local endpoint's submessage
     * goes to, when its attributes ask for a MAC per receiver (false: one cannot be found). */
    bool receiversOf(const DAVEGuid &endpoint, bool writer, const DAVEGuid &remote,
                     std::vector<DDS_TrustPluginHandle> *out);
    uint32_t endpointMask(const char *topic, bool writer);
    DDS_TrustPluginHandle senderCrypto(const DAVEGuidPrefix &source);
    /* Counts a protected message, submessage or payload that did not verify. */
    int failed()
    {
        failures_.fetch_add(1);
        return 0;
    }

    DDS_DomainParticipant *participant_;
    DAVEParticipant *core_;
    DDS_DomainParticipantTrustState *state_;
    std::mutex mutex_;
    std::map<PrefixKey, Peer> peers_;
    std::map<GuidKey, DDS_TrustPluginHandle> localEndpoints_;
    std::map<GuidKey, DDS_TrustPluginHandle> remoteWriters_;   // remote writers' and readers' handles
    std::map<GuidKey, EndpointInfo> localInfo_;                 // local endpoints of protected topics
    std::map<GuidKey, EndpointInfo> remoteInfo_;                // admitted remote endpoints
    std::set<Pair> exchanged_;                                  // (local, remote): tokens sent
    std::vector<Pair> pending_;                                 // waiting for the tick or the peer
    std::set<Pair> matched_;                                    // (local, remote) matched
    std::map<Pair, Bytes> earlyEndpointTokens_;                 // came before the match here
    std::map<std::string, uint32_t> topicMasks_[2];
    std::map<std::string, uint32_t> pluginMasks_[2];            // plug-in endpoint attributes
    bool volatileProtected_ = false;
    DDS_LongLong sequence_ = 0;
    uint64_t ticks_ = 0;           // onTick calls so far
    uint64_t pendingOrders_ = 0;   // handshakes that began waiting so far
    uint64_t digestSeed_;
    bool handshakesGivenUpLogged_ = false;
    std::atomic<uint64_t> failures_ {0};
};


int TrustEngine::participantDiscovered(const DAVEGuidPrefix *prefix, const uint8_t *identityToken, size_t identitySize,
                                       const uint8_t *permissionsToken, size_t permissionsSize)
{
    ReceivedToken token;
    const bool readable = token.decode(Bytes(identityToken, identityToken + identitySize));
    std::vector<Outgoing> sends;
    std::vector<DAVEGuidPrefix> admit;
    int result = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Peer &peer = peers_[keyOf(*prefix)];
        peer = Peer {};
        peer.prefix[0] = prefix->hostId;
        peer.prefix[1] = prefix->appId;
        peer.prefix[2] = prefix->instanceId;
        if (permissionsSize <= kUnauthenticated.size) {
            peer.permissionsToken.assign(permissionsToken, permissionsToken + permissionsSize);
        }
        if (readable) {
            peer.identityToken.assign(identityToken, identityToken + identitySize);
        }
        DDS_ParticipantGenericMessage *request = nullptr;
        DDS_ParticipantGenericMessage *handshake = nullptr;
        const DDS_Long validation =
                !readable || !token.present
                        ? static_cast<DDS_Long>(DDS_TRUST_VALIDATION_FAILED)
                        : DDS_DomainParticipantTrustPlugins_forwardGetPreAuthenticatedRemoteParticipantSecurityState(
                                  core_, &peer.identity, &peer.handshake, &request, &handshake, nullptr,
                                  state_->handles.identity, &token.holder, peer.prefix, nullptr, nullptr, worker());
        if (request != nullptr) {
            sends.push_back(Outgoing {DAVE_SECURE_CHANNEL_STATELESS, *prefix,
                                      take(request, DDS_TRUST_MESSAGE_KIND_AUTH_REQUEST)});
        }
        if (validation == DDS_TRUST_VALIDATION_FAILED) {
            peer.state = PeerState::Failed;
            DDSLog_messageTemplate(VOX_LOG_BIT_REMOTE, DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_VALIDATE_TEMPLATE,
                                   "Remote DP (GUID: 0x%08X,0x%08X,0x%08X) not authenticated.\n", prefix->hostId,
                                   prefix->appId, prefix->instanceId);
            result = state_->plugins.allow_unauthenticated ? 1 : 0;
        } else if (validation == DDS_TRUST_VALIDATION_OK) {
            /* Authenticated without a handshake: let in by the answer (the core waits for it). */
            completed(peer, sends, admit);
            result = admit.empty() ? 0 : 1;
            admit.clear();
        } else if (handshake != nullptr) {
            makeRoomForHandshake(peer);
            peer.lastSent = take(handshake, DDS_TRUST_MESSAGE_KIND_HANDSHAKE);
            waitForPeer(peer);
            sends.push_back(Outgoing {DAVE_SECURE_CHANNEL_STATELESS, *prefix, peer.lastSent});
        } else {
            peer.state = PeerState::WaitingRequest;
        }
    }
    flush(sends, admit);
    return result;
}

void TrustEngine::participantLost(const DAVEGuidPrefix *prefix)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = peers_.find(keyOf(*prefix));
    if (it == peers_.end()) {
        return;
    }
    Peer &peer = it->second;
    ZIZOWorker *w = worker();
    if (peer.handshake != 0) {
        DDS_DomainParticipantTrustPlugins_forwardReturnHandshakeHandle(core_, peer.handshake, w);
    }
    if (peer.secret != 0) {
        DDS_DomainParticipantTrustPlugins_forwardReturnSharedSecretHandle(core_, peer.secret, w);
    }
    if (peer.volatileWriter != 0) {
        DDS_DomainParticipantTrustPlugins_forwardUnregisterDataWriter(core_, peer.volatileWriter, w);
    }
    if (peer.volatileReader != 0) {
        DDS_DomainParticipantTrustPlugins_forwardUnregisterDataReader(core_, peer.volatileReader, w);
    }
    if (peer.crypto != 0) {
        DDS_DomainParticipantTrustPlugins_forwardUnregisterParticipant(core_, peer.crypto, w);
    }
    if (peer.permissions != 0) {
        DDS_DomainParticipantTrustPlugins_forwardReturnPermissionsHandle(core_, peer.permissions, w);
    }
    if (peer.identity != 0) {
        DDS_DomainParticipantTrustPlugins_forwardReturnIdentityHandle(core_, peer.identity, w);
    }
    const auto ofPeer = [&](const GuidKey &k) {
        return k.w[0] == prefix->hostId && k.w[1] == prefix->appId && k.w[2] == prefix->instanceId;
    };
    for (auto r = remoteInfo_.begin(); r != remoteInfo_.end();) {
        r = ofPeer(r->first) ? remoteInfo_.erase(r) : std::next(r);
    }
    for (auto e = exchanged_.begin(); e != exchanged_.end();) {
        e = ofPeer(e->second) ? exchanged_.erase(e) : std::next(e);
    }
    for (auto m = matched_.begin(); m != matched_.end();) {
        m = ofPeer(m->second) ? matched_.erase(m) : std::next(m);
    }
    for (auto t = earlyEndpointTokens_.begin(); t != earlyEndpointTokens_.end();) {
        t = ofPeer(t->first.second) ? earlyEndpointTokens_.erase(t) : std::next(t);
    }
    pending_.erase(std::remove_if(pending_.begin(), pending_.end(), [&](const Pair &p) { return ofPeer(p.second); }),
                   pending_.end());
    for (auto r = remoteWriters_.begin(); r != remoteWriters_.end();) {
        if (r->first.w[0] == prefix->hostId && r->first.w[1] == prefix->appId && r->first.w[2] == prefix->instanceId) {
            DDS_DomainParticipantTrustPlugins_forwardUnregisterDataWriter(core_, r->second, w);
            r = remoteWriters_.erase(r);
        } else {
            ++r;
        }
    }
    peers_.erase(it);
}

void TrustEngine::participantAnnouncedAgain(const DAVEGuidPrefix *prefix)
{
    Bytes identity;
    Bytes permissions;
    int restarts = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = peers_.find(keyOf(*prefix));
        if (it == peers_.end()) {
            return;
        }
        Peer &peer = it->second;
        if (!peer.gaveUp || peer.state != PeerState::WaitingRequest || peer.handshake != 0 || ticks_ < peer.restartTick) {
            return;
        }
        peer.gaveUp = false;  // taken by this thread: an announcement on another begins nothing
        identity = peer.identityToken;
        permissions = peer.permissionsToken;
        restarts = peer.restarts + 1;
    }
    DDSLog_messageTemplate(VOX_LOG_BIT_REMOTE, DDS_TRUST_SUBMODULE, VOX_LOG_IGNORE_TEMPLATE,
                           "Remote DP (GUID: 0x%08X,0x%08X,0x%08X): authentication begins again (%d).\n",
                           prefix->hostId, prefix->appId, prefix->instanceId, restarts);
    /* From the start, as when it was discovered: its handles are given back first. */
    participantLost(prefix);
    if (participantDiscovered(prefix, identity.data(), identity.size(), permissions.data(), permissions.size()) != 0) {
        DAVEParticipant_setRemoteParticipantAuthenticated(core_, prefix);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = peers_.find(keyOf(*prefix));
    if (it != peers_.end()) {
        it->second.restarts = restarts;
    }
}

void TrustEngine::completed(Peer &peer, std::vector<Outgoing> &sends, std::vector<DAVEGuidPrefix> &admit)
{
    DDS_ParticipantGenericMessage *tokens = nullptr;
    DDS_TrustToken permissions;
    DDS_DataHolder_initialize(&permissions);
    ReceivedToken remotePermissions;
    (void) remotePermissions.decode(peer.permissionsToken);
    const bool ok = DDS_DomainParticipantTrustPlugins_forwardGetAuthenticatedRemoteParticipantSecurityState(
            core_, &peer.permissions, &peer.secret, &peer.crypto, &tokens, peer.handshake, peer.identity,
            state_->handles.identity, nullptr, nullptr, state_->handles.crypto, &state_->record,
            remotePermissions.present ? &remotePermissions.holder : &permissions, peer.prefix, worker());
    DDS_DataHolder_finalize(&permissions);
    const DAVEGuidPrefix to {peer.prefix[0], peer.prefix[1], peer.prefix[2]};
    if (!ok) {
        peer.state = PeerState::Failed;
        if (tokens != nullptr) {
            (void) take(tokens, DDS_TRUST_MESSAGE_KIND_PARTICIPANT_CRYPTO_TOKENS);
        }
        return;
    }
    peer.state = PeerState::Authenticated;
    /* Before it is let in: its volatile secure channel and builtin secure endpoints are
     * matched then. */
    registerVolatile(peer);
    registerBuiltinSecureEndpoints(peer);
    admit.push_back(to);
    if (tokens != nullptr) {
        sends.push_back(Outgoing {DAVE_SECURE_CHANNEL_VOLATILE_SECURE, to,
                                  take(tokens, DDS_TRUST_MESSAGE_KIND_PARTICIPANT_CRYPTO_TOKENS)});
    }
    for (const Bytes &early : peer.earlyTokens) {
        applyTokens(peer, early.data(), early.size());
    }
    peer.earlyTokens.clear();
}

void TrustEngine::handleHandshake(Peer &peer, const uint8_t *payload, size_t size, const ReceivedMessage &in,
                                  std::vector<Outgoing> &sends, std::vector<DAVEGuidPrefix> &admit)
{
    const DAVEGuidPrefix to {peer.prefix[0], peer.prefix[1], peer.prefix[2]};
    const uint64_t received = digestOf(payload, size);
    if (peer.hasLastReceived && received == peer.lastReceived) {
        answerRepeat(peer, sends);
        return;
    }
    if (peer.state == PeerState::Authenticated || peer.state == PeerState::Failed || peer.identity == 0) {
        return;  // nothing to take from it (replayed, or a peer not validated)
    }
    DDS_ParticipantGenericMessage *out = nullptr;
    DDS_Long result = DDS_TRUST_VALIDATION_FAILED;
    if (peer.state == PeerState::WaitingRequest && peer.handshake == 0) {
        makeRoomForHandshake(peer);
        result = DDS_DomainParticipantTrustPlugins_forwardBeginHandshakeReply(
                core_, &peer.handshake, &out, &in.message, peer.identity, state_->handles.identity, peer.prefix,
                nullptr, worker());
    } else if (peer.handshake != 0) {
        result = DDS_DomainParticipantTrustPlugins_forwardProcessHandshake(core_, &out, &in.message, peer.handshake,
                                                                          peer.prefix, worker());
    }
    if (result == DDS_TRUST_VALIDATION_FAILED) {
        /* A forged or stale message fails here; the handshake in progress goes on. */
        if (out != nullptr) {
            (void) take(out, DDS_TRUST_MESSAGE_KIND_HANDSHAKE);
        }
        return;
    }
    peer.lastReceived = received;
    peer.hasLastReceived = true;
    peer.repeatAnswers = 0;
    peer.repeatTick = ~uint64_t {0};
    if (out != nullptr && (result == DDS_TRUST_VALIDATION_PENDING_HANDSHAKE_MESSAGE ||
                           result == DDS_TRUST_VALIDATION_OK_FINAL_MESSAGE)) {
        peer.lastSent = take(out, DDS_TRUST_MESSAGE_KIND_HANDSHAKE);
        sends.push_back(Outgoing {DAVE_SECURE_CHANNEL_STATELESS, to, peer.lastSent});
    } else if (out != nullptr) {
        (void) take(out, DDS_TRUST_MESSAGE_KIND_HANDSHAKE);
        peer.lastSent.clear();
    } else {
        peer.lastSent.clear();
    }
    if (result == DDS_TRUST_VALIDATION_PENDING_HANDSHAKE_MESSAGE) {
        waitForPeer(peer);
    } else if (result == DDS_TRUST_VALIDATION_OK || result == DDS_TRUST_VALIDATION_OK_FINAL_MESSAGE) {
        completed(peer, sends, admit);
    }
}

void TrustEngine::answerRepeat(Peer &peer, std::vector<Outgoing> &sends)
{
    /* Our answer to it was lost: the same answer again, a few times and once a tick at most;
     * never for a handshake that failed, nor once the peer showed that it is done. */
    if (peer.lastSent.empty() || peer.state == PeerState::Failed ||
        (peer.state == PeerState::Authenticated && peer.peerFinished) || peer.repeatAnswers >= kRepeatAnswers ||
        peer.repeatTick == ticks_) {
        return;
    }
    ++peer.repeatAnswers;
    peer.repeatTick = ticks_;
    sends.push_back(Outgoing {DAVE_SECURE_CHANNEL_STATELESS, DAVEGuidPrefix {peer.prefix[0], peer.prefix[1], peer.prefix[2]},
                              peer.lastSent});
}

void TrustEngine::applyTokens(Peer &peer, const uint8_t *payload, size_t size)
{
    ReceivedMessage in;
    if (!in.decode(payload, size, kAuthenticated)) {
        return;
    }
    if (in.classId == "dds.sec.participant_crypto_tokens") {
        /* The forwarder takes the remote handle first. */
        (void) DDS_DomainParticipantTrustPlugins_forwardSetRemoteParticipantInterceptorState(
                core_, peer.crypto, state_->handles.crypto, &in.message, worker());
    } else if (in.classId == "dds.sec.datawriter_crypto_tokens" || in.classId == "dds.sec.datareader_crypto_tokens") {
        applyEndpointTokens(peer, in, in.classId == "dds.sec.datawriter_crypto_tokens", payload, size);
    } else if (in.classId == "dds.sec.key_revision_tokens") {
        (void) DDS_DomainParticipantTrustPlugins_forwardSetRemoteKeyRevisionTokens(core_, peer.crypto, &in.message,
                                                                                  worker());
    }
}

void TrustEngine::message(int32_t channel, const DAVEGuidPrefix *source, const uint8_t *payload, size_t size)
{
    ReceivedMessage in;
    if (!in.decode(payload, size, channel == DAVE_SECURE_CHANNEL_STATELESS ? kUnauthenticated : kAuthenticated)) {
        DDSLog_messageTemplate(VOX_LOG_BIT_REMOTE, DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_PARSE_TEMPLATE, "%s",
                               "ParticipantGenericMessage.\n");
        return;
    }
    /* Only what names this participant as its destination, from the participant it came from. */
    DAVEGuid self {};
    DAVEParticipant_getGuid(core_, &self);
    DDS_GUID_t me;
    DDS_GUID_copy_from_pres_guid(&me, &self);
    const DAVEGuid sourceCore {{source->hostId, source->appId, source->instanceId, kParticipantEntityId}};
    DDS_GUID_t from;
    DDS_GUID_copy_from_pres_guid(&from, &sourceCore);
    if (!sameGuid(in.message.destination_participant_key, me) ||
        std::memcmp(in.message.message_identity.source_guid.value, from.value, 12) != 0) {
        return;
    }
    std::vector<Outgoing> sends;
    std::vector<DAVEGuidPrefix> admit;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = peers_.find(keyOf(*source));
        if (it == peers_.end()) {
            return;  // an unknown peer: it is authenticated once it was discovered
        }
        Peer &peer = it->second;
        if (channel == DAVE_SECURE_CHANNEL_STATELESS) {
            if (in.classId == "dds.sec.auth") {
                handleHandshake(peer, payload, size, in, sends, admit);
            }
        } else if (peer.state == PeerState::Authenticated && peer.crypto != 0) {
            peer.peerFinished = true;
            applyTokens(peer, payload, size);
        } else if (peer.earlyTokens.size() < 8) {
            peer.earlyTokens.emplace_back(payload, payload + size);
        }
    }
    flush(sends, admit);
}

void TrustEngine::tick()
{
    std::vector<Outgoing> sends;
    std::vector<DAVEGuidPrefix> admit;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++ticks_;
        std::vector<Pair> waiting;
        waiting.swap(pending_);
        for (const Pair &pair : waiting) {
            if (!exchange(pair, sends)) {
                pending_.push_back(pair);
            }
        }
        for (auto &[key, peer] : peers_) {
            for (Bytes &bytes : peer.unsent) {
                sends.push_back(Outgoing {DAVE_SECURE_CHANNEL_VOLATILE_SECURE,
                                          DAVEGuidPrefix {peer.prefix[0], peer.prefix[1], peer.prefix[2]},
                                          std::move(bytes)});
            }
            peer.unsent.clear();
            if (peer.state != PeerState::WaitingMessage) {
                continue;
            }
            if (ticks_ - peer.progressTick >= kHandshakeExpiryTicks ||
                (!peer.lastSent.empty() && peer.resends >= kHandshakeResends && ticks_ >= peer.resendTick)) {
                giveUp(peer);
                continue;
            }
            if (!peer.lastSent.empty() && peer.resends < kHandshakeResends && ticks_ >= peer.resendTick) {
                ++peer.resends;
                peer.resendInterval = std::min(peer.resendInterval * 2, kHandshakeResendTicksMax);
                peer.resendTick = ticks_ + peer.resendInterval;
                sends.push_back(Outgoing {DAVE_SECURE_CHANNEL_STATELESS,
                                          DAVEGuidPrefix {peer.prefix[0], peer.prefix[1], peer.prefix[2]},
                                          peer.lastSent});
            }
        }
    }
    flush(sends, admit);
}

int TrustEngine::remoteEndpoint(const DAVEGuidPrefix *prefix, bool writer, const void *record)
{
    std::vector<Outgoing> sends;
    std::vector<DAVEGuidPrefix> admit;
    bool allowed = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = peers_.find(keyOf(*prefix));
        /* A peer let in without authentication has no permissions: only unprotected topics pass. */
        const DDS_TrustPluginHandle permissions = it != peers_.end() ? it->second.permissions : 0;
        allowed = (writer ? DDS_DomainParticipantTrustPlugins_forwardCheckRemoteDataWriter(core_, permissions, record,
                                                                                          worker())
                          : DDS_DomainParticipantTrustPlugins_forwardCheckRemoteDataReader(core_, permissions, record,
                                                                                          worker())) != 0;
        /* Publication and subscription records have the same layout. */
        const auto *data = static_cast<const DISCBuiltinTopicPublicationData *>(record);
        if (allowed && data != nullptr && data->parameter != nullptr && data->parameter->topicName != nullptr) {
            /* Its tokens go once discovery matches it with one of ours. */
            remoteInfo_[keyOf(data->guid)] = EndpointInfo {data->parameter->topicName, writer, false};
        }
    }
    flush(sends, admit);
    return allowed ? 1 : 0;
}

void TrustEngine::localEndpointEvent(const DAVEGuid *guid, const char *topic, bool writer, bool created)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const GuidKey key = keyOf(*guid);
    if (!created) {
        localInfo_.erase(key);
        std::vector<Pair> gone;
        for (auto it = matched_.lower_bound(Pair {key, GuidKey {}}); it != matched_.end() && it->first == key; ++it) {
            gone.push_back(*it);
        }
        for (const Pair &pair : gone) {
            unmatch(pair);
        }
        for (auto it = earlyEndpointTokens_.begin(); it != earlyEndpointTokens_.end();) {
            it = it->first.first == key ? earlyEndpointTokens_.erase(it) : std::next(it);
        }
        for (auto it = exchanged_.begin(); it != exchanged_.end();) {
            it = std::memcmp(&it->first, &key, sizeof(key)) == 0 ? exchanged_.erase(it) : std::next(it);
        }
        return;
    }
    if (topic == nullptr || (endpointMask(topic, writer) & (DDS_ENDPOINT_TRUST_MASK_PAYLOAD_PROTECTED |
                                                            DDS_ENDPOINT_TRUST_MASK_SUBMESSAGE_PROTECTED)) == 0) {
        return;
    }
    localInfo_[key] = EndpointInfo {topic, writer,
                                    (pluginMasks_[writer ? 1 : 0][topic] & kSubmessageOriginAuthenticated) != 0};
    (void) localEndpoint(*guid, writer);
}

void TrustEngine::endpointMatched(const DAVEGuid *local, bool writer, const DAVEGuid *remote, bool matched)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const Pair pair {keyOf(*local), keyOf(*remote)};
    auto info = localInfo_.find(pair.first);
    if (!matched) {
        unmatch(pair);
        return;
    }
    if (info == localInfo_.end() || info->second.writer != writer || !matched_.insert(pair).second) {
        return;  // nothing protected, or gone meanwhile, or known
    }
    /* Sent at the next tick: this may run on the creating thread, which may hold the library's
     * locks. */
    if (pending_.size() < 4096) {
        pending_.push_back(pair);
    }
    auto early = earlyEndpointTokens_.find(pair);
    if (early != earlyEndpointTokens_.end()) {
        const Bytes bytes = std::move(early->second);
        earlyEndpointTokens_.erase(early);
        auto peer = peers_.find(PrefixKey {{pair.second.w[0], pair.second.w[1], pair.second.w[2]}});
        if (peer != peers_.end() && peer->second.state == PeerState::Authenticated) {
            applyTokens(peer->second, bytes.data(), bytes.size());
        }
    }
}

void TrustEngine::unmatch(const Pair &pair)
{
    earlyEndpointTokens_.erase(pair);
    exchanged_.erase(pair);
    pending_.erase(std::remove(pending_.begin(), pending_.end(), pair), pending_.end());
    if (matched_.erase(pair) == 0) {
        return;
    }
    const bool stillMatched = std::any_of(matched_.begin(), matched_.end(), [&](const Pair &p) {
        return p.second == pair.second;
    });
    auto handle = remoteWriters_.find(pair.second);
    if (!stillMatched && handle != remoteWriters_.end()) {
        auto remote = remoteInfo_.find(pair.second);
        const bool writer = remote != remoteInfo_.end() && remote->second.writer;
        (void) (writer ? DDS_DomainParticipantTrustPlugins_forwardUnregisterDataWriter(core_, handle->second, worker())
                       : DDS_DomainParticipantTrustPlugins_forwardUnregisterDataReader(core_, handle->second,
                                                                                      worker()));
        remoteWriters_.erase(handle);
    }
}

DAVEGuid TrustEngine::volatileGuid(bool writer)
{
    DAVEGuid guid {};
    DAVEParticipant_getGuid(core_, &guid);
    guid.value[3] = writer ? kVolatileSecureWriterId : kVolatileSecureReaderId;
    return guid;
}

void TrustEngine::registerVolatile(Peer &peer)
{
    if (!volatileProtected_ || peer.crypto == 0) {
        return;
    }
    const DDS_TrustPluginHandle writer = localEndpoint(volatileGuid(true), true);
    const DDS_TrustPluginHandle reader = localEndpoint(volatileGuid(false), false);
    if (peer.volatileReader == 0 && writer != 0) {
        peer.volatileReader = DDS_DomainParticipantTrustPlugins_forwardRegisterMatchedRemoteEndpoint(
                core_, 1, writer, peer.crypto, peer.secret, worker());
    }
    if (peer.volatileWriter == 0 && reader != 0) {
        peer.volatileWriter = DDS_DomainParticipantTrustPlugins_forwardRegisterMatchedRemoteEndpoint(
                core_, 2, reader, peer.crypto, peer.secret, worker());
    }
}

int TrustEngine::protectsVolatileChannel()
{
    const DDS_TrustInterceptorPlugin &I = state_->plugins.suite->interceptor;
    if (I.transform_outgoing_datawriter_submessage == nullptr || I.transform_outgoing_datareader_submessage == nullptr ||
        I.transform_incoming_datawriter_submessage == nullptr || I.transform_incoming_datareader_submessage == nullptr ||
        I.preprocess_interceptor_submsg == nullptr || I.register_matched_remote_datawriter == nullptr ||
        I.register_matched_remote_datareader == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    volatileProtected_ = localEndpoint(volatileGuid(true), true) != 0 && localEndpoint(volatileGuid(false), false) != 0;
    return volatileProtected_ ? 1 : 0;
}

bool TrustEngine::receiversOf(const DAVEGuid &endpoint, bool writer, const DAVEGuid &remote,
                              std::vector<DDS_TrustPluginHandle> *out)
{
    const GuidKey key = keyOf(endpoint);
    if (endpoint.value[3] == (writer ? kVolatileSecureWriterId : kVolatileSecureReaderId)) {
        /* One peer's reader (writer), under the key its shared secret gives. */
        auto peer = peers_.find(PrefixKey {{remote.value[0], remote.value[1], remote.value[2]}});
        const DDS_TrustPluginHandle h = peer == peers_.end() || peer->second.state != PeerState::Authenticated
                                                ? 0
                                                : writer ? peer->second.volatileReader : peer->second.volatileWriter;
        if (h != 0) {
            out->push_back(h);
        }
        return h != 0;
    }
    auto info = localInfo_.find(key);
    if (info == localInfo_.end() || !info->second.origin) {
        return true;  // no MAC per receiver asked
    }
    const bool anyParticipant = remote.value[0] == 0 && remote.value[1] == 0 && remote.value[2] == 0;
    for (auto it = matched_.lower_bound(Pair {key, GuidKey {}}); it != matched_.end(); ++it) {
        if (!(it->first == key)) {
            break;
        }
        const GuidKey &r = it->second;
        if ((!anyParticipant && (r.w[0] != remote.value[0] || r.w[1] != remote.value[1] || r.w[2] != remote.value[2])) ||
            (remote.value[3] != 0 && r.w[3] != remote.value[3])) {
            continue;
        }
        auto handle = remoteWriters_.find(r);
        if (handle != remoteWriters_.end()) {
            out->push_back(handle->second);
        }
    }
    return true;
}

/* Under the lock: sends a local endpoint's tokens to a remote one (once); false when its
 * participant is not authenticated yet. */
bool TrustEngine::exchange(const Pair &pair, std::vector<Outgoing> &sends)
{
    if (exchanged_.count(pair) != 0 || matched_.count(pair) == 0) {
        return true;  // sent, or not matched (any more)
    }
    auto local = localInfo_.find(pair.first);
    auto remote = remoteInfo_.find(pair.second);
    if (local == localInfo_.end() || remote == remoteInfo_.end()) {
        return true;  // one of them is gone: nothing to send
    }
    const DAVEGuid localGuid {{pair.first.w[0], pair.first.w[1], pair.first.w[2], pair.first.w[3]}};
    const DAVEGuid remoteGuid {{pair.second.w[0], pair.second.w[1], pair.second.w[2], pair.second.w[3]}};
    auto peer = peers_.find(PrefixKey {{remoteGuid.value[0], remoteGuid.value[1], remoteGuid.value[2]}});
    if (peer == peers_.end() || peer->second.state != PeerState::Authenticated || peer->second.crypto == 0) {
        return false;
    }
    const DDS_TrustPluginHandle localHandle = localEndpoint(localGuid, local->second.writer);
    const DDS_TrustPluginHandle remoteHandle = remoteEndpointHandle(remoteGuid, remote->second.writer, localHandle);
    if (localHandle == 0 || remoteHandle == 0) {
        return true;  // logged by the forwarders; not tried again
    }
    const DDS_Long kind = local->second.writer ? DDS_TRUST_MESSAGE_KIND_DATAWRITER_CRYPTO_TOKENS
                                               : DDS_TRUST_MESSAGE_KIND_DATAREADER_CRYPTO_TOKENS;
    auto *channel = static_cast<DDS_DomainParticipantTrustPluginsChannel *>(participant_->secure_channel);
    DDS_ParticipantGenericMessage *tokens =
            DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_get_sampleI(channel, kind, worker());
    if (tokens == nullptr) {
        return false;
    }
    exchanged_.insert(pair);
    if (DDS_DomainParticipantTrustPlugins_forwardAssertLocalEndpointInterceptorState(
                core_, tokens, localHandle, remoteHandle, &localGuid, &remoteGuid, worker())) {
        sends.push_back(Outgoing {DAVE_SECURE_CHANNEL_VOLATILE_SECURE,
                                  DAVEGuidPrefix {remoteGuid.value[0], remoteGuid.value[1], remoteGuid.value[2]},
                                  take(tokens, kind)});
    } else {
        (void) take(tokens, kind);
    }
    return true;
}

/* Under the lock: a remote writer's (reader's) tokens for one of our readers (writers). */
void TrustEngine::applyEndpointTokens(Peer &peer, const ReceivedMessage &in, bool writer, const uint8_t *payload,
                                      size_t size)
{
    DAVEGuid remote {};
    DAVEGuid local {};
    DDS_GUID_copy_to_pres_guid(&in.message.source_endpoint_key, &remote);
    DDS_GUID_copy_to_pres_guid(&in.message.destination_endpoint_key, &local);
    DAVEGuid self {};
    DAVEParticipant_getGuid(core_, &self);
    /* Only for this participant's endpoints, from the peer's own. */
    if (remote.value[0] != peer.prefix[0] || remote.value[1] != peer.prefix[1] || remote.value[2] != peer.prefix[2] ||
        local.value[0] != self.value[0] || local.value[1] != self.value[1] || local.value[2] != self.value[2] ||
        localInfo_.count(keyOf(local)) == 0 || localInfo_[keyOf(local)].writer == writer) {
        return;
    }
    /* Only for a pair discovery matched here too; until then they wait (the peer matched first). */
    const Pair pair {keyOf(local), keyOf(remote)};
    if (matched_.count(pair) == 0) {
        if (earlyEndpointTokens_.size() < 4096) {
            earlyEndpointTokens_[pair].assign(payload, payload + size);
        }
        return;
    }
    const DDS_TrustPluginHandle localHandle = localEndpoint(local, !writer);
    const DDS_TrustPluginHandle remoteHandle = remoteEndpointHandle(remote, writer, localHandle);
    if (localHandle == 0 || remoteHandle == 0) {
        return;
    }
    (void) (writer ? DDS_DomainParticipantTrustPlugins_forwardSetRemoteDataWriterInterceptorState(
                             core_, remoteHandle, localHandle, &in.message, worker())
                   : DDS_DomainParticipantTrustPlugins_forwardSetRemoteDataReaderInterceptorState(
                             core_, remoteHandle, localHandle, &in.message, worker()));
}

/* Under the lock: the endpoint attributes (core mask) of a local writer or reader of the topic. */
uint32_t TrustEngine::endpointMask(const char *topic, bool writer)
{
    auto &known = topicMasks_[writer ? 1 : 0];
    auto found = known.find(topic);
    if (found != known.end()) {
        return found->second;
    }
    DDS_EndpointTrustCoreAttributes attributes;
    std::memset(&attributes, 0, sizeof(attributes));
    const DDS_UnsignedLong *algorithms = &state_->record.algorithm_info[DDS_PARTICIPANT_TRUST_ALGORITHM_INTERCEPTOR_INDEX];
    uint32_t mask = 0;
    if (DDS_DomainParticipantTrustPlugins_forwardGetEndpointAttributes(core_, &attributes, algorithms,
                                                                      state_->handles.permissions, topic,
                                                                      writer ? 0x00000002u : 0x00000007u, worker())) {
        mask = attributes.mask;
        pluginMasks_[writer ? 1 : 0][topic] = attributes.plugin_endpoint_attributes;
        DDS_DomainParticipantTrustPlugins_forwardReturnEndpointAttributes(core_, &attributes, writer ? 2 : 1,
                                                                         worker());
    }
    known[topic] = mask;
    return mask;
}

int TrustEngine::protectsPayload(const char *topic, bool writer)
{
    if (topic == nullptr || topic[0] == '\0') {
        return 0;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    return (endpointMask(topic, writer) & DDS_ENDPOINT_TRUST_MASK_PAYLOAD_PROTECTED) != 0 ? 1 : 0;
}

int TrustEngine::protectsSubmessages(const char *topic, bool writer)
{
    if (topic == nullptr || topic[0] == '\0') {
        return 0;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    return (endpointMask(topic, writer) & DDS_ENDPOINT_TRUST_MASK_SUBMESSAGE_PROTECTED) != 0 ? 1 : 0;
}

int TrustEngine::protectsMessages() const
{
    return (state_->record.attributes_mask & DDS_PARTICIPANT_TRUST_MASK_RTPS_PROTECTED) != 0 ? 1 : 0;
}

/* Under the lock: the crypto handle of the participant that sent what arrived from `source`:
 * this participant's own (it reaches its own readers through the transports too), or an
 * authenticated peer's; 0 for anyone else. */
DDS_TrustPluginHandle TrustEngine::senderCrypto(const DAVEGuidPrefix &source)
{
    DAVEGuid self {};
    DAVEParticipant_getGuid(core_, &self);
    if (self.value[0] == source.hostId && self.value[1] == source.appId && self.value[2] == source.instanceId) {
        return state_->handles.crypto;
    }
    auto it = peers_.find(keyOf(source));
    return it != peers_.end() && it->second.state == PeerState::Authenticated ? it->second.crypto : 0;
}

size_t TrustEngine::protectionOverhead()
{
    /* The bounds the local state took from the plug-ins or the properties. */
    const DDS_Long bound = std::max(state_->overheads.submessage, state_->overheads.rtps_message);
    return bound > 0 ? static_cast<size_t>(bound) : 0;
}

int TrustEngine::encodeMessage(const uint8_t *in, size_t inSize, uint8_t *out, size_t capacity, size_t *outSize)
{
    if (inSize > 0xffffffffu || capacity > 0xffffffffu) {
        return 0;
    }
    std::vector<DDS_TrustPluginHandle> receivers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto &[key, peer] : peers_) {
            if (peer.state == PeerState::Authenticated && peer.crypto != 0) {
                receivers.push_back(peer.crypto);
            }
        }
    }
    DDS_TrustPluginHandle local = state_->handles.crypto;
    const DDS_TrustBuffer plain {const_cast<DDS_Octet *>(in), static_cast<DDS_UnsignedLong>(inSize),
                                 static_cast<DDS_UnsignedLong>(inSize)};
    DDS_TrustBuffer sealed {out, 0, static_cast<DDS_UnsignedLong>(capacity)};
    if (!DDS_DomainParticipantTrustPlugins_forwardTransformOutgoingRtpsMessage(
                core_, &sealed, const_cast<DDS_TrustBuffer *>(&plain), static_cast<DDS_Long>(receivers.size()),
                receivers.data(), &local, DDS_BOOLEAN_FALSE, worker())) {
        return 0;
    }
    *outSize = sealed.length;
    return 1;
}

int TrustEngine::decodeMessage(const DAVEGuidPrefix *source, const uint8_t *in, size_t inSize, uint8_t *out,
                               size_t capacity, size_t *outSize)
{
    DDS_TrustPluginHandle remote = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        remote = senderCrypto(*source);
    }
    if (remote == 0 || inSize > 0xffffffffu || capacity > 0xffffffffu) {
        return failed();  // from a participant that has no keys here: it cannot be verified
    }
    DDS_TrustPluginHandle local = state_->handles.crypto;
    const DDS_TrustBuffer sealed {const_cast<DDS_Octet *>(in), static_cast<DDS_UnsignedLong>(inSize),
                                  static_cast<DDS_UnsignedLong>(inSize)};
    DDS_TrustBuffer plain {out, 0, static_cast<DDS_UnsignedLong>(capacity)};
    if (!DDS_DomainParticipantTrustPlugins_forwardTransformIncomingRtpsMessage(
                core_, &plain, const_cast<DDS_TrustBuffer *>(&sealed), &local, &remote, worker())) {
        return failed();
    }
    *outSize = plain.length;
    return 1;
}

int TrustEngine::encodeSubmessage(const DAVEGuid *endpoint, bool writer, const DAVEGuid *remote, const uint8_t *in,
                                  size_t inSize, uint8_t *out, size_t capacity, size_t *outSize)
{
    DDS_TrustPluginHandle h = 0;
    std::vector<DDS_TrustPluginHandle> receivers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        h = localEndpoint(*endpoint, writer);
        if (h != 0 && !receiversOf(*endpoint, writer, *remote, &receivers)) {
            return 0;  // a volatile secure submessage for a peer without its keys
        }
    }
    if (h == 0 || inSize > 0xffffffffu || capacity > 0xffffffffu) {
        return 0;
    }
    const auto count = static_cast<DDS_Long>(receivers.size());
    void *list = receivers.empty() ? nullptr : receivers.data();
    const DDS_TrustBuffer plain {const_cast<DDS_Octet *>(in), static_cast<DDS_UnsignedLong>(inSize),
                                 static_cast<DDS_UnsignedLong>(inSize)};
    DDS_TrustBuffer secure {out, 0, static_cast<DDS_UnsignedLong>(capacity)};
    const DDS_Boolean ok =
            writer ? DDS_DomainParticipantTrustPlugins_forwardTransformOutgoingDataWriterSubmessage(
                             core_, &secure, const_cast<DDS_TrustBuffer *>(&plain), count, list, &h, worker())
                   : DDS_DomainParticipantTrustPlugins_forwardTransformOutgoingDataReaderSubmessage(
                             core_, &secure, const_cast<DDS_TrustBuffer *>(&plain), count, list, &h, worker());
    if (!ok) {
        return 0;
    }
    *outSize = secure.length;
    return 1;
}

int TrustEngine::decodeSubmessage(const DAVEGuidPrefix *source, const uint8_t *in, size_t inSize, uint8_t *out,
                                  size_t capacity, size_t *outSize)
{
    DDS_TrustPluginHandle remote = 0;
    bool handshaking = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        remote = senderCrypto(*source);
        auto peer = peers_.find(keyOf(*source));
        handshaking = peer != peers_.end() && (peer->second.state == PeerState::WaitingRequest ||
                                               peer->second.state == PeerState::WaitingMessage);
    }
    if (remote == 0 && handshaking) {
        return 0;  // a peer that let us in first: not yet to be verified here (it is repaired)
    }
    if (remote == 0 || inSize > 0xffffffffu || capacity > 0xffffffffu) {
        return failed();
    }
    DDS_TrustPluginHandle local = state_->handles.crypto;
    const DDS_TrustBuffer secure {const_cast<DDS_Octet *>(in), static_cast<DDS_UnsignedLong>(inSize),
                                  static_cast<DDS_UnsignedLong>(inSize)};
    DDS_TrustBuffer plain {out, 0, static_cast<DDS_UnsignedLong>(capacity)};
    /* Whose submessage it is, and the crypto handles it opens with. */
    DDS_Long category = 0;
    DDS_TrustPluginHandle remoteEndpoint = 0;
    DDS_TrustPluginHandle localEndpoint = 0;
    if (!DDS_DomainParticipantTrustPlugins_forwardPreprocessInterceptorSubmsg(
                core_, &category, &remoteEndpoint, &localEndpoint, const_cast<DDS_TrustBuffer *>(&secure), &local,
                &remote, worker())) {
        return failed();
    }
    const DDS_Boolean ok =
            category == DDS_TRUST_CORE_SUBMESSAGE_CATEGORY_DATAWRITER
                    ? DDS_DomainParticipantTrustPlugins_forwardTransformIncomingDataWriterSubmessage(
                              core_, &plain, const_cast<DDS_TrustBuffer *>(&secure), &localEndpoint, &remoteEndpoint,
                              worker())
                    : DDS_DomainParticipantTrustPlugins_forwardTransformIncomingDataReaderSubmessage(
                              core_, &plain, const_cast<DDS_TrustBuffer *>(&secure), &localEndpoint, &remoteEndpoint,
                              worker());
    if (!ok) {
        return failed();
    }
    *outSize = plain.length;
    return 1;
}

/* Under the lock: a local writer's or reader's crypto handle, registered on first use. */
DDS_TrustPluginHandle TrustEngine::localEndpoint(const DAVEGuid &guid, bool writer)
{
    auto found = localEndpoints_.find(keyOf(guid));
    if (found != localEndpoints_.end()) {
        return found->second;
    }
    DDS_EndpointTrustCoreAttributes attributes;
    std::memset(&attributes, 0, sizeof(attributes));
    attributes.mask = DDS_ENDPOINT_TRUST_MASK_VALID | DDS_ENDPOINT_TRUST_MASK_PAYLOAD_PROTECTED |
                      DDS_ENDPOINT_TRUST_MASK_SUBMESSAGE_PROTECTED;
    if (const DDS_UnsignedLong builtin = builtinSecureAttributes(guid.value[3]); builtin != 0) {
        attributes.mask = builtin;
    }
    DDS_UnsignedLong algorithms[2] = {0, 0};
    const DDS_TrustPluginHandle h =
            writer ? DDS_DomainParticipantTrustPlugins_forwardRegisterLocalDataWriter(
                             core_, algorithms, state_->handles.crypto, nullptr, &attributes, &guid, worker())
                   : DDS_DomainParticipantTrustPlugins_forwardRegisterLocalDataReader(
                             core_, algorithms, state_->handles.crypto, nullptr, &attributes, &guid, worker());
    if (h != 0) {
        localEndpoints_[keyOf(guid)] = h;
    }
    return h;
}

/* Under the lock: a remote writer's (reader's) crypto handle, registered with its participant's
 * keys (and the local endpoint it was first matched with). */
DDS_TrustPluginHandle TrustEngine::remoteEndpointHandle(const DAVEGuid &guid, bool writer, DDS_TrustPluginHandle local)
{
    auto found = remoteWriters_.find(keyOf(guid));
    if (found != remoteWriters_.end()) {
        return found->second;
    }
    auto peer = peers_.find(PrefixKey {{guid.value[0], guid.value[1], guid.value[2]}});
    if (peer == peers_.end() || peer->second.state != PeerState::Authenticated || peer->second.crypto == 0) {
        return 0;
    }
    /* The shared secret is for the volatile secure channel's endpoints alone. */
    const DDS_TrustPluginHandle h = DDS_DomainParticipantTrustPlugins_forwardRegisterMatchedRemoteEndpoint(
            core_, writer ? 2 : 1, local, peer->second.crypto, DDS_TRUST_PLUGIN_HANDLE_NIL, worker());
    if (h != 0) {
        remoteWriters_[keyOf(guid)] = h;
    }
    return h;
}

size_t TrustEngine::encodedSizeMax(size_t size)
{
    if (size > 0x7fff0000u) {
        return 0;
    }
    const DDS_Long n = DDS_DomainParticipantTrustPlugins_forwardGetTransformedOutgoingSerializedSampleSize(
            core_, static_cast<DDS_Long>(size));
    return n > 0 ? static_cast<size_t>(n) : 0;
}

int TrustEngine::encode(const DAVEGuid *writer, const uint8_t *in, size_t inSize, uint8_t *out, size_t capacity,
                        size_t *outSize)
{
    DDS_TrustPluginHandle h = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        h = localEndpoint(*writer, true);
    }
    if (h == 0 || inSize > 0xffffffffu || capacity > 0xffffffffu) {
        return 0;
    }
    const DDS_TrustBuffer source {const_cast<DDS_Octet *>(in), static_cast<DDS_UnsignedLong>(inSize),
                                  static_cast<DDS_UnsignedLong>(inSize)};
    DDS_TrustBuffer sealed {out, 0, static_cast<DDS_UnsignedLong>(capacity)};
    if (!DDS_DomainParticipantTrustPlugins_forwardTransformOutgoingSerializedData(core_, &sealed, &source, 0, h,
                                                                                 worker())) {
        return 0;
    }
    *outSize = sealed.length;
    return 1;
}

int TrustEngine::decode(const DAVEGuid *reader, const DAVEGuid *writer, const uint8_t *in, size_t inSize, uint8_t *out,
                        size_t capacity, size_t *outSize)
{
    DDS_TrustPluginHandle r = 0;
    DDS_TrustPluginHandle w = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        r = localEndpoint(*reader, false);
        DAVEGuid self {};
        DAVEParticipant_getGuid(core_, &self);
        const bool local = self.value[0] == writer->value[0] && self.value[1] == writer->value[1] &&
                           self.value[2] == writer->value[2];
        w = local ? localEndpoint(*writer, true) : remoteWriter(*writer);
    }
    bool ok = r != 0 && w != 0 && inSize <= 0xffffffffu && capacity <= 0xffffffffu;
    if (ok) {
        const DDS_TrustBuffer source {const_cast<DDS_Octet *>(in), static_cast<DDS_UnsignedLong>(inSize),
                                      static_cast<DDS_UnsignedLong>(inSize)};
        DDS_TrustBuffer plain {out, 0, static_cast<DDS_UnsignedLong>(capacity)};
        ok = DDS_DomainParticipantTrustPlugins_forwardTransformIncomingSerializedData(core_, &plain, &source, r, w,
                                                                                     worker()) != 0;
        *outSize = plain.length;
    }
    if (!ok) {
        failures_.fetch_add(1);
    }
    return ok ? 1 : 0;
}

bool TrustEngine::reviseKeys()
{
    std::vector<Outgoing> sends;
    std::vector<DAVEGuidPrefix> admit;
    bool ok = true;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        DDS_UnsignedLong revision = 0;
        DDS_ParticipantGenericMessage *latest = nullptr;
        DDS_ParticipantGenericMessage *all = nullptr;
        ok = DDS_DomainParticipantTrustPlugins_forwardCreateLocalKeyRevision(core_, &revision, &latest, &all, 0,
                                                                            state_->handles.crypto, worker()) != 0;
        /* Revision tokens for everyone, when the plug-ins make them; and each peer's participant
         * tokens again (they hold every kept key, sealed for that peer), before the new key is used. */
        for (auto &[key, peer] : peers_) {
            if (!ok || peer.state != PeerState::Authenticated || peer.crypto == 0) {
                continue;
            }
            const DAVEGuidPrefix to {peer.prefix[0], peer.prefix[1], peer.prefix[2]};
            if (latest != nullptr) {
                auto *channel = static_cast<DDS_DomainParticipantTrustPluginsChannel *>(participant_->secure_channel);
                const DDS_DomainParticipantTrustPluginsChannelSampleSource record = {channel, latest, nullptr};
                DDS_ParticipantGenericMessage *copy = DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_get_sample(
                        DDS_TRUST_MESSAGE_KIND_KEY_REVISION_LATEST, &record, worker());
                if (copy != nullptr) {
                    copy->message_class_id = const_cast<char *>("dds.sec.key_revision_tokens");
                    const DAVEGuid dest {{peer.prefix[0], peer.prefix[1], peer.prefix[2], kParticipantEntityId}};
                    DDS_GUID_copy_from_pres_guid(&copy->destination_participant_key, &dest);
                    sends.push_back(Outgoing {DAVE_SECURE_CHANNEL_VOLATILE_SECURE, to,
                                              take(copy, DDS_TRUST_MESSAGE_KIND_KEY_REVISION_LATEST)});
                }
            }
            DDS_ParticipantGenericMessage *tokens =
                    DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_get_sampleI(
                            static_cast<DDS_DomainParticipantTrustPluginsChannel *>(participant_->secure_channel),
                            DDS_TRUST_MESSAGE_KIND_PARTICIPANT_CRYPTO_TOKENS, worker());
            const DAVEGuid remoteCore {{peer.prefix[0], peer.prefix[1], peer.prefix[2], kParticipantEntityId}};
            DDS_GUID_t remote;
            DDS_GUID_copy_from_pres_guid(&remote, &remoteCore);
            if (tokens != nullptr &&
                DDS_DomainParticipantTrustPluginsForwarderHelper_populateInterceptorStateSample(tokens, core_, &remote,
                                                                                               worker())) {
                tokens->message_class_id = const_cast<char *>("dds.sec.participant_crypto_tokens");
                DDS_DomainParticipantTrustPlugins *plugins = &state_->plugins;
                DDS_TrustInterceptorPlugin *I = &plugins->suite->interceptor;
                DDS_TrustPluginException ex = DDS_TRUST_PLUGIN_EXCEPTION_INITIALIZER;
                if (I->create_local_participant_interceptor_state(I, &tokens->message_data, state_->handles.crypto,
                                                                  peer.crypto, &ex)) {
                    sends.push_back(Outgoing {DAVE_SECURE_CHANNEL_VOLATILE_SECURE, to,
                                              take(tokens, DDS_TRUST_MESSAGE_KIND_PARTICIPANT_CRYPTO_TOKENS)});
                }
            }
            if (tokens != nullptr) {
                (void) take(tokens, DDS_TRUST_MESSAGE_KIND_PARTICIPANT_CRYPTO_TOKENS);
            }
        }
        if (latest != nullptr) {
            (void) take(latest, DDS_TRUST_MESSAGE_KIND_KEY_REVISION_LATEST);
        }
        if (all != nullptr) {
            (void) take(all, DDS_TRUST_MESSAGE_KIND_KEY_REVISION_ALL);
        }
        if (ok) {
            ok = DDS_DomainParticipantTrustPlugins_forwardActivateLocalKeyRevision(core_, state_->handles.crypto,
                                                                                  revision, worker()) != 0;
        }
    }
    /* The tokens go out before the next write can use the new key; a peer takes them in order on
     * the reliable channel, and keeps every earlier key for what is still on its way. */
    flush(sends, admit);
    return ok;
}

/* Under the lock, once the peer is authenticated: the builtin secure endpoints whose
 * submessages this participant protects are registered with the crypto plug-in (each local one
 * with the participant's crypto handle, the peer's counterparts with its crypto handle and the
 * shared secret); their keys are the participants' own, from the participant crypto tokens. */
void TrustEngine::registerBuiltinSecureEndpoints(const Peer &peer)
{
    const DDS_UnsignedLong attributes = state_->record.attributes_mask;
    const struct {
        DDS_UnsignedLong flag;
        DDS_UnsignedLong writer;
        DDS_UnsignedLong reader;
    } channels[] = {
            {DDS_PARTICIPANT_TRUST_MASK_DISCOVERY_PROTECTED, 0xff0003c2u, 0xff0003c7u},
            {DDS_PARTICIPANT_TRUST_MASK_DISCOVERY_PROTECTED, 0xff0004c2u, 0xff0004c7u},
            {DDS_PARTICIPANT_TRUST_MASK_LIVELINESS_PROTECTED, 0xff0200c2u, 0xff0200c7u},
    };
    DAVEGuid self {};
    DAVEParticipant_getGuid(core_, &self);
    for (const auto &channel : channels) {
        if ((attributes & channel.flag) == 0) {
            continue;
        }
        for (const bool localWriter : {true, false}) {
            const DAVEGuid local {{self.value[0], self.value[1], self.value[2],
                                   localWriter ? channel.writer : channel.reader}};
            const DAVEGuid remote {{peer.prefix[0], peer.prefix[1], peer.prefix[2],
                                    localWriter ? channel.reader : channel.writer}};
            const DDS_TrustPluginHandle handle = localEndpoint(local, localWriter);
            if (handle != 0) {
                (void) remoteEndpointHandle(remote, !localWriter, handle);
            }
        }
    }
}

// ---- The table handed to the core ----------------------------------------------------------------

TrustEngine *engineOf(void *context) { return static_cast<TrustEngine *>(context); }

const DAVESecurityHooks kHooks = {
        nullptr,
        [](void *c, const DAVEGuidPrefix *p, const uint8_t *it, size_t is, const uint8_t *pt, size_t ps) {
            return engineOf(c)->participantDiscovered(p, it, is, pt, ps);
        },
        [](void *c, const DAVEGuidPrefix *p) { engineOf(c)->participantLost(p); },
        [](void *c, int32_t channel, const DAVEGuidPrefix *p, const uint8_t *d, size_t n) {
            engineOf(c)->message(channel, p, d, n);
        },
        [](void *c, const DAVEGuidPrefix *p, int32_t writer, const void *record) {
            return engineOf(c)->remoteEndpoint(p, writer != 0, record);
        },
        [](void *c) { engineOf(c)->tick(); },
        [](void *c, const char *topic, int32_t writer) { return engineOf(c)->protectsPayload(topic, writer != 0); },
        [](void *c, const DAVEGuid *w, const uint8_t *in, size_t n, uint8_t *out, size_t cap, size_t *size) {
            return engineOf(c)->encode(w, in, n, out, cap, size);
        },
        [](void *c, size_t n) { return engineOf(c)->encodedSizeMax(n); },
        [](void *c, const DAVEGuid *r, const DAVEGuid *w, const uint8_t *in, size_t n, uint8_t *out, size_t cap,
           size_t *size) { return engineOf(c)->decode(r, w, in, n, out, cap, size); },
        nullptr,
        0,
        nullptr,
        0,
        {0, 0},
        [](void *c) { return engineOf(c)->protectsMessages(); },
        [](void *c, const uint8_t *in, size_t n, uint8_t *out, size_t cap, size_t *size) {
            return engineOf(c)->encodeMessage(in, n, out, cap, size);
        },
        [](void *c, const DAVEGuidPrefix *p, const uint8_t *in, size_t n, uint8_t *out, size_t cap, size_t *size) {
            return engineOf(c)->decodeMessage(p, in, n, out, cap, size);
        },
        [](void *c, const char *topic, int32_t writer) { return engineOf(c)->protectsSubmessages(topic, writer != 0); },
        [](void *c, const DAVEGuid *e, int32_t writer, const DAVEGuid *r, const uint8_t *in, size_t n, uint8_t *out,
           size_t cap, size_t *size) { return engineOf(c)->encodeSubmessage(e, writer != 0, r, in, n, out, cap, size); },
        [](void *c, const DAVEGuidPrefix *p, const uint8_t *in, size_t n, uint8_t *out, size_t cap, size_t *size) {
            return engineOf(c)->decodeSubmessage(p, in, n, out, cap, size);
        },
        0,
        [](void *c, const DAVEGuid *g, const char *topic, int32_t writer, int32_t created) {
            engineOf(c)->localEndpointEvent(g, topic, writer != 0, created != 0);
        },
        [](void *c, const char *topic, int32_t writer) { return engineOf(c)->endpointAttributes(topic, writer != 0); },
        [](void *c) { return engineOf(c)->protectsVolatileChannel(); },
        [](void *c, const DAVEGuid *l, int32_t writer, const DAVEGuid *r, int32_t matched) {
            engineOf(c)->endpointMatched(l, writer != 0, r, matched != 0);
        },
        [](void *c, const DAVEGuidPrefix *p) { engineOf(c)->participantAnnouncedAgain(p); }};

}  // namespace

extern "C" {

void *DDS_DomainParticipantTrustEngine_attachI(DDS_DomainParticipant *participant, DAVEParticipant *core,
                                              ZIZOWorker *worker)
{
    auto *state = participant != nullptr ? static_cast<DDS_DomainParticipantTrustState *>(participant->trust_plugins)
                                         : nullptr;
    if (state == nullptr || core == nullptr) {
        return nullptr;
    }
    auto *engine = new (std::nothrow) TrustEngine(participant, core, state);
    if (engine == nullptr) {
        return nullptr;
    }
    const Bytes identity = encodeToken(state->tokens.identity_token);
    const Bytes permissions = encodeToken(state->tokens.permissions_token);
    DAVESecurityHooks hooks = kHooks;
    hooks.context = engine;
    hooks.identityToken = identity.data();
    hooks.identityTokenSize = identity.size();
    hooks.permissionsToken = permissions.data();
    hooks.permissionsTokenSize = permissions.size();
    hooks.securityInfo[0] = state->record.attributes_mask;
    hooks.securityInfo[1] = state->record.plugin_participant_attributes;
    hooks.protectionOverhead = engine->protectionOverhead();
    if (!DAVEParticipant_setSecurityHooks(core, &hooks, worker)) {
        delete engine;
        return nullptr;
    }
    return engine;
}

void DDS_DomainParticipantTrustEngine_detachI(void *engine)
{
    delete static_cast<TrustEngine *>(engine);
}

DDS_Boolean DDS_DomainParticipantTrustEngine_reviseKeysI(void *engine)
{
    return engine != nullptr && static_cast<TrustEngine *>(engine)->reviseKeys() ? DDS_BOOLEAN_TRUE
                                                                               : DDS_BOOLEAN_FALSE;
}

DDS_UnsignedLongLong DDS_DomainParticipantTrustEngine_getVerificationFailuresI(const void *engine)
{
    return engine != nullptr ? static_cast<const TrustEngine *>(engine)->verificationFailures() : 0;
}

DDS_UnsignedLong DDS_DomainParticipantTrustEngine_getEndpointMaskI(void *engine, const char *topic_name,
                                                                  DDS_Boolean is_writer)
{
    return engine != nullptr ? static_cast<TrustEngine *>(engine)->endpointAttributes(topic_name, is_writer != 0) : 0;
}

}  // extern "C"
