/*
 * Checks the property names of an entity against tables of known names and decides whether a
 * property may still change after creation or enabling. A policy is first wrapped in a CoreView,
 * so that policies and core lists run through the same code. For the name check, steps collect
 * plug-in prefixes in a PrefixMap, each prefix is expanded into full setting names in PluginNames,
 * and each listed property is then compared with the fixed and the expanded names. The last part
 * offers the single steps on tag and string sequences, where map and omitted prefixes pass from
 * call to call.
 */
#include "redevadi/qos/dds_c_property_validation.h"

#include <cctype>
#include <cstdlib>
#include <new>
#include <climits>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "dave/qos/dave_property_table.h"
#include "dave/qos/dave_qos.h"
#include "redevadi/common/dds_c_product_version.h"
#include "redevadi/qos/dds_c_property.h"
#include "redevadi/qos/dds_c_data_tag.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/common/dds_c_string_sequences.h"
#include "common/dds_log.h"
#include "osapi/osapi_shared_memory.h"
#include "zizo/zizo_name_search.h"
#include "zizo/zizo_string.h"

namespace {

// This key and the short one below name the same setting. Parsing looks for this one first, while
// add_property_validation_action writes the short one.
constexpr const char *kActionKey = "dds.participant.property_validation_action";
constexpr const char *kShortActionKey = "property_validation_action";
// A property whose name contains this text anywhere is exempt from both name checks. It is matched
// with strstr, so upper and lower case must agree.
constexpr const char *kIgnoredFragment = "openssl_engine.";
constexpr const char *kFlowControllerPrefix = "dds.flow_controller.token_bucket.";
// Longest create-function text kept. With the terminator, the buffer given to
// get_plugin_create_function must hold 255 bytes.
constexpr std::size_t kCreateFunctionMax = 254;

// ---- Texts ----

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool equalsIgnoringCase(const char *a, const char *b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (lower(*a) != lower(*b)) {
            return false;
        }
    }
    // The loop stops at the first end of either text, so this is true only when both ended
    // together: "abc" and "abcd" stop at a terminator against 'd' and differ.
    return *a == *b;
}
// Tries each start at which the fragment still fits. For the text "UDPV4_WAN" (9) and the fragment
// "udpv4" (5) those are starts 0 to 4, and start 0 already matches. An empty fragment is found in
// every text, so an empty table entry or omitted prefix would match everything.
bool containsIgnoringCase(const std::string &text, const std::string &fragment)
{
    if (fragment.empty()) {
        return true;
    }
    if (fragment.size() > text.size()) {
        return false;
    }
    for (std::size_t i = 0; i + fragment.size() <= text.size(); ++i) {
        std::size_t j = 0;
        while (j < fragment.size() && lower(text[i + j]) == lower(fragment[j])) {
            ++j;
        }
        if (j == fragment.size()) {
            return true;
        }
    }
    return false;
}
bool startsWithIgnoringCase(const char *text, const char *prefix)
{
    for (; *prefix != '\0'; ++text, ++prefix) {
        if (*text == '\0' || lower(*text) != lower(*prefix)) {
            return false;
        }
    }
    return true;
}
// A table ends at a null pointer or an empty string, whichever comes first, and a null table
// contains nothing. The comparison respects case, unlike the prefix and fragment tests above.
bool inTable(const char *name, const char *const *table)
{
    for (std::size_t i = 0; table != nullptr && table[i] != nullptr && table[i][0] != '\0'; ++i) {
        if (std::strcmp(name, table[i]) == 0) {
            return true;
        }
    }
    return false;
}
// Keeps empty parts, so that callers can refuse them: "a,,b" gives "a", "" and "b", and an empty
// text gives one empty part. Blanks are not trimmed, so "a, b" gives " b" as its second part.
std::vector<std::string> split(const char *text)
{
    std::vector<std::string> parts;
    std::string current;
    for (const char *c = text; *c != '\0'; ++c) {
        if (*c == ',') {
            parts.push_back(current);
            current.clear();
        } else {
            current += *c;
        }
    }
    parts.push_back(current);
    return parts;
}

// ---- Property lists ----

struct Property {
    // Both pointers borrow from the list the entry was read from. propertiesOf makes neither of
    // them null.
    const char *name;
    const char *value;
};

// Normalizes a core list for the loops below: a null list is empty, entries without a name are
// dropped, and a null value becomes "". The code that walks the result can therefore use strcmp
// without testing for null.
std::vector<Property> propertiesOf(const DAVESequenceProperty *list)
{
    std::vector<Property> out;
    if (list == nullptr || list->elements == nullptr) {
        return out;
    }
    for (uint32_t i = 0; i < list->length; ++i) {
        const DAVEProperty &p = list->elements[i];
        if (p.name != nullptr) {
            out.push_back({p.name, p.value != nullptr ? p.value : ""});
        }
    }
    return out;
}
// Returns the value of the first entry with exactly this name, or null when there is none; a
// present entry with a null value gives "". The temporary vector is gone on return, but the
// pointer stays good because it refers to the list's own string or to a literal.
const char *valueOf(const DAVESequenceProperty *list, const char *name)
{
    for (const Property &p : propertiesOf(list)) {
        if (std::strcmp(p.name, name) == 0) {
            return p.value;
        }
    }
    return nullptr;
}

// ---- Plug-in prefixes ----

// Each element: a property prefix and the kind key of the plug-in behind it. Names are unique.
struct PrefixMap {
    // A vector and not a sorted map, because addSubtransports walks by index over elements
    // appended during the walk, and runStep finds the new elements by their position at the end.
    std::vector<std::pair<std::string, std::string>> elements;
    // Refuses a prefix that is already present, even with the same kind, and leaves the map as it
    // was. The steps below treat this refusal as a failure of the whole step. Prefixes that differ
    // in case count as different.
    bool add(const std::string &prefix, const std::string &kind)
    {
        for (const auto &element : elements) {
            if (element.first == prefix) {
                return false;
            }
        }
        elements.emplace_back(prefix, kind);
        return true;
    }
};

// What the prefix steps and their expansion produce. Public names are accepted and may be
// suggested as the closest match, private names are accepted but not suggested, and a property
// containing an omitted prefix is not checked at all.
struct PluginNames {
    std::vector<std::string> publicNames;
    std::vector<std::string> privateNames;
    std::vector<std::string> omittedPrefixes;
};

// Reads prefix.create_function and cuts it to 254 characters, so the result always fits the fixed
// buffer of get_plugin_create_function. An absent property and an empty value both give an empty
// string.
std::string createFunctionOf(const DAVESequenceProperty *list, const std::string &prefix)
{
    const char *value = valueOf(list, (prefix + ".create_function").c_str());
    if (value == nullptr) {
        return {};
    }
    return std::string(value).substr(0, kCreateFunctionMax);
}

