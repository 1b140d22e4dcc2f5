// Inline memory: buffers, sizes, references, growth, the maximum, reset and release.
#include <cstdint>
#include <cstring>
#include <vector>

#include "osapi/osapi_heap.h"
#include "test_support.h"
#include "zizo/zizo_inline_memory.h"

namespace {

using testsupport::HeapCheckedTest;
using testsupport::LogCapture;

// Keeps one heap manager per test in manager_ and deletes it at the end. Tests that build further
// managers, in place or on the heap, must finalize or delete those themselves.
class InlineMemoryTest : public HeapCheckedTest {
protected:
    void TearDown() override
    {
        // Runs before the base teardown, so the manager's blocks are gone by then. manager_ may
        // still be null here, in tests that never call make; deleting null is accepted.
        ZIZOInlineMemory_delete(manager_);
        HeapCheckedTest::TearDown();
    }

    // Replaces manager_ without deleting the previous one, so a test that calls this twice must
    // delete the first manager in between. The sizes are in bytes and growth is a percentage.
    ZIZOInlineMemory *make(size_t initial, size_t maximum, int32_t growth = 100)
    {
        const ZIZOInlineMemoryProperty property = {initial, maximum, growth, nullptr, 0};
        manager_ = ZIZOInlineMemory_new(&property);
        // EXPECT is used because the ASSERT macros return without a value and can't stand in a
        // function that returns a pointer. A null result is thus still handed back.
        EXPECT_NE(nullptr, manager_);
        return manager_;
    }

    void *reserve(size_t size, int zero = 1)
    {
        // The call takes the address of the manager pointer, not the pointer itself.
        return ZIZOInlineMemory_reserveBufferI(&manager_, size, zero);
    }

    ZIZOInlineMemory *manager_ = nullptr;
};

TEST_F(InlineMemoryTest, BuffersAreDistinctAlignedAndKeepTheirSize)
{
    make(1024, 0x7FFFFFFF);
    // The sizes lie on, just below and just above the 16-byte alignment. 0 must still give a
    // distinct, counted buffer, and 5000 can't fit in the initial 1024 bytes, so the storage has
    // to grow.
    const size_t sizes[] = {0, 1, 15, 16, 17, 100, 1000, 5000};
    std::vector<unsigned char *> buffers;
    size_t total = 0;
    for (size_t size : sizes) {
        auto *buffer = static_cast<unsigned char *>(reserve(size));
        ASSERT_NE(nullptr, buffer) << size;
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(buffer) % 16);
        EXPECT_EQ(size, ZIZOInlineMemBuffer_getSize(buffer));
        for (size_t i = 0; i < size; ++i) {
            ASSERT_EQ(0, buffer[i]) << "zeroed buffer";
        }
        // Each buffer is filled with its own number, 1 to 8. Starting at 1 keeps the mark
        // different from the zeros checked just before.
        std::memset(buffer, static_cast<int>(buffers.size() + 1), size);
        buffers.push_back(buffer);
        total += size;
    }
    // The size counts the bytes asked for, here 6149, without headers or padding.
    EXPECT_EQ(total, ZIZOInlineMemory_size(manager_));
    EXPECT_EQ(buffers.size(), ZIZOInlineMemory_getBufferCount(manager_));
    // Growing the storage moved nothing and no buffer overwrote another.
    for (size_t b = 0; b < buffers.size(); ++b) {
        for (size_t i = 0; i < sizes[b]; ++i) {
            ASSERT_EQ(static_cast<unsigned char>(b + 1), buffers[b][i]) << "buffer " << b;
        }
    }
    // Releasing every buffer must bring both totals back to zero, the empty buffer included.
    for (unsigned char *buffer : buffers) {
        EXPECT_TRUE(ZIZOInlineMemBuffer_release(buffer));
    }
    EXPECT_EQ(0u, ZIZOInlineMemory_size(manager_));
    EXPECT_EQ(0u, ZIZOInlineMemory_getBufferCount(manager_));
}

