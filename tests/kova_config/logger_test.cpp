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
#include "osapi/osapi_clock.h"
#include "osapi/osapi_log.h"
#include "redevadi.h"
#include "test_support.h"
#include "zizo/zizo_log.h"

namespace {

// A user device that keeps every line it receives.
struct RecordingDevice {
    // The address of this member is what tests hand to the logger, and device_data points back at
    // the owner. The mutex member makes the struct neither copyable nor movable, so that back
    // pointer stays valid for the object's whole life.
    KOVA_Config_LoggerDevice device {};
    std::mutex mutex;
    std::vector<std::string> lines;
    // Counts calls of the close callback, outside the mutex. Tests read it once the call that
    // replaces or drops the device has returned.
    int closed = 0;

    // The callbacks are plain function pointers, so the lambdas can capture nothing; they get back
    // to the recorder through device_data instead.
    RecordingDevice()
    {
        device.device_data = this;
        device.write = [](KOVA_Config_LoggerDevice *d, const KOVA_Config_LogMessage *message) {
            auto *self = static_cast<RecordingDevice *>(d->device_data);
            std::lock_guard<std::mutex> guard(self->mutex);
            // Copies the text into a string of its own, so the line stays readable after the
            // callback returns, whatever becomes of the message.
            self->lines.emplace_back(message->text);
        };
        device.close = [](KOVA_Config_LoggerDevice *d) { ++static_cast<RecordingDevice *>(d->device_data)->closed; };
    }
    // Concatenates the lines in order of arrival and adds no separator, so a test that must tell
    // lines apart puts its own end mark in the text. Taking the mutex lets it run while other
    // threads still log.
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

// Returns the whole file as one string. A missing file gives an empty string rather than an error,
// so a check that a line is absent needs a check beside it that another line is present.
std::string readFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The process id keeps test processes that run side by side out of each other's files; within one
// process the tests keep apart by passing different names.
std::string tempPath(const std::string &name)
{
    return ::testing::TempDir() + "/logger_" + std::to_string(::getpid()) + "_" + name;
}

// The logger is one instance for the whole process and the verbosity masks are globals, so a
// change made by one test would leak into the next. The fixture saves three of the masks and puts
// them back; a test that changes more restores the rest itself or uses the derived fixture below.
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
    // GoogleTest runs this even when an ASSERT ended the test early, so the masks come back on
    // failure too.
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
        // Static, so the writer threads can call it without capturing the fixture. The text is
        // passed as the argument of a format, not as the format itself. The method's name is part
        // of the output: the timestamped format prints "logAt:stamped", so renaming this helper
        // breaks that check.
        DDSLog_message(levelBit, DDS_SUBMODULE_MASK_KOVA_CONFIG, VOX_LOG_ANY_s, text);
    }

    KOVA_Config_Logger *logger_ = nullptr;
    uint32_t savedDds_ = 0, savedOsapi_ = 0, savedZizo_ = 0;
};

TEST_F(LoggerTest, VerbosityPerCategoryReadsBackRounded)
{
    KOVA_Config_Logger_set_verbosity(logger_, KOVA_CONFIG_LOG_VERBOSITY_STATUS_ALL);
    // CATEGORY_ALL ends the loop because it stands past the single categories; further down it is
    // shown to read back as SILENT.
    for (int category = KOVA_CONFIG_LOG_CATEGORY_PLATFORM; category < KOVA_CONFIG_LOG_CATEGORY_ALL; ++category) {
        EXPECT_EQ(KOVA_CONFIG_LOG_VERBOSITY_STATUS_ALL, KOVA_Config_Logger_get_verbosity_by_category(logger_, category));
    }
    KOVA_Config_Logger_set_verbosity(logger_, KOVA_CONFIG_LOG_VERBOSITY_ERROR);
    KOVA_Config_Logger_set_verbosity_by_category(logger_, KOVA_CONFIG_LOG_CATEGORY_DATABASE,
                                                 KOVA_CONFIG_LOG_VERBOSITY_WARNING);
    // The overall verbosity is the highest found in the categories: with all of them at ERROR and
    // only DATABASE at WARNING, the answer is WARNING.
    EXPECT_EQ(KOVA_CONFIG_LOG_VERBOSITY_WARNING, KOVA_Config_Logger_get_verbosity(logger_));
    // The database category lives in the ZIZO word. The platform word checked next must still say
    // ERROR, which proves that setting one category leaves the others alone.
    EXPECT_EQ(static_cast<uint32_t>(KOVA_CONFIG_LOG_VERBOSITY_WARNING), ZIZOLog_g_instrumentationMask);
    EXPECT_EQ(static_cast<uint32_t>(KOVA_CONFIG_LOG_VERBOSITY_ERROR), VOXOsapiLog_g_instrumentationMask);

    // Masks that are not verbosity values round down.
    const struct {
        // Rounding goes by numeric value, not by shared bits: 0x10 has no bit in common with 0xF,
        // yet reads as 0xF because 16 lies between 15 and 31. In the same way 0x5 falls to 0x3,
        // 0x40 to 0x3F, and 0x2, below the lowest step, to 0. An exact value such as 0x1F is
        // returned unchanged.
        uint32_t mask;
        int verbosity;
    } rows[] = {{0x5, 0x3}, {0x10, 0xF}, {0x40, 0x3F}, {0x2, 0x0}, {0x1F, 0x1F}};
    for (const auto &row : rows) {
        // Written straight into the word, past the setter, so that only the getter's rounding is
        // under test.
        ZIZOLog_g_instrumentationMask = row.mask;
        EXPECT_EQ(row.verbosity, KOVA_Config_Logger_get_verbosity_by_category(logger_, KOVA_CONFIG_LOG_CATEGORY_DATABASE))
                << row.mask;
    }
    EXPECT_EQ(KOVA_CONFIG_LOG_VERBOSITY_SILENT,
              KOVA_Config_Logger_get_verbosity_by_category(logger_, KOVA_CONFIG_LOG_CATEGORY_ALL));
    EXPECT_EQ(KOVA_CONFIG_LOG_VERBOSITY_SILENT, KOVA_Config_Logger_get_verbosity(nullptr));

    EXPECT_EQ(KOVA_CONFIG_LOG_PRINT_FORMAT_DEFAULT, KOVA_Config_Logger_get_print_format(logger_));
    // Level 0 has a print format of its own: it reads DEBUG while the general format still reads
    // DEFAULT.
    EXPECT_EQ(KOVA_CONFIG_LOG_PRINT_FORMAT_DEBUG, KOVA_Config_Logger_get_print_format_by_log_level(logger_, 0));
    EXPECT_TRUE(KOVA_Config_Logger_set_print_format(logger_, KOVA_CONFIG_LOG_PRINT_FORMAT_TIMESTAMPED));
    EXPECT_EQ(KOVA_CONFIG_LOG_PRINT_FORMAT_TIMESTAMPED, KOVA_Config_Logger_get_print_format(logger_));
    // The fixture saves no print format, so the test puts the default back itself.
    KOVA_Config_Logger_set_print_format(logger_, KOVA_CONFIG_LOG_PRINT_FORMAT_DEFAULT);
}

