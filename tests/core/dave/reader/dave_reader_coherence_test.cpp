// The presentation layer's reader under ordered and coherent access: readers with samples of an
// ordered group, coherent sets of topic and group scope entering the histories whole, and their
// acknowledgment. As in dave_reader_test.cpp, engine writers of a second participant publish on
// loopback in a network namespace of the test's own.

#include <vector>

#include "reader_fixture.h"

namespace {

using namespace readertest;

}  // namespace

TEST_F(DaveReaderTest, OrderedGroupAccessAndReadersWithSamples)
{
    DAVEPsGroup *ordered = newGroup(nullptr, 0, true);
    DAVEPsReader *reader = newReader(readerQos(), "Pairs", ordered);
    DAVEPsReader *idle = newReader(readerQos(), "Idle", ordered);
    WriterOptions options;
    options.ordered = true;
    auto writer = newWriter(options);
    ASSERT_TRUE(matched(reader, 1));
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    EXPECT_FALSE(DAVEPsReaderGroup_endAccess(ordered, &reason, worker_));
    EXPECT_EQ(DAVE_RETCODE_PRECONDITION_NOT_MET, reason);
    ASSERT_TRUE(DAVEPsReaderGroup_beginAccess(ordered, &reason, worker_));
    ASSERT_TRUE(DAVEPsReaderGroup_beginAccess(ordered, &reason, worker_));

    write(*writer, 2, 1);
    write(*writer, 1, 2);
    write(*writer, 2, 3);
    ASSERT_TRUE(waitUntil([&] { return cachedSamples(reader, worker_) == 3; }));

    // Only the reader with unread samples is listed when the states filter.
    DAVEPsGroupIterator *iterator = nullptr;
    int32_t count = 0;
    ASSERT_TRUE(DAVEPsReaderGroup_beginGetPsReaders(ordered, &iterator, &count, worker_));
    EXPECT_EQ(2, count);
    EXPECT_EQ(reader, DAVEPsReaderGroup_getNextPsReaderWithSamples(ordered, &reason, iterator, 1,
                                                                   DAVE_NOT_READ_SAMPLE_STATE, DAVE_ANY_VIEW_STATE,
                                                                   DAVE_ANY_INSTANCE_STATE, worker_));
    EXPECT_EQ(nullptr, DAVEPsReaderGroup_getNextPsReaderWithSamples(ordered, &reason, iterator, 1,
                                                                    DAVE_NOT_READ_SAMPLE_STATE, DAVE_ANY_VIEW_STATE,
                                                                    DAVE_ANY_INSTANCE_STATE, worker_));
    EXPECT_EQ(DAVE_RETCODE_OK, reason);
    EXPECT_TRUE(DAVEPsReaderGroup_endGetPsReaders(ordered, iterator, worker_));
    (void)idle;

    // Ordered access of topic scope: across instances in the order received.
    std::vector<int32_t> values;
    for (const Got &g : lend(reader, true)) {
        values.push_back(g.value);
    }
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), values);
    EXPECT_TRUE(DAVEPsReaderGroup_endAccess(ordered, &reason, worker_));
    EXPECT_TRUE(DAVEPsReaderGroup_endAccess(ordered, &reason, worker_));
}

