// Documents whose cost must follow their size: long chains of type references are refused where
// they pass the nesting bound, and many siblings, members or enumerators are read with lookups by
// name instead of scans. The documents are made here at the sizes that used to take minutes and
// gigabytes (their time and memory at ten times these sizes are in bench/README.md, measured
// with bench/xml_scale).
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "test_support.h"
#include "xml_parser_fixture.h"
#include "xml_scale_documents.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/common/dds_c_string_sequences.h"
#include "redevadi/provider/dds_c_qos_provider.h"
#include "redevadi/publication/dds_c_datawriter_qos.h"
#include "xml/dds_c_xml_parser.h"
#include "xml/dds_c_xml_qos_object.h"
#include "xml/dds_c_xml_typecode.h"

namespace {

// Drives the XML parser with generated documents, then checks the tree it returns or the message
// it logs. parser_ and root_ come from the base fixture, and the helpers here turn a string into a
// new tree. A tree kept in a local variable is freed by the test that made it, while one held in
// root_ is freed before root_ takes another. The chain tests look for refusal at the nesting
// bound, and the wide ones for the right last element.
class XmlScaleTest : public testsupport::XmlParserFixture {
protected:
    // Hands the text over as an array of one piece. The null last argument means there is no tree
    // to add to, so each call builds a new one; a refused document gives null.
    DDS_XMLObject *parse(const std::string &text)
    {
        const char *pieces[] = {text.c_str()};
        return DDS_XMLParser_parse_from_string(parser_, nullptr, 0, pieces, 1, nullptr);
    }
    // The generators for types return a bare types element, so the dds root is put around it here.
    DDS_XMLObject *parseTypes(const std::string &types) { return parse("<dds>" + types + "</dds>"); }
};

// 4,000 types, each holding (deriving from, aliasing) the next, in both orders of definition: the
// document is refused at the 65th level instead of copying ever longer chains.
TEST_F(XmlScaleTest, ChainsOfTypesPastTheNestingBoundAreRefusedEarly)
{
    using xmlscale::Chain;
    // Forward kinds name a type not yet defined, backward kinds one already read, so both ways of
    // resolving a reference meet the bound.
    const Chain kinds[] = {Chain::MemberForward, Chain::MemberBackward, Chain::BaseForward,
                           Chain::BaseBackward,  Chain::TypedefForward, Chain::TypedefBackward};
    for (const Chain kind : kinds) {
        testsupport::LogCapture log;
        // The kind is printed as its number in the enum, 0 for MemberForward up to 5 for
        // TypedefBackward.
        EXPECT_EQ(parseTypes(xmlscale::chainDocument(kind, 4000)), nullptr) << static_cast<int>(kind);
        EXPECT_TRUE(log.contains("nests named types more than 64 levels deep")) << static_cast<int>(kind);
    }
    // A long chain of typedefs ending in a cycle of two: refused for the cycle, each typedef walked
    // once (not the whole chain again from each of its links).
    std::string cycle = "<types><typedef name=\"C0\" type=\"nonBasic\" nonBasicTypeName=\"C1\"/>"
                        "<typedef name=\"C1\" type=\"nonBasic\" nonBasicTypeName=\"C0\"/>"
                        "<typedef name=\"T0\" type=\"nonBasic\" nonBasicTypeName=\"C0\"/>\n";
    // T0 is already in the text and aliases C0, so the loop starts at 1. T3999 leads down through
    // T3998 and so on to T0, then into the loop of C0 and C1.
    for (int i = 1; i < 4000; ++i) {
        cycle += "<typedef name=\"T" + std::to_string(i) + "\" type=\"nonBasic\" nonBasicTypeName=\"T" +
                 std::to_string(i - 1) + "\"/>\n";
    }
    {
        testsupport::LogCapture log;
        // The types element was left open while the typedefs were appended, so its end tag is
        // added here.
        EXPECT_EQ(parseTypes(cycle + "</types>"), nullptr);
        EXPECT_TRUE(log.contains("is part of a cycle of typedefs")) << log.joined();
    }
    // At the bound, each kind of chain still gives its type.
    for (const Chain kind : kinds) {
        // 64 is the longest chain accepted: Top adds the last level above it.
        DDS_XMLObject *root = parseTypes(xmlscale::chainDocument(kind, 64));
        ASSERT_NE(root, nullptr) << static_cast<int>(kind);
        DDS_XMLObject *top = DDS_XMLObject_lookup(root, "Top");
        ASSERT_NE(top, nullptr);
        // The innermost type refers to no named type and counts 0, the one above it 1, the head of
        // the chain 63, and Top, which holds the head, 64.
        EXPECT_EQ(reinterpret_cast<DDS_XMLTypeCode *>(top)->nesting_depth, 64);
        // Forward chains are read with placeholders first; none may remain once the document is
        // complete.
        EXPECT_FALSE(DDS_TypeCode_has_unresolved_symbols(
                DDS_XMLTypeCode_get_dds_typecode(reinterpret_cast<DDS_XMLTypeCode *>(top))));
        // This tree is in a local variable, so it is freed in each round.
        DDS_XMLParser_free_dom(parser_, root);
    }
}

TEST_F(XmlScaleTest, WideStructsEnumsAndUnionsAreReadInLinearTime)
{
    // The second size is ten times the first, so a cost growing with the square of the count would
    // show as a hundredfold.
    for (const int count : {10000, 100000}) {
        root_ = parseTypes(xmlscale::wideStructDocument(count));
        ASSERT_NE(root_, nullptr) << count;
        DDS_TypeCode *tc = DDS_XMLTypeCode_get_dds_typecode(
                reinterpret_cast<DDS_XMLTypeCode *>(DDS_XMLObject_lookup(root_, "Wide")));
        ASSERT_NE(tc, nullptr);
        EXPECT_EQ(DDS_TypeCode_member_count(tc, nullptr), static_cast<DDS_UnsignedLong>(count));
        // The last member is checked because its name and id depend on all those before it: with
        // 10000 members it is m9999.
        const std::string last = "m" + std::to_string(count - 1);
        EXPECT_STREQ(DDS_TypeCode_member_name(tc, static_cast<DDS_UnsignedLong>(count - 1), nullptr), last.c_str());
        // Members without an id attribute are numbered from 0, so here the id equals the index.
        EXPECT_EQ(DDS_TypeCode_member_id(tc, static_cast<DDS_UnsignedLong>(count - 1), nullptr), count - 1);
        DDS_XMLParser_free_dom(parser_, root_);
        // Cleared so that root_ does not point at the tree just freed.
        root_ = nullptr;
    }
    root_ = parseTypes(xmlscale::wideEnumDocument(10000));
    ASSERT_NE(root_, nullptr);
    DDS_TypeCode *tc = DDS_XMLTypeCode_get_dds_typecode(
            reinterpret_cast<DDS_XMLTypeCode *>(DDS_XMLObject_lookup(root_, "Wide")));
    ASSERT_NE(tc, nullptr);
    EXPECT_EQ(DDS_TypeCode_member_count(tc, nullptr), 10000u);
    // Enumerators without a value count up from 0, so e9999 has the ordinal 9999.
    EXPECT_EQ(DDS_TypeCode_member_ordinal(tc, 9999, nullptr), 9999);

    DDS_XMLParser_free_dom(parser_, root_);
    root_ = parseTypes(xmlscale::wideUnionDocument(10000));
    ASSERT_NE(root_, nullptr);
    tc = DDS_XMLTypeCode_get_dds_typecode(reinterpret_cast<DDS_XMLTypeCode *>(DDS_XMLObject_lookup(root_, "Wide")));
    ASSERT_NE(tc, nullptr);
    EXPECT_EQ(DDS_TypeCode_member_count(tc, nullptr), 10000u);
    // The arguments are the member's index and the index of the label within that member; case i
    // was written with the label i.
    EXPECT_EQ(DDS_TypeCode_member_label(tc, 9999, 0, nullptr), 9999);

    // The indexes still see a repeated name or id, at either end of a wide type.
    const struct {
        const char *what;
        // Goes between the types tags. In the repeated id case, a has 9, b takes the next one, 10,
        // and c then asks for 10 as well.
        std::string body;
        // A part of the logged message, enough to tell a repeated name from a repeated id or
        // label.
        const char *message;
    } repeated[] = {
            {"repeated member name",
             "<struct name=\"S\"><member name=\"a\" type=\"long\"/><member name=\"b\" type=\"long\"/>"
             "<member name=\"a\" type=\"long\"/></struct>",
             "the name is already used"},
            {"repeated member id",
             "<struct name=\"S\"><member name=\"a\" type=\"long\" id=\"9\"/><member name=\"b\" type=\"long\"/>"
             "<member name=\"c\" type=\"long\" id=\"10\"/></struct>",
             "the id or label is already used"},
            {"repeated union label",
             "<union name=\"U\"><discriminator type=\"long\"/>"
             "<case><caseDiscriminator value=\"1\"/><caseDiscriminator value=\"7\"/><member name=\"a\" type=\"long\"/></case>"
             "<case><caseDiscriminator value=\"2\"/><member name=\"b\" type=\"long\"/></case>"
             "<case><caseDiscriminator value=\"7\"/><member name=\"c\" type=\"long\"/></case></union>",
             "the id or label is already used"},
            {"repeated union member name",
             "<union name=\"U\"><discriminator type=\"long\"/>"
             "<case><caseDiscriminator value=\"1\"/><member name=\"a\" type=\"long\"/></case>"
             "<case><caseDiscriminator value=\"2\"/><member name=\"a\" type=\"long\"/></case></union>",
             "the name is already used"},
            {"repeated enumerator", "<enum name=\"E\"><enumerator name=\"A\"/><enumerator name=\"B\"/><enumerator name=\"A\"/></enum>",
             "name or value already used"},
            {"enumerator after the largest value",
             "<enum name=\"E\"><enumerator name=\"A\" value=\"2147483647\"/><enumerator name=\"B\"/></enum>",
             "follows the largest value and has none"},
    };
    // The enumerator after 2147483647 would need 2147483648, which does not fit a 32-bit signed
    // value, so it is refused instead of wrapping.
    for (const auto &c : repeated) {
        testsupport::LogCapture log;
        EXPECT_EQ(parseTypes("<types>" + c.body + "</types>"), nullptr) << c.what;
        EXPECT_TRUE(log.contains(c.message)) << c.what << ": " << log.joined();
    }
}

TEST_F(XmlScaleTest, ManySiblingsAreFoundByName)
{
    root_ = parse(xmlscale::siblingProfilesDocument(100000));
    ASSERT_NE(root_, nullptr);
    // First, middle and last profile, and one name with a leading scope operator, which is looked
    // up from the root.
    for (const char *name : {"L::P0", "L::P50000", "L::P99999", "::L::P77777"}) {
        DDS_XMLObject *found = DDS_XMLObject_lookup(root_, name);
        ASSERT_NE(found, nullptr) << name;
        // Cuts the expected name after the last colon: both L::P0 and ::L::P77777 leave the bare
        // profile name.
        EXPECT_STREQ(DDS_XMLObject_get_name(found), std::string(name).substr(std::string(name).rfind(':') + 1).c_str());
    }
    // The profiles end at P99999, so this is the first name past them.
    EXPECT_EQ(DDS_XMLObject_lookup(root_, "L::P100000"), nullptr);
    // A repeated name among them is still refused.
    testsupport::LogCapture log;
    const std::string again = "<dds><qos_library name=\"L\"><qos_profile name=\"P99998\"/></qos_library></dds>";
    const char *pieces[] = {again.c_str()};
    // Passing root_ as the last argument adds the text to the existing tree, so library L is
    // opened again and its profile P99998 meets the one already there.
    EXPECT_EQ(DDS_XMLParser_parse_from_string(parser_, nullptr, 0, pieces, 1, root_), nullptr);
    EXPECT_TRUE(log.contains("name 'P99998' already defined in this scope")) << log.joined();
    // The refusal must leave the profiles read earlier in place.
    EXPECT_NE(DDS_XMLObject_lookup(root_, "L::P99999"), nullptr);
}

// The QoS provider loads and reloads the many siblings; a profile chain past the walk's bound fails
// the load instead of giving the defaults.
TEST(XmlScaleProviderTest, ProvidersLoadManyProfilesAndRefuseTooDeepChains)
{
    ::setenv("KOVA_LOAD_BUILTIN_QOS_PROFILES", "0", 1);
    // One document with the expected result of loading it. The depth is compared just for the
    // cases that load, so failing ones carry 0.
    struct Case {
        std::string text;
        const char *profile;
        DDS_ReturnCode_t load;
        DDS_Long depth;
    };
    // P64 reaches P0 in 64 steps and inherits its depth of 7; P65 needs 65 steps and is refused.
    // The siblings set no history, so P99999 shows the default depth of 1.
    const Case cases[] = {
            {xmlscale::siblingProfilesDocument(100000), "P99999", DDS_RETCODE_OK, 1},
            {xmlscale::profileChainDocument(65), "P64", DDS_RETCODE_OK, 7},
            {xmlscale::profileChainDocument(66), "P65", DDS_RETCODE_ERROR, 0},
            {xmlscale::profileChainDocument(4000), "P3999", DDS_RETCODE_ERROR, 0},
    };
    for (const Case &c : cases) {
        DDS_ProfileQosPolicy policy;
        DDS_ProfileQosPolicy_initialize(&policy);
        // The three flags turn off the other profile sources, so that the result depends on
        // string_profile alone.
        policy.ignore_user_profile = DDS_BOOLEAN_TRUE;
        policy.ignore_environment_profile = DDS_BOOLEAN_TRUE;
        policy.ignore_resource_profile = DDS_BOOLEAN_TRUE;
        // Length and maximum are both set to 1 before the element is written, since the reference
        // below needs an existing slot.
        ASSERT_TRUE(DDS_StringSeq_ensure_length(&policy.string_profile, 1, 1));
        *DDS_StringSeq_get_reference(&policy.string_profile, 0) = DDS_String_dup(c.text.c_str());
        DDS_QosProvider *provider = DDS_QosProvider_new(&policy);
        ASSERT_NE(provider, nullptr);
        // Starts after the provider is made, so it captures what the loads and lookups log.
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_QosProvider_load_profilesI(provider, DDS_BOOLEAN_FALSE), c.load) << c.profile;
        if (c.load == DDS_RETCODE_OK) {
            DDS_DataWriterQos qos;
            DDS_DataWriterQos_initialize(&qos);
            EXPECT_EQ(DDS_QosProvider_get_datawriter_qos_from_profile(provider, &qos, "L", c.profile, nullptr),
                      DDS_RETCODE_OK);
            EXPECT_EQ(qos.history.depth, c.depth) << c.profile;
            DDS_DataWriterQos_finalize(&qos);
            // The second call passes true to load again over what is already there; it must not
            // trip over the profiles of the first load.
            EXPECT_EQ(DDS_QosProvider_load_profilesI(provider, DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
        } else {
            EXPECT_TRUE(log.contains("Inheritance chain too deep")) << log.joined();
        }
        // The provider goes before the policy it was made from.
        DDS_QosProvider_delete(provider);
        DDS_ProfileQosPolicy_finalize(&policy);
    }
}

}  // namespace
