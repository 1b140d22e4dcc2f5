/* XCDR2 pieces the discovery codecs share (type information, type lookup): delimited regions
 * (DHEADER) and the members of mutable structures (EMHEADER1). Internal to discovery (core/rtps/discovery). */
#ifndef daduvoriraz_disc_xcdr2_h
#define daduvoriraz_disc_xcdr2_h

#include <cstddef>
#include <cstdint>
#include <vector>

#include "rtps/rtps_bytes.h"

namespace vox::disc::xcdr2 {

/* EMHEADER1: must-understand flag, length code (bits 28-30) and member id. */
constexpr uint32_t kMustUnderstand = 0x80000000u;
constexpr uint32_t kIdMask = 0x0fffffffu;
/* Length code: a NEXTINT after the header gives the member's size. */
constexpr uint32_t kLengthCodeNextInt = 4;

/* The region of a delimited (DHEADER) value: a reader over its bytes; the outer reader moves past. */
inline bool openDelimited(rtps::ByteReader &r, rtps::ByteReader *inner)
{
    r.align(4);
    const uint32_t size = r.u32();
    if (!r.ok() || size > r.remaining()) {
        return false;
    }
    *inner = rtps::ByteReader(r.bytes(size), size, r.littleEndian());
    return true;
}

/* Reserves a DHEADER; endDelimited patches it with the size of what followed. */
inline std::size_t beginDelimited(rtps::ByteWriter &w)
{
    w.align(4);
    const std::size_t at = w.buffer().size();
    w.u32(0);
    return at;
}

inline void endDelimited(rtps::ByteWriter &w, std::size_t at)
{
    std::vector<uint8_t> &out = w.buffer();
    const uint32_t size = static_cast<uint32_t>(out.size() - at - 4);
    for (int i = 0; i < 4; ++i) {
        out[at + static_cast<std::size_t>(i)] =
            static_cast<uint8_t>(w.littleEndian() ? size >> (8 * i) : size >> (24 - 8 * i));
    }
}

/* Walks the members of a mutable body: f(id, mustUnderstand, member reader) returns false to
 * refuse. An unknown member (f is told) is skipped unless it must be understood. */
template <typename F>
bool readMembers(rtps::ByteReader &body, F &&f)
{
    while (body.ok() && body.remaining() > 0) {
        body.align(4);
        if (body.ok() && body.remaining() == 0) {
            break;  // padding after the last member
        }
        const uint32_t header = body.u32();
        if (!body.ok()) {
            return false;
        }
        const uint32_t lengthCode = (header >> 28) & 7;
        uint64_t length = 0;
        if (lengthCode < 4) {
            length = uint64_t{1} << lengthCode;
        } else if (lengthCode == kLengthCodeNextInt) {
            length = body.u32();
        } else {
            /* The NEXTINT is the member's own first word (its DHEADER or length). */
            rtps::ByteReader peek(body.current(), body.remaining(), body.littleEndian());
            const uint64_t n = peek.u32();
            if (!peek.ok()) {
                return false;
            }
            length = 4 + n * (lengthCode == 5 ? 1 : lengthCode == 6 ? 4 : 8);
        }
        if (!body.ok() || length > body.remaining()) {
            return false;
        }
        rtps::ByteReader member(body.bytes(static_cast<std::size_t>(length)), static_cast<std::size_t>(length),
                                body.littleEndian());
        if (!f(header & kIdMask, (header & kMustUnderstand) != 0, member)) {
            return false;
        }
    }
    return body.ok();
}

}  // namespace vox::disc::xcdr2

#endif
