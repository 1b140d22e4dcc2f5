// Bounded string helpers, the setting reader, number conversions, UTF-8/UTF-16 and MD5.
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "osapi/osapi_hash.h"
#include "osapi/osapi_log.h"
#include "osapi/osapi_utility.h"
#include "test_support.h"

namespace {

// Tries the utility helpers mostly through tables of inputs and expected results: bounded copies,
// number conversions that accept only a whole text, UTF-8 and UTF-16 conversion, and MD5. Failure
// shows in the return value, as null, zero or a negative number, and for numbers also in errno.
// The reader that takes a setting from an environment variable or a file has its own fixture,
// which gives each test a separate file name and an unset variable. The digest tests compare with
// known values, and the digest of scattered pieces with that of the whole text.
TEST(OsapiUtility, BoundedCopiesFitOrLeaveTheDestinationAlone)
{
    struct Case {
        const char *what;
        // Counts the terminator: "ab" plus "cde" needs 6 bytes, so capacity 6 fits and 5 is
        // refused.
        size_t capacity;
        const char *start;
        const char *src;
        // The limit is applied before the size check: with 2, "cdefgh" becomes "cd", and "abcd"
        // just fits in 5 bytes where the full text would not.
        size_t n;  // strncpy / strncat limit
        const char *copied;    // strcpy result, nullptr = refused
        const char *ncopied;   // strncpy result
        const char *appended;  // strcat result
        const char *nappended; // strncat result
    };
    const Case cases[] = {
        {"fits", 8, "ab", "cde", 8, "cde", "cde", "abcde", "abcde"},
        {"exactly fills", 6, "ab", "cde", 8, "cde", "cde", "abcde", "abcde"},
        {"one too long", 5, "ab", "cde", 8, "cde", "cde", nullptr, nullptr},
        {"n cuts it short", 5, "ab", "cdefgh", 2, nullptr, "cd", nullptr, "abcd"},
        {"empty source", 1, "", "", 3, "", "", "", ""},
        {"capacity 1 with text", 1, "", "x", 3, nullptr, nullptr, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        // Larger than every capacity in the table, so a helper that writes past its limit stays
        // inside the array and shows up as a wrong text.
        char buffer[16];
        // Nonzero filling makes a missing terminator visible in the comparisons.
        std::memset(buffer, '#', sizeof(buffer));
        std::strcpy(buffer, c.start);
        // A refused call has to leave exactly this text behind.
        const std::string before = buffer;

        char *r = VOXOsapiUtility_strcpy(buffer, c.capacity, c.src);
        if (c.copied != nullptr) {
            EXPECT_EQ(buffer, r) << c.what;
            EXPECT_STREQ(c.copied, buffer) << c.what;
        } else {
            EXPECT_EQ(nullptr, r) << c.what;
            EXPECT_EQ(before, buffer) << c.what;
        }
        // The start text is put back before each helper, because the previous one may have
        // replaced it.
        std::strcpy(buffer, c.start);
        r = VOXOsapiUtility_strncpy(buffer, c.capacity, c.src, c.n);
        if (c.ncopied != nullptr) {
            EXPECT_STREQ(c.ncopied, buffer) << c.what;
        } else {
            EXPECT_EQ(nullptr, r) << c.what;
            EXPECT_EQ(before, buffer) << c.what;
        }
        std::strcpy(buffer, c.start);
        r = VOXOsapiUtility_strcat(buffer, c.capacity, c.src);
        if (c.appended != nullptr) {
            EXPECT_STREQ(c.appended, buffer) << c.what;
        } else {
            EXPECT_EQ(nullptr, r) << c.what;
            EXPECT_EQ(before, buffer) << c.what;
        }
        std::strcpy(buffer, c.start);
        r = VOXOsapiUtility_strncat(buffer, c.capacity, c.src, c.n);
        if (c.nappended != nullptr) {
            EXPECT_STREQ(c.nappended, buffer) << c.what;
        } else {
            EXPECT_EQ(nullptr, r) << c.what;
            EXPECT_EQ(before, buffer) << c.what;
        }
    }
    char buffer[4] = "abc";
    EXPECT_EQ(nullptr, VOXOsapiUtility_strcat(buffer, 3, "x"));  // destination not terminated within capacity
    EXPECT_EQ(nullptr, VOXOsapiUtility_strcpy(nullptr, 4, "x"));
    EXPECT_EQ(nullptr, VOXOsapiUtility_strcpy(buffer, 4, nullptr));
    // Even an empty text needs one byte for its terminator.
    EXPECT_EQ(nullptr, VOXOsapiUtility_strcpy(buffer, 0, ""));
}

TEST(OsapiUtility, SnprintfTruncatesAndReportsTheWholeLength)
{
    char buffer[6];
    // "hello 12345" has 11 characters, of which 6 bytes hold five and the terminator. A result not
    // below the buffer size therefore means that the text was cut.
    EXPECT_EQ(11, VOXOsapiUtility_snprintf(buffer, sizeof(buffer), "%s %d", "hello", 12345));
    EXPECT_STREQ("hello", buffer);
    // Null with size 0 only measures, so a caller can size a buffer first.
    EXPECT_EQ(3, VOXOsapiUtility_snprintf(nullptr, 0, "%d", 123));
    EXPECT_LT(VOXOsapiUtility_snprintf(buffer, sizeof(buffer), nullptr), 0);
}

TEST(OsapiUtility, StrTrimRemovesSurroundingBlanks)
{
    char a[] = " \t value with inner space \r\n";
    EXPECT_STREQ("value with inner space", VOXOsapiUtility_strTrim(a));
    // Blanks alone give an empty text, not null; null comes back only for null.
    char b[] = "   ";
    EXPECT_STREQ("", VOXOsapiUtility_strTrim(b));
    EXPECT_EQ(nullptr, VOXOsapiUtility_strTrim(nullptr));
}

class EnvVarOrFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and test name keep parallel runs apart. The file is not created here, so
        // a test that skips writeFile meets a missing file.
        std::snprintf(path_, sizeof(path_), "/tmp/vox_env_file_%d_%s", static_cast<int>(getpid()),
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The variable could be set in the caller's environment and would then hide the file.
        unsetenv(kName);
    }
    void TearDown() override
    {
        std::remove(path_);
        unsetenv(kName);
    }
    // Replaces earlier content, so one test can call it several times. A failed open ends only
    // this helper, not the test that called it.
    void writeFile(const std::string &content)
    {
        FILE *f = std::fopen(path_, "w");
        ASSERT_NE(nullptr, f);
        std::fputs(content.c_str(), f);
        std::fclose(f);
    }

    static constexpr const char *kName = "VOX_TEST_ENV_OR_FILE";
    char path_[256] = {};
    char buffer_[64] = {};
};

TEST_F(EnvVarOrFile, TheVariableWinsOverTheFile)
{
    // The file holds a usable value, so the results below show that it was passed over, not that
    // it was missing.
    writeFile("from-file\n");
    setenv(kName, "from-env", 1);
    EXPECT_STREQ("from-env", VOXOsapi_envVarOrFileGet(buffer_, sizeof(buffer_), kName, path_, ',', ';'));
    setenv(kName, "", 1);  // an empty value is a value
    EXPECT_STREQ("", VOXOsapi_envVarOrFileGet(buffer_, sizeof(buffer_), kName, path_, ',', ';'));
}

TEST_F(EnvVarOrFile, TheFileLinesAreJoinedWithoutBlanksOrComments)
{
    // Comments and blank lines disappear, the blanks around an entry are cut, and the remaining
    // lines are joined with a comma. The semicolon inside the fourth kind of line is replaced by
    // the comma as well, which gives three entries.
    writeFile("# peers\n  udpv4://127.0.0.1  \n\n   \nshmem://;builtin.udpv4://\n#last\n");
    EXPECT_STREQ("udpv4://127.0.0.1,shmem://,builtin.udpv4://",
                 VOXOsapi_envVarOrFileGet(buffer_, sizeof(buffer_), kName, path_, ',', ';'));
    // With both separators 0 nothing is joined, and only the first entry is returned.
    EXPECT_STREQ("udpv4://127.0.0.1", VOXOsapi_envVarOrFileGet(buffer_, sizeof(buffer_), kName, path_, 0, 0));
}

TEST_F(EnvVarOrFile, NeitherGivesNull)
{
    EXPECT_EQ(nullptr, VOXOsapi_envVarOrFileGet(buffer_, sizeof(buffer_), kName, nullptr, ',', ';'));
    EXPECT_EQ(nullptr, VOXOsapi_envVarOrFileGet(buffer_, sizeof(buffer_), kName, path_, ',', ';'));  // no file
    // A file without any entry counts as no value, unlike a variable that is set but empty.
    writeFile("# only a comment\n\n");
    EXPECT_EQ(nullptr, VOXOsapi_envVarOrFileGet(buffer_, sizeof(buffer_), kName, path_, ',', ';'));
    EXPECT_EQ(nullptr, VOXOsapi_envVarOrFileGet(nullptr, 10, kName, path_, ',', ';'));
    EXPECT_EQ(nullptr, VOXOsapi_envVarOrFileGet(buffer_, 0, kName, path_, ',', ';'));
}

TEST_F(EnvVarOrFile, OverlongValuesNeverOverflow)
{
    testsupport::LogCapture capture;
    // The mask is global, so it is saved and put back at the end. The warning bit must be on for
    // the messages to be counted.
    const uint32_t saved = VOXOsapiLog_g_instrumentationMask;
    VOXOsapiLog_g_instrumentationMask |= VOX_LOG_BIT_WARN;
    // Entries that do not fit are dropped whole; the first two fit in 16 bytes.
    writeFile("aaaaa\nbbbbb\n" + std::string(5000, 'c') + "\nddddd\n");
    // "aaaaa,bbbbb" takes 12 bytes with its terminator. Adding ",ddddd" would need 18, so that
    // short entry is dropped as well as the long one.
    char small[16];
    std::memset(small, '#', sizeof(small));
    EXPECT_STREQ("aaaaa,bbbbb", VOXOsapi_envVarOrFileGet(small, sizeof(small), kName, path_, ',', 0));
    writeFile(std::string(5000, 'x') + "\n");
    // When the only entry is dropped nothing is left, and the result is null instead of an empty
    // text.
    EXPECT_EQ(nullptr, VOXOsapi_envVarOrFileGet(small, sizeof(small), kName, path_, ',', 0));
    setenv(kName, std::string(16, 'e').c_str(), 1);  // 16 characters need 17 bytes
    // A variable that is too long is refused, not cut.
    EXPECT_EQ(nullptr, VOXOsapi_envVarOrFileGet(small, sizeof(small), kName, path_, ',', 0));
    VOXOsapiLog_g_instrumentationMask = saved;
    // Three calls lost something and three messages are expected in all, although the first call
    // dropped two entries.
    EXPECT_EQ(3u, capture.count());
}

TEST(OsapiUtility, SignedConversionsTakeWholeTextsOnly)
{
    struct Case {
        const char *text;
        bool ok;
        int64_t value;
        int error;
    };
    // Blanks around the number are allowed, but other text after it is not: "12a" fails instead of
    // giving 12. "0x10" fails because the base is fixed at 10.
    const Case cases32[] = {
        {"42", true, 42, 0},           {"  -17 ", true, -17, 0},     {"+5", true, 5, 0},
        {"2147483647", true, INT32_MAX, 0}, {"-2147483648", true, INT32_MIN, 0},
        {"2147483648", false, INT32_MAX, ERANGE}, {"-2147483649", false, INT32_MIN, ERANGE},
        {"", false, 0, EINVAL},        {"12a", false, 0, EINVAL},    {"0x10", false, 0, EINVAL},
        {"1 2", false, 0, EINVAL},     {"abc", false, 0, EINVAL},
    };
    for (const Case &c : cases32) {
        int32_t value = 0;
        // Cleared for each row, so the error of an earlier row cannot satisfy the check.
        errno = 0;
        EXPECT_EQ(c.ok, VOXOsapiUtility_strtol(c.text, &value) != 0) << c.text;
        // Out of range the call fails but still stores the nearest limit. For malformed text the
        // stored value is not checked.
        if (c.ok || c.error == ERANGE) {
            EXPECT_EQ(c.value, value) << c.text;
        }
        if (!c.ok) {
            EXPECT_EQ(c.error, errno) << c.text;
        }
    }
    int64_t wide = 0;
    // The digits alone are one more than INT64_MAX, so they fit only with the minus sign. The same
    // digits without it must fail below.
    EXPECT_TRUE(VOXOsapiUtility_strtoll("-9223372036854775808", &wide));
    EXPECT_EQ(INT64_MIN, wide);
    EXPECT_FALSE(VOXOsapiUtility_strtoll("9223372036854775808", &wide));
    EXPECT_EQ(ERANGE, errno);
    EXPECT_FALSE(VOXOsapiUtility_strtol(nullptr, nullptr));
}

TEST(OsapiUtility, UnsignedConversionsRefuseSignsAndCheckRange)
{
    uint32_t u = 0;
    EXPECT_TRUE(VOXOsapiUtility_strtoul("4294967295", &u));
    EXPECT_EQ(UINT32_MAX, u);
    EXPECT_FALSE(VOXOsapiUtility_strtoul("4294967296", &u));
    EXPECT_EQ(ERANGE, errno);
    // A minus sign is a malformed text here, not a range error, and it does not wrap to
    // 4294967295.
    EXPECT_FALSE(VOXOsapiUtility_strtoul("-1", &u));
    EXPECT_EQ(EINVAL, errno);
    uint64_t v = 0;
    EXPECT_TRUE(VOXOsapiUtility_strtoull("18446744073709551615", &v, 10));
    EXPECT_EQ(UINT64_MAX, v);
    // In base 16 the prefix is optional and letter case does not matter. In base 10 the prefix is
    // refused, and base 8 is refused although "10" has valid octal digits.
    EXPECT_TRUE(VOXOsapiUtility_strtoull("0xFFff", &v, 16));
    EXPECT_EQ(0xFFFFu, v);
    EXPECT_TRUE(VOXOsapiUtility_strtoull("ff", &v, 16));
    EXPECT_FALSE(VOXOsapiUtility_strtoull("0x10", &v, 10));
    EXPECT_FALSE(VOXOsapiUtility_strtoull("10", &v, 8));
    EXPECT_FALSE(VOXOsapiUtility_strtoull("18446744073709551616", &v, 10));
}

TEST(OsapiUtility, DoubleConversionDetectsRangeAndKeepsInfinityVisible)
{
    double d = 0;
    EXPECT_TRUE(VOXOsapiUtility_strtod(" 1.5e3 ", &d));
    EXPECT_EQ(1500.0, d);
    // Infinity written in the text is a valid value, while 1e999 is too large for a double and
    // fails. A successful infinite result therefore means that the text asked for it.
    EXPECT_TRUE(VOXOsapiUtility_strtod("inf", &d));
    EXPECT_TRUE(std::isinf(d));
    EXPECT_TRUE(VOXOsapiUtility_strtod("nan", &d));
    EXPECT_TRUE(std::isnan(d));
    EXPECT_FALSE(VOXOsapiUtility_strtod("1e999", &d));
    EXPECT_EQ(ERANGE, errno);
    EXPECT_FALSE(VOXOsapiUtility_strtod("1.5x", &d));
    EXPECT_FALSE(VOXOsapiUtility_strtod("", &d));
}

TEST(OsapiUtility, Utf8SequencesAreValidatedAndDecoded)
{
    struct Case {
        const char *what;
        const char *text;
        // Length of the sequence in bytes, or 0 when it is malformed.
        int valid;        // ValidateChar
        // A malformed start counts as one byte and decodes to U+FFFD, so a loop over the text
        // keeps moving forward.
        int used;         // ToCodepoint bytes
        uint32_t codepoint;
    };
    // For example, C3 A9 carries the bits 0x03 and 0x29: 0x03 * 64 + 0x29 = 0xE9. Overlong forms,
    // surrogates and values above U+10FFFF are refused even where the byte pattern looks complete.
    const Case cases[] = {
        {"ascii", "A", 1, 1, 0x41},
        {"two bytes", "\xC3\xA9", 2, 2, 0xE9},
        {"three bytes", "\xE2\x82\xAC", 3, 3, 0x20AC},
        {"four bytes", "\xF0\x9F\x98\x80", 4, 4, 0x1F600},
        {"highest", "\xF4\x8F\xBF\xBF", 4, 4, 0x10FFFF},
        {"lone continuation", "\x80", 0, 1, 0xFFFD},
        {"overlong two", "\xC0\xAF", 0, 1, 0xFFFD},
        {"overlong three", "\xE0\x80\xAF", 0, 1, 0xFFFD},
        {"overlong four", "\xF0\x80\x80\xAF", 0, 1, 0xFFFD},
        {"surrogate", "\xED\xA0\x80", 0, 1, 0xFFFD},
        {"above U+10FFFF", "\xF4\x90\x80\x80", 0, 1, 0xFFFD},
        {"cut short", "\xE2\x82", 0, 1, 0xFFFD},
        {"bad lead", "\xFF", 0, 1, 0xFFFD},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.valid, VOXOsapiUtility_stringUtf8ValidateChar(c.text)) << c.what;
        uint32_t codepoint = 0;
        EXPECT_EQ(c.used, VOXOsapiUtility_stringUtf8ToCodepoint(c.text, &codepoint)) << c.what;
        EXPECT_EQ(c.codepoint, codepoint) << c.what;
    }
    // Null gives -1, which keeps it apart from the 0 of a malformed text.
    EXPECT_EQ(-1, VOXOsapiUtility_stringUtf8ValidateChar(nullptr));
}

