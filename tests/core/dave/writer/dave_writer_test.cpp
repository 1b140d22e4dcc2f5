// Core writers over the engine: keyed instances and the change kinds readers receive, bad input
// that leaves the history alone, keep-all blocking, late joiners of a transient-local writer,
// deadlines, liveliness, incompatible QoS, held-back publications and the flow controller.
#include <chrono>
#include <functional>
#include <map>
#include <cstring>
#include <set>
#include <thread>

#include "cdr/cdr_stream.h"
#include "dave/writer/dave_flow_controller.h"
#include "dave/reader/dave_reader.h"
#include "dave/vocabulary/dave_vocabulary.h"
#include "writer_fixture.h"

namespace {

using namespace std::chrono_literals;
using testsupport::waitUntil;
using vox::rtps::ChangeKind;
using writertest::Shape;
using writertest::StatusCounts;

// Adds nothing of its own: it names the suite, and the tests reach the engine through inherited
// helpers such as newWriter, newReader, write, waitMatched, pushed and silenceB. The tests placed
// after the unnamed namespace still find the class, as they are in the same translation unit.
class DaveWriterTest : public writertest::WriterFixture {};

// Three writes, a dispose and an unregister must reach the reader as five changes in that order.
// The test then asks the writer about the same history from its own side: cache counts, matched
// readers, acknowledgments and the count of samples written.
TEST_F(DaveWriterTest, KeyedInstancesArriveWithTheirChangeKinds)
{
    StatusCounts counts;
    DAVEPsWriterQos qos = defaultQos();
    // Room for more than the five changes of the test. The fixture's default depth is 1, with
    // which a second write to instance 1 could replace the first before the reader has it.
    qos.history.depth = 10;
    DAVEPsWriter *writer = newWriter("Square", qos, &counts);
    ASSERT_NE(nullptr, writer);
    EXPECT_EQ(DAVE_TYPE_PLUGIN_USER_KEY, DAVEPsWriter_getKeyKind(writer));
    writertest::Collector *reader = newReader("Square");
    ASSERT_NE(nullptr, reader);
    // The match has to come before the first write, since the default writer is volatile and a
    // reader that joins later would miss the start of the expected list.
    ASSERT_TRUE(waitMatched(writer, 1, reader));
    // The listener's report is awaited apart from the match itself, because counts.entity can be
    // compared once the callback has stored it.
    ASSERT_TRUE(waitUntil([&] { return counts.matched.load() >= 1; }));
    // The entity handed to a listener is the endpoint, not the writer. WritingListener below
    // depends on the same rule when it calls DAVEPsWriter_fromEndpoint.
    EXPECT_EQ(DAVEPsWriter_getEndpoint(writer), counts.entity.load());

    // Register, look up and read back the key of instance 1.
    Shape *one = types_->makeShape(1, "BLUE", 0);
    // Registering sends no change and uses up no sequence number: the write through this handle
    // further down gets number 3, after two plain writes.
    DAVEInstanceHandle handle{};
    ASSERT_TRUE(DAVEPsWriter_registerInstance(writer, &handle, one, nullptr, worker_));
    EXPECT_EQ(1, handle.isValid);
    DAVEInstanceHandle looked{};
    ASSERT_TRUE(DAVEPsWriter_lookupInstance(writer, one, &looked, worker_));
    EXPECT_EQ(0, std::memcmp(handle.value, looked.value, 16));
    // A fresh sample takes the key, so the id of 1 checked below must come from the handle and not
    // from what makeShape put into the first sample.
    auto *key = static_cast<Shape *>(types_->shape->createSample());
    ASSERT_TRUE(DAVEPsWriter_getKey(writer, nullptr, key, &handle, worker_));
    EXPECT_EQ(1, key->id);
    types_->shape->deleteSample(key);

    // These two writes pass no handle, so the writer finds the instance from the key in the
    // sample. Instance 2 was not registered before and comes into being with its first write.
    ASSERT_EQ(DAVE_RETCODE_OK, write(writer, 1, "BLUE", 10));
    ASSERT_EQ(DAVE_RETCODE_OK, write(writer, 2, "RED", 20));
    // Writing through the registered handle, with parameters: the identity comes back.
    DAVEWriteParams params{};
    params.handle = &handle;
    ASSERT_EQ(DAVE_RETCODE_OK, write(writer, 1, "BLUE", 11, &params));
    // Numbers 1 and 2 went to the two writes above, so this write gets 3. The writer fills the
    // identity into the caller's params, and the acknowledgment query near the end uses it again.
    EXPECT_EQ(3u, params.identity.sequenceNumber.low);
    DAVEGuid guid{};
    DAVEPsWriter_getGuid(writer, &guid);
    EXPECT_EQ(0, std::memcmp(&guid, &params.identity.writerGuid, sizeof(guid)));
    // Dispose instance 2 by its sample, unregister instance 1 by its handle alone.
    Shape *two = types_->makeShape(2, "", 0);
    ASSERT_TRUE(DAVEPsWriter_disposeInternal(writer, nullptr, nullptr, nullptr, two, nullptr, worker_));
    // No sample goes with this call, yet the reader must still learn which key is meant: the last
    // row of the expected table wants id 1 from the handle alone.
    DAVEWriteParams byHandle{};
    byHandle.handle = &handle;
    ASSERT_TRUE(DAVEPsWriter_unregisterInstanceInternal(writer, nullptr, nullptr, nullptr, nullptr, &byHandle,
                                                        worker_));
    EXPECT_FALSE(DAVEPsWriter_lookupInstance(writer, one, &looked, worker_));  // no longer registered

    // Five changes are three writes, one dispose and one unregister; the registration adds none.
    ASSERT_TRUE(reader->waitFor(5));
    const auto samples = reader->samples();
    ASSERT_EQ(5u, samples.size());
    // Rows stand in the order the changes were made. Unregistering instance 1 is expected to
    // dispose it as well, hence the combined kind in the last row;
    // CoreReaderSeesTheWritersInstanceStates turns autodisposeUnregisteredInstances off and gets a
    // no-writers state instead.
    const struct {
        ChangeKind kind;
        int32_t id;
        int32_t x;
    } expected[] = {{ChangeKind::Alive, 1, 10},
                    {ChangeKind::Alive, 2, 20},
                    {ChangeKind::Alive, 1, 11},
                    {ChangeKind::Disposed, 2, 0},
                    {ChangeKind::DisposedUnregistered, 1, 0}};
    for (std::size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].kind, samples[i].kind);
        // Asserted rather than expected, since the key hash comparisons after the loop mean
        // nothing for a change that carries no hash.
        ASSERT_TRUE(samples[i].hasKeyHash);
        // Dispose and unregister carry the key only: the id decodes, the rest is left empty.
        const Decoded decoded = decode(samples[i]);
        EXPECT_EQ(expected[i].id, decoded.id);
        if (expected[i].kind == ChangeKind::Alive) {
            EXPECT_EQ(expected[i].x, decoded.x);
        }
    }
    // Changes 0, 2 and 4 belong to instance 1, changes 1 and 3 to instance 2. The hash has to stay
    // the same whether the change carries a full sample or just the key, or readers would see
    // different instances.
    EXPECT_EQ(samples[0].keyHash, samples[2].keyHash);
    EXPECT_EQ(samples[0].keyHash, samples[4].keyHash);
    EXPECT_EQ(samples[1].keyHash, samples[3].keyHash);
    EXPECT_NE(samples[0].keyHash, samples[1].keyHash);
    // The local instance handle has the same 16 bytes as the key hash on the wire, so a handle can
    // be compared directly with what a reader received.
    EXPECT_EQ(0, std::memcmp(handle.value, samples[0].keyHash.data(), 16));

    DAVEDataWriterCacheStatus cache{};
    ASSERT_TRUE(DAVEPsWriter_getDataWriterCacheStatus(writer, &cache, worker_));
    // Instance 2 was disposed and instance 1 unregistered. Instance 1 counts as unregistered and
    // not as disposed too, although its last change told the reader both, so each instance falls
    // into one count.
    EXPECT_EQ(0, cache.aliveInstanceCount);
    EXPECT_EQ(1, cache.disposedInstanceCount);
    EXPECT_EQ(1, cache.unregisteredInstanceCount);
    // What the engine history still holds of the five changes (those the reader has not
    // acknowledged yet).
    EXPECT_LE(cache.sampleCount, 5);
    // The current count depends on how quickly acknowledgments arrive, so the test holds it to
    // bounds: at most the five changes, and not above the peak.
    EXPECT_GE(cache.sampleCountPeak, cache.sampleCount);

    // The matched reader is listed, with what discovery knows of it.
    DAVEPsWriterReaderIterator *iterator = nullptr;
    int32_t count = 0;
    // A successful begin is paired with an end that hands the iterator back. Between them each
    // next call moves one reader on: with one match the first call gives a handle and the second
    // reports the end by returning false.
    ASSERT_TRUE(DAVEPsWriter_beginGetMatchingPsReaders(writer, &iterator, &count, worker_));
    EXPECT_EQ(1, count);
    DAVEInstanceHandle readerHandle{};
    ASSERT_TRUE(DAVEPsWriter_getNextMatchingPsReader(writer, nullptr, iterator, &readerHandle, worker_));
    EXPECT_FALSE(DAVEPsWriter_getNextMatchingPsReader(writer, nullptr, iterator, &readerHandle, worker_));
    EXPECT_TRUE(DAVEPsWriter_endGetMatchingPsReaders(writer, iterator, worker_));
    DAVERemoteEndpointInfo info{};
    // Polled, so that the reader's discovery data may turn up later than the match does.
    ASSERT_TRUE(waitUntil([&] {
        return DAVEPsWriter_getMatchedSubscriptionData(writer, nullptr, &readerHandle, &info, worker_) != 0;
    }));
    EXPECT_STREQ("Square", info.topicName);
    EXPECT_GE(DAVEPsWriter_getMatchedDestinations(writer, nullptr, worker_), 1);
    // Seconds first, then the fraction of a second: this is 10 seconds, an upper bound that is not
    // used up once the reader has acknowledged.
    const VOXNtpTime wait{10, 0};
    EXPECT_EQ(DAVE_RETCODE_OK, DAVEPsWriter_waitForAcknowledgments(writer, &wait, worker_));
    VOXBoolean acknowledged = VOX_FALSE;
    // Asks about one sample by its identity, here number 3 of this writer as filled in by the
    // write with params.
    EXPECT_EQ(DAVE_RETCODE_OK, DAVEWriter_isSampleAppAck(writer, &acknowledged, &params.identity, worker_));
    EXPECT_TRUE(acknowledged);
    int64_t written = 0;
    EXPECT_EQ(DAVE_RETCODE_OK, DAVEWriter_getSessionSampleCount(writer, &written, 0, worker_));
    // The three writes count; the dispose and the unregister do not, although they took places in
    // the same stream of changes.
    EXPECT_EQ(3, written);

    types_->shape->deleteSample(one);
    types_->shape->deleteSample(two);
}

