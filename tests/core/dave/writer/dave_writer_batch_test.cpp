// Core writers that batch: writes, disposes and unregisters collected into batches reach an
// engine reader complete and in order with their own sequence numbers, key hashes and
// parameters; a batch goes out on flush, after the flush delay, when the QoS changes and when
// the writer is deleted; keep-all history limits block and time out as without batching; a late
// joiner of a transient-local writer gets every batched sample; an asynchronous writer's flush
// waits for the flow controller.
#include <chrono>
#include <cstring>
#include <thread>

#include "dave/writer/dave_flow_controller.h"
#include "writer_fixture.h"

namespace {

using namespace std::chrono_literals;
using testsupport::waitUntil;
using vox::rtps::ChangeKind;
using writertest::Shape;

class DaveWriterBatchTest : public writertest::WriterFixture {
protected:
    // Batching with no limit but `samples` (-1: none) and an infinite flush delay.
    static DAVEPsWriterQos batchingQos(int32_t samples = -1)
    {
        DAVEPsWriterQos qos = defaultQos();
        qos.history.depth = 100;
        qos.batch.enable = 1;
        qos.batch.maxSamples = samples;
        qos.batch.maxDataBytes = -1;
        qos.batch.maxMetaDataBytes = -1;
        return qos;
    }

    bool batchWrite(DAVEPsWriter *writer, int32_t kind, Shape *shape, DAVEWriteParams *params = nullptr,
                    DAVEReturnCode_t *reason = nullptr)
    {
        return DAVEPsWriter_writeBatchInternal(writer, reason, kind, -1, nullptr, nullptr, shape, nullptr, params,
                                               worker_) != 0;
    }

    bool flush(DAVEPsWriter *writer)
    {
        DAVEReturnCode_t reason = DAVE_RETCODE_ERROR;
        const bool ok = DAVEPsWriter_flushBatchInternal(writer, &reason, VOX_TRUE, worker_) != 0;
        EXPECT_EQ(DAVE_RETCODE_OK, reason);
        return ok;
    }
};

TEST_F(DaveWriterBatchTest, KeyedChangesOfABatchArriveCompleteAndInOrder)
{
    DAVEPsWriter *writer = newWriter("BatchedSquare", batchingQos(4));
    ASSERT_NE(nullptr, writer);
    EXPECT_TRUE(DAVEPsWriter_isBatching(writer));
    writertest::Collector *reader = newReader("BatchedSquare");
    ASSERT_NE(nullptr, reader);
    ASSERT_TRUE(waitMatched(writer, 1, reader));

    Shape *one = types_->makeShape(1, "BLUE", 10);
    Shape *two = types_->makeShape(2, "RED", 20);
    Shape *oneAgain = types_->makeShape(1, "BLUE", 11);
    // Write, write, dispose, write | unregister, write: two batches of 4 samples and one of 2
    // left for the flush.
    ASSERT_TRUE(batchWrite(writer, DAVE_CHANGE_KIND_WRITE, one));
    ASSERT_TRUE(batchWrite(writer, DAVE_CHANGE_KIND_WRITE, two));
    ASSERT_TRUE(batchWrite(writer, DAVE_CHANGE_KIND_DISPOSE, two));
    DAVEWriteParams params{};
    ASSERT_TRUE(batchWrite(writer, DAVE_CHANGE_KIND_WRITE, oneAgain, &params));
    // The identity a batched sample gets comes back at once.
    EXPECT_EQ(4u, params.identity.sequenceNumber.low);
    ASSERT_TRUE(batchWrite(writer, DAVE_CHANGE_KIND_UNREGISTER, two));
    ASSERT_TRUE(batchWrite(writer, DAVE_CHANGE_KIND_WRITE, one));
    ASSERT_TRUE(reader->waitFor(4));
    EXPECT_EQ(4u, reader->samples().size());  // the second batch is not full
    ASSERT_TRUE(flush(writer));
    ASSERT_TRUE(reader->waitFor(6));

    const auto samples = reader->samples();
    ASSERT_EQ(6u, samples.size());
    const struct {
        ChangeKind kind;
        int32_t id;
        int32_t x;
    } expected[] = {{ChangeKind::Alive, 1, 10},        {ChangeKind::Alive, 2, 20},
                    {ChangeKind::Disposed, 2, 0},      {ChangeKind::Alive, 1, 11},
                    {ChangeKind::DisposedUnregistered, 2, 0}, {ChangeKind::Alive, 1, 10}};
    for (std::size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(static_cast<vox::rtps::SequenceNumber>(i + 1), samples[i].sn);
        EXPECT_EQ(expected[i].kind, samples[i].kind);
        ASSERT_TRUE(samples[i].hasKeyHash);
        EXPECT_EQ(expected[i].id, decode(samples[i]).id);
        if (expected[i].kind == ChangeKind::Alive) {
            EXPECT_EQ(expected[i].x, decode(samples[i]).x);
        }
    }
    EXPECT_EQ(samples[0].keyHash, samples[3].keyHash);
    EXPECT_EQ(samples[1].keyHash, samples[4].keyHash);
    EXPECT_NE(samples[0].keyHash, samples[1].keyHash);

    // An unknown change kind is refused and sends nothing.
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    EXPECT_FALSE(batchWrite(writer, 7, one, nullptr, &reason));
    EXPECT_EQ(DAVE_RETCODE_BAD_PARAMETER, reason);
    types_->shape->deleteSample(one);
    types_->shape->deleteSample(two);
    types_->shape->deleteSample(oneAgain);
}

TEST_F(DaveWriterBatchTest, FlushSendsAtOnceAndTheDelaySendsWithoutIt)
{
    DAVEPsWriter *held = newWriter("HeldBatch", batchingQos());
    DAVEPsWriterQos timed = batchingQos();
    timed.batch.maxFlushDelay = vox::osapi::ntpTimeFromMilliseconds(100);
    DAVEPsWriter *delayed = newWriter("TimedBatch", timed);
    writertest::Collector *heldReader = newReader("HeldBatch");
    writertest::Collector *delayedReader = newReader("TimedBatch");
    ASSERT_TRUE(waitMatched(held, 1, heldReader));
    ASSERT_TRUE(waitMatched(delayed, 1, delayedReader));

    for (int32_t x = 1; x <= 3; ++x) {
        ASSERT_EQ(DAVE_RETCODE_OK, write(held, 1, "A", x));
        ASSERT_EQ(DAVE_RETCODE_OK, write(delayed, 1, "A", x));
    }
    // The delayed batch goes out by itself; the held one stays (it was written as early).
    ASSERT_TRUE(delayedReader->waitFor(3));
    EXPECT_TRUE(heldReader->samples().empty());
    EXPECT_EQ(0, pushed(held));
    ASSERT_TRUE(flush(held));
    EXPECT_EQ(3, pushed(held));
    ASSERT_TRUE(heldReader->waitFor(3));
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(static_cast<int32_t>(i + 1), decode(heldReader->samples()[i]).x);
        EXPECT_EQ(static_cast<int32_t>(i + 1), decode(delayedReader->samples()[i]).x);
    }
}