TEST(OsapiUtility, Utf16ConversionSplitsSurrogatesAndRefusesBadInput)
{
    uint16_t high = 0;
    uint16_t low = 0;
    // Subtracting 0x10000 leaves 0xF600. Its upper ten bits, 0x3D, are added to 0xD800, and its
    // lower ten, 0x200, to 0xDC00.
    EXPECT_EQ(1, VOXOsapiUtility_stringUtf16ToSurrogatePair(0x1F600, &high, &low));
    EXPECT_EQ(0xD83D, high);
    EXPECT_EQ(0xDE00, low);
    // The lowest value that needs a pair leaves 0 after the subtraction. 0xFFFF still fits one
    // unit and 0x110000 is beyond Unicode, so both are refused.
    EXPECT_EQ(1, VOXOsapiUtility_stringUtf16ToSurrogatePair(0x10000, &high, &low));
    EXPECT_EQ(0xD800, high);
    EXPECT_EQ(0xDC00, low);
    EXPECT_EQ(0, VOXOsapiUtility_stringUtf16ToSurrogatePair(0xFFFF, &high, &low));
    EXPECT_EQ(0, VOXOsapiUtility_stringUtf16ToSurrogatePair(0x110000, &high, &low));

    const char *text = "a\xC3\xA9\xF0\x9F\x98\x80";  // a, e-acute, one emoji
    // The measuring call gives 1 + 1 + 2 = 4 units and leaves out the terminator, so the buffer
    // needs 5.
    ASSERT_EQ(4, VOXOsapiUtility_stringUtf8ToUtf16(text, nullptr, 0));
    uint16_t units[5];
    ASSERT_EQ(4, VOXOsapiUtility_stringUtf8ToUtf16(text, units, 5));
    EXPECT_EQ((std::vector<uint16_t>{0x61, 0xE9, 0xD83D, 0xDE00, 0}), std::vector<uint16_t>(units, units + 5));
    EXPECT_LT(VOXOsapiUtility_stringUtf8ToUtf16(text, units, 4), 0);  // no room for the terminator
    // One bad sequence fails the whole conversion; it is not replaced by U+FFFD as in the
    // single-character decoder.
    EXPECT_LT(VOXOsapiUtility_stringUtf8ToUtf16("ok\xC0\xAF", nullptr, 0), 0);
    EXPECT_LT(VOXOsapiUtility_stringUtf8ToUtf16(nullptr, nullptr, 0), 0);
}