// A file opened by name receives exactly the lines that pass the API category's verbosity.
TEST_F(LoggerTest, FileDeviceGetsTheLinesOfTheChosenVerbosity)
{
    const std::string path = tempPath("verbosity.log");
    // Starting without the file means that whatever is read later was written by this run.
    std::remove(path.c_str());
    ASSERT_TRUE(KOVA_Config_Logger_set_output_file_name(logger_, path.c_str()));
    // The getter reports only a FILE handed over by the application. One that the logger opened by
    // name stays internal, hence null here although a file is in use.
    EXPECT_EQ(nullptr, KOVA_Config_Logger_get_output_file(logger_));
    // At WARNING the exception and the warning pass and the local status line is dropped. After
    // the raise to STATUS_LOCAL the same level bit passes, while the remote one, a step further,
    // is still held back.
    KOVA_Config_Logger_set_verbosity_by_category(logger_, KOVA_CONFIG_LOG_CATEGORY_API,
                                                 KOVA_CONFIG_LOG_VERBOSITY_WARNING);
    logAt(VOX_LOG_BIT_EXCEPTION, "error-line-1");
    logAt(VOX_LOG_BIT_WARN, "warning-line-1");
    logAt(VOX_LOG_BIT_LOCAL, "status-line-1");
    KOVA_Config_Logger_set_verbosity_by_category(logger_, KOVA_CONFIG_LOG_CATEGORY_API,
                                                 KOVA_CONFIG_LOG_VERBOSITY_STATUS_LOCAL);
    logAt(VOX_LOG_BIT_LOCAL, "status-line-2");
    logAt(VOX_LOG_BIT_REMOTE, "remote-line-2");
    // A null name closes the file, so everything written is on disk before the test reads it.
    ASSERT_TRUE(KOVA_Config_Logger_set_output_file_name(logger_, nullptr));
    const std::string text = readFile(path);
    EXPECT_NE(std::string::npos, text.find("error-line-1"));
    EXPECT_NE(std::string::npos, text.find("warning-line-1"));
    EXPECT_EQ(std::string::npos, text.find("status-line-1"));
    EXPECT_NE(std::string::npos, text.find("status-line-2"));
    EXPECT_EQ(std::string::npos, text.find("remote-line-2"));
    std::remove(path.c_str());
}

// Closing the file opened by name returns to standard output even when the application had
// handed a file of its own before: that file is forgotten and gets no more lines.
TEST_F(LoggerTest, ClosingTheNamedFileForgetsTheApplicationsFile)
{
    const std::string own = tempPath("own.log");
    const std::string named = tempPath("named.log");
    std::remove(own.c_str());
    std::remove(named.c_str());
    FILE *file = std::fopen(own.c_str(), "w");
    ASSERT_NE(nullptr, file);
    ASSERT_TRUE(KOVA_Config_Logger_set_output_file(logger_, file));
    EXPECT_EQ(file, KOVA_Config_Logger_get_output_file(logger_));
    logAt(VOX_LOG_BIT_EXCEPTION, "own-line;");
    ASSERT_TRUE(KOVA_Config_Logger_set_output_file_name(logger_, named.c_str()));
    // Opening a file by name displaces the application's file at once, so the getter no longer
    // returns it.
    EXPECT_EQ(nullptr, KOVA_Config_Logger_get_output_file(logger_));
    // The application's file is handed over again while the named one is open. This is the case
    // under test: closing the named file next must not bring this one back.
    ASSERT_TRUE(KOVA_Config_Logger_set_output_file(logger_, file));
    ASSERT_TRUE(KOVA_Config_Logger_set_output_file_name(logger_, nullptr));
    EXPECT_EQ(nullptr, KOVA_Config_Logger_get_output_file(logger_));
    logAt(VOX_LOG_BIT_EXCEPTION, "stdout-line;");
    // The application keeps ownership of a file it hands in, so the test closes it. That must wait
    // until the logger has let go of the pointer, which the null read above confirms.
    std::fclose(file);
    const std::string text = readFile(own);
    EXPECT_NE(std::string::npos, text.find("own-line;"));
    EXPECT_EQ(std::string::npos, text.find("stdout-line;"));
    std::remove(own.c_str());
    std::remove(named.c_str());
}

