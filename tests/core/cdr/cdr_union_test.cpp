// Unions in the XCDR interpreter: byte-exact encodings of final, appendable and mutable unions in
// XCDR1 and XCDR2, every discriminator kind, unions nested in structs, arrays, sequences and other
// unions, unions as keys and optional members, size queries, and malformed input.
#include <cstddef>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "cdr/cdr_interpreter.h"
#include "cdr/cdr_stream.h"
#include "cdr/cdr_typecode.h"
#include "redevadi/common/dds_c_primitive_sequences.h"
#include "redevadi/typecode/dds_c_interpreter_support.h"
#include "osapi/osapi_heap.h"
#include "cdr_typecode_fixture.h"
#include "test_support.h"

namespace {

using cdrfixture::member;
using cdrfixture::primitive;
using testsupport::HeapCheckedTest;
using Bytes = std::vector<unsigned char>;

// union U switch (long) { case 1: short a; case 2: case 3: string s; case 4: double x; }
// (x is the default member in the tests that give U one).
struct U {
    // The discriminator sits beside the branches instead of sharing storage with them, so a sample
    // can hold a stale value in a branch that d does not select. The tests use this to check what
    // a read leaves in unselected branches.
    int32_t d;
    int16_t a;
    // Heap owned in samples that deserialize fills, but a string literal in the hand-written input
    // samples. Only the former may be passed to finalizeU.
    char *s;
    double x;
};

// union N switch (octet) { case 1: U u; case 2: sequence<long> seq; }
struct N {
    uint8_t d;
    U u;
    DDS_LongSeq seq;
};

// union K switch (short) { case 1: long l; case 2: octet o; }
struct K {
    int16_t d;
    int32_t l;
    uint8_t o;
};

// struct H { @key K k; @optional U opt; U arr[2]; sequence<U> list; N n; }
struct H {
    K k;
    // Null means the optional member is absent. When present, the U is a separate allocation,
    // which release frees after the string inside it.
    U *opt;
    U arr[2];
    DDS_Sequence list;
    N n;
};

// The constant picks both the byte order and the XCDR version of a stream. The PL_ forms are used
// here for mutable types, and D_XCDR2_BE for an appendable one.
const uint16_t XCDR1_LE = VOX_CDR_ENCAPSULATION_ID_CDR_LE;
const uint16_t XCDR1_BE = VOX_CDR_ENCAPSULATION_ID_CDR_BE;
const uint16_t PL_XCDR1_LE = VOX_CDR_ENCAPSULATION_ID_PL_CDR_LE;
const uint16_t XCDR2_LE = VOX_CDR_ENCAPSULATION_ID_CDR2_LE;
const uint16_t XCDR2_BE = VOX_CDR_ENCAPSULATION_ID_CDR2_BE;
const uint16_t D_XCDR2_BE = VOX_CDR_ENCAPSULATION_ID_D_CDR2_BE;
const uint16_t PL_XCDR2_LE = VOX_CDR_ENCAPSULATION_ID_PL_CDR2_LE;
const uint16_t PL_XCDR2_BE = VOX_CDR_ENCAPSULATION_ID_PL_CDR2_BE;

// Returns a copy that finalizeU can free, or null if the allocation fails. The length handed to
// the allocator leaves out the NUL, so the strcpy depends on room for one more character being
// reserved.
char *heapString(const char *text)
{
    char *copy = nullptr;
    if (VOXOsapiHeap_allocateString(&copy, static_cast<uint32_t>(std::strlen(text)))) {
        std::strcpy(copy, text);
    }
    return copy;
}

// Frees s without looking at d, so s must be null or come from the heap, whatever branch is
// selected. Resetting it to null lets the same sample be finalized or read into again.
VOXBoolean finalizeU(void *sample)
{
    U *u = static_cast<U *>(sample);
    VOXOsapiHeap_freeString(u->s);
    u->s = nullptr;
    return VOX_TRUE;
}

// Test bytes carry no encapsulation header: the kind is set on the stream directly and the payload
// starts at offset 0. Output lands in the caller's buffer, which has to outlive the stream.
VOXCdrStream streamOver(void *buffer, uint32_t length, uint16_t encapsulation)
{
    VOXCdrStream stream;
    VOXCdrStream_init(&stream);
    VOXCdrStream_set(&stream, static_cast<char *>(buffer), length);
    VOXCdrStream_setEncapsulationKind(&stream, encapsulation);
    return stream;
}

// Asks the stream itself which version an encapsulation implies, so the size queries agree with
// what serialize will use. The probe touches no data, hence the null buffer of length 0. A version
// other than 2 is reported as 1.
int versionOf(uint16_t encapsulation)
{
    VOXCdrStream probe = streamOver(nullptr, 0, encapsulation);
    return probe._xcdrVersion == 2 ? 2 : 1;
}

// The type codes refer to each other by pointer: uTc is used by nTc, arrayTc, seqUTc and hMembers.
// A test that edits uTc therefore changes all of them, but has to call use or useU afterwards,
// because the programs are built from the type codes at that point.
class Unions : public HeapCheckedTest {
protected:
    void SetUp() override
    {
        HeapCheckedTest::SetUp();
        // Indexed by the kind value itself, so a kind added here must be below the array's 24
        // entries. Slots for kinds not in this list stay zeroed and must not be used as a member
        // type.
        for (uint32_t k : {VOX_CDR_TK_LONG, VOX_CDR_TK_SHORT, VOX_CDR_TK_DOUBLE, VOX_CDR_TK_OCTET}) {
            prims[k] = primitive(k);
        }
        stringTc = primitive(VOX_CDR_TK_STRING);
        // This bound stands for an unbounded string; with it the maximum size query reports
        // VOX_XCDR_UNBOUNDED_SIZE. MaximumAndMinimumSizes lowers it to 10 to get finite numbers.
        stringTc._length = 0x7FFFFFFF;

        uMembers[0] = member("a", 1, &prims[VOX_CDR_TK_SHORT], VOX_CDR_MEMBER_FLAG_REQUIRED);
        // A single label is stored inline in _label. With two or more, _labels points to an array
        // instead, as for the string branch below.
        uMembers[0]._labelCount = 1;
        uMembers[0]._label = 1;
        uMembers[1] = member("s", 2, &stringTc, VOX_CDR_MEMBER_FLAG_REQUIRED);
        uMembers[1]._labelCount = 2;
        // Labels 2 and 3 both select s. The array is a fixture field because the member keeps only
        // a pointer to it.
        uMembers[1]._labels = sLabels;
        uMembers[2] = member("x", 3, &prims[VOX_CDR_TK_DOUBLE], VOX_CDR_MEMBER_FLAG_REQUIRED);
        uMembers[2]._labelCount = 1;
        uMembers[2]._label = 4;
        // For a union, slot 0 locates the discriminator and member i uses slot i + 1, so three
        // members need four slots. The struct H below has no discriminator, and there member i
        // uses slot i.
        uAccess[0].offset = offsetof(U, d);
        uAccess[1].offset = offsetof(U, a);
        uAccess[2].offset = offsetof(U, s);
        uAccess[3].offset = offsetof(U, x);
        uSai = sai(sizeof(U), uAccess);
        uTc = aggregate(VOX_CDR_TK_UNION, "U", &prims[VOX_CDR_TK_LONG], 3, uMembers, &uSai);
        // Only the address is stored, so filling in finalizeSample on the next line still takes
        // effect.
        uTc._typePlugin = &uPlugin;
        uPlugin.finalizeSample = finalizeU;

        // The sequence type needs its element type, a bound and the shared access information for
        // DDS sequences. The bound 0x7FFFFFFF again leaves it unbounded.
        seqLongTc = primitive(VOX_CDR_TK_SEQUENCE);
        seqLongTc._typeCode = &prims[VOX_CDR_TK_LONG];
        seqLongTc._length = 0x7FFFFFFF;
        seqLongTc._sampleAccessInfo = &DDS_g_sai_seq;
        nMembers[0] = member("u", 1, &uTc, VOX_CDR_MEMBER_FLAG_REQUIRED);
        nMembers[0]._labelCount = 1;
        nMembers[0]._label = 1;
        nMembers[1] = member("seq", 2, &seqLongTc, VOX_CDR_MEMBER_FLAG_REQUIRED);
        nMembers[1]._labelCount = 1;
        nMembers[1]._label = 2;
        nAccess[0].offset = offsetof(N, d);
        nAccess[1].offset = offsetof(N, u);
        nAccess[2].offset = offsetof(N, seq);
        nSai = sai(sizeof(N), nAccess);
        nTc = aggregate(VOX_CDR_TK_UNION, "N", &prims[VOX_CDR_TK_OCTET], 2, nMembers, &nSai);

        kMembers[0] = member("l", 1, &prims[VOX_CDR_TK_LONG], VOX_CDR_MEMBER_FLAG_REQUIRED);
        kMembers[0]._labelCount = 1;
        kMembers[0]._label = 1;
        kMembers[1] = member("o", 2, &prims[VOX_CDR_TK_OCTET], VOX_CDR_MEMBER_FLAG_REQUIRED);
        kMembers[1]._labelCount = 1;
        kMembers[1]._label = 2;
        kAccess[0].offset = offsetof(K, d);
        kAccess[1].offset = offsetof(K, l);
        kAccess[2].offset = offsetof(K, o);
        kSai = sai(sizeof(K), kAccess);
        shortTc = primitive(VOX_CDR_TK_SHORT);
        // The extensibility flag is combined with the kind in one word. K is final here and no
        // test changes that, so it adds no header of its own when nested in H or used as a key.
        kTc = aggregate(VOX_CDR_TK_UNION | VOX_CDR_TYPECODE_FLAG_FINAL, "K", &shortTc, 2, kMembers, &kSai);

        // Unlike the sequences, the array gets no access information: its two elements lie inline
        // in H at the offset of arr.
        arrayTc = primitive(VOX_CDR_TK_ARRAY);
        arrayTc._typeCode = &uTc;
        arrayTc._length = 2;
        arrayTc._dimensionCount = 1;
        seqUTc = primitive(VOX_CDR_TK_SEQUENCE);
        seqUTc._typeCode = &uTc;
        seqUTc._length = 0x7FFFFFFF;
        seqUTc._sampleAccessInfo = &DDS_g_sai_seq;
        // K is the only key member, so the key tests see nothing but k. The member ids 1 to 5
        // matter once H is made mutable, since they then appear in the member headers.
        hMembers[0] = member("k", 1, &kTc, VOX_CDR_MEMBER_FLAG_KEY);
        hMembers[1] = member("opt", 2, &uTc, VOX_CDR_MEMBER_FLAG_OPTIONAL);
        hMembers[2] = member("arr", 3, &arrayTc, VOX_CDR_MEMBER_FLAG_REQUIRED);
        hMembers[3] = member("list", 4, &seqUTc, VOX_CDR_MEMBER_FLAG_REQUIRED);
        hMembers[4] = member("n", 5, &nTc, VOX_CDR_MEMBER_FLAG_REQUIRED);
        hAccess[0].offset = offsetof(H, k);
        hAccess[1].offset = offsetof(H, opt);
        hAccess[2].offset = offsetof(H, arr);
        hAccess[3].offset = offsetof(H, list);
        hAccess[4].offset = offsetof(H, n);
        hSai = sai(sizeof(H), hAccess);
        hTc = aggregate(VOX_CDR_TK_STRUCT, "H", nullptr, 5, hMembers, &hSai);
    }

