// The property helper's collections by prefix and the name classifications of the property-name
// validation.
#include <cstring>
#include <string>

#include "redevadi/qos/dds_c_property.h"
#include "redevadi/common/dds_c_string_sequences.h"
#include "qos/qos_policy_impl.hpp"
#include "redevadi/common/dds_c_string.h"
#include "zizo/zizo_string.h"

namespace {

// Longest prefix that get_properties_without_prefix accepts, counted with its closing dot but
// without the terminator.
constexpr std::size_t kPrefixCapacity = 1023;
// The closing dot keeps names such as "dds.security" from matching.
constexpr const char *kSecurityPrefix = "dds.sec.";

// Has to agree with the function of the same name in dds_c_property.cpp. The collection selects by
// this one, and the copy without prefix then tests again with the other; if they differed, a
// selected property would be refused there and end the collection with an error.
bool beginsWith(const char *name, const char *prefix, bool ignore_case)
{
    const std::size_t length = std::strlen(prefix);
    return ignore_case ? ZIZOString_inCompare(name, prefix, length) == 0 : std::strncmp(name, prefix, length) == 0;
}

// TRUE when part occurs anywhere in text, letter case ignored.
bool containsIgnoringCase(const char *text, const char *part)
{
    const std::size_t length = std::strlen(part);
    for (const char *at = text; *at != '\0'; ++at) {
        if (ZIZOString_inCompare(at, part, length) == 0) {
            return true;
        }
    }
    // Reached without a match, so only an empty part still counts as contained, even in an empty
    // text.
    return length == 0;
}

}  // namespace

extern "C" {

// Common body of the get and append functions: walks the policy's list in order and copies each
// property whose name starts with the prefix to the end of out. Without append, out is emptied
// first; with it, the existing elements stay in front. After an error, the properties copied so
// far remain in out.
DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_get_propertiesI(struct DDS_PropertyQosPolicy *policy,
                                                             struct DDS_PropertySeq *out, const char *prefix,
                                                             const char *function, DDS_Boolean keep_prefix,
                                                             DDS_Boolean ignore_case, DDS_Boolean append)
{
    if (policy == nullptr || out == nullptr || prefix == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s,
                            policy == nullptr ? "policy" : out == nullptr ? "out" : "prefix");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_PropertySeq *source = &policy->value;
    const DDS_Long sourceMaximum = DDS_PropertySeq_get_maximum(source);
    // Only a list that owns its buffer is enlarged; a loaned one is used at the size it has.
    // Growing to the source's maximum up front means that a list starting empty has room even if
    // every property matches.
    if (DDS_PropertySeq_has_ownership(out) && DDS_PropertySeq_get_maximum(out) < sourceMaximum &&
        !DDS_PropertySeq_set_maximum(out, sourceMaximum)) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SET_FAILURE_s, "maximum");
        return DDS_RETCODE_ERROR;
    }
    // The source length is read only after this step, so out must not be the policy's own list,
    // which would be emptied before it is read.
    if (!append && !DDS_PropertySeq_set_length(out, 0)) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SET_FAILURE_s, "length");
        return DDS_RETCODE_ERROR;
    }
    const DDS_Long length = DDS_PropertySeq_get_length(source);
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_Property_t *property = DDS_PropertySeq_get_reference(source, i);
        if (property->name == nullptr || !beginsWith(property->name, prefix, ignore_case != 0)) {
            continue;
        }
        const DDS_Long outLength = DDS_PropertySeq_get_length(out);
        if (outLength >= DDS_PropertySeq_get_maximum(out)) {
            // An owned list was sized above, so without append only a loaned buffer can fill up
            // here. It is reported as out of resources instead of being grown.
            if (!append) {
                DDSLog_warnFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s,
                               "sequence out of space");
                return DDS_RETCODE_OUT_OF_RESOURCES;
            }
            // Appending can need more than the source's maximum because of the elements already
            // present, so room is added one element at a time.
            if (!DDS_PropertySeq_set_maximum(out, outLength + 1)) {
                DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SET_FAILURE_s, "maximum");
                return DDS_RETCODE_ERROR;
            }
        }
        if (!DDS_PropertySeq_set_length(out, outLength + 1)) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SET_FAILURE_s, "length");
            return DDS_RETCODE_ERROR;
        }
        DDS_Property_t *slot = DDS_PropertySeq_get_reference(out, outLength);
        // The prefix was already tested above, so a null result from the second form means a
        // missing value or a failed string copy, not a mismatch.
        const bool copied = keep_prefix
                                    ? DDS_PropertySeq_copy_element(slot, property) != 0
                                    : DDS_PropertySeq_copy_property_without_prefix(slot, property, prefix, ignore_case) != nullptr;
        if (!copied) {
            // The slot holds no half copy: it is emptied and dropped.
            DDS_PropertySeq_finalize_element(slot);
            (void) DDS_PropertySeq_set_length(out, outLength);
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s, "copy");
            return DDS_RETCODE_ERROR;
        }
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_get_properties(struct DDS_PropertyQosPolicy *policy,
                                                            struct DDS_PropertySeq *out, const char *prefix)
{
    return DDS_PropertyQosPolicyHelper_get_propertiesI(policy, out, prefix, "DDS_PropertyQosPolicyHelper_get_properties",
                                                       DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE);
}