// Two instances are written first, then each row of a table makes a call that must be refused with
// its own code. Afterwards the push count and the instance count must stand where they were, which
// shows that a refusal leaves no trace behind.
TEST_F(DaveWriterTest, RefusedCallsLeaveTheHistoryAndTheWireAlone)
{
    DAVEPsWriterQos qos = defaultQos();
    // The row with the earlier timestamp depends on this: when order goes by source timestamp, a
    // writer may not step back in time.
    qos.destinationOrder.kind = 1;  // by source timestamp
    // Instances 1 and 2 use up both places, so the write of instance 3 in the table is refused
    // until instance 1 is unregistered near the end.
    qos.resourceLimits.instanceAllocation.maximal = 2;
    DAVEPsWriter *writer = newWriter("Refusals", qos);
    DAVEPsWriter *other = newWriter("Other", defaultQos());
    ASSERT_NE(nullptr, writer);
    ASSERT_NE(nullptr, other);

    // A fixed time of 1000 seconds makes the later comparison exact: the refused write is stamped
    // 999, one second earlier.
    VOXNtpTime later{1000, 0};
    DAVEWriteParams stamped{};
    stamped.sourceTimestamp = &later;
    ASSERT_EQ(DAVE_RETCODE_OK, write(writer, 1, "A", 1, &stamped));
    Shape *one = types_->makeShape(1, "A", 1);
    DAVEInstanceHandle otherHandle{};
    ASSERT_TRUE(DAVEPsWriter_registerInstance(other, &otherHandle, one, nullptr, worker_));
    // Handles follow the key, so instance 1 of the other writer would have the same bytes as
    // instance 1 here and be accepted. Inverting the last byte makes a handle that matches neither
    // instance.
    otherHandle.value[15] ^= 0xFF;  // an instance no writer has
    DAVEInstanceHandle handleOne{};
    ASSERT_TRUE(DAVEPsWriter_lookupInstance(writer, one, &handleOne, worker_));
    // Carries the same 1000 second stamp as the write before it, so an equal timestamp is accepted
    // and just an earlier one is refused.
    ASSERT_EQ(DAVE_RETCODE_OK, write(writer, 2, "B", 2, &stamped));
    // The baseline is taken after the last accepted write; the comparison after the table shows
    // whether a refused call pushed something.
    const int64_t sent = pushed(writer);

    VOXNtpTime earlier{999, 0};
    // Each row holds a label for the trace, the expected code and a call. The lambdas capture by
    // reference and run in the loop further down, so the handles, the timestamps and the sample
    // have to live until then.
    const struct {
        const char *what;
        DAVEReturnCode_t expected;
        std::function<DAVEReturnCode_t()> call;
    } cases[] = {
            {"NULL sample", DAVE_RETCODE_BAD_PARAMETER,
             [&] {
                 // Starting from OK makes a call that fails without giving a reason show up as a
                 // mismatch. The rows below that call the writer directly do the same.
                 DAVEReturnCode_t r = DAVE_RETCODE_OK;
                 DAVEPsWriter_writeInternal(writer, nullptr, &r, -1, nullptr, nullptr, nullptr, nullptr, worker_);
                 return r;
             }},
            {"handle of no instance of the writer", DAVE_RETCODE_BAD_PARAMETER,
             [&] {
                 DAVEWriteParams p{};
                 p.handle = &otherHandle;
                 return write(writer, 1, "A", 5, &p);
             }},
            {"handle of another instance than the sample's", DAVE_RETCODE_PRECONDITION_NOT_MET,
             [&] {
                 // The handle is valid and belongs to instance 1, but the sample's key says 2. The
                 // writer has to compare the two instead of trusting the handle, otherwise the
                 // sample would be filed under the wrong instance.
                 DAVEWriteParams p{};
                 p.handle = &handleOne;
                 return write(writer, 2, "B", 5, &p);
             }},
            {"timestamp before the last one", DAVE_RETCODE_PRECONDITION_NOT_MET,
             [&] {
                 DAVEWriteParams p{};
                 p.sourceTimestamp = &earlier;
                 return write(writer, 1, "A", 5, &p);
             }},
            {"instance limit", DAVE_RETCODE_OUT_OF_RESOURCES, [&] { return write(writer, 3, "C", 5); }},
            {"unregister of an unknown instance", DAVE_RETCODE_PRECONDITION_NOT_MET,
             [&] {
                 // Id 7 is neither written nor registered in this test, so there is nothing to
                 // unregister, and the call must not create the instance on the way.
                 Shape *unknown = types_->makeShape(7, "", 0);
                 DAVEReturnCode_t r = DAVE_RETCODE_OK;
                 // The sample is the fourth argument here, whereas disposeInternal takes it as the
                 // fifth. Both are plain pointers, so the compiler does not notice a mix-up.
                 DAVEPsWriter_unregisterInstanceInternal(writer, &r, nullptr, unknown, nullptr, nullptr, worker_);
                 types_->shape->deleteSample(unknown);
                 return r;
             }},
            {"dispose without data or handle", DAVE_RETCODE_BAD_PARAMETER,
             [&] {
                 DAVEReturnCode_t r = DAVE_RETCODE_OK;
                 DAVEPsWriter_disposeInternal(writer, &r, nullptr, nullptr, nullptr, nullptr, worker_);
                 return r;
             }},
            {"unknown change kind", DAVE_RETCODE_BAD_PARAMETER,
             [&] {
                 // The sample is a good one of a known instance, which leaves the change kind 9 as
                 // the one reason for a refusal.
                 DAVEReturnCode_t r = DAVE_RETCODE_OK;
                 DAVEPsWriter_writeBatchInternal(writer, &r, 9, -1, nullptr, nullptr, one, nullptr, nullptr, worker_);
                 return r;
             }},
    };
    // The rows share one writer and run in order. The instance limit row works because the rows
    // before it leave instances 1 and 2 registered, so a new row must not remove either of them.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.expected, c.call());
    }
    EXPECT_EQ(sent, pushed(writer));
    DAVEDataWriterCacheStatus cache{};
    ASSERT_TRUE(DAVEPsWriter_getDataWriterCacheStatus(writer, &cache, worker_));
    // Instances 1 and 2 alone: the refused write of instance 3 and the refused unregister of
    // instance 7 left no entry.
    EXPECT_EQ(2, cache.aliveInstanceCount);
    EXPECT_EQ(0, cache.sampleCount);  // no reader: nothing kept
    // An unregistered instance makes room for a new one.
    ASSERT_TRUE(DAVEPsWriter_unregisterInstanceInternal(writer, nullptr, nullptr, one, nullptr, &stamped, worker_));
    // The same write that the table saw refused for want of room now succeeds in the place
    // instance 1 gave up.
    EXPECT_EQ(DAVE_RETCODE_OK, write(writer, 3, "C", 5, &stamped));

    // A writer that is not enabled writes nothing; one whose type is not registered is refused.
    DAVEPsWriter *disabled = newWriter("Disabled", defaultQos(), nullptr, "Shape", false);
    // The last argument of newWriter left this writer disabled. The write is turned down with its
    // own code, so an application can tell it from a bad argument.
    EXPECT_EQ(DAVE_RETCODE_NOT_ENABLED, write(disabled, 1, "A", 1));
    // Enabling the endpoint by the group's path makes the engine writer too.
    ASSERT_TRUE(DAVEPsGroup_enable(group_, nullptr, worker_));
    // The writer was not enabled by a call of its own: enabling the group carried over to the
    // endpoint it contains, and the same write that failed above now goes through.
    EXPECT_TRUE(DAVEPsWriter_isEnabled(disabled));
    EXPECT_EQ(DAVE_RETCODE_OK, write(disabled, 1, "A", 1));
    // One variable collects the reason of the three failing creations below. It is checked after
    // each of them, before the next call overwrites it.
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    DAVEPsWriterQos plain = defaultQos();
    EXPECT_EQ(nullptr, DAVEParticipant_createLocalWriter(a_, &reason, nullptr, group_, "T", "Unknown", 0, &plain,
                                                         nullptr, 0, worker_));
    EXPECT_EQ(DAVE_RETCODE_PRECONDITION_NOT_MET, reason);
    // QoS the writer cannot follow: no history depth, an encoding it does not write.
    plain.history.depth = 0;
    EXPECT_EQ(nullptr, DAVEParticipant_createLocalWriter(a_, &reason, nullptr, group_, "T", "Shape", 0, &plain,
                                                         nullptr, 0, worker_));
    EXPECT_EQ(DAVE_RETCODE_INCONSISTENT_POLICY, reason);
    // Back to the defaults, so that the depth of 0 from the previous case cannot be what makes
    // this creation fail.
    plain = defaultQos();
    plain.representation.value[0] = 1;  // XML
    EXPECT_EQ(nullptr, DAVEParticipant_createLocalWriter(a_, &reason, nullptr, group_, "T", "Shape", 0, &plain,
                                                         nullptr, 0, worker_));
    EXPECT_EQ(DAVE_RETCODE_INCONSISTENT_POLICY, reason);
    types_->shape->deleteSample(one);
}