// A subscriber with coherent access holds a writer's coherent set back until it is complete:
// our writers' sets end with the change that tells their size, other writers' at the next change
// outside the set. A set that ends with changes missing is dropped as lost (the subscriber asks
// for that), and so is a set left open by a writer that goes away.
TEST_F(DaveReaderTest, CoherentSetsEnterTheHistoryWhole)
{
    // scope, coherent, ordered, drop incomplete sets
    DAVEPsGroup *subscriber = newGroup(DAVEPresentationQosPolicy{1, 1, 0, 1});
    ASSERT_NE(nullptr, subscriber);
    DAVEPsReader *reader = newReader(readerQos(), "Coherent", subscriber);
    WriterOptions options;
    options.topic = "Coherent";
    options.coherent = true;
    auto writer = newWriter(options);
    ASSERT_TRUE(matched(reader, 1));

    using Coherent = vox::rtps::WriteOptions::Coherent;
    auto send = [&](int32_t key, int32_t value, Coherent mark, uint32_t endCount = 0) {
        vox::rtps::InlineQos qos;
        qos.hasCoherentSetEnd = endCount != 0;
        qos.coherentSetCount = endCount;
        vox::rtps::WriteOptions marks;
        marks.qos = &qos;
        marks.coherent = mark;
        const std::vector<uint8_t> payload = encode(key, value, false);
        const vox::rtps::KeyHash hash = keyHashOf(key);
        ASSERT_EQ(VOX_RETCODE_OK, writer->write(payload.data(), payload.size(), &hash, ChangeKind::Alive,
                                                VOXNtpTime{100, 0}, 5s, nullptr, marks));
    };
    auto values = [&]() {
        std::vector<int32_t> out;
        for (const Got &got : lend(reader, true)) {
            out.push_back(got.value);
        }
        return out;
    };
    // A released set enters the history hidden and is shown at once a moment later (another
    // thread): what is taken is gathered until `n` values came, in the order they came.
    auto shown = [&](std::size_t n) {
        std::vector<int32_t> all;
        waitUntil([&] {
            const std::vector<int32_t> got = values();
            all.insert(all.end(), got.begin(), got.end());
            return all.size() >= n;
        });
        return all;
    };
    auto lost = [&]() {
        DAVESampleLostStatus status{};
        DAVEPsReader_getSampleLostStatus(reader, &status, VOX_FALSE, worker_);
        return status.totalCount;
    };

    // A set of three, told complete by its last change.
    send(1, 1, Coherent::Opens);
    send(2, 2, Coherent::Continues);
    ASSERT_TRUE(waitUntil([&] { return receivedSamples(reader, worker_) == 2; }));
    EXPECT_EQ(0, cachedSamples(reader, worker_)) << "an open set is held back";
    send(1, 3, Coherent::Continues, 3);
    ASSERT_TRUE(waitUntil([&] { return cachedSamples(reader, worker_) == 3; }));
    EXPECT_EQ((std::vector<int32_t>{1, 3, 2}), shown(3));

    // A set that does not tell its size ends at the next change outside it.
    send(1, 4, Coherent::Opens);
    send(2, 5, Coherent::Continues);
    ASSERT_TRUE(waitUntil([&] { return receivedSamples(reader, worker_) == 5; }));
    EXPECT_EQ(0, cachedSamples(reader, worker_));
    send(3, 6, Coherent::None);
    ASSERT_TRUE(waitUntil([&] { return cachedSamples(reader, worker_) == 3; }));
    EXPECT_EQ((std::vector<int32_t>{4, 5, 6}), shown(3));

    // A set that says it had three changes but brought two is dropped as lost.
    send(1, 7, Coherent::Opens);
    send(1, 8, Coherent::Continues, 3);
    ASSERT_TRUE(waitUntil([&] { return lost() == 2; }));
    EXPECT_EQ(0, cachedSamples(reader, worker_));

    // A set left open by a writer that leaves is dropped too.
    send(2, 9, Coherent::Opens);
    ASSERT_TRUE(waitUntil([&] { return receivedSamples(reader, worker_) == 9; }));
    deleteWriter(writer);
    ASSERT_TRUE(waitUntil([&] { return lost() == 3; }));
    // What is left are the instances' no-writers notices, no data.
    for (const Got &got : lend(reader, true)) {
        EXPECT_EQ(-1, got.value);
    }
}

