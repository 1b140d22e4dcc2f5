/* CDR streams: see cdr_stream.h. */
#include "cdr/cdr_stream.h"
#include "cdr/cdr_stream_steps.hpp"

#include <cstddef>
#include <cstring>

#include "osapi/osapi_hash.h"
#include "osapi/osapi_heap.h"

// The build stops here if one of these fields moves. With 8-byte pointers, _relativeBuffer must
// directly follow _buffer at offset 8, so a field added or resized ahead of them shifts the later
// offsets and trips an assertion.
static_assert(offsetof(VOXCdrStream, _buffer) == 0);
static_assert(offsetof(VOXCdrStream, _relativeBuffer) == 8);
static_assert(offsetof(VOXCdrStream, _bufferLength) == 24);
static_assert(offsetof(VOXCdrStream, _currentPosition) == 32);
static_assert(offsetof(VOXCdrStream, _unassignable) == 56);
static_assert(offsetof(VOXCdrStream, _status) == 60);
static_assert(offsetof(VOXCdrStream, _options) == 64);
static_assert(offsetof(VOXCdrStream, _userData) == 72);
static_assert(offsetof(VOXCdrStream, _reserved80) == 80);
static_assert(offsetof(VOXCdrStream, _reserved88) == 88);

namespace {

constexpr int32_t kNativeEndian = VOX_CDR_NATIVE_ENDIAN;

// Serialized size of each primitive kind, indexed by VOX_CDR_*_TYPE.
constexpr uint32_t kPrimitiveSize[VOX_CDR_PRIMITIVE_TYPE_COUNT] = {
    1, 2, 1, 2, 2, 4, 4, 8, 8, 4, 8, 16, 1, 4};

// Guards each lookup in kPrimitiveSize: the kind reaches the exported functions as a plain int,
// and a negative or too large one would index outside the table.
bool validKind(int kind)
{
    return kind >= 0 && kind < VOX_CDR_PRIMITIVE_TYPE_COUNT;
}

// The stream's steps (cdr_stream_steps.hpp) under the short names this file uses.
uint32_t remainder(const VOXCdrStream *s) { return vox::cdr::streamRoom(s); }
bool fail(VOXCdrStream *s) { return vox::cdr::streamFail(s); }
bool align(VOXCdrStream *s, uint32_t alignment, bool zeroFill) { return vox::cdr::streamAlign(s, alignment, zeroFill); }

// Alignment is the value's own size, capped at 4 bytes for XCDR version 2 and at 8 otherwise. A
// double (8 bytes) aligns on 8 in version 1 but on 4 in version 2, and a 16-byte long double never
// aligns on 16. The kind must already have passed validKind.
uint32_t primitiveAlignment(const VOXCdrStream *s, int kind)
{
    uint32_t size = kPrimitiveSize[kind];
    uint32_t maxAlign = s->_xcdrVersion == 2 ? 4u : 8u;
    return size < maxAlign ? size : maxAlign;
}

// Reverses the bytes in place by swapping from both ends inwards, so 01 02 03 04 becomes 04 03 02
// 01. The size must be at least 1, because size - 1 wraps around for 0; the callers here only come
// with sizes above 1.
void swapBytes(void *data, uint32_t size)
{
    auto *b = static_cast<unsigned char *>(data);
    for (uint32_t i = 0, j = size - 1; i < j; ++i, --j) {
        unsigned char t = b[i];
        b[i] = b[j];
        b[j] = t;
    }
}

// Writes `size` bytes of one value, aligned on `alignment`, swapped when the stream needs it.
bool putValue(VOXCdrStream *s, const void *value, uint32_t size, uint32_t alignment)
{
    // Room is measured after aligning, since the padding uses up bytes too. With 10 bytes left and
    // 4 of them needed as padding, an 8-byte value no longer fits.
    if (!align(s, alignment, true) || remainder(s) < size) {
        return fail(s);
    }
    std::memcpy(s->_currentPosition, value, size);
    // The swap is done on the copy in the buffer, so the caller's value keeps its native order.
    if (s->_needByteSwap && size > 1) {
        swapBytes(s->_currentPosition, size);
    }
    s->_currentPosition += size;
    return true;
}

// Mirror of putValue: the padding is stepped over without being cleared, and the swap happens in
// the caller's variable, leaving the input buffer unchanged. On failure the output is not written.
bool getValue(VOXCdrStream *s, void *value, uint32_t size, uint32_t alignment)
{
    if (!align(s, alignment, false) || remainder(s) < size) {
        return fail(s);
    }
    std::memcpy(value, s->_currentPosition, size);
    if (s->_needByteSwap && size > 1) {
        swapBytes(value, size);
    }
    s->_currentPosition += size;
    return true;
}

// The wire size comes from the C++ type, so the caller's argument type decides how many bytes are
// written. Floating-point values go through the same byte copy and reversal as integers, with no
// numeric conversion.
template <typename T>
bool put(VOXCdrStream *s, T value)
{
    uint32_t size = sizeof(T);
    uint32_t maxAlign = s->_xcdrVersion == 2 ? 4u : 8u;
    return putValue(s, &value, size, size < maxAlign ? size : maxAlign);
}

template <typename T>
bool get(VOXCdrStream *s, T *value)
{
    // A missing output marks the stream failed here, whereas the exported functions that test
    // their own pointers first return false without touching the stream.
    if (value == nullptr) {
        return fail(s);
    }
    uint32_t size = sizeof(T);
    uint32_t maxAlign = s->_xcdrVersion == 2 ? 4u : 8u;
    return getValue(s, value, size, size < maxAlign ? size : maxAlign);
}

// Writes a 32-bit value at a place reserved earlier (in the stream's byte order).
void patchU32(const VOXCdrStream *s, char *place, uint32_t value)
{
    if (s->_needByteSwap) {
        value = __builtin_bswap32(value);
    }
    std::memcpy(place, &value, sizeof value);
}

// Reads a 32-bit word without moving the position or checking the room, so the caller must have
// made sure that four bytes are left. The result is always true.
bool readU32Peek(const VOXCdrStream *s, const char *at, uint32_t *value)
{
    std::memcpy(value, at, sizeof *value);
    if (s->_needByteSwap) {
        *value = __builtin_bswap32(*value);
    }
    return true;
}

// The product is formed in 64 bits so that a huge count cannot wrap to a small size and pass the
// room check. For 16-byte elements, 0x0FFFFFFF gives 0xFFFFFFF0 and is accepted, while 0x10000000
// gives 0x100000000 and is refused.
bool arrayBytes(uint32_t count, int kind, uint32_t *bytes)
{
    uint64_t total = static_cast<uint64_t>(count) * kPrimitiveSize[kind];
    if (total > 0xFFFFFFFFu) {
        return false;
    }
    *bytes = static_cast<uint32_t>(total);
    return true;
}

enum class ArrayRoom { Failed, Empty, Ready };

// The room an array of `count` primitives of `kind` takes at the stream's position, aligned for
// a write (`serialize`, the padding zeroed) or a read: Ready with its size in *bytes, Empty for no
// elements, Failed (the stream marked failed) for a bad kind, missing elements or too few bytes.
ArrayRoom arrayRoom(VOXCdrStream *s, bool elementsGiven, uint32_t count, int kind, bool serialize, uint32_t *bytes)
{
    if (!validKind(kind) || (!elementsGiven && count > 0)) {
        fail(s);
        return ArrayRoom::Failed;
    }
    // An empty array returns before the alignment step, so it adds no padding on write and expects
    // none on read. Writer and reader must agree on this, or whatever follows the array would be
    // looked for at the wrong offset.
    if (count == 0) {
        return ArrayRoom::Empty;
    }
    if (!arrayBytes(count, kind, bytes) || !align(s, primitiveAlignment(s, kind), serialize) ||
        remainder(s) < *bytes) {
        fail(s);
        return ArrayRoom::Failed;
    }
    return ArrayRoom::Ready;
}

// The elements' bytes each reversed when the stream's byte order is not the machine's.
void swapElements(const VOXCdrStream *s, void *elements, uint32_t count, int kind)
{
    const uint32_t size = kPrimitiveSize[kind];
    if (s->_needByteSwap && size > 1) {
        auto *bytes = static_cast<unsigned char *>(elements);
        for (uint32_t i = 0; i < count; ++i) {
            swapBytes(bytes + static_cast<size_t>(i) * size, size);
        }
    }
}

// Copies the whole block first and then reverses each element inside the stream, which keeps the
// caller's array unchanged. Empty counts as success with nothing written; Failed gives false.
bool serializeArray(VOXCdrStream *s, const void *elements, uint32_t count, int kind)
{
    uint32_t bytes = 0;
    const ArrayRoom room = arrayRoom(s, elements != nullptr, count, kind, true, &bytes);
    if (room != ArrayRoom::Ready) {
        return room == ArrayRoom::Empty;
    }
    std::memcpy(s->_currentPosition, elements, bytes);
    swapElements(s, s->_currentPosition, count, kind);
    s->_currentPosition += bytes;
    return true;
}

bool deserializeArray(VOXCdrStream *s, void *elements, uint32_t count, int kind)
{
    uint32_t bytes = 0;
    const ArrayRoom room = arrayRoom(s, elements != nullptr, count, kind, false, &bytes);
    if (room != ArrayRoom::Ready) {
        return room == ArrayRoom::Empty;
    }
    // Checked on the wire bytes before the copy, so an array holding a boolean other than 0 or 1
    // fails with the caller's elements untouched and the position still at the first element.
    if (kind == VOX_CDR_BOOLEAN_TYPE) {
        for (uint32_t i = 0; i < count; ++i) {
            if (static_cast<unsigned char>(s->_currentPosition[i]) > 1) {
                return fail(s);
            }
        }
    }
    std::memcpy(elements, s->_currentPosition, bytes);
    swapElements(s, elements, count, kind);
    s->_currentPosition += bytes;
    return true;
}

// Moves over the same padding and bytes that deserializeArray would consume, but does not look at
// the values, so booleans outside 0 and 1 are not noticed. It passes true for elementsGiven
// because there is no destination to check.
bool skipArray(VOXCdrStream *s, uint32_t count, int kind)
{
    uint32_t bytes = 0;
    const ArrayRoom room = arrayRoom(s, true, count, kind, false, &bytes);
    if (room != ArrayRoom::Ready) {
        return room == ArrayRoom::Empty;
    }
    s->_currentPosition += bytes;
    return true;
}

// Reads a string length and checks it against the maximum and the bytes left. On success the
// position is on the first character and *length counts the NUL (0 when the wire said 0).
bool stringHeader(VOXCdrStream *s, uint32_t maximumLength, uint32_t *length)
{
    if (!get(s, length)) {
        return false;
    }
    // This test must precede the look at the last character: it keeps the index within the bytes
    // left. For "abc" the length is 4, and the character at index 3 has to be the NUL.
    if (*length > maximumLength || *length > remainder(s)) {
        return fail(s);
    }
    if (*length > 0 && s->_currentPosition[*length - 1] != '\0') {
        return fail(s);
    }
    return true;
}

// Wide strings carry a byte count and no terminator on the wire, unlike narrow ones. Three
// characters give a count of 6 and *units becomes 3, which needs a maximumLength of at least 4 to
// leave space for the terminator added in memory. An odd count is refused because it would split a
// character.
bool wstringHeader(VOXCdrStream *s, uint32_t maximumLength, uint32_t *units)
{
    uint32_t bytes = 0;
    if (!get(s, &bytes)) {
        return false;
    }
    if ((bytes & 1u) != 0 || bytes > remainder(s)) {
        return fail(s);
    }
    *units = bytes / 2;
    // maximumLength counts the in-memory terminator.
    if (maximumLength == 0 || *units > maximumLength - 1) {
        return fail(s);
    }
    return true;
}

bool validEncapsulation(uint16_t kind) { return vox::cdr::streamValidEncapsulation(kind); }

/* A valid encapsulation's kind, byte order and XCDR version on the stream (each serialized or
 * read encapsulation header sets them; done here rather than through the exported setters,
 * which check again what the caller checked). */
void applyEncapsulation(VOXCdrStream *self, uint16_t kind) { vox::cdr::streamApplyEncapsulation(self, kind); }

}  // namespace

