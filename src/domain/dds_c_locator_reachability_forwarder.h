/* The builtin-channel forwarder's handlers for the locator-reachability service: they hand the core
 * the locator-reachability plug-in (redevadi/domain/dds_c_locator_reachability.h) for the selector
 * DDS_LOCATOR_REACHABILITY_SERVICE_REQUEST_ID and refuse every other selector. (Samples are made
 * with DDS_LocatorReachabilityPlugin_create_sample and deleted as every service request is.) */
#ifndef redevadi_domain_dds_c_locator_reachability_forwarder_h
#define redevadi_domain_dds_c_locator_reachability_forwarder_h

#include <cstdint>

#include "osapi/osapi_types.h"

struct ZIZOFastBufferPool;
struct DAVELocatorReachabilitySample;
struct DAVEServiceRequestView;

namespace dds::reachability {

/* presSample: a DAVELocatorReachabilityList. */
VOXBoolean transformSampleFromPres(const char *channel, int32_t selector, void *sample, const void *presSample);
VOXBoolean getSampleBody(const char *channel, int32_t selector, void *sample, const uint8_t **body, uint32_t *length);
VOXBoolean transformToPres(const char *channel, int32_t selector, DAVELocatorReachabilitySample *data,
                           ZIZOFastBufferPool *pool, const DAVEServiceRequestView *request);
VOXBoolean returnLoan(const char *channel, int32_t selector, DAVELocatorReachabilitySample *data,
                      ZIZOFastBufferPool *pool);

}  // namespace dds::reachability

#endif
