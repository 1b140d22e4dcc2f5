/*
 * Runs the exchange in which participants tell each other which of the receiver's locators answer.
 * Outgoing, the engine calls back with a remote and its locators; these become an intrusive list,
 * the builtin channel forwarder turns the list into a request body, and the service-request
 * channel sends it to that remote alone. Incoming, the forwarder decodes the request into a list
 * of pooled nodes, which is copied, given back and then recorded in the engine under the sender. A
 * process-wide map, guarded by one mutex, holds the running participants and their report
 * counters; a participant must be started before its counter reads anything but zero.
 */
#include "dave/request/dave_locator_reachability.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "dave/common/dave_log.h"
#include "dave/participant/dave_participant.h"
#include "dave/participant/dave_participant_impl.h"
#include "dave/service/dave_service.h"
#include "dave/request/dave_topic_query.h"
#include "dave/vocabulary/dave_vocabulary.h"
#include "log/log_common.h"
#include "osapi/osapi_time.h"
#include "rtps/rtps_participant.h"
#include "zizo/zizo_fast_buffer_pool.h"

extern "C" {

// An all-zero list is the empty list. Nodes still linked are neither unlinked nor released, so a
// list in use must be emptied first.
void DAVELocatorReachabilityList_initialize(DAVELocatorReachabilityList *self)
{
    if (self != nullptr) {
        std::memset(self, 0, sizeof(*self));
    }
}

// The node must not be in a list already: its links are overwritten, not undone. The list stores
// the pointer itself, so the node has to outlive its membership.
void DAVELocatorReachabilityList_addFirst(DAVELocatorReachabilityList *self, DAVELocatorReachabilityNode *node)
{
    if (self == nullptr || node == nullptr) {
        return;
    }
    self->sentinel = self;
    node->list = self;
    node->prev = nullptr;
    node->next = self->first;
    if (self->first != nullptr) {
        self->first->prev = node;
    } else {
        // The list was empty, so the one node is both first and last. Missing this would leave
        // `last` null and break appends and backward walks.
        self->last = node;
    }
    self->first = node;
    ++self->count;
}

// Appending keeps call order: adding A, then B, gives first = A, last = B, and B's `prev` = A. The
// node is borrowed, as with addFirst.
void DAVELocatorReachabilityList_addLast(DAVELocatorReachabilityList *self, DAVELocatorReachabilityNode *node)
{
    if (self == nullptr || node == nullptr) {
        return;
    }
    self->sentinel = self;
    node->list = self;
    node->next = nullptr;
    node->prev = self->last;
    if (self->last != nullptr) {
        self->last->next = node;
    } else {
        self->first = node;
    }
    self->last = node;
    ++self->count;
}

// Taking nodes until NULL comes back empties the list. The node's memory is not freed here; it
// passes to the caller, who can link it again because its links are cleared.
DAVELocatorReachabilityNode *DAVELocatorReachabilityList_removeFirst(DAVELocatorReachabilityList *self)
{
    if (self == nullptr || self->first == nullptr) {
        return nullptr;
    }
    DAVELocatorReachabilityNode *node = self->first;
    self->first = node->next;
    if (self->first != nullptr) {
        self->first->prev = nullptr;
    } else {
        // The removed node was also the last one, so `last` must go too, or a later addLast would
        // link behind a node that has left the list.
        self->last = nullptr;
    }
    --self->count;
    node->list = nullptr;
    node->next = nullptr;
    node->prev = nullptr;
    return node;
}

}  // extern "C"

/* ---- The service ----------------------------------------------------------------------------- */

using namespace vox;

namespace {

#define LR_LOG(TEMPLATE, ...) VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, TEMPLATE, __VA_ARGS__)

// Guards the map below. It is released before any call into the engine, so one participant's start
// or stop does not hold up the others for the length of an engine call.
std::mutex g_mutex;
/* The participants whose service runs, with the reports they sent. */
std::map<DAVEParticipant *, std::shared_ptr<std::atomic<uint64_t>>> g_running;

// Null when the participant has no service or the service has no forwarder; callers check for both
// with one test, then check the function pointers they need.
const DAVEBuiltinChannelForwarder *forwarderOf(DAVEParticipant *participant)
{
    DAVEPsService *service = DAVEParticipant_getService(participant);
    return service != nullptr ? static_cast<const DAVEBuiltinChannelForwarder *>(service->property.builtinChannelForwarder)
                              : nullptr;
}

// Converts a period to whole milliseconds. A null time, or one without a duration form, gives the
// fallback. The cast truncates, so 0.4 ms would become 0; the lower bound of 1 ms keeps the period
// positive.
std::chrono::milliseconds millisecondsOf(const VOXNtpTime *t, std::chrono::milliseconds fallback)
{
    if (t == nullptr) {
        return fallback;
    }
    const auto d = osapi::toDuration(*t);
    if (!d.has_value()) {
        return fallback;
    }
    return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(*d), std::chrono::milliseconds(1));
}