// Lines logged by several threads while the output changes between two devices and a file (never
// passing through standard output): each line arrives once, in exactly one of them.
TEST_F(LoggerTest, SwitchingOutputsWhileLoggingLosesAndRepeatsNoLine)
{
    RecordingDevice first;
    RecordingDevice second;
    const std::string path = tempPath("switch.log");
    std::remove(path.c_str());
    // A device is in place before the first thread starts, so no line can reach standard output,
    // where this test would not count it.
    ASSERT_TRUE(KOVA_Config_Logger_set_output_device(logger_, &first.device));

    constexpr int kThreads = 4;
    constexpr int kLines = 400;
    // The number of writers still at work. Each one takes itself off when done, which lets the
    // switching loop end as soon as nobody logs any more.
    std::atomic<int> running {kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &running] {
            for (int i = 0; i < kLines; ++i) {
                // Thread and index make each text unique, for example "line-2-17;", and the
                // semicolon marks its end, since the recorders join their lines without a
                // separator.
                const std::string text = "line-" + std::to_string(t) + "-" + std::to_string(i) + ";";
                logAt(VOX_LOG_BIT_EXCEPTION, text.c_str());
            }
            running.fetch_sub(1);
        });
    }
    // Switch between the devices and the file until the writers are done (bounded in count).
    for (int round = 0; round < 100000 && running.load() > 0; ++round) {
        // Three rounds make one cycle: second device, file, first device. Each step has the next
        // output ready before it drops the current one, so at no moment is standard output the
        // target.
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
            // The reverse order of the case above: the device takes over first, and only then is
            // the file closed. Closing the file first would leave standard output as the target
            // for a moment.
            ASSERT_TRUE(KOVA_Config_Logger_set_output_device(logger_, &first.device));
            ASSERT_TRUE(KOVA_Config_Logger_set_output_file_name(logger_, nullptr));
            break;
        }
    }
    for (auto &thread : threads) {
        thread.join();
    }
    // The loop can stop after any round, even with the file as the current output, so the logger
    // is finalized before the file is read. By then the writers have been joined and no new line
    // can arrive.
    KOVA_Config_Logger_finalize_preinit();
    const std::string all = first.joined() + second.joined() + readFile(path);
    std::map<std::string, int> seen;
    // Picks each text out of whatever the print format puts around it. In "line-2-17;" found at 0
    // the semicolon is at 9, so the key is the nine characters "line-2-17". The search then goes
    // on from the next character.
    for (size_t at = all.find("line-"); at != std::string::npos; at = all.find("line-", at + 1)) {
        const size_t end = all.find(';', at);
        ASSERT_NE(std::string::npos, end);
        ++seen[all.substr(at, end - at)];
    }
    // 4 threads times 400 lines make 1600 distinct keys. A lost line lowers the number and a
    // garbled one adds a key of its own; a repeated line leaves it unchanged and is caught by the
    // loop below.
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
    // Replacing a device closes the old one, exactly once and before the call returns.
    EXPECT_EQ(1, one.closed);
    EXPECT_EQ(&two.device, KOVA_Config_Logger_get_output_device(logger_));
    logAt(VOX_LOG_BIT_EXCEPTION, "to-two");
    EXPECT_NE(std::string::npos, two.joined().find("to-two"));
    EXPECT_EQ(std::string::npos, one.joined().find("to-two"));

    // Refusals are reported on the current output.
    KOVA_Config_LoggerDevice noWrite {};
    // A device without a write function is refused. The refusal goes through the logger itself, so
    // its text lands on the device that is still installed, where the next checks look for it.
    EXPECT_FALSE(KOVA_Config_Logger_set_output_device(logger_, &noWrite));
    EXPECT_FALSE(KOVA_Config_Logger_set_output_file_set(logger_, "p", ".txt", 0, 5));
    // The message names the offending parameter, here the capacity of 0. The names are matched
    // letter by letter, including the spelling "file_preffix" below.
    EXPECT_NE(std::string::npos, two.joined().find("max_capacity"));
    EXPECT_FALSE(KOVA_Config_Logger_set_output_file_set(logger_, nullptr, ".txt", 10, 5));
    EXPECT_NE(std::string::npos, two.joined().find("file_preffix"));
    // A null prefix together with a suffix was just refused, but null for both with zero limits is
    // a valid request. It does not disturb the installed device, as the later check of the current
    // device shows.
    EXPECT_TRUE(KOVA_Config_Logger_set_output_file_set(logger_, nullptr, nullptr, 0, 0));

    // A file that cannot be opened leaves the output as it was.
    EXPECT_FALSE(KOVA_Config_Logger_set_output_file_name(logger_, "/nonexistent-dir/x/y.log"));
    EXPECT_NE(std::string::npos, two.joined().find("/nonexistent-dir/x/y.log"));
    EXPECT_EQ(&two.device, KOVA_Config_Logger_get_output_device(logger_));
    logAt(VOX_LOG_BIT_EXCEPTION, "still-two");
    EXPECT_NE(std::string::npos, two.joined().find("still-two"));

    ASSERT_TRUE(KOVA_Config_Logger_set_output_device(logger_, nullptr));
    // Dropping the device with null closes it just as a replacement does, and leaves no current
    // device.
    EXPECT_EQ(1, two.closed);
    EXPECT_EQ(nullptr, KOVA_Config_Logger_get_output_device(logger_));
}

