#include "rtps/discovery/disc_typelookup.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

#include "cdr/cdr_md5.h"
#include "cdr/cdr_typeobject.h"
#include "rtps/discovery/disc_sedp.h"
#include "rtps/discovery/disc_xcdr2.h"
#include "event/event_thread.h"
#include "log/log_rtps.h"

namespace vox::disc {

using rtps::ByteReader;
using rtps::ByteWriter;
using rtps::Guid;
using rtps::GuidPrefix;
using xcdr2::kIdMask;
using xcdr2::openDelimited;

namespace {

/* Member ids of the mutable structures: the hashes of the member names. */
constexpr uint32_t kTypeIdsMember = 0x0c536065;      // "type_ids": getTypes_In, getTypeDependencies_In
constexpr uint32_t kContinuationMember = 0x0508e3d2; // "continuation_point"
constexpr uint32_t kTypesMember = 0x02804ad1;        // "types": getTypes_Out
constexpr uint32_t kCompleteToMinimalMember = 0x0b8e6577;  // "complete_to_minimal"
constexpr uint32_t kDependentIdsMember = 0x0ba4dfc9;  // "dependent_typeids": getTypeDependencies_Out
/* Length code: the member's size is 4 plus its own first word (a DHEADER or an octet count). */
constexpr uint32_t kLengthCodeFirstWord = 5;
/* A peer cannot make one reply carry more than this. */
constexpr std::size_t kMaxTypeObjectsPerReply = 1024;

/* ---- XCDR2 writing: delimited regions and mutable members ---- */

class Out {
public:
    explicit Out(bool little) : w_(&bytes_, little) {}
    ByteWriter &w() { return w_; }
    std::vector<uint8_t> &bytes() { return bytes_; }
    std::size_t begin() { return xcdr2::beginDelimited(w_); }
    void end(std::size_t at) { xcdr2::endDelimited(w_, at); }
    /* A member of a mutable type whose value starts with its own length word (a DHEADER or an
     * octet count): EMHEADER1 with the length code that reuses that word. */
    template <typename F>
    bool member(uint32_t id, bool mustUnderstand, F &&body)
    {
        w_.align(4);
        w_.u32((mustUnderstand ? xcdr2::kMustUnderstand : 0) | (kLengthCodeFirstWord << 28) | (id & kIdMask));
        return body();
    }
    /* A sequence of a non-primitive element: DHEADER, length, then each element as f writes it
     * (f returns false to refuse). */
    template <typename T, typename F>
    bool sequence(const std::vector<T> &items, F &&f)
    {
        const std::size_t at = begin();
        w_.u32(static_cast<uint32_t>(items.size()));
        for (const auto &item : items) {
            if (!f(item)) {
                return false;
            }
        }
        end(at);
        return true;
    }
    bool typeIds(const std::vector<TypeIdentifierBytes> &ids)
    {
        return sequence(ids, [&](const TypeIdentifierBytes &id) { return writeTypeIdentifier(w_, id); });
    }
    /* The continuation_point member: an octet sequence. */
    bool continuation(const std::vector<uint8_t> &v)
    {
        return member(kContinuationMember, false, [&] {
            w_.align(4);
            w_.u32(static_cast<uint32_t>(v.size()));
            w_.bytes(v.data(), v.size());
            return true;
        });
    }
    void sampleIdentity(const SampleIdentity &id)
    {
        w_.guidPrefix(id.writer.prefix);
        w_.entityId(id.writer.entityId);
        w_.sequenceNumber(id.sequenceNumber);
    }

private:
    std::vector<uint8_t> bytes_;
    ByteWriter w_;
};

std::vector<uint8_t> withEncapsulation(uint16_t kind, bool little, std::vector<uint8_t> body)
{
    if (little) {
        kind = static_cast<uint16_t>(kind | 1);
    }
    /* Padding to four octets, counted in the options' low bits. */
    const std::size_t pad = (4 - body.size() % 4) % 4;
    body.insert(body.end(), pad, 0);
    const uint8_t header[4] = {static_cast<uint8_t>(kind >> 8), static_cast<uint8_t>(kind), 0, static_cast<uint8_t>(pad)};
    body.insert(body.begin(), header, header + 4);
    return body;
}

/* ---- XCDR2 reading ---- */

/* A sequence of a non-primitive element: DHEADER and length; refused above max elements or more
 * than its bytes could hold. */
bool openSequence(ByteReader &r, std::size_t max, ByteReader *seq, uint32_t *count)
{
    if (!openDelimited(r, seq)) {
        return false;
    }
    *count = seq->u32();
    return seq->ok() && *count <= max && *count <= seq->remaining();
}

bool readTypeIds(ByteReader &r, std::vector<TypeIdentifierBytes> *out)
{
    ByteReader seq(nullptr, 0, r.littleEndian());
    uint32_t count = 0;
    if (!openSequence(r, kTypeLookupMaxIdentifiers, &seq, &count)) {
        return false;
    }
    out->clear();
    for (uint32_t i = 0; i < count; ++i) {
        TypeIdentifierBytes id;
        if (!readTypeIdentifier(seq, &id)) {
            return false;
        }
        out->push_back(std::move(id));
    }
    return true;
}

bool readOctets(ByteReader &r, std::size_t max, std::vector<uint8_t> *out)
{
    r.align(4);
    const uint32_t n = r.u32();
    if (!r.ok() || n > max || n > r.remaining()) {
        return false;
    }
    const uint8_t *p = r.bytes(n);
    out->assign(p, p + n);
    return true;
}

bool readSampleIdentity(ByteReader &r, SampleIdentity *id)
{
    id->writer.prefix = r.guidPrefix();
    id->writer.entityId = r.entityId();
    id->sequenceNumber = r.sequenceNumber();
    return r.ok();
}

/* The body of a payload after its encapsulation header, for an accepted set of kinds. */
bool openPayload(const uint8_t *payload, std::size_t size, ByteReader *body)
{
    if (payload == nullptr || size < 4) {
        return false;
    }
    const uint16_t kind = static_cast<uint16_t>((payload[0] << 8) | payload[1]);
    if (kind < kEncapsulationCdr2Be || kind > kEncapsulationPlCdr2Le) {
        return false;
    }
    *body = ByteReader(payload + 4, size - 4, (kind & 1) != 0);
    return true;
}

/* A mutable union on a long discriminator: DHEADER, the discriminator, then the selected
 * member's value. */
template <typename F>
bool readUnion(ByteReader &r, int32_t *discriminator, F &&f)
{
    ByteReader body(nullptr, 0, r.littleEndian());
    if (!openDelimited(r, &body)) {
        return false;
    }
    *discriminator = body.i32();
    return body.ok() && f(body);
}

template <typename F>
bool writeUnion(Out &o, int32_t discriminator, F &&body)
{
    const std::size_t at = o.begin();
    o.w().i32(discriminator);
    const bool ok = body();
    o.end(at);
    return ok;
}


}  // namespace

uint32_t typeLookupOperationId(const std::string &name)
{
    VOXCdrMD5Context md5;
    uint8_t digest[16];
    VOXCdrMD5_init(&md5);
    VOXCdrMD5_append(&md5, reinterpret_cast<const uint8_t *>(name.data()), static_cast<uint32_t>(name.size()));
    VOXCdrMD5_finish(&md5, digest);
    const uint32_t v = uint32_t{digest[0]} | (uint32_t{digest[1]} << 8) | (uint32_t{digest[2]} << 16) |
                       (uint32_t{digest[3]} << 24);
    return v & kIdMask;
}

std::vector<uint8_t> encodeTypeLookupRequest(const TypeLookupRequest &request, bool little)
{
    Out o(little);
    o.sampleIdentity(request.requestId);
    const std::string name = request.instanceName.substr(0, kTypeLookupMaxInstanceName);
    o.w().u32(static_cast<uint32_t>(name.size() + 1));
    o.w().bytes(name.c_str(), name.size() + 1);
    const bool ok = writeUnion(o, static_cast<int32_t>(request.operation), [&] {
        const std::size_t at = o.begin();
        bool inner = o.member(kTypeIdsMember, false, [&] { return o.typeIds(request.typeIds); });
        if (request.operation == kTypeLookupGetDependencies) {
            inner = inner && o.continuation(request.continuationPoint);
        }
        o.end(at);
        return inner;
    });
    return ok ? withEncapsulation(kEncapsulationCdr2Be, little, std::move(o.bytes())) : std::vector<uint8_t>{};
}

std::vector<uint8_t> encodeTypeLookupReply(const TypeLookupReply &reply, bool little)
{
    /* TypeObjects are carried as the little-endian bytes they hash as. */
    little = little || !reply.types.empty();
    Out o(little);
    o.sampleIdentity(reply.relatedRequestId);
    o.w().i32(reply.remoteException);
    const bool ok = writeUnion(o, static_cast<int32_t>(reply.operation), [&] {
        /* The result union: the ok case holds the operation's output structure. */
        return writeUnion(o, reply.returnCode, [&] {
            if (reply.returnCode != 0) {
                return true;
            }
            {
                const std::size_t out = o.begin();
                bool fine = true;
                if (reply.operation == kTypeLookupGetTypes) {
                    fine = o.member(kTypesMember, false, [&] {
                        return o.sequence(reply.types, [&](const TypeIdentifierTypeObjectPair &pair) {
                            if (!writeTypeIdentifier(o.w(), pair.typeId)) {
                                return false;
                            }
                            o.w().align(4);
                            o.w().bytes(pair.typeObject.data(), pair.typeObject.size());
                            return true;
                        });
                    });
                    fine = fine && o.member(kCompleteToMinimalMember, false, [&] {
                        return o.sequence(reply.completeToMinimal, [&](const TypeIdentifierPair &pair) {
                            return writeTypeIdentifier(o.w(), pair.first) && writeTypeIdentifier(o.w(), pair.second);
                        });
                    });
                } else {
                    fine = o.member(kDependentIdsMember, false, [&] {
                        return o.sequence(reply.dependentTypeIds, [&](const TypeIdentifierWithSize &dependent) {
                            const std::size_t item = o.begin();  // appendable
                            if (!writeTypeIdentifier(o.w(), dependent.typeId)) {
                                return false;
                            }
                            o.w().align(4);
                            o.w().u32(dependent.typeObjectSerializedSize);
                            o.end(item);
                            return true;
                        });
                    });
                    fine = fine && o.continuation(reply.continuationPoint);
                }
                o.end(out);
                return fine;
            }
        });
    });
    return ok ? withEncapsulation(kEncapsulationCdr2Be, little, std::move(o.bytes())) : std::vector<uint8_t>{};
}

bool decodeTypeLookupRequest(const uint8_t *payload, std::size_t size, TypeLookupRequest *out)
{
    ByteReader r(nullptr, 0, true);
    if (!openPayload(payload, size, &r)) {
        return false;
    }
    TypeLookupRequest result;
    if (!readSampleIdentity(r, &result.requestId)) {
        return false;
    }
    const uint32_t length = r.u32();
    if (!r.ok() || length == 0 || length > kTypeLookupMaxInstanceName + 1 || length > r.remaining()) {
        return false;
    }
    const uint8_t *name = r.bytes(length);
    if (name[length - 1] != 0) {
        return false;
    }
    result.instanceName.assign(reinterpret_cast<const char *>(name), length - 1);
    int32_t operation = 0;
    bool known = false;
    const bool ok = readUnion(r, &operation, [&](ByteReader &m) {
        const uint32_t op = static_cast<uint32_t>(operation);
        if (op != kTypeLookupGetTypes && op != kTypeLookupGetDependencies) {
            return false;
        }
        known = true;
        ByteReader body(nullptr, 0, m.littleEndian());
        if (!openDelimited(m, &body)) {
            return false;
        }
        bool haveIds = false;
        return xcdr2::readMembers(body, [&](uint32_t member, bool mustUnderstand, ByteReader &v) {
            if (member == kTypeIdsMember) {
                haveIds = true;
                return readTypeIds(v, &result.typeIds);
            }
            if (member == kContinuationMember && op == kTypeLookupGetDependencies) {
                return readOctets(v, kTypeLookupMaxContinuation, &result.continuationPoint);
            }
            return !mustUnderstand;
        }) && haveIds;
    });
    if (!ok || !known) {
        return false;
    }
    result.operation = static_cast<uint32_t>(operation);
    *out = std::move(result);
    return true;
}

bool decodeTypeLookupReply(const uint8_t *payload, std::size_t size, TypeLookupReply *out)
{
    ByteReader r(nullptr, 0, true);
    if (!openPayload(payload, size, &r)) {
        return false;
    }
    TypeLookupReply result;
    if (!readSampleIdentity(r, &result.relatedRequestId)) {
        return false;
    }
    result.remoteException = r.i32();
    if (!r.ok()) {
        return false;
    }
    int32_t operation = 0;
    bool known = false;
    const bool ok = readUnion(r, &operation, [&](ByteReader &m) {
        const uint32_t op = static_cast<uint32_t>(operation);
        if (op != kTypeLookupGetTypes && op != kTypeLookupGetDependencies) {
            return false;
        }
        known = true;
        int32_t code = 0;
        const bool fine = readUnion(m, &code, [&](ByteReader &v) {
            if (code != 0) {
                return true;  // no result
            }
            ByteReader body(nullptr, 0, v.littleEndian());
            if (!openDelimited(v, &body)) {
                return false;
            }
            return xcdr2::readMembers(body, [&](uint32_t field, bool mustUnderstand, ByteReader &f) {
                ByteReader seq(nullptr, 0, f.littleEndian());
                if (op == kTypeLookupGetTypes && (field == kTypesMember || field == kCompleteToMinimalMember)) {
                    uint32_t count = 0;
                    if (!openSequence(f, kMaxTypeObjectsPerReply, &seq, &count)) {
                        return false;
                    }
                    for (uint32_t i = 0; i < count; ++i) {
                        if (field == kTypesMember) {
                            TypeIdentifierTypeObjectPair pair;
                            ByteReader object(nullptr, 0, seq.littleEndian());
                            if (!readTypeIdentifier(seq, &pair.typeId) || !seq.align(4)) {
                                return false;
                            }
                            /* The TypeObject is kept as its bytes, DHEADER included (what hashes). */
                            const uint8_t *at = seq.current();
                            if (!openDelimited(seq, &object)) {
                                return false;
                            }
                            pair.typeObject.assign(at, seq.current());
                            result.types.push_back(std::move(pair));
                        } else {
                            TypeIdentifierPair pair;
                            if (!readTypeIdentifier(seq, &pair.first) || !readTypeIdentifier(seq, &pair.second)) {
                                return false;
                            }
                            result.completeToMinimal.push_back(std::move(pair));
                        }
                    }
                    return true;
                }
                if (op == kTypeLookupGetDependencies && field == kDependentIdsMember) {
                    uint32_t count = 0;
                    if (!openSequence(f, kMaxTypeObjectsPerReply, &seq, &count)) {
                        return false;
                    }
                    for (uint32_t i = 0; i < count; ++i) {
                        ByteReader item(nullptr, 0, seq.littleEndian());
                        TypeIdentifierWithSize dependent;
                        if (!openDelimited(seq, &item) || !readTypeIdentifier(item, &dependent.typeId)) {
                            return false;
                        }
                        item.align(4);
                        dependent.typeObjectSerializedSize = item.u32();
                        if (!item.ok()) {
                            return false;
                        }
                        result.dependentTypeIds.push_back(std::move(dependent));
                    }
                    return true;
                }
                if (op == kTypeLookupGetDependencies && field == kContinuationMember) {
                    return readOctets(f, kTypeLookupMaxContinuation, &result.continuationPoint);
                }
                return !mustUnderstand;
            });
        });
        result.returnCode = code;
        return fine;
    });
    if (!ok || !known) {
        return false;
    }
    result.operation = static_cast<uint32_t>(operation);
    *out = std::move(result);
    return true;
}

bool typeObjectMatchesIdentifier(const std::vector<uint8_t> &typeObject, const TypeIdentifierBytes &id)
{
    if (id.size() != 1 + VOX_XTYPES_EQUIVALENCE_HASH_LENGTH ||
        (id[0] != VOX_XTYPES_EK_MINIMAL && id[0] != VOX_XTYPES_EK_COMPLETE) || typeObject.size() < 5 ||
        typeObject.size() > 0xffffffffu) {
        return false;
    }
    /* The object's own form (after its DHEADER) must be the identifier's. */
    if (typeObject[4] != id[0]) {
        return false;
    }
    VOXCdrMD5Context md5;
    uint8_t digest[16];
    VOXCdrMD5_init(&md5);
    VOXCdrMD5_append(&md5, typeObject.data(), static_cast<uint32_t>(typeObject.size()));
    VOXCdrMD5_finish(&md5, digest);
    return std::memcmp(digest, id.data() + 1, VOX_XTYPES_EQUIVALENCE_HASH_LENGTH) == 0;
}

/* ---- The service ---- */

namespace {

/* Continuation pages of getTypeDependencies followed for one fetch, and dependencies kept. */
constexpr int kMaxDependencyPages = 8;
/* A request not answered within this pause is sent again (as a new request), the pause doubling
 * each time, until the fetch's timeout: the first one may reach the other participant before
 * its request reader knows our request writer (a volatile reader drops what comes before). */
constexpr std::chrono::milliseconds kFirstRequestRetry{1000};
constexpr std::size_t kMaxFetchedTypes = kTypeLookupMaxIdentifiers;

/* The service instance of a participant: requests name the participant they are for. */
std::string instanceNameOf(const GuidPrefix &prefix)
{
    static const char digits[] = "0123456789abcdef";
    std::string name = "dds.builtin.TOS.";
    auto hex = [&](uint8_t b) {
        name.push_back(digits[b >> 4]);
        name.push_back(digits[b & 15]);
    };
    for (uint8_t b : prefix) {
        hex(b);
    }
    for (int shift = 24; shift >= 0; shift -= 8) {
        hex(static_cast<uint8_t>(rtps::kEntityIdParticipant.value >> shift));
    }
    return name;
}

bool hashedComplete(const TypeIdentifierBytes &id)
{
    return id.size() == 1 + VOX_XTYPES_EQUIVALENCE_HASH_LENGTH && id[0] == VOX_XTYPES_EK_COMPLETE;
}

}  // namespace

class TypeLookup::Impl {
public:
    Impl(SedpHost &host, std::chrono::milliseconds timeout, Done done)
        : host_(host), timeout_(timeout), done_(std::move(done))
    {
    }

