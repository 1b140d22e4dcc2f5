/* The builtin data types' limits read from properties (see the header). */
#include "builtin/dds_c_builtin_type_settings.h"

#include <cstdio>

#include "common/dds_log.h"

namespace {

// Turns a participant's or an endpoint's properties into size limits for the builtin types. For
// each kind the entry point builds a property name from the word listed here and a suffix, looks
// it up and parses the value as a strict decimal. The first bad value ends the run as a failure,
// with the limits read before it left in the result. The words stand in the order of the kind
// constants that index them.
constexpr const char *kTypes[DAVE_TYPE_PLUGIN_BUILTIN_KIND_COUNT] = {"string", "octets", "keyed_string",
                                                                     "keyed_octets"};

bool keyed(int kind)
{
    return kind == DAVE_TYPE_PLUGIN_BUILTIN_KEYED_STRING || kind == DAVE_TYPE_PLUGIN_BUILTIN_KEYED_OCTETS;
}

/* A positive decimal number within 32 bits, nothing else (no sign, no blanks). */
bool parseBound(const char *text, int32_t *bound)
{
    if (text == nullptr || *text == '\0') {
        return false;
    }
    int64_t value = 0;
    for (const char *c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') {
            return false;
        }
        value = value * 10 + (*c - '0');
        // Tested after each digit, so the 64-bit value cannot overflow however long the text is:
        // 2147483647 passes, 2147483648 is refused.
        if (value > DAVE_TYPE_PLUGIN_BUILTIN_UNBOUNDED) {
            return false;
        }
    }
    // "0" and "000" are refused, because 0 in the result means that no limit was set.
    if (value == 0) {
        return false;
    }
    *bound = static_cast<int32_t>(value);
    return true;
}

/* Reads one property into *bound when it is set; false (logged) when its value is not a bound. */
bool readBound(const DDS_PropertyQosPolicy *property, const char *type, const char *suffix, int32_t *bound,
               const char *operation)
{
    // The longest name, "dds.builtin_type.keyed_string.key_alloc_size", takes 45 octets with its
    // NUL.
    char name[64];
    std::snprintf(name, sizeof(name), "dds.builtin_type.%s.%s", type, suffix);
    const DDS_Property_t *entry =
            DDS_PropertyQosPolicyHelper_lookup_property(const_cast<DDS_PropertyQosPolicy *>(property), name);
    // A missing property is no error: *bound keeps the 0 it was given at the start.
    if (entry == nullptr) {
        return true;
    }
    if (!parseBound(entry->value, bound)) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_BUILTINTYPES, VOX_LOG_FAILURE_TEMPLATE,
                                 "%s: the value of the property '%s' is not valid\n",
                                 operation != nullptr ? operation : "", name);
        return false;
    }
    return true;
}

}  // namespace

extern "C" DDS_Boolean DDS_BuiltinTypes_sizes_from_propertiesI(const DDS_PropertyQosPolicy *property,
                                                                DDS_Boolean participant,
                                                                DAVETypePluginBuiltinTypeSizes *sizes,
                                                                const char *operation)
{
    if (sizes == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    *sizes = DAVETypePluginBuiltinTypeSizes{};
    if (property == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    const char *valueSuffix = participant ? "max_size" : "alloc_size";
    const char *keySuffix = participant ? "max_key_size" : "key_alloc_size";
    for (int kind = 0; kind < DAVE_TYPE_PLUGIN_BUILTIN_KIND_COUNT; ++kind) {
        // The key property is looked up for the keyed kinds alone; maxKeySize stays 0 for the
        // others.
        if (!readBound(property, kTypes[kind], valueSuffix, &sizes->maxSize[kind], operation) ||
            (keyed(kind) && !readBound(property, kTypes[kind], keySuffix, &sizes->maxKeySize[kind], operation))) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}
