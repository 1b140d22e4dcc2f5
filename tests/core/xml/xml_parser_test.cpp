// The XML engine: tree building, callback routing, grammar checks, limits and rollback.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "osapi/osapi_heap.h"
#include "test_support.h"
#include "xml/xml_parser.h"

namespace {

// These tests run small documents through the XML engine with element classes whose callbacks
// append a line of text to one shared event list, so a test can compare the exact order of
// creation, start and end calls. The fixture registers the classes with a single parser, parse()
// feeds it a document together with this grammar, and the resulting roots are kept until TearDown
// frees them ahead of their classes. Failing documents are judged by a null result, the parser's
// last error kind and the captured log text.
const char *const GRAMMAR =
        "<!-- test grammar -->\n"
        "<!ELEMENT dds (lib | types)*>\n"
        "<!ATTLIST dds version CDATA \"9.9.9\" xmlns CDATA #IMPLIED>\n"
        "<!ELEMENT lib (profile)*>\n"
        "<!ATTLIST lib name CDATA #REQUIRED>\n"
        "<!ELEMENT profile (qos | base_name)*>\n"
        "<!ATTLIST profile name CDATA #REQUIRED base_name CDATA #IMPLIED\n"
        "          kind (alpha|beta) \"alpha\" tok NMTOKEN #IMPLIED>\n"
        "<!ELEMENT qos (history | note)*>\n"
        "<!ATTLIST qos name CDATA #IMPLIED base_name CDATA #IMPLIED>\n"
        "<!ELEMENT history (kind | depth)*>\n"
        "<!ELEMENT kind (#PCDATA)>\n"
        "<!ELEMENT depth (#PCDATA)>\n"
        "<!ELEMENT base_name (element)*>\n"
        "<!ELEMENT element (#PCDATA)>\n"
        "<!ELEMENT types (module)*>\n"
        "<!ATTLIST types name CDATA #IMPLIED>\n"
        "<!ELEMENT module (module | flag)*>\n"
        "<!ATTLIST module name NMTOKEN #REQUIRED>\n"
        "<!ELEMENT flag EMPTY>\n";

// Element of the test classes: records what the engine asks of it.
struct TestElement {
    // Has to stay the first member: the callbacks get a VOXXMLObject pointer and cast it straight
    // to TestElement.
    VOXXMLObject object;
    // Borrowed from the fixture through the class's user data, so testDelete does not free it.
    std::vector<std::string> *events;
    // Copy of the context's byte base format at the moment the element was created. It shows
    // whether a processing instruction ahead of the element had already taken effect.
    int32_t baseFormat;
    // Set by testStart when an inner tag arrives while the element's contentNotProcessed mark is
    // up. The engine's own mark is down again after the parse, so this copy is what a test can
    // still read.
    VOXBoolean notProcessedSeen;
};

// The user data is the address of the fixture's events_, as passed in SetUp, so elements of every
// class registered there write to the same list in call order.
std::vector<std::string> *eventsOf(VOXXMLExtensionClass *cls)
{
    return static_cast<std::vector<std::string> *>(VOXXMLExtensionClass_getUserData(cls));
}

// Creates an element for a tag that has a registered class. There are two deliberate ways to make
// it fail: the name "refuse", and a base_name that cannot be resolved, which makes
// VOXXMLObject_initialize return false. Both set context->error and return null, which the parser
// reports as a callback error.
VOXXMLObject *testNew(VOXXMLExtensionClass *cls, VOXXMLObject *parent, const char **attr,
                      VOXXMLContext *context)
{
    if (VOXXMLHelper_getAttribute(attr, "name") != nullptr &&
        std::strcmp(VOXXMLHelper_getAttribute(attr, "name"), "refuse") == 0) {
        context->error = 1;
        return nullptr;
    }
    TestElement *element = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&element, TestElement)) {
        return nullptr;
    }
    const char *name = VOXXMLHelper_getAttribute(attr, "name");
    if (!VOXXMLObject_initialize(&element->object, cls, parent, name,
                                 VOXXMLHelper_getAttribute(attr, "base_name"))) {
        // Initialization failed, so there is nothing to finalize and only the memory is given
        // back.
        VOXOsapiHeap_freeStructure(element);
        context->error = 1;
        return nullptr;
    }
    element->events = eventsOf(cls);
    element->baseFormat = context->byteBaseFormat;
    std::string event = std::string("new ") + cls->tagName + " " + (name != nullptr ? name : "-") +
                        " line " + std::to_string(VOXXMLContext_getCurrentLineNumber(context));
    // The attribute list already contains defaults from the grammar, so a profile written without
    // kind still records "kind=alpha".
    const char *kind = VOXXMLHelper_getAttribute(attr, "kind");
    if (kind != nullptr) {
        event += std::string(" kind=") + kind;
    }
    // The topic part appears only when the caller passed a topic to the parse, so events of other
    // parses end without it.
    if (context->currentTopicName != nullptr) {
        event += std::string(" topic=") + context->currentTopicName;
    }
    element->events->push_back(event);
    return &element->object;
}

