/* The rotating file set: lines go to prefix<n>suffix, the next file opened (truncated) when a line
 * would pass the byte limit, and after max_files files the first name is used again. A write and a
 * rotation are one step under the device's mutex, so lines written from several threads are never
 * split, lost or written to a closed file. */
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/dds_log.h"
#include "kova_config/kova_config_logger_impl.h"
#include "osapi/osapi_heap.h"
#include "osapi/osapi_semaphore.h"
#include "redevadi/common/dds_c_string.h"

namespace {

// Writes log lines to a numbered series of files behind the generic logger-device interface. The
// record has to begin with its parent, because a caller that holds just the parent reaches the
// file-set functions through the casts in writeLine and closeDevice. init fills the record and
// opens file 1 before the device is handed out. A later line takes the mutex, moves to the next
// file if needed, is written and flushed, and is added to current_size. close releases what init
// created and frees the record if free_on_close says so.
void writeLine(KOVA_Config_LoggerDevice *device, const KOVA_Config_LogMessage *message)
{
    KOVA_Config_FileSetLoggerDevice_write(reinterpret_cast<KOVA_Config_FileSetLoggerDevice *>(device), message);
}

void closeDevice(KOVA_Config_LoggerDevice *device)
{
    KOVA_Config_FileSetLoggerDevice_close(reinterpret_cast<KOVA_Config_FileSetLoggerDevice *>(device));
}

/* Releases what the record holds (not the record). */
void releaseContents(KOVA_Config_FileSetLoggerDevice *self)
{
    // Each pointer is cleared after its release, so a second call finds nothing to release. init
    // relies on the null tests when it cleans up after creating just some of the members.
    if (self->file != nullptr) {
        std::fclose(self->file);
        self->file = nullptr;
    }
    if (self->mutex != nullptr) {
        VOXOsapiSemaphore_delete(self->mutex);
        self->mutex = nullptr;
    }
    if (self->file_prefix != nullptr) {
        DDS_String_free(self->file_prefix);
        self->file_prefix = nullptr;
    }
    if (self->file_suffix != nullptr) {
        DDS_String_free(self->file_suffix);
        self->file_suffix = nullptr;
    }
}

}  // namespace

