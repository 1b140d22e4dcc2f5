/* Instance-state consistency: requests of recovering readers, answers of the writers'
 * participants and their application to the readers (dave_instance_state.h). */
#include "dave/request/dave_instance_state.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <new>
#include <vector>

#include "dave/request/dave_instance_state_impl.h"
#include "dave/common/dave_log.h"
#include "dave/participant/dave_participant.h"
#include "dave/participant/dave_participant_impl.h"
#include "dave/reader/dave_reader_impl.h"
#include "dave/vocabulary/dave_vocabulary.h"
#include "log/log_common.h"
#include "osapi/osapi_clock.h"
#include "osapi/osapi_time.h"
#include "zizo/zizo_worker.h"

using namespace vox;

namespace {

#define IS_LOG(TEMPLATE, ...) VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, TEMPLATE, __VA_ARGS__)
#define IS_WARN(TEMPLATE, ...) VOXLog_warn(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, TEMPLATE, __VA_ARGS__)

/* ---- Encodings ---------------------------------------------------------------------------------- */

constexpr uint8_t kCdrBe = 0x00;
constexpr uint8_t kCdrLe = 0x01;
constexpr uint8_t kDCdr2Le = 0x09;
constexpr uint8_t kDCdr2Be = 0x08;

void putU32(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t getU32(const uint8_t *p, bool little)
{
    return little ? (uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24)
                  : (uint32_t{p[3]} | uint32_t{p[2]} << 8 | uint32_t{p[1]} << 16 | uint32_t{p[0]} << 24);
}

void guidToOctets(const DAVEGuid &guid, uint8_t out[16])
{
    for (int i = 0; i < 4; ++i) {
        out[4 * i] = static_cast<uint8_t>(guid.value[i] >> 24);
        out[4 * i + 1] = static_cast<uint8_t>(guid.value[i] >> 16);
        out[4 * i + 2] = static_cast<uint8_t>(guid.value[i] >> 8);
        out[4 * i + 3] = static_cast<uint8_t>(guid.value[i]);
    }
}

DAVEGuid octetsToGuid(const uint8_t in[16])
{
    DAVEGuid guid{};
    for (int i = 0; i < 4; ++i) {
        guid.value[i] = getU32(in + 4 * i, false);
    }
    return guid;
}

/* A writer of the response body (offsets from the end of the encapsulation header, which
 * alignment counts from). */
class Out {
public:
    Out(uint8_t *buffer, uint32_t capacity) : buffer_(buffer), capacity_(capacity) {}
    void align4()
    {
        while ((at_ & 3u) != 0) {
            octet(0);
        }
    }
    void octet(uint8_t v)
    {
        if (buffer_ != nullptr && 4 + at_ < capacity_) {
            buffer_[4 + at_] = v;
        }
        ++at_;
    }
    void u32(uint32_t v)
    {
        align4();
        uint8_t b[4];
        putU32(b, v);
        for (uint8_t x : b) {
            octet(x);
        }
    }
    void octets(const uint8_t *p, uint32_t n)
    {
        for (uint32_t i = 0; i < n; ++i) {
            octet(p[i]);
        }
    }
    /* Reserves a length word; patch() fills it with what followed. */
    uint32_t reserve()
    {
        align4();
        const uint32_t at = at_;
        u32(0);
        return at;
    }
    void patch(uint32_t at)
    {
        if (buffer_ != nullptr && 4 + at + 4 <= capacity_) {
            putU32(buffer_ + 4 + at, at_ - at - 4);
        }
    }
    uint32_t size() const { return 4 + at_; }

private:
    uint8_t *buffer_;
    uint32_t capacity_;
    uint32_t at_ = 0;
};

/* A bounded reader of the body. */
class In {
public:
    In(const uint8_t *body, uint32_t length, bool little) : body_(body), end_(length), little_(little) {}
    bool align4()
    {
        const uint32_t next = (at_ + 3u) & ~3u;
        if (next > end_) {
            return false;
        }
        at_ = next;
        return true;
    }
    bool octet(uint8_t *v)
    {
        if (at_ >= end_) {
            return false;
        }
        *v = body_[at_++];
        return true;
    }
    bool u32(uint32_t *v)
    {
        if (!align4() || end_ - at_ < 4) {
            return false;
        }
        *v = getU32(body_ + at_, little_);
        at_ += 4;
        return true;
    }
    bool octets(uint8_t *out, uint32_t n)
    {
        if (end_ - at_ < n) {
            return false;
        }
        std::memcpy(out, body_ + at_, n);
        at_ += n;
        return true;
    }
    uint32_t at() const { return at_; }
    uint32_t end() const { return end_; }
    /* Narrows the reader to `length` octets from here (a delimited member); restore() widens it
     * again to `saved` and moves past the member. */
    bool narrow(uint32_t length, uint32_t *saved)
    {
        if (end_ - at_ < length) {
            return false;
        }
        *saved = end_;
        end_ = at_ + length;
        return true;
    }
    void restore(uint32_t saved)
    {
        at_ = end_;
        end_ = saved;
    }

private:
    const uint8_t *body_;
    uint32_t end_;
    uint32_t at_ = 0;
    bool little_;
};

/* The appendable members GUID {octet value[16]} and sequence number {long high; unsigned long low}:
 * each behind its length word, as XCDR2 delimits an appendable structure. */
void writeGuid(Out &out, const uint8_t *guid)
{
    const uint32_t at = out.reserve();
    out.octets(guid, 16);
    out.patch(at);
}

void writeSequenceNumber(Out &out, int32_t high, uint32_t low)
{
    const uint32_t at = out.reserve();
    out.u32(static_cast<uint32_t>(high));
    out.u32(low);
    out.patch(at);
}

bool readGuid(In &in, uint8_t *guid)
{
    uint32_t length = 0;
    uint32_t saved = 0;
    if (!in.u32(&length) || !in.narrow(length, &saved) || !in.octets(guid, 16)) {
        return false;
    }
    in.restore(saved);
    return true;
}

bool readSequenceNumber(In &in, int32_t *high, uint32_t *low)
{
    uint32_t length = 0;
    uint32_t saved = 0;
    uint32_t h = 0;
    if (!in.u32(&length) || !in.narrow(length, &saved) || !in.u32(&h) || !in.u32(low)) {
        return false;
    }
    *high = static_cast<int32_t>(h);
    in.restore(saved);
    return true;
}

bool decodeUpdate(In &in, DAVEInstanceUpdate *u)
{
    uint32_t length = 0;
    uint32_t saved = 0;
    if (!in.u32(&length) || !in.narrow(length, &saved)) {
        return false;
    }
    uint8_t present = 0;
    DAVEInstanceUpdate value{};
    bool ok = in.octet(&present) && present <= 1;
    if (ok && present == 1) {
        value.hasKeyHash = VOX_TRUE;
        ok = in.octets(value.keyHash, 16);
    }
    ok = ok && in.u32(&value.sec) && in.u32(&value.frac) && readSequenceNumber(in, &value.snHigh, &value.snLow);
    in.restore(saved);  // what an appended later version adds is skipped
    if (ok && u != nullptr) {
        *u = value;
    }
    return ok;
}

/* ---- Registry of readers, writers, pending requests and counters -------------------------------- */

struct Counters {
    uint64_t requestsSent = 0;
    uint64_t requestsReceived = 0;
    uint64_t requestsRefused = 0;
    uint64_t responsesSent = 0;
    uint64_t responsesApplied = 0;
    uint64_t responsesRefused = 0;
    uint64_t instancesChanged = 0;
};

struct PendingRequest {
    DAVEParticipant *participant = nullptr;
    rtps::Guid writer{};
    rtps::Guid reader{};
    DAVEInstanceStateRequest request{};
};

/* Requests waiting for their writer to match the reader, or for the publisher's instance-state
 * writer to match the requester; the oldest goes beyond this. */
constexpr std::size_t kPendingMax = 256;

/* Guards everything below. Answers are written under it, so a writer that is destroyed waits
 * for an answer in progress. Recursive: an engine write may report a match on this thread. */
std::recursive_mutex g_mutex;
std::map<rtps::Guid, DAVEPsReader *> g_readers;        // recovering readers by GUID
std::map<rtps::Guid, DAVEPsWriter *> g_writers;        // keyed writers by GUID
std::map<const DAVEPsGroup *, DAVEPsWriter *> g_responders;  // instance-state writers by publisher
std::deque<PendingRequest> g_pending;
std::map<const DAVEParticipant *, Counters> g_counters;
/* Held while a response is applied to a reader: a reader that is destroyed waits for it. */
std::recursive_mutex g_applyMutex;

Counters &countersOf(const DAVEParticipant *participant)
{
    return g_counters[participant];  // may throw: callers catch
}

void count(const DAVEParticipant *participant, uint64_t Counters::*field)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    try {
        ++(countersOf(participant).*field);
    } catch (const std::bad_alloc &) {
    }
}

/* The request's instance: the reader's prefix and a hash of the reader's entity and the writer,
 * so that a request for the same pair replaces the one before on the channel. */
void requestInstanceId(const rtps::Guid &reader, const rtps::Guid &writer, uint8_t out[16])
{
    std::memcpy(out, reader.prefix.data(), 12);
    uint32_t hash = 2166136261u;
    auto mix = [&hash](uint8_t octet) {
        hash ^= octet;
        hash *= 16777619u;
    };
    for (int i = 3; i >= 0; --i) {
        mix(static_cast<uint8_t>(reader.entityId.value >> (8 * i)));
    }
    for (uint8_t octet : writer.prefix) {
        mix(octet);
    }
    for (int i = 3; i >= 0; --i) {
        mix(static_cast<uint8_t>(writer.entityId.value >> (8 * i)));
    }
    putU32(out + 12, hash);
}

bool samePrefix(const rtps::Guid &a, const rtps::Guid &b)
{
    return a.prefix == b.prefix;
}

VOXNtpTime wallNow()
{
    const auto nanos =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
                    .count();
    VOXNtpTime out{};
    VOXNtpTime_packFromNanosec(&out, nanos / 1000000000, static_cast<uint32_t>(nanos % 1000000000));
    return out;
}

enum class Outcome { Answered, Wait, Drop };

/* Answers a request (under g_mutex) when the writer is matched with the reader and its
 * publisher's instance-state writer with a reader of the requester. */
Outcome answer(const PendingRequest &p)
{
    auto found = g_writers.find(p.writer);
    if (found == g_writers.end()) {
        return Outcome::Drop;
    }
    DAVEPsWriter *writer = found->second;
    auto engine = dave::writerEngine(writer);
    if (engine == nullptr) {
        return Outcome::Drop;
    }
    if (!engine->isMatched(p.reader)) {
        return Outcome::Wait;
    }
    auto responder = g_responders.find(dave::writerGroup(writer));
    if (responder == g_responders.end()) {
        return Outcome::Drop;  // the writer's publisher keeps no instance states
    }
    if (!dave::writerMatchedWithPrefix(responder->second, p.reader.prefix)) {
        return Outcome::Wait;
    }
    auto out = dave::writerEngine(responder->second);
    if (out == nullptr) {
        return Outcome::Drop;
    }
    std::vector<DAVEInstanceUpdate> lists[DAVE_INSTANCE_STATE_LIST_COUNT];
    if (!dave::writerInstanceSnapshot(writer, lists)) {
        return Outcome::Drop;
    }
    DAVEInstanceStateResponseView view{};
    for (int i = 0; i < DAVE_INSTANCE_STATE_LIST_COUNT; ++i) {
        view.present[i] = VOX_TRUE;
        view.count[i] = static_cast<uint32_t>(lists[i].size());
        view.entries[i] = lists[i].data();
    }
    const DAVEOctetGuid writerOctets = dave::toDaveOctets(p.writer);
    const DAVEOctetGuid readerOctets = dave::toDaveOctets(p.reader);
    std::memcpy(view.writerGuid, writerOctets.value, 16);
    std::memcpy(view.readerGuid, readerOctets.value, 16);
    view.readerGroupOid = p.request.readerGroupOid;
    view.completeSnapshot = VOX_TRUE;
    uint32_t length = 0;
    std::vector<uint8_t> payload;
    try {
        DAVEInstanceStateResponse_encode(&view, nullptr, &length);
        payload.resize(length);
    } catch (const std::bad_alloc &) {
        return Outcome::Drop;
    }
    if (!DAVEInstanceStateResponse_encode(&view, payload.data(), &length)) {
        return Outcome::Drop;
    }
    const VOXReturnCode_t sent = out->write(payload.data(), payload.size(), nullptr, rtps::ChangeKind::Alive,
                                            wallNow(), std::chrono::milliseconds(0));
    if (sent != VOX_RETCODE_OK) {
        IS_WARN(VOX_LOG_ANY_FAILURE_s, "instance state response not sent");
        return Outcome::Drop;
    }
    try {
        ++countersOf(p.participant).responsesSent;
    } catch (const std::bad_alloc &) {
    }
    return Outcome::Answered;
}

/* Tries the pending requests of a participant again (under g_mutex). */
void retryPending(const DAVEParticipant *participant)
{
    for (auto it = g_pending.begin(); it != g_pending.end();) {
        if (it->participant != participant) {
            ++it;
            continue;
        }
        const Outcome outcome = answer(*it);
        if (outcome == Outcome::Wait) {
            ++it;
        } else {
            it = g_pending.erase(it);
        }
    }
}

/* The GUID under which `reader` asks for instance states; false for a reader that does not. */
bool instanceStateReaderGuid(DAVEPsReader *reader, rtps::Guid *guid)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    auto found = std::find_if(g_readers.begin(), g_readers.end(),
                              [reader](const auto &entry) { return entry.second == reader; });
    if (found == g_readers.end()) {
        return false;
    }
    *guid = found->first;
    return true;
}

}  // namespace