// Group access scope: a publisher's coherent set spanning two of its writers is held by the
// subscriber until both of its readers have their parts, then enters both histories at once, in
// the publisher's order (ordered access lists the readers by it). A set whose last part never
// comes stays invisible; when that part's writer leaves, the whole set is dropped as lost, the
// complete part the other reader had included.
TEST_F(DaveReaderTest, GroupCoherentSetsAreSeenWholeAcrossReaders)
{
    // scope, coherent, ordered, drop incomplete sets
    DAVEPsGroup *subscriber = newGroup(DAVEPresentationQosPolicy{2, 1, 1, 1});
    ASSERT_NE(nullptr, subscriber);
    DAVEPsReader *readerA = newReader(readerQos(), "GroupA", subscriber);
    DAVEPsReader *readerB = newReader(readerQos(), "GroupB", subscriber);
    WriterOptions options;
    options.coherent = true;
    options.groupScope = true;
    options.topic = "GroupA";
    auto writerA = newWriter(options);
    options.topic = "GroupB";
    auto writerB = newWriter(options);
    ASSERT_TRUE(matched(readerA, 1));
    ASSERT_TRUE(matched(readerB, 1));
    const std::vector<vox::rtps::EntityId> both{writerA->guid().entityId, writerB->guid().entityId};

    using Coherent = vox::rtps::WriteOptions::Coherent;
    struct Change {
        vox::rtps::Writer *writer;
        int32_t value;
        Coherent mark;
        int64_t groupStart;
        int64_t groupSeq;
        uint32_t endCount;  // non-zero: the writer's last change of the set
    };
    auto send = [&](const Change &c) {
        vox::rtps::InlineQos qos;
        qos.hasGroupCoherentSet = true;
        qos.groupCoherentSetStart = c.groupStart;
        qos.hasGroupSeqNum = true;
        qos.groupSeqNum = c.groupSeq;
        qos.hasCoherentSetEnd = c.endCount != 0;
        qos.coherentSetCount = c.endCount;
        if (c.endCount != 0) {
            qos.groupWriters = both;
        }
        vox::rtps::WriteOptions marks;
        marks.qos = &qos;
        marks.coherent = c.mark;
        const std::vector<uint8_t> payload = encode(c.value, c.value, false);
        const vox::rtps::KeyHash hash = keyHashOf(c.value);
        ASSERT_EQ(VOX_RETCODE_OK, c.writer->write(payload.data(), payload.size(), &hash, ChangeKind::Alive,
                                                  VOXNtpTime{100, 0}, 5s, nullptr, marks));
    };
    auto lost = [&](DAVEPsReader *reader) {
        DAVESampleLostStatus status{};
        DAVEPsReader_getSampleLostStatus(reader, &status, VOX_FALSE, worker_);
        return status.totalCount;
    };
    auto inOrder = [&]() {
        std::vector<DAVEPsReader *> out(8);
        VOXBoolean ordered = VOX_FALSE;
        int32_t count = 0;
        DAVEReturnCode_t reason = DAVE_RETCODE_OK;
        EXPECT_TRUE(DAVEPsReaderGroup_getPsReadersInSampleOrder(subscriber, &reason, &ordered, out.data(), 8, &count,
                                                                DAVE_ANY_SAMPLE_STATE, DAVE_ANY_VIEW_STATE,
                                                                DAVE_ANY_INSTANCE_STATE, worker_));
        EXPECT_TRUE(ordered);
        out.resize(static_cast<std::size_t>(std::min(count, 8)));
        return out;
    };

    // Writer A's part is complete first: neither reader shows anything until B's part is in.
    send({writerA.get(), 1, Coherent::Opens, 1, 1, 0});
    send({writerA.get(), 3, Coherent::Continues, 1, 3, 2});
    ASSERT_TRUE(waitUntil([&] { return receivedSamples(readerA, worker_) == 2; }));
    EXPECT_EQ(0, cachedSamples(readerA, worker_));
    send({writerB.get(), 2, Coherent::Opens, 1, 2, 1});
    // Both parts shown (the histories take a set hidden, then show it).
    ASSERT_TRUE(waitUntil([&] { return inOrder().size() == 3; }));
    EXPECT_EQ((std::vector<DAVEPsReader *>{readerA, readerB, readerA}), inOrder());
    // A group without ordered access of group scope answers "not ordered".
    VOXBoolean ordered = VOX_TRUE;
    int32_t count = -1;
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    EXPECT_TRUE(DAVEPsReaderGroup_getPsReadersInSampleOrder(group_, &reason, &ordered, nullptr, 0, &count,
                                                            DAVE_ANY_SAMPLE_STATE, DAVE_ANY_VIEW_STATE,
                                                            DAVE_ANY_INSTANCE_STATE, worker_));
    EXPECT_FALSE(ordered);
    EXPECT_EQ(0, count);
    EXPECT_FALSE(DAVEPsReaderGroup_getPsReadersInSampleOrder(nullptr, &reason, &ordered, nullptr, 0, &count,
                                                             DAVE_ANY_SAMPLE_STATE, DAVE_ANY_VIEW_STATE,
                                                             DAVE_ANY_INSTANCE_STATE, worker_));
    EXPECT_EQ(DAVE_RETCODE_BAD_PARAMETER, reason);
    EXPECT_EQ(2u, lend(readerA, true).size());
    EXPECT_EQ(1u, lend(readerB, true).size());

    // B's part never closes: the set stays invisible, A's complete part included.
    send({writerA.get(), 5, Coherent::Opens, 10, 10, 1});
    send({writerB.get(), 6, Coherent::Opens, 10, 11, 0});
    ASSERT_TRUE(waitUntil([&] { return receivedSamples(readerA, worker_) == 3 && receivedSamples(readerB, worker_) == 2; }));
    // A's complete part is held with the set, unacknowledged.
    EXPECT_FALSE(writerA->waitForAcknowledgments(200ms));
    EXPECT_EQ(0, cachedSamples(readerA, worker_));
    EXPECT_EQ(0, cachedSamples(readerB, worker_));
    // B leaves mid-set: the set is given up whole.
    deleteWriter(writerB);
    ASSERT_TRUE(waitUntil([&] { return lost(readerA) == 1 && lost(readerB) == 1; }));
    EXPECT_EQ(0, cachedSamples(readerA, worker_));
}

