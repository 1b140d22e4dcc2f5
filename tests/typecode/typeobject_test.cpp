// The public TypeObject operations, the type-id order, the type-library lookup and the sequences of
// the type-library records.
#include <cstring>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "cdr/cdr_typeobject.h"
#include "redevadi.h"
#include "test_support.h"
#include "../dynamicdata2/dynamic_data2_outer_type.h"

namespace {

// GoogleTest runs an environment's SetUp once before the first test, so the factory singleton
// already exists when a fixture or a plain TEST asks for it, and its one-time creation falls
// outside every test body.
class FactoryEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_NE(nullptr, DDS_TypeCodeFactory_get_instance()); }
};
// Registration has to happen before RUN_ALL_TESTS, which the namespace-scope initializer ensures.
// GoogleTest takes ownership of the environment, so nothing here deletes it.
const auto *const g_environment = ::testing::AddGlobalTestEnvironment(new FactoryEnvironment);

class TypeObjectApiTest : public testsupport::HeapCheckedTest {
protected:
    void SetUp() override
    {
        // The base class is set up before anything is allocated and torn down after everything is
        // deleted, so both type codes live entirely between the two base calls.
        HeapCheckedTest::SetUp();
        DDS_ExceptionCode_t ex = 0;
        factory_ = DDS_TypeCodeFactory_get_instance();
        color_ = DDS_TypeCodeFactory_create_enum_tc(factory_, "Color", nullptr, &ex);
        DDS_TypeCode_add_member_to_enum(color_, "RED", 0, &ex);
        // The ordinal 3 leaves a gap after RED's 0, so an ordinal cannot be mistaken for the
        // enumerator's position, which is 1.
        DDS_TypeCode_add_member_to_enum(color_, "BLUE", 3, &ex);
        tc_ = DDS_TypeCodeFactory_create_struct_tc_ex(factory_, "Shape", DDS_EXTENSIBLE_EXTENSIBILITY, nullptr, &ex);
        // The key member is added first and so has index 0, which the conversion test relies on
        // when it asks for the key flag.
        DDS_TypeCode_add_member(tc_, "color", DDS_TYPECODE_MEMBER_ID_AUTO, color_, DDS_TYPECODE_MEMBER_KEY, &ex);
        DDS_TypeCode_add_member(tc_, "x", DDS_TYPECODE_MEMBER_ID_AUTO, &DDS_g_tc_long, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
        // A fatal failure here skips the test body, but GoogleTest still calls TearDown.
        ASSERT_EQ(0, ex);
    }
    void TearDown() override
    {
        // The struct goes first because it was built with color_ as a member type. The enumeration
        // needs its own delete: adding it to the struct did not hand over its ownership.
        DDS_TypeCodeFactory_delete_tc(factory_, tc_, nullptr);
        DDS_TypeCodeFactory_delete_tc(factory_, color_, nullptr);
        HeapCheckedTest::TearDown();
    }

    DDS_TypeCodeFactory *factory_ = nullptr;
    DDS_TypeCode *color_ = nullptr;
    DDS_TypeCode *tc_ = nullptr;
};

// Takes the size from the object, serializes into a buffer of exactly that size, then reads the
// bytes back through a TypeObjectFactory and compares the result with the original.
TEST_F(TypeObjectApiTest, SerializeSizesExactlyAndReadsBack)
{
    DDS_TypeObject *to = DDS_TypeObject_create_from_typecode(tc_);
    ASSERT_NE(nullptr, to);
    DDS_UnsignedLong size = DDS_TypeObject_get_serialized_size(to);
    ASSERT_GT(size, 0u);
    std::vector<char> buffer(size);

    // One byte too few must be an error, and the length must come back unchanged instead of being
    // replaced by the needed size.
    DDS_UnsignedLong shortSize = size - 1;
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_TypeObject_serialize(to, buffer.data(), &shortSize));
    EXPECT_EQ(size - 1, shortSize);
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_TypeObject_serialize(to, buffer.data(), nullptr));
    // The length goes in as the buffer's capacity and comes out as the number of bytes written.
    // Here the two must agree, which shows that the announced size is exact and not just an upper
    // bound.
    DDS_UnsignedLong written = size;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_TypeObject_serialize(to, buffer.data(), &written));
    EXPECT_EQ(size, written);

    // Two kinds of ownership meet in this test: `back` and `clone` belong to this factory, while
    // `to` was made without one and has to be released with DDS_TypeObject_delete.
    DDS_TypeObjectFactory *factory = DDS_TypeObjectFactory_new();
    ASSERT_NE(nullptr, factory);
    DDS_TypeObject *back = DDS_TypeObjectFactory_create_typeobject_from_serialize_buffer(factory, buffer.data(), written);
    ASSERT_NE(nullptr, back);
    EXPECT_TRUE(DDS_TypeObject_equal(to, back));
    EXPECT_TRUE(DDS_TypeObject_is_assignable(back, to));
    DDS_TypeObject *clone = DDS_TypeObjectFactory_clone_typeobject(factory, back);
    EXPECT_TRUE(DDS_TypeObject_equal(clone, to));
    // An object of the factory may be deleted before the factory itself; `back` is left in place
    // to cover the other way, release together with the factory.
    DDS_TypeObjectFactory_delete_typeobject(factory, clone);
    {
        // The capture is limited to this block, around the calls that are expected to fail.
        testsupport::LogCapture log;
        // The bytes are valid but cut off after the seventh, so the refusal comes from the length
        // and not from damaged content.
        EXPECT_EQ(nullptr, DDS_TypeObjectFactory_create_typeobject_from_serialize_buffer(factory, buffer.data(), 7));
        // The refused delete must leave `to` alive, since the last line of the test still releases
        // it.
        DDS_TypeObjectFactory_delete_typeobject(factory, to);  // not one of the factory's
        EXPECT_TRUE(log.contains("Failed to delete TypeObject"));
    }
    DDS_TypeObjectFactory_delete(factory);  // releases `back`
    DDS_TypeObject_delete(to);
}

