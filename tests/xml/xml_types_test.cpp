// Type definitions read from XML: TypeCodes equal to those built through the factory, saving and
// reading back, constant expressions, forward references and the refusals of bad documents.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"
#include "xml_parser_fixture.h"
#include "xml_text.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/typecode/dds_c_typecode_factory.h"
#include "redevadi/typecode/dds_c_typecode_xml.h"
#include "xml/dds_c_xml_expression.h"
#include "xml/dds_c_xml_parser.h"
#include "xml/dds_c_xml_typecode.h"

namespace {

// A type library covering modules, nested structs with inheritance, unions, enums, bitsets,
// typedefs, constants used in bounds and labels, and keys.
const char *const LIBRARY = R"(<dds>
<types>
  <const name="LEN" type="long" value="(2 + 3) * 4"/>
  <const name="DIMS" type="unsignedLong" value="LEN / 10"/>
  <module name="Geo">
    <enum name="Color">
      <enumerator name="RED"/>
      <enumerator name="GREEN" value="10"/>
      <enumerator name="BLUE"/>
    </enum>
    <bitset name="Flags" bitBound="12">
      <flag name="A" value="1"/>
      <flag name="B" value="4"/>
    </bitset>
    <typedef name="Name" type="string" stringMaxLength="LEN"/>
    <struct name="Point">
      <member name="x" type="long" key="true"/>
      <member name="y" type="double"/>
    </struct>
    <struct name="Point3" baseType="Point">
      <member name="z" type="float"/>
    </struct>
    <union name="Shape">
      <discriminator type="nonBasic" nonBasicTypeName="Color"/>
      <case><caseDiscriminator value="RED"/><member name="radius" type="double"/></case>
      <case><caseDiscriminator value="Geo::GREEN"/><caseDiscriminator value="LEN"/>
        <member name="corners" type="nonBasic" nonBasicTypeName="Point" sequenceMaxLength="LEN"/></case>
      <case><caseDiscriminator value="default"/><member name="label" type="string" stringMaxLength="8"/></case>
    </union>
  </module>
  <struct name="Scene" extensibility="mutable">
    <member name="id" type="unsignedLongLong" key="true"/>
    <member name="name" type="nonBasic" nonBasicTypeName="Geo::Name"/>
    <member name="grid" type="short" arrayDimensions="DIMS, 3"/>
    <member name="shapes" type="nonBasic" nonBasicTypeName="Geo::Shape" sequenceMaxLength="4"/>
    <member name="color" type="nonBasic" nonBasicTypeName="Geo::Color" optional="true"/>
    <member name="flags" type="nonBasic" nonBasicTypeName="Geo::Flags"/>
    <member name="later" type="nonBasic" nonBasicTypeName="Later"/>
  </struct>
  <struct name="Later" extensibility="final">
    <member name="v" type="octet" arrayDimensions="AFTER"/>
  </struct>
  <const name="AFTER" type="long" value="LEN - 18"/>
</types>
</dds>)";

// Builds the expected TypeCodes through the factory and remembers them, so that a test can nest
// creation calls without deleting the results one by one. The exception code ex is shared by the
// calls and is not checked itself: success is judged by the returned pointer or index.
struct Factory {
    DDS_TypeCodeFactory *f = DDS_TypeCodeFactory_get_instance();
    DDS_ExceptionCode_t ex = 0;
    std::vector<DDS_TypeCode *> made;
    // Deletes in the reverse order of creation, so a type derived from or built over an earlier
    // one goes first: Geo::Point3 before its base Geo::Point, for example.
    ~Factory()
    {
        for (auto it = made.rbegin(); it != made.rend(); ++it) {
            DDS_TypeCodeFactory_delete_tc(f, *it, nullptr);
        }
    }
    // Records the type for the destructor and hands back the same pointer, which lets a call stand
    // directly as an argument. A type passed through here must not be deleted elsewhere, or it
    // would be deleted twice.
    DDS_TypeCode *keep(DDS_TypeCode *tc)
    {
        EXPECT_NE(tc, nullptr);
        made.push_back(tc);
        return tc;
    }
    // The default kind is the one a struct element gets when it has no extensibility attribute, so
    // tests name a kind just for final and mutable types.
    DDS_TypeCode *structure(const char *name, DDS_ExtensibilityKind kind = DDS_EXTENSIBLE_EXTENSIBILITY)
    {
        return keep(DDS_TypeCodeFactory_create_struct_tc_ex(f, name, kind, nullptr, &ex));
    }
    // Adds a public member that is no bit field. The id is given by hand, since the point of the
    // comparison is to check the ids the parser assigned.
    void member(DDS_TypeCode *tc, const char *name, DDS_Long id, const DDS_TypeCode *type, DDS_Octet flags)
    {
        // The call returns the index of the new member, so 0 is a success and a negative value a
        // failure.
        EXPECT_GE(DDS_TypeCode_add_member_ex(tc, name, id, type, flags, DDS_PUBLIC_MEMBER, 0, DDS_TYPECODE_NOT_BITFIELD,
                                             &ex),
                  0)
                << name;
    }
    // Makes a new type on each call, even for the same bound; each is kept and deleted separately.
    DDS_TypeCode *string(DDS_UnsignedLong bound) { return keep(DDS_TypeCodeFactory_create_string_tc(f, bound, &ex)); }
    // The element type comes from the caller, who keeps it already; just the new sequence is
    // recorded here.
    DDS_TypeCode *sequence(DDS_UnsignedLong bound, const DDS_TypeCode *of)
    {
        return keep(DDS_TypeCodeFactory_create_sequence_tc(f, bound, of, &ex));
    }
    // One entry in dims for each dimension, outermost first: {2, 3} stands for arrayDimensions of
    // "2, 3".
    DDS_TypeCode *array(std::vector<DDS_UnsignedLong> dims, const DDS_TypeCode *of)
    {
        DDS_UnsignedLongSeq seq = DDS_SEQUENCE_INITIALIZER;
        // Sets the length as well as the maximum, so that the elements written below exist.
        DDS_UnsignedLongSeq_ensure_length(&seq, static_cast<DDS_Long>(dims.size()), static_cast<DDS_Long>(dims.size()));
        for (std::size_t i = 0; i < dims.size(); ++i) {
            *DDS_UnsignedLongSeq_get_reference(&seq, static_cast<DDS_Long>(i)) = dims[i];
        }
        DDS_TypeCode *tc = keep(DDS_TypeCodeFactory_create_array_tc(f, &seq, of, &ex));
        // The sequence is needed just for the create call and is released before returning.
        DDS_UnsignedLongSeq_finalize(&seq);
        return tc;
    }
    // Adds one union member that may have several labels, as corners has with 10 and 20. It
    // returns the union it was given, which is already kept, so the result must not go through
    // keep again.
    DDS_TypeCode *labelsMember(DDS_TypeCode *u, const char *name, DDS_Long id, std::vector<DDS_Long> labels,
                               const DDS_TypeCode *type)
    {
        DDS_LongSeq seq = DDS_SEQUENCE_INITIALIZER;
        // Length and maximum both become the number of labels, so that each reference below is to
        // an existing element.
        DDS_LongSeq_ensure_length(&seq, static_cast<DDS_Long>(labels.size()), static_cast<DDS_Long>(labels.size()));
        for (std::size_t i = 0; i < labels.size(); ++i) {
            *DDS_LongSeq_get_reference(&seq, static_cast<DDS_Long>(i)) = labels[i];
        }
        // Passes no member flags, unlike struct members, which are marked as key, required or
        // optional.
        EXPECT_GE(DDS_TypeCode_add_member_to_union(u, name, id, &seq, type, 0, &ex), 0) << name;
        DDS_LongSeq_finalize(&seq);
        return u;
    }
};

// Looks the name up below the root's first child, so types must be the first element of the
// document and names are relative to it, as in Geo::Point. The TypeCode stays with the tree:
// callers don't delete it, and it must not be used after the tree is freed.
DDS_TypeCode *typeOf(DDS_XMLObject *root, const char *name)
{
    DDS_XMLObject *found = DDS_XMLObject_lookup(VOXXMLObject_getFirstChild(root), name);
    // Records a failure without stopping, so the line below still has to guard against null.
    EXPECT_NE(found, nullptr) << name;
    return found != nullptr ? DDS_XMLTypeCode_get_dds_typecode(reinterpret_cast<DDS_XMLTypeCode *>(found)) : nullptr;
}