TEST_F(InlineMemoryTest, ReferencesAreNonZeroAndFindTheirBuffer)
{
    // 40 buffers of 48 bytes need 1920 bytes, far beyond the initial 256.
    make(256, 0x7FFFFFFF);
    std::vector<void *> buffers;
    std::vector<uint32_t> references;
    for (int i = 0; i < 40; ++i) {  // enough to need several chunks
        void *buffer = reserve(48);
        ASSERT_NE(nullptr, buffer);
        uint32_t reference = ZIZOInlineMemory_getReferenceFromBuffer(manager_, buffer);
        ASSERT_NE(0u, reference);
        buffers.push_back(buffer);
        references.push_back(reference);
    }
    for (size_t i = 0; i < buffers.size(); ++i) {
        EXPECT_EQ(buffers[i], ZIZOInlineMemory_getBufferFromReference(manager_, references[i]));
    }
    // 0 is the reference of no buffer, which is why a reference handed out must not be zero. The
    // next line tries a reference far past the end of the storage.
    EXPECT_EQ(nullptr, ZIZOInlineMemory_getBufferFromReference(manager_, 0));
    EXPECT_EQ(nullptr, ZIZOInlineMemory_getBufferFromReference(manager_, 0xFFFFFF00u));
    EXPECT_EQ(0u, ZIZOInlineMemory_getReferenceFromBuffer(manager_, nullptr));

    // A released buffer no longer answers to its reference.
    ASSERT_TRUE(ZIZOInlineMemBuffer_release(buffers[3]));
    // The reference is looked up again after the release, so a stale one must give null instead of
    // the freed space.
    EXPECT_EQ(nullptr, ZIZOInlineMemory_getBufferFromReference(manager_, references[3]));

    // A buffer of another manager has no reference here.
    const ZIZOInlineMemoryProperty property = ZIZO_INLINE_MEMORY_PROPERTY_DEFAULT;
    ZIZOInlineMemory *other = ZIZOInlineMemory_new(&property);
    void *foreign = ZIZOInlineMemory_reserveBufferI(&other, 8, 1);
    EXPECT_EQ(0u, ZIZOInlineMemory_getReferenceFromBuffer(manager_, foreign));
    ZIZOInlineMemory_delete(other);
}

TEST_F(InlineMemoryTest, MaximumBoundsTheStorageAndFreedSpaceIsReused)
{
    // The storage a manager needs for a single buffer of 100 bytes, used below as the exact
    // maximum.
    const size_t one = ZIZOInlineMemory_minManagerSizeToHoldBuffer(100);
    // Starts with no storage at all; the first reserve has to grow right up to the maximum.
    make(0, one);
    void *first = reserve(100);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(nullptr, reserve(1)) << "beyond the maximum";
    EXPECT_EQ(nullptr, reserve(one * 2));
    ASSERT_TRUE(ZIZOInlineMemBuffer_release(first));
    void *again = reserve(100);
    // With room for one buffer, the same address shows that the released space was taken again.
    EXPECT_EQ(first, again);

    // Neighbouring free blocks merge into one large enough for a bigger buffer.
    ZIZOInlineMemory_delete(manager_);
    // Initial size and maximum are equal, so everything below must fit in one storage that can't
    // grow.
    make(1024, 1024);
    void *a = reserve(200);
    void *b = reserve(200);
    void *c = reserve(200);
    ASSERT_NE(nullptr, c);
    // Three buffers hold 600 of the 1024 bytes, which leaves less than 500 even before any
    // overhead.
    EXPECT_EQ(nullptr, reserve(500));
    ASSERT_TRUE(ZIZOInlineMemBuffer_release(a));
    ASSERT_TRUE(ZIZOInlineMemBuffer_release(b));
    // Counted after the releases and before the reserve, so that a change can come from the
    // reserve alone.
    const size_t blocks = VOXOsapiHeap_getLiveBlockCount(0);
    void *merged = reserve(400);
    // a and b lie next to each other and neither space can hold 400 bytes alone. The merged block
    // begins where a began, so its address is a's.
    EXPECT_EQ(a, merged);
    EXPECT_EQ(blocks, VOXOsapiHeap_getLiveBlockCount(0)) << "no new storage needed";
}

