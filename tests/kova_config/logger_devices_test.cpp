// The logger's devices and life cycle: the demultiplexing device, the file set on a record of the
// caller's, the adapter that presents a device to the logging back end, the installation of the
// back end by the participant factory, and file sets written from several threads before and after
// installation.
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
#include "domain/dds_c_domain_participant_factory_impl.h"
#include "kova_config/kova_config_logger_impl.h"
#include "log/log_advlog.h"
#include "log/log_common.h"
#include "osapi/osapi_context.h"
#include "redevadi.h"
#include "test_support.h"

namespace {

// A device that keeps the lines (and the last message record) it receives and counts its closes.
struct Recorder {
    // The logger gets the address of this member, so a Recorder must stay in place and outlive its
    // use as an output.
    KOVA_Config_LoggerDevice device {};
    std::mutex mutex;
    // Guarded by the mutex, since several threads may log at once. Reading it directly is fine
    // only while nothing is logging.
    std::vector<std::string> lines;
    KOVA_Config_LogMessage last {};
    // Atomic so that a test can read it without the mutex. Closing only counts, so the same
    // recorder can be installed again afterwards.
    std::atomic<int> closed {0};

    Recorder()
    {
        device.device_data = this;
        // Lambdas without captures convert to the C function pointers of the device; the recorder
        // is found again through device_data.
        device.write = [](KOVA_Config_LoggerDevice *d, const KOVA_Config_LogMessage *message) {
            auto *self = static_cast<Recorder *>(d->device_data);
            std::lock_guard<std::mutex> guard(self->mutex);
            // The text is copied during the call, and the pointer in the saved record is cleared
            // so that no test reads it after the message is gone.
            self->lines.emplace_back(message->text);
            self->last = *message;
            self->last.text = nullptr;
        };
        device.close = [](KOVA_Config_LoggerDevice *d) { static_cast<Recorder *>(d->device_data)->closed++; };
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

// A file that is missing reads as an empty string, the same as an empty file. The file set check
// below relies on this for indices that were never used.
std::string readFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The process id keeps test programs running side by side apart. The result serves as the prefix
// of a file set or as a complete path.
std::string tempPrefix(const std::string &name)
{
    return ::testing::TempDir() + "/logdev_" + std::to_string(::getpid()) + "_" + name;
}

// The text goes in as the argument of a format, not as the format. Callers end it with ';' so they
// can find its end whatever the logger puts around it.
void logError(const char *text)
{
    DDSLog_message(VOX_LOG_BIT_EXCEPTION, DDS_SUBMODULE_MASK_KOVA_CONFIG, VOX_LOG_ANY_s, text);
}

class LoggerDevicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        logger_ = KOVA_Config_Logger_get_instance();
        ASSERT_NE(nullptr, logger_);
    }
    // Runs after each test of the fixture, so the next SetUp asks for the instance anew and
    // outputs chosen by one test do not carry over.
    void TearDown() override { KOVA_Config_Logger_finalize_preinit(); }

