// The process globals behind entities and conditions: reference counting, and the legality of
// operations inside listener callbacks as the globals decide it.
#include "condition_fixture.h"

namespace {

using conditiontest::FactoryTest;
using testsupport::LogCapture;

// Adds nothing to the base fixture; it only gives these tests their own suite name. The factory_
// and worker_ members used below are inherited.
class GlobalsTest : public FactoryTest {};

TEST_F(GlobalsTest, EachHolderAddsOneReference)
{
    DDS_DomainParticipantGlobals *globals = DDS_DomainParticipantGlobals_get_instanceI();
    // Read at run time instead of assumed, because other holders may exist beside the factory.
    // With a start of 1, the two initializations below give 3 and the two finalizations bring the
    // count back to 1.
    const DDS_Long before = globals->refCount;
    ASSERT_GE(before, 1);  // the factory holds one
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantGlobals_initializeI(globals, DDS_BOOLEAN_TRUE));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantGlobals_initializeI(globals, DDS_BOOLEAN_TRUE));
    EXPECT_EQ(before + 2, globals->refCount);
    // Returns 0 although it only drops one reference; one of the two added above is still left, so
    // the globals stay initialized.
    EXPECT_EQ(0, DDS_DomainParticipantGlobals_finalizeI(globals, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE));
    EXPECT_TRUE(DDS_DomainParticipantGlobals_is_initializedI(globals));
    EXPECT_EQ(0, DDS_DomainParticipantGlobals_finalizeI(globals, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE));
    EXPECT_EQ(before, globals->refCount);
    // A null globals pointer is accepted with 0. That it released nothing shows below, where the
    // wait set is counted from the same starting value.
    EXPECT_EQ(0, DDS_DomainParticipantGlobals_finalizeI(nullptr, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE));

    // A wait set holds one reference from creation to deletion.
    DDS_WaitSet *waitSet = DDS_WaitSet_new();
    ASSERT_NE(nullptr, waitSet);
    EXPECT_EQ(before + 1, globals->refCount);
    EXPECT_EQ(DDS_RETCODE_OK, DDS_WaitSet_delete(waitSet));
    EXPECT_EQ(before, globals->refCount);
}

// The last reference tears everything down; the next holder builds it again.
TEST(GlobalsLifecycle, LastReleaseTearsDownAndTheNextHolderRebuilds)
{
    // The pointer is taken before the factory goes and is read again after the teardown, when the
    // count may be 0.
    DDS_DomainParticipantGlobals *globals = DDS_DomainParticipantGlobals_get_instanceI();
    // This is a plain TEST because the fixture's factory would hold a reference of its own.
    // Finalizing the instance gives up the factory's reference.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_finalize_instance());
    // If something else in the process still holds a reference, nothing is torn down and the
    // checks in this block would not apply; the rebuilding half below runs either way.
    if (globals->refCount == 0) {
        EXPECT_FALSE(DDS_DomainParticipantGlobals_is_initializedI(globals));
        EXPECT_EQ(nullptr, DDS_DomainParticipantGlobals_get_worker_factoryI());
        LogCapture log;
        EXPECT_EQ(nullptr, DDS_DomainParticipantGlobals_initializeWorkerFactoryI(globals, nullptr, nullptr));
        EXPECT_TRUE(log.contains("Potential library mismatch."));
    }
    // A guard condition is a holder like a wait set, so creating one must initialize the globals
    // even when the count was 0.
    DDS_GuardCondition *guard = DDS_GuardCondition_new();
    ASSERT_NE(nullptr, guard);
    EXPECT_TRUE(DDS_DomainParticipantGlobals_is_initializedI(globals));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_GuardCondition_set_trigger_value(guard, DDS_BOOLEAN_TRUE));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_GuardCondition_delete(guard));
}

