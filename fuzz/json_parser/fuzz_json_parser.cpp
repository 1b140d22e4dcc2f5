// libFuzzer target: JSON text into the core's parser and into a dynamic sample. The document is
// parsed and walked; then it is applied to a sample of the dynamic data test type (see
// dynamic_data2_outer_type.h) that holds its initial values. A refused document must leave the sample as it was; an accepted one
// must leave a sample that serializes. Nothing may crash, hang or leak.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_quiet.h"
#include "json/json_parser.h"
#include "redevadi.h"
#include "dynamicdata2/dds_c_dynamic_data2_engine_impl.h"
#include "redevadi/dynamicdata/dds_c_dynamic_data.h"
#include "redevadi/dynamicdata2/dds_c_dynamic_data2_engine.h"
#include "dynamic_data2_outer_type.h"

namespace {

size_t walk(const VOXJSONObject *o, int depth)
{
    if (depth > VOX_JSON_MAX_DEPTH + 1) {
        std::abort();
    }
    size_t n = 1;
    for (uint32_t i = 0; i < VOXJSONObject_getChildCount(o); ++i) {
        (void) VOXJSONObject_getChildName(o, i);
        n += walk(VOXJSONObject_getChildAt(o, i), depth + 1);
    }
    int64_t s;
    uint64_t u;
    double d;
    VOXBoolean b;
    (void) VOXJSONObject_getIntValue(o, &s);
    (void) VOXJSONObject_getUnsignedIntValue(o, &u);
    (void) VOXJSONObject_getDoubleValue(o, &d);
    (void) VOXJSONObject_getBoolValue(o, &b);
    (void) VOXJSONObject_getStringValueEx(o);
    return n;
}

std::vector<char> bytesOf(const DDS_DynamicData2 *d)
{
    DDS_UnsignedLong length = 0;
    if (DDS_DynamicData2_to_cdr_buffer_encapsulationI(d, nullptr, &length, 7) != DDS_RETCODE_OK) {
        std::abort();
    }
    std::vector<char> out(length);
    if (DDS_DynamicData2_to_cdr_buffer_encapsulationI(d, out.data(), &length, 7) != DDS_RETCODE_OK) {
        std::abort();
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // One sample for every input, put back to its initial values before each (binding a new
    // sample to the type costs more than the rest of an input).
    static DDS_TypeCode *type = dyntest::buildOuterType(DDS_EXTENSIBLE_EXTENSIBILITY);
    static DDS_DynamicData2 *initial =
            type != nullptr ? DDS_DynamicData2_new(type, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT) : nullptr;
    static DDS_DynamicData2 *d = type != nullptr ? DDS_DynamicData2_new(type, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT)
                                                 : nullptr;
    static const std::vector<char> before = initial != nullptr ? bytesOf(initial) : std::vector<char>();
    if (size > (1 << 16) || d == nullptr || initial == nullptr) {
        return 0;
    }
    std::string text(reinterpret_cast<const char *>(data), size);
    VOXJSONObject *root = VOXJSONParser_parse_ex(text.data(), text.size());
    if (root != nullptr) {
        (void) walk(root, 0);
        VOXJSONObject_delete(root);
    }
    // A refused document leaves the sample as it was (checked below): only an accepted one
    // needs the initial values put back.
    static bool changed = false;
    if (changed && DDS_DynamicData2_copy(d, initial) != DDS_RETCODE_OK) {
        std::abort();
    }
    changed = DDS_DynamicDataFormatter_from_json_engine(d, text.c_str()) == DDS_RETCODE_OK;
    if (!changed && bytesOf(d) != before) {
        std::abort();
    }
    if (changed) {
        (void) bytesOf(d);
    }
    return 0;
}
