// The logger: verbosity per category, output files and devices, lossless switching between
// outputs while other threads log, and the fallbacks of a file that fails.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/dds_log.h"
#include "kova_config/kova_config_logger_impl.h"
#include "log/log_common.h"
#include "osapi/osapi_log.h"
#include "redevadi.h"
#include "zizo/zizo_log.h"

namespace {

// A user device that keeps every line it receives.
struct RecordingDevice {
    KOVA_Config_LoggerDevice device {};
    std::mutex mutex;
    std::vector<std::string> lines;
    int closed = 0;

    RecordingDevice()
    {
        device.device_data = this;
        device.write = [](KOVA_Config_LoggerDevice *d, const KOVA_Config_LogMessage *message) {
            auto *self = static_cast<RecordingDevice *>(d->device_data);
            std::lock_guard<std::mutex> guard(self->mutex);
            self->lines.emplace_back(message->text);
        };
        device.close = [](KOVA_Config_LoggerDevice *d) { ++static_cast<RecordingDevice *>(d->device_data)->closed; };
    }
    std::string joined()
    {
        std::lock_guard<std::mutex> guard(mutex);
        std::string all;
        for (const auto &line : lines) {
            all += line;
        }
        return all;
    }
};

std::string readFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string tempPath(const std::string &name)
{
    return ::testing::TempDir() + "/logger_" + std::to_string(::getpid()) + "_" + name;
}

class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        logger_ = KOVA_Config_Logger_get_instance();
        ASSERT_NE(nullptr, logger_);
        savedDds_ = DDSLog_g_instrumentationMask;
        savedOsapi_ = VOXOsapiLog_g_instrumentationMask;
        savedZizo_ = ZIZOLog_g_instrumentationMask;
    }
    void TearDown() override
    {
        KOVA_Config_Logger_finalize_preinit();
        DDSLog_g_instrumentationMask = savedDds_;
        VOXOsapiLog_g_instrumentationMask = savedOsapi_;
        ZIZOLog_g_instrumentationMask = savedZizo_;
    }
    // A line of the API library at the given level bit.
    static void logAt(int levelBit, const char *text)
    {
        DDSLog_message(levelBit, DDS_SUBMODULE_MASK_KOVA_CONFIG, VOX_LOG_ANY_s, text);
    }

    KOVA_Config_Logger *logger_ = nullptr;
    uint32_t savedDds_ = 0, savedOsapi_ = 0, savedZizo_ = 0;
};

TEST_F(LoggerTest, VerbosityPerCategoryReadsBackRounded)
{
    KOVA_Config_Logger_set_verbosity(logger_, KOVA_CONFIG_LOG_VERBOSITY_STATUS_ALL);
    for (int category = KOVA_CONFIG_LOG_CATEGORY_PLATFORM; category < KOVA_CONFIG_LOG_CATEGORY_ALL; ++category) {
        EXPECT_EQ(KOVA_CONFIG_LOG_VERBOSITY_STATUS_ALL, KOVA_Config_Logger_get_verbosity_by_category(logger_, category));
    }
    KOVA_Config_Logger_set_verbosity(logger_, KOVA_CONFIG_LOG_VERBOSITY_ERROR);
    KOVA_Config_Logger_set_verbosity_by_category(logger_, KOVA_CONFIG_LOG_CATEGORY_DATABASE,
                                                 KOVA_CONFIG_LOG_VERBOSITY_WARNING);
    EXPECT_EQ(KOVA_CONFIG_LOG_VERBOSITY_WARNING, KOVA_Config_Logger_get_verbosity(logger_));
    EXPECT_EQ(static_cast<uint32_t>(KOVA_CONFIG_LOG_VERBOSITY_WARNING), ZIZOLog_g_instrumentationMask);
    EXPECT_EQ(static_cast<uint32_t>(KOVA_CONFIG_LOG_VERBOSITY_ERROR), VOXOsapiLog_g_instrumentationMask);

    // Masks that are not verbosity values round down.
    const struct {
        uint32_t mask;
        int verbosity;
    } rows[] = {{0x5, 0x3}, {0x10, 0xF}, {0x40, 0x3F}, {0x2, 0x0}, {0x1F, 0x1F}};
    for (const auto &row : rows) {
        ZIZOLog_g_instrumentationMask = row.mask;
        EXPECT_EQ(row.verbosity, KOVA_Config_Logger_get_verbosity_by_category(logger_, KOVA_CONFIG_LOG_CATEGORY_DATABASE))
                << row.mask;
    }
    EXPECT_EQ(KOVA_CONFIG_LOG_VERBOSITY_SILENT,
              KOVA_Config_Logger_get_verbosity_by_category(logger_, KOVA_CONFIG_LOG_CATEGORY_ALL));
    EXPECT_EQ(KOVA_CONFIG_LOG_VERBOSITY_SILENT, KOVA_Config_Logger_get_verbosity(nullptr));

    EXPECT_EQ(KOVA_CONFIG_LOG_PRINT_FORMAT_DEFAULT, KOVA_Config_Logger_get_print_format(logger_));
    EXPECT_EQ(KOVA_CONFIG_LOG_PRINT_FORMAT_DEBUG, KOVA_Config_Logger_get_print_format_by_log_level(logger_, 0));
    EXPECT_TRUE(KOVA_Config_Logger_set_print_format(logger_, KOVA_CONFIG_LOG_PRINT_FORMAT_TIMESTAMPED));
    EXPECT_EQ(KOVA_CONFIG_LOG_PRINT_FORMAT_TIMESTAMPED, KOVA_Config_Logger_get_print_format(logger_));
    KOVA_Config_Logger_set_print_format(logger_, KOVA_CONFIG_LOG_PRINT_FORMAT_DEFAULT);
}

