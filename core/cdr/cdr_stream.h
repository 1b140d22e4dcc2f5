/* CDR streams of the core: the XCDR1 and XCDR2 encodings of OMG DDS-XTypes 1.3, in both byte orders.
 *
 * A stream works over a caller's buffer: `_buffer` is its start, `_bufferLength` its length,
 * `_currentPosition` the next byte to read or write and `_relativeBuffer` the origin that alignment is
 * counted from (the byte after the encapsulation header, or the start of a parameter's data).
 * VOXCdrStream_init gives a blank stream; callers then set start, origin, position and length
 * directly (VOXCdrStream_set does the same in one call).
 *
 * Every read checks that the bytes it needs lie between the position and the end of the buffer: a
 * truncated buffer or a length field that claims more than the buffer holds fails the call and
 * leaves no allocation behind. Calls return non-zero (VOX_TRUE) on success. After a failure the
 * position is unspecified; callers that want to retry save and restore the position themselves.
 *
 * Alignment: XCDR1 aligns each primitive on its size (8 at most); XCDR2 aligns on its size but at
 * most on 4. Both count from `_relativeBuffer`. */
#ifndef daduvoriraz_cdr_stream_h
#define daduvoriraz_cdr_stream_h

#include <string.h>

#include "osapi/osapi_types.h"

/* Encapsulation identifiers (first two octets of the encapsulation header, most significant first). */
#define VOX_CDR_ENCAPSULATION_ID_CDR_BE       0
#define VOX_CDR_ENCAPSULATION_ID_CDR_LE       1
#define VOX_CDR_ENCAPSULATION_ID_PL_CDR_BE    2
#define VOX_CDR_ENCAPSULATION_ID_PL_CDR_LE    3
#define VOX_CDR_ENCAPSULATION_ID_CDR2_BE      6
#define VOX_CDR_ENCAPSULATION_ID_CDR2_LE      7
#define VOX_CDR_ENCAPSULATION_ID_D_CDR2_BE    8
#define VOX_CDR_ENCAPSULATION_ID_D_CDR2_LE    9
#define VOX_CDR_ENCAPSULATION_ID_PL_CDR2_BE   10
#define VOX_CDR_ENCAPSULATION_ID_PL_CDR2_LE   11
#define VOX_CDR_ENCAPSULATION_HEADER_SIZE     4

/* Byte orders (`_endian`). */
#define VOX_CDR_BIG_ENDIAN    0
#define VOX_CDR_LITTLE_ENDIAN 1
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
#define VOX_CDR_NATIVE_ENDIAN VOX_CDR_BIG_ENDIAN
#else
#define VOX_CDR_NATIVE_ENDIAN VOX_CDR_LITTLE_ENDIAN
#endif

/* Primitive element kinds of the array, sequence and skip operations (the 16-bit codes the type
 * system converts its kinds to). */
#define VOX_CDR_CHAR_TYPE       0
#define VOX_CDR_WCHAR_TYPE      1
#define VOX_CDR_OCTET_TYPE      2
#define VOX_CDR_SHORT_TYPE      3
#define VOX_CDR_UNSIGNED_SHORT_TYPE 4
#define VOX_CDR_LONG_TYPE       5
#define VOX_CDR_UNSIGNED_LONG_TYPE 6
#define VOX_CDR_LONG_LONG_TYPE  7
#define VOX_CDR_UNSIGNED_LONG_LONG_TYPE 8
#define VOX_CDR_FLOAT_TYPE      9
#define VOX_CDR_DOUBLE_TYPE     10
#define VOX_CDR_LONG_DOUBLE_TYPE 11
#define VOX_CDR_BOOLEAN_TYPE    12
#define VOX_CDR_ENUM_TYPE       13
#define VOX_CDR_PRIMITIVE_TYPE_COUNT 14

