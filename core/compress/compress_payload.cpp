/* Compression of serialized samples with zlib, bzip2 and LZ4 (compress_payload.h). */
#include "compress/compress_payload.h"

#include <algorithm>
#include <climits>
#include <new>

#include <bzlib.h>
#include <lz4.h>
#include <lz4hc.h>
#include <zlib.h>

namespace vox::compress {

namespace {

bool knownAlgorithm(uint32_t id)
{
    return id == kZlib || id == kBzip2 || id == kLz4;
}

/* Each algorithm writes at most `capacity` octets to `out` and gives how many it wrote, or 0 when
 * the result does not fit (is no smaller than the original) or the algorithm failed. */
std::size_t deflateZlib(const uint8_t *in, std::size_t size, uint8_t *out, std::size_t capacity, uint32_t level)
{
    uLongf written = static_cast<uLongf>(capacity);
    // zlib's levels 1 to 9 (its level 0 stores without compressing).
    const int effort = static_cast<int>(std::clamp<uint32_t>(level, 1, 9));
    return compress2(out, &written, in, static_cast<uLong>(size), effort) == Z_OK ? written : 0;
}

std::size_t deflateBzip2(const uint8_t *in, std::size_t size, uint8_t *out, std::size_t capacity, uint32_t level)
{
    unsigned int written = static_cast<unsigned int>(capacity);
    // The block size (in 100 kB) is bzip2's effort: 1 to 9.
    const int blocks = static_cast<int>(std::clamp<uint32_t>(level, 1, 9));
    return BZ2_bzBuffToBuffCompress(reinterpret_cast<char *>(out), &written,
                                    const_cast<char *>(reinterpret_cast<const char *>(in)),
                                    static_cast<unsigned int>(size), blocks, 0, 0) == BZ_OK
                   ? written
                   : 0;
}

std::size_t deflateLz4(const uint8_t *in, std::size_t size, uint8_t *out, std::size_t capacity, uint32_t level)
{
    const char *source = reinterpret_cast<const char *>(in);
    char *target = reinterpret_cast<char *>(out);
    const int length = static_cast<int>(size);
    const int room = static_cast<int>(capacity);
    // Levels 0 to 2: the fast coder (less acceleration for more effort); 3 to 10: the
    // high-compression coder at its levels 5 to 12.
    const int written = level <= 2 ? LZ4_compress_fast(source, target, length, room, static_cast<int>(3 - level))
                                   : LZ4_compress_HC(source, target, length, room, static_cast<int>(level) + 2);
    return written > 0 ? static_cast<std::size_t>(written) : 0;
}

void putLength(uint8_t *at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value >> 24);
    at[1] = static_cast<uint8_t>(value >> 16);
    at[2] = static_cast<uint8_t>(value >> 8);
    at[3] = static_cast<uint8_t>(value);
}

/* Room for a streamed restore: first what the stream is likely to give, then doubled as the
 * stream fills it, up to the stated length and one octet more (which tells a stream that goes on
 * past the stated length from one that ends there). */
std::size_t firstRoom(std::size_t compressed, std::size_t original)
{
    constexpr std::size_t kFirstRoomMin = 64 * 1024;
    return std::min(original + 1, std::max(kFirstRoomMin, compressed * 4));
}

void grow(std::vector<uint8_t> *out, std::size_t original)
{
    out->resize(std::min(original + 1, out->size() * 2));
}

RestoreResult inflateZlib(const uint8_t *in, std::size_t size, std::size_t original, std::vector<uint8_t> *out)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return RestoreResult::OutOfMemory;
    }
    RestoreResult result = RestoreResult::Malformed;
    try {
        out->resize(firstRoom(size, original));
        stream.next_in = const_cast<Bytef *>(in);
        stream.avail_in = static_cast<uInt>(size);
        for (;;) {
            stream.next_out = out->data() + stream.total_out;
            stream.avail_out = static_cast<uInt>(out->size() - stream.total_out);
            const int status = inflate(&stream, Z_FINISH);
            if (status == Z_STREAM_END) {
                if (stream.total_out == original && stream.avail_in == 0) {
                    result = RestoreResult::Restored;
                }
                break;
            }
            const bool full = stream.avail_out == 0;
            if ((status != Z_OK && status != Z_BUF_ERROR) || !full || out->size() > original) {
                break;  // corrupt, cut short, or longer than stated
            }
            grow(out, original);
        }
    } catch (const std::bad_alloc &) {
        result = RestoreResult::OutOfMemory;
    }
    inflateEnd(&stream);
    return result;
}

