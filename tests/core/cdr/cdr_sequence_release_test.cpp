// Sequences whose elements own memory in the XCDR interpreter: texts, wide texts, structs with
// texts and sequences, nested sequences and unions as elements, an optional sequence and an
// optional array of texts. Reading longer, shorter and equal samples into the same sample, a
// switched union branch, an unset optional member and a failed read release every element's
// memory once (the fixture fails a test that leaks heap blocks; ASan reports double frees).
#include <cstddef>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "cdr/cdr_interpreter.h"
#include "cdr/cdr_stream.h"
#include "cdr/cdr_typecode.h"
#include "redevadi/common/dds_c_sequence.h"
#include "redevadi/common/dds_c_string_sequences.h"
#include "redevadi/typecode/dds_c_interpreter_support.h"
#include "osapi/osapi_heap.h"
#include "cdr_typecode_fixture.h"
#include "test_support.h"

namespace {

using cdrfixture::member;
using cdrfixture::primitive;
using testsupport::HeapCheckedTest;
using Bytes = std::vector<char>;

// struct S { string name; sequence<string> tags; }
struct S {
    char *name;
    DDS_Sequence tags;
};

// union U switch (long) { case 1: string s; case 2: sequence<string> list; case 3: S st; }
struct U {
    int32_t d;
    char *s;
    DDS_Sequence list;
    S st;
};

// struct T { sequence<string> strings; sequence<S> structs; sequence<sequence<string>> nested;
//            sequence<U> unions; @optional sequence<S> opt; @optional string<8> texts[2];
//            sequence<wstring> wide; }
struct T {
    DDS_Sequence strings;
    DDS_Sequence structs;
    DDS_Sequence nested;
    DDS_Sequence unions;
    DDS_Sequence *opt;
    char **texts;
    DDS_Sequence wide;
};

// union W switch (long) { case 1: T t; case 2: long x; }: switching to x releases t.
struct W {
    int32_t d;
    T t;
    int32_t x;
};

// A read-only view of caller-owned elements, as the serializer reads it.
DDS_Sequence view(void *elements, uint32_t count)
{
    DDS_Sequence seq = DDS_SEQUENCE_INITIALIZER;
    seq._contiguous_buffer = count > 0 ? elements : nullptr;
    seq._maximum = count;
    seq._length = count;
    seq._owned = DDS_BOOLEAN_FALSE;
    return seq;
}

class SequenceRelease : public HeapCheckedTest {
protected:
    void SetUp() override
    {
        HeapCheckedTest::SetUp();
        longTc = primitive(VOX_CDR_TK_LONG);
        stringTc = primitive(VOX_CDR_TK_STRING);
        stringTc._length = 0x7FFFFFFF;
        boundedTc = primitive(VOX_CDR_TK_STRING);
        boundedTc._length = 8;
        wstringTc = primitive(VOX_CDR_TK_WSTRING);
        wstringTc._length = 0x7FFFFFFF;
        seqStringTc = sequenceOf(&stringTc);
        seqSeqStringTc = sequenceOf(&seqStringTc);
        seqWstringTc = sequenceOf(&wstringTc);

        sMembers[0] = member("name", 1, &stringTc, VOX_CDR_MEMBER_FLAG_REQUIRED);
        sMembers[1] = member("tags", 2, &seqStringTc, VOX_CDR_MEMBER_FLAG_REQUIRED);
        sAccess[0].offset = offsetof(S, name);
        sAccess[1].offset = offsetof(S, tags);
        sTc = aggregate(VOX_CDR_TK_STRUCT, "S", sMembers, 2, sSai, sAccess, sizeof(S));
        seqSTc = sequenceOf(&sTc);

        uMembers[0] = branch("s", 1, &stringTc, 1);
        uMembers[1] = branch("list", 2, &seqStringTc, 2);
        uMembers[2] = branch("st", 3, &sTc, 3);
        uAccess[0].offset = offsetof(U, d);
        uAccess[1].offset = offsetof(U, s);
        uAccess[2].offset = offsetof(U, list);
        uAccess[3].offset = offsetof(U, st);
        uTc = aggregate(VOX_CDR_TK_UNION, "U", uMembers, 3, uSai, uAccess, sizeof(U));
        uTc._typeCode = &longTc;
        seqUTc = sequenceOf(&uTc);

        textsTc = primitive(VOX_CDR_TK_ARRAY);
        textsTc._typeCode = &boundedTc;
        textsTc._length = 2;
        textsTc._dimensionCount = 1;
        textsTc._sampleAccessInfo = &DDS_g_sai_opt_array;

        tMembers[0] = member("strings", 1, &seqStringTc, VOX_CDR_MEMBER_FLAG_REQUIRED);
        tMembers[1] = member("structs", 2, &seqSTc, VOX_CDR_MEMBER_FLAG_REQUIRED);
        tMembers[2] = member("nested", 3, &seqSeqStringTc, VOX_CDR_MEMBER_FLAG_REQUIRED);
        tMembers[3] = member("unions", 4, &seqUTc, VOX_CDR_MEMBER_FLAG_REQUIRED);
        tMembers[4] = member("opt", 5, &seqSTc, VOX_CDR_MEMBER_FLAG_OPTIONAL);
        tMembers[5] = member("texts", 6, &textsTc, VOX_CDR_MEMBER_FLAG_OPTIONAL);
        tMembers[6] = member("wide", 7, &seqWstringTc, VOX_CDR_MEMBER_FLAG_REQUIRED);
        tAccess[0].offset = offsetof(T, strings);
        tAccess[1].offset = offsetof(T, structs);
        tAccess[2].offset = offsetof(T, nested);
        tAccess[3].offset = offsetof(T, unions);
        tAccess[4].offset = offsetof(T, opt);
        tAccess[5].offset = offsetof(T, texts);
        tAccess[6].offset = offsetof(T, wide);
        tTc = aggregate(VOX_CDR_TK_STRUCT, "T", tMembers, 7, tSai, tAccess, sizeof(T));

        wMembers[0] = branch("t", 1, &tTc, 1);
        wMembers[1] = branch("x", 2, &longTc, 2);
        wAccess[0].offset = offsetof(W, d);
        wAccess[1].offset = offsetof(W, t);
        wAccess[2].offset = offsetof(W, x);
        wTc = aggregate(VOX_CDR_TK_UNION, "W", wMembers, 2, wSai, wAccess, sizeof(W));
        wTc._typeCode = &longTc;
    }