/* ---- Hooks ------------------------------------------------------------------------------------- */

namespace vox::dave {

void instanceStateReaderEnabled(DAVEPsReader *reader, const rtps::Guid &guid)
{
    if (!readerRecoversInstanceState(reader)) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    try {
        g_readers[guid] = reader;
    } catch (const std::bad_alloc &) {
        IS_LOG(VOX_LOG_CREATION_FAILURE_s, "instance state recovery of a reader");
    }
}

void instanceStateReaderDestroyed(DAVEPsReader *reader)
{
    {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        for (auto it = g_readers.begin(); it != g_readers.end();) {
            it = it->second == reader ? g_readers.erase(it) : std::next(it);
        }
    }
    std::lock_guard<std::recursive_mutex> wait(g_applyMutex);
}

void instanceStateWriterMatched(DAVEPsReader *reader, const rtps::Guid &writer)
{
    rtps::Guid guid{};
    if (!instanceStateReaderGuid(reader, &guid)) {
        return;
    }
    DAVEParticipant *participant = readerParticipant(reader);
    DAVEInstanceStateRequest request{};
    request.writerGuid = toDave(writer);
    request.readerGroupOid = guid.entityId.value >> 8;
    uint8_t body[DAVE_INSTANCE_STATE_REQUEST_SIZE];
    uint32_t length = sizeof(body);
    uint8_t instance[16];
    requestInstanceId(guid, writer, instance);
    const DAVEOctetGuid related = toDaveOctets(guid);
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    ZIZOWorker *worker = ZIZOWorkerFactory_getWorkerPerThread(DAVEParticipant_getWorkerFactory(participant));
    if (!DAVEInstanceStateRequest_encode(&request, body, &length) ||
        !DAVEParticipant_writeServiceRequest(participant, &reason, DAVE_INSTANCE_STATE_SERVICE_ID, instance, body,
                                             length, related.value, nullptr, worker)) {
        IS_LOG(VOX_LOG_ANY_FAILURE_s, "instance state request not sent");
        return;
    }
    count(participant, &Counters::requestsSent);
}

void instanceStateWriterUnmatched(DAVEPsReader *reader, const rtps::Guid &writer)
{
    rtps::Guid guid{};
    if (!instanceStateReaderGuid(reader, &guid)) {
        return;
    }
    // The request is withdrawn, so that the channel keeps no requests of pairs that are gone.
    DAVEParticipant *participant = readerParticipant(reader);
    uint8_t instance[16];
    requestInstanceId(guid, writer, instance);
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    ZIZOWorker *worker = ZIZOWorkerFactory_getWorkerPerThread(DAVEParticipant_getWorkerFactory(participant));
    (void)DAVEParticipant_disposeServiceRequest(participant, &reason, DAVE_INSTANCE_STATE_SERVICE_ID, instance, worker);
}

void instanceStateWriterEnabled(DAVEPsWriter *writer, const rtps::Guid &guid, const char *topicName)
{
    const bool responder = topicName != nullptr && (std::strcmp(topicName, DAVE_INSTANCE_STATE_TOPIC_NAME) == 0 ||
                                                    std::strcmp(topicName, DAVE_INSTANCE_STATE_SECURE_TOPIC_NAME) == 0);
    if (responder) {
        // The requests this writer answers arrive on the participant's channel.
        assertServiceRequestChannel(writerParticipant(writer));
    }
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    try {
        if (responder) {
            g_responders[writerGroup(writer)] = writer;
        } else if (writerIsKeyed(writer)) {
            g_writers[guid] = writer;
        }
    } catch (const std::bad_alloc &) {
        IS_LOG(VOX_LOG_CREATION_FAILURE_s, "instance state answers of a writer");
    }
    // A match the engine reported before the writer was known here is not missed.
    if (!g_pending.empty()) {
        retryPending(writerParticipant(writer));
    }
}

void instanceStateWriterDestroyed(DAVEPsWriter *writer)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    for (auto it = g_writers.begin(); it != g_writers.end();) {
        it = it->second == writer ? g_writers.erase(it) : std::next(it);
    }
    for (auto it = g_responders.begin(); it != g_responders.end();) {
        it = it->second == writer ? g_responders.erase(it) : std::next(it);
    }
}

