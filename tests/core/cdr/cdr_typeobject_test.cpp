// TypeObjects of the core: XCDR2 fixtures worked out by hand from the XTypes 1.3 rules, the bundle's
// round trip, and assignability.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cdr/cdr_md5.h"
#include "cdr/cdr_stream.h"
#include "cdr/cdr_typecode.h"
#include "cdr/cdr_typeobject.h"
#include "osapi/osapi_heap.h"
#include "redevadi.h"
#include "test_support.h"
#include "typeobject_bytes.h"

namespace {

using Bytes = std::vector<uint8_t>;
using cdrfixture::bundle;
using cdrfixture::identifier;
using cdrfixture::typeObject;

// Turns hand-written hex into octets, two digits at a time, so "F2 a509" gives F2 A5 09. Spaces
// may stand between octets but not inside one, and a single digit left at the end is ignored
// because the loop needs two characters. Text that is not hex makes std::stoul throw, which fails
// the test.
Bytes hex(const std::string &text)
{
    Bytes out;
    for (size_t i = 0; i + 1 < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return out;
}

// The TypeCode factory is a singleton. GoogleTest runs an environment's SetUp before the first
// test, so whatever the factory allocates on first use is allocated outside the single tests.
class FactoryEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_NE(nullptr, DDS_TypeCodeFactory_get_instance()); }
};
// Registered during static initialization, before RUN_ALL_TESTS starts. GoogleTest takes ownership
// of the pointer, so it must not be deleted here.
const auto *const g_environment = ::testing::AddGlobalTestEnvironment(new FactoryEnvironment);

// Owns what the tests build: TypeCodes made through keep() go into owned_, TypeObjects made
// through object() into objects_, and TearDown releases both. What a VOXCdrTypeObjectFactory reads
// or copies, and the TypeCodes that convertToTypeCode returns, are in neither list, so the test
// itself must release them.
class TypeObjectTest : public testsupport::HeapCheckedTest {
protected:
    // TypeObjects go first, then TypeCodes in reverse order of creation, so that a type built from
    // others is deleted before the ones it was built from. The base class's TearDown comes last,
    // when everything in the two lists has been released.
    void TearDown() override
    {
        for (VOXCdrTypeObject *to : objects_) {
            // Releasing takes two steps: destroyTypeObject releases what the object holds, then
            // freeStructure gives back the structure itself. The order cannot be swapped, as the
            // first step still reads the structure.
            VOXCdrTypeObject_destroyTypeObject(to);
            VOXOsapiHeap_freeStructure(to);
        }
        for (auto it = owned_.rbegin(); it != owned_.rend(); ++it) {
            DDS_ExceptionCode_t ex = 0;
            DDS_TypeCodeFactory_delete_tc(factory_, *it, &ex);
        }
        HeapCheckedTest::TearDown();
    }

    // Records a new TypeCode for TearDown and passes it through, so that a factory call can be
    // wrapped in place. A null is reported with EXPECT and not ASSERT, because GoogleTest's ASSERT
    // macros need a function that returns void.
    DDS_TypeCode *keep(DDS_TypeCode *tc)
    {
        EXPECT_NE(nullptr, tc);
        owned_.push_back(tc);
        return tc;
    }
    // Builds a TypeObject that the fixture releases. A null result counts as a test failure, so
    // tests that expect a refusal call VOXCdrTypeObject_createFromTypeCode directly instead.
    VOXCdrTypeObject *object(const DDS_TypeCode *tc)
    {
        VOXCdrTypeObject *to = VOXCdrTypeObject_createFromTypeCode(nullptr, tc);
        EXPECT_NE(nullptr, to);
        if (to != nullptr) {
            objects_.push_back(to);
        }
        return to;
    }

    // One struct member as the tests write it. {"x", &DDS_g_tc_long} is enough for a required
    // member with an automatic id; {"a", l, 2, 1} also fixes the flags (2) and then the id (1).
    struct M {
        const char *name;
        const DDS_TypeCode *type;
        DDS_Octet flags = DDS_TYPECODE_MEMBER_REQUIRED;
        DDS_Long id = DDS_TYPECODE_MEMBER_ID_AUTO;
    };
    // Creates the empty struct first and then adds the members in list order, which is the order
    // the expected encodings rely on. The TypeCode is in owned_ before the first member is added,
    // so a failed add still leaves it to be released.
    DDS_TypeCode *structTc(const char *name, std::vector<M> members,
                           DDS_ExtensibilityKind ext = DDS_EXTENSIBLE_EXTENSIBILITY)
    {
        DDS_ExceptionCode_t ex = 0;
        DDS_TypeCode *tc = keep(DDS_TypeCodeFactory_create_struct_tc_ex(factory_, name, ext, nullptr, &ex));
        for (const M &m : members) {
            EXPECT_LE(0, DDS_TypeCode_add_member(tc, m.name, m.id, m.type, m.flags, &ex)) << m.name;
        }
        return tc;
    }
    // Literals keep the order of the list, and each is given its value explicitly. Without an
    // extensibility argument the enumeration is appendable, which shows up as type flags 0200 in
    // the encodings.
    DDS_TypeCode *enumTc(const char *name, std::vector<std::pair<const char *, DDS_Long>> literals,
                         DDS_ExtensibilityKind ext = DDS_EXTENSIBLE_EXTENSIBILITY)
    {
        DDS_ExceptionCode_t ex = 0;
        DDS_TypeCode *tc = keep(DDS_TypeCodeFactory_create_enum_tc_ex(factory_, name, ext, nullptr, &ex));
        for (auto &[n, v] : literals) {
            EXPECT_LE(0, DDS_TypeCode_add_member_to_enum(tc, n, v, &ex));
        }
        return tc;
    }
    DDS_TypeCode *sequenceTc(DDS_UnsignedLong bound, const DDS_TypeCode *element)
    {
        DDS_ExceptionCode_t ex = 0;
        return keep(DDS_TypeCodeFactory_create_sequence_tc(factory_, bound, element, &ex));
    }
    DDS_TypeCode *stringTc(DDS_UnsignedLong bound, bool wide = false)
    {
        DDS_ExceptionCode_t ex = 0;
        return keep(wide ? DDS_TypeCodeFactory_create_wstring_tc(factory_, bound, &ex)
                         : DDS_TypeCodeFactory_create_string_tc(factory_, bound, &ex));
    }
    // Gives every case the same member type, one label each. The label goes into the argument
    // where structTc passes a member id, so {"a", 1} is the member selected by discriminator value
    // 1.
    DDS_TypeCode *unionTc(const char *name, const DDS_TypeCode *disc, std::vector<std::pair<const char *, DDS_Long>> cases,
                          const DDS_TypeCode *type, DDS_ExtensibilityKind ext = DDS_EXTENSIBLE_EXTENSIBILITY)
    {
        DDS_ExceptionCode_t ex = 0;
        DDS_TypeCode *tc = keep(DDS_TypeCodeFactory_create_union_tc_ex(factory_, name, ext, disc, -1, nullptr, &ex));
        for (auto &[n, label] : cases) {
            EXPECT_LE(0, DDS_TypeCode_add_member(tc, n, label, type, 0, &ex));
        }
        return tc;
    }

    // Reads one bundle. The octets are taken by value because the stream wants a non-const
    // pointer, and this copy is gone on return. The result belongs to the factory: it must not be
    // put into objects_, and it may not be used once the factory is deleted. Octets that are
    // refused give null, which the tests on damaged input check for.
    VOXCdrTypeObject *read(VOXCdrTypeObjectFactory *factory, Bytes bytes)
    {
        VOXCdrStream stream;
        VOXCdrStream_init(&stream);
        VOXCdrStream_set(&stream, reinterpret_cast<char *>(bytes.data()), static_cast<uint32_t>(bytes.size()));
        return VOXCdrTypeObjectFactory_deserializeTypeObject(factory, nullptr, &stream, 0, 0);
    }