TEST_F(DaveWriterBatchTest, QosChangeAndDeletionSendWhatWaits)
{
    DAVEPsWriter *writer = newWriter("ChangingBatch", batchingQos());
    writertest::Collector *reader = newReader("ChangingBatch");
    ASSERT_TRUE(waitMatched(writer, 1, reader));
    ASSERT_EQ(DAVE_RETCODE_OK, write(writer, 1, "A", 1));
    ASSERT_EQ(DAVE_RETCODE_OK, write(writer, 1, "A", 2));
    DAVEPsWriterQos qos{};
    ASSERT_TRUE(DAVEPsWriter_getQos(writer, &qos, worker_));
    qos.batch.enable = 0;
    ASSERT_TRUE(DAVEPsWriter_setQos(writer, nullptr, &qos, worker_));
    EXPECT_FALSE(DAVEPsWriter_isBatching(writer));
    ASSERT_TRUE(reader->waitFor(2));
    // Not batching any more: a write goes out by itself.
    ASSERT_EQ(DAVE_RETCODE_OK, write(writer, 1, "A", 3));
    ASSERT_TRUE(reader->waitFor(3));

    qos.batch.enable = 1;
    ASSERT_TRUE(DAVEPsWriter_setQos(writer, nullptr, &qos, worker_));
    EXPECT_TRUE(DAVEPsWriter_isBatching(writer));
    ASSERT_EQ(DAVE_RETCODE_OK, write(writer, 1, "A", 4));
    destroyWriter(writer);
    ASSERT_TRUE(reader->waitFor(4));
    EXPECT_EQ(4, decode(reader->samples()[3]).x);
}