void instanceStateWriterMatchedReader(DAVEPsWriter *writer)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!g_pending.empty()) {
        retryPending(writerParticipant(writer));
    }
}

void instanceStateRequestReceived(DAVEParticipant *participant, const rtps::GuidPrefix &local,
                                  const rtps::Sample &sample, const DAVEServiceRequestView &view)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    try {
        Counters &counters = countersOf(participant);
        ++counters.requestsReceived;
        if (sample.kind != rtps::ChangeKind::Alive) {
            return;  // a withdrawn request: nothing waits for it beyond its pair's answer
        }
        PendingRequest p;
        p.participant = participant;
        const char *refusal = nullptr;
        if (!sample.qos.hasRelatedReaderGuid) {
            refusal = "instance state request without its reader";
        } else if (!samePrefix(sample.qos.relatedReaderGuid, sample.writer)) {
            refusal = "instance state request for a reader of another participant";
        } else if (!DAVEInstanceStateRequest_decode(&p.request, view.body, view.bodyLength)) {
            refusal = "malformed instance state request";
        }
        if (refusal == nullptr) {
            p.reader = sample.qos.relatedReaderGuid;
            p.writer = toEngine(p.request.writerGuid);
            if (!(p.writer.prefix == local)) {
                // Requests on the channel reach every participant: only the writer's answers.
                --counters.requestsReceived;
                return;
            }
            if (g_writers.find(p.writer) == g_writers.end()) {
                refusal = "instance state request for an unknown writer";
            }
        }
        if (refusal != nullptr) {
            ++counters.requestsRefused;
            IS_LOG(VOX_LOG_ANY_FAILURE_s, refusal);
            return;
        }
        if (answer(p) == Outcome::Wait) {
            if (g_pending.size() >= kPendingMax) {
                g_pending.pop_front();
            }
            g_pending.push_back(p);
        }
    } catch (const std::bad_alloc &) {
        IS_WARN(VOX_LOG_ANY_FAILURE_s, "instance state request: out of memory");
    }
}