    DDS_TypeCodeFactory *factory_ = DDS_TypeCodeFactory_get_instance();
    std::vector<DDS_TypeCode *> owned_;
    std::vector<VOXCdrTypeObject *> objects_;
};

// struct S (final) { long x; }: every field of both forms laid out by hand.
TEST_F(TypeObjectTest, FinalStructMatchesHandEncodedForms)
{
    // Each DHEADER counts the octets after itself: the complete form is 4 + 48 = 52 octets, the
    // minimal one 4 + 35 = 39. Strings count their terminating zero, so "S" has length 2. The
    // header's 10 octets are base 1, annotation flags 2, padding 1, length 4 and characters 2; two
    // octets of padding then align the next DHEADER. The minimal member's 11 are id 4, flags 2,
    // type 1 and name hash 4.
    VOXCdrTypeObject *to = object(structTc("S", {{"x", &DDS_g_tc_long}}, DDS_FINAL_EXTENSIBILITY));
    // DHEADER 48 | EK_COMPLETE TK_STRUCTURE IS_FINAL | header: DHEADER 10, base TK_NONE, no annotations,
    // name "S" | members: DHEADER 24, count 1, member DHEADER 16, id 0, TRY_CONSTRUCT1, TK_INT32,
    // name "x", no annotations.
    EXPECT_EQ(hex("30000000 F2510100 0A000000 00000000 02000000 53000000 18000000 01000000"
                  "10000000 00000000 01000400 02000000 78000000"),
              typeObject(to, VOX_XTYPES_EK_COMPLETE));
    // Minimal: empty type detail, NameHash("x") = 9D D4 E4 61.
    EXPECT_EQ(hex("23000000 F1510100 01000000 00000000 13000000 01000000 0B000000 00000000"
                  "0100049D D4E461"),
              typeObject(to, VOX_XTYPES_EK_MINIMAL));
    // EquivalenceHash: the first 14 octets of the MD5 of those encodings.
    EXPECT_EQ(hex("F2 a50932ce4815009c7c88af9cf36a"), identifier(to, VOX_XTYPES_EK_COMPLETE));
    // An identifier of a hashed type is 15 octets: the kind of the form (F1 or F2) and 14 octets
    // of hash. Each form is hashed over its own encoding, so the two hashes have nothing in
    // common.
    EXPECT_EQ(hex("F1 c73b470caafdb605b296425893c0"), identifier(to, VOX_XTYPES_EK_MINIMAL));
}

TEST_F(TypeObjectTest, EnumMatchesHandEncodedCompleteForm)
{
    // How the literal sizes add up: RED is 4 + 6 for the common part, 2 of padding, length 4,
    // characters 4 and annotation flags 2, which makes 22; GREEN has two characters more and makes
    // 24. The list's 60 octets are the count 4, RED with its DHEADER 26, padding 2, and GREEN with
    // its DHEADER 28.
    VOXCdrTypeObject *to = object(enumTc("Color", {{"RED", 0}, {"GREEN", 7}}));
    // IS_APPENDABLE (the enumeration's extensibility, the TypeCode's default) | header: DHEADER 14,
    // bit bound 32, no annotations, "Color" | literals: DHEADER 60, count 2, each literal (appendable) with its
    // DHEADER, then CommonEnumeratedLiteral (appendable too) with its own DHEADER 6 around value
    // and flags: {22 {6 0, no flags} "RED"}, {24 {6 7, no flags} "GREEN"}. The first literal is the
    // default without being flagged IS_DEFAULT.
    EXPECT_EQ(hex("58000000 F2400200 0E000000 20000000 06000000 436F6C6F 72000000 3C000000"
                  "02000000 16000000 06000000 00000000 00000000 04000000 52454400 00000000"
                  "18000000 06000000 07000000 00000000 06000000 47524545 4E000000"),
              typeObject(to, VOX_XTYPES_EK_COMPLETE));
    // Minimal literals carry NameHash("RED") = A2 D9 54 7B and NameHash("GREEN") = 9D E0 E5 DD.
    Bytes minimal = typeObject(to, VOX_XTYPES_EK_MINIMAL);
    // The slice skips the outer DHEADER and covers ten octets: form, kind and flags, then a header
    // of DHEADER 2 that holds nothing but the bit bound 32. The name "Color" does not appear in
    // the minimal form.
    EXPECT_EQ(hex("F1400200 02000000 2000"), Bytes(minimal.begin() + 4, minimal.begin() + 14));
    // After the header at octets 8 to 13 come two of padding, the list's DHEADER at 16 and the
    // count at 20, so the first literal starts at 24. Its DHEADER is 14: the common part with its
    // own DHEADER takes 10, the name hash 4. The slice is therefore 4 + 14 = 18 octets.
    EXPECT_EQ(hex("0E000000 06000000 00000000 0000 A2D9547B"), Bytes(minimal.begin() + 24, minimal.begin() + 42));
    Bytes red = hex("A2D9547B");
    EXPECT_NE(minimal.end(), std::search(minimal.begin(), minimal.end(), red.begin(), red.end()));
}

TEST_F(TypeObjectTest, FullyDescriptiveIdentifiers)
{
    // Primitives, strings and collections of them are described completely by their identifier. No
    // hash is involved, so both forms must give the same octets.
    DDS_ExceptionCode_t ex = 0;
    DDS_UnsignedLongSeq dims = DDS_SEQUENCE_INITIALIZER;
    // Two dimensions, 2 and 3, which come back in the array's identifier as the count 02000000
    // followed by one octet for each bound.
    DDS_UnsignedLongSeq_ensure_length(&dims, 2, 2);
    *DDS_UnsignedLongSeq_get_reference(&dims, 0) = 2;
    *DDS_UnsignedLongSeq_get_reference(&dims, 1) = 3;
    DDS_TypeCode *array = keep(DDS_TypeCodeFactory_create_array_tc(factory_, &dims, &DDS_g_tc_long, &ex));
    DDS_UnsignedLongSeq_finalize(&dims);
    // Bounds up to 255 take the small form with one octet, larger ones the large form with four.
    // 20 becomes 14, while 300 is 0x12C and becomes 2C010000, after three octets of padding that
    // align it to 4. The bound 0x7FFFFFFF stands for unbounded and is written as 0 in the small
    // form. An element identifier follows the bound directly: 04 for long, 03 for short, 70 00 for
    // an unbounded string.
    struct Case {
        const DDS_TypeCode *tc;
        const char *bytes;
    } cases[] = {
        {&DDS_g_tc_long, "04"},
        {&DDS_g_tc_octet, "02"},
        {&DDS_g_tc_wchar, "11"},
        {stringTc(0x7FFFFFFF), "70 00"},
        {stringTc(20, true), "72 14"},
        {stringTc(300), "71 000000 2C010000"},
        // header {EK_BOTH, TRY_CONSTRUCT1}, bound, element
        {sequenceTc(10, &DDS_g_tc_long), "80 F3 0100 0A 04"},
        {sequenceTc(1000, &DDS_g_tc_short), "81 F3 0100 E8030000 03"},
        {sequenceTc(0x7FFFFFFF, stringTc(0x7FFFFFFF)), "80 F3 0100 00 70 00"},
        {array, "90 F3 0100 02000000 02 03 04"},
    };
    for (const Case &c : cases) {
        VOXCdrTypeObject *to = object(c.tc);
        // ASSERT and not EXPECT, since the checks below need an object and a null here must end
        // the test.
        ASSERT_NE(nullptr, to);
        EXPECT_EQ(hex(c.bytes), identifier(to, VOX_XTYPES_EK_COMPLETE)) << c.bytes;
        EXPECT_EQ(hex(c.bytes), identifier(to, VOX_XTYPES_EK_MINIMAL)) << c.bytes;
        // These types have an identifier but no TypeObject behind it, so asking for the complete
        // form must report failure instead of writing something.
        uint32_t length = 0;
        EXPECT_FALSE(VOXCdrTypeObject_serializeTypeObjectForm(to, VOX_XTYPES_EK_COMPLETE, nullptr, &length));
    }
}

