// libFuzzer target for the shared-memory segment. The first octet chooses what the rest is:
//  - even: the image of a segment as a faulty or hostile process could have left it. The reader
//    must refuse a header that does not describe the image and, on an accepted one, drop corrupt
//    indices and lengths without reading outside the image (AddressSanitizer sees any read past
//    it, as the image is an exact-size copy). A second pass repairs the header's identity and
//    size fields, so that the ring itself is explored from every input whose geometry is valid.
//  - odd: a script run on a real segment (a small geometry the script chooses, ring indices that
//    start where it says, so that they wrap): a writer appends messages of the sizes it gives, a
//    reader takes them, either side is opened again, and header fields and slot lengths are
//    damaged. Until something is damaged, every message must come out once, whole and in order,
//    and a full ring must refuse a message; after, nothing may crash or read outside the segment.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_quiet.h"
#include "netio/netio_shmem_segment.h"

namespace {

namespace shm = vox::netio::shm;
using shm::SegmentReader;

volatile uint8_t g_sink;

constexpr std::size_t kRepairedSizeMax = std::size_t{1} << 20;
constexpr int kScriptStepsMax = 512;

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

void image(const uint8_t *data, std::size_t size)
{
    size -= size % 8;  // segments are 8-byte multiples
    {
        auto copy = alignedCopy(data, size, size);
        drain(reinterpret_cast<uint8_t *>(copy.get()), size);
    }
    if (size < shm::kSlotsOffset) {
        return;
    }
    shm::SegmentGeometry geometry;
    std::memcpy(&geometry.slotCount, data + shm::header_offset::kSlotCount, 4);
    std::memcpy(&geometry.slotSize, data + shm::header_offset::kSlotSize, 4);
    if (!shm::geometryIsValid(geometry) || shm::segmentSize(geometry) > kRepairedSizeMax) {
        return;
    }
    const std::size_t full = shm::segmentSize(geometry);
    auto copy = alignedCopy(data, size < full ? size : full, full);
    auto *bytes = reinterpret_cast<uint8_t *>(copy.get());
    const uint32_t magic = shm::kSegmentMagic;
    const uint32_t version = shm::kSegmentVersion;
    const uint64_t total = full;
    std::memcpy(bytes + shm::header_offset::kMagic, &magic, 4);
    std::memcpy(bytes + shm::header_offset::kVersion, &version, 4);
    std::memcpy(bytes + shm::header_offset::kSegmentSize, &total, 8);
    drain(bytes, full);
}

class Input {
public:
    Input(const uint8_t *data, std::size_t size) : p_(data), end_(data + size) {}
    bool empty() const { return p_ == end_; }
    uint8_t byte() { return p_ != end_ ? *p_++ : 0; }
    uint32_t word()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            v = v << 8 | byte();
        }
        return v;
    }

private:
    const uint8_t *p_;
    const uint8_t *end_;
};

/* A segment of each geometry, made once (making one costs system calls that would slow the
 * target down ten times), with a mapping of the script's own through which it damages what it
 * likes, and the header as it was made, put back before each script. */
struct Segment {
    std::string name;
    std::unique_ptr<shm::ReceiveQueue> queue;
    std::unique_ptr<shm::QueueWriter> writer;  // kept from one script to the next while it opens
    int fd = -1;
    uint8_t *base = nullptr;
    std::size_t size = 0;
    uint8_t pristine[shm::kSlotsOffset];
    void put32(std::size_t offset, uint32_t value) { std::memcpy(base + offset, &value, 4); }
};

Segment *segmentOf(const shm::SegmentGeometry &geometry, uint32_t key)
{
    static const std::string prefix = "rdvfuzz" + std::to_string(static_cast<unsigned>(::getpid()));
    static std::unique_ptr<Segment> segments[32];
    std::unique_ptr<Segment> &slot = segments[key % 32];
    if (slot == nullptr) {
        auto segment = std::make_unique<Segment>();
        segment->name = shm::segmentName(prefix, key);
        shm::ReceiveQueue::CreateStatus created;
        segment->queue = shm::ReceiveQueue::create(segment->name, geometry, 0600, &created);
        if (segment->queue == nullptr) {
            return nullptr;
        }
        segment->size = shm::segmentSize(geometry);
        segment->fd = ::shm_open(segment->name.c_str(), O_RDWR | O_CLOEXEC, 0);
        void *map = segment->fd >= 0
                            ? ::mmap(nullptr, segment->size, PROT_READ | PROT_WRITE, MAP_SHARED, segment->fd, 0)
                            : MAP_FAILED;
        if (map == MAP_FAILED) {
            return nullptr;
        }
        segment->base = static_cast<uint8_t *>(map);
        std::memcpy(segment->pristine, segment->base, shm::kSlotsOffset);
        slot = std::move(segment);
    }
    std::memcpy(slot->base, slot->pristine, shm::kSlotsOffset);
    return slot.get();
}

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

