/* Shared libraries over dlopen. The handle is the loader's own, behind an opaque type. */
#include "osapi/osapi_library.h"

#include <dlfcn.h>

#include <cstring>
#include <string>

#include "osapi/osapi_log.h"

namespace {

int dlopenFlags(int mode)
{
    int flags = (mode & VOX_OSAPI_LIBRARY_MODE_LAZY) != 0 && (mode & VOX_OSAPI_LIBRARY_MODE_NOW) == 0 ? RTLD_LAZY
                                                                                                  : RTLD_NOW;
    flags |= (mode & VOX_OSAPI_LIBRARY_MODE_GLOBAL) != 0 ? RTLD_GLOBAL : RTLD_LOCAL;
    return flags;
}

// The path of a file in the directory this library was loaded from, or "" when that is unknown.
// A library that is installed beside the core (a plug-in, or the core's own development link)
// is found there even when the loader would not search that directory for the caller: the loader
// searches the run path of whoever calls dlopen, which an interposed dlopen (a sanitizer's)
// changes. The file name holds no '/' (the caller checks), so the path stays in that directory.
std::string besideThisLibrary(const std::string &file)
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&dlopenFlags), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    const char *slash = std::strrchr(info.dli_fname, '/');
    if (slash == nullptr) {
        return {};
    }
    return std::string(info.dli_fname, static_cast<std::size_t>(slash - info.dli_fname) + 1) + file;
}

}  // namespace

extern "C" {

VOXDllExport struct VOXOsapiLibrary *VOXOsapiLibrary_open(const char *name, int mode)
{
    if (name == nullptr || name[0] == '\0') {
        return nullptr;
    }
    const int flags = dlopenFlags(mode);
    void *handle = dlopen(name, flags);
    if (handle == nullptr && std::strchr(name, '/') == nullptr) {
        try {
            const std::string decorated = "lib" + std::string(name) + ".so";
            handle = dlopen(decorated.c_str(), flags);
            if (handle == nullptr) {
                const std::string beside = besideThisLibrary(decorated);
                if (!beside.empty()) {
                    handle = dlopen(beside.c_str(), flags);
                }
            }
        } catch (...) {
            handle = nullptr;
        }
    }
    if (handle == nullptr) {
        const char *reason = dlerror();
        VOXLog_messageTemplate(VOXOsapiLog, VOX_LOG_BIT_WARN, VOX_OSAPI_SUBMODULE_MASK_LIBRARY,
                               VOX_LOG_FAILED_TO_LOAD_TEMPLATE, "library \"%s\": %s\n", name,
                               reason != nullptr ? reason : "unknown reason");
    }
    return static_cast<VOXOsapiLibrary *>(handle);
}

VOXDllExport void *VOXOsapiLibrary_getSymbolAddress(struct VOXOsapiLibrary *library, const char *symbol)
{
    if (library == nullptr || symbol == nullptr) {
        return nullptr;
    }
    return dlsym(library, symbol);
}

VOXDllExport int VOXOsapiLibrary_close(struct VOXOsapiLibrary *library)
{
    if (library == nullptr) {
        return -1;
    }
    return dlclose(library) == 0 ? 0 : -1;
}

VOXDllExport VOXBoolean VOXOsapiLibrary_isSharedLibrary(void)
{
    return VOX_TRUE;
}

}  // extern "C"