// Converts through both entry points, without and with a vendor id, and expects a type equivalent
// to the fixture's from each. The caller owns each converted type code and deletes it through the
// factory.
TEST_F(TypeObjectApiTest, ConvertsBackToAnEquivalentTypeCode)
{
    DDS_TypeObject *to = DDS_TypeObject_create_from_typecode(tc_);
    DDS_TypeCode *converted = DDS_TypeObject_convert_to_typecode(to);
    ASSERT_NE(nullptr, converted);
    DDS_ExceptionCode_t ex = 0;
    EXPECT_TRUE(DDS_TypeCode_equivalent(tc_, converted, &ex));
    EXPECT_EQ(0, ex);
    EXPECT_STREQ("Shape", DDS_TypeCode_name(converted, &ex));
    // Index 0 is "color", the member added with the key flag, so this shows that member flags
    // survive the conversion as well as names and types.
    EXPECT_TRUE(DDS_TypeCode_is_member_key(converted, 0, &ex));
    DDS_TypeCodeFactory_delete_tc(factory_, converted, &ex);
    DDS_TypeCode *foreign = DDS_TypeObject_convert_to_typecode_w_vendor_id(to, 0x0102);
    EXPECT_TRUE(DDS_TypeCode_equivalent(tc_, foreign, &ex));
    DDS_TypeCodeFactory_delete_tc(factory_, foreign, &ex);
    DDS_TypeObject_delete(to);
}