    void TearDown() override
    {
        VOXXCdrInterpreterPrograms_finalize(&programs);
        HeapCheckedTest::TearDown();
    }

    static VOXCdrTypeCode sequenceOf(VOXCdrTypeCode *element)
    {
        VOXCdrTypeCode tc = primitive(VOX_CDR_TK_SEQUENCE);
        tc._typeCode = element;
        tc._length = 0x7FFFFFFF;
        tc._sampleAccessInfo = &DDS_g_sai_seq;
        return tc;
    }

    static VOXCdrTypeCode aggregate(uint32_t kind, const char *name, VOXCdrTypeCodeMember *members, uint32_t count,
                                    VOXXCdrSampleAccessInfo &sai, VOXXCdrMemberAccessInfo *access, size_t size)
    {
        sai.language = VOX_XCDR_SAMPLE_ACCESS_INFO_GENERATED;
        sai.typeSize = static_cast<uint32_t>(size);
        sai.memberAccessInfos = access;
        VOXCdrTypeCode tc = primitive(kind);
        tc._name = const_cast<char *>(name);
        tc._memberCount = count;
        tc._members = members;
        tc._sampleAccessInfo = &sai;
        return tc;
    }

    static VOXCdrTypeCodeMember branch(const char *name, int32_t id, VOXCdrTypeCode *type, int32_t label)
    {
        VOXCdrTypeCodeMember m = member(name, id, type, VOX_CDR_MEMBER_FLAG_REQUIRED);
        m._labelCount = 1;
        m._label = label;
        return m;
    }