// Finalize must come before the free, because the object lives inside the structure being
// released.
void testDelete(VOXXMLObject *self)
{
    auto *element = reinterpret_cast<TestElement *>(self);
    VOXXMLObject_finalize(self);
    VOXOsapiHeap_freeStructure(element);
}

// Called for tags that have no class of their own, on the innermost element that has one:
// <history> inside <qos> gives "start qos history". An element's own opening tag gives no start
// event, as testNew has already recorded it.
void testStart(VOXXMLObject *self, const char *tag, const char **, VOXXMLContext *)
{
    auto *element = reinterpret_cast<TestElement *>(self);
    if (self->contentNotProcessed) {
        element->notProcessedSeen = 1;
    }
    element->events->push_back(std::string("start ") + self->tagName + " " + tag);
}

// Receives the inner tags without a class and also the element's own closing tag, as in "end qos
// qos ''". The text "FAIL" lets a document trigger a callback error at a chosen depth, after the
// elements around it have been created.
void testEnd(VOXXMLObject *self, const char *tag, const char *text, VOXXMLContext *context)
{
    auto *element = reinterpret_cast<TestElement *>(self);
    element->events->push_back(std::string("end ") + self->tagName + " " + tag + " '" + text + "'");
    if (std::strcmp(text, "FAIL") == 0) {
        context->error = 1;
    }
}

// Holds one parser with six registered classes for each test. Tags such as history, kind, depth,
// note and flag are left unregistered on purpose, so that their events are routed to the enclosing
// element.
class XmlParserTest : public testsupport::HeapCheckedTest {
protected:
    void SetUp() override
    {
        HeapCheckedTest::SetUp();
        ASSERT_TRUE(VOXXMLParser_initialize(&parser_));
        // Only dds and types may be the top element of a document. A reopenable class lets a later
        // document continue an element of the same name instead of adding a second one.
        const struct {
            const char *tag;
            VOXBoolean reopenable;
            VOXBoolean topLevel;
        } rows[] = {{"dds", 0, 1}, {"lib", 1, 0}, {"profile", 0, 0}, {"qos", 0, 0},
                    {"types", 1, 1}, {"module", 1, 0}};
        for (const auto &row : rows) {
            VOXXMLExtensionClass *cls = VOXXMLExtensionClass_new(row.tag, &events_, row.reopenable,
                                                                 row.topLevel, testStart, testEnd,
                                                                 testNew, testDelete, nullptr);
            ASSERT_NE(cls, nullptr);
            ASSERT_TRUE(VOXXMLParser_registerExtensionClass(&parser_, cls));
            // Kept in the order of the rows, so classes_[0] is the dds class; the registry test
            // relies on that.
            classes_.push_back(cls);
        }
    }

    void TearDown() override
    {
        // Trees go first, since their elements still refer to the classes and are destroyed
        // through them.
        for (VOXXMLObject *root : roots_) {
            VOXXMLParser_freeDOM(&parser_, root);
        }
        for (VOXXMLExtensionClass *cls : classes_) {
            // Unregistering hands the class back without deleting it, so the fixture deletes it
            // itself. The tag name is read from the class, which therefore has to be alive until
            // the call returns.
            EXPECT_EQ(VOXXMLParser_unregisterExtensionClass(&parser_, cls->tagName), cls);
            VOXXMLExtensionClass_delete(cls);
        }
        VOXXMLParser_finalize(&parser_);
        HeapCheckedTest::TearDown();
    }

    // Parses one string against the test grammar. Without a parent the result is a new root; with
    // one, a successful parse returns that same parent. Null means the parse failed.
    VOXXMLObject *parse(const std::string &text, VOXXMLObject *parent = nullptr,
                        const char *topic = nullptr)
    {
        const char *dtd[] = {GRAMMAR};
        const char *pieces[] = {text.c_str()};
        VOXXMLObject *root = VOXXMLParser_parseFromString(&parser_, dtd, 1, pieces, 1, parent, topic);
        // With a parent, the returned pointer belongs to a tree whose root is already listed.
        // Adding it again would free it twice in TearDown.
        if (root != nullptr && parent == nullptr) {
            roots_.push_back(root);
        }
        return root;
    }

