// Integer readers with a base and the path of an open file.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "osapi/osapi_utility.h"

namespace {

// Checks integer readers that take a base, and the lookup of the path behind an open stream. The
// readers take the number at the start of a text and ignore what follows. A number out of range
// still counts as read: it is clamped, and only errno tells. Without a digit they return zero and
// leave the value alone. The path tests use a temporary directory with one file and compare the
// answer with its resolved name, also for streams that have no file behind them.
TEST(OsapiUtilityExt, SignedReaderReadsTheLeadingNumber)
{
    // The consumed count includes leading blanks, sign and prefix: "  -17xyz" gives 2 + 1 + 2 = 5.
    const struct {
        const char *text;
        int base;
        int32_t value;
        int error;
        size_t consumed;
    } cases[] = {
            {"42", 10, 42, 0, 2},
            {"  -17xyz", 10, -17, 0, 5},
            {"+8", 10, 8, 0, 2},
            {"007", 10, 7, 0, 3},
            {"0x1F", 16, 31, 0, 4},
            {"1f;", 16, 31, 0, 2},
            {"-0X10", 16, -16, 0, 5},
            {"0x1F", 10, 0, 0, 1},  // base 10 stops at the 'x'
            {"2147483647", 10, INT32_MAX, 0, 10},
            {"-2147483648", 10, INT32_MIN, 0, 11},
            {"2147483648", 10, INT32_MAX, ERANGE, 10},
            {"-2147483649", 10, INT32_MIN, ERANGE, 11},
            {"0x80000000", 16, INT32_MAX, ERANGE, 10},
            {"-0x80000000", 16, INT32_MIN, 0, 11},
            {"123456789012345678901234567890", 10, INT32_MAX, ERANGE, 30},
            {"-123456789012345678901234567890", 10, INT32_MIN, ERANGE, 31},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " base " + std::to_string(c.base));
        int32_t value = 99;
        char *end = nullptr;
        // A leftover error is planted so that a successful read has to reset errno to 0, which the
        // C library's strtol does not do.
        errno = EBADF;
        EXPECT_NE(VOXOsapiUtility_strtolWithBase(c.text, &end, &value, c.base), 0);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(errno, c.error);
        // Overflow does not stop the scan: all 30 digits of the longest positive number are passed
        // over.
        EXPECT_EQ(end, c.text + c.consumed);
        // The end pointer is optional.
        int32_t again = 99;
        EXPECT_NE(VOXOsapiUtility_strtolWithBase(c.text, nullptr, &again, c.base), 0);
        EXPECT_EQ(again, c.value);
    }
}

TEST(OsapiUtilityExt, UnsignedReaderClampsNegativeAndLargeNumbers)
{
    // Negative numbers clamp to 0 with ERANGE, where the C library's strtoul would wrap -1 to a
    // huge value. "-0" is in range and no error.
    const struct {
        const char *text;
        int base;
        uint32_t value;
        int error;
    } cases[] = {
            {"4294967295", 10, UINT32_MAX, 0},
            {"0xFFFFFFFF", 16, UINT32_MAX, 0},
            {" 12 apples", 10, 12, 0},
            {"-0", 10, 0, 0},
            {"4294967296", 10, UINT32_MAX, ERANGE},
            {"0x100000000", 16, UINT32_MAX, ERANGE},
            {"-1", 10, 0, ERANGE},
            {"-0x5", 16, 0, ERANGE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        uint32_t value = 99;
        EXPECT_NE(VOXOsapiUtility_strtoulWithBase(c.text, nullptr, &value, c.base), 0);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(errno, c.error);
    }
}

TEST(OsapiUtilityExt, ReadersFailWithoutAValidDigit)
{
    // "0x" fails as a whole instead of reading the 0 before the x. "12" fails in bases 8 and 0
    // because of the base, not the digits.
    const struct {
        const char *text;
        int base;
    } cases[] = {{"", 10},   {"   ", 10}, {"abc", 10}, {"-", 10},   {"- 5", 10}, {"+-5", 10},
                 {"0x", 16}, {"0xg", 16}, {"x1", 16},  {"g", 16},   {"12", 8},   {"12", 0},
                 {nullptr, 10}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.text != nullptr ? c.text : "(null)") + " base " + std::to_string(c.base));
        int32_t value = 99;
        uint32_t unsignedValue = 99;
        // Starts at an unrelated address, so the check below proves that a failure sets end back
        // to the start of the text, or to null for a null text.
        char *end = reinterpret_cast<char *>(&value);
        EXPECT_EQ(VOXOsapiUtility_strtolWithBase(c.text, &end, &value, c.base), 0);
        EXPECT_EQ(errno, EINVAL);
        EXPECT_EQ(end, c.text);
        EXPECT_EQ(VOXOsapiUtility_strtoulWithBase(c.text, nullptr, &unsignedValue, c.base), 0);
        EXPECT_EQ(errno, EINVAL);
        EXPECT_EQ(value, 99);
        EXPECT_EQ(unsignedValue, 99u);
    }
    // A good number still fails when there is nowhere to store it.
    EXPECT_EQ(VOXOsapiUtility_strtolWithBase("5", nullptr, nullptr, 10), 0);
    EXPECT_EQ(VOXOsapiUtility_strtoulWithBase("5", nullptr, nullptr, 10), 0);
}

class OsapiFilePathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so this must be a writable array.
        char pattern[] = "/tmp/osapi_file_path_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        // Resolves links in the temporary path itself, since the tests compare with the real path.
        // The result is allocated by realpath and freed here.
        char *real = ::realpath(pattern, nullptr);
        ASSERT_NE(real, nullptr);
        dir_ = real;
        std::free(real);
        file_ = dir_ + "/data.xml";
        std::FILE *f = std::fopen(file_.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("<dds/>", f);
        std::fclose(f);
    }
    // rmdir removes only an empty directory, so the files go first. Where no link was made, its
    // unlink simply fails.
    void TearDown() override
    {
        ::unlink((dir_ + "/link.xml").c_str());
        ::unlink(file_.c_str());
        ::rmdir(dir_.c_str());
    }

    std::string dir_;
    std::string file_;
};

TEST_F(OsapiFilePathTest, OpenFilesTellTheirAbsolutePath)
{
    ASSERT_TRUE(VOXOsapiUtility_isGetFilePathSupported());
    char buffer[512];
    std::FILE *f = std::fopen(file_.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(VOXOsapiUtility_getFilePath(f, buffer, sizeof(buffer)));
    EXPECT_EQ(std::string(buffer), file_);
    // Exactly fitting, then one byte short.
    std::string exact(file_.size() + 1, 'x');
    EXPECT_TRUE(VOXOsapiUtility_getFilePath(f, &exact[0], exact.size()));
    EXPECT_STREQ(exact.c_str(), file_.c_str());
    // A path of n characters needs n + 1 bytes. With n bytes the call fails and leaves an empty
    // string, not a cut path.
    std::string shortBuffer(file_.size(), 'x');
    EXPECT_FALSE(VOXOsapiUtility_getFilePath(f, &shortBuffer[0], shortBuffer.size()));
    EXPECT_EQ(shortBuffer[0], '\0');
    std::fclose(f);

    // A file opened through a relative name and a symbolic link still gives the real path.
    ASSERT_EQ(::symlink(file_.c_str(), (dir_ + "/link.xml").c_str()), 0);
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof(cwd)), nullptr);
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
    f = std::fopen("link.xml", "rb");
    // The directory is restored before f is checked, so a failed open cannot leave later tests
    // inside a directory that is about to be removed.
    ASSERT_EQ(::chdir(cwd), 0);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(VOXOsapiUtility_getFilePath(f, buffer, sizeof(buffer)));
    EXPECT_EQ(std::string(buffer), file_);
    std::fclose(f);
}

TEST_F(OsapiFilePathTest, StreamsWithoutAPathAndBadArgumentsFail)
{
    // Old text in the buffer shows that a failed lookup clears it.
    char buffer[512] = "stale";
    EXPECT_FALSE(VOXOsapiUtility_getFilePath(nullptr, buffer, sizeof(buffer)));
    EXPECT_EQ(buffer[0], '\0');
    std::FILE *f = std::fopen(file_.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(VOXOsapiUtility_getFilePath(f, nullptr, sizeof(buffer)));
    EXPECT_FALSE(VOXOsapiUtility_getFilePath(f, buffer, 0));
    std::fclose(f);

    int fds[2];
    // A pipe has a descriptor but no name in the file system.
    ASSERT_EQ(::pipe(fds), 0);
    std::FILE *pipeEnd = ::fdopen(fds[0], "r");
    ASSERT_NE(pipeEnd, nullptr);
    std::strcpy(buffer, "stale");
    EXPECT_FALSE(VOXOsapiUtility_getFilePath(pipeEnd, buffer, sizeof(buffer)));
    EXPECT_EQ(buffer[0], '\0');
    // This closes fds[0] as well, so only the writing end is left to close.
    std::fclose(pipeEnd);
    ::close(fds[1]);

    char memory[16] = "<dds/>";
    // A memory stream has no descriptor at all, a different way to fail than the pipe.
    std::FILE *inMemory = ::fmemopen(memory, sizeof(memory), "r");
    ASSERT_NE(inMemory, nullptr);
    EXPECT_FALSE(VOXOsapiUtility_getFilePath(inMemory, buffer, sizeof(buffer)));
    std::fclose(inMemory);
}

}  // namespace
