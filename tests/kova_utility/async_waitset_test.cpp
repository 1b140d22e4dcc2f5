// The asynchronous wait set without its threads: the property record, creation and its refusals,
// requests run at once before start, attach/detach bookkeeping, completion tokens, the process
// globals and the pool threads' names.
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "async_waitset_fixture.h"
#include "kova_utility/dds_c_async_waitset_impl.h"
#include "osapi/osapi_heap.h"
#include "redevadi.h"
#include "test_support.h"

namespace {

using namespace awstest;

// ---- Property ----

TEST(AsyncWaitSetProperty, DefaultCopyAndEquality)
{
    Property a;
    // The default is checked against the constant and then member by member, so a change of the
    // constant itself also shows up here.
    EXPECT_TRUE(DDS_AsyncWaitSetProperty_is_equal(&a.value, &DDS_ASYNC_WAITSET_PROPERTY_DEFAULT));
    EXPECT_EQ(a.value.thread_pool_size, 1u);
    EXPECT_EQ(a.value.level, 1);
    EXPECT_EQ(a.value.thread_name_prefix, nullptr);

    // Starts from the same default as a, so the priority set next is the only difference between
    // the two records.
    Property b;
    // The thread settings take no part in the comparison.
    b.value.thread_settings.priority = 7;
    EXPECT_TRUE(DDS_AsyncWaitSetProperty_is_equal(&a.value, &b.value));

    // NULL and "" differ; two copies of one text are equal.
    b.value.thread_name_prefix = DDS_String_dup("");
    EXPECT_FALSE(DDS_AsyncWaitSetProperty_is_equal(&a.value, &b.value));
    a.value.thread_name_prefix = DDS_String_dup("pfx");
    // The record holds a plain pointer to its prefix, so the old text is freed before a new one is
    // stored; overwriting it would lose the block. The two "pfx" texts are separate copies, so the
    // equality below has to come from comparing characters, not addresses.
    DDS_String_free(b.value.thread_name_prefix);
    b.value.thread_name_prefix = DDS_String_dup("pfx");
    EXPECT_TRUE(DDS_AsyncWaitSetProperty_is_equal(&a.value, &b.value));

    // Every compared member makes a difference.
    struct Change {
        const char *what;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*apply)(DDS_AsyncWaitSetProperty_t *);
    };
    // Each row moves one member away from the value a holds, for example level from 1 to 2 and
    // thread_pool_size from 1 to 4. A member that joins the comparison needs a row here, or its
    // part in the result goes untested.
    const Change changes[] = {
            {"max_event_count", [](DDS_AsyncWaitSetProperty_t *p) { p->waitset_property.max_event_count = 3; }},
            {"wait_timeout", [](DDS_AsyncWaitSetProperty_t *p) { p->wait_timeout.nanosec = 5; }},
            {"level", [](DDS_AsyncWaitSetProperty_t *p) { p->level = 2; }},
            {"thread_pool_size", [](DDS_AsyncWaitSetProperty_t *p) { p->thread_pool_size = 4; }},
    };
    // A fresh copy is made for each row, so changes do not pile up. Equality is asserted before
    // the change, which leaves that one member as the only possible cause of the difference found
    // after it.
    for (const Change &change : changes) {
        Property c;
        ASSERT_NE(DDS_AsyncWaitSetProperty_t_copy(&c.value, &a.value), nullptr);
        EXPECT_TRUE(DDS_AsyncWaitSetProperty_is_equal(&a.value, &c.value)) << change.what;
        change.apply(&c.value);
        EXPECT_FALSE(DDS_AsyncWaitSetProperty_is_equal(&a.value, &c.value)) << change.what;
    }

    // Copying a NULL prefix over a prefix leaves NULL (the heap check of the suite finds a leak).
    Property d;
    ASSERT_NE(DDS_AsyncWaitSetProperty_t_copy(&a.value, &d.value), nullptr);
    EXPECT_EQ(a.value.thread_name_prefix, nullptr);

    // Capture starts only now, so the two texts looked for below must come from the calls with
    // NULL arguments. Finalizing NULL has no result to check; it only has to return.
    testsupport::LogCapture log;
    EXPECT_EQ(DDS_AsyncWaitSetProperty_t_copy(nullptr, &a.value), nullptr);
    EXPECT_EQ(DDS_AsyncWaitSetProperty_t_copy(&a.value, nullptr), nullptr);
    EXPECT_FALSE(DDS_AsyncWaitSetProperty_is_equal(nullptr, &a.value));
    EXPECT_FALSE(DDS_AsyncWaitSetProperty_is_equal(&a.value, nullptr));
    DDS_AsyncWaitSetProperty_t_finalize(nullptr);
    EXPECT_TRUE(log.contains("from"));
    EXPECT_TRUE(log.contains("other"));
}

// ---- Creation ----

