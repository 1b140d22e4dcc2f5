// XML object model, tag-class registry, root element, configuration variables and saving.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "osapi/osapi_heap.h"
#include "test_support.h"
#include "xml_parser_fixture.h"
#include "xml/dds_c_xml_parser.h"
#include "xml/xml_save_context.h"

namespace {

// Checks the XML object model on two levels. The rule tests build classes, objects and nodes by
// hand and need no parser, while the XmlObjectTest tests read whole documents through parse(),
// using the parser_ and root_ of the base fixture. Results are read back by qualified name lookup,
// by the records' own fields or from the saved text. Where a refusal must name its cause, a log
// capture is opened ahead of the call and searched afterwards.
class XmlObjectTest : public testsupport::XmlParserFixture {
protected:
    // Hands the text over as a single piece with no grammar pieces. A null root starts a new tree,
    // an existing one is extended, and null comes back when the text is refused.
    DDS_XMLObject *parse(const std::string &text, DDS_XMLObject *root)
    {
        const char *pieces[] = {text.c_str()};
        return DDS_XMLParser_parse_from_string(parser_, nullptr, 0, pieces, 1, root);
    }
};

TEST(XmlObjectRules, MatchingTagsAndBaseTags)
{
    // Letter case is ignored and a short tag equals its long form. This pair needs both rules at
    // once: WRITER_QOS against datawriter_qos.
    EXPECT_TRUE(DDS_XMLObject_is_matching_tag("WRITER_QOS", "datawriter_qos"));
    EXPECT_TRUE(DDS_XMLObject_is_matching_tag("participant_qos", "domain_participant_qos"));
    EXPECT_TRUE(DDS_XMLObject_is_matching_tag("Reader_Qos", "READER_QOS"));
    EXPECT_FALSE(DDS_XMLObject_is_matching_tag("topic_qos", "publisher_qos"));
    EXPECT_FALSE(DDS_XMLObject_is_matching_tag(nullptr, "topic_qos"));

    VOXXMLExtensionClass *cls[3] = {};
    // The tags are chosen for the base tag check: domain_participant fails it, while
    // Participant_Factory_QOS passes despite its mixed case.
    const char *tags[] = {"domain_participant", "Participant_Factory_QOS", "qos_profile"};
    for (int i = 0; i < 3; ++i) {
        cls[i] = DDS_XMLExtensionClass_new(tags[i], nullptr, 0, 0, DDS_XMLPlainElement_on_start_tag,
                                           DDS_XMLPlainElement_on_end_tag, DDS_XMLPlainElement_new,
                                           DDS_XMLPlainElement_delete, nullptr);
        ASSERT_NE(cls[i], nullptr);
    }
    // The records start zeroed, because initialize looks at what a record already holds before it
    // fills it in.
    DDS_XMLObject objects[3] = {};
    ASSERT_TRUE(DDS_XMLObject_initialize(&objects[0], cls[0], nullptr, "p", nullptr));
    ASSERT_TRUE(DDS_XMLObject_initialize(&objects[1], cls[1], nullptr, nullptr, nullptr));
    ASSERT_TRUE(DDS_XMLObject_initialize(&objects[2], cls[2], nullptr,
                                         "_vox_dds_artificially_created_0x1_1", nullptr));
    EXPECT_FALSE(DDS_XMLObject_check_valid_base_tag(&objects[0]));
    EXPECT_TRUE(DDS_XMLObject_check_valid_base_tag(&objects[1]));
    // What counts is the reserved beginning of the name. A plain name such as p does not qualify,
    // and neither does an object without a name.
    EXPECT_TRUE(DDS_XMLObject_isArtificiallyCreated(&objects[2]));
    EXPECT_FALSE(DDS_XMLObject_isArtificiallyCreated(&objects[0]));
    EXPECT_FALSE(DDS_XMLObject_isArtificiallyCreated(&objects[1]));
    // Initializing again keeps the record as it is.
    EXPECT_TRUE(DDS_XMLObject_initialize(&objects[0], cls[1], nullptr, "other", nullptr));
    // The repeated call reported success, yet neither the new class nor the name "other" took
    // hold.
    EXPECT_STREQ(DDS_XMLObject_get_name(&objects[0]), "p");
    for (int i = 0; i < 3; ++i) {
        // Each object was set up from cls[i], so it is finalized while that class still exists.
        DDS_XMLObject_finalize(&objects[i]);
        DDS_XMLExtensionClass_delete(cls[i]);
    }
}

TEST(XmlObjectRules, BadParametersAreNamed)
{
    testsupport::LogCapture capture;
    EXPECT_EQ(DDS_XMLObject_get_first_child(nullptr), nullptr);
    EXPECT_EQ(DDS_XMLObject_get_child_count(nullptr), 0);
    // Both calls above refuse a null object under the same parameter name, one answering null and
    // the other a count of zero.
    EXPECT_TRUE(capture.contains("Bad parameter: self"));
    // A zeroed object is enough as self, since each call below is refused for its other argument.
    DDS_XMLObject dummy = {};
    EXPECT_EQ(DDS_XMLObject_lookup(&dummy, nullptr), nullptr);
    EXPECT_TRUE(capture.contains("Bad parameter: name"));
    EXPECT_EQ(DDS_XMLObject_lookup_child(&dummy, nullptr), nullptr);
    EXPECT_TRUE(capture.contains("Bad parameter: child_name"));
    EXPECT_EQ(DDS_XMLObject_get_first_child_with_tag(&dummy, nullptr), nullptr);
    EXPECT_TRUE(capture.contains("Bad parameter: child_tag_ame"));
    EXPECT_EQ(DDS_XMLObject_get_next_sibling_with_tag(&dummy, nullptr), nullptr);
    EXPECT_TRUE(capture.contains("Bad parameter: sibling_tag_name"));
    EXPECT_FALSE(DDS_XMLObject_initialize(&dummy, nullptr, nullptr, "x", nullptr));
    EXPECT_TRUE(capture.contains("Bad parameter: extension_class"));
    // Class arguments are checked in order; the first missing one is named.
    capture.clear();
    EXPECT_EQ(DDS_XMLExtensionClass_new("t", nullptr, 0, 0, DDS_XMLPlainElement_on_start_tag, nullptr, nullptr,
                                        nullptr, nullptr), nullptr);
    EXPECT_TRUE(capture.contains("Bad parameter: on_end_tag_fcn"));
    // The function named here is null as well, so its absence shows that checking stops at the
    // first missing argument.
    EXPECT_FALSE(capture.contains("new_object_fcn"));
    VOXXMLExtensionClass cls = {};
    // Only the delete function is at fault. The null argument after it is optional: the classes in
    // the first test were created with it null too.
    EXPECT_FALSE(DDS_XMLExtensionClass_initialize(&cls, "t", nullptr, 0, 0, DDS_XMLPlainElement_on_start_tag,
                                                  DDS_XMLPlainElement_on_end_tag, DDS_XMLPlainElement_new,
                                                  nullptr, nullptr));
    EXPECT_TRUE(capture.contains("Bad parameter: delete_object_fcn"));
}

TEST(XmlObjectRules, NodeListCleanup)
{
    DDS_XMLObjectNodeList list = {};
    // All three nodes refer to this one stack object, so the cleanup must release the nodes and
    // leave the element alone.
    DDS_XMLObject element = {};
    for (int i = 0; i < 3; ++i) {
        DDS_XMLObjectNode *node = DDS_XMLObjectNode_new(&element);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->flag, 1);
        EXPECT_EQ(node->obj, &element);
        DDS_XMLObjectNode_append(&list, node);
    }
    EXPECT_EQ(list.count, 3);
    DDS_XMLObjectNode_cleanup_list(&list);
    EXPECT_EQ(list.count, 0);
    // Both ends are reset along with the count, so no pointer to a released node stays in the
    // list.
    EXPECT_EQ(list.first, nullptr);
    EXPECT_EQ(list.last, nullptr);
}