    ~Impl()
    {
        std::vector<uint64_t> timers;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (auto &[key, fetch] : fetches_) {
                for (uint64_t timer : {fetch.timer, fetch.retryTimer}) {
                    if (timer != 0) {
                        timers.push_back(timer);
                    }
                }
            }
        }
        for (uint64_t timer : timers) {
            host_.events().cancel(timer);
        }
    }

    bool start()
    {
        /* Reliable, volatile, keep-last: a request or reply that its reader missed is repaired;
         * one made obsolete by later ones may go. */
        rtps::WriterConfig wc;
        wc.qos.reliability = disc::ReliabilityKind::Reliable;
        wc.qos.historyDepth = 64;
        wc.heartbeatPeriod = std::chrono::milliseconds(100);
        /* Mostly idle: a reader that greets one is answered once, and stops. */
        wc.answerGreetings = true;
        wc.entityId = rtps::kEntityIdTypeLookupRequestWriter;
        requestWriter_ = host_.createBuiltinWriter(wc);
        wc.entityId = rtps::kEntityIdTypeLookupReplyWriter;
        replyWriter_ = host_.createBuiltinWriter(wc);
        rtps::ReaderConfig rc;
        rc.qos.reliability = disc::ReliabilityKind::Reliable;
        rc.maxPendingSamples = 256;
        rc.maxReassemblies = 16;
        rc.maxSampleSize = 4u << 20;
        rc.maxReassemblyBytes = 1u << 20;
        /* Every participant's type-lookup writers are matched with every other's readers and
         * write only when a type is missing: greeting each of them would be a datagram per pair
         * (and more until each answers), most of the traffic at scale. A writer that writes
         * sends a heartbeat, which the reader answers. */
        rc.greetWriters = false;
        rc.entityId = rtps::kEntityIdTypeLookupRequestReader;
        requestReader_ = host_.createBuiltinReader(rc, &requests_);
        rc.entityId = rtps::kEntityIdTypeLookupReplyReader;
        replyReader_ = host_.createBuiltinReader(rc, &replies_);
        if (requestWriter_ == nullptr || replyWriter_ == nullptr || requestReader_ == nullptr || replyReader_ == nullptr) {
            return false;
        }
        requestWriterGuid_ = requestWriter_->guid();
        return true;
    }