// One capture spans all the refused calls, so the messages are checked together at the end and the
// return values at each call.
TEST_F(TypeObjectApiTest, BadArgumentsAreRefusedWithTheirMessages)
{
    testsupport::LogCapture log;
    EXPECT_EQ(nullptr, DDS_TypeObject_create_from_typecode(nullptr));
    EXPECT_EQ(nullptr, DDS_TypeObject_convert_to_typecode(nullptr));
    // Two missing objects do not count as equal. DDS_TypeId_compare treats this differently and
    // gives 0 for two null ids.
    EXPECT_FALSE(DDS_TypeObject_equal(nullptr, nullptr));
    EXPECT_EQ(0u, DDS_TypeObject_get_serialized_size(nullptr));
    // The length pointer is valid and its value is not zero, so the missing object and buffer are
    // what is left to refuse.
    DDS_UnsignedLong size = 4;
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_TypeObject_serialize(nullptr, nullptr, &size));
    EXPECT_EQ(nullptr, DDS_TypeObjectFactory_clone_typeobject(nullptr, nullptr));
    DDS_ExceptionCode_t ex = 0;
    // A sparse type code is a real, non-null object, yet it has no TypeObject. This covers the
    // refusal by kind, next to the refusal of null above.
    DDS_TypeCode *sparse = DDS_TypeCodeFactory_create_sparse_tc(factory_, "Sp", DDS_VM_NONE, nullptr, &ex);
    EXPECT_EQ(nullptr, DDS_TypeObject_create_from_typecode(sparse));
    DDS_TypeCodeFactory_delete_tc(factory_, sparse, &ex);
    EXPECT_TRUE(log.contains("Bad parameter: typecode"));
    EXPECT_TRUE(log.contains("Failed to create TypeObject"));
    EXPECT_TRUE(log.contains("Failed to convert: TypeObject to TypeCode"));
    EXPECT_TRUE(log.contains("Bad parameter: self"));
    // The conversion's two lines are two lines, each ended.
    int ended = 0;
    // Counts the captured lines that end in one of the two texts, newline included. If both
    // messages arrived as one line, it would end only in the second text and the count would be 1.
    for (const testsupport::LogLine &line : log.lines()) {
        for (const char *text : {"Bad parameter failure: self\n", "Failed to convert: TypeObject to TypeCode\n"}) {
            const std::string tail(text);
            // The size test has to come first: for a line shorter than the tail the unsigned
            // subtraction would wrap, and compare would throw std::out_of_range. The bool adds 0
            // or 1 to the count.
            ended += line.text.size() >= tail.size() &&
                     line.text.compare(line.text.size() - tail.size(), tail.size(), tail) == 0;
        }
    }
    // Exactly 2 also rules out repeats: a second copy of either message among the refused calls
    // would make it 3.
    EXPECT_EQ(2, ended) << log.joined();
}

// A type that holds a union, structures, an enumeration, arrays, sequences, keys and optional
// members comes back from its TypeObject equal to itself (what a discovered type is compared
// with), for every extensibility: union members keep their flags, types their annotations.
TEST(TypeObjectRoundTrip, ATypeHoldingAUnionComesBackEqual)
{
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    for (DDS_ExtensibilityKind kind : {DDS_FINAL_EXTENSIBILITY, DDS_EXTENSIBLE_EXTENSIBILITY, DDS_MUTABLE_EXTENSIBILITY}) {
        DDS_TypeCode *local = dyntest::buildOuterType(kind);
        ASSERT_NE(nullptr, local);
        DDS_TypeObject *object = DDS_TypeObject_create_from_typecode(local);
        ASSERT_NE(nullptr, object);
        DDS_TypeCode *discovered = DDS_TypeObject_convert_to_typecode_w_vendor_id(object, 0x0101);
        ASSERT_NE(nullptr, discovered);
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        EXPECT_TRUE(DDS_TypeCode_equal(local, discovered, &ex)) << "extensibility " << kind;
        // Index 8 is the zero-based place of the union in the type that buildOuterType makes and
        // has to follow any change of member order there. Comparing the union by itself tells
        // whether a failed comparison of the whole type comes from this member.
        const DDS_TypeCode *localUnion = DDS_TypeCode_member_type(local, 8, &ex);
        const DDS_TypeCode *discoveredUnion = DDS_TypeCode_member_type(discovered, 8, &ex);
        EXPECT_TRUE(DDS_TypeCode_equal(localUnion, discoveredUnion, &ex)) << "extensibility " << kind;
        // The two union pointers are parts of their outer types, so they get no delete of their
        // own and must not be used past this point.
        DDS_TypeCodeFactory_delete_tc(factory, discovered, nullptr);
        DDS_TypeObject_delete(object);
        DDS_TypeCodeFactory_delete_tc(factory, local, nullptr);
    }
}

