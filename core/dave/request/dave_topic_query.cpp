/* Topic queries: the readers' queries, the participants' service-request channels and the
 * writers' answers (dave_topic_query.h). */
#include "dave/request/dave_topic_query.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "compress/compress_payload.h"
#include "dave/common/dave_content_filter.h"
#include "dave/request/dave_instance_state_impl.h"
#include "dave/request/dave_locator_reachability.h"
#include "dave/common/dave_log.h"
#include "dave/participant/dave_participant.h"
#include "dave/participant/dave_participant_impl.h"
#include "dave/reader/dave_reader.h"
#include "dave/service/dave_service.h"
#include "dave/vocabulary/dave_vocabulary.h"
#include "dave/writer/dave_writer_impl.h"
#include "cdr/cdr_stream.h"
#include "log/log_common.h"
#include "osapi/osapi_heap.h"
#include "osapi/osapi_scope.hpp"
#include "osapi/osapi_clock.h"
#include "osapi/osapi_time.h"
#include "rtps/rtps_participant.h"

using namespace vox;

struct DAVETopicQuery {
    DAVEPsReader *reader = nullptr;
    DAVEOctetGuid guid{};
    DAVETopicQuerySelection selection{};
    void *userObject = nullptr;
    bool enabled = false;
};

namespace {

#define TQ_LOG(TEMPLATE, ...) VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, TEMPLATE, __VA_ARGS__)
#define TQ_LOG_BAD_PARAMETER(what)                                                                            \
    VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s\n", \
                             (what))
#define TQ_WARN(TEMPLATE, ...) VOXLog_warn(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, TEMPLATE, __VA_ARGS__)

void setReason(DAVEReturnCode_t *reason, DAVEReturnCode_t value)
{
    if (reason != nullptr) {
        *reason = value;
    }
}

VOXNtpTime wallNow()
{
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
    VOXNtpTime out{};
    VOXNtpTime_packFromNanosec(&out, nanos / 1000000000, static_cast<uint32_t>(nanos % 1000000000));
    return out;
}

char *copyString(const char *text)
{
    if (text == nullptr) {
        return nullptr;
    }
    const std::size_t length = std::strlen(text);
    char *copy = nullptr;
    if (!VOXOsapiHeap_allocateString(&copy, length)) {
        return nullptr;
    }
    std::memcpy(copy, text, length + 1);
    return copy;
}

/* ---- Readers' topic queries ------------------------------------------------------------------- */

std::mutex g_queryMutex;
std::map<const DAVEPsReader *, std::vector<DAVETopicQuery *>> g_queries;

DAVEPsService *serviceOf(const DAVEPsReader *reader)
{
    DAVEPsEndpoint *endpoint = DAVEPsReader_getEndpoint(reader);
    return endpoint != nullptr && endpoint->group != nullptr ? endpoint->group->service : nullptr;
}

void freeQuery(DAVETopicQuery *query)
{
    DAVETopicQuerySelection_finalize(&query->selection);
    osapi::heapDelete(query);
}

/* Unlinks a query of the reader, calls the finalize hook with its record and frees it. */
void finalizeQuery(DAVEPsReader *reader, DAVETopicQuery *query)
{
    if (DAVEPsService *service = serviceOf(reader)) {
        const DAVEFinalizeHook &hook = service->property.finalizeHooks.topicQuery;
        if (hook.function != nullptr && query->userObject != nullptr) {
            hook.function(hook.data, query->userObject, query);
        }
    }
    freeQuery(query);
}

/* ---- Service-request channel -------------------------------------------------------------------- */

/* The channel's endpoints take entity keys far above those the service hands out. */
constexpr uint32_t kChannelWriterId = 0xFFFF0102u;  // key 0xFFFF01, writer with key
constexpr uint32_t kChannelReaderId = 0xFFFF0107u;  // key 0xFFFF01, reader with key
/* Queries of a writer waiting for their reader to match; the oldest goes beyond this. */
constexpr std::size_t kPendingPerWriter = 32;

/* The payload of a service request: XCDR1 little-endian {long service_id; GUID_t instance_id;
 * sequence<octet> request_body}, after the 4-octet encapsulation header. */
std::vector<uint8_t> encodeRequest(int32_t serviceId, const uint8_t instanceId[16], const uint8_t *body,
                                   uint32_t bodyLength)
{
    std::vector<uint8_t> out(4 + 4 + 16 + 4 + bodyLength, 0);
    out[1] = 0x01;  // CDR_LE
    std::memcpy(out.data() + 4, &serviceId, 4);
    std::memcpy(out.data() + 8, instanceId, 16);
    std::memcpy(out.data() + 24, &bodyLength, 4);
    if (bodyLength != 0) {
        std::memcpy(out.data() + 28, body, bodyLength);
    }
    return out;
}

uint32_t readU32(const uint8_t *p, bool little)
{
    return little ? (uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24)
                  : (uint32_t{p[3]} | uint32_t{p[2]} << 8 | uint32_t{p[1]} << 16 | uint32_t{p[0]} << 24);
}

/* Decodes a request (a dispose carries the key alone: service id and instance id). */
bool decodeRequest(const std::vector<uint8_t> &payload, bool keyOnly, DAVEServiceRequestView *view)
{
    if (payload.size() < 4 + 20 || payload[0] != 0 || payload[1] > 1) {
        return false;
    }
    const bool little = payload[1] == 1;
    view->serviceId = static_cast<int32_t>(readU32(payload.data() + 4, little));
    std::memcpy(view->instanceId, payload.data() + 8, 16);
    view->body = nullptr;
    view->bodyLength = 0;
    if (keyOnly) {
        return true;
    }
    if (payload.size() < 28) {
        return false;
    }
    const uint32_t length = readU32(payload.data() + 24, little);
    if (length > payload.size() - 28) {
        return false;
    }
    view->body = payload.data() + 28;
    view->bodyLength = length;
    return true;
}

struct Query {
    uint8_t guid[16]{};
    rtps::Guid reader{};
    std::string className;
    std::string expression;
    std::vector<std::string> parameters;
    bool continuous = false;
};

struct HeldSample {
    std::shared_ptr<const std::vector<uint8_t>> payload;
    bool hasKey = false;
    rtps::KeyHash key{};
    VOXNtpTime timestamp{};
};

struct CompiledFilter;

/* A reply waiting to go to a query's reader. */
struct Reply {
    std::shared_ptr<const std::vector<uint8_t>> payload;
    bool hasKey = false;
    rtps::KeyHash key{};
    VOXNtpTime timestamp{};
    /* A continuous query's copy of a change every reader was sent: that change (0: a reply from
     * the history). */
    rtps::SequenceNumber original = 0;
};

/* A query a writer answers: its replies not sent yet (the history's answer, then, for a
 * continuous query, the copies of what the writer writes later), paced by the writer's
 * dispatch QoS. A snapshot query ends once its answer went out; a continuous one when it is
 * withdrawn or its reader goes. */
struct ActiveQuery {
    Query query;
    std::unique_ptr<CompiledFilter> filter;
    std::deque<Reply> backlog;
    bool periodStarted = false;
    std::chrono::steady_clock::time_point periodStart{};
    int32_t sentInPeriod = 0;
};

/* What a dispatching writer keeps. */
struct DispatchWriter {
    DAVEParticipant *participant = nullptr;
    bool keepAll = false;
    int32_t depth = 1;
    int32_t maxSamples = -1;
    /* At most samplesPerPeriod replies per query every period; unlimited for samplesPerPeriod
     * not above 0 or a zero period. */
    int32_t samplesPerPeriod = -1;
    std::chrono::nanoseconds period{std::chrono::seconds(1)};
    std::list<HeldSample> samples;
    std::map<rtps::KeyHash, std::deque<std::list<HeldSample>::iterator>> instances;
    std::deque<Query> pending;
    std::list<ActiveQuery> active;
    /* At most this many queries answered at once (writer_resource_limits.max_active_topic_queries;
     * -1: no bound); the others wait in `waiting`, the oldest first, until one ends (the oldest
     * goes beyond kPendingPerWriter). */
    int32_t maxActive = -1;
    std::deque<Query> waiting;