    void use(uint32_t extensibility)
    {
        for (VOXCdrTypeCode *tc : {&sTc, &tTc}) {
            tc->_kind = VOX_CDR_TK_STRUCT | extensibility;
        }
        for (VOXCdrTypeCode *tc : {&uTc, &wTc}) {
            tc->_kind = VOX_CDR_TK_UNION | extensibility;
        }
        VOXXCdrInterpreterPrograms_finalize(&programs);
        ASSERT_TRUE(VOXXCdrInterpreterPrograms_initialize(&programs, &wTc, nullptr, VOX_XCDR_PROGRAM_ALL));
    }

    Bytes serialize(const W &w, uint16_t encapsulation)
    {
        VOXCdrStream probe;
        VOXCdrStream_init(&probe);
        VOXCdrStream_setEncapsulationKind(&probe, encapsulation);
        uint32_t size = VOXXCdrInterpreter_getSerializedSampleSize(&programs, &w, probe._xcdrVersion, 0);
        Bytes bytes(size);
        VOXCdrStream stream;
        VOXCdrStream_init(&stream);
        VOXCdrStream_set(&stream, bytes.data(), size);
        VOXCdrStream_setEncapsulationKind(&stream, encapsulation);
        EXPECT_GT(size, 0u);
        EXPECT_TRUE(VOXXCdrInterpreter_serialize(&programs, &w, &stream, nullptr));
        return bytes;
    }

    bool deserialize(Bytes bytes, uint16_t encapsulation, W *out, size_t length)
    {
        VOXCdrStream stream;
        VOXCdrStream_init(&stream);
        VOXCdrStream_set(&stream, bytes.data(), static_cast<uint32_t>(length));
        VOXCdrStream_setEncapsulationKind(&stream, encapsulation);
        return VOXXCdrInterpreter_deserialize(&programs, out, &stream, nullptr) != 0;
    }

    // Reads `bytes` into `out` and checks that it writes back the same bytes.
    void readAndCompare(const Bytes &bytes, uint16_t encapsulation, W *out)
    {
        ASSERT_TRUE(deserialize(bytes, encapsulation, out, bytes.size()));
        EXPECT_EQ(bytes, serialize(*out, encapsulation));
    }

    VOXCdrTypeCode longTc {}, stringTc {}, boundedTc {}, wstringTc {};
    VOXCdrTypeCode seqStringTc {}, seqSeqStringTc {}, seqWstringTc {}, seqSTc {}, seqUTc {}, textsTc {};
    VOXCdrTypeCode sTc {}, uTc {}, tTc {}, wTc {};
    VOXCdrTypeCodeMember sMembers[2] {}, uMembers[3] {}, tMembers[7] {}, wMembers[2] {};
    VOXXCdrMemberAccessInfo sAccess[2] {}, uAccess[4] {}, tAccess[7] {}, wAccess[3] {};
    VOXXCdrSampleAccessInfo sSai {}, uSai {}, tSai {}, wSai {};
    VOXXCdrInterpreterPrograms programs {};
};

// Sample contents, held by the caller; `view` exposes them as sequences.
struct Content {
    const char *strings[3] = {"alpha", "beta", "gamma"};
    const char *tags0[2] = {"red", "green"};
    const char *tags1[1] = {"blue"};
    S structs[3] {};
    const char *inner0[2] = {"x", "yy"};
    const char *inner1[3] = {"one", "two", "three"};
    DDS_Sequence nested[3] {};
    const char *listed[2] = {"l0", "l1"};
    U unions[3] {};
    S optional[2] {};
    DDS_Sequence optionalSeq {};
    const char *textValues[2] = {"abc", "defgh"};
    uint16_t wide0[4] = {'w', 0x263A, 'z', 0};
    uint16_t wide1[2] = {'v', 0};
    uint16_t *wides[2] = {wide0, wide1};
    W w {};

