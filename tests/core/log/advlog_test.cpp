// The logging back end: its nesting reader-writer lock, the devices by kind and which of them a
// line goes to once installed, and the life cycle.
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/dds_log.h"
#include "log/log_advlog.h"
#include "log/log_common.h"
#include "test_support.h"

namespace {

struct TestDevice {
    ADVLOGLoggerDevice base {ADVLOG_LOGGER_DEVICE_MAGIC, write, close};
    std::vector<std::string> lines;
    int closed = 0;
    bool logsItself = false;

    static void write(ADVLOGLoggerDevice *device, const void *, const ADVLOGLoggerMessage *message)
    {
        auto *self = reinterpret_cast<TestDevice *>(device);
        self->lines.emplace_back(message->text);
        if (self->logsItself) {
            // A device's own line must not come back into the device nor wait on the lock.
            VOXLogParamString_printWithParams(-1, VOX_LOG_BIT_EXCEPTION, 0, __FILE__, __LINE__, __func__,
                                              "device-own-line\n");
        }
    }
    static void close(ADVLOGLoggerDevice *device) { ++reinterpret_cast<TestDevice *>(device)->closed; }
};

void print(const char *text)
{
    VOXLogParamString_printWithParams(-1, VOX_LOG_BIT_EXCEPTION, 0, __FILE__, __LINE__, __func__, "%s", text);
}

TEST(AdvLogLock, NestsOnTheThreadAndRefusesAnUpgrade)
{
    EXPECT_FALSE(ADVLOGLogger_holdsLockI());
    EXPECT_FALSE(ADVLOGLogger_giveLockForReading());
    EXPECT_FALSE(ADVLOGLogger_giveLockForWriting());
    ASSERT_TRUE(ADVLOGLogger_takeLockForWriting());
    EXPECT_TRUE(ADVLOGLogger_takeLockForWriting());
    EXPECT_TRUE(ADVLOGLogger_takeLockForReading());
    EXPECT_TRUE(ADVLOGLogger_holdsLockI());
    EXPECT_TRUE(ADVLOGLogger_giveLockForReading());
    EXPECT_TRUE(ADVLOGLogger_giveLockForWriting());
    EXPECT_TRUE(ADVLOGLogger_giveLockForWriting());
    EXPECT_FALSE(ADVLOGLogger_holdsLockI());

    ASSERT_TRUE(ADVLOGLogger_takeLockForReading());
    EXPECT_TRUE(ADVLOGLogger_takeLockForReading());
    EXPECT_FALSE(ADVLOGLogger_takeLockForWriting());
    EXPECT_TRUE(ADVLOGLogger_giveLockForReading());
    EXPECT_TRUE(ADVLOGLogger_giveLockForReading());
    // Free again: another thread can write.
    bool taken = false;
    std::thread([&taken] {
        taken = ADVLOGLogger_takeLockForWriting() != VOX_FALSE;
        if (taken) {
            ADVLOGLogger_giveLockForWriting();
        }
    }).join();
    EXPECT_TRUE(taken);
}

TEST(AdvLogLogger, InstalledLinesGoToTheDevicesByPrecedence)
{
    EXPECT_FALSE(ADVLOGLogger_install());   // not initialized
    ASSERT_TRUE(ADVLOGLogger_preinit());
    ASSERT_TRUE(ADVLOGLogger_init(nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(ADVLOGLogger_install());
    ASSERT_TRUE(ADVLOGLogger_isInstalled());

    TestDevice user;
    TestDevice bad;
    bad.base.magic = 7;
    EXPECT_FALSE(ADVLOGLogger_setDevice(9, &bad.base, nullptr, 0));
    EXPECT_FALSE(ADVLOGLogger_setDevice(ADVLOG_DEVICE_KIND_MAX, &user.base, nullptr, 0));
    FILE *file = std::tmpfile();
    ASSERT_NE(nullptr, file);
    ASSERT_TRUE(ADVLOGLogger_setDeviceBuiltinFile(file, 0x7FFFFFFF, nullptr, 0));
    ASSERT_TRUE(ADVLOGLogger_setDevice(9, &user.base, nullptr, 0));
    EXPECT_EQ(&user.base, ADVLOGLogger_getDevice(9));

    // A device of this kind takes the line; the built-in file does not get it too.
    print("to-user\n");
    ASSERT_EQ(1u, user.lines.size());
    EXPECT_EQ("to-user\n", user.lines[0]);
    // Its own line goes to standard output.
    user.logsItself = true;
    ::testing::internal::CaptureStdout();
    print("to-user-2\n");
    const std::string out = ::testing::internal::GetCapturedStdout();
    user.logsItself = false;
    EXPECT_EQ(2u, user.lines.size());
    EXPECT_NE(std::string::npos, out.find("device-own-line"));

    // An on-message method still receives the lines instead.
    {
        testsupport::LogCapture capture;
        print("to-capture\n");
        EXPECT_TRUE(capture.contains("to-capture"));
    }
    EXPECT_EQ(2u, user.lines.size());

    // Removing the device closes it; the built-in file takes the lines.
    ASSERT_TRUE(ADVLOGLogger_setDevice(9, nullptr, nullptr, 0));
    EXPECT_EQ(1, user.closed);
    print("to-file\n");
    std::rewind(file);
    char buffer[64] = "";
    ASSERT_NE(nullptr, std::fgets(buffer, sizeof(buffer), file));
    EXPECT_STREQ("to-file\n", buffer);

    // Without any device the line goes to standard output.
    ADVLOGLogger_resetStdioAndFileDevice();
    ::testing::internal::CaptureStdout();
    print("to-stdout\n");
    EXPECT_EQ("to-stdout\n", ::testing::internal::GetCapturedStdout());

    // Finalizing needs a worker, closes the devices and uninstalls.
    TestDevice last;
    ASSERT_TRUE(ADVLOGLogger_setDevice(8, &last.base, nullptr, 0));
    EXPECT_FALSE(ADVLOGLogger_finalize(nullptr));
    EXPECT_TRUE(ADVLOGLogger_isInstalled());
    int workerStandIn = 0;
    ASSERT_TRUE(ADVLOGLogger_finalize(reinterpret_cast<ZIZOWorker *>(&workerStandIn)));
    EXPECT_FALSE(ADVLOGLogger_isInstalled());
    EXPECT_EQ(1, last.closed);
    EXPECT_EQ(nullptr, ADVLOGLogger_getDevice(8));
    ADVLOGLogger_finalize_preinit();
    std::fclose(file);
}

TEST(AdvLogLogger, FailingBuiltinFileIsReportedOnce)
{
    FILE *full = std::fopen("/dev/full", "w");
    if (full == nullptr) {
        GTEST_SKIP() << "no /dev/full";
    }
    ASSERT_TRUE(ADVLOGLogger_preinit());
    ASSERT_TRUE(ADVLOGLogger_init(nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(ADVLOGLogger_install());
    ASSERT_TRUE(ADVLOGLogger_setDeviceBuiltinFile(full, 0x7FFFFFFF, nullptr, 0));
    ::testing::internal::CaptureStdout();
    print("full-1\n");
    print("full-2\n");
    const std::string out = ::testing::internal::GetCapturedStdout();
    int workerStandIn = 0;
    ADVLOGLogger_finalize(reinterpret_cast<ZIZOWorker *>(&workerStandIn));
    ADVLOGLogger_finalize_preinit();
    std::fclose(full);
    EXPECT_EQ(out.find("log output device failed"), out.rfind("log output device failed"));
    EXPECT_NE(std::string::npos, out.find("log output device failed"));
    EXPECT_NE(std::string::npos, out.find("full-1"));
    EXPECT_NE(std::string::npos, out.find("full-2"));
}

}  // namespace
