// Wait sets: blocking waits woken from other threads, timeouts, filling owned and loaned
// sequences, wake-up options, masking and deletion.
#include <atomic>
#include <thread>

#include "condition_fixture.h"
#include "dave/condition/dave_condition.h"
#include "domain/dds_c_condition_impl.h"
#include "domain/dds_c_waitset_impl.h"
#include "test_support.h"

namespace {

using conditiontest::Clock;
using conditiontest::FactoryTest;
using conditiontest::milliseconds;
using conditiontest::seconds;
using testsupport::LogCapture;

// Guard conditions are passed and reported through the base condition type of the C API. The cast
// leaves the address unchanged, so a pointer handed back by a wait set can be compared directly
// with the guard that was attached.
DDS_Condition *asCondition(DDS_GuardCondition *guard)
{
    return reinterpret_cast<DDS_Condition *>(guard);
}

// Gives each test a wait set with two attached guard conditions. The tests set no trigger unless
// they say so, and several rely on the attachment order: when both guards are reported, first_
// comes before second_. Each test must leave the wait set outside a wait phase, because TearDown
// expects its deletion to succeed.
class WaitSetTest : public FactoryTest {
protected:
    void SetUp() override
    {
        // The base set-up runs before anything is created here and the base tear-down runs after
        // everything is deleted, so the wait set and guards live entirely inside the base
        // fixture's lifetime.
        FactoryTest::SetUp();
        waitSet_ = DDS_WaitSet_new();
        first_ = DDS_GuardCondition_new();
        second_ = DDS_GuardCondition_new();
        // A fatal failure here keeps the test body from running, but GoogleTest still calls
        // TearDown.
        ASSERT_TRUE(waitSet_ != nullptr && first_ != nullptr && second_ != nullptr);
        ASSERT_EQ(DDS_RETCODE_OK, DDS_WaitSet_attach_condition(waitSet_, asCondition(first_)));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_WaitSet_attach_condition(waitSet_, asCondition(second_)));
    }

    void TearDown() override
    {
        EXPECT_TRUE(DDS_ConditionSeq_finalize(&active_));
        // The wait set goes before the guards, which are normally still attached to it. An OK
        // result also proves that the test left no wait phase open.
        EXPECT_EQ(DDS_RETCODE_OK, DDS_WaitSet_delete(waitSet_));
        EXPECT_EQ(DDS_RETCODE_OK, DDS_GuardCondition_delete(first_));
        EXPECT_EQ(DDS_RETCODE_OK, DDS_GuardCondition_delete(second_));
        FactoryTest::TearDown();
    }

    DDS_WaitSet *waitSet_ = nullptr;
    DDS_GuardCondition *first_ = nullptr;
    DDS_GuardCondition *second_ = nullptr;
    // Starts as an empty sequence that owns its memory, so a wait may grow it. Tests that need a
    // loaned or longer-lived list use a local sequence instead, which they must release
    // themselves.
    DDS_ConditionSeq active_ = DDS_SEQUENCE_INITIALIZER;
};

TEST_F(WaitSetTest, GuardSetFromAnotherThreadWakesTheWaiter)
{
    // The long timeout leaves a wide gap to the 10 second limit checked below: a missed wake-up
    // would last about 20 seconds and fail, while a slow machine still passes.
    const DDS_Duration_t timeout = seconds(20);
    // The guard is set once the waiter is blocked in the wait.
    std::thread setter([this] {
        // The count is read from the inner core wait set. Without this step the guard might be set
        // before the wait begins, and the test would only show that an already true trigger is
        // noticed. EXPECT is used so that the guard is set even if the polling gives up, which
        // still releases the waiter.
        EXPECT_TRUE(testsupport::waitUntil(
            [&] { return DAVEWaitSet_getWaiterCount(waitSet_->_presentation_waitset) == 1; }));
        EXPECT_EQ(DDS_RETCODE_OK, DDS_GuardCondition_set_trigger_value(second_, DDS_BOOLEAN_TRUE));
    });
    const Clock::time_point start = Clock::now();
    const DDS_ReturnCode_t result = DDS_WaitSet_wait(waitSet_, &active_, &timeout);
    const auto waited = Clock::now() - start;
    // The thread is joined before any ASSERT, since ASSERT returns from the test and destroying a
    // joinable std::thread terminates the process. That is why the wait's result is kept in a
    // variable first.
    setter.join();
    EXPECT_EQ(DDS_RETCODE_OK, result);
    // Woken by the trigger, not by the timeout.
    EXPECT_LT(waited, std::chrono::seconds(10));
    ASSERT_EQ(1, DDS_ConditionSeq_get_length(&active_));
    EXPECT_EQ(asCondition(second_), DDS_ConditionSeq_get(&active_, 0));
}

