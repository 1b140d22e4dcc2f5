// The sample processor and the reader status-condition handler, on a reader fed by an engine
// writer on loopback: every sample reaches the handler exactly once across a pool of threads,
// attach and detach while samples flow, detaching from inside a handler, deletion with readers
// attached, bad input, and reader listener callbacks run from a status condition.
#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "../../subscription/subscription_fixture.h"
#include "kova_utility/dds_c_sample_processor_impl.h"

namespace {

using subtest::Shape;
using testsupport::waitUntil;

// Records every sample handed out, as (instance id, x); counts calls made while the test says the
// reader is detached.
struct Collector {
    // Guards seen alone. The counters below are atomics, so a waiting test can poll them without
    // taking this lock.
    std::mutex mutex;
    std::vector<std::pair<int32_t, int32_t>> seen;
    // Handler calls that have finished. A call without valid data is counted here too, although it
    // adds nothing to seen.
    std::atomic<int> count{0};
    // Set by the test thread around attach and detach. It starts out true, so a test that never
    // clears it never adds to afterDetach.
    std::atomic<bool> attached{true};
    std::atomic<int> afterDetach{0};
    std::atomic<int> concurrent{0};
    // The largest number of handler calls that were inside onNewSample at the same moment.
    std::atomic<int> maxConcurrent{0};

    // Runs on the processor's pool threads, possibly several at once on the same Collector. The
    // sample is recorded first and count is raised last, so a test that has seen count reach N
    // knows those N calls have already stored their entries.
    static void onNewSample(void *data, const void *sample, const DDS_SampleInfo *info)
    {
        auto *self = static_cast<Collector *>(data);
        if (!self->attached.load()) {
            self->afterDetach.fetch_add(1);
        }
        // fetch_add returns the value from before the addition, hence the + 1: if one call is
        // already inside, the second gets 1 and computes now = 2.
        const int now = self->concurrent.fetch_add(1) + 1;
        int seenMax = self->maxConcurrent.load();
        // Raises the maximum without a lock. A failed exchange reloads seenMax, so the loop ends
        // once another thread has stored a value at least as high. For example, with now = 2 and
        // seenMax = 1, another thread storing 3 makes the exchange fail, seenMax becomes 3, and 2
        // > 3 ends the loop.
        while (now > seenMax && !self->maxConcurrent.compare_exchange_weak(seenMax, now)) {
        }
        // A DDS sample may only announce a change of instance state. Its data then has no meaning,
        // so id and x must not be read from it.
        if (info->valid_data) {
            const auto *shape = static_cast<const Shape *>(sample);
            std::lock_guard<std::mutex> lock(self->mutex);
            self->seen.emplace_back(shape->id, shape->x);
        }
        // Gives up the time slice while concurrent is still raised, which makes it more likely
        // that a second pool thread overlaps this call and shows up in maxConcurrent.
        std::this_thread::yield();
        self->concurrent.fetch_sub(1);
        // Must stay the last step. Tests wait on count and then look at seen and maxConcurrent, so
        // both have to be up to date before it rises.
        self->count.fetch_add(1);
    }

    // The Collector's own address travels as handler_data. onNewSample casts it back, and tests
    // compare it to tell which of two handlers a processor holds.
    DDS_SampleHandler handler() { return DDS_SampleHandler{this, &Collector::onNewSample}; }

    // Returns a sorted copy because pool threads may record samples in a different order from the
    // one they were published in. Compared with the sorted result of publishAll, a lost sample and
    // a repeated one both show up as a difference.
    std::vector<std::pair<int32_t, int32_t>> sorted()
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto copy = seen;
        std::sort(copy.begin(), copy.end());
        return copy;
    }
};

// Counts the processor's listener callbacks. They may run on threads other than the test's, so the
// counters are atomics.
struct ListenerLog {
    std::atomic<int> attached{0};
    std::atomic<int> repeated{0};
    std::atomic<int> detached{0};
    const DDS_SampleHandler *lastRepeated = nullptr;
    // A copy by value, so the test can inspect the handler after the callback has returned without
    // relying on how long the pointer stays valid.
    DDS_SampleHandler repeatedCopy{};

    static void onAttached(void *data, DDS_Condition *) { static_cast<ListenerLog *>(data)->attached++; }
    static void onRepeated(void *data, DDS_Condition *, const DDS_SampleHandler *handler)
    {
        auto *self = static_cast<ListenerLog *>(data);
        // Stored before repeated is raised, so a test that reads repeated as 1 also sees the
        // finished copy.
        self->repeatedCopy = *handler;
        self->repeated++;
    }
    static void onDetached(void *data, DDS_Condition *) { static_cast<ListenerLog *>(data)->detached++; }

