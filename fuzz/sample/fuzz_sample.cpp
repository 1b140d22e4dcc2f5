// libFuzzer target over sample deserialization: the input is a CDR buffer (encapsulation header
// first) read as a data-holder sequence, a message identity and a binary property; each sample read
// is serialized again with an exact size query and released.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "infrastructure/dds_c_infrastructure_types_plugin.h"

namespace {

template <typename R, typename Init, typename Des, typename Ser, typename Fin>
void exercise(const char *data, DDS_UnsignedLong size, Init init, Des deserialize, Ser serialize, Fin finalize)
{
    R sample;
    std::memset(static_cast<void *>(&sample), 0, sizeof sample);
    if (!init(&sample)) {
        return;
    }
    if (deserialize(&sample, data, size)) {
        DDS_UnsignedLong length = 0;
        if (serialize(nullptr, &length, &sample) && length < (1u << 24)) {
            std::vector<char> out(length);
            serialize(out.data(), &length, &sample);
        }
    }
    finalize(&sample);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1u << 20)) {
        return 0;
    }
    const char *bytes = reinterpret_cast<const char *>(data);
    auto length = static_cast<DDS_UnsignedLong>(size);
    exercise<DDS_DataHolderSeqHelper>(bytes, length, DDS_DataHolderSeqHelper_initialize,
                                      DDS_DataHolderSeqHelperPlugin_deserialize_from_cdr_buffer,
                                      DDS_DataHolderSeqHelperPlugin_serialize_to_cdr_buffer,
                                      DDS_DataHolderSeqHelper_finalize);
    exercise<DDS_MessageIdentity>(bytes, length, DDS_MessageIdentity_initialize,
                                  DDS_MessageIdentityPlugin_deserialize_from_cdr_buffer,
                                  DDS_MessageIdentityPlugin_serialize_to_cdr_buffer, DDS_MessageIdentity_finalize);
    exercise<DDS_BinaryProperty_t>(bytes, length, DDS_BinaryProperty_t_initialize,
                                   DDS_BinaryProperty_tPlugin_deserialize_from_cdr_buffer,
                                   DDS_BinaryProperty_tPlugin_serialize_to_cdr_buffer, DDS_BinaryProperty_t_finalize);
    return 0;
}