TEST_F(WaitSetTest, ZeroTimeoutWithNothingTriggeredTimesOutWithAnEmptySequence)
{
    // The sequence begins with length 1 and room for 4, so a length of 0 afterwards shows that a
    // timed-out wait clears old contents rather than leaving them.
    ASSERT_TRUE(DDS_ConditionSeq_ensure_length(&active_, 1, 4));
    const DDS_Duration_t zero = DDS_DURATION_ZERO;
    EXPECT_EQ(DDS_RETCODE_TIMEOUT, DDS_WaitSet_wait(waitSet_, &active_, &zero));
    EXPECT_EQ(0, DDS_ConditionSeq_get_length(&active_));
    // A short finite timeout too.
    const DDS_Duration_t shortWait = milliseconds(20);
    EXPECT_EQ(DDS_RETCODE_TIMEOUT, DDS_WaitSet_wait(waitSet_, &active_, &shortWait));
    EXPECT_EQ(0, DDS_ConditionSeq_get_length(&active_));
}

TEST_F(WaitSetTest, BadArgumentsAreRefused)
{
    LogCapture log;
    const DDS_Duration_t negative = {-1, 0};
    const DDS_Duration_t zero = DDS_DURATION_ZERO;
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_WaitSet_wait(waitSet_, &active_, &negative));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_WaitSet_wait(waitSet_, &active_, nullptr));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_WaitSet_wait(waitSet_, nullptr, &zero));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_WaitSet_wait(nullptr, &active_, &zero));
    // The two lines come from the negative and the null timeout. The other two waits pass a valid
    // zero timeout and are refused for a different argument.
    EXPECT_EQ(2u, log.count("Bad parameter: timeout"));
    EXPECT_TRUE(log.contains("Bad parameter: active_conditions"));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_WaitSet_attach_condition(waitSet_, nullptr));
    EXPECT_TRUE(log.contains("Bad parameter: cond"));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_WaitSet_get_conditions(waitSet_, nullptr));
    EXPECT_TRUE(log.contains("Bad parameter: attached_conditions"));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_WaitSet_delete(nullptr));
}

TEST_F(WaitSetTest, OwnedSequenceGrowsToExactlyTheTriggeredConditions)
{
    ASSERT_EQ(DDS_RETCODE_OK, DDS_GuardCondition_set_trigger_value(first_, DDS_BOOLEAN_TRUE));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_GuardCondition_set_trigger_value(second_, DDS_BOOLEAN_TRUE));
    const DDS_Duration_t timeout = seconds(5);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_WaitSet_wait(waitSet_, &active_, &timeout));
    // The sequence started with no room, so a maximum of 2 shows that it was grown to the number
    // of triggered guards and no further.
    EXPECT_EQ(2, DDS_ConditionSeq_get_maximum(&active_));
    ASSERT_EQ(2, DDS_ConditionSeq_get_length(&active_));
    EXPECT_EQ(asCondition(first_), DDS_ConditionSeq_get(&active_, 0));
    EXPECT_EQ(asCondition(second_), DDS_ConditionSeq_get(&active_, 1));
    // Untriggering one leaves the other.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_GuardCondition_set_trigger_value(first_, DDS_BOOLEAN_FALSE));
    // A wait does not reset a guard's trigger. second_ is still true from before, so this wait
    // succeeds without a new event, and the reused sequence shrinks from 2 entries to 1.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_WaitSet_wait(waitSet_, &active_, &timeout));
    ASSERT_EQ(1, DDS_ConditionSeq_get_length(&active_));
    EXPECT_EQ(asCondition(second_), DDS_ConditionSeq_get(&active_, 0));
}

