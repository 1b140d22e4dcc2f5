// Read and query conditions in a wait set, take with a condition, and the reader's data-available
// listener, on a reader an engine writer publishes to over loopback.
#include <atomic>
#include <cstring>
#include <chrono>
#include <thread>

#include "subscription/dds_c_subscription_impl.h"
#include "subscription_fixture.h"
#include "test_support.h"

namespace {

using subtest::Shape;
using subtest::ShapeSeq;
using subtest::SubscriptionTest;

// A condition's masks read back as given, in the application's terms: an ANY constant (0xffff,
// DDS_ANY_STREAM too) stays itself, any other mask keeps only the kinds its type defines.
TEST_F(SubscriptionTest, ConditionMasksReadBackInTheApplicationsTerms)
{
    EXPECT_EQ(DDS_ANY_STREAM, 0xffffu);
    // Three masks of different shape: the sample mask is the ANY constant and stays 0xffff. The
    // view mask 0xfffe is not that constant, so it is cut to the two view kinds: 0xfffe & 0x3 =
    // 0x2, which is NOT_NEW. The instance mask 0x7 names the three instance kinds one by one and
    // stays 0x7 instead of widening to ANY.
    DDS_ReadCondition *plain = DDS_DataReader_create_readcondition(reader_, DDS_ANY_SAMPLE_STATE, 0xfffe, 0x7);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(DDS_ReadCondition_get_sample_state_mask(plain), DDS_ANY_SAMPLE_STATE);
    EXPECT_EQ(DDS_ReadCondition_get_view_state_mask(plain), DDS_NOT_NEW_VIEW_STATE);
    EXPECT_EQ(DDS_ReadCondition_get_instance_state_mask(plain), 0x7u);
    EXPECT_EQ(DDS_ReadCondition_get_stream_kind_mask(plain), DDS_ANY_STREAM);
    struct Row {
        DDS_StreamKindMask given;
        DDS_StreamKindMask read;
    };
    // Exactly 0xffff counts as ANY and passes through. 0xfffe loses its undefined bits and keeps
    // 0x2, and 0x1 is already a defined kind. 0xffffffff has more bits than the ANY constant, so
    // it is treated as an ordinary mask and ends as 0x3.
    for (const Row &row : {Row{0xffff, 0xffff}, Row{0xfffe, 0x2}, Row{0x1, 0x1}, Row{0xffffffffu, 0x3}}) {
        DDS_ReadConditionParams params = DDS_READCONDITIONPARAMS_DEFAULT;
        params.stream_kinds = row.given;
        DDS_ReadCondition *condition = DDS_DataReader_create_readcondition_w_params(reader_, &params);
        ASSERT_NE(condition, nullptr) << row.given;
        EXPECT_EQ(DDS_ReadCondition_get_stream_kind_mask(condition), row.read) << row.given;
        EXPECT_EQ(DDS_DataReader_delete_readcondition(reader_, condition), DDS_RETCODE_OK);
    }
    EXPECT_EQ(DDS_DataReader_delete_readcondition(reader_, plain), DDS_RETCODE_OK);
}

TEST_F(SubscriptionTest, AWaitSetWakesOnReadAndQueryConditionsAndTakeWithConditionTakesTheMatches)
{
    // This condition is created before a writer exists, so the trigger check further down must
    // find it false. It is not attached to the wait set; its trigger is read directly instead.
    DDS_ReadCondition *all = DDS_DataReader_create_readcondition(reader_, DDS_NOT_READ_SAMPLE_STATE,
                                                                 DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE);
    ASSERT_NE(all, nullptr);
    DDS_StringSeq parameters = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&parameters, 1, 1));
    DDS_String_replace(DDS_StringSeq_get_reference(&parameters, 0), "100");
    DDS_QueryCondition *large = DDS_DataReader_create_querycondition(
            reader_, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE, "x > %0", &parameters);
    // The parameter sequence is released as soon as the condition exists. The condition therefore
    // has to hold its own copy of "100", which the later get_query_parameters call reads back.
    DDS_StringSeq_finalize(&parameters);
    ASSERT_NE(large, nullptr);
    EXPECT_STREQ(DDS_QueryCondition_get_query_expression(large), "x > %0");
    EXPECT_EQ(DDS_ReadCondition_get_datareader(large), reader_);
    EXPECT_EQ(DDS_ReadCondition_get_sample_state_mask(all), DDS_NOT_READ_SAMPLE_STATE);
    EXPECT_FALSE(DDS_Condition_get_trigger_value(DDS_ReadCondition_as_condition(all)));

    DDS_WaitSet *waitset = DDS_WaitSet_new();
    ASSERT_NE(waitset, nullptr);
    // With the query condition as the sole attached condition, the small values 5 and 7 must not
    // end the wait, and the active list has exactly one entry when it does end.
    ASSERT_EQ(DDS_WaitSet_attach_condition(waitset, DDS_ReadCondition_as_condition(large)), DDS_RETCODE_OK);
    startWriter();
    // Four instances with x = 5, 500, 7 and 700. Against "x > 100" the samples of ids 2 and 4
    // match; ids 1 and 3 stay behind for the later steps.
    publish(1, 5);
    publish(2, 500);
    publish(3, 7);
    publish(4, 700);
    DDS_ConditionSeq active = DDS_SEQUENCE_INITIALIZER;
    const DDS_Duration_t timeout = {10, 0};
    // The wait may return as soon as the sample with 500 is in, before 700 has arrived. That is
    // why the code waits for four samples before it takes and counts the matches.
    ASSERT_EQ(DDS_WaitSet_wait(waitset, &active, &timeout), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_ConditionSeq_get_length(&active), 1);
    EXPECT_EQ(DDS_ConditionSeq_get(&active, 0), DDS_ReadCondition_as_condition(large));
    EXPECT_EQ(DDS_ReadCondition_narrow(DDS_ConditionSeq_get(&active, 0)), large);
    ASSERT_TRUE(waitForSamples(4));
    EXPECT_TRUE(DDS_Condition_get_trigger_value(DDS_ReadCondition_as_condition(all)));

    // Take with the query condition: exactly the two large samples.
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
    void **received = nullptr;
    DDS_Long count = 0;
    // The last argument chooses between take (true) and read (false); the other arguments are the
    // same in the calls below. The reader hands out its own buffer here, so a successful call has
    // to be paired with returnLoan.
    ASSERT_EQ(DDS_DataReader_read_or_take_w_condition_untypedI(reader_, &isLoan, &received, &count, &infos, 0, 0,
                                                               DDS_BOOLEAN_TRUE, nullptr, sizeof(Shape), -1, large,
                                                               DDS_BOOLEAN_TRUE),
              DDS_RETCODE_OK);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(static_cast<Shape *>(received[0])->x, 500);
    EXPECT_EQ(static_cast<Shape *>(received[1])->x, 700);
    // The untyped call gives a bare pointer array and a count. They are put into a typed sequence
    // by hand, with owned set to false to mark the buffer as the reader's, so that the fixture's
    // returnLoan can give it back together with the infos.
    ShapeSeq data;
    data.loaned = received;
    data.length = data.maximum = count;
    data.owned = DDS_BOOLEAN_FALSE;
    ASSERT_EQ(returnLoan(data, infos), DDS_RETCODE_OK);
    // The condition allows any sample state, so samples that were merely read would still match
    // it. The trigger drops because 500 and 700 have left the reader.
    EXPECT_FALSE(DDS_Condition_get_trigger_value(DDS_ReadCondition_as_condition(large)));
    // The same take again: two samples are still in the reader, but 5 and 7 fail "x > 100", so the
    // answer is NO_DATA. Nothing was lent, and no loan is returned after this call.
    EXPECT_EQ(DDS_DataReader_read_or_take_w_condition_untypedI(reader_, &isLoan, &received, &count, &infos, 0, 0,
                                                               DDS_BOOLEAN_TRUE, nullptr, sizeof(Shape), -1, large,
                                                               DDS_BOOLEAN_TRUE),
              DDS_RETCODE_NO_DATA);
    // The small samples are left for the read condition.
    ASSERT_TRUE(waitForSamples(2));
    // New parameters select among them: x > 6 is the sample of id 3.
    DDS_StringSeq current = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_QueryCondition_get_query_parameters(large, &current), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_StringSeq_get_length(&current), 1);
    EXPECT_STREQ(DDS_StringSeq_get(&current, 0), "100");
    DDS_String_replace(DDS_StringSeq_get_reference(&current, 0), "6");
    // The expression stays "x > %0" while its parameter goes from 100 to 6. Of the remaining
    // values 5 and 7 just 7 passes, without the condition being created again or attached again.
    ASSERT_EQ(DDS_QueryCondition_set_query_parameters(large, &current), DDS_RETCODE_OK);
    DDS_StringSeq_finalize(&current);
    ASSERT_EQ(DDS_DataReader_read_or_take_w_condition_untypedI(reader_, &isLoan, &received, &count, &infos, 0, 0,
                                                               DDS_BOOLEAN_TRUE, nullptr, sizeof(Shape), -1, large,
                                                               DDS_BOOLEAN_FALSE),
              DDS_RETCODE_OK);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(static_cast<Shape *>(received[0])->id, 3);
    data.loaned = received;
    data.length = data.maximum = count;
    data.owned = DDS_BOOLEAN_FALSE;
    ASSERT_EQ(returnLoan(data, infos), DDS_RETCODE_OK);
    // A plain read condition has no parameters.
    DDS_StringSeq none = DDS_SEQUENCE_INITIALIZER;
    // The read condition is passed without a cast, so the compiler does not tell the two kinds
    // apart. The call itself has to notice at run time that this condition carries no query.
    EXPECT_EQ(DDS_QueryCondition_get_query_parameters(all, &none), DDS_RETCODE_BAD_PARAMETER);
    DDS_StringSeq_finalize(&none);

    // A condition of another reader is refused.
    DDS_DataReader *other = createReader(nullptr, 0);
    ASSERT_NE(other, nullptr);
    // The condition belongs to reader_ but is used on another reader. The mismatch is reported as
    // a broken precondition, not as NO_DATA, although the other reader may well be empty.
    EXPECT_EQ(DDS_DataReader_read_or_take_w_condition_untypedI(other, &isLoan, &received, &count, &infos, 0, 0,
                                                               DDS_BOOLEAN_TRUE, nullptr, sizeof(Shape), -1, all,
                                                               DDS_BOOLEAN_FALSE),
              DDS_RETCODE_PRECONDITION_NOT_MET);
    {
        // Only the creating reader deletes a condition; another one is refused without a word.
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_DataReader_delete_readcondition(other, all), DDS_RETCODE_PRECONDITION_NOT_MET);
        EXPECT_EQ(log.count(), 0u) << log.joined();
    }

    // The condition is detached while it still exists. The final delete_contained_entities call
    // then removes both conditions from the reader, since this code never deletes them one by one.
    ASSERT_EQ(DDS_WaitSet_detach_condition(waitset, DDS_ReadCondition_as_condition(large)), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_WaitSet_delete(waitset), DDS_RETCODE_OK);
    DDS_ConditionSeq_finalize(&active);
    DDS_SampleInfoSeq_finalize(&infos);
    EXPECT_EQ(DDS_DataReader_delete_contained_entities(reader_), DDS_RETCODE_OK);
}