// Turns the 16 digest bytes into 32 lowercase hex digits. The small buffer holds two digits and a
// terminator.
std::string md5Hex(const std::string &text)
{
    unsigned char digest[VOX_OSAPI_HASH_MD5_LENGTH];
    EXPECT_TRUE(VOXOsapiHash_computeMd5(text.data(), text.size(), digest));
    std::string hex;
    char two[3];
    for (unsigned char b : digest) {
        std::snprintf(two, sizeof(two), "%02x", b);
        hex += two;
    }
    return hex;
}

TEST(OsapiHash, Md5MatchesTheRfc1321TestSuite)
{
    EXPECT_EQ("d41d8cd98f00b204e9800998ecf8427e", md5Hex(""));
    EXPECT_EQ("0cc175b9c0f1b6a831c399e269772661", md5Hex("a"));
    EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", md5Hex("abc"));
    EXPECT_EQ("f96b697d7cb7938d525a2f31aaf161d0", md5Hex("message digest"));
    EXPECT_EQ("c3fcd3d76192e4007dfb496cca67e13b", md5Hex("abcdefghijklmnopqrstuvwxyz"));
    // These 62 characters leave no room for the 9 bytes of padding and length in a 64-byte block,
    // so a second block is needed. The 80 characters below fill one block with data and run into
    // the next.
    EXPECT_EQ("d174ab98d277d9f5a5611c2c9f419d9f",
              md5Hex("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"));
    EXPECT_EQ("57edf4a22be3c955ac49da2e2107b67a",
              md5Hex("12345678901234567890123456789012345678901234567890123456789012345678901234567890"));
}

TEST(OsapiHash, ScatteredPiecesGiveTheDigestOfTheWhole)
{
    // The 80 characters are split into 3, 0, 61 and 16. The third piece completes the first block
    // exactly, because 3 + 61 = 64, and the last one starts the second.
    const std::string whole = "12345678901234567890123456789012345678901234567890123456789012345678901234567890";
    unsigned char expected[16];
    ASSERT_TRUE(VOXOsapiHash_computeMd5(whole.data(), whole.size(), expected));
    // Piece boundaries on and off the 64-byte block edges, with an empty piece.
    const VOXOsapiHashPiece pieces[] = {{whole.data(), 3}, {nullptr, 0}, {whole.data() + 3, 61}, {whole.data() + 64, 16}};
    unsigned char digest[16];
    ASSERT_TRUE(VOXOsapiHash_computeScatterMd5(pieces, 4, digest));
    EXPECT_EQ(0, std::memcmp(expected, digest, 16));
    // Null data is accepted only with length 0, as in the empty piece above.
    EXPECT_FALSE(VOXOsapiHash_computeMd5(nullptr, 3, digest));
    EXPECT_FALSE(VOXOsapiHash_computeMd5("x", 1, nullptr));
}

}  // namespace
