// Samples of the counter topics the multi-process tests write: instance `n` has a key hash that
// starts with n, and a 16-byte little-endian CDR payload that carries the value at offset 4.
#ifndef redevadi_tests_rtps_counter_samples_h
#define redevadi_tests_rtps_counter_samples_h

#include <cstdint>
#include <cstring>
#include <vector>

#include "rtps/rtps_participant.h"

namespace testsupport {

inline vox::rtps::KeyHash keyFor(uint32_t instance)
{
    vox::rtps::KeyHash key{};
    std::memcpy(key.data(), &instance, 4);
    return key;
}

inline std::vector<uint8_t> payloadFor(uint32_t value)
{
    std::vector<uint8_t> payload(16, 0);
    payload[1] = 0x01;
    std::memcpy(payload.data() + 4, &value, 4);
    return payload;
}

inline uint32_t valueOf(const vox::rtps::Sample &s)
{
    uint32_t v = 0;
    if (s.payload.size() >= 8) {
        std::memcpy(&v, s.payload.data() + 4, 4);
    }
    return v;
}

}  // namespace testsupport

#endif
