// Return-code names and mapping, and the status-mask conversions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/dds_log.h"
#include "dave/common/dave_retcode.h"
#include "redevadi/common/dds_c_retcode.h"
#include "redevadi/common/dds_c_status.h"
#include "log/log_common.h"
#include "test_support.h"

// These two are compiled as C and take a plain int, so the cast to the enumeration happens on the
// C side.
extern "C" const char *retcode_c_name(int code);
extern "C" void retcode_c_print(int code);

namespace {

TEST(ReturnCode, FromPresentationFollowsTheTable)
{
    struct Case {
        // An offset from DAVE_RETCODE_OK, not a raw code: the row with 10 passes DAVE_RETCODE_OK +
        // 10 and expects a timeout. The row with -1 tests the value just below the range.
        int n;
        DDS_ReturnCode_t expected;
    };
    const Case cases[] = {
        {0, DDS_RETCODE_OK},
        {1, DDS_RETCODE_ERROR},
        {2, DDS_RETCODE_UNSUPPORTED},
        {3, DDS_RETCODE_OUT_OF_RESOURCES},
        {4, DDS_RETCODE_NOT_ENABLED},
        {5, DDS_RETCODE_IMMUTABLE_POLICY},
        {6, DDS_RETCODE_INCONSISTENT_POLICY},
        {7, DDS_RETCODE_PRECONDITION_NOT_MET},
        {8, DDS_RETCODE_ERROR},
        {9, DDS_RETCODE_BAD_PARAMETER},
        {10, DDS_RETCODE_TIMEOUT},
        {11, DDS_RETCODE_ERROR},
        {12, DDS_RETCODE_PRECONDITION_NOT_MET},
        {13, DDS_RETCODE_BAD_PARAMETER},
        {14, DDS_RETCODE_PRECONDITION_NOT_MET},
        {18, DDS_RETCODE_PRECONDITION_NOT_MET},
        {19, DDS_RETCODE_ERROR},
        {20, DDS_RETCODE_PRECONDITION_NOT_MET},
        {21, DDS_RETCODE_ERROR},
        {22, DDS_RETCODE_PRECONDITION_NOT_MET},
        {23, DDS_RETCODE_ERROR},
        {30, DDS_RETCODE_ERROR},
        {31, DDS_RETCODE_NOT_ALLOWED_BY_SECURITY},
        {32, DDS_RETCODE_ERROR},
        {-1, DDS_RETCODE_ERROR},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.expected, DDS_ReturnCode_from_presentation_return_codeI(DAVE_RETCODE_OK + c.n)) << "n = " << c.n;
    }
}

TEST(ReturnCode, ValuesOutsideTheCoreRangeAreErrors)
{
    // These are raw values without the DAVE_RETCODE_OK base. Even 0 is an error here, because
    // success in this range is DAVE_RETCODE_OK itself and not zero.
    for (DDS_Long code : {0, -1, 1, INT32_MIN, INT32_MAX, 12}) {
        EXPECT_EQ(DDS_RETCODE_ERROR, DDS_ReturnCode_from_presentation_return_codeI(code)) << code;
    }
}

TEST(ReturnCode, EveryMappedCodeIsNamedAndNeverTheCallerDecidedOnes)
{
    // Walks each offset below DAVE_RETCODE_COUNT, so a code added to that range is checked without
    // a change here. The three excluded results must not come out of the mapping.
    for (int n = 0; n < DAVE_RETCODE_COUNT; ++n) {
        const DDS_ReturnCode_t code = DDS_ReturnCode_from_presentation_return_codeI(DAVE_RETCODE_OK + n);
        EXPECT_STRNE("UNKNOWN", DDS_ReturnCode_toString(code));
        EXPECT_NE(DDS_RETCODE_ALREADY_DELETED, code);
        EXPECT_NE(DDS_RETCODE_NO_DATA, code);
        EXPECT_NE(DDS_RETCODE_ILLEGAL_OPERATION, code);
    }
}

TEST(ReturnCode, ToStringNamesKnownCodes)
{
    struct Case {
        DDS_ReturnCode_t code;
        const char *name;
    };
    const Case cases[] = {
        {DDS_RETCODE_OK, "DDS_RETCODE_OK"},
        {DDS_RETCODE_BAD_PARAMETER, "DDS_RETCODE_BAD_PARAMETER"},
        {DDS_RETCODE_ILLEGAL_OPERATION, "DDS_RETCODE_ILLEGAL_OPERATION"},
        {DDS_RETCODE_NOT_ALLOWED_BY_SECURITY, "DDS_RETCODE_NOT_ALLOWED_BY_SECURITY"},
        {static_cast<DDS_ReturnCode_t>(13), "UNKNOWN"},
        {static_cast<DDS_ReturnCode_t>(999), "UNKNOWN"},
        {static_cast<DDS_ReturnCode_t>(1001), "UNKNOWN"},
    };
    for (const Case &c : cases) {
        EXPECT_STREQ(c.name, DDS_ReturnCode_toString(c.code));
    }
}

