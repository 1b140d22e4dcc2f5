/* The service-request type: its TypeCode, sequence and member-wise lifecycle; the keyed plug-in
 * family and the registrable plug-in table are stamped from the generated-type template. */
#include "redevadi/builtin/dds_c_service_request.h"

#include <cstddef>

#include "builtin/dds_c_generated_type.hpp"
#include "cdr/cdr_type.h"
#include "common/sequence_impl.hpp"
#include "redevadi/builtin/dds_c_infrastructure_types_plugin.h"
#include "redevadi/typecode/dds_c_typecode_factory.h"

using namespace redevadi::builtin::generated;

namespace {

// Three slots for service_id, instance_id and request_body, in that order; the offsets given to
// DDS_GENERATED_TYPE_SAI follow the same order.
TypeRecords<3> g_records;
DDS_TypeCode g_bodySequence;

// Copies the two key members and leaves request_body alone. Both the full copy and the stamped key
// functions use it, so it must cover exactly the members marked with keyMember in the TypeCode. It
// does not test its pointers; the full copy does so before calling.
bool copyKey(DDS_ServiceRequest *dst, const DDS_ServiceRequest *src)
{
    dst->service_id = src->service_id;
    return DDS_GUID_t_copy(&dst->instance_id, &src->instance_id) != DDS_BOOLEAN_FALSE;
}

}  // namespace

DDS_SEQUENCE_DEFINE_GENERATED(DDS_ServiceRequestSeq, DDS_ServiceRequest)