TEST_F(DaveWriterBatchTest, KeepAllLimitsBlockAndTimeOutAsWithoutBatching)
{
    DAVEPsWriterQos qos = batchingQos();
    qos.history.kind = 1;
    qos.maxSamples = 2;
    qos.reliability.maxBlockingTime = vox::osapi::ntpTimeFromMilliseconds(200);
    DAVEPsWriter *writer = newWriter("BlockingBatch", qos);
    writertest::Collector *reader = newReader("BlockingBatch");
    ASSERT_TRUE(waitMatched(writer, 1, reader));
    silenceB(true);  // the reader acknowledges nothing

    ASSERT_EQ(DAVE_RETCODE_OK, write(writer, 1, "A", 1));
    ASSERT_EQ(DAVE_RETCODE_OK, write(writer, 1, "A", 2));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(DAVE_RETCODE_TIMEOUT, write(writer, 1, "A", 3));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
    EXPECT_EQ(2, pushed(writer));  // the batch went out so that it could be acknowledged

    silenceB(false);
    const VOXNtpTime longWait{10, 0};
    EXPECT_EQ(DAVE_RETCODE_OK, DAVEPsWriter_waitForAcknowledgments(writer, &longWait, worker_));
    ASSERT_EQ(DAVE_RETCODE_OK, write(writer, 1, "A", 4));
    ASSERT_EQ(DAVE_RETCODE_OK, DAVEPsWriter_waitForAcknowledgments(writer, &longWait, worker_));
    ASSERT_TRUE(reader->waitFor(3));
    const auto samples = reader->samples();
    EXPECT_EQ(1, decode(samples[0]).x);
    EXPECT_EQ(2, decode(samples[1]).x);
    EXPECT_EQ(4, decode(samples[2]).x);  // the timed-out sample never went out
}

TEST_F(DaveWriterBatchTest, LateJoinerOfADurableWriterGetsEverySample)
{
    DAVEPsWriterQos qos = batchingQos(3);
    qos.durability.kind = 1;
    DAVEPsWriter *writer = newWriter("DurableBatch", qos);
    for (int32_t x = 1; x <= 5; ++x) {
        ASSERT_EQ(DAVE_RETCODE_OK, write(writer, x % 2, "A", x));
    }
    ASSERT_TRUE(flush(writer));
    writertest::Collector *late = newReader("DurableBatch", true, true);
    ASSERT_NE(nullptr, late);
    ASSERT_TRUE(late->waitFor(5));
    const auto samples = late->samples();
    ASSERT_EQ(5u, samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        EXPECT_EQ(static_cast<int32_t>(i + 1), decode(samples[i]).x);
    }
}

TEST_F(DaveWriterBatchTest, AsynchronousWriterFlushWaitsForTheFlowController)
{
    DAVEFlowControllerRegistry *registry = DAVEFlowControllerRegistry_new();
    ASSERT_NE(nullptr, registry);
    // On demand: tokens come only when the controller is triggered.
    DAVEFlowControllerProperty property{DAVE_FLOW_CONTROLLER_SCHED_RR, -1, -1, -1,
                                        DAVE_FLOW_CONTROLLER_PERIOD_INFINITE, 0, -1};
    VOXReturnCode_t result = VOX_RETCODE_OK;
    DAVEFlowController *controller =
            DAVEFlowControllerRegistry_create(registry, "onDemand", VOX_FALSE, &property, &result);
    ASSERT_NE(nullptr, controller);
    DAVEPsWriterQos qos = batchingQos();
    qos.publishMode.flowController = controller;
    qos.reliability.maxBlockingTime = vox::osapi::ntpTimeFromMilliseconds(300);
    DAVEPsWriter *writer = newWriter("PacedBatch", qos);
    writertest::Collector *reader = newReader("PacedBatch");
    ASSERT_TRUE(waitMatched(writer, 1, reader));

    for (int32_t x = 1; x <= 3; ++x) {
        ASSERT_EQ(DAVE_RETCODE_OK, write(writer, 1, "A", x));
    }
    // The writes are still queued: the flush gives up after max_blocking_time.
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    EXPECT_FALSE(DAVEPsWriter_flushBatchInternal(writer, &reason, VOX_TRUE, worker_));
    EXPECT_EQ(DAVE_RETCODE_TIMEOUT, reason);
    EXPECT_EQ(0, pushed(writer));
    // Once the controller ran them they are in the batch, and the flush sends them.
    DAVEFlowController_trigger(controller);
    ASSERT_TRUE(waitUntil([&] { return DAVEPsWriter_flushBatchInternal(writer, nullptr, VOX_TRUE, worker_) != 0; }));
    ASSERT_TRUE(reader->waitFor(3));
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(static_cast<int32_t>(i + 1), decode(reader->samples()[i]).x);
    }
    destroyWriter(writer);
    EXPECT_EQ(VOX_RETCODE_OK, DAVEFlowControllerRegistry_destroy(registry, controller));
    DAVEFlowControllerRegistry_delete(registry);
}

}  // namespace