    uint64_t refusedRequests() const { return refusedRequests_.load(std::memory_order_relaxed); }

    void participantDiscovered(const ParticipantData &participant)
    {
        const GuidPrefix &p = participant.guid.prefix;
        const uint32_t flags = participant.builtinEndpoints;
        const auto &locators = participant.metatrafficUnicast;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            participants_[p] = flags;
        }
        if ((flags & kBuiltinTypeLookupRequestReader) != 0) {
            requestWriter_->matchReader(Guid{p, rtps::kEntityIdTypeLookupRequestReader}, locators, true);
        }
        if ((flags & kBuiltinTypeLookupReplyReader) != 0) {
            replyWriter_->matchReader(Guid{p, rtps::kEntityIdTypeLookupReplyReader}, locators, true);
        }
        if ((flags & kBuiltinTypeLookupRequestWriter) != 0) {
            requestReader_->matchWriter(Guid{p, rtps::kEntityIdTypeLookupRequestWriter}, locators, true);
        }
        if ((flags & kBuiltinTypeLookupReplyWriter) != 0) {
            replyReader_->matchWriter(Guid{p, rtps::kEntityIdTypeLookupReplyWriter}, locators, true);
        }
    }

    void participantLost(const GuidPrefix &p)
    {
        requestWriter_->unmatchReader(Guid{p, rtps::kEntityIdTypeLookupRequestReader});
        replyWriter_->unmatchReader(Guid{p, rtps::kEntityIdTypeLookupReplyReader});
        requestReader_->unmatchWriter(Guid{p, rtps::kEntityIdTypeLookupRequestWriter});
        replyReader_->unmatchWriter(Guid{p, rtps::kEntityIdTypeLookupReplyWriter});
        std::vector<TypeIdentifierBytes> ended;
        std::vector<uint64_t> timers;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            participants_.erase(p);
            for (auto it = fetches_.begin(); it != fetches_.end();) {
                Fetch &fetch = it->second;
                if (fetch.from != p) {
                    ++it;
                    continue;
                }
                if (fetch.state == State::Pending) {
                    ended.push_back(it->first);
                }
                for (uint64_t timer : {fetch.timer, fetch.retryTimer}) {
                    if (timer != 0) {
                        timers.push_back(timer);
                    }
                }
                /* A fetch that failed may be tried again when the participant comes back. */
                it = fetch.state == State::Fetched ? std::next(it) : fetches_.erase(it);
            }
        }
        for (uint64_t timer : timers) {
            host_.events().cancel(timer);
        }
        for (const auto &key : ended) {
            done_(key);
        }
    }

    State state(const TypeInformation &info, std::shared_ptr<const LocalType> *type) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = fetches_.find(info.complete.typeIdWithSize.typeId);
        if (it == fetches_.end()) {
            return State::Unknown;
        }
        if (type != nullptr) {
            *type = it->second.type;
        }
        return it->second.state;
    }

    State fetch(const GuidPrefix &from, const TypeInformation &info, bool *mustSend)
    {
        *mustSend = false;
        const TypeIdentifierBytes &root = info.complete.typeIdWithSize.typeId;
        if (!hashedComplete(root)) {
            return State::Failed;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        auto known = fetches_.find(root);
        if (known != fetches_.end()) {
            return known->second.state;
        }
        auto participant = participants_.find(from);
        const uint32_t needed = kBuiltinTypeLookupRequestReader | kBuiltinTypeLookupReplyWriter;
        if (participant == participants_.end() || (participant->second & needed) != needed) {
            return State::Failed;
        }
        Fetch fetch;
        fetch.from = from;
        fetch.wanted.push_back(root);
        for (const auto &dependent : info.complete.dependentTypeIds) {
            if (hashedComplete(dependent.typeId) && fetch.wanted.size() < kMaxFetchedTypes) {
                fetch.wanted.push_back(dependent.typeId);
            }
        }
        /* The information lists fewer dependencies than the type has: ask for all of them first. */
        const bool partial = info.complete.dependentTypeIdCount < 0 ||
                             static_cast<std::size_t>(info.complete.dependentTypeIdCount) >
                                 info.complete.dependentTypeIds.size();
        TypeLookupRequest request;
        request.instanceName = instanceNameOf(from);
        request.operation = partial ? kTypeLookupGetDependencies : kTypeLookupGetTypes;
        request.typeIds = partial ? std::vector<TypeIdentifierBytes>{root} : fetch.wanted;
        queue_.emplace_back(root, std::move(request));
        const TypeIdentifierBytes key = root;
        fetch.timer = host_.events().schedule(event::Clock::now() + timeout_, [this, key] {
            expire(key);
            return event::EventThread::kDone;
        });
        fetch.retryAt = event::Clock::now() + kFirstRequestRetry;
        fetch.retryTimer = host_.events().schedule(fetch.retryAt, [this, key] { return retry(key); });
        fetches_.emplace(root, std::move(fetch));
        *mustSend = true;
        return State::Pending;
    }

    void send()
    {
        std::lock_guard<std::mutex> sending(sendMutex_);
        std::vector<std::pair<TypeIdentifierBytes, TypeLookupRequest>> queue;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue.swap(queue_);
        }
        for (auto &[key, request] : queue) {
            request.requestId = SampleIdentity{requestWriterGuid_, nextSequence_};
            /* To the request reader of the participant asked, alone: the others have no use for
             * it (nor for the heartbeats and answers it would draw from each of them). */
            rtps::WriteOptions options;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                auto it = fetches_.find(key);
                if (it == fetches_.end() || it->second.state != State::Pending) {
                    continue;
                }
                it->second.asked.push_back(nextSequence_);
                it->second.operation = request.operation;
                it->second.last = request;
                options.target = Guid{it->second.from, rtps::kEntityIdTypeLookupRequestReader};
            }
            const auto payload = encodeTypeLookupRequest(request);
            rtps::SequenceNumber sn = 0;
            if (payload.empty() ||
                requestWriter_->write(payload.data(), payload.size(), nullptr, rtps::ChangeKind::Alive, osapi::wallClockNow(),
                                      std::chrono::milliseconds(0), &sn, options) != VOX_RETCODE_OK) {
                continue;  // the fetch ends at its timeout
            }
            nextSequence_ = sn + 1;
        }
    }