// Inside a callback whose entity's area has level 20.
TEST_F(GlobalsTest, LegalityInsideACallback)
{
    DDS_DomainParticipantGlobals *globals = DDS_DomainParticipantGlobals_get_instanceI();
    ZIZOExclusiveArea *callbackArea = DDS_DomainParticipantFactory_create_EA(factory_, 20, "SUBSCRIBER_EA");
    ZIZOExclusiveArea *level10 = DDS_DomainParticipantFactory_create_EA(factory_, 10, "DP_TABLE_EA");
    ZIZOExclusiveArea *other20 = DDS_DomainParticipantFactory_create_EA(factory_, 20, "SUBSCRIBER_EA");
    ZIZOExclusiveArea *level30 = DDS_DomainParticipantFactory_create_EA(factory_, 30, "PUBLISHER_EA");
    ASSERT_TRUE(callbackArea && level10 && other20 && level30);
    // The address of a local variable serves as a distinct non-null identity, so no real entity
    // has to be created.
    auto *entity = reinterpret_cast<DDS_EntityImpl *>(&callbackArea);  // only compared, never read

    // The starting point: with no callback marked on this worker, even the lowest area may be
    // entered. The same call is repeated after the mark is cleared.
    EXPECT_TRUE(DDS_DomainParticipantGlobals_is_operation_legalI(globals, level10, nullptr, worker_, DDS_BOOLEAN_TRUE));
    // The mark is set for worker_, and the checks in the loop pass that same worker. It has to be
    // cleared before the final legality check.
    ASSERT_TRUE(DDS_DomainParticipantGlobals_set_callback_infoI(globals, entity, callbackArea, 1, DDS_BOOLEAN_FALSE,
                                                                worker_));
    // One attempted operation: the area it would enter, the entity it would delete or null, the
    // expected answer, and the text expected in the log, null where no text is checked.
    struct Case {
        ZIZOExclusiveArea *area;
        DDS_EntityImpl *deleted;
        bool legal;
        const char *message;
    };
    // The callback holds level 20. Level 30 is higher and may be entered, and so may the
    // callback's own area; a different area of level 20 and one of level 10 may not. An operation
    // without an area is refused. The last row uses the area that row two allows, so its refusal
    // comes from the deleted entity alone.
    const Case cases[] = {
            {level30, nullptr, true, nullptr},
            {callbackArea, nullptr, true, nullptr},
            {other20, nullptr, false, "Cannot enter EA from level 20 to level 20"},
            {level10, nullptr, false, "Cannot enter EA from level 20 to level 10"},
            {nullptr, nullptr, false, "This operation is illegal in callback"},
            {callbackArea, entity, false, "Cannot delete entity within the entity's callback"},
    };
    for (const Case &c : cases) {
        {
            // Each check gets its own capture in its own block, so a line logged by one form
            // cannot be counted for the next.
            LogCapture log;
            EXPECT_EQ(c.legal, DDS_DomainParticipantGlobals_is_operation_legalI(globals, c.area, c.deleted, worker_,
                                                                                DDS_BOOLEAN_TRUE) != 0);
            if (c.message != nullptr) {
                EXPECT_TRUE(log.contains(c.message)) << c.message;
            }
        }
        // The silent check gives the same answer without a line.
        {
            LogCapture quiet;
            EXPECT_EQ(c.legal, DDS_DomainParticipantGlobals_is_operation_legalI(globals, c.area, c.deleted, worker_,
                                                                                DDS_BOOLEAN_FALSE) != 0);
            EXPECT_EQ(0u, quiet.count()) << quiet.joined();
        }
        // The operations' one-step form: the thread's worker and the same answer, with its line.
        if (c.deleted == nullptr) {
            LogCapture log;
            // Starts as the opposite of the expected answer, so a call that left the flag
            // untouched would fail the test.
            DDS_Boolean legal = c.legal ? DDS_BOOLEAN_FALSE : DDS_BOOLEAN_TRUE;
            // The worker is returned for refused operations too; legality travels only through the
            // flag. The call has no parameter for a deleted entity, which is why the deletion row
            // is left out here.
            EXPECT_EQ(worker_, DDS_DomainParticipantGlobals_get_legal_workerI(c.area, &legal));
            EXPECT_EQ(c.legal, legal != 0);
            if (c.message != nullptr) {
                EXPECT_TRUE(log.contains(c.message)) << c.message;
            }
        }
    }
    ASSERT_TRUE(DDS_DomainParticipantGlobals_clear_callback_infoI(globals, worker_));
    EXPECT_TRUE(DDS_DomainParticipantGlobals_is_operation_legalI(globals, level10, nullptr, worker_, DDS_BOOLEAN_TRUE));
    for (ZIZOExclusiveArea *area : {callbackArea, level10, other20, level30}) {
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_destroy_EA(factory_, area));
    }
}