    VOXXMLParser parser_{};
    std::vector<VOXXMLExtensionClass *> classes_;
    // Roots that TearDown has to free. A test that calls the parser directly must add its root
    // here or free it itself.
    std::vector<VOXXMLObject *> roots_;
    // The classes hold this vector's address as user data. Tests may clear it between parses but
    // must not replace it by another object.
    std::vector<std::string> events_;
};

// Checks the tree and the full event list of one document. The <note> element is allowed inside
// qos but never declared itself, and its undeclared attribute and child are still accepted.
TEST_F(XmlParserTest, BuildsTreeAndRoutesTagsToInnermostElement)
{
    VOXXMLObject *root = parse(
            "<?xml version=\"1.0\"?>\n"
            "<dds>\n"
            "  <lib name=\"L\">\n"
            "    <profile name=\"P\">\n"
            "      <qos name=\"Q\">\n"
            "        <history><kind> KEEP_LAST </kind><depth>5</depth></history>\n"
            "        <note anything=\"goes\"><deep>x</deep></note>\n"
            "      </qos>\n"
            "    </profile>\n"
            "  </lib>\n"
            "</dds>\n", nullptr, "T1");
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(VOXXMLObject_getTagName(root), "dds");
    EXPECT_EQ(VOXXMLObject_getChildCount(root), 1);
    VOXXMLObject *lib = VOXXMLObject_getFirstChild(root);
    VOXXMLObject *profile = VOXXMLObject_getFirstChildWithTag(lib, "profile");
    VOXXMLObject *qos = VOXXMLObject_getFirstChild(profile);
    ASSERT_NE(qos, nullptr);
    // The path joins the names from the top down. The unnamed dds root adds no part, so it starts
    // at L.
    EXPECT_STREQ(VOXXMLObject_getFullyQualifiedName(qos), "::L::P::Q");
    EXPECT_EQ(VOXXMLObject_getRoot(qos), root);
    EXPECT_EQ(VOXXMLObject_getParent(qos), profile);

    // The text of kind is written with blanks around it and arrives as 'KEEP_LAST', so the engine
    // trims it. Elements close from the inside out, and an element with only child elements ends
    // with empty text.
    const std::vector<std::string> expected = {
            "new dds - line 2 topic=T1",
            "new lib L line 3 topic=T1",
            "new profile P line 4 kind=alpha topic=T1",
            "new qos Q line 5 topic=T1",
            "start qos history",
            "start qos kind",
            "end qos kind 'KEEP_LAST'",
            "start qos depth",
            "end qos depth '5'",
            "end qos history ''",
            "start qos note",
            "start qos deep",
            "end qos deep 'x'",
            "end qos note ''",
            "end qos qos ''",
            "end profile profile ''",
            "end lib lib ''",
            "end dds dds ''",
    };
    EXPECT_EQ(events_, expected);
    // The document has no version attribute, so this value can only come from the default in the
    // grammar's dds attribute list.
    ASSERT_NE(VOXXMLParser_getLastXmlVersion(&parser_)->version, nullptr);
    EXPECT_STREQ(VOXXMLParser_getLastXmlVersion(&parser_)->version, "9.9.9");
}

