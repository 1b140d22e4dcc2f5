// The property helper: add, assert, look up (plain, with a prefix, and parsed), remove.
#include <cstdio>
#include <cstring>
#include <string>

#include "dave/qos/dave_qos.h"
#include "redevadi/qos/dds_c_property.h"
#include "qos/qos_policy_impl.hpp"
#include "zizo/zizo_string.h"

namespace {

// prefix + "." + name, or the name itself for a NULL prefix.
std::string fullName(const char *prefix, const char *name)
{
    // A null prefix adds no dot, so the name is used exactly as given. An empty prefix is not null
    // and still adds one: "" with "x" gives ".x", while "a" with "x" gives "a.x". The name must
    // not be null, because std::string cannot be built from a null pointer; the callers test it
    // first.
    return prefix == nullptr ? std::string(name) : std::string(prefix) + "." + name;
}

// Common body of the add and assert operations, including those that print a number or pointer.
// The function argument carries the public operation's name, so that a log line names what the
// application called and not this helper. Name and value are passed on untested, so the sequence
// call decides about a null name.
DDS_ReturnCode_t addOrAssert(DDS_PropertyQosPolicy *policy, const char *name, const char *value,
                             DDS_Boolean propagate, bool add, const char *function)
{
    if (policy == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "policy");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_Property_t *element = nullptr;
    // Both calls hand back the element they worked on. It is needed below, because neither call
    // takes the propagate flag.
    const DDS_ReturnCode_t rc = add ? DDS_PropertySeq_add_element(&policy->value, &element, name, value)
                                    : DDS_PropertySeq_assert_element(&policy->value, &element, name, value);
    if (rc != DDS_RETCODE_OK) {
        if (add) {
            // The name may be null here, since nothing above rejects it, so a fixed text takes its
            // place in the log line.
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_ss, "Add property: ",
                                name != nullptr ? name : "NULL");
        } else {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ADD_FAILURE_s, "element");
        }
        return rc;
    }
    element->propagate = propagate;
    return DDS_RETCODE_OK;
}

// Gives null for a null policy, a null name, an absent property and a property whose value is
// null, so the typed lookups below treat these cases alike. Nothing is logged, unlike in
// lookup_property. The text is the element's own string, not a copy, so it must not be used after
// the element is changed or removed.
const char *lookupValue(DDS_PropertyQosPolicy *policy, const char *name)
{
    if (policy == nullptr || name == nullptr) {
        return nullptr;
    }
    const DDS_Property_t *p = DDS_PropertySeq_lookup_element(&policy->value, name);
    return p != nullptr ? p->value : nullptr;
}

// The caller prints into its own buffer and passes the snprintf result along. A negative result
// means that formatting failed and zero that there is no text; both end here with an error before
// the policy is touched. Properties stored this way are not propagated.
DDS_ReturnCode_t addPrinted(DDS_PropertyQosPolicy *policy, const char *name, bool add, const char *function,
                            const char *text, int printed)
{
    if (printed <= 0) {
        return DDS_RETCODE_ERROR;
    }
    return addOrAssert(policy, name, text, DDS_BOOLEAN_FALSE, add, function);
}

}  // namespace

extern "C" {

// A null policy gives -1, which no length can be, so a caller has to test for a negative result
// before using it as a count.
DDS_Long DDS_PropertyQosPolicyHelper_get_number_of_properties(struct DDS_PropertyQosPolicy *policy)
{
    if (policy == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "policy");
        return -1;
    }
    return DDS_PropertySeq_get_length(&policy->value);
}

DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_add_property(struct DDS_PropertyQosPolicy *policy, const char *name,
                                                          const char *value, DDS_Boolean propagate)
{
    return addOrAssert(policy, name, value, propagate, true, "DDS_PropertyQosPolicyHelper_add_property");
}

DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_assert_property(struct DDS_PropertyQosPolicy *policy, const char *name,
                                                             const char *value, DDS_Boolean propagate)
{
    return addOrAssert(policy, name, value, propagate, false, "DDS_PropertyQosPolicyHelper_assert_property");
}

DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_assertPropertyWithPrefix(struct DDS_PropertyQosPolicy *policy,
                                                                      const char *prefix, const char *name,
                                                                      const char *value, DDS_Boolean propagate)
{
    // Without a name there is nothing to put the prefix before, and fullName cannot take a null
    // name. The null is passed on, so the plain assert decides the return code.
    if (name == nullptr) {
        return DDS_PropertyQosPolicyHelper_assert_property(policy, name, value, propagate);
    }
    const std::string full = fullName(prefix, name);
    return DDS_PropertyQosPolicyHelper_assert_property(policy, full.c_str(), value, propagate);
}

DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_add_pointer_property(struct DDS_PropertyQosPolicy *policy,
                                                                  const char *name, void *pointer)
{
    // Room for "0x", 16 hexadecimal digits and the terminator, 2 + 16 + 1 = 19, which is a 64-bit
    // address where %p prints it in that form. lookup_pointer_property reads the text back with
    // %p, so the two formats must change together. The stored address means something only inside
    // this process and while the object exists.
    char text[19];
    const int printed = std::snprintf(text, sizeof(text), "%p", pointer);
    return addPrinted(policy, name, true, "DDS_PropertyQosPolicyHelper_add_pointer_property", text, printed);
}

DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_assert_pointer_property(struct DDS_PropertyQosPolicy *policy,
                                                                     const char *name, void *pointer)
{
    char text[19];
    const int printed = std::snprintf(text, sizeof(text), "%p", pointer);
    return addPrinted(policy, name, false, "DDS_PropertyQosPolicyHelper_assert_pointer_property", text, printed);
}

DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_add_integer_property(struct DDS_PropertyQosPolicy *policy,
                                                                  const char *name, DDS_Long value)
{
    // The longest 32-bit value, -2147483648, takes 11 characters and a terminator, so 32 bytes
    // leave room to spare.
    char text[32];
    const int printed = std::snprintf(text, sizeof(text), "%d", (int) value);
    return addPrinted(policy, name, true, "DDS_PropertyQosPolicyHelper_add_integer_property", text, printed);
}

DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_add_unsigned_integer_property(struct DDS_PropertyQosPolicy *policy,
                                                                           const char *name, DDS_UnsignedLong value)
{
    char text[32];
    // Printed with %u because %d would turn values above 2147483647 into negative text: 4294967295
    // would be stored as -1.
    const int printed = std::snprintf(text, sizeof(text), "%u", (unsigned) value);
    return addPrinted(policy, name, true, "DDS_PropertyQosPolicyHelper_add_unsigned_integer_property", text, printed);
}

// Only the null policy is tested and logged here. A null name goes on to the sequence lookup,
// whereas lookup_property_index refuses it with a log line of its own.
struct DDS_Property_t *DDS_PropertyQosPolicyHelper_lookup_property(struct DDS_PropertyQosPolicy *policy,
                                                                   const char *name)
{
    if (policy == nullptr) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s",
                                 "Provided policy does not exist.\n");
        return nullptr;
    }
    return DDS_PropertySeq_lookup_element(&policy->value, name);
}

// Bad arguments give -1 and leave *element unwritten, so a caller must not read it after that
// result. When both arguments are null, the log line names the policy.
DDS_Long DDS_PropertyQosPolicyHelper_lookup_property_index(struct DDS_PropertyQosPolicy *policy, const char *name,
                                                           struct DDS_Property_t **element)
{
    if (policy == nullptr || name == nullptr) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                 "%s", policy == nullptr ? "Provided policy does not exist.\n" : "Provided name does not exist.\n");
        return -1;
    }
    return DDS_PropertySeq_lookup_element_index(&policy->value, name, element);
}

struct DDS_Property_t *DDS_PropertyQosPolicyHelper_lookup_property_with_prefix(struct DDS_PropertyQosPolicy *policy,
                                                                               const char *prefix, const char *name)
{
    if (name == nullptr) {
        return DDS_PropertyQosPolicyHelper_lookup_property(policy, name);
    }
    const std::string full = fullName(prefix, name);
    return DDS_PropertyQosPolicyHelper_lookup_property(policy, full.c_str());
}