private:
    struct Fetch {
        State state = State::Pending;
        GuidPrefix from{};
        std::vector<TypeIdentifierBytes> wanted;  // complete root first, then its dependencies
        int pages = 0;
        /* The request in flight (what a retry sends again) and the sequence numbers it went out
         * with: a reply to any of them is taken, the first one only. */
        TypeLookupRequest last;
        std::vector<rtps::SequenceNumber> asked;
        uint32_t operation = 0;  // of the request in flight
        uint64_t timer = 0;
        uint64_t retryTimer = 0;
        event::Clock::time_point retryAt{};
        std::chrono::milliseconds retryPause = kFirstRequestRetry;
        std::shared_ptr<const LocalType> type;
    };

    class Requests : public rtps::ReaderListener {
    public:
        explicit Requests(Impl &impl) : impl_(impl) {}
        void onSample(const rtps::Sample &sample) override { impl_.onRequest(sample); }

    private:
        Impl &impl_;
    };
    class Replies : public rtps::ReaderListener {
    public:
        explicit Replies(Impl &impl) : impl_(impl) {}
        void onSample(const rtps::Sample &sample) override { impl_.onReply(sample); }

    private:
        Impl &impl_;
    };

    /* Answers a request with what the types of this process give. */
    void onRequest(const rtps::Sample &sample)
    {
        if (sample.kind != rtps::ChangeKind::Alive || sample.writer.prefix == host_.hostPrefix()) {
            return;
        }
        TypeLookupRequest request;
        if (!decodeTypeLookupRequest(sample.payload.data(), sample.payload.size(), &request)) {
            refusedRequests_.fetch_add(1, std::memory_order_relaxed);
            VOXLog_messageTemplate(VOXRtpsLog, VOX_LOG_BIT_REMOTE, VOX_RTPS_SUBMODULE_MASK_DISC, VOX_LOG_FAILED_TO_PARSE_TEMPLATE,
                                   "type lookup request\n");
            return;
        }
        /* The request reached this participant's request reader: it is answered whatever service
         * instance it names (peers name it in different ways, some with no participant in it). */
        TypeLookupReply reply;
        reply.relatedRequestId = request.requestId;
        reply.operation = request.operation;
        /* All the dependencies go in one answer: a request that continues an earlier one gets
         * none more. */
        const bool continued = request.operation == kTypeLookupGetDependencies && !request.continuationPoint.empty();
        for (const auto &id : continued ? std::vector<TypeIdentifierBytes>{} : request.typeIds) {
            if (request.operation == kTypeLookupGetTypes) {
                TypeIdentifierTypeObjectPair pair;
                TypeIdentifierBytes other;
                if (!LocalType::findTypeObject(id, &pair.typeObject, &other)) {
                    continue;
                }
                pair.typeId = id;
                reply.types.push_back(std::move(pair));
                if (id[0] == VOX_XTYPES_EK_COMPLETE) {
                    reply.completeToMinimal.push_back(TypeIdentifierPair{id, other});
                }
            } else {
                std::vector<TypeIdentifierWithSize> dependencies;
                if (LocalType::findDependencies(id, &dependencies)) {
                    for (auto &d : dependencies) {
                        if (std::find(reply.dependentTypeIds.begin(), reply.dependentTypeIds.end(), d) ==
                            reply.dependentTypeIds.end()) {
                            reply.dependentTypeIds.push_back(std::move(d));
                        }
                    }
                }
            }
        }
        const auto payload = encodeTypeLookupReply(reply);
        if (payload.empty()) {
            return;
        }
        /* To the reply reader of the participant that asked, alone; to every reply reader when
         * that one is not matched (a peer that announced no reply reader of its own, or
         * announced it under another writer's participant). */
        rtps::WriteOptions options;
        options.target = Guid{sample.writer.prefix, rtps::kEntityIdTypeLookupReplyReader};
        if (!replyWriter_->isMatched(options.target)) {
            options.target = Guid{};
        }
        replyWriter_->write(payload.data(), payload.size(), nullptr, rtps::ChangeKind::Alive, osapi::wallClockNow(),
                            std::chrono::milliseconds(0), nullptr, options);
    }

    void onReply(const rtps::Sample &sample)
    {
        if (sample.kind != rtps::ChangeKind::Alive) {
            return;
        }
        TypeLookupReply reply;
        if (!decodeTypeLookupReply(sample.payload.data(), sample.payload.size(), &reply)) {
            VOXLog_messageTemplate(VOXRtpsLog, VOX_LOG_BIT_REMOTE, VOX_RTPS_SUBMODULE_MASK_DISC, VOX_LOG_FAILED_TO_PARSE_TEMPLATE,
                                   "type lookup reply\n");
            return;
        }
        std::vector<std::vector<uint8_t>> objects;
        TypeIdentifierBytes key;
        uint64_t timer = 0;
        bool sendMore = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = findFetch(reply, sample.writer.prefix);
            if (it == fetches_.end()) {
                return;
            }
            key = it->first;
            Fetch &fetch = it->second;
            fetch.asked.clear();
            /* The next request of the fetch (a further step) gets its own round of retries. */
            fetch.retryPause = kFirstRequestRetry;
            fetch.retryAt = event::Clock::now() + kFirstRequestRetry;
            if (reply.operation == kTypeLookupGetDependencies && reply.returnCode == 0 && reply.remoteException == 0) {
                for (const auto &d : reply.dependentTypeIds) {
                    if (hashedComplete(d.typeId) && fetch.wanted.size() < kMaxFetchedTypes &&
                        std::find(fetch.wanted.begin(), fetch.wanted.end(), d.typeId) == fetch.wanted.end()) {
                        fetch.wanted.push_back(d.typeId);
                    }
                }
                TypeLookupRequest next;
                next.instanceName = instanceNameOf(fetch.from);
                if (!reply.continuationPoint.empty() && ++fetch.pages < kMaxDependencyPages) {
                    next.operation = kTypeLookupGetDependencies;
                    next.typeIds = {key};
                    next.continuationPoint = reply.continuationPoint;
                } else {
                    next.operation = kTypeLookupGetTypes;
                    next.typeIds = fetch.wanted;
                }
                queue_.emplace_back(key, std::move(next));
                sendMore = true;
            } else {
                /* The TypeObjects asked for that hash to their identifiers; others are not used. */
                for (const auto &pair : reply.types) {
                    if (std::find(fetch.wanted.begin(), fetch.wanted.end(), pair.typeId) != fetch.wanted.end() &&
                        typeObjectMatchesIdentifier(pair.typeObject, pair.typeId) &&
                        std::none_of(objects.begin(), objects.end(),
                                     [&](const auto &o) { return o == pair.typeObject; })) {
                        objects.push_back(pair.typeObject);
                    }
                }
                timer = fetch.timer;
                fetch.timer = 0;
            }
        }
        if (sendMore) {
            send();
            return;
        }
        host_.events().cancel(timer);
        std::shared_ptr<const LocalType> type;
        if (!objects.empty()) {
            type = LocalType::fromCompleteTypeObjects(key, objects);
        }
        if (type == nullptr) {
            VOXLog_messageTemplate(VOXRtpsLog, VOX_LOG_BIT_REMOTE, VOX_RTPS_SUBMODULE_MASK_DISC, VOX_LOG_FAILED_TO_PARSE_TEMPLATE,
                                   "type lookup reply: no usable type\n");
        }
        finish(key, type);
    }

    /* Under the lock: the pending fetch a reply answers. A reply names the request it answers;
     * some peers name their own reply instead, so a reply that names no request of ours is taken
     * for a pending fetch from the same participant that it answers by content (the root's
     * TypeObject, or the dependencies asked for). Whatever it carries is checked against the
     * identifiers asked for, so a reply cannot give a fetch a type it did not ask for. */
    std::map<TypeIdentifierBytes, Fetch>::iterator findFetch(const TypeLookupReply &reply, const GuidPrefix &from)
    {
        if (reply.relatedRequestId.writer == requestWriterGuid_) {
            return std::find_if(fetches_.begin(), fetches_.end(), [&](const auto &entry) {
                const auto &asked = entry.second.asked;
                return entry.second.state == State::Pending &&
                       std::find(asked.begin(), asked.end(), reply.relatedRequestId.sequenceNumber) != asked.end();
            });
        }
        return std::find_if(fetches_.begin(), fetches_.end(), [&](const auto &entry) {
            const Fetch &f = entry.second;
            if (f.state != State::Pending || f.from != from || f.asked.empty() || f.operation != reply.operation) {
                return false;
            }
            return reply.operation == kTypeLookupGetDependencies ||
                   std::any_of(reply.types.begin(), reply.types.end(),
                               [&](const auto &pair) { return pair.typeId == entry.first; });
        });
    }

    /* The retry event of a fetch: the request in flight goes again when it is still unanswered
     * at its time, and the pause doubles. Ends with the fetch. */
    event::Clock::time_point retry(const TypeIdentifierBytes &key)
    {
        event::Clock::time_point next;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = fetches_.find(key);
            if (it == fetches_.end() || it->second.state != State::Pending) {
                return event::EventThread::kDone;
            }
            Fetch &fetch = it->second;
            const auto now = event::Clock::now();
            if (now < fetch.retryAt || fetch.asked.empty()) {
                /* Answered meanwhile: the next step's request has its own time. */
                return std::max(fetch.retryAt, now + std::chrono::milliseconds(1));
            }
            queue_.emplace_back(key, fetch.last);
            fetch.retryPause *= 2;
            fetch.retryAt = now + fetch.retryPause;
            next = fetch.retryAt;
        }
        send();
        return next;
    }

    void expire(const TypeIdentifierBytes &key)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = fetches_.find(key);
            if (it == fetches_.end() || it->second.state != State::Pending) {
                return;
            }
            it->second.timer = 0;
        }
        VOXLog_messageTemplate(VOXRtpsLog, VOX_LOG_BIT_REMOTE, VOX_RTPS_SUBMODULE_MASK_DISC, VOX_LOG_FAILED_TO_PARSE_TEMPLATE,
                               "type lookup: no reply in time\n");
        finish(key, nullptr);
    }

    void finish(const TypeIdentifierBytes &key, std::shared_ptr<const LocalType> type)
    {
        uint64_t retryTimer = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = fetches_.find(key);
            if (it == fetches_.end() || it->second.state != State::Pending) {
                return;
            }
            it->second.state = type != nullptr ? State::Fetched : State::Failed;
            it->second.type = std::move(type);
            it->second.asked.clear();
            retryTimer = std::exchange(it->second.retryTimer, 0);
        }
        if (retryTimer != 0) {
            host_.events().cancel(retryTimer);
        }
        done_(key);
    }

    SedpHost &host_;
    const std::chrono::milliseconds timeout_;
    Done done_;
    Requests requests_{*this};
    Replies replies_{*this};
    std::shared_ptr<rtps::Writer> requestWriter_;
    std::shared_ptr<rtps::Writer> replyWriter_;
    std::shared_ptr<rtps::Reader> requestReader_;
    std::shared_ptr<rtps::Reader> replyReader_;
    Guid requestWriterGuid_;
    std::atomic<uint64_t> refusedRequests_{0};
    mutable std::mutex mutex_;
    std::map<GuidPrefix, uint32_t> participants_;
    std::map<TypeIdentifierBytes, Fetch> fetches_;  // by the complete identifier of the root
    std::vector<std::pair<TypeIdentifierBytes, TypeLookupRequest>> queue_;
    std::mutex sendMutex_;  // requests leave one at a time, so that their sequence numbers are known
    rtps::SequenceNumber nextSequence_ = 1;
};