// Each case is a document with one error, the expected error kind, the line the message must name
// and a piece of its text. Besides grammar errors there are syntax errors and failures raised by
// the callbacks, so that the three kinds are told apart.
TEST_F(XmlParserTest, GrammarViolationsFailWithKindAndLine)
{
    const struct {
        const char *document;
        int kind;
        // Line of the offending tag or text, counted from 1. In the first case two line breaks
        // come before <qos/>, which gives 3.
        int line;
        const char *needle;
    } cases[] = {
            {"<dds>\n<lib name=\"L\">\n<qos/></lib></dds>", VOX_XML_PARSER_ERROR_GRAMMAR, 3,
             "<qos> is not allowed in <lib>"},
            {"<dds>\n<unknown/></dds>", VOX_XML_PARSER_ERROR_GRAMMAR, 2, "<unknown> is not allowed"},
            {"<dds>\n\n<lib/></dds>", VOX_XML_PARSER_ERROR_GRAMMAR, 3, "attribute 'name' is required"},
            {"<dds><lib name=\"L\" color=\"red\"/></dds>", VOX_XML_PARSER_ERROR_GRAMMAR, 1,
             "attribute 'color' is not declared"},
            {"<dds><lib name=\"L\"><profile name=\"P\" kind=\"gamma\"/></lib></dds>",
             VOX_XML_PARSER_ERROR_GRAMMAR, 1, "value 'gamma' of attribute 'kind'"},
            {"<dds><lib name=\"L\"><profile name=\"P\" tok=\"a b\"/></lib></dds>",
             VOX_XML_PARSER_ERROR_GRAMMAR, 1, "not a name token"},
            {"<dds>\n<lib name=\"L\">hello</lib></dds>", VOX_XML_PARSER_ERROR_GRAMMAR, 2,
             "text is not allowed in element <lib>"},
            {"<dds><types><module name=\"M\"><flag><x/></flag></module></types></dds>",
             VOX_XML_PARSER_ERROR_GRAMMAR, 1, "<flag> must be empty"},
            {"<lib name=\"L\"/>", VOX_XML_PARSER_ERROR_GRAMMAR, 1, "cannot be the top element"},
            {"<nothing/>", VOX_XML_PARSER_ERROR_GRAMMAR, 1, "<nothing> is not declared"},
            {"<dds>\n<lib name=\"L\">\n</dds>", VOX_XML_PARSER_ERROR_SYNTAX, 3, "mismatched tag"},
            {"", VOX_XML_PARSER_ERROR_SYNTAX, 1, "no element found"},
            {"<dds><lib name=\"L\"><profile name=\"P\"><qos><history><kind>FAIL</kind></history>"
             "</qos></profile></lib></dds>", VOX_XML_PARSER_ERROR_CALLBACK, 1, "end tag <kind> failed"},
            {"<dds>\n<lib name=\"refuse\"/></dds>", VOX_XML_PARSER_ERROR_CALLBACK, 2,
             "<lib> could not be created"},
            {"<dds><lib name=\"L\"><profile name=\"P\"><qos base_name=\"Missing\"/></profile></lib></dds>",
             VOX_XML_PARSER_ERROR_CALLBACK, 1, "could not be created"},
            {"<dds><?vox-baseformat OCT?></dds>", VOX_XML_PARSER_ERROR_GRAMMAR, 1, "vox-baseformat"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.document);
        // A fresh capture for each case, so a message logged by an earlier document cannot satisfy
        // the checks.
        testsupport::LogCapture capture;
        EXPECT_EQ(parse(c.document), nullptr);
        EXPECT_EQ(VOXXMLParser_getLastErrorKind(&parser_), c.kind);
        const std::string where = "XML string, line " + std::to_string(c.line) + ": ";
        EXPECT_TRUE(capture.contains(where)) << capture.joined();
        EXPECT_TRUE(capture.contains(c.needle)) << capture.joined();
    }
}

// A parse into an existing tree takes effect completely or not at all: after a failure the
// elements it had already added are gone again.
TEST_F(XmlParserTest, FailedParseLeavesEarlierTreeUnchanged)
{
    VOXXMLObject *root = parse("<dds><lib name=\"A\"/></dds>");
    ASSERT_NE(root, nullptr);
    testsupport::LogCapture capture;
    // The second document adds a library, then fails deep inside it.
    EXPECT_EQ(parse("<dds><lib name=\"B\"><profile name=\"P\"><qos><history><kind>FAIL</kind>"
                    "</history></qos></profile></lib></dds>", root), nullptr);
    // Library B had been created and its profile and qos opened before the end of <kind> failed.
    // The count of 1 shows that it was removed again.
    EXPECT_EQ(VOXXMLObject_getChildCount(root), 1);
    EXPECT_STREQ(VOXXMLObject_getName(VOXXMLObject_getFirstChild(root)), "A");
    // A mark left behind here would mean the root still counts as being parsed by the failed
    // document.
    EXPECT_EQ(root->openParse, nullptr);
    // The same parser reads the next document normally.
    ASSERT_EQ(parse("<dds><lib name=\"C\"/></dds>", root), root);
    EXPECT_EQ(VOXXMLObject_getChildCount(root), 2);
}

// Parsing with an existing root merges the second document into it: elements whose class can be
// reopened are matched by name, others are added.
TEST_F(XmlParserTest, SecondDocumentGrowsTreeAndReopensNamedLibraries)
{
    VOXXMLObject *root = parse("<dds><lib name=\"L\"><profile name=\"P1\"/></lib></dds>");
    ASSERT_NE(root, nullptr);
    // Drops the events of the first document, so that the front of the list belongs to the second
    // one.
    events_.clear();
    ASSERT_EQ(parse("<dds><lib name=\"L\"><profile name=\"P2\"/></lib><lib name=\"M\"/></dds>", root),
              root);
    // dds stood for the existing root, L was continued, M is new.
    EXPECT_EQ(VOXXMLObject_getChildCount(root), 2);
    VOXXMLObject *lib = VOXXMLObject_lookUpChild(root, "L");
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(VOXXMLObject_getChildCount(lib), 2);
    EXPECT_NE(VOXXMLObject_lookUp(root, "L::P2"), nullptr);
    EXPECT_EQ(lib->contentNotProcessed, 0);
    // The first event is the new profile: neither dds nor L was created again, and reopening them
    // recorded nothing.
    EXPECT_EQ(events_.front(), "new profile P2 line 1 kind=alpha");
}