TEST_F(InlineMemoryTest, ResetReleasesEverythingAndKeepsTheStorage)
{
    // 20 buffers of 64 bytes need 1280 bytes, more than the initial 512, so the reset has to deal
    // with storage added by growth too.
    make(512, 0x7FFFFFFF);
    void *kept = nullptr;
    for (int i = 0; i < 20; ++i) {
        kept = reserve(64);
        ASSERT_NE(nullptr, kept);
    }
    // Taken before the reset and compared after the second round. An equal count means that the
    // reset kept the storage and that the same 20 buffers fitted into it again.
    const size_t blocks = VOXOsapiHeap_getLiveBlockCount(0);
    ZIZOInlineMemory_reset(manager_);
    EXPECT_EQ(0u, ZIZOInlineMemory_size(manager_));
    EXPECT_EQ(0u, ZIZOInlineMemory_getBufferCount(manager_));
    LogCapture log;
    // The pointer still leads into storage the manager kept, but the reset ended the buffer, so
    // its release must be refused with one message.
    EXPECT_FALSE(ZIZOInlineMemBuffer_release(kept)) << "buffers of before the reset are gone";
    EXPECT_EQ(1u, log.count());
    for (int i = 0; i < 20; ++i) {
        ASSERT_NE(nullptr, reserve(64));
    }
    EXPECT_EQ(blocks, VOXOsapiHeap_getLiveBlockCount(0));
    EXPECT_EQ(20u, ZIZOInlineMemory_getBufferCount(manager_));
}

TEST_F(InlineMemoryTest, ReleaseAcceptsNullAndRefusesASecondRelease)
{
    make(1024, 0x7FFFFFFF);
    // Null counts as already released, and its size is 0.
    EXPECT_TRUE(ZIZOInlineMemBuffer_release(nullptr));
    EXPECT_EQ(0u, ZIZOInlineMemBuffer_getSize(nullptr));
    void *buffer = reserve(32);
    // Stays reserved, so the totals below are not zero and would show it if the second release
    // were subtracted again.
    void *neighbour = reserve(32);
    ASSERT_TRUE(ZIZOInlineMemBuffer_release(buffer));
    LogCapture log;
    EXPECT_FALSE(ZIZOInlineMemBuffer_release(buffer));
    EXPECT_TRUE(log.contains("Failed to return"));
    // One buffer of 32 bytes remains: the first release was counted once and the refused one not
    // at all.
    EXPECT_EQ(32u, ZIZOInlineMemory_size(manager_));
    EXPECT_EQ(1u, ZIZOInlineMemory_getBufferCount(manager_));
    EXPECT_EQ(32u, ZIZOInlineMemBuffer_getSize(neighbour));
}

TEST_F(InlineMemoryTest, BadPropertiesAndManagersAreRefused)
{
    // The initial size of 2048 is above the maximum of 1024, which makes the property invalid.
    const ZIZOInlineMemoryProperty tooBig = {2048, 1024, 100, nullptr, 0};
    LogCapture log;
    EXPECT_EQ(nullptr, ZIZOInlineMemory_new(&tooBig));
    EXPECT_EQ(nullptr, ZIZOInlineMemory_reserveBufferI(nullptr, 8, 1));
    ZIZOInlineMemory *none = nullptr;
    // Both forms of a missing manager are refused: a null address above, and here a valid address
    // that holds a null manager.
    EXPECT_EQ(nullptr, ZIZOInlineMemory_reserveBufferI(&none, 8, 1));
    // One message for each of the three refused calls. It is checked before the delete and reset
    // of null, so it says nothing about those.
    EXPECT_EQ(3u, log.count());
    ZIZOInlineMemory_delete(nullptr);
    ZIZOInlineMemory_reset(nullptr);

    manager_ = ZIZOInlineMemory_new(nullptr);  // the default property
    ASSERT_NE(nullptr, manager_);
    EXPECT_NE(nullptr, reserve(4000)) << "grows past the initial 1024 bytes";
}