// A union defined in XML with a default case (its TypeCode gives the default member the label that
// stands for "default") also comes back equal: the TypeObject writes the default member without
// labels.
TEST(TypeObjectRoundTrip, AUnionWithADefaultCaseComesBackEqual)
{
    // The union is reached through a member of S, so the default case has to survive the
    // conversion of a nested type and not just of a root type.
    const char *xml = R"(<types><module name="m">
  <union name="U" extensibility="appendable"><discriminator type="long"/>
    <case><caseDiscriminator value="1"/><member name="a" type="long"/></case>
    <case><caseDiscriminator value="default"/><member name="b" type="double"/></case>
  </union>
  <struct name="S"><member name="u" type="nonBasic" nonBasicTypeName="m::U"/></struct>
</module></types>)";
    // mkstemp writes the final name over the six X characters, so the path must be a writable
    // array and not a pointer to a literal.
    char path[] = "/tmp/typeobject_union_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(static_cast<ssize_t>(std::strlen(xml)), write(fd, xml, std::strlen(xml)));
    close(fd);
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    DDS_TypeCode *local = DDS_TypeCodeFactory_create_tc_from_xml_file(factory, path, "m::S", nullptr, 255, 100, &ex);
    // The file is read once, so it can go as soon as the type is loaded. Removing it before the
    // assertion keeps a failed load from leaving it in /tmp.
    unlink(path);
    ASSERT_NE(nullptr, local);
    DDS_TypeObject *object = DDS_TypeObject_create_from_typecode(local);
    ASSERT_NE(nullptr, object);
    DDS_TypeCode *discovered = DDS_TypeObject_convert_to_typecode_w_vendor_id(object, 0x0101);
    ASSERT_NE(nullptr, discovered);
    EXPECT_TRUE(DDS_TypeCode_equal(local, discovered, &ex));
    const DDS_TypeCode *u = DDS_TypeCode_member_type(discovered, 0, &ex);
    // Members count from zero in order of declaration: "a" with label 1 is 0 and "b" with the
    // default label is 1.
    EXPECT_EQ(1, DDS_TypeCode_default_index(u, &ex));
    DDS_TypeCodeFactory_delete_tc(factory, discovered, nullptr);
    DDS_TypeObject_delete(object);
    DDS_TypeCodeFactory_delete_tc(factory, local, nullptr);
}

// The type flags of a TypeObject's root type in one form (EK_MINIMAL or EK_COMPLETE): the two
// octets after the DHEADER, the form and the type kind.
uint16_t rootFlags(const DDS_TypeObject *to, uint8_t form)
{
    uint32_t length = 0;
    // The first call passes no buffer and just obtains the length; the second fills a buffer of
    // that length. At least 8 bytes are needed because the flags are read from offsets 6 and 7.
    if (!VOXCdrTypeObject_serializeTypeObjectForm(to, form, nullptr, &length) || length < 8) {
        // The caller compares the result with a single extensibility flag, so a failed
        // serialization shows up as a mismatch there.
        return 0xFFFF;
    }
    std::vector<uint8_t> bytes(length);
    if (!VOXCdrTypeObject_serializeTypeObjectForm(to, form, bytes.data(), &length)) {
        return 0xFFFF;
    }
    // The DHEADER takes bytes 0 to 3, the form byte 4 and the kind byte 5. The flags follow with
    // the low octet first: 0x02 and 0x00 give 0x0002.
    return static_cast<uint16_t>(bytes[6] | (bytes[7] << 8));
}