// While a later document continues an element, its contentNotProcessed mark is up, so callbacks
// can tell the second pass from the first. The flag tag has no class, so its start reaches the
// module, where testStart samples the mark.
TEST_F(XmlParserTest, ReopenedElementSeesItsContentMarkedNotProcessed)
{
    VOXXMLObject *root = parse("<types><module name=\"M\"><flag/></module></types>");
    ASSERT_NE(root, nullptr);
    auto *module = reinterpret_cast<TestElement *>(VOXXMLObject_getFirstChild(root));
    EXPECT_EQ(module->notProcessedSeen, 0);
    ASSERT_EQ(parse("<types><module name=\"M\"><flag/></module></types>", root), root);
    // Still one child, so the second <module name="M"> continued the first and the pointer taken
    // above refers to the same element.
    EXPECT_EQ(VOXXMLObject_getChildCount(root), 1);
    EXPECT_EQ(module->notProcessedSeen, 1);
    EXPECT_EQ(module->object.contentNotProcessed, 0);
}

// In include mode the content goes under any element given as parent, here a module instead of the
// root. The document's <types> stands for that parent and creates nothing, so Inner becomes a
// direct child of Outer.
TEST_F(XmlParserTest, IncludeModeMarksElementsAndPutsThemUnderTheParent)
{
    VOXXMLObject *root = parse("<types><module name=\"Outer\"/></types>");
    ASSERT_NE(root, nullptr);
    VOXXMLObject *outer = VOXXMLObject_getFirstChild(root);
    VOXXMLParser_setIncludeMode(&parser_, 1);
    ASSERT_EQ(parse("<types><module name=\"Inner\"/></types>", outer), outer);
    // The mode is state of the parser and not of a single parse, so it is switched off once the
    // included document has been read.
    VOXXMLParser_setIncludeMode(&parser_, 0);
    VOXXMLObject *inner = VOXXMLObject_getFirstChild(outer);
    ASSERT_NE(inner, nullptr);
    EXPECT_STREQ(VOXXMLObject_getName(inner), "Inner");
    // Only elements that came from the included document carry the mark. The parent that was there
    // before stays unmarked.
    EXPECT_EQ(inner->saveExcluded, 1);
    EXPECT_EQ(outer->saveExcluded, 0);
    EXPECT_STREQ(VOXXMLObject_getFullyQualifiedName(inner), "::Outer::Inner");
}

// Names are searched from the starting element outwards through its ancestors, while a leading
// "::" starts at the root. Both libraries have a profile called Base, so the result shows which
// scope was searched first.
TEST_F(XmlParserTest, LookUpFollowsScopesAndQualifiedNames)
{
    VOXXMLObject *root = parse(
            "<dds>"
            "<lib name=\"L1\"><profile name=\"Base\"/><profile name=\"P\"><qos name=\"Q\"/></profile></lib>"
            "<lib name=\"L2\"><profile name=\"Base\"/><profile name=\"D\" base_name=\"L1::P\">"
            "<qos name=\"Q2\" base_name=\"Base\"/></profile></lib>"
            "<types><module name=\"M\"><module name=\"N\"/></module></types>"
            "</dds>");
    ASSERT_NE(root, nullptr);
    VOXXMLObject *l1 = VOXXMLObject_lookUp(root, "L1");
    VOXXMLObject *l2 = VOXXMLObject_lookUp(root, "L2");
    VOXXMLObject *p = VOXXMLObject_lookUp(root, "L1::P");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(VOXXMLObject_lookUp(p, "Q"), VOXXMLObject_getFirstChild(p));
    // From inside L2, "Base" is L2's own profile; an absolute path reaches L1's.
    VOXXMLObject *q2 = VOXXMLObject_lookUp(root, "::L2::D::Q2");
    ASSERT_NE(q2, nullptr);
    // The base of Q2 is resolved from D outwards. D has no Base, its parent L2 does, and so the
    // search ends before it could reach L1.
    EXPECT_EQ(VOXXMLObject_getBase(q2), VOXXMLObject_lookUpChild(l2, "Base"));
    EXPECT_EQ(VOXXMLObject_lookUp(q2, "::L1::Base"), VOXXMLObject_lookUpChild(l1, "Base"));
    // "L1::P" is not found within L2, so the search continues at the root, where L1 matches and P
    // is its child.
    EXPECT_EQ(VOXXMLObject_getBase(VOXXMLObject_lookUp(root, "L2::D")), p);
    // The unnamed types element is seen through.
    VOXXMLObject *n = VOXXMLObject_lookUp(q2, "M::N");
    ASSERT_NE(n, nullptr);
    EXPECT_STREQ(VOXXMLObject_getFullyQualifiedName(n), "::M::N");
    EXPECT_EQ(VOXXMLObject_lookUp(root, "M::Nope"), nullptr);
    // A trailing separator leaves an empty last part. That finds nothing, rather than falling back
    // to L1.
    EXPECT_EQ(VOXXMLObject_lookUp(root, "L1::"), nullptr);
    EXPECT_EQ(VOXXMLObject_lookUp(root, ""), nullptr);
    EXPECT_EQ(VOXXMLObject_lookUp(nullptr, "L1"), nullptr);
    // The siblings under dds are L1, L2 and types. After L2 only types is left, which has another
    // tag, so the search with "lib" ends in null.
    EXPECT_EQ(VOXXMLObject_getNextSiblingWithTag(l1, "lib"), l2);
    EXPECT_EQ(VOXXMLObject_getPrevSiblingWithTag(l2, "lib"), l1);
    EXPECT_EQ(VOXXMLObject_getNextSiblingWithTag(l2, "lib"), nullptr);
}