// Accepts true, yes and 1, or false, no and 0. The digits must match exactly, so "2" or "01" gives
// DDS_RETCODE_ERROR. On an error *value is not written, and the caller has to look at the return
// code before using it.
DDS_ReturnCode_t DDSPropertyQosPolicy_propertyValueToBoolean(const char *text, DDS_Boolean *value)
{
    if (text == nullptr || value == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (ZIZOString_iCompare(text, "true") == 0 || ZIZOString_iCompare(text, "yes") == 0 || std::strcmp(text, "1") == 0) {
        *value = DDS_BOOLEAN_TRUE;
        return DDS_RETCODE_OK;
    }
    if (ZIZOString_iCompare(text, "false") == 0 || ZIZOString_iCompare(text, "no") == 0 ||
        std::strcmp(text, "0") == 0) {
        *value = DDS_BOOLEAN_FALSE;
        return DDS_RETCODE_OK;
    }
    return DDS_RETCODE_ERROR;
}

// The default stands in for a missing property, not for a malformed one. With "maybe" stored and a
// default of true, the result is DDS_RETCODE_ERROR and *value keeps what it held before. A missing
// property stores the default and returns DDS_RETCODE_NO_DATA, so that code does not mean failure.
// A null value pointer is tolerated only when the property is missing.
DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_lookup_boolean_property(struct DDS_PropertyQosPolicy *policy,
                                                                     DDS_Boolean *value, const char *name,
                                                                     DDS_Boolean default_value)
{
    const char *text = lookupValue(policy, name);
    if (text == nullptr) {
        if (value != nullptr) {
            *value = default_value;
        }
        return DDS_RETCODE_NO_DATA;
    }
    return DDSPropertyQosPolicy_propertyValueToBoolean(text, value);
}

DDS_ReturnCode_t DDSPropertyQosPolicyHelper_lookupBooleanPropertyWithPrefix(struct DDS_PropertyQosPolicy *policy,
                                                                            DDS_Boolean *value, const char *prefix,
                                                                            const char *name,
                                                                            DDS_Boolean default_value)
{
    // A null name is passed on without the prefix; lookupValue then finds nothing, and the caller
    // gets the default with DDS_RETCODE_NO_DATA.
    if (name == nullptr) {
        return DDS_PropertyQosPolicyHelper_lookup_boolean_property(policy, value, name, default_value);
    }
    const std::string full = fullName(prefix, name);
    return DDS_PropertyQosPolicyHelper_lookup_boolean_property(policy, value, full.c_str(), default_value);
}

DDS_Boolean DDS_PropertyQosPolicyHelper_lookup_boolean_propertyI(struct DDS_PropertyQosPolicy *policy, int32_t *value,
                                                                 const char *name)
{
    // Parsed into a local first, so *value is written only when the whole lookup succeeds. There
    // is no default here: a missing and a malformed property both return false.
    DDS_Boolean parsed = DDS_BOOLEAN_FALSE;
    const char *text = lookupValue(policy, name);
    if (text == nullptr || value == nullptr || DDSPropertyQosPolicy_propertyValueToBoolean(text, &parsed) != DDS_RETCODE_OK) {
        return DDS_BOOLEAN_FALSE;
    }
    *value = parsed ? 1 : 0;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_PropertyQosPolicyHelper_lookup_integer_property(struct DDS_PropertyQosPolicy *policy, DDS_Long *value,
                                                                const char *name)
{
    const char *text = lookupValue(policy, name);
    // The order of the tests matters: the text and the output pointer must both be known to be
    // non-null before the parser gets them. Missing and unparsable properties give the same false
    // result.
    return text != nullptr && value != nullptr && ZIZOString_strToLong(text, value) ? DDS_BOOLEAN_TRUE
                                                                                     : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_PropertyQosPolicyHelper_lookup_long_long_property(struct DDS_PropertyQosPolicy *policy,
                                                                  DDS_LongLong *value, const char *name)
{
    const char *text = lookupValue(policy, name);
    // Uses the 64-bit parser, for values such as 3000000000 that do not fit a DDS_Long.
    return text != nullptr && value != nullptr && ZIZOString_strToLongLong(text, value) ? DDS_BOOLEAN_TRUE
                                                                                         : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_PropertyQosPolicyHelper_lookup_unsigned_integer_property(struct DDS_PropertyQosPolicy *policy,
                                                                         DDS_UnsignedLong *value, const char *name)
{
    const char *text = lookupValue(policy, name);
    return text != nullptr && value != nullptr && ZIZOString_strToUnsignedLong(text, value) ? DDS_BOOLEAN_TRUE
                                                                                             : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_PropertyQosPolicyHelper_lookup_duration_property(struct DDS_PropertyQosPolicy *policy,
                                                                 struct VOXNtpTime *value, const char *name)
{
    const char *text = lookupValue(policy, name);
    return text != nullptr && DAVESequenceProperty_parseDurationString(text, value) ? DDS_BOOLEAN_TRUE
                                                                                     : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_PropertyQosPolicyHelper_lookup_pointer_property(struct DDS_PropertyQosPolicy *policy, void **value,
                                                                const char *name)
{
    const char *text = lookupValue(policy, name);
    void *pointer = nullptr;
    // sscanf returns the number of items converted, so a result other than 1 means the text was no
    // pointer. Reading into a local keeps *value unchanged in that case.
    if (text == nullptr || value == nullptr || std::sscanf(text, "%p", &pointer) != 1) {
        return DDS_BOOLEAN_FALSE;
    }
    *value = pointer;
    return DDS_BOOLEAN_TRUE;
}

// Only the policy is tested here; the result for a null or unknown name is the one the sequence
// call returns.
DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_remove_property(struct DDS_PropertyQosPolicy *policy, const char *name)
{
    if (policy == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "policy");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_PropertySeq_remove_element(&policy->value, name);
}

}  // extern "C"