// Differs from get_properties only in the append flag: what out already holds is kept.
DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_append_properties(struct DDS_PropertyQosPolicy *policy,
                                                               struct DDS_PropertySeq *out, const char *prefix)
{
    return DDS_PropertyQosPolicyHelper_get_propertiesI(policy, out, prefix,
                                                       "DDS_PropertyQosPolicyHelper_append_properties",
                                                       DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE);
}

// Collects the matching properties with the prefix cut off and adds one more element that records
// the prefix. For "my.plugin", the property "my.plugin.library" is stored as "library", followed
// by an element "prefix" with the value "my.plugin.".
DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_get_properties_without_prefix(struct DDS_PropertyQosPolicy *policy,
                                                                           struct DDS_PropertySeq *out,
                                                                           const char *prefix, DDS_Boolean ignore_case)
{
    const char *const function = __func__;
    if (prefix == nullptr || std::strlen(prefix) > kPrefixCapacity) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_FAILED_TO_INITIALIZE_TEMPLATE, "%s",
                                 "Prefix name");
        return DDS_RETCODE_ERROR;
    }
    // An empty prefix stays empty: it selects every property and nothing is cut.
    std::string dotted = prefix;
    if (!dotted.empty() && dotted.back() != '.') {
        // A prefix of 1023 characters passes when it already ends in a dot; without one it would
        // need 1024 and is refused.
        if (dotted.size() + 1 > kPrefixCapacity) {
            DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_FAILED_TO_ADD_TEMPLATE, "%s",
                                     "'.' to the prefix name");
            return DDS_RETCODE_ERROR;
        }
        dotted += '.';
    }
    const DDS_ReturnCode_t rc = DDS_PropertyQosPolicyHelper_get_propertiesI(
            policy, out, dotted.c_str(), function, DDS_BOOLEAN_FALSE, ignore_case, DDS_BOOLEAN_FALSE);
    // The collection has already logged the null list and returned its error code, and there is
    // nothing to add the prefix element to.
    if (out == nullptr) {
        return rc;
    }
    // The plug-in code reads the prefix back from this element; its failures are only warnings.
    const DDS_Long n = DDS_PropertySeq_get_length(out);
    if (!DDS_PropertySeq_ensure_length(out, n + 1, n + 1)) {
        DDSLog_messageTemplate(VOX_LOG_BIT_WARN, DDS_SUBMODULE_MASK_INFRASTRUCTURE,
                               VOX_LOG_FAILED_TO_ALLOCATE_TEMPLATE, "%s", "Prefix property");
        return rc;
    }
    DDS_Property_t *slot = DDS_PropertySeq_get_reference(out, n);
    const char *failed = nullptr;
    if (DDS_String_replace(&slot->name, "prefix") == nullptr) {
        failed = "Name of the prefix property";
    } else if (DDS_String_replace(&slot->value, dotted.c_str()) == nullptr) {
        failed = "Value of the prefix property";
    }
    if (failed != nullptr) {
        DDSLog_messageTemplate(VOX_LOG_BIT_WARN, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_FAILED_TO_ADD_TEMPLATE,
                               "%s", failed);
        // A half-filled element must not stay visible, so it is emptied and the length goes back
        // to n, leaving just the collected properties.
        DDS_PropertySeq_finalize_element(slot);
        if (!DDS_PropertySeq_set_length(out, n)) {
            DDSLog_messageTemplate(VOX_LOG_BIT_WARN, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_FAILED_TO_SET_TEMPLATE,
                                   "%s", "Length for prefix property");
        }
    }
    return rc;
}