// With the reader silent, two samples fill the history and stay there, so a third write waits the
// full blocking time and gives up. Once the reader answers again the history empties and writing
// goes on.
TEST_F(DaveWriterTest, KeepAllBlocksUpToMaxBlockingTimeThenTimesOut)
{
    DAVEPsWriterQos qos = defaultQos();
    qos.history.kind = 1;
    // This caps the whole writer across its instances, which is why the write to instance 2 times
    // out as well. The next test uses the limit per instance instead.
    qos.maxSamples = 2;
    // Each of the two refused writes below waits this long, so the test spends about 400 ms in
    // them.
    qos.reliability.maxBlockingTime = vox::osapi::ntpTimeFromMilliseconds(200);
    DAVEPsWriter *writer = newWriter("Blocking", qos);
    writertest::Collector *reader = newReader("Blocking");
    ASSERT_NE(nullptr, reader);
    ASSERT_TRUE(waitMatched(writer, 1, reader));
    silenceB(true);  // the reader acknowledges nothing

    ASSERT_EQ(DAVE_RETCODE_OK, write(writer, 1, "A", 1));
    ASSERT_EQ(DAVE_RETCODE_OK, write(writer, 1, "A", 2));
    // Taken with both places in use; the two writes that time out must not move it.
    const int64_t sent = pushed(writer);
    // Samples 1 and 2 are both unacknowledged and keep-all may not replace them, so no place comes
    // free within the 200 ms.
    EXPECT_EQ(DAVE_RETCODE_TIMEOUT, write(writer, 1, "A", 3));
    // A new instance whose first write times out is not kept.
    EXPECT_EQ(DAVE_RETCODE_TIMEOUT, write(writer, 2, "B", 1));
    Shape *two = types_->makeShape(2, "B", 1);
    DAVEInstanceHandle handle{};
    EXPECT_FALSE(DAVEPsWriter_lookupInstance(writer, two, &handle, worker_));
    types_->shape->deleteSample(two);
    EXPECT_EQ(sent, pushed(writer));
    const VOXNtpTime shortWait = vox::osapi::ntpTimeFromMilliseconds(50);
    // The waiting call is tried while the reader is still silent, to show that it reports a
    // timeout and not success when samples are outstanding.
    EXPECT_EQ(DAVE_RETCODE_TIMEOUT, DAVEPsWriter_waitForAcknowledgments(writer, &shortWait, worker_));

    silenceB(false);
    const VOXNtpTime longWait{10, 0};
    // Waiting here matters for the next write: without it that write would have just its own 200
    // ms for the reader to come back and acknowledge.
    EXPECT_EQ(DAVE_RETCODE_OK, DAVEPsWriter_waitForAcknowledgments(writer, &longWait, worker_));
    EXPECT_EQ(DAVE_RETCODE_OK, DAVEPsWriterGroup_waitForAcknowledgments(group_, &longWait, worker_));
    ASSERT_EQ(DAVE_RETCODE_OK, write(writer, 1, "A", 4));
    // Three of the five writes were accepted, those with x 1, 2 and 4, so index 1 holds 2 and
    // index 2 holds 4.
    ASSERT_TRUE(reader->waitFor(3));
    const auto samples = reader->samples();
    EXPECT_EQ(2, decode(samples[1]).x);
    EXPECT_EQ(4, decode(samples[2]).x);  // the timed-out sample never went out
}

// Instance 1 is filled up to its own limit while the reader is silent. A further write to it must
// time out, whereas a write to instance 2 passes at once.
TEST_F(DaveWriterTest, KeepAllPerInstanceLimitBlocksOnlyThatInstance)
{
    DAVEPsWriterQos qos = defaultQos();
    qos.history.kind = 1;
    // The writer-wide cap is left at its default here, so the limit of two for each key is the one
    // that stops instance 1.
    qos.resourceLimits.maxSamplesPerInstance = 2;
    qos.reliability.maxBlockingTime = vox::osapi::ntpTimeFromMilliseconds(150);
    DAVEPsWriter *writer = newWriter("PerInstance", qos);
    writertest::Collector *reader = newReader("PerInstance");
    ASSERT_NE(nullptr, reader);
    ASSERT_TRUE(waitMatched(writer, 1, reader));
    silenceB(true);
    ASSERT_EQ(DAVE_RETCODE_OK, write(writer, 1, "A", 1));
    ASSERT_EQ(DAVE_RETCODE_OK, write(writer, 1, "A", 2));
    EXPECT_EQ(DAVE_RETCODE_TIMEOUT, write(writer, 1, "A", 3));
    EXPECT_EQ(DAVE_RETCODE_OK, write(writer, 2, "B", 1));  // another instance has room
    silenceB(false);
    // Once acknowledged, room again (waited for: on a loaded machine the acknowledgment can take
    // longer than the write's own blocking time).
    const VOXNtpTime longWait{10, 0};
    EXPECT_EQ(DAVE_RETCODE_OK, DAVEPsWriter_waitForAcknowledgments(writer, &longWait, worker_));
    EXPECT_EQ(DAVE_RETCODE_OK, write(writer, 1, "A", 4));
    // Four samples are due: x 1, 2 and 4 of instance 1 and the single one of instance 2.
    ASSERT_TRUE(reader->waitFor(4));
    // Filtered by id because the sample of instance 2 also has x 1 and would appear in the list.
    // What remains must be 1, 2, 4, without the 3 that timed out.
    std::vector<int32_t> ones;
    for (const auto &sample : reader->samples()) {
        if (decode(sample).id == 1) {
            ones.push_back(decode(sample).x);
        }
    }
    EXPECT_EQ((std::vector<int32_t>{1, 2, 4}), ones);
}

/* Room in an instance comes back sample by sample: once its oldest sample is acknowledged the
 * next write goes on, even while newer ones still wait for the reader. */
TEST_F(DaveWriterTest, KeepAllPerInstanceLimitFreesRoomAsTheOldestIsAcknowledged)
{
    DAVEPsWriterQos qos = defaultQos();
    qos.history.kind = 1;
    qos.resourceLimits.maxSamplesPerInstance = 2;
    // Longer than in the tests above, because the last write follows directly on the reader's
    // return and has to get its acknowledgment within its own blocking time. The write that must
    // fail waits out the whole second.
    qos.reliability.maxBlockingTime = vox::osapi::ntpTimeFromMilliseconds(1000);
    DAVEPsWriter *writer = newWriter("Oldest", qos);
    writertest::Collector *reader = newReader("Oldest");
    ASSERT_NE(nullptr, reader);
    ASSERT_TRUE(waitMatched(writer, 1, reader));
    ASSERT_EQ(DAVE_RETCODE_OK, write(writer, 1, "A", 1));
    const VOXNtpTime longWait{10, 0};
    // Sample 1 has to be acknowledged before the reader goes silent. Otherwise samples 1 and 2
    // would both be pending, and the write of 3 would block instead of finding room.
    ASSERT_EQ(DAVE_RETCODE_OK, DAVEPsWriter_waitForAcknowledgments(writer, &longWait, worker_));
    silenceB(true);
    ASSERT_EQ(DAVE_RETCODE_OK, write(writer, 1, "A", 2));
    EXPECT_EQ(DAVE_RETCODE_OK, write(writer, 1, "A", 3));       // the first is acknowledged: room
    EXPECT_EQ(DAVE_RETCODE_TIMEOUT, write(writer, 1, "A", 4));  // the second is not
    silenceB(false);
    // No separate wait before this one: the write itself blocks until sample 2 is acknowledged and
    // then goes on.
    EXPECT_EQ(DAVE_RETCODE_OK, write(writer, 1, "A", 5));
    ASSERT_TRUE(reader->waitFor(4));
    std::vector<int32_t> xs;
    for (const auto &sample : reader->samples()) {
        xs.push_back(decode(sample).x);
    }
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 5}), xs);
}

