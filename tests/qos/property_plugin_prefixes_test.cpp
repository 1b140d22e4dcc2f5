// The steps that collect plug-in prefixes and plug-in setting names for property validation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "dave/qos/dave_property_table.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/common/dds_c_string_sequences.h"
#include "redevadi/qos/dds_c_data_tag.h"
#include "redevadi/qos/dds_c_property.h"
#include "redevadi/qos/dds_c_property_validation.h"
#include "test_support.h"

namespace {

using Elements = std::vector<std::pair<std::string, std::string>>;

// Follows plug-in prefixes from a policy to the validation of its property names. The populate
// steps read the policy and fill a map of prefix to plug-in kind, putting the prefixes of plug-ins
// they cannot classify into the omitted list. Each map element is then expanded into full setting
// names, in arrays sized by a counting step and closed by an empty string, and validation looks
// names up there. The fixture bundles policy, map and omitted list for one run; tests create one
// per scenario so that no prefix is left over from the previous one.
struct Fixture {
    // Tags serve as plain pairs here: the name holds the plug-in prefix and the value its kind,
    // such as "dds.transport.shmem.builtin" and "SHMEM".
    DDS_TagSeq map = DDS_SEQUENCE_INITIALIZER;
    // Prefixes of plug-ins whose kind is unknown; validation accepts the names below them without
    // looking them up.
    DDS_StringSeq omitted = DDS_SEQUENCE_INITIALIZER;
    DDS_PropertyQosPolicy policy;
    Fixture() { DDS_PropertyQosPolicy_initialize(&policy); }
    ~Fixture()
    {
        DDS_TagSeq_finalize(&map);
        DDS_StringSeq_finalize(&omitted);
        DDS_PropertyQosPolicy_finalize(&policy);
    }
    void add(const char *name, const char *value)
    {
        // A failure here leaves add() only, so the test goes on with the property missing.
        ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertyQosPolicyHelper_add_property(&policy, name, value, DDS_BOOLEAN_FALSE));
    }
    // Copies the map in its stored order, so a comparison with an expected list checks order and
    // duplicates as well as content.
    Elements elements()
    {
        Elements out;
        for (DDS_Long i = 0; i < DDS_TagSeq_get_length(&map); ++i) {
            const DDS_Tag *t = DDS_TagSeq_get_reference(&map, i);
            out.emplace_back(t->name, t->value);
        }
        return out;
    }
    std::vector<std::string> omittedPrefixes()
    {
        std::vector<std::string> out;
        for (DDS_Long i = 0; i < DDS_StringSeq_get_length(&omitted); ++i) {
            out.emplace_back(*DDS_StringSeq_get_reference(&omitted, i));
        }
        return out;
    }
};

