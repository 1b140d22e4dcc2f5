/*
 * Runs a function on a thread made either by a given factory or by VOXOsapiThread_new, and gives
 * the handle back the same way. start packs the body and hooks into a Context that routine works
 * through on the new thread; join gives the thread back, then clears the object so that it can
 * start again. The object takes no lock of its own, so start and join must not overlap.
 */
#include "osapi/osapi_spawn.hpp"

#include <utility>

namespace vox::osapi {

struct SpawnedThread::Context {
    std::function<void()> body;
    std::function<void()> onStarted;
    std::function<void()> onStopped;
};

void *SpawnedThread::routine(void *param)
{
    auto *context = static_cast<Context *>(param);
    if (context->onStarted) {
        context->onStarted();
    }
    context->body();
    if (context->onStopped) {
        context->onStopped();
    }
    return nullptr;
}

SpawnedThread::SpawnedThread() = default;
SpawnedThread::~SpawnedThread() { join(); }

bool SpawnedThread::start(const ThreadSettings &settings, const std::string &name, std::function<void()> body)
{
    if (handle_ != nullptr || !body) {
        return false;
    }
    auto context = std::make_unique<Context>();
    context->body = std::move(body);
    context->onStarted = settings.onStarted;
    context->onStopped = settings.onStopped;
    const VOXOsapiCpuBitmap *cpus = settings.cpus.count > 0 ? &settings.cpus : nullptr;
    void *handle = nullptr;
    if (settings.factory != nullptr) {
        handle = VOXOsapiThreadFactory_createThread(settings.factory, name.c_str(), settings.priority, settings.options,
                                                    settings.stackSize, cpus, &routine, context.get());
    } else {
        handle = VOXOsapiThread_new(name.c_str(), settings.priority, settings.options, settings.stackSize, cpus,
                                    &routine, context.get());
    }
    // The local context is freed on this return, and the object stays startable.
    if (handle == nullptr) {
        return false;
    }
    factory_ = settings.factory;
    handle_ = handle;
    // The move keeps the Context at the same address, which the new thread may already be using.
    context_ = std::move(context);
    return true;
}

void SpawnedThread::join()
{
    if (handle_ == nullptr) {
        return;
    }
    if (factory_ != nullptr) {
        VOXOsapiThreadFactory_destroyThread(factory_, handle_);
    } else {
        VOXOsapiThread_delete(static_cast<VOXOsapiThread *>(handle_));
    }
    handle_ = nullptr;
    factory_ = nullptr;
    // Freed only after the thread was given back, since routine reads it to the end.
    context_.reset();
}

}  // namespace vox::osapi