/* Parameter ids of XCDR1 parameter lists (PL_CDR) with a special meaning. */
#define VOX_CDR_PID_EXTENDED   0x3F01
#define VOX_CDR_PID_LIST_END   0x3F02
#define VOX_CDR_PID_IGNORE     0x3F03
#define VOX_CDR_PID_FLAG_IMPL_EXTENSION 0x8000
#define VOX_CDR_PID_FLAG_MUST_UNDERSTAND 0x4000
#define VOX_CDR_PID_ID_MASK    0x3FFF

/* XCDR2 member header (EMHEADER1): must-understand flag, length code (3 bits), member id (28 bits). */
#define VOX_XCDR_EMHEADER_MUST_UNDERSTAND 0x80000000u
#define VOX_XCDR_EMHEADER_ID_MASK 0x0FFFFFFFu
#define VOX_XCDR_EMHEADER_LC_SHIFT 28

struct VOXCdrStream {
    char *_buffer;                  /* 0: first byte of the buffer */
    char *_relativeBuffer;          /* 8: alignment origin */
    char *_savedRelativeBuffer;     /* 16: origin saved while a nested origin is in force */
    uint32_t _bufferLength;         /* 24: bytes from _buffer that may be read or written */
    uint32_t _reserved28;
    char *_currentPosition;         /* 32: next byte */
    int32_t _needByteSwap;          /* 40: non-zero when the stream's order is not the host's */
    int32_t _endian;                /* 44: VOX_CDR_BIG_ENDIAN or VOX_CDR_LITTLE_ENDIAN */
    uint16_t _encapsulationKind;    /* 48: encapsulation id in force */
    uint16_t _encapsulationOptions; /* 50: options word of the encapsulation header */
    int32_t _xcdrVersion;           /* 52: 1 or 2, from the encapsulation kind */
    uint32_t _unassignable;         /* 56: set by readers that met a sample they cannot assign */
    uint32_t _status;               /* 60: non-zero after a failed operation (cleared by callers) */
    uint32_t _options;              /* 64: reserved option bits */
    uint32_t _reserved68;
    uint64_t _userData;             /* 72: free for the owner of the stream */
    uint32_t _reserved80;
    uint32_t _reserved84;
    uint32_t _reserved88;
    uint32_t _reserved92;
};

/* Position information saved by the parameter-list and member-header readers. */
struct VOXCdrStreamParameterState {
    char *_dataStart;       /* first byte of the parameter's data */
    char *_savedOrigin;     /* alignment origin before the parameter */
    uint32_t _length;       /* data length */
};

/* Stream bounds saved by VOXXCdrStream_deserializeDHeader. */
struct VOXCdrStreamSavedBounds {
    char *_buffer;
    uint32_t _bufferLength;
};

/* Element callback of the non-primitive array and sequence readers. */
typedef VOXBoolean (*VOXCdrStreamDeserializeElementFunction)(
        void *param, void *element, struct VOXCdrStream *stream);

VOX_EXTERN_C_BEGIN

/* Blank stream: every field 0, host byte order, XCDR1, encapsulation kind of the host order. */
VOXDllExport void VOXCdrStream_init(struct VOXCdrStream *self);
/* Points a blank stream at a buffer: start, origin and position at `buffer`, length `length`. */
VOXDllExport void VOXCdrStream_set(struct VOXCdrStream *self, char *buffer, uint32_t length);
VOXDllExport void VOXCdrStream_resetPosition(struct VOXCdrStream *self);
/* Sets the byte order (VOX_CDR_BIG_ENDIAN / VOX_CDR_LITTLE_ENDIAN) and the swap flag. */
VOXDllExport void VOXCdrStream_setEndian(struct VOXCdrStream *self, int32_t endian);
/* Sets the encapsulation kind and, from it, the byte order and the XCDR version. FALSE for an
 * identifier that is not one of 0-3 and 6-11 (the stream is then unchanged). */
VOXDllExport VOXBoolean VOXCdrStream_setEncapsulationKind(struct VOXCdrStream *self, uint16_t kind);
/* Host byte order. */
VOXDllExport int32_t VOXCdrStream_getNativeEndian(void);

