// Minimum sizes and programs made for the size kinds alone (type codes without sample access
// information, as the API library's size queries build them).
#include <cstddef>
#include <cstring>

#include <gtest/gtest.h>

#include "cdr/cdr_interpreter.h"
#include "cdr/cdr_stream.h"
#include "cdr/cdr_typecode.h"
#include "cdr_typecode_fixture.h"
#include "test_support.h"

namespace {

using cdrfixture::Sample;
using cdrfixture::member;
using cdrfixture::primitive;

// Each test starts from a type code without sample access information and attaches sai itself when
// it needs programs that touch samples. The type, property and programs are shared through the
// fixture, so a test that changes the type's kind must build the programs again.
class SizePrograms : public testsupport::HeapCheckedTest, protected cdrfixture::SampleType {
protected:
    void SetUp() override
    {
        HeapCheckedTest::SetUp();
        buildSampleType(false);
        VOXXCdrInterpreterProgramsGenProperty_initialize(&property);
    }
    void TearDown() override
    {
        // The programs go before the base TearDown, because whatever they still hold at that point
        // would count against the heap check.
        VOXXCdrInterpreterPrograms_finalize(&programs);
        HeapCheckedTest::TearDown();
    }

    VOXXCdrInterpreterProgramsGenProperty property {};
    VOXXCdrInterpreterPrograms programs {};
};

// These two kinds are computed from the type code alone, so they can be built while
// _sampleAccessInfo is unset.
constexpr uint32_t kSizeKinds = VOX_XCDR_PROGRAM_GET_MAX_SIZE | VOX_XCDR_PROGRAM_GET_MIN_SIZE;

// The minimum is the exact size of the smallest sample: optional member absent, empty string.
TEST_F(SizePrograms, MinimumIsTheSizeOfTheSmallestSample)
{
    type._sampleAccessInfo = &sai;
    char empty[] = "";
    Sample smallest {0, nullptr, empty};
    // A value of 0 sets neither the final nor the mutable flag, which leaves the appendable kind.
    for (uint32_t flags : {VOX_CDR_TYPECODE_FLAG_FINAL, 0u, VOX_CDR_TYPECODE_FLAG_MUTABLE}) {
        type._kind = VOX_CDR_TK_STRUCT | flags;
        ASSERT_TRUE(VOXXCdrInterpreterPrograms_initialize(&programs, &type, &property, VOX_XCDR_PROGRAM_ALL));
        for (int version : {1, 2}) {
            // Starting at 1 or 6 puts the leading long off its 4-octet boundary (3 or 2 octets
            // short of it), so both functions must treat leading padding alike.
            for (uint32_t alignment : {0u, 1u, 6u}) {
                EXPECT_EQ(VOXXCdrInterpreter_getSerializedSampleSize(&programs, &smallest, version, alignment),
                          VOXXCdrInterpreter_getSerializedSampleMinSize(&programs, version, alignment))
                        << flags << " v" << version << " @" << alignment;
            }
        }
    }
    // By hand, final XCDR2: id 4, presence flag 1, padding 3, length 4 and the NUL.
    type._kind = VOX_CDR_TK_STRUCT | VOX_CDR_TYPECODE_FLAG_FINAL;
    ASSERT_TRUE(VOXXCdrInterpreterPrograms_initialize(&programs, &type, &property, VOX_XCDR_PROGRAM_ALL));
    EXPECT_EQ(13u, VOXXCdrInterpreter_getSerializedSampleMinSize(&programs, 2, 0));
    // Version 3 and null programs both give 0, the result that stands for failure here.
    EXPECT_EQ(0u, VOXXCdrInterpreter_getSerializedSampleMinSize(&programs, 3, 0));
    EXPECT_EQ(0u, VOXXCdrInterpreter_getSerializedSampleMinSize(nullptr, 2, 0));
}

TEST_F(SizePrograms, SizeOnlyProgramsNeedNoSampleAccessButServeNoSample)
{
    type._kind = VOX_CDR_TK_STRUCT | VOX_CDR_TYPECODE_FLAG_FINAL;
    {
        testsupport::LogCapture quiet;
        // VOX_XCDR_PROGRAM_ALL includes the kinds that read or write samples, and those cannot be
        // generated without member offsets.
        EXPECT_FALSE(VOXXCdrInterpreterPrograms_initialize(&programs, &type, &property, VOX_XCDR_PROGRAM_ALL));
    }
    ASSERT_TRUE(VOXXCdrInterpreterPrograms_initialize(&programs, &type, &property, kSizeKinds));
    EXPECT_EQ(13u, VOXXCdrInterpreter_getSerializedSampleMinSize(&programs, 2, 0));
    VOXBoolean overflow = VOX_FALSE;
    VOXXCdrInterpreter_getSerializedSampleMaxSize(&programs, &overflow, 2, 0, VOX_FALSE);
    EXPECT_TRUE(overflow);  // unbounded string
    // The flag is still true from the call before, so this also shows that the function clears it
    // when the size is bounded.
    EXPECT_EQ(4u, VOXXCdrInterpreter_getSerializedSampleMaxSize(&programs, &overflow, 1, 0, VOX_TRUE));  // key: id
    EXPECT_FALSE(overflow);

    // Operations over samples refuse them instead of reading members at unknown offsets.
    char empty[] = "";
    // The sample itself is well formed and the buffer is large enough, so a refusal below can come
    // only from the programs.
    Sample sample {1, nullptr, empty};
    char buffer[64] = {0};
    VOXCdrStream stream;
    VOXCdrStream_init(&stream);
    VOXCdrStream_set(&stream, buffer, sizeof buffer);
    VOXCdrStream_setEncapsulationKind(&stream, VOX_CDR_ENCAPSULATION_ID_CDR2_LE);
    EXPECT_FALSE(VOXXCdrInterpreter_serialize(&programs, &sample, &stream, nullptr));
    EXPECT_EQ(0u, VOXXCdrInterpreter_getSerializedSampleSize(&programs, &sample, 2, 0));
    uint8_t hash[16];
    EXPECT_FALSE(VOXXCdrInterpreter_computeKeyHash(&programs, &sample, VOX_CDR_ENCAPSULATION_ID_CDR2_LE, hash));

    // Extending them to sample kinds checks the type again.
    {
        testsupport::LogCapture quiet;
        EXPECT_FALSE(VOXXCdrInterpreterPrograms_assertPrograms(&programs, VOX_XCDR_PROGRAM_SERIALIZE));
    }
    type._sampleAccessInfo = &sai;
    // No type is passed here: the programs still refer to the fixture's type, which is how they
    // see the access information set one line earlier.
    EXPECT_TRUE(VOXXCdrInterpreterPrograms_assertPrograms(&programs, VOX_XCDR_PROGRAM_SERIALIZE));
    EXPECT_TRUE(VOXXCdrInterpreter_serialize(&programs, &sample, &stream, nullptr));
}

}  // namespace