// The arguments are taken by value because both are lowercased in place. Direction matters:
// "UDPV4_WAN" contains "UDPV4", but not the other way round.
bool occursIgnoringCase(std::string text, std::string fragment)
{
    for (auto *s : {&text, &fragment}) {
        for (char &c : *s) {
            // The cast to unsigned char is required, since tolower is undefined for negative
            // values other than EOF.
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return text.find(fragment) != std::string::npos;
}

}  // namespace

TEST(PropertyPluginPrefixes, BuiltinTransportsAndFlowControllers)
{
    Fixture f;
    // Needs no policy: the builtin transports are added unconditionally, in the order listed
    // below.
    ASSERT_TRUE(DDS_PropertyQosPolicy_populateBuiltinTransportPluginPrefixes(&f.map));
    const Elements builtin = {{"dds.transport.UDPv4.builtin", "UDPV4"},
                              {"dds.transport.UDPv4_WAN.builtin", "UDPV4_WAN"},
                              {"dds.transport.shmem.builtin", "SHMEM"},
                              {"dds.transport.UDPv6.builtin", "UDPV6"}};
    EXPECT_EQ(builtin, f.elements());
    {
        testsupport::LogCapture log;  // a prefix already in the map is refused
        // The step is therefore good for one run per map; a second run on the same map fails at
        // the first prefix.
        EXPECT_FALSE(DDS_PropertyQosPolicy_populateBuiltinTransportPluginPrefixes(&f.map));
        EXPECT_TRUE(log.contains("dds.transport.UDPv4.builtin"));
    }

    Fixture g;
    // The prefix ends at the dot after the controller's name. The two medium_flow settings give
    // one entry, "medium" stays separate although "medium_flow" begins with it, and "lonely" gives
    // none because no setting follows the name.
    g.add("dds.flow_controller.token_bucket.medium_flow.token_bucket.max_tokens", "8");
    g.add("dds.flow_controller.token_bucket.medium_flow.scheduling_policy", "ROUND_ROBIN");
    g.add("dds.flow_controller.token_bucket.medium.token_bucket.max_tokens", "8");
    g.add("dds.flow_controller.token_bucket.lonely", "1");
    g.add("DDS.FLOW_CONTROLLER.TOKEN_BUCKET.upper.token_bucket.max_tokens", "1");
    ASSERT_TRUE(DDS_PropertyQosPolicy_populateFlowControllerPrefixes(&g.map, &g.policy));
    // Entries stand in order of first appearance. The fixed part is matched in any letter case,
    // but the spelling from the policy is kept.
    const Elements flows = {{"dds.flow_controller.token_bucket.medium_flow", "FLOW_CONTROLLER"},
                            {"dds.flow_controller.token_bucket.medium", "FLOW_CONTROLLER"},
                            {"DDS.FLOW_CONTROLLER.TOKEN_BUCKET.upper", "FLOW_CONTROLLER"}};
    EXPECT_EQ(flows, g.elements());
}

TEST(PropertyPluginPrefixes, LoadedPluginsAndSubtransports)
{
    Fixture f;
    // The value is a comma-separated list of prefixes; a plug-in's own settings are then found
    // under its prefix.
    f.add("dds.transport.load_plugins", "dds.transport.UDPv4.second,dds.transport.mystery");
    // A library alone does not tell the kind: neither this prefix nor a create function identifies
    // the plug-in.
    f.add("dds.transport.mystery.library", "libmystery.so");
    // Discovery has its own load list, and both lists are read in the same step.
    f.add("dds.discovery.participant.load_plugins", "dds.discovery.custom");
    f.add("dds.discovery.custom.create_function", "KOVA_Transport_UDPv6_create");
    ASSERT_TRUE(DDS_PropertyQosPolicy_populatePluginPrefixesPerLoadedPlugin(&f.map, &f.omitted, &f.policy));
    // Recognized by name fragment, or by create function; the unknown plug-in is omitted.
    const Elements loaded = {{"dds.transport.UDPv4.second", "UDPV4"}, {"dds.discovery.custom", "UDPV6"}};
    EXPECT_EQ(loaded, f.elements());
    EXPECT_EQ(std::vector<std::string>{"dds.transport.mystery"}, f.omittedPrefixes());

    // A sub-transport of a recognized plug-in adds its own prefix.
    Fixture g;
    g.add("dds.transport.load_plugins", "dds.transport.TCPv4.tcp1");
    // The value is joined to the parent prefix with a dot, giving
    // "dds.transport.TCPv4.tcp1.shmem_sub", and its "shmem" fragment gives the kind.
    g.add("dds.transport.TCPv4.tcp1.subtransport", "shmem_sub");
    ASSERT_TRUE(DDS_PropertyQosPolicy_populatePluginPrefixesPerLoadedPlugin(&g.map, &g.omitted, &g.policy));
    // Has to follow the loaded-plugins step, because it works from the prefixes that step put into
    // the map.
    ASSERT_TRUE(DDS_PropertyQosPolicy_populatePluginPrefixesPerSubtransport(&g.map, &g.omitted, &g.policy));
    const Elements withSub = {{"dds.transport.TCPv4.tcp1", "TCPV4"}, {"dds.transport.TCPv4.tcp1.shmem_sub", "SHMEM"}};
    EXPECT_EQ(withSub, g.elements());

    // An empty plug-in name in a list fails the step.
    Fixture h;
    // The two commas in a row enclose the empty name.
    h.add("dds.transport.load_plugins", "dds.transport.UDPv4.a,,dds.transport.UDPv4.b");
    testsupport::LogCapture log;
    EXPECT_FALSE(DDS_PropertyQosPolicy_populatePluginPrefixesPerLoadedPlugin(&h.map, &h.omitted, &h.policy));
}

TEST(PropertyPluginPrefixes, SizesEndMarkersAndNameArrays)
{
    // Matching by occurrence: "UDPV4_WAN" takes the suffixes of the UDPV4_WAN and UDPV4 records.
    DDS_Long expectedPublic = 0;
    DDS_Long expectedPrivate = 0;
    for (const DAVEPropertyPluginRecord &r : PROPERTY_VALID_PLUGIN_PROPERTIES) {
        // The record's kind is the fragment and the requested kind the text, so a record for
        // "UDPV4" also counts towards "UDPV4_WAN".
        if (occursIgnoringCase("UDPV4_WAN", r.kind)) {
            expectedPublic += r.public_count;
            expectedPrivate += r.private_count;
        }
    }
    // Starting from 1 shows that the call adds to the counters and does not set them. The 1 stands
    // for the end marker's slot, as in the full run below.
    DDS_Long publicCount = 1;
    DDS_Long privateCount = 1;
    // The lowercase kind must give the same totals as the uppercase one used for the expected
    // counts.
    EXPECT_TRUE(DDS_PropertyQosPolicy_getValidPluginPropertiesSize(&publicCount, &privateCount, "udpv4_wan"));
    EXPECT_EQ(1 + expectedPublic, publicCount);
    EXPECT_EQ(1 + expectedPrivate, privateCount);

    char *pub[2] = {};
    char *priv[3] = {};
    // Each index points at the last slot of its array, 1 of 2 and 2 of 3. The call writes the
    // marker there and moves the index one further, to 2 and 3.
    DDS_Long pubIndex = 1;
    DDS_Long privIndex = 2;
    ASSERT_TRUE(DDS_PropertyQosPolicy_addEndOfValidPluginPropertiesArray(pub, priv, &pubIndex, &privIndex));
    EXPECT_STREQ("", pub[1]);
    EXPECT_STREQ("", priv[2]);
    EXPECT_EQ(2, pubIndex);
    EXPECT_EQ(3, privIndex);
    // The markers are heap strings even though they are empty, so whoever owns the arrays has to
    // free them.
    DDS_String_free(pub[1]);
    DDS_String_free(priv[2]);

    // A participant with a flow controller: its settings and the builtin transports' become names.
    Fixture f;
    f.add("dds.flow_controller.token_bucket.fc1.token_bucket.max_tokens", "4");
    f.add("dds.transport.load_plugins", "dds.transport.unknown_one");
    char **publicNames = nullptr;
    char **privateNames = nullptr;
    // Both counters must start at 1 to reserve the end marker. On return they hold the array
    // lengths, marker included.
    DDS_Long nPublic = 1;
    DDS_Long nPrivate = 1;
    ASSERT_TRUE(DDS_PropertyQosPolicy_populatePluginProperties(&publicNames, &privateNames, &nPublic, &nPrivate,
                                                               &f.omitted, &f.policy, DDS_PROPERTY_ENTITY_KIND_PARTICIPANT));
    std::vector<std::string> names;
    // Stops one short of the count, because the last slot is the empty end marker and not a name.
    for (DDS_Long i = 0; i + 1 < nPublic; ++i) {
        names.emplace_back(publicNames[i]);
    }
    EXPECT_STREQ("", publicNames[nPublic - 1]);
    EXPECT_STREQ("", privateNames[nPrivate - 1]);
    auto has = [&](const std::string &n) { return std::find(names.begin(), names.end(), n) != names.end(); };
    EXPECT_TRUE(has("dds.flow_controller.token_bucket.fc1.token_bucket.max_tokens"));
    // The policy sets nothing for the builtin transports, yet their names are present: a
    // participant gets them regardless.
    EXPECT_TRUE(has("dds.transport.UDPv4.builtin.parent.message_size_max"));
    EXPECT_TRUE(has("dds.transport.shmem.builtin.received_message_count_max"));
    // The unrecognized plug-in from the load list contributes no names and ends up here.
    EXPECT_EQ(std::vector<std::string>{"dds.transport.unknown_one"}, f.omittedPrefixes());
    DDS_PropertyQosPolicy_finalizePluginProperties(publicNames, privateNames);

    // A writer without a history plug-in: no names, only the end markers.
    Fixture w;
    // The earlier call left its totals in both counters, so they go back to 1 before being used
    // again.
    nPublic = 1;
    nPrivate = 1;
    ASSERT_TRUE(DDS_PropertyQosPolicy_populatePluginProperties(&publicNames, &privateNames, &nPublic, &nPrivate,
                                                               nullptr, &w.policy, DDS_PROPERTY_ENTITY_KIND_DATAWRITER));
    EXPECT_EQ(1, nPublic);
    EXPECT_STREQ("", publicNames[0]);
    DDS_PropertyQosPolicy_finalizePluginProperties(publicNames, privateNames);
}

TEST(PropertyPluginPrefixes, OnePluginOneElementAndOnePrefix)
{
    // One plug-in: by name fragment, by create function, or omitted; bad arguments are refused.
    Fixture f;
    // "custom" contains no known fragment, so only this create function can identify the plug-in
    // as UDPV6.
    f.add("dds.transport.custom.create_function", "KOVA_Transport_UDPv6_create");
    ASSERT_TRUE(DDS_PropertyQosPolicy_populateTransportPluginPrefixes(&f.map, &f.omitted, &f.policy,
                                                                      "dds.transport.UDPv4.mine", "dds.transport.UDPv4.mine"));
    ASSERT_TRUE(DDS_PropertyQosPolicy_populateTransportPluginPrefixes(&f.map, &f.omitted, &f.policy,
                                                                      "dds.transport.custom", "dds.transport.custom"));
    // "other" has neither a known fragment nor a create function. That is not an error: the step
    // succeeds and the prefix goes to the omitted list.
    ASSERT_TRUE(DDS_PropertyQosPolicy_populateTransportPluginPrefixes(&f.map, &f.omitted, &f.policy,
                                                                      "dds.transport.other", "dds.transport.other"));
    const Elements classified = {{"dds.transport.UDPv4.mine", "UDPV4"}, {"dds.transport.custom", "UDPV6"}};
    EXPECT_EQ(classified, f.elements());
    EXPECT_EQ(std::vector<std::string>{"dds.transport.other"}, f.omittedPrefixes());
    {
        testsupport::LogCapture log;
        // This prefix is already in the map from the first call above, so it is refused just as a
        // repeated builtin prefix is. The two calls after it pass a null prefix and a null map.
        EXPECT_FALSE(DDS_PropertyQosPolicy_populateTransportPluginPrefixes(&f.map, &f.omitted, &f.policy,
                                                                           "dds.transport.UDPv4.mine", "UDPv4"));
        EXPECT_FALSE(DDS_PropertyQosPolicy_populateTransportPluginPrefixes(&f.map, &f.omitted, &f.policy, nullptr, "x"));
        EXPECT_FALSE(DDS_PropertyQosPolicy_populateTransportPluginPrefixes(nullptr, &f.omitted, &f.policy, "p", "x"));
    }

    // The writer-history plug-in: present or not.
    Fixture w;
    // Without a plug-in name there is nothing to add, which counts as success.
    ASSERT_TRUE(DDS_PropertyQosPolicy_populateWriterHistoryPrefixes(&w.map, &w.policy));
    EXPECT_TRUE(w.elements().empty());
    // The value of this property, not its name, becomes the prefix in the map.
    w.add("dds.data_writer.history.plugin_name", "dds.data_writer.history.odbc_plugin.builtin");
    ASSERT_TRUE(DDS_PropertyQosPolicy_populateWriterHistoryPrefixes(&w.map, &w.policy));
    const Elements history = {{"dds.data_writer.history.odbc_plugin.builtin", "WRITER_HISTORY"}};
    EXPECT_EQ(history, w.elements());

    // One element's names, written from the given indexes into arrays sized by the counting step.
    DDS_Long publicCount = 0;
    DDS_Long privateCount = 0;
    ASSERT_TRUE(DDS_PropertyQosPolicy_getValidPluginPropertiesSize(&publicCount, &privateCount, "SHMEM"));
    ASSERT_GT(publicCount, 0);
    // One slot more than the count, because writing starts at index 1: N names fill indexes 1 to N
    // and slot 0 stays null.
    std::vector<char *> publicNames(static_cast<size_t>(publicCount) + 1, nullptr);
    std::vector<char *> privateNames(static_cast<size_t>(privateCount) + 1, nullptr);
    DDS_Long publicIndex = 1;
    DDS_Long privateIndex = 1;
    // The literals are only read by the call, so this element is built by hand and never
    // finalized.
    DDS_Tag element = {const_cast<char *>("dds.transport.shmem.builtin"), const_cast<char *>("SHMEM")};
    ASSERT_TRUE(DDS_PropertyQosPolicy_populateValidPluginPropertiesPerPlugin(publicNames.data(), privateNames.data(),
                                                                             &publicIndex, &privateIndex, &element));
    // Each index ends just past the last name written, which is where the next element, or the end
    // marker, would go.
    EXPECT_EQ(1 + publicCount, publicIndex);
    EXPECT_EQ(1 + privateCount, privateIndex);
    EXPECT_EQ(nullptr, publicNames[0]);
    std::vector<std::string> names;
    for (size_t i = 1; i < publicNames.size(); ++i) {
        names.emplace_back(publicNames[i]);
    }
    EXPECT_NE(std::find(names.begin(), names.end(), "dds.transport.shmem.builtin.received_message_count_max"),
              names.end());
    // Covers slot 0 too, so it relies on DDS_String_free accepting a null pointer.
    for (char *name : publicNames) {
        DDS_String_free(name);
    }
    for (char *name : privateNames) {
        DDS_String_free(name);
    }
    {
        testsupport::LogCapture log;
        // Null arrays are refused even though the indexes and the element are valid.
        EXPECT_FALSE(DDS_PropertyQosPolicy_populateValidPluginPropertiesPerPlugin(nullptr, nullptr, &publicIndex,
                                                                                  &privateIndex, &element));
    }

    // Validation under one prefix: the entity's tables, the plug-in names, omitted prefixes and the
    // action decide.
    Fixture v;
    v.add("dds.transport.UDPv4.builtin.parent.message_size_max", "9000");
    v.add("dds.transport.shmem.mine.anything", "1");
    // Both arrays end with an empty string in place of a length; the private one holds nothing but
    // that marker.
    const char *const pluginPublic[] = {"dds.transport.UDPv4.builtin.parent.message_size_max", ""};
    const char *const pluginPrivate[] = {""};
    // The fixture finalizes this list together with its strings, so the slot is given a heap copy
    // from DDS_String_dup and not a literal.
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&v.omitted, 1, 1));
    *DDS_StringSeq_get_reference(&v.omitted, 0) = DDS_String_dup("dds.transport.shmem.mine");
    // Passes under action 0 for two reasons: the UDPv4 setting is among the plug-in names, and the
    // shmem one lies below an omitted prefix.
    EXPECT_TRUE(DDS_PropertyQosPolicy_validateEntityPropertyNames(
            &v.policy, "dds.transport.", PROPERTY_VALID_PUBLIC_PROPERTIES_DOMAINPARTICIPANT,
            PROPERTY_VALID_PRIVATE_PROPERTIES_DOMAINPARTICIPANT, pluginPublic, pluginPrivate, &v.omitted, 0));
    {
        testsupport::LogCapture log;
        // Without the plug-in names the builtin transport setting is unknown (exception), warned
        // about (warning), or not looked at (skip).
        EXPECT_FALSE(DDS_PropertyQosPolicy_validateEntityPropertyNames(
                &v.policy, "dds.transport.", PROPERTY_VALID_PUBLIC_PROPERTIES_DOMAINPARTICIPANT,
                PROPERTY_VALID_PRIVATE_PROPERTIES_DOMAINPARTICIPANT, nullptr, nullptr, &v.omitted, 0));
        EXPECT_TRUE(log.contains("dds.transport.UDPv4.builtin.parent.message_size_max"));
        // The same lookup under action -1 returns true, so the result alone does not reveal an
        // unknown name.
        EXPECT_TRUE(DDS_PropertyQosPolicy_validateEntityPropertyNames(
                &v.policy, "dds.transport.", PROPERTY_VALID_PUBLIC_PROPERTIES_DOMAINPARTICIPANT,
                PROPERTY_VALID_PRIVATE_PROPERTIES_DOMAINPARTICIPANT, nullptr, nullptr, &v.omitted, -1));
        // Under action 1 the names are not looked at, so null tables and lists are accepted.
        EXPECT_TRUE(DDS_PropertyQosPolicy_validateEntityPropertyNames(&v.policy, "dds.transport.", nullptr, nullptr,
                                                                      nullptr, nullptr, nullptr, 1));
        // The policy is valid here; the null prefix is what makes the call fail.
        EXPECT_FALSE(DDS_PropertyQosPolicy_validateEntityPropertyNames(&v.policy, nullptr, nullptr, nullptr, nullptr,
                                                                       nullptr, nullptr, 0));
    }
}

