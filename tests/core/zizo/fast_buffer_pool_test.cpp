// Fast buffer pool: growth up to the maximum, reuse of returned buffers, one initialize and one
// finalize per buffer, alignment, bad parameters and concurrent lending.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "test_support.h"
#include "zizo/zizo_fast_buffer_pool.h"

namespace {

using testsupport::HeapCheckedTest;
using testsupport::LogCapture;

// Counts the callbacks and marks each buffer so that a finalize of a buffer never initialized, or
// twice, is seen.
struct Counters {
    // Counts calls, refused ones included, so after one refusal it is one more than the number of
    // buffers that were really made.
    int initialized = 0;
    int finalized = 0;
    int failAt = -1;  // initialize refuses its buffer number failAt (counting from 0)
    // Buffers initialized and not yet finalized; an empty set after the pool is deleted means that
    // the two callbacks were paired for each buffer.
    std::set<void *> live;
    // Stays true once set, because both callbacks merge into it with |=, so one check at the end
    // of a test covers all the calls before it.
    bool bad = false;
};

// Returns 1 to accept the buffer and 0 to refuse it. A refused buffer is neither marked nor put in
// live, so a later finalize of it would set bad.
int initializeBuffer(void *buffer, void *param)
{
    auto *c = static_cast<Counters *>(param);
    if (c->initialized == c->failAt) {
        // Moving past failAt makes the refusal happen once. With failAt 3, calls 0, 1 and 2
        // succeed, call 3 is refused and call 4 succeeds again.
        ++c->initialized;
        return 0;
    }
    ++c->initialized;
    // The insert reports false when the buffer is already in the set, which is how a second
    // initialize without a finalize between them is noticed.
    c->bad |= !c->live.insert(buffer).second;
    // Three bytes are written, the closing zero included, so a pool using these callbacks needs
    // buffers of at least 3 bytes.
    std::memcpy(buffer, "ok", 3);
    return 1;
}

void finalizeBuffer(void *buffer, void *param)
{
    auto *c = static_cast<Counters *>(param);
    ++c->finalized;
    // The erase comes first on purpose: when the buffer was not live, the || stops there and its
    // memory is not read. For a live buffer the mark must still be intact, so tests that fill a
    // buffer have to spare its first 3 bytes.
    c->bad |= c->live.erase(buffer) != 1 || std::memcmp(buffer, "ok", 3) != 0;
}

class FastBufferPoolTest : public HeapCheckedTest {
protected:
    // Builds a pool with both callbacks, or with neither when counters is null. The same Counters
    // object serves as the parameter of both callbacks, so it must outlive the pool. The caller
    // deletes the pool.
    ZIZOFastBufferPool *make(int32_t size, int32_t alignment, ZIZOFastBufferPoolGrowthProperty growth,
                             Counters *counters = nullptr)
    {
        return ZIZOFastBufferPool_newWithParams(size, alignment, counters ? initializeBuffer : nullptr, counters,
                                                counters ? finalizeBuffer : nullptr, counters, &growth, "Thing", 1);
    }
};

TEST_F(FastBufferPoolTest, GrowsToTheMaximumThenGivesNull)
{
    struct Case {
        ZIZOFastBufferPoolGrowthProperty growth;
        int expectedCount;
    };
    // The first three numbers are the initial count, the maximum and the increment. An increment
    // of -1 doubles, 0 forbids growth and a positive one adds that many: {0, 5, 2} goes 0, 2, 4
    // and is then capped at 5. A maximum of -1 sets no limit.
    const Case cases[] = {
        {{2, 7, -1, {}}, 7},   // doubling 2, 4, then capped at 7
        {{0, 5, 2, {}}, 5},    // nothing made up front
        {{3, 3, -1, {}}, 3},   // fixed
        {{1, 1, 0, {}}, 1},
        {{2, -1, 0, {}}, 2},   // no increment: never grows
        {{0, 0, -1, {}}, 0},
        {{0, 40, 1, {}}, 40},  // one block per buffer
    };
    for (const Case &c : cases) {
        // Labels a failure with one number built from the case: {2, 7, ...} shows as 207 and {2,
        // -1, 0, {}} as 199.
        SCOPED_TRACE(c.growth.initial * 100 + c.growth.maximal);
        Counters counters;
        ZIZOFastBufferPool *pool = make(24, 8, c.growth, &counters);
        ASSERT_NE(nullptr, pool);
        // The initial buffers are initialized during creation, before the first get.
        EXPECT_EQ(c.growth.initial, counters.initialized);
        std::set<void *> got;
        for (int i = 0; i < c.expectedCount; ++i) {
            void *buffer = ZIZOFastBufferPool_getBufferWithSize(pool, -1);
            ASSERT_NE(nullptr, buffer);
            EXPECT_TRUE(got.insert(buffer).second);
            // Starts after the 3 mark bytes that finalizeBuffer compares; 3 + 21 fills the 24
            // bytes of the buffer exactly.
            std::memset(static_cast<char *>(buffer) + 3, 0x5A, 21);  // the whole buffer is usable
        }
        EXPECT_EQ(nullptr, ZIZOFastBufferPool_getBufferWithSize(pool, -1));
        // Growth must not initialize more than the maximum either: in the first case doubling from
        // 4 would make 8, but 7 calls are expected.
        EXPECT_EQ(c.expectedCount, counters.initialized);
        // Every buffer is taken back, whichever block holds it, and lent again without growth.
        for (void *buffer : got) {
            ZIZOFastBufferPool_returnBuffer(pool, buffer);
        }
        for (int i = 0; i < c.expectedCount; ++i) {
            // A count of 1 means that the buffer is one of those lent in the first round, not a
            // new address.
            EXPECT_EQ(1u, got.count(ZIZOFastBufferPool_getBufferWithSize(pool, -1)));
        }
        EXPECT_EQ(nullptr, ZIZOFastBufferPool_getBufferWithSize(pool, -1));
        EXPECT_EQ(c.expectedCount, counters.initialized);
        ZIZOFastBufferPool_delete(pool);  // buffers still lent are released too
        EXPECT_EQ(c.expectedCount, counters.finalized);
        EXPECT_TRUE(counters.live.empty());
        EXPECT_FALSE(counters.bad);
    }
}

TEST_F(FastBufferPoolTest, UnlimitedPoolKeepsGrowing)
{
    Counters counters;
    // No maximum and doubling growth, starting from two buffers.
    ZIZOFastBufferPool *pool = make(8, 8, {2, -1, -1, {}}, &counters);
    ASSERT_NE(nullptr, pool);
    std::vector<void *> buffers;
    for (int i = 0; i < 100; ++i) {
        // Asks for exactly the pool's buffer size, where other tests pass -1 to leave the size
        // open.
        buffers.push_back(ZIZOFastBufferPool_getBufferWithSize(pool, 8));
        ASSERT_NE(nullptr, buffers.back());
    }
    // The total doubles each time the pool runs dry. The 65th get finds 64 buffers all lent and
    // brings the total to 128, which covers the remaining gets up to 100.
    EXPECT_EQ(128, counters.initialized);  // 2, 4, 8, ... 128
    for (void *buffer : buffers) {
        ZIZOFastBufferPool_returnBuffer(pool, buffer);
    }
    ZIZOFastBufferPool_delete(pool);
    EXPECT_EQ(128, counters.finalized);
    EXPECT_FALSE(counters.bad);
}

TEST_F(FastBufferPoolTest, ReturnedBuffersAreReusedWithoutNewInitialization)
{
    Counters counters;
    // Initial count and maximum are both 2, so a third buffer can't appear and reuse is the one
    // way to serve further gets.
    ZIZOFastBufferPool *pool = make(16, 16, {2, 2, -1, {}}, &counters);
    ASSERT_NE(nullptr, pool);
    void *a = ZIZOFastBufferPool_getBufferWithSize(pool, -1);
    void *b = ZIZOFastBufferPool_getBufferWithSize(pool, -1);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(nullptr, ZIZOFastBufferPool_getBufferWithSize(pool, -1));
    ZIZOFastBufferPool_returnBuffer(pool, a);
    // As b is still lent, a is the single free buffer, so the exact address can be expected
    // whatever order the pool lends in.
    EXPECT_EQ(a, ZIZOFastBufferPool_getBufferWithSize(pool, -1));
    for (int round = 0; round < 10; ++round) {
        ZIZOFastBufferPool_returnBuffer(pool, b);
        EXPECT_EQ(b, ZIZOFastBufferPool_getBufferWithSize(pool, -1));
    }
    EXPECT_EQ(0, std::memcmp(b, "ok", 3));  // the pool keeps what the initializer wrote
    // Thirteen gets succeeded above, two at first, one for a and ten for b, yet the initializer
    // ran just twice.
    EXPECT_EQ(2, counters.initialized);
    ZIZOFastBufferPool_returnBuffer(pool, a);
    ZIZOFastBufferPool_returnBuffer(pool, b);
    ZIZOFastBufferPool_delete(pool);
    EXPECT_EQ(2, counters.finalized);
    EXPECT_FALSE(counters.bad);
}

TEST_F(FastBufferPoolTest, SizesAboveThePoolsAreRefused)
{
    // With a single buffer in the pool, each get below either yields that buffer or shows a
    // refusal, as the buffer is free each time.
    ZIZOFastBufferPool *pool = make(40, 8, {1, 1, -1, {}});
    ASSERT_NE(nullptr, pool);
    EXPECT_EQ(40, ZIZOFastBufferPool_getBufferSize(pool));
    EXPECT_EQ(nullptr, ZIZOFastBufferPool_getBufferWithSize(pool, 41));
    // Of the negative sizes, -1 stands for no particular size; -2 has no such meaning and is
    // refused.
    EXPECT_EQ(nullptr, ZIZOFastBufferPool_getBufferWithSize(pool, -2));
    void *buffer = ZIZOFastBufferPool_getBufferWithSize(pool, 12);
    EXPECT_NE(nullptr, buffer);
    ZIZOFastBufferPool_returnBuffer(pool, buffer);
    // The buffer lent for 12 bytes now serves a request for 40: a smaller request gets a
    // full-sized buffer, not a piece cut to its size.
    EXPECT_EQ(buffer, ZIZOFastBufferPool_getBufferWithSize(pool, 40));
    ZIZOFastBufferPool_returnBuffer(pool, buffer);
    ZIZOFastBufferPool_delete(pool);
}

TEST_F(FastBufferPoolTest, BuffersHaveTheRequestedAlignment)
{
    // Each value is used as a divisor below, so an entry must be a positive number of bytes.
    const int32_t alignments[] = {1, 8, 16, ZIZO_FAST_BUFFER_POOL_ALIGNMENT_POINTER, 64, 4096};
    for (int32_t alignment : alignments) {
        SCOPED_TRACE(alignment);
        // A size of 13 is a multiple of none of the alignments above 1, so neighbouring buffers
        // can't simply be packed end to end. Growth goes 3, 8, 13, 18 and then 20 at the cap, so
        // blocks made by growth are checked as well as the first.
        ZIZOFastBufferPool *pool = make(13, alignment, {3, 20, 5, {}});
        ASSERT_NE(nullptr, pool);
        std::vector<void *> buffers;
        for (int i = 0; i < 20; ++i) {
            void *buffer = ZIZOFastBufferPool_getBufferWithSize(pool, -1);
            ASSERT_NE(nullptr, buffer);
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(buffer) % static_cast<uintptr_t>(alignment));
            std::memset(buffer, 0xA5, 13);
            buffers.push_back(buffer);
        }
        // All 20 buffers are still lent here; deleting the pool releases them.
        ZIZOFastBufferPool_delete(pool);
    }
}