// A file opened by name receives exactly the lines that pass the API category's verbosity.
TEST_F(LoggerTest, FileDeviceGetsTheLinesOfTheChosenVerbosity)
{
    const std::string path = tempPath("verbosity.log");
    std::remove(path.c_str());
    ASSERT_TRUE(KOVA_Config_Logger_set_output_file_name(logger_, path.c_str()));
    EXPECT_EQ(nullptr, KOVA_Config_Logger_get_output_file(logger_));
    KOVA_Config_Logger_set_verbosity_by_category(logger_, KOVA_CONFIG_LOG_CATEGORY_API,
                                                 KOVA_CONFIG_LOG_VERBOSITY_WARNING);
    logAt(VOX_LOG_BIT_EXCEPTION, "error-line-1");
    logAt(VOX_LOG_BIT_WARN, "warning-line-1");
    logAt(VOX_LOG_BIT_LOCAL, "status-line-1");
    KOVA_Config_Logger_set_verbosity_by_category(logger_, KOVA_CONFIG_LOG_CATEGORY_API,
                                                 KOVA_CONFIG_LOG_VERBOSITY_STATUS_LOCAL);
    logAt(VOX_LOG_BIT_LOCAL, "status-line-2");
    logAt(VOX_LOG_BIT_REMOTE, "remote-line-2");
    ASSERT_TRUE(KOVA_Config_Logger_set_output_file_name(logger_, nullptr));
    const std::string text = readFile(path);
    EXPECT_NE(std::string::npos, text.find("error-line-1"));
    EXPECT_NE(std::string::npos, text.find("warning-line-1"));
    EXPECT_EQ(std::string::npos, text.find("status-line-1"));
    EXPECT_NE(std::string::npos, text.find("status-line-2"));
    EXPECT_EQ(std::string::npos, text.find("remote-line-2"));
    std::remove(path.c_str());
}

// Lines logged by several threads while the output changes between two devices and a file (never
// passing through standard output): each line arrives once, in exactly one of them.
TEST_F(LoggerTest, SwitchingOutputsWhileLoggingLosesAndRepeatsNoLine)
{
    RecordingDevice first;
    RecordingDevice second;
    const std::string path = tempPath("switch.log");
    std::remove(path.c_str());
    ASSERT_TRUE(KOVA_Config_Logger_set_output_device(logger_, &first.device));

    constexpr int kThreads = 4;
    constexpr int kLines = 400;
    std::atomic<int> running {kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &running] {
            for (int i = 0; i < kLines; ++i) {
                const std::string text = "line-" + std::to_string(t) + "-" + std::to_string(i) + ";";
                logAt(VOX_LOG_BIT_EXCEPTION, text.c_str());
            }
            running.fetch_sub(1);
        });
    }
    // Switch between the devices and the file until the writers are done (bounded in count).
    for (int round = 0; round < 100000 && running.load() > 0; ++round) {
        switch (round % 3) {
        case 0:
            ASSERT_TRUE(KOVA_Config_Logger_set_output_device(logger_, &second.device));
            break;
        case 1:
            // A device takes precedence over a file: open the file, then drop the device.
            ASSERT_TRUE(KOVA_Config_Logger_set_output_file_name(logger_, path.c_str()));
            ASSERT_TRUE(KOVA_Config_Logger_set_output_device(logger_, nullptr));
            break;
        default:
            ASSERT_TRUE(KOVA_Config_Logger_set_output_device(logger_, &first.device));
            ASSERT_TRUE(KOVA_Config_Logger_set_output_file_name(logger_, nullptr));
            break;
        }
    }
    for (auto &thread : threads) {
        thread.join();
    }
    KOVA_Config_Logger_finalize_preinit();
    const std::string all = first.joined() + second.joined() + readFile(path);
    std::map<std::string, int> seen;
    for (size_t at = all.find("line-"); at != std::string::npos; at = all.find("line-", at + 1)) {
        const size_t end = all.find(';', at);
        ASSERT_NE(std::string::npos, end);
        ++seen[all.substr(at, end - at)];
    }
    EXPECT_EQ(static_cast<size_t>(kThreads * kLines), seen.size());
    for (const auto &[line, count] : seen) {
        EXPECT_EQ(1, count) << line;
    }
    EXPECT_GE(first.closed + second.closed, 1);
    std::remove(path.c_str());
}