// Base of the tests that read type definitions. It adds a parse helper and one comparison of a
// whole library, used both for the first reading and for the text saved from it.
class XmlTypesTest : public testsupport::XmlParserFixture {
protected:

    // Reads the text as one piece into a tree of its own. Tests that add to an existing tree call
    // the parser themselves with root_ as the last argument.
    DDS_XMLObject *parse(const std::string &text)
    {
        const char *pieces[] = {text.c_str()};
        return DDS_XMLParser_parse_from_string(parser_, nullptr, 0, pieces, 1, nullptr);
    }

    // The factory-built types of the library, checked against the document's.
    void expectLibraryTypes(DDS_XMLObject *root)
    {
        // Lives until the function returns, so the expected types exist for all the comparisons
        // below and are then deleted together.
        Factory f;
        // Types inside a module carry the module in their name, so the enum is Geo::Color and not
        // Color.
        DDS_TypeCode *color = f.keep(DDS_TypeCodeFactory_create_enum_tc_ex(f.f, "Geo::Color",
                                                                           DDS_EXTENSIBLE_EXTENSIBILITY, nullptr,
                                                                           &f.ex));
        DDS_TypeCode_add_member_to_enum(color, "RED", 0, nullptr);
        DDS_TypeCode_add_member_to_enum(color, "GREEN", 10, nullptr);
        // BLUE has no value in the document and follows GREEN, which is 10, so it becomes 11.
        DDS_TypeCode_add_member_to_enum(color, "BLUE", 11, nullptr);
        // A bitset is read as an alias of an unsigned integer wide enough for its bits: 12 bits
        // don't fit an octet, so the content is an unsigned short. The single flags leave no trace
        // in the type.
        DDS_TypeCode *flags = f.keep(DDS_TypeCodeFactory_create_alias_tc(f.f, "Geo::Flags", &DDS_g_tc_ushort, 0,
                                                                         &f.ex));
        // LEN is (2 + 3) * 4, so the bound is 20.
        DDS_TypeCode *name = f.keep(DDS_TypeCodeFactory_create_alias_tc(f.f, "Geo::Name", f.string(20), 0, &f.ex));
        DDS_TypeCode *point = f.structure("Geo::Point");
        // The key flag stands alone here; a member that is neither key nor optional, such as y, is
        // marked required.
        f.member(point, "x", 0, &DDS_g_tc_long, DDS_TYPECODE_MEMBER_KEY);
        f.member(point, "y", 1, &DDS_g_tc_double, DDS_TYPECODE_MEMBER_REQUIRED);
        // A struct with a baseType is read as a value type, not as a struct, so it has to be
        // created with the value call and its base.
        DDS_TypeCode *point3 = f.keep(DDS_TypeCodeFactory_create_value_tc_ex(
                f.f, "Geo::Point3", DDS_EXTENSIBLE_EXTENSIBILITY, DDS_VM_NONE, point, nullptr, &f.ex));
        // Ids go on after those of the base: x has 0 and y has 1, so z gets 2.
        f.member(point3, "z", 2, &DDS_g_tc_float, DDS_TYPECODE_MEMBER_REQUIRED);
        // The 2 is the zero-based position of the default case, label, which comes third.
        DDS_TypeCode *shape = f.keep(DDS_TypeCodeFactory_create_union_tc_ex(
                f.f, "Geo::Shape", DDS_EXTENSIBLE_EXTENSIBILITY, color, 2, nullptr, &f.ex));
        // Union members are numbered from 1, unlike struct members, which start at 0. The label 0
        // is the ordinal of RED.
        f.labelsMember(shape, "radius", 1, {0}, &DDS_g_tc_double);
        // Two labels on one case: Geo::GREEN gives 10 and LEN gives 20. The second is no ordinal
        // of Color, yet it is accepted, since a label may be an expression.
        f.labelsMember(shape, "corners", 2, {10, 20}, f.sequence(20, point));
        // The word default becomes a reserved label value, which sits in the list like an ordinary
        // one.
        f.labelsMember(shape, "label", 3, {DDS_XML_UNION_DEFAULT_LABEL}, f.string(8));
        DDS_TypeCode *later = f.structure("Later", DDS_FINAL_EXTENSIBILITY);
        // AFTER is LEN - 18, so 2, and is defined after the struct that uses it; the dimension
        // must have been filled in later.
        f.member(later, "v", 0, f.array({2}, &DDS_g_tc_octet), DDS_TYPECODE_MEMBER_REQUIRED);
        DDS_TypeCode *scene = f.structure("Scene", DDS_MUTABLE_EXTENSIBILITY);
        f.member(scene, "id", 0, &DDS_g_tc_ulonglong, DDS_TYPECODE_MEMBER_KEY);
        f.member(scene, "name", 1, name, DDS_TYPECODE_MEMBER_REQUIRED);
        // DIMS is LEN / 10, so 20 / 10 gives the first dimension of 2; the second is the literal
        // 3.
        f.member(scene, "grid", 2, f.array({2, 3}, &DDS_g_tc_short), DDS_TYPECODE_MEMBER_REQUIRED);
        f.member(scene, "shapes", 3, f.sequence(4, shape), DDS_TYPECODE_MEMBER_REQUIRED);
        // The optional attribute replaces the required flag that the neighbouring members carry.
        f.member(scene, "color", 4, color, DDS_TYPECODE_MEMBER_OPTIONAL);
        f.member(scene, "flags", 5, flags, DDS_TYPECODE_MEMBER_REQUIRED);
        // Later is defined after Scene in the document, so Scene first held a placeholder for it.
        f.member(scene, "later", 6, later, DDS_TYPECODE_MEMBER_REQUIRED);

        const std::pair<const char *, DDS_TypeCode *> expected[] = {
                {"Geo::Color", color}, {"Geo::Flags", flags}, {"Geo::Name", name},   {"Geo::Point", point},
                {"Geo::Point3", point3}, {"Geo::Shape", shape}, {"Later", later}, {"Scene", scene}};
        for (const auto &[typeName, tc] : expected) {
            DDS_TypeCode *read = typeOf(root, typeName);
            ASSERT_NE(read, nullptr) << typeName;
            // A local code, apart from the one in f, since it belongs to the comparison and not to
            // the creation of a type.
            DDS_ExceptionCode_t ex = 0;
            EXPECT_TRUE(DDS_TypeCode_equal(read, tc, &ex)) << typeName;
            // Scene names Later, and Later names AFTER, before either is defined. A placeholder
            // left over would show here.
            EXPECT_FALSE(DDS_TypeCode_has_unresolved_symbols(read)) << typeName;
        }
        // The index is zero-based: radius is 0, corners 1 and label 2.
        EXPECT_EQ(DDS_TypeCode_default_index(typeOf(root, "Geo::Shape"), nullptr), 2);
        EXPECT_TRUE(DDS_TypeCode_is_keyed(typeOf(root, "Scene"), nullptr));
    }
};

// Reads the library, compares it with the factory's types, then does the same with the text saved
// from it. The saved text need not look like the input, as long as it gives equal types.
TEST_F(XmlTypesTest, LibraryGivesTheFactoryTypesAndSavesBackToThem)
{
    root_ = parse(LIBRARY);
    ASSERT_NE(root_, nullptr);
    expectLibraryTypes(root_);

    // Save the types element and read the text again.
    DDS_XMLObject *types = VOXXMLObject_getFirstChild(root_);
    ASSERT_NE(types, nullptr);
    // The lambda is run twice, once to count and once into a fixed buffer of 4096 bytes. The saved
    // text has to fit in that, so a library that grows much needs a larger buffer.
    const std::string saved = xmltest::saveAndCount([&](VOXXMLSaveContext *c) { DDS_XMLObject_save(types, c); });
    // The helper returns this marker when the counted and the written lengths differ, so it has to
    // be ruled out before the text is used.
    ASSERT_NE(saved, "<length mismatch>");
    // Point3 was written as a struct with a baseType and is saved as what it became, a valuetype.
    EXPECT_NE(saved.find("<valuetype name=\"Point3\""), std::string::npos) << saved;
    // The reserved label value must be turned back into the word, since its number would read back
    // as an ordinary label.
    EXPECT_NE(saved.find("<caseDiscriminator value=\"default\"/>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("extensibility=\"mutable\""), std::string::npos) << saved;
    // What was saved is the types element, so it needs a root around it before it can be read.
    DDS_XMLObject *again = parse("<dds>" + saved + "</dds>");
    ASSERT_NE(again, nullptr) << saved;
    expectLibraryTypes(again);
    // The second tree is not in root_, so it is freed here.
    DDS_XMLParser_free_dom(parser_, again);
}