// Adds the prefix with the kind of the first plug-in record that recognizes it, by name or by
// create function; a prefix that none recognizes is omitted from validation.
bool classifyPlugin(PrefixMap &map, PluginNames &names, const DAVESequenceProperty *list, const std::string &prefix,
                    const std::string &text)
{
    const std::string createFunction = createFunctionOf(list, prefix);
    // The first matching record decides, so the order of the table matters when several would
    // match. The name test looks for a fragment in text, which may differ from prefix; the
    // function test needs the complete text to be equal.
    for (const DAVEPropertyPluginRecord &record : PROPERTY_VALID_PLUGIN_PROPERTIES) {
        const bool byName = containsIgnoringCase(text, record.name_fragment);
        const bool byFunction = !createFunction.empty() && createFunction == record.create_function;
        if (byName || byFunction) {
            if (!map.add(prefix, record.kind)) {
                DDSLog_exceptionFor("DDS_PropertyQosPolicy_populateTransportPluginPrefixes",
                                    DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ADD_FAILURE_s, prefix.c_str());
                return false;
            }
            return true;
        }
    }
    // An unrecognized plug-in is not an error. Recording its prefix keeps the name check from
    // reporting settings that belong to it.
    names.omittedPrefixes.push_back(prefix);
    return true;
}

// Reads each load-plugins property that is present and classifies the plug-ins in its
// comma-separated value. A recognized plug-in named twice, as in "a,b,a", fails because the map
// refuses the second "a". An absent property is skipped, but one with an empty value fails, since
// split returns one empty part for it.
bool addLoadedPlugins(PrefixMap &map, PluginNames &names, const DAVESequenceProperty *list)
{
    constexpr const char *function = "DDS_PropertyQosPolicy_populatePluginPrefixesPerLoadedPlugin";
    for (const char *key : PROPERTY_LOAD_PLUGINS_ARRAY) {
        const char *value = valueOf(list, key);
        if (value == nullptr) {
            continue;
        }
        for (const std::string &plugin : split(value)) {
            if (plugin.empty()) {
                DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_GET_FAILURE_s, "plugin name");
                return false;
            }
            if (!classifyPlugin(map, names, list, plugin, plugin)) {
                DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ADD_FAILURE_s, "Plugin Name");
                return false;
            }
        }
    }
    return true;
}

// Asks whether a map element's kind contains a kind from the plug-in table. Kinds such as
// WRITER_HISTORY are fixed texts from the steps here, so whether they count depends on that table.
bool recognizesKind(const std::string &value)
{
    for (const DAVEPropertyPluginRecord &record : PROPERTY_VALID_PLUGIN_PROPERTIES) {
        if (containsIgnoringCase(value, record.kind)) {
            return true;
        }
    }
    return false;
}

// A transport may name a sub-transport (prefix.subtransport = V); its settings live under
// prefix.V. Elements added here are visited too.
bool addSubtransports(PrefixMap &map, PluginNames &names, const DAVESequenceProperty *list)
{
    // The size is read again on each round, so a sub-transport added here is asked for its own
    // sub-transport. The walk ends because each further level needs a longer property name that is
    // present in a finite list.
    for (std::size_t i = 0; i < map.elements.size(); ++i) {
        // Copied, not referenced: classifyPlugin may append to the vector, which can move its
        // elements and leave a reference dangling.
        const auto element = map.elements[i];
        if (!recognizesKind(element.second)) {
            continue;
        }
        const char *sub = valueOf(list, (element.first + ".subtransport").c_str());
        if (sub == nullptr) {
            continue;
        }
        // The prefix and the text to recognize differ here. For the element "my.wan" with
        // my.wan.subtransport = udpv4, the new prefix is "my.wan.udpv4", while the record is found
        // through "dds.transport.udpv4".
        if (!classifyPlugin(map, names, list, element.first + "." + sub, std::string("dds.transport.") + sub)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ADD_FAILURE_s, "Plugin Name");
            return false;
        }
    }
    return true;
}

// Adds fixed prefixes without consulting the properties. If the map already holds one of them, for
// instance because it was also listed as a loaded plug-in, the step fails.
bool addBuiltinTransports(PrefixMap &map)
{
    static const std::pair<const char *, const char *> kBuiltins[] = {
        {"dds.transport.UDPv4.builtin", "UDPV4"},
        {"dds.transport.UDPv4_WAN.builtin", "UDPV4_WAN"},
        {"dds.transport.shmem.builtin", "SHMEM"},
        {"dds.transport.UDPv6.builtin", "UDPV6"},
    };
    for (const auto &[prefix, kind] : kBuiltins) {
        if (!map.add(prefix, kind)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ADD_FAILURE_s, prefix);
            return false;
        }
    }
    return true;
}

// The value of this property is itself the prefix of the plug-in's settings. Without the property
// there is nothing to add, and that counts as success.
bool addWriterHistory(PrefixMap &map, const DAVESequenceProperty *list)
{
    const char *plugin = valueOf(list, "dds.data_writer.history.plugin_name");
    if (plugin != nullptr && !map.add(plugin, "WRITER_HISTORY")) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE,
                         VOX_LOG_ADD_FAILURE_s, plugin);
        return false;
    }
    return true;
}

// "dds.flow_controller.token_bucket.<name>.<setting>" gives the prefix
// "dds.flow_controller.token_bucket.<name>", once per controller.
bool addFlowControllers(PrefixMap &map, const DAVESequenceProperty *list)
{
    const std::size_t prefixLength = std::strlen(kFlowControllerPrefix);
    // Controllers seen in this call. Several settings of one controller are normal, but the map
    // refuses a repeated prefix, so repeats have to be filtered out before add.
    std::vector<std::string> added;
    for (const Property &p : propertiesOf(list)) {
        if (!startsWithIgnoringCase(p.name, kFlowControllerPrefix)) {
            continue;
        }
        const std::string name = p.name;
        // The search starts behind the fixed prefix, which is 33 characters long. In
        // "dds.flow_controller.token_bucket.fast.period" the next dot is at 37, so the first 37
        // characters, ending in "fast", are the controller's prefix.
        const std::size_t dot = name.find('.', prefixLength);
        if (dot == std::string::npos) {
            continue;  // the controller's own name, without a setting
        }
        const std::string controller = name.substr(0, dot);
        bool known = false;
        for (const std::string &prefix : added) {
            known = known || prefix == controller;
        }
        if (known) {
            continue;
        }
        if (!map.add(controller, "FLOW_CONTROLLER")) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ADD_FAILURE_s, controller.c_str());
            return false;
        }
        added.push_back(controller);
    }
    return true;
}

// The full names of the settings of the plug-in behind one prefix-map element. Matching is by
// occurrence: a "UDPV4_WAN" element also takes the "UDPV4" record's settings.
void appendPluginNames(PluginNames &names, const std::string &prefix, const std::string &value)
{
    // All records are tried, not only the first match, and matches add up.
    // getValidPluginPropertiesSize counts by the same rule, so a change to the matching here must
    // be made there too.
    for (const DAVEPropertyPluginRecord &record : PROPERTY_VALID_PLUGIN_PROPERTIES) {
        if (!containsIgnoringCase(value, record.kind)) {
            continue;
        }
        for (int32_t i = 0; i < record.public_count; ++i) {
            names.publicNames.push_back(prefix + "." + record.public_suffixes[i]);
        }
        for (int32_t i = 0; i < record.private_count; ++i) {
            names.privateNames.push_back(prefix + "." + record.private_suffixes[i]);
        }
    }
}

