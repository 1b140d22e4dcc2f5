// Property-name validation (misspelt names with the closest valid name, plug-in settings, the
// validation action) and property mutability on a QoS change.
#include <string>
#include <utility>
#include <vector>

#include "dave/qos/dave_property_table.h"
#include "dave/qos/dave_qos.h"
#include "redevadi/qos/dds_c_property.h"
#include "redevadi/common/dds_c_product_version.h"
#include "redevadi/qos/dds_c_property_validation.h"
#include "common/dds_log.h"
#include "test_support.h"
#include "osapi/osapi_shared_memory.h"
#include "zizo/zizo_name_search.h"

namespace {

// Drives the property-name validation and mutability functions and checks both their results and
// the log lines they write. Properties wraps strings it owns as the core's DAVESequenceProperty,
// while Policy owns a DDS_PropertyQosPolicy for the calls that take the policy form. Validation
// tests mostly hand their call as a lambda to run, which raises the log mask, captures what is
// logged and returns both as an Outcome. setParticipantProperties chains the steps in their
// required order: parse the action, validate names under it, then compare the requested list with
// the current one.
class PropertyValidation : public testsupport::HeapCheckedTest {};

// A property list in the core's form over strings the fixture owns.
class Properties {
public:
    // An empty brace list also lands here and gives a list of length 0, which stands for "no
    // properties set". The list holds raw pointers into this object's own vectors, so a copied
    // Properties would still point at the strings and elements of its source.
    Properties(std::initializer_list<std::pair<std::string, std::string>> entries) : texts_(entries)
    {
        // The entries are bound by reference; a by-value loop variable would leave the stored
        // pointers aimed at strings that die at the end of each pass.
        for (auto &[name, value] : texts_) {
            elements_.push_back({name.data(), value.data(), 0});
        }
        list_.maximum = list_.length = static_cast<uint32_t>(elements_.size());
        // Taken only after the loop, because push_back may reallocate the vector and leave an
        // earlier data() pointer dangling.
        list_.elements = elements_.data();
    }
    // The pointer is good for as long as this object lives, so callers keep the Properties in a
    // local variable or table across the call.
    const DAVESequenceProperty *get() const { return &list_; }

private:
    // Must not grow or change after construction: short strings keep their characters inside the
    // string object, so moving one would invalidate the pointers in elements_.
    std::vector<std::pair<std::string, std::string>> texts_;
    std::vector<DAVEProperty> elements_;
    DAVESequenceProperty list_ {};
};

// Runs with warnings enabled and captures the lines.
struct Outcome {
    bool result;
    // Held by value, so a test can still inspect the lines after the capture inside run has ended.
    std::vector<testsupport::LogLine> lines;
};
// The callable yields a bool, which is why the callers compare the library's result with 0 inside
// their lambdas.
template <typename F>
Outcome run(F &&f)
{
    testsupport::LogCapture log;
    const uint32_t levels = DDSLog_g_instrumentationMask;
    // Only the warning bit is added. Without it a run under the warning action could come back
    // with no lines, and a test could not tell a warning from silence.
    DDSLog_g_instrumentationMask |= VOX_LOG_BIT_WARN;
    const bool result = f();
    // The mask is global to the process, so it is put back before returning; otherwise warnings
    // would stay on for whatever runs next.
    DDSLog_g_instrumentationMask = levels;
    return {result, log.lines()};
}

// Pins the accepted spellings of the action: the names in any letter case tried here, or an
// integer from -1 to 1, under either the full property name or the bare
// "property_validation_action". An absent property means 0, the exception action. Errors quote the
// full name even when the short key was used, as the "abc" row shows.
TEST_F(PropertyValidation, ParseActionTable)
{
    // A null key stands for an empty list. The action column is compared only for rows that
    // succeed and the message column only for rows that fail.
    struct Case {
        const char *key;
        const char *value;
        bool ok;
        DDS_Long action;
        const char *message;
    } cases[] = {
        {nullptr, nullptr, true, 0, ""},
        {"dds.participant.property_validation_action", "validation_action_warning", true, -1, ""},
        {"dds.participant.property_validation_action", "VALIDATION_ACTION_SKIP", true, 1, ""},
        {"dds.participant.property_validation_action", "Validation_Action_Exception", true, 0, ""},
        {"dds.participant.property_validation_action", "-1", true, -1, ""},
        {"dds.participant.property_validation_action", "1", true, 1, ""},
        {"dds.participant.property_validation_action", "2", false, 0,
         "dds.participant.property_validation_action [-1 , 1]"},
        {"property_validation_action", "abc", false, 0, "Bad string format: dds.participant.property_validation_action abc"},
        {"property_validation_action", "VALIDATION_ACTION_WARNING", true, -1, ""},
    };
    for (const Case &c : cases) {
        Properties props = c.key ? Properties {{c.key, c.value}} : Properties {};
        // 7 lies outside the -1 to 1 range, so a parse that reports success without writing the
        // result is caught, including for the empty list, which must produce 0.
        DDS_Long action = 7;
        Outcome r = run([&] { return DDS_PropertyValidation_parse_action(&action, props.get()) != 0; });
        EXPECT_EQ(r.result, c.ok) << (c.value ? c.value : "absent");
        if (c.ok) {
            EXPECT_EQ(action, c.action) << c.value;
            EXPECT_TRUE(r.lines.empty());
        } else {
            // A fatal assertion, since the next checks index the first line.
            ASSERT_EQ(r.lines.size(), 1u);
            EXPECT_NE(r.lines[0].text.find(c.message), std::string::npos) << r.lines[0].text;
            // rfind with a start position of 0 can match only at the beginning, so this is a
            // "starts with" test on the name of the reporting operation.
            EXPECT_EQ(r.lines[0].text.rfind("DDS_PropertyQosPolicy_parse_property_validation_action:", 0), 0u)
                    << r.lines[0].text;
        }
    }
    EXPECT_STREQ(DDS_PropertyValidation_action_text(-1), "VALIDATION_ACTION_WARNING");
    EXPECT_STREQ(DDS_PropertyValidation_action_text(0), "VALIDATION_ACTION_EXCEPTION");
    // A number outside the three actions, here 5, is also rendered as the skip text instead of
    // yielding null.
    EXPECT_STREQ(DDS_PropertyValidation_action_text(5), "VALIDATION_ACTION_SKIP");
}

TEST_F(PropertyValidation, MisspeltNameSuggestsTheClosestValidName)
{
    // Only the first name is misspelt. The second is valid and must add nothing, which is why
    // exactly one line is expected below.
    Properties props {{"dds.participant.cds_nam", "x"}, {"dds.participant.wire_protocol.computed_crc_kind", "1"}};
    Outcome r = run([&] {
        // In these calls 1 selects the participant as the entity kind, and the last argument is
        // the action: 0 makes an unknown name fail the call.
        return DDS_PropertyValidation_validate_property_names_per_entity(props.get(), 1, 0) != 0;
    });
    EXPECT_FALSE(r.result);
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0].level, VOX_LOG_BIT_EXCEPTION);
    // The line carries the name as given, two spaces, the closest valid name and then the prefix
    // it was searched under. Both spaces are part of the expected text.
    EXPECT_NE(r.lines[0].text.find("dds.participant.cds_nam  dds.participant.cds_name dds.participant."),
              std::string::npos)
            << r.lines[0].text;

    // Case matters for validity; the closest name is still found.
    Properties writer {{"dds.data_writer.Enable_Turbo_Mode", "1"}};
    // 6 selects the data writer, so the names are checked against the writer's settings.
    Outcome w = run([&] { return DDS_PropertyValidation_validate_property_names_per_entity(writer.get(), 6, 0) != 0; });
    EXPECT_FALSE(w.result);
    ASSERT_EQ(w.lines.size(), 1u);
    EXPECT_NE(w.lines[0].text.find("dds.data_writer.enable_turbo_mode"), std::string::npos);
}