// Shared between the thread that runs the callback and the thread that polls in the test body,
// hence the atomics. Whoever hands out its address must keep it alive until no callback can use it
// any more.
struct Counter {
    std::atomic<int> dataAvailable{0};
    std::atomic<DDS_DataReader *> reader{nullptr};
};

void onDataAvailable(void *data, DDS_DataReader *reader)
{
    auto *counter = static_cast<Counter *>(data);
    // The reader is stored before the count goes up. A test that has seen the count reach 1 can
    // therefore load the pointer and find it set.
    counter->reader = reader;
    counter->dataAvailable.fetch_add(1);
}

TEST_F(SubscriptionTest, TheReaderListenerHearsDataAvailable)
{
    Counter counter;
    DDS_DataReaderListener listener = DDS_DataReaderListener_INITIALIZER;
    listener.listener_data = &counter;
    listener.on_data_available = &onDataAvailable;
    // This is a second reader next to the fixture's reader_, created with its listener already in
    // place, so the first sample cannot slip in before the listener is set.
    DDS_DataReader *reader = createReader(&listener, DDS_DATA_AVAILABLE_STATUS);
    ASSERT_NE(reader, nullptr);
    DDS_DataReaderListener back = DDS_DataReaderListener_INITIALIZER;
    ASSERT_EQ(DDS_DataReader_get_listenerX(reader, &back), DDS_RETCODE_OK);
    // The two getters differ in form: one fills a caller's struct and returns a code, the other
    // returns the struct by value. Both have to show the same callback.
    EXPECT_EQ(DDS_DataReader_get_listener(reader).on_data_available, back.on_data_available);
    EXPECT_EQ(back.on_data_available, &onDataAvailable);
    startWriter();
    publish(9, 1);
    // The callback runs on another thread, so the count is polled. The condition is "at least
    // one", since the test does not depend on how many calls one sample causes.
    ASSERT_TRUE(subtest::waitUntil([&] { return counter.dataAvailable.load() >= 1; }));
    EXPECT_EQ(counter.reader.load(), reader);
    // Without the listener no more calls.
    ASSERT_EQ(DDS_DataReader_set_listener(reader, nullptr, DDS_STATUS_MASK_NONE), DDS_RETCODE_OK);
    // The count is taken after the listener was removed, so a call that was still running at that
    // moment is already included. The wait for the second sample then makes sure the comparison
    // happens after a new call would have had its cause.
    const int before = counter.dataAvailable.load();
    publish(9, 2);
    ASSERT_TRUE(waitForSamples(2, reader));
    EXPECT_EQ(counter.dataAvailable.load(), before);
    // Deleting the reader waits for a call in progress: the counter may go afterwards.
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reader), DDS_RETCODE_OK);
}

}  // namespace

