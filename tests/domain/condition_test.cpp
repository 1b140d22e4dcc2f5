// Guard and counting conditions, handlers and the condition sequence.
#include <atomic>
#include <thread>
#include <vector>

#include "condition_fixture.h"
#include "domain/dds_c_condition_impl.h"
#include "domain/dds_c_waitset_impl.h"

namespace {

using conditiontest::FactoryTest;
using testsupport::LogCapture;

// Tests here can use factory_ and worker_ directly. Heap blocks are counted from the end of SetUp,
// so each test deletes the conditions, wait sets and exclusive areas it creates before it returns.
class ConditionTest : public FactoryTest {};

// The C API gives guard and counting conditions their own pointer types, while triggers, handlers,
// wait sets and sequences work on DDS_Condition. The cast changes only the type, so later checks
// can compare its result with pointers the library hands back.
DDS_Condition *asCondition(DDS_GuardCondition *guard)
{
    return reinterpret_cast<DDS_Condition *>(guard);
}

DDS_Condition *asCondition(DDS_CountingCondition *counting)
{
    return reinterpret_cast<DDS_Condition *>(counting);
}

// A new guard starts untriggered, and the trigger moves both ways: setting it to false takes back
// an earlier true.
TEST_F(ConditionTest, GuardConditionFollowsItsTriggerValue)
{
    DDS_GuardCondition *guard = DDS_GuardCondition_new();
    ASSERT_NE(nullptr, guard);
    EXPECT_FALSE(DDS_Condition_get_trigger_value(asCondition(guard)));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_GuardCondition_set_trigger_value(guard, DDS_BOOLEAN_TRUE));
    EXPECT_TRUE(DDS_Condition_get_trigger_value(asCondition(guard)));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_GuardCondition_set_trigger_value(guard, DDS_BOOLEAN_FALSE));
    EXPECT_FALSE(DDS_Condition_get_trigger_value(asCondition(guard)));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_GuardCondition_delete(guard));
}

TEST_F(ConditionTest, NullArgumentsAreRefusedWithTheirMessages)
{
    // Holds the log output of the refused calls so that the message text can be checked.
    LogCapture log;
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_GuardCondition_delete(nullptr));
    EXPECT_TRUE(log.contains("Bad parameter: Guard Condition"));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_GuardCondition_set_trigger_value(nullptr, DDS_BOOLEAN_TRUE));
    EXPECT_FALSE(DDS_Condition_get_trigger_value(nullptr));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_Condition_set_handler(nullptr, nullptr));
    // The handler comes back by value, so a null condition yields a structure with both members
    // null. A live condition differs: its default callback is the no-op function, not null.
    const DDS_ConditionHandler handler = DDS_Condition_get_handler(nullptr);
    EXPECT_EQ(nullptr, handler.handler_data);
    EXPECT_EQ(nullptr, handler.on_condition_triggered);
    // Dispatch returns nothing to check; the test passes this step by coming back from the call.
    DDS_Condition_dispatch(nullptr);
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_CountingCondition_delete(nullptr));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_CountingCondition_increment(nullptr, 1));
}

// The core refuses to set the trigger when the caller already holds a higher exclusive area: the
// failure reaches the caller instead of a success.
TEST_F(ConditionTest, FailedTriggerChangeIsReported)
{
    DDS_GuardCondition *guard = DDS_GuardCondition_new();
    ASSERT_NE(nullptr, guard);
    ZIZOExclusiveArea *high = DDS_DomainParticipantFactory_create_EA(factory_, 60, "HIGH_EA");
    ASSERT_NE(nullptr, high);
    // The worker has to be inside the area while the trigger is set, since holding it is what
    // makes the call fail.
    ASSERT_TRUE(ZIZOWorker_enterExclusiveArea(worker_, nullptr, high));
    {
        LogCapture log;
        EXPECT_EQ(DDS_RETCODE_ERROR, DDS_GuardCondition_set_trigger_value(guard, DDS_BOOLEAN_TRUE));
    }
    // Left before the area is destroyed and before the guard is used again. The trigger must still
    // read false afterwards, which shows that the refused call changed nothing.
    ASSERT_TRUE(ZIZOWorker_leaveExclusiveArea(worker_, nullptr, high));
    EXPECT_FALSE(DDS_Condition_get_trigger_value(asCondition(guard)));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_destroy_EA(factory_, high));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_GuardCondition_delete(guard));
}

