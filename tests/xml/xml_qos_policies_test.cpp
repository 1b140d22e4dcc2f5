// Every policy element of the entity QoS elements: written by the policy's save writer, read back
// through its handler, the same record; and the documents the handlers refuse.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"
#include "xml_parser_fixture.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/kova_config/kova_config_logger.h"
#include "xml/dds_c_xml_converters.h"
#include "xml/dds_c_xml_parser.h"
#include "xml/dds_c_xml_qos_object.h"
#include "xml/dds_c_xml_qos_policies.hpp"
#include "xml/xml_save_context.h"
#include "xml_text.h"

namespace {

using ddsxml::Field;
using ddsxml::FieldType;
using ddsxml::PolicyRow;

// Scans the kinds in ascending order and stops at the first bit set, so a policy carried by
// several kinds is exercised in the lowest one. A mask with the bits of kinds 2 and 5 gives 2.
DDS_XMLQosKind firstKind(unsigned kinds)
{
    for (int kind = 0; kind < DDS_XML_QOS_KIND_COUNT; ++kind) {
        if ((kinds & ddsxml::kindBit(static_cast<DDS_XMLQosKind>(kind))) != 0) {
            return static_cast<DDS_XMLQosKind>(kind);
        }
    }
    // Reached when the mask holds no known kind. The caller indexes DDS_XML_QOS_KIND_NAMES with
    // the result, so a valid kind has to come back even then.
    return DDS_XML_PARTICIPANT_QOS;
}

// Members the save writers keep inside comments (settings an application does not choose), which
// a document therefore does not carry back.
struct Unwritten {
    // Compared by exact, case-sensitive match with the tag of the policy row.
    const char *policy;
    // Part of the key because one tag can stand under several kinds: "protocol" is listed for six
    // of them, and the datawriter has one member more than the others.
    DDS_XMLQosKind kind;
    // Matched against Field::path, with '/' between nested elements. For the members of a list
    // record the path is relative to the record.
    const char *path;
};
// Has to follow what the save writers put in comments. A member missing here is changed, does not
// come back and fails the round trip; an entry too many leaves its member at the default, so a
// changed value of it is no longer tested.
const Unwritten UNWRITTEN[] = {
        {"resource_limits", DDS_XML_PARTICIPANT_QOS, "inter_participant_data_max_length"},
        {"resource_limits", DDS_XML_PARTICIPANT_QOS, "default_partition_matches_all"},
        {"resource_limits", DDS_XML_PARTICIPANT_QOS, "allow_no_partitions"},
        {"resource_limits", DDS_XML_PARTICIPANT_QOS, "plugin_info_parameter_max_length"},
        {"writer_resource_limits", DDS_XML_DATAWRITER_QOS, "cookie_max_length"},
        {"protocol", DDS_XML_PARTICIPANT_QOS, "vendor_specific_entity"},
        {"protocol", DDS_XML_TOPIC_QOS, "vendor_specific_entity"},
        {"protocol", DDS_XML_PUBLISHER_QOS, "vendor_specific_entity"},
        {"protocol", DDS_XML_SUBSCRIBER_QOS, "vendor_specific_entity"},
        {"protocol", DDS_XML_DATAWRITER_QOS, "vendor_specific_entity"},
        {"protocol", DDS_XML_DATAREADER_QOS, "vendor_specific_entity"},
        {"protocol", DDS_XML_DATAWRITER_QOS, "rtps_reliable_writer/disable_positive_acks_sample_min_separation"},
        {"receiver_pool", DDS_XML_PARTICIPANT_QOS, "initial_receive_threads"},
        {"receiver_pool", DDS_XML_PARTICIPANT_QOS, "max_receive_threads"},
        {"receiver_pool", DDS_XML_PARTICIPANT_QOS, "is_timestamp_enabled"},
        {"database", DDS_XML_PARTICIPANT_QOS, "table_allocation_block_size"},
        {"exclusive_area", DDS_XML_PUBLISHER_QOS, "level"},
        {"discovery_config", DDS_XML_PARTICIPANT_QOS, "*/disable_positive_acks_sample_min_separation"},
        {"discovery_config", DDS_XML_PARTICIPANT_QOS, "participant_state_writer/"},
        {"discovery_config", DDS_XML_PARTICIPANT_QOS, "participant_proxy_reader/"},
};

// Tries the suffix, prefix and exact forms of a rule in turn. An entry for another policy or kind
// is passed over before its path is looked at.
bool isUnwritten(const char *policy, DDS_XMLQosKind kind, const char *path)
{
    for (const Unwritten &entry : UNWRITTEN) {
        if (std::strcmp(entry.policy, policy) != 0 || entry.kind != kind) {
            continue;
        }
        // "*/x" names x under any element, "x/" everything under x.
        const std::string rule = entry.path;
        const std::string text = path;
        if (rule.rfind("*/", 0) == 0 && text.size() >= rule.size() - 1 &&
            text.compare(text.size() - (rule.size() - 1), rule.size() - 1, rule.substr(1)) == 0) {
            return true;
        }
        // The trailing slash takes part in the comparison, so the rule "participant_state_writer/"
        // covers the members below that element but not a longer sibling name or the bare element
        // path.
        if (!rule.empty() && rule.back() == '/' && text.rfind(rule, 0) == 0) {
            return true;
        }
        if (rule == text) {
            return true;
        }
    }
    return false;
}

// Gives every member a value other than its default, distinct from member to member.
void changeEveryMember(unsigned char *policy, const Field *fields, std::size_t count, const char *tag,
                       DDS_XMLQosKind kind)
{
    for (std::size_t i = 0; i < count; ++i) {
        const Field &field = fields[i];
        // A member the document cannot carry keeps its default. The parsed element starts from the
        // same default, so both sides still agree on it.
        if (isUnwritten(tag, kind, field.path)) {
            continue;
        }
        void *at = policy + field.offset;
        // The index in the current table makes the values distinct. It starts again at 0 in a
        // nested table, so both records of a list receive the same values.
        const auto n = static_cast<DDS_Long>(i);
        switch (field.type) {
        // With two possible values, flipping is the one way to leave the default; booleans
        // therefore cannot be told apart from each other.
        case FieldType::Bool:
            *static_cast<DDS_Boolean *>(at) = *static_cast<DDS_Boolean *>(at) ? 0 : 1;
            break;
        // The member at index 5 becomes 105. Unsigned members start from 200 instead, so the same
        // index there gives 205.
        case FieldType::Long: {
            const DDS_Long value = 100 + n;
            std::memcpy(at, &value, sizeof(value));
            break;
        }
        case FieldType::ULong: {
            const DDS_UnsignedLong value = 200u + static_cast<DDS_UnsignedLong>(n);
            std::memcpy(at, &value, sizeof(value));
            break;
        }
        case FieldType::Enum: {
            // Looks up the current value in the table of words and takes the next one, wrapping at
            // the end: with three words, index 2 leads to (2 + 1) % 3 = 0. The table must not be
            // empty, and the neighbouring word must have another value for the member to change.
            const auto *words = static_cast<const ddsxml::EnumWord *>(field.table);
            DDS_Long current = 0;
            std::memcpy(&current, at, sizeof(current));
            int index = 0;
            while (index < field.count && words[index].value != current) {
                ++index;
            }
            std::memcpy(at, &words[(index + 1) % field.count].value, sizeof(DDS_Long));
            break;
        }
        case FieldType::Duration:
            // A duration with an empty path is left as it is. The others get seconds and
            // nanoseconds that differ, so a swap of the two shows: index 2 gives 12 s and 1002 ns.
            if (field.path[0] != '\0') {
                *static_cast<DDS_Duration_t *>(at) = DDS_Duration_t{10 + n, 1000u + static_cast<DDS_UnsignedLong>(n)};
            }
            break;
        case FieldType::String: {
            const std::string text = "text_" + std::to_string(i);
            ddsxml::replaceString(static_cast<char **>(at), text.c_str());
            break;
        }
        case FieldType::StringSeq: {
            auto *seq = static_cast<DDS_StringSeq *>(at);
            // The elements below are appended, so defaults already in the sequence have to go
            // first; otherwise the result would hold more than the two new strings.
            DDS_StringSeq_set_maximum(seq, 0);
            DDS_StringSeq_addElement(seq, ("first_" + std::to_string(i)).c_str());
            DDS_StringSeq_addElement(seq, ("second_" + std::to_string(i)).c_str());
            break;
        }
        case FieldType::LongSeq: {
            auto *seq = static_cast<DDS_LongSeq *>(at);
            // Gives the sequence its length of two before the elements are reached by reference;
            // indexes 0 and 1 are valid only from then on.
            DDS_LongSeq_ensure_length(seq, 2, 2);
            *DDS_LongSeq_get_reference(seq, 0) = 1;
            *DDS_LongSeq_get_reference(seq, 1) = 3;
            break;
        }
        case FieldType::ThreadMask: {
            // Two flags at once, so the writer has to put out a combination and the reader has to
            // join it again into one mask.
            const DDS_UnsignedLong mask = DDS_THREAD_SETTINGS_FLOATING_POINT | DDS_THREAD_SETTINGS_STDIO;
            std::memcpy(at, &mask, sizeof(mask));
            break;
        }
        case FieldType::Guid: {
            auto *bytes = static_cast<unsigned char *>(at);
            // The bytes run from 1 to 16 without repeats, so a lost, doubled or exchanged byte
            // changes the comparison.
            for (int b = 0; b < 16; ++b) {
                bytes[b] = static_cast<unsigned char>(b + 1);
            }
            break;
        }
        // Both halves are nonzero and different, which shows a reader that drops the high part or
        // exchanges high and low.
        case FieldType::SequenceNumber:
            *static_cast<DDS_SequenceNumber_t *>(at) = DDS_SequenceNumber_t{3, 7u};
            break;
        case FieldType::ShortSeq: {
            // The larger id comes first, so a reader that sorted the list instead of keeping its
            // order would be noticed.
            auto *seq = static_cast<DDS_DataRepresentationIdSeq *>(at);
            DDS_DataRepresentationIdSeq_ensure_length(seq, 2, 2);
            *DDS_DataRepresentationIdSeq_get_reference(seq, 0) = 2;
            *DDS_DataRepresentationIdSeq_get_reference(seq, 1) = 0;
            break;
        }
        case FieldType::UShortSeq: {
            auto *seq = static_cast<DDS_EncapsulationIdSeq *>(at);
            DDS_EncapsulationIdSeq_ensure_length(seq, 2, 2);
            *DDS_EncapsulationIdSeq_get_reference(seq, 0) = 1;
            *DDS_EncapsulationIdSeq_get_reference(seq, 1) = 129;
            break;
        }
        case FieldType::RecordList: {
            // Two records, each with every member changed.
            const auto *list = static_cast<const ddsxml::RecordList *>(field.table);
            // Empties the list first, so that default records do not add to the two made below.
            list->empty(at);
            for (int record = 0; record < 2; ++record) {
                list->grow(at);
                // The record is fetched anew after each grow, because growing a list may move its
                // records. The fields are the record's own, while tag and kind stay those of the
                // policy so that isUnwritten still finds its entries.
                changeEveryMember(static_cast<unsigned char *>(list->last(at)), list->fields, list->count, tag, kind);
            }
            break;
        }
        case FieldType::Mask: {
            // The table needs at least four entries, since the words at indexes 1 and 3 are
            // joined. Using two of them tests a mask written as a combination.
            const auto *entries = static_cast<const DDS_XMLHelperMaskEntry *>(field.table);
            // The builtin channels take only their own words: none differs from the default.
            const DDS_UnsignedLong mask = std::strcmp(field.path, "enabled_builtin_channels") == 0
                                                  ? 0u
                                                  : entries[1].value | entries[3].value;
            std::memcpy(at, &mask, sizeof(mask));
            break;
        }
        }
    }
}

// The paths of the plain members (not strings or lists) whose values differ, to name what failed.
std::string differingMembers(const unsigned char *left, const unsigned char *right, const Field *fields,
                             std::size_t count)
{
    // Serves only the failure message; the verdict comes from DDS_XMLQosPayload_equals. Each name
    // is preceded by a space so the result can follow other text directly, and an empty result
    // means that no compared member differs.
    std::string names;
    for (std::size_t i = 0; i < count; ++i) {
        const Field &field = fields[i];
        // Four bytes fit the long, unsigned long, enumeration and mask members; the branches below
        // set the width of the types that are larger or smaller.
        std::size_t width = 4;
        if (field.type == FieldType::Bool) {
            width = 1;
        } else if (field.type == FieldType::Duration) {
            width = sizeof(DDS_Duration_t);
        } else if (field.type == FieldType::Guid) {
            width = 16;
        } else if (field.type == FieldType::SequenceNumber) {
            width = 8;
        } else if (field.type == FieldType::String || field.type == FieldType::StringSeq ||
                   field.type == FieldType::LongSeq) {
            // These members hold pointers, and comparing their bytes would report equal texts
            // stored at different addresses as different.
            continue;
        }
        if (std::memcmp(left + field.offset, right + field.offset, width) != 0) {
            names += std::string(" ") + field.path;
        }
    }
    return names;
}

// The policies read without a field table: byte sequences and name/value lists.
bool changeListPolicy(const char *tag, DDS_XMLQosPayload *payload)
{
    // Holds both ends of the octet range. The 0 also shows code that treats the bytes as a C
    // string and stops there.
    const DDS_Octet bytes[] = {1, 2, 255, 0};
    if (std::strcmp(tag, "user_data") == 0) {
        return DDS_OctetSeq_from_array(&payload->user_data.value, bytes, 4);
    }
    if (std::strcmp(tag, "topic_data") == 0) {
        return DDS_OctetSeq_from_array(&payload->topic_data.value, bytes, 4);
    }
    if (std::strcmp(tag, "group_data") == 0) {
        // Takes three of the four bytes, so the group data ends with 255 and not with 0.
        return DDS_OctetSeq_from_array(&payload->group_data.value, bytes, 3);
    }
    if (std::strcmp(tag, "property") == 0) {
        // One property propagates and the other does not, and the second value contains a blank
        // that must survive. The result is true only if both were added.
        return DDS_PropertyQosPolicyHelper_add_property(&payload->property, "dds.a", "1", DDS_BOOLEAN_TRUE) ==
                       DDS_RETCODE_OK &&
               DDS_PropertyQosPolicyHelper_add_property(&payload->property, "b", "two words", DDS_BOOLEAN_FALSE) ==
                       DDS_RETCODE_OK;
    }
    if (std::strcmp(tag, "data_tags") == 0) {
        // The second tag has an empty value, which must come back as a tag with no text and not
        // vanish.
        return DDS_DataTagQosPolicyHelper_add_tag(&payload->data_tags, "site", "north") == DDS_RETCODE_OK &&
               DDS_DataTagQosPolicyHelper_add_tag(&payload->data_tags, "x", "") == DDS_RETCODE_OK;
    }
    // An unknown tag ends the test through the caller's ASSERT_TRUE, so a policy without a field
    // table has to be given a branch here before its changed values can be tested.
    return false;
}

// Each round trip replaces the document tree in root_. The payload returned points into that tree,
// so it is valid only until the next roundTrip and must not be finalized by the caller.
class XmlQosPolicyTest : public testsupport::XmlParserFixture {
protected:
    // The policy of `row` in `payload`, saved inside a QoS element of `kind`, parsed back.
    const DDS_XMLQosPayload *roundTrip(const PolicyRow &row, DDS_XMLQosKind kind, const DDS_XMLQosPayload &payload,
                                       std::string *document)
    {
        // 65536 bytes, all zero: the buffer is later appended as a C string, so a policy that
        // writes nothing gives an empty text and not stray characters.
        std::vector<char> buffer(1 << 16, '\0');
        VOXXMLSaveContext context{};
        VOXXMLSaveContext_initialize(&context, buffer.data(), static_cast<uint32_t>(buffer.size()));
        // Four elements enclose the policy in the document built below: dds, qos_library,
        // qos_profile and the entity QoS element.
        context.depth = 4;
        row.save(&payload, nullptr, &context);
        // A save error is recorded without stopping, so the caller can still print the document
        // that resulted.
        EXPECT_EQ(context.error, 0) << row.tag;
        VOXXMLSaveContext_finalize(&context);
        const char *tag = DDS_XML_QOS_KIND_NAMES[kind];
        *document = std::string("<dds>\n<qos_library name=\"L\">\n<qos_profile name=\"P\">\n<") + tag + ">\n" +
                    buffer.data() + "</" + tag + ">\n</qos_profile>\n</qos_library>\n</dds>\n";
        const char *pieces[] = {document->c_str()};
        // The old tree is released before root_ is overwritten, or it would leak. On the first
        // call there is none.
        if (root_ != nullptr) {
            DDS_XMLParser_free_dom(parser_, root_);
        }
        // root_ is assigned even when the parse fails; the null left there keeps the next call
        // from freeing the old tree twice.
        root_ = DDS_XMLParser_parse_from_string(parser_, nullptr, 0, pieces, 1, nullptr);
        if (root_ == nullptr) {
            return nullptr;
        }
        DDS_Boolean failed = DDS_BOOLEAN_FALSE;
        // "L::P" is the library and profile name written into the document above; the two have to
        // change together.
        DDS_XMLQos *element =
                DDS_XMLQosProfile_get_generic_dds_qos_filtered(DDS_XMLObject_lookup(root_, "L::P"), kind, nullptr, &failed);
        return element != nullptr ? &element->qos : nullptr;
    }
};

// For every policy element and a kind that carries it: the defaults and a value other than the
// default in every member read back as written.
TEST_F(XmlQosPolicyTest, EveryPolicyReadsBackWhatItsSaveWriterWrote)
{
    std::size_t rowCount = 0;
    const PolicyRow *rows = ddsxml::policyRows(&rowCount);
    // With an empty or cut-down table the loop would pass without having tested much.
    ASSERT_GT(rowCount, 40u);
    for (std::size_t r = 0; r < rowCount; ++r) {
        const PolicyRow &row = rows[r];
        const DDS_XMLQosKind kind = firstKind(row.kinds);
        std::size_t fieldCount = 0;
        // A null table marks a policy read without fields, which changeListPolicy has to alter
        // instead.
        const Field *fields = ddsxml::policyFields(row.handler, &fieldCount);
        for (const bool changed : {false, true}) {
            // An element starts from its kind's defaults.
            DDS_XMLQosPayload expected;
            DDS_XMLQosPayload_initialize_for_kind(&expected, kind);
            if (changed && fields == nullptr) {
                ASSERT_TRUE(changeListPolicy(row.tag, &expected)) << row.tag;
            } else if (changed) {
                // Field offsets count from the start of the policy, so the policy's own offset in
                // the payload is added first.
                changeEveryMember(reinterpret_cast<unsigned char *>(&expected) + row.offset, fields, fieldCount,
                                  row.tag, kind);
            }
            // Stays false for a policy whose members are all in UNWRITTEN. Such a record equals
            // the defaults even after the change, and the check for a difference below would fail
            // without reason.
            bool anyWritten = fields == nullptr;
            for (std::size_t f = 0; f < fieldCount; ++f) {
                anyWritten = anyWritten || !isUnwritten(row.tag, kind, fields[f].path);
            }
            if (changed && anyWritten) {
                // The changed record must differ from the defaults, or the round trip proves nothing.
                DDS_XMLQosPayload defaults;
                DDS_XMLQosPayload_initialize_for_kind(&defaults, kind);
                EXPECT_FALSE(DDS_XMLQosPayload_equals(&defaults, &expected)) << row.tag;
                DDS_XMLQosPayload_finalize(&defaults);
            }
            std::string document;
            const DDS_XMLQosPayload *read = roundTrip(row, kind, expected, &document);
            // Does not stop the test, so expected is still finalized and the remaining rows still
            // run.
            EXPECT_NE(read, nullptr) << row.tag << (changed ? " changed" : " default") << "\n" << document;
            if (read != nullptr) {
                // Compares the whole payloads and not just the policy, so a handler that also
                // alters a neighbouring policy fails here.
                EXPECT_TRUE(DDS_XMLQosPayload_equals(read, &expected))
                        << row.tag << " in " << DDS_XML_QOS_KIND_NAMES[kind] << (changed ? " changed" : " default")
                        << (fields != nullptr
                                    ? differingMembers(reinterpret_cast<const unsigned char *>(read) + row.offset,
                                                       reinterpret_cast<const unsigned char *>(&expected) + row.offset,
                                                       fields, fieldCount)
                                    : std::string())
                        << "\n" << document;
            }
            DDS_XMLQosPayload_finalize(&expected);
        }
    }
}

}  // namespace