/* The nodes of received lists, shared by every participant of the process. */
ZIZOFastBufferPool *nodePool()
{
    // Made once, on first use, by the thread-safe initialization of a local static. If creation
    // fails, the null result is kept for the life of the process, so callers must check it.
    static ZIZOFastBufferPool *pool = [] {
        const ZIZOFastBufferPoolGrowthProperty growth = ZIZO_FAST_BUFFER_POOL_GROWTH_PROPERTY_DEFAULT;
        return ZIZOFastBufferPool_newWithParams(static_cast<int32_t>(sizeof(DAVELocatorReachabilityNode)),
                                               static_cast<int32_t>(alignof(DAVELocatorReachabilityNode)), nullptr,
                                               nullptr, nullptr, nullptr, &growth, "DAVELocatorReachabilityNode", 0);
    }();
    return pool;
}

/* One report to one remote participant, on the engine's event thread: the forwarder makes the
 * request, the channel's writer sends it to that participant alone. */
bool sendReport(DAVEParticipant *participant, const DAVEGuid &own, const rtps::GuidPrefix &remote,
                const std::vector<netio::Locator> &locators, std::atomic<uint64_t> *sent)
{
    const DAVEBuiltinChannelForwarder *forwarder = forwarderOf(participant);
    if (forwarder == nullptr || forwarder->createSample == nullptr || forwarder->deleteSample == nullptr ||
        forwarder->transformSampleFromPres == nullptr || forwarder->getSampleBody == nullptr) {
        return false;
    }
    // Sized once, before linking: the list holds pointers into this vector, so it must not grow
    // afterwards. The nodes live on this stack frame's vector, not in the pool, and are not
    // returned to it.
    std::vector<DAVELocatorReachabilityNode> nodes(locators.size());
    DAVELocatorReachabilityList list;
    DAVELocatorReachabilityList_initialize(&list);
    for (std::size_t i = 0; i < locators.size(); ++i) {
        std::memset(static_cast<void *>(&nodes[i]), 0, sizeof(nodes[i]));
        nodes[i].locator.kind = locators[i].kind;
        nodes[i].locator.port = locators[i].port;
        std::memcpy(nodes[i].locator.address, locators[i].address.data(), 16);
        // Appending keeps the engine's order of locators in the list handed to the forwarder.
        DAVELocatorReachabilityList_addLast(&list, &nodes[i]);
    }
    DAVEGuid guid = own;
    void *sample = forwarder->createSample(DAVE_SERVICE_REQUEST_TOPIC_NAME, DAVE_LOCATOR_REACHABILITY_SERVICE_ID,
                                           &guid, nullptr);
    if (sample == nullptr) {
        return false;
    }
    const uint8_t *body = nullptr;
    uint32_t length = 0;
    // The short circuit asks for the body only once the sample has been filled from the list.
    bool ok = forwarder->transformSampleFromPres(DAVE_SERVICE_REQUEST_TOPIC_NAME, DAVE_LOCATOR_REACHABILITY_SERVICE_ID,
                                                 &guid, sample, &list) &&
              forwarder->getSampleBody(DAVE_SERVICE_REQUEST_TOPIC_NAME, DAVE_LOCATOR_REACHABILITY_SERVICE_ID, sample,
                                       &body, &length);
    if (ok) {
        // The instance id is this participant's own GUID as 16 octets, not the remote's, so
        // reports from different senders belong to different instances.
        const DAVEOctetGuid instance = dave::toDaveOctets(dave::toEngine(own));
        ok = dave::writeDirectedServiceRequest(participant, DAVE_LOCATOR_REACHABILITY_SERVICE_ID, instance.value, body,
                                               length, remote);
    }
    // Reached on success and failure alike once the sample exists. It comes after the write
    // because the body was obtained from this sample.
    forwarder->deleteSample(DAVE_SERVICE_REQUEST_TOPIC_NAME, DAVE_LOCATOR_REACHABILITY_SERVICE_ID, nullptr, sample,
                            nullptr);
    // Only reports that were written count. Relaxed order is enough, since the counter publishes
    // no other data.
    if (ok) {
        sent->fetch_add(1, std::memory_order_relaxed);
    }
    return ok;
}

}  // namespace