TEST_F(AsyncWaitSetTest, CreationRefusesWhatCannotWork)
{
    // Each record departs from the default in one respect, so a refusal below can be tied to that
    // one value. The level is tried from both sides: 39 is too high and INT32_MIN too low, while 1
    // and 2 are accepted in other tests.
    Property zeroThreads(0);
    Property zeroEvents;
    zeroEvents.value.waitset_property.max_event_count = 0;
    Property levelTooHigh(1, 39);
    Property levelLowest(1, INT32_MIN);
    Property negativeTimeout;
    negativeTimeout.value.wait_timeout.sec = -1;
    Property good;
    // The pointer to this factory is not null, but only its middle member is set. Creation
    // therefore has to look inside the structure and not just at the pointer, which the NULL
    // factory case covers.
    const DDS_ThreadFactory incomplete = {nullptr, DDS_ThreadFactoryDefault_createThread, nullptr};
    testsupport::LogCapture log;
    // Each creation here must give NULL, so the test keeps no pointer and has nothing to delete. A
    // creation that succeeded would also leave its wait set behind.
    EXPECT_EQ(DDS_AsyncWaitSet_new(nullptr), nullptr);
    EXPECT_EQ(DDS_AsyncWaitSet_new_with_listener(nullptr, nullptr), nullptr);
    EXPECT_EQ(DDS_AsyncWaitSet_new(&zeroThreads.value), nullptr);
    EXPECT_TRUE(log.contains("thread_pool_size"));
    EXPECT_EQ(DDS_AsyncWaitSet_new(&zeroEvents.value), nullptr);
    // Requests run inside the wait set's areas and enter the conditions' areas above them.
    EXPECT_EQ(DDS_AsyncWaitSet_new(&levelTooHigh.value), nullptr);
    EXPECT_EQ(DDS_AsyncWaitSet_new(&levelLowest.value), nullptr);
    EXPECT_TRUE(log.contains("property.level"));
    EXPECT_EQ(DDS_AsyncWaitSet_new(&negativeTimeout.value), nullptr);
    EXPECT_EQ(DDS_AsyncWaitSet_new_with_thread_factory(&good.value, nullptr, nullptr), nullptr);
    EXPECT_EQ(DDS_AsyncWaitSet_new_with_thread_factory(&good.value, nullptr, &incomplete), nullptr);
    EXPECT_TRUE(log.contains("thread_factory"));
    // Deleting NULL is reported as an error, unlike free(), which accepts it silently.
    EXPECT_EQ(DDS_AsyncWaitSet_delete(nullptr), DDS_RETCODE_BAD_PARAMETER);
}

TEST_F(AsyncWaitSetTest, PropertyIsCopiedAndAreasAreNamedFromThePrefix)
{
    // Three threads and level 2 differ from the default of 1 and 1, so a property that was not
    // taken over would fail the comparison below. The prefix has ten characters, two more than the
    // area names keep.
    Property property(3, 2);
    property.value.thread_name_prefix = DDS_String_dup("abcdefghij");
    DDS_AsyncWaitSet *aws = DDS_AsyncWaitSet_new(&property.value);
    ASSERT_NE(aws, nullptr);
    Property copy;
    ASSERT_EQ(DDS_AsyncWaitSet_get_property(aws, &copy.value), DDS_RETCODE_OK);
    // The comparison goes by the text of the prefix, so all ten characters must come back from the
    // wait set. Only the names built from it are shortened: "abcdefghij" becomes "abcdefgh" in
    // front of the suffix.
    EXPECT_TRUE(DDS_AsyncWaitSetProperty_is_equal(&copy.value, &property.value));
    EXPECT_STREQ(aws->critical_section_ea_name, "abcdefgh_AWS_CRITICAL_SECTION_EA");
    EXPECT_STREQ(aws->synchronizer_ea_name, "abcdefgh_AWS_SYNCHRONIZER_EA");
    EXPECT_EQ(DDS_AsyncWaitSet_delete(aws), DDS_RETCODE_OK);

    Property unnamed;
    aws = DDS_AsyncWaitSet_new(&unnamed.value);
    ASSERT_NE(aws, nullptr);
    EXPECT_STREQ(aws->critical_section_ea_name, "UNKNOWN_AWS_CRITICAL_SECTION_EA");
    EXPECT_EQ(aws->synchronizer_ea, nullptr);   // single-thread mode has no leadership
    EXPECT_EQ(DDS_AsyncWaitSet_delete(aws), DDS_RETCODE_OK);
}

TEST(AsyncWaitSetThreadName, PrefixIsCutToEightCharacters)
{
    struct Row {
        const char *prefix;
        DDS_Long index;
        const char *expected;
    };
    const Row rows[] = {
            {nullptr, 0, "rCo#####AWs0"},
            {"", 12, "rCo#####AWs12"},
            {"short", 3, "shortAWs3"},
            {"abcdefghij", 3, "abcdefghAWs3"},
    };
    for (const Row &row : rows) {
        // Room for 16 characters and the terminator. A prefix cut to 8 plus the 3 of "AWs" leaves
        // 5 places for the index, so "rCo#####AWs12" takes 13 of the 16.
        char name[17] = {};
        EXPECT_TRUE(DDS_AsyncWaitSet_create_thread_name(name, row.prefix, row.index));
        // The NULL prefix is printed as a word, so a failure of the first row can be told from one
        // of the empty prefix.
        EXPECT_STREQ(name, row.expected) << (row.prefix != nullptr ? row.prefix : "NULL");
        EXPECT_LE(std::strlen(name), 16u);
    }
}

// ---- Requests before start ----

struct Visits {
    // Both vectors grow by one entry per run, so equal positions describe the same run. They have
    // no lock, which is enough only because the requests of these tests run one after the other in
    // the calling thread.
    std::vector<DDS_UnsignedLong> counts;
    std::vector<std::thread::id> threads;
};