// A reliable reader acknowledges the changes of an open coherent set only once they entered its
// history: the writer keeps them meanwhile. A change the full history refuses when the set
// completes stays unacknowledged and enters, after the others, when a take makes room: none is
// lost.
TEST_F(DaveReaderTest, CoherentChangesAreAcknowledgedOnceInTheHistory)
{
    // scope, coherent, ordered, drop incomplete sets
    DAVEPsGroup *subscriber = newGroup(DAVEPresentationQosPolicy{1, 1, 0, 0});
    ASSERT_NE(nullptr, subscriber);
    DAVEPsReaderQos qos = readerQos();
    qos.resourceLimits.sampleAllocation.maximal = 2;
    DAVEPsReader *reader = newReader(qos, "Held", subscriber);
    WriterOptions options;
    options.topic = "Held";
    options.coherent = true;
    auto writer = newWriter(options);
    ASSERT_TRUE(matched(reader, 1));

    using Coherent = vox::rtps::WriteOptions::Coherent;
    auto send = [&](int32_t key, Coherent mark, uint32_t endCount = 0) {
        vox::rtps::InlineQos inlineQos;
        inlineQos.hasCoherentSetEnd = endCount != 0;
        inlineQos.coherentSetCount = endCount;
        vox::rtps::WriteOptions marks;
        marks.qos = &inlineQos;
        marks.coherent = mark;
        const std::vector<uint8_t> payload = encode(key, key, false);
        const vox::rtps::KeyHash hash = keyHashOf(key);
        ASSERT_EQ(VOX_RETCODE_OK, writer->write(payload.data(), payload.size(), &hash, ChangeKind::Alive,
                                                VOXNtpTime{100, 0}, 5s, nullptr, marks));
    };

    send(1, Coherent::Opens);
    send(2, Coherent::Continues);
    // Held, not acknowledged (a bounded wait that must run out).
    EXPECT_FALSE(writer->waitForAcknowledgments(300ms));
    EXPECT_EQ(0, cachedSamples(reader, worker_));
    // The set completes with three changes; the history has room for two.
    send(3, Coherent::Continues, 3);
    ASSERT_TRUE(waitUntil([&] { return cachedSamples(reader, worker_) == 2; }));
    EXPECT_FALSE(writer->waitForAcknowledgments(300ms)) << "the refused change is not acknowledged";
    std::vector<int32_t> values;
    for (const Got &got : lend(reader, true)) {
        values.push_back(got.value);
    }
    ASSERT_TRUE(waitUntil([&] { return cachedSamples(reader, worker_) == 1; }));
    for (const Got &got : lend(reader, true)) {
        values.push_back(got.value);
    }
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), values);
    EXPECT_TRUE(writer->waitForAcknowledgments(30s));
}