// Runs the steps for the entity kind and then expands the collected prefixes into full names.
// Other kinds than participant and data writer leave the map empty and succeed without plug-in
// names. A failing step ends the work with a second log line that tells which stage it was.
bool populatePluginProperties(PluginNames &names, const DAVESequenceProperty *list, DDS_Long kind)
{
    constexpr const char *function = "DDS_PropertyQosPolicy_populatePluginProperties";
    PrefixMap map;
    if (kind == DDS_PROPERTY_ENTITY_KIND_PARTICIPANT) {
        if (!addLoadedPlugins(map, names, list)) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ADD_FAILURE_s,
                                "Plugin Names per load_plugin");
            return false;
        }
        // Must follow the loaded plug-ins, whose prefixes it starts from. The built-in transports
        // and flow controllers are added afterwards and are therefore not asked for a subtransport
        // property.
        if (!addSubtransports(map, names, list)) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ADD_FAILURE_s,
                                "Plugin Names per subtransport");
            return false;
        }
        if (!addBuiltinTransports(map)) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ADD_FAILURE_s,
                                "Builtin plugin properties");
            return false;
        }
        if (!addFlowControllers(map, list)) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ADD_FAILURE_s,
                                "Flow Controller properties");
            return false;
        }
    } else if (kind == DDS_PROPERTY_ENTITY_KIND_DATAWRITER) {
        if (!addWriterHistory(map, list)) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ADD_FAILURE_s,
                                "Writer History properties");
            return false;
        }
    }
    for (const auto &[prefix, value] : map.elements) {
        appendPluginNames(names, prefix, value);
    }
    return true;
}

// A name array ended by an empty string over owned strings.
std::vector<const char *> endedArray(const std::vector<std::string> &names)
{
    std::vector<const char *> out;
    // The result points into the strings of names, so that vector must outlive it and stay
    // unchanged. The empty string at the end is what the table walks stop at, and it is present
    // even when there are no names.
    out.reserve(names.size() + 1);
    for (const std::string &name : names) {
        out.push_back(name.c_str());
    }
    out.push_back("");
    return out;
}

// Only the warning action logs a warning; every other value logs an exception. Callers filter out
// the skip action before they get here.
void reportUnexpected(DDS_Long action, const char *function, const char *a, const char *name, const char *c,
                      const char *closest, const char *e)
{
    if (action == DDS_PROPERTY_VALIDATION_ACTION_WARNING) {
        DDSLog_warnFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_UNEXPECTED_PROPERTY_sssss, a, name, c,
                       closest, e);
    } else {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_UNEXPECTED_PROPERTY_sssss, a, name, c,
                            closest, e);
    }
}

// Checks the properties whose name starts with prefix and stops at the first unexpected one. That
// one is reported; the result is then true under the warning action and false otherwise. A pass
// under one prefix thus logs at most one name, and a later unexpected name shows up only once the
// first is corrected.
bool validateUnderPrefix(const DAVESequenceProperty *list, const char *prefix, const char *const *publicTable,
                         const char *const *privateTable, const PluginNames &plugins, DDS_Long action)
{
    if (action == DDS_PROPERTY_VALIDATION_ACTION_SKIP) {
        return true;
    }
    const std::vector<const char *> pluginPublic = endedArray(plugins.publicNames);
    const std::vector<const char *> pluginPrivate = endedArray(plugins.privateNames);
    for (const Property &p : propertiesOf(list)) {
        if (!startsWithIgnoringCase(p.name, prefix)) {
            continue;
        }
        bool omitted = false;
        // The omitted prefix may occur anywhere in the name and in any case. With "my.sec"
        // omitted, my.sec.key is left unchecked.
        for (const std::string &fragment : plugins.omittedPrefixes) {
            omitted = omitted || containsIgnoringCase(p.name, fragment);
        }
        // Private names are accepted before the search for a close match. They appear in no
        // suggestion, because the closest name is taken from the public tables alone.
        if (omitted || inTable(p.name, privateTable) || inTable(p.name, pluginPrivate.data()) ||
            std::strstr(p.name, kIgnoredFragment) != nullptr) {
            continue;
        }
        int valid = 0;
        int32_t publicIndex = -1;
        int32_t publicDistance = INT32_MAX;
        // Besides the verdict, the call delivers the index and distance of a candidate in the
        // fixed table. They are kept for comparison with the candidate among the plug-in names in
        // case both tables reject the name.
        ZIZOString_validateName(p.name, publicTable, &valid, &publicIndex, &publicDistance);
        if (valid) {
            continue;
        }
        int32_t pluginIndex = -1;
        int32_t pluginDistance = INT32_MAX;
        ZIZOString_validateName(p.name, pluginPublic.data(), &valid, &pluginIndex, &pluginDistance);
        if (valid) {
            continue;
        }
        const char *closest = "";
        // The plug-in candidate wins only when it is strictly nearer: with distances 2 and 2 the
        // fixed table's name is suggested, with 1 and 2 the plug-in's. An index still at -1 means
        // there is no candidate, and if both are, the suggestion stays empty.
        if (pluginIndex >= 0 && pluginDistance < publicDistance) {
            closest = pluginPublic[static_cast<std::size_t>(pluginIndex)];
        } else if (publicIndex >= 0) {
            closest = publicTable[publicIndex];
        }
        reportUnexpected(action, "DDS_PropertyQosPolicy_validateEntityPropertyNames", "", p.name, "", closest,
                         "dds.participant.");
        return action == DDS_PROPERTY_VALIDATION_ACTION_WARNING;
    }
    return true;
}

// ---- Mutability ----

const DAVEPropertyAttribute *findAttribute(const char *name, const DAVEPropertyAttribute *attributes, int32_t count)
{
    DDS_UnsignedLong index = 0;
    // Counts below 1 are turned away before the cast, which would make a negative count a huge
    // unsigned one. The search is exact and needs the attributes sorted by name.
    if (count < 1 || !DDS_PropertyQosPolicy_binaryStringSearch(&index, name, attributes, static_cast<uint32_t>(count),
                                                                sizeof(DAVEPropertyAttribute), DDS_BOOLEAN_TRUE)) {
        return nullptr;
    }
    return &attributes[index];
}

// Finds the mutability of a setting whose plug-in is known by its create function and not by a
// prefix in the table. It looks for a loaded plug-in whose name begins the property name, reads
// that plug-in's create function, and searches the records belonging to it. The output is written
// only when the result is true. An empty plug-in name ends the search with false.
bool mutabilityThroughCreateFunction(DDS_Long &out, const char *name, const DAVESequenceProperty *list)
{
    constexpr const char *function = "DDS_PropertyQosPolicy_findPropertyMutabilityUsingPluginCreateFunction";
    for (const char *key : PROPERTY_LOAD_PLUGINS_ARRAY) {
        const char *value = valueOf(list, key);
        if (value == nullptr) {
            continue;
        }
        for (const std::string &plugin : split(value)) {
            if (plugin.empty()) {
                DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_GET_FAILURE_ss,
                                    "plugin name from ", value);
                return false;
            }
            // The dot must follow directly, so the plug-in "my.tcp" owns my.tcp.port but not
            // my.tcp2.port. Reading name[plugin.size()] stays inside the text, because the equal
            // comparison before it proves that the name is at least that long.
            if (std::strncmp(name, plugin.c_str(), plugin.size()) != 0 || name[plugin.size()] != '.') {
                continue;
            }
            const std::string createFunction = createFunctionOf(list, plugin);
            if (createFunction.empty()) {
                continue;
            }
            // Skips the plug-in name and the dot: for my.tcp.port and "my.tcp" that is 6 + 1
            // characters, which leaves "port", the form in which the attributes are listed.
            const char *rest = name + plugin.size() + 1;
            for (const DAVEPropertyPluginAttributes &record : PROPERTY_PLUGIN_VALUE_ATTRIBUTES) {
                if (std::strncmp(record.create_function, createFunction.c_str(), createFunction.size()) != 0) {
                    continue;
                }
                // An unknown setting does not end the search; the remaining records and plug-ins
                // are still tried.
                if (const DAVEPropertyAttribute *a = findAttribute(rest, record.attributes, record.attribute_count)) {
                    out = a->mutability;
                    return true;
                }
            }
        }
    }
    return false;
}