TEST_F(InlineMemoryTest, NoGrowthPercentGrowsByWhatIsNeeded)
{
    // No initial storage and a growth of 0 percent: nothing is reserved ahead of need.
    make(0, 0x7FFFFFFF, 0);
    const size_t blocks = VOXOsapiHeap_getLiveBlockCount(0);
    ASSERT_NE(nullptr, reserve(10));
    ASSERT_NE(nullptr, reserve(10));
    // Each reserve takes one heap block of its own, since the growth for the first leaves no room
    // for the second.
    EXPECT_EQ(blocks + 2, VOXOsapiHeap_getLiveBlockCount(0));
}

TEST_F(InlineMemoryTest, HeapFailuresLeaveNothingBehind)
{
    const ZIZOInlineMemoryProperty property = ZIZO_INLINE_MEMORY_PROPERTY_DEFAULT;
    LogCapture log;
    for (unsigned int skip = 0; skip < 2; ++skip) {
        // The first argument is how many allocations to let through, the second how many to fail
        // after them. Failing the first and then the second allocation covers both steps of
        // building a manager.
        VOXOsapiHeap_injectFailures(skip, 1);
        EXPECT_EQ(nullptr, ZIZOInlineMemory_new(&property)) << skip;
    }
    make(64, 0x7FFFFFFF);
    VOXOsapiHeap_injectFailures(0, 1);
    // 4096 bytes can't fit in the initial 64, so this reserve needs the heap and meets the
    // injected failure.
    EXPECT_EQ(nullptr, reserve(4096));
    // The single failure is used up, so the same request now succeeds: a failed growth leaves the
    // manager usable.
    EXPECT_NE(nullptr, reserve(4096));
}

TEST_F(InlineMemoryTest, ManagerBuiltInCallerStorageUsesItAndTakesNoHeap)
{
    // The 16 extra bytes leave room for the largest offset: 15 + 1024 = 1039 of 1040 bytes.
    alignas(16) unsigned char storage[1024 + 16];
    // Odd starts lose their leading bytes up to the next multiple of 16; the rest holds buffers.
    for (size_t offset : {size_t{0}, size_t{1}, size_t{8}, size_t{15}}) {
        SCOPED_TRACE(offset);
        const size_t blocks = VOXOsapiHeap_getLiveBlockCount(0);
        // For a manager built in place, a maximum of 0 keeps it within the caller's storage.
        const ZIZOInlineMemoryProperty fixed = {0, 0, 100, nullptr, 0};
        ZIZOInlineMemory *manager = ZIZOInlineMemory_initialize(storage + offset, 1024, &fixed);
        ASSERT_NE(nullptr, manager);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(manager) % 16);
        // Asked with the address the caller passed in, which for the odd starts is not the address
        // of the manager itself.
        EXPECT_TRUE(ZIZOInlineMemory_isAliveManager(storage + offset));
        EXPECT_EQ(blocks, VOXOsapiHeap_getLiveBlockCount(0));
        std::vector<void *> buffers;
        // The limit of 64 buffers ends the loop even if the storage should grow without end; 1024
        // bytes can't hold more than 10 buffers of 100.
        for (void *b = ZIZOInlineMemory_reserveBufferI(&manager, 100, 1); b != nullptr && buffers.size() < 64;
             b = ZIZOInlineMemory_reserveBufferI(&manager, 100, 1)) {
            buffers.push_back(b);
        }
        const size_t usable = 1024 - ZIZOInlineMemory_getInPlaceOverhead();
        // A lower bound, not an exact count, because the bytes lost to alignment differ with the
        // offset.
        EXPECT_GE(buffers.size(), usable / ZIZOInlineMemory_minManagerSizeToHoldBuffer(100));
        for (void *b : buffers) {
            EXPECT_GE(static_cast<unsigned char *>(b), storage + offset);
            // Each buffer must end within the 1024 bytes given for this offset, not merely within
            // the array.
            EXPECT_LE(static_cast<unsigned char *>(b) + 100, storage + offset + 1024);
        }
        EXPECT_EQ(blocks, VOXOsapiHeap_getLiveBlockCount(0)) << "a fixed storage never grows";
        ZIZOInlineMemory_finalize(manager);
        EXPECT_FALSE(ZIZOInlineMemory_isAliveManager(storage + offset));
        LogCapture log;
        // The array is still in scope, so the address remains readable; it is the finalized
        // manager that makes the release fail.
        EXPECT_FALSE(ZIZOInlineMemBuffer_release(buffers.front())) << "buffers die with the manager";
    }

    // Storage too small for the manager and one buffer, or none at all.
    LogCapture log;
    // 16 bytes less than the overhead of a manager built in place.
    EXPECT_EQ(nullptr, ZIZOInlineMemory_initialize(storage, ZIZOInlineMemory_getInPlaceOverhead() - 16, nullptr));
    EXPECT_EQ(nullptr, ZIZOInlineMemory_initialize(nullptr, 1024, nullptr));
    EXPECT_EQ(2u, log.count());
    EXPECT_FALSE(ZIZOInlineMemory_isAliveManager(nullptr));
}