    // Undoes SetUp in reverse: the programs are released before the base class tears down, so they
    // are not alive when it finishes.
    void TearDown() override
    {
        VOXXCdrInterpreterPrograms_finalize(&programs);
        HeapCheckedTest::TearDown();
    }

    // What the generated finalize of H would do.
    void release(H &h)
    {
        // The string inside has to go first, since freeing the U itself would lose the only
        // pointer to it.
        if (h.opt != nullptr) {
            finalizeU(h.opt);
            VOXOsapiHeap_freeBufferNotAligned(h.opt);
            h.opt = nullptr;
        }
        finalizeU(&h.arr[0]);
        finalizeU(&h.arr[1]);
        // Runs to _maximum, not _length, because elements past the current length may still own
        // strings from an earlier, longer read. It must come before the sequence is finalized,
        // while the buffer still exists.
        for (uint32_t i = 0; i < h.list._maximum; ++i) {
            finalizeU(static_cast<U *>(h.list._contiguous_buffer) + i);
        }
        DDS_Sequence_finalize(&h, offsetof(H, list), &hMembers[3]);
        // Both branches of N are released whatever n.d says, which works because an unselected
        // branch is left null or empty.
        finalizeU(&h.n.u);
        DDS_Sequence_finalize(&h.n, offsetof(N, seq), &nMembers[1]);
    }