// The core's view of a property policy's list; it borrows the policy's strings.
class CoreView {
public:
    // Builds an array of core entries whose pointers refer to the policy's strings, so the policy
    // must outlive the view and stay unchanged meanwhile. A null policy gives an empty list.
    explicit CoreView(const DDS_PropertyQosPolicy *policy)
    {
        if (policy != nullptr) {
            // The sequence accessors take a non-const pointer. Only the length and the elements
            // are read here, so the policy is not modified.
            auto *seq = const_cast<DDS_PropertySeq *>(&policy->value);
            const DDS_Long length = DDS_PropertySeq_get_length(seq);
            for (DDS_Long i = 0; i < length; ++i) {
                const DDS_Property_t *p = DDS_PropertySeq_get_reference(seq, i);
                elements_.push_back({p->name, p->value, p->propagate});
            }
        }
        // Set after the loop, because push_back may move the storage and would leave an earlier
        // pointer stale. The list refers to this object's own vector and is usable only as long as
        // the view exists.
        list_.maximum = list_.length = static_cast<uint32_t>(elements_.size());
        list_.elements = elements_.data();
    }
    const DAVESequenceProperty *get() const { return &list_; }

private:
    std::vector<DAVEProperty> elements_;
    DAVESequenceProperty list_ {};
};

// The mutability check; its refusals name `function`, the public operation called.
DDS_Boolean mutabilityConsistent(const struct DAVESequenceProperty *new_properties,
                                 const struct DAVESequenceProperty *current_properties, DDS_Boolean enabled,
                                 const char *function)
{
    // Walks the new list alone, so a property that is present now but missing from the new list is
    // not examined.
    for (const Property &p : propertiesOf(new_properties)) {
        const char *current = valueOf(current_properties, p.name);
        // An unchanged value is allowed whatever its mutability, so setting the same policy again
        // succeeds. A property missing from the current list counts as a change, even if its new
        // value is empty.
        if (current != nullptr && std::strcmp(current, p.value) == 0) {
            continue;
        }
        // The new list also supplies the load-plugins and create-function entries by which the
        // property's plug-in is recognized.
        const DDS_Long mutability = DDS_PropertyValidation_get_property_mutability(p.name, new_properties);
        if (mutability == DAVE_PROPERTY_IMMUTABLE_AFTER_CREATE) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_PROPERTY_sss, "entity",
                                p.name, "cannot modify because it is immutable");
            return DDS_BOOLEAN_FALSE;
        }
        // Unlike the previous case, this one depends on the entity's state: before enabling, the
        // change is still allowed.
        if (mutability == DAVE_PROPERTY_IMMUTABLE_AFTER_ENABLE && enabled) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_PROPERTY_sss, "entity",
                                p.name, "cannot modify because entity is already enabled");
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

}  // namespace

/* The policy's operation and this one on the core's list are one operation: its lines carry the
 * policy operation's name. */
constexpr const char *kParseActionFunction = "DDS_PropertyQosPolicy_parse_property_validation_action";