TEST_F(LoggerTest, DevicesAreReplacedAndClosed)
{
    RecordingDevice one;
    RecordingDevice two;
    ASSERT_TRUE(KOVA_Config_Logger_set_output_device(logger_, &one.device));
    EXPECT_EQ(&one.device, KOVA_Config_Logger_get_output_device(logger_));
    ASSERT_TRUE(KOVA_Config_Logger_set_output_device(logger_, &two.device));
    EXPECT_EQ(1, one.closed);
    EXPECT_EQ(&two.device, KOVA_Config_Logger_get_output_device(logger_));
    logAt(VOX_LOG_BIT_EXCEPTION, "to-two");
    EXPECT_NE(std::string::npos, two.joined().find("to-two"));
    EXPECT_EQ(std::string::npos, one.joined().find("to-two"));

    // Refusals are reported on the current output.
    KOVA_Config_LoggerDevice noWrite {};
    EXPECT_FALSE(KOVA_Config_Logger_set_output_device(logger_, &noWrite));
    EXPECT_FALSE(KOVA_Config_Logger_set_output_file_set(logger_, "p", ".txt", 0, 5));
    EXPECT_NE(std::string::npos, two.joined().find("max_capacity"));
    EXPECT_FALSE(KOVA_Config_Logger_set_output_file_set(logger_, nullptr, ".txt", 10, 5));
    EXPECT_NE(std::string::npos, two.joined().find("file_preffix"));
    EXPECT_TRUE(KOVA_Config_Logger_set_output_file_set(logger_, nullptr, nullptr, 0, 0));

    // A file that cannot be opened leaves the output as it was.
    EXPECT_FALSE(KOVA_Config_Logger_set_output_file_name(logger_, "/nonexistent-dir/x/y.log"));
    EXPECT_NE(std::string::npos, two.joined().find("/nonexistent-dir/x/y.log"));
    EXPECT_EQ(&two.device, KOVA_Config_Logger_get_output_device(logger_));
    logAt(VOX_LOG_BIT_EXCEPTION, "still-two");
    EXPECT_NE(std::string::npos, two.joined().find("still-two"));

    ASSERT_TRUE(KOVA_Config_Logger_set_output_device(logger_, nullptr));
    EXPECT_EQ(1, two.closed);
    EXPECT_EQ(nullptr, KOVA_Config_Logger_get_output_device(logger_));
}

// A file whose writes fail (a full disk) is reported once; its lines go to standard output.
TEST_F(LoggerTest, FailingFileIsReportedOnceAndLinesFallBackToStdout)
{
    FILE *full = std::fopen("/dev/full", "w");
    if (full == nullptr) {
        GTEST_SKIP() << "no /dev/full";
    }
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(KOVA_Config_Logger_set_output_file(logger_, full));
    EXPECT_EQ(full, KOVA_Config_Logger_get_output_file(logger_));
    for (int i = 0; i < 5; ++i) {
        logAt(VOX_LOG_BIT_EXCEPTION, ("full-disk-" + std::to_string(i)).c_str());
    }
    ASSERT_TRUE(KOVA_Config_Logger_set_output_file(logger_, nullptr));
    const std::string out = ::testing::internal::GetCapturedStdout();
    std::fclose(full);
    size_t reports = 0;
    for (size_t at = out.find("log output device failed"); at != std::string::npos;
         at = out.find("log output device failed", at + 1)) {
        ++reports;
    }
    EXPECT_EQ(1u, reports);
    for (int i = 0; i < 5; ++i) {
        EXPECT_NE(std::string::npos, out.find("full-disk-" + std::to_string(i))) << i;
    }
}