// Values outside the enumeration, as a C caller passes them.
TEST(ReturnCode, ToStringAndPrintTakeAnyValueFromC)
{
    // With 1000 as its largest value, the enumeration can hold 0 to 1023 in C++. That is why 999
    // and 1001 can be cast in the test above, while 1024 and negative values have to come through
    // C.
    for (const int code : {-1, 1024, 5000, INT32_MIN}) {
        EXPECT_STREQ("UNKNOWN", retcode_c_name(code)) << code;
    }
    EXPECT_STREQ("DDS_RETCODE_NOT_ALLOWED_BY_SECURITY", retcode_c_name(1000));
    testsupport::LogCapture capture;
    retcode_c_print(-1);
    ASSERT_EQ(1u, capture.count());
    // The print function adds the quotes and the line break itself and writes a single message,
    // even for an unknown code.
    EXPECT_EQ("'UNKNOWN'\n", capture.lines()[0].text);
}

TEST(ReturnCode, PrintWritesTheQuotedNameEvenWhenLoggingIsSilenced)
{
    const uint32_t savedLevels = DDSLog_g_instrumentationMask;
    const uint32_t savedModules = DDSLog_g_submoduleMask;
    DDSLog_g_instrumentationMask = 0;
    DDSLog_g_submoduleMask = 0;
    testsupport::LogCapture capture;
    DDS_ReturnCode_print(DDS_RETCODE_PRECONDITION_NOT_MET);
    // The masks are global, so they are restored before the first ASSERT. A failure there leaves
    // the test at once and would otherwise keep logging silenced for later tests.
    DDSLog_g_instrumentationMask = savedLevels;
    DDSLog_g_submoduleMask = savedModules;
    ASSERT_EQ(1u, capture.count());
    EXPECT_EQ("'DDS_RETCODE_PRECONDITION_NOT_MET'\n", capture.lines()[0].text);
}

// One status as a single bit in each of the two numberings.
struct StatusRow {
    DDS_StatusMask dds;
    DDS_UnsignedLong presentation;
};

// Each row holds one bit per side, and no bit occurs twice in a column. The numberings overlap
// without matching: 0x2 maps to 0x200, while 0x200 maps to 0x4, so a conversion run in the wrong
// direction is noticed.
const StatusRow kRows[] = {
    {0x00000001u, 0x00000001u}, {0x00000002u, 0x00000200u}, {0x00000004u, 0x00000020u},
    {0x00000020u, 0x00000400u}, {0x00000040u, 0x00000040u}, {0x00000080u, 0x00000002u},
    {0x00000100u, 0x00000008u}, {0x00000200u, 0x00000004u}, {0x00000400u, 0x00000080u},
    {0x00000800u, 0x00000100u}, {0x00001000u, 0x00000010u}, {0x00002000u, 0x00002000u},
    {0x00004000u, 0x00004000u}, {0x00080000u, 0x00400000u}, {0x00100000u, 0x00200000u},
    {0x00200000u, 0x00100000u}, {0x00400000u, 0x00080000u}, {0x00800000u, 0x00040000u},
    {0x01000000u, 0x00008000u}, {0x02000000u, 0x00000800u}, {0x40000000u, 0x00010000u},
    {0x80000000u, 0x00020000u},
};

TEST(StatusMask, EveryRowConvertsBothWays)
{
    for (const StatusRow &row : kRows) {
        EXPECT_EQ(row.presentation, DDS_StatusMask_get_presentation_maskI(row.dds)) << std::hex << row.dds;
        EXPECT_EQ(row.dds, DDS_StatusMask_get_dds_maskI(row.presentation)) << std::hex << row.presentation;
        // The round trip gives back the same bit, which requires the two conversions to be exact
        // inverses for each row.
        EXPECT_EQ(row.dds, DDS_StatusMask_get_dds_maskI(DDS_StatusMask_get_presentation_maskI(row.dds)));
    }
}

TEST(StatusMask, FullMasksKeepExactlyTheTableBits)
{
    DDS_StatusMask allDds = 0;
    DDS_UnsignedLong allPresentation = 0;
    for (const StatusRow &row : kRows) {
        allDds |= row.dds;
        allPresentation |= row.presentation;
    }
    // With every input bit set, the result must be the union of the table's other column. An extra
    // mapping or a missing one changes it.
    EXPECT_EQ(allPresentation, DDS_StatusMask_get_presentation_maskI(0xFFFFFFFFu));
    EXPECT_EQ(allDds, DDS_StatusMask_get_dds_maskI(0xFFFFFFFFu));
    // An empty mask stays empty in both directions; no default bits are added.
    EXPECT_EQ(0u, DDS_StatusMask_get_presentation_maskI(DDS_STATUS_MASK_NONE));
    EXPECT_EQ(DDS_STATUS_MASK_NONE, DDS_StatusMask_get_dds_maskI(0));
}

TEST(StatusMask, BitsWithoutCounterpartAreDropped)
{
    EXPECT_EQ(0u, DDS_StatusMask_get_presentation_maskI(0x8u | 0x10u | 0x8000u | 0x10000u | 0x20000u |
                                                        0x40000u | 0x04000000u | 0x20000000u));
    EXPECT_EQ(0u, DDS_StatusMask_get_dds_maskI(0x1000u | 0x800000u | 0x80000000u));
    // An unmapped bit is dropped without spoiling the rest: the known status survives both
    // conversions, and the added 0x8 is gone.
    EXPECT_EQ(DDS_INVALID_LOCAL_IDENTITY_ADVANCE_NOTICE_STATUS,
              DDS_StatusMask_get_dds_maskI(DDS_StatusMask_get_presentation_maskI(
                      DDS_INVALID_LOCAL_IDENTITY_ADVANCE_NOTICE_STATUS | 0x8u)));
}

}  // namespace