// A file whose writes fail (a full disk) is reported once; its lines go to standard output.
TEST_F(LoggerTest, FailingFileIsReportedOnceAndLinesFallBackToStdout)
{
    // On Linux /dev/full opens normally but every write to it fails as if the disk were full,
    // which gives a real write error without filling anything.
    FILE *full = std::fopen("/dev/full", "w");
    if (full == nullptr) {
        GTEST_SKIP() << "no /dev/full";
    }
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(KOVA_Config_Logger_set_output_file(logger_, full));
    EXPECT_EQ(full, KOVA_Config_Logger_get_output_file(logger_));
    // With a buffered stream the error may show only at the flush, after the print call itself has
    // succeeded. The first line must still not be lost, so all five are looked for on standard
    // output.
    for (int i = 0; i < 5; ++i) {
        logAt(VOX_LOG_BIT_EXCEPTION, ("full-disk-" + std::to_string(i)).c_str());
    }
    // The logger is taken off the file before the test closes it, and before the capture ends, so
    // no late line escapes the captured text.
    ASSERT_TRUE(KOVA_Config_Logger_set_output_file(logger_, nullptr));
    const std::string out = ::testing::internal::GetCapturedStdout();
    std::fclose(full);
    size_t reports = 0;
    for (size_t at = out.find("log output device failed"); at != std::string::npos;
         at = out.find("log output device failed", at + 1)) {
        ++reports;
    }
    // Five lines met the failing file but only the first failure is announced; a report for each
    // line would give 5.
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
    // The device is driven directly, without being installed in the logger, so the test sees each
    // rotation. The arguments that matter here are the limit of 100 per file and the 3 files.
    KOVA_Config_FileSetLoggerDevice *set = KOVA_Config_FileSetLoggerDevice_new(prefix.c_str(), ".txt", 100, 3,
                                                                               DDS_BOOLEAN_TRUE);
    ASSERT_NE(nullptr, set);
    KOVA_Config_LoggerDevice *device = KOVA_Config_FileSetLoggerDevice_as_device(set);
    const std::string sixty(59, 'a');
    KOVA_Config_LogMessage message {};
    const std::string line = sixty + "\n";
    message.text = line.c_str();
    // The file index after each write. The first line goes to file 1, the next two to files 2 and
    // 3, and the fourth wraps round to file 1 again.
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
    // Closing puts the last data on disk before the files are read. The device was never given to
    // the logger, so the test has to close it, and it touches neither pointer afterwards.
    device->close(device);
    // File 1 was written twice but holds one line, so a file is emptied when its turn comes again.
    // File 2 likewise has only the long line, and file 3 still has its first one.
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
    // The QoS owns this string: the old value is freed and the new one allocated with the
    // library's own functions, because finalizing the QoS later frees it the same way.
    DDS_String_free(qos.logging.output_file);
    qos.logging.output_file = DDS_String_dup(path.c_str());
    qos.logging.category = KOVA_CONFIG_LOG_CATEGORY_API;
    qos.logging.verbosity = KOVA_CONFIG_LOG_VERBOSITY_WARNING;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_set_qos(factory, &qos));
    logAt(VOX_LOG_BIT_WARN, "policy-warning");
    // Back to the defaults: standard output.
    DDS_DomainParticipantFactoryQos_finalize(&qos);
    // A freshly initialized QoS carries the default logging policy. Applying it takes the output
    // away from the file, which is why the file is read only after this.
    DDS_DomainParticipantFactoryQos_initialize(&qos);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_set_qos(factory, &qos));
    DDS_DomainParticipantFactoryQos_finalize(&qos);
    EXPECT_NE(std::string::npos, readFile(path).find("policy-warning"));
    std::remove(path.c_str());
}

TEST(LoggerSecurity, SecurityMessages)
{
    // Any one of three signs is enough: the module, the facility, or the text. The calls set one
    // at a time, with the other two neutral.
    EXPECT_TRUE(KOVA_Config_Logger_is_security_message("x", VOX_LOG_MODULE_SECURITY, 0));
    EXPECT_TRUE(KOVA_Config_Logger_is_security_message("x", 0, KOVA_CONFIG_LOG_FACILITY_SECURITY_EVENT));
    EXPECT_TRUE(KOVA_Config_Logger_is_security_message("VOXTLS_open: bad certificate", 0, 0));
    // The same words without the VOXTLS_ name in front do not count, so it is the function name in
    // the text that decides, not the mention of a certificate.
    EXPECT_FALSE(KOVA_Config_Logger_is_security_message("bad certificate", 0, 0));
    EXPECT_FALSE(KOVA_Config_Logger_is_security_message(nullptr, 0, 0));
}

TEST(Version, NumbersAndTexts)
{
    const KOVA_Config_LibraryVersion_t *api = KOVA_Config_Version_get_api_version();
    // Compares pointers, not contents: repeated calls must return the same object.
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
    // Flipping one bit gives a value that differs from the current one whatever that is, so a
    // setter that did nothing would be noticed. The mask is global and is put back at the end.
    EXPECT_TRUE(KOVA_Config_set_xtypes_compliance_mask(saved ^ 0x100));
    EXPECT_EQ(saved ^ 0x100, KOVA_Config_get_xtypes_compliance_mask());
    KOVA_Config_set_xtypes_compliance_mask(saved);
}

using testsupport::LogCapture;

