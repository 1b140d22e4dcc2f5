// Scope-bound helpers of the modules that use workers: the exclusive-area guard, plus (through
// osapi/osapi_scope.hpp) the scope exit and the tagged-heap deleter that every module may use.
// Use these instead of writing a local guard class in a source file.
#ifndef daduvoriraz_zizo_raii_hpp
#define daduvoriraz_zizo_raii_hpp

#include "osapi/osapi_scope.hpp"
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

}  // namespace vox::zizo

#endif