namespace {

// Holds what the match callback saw, in atomics because the polling thread reads them while the
// callback may run.
struct MatchCounter {
    std::atomic<int> calls{0};
    std::atomic<int> current{0};
};

void onSubscriptionMatched(void *data, DDS_DataReader *, const DDS_SubscriptionMatchedStatus *status)
{
    auto *counter = static_cast<MatchCounter *>(data);
    // The current count is stored before the call count rises, so a poller that sees calls at 1
    // also sees the value that belongs to that call.
    counter->current = status->current_count;
    counter->calls.fetch_add(1);
}

TEST_F(SubscriptionTest, SubscriptionMatchedReachesTheListenerAndTheGetterClearsTheChange)
{
    MatchCounter counter;
    DDS_DataReaderListener listener = DDS_DataReaderListener_INITIALIZER;
    listener.listener_data = &counter;
    listener.on_subscription_matched = &onSubscriptionMatched;
    DDS_DataReader *reader = createReader(&listener, DDS_SUBSCRIPTION_MATCHED_STATUS);
    ASSERT_NE(reader, nullptr);
    startWriter();
    ASSERT_TRUE(subtest::waitUntil([&] { return counter.calls.load() >= 1; }));
    EXPECT_EQ(counter.current.load(), 1);

    // The reader without a listener for it: the getter reports the match once.
    DDS_SubscriptionMatchedStatus status;
    ASSERT_EQ(DDS_SubscriptionMatchedStatus_initialize(&status), DDS_RETCODE_OK);
    // reader_ matches the writer independently of the reader with the listener, so its match is
    // awaited separately. Each successful getter call also clears the change count, so the loop
    // does not check that count; it waits for current_count to become 1.
    ASSERT_TRUE(subtest::waitUntil([&] {
        return DDS_DataReader_get_subscription_matched_status(reader_, &status) == DDS_RETCODE_OK &&
               status.current_count == 1;
    }));
    EXPECT_EQ(status.total_count, 1);
    // The getter call that ended the loop consumed the change. This next call reports
    // total_count_change 0, while the current count stays at 1 because the writer is still
    // matched.
    ASSERT_EQ(DDS_DataReader_get_subscription_matched_status(reader_, &status), DDS_RETCODE_OK);
    EXPECT_EQ(status.total_count_change, 0);
    EXPECT_EQ(status.current_count, 1);
    EXPECT_EQ(DDS_DataReader_get_subscription_matched_status(reader_, nullptr), DDS_RETCODE_BAD_PARAMETER);

    DDS_RequestedIncompatibleQosStatus incompatible;
    ASSERT_EQ(DDS_RequestedIncompatibleQosStatus_initialize(&incompatible), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataReader_get_requested_incompatible_qos_status(reader_, &incompatible), DDS_RETCODE_OK);
    EXPECT_EQ(incompatible.total_count, 0);
    DDS_RequestedIncompatibleQosStatus_finalize(&incompatible);
    DDS_SampleLostStatus lost;
    ASSERT_EQ(DDS_DataReader_get_sample_lost_status(reader_, &lost), DDS_RETCODE_OK);
    EXPECT_EQ(lost.total_count, 0);
    // The reader goes before its listener's counter (the writer leaving would call it).
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reader), DDS_RETCODE_OK);
}

}  // namespace

