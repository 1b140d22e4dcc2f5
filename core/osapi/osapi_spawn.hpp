/* Threads the engine starts for itself (receive, event, interface monitor), created through a
 * thread factory when one is given so that an application that supplies its own threads sees
 * every one of them, with the priority, options, stack size and CPU set asked for, and with
 * hooks that run on the new thread right after it starts and right before it ends. */
#ifndef daduvoriraz_osapi_spawn_hpp
#define daduvoriraz_osapi_spawn_hpp

#include <functional>
#include <memory>
#include <string>

#include "osapi/osapi_dll.h"
#include "osapi/osapi_thread.h"

namespace vox::osapi {

struct ThreadSettings {
    /* NULL: a thread of the core's own (VOXOsapiThread). */
    VOXOsapiThreadFactory *factory = nullptr;
    int priority = VOX_OSAPI_THREAD_PRIORITY_DEFAULT;
    int options = 0;
    int stackSize = VOX_OSAPI_THREAD_STACK_SIZE_DEFAULT;
    /* count 0: no binding. */
    VOXOsapiCpuBitmap cpus{};
    /* Called on the new thread before and after the thread's work (either may be empty). */
    std::function<void()> onStarted;
    std::function<void()> onStopped;
};

class VOXDllExport SpawnedThread {
public:
    SpawnedThread();
    /* Joins the thread when it still runs (its work must have been told to end). */
    ~SpawnedThread();
    SpawnedThread(const SpawnedThread &) = delete;
    SpawnedThread &operator=(const SpawnedThread &) = delete;

    /* Starts `body` on a new thread named `name` (the system keeps 15 characters). False when
     * the thread could not be created (logged by the factory) or one is running already. */
    bool start(const ThreadSettings &settings, const std::string &name, std::function<void()> body);
    /* Waits for the thread to end and releases it through the factory that made it. Not from
     * the thread itself. */
    void join();
    bool running() const { return handle_ != nullptr; }

private:
    struct Context;
    static void *routine(void *param);

    VOXOsapiThreadFactory *factory_ = nullptr;
    void *handle_ = nullptr;
    std::unique_ptr<Context> context_;
};

}  // namespace vox::osapi

#endif