VOXDllExport uint32_t VOXCdrStream_getCurrentPositionOffset(const struct VOXCdrStream *self);
VOXDllExport uint32_t VOXCdrStream_getRemainder(const struct VOXCdrStream *self);
/* Moves the position to an offset from the buffer start (at most the length). */
VOXDllExport VOXBoolean VOXCdrStream_setCurrentPositionOffset(struct VOXCdrStream *self, uint32_t offset);
/* Sets the alignment origin to the current position. */
VOXDllExport void VOXCdrStream_resetAlignment(struct VOXCdrStream *self);

/* Moves the position to the next multiple of `alignment` (1, 2, 4 or 8) past the origin. When
 * writing the padding is zero-filled by the serializers; align itself only moves. */
VOXDllExport VOXBoolean VOXCdrStream_align(struct VOXCdrStream *self, uint32_t alignment);
/* Alignment of a primitive kind in this stream's XCDR version. */
VOXDllExport uint32_t VOXCdrStream_getPrimitiveAlignment(const struct VOXCdrStream *self, int kind);
/* Serialized size of a primitive kind (0 for an unknown kind). */
VOXDllExport uint32_t VOXCdrStream_getPrimitiveSize(int kind);

/* Primitives. */
VOXDllExport VOXBoolean VOXCdrStream_serializeOctet(struct VOXCdrStream *self, uint8_t value);
VOXDllExport VOXBoolean VOXCdrStream_deserializeOctet(struct VOXCdrStream *self, uint8_t *value);
VOXDllExport VOXBoolean VOXCdrStream_serializeChar(struct VOXCdrStream *self, char value);
VOXDllExport VOXBoolean VOXCdrStream_deserializeChar(struct VOXCdrStream *self, char *value);
/* A boolean is one octet 0 or 1; reading any other value fails. */
VOXDllExport VOXBoolean VOXCdrStream_serializeBoolean(struct VOXCdrStream *self, uint8_t value);
VOXDllExport VOXBoolean VOXCdrStream_deserializeBoolean(struct VOXCdrStream *self, uint8_t *value);
VOXDllExport VOXBoolean VOXCdrStream_serializeShort(struct VOXCdrStream *self, int16_t value);
VOXDllExport VOXBoolean VOXCdrStream_deserializeShort(struct VOXCdrStream *self, int16_t *value);
VOXDllExport VOXBoolean VOXCdrStream_serializeUnsignedShort(struct VOXCdrStream *self, uint16_t value);
VOXDllExport VOXBoolean VOXCdrStream_deserializeUnsignedShort(struct VOXCdrStream *self, uint16_t *value);
VOXDllExport VOXBoolean VOXCdrStream_serializeLong(struct VOXCdrStream *self, int32_t value);
VOXDllExport VOXBoolean VOXCdrStream_deserializeLong(struct VOXCdrStream *self, int32_t *value);
VOXDllExport VOXBoolean VOXCdrStream_serializeUnsignedLong(struct VOXCdrStream *self, uint32_t value);
VOXDllExport VOXBoolean VOXCdrStream_deserializeUnsignedLong(struct VOXCdrStream *self, uint32_t *value);
VOXDllExport VOXBoolean VOXCdrStream_serializeLongLong(struct VOXCdrStream *self, int64_t value);
VOXDllExport VOXBoolean VOXCdrStream_deserializeLongLong(struct VOXCdrStream *self, int64_t *value);
VOXDllExport VOXBoolean VOXCdrStream_serializeUnsignedLongLong(struct VOXCdrStream *self, uint64_t value);
VOXDllExport VOXBoolean VOXCdrStream_deserializeUnsignedLongLong(struct VOXCdrStream *self, uint64_t *value);
VOXDllExport VOXBoolean VOXCdrStream_serializeFloat(struct VOXCdrStream *self, float value);
VOXDllExport VOXBoolean VOXCdrStream_deserializeFloat(struct VOXCdrStream *self, float *value);
VOXDllExport VOXBoolean VOXCdrStream_serializeDouble(struct VOXCdrStream *self, double value);
VOXDllExport VOXBoolean VOXCdrStream_deserializeDouble(struct VOXCdrStream *self, double *value);
VOXDllExport VOXBoolean VOXCdrStream_deserializeDoubleFast(struct VOXCdrStream *self, double *value);
/* A long double is 16 opaque octets, swapped as one 16-octet value. */
VOXDllExport VOXBoolean VOXCdrStream_serializeLongDouble(struct VOXCdrStream *self, const void *value16);
VOXDllExport VOXBoolean VOXCdrStream_deserializeLongDouble(struct VOXCdrStream *self, void *value16);
/* A wide character is one UTF-16 code unit (2 octets). */
VOXDllExport VOXBoolean VOXCdrStream_serializeWchar(struct VOXCdrStream *self, uint16_t value);
VOXDllExport VOXBoolean VOXCdrStream_deserializeWchar(struct VOXCdrStream *self, uint16_t *value);