// Collects into a temporary list first, then writes the shortened names and the values into the
// out policy. The temporary list owns its copies and has to be finalized on every way out after
// its initialization.
DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_get_properties_into_policy(struct DDS_PropertyQosPolicy *policy,
                                                                        struct DDS_PropertyQosPolicy *out_policy,
                                                                        const char *prefix)
{
    if (policy == nullptr || out_policy == nullptr || prefix == nullptr) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s",
                                 policy == nullptr ? "policy.\n" : out_policy == nullptr ? "outPolicy.\n" : "outPropertiesName.\n");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_PropertySeq collected;
    DDS_PropertySeq_initialize(&collected);
    DDS_ReturnCode_t rc = DDS_PropertyQosPolicyHelper_get_properties(policy, &collected, prefix);
    if (rc != DDS_RETCODE_OK) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_FAILED_TO_GET_TEMPLATE,
                                 "properties for the suffix %s.\n", prefix);
        DDS_PropertySeq_finalize(&collected);
        // Whatever code the collection returned, the caller sees the general error.
        return DDS_RETCODE_ERROR;
    }
    const DDS_Long count = DDS_PropertySeq_get_length(&collected);
    // The additional 1 drops the separator: with "a.b" the cut is 4, so "a.b.cde" becomes "cde".
    // The prefix must therefore come without its closing dot; "a.b." would give a cut of 5 and
    // leave "de".
    const std::size_t cut = std::strlen(prefix) + 1;
    // The out policy is emptied first: strings it held are freed, none is overwritten unfreed.
    DDS_PropertySeq *out = &out_policy->value;
    if (!DDS_PropertySeq_set_length(out, 0) || !DDS_PropertySeq_ensure_length(out, count, count)) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_FAILED_TO_SET_TEMPLATE,
                                 "length to the properties sequence for the suffix %s.\n", prefix);
        DDS_PropertySeq_finalize(&collected);
        return DDS_RETCODE_ERROR;
    }
    // The first failed copy ends the loop through rc and not by returning, so that the temporary
    // list is still finalized below.
    for (DDS_Long i = 0; i < count && rc == DDS_RETCODE_OK; ++i) {
        const DDS_Property_t *from = DDS_PropertySeq_get_reference(&collected, i);
        DDS_Property_t *to = DDS_PropertySeq_get_reference(out, i);
        // A name that is exactly the prefix has no separator and no rest: it becomes "".
        const char *rest = std::strlen(from->name) >= cut ? from->name + cut : "";
        if (DDS_String_replace(&to->name, rest) == nullptr) {
            DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_FAILED_TO_COPY_TEMPLATE, "Property name '%s' with the suffix '%s'.\n",
                                     from->name, prefix);
            rc = DDS_RETCODE_ERROR;
        } else if (DDS_String_replace(&to->value, from->value) == nullptr) {
            DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_FAILED_TO_COPY_TEMPLATE, "Property value '%s' with the suffix '%s'.\n",
                                     from->value, prefix);
            rc = DDS_RETCODE_ERROR;
        }
    }
    if (!DDS_PropertySeq_finalize(&collected)) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_FAILED_TO_FINALIZE_TEMPLATE,
                                 "Property sequence for the suffix %s.\n", prefix);
        return DDS_RETCODE_ERROR;
    }
    return rc;
}