// What the saver writes for bounds inside arrays, sparse types, negative enumerators, default
// extensibility and representation masks, and bit fields.
TEST_F(XmlTypesTest, SavedTextOfBoundsMasksAndBitFields)
{
    // Struct A puts bounds inside arrays and sequences, X2 and M set one attribute each, S is
    // sparse, and E starts below zero.
    root_ = parse(R"(<dds><types>
  <struct name="A" extensibility="appendable">
    <member name="seq" type="long" sequenceMaxLength="10"/>
    <member name="arr" type="string" stringMaxLength="20" arrayDimensions="3"/>
    <member name="bits" type="short" bitField="3"/>
    <member name="names" type="wstring" stringMaxLength="7" sequenceMaxLength="4"/>
  </struct>
  <struct name="X2" allowed_data_representation="xcdr2"><member name="a" type="long"/></struct>
  <struct name="M" extensibility="mutable"><member name="a" type="long"/></struct>
  <sparse_valuetype name="S"><member name="a" type="long" id="1"/></sparse_valuetype>
  <enum name="E"><enumerator name="NEG" value="-1"/><enumerator name="ONE" value="1"/></enum>
</types></dds>)");
    ASSERT_NE(root_, nullptr);
    DDS_XMLObject *types = VOXXMLObject_getFirstChild(root_);
    const std::string saved = xmltest::saveAndCount([&](VOXXMLSaveContext *c) { DDS_XMLObject_save(types, c); });
    // Struct A is expected without an extensibility attribute, because appendable is the default,
    // while mutable on M is written out. The sparse type S is saved as a valuetype.
    const char *const EXPECTED[] = {
            "<member name=\"seq\" type=\"long\" sequenceMaxLength=\"10\"/>",
            "<member name=\"bits\" type=\"short\" bitField=\"3\"/>",
            "<struct name=\"A\">",
            "<struct name=\"X2\" allowed_data_representation=\"xcdr2\">",
            "<struct name=\"M\" extensibility=\"mutable\">",
            "<valuetype name=\"S\">",
            "<enumerator name=\"NEG\" value=\"-1\"/>",
            // Kept where the saved text would otherwise read back as unbounded strings.
            "<member name=\"arr\" type=\"string\" stringMaxLength=\"20\" arrayDimensions=\"3\"/>",
            "<member name=\"names\" type=\"wstring\" stringMaxLength=\"7\" sequenceMaxLength=\"4\"/>",
    };
    // The lines are searched one by one, so their order in the saved text does not matter.
    for (const char *line : EXPECTED) {
        EXPECT_NE(saved.find(line), std::string::npos) << line << "\n" << saved;
    }
    DDS_XMLObject *again = parse("<dds>" + saved + "</dds>");
    ASSERT_NE(again, nullptr) << saved;
    DDS_ExceptionCode_t ex = 0;
    // A is the type compared because a lost string bound inside its array or sequence would make
    // it differ after reading back.
    EXPECT_TRUE(DDS_TypeCode_equal(typeOf(again, "A"), typeOf(root_, "A"), &ex)) << saved;
    DDS_XMLParser_free_dom(parser_, again);
}

// Annotation values go into attributes read back as expressions: texts write their quote,
// ampersand and angle brackets as entities, characters their code, floating values every digit
// they need; the saved text reads back as the same type.
TEST_F(XmlTypesTest, SavedAnnotationTextsAreEscaped)
{
    // The XML reader has already replaced the entities when the default of s is stored, so the
    // type holds the plain characters and the saver has to escape them again.
    root_ = parse(R"(<dds><types>
  <struct name="T">
    <member name="s" type="string" stringMaxLength="20" default="a&amp;&quot;&lt;b&gt;'"/>
    <member name="c" type="char8" default="65"/>
    <member name="w" type="wchar" default="66"/>
    <member name="f" type="float32" default="1.5"/>
    <member name="g" type="float64" default="1e-07"/>
    <member name="h" type="float32" default="0.1"/>
    <member name="o" type="uint8" default="7"/>
    <member name="b" type="boolean" default="1"/>
  </struct>
</types></dds>)");
    ASSERT_NE(root_, nullptr);
    DDS_XMLObject *types = VOXXMLObject_getFirstChild(root_);
    const std::string saved = xmltest::saveAndCount([&](VOXXMLSaveContext *c) { DDS_XMLObject_save(types, c); });
    // The apostrophe was plain in the input and comes back as an entity, so the saved text differs
    // from the source while meaning the same.
    EXPECT_NE(saved.find("default=\"a&amp;&quot;&lt;b&gt;&apos;\""), std::string::npos) << saved;
    DDS_XMLObject *again = parse("<dds>" + saved + "</dds>");
    ASSERT_NE(again, nullptr) << saved;
    DDS_ExceptionCode_t ex = 0;
    // Equality covers the floating defaults too: 0.1 has no exact binary form, so too few digits
    // in the text would read back as another value.
    EXPECT_TRUE(DDS_TypeCode_equal(typeOf(again, "T"), typeOf(root_, "T"), &ex)) << saved;
    DDS_XMLParser_free_dom(parser_, again);
}

// Reads single types from a file on disk. Each result is deleted by the test, and the failures
// tell a type that isn't found from a bad argument.
TEST_F(XmlTypesTest, TypeFileGivesAnOptimizedCopyOwnedByTheCaller)
{
    // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the X
    // characters.
    char dir[] = "/tmp/xmltypesXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/types.xml";
    {
        // A copy, since the text is cut at both ends: up to the types start tag, then from the
        // last dds end tag on.
        std::string text = LIBRARY;
        // A type file has types as its root.
        text = text.substr(text.find("<types>"));
        text = text.substr(0, text.rfind("</dds>"));
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before the parser opens the file.
        std::ofstream(path) << text;
    }
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    // Starts at a value other than 0, so the check below proves that a successful call resets it.
    DDS_ExceptionCode_t ex = 7;
    DDS_TypeCode *scene = DDS_TypeCodeFactory_create_tc_from_xml_file(factory, path.c_str(), "Scene", nullptr,
                                                                      255, 100, &ex);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(ex, 0);
    // Scene has the seven members id, name, grid, shapes, color, flags and later.
    EXPECT_EQ(DDS_TypeCode_member_count(scene, nullptr), 7u);
    DDS_TypeCode *point = DDS_TypeCodeFactory_create_tc_from_xml_file(factory, path.c_str(), "Geo::Point", nullptr,
                                                                      255, 100, &ex);
    ASSERT_NE(point, nullptr);
    // The type keeps its full name with the module, even when it is taken out of its document.
    EXPECT_STREQ(DDS_TypeCode_name(point, nullptr), "Geo::Point");
    // The types were separate results of two calls, so each gets its own delete.
    DDS_TypeCodeFactory_delete_tc(factory, point, nullptr);
    DDS_TypeCodeFactory_delete_tc(factory, scene, nullptr);

    // The file found along the include paths; the caller's sequence is left as it was.
    DDS_StringSeq paths = DDS_SEQUENCE_INITIALIZER;
    // Two slots: the first directory does not exist, so the search has to go on to the second
    // instead of failing.
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&paths, 2, 2));
    *DDS_StringSeq_get_reference(&paths, 0) = DDS_String_dup("/nonexistent");
    *DDS_StringSeq_get_reference(&paths, 1) = DDS_String_dup(dir);
    // The name has no directory, so the file can be found through the paths and not as given.
    DDS_TypeCode *found = DDS_TypeCodeFactory_create_tc_from_xml_file(factory, "types.xml", "Geo::Shape", &paths,
                                                                      255, 100, &ex);
    ASSERT_NE(found, nullptr);
    // The call may extend its own list of places to look, but the caller's sequence must still
    // have two elements.
    EXPECT_EQ(DDS_StringSeq_get_length(&paths), 2);
    DDS_TypeCodeFactory_delete_tc(factory, found, nullptr);
    // Releases the sequence together with the duplicated strings in it.
    DDS_StringSeq_finalize(&paths);

    testsupport::LogCapture capture;
    // Geo::Name is in the file, but as a typedef, and this call does not give typedefs out: it
    // reports the type as not found.
    EXPECT_EQ(DDS_TypeCodeFactory_create_tc_from_xml_file(factory, path.c_str(), "Geo::Name", nullptr, 255, 100, &ex),
              nullptr);
    // A missing type returns null with the exception code at 0, so a caller has to test the
    // pointer and not the code alone.
    EXPECT_EQ(ex, 0);
    EXPECT_TRUE(capture.contains("Type '" + path + "::Geo::Name' not found")) << capture.joined();
    EXPECT_EQ(DDS_TypeCodeFactory_create_tc_from_xml_file(nullptr, path.c_str(), "Scene", nullptr, 255, 100, &ex),
              nullptr);
    // A null factory is a bad argument and, unlike the missing type above, does set the code.
    EXPECT_EQ(ex, DDS_EXCEPTION_BAD_PARAMETER);
    EXPECT_EQ(DDS_TypeCodeFactory_create_tc_from_xml_file(factory, (std::string(dir) + "/missing.xml").c_str(),
                                                          "Scene", nullptr, 255, 100, &ex),
              nullptr);
    EXPECT_TRUE(capture.contains("error parsing types file"));
    // The file goes first because rmdir removes a directory just when it is empty.
    std::remove(path.c_str());
    rmdir(dir);
}