/* Strings: 32-bit length counting the terminating NUL, the characters, the NUL. maximumLength counts
 * the NUL too. Serializing a NULL text or a text longer than allowed fails. */
VOXDllExport VOXBoolean VOXCdrStream_serializeString(
        struct VOXCdrStream *self, const char *text, uint32_t maximumLength);
/* Reads into a caller buffer of at least maximumLength bytes. */
VOXDllExport VOXBoolean VOXCdrStream_deserializeString(
        struct VOXCdrStream *self, char *buffer, uint32_t maximumLength);
/* Reads into *text. With mayReallocate the string is allocated (when *text is NULL) or resized to
 * what was read, on the core heap's string kind; without it *text must hold maximumLength bytes.
 * A length of 0 on the wire is read as the empty text. */
VOXDllExport VOXBoolean VOXCdrStream_deserializeStringEx(
        struct VOXCdrStream *self, char **text, uint32_t maximumLength, VOXBoolean mayReallocate);
VOXDllExport VOXBoolean VOXCdrStream_skipString(struct VOXCdrStream *self, uint32_t maximumLength);

/* Wide strings: 32-bit length in octets (twice the number of UTF-16 code units), the code units,
 * no terminator. maximumLength counts code units plus one for the NUL of the in-memory text. */
VOXDllExport VOXBoolean VOXCdrStream_serializeWstring(
        struct VOXCdrStream *self, const uint16_t *text, uint32_t maximumLength);
VOXDllExport VOXBoolean VOXCdrStream_deserializeWstring(
        struct VOXCdrStream *self, uint16_t *buffer, uint32_t maximumLength);
VOXDllExport VOXBoolean VOXCdrStream_skipWstring(struct VOXCdrStream *self, uint32_t maximumLength);

/* Arrays of primitives: aligned once on the element's alignment (nothing for 0 elements), each
 * element swapped as needed; octets, chars and booleans are copied as they are. */
VOXDllExport VOXBoolean VOXCdrStream_serializePrimitiveArray(
        struct VOXCdrStream *self, const void *elements, uint32_t count, int kind);
VOXDllExport VOXBoolean VOXCdrStream_deserializePrimitiveArray(
        struct VOXCdrStream *self, void *elements, uint32_t count, int kind);
VOXDllExport VOXBoolean VOXCdrStream_serializePrimitiveArrayFast(
        struct VOXCdrStream *self, const void *elements, uint32_t count, int kind);
VOXDllExport VOXBoolean VOXCdrStream_deserializePrimitiveArrayFast(
        struct VOXCdrStream *self, void *elements, uint32_t count, int kind);
VOXDllExport VOXBoolean VOXCdrStream_skipPrimitiveArray(struct VOXCdrStream *self, uint32_t count, int kind);
/* Sequences of primitives: 32-bit element count, then the elements as an array. The reader stores
 * the count read; a count above maximumCount fails before anything is copied. */
VOXDllExport VOXBoolean VOXCdrStream_serializePrimitiveSequence(
        struct VOXCdrStream *self, const void *elements, uint32_t count, uint32_t maximumCount, int kind);