    /* The publisher's topic-query thread that sends the replies, and the event that does it there
     * (no thread: the thread that starts a reply sends it, and the pacer what must wait). */
    event::EventThread *thread = nullptr;
    uint64_t event = 0;

    bool roomForQuery() const { return maxActive < 0 || active.size() < static_cast<std::size_t>(maxActive); }

    bool paced() const { return samplesPerPeriod > 0 && period.count() > 0; }
};

class Channel;

/* Guards the channels, the dispatching writers and their answers. Answers are given under it,
 * so a writer that is destroyed waits for one in progress. */
std::recursive_mutex g_channelMutex;
std::map<DAVEParticipant *, std::shared_ptr<Channel>> g_channels;
std::map<DAVEPsWriter *, DispatchWriter> g_dispatch;

bool answer(DAVEPsWriter *writer, const Query &query);
void admitWaiting(DAVEPsWriter *writer);

/* A received service request, from the engine channel's reader or handed over by the library's
 * service-request reader (DAVEParticipant_dispatchBuiltinChannelSample). */
struct Incoming {
    rtps::Guid writer{};
    bool alive = true;
    bool hasRelatedReader = false;
    rtps::Guid relatedReader{};
    rtps::KeyHash keyHash{};
    DAVEServiceRequestView view{};
};

enum class Outcome { Accepted, Refused, Ignored };

class Channel final : public rtps::ReaderListener {
public:
    explicit Channel(DAVEParticipant *participant) : participant_(participant)
    {
        dave::withEngine(participant_, [&](rtps::Participant &engine) { prefix_ = engine.guidPrefix(); });
    }

    /* Makes the engine endpoints (once); false when the participant has no engine. They carry the
     * requests the core writes itself (instance state); the library's service-request reader and
     * writer carry the rest. */
    bool open()
    {
        if (opened_) {
            return true;
        }
        bool made = false;
        dave::withEngine(participant_, [&](rtps::Participant &engine) {
            /* The reliability protocol of the discovery configuration's service-request writer
             * and reader. */
            const rtps::ParticipantConfig &config = engine.config();
            rtps::WriterConfig wc;
            wc.heartbeatPeriod = config.serviceRequestWriter.heartbeatPeriod;
            wc.protocol = config.serviceRequestWriter.protocol;
            wc.entityId.value = kChannelWriterId;
            wc.qos.durability = disc::DurabilityKind::TransientLocal;
            wc.qos.historyDepth = 1;
            wc.topicName = DAVE_SERVICE_REQUEST_TOPIC_NAME;
            wc.typeName = DAVE_SERVICE_REQUEST_TYPE_NAME;
            rtps::ReaderConfig rc;
            rc.entityId.value = kChannelReaderId;
            rc.qos.durability = disc::DurabilityKind::TransientLocal;
            rc.topicName = DAVE_SERVICE_REQUEST_TOPIC_NAME;
            rc.typeName = DAVE_SERVICE_REQUEST_TYPE_NAME;
            config.serviceRequestReader.applyTo(&rc);
            writer_ = engine.createWriter(wc);
            if (writer_ == nullptr) {
                return;
            }
            prefix_ = writer_->guid().prefix;
            if (engine.createReader(rc, this) == nullptr) {
                engine.deleteWriter(wc.entityId);
                writer_.reset();
                return;
            }
            made = true;
        });
        opened_ = made;
        return made;
    }

    /* Deletes the engine endpoints; a delivery in progress ends first. */
    void close()
    {
        if (!opened_) {
            return;
        }
        dave::withEngine(participant_, [&](rtps::Participant &engine) {
            engine.deleteReader(rtps::EntityId{kChannelReaderId});
            engine.deleteWriter(rtps::EntityId{kChannelWriterId});
        });
    }

    std::shared_ptr<rtps::Writer> writer() const { return writer_; }

    void onSample(const rtps::Sample &sample) override;
    /* A request from either path; Refused ones are counted and logged. */
    Outcome handle(const Incoming &in);

    std::atomic<uint64_t> received{0};
    std::atomic<uint64_t> refused{0};
    std::atomic<uint64_t> repliesSent{0};
    std::atomic<uint64_t> abandoned{0};
    /* Queries no writer was matched with or of the topic they named (under g_channelMutex),
     * with the writers that answered them since. */
    struct UnplacedQuery {
        Query query;
        std::vector<DAVEPsWriter *> answeredBy;
    };
    std::deque<UnplacedQuery> unplaced;

    Outcome refuse(const char *why)
    {
        refused.fetch_add(1, std::memory_order_relaxed);
        TQ_LOG(VOX_LOG_ANY_FAILURE_s, why);
        return Outcome::Refused;
    }

private:
    Outcome receivedQuery(const Incoming &in);
    bool roomFor(const Query &query);

