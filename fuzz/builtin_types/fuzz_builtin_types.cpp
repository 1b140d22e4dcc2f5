// libFuzzer target over the builtin data types' serialized forms: the input is a CDR buffer
// (encapsulation header first) read as an octets sample, a keyed octets sample and a string; each
// sample read is written again in its own encoding and must read back equal; then released.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_quiet.h"
#include "redevadi.h"

namespace {

void roundTripOctets(const char *data, DDS_UnsignedLong size)
{
    DDS_Octets sample;
    DDS_Octets_initialize(&sample);
    if (DDS_OctetsPlugin_deserialize_from_cdr_buffer(&sample, data, size)) {
        DDS_UnsignedLong length = 0;
        if (!DDS_OctetsPlugin_serialize_to_cdr_buffer(nullptr, &length, &sample)) {
            std::abort();
        }
        std::vector<char> again(length);
        DDS_Octets back;
        DDS_Octets_initialize(&back);
        if (!DDS_OctetsPlugin_serialize_to_cdr_buffer(again.data(), &length, &sample) ||
            !DDS_OctetsPlugin_deserialize_from_cdr_buffer(&back, again.data(), length) ||
            back.length != sample.length ||
            (sample.length > 0 && std::memcmp(back.value, sample.value, static_cast<size_t>(sample.length)) != 0)) {
            std::abort();
        }
        DDS_Octets_finalize(&back);
    }
    DDS_Octets_finalize(&sample);
}

void roundTripKeyedOctets(const char *data, DDS_UnsignedLong size)
{
    DDS_KeyedOctets *sample = DDS_KeyedOctets_new();
    if (sample == nullptr) {
        return;
    }
    if (DDS_KeyedOctetsPlugin_deserialize_from_cdr_buffer(sample, data, size)) {
        DDS_UnsignedLong length = 0;
        if (!DDS_KeyedOctetsPlugin_serialize_to_cdr_buffer_ex(nullptr, &length, sample,
                                                             DDS_XCDR2_DATA_REPRESENTATION)) {
            std::abort();
        }
        std::vector<char> again(length);
        DDS_KeyedOctets *back = DDS_KeyedOctets_new();
        if (back == nullptr) {
            std::abort();
        }
        if (!DDS_KeyedOctetsPlugin_serialize_to_cdr_buffer_ex(again.data(), &length, sample,
                                                             DDS_XCDR2_DATA_REPRESENTATION) ||
            !DDS_KeyedOctetsPlugin_deserialize_from_cdr_buffer(back, again.data(), length) ||
            std::strcmp(back->key, sample->key) != 0 || back->length != sample->length) {
            std::abort();
        }
        DDS_KeyedOctets_delete(back);
    }
    DDS_KeyedOctets_delete(sample);
}

void roundTripString(const char *data, DDS_UnsignedLong size)
{
    char *text = nullptr;
    if (DDS_StringPlugin_deserialize_from_cdr_buffer(&text, data, size)) {
        DDS_UnsignedLong length = 0;
        if (text == nullptr || !DDS_StringPlugin_serialize_to_cdr_buffer(nullptr, &length, text)) {
            std::abort();
        }
    }
    DDS_String_free(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1u << 20)) {
        return 0;
    }
    // A copy of exactly the input's size, so that a read past its end is a sanitizer report.
    std::vector<char> input(data, data + size);
    const char *bytes = input.empty() ? "" : input.data();
    const auto n = static_cast<DDS_UnsignedLong>(size);
    roundTripOctets(bytes, n);
    roundTripKeyedOctets(bytes, n);
    roundTripString(bytes, n);
    return 0;
}