// A user device that keeps each message whole (level, facility, time, text).
struct MessageDevice {
    KOVA_Config_LoggerDevice device {};
    std::mutex mutex;
    // A copied message still holds only a pointer to its text, so the characters are kept
    // separately in texts. Both are filled under one lock, so the same index refers to the same
    // message in either.
    std::vector<KOVA_Config_LogMessage> messages;
    std::vector<std::string> texts;

    MessageDevice()
    {
        device.device_data = this;
        device.write = [](KOVA_Config_LoggerDevice *d, const KOVA_Config_LogMessage *message) {
            auto *self = static_cast<MessageDevice *>(d->device_data);
            std::lock_guard<std::mutex> guard(self->mutex);
            self->messages.push_back(*message);
            self->texts.emplace_back(message->text);
        };
    }
};

// Keeps the verbosity words the facility and service settings touch, and puts them back.
class LoggerVerbosityTest : public LoggerTest {
protected:
    void SetUp() override
    {
        // The base comes first because it fetches the logger that the loop below asks for its
        // verbosities.
        LoggerTest::SetUp();
        for (int c = KOVA_CONFIG_LOG_CATEGORY_PLATFORM; c < KOVA_CONFIG_LOG_CATEGORY_ALL; ++c) {
            saved_[c] = KOVA_Config_Logger_get_verbosity_by_category(logger_, c);
        }
        savedSecurityEvents_ = VOXLog_g_securityEventInstrumentationMask;
        savedService_ = VOXLog_getServiceBitmap();
    }
    void TearDown() override
    {
        for (int c = KOVA_CONFIG_LOG_CATEGORY_PLATFORM; c < KOVA_CONFIG_LOG_CATEGORY_ALL; ++c) {
            KOVA_Config_Logger_set_verbosity_by_category(logger_, c, saved_[c]);
        }
        VOXLog_g_securityEventInstrumentationMask = savedSecurityEvents_;
        VOXLog_setServiceBitmap(savedService_);
        VOXLog_resetPrintMasks();
        KOVA_Config_Logger_set_clock(nullptr);
        // The base goes last on purpose. The values put back above were read through the getter,
        // which rounds down, and the base then writes the three exact masks it had saved over
        // them.
        LoggerTest::TearDown();
    }
    int category(int c) { return KOVA_Config_Logger_get_verbosity_by_category(logger_, c); }

    // Indexed by category number, which CATEGORY_ALL bounds.
    int saved_[KOVA_CONFIG_LOG_CATEGORY_ALL] = {};
    uint32_t savedSecurityEvents_ = 0, savedService_ = 0;
};

// Each facility sets its own words and nothing else.
TEST_F(LoggerVerbosityTest, FacilitiesSetOnlyTheirOwnWords)
{
    // With every category at ERROR, any word that a facility changes by mistake stands out. The
    // service bitmap is set on its own to give it the same start.
    KOVA_Config_Logger_set_verbosity(logger_, KOVA_CONFIG_LOG_VERBOSITY_ERROR);
    VOXLog_setServiceBitmap(KOVA_CONFIG_LOG_VERBOSITY_ERROR);

    KOVA_Config_Logger_set_verbosity_by_facility(logger_, KOVA_CONFIG_LOG_FACILITY_USER,
                                                 KOVA_CONFIG_LOG_VERBOSITY_STATUS_LOCAL);
    EXPECT_EQ(KOVA_CONFIG_LOG_VERBOSITY_STATUS_LOCAL, category(KOVA_CONFIG_LOG_CATEGORY_USER));
    EXPECT_EQ(KOVA_CONFIG_LOG_VERBOSITY_STATUS_LOCAL,
              KOVA_Config_Logger_get_verbosity_by_facility(logger_, KOVA_CONFIG_LOG_FACILITY_USER));
    EXPECT_EQ(KOVA_CONFIG_LOG_VERBOSITY_ERROR, category(KOVA_CONFIG_LOG_CATEGORY_API));

    // Security events alone, read back as set (not rounded).
    KOVA_Config_Logger_set_verbosity_by_facility(logger_, KOVA_CONFIG_LOG_FACILITY_SECURITY_EVENT, 0x5);
    // As a category verbosity 0x5 would read back as 0x3; here the getter must return 0x5
    // unchanged. The security category, a different word from the security events, must stay at
    // ERROR.
    EXPECT_EQ(0x5u, VOXLog_g_securityEventInstrumentationMask);
    EXPECT_EQ(0x5, KOVA_Config_Logger_get_verbosity_by_facility(logger_, KOVA_CONFIG_LOG_FACILITY_SECURITY_EVENT));
    EXPECT_EQ(static_cast<uint32_t>(KOVA_CONFIG_LOG_VERBOSITY_ERROR),
              VOXLogCategory_getCategoryInstrumentation(VOX_LOG_CATEGORY_SECURITY));

    KOVA_Config_Logger_set_verbosity_by_facility(logger_, KOVA_CONFIG_LOG_FACILITY_SERVICE, 0x9);
    EXPECT_EQ(0x9u, VOXLog_getServiceBitmap());
    EXPECT_EQ(0x9, KOVA_Config_Logger_get_verbosity_by_facility(logger_, KOVA_CONFIG_LOG_FACILITY_SERVICE));

    // The middleware: every category but USER, and not the security events.
    KOVA_Config_Logger_set_verbosity_by_facility(logger_, KOVA_CONFIG_LOG_FACILITY_MIDDLEWARE,
                                                 KOVA_CONFIG_LOG_VERBOSITY_WARNING);
    for (int c : {KOVA_CONFIG_LOG_CATEGORY_PLATFORM, KOVA_CONFIG_LOG_CATEGORY_COMMUNICATION,
                  KOVA_CONFIG_LOG_CATEGORY_DATABASE, KOVA_CONFIG_LOG_CATEGORY_ENTITIES, KOVA_CONFIG_LOG_CATEGORY_API,
                  KOVA_CONFIG_LOG_CATEGORY_DISCOVERY}) {
        EXPECT_EQ(KOVA_CONFIG_LOG_VERBOSITY_WARNING, category(c)) << c;
    }
    // Security itself belongs to the middleware and follows it to WARNING, while the security
    // event mask checked next keeps its 0x5.
    EXPECT_EQ(static_cast<uint32_t>(KOVA_CONFIG_LOG_VERBOSITY_WARNING),
              VOXLogCategory_getCategoryInstrumentation(VOX_LOG_CATEGORY_SECURITY));
    EXPECT_EQ(0x5u, VOXLog_g_securityEventInstrumentationMask);
    EXPECT_EQ(KOVA_CONFIG_LOG_VERBOSITY_STATUS_LOCAL, category(KOVA_CONFIG_LOG_CATEGORY_USER));
    EXPECT_EQ(KOVA_CONFIG_LOG_VERBOSITY_WARNING,
              KOVA_Config_Logger_get_verbosity_by_facility(logger_, KOVA_CONFIG_LOG_FACILITY_MIDDLEWARE));
    EXPECT_EQ(static_cast<uint32_t>(KOVA_CONFIG_LOG_VERBOSITY_WARNING), DDSLog_g_instrumentationMask);

    // An unknown facility is refused and changes nothing.
    LogCapture log;
    KOVA_Config_Logger_set_verbosity_by_facility(logger_, 5, KOVA_CONFIG_LOG_VERBOSITY_STATUS_ALL);
    EXPECT_EQ(KOVA_CONFIG_LOG_VERBOSITY_SILENT, KOVA_Config_Logger_get_verbosity_by_facility(logger_, 5));
    // One report from the setter and one from the getter.
    EXPECT_EQ(2u, log.count("Bad parameter: facility"));
    // The overall verbosity is the highest of the categories, so had facility 5 raised any of them
    // to STATUS_ALL, it would show here.
    EXPECT_EQ(KOVA_CONFIG_LOG_VERBOSITY_STATUS_LOCAL, KOVA_Config_Logger_get_verbosity(logger_));  // USER's
    KOVA_Config_Logger_set_verbosity_by_facility(nullptr, KOVA_CONFIG_LOG_FACILITY_USER, 0);
    EXPECT_EQ(1u, log.count("Bad parameter: self"));
    EXPECT_EQ(KOVA_CONFIG_LOG_VERBOSITY_STATUS_LOCAL, category(KOVA_CONFIG_LOG_CATEGORY_USER));
}

