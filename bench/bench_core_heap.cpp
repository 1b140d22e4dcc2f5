// Cost of the tagged heap against plain malloc: allocate and free, single-threaded and contended.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "osapi/osapi_heap.h"

namespace {

// Times allocate and free pairs on the library's heap, with calloc and free as the baseline. The
// single-block and batch loops exist in both forms with the same sizes and counts, so they can be
// compared directly; string growth and the threaded run cover the library's heap alone.
void BM_HeapAllocateFree(benchmark::State &state)
{
    const auto size = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        void *block = nullptr;
        VOXOsapiHeap_allocateBufferNotAligned(&block, size);
        benchmark::DoNotOptimize(block);
        VOXOsapiHeap_freeBufferNotAligned(block);
    }
}
BENCHMARK(BM_HeapAllocateFree)->Arg(16)->Arg(256)->Arg(4096);

void BM_MallocFree(benchmark::State &state)
{
    const auto size = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        // calloc clears the block, so the baseline includes the cost of zeroing size bytes.
        void *block = std::calloc(1, size);
        benchmark::DoNotOptimize(block);
        std::free(block);
    }
}
BENCHMARK(BM_MallocFree)->Arg(16)->Arg(256)->Arg(4096);

// Many live blocks at once: the registry holds them all.
void BM_HeapBatch(benchmark::State &state)
{
    const auto count = static_cast<size_t>(state.range(0));
    std::vector<void *> blocks(count);
    for (auto _ : state) {
        // The whole batch is allocated before the first free, so count blocks are live together.
        // The vector itself is sized outside the timed loop.
        for (auto &b : blocks) {
            b = VOXOsapiHeap_malloc(64);
        }
        for (void *b : blocks) {
            VOXOsapiHeap_free(b);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}
BENCHMARK(BM_HeapBatch)->Arg(1000)->Arg(100000);

void BM_HeapResizeGrow(benchmark::State &state)
{
    for (auto _ : state) {
        char *text = nullptr;
        // Lengths double from 8 to 1024, which makes eight reallocations for each iteration, the
        // first from a null pointer.
        for (int len = 8; len <= 1024; len *= 2) {
            VOXOsapiHeap_reallocateString(&text, len);
        }
        VOXOsapiHeap_freeString(text);
    }
}
BENCHMARK(BM_HeapResizeGrow);

void BM_HeapContended(benchmark::State &state)
{
    for (auto _ : state) {
        void *block = VOXOsapiHeap_malloc(64);
        benchmark::DoNotOptimize(block);
        VOXOsapiHeap_free(block);
    }
}
// Each thread frees the block it has just allocated, so the threads share nothing here but the
// heap itself.
BENCHMARK(BM_HeapContended)->Threads(1)->Threads(4)->Threads(8);

}  // namespace

namespace {

void BM_MallocBatch(benchmark::State &state)
{
    const auto count = static_cast<size_t>(state.range(0));
    std::vector<void *> blocks(count);
    for (auto _ : state) {
        for (auto &b : blocks) {
            b = std::calloc(1, 64);
            // Keeps the compiler from dropping a calloc and free pair whose memory is never read.
            benchmark::DoNotOptimize(b);
        }
        for (void *b : blocks) {
            std::free(b);
        }
    }
    // One item is one allocate and free pair: 10 iterations of 1000 blocks count as 10000.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}
BENCHMARK(BM_MallocBatch)->Arg(1000)->Arg(100000);

}  // namespace
