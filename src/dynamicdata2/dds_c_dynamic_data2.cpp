/* The dynamic data engine's settings: the default property, its check and the memory-manager
 * sizes derived from it. */
#include "redevadi/dynamicdata2/dds_c_dynamic_data2.h"

#include "common/dds_log.h"

namespace {

// This limit and the next are compared as unsigned numbers, which also rules out negative
// settings.
constexpr uint32_t kMaxInitialSize = 0x40000000u;
constexpr uint32_t kMaxIncrement = 0x10000000u;
constexpr DDS_Long kUnlimited = -1;
constexpr DDS_Long kMaxManagerSize = 0x7fffffff;
constexpr DDS_Long kMinManagerSize = 128;
constexpr DDS_Long kDefaultGrowthPercent = 50;

}  // namespace

extern "C" {

const struct DDS_DynamicDataProperty_t DDS_DYNAMIC_DATA_PROPERTY_DEFAULT = {0, -1, 1024, 1, 1, DDS_BOOLEAN_FALSE};

DDS_Boolean DDS_DynamicData2_verify_propertiesI(const struct DDS_DynamicDataProperty_t *property,
                                                const char *function_name)
{
    const char *function = function_name != nullptr ? function_name : __func__;
    // The checks run in order and stop at the first failure, so a property with several bad fields
    // logs just the first of them.
    if (property == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "property");
        return DDS_BOOLEAN_FALSE;
    }
    // The cast turns a negative size into a huge one, -1 becoming 0xffffffff, so one comparison
    // refuses both negative sizes and those above 0x40000000. Zero passes.
    if (static_cast<uint32_t>(property->buffer_initial_size) > kMaxInitialSize) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_INVALID_PROPERTY_s,
                            "buffer_initial_size");
        return DDS_BOOLEAN_FALSE;
    }
    // Zero and negative numbers other than -1 are refused; -1 means no limit.
    if (property->buffer_max_size < 1 && property->buffer_max_size != kUnlimited) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_INVALID_PROPERTY_s,
                            "buffer_max_size");
        return DDS_BOOLEAN_FALSE;
    }
    // The unlimited value -1 must be kept out of this comparison, since it is below every valid
    // initial size. With an initial size of 1024, a maximum of 512 is refused and one of 1024
    // passes.
    if (property->buffer_max_size >= 1 && property->buffer_max_size < property->buffer_initial_size) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_INCONSISTENT_PROPERTIES_ss,
                            "buffer_max_size", "buffer_initial_size");
        return DDS_BOOLEAN_FALSE;
    }
    // Equal sizes leave no room to grow, so the increment has to be 0. Otherwise it may be 0 to
    // 0x10000000, the cast again refusing negative numbers.
    bool incrementOk = property->buffer_initial_size == property->buffer_max_size
                               ? property->buffer_max_size_increment == 0
                               : static_cast<uint32_t>(property->buffer_max_size_increment) <= kMaxIncrement;
    if (!incrementOk) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_INVALID_PROPERTY_s,
                            "buffer_max_size_increment");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_DynamicData2_getManagerProperty(struct DDS_DynamicData2ManagerProperty *out,
                                         const struct DDS_DynamicDataProperty_t *property)
{
    if (out == nullptr || property == nullptr) {
        return;
    }
    const DDS_Long initial = property->buffer_initial_size;
    // An initial size of exactly 0x40000000 becomes 0x7fffffff, and one below 128 is raised to
    // 128: 0 gives 128, while 1024 stays 1024.
    out->initial_size = static_cast<uint32_t>(initial) == kMaxInitialSize ? kMaxManagerSize
                        : initial < kMinManagerSize                     ? kMinManagerSize
                                                                        : initial;
    // The property's buffer_max_size is not passed on as the manager's limit; it serves below to
    // choose the growth rate.
    out->max_size = kMaxManagerSize;
    out->growth_percent = kDefaultGrowthPercent;
    // When the two sizes are equal the 50 percent set above stands.
    if (property->buffer_initial_size != property->buffer_max_size) {
        const int64_t increment = property->buffer_max_size_increment;
        // The guard takes the product as a signed 32-bit number: one that does not fit (a large
        // initial size) is not positive, and the manager then doubles as it grows.
        const auto product = static_cast<int32_t>(static_cast<uint32_t>(property->buffer_max_size_increment) *
                                                  static_cast<uint32_t>(out->initial_size));
        // The increment becomes a whole percentage of the manager's initial size, not of the
        // property's: 256 on 1024 gives 25. An increment of 0, or one not below the initial size,
        // gives 100.
        if (increment != 0 && increment < out->initial_size && product > 0) {
            out->growth_percent = static_cast<DDS_Long>(increment * 100 / out->initial_size);
        } else {
            out->growth_percent = 100;
        }
    }
}

}  // extern "C"
