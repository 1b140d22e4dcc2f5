// Feeds arbitrary bytes to the CDR stream readers and to the serialized-TypeCode reader.
//
// The first byte chooses the byte order and XCDR version; the following bytes are a script of read
// operations (one byte each, with a count byte where the operation takes one), run against the rest
// of the input as the stream. Everything read is released, so leaks show up as well as over-reads.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "fuzz_quiet.h"
#include "cdr/cdr_stream.h"
#include "cdr/cdr_typecode.h"
#include "osapi/osapi_heap.h"

namespace {

// Calls the TypeCode queries and ignores their results, since the aim is to make them walk
// untrusted records. The caller keeps ownership of tc; only the copy made here is deleted here.
void exerciseTypeCode(VOXCdrTypeCode *tc)
{
    uint32_t kind = 0;
    uint32_t count = 0;
    VOXCdrTypeCode_get_kindFunc(tc, &kind);
    VOXCdrTypeCode_get_name(tc);
    VOXCdrTypeCode_get_content_type(tc);
    VOXCdrTypeCode_get_concrete_base_type(tc);
    VOXXCdrTypeCode_getArrayElementCount(tc);
    VOXBoolean keyed = VOX_FALSE;
    VOXCdrTypeCode_is_keyed(tc, &keyed);
    if (VOXCdrTypeCode_get_member_countFunc(tc, &count)) {
        // The member count comes from the input, so the cap of 64 keeps one huge claimed count
        // from dominating the run.
        for (uint32_t i = 0; i < count && i < 64; ++i) {
            uint16_t reps = 0;
            uint32_t labels = 0;
            int32_t value = 0;
            VOXCdrTypeCode_get_member_nameFunc(tc, i);
            VOXCdrTypeCode_get_member_typeFunc(tc, i);
            VOXCdrTypeCode_get_member_label_count(tc, i, &labels);
            // Label 0 is requested whatever the label count says, so members without labels go
            // through this path too.
            VOXCdrTypeCode_get_member_label(tc, i, 0, &value);
            if (VOXCdrTypeCode_get_representation_count(tc, i, &reps)) {
                // Picks the last representation, for example index 2 when reps is 3. With reps 0
                // it asks for index 0, because subtracting 1 would wrap around.
                VOXCdrTypeCode_get_representation_type(tc, i, reps > 0 ? reps - 1u : 0u);
            }
        }
    }
    VOXCdrTypeCode *copy = VOXCdrTypeCode_create_serialized(tc);
    VOXBoolean equal = VOX_FALSE;
    if (copy != nullptr) {
        // The comparison is run for its reads alone; an unequal result is not treated as a
        // failure.
        VOXCdrTypeCode_equal(tc, copy, &equal);
    }
    VOXCdrTypeCode_delete_stream(copy);
}

}  // namespace