void instanceStateForgetParticipant(DAVEParticipant *participant)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    g_pending.erase(std::remove_if(g_pending.begin(), g_pending.end(),
                                   [participant](const PendingRequest &p) { return p.participant == participant; }),
                    g_pending.end());
    g_counters.erase(participant);
}

}  // namespace vox::dave

/* ---- C interface ------------------------------------------------------------------------------- */

extern "C" {

VOXBoolean DAVEInstanceStateRequest_encode(const DAVEInstanceStateRequest *request, uint8_t *buffer, uint32_t *length)
{
    if (request == nullptr || length == nullptr) {
        return VOX_FALSE;
    }
    if (buffer == nullptr) {
        *length = DAVE_INSTANCE_STATE_REQUEST_SIZE;
        return VOX_TRUE;
    }
    if (*length < DAVE_INSTANCE_STATE_REQUEST_SIZE) {
        return VOX_FALSE;
    }
    buffer[0] = kCdrBe;
    buffer[1] = kCdrLe;
    buffer[2] = 0;
    buffer[3] = 0;
    putU32(buffer + 4, static_cast<uint32_t>(request->lastPhysicalSnHigh));
    putU32(buffer + 8, request->lastPhysicalSnLow);
    guidToOctets(request->writerGuid, buffer + 12);
    putU32(buffer + 28, request->writerGroupOid);
    putU32(buffer + 32, request->readerGroupOid);
    putU32(buffer + 36, request->writerSessionId);
    *length = DAVE_INSTANCE_STATE_REQUEST_SIZE;
    return VOX_TRUE;
}

VOXBoolean DAVEInstanceStateRequest_decode(DAVEInstanceStateRequest *request, const uint8_t *buffer, uint32_t length)
{
    if (request == nullptr || buffer == nullptr || length < DAVE_INSTANCE_STATE_REQUEST_SIZE || buffer[0] != 0 ||
        (buffer[1] != kCdrLe && buffer[1] != kCdrBe)) {
        return VOX_FALSE;
    }
    const bool little = buffer[1] == kCdrLe;
    request->lastPhysicalSnHigh = static_cast<int32_t>(getU32(buffer + 4, little));
    request->lastPhysicalSnLow = getU32(buffer + 8, little);
    request->writerGuid = octetsToGuid(buffer + 12);
    request->writerGroupOid = getU32(buffer + 28, little);
    request->readerGroupOid = getU32(buffer + 32, little);
    request->writerSessionId = getU32(buffer + 36, little);
    return VOX_TRUE;
}

VOXBoolean DAVEInstanceUpdate_encode(const DAVEInstanceUpdate *update, uint8_t *buffer, uint32_t *length)
{
    if (update == nullptr || length == nullptr) {
        return VOX_FALSE;
    }
    const uint32_t size = 4 + 4 + 1 + (update->hasKeyHash ? 16u : 0u);
    const uint32_t total = ((size + 3u) & ~3u) + 8u + 12u;
    if (buffer == nullptr) {
        *length = total;
        return VOX_TRUE;
    }
    if (*length < total) {
        return VOX_FALSE;
    }
    buffer[0] = 0;
    buffer[1] = kDCdr2Le;
    buffer[2] = 0;
    buffer[3] = 0;
    Out out(buffer, *length);
    const uint32_t element = out.reserve();
    out.octet(update->hasKeyHash ? 1 : 0);
    if (update->hasKeyHash) {
        out.octets(update->keyHash, 16);
    }
    out.u32(update->sec);
    out.u32(update->frac);
    writeSequenceNumber(out, update->snHigh, update->snLow);
    out.patch(element);
    *length = out.size();
    return VOX_TRUE;
}

VOXBoolean DAVEInstanceUpdate_decode(DAVEInstanceUpdate *update, const uint8_t *buffer, uint32_t length)
{
    if (update == nullptr || buffer == nullptr || length < 4 || buffer[0] != 0 ||
        (buffer[1] != kDCdr2Le && buffer[1] != kDCdr2Be)) {
        return VOX_FALSE;
    }
    In in(buffer + 4, length - 4, buffer[1] == kDCdr2Le);
    return decodeUpdate(in, update) ? VOX_TRUE : VOX_FALSE;
}

VOXBoolean DAVEInstanceStateResponse_encode(const DAVEInstanceStateResponseView *response, uint8_t *buffer,
                                            uint32_t *length)
{
    if (response == nullptr || length == nullptr) {
        return VOX_FALSE;
    }
    for (int i = 0; i < DAVE_INSTANCE_STATE_LIST_COUNT; ++i) {
        if (response->present[i] && response->count[i] != 0 && response->entries[i] == nullptr) {
            return VOX_FALSE;
        }
    }
    // First pass: the size (nothing written); second: the octets.
    Out sizing(nullptr, 0);
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            if (buffer == nullptr) {
                *length = sizing.size();
                return VOX_TRUE;
            }
            if (*length < sizing.size()) {
                return VOX_FALSE;
            }
            buffer[0] = 0;
            buffer[1] = kDCdr2Le;
            buffer[2] = 0;
            buffer[3] = 0;
        }
        Out out(pass == 1 ? buffer : nullptr, pass == 1 ? *length : 0);
        const uint32_t whole = out.reserve();
        for (int i = 0; i < DAVE_INSTANCE_STATE_LIST_COUNT; ++i) {
            out.octet(response->present[i] ? 1 : 0);
            if (!response->present[i]) {
                continue;
            }
            const uint32_t list = out.reserve();
            out.u32(response->count[i]);
            for (uint32_t k = 0; k < response->count[i]; ++k) {
                const DAVEInstanceUpdate &u = response->entries[i][k];
                const uint32_t element = out.reserve();
                out.octet(u.hasKeyHash ? 1 : 0);
                if (u.hasKeyHash) {
                    out.octets(u.keyHash, 16);
                }
                out.u32(u.sec);
                out.u32(u.frac);
                writeSequenceNumber(out, u.snHigh, u.snLow);
                out.patch(element);
            }
            out.patch(list);
        }
        writeGuid(out, response->writerGuid);
        writeGuid(out, response->readerGuid);
        out.u32(response->readerGroupOid);
        out.octet(response->completeSnapshot ? 1 : 0);
        out.patch(whole);
        if (pass == 0) {
            sizing = out;
        } else {
            *length = out.size();
        }
    }
    return VOX_TRUE;
}