// Runs one faulty list under the warning and skip actions to show that only the outcome and the
// logging change: -1 returns true with warnings, 1 returns true in silence.
TEST_F(PropertyValidation, ActionsDecideTheOutcome)
{
    // Two unknown names share the "dds.participant." prefix and one sits under the UDPv4
    // transport. Three bad names therefore give two lines, because "bar" is not reported after
    // "foo".
    Properties props {{"dds.participant.foo", "1"}, {"dds.participant.bar", "2"}, {"dds.transport.UDPv4.builtin.parent.mesage_size_max", "9"}};
    Outcome warning = run([&] { return DDS_PropertyValidation_validate_property_names_per_entity(props.get(), 1, -1) != 0; });
    EXPECT_TRUE(warning.result);
    // One warning per prefix: the first unknown name under "dds.participant." and the transport's.
    ASSERT_EQ(warning.lines.size(), 2u);
    EXPECT_EQ(warning.lines[0].level, VOX_LOG_BIT_WARN);
    // The property is given as "mesage_size_max", so the correctly spelt name can only come from
    // the suggestion.
    EXPECT_NE(warning.lines[1].text.find("dds.transport.UDPv4.builtin.parent.message_size_max"), std::string::npos)
            << warning.lines[1].text;
    Outcome skip = run([&] { return DDS_PropertyValidation_validate_property_names_per_entity(props.get(), 1, 1) != 0; });
    EXPECT_TRUE(skip.result);
    EXPECT_TRUE(skip.lines.empty());
    // Kinds other than participant, writer and reader are not validated.
    EXPECT_TRUE(DDS_PropertyValidation_validate_property_names_per_entity(props.get(), 2, 0));
}