    KOVA_Config_Logger *logger_ = nullptr;
};

TEST(DemuxLoggerDevice, SlotsByKindReplaceRemoveAndHandOver)
{
    KOVA_Config_DemuxLoggerDevice *demux = KOVA_Config_DemuxLoggerDevice_new();
    ASSERT_NE(nullptr, demux);
    Recorder user1, user2, fileSet, third;
    EXPECT_TRUE(KOVA_Config_DemuxLoggerDevice_addDevice(demux, &user1.device, KOVA_CONFIG_LOGGER_DEVICE_KIND_USER));
    EXPECT_TRUE(KOVA_Config_DemuxLoggerDevice_addDevice(demux, &fileSet.device,
                                                        KOVA_CONFIG_LOGGER_DEVICE_KIND_FILE_SET));
    EXPECT_EQ(2, KOVA_Config_DemuxLoggerDevice_getDeviceCount(demux));
    // Slots fill in the order of adding, whatever the kind: the first device takes slot 0, the
    // second slot 1.
    EXPECT_EQ(&user1.device, demux->slots[0].device);
    EXPECT_EQ(&fileSet.device, demux->slots[1].device);
    // The same kind again closes the first and takes its slot; a third kind finds no room.
    EXPECT_TRUE(KOVA_Config_DemuxLoggerDevice_addDevice(demux, &user2.device, KOVA_CONFIG_LOGGER_DEVICE_KIND_USER));
    EXPECT_EQ(1, user1.closed.load());
    EXPECT_EQ(&user2.device, demux->slots[0].device);
    EXPECT_FALSE(KOVA_Config_DemuxLoggerDevice_addDevice(demux, &third.device, 3));
    // A refused device is left open and stays with the caller; it is used again further down.
    EXPECT_EQ(0, third.closed.load());

    KOVA_Config_LogMessage message {};
    message.text = "to-both\n";
    // The demultiplexing device is itself a logger device, so one write through its parent reaches
    // each occupied slot. The replaced user1 gets nothing.
    demux->parent.write(&demux->parent, &message);
    EXPECT_EQ("to-both\n", user2.joined());
    EXPECT_EQ("to-both\n", fileSet.joined());
    EXPECT_EQ("", user1.joined());

    EXPECT_TRUE(KOVA_Config_DemuxLoggerDevice_unsetDevice(demux, KOVA_CONFIG_LOGGER_DEVICE_KIND_USER));
    EXPECT_EQ(1, user2.closed.load());
    EXPECT_EQ(1, KOVA_Config_DemuxLoggerDevice_getDeviceCount(demux));
    EXPECT_EQ(nullptr, KOVA_Config_DemuxLoggerDevice_getDevice(demux, KOVA_CONFIG_LOGGER_DEVICE_KIND_USER));
    EXPECT_EQ(&fileSet.device, KOVA_Config_DemuxLoggerDevice_getDevice(demux, KOVA_CONFIG_LOGGER_DEVICE_KIND_FILE_SET));
    // Removing from an empty slot or from a null device fails without harm, and a null device
    // counts as holding none.
    EXPECT_FALSE(KOVA_Config_DemuxLoggerDevice_unsetDevice(demux, KOVA_CONFIG_LOGGER_DEVICE_KIND_USER));
    EXPECT_FALSE(KOVA_Config_DemuxLoggerDevice_unsetDevice(nullptr, KOVA_CONFIG_LOGGER_DEVICE_KIND_USER));
    EXPECT_EQ(0, KOVA_Config_DemuxLoggerDevice_getDeviceCount(nullptr));

    // Handing over: the back end holds the device in an adapter, the slot is empty and the device
    // still open; the back end closes it when it lets it go.
    ASSERT_TRUE(KOVA_Config_DemuxLoggerDevice_createAdvLogDevices(demux));
    EXPECT_EQ(0, KOVA_Config_DemuxLoggerDevice_getDeviceCount(demux));
    EXPECT_EQ(0, fileSet.closed.load());
    // The back end knows only the adapter, so the original device has to be unwrapped to compare
    // it.
    EXPECT_EQ(&fileSet.device, KOVA_Config_Logger_ADVLOGLoggerDevice_get_device(
                                       ADVLOGLogger_getDevice(KOVA_CONFIG_LOGGER_DEVICE_KIND_FILE_SET)));
    // The back end's table outlives this test while fileSet is on the stack, so the device must be
    // taken out here. Letting go closes the adapter, and that closes the device.
    ASSERT_TRUE(ADVLOGLogger_setDevice(KOVA_CONFIG_LOGGER_DEVICE_KIND_FILE_SET, nullptr, nullptr, 0));
    EXPECT_EQ(1, fileSet.closed.load());

    // Closing the demultiplexing device closes what it still holds.
    KOVA_Config_DemuxLoggerDevice *other = KOVA_Config_DemuxLoggerDevice_new();
    ASSERT_NE(nullptr, other);
    ASSERT_TRUE(KOVA_Config_DemuxLoggerDevice_addDevice(other, &third.device, KOVA_CONFIG_LOGGER_DEVICE_KIND_USER));
    other->parent.close(&other->parent);
    EXPECT_EQ(1, third.closed.load());
    // Its user slot was emptied and its file set handed over, so this closes no recorder a second
    // time.
    demux->parent.close(&demux->parent);
}

// The function takes the address of the field so that it can clear it. The flag decides only
// whether the device is closed on the way: the count stays 0 with false and becomes 1 with true.
TEST(LoggerUnsetDevice, EmptiesTheFieldClosingOnlyWhenAsked)
{
    Recorder recorder;
    KOVA_Config_LoggerDevice *field = nullptr;
    // An already empty field is a success even with closing asked for, whereas a null address,
    // tried last, is a failure.
    EXPECT_TRUE(KOVA_Config_Logger_unsetDevice(&field, DDS_BOOLEAN_TRUE));
    field = &recorder.device;
    EXPECT_TRUE(KOVA_Config_Logger_unsetDevice(&field, DDS_BOOLEAN_FALSE));
    EXPECT_EQ(nullptr, field);
    EXPECT_EQ(0, recorder.closed.load());
    field = &recorder.device;
    EXPECT_TRUE(KOVA_Config_Logger_unsetDevice(&field, DDS_BOOLEAN_TRUE));
    EXPECT_EQ(nullptr, field);
    EXPECT_EQ(1, recorder.closed.load());
    EXPECT_FALSE(KOVA_Config_Logger_unsetDevice(nullptr, DDS_BOOLEAN_TRUE));
}

// Follows one line from the back end's message record to the device's, field by field, and then
// separates the two ways of ending an adapter.
TEST(LoggerAdapter, PresentsTheBackEndLineToTheDevice)
{
    Recorder recorder;
    KOVA_Config_Logger_ADVLOGLoggerDevice_impl *adapter = KOVA_Config_Logger_createADVLOGLoggerDevice(&recorder.device);
    ASSERT_NE(nullptr, adapter);
    EXPECT_EQ(ADVLOG_LOGGER_DEVICE_MAGIC, adapter->parent.magic);
    ADVLOGLoggerMessage message {};
    message.text = "plain words\n";
    message.logLevel = KOVA_CONFIG_LOG_LEVEL_WARNING;
    message.moduleId = VOX_LOG_MODULE_SECURITY;
    message.messageId = 0x1234;
    message.facility = KOVA_CONFIG_LOG_FACILITY_MIDDLEWARE;
    // The fraction counts in units of 1/2^32 second, so 0x80000000 is half a second and must
    // arrive as 500000000 nanoseconds.
    message.timestamp = VOXNtpTime {12, 0x80000000u};
    adapter->parent.write(&adapter->parent, nullptr, &message);
    ASSERT_EQ(1u, recorder.lines.size());
    EXPECT_EQ("plain words\n", recorder.lines[0]);
    EXPECT_EQ(KOVA_CONFIG_LOG_LEVEL_WARNING, recorder.last.level);
    EXPECT_TRUE(recorder.last.is_security_message);
    EXPECT_EQ(0x1234, recorder.last.message_id);
    EXPECT_EQ(KOVA_CONFIG_LOG_FACILITY_MIDDLEWARE, recorder.last.facility);
    EXPECT_EQ(12, recorder.last.timestamp.sec);
    EXPECT_EQ(500000000u, recorder.last.timestamp.nanosec);
    // The security flag is derived from the module of each message, so the next line from another
    // module must clear it.
    message.moduleId = 0;
    adapter->parent.write(&adapter->parent, nullptr, &message);
    EXPECT_FALSE(recorder.last.is_security_message);
    // Delete frees the adapter only; close also closes the device.
    KOVA_Config_Logger_ADVLOGLoggerDevice_delete(&adapter->parent);
    EXPECT_EQ(0, recorder.closed.load());
    // The recorder can be wrapped again because deleting the first adapter left it open.
    adapter = KOVA_Config_Logger_createADVLOGLoggerDevice(&recorder.device);
    ASSERT_NE(nullptr, adapter);
    adapter->parent.close(&adapter->parent);
    EXPECT_EQ(1, recorder.closed.load());
}

// Uses the file set directly, without the logger, on a record that lives on the stack. This is why
// free_on_close has to be 0: close may release what the record holds but not the record.
TEST(FileSetLoggerDevice, CallersRecordWithoutLimitAndFailedOpening)
{
    const std::string prefix = tempPrefix("init_");
    KOVA_Config_FileSetLoggerDevice set {};
    // The limit of 0 bytes means no limit. Init already opens the first file, so the index is 1
    // before anything is written.
    ASSERT_TRUE(KOVA_Config_FileSetLoggerDevice_init(&set, prefix.c_str(), ".log", 0, 5));
    EXPECT_EQ(1, set.file_index);
    EXPECT_EQ(0, set.free_on_close);
    KOVA_Config_LogMessage message {};
    const std::string line(300, 'x');
    message.text = line.c_str();
    for (int i = 0; i < 4; ++i) {
        KOVA_Config_FileSetLoggerDevice_write(&set, &message);
    }
    // Without a byte limit every line stays in the first file.
    EXPECT_EQ(1, set.file_index);
    // Four lines of 300 characters, with nothing added to them by the device.
    EXPECT_EQ(1200, set.current_size);
    // Moving on by hand does what reaching a limit would do: the next index, with the byte count
    // starting again at 0.
    ASSERT_TRUE(KOVA_Config_FileSetLoggerDevice_openNextFile(&set));
    EXPECT_EQ(2, set.file_index);
    EXPECT_EQ(0, set.current_size);
    KOVA_Config_FileSetLoggerDevice_close(&set);   // the record is the caller's: not freed
    EXPECT_EQ(nullptr, set.file);
    EXPECT_EQ(nullptr, set.file_prefix);
    EXPECT_EQ(std::string(1200, 'x'), readFile(prefix + "1.log"));
    EXPECT_EQ("", readFile(prefix + "2.log"));
    std::remove((prefix + "1.log").c_str());
    std::remove((prefix + "2.log").c_str());

    ::testing::internal::CaptureStdout();
    KOVA_Config_FileSetLoggerDevice bad {};
    // The directory does not exist, so the very first opening fails. Both ways of creating a set
    // must report it by their result, and the message on standard output names file 1.
    EXPECT_FALSE(KOVA_Config_FileSetLoggerDevice_init(&bad, "/nonexistent-dir/x/p", ".log", 10, 2));
    EXPECT_EQ(nullptr, KOVA_Config_FileSetLoggerDevice_new("/nonexistent-dir/x/p", ".log", 10, 2, DDS_BOOLEAN_TRUE));
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("KOVA_Config_FileSetLoggerDevice_openNextFile: failed to open "
                                          "'/nonexistent-dir/x/p1.log'"));
    // A failed init has already released what it had acquired, so the caller has nothing to close.
    EXPECT_EQ(nullptr, bad.mutex);
    EXPECT_EQ(nullptr, bad.file_prefix);
}