// References of the form $(NAME) are replaced in attribute values and in text, from variables
// given to the parser or from the process environment.
TEST_F(XmlParserTest, ConfigurationVariablesAreReplacedOnce)
{
    // The value itself looks like a reference. Since inserted text is not scanned again, the
    // library ends up named "Lib$(OTHER)" and OTHER never needs a value.
    ASSERT_TRUE(VOXXMLParser_addUserEnvironmentVariable(&parser_, "LIB", "Lib$(OTHER)"));
    ASSERT_TRUE(VOXXMLParser_addUserEnvironmentVariable(&parser_, "DEPTH", "7"));
    ::setenv("VOX_XML_TEST_ENV", "FromEnv", 1);
    // "$(DEPTH)0" becomes "70", which shows that a reference may be joined to plain text. "$( not
    // a reference" has no closing bracket and is passed on unchanged.
    VOXXMLObject *root = parse(
            "<dds><lib name=\"$(LIB)\"><profile name=\"$(VOX_XML_TEST_ENV)\"><qos><history>"
            "<depth>$(DEPTH)0</depth><kind>$( not a reference</kind></history></qos></profile></lib></dds>");
    ASSERT_NE(root, nullptr);
    EXPECT_NE(VOXXMLObject_lookUp(root, "Lib$(OTHER)::FromEnv"), nullptr);
    bool sawDepth = false;
    bool sawKind = false;
    for (const auto &event : events_) {
        sawDepth = sawDepth || event == "end qos depth '70'";
        sawKind = sawKind || event == "end qos kind '$( not a reference'";
    }
    EXPECT_TRUE(sawDepth);
    EXPECT_TRUE(sawKind);

    testsupport::LogCapture capture;
    ::unsetenv("VOX_XML_TEST_UNDEFINED");
    // A variable that is defined nowhere fails the parse with its own error kind; it is not
    // replaced by empty text.
    EXPECT_EQ(parse("<dds>\n<lib name=\"$(VOX_XML_TEST_UNDEFINED)\"/></dds>"), nullptr);
    EXPECT_EQ(VOXXMLParser_getLastErrorKind(&parser_), VOX_XML_PARSER_ERROR_VARIABLE);
    EXPECT_TRUE(capture.contains("line 2: configuration variable 'VOX_XML_TEST_UNDEFINED'"));
    ::unsetenv("VOX_XML_TEST_ENV");
}

// Processing instructions ahead of the top element are accepted. The base format is matched
// without regard to the blank after "hex", and it applies to elements created later.
TEST_F(XmlParserTest, BaseFormatInstructionAndSnippetInstruction)
{
    VOXXMLObject *root = parse("<?vox-qos_snippet?><?vox-baseformat hex ?><dds><lib name=\"L\"/></dds>");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(reinterpret_cast<TestElement *>(root)->baseFormat, VOX_XML_BASE_FORMAT_HEX);
    // The format can still be read from the context after the parse, until the next parse resets
    // it.
    EXPECT_EQ(parser_.context.byteBaseFormat, VOX_XML_BASE_FORMAT_HEX);
    ASSERT_NE(parse("<dds><lib name=\"L\"/></dds>"), nullptr);
    EXPECT_EQ(parser_.context.byteBaseFormat, VOX_XML_BASE_FORMAT_UNDECLARED);
    // The context refers to its parser only while a parse is running.
    EXPECT_EQ(parser_.context.parser, nullptr);
}