namespace vox::dave {

// Checks run from addressing, to decoding, to the sender's identity, to what the engine knows.
// `*why` is set only on Refused; for the other outcomes the caller's value stays.
ReachabilityOutcome locatorReachabilityReceived(DAVEParticipant *participant, const rtps::GuidPrefix &local,
                                                const rtps::GuidPrefix &sender, bool hasRelatedReader,
                                                const rtps::Guid &relatedReader, const DAVEServiceRequestView &view,
                                                const char **why)
{
    if (!hasRelatedReader || !(relatedReader.prefix == local)) {
        return ReachabilityOutcome::Ignored;  // told to another participant
    }
    const DAVEBuiltinChannelForwarder *forwarder = forwarderOf(participant);
    ZIZOFastBufferPool *pool = nodePool();
    if (forwarder == nullptr || forwarder->transformSampleToPres == nullptr ||
        forwarder->returnPresSampleLoan == nullptr || pool == nullptr) {
        *why = "locator reachability request without a builtin channel forwarder";
        return ReachabilityOutcome::Refused;
    }
    DAVELocatorReachabilitySample sample;
    // Cleared before decoding so that the sample can be handed back below even when decoding stops
    // early.
    std::memset(static_cast<void *>(&sample), 0, sizeof(sample));
    DAVELocatorReachabilityList_initialize(&sample.locators);
    const bool decoded = forwarder->transformSampleToPres(DAVE_SERVICE_REQUEST_TOPIC_NAME,
                                                          DAVE_LOCATOR_REACHABILITY_SERVICE_ID, pool, &sample, &view);
    std::vector<netio::Locator> reported;
    bool copied = true;
    // An allocation failure is caught here so that control still reaches the return of the loan;
    // otherwise the pooled nodes would stay out.
    try {
        /* The core list holds the locators in the reverse of the order they were sent in. */
        for (const DAVELocatorReachabilityNode *n = sample.locators.last; n != nullptr; n = n->prev) {
            // For locators sent as A, B, C the core list reads C, B, A; walking from `last`
            // through `prev` gives A, B, C again.
            reported.push_back(toEngine(n->locator));
        }
    } catch (const std::bad_alloc &) {
        copied = false;
    }
    // The nodes go back to the pool before any verdict, whether or not decoding worked. From here
    // on only the copy in `reported` may be used.
    forwarder->returnPresSampleLoan(DAVE_SERVICE_REQUEST_TOPIC_NAME, DAVE_LOCATOR_REACHABILITY_SERVICE_ID, pool,
                                    &sample);
    if (!decoded || !copied) {
        *why = "malformed locator reachability request";
        return ReachabilityOutcome::Refused;
    }
    // The GUID in the body must carry the prefix of the participant whose writer sent the request,
    // so one participant cannot report in another's name.
    if (!(toEngine(sample.guid).prefix == sender)) {
        *why = "locator reachability request naming another participant";
        return ReachabilityOutcome::Refused;
    }
    // Stays false if the engine callback does not run, which then ends in the same refusal as an
    // unknown sender.
    bool known = false;
    std::size_t unknown = 0;
    (void) withEngine(participant, [&](rtps::Participant &engine) {
        known = engine.setPeerReachability(sender, reported, &unknown);
    });
    if (!known) {
        *why = "locator reachability request from an unknown participant";
        return ReachabilityOutcome::Refused;
    }
    if (unknown != 0) {
        *why = "locator reachability request naming locators this participant does not have";
        return ReachabilityOutcome::Refused;
    }
    return ReachabilityOutcome::Accepted;
}

}  // namespace vox::dave

