// libFuzzer target of the SQL filter: the input is an expression, then up to eight parameters, each
// ended by a NUL octet. Compiled against a fixed type that has every kind the filter reads; what
// compiles is evaluated on a filled sample and on one whose optional members, union branches and
// sequence elements are absent.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_quiet.h"
#include "sql_sample_type.h"

namespace {

struct Fixed {
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    std::vector<DDS_TypeCode *> owned;
    DDS_TypeCode *type = sqltest::buildSampleType(factory, owned);
    sqltest::SampleBuffers buffers;
    sqltest::Sample full;
    sqltest::Sample sparse;
    Fixed()
    {
        sqltest::fillSample(full, buffers);
        static DDS_Long optional = 5;
        full.opt = &optional;
        sqltest::fillSample(sparse, buffers);
        sparse.seq._length = 0;
        sparse.inners._length = 0;
        sparse.u._d = 2;
        sparse.name = nullptr;
        sparse.ws = nullptr;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Fixed fixed;
    if (fixed.type == nullptr) return 0;
    std::vector<std::string> parts;
    std::string current;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            parts.push_back(current);
            current.clear();
            if (parts.size() > 8) break;
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    if (parts.size() <= 8) parts.push_back(current);
    std::vector<char *> params;
    for (size_t i = 1; i < parts.size(); ++i) params.push_back(parts[i].data());
    DDS_StringSeq seq = DDS_SEQUENCE_INITIALIZER;
    if (!params.empty()) {
        DDS_StringSeq_loan_contiguous(&seq, params.data(), static_cast<DDS_Long>(params.size()),
                                      static_cast<DDS_Long>(params.size()));
    }
    void *program = nullptr;
    if (DDS_SqlFilter_compile(nullptr, &program, parts[0].c_str(), &seq, fixed.type, nullptr, nullptr) ==
        DDS_RETCODE_OK) {
        DDS_FilterSampleInfo info = DDS_FILTERSAMPLEINFO_DEFAULT;
        info.priority = 3;
        (void) DDS_SqlFilter_evaluate(nullptr, program, &fixed.full, &info);
        (void) DDS_SqlFilter_evaluate(nullptr, program, &fixed.sparse, nullptr);
        (void) DDS_SqlFilter_evaluate(nullptr, program, nullptr, &info);
        (void) DDS_SqlFilter_query(nullptr, program);
        DDS_SqlFilter_finalize(nullptr, program);
    }
    if (!params.empty()) DDS_StringSeq_unloan(&seq);
    return 0;
}
