/* Bounds-checked reading and plain writing of the wire protocol's primitive encodings.
 *
 * The reader never reads past its end: a read that does not fit fails, leaves the reader in a
 * sticky failed state (every later read fails too, values come back zero) and the caller checks
 * ok() once at the end of a structure. */
#ifndef daduvoriraz_rtps_bytes_h
#define daduvoriraz_rtps_bytes_h

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "rtps/rtps_types.h"

namespace vox::rtps {

// Cursors that decode and encode primitive values in a byte order chosen at construction. The
// reader borrows its memory, and its reads all advance through skip(), the one place where bounds
// are checked and failure is recorded. The writer appends to a vector its caller owns, which must
// outlive it. Both align relative to their own start, so a reader made over a nested region counts
// padding from that region's first byte.
class ByteReader {
public:
    // Null data forces the size to 0, so a read of one or more bytes fails instead of
    // dereferencing null.
    ByteReader(const uint8_t *data, std::size_t size, bool littleEndian)
        : data_(data), size_(data != nullptr ? size : 0), little_(littleEndian)
    {
    }

    bool ok() const { return ok_; }
    std::size_t position() const { return pos_; }
    // Reports 0 after a failure, so loops and length checks based on it stop.
    std::size_t remaining() const { return ok_ ? size_ - pos_ : 0; }
    const uint8_t *current() const { return data_ + pos_; }
    bool littleEndian() const { return little_; }

    bool skip(std::size_t n)
    {
        // pos_ never exceeds size_, so the subtraction cannot wrap; testing pos_ + n instead could
        // overflow for a huge n taken from the input.
        if (!ok_ || n > size_ - pos_) {
            ok_ = false;
            return false;
        }
        pos_ += n;
        return true;
    }
    /* Aligns the position to a multiple of n from the start of this reader. */
    bool align(std::size_t n)
    {
        // n must not be 0. At position 6 with n = 4 the pad is 2; at position 8 the outer modulo
        // turns 4 into 0.
        const std::size_t pad = (n - pos_ % n) % n;
        return skip(pad);
    }
    const uint8_t *bytes(std::size_t n)
    {
        // Taken before skip() moves the position. The result points into the borrowed memory, so
        // it is valid only as long as that memory is.
        const uint8_t *p = data_ + pos_;
        return skip(n) ? p : nullptr;
    }
    bool copy(void *out, std::size_t n)
    {
        const uint8_t *p = bytes(n);
        if (p == nullptr) {
            // Leaves the output defined on failure; guidPrefix() relies on this to return zeros.
            std::memset(out, 0, n);
            return false;
        }
        std::memcpy(out, p, n);
        return true;
    }
    uint8_t u8()
    {
        const uint8_t *p = bytes(1);
        return p != nullptr ? p[0] : 0;
    }
    uint16_t u16()
    {
        const uint8_t *p = bytes(2);
        if (p == nullptr) {
            return 0;
        }
        return little_ ? static_cast<uint16_t>(p[0] | (p[1] << 8)) : static_cast<uint16_t>((p[0] << 8) | p[1]);
    }
    uint32_t u32()
    {
        const uint8_t *p = bytes(4);
        if (p == nullptr) {
            return 0;
        }
        if (little_) {
            // Each byte is widened to unsigned first, because a byte promoted to int and shifted
            // by 24 could reach the sign bit.
            return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
        }
        return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
    }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    /* Entity ids are octet arrays: their order does not depend on the endianness. */
    EntityId entityId()
    {
        const uint8_t *p = bytes(4);
        if (p == nullptr) {
            return {};
        }
        return EntityId{(uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]}};
    }
    SequenceNumber sequenceNumber()
    {
        // The high word comes first in either byte order; high 1 and low 2 combine to 0x100000002.
        const int32_t high = i32();
        const uint32_t low = u32();
        return static_cast<SequenceNumber>((static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | low);
    }
    GuidPrefix guidPrefix()
    {
        GuidPrefix prefix{};
        copy(prefix.data(), prefix.size());
        return prefix;
    }
    Time time()
    {
        Time t;
        t.seconds = i32();
        t.fraction = u32();
        return t;
    }

private:
    const uint8_t *data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    bool little_;
    bool ok_ = true;
};

class ByteWriter {
public:
    // Bytes already in the vector are excluded from size() and therefore from alignment.
    explicit ByteWriter(std::vector<uint8_t> *out, bool littleEndian = true)
        : out_(out), little_(littleEndian), origin_(out->size())
    {
    }

    bool littleEndian() const { return little_; }
    /* Bytes written since this writer was made. */
    std::size_t size() const { return out_->size() - origin_; }
    // Indexes here count from the start of the whole vector, not from this writer's origin.
    std::vector<uint8_t> &buffer() { return *out_; }

    void bytes(const void *data, std::size_t n)
    {
        // Lets an empty source pass a null pointer. A non-empty source must not lie inside the
        // output vector, since insert may reallocate it.
        if (n == 0) {
            return;
        }
        const auto *p = static_cast<const uint8_t *>(data);
        out_->insert(out_->end(), p, p + n);
    }
    void zeros(std::size_t n) { out_->insert(out_->end(), n, 0); }
    // After 5 bytes, align(4) adds 3 zeros; after 8 it adds none.
    void align(std::size_t n) { zeros((n - size() % n) % n); }
    void u8(uint8_t v) { out_->push_back(v); }
    void u16(uint16_t v)
    {
        if (little_) {
            u8(static_cast<uint8_t>(v));
            u8(static_cast<uint8_t>(v >> 8));
        } else {
            u8(static_cast<uint8_t>(v >> 8));
            u8(static_cast<uint8_t>(v));
        }
    }
    void u32(uint32_t v)
    {
        if (little_) {
            for (int i = 0; i < 4; ++i) {
                u8(static_cast<uint8_t>(v >> (8 * i)));
            }
        } else {
            for (int i = 3; i >= 0; --i) {
                u8(static_cast<uint8_t>(v >> (8 * i)));
            }
        }
    }
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void entityId(EntityId id)
    {
        // Highest byte first whatever little_ says, mirroring the reader.
        u8(static_cast<uint8_t>(id.value >> 24));
        u8(static_cast<uint8_t>(id.value >> 16));
        u8(static_cast<uint8_t>(id.value >> 8));
        u8(static_cast<uint8_t>(id.value));
    }
    void sequenceNumber(SequenceNumber sn)
    {
        i32(static_cast<int32_t>(static_cast<uint64_t>(sn) >> 32));
        u32(static_cast<uint32_t>(sn));
    }
    void guidPrefix(const GuidPrefix &prefix) { bytes(prefix.data(), prefix.size()); }
    void time(const Time &t)
    {
        i32(t.seconds);
        u32(t.fraction);
    }
private:
    std::vector<uint8_t> *out_;
    bool little_;
    std::size_t origin_;
};

}  // namespace vox::rtps

#endif
