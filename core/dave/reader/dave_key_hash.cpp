#include "dave/reader/dave_key_hash.h"

#include <array>
#include <cstring>

namespace vox::dave {

void *keySampleFromKeyHash(const DAVEPsReaderTypeSupport &ts, const uint8_t keyHash[16])
{
    if (ts.createSample == nullptr || ts.deleteSample == nullptr || ts.deserializeKey == nullptr ||
        ts.keyHash == nullptr) {
        return nullptr;
    }
    /* The hash read as a big-endian key: in XCDR (CDR_BE), then in XCDR2 (CDR2_BE), after the
     * encapsulation header; the zero padding past the key is not read. */
    for (const uint8_t id : {uint8_t{0x00}, uint8_t{0x06}}) {
        std::array<uint8_t, 4 + 16> payload{};
        payload[1] = id;
        std::memcpy(payload.data() + 4, keyHash, 16);
        void *sample = ts.createSample(ts.data);
        if (sample == nullptr) {
            return nullptr;
        }
        uint8_t again[16] = {};
        if (ts.deserializeKey(ts.data, sample, payload.data(), static_cast<uint32_t>(payload.size())) &&
            ts.keyHash(ts.data, sample, again) && std::memcmp(again, keyHash, sizeof(again)) == 0) {
            return sample;
        }
        ts.deleteSample(ts.data, sample);
    }
    return nullptr;
}

}  // namespace vox::dave
