// libFuzzer target: dynamic-data layout and TypeCode size queries over hostile types. The input is
// a TypeObject (the seeds are those of the TypeObject target); the TypeCode it converts to, and its
// optimized in-memory copy, are laid out, sized and queried, and the layout is freed again.
// Nothing may crash, hang, leak or read outside the records.
#include <cstdint>
#include <vector>

#include "fuzz_quiet.h"
#include "cdr/cdr_stream.h"
#include "cdr/cdr_typecode.h"
#include "cdr/cdr_typeobject.h"
#include "redevadi.h"

namespace {

void query(DDS_TypeCode *tc)
{
    for (DDS_UnsignedLong at : {0u, 1u, 3u}) {
        (void) DDS_TypeCodeSupport_get_type_serialized_max_size(tc, DDS_BOOLEAN_TRUE, 1, at);
        (void) DDS_TypeCodeSupport_get_type_serialized_min_size(tc, 1, at, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE);
        (void) DDS_TypeCodeSupport_get_type_serialized_min_size(tc, 1, at, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE);
        (void) DDS_TypeCode_get_type_serialized_key_max_size(tc, 1, at);
    }
    DDS_ExceptionCode_t ex = 0;
    (void) DDS_TypeCode_get_alignment(tc);
    (void) DDS_TypeCode_total_member_count(tc, &ex);
    (void) DDS_TypeCode_is_type_keyed(tc);
    (void) DDS_TypeCode_has_mutable_aggregation_type(tc, &ex);
    (void) DDS_TypeCode_select_default_discriminator(tc, &ex);
    (void) DDS_TypeCode_lookup_enum_value(tc, 0, &ex);
}

void layOut(DDS_TypeCode *tc)
{
    DDS_ExceptionCode_t ex = 0;
    if (DDS_TypeCode_generate_offsets(tc, &ex) == DDS_EXCEPTION_NONE) {
        query(tc);
    }
    DDS_TypeCode_delete_sample_access_information(tc, &ex);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 16) {
        return 0;
    }
    std::vector<uint8_t> bytes(data, data + size);
    VOXCdrTypeObjectFactory *factory = VOXCdrTypeObjectFactory_new(0, -1, 0, 0, nullptr);
    if (factory == nullptr) {
        return 0;
    }
    VOXCdrStream stream;
    VOXCdrStream_init(&stream);
    VOXCdrStream_set(&stream, reinterpret_cast<char *>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    VOXCdrTypeObject *to = VOXCdrTypeObjectFactory_deserializeTypeObject(factory, nullptr, &stream, 0, 0);
    VOXCdrTypeCode *tc = nullptr;
    VOXCdrTypeObjectConversionProperty property{1};
    if (to != nullptr && VOXCdrTypeObject_convertToTypeCode(to, &tc, &property)) {
        DDS_TypeCodeFactory *tcFactory = DDS_TypeCodeFactory_get_instance();
        query(tc);
        layOut(tc);  // a serialized TypeCode is refused, an in-memory one laid out
        DDS_ExceptionCode_t ex = 0;
        DDS_TypeCode *copy = DDS_TypeCodeFactory_clone_tc_w_optimization_level(tcFactory, tc, 1, &ex);
        if (copy != nullptr) {
            layOut(copy);
            DDS_TypeCodeFactory_delete_tc(tcFactory, copy, &ex);
        }
        DDS_TypeCodeFactory_delete_tc(tcFactory, tc, &ex);
    }
    VOXCdrTypeObjectFactory_delete(factory);
    return 0;
}
