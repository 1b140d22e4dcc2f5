/* The records of the locator-reachability service: a participant tells a remote participant which
 * of that participant's locators answer it, as a list of locators on the service-request channel
 * (service id DAVE_LOCATOR_REACHABILITY_SERVICE_ID).
 *
 * A locator list is intrusive and doubly linked: a node carries its links and one locator; the
 * nodes of a received list come from a buffer pool (ZIZOFastBufferPool) of nodes and go back to
 * it. A received sample is the sending participant's GUID (host-order words) and such a list. */
#ifndef daduvoriraz_dave_locator_reachability_h
#define daduvoriraz_dave_locator_reachability_h

#include "osapi/osapi_types.h"
#include "dave/common/dave_types.h"

#define DAVE_LOCATOR_REACHABILITY_SERVICE_ID 2

struct DAVELocatorReachabilityList;

struct DAVELocatorReachabilityNode {
    struct DAVELocatorReachabilityList *list;
    struct DAVELocatorReachabilityNode *next;
    struct DAVELocatorReachabilityNode *prev;
    struct DAVELocator locator;
};

struct DAVELocatorReachabilityList {
    /* The list the nodes name as their owner: the list itself once it holds a node. */
    struct DAVELocatorReachabilityList *sentinel;
    struct DAVELocatorReachabilityNode *first;
    struct DAVELocatorReachabilityNode *last;
    int32_t count;
};

struct DAVELocatorReachabilitySample {
    struct DAVEGuid guid;
    struct DAVELocatorReachabilityList locators;
};

VOX_EXTERN_C_BEGIN

VOXDllExport void DAVELocatorReachabilityList_initialize(struct DAVELocatorReachabilityList *self);
/* Links a cleared node at the front or the back of the list. */
VOXDllExport void DAVELocatorReachabilityList_addFirst(struct DAVELocatorReachabilityList *self,
                                                       struct DAVELocatorReachabilityNode *node);
VOXDllExport void DAVELocatorReachabilityList_addLast(struct DAVELocatorReachabilityList *self,
                                                      struct DAVELocatorReachabilityNode *node);
/* Unlinks the first node and clears its links; NULL when the list is empty. */
VOXDllExport struct DAVELocatorReachabilityNode *DAVELocatorReachabilityList_removeFirst(
        struct DAVELocatorReachabilityList *self);

VOX_EXTERN_C_END

/* ---- The participant's locator-reachability service ------------------------------------------- */

struct DAVEParticipant;
struct VOXNtpTime;

VOX_EXTERN_C_BEGIN

/* Starts the service of an enabled participant: every change-detection period it tells each
 * remote participant which of that participant's locators answer it (when that changed, and once
 * every assert period), as a service request of id DAVE_LOCATOR_REACHABILITY_SERVICE_ID made by
 * the builtin-channel forwarder, whose instance id is this participant's GUID, directed to that
 * participant alone. What it receives, the engine records per sender (rtps_reachability.h).
 * FALSE (logged) when the participant has no engine or service channel; TRUE when it runs. */
VOXDllExport VOXBoolean DAVELocatorReachability_start(struct DAVEParticipant *participant,
                                                     const struct VOXNtpTime *assertPeriod,
                                                     const struct VOXNtpTime *changeDetectionPeriod);
/* Stops it (waits for a report being sent). */
VOXDllExport void DAVELocatorReachability_stop(struct DAVEParticipant *participant);
/* Reports sent since the start. */
VOXDllExport uint64_t DAVELocatorReachability_getReportsSent(struct DAVEParticipant *participant);
/* What the participant recorded of the remote participant with that GUID prefix (12 octets): the
 * locators of its own that the remote reported it reaches, at most `maximum` into `locators`, the
 * number recorded in *count. FALSE when it holds no report of that remote. */
VOXDllExport VOXBoolean DAVELocatorReachability_getPeerReport(struct DAVEParticipant *participant,
                                                             const uint8_t remotePrefix[12],
                                                             struct DAVELocator *locators, int32_t maximum,
                                                             int32_t *count);
/* The participant's own unicast locators (metatraffic, then default), at most `maximum`; the
 * number it has. */
VOXDllExport int32_t DAVELocatorReachability_getOwnLocators(struct DAVEParticipant *participant,
                                                           struct DAVELocator *locators, int32_t maximum);

VOX_EXTERN_C_END

#ifdef __cplusplus
#include <cstdint>

#include "rtps/rtps_types.h"

struct DAVEServiceRequestView;

namespace vox::dave {

/* A locator-reachability request the participant's channel received from `sender` (a writer of
 * that participant): Accepted, Ignored (for another participant, or withdrawn) or Refused with
 * the reason in *why. */
enum class ReachabilityOutcome { Accepted, Ignored, Refused };
ReachabilityOutcome locatorReachabilityReceived(DAVEParticipant *participant, const rtps::GuidPrefix &local,
                                                const rtps::GuidPrefix &sender, bool hasRelatedReader,
                                                const rtps::Guid &relatedReader,
                                                const struct DAVEServiceRequestView &view, const char **why);

/* The service-request channel's engine endpoints of the participant (made once); false when
 * they cannot be made. */
bool openServiceRequestChannel(DAVEParticipant *participant);
/* Writes a request on the channel directed to the channel reader of one remote participant
 * alone; false when it is not matched yet or the write failed. */
bool writeDirectedServiceRequest(DAVEParticipant *participant, int32_t serviceId, const uint8_t instanceId[16],
                                 const uint8_t *body, uint32_t bodyLength, const rtps::GuidPrefix &remote);

}  // namespace vox::dave
#endif

#endif