TEST_F(WaitSetTest, LoanedSequenceTooShortKeepsWhatFits)
{
    ASSERT_EQ(DDS_RETCODE_OK, DDS_GuardCondition_set_trigger_value(first_, DDS_BOOLEAN_TRUE));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_GuardCondition_set_trigger_value(second_, DDS_BOOLEAN_TRUE));
    DDS_ConditionPtr buffer[1] = {nullptr};
    DDS_ConditionSeq loaned = DDS_SEQUENCE_INITIALIZER;
    // The loan has length 0 and maximum 1 over a stack array. A wait cannot grow borrowed memory,
    // so with two guards triggered there is room for first_ only, and the call reports the
    // shortage while still delivering that entry.
    ASSERT_TRUE(DDS_ConditionSeq_loan_contiguous(&loaned, buffer, 0, 1));
    const DDS_Duration_t timeout = seconds(5);
    {
        conditiontest::WarningsShown warnings;
        LogCapture log;
        EXPECT_EQ(DDS_RETCODE_OUT_OF_RESOURCES, DDS_WaitSet_wait(waitSet_, &loaned, &timeout));
        EXPECT_TRUE(log.contains("sequence out of space"));
    }
    ASSERT_EQ(1, DDS_ConditionSeq_get_length(&loaned));
    EXPECT_EQ(asCondition(first_), buffer[0]);
    // The loan is returned while the array is still in scope, so the sequence never refers to a
    // dead buffer.
    EXPECT_TRUE(DDS_ConditionSeq_unloan(&loaned));
    // The wait phase was ended: the wait set can still be deleted in TearDown.
}

TEST_F(WaitSetTest, GetConditionsListsEveryAttachedCondition)
{
    // Only one guard is triggered, yet both must be listed: the query reports attachment, not
    // trigger state.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_GuardCondition_set_trigger_value(second_, DDS_BOOLEAN_TRUE));
    DDS_ConditionSeq attached = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_WaitSet_get_conditions(waitSet_, &attached));
    ASSERT_EQ(2, DDS_ConditionSeq_get_length(&attached));
    EXPECT_EQ(asCondition(first_), DDS_ConditionSeq_get(&attached, 0));
    EXPECT_EQ(asCondition(second_), DDS_ConditionSeq_get(&attached, 1));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_WaitSet_detach_condition(waitSet_, asCondition(first_)));
    // A second detach finds no attachment left and is refused, unlike a second attach, which is
    // accepted below.
    EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, DDS_WaitSet_detach_condition(waitSet_, asCondition(first_)));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_WaitSet_get_conditions(waitSet_, &attached));
    ASSERT_EQ(1, DDS_ConditionSeq_get_length(&attached));
    EXPECT_EQ(asCondition(second_), DDS_ConditionSeq_get(&attached, 0));
    // Attaching twice keeps one attachment.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_WaitSet_attach_condition(waitSet_, asCondition(second_)));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_WaitSet_get_conditions(waitSet_, &attached));
    EXPECT_EQ(1, DDS_ConditionSeq_get_length(&attached));
    // TearDown finalizes only active_, so this local sequence has to release its own memory.
    EXPECT_TRUE(DDS_ConditionSeq_finalize(&attached));
}

TEST_F(WaitSetTest, PropertyDefaultsAndValidation)
{
    // The starting values differ from the expected defaults in both fields, so the checks pass
    // only if the call really wrote them.
    DDS_WaitSetProperty_t property = {0, DDS_DURATION_ZERO};
    ASSERT_EQ(DDS_RETCODE_OK, DDS_WaitSet_get_property(waitSet_, &property));
    EXPECT_EQ(1, property.max_event_count);
    EXPECT_EQ(0, DDS_Duration_compare(&property.max_event_delay, &DDS_DURATION_INFINITE));

    LogCapture log;
    const DDS_WaitSetProperty_t zeroCount = {0, DDS_DURATION_INFINITE};
    EXPECT_EQ(nullptr, DDS_WaitSet_new_ex(&zeroCount));
    EXPECT_TRUE(log.contains("Bad parameter: property.max_event_count"));
    EXPECT_EQ(nullptr, DDS_WaitSet_new_ex(nullptr));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_WaitSet_set_property(waitSet_, &zeroCount));
    // Reading the property back shows that the refused call left the earlier count of 1 in place.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_WaitSet_get_property(waitSet_, &property));
    EXPECT_EQ(1, property.max_event_count);

    const DDS_WaitSetProperty_t batched = {3, milliseconds(250)};
    ASSERT_EQ(DDS_RETCODE_OK, DDS_WaitSet_set_property(waitSet_, &batched));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_WaitSet_get_property(waitSet_, &property));
    EXPECT_EQ(3, property.max_event_count);
    EXPECT_EQ(0, property.max_event_delay.sec);
    // The delay travels as an NTP time: within a nanosecond of what was set.
    EXPECT_NEAR(250000000.0, static_cast<double>(property.max_event_delay.nanosec), 1.0);
}

