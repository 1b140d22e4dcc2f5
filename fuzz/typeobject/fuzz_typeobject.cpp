// libFuzzer target: reading TypeObject bundles. Whatever is read is written again, read back,
// compared, converted to a TypeCode (recursive ones included) and judged for assignability against
// itself.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_quiet.h"
#include "cdr/cdr_stream.h"
#include "cdr/cdr_typecode.h"
#include "cdr/cdr_typeobject.h"
#include "osapi/osapi_heap.h"
#include "redevadi.h"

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
    if (to != nullptr) {
        std::vector<uint8_t> again(VOXCdrTypeObject_getSerializedSampleSize(nullptr, 0, 0, 0, to));
        VOXCdrStream out;
        VOXCdrStream_init(&out);
        VOXCdrStream_set(&out, reinterpret_cast<char *>(again.data()), static_cast<uint32_t>(again.size()));
        if (!VOXCdrTypeObject_serialize(nullptr, to, &out, 0, 0, 1, nullptr)) {
            __builtin_trap();
        }
        VOXCdrStream_set(&out, reinterpret_cast<char *>(again.data()), static_cast<uint32_t>(again.size()));
        VOXCdrTypeObject *back = VOXCdrTypeObjectFactory_deserializeTypeObject(factory, nullptr, &out, 0, 0);
        if (back == nullptr || !VOXCdrTypeObject_equals(to, back)) {
            __builtin_trap();
        }
        (void) VOXCdrTypeObject_is_assignable(to, back);
        VOXCdrTypeCode *tc = nullptr;
        VOXCdrTypeObjectConversionProperty property{1};
        if (VOXCdrTypeObject_convertToTypeCode(to, &tc, &property)) {
            VOXCdrTypeObject *fromTc = VOXCdrTypeObject_createFromTypeCode(nullptr, tc);
            if (fromTc != nullptr) {
                VOXCdrTypeObject_destroyTypeObject(fromTc);
                VOXCdrTypeObject_destroyTypeObject(fromTc);  // a second destroy does nothing
                VOXOsapiHeap_freeStructure(fromTc);
            }
            // Serialized, or in-memory with references back for a recursive type: the factory's
            // delete releases either once.
            DDS_ExceptionCode_t ex = 0;
            DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), tc, &ex);
        }
    }
    VOXCdrTypeObjectFactory_delete(factory);
    return 0;
}