// The outcome of the request travels through the task's result, apart from the handler's own
// return value, which is OK on each run. Runs 1 and 2 set NOT_ENABLED and run 3 replaces it with
// OK, so a caller sees OK only if the result is taken after the third run. The 3 is tied to the
// pool size of the test that uses this handler.
DDS_ReturnCode_t recordVisit(void *data, DDS_AWSTaskInfo *task)
{
    auto *visits = static_cast<Visits *>(data);
    visits->counts.push_back(DDS_AWSTaskInfo_get_visit_count(task));
    visits->threads.push_back(std::this_thread::get_id());
    DDS_AWSTaskInfo_set_result(task, DDS_AWSTaskInfo_get_visit_count(task) == 3 ? DDS_RETCODE_OK
                                                                               : DDS_RETCODE_NOT_ENABLED);
    return DDS_RETCODE_OK;
}

TEST_F(AsyncWaitSetTest, RequestBeforeStartRunsOncePerPoolThreadInTheCaller)
{
    // The pool size must stay 3, because recordVisit sets OK at visit count 3 and the expected
    // counts end there.
    Property property(3);
    DDS_AsyncWaitSet *aws = DDS_AsyncWaitSet_new(&property.value);
    ASSERT_NE(aws, nullptr);
    Visits visits;
    const DDS_AsyncWaitSetTask task = {&visits, recordVisit};
    // An explicit token keeps submission and waiting apart, so the runs can be examined before
    // anything waits for them.
    DDS_AsyncWaitSetCompletionToken *token = DDS_AsyncWaitSet_create_completion_token(aws);
    ASSERT_NE(token, nullptr);
    ASSERT_EQ(DDS_AsyncWaitSet_submit_task(aws, &task, nullptr, token), DDS_RETCODE_OK);
    // Nothing has waited on the token yet, so finding the three counts here shows that the runs
    // took place inside the submit call.
    EXPECT_EQ(visits.counts, (std::vector<DDS_UnsignedLong> {1, 2, 3}));
    for (const auto &id : visits.threads) {
        EXPECT_EQ(id, std::this_thread::get_id());
    }
    // Notified at the last run: the wait returns what the last run set.
    EXPECT_EQ(DDS_AsyncWaitSetCompletionToken_wait(token, &DDS_DURATION_ZERO), DDS_RETCODE_OK);

    // The blocking form returns the outcome the handler left.
    Visits second;
    // Wraps recordVisit and then overwrites its result. On the third run recordVisit sets OK and
    // the next line turns it back into NOT_ENABLED, so the request ends as failed although the
    // handler itself returns OK.
    const DDS_AsyncWaitSetTask failing = {&second, [](void *data, DDS_AWSTaskInfo *info) {
                                              recordVisit(data, info);
                                              DDS_AWSTaskInfo_set_result(info, DDS_RETCODE_NOT_ENABLED);
                                              return DDS_RETCODE_OK;
                                          }};
    testsupport::LogCapture log;
    EXPECT_EQ(DDS_AsyncWaitSet_submit_task(aws, &failing, nullptr, DDS_ASYNC_WAITSET_COMPLETION_TOKEN_USE_IMPLICIT_AND_WAIT),
              DDS_RETCODE_NOT_ENABLED);
    // A bad result on an early run does not cut the request short: the remaining pool threads'
    // runs still follow.
    EXPECT_EQ(second.counts.size(), 3u);
    // The lent token went back even though the request failed: deletion is not blocked by it.
    EXPECT_EQ(DDS_AsyncWaitSet_delete_completion_token(aws, token), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_AsyncWaitSet_delete(aws), DDS_RETCODE_OK);
}

// Plain counters without a lock. The tests read them right after each call, on a wait set that is
// not started and so runs its requests in the caller.
struct AttachLog {
    int attached = 0;
    int detached = 0;
};

// The listener carries only the address of the log, so the log must outlive the wait set: deletion
// still calls on_condition_detached for what is attached. Callbacks not set here stay null through
// the empty initializer.
DDS_AsyncWaitSetListener countingListener(AttachLog *log)
{
    DDS_AsyncWaitSetListener listener = {};
    listener.listener_data = log;
    listener.on_condition_attached = [](void *data, DDS_Condition *) { ++static_cast<AttachLog *>(data)->attached; };
    listener.on_condition_detached = [](void *data, DDS_Condition *) { ++static_cast<AttachLog *>(data)->detached; };
    return listener;
}