// Two events are gathered before a waiter wakes; with a single event the delay releases it.
TEST_F(WaitSetTest, WakeUpOptionsGatherEvents)
{
    const DDS_WaitSetProperty_t batched = {2, milliseconds(100)};
    ASSERT_EQ(DDS_RETCODE_OK, DDS_WaitSet_set_property(waitSet_, &batched));
    const DDS_Duration_t timeout = seconds(20);

    std::thread both([this] {
        EXPECT_EQ(DDS_RETCODE_OK, DDS_GuardCondition_set_trigger_value(first_, DDS_BOOLEAN_TRUE));
        EXPECT_EQ(DDS_RETCODE_OK, DDS_GuardCondition_set_trigger_value(second_, DDS_BOOLEAN_TRUE));
    });
    ASSERT_EQ(DDS_RETCODE_OK, DDS_WaitSet_wait(waitSet_, &active_, &timeout));
    both.join();
    // Normally both guards are reported, but if the second is set more than 100 ms after the
    // first, the delay may release the waiter with one. Hence at least 1 rather than exactly 2.
    EXPECT_GE(DDS_ConditionSeq_get_length(&active_), 1);

    // Guards keep their trigger, so both are reset, or the next wait would return at once. This is
    // done after the join, when the first thread can no longer set them again.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_GuardCondition_set_trigger_value(first_, DDS_BOOLEAN_FALSE));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_GuardCondition_set_trigger_value(second_, DDS_BOOLEAN_FALSE));
    std::thread one([this] {
        EXPECT_EQ(DDS_RETCODE_OK, DDS_GuardCondition_set_trigger_value(first_, DDS_BOOLEAN_TRUE));
    });
    const Clock::time_point start = Clock::now();
    ASSERT_EQ(DDS_RETCODE_OK, DDS_WaitSet_wait(waitSet_, &active_, &timeout));
    one.join();
    // Only one of the two requested events arrives, so the 100 ms delay has to end the wait.
    // Staying under 10 seconds rules out the 20 second timeout.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
    ASSERT_EQ(1, DDS_ConditionSeq_get_length(&active_));
    EXPECT_EQ(asCondition(first_), DDS_ConditionSeq_get(&active_, 0));
}

TEST_F(WaitSetTest, MaskedConditionNeitherWakesNorIsReported)
{
    // FALSE switches the condition off within this wait set while it stays attached; TRUE, used
    // below, switches it on again.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_WaitSet_mask_condition(waitSet_, asCondition(first_), DDS_BOOLEAN_FALSE));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_GuardCondition_set_trigger_value(first_, DDS_BOOLEAN_TRUE));
    const DDS_Duration_t zero = DDS_DURATION_ZERO;
    EXPECT_EQ(DDS_RETCODE_TIMEOUT, DDS_WaitSet_wait(waitSet_, &active_, &zero));
    // A waiter blocked behind the mask is woken by unmasking.
    std::thread unmask([this] {
        EXPECT_TRUE(testsupport::waitUntil(
            [&] { return DAVEWaitSet_getWaiterCount(waitSet_->_presentation_waitset) == 1; }));
        // The guard's trigger is not touched here. It has been true since before the first wait,
        // and unmasking alone must make it count.
        EXPECT_EQ(DDS_RETCODE_OK, DDS_WaitSet_mask_condition(waitSet_, asCondition(first_), DDS_BOOLEAN_TRUE));
    });
    const DDS_Duration_t timeout = seconds(20);
    EXPECT_EQ(DDS_RETCODE_OK, DDS_WaitSet_wait(waitSet_, &active_, &timeout));
    unmask.join();
    ASSERT_EQ(1, DDS_ConditionSeq_get_length(&active_));
    EXPECT_EQ(asCondition(first_), DDS_ConditionSeq_get(&active_, 0));
}