    DDS_SampleProcessorListener listener()
    {
        // The struct is filled by position: the data pointer, then the callbacks for attached,
        // repeated attach and detached. All three cast that pointer back to ListenerLog.
        return DDS_SampleProcessorListener{this, &ListenerLog::onAttached, &ListenerLog::onRepeated,
                                           &ListenerLog::onDetached};
    }
};

class SampleProcessorTest : public subtest::SubscriptionTest {
protected:
    // The processor goes before the base class teardown, because DDS refuses to delete a reader
    // that still has read conditions. Tests that keep a processor in a local variable delete it
    // themselves.
    void TearDown() override
    {
        if (processor_ != nullptr) {
            EXPECT_EQ(DDS_SampleProcessor_delete(processor_), DDS_RETCODE_OK);
        }
        subtest::SubscriptionTest::TearDown();
    }

    // Makes a processor with its own wait set and the given number of pool threads. Returns null
    // when creation fails, so callers check the result. The caller owns the processor, and storing
    // it in processor_ hands the deletion to TearDown.
    DDS_SampleProcessor *makeProcessor(DDS_UnsignedLong poolSize, const DDS_SampleProcessorListener *listener = nullptr)
    {
        DDS_AsyncWaitSetProperty_t property;
        DDS_AsyncWaitSetProperty_t_initialize(&property);
        property.thread_pool_size = poolSize;
        // The null second argument means that no wait set is supplied, which makes the processor
        // build one from property. The property is only needed during this call and is finalized
        // right after it.
        DDS_SampleProcessor *processor = DDS_SampleProcessor_new_with_params(&property, nullptr, listener);
        DDS_AsyncWaitSetProperty_t_finalize(&property);
        return processor;
    }

    // Every (id, x) for ids 0..instances-1 and x 0..perInstance-1, published round-robin.
    std::vector<std::pair<int32_t, int32_t>> publishAll(int32_t instances, int32_t perInstance)
    {
        std::vector<std::pair<int32_t, int32_t>> expected;
        // x is the outer loop, so consecutive samples belong to different instances while x still
        // rises within each one. With 2 instances and 2 samples each, the order is (0,0), (1,0),
        // (0,1), (1,1).
        for (int32_t x = 0; x < perInstance; ++x) {
            for (int32_t id = 0; id < instances; ++id) {
                publish(id, x);
                expected.emplace_back(id, x);
            }
        }
        // Sorted to match Collector::sorted(). The four pairs of the example come back as (0,0),
        // (0,1), (1,0), (1,1), so the result does not tell the order of publication.
        std::sort(expected.begin(), expected.end());
        return expected;
    }

    // Asks the core reader for its cache status and does not read or take, so polling it leaves
    // the samples and their states as they were.
    size_t readerSampleCount()
    {
        DAVEPsReader *core = DDS_DataReader_get_presentation_readerI(reader_);
        ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(participant_);
        DAVEReaderCacheStatus status{};
        DAVEPsReader_getDataReaderCacheStatus(core, &status, worker);
        return static_cast<size_t>(status.sampleCount);
    }

    // Stays null in tests that do not use it, and TearDown then has nothing to delete.
    DDS_SampleProcessor *processor_ = nullptr;
};

TEST_F(SampleProcessorTest, PoolOfFourHandsOutEverySampleExactlyOnce)
{
    processor_ = makeProcessor(4);
    ASSERT_NE(processor_, nullptr);
    Collector collector;
    DDS_SampleHandler handler = collector.handler();
    // Attached before the writer starts, so samples are handed out as they arrive. The next test
    // covers the opposite order.
    ASSERT_EQ(DDS_SampleProcessor_attach_reader(processor_, reader_, &handler), DDS_RETCODE_OK);
    ASSERT_NO_FATAL_FAILURE(startWriter());
    const auto expected = publishAll(5, 60);
    // Waits for at least 5 * 60 = 300 calls. With == a repeated sample could push the count past
    // 300 between two polls and end in a timeout, whereas >= lets the comparison below show the
    // extra entry.
    ASSERT_TRUE(waitUntil([&] { return collector.count.load() >= static_cast<int>(expected.size()); }));
    EXPECT_EQ(collector.sorted(), expected);
    // Every loan went back: nothing stays in the reader, and its deletion is not refused.
    EXPECT_TRUE(waitUntil([&] { return readerSampleCount() == 0; }));
    // The count has to stay at exactly 300 for another 100 ms, which catches a sample handed out a
    // second time after the comparison above.
    EXPECT_TRUE(testsupport::holdsFor([&] { return collector.count.load() == static_cast<int>(expected.size()); },
                                      std::chrono::milliseconds(100)));
}

