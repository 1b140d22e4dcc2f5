/* Bounded reading of framed members, shared by the interpreter and the sample printer. */
#ifndef daduvoriraz_cdr_stream_walk_hpp
#define daduvoriraz_cdr_stream_walk_hpp

#include <cstddef>
#include <cstdint>

#include "cdr/cdr_stream.h"

namespace voxcdr {

// Cuts a stream's length to `end` (a position inside its current bounds) for the lifetime of the
// object; `active` is false, and nothing is cut, when `end` lies outside them.
struct StreamBounds {
    VOXCdrStream *s;
    uint32_t savedLength;
    bool active = false;

    StreamBounds(VOXCdrStream *stream, const char *end) : s(stream), savedLength(stream->_bufferLength)
    {
        size_t length = static_cast<size_t>(end - s->_buffer);
        if (length <= s->_bufferLength) {
            s->_bufferLength = static_cast<uint32_t>(length);
            active = true;
        }
    }
    ~StreamBounds() { s->_bufferLength = savedLength; }
    StreamBounds(const StreamBounds &) = delete;
    StreamBounds &operator=(const StreamBounds &) = delete;
};

// Walks the members of a mutable aggregate: in XCDR2 the EMHEADER-framed members up to `end` (the
// DHEADER's end), in XCDR1 a parameter list up to its end marker. Each member's id and
// must-understand flag go to `onMember(id, mustUnderstand)` with the stream bounded to the
// member's data; a member whose length reaches past its enclosing bounds fails the walk.
template <typename OnMember>
bool walkMutableMembers(VOXCdrStream *s, const char *end, OnMember &&onMember)
{
    if (s->_xcdrVersion == 2) {
        StreamBounds body(s, end);
        if (!body.active) {
            return false;
        }
        while (VOXCdrStream_getRemainder(s) > 0) {
            uint32_t id = 0;
            uint32_t length = 0;
            VOXBoolean mustUnderstand = VOX_FALSE;
            if (!VOXXCdrStream_deserializeEMHeader(s, &id, &mustUnderstand, &length)) {
                return false;
            }
            const char *memberEnd = s->_currentPosition + length;
            {
                StreamBounds bounds(s, memberEnd);
                if (!bounds.active || !onMember(id, mustUnderstand != 0)) {
                    return false;
                }
            }
            s->_currentPosition = const_cast<char *>(memberEnd);
        }
        return true;
    }
    for (;;) {
        uint32_t id = 0;
        uint32_t length = 0;
        VOXCdrStreamParameterState state {};
        VOXBoolean mustUnderstand = VOX_FALSE;
        if (!VOXCdrStream_deserializeParameterHeader(s, &id, &length, &state, &mustUnderstand)) {
            return false;
        }
        if (id == VOX_CDR_PID_LIST_END) {
            s->_relativeBuffer = state._savedOrigin;
            return true;
        }
        if (id != VOX_CDR_PID_IGNORE) {
            StreamBounds bounds(s, state._dataStart + length);
            if (!bounds.active || !onMember(id, mustUnderstand != 0)) {
                return false;
            }
        }
        if (!VOXCdrStream_moveToNextParameterHeader(s, &state, length)) {
            return false;
        }
    }
}

}  // namespace voxcdr

#endif