// A wait set holds on to its attached conditions, so deleting one gives DDS_RETCODE_ERROR and
// leaves it alive. Detaching it, or deleting the wait set, makes the deletion possible.
TEST_F(ConditionTest, AttachedConditionIsNotDeleted)
{
    DDS_GuardCondition *guard = DDS_GuardCondition_new();
    DDS_CountingCondition *counting = DDS_CountingCondition_new();
    DDS_WaitSet *waitSet = DDS_WaitSet_new();
    ASSERT_TRUE(guard != nullptr && counting != nullptr && waitSet != nullptr);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_WaitSet_attach_condition(waitSet, asCondition(guard)));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_WaitSet_attach_condition(waitSet, asCondition(counting)));
    {
        LogCapture log;
        EXPECT_EQ(DDS_RETCODE_ERROR, DDS_GuardCondition_delete(guard));
        EXPECT_EQ(DDS_RETCODE_ERROR, DDS_CountingCondition_delete(counting));
        EXPECT_TRUE(log.contains("DAVEGuardCondition"));
    }
    // Both are still whole and usable.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_GuardCondition_set_trigger_value(guard, DDS_BOOLEAN_TRUE));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_CountingCondition_increment(counting, 2));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_WaitSet_detach_condition(waitSet, asCondition(guard)));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_GuardCondition_delete(guard));
    // Deleting the wait set detaches what is left.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_WaitSet_delete(waitSet));
    // Has to come after the wait set is gone, because this condition was never detached
    // explicitly.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_CountingCondition_delete(counting));
}

TEST_F(ConditionTest, CountingConditionIsTriggeredWhileItsCountIsPositive)
{
    DDS_CountingCondition *counting = DDS_CountingCondition_new();
    ASSERT_NE(nullptr, counting);
    // One call and the state expected right after it: its return code, the count and the trigger.
    struct Step {
        bool increment;
        DDS_Long amount;
        DDS_ReturnCode_t result;
        DDS_Long count;
        bool triggered;
    };
    // The steps share one condition, so each count builds on the row before and the order matters.
    // Taking 5 from 3 stops at 0 and still returns OK, as does taking 1 from 0. Negative amounts
    // are refused and leave the count at 3. Adding 5 to 0x7fffffff keeps it there instead of
    // wrapping to a negative number.
    const Step steps[] = {
            {true, 0, DDS_RETCODE_OK, 0, false},
            {true, 3, DDS_RETCODE_OK, 3, true},
            {false, -1, DDS_RETCODE_BAD_PARAMETER, 3, true},
            {true, -1, DDS_RETCODE_BAD_PARAMETER, 3, true},
            {false, 5, DDS_RETCODE_OK, 0, false},
            {false, 1, DDS_RETCODE_OK, 0, false},
            {true, 1, DDS_RETCODE_OK, 1, true},
            {false, 1, DDS_RETCODE_OK, 0, false},
            {true, 0x7fffffff, DDS_RETCODE_OK, 0x7fffffff, true},
            {true, 5, DDS_RETCODE_OK, 0x7fffffff, true},
    };
    // Spans the whole loop, because the message counts below expect exactly one refused increment
    // and one refused decrement from the table.
    LogCapture log;
    for (const Step &step : steps) {
        SCOPED_TRACE(testing::Message() << (step.increment ? "increment " : "decrement ") << step.amount);
        const DDS_ReturnCode_t result = step.increment ? DDS_CountingCondition_increment(counting, step.amount)
                                                       : DDS_CountingCondition_decrement(counting, step.amount);
        EXPECT_EQ(step.result, result);
        EXPECT_EQ(step.count, DDS_CountingCondition_get_count(counting));
        EXPECT_EQ(step.triggered, DDS_Condition_get_trigger_value(asCondition(counting)) != 0);
    }
    // Each refusal names the operation that was called.
    EXPECT_EQ(1u, log.count("DDS_CountingCondition_decrement:ERROR: Bad parameter: count"));
    EXPECT_EQ(1u, log.count("DDS_CountingCondition_increment:ERROR: Bad parameter: count"));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_CountingCondition_delete(counting));
}

TEST_F(ConditionTest, CountingConditionStaysConsistentUnderConcurrentChanges)
{
    DDS_CountingCondition *counting = DDS_CountingCondition_new();
    ASSERT_NE(nullptr, counting);
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    // Worker threads only add to this counter; the main thread checks it after they have been
    // joined.
    std::atomic<int> failures {0};
    // Increments: odd threads also take one back and add it again (a decrement that can never
    // meet a zero count, since the thread itself just added one). Decrements: exactly as many as
    // were added, so none meets a zero count either.
    auto run = [&](bool increment) {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // The increment flag and t are captured by value, since t changes as the loop starts
            // further threads. The references stay valid because run joins every thread before it
            // returns.
            threads.emplace_back([&, increment, t] {
                for (int i = 0; i < kRounds; ++i) {
                    bool ok;
                    if (!increment) {
                        ok = DDS_CountingCondition_decrement(counting, 1) == DDS_RETCODE_OK;
                    } else if (t % 2 == 0) {
                        ok = DDS_CountingCondition_increment(counting, 1) == DDS_RETCODE_OK;
                    } else {
                        // Three changes with a net gain of one, so odd and even threads add the
                        // same total per round. The && stops at the first call that fails.
                        ok = DDS_CountingCondition_increment(counting, 1) == DDS_RETCODE_OK &&
                             DDS_CountingCondition_decrement(counting, 1) == DDS_RETCODE_OK &&
                             DDS_CountingCondition_increment(counting, 1) == DDS_RETCODE_OK;
                    }
                    if (!ok) {
                        failures.fetch_add(1);
                    }
                }
            });
        }
        for (std::thread &thread : threads) {
            thread.join();
        }
    };
    // All increments must finish before the decrements start. A decrement at zero returns OK
    // without lowering the count, so an overlap could lose decrements without adding to failures
    // and leave the final count above zero.
    run(true);
    EXPECT_EQ(0, failures.load());
    // Each of the 4 threads adds a net 2000, so the count must be 8000; a lost update would show
    // up here.
    EXPECT_EQ(kThreads * kRounds, DDS_CountingCondition_get_count(counting));
    EXPECT_TRUE(DDS_Condition_get_trigger_value(asCondition(counting)));
    run(false);
    EXPECT_EQ(0, failures.load());
    EXPECT_EQ(0, DDS_CountingCondition_get_count(counting));
    EXPECT_FALSE(DDS_Condition_get_trigger_value(asCondition(counting)));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_CountingCondition_delete(counting));
}

