// Costs of the typed sequence on a primitive (DDS_LongSeq) and a text (DDS_StringSeq) instance:
// growth one element at a time (set_length grows to exactly the length asked, so every step
// reallocates), deep copies, and element reads.
#include <string>

#include <benchmark/benchmark.h>

#include "redevadi.h"

namespace {

void LongSeqSetLengthGrowth(benchmark::State &state)
{
    const auto length = static_cast<DDS_Long>(state.range(0));
    for (auto _ : state) {
        DDS_LongSeq seq = DDS_SEQUENCE_INITIALIZER;
        for (DDS_Long i = 1; i <= length; ++i) {
            DDS_LongSeq_set_length(&seq, i);
            *DDS_LongSeq_get_reference(&seq, i - 1) = i;
        }
        benchmark::DoNotOptimize(DDS_LongSeq_get_contiguous_buffer(&seq));
        DDS_LongSeq_finalize(&seq);
    }
    state.SetItemsProcessed(state.iterations() * length);
}
BENCHMARK(LongSeqSetLengthGrowth)->Arg(16)->Arg(256)->Arg(4096);

void LongSeqCopy(benchmark::State &state)
{
    const auto length = static_cast<DDS_Long>(state.range(0));
    DDS_LongSeq source = DDS_SEQUENCE_INITIALIZER;
    DDS_LongSeq destination = DDS_SEQUENCE_INITIALIZER;
    DDS_LongSeq_set_length(&source, length);
    for (DDS_Long i = 0; i < length; ++i) {
        *DDS_LongSeq_get_reference(&source, i) = i;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(DDS_LongSeq_copy(&destination, &source));
    }
    state.SetBytesProcessed(state.iterations() * length * static_cast<int64_t>(sizeof(DDS_Long)));
    DDS_LongSeq_finalize(&source);
    DDS_LongSeq_finalize(&destination);
}
BENCHMARK(LongSeqCopy)->Arg(16)->Arg(4096)->Arg(65536);

void LongSeqGet(benchmark::State &state)
{
    const auto length = static_cast<DDS_Long>(state.range(0));
    DDS_LongSeq seq = DDS_SEQUENCE_INITIALIZER;
    DDS_LongSeq_set_length(&seq, length);
    for (DDS_Long i = 0; i < length; ++i) {
        *DDS_LongSeq_get_reference(&seq, i) = i;
    }
    for (auto _ : state) {
        int64_t sum = 0;
        for (DDS_Long i = 0; i < length; ++i) {
            sum += DDS_LongSeq_get(&seq, i);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * length);
    DDS_LongSeq_finalize(&seq);
}
BENCHMARK(LongSeqGet)->Arg(4096);

void fillTexts(DDS_StringSeq *seq, DDS_Long length)
{
    DDS_StringSeq_set_length(seq, length);
    for (DDS_Long i = 0; i < length; ++i) {
        const std::string text = "udpv4://10.0.0." + std::to_string(i % 256);
        DDS_String_replace(DDS_StringSeq_get_reference(seq, i), text.c_str());
    }
}

void StringSeqSetLengthGrowth(benchmark::State &state)
{
    const auto length = static_cast<DDS_Long>(state.range(0));
    for (auto _ : state) {
        DDS_StringSeq seq = DDS_SEQUENCE_INITIALIZER;
        for (DDS_Long i = 1; i <= length; ++i) {
            DDS_StringSeq_set_length(&seq, i);
            DDS_String_replace(DDS_StringSeq_get_reference(&seq, i - 1), "shmem://");
        }
        DDS_StringSeq_finalize(&seq);
    }
    state.SetItemsProcessed(state.iterations() * length);
}
BENCHMARK(StringSeqSetLengthGrowth)->Arg(16)->Arg(256)->Arg(4096);

void StringSeqCopy(benchmark::State &state)
{
    const auto length = static_cast<DDS_Long>(state.range(0));
    DDS_StringSeq source = DDS_SEQUENCE_INITIALIZER;
    DDS_StringSeq destination = DDS_SEQUENCE_INITIALIZER;
    fillTexts(&source, length);
    for (auto _ : state) {
        benchmark::DoNotOptimize(DDS_StringSeq_copy(&destination, &source));
    }
    state.SetItemsProcessed(state.iterations() * length);
    DDS_StringSeq_finalize(&source);
    DDS_StringSeq_finalize(&destination);
}
BENCHMARK(StringSeqCopy)->Arg(16)->Arg(4096);

void StringSeqGet(benchmark::State &state)
{
    const auto length = static_cast<DDS_Long>(state.range(0));
    DDS_StringSeq seq = DDS_SEQUENCE_INITIALIZER;
    fillTexts(&seq, length);
    for (auto _ : state) {
        size_t total = 0;
        for (DDS_Long i = 0; i < length; ++i) {
            total += DDS_StringSeq_get(&seq, i)[0];
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * length);
    DDS_StringSeq_finalize(&seq);
}
BENCHMARK(StringSeqGet)->Arg(4096);

}  // namespace
