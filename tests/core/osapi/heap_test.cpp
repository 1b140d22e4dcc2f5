// Tagged heap: tags, refused frees, live counts, resizes, alignment and injected failures.
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "log/log_templates.h"
#include "osapi/osapi_heap.h"
#include "test_support.h"

namespace {

using testsupport::HeapCheckedTest;
using testsupport::LogCapture;

// Tests the tagged heap through its typed helpers and its malloc-like calls. A block has to be
// released by the helper family that allocated it, and live counts taken before and after show
// whether that happened. Most tests build on the heap-checking fixture; those that provoke refused
// frees stay outside it and compare the error count with a starting value. Failures are armed in
// advance by a call that says how many allocations to let through and how many to fail after that.
struct Record {
    int a;
    double b;
    char c[40];
};

class HeapTest : public HeapCheckedTest {};

TEST_F(HeapTest, TypedHelpersZeroFillAndCountPerTag)
{
    // Takes the counts as a baseline, because blocks from elsewhere may already be live under
    // these tags.
    const size_t structures = VOXOsapiHeap_getLiveBlockCount(VOX_OSAPI_HEAP_TAG_STRUCTURE);
    const size_t arrays = VOXOsapiHeap_getLiveBlockCount(VOX_OSAPI_HEAP_TAG_ARRAY);
    Record *record = nullptr;
    int *array = nullptr;
    char *text = nullptr;
    ASSERT_TRUE(VOXOsapiHeap_allocateStructure(&record, Record));
    ASSERT_TRUE(VOXOsapiHeap_allocateArray(&array, 100, int));
    // The size is a string length without its terminator: asking for 5 leaves room for the 6 bytes
    // copied below.
    ASSERT_TRUE(VOXOsapiHeap_allocateString(&text, 5));
    EXPECT_EQ(structures + 1, VOXOsapiHeap_getLiveBlockCount(VOX_OSAPI_HEAP_TAG_STRUCTURE));
    EXPECT_EQ(arrays + 1, VOXOsapiHeap_getLiveBlockCount(VOX_OSAPI_HEAP_TAG_ARRAY));

    const Record zero{};
    EXPECT_EQ(0, std::memcmp(&zero, record, sizeof(Record)));
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(0, array[i]);
    }
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(record) % 16);
    std::memcpy(text, "hello", 6);

    VOXOsapiHeap_freeStructure(record);
    VOXOsapiHeap_freeArray(array);
    VOXOsapiHeap_freeString(text);
    EXPECT_EQ(structures, VOXOsapiHeap_getLiveBlockCount(VOX_OSAPI_HEAP_TAG_STRUCTURE));
    EXPECT_EQ(arrays, VOXOsapiHeap_getLiveBlockCount(VOX_OSAPI_HEAP_TAG_ARRAY));
}

TEST_F(HeapTest, ZeroByteRequestsAndNullFreesAreValid)
{
    void *a = nullptr;
    void *b = nullptr;
    ASSERT_TRUE(VOXOsapiHeap_allocateBufferNotAligned(&a, 0));
    ASSERT_TRUE(VOXOsapiHeap_allocateBufferNotAligned(&b, 0));
    // Two empty requests give two different pointers, and each is freed like any other block.
    EXPECT_NE(a, b);
    VOXOsapiHeap_freeBufferNotAligned(a);
    VOXOsapiHeap_freeBufferNotAligned(b);
    VOXOsapiHeap_freeString(nullptr);
    VOXOsapiHeap_free(nullptr);
}

TEST_F(HeapTest, AlignedBuffersHonourTheAlignment)
{
    for (int alignment : {1, 8, 16, 32, 64, 256, 4096}) {
        unsigned char *buffer = nullptr;
        ASSERT_TRUE(VOXOsapiHeap_allocateBufferAligned(&buffer, 100, alignment)) << alignment;
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(buffer) % static_cast<uintptr_t>(alignment)) << alignment;
        // Writes the full requested size, so that an alignment shift that ate into the usable
        // bytes could do visible harm.
        std::memset(buffer, 0xAB, 100);
        VOXOsapiHeap_freeBufferAligned(buffer);
    }
    unsigned char *buffer = nullptr;
    // 24 is 16 + 8, with two bits set, so it is refused, and the caller's pointer keeps its null
    // value.
    EXPECT_FALSE(VOXOsapiHeap_allocateBufferAligned(&buffer, 100, 24));  // not a power of two
    EXPECT_EQ(nullptr, buffer);
}