    // Keeps the pointer to the offsets and does not copy them, so the access array has to live as
    // long as the programs built from it are used.
    static VOXXCdrSampleAccessInfo sai(uint32_t size, VOXXCdrMemberAccessInfo *access)
    {
        VOXXCdrSampleAccessInfo info {};
        info.language = VOX_XCDR_SAMPLE_ACCESS_INFO_GENERATED;
        info.typeSize = size;
        info.memberAccessInfos = access;
        return info;
    }

    // Builds a union or a struct, depending on kind, which may already include an extensibility
    // flag. For a union, content is the discriminator's type; a struct passes null. Members and
    // access information are referenced, not copied.
    static VOXCdrTypeCode aggregate(uint32_t kind, const char *name, VOXCdrTypeCode *content, uint32_t count,
                                    VOXCdrTypeCodeMember *members, VOXXCdrSampleAccessInfo *info)
    {
        VOXCdrTypeCode tc = primitive(kind);
        tc._name = const_cast<char *>(name);
        tc._typeCode = content;
        tc._memberCount = count;
        tc._members = members;
        tc._sampleAccessInfo = info;
        return tc;
    }

    // Finalizes the previous programs first, so a test can call it repeatedly in a loop. The
    // ASSERT leaves only this helper on failure, not the calling test, which goes on with unusable
    // programs.
    void use(VOXCdrTypeCode *tc, uint32_t kinds = VOX_XCDR_PROGRAM_ALL)
    {
        VOXXCdrInterpreterPrograms_finalize(&programs);
        ASSERT_TRUE(VOXXCdrInterpreterPrograms_initialize(&programs, tc, nullptr, kinds));
    }

    // Replaces the whole kind word, so the extensibility from an earlier case does not linger; 0
    // means appendable. Other edits to uTc, such as _defaultIndex, must be made before this call
    // to reach the programs.
    void useU(uint32_t extensibility)
    {
        uTc._kind = VOX_CDR_TK_UNION | extensibility;
        use(&uTc);
    }

    // Serializes with an exact size query; a buffer one byte short fails.
    Bytes serialize(const void *sample, uint16_t encapsulation)
    {
        // The size query is checked from both sides. For a sample of 10 bytes, a stream of 9 must
        // fail, and one of 10 must succeed and end at position 10. An estimate that is too large
        // or too small would break one of these checks.
        uint32_t size = VOXXCdrInterpreter_getSerializedSampleSize(&programs, sample, versionOf(encapsulation), 0);
        EXPECT_GT(size, 0u);
        Bytes buffer(size + 1);
        VOXCdrStream shortStream = streamOver(buffer.data(), size - 1, encapsulation);
        EXPECT_FALSE(VOXXCdrInterpreter_serialize(&programs, sample, &shortStream, nullptr));
        VOXCdrStream stream = streamOver(buffer.data(), size, encapsulation);
        EXPECT_TRUE(VOXXCdrInterpreter_serialize(&programs, sample, &stream, nullptr));
        EXPECT_EQ(size, VOXCdrStream_getCurrentPositionOffset(&stream));
        buffer.resize(size);
        return buffer;
    }

    // Reads at most length bytes; the default SIZE_MAX means all of them. A successful read must
    // also consume everything it was given, or the test fails. After a false result the sample may
    // be partly filled, so callers still have to release it. The bytes are taken by value because
    // the stream wants a writable pointer.
    bool deserialize(Bytes bytes, uint16_t encapsulation, void *sample, size_t length = SIZE_MAX)
    {
        uint32_t n = static_cast<uint32_t>(std::min(length, bytes.size()));
        VOXCdrStream stream = streamOver(bytes.data(), n, encapsulation);
        bool ok = VOXXCdrInterpreter_deserialize(&programs, sample, &stream, nullptr) != 0;
        if (ok) {
            EXPECT_EQ(n, VOXCdrStream_getCurrentPositionOffset(&stream));
        }
        return ok;
    }

    // True only if the skip succeeds and stops exactly at the end, so a skip that falls short of
    // the last byte counts as a failure.
    bool skips(Bytes bytes, uint16_t encapsulation)
    {
        VOXCdrStream stream = streamOver(bytes.data(), static_cast<uint32_t>(bytes.size()), encapsulation);
        return VOXXCdrInterpreter_skip(&programs, &stream) &&
               VOXCdrStream_getCurrentPositionOffset(&stream) == bytes.size();
    }

