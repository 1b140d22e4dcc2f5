// libFuzzer target for the shared-memory segment reader: the input is the image of a segment as a
// faulty or hostile process could have left it. The reader must refuse a header that does not
// describe the image and, on an accepted one, drop corrupt indices and lengths without reading
// outside the image (AddressSanitizer sees any read past it, as the image is an exact-size copy).
// A second pass repairs the header's identity and size fields, so that the ring itself is
// explored from every input whose geometry is valid.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_quiet.h"
#include "netio/netio_shmem_segment.h"

namespace {

using vox::netio::shm::SegmentReader;

volatile uint8_t g_sink;

/* Offsets of the header fields the repair pass writes. */
constexpr std::size_t kMagicOffset = 0;
constexpr std::size_t kVersionOffset = 4;
constexpr std::size_t kSizeOffset = 8;
constexpr std::size_t kSlotCountOffset = 16;
constexpr std::size_t kSlotSizeOffset = 20;
constexpr std::size_t kRepairedSizeMax = std::size_t{1} << 20;

void drain(uint8_t *image, std::size_t size)
{
    SegmentReader reader;
    if (!reader.attach(image, size)) {
        return;
    }
    std::vector<uint8_t> out(reader.slotSize());
    for (uint32_t i = 0; i < reader.slotCount() + 4; ++i) {
        std::size_t length = 0;
        const auto result = reader.next(out.data(), out.size(), &length);
        if (result == SegmentReader::Result::Empty) {
            break;
        }
        uint8_t x = 0;
        for (std::size_t k = 0; k < length; ++k) {
            x ^= out[k];
        }
        g_sink = x;
    }
    /* Must return at once: the ring is empty or the timeout is zero. */
    reader.waitForData(0);
}

/* An exact-size, 8-aligned copy, so that a read past the image hits the redzone. */
std::unique_ptr<uint64_t[]> alignedCopy(const uint8_t *data, std::size_t copy, std::size_t size)
{
    std::unique_ptr<uint64_t[]> image(new uint64_t[(size + 7) / 8]());
    std::memcpy(image.get(), data, copy);
    return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    if (size % 8 != 0) {
        /* Keep the image exactly the input's size (segments are 8-byte multiples anyway). */
        size -= size % 8;
    }
    {
        auto image = alignedCopy(data, size, size);
        drain(reinterpret_cast<uint8_t *>(image.get()), size);
    }
    if (size >= vox::netio::shm::kSlotsOffset) {
        vox::netio::shm::SegmentGeometry geometry;
        std::memcpy(&geometry.slotCount, data + kSlotCountOffset, 4);
        std::memcpy(&geometry.slotSize, data + kSlotSizeOffset, 4);
        if (vox::netio::shm::geometryIsValid(geometry) &&
            vox::netio::shm::segmentSize(geometry) <= kRepairedSizeMax) {
            const std::size_t full = vox::netio::shm::segmentSize(geometry);
            auto image = alignedCopy(data, size < full ? size : full, full);
            auto *bytes = reinterpret_cast<uint8_t *>(image.get());
            const uint32_t magic = vox::netio::shm::kSegmentMagic;
            const uint32_t version = vox::netio::shm::kSegmentVersion;
            const uint64_t total = full;
            std::memcpy(bytes + kMagicOffset, &magic, 4);
            std::memcpy(bytes + kVersionOffset, &version, 4);
            std::memcpy(bytes + kSizeOffset, &total, 8);
            drain(bytes, full);
        }
    }
    return 0;
}