TEST_F(HeapTest, ResizeKeepsContentsAndZeroFillsTheGrowth)
{
    int *array = nullptr;
    ASSERT_TRUE(VOXOsapiHeap_allocateArray(&array, 4, int));
    for (int i = 0; i < 4; ++i) {
        array[i] = i + 1;
    }
    // The call takes the address of the pointer because a grown block may move. Of the 1000
    // elements, the first 4 keep their values and the other 996 have to read as zero.
    ASSERT_TRUE(VOXOsapiHeap_reallocateArray(&array, 1000, int));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(i + 1, array[i]);
    }
    for (int i = 4; i < 1000; ++i) {
        ASSERT_EQ(0, array[i]);
    }
    // Shrinking keeps the elements that still fit, here the first two.
    ASSERT_TRUE(VOXOsapiHeap_reallocateArray(&array, 2, int));
    EXPECT_EQ(1, array[0]);
    EXPECT_EQ(2, array[1]);
    VOXOsapiHeap_freeArray(array);

    char *text = nullptr;  // resizing NULL allocates
    ASSERT_TRUE(VOXOsapiHeap_reallocateString(&text, 3));
    VOXOsapiHeap_freeString(text);
}

TEST_F(HeapTest, FailedResizeKeepsTheOldBlock)
{
    char *text = nullptr;
    ASSERT_TRUE(VOXOsapiHeap_allocateString(&text, 3));
    std::memcpy(text, "abc", 4);
    char *const before = text;
    // Skips no allocation and fails the next one, which is the resize below.
    VOXOsapiHeap_injectFailures(0, 1);
    EXPECT_FALSE(VOXOsapiHeap_reallocateString(&text, 100));
    // The pointer is replaced only on success, so after a failed resize the caller still owns the
    // old block and has to free it.
    EXPECT_EQ(before, text);
    EXPECT_STREQ("abc", text);

    // The single injected failure is used up by now, so this refusal comes from the size alone.
    EXPECT_FALSE(VOXOsapiHeap_reallocateString(&text, SIZE_MAX - 8));  // impossible size
    EXPECT_EQ(before, text);
    VOXOsapiHeap_freeString(text);
}

TEST_F(HeapTest, InjectedFailuresSkipThenFail)
{
    // Lets two allocations through and fails the two after them. The five calls below therefore
    // give true, true, false, false, true, and the last one shows that the injection ends by
    // itself.
    VOXOsapiHeap_injectFailures(2, 2);
    std::vector<void *> blocks;
    std::vector<bool> results;
    for (int i = 0; i < 5; ++i) {
        void *p = VOXOsapiHeap_malloc(8);
        results.push_back(p != nullptr);
        if (p != nullptr) {
            blocks.push_back(p);
        }
    }
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((std::vector<bool>{true, true, false, false, true}), results);
    for (void *p : blocks) {
        VOXOsapiHeap_free(p);
    }
    void *cleared = nullptr;
    VOXOsapiHeap_injectFailures(0, 1);
    // A new call replaces what was armed before. Without it, the allocation below would be the one
    // to fail.
    VOXOsapiHeap_injectFailures(0, 0);  // disarms
    ASSERT_TRUE(VOXOsapiHeap_allocateBufferNotAligned(&cleared, 1));
    VOXOsapiHeap_freeBufferNotAligned(cleared);
}

TEST_F(HeapTest, CallocChecksOverflowAndMallocBlocksUseTheirOwnTag)
{
    const size_t before = VOXOsapiHeap_getLiveBlockCount(VOX_OSAPI_HEAP_TAG_MALLOC);
    // The product is larger than size_t can hold. It has to be refused rather than wrapped, or the
    // caller would get a block of some other size.
    EXPECT_EQ(nullptr, VOXOsapiHeap_calloc(SIZE_MAX / 2, 4));
    auto *numbers = static_cast<int *>(VOXOsapiHeap_calloc(10, sizeof(int)));
    ASSERT_NE(nullptr, numbers);
    EXPECT_EQ(0, numbers[9]);
    // Only one block was added since the baseline, so the refused request above was not counted.
    EXPECT_EQ(before + 1, VOXOsapiHeap_getLiveBlockCount(VOX_OSAPI_HEAP_TAG_MALLOC));
    VOXOsapiHeap_free(numbers);
    EXPECT_EQ(before, VOXOsapiHeap_getLiveBlockCount(VOX_OSAPI_HEAP_TAG_MALLOC));
}