TEST(PropertyPluginPrefixes, MutabilityThroughCreateFunction)
{
    Fixture f;
    f.add("dds.transport.load_plugins", "dds.transport.mine");
    f.add("dds.transport.mine.create_function", "KOVA_Transport_UDPv4_create");
    // An arbitrary start value that shows whether a failed search wrote to the output.
    DDS_Long mutability = -7;
    // Whatever the tables say of this setting, a name outside every loaded plug-in is not found.
    EXPECT_FALSE(DDS_PropertyQosPolicy_findPropertyMutabilityUsingPluginCreateFunction(&mutability, "other.x", &f.policy));
    EXPECT_EQ(-7, mutability);
    EXPECT_FALSE(DDS_PropertyQosPolicy_findPropertyMutabilityUsingPluginCreateFunction(nullptr, "x", &f.policy));
    // A setting of the plug-in: the class the UDPv4 create function's table gives it.
    const DAVEPropertyPluginAttributes &udpv4 = PROPERTY_PLUGIN_VALUE_ATTRIBUTES[0];
    // The test takes row 0 of the table to be the UDPv4 create function. If the rows are
    // reordered, it stops here and not on a confusing mismatch later.
    ASSERT_STREQ("KOVA_Transport_UDPv4_create", udpv4.create_function);
    // Guards the reads of attributes[0] below.
    ASSERT_GT(udpv4.attribute_count, 0);
    // The name is built from the table's own first attribute, so the test keeps working when the
    // table's contents change.
    const std::string name = std::string("dds.transport.mine.") + udpv4.attributes[0].name;
    // The search goes from the load list to the prefix "dds.transport.mine", from there to its
    // create function, and then to that function's row, where the rest of the name is looked up.
    // The prefix contains no kind fragment, so the create function is the only link.
    ASSERT_TRUE(DDS_PropertyQosPolicy_findPropertyMutabilityUsingPluginCreateFunction(&mutability, name.c_str(), &f.policy));
    EXPECT_EQ(udpv4.attributes[0].mutability, mutability);
}