TEST_F(FastBufferPoolTest, BadParametersAreRefused)
{
    LogCapture log;
    // A valid growth property, so that each call below that uses it has a single reason to be
    // refused: the size, or an alignment that is zero or no power of two.
    const ZIZOFastBufferPoolGrowthProperty good = {1, 2, -1, {}};
    EXPECT_EQ(nullptr, ZIZOFastBufferPool_newWithParams(0, 8, nullptr, nullptr, nullptr, nullptr, &good, "T", 0));
    EXPECT_EQ(nullptr, ZIZOFastBufferPool_newWithParams(-4, 8, nullptr, nullptr, nullptr, nullptr, &good, "T", 0));
    EXPECT_EQ(nullptr, ZIZOFastBufferPool_newWithParams(8, 12, nullptr, nullptr, nullptr, nullptr, &good, "T", 0));
    EXPECT_EQ(nullptr, ZIZOFastBufferPool_newWithParams(8, 0, nullptr, nullptr, nullptr, nullptr, &good, "T", 0));
    EXPECT_EQ(nullptr, ZIZOFastBufferPool_newWithParams(8, 8, nullptr, nullptr, nullptr, nullptr, nullptr, "T", 0));
    // Each entry breaks one rule: the initial count exceeds the maximum, the initial count is
    // negative, the maximum is below -1, the increment is below -1.
    const ZIZOFastBufferPoolGrowthProperty bad[] = {
        {3, 2, -1, {}}, {-1, 2, -1, {}}, {1, -2, -1, {}}, {1, 2, -2, {}}};
    for (const auto &growth : bad) {
        EXPECT_EQ(nullptr, ZIZOFastBufferPool_newWithParams(8, 8, nullptr, nullptr, nullptr, nullptr, &growth, "T", 0));
    }
    EXPECT_TRUE(log.contains("growth property"));
    EXPECT_TRUE(log.contains("alignment"));

    // A null pool is tolerated by all four calls: gets give null, the size is 0, and return and
    // delete do nothing harmful.
    EXPECT_EQ(nullptr, ZIZOFastBufferPool_getBufferWithSize(nullptr, -1));
    ZIZOFastBufferPool_returnBuffer(nullptr, nullptr);
    ZIZOFastBufferPool_delete(nullptr);
    EXPECT_EQ(0, ZIZOFastBufferPool_getBufferSize(nullptr));
}