// Lines logged from 4 threads into a file set chosen through the logger: every line whole, in
// exactly one file, and no file above its limit. With few files they are reused (truncated), so
// only the bound and the wholeness of what remains are checked.
void logIntoFileSetFromThreads(KOVA_Config_Logger *logger, const std::string &prefix, int limit, int files,
                               bool reused)
{
    // Leftovers under the same names would be counted as output of this run.
    for (int i = 1; i <= files; ++i) {
        std::remove((prefix + std::to_string(i) + ".txt").c_str());
    }
    // An ASSERT in this helper returns from the helper only; the calling test goes on.
    ASSERT_TRUE(KOVA_Config_Logger_set_output_file_set(logger, prefix.c_str(), ".txt", limit, files));
    constexpr int kThreads = 4;
    constexpr int kLines = 250;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                // Each marker is unique, such as "fs-2-17;". The ';' is needed because "fs-0-1" is
                // also the beginning of "fs-0-10".
                const std::string text = "fs-" + std::to_string(t) + "-" + std::to_string(i) + ";";
                logError(text.c_str());
            }
        });
    }
    for (auto &thread : threads) {
        // All logging calls have returned before the file set is taken away, so no line can end up
        // in another output.
        thread.join();
    }
    // Removing the file set closes its last file.
    ASSERT_TRUE(KOVA_Config_Logger_set_output_file_set(logger, nullptr, nullptr, 0, 0));

    std::map<std::string, int> seen;
    int filesUsed = 0;
    for (int i = 1; i <= files; ++i) {
        const std::string path = prefix + std::to_string(i) + ".txt";
        const std::string text = readFile(path);
        std::remove(path.c_str());
        // An index that was never reached or a file without lines does not count as used.
        if (text.empty()) {
            continue;
        }
        ++filesUsed;
        EXPECT_LE(text.size(), static_cast<size_t>(limit)) << path;
        // A file ending in a newline shows that its last line was not cut at the limit.
        ASSERT_EQ('\n', text.back()) << path;
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            const size_t at = line.find("fs-");
            ASSERT_NE(std::string::npos, at) << path << ": " << line;
            const size_t end = line.find(';', at);
            ASSERT_NE(std::string::npos, end) << path << ": " << line;
            // A second marker in the same line would mean that two threads' lines ran into each
            // other.
            EXPECT_EQ(std::string::npos, line.find("fs-", end)) << path << ": " << line;
            ++seen[line.substr(at, end - at)];
        }
    }
    for (const auto &[marker, count] : seen) {
        EXPECT_EQ(1, count) << marker;
    }
    if (reused) {
        // With reuse, every file must have content but lines must be missing: 3 files of 500 bytes
        // hold at most 1500, while 1000 lines of at least 8 bytes need 8000.
        EXPECT_EQ(files, filesUsed);
        EXPECT_LT(seen.size(), static_cast<size_t>(kThreads * kLines));
    } else {
        // Without reuse, fewer than 200 files means that the set never came round to overwrite
        // one, and more than one means that the limit did take effect. Only then can all 1000
        // markers be demanded.
        EXPECT_LT(filesUsed, files);
        EXPECT_GT(filesUsed, 1);
        EXPECT_EQ(static_cast<size_t>(kThreads * kLines), seen.size());
    }
}