VOXDllExport VOXBoolean VOXCdrStream_deserializePrimitiveSequence(
        struct VOXCdrStream *self, void *elements, uint32_t *count, uint32_t maximumCount, int kind);
VOXDllExport VOXBoolean VOXCdrStream_skipPrimitiveSequence(
        struct VOXCdrStream *self, uint32_t maximumCount, int kind);

/* Arrays and sequences of other elements, read through a callback per element. With isReference
 * `elements` is an array of element pointers; otherwise element i is at elements + i * stride.
 * The sequence reader refuses a count above maximumCount or above the bytes left in the stream
 * (every element takes at least one byte... except empty ones, which the count bound covers). */
VOXDllExport VOXBoolean VOXCdrStream_deserializeNonPrimitiveArray(
        struct VOXCdrStream *self, void *elements, uint32_t count, uint32_t stride,
        VOXCdrStreamDeserializeElementFunction function, VOXBoolean isReference, void *param);
VOXDllExport VOXBoolean VOXCdrStream_deserializeNonPrimitiveSequence(
        struct VOXCdrStream *self, void *elements, uint32_t *count, uint32_t maximumCount, uint32_t stride,
        VOXCdrStreamDeserializeElementFunction function, VOXBoolean isReference, void *param);

/* Raw octets without alignment or swapping. */
VOXDllExport VOXBoolean VOXCdrStream_serializeOctets(struct VOXCdrStream *self, const void *bytes, uint32_t length);
VOXDllExport VOXBoolean VOXCdrStream_deserializeOctets(struct VOXCdrStream *self, void *bytes, uint32_t length);
VOXDllExport VOXBoolean VOXCdrStream_skipOctets(struct VOXCdrStream *self, uint32_t length);

/* XCDR1 parameter lists. The header is aligned to 4 and written short (16-bit id, 16-bit length)
 * for ids up to 0x3F00 and in the extended form (PID_EXTENDED, length 8, 32-bit id, 32-bit length)
 * above. The data's alignment origin is the first data byte; VOXCdrStream_serializeParameterLength
 * pads the data to a multiple of 4, writes the length and restores the origin. */
VOXDllExport VOXBoolean VOXCdrStream_serializeParameterHeader(
        struct VOXCdrStream *self, struct VOXCdrStreamParameterState *state, uint32_t id,
        VOXBoolean mustUnderstand, VOXBoolean extended);
VOXDllExport VOXBoolean VOXCdrStream_serializeParameterLength(
        struct VOXCdrStream *self, const struct VOXCdrStreamParameterState *state);
/* Writes the list end (PID_LIST_END, length 0). */
VOXDllExport VOXBoolean VOXCdrStream_serializeParameterListEnd(struct VOXCdrStream *self);
/* Reads a parameter header: the id without flag bits (the extended member id for PID_EXTENDED),
 * the data length, the state needed to move past the data, and whether the must-understand flag is
 * set. The data length must fit in the stream. The alignment origin becomes the data's start. */
VOXDllExport VOXBoolean VOXCdrStream_deserializeParameterHeader(
        struct VOXCdrStream *self, uint32_t *id, uint32_t *length,
        struct VOXCdrStreamParameterState *state, VOXBoolean *mustUnderstand);
/* Moves past the data of the parameter read last and restores the alignment origin. */
VOXDllExport VOXBoolean VOXCdrStream_moveToNextParameterHeader(
        struct VOXCdrStream *self, const struct VOXCdrStreamParameterState *state, uint32_t length);

/* Encapsulation header: identifier (2 octets, most significant first), options (2 octets, most
 * significant first). Writing sets the stream's kind and byte order from the identifier; reading
 * sets them from what it read. The alignment origin moves past the header. */
VOXDllExport VOXBoolean VOXXCdrStream_serializeCdrEncapsulation(
        struct VOXCdrStream *self, uint16_t kind, uint16_t options);
VOXDllExport VOXBoolean VOXXCdrStream_serializeCdrEncapsulationDefault(struct VOXCdrStream *self);
VOXDllExport VOXBoolean VOXXCdrStream_serializeAndSetCdrEncapsulationFromHeader(
        struct VOXCdrStream *self, const uint8_t header[4]);