extern "C" {

// Determines how unexpected names are treated. The exception action is stored first, so it holds
// when neither key is present and also remains after a value that cannot be read. The named
// actions are compared without regard to case; other text has to be a number.
DDS_Boolean DDS_PropertyValidation_parse_action(DDS_Long *action, const struct DAVESequenceProperty *properties)
{
    *action = DDS_PROPERTY_VALIDATION_ACTION_EXCEPTION;
    // The long key has precedence, and the short one is read only when the long one is absent. A
    // long key with an empty value is present and hides the short one.
    const char *value = valueOf(properties, kActionKey);
    if (value == nullptr) {
        value = valueOf(properties, kShortActionKey);
    }
    if (value == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    if (equalsIgnoringCase(value, "VALIDATION_ACTION_WARNING")) {
        *action = DDS_PROPERTY_VALIDATION_ACTION_WARNING;
        return DDS_BOOLEAN_TRUE;
    }
    if (equalsIgnoringCase(value, "VALIDATION_ACTION_EXCEPTION")) {
        return DDS_BOOLEAN_TRUE;
    }
    if (equalsIgnoringCase(value, "VALIDATION_ACTION_SKIP")) {
        *action = DDS_PROPERTY_VALIDATION_ACTION_SKIP;
        return DDS_BOOLEAN_TRUE;
    }
    int32_t number = 0;
    if (!ZIZOString_strToLong(value, &number)) {
        DDSLog_exceptionFor(kParseActionFunction, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_BAD_STRING_FORMAT_ss,
                            kActionKey, value);
        return DDS_BOOLEAN_FALSE;
    }
    // Numbers from -1 to 1 are stored unchanged, so "1" is accepted and "2" is refused with a
    // range message.
    if (number < -1 || number > 1) {
        DDSLog_exceptionFor(kParseActionFunction, DDS_SUBMODULE_MASK_INFRASTRUCTURE,
                            VOX_LOG_PARSER_VALUE_OUT_OF_RANGE_ss, kActionKey, "[-1 , 1]");
        return DDS_BOOLEAN_FALSE;
    }
    *action = number;
    return DDS_BOOLEAN_TRUE;
}

// The inverse of parse_action for the named actions. Values other than warning and exception all
// give the skip text.
const char *DDS_PropertyValidation_action_text(DDS_Long action)
{
    switch (action) {
    case DDS_PROPERTY_VALIDATION_ACTION_WARNING:
        return "VALIDATION_ACTION_WARNING";
    case DDS_PROPERTY_VALIDATION_ACTION_EXCEPTION:
        return "VALIDATION_ACTION_EXCEPTION";
    default:
        return "VALIDATION_ACTION_SKIP";
    }
}

// Collects the plug-in names, picks the tables for the entity kind, and runs the name check once
// for each prefix in the kind's prefix table. Properties outside those prefixes are not looked at.
// An unknown entity kind has no tables and succeeds.
DDS_Boolean DDS_PropertyValidation_validate_property_names_per_entity(const struct DAVESequenceProperty *properties,
                                                                      DDS_Long entity_kind, DDS_Long action)
{
    PluginNames plugins;
    // Runs whatever the action is, so a malformed load-plugins value fails the call even when the
    // name check itself is to be skipped.
    if (!populatePluginProperties(plugins, properties, entity_kind)) {
        DDSLog_exceptionFor("DDS_PropertyQosPolicy_validate_property_names_per_entity",
                            DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_GET_FAILURE_s, "plugin properties");
        return DDS_BOOLEAN_FALSE;
    }
    const char *const *prefixes = nullptr;
    const char *const *publicTable = nullptr;
    const char *const *privateTable = nullptr;
    switch (entity_kind) {
    case DDS_PROPERTY_ENTITY_KIND_PARTICIPANT:
        prefixes = PROPERTY_VALID_PROPERTY_PREFIXES_DOMAINPARTICIPANT;
        publicTable = PROPERTY_VALID_PUBLIC_PROPERTIES_DOMAINPARTICIPANT;
        privateTable = PROPERTY_VALID_PRIVATE_PROPERTIES_DOMAINPARTICIPANT;
        break;
    case DDS_PROPERTY_ENTITY_KIND_DATAWRITER:
        prefixes = PROPERTY_VALID_PROPERTY_PREFIXES_DATAWRITER;
        publicTable = PROPERTY_VALID_PUBLIC_PROPERTIES_DATAWRITER;
        privateTable = PROPERTY_VALID_PRIVATE_PROPERTIES_DATAWRITER;
        break;
    case DDS_PROPERTY_ENTITY_KIND_DATAREADER:
        prefixes = PROPERTY_VALID_PROPERTY_PREFIXES_DATAREADER;
        publicTable = PROPERTY_VALID_PUBLIC_PROPERTIES_DATAREADER;
        privateTable = PROPERTY_VALID_PRIVATE_PROPERTIES_DATAREADER;
        break;
    default:
        return DDS_BOOLEAN_TRUE;
    }
    // The prefix table ends with an empty string. Under the warning action a prefix with an
    // unexpected name still returns true, so the loop goes on and the remaining prefixes are
    // checked too.
    for (std::size_t i = 0; prefixes[i][0] != '\0'; ++i) {
        if (!validateUnderPrefix(properties, prefixes[i], publicTable, privateTable, plugins, action)) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

// Checks a list against one table of valid names, without prefix map or expansion. The properties
// are compared by their whole name; prefix only fills in the log line. Like the entity check it
// stops after the first unexpected name, which passes under the warning action and fails
// otherwise.
DDS_Boolean DDS_PropertyValidation_validate_plugin_property_suffixes(const struct DAVESequenceProperty *properties,
                                                                     const char *prefix, const char *const *valid,
                                                                     const char *const *private_suffixes,
                                                                     const char *skip, DDS_Long action)
{
    if (action == DDS_PROPERTY_VALIDATION_ACTION_SKIP) {
        return DDS_BOOLEAN_TRUE;
    }
    const char *prefixText = prefix != nullptr ? prefix : "";
    for (const Property &p : propertiesOf(properties)) {
        // Three exemptions come before the search: names containing the skip text in any case,
        // names in the private table, and names with the ignored fragment. Null for skip or for
        // the private table switches that exemption off.
        if ((skip != nullptr && containsIgnoringCase(p.name, skip)) || inTable(p.name, private_suffixes) ||
            std::strstr(p.name, kIgnoredFragment) != nullptr) {
            continue;
        }
        int isValid = 0;
        int32_t index = -1;
        int32_t distance = INT32_MAX;
        ZIZOString_validateName(p.name, valid, &isValid, &index, &distance);
        if (isValid) {
            continue;
        }
        if (index < 0) {
            return DDS_BOOLEAN_FALSE;
        }
        reportUnexpected(action, "DDS_PropertyQosPolicy_validate_plugin_property_suffixes", prefixText, p.name,
                         prefixText, valid[index], prefixText[0] != '\0' ? prefixText : "dds.participant.");
        return action == DDS_PROPERTY_VALIDATION_ACTION_WARNING ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Copies the create function configured under prefix into a buffer of at least 255 bytes. A null
// prefix or an absent property leaves an empty text and still returns true, so the caller has to
// look at the text to tell.
DDS_Boolean DDS_PropertyValidation_get_plugin_create_function(char *out, const struct DAVESequenceProperty *properties,
                                                              const char *prefix)
{
    // Clearing all 255 bytes supplies the terminator: at most 254 characters are copied below, and
    // memcpy itself adds none.
    std::memset(out, 0, kCreateFunctionMax + 1);
    if (prefix == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    const std::string value = createFunctionOf(properties, prefix);
    std::memcpy(out, value.c_str(), value.size());
    return DDS_BOOLEAN_TRUE;
}

// Binary search over records of stride bytes, each starting with a pointer to its key string. The
// table must be sorted in strcmp order, or entries are missed. With exact false, an entry matches
// when it is a prefix of the key, so "a.b" is found for the key "a.b.c"; if several entries
// qualify, the one met first is returned, not the longest. *index is written only on success.
DDS_Boolean DDS_PropertyQosPolicy_binaryStringSearch(DDS_UnsignedLong *index, const char *key, const void *table,
                                                     DDS_UnsignedLong count, DDS_UnsignedLong stride,
                                                     DDS_Boolean exact)
{
    if (table == nullptr || count == 0) {
        return DDS_BOOLEAN_FALSE;
    }
    const char *searched = key != nullptr ? key : "";
    uint32_t low = 0;
    uint32_t high = count - 1;
    while (low <= high) {
        const uint32_t middle = low + (high - low) / 2;
        // Reads the pointer at the very start of the record, so a table's key must stay the first
        // member of its struct.
        const char *entry = *reinterpret_cast<const char *const *>(static_cast<const unsigned char *>(table) +
                                                                    static_cast<std::size_t>(middle) * stride);
        if (entry == nullptr) {
            entry = "";
        }
        const int comparison = exact ? std::strcmp(searched, entry) : std::strncmp(searched, entry, std::strlen(entry));
        if (comparison == 0) {
            *index = middle;
            return DDS_BOOLEAN_TRUE;
        }
        if (comparison < 0) {
            // The bounds are unsigned, so middle - 1 at zero would wrap to 4294967295 and send the
            // search far past the table. With four entries and a key below all of them, middle is
            // 1, then 0, and the search ends here.
            if (middle == 0) {
                return DDS_BOOLEAN_FALSE;
            }
            high = middle - 1;
        } else {
            low = middle + 1;
        }
    }
    return DDS_BOOLEAN_FALSE;
}

// Tries three sources in order: the table of known plug-in prefixes, the create functions of the
// loaded plug-ins, and the table of properties outside plug-ins. The first source that knows the
// setting decides. A property that none of them knows counts as mutable, and so does a null name.
DDS_Long DDS_PropertyValidation_get_property_mutability(const char *name, const struct DAVESequenceProperty *properties)
{
    if (name == nullptr) {
        return DAVE_PROPERTY_MUTABLE;
    }
    DDS_UnsignedLong index = 0;
    if (DDS_PropertyQosPolicy_binaryStringSearch(&index, name, PROPERTY_PLUGIN_VALUE_ATTRIBUTES,
                                                 DAVE_PROPERTY_PLUGIN_ATTRIBUTES_COUNT,
                                                 sizeof(DAVEPropertyPluginAttributes), DDS_BOOLEAN_FALSE)) {
        const DAVEPropertyPluginAttributes &record = PROPERTY_PLUGIN_VALUE_ATTRIBUTES[index];
        const std::size_t length = std::strlen(record.prefix);
        // The search matched only the beginning of the name. The dot makes sure the prefix ends at
        // a name boundary, so "a.b" does not claim a.bc.d, and the length test requires at least
        // one character after the dot. Otherwise the next source is tried.
        if (std::strlen(name) > length + 1 && name[length] == '.') {
            if (const DAVEPropertyAttribute *a = findAttribute(name + length + 1, record.attributes,
                                                               record.attribute_count)) {
                return a->mutability;
            }
        }
    }
    DDS_Long mutability = DAVE_PROPERTY_MUTABLE;
    if (mutabilityThroughCreateFunction(mutability, name, properties)) {
        return mutability;
    }
    if (const DAVEPropertyAttribute *a =
                findAttribute(name, PROPERTY_NO_PLUGIN_VALUE_ATTRIBUTES, PROPERTY_NO_PLUGIN_VALUE_ATTRIBUTES_COUNT)) {
        return a->mutability;
    }
    return DAVE_PROPERTY_MUTABLE;
}

DDS_Boolean DDS_PropertyValidation_is_mutability_consistent(const struct DAVESequenceProperty *new_properties,
                                                            const struct DAVESequenceProperty *current_properties,
                                                            DDS_Boolean enabled)
{
    return mutabilityConsistent(new_properties, current_properties, enabled, __func__);
}

// ---- Property policies ---------------------------------------------------------------------------

DDS_Boolean DDS_PropertyQosPolicy_parse_property_validation_action(DDS_Long *action,
                                                                   const struct DDS_PropertyQosPolicy *policy)
{
    // The temporary view lives until the end of the full expression, that is, until the call has
    // returned. Storing the result of get() and using it in a later statement would leave a
    // dangling pointer.
    return DDS_PropertyValidation_parse_action(action, CoreView(policy).get());
}

// Leaves a short key that is already set as it is. The long key is not considered, and if it is
// present it still wins when the action is parsed. A null policy makes the lookup return null and
// the add fail, so the result is false.
DDS_Boolean DDS_PropertyQosPolicy_add_property_validation_action(struct DDS_PropertyQosPolicy *policy, DDS_Long action)
{
    if (DDS_PropertyQosPolicyHelper_lookup_property(policy, kShortActionKey) != nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    if (DDS_PropertyQosPolicyHelper_add_property(policy, kShortActionKey, DDS_PropertyValidation_action_text(action),
                                                 DDS_BOOLEAN_FALSE) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ADD_FAILURE_s, kShortActionKey);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_PropertyQosPolicy_validate_property_names_per_entity(const struct DDS_PropertyQosPolicy *policy,
                                                                     DDS_Long entity_kind, DDS_Long action)
{
    return DDS_PropertyValidation_validate_property_names_per_entity(CoreView(policy).get(), entity_kind, action);
}

DDS_Boolean DDS_PropertyQosPolicy_validate_plugin_property_suffixes(const struct DDS_PropertyQosPolicy *policy,
                                                                    const char *prefix, const char *const *valid,
                                                                    const char *const *private_suffixes,
                                                                    const char *skip, DDS_Long action)
{
    return DDS_PropertyValidation_validate_plugin_property_suffixes(CoreView(policy).get(), prefix, valid,
                                                                    private_suffixes, skip, action);
}

DDS_Boolean DDS_PropertyQosPolicy_getPluginCreateFunction(char *out, const struct DDS_PropertyQosPolicy *policy,
                                                          const char *prefix)
{
    return DDS_PropertyValidation_get_plugin_create_function(out, CoreView(policy).get(), prefix);
}

DDS_Long DDS_PropertyQosPolicyHelper_get_property_mutability(const char *name, const struct DDS_PropertyQosPolicy *policy)
{
    return DDS_PropertyValidation_get_property_mutability(name, CoreView(policy).get());
}

DDS_Boolean DDS_PropertyQosPolicy_isMutabilityConsistent(const struct DDS_PropertyQosPolicy *new_policy,
                                                         const struct DDS_PropertyQosPolicy *current_policy,
                                                         DDS_Boolean enabled)
{
    return mutabilityConsistent(CoreView(new_policy).get(), CoreView(current_policy).get(), enabled, __func__);
}

void DDS_PropertyQosPolicy_getTransportMinimumCompatibilityVersion(const struct DDS_PropertyQosPolicy *policy,
                                                                  struct DDS_ProductVersion_t *version,
                                                                  DDS_Boolean shared_memory_check)
{
    constexpr const char *key = "dds.transport.minimum_compatibility_version";
    if (version == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "version");
        return;
    }
    *version = DDS_ProductVersion_t {6, 0, 0, 0};
    if (policy == nullptr) {
        return;
    }
    const DDS_Property_t *property =
            DDS_PropertyQosPolicyHelper_lookup_property(const_cast<DDS_PropertyQosPolicy *>(policy), key);
    if (property == nullptr) {
        return;
    }
    if (!DDS_ProductVersion_from_string(version, property->value)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_PARSER_FAILURE_ss, key,
                         property->value != nullptr ? property->value : "(null)");
        return;
    }
    const DDS_ProductVersion_t sharedMemoryMinimum {7, 2, 0, 0};
    if (shared_memory_check && VOXOsapiSharedMemorySemMutex_useRobustMutex() &&
        DDS_ProductVersion_compare(version, &sharedMemoryMinimum) < 0) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                 "Transport property '%s' is not supported for SHMEM with a value smaller than "
                                 "%d.%d.%d.%d. The value will be ignored.",
                                 key, 7, 2, 0, 0);
    }
}

}  // extern "C"

// ---- The plug-in name steps on the library's list records ----

namespace {

// A prefix map as a tag list: the elements already there, to which a step appends.
PrefixMap prefixMapOf(DDS_TagSeq *map)
{
    PrefixMap out;
    const DDS_Long length = DDS_TagSeq_get_length(map);
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_Tag *tag = DDS_TagSeq_get_reference(map, i);
        // Put in directly and not through add, so repeated prefixes in the caller's list do not
        // make the conversion fail. Positions match those of the tag list, which runStep relies on
        // to tell old elements from new ones.
        out.elements.emplace_back(tag->name != nullptr ? tag->name : "", tag->value != nullptr ? tag->value : "");
    }
    return out;
}

// Writes back only the elements from position from onward, since the earlier ones came from the
// map itself. When an add fails, the tags added before it stay in the map.
bool appendAdded(DDS_TagSeq *map, const PrefixMap &updated, std::size_t from)
{
    for (std::size_t i = from; i < updated.elements.size(); ++i) {
        DDS_Tag *element = nullptr;
        if (DDS_TagSeq_add_element(map, &element, updated.elements[i].first.c_str(),
                                   updated.elements[i].second.c_str()) != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ADD_FAILURE_s, updated.elements[i].first.c_str());
            return false;
        }
    }
    return true;
}

bool appendOmitted(DDS_StringSeq *omitted, const std::vector<std::string> &prefixes)
{
    // A caller that does not want the omitted prefixes passes null, and they are dropped.
    if (omitted == nullptr) {
        return true;
    }
    for (const std::string &prefix : prefixes) {
        const DDS_Long length = DDS_StringSeq_get_length(omitted);
        // Grows the sequence by one for each prefix, so entries from earlier steps are kept and
        // the new one goes to the old length as its index.
        if (!DDS_StringSeq_ensure_length(omitted, length + 1, length + 1)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_OUT_OF_RESOURCES_s, "omittedPrefixes");
            return false;
        }
        char **slot = DDS_StringSeq_get_reference(omitted, length);
        // The slot may still hold a string from earlier use, which would leak if it were simply
        // overwritten.
        DDS_String_free(*slot);
        *slot = DDS_String_dup(prefix.c_str());
        if (*slot == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_OUT_OF_RESOURCES_s, "omittedPrefix");
            return false;
        }
    }
    return true;
}

// Runs one prefix-map step on the library's records.
template <typename Step>
DDS_Boolean runStep(DDS_TagSeq *map, DDS_StringSeq *omitted, const DDS_PropertyQosPolicy *policy, Step step)
{
    if (map == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "prefixMap");
        return DDS_BOOLEAN_FALSE;
    }
    try {
        // The step works on a private copy of the map, so one that fails leaves the caller's map
        // and omitted list unchanged. The policy may be null for steps that do not read
        // properties.
        const CoreView view(policy);
        PrefixMap updated = prefixMapOf(map);
        const std::size_t before = updated.elements.size();
        PluginNames names;
        if (!step(updated, names, view.get())) {
            return DDS_BOOLEAN_FALSE;
        }
        // The map is written first, so if storing the omitted prefixes fails, the new map elements
        // remain although the result is false.
        return appendAdded(map, updated, before) && appendOmitted(omitted, names.omittedPrefixes) ? DDS_BOOLEAN_TRUE
                                                                                                  : DDS_BOOLEAN_FALSE;
    } catch (const std::bad_alloc &) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_OUT_OF_RESOURCES_s, "prefixMap");
        return DDS_BOOLEAN_FALSE;
    }
}