// A document that must be refused: a label for failure output, the content of the types element
// and a part of the message to expect.
struct BadCase {
    const char *what;
    const char *body;
    // Matched as a substring. Some entries are short, such as "small", where the rest of the
    // message is not checked.
    const char *message;
};

TEST_F(XmlTypesTest, BadDocumentsAreRefusedWithTheLineAndLeaveNothingBehind)
{
    // Many entries sit one step past a limit: 32768 for a short, 256 for an octet, 268419072 for a
    // member id. Others reach the bad value by a detour: the label 1+2 repeats the label 3, and D
    // * 2 with D at 20000 gives 40000, too much for a short though fine for the long it comes
    // from. The cases of a type holding itself go through members, arrays, bases, unions and
    // typedefs.
    const BadCase CASES[] = {
            {"undefined type", "<struct name=\"A\">\n<member name=\"m\" type=\"nonBasic\" nonBasicTypeName=\"Nope\"/></struct>",
             "line 4: type 'Nope' not found"},
            {"unknown autoid", "<struct name=\"A\" autoid=\"random\"><member name=\"m\" type=\"long\"/></struct>",
             "expected values: 'sequential' or 'hash'"},
            {"typedef cycle", "<typedef name=\"X\" type=\"nonBasic\" nonBasicTypeName=\"Y\"/>\n"
                              "<typedef name=\"Y\" type=\"nonBasic\" nonBasicTypeName=\"X\"/>",
             "is part of a cycle of typedefs"},
            {"overflowing constant", "<const name=\"C\" type=\"long\" value=\"1 / 0\"/>", "division by zero"},
            {"modulo by zero", "<const name=\"C\" type=\"long\" value=\"7 % (3 - 3)\"/>", "modulo by zero"},
            {"shift of a double", "<const name=\"C\" type=\"double\" value=\"1.0 &lt;&lt; 2\"/>",
             "invalid left-shift operator"},
            {"bound too large", "<struct name=\"A\"><member name=\"s\" type=\"long\" sequenceMaxLength=\"2147483648\"/></struct>",
             "large"},
            {"negative bound", "<struct name=\"A\"><member name=\"s\" type=\"string\" stringMaxLength=\"-2\"/></struct>",
             "small"},
            {"zero dimension", "<struct name=\"A\"><member name=\"s\" type=\"long\" arrayDimensions=\"0\"/></struct>",
             "small"},
            {"late zero dimension", "<struct name=\"A\"><member name=\"s\" type=\"long\" arrayDimensions=\"N\"/></struct>\n"
                                    "<const name=\"N\" type=\"long\" value=\"0\"/>",
             "small"},
            {"undefined constant", "<struct name=\"A\"><member name=\"s\" type=\"long\" arrayDimensions=\"NOPE\"/></struct>",
             "error evaluating const expression"},
            {"duplicate member name", "<struct name=\"A\"><member name=\"m\" type=\"long\"/>"
                                      "<member name=\"m\" type=\"short\"/></struct>",
             "the name is already used"},
            {"duplicate member id", "<struct name=\"A\"><member name=\"a\" type=\"long\" id=\"4\"/>"
                                    "<member name=\"b\" type=\"short\" id=\"4\"/></struct>",
             "the id or label is already used"},
            {"repeated union label", "<union name=\"U\"><discriminator type=\"long\"/>"
                                     "<case><caseDiscriminator value=\"3\"/><member name=\"a\" type=\"long\"/></case>"
                                     "<case><caseDiscriminator value=\"1+2\"/><member name=\"b\" type=\"long\"/></case></union>",
             "the id or label is already used"},
            {"enumerator out of range", "<enum name=\"E\"><enumerator name=\"A\" value=\"2147483648\"/></enum>",
             "Enumerator value '2147483648' outside range"},
            {"enumerator named later", "<enum name=\"E\"><enumerator name=\"A\" value=\"LATER\"/></enum>"
                                       "<const name=\"LATER\" type=\"long\" value=\"1\"/>",
             "cannot be evaluated"},
            {"key optional", "<struct name=\"A\"><member name=\"k\" type=\"long\" key=\"true\" optional=\"true\"/></struct>",
             "keyed members can't be optional"},
            {"id out of range", "<struct name=\"A\"><member name=\"k\" type=\"long\" id=\"268419072\"/></struct>",
             "id attribute must be in the interval [0,268419071]"},
            {"bad bit field type", "<struct name=\"A\"><member name=\"b\" type=\"boolean\" bitField=\"1\"/></struct>",
             "bit fields are not allowed with this member type"},
            {"union member without label", "<union name=\"U\"><discriminator type=\"long\"/>"
                                           "<case><member name=\"a\" type=\"long\"/></case></union>",
             "Missing discriminator value(s) for union member"},
            {"octet discriminator", "<union name=\"U\"><discriminator type=\"octet\"/></union>",
             "discriminator type not valid"},
            {"bad bit bound", "<bitset name=\"B\" bitBound=\"65\"/>", "invalid bitBound"},
            {"capital extensibility", "<struct name=\"A\" extensibility=\"APPENDABLE\"/>",
             "extensibility value not valid"},
            {"flat data with xcdr", "<struct name=\"A\" languageBinding=\"flat_data\" allowed_data_representation=\"xcdr\"/>",
             "language_binding set to flat_data requires allowed_data_representation set to xcdr2"},
            {"valuetype on sparse base", "<sparse_valuetype name=\"S\"><member name=\"a\" type=\"long\" id=\"1\"/></sparse_valuetype>"
                                         "<valuetype name=\"V\" baseClass=\"S\"/>",
             "base type 'S' is not a valuetype"},
            {"sparse on a struct base", "<struct name=\"B\"><member name=\"a\" type=\"long\"/></struct>"
                                        "<sparse_valuetype name=\"S\" baseClass=\"B\"/>",
             "base type 'B' is not a sparse_valuetype"},
            {"sparse member without id", "<sparse_valuetype name=\"S\"><member name=\"a\" type=\"long\"/></sparse_valuetype>",
             "Attributes 'id' or 'hashid' are required"},
            {"sparse id too large", "<sparse_valuetype name=\"S\"><member name=\"a\" type=\"long\" id=\"65520\"/></sparse_valuetype>",
             "id attribute must be in the interval [0,0xFFF0]"},
            {"optional and required", "<struct name=\"A\"><member name=\"a\" type=\"long\" optional=\"true\" required=\"true\"/></struct>",
             "inconsistent values for attributes 'required' and 'optional'"},
            {"required union member", "<union name=\"U\"><discriminator type=\"long\"/><case><caseDiscriminator value=\"1\"/>"
                                      "<member name=\"a\" type=\"long\" required=\"true\"/></case></union>",
             "members in unions are always optional"},
            {"default on optional member", "<struct name=\"A\"><member name=\"a\" type=\"long\" optional=\"true\" default=\"1\"/></struct>",
             "default annotation is not supported for optional members"},
            {"min above max", "<struct name=\"A\"><member name=\"a\" type=\"long\" min=\"10\" max=\"1\"/></struct>",
             "annotation values are inconsistent"},
            {"string constant in a bound", "<const name=\"S\" type=\"string\" value=\"abc\"/>"
                                           "<struct name=\"A\"><member name=\"a\" type=\"long\" sequenceMaxLength=\"S\"/></struct>",
             "Found constant object 'S' but the value is unresolved"},
            {"constant of a struct type", "<struct name=\"T\"/><const name=\"C\" type=\"nonBasic\" nonBasicTypeName=\"T\" value=\"1\"/>",
             "is not a typedef or enum"},
            {"bit bound zero", "<bitset name=\"B\" bitBound=\"0\"/>", "invalid bitBound"},
            {"self-referencing constant", "<const name=\"C\" type=\"long\" value=\"C + 1\"/>",
             "error evaluating const expression"},
            // Types of no finite size: holding themselves by value, directly or through others.
            {"struct holding itself", "<struct name=\"S\"><member name=\"s\" type=\"nonBasic\" nonBasicTypeName=\"S\"/></struct>",
             "type 'S' holds itself by value"},
            {"struct holding an array of itself",
             "<struct name=\"S\"><member name=\"s\" type=\"nonBasic\" nonBasicTypeName=\"S\" arrayDimensions=\"2\"/></struct>",
             "type 'S' holds itself by value"},
            {"struct its own base", "<struct name=\"S\" baseType=\"S\"><member name=\"a\" type=\"long\"/></struct>",
             "type 'S' holds itself by value (through its members or bases)"},
            {"mutual bases", "<struct name=\"A\" baseType=\"B\"><member name=\"a\" type=\"long\"/></struct>\n"
                             "<struct name=\"B\" baseType=\"A\"><member name=\"b\" type=\"long\"/></struct>",
             "holds itself by value (through its members or bases)"},
            {"mutual members", "<struct name=\"A\"><member name=\"b\" type=\"nonBasic\" nonBasicTypeName=\"B\"/></struct>\n"
                               "<struct name=\"B\"><member name=\"a\" type=\"nonBasic\" nonBasicTypeName=\"A\"/></struct>",
             "holds itself by value (through its members or bases)"},
            {"mutual members through an array and a union",
             "<struct name=\"A\"><member name=\"u\" type=\"nonBasic\" nonBasicTypeName=\"U\" arrayDimensions=\"3\"/></struct>\n"
             "<union name=\"U\"><discriminator type=\"long\"/><case><caseDiscriminator value=\"1\"/>"
             "<member name=\"a\" type=\"nonBasic\" nonBasicTypeName=\"A\"/></case></union>",
             "holds itself by value (through its members or bases)"},
            {"struct holding itself through a typedef",
             "<typedef name=\"T\" type=\"nonBasic\" nonBasicTypeName=\"S\"/>\n"
             "<struct name=\"S\"><member name=\"t\" type=\"nonBasic\" nonBasicTypeName=\"T\"/></struct>",
             "holds itself by value (through its members or bases)"},
            {"valuetype deriving from a struct holding it",
             "<valuetype name=\"V\" baseClass=\"W\"><member name=\"a\" type=\"long\"/></valuetype>\n"
             "<valuetype name=\"W\"><member name=\"v\" type=\"nonBasic\" nonBasicTypeName=\"V\"/></valuetype>",
             "holds itself by value (through its members or bases)"},
            // A const's value must fit its type, however it is reached.
            {"long const past its range", "<const name=\"C\" type=\"long\" value=\"2147483647 + 1\"/>",
             "Value 2147483648 of const 'C' is outside the range of its type 'long'"},
            {"long const below its range", "<const name=\"C\" type=\"long\" value=\"-2147483647 - 2\"/>",
             "Value -2147483649 of const 'C' is outside the range of its type 'long'"},
            {"short const", "<const name=\"C\" type=\"short\" value=\"32768\"/>", "outside the range"},
            {"unsigned short const", "<const name=\"C\" type=\"unsignedShort\" value=\"65536\"/>",
             "outside the range"},
            {"unsigned long const", "<const name=\"C\" type=\"unsignedLong\" value=\"4294967296\"/>",
             "outside the range"},
            {"octet const", "<const name=\"C\" type=\"octet\" value=\"256\"/>", "outside the range"},
            {"boolean const", "<const name=\"C\" type=\"boolean\" value=\"2\"/>", "outside the range"},
            {"char const", "<const name=\"C\" type=\"char\" value=\"256\"/>", "outside the range"},
            {"wchar const", "<const name=\"C\" type=\"wchar\" value=\"65536\"/>", "outside the range"},
            // Arithmetic wraps at 64 bits; the wrapped value is checked against the const's type.
            {"unsigned long const of a wrapped negative", "<const name=\"C\" type=\"uint32\" value=\"-1\"/>",
             "Value 18446744073709551615 of const 'C' is outside the range of its type 'uint32'"},
            {"long const of a wrapped sum", "<const name=\"C\" type=\"int32\" value=\"9223372036854775807 + 1\"/>",
             "is outside the range of its type 'int32'"},
            {"const through a typedef", "<typedef name=\"T\" type=\"short\"/>"
                                        "<const name=\"C\" type=\"nonBasic\" nonBasicTypeName=\"T\" value=\"40000\"/>",
             "outside the range of its type 'nonBasic'"},
            {"const through a later typedef", "<const name=\"C\" type=\"nonBasic\" nonBasicTypeName=\"T\" value=\"256\"/>"
                                              "<typedef name=\"T\" type=\"octet\"/>",
             "outside the range of its type 'nonBasic'"},
            {"const from a later const", "<const name=\"C\" type=\"short\" value=\"D * 2\"/>"
                                         "<const name=\"D\" type=\"long\" value=\"20000\"/>",
             "Value 40000 of const 'C' is outside the range"},
            {"member without name or bit field", "<struct name=\"A\"><member type=\"long\"/></struct>",
             "required attribute failure: 3 name"},
            {"negative member id", "<struct name=\"A\"><member name=\"a\" type=\"long\" id=\"-1\"/></struct>",
             "id attribute must be in the interval [0,268419071]"},
            {"id on a typedef", "<typedef name=\"T\" type=\"long\" id=\"3\"/>", "attribute 'id' is not declared"},
            {"default not a number", "<struct name=\"A\"><member name=\"a\" type=\"long\" default=\"abc\"/></struct>",
             "Parse error at line 3 getting default annotation value"},
            {"min not a number", "<struct name=\"A\"><member name=\"a\" type=\"long\" min=\"abc\"/></struct>",
             "Parse error at line 3 getting min annotation value"},
            {"deep nesting", "<const name=\"C\" type=\"long\" value=\"((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((1))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))\"/>",
             "expression nested too deeply"},
    };
    const char *good = "<dds><types><struct name=\"Kept\"><member name=\"m\" type=\"long\"/></struct></types></dds>";
    // This tree stays in place through all the cases, so each refused document is added to the
    // same one.
    root_ = parse(good);
    ASSERT_NE(root_, nullptr);
    for (const BadCase &c : CASES) {
        // A new capture for each case, so a message of an earlier case can't satisfy a later
        // check.
        testsupport::LogCapture capture;
        const std::string text = std::string("<dds>\n<types>\n") + c.body + "\n</types>\n</dds>";
        const char *pieces[] = {text.c_str()};
        // With root_ as the last argument the text joins the existing tree. Null tells of the
        // refusal; root_ itself stays valid and is used again.
        EXPECT_EQ(DDS_XMLParser_parse_from_string(parser_, nullptr, 0, pieces, 1, root_), nullptr) << c.what;
        EXPECT_TRUE(capture.contains(c.message)) << c.what << ":\n" << capture.joined();
        // The tree keeps only the earlier document's definitions.
        DDS_XMLObject *types = VOXXMLObject_getFirstChild(root_);
        ASSERT_NE(types, nullptr);
        // Just Kept may remain. Several bad bodies define a valid type before the faulty one, and
        // that has to be taken back as well. A leftover would also raise the count in the cases
        // after it.
        EXPECT_EQ(VOXXMLObject_getChildCount(types), 1) << c.what;
    }
}