namespace {

// One RTPS id element: the automatic id by its word, any other in hexadecimal, nothing when it
// equals the base.
// Symbolic texts of the publication priorities, the flow controller names and the multi-channel
// filter names, in any letter case and with or without "DDS_"; other names are kept as written.
TEST_F(XmlQosPolicyTest, SymbolicPrioritiesAndNames)
{
    struct Case {
        const char *policy;
        const char *priority;
        const char *name;
        // The automatic priority is stored as -1 and the undefined one as 0; a plain number is
        // kept, so "0x10" gives 16.
        DDS_Long expectedPriority;
        // The flow controller names resolve to their full "DDS_" form, the filter names to a
        // different, shorter text.
        const char *expectedName;
    };
    const Case cases[] = {
            {"publish_mode", "AUTOMATIC", "default_flow_controller_name", -1, "DDS_DEFAULT_FLOW_CONTROLLER_NAME"},
            {"publish_mode", "undefined", "DDS_FIXED_RATE_FLOW_CONTROLLER_NAME", 0, "DDS_FIXED_RATE_FLOW_CONTROLLER_NAME"},
            {"publish_mode", "PRIORITY_AUTOMATIC", "On_Demand_Flow_Controller_Name", -1, "DDS_ON_DEMAND_FLOW_CONTROLLER_NAME"},
            {"publish_mode", "DDS_PUBLICATION_PRIORITY_UNDEFINED", "myController", 0, "myController"},
            {"multi_channel", "automatic", "sql_filter_name", -1, "DDSSQL"},
            {"multi_channel", "PRIORITY_UNDEFINED", "DDS_STRINGMATCH_FILTER_NAME", 0, "DDSSTRINGMATCH"},
            {"multi_channel", "0x10", "priority_filter_name", 16, "DDSPRIFLTR"},
            {"multi_channel", "3", "MyFilter", 3, "MyFilter"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.policy) + " " + c.priority + " " + c.name);
        const bool publishMode = std::strcmp(c.policy, "publish_mode") == 0;
        // The priority sits directly in publish_mode, but in multi_channel it belongs to a
        // channel, so the second body wraps it in one list element and puts the filter name after
        // the list.
        const std::string body =
                publishMode ? std::string("<publish_mode><flow_controller_name>") + c.name +
                                      "</flow_controller_name><priority>" + c.priority + "</priority></publish_mode>"
                            : std::string("<multi_channel><channels><element><priority>") + c.priority +
                                      "</priority></element></channels><filter_name>" + c.name +
                                      "</filter_name></multi_channel>";
        const std::string document = "<dds><qos_library name=\"L\"><qos_profile name=\"P\"><datawriter_qos>" + body +
                                     "</datawriter_qos></qos_profile></qos_library></dds>";
        const char *pieces[] = {document.c_str()};
        if (root_ != nullptr) {
            DDS_XMLParser_free_dom(parser_, root_);
        }
        root_ = DDS_XMLParser_parse_from_string(parser_, nullptr, 0, pieces, 1, nullptr);
        ASSERT_NE(root_, nullptr);
        DDS_Boolean failed = DDS_BOOLEAN_FALSE;
        DDS_XMLQos *element = DDS_XMLQosProfile_get_generic_dds_qos_filtered(DDS_XMLObject_lookup(root_, "L::P"),
                                                                             DDS_XML_DATAWRITER_QOS, nullptr, &failed);
        ASSERT_NE(element, nullptr);
        if (publishMode) {
            EXPECT_EQ(element->qos.publish_mode.priority, c.expectedPriority);
            EXPECT_STREQ(element->qos.publish_mode.flow_controller_name, c.expectedName);
        } else {
            // The count has to be right before the first channel is taken by reference; a missing
            // channel ends the test here.
            ASSERT_EQ(DDS_ChannelSettingsSeq_get_length(&element->qos.multi_channel.channels), 1);
            EXPECT_EQ(DDS_ChannelSettingsSeq_get_reference(&element->qos.multi_channel.channels, 0)->priority,
                      c.expectedPriority);
            EXPECT_STREQ(element->qos.multi_channel.filter_name, c.expectedName);
        }
    }
}