namespace {

TEST_F(SubscriptionTest, TheReaderStatusConditionFollowsDataAvailable)
{
    DDS_StatusCondition *condition = DDS_Entity_get_statuscondition(DDS_DataReader_as_entity(reader_));
    ASSERT_NE(condition, nullptr);
    // The mask is narrowed to data available because a status condition starts with all statuses
    // enabled in DDS. Without this the match with the writer could trigger it before a sample
    // arrives.
    ASSERT_EQ(DDS_StatusCondition_set_enabled_statuses(condition, DDS_DATA_AVAILABLE_STATUS), DDS_RETCODE_OK);
    DDS_Condition *asCondition = reinterpret_cast<DDS_Condition *>(condition);
    EXPECT_FALSE(DDS_Condition_get_trigger_value(asCondition));
    DDS_WaitSet *waitset = DDS_WaitSet_new();
    ASSERT_NE(waitset, nullptr);
    ASSERT_EQ(DDS_WaitSet_attach_condition(waitset, asCondition), DDS_RETCODE_OK);
    startWriter();
    publish(7, 70);
    DDS_ConditionSeq active = DDS_SEQUENCE_INITIALIZER;
    const DDS_Duration_t timeout = {10, 0};
    ASSERT_EQ(DDS_WaitSet_wait(waitset, &active, &timeout), DDS_RETCODE_OK);
    // The wait set returns the very pointer that was attached, so the cast pointer is kept in one
    // variable and used for attaching, comparing and detaching.
    EXPECT_EQ(DDS_ConditionSeq_get(&active, 0), asCondition);
    // Waking from the wait does not consume the status. The change bit is still set here and is
    // cleared further down by the take.
    EXPECT_NE(DDS_Entity_get_status_changes(DDS_DataReader_as_entity(reader_)) & DDS_DATA_AVAILABLE_STATUS, 0u);
    // The subscriber's condition follows data on readers, raised by the same sample.
    DDS_StatusCondition *group = DDS_Entity_get_statuscondition(DDS_Subscriber_as_entity(subscriber_));
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(DDS_StatusCondition_set_enabled_statuses(group, DDS_DATA_ON_READERS_STATUS), DDS_RETCODE_OK);
    auto *groupCondition = reinterpret_cast<DDS_Condition *>(group);
    // The subscriber's condition gets its mask after the sample has arrived, yet it is already
    // true: the trigger follows the status that is pending, not the moment at which the mask was
    // set.
    EXPECT_TRUE(DDS_Condition_get_trigger_value(groupCondition));
    // Taking clears data available and data on readers, and both conditions with them; a take
    // that then finds nothing leaves them clear.
    ShapeSeq data;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(readOrTake(data, infos, true), DDS_RETCODE_OK);
    EXPECT_FALSE(DDS_Condition_get_trigger_value(asCondition));
    EXPECT_FALSE(DDS_Condition_get_trigger_value(groupCondition));
    ASSERT_EQ(returnLoan(data, infos), DDS_RETCODE_OK);
    ASSERT_EQ(readOrTake(data, infos, true), DDS_RETCODE_NO_DATA);
    EXPECT_FALSE(DDS_Condition_get_trigger_value(asCondition));
    EXPECT_FALSE(DDS_Condition_get_trigger_value(groupCondition));
    EXPECT_EQ(DDS_Entity_get_status_changes(DDS_DataReader_as_entity(reader_)) & DDS_DATA_AVAILABLE_STATUS, 0u);
    ASSERT_EQ(DDS_WaitSet_detach_condition(waitset, asCondition), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_WaitSet_delete(waitset), DDS_RETCODE_OK);
    DDS_ConditionSeq_finalize(&active);
    DDS_SampleInfoSeq_finalize(&infos);
}

void onDataOnReaders(void *data, DDS_Subscriber * /*subscriber*/)
{
    // Only the count is updated; the Counter's reader pointer stays as it was, since this callback
    // is given a subscriber and not a reader.
    static_cast<Counter *>(data)->dataAvailable.fetch_add(1);
}

/* Samples arrive while no listener anywhere takes data: a listener set afterwards, the reader's and
 * then its subscriber's, hears the samples that come after it. */
TEST_F(SubscriptionTest, AListenerSetAfterSamplesArrivedWithoutOneHearsTheNextSamples)
{
    startWriter();
    publish(3, 1);
    ASSERT_TRUE(waitForSamples(1));
    ShapeSeq data;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    // The first sample is taken before a listener is set. The reader is then empty, and the call
    // awaited below has to come from the second sample.
    ASSERT_EQ(readOrTake(data, infos, true), DDS_RETCODE_OK);
    ASSERT_EQ(returnLoan(data, infos), DDS_RETCODE_OK);

    Counter onReader;
    DDS_DataReaderListener readerListener = DDS_DataReaderListener_INITIALIZER;
    readerListener.listener_data = &onReader;
    readerListener.on_data_available = &onDataAvailable;
    ASSERT_EQ(DDS_DataReader_set_listener(reader_, &readerListener, DDS_DATA_AVAILABLE_STATUS), DDS_RETCODE_OK);
    publish(3, 2);
    ASSERT_TRUE(subtest::waitUntil([&] { return onReader.dataAvailable.load() >= 1; }));
    EXPECT_EQ(onReader.reader.load(), reader_);
    // The reader's listener is removed before the subscriber's is tried, so the two phases do not
    // mix. It also ends the use of onReader, which is a local variable.
    ASSERT_EQ(DDS_DataReader_set_listener(reader_, nullptr, DDS_STATUS_MASK_NONE), DDS_RETCODE_OK);

    Counter onSubscriber;
    DDS_SubscriberListener subscriberListener = DDS_SubscriberListener_INITIALIZER;
    subscriberListener.as_datareaderlistener.listener_data = &onSubscriber;
    subscriberListener.on_data_on_readers = &onDataOnReaders;
    ASSERT_EQ(DDS_Subscriber_set_listener(subscriber_, &subscriberListener, DDS_DATA_ON_READERS_STATUS),
              DDS_RETCODE_OK);
    publish(3, 3);
    ASSERT_TRUE(subtest::waitUntil([&] { return onSubscriber.dataAvailable.load() >= 1; }));

    // onSubscriber is local, so the subscriber must stop using its address before the test
    // function returns.
    ASSERT_EQ(DDS_Subscriber_set_listener(subscriber_, nullptr, DDS_STATUS_MASK_NONE), DDS_RETCODE_OK);
    DDS_SampleInfoSeq_finalize(&infos);
}

/* The factory's get-listener hook of subscribers, installed before the participant exists and
 * removed after it is gone (the factory's hooks are not to be changed while entities use them):
 * it hands a listener of its own. */
Counter g_hookHeard;

// Builds a fresh listener on each call and returns it by value. The data pointer refers to a
// global because the hook stays installed for the whole life of the participant, which is longer
// than the local variables of a test body.
DDS_SubscriberListener hookedSubscriberListener(DDS_Subscriber *, void *)
{
    DDS_SubscriberListener listener = DDS_SubscriberListener_INITIALIZER;
    listener.as_datareaderlistener.listener_data = &g_hookHeard;
    listener.on_data_on_readers = &onDataOnReaders;
    return listener;
}

class SubscriberGetListenerHookTest : public SubscriptionTest {
protected:
    void SetUp() override
    {
        // The counter is global and would keep its value from an earlier test of this fixture, so
        // it is reset before the hook can be called.
        g_hookHeard.dataAvailable = 0;
        DDS_EntityListener hooks;
        // Clearing the struct leaves the other hook slots null, so one hook alone is installed.
        // The function pointer is stored under a generic type and has to be called through its
        // real signature again.
        std::memset(&hooks, 0, sizeof(hooks));
        hooks.contained_hooks[32] = reinterpret_cast<void (*)(void)>(&hookedSubscriberListener);
        ASSERT_EQ(DDS_DomainParticipantFactory_set_entity_listener(DDS_DomainParticipantFactory_get_instance(), &hooks),
                  DDS_RETCODE_OK);
        SubscriptionTest::SetUp();
    }
    void TearDown() override
    {
        SubscriptionTest::TearDown();
        // An all-null record set on the factory takes the hook out again. The factory outlives
        // this test, so a hook left behind would also affect participants of later tests.
        DDS_EntityListener none;
        std::memset(&none, 0, sizeof(none));
        EXPECT_EQ(DDS_DomainParticipantFactory_set_entity_listener(DDS_DomainParticipantFactory_get_instance(), &none),
                  DDS_RETCODE_OK);
    }
};

/* Data on readers reaches the listener the hook gives, not the stored one. */
TEST_F(SubscriberGetListenerHookTest, DataOnReadersReachesTheListenerTheHookGives)
{
    // This listener is set in the ordinary way with its own counter. It shares the callback with
    // the hook's listener, so the data pointer alone shows which of the two was used: the hook's
    // count rises and this one stays 0.
    Counter stored;
    DDS_SubscriberListener subscriberListener = DDS_SubscriberListener_INITIALIZER;
    subscriberListener.as_datareaderlistener.listener_data = &stored;
    subscriberListener.on_data_on_readers = &onDataOnReaders;
    ASSERT_EQ(DDS_Subscriber_set_listener(subscriber_, &subscriberListener, DDS_DATA_ON_READERS_STATUS),
              DDS_RETCODE_OK);
    startWriter();
    publish(3, 1);
    EXPECT_TRUE(subtest::waitUntil([&] { return g_hookHeard.dataAvailable.load() >= 1; }));
    EXPECT_EQ(stored.dataAvailable.load(), 0);
    ASSERT_EQ(DDS_Subscriber_set_listener(subscriber_, nullptr, DDS_STATUS_MASK_NONE), DDS_RETCODE_OK);
}

/* A listener that is slow to return, and whether its call has ended. */
struct SlowListener {
    // entered tells the test that a call is running, and ended that it is about to return. Both
    // are atomics because the callback and the test body run on different threads.
    std::atomic<bool> entered{false};
    std::atomic<bool> ended{false};
};

void onDataAvailableSlowly(void *data, DDS_DataReader * /*reader*/)
{
    auto *slow = static_cast<SlowListener *>(data);
    // The exchange lets just the first call sleep. A later call finds the flag set and returns at
    // once, so further samples neither add 200 ms each nor touch ended.
    if (slow->entered.exchange(true)) {
        return;
    }
    // The pause keeps the call open long enough for the test thread to see entered and start
    // changing the listener. If that change did not wait for the call, ended would still be false
    // when it returned.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    slow->ended = true;
}

void onEntityDataAvailableSlowly(void *data, DDS_Entity * /*entity*/)
{
    // The participant's callback takes an entity instead of a reader. Neither is needed here, so
    // null is passed on and the slow behaviour stays in one place.
    onDataAvailableSlowly(data, nullptr);
}

/* The data a listener was given stays in use until its call ends: a reader's, subscriber's or
 * participant's listener change returns only after a running call of the old listener has ended. */
TEST_F(SubscriptionTest, ChangingAListenerWaitsForItsRunningCallToEnd)
{
    // One round for each level that can hold the listener: 0 is the reader, 1 the subscriber, 2
    // the participant. Each round clears its listener at the end, so the next level up is reached
    // by the following sample.
    for (int target = 0; target < 3; ++target) {
        SCOPED_TRACE(target);
        // A new record for each round, living on the stack. It goes out of scope at the end of the
        // round, so the listener change must really have waited for the running call by then.
        SlowListener slow;
        DDS_ReturnCode_t cleared = DDS_RETCODE_ERROR;
        if (target == 0) {
            DDS_DataReaderListener listener = DDS_DataReaderListener_INITIALIZER;
            listener.listener_data = &slow;
            listener.on_data_available = &onDataAvailableSlowly;
            ASSERT_EQ(DDS_DataReader_set_listener(reader_, &listener, DDS_DATA_AVAILABLE_STATUS), DDS_RETCODE_OK);
        } else if (target == 1) {
            DDS_SubscriberListener listener = DDS_SubscriberListener_INITIALIZER;
            listener.as_datareaderlistener.listener_data = &slow;
            listener.as_datareaderlistener.on_data_available = &onDataAvailableSlowly;
            ASSERT_EQ(DDS_Subscriber_set_listener(subscriber_, &listener, DDS_DATA_AVAILABLE_STATUS), DDS_RETCODE_OK);
        } else {
            DDS_DomainParticipantListener listener = DDS_DomainParticipantListener_INITIALIZER;
            listener.subscriber_listener_data = &slow;
            listener.on_data_available = &onEntityDataAvailableSlowly;
            ASSERT_EQ(DDS_DomainParticipant_set_listener(participant_, &listener, DDS_DATA_AVAILABLE_STATUS),
                      DDS_RETCODE_OK);
        }
        // The writer is started in the first round and used by the others. It starts after the
        // reader's listener is set, so the first sample already finds that listener.
        if (target == 0) {
            startWriter();
        }
        publish(4, 40 + target);
        // The listener must not be cleared before its call has begun, or there would be no running
        // call to wait for and the check below would fail for the wrong reason.
        ASSERT_TRUE(subtest::waitUntil([&] { return slow.entered.load(); }));
        if (target == 0) {
            cleared = DDS_DataReader_set_listener(reader_, nullptr, DDS_STATUS_MASK_NONE);
        } else if (target == 1) {
            cleared = DDS_Subscriber_set_listener(subscriber_, nullptr, DDS_STATUS_MASK_NONE);
        } else {
            cleared = DDS_DomainParticipant_set_listener(participant_, nullptr, DDS_STATUS_MASK_NONE);
        }
        EXPECT_EQ(cleared, DDS_RETCODE_OK);
        // Read straight after the change returns, without polling. A wait here would hide a
        // set_listener that returned too early.
        EXPECT_TRUE(slow.ended.load());
        ShapeSeq data;
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        // Removes the round's sample so that the next round starts from an empty reader. The
        // return codes are not checked, as this is preparation and not part of what is tested.
        readOrTake(data, infos, true);
        returnLoan(data, infos);
        DDS_SampleInfoSeq_finalize(&infos);
    }
}

void onDataAvailableClearingItself(void *data, DDS_DataReader *reader)
{
    // Called from inside the callback that is being removed. If set_listener waited for this call
    // to end, it would wait for itself and never return. The count rises afterwards, so the test
    // sees it just when the change has come back.
    EXPECT_EQ(DDS_DataReader_set_listener(reader, nullptr, DDS_STATUS_MASK_NONE), DDS_RETCODE_OK);
    static_cast<Counter *>(data)->dataAvailable.fetch_add(1);
}

/* A listener that clears itself does not wait for its own call. */
TEST_F(SubscriptionTest, AListenerMayClearItselfFromItsOwnCall)
{
    Counter counter;
    DDS_DataReaderListener listener = DDS_DataReaderListener_INITIALIZER;
    listener.listener_data = &counter;
    listener.on_data_available = &onDataAvailableClearingItself;
    ASSERT_EQ(DDS_DataReader_set_listener(reader_, &listener, DDS_DATA_AVAILABLE_STATUS), DDS_RETCODE_OK);
    startWriter();
    publish(5, 50);
    ASSERT_TRUE(subtest::waitUntil([&] { return counter.dataAvailable.load() >= 1; }));
    // The listener is already gone at this point; removing it again still has to return OK.
    ASSERT_EQ(DDS_DataReader_set_listener(reader_, nullptr, DDS_STATUS_MASK_NONE), DDS_RETCODE_OK);
}

/* Each of two listeners counts its calls, and the calls that came with the other one's data. */
struct Half {
    // calls counts how often a callback ran, and foreign how often it ran with the other
    // listener's data pointer. A listener copied while half changed would pair one callback with
    // the other's data and raise foreign.
    std::atomic<int> calls{0};
    std::atomic<int> foreign{0};
};
Half g_first;
Half g_second;

void onDataAvailableFirst(void *data, DDS_DataReader *)
{
    g_first.calls.fetch_add(1);
    // The callback knows which record should come with it, so comparing addresses is enough to
    // detect a mixed listener. The count goes to the callback's own record and not through data,
    // which may be the wrong one.
    if (data != &g_first) {
        g_first.foreign.fetch_add(1);
    }
}

void onDataAvailableSecond(void *data, DDS_DataReader *)
{
    g_second.calls.fetch_add(1);
    if (data != &g_second) {
        g_second.foreign.fetch_add(1);
    }
}

/* The forwarder copies the reader's listener while set_listener may be changing it on another
 * thread: every call gets one listener whole (its own callback with its own data), and after the
 * last change only that listener is called. */
TEST_F(SubscriptionTest, AListenerChangedWhileSamplesArriveIsCalledWhole)
{
    DDS_DataReaderListener first = DDS_DataReaderListener_INITIALIZER;
    first.listener_data = &g_first;
    first.on_data_available = &onDataAvailableFirst;
    DDS_DataReaderListener second = DDS_DataReaderListener_INITIALIZER;
    second.listener_data = &g_second;
    second.on_data_available = &onDataAvailableSecond;
    ASSERT_EQ(DDS_DataReader_set_listener(reader_, &first, DDS_DATA_AVAILABLE_STATUS), DDS_RETCODE_OK);
    startWriter();
    std::atomic<bool> stop{false};
    std::atomic<int> refused{0};
    // This thread swaps the two listeners while the main thread publishes. It ends after 400
    // changes, after ten seconds or when stop is set, whichever comes first. Even rounds set
    // second and odd rounds first; as first is installed beforehand, round 0 is already a real
    // change.
    std::thread changer([&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (int i = 0; i < 400 && !stop.load() && std::chrono::steady_clock::now() < end; ++i) {
            if (DDS_DataReader_set_listener(reader_, i % 2 == 0 ? &second : &first, DDS_DATA_AVAILABLE_STATUS) !=
                DDS_RETCODE_OK) {
                // Refusals are counted here and checked after the join, so the outcome is judged
                // once on the main thread.
                refused.fetch_add(1);
            }
        }
    });
    // 300 samples of one instance, x from 0 to 299, give the reader many occasions to copy its
    // listener while the other thread is changing it.
    for (int32_t i = 0; i < 300; ++i) {
        publish(6, i);
    }
    ASSERT_TRUE(waitForSamples(1));
    // The sample is in the reader before its listener call ends: wait for that call too.
    EXPECT_TRUE(subtest::waitUntil([&] { return g_first.calls.load() + g_second.calls.load() > 0; }));
    stop = true;
    // The join comes before refused is read and before the final listener is set; otherwise the
    // changer could replace that listener once more.
    changer.join();
    EXPECT_EQ(refused.load(), 0);
    ASSERT_EQ(DDS_DataReader_set_listener(reader_, &second, DDS_DATA_AVAILABLE_STATUS), DDS_RETCODE_OK);
    // The counts are taken after second was installed for good. From here on the first count must
    // stay put, while the sample of id 7 must raise the second.
    const int firstCalls = g_first.calls.load();
    const int secondCalls = g_second.calls.load();
    publish(7, 1);
    ASSERT_TRUE(subtest::waitUntil([&] { return g_second.calls.load() > secondCalls; }));
    EXPECT_EQ(g_first.calls.load(), firstCalls);
    EXPECT_GT(firstCalls + secondCalls, 0);
    EXPECT_EQ(g_first.foreign.load(), 0);
    EXPECT_EQ(g_second.foreign.load(), 0);
    ASSERT_EQ(DDS_DataReader_set_listener(reader_, nullptr, DDS_STATUS_MASK_NONE), DDS_RETCODE_OK);
}

}  // namespace