// Puts one example of each accepted form in a single list, then checks that two further lists, a
// flow controller's and a writer's, are matched against the settings that belong to them.
TEST_F(PropertyValidation, AcceptedNames)
{
    // The load_plugins value is a comma-separated list of prefixes, and the entries below it
    // configure those plug-ins. Removing a prefix from that value changes how its settings are
    // judged, so edit them together.
    Properties props {
        {"dds.participant.cds_name", "x"},
        {"dds.sys_info.hostname", "h"},                                       // private
        {"dds.participant.openssl_engine.anything", "e"},                     // ignored
        {"dds.transport.shmem.builtin.received_message_count_max", "8"},     // builtin transport
        {"dds.transport.UDPv4_WAN.builtin.parent.message_size_max", "9000"},  // WAN takes the UDPv4 settings
        {"dds.transport.load_plugins", "dds.transport.TCPv4.tcp1,dds.transport.mine"},
        {"dds.transport.TCPv4.tcp1.library", "libtcp.so"},
        {"dds.transport.TCPv4.tcp1.server_bind_port", "7400"},
        {"DDS.TRANSPORT.MINE.whatever", "1"},  // a plug-in no record recognizes is not validated
        {"dds.flow_controller.token_bucket.medium_flow.token_bucket.max_tokens", "8"},
        {"dds.flow_controller.token_bucket.medium_flow.token_bucket.tokens_added_per_period", "8"},
        {"dds.flow_controller.token_bucket.medium_flow.token_bucket.tokens_leaked_per_period", "1"},
        {"dds.flow_controller.token_bucket.medium_flow.scheduling_policy", "DDS_EDF_FLOW_CONTROLLER_SCHED_POLICY"},
        {"dds.transport.UDPv4.builtin.transport_priority_mask", "0xff"},
        {"dds.discovery.endpoint.load_plugins", "dds.discovery.endpoint.zazevizevure"},
        {"dds.discovery.endpoint.zazevizevure.create_function", "DDS_ZAZEvizevurePlugin_create"},
        {"com.vox.anything", "not under a validated prefix"},
    };
    // Uses the exception action, so a single rejected entry turns the result false, and the first
    // captured line then tells which name it was.
    Outcome r = run([&] { return DDS_PropertyValidation_validate_property_names_per_entity(props.get(), 1, 0) != 0; });
    EXPECT_TRUE(r.result);
    EXPECT_TRUE(r.lines.empty()) << (r.lines.empty() ? "" : r.lines[0].text);

    // A misspelt flow-controller setting is matched against the controller's settings.
    Properties flow {{"dds.flow_controller.token_bucket.fast.token_bucket.max_token", "8"}};
    Outcome f = run([&] { return DDS_PropertyValidation_validate_property_names_per_entity(flow.get(), 1, 0) != 0; });
    EXPECT_FALSE(f.result);
    ASSERT_EQ(f.lines.size(), 1u);
    // The suggestion keeps the controller's own name, "fast", and replaces only the setting:
    // "max_token" becomes "max_tokens". The given name lacks the final "s", so it cannot satisfy
    // this search by itself.
    EXPECT_NE(f.lines[0].text.find("dds.flow_controller.token_bucket.fast.token_bucket.max_tokens"), std::string::npos);

    // The writer-history plug-in named by the writer's properties.
    Properties writer {{"dds.data_writer.history.plugin_name", "dds.data_writer.history.odbc_plugin.builtin"},
                       {"dds.data_writer.history.odbc_plugin.builtin.dsn", "db"}};
    EXPECT_TRUE(DDS_PropertyValidation_validate_property_names_per_entity(writer.get(), 6, 0));
}