// Input that would cost far more than its size suggests, or that refers to outside resources, ends
// in a limit error with a line number.
TEST_F(XmlParserTest, HostileInputIsRefusedWithBoundedWork)
{
    // Each entity repeats the one before it ten times. With a at 10 characters, b has 100 and j,
    // the tenth, would expand to 10^10 characters from a text of only a few hundred bytes.
    std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE dds [\n<!ENTITY a \"aaaaaaaaaa\">\n";
    for (int i = 1; i < 10; ++i) {
        laughs += "<!ENTITY " + std::string(1, static_cast<char>('a' + i)) + " \"";
        for (int j = 0; j < 10; ++j) {
            laughs += "&" + std::string(1, static_cast<char>('a' + i - 1)) + ";";
        }
        laughs += "\">\n";
    }
    laughs += "]>\n<dds><lib name=\"&j;\"/></dds>";
    const std::string external = "<!DOCTYPE dds [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
                                 "<dds><lib name=\"&e;\"/></dds>";
    const std::string parameter = "<!DOCTYPE dds [<!ENTITY % p SYSTEM \"http://127.0.0.1:1/x\"> %p;]>"
                                  "<dds/>";
    // The modules are never closed. The depth limit has to stop the parse first, or the unfinished
    // text would be reported as a syntax error instead.
    std::string deep = "<dds><types>";
    for (int i = 0; i < VOX_XML_PARSER_MAX_DEPTH + 5; ++i) {
        deep += "<module name=\"m\">";
    }
    // One character more than the limit, the smallest length that must be refused. The text case
    // below does the same with the text limit.
    const std::string hugeAttribute =
            "<dds><lib name=\"" + std::string(VOX_XML_PARSER_MAX_ATTRIBUTE_LENGTH + 1, 'x') + "\"/></dds>";
    const std::string hugeText = "<dds><lib name=\"L\"><profile name=\"P\"><qos><history><kind>" +
                                 std::string(VOX_XML_PARSER_MAX_TEXT_LENGTH + 1, 'x') +
                                 "</kind></history></qos></profile></lib></dds>";
    const struct {
        // Points to the strings above, which outlive the loop, so the long documents are not
        // copied into the table.
        const std::string *document;
        int kind;
    } cases[] = {{&laughs, VOX_XML_PARSER_ERROR_LIMIT},
                 {&external, VOX_XML_PARSER_ERROR_LIMIT},
                 {&parameter, VOX_XML_PARSER_ERROR_LIMIT},
                 {&deep, VOX_XML_PARSER_ERROR_LIMIT},
                 {&hugeAttribute, VOX_XML_PARSER_ERROR_LIMIT},
                 {&hugeText, VOX_XML_PARSER_ERROR_LIMIT}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.document->substr(0, 60));
        testsupport::LogCapture capture;
        EXPECT_EQ(parse(*c.document), nullptr);
        EXPECT_EQ(VOXXMLParser_getLastErrorKind(&parser_), c.kind);
        EXPECT_TRUE(capture.contains("XML string, line ")) << capture.joined();
    }
}

// Reads a document from disk, then uses the same path again after the file has been removed.
TEST_F(XmlParserTest, FilesAreReadAndMissingFilesNamed)
{
    // mkstemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char path[] = "/tmp/vox_xml_engine_XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string text = "<dds>\n<lib name=\"F\">\n<profile name=\"P\" kind=\"beta\"/></lib></dds>\n";
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
    const char *dtd[] = {GRAMMAR};
    VOXXMLObject *root = VOXXMLParser_parseFromFile(&parser_, dtd, 1, path, nullptr, nullptr);
    ASSERT_NE(root, nullptr);
    // The parser was called directly and not through parse(), so the root has to be listed by hand
    // to be freed.
    roots_.push_back(root);
    EXPECT_NE(VOXXMLObject_lookUp(root, "F::P"), nullptr);
    std::remove(path);

    testsupport::LogCapture capture;
    EXPECT_EQ(VOXXMLParser_parseFromFile(&parser_, dtd, 1, path, nullptr, nullptr), nullptr);
    EXPECT_EQ(VOXXMLParser_getLastErrorKind(&parser_), VOX_XML_PARSER_ERROR_INPUT);
    // Where a string parse reports "XML string", this message names the file by its path.
    EXPECT_TRUE(capture.contains(std::string(path) + ": cannot open the file"));
}