extern "C" {

// Puts the stream in a known state with no buffer: native byte order, no swapping, XCDR version 1
// and the plain CDR encapsulation that matches the machine. Because everything is cleared, it has
// to run before VOXCdrStream_set, not after it.
void VOXCdrStream_init(VOXCdrStream *self)
{
    if (self == nullptr) {
        return;
    }
    std::memset(self, 0, sizeof *self);
    self->_endian = kNativeEndian;
    self->_needByteSwap = 0;
    self->_xcdrVersion = 1;
    self->_encapsulationKind =
            kNativeEndian == VOX_CDR_LITTLE_ENDIAN ? VOX_CDR_ENCAPSULATION_ID_CDR_LE : VOX_CDR_ENCAPSULATION_ID_CDR_BE;
}

// Attaches a buffer and places both the position and the alignment origin at its start. Byte
// order, version and status stay as they were. A null buffer forces the length to 0, whatever the
// caller passed.
void VOXCdrStream_set(VOXCdrStream *self, char *buffer, uint32_t length)
{
    if (self == nullptr) {
        return;
    }
    self->_buffer = buffer;
    self->_relativeBuffer = buffer;
    self->_currentPosition = buffer;
    self->_bufferLength = buffer == nullptr ? 0 : length;
}

// Moves only the position; the alignment origin stays where an encapsulation or parameter header
// last put it.
void VOXCdrStream_resetPosition(VOXCdrStream *self)
{
    if (self != nullptr) {
        self->_currentPosition = self->_buffer;
    }
}

int32_t VOXCdrStream_getNativeEndian(void)
{
    return kNativeEndian;
}

// Anything other than the big-endian value is taken as little endian. The swap flag is recomputed
// with it, as the reads and writes test only that flag. The encapsulation kind is not updated, so
// a default header written later still announces the old one.
void VOXCdrStream_setEndian(VOXCdrStream *self, int32_t endian)
{
    if (self == nullptr) {
        return;
    }
    self->_endian = endian == VOX_CDR_BIG_ENDIAN ? VOX_CDR_BIG_ENDIAN : VOX_CDR_LITTLE_ENDIAN;
    self->_needByteSwap = self->_endian != kNativeEndian;
}

// An unknown kind is refused before anything changes, so the stream keeps its previous byte order
// and version.
VOXBoolean VOXCdrStream_setEncapsulationKind(VOXCdrStream *self, uint16_t kind)
{
    if (self == nullptr || !validEncapsulation(kind)) {
        return VOX_FALSE;
    }
    applyEncapsulation(self, kind);
    return VOX_TRUE;
}

uint32_t VOXCdrStream_getCurrentPositionOffset(const VOXCdrStream *self)
{
    if (self == nullptr || self->_currentPosition < self->_buffer) {
        return 0;
    }
    return static_cast<uint32_t>(self->_currentPosition - self->_buffer);
}

uint32_t VOXCdrStream_getRemainder(const VOXCdrStream *self)
{
    return self == nullptr ? 0 : remainder(self);
}

// An offset equal to the length is allowed and means that the stream is fully used. The alignment
// origin does not follow the position.
VOXBoolean VOXCdrStream_setCurrentPositionOffset(VOXCdrStream *self, uint32_t offset)
{
    if (self == nullptr || offset > self->_bufferLength) {
        return VOX_FALSE;
    }
    self->_currentPosition = self->_buffer + offset;
    return VOX_TRUE;
}

// Makes the current position the new origin for alignment, so data that starts here is laid out as
// if it began at offset 0.
void VOXCdrStream_resetAlignment(VOXCdrStream *self)
{
    if (self != nullptr) {
        self->_relativeBuffer = self->_currentPosition;
    }
}

// Accepts just the four alignments that primitives can have. The skipped bytes are not zeroed
// here, so when writing, the padding keeps whatever the buffer held before.
VOXBoolean VOXCdrStream_align(VOXCdrStream *self, uint32_t alignment)
{
    if (self == nullptr || (alignment != 1 && alignment != 2 && alignment != 4 && alignment != 8)) {
        return VOX_FALSE;
    }
    return align(self, alignment, false);
}

uint32_t VOXCdrStream_getPrimitiveAlignment(const VOXCdrStream *self, int kind)
{
    if (self == nullptr || !validKind(kind)) {
        return 0;
    }
    return primitiveAlignment(self, kind);
}

uint32_t VOXCdrStream_getPrimitiveSize(int kind)
{
    return validKind(kind) ? kPrimitiveSize[kind] : 0;
}

// Defines the write and read pair for one primitive type. A null stream gives false at once; the
// other checks, including a null output pointer, are left to put and get.
#define VOX_CDR_STREAM_PRIMITIVE(NAME, T) \
    VOXBoolean VOXCdrStream_serialize##NAME(VOXCdrStream *self, T value) \
    { \
        return self != nullptr && put(self, value); \
    } \
    VOXBoolean VOXCdrStream_deserialize##NAME(VOXCdrStream *self, T *value) \
    { \
        return self != nullptr && get(self, value); \
    }

VOX_CDR_STREAM_PRIMITIVE(Octet, uint8_t)
VOX_CDR_STREAM_PRIMITIVE(Char, char)
VOX_CDR_STREAM_PRIMITIVE(Short, int16_t)
VOX_CDR_STREAM_PRIMITIVE(UnsignedShort, uint16_t)
VOX_CDR_STREAM_PRIMITIVE(Long, int32_t)
VOX_CDR_STREAM_PRIMITIVE(UnsignedLong, uint32_t)
VOX_CDR_STREAM_PRIMITIVE(LongLong, int64_t)
VOX_CDR_STREAM_PRIMITIVE(UnsignedLongLong, uint64_t)
VOX_CDR_STREAM_PRIMITIVE(Float, float)
VOX_CDR_STREAM_PRIMITIVE(Double, double)
VOX_CDR_STREAM_PRIMITIVE(Wchar, uint16_t)
#undef VOX_CDR_STREAM_PRIMITIVE

VOXBoolean VOXCdrStream_deserializeDoubleFast(VOXCdrStream *self, double *value)
{
    return VOXCdrStream_deserializeDouble(self, value);
}

VOXBoolean VOXCdrStream_serializeBoolean(VOXCdrStream *self, uint8_t value)
{
    // Any non-zero input goes out as 1, since the reader rejects larger values. The explicit
    // uint8_t matters: the conditional expression is an int, and without it four bytes would be
    // written.
    return self != nullptr && put<uint8_t>(self, value != 0 ? 1 : 0);
}

VOXBoolean VOXCdrStream_deserializeBoolean(VOXCdrStream *self, uint8_t *value)
{
    uint8_t raw = 0;
    if (self == nullptr || value == nullptr || !get(self, &raw)) {
        return VOX_FALSE;
    }
    // By now the byte has been consumed, so the position is past it even on failure, while the
    // caller's variable is left alone.
    if (raw > 1) {
        return fail(self);
    }
    *value = raw;
    return VOX_TRUE;
}

// The value is handled as 16 raw bytes, aligned on 8 in XCDR version 1 and on 4 in version 2. When
// the byte orders differ, all 16 bytes are reversed as one unit.
VOXBoolean VOXCdrStream_serializeLongDouble(VOXCdrStream *self, const void *value16)
{
    if (self == nullptr || value16 == nullptr) {
        return VOX_FALSE;
    }
    return putValue(self, value16, 16, primitiveAlignment(self, VOX_CDR_LONG_DOUBLE_TYPE));
}

VOXBoolean VOXCdrStream_deserializeLongDouble(VOXCdrStream *self, void *value16)
{
    if (self == nullptr || value16 == nullptr) {
        return VOX_FALSE;
    }
    return getValue(self, value16, 16, primitiveAlignment(self, VOX_CDR_LONG_DOUBLE_TYPE));
}

// Writes the length including the NUL, then the characters with the NUL. "abc" becomes the 32-bit
// value 4 followed by four bytes, and needs a maximumLength of at least 4. A null text is an
// error, not an empty string.
VOXBoolean VOXCdrStream_serializeString(VOXCdrStream *self, const char *text, uint32_t maximumLength)
{
    if (self == nullptr) {
        return VOX_FALSE;
    }
    if (text == nullptr) {
        return fail(self);
    }
    size_t n = std::strlen(text) + 1;
    if (n > maximumLength || n > 0xFFFFFFFFu) {
        return fail(self);
    }
    uint32_t length = static_cast<uint32_t>(n);
    if (!put(self, length) || remainder(self) < length) {
        return fail(self);
    }
    std::memcpy(self->_currentPosition, text, length);
    self->_currentPosition += length;
    return VOX_TRUE;
}

VOXBoolean VOXCdrStream_deserializeString(VOXCdrStream *self, char *buffer, uint32_t maximumLength)
{
    uint32_t length = 0;
    if (self == nullptr || buffer == nullptr || maximumLength == 0 ||
        !stringHeader(self, maximumLength, &length)) {
        return VOX_FALSE;
    }
    // A wire length of 0, with not even a NUL present, is read as an empty string, the same result
    // as a length of 1. The terminator must be set here because there is nothing to copy.
    if (length == 0) {
        buffer[0] = '\0';
        return VOX_TRUE;
    }
    std::memcpy(buffer, self->_currentPosition, length);
    self->_currentPosition += length;
    return VOX_TRUE;
}

// Reads into *text, which is allocated or resized when mayReallocate is set. Otherwise *text must
// already point to a buffer, and one of maximumLength bytes is enough, because the accepted length
// counts the NUL.
VOXBoolean VOXCdrStream_deserializeStringEx(
        VOXCdrStream *self, char **text, uint32_t maximumLength, VOXBoolean mayReallocate)
{
    uint32_t length = 0;
    if (self == nullptr || text == nullptr || maximumLength == 0 ||
        !stringHeader(self, maximumLength, &length)) {
        return VOX_FALSE;
    }
    uint32_t characters = length == 0 ? 0 : length - 1;
    if (mayReallocate) {
        // The length was checked against the bytes left, so the allocation is bounded by the input.
        int ok = *text == nullptr ? VOXOsapiHeap_allocateString(text, characters)
                                  : VOXOsapiHeap_reallocateString(text, characters);
        if (!ok) {
            return fail(self);
        }
    } else if (*text == nullptr) {
        return fail(self);
    }
    // The NUL is written separately rather than copied, which covers a wire length of 0 as well.
    // The position then moves by the full wire length: for "abc", three characters are copied and
    // four bytes consumed.
    std::memcpy(*text, self->_currentPosition, characters);
    (*text)[characters] = '\0';
    self->_currentPosition += length;
    return VOX_TRUE;
}

VOXBoolean VOXCdrStream_skipString(VOXCdrStream *self, uint32_t maximumLength)
{
    uint32_t length = 0;
    if (self == nullptr || !stringHeader(self, maximumLength, &length)) {
        return VOX_FALSE;
    }
    self->_currentPosition += length;
    return VOX_TRUE;
}

VOXBoolean VOXCdrStream_serializeWstring(VOXCdrStream *self, const uint16_t *text, uint32_t maximumLength)
{
    if (self == nullptr) {
        return VOX_FALSE;
    }
    if (text == nullptr) {
        return fail(self);
    }
    uint32_t units = 0;
    while (text[units] != 0) {
        // Stops the scan once the text is longer than allowed. The second limit keeps units * 2
        // within 32 bits: 0x7FFFFFFF units make 0xFFFFFFFE bytes.
        if (units >= maximumLength || units >= 0x7FFFFFFFu) {
            return fail(self);
        }
        ++units;
    }
    if (units + 1 > maximumLength) {
        return fail(self);
    }
    // The byte count leaves out the terminator. "ab" is written as 4 followed by two 16-bit units,
    // although maximumLength must be at least 3 to count the terminator in memory.
    uint32_t bytes = units * 2;
    if (!put(self, bytes)) {
        return VOX_FALSE;
    }
    return serializeArray(self, text, units, VOX_CDR_WCHAR_TYPE);
}

VOXBoolean VOXCdrStream_deserializeWstring(VOXCdrStream *self, uint16_t *buffer, uint32_t maximumLength)
{
    uint32_t units = 0;
    if (self == nullptr || buffer == nullptr || !wstringHeader(self, maximumLength, &units)) {
        return VOX_FALSE;
    }
    if (!deserializeArray(self, buffer, units, VOX_CDR_WCHAR_TYPE)) {
        return VOX_FALSE;
    }
    // This index is inside a buffer of maximumLength units, because wstringHeader accepts at most
    // maximumLength - 1 of them.
    buffer[units] = 0;
    return VOX_TRUE;
}

VOXBoolean VOXCdrStream_skipWstring(VOXCdrStream *self, uint32_t maximumLength)
{
    uint32_t units = 0;
    if (self == nullptr || !wstringHeader(self, maximumLength, &units)) {
        return VOX_FALSE;
    }
    return skipArray(self, units, VOX_CDR_WCHAR_TYPE);
}

VOXBoolean VOXCdrStream_serializePrimitiveArray(VOXCdrStream *self, const void *elements, uint32_t count, int kind)
{
    return self != nullptr && serializeArray(self, elements, count, kind);
}

VOXBoolean VOXCdrStream_deserializePrimitiveArray(VOXCdrStream *self, void *elements, uint32_t count, int kind)
{
    return self != nullptr && deserializeArray(self, elements, count, kind);
}

VOXBoolean VOXCdrStream_serializePrimitiveArrayFast(
        VOXCdrStream *self, const void *elements, uint32_t count, int kind)
{
    return VOXCdrStream_serializePrimitiveArray(self, elements, count, kind);
}

VOXBoolean VOXCdrStream_deserializePrimitiveArrayFast(VOXCdrStream *self, void *elements, uint32_t count, int kind)
{
    return VOXCdrStream_deserializePrimitiveArray(self, elements, count, kind);
}

VOXBoolean VOXCdrStream_skipPrimitiveArray(VOXCdrStream *self, uint32_t count, int kind)
{
    return self != nullptr && skipArray(self, count, kind);
}

VOXBoolean VOXCdrStream_serializePrimitiveSequence(
        VOXCdrStream *self, const void *elements, uint32_t count, uint32_t maximumCount, int kind)
{
    if (self == nullptr) {
        return VOX_FALSE;
    }
    // Both checks come before the count is written, so a sequence that is too long or has a bad
    // kind leaves no stray count in the buffer.
    if (count > maximumCount || !validKind(kind)) {
        return fail(self);
    }
    return put(self, count) && serializeArray(self, elements, count, kind);
}

// A null argument or bad kind returns false without marking the stream, while a count above the
// maximum marks it failed. *count is set only once all elements have been read, so after a failure
// it keeps its old value.
VOXBoolean VOXCdrStream_deserializePrimitiveSequence(
        VOXCdrStream *self, void *elements, uint32_t *count, uint32_t maximumCount, int kind)
{
    uint32_t n = 0;
    if (self == nullptr || count == nullptr || !validKind(kind) || !get(self, &n)) {
        return VOX_FALSE;
    }
    if (n > maximumCount) {
        return fail(self);
    }
    if (!deserializeArray(self, elements, n, kind)) {
        return VOX_FALSE;
    }
    *count = n;
    return VOX_TRUE;
}

// Reads the count and steps over the elements. The maximum still applies, so a sequence that the
// reading function would refuse as too long is refused here too.
VOXBoolean VOXCdrStream_skipPrimitiveSequence(VOXCdrStream *self, uint32_t maximumCount, int kind)
{
    uint32_t n = 0;
    if (self == nullptr || !validKind(kind) || !get(self, &n)) {
        return VOX_FALSE;
    }
    if (n > maximumCount) {
        return fail(self);
    }
    return skipArray(self, n, kind);
}

VOXBoolean VOXCdrStream_deserializeNonPrimitiveArray(
        VOXCdrStream *self, void *elements, uint32_t count, uint32_t stride,
        VOXCdrStreamDeserializeElementFunction function, VOXBoolean isReference, void *param)
{
    if (self == nullptr) {
        return VOX_FALSE;
    }
    if (function == nullptr || (elements == nullptr && count > 0)) {
        return fail(self);
    }
    for (uint32_t i = 0; i < count; ++i) {
        // With isReference, elements is an array of pointers and stride is ignored. Otherwise the
        // elements lie stride bytes apart: with a stride of 24, element 2 starts at byte 48. The
        // offset is computed as size_t so that a large index times stride does not wrap at 32
        // bits.
        void *element = isReference ? static_cast<void **>(elements)[i]
                                    : static_cast<char *>(elements) + static_cast<size_t>(i) * stride;
        if (!function(param, element, self)) {
            return fail(self);
        }
    }
    return VOX_TRUE;
}

// The count is checked against maximumCount before the callback runs, which keeps it within the
// caller's storage. If an element fails midway, the earlier ones have already been filled in but
// *count is not changed.
VOXBoolean VOXCdrStream_deserializeNonPrimitiveSequence(
        VOXCdrStream *self, void *elements, uint32_t *count, uint32_t maximumCount, uint32_t stride,
        VOXCdrStreamDeserializeElementFunction function, VOXBoolean isReference, void *param)
{
    uint32_t n = 0;
    if (self == nullptr || count == nullptr || !get(self, &n)) {
        return VOX_FALSE;
    }
    if (n > maximumCount) {
        return fail(self);
    }
    if (!VOXCdrStream_deserializeNonPrimitiveArray(self, elements, n, stride, function, isReference, param)) {
        return VOX_FALSE;
    }
    *count = n;
    return VOX_TRUE;
}

VOXBoolean VOXCdrStream_serializeOctets(VOXCdrStream *self, const void *bytes, uint32_t length)
{
    return self != nullptr && serializeArray(self, bytes, length, VOX_CDR_OCTET_TYPE);
}

// Octets need no alignment or swapping, so this is a bounds check and a copy. A length of 0
// succeeds even with a null destination.
VOXBoolean VOXCdrStream_deserializeOctets(VOXCdrStream *self, void *bytes, uint32_t length)
{
    if (self == nullptr || (bytes == nullptr && length > 0)) {
        return VOX_FALSE;
    }
    if (remainder(self) < length) {
        return fail(self);
    }
    if (length > 0) {
        std::memcpy(bytes, self->_currentPosition, length);
        self->_currentPosition += length;
    }
    return VOX_TRUE;
}

VOXBoolean VOXCdrStream_skipOctets(VOXCdrStream *self, uint32_t length)
{
    if (self == nullptr) {
        return VOX_FALSE;
    }
    if (remainder(self) < length) {
        return fail(self);
    }
    self->_currentPosition += length;
    return VOX_TRUE;
}

/* Parameter lists (XCDR1). */

VOXBoolean VOXCdrStream_serializeParameterHeader(
        VOXCdrStream *self, VOXCdrStreamParameterState *state, uint32_t id, VOXBoolean mustUnderstand,
        VOXBoolean extended)
{
    if (self == nullptr || state == nullptr) {
        return VOX_FALSE;
    }
    uint16_t flags = mustUnderstand ? VOX_CDR_PID_FLAG_MUST_UNDERSTAND : 0;
    // Ids above 0x3F00 do not fit the short form and switch to the extended one by themselves. The
    // caller can also ask for it when the data may exceed what a 16-bit length can hold.
    bool useExtended = extended || id > 0x3F00u;
    if (!align(self, 4, true)) {
        return VOX_FALSE;
    }
    // Saved after aligning and before the origin moves to the data. Each open parameter needs its
    // own state, since a nested one saves the outer parameter's origin.
    state->_savedOrigin = self->_relativeBuffer;
    if (useExtended) {
        if (id > 0x0FFFFFFFu) {
            return fail(self);
        }
        // The extended header takes 12 bytes: marker with flags, the value 8 as the size of what
        // follows, then the 32-bit id and the 32-bit length. The short form takes 4 bytes, with id
        // and flags sharing one 16-bit word.
        if (!put<uint16_t>(self, static_cast<uint16_t>(VOX_CDR_PID_EXTENDED | flags)) ||
            !put<uint16_t>(self, 8) || !put<uint32_t>(self, id)) {
            return VOX_FALSE;
        }
    } else {
        if (!put<uint16_t>(self, static_cast<uint16_t>(id | flags))) {
            return VOX_FALSE;
        }
    }
    // The length is written once the data is known: reserve it now.
    if (useExtended) {
        if (!put<uint32_t>(self, 0)) {
            return VOX_FALSE;
        }
    } else if (!put<uint16_t>(self, 0)) {
        return VOX_FALSE;
    }
    state->_dataStart = self->_currentPosition;
    state->_length = useExtended ? 1u : 0u;  // records the header form for the length writer
    self->_relativeBuffer = self->_currentPosition;
    return VOX_TRUE;
}

// Closes the parameter opened by serializeParameterHeader, once its data has been written. It
// pads, fills in the reserved length and puts the alignment origin back.
VOXBoolean VOXCdrStream_serializeParameterLength(VOXCdrStream *self, const VOXCdrStreamParameterState *state)
{
    if (self == nullptr || state == nullptr || state->_dataStart == nullptr ||
        self->_currentPosition < state->_dataStart) {
        return VOX_FALSE;
    }
    // Padding goes in before the length is measured, so it is counted. Five data bytes are padded
    // to 8, and the length says 8. It must also happen before the origin is restored, because the
    // data was laid out from its own start.
    if (!align(self, 4, true)) {
        return VOX_FALSE;
    }
    size_t length = static_cast<size_t>(self->_currentPosition - state->_dataStart);
    bool extended = state->_length != 0;
    if (extended) {
        // In both forms the length field is the last thing before the data: four bytes back for
        // the extended header, two for the short one.
        patchU32(self, state->_dataStart - 4, static_cast<uint32_t>(length));
    } else {
        if (length > 0xFFFFu) {
            return fail(self);
        }
        uint16_t value = static_cast<uint16_t>(length);
        if (self->_needByteSwap) {
            value = __builtin_bswap16(value);
        }
        std::memcpy(state->_dataStart - 2, &value, sizeof value);
    }
    self->_relativeBuffer = state->_savedOrigin;
    return VOX_TRUE;
}

VOXBoolean VOXCdrStream_serializeParameterListEnd(VOXCdrStream *self)
{
    return self != nullptr && align(self, 4, true) && put<uint16_t>(self, VOX_CDR_PID_LIST_END) &&
           put<uint16_t>(self, 0);
}

// Reads either header form, then makes the data start the alignment origin and records what
// moveToNextParameterHeader needs. The end of the list gets no special treatment here: the caller
// has to recognise it by the returned id.
VOXBoolean VOXCdrStream_deserializeParameterHeader(
        VOXCdrStream *self, uint32_t *id, uint32_t *length, VOXCdrStreamParameterState *state,
        VOXBoolean *mustUnderstand)
{
    if (self == nullptr || id == nullptr || length == nullptr || state == nullptr) {
        return VOX_FALSE;
    }
    uint16_t pid = 0;
    uint16_t shortLength = 0;
    if (!align(self, 4, false) || !get(self, &pid) || !get(self, &shortLength)) {
        return VOX_FALSE;
    }
    uint32_t realId = pid & VOX_CDR_PID_ID_MASK;
    uint32_t realLength = shortLength;
    if (realId == VOX_CDR_PID_EXTENDED) {
        // At least 8 bytes are needed because the 32-bit id and length are part of what the short
        // length counts. They replace the marker and the short length read before.
        if (shortLength < 8 || !get(self, &realId) || !get(self, &realLength)) {
            return fail(self);
        }
        // Any extra bytes of a longer extended header are skipped.
        if (!VOXCdrStream_skipOctets(self, shortLength - 8u)) {
            return VOX_FALSE;
        }
    }
    if (realLength > remainder(self)) {
        return fail(self);
    }
    state->_dataStart = self->_currentPosition;
    state->_savedOrigin = self->_relativeBuffer;
    state->_length = realLength;
    self->_relativeBuffer = self->_currentPosition;
    *id = realId;
    *length = realLength;
    if (mustUnderstand != nullptr) {
        *mustUnderstand = (pid & VOX_CDR_PID_FLAG_MUST_UNDERSTAND) != 0;
    }
    return VOX_TRUE;
}

// Jumps to the end of a parameter's data however much of it was read, which is how unknown or
// partly read parameters are passed over. It also restores the alignment origin that the header
// call replaced.
VOXBoolean VOXCdrStream_moveToNextParameterHeader(
        VOXCdrStream *self, const VOXCdrStreamParameterState *state, uint32_t length)
{
    if (self == nullptr || state == nullptr || state->_dataStart == nullptr) {
        return VOX_FALSE;
    }
    // The length comes from the caller, so it is checked again without adding to a pointer first.
    // With data at offset 12 of a 100-byte buffer, up to 88 is accepted.
    if (state->_dataStart < self->_buffer ||
        static_cast<size_t>(state->_dataStart - self->_buffer) > self->_bufferLength ||
        length > self->_bufferLength - static_cast<size_t>(state->_dataStart - self->_buffer)) {
        return fail(self);
    }
    self->_currentPosition = state->_dataStart + length;
    self->_relativeBuffer = state->_savedOrigin;
    return VOX_TRUE;
}

/* Encapsulation header. */

VOXBoolean VOXXCdrStream_serializeCdrEncapsulation(VOXCdrStream *self, uint16_t kind, uint16_t options)
{
    return self != nullptr && vox::cdr::streamPutEncapsulation(self, kind, options) ? VOX_TRUE : VOX_FALSE;
}

VOXBoolean VOXXCdrStream_serializeCdrEncapsulationDefault(VOXCdrStream *self)
{
    return self != nullptr &&
           VOXXCdrStream_serializeCdrEncapsulation(self, self->_encapsulationKind, self->_encapsulationOptions);
}

VOXBoolean VOXXCdrStream_serializeAndSetCdrEncapsulationFromHeader(VOXCdrStream *self, const uint8_t header[4])
{
    if (self == nullptr || header == nullptr) {
        return VOX_FALSE;
    }
    // Kind and options are put together high byte first, whatever the stream's byte order. The
    // bytes 00 01 give kind 1 on every machine.
    uint16_t kind = static_cast<uint16_t>((header[0] << 8) | header[1]);
    uint16_t options = static_cast<uint16_t>((header[2] << 8) | header[3]);
    return VOXXCdrStream_serializeCdrEncapsulation(self, kind, options);
}

VOXBoolean VOXXCdrStream_deserializeAndSetCdrEncapsulation(VOXCdrStream *self)
{
    if (self == nullptr) {
        return VOX_FALSE;
    }
    if (remainder(self) < VOX_CDR_ENCAPSULATION_HEADER_SIZE) {
        return fail(self);
    }
    // Read as unsigned bytes, because a plain char of 0x80 or more could be sign-extended and
    // spoil the combined value. The header cannot go through get, since it is what decides the
    // byte order.
    const unsigned char *p = reinterpret_cast<const unsigned char *>(self->_currentPosition);
    uint16_t kind = static_cast<uint16_t>((p[0] << 8) | p[1]);
    uint16_t options = static_cast<uint16_t>((p[2] << 8) | p[3]);
    if (!VOXCdrStream_setEncapsulationKind(self, kind)) {
        return fail(self);
    }
    self->_encapsulationOptions = options;
    self->_currentPosition += VOX_CDR_ENCAPSULATION_HEADER_SIZE;
    // Alignment is counted from the first byte after the header, so the header's own size does not
    // affect the padding of the body.
    self->_relativeBuffer = self->_currentPosition;
    return VOX_TRUE;
}

/* DHEADER. */

char *VOXXCdrStream_serializeDHeader(VOXCdrStream *self)
{
    if (self == nullptr || !align(self, 4, true)) {
        return nullptr;
    }
    char *place = self->_currentPosition;
    if (!putValue(self, "\0\0\0\0", 4, 4)) {
        return nullptr;
    }
    return place;
}

// Call this when the body is complete and the position is at its end. The length leaves out the
// four header bytes: with place at offset 8 and the position at 22, the value is 10.
VOXBoolean VOXXCdrStream_serializeDHeaderLength(VOXCdrStream *self, char *place)
{
    if (self == nullptr || place == nullptr || place < self->_buffer || self->_currentPosition < place + 4) {
        return VOX_FALSE;
    }
    size_t length = static_cast<size_t>(self->_currentPosition - (place + 4));
    if (length > 0xFFFFFFFFu) {
        return fail(self);
    }
    patchU32(self, place, static_cast<uint32_t>(length));
    return VOX_TRUE;
}

// Leaves the position on the first body byte. With savedBounds, the stream is also shortened to
// the end of the body, so reads of the body cannot run into what follows. The caller must then
// undo this with restoreBounds.
VOXBoolean VOXXCdrStream_deserializeDHeader(
        VOXCdrStream *self, void *reserved, uint32_t *bodyLength, char **bodyStart,
        VOXCdrStreamSavedBounds *savedBounds)
{
    (void) reserved;
    uint32_t length = 0;
    if (self == nullptr || !get(self, &length)) {
        return VOX_FALSE;
    }
    if (length > remainder(self)) {
        return fail(self);
    }
    if (bodyLength != nullptr) {
        *bodyLength = length;
    }
    if (bodyStart != nullptr) {
        *bodyStart = self->_currentPosition;
    }
    if (savedBounds != nullptr) {
        savedBounds->_buffer = self->_buffer;
        savedBounds->_bufferLength = self->_bufferLength;
        // The new length is counted from the start of the buffer, not from the body. At offset 20
        // with a 12-byte body, it becomes 32.
        self->_bufferLength = static_cast<uint32_t>(self->_currentPosition - self->_buffer) + length;
    }
    return VOX_TRUE;
}

// Gives back the length that was cut by deserializeDHeader; the position stays where it is. Nested
// bounds must be restored innermost first. If the stream has moved to another buffer, the old
// length does not apply and nothing is changed.
void VOXXCdrStream_restoreBounds(VOXCdrStream *self, const VOXCdrStreamSavedBounds *savedBounds)
{
    if (self == nullptr || savedBounds == nullptr || savedBounds->_buffer != self->_buffer) {
        return;
    }
    self->_bufferLength = savedBounds->_bufferLength;
}

/* EMHEADER. */

VOXBoolean VOXXCdrStream_serializeEMHeader(
        VOXCdrStream *self, uint32_t memberId, VOXBoolean mustUnderstand, uint32_t length)
{
    if (self == nullptr) {
        return VOX_FALSE;
    }
    if (memberId > VOX_XCDR_EMHEADER_ID_MASK) {
        return fail(self);
    }
    uint32_t lc;
    // Lengths of 1, 2, 4 and 8 are expressed in the header word alone. Every other length,
    // including 0, uses code 4 and a second word. A 4-byte member has code 2 and no extra word; a
    // 12-byte one has code 4 followed by 12.
    switch (length) {
    case 1: lc = 0; break;
    case 2: lc = 1; break;
    case 4: lc = 2; break;
    case 8: lc = 3; break;
    default: lc = 4; break;
    }
    uint32_t header = (mustUnderstand ? VOX_XCDR_EMHEADER_MUST_UNDERSTAND : 0u) |
                      (lc << VOX_XCDR_EMHEADER_LC_SHIFT) | memberId;
    if (!put(self, header)) {
        return VOX_FALSE;
    }
    return lc != 4 || put(self, length);
}

char *VOXXCdrStream_serializeEMHeaderReserve(VOXCdrStream *self, uint32_t memberId, VOXBoolean mustUnderstand)
{
    if (self == nullptr || memberId > VOX_XCDR_EMHEADER_ID_MASK) {
        return nullptr;
    }
    // The length is not known yet, so code 4 is always used, even if the member later turns out to
    // have 1, 2, 4 or 8 bytes. The returned place goes to serializeEMHeaderLength after the member
    // is written.
    uint32_t header = (mustUnderstand ? VOX_XCDR_EMHEADER_MUST_UNDERSTAND : 0u) |
                      (4u << VOX_XCDR_EMHEADER_LC_SHIFT) | memberId;
    if (!put(self, header)) {
        return nullptr;
    }
    char *place = self->_currentPosition;
    if (!put<uint32_t>(self, 0)) {
        return nullptr;
    }
    return place;
}

VOXBoolean VOXXCdrStream_serializeEMHeaderLength(VOXCdrStream *self, char *nextInt)
{
    // The reserved word sits directly before the member, just as a DHEADER sits before its body,
    // so the same calculation applies.
    return VOXXCdrStream_serializeDHeaderLength(self, nextInt);
}

VOXBoolean VOXXCdrStream_deserializeEMHeader(
        VOXCdrStream *self, uint32_t *memberId, VOXBoolean *mustUnderstand, uint32_t *length)
{
    uint32_t header = 0;
    if (self == nullptr || memberId == nullptr || length == nullptr || !get(self, &header)) {
        return VOX_FALSE;
    }
    uint32_t lc = (header >> VOX_XCDR_EMHEADER_LC_SHIFT) & 7u;
    uint64_t size = 0;
    if (lc < 4) {
        // Codes 0 to 3 give sizes of 1, 2, 4 and 8, the reverse of the switch in
        // serializeEMHeader.
        size = 1u << lc;
    } else {
        uint32_t nextInt = 0;
        if (lc == 4) {
            if (!get(self, &nextInt)) {
                return VOX_FALSE;
            }
            size = nextInt;
        } else {
            // The NEXTINT is the member's first word: leave the position on it.
            if (!align(self, 4, false) || remainder(self) < 4) {
                return fail(self);
            }
            readU32Peek(self, self->_currentPosition, &nextInt);
            uint64_t unit = lc == 5 ? 1u : (lc == 6 ? 4u : 8u);
            // The word belongs to the member here, so its own four bytes are added. Code 6 with
            // the value 3 gives 4 + 4 * 3 = 16. The 64-bit unit keeps a large value times 8 from
            // wrapping before the room check.
            size = 4u + unit * nextInt;
        }
    }
    if (size > remainder(self)) {
        return fail(self);
    }
    *memberId = header & VOX_XCDR_EMHEADER_ID_MASK;
    if (mustUnderstand != nullptr) {
        *mustUnderstand = (header & VOX_XCDR_EMHEADER_MUST_UNDERSTAND) != 0;
    }
    *length = static_cast<uint32_t>(size);
    return VOX_TRUE;
}

// Hashes the bytes from the start of the buffer up to the current position, so an encapsulation
// header at the start is included and unused space is not. Moving the position back beforehand
// changes what is hashed.
VOXBoolean VOXCdrStream_computeMD5(const VOXCdrStream *self, uint8_t digest[16])
{
    if (self == nullptr || digest == nullptr || self->_currentPosition < self->_buffer) {
        return VOX_FALSE;
    }
    size_t used = static_cast<size_t>(self->_currentPosition - self->_buffer);
    // The position can lie past the length, for instance if the stream was shortened to a body;
    // the digest is then refused.
    if (used > self->_bufferLength) {
        return VOX_FALSE;
    }
    return VOXOsapiHash_computeMd5(self->_buffer, used, digest);
}

}  // extern "C"