// The extensibility an enumeration, a structure or a union declares, in an XML type file or in the
// TypeCode built at run time, is the one its TypeObject announces in both forms (no declaration:
// appendable, the TypeCode's default), and the TypeCode made back from the TypeObject has it again.
TEST(TypeObjectFlags, FollowTheDeclaredExtensibility)
{
    // Each row ties an XML spelling to the kind and the flag expected from it. "appendable" and
    // "extensible" are two spellings of one kind. The flags are compared for equality, so a
    // further bit set in the root type's flags would also fail the test.
    struct Declared {
        const char *attribute;  // the XML extensibility attribute; nullptr: none, and the constructor without one
        DDS_ExtensibilityKind kind;
        uint16_t flag;
    } const declared[] = {
            {"final", DDS_FINAL_EXTENSIBILITY, VOX_XTYPES_IS_FINAL},
            {"appendable", DDS_EXTENSIBLE_EXTENSIBILITY, VOX_XTYPES_IS_APPENDABLE},
            {"extensible", DDS_EXTENSIBLE_EXTENSIBILITY, VOX_XTYPES_IS_APPENDABLE},
            {"mutable", DDS_MUTABLE_EXTENSIBILITY, VOX_XTYPES_IS_MUTABLE},
            {nullptr, DDS_EXTENSIBLE_EXTENSIBILITY, VOX_XTYPES_IS_APPENDABLE},
    };
    const char *const kinds[] = {"enum", "struct", "union"};
    // One file holds an enumeration, a structure and a union for each row, with the row number in
    // the name to keep them apart: row 3, "mutable", gives enum3, struct3 and union3.
    std::string xml = "<types><module name=\"m\">\n";
    for (std::size_t i = 0; i < sizeof declared / sizeof declared[0]; ++i) {
        const std::string n = std::to_string(i);
        // For the row without a declaration the attribute is left out altogether, not written with
        // an empty value, so the parser has to apply its default.
        const std::string ext = declared[i].attribute != nullptr
                                        ? std::string(" extensibility=\"") + declared[i].attribute + "\""
                                        : std::string();
        xml += "<enum name=\"enum" + n + "\"" + ext + "><enumerator name=\"A\"/><enumerator name=\"B\"/></enum>\n";
        xml += "<struct name=\"struct" + n + "\"" + ext + "><member name=\"x\" type=\"long\"/></struct>\n";
        xml += "<union name=\"union" + n + "\"" + ext +
               "><discriminator type=\"long\"/><case><caseDiscriminator value=\"1\"/>"
               "<member name=\"a\" type=\"long\"/></case></union>\n";
    }
    xml += "</module></types>\n";
    char path[] = "/tmp/typeobject_flags_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(static_cast<ssize_t>(xml.size()), write(fd, xml.data(), xml.size()));
    close(fd);
    // The file is parsed again for each type, so it must last until the end of the test. The
    // destructor also removes it when an ASSERT in the loop below returns early.
    struct Unlink {
        const char *path;
        ~Unlink() { unlink(path); }
    } const removeFile{path};

    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    // The type of one kind built at run time, with the declared extensibility or without one.
    auto built = [factory](const std::string &kind, const Declared &d) -> DDS_TypeCode * {
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        // A row without an attribute goes through the constructor that takes no extensibility, the
        // run-time counterpart of leaving the attribute out of the XML.
        const bool ext = d.attribute != nullptr;
        if (kind == "enum") {
            DDS_TypeCode *tc = ext ? DDS_TypeCodeFactory_create_enum_tc_ex(factory, "m::E", d.kind, nullptr, &ex)
                                   : DDS_TypeCodeFactory_create_enum_tc(factory, "m::E", nullptr, &ex);
            DDS_TypeCode_add_member_to_enum(tc, "A", 0, &ex);
            DDS_TypeCode_add_member_to_enum(tc, "B", 1, &ex);
            return tc;
        }
        if (kind == "struct") {
            DDS_TypeCode *tc = ext ? DDS_TypeCodeFactory_create_struct_tc_ex(factory, "m::S", d.kind, nullptr, &ex)
                                   : DDS_TypeCodeFactory_create_struct_tc(factory, "m::S", nullptr, &ex);
            DDS_TypeCode_add_member(tc, "x", DDS_TYPECODE_MEMBER_ID_AUTO, &DDS_g_tc_long, DDS_TYPECODE_MEMBER_REQUIRED,
                                    &ex);
            return tc;
        }
        // Whatever is neither "enum" nor "struct" is built as a union. The default index -1 means
        // that there is no default case, as in the XML union.
        DDS_TypeCode *tc = ext ? DDS_TypeCodeFactory_create_union_tc_ex(factory, "m::U", d.kind, &DDS_g_tc_long, -1,
                                                                        nullptr, &ex)
                               : DDS_TypeCodeFactory_create_union_tc(factory, "m::U", &DDS_g_tc_long, -1, nullptr, &ex);
        DDS_TypeCode_add_member(tc, "a", 1, &DDS_g_tc_long, 0, &ex);
        return tc;
    };
    // Five rows, three kinds and two sources make 30 type codes, and each is checked before,
    // during and after its conversion.
    for (std::size_t i = 0; i < sizeof declared / sizeof declared[0]; ++i) {
        const Declared &d = declared[i];
        for (const char *kind : kinds) {
            const std::string name = "m::" + std::string(kind) + std::to_string(i);
            DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
            DDS_TypeCode *fromXml =
                    DDS_TypeCodeFactory_create_tc_from_xml_file(factory, path, name.c_str(), nullptr, 255, 100, &ex);
            // The run-time types are named m::E, m::S or m::U, unlike their XML counterparts. That
            // does no harm, as the two are never compared with each other, only with the row.
            DDS_TypeCode *atRunTime = built(kind, d);
            for (DDS_TypeCode *tc : {fromXml, atRunTime}) {
                const std::string what = name + (d.attribute != nullptr ? std::string(" ") + d.attribute : " undeclared") +
                                         (tc == fromXml ? " (XML)" : " (run time)");
                ASSERT_NE(nullptr, tc) << what;
                // Checking the type code before it is converted separates a wrong declaration from
                // a wrong conversion when a later expectation fails.
                EXPECT_EQ(d.kind, DDS_TypeCode_extensibility_kind(tc, &ex)) << what;
                DDS_TypeObject *to = DDS_TypeObject_create_from_typecode(tc);
                ASSERT_NE(nullptr, to) << what;
                EXPECT_EQ(d.flag, rootFlags(to, VOX_XTYPES_EK_MINIMAL)) << what;
                EXPECT_EQ(d.flag, rootFlags(to, VOX_XTYPES_EK_COMPLETE)) << what;
                DDS_TypeCode *back = DDS_TypeObject_convert_to_typecode(to);
                ASSERT_NE(nullptr, back) << what;
                EXPECT_EQ(d.kind, DDS_TypeCode_extensibility_kind(back, &ex)) << what;
                DDS_TypeCodeFactory_delete_tc(factory, back, nullptr);
                DDS_TypeObject_delete(to);
                // Each pass deletes the type code it was given, so the pair made above needs no
                // cleanup after the loop.
                DDS_TypeCodeFactory_delete_tc(factory, tc, nullptr);
            }
        }
    }
}