VOXBoolean DAVEInstanceStateResponse_decode(const uint8_t *buffer, uint32_t length,
                                            DAVEInstanceStateResponseView *view, DAVEInstanceUpdate *storage,
                                            uint32_t storageCount, uint32_t *needed)
{
    if (buffer == nullptr || length < 4 || buffer[0] != 0 || (buffer[1] != kDCdr2Le && buffer[1] != kDCdr2Be)) {
        return VOX_FALSE;
    }
    const bool little = buffer[1] == kDCdr2Le;
    In in(buffer + 4, length - 4, little);
    uint32_t whole = 0;
    uint32_t saved = 0;
    if (!in.u32(&whole) || !in.narrow(whole, &saved)) {
        return VOX_FALSE;
    }
    DAVEInstanceStateResponseView out{};
    uint64_t total = 0;
    for (int i = 0; i < DAVE_INSTANCE_STATE_LIST_COUNT; ++i) {
        uint8_t present = 0;
        if (!in.octet(&present) || present > 1) {
            return VOX_FALSE;
        }
        if (present == 0) {
            continue;
        }
        out.present[i] = VOX_TRUE;
        uint32_t listLength = 0;
        uint32_t listSaved = 0;
        uint32_t n = 0;
        if (!in.u32(&listLength) || !in.narrow(listLength, &listSaved) || !in.u32(&n)) {
            return VOX_FALSE;
        }
        // Every entry takes at least 24 octets: a count beyond what the list holds is refused
        // before anything is sized by it.
        if (n > (in.end() - in.at()) / 24) {
            return VOX_FALSE;
        }
        DAVEInstanceUpdate *entries = storage != nullptr ? storage + total : nullptr;
        if (storage != nullptr && total + n > storageCount) {
            return VOX_FALSE;
        }
        for (uint32_t k = 0; k < n; ++k) {
            if (!decodeUpdate(in, entries != nullptr ? entries + k : nullptr)) {
                return VOX_FALSE;
            }
        }
        in.restore(listSaved);
        out.count[i] = n;
        out.entries[i] = entries;
        total += n;
    }
    uint8_t snapshot = 0;
    if (!readGuid(in, out.writerGuid) || !readGuid(in, out.readerGuid) || !in.u32(&out.readerGroupOid) ||
        !in.octet(&snapshot) || snapshot > 1) {
        return VOX_FALSE;
    }
    out.completeSnapshot = snapshot != 0 ? VOX_TRUE : VOX_FALSE;
    in.restore(saved);
    if (needed != nullptr) {
        *needed = static_cast<uint32_t>(total);
    }
    if (storage != nullptr && view != nullptr) {
        *view = out;
    } else if (view != nullptr && total == 0) {
        *view = out;
    }
    return VOX_TRUE;
}

