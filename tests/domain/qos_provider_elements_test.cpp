// The QoS provider's run-time XML elements (added under a parent, removed, saved), its profile
// sources one by one, and the participant-factory QoS of a profile.
#include <string>

#include <gtest/gtest.h>

#include "provider/dds_c_qos_provider_impl.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/provider/dds_c_factory_xml.h"
#include "test_support.h"
#include "xml/dds_c_xml_typecode.h"
#include "xml/xml_save_context.h"

namespace {

// Drives one provider through its element, source and save calls and checks what each leaves in
// the tree. The fixture builds a provider from a single string document holding library L with
// profiles A and Factory, loads it, and hands it to the tests through provider_. Tests then add,
// remove or save elements by qualified name and read the outcome back through profiles() or
// saved(). A derived fixture first makes an array type outside the heap count, for the tests that
// work with types. Providers go before their policies on the way down, and the base class's heap
// check closes the sequence.
class QosProviderElementsTest : public testsupport::HeapCheckedTest {
protected:
    void SetUp() override
    {
        // The base SetUp comes first so that the policy and provider allocated below fall inside
        // the heap count.
        HeapCheckedTest::SetUp();
        DDS_ProfileQosPolicy_initialize(&policy_);
        // With the three outside sources ignored, files or variables on the test machine cannot
        // add libraries, and the exact profile lists the tests expect stay stable.
        policy_.ignore_environment_profile = DDS_BOOLEAN_TRUE;
        policy_.ignore_resource_profile = DDS_BOOLEAN_TRUE;
        policy_.ignore_user_profile = DDS_BOOLEAN_TRUE;
        // The sequence needs length 1 before its element 0 can be referenced and assigned below.
        // DDS_String_dup gives the policy a heap string of its own, to be released with the
        // policy.
        ASSERT_TRUE(DDS_StringSeq_ensure_length(&policy_.string_profile, 1, 1));
        *DDS_StringSeq_get_reference(&policy_.string_profile, 0) = DDS_String_dup(R"(<dds>
<qos_library name="L">
  <qos_profile name="A"/>
  <qos_profile name="Factory">
    <participant_factory_qos><entity_factory><autoenable_created_entities>false</autoenable_created_entities></entity_factory></participant_factory_qos>
  </qos_profile>
</qos_library>
</dds>)");
        provider_ = DDS_QosProvider_new(&policy_);
        ASSERT_NE(provider_, nullptr);
        // Loading here, not in the tests, means that each test starts with L already in the tree
        // and can use it as a parent at once.
        ASSERT_EQ(DDS_QosProvider_load_profilesI(provider_, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    }
    void TearDown() override
    {
        // The reverse of SetUp: the provider goes before the policy it was made from, and the base
        // TearDown comes last, after everything this fixture owns has been released.
        DDS_QosProvider_delete(provider_);
        DDS_ProfileQosPolicy_finalize(&policy_);
        HeapCheckedTest::TearDown();
    }

    // Gives the library's profile names in the order the provider lists them. A failed query gives
    // an empty vector, so a missing library and one without profiles look the same to the caller.
    std::vector<std::string> profiles(const char *library)
    {
        DDS_StringSeq names = DDS_SEQUENCE_INITIALIZER;
        std::vector<std::string> result;
        if (DDS_QosProvider_get_qos_profiles(provider_, &names, library) == DDS_RETCODE_OK) {
            for (DDS_Long i = 0; i < DDS_StringSeq_get_length(&names); ++i) {
                // emplace_back copies the characters into a std::string, so the result stays valid
                // after the sequence is finalized below.
                result.emplace_back(DDS_StringSeq_get(&names, i));
            }
        }
        // Runs on the failure path too, as the sequence is finalized whether or not the query
        // filled it.
        DDS_StringSeq_finalize(&names);
        return result;
    }

    DDS_ProfileQosPolicy policy_;
    DDS_QosProvider *provider_ = nullptr;
};

TEST_F(QosProviderElementsTest, ElementsAreAddedRemovedAndABrokenTextChangesNothing)
{
    const char *name = nullptr;
    // The third argument names the parent by its qualified name and the text is parsed as a child
    // of it; name comes back as the new element's own qualified name, here L::P.
    ASSERT_EQ(DDS_QosProvider_load_xml_element(provider_, &name, "L", "<qos_profile name=\"P\"/>"), DDS_RETCODE_OK);
    EXPECT_STREQ(name, "L::P");
    EXPECT_EQ(profiles("L"), (std::vector<std::string>{"A", "Factory", "P"}));

    // The profile tag is never closed, so parsing fails. The list checked next must still be the
    // three names from before, with no half-built Q among them.
    EXPECT_EQ(DDS_QosProvider_load_xml_element(provider_, &name, "L", "<qos_profile name=\"Q\">"),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(profiles("L"), (std::vector<std::string>{"A", "Factory", "P"}));
    // This text is well formed; the refusal comes from the parent, since no element is called
    // Nowhere.
    EXPECT_EQ(DDS_QosProvider_load_xml_element(provider_, &name, "Nowhere", "<qos_profile name=\"Q\"/>"),
              DDS_RETCODE_BAD_PARAMETER);

    // A new library under the root.
    ASSERT_EQ(DDS_QosProvider_load_xml_element(provider_, &name, "", "<qos_library name=\"M\"><qos_profile name=\"X\"/></qos_library>"),
              DDS_RETCODE_OK);
    EXPECT_STREQ(name, "M");
    EXPECT_EQ(profiles("M"), (std::vector<std::string>{"X"}));

    // Removal takes the same qualified name that the addition returned. A second removal of L::P
    // finds nothing and is refused, while M goes together with its profile X.
    EXPECT_EQ(DDS_QosProvider_unload_xml_element(provider_, "L::P"), DDS_RETCODE_OK);
    EXPECT_EQ(profiles("L"), (std::vector<std::string>{"A", "Factory"}));
    EXPECT_EQ(DDS_QosProvider_unload_xml_element(provider_, "L::P"), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_QosProvider_unload_xml_element(provider_, "M"), DDS_RETCODE_OK);
    // The root can be a parent, through the empty name above, but it cannot itself be unloaded.
    EXPECT_EQ(DDS_QosProvider_unload_xml_elementI(provider_, DDS_QosProvider_get_xml_root(provider_)),
              DDS_RETCODE_BAD_PARAMETER);
}

class QosProviderTypeElementsTest : public QosProviderElementsTest {
protected:
    void SetUp() override
    {
        // The first array type code of the process leaves shared state behind: make it before the
        // heap is counted.
        DDS_ProfileQosPolicy policy;
        // This policy repeats the base fixture's setup because policy_ is not initialized until
        // the base SetUp runs at the end.
        DDS_ProfileQosPolicy_initialize(&policy);
        policy.ignore_environment_profile = DDS_BOOLEAN_TRUE;
        policy.ignore_resource_profile = DDS_BOOLEAN_TRUE;
        policy.ignore_user_profile = DDS_BOOLEAN_TRUE;
        ASSERT_TRUE(DDS_StringSeq_ensure_length(&policy.string_profile, 1, 1));
        *DDS_StringSeq_get_reference(&policy.string_profile, 0) = DDS_String_dup(
                "<dds><types><struct name=\"W\"><member name=\"a\" type=\"int32\" arrayDimensions=\"2\"/></struct></types></dds>");
        // The struct in this document has an int32 member with dimension 2, so loading it makes an
        // array type code. Deleting the provider before the base SetUp keeps its own memory out of
        // the count as well.
        DDS_QosProvider *warm = DDS_QosProvider_new(&policy);
        ASSERT_NE(warm, nullptr);
        EXPECT_EQ(DDS_QosProvider_load_profilesI(warm, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
        DDS_QosProvider_delete(warm);
        DDS_ProfileQosPolicy_finalize(&policy);
        QosProviderElementsTest::SetUp();
    }
};

// Text added under an existing types element has its names resolved as that element's end tag
// would: forward references resolve, and a name that never gets a value fails the addition.
TEST_F(QosProviderTypeElementsTest, TypesAddedUnderTypesHaveTheirNamesResolved)
{
    const char *name = nullptr;
    // Creates the types element that the cases add to, with the string constant S already in it.
    // The first two cases refer to S where an integer is needed.
    ASSERT_EQ(DDS_QosProvider_load_xml_element(provider_, &name, "", "<types><const name=\"S\" type=\"string\" value=\"abc\"/></types>"),
              DDS_RETCODE_OK);
    DDS_XMLObject *types = DDS_XMLObject_get_first_child_with_tag(DDS_QosProvider_get_xml_root(provider_), "types");
    ASSERT_NE(types, nullptr);

    struct Case {
        const char *what;
        const char *text;
        const char *message;  // expected in the log of a refusal; nullptr: accepted
    };
    // The refused cases use the name C more than once; that works because a refusal leaves nothing
    // behind for the next case to collide with.
    const Case CASES[] = {
            {"string constant in an integer constant", "<const name=\"C\" type=\"int32\" value=\"S\"/>",
             "Found constant object 'S' but the value is unresolved"},
            {"string constant as an array dimension",
             "<struct name=\"A\"><member name=\"a\" type=\"int32\" arrayDimensions=\"S\"/></struct>",
             "Found constant object 'S' but the value is unresolved"},
            {"string constant added with its user",
             "<const name=\"S2\" type=\"string\" value=\"x\"/><const name=\"C\" type=\"int32\" value=\"S2\"/>",
             "Found constant object 'S2' but the value is unresolved"},
            {"undefined constant", "<const name=\"C\" type=\"int32\" value=\"NOPE\"/>", "not found"},
            {"dimension from a later constant",
             "<struct name=\"F\"><member name=\"a\" type=\"int32\" arrayDimensions=\"N\"/></struct>"
             "<const name=\"N\" type=\"int32\" value=\"4\"/>",
             nullptr},
    };
    for (const Case &c : CASES) {
        testsupport::LogCapture capture;
        // Taken before the addition so that a refused case can show that no child was left under
        // types. Accepted cases are not compared.
        const int before = types->childCount;
        // The wrapper lets one addition carry several sibling elements, such as the struct F
        // followed by its constant N.
        const std::string text = std::string("<types>") + c.text + "</types>";
        const DDS_ReturnCode_t rc = DDS_QosProvider_load_xml_element(provider_, &name, "types", text.c_str());
        if (c.message != nullptr) {
            EXPECT_EQ(rc, DDS_RETCODE_BAD_PARAMETER) << c.what;
            EXPECT_TRUE(capture.contains(c.message)) << c.what << ":\n" << capture.joined();
            EXPECT_EQ(types->childCount, before) << c.what;
        } else {
            EXPECT_EQ(rc, DDS_RETCODE_OK) << c.what << ":\n" << capture.joined();
        }
    }
    // F is looked up from the types element that was there before the loop, which shows that the
    // wrapped text ended up in it. Its dimension was written as N, defined after F with the value
    // 4, so dimension 0 of the first member must be 4.
    auto *f = reinterpret_cast<DDS_XMLTypeCode *>(VOXXMLObject_lookUp(types, "F"));
    ASSERT_NE(f, nullptr);
    const DDS_TypeCode *member = DDS_TypeCode_member_type(f->type_code, 0, nullptr);
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(DDS_TypeCode_array_dimension(member, 0, nullptr), 4u);

    // The same inside a type library.
    ASSERT_EQ(DDS_QosProvider_load_xml_element(provider_, &name, "",
                                               "<type_library name=\"TL\"><const name=\"T\" type=\"string\" value=\"a\"/></type_library>"),
              DDS_RETCODE_OK);
    testsupport::LogCapture capture;
    // Here the constant is added bare, with the library as its parent, and meets the same refusal
    // as under types.
    EXPECT_EQ(DDS_QosProvider_load_xml_element(provider_, &name, "TL", "<const name=\"C\" type=\"int32\" value=\"T\"/>"),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(capture.contains("Found constant object 'T' but the value is unresolved")) << capture.joined();
}

// What a save of `name` (or of its children) writes, or "<not found>".
std::string saved(DDS_QosProvider *provider, const char *name, bool children)
{
    static char buffer[16384];
    // The buffer is static and keeps the text of the previous call. Ending it at the first
    // character makes a save that succeeds without writing come back as an empty string.
    buffer[0] = '\0';
    VOXXMLSaveContext context = VOX_XML_SAVE_CONTEXT_INITIALIZER;
    // Directs the save into memory, with ssize telling the context how much room there is.
    context.sout = buffer;
    context.ssize = sizeof(buffer);
    const DDS_ReturnCode_t rc = children ? DDS_QosProvider_save_xml_element_children(provider, &context, name)
                                         : DDS_QosProvider_save_xml_element(provider, &context, name);
    VOXXMLSaveContext_finalize(&context);
    // Keeps two outcomes apart: an element that was found but wrote nothing gives an empty string,
    // a failed save gives the marker.
    return rc == DDS_RETCODE_OK ? std::string(buffer) : std::string("<not found>");
}

TEST_F(QosProviderElementsTest, ElementsAndTheirChildrenAreSaved)
{
    EXPECT_NE(saved(provider_, "L::A", false).find("qos_profile name=\"A\""), std::string::npos);
    const std::string children = saved(provider_, "L", true);
    EXPECT_NE(children.find("\"A\""), std::string::npos);
    EXPECT_NE(children.find("\"Factory\""), std::string::npos);
    // Saving the children leaves out the element itself, so L's profiles appear without the
    // library tag around them.
    EXPECT_EQ(children.find("qos_library"), std::string::npos);
    EXPECT_NE(saved(provider_, "", false).find("qos_library"), std::string::npos);
    EXPECT_EQ(saved(provider_, "types", false), "<not found>");
}

// The whole tree is written through each element's own save: builtin libraries and type libraries
// write nothing (found: OK with no text), while the types a type library holds can be saved alone.
TEST_F(QosProviderTypeElementsTest, BuiltinAndTypeLibrariesSaveNothing)
{
    const char *name = nullptr;
    ASSERT_EQ(DDS_QosProvider_load_xml_element(provider_, &name, "",
                                               "<type_library name=\"T\"><enum name=\"E\"><enumerator name=\"A\"/></enum></type_library>"),
              DDS_RETCODE_OK);
    // The empty name saves from the root. L must show up, while the builtin and type libraries,
    // though present in the tree, must leave no trace in the text.
    const std::string tree = saved(provider_, "", false);
    EXPECT_NE(tree.find("<qos_library name=\"L\">"), std::string::npos) << tree;
    EXPECT_EQ(tree.find("Builtin"), std::string::npos) << tree;
    EXPECT_EQ(tree.find("type_library"), std::string::npos) << tree;
    EXPECT_EQ(saved(provider_, "T", false), "");
    EXPECT_EQ(saved(provider_, "BuiltinQosLib", false), "");
    // The enum is reached by its qualified name through T, whose own save has just given no text.
    EXPECT_NE(saved(provider_, "T::E", false).find("<enum name=\"E\">"), std::string::npos);
}

TEST_F(QosProviderElementsTest, ParticipantFactoryQosComesFromAProfile)
{
    DDS_DomainParticipantFactoryQos qos;
    DDS_DomainParticipantFactoryQos_initialize(&qos);
    ASSERT_EQ(DDS_QosProvider_get_participant_factory_qos_from_profile(provider_, &qos, "L", "Factory"),
              DDS_RETCODE_OK);
    EXPECT_FALSE(qos.entity_factory.autoenable_created_entities);
    // A profile without factory QoS gives the defaults.
    ASSERT_EQ(DDS_QosProvider_get_participant_factory_qos_from_profile(provider_, &qos, "L", "A"), DDS_RETCODE_OK);
    // The record still held false from the Factory profile, so true here also shows that the
    // getter overwrites what an earlier call left.
    EXPECT_TRUE(qos.entity_factory.autoenable_created_entities);
    EXPECT_EQ(DDS_QosProvider_get_participant_factory_qos_from_profile(provider_, &qos, "L", "Missing"),
              DDS_RETCODE_ERROR);
    DDS_DomainParticipantFactoryQos_finalize(&qos);
}

TEST_F(QosProviderElementsTest, SourcesLoadOneByOne)
{
    DDS_Long found = 0;
    // For a single URL a missing file is not an error: the call returns OK and reports through
    // found that nothing was loaded. The group and list calls further down do fail when none of
    // their files exists.
    EXPECT_EQ(DDS_QosProvider_load_profiles_from_urlI(provider_, &found, "file:///nonexistent/qos.xml"),
              DDS_RETCODE_OK);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(DDS_QosProvider_load_profiles_from_urlI(
                      provider_, &found, "str://\"<dds><qos_library name=\"S\"><qos_profile name=\"Y\"/></qos_library></dds>\""),
              DDS_RETCODE_OK);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(profiles("S"), (std::vector<std::string>{"Y"}));
    EXPECT_NE(DDS_QosProvider_load_profiles_from_url_groupI(provider_, "[file:///nonexistent/a.xml|file:///nonexistent/b.xml]"),
              DDS_RETCODE_OK);
    EXPECT_NE(DDS_QosProvider_load_profiles_from_url_listI(provider_, "file:///nonexistent/a.xml"), DDS_RETCODE_OK);

    DDS_StringSeq strings = DDS_SEQUENCE_INITIALIZER;
    // Neither string is a document alone: the first opens dds and library T, the second adds
    // profile Z and closes both. They load only when joined in sequence order.
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&strings, 2, 2));
    *DDS_StringSeq_get_reference(&strings, 0) = DDS_String_dup("<dds><qos_library name=\"T\">");
    *DDS_StringSeq_get_reference(&strings, 1) = DDS_String_dup("<qos_profile name=\"Z\"/></qos_library></dds>");
    EXPECT_EQ(DDS_QosProvider_load_profiles_from_string_sequenceI(provider_, &strings), DDS_RETCODE_OK);
    EXPECT_EQ(profiles("T"), (std::vector<std::string>{"Z"}));
    // The sequence still belongs to the test after the load and has to be finalized here.
    DDS_StringSeq_finalize(&strings);
}

}  // namespace