TEST_F(HeapTest, ConcurrentAllocationsBalance)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            std::vector<void *> mine;
            for (int i = 0; i < 2000; ++i) {
                mine.push_back(VOXOsapiHeap_malloc(static_cast<size_t>(i % 64)));
                // Frees every third block at once and keeps the rest, so that allocations and
                // frees from four threads interleave. Of 2000 blocks per thread, 667 go early and
                // 1333 at the end. The body expects nothing itself and leaves the verdict to the
                // fixture.
                if (i % 3 == 0) {
                    VOXOsapiHeap_free(mine.back());
                    mine.pop_back();
                }
            }
            for (void *p : mine) {
                VOXOsapiHeap_free(p);
            }
        });
    }
    for (auto &t : threads) {
        t.join();
    }
}

// Refused frees: no HeapCheckedTest, since these tests raise the error count on purpose.
TEST(HeapRefusal, MismatchedTagIsReportedAndTheBlockStays)
{
    LogCapture capture;
    // Errors are compared with this starting value, since other tests may already have raised the
    // count.
    const size_t errors = VOXOsapiHeap_getErrorCount();
    char *text = nullptr;
    ASSERT_TRUE(VOXOsapiHeap_allocateString(&text, 7));
    std::memcpy(text, "payload", 8);

    VOXOsapiHeap_freeArray(text);  // wrong tag
    EXPECT_EQ(errors + 1, VOXOsapiHeap_getErrorCount());
    ASSERT_EQ(1u, capture.count());
    const auto line = capture.lines()[0];
    EXPECT_EQ(VOX_OSAPI_MEMORY_LOG_FREE_TAG_MISMATCH_ss.id, line.messageId);
    EXPECT_NE(std::string::npos, line.text.find("VOXOsapiHeap_freeMemoryInternal:")) << line.text;
    EXPECT_NE(std::string::npos, line.text.find("KOVI")) << line.text;
    EXPECT_NE(std::string::npos, line.text.find("KOVJ")) << line.text;
    EXPECT_STREQ("payload", text);  // still allocated and intact

    // The resize is refused before anything changes: the block stays a string, and the matching
    // free below adds no error.
    EXPECT_FALSE(VOXOsapiHeap_reallocateArray(&text, 100, char));  // wrong tag on resize too
    EXPECT_EQ(errors + 2, VOXOsapiHeap_getErrorCount());
    VOXOsapiHeap_freeString(text);
    EXPECT_EQ(errors + 2, VOXOsapiHeap_getErrorCount());
}

TEST(HeapRefusal, DoubleAndUnknownFreesAreReportedWithoutCrashing)
{
    LogCapture capture;
    const size_t errors = VOXOsapiHeap_getErrorCount();
    // Taken before the allocation. One valid free balances it, so an equal count at the end shows
    // that neither refused free lowered it.
    const size_t live = VOXOsapiHeap_getLiveBlockCount(0);
    void *block = VOXOsapiHeap_malloc(32);
    ASSERT_NE(nullptr, block);
    VOXOsapiHeap_free(block);
    VOXOsapiHeap_free(block);  // double free
    int onStack = 0;
    VOXOsapiHeap_free(&onStack);  // never allocated here
    EXPECT_EQ(errors + 2, VOXOsapiHeap_getErrorCount());
    EXPECT_EQ(live, VOXOsapiHeap_getLiveBlockCount(0));
    // Both bad frees, the repeated one and the stack address, are reported with the same wording.
    EXPECT_EQ(2u, capture.count("not a live block"));
    EXPECT_EQ(2u, capture.count("VOXOsapiHeap_freeMemoryInternal:"));
}

}  // namespace