// A prefix may appear only once in load_plugins. The failure is logged from the inside out: the
// operation that could not add the prefix comes first and the whole validation comes last, so the
// test looks at the two ends of the log and ignores what lies between.
TEST_F(PropertyValidation, PluginListedTwiceFails)
{
    Properties props {{"dds.transport.load_plugins", "dds.transport.TCPv4.a,dds.transport.TCPv4.a"}};
    Outcome r = run([&] { return DDS_PropertyValidation_validate_property_names_per_entity(props.get(), 1, 0) != 0; });
    EXPECT_FALSE(r.result);
    // Must be fatal, because front() and back() on an empty vector are undefined.
    ASSERT_FALSE(r.lines.empty());
    // The second prefix is refused by the classifying operation, under its own name.
    EXPECT_EQ(r.lines.front().text, "DDS_PropertyQosPolicy_populateTransportPluginPrefixes:ERROR: Add failure: "
                                    "dds.transport.TCPv4.a\n");
    // The step's own line, then the whole validation's under its operation's name.
    EXPECT_EQ(r.lines.back().text.rfind("DDS_PropertyQosPolicy_validate_property_names_per_entity:", 0), 0u)
            << r.lines.back().text;
    EXPECT_NE(r.lines.back().text.find("plugin properties"), std::string::npos) << r.lines.back().text;
    // The trailing comma leaves an empty entry after the first prefix, and that too must be
    // refused under the exception action.
    Properties empty {{"dds.transport.load_plugins", "dds.transport.TCPv4.a,"}};
    EXPECT_FALSE(run([&] { return DDS_PropertyValidation_validate_property_names_per_entity(empty.get(), 1, 0) != 0; }).result);
}

// Checks settings that are already stripped of their plug-in prefix. The prefix travels as a
// separate argument and the suffixes are looked up in the public and private tables passed with
// it.
TEST_F(PropertyValidation, PluginSuffixes)
{
    // The first two suffixes are found in one of the two tables; "multicast_tl" is in neither, so
    // one line is expected.
    Properties props {{"parent.message_size_max", "1"}, {"parent.domain_participant_ptr", "p"}, {"multicast_tl", "2"}};
    Outcome r = run([&] {
        return DDS_PropertyValidation_validate_plugin_property_suffixes(props.get(), "dds.transport.UDPv4.builtin",
                                                                        PROPERTY_PLUGIN_VALID_PUBLIC_PROPERTIES_UDPV4,
                                                                        PROPERTY_PLUGIN_VALID_PRIVATE_PROPERTIES_UDPV4,
                                                                        nullptr, 0) != 0;
    });
    EXPECT_FALSE(r.result);
    ASSERT_EQ(r.lines.size(), 1u);
    // The prefix is repeated before the faulty suffix, before the suggested one and at the end, so
    // a reader of the log sees full context although the list holds bare suffixes.
    EXPECT_NE(r.lines[0].text.find("dds.transport.UDPv4.builtin multicast_tl dds.transport.UDPv4.builtin multicast_ttl "
                                   "dds.transport.UDPv4.builtin"),
              std::string::npos)
            << r.lines[0].text;
    // The same list passes once "MULTICAST" is given as the fifth argument, even under the
    // exception action. It differs in case from "multicast_tl" and covers only its beginning, and
    // still exempts it.
    EXPECT_TRUE(DDS_PropertyValidation_validate_plugin_property_suffixes(
            props.get(), "x", PROPERTY_PLUGIN_VALID_PUBLIC_PROPERTIES_UDPV4, PROPERTY_PLUGIN_VALID_PRIVATE_PROPERTIES_UDPV4,
            "MULTICAST", 0));
    // With action -1 the unknown suffix no longer fails the call. An empty prefix is accepted as
    // well.
    EXPECT_TRUE(run([&] {
                    return DDS_PropertyValidation_validate_plugin_property_suffixes(
                                   props.get(), "", PROPERTY_PLUGIN_VALID_PUBLIC_PROPERTIES_UDPV4,
                                   PROPERTY_PLUGIN_VALID_PRIVATE_PROPERTIES_UDPV4, nullptr, -1) != 0;
                }).result);
}