TypeLookup::TypeLookup(SedpHost &host, std::chrono::milliseconds timeout, Done done)
    : impl_(std::make_unique<Impl>(host, timeout, std::move(done)))
{
}
TypeLookup::~TypeLookup() = default;
bool TypeLookup::start() { return impl_->start(); }

uint32_t TypeLookup::builtinEndpoints()
{
    return kBuiltinTypeLookupRequestWriter | kBuiltinTypeLookupRequestReader | kBuiltinTypeLookupReplyWriter |
           kBuiltinTypeLookupReplyReader;
}

void TypeLookup::participantDiscovered(const ParticipantData &participant) { impl_->participantDiscovered(participant); }
void TypeLookup::participantLost(const GuidPrefix &prefix) { impl_->participantLost(prefix); }
TypeLookup::State TypeLookup::state(const TypeInformation &info, std::shared_ptr<const LocalType> *type) const
{
    return impl_->state(info, type);
}
TypeLookup::State TypeLookup::fetch(const GuidPrefix &from, const TypeInformation &info, bool *mustSend)
{
    return impl_->fetch(from, info, mustSend);
}
void TypeLookup::send() { impl_->send(); }
uint64_t TypeLookup::refusedRequests() const { return impl_->refusedRequests(); }

}  // namespace vox::disc