VOXBoolean DAVEPsService_dispatchInstanceStateResponse(DAVEPsService *self,
                                                       const DAVEInstanceStateResponseView *response,
                                                       const DAVEGuid *reader, const DAVEGuid *writer,
                                                       const DAVEGuid *source, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || response == nullptr || reader == nullptr || writer == nullptr) {
        return VOX_FALSE;
    }
    const rtps::Guid readerGuid = dave::toEngine(*reader);
    const rtps::Guid writerGuid = dave::toEngine(*writer);
    std::lock_guard<std::recursive_mutex> applying(g_applyMutex);
    DAVEPsReader *target = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        auto found = g_readers.find(readerGuid);
        if (found == g_readers.end()) {
            // Every instance-state reader of a participant receives every response sent to it:
            // one for a reader of another subscriber, or of a reader gone, is not ours.
            return VOX_TRUE;
        }
        target = found->second;
    }
    DAVEParticipant *participant = dave::readerParticipant(target);
    if (DAVEParticipant_getService(participant) != self) {
        return VOX_TRUE;
    }
    const char *refusal = nullptr;
    if (source != nullptr && !samePrefix(dave::toEngine(*source), writerGuid)) {
        refusal = "instance state response from another participant than the writer's";
    } else if (!dave::readerIsMatchedWith(target, writerGuid)) {
        refusal = "instance state response about a writer the reader is not matched with";
    }
    if (refusal != nullptr) {
        count(participant, &Counters::responsesRefused);
        IS_LOG(VOX_LOG_ANY_FAILURE_s, refusal);
        return VOX_FALSE;
    }
    // Disposals first, then unregistrations: an instance the writer disposed and unregistered is
    // disposed and without that writer, as the writer's own changes would have left it.
    uint64_t changed = 0;
    static const rtps::ChangeKind kKinds[2] = {rtps::ChangeKind::Disposed, rtps::ChangeKind::Unregistered};
    for (int list = 1; list <= 2; ++list) {
        if (!response->present[list] || response->entries[list] == nullptr) {
            continue;
        }
        for (uint32_t k = 0; k < response->count[list]; ++k) {
            const DAVEInstanceUpdate &u = response->entries[list][k];
            if (!u.hasKeyHash) {
                continue;
            }
            rtps::KeyHash key{};
            std::memcpy(key.data(), u.keyHash, key.size());
            uint32_t state = 0;
            bool fromWriter = false;
            if (!dave::readerInstanceState(target, key, writerGuid, &state, &fromWriter)) {
                continue;  // an instance the reader never had: nothing to tell its application
            }
            const rtps::ChangeKind kind = kKinds[list - 1];
            if (kind == rtps::ChangeKind::Disposed ? state == DAVE_NOT_ALIVE_DISPOSED_INSTANCE_STATE : !fromWriter) {
                continue;  // the reader knows already
            }
            rtps::Sample sample;
            sample.writer = writerGuid;
            sample.sn = (static_cast<rtps::SequenceNumber>(u.snHigh) << 32) | u.snLow;
            sample.kind = kind;
            sample.hasKeyHash = true;
            sample.keyHash = key;
            sample.haveTimestamp = u.sec != 0 || u.frac != 0;
            sample.sourceTimestamp.sec = u.sec;
            sample.sourceTimestamp.frac = u.frac;
            static const dave::LocalSampleFill kNoFill{[](const void *, void *) { return false; }, nullptr};
            dave::deliverLocalSample(target, sample, &kNoFill);
            ++changed;
        }
    }
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    try {
        Counters &counters = countersOf(participant);
        ++counters.responsesApplied;
        counters.instancesChanged += changed;
    } catch (const std::bad_alloc &) {
    }
    return VOX_TRUE;
}

void DAVEParticipant_getInstanceStateCounters(DAVEParticipant *self, DAVEInstanceStateCounters *counters)
{
    if (counters == nullptr) {
        return;
    }
    std::memset(counters, 0, sizeof(*counters));
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    auto found = g_counters.find(self);
    if (found == g_counters.end()) {
        return;
    }
    counters->requestsSent = found->second.requestsSent;
    counters->requestsReceived = found->second.requestsReceived;
    counters->requestsRefused = found->second.requestsRefused;
    counters->responsesSent = found->second.responsesSent;
    counters->responsesApplied = found->second.responsesApplied;
    counters->responsesRefused = found->second.responsesRefused;
    counters->instancesChanged = found->second.instancesChanged;
}

}  // extern "C"