TEST_F(XmlObjectTest, BuiltinClassesAreRegisteredInTableOrder)
{
    int typeSlots = 0;
    // The table ends with a null entry, which is what bounds this walk.
    while (parser_->type_classes[typeSlots] != nullptr) {
        ++typeSlots;
    }
    EXPECT_EQ(typeSlots, 11);
    EXPECT_STREQ(parser_->type_classes[0]->tagName, "types");
    EXPECT_STREQ(parser_->type_classes[10]->tagName, "include");
    DDS_XMLExtensionClass *dds = DDS_XMLParser_find_extension_class(parser_, "dds");
    ASSERT_NE(dds, nullptr);
    EXPECT_EQ(dds->topLevel, 1);
    EXPECT_NE(dds->save, nullptr);
    // The user data differs by class: this one gets the parser itself, the type classes a context
    // embedded in it. Both pointers are good only as long as the parser lives.
    EXPECT_EQ(DDS_XMLParser_find_extension_class(parser_, "configuration_variables")->userData, parser_);
    EXPECT_EQ(DDS_XMLParser_find_extension_class(parser_, "struct")->userData, &parser_->type_parse_context);
    EXPECT_EQ(DDS_XMLParser_find_extension_class(parser_, "qos_library")->reopenable, 1);
    EXPECT_EQ(DDS_XMLParser_find_extension_class(parser_, "domain_participant")->reopenable, 0);

    // A failed creation leaves no builtin tag registered.
    DDS_XMLParser_unregister_builtin_extensions(parser_);
    EXPECT_EQ(DDS_XMLParser_find_extension_class(parser_, "dds"), nullptr);
    testsupport::LogCapture capture;
    // The failure is placed to hit the creation of the application class, so the classes
    // registered before it have to be taken out again. A class added earlier in the table, or a
    // changed number of allocations per class, moves the failure elsewhere.
    VOXOsapiHeap_injectFailures(19 * 2, 1);
    EXPECT_FALSE(DDS_XMLParser_register_builtin_extensions(parser_));
    VOXOsapiHeap_injectFailures(0, 0);
    EXPECT_TRUE(capture.contains("XML class extension Application"));
    const char *tags[] = {"dds", "qos_library", "participant_library", "application", "types", "include"};
    for (const char *tag : tags) {
        EXPECT_EQ(DDS_XMLParser_find_extension_class(parser_, tag), nullptr) << tag;
    }
    // Registration succeeds on the same parser after the rollback, which shows that no
    // half-registered tag is in the way.
    EXPECT_TRUE(DDS_XMLParser_register_builtin_extensions(parser_));
    EXPECT_NE(DDS_XMLParser_find_extension_class(parser_, "include"), nullptr);
}