// valid, index and distance are passed by address and carried from call to call, which lets a
// caller search several tables in turn and end up with the best candidate over all of them.
TEST_F(PropertyValidation, ClosestNameSearch)
{
    // No length is passed to the search; the empty string marks the end of the table and must stay
    // last.
    const char *const table[] = {"alpha", "beta", "gamma", ""};
    int valid = 0;
    int32_t index = -1;
    // Starts at the largest value so that the first candidate examined is closer than "none so
    // far".
    int32_t distance = INT32_MAX;
    // An exact match is reported through valid alone here. It must not leave a distance of 0
    // behind, or the next search could not find "gamma" as a strictly closer name.
    ZIZOString_validateName("beta", table, &valid, &index, &distance);
    EXPECT_EQ(valid, 1);
    // "gama" is one letter short of "gamma", at index 2. valid has to drop back to 0 even though
    // the previous search set it to 1.
    ZIZOString_validateName("gama", table, &valid, &index, &distance);
    EXPECT_EQ(valid, 0);
    EXPECT_EQ(index, 2);
    // A later search keeps the earlier candidate unless it finds a strictly closer one.
    const int32_t best = distance;
    ZIZOString_validateName("gama", table, &valid, &index, &distance);
    EXPECT_EQ(distance, best);
}

// Covers the search in its two modes, selected by the last argument: FALSE also accepts an entry
// that is a prefix of the name, TRUE demands the whole name. The element size is passed because
// the tables hold different struct types and the search steps through them by that stride.
TEST_F(PropertyValidation, BinaryStringSearch)
{
    // 99 is beyond the 3 entries searched, so an index that was never written cannot pass for a
    // result.
    DDS_UnsignedLong index = 99;
    EXPECT_TRUE(DDS_PropertyQosPolicy_binaryStringSearch(&index, "dds.transport.UDPv4.builtin.parent.message_size_max",
                                                         PROPERTY_PLUGIN_VALUE_ATTRIBUTES, 3,
                                                         sizeof(DAVEPropertyPluginAttributes), DDS_BOOLEAN_FALSE));
    EXPECT_EQ(index, 0u);
    // The same long name that matched entry 0 by prefix must fail when the whole name has to be
    // equal.
    EXPECT_FALSE(DDS_PropertyQosPolicy_binaryStringSearch(&index, "dds.transport.UDPv4.builtin.parent.message_size_max",
                                                          PROPERTY_PLUGIN_VALUE_ATTRIBUTES, 3,
                                                          sizeof(DAVEPropertyPluginAttributes), DDS_BOOLEAN_TRUE));
    EXPECT_TRUE(DDS_PropertyQosPolicy_binaryStringSearch(&index, "dds.transport.shmem.builtin",
                                                         PROPERTY_PLUGIN_VALUE_ATTRIBUTES, 3,
                                                         sizeof(DAVEPropertyPluginAttributes), DDS_BOOLEAN_TRUE));
    EXPECT_EQ(index, 2u);
    EXPECT_FALSE(DDS_PropertyQosPolicy_binaryStringSearch(&index, nullptr, PROPERTY_PLUGIN_VALUE_ATTRIBUTES, 3,
                                                          sizeof(DAVEPropertyPluginAttributes), DDS_BOOLEAN_TRUE));
    // "a" sorts before the "dds." names, so the search closes in on the low end. The index is
    // unsigned, which makes stepping below entry 0 the case to get right.
    EXPECT_FALSE(DDS_PropertyQosPolicy_binaryStringSearch(&index, "a", PROPERTY_PLUGIN_VALUE_ATTRIBUTES, 3,
                                                          sizeof(DAVEPropertyPluginAttributes), DDS_BOOLEAN_TRUE));
    // Every known name is found in the sorted table.
    for (int32_t i = 0; i < PROPERTY_NO_PLUGIN_VALUE_ATTRIBUTES_COUNT; ++i) {
        // Looking up every entry by its own name proves the table is in the order the search
        // expects. A new entry inserted out of order can make this lookup, or the lookup of a
        // neighbour, fail.
        EXPECT_TRUE(DDS_PropertyQosPolicy_binaryStringSearch(&index, PROPERTY_NO_PLUGIN_VALUE_ATTRIBUTES[i].name,
                                                             PROPERTY_NO_PLUGIN_VALUE_ATTRIBUTES,
                                                             static_cast<DDS_UnsignedLong>(PROPERTY_NO_PLUGIN_VALUE_ATTRIBUTES_COUNT),
                                                             sizeof(DAVEPropertyAttribute), DDS_BOOLEAN_TRUE));
        // Requiring the same position, not just a hit, also exposes duplicate names, since only
        // one of two equal entries could be returned.
        EXPECT_EQ(index, static_cast<DDS_UnsignedLong>(i));
    }
}