TEST_F(TypeObjectTest, CollectionOfHashedTypeUsesTheFormsHash)
{
    // The same S as in FinalStructMatchesHandEncodedForms, so the 14 hash octets below must be the
    // ones expected there; a change to S's encoding has to be carried into both tests.
    DDS_TypeCode *s = structTc("S", {{"x", &DDS_g_tc_long}}, DDS_FINAL_EXTENSIBILITY);
    VOXCdrTypeObject *to = object(sequenceTc(0x7FFFFFFF, s));
    // With a hashed element the collection's header names the form (F2 or F1) where collections of
    // plain types have F3, which is valid for both. The order is kind, header form, element flags,
    // bound 0 for unbounded, and the element's own identifier with its hash.
    EXPECT_EQ(hex("80 F2 0100 00 F2 a50932ce4815009c7c88af9cf36a"), identifier(to, VOX_XTYPES_EK_COMPLETE));
    EXPECT_EQ(hex("80 F1 0100 00 F1 c73b470caafdb605b296425893c0"), identifier(to, VOX_XTYPES_EK_MINIMAL));
}

TEST_F(TypeObjectTest, BundleRoundTripsAndConvertsBack)
{
    // The types are nested so that Outer depends on an enumeration, a struct and a union. Inner is
    // reached twice, as the element of a sequence and as a member of its own, so one TypeObject is
    // referred to from two places.
    DDS_TypeCode *color = enumTc("Color", {{"RED", 0}, {"GREEN", 7}});
    DDS_TypeCode *inner = structTc("Inner", {{"c", color}, {"name", stringTc(32)}});
    DDS_TypeCode *u = unionTc("U", &DDS_g_tc_long, {{"a", 1}, {"b", 2}}, &DDS_g_tc_double);
    DDS_TypeCode *outer = structTc("Outer", {{"id", &DDS_g_tc_long, DDS_TYPECODE_MEMBER_KEY},
                                             {"items", sequenceTc(8, inner)},
                                             {"choice", u, DDS_TYPECODE_MEMBER_OPTIONAL},
                                             {"again", inner}},
                                   DDS_MUTABLE_EXTENSIBILITY);
    VOXCdrTypeObject *to = object(outer);
    VOXCdrTypeObjectFactory *factory = VOXCdrTypeObjectFactory_new(0, -1, 0, 0, nullptr);
    ASSERT_NE(nullptr, factory);
    VOXCdrTypeObject *back = read(factory, bundle(to));
    ASSERT_NE(nullptr, back);
    // Both checks are needed: equals compares the objects as the library sees them, the byte
    // comparison shows that nothing changed or moved when the object that was read is written
    // again.
    EXPECT_TRUE(VOXCdrTypeObject_equals(to, back));
    EXPECT_EQ(bundle(to), bundle(back));

    VOXCdrTypeCode *converted = nullptr;
    VOXCdrTypeObjectConversionProperty property{0};
    // Converts the object that was read, not the original, so the checks below judge what came
    // through the bytes.
    ASSERT_TRUE(VOXCdrTypeObject_convertToTypeCode(back, &converted, &property));
    EXPECT_STREQ("Outer", VOXCdrTypeCode_get_name(converted));
    // Starts at a value that is not a valid answer, so a call that succeeds without writing its
    // result cannot pass. The flags below start at 9 for the same reason.
    int32_t ext = -1;
    EXPECT_TRUE(VOXCdrTypeCode_get_extensibility_kind(converted, &ext));
    // 2 is the mutable kind, as given to Outer above.
    EXPECT_EQ(2, ext);
    EXPECT_EQ(4u, VOXCdrTypeCode_get_member_count(converted));
    VOXBoolean key = VOX_FALSE;
    // Members are addressed by position: 0 is "id", the key, and 2 is "choice", the optional
    // union.
    EXPECT_TRUE(VOXCdrTypeCode_is_member_key(converted, 0, &key));
    EXPECT_TRUE(key);
    uint8_t flags = 9;
    EXPECT_TRUE(VOXCdrTypeCode_get_member_flags(converted, 2, &flags));
    EXPECT_EQ(VOX_CDR_MEMBER_FLAG_OPTIONAL, flags);
    // The TypeCode made from the TypeObject describes the same type again.
    VOXCdrTypeObject *again = object(converted);
    EXPECT_TRUE(VOXCdrTypeObject_equals(to, again));
    // The converted TypeCode is not in owned_, so it is released here, with the call that the
    // other tests use for converted TypeCodes as well.
    VOXCdrTypeCode_delete_stream(converted);

    // The copy belongs to the factory although its source does not, which is why the factory
    // agrees to delete the copy and refuses to delete the source.
    VOXCdrTypeObject *copy = VOXCdrTypeObjectFactory_copyTypeObject(factory, to, VOX_TRUE);
    EXPECT_TRUE(VOXCdrTypeObject_equals(copy, to));
    EXPECT_TRUE(VOXCdrTypeObjectFactory_deleteTypeObject(factory, copy));
    // The refusal matters for ownership: `to` is in objects_, and TearDown would release it a
    // second time if the factory had deleted it.
    EXPECT_FALSE(VOXCdrTypeObjectFactory_deleteTypeObject(factory, to));  // not the factory's
    VOXCdrTypeObjectFactory_delete(factory);  // releases `back`
}

// A minimum or maximum of the TypeCode, set as the XML type definitions set it.
void setLimit(VOXXCdrAnnotationValue *value, int32_t kind, VOXXCdrAnnotationValueSlot slot)
{
    // A failed ASSERT leaves only this helper; the calling test goes on with the value unset and
    // reports the failure at its end. The helper serves any annotation value, and
    // EnumAndDiscriminatorFlags uses it for a default.
    ASSERT_TRUE(VOXXCdrAnnotationValue_set(value, kind, &slot));
}
// Fills a slot for integer, character and boolean kinds. The whole slot is cleared and the value
// stored at full width; narrower kinds then read the low octets of the same storage, which holds
// on a little-endian host. For example, -300 ends in FED4, which is -300 again when read as a
// short. Floating-point and string limits set their own field instead.
VOXXCdrAnnotationValueSlot slotOf(int64_t v)
{
    VOXXCdrAnnotationValueSlot slot;
    std::memset(&slot, 0, sizeof slot);
    slot.longlongValue = v;
    return slot;
}