// Returns an allocated array of allocated strings that ends with an allocated empty string;
// finalizePluginProperties releases it and relies on that ending. Null means out of memory.
char **newNameArray(const std::vector<std::string> &names)
{
    auto **array = static_cast<char **>(std::calloc(names.size() + 1, sizeof(char *)));
    if (array == nullptr) {
        return nullptr;
    }
    // Runs one step past the names to store the terminator: for two names, indices 0 and 1 hold
    // the names and index 2 the empty string.
    for (std::size_t i = 0; i <= names.size(); ++i) {
        array[i] = DDS_String_dup(i < names.size() ? names[i].c_str() : "");
        if (array[i] == nullptr) {
            // Releases only the strings made so far, which are those below i, and then the array,
            // so that a failure leaves nothing behind.
            for (std::size_t j = 0; j < i; ++j) {
                DDS_String_free(array[j]);
            }
            std::free(array);
            return nullptr;
        }
    }
    return array;
}

}  // namespace

extern "C" {

DDS_Boolean DDS_PropertyQosPolicy_populateBuiltinTransportPluginPrefixes(DDS_TagSeq *map)
{
    return runStep(map, nullptr, nullptr,
                   [](PrefixMap &m, PluginNames &, const DAVESequenceProperty *) { return addBuiltinTransports(m); });
}

DDS_Boolean DDS_PropertyQosPolicy_populateFlowControllerPrefixes(DDS_TagSeq *map, const DDS_PropertyQosPolicy *policy)
{
    return runStep(map, nullptr, policy, [](PrefixMap &m, PluginNames &, const DAVESequenceProperty *list) {
        return addFlowControllers(m, list);
    });
}

DDS_Boolean DDS_PropertyQosPolicy_populatePluginPrefixesPerLoadedPlugin(DDS_TagSeq *map, DDS_StringSeq *omitted,
                                                                        const DDS_PropertyQosPolicy *policy)
{
    return runStep(map, omitted, policy, [](PrefixMap &m, PluginNames &names, const DAVESequenceProperty *list) {
        return addLoadedPlugins(m, names, list);
    });
}

DDS_Boolean DDS_PropertyQosPolicy_populatePluginPrefixesPerSubtransport(DDS_TagSeq *map, DDS_StringSeq *omitted,
                                                                        const DDS_PropertyQosPolicy *policy)
{
    return runStep(map, omitted, policy, [](PrefixMap &m, PluginNames &names, const DAVESequenceProperty *list) {
        return addSubtransports(m, names, list);
    });
}

DDS_Boolean DDS_PropertyQosPolicy_populateTransportPluginPrefixes(DDS_TagSeq *map, DDS_StringSeq *omitted,
                                                                   const DDS_PropertyQosPolicy *policy,
                                                                   const char *prefix, const char *text)
{
    if (prefix == nullptr || text == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, prefix == nullptr ? "prefix" : "text");
        return DDS_BOOLEAN_FALSE;
    }
    // Captures by reference because prefix and text come from this call; runStep uses the lambda
    // only before it returns.
    return runStep(map, omitted, policy, [&](PrefixMap &m, PluginNames &names, const DAVESequenceProperty *list) {
        return classifyPlugin(m, names, list, prefix, text);
    });
}

