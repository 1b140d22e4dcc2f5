// libFuzzer target: CDR bytes into a dynamic data sample. The first input byte picks the
// extensibility of the type (final, appendable, mutable; see dynamic_data2_outer_type.h), the rest is
// an encapsulated sample. Bytes that are accepted must serialize again, in their own encapsulation,
// to bytes that read back into an equal sample; bytes that are refused must leave the sample as it
// was. The same bytes held in CDR form (never checked on entry) must re-encode to what the sample
// read from them gives, or be refused as a whole. Nothing may crash, hang or leak.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_quiet.h"
#include "redevadi.h"
#include "dynamicdata2/dds_c_dynamic_data2_engine_impl.h"
#include "redevadi/dynamicdata2/dds_c_dynamic_data2_engine.h"
#include "dynamic_data2_outer_type.h"

namespace {

struct Types {
    DDS_TypeCode *tc[3];
    Types()
    {
        for (int i = 0; i < 3; ++i) {
            tc[i] = dyntest::buildOuterType(static_cast<DDS_ExtensibilityKind>(i));
        }
    }
};

std::vector<char> bytesOf(const DDS_DynamicData2 *d, DDS_UnsignedShort encapsulation)
{
    DDS_UnsignedLong length = 0;
    if (DDS_DynamicData2_to_cdr_buffer_encapsulationI(d, nullptr, &length, encapsulation) != DDS_RETCODE_OK) {
        std::abort();
    }
    std::vector<char> out(length);
    if (DDS_DynamicData2_to_cdr_buffer_encapsulationI(d, out.data(), &length, encapsulation) != DDS_RETCODE_OK) {
        std::abort();
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Types types;
    if (size < 1 || size > (1 << 16)) {
        return 0;
    }
    DDS_TypeCode *tc = types.tc[data[0] % 3];
    if (tc == nullptr) {
        return 0;
    }
    DDS_DynamicData2 *d = DDS_DynamicData2_new(tc, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    if (d == nullptr) {
        return 0;
    }
    std::vector<char> input(data + 1, data + size);
    std::vector<char> before = bytesOf(d, 7);
    const bool accepted = DDS_DynamicData2_from_cdr_buffer(d, input.data(), static_cast<DDS_UnsignedLong>(input.size())) ==
                          DDS_RETCODE_OK;
    // In CDR form, re-encoded in an encapsulation other than the input's own header (XCDR2 little
    // endian, or XCDR1 little endian when the input claims that), so that the bytes are read.
    DDS_DynamicData2 *held = input.empty() ? nullptr : DDS_DynamicData2_new(tc, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    if (held != nullptr) {
        if (DDS_DynamicData2_set_cdr_buffer(held, input.data(), static_cast<DDS_UnsignedLong>(input.size())) !=
            DDS_RETCODE_OK) {
            std::abort();
        }
        const int ext = data[0] % 3;
        DDS_UnsignedShort target = static_cast<DDS_UnsignedShort>(ext == 2 ? 11 : ext == 1 ? 9 : 7);
        const DDS_UnsignedShort header =
                input.size() >= 2 ? static_cast<DDS_UnsignedShort>((static_cast<uint8_t>(input[0]) << 8) |
                                                                   static_cast<uint8_t>(input[1]))
                                  : 0xFFFF;
        if (header == target) {
            target = static_cast<DDS_UnsignedShort>(ext == 2 ? 3 : 1);
        }
        DDS_UnsignedLong length = 0;
        const DDS_ReturnCode_t rc = DDS_DynamicData2_to_cdr_buffer_encapsulationI(held, nullptr, &length, target);
        if (accepted != (rc == DDS_RETCODE_OK) || (accepted && bytesOf(held, target) != bytesOf(d, target))) {
            std::abort();
        }
        DDS_DynamicData2_delete(held);
    }
    if (accepted) {
        DDS_UnsignedShort encapsulation = static_cast<DDS_UnsignedShort>(
                (static_cast<uint8_t>(input[0]) << 8) | static_cast<uint8_t>(input[1]));
        std::vector<char> again = bytesOf(d, encapsulation);
        DDS_DynamicData2 *e = DDS_DynamicData2_new(tc, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
        if (e != nullptr) {
            if (DDS_DynamicData2_from_cdr_buffer(e, again.data(), static_cast<DDS_UnsignedLong>(again.size())) !=
                        DDS_RETCODE_OK ||
                !DDS_DynamicData2_equal(d, e)) {
                std::abort();
            }
            DDS_DynamicData2_delete(e);
        }
    } else if (bytesOf(d, 7) != before) {
        std::abort();
    }
    DDS_DynamicData2_delete(d);
    return 0;
}
