// Scope-bound helpers for the C++ sources of every module: a scope exit and a deleter that
// returns tagged-heap objects for std::unique_ptr. The exclusive-area guard, which needs workers,
// is in zizo/zizo_raii.hpp (which includes this header). Use these instead of writing a local
// guard class in a source file.
#ifndef daduvoriraz_osapi_scope_hpp
#define daduvoriraz_osapi_scope_hpp

#include <memory>
#include <utility>

#include "osapi/osapi_object.h"

namespace vox::osapi {

// Runs a function when the scope ends, unless released first.
template <typename F>
class ScopeExit {
public:
    explicit ScopeExit(F f) : f_(std::move(f)) {}
    ~ScopeExit()
    {
        if (armed_) {
            f_();
        }
    }
    ScopeExit(const ScopeExit &) = delete;
    ScopeExit &operator=(const ScopeExit &) = delete;
    void release() { armed_ = false; }

private:
    F f_;
    bool armed_ = true;
};

// Destroys and frees an object made with heapNew.
struct HeapDeleter {
    template <typename T>
    void operator()(T *object) const
    {
        heapDelete(object);
    }
};

// Owner of a tagged-heap object.
template <typename T>
using HeapPtr = std::unique_ptr<T, HeapDeleter>;

// A new T on the tagged heap in a HeapPtr (empty when the heap refuses).
template <typename T, typename... Args>
HeapPtr<T> makeHeap(Args &&...args)
{
    return HeapPtr<T>(heapNew<T>(std::forward<Args>(args)...));
}

}  // namespace vox::osapi

#endif
