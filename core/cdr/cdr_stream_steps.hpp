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

}  // namespace vox::cdr

#endif
