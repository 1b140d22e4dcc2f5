/* The monitoring hook: status events of local writers and readers handed to the library above. */
#include "dave/service/dave_monitoring.h"

#include "dave/service/dave_service.h"

#include <cstring>

#include "dave/participant/dave_participant_impl.h"
#include "netio/netio_transport.h"
#include "rtps/rtps_participant.h"

// Null until a function is stored here, and the push functions then do nothing. The setter stores
// with release and the pushes load with acquire, so whatever the installing thread wrote before
// the store is visible to the thread that calls the function.
std::atomic<DAVEMonitoring_PushEventMetricToDdsFunction> DAVEMonitoring_g_pushEventMetricToDdsFunction{nullptr};

namespace {

/* Resource classes and metric-group indexes shared with the monitoring library. */
constexpr uint32_t kDataWriterClass = 0x087D172Cu;
constexpr uint32_t kDataReaderClass = 0x0AB57F51u;

struct Target {
    uint32_t resourceClass;
    uint32_t index;
};

/* The class and metric group of a raised event; index 0 when the event has none. */
Target targetOf(int32_t event)
{
    // An index means something only together with its class: a lost liveliness gives the writer
    // class with 1, a rejected sample the reader class with 1. Index 0 is kept for "no group", so
    // a new case must use a nonzero index or DAVEMonitoring_pushEndpointStatus drops it.
    switch (event) {
    case DAVE_PS_LISTENER_LIVELINESS_LOST: return {kDataWriterClass, 1};
    case DAVE_PS_LISTENER_OFFERED_DEADLINE_MISSED: return {kDataWriterClass, 2};
    case DAVE_PS_LISTENER_OFFERED_INCOMPATIBLE_QOS: return {kDataWriterClass, 3};
    case DAVE_PS_LISTENER_PUBLICATION_MATCHED: return {kDataWriterClass, 5};
    case DAVE_PS_LISTENER_WRITER_LIVELINESS_CHANGED: return {kDataWriterClass, 6};
    case DAVE_PS_LISTENER_SAMPLE_REJECTED: return {kDataReaderClass, 1};
    case DAVE_PS_LISTENER_LIVELINESS_CHANGED: return {kDataReaderClass, 2};
    case DAVE_PS_LISTENER_REQUESTED_DEADLINE_MISSED: return {kDataReaderClass, 3};
    case DAVE_PS_LISTENER_REQUESTED_INCOMPATIBLE_QOS: return {kDataReaderClass, 4};
    case DAVE_PS_LISTENER_SAMPLE_LOST: return {kDataReaderClass, 5};
    case DAVE_PS_LISTENER_SUBSCRIPTION_MATCHED: return {kDataReaderClass, 7};
    default: return {0, 0};
    }
}

}  // namespace

void DAVEMonitoring_setPushEventMetricToDdsFunction(DAVEMonitoring_PushEventMetricToDdsFunction function)
{
    DAVEMonitoring_g_pushEventMetricToDdsFunction.store(function, std::memory_order_release);
}

void DAVEMonitoring_pushTopicStatus(DAVETopic *topic, const DAVEInconsistentTopicStatus *status)
{
    constexpr uint32_t kTopicClass = 0x0C689B9Du;
    const DAVEMonitoring_PushEventMetricToDdsFunction hook =
            DAVEMonitoring_g_pushEventMetricToDdsFunction.load(std::memory_order_acquire);
    if (hook != nullptr && topic != nullptr && status != nullptr) {
        hook(status, topic, kTopicClass, 3);
    }
}

void DAVEMonitoring_pushEndpointStatus(DAVEPsEndpoint *endpoint, int32_t event, const void *status)
{
    // Loaded once into a local, so the test and the call use the same pointer even when another
    // thread stores NULL in between. The function may therefore still be entered shortly after it
    // was uninstalled.
    const DAVEMonitoring_PushEventMetricToDdsFunction hook =
            DAVEMonitoring_g_pushEventMetricToDdsFunction.load(std::memory_order_acquire);
    if (hook == nullptr || endpoint == nullptr || status == nullptr) {
        return;
    }
    const Target target = targetOf(event);
    if (target.index != 0) {
        hook(status, endpoint, target.resourceClass, target.index);
    }
}

VOXBoolean DAVEParticipant_getTransportCounters(DAVEParticipant *self, const char *typeName, uint64_t counters[8])
{
    if (self == nullptr || typeName == nullptr || counters == nullptr) {
        return VOX_FALSE;
    }
    // Cleared before the engine is asked for, so a FALSE from here on leaves zeros; a NULL
    // argument leaves the array untouched. Nothing is added to counters[7].
    for (int i = 0; i < 8; ++i) {
        counters[i] = 0;
    }
    bool found = false;
    // The name must match exactly, and matching transports add up: two that sent 10 and 4
    // datagrams give 14 in counters[0]. `found` tells a transport with zero counts from no
    // transport.
    const bool engine = vox::dave::withEngine(self, [&](vox::rtps::Participant &participant) {
        for (const vox::netio::Transport *transport : participant.transports()) {
            if (transport == nullptr || std::strcmp(transport->typeName(), typeName) != 0) {
                continue;
            }
            found = true;
            const vox::netio::TransportStatistics s = transport->statistics();
            counters[0] += s.datagramsSent;
            counters[1] += s.bytesSent;
            counters[2] += s.sendFailures;
            counters[3] += s.datagramsDropped;
            counters[4] += s.datagramsReceived;
            counters[5] += s.bytesReceived;
            counters[6] += s.datagramsTruncated;
        }
    });
    return engine && found ? VOX_TRUE : VOX_FALSE;
}