// struct A (appendable) { @key long k; @optional @min(-5) @max(5) short s; }: the member flags and
// the builtin member annotations of the complete form, laid out by hand.
// Flags the XTypes type IDL leaves to the writer, set as other implementations set them: an
// enumeration's extensibility, IS_DEFAULT only on an explicit default literal (which comes back as
// the TypeCode's default), IS_MUST_UNDERSTAND on a union discriminator.
TEST_F(TypeObjectTest, EnumAndDiscriminatorFlags)
{
    DDS_ExceptionCode_t ex = 0;
    DDS_TypeCode *shade = keep(DDS_TypeCodeFactory_create_enum_tc_ex(factory_, "Shade", DDS_FINAL_EXTENSIBILITY, nullptr, &ex));
    // Checked with ASSERT because the test writes into shade's annotations directly a few steps
    // later.
    ASSERT_NE(nullptr, shade);
    ASSERT_LE(0, DDS_TypeCode_add_member_to_enum(shade, "DARK", 0, &ex));
    ASSERT_LE(0, DDS_TypeCode_add_member_to_enum(shade, "LIGHT", 7, &ex));
    VOXXCdrAnnotationValueSlot light;
    std::memset(&light, 0, sizeof light);
    // The default is named by its value and not by its position: 7 is LIGHT, the second literal.
    // That sets it apart from DARK, which as the first literal would be the default if none were
    // given.
    light.enumValue = 7;
    setLimit(&shade->_annotations.defaultValue, VOX_CDR_TK_ENUM, light);
    VOXCdrTypeObject *to = object(shade);
    Bytes complete = typeObject(to, VOX_XTYPES_EK_COMPLETE);
    // Octets 4 to 7 are the form, the kind and the two flag octets; 0100 is IS_FINAL in
    // little-endian order.
    EXPECT_EQ(hex("F2400100"), Bytes(complete.begin() + 4, complete.begin() + 8));  // IS_FINAL
    // The common part of each literal: DHEADER 6, the value in four octets, the flags in two. DARK
    // must have flags 0 and LIGHT 0x0040, IS_DEFAULT. Searching for the ten octets keeps the check
    // independent of where the literal lies.
    const Bytes darkPlain = hex("06000000 00000000 0000"), lightDefault = hex("06000000 07000000 4000");
    EXPECT_NE(complete.end(), std::search(complete.begin(), complete.end(), darkPlain.begin(), darkPlain.end()));
    EXPECT_NE(complete.end(), std::search(complete.begin(), complete.end(), lightDefault.begin(), lightDefault.end()));
    VOXCdrTypeCode *converted = nullptr;
    VOXCdrTypeObjectConversionProperty property{1};
    ASSERT_TRUE(VOXCdrTypeObject_convertToTypeCode(to, &converted, &property));
    VOXCdrTypeCode annotations;  // the converted TypeCode is serialized: its annotations read through the core
    // A TypeCode on the stack that serves only as the place to copy annotations into. It is
    // cleared and its annotations are initialized before the copy, and they are finalized after
    // the last check, because the copied values are read from it until then.
    std::memset(&annotations, 0, sizeof annotations);
    VOXXCdrTypeCodeAnnotations_initialize(&annotations._annotations, 0);
    EXPECT_TRUE(VOXCdrTypeCode_copyAnnotations(&annotations, converted));
    EXPECT_EQ(VOX_CDR_TK_ENUM, annotations._annotations.defaultValue.kind);
    EXPECT_EQ(7, annotations._annotations.defaultValue.value.enumValue);
    VOXXCdrTypeCodeAnnotations_finalize(&annotations._annotations);
    // The extensibility comes back as the TypeObject says it.
    EXPECT_EQ(DDS_FINAL_EXTENSIBILITY, DDS_TypeCode_extensibility_kind(converted, &ex));
    VOXCdrTypeCode_delete_stream(converted);

    // union U switch (long) { case 1: long a; }: discriminator DHEADER, TRY_CONSTRUCT1 | IS_MUST_UNDERSTAND.
    VOXCdrTypeObject *u = object(unionTc("U", &DDS_g_tc_long, {{"a", 1}}, &DDS_g_tc_long));
    Bytes minimal = typeObject(u, VOX_XTYPES_EK_MINIMAL);
    // DHEADER 3 covers two flag octets and one for the type. The flags are 0x01 for TRY_CONSTRUCT1
    // plus 0x10 for IS_MUST_UNDERSTAND, hence 1100, and 04 is the long discriminator.
    const Bytes discriminator = hex("03000000 1100 04");
    EXPECT_NE(minimal.end(), std::search(minimal.begin(), minimal.end(), discriminator.begin(), discriminator.end()));
}

TEST_F(TypeObjectTest, AnnotatedStructMatchesHandEncodedCompleteForm)
{
    // Two separate TypeCodes with the same members. Only the second gets limits, so any difference
    // between their identifiers comes from the annotations alone.
    DDS_TypeCode *plain = structTc("A", {{"k", &DDS_g_tc_long, DDS_TYPECODE_MEMBER_KEY},
                                         {"s", &DDS_g_tc_short, DDS_TYPECODE_MEMBER_OPTIONAL}});
    DDS_TypeCode *annotated = structTc("A", {{"k", &DDS_g_tc_long, DDS_TYPECODE_MEMBER_KEY},
                                             {"s", &DDS_g_tc_short, DDS_TYPECODE_MEMBER_OPTIONAL}});
    VOXXCdrAnnotationValueSlot slot;
    std::memset(&slot, 0, sizeof slot);
    // The same slot serves both limits, one after the other: -5 is written as FBFF, 5 as 0500.
    // Index 1 is member "s", whose type is the short that the kind names.
    slot.shortValue = -5;
    setLimit(&annotated->_members[1]._annotations.minValue, VOX_CDR_TK_SHORT, slot);
    slot.shortValue = 5;
    setLimit(&annotated->_members[1]._annotations.maxValue, VOX_CDR_TK_SHORT, slot);
    // The flags are sums: 0x01 + 0x20 = 21 for the key and 0x01 + 0x08 = 09 for the optional
    // member. The annotations' 11 octets are the absent unit 1, minimum 1 + 1 + padding 1 + 2,
    // maximum 1 + 1 + 2, and the absent hash id 1. That makes member s 32 octets long, and the
    // member list 4 + 20 + 36 = 60.
    VOXCdrTypeObject *to = object(annotated);
    // header {TK_NONE base, "A"} | member k {id 0, TRY_CONSTRUCT1 | IS_KEY (a key member is not
    // flagged must-understand, as current implementations flag it),
    // TK_INT32, "k", no annotations} | member s {id 1, TRY_CONSTRUCT1 | IS_OPTIONAL, TK_INT16, "s",
    // ann_builtin present: DHEADER 11, unit absent, min present {TK_INT16, -5}, max present
    // {TK_INT16, 5}, hash_id absent; ann_custom absent}.
    EXPECT_EQ(hex("54000000 F2510200 0A000000 00000000 02000000 41000000 3C000000 02000000"
                  "10000000 00000000 21000400 02000000 6B000000 20000000 01000000 09000300"
                  "02000000 73000100 0B000000 00010300 FBFF0103 05000000"),
              typeObject(to, VOX_XTYPES_EK_COMPLETE));
    // The minimal form has no annotations: the same type without limits has the same minimal
    // identifier, another complete one.
    VOXCdrTypeObject *bare = object(plain);
    EXPECT_EQ(identifier(bare, VOX_XTYPES_EK_MINIMAL), identifier(to, VOX_XTYPES_EK_MINIMAL));
    EXPECT_NE(identifier(bare, VOX_XTYPES_EK_COMPLETE), identifier(to, VOX_XTYPES_EK_COMPLETE));
    // Limits count for equality but not for assignability: the two types are different and still
    // fit each other.
    EXPECT_FALSE(VOXCdrTypeObject_equals(bare, to));
    EXPECT_TRUE(VOXCdrTypeObject_is_assignable(bare, to));
}