extern "C" {

const char *DDS_ServiceRequestTYPENAME = "DDS_ServiceRequest";

// The values follow the member order of the structure: service id 0, an all-zero instance id, an
// empty body.
const struct DDS_ServiceRequest DDS_SERVICE_REQUEST_DEFAULT = {0, {{0}}, DDS_SEQUENCE_INITIALIZER};

DDS_TypeCode *DDS_ServiceRequest_get_typecode(void)
{
    return completeStructTypeCode(g_records, DDS_ServiceRequest_get_sample_access_info,
                                  DDS_ServiceRequest_get_type_plugin_info, [] {
        // The body is a sequence of plain octets, so its element is the predefined octet TypeCode
        // and no nested type has to be built.
        sequenceTypeCode(g_bodySequence, &DDS_g_tc_octet);
        initTypeCode(g_records.tc, DDS_TK_STRUCT | kExtensible, "DDS::ServiceRequest");
        initMember(g_records.members[0], "service_id", 0, &DDS_g_tc_long);
        // service_id and instance_id together form the key: two requests with the same service_id
        // but different instance_id are different instances. Marking another member here requires
        // the same change in copyKey.
        keyMember(g_records.members[0]);
        longRange(g_records.members[0]);
        initMember(g_records.members[1], "instance_id", 1, DDS_GUID_t_get_typecode());
        keyMember(g_records.members[1]);
        initMember(g_records.members[2], "request_body", 2, &g_bodySequence);
    });
}
DDS_GENERATED_TYPE_SAI(DDS_ServiceRequest, g_records, sizeof(DDS_ServiceRequest),
                       offsetof(DDS_ServiceRequest, service_id), offsetof(DDS_ServiceRequest, instance_id),
                       offsetof(DDS_ServiceRequest, request_body))

DDS_Boolean DDS_ServiceRequest_initialize_w_params(DDS_ServiceRequest *self, const DDS_TypeAllocationParams_t *params)
{
    if (self == nullptr || params == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    self->service_id = 0;
    if (!DDS_GUID_t_initialize_w_params(&self->instance_id, params)) {
        return DDS_BOOLEAN_FALSE;
    }
    // New storage: the body is initialised first, then made unbounded, then given a maximum of 0
    // so that it starts without elements. Octets need no element allocation parameters.
    if (params->allocate_memory) {
        return DDS_OctetSeq_initialize(&self->request_body) && DDS_OctetSeq_set_absolute_maximum(&self->request_body,
                                                                                                 kUnbounded) &&
                               DDS_OctetSeq_set_maximum(&self->request_body, 0)
                       ? DDS_BOOLEAN_TRUE
                       : DDS_BOOLEAN_FALSE;
    }
    // A reused sample must already hold an initialised body; only its length is reset.
    return DDS_OctetSeq_set_length(&self->request_body, 0);
}

void DDS_ServiceRequest_finalize_w_params(DDS_ServiceRequest *self, const DDS_TypeDeallocationParams_t *params)
{
    if (self == nullptr || params == nullptr) {
        return;
    }
    DDS_GUID_t_finalize_w_params(&self->instance_id, params);
    // Octets own nothing, so the body needs no deallocation parameters before it is released.
    DDS_OctetSeq_finalize(&self->request_body);
}

DDS_Boolean DDS_ServiceRequest_copy(DDS_ServiceRequest *dst, const DDS_ServiceRequest *src)
{
    if (dst == nullptr || src == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    // The key goes first. If the body copy then fails, the function returns false with dst already
    // carrying the new service_id and instance_id, so a failed destination must not be taken as
    // unchanged.
    if (!copyKey(dst, src)) {
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_OctetSeq_copy(&dst->request_body, &src->request_body) != nullptr ? DDS_BOOLEAN_TRUE
                                                                               : DDS_BOOLEAN_FALSE;
}

void DDS_ServiceRequestPluginSupport_print_data(const DDS_ServiceRequest *sample, const char *desc,
                                                DDS_UnsignedLong indent)
{
    if (!printHeader(sample, desc, indent)) {
        return;
    }
    VOXCdrType_printLong(&sample->service_id, "service_id", indent + 1);
    DDS_GUID_tPluginSupport_print_data(&sample->instance_id, "instance_id", indent + 1);
    auto *body = const_cast<DDS_OctetSeq *>(&sample->request_body);
    const auto length = static_cast<uint32_t>(DDS_OctetSeq_get_length(body));
    // The body may sit in one array or behind pointers; an empty one, possibly without a buffer,
    // takes the array branch with length 0.
    if (DDS_OctetSeq_get_contiguous_bufferI(body) != nullptr || length == 0) {
        // The element size is 1, and the octet printer already has the callback's form, so no
        // adapter is needed.
        VOXCdrType_printArray(DDS_OctetSeq_get_contiguous_bufferI(body), length, 1, VOXCdrType_printOctet, "request_body",
                              indent + 1);
    } else {
        VOXCdrType_printPointerArray(reinterpret_cast<const void *const *>(DDS_OctetSeq_get_discontiguous_bufferI(body)),
                                     length, VOXCdrType_printOctet, "request_body", indent + 1);
    }
}

// Unlike the generic message, this type is stamped with a user key, so it also gets the key
// functions, built on copyKey, and a ready-made plug-in table.
DDS_GENERATED_TYPE_LIFECYCLE(DDS_ServiceRequest, DDS_ServiceRequest)
DDS_GENERATED_TYPE_NO_OPTIONALS(DDS_ServiceRequest, DDS_ServiceRequest)
DDS_GENERATED_PLUGIN_SUPPORT_W(DDS_ServiceRequest, DDS_ServiceRequest, "DDS_ServiceRequest", false)
DDS_GENERATED_PLUGIN_SIZES(DDS_ServiceRequest, DDS_ServiceRequest, DAVE_TYPE_PLUGIN_USER_KEY)
DDS_GENERATED_PLUGIN_BUFFER(DDS_ServiceRequest, DDS_ServiceRequest)
DDS_GENERATED_PLUGIN_KEY(DDS_ServiceRequest, DDS_ServiceRequest, copyKey)
DDS_GENERATED_PLUGIN_TABLE(DDS_ServiceRequest, DDS_ServiceRequest, DDS_ServiceRequestTYPENAME, 1)

void DDS_ServiceRequestPlugin_return_sample(struct DAVETypePluginDefaultEndpointData *, DDS_ServiceRequest *sample,
                                            void *)
{
    // The type has no optional members, so the body keeps its memory when the sample is returned.
    DDS_ServiceRequest_finalize_optional_members(sample, DDS_BOOLEAN_TRUE);
}

}  // extern "C"
