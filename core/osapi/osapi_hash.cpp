/* MD5 as RFC 1321 describes it: 64-byte blocks, four rounds of sixteen steps, little-endian. */
#include "osapi/osapi_hash.h"

#include <cstring>

namespace {

class Md5 {
public:
    void update(const unsigned char *data, size_t length)
    {
        size_t used = static_cast<size_t>(bytes_ % 64);
        bytes_ += length;
        if (used != 0) {
            const size_t take = length < 64 - used ? length : 64 - used;
            std::memcpy(block_ + used, data, take);
            data += take;
            length -= take;
            used += take;
            if (used < 64) {
                return;
            }
            transform(block_);
        }
        for (; length >= 64; data += 64, length -= 64) {
            transform(data);
        }
        std::memcpy(block_, data, length);
    }

    void finish(unsigned char *digest)
    {
        const uint64_t bits = bytes_ * 8;
        static const unsigned char padding[64] = {0x80};
        const size_t used = static_cast<size_t>(bytes_ % 64);
        update(padding, used < 56 ? 56 - used : 120 - used);
        unsigned char length[8];
        for (int i = 0; i < 8; ++i) {
            length[i] = static_cast<unsigned char>(bits >> (8 * i));
        }
        update(length, 8);
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) {
                digest[4 * i + j] = static_cast<unsigned char>(state_[i] >> (8 * j));
            }
        }
    }

private:
    static uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

    void transform(const unsigned char *block)
    {
        static const uint32_t k[64] = {
            0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
            0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
            0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
            0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
            0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
            0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
            0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
            0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
        static const int shift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                      5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                      4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                      6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
        uint32_t m[16];
        for (int i = 0; i < 16; ++i) {
            m[i] = static_cast<uint32_t>(block[4 * i]) | (static_cast<uint32_t>(block[4 * i + 1]) << 8) |
                   (static_cast<uint32_t>(block[4 * i + 2]) << 16) | (static_cast<uint32_t>(block[4 * i + 3]) << 24);
        }
        uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
        for (int i = 0; i < 64; ++i) {
            uint32_t f;
            int g;
            if (i < 16) {
                f = (b & c) | (~b & d);
                g = i;
            } else if (i < 32) {
                f = (d & b) | (~d & c);
                g = (5 * i + 1) % 16;
            } else if (i < 48) {
                f = b ^ c ^ d;
                g = (3 * i + 5) % 16;
            } else {
                f = c ^ (b | ~d);
                g = (7 * i) % 16;
            }
            const uint32_t next = b + rotl(a + f + k[i] + m[g], shift[i]);
            a = d;
            d = c;
            c = b;
            b = next;
        }
        state_[0] += a;
        state_[1] += b;
        state_[2] += c;
        state_[3] += d;
    }

    uint32_t state_[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    uint64_t bytes_ = 0;
    unsigned char block_[64] = {};
};

}  // namespace

extern "C" {

VOXDllExport VOXBoolean VOXOsapiHash_computeMd5(const void *buffer, size_t length, unsigned char *digest)
{
    const VOXOsapiHashPiece piece{buffer, length};
    return VOXOsapiHash_computeScatterMd5(&piece, 1, digest);
}

VOXDllExport VOXBoolean VOXOsapiHash_computeScatterMd5(const struct VOXOsapiHashPiece *pieces, size_t count,
                                                       unsigned char *digest)
{
    if (digest == nullptr || (pieces == nullptr && count != 0)) {
        return VOX_FALSE;
    }
    for (size_t i = 0; i < count; ++i) {
        if (pieces[i].data == nullptr && pieces[i].length != 0) {
            return VOX_FALSE;
        }
    }
    Md5 md5;
    for (size_t i = 0; i < count; ++i) {
        if (pieces[i].length != 0) {
            md5.update(static_cast<const unsigned char *>(pieces[i].data), pieces[i].length);
        }
    }
    md5.finish(digest);
    return VOX_TRUE;
}

}  // extern "C"