// The encoding is checked three ways: a reader that takes just XCDR must be refused, one that
// takes both must match, and the header of each payload it receives must name an XCDR2 form.
TEST_F(DaveWriterTest, Xcdr2WriterSendsXcdr2Payloads)
{
    StatusCounts counts;
    DAVEPsWriterQos qos = defaultQos();
    // In this list 0 is XCDR, 1 is XML and 2 is XCDR2, the same numbers as in the reader's list
    // below.
    qos.representation.value[0] = 2;
    qos.protocol.serializeKeyWithDispose = 1;  // the dispose's payload shows the encoding too
    DAVEPsWriter *writer = newWriter("Xcdr2", qos, &counts);
    EXPECT_TRUE(DAVEPsWriter_isXcdr2(writer));
    // A reader of XCDR only does not match: the representation is the incompatible policy.
    ASSERT_NE(nullptr, newReader("Xcdr2"));
    ASSERT_TRUE(waitUntil([&] { return counts.incompatible.load() >= 1; }));
    DAVEOfferedIncompatibleQosStatus status{};
    ASSERT_TRUE(DAVEPsWriter_getOfferedIncompatibleQosStatus(writer, &status, VOX_FALSE, worker_));
    EXPECT_EQ(DAVE_QOS_POLICY_ID_DATA_REPRESENTATION, status.lastPolicyId);
    // The mismatch is counted in entry 8, while the reliability mismatch of a later test lands in
    // entry 0. Both are the first one their writer meets, so a policy has a fixed place in the
    // table and entries are not filled in order of arrival.
    EXPECT_EQ(1, status.policies[8].count);
    // This second reader accepts both encodings. The first stays unmatched on the same topic, so
    // the writer is expected to have one match and not two.
    writertest::Collector *reader = newReader("Xcdr2", true, false, "Shape", {0, 2});
    ASSERT_NE(nullptr, reader);
    ASSERT_TRUE(waitMatched(writer, 1, reader));
    ASSERT_EQ(DAVE_RETCODE_OK, write(writer, 3, "TEAL", 30));
    Shape *key = types_->makeShape(3, "", 0);
    ASSERT_TRUE(DAVEPsWriter_disposeInternal(writer, nullptr, nullptr, nullptr, key, nullptr, worker_));
    types_->shape->deleteSample(key);
    // One written sample and one dispose; the loop below checks both, since keys are encoded apart
    // from full samples.
    ASSERT_TRUE(reader->waitFor(2));
    for (const auto &sample : reader->samples()) {
        // A serialized payload opens with a four byte header, the encapsulation id and the
        // options, so the two bytes read next are sure to exist.
        ASSERT_GE(sample.payload.size(), 4u);
        // The id is sent high byte first whatever the byte order of the data: bytes 0x00 and 0x07
        // give 7. The range check below then takes in the XCDR2 ids from the first to the last.
        const uint16_t id = static_cast<uint16_t>((sample.payload[0] << 8) | sample.payload[1]);
        EXPECT_GE(id, VOX_CDR_ENCAPSULATION_ID_CDR2_BE);
        EXPECT_LE(id, VOX_CDR_ENCAPSULATION_ID_PL_CDR2_LE);
        EXPECT_EQ(3, decode(sample).id);
    }
    // Checked on the written sample alone, because the dispose after it carries the key and no
    // colour.
    EXPECT_EQ("TEAL", decode(reader->samples()[0]).color);
}

// Four samples are written before a reader exists. The writer must keep what its depth allows and
// hand it to the reader that joins afterwards.
TEST_F(DaveWriterTest, TransientLocalHistoryReachesALateJoiner)
{
    DAVEPsWriterQos qos = defaultQos();
    // Kind 1 is transient local. With the default kind the samples would be dropped once written,
    // as no reader is there to receive them.
    qos.durability.kind = 1;
    qos.history.depth = 2;
    DAVEPsWriter *writer = newWriter("Durable", qos);
    for (int32_t x = 1; x <= 3; ++x) {
        ASSERT_EQ(DAVE_RETCODE_OK, write(writer, 1, "A", x));
    }
    ASSERT_EQ(DAVE_RETCODE_OK, write(writer, 2, "B", 10));

    writertest::Collector *late = newReader("Durable", true, true);
    ASSERT_NE(nullptr, late);
    // Three of the four written samples are still held: two of instance 1 and one of instance 2.
    ASSERT_TRUE(late->waitFor(3));
    // A multiset leaves the order between the instances open, while a sample delivered twice would
    // still make the comparison fail.
    std::multiset<std::pair<int32_t, int32_t>> got;
    for (const auto &sample : late->samples()) {
        got.insert({decode(sample).id, decode(sample).x});
    }
    // Keep-last 2 per instance: the oldest sample of instance 1 is gone.
    EXPECT_EQ((std::multiset<std::pair<int32_t, int32_t>>{{1, 2}, {1, 3}, {2, 10}}), got);
}

// One write is followed by silence, so each deadline period that passes adds a miss for the
// instance. The test reads the status after at least two of them and checks which instance it
// names.
TEST_F(DaveWriterTest, MissedDeadlineIsOfferedWithTheInstance)
{
    StatusCounts counts;
    DAVEPsWriterQos qos = defaultQos();
    qos.deadline = vox::osapi::ntpTimeFromMilliseconds(30);
    DAVEPsWriter *writer = newWriter("Deadline", qos, &counts);
    Shape *shape = types_->makeShape(5, "A", 1);
    DAVEInstanceHandle handle{};
    // Registered first to get the handle that the missed-deadline status is compared with; the
    // write below then goes to the same instance by its key.
    ASSERT_TRUE(DAVEPsWriter_registerInstance(writer, &handle, shape, nullptr, worker_));
    ASSERT_EQ(DAVE_RETCODE_OK, write(writer, 5, "A", 1));
    // With a 30 ms period and no further write, two misses are reached after about 60 ms.
    ASSERT_TRUE(waitUntil([&] { return counts.deadline.load() >= 2; }));

    DAVEOfferedDeadlineMissedStatus status{};
    ASSERT_TRUE(DAVEPsWriter_getOfferedDeadlineMissedStatus(writer, &status, VOX_TRUE, worker_));
    EXPECT_GE(status.totalCount, 2);
    // Each listener call consumed the changes it was given: at most a miss since the last one.
    EXPECT_LE(status.totalCountChange, 1);
    EXPECT_EQ(0, std::memcmp(handle.value, status.lastInstanceHandle.value, 16));
    // Misses go on while the test runs, so after the previous call took the change count the value
    // here can be zero or more. All that can be held firmly is that it stays within the total.
    ASSERT_TRUE(DAVEPsWriter_getOfferedDeadlineMissedStatus(writer, &status, VOX_FALSE, worker_));
    EXPECT_LE(status.totalCountChange, status.totalCount);
    {
        // The listener may store the status from another thread while the deadline goes on being
        // missed, so the copy is read under the mutex of the counts.
        std::lock_guard<std::mutex> lock(counts.mutex);
        EXPECT_EQ(0, std::memcmp(handle.value, counts.lastDeadline.lastInstanceHandle.value, 16));
    }
    // An unregistered instance has no deadline any more.
    ASSERT_TRUE(DAVEPsWriter_unregisterInstanceInternal(writer, nullptr, nullptr, shape, nullptr, nullptr, worker_));
    types_->shape->deleteSample(shape);
}

TEST_F(DaveWriterTest, DeadlineSetAfterWritesCountsFromWhenItIsSet)
{
    // Writes without a deadline keep no time of their own: a deadline set later still finds the
    // instance and offers it as missed once a period passes without a write.
    StatusCounts counts;
    DAVEPsWriter *writer = newWriter("LateDeadline", defaultQos(), &counts);
    ASSERT_EQ(DAVE_RETCODE_OK, write(writer, 5, "A", 1));
    ASSERT_EQ(DAVE_RETCODE_OK, write(writer, 5, "A", 2));
    // The current QoS is read first and one field changed. Sending a freshly filled structure
    // could differ in policies that are fixed once the writer is enabled, and setQos would refuse
    // all of it.
    DAVEPsWriterQos qos{};
    ASSERT_TRUE(DAVEPsWriter_getQos(writer, &qos, worker_));
    qos.deadline = vox::osapi::ntpTimeFromMilliseconds(30);
    ASSERT_TRUE(DAVEPsWriter_setQos(writer, nullptr, &qos, worker_));
    ASSERT_TRUE(waitUntil([&] { return counts.deadline.load() >= 1; }));
    DAVEOfferedDeadlineMissedStatus status{};
    ASSERT_TRUE(DAVEPsWriter_getOfferedDeadlineMissedStatus(writer, &status, VOX_FALSE, worker_));
    EXPECT_GE(status.totalCount, 1);
}

// Each row runs its steps on a new writer without a reader and compares the cache status with the
// expected instance counts. The sample figures are the same for all rows, as nothing stays in the
// history whatever its kind or depth.
TEST_F(DaveWriterTest, CacheStatusCountsWhatTheHistoryKeeps)
{
    // Writes to instances that stay alive are counted without a pass over every instance; the
    // instance counts must match the instances, through disposes and re-registrations too. The
    // sample count is the engine history's: a volatile writer with no reader keeps no change once
    // written, each having been there alone for a moment.
    struct Step {
        // One step of a case: a write to the instance, or its dispose when the flag is set.
        int32_t id;
        bool dispose;
    };
    // The two last fields are the instances expected alive and disposed once all steps ran. In the
    // row that disposes instance 1 and writes it again the write revives it, so the result is 2
    // alive and 0 disposed; the last row ends with the dispose, leaving 1 and 1.
    struct Case {
        const char *what;
        int32_t historyKind;  // 0 keep last, 1 keep all
        int32_t depth;
        int32_t maxSamples;
        std::vector<Step> steps;
        int64_t alive;
        int64_t disposed;
    } cases[] = {
            {"keep last 2", 0, 2, -1, {{1, false}, {1, false}, {1, false}, {2, false}}, 2, 0},
            {"keep last 1", 0, 1, -1, {{1, false}, {1, false}, {2, false}, {2, false}, {3, false}}, 3, 0},
            {"keep all, capped", 1, 1, 3, {{1, false}, {2, false}, {1, false}}, 2, 0},
            {"disposed and written again", 0, 2, -1, {{1, false}, {1, true}, {1, false}, {2, false}, {2, false}}, 2, 0},
            {"disposed last", 0, 3, -1, {{1, false}, {2, false}, {2, false}, {2, true}}, 1, 1},
    };
    // Numbers the topics, so that each case has a topic name and a writer of its own and starts
    // from empty counts.
    int topic = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DAVEPsWriterQos qos = defaultQos();
        qos.history.kind = c.historyKind;
        qos.history.depth = c.depth;
        // A value of -1 leaves the default limits alone. The capped row sets both the writer-wide
        // and the per-instance limit to 3, which its three writes would fit into even if they were
        // all kept.
        if (c.maxSamples >= 0) {
            qos.maxSamples = c.maxSamples;
            qos.resourceLimits.maxSamplesPerInstance = c.maxSamples;
        }
        const std::string name = "Cache" + std::to_string(topic++);
        DAVEPsWriter *writer = newWriter(name.c_str(), qos);
        ASSERT_NE(nullptr, writer);
        int32_t x = 0;
        for (const Step &step : c.steps) {
            // A dispose needs just the key, so a sample with the right id is made for the call and
            // given back at once.
            if (step.dispose) {
                Shape *key = types_->makeShape(step.id, "A", 0);
                EXPECT_TRUE(DAVEPsWriter_disposeInternal(writer, nullptr, nullptr, nullptr, key, nullptr, worker_));
                types_->shape->deleteSample(key);
            } else {
                ASSERT_EQ(DAVE_RETCODE_OK, write(writer, step.id, "A", ++x));
            }
        }
        DAVEDataWriterCacheStatus cache{};
        ASSERT_TRUE(DAVEPsWriter_getDataWriterCacheStatus(writer, &cache, worker_));
        EXPECT_EQ(0, cache.sampleCount);
        // Each change leaves the history before the next enters, so the peak is 1 for each row.
        // Were the changes kept, the row with five steps could show a higher one.
        EXPECT_EQ(1, cache.sampleCountPeak);
        EXPECT_EQ(c.alive, cache.aliveInstanceCount);
        EXPECT_EQ(c.disposed, cache.disposedInstanceCount);
    }
}

