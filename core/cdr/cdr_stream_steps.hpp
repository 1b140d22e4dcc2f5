/* The stream's own bounds and alignment steps, inline, for the stream's calls and for code that
 * reads or writes a stream's fields directly (a type plug-in's fast path): one definition of what
 * room is left, how a failed step marks the stream and how padding is placed. */
#ifndef daduvoriraz_cdr_stream_steps_hpp
#define daduvoriraz_cdr_stream_steps_hpp

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cdr/cdr_stream.h"

namespace vox::cdr {

/* Bytes left between the position and the end of the buffer (0 when the position is out of range). */
inline uint32_t streamRoom(const VOXCdrStream *s)
{
    if (s->_currentPosition < s->_buffer) {
        return 0;
    }
    const size_t used = static_cast<size_t>(s->_currentPosition - s->_buffer);
    return used >= s->_bufferLength ? 0 : s->_bufferLength - static_cast<uint32_t>(used);
}

/* Marks the stream failed; false, for the caller to return. */
inline bool streamFail(VOXCdrStream *s)
{
    s->_status = 1;
    return false;
}

/* Moves the position to the next multiple of `alignment` from the alignment origin (zeroing the
 * padding when writing); false, with the stream failed, when the padding is past the end. */
inline bool streamAlign(VOXCdrStream *s, uint32_t alignment, bool zeroFill)
{
    if (alignment <= 1) {
        return true;
    }
    const size_t offset = static_cast<size_t>(s->_currentPosition - s->_relativeBuffer);
    const size_t pad = (alignment - (offset % alignment)) % alignment;
    if (pad == 0) {
        return true;
    }
    if (pad > streamRoom(s)) {
        return streamFail(s);
    }
    if (zeroFill) {
        std::memset(s->_currentPosition, 0, pad);
    }
    s->_currentPosition += pad;
    return true;
}

/* Whether an identifier is one of the encapsulations a stream knows (0-3 and 6-11). */
inline bool streamValidEncapsulation(uint16_t kind)
{
    return kind <= VOX_CDR_ENCAPSULATION_ID_PL_CDR_LE ||
           (kind >= VOX_CDR_ENCAPSULATION_ID_CDR2_BE && kind <= VOX_CDR_ENCAPSULATION_ID_PL_CDR2_LE);
}

/* A valid encapsulation's kind, byte order, swap flag and XCDR version on the stream. */
inline void streamApplyEncapsulation(VOXCdrStream *s, uint16_t kind)
{
    s->_encapsulationKind = kind;
    s->_endian = (kind & 1u) != 0 ? VOX_CDR_LITTLE_ENDIAN : VOX_CDR_BIG_ENDIAN;
    s->_needByteSwap = s->_endian != VOX_CDR_NATIVE_ENDIAN;
    s->_xcdrVersion = kind >= VOX_CDR_ENCAPSULATION_ID_CDR2_BE ? 2 : 1;
}

/* Writes the encapsulation header (identifier and options, each most significant octet first),
 * sets the stream's kind, byte order and version from the identifier and puts the alignment origin
 * after the header. False, with the stream failed, for an unknown identifier or too little room. */
inline bool streamPutEncapsulation(VOXCdrStream *s, uint16_t kind, uint16_t options)
{
    if (!streamValidEncapsulation(kind) || streamRoom(s) < VOX_CDR_ENCAPSULATION_HEADER_SIZE) {
        return streamFail(s);
    }
    unsigned char *p = reinterpret_cast<unsigned char *>(s->_currentPosition);
    p[0] = static_cast<unsigned char>(kind >> 8);
    p[1] = static_cast<unsigned char>(kind);
    p[2] = static_cast<unsigned char>(options >> 8);
    p[3] = static_cast<unsigned char>(options);
    s->_currentPosition += VOX_CDR_ENCAPSULATION_HEADER_SIZE;
    streamApplyEncapsulation(s, kind);
    s->_encapsulationOptions = options;
    s->_relativeBuffer = s->_currentPosition;
    return true;
}

}  // namespace vox::cdr

#endif