TEST_F(XmlObjectTest, ConfigurationVariables)
{
    // Variables stand ahead of their uses. LIB turns the first library name into MyLib, EMPTY has
    // no value and so x$(EMPTY)y becomes xy, and AFTER follows a nameless element whose value must
    // not leak into it.
    root_ = parse("<dds>\n"
                  "<configuration_variables>\n"
                  "  <element><value>ignored</value></element>\n"
                  "  <element><name>LIB</name><value>MyLib</value></element>\n"
                  "  <element><name>EMPTY</name></element>\n"
                  "  <element><value>stale</value></element>\n"
                  "  <element><name>AFTER</name></element>\n"
                  "</configuration_variables>\n"
                  "<qos_library name=\"$(LIB)\"/>\n"
                  "<qos_library name=\"x$(EMPTY)y\"/>\n"
                  "<qos_library name=\"a$(AFTER)b\"/>\n"
                  "</dds>",
                  nullptr);
    ASSERT_NE(root_, nullptr);
    EXPECT_NE(DDS_XMLObject_lookup(root_, "MyLib"), nullptr);
    EXPECT_NE(DDS_XMLObject_lookup(root_, "xy"), nullptr);
    // The value of an element without a name is not carried into the next element.
    EXPECT_NE(DDS_XMLObject_lookup(root_, "ab"), nullptr);
    EXPECT_EQ(DDS_XMLObject_lookup(root_, "astaleb"), nullptr);

    testsupport::LogCapture capture;
    EXPECT_EQ(parse("<dds>\n<configuration_variables>\n<element><name></name></element>"
                    "</configuration_variables></dds>", root_), nullptr);
    EXPECT_TRUE(capture.contains("3 name cannot be empty"));
}