    VOXCdrTypeCode prims[24] {};
    VOXCdrTypeCode stringTc {}, shortTc {}, seqLongTc {}, arrayTc {}, seqUTc {};
    int32_t sLabels[2] = {2, 3};
    VOXCdrTypeCodeMember uMembers[3] {}, nMembers[2] {}, kMembers[2] {}, hMembers[5] {};
    VOXXCdrMemberAccessInfo uAccess[4] {}, nAccess[3] {}, kAccess[3] {}, hAccess[5] {};
    VOXXCdrSampleAccessInfo uSai {}, nSai {}, kSai {}, hSai {};
    VOXXCdrTypePlugin uPlugin {};
    VOXCdrTypeCode uTc {}, nTc {}, kTc {}, hTc {};
    // Starts zeroed because use finalizes the programs before it initializes them, even on its
    // first call.
    VOXXCdrInterpreterPrograms programs {};
};

// Each case is taken through the full circle: serialize and compare, read into a dirty sample,
// serialize that again, skip, then try each shorter prefix. Mutable sizes add up as in the XCDR2
// LE case: 8 header bytes and 4 for the discriminator, then 8 and 2 for the short, giving a
// DHEADER of 22.
TEST_F(Unions, EncodingsAreByteExactAndRoundTrip)
{
    struct Case {
        const char *what;
        uint32_t extensibility;
        // When set, x becomes the default member, so a value no label names, such as 9, selects
        // the double. Without it such a value selects nothing and only the discriminator is
        // written.
        bool withDefault;
        uint16_t encapsulation;
        U sample;
        Bytes bytes;
    } cases[] = {
        {"final XCDR2 LE, string branch by its second label", VOX_CDR_TYPECODE_FLAG_FINAL, false, XCDR2_LE,
         {3, 0, const_cast<char *>("hi"), 0},
         {3, 0, 0, 0, 3, 0, 0, 0, 'h', 'i', 0}},
        {"appendable XCDR2 BE", 0, false, D_XCDR2_BE, {1, 0x0102, nullptr, 0},
         {0, 0, 0, 6, 0, 0, 0, 1, 1, 2}},
        {"mutable XCDR2 LE", VOX_CDR_TYPECODE_FLAG_MUTABLE, false, PL_XCDR2_LE, {1, 0x0102, nullptr, 0},
         {22, 0, 0, 0,                // DHEADER
          0, 0, 0, 0xC0, 4, 0, 0, 0,  // EMHEADER: must understand, LC 4, id 0; NEXTINT 4
          1, 0, 0, 0,
          1, 0, 0, 0x40, 2, 0, 0, 0,  // id 1, NEXTINT 2
          2, 1}},
        {"mutable XCDR2 BE, nothing selected", VOX_CDR_TYPECODE_FLAG_MUTABLE, false, PL_XCDR2_BE,
         {7, 0, nullptr, 0},
         {0, 0, 0, 12, 0xC0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 7}},
        {"mutable XCDR1 LE", VOX_CDR_TYPECODE_FLAG_MUTABLE, false, PL_XCDR1_LE, {2, 0, const_cast<char *>("hi"), 0},
         {0, 0x40, 4, 0, 2, 0, 0, 0,               // PID 0 must understand, length 4
          2, 0, 8, 0, 3, 0, 0, 0, 'h', 'i', 0, 0,  // PID 2, length 8 (padded)
          2, 0x3F, 0, 0}},                         // list end
        {"final XCDR1 BE, double aligned to 8", VOX_CDR_TYPECODE_FLAG_FINAL, false, XCDR1_BE, {4, 0, nullptr, 1.0},
         {0, 0, 0, 4, 0, 0, 0, 0, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
        {"final XCDR2 LE, double aligned to 4", VOX_CDR_TYPECODE_FLAG_FINAL, false, XCDR2_LE, {4, 0, nullptr, 1.0},
         {4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        {"appendable XCDR1 LE, nothing selected", 0, false, XCDR1_LE, {7, 0, nullptr, 0}, {7, 0, 0, 0}},
        {"final XCDR2 LE, default member", VOX_CDR_TYPECODE_FLAG_FINAL, true, XCDR2_LE, {9, 0, nullptr, 2.0},
         {9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40}},
        {"mutable XCDR2 BE, default member", VOX_CDR_TYPECODE_FLAG_MUTABLE, true, PL_XCDR2_BE, {-1, 0, nullptr, 2.0},
         {0, 0, 0, 28, 0xC0, 0, 0, 0, 0, 0, 0, 4, 0xFF, 0xFF, 0xFF, 0xFF,
          0x40, 0, 0, 3, 0, 0, 0, 8, 0x40, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // This is the position in uMembers, not the member id: 2 is x, whose id is 3. A value of
        // -1 means the union has no default member.
        uTc._defaultIndex = c.withDefault ? 2 : -1;
        useU(c.extensibility);
        EXPECT_EQ(c.bytes, serialize(&c.sample, c.encapsulation));
        // The sample starts on the string branch with an allocated string, so a read that selects
        // another branch has to free it and leave s null.
        U out {2, 0, heapString("previous"), 0};  // dropped unless the string branch is read again
        ASSERT_TRUE(deserialize(c.bytes, c.encapsulation, &out));
        EXPECT_EQ(c.sample.d, out.d);
        if (c.sample.s != nullptr) {
            ASSERT_NE(nullptr, out.s);
            EXPECT_STREQ(c.sample.s, out.s);
        } else {
            EXPECT_EQ(nullptr, out.s);
        }
        // Both are compared even when unselected: the unused ones are 0 in the case and in the
        // starting sample, so a read that writes to the wrong branch shows up here.
        EXPECT_EQ(c.sample.a, out.a);
        EXPECT_EQ(c.sample.x, out.x);
        EXPECT_EQ(c.bytes, serialize(&out, c.encapsulation));
        EXPECT_TRUE(skips(c.bytes, c.encapsulation));
        // Every truncation fails cleanly.
        for (size_t cut = 0; cut < c.bytes.size(); ++cut) {
            EXPECT_FALSE(deserialize(c.bytes, c.encapsulation, &out, cut)) << cut;
        }
        finalizeU(&out);
    }
}

TEST_F(Unions, EveryDiscriminatorKindSelectsByLabel)
{
    // One layout serves each discriminator width, because d is as wide as the widest of them. The
    // interpreter reads only the first bytes at offset 0, so this relies on a little-endian host:
    // 0xFFFE in d appears as FE FF, which is -2 as a short.
    struct V {
        uint64_t d;  // the discriminator in its low bytes
        int32_t v;
    };
    VOXCdrTypeCode enumTc = primitive(VOX_CDR_TK_ENUM);
    VOXCdrTypeCodeMember enumerators[3] = {member("RED", 0, &prims[VOX_CDR_TK_LONG], 2),
                                           member("GREEN", 0, &prims[VOX_CDR_TK_LONG], 2),
                                           member("BLUE", 0, &prims[VOX_CDR_TK_LONG], 2)};
    for (int i = 0; i < 3; ++i) {
        // The ordinal is what an enumeration label is matched against: label 2 selects for BLUE.
        // The member ids are all 0 and cannot tell the enumerators apart.
        enumerators[i]._ordinal = i;
    }
    enumTc._memberCount = 3;
    enumTc._members = enumerators;
    // The alias has no width of its own; the interpreter must follow it to the enumeration, which
    // takes 4 bytes on the wire.
    VOXCdrTypeCode aliasTc = primitive(VOX_CDR_TK_ALIAS);
    aliasTc._typeCode = &enumTc;
    struct Case {
        uint32_t kind;  // VOX_CDR_TK_ALIAS: alias of the enumeration
        // Labels are signed 32-bit values, so large unsigned ones wrap: -1 stands for 0xFFFF with
        // an unsigned short and for 0xFFFFFFFF with an unsigned long. For a 64-bit discriminator
        // the label is sign extended, so -3 matches ~2, which is 0xFFFFFFFFFFFFFFFD.
        int32_t label;
        uint64_t value;  // the discriminator's bits
        Bytes xcdr2le;   // final union, discriminator then long 0x11223344
    } cases[] = {
        {VOX_CDR_TK_BOOLEAN, 1, 1, {1, 0, 0, 0, 0x44, 0x33, 0x22, 0x11}},
        {VOX_CDR_TK_CHAR, 'x', 'x', {'x', 0, 0, 0, 0x44, 0x33, 0x22, 0x11}},
        {VOX_CDR_TK_OCTET, 200, 200, {200, 0, 0, 0, 0x44, 0x33, 0x22, 0x11}},
        {VOX_CDR_TK_SHORT, -2, 0xFFFE, {0xFE, 0xFF, 0, 0, 0x44, 0x33, 0x22, 0x11}},
        {VOX_CDR_TK_USHORT, -1, 0xFFFF, {0xFF, 0xFF, 0, 0, 0x44, 0x33, 0x22, 0x11}},
        {VOX_CDR_TK_WCHAR, 0x263A, 0x263A, {0x3A, 0x26, 0, 0, 0x44, 0x33, 0x22, 0x11}},
        {VOX_CDR_TK_LONG, -5, 0xFFFFFFFB, {0xFB, 0xFF, 0xFF, 0xFF, 0x44, 0x33, 0x22, 0x11}},
        {VOX_CDR_TK_ULONG, -1, 0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x44, 0x33, 0x22, 0x11}},
        {VOX_CDR_TK_LONGLONG, -3, ~2ull,
         {0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x44, 0x33, 0x22, 0x11}},
        {VOX_CDR_TK_ULONGLONG, 7, 7, {7, 0, 0, 0, 0, 0, 0, 0, 0x44, 0x33, 0x22, 0x11}},
        {VOX_CDR_TK_ENUM, 2, 2, {2, 0, 0, 0, 0x44, 0x33, 0x22, 0x11}},
        {VOX_CDR_TK_ALIAS, 1, 1, {1, 0, 0, 0, 0x44, 0x33, 0x22, 0x11}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        VOXCdrTypeCode discriminator = primitive(c.kind);
        // The enumeration and its alias need the type codes set up above; for the other kinds a
        // bare primitive is enough.
        VOXCdrTypeCode *discriminatorType = c.kind == VOX_CDR_TK_ENUM ? &enumTc
                                            : c.kind == VOX_CDR_TK_ALIAS ? &aliasTc
                                                                         : &discriminator;
        VOXCdrTypeCodeMember v = member("v", 1, &prims[VOX_CDR_TK_LONG], VOX_CDR_MEMBER_FLAG_REQUIRED);
        v._labelCount = 1;
        v._label = c.label;
        VOXXCdrMemberAccessInfo access[2] {};
        access[0].offset = offsetof(V, d);
        access[1].offset = offsetof(V, v);
        VOXXCdrSampleAccessInfo info = sai(sizeof(V), access);
        VOXCdrTypeCode vTc = aggregate(VOX_CDR_TK_UNION | VOX_CDR_TYPECODE_FLAG_FINAL, "V", discriminatorType, 1, &v, &info);
        use(&vTc);
        V in {c.value, 0x11223344};
        EXPECT_EQ(c.xcdr2le, serialize(&in, XCDR2_LE));
        V out {};
        ASSERT_TRUE(deserialize(c.xcdr2le, XCDR2_LE, &out));
        // Compares all 64 bits. Since out starts zeroed, a read that wrote more than the
        // discriminator's own width could disturb the upper bytes and be caught.
        EXPECT_EQ(c.value, out.d);
        EXPECT_EQ(0x11223344, out.v);
        // XCDR1 aligns a 64-bit discriminator to 8 and the long after it to 4: the same bytes here.
        EXPECT_EQ(c.xcdr2le, serialize(&in, XCDR1_LE));
        // A value no label names selects nothing: the discriminator alone.
        V other {c.value ^ 1u, 5};
        // The sample above flips the lowest bit of the labelled value, so 200 becomes 201 and
        // matches nothing. The size is then just the discriminator: 2 for a short, 8 for a long
        // long. The alias takes its width from the enumeration instead of the table.
        uint32_t width = c.kind == VOX_CDR_TK_ALIAS ? 4u : VOXXCdr_TCKind_g_primitiveCdrSizes[0][c.kind];
        EXPECT_EQ(width, VOXXCdrInterpreter_getSerializedSampleSize(&programs, &other, 2, 0));
    }
}

// Three reads into one sample follow the string's ownership: from s to no branch, from s to the
// short, and from s to s. Each new sample may overwrite the old one without leaking, because the
// check before it has shown that s is null.
TEST_F(Unions, UnknownDiscriminatorKeepsItAndReleasesThePreviousBranch)
{
    useU(VOX_CDR_TYPECODE_FLAG_FINAL);
    U sample {2, 0, heapString("old"), 0};
    // The value 7 has no label and U has no default, so the four discriminator bytes are a
    // complete sample and not an error.
    ASSERT_TRUE(deserialize({7, 0, 0, 0}, XCDR2_LE, &sample));
    EXPECT_EQ(7, sample.d);
    EXPECT_EQ(nullptr, sample.s);
    // Switching from the string branch to another releases the string as well.
    sample = U {3, 0, heapString("old"), 0};
    ASSERT_TRUE(deserialize({1, 0, 0, 0, 9, 0}, XCDR2_LE, &sample));
    EXPECT_EQ(1, sample.d);
    EXPECT_EQ(9, sample.a);
    EXPECT_EQ(nullptr, sample.s);
    // Staying on the string branch (another label of it) reuses the slot.
    sample = U {2, 0, heapString("old"), 0};
    ASSERT_TRUE(deserialize({3, 0, 0, 0, 4, 0, 0, 0, 'n', 'e', 'w', 0}, XCDR2_LE, &sample));
    EXPECT_STREQ("new", sample.s);
    finalizeU(&sample);
}

// Lengths are the main source of errors here. In the short DHEADER case, 5 bytes are declared
// while the discriminator and the short need 4 + 2 = 6, although all 6 are present. The
// unterminated string declares 2 characters and both are there, but the last one is not a NUL.
TEST_F(Unions, MalformedInputFails)
{
    struct Case {
        const char *what;
        uint32_t extensibility;
        uint16_t encapsulation;
        Bytes bytes;
    } cases[] = {
        {"string longer than the buffer", VOX_CDR_TYPECODE_FLAG_FINAL, XCDR2_LE, {2, 0, 0, 0, 0xFF, 0xFF, 0, 0, 'a', 0}},
        {"string without its NUL", VOX_CDR_TYPECODE_FLAG_FINAL, XCDR2_LE, {2, 0, 0, 0, 2, 0, 0, 0, 'a', 'b'}},
        {"DHEADER past the end", 0, XCDR2_LE, {200, 0, 0, 0, 1, 0, 0, 0, 1, 0}},
        {"DHEADER too short for the member", 0, XCDR2_LE, {5, 0, 0, 0, 1, 0, 0, 0, 1, 0}},
        {"mutable: no discriminator", VOX_CDR_TYPECODE_FLAG_MUTABLE, PL_XCDR2_LE, {0, 0, 0, 0}},
        {"mutable: member before the discriminator, must understand", VOX_CDR_TYPECODE_FLAG_MUTABLE, PL_XCDR2_LE,
         {10, 0, 0, 0, 1, 0, 0, 0xC0, 2, 0, 0, 0, 2, 1}},
        {"mutable: discriminator twice", VOX_CDR_TYPECODE_FLAG_MUTABLE, PL_XCDR2_LE,
         {24, 0, 0, 0, 0, 0, 0, 0xC0, 4, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0xC0, 4, 0, 0, 0, 1, 0, 0, 0}},
        {"mutable: selected member twice", VOX_CDR_TYPECODE_FLAG_MUTABLE, PL_XCDR2_LE,
         {32, 0, 0, 0, 0, 0, 0, 0xC0, 4, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0xC0, 2, 0, 0, 0, 2, 1, 0, 0,
          1, 0, 0, 0xC0, 2, 0, 0, 0}},
        {"mutable: discriminator shorter than its type", VOX_CDR_TYPECODE_FLAG_MUTABLE, PL_XCDR2_LE,
         {10, 0, 0, 0, 0, 0, 0, 0xC0, 2, 0, 0, 0, 1, 0}},
        {"mutable: member length past the DHEADER", VOX_CDR_TYPECODE_FLAG_MUTABLE, PL_XCDR2_LE,
         {16, 0, 0, 0, 0, 0, 0, 0xC0, 4, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
        {"parameter list without its end", VOX_CDR_TYPECODE_FLAG_MUTABLE, PL_XCDR1_LE, {0, 0x40, 4, 0, 1, 0, 0, 0}},
        {"parameter shorter than the discriminator", VOX_CDR_TYPECODE_FLAG_MUTABLE, PL_XCDR1_LE,
         {0, 0x40, 2, 0, 1, 0, 0, 0, 2, 0x3F, 0, 0}},
        {"unknown member that must be understood", VOX_CDR_TYPECODE_FLAG_MUTABLE, PL_XCDR1_LE,
         {0, 0x40, 4, 0, 1, 0, 0, 0, 9, 0x40, 0, 0, 2, 0x3F, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        useU(c.extensibility);
        U out {};
        EXPECT_FALSE(deserialize(c.bytes, c.encapsulation, &out));
        // A failed read may already have stored a string, so the sample is released even though it
        // was never completed.
        finalizeU(&out);
        VOXCdrStream stream = streamOver(const_cast<unsigned char *>(c.bytes.data()),
                                         static_cast<uint32_t>(c.bytes.size()), c.encapsulation);
        // Skip is required to fail only for the final cases, which have no length in front and
        // must be walked member by member. For the other extensibilities the test leaves the
        // result of a skip open.
        if (c.extensibility == VOX_CDR_TYPECODE_FLAG_FINAL) {
            EXPECT_FALSE(VOXXCdrInterpreter_skip(&programs, &stream));
        }
    }
    // An unknown member that need not be understood is skipped.
    useU(VOX_CDR_TYPECODE_FLAG_MUTABLE);
    U out {};
    // Parameter 9 has no must-understand bit, so its 4 bytes are passed over; with 0x40 in its
    // second byte it is the last failing case above. Parameter 1 then has length 2 and the value
    // 5, is padded to 4, and the list end follows.
    ASSERT_TRUE(deserialize({0, 0x40, 4, 0, 1, 0, 0, 0, 9, 0, 4, 0, 1, 2, 3, 4, 1, 0, 2, 0, 5, 0, 0, 0, 2, 0x3F, 0, 0},
                            PL_XCDR1_LE, &out));
    EXPECT_EQ(1, out.d);
    EXPECT_EQ(5, out.a);
}

// Each defect is repaired before the next is introduced, so every refusal has a single cause.
// Initialize is called directly because use would assert success.
TEST_F(Unions, RefusesUnionsItCannotWalk)
{
    testsupport::LogCapture log;
    VOXCdrTypeCode floatTc = primitive(VOX_CDR_TK_FLOAT);
    uTc._typeCode = &floatTc;
    EXPECT_FALSE(VOXXCdrInterpreterPrograms_initialize(&programs, &uTc, nullptr, VOX_XCDR_PROGRAM_ALL));
    uTc._typeCode = &prims[VOX_CDR_TK_LONG];
    // With three members the valid positions are 0 to 2, so 3 points just past the last one.
    uTc._defaultIndex = 3;
    EXPECT_FALSE(VOXXCdrInterpreterPrograms_initialize(&programs, &uTc, nullptr, VOX_XCDR_PROGRAM_ALL));
    uTc._defaultIndex = -1;
    uSai.memberAccessInfos = nullptr;
    EXPECT_FALSE(VOXXCdrInterpreterPrograms_initialize(&programs, &uTc, nullptr, VOX_XCDR_PROGRAM_ALL));
    // The size kinds alone need no sample access information.
    EXPECT_TRUE(VOXXCdrInterpreterPrograms_initialize(&programs, &uTc, nullptr, VOX_XCDR_PROGRAM_GET_MAX_SIZE));
    uSai.memberAccessInfos = uAccess;
    // The label count is still 2, so the member now claims labels that cannot be read.
    uMembers[1]._labels = nullptr;
    EXPECT_FALSE(VOXXCdrInterpreterPrograms_initialize(&programs, &uTc, nullptr, VOX_XCDR_PROGRAM_ALL));
}

TEST_F(Unions, MaximumAndMinimumSizes)
{
    // Ten characters and the NUL take 11 bytes. The final maximum is then 4 for the discriminator,
    // 4 for the string length and 11, which is 19. The mutable XCDR2 one is 4 + 8 + 4 + 8 + 15 =
    // 39.
    stringTc._length = 10;
    struct Case {
        uint32_t extensibility;
        bool withDefault;
        int version;
        uint32_t max;
        uint32_t min;
    } cases[] = {
        // Largest branch: the string, 4 + 11 bytes after the discriminator.
        {VOX_CDR_TYPECODE_FLAG_FINAL, false, 2, 19, 4},
        {VOX_CDR_TYPECODE_FLAG_FINAL, false, 1, 19, 4},
        // With a default member something is always selected: the short is the smallest branch.
        {VOX_CDR_TYPECODE_FLAG_FINAL, true, 2, 19, 6},
        {0, false, 2, 23, 8},
        {0, true, 1, 19, 6},
        // DHEADER, EMHEADER + discriminator, EMHEADER + string.
        {VOX_CDR_TYPECODE_FLAG_MUTABLE, false, 2, 39, 16},
        {VOX_CDR_TYPECODE_FLAG_MUTABLE, true, 2, 39, 26},
        // Parameter + discriminator (8), parameter + string (4 + 16), list end (4): 32 bytes at most;
        // the bound counts the worst padding once past a variable-length branch (+3, +1 before the
        // list end). Smallest: parameter + discriminator and list end, or with the short selected
        // parameter + short padded to 4 in between.
        {VOX_CDR_TYPECODE_FLAG_MUTABLE, false, 1, 37, 12},
        {VOX_CDR_TYPECODE_FLAG_MUTABLE, true, 1, 37, 20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.extensibility << " default " << c.withDefault << " v" << c.version);
        uTc._defaultIndex = c.withDefault ? 2 : -1;
        uTc._kind = VOX_CDR_TK_UNION | c.extensibility;
        // The same numbers must come out whether all programs are built or just the two size
        // programs, so neither size depends on the others being there.
        for (uint32_t kinds : {VOX_XCDR_PROGRAM_ALL, uint32_t {VOX_XCDR_PROGRAM_GET_MAX_SIZE | VOX_XCDR_PROGRAM_GET_MIN_SIZE}}) {
            use(&uTc, kinds);
            // Starts true so that the check below proves the query clears it. The unbounded query
            // at the end starts from false for the opposite reason.
            VOXBoolean overflow = VOX_TRUE;
            EXPECT_EQ(c.max, VOXXCdrInterpreter_getSerializedSampleMaxSize(&programs, &overflow, c.version, 0, VOX_FALSE));
            EXPECT_FALSE(overflow);
            EXPECT_EQ(c.min, VOXXCdrInterpreter_getSerializedSampleMinSize(&programs, c.version, 0));
        }
    }
    // Every value of a boolean discriminator labelled: never empty.
    VOXCdrTypeCode booleanTc = primitive(VOX_CDR_TK_BOOLEAN);
    uTc._typeCode = &booleanTc;
    uTc._kind = VOX_CDR_TK_UNION | VOX_CDR_TYPECODE_FLAG_FINAL;
    uTc._defaultIndex = -1;
    // Labels 0 and 1 now cover both boolean values, so some branch is always selected even without
    // a default. The label 4 left on x cannot be reached. With a count of 1, s takes its inline
    // label and sLabels no longer matters.
    uMembers[0]._label = 0;
    uMembers[1]._labelCount = 1;
    uMembers[1]._label = 1;
    use(&uTc);
    EXPECT_EQ(4u, VOXXCdrInterpreter_getSerializedSampleMinSize(&programs, 2, 0));  // octet, pad, short
    // An unbounded branch makes the maximum unbounded.
    stringTc._length = 0x7FFFFFFF;
    // The programs must be rebuilt, because changing the string's bound does not alter the ones
    // already initialized.
    use(&uTc);
    VOXBoolean overflow = VOX_FALSE;
    EXPECT_EQ(VOX_XCDR_UNBOUNDED_SIZE, VOXXCdrInterpreter_getSerializedSampleMaxSize(&programs, &overflow, 2, 0, VOX_FALSE));
    EXPECT_TRUE(overflow);
}

TEST_F(Unions, NestedInStructsArraysSequencesAndUnions)
{
    // U is appendable, N mutable and K final, so each kind of extensibility is nested in H while H
    // itself goes through all three.
    uTc._kind = VOX_CDR_TK_UNION;
    nTc._kind = VOX_CDR_TK_UNION | VOX_CDR_TYPECODE_FLAG_MUTABLE;
    for (uint32_t extensibility : {VOX_CDR_TYPECODE_FLAG_FINAL, 0u, VOX_CDR_TYPECODE_FLAG_MUTABLE}) {
        for (uint16_t encapsulation : {XCDR1_LE, XCDR2_BE}) {
            SCOPED_TRACE(testing::Message() << extensibility << " " << encapsulation);
            uint16_t wire = encapsulation;
            // A mutable H needs the parameter list encapsulation of the same version and byte
            // order; final and appendable share the plain ones.
            if (extensibility == VOX_CDR_TYPECODE_FLAG_MUTABLE) {
                wire = encapsulation == XCDR1_LE ? PL_XCDR1_LE : PL_XCDR2_BE;
            }
            hTc._kind = VOX_CDR_TK_STRUCT | extensibility;
            use(&hTc);
            U optional {3, 0, const_cast<char *>("opt"), 0};
            U elements[2] = {{1, 5, nullptr, 0}, {2, 0, const_cast<char *>("el"), 0}};
            H in {};
            in.k = K {2, 0, 9};
            in.opt = &optional;
            in.arr[0] = U {4, 0, nullptr, 0.5};
            in.arr[1] = U {2, 0, const_cast<char *>("arr"), 0};
            // The list borrows the local elements, so _owned is false and the input is never
            // passed to release. The magic number marks the sequence as initialized, so that its
            // fields are taken as they stand.
            in.list._contiguous_buffer = elements;
            in.list._length = 2;
            in.list._maximum = 2;
            in.list._owned = VOX_FALSE;
            in.list._sequence_init = DDS_SEQUENCE_MAGIC_NUMBER;
            in.list._absolute_maximum = 0x7FFFFFFF;
            in.n.d = 1;
            in.n.u = U {3, 0, const_cast<char *>("inner"), 0};
            Bytes bytes = serialize(&in, wire);

            // The sequences in this sample are only zeroed, without the magic number. Deserialize
            // has to accept that as an empty starting state and set them up itself.
            H out {};
            ASSERT_TRUE(deserialize(bytes, wire, &out));
            EXPECT_EQ(2, out.k.d);
            EXPECT_EQ(9, out.k.o);
            ASSERT_NE(nullptr, out.opt);
            EXPECT_STREQ("opt", out.opt->s);
            EXPECT_EQ(0.5, out.arr[0].x);
            EXPECT_STREQ("arr", out.arr[1].s);
            ASSERT_EQ(2u, out.list._length);
            EXPECT_EQ(5, static_cast<U *>(out.list._contiguous_buffer)[0].a);
            EXPECT_STREQ("el", static_cast<U *>(out.list._contiguous_buffer)[1].s);
            EXPECT_EQ(1, out.n.d);
            EXPECT_STREQ("inner", out.n.u.s);
            EXPECT_EQ(bytes, serialize(&out, wire));
            EXPECT_TRUE(skips(bytes, wire));
            // A cut fails, but one of an appendable sample in XCDR1 where a member after the key
            // starts: that reads as a sample of an older version of the type, the key as written.
            const bool undelimitedAppendable = extensibility == 0u && encapsulation == XCDR1_LE;
            // A step of 3 tries a sample of the prefixes, including the empty one, which keeps the
            // nested loops short.
            for (size_t cut = 0; cut < bytes.size(); cut += 3) {
                H partial {};
                const bool read = deserialize(bytes, wire, &partial, cut);
                if (undelimitedAppendable && read) {
                    EXPECT_EQ(2, partial.k.d) << cut;
                    EXPECT_EQ(9, partial.k.o) << cut;
                } else {
                    EXPECT_FALSE(read) << cut;
                }
                // A partly read sample can be read again and released.
                ASSERT_TRUE(deserialize(bytes, wire, &partial));
                release(partial);
            }

            // The inner union switches to its sequence branch: the nested union's string goes.
            Bytes switched;
            {
                // A shallow copy: arr and list still refer to the literals and local elements of
                // the original. The block may end after serialize because the result holds its own
                // bytes, not pointers to values.
                H other = in;
                other.opt = nullptr;
                DDS_Long values[3] = {7, 8, 9};
                other.n = N {};
                other.n.d = 2;
                other.n.seq._contiguous_buffer = values;
                other.n.seq._length = 3;
                other.n.seq._maximum = 3;
                other.n.seq._owned = VOX_FALSE;
                other.n.seq._sequence_init = DDS_SEQUENCE_MAGIC_NUMBER;
                other.n.seq._absolute_maximum = 0x7FFFFFFF;
                switched = serialize(&other, wire);
            }
            // Reads over the full sample from before, so the optional U and the nested string are
            // live allocations that this read has to give up.
            ASSERT_TRUE(deserialize(switched, wire, &out));
            EXPECT_EQ(nullptr, out.opt);  // absent now
            EXPECT_EQ(2, out.n.d);
            EXPECT_EQ(nullptr, out.n.u.s);
            ASSERT_EQ(3u, out.n.seq._length);
            EXPECT_EQ(9, out.n.seq._contiguous_buffer[2]);
            // And back: the sequence branch is released.
            ASSERT_TRUE(deserialize(bytes, wire, &out));
            // A _maximum of 0, not just a _length of 0, shows that the buffer itself was given
            // back when the union left this branch.
            EXPECT_EQ(0u, out.n.seq._maximum);
            release(out);
        }
    }
}

TEST_F(Unions, UnionKeyHoldsTheDiscriminatorAndTheSelectedMember)
{
    hTc._kind = VOX_CDR_TK_STRUCT | VOX_CDR_TYPECODE_FLAG_MUTABLE;
    use(&hTc);
    VOXBoolean overflow = VOX_TRUE;
    // With the last argument true the query covers the key only: 2 bytes for the short, 2 of
    // padding and 4 for the long. The member headers that serializeKey writes for a mutable H are
    // not counted.
    EXPECT_EQ(8u, VOXXCdrInterpreter_getSerializedSampleMaxSize(&programs, &overflow, 2, 0, VOX_TRUE));
    EXPECT_FALSE(overflow);
    H sample {};
    sample.k = K {1, 0x05060708, 0};
    uint8_t hash[16];
    ASSERT_TRUE(VOXXCdrInterpreter_computeKeyHash(&programs, &sample, XCDR2_LE, hash));
    // The 8 key bytes fit into the 16-byte hash, so it holds them directly, padded with zeros.
    // They are big-endian although XCDR2_LE was passed: 0x05060708 appears as 5, 6, 7, 8.
    const uint8_t longKey[16] = {0, 1, 0, 0, 5, 6, 7, 8};
    EXPECT_EQ(0, std::memcmp(longKey, hash, 16));
    sample.k = K {2, 0, 0xAB};
    ASSERT_TRUE(VOXXCdrInterpreter_computeKeyHash(&programs, &sample, XCDR1_LE, hash));
    // An octet needs no padding after the short, so the key is 3 bytes. The buffer still held 5,
    // 6, 7, 8 from the previous hash, so this comparison also shows that the unused tail is
    // cleared.
    const uint8_t octetKey[16] = {0, 2, 0xAB};
    EXPECT_EQ(0, std::memcmp(octetKey, hash, 16));
    // The key alone round-trips: the mutable holder's DHEADER and the member's header (NEXTINT),
    // then the discriminator and the selected member.
    Bytes key(32);
    VOXCdrStream stream = streamOver(key.data(), 32, XCDR2_BE);
    ASSERT_TRUE(VOXXCdrInterpreter_serializeKey(&programs, &sample, &stream, nullptr));
    EXPECT_EQ(15u, VOXCdrStream_getCurrentPositionOffset(&stream));
    // The DHEADER counts 8 header bytes and 3 of key, 11 in all, and with its own 4 bytes the
    // total is 15. The extra parentheses keep the macro from splitting the braced list at its
    // commas.
    EXPECT_EQ((Bytes{0, 0, 0, 11, 0xC0, 0, 0, 1, 0, 0, 0, 3, 0, 2, 0xAB}), Bytes(key.begin(), key.begin() + 15));
    H back {};
    // The stream is cut to the 15 bytes written, so reading the key cannot draw on the unused rest
    // of the buffer.
    stream = streamOver(key.data(), 15, XCDR2_BE);
    ASSERT_TRUE(VOXXCdrInterpreter_deserializeKey(&programs, &back, &stream, nullptr));
    EXPECT_EQ(2, back.k.d);
    EXPECT_EQ(0xAB, back.k.o);
}

}  // namespace