TEST_F(FastBufferPoolTest, ForeignOrDoubleReturnsAreRefused)
{
    Counters counters;
    ZIZOFastBufferPool *pool = make(32, 8, {2, 2, -1, {}}, &counters);
    // Same size and alignment as the first pool, so a buffer of this one can be told apart only by
    // where it lives.
    ZIZOFastBufferPool *other = make(32, 8, {1, 1, -1, {}});
    ASSERT_NE(nullptr, pool);
    ASSERT_NE(nullptr, other);
    void *a = ZIZOFastBufferPool_getBufferWithSize(pool, -1);
    void *b = ZIZOFastBufferPool_getBufferWithSize(pool, -1);
    void *foreign = ZIZOFastBufferPool_getBufferWithSize(other, -1);
    {
        LogCapture log;
        ZIZOFastBufferPool_returnBuffer(pool, a);
        ZIZOFastBufferPool_returnBuffer(pool, a);                            // second return
        ZIZOFastBufferPool_returnBuffer(pool, foreign);                      // another pool's
        ZIZOFastBufferPool_returnBuffer(pool, static_cast<char *>(b) + 4);  // inside a buffer
        EXPECT_TRUE(log.contains("buffer not lent"));
        // The foreign buffer and the address inside b give this message. The second return of a is
        // a real buffer of the pool in the wrong state and gets the other one.
        EXPECT_EQ(2u, log.count("buffer not of this pool"));
    }
    // The refused returns did not add free buffers: only a can be lent again.
    EXPECT_EQ(a, ZIZOFastBufferPool_getBufferWithSize(pool, -1));
    // b is still lent and a was just lent again. Had the second return of a been accepted, a could
    // be handed out here a second time.
    EXPECT_EQ(nullptr, ZIZOFastBufferPool_getBufferWithSize(pool, -1));
    ZIZOFastBufferPool_returnBuffer(other, foreign);
    ZIZOFastBufferPool_delete(other);
    ZIZOFastBufferPool_delete(pool);
    // Both buffers are finalized once although they are still lent when the pool is deleted.
    EXPECT_EQ(2, counters.finalized);
    EXPECT_FALSE(counters.bad);
}

