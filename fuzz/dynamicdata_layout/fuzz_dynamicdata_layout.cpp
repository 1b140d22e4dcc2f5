// libFuzzer target: dynamic-data layout, TypeCode size queries and dynamic samples over hostile
// types. The input is a TypeObject (the seeds are those of the TypeObject target); the TypeCode it
// converts to, and its optimized in-memory copy, are laid out, sized and queried, and the layout is
// freed again; a dynamic sample of the type is set, written and read back, and the bytes after the
// TypeObject are read into it.
// Nothing may crash, hang, leak or read outside the records.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "fuzz_quiet.h"
#include "cdr/cdr_stream.h"
#include "cdr/cdr_typecode.h"
#include "cdr/cdr_typeobject.h"
#include "redevadi.h"
#include "dynamicdata2/dds_c_dynamic_data2_engine_impl.h"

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

// A dynamic sample of the type: members set through the engine, the CDR form written and read
// back, and the bytes after the TypeObject read as a sample of the type.
void sample(const DDS_TypeCode *tc, const std::vector<uint8_t> &rest)
{
    DDS_DynamicData2 *d = DDS_DynamicData2_new(tc, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    if (d == nullptr) {
        return;
    }
    DDS_UnsignedLong count = DDS_DynamicData2_get_member_count(d);
    for (DDS_UnsignedLong id = 1; id <= count + 1 && id < 64; ++id) {
        DDS_DynamicDataMemberInfo info;
        const DDS_TypeCode *type = nullptr;
        (void) DDS_DynamicData2_get_member_info(d, &info, nullptr, static_cast<DDS_Long>(id));
        (void) DDS_DynamicData2_get_member_type(d, &type, nullptr, static_cast<DDS_Long>(id));
        (void) DDS_DynamicData2_set_long(d, nullptr, static_cast<DDS_Long>(id), 1);
        (void) DDS_DynamicData2_set_string(d, nullptr, static_cast<DDS_Long>(id), "x");
        (void) DDS_DynamicData2_set_sequence_length(d, nullptr, static_cast<DDS_Long>(id), 2);
        DDS_Long l = 0;
        (void) DDS_DynamicData2_get_long(d, &l, nullptr, static_cast<DDS_Long>(id));
    }
    for (DDS_UnsignedShort encapsulation : {1, 7, 11}) {
        DDS_UnsignedLong length = 0;
        if (DDS_DynamicData2_to_cdr_buffer_encapsulationI(d, nullptr, &length, encapsulation) == DDS_RETCODE_OK && length < (1u << 20)) {
            std::vector<char> bytes(length);
            if (DDS_DynamicData2_to_cdr_buffer_encapsulationI(d, bytes.data(), &length, encapsulation) == DDS_RETCODE_OK) {
                (void) DDS_DynamicData2_from_cdr_buffer(d, bytes.data(), length);
            }
        }
    }
    if (!rest.empty()) {
        (void) DDS_DynamicData2_from_cdr_buffer(d, reinterpret_cast<const char *>(rest.data()),
                                                static_cast<DDS_UnsignedLong>(rest.size()));
    }
    DDS_DynamicData2_delete(d);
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
        uint32_t used = VOXCdrStream_getCurrentPositionOffset(&stream);
        std::vector<uint8_t> rest(bytes.begin() + std::min<size_t>(used, bytes.size()), bytes.end());
        sample(tc, rest);
        DDS_TypeCodeFactory_delete_tc(tcFactory, tc, &ex);
    }
    VOXCdrTypeObjectFactory_delete(factory);
    return 0;
}