TEST_F(WaitSetTest, WaitAloneLeavesTheWaitPhaseToTheCaller)
{
    ASSERT_EQ(DDS_RETCODE_OK, DDS_GuardCondition_set_trigger_value(second_, DDS_BOOLEAN_TRUE));
    const DDS_Duration_t zero = DDS_DURATION_ZERO;
    // Unlike DDS_WaitSet_wait, this call returns with the wait phase still open, and the caller
    // has to close it with DDS_WaitSet_end_waitI.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_WaitSet_waitI(waitSet_, &active_, &zero));
    EXPECT_EQ(1, DDS_WaitSet_start_conditions_iteratorI(waitSet_, DDS_BOOLEAN_TRUE));
    // With TRUE the iteration passes over the untriggered first_, yields second_, and then gives
    // null to mark the end.
    EXPECT_EQ(asCondition(second_), DDS_WaitSet_get_next_conditionI(waitSet_, DDS_BOOLEAN_TRUE));
    EXPECT_EQ(nullptr, DDS_WaitSet_get_next_conditionI(waitSet_, DDS_BOOLEAN_TRUE));
    DDS_WaitSet_end_conditions_iteratorI(waitSet_);
    {
        // The open wait phase keeps the wait set from being deleted.
        LogCapture log;
        EXPECT_EQ(DDS_RETCODE_ERROR, DDS_WaitSet_delete(waitSet_));
    }
    // Closing the phase is what lets TearDown delete the wait set that was refused deletion just
    // above.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_WaitSet_end_waitI(waitSet_));
}

// Deleting a wait set on which a thread waits is refused and the record stays usable.
TEST_F(WaitSetTest, DeletionWhileAThreadWaitsKeepsTheWaitSet)
{
    std::atomic<bool> returned {false};
    std::thread waiter([this, &returned] {
        // The waiter fills its own sequence, so active_ is not shared between the two threads.
        DDS_ConditionSeq seq = DDS_SEQUENCE_INITIALIZER;
        const DDS_Duration_t timeout = seconds(20);
        EXPECT_EQ(DDS_RETCODE_OK, DDS_WaitSet_wait(waitSet_, &seq, &timeout));
        EXPECT_TRUE(DDS_ConditionSeq_finalize(&seq));
        returned = true;
    });
    // Wait (bounded) until the waiter is inside the wait: deletion is refused from then on.
    testsupport::waitUntil([&] { return DAVEWaitSet_getWaiterCount(waitSet_->_presentation_waitset) != 0; }, std::chrono::seconds(20));
    ASSERT_EQ(1, DAVEWaitSet_getWaiterCount(waitSet_->_presentation_waitset));
    DDS_ReturnCode_t deleted = DDS_RETCODE_OK;
    {
        conditiontest::WarningsShown warnings;
        LogCapture log;
        deleted = DDS_WaitSet_delete(waitSet_);
        EXPECT_TRUE(log.contains("WaitSet delete"));
    }
    EXPECT_EQ(DDS_RETCODE_ERROR, deleted);
    // The refused deletion must not have woken the waiter either. The trigger set next then
    // reaches it through the same wait set, which proves that the wait set still works.
    EXPECT_FALSE(returned.load());
    ASSERT_EQ(DDS_RETCODE_OK, DDS_GuardCondition_set_trigger_value(first_, DDS_BOOLEAN_TRUE));
    waiter.join();
    EXPECT_TRUE(returned.load());
}