TEST_F(FastBufferPoolTest, RefusedInitializationFailsCreationAndGrowthCleanly)
{
    LogCapture log;
    Counters atCreation;
    // Creation wants four buffers; calls 0 and 1 succeed and call 2 is refused, so creation must
    // undo two buffers and give null.
    atCreation.failAt = 2;
    EXPECT_EQ(nullptr, make(8, 8, {4, 8, -1, {}}, &atCreation));
    EXPECT_EQ(2, atCreation.finalized);  // the two made before the refusal
    EXPECT_TRUE(atCreation.live.empty());

    Counters atGrowth;
    // Creation uses calls 0 and 1. The first growth by two makes call 2, which succeeds, and call
    // 3, which is refused.
    atGrowth.failAt = 3;
    ZIZOFastBufferPool *pool = make(8, 8, {2, 4, 2, {}}, &atGrowth);
    ASSERT_NE(nullptr, pool);
    void *a = ZIZOFastBufferPool_getBufferWithSize(pool, -1);
    void *b = ZIZOFastBufferPool_getBufferWithSize(pool, -1);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(nullptr, ZIZOFastBufferPool_getBufferWithSize(pool, -1));  // growth refused
    // Three initializations have succeeded so far. Each of those buffers must be either finalized
    // or still live, so the sum is 3 whichever of the two the pool chose for the buffer of the
    // failed growth.
    EXPECT_EQ(3, atGrowth.finalized + static_cast<int>(atGrowth.live.size()));
    void *c = ZIZOFastBufferPool_getBufferWithSize(pool, -1);  // the next growth succeeds
    EXPECT_NE(nullptr, c);
    ZIZOFastBufferPool_returnBuffer(pool, a);
    ZIZOFastBufferPool_delete(pool);
    EXPECT_TRUE(atGrowth.live.empty());
    // One call was refused and its buffer must not be finalized, hence one finalize fewer than the
    // calls counted.
    EXPECT_EQ(atGrowth.initialized - 1, atGrowth.finalized);
    EXPECT_FALSE(atGrowth.bad);
    EXPECT_EQ(2u, log.count("Creation failure: Thing"));
}