// TypeCode -> TypeObject -> bytes -> TypeObject -> TypeCode gives the TypeCode again, flags and
// limits included, for every kind of limit value and every place that carries one.
TEST_F(TypeObjectTest, AnnotatedTypesRoundTripToEqualTypeCodes)
{
    DDS_ExceptionCode_t ex = 0;
    struct Limit {
        int32_t kind;
        VOXXCdrAnnotationValueSlot min;
        VOXXCdrAnnotationValueSlot max;
    };
    VOXXCdrAnnotationValueSlot text{}, wide{};
    // Arrays and not literals, because the slots take non-const pointers. Both wide strings end in
    // an explicit 0, since there is no literal to supply it.
    static char lo[] = "a", hi[] = "zz";
    static uint16_t wlo[] = {0x3B1, 0}, whi[] = {0x3C9, 0x3C9, 0};
    VOXXCdrAnnotationValueSlot dlo{}, dhi{}, flo{}, fhi{}, ldlo{}, ldhi{};
    dlo.doubleValue = -0.5;
    dhi.doubleValue = 1e300;
    flo.floatValue = 0.25f;
    fhi.floatValue = 3.5f;
    // A long double limit is set through the slot's double field, so its range here is that of a
    // double. The smallest normal double is about 2.2e-308, which puts 4e-310 below it.
    ldlo.doubleValue = -2.0;
    ldhi.doubleValue = 4e-310;  // subnormal as a double
    // The values favour the ends of each range, where a wrong width or sign would show: -1 stored
    // for the unsigned 64-bit kind is its maximum with all bits set, and 0xFFFFFFFF and 65535 are
    // the maxima of their kinds.
    const Limit limits[] = {
        {VOX_CDR_TK_OCTET, slotOf(1), slotOf(200)},
        {VOX_CDR_TK_SHORT, slotOf(-300), slotOf(300)},
        {VOX_CDR_TK_USHORT, slotOf(7), slotOf(65535)},
        {VOX_CDR_TK_LONG, slotOf(-100000), slotOf(100000)},
        {VOX_CDR_TK_ULONG, slotOf(1), slotOf(0xFFFFFFFF)},
        {VOX_CDR_TK_LONGLONG, slotOf(INT64_MIN), slotOf(INT64_MAX)},
        {VOX_CDR_TK_ULONGLONG, slotOf(0), slotOf(-1)},
        {VOX_CDR_TK_FLOAT, flo, fhi},
        {VOX_CDR_TK_DOUBLE, dlo, dhi},
        {VOX_CDR_TK_LONGDOUBLE, ldlo, ldhi},
        {VOX_CDR_TK_CHAR, slotOf('a'), slotOf('z')},
        {VOX_CDR_TK_WCHAR, slotOf(0x3B1), slotOf(0x3C9)},
        {VOX_CDR_TK_BOOLEAN, slotOf(0), slotOf(1)},
    };
    // Runs parallel to limits: entry i is the member type for limit kind i. A kind added to one
    // array must be added at the same place in the other.
    const DDS_TypeCode *typeOf[] = {&DDS_g_tc_octet, &DDS_g_tc_short, &DDS_g_tc_ushort, &DDS_g_tc_long,
                                    &DDS_g_tc_ulong, &DDS_g_tc_longlong, &DDS_g_tc_ulonglong, &DDS_g_tc_float,
                                    &DDS_g_tc_double, &DDS_g_tc_longdouble, &DDS_g_tc_char, &DDS_g_tc_wchar,
                                    &DDS_g_tc_boolean};
    std::vector<M> members;
    std::vector<std::string> names;
    // All names are stored before the first c_str() is taken. A vector that grows moves its
    // strings, and a short string keeps its characters inside itself, so pointers taken in the
    // same loop could be left dangling.
    for (size_t i = 0; i < std::size(limits); ++i) {
        names.push_back("m" + std::to_string(i));
    }
    for (size_t i = 0; i < std::size(limits); ++i) {
        members.push_back({names[i].c_str(), typeOf[i]});
    }
    text.stringValue = lo;
    wide.wstringValue = wlo;
    members.push_back({"text", stringTc(10)});
    members.push_back({"wide", stringTc(10, true)});
    // Optional here, and marked as a pointer further down, so that this property of a member has
    // to survive the round trip as well.
    members.push_back({"ptr", &DDS_g_tc_long, DDS_TYPECODE_MEMBER_OPTIONAL});
    DDS_TypeCode *annotated = structTc("Limits", members, DDS_MUTABLE_EXTENSIBILITY);
    // Works because the members from the table were added first, so member i belongs to limits[i].
    for (size_t i = 0; i < std::size(limits); ++i) {
        setLimit(&annotated->_members[i]._annotations.minValue, limits[i].kind, limits[i].min);
        setLimit(&annotated->_members[i]._annotations.maxValue, limits[i].kind, limits[i].max);
    }
    // The first member after the table's 13: index 13 is "text", 14 is "wide" and 15 is "ptr".
    // Adding members between them would shift these offsets.
    size_t at = std::size(limits);
    setLimit(&annotated->_members[at]._annotations.minValue, VOX_CDR_TK_STRING, text);
    text.stringValue = hi;
    setLimit(&annotated->_members[at]._annotations.maxValue, VOX_CDR_TK_STRING, text);
    setLimit(&annotated->_members[at + 1]._annotations.minValue, VOX_CDR_TK_WSTRING, wide);
    wide.wstringValue = whi;
    setLimit(&annotated->_members[at + 1]._annotations.maxValue, VOX_CDR_TK_WSTRING, wide);
    annotated->_members[at + 2]._isPointer = 1;
    // An alias with its own limits, used by a union member with limits of its own.
    DDS_TypeCode *percent = keep(DDS_TypeCodeFactory_create_alias_tc(factory_, "Percent", &DDS_g_tc_long,
                                                                     DDS_BOOLEAN_FALSE, &ex));
    // The limits are set on the alias itself and not on a member: 0 to 100 for whatever uses
    // Percent.
    setLimit(&percent->_annotations.minValue, VOX_CDR_TK_LONG, slotOf(0));
    setLimit(&percent->_annotations.maxValue, VOX_CDR_TK_LONG, slotOf(100));
    DDS_TypeCode *u = unionTc("U", &DDS_g_tc_long, {{"p", 1}, {"q", 2}}, percent, DDS_FINAL_EXTENSIBILITY);
    // Only "q" gets a maximum of its own, 50, on top of the alias's 100. "p" has none, so the
    // round trip must keep the two levels apart and not merge one into the other.
    setLimit(&u->_members[1]._annotations.maxValue, VOX_CDR_TK_LONG, slotOf(50));
    DDS_TypeCode *outer = structTc("Outer", {{"limits", annotated, DDS_TYPECODE_MEMBER_KEY}, {"u", u}});

    // Each type goes through alone, and the first two once more inside Outer, where they are
    // reached as dependencies of the root.
    for (DDS_TypeCode *tc : {annotated, u, outer}) {
        VOXCdrTypeObject *to = object(tc);
        VOXCdrTypeObjectFactory *factory = VOXCdrTypeObjectFactory_new(0, -1, 0, 0, nullptr);
        VOXCdrTypeObject *back = read(factory, bundle(to));
        ASSERT_NE(nullptr, back);
        EXPECT_TRUE(VOXCdrTypeObject_equals(to, back));
        EXPECT_EQ(bundle(to), bundle(back));
        VOXCdrTypeCode *converted = nullptr;
        VOXCdrTypeObjectConversionProperty property{0};
        ASSERT_TRUE(VOXCdrTypeObject_convertToTypeCode(back, &converted, &property));
        VOXBoolean equal = VOX_FALSE;
        // Compares the original TypeCode with the converted one directly, which also covers what
        // the byte comparison cannot show: something lost already on the way from the TypeCode to
        // the TypeObject.
        EXPECT_TRUE(VOXCdrTypeCode_equal(tc, converted, &equal));
        EXPECT_TRUE(equal) << VOXCdrTypeCode_get_name(tc);
        VOXCdrTypeCode_delete_stream(converted);
        VOXCdrTypeObjectFactory_delete(factory);
    }
}

