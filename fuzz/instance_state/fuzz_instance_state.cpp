// libFuzzer target of the instance-state response encoding: whatever decodes must encode again
// to the same octets as its first encoding and decode to it; nothing may be read past the input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_quiet.h"
#include "redevadi.h"

namespace {

bool encode(const DDS_InstanceStateDataResponse &sample, std::vector<char> *out)
{
    DDS_UnsignedLong length = 0;
    if (!DDS_InstanceStateDataResponsePlugin_serialize_to_cdr_buffer(nullptr, &length, &sample)) {
        return false;
    }
    out->assign(length, 0);
    return DDS_InstanceStateDataResponsePlugin_serialize_to_cdr_buffer(out->data(), &length, &sample) &&
           length == out->size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // An exact-size copy, so that the sanitizer sees any read past the end.
    std::vector<char> input(data, data + size);
    DDS_InstanceStateDataResponse decoded;
    if (!DDS_InstanceStateDataResponse_initialize(&decoded)) {
        return 0;
    }
    if (DDS_InstanceStateDataResponsePlugin_deserialize_from_cdr_buffer(&decoded, input.data(),
                                                                      static_cast<DDS_UnsignedLong>(input.size()))) {
        std::vector<char> first;
        std::vector<char> second;
        DDS_InstanceStateDataResponse back;
        DDS_InstanceStateDataResponse_initialize(&back);
        if (!encode(decoded, &first) ||
            !DDS_InstanceStateDataResponsePlugin_deserialize_from_cdr_buffer(
                    &back, first.data(), static_cast<DDS_UnsignedLong>(first.size())) ||
            !encode(back, &second) || first != second) {
            __builtin_trap();
        }
        DDS_InstanceStateDataResponse_finalize(&back);
    }
    DDS_InstanceStateDataResponse_finalize(&decoded);
    // The request body decoder on the same octets.
    DDS_InstanceStateRequestData request;
    DDS_InstanceStateRequestData_initialize(&request);
    (void) DDS_InstanceStateRequestDataPlugin_deserialize_from_cdr_buffer(
            &request, input.data(), static_cast<DDS_UnsignedLong>(input.size()));
    return 0;
}