// Builds the list for the security plug-ins in two passes: first the properties under the given
// prefix, shortened and matched without regard to case, then those under "dds.sec." with their
// full names. The order matters because the first pass empties out, while the second only appends.
DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_getTrustPluginsProperties(struct DDS_PropertyQosPolicy *policy,
                                                                       struct DDS_PropertySeq *out, const char *prefix,
                                                                       struct VOXWorker * /* worker */)
{
    DDS_ReturnCode_t rc =
            DDS_PropertyQosPolicyHelper_get_properties_without_prefix(policy, out, prefix, DDS_BOOLEAN_TRUE);
    if (rc != DDS_RETCODE_OK) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_FAILED_TO_GET_TEMPLATE, "Properties without prefix %s for security plugin.",
                                 prefix != nullptr ? prefix : "NULL");
        return rc;
    }
    rc = DDS_PropertyQosPolicyHelper_append_properties(policy, out, kSecurityPrefix);
    if (rc != DDS_RETCODE_OK) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_FAILED_TO_ADD_TEMPLATE, "\"%s\" prefix to the security properties.\n",
                                 kSecurityPrefix);
    }
    return rc;
}

DDS_Boolean DDS_PropertyQosPolicy_isPropertyIgnored(const char *name)
{
    // The text may stand anywhere in the name, but its letter case must match.
    return name != nullptr && std::strstr(name, "openssl_engine.") != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_PropertyQosPolicy_isPropertyPrivate(const char *name, const char *const *first,
                                                    const char *const *second)
{
    // Each table ends with an empty text; a table without one would have no end, so a NULL entry
    // ends it too.
    for (const char *const *table : {first, second}) {
        // The entry test comes first so that a null table is simply skipped. The whole name has to
        // match an entry, not just its beginning.
        for (const char *const *entry = table; entry != nullptr && *entry != nullptr && **entry != '\0'; ++entry) {
            if (ZIZOString_compare(name, *entry) == 0) {
                return DDS_BOOLEAN_TRUE;
            }
        }
    }
    return DDS_BOOLEAN_FALSE;
}

// Returns TRUE as soon as one entry of the list is found in the name. A null name or a null list
// gives FALSE.
DDS_Boolean DDS_PropertyQosPolicy_isPrefixOmitted(const char *name, const struct DDS_StringSeq *omitted_prefixes)
{
    if (name == nullptr || omitted_prefixes == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    auto *prefixes = const_cast<DDS_StringSeq *>(omitted_prefixes);
    const DDS_Long length = DDS_StringSeq_get_length(prefixes);
    for (DDS_Long i = 0; i < length; ++i) {
        char **entry = DDS_StringSeq_get_reference(prefixes, i);
        // An element that cannot be reached ends the search with FALSE, without trying the entries
        // after it.
        if (entry == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_GET_FAILURE_s,
                             "reference from omitted prefixes");
            return DDS_BOOLEAN_FALSE;
        }
        // The entry may occur anywhere in the name, not only at its start: "SEC." is found in
        // "dds.sec.auth". A null entry is passed over, while an empty one matches every name.
        if (*entry != nullptr && containsIgnoringCase(name, *entry)) {
            return DDS_BOOLEAN_TRUE;
        }
    }
    return DDS_BOOLEAN_FALSE;
}

}  // extern "C"