RestoreResult inflateBzip2(const uint8_t *in, std::size_t size, std::size_t original, std::vector<uint8_t> *out)
{
    bz_stream stream{};
    if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK) {
        return RestoreResult::OutOfMemory;
    }
    RestoreResult result = RestoreResult::Malformed;
    std::size_t produced = 0;
    try {
        out->resize(firstRoom(size, original));
        stream.next_in = const_cast<char *>(reinterpret_cast<const char *>(in));
        stream.avail_in = static_cast<unsigned int>(size);
        for (;;) {
            stream.next_out = reinterpret_cast<char *>(out->data() + produced);
            stream.avail_out = static_cast<unsigned int>(out->size() - produced);
            const unsigned int room = stream.avail_out;
            const unsigned int input = stream.avail_in;
            const int status = BZ2_bzDecompress(&stream);
            produced += room - stream.avail_out;
            if (status == BZ_OK && stream.avail_out == room && stream.avail_in == input) {
                break;  // no progress: the stream stops before its end
            }
            if (status == BZ_STREAM_END) {
                if (produced == original && stream.avail_in == 0) {
                    result = RestoreResult::Restored;
                }
                break;
            }
            if (status != BZ_OK) {
                break;
            }
            if (stream.avail_out != 0) {
                if (stream.avail_in == 0) {
                    break;  // the stream stops before its end
                }
                continue;
            }
            if (out->size() > original) {
                break;  // longer than stated
            }
            grow(out, original);
        }
    } catch (const std::bad_alloc &) {
        result = RestoreResult::OutOfMemory;
    }
    BZ2_bzDecompressEnd(&stream);
    return result;
}

RestoreResult inflateLz4(const uint8_t *in, std::size_t size, std::size_t original, std::vector<uint8_t> *out)
{
    // An LZ4 block cannot expand more than 255 times (plus a few octets): a larger stated length
    // is a lie, refused before the buffer is made.
    constexpr std::size_t kMostExpansion = 255;
    if (size > static_cast<std::size_t>(INT_MAX) || original > static_cast<std::size_t>(INT_MAX) ||
        original > size * kMostExpansion + 16) {
        return RestoreResult::Malformed;
    }
    try {
        out->resize(original);
    } catch (const std::bad_alloc &) {
        return RestoreResult::OutOfMemory;
    }
    const int written = LZ4_decompress_safe(reinterpret_cast<const char *>(in), reinterpret_cast<char *>(out->data()),
                                            static_cast<int>(size), static_cast<int>(original));
    return written >= 0 && static_cast<std::size_t>(written) == original ? RestoreResult::Restored
                                                                         : RestoreResult::Malformed;
}

}  // namespace

bool isCompressed(const uint8_t *payload, std::size_t size)
{
    return payload != nullptr && size >= 2 && payload[0] == kMarker;
}

bool compress(const WriterSettings &settings, std::vector<uint8_t> *payload)
{
    if (payload == nullptr || !knownAlgorithm(settings.algorithm) || settings.threshold < 0 ||
        payload->size() <= static_cast<std::size_t>(settings.threshold) || payload->size() <= kHeaderSize + 1 ||
        payload->size() > static_cast<std::size_t>(INT_MAX)) {
        return false;
    }
    const std::size_t size = payload->size();
    std::vector<uint8_t> out;
    try {
        // Room for a result one octet smaller than the original at most: a larger one is not sent.
        out.resize(size - 1);
    } catch (const std::bad_alloc &) {
        return false;
    }
    const std::size_t capacity = size - 1 - kHeaderSize;
    std::size_t written = 0;
    switch (settings.algorithm) {
    case kZlib:
        written = deflateZlib(payload->data(), size, out.data() + kHeaderSize, capacity, settings.level);
        break;
    case kBzip2:
        written = deflateBzip2(payload->data(), size, out.data() + kHeaderSize, capacity, settings.level);
        break;
    default:
        written = deflateLz4(payload->data(), size, out.data() + kHeaderSize, capacity, settings.level);
        break;
    }
    if (written == 0) {
        return false;
    }
    out[0] = kMarker;
    out[1] = static_cast<uint8_t>(settings.algorithm);
    out[2] = 0;
    out[3] = 0;
    putLength(out.data() + 4, static_cast<uint32_t>(size));
    out.resize(kHeaderSize + written);
    payload->swap(out);
    return true;
}

RestoreResult restore(const uint8_t *payload, std::size_t size, uint32_t accepted, std::size_t limit,
                      std::vector<uint8_t> *out)
{
    if (out == nullptr) {
        return RestoreResult::Malformed;
    }
    out->clear();
    if (payload == nullptr || size <= kHeaderSize || payload[0] != kMarker || !knownAlgorithm(payload[1])) {
        return RestoreResult::Malformed;
    }
    const uint32_t algorithm = payload[1];
    if ((accepted & algorithm) == 0) {
        return RestoreResult::NotAccepted;
    }
    const std::size_t original = (static_cast<std::size_t>(payload[4]) << 24) |
                                 (static_cast<std::size_t>(payload[5]) << 16) |
                                 (static_cast<std::size_t>(payload[6]) << 8) | payload[7];
    // The original holds at least an encapsulation header.
    if (original < 4 || original > std::min(limit, kMaxRestoredSize)) {
        return RestoreResult::Malformed;
    }
    const uint8_t *stream = payload + kHeaderSize;
    const std::size_t length = size - kHeaderSize;
    RestoreResult result = RestoreResult::Malformed;
    switch (algorithm) {
    case kZlib:
        result = inflateZlib(stream, length, original, out);
        break;
    case kBzip2:
        result = inflateBzip2(stream, length, original, out);
        break;
    default:
        result = inflateLz4(stream, length, original, out);
        break;
    }
    if (result == RestoreResult::Restored) {
        out->resize(original);
    } else {
        out->clear();
    }
    return result;
}

}  // namespace vox::compress