TEST_F(SampleProcessorTest, SingleThreadHandsOutEachInstanceInOrder)
{
    // Order can only be checked with one thread. With more, two samples of an instance could be
    // recorded in either order even if they were handed out correctly.
    processor_ = makeProcessor(1);
    ASSERT_NE(processor_, nullptr);
    Collector collector;
    DDS_SampleHandler handler = collector.handler();
    ASSERT_NO_FATAL_FAILURE(startWriter());
    // Samples already in the reader before the attach are handed out too.
    const auto expected = publishAll(3, 40);
    // All 3 * 40 = 120 samples must be in the reader before the attach, otherwise some would
    // arrive afterwards and the test would no longer cover only waiting samples.
    ASSERT_TRUE(waitForSamples(static_cast<DDS_Long>(expected.size())));
    ASSERT_EQ(DDS_SampleProcessor_attach_reader(processor_, reader_, &handler), DDS_RETCODE_OK);
    ASSERT_TRUE(waitUntil([&] { return collector.count.load() >= static_cast<int>(expected.size()); }));
    // Exactly 1 says both that the handler ran and that no two calls overlapped.
    EXPECT_EQ(collector.maxConcurrent.load(), 1);
    std::map<int32_t, int32_t> last;
    // The reader is still attached, so seen stays under its lock while it is walked.
    std::lock_guard<std::mutex> lock(collector.mutex);
    // Checked before the order, because a sequence with gaps would also rise and pass the loop
    // below.
    ASSERT_EQ(collector.seen.size(), expected.size());
    for (const auto &[id, x] : collector.seen) {
        auto it = last.find(id);
        if (it != last.end()) {
            // Strictly less, so a repeated x fails just as a step backwards does. Order between
            // different instances is not checked.
            EXPECT_LT(it->second, x) << "instance " << id;
        }
        last[id] = x;
    }
}