// The discriminator _d tells which union member holds the id, so the two are set together: this
// helper fills the DDS_Short id, constructedId the 64-bit one.
DDS_TypeId primitiveId(DDS_Short kind, DDS_Short id)
{
    DDS_TypeId t{};
    t._d = kind;
    t._u.primitive_type_id = id;
    return t;
}

DDS_TypeId constructedId(DDS_Short kind, DDS_UnsignedLongLong id)
{
    DDS_TypeId t{};
    t._d = kind;
    t._u.constructed_type_id = id;
    return t;
}

TEST(TypeIdTest, OrdersByKindThenId)
{
    // The first two rows let the kind decide against the id: (5, 9) is before (6, 1) although 9 is
    // greater than 1. Primitive ids compare as signed, so -1 is before 2. Constructed ids compare
    // as unsigned: 0x8000000000000000 is after 1, where a signed comparison would make it negative
    // and put it first.
    struct Case {
        DDS_TypeId a, b;
        int expected;
    } cases[] = {
        {primitiveId(5, 9), primitiveId(6, 1), -1},
        {constructedId(22, 1), primitiveId(5, 9), 1},
        {primitiveId(5, -1), primitiveId(5, 2), -1},
        {primitiveId(5, 2), primitiveId(5, 2), 0},
        {constructedId(22, 0x8000000000000000ULL), constructedId(22, 1), 1},
        {constructedId(22, 7), constructedId(22, 7), 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.expected, DDS_TypeId_compare(&c.a, &c.b));
        // Swapping the arguments must flip the sign. The results are compared exactly, so -1, 0
        // and 1 are required and not just any negative or positive number.
        EXPECT_EQ(-c.expected, DDS_TypeId_compare(&c.b, &c.a));
    }
    // A missing id is no crash: it orders first.
    const DDS_TypeId any = primitiveId(5, 2);
    EXPECT_EQ(-1, DDS_TypeId_compare(nullptr, &any));
    EXPECT_EQ(1, DDS_TypeId_compare(&any, nullptr));
    EXPECT_EQ(0, DDS_TypeId_compare(nullptr, nullptr));
}