    // `n` elements (1 to 3) in every sequence; the optional members present when `withOptional`.
    Content(uint32_t n, bool withOptional, bool variant)
    {
        structs[0] = S {const_cast<char *>(variant ? "second" : "first"), view(tags0, 2)};
        structs[1] = S {const_cast<char *>("other"), view(tags1, 1)};
        structs[2] = S {const_cast<char *>(""), view(nullptr, 0)};
        nested[0] = view(inner0, variant ? 1 : 2);
        nested[1] = view(nullptr, 0);
        nested[2] = view(inner1, 3);
        // Each element another branch; the variant switches every element's branch.
        for (uint32_t i = 0; i < 3; ++i) {
            U &u = unions[i];
            u.d = static_cast<int32_t>((i + (variant ? 1 : 0)) % 3 + 1);
            u.s = const_cast<char *>("branch text");
            u.list = view(listed, 2);
            u.st = structs[i];
        }
        optional[0] = structs[1];
        optional[1] = structs[0];
        optionalSeq = view(optional, 2);
        w.d = 1;
        T &t = w.t;
        t.strings = view(strings, n);
        t.structs = view(structs, n);
        t.nested = view(nested, n);
        t.unions = view(unions, n);
        t.opt = withOptional ? &optionalSeq : nullptr;
        t.texts = withOptional ? const_cast<char **>(textValues) : nullptr;
        t.wide = view(wides, n < 2 ? n : 2);
    }
};

const struct Encoding {
    uint32_t extensibility;
    uint16_t encapsulation;
} kEncodings[] = {
    {VOX_CDR_TYPECODE_FLAG_FINAL, VOX_CDR_ENCAPSULATION_ID_CDR_LE},
    {0, VOX_CDR_ENCAPSULATION_ID_D_CDR2_LE},
    {VOX_CDR_TYPECODE_FLAG_MUTABLE, VOX_CDR_ENCAPSULATION_ID_PL_CDR_BE},
    {VOX_CDR_TYPECODE_FLAG_MUTABLE, VOX_CDR_ENCAPSULATION_ID_PL_CDR2_LE},
};

// What a generated finalize of S does.
VOXBoolean finalizeS(void *sample)
{
    S *s = static_cast<S *>(sample);
    VOXOsapiHeap_freeString(s->name);
    s->name = nullptr;
    return DDS_StringSeq_finalize(reinterpret_cast<DDS_StringSeq *>(&s->tags)) ? VOX_TRUE : VOX_FALSE;
}

class SequenceReleaseCycle : public SequenceRelease, public ::testing::WithParamInterface<bool> {};

// Without a plug-in the interpreter releases S elements itself; with one (a generated type) the
// plug-in's finalize does, once.
TEST_P(SequenceReleaseCycle, LongerShorterAndEqualSamplesIntoOneSampleReleaseEveryElement)
{
    VOXXCdrTypePlugin sPlugin {};
    sPlugin.finalizeSample = finalizeS;
    sTc._typePlugin = GetParam() ? &sPlugin : nullptr;
    for (const Encoding &e : kEncodings) {
        SCOPED_TRACE(e.encapsulation);
        use(e.extensibility);
        const uint16_t enc = e.encapsulation;
        Content longer(3, true, false), shorter(1, false, true), same(3, true, true), empty(0, true, false);
        Content other(1, false, false);
        other.w.d = 2;
        other.w.x = 77;
        Bytes longBytes = serialize(longer.w, enc);
        Bytes shortBytes = serialize(shorter.w, enc);
        Bytes sameBytes = serialize(same.w, enc);
        Bytes emptyBytes = serialize(empty.w, enc);
        Bytes otherBytes = serialize(other.w, enc);

        W sample {};
        // Grow from nothing, shrink (the optional members unset), grow again, the same lengths
        // with other contents and branches, empty sequences.
        for (const Bytes *bytes : {&longBytes, &shortBytes, &longBytes, &sameBytes, &emptyBytes, &sameBytes}) {
            readAndCompare(*bytes, enc, &sample);
        }
        ASSERT_NE(nullptr, sample.t.opt);
        ASSERT_NE(nullptr, sample.t.texts);
        EXPECT_STREQ("defgh", sample.t.texts[1]);
        // Switching the branch releases the whole struct: the record holds nothing afterwards.
        readAndCompare(otherBytes, enc, &sample);
        EXPECT_EQ(nullptr, sample.t.opt);
        EXPECT_EQ(nullptr, sample.t.texts);
        EXPECT_EQ(nullptr, sample.t.strings._contiguous_buffer);
        EXPECT_EQ(0u, sample.t.structs._maximum);
        EXPECT_EQ(nullptr, sample.t.unions._contiguous_buffer);
        EXPECT_EQ(77, sample.x);
        // And back.
        readAndCompare(sameBytes, enc, &sample);
        readAndCompare(otherBytes, enc, &sample);
    }
}

INSTANTIATE_TEST_SUITE_P(ElementPlugin, SequenceReleaseCycle, ::testing::Bool());

TEST_F(SequenceRelease, FailedReadsLeaveASampleThatReleasesCompletely)
{
    for (const Encoding &e : kEncodings) {
        SCOPED_TRACE(e.encapsulation);
        use(e.extensibility);
        const uint16_t enc = e.encapsulation;
        Content longer(3, true, false), shorter(1, true, true), other(1, false, false);
        other.w.d = 2;
        Bytes longBytes = serialize(longer.w, enc);
        Bytes shortBytes = serialize(shorter.w, enc);
        Bytes otherBytes = serialize(other.w, enc);
        // Every cut of the longer sample, read over the shorter one: the read fails part way and
        // whatever it built is still released by the branch switch.
        for (size_t cut = 0; cut < longBytes.size(); ++cut) {
            W sample {};
            ASSERT_TRUE(deserialize(shortBytes, enc, &sample, shortBytes.size()));
            EXPECT_FALSE(deserialize(longBytes, enc, &sample, cut)) << cut;
            ASSERT_TRUE(deserialize(otherBytes, enc, &sample, otherBytes.size())) << cut;
        }
    }
}

// A sequence member that lends its buffer keeps the loan: the elements are read into the lender's
// slots, nothing of the lender's is released or freed, and a sample longer than the loan is
// refused instead of replacing the loan with a buffer of the reader's own.
TEST_F(SequenceRelease, ReadsIntoALoanedSequenceUseTheLoanAndNeverGrowIt)
{
    use(VOX_CDR_TYPECODE_FLAG_FINAL);
    const uint16_t enc = VOX_CDR_ENCAPSULATION_ID_CDR_LE;
    Content two(2, false, false), three(3, false, false), other(1, false, false);
    other.w.d = 2;
    Bytes twoBytes = serialize(two.w, enc);
    Bytes threeBytes = serialize(three.w, enc);
    Bytes otherBytes = serialize(other.w, enc);

    char *loan[2] = {nullptr, nullptr};
    W sample {};
    sample.d = 1;
    auto *strings = reinterpret_cast<DDS_StringSeq *>(&sample.t.strings);
    ASSERT_TRUE(DDS_StringSeq_initialize(strings));
    ASSERT_TRUE(DDS_StringSeq_loan_contiguous(strings, loan, 0, 2));

    readAndCompare(twoBytes, enc, &sample);
    EXPECT_EQ(static_cast<void *>(loan), sample.t.strings._contiguous_buffer);
    EXPECT_STREQ("alpha", loan[0]);
    EXPECT_STREQ("beta", loan[1]);
    readAndCompare(twoBytes, enc, &sample);
    EXPECT_EQ(static_cast<void *>(loan), sample.t.strings._contiguous_buffer);
    {
        testsupport::LogCapture log;
        EXPECT_FALSE(deserialize(threeBytes, enc, &sample, threeBytes.size()));
    }
    EXPECT_EQ(static_cast<void *>(loan), sample.t.strings._contiguous_buffer);
    EXPECT_EQ(2u, sample.t.strings._maximum);

    // The lender takes its buffer back and frees what it holds; the rest of the sample goes with
    // the branch switch.
    ASSERT_TRUE(DDS_StringSeq_unloan(strings));
    for (char *&text : loan) {
        VOXOsapiHeap_freeString(text);
        text = nullptr;
    }
    ASSERT_TRUE(deserialize(otherBytes, enc, &sample, otherBytes.size()));
}

}  // namespace