// The classes are numbers: 0 can be changed at any time, 1 only until the entity is enabled, 2 not
// at all once the entity exists. SetQosRefusesImmutableChanges shows the effect of each. Names
// that are not known, such as "my.own.property", fall into class 0.
TEST_F(PropertyValidation, MutabilityClasses)
{
    Properties none {};
    EXPECT_EQ(DDS_PropertyValidation_get_property_mutability("my.own.property", none.get()), 0);
    EXPECT_EQ(DDS_PropertyValidation_get_property_mutability("dds.participant.cds_name", none.get()), 2);
    EXPECT_EQ(DDS_PropertyValidation_get_property_mutability("dds.domain_participant.auto_enable_liveliness", none.get()), 1);
    EXPECT_EQ(DDS_PropertyValidation_get_property_mutability("dds.transport.UDPv4.builtin.parent.message_size_max", none.get()), 2);
    // A known transport prefix is not enough: an unknown setting under it is still class 0.
    EXPECT_EQ(DDS_PropertyValidation_get_property_mutability("dds.transport.UDPv4.builtin.unknown", none.get()), 0);
    // A loaded plug-in created by a builtin transport's create function takes its classes.
    Properties loaded {{"dds.transport.load_plugins", "dds.transport.my_udp"},
                       {"dds.transport.my_udp.create_function", "KOVA_Transport_UDPv6_create"}};
    // The second argument is needed for this answer. "dds.transport.my_udp" means nothing by
    // itself; the list ties it to a UDPv6 create function, whose settings then supply class 2.
    EXPECT_EQ(DDS_PropertyValidation_get_property_mutability("dds.transport.my_udp.send_socket_buffer_size", loaded.get()), 2);
    EXPECT_EQ(DDS_PropertyValidation_get_property_mutability("dds.transport.my_udp.nothing", loaded.get()), 0);
}

// What a set_qos on an existing participant does with the property lists: validate the names,
// then refuse changes the entity can no longer take.
DDS_ReturnCode_t setParticipantProperties(const DAVESequenceProperty *current, const DAVESequenceProperty *requested,
                                          bool enabled)
{
    // 0 is the exception action, which also applies when the request does not name one.
    DDS_Long action = 0;
    // Parsing has to come first because it decides whether the names are looked at and how
    // strictly. A bad action value and a bad name give the same return code. Under the warning
    // action the validation returns true, so control goes on to the mutability check.
    if (!DDS_PropertyValidation_parse_action(&action, requested) ||
        (action != DDS_PROPERTY_VALIDATION_ACTION_SKIP &&
         !DDS_PropertyValidation_validate_property_names_per_entity(requested, 1, action))) {
        return DDS_RETCODE_INCONSISTENT_POLICY;
    }
    // The requested list comes first and the current one second; swapping them would turn added
    // properties into removed ones, which are never refused. This check runs under the skip action
    // too, since skipping concerns names only.
    if (!DDS_PropertyValidation_is_mutability_consistent(requested, current, enabled ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE)) {
        // Adds the general line for the participant after the check has logged which property was
        // at fault.
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_IMMUTABLE_PROPERTY_FAILURE_s, "DomainParticipant");
        return DDS_RETCODE_IMMUTABLE_POLICY;
    }
    return DDS_RETCODE_OK;
}