namespace {

std::atomic<int> g_participantDataAvailable{0};
std::atomic<DDS_Entity *> g_participantEntity{nullptr};

void onParticipantDataAvailable(void *, DDS_Entity *entity)
{
    // The entity is stored before the count rises, so the test can read it as soon as it has seen
    // the count at 1.
    g_participantEntity = entity;
    g_participantDataAvailable.fetch_add(1);
}

TEST_F(SubscriptionTest, TheParticipantListenerHearsWhatNoReaderOrSubscriberListenerTakes)
{
    DDS_DomainParticipantListener listener = DDS_DomainParticipantListener_INITIALIZER;
    listener.on_data_available = &onParticipantDataAvailable;
    // Neither the reader nor its subscriber has a listener in this test, so the status passes up
    // to the participant. No data pointer is set, and the callback writes to globals instead.
    ASSERT_EQ(DDS_DomainParticipant_set_listener(participant_, &listener, DDS_DATA_AVAILABLE_STATUS), DDS_RETCODE_OK);
    startWriter();
    publish(5, 50);
    ASSERT_TRUE(subtest::waitUntil([&] { return g_participantDataAvailable.load() >= 1; }));
    // The participant's listener is told which entity has the data: the reader, not the
    // participant on which the listener was set.
    EXPECT_EQ(g_participantEntity.load(), DDS_DataReader_as_entity(reader_));
    ASSERT_EQ(DDS_DomainParticipant_set_listener(participant_, nullptr, DDS_STATUS_MASK_NONE), DDS_RETCODE_OK);
}

}  // namespace

