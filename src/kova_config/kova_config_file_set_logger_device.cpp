/* The rotating file set: lines go to prefix<n>suffix, the next file opened (truncated) when a line
 * would pass the byte limit, and after max_files files the first name is used again. */
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/dds_log.h"
#include "kova_config/kova_config_logger_impl.h"
#include "osapi/osapi_heap.h"
#include "osapi/osapi_semaphore.h"
#include "redevadi/common/dds_c_string.h"

struct KOVA_Config_FileSetLoggerDevice {
    KOVA_Config_LoggerDevice device;    /* first: the logger sees the record as a device */
    char *filePrefix;
    char *fileSuffix;
    DDS_Long maxBytesPerFile;           /* 0 or less: no limit */
    DDS_Long maxFiles;
    DDS_Long currentSize;
    DDS_Long fileIndex;
    FILE *file;
    bool freeOnClose;
    bool writeFailed;                   /* a failed write was reported; reset by the next file */
    struct VOXOsapiSemaphore *mutex;    /* a write and a rotation are one step */
};

namespace {

bool openNextFile(KOVA_Config_FileSetLoggerDevice *self)
{
    if (self->file != nullptr) {
        std::fclose(self->file);
        self->file = nullptr;
    }
    self->fileIndex = self->fileIndex >= self->maxFiles && self->maxFiles > 0 ? 1 : self->fileIndex + 1;
    char name[1024];
    std::snprintf(name, sizeof(name), "%s%d%s", self->filePrefix, static_cast<int>(self->fileIndex),
                  self->fileSuffix);
    self->file = std::fopen(name, "w");
    if (self->file == nullptr) {
        const int error = errno;
        std::printf("KOVA_Config_FileSetLoggerDevice_openNextFile: failed to open '%s' with error code %d (%s)\n",
                    name, error, std::strerror(error));
        std::fflush(stdout);
        return false;
    }
    self->currentSize = 0;
    self->writeFailed = false;
    return true;
}

void writeLine(KOVA_Config_LoggerDevice *device, const KOVA_Config_LogMessage *message)
{
    auto *self = reinterpret_cast<KOVA_Config_FileSetLoggerDevice *>(device);
    /* A line waiting longer than this for the file is dropped. */
    const VOXNtpTime timeout {10, 0};
    if (message == nullptr || message->text == nullptr ||
        VOXOsapiSemaphore_take(self->mutex, &timeout) != VOX_OSAPI_SEMAPHORE_STATUS_OK) {
        return;
    }
    const size_t n = std::strlen(message->text);
    if (self->file == nullptr ||
        (self->maxBytesPerFile > 0 && static_cast<size_t>(self->currentSize) + n > static_cast<size_t>(self->maxBytesPerFile))) {
        if (!openNextFile(self)) {
            std::printf("KOVA_Config_FileSetLoggerDevice_write: failed to create log file\n");
            std::fflush(stdout);
            VOXOsapiSemaphore_give(self->mutex);
            return;
        }
    }
    if (std::fwrite(message->text, 1, n, self->file) != n || std::fflush(self->file) != 0) {
        const int error = errno;
        std::clearerr(self->file);
        if (!self->writeFailed) {
            self->writeFailed = true;
            std::printf(DDS_LOG_LOGGER_DEVICE_FAILURE_s.format, std::strerror(error));
        }
        std::fputs(message->text, stdout);
        std::fflush(stdout);
    } else {
        self->currentSize += static_cast<DDS_Long>(n);
    }
    VOXOsapiSemaphore_give(self->mutex);
}

void closeDevice(KOVA_Config_LoggerDevice *device)
{
    auto *self = reinterpret_cast<KOVA_Config_FileSetLoggerDevice *>(device);
    if (self->file != nullptr) {
        std::fclose(self->file);
        self->file = nullptr;
    }
    DDS_String_free(self->filePrefix);
    self->filePrefix = nullptr;
    DDS_String_free(self->fileSuffix);
    self->fileSuffix = nullptr;
    if (self->mutex != nullptr) {
        VOXOsapiSemaphore_delete(self->mutex);
        self->mutex = nullptr;
    }
    if (self->freeOnClose) {
        VOXOsapiHeap_freeStructure(self);
    }
}

}  // namespace

extern "C" {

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
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_CONFIG, DDS_LOG_OUT_OF_RESOURCES_s, "file set device");
        return nullptr;
    }
    std::memset(static_cast<void *>(self), 0, sizeof(*self));
    self->device.device_data = nullptr;
    self->device.write = writeLine;
    self->device.close = closeDevice;
    self->maxBytesPerFile = max_bytes_per_file;
    self->maxFiles = max_files;
    self->filePrefix = DDS_String_dup(file_prefix);
    self->fileSuffix = DDS_String_dup(file_suffix);
    self->freeOnClose = true;
    self->mutex = VOXOsapiSemaphore_new(VOX_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
    if (self->mutex == nullptr || self->filePrefix == nullptr || self->fileSuffix == nullptr || !openNextFile(self)) {
        closeDevice(&self->device);
        return nullptr;
    }
    self->freeOnClose = free_on_close != 0;
    return self;
}

struct KOVA_Config_LoggerDevice *KOVA_Config_FileSetLoggerDevice_as_device(struct KOVA_Config_FileSetLoggerDevice *self)
{
    return self != nullptr ? &self->device : nullptr;
}

DDS_Long KOVA_Config_FileSetLoggerDevice_get_file_index(struct KOVA_Config_FileSetLoggerDevice *self)
{
    return self != nullptr ? self->fileIndex : 0;
}

}  // extern "C"