// The writer shows that it is alive once by assertion and once by writing, and then stays quiet
// until its lease of 100 ms runs out.
TEST_F(DaveWriterTest, ManualLivelinessNotAssertedIsLost)
{
    StatusCounts counts;
    DAVEPsWriterQos qos = defaultQos();
    qos.liveliness.kind = 2;  // manual by topic
    qos.liveliness.leaseDuration = vox::osapi::ntpTimeFromMilliseconds(100);
    DAVEPsWriter *writer = newWriter("Alive", qos, &counts);
    writertest::Collector *reader = newReader("Alive");
    ASSERT_NE(nullptr, reader);
    ASSERT_TRUE(waitMatched(writer, 1, reader));
    EXPECT_TRUE(DAVEPsWriter_assertLiveliness(writer, nullptr, worker_));
    ASSERT_EQ(DAVE_RETCODE_OK, write(writer, 1, "A", 1));
    ASSERT_TRUE(waitUntil([&] { return counts.livelinessLost.load() >= 1; }));
    DAVELivelinessLostStatus status{};
    ASSERT_TRUE(DAVEPsWriter_getLivelinessLostStatus(writer, &status, VOX_TRUE, worker_));
    EXPECT_GE(status.totalCount, 1);
    // Reading the status with VOX_TRUE also clears its bit in the mask of changed statuses, so the
    // same loss is not announced a second time.
    EXPECT_EQ(0u, DAVEPsWriter_getStatusChange(writer, worker_) & DAVE_STATUS_LIVELINESS_LOST);
}

// A best-effort writer offers less than a reliable reader asks for, so the pair must not match,
// and the writer has to report which policy was the cause.
TEST_F(DaveWriterTest, IncompatibleReaderIsReportedWithTheCorePolicyId)
{
    StatusCounts counts;
    DAVEPsWriterQos qos = defaultQos();
    qos.reliability.kind = DAVE_RELIABILITY_BEST_EFFORT;
    DAVEPsWriter *writer = newWriter("Mismatch", qos, &counts);
    ASSERT_NE(nullptr, newReader("Mismatch", true));
    ASSERT_TRUE(waitUntil([&] { return counts.incompatible.load() >= 1; }));
    DAVEOfferedIncompatibleQosStatus status{};
    ASSERT_TRUE(DAVEPsWriter_getOfferedIncompatibleQosStatus(writer, &status, VOX_FALSE, worker_));
    EXPECT_EQ(DAVE_QOS_POLICY_ID_RELIABILITY, status.lastPolicyId);
    // There is one reader on the topic and it is counted once, however long the two know of each
    // other.
    EXPECT_EQ(1, status.totalCount);
    EXPECT_EQ(DAVE_QOS_POLICY_ID_RELIABILITY, status.policies[0].policyId);
    EXPECT_EQ(1, status.policies[0].count);
    DAVEPublicationMatchedStatus matched{};
    ASSERT_TRUE(DAVEPsWriter_getPublicationMatchStatus(writer, &matched, VOX_FALSE, worker_));
    // An incompatible reader is known to the writer but is not counted as a match.
    EXPECT_EQ(0, matched.currentCount);
}

// Writes are made under a suspension with a coherent set inside it. Nothing may leave until the
// suspension ends, and a write made after it must still come behind those that were held.
TEST_F(DaveWriterTest, SuspendedAndCoherentChangesGoOutTogetherInOrder)
{
    DAVEPsWriter *writer = newWriter("Held", defaultQos());
    writertest::Collector *reader = newReader("Held");
    ASSERT_NE(nullptr, reader);
    ASSERT_TRUE(waitMatched(writer, 1, reader));
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    // Resuming without a suspension, and ending a set that was not begun, are refused, so begin
    // and end calls have to be paired.
    EXPECT_FALSE(DAVEPsWriterGroup_resumePublications(group_, &reason, worker_));
    EXPECT_EQ(DAVE_RETCODE_PRECONDITION_NOT_MET, reason);
    EXPECT_FALSE(DAVEPsWriterGroup_endCoherentChanges(group_, &reason, worker_));

    ASSERT_TRUE(DAVEPsWriterGroup_suspendPublications(group_, nullptr, worker_));
    // The set is opened and closed inside the suspension. Closing it must not release its two
    // samples, as the outer suspension still holds them.
    ASSERT_TRUE(DAVEPsWriterGroup_beginCoherentChanges(group_, nullptr, worker_));
    ASSERT_EQ(DAVE_RETCODE_OK, write(writer, 1, "A", 1));
    ASSERT_EQ(DAVE_RETCODE_OK, write(writer, 2, "B", 2));
    ASSERT_TRUE(DAVEPsWriterGroup_endCoherentChanges(group_, nullptr, worker_));
    ASSERT_EQ(DAVE_RETCODE_OK, write(writer, 3, "C", 3));
    EXPECT_EQ(0, pushed(writer));  // still suspended: nothing reached the engine
    ASSERT_TRUE(DAVEPsWriterGroup_resumePublications(group_, nullptr, worker_));
    // This write is not held any more. If it overtook the three samples just released, the reader
    // would see 4 before them.
    ASSERT_EQ(DAVE_RETCODE_OK, write(writer, 4, "D", 4));
    ASSERT_TRUE(reader->waitFor(4));
    const auto samples = reader->samples();
    // The values were written as 1 to 4 in order, so index i must hold i + 1. Each has its own
    // instance, so the default depth of 1 does not let one replace another.
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(i + 1, decode(samples[static_cast<std::size_t>(i)]).x);
    }
}

// Writes succeed at once but stay queued until the flow controller lets them go. One trigger must
// release the queue in order, and the controller must outlive the writer that uses it.
TEST_F(DaveWriterTest, AsynchronousWritesWaitForTheFlowController)
{
    DAVEFlowControllerRegistry *registry = DAVEFlowControllerRegistry_new();
    ASSERT_NE(nullptr, registry);
    // On demand: tokens come only when the controller is triggered.
    DAVEFlowControllerProperty property{DAVE_FLOW_CONTROLLER_SCHED_RR, -1, -1, -1,
                                        DAVE_FLOW_CONTROLLER_PERIOD_INFINITE, 0, -1};
    VOXReturnCode_t result = VOX_RETCODE_OK;
    DAVEFlowController *controller = DAVEFlowControllerRegistry_create(registry, "onDemand", VOX_FALSE, &property,
                                                                       &result);
    ASSERT_NE(nullptr, controller);
    DAVEPsWriterQos qos = defaultQos();
    // The three queued samples belong to one instance; with the default depth of 1 a later one
    // could replace an earlier one before the trigger.
    qos.history.depth = 10;
    qos.publishMode.flowController = controller;
    DAVEPsWriter *writer = newWriter("Paced", qos);
    writertest::Collector *reader = newReader("Paced");
    ASSERT_NE(nullptr, reader);
    ASSERT_TRUE(waitMatched(writer, 1, reader));
    // While a writer uses the controller the registry refuses to destroy it. The same call
    // succeeds at the end, once the writer is gone.
    EXPECT_EQ(VOX_RETCODE_PRECONDITION_NOT_MET, DAVEFlowControllerRegistry_destroy(registry, controller));

    for (int32_t x = 1; x <= 3; ++x) {
        // OK means that the sample was accepted into the queue; the push count below shows that it
        // has not gone further.
        ASSERT_EQ(DAVE_RETCODE_OK, write(writer, 1, "A", x));
    }
    const VOXNtpTime shortWait = vox::osapi::ntpTimeFromMilliseconds(20);
    // Nobody triggers the controller during these 20 ms, so the queue cannot drain and the wait
    // has to end in a timeout.
    EXPECT_EQ(DAVE_RETCODE_TIMEOUT, DAVEPsWriter_waitForAsynchPub(writer, &shortWait, worker_));
    EXPECT_EQ(0, pushed(writer));
    DAVEFlowController_trigger(controller);
    const VOXNtpTime longWait{10, 0};
    // Waits for the whole group after a single trigger, which is expected to cover all three
    // queued samples.
    EXPECT_EQ(DAVE_RETCODE_OK, DAVEPsWriterGroup_waitForAsynchPub(group_, &longWait, worker_));
    ASSERT_TRUE(reader->waitFor(3));
    const auto samples = reader->samples();
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(i + 1, decode(samples[static_cast<std::size_t>(i)]).x);
    }
    // Deleting the writer with writes still queued drops them and frees the controller.
    ASSERT_EQ(DAVE_RETCODE_OK, write(writer, 1, "A", 9));
    // The order of teardown is fixed: writer first, as it holds on to the controller, then the
    // controller, then the registry that made it.
    destroyWriter(writer);
    EXPECT_EQ(VOX_RETCODE_OK, DAVEFlowControllerRegistry_destroy(registry, controller));
    DAVEFlowControllerRegistry_delete(registry);
}