TEST_F(InlineMemoryTest, InPlaceManagerGrowsOnTheHeapUpToItsMaximumAndFreesItOnFinalize)
{
    alignas(16) unsigned char storage[256];
    const size_t blocks = VOXOsapiHeap_getLiveBlockCount(0);
    // The maximum of 4096 is above the 256 bytes of the storage, which lets this manager add heap
    // blocks.
    const ZIZOInlineMemoryProperty growing = {0, 4096, 100, nullptr, 0};
    ZIZOInlineMemory *manager = ZIZOInlineMemory_initialize(storage, sizeof(storage), &growing);
    ASSERT_NE(nullptr, manager);
    void *big = ZIZOInlineMemory_reserveBufferI(&manager, 1000, 1);
    ASSERT_NE(nullptr, big);
    EXPECT_GT(VOXOsapiHeap_getLiveBlockCount(0), blocks);
    // 8000 bytes exceed the maximum of 4096, so this is refused although the heap could supply
    // them.
    EXPECT_EQ(nullptr, ZIZOInlineMemory_reserveBufferI(&manager, 8000, 1));
    // Deleting a manager built in place only finalizes it: the storage is the caller's.
    ZIZOInlineMemory_delete(manager);
    EXPECT_FALSE(ZIZOInlineMemory_isAliveManager(storage));
    // The block taken for the 1000 bytes is returned although that buffer was never released.
    EXPECT_EQ(blocks, VOXOsapiHeap_getLiveBlockCount(0));
}

