// Evaluation cost per sample of typical SQL filter expressions (a key equality, a range, a LIKE,
// a nested member with an absent optional, a meta field) and of the priority filter, on a
// deserialized sample and on its XCDR1 encoding (read into the filter's image first); writer-side
// filtering of GUID-only reader expressions with its per-GUID cache; and the cost of compiling one
// expression.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "../tests/sqlfilter/sql_sample_type.h"
#include "../tests/sqlfilter/sql_serialize.h"

namespace {

struct Type {
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    std::vector<DDS_TypeCode *> owned;
    DDS_TypeCode *type = sqltest::buildSampleType(factory, owned);
    ~Type() { sqltest::deleteTypes(factory, owned); }
};

void SqlEvaluate(benchmark::State &state, const char *expression)
{
    Type t;
    sqltest::SampleBuffers buffers;
    sqltest::Sample sample;
    sqltest::fillSample(sample, buffers);
    DDS_FilterSampleInfo info = DDS_FILTERSAMPLEINFO_DEFAULT;
    info.priority = 3;
    void *program = nullptr;
    if (DDS_SqlFilter_compile(nullptr, &program, expression, nullptr, t.type, nullptr, nullptr) != DDS_RETCODE_OK) {
        state.SkipWithError("does not compile");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(DDS_SqlFilter_evaluate(nullptr, program, &sample, &info));
    }
    state.SetItemsProcessed(state.iterations());
    DDS_SqlFilter_finalize(nullptr, program);
}
BENCHMARK_CAPTURE(SqlEvaluate, KeyEquality, "id = 7");
BENCHMARK_CAPTURE(SqlEvaluate, Range, "d BETWEEN 2 AND 3");
BENCHMARK_CAPTURE(SqlEvaluate, Like, "name LIKE 'ab%'");
BENCHMARK_CAPTURE(SqlEvaluate, NestedAndOr, "(inner.x = 42 OR opt = 5) AND seq[1] = 20 AND color = 'GREEN'");
BENCHMARK_CAPTURE(SqlEvaluate, MetaField, "@priority > 2");

void SqlEvaluateSerialized(benchmark::State &state, const char *expression)
{
    Type t;
    sqltest::SampleBuffers buffers;
    sqltest::Sample sample;
    sqltest::fillSample(sample, buffers);
    const std::vector<char> bytes = sqltest::serializeSample(sample, t.type, VOX_CDR_ENCAPSULATION_ID_CDR_LE);
    void *program = nullptr;
    if (bytes.empty() ||
        DDS_SqlFilter_compile(nullptr, &program, expression, nullptr, t.type, nullptr, nullptr) != DDS_RETCODE_OK) {
        state.SkipWithError("does not compile");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(DDS_SqlFilter_evaluateOnEncapsulatedBuffer(
                nullptr, program, bytes.data(), static_cast<DDS_UnsignedLong>(bytes.size()), nullptr));
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    DDS_SqlFilter_finalize(nullptr, program);
}
BENCHMARK_CAPTURE(SqlEvaluateSerialized, KeyEquality, "id = 7");
BENCHMARK_CAPTURE(SqlEvaluateSerialized, Range, "d BETWEEN 2 AND 3");
BENCHMARK_CAPTURE(SqlEvaluateSerialized, Like, "name LIKE 'ab%'");

// A writer with state.range(0) readers, each selecting the samples related to it; the samples
// cycle over 16 related reader GUIDs, so answers come from the cache.
void SqlWriterEvaluate(benchmark::State &state)
{
    Type t;
    void *writer = nullptr;
    DDS_SqlFilter_writerAttach(nullptr, &writer, nullptr);
    const int readers = static_cast<int>(state.range(0));
    for (int r = 0; r < readers; ++r) {
        DDS_Octet octets[16];
        for (DDS_Octet &o : octets) o = static_cast<DDS_Octet>(r);
        DDS_Cookie_t cookie;
        DDS_Cookie_t_initialize(&cookie);
        DDS_OctetSeq_loan_contiguous(&cookie.value, octets, 16, 16);
        char expression[128];
        std::snprintf(expression, sizeof expression, "@related_reader_guid.value = &hex(%02x)", r % 256);
        DDS_Boolean properties[2];
        DDS_SqlFilter_writerCompile(nullptr, writer, properties, expression, nullptr, t.type, nullptr, &cookie);
        DDS_OctetSeq_unloan(&cookie.value);
    }
    DDS_FilterSampleInfo info = DDS_FILTERSAMPLEINFO_DEFAULT;
    int n = 0;
    for (auto _ : state) {
        for (DDS_Octet &o : info.related_reader_guid.value) o = static_cast<DDS_Octet>(n & 15);
        ++n;
        DDS_CookieSeq *passing = DDS_SqlFilter_writerEvaluate(nullptr, writer, nullptr, &info);
        benchmark::DoNotOptimize(passing);
        DDS_SqlFilter_writerReturnLoan(nullptr, writer, passing);
    }
    state.SetItemsProcessed(state.iterations());
    DDS_SqlFilter_writerDetach(nullptr, writer);
}
BENCHMARK(SqlWriterEvaluate)->Arg(1)->Arg(64);

void SqlCompile(benchmark::State &state)
{
    Type t;
    for (auto _ : state) {
        void *program = nullptr;
        DDS_SqlFilter_compile(nullptr, &program, "(inner.x = 42 OR opt = 5) AND name LIKE 'ab%'", nullptr, t.type,
                              nullptr, nullptr);
        DDS_SqlFilter_finalize(nullptr, program);
    }
}
BENCHMARK(SqlCompile);

void PriorityEvaluate(benchmark::State &state)
{
    void *program = nullptr;
    DDS_PriFilter_compile(nullptr, &program, "( @priority > 1 OR @priority < -1 ) AND @priority <> 5", nullptr,
                          nullptr, nullptr, nullptr);
    DDS_FilterSampleInfo info = DDS_FILTERSAMPLEINFO_DEFAULT;
    info.priority = 3;
    for (auto _ : state) {
        benchmark::DoNotOptimize(DDS_PriFilter_evaluate(nullptr, program, nullptr, &info));
    }
    DDS_PriFilter_finalize(nullptr, program);
}
BENCHMARK(PriorityEvaluate);

}  // namespace