TEST_F(XmlObjectTest, SaveHonoursExclusionAndClassesWithoutSave)
{
    {
        testsupport::LogCapture capture;
        root_ = parse("<dds><qos_library name=\"L\"/><types><include file=\"a.xml\"/></types></dds>", nullptr);
        ASSERT_EQ(root_, nullptr);  // a.xml does not exist
    }
    root_ = parse("<dds><qos_library name=\"L\"/><domain_library name=\"D\"/></dds>", nullptr);
    ASSERT_NE(root_, nullptr);
    char buffer[512];
    VOXXMLSaveContext context = VOX_XML_SAVE_CONTEXT_INITIALIZER;
    ASSERT_TRUE(VOXXMLSaveContext_initialize(&context, buffer, sizeof(buffer)));
    // The text is read from the buffer only after the context has been finalized.
    DDS_XMLObject_save(root_, &context);
    VOXXMLSaveContext_finalize(&context);
    const std::string saved = buffer;
    EXPECT_NE(saved.find("<dds"), std::string::npos);
    EXPECT_NE(saved.find("</dds>"), std::string::npos);
    EXPECT_NE(saved.find("<qos_library name=\"L\">"), std::string::npos);
    EXPECT_EQ(saved.find("domain_library"), std::string::npos);  // its class has no save yet

    // Excluding the root drops its whole subtree. The same buffer is used again, so an empty
    // string also shows that the earlier output is gone.
    root_->saveExcluded = 1;
    ASSERT_TRUE(VOXXMLSaveContext_initialize(&context, buffer, sizeof(buffer)));
    DDS_XMLObject_save(root_, &context);
    VOXXMLSaveContext_finalize(&context);
    EXPECT_STREQ(buffer, "");
}

TEST_F(XmlObjectTest, IgnoreDefaultQosAttributeClearsRootDefaults)
{
    DDS_XMLParser *ignoring = DDS_XMLParser_new_w_params(1);
    ASSERT_NE(ignoring, nullptr);
    const char *doc[] = {"<dds><qos_library name=\"L\"/></dds>"};
    DDS_XMLObject *root = DDS_XMLParser_parse_from_string(ignoring, nullptr, 0, doc, 1, nullptr);
    ASSERT_NE(root, nullptr);
    auto *dds = reinterpret_cast<DDS_XMLDds *>(root);
    dds->default_qos_profile = DDS_XMLObject_get_first_child(root);
    dds->default_participant_factory_profile = DDS_XMLObject_get_first_child(root);
    const char *more[] = {"<dds><qos_library name=\"M\"/></dds>"};
    // Extending the tree returns the same root, and it is this second parse that clears both
    // defaults.
    ASSERT_EQ(DDS_XMLParser_parse_from_string(ignoring, nullptr, 0, more, 1, root), root);
    EXPECT_EQ(DDS_XMLDds_get_default_qos_profile(dds), nullptr);
    EXPECT_EQ(DDS_XMLDds_get_default_participant_factory_profile(dds), nullptr);
    // This tree is not held in root_, so the test frees it itself, with the parser that built it
    // and before that parser is deleted.
    DDS_XMLParser_free_dom(ignoring, root);
    DDS_XMLParser_delete(ignoring);
}

}  // namespace