// One document covers numbering, bounds and late definitions, because the rules meet: an id may
// depend on a base that comes later, and a bound on a constant that does.
TEST_F(XmlTypesTest, MemberIdsBoundsAndForwardReferences)
{
    root_ = parse(R"(<dds><types>
  <module name="M" autoid="hash">
    <struct name="H"><member name="a" type="long"/><member name="b" type="long" id="7"/></struct>
  </module>
  <module name="N" autoid="HASH">
    <struct name="H"><member name="a" type="long"/></struct>
    <struct name="Q" autoid="Sequential"><member name="a" type="long"/></struct>
  </module>
  <struct name="S">
    <member name="a" type="long" id="10"/>
    <member name="b" type="long"/>
    <member name="bits" type="short" bitField="3"/>
    <member name="s" type="string" stringMaxLength="-1"/>
    <member name="f" type="nonBasic" nonBasicTypeName="F"/>
  </struct>
  <valuetype name="V" baseClass="B"><member name="v" type="long"/></valuetype>
  <struct name="B"><member name="b0" type="long"/><member name="b1" type="long"/></struct>
  <struct name="F"><member name="x" type="long"/></struct>
  <struct name="R1"><member name="r" type="nonBasic" nonBasicTypeName="R2"/></struct>
  <struct name="R2"><member name="r" type="nonBasic" nonBasicTypeName="R1" sequenceMaxLength="2"/></struct>
  <const name="STR" type="string" value="abc"/>
  <struct name="C1"><member name="c" type="nonBasic" nonBasicTypeName="C2"/><member name="s" type="string" stringMaxLength="UNB"/></struct>
  <struct name="C2"><member name="c" type="nonBasic" nonBasicTypeName="C3"/></struct>
  <struct name="C3"><member name="x" type="long"/></struct>
  <const name="UNB" type="long" value="-1"/>
  <struct name="Dims"><member name="two" type="long" arrayDimensions="2, 3"/><member name="spaced" type="long" arrayDimensions="1 0"/></struct>
</types></dds>)");
    ASSERT_NE(root_, nullptr);
    DDS_TypeCode *s = typeOf(root_, "S");
    // The explicit id 10 is used as it is, and b, which has none, continues from it with 11.
    EXPECT_EQ(DDS_TypeCode_member_id(s, 0, nullptr), 10);
    EXPECT_EQ(DDS_TypeCode_member_id(s, 1, nullptr), 11);
    // The width is read from the member record itself; bits is the third member, so its index is
    // 2.
    EXPECT_EQ(s->_members[2]._bits, 3);
    // A string bound of -1 asks for no limit and is stored as the largest length, not as a
    // negative number.
    EXPECT_EQ(DDS_TypeCode_length(DDS_TypeCode_member_type(s, 3, nullptr), nullptr),
              static_cast<DDS_UnsignedLong>(DDS_XML_UNBOUNDED_MAX));
    EXPECT_FALSE(DDS_TypeCode_has_unresolved_symbols(s));
    DDS_TypeCode *h = typeOf(root_, "M::H");
    // An explicit id wins over the hashing set on the module.
    EXPECT_EQ(DDS_TypeCode_member_id(h, 1, nullptr), 7);
    // In sequence this first member would get 0, so a different value shows that the name was
    // hashed. The upper limit keeps hashed ids within 28 bits.
    EXPECT_NE(DDS_TypeCode_member_id(h, 0, nullptr), 0);
    EXPECT_LT(DDS_TypeCode_member_id(h, 0, nullptr), 0x10000000);
    // The autoid word is read in any letter case.
    EXPECT_EQ(DDS_TypeCode_member_id(typeOf(root_, "N::H"), 0, nullptr), DDS_TypeCode_member_id(h, 0, nullptr));
    // The struct's own autoid overrides the module's, so its first member is numbered from 0
    // again.
    EXPECT_EQ(DDS_TypeCode_member_id(typeOf(root_, "N::Q"), 0, nullptr), 0);
    // The base defined later numbers the derived members after its own.
    DDS_TypeCode *v = typeOf(root_, "V");
    // V comes before its base B in the document. B has the ids 0 and 1 for b0 and b1, so v must be
    // 2, which can be known just after B is read.
    EXPECT_EQ(DDS_TypeCode_member_id(v, 0, nullptr), 2);
    EXPECT_FALSE(DDS_TypeCode_has_unresolved_symbols(v));
    // A chain of forward references resolves at the one end tag; a later constant of -1 as a
    // string bound is the unbounded length.
    DDS_TypeCode *c1 = typeOf(root_, "C1");
    // C1 names C2, C2 names C3, and each is defined after its use, so filling in C1 takes more
    // than one step.
    EXPECT_FALSE(DDS_TypeCode_has_unresolved_symbols(c1));
    DDS_TypeCode *c2 = DDS_TypeCode_member_type(c1, 0, nullptr);
    // Reached through C1 and C2, so the inner types must hold the completed C3 with its member x,
    // and not a placeholder.
    EXPECT_EQ(DDS_TypeCode_member_count(DDS_TypeCode_member_type(c2, 0, nullptr), nullptr), 1u);
    EXPECT_EQ(DDS_TypeCode_length(DDS_TypeCode_member_type(c1, 1, nullptr), nullptr),
              static_cast<DDS_UnsignedLong>(DDS_XML_UNBOUNDED_MAX));
    // Dimensions are separated by commas; blanks inside are dropped ("1 0" is ten).
    DDS_TypeCode *dims = typeOf(root_, "Dims");
    DDS_TypeCode *two = DDS_TypeCode_member_type(dims, 0, nullptr);
    ASSERT_EQ(DDS_TypeCode_array_dimension_count(two, nullptr), 2u);
    // Without the comma rule "2, 3" would be one number; the blank after the comma is ignored.
    EXPECT_EQ(DDS_TypeCode_array_dimension(two, 0, nullptr), 2u);
    EXPECT_EQ(DDS_TypeCode_array_dimension(two, 1, nullptr), 3u);
    DDS_TypeCode *spaced = DDS_TypeCode_member_type(dims, 1, nullptr);
    ASSERT_EQ(DDS_TypeCode_array_dimension_count(spaced, nullptr), 1u);
    EXPECT_EQ(DDS_TypeCode_array_dimension(spaced, 0, nullptr), 10u);
    // Mutually recursive structs keep their placeholders without failing the document.
    EXPECT_TRUE(DDS_TypeCode_has_unresolved_symbols(typeOf(root_, "R1")));
}