TEST_F(LoggerTest, FileSetRotatesThroughItsFiles)
{
    const std::string prefix = tempPath("set_");
    for (int i = 1; i <= 3; ++i) {
        std::remove((prefix + std::to_string(i) + ".txt").c_str());
    }
    KOVA_Config_FileSetLoggerDevice *set = KOVA_Config_FileSetLoggerDevice_new(prefix.c_str(), ".txt", 100, 3,
                                                                               DDS_BOOLEAN_TRUE);
    ASSERT_NE(nullptr, set);
    KOVA_Config_LoggerDevice *device = KOVA_Config_FileSetLoggerDevice_as_device(set);
    const std::string sixty(59, 'a');
    KOVA_Config_LogMessage message {};
    const std::string line = sixty + "\n";
    message.text = line.c_str();
    const DDS_Long expected[] = {1, 2, 3, 1};
    for (DDS_Long index : expected) {
        device->write(device, &message);
        EXPECT_EQ(index, KOVA_Config_FileSetLoggerDevice_get_file_index(set));
    }
    // A line longer than the limit gets a file of its own, whole.
    const std::string longLine(150, 'b');
    message.text = longLine.c_str();
    device->write(device, &message);
    EXPECT_EQ(2, KOVA_Config_FileSetLoggerDevice_get_file_index(set));
    device->close(device);
    EXPECT_EQ(line, readFile(prefix + "1.txt"));
    EXPECT_EQ(longLine, readFile(prefix + "2.txt"));
    EXPECT_EQ(line, readFile(prefix + "3.txt"));
    for (int i = 1; i <= 3; ++i) {
        std::remove((prefix + std::to_string(i) + ".txt").c_str());
    }
}

// The factory's logging policy, applied through the factory QoS.
TEST_F(LoggerTest, FactoryLoggingPolicyOpensTheOutputFile)
{
    const std::string path = tempPath("policy.log");
    std::remove(path.c_str());
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    ASSERT_NE(nullptr, factory);
    DDS_DomainParticipantFactoryQos qos;
    DDS_DomainParticipantFactoryQos_initialize(&qos);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_get_qos(factory, &qos));
    DDS_String_free(qos.logging.output_file);
    qos.logging.output_file = DDS_String_dup(path.c_str());
    qos.logging.category = KOVA_CONFIG_LOG_CATEGORY_API;
    qos.logging.verbosity = KOVA_CONFIG_LOG_VERBOSITY_WARNING;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_set_qos(factory, &qos));
    logAt(VOX_LOG_BIT_WARN, "policy-warning");
    // Back to the defaults: standard output.
    DDS_DomainParticipantFactoryQos_finalize(&qos);
    DDS_DomainParticipantFactoryQos_initialize(&qos);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_set_qos(factory, &qos));
    DDS_DomainParticipantFactoryQos_finalize(&qos);
    EXPECT_NE(std::string::npos, readFile(path).find("policy-warning"));
    std::remove(path.c_str());
}

TEST(LoggerSecurity, SecurityMessages)
{
    EXPECT_TRUE(KOVA_Config_Logger_is_security_message("x", VOX_LOG_MODULE_SECURITY, 0));
    EXPECT_TRUE(KOVA_Config_Logger_is_security_message("x", 0, KOVA_CONFIG_LOG_FACILITY_SECURITY_EVENT));
    EXPECT_TRUE(KOVA_Config_Logger_is_security_message("VOXTLS_open: bad certificate", 0, 0));
    EXPECT_FALSE(KOVA_Config_Logger_is_security_message("bad certificate", 0, 0));
    EXPECT_FALSE(KOVA_Config_Logger_is_security_message(nullptr, 0, 0));
}

TEST(Version, NumbersAndTexts)
{
    const KOVA_Config_LibraryVersion_t *api = KOVA_Config_Version_get_api_version();
    EXPECT_EQ(api, KOVA_Config_Version_get_api_version());
    EXPECT_EQ(7, api->major);
    EXPECT_EQ(3, api->minor);
    EXPECT_EQ(1, api->release);
    EXPECT_EQ(2, api->build);
    EXPECT_EQ(7, KOVA_Config_Version_get_product_version()->major);
    EXPECT_EQ(std::string(KOVA_Config_Version_get_core_build_number_string()) + "\n" +
                      "KOVAC_BUILD_7.3.1.2_20260318T000000Z_VOX_REL",
              KOVA_Config_Version_to_string());
    EXPECT_STRNE(KOVA_Utility_get_C_build_number_string(), KOVA_Config_Version_get_C_build_number_string());

    const DDS_UnsignedLong saved = KOVA_Config_get_xtypes_compliance_mask();
    EXPECT_TRUE(KOVA_Config_set_xtypes_compliance_mask(saved ^ 0x100));
    EXPECT_EQ(saved ^ 0x100, KOVA_Config_get_xtypes_compliance_mask());
    KOVA_Config_set_xtypes_compliance_mask(saved);
}

}  // namespace