// With a single loan allowed, whether the next getLoan succeeds tells whether the sample came
// back, first after a write and then after a discard.
TEST_F(DaveWriterTest, LoansReturnWhenWrittenOrDiscarded)
{
    DAVEPsWriterQos qos = defaultQos();
    qos.writerResourceLimits.loanedSampleAllocation.maximal = 1;
    DAVEPsWriter *writer = newWriter("Loans", qos);
    void *loaned = nullptr;
    ASSERT_TRUE(DAVEPsWriter_getLoan(writer, nullptr, &loaned, worker_));
    void *second = nullptr;
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    EXPECT_FALSE(DAVEPsWriter_getLoan(writer, &reason, &second, worker_));
    EXPECT_EQ(DAVE_RETCODE_OUT_OF_RESOURCES, reason);
    // A sample on the stack that the writer did not lend. The writer must recognise its own loans
    // by address and refuse this one.
    Shape stranger{};
    EXPECT_FALSE(DAVEPsWriter_discardLoan(writer, &reason, &stranger, worker_));
    EXPECT_EQ(DAVE_RETCODE_BUFFER_TOO_SMALL, reason);

    static_cast<Shape *>(loaned)->id = 4;
    // The write takes the loan back along with the sample, so the pointer must not be used by the
    // caller after this line.
    ASSERT_TRUE(DAVEPsWriter_writeInternal(writer, nullptr, nullptr, -1, nullptr, nullptr, loaned, nullptr, worker_));
    ASSERT_TRUE(DAVEPsWriter_getLoan(writer, nullptr, &second, worker_));  // the written one came back
    EXPECT_TRUE(DAVEPsWriter_discardLoan(writer, nullptr, second, worker_));
    // The loan was returned by the line above, and returning it again is refused, so one sample
    // cannot count as free twice.
    EXPECT_FALSE(DAVEPsWriter_discardLoan(writer, nullptr, second, worker_));
}

// Ownership strength and deadline may change on an enabled writer, the history depth may not. A
// refused change has to leave the earlier accepted values in place.
TEST_F(DaveWriterTest, QosChangesOnceEnabledAreLimitedToMutablePolicies)
{
    DAVEPsWriter *writer = newWriter("Qos", defaultQos());
    DAVEPsWriterQos qos{};
    ASSERT_TRUE(DAVEPsWriter_getQos(writer, &qos, worker_));
    qos.ownershipStrength = 7;
    qos.deadline = vox::osapi::ntpTimeFromMilliseconds(500);
    ASSERT_TRUE(DAVEPsWriter_setQos(writer, nullptr, &qos, worker_));
    // The structure still holds the strength and deadline that were accepted, so the depth is the
    // one difference that can cause the refusal.
    qos.history.depth = 5;
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    EXPECT_FALSE(DAVEPsWriter_setQos(writer, &reason, &qos, worker_));
    EXPECT_EQ(DAVE_RETCODE_IMMUTABLE_POLICY, reason);
    DAVEPsWriterQos now{};
    ASSERT_TRUE(DAVEPsWriter_getQos(writer, &now, worker_));
    // The strength comes from the accepted call, while the depth is still the default 1 and not
    // the refused 5.
    EXPECT_EQ(7, now.ownershipStrength);
    EXPECT_EQ(1, now.history.depth);
    // Writer and endpoint lead to each other, which listeners rely on, as they are handed the
    // endpoint.
    EXPECT_EQ(writer, DAVEPsWriter_fromEndpoint(DAVEPsWriter_getEndpoint(writer)));
    EXPECT_NE(nullptr, DAVEPsWriter_getUserObject(writer));
}

// Two samples with different content are registered and must give the same handle, since without a
// key nothing sets instances apart.
TEST_F(DaveWriterTest, UnkeyedTypeHasOneInstance)
{
    DAVEPsWriter *writer = newWriter("Notes", defaultQos(), nullptr, "Note");
    EXPECT_EQ(DAVE_TYPE_PLUGIN_NO_KEY, DAVEPsWriter_getKeyKind(writer));
    writertest::Collector *reader = newReader("Notes", true, false, "Note");
    ASSERT_NE(nullptr, reader);
    ASSERT_TRUE(waitMatched(writer, 1, reader));
    void *note = types_->note->createSample();
    ASSERT_TRUE(types_->note->setString(note, "text", "hello"));
    DAVEInstanceHandle first{};
    DAVEInstanceHandle second{};
    ASSERT_TRUE(DAVEPsWriter_registerInstance(writer, &first, note, nullptr, worker_));
    // The content changes between the two registrations; if the handle were derived from it, the
    // comparison below would fail.
    ASSERT_TRUE(types_->note->setString(note, "text", "other"));
    ASSERT_TRUE(DAVEPsWriter_registerInstance(writer, &second, note, nullptr, worker_));
    EXPECT_EQ(0, std::memcmp(first.value, second.value, 16));
    ASSERT_TRUE(DAVEPsWriter_writeInternal(writer, nullptr, nullptr, -1, nullptr, nullptr, note, nullptr, worker_));
    ASSERT_TRUE(reader->waitFor(1));
    // With no key there is nothing to hash, so readers of an unkeyed type must not count on a key
    // hash being there.
    EXPECT_FALSE(reader->samples()[0].hasKeyHash);
    types_->note->deleteSample(note);
}

// The group is told to destroy its endpoints while a matched writer with a written sample is still
// in it. The writer must go too, and its endpoint must no longer lead to one.
TEST_F(DaveWriterTest, DestroyingTheGroupsEndpointsTakesTheWritersAlong)
{
    DAVEPsWriter *writer = newWriter("Contained", defaultQos());
    writertest::Collector *reader = newReader("Contained");
    ASSERT_NE(nullptr, reader);
    ASSERT_TRUE(waitMatched(writer, 1, reader));
    ASSERT_EQ(DAVE_RETCODE_OK, write(writer, 1, "A", 1));
    // Fetched while the writer still exists, because afterwards there is no writer left to ask for
    // it.
    DAVEPsEndpoint *endpoint = DAVEPsWriter_getEndpoint(writer);
    writers_.clear();  // the group's deletion takes it
    ASSERT_TRUE(DAVEPsGroup_destroyAllEndpoints(group_, nullptr, worker_));
    EXPECT_EQ(0, DAVEPsGroup_getEndpointCount(group_));
    EXPECT_EQ(nullptr, DAVEPsWriter_fromEndpoint(endpoint));
}