VOXDllExport VOXBoolean VOXXCdrStream_deserializeAndSetCdrEncapsulation(struct VOXCdrStream *self);

/* XCDR2 delimiter header (DHEADER): a 32-bit length of what follows, aligned to 4.
 * serializeDHeader reserves it and returns its place (NULL on failure); serializeDHeaderLength
 * writes the number of octets between the end of the DHEADER and the position. */
VOXDllExport char *VOXXCdrStream_serializeDHeader(struct VOXCdrStream *self);
VOXDllExport VOXBoolean VOXXCdrStream_serializeDHeaderLength(struct VOXCdrStream *self, char *place);
/* Reads a DHEADER; the body must fit in the stream. With savedBounds the stream's length is cut to
 * the end of the body (so that nothing past it is read) and the old bounds are stored there; the
 * caller restores them and moves to body start + length. `reserved` is unused (pass NULL). */
VOXDllExport VOXBoolean VOXXCdrStream_deserializeDHeader(
        struct VOXCdrStream *self, void *reserved, uint32_t *bodyLength, char **bodyStart,
        struct VOXCdrStreamSavedBounds *savedBounds);
VOXDllExport void VOXXCdrStream_restoreBounds(
        struct VOXCdrStream *self, const struct VOXCdrStreamSavedBounds *savedBounds);

/* XCDR2 member header (EMHEADER1, with NEXTINT when the length code is 4 to 7).
 * serializeEMHeader writes a header whose length code says `length`: codes 0 to 3 for members of
 * 1, 2, 4 or 8 octets, code 4 with NEXTINT otherwise. serializeEMHeaderReserve writes a header with
 * code 4 and a NEXTINT to be filled by serializeEMHeaderLength once the member is written. */
VOXDllExport VOXBoolean VOXXCdrStream_serializeEMHeader(
        struct VOXCdrStream *self, uint32_t memberId, VOXBoolean mustUnderstand, uint32_t length);
VOXDllExport char *VOXXCdrStream_serializeEMHeaderReserve(
        struct VOXCdrStream *self, uint32_t memberId, VOXBoolean mustUnderstand);
VOXDllExport VOXBoolean VOXXCdrStream_serializeEMHeaderLength(struct VOXCdrStream *self, char *nextInt);
/* Reads an EMHEADER (and its NEXTINT): member id, must-understand flag, member length in octets.
 * With length code 5 to 7 the NEXTINT is the member's own first word (its DHEADER or sequence
 * length) and the position is left on it. The member must fit in the stream. */
VOXDllExport VOXBoolean VOXXCdrStream_deserializeEMHeader(
        struct VOXCdrStream *self, uint32_t *memberId, VOXBoolean *mustUnderstand, uint32_t *length);

/* MD5 (RFC 1321) of the octets from the buffer start to the position. */
VOXDllExport VOXBoolean VOXCdrStream_computeMD5(const struct VOXCdrStream *self, uint8_t digest[16]);

/* VOXCdrStream_init followed by VOXCdrStream_set, inline: a blank stream over `buffer` (non-null),
 * for paths that set one up per sample. */
static inline void VOXCdrStream_initOver(struct VOXCdrStream *self, char *buffer, uint32_t length)
{
    memset(self, 0, sizeof *self);
    self->_endian = VOX_CDR_NATIVE_ENDIAN;
    self->_xcdrVersion = 1;
    self->_encapsulationKind = VOX_CDR_NATIVE_ENDIAN == VOX_CDR_LITTLE_ENDIAN ? VOX_CDR_ENCAPSULATION_ID_CDR_LE
                                                                              : VOX_CDR_ENCAPSULATION_ID_CDR_BE;
    self->_buffer = buffer;
    self->_relativeBuffer = buffer;
    self->_currentPosition = buffer;
    self->_bufferLength = length;
}

VOX_EXTERN_C_END

#endif