TEST_F(PropertyValidation, SetQosRefusesImmutableChanges)
{
    // Holds one property of class 2 and one of class 1, so the table can change each of them both
    // before and after the entity is enabled.
    Properties current {{"dds.participant.cds_name", "a"}, {"dds.domain_participant.auto_enable_liveliness", "1"}};
    struct Case {
        // Built in place inside the table, which keeps the raw pointers in its list valid. The
        // "rtps_overhead" row sets a property the current list does not have: adding an immutable
        // property counts as a change and is refused like a new value.
        Properties requested;
        bool enabled;
        DDS_ReturnCode_t expected;
        const char *message;
    } cases[] = {
        {{{"dds.participant.cds_name", "a"}}, true, DDS_RETCODE_OK, ""},  // same value: never refused
        {{{"dds.participant.cds_name", "b"}}, false, DDS_RETCODE_IMMUTABLE_POLICY,
         "inconsistent entity's dds.participant.cds_name property: cannot modify because it is immutable"},
        {{{"dds.domain_participant.auto_enable_liveliness", "0"}}, false, DDS_RETCODE_OK, ""},
        {{{"dds.domain_participant.auto_enable_liveliness", "0"}}, true, DDS_RETCODE_IMMUTABLE_POLICY,
         "cannot modify because entity is already enabled"},
        {{{"dds.participant.protocol.rtps_overhead", "10"}}, false, DDS_RETCODE_IMMUTABLE_POLICY, "rtps_overhead"},
        {{{"my.application.setting", "x"}}, true, DDS_RETCODE_OK, ""},
        {{}, true, DDS_RETCODE_OK, ""},  // removing properties is never refused
    };
    for (Case &c : cases) {
        // A fresh capture for each row, so the count of 0 and the searched messages refer to that
        // row alone.
        testsupport::LogCapture log;
        EXPECT_EQ(setParticipantProperties(current.get(), c.requested.get(), c.enabled), c.expected) << c.message;
        if (c.expected == DDS_RETCODE_OK) {
            EXPECT_EQ(log.count(), 0u);
        } else {
            EXPECT_TRUE(log.contains(c.message)) << log.joined();
            EXPECT_TRUE(log.contains("A property is immutable and cannot be modified: some properties can't be changed "
                                     "after DomainParticipant creation"));
        }
    }
}

}  // namespace