// Another writer's TypeObject with a unit and a hash id (which no TypeCode holds): they stay in the
// bundle, so that it writes back byte for byte with the same hash; the limit reaches the TypeCode.
TEST_F(TypeObjectTest, ForeignBuiltinAnnotationsAreKept)
{
    // struct B (final) { @unit("m") @max(9) @hashid("h") long x; }
    Bytes object = hex("53000000 F2510100 0A000000 00000000 02000000 42000000 3B000000 01000000"
                       "33000000 00000000 01000400 02000000 78000100 1E000000 01000000 02000000"
                       "6D000001 04000000 09000000 01000000 02000000 680000");
    // Captured by reference: it holds the hash of the last object passed to bundleOf. The
    // identifier check near the end relies on the undamaged object having been the last one.
    uint8_t digest[16];
    // A bundle of the one TypeObject, its root identifier the TypeObject's own hash.
    auto bundleOf = [&digest](const Bytes &typeObject) {
        // The hash is taken over exactly the octets that go into the bundle, so even a damaged
        // object matches its identifier and cannot be refused for its hash.
        VOXCdrMD5Context md5;
        VOXCdrMD5_init(&md5);
        VOXCdrMD5_append(&md5, typeObject.data(), static_cast<uint32_t>(typeObject.size()));
        VOXCdrMD5_finish(&md5, digest);
        // The two lengths are fixed for an object of 87 octets: 0x5B = 91 is the count's 4 plus
        // 87, and 0x6F = 111 is the identifier 15, padding 1, the sequence's DHEADER 4 and those
        // 91. Objects passed in must keep that size.
        Bytes out = hex("6F000000 F2");
        out.insert(out.end(), digest, digest + 14);
        Bytes tail = hex("00 5B000000 01000000");
        out.insert(out.end(), tail.begin(), tail.end());
        out.insert(out.end(), typeObject.begin(), typeObject.end());
        return out;
    };
    VOXCdrTypeObjectFactory *factory = VOXCdrTypeObjectFactory_new(0, -1, 0, 0, nullptr);
    // Malformed annotations (the hash made to match, so that the annotations themselves are judged).
    struct Damage {
        const char *what;
        // Offset from the first octet of the object. The annotations' DHEADER of 30 is at 52, the
        // unit's presence flag at 56, its length at 60, its terminating zero at 65, the maximum's
        // kind at 68, its value 9 at 72, and the hash id's length at 80.
        size_t at;
        uint8_t value;
    } damages[] = {
        {"presence flag of the unit not 0 or 1", 56, 2},
        {"unit of length 0", 60, 0},
        {"unit without its terminating zero", 65, 'm'},
        {"limit read as a string without its terminating zero", 68, VOX_XTYPES_TK_STRING8},
        {"limit read as a wide string of an odd length", 68, VOX_XTYPES_TK_STRING16},
        {"annotations longer than the member", 52, 0x40},
        {"hash id longer than the annotations", 80, 9},
    };
    // Each case changes one octet of a fresh copy. With kind STRING8, for instance, the value 9 at
    // offset 72 is read as a length: the string then covers octets 76 to 84 and ends in the 'h' of
    // the hash id instead of a zero.
    for (const Damage &d : damages) {
        Bytes damaged = object;
        damaged[d.at] = d.value;
        EXPECT_EQ(nullptr, read(factory, bundleOf(damaged))) << d.what;
    }
    // A limit of a kind no TypeCode holds (the extended value) is dropped, not refused.
    Bytes extended = object;
    // The replacement takes the same room as the long it stands for: kind, three octets of
    // padding, and four octets that now read as a length of 0. The hash id after it stays at
    // offset 76, and no enclosing DHEADER changes.
    extended[68] = 0x7F;  // discriminator of the extended value, then its DHEADER of 0 (pad + value)
    std::fill(extended.begin() + 69, extended.begin() + 76, 0);
    EXPECT_NE(nullptr, read(factory, bundleOf(extended)));
    // A limit read as an empty wide string: nothing is copied, and the bundle still reads.
    Bytes emptyWide = object;
    emptyWide[68] = VOX_XTYPES_TK_STRING16;
    // The four octets that held the maximum 9 become the string's length 0, so the hash id again
    // follows at the same offset.
    std::fill(emptyWide.begin() + 72, emptyWide.begin() + 76, 0);
    EXPECT_NE(nullptr, read(factory, bundleOf(emptyWide)));
    // Built after all the altered ones, which sets digest back to the hash of the undamaged
    // object.
    Bytes input = bundleOf(object);
    VOXCdrTypeObject *to = read(factory, input);
    ASSERT_NE(nullptr, to);
    EXPECT_EQ(input, bundle(to));
    Bytes complete = Bytes{0xF2};
    complete.insert(complete.end(), digest, digest + 14);
    EXPECT_EQ(complete, identifier(to, VOX_XTYPES_EK_COMPLETE));
    VOXCdrTypeCode *converted = nullptr;
    VOXCdrTypeObjectConversionProperty property{1};
    ASSERT_TRUE(VOXCdrTypeObject_convertToTypeCode(to, &converted, &property));
    // Has neither the unit nor the hash id, because the conversion cannot carry them over.
    // Equality therefore shows that the limit arrived and that the rest was left out without harm.
    DDS_TypeCode *expected = structTc("B", {{"x", &DDS_g_tc_long}}, DDS_FINAL_EXTENSIBILITY);
    setLimit(&expected->_members[0]._annotations.maxValue, VOX_CDR_TK_LONG, slotOf(9));
    VOXBoolean equal = VOX_FALSE;
    EXPECT_TRUE(VOXCdrTypeCode_equal(expected, converted, &equal));
    EXPECT_TRUE(equal);
    VOXCdrTypeCode_delete_stream(converted);
    VOXCdrTypeObjectFactory_delete(factory);
}

// Another writer's enumeration whose flags name no extensibility (flags the type IDL leaves unused)
// is appendable, the TypeCode's default: it comes back as such, and it is assignable both ways
// with an appendable enumeration of the same literals but not with a final one.
TEST_F(TypeObjectTest, EnumWithoutAnExtensibilityFlagIsAppendable)
{
    // enum Color { RED, GREEN = 7 }, complete form, type flags 0.
    const Bytes color = hex("58000000 F2400000 0E000000 20000000 06000000 436F6C6F 72000000 3C000000"
                             "02000000 16000000 06000000 00000000 00000000 04000000 52454400 00000000"
                             "18000000 06000000 07000000 00000000 06000000 47524545 4E000000");
    // The hash of the complete form, computed here so that the root identifier refers to the one
    // TypeObject in the bundle.
    uint8_t digest[16];
    VOXCdrMD5Context md5;
    VOXCdrMD5_init(&md5);
    VOXCdrMD5_append(&md5, color.data(), static_cast<uint32_t>(color.size()));
    VOXCdrMD5_finish(&md5, digest);
    // DHEADER | root identifier {EK_COMPLETE, hash} and padding | sequence<TypeObject> of one.
    const auto size = static_cast<uint8_t>(color.size());
    // The 24 octets around the object are the identifier 1 + 14, padding 1, the sequence's DHEADER
    // 4 and its count 4. The outer DHEADER itself is not counted.
    Bytes input = {static_cast<uint8_t>(24 + size), 0, 0, 0, 0xF2};
    input.insert(input.end(), digest, digest + 14);
    // One octet of padding, the sequence's DHEADER of 4 + 92 = 96 in little-endian order, then the
    // count 1.
    const Bytes sequence = {0, static_cast<uint8_t>(4 + size), 0, 0, 0, 1, 0, 0, 0};
    input.insert(input.end(), sequence.begin(), sequence.end());
    input.insert(input.end(), color.begin(), color.end());
    VOXCdrTypeObjectFactory *factory = VOXCdrTypeObjectFactory_new(0, -1, 0, 0, nullptr);
    VOXCdrTypeObject *foreign = read(factory, input);
    ASSERT_NE(nullptr, foreign);
    VOXCdrTypeCode *converted = nullptr;
    VOXCdrTypeObjectConversionProperty property{0};
    ASSERT_TRUE(VOXCdrTypeObject_convertToTypeCode(foreign, &converted, &property));
    int32_t ext = -1;
    EXPECT_TRUE(VOXCdrTypeCode_get_extensibility_kind(converted, &ext));
    // 1 is the appendable kind, although the type flags in the input are 0.
    EXPECT_EQ(1, ext);
    VOXCdrTypeCode_delete_stream(converted);
    VOXCdrTypeObject *appendable = object(enumTc("Color", {{"RED", 0}, {"GREEN", 7}}));
    VOXCdrTypeObject *final = object(enumTc("Color", {{"RED", 0}, {"GREEN", 7}}, DDS_FINAL_EXTENSIBILITY));
    // The first argument is the reader's type and the second the writer's. Both directions are
    // checked, since assignability need not be symmetric.
    EXPECT_TRUE(VOXCdrTypeObject_is_assignable(appendable, foreign));
    EXPECT_TRUE(VOXCdrTypeObject_is_assignable(foreign, appendable));
    EXPECT_FALSE(VOXCdrTypeObject_is_assignable(final, foreign));
    EXPECT_FALSE(VOXCdrTypeObject_is_assignable(foreign, final));
    VOXCdrTypeObjectFactory_delete(factory);
}