DDS_Boolean DDS_PropertyQosPolicy_populateWriterHistoryPrefixes(DDS_TagSeq *map, const DDS_PropertyQosPolicy *policy)
{
    return runStep(map, nullptr, policy, [](PrefixMap &m, PluginNames &, const DAVESequenceProperty *list) {
        return addWriterHistory(m, list);
    });
}

// Appends the names for one prefix-map element at the positions the two indices give, and moves
// the indices on. There is no bounds check: the arrays must have been sized beforehand, with the
// counts of getValidPluginPropertiesSize plus one slot each for the terminator.
DDS_Boolean DDS_PropertyQosPolicy_populateValidPluginPropertiesPerPlugin(char **public_names, char **private_names,
                                                                         DDS_Long *public_index,
                                                                         DDS_Long *private_index,
                                                                         const DDS_Tag *element)
{
    if (public_names == nullptr || private_names == nullptr || public_index == nullptr || private_index == nullptr ||
        element == nullptr || element->name == nullptr || element->value == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "plugin properties");
        return DDS_BOOLEAN_FALSE;
    }
    try {
        PluginNames names;
        appendPluginNames(names, element->name, element->value);
        const char *const function = __func__;  // the lines name this operation, not the lambda
        const auto store = [function](char **array, DDS_Long *index, const std::vector<std::string> &from,
                                      const char *what) {
            for (const std::string &name : from) {
                array[*index] = DDS_String_dup(name.c_str());
                if (array[*index] == nullptr) {
                    DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_OUT_OF_RESOURCES_s, what);
                    return false;
                }
                // Advanced only after the string is stored, so after a failure the indices still
                // tell how many entries the caller has to free.
                ++*index;
            }
            return true;
        };
        if (!store(public_names, public_index, names.publicNames, "validPublicProperties") ||
            !store(private_names, private_index, names.privateNames, "validPrivateProperties")) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ADD_FAILURE_s, "plugin properties");
            return DDS_BOOLEAN_FALSE;
        }
        return DDS_BOOLEAN_TRUE;
    } catch (const std::bad_alloc &) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ADD_FAILURE_s, "plugin properties");
        return DDS_BOOLEAN_FALSE;
    }
}

