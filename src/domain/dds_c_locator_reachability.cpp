/* The locator-reachability plug-in of the service-request channel: core locator lists to
 * service-request bodies and back. */
#include "redevadi/domain/dds_c_locator_reachability.h"

#include <cstring>

#include "common/dds_log.h"
#include "dave/request/dave_topic_query.h"
#include "domain/dds_c_locator_reachability_forwarder.h"
#include "dave/request/dave_locator_reachability.h"
#include "redevadi/common/dds_c_guid.h"
#include "zizo/zizo_fast_buffer_pool.h"

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_DOMAIN;

/* A data whose list is finalized on every path. */
struct LocalData {
    // Usable only while initialized is true; both transforms test that flag before they touch the
    // list. Holding the data in a stack object lets them return from the middle of a loop without
    // a finalize call of their own.
    DDS_LocatorReachabilityData data;
    bool initialized = false;
    LocalData() { initialized = DDS_LocatorReachabilityData_initialize(&data) != DDS_BOOLEAN_FALSE; }
    ~LocalData()
    {
        // A data whose initialize failed is left alone, so finalize runs only on a list that was
        // set up.
        if (initialized) {
            DDS_LocatorReachabilityData_finalize(&data);
        }
    }
    // A member-wise copy would leave two destructors finalizing the same list.
    LocalData(const LocalData &) = delete;
    LocalData &operator=(const LocalData &) = delete;
};

}  // namespace

extern "C" {

// Makes a request for this service with the participant's guid as its instance id and a body of
// length 0, which transform_sample_from_pres fills later. The caller owns the result; after a
// failure nothing is handed over and NULL is returned.
DDS_ServiceRequest *DDS_LocatorReachabilityPlugin_create_sample(const DAVEGuid *participant_guid)
{
    DAVEGuid guid{};
    if (participant_guid != nullptr) {
        guid = *participant_guid;
    }
    // A NULL participant_guid also arrives here as four zero words. The condition is only logged:
    // the request is still made, with that guid as its instance id.
    if (guid.value[0] == 0 && guid.value[1] == 0 && guid.value[2] == 0 && guid.value[3] == 0) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "unexpected invalid participant guid");
    }
    /* Made as the channel deletes it (DDS_ServiceRequestPluginSupport_destroy_data), with an empty
     * owned body. */
    DDS_ServiceRequest *request = DDS_ServiceRequestPluginSupport_create_data();
    if (request == nullptr) {
        DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "DDS_ServiceRequest");
        return nullptr;
    }
    request->service_id = DDS_LOCATOR_REACHABILITY_SERVICE_REQUEST_ID;
    DDS_GUID_copy_from_pres_guid(&request->instance_id, &guid);
    // The request exists from here on, so a failure has to destroy it before NULL is returned.
    if (!DDS_OctetSeq_set_length(&request->request_body, 0)) {
        DDSLog_exception(kSubmodule, VOX_LOG_INIT_FAILURE_s, "request_body");
        DDS_ServiceRequestPluginSupport_destroy_data(request);
        return nullptr;
    }
    return request;
}

// Turns the core's linked list into the request's body in two steps: the nodes are copied into a
// local sequence, then the octet-sequence helper serializes it. Only the body is written;
// service_id and instance_id stay as create_sample set them.
DDS_Boolean DDS_LocatorReachabilityPlugin_transform_sample_from_pres(DDS_ServiceRequest *request,
                                                                     const DAVELocatorReachabilityList *locators)
{
    if (request == nullptr || locators == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, request == nullptr ? "request" : "locators");
        return DDS_BOOLEAN_FALSE;
    }
    LocalData local;
    if (!local.initialized) {
        DDSLog_exception(kSubmodule, DDS_LOG_INITIALIZE_FAILURE_s, "LocatorReachabilityData");
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_Long count = locators->count;
    // count is signed, so a negative value is refused before it can become a length. A count of 0
    // passes, and the empty list is serialized like any other.
    if (count < 0 || !DDS_LocatorReachabilityLocator_tSeq_ensure_length(&local.data.locator_list, count, count)) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s,
                         "ensure length for LocatorSeq for the provided locator list");
        return DDS_BOOLEAN_FALSE;
    }
    DDS_Long i = 0;
    // Both conditions are needed: the null test ends a chain shorter than count, and i < count
    // keeps a longer one from indexing past the sequence. With a count of 2 and three nodes, the
    // third is not copied.
    for (const DAVELocatorReachabilityNode *node = locators->first; node != nullptr && i < count;
         node = node->next, ++i) {
        DDS_LocatorReachabilityLocator_t *element =
                DDS_LocatorReachabilityLocator_tSeq_get_reference(&local.data.locator_list, i);
        element->kind = node->locator.kind;
        element->port = node->locator.port;
        // Sized by the destination, as in the opposite transform, so the two address arrays must
        // be equally large for neither copy to read past its source.
        std::memcpy(element->address, node->locator.address, sizeof(element->address));
    }
    if (!DDS_LocatorReachabilityHelper_locator_reachability_to_octet_seq(&local.data, &request->request_body)) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "serialize the LocatorReachabilityData");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Decodes the body into a local sequence, then takes one pool buffer per locator and links it into
