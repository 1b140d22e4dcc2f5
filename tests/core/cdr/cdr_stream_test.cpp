// CDR streams: byte-exact encodings in XCDR1 and XCDR2, both byte orders, and refusal of malformed
// input. The expected bytes are worked out by hand from the XTypes 1.3 encoding rules.
#include <cstring>
#include <string>
#include <vector>

#include "cdr/cdr_md5.h"
#include "cdr/cdr_stream.h"
#include "osapi/osapi_heap.h"
#include "test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Fixture with a single stream that serves as writer or reader in turn. The tests open a writer,
// serialize, compare written() with the expected octets, and then open a reader over those same
// octets. Opening a reader repoints the stream, so written() has a meaning only before that.
class CdrStreamTest : public testsupport::HeapCheckedTest {
protected:
    // A writer over a zero-filled buffer of `capacity` bytes.
    void openWriter(uint32_t capacity = 256)
    {
        // The 0xEE fill makes padding visible: an expected 0x00 in a gap matches only if the
        // serializer really wrote it.
        buffer_.assign(capacity, 0xEE);
        VOXCdrStream_init(&stream_);
        VOXCdrStream_set(&stream_, reinterpret_cast<char *>(buffer_.data()), capacity);
    }
    Bytes written() const
    {
        // The offset counts from the start of the buffer, so the 4 octets of the encapsulation
        // header are part of the result.
        return Bytes(buffer_.begin(), buffer_.begin() + VOXCdrStream_getCurrentPositionOffset(&stream_));
    }
    // A reader over a copy of `bytes` (kept alive by the fixture).
    VOXCdrStream *openReader(const Bytes &bytes)
    {
        // Copying first lets callers pass a temporary list of octets. The stream keeps plain
        // pointers into input_, so opening another reader ends the use of the previous one.
        input_ = bytes;
        VOXCdrStream_init(&stream_);
        VOXCdrStream_set(&stream_, reinterpret_cast<char *>(input_.data()), static_cast<uint32_t>(input_.size()));
        return &stream_;
    }

    VOXCdrStream stream_{};
    Bytes buffer_;
    Bytes input_;
};

// struct { octet a; long b; double c; string s; } with a=1, b=0x12345678, c=1.0, s="hi".
TEST_F(CdrStreamTest, FinalStructXcdr1LittleEndian)
{
    openWriter();
    // Alignment is counted from the end of this header: the double lands at body offset 8, which
    // is offset 12 in the buffer, without further padding.
    ASSERT_TRUE(VOXXCdrStream_serializeCdrEncapsulation(&stream_, VOX_CDR_ENCAPSULATION_ID_CDR_LE, 0));
    ASSERT_TRUE(VOXCdrStream_serializeOctet(&stream_, 1));
    ASSERT_TRUE(VOXCdrStream_serializeLong(&stream_, 0x12345678));
    ASSERT_TRUE(VOXCdrStream_serializeDouble(&stream_, 1.0));
    ASSERT_TRUE(VOXCdrStream_serializeString(&stream_, "hi", 100));
    const Bytes expected = {
        0x00, 0x01, 0x00, 0x00,                          // CDR_LE, options 0
        0x01, 0x00, 0x00, 0x00,                          // a, 3 padding octets
        0x78, 0x56, 0x34, 0x12,                          // b
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F,  // c at offset 8
        0x03, 0x00, 0x00, 0x00, 'h', 'i', 0x00};         // s
    EXPECT_EQ(expected, written());

    VOXCdrStream *in = openReader(expected);
    uint8_t a = 0;
    int32_t b = 0;
    double c = 0;
    // Starting from null makes deserializeStringEx allocate the text, and the test then owns it
    // and has to free it for the heap check to pass.
    char *s = nullptr;
    ASSERT_TRUE(VOXXCdrStream_deserializeAndSetCdrEncapsulation(in));
    EXPECT_EQ(VOX_CDR_ENCAPSULATION_ID_CDR_LE, in->_encapsulationKind);
    EXPECT_EQ(1, in->_xcdrVersion);
    ASSERT_TRUE(VOXCdrStream_deserializeOctet(in, &a));
    ASSERT_TRUE(VOXCdrStream_deserializeLong(in, &b));
    ASSERT_TRUE(VOXCdrStream_deserializeDouble(in, &c));
    ASSERT_TRUE(VOXCdrStream_deserializeStringEx(in, &s, 100, VOX_TRUE));
    EXPECT_EQ(1, a);
    EXPECT_EQ(0x12345678, b);
    EXPECT_EQ(1.0, c);
    EXPECT_STREQ("hi", s);
    // Nothing left over means the reader skipped the same 3 padding octets that the writer
    // inserted after a.
    EXPECT_EQ(0u, VOXCdrStream_getRemainder(in));
    VOXOsapiHeap_freeString(s);
}