// A callback marked with enter_callbackI ends with leave_callbackI on the record it returned, as
// set and clear end one: nested callbacks keep the outer mark until the outer one ends, a callback
// that allows no operation refuses a nested mark (the record still returned, and leaving it ends
// the restriction as a clear does), and leaving without a record is refused with a line.
TEST_F(GlobalsTest, EnteredCallbackEndsOnTheRecordItReturned)
{
    DDS_DomainParticipantGlobals *globals = DDS_DomainParticipantGlobals_get_instanceI();
    ZIZOExclusiveArea *outerArea = DDS_DomainParticipantFactory_create_EA(factory_, 20, "SUBSCRIBER_EA");
    ZIZOExclusiveArea *innerArea = DDS_DomainParticipantFactory_create_EA(factory_, 30, "PUBLISHER_EA");
    ZIZOExclusiveArea *level10 = DDS_DomainParticipantFactory_create_EA(factory_, 10, "DP_TABLE_EA");
    ASSERT_TRUE(outerArea && innerArea && level10);
    auto *outer = reinterpret_cast<DDS_EntityImpl *>(&outerArea);  // only compared, never read
    auto *inner = reinterpret_cast<DDS_EntityImpl *>(&innerArea);
    // Uses the silent form of the check, so probing adds no line to a log capture.
    auto legal = [&](ZIZOExclusiveArea *area) {
        return DDS_DomainParticipantGlobals_is_operation_legalI(globals, area, nullptr, worker_, DDS_BOOLEAN_FALSE) != 0;
    };

    DDS_CallbackInfo *info =
            DDS_DomainParticipantGlobals_enter_callbackI(globals, outer, outerArea, 1, DDS_BOOLEAN_FALSE, worker_);
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(outer, info->entity);
    // Level 10 lies below the callback's 20, so its refusal is the sign, here and below, that a
    // mark is still in force.
    EXPECT_FALSE(legal(level10));
    // The nested enter returns the same record as the outer one. Two enters now stand open on it
    // and need two leaves.
    EXPECT_EQ(info, DDS_DomainParticipantGlobals_enter_callbackI(globals, inner, innerArea, 2, DDS_BOOLEAN_FALSE,
                                                                 worker_));
    EXPECT_EQ(outer, info->entity) << "the outer callback's mark stays";
    EXPECT_TRUE(DDS_DomainParticipantGlobals_leave_callbackI(info));
    EXPECT_FALSE(legal(level10)) << "still inside the outer callback";
    EXPECT_TRUE(DDS_DomainParticipantGlobals_leave_callbackI(info));
    EXPECT_TRUE(legal(level10));
    EXPECT_EQ(nullptr, info->entity);

    // A callback that allows no operation: a nested mark is refused, the record still returned.
    ASSERT_EQ(info, DDS_DomainParticipantGlobals_enter_callbackI(globals, outer, outerArea, 1, DDS_BOOLEAN_TRUE,
                                                                 worker_));
    {
        LogCapture log;
        // The two calls report the same refusal differently: set answers false, while enter still
        // hands back the record so that its caller has something to leave.
        EXPECT_FALSE(DDS_DomainParticipantGlobals_set_callback_infoI(globals, inner, innerArea, 2, DDS_BOOLEAN_FALSE,
                                                                     worker_));
        EXPECT_EQ(info, DDS_DomainParticipantGlobals_enter_callbackI(globals, inner, innerArea, 2, DDS_BOOLEAN_FALSE,
                                                                     worker_));
        EXPECT_TRUE(log.contains("recursive callback detected"));
    }
    // Neither refused attempt was counted, so the depth is still that of the outer mark, and a
    // single leave lifts the restriction.
    EXPECT_EQ(1, info->depth);
    EXPECT_TRUE(DDS_DomainParticipantGlobals_leave_callbackI(info));
    EXPECT_TRUE(legal(level10));

    LogCapture log;
    EXPECT_FALSE(DDS_DomainParticipantGlobals_leave_callbackI(nullptr));
    EXPECT_EQ(1u, log.count());
    for (ZIZOExclusiveArea *area : {outerArea, innerArea, level10}) {
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_destroy_EA(factory_, area));
    }
}

TEST_F(GlobalsTest, WorkerOfAnotherFactoryIsNotBound)
{
    DDS_DomainParticipantGlobals *globals = DDS_DomainParticipantGlobals_get_instanceI();
    // A worker factory made apart from the globals, so its worker does not belong to the factory
    // that the globals use.
    ZIZOWorkerFactory *foreign = ZIZOWorkerFactory_newWithProperty(nullptr, "foreign");
    ZIZOWorker *stranger = ZIZOWorkerFactory_createWorker(foreign, "stranger");
    {
        conditiontest::WarningsShown warnings;
        LogCapture log;
        // The result is 0 here as in the accepted call below, so the refusal shows only in the log
        // line and in the binding, which still names worker_.
        EXPECT_EQ(0, DDS_DomainParticipantGlobals_set_worker_per_threadI(globals, stranger));
        EXPECT_TRUE(log.contains("Worker factory mismatch: worker='stranger'"));
    }
    EXPECT_EQ(worker_, DDS_DomainParticipantGlobals_get_worker_per_threadI(globals));
    EXPECT_EQ(0, DDS_DomainParticipantGlobals_set_worker_per_threadI(globals, worker_));
    ZIZOWorkerFactory_delete(foreign);
}

}  // namespace
