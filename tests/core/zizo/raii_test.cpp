// The shared scope-bound helpers: the area guard follows the level rule and always leaves what it
// entered, a scope exit runs once unless released, a heap pointer returns its block.
#include <string>

#include "osapi/osapi_heap.h"
#include "test_support.h"
#include "zizo/zizo_area_levels.h"
#include "zizo/zizo_raii.hpp"

namespace {

using testsupport::HeapCheckedTest;
using testsupport::LogCapture;

// Gives each test one worker and two areas of different levels. The condition level comes before
// the wait set level, and the tests depend on that order.
class RaiiTest : public HeapCheckedTest {
protected:
    void SetUp() override
    {
        HeapCheckedTest::SetUp();
        factory_ = ZIZOWorkerFactory_newWithProperty(nullptr, "raii-test");
        ASSERT_NE(nullptr, factory_);
        worker_ = ZIZOWorkerFactory_createWorker(factory_, "main");
        condition_ = ZIZOWorkerFactory_createExclusiveAreaEx(factory_, ZIZO_EA_LEVEL_CONDITION, ZIZO_EA_NAME_CONDITION);
        waitSet_ = ZIZOWorkerFactory_createExclusiveAreaEx(factory_, ZIZO_EA_LEVEL_WAITSET, ZIZO_EA_NAME_WAITSET);
        ASSERT_NE(nullptr, worker_);
        ASSERT_NE(nullptr, condition_);
        ASSERT_NE(nullptr, waitSet_);
    }
    void TearDown() override
    {
        // The worker and the areas were created by this factory and are not deleted one by one;
        // deleting the factory is the whole cleanup.
        ZIZOWorkerFactory_delete(factory_);
        HeapCheckedTest::TearDown();
    }

    ZIZOWorkerFactory *factory_ = nullptr;
    ZIZOWorker *worker_ = nullptr;
    ZIZOExclusiveArea *condition_ = nullptr;
    ZIZOExclusiveArea *waitSet_ = nullptr;
};

// Table order is entered; the reverse order is refused (and logged) without leaving anything held.
TEST_F(RaiiTest, AreaGuardsFollowTheLevelTable)
{
    {
        vox::zizo::AreaGuard outer(worker_, condition_);
        vox::zizo::AreaGuard inner(worker_, waitSet_);
        EXPECT_TRUE(outer.entered());
        EXPECT_TRUE(inner.entered());
        // Both areas are held here, and the highest level is that of the area entered last.
        EXPECT_EQ(ZIZO_EA_LEVEL_WAITSET, ZIZOWorker_getHighestHeldLevel(worker_));
    }
    // The guards left their areas at the closing brace, so the worker holds nothing.
    EXPECT_EQ(ZIZO_EXCLUSIVE_AREA_LEVEL_NONE, ZIZOWorker_getHighestHeldLevel(worker_));
    {
        LogCapture log;
        vox::zizo::AreaGuard outer(worker_, waitSet_);
        vox::zizo::AreaGuard inner(worker_, condition_);
        EXPECT_TRUE(outer.entered());
        // The wait set is already held and the condition has a lower level, so the guard stays
        // without its area and one message is logged.
        EXPECT_FALSE(inner.entered());
        EXPECT_EQ(1u, log.count());
        EXPECT_TRUE(inner.leave());  // nothing to leave
        // Leaves before the scope ends. The guard's destructor still runs afterwards and must cope
        // with having nothing left to leave.
        EXPECT_TRUE(outer.leave());
        EXPECT_FALSE(ZIZOWorker_holdsExclusiveArea(worker_, waitSet_));
    }
    // A guard without an area is allowed: it enters nothing and changes no level.
    vox::zizo::AreaGuard none(worker_, nullptr);
    EXPECT_FALSE(none.entered());
    EXPECT_EQ(ZIZO_EXCLUSIVE_AREA_LEVEL_NONE, ZIZOWorker_getHighestHeldLevel(worker_));
}

TEST_F(RaiiTest, ScopeExitRunsOnceUnlessReleased)
{
    std::string trace;
    {
        // Locals are destroyed in reverse order, so without the release below b would run first
        // and the trace would be "ba".
        vox::osapi::ScopeExit a([&] { trace += "a"; });
        vox::osapi::ScopeExit b([&] { trace += "b"; });
        b.release();
    }
    EXPECT_EQ("a", trace);
}

TEST_F(RaiiTest, HeapPointersReturnTheirBlocks)
{
    // The string member gives the record a destructor that has to run before its block is
    // returned.
    struct Record {
        int value;
        std::string name;
    };
    // Counts just the blocks with the structure tag, the one makeHeap uses, and is taken first so
    // that the test compares differences.
    const size_t live = VOXOsapiHeap_getLiveBlockCount(VOX_OSAPI_HEAP_TAG_STRUCTURE);
    {
        vox::osapi::HeapPtr<Record> record = vox::osapi::makeHeap<Record>(Record{7, "seven"});
        ASSERT_NE(nullptr, record);
        EXPECT_EQ("seven", record->name);
        EXPECT_EQ(live + 1, VOXOsapiHeap_getLiveBlockCount(VOX_OSAPI_HEAP_TAG_STRUCTURE));
    }
    EXPECT_EQ(live, VOXOsapiHeap_getLiveBlockCount(VOX_OSAPI_HEAP_TAG_STRUCTURE));
    VOXOsapiHeap_injectFailures(0, 1);
    // The injected failure hits this allocation, and the result is a null pointer to be checked by
    // the caller.
    EXPECT_EQ(nullptr, vox::osapi::makeHeap<Record>());
}

}  // namespace