TEST_F(LoggerVerbosityTest, ServicesShareModulesAsDeclared)
{
    // All these services start silent, so any value read later comes from a setting made in this
    // test.
    for (int service : {1, 2, 3, 4, 7, 8, 9}) {
        KOVA_Config_Logger_set_verbosity_by_service(logger_, service, KOVA_CONFIG_LOG_VERBOSITY_SILENT);
    }
    // Service 3 sets the shared modules only: services 2, 8 and 9 read them, 1, 4 and 7 do not.
    KOVA_Config_Logger_set_verbosity_by_service(logger_, 3, KOVA_CONFIG_LOG_VERBOSITY_WARNING);
    const struct {
        int service;
        int verbosity;
    } rows[] = {{3, 0x7}, {2, 0x7}, {8, 0x7}, {9, 0x7}, {1, 0}, {4, 0}, {7, 0}};
    for (const auto &row : rows) {
        EXPECT_EQ(row.verbosity, KOVA_Config_Logger_get_verbosity_by_service(logger_, row.service)) << row.service;
    }
    // Service 4 reads back only its own module; its setting reaches the shared ones too.
    KOVA_Config_Logger_set_verbosity_by_service(logger_, 4, KOVA_CONFIG_LOG_VERBOSITY_ERROR);
    EXPECT_EQ(KOVA_CONFIG_LOG_VERBOSITY_ERROR, KOVA_Config_Logger_get_verbosity_by_service(logger_, 4));
    // Service 3 was set to WARNING but now reads ERROR: on the shared modules the last setting
    // wins, even when it lowers the verbosity and was made for another service.
    EXPECT_EQ(KOVA_CONFIG_LOG_VERBOSITY_ERROR, KOVA_Config_Logger_get_verbosity_by_service(logger_, 3));
    KOVA_Config_Logger_set_verbosity_by_service(logger_, 7, 0x10);  // rounds down when read
    EXPECT_EQ(KOVA_CONFIG_LOG_VERBOSITY_STATUS_LOCAL, KOVA_Config_Logger_get_verbosity_by_service(logger_, 7));
    KOVA_Config_Logger_set_verbosity_by_service(logger_, KOVA_CONFIG_LOG_SERVICE_GENERIC, 0x1F);
    // The generic service maps to the same bitmap as the SERVICE facility.
    EXPECT_EQ(0x1Fu, VOXLog_getServiceBitmap());

    LogCapture log;
    for (int bad : {0, 5, 6, 11, -1}) {
        KOVA_Config_Logger_set_verbosity_by_service(logger_, bad, KOVA_CONFIG_LOG_VERBOSITY_STATUS_ALL);
        EXPECT_EQ(KOVA_CONFIG_LOG_VERBOSITY_SILENT, KOVA_Config_Logger_get_verbosity_by_service(logger_, bad));
    }
    // Five bad numbers, each reported once by the setter and once by the getter, make 10. The null
    // logger is tried after this count so that it cannot change it.
    EXPECT_EQ(10u, log.count("Bad parameter: service"));
    EXPECT_EQ(KOVA_CONFIG_LOG_VERBOSITY_SILENT, KOVA_Config_Logger_get_verbosity_by_service(nullptr, 3));
}

