/* The monitoring hook of the presentation layer: a function the library above installs while a
 * monitoring library is enabled, called with every status change of a local writer or reader. */
#ifndef daduvoriraz_dave_monitoring_h
#define daduvoriraz_dave_monitoring_h

#include <atomic>
#include <cstdint>

#include "osapi/osapi_types.h"

struct DAVEPsEndpoint;

/* (core status record, the endpoint the status belongs to, resource class, metric-group index). */
typedef void (*DAVEMonitoring_PushEventMetricToDdsFunction)(const void *status, void *object, uint32_t resourceClass,
                                                            uint32_t index);

/* NULL while monitoring is off; read by the raising thread without a lock. */
extern VOXDllVariable std::atomic<DAVEMonitoring_PushEventMetricToDdsFunction>
        DAVEMonitoring_g_pushEventMetricToDdsFunction;

VOXDllExport void DAVEMonitoring_setPushEventMetricToDdsFunction(DAVEMonitoring_PushEventMetricToDdsFunction function);

/* Hands one raised status event (DAVE_PS_LISTENER_*) of `endpoint` to the hook when one is
 * installed: writer and reader statuses with a metric group of their own; others are not pushed. */
VOXDllExport void DAVEMonitoring_pushEndpointStatus(struct DAVEPsEndpoint *endpoint, int32_t event,
                                                    const void *status);

struct DAVEParticipant;
struct DAVETopic;
struct DAVEInconsistentTopicStatus;

/* Hands a topic's inconsistent-topic status to the hook when one is installed. */
VOXDllExport void DAVEMonitoring_pushTopicStatus(struct DAVETopic *topic, const struct DAVEInconsistentTopicStatus *status);

/* Sums the counters of the participant's transports of that type ("udpv4", "udpv6") into
 * counters[8]: datagrams sent, bytes sent, send failures, datagrams dropped, datagrams received,
 * bytes received, datagrams truncated, 0. FALSE when the participant has no engine (not enabled)
 * or no transport of that type. */
VOXDllExport VOXBoolean DAVEParticipant_getTransportCounters(struct DAVEParticipant *self, const char *typeName,
                                                             uint64_t counters[8]);

#endif