TEST_F(SampleProcessorTest, AttachTwiceKeepsTheFirstHandlerAndLookupsFollowTheAttachedSet)
{
    ListenerLog log;
    DDS_SampleProcessorListener listener = log.listener();
    processor_ = makeProcessor(2, &listener);
    ASSERT_NE(processor_, nullptr);
    Collector first;
    Collector second;
    // The two handlers share a callback and differ only in handler_data, which the checks below
    // use to tell them apart.
    DDS_SampleHandler h1 = first.handler();
    DDS_SampleHandler h2 = second.handler();
    DDS_SampleHandler out{};
    DDS_DataReaderSeq readers = DDS_SEQUENCE_INITIALIZER;

    // Nothing attached: lookups say so, detach succeeds and tells nobody.
    EXPECT_EQ(DDS_SampleProcessor_lookup_sample_handler(processor_, &out, reader_), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(DDS_SampleProcessor_get_datareaders(processor_, &readers), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataReaderSeq_get_length(&readers), 0);
    EXPECT_EQ(DDS_SampleProcessor_detach_reader(processor_, reader_), DDS_RETCODE_OK);
    EXPECT_EQ(log.detached.load(), 0);

    ASSERT_EQ(DDS_SampleProcessor_attach_reader(processor_, reader_, &h1), DDS_RETCODE_OK);
    // A second attach of the same reader succeeds but does not replace the handler. It is reported
    // through the repeated callback, so attached stays at 1.
    ASSERT_EQ(DDS_SampleProcessor_attach_reader(processor_, reader_, &h2), DDS_RETCODE_OK);
    EXPECT_EQ(log.attached.load(), 1);
    EXPECT_EQ(log.repeated.load(), 1);
    // The callback is given the handler that was turned down, second, while the lookup below still
    // returns first.
    EXPECT_EQ(log.repeatedCopy.handler_data, &second);
    ASSERT_EQ(DDS_SampleProcessor_lookup_sample_handler(processor_, &out, reader_), DDS_RETCODE_OK);
    EXPECT_EQ(out.handler_data, &first);
    ASSERT_EQ(DDS_SampleProcessor_get_datareaders(processor_, &readers), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataReaderSeq_get_length(&readers), 1);
    EXPECT_EQ(*DDS_DataReaderSeq_get_reference(&readers, 0), reader_);

    // The read condition carries the handler; a guard condition is no reader's.
    DDS_ConditionSeq conditions = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_AsyncWaitSet_get_conditions(DDS_SampleProcessor_get_aws(processor_), &conditions), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_ConditionSeq_get_length(&conditions), 1);
    // Cleared because the earlier lookup already left first in it, and without this the check
    // below could pass on the old value.
    out = DDS_SampleHandler{};
    EXPECT_EQ(DDS_SampleProcessor_get_sample_handler_from_conditionI(&out, *DDS_ConditionSeq_get_reference(&conditions, 0)),
              DDS_RETCODE_OK);
    EXPECT_EQ(out.handler_data, &first);
    DDS_GuardCondition *guard = DDS_GuardCondition_new();
    EXPECT_EQ(DDS_SampleProcessor_get_sample_handler_from_conditionI(&out, reinterpret_cast<DDS_Condition *>(guard)),
              DDS_RETCODE_PRECONDITION_NOT_MET);
    DDS_GuardCondition_delete(guard);
    DDS_ConditionSeq_finalize(&conditions);

    ASSERT_NO_FATAL_FAILURE(startWriter());
    publish(1, 7);
    // Only one sample was published, so one call is all that can come. Once first has it, second
    // must still be at 0.
    ASSERT_TRUE(waitUntil([&] { return first.count.load() == 1; }));
    EXPECT_EQ(second.count.load(), 0);

    EXPECT_EQ(DDS_SampleProcessor_detach_reader(processor_, reader_), DDS_RETCODE_OK);
    // Only this detach found an attached reader. The one at the start of the test also returned OK
    // but did not raise the counter.
    EXPECT_EQ(log.detached.load(), 1);
    EXPECT_EQ(DDS_SampleProcessor_lookup_sample_handler(processor_, &out, reader_), DDS_RETCODE_PRECONDITION_NOT_MET);
    // The sequence still has length 1 from the earlier call, so this also checks that
    // get_datareaders shrinks a sequence that is already filled.
    ASSERT_EQ(DDS_SampleProcessor_get_datareaders(processor_, &readers), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataReaderSeq_get_length(&readers), 0);
    DDS_DataReaderSeq_finalize(&readers);
}