TEST_F(DaveWriterTest, CoreReaderSeesTheWritersInstanceStates)
{
    // B gets a service, a reader group and the type, and reads through a core reader.
    DAVEPsServiceProperty property;
    DAVEPsServiceProperty_initialize(&property);
    property.participant = b_;
    property.workerFactory = factory_;
    // The reader side of this test is built by hand, as newReader makes collectors and not core
    // readers. Group, type and reader come after the service, and all but the type are taken down
    // in the reverse order at the end.
    DAVEPsService *service = DAVEPsService_new(&property, worker_);
    ASSERT_NE(nullptr, service);
    DAVEPsGroupProperty groupProperty;
    DAVEPsGroupProperty_initialize(&groupProperty);
    DAVEPsGroup *subscriber = DAVEParticipant_createGroup(b_, nullptr, nullptr, DAVE_OBJECT_KIND_READER_GROUP,
                                                          &groupProperty, nullptr, 0, nullptr, worker_);
    ASSERT_NE(nullptr, subscriber);
    ASSERT_TRUE(DAVEPsGroup_enable(subscriber, nullptr, worker_));
    ASSERT_TRUE(DAVEParticipant_registerType(b_, nullptr, types_->shape->plugin(), "Shape", nullptr, worker_));
    DAVEPsReaderQos readerQos;
    DAVEPsReaderQos_initialize(&readerQos);
    readerQos.reliability.kind = DAVE_RELIABILITY_RELIABLE;
    // Keep all, so that the reader does not let a later sample of an instance push out one the
    // test has not taken yet.
    readerQos.history.kind = 1;
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    DAVEPsReader *reader = DAVEParticipant_createLocalReader(b_, &reason, nullptr, subscriber, "Core", "Shape",
                                                             &readerQos, nullptr, 0, worker_);
    ASSERT_NE(nullptr, reader);
    ASSERT_TRUE(DAVEPsReader_enable(reader, &reason, worker_));

    DAVEPsWriterQos qos = defaultQos();
    qos.history.depth = 5;
    // With this off, unregistering leaves the instance without writers instead of disposing it,
    // which lets the test tell the two final states apart.
    qos.writerDataLifecycle.autodisposeUnregisteredInstances = 0;
    DAVEPsWriter *writer = newWriter("Core", qos);
    ASSERT_TRUE(waitMatched(writer, 1));
    // The writer's match was awaited above; the reader learns of it separately. Both have to be in
    // place before the first write, or the volatile samples could be missed.
    ASSERT_TRUE(waitUntil([&] {
        DAVESubscriptionMatchedStatus status{};
        DAVEPsReader_getSubscriptionMatchStatus(reader, &status, VOX_FALSE, worker_);
        return status.currentCount == 1;
    }));
    ASSERT_EQ(DAVE_RETCODE_OK, write(writer, 1, "BLUE", 10));
    ASSERT_EQ(DAVE_RETCODE_OK, write(writer, 2, "RED", 20));
    Shape *one = types_->makeShape(1, "", 0);
    Shape *two = types_->makeShape(2, "", 0);
    ASSERT_TRUE(DAVEPsWriter_disposeInternal(writer, nullptr, nullptr, nullptr, two, nullptr, worker_));
    ASSERT_TRUE(DAVEPsWriter_unregisterInstanceInternal(writer, nullptr, nullptr, one, nullptr, nullptr, worker_));
    const VOXNtpTime wait{10, 0};
    // Ensures that all four changes got across to the reader's side before the test starts to take
    // them.
    ASSERT_EQ(DAVE_RETCODE_OK, DAVEPsWriter_waitForAcknowledgments(writer, &wait, worker_));

    // Per instance: the last state it reached and its valid samples.
    std::map<int32_t, uint32_t> state;
    std::map<int32_t, std::vector<int32_t>> values;
    // Taking removes samples from the reader, and the changes may come in several batches, so the
    // maps live outside the lambda and gather results over repeated calls.
    ASSERT_TRUE(waitUntil([&] {
        void **data = nullptr;
        DAVESampleInfo *infos = nullptr;
        int32_t count = 0;
        if (!DAVEPsReader_take(reader, &reason, &data, &count, &infos, -1, DAVE_ANY_SAMPLE_STATE,
                               DAVE_ANY_VIEW_STATE, DAVE_ANY_INSTANCE_STATE, worker_)) {
            // Nothing to take at this moment is no failure: the wait simply tries again until its
            // time is up.
            return false;
        }
        for (int32_t i = 0; i < count; ++i) {
            const auto *shape = static_cast<const Shape *>(data[i]);
            // Later entries overwrite earlier ones, so the map ends with the last state of each
            // instance. The key is filled in even for entries without valid data, which is what
            // makes this lookup possible.
            state[shape->id] = infos[i].instanceState;
            // Entries that just report a change of state have no sample content, and counting
            // their x would add values nobody wrote.
            if (infos[i].validData) {
                values[shape->id].push_back(shape->x);
            }
        }
        if (count > 0) {
            // The arrays and samples are lent by the reader and go back after each successful
            // take, once everything needed has been copied into the maps.
            DAVEPsReader_finish(reader, &reason, data, infos, count, VOX_TRUE, worker_);
        }
        // The size is tested first, because reading a missing key with operator[] would insert it
        // and make the map look complete.
        return state.size() == 2 && state[1] == DAVE_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE &&
               state[2] == DAVE_NOT_ALIVE_DISPOSED_INSTANCE_STATE;
    }));
    EXPECT_EQ((std::vector<int32_t>{10}), values[1]);
    EXPECT_EQ((std::vector<int32_t>{20}), values[2]);

    types_->shape->deleteSample(one);
    types_->shape->deleteSample(two);
    // Reader, then group, then service: each is removed before the object it was created in or
    // depends on.
    EXPECT_TRUE(DAVEParticipant_destroyLocalReader(b_, nullptr, subscriber, reader, worker_));
    EXPECT_TRUE(DAVEParticipant_destroyGroup(b_, nullptr, subscriber, worker_));
    EXPECT_TRUE(DAVEPsService_delete(service, nullptr, worker_));
}

// A publication-matched listener that writes: the match may be reported on the enabling thread
// (the reader is known before the writer is enabled), which must not hold what a write takes.
struct WritingListener {
    // Used by the callback to make and free its own sample, so it has to be set before the
    // listener is attached to a writer.
    writertest::Types *types = nullptr;
    // Both counters are atomic because the callback may run on another thread than the test that
    // polls them.
    std::atomic<int> calls{0};
    std::atomic<int> written{0};
    // Static, as the listener table holds plain function pointers; the object comes back through
    // param.
    static void onMatched(void *param, void *entity, const void *, ZIZOWorker *worker)
    {
        auto *self = static_cast<WritingListener *>(param);
        DAVEPsWriter *writer = DAVEPsWriter_fromEndpoint(static_cast<DAVEPsEndpoint *>(entity));
        Shape *shape = self->types->makeShape(9, "GREEN", 1);
        DAVEReturnCode_t reason = DAVE_RETCODE_OK;
        // Uses the worker passed to the callback and not the test's own, as the callback may be on
        // a different thread. A refusal is acceptable and just leaves the written count alone.
        if (DAVEPsWriter_writeInternal(writer, nullptr, &reason, -1, nullptr, nullptr, shape, nullptr, worker)) {
            self->written.fetch_add(1);
        }
        self->types->shape->deleteSample(shape);
        // Raised last on purpose: when the test sees a call counted, the write in it has finished
        // and the written count is final.
        self->calls.fetch_add(1);
    }
};

TEST_F(DaveWriterTest, ListenerMayWriteWhileTheWriterIsBeingEnabled)
{
    writertest::Collector *reader = newReader("Eager");
    ASSERT_NE(nullptr, reader);
    // Waits until the participant knows the remote reader before the writer is created. That way
    // the match can be found during enabling, which is the moment this test is about.
    ASSERT_TRUE(waitUntil([&] {
        DAVERemoteEndpointIterator *iterator = nullptr;
        int32_t count = 0;
        if (!DAVEPsService_beginGetRemoteReaders(service_, &iterator, &count, worker_)) {
            return false;
        }
        // The iterator is given back at once, as the count is all that is needed here.
        DAVEPsService_endGetRemoteReaders(service_, iterator, worker_);
        return count > 0;
    }));
    // Passed to the writer by address through the table, so it is a local that lives until the end
    // of the test and not just until the writer is created.
    WritingListener listener;
    listener.types = types_.get();
    DAVEPsListener table{};
    table.param = &listener;
    // The other slots stay empty, and the mask given at creation asks for the matched status
    // alone.
    table.slots[DAVE_PS_LISTENER_PUBLICATION_MATCHED] = &WritingListener::onMatched;
    DAVEPsWriterQos qos = defaultQos();
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    DAVEPsWriter *writer = DAVEParticipant_createLocalWriter(a_, &reason, nullptr, group_, "Eager", "Shape", 0, &qos,
                                                             &table, DAVE_STATUS_PUBLICATION_MATCHED, worker_);
    ASSERT_NE(nullptr, writer);
    // Created without newWriter, so it is added by hand to the list through which the fixture
    // looks after its writers.
    writers_.push_back(writer);
    // The callback may already run inside this call. If enabling kept hold of something that a
    // write needs, the test would hang here.
    ASSERT_TRUE(DAVEPsWriter_enable(writer, &reason, worker_));
    ASSERT_TRUE(waitUntil([&] { return listener.calls.load() >= 1; }));
    // Written from the listener, or refused as not yet enabled: either way nothing hangs.
    if (listener.written.load() > 0) {
        EXPECT_TRUE(reader->waitFor(1));
    }
    // An ordinary write from the test must work after the callback wrote, or tried to write, the
    // same instance.
    EXPECT_EQ(DAVE_RETCODE_OK, write(writer, 9, "GREEN", 2));
}

}  // namespace

// What the write parameters ask for travels as inline QoS: the identity the application gave,
// the related identity, source and related GUIDs, flags and cookie. A write without them sends
// none of it, and a cookie longer than the wire carries refuses the write.
TEST_F(DaveWriterTest, WriteParametersTravelWithTheSample)
{
    DAVEPsWriter *writer = newWriter("Params", defaultQos());
    writertest::Collector *reader = newReader("Params");
    ASSERT_NE(nullptr, reader);
    ASSERT_TRUE(waitMatched(writer, 1, reader));

    // Two different GUIDs are used in turn for the four fields below, so that a value that ends up
    // in its neighbour's place is noticed.
    const DAVEGuid requester{{0x01020304u, 0x05060708u, 0x090a0b0cu, 0x00000203u}};
    const DAVEGuid source{{0x11111111u, 0x22222222u, 0x33333333u, 0x000001c2u}};
    uint8_t cookieOctets[] = {0xca, 0xfe, 0x01};
    DAVEOctetSequence cookie{3, 3, cookieOctets};
    DAVEWriteParams params{};
    params.relatedIdentity.writerGuid = requester;
    // High word first, then low, so this is 77 and comes back from the engine as the plain number
    // 77.
    params.relatedIdentity.sequenceNumber = DAVESequenceNumber{0, 77};
    params.flag = 0x3;
    params.sourceGuid = source;
    params.relatedSourceGuid = requester;
    params.relatedReaderGuid = source;
    params.cookie = &cookie;
    // The high word is not zero on purpose: 2 and 5 stand for 2 * 4294967296 + 5 = 8589934597,
    // which shows that both halves survive the way to the reader.
    const DAVESampleIdentity given{source, DAVESequenceNumber{2, 5}};
    Shape *shape = types_->makeShape(1, "A", 1);
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    ASSERT_TRUE(DAVEPsWriter_writeInternal(writer, nullptr, &reason, -1, nullptr, &given, shape, &params, worker_));
    // The sample goes by the identity given.
    EXPECT_EQ(0, std::memcmp(&given, &params.identity, sizeof(given)));
    // The plain write after the one with parameters shows that nothing of them sticks to the
    // writer for the next sample.
    ASSERT_EQ(DAVE_RETCODE_OK, write(writer, 1, "A", 2));
    ASSERT_TRUE(reader->waitFor(2));
    const auto samples = reader->samples();
    const vox::rtps::InlineQos &qos = samples[0].qos;
    // The flags that say whether a value is present are asserted first, since the values mean
    // nothing without them.
    ASSERT_TRUE(qos.hasRelatedSampleIdentity);
    EXPECT_EQ(vox::dave::toEngine(requester), qos.relatedSampleIdentity.writer);
    EXPECT_EQ(77, qos.relatedSampleIdentity.sn);
    ASSERT_TRUE(qos.hasSampleIdentity);
    EXPECT_EQ(vox::dave::toEngine(given), qos.sampleIdentity);
    EXPECT_EQ(0x3u, qos.writeFlags);
    EXPECT_EQ(vox::dave::toEngine(source), qos.sourceGuid);
    EXPECT_EQ(vox::dave::toEngine(requester), qos.relatedSourceGuid);
    EXPECT_EQ(vox::dave::toEngine(source), qos.relatedReaderGuid);
    EXPECT_EQ((std::vector<uint8_t>{0xca, 0xfe, 0x01}), samples[0].cookie);
    EXPECT_FALSE(samples[1].qos.hasRelatedSampleIdentity);
    EXPECT_FALSE(samples[1].qos.hasSampleIdentity);
    EXPECT_TRUE(samples[1].cookie.empty());

    // One octet above the limit, the smallest size that must be refused. The sequence below points
    // into this vector without owning it, so the vector has to outlive the write.
    std::vector<uint8_t> huge(vox::rtps::kInlineCookieMax + 1, 1);
    DAVEOctetSequence tooLong{static_cast<uint32_t>(huge.size()), static_cast<uint32_t>(huge.size()), huge.data()};
    DAVEWriteParams refused{};
    refused.cookie = &tooLong;
    EXPECT_FALSE(DAVEPsWriter_writeInternal(writer, nullptr, &reason, -1, nullptr, nullptr, shape, &refused, worker_));
    EXPECT_EQ(DAVE_RETCODE_BAD_PARAMETER, reason);
    types_->shape->deleteSample(shape);
}