TEST_F(AsyncWaitSetTest, AttachAndDetachAreIdempotentAndListTheUserConditionsOnly)
{
    Property property(2);
    AttachLog counts;
    const DDS_AsyncWaitSetListener listener = countingListener(&counts);
    DDS_AsyncWaitSet *aws = DDS_AsyncWaitSet_new_with_listener(&property.value, &listener);
    ASSERT_NE(aws, nullptr);
    Guard a(DDS_GuardCondition_new());
    Guard b(DDS_GuardCondition_new());

    DDS_ConditionSeq listed = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_AsyncWaitSet_get_conditions(aws, &listed), DDS_RETCODE_OK);
    // Read before the first attach, so a condition that the wait set holds for its own use would
    // show up as an extra entry.
    EXPECT_EQ(DDS_ConditionSeq_get_length(&listed), 0);

    EXPECT_EQ(DDS_AsyncWaitSet_attach_condition(aws, asCondition(a.get())), DDS_RETCODE_OK);
    // The second attach of the same condition succeeds but adds nothing. Three calls for two
    // conditions therefore give two callbacks and two entries.
    EXPECT_EQ(DDS_AsyncWaitSet_attach_condition(aws, asCondition(a.get())), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_AsyncWaitSet_attach_condition(aws, asCondition(b.get())), DDS_RETCODE_OK);
    EXPECT_EQ(counts.attached, 2);
    // The same sequence is filled again, so its length has to go from 0 to 2. It is finalized
    // once, at the end of the test.
    ASSERT_EQ(DDS_AsyncWaitSet_get_conditions(aws, &listed), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_ConditionSeq_get_length(&listed), 2);
    EXPECT_EQ(aws->condition_infos.size(), 2u);
    EXPECT_EQ(aws->condition_infos[0]->condition, asCondition(a.get()));   // attach order

    // An attached condition cannot be deleted under the wait set: refused, not freed.
    testsupport::LogCapture log;
    // Since the deletion is refused, the guard still owns a valid condition, which the detach
    // calls below go on using.
    EXPECT_EQ(DDS_GuardCondition_delete(a.get()), DDS_RETCODE_ERROR);

    EXPECT_EQ(DDS_AsyncWaitSet_detach_condition(aws, asCondition(a.get())), DDS_RETCODE_OK);
    // A condition that is not attached can be detached with success and without a callback, so the
    // count stays at 1.
    EXPECT_EQ(DDS_AsyncWaitSet_detach_condition(aws, asCondition(a.get())), DDS_RETCODE_OK);
    EXPECT_EQ(counts.detached, 1);

    // Deletion detaches what is left, with the callback.
    EXPECT_EQ(DDS_AsyncWaitSet_delete(aws), DDS_RETCODE_OK);
    EXPECT_EQ(counts.detached, 2);
    DDS_ConditionSeq_finalize(&listed);
}

TEST_F(AsyncWaitSetTest, ComparisonThatIsAlwaysNegativePutsNewConditionsFirst)
{
    Property property;
    DDS_AsyncWaitSet *aws = DDS_AsyncWaitSet_newI(DDS_DomainParticipantFactory_get_instance(), &property.value,
                                                  nullptr, &DDS_THREAD_FACTORY_USE_DEFAULT,
                                                  [](void *, void *, void *) { return -1; }, nullptr);
    ASSERT_NE(aws, nullptr);
    Guard a(DDS_GuardCondition_new());
    Guard b(DDS_GuardCondition_new());
    ASSERT_EQ(DDS_AsyncWaitSet_attach_condition(aws, asCondition(a.get())), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_AsyncWaitSet_attach_condition(aws, asCondition(b.get())), DDS_RETCODE_OK);
    ASSERT_EQ(aws->condition_infos.size(), 2u);
    EXPECT_EQ(aws->condition_infos[0]->condition, asCondition(b.get()));
    EXPECT_EQ(DDS_AsyncWaitSet_delete(aws), DDS_RETCODE_OK);
}

TEST_F(AsyncWaitSetTest, OperationsThatNeedArgumentsOrAStartedWaitSet)
{
    Property property;
    DDS_AsyncWaitSet *aws = DDS_AsyncWaitSet_new(&property.value);
    ASSERT_NE(aws, nullptr);
    Guard guard(DDS_GuardCondition_new());
    DDS_Condition *condition = asCondition(guard.get());
    DDS_AsyncWaitSetCompletionToken *wait = DDS_ASYNC_WAITSET_COMPLETION_TOKEN_USE_IMPLICIT_AND_WAIT;
    DDS_ConditionSeq listed = DDS_SEQUENCE_INITIALIZER;
    // Must exist before the table below: the calls are made while the rows are built, and their
    // messages would otherwise be missed.
    testsupport::LogCapture log;
    struct Row {
        const char *what;
        DDS_ReturnCode_t got;
        DDS_ReturnCode_t expected;
    };
    // The rows are not independent. The calls run from top to bottom on one wait set while the
    // array is initialized, and the loop afterwards only compares stored codes. A row that changed
    // the state of the wait set, such as one that started it, would alter what the rows after it
    // return.
    const Row rows[] = {
            {"attach NULL self", DDS_AsyncWaitSet_attach_condition(nullptr, condition), DDS_RETCODE_BAD_PARAMETER},
            {"attach NULL condition", DDS_AsyncWaitSet_attach_condition(aws, nullptr), DDS_RETCODE_BAD_PARAMETER},
            {"attach NULL token", DDS_AsyncWaitSet_attach_condition_with_completion_token(aws, condition, nullptr),
             DDS_RETCODE_BAD_PARAMETER},
            {"detach NULL token", DDS_AsyncWaitSet_detach_condition_with_completion_token(aws, condition, nullptr),
             DDS_RETCODE_BAD_PARAMETER},
            {"suspend not started", DDS_AsyncWaitSet_suspend_with_completion_token(aws, wait),
             DDS_RETCODE_PRECONDITION_NOT_MET},
            {"resume not started", DDS_AsyncWaitSet_resume_with_completion_token(aws, wait),
             DDS_RETCODE_PRECONDITION_NOT_MET},
            {"suspend NULL token", DDS_AsyncWaitSet_suspend_with_completion_token(aws, nullptr),
             DDS_RETCODE_BAD_PARAMETER},
            {"stop IGNORE", DDS_AsyncWaitSet_stop_with_completion_token(aws, DDS_ASYNC_WAITSET_COMPLETION_TOKEN_IGNORE),
             DDS_RETCODE_BAD_PARAMETER},
            {"stop not started", DDS_AsyncWaitSet_stop(aws), DDS_RETCODE_OK},
            {"start NULL", DDS_AsyncWaitSet_start(nullptr), DDS_RETCODE_BAD_PARAMETER},
            {"unlock from an application thread", DDS_AsyncWaitSet_unlock_condition(aws, condition),
             DDS_RETCODE_PRECONDITION_NOT_MET},
            {"unlock NULL condition", DDS_AsyncWaitSet_unlock_condition(aws, nullptr), DDS_RETCODE_BAD_PARAMETER},
            {"get_conditions NULL", DDS_AsyncWaitSet_get_conditions(aws, nullptr), DDS_RETCODE_BAD_PARAMETER},
            {"get_property NULL", DDS_AsyncWaitSet_get_property(aws, nullptr), DDS_RETCODE_BAD_PARAMETER},
            {"submit NULL task", DDS_AsyncWaitSet_submit_task(aws, nullptr, nullptr, wait), DDS_RETCODE_BAD_PARAMETER},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(row.got, row.expected) << row.what;
    }
    EXPECT_TRUE(log.contains("NIL is not allowed for stop"));
    EXPECT_TRUE(log.contains("a condition can be unlocked only from a dispatching thread"));
    // Stopping a wait set that is not started returned OK above, and none of the refused calls may
    // have started it on the way.
    EXPECT_FALSE(DDS_AsyncWaitSet_is_started(aws));
    EXPECT_EQ(DDS_AsyncWaitSet_delete(aws), DDS_RETCODE_OK);
    DDS_ConditionSeq_finalize(&listed);
}