// Recursion through a sequence or an external member refers to the type instead of holding it:
// such documents are still read, however the recursion is spelled.
TEST_F(XmlTypesTest, RecursionThroughSequencesOrExternalMembersIsKept)
{
    // Each cycle has at least one link that isn't by value: a sequence, an external member, an
    // array whose elements are sequences, one external link of a mutual pair, or a typedef of an
    // unbounded sequence. The same cycles made of plain members are refused.
    const char *const DOCUMENTS[] = {
            "<struct name=\"S\"><member name=\"s\" type=\"nonBasic\" nonBasicTypeName=\"S\" sequenceMaxLength=\"4\"/></struct>",
            "<struct name=\"S\"><member name=\"s\" type=\"nonBasic\" nonBasicTypeName=\"S\" external=\"true\"/></struct>",
            "<struct name=\"S\"><member name=\"s\" type=\"nonBasic\" nonBasicTypeName=\"S\" sequenceMaxLength=\"4\" "
            "arrayDimensions=\"2\"/></struct>",
            "<struct name=\"A\"><member name=\"b\" type=\"nonBasic\" nonBasicTypeName=\"B\" external=\"true\"/></struct>"
            "<struct name=\"B\"><member name=\"a\" type=\"nonBasic\" nonBasicTypeName=\"A\"/></struct>",
            "<typedef name=\"L\" type=\"nonBasic\" nonBasicTypeName=\"S\" sequenceMaxLength=\"-1\"/>"
            "<struct name=\"S\"><member name=\"l\" type=\"nonBasic\" nonBasicTypeName=\"L\"/></struct>",
    };
    for (const char *body : DOCUMENTS) {
        DDS_XMLObject *root = parse(std::string("<dds><types>") + body + "</types></dds>");
        // Acceptance is the whole check; the types may well keep placeholders, as R1 does in the
        // test before.
        EXPECT_NE(root, nullptr) << body;
        // The check above doesn't stop the loop, so a refused document must be skipped here.
        if (root != nullptr) {
            DDS_XMLParser_free_dom(parser_, root);
        }
    }
}