// Writer resource limits: every instance replacement kind in its short form too, in any letter
// case; max_routes_per_reader is accepted with the unsupported-tag warning and changes nothing.
TEST_F(XmlQosPolicyTest, WriterResourceLimitsWordsAndUnsupportedChild)
{
    // Some words begin with others, as "alive" does "alive_then_disposed", so the text has to be
    // matched as a whole.
    const struct {
        const char *text;
        DDS_DataWriterResourceLimitsInstanceReplacementKind expected;
    } cases[] = {
            {"unregistered", DDS_UNREGISTERED_INSTANCE_REPLACEMENT},
            {"ALIVE", DDS_ALIVE_INSTANCE_REPLACEMENT},
            {"Disposed", DDS_DISPOSED_INSTANCE_REPLACEMENT},
            {"alive_then_disposed", DDS_ALIVE_THEN_DISPOSED_INSTANCE_REPLACEMENT},
            {"DISPOSED_THEN_ALIVE", DDS_DISPOSED_THEN_ALIVE_INSTANCE_REPLACEMENT},
            {"alive_or_disposed", DDS_ALIVE_OR_DISPOSED_INSTANCE_REPLACEMENT},
            {"DISPOSED_THEN_ALIVE_INSTANCE_REPLACEMENT", DDS_DISPOSED_THEN_ALIVE_INSTANCE_REPLACEMENT},
            {"DDS_ALIVE_THEN_DISPOSED_INSTANCE_REPLACEMENT", DDS_ALIVE_THEN_DISPOSED_INSTANCE_REPLACEMENT},
    };
    // The element returned lives in root_ and is gone after the next call. A refused document
    // gives null, which one case below expects, so nothing is asserted in here.
    auto parseWriter = [this](const std::string &limits) -> DDS_XMLQos * {
        const std::string document = "<dds><qos_library name=\"L\"><qos_profile name=\"P\"><datawriter_qos>"
                                     "<writer_resource_limits>" + limits +
                                     "</writer_resource_limits></datawriter_qos></qos_profile></qos_library></dds>";
        const char *pieces[] = {document.c_str()};
        if (root_ != nullptr) {
            DDS_XMLParser_free_dom(parser_, root_);
        }
        root_ = DDS_XMLParser_parse_from_string(parser_, nullptr, 0, pieces, 1, nullptr);
        if (root_ == nullptr) {
            return nullptr;
        }
        DDS_Boolean failed = DDS_BOOLEAN_FALSE;
        return DDS_XMLQosProfile_get_generic_dds_qos_filtered(DDS_XMLObject_lookup(root_, "L::P"),
                                                              DDS_XML_DATAWRITER_QOS, nullptr, &failed);
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        DDS_XMLQos *element =
                parseWriter(std::string("<instance_replacement>") + c.text + "</instance_replacement>");
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->qos.writer_resource_limits.instance_replacement, c.expected);
    }
    {
        // The braces end this capture before the next one starts, which keeps the refusal's
        // messages out of the warning check.
        testsupport::LogCapture capture;
        // Starts like a known word but is not one. The refusal has to name the element in the log.
        EXPECT_EQ(parseWriter("<instance_replacement>ALIVE_THEN</instance_replacement>"), nullptr);
        EXPECT_TRUE(capture.contains("instance_replacement")) << capture.joined();
    }
    // Has to be in place before the parse, because the message looked for is a warning issued
    // while the document is read.
    testsupport::LogVerbosity warnings(KOVA_CONFIG_LOG_VERBOSITY_WARNING);
    testsupport::LogCapture capture;
    // The supported sibling comes along to show that the unsupported child does not stop the rest
    // of the policy from being read.
    DDS_XMLQos *element = parseWriter("<max_batches>4</max_batches><max_routes_per_reader>8</max_routes_per_reader>");
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->qos.writer_resource_limits.max_batches, 4);
    EXPECT_TRUE(capture.contains("tag 'max_routes_per_reader' is not supported")) << capture.joined();
}