TEST_F(SampleProcessorTest, AttachAndDetachWhileSamplesFlowLoseAndRepeatNothing)
{
    processor_ = makeProcessor(3);
    ASSERT_NE(processor_, nullptr);
    Collector collector;
    DDS_SampleHandler handler = collector.handler();
    ASSERT_NO_FATAL_FAILURE(startWriter());
    // Written by the publisher thread and read here only after join, so it needs no lock.
    std::vector<std::pair<int32_t, int32_t>> expected;
    std::thread publisher([&] { expected = publishAll(4, 150); });
    // The sleeps alone make each round last at least 0.7 ms, or 28 ms for 40 rounds, so that
    // attaches and detaches can fall among the 4 * 150 = 600 samples being published.
    for (int round = 0; round < 40; ++round) {
        // Set before the attach and cleared only after the detach has returned. A call that finds
        // it false therefore began its check outside the attached period and is counted in
        // afterDetach. Swapping either pair would count legitimate calls.
        collector.attached.store(true);
        ASSERT_EQ(DDS_SampleProcessor_attach_reader(processor_, reader_, &handler), DDS_RETCODE_OK);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        ASSERT_EQ(DDS_SampleProcessor_detach_reader(processor_, reader_), DDS_RETCODE_OK);
        // Once detach has returned no handler call of this reader runs or starts.
        collector.attached.store(false);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    publisher.join();
    collector.attached.store(true);
    // Samples that arrive while the reader is detached stay in it. This last attach hands out the
    // rest, without which the total could not reach 600.
    ASSERT_EQ(DDS_SampleProcessor_attach_reader(processor_, reader_, &handler), DDS_RETCODE_OK);
    // The message helps to tell two failures apart: samples still in the reader were not handed
    // out, while a shortfall with an empty reader means they were lost.
    ASSERT_TRUE(waitUntil([&] { return collector.count.load() >= static_cast<int>(expected.size()); }))
            << collector.count.load() << " of " << expected.size() << " handled, " << readerSampleCount()
            << " in the reader";
    EXPECT_EQ(collector.afterDetach.load(), 0);
    EXPECT_EQ(collector.sorted(), expected);
}

// A handler that detaches its own reader: the call cannot wait for its request, which runs once
// the handler has returned.
struct SelfDetacher {
    // Both pointers are set before the handler is attached and not changed afterwards, so pool
    // threads can read them without a lock.
    DDS_SampleProcessor *processor = nullptr;
    DDS_DataReader *reader = nullptr;
    std::atomic<int> calls{0};
    // -1 is not a DDS return code, so it shows that the handler has not stored a result yet.
    std::atomic<int> detachResult{-1};

    static void onNewSample(void *data, const void *, const DDS_SampleInfo *)
    {
        auto *self = static_cast<SelfDetacher *>(data);
        // fetch_add returns 0 to exactly one caller, so the calls below are made once even if two
        // pool threads enter together.
        if (self->calls.fetch_add(1) == 0) {
            // The result is kept for the test to compare. It is DDS_RETCODE_PRECONDITION_NOT_MET
            // although the request has been made and is still carried out later.
            self->detachResult.store(DDS_SampleProcessor_detach_reader(self->processor, self->reader));
            // Neither can a handler attach a reader or delete its processor.
            DDS_SampleHandler again{self, &SelfDetacher::onNewSample};
            EXPECT_EQ(DDS_SampleProcessor_attach_reader(self->processor, self->reader, &again),
                      DDS_RETCODE_PRECONDITION_NOT_MET);
            // The refused deletion leaves the processor usable: the test goes on to query it, and
            // TearDown deletes it.
            EXPECT_EQ(DDS_SampleProcessor_delete(self->processor), DDS_RETCODE_PRECONDITION_NOT_MET);
        }
    }
};

TEST_F(SampleProcessorTest, DetachFromInsideTheHandler)
{
    ListenerLog log;
    DDS_SampleProcessorListener listener = log.listener();
    processor_ = makeProcessor(2, &listener);
    ASSERT_NE(processor_, nullptr);
    SelfDetacher detacher;
    detacher.processor = processor_;
    detacher.reader = reader_;
    DDS_SampleHandler handler{&detacher, &SelfDetacher::onNewSample};
    ASSERT_EQ(DDS_SampleProcessor_attach_reader(processor_, reader_, &handler), DDS_RETCODE_OK);
    ASSERT_NO_FATAL_FAILURE(startWriter());
    publish(1, 1);
    // The listener's detached callback is the sign that the delayed request has run. The handler's
    // own return code cannot show that, and it has been stored by the time the count reaches 1.
    ASSERT_TRUE(waitUntil([&] { return log.detached.load() == 1; }));
    EXPECT_EQ(detacher.detachResult.load(), DDS_RETCODE_PRECONDITION_NOT_MET);
    DDS_DataReaderSeq readers = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_SampleProcessor_get_datareaders(processor_, &readers), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataReaderSeq_get_length(&readers), 0);
    DDS_DataReaderSeq_finalize(&readers);
    // Later samples stay in the reader.
    const int calls = detacher.calls.load();
    publish(1, 2);
    // The sample shows up in the reader because no handler takes it. Waiting for it first matters,
    // since an unchanged call count would prove nothing before it had arrived.
    ASSERT_TRUE(waitForSamples(1));
    EXPECT_EQ(detacher.calls.load(), calls);
}