TEST_F(TypeObjectTest, DamagedBundlesAreRefused)
{
    // Outer depends on Inner, so the bundle contains a reference by hash from one TypeObject to
    // the other; the second half of the test breaks that reference.
    DDS_TypeCode *inner = structTc("Inner", {{"a", &DDS_g_tc_long}});
    VOXCdrTypeObject *to = object(structTc("Outer", {{"in", inner}, {"s", stringTc(5)}}));
    Bytes good = bundle(to);
    VOXCdrTypeObjectFactory *factory = VOXCdrTypeObjectFactory_new(0, -1, 0, 0, nullptr);
    // Every truncation fails.
    for (size_t n = 0; n < good.size(); ++n) {
        // Starts with the empty bundle (n = 0) and ends one octet short of the whole. One factory
        // serves all the attempts, so a refused read must leave it usable for the next.
        EXPECT_EQ(nullptr, read(factory, Bytes(good.begin(), good.begin() + static_cast<long>(n)))) << n;
    }
    // A changed name changes that TypeObject's hash: the references to it no longer resolve.
    Bytes renamed = good;
    // Only the first letter is replaced, "Inner" becoming "Xnner". The lengths all stay right,
    // which leaves the hash as the reason for the refusal.
    const std::string name = "Inner";
    auto at = std::search(renamed.begin(), renamed.end(), name.begin(), name.end());
    // Must come before the write through `at`, which would otherwise go to the end iterator if the
    // name were not found.
    ASSERT_NE(renamed.end(), at);
    *at = 'X';
    EXPECT_EQ(nullptr, read(factory, renamed));
    VOXCdrTypeObjectFactory_delete(factory);
}

// Two TypeObjects that differ only in bytes the reader skips (here a literal sequence declared
// empty but followed by data) are one type: the bundle reads as one and writes back cleanly.
TEST_F(TypeObjectTest, TypesDifferingOnlyInSkippedBytesAreMerged)
{
    Bytes input = hex(
            "c0000000f2ceb4cda09a9c0704427aab72f14000ac0000000200000050000000"
            "f24000000e0000002000000006000000436f6c6f720000003400000000000000"
            "0000c40000000000400000000400000052454400000000001400000007000000"
            "0000000006000000475245454e00000050000000f24000000e00000020000000"
            "06000000436f6c6f7200000034000000000000000000c4000000000040000000"
            "040000005245440000000000f2fffffffefff5ff010000000000000002003000"
            "0061000000");
    VOXCdrTypeObjectFactory *factory = VOXCdrTypeObjectFactory_new(0, -1, 0, 0, nullptr);
    VOXCdrTypeObject *to = read(factory, input);
    ASSERT_NE(nullptr, to);
    // Reads what the merged object writes, through the same factory while the first object is
    // still alive. Both results belong to that factory and are released together with it.
    VOXCdrTypeObject *back = read(factory, bundle(to));
    EXPECT_NE(nullptr, back);
    EXPECT_TRUE(VOXCdrTypeObject_equals(to, back));
    VOXCdrTypeObjectFactory_delete(factory);
}

TEST_F(TypeObjectTest, TypesWithoutTypeObjectAreRefusedWithTheirReason)
{
    DDS_ExceptionCode_t ex = 0;
    testsupport::LogCapture log;
    // Cycles that pass through no member describe no type (linked by hand, unlinked after): a
    // struct that is its own base, an alias that is its own target, a sequence holding itself.
    DDS_TypeCode *self = structTc("Self", {{"x", &DDS_g_tc_long}});
    // In a struct this field links to the base type, in an alias to the target and in a sequence
    // to the element, so one assignment closes each of the three cycles. The links are removed
    // again before TearDown deletes the TypeCodes.
    self->_typeCode = self;
    // Called directly and not through object(), which would report the expected null as a failure.
    EXPECT_EQ(nullptr, VOXCdrTypeObject_createFromTypeCode(nullptr, self));
    self->_typeCode = nullptr;
    DDS_TypeCode *loop = keep(DDS_TypeCodeFactory_create_alias_tc(factory_, "Loop", &DDS_g_tc_long, DDS_BOOLEAN_FALSE, &ex));
    // Kept so that the alias can be given back its real target; the struct above had no base and
    // simply goes back to null.
    DDS_TypeCode *original = loop->_typeCode;
    loop->_typeCode = loop;
    EXPECT_EQ(nullptr, VOXCdrTypeObject_createFromTypeCode(nullptr, loop));
    loop->_typeCode = original;
    // One message from the struct and one from the alias: both are refused for the same reason,
    // and neither logs it twice.
    EXPECT_EQ(2u, log.count("recursive type that is its own base or alias target")) << log.joined();
    DDS_TypeCode *seq = sequenceTc(4, &DDS_g_tc_long);
    seq->_typeCode = seq;
    // Holder is a struct, but it lies outside the cycle: the sequence leads straight back to
    // itself without passing through Holder, so the struct does not make the recursion acceptable.
    EXPECT_EQ(nullptr, VOXCdrTypeObject_createFromTypeCode(nullptr, structTc("Holder", {{"s", seq}})));
    seq->_typeCode = &DDS_g_tc_long;
    EXPECT_EQ(1u, log.count("recursive type that holds itself without a structure or union in between"))
            << log.joined();

    DDS_TypeCode *sparse = keep(DDS_TypeCodeFactory_create_sparse_tc(factory_, "Sp", DDS_VM_NONE, nullptr, &ex));
    DDS_TypeCode *raw = keep(DDS_TypeCodeFactory_create_raw_bytes_tc(factory_, 64, DDS_BOOLEAN_TRUE, &ex));
    // For a type that merely contains an unsupported one, the message must still name the inner
    // type: WithSparse is refused with a message about Sp.
    struct Case {
        const DDS_TypeCode *tc;
        const char *message;
    } cases[] = {
        {sparse, "ERROR: No type object for type Sp: sparse value types have no TypeObject form"},
        {structTc("WithSparse", {{"sp", sparse}}), "ERROR: No type object for type Sp: sparse value types"},
        {raw, "raw-bytes types have no TypeObject form"},
        {sequenceTc(4, raw), "raw-bytes types have no TypeObject form"},
    };
    for (const Case &c : cases) {
        // Cleared for every case, so the count of 1 means that this case logged its reason exactly
        // once.
        log.clear();
        EXPECT_EQ(nullptr, VOXCdrTypeObject_createFromTypeCode(nullptr, c.tc)) << c.message;
        EXPECT_EQ(1u, log.count(c.message)) << log.joined();
    }
    // A null TypeCode is refused like the others, with a null result; no message is expected of it
    // here.
    EXPECT_EQ(nullptr, VOXCdrTypeObject_createFromTypeCode(nullptr, nullptr));
}

