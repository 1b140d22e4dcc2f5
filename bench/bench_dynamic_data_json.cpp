// Filling a dynamic sample from JSON as the number of members of its structure grows: one object
// naming every member of a flat structure of n long members. The cost per member stays flat when
// naming a member is a look-up rather than a walk of the member list.
#include <string>

#include <benchmark/benchmark.h>

#include "redevadi.h"
#include "redevadi/dynamicdata/dds_c_dynamic_data.h"

namespace {

void DynamicDataJsonFillWideStruct(benchmark::State &state)
{
    const auto count = static_cast<int>(state.range(0));
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    DDS_ExceptionCode_t ex = 0;
    DDS_TypeCode *tc = DDS_TypeCodeFactory_create_struct_tc(factory, "Wide", nullptr, &ex);
    std::string json = "{";
    for (int i = 0; i < count; ++i) {
        const std::string name = "m" + std::to_string(i);
        DDS_TypeCode_add_member(tc, name.c_str(), DDS_TYPECODE_MEMBER_ID_AUTO, &DDS_g_tc_long,
                                DDS_TYPECODE_MEMBER_REQUIRED, &ex);
        json += (i > 0 ? ",\"" : "\"") + name + "\":" + std::to_string(i);
    }
    json += "}";
    DDS_DynamicData *sample = DDS_DynamicData_new(tc, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    for (auto _ : state) {
        if (DDS_DynamicDataFormatter_from_json(sample, json.c_str()) != DDS_RETCODE_OK) {
            state.SkipWithError("from_json failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
    DDS_DynamicData_delete(sample);
    DDS_TypeCodeFactory_delete_tc(factory, tc, nullptr);
}
BENCHMARK(DynamicDataJsonFillWideStruct)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