TEST_F(SampleProcessorTest, DeletionDetachesEveryReader)
{
    DDS_DataReader *second = createReader(nullptr, 0);
    ASSERT_NE(second, nullptr);
    ListenerLog log;
    DDS_SampleProcessorListener listener = log.listener();

    // A processor on the application's wait set detaches its readers and leaves the wait set.
    DDS_AsyncWaitSetProperty_t property;
    DDS_AsyncWaitSetProperty_t_initialize(&property);
    property.thread_pool_size = 2;
    DDS_AsyncWaitSet *aws = DDS_AsyncWaitSet_new(&property);
    DDS_AsyncWaitSetProperty_t_finalize(&property);
    ASSERT_NE(aws, nullptr);
    // Started by the test because the wait set belongs to it. The processor only borrows it.
    ASSERT_EQ(DDS_AsyncWaitSet_start(aws), DDS_RETCODE_OK);
    DDS_SampleProcessor *onGiven = DDS_SampleProcessor_new_with_params(nullptr, aws, &listener);
    ASSERT_NE(onGiven, nullptr);
    EXPECT_EQ(DDS_SampleProcessor_get_aws(onGiven), aws);
    Collector collector;
    DDS_SampleHandler handler = collector.handler();
    ASSERT_EQ(DDS_SampleProcessor_attach_reader(onGiven, reader_, &handler), DDS_RETCODE_OK);
    // Both readers share one handler, so collector counts their samples together.
    ASSERT_EQ(DDS_SampleProcessor_attach_reader(onGiven, second, &handler), DDS_RETCODE_OK);
    ASSERT_NO_FATAL_FAILURE(startWriter());
    const auto expected = publishAll(2, 30);
    // publishAll sends 2 * 30 = 60 samples and each of the two readers receives them all, which
    // makes 120 calls.
    ASSERT_TRUE(waitUntil([&] { return collector.count.load() >= static_cast<int>(2 * expected.size()); }));
    EXPECT_EQ(DDS_SampleProcessor_delete(onGiven), DDS_RETCODE_OK);
    EXPECT_EQ(log.detached.load(), 2);
    // Deleting the processor must not stop a wait set it was given, because the application may
    // have other conditions on it.
    EXPECT_TRUE(DDS_AsyncWaitSet_is_started(aws));
    DDS_ConditionSeq conditions = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_AsyncWaitSet_get_conditions(aws, &conditions), DDS_RETCODE_OK);
    // Zero conditions shows that the read conditions of both readers have left the wait set, along
    // with anything else the processor had put there.
    EXPECT_EQ(DDS_ConditionSeq_get_length(&conditions), 0);
    DDS_ConditionSeq_finalize(&conditions);
    EXPECT_EQ(DDS_AsyncWaitSet_delete(aws), DDS_RETCODE_OK);

    // A processor with its own wait set, deleted with samples still coming in.
    DDS_SampleProcessor *owning = makeProcessor(3, &listener);
    ASSERT_NE(owning, nullptr);
    ASSERT_EQ(DDS_SampleProcessor_attach_reader(owning, reader_, &handler), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_SampleProcessor_attach_reader(owning, second, &handler), DDS_RETCODE_OK);
    publishAll(2, 30);
    EXPECT_EQ(DDS_SampleProcessor_delete(owning), DDS_RETCODE_OK);
    // The same log is used for both processors: 2 detaches from the first and 2 from this one.
    EXPECT_EQ(log.detached.load(), 4);
    // Their read conditions are gone: the readers can be deleted.
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber_, second), DDS_RETCODE_OK);
}

