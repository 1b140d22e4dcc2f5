// The presentation layer's condition engine on its own: several waiting threads, masking as the
// asynchronous wait set uses it, iteration snapshots, and deletion racing with trigger changes.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "dave/condition/dave_condition.h"
#include "test_support.h"
#include "zizo/zizo_area_levels.h"
#include "zizo/zizo_worker.h"

namespace {

using testsupport::HeapCheckedTest;

class ConditionEngineTest : public HeapCheckedTest {
protected:
    void SetUp() override
    {
        HeapCheckedTest::SetUp();
        factory_ = ZIZOWorkerFactory_newWithProperty(nullptr, "condition-engine-test");
        ASSERT_NE(nullptr, factory_);
        worker_ = ZIZOWorkerFactory_assertWorkerPerThread(factory_);
        conditionEa_ = ZIZOWorkerFactory_createExclusiveAreaEx(factory_, ZIZO_EA_LEVEL_CONDITION, ZIZO_EA_NAME_CONDITION);
        waitSetEa_ = ZIZOWorkerFactory_createExclusiveAreaEx(factory_, ZIZO_EA_LEVEL_WAITSET, ZIZO_EA_NAME_WAITSET);
        const VOXNtpTime infinite = VOX_NTP_TIME_INFINITE;
        waitSet_ = DAVEWaitSet_new_ex(1, &infinite, waitSetEa_, worker_);
        ASSERT_NE(nullptr, waitSet_);
        for (int i = 0; i < 2; ++i) {
            guards_[i] = DAVEGuardCondition_new(&objects_[i], conditionEa_, worker_);
            ASSERT_NE(nullptr, guards_[i]);
            ASSERT_EQ(DAVE_RETCODE_OK, DAVEWaitSet_attach_condition(waitSet_, condition(i), worker_));
        }
    }

    void TearDown() override
    {
        if (waitSet_ != nullptr) {
            EXPECT_EQ(DAVE_RETCODE_OK, DAVEWaitSet_delete(waitSet_, worker_));
        }
        for (DAVEGuardCondition *guard : guards_) {
            EXPECT_EQ(DAVE_RETCODE_OK, DAVEGuardCondition_delete(guard, worker_));
        }
        ZIZOWorkerFactory_delete(factory_);
        HeapCheckedTest::TearDown();
    }

    DAVECondition *condition(int i) { return DAVEGuardCondition_asCondition(guards_[i]); }

    ZIZOWorker *threadWorker() { return ZIZOWorkerFactory_assertWorkerPerThread(factory_); }

