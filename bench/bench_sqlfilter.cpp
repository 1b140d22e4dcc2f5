// Evaluation cost per sample of typical SQL filter expressions (a key equality, a range, a LIKE,
// a nested member with an absent optional, a meta field) and of the priority filter, on a
// deserialized sample; and the cost of compiling one expression.
#include <benchmark/benchmark.h>

#include <vector>

#include "../tests/sqlfilter/sql_sample_type.h"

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