TEST_F(SampleProcessorTest, BadInput)
{
    DDS_AsyncWaitSetProperty_t zeroPool;
    DDS_AsyncWaitSetProperty_t_initialize(&zeroPool);
    // Set after initialization, so the pool size is the only thing wrong with the property.
    zeroPool.thread_pool_size = 0;
    EXPECT_EQ(DDS_SampleProcessor_new(nullptr), nullptr);
    EXPECT_EQ(DDS_SampleProcessor_new(&zeroPool), nullptr);
    EXPECT_EQ(DDS_SampleProcessor_new_with_aws(nullptr), nullptr);
    // With neither a property nor a wait set there is nothing to run handlers on, so creation is
    // refused.
    EXPECT_EQ(DDS_SampleProcessor_new_with_params(nullptr, nullptr, nullptr), nullptr);
    DDS_AsyncWaitSetProperty_t_finalize(&zeroPool);
    EXPECT_EQ(DDS_SampleProcessor_delete(nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_SampleProcessor_get_aws(nullptr), nullptr);

    processor_ = makeProcessor(1);
    ASSERT_NE(processor_, nullptr);
    Collector collector;
    DDS_SampleHandler good = collector.handler();
    // Has valid data but no callback, so the attach has to look inside the handler and not just at
    // the pointer.
    DDS_SampleHandler noCallback{&collector, nullptr};
    DDS_SampleHandler out{};
    DDS_DataReaderSeq readers = DDS_SEQUENCE_INITIALIZER;
    // The calls are made while the table is being initialized, before the loop looks at any
    // result. A row that wrongly succeeded could therefore affect the rows after it.
    const struct {
        const char *what;
        DDS_ReturnCode_t got;
    } cases[] = {
            {"attach: no processor", DDS_SampleProcessor_attach_reader(nullptr, reader_, &good)},
            {"attach: no reader", DDS_SampleProcessor_attach_reader(processor_, nullptr, &good)},
            {"attach: no handler", DDS_SampleProcessor_attach_reader(processor_, reader_, nullptr)},
            {"attach: no callback", DDS_SampleProcessor_attach_reader(processor_, reader_, &noCallback)},
            {"detach: no processor", DDS_SampleProcessor_detach_reader(nullptr, reader_)},
            {"detach: no reader", DDS_SampleProcessor_detach_reader(processor_, nullptr)},
            {"lookup: no processor", DDS_SampleProcessor_lookup_sample_handler(nullptr, &out, reader_)},
            {"lookup: no output", DDS_SampleProcessor_lookup_sample_handler(processor_, nullptr, reader_)},
            {"lookup: no reader", DDS_SampleProcessor_lookup_sample_handler(processor_, &out, nullptr)},
            {"readers: no processor", DDS_SampleProcessor_get_datareaders(nullptr, &readers)},
            {"readers: no sequence", DDS_SampleProcessor_get_datareaders(processor_, nullptr)},
            {"from condition: no output", DDS_SampleProcessor_get_sample_handler_from_conditionI(nullptr, nullptr)},
            {"reader state: delete NULL", DDS_SampleProcessorReaderState_delete(nullptr)},
            {"status handler: delete NULL", DDS_DataReaderStatusConditionHandler_delete(nullptr)},
    };
    for (const auto &c : cases) {
        // EXPECT and not ASSERT, so one wrong row does not hide the others, and what names the row
        // that failed.
        EXPECT_EQ(c.got, DDS_RETCODE_BAD_PARAMETER) << c.what;
    }
    DDS_DataReaderSeq_finalize(&readers);
    // Nothing of the refused attaches is attached.
    EXPECT_EQ(DDS_SampleProcessor_lookup_sample_handler(processor_, &out, reader_), DDS_RETCODE_PRECONDITION_NOT_MET);
}

// ---- Reader status-condition handler ----

struct StatusLog {
    // Guards calls, which is written by callbacks on pool threads as well as by the direct
    // dispatch on the test thread.
    std::mutex mutex;
    // One status bit for each callback, in the order they ran, which lets the test check the order
    // of dispatch.
    std::vector<DDS_StatusMask> calls;
    std::atomic<int> dataAvailable{0};
    std::atomic<int> matched{0};

    void note(DDS_StatusMask bit)
    {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(bit);
    }
    static void onDeadline(void *data, DDS_DataReader *, const DDS_RequestedDeadlineMissedStatus *)
    {
        static_cast<StatusLog *>(data)->note(DDS_REQUESTED_DEADLINE_MISSED_STATUS);
    }
    static void onDataAvailable(void *data, DDS_DataReader *)
    {
        auto *self = static_cast<StatusLog *>(data);
        self->note(DDS_DATA_AVAILABLE_STATUS);
        // The sample is not taken here, so the status may stay active and bring further calls for
        // the same sample. The test therefore waits for at least one call, not exactly one.
        self->dataAvailable++;
    }
    static void onMatched(void *data, DDS_DataReader *, const DDS_SubscriptionMatchedStatus *status)
    {
        auto *self = static_cast<StatusLog *>(data);
        self->note(DDS_SUBSCRIPTION_MATCHED_STATUS);
        // The callback also runs when a match is lost, and then current_count can be 0. Such a
        // call is noted but does not count as a match.
        if (status->current_count >= 1) {
            self->matched++;
        }
    }
};

TEST_F(SampleProcessorTest, StatusConditionHandlerRunsTheListenerOnPoolThreads)
{
    StatusLog log;
    // on_data_available stays null for now, because the refused case below needs a status whose
    // callback is missing.
    DDS_DataReaderListener listener = DDS_DataReaderListener_INITIALIZER;
    listener.listener_data = &log;
    listener.on_requested_deadline_missed = &StatusLog::onDeadline;
    listener.on_subscription_matched = &StatusLog::onMatched;

    // Refused: no reader, no listener, empty mask, a status without its callback.
    EXPECT_EQ(DDS_DataReaderStatusConditionHandler_new(nullptr, &listener, DDS_SUBSCRIPTION_MATCHED_STATUS), nullptr);
    EXPECT_EQ(DDS_DataReaderStatusConditionHandler_new(reader_, nullptr, DDS_SUBSCRIPTION_MATCHED_STATUS), nullptr);
    EXPECT_EQ(DDS_DataReaderStatusConditionHandler_new(reader_, &listener, 0), nullptr);
    {
        // The capture lives only in this block, so it covers just the one call whose message is
        // checked.
        testsupport::LogCapture capture;
        EXPECT_EQ(DDS_DataReaderStatusConditionHandler_new(reader_, &listener,
                                                           DDS_SUBSCRIPTION_MATCHED_STATUS | DDS_DATA_AVAILABLE_STATUS),
                  nullptr);
        EXPECT_TRUE(capture.contains(
                "DDS_DATA_AVAILABLE_STATUS is set in status mask, but on_data_available in listener is NULL"))
                << capture.joined();
    }

    // The fixed order: deadline missed before subscription matched.
    ASSERT_EQ(DDS_DataReaderStatusConditionHandler_dispatch(
                      DDS_SUBSCRIPTION_MATCHED_STATUS | DDS_REQUESTED_DEADLINE_MISSED_STATUS, reader_, &listener),
              DDS_RETCODE_OK);
    {
        // The dispatch was called directly, without a wait set, so both callbacks have already
        // run. The mask is a plain OR of bits and carries no order, so the order seen here comes
        // from the dispatch itself.
        std::lock_guard<std::mutex> lock(log.mutex);
        ASSERT_EQ(log.calls.size(), 2u);
        EXPECT_EQ(log.calls[0], DDS_REQUESTED_DEADLINE_MISSED_STATUS);
        EXPECT_EQ(log.calls[1], DDS_SUBSCRIPTION_MATCHED_STATUS);
        log.calls.clear();
    }

    // With the callback filled in, the same two statuses that were refused above are now accepted.
    listener.on_data_available = &StatusLog::onDataAvailable;
    const DDS_StatusMask mask = DDS_SUBSCRIPTION_MATCHED_STATUS | DDS_DATA_AVAILABLE_STATUS;
    DDS_DataReaderStatusConditionHandler *handler = DDS_DataReaderStatusConditionHandler_new(reader_, &listener, mask);
    ASSERT_NE(handler, nullptr);
    // The status condition belongs to the reader. The test configures it but neither creates nor
    // deletes it.
    DDS_StatusCondition *statusCondition = DDS_Entity_get_statuscondition(DDS_DataReader_as_entity(reader_));
    auto *condition = reinterpret_cast<DDS_Condition *>(statusCondition);
    // The same mask as the handler's, so the condition triggers only for statuses that have a
    // callback.
    ASSERT_EQ(DDS_StatusCondition_set_enabled_statuses(statusCondition, mask), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_Condition_set_handler(condition, &handler->condition_handler), DDS_RETCODE_OK);

    DDS_AsyncWaitSetProperty_t property;
    DDS_AsyncWaitSetProperty_t_initialize(&property);
    property.thread_pool_size = 2;
    DDS_AsyncWaitSet *aws = DDS_AsyncWaitSet_new(&property);
    DDS_AsyncWaitSetProperty_t_finalize(&property);
    ASSERT_NE(aws, nullptr);
    ASSERT_EQ(DDS_AsyncWaitSet_start(aws), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_AsyncWaitSet_attach_condition(aws, condition), DDS_RETCODE_OK);

    ASSERT_NO_FATAL_FAILURE(startWriter());
    // The match can be noticed only through the wait set here, since the earlier direct dispatch
    // ran before the writer was started and nothing else calls the listener.
    EXPECT_TRUE(waitUntil([&] { return log.matched.load() >= 1; }));
    publish(3, 3);
    EXPECT_TRUE(waitUntil([&] { return log.dataAvailable.load() >= 1; }));
    // The data-available callback reads the data; here the test takes it so the status resets.
    subtest::ShapeSeq data;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    EXPECT_TRUE(waitUntil([&] {
        if (readOrTake(data, infos, true) == DDS_RETCODE_OK) {
            // The loan goes back inside the loop body, so data and infos hold none when the poll
            // ends and infos can be finalized.
            returnLoan(data, infos);
            return true;
        }
        return false;
    }));
    DDS_SampleInfoSeq_finalize(&infos);

    // The order matters. Detaching first stops the pool from dispatching this condition. The
    // handler is then removed from the status condition, which lives on with the reader, and only
    // after that deleted, so the condition is not left pointing at freed memory.
    ASSERT_EQ(DDS_AsyncWaitSet_detach_condition(aws, condition), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_AsyncWaitSet_delete(aws), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Condition_set_handler(condition, nullptr), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataReaderStatusConditionHandler_delete(handler), DDS_RETCODE_OK);
}

}  // namespace