void script(const uint8_t *data, std::size_t size)
{
    Input in(data, size);
    shm::SegmentGeometry geometry;
    const uint8_t count = in.byte() % 4;
    const uint8_t slot = in.byte() % 8;
    geometry.slotCount = 1u << count;
    geometry.slotSize = 8u * (1u + slot);
    const uint32_t start = 0u - (in.byte() % 32);
    Segment *segment = segmentOf(geometry, count * 8u + slot);
    if (segment == nullptr) {
        return;
    }
    Segment &mine = *segment;
    const std::string &name = mine.name;
    /* The ring starts at `start`, a little before the indices wrap. */
    mine.put32(shm::header_offset::kTail, start);
    mine.put32(shm::header_offset::kHead, start);
    SegmentReader reader;
    check(reader.attach(mine.base, mine.size));
    shm::QueueWriter::OpenStatus opened;
    if (mine.writer == nullptr) {
        mine.writer = shm::QueueWriter::open(name, &opened);
    }
    check(mine.writer != nullptr);
    std::unique_ptr<shm::QueueWriter> &writer = mine.writer;

    std::deque<std::vector<uint8_t>> expected;
    bool damaged = false;
    std::vector<uint8_t> out(geometry.slotSize);
    uint8_t fill = 0;
    for (int step = 0; step < kScriptStepsMax && !in.empty(); ++step) {
        const uint8_t op = in.byte();
        switch (op % 8) {
        case 0: case 1: case 2: {  // append a message in one to three pieces
            if (writer == nullptr) {
                break;
            }
            const std::size_t length = in.byte() % (geometry.slotSize + 9);
            std::vector<uint8_t> message(length);
            for (uint8_t &b : message) {
                b = fill++;
            }
            const std::size_t cut1 = length / 3;
            const std::size_t cut2 = op % 8 == 2 ? length / 2 : cut1;
            const void *pieces[] = {message.data(), message.data() + cut1, message.data() + cut2};
            const std::size_t sizes[] = {cut1, cut2 - cut1, length - cut2};
            const auto sent = writer->send(pieces, sizes, 3, false, 0);
            if (length == 0 || length > geometry.slotSize) {
                check(sent == shm::QueueWriter::SendStatus::TooLarge);
            } else if (!damaged && expected.size() == geometry.slotCount) {
                check(sent == shm::QueueWriter::SendStatus::Full);
            } else if (!damaged) {
                check(sent == shm::QueueWriter::SendStatus::Sent);
                expected.push_back(std::move(message));
            }
            break;
        }
        case 3: case 4: {  // take one
            std::size_t length = 0;
            const auto result = reader.next(out.data(), out.size(), &length);
            if (damaged) {
                check(length <= geometry.slotSize);
                break;
            }
            if (expected.empty()) {
                check(result == SegmentReader::Result::Empty);
            } else {
                check(result == SegmentReader::Result::Message && length == expected.front().size() &&
                      std::memcmp(out.data(), expected.front().data(), length) == 0);
                expected.pop_front();
            }
            break;
        }
        case 5: {  // damage a header field or a slot's length
            const uint32_t value = in.word();
            const uint8_t which = in.byte();
            std::size_t offset = 0;
            switch (which % 7) {
            case 0: offset = shm::header_offset::kTail; break;
            case 1: offset = shm::header_offset::kHead; break;
            case 2: offset = shm::header_offset::kMagic; break;
            case 3: offset = shm::header_offset::kSlotCount; break;
            case 4: offset = shm::header_offset::kSlotSize; break;
            case 5: offset = shm::header_offset::kState; break;
            default:
                offset = shm::kSlotsOffset + (which / 7 % geometry.slotCount) * (shm::kSlotHeaderSize + geometry.slotSize);
                break;
            }
            mine.put32(offset, value);
            damaged = true;
            break;
        }
        case 6: {  // open the segment again as a writer, or attach a new reader
            if (op & 0x80) {
                SegmentReader again;
                const bool attached = again.attach(mine.base, mine.size);
                check(attached || damaged);
                if (attached) {
                    reader = again;
                }
            } else {
                auto again = shm::QueueWriter::open(name, &opened);
                check(again != nullptr || damaged);
                writer = std::move(again);
            }
            break;
        }
        default:  // the reader's wake-up calls, which must not block
            check(damaged || reader.hasData() == !expected.empty());
            reader.waitForData(0);
            if (op & 0x80) {
                reader.wake();
            }
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    if (data[0] % 2 == 0) {
        image(data + 1, size - 1);
    } else {
        script(data + 1, size - 1);
    }
    return 0;
}