// The outer library holds an alias with the wanted number, then a module with the wanted structure
// inside, then a copy of that structure at the top level. The order of these elements is what
// tells the search strategies apart.
TEST(TypeLibraryTest, FindsTheFirstMatchDepthFirst)
{
    DDS_TypeObjectLibrary inner{};
    DDS_TypeObjectLibrary outer{};
    DDS_TypeLibraryElementSeq_initialize(&inner.element);
    DDS_TypeLibraryElementSeq_initialize(&outer.element);
    // Both sequences get their full length before any reference is taken. The element pointers
    // below are used to the end of the test, and a later growth could move the elements.
    ASSERT_TRUE(DDS_TypeLibraryElementSeq_ensure_length(&inner.element, 1, 1));
    ASSERT_TRUE(DDS_TypeLibraryElementSeq_ensure_length(&outer.element, 3, 3));
    DDS_TypeLibraryElement *wantedInside = DDS_TypeLibraryElementSeq_get_reference(&inner.element, 0);
    wantedInside->kind = DDS_STRUCTURE_TYPE_KIND;
    wantedInside->_u.structure_type.property.type_id = constructedId(DDS_STRUCTURE_TYPE_KIND, 42);
    DDS_TypeLibraryElement *other = DDS_TypeLibraryElementSeq_get_reference(&outer.element, 0);
    other->kind = DDS_ALIAS_TYPE_KIND;
    // The number is the wanted one, 42, but the kind is not, so a search that looked at the number
    // alone would stop at this first element.
    other->_u.alias_type.property.type_id = constructedId(DDS_ALIAS_TYPE_KIND, 42);
    DDS_TypeLibraryElement *module = DDS_TypeLibraryElementSeq_get_reference(&outer.element, 1);
    module->kind = DDS_MODULE_KIND;
    // The module points to the inner library and does not copy it, so a find through it can return
    // the very address of wantedInside.
    module->_u.module.library = &inner;
    DDS_TypeLibraryElement *top = DDS_TypeLibraryElementSeq_get_reference(&outer.element, 2);
    *top = *wantedInside;

    DDS_TypeId wanted = constructedId(DDS_STRUCTURE_TYPE_KIND, 42);
    // The addresses are compared because the element at the top level has the same content. A
    // search that finished the outer level before entering the module would return `top` instead.
    EXPECT_EQ(wantedInside, DDS_TypeObjectLibrary_find_type(&outer, &wanted));
    DDS_TypeId missing = constructedId(DDS_STRUCTURE_TYPE_KIND, 43);
    EXPECT_EQ(nullptr, DDS_TypeObjectLibrary_find_type(&outer, &missing));
    // A module is a container and not a type, so it yields null; for a structure the result is the
    // address of the element's union, where the type record is stored.
    EXPECT_EQ(nullptr, DDS_TypeObjectLibraryElement_get_type(module));
    EXPECT_EQ(static_cast<void *>(&top->_u), DDS_TypeObjectLibraryElement_get_type(top));
    DDS_TypeLibraryElementSeq_finalize(&inner.element);
    DDS_TypeLibraryElementSeq_finalize(&outer.element);
}

// Copying a sequence of records copies the name pointer and not the text behind it, and finalizing
// a sequence leaves that text alone.
TEST(TypeLibraryTest, RecordSequencesCopyElementsWhole)
{
    // The name is a local array, so neither sequence may try to free it when it is finalized.
    char name[] = "m";
    DDS_MemberSeq source = DDS_SEQUENCE_INITIALIZER;
    DDS_MemberSeq copy = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_MemberSeq_ensure_length(&source, 2, 2));
    // The second element is the one filled in, so a copy that stopped after the first would be
    // noticed.
    DDS_MemberSeq_get_reference(&source, 1)->property.name = name;
    ASSERT_TRUE(DDS_MemberSeq_copy(&copy, &source));
    // For char pointers EXPECT_EQ compares addresses, so this holds only if the copy shares the
    // pointer; a duplicated string with equal text would fail.
    EXPECT_EQ(name, DDS_MemberSeq_get(&copy, 1).property.name);
    DDS_MemberSeq_finalize(&copy);
    // Reading the source after the copy has been finalized shows that the copy had element storage
    // of its own.
    EXPECT_EQ(name, DDS_MemberSeq_get_reference(&source, 1)->property.name);
    DDS_MemberSeq_finalize(&source);
    DDS_BoundSeq bounds = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_BoundSeq_ensure_length(&bounds, 1, 1));
    *DDS_BoundSeq_get_reference(&bounds, 0) = 77;
    EXPECT_EQ(77u, DDS_BoundSeq_get(&bounds, 0));
    DDS_BoundSeq_finalize(&bounds);
}

}  // namespace