    DAVEParticipant *participant_;
    /* Whether a query beyond the participant's remote topic-query limit was told since the last
     * one it had room for. */
    bool limitTold_ = false;
    // Set by open(), before the engine calls onSample.
    std::shared_ptr<rtps::Writer> writer_;
    bool opened_ = false;
    rtps::GuidPrefix prefix_{};
};

/* The participant's channel state (counters, queries waiting for writers), made on first use
 * without engine endpoints (under g_channelMutex). */
Channel *stateOf(DAVEParticipant *participant)
{
    auto found = g_channels.find(participant);
    if (found != g_channels.end()) {
        return found->second.get();
    }
    try {
        auto channel = std::make_shared<Channel>(participant);
        g_channels.emplace(participant, channel);
        return channel.get();
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

/* The participant's channel with its engine endpoints (under g_channelMutex). */
Channel *channelOf(DAVEParticipant *participant)
{
    Channel *channel = stateOf(participant);
    if (channel != nullptr && !channel->open()) {
        TQ_LOG(VOX_LOG_CREATION_FAILURE_s, "service request channel");
        return nullptr;
    }
    return channel;
}

void Channel::onSample(const rtps::Sample &sample)
{
    const bool alive = sample.kind == rtps::ChangeKind::Alive;
    Incoming in;
    in.writer = sample.writer;
    in.alive = alive;
    in.hasRelatedReader = sample.qos.hasRelatedReaderGuid;
    in.relatedReader = sample.qos.relatedReaderGuid;
    in.keyHash = sample.keyHash;
    if (!decodeRequest(sample.payload, !alive, &in.view)) {
        received.fetch_add(1, std::memory_order_relaxed);
        refuse("malformed service request");
        return;
    }
    (void) handle(in);
}

Outcome Channel::handle(const Incoming &in)
{
    received.fetch_add(1, std::memory_order_relaxed);
    if (in.writer.prefix == prefix_) {
        return Outcome::Ignored;  // this participant's own request
    }
    bool ignored = false;
    dave::withEngine(participant_,
                     [&](rtps::Participant &engine) { ignored = engine.isParticipantIgnored(in.writer.prefix); });
    if (ignored) {
        return refuse("service request from an ignored participant");
    }
    const DAVEServiceRequestView &view = in.view;
    if (view.serviceId == DAVE_INSTANCE_STATE_SERVICE_ID) {
        rtps::Sample sample;
        sample.writer = in.writer;
        sample.kind = in.alive ? rtps::ChangeKind::Alive : rtps::ChangeKind::Disposed;
        sample.hasKeyHash = true;
        sample.keyHash = in.keyHash;
        sample.qos.hasRelatedReaderGuid = in.hasRelatedReader;
        sample.qos.relatedReaderGuid = in.relatedReader;
        dave::instanceStateRequestReceived(participant_, prefix_, sample, view);
        return Outcome::Accepted;
    }
    if (view.serviceId == DAVE_LOCATOR_REACHABILITY_SERVICE_ID) {
        if (!in.alive) {
            return Outcome::Ignored;
        }
        const char *why = "locator reachability request refused";
        switch (dave::locatorReachabilityReceived(participant_, prefix_, in.writer.prefix, in.hasRelatedReader,
                                                  in.relatedReader, view, &why)) {
        case dave::ReachabilityOutcome::Accepted:
            return Outcome::Accepted;
        case dave::ReachabilityOutcome::Ignored:
            return Outcome::Ignored;
        case dave::ReachabilityOutcome::Refused:
            break;
        }
        return refuse(why);
    }
    if (view.serviceId != DAVE_TOPIC_QUERY_SERVICE_ID) {
        return refuse("service request of an unknown service");
    }
    std::lock_guard<std::recursive_mutex> lock(g_channelMutex);
    if (!in.alive) {
        // A withdrawn query: what still waited for its reader is dropped.
        for (auto &[writer, state] : g_dispatch) {
            if (state.participant != participant_) {
                continue;
            }
            auto &pending = state.pending;
            pending.erase(std::remove_if(pending.begin(), pending.end(),
                                         [&](const Query &q) { return std::memcmp(q.guid, view.instanceId, 16) == 0; }),
                          pending.end());
            // A query being answered ends: no more of its replies go out.
            state.active.remove_if(
                    [&](const ActiveQuery &q) { return std::memcmp(q.query.guid, view.instanceId, 16) == 0; });
            auto &waiting = state.waiting;
            waiting.erase(std::remove_if(waiting.begin(), waiting.end(),
                                         [&](const Query &q) { return std::memcmp(q.guid, view.instanceId, 16) == 0; }),
                          waiting.end());
            admitWaiting(writer);
        }
        unplaced.erase(std::remove_if(unplaced.begin(), unplaced.end(),
                                      [&](const UnplacedQuery &q) {
                                          return std::memcmp(q.query.guid, view.instanceId, 16) == 0;
                                      }),
                       unplaced.end());
        return Outcome::Accepted;
    }
    return receivedQuery(in);
}

/* A query (under g_channelMutex): converted by the forwarder, then answered by each dispatching
 * writer of its topic that is matched with its reader, or kept until the reader matches. */
Outcome Channel::receivedQuery(const Incoming &in)
{
    const DAVEServiceRequestView &view = in.view;
    /* The reader a query names must be one of the participant that sent it: no participant
     * asks answers for another's readers. */
    if (!in.hasRelatedReader) {
        return refuse("service request without its reader");
    }
    const rtps::Guid reader = in.relatedReader;
    if (!(reader.prefix == in.writer.prefix)) {
        return refuse("service request for a reader of another participant");
    }
    DAVEPsService *service = DAVEParticipant_getService(participant_);
    const auto *forwarder = service != nullptr
                                    ? static_cast<const DAVEBuiltinChannelForwarder *>(service->property.builtinChannelForwarder)
                                    : nullptr;
    if (forwarder == nullptr || forwarder->transformSampleToPres == nullptr) {
        return refuse("no builtin channel forwarder");
    }
    DAVESampleInfo info{};
    info.relatedReaderGuid = dave::toDaveOctets(reader);
    info.instanceHandle = dave::toDave(in.keyHash);
    info.validData = 1;
    DAVETopicQueryData data;
    DAVETopicQueryData_initialize(&data);
    const osapi::ScopeExit release([&] {
        if (forwarder->returnPresSampleLoan != nullptr) {
            forwarder->returnPresSampleLoan(DAVE_SERVICE_REQUEST_TOPIC_NAME, DAVE_TOPIC_QUERY_SERVICE_ID, &info, &data);
        }
        DAVETopicQueryData_finalize(&data);
    });
    if (!forwarder->transformSampleToPres(DAVE_SERVICE_REQUEST_TOPIC_NAME, DAVE_TOPIC_QUERY_SERVICE_ID, &info, &data,
                                          &view)) {
        return refuse("topic query refused");
    }
    if (data.topicName == nullptr || data.selection.filterExpression == nullptr) {
        return refuse("topic query without topic or filter expression");
    }
    Query query;
    try {
        std::memcpy(query.guid, view.instanceId, 16);
        query.reader = reader;
        query.continuous = data.selection.kind == 1;
        query.className = data.selection.filterClassName != nullptr ? data.selection.filterClassName : "DDSSQL";
        query.expression = data.selection.filterExpression;
        const char *p = data.selection.filterParameters.buffer;
        const char *end = p + data.selection.filterParameters.length;
        while (p != nullptr && p < end && *p != '\0') {
            const std::size_t n = strnlen(p, static_cast<std::size_t>(end - p));
            query.parameters.emplace_back(p, n);
            p += n + 1;
        }
    } catch (const std::bad_alloc &) {
        return refuse("topic query: out of memory");
    }
    if (!roomFor(query)) {
        refused.fetch_add(1, std::memory_order_relaxed);
        if (!limitTold_) {
            limitTold_ = true;
            TQ_LOG(VOX_LOG_ANY_FAILURE_s, "topic query beyond resource_limits.remote_topic_query_allocation.max_count");
        }
        return Outcome::Refused;
    }
    /* A writer matched with the query's reader is of its topic, whatever name the query gives
     * (a reader of a content-filtered topic names that topic); a writer of the named topic keeps
     * the query until the reader matches; a query no writer takes waits for the first writer
     * its reader matches. */
    bool placed = false;
    bool compiled = true;
    for (auto &[writer, state] : g_dispatch) {
        dave::TopicQueryWriterView w;
        if (state.participant != participant_ || !dave::topicQueryWriterView(writer, &w)) {
            continue;
        }
        if (w.engine->isMatched(reader)) {
            compiled = answer(writer, query) && compiled;
            placed = true;
            continue;
        }
        if (std::strcmp(w.topicName, data.topicName) != 0) {
            continue;
        }
        placed = true;
        try {
            if (state.pending.size() >= kPendingPerWriter) {
                state.pending.pop_front();
                abandoned.fetch_add(1, std::memory_order_relaxed);
            }
            state.pending.push_back(query);
        } catch (const std::bad_alloc &) {
            refuse("topic query: out of memory");
        }
    }
    if (!placed) {
        try {
            if (unplaced.size() >= kPendingPerWriter) {
                unplaced.pop_front();
                abandoned.fetch_add(1, std::memory_order_relaxed);
            }
            unplaced.push_back(UnplacedQuery{std::move(query), {}});
        } catch (const std::bad_alloc &) {
            refuse("topic query: out of memory");
        }
    }
    if (!compiled) {
        return refuse("topic query whose filter does not compile");
    }
    return Outcome::Accepted;
}

/* The queries the participant holds (under g_channelMutex): at its writers (answered, waiting for
 * a place, or for their reader to match) and those no writer took yet. */
/* A query's GUID, as a key. */
std::array<uint8_t, 16> keyOf(const Query &query)
{
    std::array<uint8_t, 16> key;
    std::memcpy(key.data(), query.guid, key.size());
    return key;
}

/* The queries the participant holds (under g_channelMutex): at its writers (answered, waiting for
 * a place, or for their reader to match) and those no writer took yet. */
std::set<std::array<uint8_t, 16>> heldQueries(const DAVEParticipant *participant,
                                              const std::deque<Channel::UnplacedQuery> &unplaced)
{
    std::set<std::array<uint8_t, 16>> held;
    for (const auto &[writer, state] : g_dispatch) {
        if (state.participant != participant) {
            continue;
        }
        for (const ActiveQuery &active : state.active) {
            held.insert(keyOf(active.query));
        }
        for (const std::deque<Query> *queue : {&state.pending, &state.waiting}) {
            for (const Query &q : *queue) {
                held.insert(keyOf(q));
            }
        }
    }
    for (const Channel::UnplacedQuery &u : unplaced) {
        held.insert(keyOf(u.query));
    }
    return held;
}

/* Whether the participant has room for the query (under g_channelMutex): it holds at most
 * remote_topic_query_allocation.max_count remote queries at once, a query it holds already
 * counting once. */
bool Channel::roomFor(const Query &query)
{
    DAVEPsService *service = DAVEParticipant_getService(participant_);
    const int32_t maximum = service != nullptr ? service->property.limits.remoteTopicQueryTable.maximal : -1;
    if (maximum < 0) {
        return true;
    }
    try {
        const auto held = heldQueries(participant_, unplaced);
        if (held.count(keyOf(query)) != 0 || held.size() < static_cast<std::size_t>(maximum)) {
            limitTold_ = false;
            return true;
        }
    } catch (const std::bad_alloc &) {
    }
    return false;
}

/* Compiles a query's filter against the writer's type; NULL (logged) when it does not compile. */
struct CompiledFilter {
    DAVEContentFilterType type{};
    void *compileData = nullptr;
    ~CompiledFilter()
    {
        if (compileData != nullptr && type.finalize != nullptr) {
            type.finalize(nullptr, type.filterTypeData, compileData);
        }
    }
};

bool compile(const dave::TopicQueryWriterView &w, const Query &query, CompiledFilter *filter)
{
    if (!DAVEParticipant_lookupContentFilterType(w.participant, query.className.c_str(), &filter->type, nullptr,
                                                 VOX_FALSE, nullptr)) {
        TQ_LOG(VOX_LOG_ANY_FAILURE_s, "topic query: unknown filter class");
        return false;
    }
    std::vector<const char *> parameters;
    for (const std::string &p : query.parameters) {
        parameters.push_back(p.c_str());
    }
    int32_t failure = 0;
    filter->compileData = filter->type.compile(nullptr, filter->type.filterTypeData, query.expression.c_str(),
                                               parameters.empty() ? nullptr : parameters.data(),
                                               static_cast<int32_t>(parameters.size()),
                                               w.plugin != nullptr ? w.plugin->typeCode : nullptr, w.typeName, nullptr,
                                               &failure);
    if (failure != 0) {
        filter->compileData = nullptr;
        TQ_LOG(VOX_LOG_ANY_FAILURE_s, "topic query: the filter does not compile against the writer's type");
        return false;
    }
    return true;
}

/* Whether a sample passes the filter: on its serialized form when the filter takes it, else on
 * the sample the writer's type deserializes. A sample the writer keeps compressed is judged on its
 * original form. */
bool passes(const dave::TopicQueryWriterView &w, const CompiledFilter &filter, const uint8_t *payload,
            std::size_t size, const DAVEFilterSampleInfo &info)
{
    if (compress::isCompressed(payload, size)) {
        std::vector<uint8_t> original;
        return compress::restore(payload, size, compress::kAll, compress::kMaxRestoredSize, &original) ==
                       compress::RestoreResult::Restored &&
               passes(w, filter, original.data(), original.size(), info);
    }
    if (filter.type.evaluateOnSerialized != nullptr) {
        const DAVEPsSerializedData serialized{payload, static_cast<uint32_t>(size)};
        return filter.type.evaluateOnSerialized(nullptr, filter.type.filterTypeData, filter.compileData, &serialized,
                                                &info) != VOX_FALSE;
    }
    if (w.plugin == nullptr || w.plugin->createSample == nullptr || w.plugin->deserialize == nullptr ||
        w.plugin->deleteSample == nullptr || size < 4) {
        return false;
    }
    void *sample = w.plugin->createSample(w.endpointData);
    if (sample == nullptr) {
        return false;
    }
    VOXCdrStream cdr;
    VOXCdrStream_init(&cdr);
    VOXCdrStream_set(&cdr, const_cast<char *>(reinterpret_cast<const char *>(payload)), static_cast<uint32_t>(size));
    void *target = sample;
    VOXBoolean drop = VOX_FALSE;
    const bool decoded =
            w.plugin->deserialize(w.endpointData, &target, &drop, &cdr, VOX_TRUE, VOX_TRUE, nullptr) && !drop;
    const bool pass = decoded && filter.type.evaluate(nullptr, filter.type.filterTypeData, filter.compileData, sample,
                                                      &info) != VOX_FALSE;
    w.plugin->deleteSample(w.endpointData, sample);
    return pass;
}

/* What a filter sees of a sample the writer sends a query's reader. */
DAVEFilterSampleInfo filterInfo(const dave::TopicQueryWriterView &w, const Query &query)
{
    DAVEFilterSampleInfo info{};
    const DAVEOctetGuid writerGuid = dave::toDaveOctets(w.engine->guid());
    std::memcpy(info.sampleIdentity.writerGuid, writerGuid.value, 16);
    std::memcpy(info.sourceGuid, writerGuid.value, 16);
    const DAVEOctetGuid readerGuid = dave::toDaveOctets(query.reader);
    std::memcpy(info.relatedReaderGuid, readerGuid.value, 16);
    return info;
}

/* ---- Pacing ----------------------------------------------------------------------------------- */

/* Sends what a query's backlog may send now (under g_channelMutex): everything for an unpaced
 * writer, else what is left of the period's samplesPerPeriod. A reply the writer has no room
 * for stays for later. False when the query's reader is no longer matched: the query ends. */
bool pump(DispatchWriter &state, ActiveQuery &query, const dave::TopicQueryWriterView &w, Channel *channel,
          std::chrono::steady_clock::time_point now)
{
    if (state.paced() && (!query.periodStarted || now - query.periodStart >= state.period)) {
        query.periodStarted = true;
        query.periodStart = now;
        query.sentInPeriod = 0;
    }
    rtps::WriteExtras extras;
    extras.target = query.query.reader;
    extras.hasTopicQueryGuid = true;
    std::memcpy(extras.topicQueryGuid.data(), query.query.guid, 16);
    while (!query.backlog.empty() && (!state.paced() || query.sentInPeriod < state.samplesPerPeriod)) {
        const Reply &reply = query.backlog.front();
        extras.hasSampleIdentity = reply.original > 0;
        extras.sampleIdentity = rtps::SampleIdentity{w.engine->guid(), reply.original};
        const VOXReturnCode_t sent =
                w.engine->writeWith(extras, reply.payload->data(), reply.payload->size(), reply.hasKey ? &reply.key : nullptr,
                                    rtps::ChangeKind::Alive, reply.timestamp, std::chrono::milliseconds(0));
        if (sent == VOX_RETCODE_PRECONDITION_NOT_MET) {
            return false;
        }
        if (sent != VOX_RETCODE_OK) {
            TQ_WARN(VOX_LOG_ANY_FAILURE_s, "topic query: reply not sent yet");
            break;
        }
        query.backlog.pop_front();
        ++query.sentInPeriod;
        if (channel != nullptr) {
            channel->repliesSent.fetch_add(1, std::memory_order_relaxed);
        }
    }
    return true;
}

/* The thread that sends what queries could not send at once (paced replies, replies the
 * writer had no room for); it runs while there is such a backlog. */
class Pacer {
public:
    ~Pacer()
    {
        std::thread thread;
        {
            std::lock_guard<std::recursive_mutex> lock(g_channelMutex);
            stop_ = true;
            wake_.notify_all();
            thread = std::move(thread_);
        }
        if (thread.joinable()) {
            thread.join();
        }
    }

    /* Under g_channelMutex: a backlog appeared. */
    void start()
    {
        if (running_) {
            wake_.notify_all();
            return;
        }
        if (thread_.joinable()) {
            thread_.join();  // it ended: it no longer needs the lock
        }
        try {
            running_ = true;
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error &) {
            running_ = false;
            TQ_LOG(VOX_LOG_CREATION_FAILURE_s, "topic query pacing thread");
        }
    }

    /* Under g_channelMutex: a writer went (its backlog with it). */
    void wake() { wake_.notify_all(); }

private:
    void run();

    std::condition_variable_any wake_;
    std::thread thread_;
    bool running_ = false;
    bool stop_ = false;
};

Channel *channelFor(const DispatchWriter &state)
{
    auto channel = g_channels.find(state.participant);
    return channel != g_channels.end() ? channel->second.get() : nullptr;
}

/* Sends the backlogs that may go now and ends the queries that are done (under
 * g_channelMutex); gives when the next backlog may go (time_point::max(): none left). */
std::chrono::steady_clock::time_point pumpAll(DispatchWriter &state, const dave::TopicQueryWriterView &w,
                                             std::chrono::steady_clock::time_point now)
{
    /* A reply the writer had no room for is tried again this much later. */
    constexpr auto kRetry = std::chrono::milliseconds(50);
    auto next = std::chrono::steady_clock::time_point::max();
    Channel *channel = channelFor(state);
    for (auto it = state.active.begin(); it != state.active.end();) {
        if (!pump(state, *it, w, channel, now)) {
            if (channel != nullptr) {
                channel->abandoned.fetch_add(1, std::memory_order_relaxed);
            }
            it = state.active.erase(it);
            continue;
        }
        if (it->backlog.empty()) {
            it = it->query.continuous ? std::next(it) : state.active.erase(it);
            continue;
        }
        const bool periodUsed = state.paced() && it->sentInPeriod >= state.samplesPerPeriod;
        next = std::min(next, periodUsed ? it->periodStart + state.period : now + kRetry);
        ++it;
    }
    return next;
}

Pacer g_pacer;

void Pacer::run()
{
    std::unique_lock<std::recursive_mutex> lock(g_channelMutex);
    while (!stop_) {
        const auto now = std::chrono::steady_clock::now();
        auto next = std::chrono::steady_clock::time_point::max();
        for (auto &[writer, state] : g_dispatch) {
            dave::TopicQueryWriterView w;
            if (state.thread == nullptr && !state.active.empty() && dave::topicQueryWriterView(writer, &w)) {
                next = std::min(next, pumpAll(state, w, now));
                admitWaiting(writer);
            }
        }
        if (next == std::chrono::steady_clock::time_point::max()) {
            break;
        }
        wake_.wait_until(lock, next);
    }
    running_ = false;
}

/* On a writer's topic-query thread: sends what its queries may send now; gives when to look
 * again. */
event::Clock::time_point sendOnThread(DAVEPsWriter *writer)
{
    constexpr auto kIdle = std::chrono::hours(24);  // until a reply wakes it
    std::lock_guard<std::recursive_mutex> lock(g_channelMutex);
    auto found = g_dispatch.find(writer);
    if (found == g_dispatch.end()) {
        return event::Clock::now() + kIdle;  // unregistered: its event is being cancelled
    }
    const auto now = std::chrono::steady_clock::now();
    auto next = std::chrono::steady_clock::time_point::max();
    dave::TopicQueryWriterView w;
    if (!found->second.active.empty() && dave::topicQueryWriterView(writer, &w)) {
        next = pumpAll(found->second, w, now);
    }
    admitWaiting(writer);
    return next == std::chrono::steady_clock::time_point::max() ? event::Clock::now() + kIdle
                                                                : event::Clock::now() + (next - now);
}

/* Sends a writer's replies that may go now (under g_channelMutex): on the publisher's
 * topic-query thread when it has one, else on this thread and, what must wait, on the pacer. */
void sendReplies(DAVEPsWriter *writer, DispatchWriter &state, const dave::TopicQueryWriterView &w)
{
    if (state.thread == nullptr) {
        if (pumpAll(state, w, std::chrono::steady_clock::now()) != std::chrono::steady_clock::time_point::max()) {
            g_pacer.start();
        }
        return;
    }
    if (state.event != 0 && state.thread->reschedule(state.event, event::Clock::now())) {
        return;
    }
    try {
        state.event = state.thread->schedule(event::Clock::now(), [writer] { return sendOnThread(writer); });
    } catch (const std::bad_alloc &) {
        TQ_WARN(VOX_LOG_ANY_FAILURE_s, "topic query: out of memory");
    }
}

/* Starts answering a query: its reader gets the writer's held samples the query selects, as the
 * writer's pacing allows (under g_channelMutex). A continuous query then goes on selecting what
 * the writer writes. A writer that answers as many queries as it may keeps the query waiting.
 * False when the query's filter does not compile. */
bool startAnswer(DAVEPsWriter *writer, const Query &query)
{
    auto state = g_dispatch.find(writer);
    dave::TopicQueryWriterView w;
    if (state == g_dispatch.end() || !dave::topicQueryWriterView(writer, &w)) {
        return true;
    }
    auto filter = std::unique_ptr<CompiledFilter>(new (std::nothrow) CompiledFilter);
    if (filter == nullptr) {
        return true;
    }
    if (!compile(w, query, filter.get())) {
        return false;
    }
    DispatchWriter &dispatch = state->second;
    // The same query asked again (its reader's participant announced it anew) starts over.
    const auto same = [&](const Query &q) {
        return std::memcmp(q.guid, query.guid, 16) == 0 && q.reader == query.reader;
    };
    dispatch.active.remove_if([&](const ActiveQuery &q) { return same(q.query); });
    dispatch.waiting.erase(std::remove_if(dispatch.waiting.begin(), dispatch.waiting.end(), same),
                           dispatch.waiting.end());
    if (!dispatch.roomForQuery()) {
        try {
            if (dispatch.waiting.size() >= kPendingPerWriter) {
                dispatch.waiting.pop_front();
            }
            dispatch.waiting.push_back(query);
        } catch (const std::bad_alloc &) {
            TQ_WARN(VOX_LOG_ANY_FAILURE_s, "topic query: out of memory");
        }
        return true;
    }
    try {
        ActiveQuery active;
        active.query = query;
        const DAVEFilterSampleInfo info = filterInfo(w, query);
        for (const HeldSample &held : dispatch.samples) {
            if (passes(w, *filter, held.payload->data(), held.payload->size(), info)) {
                active.backlog.push_back(Reply{held.payload, held.hasKey, held.key, held.timestamp, 0});
            }
        }
        active.filter = std::move(filter);
        dispatch.active.push_back(std::move(active));
    } catch (const std::bad_alloc &) {
        TQ_WARN(VOX_LOG_ANY_FAILURE_s, "topic query: out of memory");
        return true;
    }
    sendReplies(writer, dispatch, w);
    return true;
}

/* The waiting queries a writer has room for now start, the oldest first (under g_channelMutex). */
void admitWaiting(DAVEPsWriter *writer)
{
    auto state = g_dispatch.find(writer);
    while (state != g_dispatch.end() && state->second.roomForQuery() && !state->second.waiting.empty()) {
        const Query query = std::move(state->second.waiting.front());
        state->second.waiting.pop_front();
        (void)startAnswer(writer, query);
        state = g_dispatch.find(writer);
    }
}

bool answer(DAVEPsWriter *writer, const Query &query)
{
    const bool compiled = startAnswer(writer, query);
    admitWaiting(writer);
    return compiled;
}

}  // namespace

namespace vox::dave {

void destroyReaderTopicQueries(DAVEPsReader *reader, ZIZOWorker * /*worker*/)
{
    std::vector<DAVETopicQuery *> queries;
    {
        std::lock_guard<std::mutex> lock(g_queryMutex);
        auto found = g_queries.find(reader);
        if (found == g_queries.end()) {
            return;
        }
        queries.swap(found->second);
        g_queries.erase(found);
    }
    for (DAVETopicQuery *query : queries) {
        finalizeQuery(reader, query);
    }
}

void dropServiceRequestChannel(DAVEParticipant *participant)
{
    instanceStateForgetParticipant(participant);
    std::shared_ptr<Channel> channel;
    {
        std::lock_guard<std::recursive_mutex> lock(g_channelMutex);
        auto found = g_channels.find(participant);
        if (found == g_channels.end()) {
            return;
        }
        channel = found->second;
        g_channels.erase(found);
    }
    // Outside the lock: a delivery in progress may be waiting for it.
    channel->close();
}

void assertServiceRequestChannel(DAVEParticipant *participant)
{
    std::lock_guard<std::recursive_mutex> lock(g_channelMutex);
    channelOf(participant);
}

void registerTopicQueryWriter(DAVEPsWriter *writer, DAVEParticipant *participant, const DAVEPsWriterQos &qos,
                              event::EventThread *thread)
{
    std::lock_guard<std::recursive_mutex> lock(g_channelMutex);
    try {
        DispatchWriter &state = g_dispatch[writer];
        state.participant = participant;
        state.thread = thread;
        state.keepAll = qos.history.kind == 1;
        state.depth = std::max(1, qos.history.depth);
        state.maxSamples = qos.maxSamples;
        state.samplesPerPeriod = qos.topicQueryDispatch.samplesPerPeriod;
        // initial_active_topic_queries needs nothing made ahead.
        state.maxActive = qos.writerResourceLimits.maxActiveTopicQueries > 0
                                  ? qos.writerResourceLimits.maxActiveTopicQueries
                                  : -1;
        state.period = osapi::toDuration(qos.topicQueryDispatch.publicationPeriod)
                               .value_or(std::chrono::nanoseconds(std::chrono::hours(24 * 365)));
    } catch (const std::bad_alloc &) {
        TQ_LOG(VOX_LOG_CREATION_FAILURE_s, "topic query dispatch");
        return;
    }
    /* Remote readers' queries reach it through the library's service-request reader; the
     * engine's own channel still takes them in its wire form ("DDSServiceRequest"), as peers
     * that announce queries on it send them. */
    channelOf(participant);
}

void unregisterTopicQueryWriter(DAVEPsWriter *writer)
{
    event::EventThread *thread = nullptr;
    uint64_t sending = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(g_channelMutex);
        auto found = g_dispatch.find(writer);
        if (found != g_dispatch.end()) {
            thread = found->second.thread;
            sending = found->second.event;
            g_dispatch.erase(found);
        }
        g_pacer.wake();
        for (auto &[participant, channel] : g_channels) {
            for (auto &unplaced : channel->unplaced) {
                auto &by = unplaced.answeredBy;
                by.erase(std::remove(by.begin(), by.end(), writer), by.end());
            }
        }
    }
    /* Outside the lock: a send in progress on the thread takes it, and ends before this returns. */
    if (sending != 0) {
        thread->cancel(sending);
    }
}

void recordForTopicQueries(DAVEPsWriter *writer, const uint8_t *payload, std::size_t size,
                           const rtps::KeyHash *keyHash, rtps::ChangeKind kind, const VOXNtpTime &timestamp)
{
    if (kind != rtps::ChangeKind::Alive) {
        return;  // answers carry data; the instance's state reaches readers by the writer itself
    }
    std::lock_guard<std::recursive_mutex> lock(g_channelMutex);
    auto found = g_dispatch.find(writer);
    if (found == g_dispatch.end()) {
        return;
    }
    DispatchWriter &state = found->second;
    try {
        HeldSample held;
        held.payload = std::make_shared<const std::vector<uint8_t>>(payload, payload + size);
        held.hasKey = keyHash != nullptr;
        if (keyHash != nullptr) {
            held.key = *keyHash;
        }
        held.timestamp = timestamp;
        const rtps::KeyHash key = keyHash != nullptr ? *keyHash : rtps::KeyHash{};
        auto &instance = state.instances[key];
        if (state.keepAll && state.maxSamples > 0 && state.samples.size() >= static_cast<std::size_t>(state.maxSamples)) {
            // A full keep-all history holds what it has: the writer's own history is full too.
            return;
        }
        state.samples.push_back(std::move(held));
        instance.push_back(std::prev(state.samples.end()));
        if (!state.keepAll && instance.size() > static_cast<std::size_t>(state.depth)) {
            state.samples.erase(instance.front());
            instance.pop_front();
        }
    } catch (const std::bad_alloc &) {
        TQ_WARN(VOX_LOG_ANY_FAILURE_s, "topic query history: out of memory");
    }
}

void topicQueryReaderMatched(DAVEPsWriter *writer, const rtps::Guid &reader)
{
    std::lock_guard<std::recursive_mutex> lock(g_channelMutex);
    auto found = g_dispatch.find(writer);
    if (found == g_dispatch.end()) {
        return;
    }
    std::vector<Query> ready;
    if (Channel *channel = channelFor(found->second)) {
        for (auto &unplaced : channel->unplaced) {
            if (unplaced.query.reader == reader &&
                std::find(unplaced.answeredBy.begin(), unplaced.answeredBy.end(), writer) == unplaced.answeredBy.end()) {
                try {
                    unplaced.answeredBy.push_back(writer);
                    ready.push_back(unplaced.query);
                } catch (const std::bad_alloc &) {
                    TQ_WARN(VOX_LOG_ANY_FAILURE_s, "topic query: out of memory");
                }
            }
        }
    }
    auto &pending = found->second.pending;
    for (auto it = pending.begin(); it != pending.end();) {
        if (it->reader == reader) {
            ready.push_back(std::move(*it));
            it = pending.erase(it);
        } else {
            ++it;
        }
    }
    for (const Query &query : ready) {
        (void) answer(writer, query);
    }
}

void topicQueryReaderUnmatched(DAVEPsWriter *writer, const rtps::Guid &reader)
{
    std::lock_guard<std::recursive_mutex> lock(g_channelMutex);
    auto found = g_dispatch.find(writer);
    if (found == g_dispatch.end()) {
        return;
    }
    Channel *channel = channelFor(found->second);
    found->second.active.remove_if([&](const ActiveQuery &q) {
        if (!(q.query.reader == reader)) {
            return false;
        }
        if (channel != nullptr) {
            channel->abandoned.fetch_add(1, std::memory_order_relaxed);
        }
        return true;
    });
    auto &waiting = found->second.waiting;
    waiting.erase(std::remove_if(waiting.begin(), waiting.end(), [&](const Query &q) { return q.reader == reader; }),
                  waiting.end());
    admitWaiting(writer);
}

void forwardToContinuousQueries(DAVEPsWriter *writer, const uint8_t *payload, std::size_t size,
                                const rtps::KeyHash *keyHash, const VOXNtpTime &timestamp, rtps::SequenceNumber sn)
{
    std::lock_guard<std::recursive_mutex> lock(g_channelMutex);
    auto found = g_dispatch.find(writer);
    if (found == g_dispatch.end() || found->second.active.empty() || sn <= 0) {
        return;
    }
    DispatchWriter &state = found->second;
    dave::TopicQueryWriterView w;
    if (!dave::topicQueryWriterView(writer, &w)) {
        return;
    }
    std::shared_ptr<const std::vector<uint8_t>> copy;
    bool selected = false;
    try {
        for (ActiveQuery &query : state.active) {
            if (!query.query.continuous || !passes(w, *query.filter, payload, size, filterInfo(w, query.query))) {
                continue;
            }
            if (copy == nullptr) {
                copy = std::make_shared<const std::vector<uint8_t>>(payload, payload + size);
            }
            query.backlog.push_back(Reply{copy, keyHash != nullptr, keyHash != nullptr ? *keyHash : rtps::KeyHash{},
                                          timestamp, sn});
            selected = true;
        }
    } catch (const std::bad_alloc &) {
        TQ_WARN(VOX_LOG_ANY_FAILURE_s, "topic query: out of memory");
    }
    if (selected) {
        sendReplies(writer, state, w);
    }
    admitWaiting(writer);
}

void topicQueriesSent(DAVEPsWriter *writer, const uint8_t *payload, std::size_t size, const rtps::KeyHash *keyHash,
                      rtps::ChangeKind kind, const VOXNtpTime &timestamp, rtps::SequenceNumber sn)
{
    // The lock is recursive: held across both, no query starts between them.
    std::lock_guard<std::recursive_mutex> lock(g_channelMutex);
    recordForTopicQueries(writer, payload, size, keyHash, kind, timestamp);
    if (kind == rtps::ChangeKind::Alive) {
        forwardToContinuousQueries(writer, payload, size, keyHash, timestamp, sn);
    }
}

bool readerHasTopicQuery(const DAVEPsReader *reader, const uint8_t guid[16])
{
    std::lock_guard<std::mutex> lock(g_queryMutex);
    auto found = g_queries.find(reader);
    if (found == g_queries.end()) {
        return false;
    }
    for (const DAVETopicQuery *query : found->second) {
        if (std::memcmp(query->guid.value, guid, 16) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace vox::dave

namespace vox::dave {

bool openServiceRequestChannel(DAVEParticipant *participant)
{
    std::lock_guard<std::recursive_mutex> lock(g_channelMutex);
    return channelOf(participant) != nullptr;
}

bool writeDirectedServiceRequest(DAVEParticipant *participant, int32_t serviceId, const uint8_t instanceId[16],
                                 const uint8_t *body, uint32_t bodyLength, const rtps::GuidPrefix &remote)
{
    std::shared_ptr<rtps::Writer> writer;
    {
        std::lock_guard<std::recursive_mutex> lock(g_channelMutex);
        auto found = g_channels.find(participant);
        if (found == g_channels.end() || found->second->writer() == nullptr) {
            return false;
        }
        writer = found->second->writer();
    }
    std::vector<uint8_t> payload;
    try {
        payload = encodeRequest(serviceId, instanceId, body, bodyLength);
    } catch (const std::bad_alloc &) {
        return false;
    }
    rtps::KeyHash key{};
    std::memcpy(key.data(), instanceId, 16);
    rtps::WriteExtras extras;
    extras.target = rtps::Guid{remote, rtps::EntityId{kChannelReaderId}};
    extras.hasRelatedReaderGuid = true;
    extras.relatedReaderGuid = extras.target;
    return writer->writeWith(extras, payload.data(), payload.size(), &key, rtps::ChangeKind::Alive, wallNow(),
                             std::chrono::milliseconds(0)) == VOX_RETCODE_OK;
}

}  // namespace vox::dave

extern "C" {

void DAVETopicQuerySelection_initialize(DAVETopicQuerySelection *self)
{
    if (self != nullptr) {
        std::memset(self, 0, sizeof(*self));
    }
}

void DAVETopicQuerySelection_finalize(DAVETopicQuerySelection *self)
{
    if (self == nullptr) {
        return;
    }
    if (self->filterClassName != nullptr) {
        VOXOsapiHeap_freeString(self->filterClassName);
    }
    if (self->filterExpression != nullptr) {
        VOXOsapiHeap_freeString(self->filterExpression);
    }
    if (self->filterParameters.buffer != nullptr) {
        VOXOsapiHeap_freeString(self->filterParameters.buffer);
    }
    std::memset(self, 0, sizeof(*self));
}

VOXBoolean DAVETopicQuerySelection_copy(DAVETopicQuerySelection *self, const DAVETopicQuerySelection *source)
{
    if (self == nullptr || source == nullptr) {
        return VOX_FALSE;
    }
    DAVETopicQuerySelection copy{};
    copy.kind = source->kind;
    copy.filterClassName = copyString(source->filterClassName);
    copy.filterExpression = copyString(source->filterExpression);
    bool ok = (source->filterClassName == nullptr || copy.filterClassName != nullptr) &&
              (source->filterExpression == nullptr || copy.filterExpression != nullptr);
    if (ok && source->filterParameters.buffer != nullptr && source->filterParameters.length != 0) {
        const uint32_t length = source->filterParameters.length;
        ok = VOXOsapiHeap_allocateString(&copy.filterParameters.buffer, length - 1) != VOX_FALSE;
        if (ok) {
            std::memcpy(copy.filterParameters.buffer, source->filterParameters.buffer, length);
            copy.filterParameters.length = length;
            copy.filterParameters.maximum = length;
        }
    }
    DAVETopicQuerySelection_finalize(self);
    if (!ok) {
        DAVETopicQuerySelection_finalize(&copy);
        return VOX_FALSE;
    }
    *self = copy;
    return VOX_TRUE;
}

void DAVETopicQueryData_initialize(DAVETopicQueryData *self)
{
    if (self != nullptr) {
        std::memset(self, 0, sizeof(*self));
        self->syncEpoch = ~uint64_t{0};
    }
}

void DAVETopicQueryData_finalize(DAVETopicQueryData *self)
{
    if (self == nullptr) {
        return;
    }
    DAVETopicQuerySelection_finalize(&self->selection);
    if (self->topicName != nullptr) {
        VOXOsapiHeap_freeString(self->topicName);
        self->topicName = nullptr;
    }
}

DAVETopicQuery *DAVEPsReader_createTopicQuery(DAVEPsReader *self, const uint8_t guid[16],
                                              const DAVETopicQuerySelection *selection, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || guid == nullptr || selection == nullptr) {
        TQ_LOG_BAD_PARAMETER(self == nullptr ? "reader" : "guid or selection");
        return nullptr;
    }
    osapi::HeapPtr<DAVETopicQuery> query(osapi::heapNew<DAVETopicQuery>());
    if (query == nullptr || !DAVETopicQuerySelection_copy(&query->selection, selection)) {
        TQ_LOG(VOX_LOG_CREATION_FAILURE_s, "topic query");
        if (query != nullptr) {
            DAVETopicQuerySelection_finalize(&query->selection);
        }
        return nullptr;
    }
    query->reader = self;
    std::memcpy(query->guid.value, guid, 16);
    // The reader's topic-query limits (initial, max_topic_queries; negative: unlimited).
    DAVEGrowthProperty allocation{0, -1, 0};
    {
        DAVEPsReaderQos qos{};
        if (DAVEPsReader_getQos(self, &qos, nullptr)) {
            allocation = qos.readerResourceLimits.topicQueryAllocation;
        }
    }
    std::lock_guard<std::mutex> lock(g_queryMutex);
    try {
        auto &list = g_queries[self];
        for (const DAVETopicQuery *other : list) {
            if (std::memcmp(other->guid.value, guid, 16) == 0) {
                TQ_LOG(VOX_LOG_CREATION_FAILURE_s, "topic query: GUID in use");
                DAVETopicQuerySelection_finalize(&query->selection);
                return nullptr;
            }
        }
        if (allocation.maximal >= 0 && list.size() >= static_cast<std::size_t>(allocation.maximal)) {
            TQ_LOG(VOX_LOG_CREATION_FAILURE_s, "topic query: max_topic_queries reached");
            DAVETopicQuerySelection_finalize(&query->selection);
            return nullptr;
        }
        if (list.empty() && allocation.initial > 0) {
            // initial_topic_queries: room for that many queries with the reader's first.
            list.reserve(static_cast<std::size_t>(std::min(allocation.initial, 1024)));
        }
        list.push_back(query.get());
    } catch (const std::bad_alloc &) {
        DAVETopicQuerySelection_finalize(&query->selection);
        return nullptr;
    }
    return query.release();
}

VOXBoolean DAVEPsReader_deleteTopicQuery(DAVEPsReader *self, DAVEReturnCode_t *reason, DAVETopicQuery *query,
                                         ZIZOWorker * /*worker*/)
{
    if (self == nullptr || query == nullptr) {
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    {
        std::lock_guard<std::mutex> lock(g_queryMutex);
        auto found = g_queries.find(self);
        if (found == g_queries.end()) {
            setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
            return VOX_FALSE;
        }
        auto &list = found->second;
        auto it = std::find(list.begin(), list.end(), query);
        if (it == list.end()) {
            setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
            return VOX_FALSE;
        }
        list.erase(it);
        if (list.empty()) {
            g_queries.erase(found);
        }
    }
    finalizeQuery(self, query);
    setReason(reason, DAVE_RETCODE_OK);
    return VOX_TRUE;
}

DAVETopicQuery *DAVEPsReader_lookupTopicQueryByGuid(DAVEPsReader *self, const uint8_t guid[16], ZIZOWorker * /*worker*/)
{
    if (self == nullptr || guid == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_queryMutex);
    auto found = g_queries.find(self);
    if (found == g_queries.end()) {
        return nullptr;
    }
    for (DAVETopicQuery *query : found->second) {
        if (std::memcmp(query->guid.value, guid, 16) == 0) {
            return query;
        }
    }
    return nullptr;
}

int32_t DAVEPsReader_getTopicQueryCount(DAVEPsReader *self)
{
    std::lock_guard<std::mutex> lock(g_queryMutex);
    auto found = g_queries.find(self);
    return found == g_queries.end() ? 0 : static_cast<int32_t>(found->second.size());
}

DAVETopicQuery *DAVEPsReader_getFirstTopicQuery(DAVEPsReader *self)
{
    std::lock_guard<std::mutex> lock(g_queryMutex);
    auto found = g_queries.find(self);
    return found == g_queries.end() || found->second.empty() ? nullptr : found->second.front();
}

DAVETopicQuery *DAVEPsReader_getNextTopicQuery(DAVEPsReader *self, DAVETopicQuery *query)
{
    std::lock_guard<std::mutex> lock(g_queryMutex);
    auto found = g_queries.find(self);
    if (found == g_queries.end()) {
        return nullptr;
    }
    auto &list = found->second;
    auto it = std::find(list.begin(), list.end(), query);
    return it == list.end() || std::next(it) == list.end() ? nullptr : *std::next(it);
}

void DAVETopicQuery_setUserObject(DAVETopicQuery *self, void *record)
{
    if (self != nullptr) {
        self->userObject = record;
    }
}

void *DAVETopicQuery_getUserObject(const DAVETopicQuery *self)
{
    return self != nullptr ? self->userObject : nullptr;
}

VOXBoolean DAVETopicQuery_enable(DAVETopicQuery *self, ZIZOWorker * /*worker*/)
{
    if (self == nullptr) {
        return VOX_FALSE;
    }
    if (self->enabled) {
        return VOX_TRUE;
    }
    DAVEPsService *service = serviceOf(self->reader);
    if (service == nullptr) {
        return VOX_FALSE;
    }
    const DAVEServiceEntityEnableHook &hook = service->property.enableHook;
    if (hook.function != nullptr && !hook.function(hook.data, self->userObject, self)) {
        return VOX_FALSE;
    }
    self->enabled = true;
    return VOX_TRUE;
}

const DAVEOctetGuid *DAVETopicQuery_getGuid(const DAVETopicQuery *self)
{
    return self != nullptr ? &self->guid : nullptr;
}

const DAVETopicQuerySelection *DAVETopicQuery_getSelection(const DAVETopicQuery *self)
{
    return self != nullptr ? &self->selection : nullptr;
}

DAVEPsReader *DAVETopicQuery_getReader(const DAVETopicQuery *self)
{
    return self != nullptr ? self->reader : nullptr;
}

VOXBoolean DAVEParticipant_writeServiceRequest(DAVEParticipant *self, DAVEReturnCode_t *reason, int32_t serviceId,
                                               const uint8_t instanceId[16], const uint8_t *body, uint32_t bodyLength,
                                               const uint8_t relatedReader[16], DAVEInstanceHandle *instance,
                                               ZIZOWorker * /*worker*/)
{
    if (self == nullptr || instanceId == nullptr || (body == nullptr && bodyLength != 0) || relatedReader == nullptr) {
        TQ_LOG_BAD_PARAMETER("service request");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    std::shared_ptr<rtps::Writer> writer;
    {
        std::lock_guard<std::recursive_mutex> lock(g_channelMutex);
        Channel *channel = channelOf(self);
        if (channel == nullptr) {
            setReason(reason, DAVE_RETCODE_NOT_ENABLED);
            return VOX_FALSE;
        }
        writer = channel->writer();
    }
    std::vector<uint8_t> payload;
    try {
        payload = encodeRequest(serviceId, instanceId, body, bodyLength);
    } catch (const std::bad_alloc &) {
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return VOX_FALSE;
    }
    // The instance is the query: its 16-octet id is the key hash.
    rtps::KeyHash key{};
    std::memcpy(key.data(), instanceId, 16);
    rtps::WriteExtras extras;
    extras.hasRelatedReaderGuid = true;
    extras.relatedReaderGuid = rtps::guidFromOctets(relatedReader);
    const VOXNtpTime now = wallNow();
    if (writer->writeWith(extras, payload.data(), payload.size(), &key, rtps::ChangeKind::Alive, now,
                          std::chrono::milliseconds(100)) != VOX_RETCODE_OK) {
        TQ_LOG(VOX_LOG_ANY_FAILURE_s, "service request write");
        setReason(reason, DAVE_RETCODE_ERROR);
        return VOX_FALSE;
    }
    if (instance != nullptr) {
        *instance = dave::toDave(key);
    }
    setReason(reason, DAVE_RETCODE_OK);
    return VOX_TRUE;
}

VOXBoolean DAVEParticipant_disposeServiceRequest(DAVEParticipant *self, DAVEReturnCode_t *reason, int32_t serviceId,
                                                 const uint8_t instanceId[16], ZIZOWorker * /*worker*/)
{
    if (self == nullptr || instanceId == nullptr) {
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    std::shared_ptr<rtps::Writer> writer;
    {
        std::lock_guard<std::recursive_mutex> lock(g_channelMutex);
        auto found = g_channels.find(self);
        if (found == g_channels.end()) {
            setReason(reason, DAVE_RETCODE_OK);  // nothing was announced
            return VOX_TRUE;
        }
        writer = found->second->writer();
    }
    if (writer == nullptr) {
        setReason(reason, DAVE_RETCODE_OK);  // the engine endpoints were never needed
        return VOX_TRUE;
    }
    uint8_t keyPayload[4 + 20] = {0, 1, 0, 0};
    std::memcpy(keyPayload + 4, &serviceId, 4);
    std::memcpy(keyPayload + 8, instanceId, 16);
    rtps::KeyHash key{};
    std::memcpy(key.data(), instanceId, 16);
    if (writer->write(keyPayload, sizeof(keyPayload), &key, rtps::ChangeKind::Disposed,
                                           wallNow(), std::chrono::milliseconds(100)) != VOX_RETCODE_OK) {
        TQ_LOG(VOX_LOG_ANY_FAILURE_s, "cancel service request");
        setReason(reason, DAVE_RETCODE_ERROR);
        return VOX_FALSE;
    }
    setReason(reason, DAVE_RETCODE_OK);
    return VOX_TRUE;
}

void DAVEParticipant_getServiceRequestCounters(DAVEParticipant *self, DAVEServiceRequestChannelCounters *counters)
{
    if (counters == nullptr) {
        return;
    }
    *counters = DAVEServiceRequestChannelCounters{};
    std::lock_guard<std::recursive_mutex> lock(g_channelMutex);
    auto found = g_channels.find(self);
    if (found != g_channels.end()) {
        counters->received = found->second->received.load();
        counters->refused = found->second->refused.load();
        counters->repliesSent = found->second->repliesSent.load();
        counters->abandoned = found->second->abandoned.load();
    }
}

VOXBoolean DAVEParticipant_dispatchBuiltinChannelSample(DAVEParticipant *self, DAVEReturnCode_t *reason,
                                                       const char *channelName, int32_t classId, int32_t /*flags*/,
                                                       const void *sample, const DAVESampleInfo *info,
                                                       ZIZOWorker * /*worker*/)
{
    if (self == nullptr || channelName == nullptr || sample == nullptr || info == nullptr) {
        TQ_LOG_BAD_PARAMETER(self == nullptr ? "participant" : channelName == nullptr ? "channel" : "sample");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    if (std::strcmp(channelName, DAVE_SERVICE_REQUEST_TOPIC_NAME) != 0) {
        // Generic messages of the security plug-ins have no handler in this core.
        TQ_LOG(VOX_LOG_ANY_FAILURE_s, "builtin channel sample of a channel without a handler");
        setReason(reason, DAVE_RETCODE_UNSUPPORTED);
        return VOX_FALSE;
    }
    const auto *request = static_cast<const DAVEServiceRequestView *>(sample);
    Incoming in;
    in.writer = rtps::guidFromOctets(info->publicationGuid.value);
    in.alive = info->validData != 0;
    in.hasRelatedReader = std::any_of(std::begin(info->relatedReaderGuid.value), std::end(info->relatedReaderGuid.value),
                                      [](uint8_t octet) { return octet != 0; });
    in.relatedReader = rtps::guidFromOctets(info->relatedReaderGuid.value);
    std::memcpy(in.keyHash.data(), info->instanceHandle.value, 16);
    in.view = *request;
    in.view.serviceId = classId;
    std::shared_ptr<Channel> channel;
    {
        std::lock_guard<std::recursive_mutex> lock(g_channelMutex);
        if (stateOf(self) == nullptr) {
            setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
            return VOX_FALSE;
        }
        channel = g_channels.find(self)->second;
    }
    if (channel->handle(in) == Outcome::Refused) {
        setReason(reason, DAVE_RETCODE_ERROR);
        return VOX_FALSE;
    }
    setReason(reason, DAVE_RETCODE_OK);
    return VOX_TRUE;
}

VOXBoolean DAVEPsWriter_dispatchesTopicQueries(DAVEPsWriter *self)
{
    std::lock_guard<std::recursive_mutex> lock(g_channelMutex);
    return self != nullptr && g_dispatch.find(self) != g_dispatch.end() ? VOX_TRUE : VOX_FALSE;
}

}  // extern "C"