// Records how often the handler ran and which condition it was given last.
struct HandlerCalls {
    int count = 0;
    DDS_Condition *condition = nullptr;
};

// Receives the handler_data pointer from the installed handler, here the test's HandlerCalls,
// which must outlive any dispatch that uses it.
void countCall(void *data, DDS_Condition *condition)
{
    auto *calls = static_cast<HandlerCalls *>(data);
    ++calls->count;
    calls->condition = condition;
}

TEST_F(ConditionTest, DispatchCallsTheHandlerOnlyWhileTriggered)
{
    DDS_GuardCondition *guard = DDS_GuardCondition_new();
    ASSERT_NE(nullptr, guard);
    DDS_Condition *condition = asCondition(guard);

    DDS_ConditionHandler initial = DDS_Condition_get_handler(condition);
    EXPECT_EQ(nullptr, initial.handler_data);
    EXPECT_EQ(&DDS_NoOpConditionHandler_onConditionTriggered, initial.on_condition_triggered);

    HandlerCalls calls;
    const DDS_ConditionHandler handler = {&calls, countCall};
    ASSERT_EQ(DDS_RETCODE_OK, DDS_Condition_set_handler(condition, &handler));
    DDS_Condition_dispatch(condition);
    // The guard is still untriggered, so dispatch must leave the handler alone.
    EXPECT_EQ(0, calls.count);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_GuardCondition_set_trigger_value(guard, DDS_BOOLEAN_TRUE));
    DDS_Condition_dispatch(condition);
    EXPECT_EQ(1, calls.count);
    EXPECT_EQ(condition, calls.condition);

    // A null handler is accepted and restores the default, unlike a null condition, which is
    // refused.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_Condition_set_handler(condition, nullptr));
    const DDS_ConditionHandler reset = DDS_Condition_get_handler(condition);
    EXPECT_EQ(nullptr, reset.handler_data);
    EXPECT_EQ(&DDS_NoOpConditionHandler_onConditionTriggered, reset.on_condition_triggered);
    // The trigger is still true here, so an unchanged count shows that the old handler is really
    // gone.
    DDS_Condition_dispatch(condition);
    EXPECT_EQ(1, calls.count);
    EXPECT_EQ(DDS_RETCODE_OK, DDS_GuardCondition_delete(guard));
}

TEST_F(ConditionTest, ConditionSequenceCopiesPointersOnly)
{
    DDS_GuardCondition *first = DDS_GuardCondition_new();
    DDS_GuardCondition *second = DDS_GuardCondition_new();
    ASSERT_TRUE(first != nullptr && second != nullptr);
    DDS_ConditionSeq source = DDS_SEQUENCE_INITIALIZER;
    DDS_ConditionSeq copy = DDS_SEQUENCE_INITIALIZER;
    // Gives the source a length of 2 and room for 2, so that both elements exist before they are
    // written by reference.
    ASSERT_TRUE(DDS_ConditionSeq_ensure_length(&source, 2, 2));
    *DDS_ConditionSeq_get_reference(&source, 0) = asCondition(first);
    *DDS_ConditionSeq_get_reference(&source, 1) = asCondition(second);
    ASSERT_NE(nullptr, DDS_ConditionSeq_copy(&copy, &source));
    EXPECT_EQ(asCondition(first), DDS_ConditionSeq_get(&copy, 0));
    EXPECT_EQ(asCondition(second), DDS_ConditionSeq_get(&copy, 1));
    // Each sequence is finalized on its own; the copy goes first and the source must still
    // finalize successfully.
    EXPECT_TRUE(DDS_ConditionSeq_finalize(&copy));
    EXPECT_TRUE(DDS_ConditionSeq_finalize(&source));
    // The conditions outlive the sequences.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_GuardCondition_set_trigger_value(first, DDS_BOOLEAN_TRUE));
    // The sequences held only pointers, so the test still has to delete both conditions itself.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_GuardCondition_delete(first));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_GuardCondition_delete(second));
}

}  // namespace