// Reads one document with a small type for each attribute and looks at the resulting kind, mask,
// label or dimension, then at how a few of them are saved.
TEST_F(XmlTypesTest, SettingsOfTheTypeElements)
{
    root_ = parse(R"(<dds><types>
  <struct name="App" extensibility="appendable"/>
  <struct name="Flat" languageBinding="flat_data"/>
  <struct name="Xml" data_representation="xml"/>
  <struct name="NotTop" topLevel="false"/>
  <union name="U" topLevel="false"><discriminator type="short"/>
    <case><caseDiscriminator value="1"/><member name="a" type="long"/></case>
    <case><caseDiscriminator value="2"/><member name="b" type="long"/></case>
    <case><caseDiscriminator value="default"/><member name="c" type="long"/></case></union>
  <typedef name="T" type="long"/>
  <bitset name="B8" bitBound="8"/>
  <bitset name="B9" bitBound="9"/>
  <bitset name="B64" bitBound="64"/>
  <enum name="E"><enumerator name="X"/><enumerator name="Y"/></enum>
  <const name="EC" type="nonBasic" nonBasicTypeName="E" value="Y"/>
  <struct name="UsesEnumConst"><member name="a" type="long" arrayDimensions="EC + 1"/></struct>
  <struct name="Unbounded"><member name="s" type="string" stringMaxLength="MINUS"/></struct>
  <const name="MINUS" type="long" value="-1"/>
  <const name="WRAPPED" type="int64" value="9223372036854775807 + 1 + 9223372036854775807 + 3"/>
  <const name="NARROW" type="int8" value="WRAPPED * 4"/>
  <struct name="WrappedDims"><member name="a" type="long" arrayDimensions="-1>>60, NARROW"/></struct>
  <valuetype name="MutBase" extensibility="mutable"/>
  <valuetype name="Derived" baseClass="MutBase"/>
  <valuetype name="VNotTop" topLevel="false"/>
  <valuetype name="VNested" nested="true"/>
</types></dds>)");
    ASSERT_NE(root_, nullptr);
    // Gives the XML element and not its TypeCode, because being top-level is a property of the
    // element. It reads root_ at the time of the call.
    auto element = [&](const char *name) {
        return reinterpret_cast<DDS_XMLTypeCode *>(DDS_XMLObject_lookup(VOXXMLObject_getFirstChild(root_), name));
    };
    // The word appendable and the constant for extensible name the same kind.
    EXPECT_EQ(DDS_TypeCode_extensibility_kind(typeOf(root_, "App"), nullptr), DDS_EXTENSIBLE_EXTENSIBILITY);
    // Flat data works with xcdr2 alone, so a struct that names no representation gets the mask for
    // it, 4, without asking.
    EXPECT_EQ(DDS_TypeCode_data_representation_mask(typeOf(root_, "Flat"), nullptr), 4u);
    EXPECT_EQ(DDS_TypeCode_data_representation_mask(typeOf(root_, "Xml"), nullptr), 2u);
    // A struct is top-level unless told otherwise, so App, which says nothing, is the counterpart.
    EXPECT_FALSE(DDS_XMLTypeCode_is_top_level(element("NotTop")));
    EXPECT_TRUE(DDS_XMLTypeCode_is_top_level(element("App")));
    EXPECT_FALSE(DDS_XMLTypeCode_is_top_level(element("U")));
    // A typedef is not top-level, even though it has no attribute that says so.
    EXPECT_FALSE(DDS_XMLTypeCode_is_top_level(element("T")));
    // A value type ignores topLevel: only nested makes it not top-level.
    EXPECT_TRUE(DDS_XMLTypeCode_is_top_level(element("VNotTop")));
    EXPECT_FALSE(DDS_XMLTypeCode_is_top_level(element("VNested")));
    DDS_TypeCode *u = typeOf(root_, "U");
    EXPECT_EQ(DDS_TypeCode_kind(DDS_TypeCode_discriminator_type(u, nullptr), nullptr), DDS_TK_SHORT);
    // The default case is the third of three, so its zero-based index is 2.
    EXPECT_EQ(DDS_TypeCode_default_index(u, nullptr), 2);
    EXPECT_EQ(DDS_TypeCode_member_label(u, 2, 0, nullptr), DDS_XML_UNION_DEFAULT_LABEL);
    // The content is the smallest unsigned integer that holds the bits: 8 still fit an octet, 9
    // need a short, and 64 take the largest.
    EXPECT_EQ(DDS_TypeCode_kind(DDS_TypeCode_content_type(typeOf(root_, "B8"), nullptr), nullptr), DDS_TK_OCTET);
    EXPECT_EQ(DDS_TypeCode_kind(DDS_TypeCode_content_type(typeOf(root_, "B9"), nullptr), nullptr), DDS_TK_USHORT);
    EXPECT_EQ(DDS_TypeCode_kind(DDS_TypeCode_content_type(typeOf(root_, "B64"), nullptr), nullptr),
              DDS_TK_ULONGLONG);
    // EC is the enumerator Y, the second one, so its value is 1 and EC + 1 gives 2.
    EXPECT_EQ(DDS_TypeCode_array_dimension(DDS_TypeCode_member_type(typeOf(root_, "UsesEnumConst"), 0, nullptr), 0,
                                           nullptr),
              2u);
    // Dimensions and consts of the alias type names, with 64-bit arithmetic that wraps.
    const DDS_TypeCode *wrapped = DDS_TypeCode_member_type(typeOf(root_, "WrappedDims"), 0, nullptr);
    // The shift is unsigned here: -1 is 64 set bits, and moving them right by 60 leaves four, so
    // 15. A signed shift would have left -1.
    EXPECT_EQ(DDS_TypeCode_array_dimension(wrapped, 0, nullptr), 15u);
    // WRAPPED adds up to 2 to the power of 64 plus 2, which wraps to 2. NARROW is 2 * 4, so 8, and
    // fits int8 because the check is made on the wrapped value.
    EXPECT_EQ(DDS_TypeCode_array_dimension(wrapped, 1, nullptr), 8u);
    // MINUS is defined after the struct, so the bound is filled in later, and -1 again means no
    // limit.
    EXPECT_EQ(DDS_TypeCode_length(DDS_TypeCode_member_type(typeOf(root_, "Unbounded"), 0, nullptr), nullptr),
              static_cast<DDS_UnsignedLong>(DDS_XML_UNBOUNDED_MAX));
    // Derived sets no extensibility of its own and takes over mutable from its base.
    EXPECT_EQ(DDS_TypeCode_extensibility_kind(typeOf(root_, "Derived"), nullptr), DDS_MUTABLE_EXTENSIBILITY);

    // Saved forms of a few settings.
    const std::string saved = xmltest::saveAndCount(
            [&](VOXXMLSaveContext *c) { DDS_XMLObject_save(VOXXMLObject_getFirstChild(root_), c); });
    // The closing bracket right after the name shows that the default extensibility is left out.
    EXPECT_NE(saved.find("<struct name=\"App\">"), std::string::npos) << saved;
    // No type in the document names this representation; it can come just from the flat data
    // struct.
    EXPECT_NE(saved.find("allowed_data_representation=\"xcdr2\""), std::string::npos) << saved;
    // The bound of 9 is saved as given, though the integer behind it has 16 bits, so reading back
    // keeps the limit.
    EXPECT_NE(saved.find("<bitset name=\"B9\" bitBound=\"9\">"), std::string::npos) << saved;
}

// An expression with the type it is evaluated in and its result.
struct ExpressionCase {
    const char *text;
    // Chooses the arithmetic: -1 >> 60 gives 15 in the unsigned kind, while -8 >> 1 stays
    // negative, -4, in the signed one.
    DDS_TCKind kind;
    // Unsigned results are written as the signed number with the same bits: -1 stands for
    // 18446744073709551615.
    long long expected;
};