TEST_F(LoggerDevicesTest, FileSetFromFourThreadsBeforeInstallation)
{
    // The test is about the logger writing by itself, so it must not run with a back end left
    // installed by another test.
    ASSERT_FALSE(KOVA_Config_Logger_is_initialized());
    logIntoFileSetFromThreads(logger_, tempPrefix("pre_many_"), 2000, 200, false);
    logIntoFileSetFromThreads(logger_, tempPrefix("pre_few_"), 500, 3, true);
}

// The participant factory's worker factory installs the back end with the outputs chosen so far;
// afterwards the choices go to the back end's devices, LogCapture still sees every line, and the
// globals' finalization (here called directly) returns to the pre-installed logger.
TEST_F(LoggerDevicesTest, InstallationHandsTheOutputsToTheBackEnd)
{
    EXPECT_TRUE(KOVA_Config_Logger_preinit());
    ADVLOGLogger_finalize_preinit();
    // Before installation a request for the function history is turned down.
    EXPECT_FALSE(KOVA_Config_Logger_enableFunctionHistory());

    Recorder first, second;
    // Chosen before the factory is used, so that installation finds an output to hand over.
    ASSERT_TRUE(KOVA_Config_Logger_set_output_device(logger_, &first.device));
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    ASSERT_NE(nullptr, factory);
    // Asking for the worker is what brings about the installation. The same worker is needed again
    // at the end to finalize the logger.
    ZIZOWorker *worker = DDS_DomainParticipantFactory_get_workerI(factory);
    ASSERT_NE(nullptr, worker);
    ASSERT_TRUE(KOVA_Config_Logger_is_initialized());
    EXPECT_TRUE(KOVA_Config_Logger_is_adv_initialized());
    // Installation chooses the formats: the default one, and fatal errors with the debug parts at least.
    EXPECT_EQ(KOVA_CONFIG_LOG_PRINT_FORMAT_DEFAULT, KOVA_Config_Logger_get_print_format(logger_));
    // Masking with the debug bits lets the format contain further parts and still pass.
    EXPECT_EQ(KOVA_CONFIG_LOG_PRINT_FORMAT_DEBUG,
              KOVA_Config_Logger_get_print_format_by_log_level(logger_, 0) & KOVA_CONFIG_LOG_PRINT_FORMAT_DEBUG);

    // The device chosen before installation now receives its lines from the back end.
    EXPECT_EQ(&first.device, KOVA_Config_Logger_get_output_device(logger_));
    logError("installed-first;");
    EXPECT_NE(std::string::npos, first.joined().find("installed-first;"));
    {
        // While the capture is in scope it receives the lines in place of the device, which the
        // check after the block confirms. The scope ends it before the output changes again.
        testsupport::LogCapture capture;
        logError("captured-line;");
        EXPECT_TRUE(capture.contains("captured-line;"));
    }
    EXPECT_EQ(std::string::npos, first.joined().find("captured-line;"));

    ASSERT_TRUE(KOVA_Config_Logger_set_output_device(logger_, &second.device));
    // The device that is replaced is closed at once, not when the logger is finalized.
    EXPECT_EQ(1, first.closed.load());
    logError("installed-second;");
    EXPECT_NE(std::string::npos, second.joined().find("installed-second;"));

    // A file chosen beside a device takes the lines once the device goes.
    const std::string path = tempPrefix("installed.log");
    std::remove(path.c_str());
    ASSERT_TRUE(KOVA_Config_Logger_set_output_file_name(logger_, path.c_str()));
    // A device takes precedence over a named file: this line must go to the second recorder
    // although the file is already set.
    logError("still-device;");
    ASSERT_TRUE(KOVA_Config_Logger_set_output_device(logger_, nullptr));
    EXPECT_EQ(1, second.closed.load());
    EXPECT_EQ(nullptr, KOVA_Config_Logger_get_output_device(logger_));
    logError("to-file;");
    // Closing the named file gets its lines written out, so that it can be read further down.
    ASSERT_TRUE(KOVA_Config_Logger_set_output_file_name(logger_, nullptr));
    // An application's file handed before is forgotten by closing the named file: standard output.
    const std::string own = tempPrefix("installed_own.log");
    FILE *ownFile = std::fopen(own.c_str(), "w");
    ASSERT_NE(nullptr, ownFile);
    ASSERT_TRUE(KOVA_Config_Logger_set_output_file(logger_, ownFile));
    logError("to-own;");
    // No named file is open at this point, yet the call still drops the application's file.
    ASSERT_TRUE(KOVA_Config_Logger_set_output_file_name(logger_, nullptr));
    EXPECT_EQ(nullptr, KOVA_Config_Logger_get_output_file(logger_));
    logError("to-stdout;");
    // The stream belongs to the test, which closes it only after the logger has let go of it.
    // Closing also flushes "to-own;" for the reading that follows.
    std::fclose(ownFile);
    const std::string ownText = readFile(own);
    std::remove(own.c_str());
    EXPECT_NE(std::string::npos, ownText.find("to-own;"));
    EXPECT_EQ(std::string::npos, ownText.find("to-stdout;"));
    const std::string text = readFile(path);
    std::remove(path.c_str());
    EXPECT_NE(std::string::npos, second.joined().find("still-device;"));
    EXPECT_EQ(std::string::npos, text.find("still-device;"));
    EXPECT_NE(std::string::npos, text.find("to-file;"));

    // The same two checks as before installation, now with the back end's file set device; the
    // helper removes the set afterwards.
    logIntoFileSetFromThreads(logger_, tempPrefix("inst_many_"), 2000, 200, false);
    logIntoFileSetFromThreads(logger_, tempPrefix("inst_few_"), 500, 3, true);

    // Finalizing closes the back end's devices and leaves the logger pre-installed.
    Recorder last;
    // This recorder must be let go before the test returns, which the finalization with the worker
    // does by closing it.
    ASSERT_TRUE(KOVA_Config_Logger_set_output_device(logger_, &last.device));
    KOVA_Config_Logger_finalize(nullptr);   // without a worker an installed back end stays
    EXPECT_TRUE(KOVA_Config_Logger_is_initialized());
    KOVA_Config_Logger_finalize(worker);
    EXPECT_FALSE(KOVA_Config_Logger_is_initialized());
    EXPECT_FALSE(ADVLOGLogger_isInstalled());
    EXPECT_EQ(1, last.closed.load());
}