// ---- Completion tokens ----

TEST_F(AsyncWaitSetTest, TokenStatesAndTheirRefusals)
{
    Property property;
    DDS_AsyncWaitSet *aws = DDS_AsyncWaitSet_new(&property.value);
    // A second wait set built from the same property, so the later refusal of the token can only
    // depend on which wait set lent it.
    DDS_AsyncWaitSet *other = DDS_AsyncWaitSet_new(&property.value);
    ASSERT_NE(aws, nullptr);
    ASSERT_NE(other, nullptr);
    DDS_AsyncWaitSetCompletionToken *token = DDS_AsyncWaitSet_create_completion_token(aws);
    ASSERT_NE(token, nullptr);
    const DDS_Duration_t zero = DDS_DURATION_ZERO;
    testsupport::LogCapture log;

    // Nothing submitted: nothing to wait for; twice in a row as well.
    EXPECT_EQ(DDS_AsyncWaitSetCompletionToken_wait(token, &zero), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_AsyncWaitSetCompletionToken_wait(token, &zero), DDS_RETCODE_OK);
    // Sentinels are accepted everywhere a token is, and never deleted.
    EXPECT_EQ(DDS_AsyncWaitSetCompletionToken_wait(DDS_ASYNC_WAITSET_COMPLETION_TOKEN_USE_IMPLICIT_AND_WAIT, &zero),
              DDS_RETCODE_OK);
    EXPECT_EQ(DDS_AsyncWaitSetCompletionToken_wait(DDS_ASYNC_WAITSET_COMPLETION_TOKEN_IGNORE, &zero), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_AsyncWaitSet_delete_completion_token(aws, DDS_ASYNC_WAITSET_COMPLETION_TOKEN_IGNORE), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_AsyncWaitSet_delete_completion_token(aws, DDS_ASYNC_WAITSET_COMPLETION_TOKEN_USE_IMPLICIT_AND_WAIT),
              DDS_RETCODE_OK);
    EXPECT_EQ(DDS_AsyncWaitSetCompletionToken_wait(nullptr, &zero), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_AsyncWaitSetCompletionToken_wait(token, nullptr), DDS_RETCODE_BAD_PARAMETER);

    // Executed but not collected: another submission is refused until a wait collects it.
    Guard guard(DDS_GuardCondition_new());
    ASSERT_EQ(DDS_AsyncWaitSet_attach_condition_with_completion_token(aws, asCondition(guard.get()), token),
              DDS_RETCODE_OK);
    // Emptied so that the text looked for must come from the detach that follows.
    log.clear();
    EXPECT_EQ(DDS_AsyncWaitSet_detach_condition_with_completion_token(aws, asCondition(guard.get()), token),
              DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_TRUE(log.contains("invalid completion token state"));
    // Collecting the outcome of the attach makes the token usable again, so the same detach that
    // was just refused is now accepted. The cycle is submit, wait, submit.
    EXPECT_EQ(DDS_AsyncWaitSetCompletionToken_wait(token, &zero), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_AsyncWaitSet_detach_condition_with_completion_token(aws, asCondition(guard.get()), token),
              DDS_RETCODE_OK);
    // Leaves the token with nothing to collect. The refusals by the other wait set below then come
    // from ownership and not from an uncollected request.
    EXPECT_EQ(DDS_AsyncWaitSetCompletionToken_wait(token, &zero), DDS_RETCODE_OK);

    // A token works only with the wait set that lent it.
    log.clear();
    // The return code is the same as for an uncollected token, so only the logged text tells the
    // two refusals apart.
    EXPECT_EQ(DDS_AsyncWaitSet_attach_condition_with_completion_token(other, asCondition(guard.get()), token),
              DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_TRUE(log.contains("completion token does not belong to this AWS"));
    EXPECT_EQ(DDS_AsyncWaitSet_delete_completion_token(other, token), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_TRUE(log.contains("the specified completion token was not loaned from this AsyncWaitSet"));

    // A wait set with a token out cannot be deleted, and keeps working.
    EXPECT_EQ(DDS_AsyncWaitSet_delete(aws), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_TRUE(log.contains("There are alive completion tokens"));
    // The attach works after the refused deletion, so that deletion must have stopped before
    // taking anything apart. It also leaves the guard attached until the wait set is deleted at
    // the end.
    EXPECT_EQ(DDS_AsyncWaitSet_attach_condition(aws, asCondition(guard.get())), DDS_RETCODE_OK);

    // Once deleted, the pointer is refused rather than used.
    EXPECT_EQ(DDS_AsyncWaitSet_delete_completion_token(aws, token), DDS_RETCODE_OK);
    log.clear();
    // A token that was deleted is treated like a NULL one, with BAD_PARAMETER, whereas a live
    // token of another wait set gives PRECONDITION_NOT_MET.
    EXPECT_EQ(DDS_AsyncWaitSetCompletionToken_wait(token, &zero), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_AsyncWaitSet_delete_completion_token(aws, token), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_AsyncWaitSet_attach_condition_with_completion_token(aws, asCondition(guard.get()), token),
              DDS_RETCODE_BAD_PARAMETER);
    // The token is refused before the start takes effect, as the check of is_started on the next
    // line shows.
    EXPECT_EQ(DDS_AsyncWaitSet_start_with_completion_token(aws, token), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_FALSE(DDS_AsyncWaitSet_is_started(aws));
    EXPECT_TRUE(log.contains("not a live completion token"));
    // The same call was refused while the token was out. With the token given back it succeeds,
    // even though the guard is still attached.
    EXPECT_EQ(DDS_AsyncWaitSet_delete(aws), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_AsyncWaitSet_delete(other), DDS_RETCODE_OK);
}

TEST_F(AsyncWaitSetTest, BlockingCallsReuseOneLentToken)
{
    Property property;
    DDS_AsyncWaitSet *aws = DDS_AsyncWaitSet_new(&property.value);
    ASSERT_NE(aws, nullptr);
    Guard guard(DDS_GuardCondition_new());
    // Five rounds make ten blocking calls, each needing a token. If each call made its own, the
    // free list would end with ten entries; one entry shows that the first was handed out again
    // each time.
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(DDS_AsyncWaitSet_attach_condition(aws, asCondition(guard.get())), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_AsyncWaitSet_detach_condition(aws, asCondition(guard.get())), DDS_RETCODE_OK);
    }
    EXPECT_EQ(aws->free_tokens.size(), 1u);
    // The count covers tokens that are out at the moment, not those lying in the free list, so it
    // is back at zero between blocking calls.
    EXPECT_EQ(aws->loaned_token_count, 0);
    EXPECT_EQ(DDS_AsyncWaitSet_delete(aws), DDS_RETCODE_OK);
}

TEST_F(AsyncWaitSetTest, StatisticsOfAWaitSetThatIsNotStarted)
{
    Property property(4);
    DDS_AsyncWaitSet *aws = DDS_AsyncWaitSet_new(&property.value);
    ASSERT_NE(aws, nullptr);
    DDS_AsyncWaitSetThreadPoolStats stats;
    DDS_AsyncWaitSetThreadPoolStats_initialize(&stats);
    ASSERT_EQ(DDS_AsyncWaitSet_get_thread_pool_stats(aws, &stats), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_AsyncWaitSetThreadCpuInfoSeq_get_length(&stats.thread_cpu_info), 0);
    // No thread is running, so the length is 0, yet room for the full pool of 4 is already there.
    EXPECT_EQ(DDS_AsyncWaitSetThreadCpuInfoSeq_get_maximum(&stats.thread_cpu_info), 4);
    DDS_AsyncWaitSetThreadPoolStats_finalize(&stats);
    // The result-less form fills the same and only logs what it refuses.
    DDS_AsyncWaitSetThreadPoolStats_initialize(&stats);
    DDS_AsyncWaitSet_get_thread_pool_statsI(aws, &stats);
    EXPECT_EQ(DDS_AsyncWaitSetThreadCpuInfoSeq_get_maximum(&stats.thread_cpu_info), 4);
    {
        // The inner scope limits the capture to the two calls with NULL arguments. The form under
        // test returns nothing, so the log is the only sign of a refusal.
        testsupport::LogCapture log;
        DDS_AsyncWaitSet_get_thread_pool_statsI(nullptr, &stats);
        EXPECT_TRUE(log.contains("self"));
        DDS_AsyncWaitSet_get_thread_pool_statsI(aws, nullptr);
        EXPECT_TRUE(log.contains("pool_stats"));
    }
    DDS_AsyncWaitSetThreadPoolStats_finalize(&stats);
    EXPECT_EQ(DDS_AsyncWaitSet_delete(aws), DDS_RETCODE_OK);
}

// ---- Process globals ----

TEST_F(AsyncWaitSetTest, GlobalsAreMadeOnceAndReleasedOnce)
{
    DDS_AsyncWaitSetGlobals *globals = DDS_AsyncWaitSetGlobals_get_instance();
    ASSERT_NE(globals, nullptr);
    EXPECT_TRUE(DDS_AsyncWaitSetGlobals_is_initialized());
    // A second creation returns the first instance, whatever factory it names.
    EXPECT_EQ(DDS_AsyncWaitSetGlobals_create_instance(nullptr), globals);
    // An application thread is no pool thread.
    EXPECT_EQ(DDS_AsyncWaitSetGlobals_getThreadSpecific(globals), nullptr);
    // Unregistering a thread that was not registered is no error.
    EXPECT_EQ(DDS_AsyncWaitSetGlobals_unregisterThread(globals), DDS_RETCODE_OK);

    // Kept while a wait set uses it.
    Property property;
    DDS_AsyncWaitSet *aws = DDS_AsyncWaitSet_new(&property.value);
    ASSERT_NE(aws, nullptr);
    // The call reports OK although the instance stays, so the return code does not tell whether
    // anything was released; is_initialized does.
    EXPECT_EQ(DDS_AsyncWaitSetGlobals_finalize_instance(), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_AsyncWaitSetGlobals_is_initialized());
    // Kept without the factory that was going away; the next factory's creation adopts it.
    EXPECT_EQ(globals->participant_factory, nullptr);
    // Returns the kept instance and fills in the factory it had lost, without making a second one.
    EXPECT_EQ(DDS_AsyncWaitSetGlobals_create_instance(DDS_DomainParticipantFactory_get_instance()), globals);
    EXPECT_EQ(globals->participant_factory, DDS_DomainParticipantFactory_get_instance());
    // The wait set has to be gone before the next finalize, which would otherwise keep the globals
    // once more.
    EXPECT_EQ(DDS_AsyncWaitSet_delete(aws), DDS_RETCODE_OK);

    EXPECT_EQ(DDS_AsyncWaitSetGlobals_finalize_instance(), DDS_RETCODE_OK);
    EXPECT_FALSE(DDS_AsyncWaitSetGlobals_is_initialized());
    // With no instance left, finalizing is still OK, so a repeated release does no harm.
    EXPECT_EQ(DDS_AsyncWaitSetGlobals_finalize_instance(), DDS_RETCODE_OK);
    // Made again for the factory, as its creation would.
    ASSERT_NE(DDS_AsyncWaitSetGlobals_create_instance(DDS_DomainParticipantFactory_get_instance()), nullptr);
    // The pointer taken at the start of the test belongs to the released instance, so the code
    // from here on asks for the current one. The test ends with the process globals in place
    // again.
    ASSERT_NE(DDS_AsyncWaitSetGlobals_get_instance(), nullptr);
    // Releasing them gave back this thread's worker too; the next use makes one again.
    EXPECT_NE(DDS_AsyncWaitSetGlobals_getWorker(DDS_AsyncWaitSetGlobals_get_instance()), nullptr);
}


// Every allocation of creation, and of a blocking attach and detach before start, may fail:
// the call then reports it (NULL or an error code) and leaves nothing behind (the fixture counts
// the heap's blocks).
TEST_F(AsyncWaitSetTest, AllocationFailuresAreReportedAndLeaveNothingBehind)
{
    // Two threads rather than one, so creation also takes the path that makes the synchronizer
    // area, which a pool of one leaves out.
    Property property(2);
    testsupport::LogCapture log;
    int refused = 0;
    // Each round lets skip allocations through and fails the next one: 0 fails the first, 1 the
    // second, and so on. Once skip exceeds what creation allocates, no failure is hit and creation
    // succeeds.
    for (unsigned int skip = 0; skip < 80; ++skip) {
        VOXOsapiHeap_injectFailures(skip, 1);
        DDS_AsyncWaitSet *aws = DDS_AsyncWaitSet_new(&property.value);
        // Switched off before anything else runs, or a failure not yet used up could strike the
        // deletion or a later round.
        VOXOsapiHeap_injectFailures(0, 0);
        refused += aws == nullptr ? 1 : 0;
        if (aws != nullptr) {
            EXPECT_EQ(DDS_AsyncWaitSet_delete(aws), DDS_RETCODE_OK) << skip;
        }
    }
    // Guards against a sweep that tests nothing, for instance if the injected failures did not
    // reach creation. It is a lower bound, so the exact number of allocations may change freely.
    EXPECT_GT(refused, 5);
    // Made with injection off, so the failures of the second sweep fall on the attach alone.
    DDS_AsyncWaitSet *aws = DDS_AsyncWaitSet_new(&property.value);
    ASSERT_NE(aws, nullptr);
    Guard guard(DDS_GuardCondition_new());
    for (unsigned int skip = 0; skip < 20; ++skip) {
        VOXOsapiHeap_injectFailures(skip, 1);
        const DDS_ReturnCode_t attached = DDS_AsyncWaitSet_attach_condition(aws, asCondition(guard.get()));
        VOXOsapiHeap_injectFailures(0, 0);
        // The list must agree with the returned code: one entry after success and none after a
        // failure, so a half-finished attach would be noticed.
        EXPECT_EQ(aws->condition_infos.size(), attached == DDS_RETCODE_OK ? 1u : 0u) << skip;
        // Runs after a failed attach as well, where it succeeds because detaching an absent
        // condition is no error. Each round therefore begins with an empty list.
        EXPECT_EQ(DDS_AsyncWaitSet_detach_condition(aws, asCondition(guard.get())), DDS_RETCODE_OK) << skip;
        EXPECT_EQ(aws->condition_infos.size(), 0u) << skip;
    }
    // A blocking attach borrows a token; this shows that the rounds that failed gave theirs back
    // too.
    EXPECT_EQ(aws->loaned_token_count, 0);
    EXPECT_EQ(DDS_AsyncWaitSet_delete(aws), DDS_RETCODE_OK);
}


// The dispatch cursor names the entry the next scan starts at; attaching before it or detaching
// it keeps it on the same (or the following) condition.
TEST_F(AsyncWaitSetTest, DispatchCursorFollowsAttachAndDetach)
{
    // The wait set is not started, so no pool thread scans the list and the test may set the
    // cursor by hand.
    Property property;
    DDS_AsyncWaitSet *aws = DDS_AsyncWaitSet_new(&property.value);
    ASSERT_NE(aws, nullptr);
    Guard a(DDS_GuardCondition_new());
    Guard b(DDS_GuardCondition_new());
    Guard c(DDS_GuardCondition_new());
    // The list becomes a, b, c at indexes 0, 1 and 2, which the cursor positions below rely on.
    for (DDS_GuardCondition *guard : {a.get(), b.get(), c.get()}) {
        ASSERT_EQ(DDS_AsyncWaitSet_attach_condition(aws, asCondition(guard)), DDS_RETCODE_OK);
    }
    aws->dispatch_cursor = 1;   // the next scan starts at b
    // Taking b out of a, b, c with the cursor at 1 leaves a, c. The cursor stays at 1 and so names
    // c, the condition after the one removed.
    ASSERT_EQ(DDS_AsyncWaitSet_detach_condition(aws, asCondition(b.get())), DDS_RETCODE_OK);
    EXPECT_EQ(aws->condition_infos[aws->dispatch_cursor]->condition, asCondition(c.get()));
    // Now an entry before the cursor goes: a, c becomes c alone, and the cursor has to drop from 1
    // to 0. Left at 1 it would point past the end of the list.
    ASSERT_EQ(DDS_AsyncWaitSet_detach_condition(aws, asCondition(a.get())), DDS_RETCODE_OK);
    EXPECT_EQ(aws->condition_infos[aws->dispatch_cursor]->condition, asCondition(c.get()));
    // Detaching the last entry under the cursor wraps it to the head.
    ASSERT_EQ(DDS_AsyncWaitSet_attach_condition(aws, asCondition(a.get())), DDS_RETCODE_OK);
    aws->dispatch_cursor = 1;   // a, at the tail
    // The list is c, a and the cursor is on a. Removing a leaves one entry, so index 1 no longer
    // exists and the scan starts again at 0.
    ASSERT_EQ(DDS_AsyncWaitSet_detach_condition(aws, asCondition(a.get())), DDS_RETCODE_OK);
    EXPECT_EQ(aws->dispatch_cursor, 0u);

    // The walk for request handlers sees the conditions in handler order.
    ASSERT_EQ(DDS_AsyncWaitSet_attach_condition(aws, asCondition(b.get())), DDS_RETCODE_OK);
    // Begins the walk, which get_next then advances by one entry per call; NULL marks its end. The
    // list is c, b at this point, because b was attached again after c.
    DDS_AsyncWaitSet_start_condition_iteratorI(aws);
    EXPECT_EQ(DDS_AsyncWaitSet_get_next_conditionI(aws), asCondition(c.get()));
    EXPECT_EQ(DDS_AsyncWaitSet_get_next_conditionI(aws), asCondition(b.get()));
    EXPECT_EQ(DDS_AsyncWaitSet_get_next_conditionI(aws), nullptr);
    EXPECT_TRUE(DDS_AsyncWaitSet_isHandlerAttached(aws, asCondition(b.get())));
    EXPECT_FALSE(DDS_AsyncWaitSet_isHandlerAttached(aws, asCondition(a.get())));
    EXPECT_EQ(DDS_AsyncWaitSet_delete(aws), DDS_RETCODE_OK);
}

}  // namespace

// An application thread that calls the wait set's operations gets a worker of the globals' own
// registry; when the thread ends the registry's destructor gives it back.
TEST_F(AsyncWaitSetTest, AnApplicationThreadsWorkerIsGivenBackWhenItEnds)
{
    DDS_AsyncWaitSetGlobals *globals = DDS_AsyncWaitSetGlobals_get_instance();
    ASSERT_NE(globals, nullptr);
    // Taken before the blocks are counted, so that a worker made for this thread by this very call
    // does not disturb the comparison.
    ZIZOWorker *mine = DDS_AsyncWaitSetGlobals_getWorker(globals);
    const std::size_t before = VOXOsapiHeap_getLiveBlockCount(0);
    // Both pointers are written by the other thread and read only after join, which orders the
    // accesses without a lock.
    ZIZOWorker *seen = nullptr;
    ZIZOWorker *again = nullptr;
    std::thread user([&] {
        seen = DDS_AsyncWaitSetGlobals_getWorker(globals);
        // Asks for another worker under a different name in the same thread; the registry returns
        // the one already made, so the name has no effect on which worker comes back.
        again = DDS_AsyncWaitSetGlobals_createWorker(globals, "other");
    });
    // The thread has to be over before the blocks are counted, since its worker is given back only
    // as it ends.
    user.join();
    EXPECT_NE(seen, nullptr);
    // Only the addresses are compared, as the other thread's worker is already gone. Both workers
    // existed at the same time, so they cannot share an address.
    EXPECT_NE(seen, mine);
    EXPECT_EQ(again, seen);  // one worker per thread in the registry
    // The count is back to its earlier value, so the worker and whatever was allocated with it in
    // that thread have been released.
    EXPECT_EQ(VOXOsapiHeap_getLiveBlockCount(0), before);
    DDS_AsyncWaitSetGlobals_workerTssDestructor(nullptr);  // nothing to give back
}
