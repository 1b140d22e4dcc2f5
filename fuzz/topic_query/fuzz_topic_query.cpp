// libFuzzer target of the topic-query request body: whatever decodes must serialize again and
// decode to an equal record; nothing may be read past the input.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_quiet.h"
#include "redevadi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // An exact-size copy, so that the sanitizer sees any read past the end.
    std::vector<char> input(data, data + size);
    DDS_TopicQueryData decoded;
    if (!DDS_TopicQueryData_initialize(&decoded)) {
        return 0;
    }
    if (DDS_TopicQueryDataPlugin_deserialize_from_cdr_buffer(&decoded, input.data(),
                                                             static_cast<DDS_UnsignedLong>(input.size()))) {
        DDS_UnsignedLong length = 0;
        if (DDS_TopicQueryDataPlugin_serialize_to_cdr_buffer(nullptr, &length, &decoded)) {
            std::vector<char> again(length);
            if (!DDS_TopicQueryDataPlugin_serialize_to_cdr_buffer(again.data(), &length, &decoded)) {
                __builtin_trap();
            }
            DDS_TopicQueryData back;
            DDS_TopicQueryData_initialize(&back);
            if (!DDS_TopicQueryDataPlugin_deserialize_from_cdr_buffer(&back, again.data(), length) ||
                !DDS_TopicQueryData_equals(&back, &decoded)) {
                __builtin_trap();
            }
            DDS_TopicQueryData_finalize(&back);
        }
    }
    DDS_TopicQueryData_finalize(&decoded);
    return 0;
}