// the sample. The nodes stay with the sample until return_pres_sample gives them back, which must
// be called with the same pool.
DDS_Boolean DDS_LocatorReachabilityPlugin_transform_sample_to_pres(DAVELocatorReachabilitySample *sample,
                                                                   ZIZOFastBufferPool *node_pool,
                                                                   const DDS_ServiceRequest *request)
{
    if (sample == nullptr || node_pool == nullptr || request == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s,
                         sample == nullptr ? "sample" : node_pool == nullptr ? "node_pool" : "request");
        return DDS_BOOLEAN_FALSE;
    }
    // Written before the body is decoded, so a call that fails later has already changed the
    // sample's guid.
    DDS_GUID_copy_to_pres_guid(&request->instance_id, &sample->guid);
    LocalData local;
    if (!local.initialized ||
        !DDS_LocatorReachabilityHelper_locator_reachability_from_octet_seq(&local.data, &request->request_body)) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "deserialize the LocatorReachabilityData");
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_Long length = DDS_LocatorReachabilityLocator_tSeq_get_length(&local.data.locator_list);
    for (DDS_Long i = 0; i < length; ++i) {
        auto *node = static_cast<DAVELocatorReachabilityNode *>(ZIZOFastBufferPool_getBufferWithSize(node_pool, -1));
        if (node == nullptr) {
            DDSLog_exception(kSubmodule, VOX_LOG_GET_FAILURE_s, "locator node buffer");
            // Nodes from earlier rounds stay on the list: a failure on the third of five locators
            // leaves two there for return_pres_sample to give back.
            return DDS_BOOLEAN_FALSE;
        }
        // Clears the whole node, its link included, because only kind, port and address are
        // assigned below.
        std::memset(static_cast<void *>(node), 0, sizeof(*node));
        const DDS_LocatorReachabilityLocator_t *element =
                DDS_LocatorReachabilityLocator_tSeq_get_reference(&local.data.locator_list, i);
        node->locator.kind = element->kind;
        node->locator.port = element->port;
        std::memcpy(node->locator.address, element->address, sizeof(node->locator.address));
        // Adding at the front reverses the order: a body holding A, B, C becomes the list C, B, A.
        DAVELocatorReachabilityList_addFirst(&sample->locators, node);
    }
    return DDS_BOOLEAN_TRUE;
}

// Empties the sample's list into the pool but leaves the sample itself and its guid alone. A NULL
// sample counts as nothing to return and succeeds, and a second call finds an empty list.
DDS_Boolean DDS_LocatorReachabilityPlugin_return_pres_sample(DAVELocatorReachabilitySample *sample,
                                                             ZIZOFastBufferPool *node_pool)
{
    if (sample == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    while (DAVELocatorReachabilityNode *node = DAVELocatorReachabilityList_removeFirst(&sample->locators)) {
        ZIZOFastBufferPool_returnBuffer(node_pool, node);
    }
    return DDS_BOOLEAN_TRUE;
}

// Serializes in two passes over the same data: the first has no buffer and only yields the length,
// the second writes into a sequence sized to exactly that length. The data must not change between
// the passes. A failure in the second leaves the octets already resized.
DDS_Boolean DDS_LocatorReachabilityHelper_locator_reachability_to_octet_seq(const DDS_LocatorReachabilityData *data,
                                                                            DDS_OctetSeq *octets)
{
    if (data == nullptr || octets == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, data == nullptr ? "data" : "octets");
        return DDS_BOOLEAN_FALSE;
    }
    DDS_UnsignedLong length = 0;
    if (!DDS_LocatorReachabilityDataPlugin_serialize_to_cdr_buffer(nullptr, &length, data)) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "get serialized length of the LocatorReachabilityData");
        return DDS_BOOLEAN_FALSE;
    }
    // A length above 2147483647 turns negative in this cast and is refused by the size test below.
    const auto size = static_cast<DDS_Long>(length);
    if (size < 0 || !DDS_OctetSeq_ensure_length(octets, size, size)) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "ensure length for OctetSeq for LocatorReachabilityData");
        return DDS_BOOLEAN_FALSE;
    }
    DDS_Octet *buffer = DDS_OctetSeq_get_contiguous_buffer(octets);
    // length goes in again as the first pass left it, which is also the size the buffer was given.
    if (buffer == nullptr ||
        !DDS_LocatorReachabilityDataPlugin_serialize_to_cdr_buffer(reinterpret_cast<char *>(buffer), &length, data)) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "serialize the LocatorReachabilityData");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Decodes the octets into data, which the caller must have initialized and must finalize whether