// struct { long b; double c; }: XCDR1 aligns the double on 8, XCDR2 on 4.
TEST_F(CdrStreamTest, EightByteAlignmentDiffersBetweenVersions)
{
    struct Case {
        uint16_t kind;
        Bytes expected;
    };
    // After the long the body offset is 4. XCDR1 pads to 8, giving 20 octets with the header,
    // while XCDR2 places the double at once, giving 16.
    const Case cases[] = {
        {VOX_CDR_ENCAPSULATION_ID_CDR_BE,
         {0x00, 0x00, 0x00, 0x00, 0x12, 0x34, 0x56, 0x78, 0x00, 0x00, 0x00, 0x00,
          0x3F, 0xF0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {VOX_CDR_ENCAPSULATION_ID_CDR2_BE,
         {0x00, 0x06, 0x00, 0x00, 0x12, 0x34, 0x56, 0x78, 0x3F, 0xF0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {VOX_CDR_ENCAPSULATION_ID_CDR2_LE,
         {0x00, 0x07, 0x00, 0x00, 0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        openWriter();
        ASSERT_TRUE(VOXXCdrStream_serializeCdrEncapsulation(&stream_, c.kind, 0));
        ASSERT_TRUE(VOXCdrStream_serializeLong(&stream_, 0x12345678));
        ASSERT_TRUE(VOXCdrStream_serializeDouble(&stream_, 1.0));
        EXPECT_EQ(c.expected, written());

        VOXCdrStream *in = openReader(c.expected);
        int32_t b = 0;
        double d = 0;
        ASSERT_TRUE(VOXXCdrStream_deserializeAndSetCdrEncapsulation(in));
        ASSERT_TRUE(VOXCdrStream_deserializeLong(in, &b));
        ASSERT_TRUE(VOXCdrStream_deserializeDouble(in, &d));
        EXPECT_EQ(0x12345678, b);
        EXPECT_EQ(1.0, d);
    }
}

// @appendable struct { short s; long long v; } in D_CDR2_LE: DHEADER 12, body aligned to 4.
TEST_F(CdrStreamTest, AppendableStructWithDHeader)
{
    openWriter();
    ASSERT_TRUE(VOXXCdrStream_serializeCdrEncapsulation(&stream_, VOX_CDR_ENCAPSULATION_ID_D_CDR2_LE, 0));
    // The returned pointer marks the reserved length word. It is filled in by
    // serializeDHeaderLength once the body is complete, since the length is not known before.
    char *dheader = VOXXCdrStream_serializeDHeader(&stream_);
    ASSERT_NE(nullptr, dheader);
    ASSERT_TRUE(VOXCdrStream_serializeShort(&stream_, 0x0102));
    // The short ends at offset 6 after the header, so 2 octets of padding bring the long long to
    // 8. The body is then 2 + 2 + 8 = 12 octets, the value patched into the DHEADER.
    ASSERT_TRUE(VOXCdrStream_serializeLongLong(&stream_, 5));
    ASSERT_TRUE(VOXXCdrStream_serializeDHeaderLength(&stream_, dheader));
    const Bytes expected = {0x00, 0x09, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x02, 0x01, 0x00, 0x00,
                            0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(expected, written());

    // A reader that knows only the first member skips what follows through the DHEADER.
    Bytes longer = expected;
    VOXCdrStream *in = openReader(longer);
    ASSERT_TRUE(VOXXCdrStream_deserializeAndSetCdrEncapsulation(in));
    uint32_t bodyLength = 0;
    char *bodyStart = nullptr;
    VOXCdrStreamSavedBounds saved{};
    ASSERT_TRUE(VOXXCdrStream_deserializeDHeader(in, nullptr, &bodyLength, &bodyStart, &saved));
    EXPECT_EQ(12u, bodyLength);
    int16_t s = 0;
    ASSERT_TRUE(VOXCdrStream_deserializeShort(in, &s));
    EXPECT_EQ(0x0102, s);
    // Restoring the bounds does not move the position, which still stands after the short. The
    // jump to bodyStart + 12 is what skips the unread member, and it comes after the wider bounds
    // are back.
    VOXXCdrStream_restoreBounds(in, &saved);
    in->_currentPosition = bodyStart + bodyLength;
    EXPECT_EQ(0u, VOXCdrStream_getRemainder(in));
}

// The DHEADER cuts the stream: nothing past the body can be read until the bounds are restored.
TEST_F(CdrStreamTest, DHeaderBoundsReadsToTheBody)
{
    const Bytes bytes = {0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00};
    VOXCdrStream *in = openReader(bytes);
    // These octets carry no encapsulation header, so the byte order and the version have to be set
    // by hand before the DHEADER is read.
    VOXCdrStream_setEndian(in, VOX_CDR_LITTLE_ENDIAN);
    in->_xcdrVersion = 2;
    VOXCdrStreamSavedBounds saved{};
    uint32_t length = 0;
    ASSERT_TRUE(VOXXCdrStream_deserializeDHeader(in, nullptr, &length, nullptr, &saved));
    int32_t v = 0;
    ASSERT_TRUE(VOXCdrStream_deserializeLong(in, &v));
    EXPECT_EQ(1, v);
    // Four more octets do exist in the buffer, but they lie beyond the body of length 4. The
    // refused read leaves the position alone, so the same call yields 2 after the restore.
    EXPECT_FALSE(VOXCdrStream_deserializeLong(in, &v));
    VOXXCdrStream_restoreBounds(in, &saved);
    EXPECT_TRUE(VOXCdrStream_deserializeLong(in, &v));
    EXPECT_EQ(2, v);
}

// @mutable struct { @id(1) long x; @id(2) string s; } with x=7, s="ab" in PL_CDR2_LE.
TEST_F(CdrStreamTest, MutableStructWithMemberHeaders)
{
    openWriter();
    ASSERT_TRUE(VOXXCdrStream_serializeCdrEncapsulation(&stream_, VOX_CDR_ENCAPSULATION_ID_PL_CDR2_LE, 0));
    char *dheader = VOXXCdrStream_serializeDHeader(&stream_);
    // With the length known to be 4, the header encodes it as length code 2 in bits 28 to 30 and
    // needs no NEXTINT word, giving 0x20000001.
    ASSERT_TRUE(VOXXCdrStream_serializeEMHeader(&stream_, 1, VOX_FALSE, 4));
    ASSERT_TRUE(VOXCdrStream_serializeLong(&stream_, 7));
    // The string's size is not known yet, so this form reserves a NEXTINT and returns its place.
    // Must understand sets bit 31 and length code 4 sets bit 30, which gives 0xC0000002.
    char *nextInt = VOXXCdrStream_serializeEMHeaderReserve(&stream_, 2, VOX_TRUE);
    ASSERT_NE(nullptr, nextInt);
    ASSERT_TRUE(VOXCdrStream_serializeString(&stream_, "ab", 10));
    // Both length calls receive just the stream and the reserved place, so they measure up to the
    // current position. The member is closed first, with 4 + 3 = 7 octets, and then the body, with
    // 8 + 8 + 7 = 23.
    ASSERT_TRUE(VOXXCdrStream_serializeEMHeaderLength(&stream_, nextInt));
    ASSERT_TRUE(VOXXCdrStream_serializeDHeaderLength(&stream_, dheader));
    const Bytes expected = {
        0x00, 0x0B, 0x00, 0x00,              // PL_CDR2_LE
        0x17, 0x00, 0x00, 0x00,              // DHEADER: 23
        0x01, 0x00, 0x00, 0x20,              // EMHEADER: LC 2 (4 octets), id 1
        0x07, 0x00, 0x00, 0x00,              // x
        0x02, 0x00, 0x00, 0xC0,              // EMHEADER: must understand, LC 4, id 2
        0x07, 0x00, 0x00, 0x00,              // NEXTINT: 7
        0x03, 0x00, 0x00, 0x00, 'a', 'b', 0x00};
    EXPECT_EQ(expected, written());

    VOXCdrStream *in = openReader(expected);
    ASSERT_TRUE(VOXXCdrStream_deserializeAndSetCdrEncapsulation(in));
    uint32_t body = 0;
    // The body start and the saved bounds are optional outputs. Passing null for them suits this
    // reader, which never needs to restore the bounds.
    ASSERT_TRUE(VOXXCdrStream_deserializeDHeader(in, nullptr, &body, nullptr, nullptr));
    uint32_t id = 0, length = 0;
    // It starts as true so that the check for member 1 proves the header reader writes the flag
    // rather than leaving it.
    VOXBoolean mu = VOX_TRUE;
    ASSERT_TRUE(VOXXCdrStream_deserializeEMHeader(in, &id, &mu, &length));
    EXPECT_EQ(1u, id);
    EXPECT_FALSE(mu);
    EXPECT_EQ(4u, length);
    // Skipping by the reported length lands exactly on the next EMHEADER, which is how a reader
    // passes over a member it does not know.
    ASSERT_TRUE(VOXCdrStream_skipOctets(in, length));
    ASSERT_TRUE(VOXXCdrStream_deserializeEMHeader(in, &id, &mu, &length));
    EXPECT_EQ(2u, id);
    EXPECT_TRUE(mu);
    // The NEXTINT has been consumed here, so the stream stands on the string's own length word.
    EXPECT_EQ(7u, length);
    char text[8];
    ASSERT_TRUE(VOXCdrStream_deserializeString(in, text, sizeof text));
    EXPECT_STREQ("ab", text);
}

// Length codes 5 to 7: the NEXTINT is the member's own first word and stays to be read.
TEST_F(CdrStreamTest, MemberHeaderLengthCodesSharingNextInt)
{
    struct Case {
        uint32_t lc;
        uint32_t nextInt;
        uint32_t expectedLength;
    };
    // The multiplier of NEXTINT is 1, 4 and 8 for codes 5, 6 and 7, and the word itself adds 4: 8
    // + 4, 2 x 4 + 4 and 1 x 8 + 4 are all 12.
    const Case cases[] = {{5, 8, 12}, {6, 2, 12}, {7, 1, 12}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lc);
        Bytes bytes = {0x09, 0x00, 0x00, static_cast<uint8_t>(c.lc << 4), static_cast<uint8_t>(c.nextInt), 0, 0, 0};
        // The member has to be present in full, because a header whose length runs past the buffer
        // is refused.
        bytes.resize(4 + c.expectedLength, 0);
        VOXCdrStream *in = openReader(bytes);
        VOXCdrStream_setEndian(in, VOX_CDR_LITTLE_ENDIAN);
        in->_xcdrVersion = 2;
        uint32_t id = 0, length = 0;
        ASSERT_TRUE(VOXXCdrStream_deserializeEMHeader(in, &id, nullptr, &length));
        EXPECT_EQ(9u, id);
        EXPECT_EQ(c.expectedLength, length);
        // Offset 4 is just after the EMHEADER, so the NEXTINT word is still unread and counts as
        // part of the 12 octets.
        EXPECT_EQ(4u, VOXCdrStream_getCurrentPositionOffset(in));
    }
}

// @mutable struct { @id(1) long x; @id(0x4000) short y; } in PL_CDR_BE (XCDR1 parameter list).
TEST_F(CdrStreamTest, ParameterListXcdr1BigEndian)
{
    openWriter();
    ASSERT_TRUE(VOXXCdrStream_serializeCdrEncapsulation(&stream_, VOX_CDR_ENCAPSULATION_ID_PL_CDR_BE, 0));
    // The state links a header to the later call that fills in its length. It can be reused for
    // the next parameter once that call has been made.
    VOXCdrStreamParameterState state{};
    ASSERT_TRUE(VOXCdrStream_serializeParameterHeader(&stream_, &state, 1, VOX_FALSE, VOX_FALSE));
    ASSERT_TRUE(VOXCdrStream_serializeLong(&stream_, 7));
    ASSERT_TRUE(VOXCdrStream_serializeParameterLength(&stream_, &state));
    // 0x4000 does not fit in the 14 bits a short parameter id has, so the extended form is
    // written: a fixed length of 8, followed by the id and the length as 32-bit words.
    ASSERT_TRUE(VOXCdrStream_serializeParameterHeader(&stream_, &state, 0x4000, VOX_TRUE, VOX_FALSE));
    ASSERT_TRUE(VOXCdrStream_serializeShort(&stream_, 3));
    // The short takes 2 octets and closing the parameter pads it to 4, so the next header starts
    // on a 4-octet boundary. The stored length includes that padding.
    ASSERT_TRUE(VOXCdrStream_serializeParameterLength(&stream_, &state));
    ASSERT_TRUE(VOXCdrStream_serializeParameterListEnd(&stream_));
    const Bytes expected = {
        0x00, 0x02, 0x00, 0x00,                          // PL_CDR_BE
        0x00, 0x01, 0x00, 0x04, 0x00, 0x00, 0x00, 0x07,  // id 1, length 4, x
        0x7F, 0x01, 0x00, 0x08,                          // PID_EXTENDED | must understand, length 8
        0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x04,  // id 0x4000, length 4
        0x00, 0x03, 0x00, 0x00,                          // y, padded to 4
        0x3F, 0x02, 0x00, 0x00};                         // list end
    EXPECT_EQ(expected, written());

    VOXCdrStream *in = openReader(expected);
    ASSERT_TRUE(VOXXCdrStream_deserializeAndSetCdrEncapsulation(in));
    std::vector<uint32_t> ids;
    // The list holds two parameters and an end marker. The limit of 10 keeps a reader that misses
    // the marker from looping forever.
    for (int guard = 0; guard < 10; ++guard) {
        uint32_t id = 0, length = 0;
        VOXBoolean mu = VOX_FALSE;
        VOXCdrStreamParameterState rs{};
        ASSERT_TRUE(VOXCdrStream_deserializeParameterHeader(in, &id, &length, &rs, &mu));
        if (id == VOX_CDR_PID_LIST_END) {
            break;
        }
        ids.push_back(id);
        if (id == 0x4000) {
            EXPECT_TRUE(mu);
            int16_t y = 0;
            ASSERT_TRUE(VOXCdrStream_deserializeShort(in, &y));
            EXPECT_EQ(3, y);
        }
        // This moves by the parameter's length and not by what was read: x is left unread, and y
        // has 2 of its 4 octets read, yet both times the next header is found.
        ASSERT_TRUE(VOXCdrStream_moveToNextParameterHeader(in, &rs, length));
    }
    EXPECT_EQ((std::vector<uint32_t>{1, 0x4000}), ids);
}

// Writes values whose padding depends on what precedes them, then reads them back, and finally
// skips them, which must follow the same alignment rules as reading.
TEST_F(CdrStreamTest, WideStringsAndPrimitiveArrays)
{
    const uint16_t text[] = {0x68, 0xE9, 0};
    const int16_t shorts[] = {1, -2, 3};
    const uint64_t longs[] = {0x0102030405060708ull};
    openWriter();
    ASSERT_TRUE(VOXXCdrStream_serializeCdrEncapsulation(&stream_, VOX_CDR_ENCAPSULATION_ID_CDR_BE, 0));
    // The bound of 3 counts the terminator held in memory, although the terminator is not sent.
    ASSERT_TRUE(VOXCdrStream_serializeWstring(&stream_, text, 3));
    // A single octet leaves an odd offset, so the array after it has to pad before its first
    // short.
    ASSERT_TRUE(VOXCdrStream_serializeOctet(&stream_, 0xAA));
    ASSERT_TRUE(VOXCdrStream_serializePrimitiveArray(&stream_, shorts, 3, VOX_CDR_SHORT_TYPE));
    // A null pointer is accepted because the count is 0.
    ASSERT_TRUE(VOXCdrStream_serializePrimitiveArray(&stream_, nullptr, 0, VOX_CDR_LONG_LONG_TYPE));
    ASSERT_TRUE(VOXCdrStream_serializePrimitiveSequence(&stream_, longs, 1, 4, VOX_CDR_UNSIGNED_LONG_LONG_TYPE));
    const Bytes expected = {
        0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x04, 0x00, 0x68, 0x00, 0xE9,  // wstring: 4 octets, no terminator
        0xAA, 0x00,                                      // octet, pad to 2
        0x00, 0x01, 0xFF, 0xFE, 0x00, 0x03,              // shorts; empty array adds nothing
        0x00, 0x00, 0x00, 0x01,                          // sequence length 1 (offset 16)
        0x00, 0x00, 0x00, 0x00,                          // pad to 8 (offset 24)
        0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    EXPECT_EQ(expected, written());

    VOXCdrStream *in = openReader(expected);
    ASSERT_TRUE(VOXXCdrStream_deserializeAndSetCdrEncapsulation(in));
    // The 9s show that the reader itself adds the terminator, since the comparison covers all
    // three units and the wire holds just two.
    uint16_t wide[3] = {9, 9, 9};
    uint8_t octet = 0;
    int16_t s[3] = {};
    uint64_t l[4] = {};
    uint32_t count = 0;
    ASSERT_TRUE(VOXCdrStream_deserializeWstring(in, wide, 3));
    EXPECT_EQ(0, std::memcmp(text, wide, sizeof text));
    ASSERT_TRUE(VOXCdrStream_deserializeOctet(in, &octet));
    ASSERT_TRUE(VOXCdrStream_deserializePrimitiveArray(in, s, 3, VOX_CDR_SHORT_TYPE));
    EXPECT_EQ(-2, s[1]);
    ASSERT_TRUE(VOXCdrStream_deserializePrimitiveSequence(in, l, &count, 4, VOX_CDR_UNSIGNED_LONG_LONG_TYPE));
    EXPECT_EQ(1u, count);
    EXPECT_EQ(longs[0], l[0]);

    // The same values skipped.
    in = openReader(expected);
    ASSERT_TRUE(VOXXCdrStream_deserializeAndSetCdrEncapsulation(in));
    ASSERT_TRUE(VOXCdrStream_skipWstring(in, 3));
    ASSERT_TRUE(VOXCdrStream_skipPrimitiveArray(in, 1, VOX_CDR_OCTET_TYPE));
    ASSERT_TRUE(VOXCdrStream_skipPrimitiveArray(in, 3, VOX_CDR_SHORT_TYPE));
    ASSERT_TRUE(VOXCdrStream_skipPrimitiveSequence(in, 4, VOX_CDR_UNSIGNED_LONG_LONG_TYPE));
    // Reaching the end exactly shows that the skip functions count the pad octet after 0xAA and
    // the 4 octets before the 64-bit element.
    EXPECT_EQ(0u, VOXCdrStream_getRemainder(in));
}

// Long doubles are 16 octets, aligned on 8 in XCDR1 and 4 in XCDR2, swapped as one value.
TEST_F(CdrStreamTest, LongDoubleAlignmentAndSwap)
{
    uint8_t value[16];
    for (int i = 0; i < 16; ++i) {
        value[i] = static_cast<uint8_t>(i + 1);
    }
    openWriter();
    // Setting the kind directly chooses version and byte order without writing a header, so offset
    // 0 is the first octet of the long.
    VOXCdrStream_setEncapsulationKind(&stream_, VOX_CDR_ENCAPSULATION_ID_CDR2_BE);
    ASSERT_TRUE(VOXCdrStream_serializeLong(&stream_, 0));
    ASSERT_TRUE(VOXCdrStream_serializeLongDouble(&stream_, value));
    Bytes out = written();
    // XCDR2 aligns on 4, so the value follows the long at once: 4 + 16 = 20. The XCDR1 stream
    // below needs 4 more octets of padding, hence 24.
    ASSERT_EQ(20u, out.size());
    const bool hostLittle = VOXCdrStream_getNativeEndian() == VOX_CDR_LITTLE_ENDIAN;
    // A little-endian host must reverse all 16 octets for big-endian output, so the last one, 16,
    // comes first. Swapping two halves of 8 separately would put 8 there.
    EXPECT_EQ(hostLittle ? 16 : 1, out[4]);

    openWriter();
    VOXCdrStream_setEncapsulationKind(&stream_, VOX_CDR_ENCAPSULATION_ID_CDR_BE);
    ASSERT_TRUE(VOXCdrStream_serializeLong(&stream_, 0));
    ASSERT_TRUE(VOXCdrStream_serializeLongDouble(&stream_, value));
    EXPECT_EQ(24u, written().size());
}

// Covers which encapsulation ids are accepted, what a header sets in the stream, and that a
// refused header leaves a writer at its start.
TEST_F(CdrStreamTest, EncapsulationIdentifiers)
{
    for (uint16_t id : {4, 5, 12, 0xFFFF}) {
        SCOPED_TRACE(id);
        openWriter();
        EXPECT_FALSE(VOXXCdrStream_serializeCdrEncapsulation(&stream_, id, 0));
        EXPECT_EQ(0u, VOXCdrStream_getCurrentPositionOffset(&stream_));
        // The id is stored high octet first whatever byte order it announces, since a reader must
        // decode it before it knows that order.
        Bytes header = {static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id), 0, 0};
        EXPECT_FALSE(VOXXCdrStream_deserializeAndSetCdrEncapsulation(openReader(header)));
    }
    struct Case {
        uint16_t id;
        int32_t endian;
        int32_t version;
    };
    // Among the accepted ids used here, even ones are big-endian and odd ones little-endian, while
    // 0 and 3 belong to XCDR1 and 8 and 11 to XCDR2.
    for (const Case &c : {Case{0, VOX_CDR_BIG_ENDIAN, 1}, Case{3, VOX_CDR_LITTLE_ENDIAN, 1},
                          Case{8, VOX_CDR_BIG_ENDIAN, 2}, Case{11, VOX_CDR_LITTLE_ENDIAN, 2}}) {
        Bytes header = {0, static_cast<uint8_t>(c.id), 0x00, 0x03};
        VOXCdrStream *in = openReader(header);
        ASSERT_TRUE(VOXXCdrStream_deserializeAndSetCdrEncapsulation(in));
        EXPECT_EQ(c.endian, in->_endian);
        EXPECT_EQ(c.version, in->_xcdrVersion);
        EXPECT_EQ(3, in->_encapsulationOptions);
        // Swapping depends on the host, so the expectation is computed from the native byte order
        // instead of being a constant.
        EXPECT_EQ(in->_endian != VOXCdrStream_getNativeEndian(), in->_needByteSwap != 0);
    }
    // A header needs four octets.
    EXPECT_FALSE(VOXXCdrStream_deserializeAndSetCdrEncapsulation(openReader({0x00, 0x01, 0x00})));
    openWriter(3);
    EXPECT_FALSE(VOXXCdrStream_serializeCdrEncapsulation(&stream_, VOX_CDR_ENCAPSULATION_ID_CDR_LE, 0));
    EXPECT_NE(0u, stream_._status);
    EXPECT_EQ(0u, VOXCdrStream_getCurrentPositionOffset(&stream_));
    // Together with the zero offset this shows that a refused header has no partial effect on the
    // stream.
    EXPECT_EQ(stream_._buffer, stream_._relativeBuffer);
    // The default header repeats the stream's kind and options; a stored header sets them.
    openWriter();
    // Id 7 with options 2. The call below both writes these octets and adopts them, so the default
    // header after it comes out the same.
    const uint8_t stored[4] = {0x00, 0x07, 0x00, 0x02};
    ASSERT_TRUE(VOXXCdrStream_serializeAndSetCdrEncapsulationFromHeader(&stream_, stored));
    EXPECT_EQ(7, stream_._encapsulationKind);
    ASSERT_TRUE(VOXXCdrStream_serializeCdrEncapsulationDefault(&stream_));
    EXPECT_EQ((Bytes{0x00, 0x07, 0x00, 0x02, 0x00, 0x07, 0x00, 0x02}), written());
}

// Writers never pass the end of the buffer.
TEST_F(CdrStreamTest, WritersStopAtTheEndOfTheBuffer)
{
    // Six octets hold the first short but neither the 8-octet double nor the string, which needs 4
    // for its length and 4 for the text with its NUL.
    openWriter(6);
    ASSERT_TRUE(VOXCdrStream_serializeShort(&stream_, 1));
    EXPECT_FALSE(VOXCdrStream_serializeDouble(&stream_, 1.0));
    EXPECT_FALSE(VOXCdrStream_serializeString(&stream_, "abc", 10));
    // A refused write does not block later ones that fit, even though the stream keeps a status.
    EXPECT_TRUE(VOXCdrStream_serializeShort(&stream_, 2));
    // Expecting a refusal here means the buffer is full, so the short before it ended at 6. The
    // refused writes have therefore already moved the position from 2 to 4 for alignment, and
    // callers cannot count on it being unchanged.
    EXPECT_FALSE(VOXCdrStream_serializeOctet(&stream_, 3));
    EXPECT_NE(0u, stream_._status);
    openWriter(64);
    EXPECT_FALSE(VOXCdrStream_serializeString(&stream_, "toolong", 7));  // 8 with the NUL
    EXPECT_FALSE(VOXCdrStream_serializeString(&stream_, nullptr, 7));
    const uint16_t wide[] = {1, 2, 3, 0};
    // Three units plus the terminator make 4, over the bound of 3.
    EXPECT_FALSE(VOXCdrStream_serializeWstring(&stream_, wide, 3));
    const int32_t longs[3] = {1, 2, 3};
    // The bound is checked before the room in the buffer, or independently of it: 3 elements would
    // fit in 64 octets but exceed the maximum of 2.
    EXPECT_FALSE(VOXCdrStream_serializePrimitiveSequence(&stream_, longs, 3, 2, VOX_CDR_LONG_TYPE));
    // 99 is not a primitive type the stream knows, so there is no element size to use.
    EXPECT_FALSE(VOXCdrStream_serializePrimitiveArray(&stream_, longs, 3, 99));
}

// Readers refuse truncated input and lengths that claim more than the buffer holds, without
// reading past it or allocating for the claimed size (the heap check of the fixture sees leaks).
TEST_F(CdrStreamTest, ReadersRefuseTruncatedAndLyingInput)
{
    struct Case {
        const char *what;
        Bytes bytes;
    };
    // The huge length, 0xFFFFFFF0, is close to the top of 32 bits, where adding it to an offset
    // could wrap round and look small. The unterminated case has all its octets present and fails
    // on the last one not being NUL.
    const Case strings[] = {
        {"empty", {}},
        {"short length", {0x03, 0x00}},
        {"length past the end", {0x05, 0x00, 0x00, 0x00, 'a', 'b', 0x00}},
        {"huge length", {0xF0, 0xFF, 0xFF, 0xFF, 'a', 0x00}},
        {"no terminator", {0x02, 0x00, 0x00, 0x00, 'a', 'b'}},
        {"over the maximum", {0x05, 0x00, 0x00, 0x00, 'a', 'b', 'c', 'd', 0x00}},
    };
    for (const Case &c : strings) {
        SCOPED_TRACE(c.what);
        char *text = nullptr;
        VOXCdrStream *in = openReader(c.bytes);
        VOXCdrStream_setEndian(in, VOX_CDR_LITTLE_ENDIAN);
        EXPECT_FALSE(VOXCdrStream_deserializeStringEx(in, &text, 4, VOX_TRUE));
        // A refused string hands nothing to the caller, so there is nothing to free on this path.
        EXPECT_EQ(nullptr, text);
        in = openReader(c.bytes);
        VOXCdrStream_setEndian(in, VOX_CDR_LITTLE_ENDIAN);
        // Skipping applies the same checks as reading, including the bound and the terminator.
        EXPECT_FALSE(VOXCdrStream_skipString(in, 4));
    }

    VOXCdrStream *in = openReader({0xFF, 0xFF, 0xFF, 0x3F, 0x00, 0x00});
    VOXCdrStream_setEndian(in, VOX_CDR_LITTLE_ENDIAN);
    int32_t longs[4];
    uint32_t count = 0;
    // The count 0x3FFFFFFF passes the bound of 0xFFFFFFFF, so the octets really left, 2 of them,
    // must be what stops the read. Otherwise the 4-element array would be overrun.
    EXPECT_FALSE(VOXCdrStream_deserializePrimitiveSequence(in, longs, &count, 0xFFFFFFFFu, VOX_CDR_LONG_TYPE));
    EXPECT_EQ(0u, count);
    in = openReader({0x05, 0x00, 0x00, 0x00, 1, 0, 0, 0});
    VOXCdrStream_setEndian(in, VOX_CDR_LITTLE_ENDIAN);
    EXPECT_FALSE(VOXCdrStream_deserializePrimitiveSequence(in, longs, &count, 4, VOX_CDR_LONG_TYPE));
    in = openReader({0xFF, 0xFF, 0xFF, 0xFF});
    // At 16 octets per element this count needs more than 32 bits, so the size must not be trusted
    // after a 32-bit multiplication. All octets are 0xFF, which makes the byte order irrelevant.
    EXPECT_FALSE(VOXCdrStream_skipPrimitiveSequence(in, 0xFFFFFFFFu, VOX_CDR_LONG_DOUBLE_TYPE));

    // Odd octet count and a count beyond the bound of a wide string.
    uint16_t wide[8];
    in = openReader({0x00, 0x00, 0x00, 0x03, 0x00, 0x61, 0x00});
    EXPECT_FALSE(VOXCdrStream_deserializeWstring(in, wide, 8));
    in = openReader({0x00, 0x00, 0x00, 0x04, 0x00, 0x61, 0x00, 0x62});
    // Two units arrive, but the reader also needs room for the terminator it adds, 3 in total
    // against a bound of 2.
    EXPECT_FALSE(VOXCdrStream_deserializeWstring(in, wide, 2));

    // A boolean is 0 or 1.
    uint8_t flag = 0;
    in = openReader({0x02});
    EXPECT_FALSE(VOXCdrStream_deserializeBoolean(in, &flag));
    uint8_t flags[2];
    in = openReader({0x01, 0x07});
    // The second element is invalid, so the array reader has to look at the values and cannot just
    // copy the octets.
    EXPECT_FALSE(VOXCdrStream_deserializePrimitiveArray(in, flags, 2, VOX_CDR_BOOLEAN_TYPE));

    // DHEADER, member header and parameter lengths beyond the buffer.
    uint32_t length = 0, id = 0;
    in = openReader({0x09, 0x00, 0x00, 0x00, 1, 2, 3, 4});
    VOXCdrStream_setEndian(in, VOX_CDR_LITTLE_ENDIAN);
    // The DHEADER claims 9 octets where 4 follow.
    EXPECT_FALSE(VOXXCdrStream_deserializeDHeader(in, nullptr, &length, nullptr, nullptr));
    in = openReader({0x01, 0x00, 0x00, 0x30, 1, 2, 3, 4});  // LC 3: 8 octets, 4 present
    VOXCdrStream_setEndian(in, VOX_CDR_LITTLE_ENDIAN);
    EXPECT_FALSE(VOXXCdrStream_deserializeEMHeader(in, &id, nullptr, &length));
    in = openReader({0x01, 0x00, 0x00, 0x70, 0xFF, 0xFF, 0xFF, 0xFF});  // LC 7: NEXTINT x 8
    VOXCdrStream_setEndian(in, VOX_CDR_LITTLE_ENDIAN);
    // 0xFFFFFFFF x 8 + 4 does not fit in 32 bits, so the length has to be refused rather than
    // reduced to its low word.
    EXPECT_FALSE(VOXXCdrStream_deserializeEMHeader(in, &id, nullptr, &length));
    VOXCdrStreamParameterState state{};
    in = openReader({0x00, 0x01, 0x00, 0x08, 0, 0, 0, 1});
    EXPECT_FALSE(VOXCdrStream_deserializeParameterHeader(in, &id, &length, &state, nullptr));
    in = openReader({0x3F, 0x01, 0x00, 0x04, 0, 0, 0, 1});  // extended header too short
    EXPECT_FALSE(VOXCdrStream_deserializeParameterHeader(in, &id, &length, &state, nullptr));
    in = openReader({0x3F, 0x01, 0x00, 0x08, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF});
    // The extended header itself is complete here; what fails is its 32-bit length of 0xFFFFFFFF
    // with no octets after it.
    EXPECT_FALSE(VOXCdrStream_deserializeParameterHeader(in, &id, &length, &state, nullptr));
}

// The last argument of deserializeStringEx decides who provides the memory: true lets it replace
// the caller's buffer, false makes it copy into the buffer it was given.
TEST_F(CdrStreamTest, StringExReallocatesAndCopiesInPlace)
{
    const Bytes bytes = {0x06, 0x00, 0x00, 0x00, 'h', 'e', 'l', 'l', 'o', 0x00,
                         0x00, 0x00, 0x00, 0x00, 0x00, 0x00};  // then a length of 0
    char *text = nullptr;
    // The existing buffer is made for one character, too small for "hello", so the first read has
    // to replace it without leaking it.
    ASSERT_TRUE(VOXOsapiHeap_allocateString(&text, 1));
    std::strcpy(text, "x");
    VOXCdrStream *in = openReader(bytes);
    VOXCdrStream_setEndian(in, VOX_CDR_LITTLE_ENDIAN);
    ASSERT_TRUE(VOXCdrStream_deserializeStringEx(in, &text, 100, VOX_TRUE));
    EXPECT_STREQ("hello", text);
    // The first string ends at offset 10, so 2 octets of padding precede this length word at 12. A
    // length of 0, without even a NUL, is accepted and gives an empty string.
    ASSERT_TRUE(VOXCdrStream_deserializeStringEx(in, &text, 100, VOX_FALSE));
    EXPECT_STREQ("", text);
    VOXOsapiHeap_freeString(text);

    char fixed[6];
    in = openReader(bytes);
    VOXCdrStream_setEndian(in, VOX_CDR_LITTLE_ENDIAN);
    // The slot points at a stack array, which must not be freed or reallocated. Its 6 octets are
    // exactly "hello" with the NUL.
    char *slot = fixed;
    ASSERT_TRUE(VOXCdrStream_deserializeStringEx(in, &slot, sizeof fixed, VOX_FALSE));
    EXPECT_STREQ("hello", fixed);
}

struct Pair {
    int16_t a;
    int32_t b;
};

// Element callback for the non-primitive readers: param is the caller's int counter and element is
// the Pair to fill. A failed read of a stops before b and returns false.
VOXBoolean readPair(void *param, void *element, VOXCdrStream *stream)
{
    ++*static_cast<int *>(param);
    auto *p = static_cast<Pair *>(element);
    return VOXCdrStream_deserializeShort(stream, &p->a) && VOXCdrStream_deserializeLong(stream, &p->b);
}

// Reads elements through a callback, first stored one after another and then reached through an
// array of pointers.
TEST_F(CdrStreamTest, NonPrimitiveSequenceThroughCallbacks)
{
    const Bytes bytes = {0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02,
                         0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04};
    Pair pairs[3] = {};
    uint32_t count = 0;
    int calls = 0;
    VOXCdrStream *in = openReader(bytes);
    VOXCdrStream_setEndian(in, VOX_CDR_BIG_ENDIAN);
    // Elements are found at steps of sizeof(Pair) in pairs. The maximum is 3 and the stream holds
    // 2, so pairs[2] stays untouched for the next part.
    ASSERT_TRUE(VOXCdrStream_deserializeNonPrimitiveSequence(in, pairs, &count, 3, sizeof(Pair), readPair, VOX_FALSE,
                                                             &calls));
    EXPECT_EQ(2u, count);
    EXPECT_EQ(2, calls);
    EXPECT_EQ(3, pairs[1].a);
    EXPECT_EQ(4, pairs[1].b);

    Pair *refs[2] = {&pairs[2], &pairs[0]};
    in = openReader(Bytes(bytes.begin() + 4, bytes.end()));
    VOXCdrStream_setEndian(in, VOX_CDR_BIG_ENDIAN);
    // With the pointer flag set, refs holds addresses of elements and the element size of 0 is not
    // needed. The first element goes to pairs[2] and the second to pairs[0].
    ASSERT_TRUE(VOXCdrStream_deserializeNonPrimitiveArray(in, refs, 2, 0, readPair, VOX_TRUE, &calls));
    EXPECT_EQ(1, pairs[2].a);
    EXPECT_EQ(3, pairs[0].a);

    // A count above the bound is refused before any element is read.
    calls = 0;
    in = openReader(bytes);
    VOXCdrStream_setEndian(in, VOX_CDR_BIG_ENDIAN);
    EXPECT_FALSE(VOXCdrStream_deserializeNonPrimitiveSequence(in, pairs, &count, 1, sizeof(Pair), readPair,
                                                              VOX_FALSE, &calls));
    EXPECT_EQ(0, calls);
}

// Writes the high half of each octet first, as the digests of the test suite are printed.
std::string hex(const uint8_t digest[16])
{
    static const char *digits = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 16; ++i) {
        out += digits[digest[i] >> 4];
        out += digits[digest[i] & 15];
    }
    return out;
}

// Checks each digest twice, through the incremental functions and through a stream, against the
// published values.
TEST(CdrMd5, Rfc1321TestSuite)
{
    struct Case {
        const char *input;
        const char *digest;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        uint8_t digest[16];
        VOXCdrMD5Context context;
        VOXCdrMD5_init(&context);
        // Fed in pieces of 7 so that block boundaries fall mid-append.
        const auto *bytes = reinterpret_cast<const uint8_t *>(c.input);
        uint32_t length = static_cast<uint32_t>(std::strlen(c.input));
        // Since 64 is not a multiple of 7, the piece from 63 to 69 of the 80-octet input straddles
        // the first block. The empty input makes no append call at all.
        for (uint32_t i = 0; i < length; i += 7) {
            VOXCdrMD5_append(&context, bytes + i, length - i < 7 ? length - i : 7);
        }
        VOXCdrMD5_finish(&context, digest);
        EXPECT_EQ(c.digest, hex(digest));

        std::string copy = c.input;
        VOXCdrStream stream;
        VOXCdrStream_init(&stream);
        VOXCdrStream_set(&stream, copy.data(), length);
        // computeMD5 covers the octets from the start of the stream to the current position, so
        // the position is moved past the text as if it had just been written.
        stream._currentPosition += length;
        ASSERT_TRUE(VOXCdrStream_computeMD5(&stream, digest));
        EXPECT_EQ(c.digest, hex(digest));
    }
}

}  // namespace