TEST_F(FastBufferPoolTest, ConcurrentLendingFromFourThreads)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    constexpr int kHeld = 3;
    // The maximum is 4 * 3 = 12, just enough for every thread to hold its three buffers. Starting
    // with 2 forces the pool to grow while the threads compete for it.
    ZIZOFastBufferPool *pool = make(64, 16, {2, kThreads * kHeld, -1, {}});
    ASSERT_NE(nullptr, pool);
    // Worker threads add to this counter instead of asserting; the test thread checks it after the
    // joins.
    std::atomic<int> failures {0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while the threads run. failures may
        // be captured by reference because the joins come before it goes out of scope.
        threads.emplace_back([pool, t, &failures] {
            for (int round = 0; round < kRounds; ++round) {
                void *held[kHeld] = {};
                for (void *&buffer : held) {
                    buffer = ZIZOFastBufferPool_getBufferWithSize(pool, -1);
                    // The slot stays null after a failed get, and the second loop skips it.
                    if (buffer == nullptr) {
                        ++failures;
                        continue;
                    }
                    // A buffer lent to two threads at once shows up as a changed mark.
                    std::memset(buffer, t * 16 + round % 16, 64);
                }
                for (void *buffer : held) {
                    if (buffer == nullptr) {
                        continue;
                    }
                    const auto *bytes = static_cast<const unsigned char *>(buffer);
                    for (int i = 0; i < 64; ++i) {
                        // The mark holds the thread in its upper four bits and the round in the
                        // lower four: thread 2 in round 5 writes 2 * 16 + 5 = 37. Two threads
                        // therefore never write the same value, and a foreign write can't pass
                        // unnoticed.
                        if (bytes[i] != static_cast<unsigned char>(t * 16 + round % 16)) {
                            ++failures;
                            // One failure per damaged buffer is enough; the buffer is returned all
                            // the same.
                            break;
                        }
                    }
                    ZIZOFastBufferPool_returnBuffer(pool, buffer);
                }
            }
        });
    }
    // The pool may be deleted only after every thread has stopped using it.
    for (std::thread &thread : threads) {
        thread.join();
    }
    // The maximum covers every buffer all threads hold at once, so no get may fail.
    EXPECT_EQ(0, failures.load());
    ZIZOFastBufferPool_delete(pool);
}

}  // namespace