TEST_F(InlineMemoryTest, CopyKeepsEveryBufferWithItsReferenceAndContent)
{
    // A heap source spread over several chunks, with a hole where a buffer was released.
    make(64, 0x7FFFFFFF, 50);
    // The reference and size of each buffer that must reappear in the copies. References are kept
    // because the addresses differ between managers.
    std::vector<std::pair<uint32_t, size_t>> live;
    void *hole = nullptr;
    for (size_t i = 0; i < 12; ++i) {
        // Sizes run from 8 to 272 bytes in steps of 24. The sixth, 128 bytes, becomes the hole,
        // which leaves 11 buffers with 1552 bytes in all.
        const size_t size = 8 + 24 * i;
        auto *b = static_cast<unsigned char *>(reserve(size));
        ASSERT_NE(nullptr, b);
        std::memset(b, static_cast<int>(i + 1), size);
        if (i == 5) {
            hole = b;
        } else {
            live.emplace_back(ZIZOInlineMemory_getReferenceFromBuffer(manager_, b), size);
        }
    }
    ASSERT_TRUE(ZIZOInlineMemBuffer_release(hole));

    alignas(16) static unsigned char storage[8192];
    const ZIZOInlineMemoryProperty fixed = {0, 0, 100, nullptr, 0};
    ZIZOInlineMemory *inPlace = ZIZOInlineMemory_initialize(storage, sizeof(storage), &fixed);
    ASSERT_NE(nullptr, inPlace);
    ASSERT_NE(nullptr, ZIZOInlineMemory_reserveBufferI(&inPlace, 40, 1)) << "replaced by the copy";
    ZIZOInlineMemory *heap = ZIZOInlineMemory_new(nullptr);
    ASSERT_NE(nullptr, heap);
    // The same checks run for a destination in fixed storage and for one on the heap.
    for (ZIZOInlineMemory *destination : {inPlace, heap}) {
        ASSERT_TRUE(ZIZOInlineMemory_copy(destination, manager_));
        EXPECT_EQ(ZIZOInlineMemory_size(manager_), ZIZOInlineMemory_size(destination));
        // Buffers the destination held before must be gone, so the count is that of the source:
        // 11, not 12, for the manager in place.
        EXPECT_EQ(live.size(), ZIZOInlineMemory_getBufferCount(destination));
        for (const auto &[reference, size] : live) {
            auto *copy = static_cast<unsigned char *>(ZIZOInlineMemory_getBufferFromReference(destination, reference));
            const auto *original =
                    static_cast<unsigned char *>(ZIZOInlineMemory_getBufferFromReference(manager_, reference));
            ASSERT_NE(nullptr, copy) << reference;
            EXPECT_EQ(size, ZIZOInlineMemBuffer_getSize(copy));
            EXPECT_EQ(0, std::memcmp(copy, original, size));
            // The reference works in both directions in the copy: it finds the buffer, and the
            // buffer gives the same reference back.
            EXPECT_EQ(reference, ZIZOInlineMemory_getReferenceFromBuffer(destination, copy));
        }
        // The copies are the destination's own: released there, and the space reused.
        void *first = ZIZOInlineMemory_getBufferFromReference(destination, live.front().first);
        EXPECT_TRUE(ZIZOInlineMemBuffer_release(first));
        EXPECT_EQ(live.size() - 1, ZIZOInlineMemory_getBufferCount(destination));
        // The source still has its 11 buffers while the copy has 10, so a release in one leaves
        // the other alone.
        EXPECT_EQ(live.size(), ZIZOInlineMemory_getBufferCount(manager_));
        EXPECT_NE(nullptr, ZIZOInlineMemory_reserveBufferI(&destination, 16, 1));
    }
    ZIZOInlineMemory_delete(heap);
    ZIZOInlineMemory_finalize(inPlace);

    // A fixed storage too small for the source refuses the copy and keeps its buffers.
    alignas(16) unsigned char small[512];
    ZIZOInlineMemory *tiny = ZIZOInlineMemory_initialize(small, sizeof(small), &fixed);
    ASSERT_NE(nullptr, tiny);
    void *kept = ZIZOInlineMemory_reserveBufferI(&tiny, 16, 1);
    // The 1552 live bytes of the source can't fit into 512. The refusal must come before the
    // destination's own buffers are given up, as the next check shows.
    EXPECT_FALSE(ZIZOInlineMemory_copy(tiny, manager_));
    EXPECT_EQ(16u, ZIZOInlineMemBuffer_getSize(kept));
    // Copying a manager onto itself succeeds.
    EXPECT_TRUE(ZIZOInlineMemory_copy(tiny, tiny));
    ZIZOInlineMemory_finalize(tiny);
}

}  // namespace