// Evaluates expressions directly, without a document. Names are left out until the end, where a
// callback that can't resolve one is supplied.
TEST(XmlExpressionTest, EvaluatesTheGrammarAndRefusesBadText)
{
    // The operators bind as in C: 1<<3|1 is 8|1, so 9, and 8>>1&3 is 4&3, so 0. Division rounds
    // toward zero, giving -3 for -7/2, and the remainder takes the sign of the left side. A shift
    // count of 65 acts as 1, so 3 << 65 is 6, and -1 acts as 63, so 8 >> -1 is 0. Evaluation stops
    // after a complete operand: "5 6" gives 5.
    const ExpressionCase CASES[] = {
            {"2+3*4", DDS_TK_LONGLONG, 14},      {"(2+3)*4", DDS_TK_LONGLONG, 20},  {"1<<3|1", DDS_TK_LONGLONG, 9},
            {"8>>1&3", DDS_TK_LONGLONG, 0},      {"-7/2", DDS_TK_LONGLONG, -3},     {"-7%3", DDS_TK_LONGLONG, -1},
            {"0x10", DDS_TK_LONGLONG, 16},       {"0x", DDS_TK_LONGLONG, 0},        {"'A'", DDS_TK_LONGLONG, 65},
            {"'\\n'", DDS_TK_LONGLONG, 10},      {"TRUE + false", DDS_TK_LONGLONG, 1}, {"5 6", DDS_TK_LONGLONG, 5},
            {"~0", DDS_TK_LONGLONG, -1},         {"-9223372036854775807 - 1", DDS_TK_LONGLONG, -9223372036854775807LL - 1},
            {"0x100000000", DDS_TK_LONGLONG, 4294967296LL},
            // 64-bit two's complement arithmetic wraps around; shift counts are taken modulo 64.
            {"9223372036854775807 + 1 + 9223372036854775807 + 1", DDS_TK_LONGLONG, 0},
            {"-9223372036854775807 - 1 - 1", DDS_TK_LONGLONG, 9223372036854775807LL},
            {"4611686018427387904 * 2", DDS_TK_LONGLONG, -9223372036854775807LL - 1},
            {"(-9223372036854775807 - 1) / -1", DDS_TK_LONGLONG, -9223372036854775807LL - 1},
            {"(-9223372036854775807 - 1) % -1", DDS_TK_LONGLONG, 0},
            {"-(-9223372036854775807 - 1)", DDS_TK_LONGLONG, -9223372036854775807LL - 1},
            {"1 << 63", DDS_TK_LONGLONG, -9223372036854775807LL - 1},
            {"3 << 65", DDS_TK_LONGLONG, 6},
            {"-8 >> 1", DDS_TK_LONGLONG, -4},
            {"8 >> -1", DDS_TK_LONGLONG, 0},
            {"-1", DDS_TK_ULONGLONG, -1},
            {"-1 >> 60", DDS_TK_ULONGLONG, 15},
            {"0 - 1", DDS_TK_ULONGLONG, -1},
            {"18446744073709551615 + 1", DDS_TK_ULONGLONG, 0},
            {"3 << 63", DDS_TK_ULONGLONG, -9223372036854775807LL - 1},
            {"1 << 64", DDS_TK_ULONGLONG, 1},
    };
    for (const ExpressionCase &c : CASES) {
        // A new evaluator for each case, without a callback, since these texts contain no names.
        DDS_ExpressionEvaluator *e = DDS_ExpressionEvaluator_new(nullptr, nullptr, 1);
        DDS_ExpressionValue v{};
        // The kind must be set before the call: it is an input that selects the type of the
        // result, not something the evaluator reports.
        v.kind = c.kind;
        EXPECT_EQ(DDS_ExpressionEvaluator_evaluate(e, &v, c.text), DDS_EXPRESSION_RESULT_OK) << c.text;
        // Compared through the signed member for both kinds, which is why the unsigned cases have
        // negative expectations.
        EXPECT_EQ(v.value.ll, c.expected) << c.text;
        DDS_ExpressionEvaluator_delete(e);
    }
    // This evaluator and value are used again for the calls below, including those that fail.
    DDS_ExpressionEvaluator *e = DDS_ExpressionEvaluator_new(nullptr, nullptr, 1);
    DDS_ExpressionValue v{};
    v.kind = DDS_TK_ULONGLONG;
    EXPECT_EQ(DDS_ExpressionEvaluator_evaluate(e, &v, "18446744073709551614 + 1"), DDS_EXPRESSION_RESULT_OK);
    // One below the largest value plus 1 reaches the largest, all bits set, without wrapping.
    EXPECT_EQ(v.value.ull, ~0ULL);
    // The kind is still unsigned from the call before. The same text in the signed kind gives the
    // smallest negative number.
    EXPECT_EQ(DDS_ExpressionEvaluator_evaluate(e, &v, "1 << 63"), DDS_EXPRESSION_RESULT_OK);
    EXPECT_EQ(v.value.ull, 1ULL << 63);
    // The kind is changed for the next text, since the exponent form is read as a floating value.
    v.kind = DDS_TK_DOUBLE;
    EXPECT_EQ(DDS_ExpressionEvaluator_evaluate(e, &v, "1e3"), DDS_EXPRESSION_RESULT_OK);
    EXPECT_DOUBLE_EQ(v.value.d, 1000.0);

    // A text to be refused in the given kind, with a part of the logged reason.
    struct Bad {
        const char *text;
        DDS_TCKind kind;
        const char *message;
    };
    // The kind matters for several entries: 9223372036854775808 is one more than the signed kind
    // can hold, though the unsigned one reads larger numbers. A floating divisor as small as 1e-20
    // counts as zero, and % and ~ are not available for doubles.
    const Bad BAD[] = {{"--1", DDS_TK_LONGLONG, "expected '(' or number"}, {"1.2.3", DDS_TK_DOUBLE, "unexpected '.'"},
                       {"12AB", DDS_TK_LONGLONG, "unexpected hexadecimal digit"}, {"a:b", DDS_TK_LONGLONG, "expected '::'"},
                       {"''", DDS_TK_LONGLONG, "empty character"},           {"1/0", DDS_TK_LONGLONG, "Division error"},
                       {"1.0/1e-20", DDS_TK_DOUBLE, "Division error"},      {"5.0%2.0", DDS_TK_DOUBLE, "Modulo error"},
                       {"", DDS_TK_LONGLONG, "empty expression"},           {"()", DDS_TK_LONGLONG, "empty parenthesis"},
                       {"(1", DDS_TK_LONGLONG, "expected ')'"},             {"1 < 2", DDS_TK_LONGLONG, "expected '<'"},
                       {"~1.0", DDS_TK_DOUBLE, "invalid bitflip operator"},
                       {"9223372036854775808", DDS_TK_LONGLONG, "invalid number"},
                       {"1 % 0", DDS_TK_ULONGLONG, "Modulo error"}};
    for (const Bad &b : BAD) {
        testsupport::LogCapture capture;
        // Set in each round, because the entries mix signed, unsigned and double.
        v.kind = b.kind;
        const int rc = DDS_ExpressionEvaluator_evaluate(e, &v, b.text);
        // The evaluator is the same throughout, so an error must leave it fit for the next text.
        EXPECT_EQ(rc, DDS_EXPRESSION_RESULT_ERROR) << b.text;
        EXPECT_TRUE(capture.contains(b.message)) << b.text << ": " << capture.joined();
    }
    // A name the callback cannot resolve yet is passed through.
    DDS_ExpressionEvaluator_delete(e);
    // The lambda captures nothing, so it converts to the plain function pointer wanted here. It
    // returns 3 for any name and leaves the value untouched.
    e = DDS_ExpressionEvaluator_new(
            [](DDS_ExpressionEvaluator *, DDS_ExpressionValue *, const char *, void *) { return 3; }, nullptr, 0);
    v.kind = DDS_TK_LONGLONG;
    testsupport::LogCapture quiet;
    // The 1 is fine by itself, but the missing N makes the whole result unresolved, which is
    // distinct from an error: the caller can try again once N is defined.
    EXPECT_EQ(DDS_ExpressionEvaluator_evaluate(e, &v, "1 + N"), DDS_EXPRESSION_RESULT_UNRESOLVED);
    // Nothing is logged, since a name that is defined later in a document is no mistake.
    EXPECT_EQ(quiet.count(), 0u);
    DDS_ExpressionEvaluator_delete(e);
}

// The root keeps the symbol and enum lists of type elements that have no types element above
// them: the lists of an element directly below the root are the root's holder's.
TEST_F(XmlTypesTest, RootHoldsTheListsOfTypesOutsideATypesElement)
{
    // The document has a library and no types element, so the lists can come just from the root.
    root_ = parse("<dds><qos_library name=\"L\"/></dds>");
    ASSERT_NE(root_, nullptr);
    // The holder belongs to the root and is reached through it; the test neither creates nor frees
    // it.
    auto *holder = static_cast<DDS_XMLTypes *>(DDS_XMLDds_getTypesObject(reinterpret_cast<DDS_XMLDds *>(root_)));
    ASSERT_NE(holder, nullptr);
    DDS_XMLObject *library = DDS_XMLObject_lookup(root_, "L");
    ASSERT_NE(library, nullptr);
    // The addresses are compared, not the contents: both lookups must end at the very lists inside
    // the holder, because symbols added through one element have to be seen through another.
    EXPECT_EQ(DDS_XMLTypes_getUnresolvedSymbolsList(library), &holder->unresolved);
    EXPECT_EQ(DDS_XMLTypes_getEnumList(library), &holder->enums);
    // Nothing in this document refers to a type, so no symbol is waiting.
    EXPECT_EQ(holder->unresolved.count, 0);
}

}  // namespace