namespace {

using subtest::SubscriptionTest;

// The reader's accessors, the conditions made from parameter records and their listing, the
// statuses read with and without clearing their change counts, the cache counters, and the
// subscriber's key lookup and topic-QoS copy.
TEST_F(SubscriptionTest, AccessorsParameterConditionsStatusesAndKeyLookup)
{
    EXPECT_EQ(DDS_DataReader_get_topicdescription(reader_), DDS_Topic_as_topicdescription(topic_));
    EXPECT_TRUE(DDS_DataReader_is_initialized(reader_));
    EXPECT_FALSE(DDS_DataReader_is_meta(reader_));
    EXPECT_EQ(DDS_DataReader_get_topicdescription(nullptr), nullptr);
    EXPECT_EQ(DDS_Subscriber_get_listener(subscriber_).on_data_on_readers, nullptr);

    // Conditions from parameter records; the listing holds both.
    EXPECT_EQ(DDS_DataReader_create_readcondition_w_params(reader_, nullptr), nullptr);
    DDS_ReadConditionParams readParams = DDS_READCONDITIONPARAMS_DEFAULT;
    readParams.sample_states = DDS_NOT_READ_SAMPLE_STATE;
    DDS_ReadCondition *unread = DDS_DataReader_create_readcondition_w_params(reader_, &readParams);
    ASSERT_NE(unread, nullptr);
    EXPECT_EQ(DDS_ReadCondition_get_sample_state_mask(unread), DDS_NOT_READ_SAMPLE_STATE);
    DDS_QueryConditionParams queryParams;
    ASSERT_TRUE(DDS_QueryConditionParams_initialize(&queryParams));
    // A freshly initialized record selects any sample state (0xffff) and has no expression, so the
    // expression has to be filled in before a query condition is made from it.
    EXPECT_EQ(queryParams.sample_states, 0xffffu);
    EXPECT_EQ(queryParams.query_expression, nullptr);
    DDS_String_replace(&queryParams.query_expression, "x > %0 AND x < %1");
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&queryParams.query_parameters, 2, 2));
    DDS_String_replace(DDS_StringSeq_get_reference(&queryParams.query_parameters, 0), "10");
    DDS_String_replace(DDS_StringSeq_get_reference(&queryParams.query_parameters, 1), "20");
    DDS_QueryConditionParams copy;
    ASSERT_TRUE(DDS_QueryConditionParams_initialize(&copy));
    ASSERT_TRUE(DDS_QueryConditionParams_copy(&copy, &queryParams));
    // The source is released before the copy is used. The copy must therefore own its expression
    // and both parameters; sharing them would leave it with freed strings.
    DDS_QueryConditionParams_finalize(&queryParams);
    DDS_QueryCondition *between = DDS_DataReader_create_querycondition_w_params(reader_, &copy);
    // The copy goes as well before the condition is examined, so the expression and the parameter
    // count below come from the condition's own storage.
    DDS_QueryConditionParams_finalize(&copy);
    ASSERT_NE(between, nullptr);
    EXPECT_STREQ(DDS_QueryCondition_get_query_expression(between), "x > %0 AND x < %1");
    EXPECT_EQ(DDS_QueryCondition_get_query_parameters_length(between), 2);
    // For a plain read condition the length getter answers 0, while get_query_parameters refuses
    // such a condition with a bad-parameter code.
    EXPECT_EQ(DDS_QueryCondition_get_query_parameters_length(reinterpret_cast<DDS_QueryCondition *>(unread)), 0);

    DDS_ReadConditionSeq all = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_DataReader_get_all_read_conditions(reader_, &all), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_ReadConditionSeq_get_length(&all), 2);
    // The listing gives the conditions in the order in which they were created, the query
    // condition in its read-condition form.
    EXPECT_EQ(DDS_ReadConditionSeq_get(&all, 0), unread);
    EXPECT_EQ(DDS_ReadConditionSeq_get(&all, 1), DDS_QueryCondition_as_readcondition(between));
    DDS_ReadConditionSeq_finalize(&all);
    // A lent buffer of one is filled with one and the shortage reported.
    DDS_ReadCondition *slot[1] = {nullptr};
    DDS_ReadConditionSeq lent = DDS_SEQUENCE_INITIALIZER;
    // The sequence borrows a buffer with length 0 and room for 1. It may not grow a buffer it does
    // not own, so with two conditions the call stores the first, sets the length to 1 and returns
    // OUT_OF_RESOURCES.
    ASSERT_TRUE(DDS_ReadConditionSeq_loan_contiguous(&lent, slot, 0, 1));
    {
        // The verbosity is raised to warnings for this block, so that the message about the
        // missing space reaches the capture.
        testsupport::LogVerbosity verbosity(KOVA_CONFIG_LOG_VERBOSITY_WARNING);
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_DataReader_get_all_read_conditions(reader_, &lent), DDS_RETCODE_OUT_OF_RESOURCES);
        EXPECT_TRUE(log.contains("sequence out of space")) << log.joined();
    }
    EXPECT_EQ(DDS_ReadConditionSeq_get_length(&lent), 1);
    EXPECT_EQ(slot[0], unread);
    // The borrowed array is given back before it goes out of scope; the sequence has no memory of
    // its own to finalize.
    ASSERT_TRUE(DDS_ReadConditionSeq_unloan(&lent));

    // Statuses: the _ex form without clearing leaves the change for the plain getter.
    startWriter();
    publish(1, 15);
    publish(2, 25);
    ASSERT_TRUE(waitForSamples(2));
    // The engine delivers a writer's samples as soon as it matched the writer; the reader counts
    // the match when the matching thread tells it, which may come a little later on a busy host.
    DDS_SubscriptionMatchedStatus matched{};
    ASSERT_TRUE(testsupport::waitUntil([&] {
        // Passing false leaves the change count alone, so the loop may ask many times and
        // total_count_change is still 1 afterwards. The plain getter then reports that 1 and
        // clears it, and the last call finds 0.
        return DDS_DataReader_get_subscription_matched_status_ex(reader_, &matched, DDS_BOOLEAN_FALSE) ==
                       DDS_RETCODE_OK &&
               matched.total_count == 1;
    }));
    EXPECT_EQ(matched.total_count, 1);
    EXPECT_EQ(matched.total_count_change, 1);
    ASSERT_EQ(DDS_DataReader_get_subscription_matched_status(reader_, &matched), DDS_RETCODE_OK);
    EXPECT_EQ(matched.total_count_change, 1);
    ASSERT_EQ(DDS_DataReader_get_subscription_matched_status_ex(reader_, &matched, DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    EXPECT_EQ(matched.total_count_change, 0);
    DDS_DataReaderCacheStatus cache;
    ASSERT_EQ(DDS_DataReaderCacheStatus_initialize(&cache), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataReader_get_datareader_cache_status(reader_, &cache), DDS_RETCODE_OK);
    // Two samples with the different ids 1 and 2 make two live instances, and nothing has been
    // taken from the reader yet.
    EXPECT_EQ(cache.sample_count, 2);
    EXPECT_EQ(cache.alive_instance_count, 2);
    EXPECT_EQ(DDS_DataReader_get_datareader_cache_status(reader_, nullptr), DDS_RETCODE_BAD_PARAMETER);

    // The subscriber's key and its reader found by the reader's key.
    DDS_BuiltinTopicKey_t key;
    ASSERT_EQ(DDS_Subscriber_get_builtin_topic_key(subscriber_, &key), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Subscriber_get_builtin_topic_key(subscriber_, nullptr), DDS_RETCODE_BAD_PARAMETER);
    DAVEGuid readerGuid{};
    DAVEPsReader_getGuid(DDS_DataReader_get_presentation_readerI(reader_), &readerGuid);
    // The reader's key has the same layout as its GUID, so the GUID taken from the presentation
    // reader can serve as the lookup key. This overwrites the subscriber's key, which is not
    // needed any more.
    std::memcpy(key.value, readerGuid.value, sizeof(key.value));
    EXPECT_EQ(DDS_Subscriber_lookup_datareader_by_builtin_topic_key(subscriber_, &key), reader_);
    // Inverting the low eight bits of the last word makes a key that differs from the reader's in
    // that one place. The lookup has to return null, so it compares that part too.
    key.value[3] ^= 0xffu;
    EXPECT_EQ(DDS_Subscriber_lookup_datareader_by_builtin_topic_key(subscriber_, &key), nullptr);

    DDS_TopicQos topicQos;
    ASSERT_EQ(DDS_TopicQos_initialize(&topicQos), DDS_RETCODE_OK);
    topicQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    topicQos.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
    // A depth of 7 and reliable delivery both differ from the DDS defaults for a reader, so
    // finding them in the reader's QoS shows that they came from the topic.
    topicQos.history.depth = 7;
    DDS_DataReaderQos readerQos;
    std::memcpy(&readerQos, &DDS_DATAREADER_QOS_DEFAULT, sizeof(readerQos));
    ASSERT_EQ(DDS_DataReaderQos_initialize(&readerQos), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_Subscriber_copy_from_topic_qos(subscriber_, &readerQos, &topicQos), DDS_RETCODE_OK);
    EXPECT_EQ(readerQos.reliability.kind, DDS_RELIABLE_RELIABILITY_QOS);
    EXPECT_EQ(readerQos.history.depth, 7);
    EXPECT_EQ(DDS_Subscriber_copy_from_topic_qos(nullptr, &readerQos, &topicQos), DDS_RETCODE_BAD_PARAMETER);
    DDS_DataReaderQos_finalize(&readerQos);
    DDS_TopicQos_finalize(&topicQos);
}

}  // namespace