TEST(WireProtocolSaveRtpsId, AutoWordHexAndBase)
{
    // Gives back the text written for one id. The captures by reference are fine because the inner
    // function runs before save returns.
    const auto save = [](const char *name, DDS_UnsignedLong value, const DDS_UnsignedLong *base) {
        return xmltest::saveAndCount(
                [&](VOXXMLSaveContext *context) { DDS_WireProtocolPolicy_saveRtpsId(name, value, base, context); });
    };
    EXPECT_NE(save("rtps_host_id", DDS_RTPS_AUTO_ID, nullptr).find("<rtps_host_id>RTPS_AUTO_ID</rtps_host_id>"),
              std::string::npos);
    const std::string hex = save("rtps_app_id", 0x1a2bu, nullptr);
    EXPECT_NE(hex.find("<rtps_app_id>"), std::string::npos) << hex;
    // Looks for the digits alone, so neither a prefix nor zero padding is fixed by this test.
    EXPECT_NE(hex.find("1a2b"), std::string::npos) << hex;
    const DDS_UnsignedLong same = 0x1a2bu;
    // The base is compared by value through its pointer: 0x1a2b on both sides leaves nothing to
    // write, while the null base above had the same id written out.
    EXPECT_EQ(save("rtps_app_id", 0x1a2bu, &same), "");
    testsupport::LogCapture capture;
    // Without a name no element can be formed: the writer puts out nothing and reports the missing
    // argument in the log.
    EXPECT_EQ(save(nullptr, 5u, nullptr), "");
    EXPECT_TRUE(capture.contains("name"));
}

}  // namespace