// User messages print at the level of their severity, when the USER category allows it, with the
// user facility; bad arguments are logged and ignored.
TEST_F(LoggerVerbosityTest, UserMessagesFollowTheUserCategory)
{
    MessageDevice device;
    ASSERT_TRUE(KOVA_Config_Logger_set_output_device(logger_, &device.device));
    KOVA_Config_Logger_set_verbosity_by_category(logger_, KOVA_CONFIG_LOG_CATEGORY_USER,
                                                 KOVA_CONFIG_LOG_VERBOSITY_ERROR);
    KOVA_Config_Logger_notice(logger_, "hidden notice");      // local status: above ERROR
    KOVA_Config_Logger_alert(logger_, "an alert");            // error level
    KOVA_Config_Logger_emergencyI(logger_, nullptr, "the end");
    KOVA_Config_Logger_set_verbosity_by_facility(logger_, KOVA_CONFIG_LOG_FACILITY_USER,
                                                 KOVA_CONFIG_LOG_VERBOSITY_STATUS_LOCAL);
    KOVA_Config_Logger_notice(logger_, "a notice");
    KOVA_Config_Logger_informational(logger_, "some info");
    KOVA_Config_Logger_debug(logger_, "hidden debug");
    // The middleware's verbosity does not open user messages.
    KOVA_Config_Logger_set_verbosity_by_facility(logger_, KOVA_CONFIG_LOG_FACILITY_MIDDLEWARE,
                                                 KOVA_CONFIG_LOG_VERBOSITY_STATUS_ALL);
    // Debug lies above the user facility's STATUS_LOCAL, so it stays hidden even with the
    // middleware fully open.
    KOVA_Config_Logger_debug(logger_, "hidden debug 2");
    // Brought down to ERROR to keep status lines of the middleware out of the count, but not to
    // SILENT: the two refusals provoked next are middleware errors and have to reach the device.
    KOVA_Config_Logger_set_verbosity_by_facility(logger_, KOVA_CONFIG_LOG_FACILITY_MIDDLEWARE,
                                                 KOVA_CONFIG_LOG_VERBOSITY_ERROR);

    KOVA_Config_Logger_warning(nullptr, "no logger");
    KOVA_Config_Logger_error(logger_, nullptr);
    // Detaches the local device before its contents are examined, so nothing can be added to them
    // any more.
    KOVA_Config_Logger_set_output_device(logger_, nullptr);

    std::lock_guard<std::mutex> guard(device.mutex);
    const struct {
        const char *text;
        KOVA_Config_LogLevel level;
    } expected[] = {{"an alert", KOVA_CONFIG_LOG_LEVEL_ERROR},
                    {"the end", KOVA_CONFIG_LOG_LEVEL_FATAL_ERROR},
                    {"a notice", KOVA_CONFIG_LOG_LEVEL_STATUS_LOCAL},
                    {"some info", KOVA_CONFIG_LOG_LEVEL_STATUS_LOCAL}};
    // The user lines, then the two refusals.
    ASSERT_EQ(6u, device.messages.size());
    for (size_t i = 0; i < 4; ++i) {
        // Searches for the text instead of comparing the whole line, since the print format adds
        // its own parts around it.
        EXPECT_NE(std::string::npos, device.texts[i].find(std::string("User: ") + expected[i].text)) << device.texts[i];
        EXPECT_EQ(expected[i].level, device.messages[i].level) << i;
        EXPECT_EQ(KOVA_CONFIG_LOG_FACILITY_USER, device.messages[i].facility) << i;
    }
    EXPECT_NE(std::string::npos, device.texts[4].find("Bad parameter failure: self"));
    EXPECT_NE(std::string::npos, device.texts[5].find("Bad parameter failure: message"));
}