    ZIZOWorkerFactory *factory_ = nullptr;
    ZIZOWorker *worker_ = nullptr;
    ZIZOExclusiveArea *conditionEa_ = nullptr;
    ZIZOExclusiveArea *waitSetEa_ = nullptr;
    DAVEWaitSet *waitSet_ = nullptr;
    DAVEGuardCondition *guards_[2] = {nullptr, nullptr};
    int objects_[2] = {0, 0};
};

// Two threads wait; a handler masks the condition it handles so that the other thread keeps
// waiting for the next one.
TEST_F(ConditionEngineTest, MaskedConditionWakesOnlyTheOtherWaiter)
{
    std::atomic<int> woken {0};
    std::atomic<void *> handled[2] = {nullptr, nullptr};
    // A waiter woken for a condition that another thread took already finds nothing to handle
    // and waits again, as the asynchronous wait set's threads do.
    auto waiter = [&](int index) {
        ZIZOWorker *worker = threadWorker();
        const VOXNtpTime timeout = {20, 0};
        for (int round = 0; round < 1000; ++round) {
            if (DAVEWaitSet_wait(waitSet_, &timeout, worker) != DAVE_RETCODE_OK) {
                return;
            }
            void *object = nullptr;
            if (DAVEWaitSet_start_conditions_iterator(waitSet_, 1, worker) > 0) {
                object = DAVEWaitSet_get_next_condition(waitSet_);
                const int which = object == &objects_[0] ? 0 : 1;
                DAVEWaitSet_mask_condition(waitSet_, condition(which), 0, worker);
            }
            DAVEWaitSet_end_conditions_iterator(waitSet_, worker);
            DAVEWaitSet_end_wait(waitSet_, worker);
            if (object != nullptr) {
                handled[index] = object;
                woken.fetch_add(1);
                return;
            }
        }
    };
    std::thread first(waiter, 0);
    std::thread second(waiter, 1);
    testsupport::waitUntil([&] { return DAVEWaitSet_getWaiterCount(waitSet_) >= 2; }, std::chrono::seconds(20));
    ASSERT_EQ(2, DAVEWaitSet_getWaiterCount(waitSet_));
    ASSERT_EQ(DAVE_RETCODE_OK, DAVEGuardCondition_set_trigger_value(guards_[0], 1, worker_));
    testsupport::waitUntil([&] { return woken.load() != 0; }, std::chrono::seconds(20));
    ASSERT_EQ(DAVE_RETCODE_OK, DAVEGuardCondition_set_trigger_value(guards_[1], 1, worker_));
    first.join();
    second.join();
    EXPECT_EQ(2, woken.load());
    // Each thread handled a different condition.
    EXPECT_NE(handled[0].load(), handled[1].load());
    EXPECT_NE(nullptr, handled[0].load());
    EXPECT_NE(nullptr, handled[1].load());
}

TEST_F(ConditionEngineTest, WalkSnapshotsAttachedOrTriggeredConditions)
{
    ASSERT_EQ(DAVE_RETCODE_OK, DAVEGuardCondition_set_trigger_value(guards_[1], 1, worker_));
    EXPECT_EQ(2, DAVEWaitSet_start_conditions_iterator(waitSet_, 0, worker_));
    EXPECT_EQ(&objects_[0], DAVEWaitSet_get_next_condition(waitSet_));
    EXPECT_EQ(&objects_[1], DAVEWaitSet_get_next_condition(waitSet_));
    EXPECT_EQ(nullptr, DAVEWaitSet_get_next_condition(waitSet_));
    EXPECT_EQ(DAVE_RETCODE_OK, DAVEWaitSet_end_conditions_iterator(waitSet_, worker_));
    EXPECT_EQ(1, DAVEWaitSet_start_conditions_iterator(waitSet_, 1, worker_));
    EXPECT_EQ(&objects_[1], DAVEWaitSet_get_next_condition(waitSet_));
    EXPECT_EQ(DAVE_RETCODE_OK, DAVEWaitSet_end_conditions_iterator(waitSet_, worker_));
    // Ending a walk that is not open is refused.
    EXPECT_EQ(DAVE_RETCODE_PRECONDITION_NOT_MET, DAVEWaitSet_end_conditions_iterator(waitSet_, worker_));
    EXPECT_EQ(2, DAVEWaitSet_getConditionCount(waitSet_));
}

// A condition whose area is not below the wait set's cannot be attached (the lock order would
// break); nothing is attached then.
TEST_F(ConditionEngineTest, AreaLevelsKeepTheLockOrder)
{
    ZIZOExclusiveArea *high = ZIZOWorkerFactory_createExclusiveAreaEx(factory_, ZIZO_EA_LEVEL_WAITSET + 10, "HIGH_EA");
    DAVEGuardCondition *guard = DAVEGuardCondition_new(nullptr, high, worker_);
    ASSERT_NE(nullptr, guard);
    testsupport::LogCapture log;
    EXPECT_EQ(DAVE_RETCODE_ERROR,
              DAVEWaitSet_attach_condition(waitSet_, DAVEGuardCondition_asCondition(guard), worker_));
    EXPECT_EQ(2, DAVEWaitSet_getConditionCount(waitSet_));
    EXPECT_EQ(DAVE_RETCODE_OK, DAVEGuardCondition_delete(guard, worker_));
}

// Trigger changes from other threads while the wait set is deleted: the deletion detaches every
// condition and nothing touches the freed wait set.
TEST_F(ConditionEngineTest, DeletionRacingTriggerChangesDetachesEverything)
{
    std::atomic<bool> stop {false};
    std::atomic<int> toggling {0};
    std::vector<std::thread> togglers;
    for (int t = 0; t < 2; ++t) {
        togglers.emplace_back([&, t] {
            ZIZOWorker *worker = threadWorker();
            for (int i = 0; i < 100000 && !stop.load(); ++i) {
                DAVEGuardCondition_set_trigger_value(guards_[t], i % 2, worker);
                if (i == 16) {
                    toggling.fetch_add(1);
                }
            }
        });
    }
    // Delete while both threads are toggling.
    testsupport::waitUntil([&] { return toggling.load() == 2; });
    EXPECT_EQ(DAVE_RETCODE_OK, DAVEWaitSet_delete(waitSet_, worker_));
    waitSet_ = nullptr;
    stop = true;
    for (std::thread &thread : togglers) {
        thread.join();
    }
}

// An entity's status condition stores its trigger without its area while no wait set is attached.
// Threads changing the statuses at once leave the trigger matching the last changes, and a wait
// set attached while a thread turns the trigger on wakes its waiter.
TEST_F(ConditionEngineTest, StatusTriggerFollowsChangesWithAndWithoutWaitSets)
{
    DAVEEntity *entity = DAVEEntity_new(conditionEa_, worker_);
    ASSERT_NE(nullptr, entity);
    DAVEStatusCondition *status = DAVEEntity_getStatusCondition(entity);
    DAVECondition *asCondition = DAVEStatusCondition_asCondition(status);
    ASSERT_EQ(DAVE_RETCODE_OK, DAVEStatusCondition_set_enabled_statuses(status, 0x1u, 0u, worker_));

    for (int round = 0; round < 50; ++round) {
        std::vector<std::thread> setters;
        for (uint32_t t = 0; t < 2; ++t) {
            setters.emplace_back([&, t] {
                ZIZOWorker *worker = threadWorker();
                for (uint32_t i = 0; i < 500; ++i) {
                    DAVEEntity_setStatusChanges(entity, (i + t) % 3, worker);
                }
            });
        }
        for (std::thread &thread : setters) {
            thread.join();
        }
        ASSERT_EQ((DAVEEntity_getStatusChanges(entity) & 0x1u) != 0 ? 1 : 0, DAVECondition_get_trigger_value(asCondition))
                << "round " << round;
    }

    // A waiter blocks on the wait set (its guards untriggered); the status condition is attached
    // while another thread turns its trigger on.
    for (int round = 0; round < 100; ++round) {
        ASSERT_EQ(DAVE_RETCODE_OK, DAVEEntity_setStatusChanges(entity, 0u, worker_));
        std::atomic<int> result {-1};
        std::thread waiter([&] {
            const VOXNtpTime timeout = {60, 0};
            ZIZOWorker *worker = threadWorker();
            const DAVEReturnCode_t rc = DAVEWaitSet_wait(waitSet_, &timeout, worker);
            if (rc == DAVE_RETCODE_OK) {
                DAVEWaitSet_end_wait(waitSet_, worker);
            }
            result = rc;
        });
        testsupport::waitUntil([&] { return DAVEWaitSet_getWaiterCount(waitSet_) == 1; }, std::chrono::seconds(20));
        EXPECT_EQ(1, DAVEWaitSet_getWaiterCount(waitSet_));
        // Both start at once: the setter's store lands before, during or after the attachment.
        std::atomic<bool> ready {false};
        std::atomic<bool> go {false};
        auto spinUntil = [](const std::atomic<bool> &flag) {
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!flag.load() && std::chrono::steady_clock::now() < limit) {
            }
        };
        std::thread setter([&] {
            ZIZOWorker *worker = threadWorker();
            ready = true;
            spinUntil(go);
            DAVEEntity_setStatusChanges(entity, 0x1u, worker);
        });
        spinUntil(ready);
        go = true;
        EXPECT_EQ(DAVE_RETCODE_OK, DAVEWaitSet_attach_condition(waitSet_, asCondition, worker_));
        setter.join();
        testsupport::waitUntil([&] { return result.load() != -1; }, std::chrono::seconds(30));
        EXPECT_EQ(DAVE_RETCODE_OK, result.load()) << "round " << round;
        if (result.load() == -1) {
            // Wake the waiter so that it can be joined.
            DAVEGuardCondition_set_trigger_value(guards_[0], 1, worker_);
        }
        waiter.join();
        EXPECT_EQ(DAVE_RETCODE_OK, DAVEWaitSet_detach_condition(waitSet_, asCondition, worker_));
        if (HasFailure()) {
            break;
        }
    }
    EXPECT_EQ(DAVE_RETCODE_OK, DAVEEntity_delete(entity, worker_));
}

TEST_F(ConditionEngineTest, BadArgumentsAreRefused)
{
    testsupport::LogCapture log;
    const VOXNtpTime zero = VOX_NTP_TIME_ZERO;
    EXPECT_EQ(nullptr, DAVEWaitSet_new_ex(0, &zero, waitSetEa_, worker_));
    EXPECT_EQ(nullptr, DAVEGuardCondition_new(nullptr, nullptr, worker_));
    EXPECT_EQ(DAVE_RETCODE_BAD_PARAMETER, DAVEWaitSet_wait(waitSet_, nullptr, worker_));
    EXPECT_EQ(DAVE_RETCODE_BAD_PARAMETER, DAVEWaitSet_setWakeupOptions(waitSet_, 0, &zero, worker_));
    EXPECT_EQ(DAVE_RETCODE_PRECONDITION_NOT_MET, DAVEWaitSet_end_wait(waitSet_, worker_));
    EXPECT_EQ(DAVE_RETCODE_BAD_PARAMETER, DAVEGuardCondition_delete(nullptr, worker_));
    EXPECT_EQ(0, DAVECondition_get_trigger_value(nullptr));
}

}  // namespace
