// libFuzzer target over the restoring of compressed samples: the input is a payload as a reader
// receives it (compressed form: marker, algorithm id, options, stated length, stream), restored
// with every algorithm accepted under a 1 MiB bound; a restored payload must have exactly the
// stated length, within the bound, and anything else must leave nothing behind. Inputs whose first
// byte is 'C' are compressed instead (the second byte picks the algorithm and level) and must
// restore to themselves.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_quiet.h"
#include "compress/compress_payload.h"

namespace {

constexpr std::size_t kLimit = 1u << 20;

void restoreOnly(const uint8_t *data, std::size_t size)
{
    std::vector<uint8_t> out;
    const auto result = vox::compress::restore(data, size, vox::compress::kAll, kLimit, &out);
    if (result == vox::compress::RestoreResult::Restored) {
        const std::size_t stated = (static_cast<std::size_t>(data[4]) << 24) | (static_cast<std::size_t>(data[5]) << 16) |
                                   (static_cast<std::size_t>(data[6]) << 8) | data[7];
        if (out.size() != stated || out.size() > kLimit) {
            std::abort();
        }
    } else if (!out.empty()) {
        std::abort();
    }
}

void roundTrip(const uint8_t *data, std::size_t size)
{
    if (size < 2) {
        return;
    }
    static const uint32_t kIds[] = {vox::compress::kZlib, vox::compress::kBzip2, vox::compress::kLz4};
    const uint32_t id = kIds[data[1] % 3];
    const uint32_t level = (data[1] / 3) % 11;
    const std::vector<uint8_t> original(data + 2, data + size);
    std::vector<uint8_t> payload = original;
    if (!vox::compress::compress({id, level, 0}, &payload)) {
        return;
    }
    std::vector<uint8_t> back;
    if (payload.size() >= original.size() ||
        vox::compress::restore(payload.data(), payload.size(), id, original.size(), &back) !=
                vox::compress::RestoreResult::Restored ||
        back != original) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    if (size > 0 && data[0] == 'C') {
        roundTrip(data, size);
    } else {
        restoreOnly(data, size);
    }
    return 0;
}