namespace {

using subtest::SubscriptionTest;

/* What a data-available callback of the fixture's reader tried, whichever listener ran it. */
struct LegalityProbe {
    DDS_DomainParticipant *participant = nullptr;
    DDS_Subscriber *subscriber = nullptr;
    std::atomic<int> calls{0};
    // The results start as OK, the opposite of what is expected. If the callback never stored
    // them, the checks for ILLEGAL_OPERATION would fail instead of passing by chance.
    DDS_ReturnCode_t participantDeleteContained = DDS_RETCODE_OK;
    DDS_ReturnCode_t subscriberDeleteContained = DDS_RETCODE_OK;
    bool publisherCreated = false;
    // A subscriber at the running reader's level and a reader of it, whose listeners the
    // callback may not change.
    DDS_Subscriber *otherSubscriber = nullptr;
    DDS_DataReader *otherReader = nullptr;
    DDS_ReturnCode_t otherSubscriberSetListener = DDS_RETCODE_OK;
    DDS_ReturnCode_t otherReaderSetListener = DDS_RETCODE_OK;
};

void probeInsideCallback(LegalityProbe &probe);

/* Static, so that a late callback (of a builtin reader, say) never finds one gone. */
LegalityProbe g_probes[2];
// The probe in use, or null when callbacks should do nothing. It is atomic because the test sets
// it while listeners may be running on other threads.
std::atomic<LegalityProbe *> g_probe{nullptr};

void probeCurrent()
{
    // The pointer is loaded once into a local, so the null check and the use refer to the same
    // probe even if the test clears the global in between.
    if (LegalityProbe *probe = g_probe.load()) {
        probeInsideCallback(*probe);
    }
}

void probeInsideCallback(LegalityProbe &probe)
{
    // Once a run has finished, later calls return here, so they do not overwrite the results while
    // the test is reading them.
    if (probe.calls.load() > 0) {
        return;
    }
    DDS_Publisher *publisher =
            DDS_DomainParticipant_create_publisher(probe.participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    probe.publisherCreated = publisher != nullptr;
    // Expected to be skipped. If a publisher could be created after all, it is deleted again so
    // that the failure shows up in one flag and not as a leftover entity.
    if (publisher != nullptr) {
        DDS_DomainParticipant_delete_publisher(probe.participant, publisher);
    }
    probe.otherSubscriberSetListener = DDS_Subscriber_set_listener(probe.otherSubscriber, nullptr, 0);
    probe.otherReaderSetListener = DDS_DataReader_set_listener(probe.otherReader, nullptr, 0);
    // Both calls would delete the reader whose callback is running. They must be refused before
    // anything is removed; the test later looks the reader up to confirm that it is still there.
    probe.subscriberDeleteContained = DDS_Subscriber_delete_contained_entities(probe.subscriber);
    probe.participantDeleteContained = DDS_DomainParticipant_delete_contained_entities(probe.participant);
    // The count rises last. The result fields are plain members, and it is this atomic step that
    // lets the test thread read them once it has seen the count at 1.
    probe.calls.fetch_add(1);
}

void onProbeReaderPart(void *, DDS_DataReader *)
{
    probeCurrent();
}

void onProbeParticipantPart(void *, DDS_Entity *)
{
    probeCurrent();
}

// A reader's status reaching the subscriber's or the participant's listener is a callback of the
// reader: neither its subscriber's nor its participant's contained entities (the running reader
// among them) can be deleted from it, and no publisher can be created.
TEST_F(SubscriptionTest, AReaderCallbackThroughTheSubscriberOrParticipantListenerIsTheReaders)
{
    for (const bool throughParticipant : {false, true}) {
        SCOPED_TRACE(throughParticipant ? "participant listener" : "subscriber listener");
        // Each pass has its own static probe, so a call that arrives late from the first pass does
        // not write into the results of the second.
        LegalityProbe &probe = g_probes[throughParticipant ? 1 : 0];
        probe.participant = participant_;
        probe.subscriber = subscriber_;
        probe.otherSubscriber =
                DDS_DomainParticipant_create_subscriber(participant_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(probe.otherSubscriber, nullptr);
        // Of a topic of its own: it receives nothing, so no callback of it runs.
        DDS_Topic *otherTopic = DDS_DomainParticipant_create_topic(
                participant_, throughParticipant ? "Quiet2" : "Quiet1", "Shape", &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(otherTopic, nullptr);
        probe.otherReader = DDS_Subscriber_create_datareader(probe.otherSubscriber,
                                                             DDS_Topic_as_topicdescription(otherTopic),
                                                             &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(probe.otherReader, nullptr);
        // Published after the probe's entities are filled in and before the listener is set, so a
        // callback never meets a half-filled probe.
        g_probe = &probe;
        if (throughParticipant) {
            DDS_DomainParticipantListener listener = DDS_DomainParticipantListener_INITIALIZER;
            listener.on_data_available = &onProbeParticipantPart;
            ASSERT_EQ(DDS_DomainParticipant_set_listener(participant_, &listener, DDS_DATA_AVAILABLE_STATUS),
                      DDS_RETCODE_OK);
        } else {
            DDS_SubscriberListener listener = DDS_SubscriberListener_INITIALIZER;
            listener.as_datareaderlistener.on_data_available = &onProbeReaderPart;
            ASSERT_EQ(DDS_Subscriber_set_listener(subscriber_, &listener, DDS_DATA_AVAILABLE_STATUS),
                      DDS_RETCODE_OK);
        }
        // The second pass reuses the writer of the first; its new sample, with id 2 instead of 1,
        // is what causes the callback.
        if (writer_ == nullptr) {
            startWriter();
        }
        publish(throughParticipant ? 2 : 1, 10);
        ASSERT_TRUE(subtest::waitUntil([&] { return probe.calls.load() >= 1; }));
        EXPECT_EQ(probe.subscriberDeleteContained, DDS_RETCODE_ILLEGAL_OPERATION);
        EXPECT_EQ(probe.participantDeleteContained, DDS_RETCODE_ILLEGAL_OPERATION);
        EXPECT_FALSE(probe.publisherCreated);
        EXPECT_EQ(probe.otherSubscriberSetListener, DDS_RETCODE_ILLEGAL_OPERATION);
        EXPECT_EQ(probe.otherReaderSetListener, DDS_RETCODE_ILLEGAL_OPERATION);
        // The refused deletions must have left the reader in place, so a lookup by topic name
        // still finds it.
        EXPECT_EQ(DDS_Subscriber_lookup_datareader(subscriber_, "Square"), reader_);
        ASSERT_EQ(DDS_Subscriber_set_listener(subscriber_, nullptr, DDS_STATUS_MASK_NONE), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_DomainParticipant_set_listener(participant_, nullptr, DDS_STATUS_MASK_NONE), DDS_RETCODE_OK);
        // The listeners are removed first and the pointer is cleared after that. The same two
        // listener changes that were refused in the callback are then repeated and must succeed.
        g_probe = nullptr;
        // Outside the callback both may change.
        EXPECT_EQ(DDS_DataReader_set_listener(probe.otherReader, nullptr, 0), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Subscriber_set_listener(probe.otherSubscriber, nullptr, 0), DDS_RETCODE_OK);
        // Deleted from the inside out: a subscriber cannot go while it still has readers, nor a
        // topic while a reader uses it.
        EXPECT_EQ(DDS_Subscriber_delete_datareader(probe.otherSubscriber, probe.otherReader), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participant_, probe.otherSubscriber), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant_, otherTopic), DDS_RETCODE_OK);
    }
}

}  // namespace

// The internal set-listener forms of the reader and the subscriber leave the mask-none warning to
// their caller, and the get forms copy the stored listener (refusing a NULL entity or output).
TEST_F(SubscriptionTest, InternalListenerFormsWarnAsAskedAndCopyTheStoredListener)
{
    DDS_DataReader *reader = createReader(nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(reader, nullptr);
    DDS_DataReaderListener readerListener = DDS_DataReaderListener_INITIALIZER;
    // The callback is set without listener data, although it would write through that pointer.
    // That works here because the mask is NONE and no writer is started, so it is stored and
    // compared but not called.
    readerListener.on_data_available = &onDataAvailable;
    DDS_SubscriberListener subscriberListener = DDS_SubscriberListener_INITIALIZER;
    subscriberListener.as_datareaderlistener.on_data_available = &onDataAvailable;
    testsupport::LogVerbosity verbosity(KOVA_CONFIG_LOG_VERBOSITY_WARNING);
    for (const DDS_Boolean warn : {DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE}) {
        SCOPED_TRACE(warn ? "warning" : "quiet");
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_DataReader_set_listenerI(reader, &readerListener, DDS_STATUS_MASK_NONE, warn), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Subscriber_set_listenerI(subscriber_, &subscriberListener, DDS_STATUS_MASK_NONE, warn),
                  DDS_RETCODE_OK);
        // One warning comes from the reader and one from the subscriber, which makes 2 with warn
        // set and 0 without. The capture is new in each round, so the counts do not add up.
        EXPECT_EQ(log.count("Listener mask none warn"), warn ? 2u : 0u) << log.joined();
    }
    DDS_DataReaderListener readerBack = DDS_DataReaderListener_INITIALIZER;
    ASSERT_EQ(DDS_DataReader_get_listenerXI(reader, &readerBack), DDS_RETCODE_OK);
    EXPECT_EQ(readerBack.on_data_available, &onDataAvailable);
    DDS_SubscriberListener subscriberBack = DDS_SubscriberListener_INITIALIZER;
    ASSERT_EQ(DDS_Subscriber_get_listenerXI(subscriber_, &subscriberBack), DDS_RETCODE_OK);
    EXPECT_EQ(subscriberBack.as_datareaderlistener.on_data_available, &onDataAvailable);
    testsupport::LogCapture log;
    // One null argument in each call: the missing entity is logged as "self" and the missing
    // output as "listener", which is how the two refusals are told apart in the log.
    EXPECT_EQ(DDS_DataReader_get_listenerXI(nullptr, &readerBack), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_Subscriber_get_listenerXI(subscriber_, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("Bad parameter: self")) << log.joined();
    EXPECT_TRUE(log.contains("Bad parameter: listener")) << log.joined();
    // A null listener with mask NONE is the normal way to remove one and returns OK even with the
    // warning switched on.
    EXPECT_EQ(DDS_DataReader_set_listenerI(reader, nullptr, DDS_STATUS_MASK_NONE, DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Subscriber_set_listenerI(subscriber_, nullptr, DDS_STATUS_MASK_NONE, DDS_BOOLEAN_TRUE),
              DDS_RETCODE_OK);
}