// A grammar that cannot be used has its own error kind, and missing arguments give a null result.
TEST_F(XmlParserTest, MalformedGrammarAndArgumentsFail)
{
    testsupport::LogCapture capture;
    // The group is not closed before the end of the declaration.
    const char *bad[] = {"<!ELEMENT dds (lib>"};
    const char *text[] = {"<dds/>"};
    EXPECT_EQ(VOXXMLParser_parseFromString(&parser_, bad, 1, text, 1, nullptr, nullptr), nullptr);
    EXPECT_EQ(VOXXMLParser_getLastErrorKind(&parser_), VOX_XML_PARSER_ERROR_DTD);
    // The grammar text may not declare entities, even when the declaration is well formed.
    const char *entity[] = {"<!ENTITY x \"y\">"};
    EXPECT_EQ(VOXXMLParser_parseFromString(&parser_, entity, 1, text, 1, nullptr, nullptr), nullptr);
    EXPECT_EQ(VOXXMLParser_getLastErrorKind(&parser_), VOX_XML_PARSER_ERROR_DTD);
    // A null piece is refused both as grammar and as document text. The calls after that cover
    // zero pieces, a null file name and a null parser.
    const char *nullPiece[] = {nullptr};
    EXPECT_EQ(VOXXMLParser_parseFromString(&parser_, nullPiece, 1, text, 1, nullptr, nullptr), nullptr);
    EXPECT_EQ(VOXXMLParser_parseFromString(&parser_, nullptr, 0, nullPiece, 1, nullptr, nullptr), nullptr);
    EXPECT_EQ(VOXXMLParser_parseFromString(&parser_, nullptr, 0, text, 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(VOXXMLParser_parseFromFile(&parser_, nullptr, 0, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(VOXXMLParser_parseFromString(nullptr, nullptr, 0, text, 1, nullptr, nullptr), nullptr);
    // Text split over pieces is one document; without a grammar nothing is validated.
    const char *split[] = {"<dds><li", "b name=\"X\" color=\"any\"/>", "</dds>"};
    VOXXMLObject *root = VOXXMLParser_parseFromString(&parser_, nullptr, 0, split, 3, nullptr, nullptr);
    ASSERT_NE(root, nullptr);
    EXPECT_NE(VOXXMLObject_lookUpChild(root, "X"), nullptr);
    // Freed here because this root was never added to roots_.
    VOXXMLParser_freeDOM(&parser_, root);
}

// A tag can be registered once. A refused class stays with the caller, which is why the test
// deletes it itself.
TEST_F(XmlParserTest, RegistryRefusesDuplicatesAndHandsBackClasses)
{
    // The flags 5 and 7 check that any nonzero value is stored as 1.
    VOXXMLExtensionClass *extra = VOXXMLExtensionClass_new("dds", nullptr, 5, 7, testStart, testEnd,
                                                           testNew, testDelete, nullptr);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->reopenable, 1);
    EXPECT_EQ(extra->topLevel, 1);
    EXPECT_FALSE(VOXXMLParser_registerExtensionClass(&parser_, extra));
    EXPECT_EQ(VOXXMLParser_findExtensionClass(&parser_, "dds"), classes_[0]);
    // Tags are compared with regard to case.
    EXPECT_EQ(VOXXMLParser_findExtensionClass(&parser_, "DDS"), nullptr);
    EXPECT_EQ(VOXXMLParser_unregisterExtensionClass(&parser_, "missing"), nullptr);
    VOXXMLExtensionClass_delete(extra);
    EXPECT_EQ(VOXXMLExtensionClass_new(nullptr, nullptr, 0, 0, testStart, testEnd, testNew, testDelete,
                                       nullptr), nullptr);
    EXPECT_EQ(VOXXMLExtensionClass_new("x", nullptr, 0, 0, testStart, testEnd, nullptr, testDelete,
                                       nullptr), nullptr);
}

// The helpers work without a parser, so this test needs no fixture.
TEST(XmlHelperTest, AttributesAndTrim)
{
    // Names and values alternate, and a null name ends the list.
    const char *attr[] = {"name", "N", "kind", "k", nullptr, nullptr};
    EXPECT_STREQ(VOXXMLHelper_getAttribute(attr, "kind"), "k");
    EXPECT_EQ(VOXXMLHelper_getAttribute(attr, "other"), nullptr);
    EXPECT_EQ(VOXXMLHelper_getAttribute(nullptr, "name"), nullptr);
    // The trim changes the text in place, which needs a writable array. The blank between a and b
    // stays, as only the ends are trimmed.
    char text[] = " \t a b \r\n";
    EXPECT_STREQ(VOXXMLHelper_strTrim(text), "a b");
    char blank[] = "  ";
    EXPECT_STREQ(VOXXMLHelper_strTrim(blank), "");
    EXPECT_EQ(VOXXMLHelper_strTrim(nullptr), nullptr);
    EXPECT_EQ(VOXXMLContext_getCurrentLineNumber(nullptr), 0);
}

}  // namespace