extern "C" {

// Starting a running participant again returns TRUE and keeps the first periods and counter.
VOXBoolean DAVELocatorReachability_start(DAVEParticipant *participant, const VOXNtpTime *assertPeriod,
                                         const VOXNtpTime *changeDetectionPeriod)
{
    if (participant == nullptr) {
        VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s\n", "participant");
        return VOX_FALSE;
    }
    if (!dave::openServiceRequestChannel(participant)) {
        LR_LOG(VOX_LOG_CREATION_FAILURE_s, "locator reachability: service request channel");
        return VOX_FALSE;
    }
    std::shared_ptr<std::atomic<uint64_t>> sent;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_running.count(participant) != 0) {
            return VOX_TRUE;
        }
        try {
            // The counter is shared between the map and the report callback, so a report in
            // progress can still count after the map entry is erased.
            sent = std::make_shared<std::atomic<uint64_t>>(0);
            g_running.emplace(participant, sent);
        } catch (const std::bad_alloc &) {
            LR_LOG(VOX_LOG_CREATION_FAILURE_s, "locator reachability");
            return VOX_FALSE;
        }
    }
    // Without an assert period 20 seconds is used; without a change-detection period the check
    // runs at the assert period. With 5 s and null, both are 5 s.
    const auto period = millisecondsOf(assertPeriod, std::chrono::seconds(20));
    const auto check = millisecondsOf(changeDetectionPeriod, period);
    bool started = false;
    (void) dave::withEngine(participant, [&](rtps::Participant &engine) {
        const DAVEGuid own = dave::toDave(rtps::Guid{engine.guidPrefix(), rtps::kEntityIdParticipant});
        started = engine.startReachabilityReports(
                period, check,
                [participant, own, sent](const rtps::GuidPrefix &remote, const std::vector<netio::Locator> &locators) {
                    return sendReport(participant, own, remote, locators, sent.get());
                });
    });
    // The entry was added before the engine started, so it is taken out again; otherwise the next
    // start would return TRUE with nothing running.
    if (!started) {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_running.erase(participant);
        LR_LOG(VOX_LOG_CREATION_FAILURE_s, "locator reachability reports");
        return VOX_FALSE;
    }
    return VOX_TRUE;
}

// Stopping a participant that is not running does nothing. The entry is erased first, so of two
// concurrent stops only one reaches the engine.
void DAVELocatorReachability_stop(DAVEParticipant *participant)
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_running.erase(participant) == 0) {
            return;
        }
    }
    (void) dave::withEngine(participant, [](rtps::Participant &engine) { engine.stopReachabilityReports(); });
}

// Gives 0 for a participant that is not running, so the count is lost at stop and begins again
// from 0 at the next start.
uint64_t DAVELocatorReachability_getReportsSent(DAVEParticipant *participant)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto it = g_running.find(participant);
    return it != g_running.end() ? it->second->load(std::memory_order_relaxed) : 0;
}

// A null `locators` is accepted with a maximum of 0, which asks for the number alone. On FALSE
// `*count` is left as it was.
VOXBoolean DAVELocatorReachability_getPeerReport(DAVEParticipant *participant, const uint8_t remotePrefix[12],
                                                DAVELocator *locators, int32_t maximum, int32_t *count)
{
    if (participant == nullptr || remotePrefix == nullptr || count == nullptr || (locators == nullptr && maximum > 0)) {
        return VOX_FALSE;
    }
    rtps::GuidPrefix prefix{};
    std::memcpy(prefix.data(), remotePrefix, prefix.size());
    std::vector<netio::Locator> ours;
    bool found = false;
    (void) dave::withEngine(participant,
                            [&](rtps::Participant &engine) { found = engine.peerReachability(prefix, &ours); });
    if (!found) {
        return VOX_FALSE;
    }
    *count = static_cast<int32_t>(ours.size());
    // `*count` is the number recorded, not the number copied: with 5 recorded and a maximum of 2,
    // two are written and `*count` is 5.
    for (int32_t i = 0; i < maximum && i < *count; ++i) {
        locators[i] = dave::toDave(ours[static_cast<std::size_t>(i)]);
    }
    return VOX_TRUE;
}

// A null `locators` only counts. The result may exceed `maximum`, so a caller can size its array
// from a first call; it is 0 when the engine callback does not run.
int32_t DAVELocatorReachability_getOwnLocators(DAVEParticipant *participant, DAVELocator *locators, int32_t maximum)
{
    std::vector<netio::Locator> own;
    (void) dave::withEngine(participant, [&](rtps::Participant &engine) {
        own = engine.metatrafficUnicastLocators();
        const auto user = engine.defaultUnicastLocators();
        own.insert(own.end(), user.begin(), user.end());
    });
    for (int32_t i = 0; locators != nullptr && i < maximum && i < static_cast<int32_t>(own.size()); ++i) {
        locators[i] = dave::toDave(own[static_cast<std::size_t>(i)]);
    }
    return static_cast<int32_t>(own.size());
}

}  // extern "C"