// Splits the input into a mode byte, a script length byte, the script and the stream bytes. The
// script runs on one stream, then a fresh stream over the same bytes is given to the TypeCode
// reader.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    const uint8_t mode = data[0];
    // Gives 0 to 31 steps: a second byte of 37 means 5 script bytes, so a 10-byte input leaves 3
    // bytes for the stream.
    const size_t scriptLength = data[1] % 32;
    // Must come before the subtraction for inputLength, which would otherwise wrap around on a
    // short input.
    if (size < 2 + scriptLength) {
        return 0;
    }
    const uint8_t *script = data + 2;
    size_t inputLength = size - 2 - scriptLength;
    // A private copy, so that the sanitizers see any read past its end.
    char *input = nullptr;
    if (!VOXOsapiHeap_allocateBufferNotAligned(&input, inputLength)) {
        return 0;
    }
    if (inputLength > 0) {
        std::memcpy(input, script + scriptLength, inputLength);
    }
    VOXCdrStream stream;
    VOXCdrStream_init(&stream);
    VOXCdrStream_set(&stream, input, static_cast<uint32_t>(inputLength));
    VOXCdrStream_setEndian(&stream, (mode & 1) ? VOX_CDR_LITTLE_ENDIAN : VOX_CDR_BIG_ENDIAN);
    stream._xcdrVersion = (mode & 2) ? 2 : 1;
    // Mode bit 2 makes the stream start with an encapsulation header. A mode of 6, for instance,
    // sets big endian and version 2, then reads the header.
    if (mode & 4) {
        VOXXCdrStream_deserializeAndSetCdrEncapsulation(&stream);
    }

    // These variables outlive a step because some operations finish what an earlier one began.
    VOXCdrStreamSavedBounds bounds{};
    bool bounded = false;
    VOXCdrStreamParameterState state{};
    uint32_t parameterLength = 0;
    bool inParameter = false;
    for (size_t step = 0; step < scriptLength; ++step) {
        // One byte holds both operation and argument: 77 gives operation 5 with argument 3, a
        // three-element primitive array. Read failures do not end the script, so later steps also
        // run on a stream after a refused read.
        const uint8_t op = script[step] % 24;
        const uint32_t arg = script[step] / 24;  // 0..10
        // Room for the largest read a script step can ask for: 10 long doubles, or 120 octets.
        union {
            uint8_t bytes[16 * 16];
            uint16_t units[64];
            double d;
        } scratch;
        uint32_t u32 = 0, id = 0, length = 0;
        VOXBoolean flag = VOX_FALSE;
        switch (op) {
        // The length limit grows from 1 to 2^30 in powers of eight, which keeps the shift within
        // 32 bits. The text is freed whether or not the read succeeded.
        case 0: { char *text = nullptr; VOXCdrStream_deserializeStringEx(&stream, &text, 1u << (arg * 3), VOX_TRUE);
                  VOXOsapiHeap_freeString(text); break; }
        case 1: VOXCdrStream_deserializeString(&stream, reinterpret_cast<char *>(scratch.bytes), sizeof scratch.bytes); break;
        case 2: VOXCdrStream_skipString(&stream, 0xFFFFFFFFu); break;
        case 3: VOXCdrStream_deserializeWstring(&stream, scratch.units, 64); break;
        case 4: VOXCdrStream_skipWstring(&stream, 0xFFFFFFFFu); break;
        // The argument is already the element count, so the element kind is taken from the step's
        // position in the script.
        case 5: VOXCdrStream_deserializePrimitiveArray(&stream, scratch.bytes, arg, static_cast<int>(step % 14)); break;
        case 6: VOXCdrStream_deserializePrimitiveSequence(&stream, scratch.bytes, &u32, 128 / 16, static_cast<int>(arg % 14)); break;
        case 7: VOXCdrStream_skipPrimitiveSequence(&stream, 0xFFFFFFFFu, static_cast<int>(arg % 14)); break;
        case 8: VOXCdrStream_skipPrimitiveArray(&stream, arg * 1000u, static_cast<int>(arg % 14)); break;
        case 9: VOXCdrStream_deserializeDouble(&stream, &scratch.d); break;
        case 10: VOXCdrStream_deserializeLongDouble(&stream, scratch.bytes); break;
        case 11: VOXCdrStream_deserializeBoolean(&stream, scratch.bytes); break;
        case 12: VOXCdrStream_deserializeWchar(&stream, scratch.units); break;
        case 13:
            // There is room for one set of saved bounds, so an earlier narrowing is undone before
            // the next header overwrites it. A failed read clears the flag, and those bounds are
            // then never restored.
            if (bounded) {
                VOXXCdrStream_restoreBounds(&stream, &bounds);
            }
            bounded = VOXXCdrStream_deserializeDHeader(&stream, nullptr, &length, nullptr, &bounds) != 0;
            break;
        case 14: if (VOXXCdrStream_deserializeEMHeader(&stream, &id, &flag, &length)) VOXCdrStream_skipOctets(&stream, length); break;
        case 15: inParameter = VOXCdrStream_deserializeParameterHeader(&stream, &id, &parameterLength, &state, &flag) != 0; break;
        // Runs only after a successful parameter header read, as state and parameterLength come
        // from it. Clearing the flag prevents a second move from the same header.
        case 16: if (inParameter) VOXCdrStream_moveToNextParameterHeader(&stream, &state, parameterLength); inParameter = false; break;
        case 17: VOXCdrStream_align(&stream, 1u << (arg % 4)); break;
        case 18: { VOXCdrTypeCode *tc = VOXCdrTypeCode_deserialize(&stream);
                   if (tc != nullptr) { exerciseTypeCode(tc); VOXCdrTypeCode_delete_stream(tc); } break; }
        case 19: VOXXCdrStream_deserializeAndSetCdrEncapsulation(&stream); break;
        case 20: VOXCdrStream_deserializeOctets(&stream, scratch.bytes, arg * 12); break;
        case 21: { uint8_t digest[16]; VOXCdrStream_computeMD5(&stream, digest); break; }
        case 22: VOXCdrStream_deserializeUnsignedLongLong(&stream, reinterpret_cast<uint64_t *>(scratch.bytes)); break;
        // Reached only by operation 23, this jumps to a multiple of 7, so later reads can start at
        // unaligned offsets or revisit bytes.
        default: VOXCdrStream_setCurrentPositionOffset(&stream, arg * 7u); break;
        }
    }
    // The serialized-TypeCode reader over the whole input, at offsets 0 and 4.
    for (uint32_t offset : {0u, 4u}) {
        // A new stream keeps the position, bounds and byte order left by the script out of this
        // pass; mode bit 3 sets its byte order separately.
        VOXCdrStream whole;
        VOXCdrStream_init(&whole);
        VOXCdrStream_set(&whole, input, static_cast<uint32_t>(inputLength));
        VOXCdrStream_setEndian(&whole, (mode & 8) ? VOX_CDR_LITTLE_ENDIAN : VOX_CDR_BIG_ENDIAN);
        if (VOXCdrStream_setCurrentPositionOffset(&whole, offset)) {
            VOXCdrTypeCode *tc = VOXCdrTypeCode_deserialize(&whole);
            if (tc != nullptr) {
                exerciseTypeCode(tc);
                VOXCdrTypeCode_delete_stream(tc);
            }
        }
    }
    // Both passes point into this buffer, so it is freed only after the last of them.
    VOXOsapiHeap_freeBufferNotAligned(input);
    return 0;
}
