#include "domain/dds_c_discovery_snapshot.h"

#include <cstdio>
#include <memory>
#include <new>

#include "common/dds_log.h"
#include "log/log_common.h"

namespace {

constexpr int kAttempts = 3;
constexpr uint64_t kMaximumSize = 0x7fffffffu;

DDS_ReturnCode_t writeOut(const char *what, unsigned int submodule, const char *file_name, const char *text)
{
    (void)what;
    if (file_name == nullptr) {
        if (!VOXLogString_printWithParams(0, 0, 0, __FILE__, __LINE__, __func__, text, std::strlen(text))) {
            DDSLog_exception(submodule, VOX_LOG_ANY_FAILURE_s, "Couldn't print string to stdout");
            return DDS_RETCODE_ERROR;
        }
        return DDS_RETCODE_OK;
    }
    /* The name is the caller's, opened as it is: no shell, no rewriting; append mode, so that
     * successive snapshots accumulate. */
    std::FILE *file = std::fopen(file_name, "a");
    if (file == nullptr) {
        DDSLog_exceptionTemplate(submodule, VOX_LOG_FAILED_TO_OPEN_FILE_TEMPLATE, "%s\n", file_name);
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    if (std::fprintf(file, "%s", text) < 0) {
        DDSLog_exception(submodule, VOX_LOG_ANY_FAILURE_s, "Couldn't print string to the file");
        result = DDS_RETCODE_ERROR;
    }
    if (std::fclose(file) != 0) {
        DDSLog_exceptionTemplate(submodule, VOX_LOG_FAILED_TO_CLOSE_FILE_TEMPLATE, "%s\n", file_name);
        result = DDS_RETCODE_ERROR;
    }
    return result;
}

}  // namespace

DDS_ReturnCode_t DDS_DiscoverySnapshot_takeI(const char *what, unsigned int submodule, const char *file_name,
                                            DDS_DiscoverySnapshotRender render, void *context)
{
    if (file_name != nullptr && file_name[0] == '\0') {
        DDSLog_exception(submodule, DDS_LOG_BAD_PARAMETER_s, "file_name");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        uint64_t size = 0;
        DDS_ReturnCode_t result = render(context, nullptr, &size);
        if (result != DDS_RETCODE_OK) {
            DDSLog_exception(submodule, DDS_LOG_GET_FAILURE_s, "discovery snapshot string size");
            return result;
        }
        /* Room to spare on the first attempts: discovery may add to the text meanwhile. */
        uint64_t capacity = attempt < kAttempts ? size * 2 : size;
        if (capacity > kMaximumSize) {
            capacity = kMaximumSize;
        }
        if (capacity < size) {
            DDSLog_exception(submodule, DDS_LOG_OUT_OF_RESOURCES_s, "string");
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        std::unique_ptr<char[]> text(new (std::nothrow) char[capacity]);
        if (text == nullptr) {
            DDSLog_exception(submodule, DDS_LOG_OUT_OF_RESOURCES_s, "string");
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        text[0] = '\0';
        uint64_t length = capacity;
        result = render(context, text.get(), &length);
        if (result == DDS_RETCODE_OUT_OF_RESOURCES) {
            continue;
        }
        if (result != DDS_RETCODE_OK) {
            DDSLog_exception(submodule, DDS_LOG_TO_STRING_ERROR_s, "discovery snapshot");
            return result;
        }
        return writeOut(what, submodule, file_name, text.get());
    }
    DDSLog_exception(submodule, DDS_LOG_TAKE_DISCOVERY_SNAPSHOT_FAILURE_s, what);
    return DDS_RETCODE_OUT_OF_RESOURCES;
}