// or not this succeeds.
DDS_Boolean DDS_LocatorReachabilityHelper_locator_reachability_from_octet_seq(DDS_LocatorReachabilityData *data,
                                                                              const DDS_OctetSeq *octets)
{
    if (data == nullptr || octets == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, data == nullptr ? "data" : "octets");
        return DDS_BOOLEAN_FALSE;
    }
    // The cast only serves the accessor calls; the octets are read and not altered.
    auto *seq = const_cast<DDS_OctetSeq *>(octets);
    const DDS_Long length = DDS_OctetSeq_get_length(seq);
    const DDS_Octet *buffer = DDS_OctetSeq_get_contiguous_buffer(seq);
    // An empty body is an error, not an empty list, so a request fresh from create_sample cannot
    // be decoded until its body has been filled.
    if (length <= 0 || buffer == nullptr ||
        !DDS_LocatorReachabilityDataPlugin_deserialize_from_cdr_buffer(data, reinterpret_cast<const char *>(buffer),
                                                                       static_cast<DDS_UnsignedLong>(length))) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "deserialize LocatorReachabilityData from cdr buffer");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

}  // extern "C"

/* ---- The forwarder's slots ------------------------------------------------------------------- */

namespace dds::reachability {

// Checks the selector before casting, since the two void pointers have the expected types only for
// this service.
VOXBoolean transformSampleFromPres(const char *, int32_t selector, void *sample, const void *presSample)
{
    if (selector != DDS_LOCATOR_REACHABILITY_SERVICE_REQUEST_ID) {
        return VOX_FALSE;
    }
    return DDS_LocatorReachabilityPlugin_transform_sample_from_pres(
                   static_cast<DDS_ServiceRequest *>(sample), static_cast<const DAVELocatorReachabilityList *>(presSample))
                   ? VOX_TRUE
                   : VOX_FALSE;
}

// Lends the request's own octets without copying them, so the pointer holds only while the request
// lives and its body is unchanged. An empty body still succeeds, giving NULL and 0. The selector
// is not examined.
VOXBoolean getSampleBody(const char *, int32_t, void *sample, const uint8_t **body, uint32_t *length)
{
    auto *request = static_cast<DDS_ServiceRequest *>(sample);
    if (request == nullptr || body == nullptr || length == nullptr) {
        return VOX_FALSE;
    }
    // The length reported below depends on the pointer, so a NULL body is never paired with a
    // non-zero length.
    const DDS_Long size = DDS_OctetSeq_get_length(&request->request_body);
    *body = size > 0 ? reinterpret_cast<const uint8_t *>(DDS_OctetSeq_get_contiguous_buffer(&request->request_body))
                     : nullptr;
    *length = *body != nullptr ? static_cast<uint32_t>(size) : 0;
    return VOX_TRUE;
}

/* The request the core lends is viewed as a DDS_ServiceRequest whose body is lent its octets. */
VOXBoolean transformToPres(const char *, int32_t selector, DAVELocatorReachabilitySample *data,
                           ZIZOFastBufferPool *pool, const DAVEServiceRequestView *view)
{
    // The pool is not tested here because transform_sample_to_pres refuses a NULL one.
    if (selector != DDS_LOCATOR_REACHABILITY_SERVICE_REQUEST_ID || data == nullptr || view == nullptr) {
        return VOX_FALSE;
    }
    DDS_ServiceRequest request;
    std::memset(&request, 0, sizeof(request));
    if (!DDS_ServiceRequest_initialize(&request)) {
        return VOX_FALSE;
    }
    request.service_id = selector;
    std::memcpy(request.instance_id.value, view->instanceId, 16);
    const auto length = static_cast<DDS_Long>(view->bodyLength);
    // A view without a body needs no loan and counts as lent; the request's body then stays empty
    // and the decoding step refuses it. Otherwise the view's octets are used in place, and the
    // const cast holds because the transform takes the request as const.
    const bool lent = view->body == nullptr ||
                      DDS_OctetSeq_loan_contiguous(&request.request_body,
                                                   const_cast<DDS_Octet *>(reinterpret_cast<const DDS_Octet *>(view->body)),
                                                   length, length);
    const DDS_Boolean result = lent ? DDS_LocatorReachabilityPlugin_transform_sample_to_pres(data, pool, &request)
                                    : DDS_BOOLEAN_FALSE;
    // The octets belong to the view, so the loan has to end before finalize disposes of the
    // request's body. Nothing is unloaned when no loan was made.
    if (lent && view->body != nullptr) {
        DDS_OctetSeq_unloan(&request.request_body);
    }
    DDS_ServiceRequest_finalize(&request);
    return result ? VOX_TRUE : VOX_FALSE;
}

// Gives back the nodes that transformToPres linked into the sample, also those of a call that
// failed halfway. The selector is not examined.
VOXBoolean returnLoan(const char *, int32_t, DAVELocatorReachabilitySample *data, ZIZOFastBufferPool *pool)
{
    return DDS_LocatorReachabilityPlugin_return_pres_sample(data, pool) ? VOX_TRUE : VOX_FALSE;
}

}  // namespace dds::reachability