TEST_F(WaitSetTest, StatusConditionOfACoreEntityWakesTheWaiter)
{
    ZIZOExclusiveArea *ea = DDS_DomainParticipantFactory_create_EA(factory_, 20, "SUBSCRIBER_EA");
    ASSERT_NE(nullptr, ea);
    DAVEEntity *entity = DAVEEntity_new(ea, worker_);
    ASSERT_NE(nullptr, entity);
    DAVEStatusCondition *status = DAVEEntity_getStatusCondition(entity);
    DDS_GuardCondition *marker = first_;  // any record serves as the user object here
    // A wait reports this user object in place of the core condition, so the marker is what the
    // sequence must contain at the end.
    DAVEStatusCondition_setUserObject(status, marker);
    ASSERT_EQ(DAVE_RETCODE_OK,
              DAVEStatusCondition_set_enabled_statuses(status, DAVE_STATUS_DATA_AVAILABLE, 0, worker_));
    // A separate wait set is used so that the fixture's guards are not attached to it and only the
    // status condition can end the wait.
    DDS_WaitSet *waitSet = DDS_WaitSet_new();
    ASSERT_NE(nullptr, waitSet);
    DAVEWaitSet *core = waitSet->_presentation_waitset;
    // The status condition is a core object, so it is attached to the core wait set directly. The
    // wait through the outer wait set still sees it.
    ASSERT_EQ(DAVE_RETCODE_OK, DAVEWaitSet_attach_condition(core, DAVEStatusCondition_asCondition(status), worker_));

    // A change the condition does not enable leaves it untriggered.
    ASSERT_EQ(DAVE_RETCODE_OK, DAVEEntity_setStatusChanges(entity, DAVE_STATUS_SAMPLE_LOST, worker_));
    const DDS_Duration_t zero = DDS_DURATION_ZERO;
    EXPECT_EQ(DDS_RETCODE_TIMEOUT, DDS_WaitSet_wait(waitSet, &active_, &zero));

    std::thread raiser([entity] {
        // The raising thread obtains its own worker rather than borrowing worker_, which the test
        // thread goes on using.
        ZIZOWorker *worker = DDS_DomainParticipantGlobals_get_worker_per_threadI(
                DDS_DomainParticipantGlobals_get_instanceI());
        // Both statuses are raised together; the one enabled bit is enough to trigger the
        // condition.
        EXPECT_EQ(DAVE_RETCODE_OK,
                  DAVEEntity_setStatusChanges(entity, DAVE_STATUS_DATA_AVAILABLE | DAVE_STATUS_SAMPLE_LOST, worker));
    });
    const DDS_Duration_t timeout = seconds(20);
    EXPECT_EQ(DDS_RETCODE_OK, DDS_WaitSet_wait(waitSet, &active_, &timeout));
    raiser.join();
    ASSERT_EQ(1, DDS_ConditionSeq_get_length(&active_));
    EXPECT_EQ(asCondition(marker), DDS_ConditionSeq_get(&active_, 0));

    // The entity cannot be deleted while its status condition is attached to a wait set. The order
    // is therefore wait set, then entity, and last the exclusive area the entity was created with.
    EXPECT_EQ(DAVE_RETCODE_PRECONDITION_NOT_MET, DAVEEntity_delete(entity, worker_));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_WaitSet_delete(waitSet));
    EXPECT_EQ(DAVE_RETCODE_OK, DAVEEntity_delete(entity, worker_));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_destroy_EA(factory_, ea));
}

// Storage provided by the caller.
TEST_F(WaitSetTest, InitializedStorageWaitsLikeANewWaitSet)
{
    // The size is known only at run time, so a byte vector supplies the memory. It must outlive
    // the wait set built inside it.
    std::vector<unsigned char> storage(static_cast<size_t>(DDS_WaitSet_sizeof()));
    auto *waitSet = reinterpret_cast<DDS_WaitSet *>(storage.data());
    ASSERT_EQ(DDS_RETCODE_OK, DDS_WaitSet_initialize(waitSet));
    // first_ is now attached to two wait sets at once, the fixture's and this one.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_WaitSet_attach_condition(waitSet, asCondition(first_)));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_GuardCondition_set_trigger_value(first_, DDS_BOOLEAN_TRUE));
    const DDS_Duration_t zero = DDS_DURATION_ZERO;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_WaitSet_wait(waitSet, &active_, &zero));
    EXPECT_EQ(1, DDS_ConditionSeq_get_length(&active_));
    // Finalizing is used instead of DDS_WaitSet_delete because the memory belongs to the vector.
    // It succeeds even though first_ is still attached.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_WaitSet_finalizeI(waitSet, DDS_BOOLEAN_TRUE));
}

}  // namespace
