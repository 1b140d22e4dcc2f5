/* Compression of serialized samples.
 *
 * A writer whose compression settings name an algorithm replaces a sample's serialized payload
 * by its compressed form when the payload is larger than the writer's threshold and the
 * compressed form is smaller; a reader turns such a payload back into the original before it
 * decodes it. A compressed payload keeps the four-octet header shape of a serialized payload:
 *
 *   octets 0-1  0x7C, then the algorithm's id (1 zlib, 2 bzip2, 4 LZ4)
 *   octets 2-3  0 (options)
 *   octets 4-7  length of the original payload, big-endian
 *   octets 8-   the algorithm's stream of the whole original payload (its header included)
 *
 * No other encapsulation starts with 0x7C, so an endpoint that does not know the form refuses
 * it as an unknown encapsulation; discovery only pairs a compressing writer with readers that
 * announced the writer's algorithm. */
#ifndef daduvoriraz_compress_payload_h
#define daduvoriraz_compress_payload_h

#include <cstddef>
#include <cstdint>
#include <vector>

#include "osapi/osapi_dll.h"

namespace vox::compress {

/* Algorithm ids (one bit each, so that a reader's set of them is a mask). */
constexpr uint32_t kZlib = 1;
constexpr uint32_t kBzip2 = 2;
constexpr uint32_t kLz4 = 4;
constexpr uint32_t kAll = kZlib | kBzip2 | kLz4;

/* The first octet of a compressed payload and the length of its header. */
constexpr uint8_t kMarker = 0x7C;
constexpr std::size_t kHeaderSize = 8;

/* Largest original payload a reader restores when its type sets no lower bound (the largest
 * sample the engine reassembles from fragments). */
constexpr std::size_t kMaxRestoredSize = 64u << 20;

/* A writer's settings: one algorithm id (0: none), the effort from 0 (fastest) to 10 (smallest),
 * and the size a payload must exceed to be compressed (negative: none is). */
struct WriterSettings {
    uint32_t algorithm = 0;
    uint32_t level = 10;
    int32_t threshold = 8192;
};

/* Whether a payload is in the compressed form (any algorithm id, known or not). */
VOXDllExport bool isCompressed(const uint8_t *payload, std::size_t size);

/* Replaces *payload by its compressed form when the settings name one known algorithm, the
 * payload is larger than the threshold and the compressed form is smaller. True when replaced;
 * false leaves *payload as it was (also when the algorithm fails or memory runs out). */
VOXDllExport bool compress(const WriterSettings &settings, std::vector<uint8_t> *payload);

enum class RestoreResult {
    Restored,
    /* The algorithm is not one of `accepted`. */
    NotAccepted,
    /* The header is short, the original length is 0 or above the limit, or the stream does not
     * give exactly the original length. */
    Malformed,
    OutOfMemory,
};

/* Restores the original payload of a compressed one into *out (empty unless Restored). `limit`
 * bounds the original length (and so what is allocated, which grows with what the stream gives,
 * never beyond the length the header states). */
VOXDllExport RestoreResult restore(const uint8_t *payload, std::size_t size, uint32_t accepted, std::size_t limit,
                                   std::vector<uint8_t> *out);

}  // namespace vox::compress

#endif