// After installation, lines logged by several threads while the output changes between two devices
// and a file arrive once each, in exactly one of them.
TEST_F(LoggerDevicesTest, SwitchingOutputsAfterInstallationLosesAndRepeatsNoLine)
{
    // Installs the back end again if an earlier test has finalized it; the assertions below make
    // sure of it.
    ZIZOWorker *worker = DDS_DomainParticipantFactory_get_workerI(DDS_DomainParticipantFactory_get_instance());
    ASSERT_NE(nullptr, worker);
    ASSERT_TRUE(KOVA_Config_Logger_is_initialized());
    Recorder first, second;
    const std::string path = tempPrefix("switch.log");
    std::remove(path.c_str());
    ASSERT_TRUE(KOVA_Config_Logger_set_output_device(logger_, &first.device));
    constexpr int kThreads = 4;
    constexpr int kLines = 300;
    // Counts the threads still logging, so the switching goes on for as long as lines arrive and
    // stops soon after the last one.
    std::atomic<int> running {kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &running] {
            for (int i = 0; i < kLines; ++i) {
                logError(("sw-" + std::to_string(t) + "-" + std::to_string(i) + ";").c_str());
            }
            running.fetch_sub(1);
        });
    }
    // The upper limit on rounds only keeps the loop from running forever; the threads finish their
    // lines whether or not switching continues.
    for (int round = 0; round < 100000 && running.load() > 0; ++round) {
        // The cycle is second device, file, first device. The new output is always in place before
        // the old one goes: the file is named before the device is removed, and the device is set
        // before the file is closed. In the other order, a line logged in between would go to
        // standard output and be missing from the count.
        switch (round % 3) {
        case 0:
            ASSERT_TRUE(KOVA_Config_Logger_set_output_device(logger_, &second.device));
            break;
        case 1:
            // The same path is opened again every third round, so the final count holds only if
            // reopening keeps the lines already in the file.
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
    // Finalizing closes the outputs, so the file is complete before it is read. The fixture's
    // TearDown then calls finalize_preinit a second time.
    KOVA_Config_Logger_finalize(worker);
    KOVA_Config_Logger_finalize_preinit();
    // Which output got which line depends on timing, so the three are joined and only the total is
    // judged.
    const std::string all = first.joined() + second.joined() + readFile(path);
    std::remove(path.c_str());
    std::map<std::string, int> seen;
    for (size_t at = all.find("sw-"); at != std::string::npos; at = all.find("sw-", at + 1)) {
        const size_t end = all.find(';', at);
        ASSERT_NE(std::string::npos, end);
        ++seen[all.substr(at, end - at)];
    }
    // 4 threads with 300 lines give 1200 distinct markers, so a smaller number means lost lines. A
    // line delivered to two outputs shows as a count of 2 below.
    EXPECT_EQ(static_cast<size_t>(kThreads * kLines), seen.size());
    for (const auto &[line, count] : seen) {
        EXPECT_EQ(1, count) << line;
    }
}

TEST(LoggerConsoleAndContext, PassedToTheCore)
{
    EXPECT_TRUE(DDS_DomainParticipantUtility_setup_consoleI());
    EXPECT_TRUE(KOVA_Config_ActivityContext_set_attribute_mask(VOX_OSAPI_ACTIVITY_CONTEXT_ATTRIBUTE_KIND));
    EXPECT_EQ(static_cast<uint32_t>(VOX_OSAPI_ACTIVITY_CONTEXT_ATTRIBUTE_KIND), VOXOsapiActivityContext_getAttributeMask());
    // A mask with an unknown bit is refused as a whole, and the mask set before stays in force.
    EXPECT_FALSE(KOVA_Config_ActivityContext_set_attribute_mask(0x100));
    EXPECT_EQ(static_cast<uint32_t>(VOX_OSAPI_ACTIVITY_CONTEXT_ATTRIBUTE_KIND), VOXOsapiActivityContext_getAttributeMask());
    // The mask belongs to the whole process, so the test leaves it with all attributes on.
    EXPECT_TRUE(KOVA_Config_ActivityContext_set_attribute_mask(VOX_OSAPI_ACTIVITY_CONTEXT_ATTRIBUTE_ALL));
}

}  // namespace