// A transient-local writer with a lifespan: what expired is not sent to a late joiner.
TEST_F(DaveWriterTest, ExpiredSamplesDoNotReachALateJoiner)
{
    // One sample is left to expire and a second is written after the lifespan was lifted. A reader
    // that joins afterwards must get the second alone.
    DAVEPsWriterQos qos = defaultQos();
    qos.durability.kind = 1;
    // Deep enough for both samples, so that the missing one can be put down to its lifespan and
    // not to the history depth.
    qos.history.depth = 10;
    // The second field counts in units of 1/4294967296 second: 0x1999999A is 429496730, which is
    // 0.1 second.
    qos.lifespan = VOXNtpTime{0, 0x1999999Au};  // 100 ms
    DAVEPsWriter *writer = newWriter("ShortLived", qos);
    ASSERT_EQ(DAVE_RETCODE_OK, write(writer, 1, "A", 1));
    // Three times the lifespan, so the first sample has surely expired before the QoS changes.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The lifespan may change while the writer runs: later samples live as long as it now says.
    ASSERT_TRUE(DAVEPsWriter_getQos(writer, &qos, worker_));
    qos.lifespan = VOXNtpTime VOX_NTP_TIME_INFINITE;
    ASSERT_TRUE(DAVEPsWriter_setQos(writer, nullptr, &qos, worker_));
    ASSERT_EQ(DAVE_RETCODE_OK, write(writer, 1, "A", 2));
    // Longer than the old lifespan again: if the second sample still followed the 100 ms, it would
    // be gone before the reader joins.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    writertest::Collector *late = newReader("ShortLived", true, true);
    ASSERT_NE(nullptr, late);
    ASSERT_TRUE(late->waitFor(1));
    // A sample that should not come cannot be waited for, so the test allows 200 ms for an
    // unwanted one to arrive before it counts.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto samples = late->samples();
    ASSERT_EQ(1u, samples.size());
    EXPECT_EQ(2, decode(samples[0]).x);
}

// A publisher with coherent access marks its coherent sets on the wire: every change of a
// writer's set carries the set's first sequence number and its last one the set's size; under
// group scope the changes also carry group sequence numbers (in the order they went out, across
// the writers) and the group set's first one. Changes outside a set carry no mark.
TEST_F(DaveWriterTest, CoherentSetsAreMarkedOnTheWire)
{
    // Coherent access is chosen when the publisher is created, so this test makes its own and does
    // not use the fixture's group.
    DAVEPsGroupProperty property;
    DAVEPsGroupProperty_initialize(&property);
    property.presentation.accessScope = 2;
    property.presentation.coherentAccess = 1;
    DAVEPsGroup *publisher = DAVEParticipant_createGroup(a_, nullptr, nullptr, DAVE_OBJECT_KIND_WRITER_GROUP,
                                                         &property, nullptr, 0, nullptr, worker_);
    ASSERT_NE(nullptr, publisher);
    ASSERT_TRUE(DAVEPsGroup_enable(publisher, nullptr, worker_));
    DAVEPsWriter *writers[2] = {};
    writertest::Collector *readers[2] = {};
    const char *topics[2] = {"CoherentA", "CoherentB"};
    const DAVEPsWriterQos qos = defaultQos();
    // Both writers are enabled and matched before the first write, so each reader sees its
    // writer's stream from sequence number 1 on.
    for (int i = 0; i < 2; ++i) {
        DAVEReturnCode_t reason = DAVE_RETCODE_OK;
        writers[i] = DAVEParticipant_createLocalWriter(a_, &reason, nullptr, publisher, topics[i], "Shape", 0, &qos,
                                                       nullptr, 0, worker_);
        ASSERT_NE(nullptr, writers[i]);
        ASSERT_TRUE(DAVEPsWriter_enable(writers[i], &reason, worker_));
        readers[i] = newReader(topics[i]);
        ASSERT_NE(nullptr, readers[i]);
        ASSERT_TRUE(waitMatched(writers[i], 1, readers[i]));
    }
    // Takes number 1 of the first writer outside the set, so its set starts at 2 and a start that
    // was always 1 would be noticed.
    ASSERT_EQ(DAVE_RETCODE_OK, write(writers[0], 1, "A", 0));  // before the set
    ASSERT_TRUE(DAVEPsWriterGroup_beginCoherentChanges(publisher, nullptr, worker_));
    ASSERT_EQ(DAVE_RETCODE_OK, write(writers[0], 1, "A", 1));
    // The second writer's change falls between two of the first writer's. This sets the group
    // order apart from the order within each writer.
    ASSERT_EQ(DAVE_RETCODE_OK, write(writers[1], 2, "B", 2));
    ASSERT_EQ(DAVE_RETCODE_OK, write(writers[0], 1, "A", 3));
    ASSERT_TRUE(DAVEPsWriterGroup_endCoherentChanges(publisher, nullptr, worker_));
    ASSERT_EQ(DAVE_RETCODE_OK, write(writers[1], 2, "B", 4));  // after it
    // The first writer made one change before the set and two in it, the second one in the set and
    // one after it: three and two samples.
    ASSERT_TRUE(readers[0]->waitFor(3));
    ASSERT_TRUE(readers[1]->waitFor(2));
    const auto a = readers[0]->samples();
    const auto b = readers[1]->samples();
    EXPECT_FALSE(a[0].qos.hasCoherentSet);
    EXPECT_FALSE(b[1].qos.hasCoherentSet);
    // Writer A's set: sequence numbers 2 and 3, two changes; writer B's: 1, one change.
    for (const auto *sample : {&a[1], &a[2]}) {
        EXPECT_TRUE(sample->qos.hasCoherentSet);
        EXPECT_EQ(2, sample->qos.coherentSetStart);
    }
    // Just the last change of a writer's set tells its size, so the first of the two must not look
    // like an end.
    EXPECT_FALSE(a[1].qos.hasCoherentSetEnd);
    ASSERT_TRUE(a[2].qos.hasCoherentSetEnd);
    EXPECT_EQ(2u, a[2].qos.coherentSetCount);
    ASSERT_TRUE(b[0].qos.hasCoherentSet);
    EXPECT_EQ(1, b[0].qos.coherentSetStart);
    ASSERT_TRUE(b[0].qos.hasCoherentSetEnd);
    EXPECT_EQ(1u, b[0].qos.coherentSetCount);
    // One group set of three changes, numbered in the order they were written, across writers.
    ASSERT_TRUE(a[1].qos.hasGroupSeqNum && a[2].qos.hasGroupSeqNum && b[0].qos.hasGroupSeqNum);
    // Group numbers are checked relative to the first one in the set, so the test does not depend
    // on what the change before the set was given. The writes A, B, A must get first, first + 1
    // and first + 2.
    const int64_t first = a[1].qos.groupCoherentSetStart;
    EXPECT_EQ(first, a[1].qos.groupSeqNum);
    EXPECT_EQ(first + 1, b[0].qos.groupSeqNum);
    EXPECT_EQ(first + 2, a[2].qos.groupSeqNum);
    EXPECT_EQ(first, b[0].qos.groupCoherentSetStart);
    EXPECT_EQ(first, a[2].qos.groupCoherentSetStart);
    EXPECT_FALSE(b[1].qos.hasGroupSeqNum);

    // These writers were made outside the fixture's list, so the test removes them itself, and
    // does so before the group that contains them.
    for (DAVEPsWriter *writer : writers) {
        EXPECT_TRUE(DAVEParticipant_destroyLocalWriter(a_, nullptr, publisher, writer, worker_));
    }
    EXPECT_TRUE(DAVEParticipant_destroyGroup(a_, nullptr, publisher, worker_));
}