TEST_F(LoggerVerbosityTest, ThePrintFormatShapesTheLinesAndTheClockStampsThem)
{
    MessageDevice device;
    ASSERT_TRUE(KOVA_Config_Logger_set_output_device(logger_, &device.device));
    // A clock is a struct of function pointers, and the braces fill its first member with the
    // lambda. The logger is given only the address of base; the derived fixture takes it away
    // again in TearDown.
    struct {
        VOXClock base;
    } clock {[](VOXClock *, VOXNtpTime *out) -> VOXBoolean {
        // A fixed time makes the output predictable: 77 seconds and 5000 nanoseconds print as
        // 77.000005000, with nine decimals.
        VOXNtpTime_packFromNanosec(out, 77, 5000);
        return VOX_TRUE;
    }};
    ASSERT_TRUE(KOVA_Config_Logger_set_clock(&clock.base));
    DDSLog_g_instrumentationMask = KOVA_CONFIG_LOG_VERBOSITY_WARNING;
    // The general format is set first and the warning level's own one after it, so the exception
    // prints minimal and the warning with its time stamp.
    ASSERT_TRUE(KOVA_Config_Logger_set_print_format(logger_, KOVA_CONFIG_LOG_PRINT_FORMAT_MINIMAL));
    ASSERT_TRUE(KOVA_Config_Logger_set_print_format_by_log_level(logger_, KOVA_CONFIG_LOG_PRINT_FORMAT_TIMESTAMPED,
                                                                 KOVA_CONFIG_LOG_LEVEL_WARNING));
    logAt(VOX_LOG_BIT_EXCEPTION, "minimal");
    logAt(VOX_LOG_BIT_WARN, "stamped");
    KOVA_Config_Logger_set_output_device(logger_, nullptr);
    EXPECT_EQ(KOVA_CONFIG_LOG_PRINT_FORMAT_MINIMAL, KOVA_Config_Logger_get_print_format(logger_));
    EXPECT_EQ(KOVA_CONFIG_LOG_PRINT_FORMAT_TIMESTAMPED,
              KOVA_Config_Logger_get_print_format_by_log_level(logger_, KOVA_CONFIG_LOG_LEVEL_WARNING));
    EXPECT_EQ(KOVA_CONFIG_LOG_PRINT_FORMAT_MINIMAL,
              KOVA_Config_Logger_get_print_format_by_log_level(logger_, KOVA_CONFIG_LOG_LEVEL_ERROR));

    std::lock_guard<std::mutex> guard(device.mutex);
    ASSERT_EQ(2u, device.texts.size());
    char id[16];
    // The minimal format starts with the message id: "#0x", eight upper-case hex digits and a
    // space. That is 12 characters plus the terminator, so 16 are enough.
    std::snprintf(id, sizeof(id), "#0x%08X ", static_cast<unsigned>(VOX_LOG_ANY_s.id));
    EXPECT_EQ(std::string(id) + "minimal\n", device.texts[0]);
    EXPECT_EQ("[77.000005000] logAt:stamped\n", device.texts[1]);
    // The minimal line shows no time in its text, yet the device still gets the clock's time in
    // the message.
    EXPECT_EQ(77, device.messages[0].timestamp.sec);
    EXPECT_EQ(5000u, device.messages[0].timestamp.nanosec);
}

TEST(LoggerConversions, SyslogLevelsAndVerbosities)
{
    // Indexed by log level. Levels 3 and 4 both become 6, and 5 and 6 both become 7, so the way
    // back cannot restore each of them.
    const int toSyslog[] = {0, 3, 4, 6, 6, 7, 7};
    for (int level = 0; level < 7; ++level) {
        EXPECT_EQ(toSyslog[level], KOVA_Config_SyslogLevel_from_log_level(level)) << level;
    }
    // Indexed by syslog level. Syslog 1 to 3 all become level 1, so going there and back may lower
    // a level: 4 becomes 6 and returns as 3. The extra entry, 8, is past the syslog range and is
    // treated like 7.
    const int toLevel[] = {0, 1, 1, 1, 2, 3, 3, 5, 5};
    for (int syslog = 0; syslog < 9; ++syslog) {
        EXPECT_EQ(toLevel[syslog], KOVA_Config_LogLevel_from_syslog_level(syslog)) << syslog;
    }
    // A syslog verbosity has one bit for each severity it lets through, so up to warning, which is
    // 4, gives five bits, 0x1F. The log verbosities 0xF and 0x1F share 0x7F, and 0x2, which is no
    // verbosity value, opens everything with 0xFF.
    const struct {
        int log, syslog;
    } verbosities[] = {{0, 0}, {0x3, 0xF}, {0x7, 0x1F}, {0xF, 0x7F}, {0x1F, 0x7F}, {0x3F, 0xFF}, {0x2, 0xFF}};
    for (const auto &row : verbosities) {
        EXPECT_EQ(row.syslog, KOVA_Config_SyslogVerbosity_from_log_verbosity(row.log)) << row.log;
    }
    // Of the two log verbosities that map to 0x7F, the way back picks the larger, 0x1F. Values
    // between the steps are accepted as well: 0x1 gives 0x3 and 0x3F gives 0x1F.
    EXPECT_EQ(0x1F, KOVA_Config_LogVerbosity_from_syslog_verbosity(0x7F));
    EXPECT_EQ(0x3F, KOVA_Config_LogVerbosity_from_syslog_verbosity(0xFF));
    EXPECT_EQ(0x3, KOVA_Config_LogVerbosity_from_syslog_verbosity(0x1));
    EXPECT_EQ(0x7, KOVA_Config_LogVerbosity_from_syslog_verbosity(0x1F));
    EXPECT_EQ(0x1F, KOVA_Config_LogVerbosity_from_syslog_verbosity(0x3F));

    // Starts at a value that no name stands for, so a successful call has to have written it.
    KOVA_Config_SyslogVerbosity out = -1;
    EXPECT_TRUE(KOVA_Config_SyslogVerbosity_from_string(&out, "warning"));
    EXPECT_EQ(0x1F, out);
    EXPECT_TRUE(KOVA_Config_SyslogVerbosity_from_string(&out, "InformationaL"));
    EXPECT_EQ(0x7F, out);
    // Capturing starts after the successful calls, so the total below counts only the four
    // refusals. Letter case is ignored, as shown above, but a name must be complete: "WARN" is
    // refused.
    LogCapture log;
    EXPECT_FALSE(KOVA_Config_SyslogVerbosity_from_string(&out, "loud"));
    EXPECT_FALSE(KOVA_Config_SyslogVerbosity_from_string(&out, "WARN"));
    EXPECT_FALSE(KOVA_Config_SyslogVerbosity_from_string(&out, nullptr));
    EXPECT_FALSE(KOVA_Config_SyslogVerbosity_from_string(nullptr, "DEBUG"));
    // None of the failed calls touched the output; it still holds the value from the last success.
    EXPECT_EQ(0x7F, out);
    EXPECT_TRUE(log.contains("Unknown syslog verbosity: loud"));
    EXPECT_EQ(4u, log.count());
}

}  // namespace
