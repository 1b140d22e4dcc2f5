// libFuzzer target of the SQL filter on serialized samples: the input is an encapsulated sample
// (header included) of the SQL filter tests' type, read by both sample readers (the core
// interpreter and the filter's per-kind readers) against a fixed set of compiled filters
// that together touch every member: nested, optional, union, array and sequence members, strings
// and wide strings. A read outside the input or a leak of what a half-read sample allocated is a
// fault; refusing the input is not.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dave/reader/dave_reader.h"
#include "fuzz_quiet.h"
#include "sql_sample_type.h"

namespace {

const char *const kExpressions[] = {
    "id = 7 AND s < 0 AND us > 1 AND l >= 100 AND ul < 0 AND ll < 0 AND ull > 1L",
    "f = 0.1 OR d BETWEEN 2 AND 3 OR b = TRUE OR c = 'q' OR o = 200 OR color = 'BLUE'",
    "name LIKE 'ab%' OR ws MATCH 'a%,b%' OR wc = 'W' OR inner.name = 'hello' OR inner.x = 42",
    "arr[2][3] = 11 OR seq[4] = 10 OR inners[3].name LIKE '%x' OR inners[0].x = 5",
    "u.a = 9 OR u.b > 0.5 OR u.c LIKE 'c%' OR u._d = 3",
    "opt = NULL OR opt = 5 OR optname <> NULL OR bytes = &hex(01020304)",
};

struct Fixed {
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    std::vector<DDS_TypeCode *> owned;
    DDS_TypeCode *type = sqltest::buildSampleType(factory, owned);
    std::vector<void *> programs;
    Fixed()
    {
        if (type == nullptr) return;
        for (const char *expression : kExpressions) {
            void *program = nullptr;
            if (DDS_SqlFilter_compile(nullptr, &program, expression, nullptr, type, nullptr, nullptr) ==
                DDS_RETCODE_OK) {
                programs.push_back(program);
            }
        }
    }
    ~Fixed()
    {
        for (void *program : programs) DDS_SqlFilter_finalize(nullptr, program);
        sqltest::deleteTypes(factory, owned);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Fixed fixed;
    if (size > 65536) return 0;
    DDS_FilterSampleInfo info = DDS_FILTERSAMPLEINFO_DEFAULT;
    const DAVEPsSerializedData serialized{data, static_cast<uint32_t>(size)};
    // Both readers: the core interpreter, then the filter's per-kind readers.
    for (const bool legacy : {false, true}) {
        if (legacy) {
            (void) DDS_SqlTypeSupport_enable_legacy_impl();
        }
        for (void *program : fixed.programs) {
            (void) DDS_SqlFilter_evaluateOnSerialized(nullptr, program, &serialized, &info);
        }
        DDS_SqlTypeSupport_disable_legacy_impl();
    }
    return 0;
}