extern "C" {

// Takes no lock itself: write calls it with the mutex held, and init calls it before the device is
// in use. When the open fails, the index has already advanced and file stays NULL, so the next
// line tries the following number.
DDS_Boolean KOVA_Config_FileSetLoggerDevice_openNextFile(struct KOVA_Config_FileSetLoggerDevice *self)
{
    if (self == nullptr || self->file_prefix == nullptr || self->file_suffix == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_CONFIG, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    if (self->file != nullptr) {
        std::fclose(self->file);
        self->file = nullptr;
    }
    // With max_files 3 the index runs 1, 2, 3, 1 and so on; init zeroes the record, so the first
    // file is number 1. A max_files of zero or less lets the numbers keep growing.
    self->file_index = self->file_index >= self->max_files && self->max_files > 0 ? 1 : self->file_index + 1;
    char name[1024];
    std::snprintf(name, sizeof(name), "%s%d%s", self->file_prefix, static_cast<int>(self->file_index),
                  self->file_suffix);
    self->file = std::fopen(name, "w");
    if (self->file == nullptr) {
        // errno is copied before printf can change it. The report goes to stdout because this may
        // run in the middle of writing a line, with the mutex held.
        const int error = errno;
        std::printf("KOVA_Config_FileSetLoggerDevice_openNextFile: failed to open '%s' with error code %d (%s)\n",
                    name, error, std::strerror(error));
        std::fflush(stdout);
        return DDS_BOOLEAN_FALSE;
    }
    self->current_size = 0;
    self->write_failed = DDS_BOOLEAN_FALSE;
    return DDS_BOOLEAN_TRUE;
}

void KOVA_Config_FileSetLoggerDevice_write(struct KOVA_Config_FileSetLoggerDevice *self,
                                           const struct KOVA_Config_LogMessage *message)
{
    /* A line waiting longer than this for the file is dropped. */
    const VOXNtpTime timeout {10, 0};
    // The mutex is taken last, after the null tests, so this return leaves nothing locked. The
    // returns further down have to give it back.
    if (self == nullptr || self->mutex == nullptr || message == nullptr || message->text == nullptr ||
        VOXOsapiSemaphore_take(self->mutex, &timeout) != VOX_OSAPI_SEMAPHORE_STATUS_OK) {
        return;
    }
    const size_t n = std::strlen(message->text);
    /* Without an open file (its opening failed) the next one is tried: no line goes to a closed
     * file. */
    if (self->file == nullptr ||
        (self->max_bytes_per_file > 0 &&
         static_cast<size_t>(self->current_size) + n > static_cast<size_t>(self->max_bytes_per_file))) {
        // With a limit of 100 and 90 bytes written, a line of 10 bytes still fits and one of 11
        // opens the next file. A line longer than the limit is not cut but written whole into a
        // new file. A limit of zero or less switches rotation by size off.
        if (!KOVA_Config_FileSetLoggerDevice_openNextFile(self)) {
            std::printf("KOVA_Config_FileSetLoggerDevice_write: failed to create log file\n");
            std::fflush(stdout);
            VOXOsapiSemaphore_give(self->mutex);
            return;
        }
    }
    // The flush is part of the test because a full disk may show up when the stdio buffer is
    // written out, not in fwrite.
    if (std::fwrite(message->text, 1, n, self->file) != n || std::fflush(self->file) != 0) {
        const int error = errno;
        std::clearerr(self->file);
        // The failure is reported once per file, since openNextFile resets the mark. The line
        // itself goes to stdout on each failure and is not added to current_size.
        if (!self->write_failed) {
            self->write_failed = DDS_BOOLEAN_TRUE;
            std::printf(DDS_LOG_LOGGER_DEVICE_FAILURE_s.format, std::strerror(error));
        }
        std::fputs(message->text, stdout);
        std::fflush(stdout);
    } else {
        self->current_size += static_cast<DDS_Long>(n);
    }
    VOXOsapiSemaphore_give(self->mutex);
}

// The mutex is deleted here and not taken, so the caller must make sure that no write is running
// or still to come.
void KOVA_Config_FileSetLoggerDevice_close(struct KOVA_Config_FileSetLoggerDevice *self)
{
    if (self == nullptr) {
        return;
    }
    releaseContents(self);
    if (self->free_on_close) {
        VOXOsapiHeap_freeStructure(self);
    }
}

// The record is zeroed first, so it must not be one in use: its open file and mutex would be lost.
// After a failure the contents are released, but the storage stays the caller's.
DDS_Boolean KOVA_Config_FileSetLoggerDevice_init(struct KOVA_Config_FileSetLoggerDevice *self, const char *file_prefix,
                                                 const char *file_suffix, DDS_Long max_bytes_per_file,
                                                 DDS_Long max_files)
{
    if (self == nullptr || file_prefix == nullptr || file_suffix == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_CONFIG, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : file_prefix == nullptr ? "file_prefix" : "file_suffix");
        return DDS_BOOLEAN_FALSE;
    }
    std::memset(static_cast<void *>(self), 0, sizeof(*self));
    self->parent.write = writeLine;
    self->parent.close = closeDevice;
    self->max_bytes_per_file = max_bytes_per_file;
    self->max_files = max_files;
    self->mutex = VOXOsapiSemaphore_new(VOX_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
    self->file_prefix = DDS_String_dup(file_prefix);
    self->file_suffix = DDS_String_dup(file_suffix);
    // Opening the first file comes last because its name is built from both copied strings.
    if (self->mutex == nullptr || self->file_prefix == nullptr || self->file_suffix == nullptr ||
        !KOVA_Config_FileSetLoggerDevice_openNextFile(self)) {
        releaseContents(self);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

struct KOVA_Config_FileSetLoggerDevice *KOVA_Config_FileSetLoggerDevice_new(const char *file_prefix,
                                                                           const char *file_suffix,
                                                                           DDS_Long max_bytes_per_file,
                                                                           DDS_Long max_files,
                                                                           DDS_Boolean free_on_close)
{
    if (file_prefix == nullptr || file_suffix == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_CONFIG, DDS_LOG_BAD_PARAMETER_s,
                         file_prefix == nullptr ? "file_prefix" : "file_suffix");
        return nullptr;
    }
    KOVA_Config_FileSetLoggerDevice *self = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&self, struct KOVA_Config_FileSetLoggerDevice)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_CONFIG, DDS_LOG_OUT_OF_RESOURCES_s,
                         "struct KOVA_Config_FileSetLoggerDevice");
        return nullptr;
    }
    if (!KOVA_Config_FileSetLoggerDevice_init(self, file_prefix, file_suffix, max_bytes_per_file, max_files)) {
        VOXOsapiHeap_freeStructure(self);
        return nullptr;
    }
    // Set after init, which zeroes the whole record.
    self->free_on_close = free_on_close != 0 ? 1 : 0;
    return self;
}

// The result points into self and is valid as long as self is.
struct KOVA_Config_LoggerDevice *KOVA_Config_FileSetLoggerDevice_as_device(struct KOVA_Config_FileSetLoggerDevice *self)
{
    return self != nullptr ? &self->parent : nullptr;
}

DDS_Long KOVA_Config_FileSetLoggerDevice_get_file_index(struct KOVA_Config_FileSetLoggerDevice *self)
{
    return self != nullptr ? self->file_index : 0;
}

}  // extern "C"
