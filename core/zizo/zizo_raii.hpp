// Scope-bound helpers shared by the C++ sources of both libraries: an exclusive-area guard, a
// scope exit and a deleter that returns tagged-heap objects for std::unique_ptr. Use these
// instead of writing a local guard class in a source file.
#ifndef daduvoriraz_zizo_raii_hpp
#define daduvoriraz_zizo_raii_hpp

#include <memory>
#include <utility>

#include "osapi/osapi_object.h"
#include "zizo/zizo_worker.h"

namespace vox::zizo {

// Enters an exclusive area with a worker on construction and leaves it on destruction. A NULL
// area, or an entry the worker refuses (the level order would break), leaves the guard not
// entered: callers test entered() before touching what the area protects.
class AreaGuard {
public:
    AreaGuard(ZIZOWorker *worker, ZIZOExclusiveArea *ea)
        : worker_(worker), ea_(ea), entered_(ea != nullptr && ZIZOWorker_enterExclusiveArea(worker, nullptr, ea) != 0)
    {
    }
    ~AreaGuard() { leave(); }
    AreaGuard(const AreaGuard &) = delete;
    AreaGuard &operator=(const AreaGuard &) = delete;

    bool entered() const { return entered_; }
    // Leaves early; true when the area was left (or was not entered).
    bool leave()
    {
        if (!entered_) {
            return true;
        }
        entered_ = false;
        return ZIZOWorker_leaveExclusiveArea(worker_, nullptr, ea_) != 0;
    }

private:
    ZIZOWorker *worker_;
    ZIZOExclusiveArea *ea_;
    bool entered_;
};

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

// Destroys and frees an object made with vox::osapi::heapNew.
struct HeapDeleter {
    template <typename T>
    void operator()(T *object) const
    {
        vox::osapi::heapDelete(object);
    }
};

// Owner of a tagged-heap object.
template <typename T>
using HeapPtr = std::unique_ptr<T, HeapDeleter>;

// A new T on the tagged heap in a HeapPtr (empty when the heap refuses).
template <typename T, typename... Args>
HeapPtr<T> makeHeap(Args &&...args)
{
    return HeapPtr<T>(vox::osapi::heapNew<T>(std::forward<Args>(args)...));
}

}  // namespace vox::zizo

#endif