namespace {

// Property policies owned by a test.
struct Policy {
    DDS_PropertyQosPolicy policy {};
    // Uses EXPECT because a fatal ASSERT returns from the function and cannot be used in a
    // constructor. The policy must be initialized before the first property is added.
    Policy(std::initializer_list<std::pair<const char *, const char *>> entries)
    {
        DDS_PropertyQosPolicy_initialize(&policy);
        for (const auto &[name, value] : entries) {
            EXPECT_EQ(DDS_PropertyQosPolicyHelper_add_property(&policy, name, value, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
        }
    }
    // Finalizing here ties the policy's storage to the test's scope. A Policy must not be copied,
    // or two destructors would finalize the same contents.
    ~Policy() { DDS_PropertyQosPolicy_finalize(&policy); }
};

// Repeats the main checks through the functions that take a DDS_PropertyQosPolicy, then covers the
// helpers that exist only in that form: handing the action on to a plug-in's list and reading a
// plug-in's create function.
TEST_F(PropertyValidation, PolicyChecks)
{
    Policy current {{"dds.data_writer.history.plugin_name", "dds.data_writer.history.odbc_plugin.builtin"}};
    Policy misspelt {{"dds.data_writer.enable_turbo_mod", "1"}};
    {
        // The capture lives in its own block so that lines from one check cannot satisfy the next.
        testsupport::LogCapture log;
        EXPECT_FALSE(DDS_PropertyQosPolicy_validate_property_names_per_entity(&misspelt.policy, 6, 0));
        EXPECT_TRUE(log.contains("dds.data_writer.enable_turbo_mod  dds.data_writer.enable_turbo_mode"));
    }
    Policy changed {{"dds.data_writer.history.plugin_name", "other"}};
    {
        testsupport::LogCapture log;
        // The entity is given as not yet enabled and the change is still refused, which separates
        // class 2 from class 1.
        EXPECT_FALSE(DDS_PropertyQosPolicy_isMutabilityConsistent(&changed.policy, &current.policy, DDS_BOOLEAN_FALSE));
        EXPECT_TRUE(log.contains("dds.data_writer.history.plugin_name property: cannot modify because it is immutable"));
        EXPECT_TRUE(log.contains("DDS_PropertyQosPolicy_isMutabilityConsistent:")) << log.joined();
    }
    // Equal values never conflict, even for an immutable property on an enabled entity.
    EXPECT_TRUE(DDS_PropertyQosPolicy_isMutabilityConsistent(&current.policy, &current.policy, DDS_BOOLEAN_TRUE));
    EXPECT_EQ(DDS_PropertyQosPolicyHelper_get_property_mutability("dds.data_writer.enable_turbo_mode", &current.policy), 2);

    // 5 is not a valid action, so the value checked below must have been written by the parse.
    DDS_Long action = 5;
    Policy lower {{"dds.participant.property_validation_action", "validation_action_warning"}};
    EXPECT_TRUE(DDS_PropertyQosPolicy_parse_property_validation_action(&action, &lower.policy));
    EXPECT_EQ(action, -1);

    // Handing the action to a plug-in's list: added once, an existing value is kept.
    Policy plugin {};
    EXPECT_TRUE(DDS_PropertyQosPolicy_add_property_validation_action(&plugin.policy, -1));
    // The second call reports success although it changes nothing: -1 stays in force and 1 is
    // dropped.
    EXPECT_TRUE(DDS_PropertyQosPolicy_add_property_validation_action(&plugin.policy, 1));
    // The action is stored under the short name and as text, a form the parser accepts, so the
    // plug-in's list can be parsed again below.
    const DDS_Property_t *added = DDS_PropertyQosPolicyHelper_lookup_property(&plugin.policy, "property_validation_action");
    ASSERT_NE(added, nullptr);
    EXPECT_STREQ(added->value, "VALIDATION_ACTION_WARNING");
    EXPECT_TRUE(DDS_PropertyQosPolicy_parse_property_validation_action(&action, &plugin.policy));
    EXPECT_EQ(action, -1);

    Policy withCreate {{"dds.transport.x.create_function", "make_x"}};
    // The call receives no length, so the size of this buffer is part of the agreement with the
    // function that fills it.
    char function[255];
    EXPECT_TRUE(DDS_PropertyQosPolicy_getPluginCreateFunction(function, &withCreate.policy, "dds.transport.x"));
    EXPECT_STREQ(function, "make_x");
    // A plug-in without a create function is not an error. The buffer still holds "make_x" from
    // the call above, so success with an empty string proves it was cleared.
    EXPECT_TRUE(DDS_PropertyQosPolicy_getPluginCreateFunction(function, &withCreate.policy, "dds.transport.y"));
    EXPECT_STREQ(function, "");
}

}  // namespace

TEST_F(PropertyValidation, TransportMinimumCompatibilityVersion)
{
    auto read = [](const DDS_PropertyQosPolicy *policy, DDS_Boolean check, testsupport::LogCapture &log) {
        // Seeded with ones so that a field the function leaves alone differs from each expected
        // default of 0 and 6.
        DDS_ProductVersion_t version {1, 1, 1, 1};
        // Cleared before the call, so each count and search that follows covers only the latest
        // read.
        log.clear();
        DDS_PropertyQosPolicy_getTransportMinimumCompatibilityVersion(policy, &version, check);
        return version;
    };
    testsupport::LogCapture log;
    Policy none {};
    DDS_ProductVersion_t version = read(&none.policy, DDS_BOOLEAN_TRUE, log);
    EXPECT_EQ(version.major, 6);
    // One sum checks three fields at once; untouched seeds would give 3.
    EXPECT_EQ(version.minor + version.release + version.revision, 0);
    EXPECT_EQ(log.count(), 0u);

    Policy newer {{"dds.transport.minimum_compatibility_version", "7.3.1.0"}};
    version = read(&newer.policy, DDS_BOOLEAN_TRUE, log);
    EXPECT_EQ(version.major, 7);
    EXPECT_EQ(version.minor, 3);
    EXPECT_EQ(version.release, 1);
    EXPECT_EQ(log.count(), 0u);

    Policy bad {{"dds.transport.minimum_compatibility_version", "seven"}};
    // Malformed text is reported even with the last argument false, so that flag governs only the
    // shared-memory check.
    version = read(&bad.policy, DDS_BOOLEAN_FALSE, log);
    EXPECT_EQ(version.major, 6);
    EXPECT_TRUE(log.contains("dds.transport.minimum_compatibility_version seven"));

    // Older than shared memory with robust mutexes supports: reported, returned as read.
    Policy older {{"dds.transport.minimum_compatibility_version", "7.1.0.0"}};
    version = read(&older.policy, DDS_BOOLEAN_FALSE, log);
    EXPECT_EQ(log.count(), 0u);
    version = read(&older.policy, DDS_BOOLEAN_TRUE, log);
    EXPECT_EQ(version.major, 7);
    EXPECT_EQ(version.minor, 1);
    // The limit matters only where robust mutexes are in use, so the message is required only
    // there. The returned version is 7.1 either way.
    if (VOXOsapiSharedMemorySemMutex_useRobustMutex()) {
        EXPECT_TRUE(log.contains("Transport property 'dds.transport.minimum_compatibility_version' is not supported "
                                 "for SHMEM with a value smaller than 7.2.0.0. The value will be ignored."));
    }
}
