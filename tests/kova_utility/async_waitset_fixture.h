// Shared pieces of the asynchronous wait set tests: a property builder, owners that delete what a
// test made, and a fixture that checks the heap around every test.
#ifndef redevadi_tests_kova_utility_async_waitset_fixture_h
#define redevadi_tests_kova_utility_async_waitset_fixture_h

#include <chrono>
#include <memory>

#include <gtest/gtest.h>

#include "kova_utility/dds_c_async_waitset_impl.h"
#include "redevadi.h"
#include "test_support.h"

namespace awstest {

using namespace std::chrono_literals;

// A property with the given pool size and level (defaults otherwise); finalized by its owner.
struct Property {
    DDS_AsyncWaitSetProperty_t value;
    explicit Property(DDS_UnsignedLong poolSize = 1, DDS_Long level = 1)
    {
        DDS_AsyncWaitSetProperty_t_initialize(&value);
        value.thread_pool_size = poolSize;
        value.level = level;
    }
    ~Property() { DDS_AsyncWaitSetProperty_t_finalize(&value); }
    Property(const Property &) = delete;
    Property &operator=(const Property &) = delete;
};

struct GuardDeleter {
    void operator()(DDS_GuardCondition *condition) const { DDS_GuardCondition_delete(condition); }
};
using Guard = std::unique_ptr<DDS_GuardCondition, GuardDeleter>;

inline DDS_Condition *asCondition(DDS_GuardCondition *guard)
{
    return reinterpret_cast<DDS_Condition *>(guard);
}

inline DDS_Duration_t durationOf(std::chrono::milliseconds ms)
{
    return DDS_Duration_t {static_cast<DDS_Long>(ms.count() / 1000),
                           static_cast<DDS_UnsignedLong>((ms.count() % 1000) * 1000000)};
}

// Makes the participant factory and the calling thread's worker before the heap is counted, so
// that what lives for the whole program is not taken for a leak of the first test.
class AsyncWaitSetTest : public testsupport::HeapCheckedTest {
protected:
    static void SetUpTestSuite()
    {
        Property property;
        DDS_AsyncWaitSet *warm = DDS_AsyncWaitSet_new(&property.value);
        ASSERT_NE(warm, nullptr);
        DDS_GuardCondition *guard = DDS_GuardCondition_new();
        DDS_AsyncWaitSet_attach_condition(warm, asCondition(guard));
        DDS_AsyncWaitSet_detach_condition(warm, asCondition(guard));
        DDS_GuardCondition_delete(guard);
        ASSERT_EQ(DDS_AsyncWaitSet_delete(warm), DDS_RETCODE_OK);
    }

    // A test that releases the globals also gives back the calling thread's worker: make it again
    // before counting.
    void SetUp() override
    {
        DDS_AsyncWaitSetGlobals_getWorker(DDS_AsyncWaitSetGlobals_get_instance());
        testsupport::HeapCheckedTest::SetUp();
    }
};

}  // namespace awstest

#endif