TEST_F(TypeObjectTest, AssignabilityFollowsTheXTypesRules)
{
    const DDS_TypeCode *l = &DDS_g_tc_long;
    const DDS_TypeCode *s = &DDS_g_tc_short;
    // Members are written as name, type, flags, id. The ids are given explicitly so that name, id,
    // type and position can be varied one at a time, as the variants below do.
    auto appendable = [&](const char *n, std::vector<M> m) { return structTc(n, std::move(m)); };
    DDS_TypeCode *ab = appendable("T", {{"a", l, 2, 1}, {"b", l, 2, 2}});
    DDS_TypeCode *a = appendable("T", {{"a", l, 2, 1}});
    DDS_TypeCode *b = appendable("T", {{"b", l, 2, 2}});
    DDS_TypeCode *aShort = appendable("T", {{"a", s, 2, 1}});
    // Flag 1 makes the member a key where the others have 2. Everything else equals `a`, so the
    // key is the only difference between the two.
    DDS_TypeCode *aKey = appendable("T", {{"a", l, 1, 1}});
    DDS_TypeCode *renamed = appendable("T", {{"z", l, 2, 1}});
    DDS_TypeCode *moved = appendable("T", {{"a", l, 2, 5}});
    DDS_TypeCode *finalA = structTc("T", {{"a", l, 2, 1}}, DDS_FINAL_EXTENSIBILITY);
    DDS_TypeCode *finalAb = structTc("T", {{"a", l, 2, 1}, {"b", l, 2, 2}}, DDS_FINAL_EXTENSIBILITY);
    // The same two members as mutAb in the opposite order with unchanged ids. This works for
    // mutable types, whose members are matched by id.
    DDS_TypeCode *mutBa = structTc("T", {{"b", l, 2, 2}, {"a", l, 2, 1}}, DDS_MUTABLE_EXTENSIBILITY);
    DDS_TypeCode *mutAb = structTc("T", {{"a", l, 2, 1}, {"b", l, 2, 2}}, DDS_MUTABLE_EXTENSIBILITY);
    DDS_ExceptionCode_t ex = 0;
    DDS_TypeCode *alias = keep(DDS_TypeCodeFactory_create_alias_tc(factory_, "AliasT", ab, DDS_BOOLEAN_FALSE, &ex));
    DDS_TypeCode *color = enumTc("Color", {{"RED", 0}, {"GREEN", 7}});
    DDS_TypeCode *colorMore = enumTc("Color", {{"RED", 0}, {"GREEN", 7}, {"BLUE", 9}});
    DDS_TypeCode *colorBad = enumTc("Color", {{"RED", 0}, {"GREEN", 8}});
    DDS_TypeCode *colorFinal = enumTc("Color", {{"RED", 0}, {"GREEN", 7}}, DDS_FINAL_EXTENSIBILITY);
    DDS_TypeCode *colorFinalMore = enumTc("Color", {{"RED", 0}, {"GREEN", 7}, {"BLUE", 9}}, DDS_FINAL_EXTENSIBILITY);
    DDS_TypeCode *colorRenamed = enumTc("Color", {{"ROT", 0}, {"GRUEN", 7}});
    // The values 0 and 7 stay and the names trade places. This tells matching by name apart from
    // matching by value, which a mere renaming would not do completely.
    DDS_TypeCode *colorSwapped = enumTc("Color", {{"GREEN", 0}, {"RED", 7}});
    DDS_TypeCode *colorFinalRenamed = enumTc("Color", {{"ROT", 0}, {"GRUEN", 7}}, DDS_FINAL_EXTENSIBILITY);
    DDS_TypeCode *colorFinalBad = enumTc("Color", {{"RED", 0}, {"GREEN", 8}}, DDS_FINAL_EXTENSIBILITY);
    // The outer structs agree in everything but the extensibility of the enumeration inside them,
    // so the check has to descend into member types to find the difference.
    DDS_TypeCode *inFinal = appendable("H", {{"c", colorFinal, 2, 1}});
    DDS_TypeCode *inAppendable = appendable("H", {{"c", color, 2, 1}});
    DDS_TypeCode *seq5 = appendable("Q", {{"v", sequenceTc(5, l), 2, 1}});
    DDS_TypeCode *seq10 = appendable("Q", {{"v", sequenceTc(10, l), 2, 1}});
    DDS_TypeCode *u1 = unionTc("U", l, {{"x", 1}, {"y", 2}}, l);
    DDS_TypeCode *u2 = unionTc("U", l, {{"x", 1}}, l);
    DDS_TypeCode *uShortDisc = unionTc("U", s, {{"x", 1}}, l);

    VOXCdrTypeObjectAssignabilityProperty defaults;
    VOXCdrTypeObjectAssignabilityProperty_getDefault(&defaults);
    // Copied from the defaults and then changed, so every setting not named here stays as in the
    // default cases. The cases with strict turn on two restrictions at once: sequence bounds are
    // compared, and a writer may not have members the reader lacks.
    VOXCdrTypeObjectAssignabilityProperty strict = defaults;
    strict.ignoreSequenceBounds = 0;
    strict.preventTypeWidening = 1;
    VOXCdrTypeObjectAssignabilityProperty byValue = defaults;
    byValue.ignoreEnumLiteralNames = 1;
    struct Case {
        const char *what;
        // The reader's type comes first, as in the call below. The order decides the result in the
        // strict cases: a reader bound of 5 refuses a writer bound of 10, while 10 accepts 5.
        const DDS_TypeCode *reader;
        const DDS_TypeCode *writer;
        const VOXCdrTypeObjectAssignabilityProperty *property;
        bool expected;
    } cases[] = {
        {"the same type", ab, ab, &defaults, true},
        {"appendable reader with an extra member", ab, a, &defaults, true},
        {"appendable writer with an extra member", a, ab, &defaults, true},
        {"appendable members in other positions", ab, b, &defaults, false},
        {"member type changed", a, aShort, &defaults, false},
        {"key on one side only", a, aKey, &defaults, false},
        {"member renamed", a, renamed, &defaults, false},
        {"same name under another id", a, moved, &defaults, false},
        {"final with other member count", finalA, finalAb, &defaults, false},
        {"final against appendable", finalA, a, &defaults, false},
        {"mutable in any order", mutBa, mutAb, &defaults, true},
        {"alias resolved", alias, ab, &defaults, true},
        {"enum with the same literals", color, color, &defaults, true},
        {"appendable enum with more literals", colorMore, color, &defaults, true},
        {"appendable enum with fewer literals", color, colorMore, &defaults, true},
        {"final enum with more literals", colorFinalMore, colorFinal, &defaults, false},
        {"final enum with the same literals", colorFinal, colorFinal, &defaults, true},
        {"final enum against appendable", colorFinal, color, &defaults, false},
        {"appendable enum against final", color, colorFinal, &defaults, false},
        {"members of enums of other extensibilities", inFinal, inAppendable, &defaults, false},
        {"enum literal with another value", color, colorBad, &defaults, false},
        {"longer writer sequence, bounds ignored", seq5, seq10, &defaults, true},
        {"longer writer sequence, bounds checked", seq5, seq10, &strict, false},
        {"shorter writer sequence, bounds checked", seq10, seq5, &strict, true},
        {"writer with an extra member, widening prevented", a, ab, &strict, false},
        {"reader with an extra member, widening prevented", ab, a, &strict, true},
        {"enum literals renamed", color, colorRenamed, &defaults, false},
        {"enum literals renamed, names ignored", color, colorRenamed, &byValue, true},
        {"enum literal names swapped", color, colorSwapped, &defaults, false},
        {"enum literal names swapped, names ignored", color, colorSwapped, &byValue, true},
        {"final enum literals renamed, names ignored", colorFinal, colorFinalRenamed, &byValue, true},
        {"final enum literal with another value, names ignored", colorFinal, colorFinalBad, &byValue, false},
        {"union with fewer members", u1, u2, &defaults, true},
        {"union discriminators differ", u1, uShortDisc, &defaults, false},
        {"struct against union", a, u1, &defaults, false},
    };
    for (const Case &c : cases) {
        VOXCdrTypeObject *reader = object(c.reader);
        VOXCdrTypeObject *writer = object(c.writer);
        // The library's boolean is compared with 0 first, so that any nonzero answer equals the
        // expected true.
        EXPECT_EQ(c.expected, VOXCdrTypeObject_is_assignable_w_property(reader, writer, c.property) != 0) << c.what;
    }
    EXPECT_TRUE(VOXCdrTypeObject_is_assignable(object(ab), object(a)));
    // The pair that was just found assignable is not equal: equality asks for the same type,
    // assignability only for compatible data.
    EXPECT_FALSE(VOXCdrTypeObject_equals(object(ab), object(a)));
    // Built a second time from the same description, which shows that equality depends on the
    // content and not on sharing one TypeCode.
    EXPECT_TRUE(VOXCdrTypeObject_equals(object(ab), object(appendable("T", {{"a", l, 2, 1}, {"b", l, 2, 2}}))));
}

}  // namespace