DDS_Boolean DDS_PropertyQosPolicy_validateEntityPropertyNames(const DDS_PropertyQosPolicy *policy, const char *prefix,
                                                             const char *const *public_names,
                                                             const char *const *private_names,
                                                             const char *const *plugin_public_names,
                                                             const char *const *plugin_private_names,
                                                             const DDS_StringSeq *omitted, DDS_Long action)
{
    // Tested before the arguments, so under the skip action even null tables are accepted.
    if (action == DDS_PROPERTY_VALIDATION_ACTION_SKIP) {
        return DDS_BOOLEAN_TRUE;
    }
    if (prefix == nullptr || public_names == nullptr || private_names == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s,
                         prefix == nullptr ? "prefix" : "valid names");
        return DDS_BOOLEAN_FALSE;
    }
    try {
        PluginNames plugins;
        // Copies a name array up to its empty string and treats a null array as empty. The shared
        // check expects owned strings, from which it builds its own terminated arrays.
        const auto copy = [](const char *const *array, std::vector<std::string> &out) {
            for (; array != nullptr && (*array)[0] != '\0'; ++array) {
                out.emplace_back(*array);
            }
        };
        copy(plugin_public_names, plugins.publicNames);
        copy(plugin_private_names, plugins.privateNames);
        auto *omittedSeq = const_cast<DDS_StringSeq *>(omitted);
        const DDS_Long omittedCount = omittedSeq != nullptr ? DDS_StringSeq_get_length(omittedSeq) : 0;
        for (DDS_Long i = 0; i < omittedCount; ++i) {
            const char *fragment = DDS_StringSeq_get(omittedSeq, i);
            if (fragment != nullptr) {
                plugins.omittedPrefixes.emplace_back(fragment);
            }
        }
        const CoreView view(policy);
        return validateUnderPrefix(view.get(), prefix, public_names, private_names, plugins, action) ? DDS_BOOLEAN_TRUE
                                                                                                  : DDS_BOOLEAN_FALSE;
    } catch (const std::bad_alloc &) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_GET_FAILURE_ss, prefix,
                         "properties from property qos");
        return DDS_BOOLEAN_FALSE;
    }
}

// Adds to the counts and does not set them, so the caller starts at zero and calls once for each
// map element. A kind that contains several table kinds gets all their counts, just as the
// expansion adds all their names. Null arguments change nothing and still return true.
DDS_Boolean DDS_PropertyQosPolicy_getValidPluginPropertiesSize(DDS_Long *public_count, DDS_Long *private_count,
                                                              const char *kind)
{
    if (public_count == nullptr || private_count == nullptr || kind == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    for (const DAVEPropertyPluginRecord &record : PROPERTY_VALID_PLUGIN_PROPERTIES) {
        if (containsIgnoringCase(kind, record.kind)) {
            *public_count += record.public_count;
            *private_count += record.private_count;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

// Closes both arrays once all elements are expanded; validateEntityPropertyNames and
// finalizePluginProperties stop at this empty string. The indices are advanced past it, so
// afterwards they count the terminators too.
DDS_Boolean DDS_PropertyQosPolicy_addEndOfValidPluginPropertiesArray(char **public_names, char **private_names,
                                                                    DDS_Long *public_index, DDS_Long *private_index)
{
    if (public_names == nullptr || private_names == nullptr || public_index == nullptr || private_index == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ADD_FAILURE_s, "Empty string at the end of arrays");
        return DDS_BOOLEAN_FALSE;
    }
    public_names[*public_index] = DDS_String_dup("");
    if (public_names[*public_index] == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_OUT_OF_RESOURCES_s, "validPublicProperties");
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ADD_FAILURE_s, "Empty string at the end of arrays");
        return DDS_BOOLEAN_FALSE;
    }
    ++*public_index;
    private_names[*private_index] = DDS_String_dup("");
    if (private_names[*private_index] == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_OUT_OF_RESOURCES_s, "validPrivateProperties");
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ADD_FAILURE_s, "Empty string at the end of arrays");
        return DDS_BOOLEAN_FALSE;
    }
    ++*private_index;
    return DDS_BOOLEAN_TRUE;
}

// Does the whole collection in one call and returns two new arrays that the caller releases with
// finalizePluginProperties. Both outputs are set to null before the work begins, so they are null
// after a failure. The counts are added to, without the terminators, and so must be initialized by
// the caller.
DDS_Boolean DDS_PropertyQosPolicy_populatePluginProperties(char ***public_names, char ***private_names,
                                                          DDS_Long *public_count, DDS_Long *private_count,
                                                          DDS_StringSeq *omitted, const DDS_PropertyQosPolicy *policy,
                                                          DDS_Long entity_kind)
{
    if (public_names == nullptr || private_names == nullptr || public_count == nullptr || private_count == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "plugin name arrays");
        return DDS_BOOLEAN_FALSE;
    }
    *public_names = nullptr;
    *private_names = nullptr;
    try {
        const CoreView view(policy);
        PluginNames names;
        if (!populatePluginProperties(names, view.get(), entity_kind) ||
            !appendOmitted(omitted, names.omittedPrefixes)) {
            return DDS_BOOLEAN_FALSE;
        }
        *public_names = newNameArray(names.publicNames);
        *private_names = newNameArray(names.privateNames);
        // One array may have been built although the other failed. The release function skips a
        // null array, so it can clean up either case.
        if (*public_names == nullptr || *private_names == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_OUT_OF_RESOURCES_s, "validPublicProperties");
            DDS_PropertyQosPolicy_finalizePluginProperties(*public_names, *private_names);
            *public_names = nullptr;
            *private_names = nullptr;
            return DDS_BOOLEAN_FALSE;
        }
        *public_count += static_cast<DDS_Long>(names.publicNames.size());
        *private_count += static_cast<DDS_Long>(names.privateNames.size());
        return DDS_BOOLEAN_TRUE;
    } catch (const std::bad_alloc &) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ADD_FAILURE_s, "plugin properties");
        return DDS_BOOLEAN_FALSE;
    }
}

// Expects arrays that end with an empty string, as built by newNameArray; without that ending the
// loop would run past the array. Null arrays are skipped.
void DDS_PropertyQosPolicy_finalizePluginProperties(char **public_names, char **private_names)
{
    for (char **array : {public_names, private_names}) {
        if (array == nullptr) {
            continue;
        }
        for (std::size_t i = 0;; ++i) {
            // Looked at before the string is freed, because its first character cannot be read
            // afterwards. The terminator is an allocated string as well and is freed before the
            // loop ends.
            const bool last = array[i][0] == '\0';
            DDS_String_free(array[i]);
            if (last) {
                break;
            }
        }
        std::free(array);
    }
}

// *mutability is written only when the result is true. False stands for bad arguments, no match
// and lack of memory alike, so a caller has to supply its own fallback.
DDS_Boolean DDS_PropertyQosPolicy_findPropertyMutabilityUsingPluginCreateFunction(DDS_Long *mutability,
                                                                                  const char *name,
                                                                                  const DDS_PropertyQosPolicy *policy)
{
    if (mutability == nullptr || name == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    try {
        const CoreView view(policy);
        return mutabilityThroughCreateFunction(*mutability, name, view.get()) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    } catch (const std::bad_alloc &) {
        return DDS_BOOLEAN_FALSE;
    }
}

}  // extern "C"
