// Sample layout of dynamic data: offsets and sizes of types built member by member, checked
// against the layout rules worked out by hand (slots aligned to their size up to 4, references of
// 4 bytes for strings and optional members, sequences of 16 bytes), the shared records installed
// on strings and sequences, refusals, and the primitive conversions of the typed getters.
#include <cstring>
#include <vector>

#include "redevadi.h"
#include "test_support.h"
#include "typecode_test_fixture.h"
#include "osapi/osapi_heap.h"

namespace {

// Builds type codes through the factory, has the library lay them out, and compares the resulting
// sample access records with sizes and offsets computed by hand. The helpers create one type each
// and hand it to keep(), so a test can nest them freely. layOut() runs the layout, remembers the
// type code for TearDown() and returns its size. offsets() and memberType() then read what the
// layout left behind, so a test calls layOut() first. The last tests leave layout aside and check
// primitive conversions and the names given to kinds.
class LayoutTest : public testsupport::TypeCodeFixture {
protected:
    // Releasing a layout needs a live type code, so this loop runs before the base fixture's own
    // teardown.
    void TearDown() override
    {
        for (DDS_TypeCode *tc : laidOut_) {
            DDS_TypeCode_delete_sample_access_information(tc, nullptr);
        }
        TypeCodeFixture::TearDown();
    }
    // Members are added in list order, which fixes both their index and their offset. A failed add
    // is recorded as a test failure, but the partly built structure is still returned.
    DDS_TypeCode *structOf(const char *name, std::vector<Member> members)
    {
        DDS_ExceptionCode_t ex = 0;
        DDS_TypeCode *tc = keep(DDS_TypeCodeFactory_create_struct_tc(factory_, name, nullptr, &ex));
        for (const Member &m : members) {
            EXPECT_GE(DDS_TypeCode_add_member(tc, m.name, DDS_TYPECODE_MEMBER_ID_AUTO, m.type, m.flags, &ex), 0);
        }
        return tc;
    }
    // Members are named m1, m2 and so on, each selected by one label equal to its number. The -1
    // is the default index and means that no member is the default.
    DDS_TypeCode *unionOf(const DDS_TypeCode *discriminator, std::vector<const DDS_TypeCode *> members)
    {
        DDS_ExceptionCode_t ex = 0;
        DDS_TypeCode *tc = keep(DDS_TypeCodeFactory_create_union_tc(factory_, "U", discriminator, -1, nullptr, &ex));
        DDS_Long label = 1;
        for (const DDS_TypeCode *m : members) {
            DDS_LongSeq labels = DDS_SEQUENCE_INITIALIZER;
            DDS_LongSeq_from_array(&labels, &label, 1);
            std::string name = "m" + std::to_string(label);
            EXPECT_GE(DDS_TypeCode_add_member_to_union(tc, name.c_str(), DDS_TYPECODE_MEMBER_ID_AUTO, &labels, m, 0,
                                                       &ex), 0);
            DDS_LongSeq_finalize(&labels);
            ++label;
        }
        return tc;
    }
    // The bound of 10 has no effect on the expected sizes: an inline sequence takes 16 bytes
    // whatever its bound or element.
    DDS_TypeCode *sequence(const DDS_TypeCode *element)
    {
        DDS_ExceptionCode_t ex = 0;
        return keep(DDS_TypeCodeFactory_create_sequence_tc(factory_, 10, element, &ex));
    }
    // Creates an array of one dimension. The dimension list is finalized on the way out, before
    // the result is handed to keep().
    DDS_TypeCode *array(DDS_UnsignedLong length, const DDS_TypeCode *element)
    {
        DDS_UnsignedLongSeq dims = DDS_SEQUENCE_INITIALIZER;
        DDS_UnsignedLongSeq_from_array(&dims, &length, 1);
        DDS_ExceptionCode_t ex = 0;
        DDS_TypeCode *tc = DDS_TypeCodeFactory_create_array_tc(factory_, &dims, element, &ex);
        DDS_UnsignedLongSeq_finalize(&dims);
        return keep(tc);
    }
    DDS_TypeCode *string(DDS_UnsignedLong bound)
    {
        DDS_ExceptionCode_t ex = 0;
        return keep(DDS_TypeCodeFactory_create_string_tc(factory_, bound, &ex));
    }
    DDS_TypeCode *enumeration()
    {
        DDS_ExceptionCode_t ex = 0;
        DDS_TypeCode *tc = keep(DDS_TypeCodeFactory_create_enum_tc(factory_, "E", nullptr, &ex));
        DDS_TypeCode_add_member_to_enum(tc, "A", 0, &ex);
        DDS_TypeCode_add_member_to_enum(tc, "B", 1, &ex);
        return tc;
    }
    // Lays out tc and gives its size (the test frees the layout at the end).
    DDS_UnsignedLong layOut(DDS_TypeCode *tc)
    {
        // Starts at a value other than DDS_EXCEPTION_NONE, so the second check proves that the
        // call really wrote its result.
        DDS_ExceptionCode_t ex = -1;
        EXPECT_EQ(DDS_EXCEPTION_NONE, DDS_TypeCode_generate_offsets(tc, &ex));
        EXPECT_EQ(DDS_EXCEPTION_NONE, ex);
        // Recorded even when the expectations above failed, since they do not end the test.
        laidOut_.push_back(tc);
        // A missing record gives size 0, so the caller's size comparison fails instead of
        // dereferencing null.
        return tc->_sampleAccessInfo != nullptr ? tc->_sampleAccessInfo->typeSize : 0;
    }
    // Needs a type code that was laid out successfully, because the record is read without a null
    // check.
    static std::vector<DDS_UnsignedLong> offsets(const DDS_TypeCode *tc)
    {
        std::vector<DDS_UnsignedLong> out;
        // A union has one entry more than it has members: entry 0 is the discriminator, so member
        // i is at entry i + 1. The kind is compared by its low byte alone.
        uint32_t entries = tc->_memberCount + ((tc->_kind & 0xFF) == DDS_TK_UNION ? 1 : 0);
        for (uint32_t i = 0; i < entries; ++i) {
            out.push_back(tc->_sampleAccessInfo->memberAccessInfos[i].offset);
        }
        return out;
    }
    // Returns the type code the member holds now, which after a layout can differ from the one it
    // was declared with.
    static const DDS_TypeCode *memberType(const DDS_TypeCode *tc, uint32_t i) { return tc->_members[i]._typeCode; }

    // Holds the type codes passed to layOut(). Tests that expect a refusal call
    // DDS_TypeCode_generate_offsets directly and so add nothing here.
    std::vector<DDS_TypeCode *> laidOut_;
};

using Offsets = std::vector<DDS_UnsignedLong>;

TEST_F(LayoutTest, StructuresAlignSlotsToTheirSizeUpToFour)
{
    struct Case {
        const char *what;
        std::vector<Member> members;
        Offsets offsets;
        DDS_UnsignedLong size;
    };
    // An array aligns to its element, not to its total size: char[3] goes to offset 1 and ends at
    // 4. Aligned to 4 instead, it would start at 4 and the structure would take 8 bytes.
    DDS_TypeCode *chars3 = array(3, &DDS_g_tc_char);
    // For an octet followed by a double, the double's alignment is capped at 4, so it goes to
    // offset 4 and ends at 12, not at 8 and 16. The long double is capped likewise: after a short
    // at 0 and a long at 4 it starts at 8 and ends at 24. A structure without members still takes
    // 4 bytes.
    const std::vector<Case> cases = {
            {"empty", {}, {}, 4},
            {"octet double", {{"a", &DDS_g_tc_octet}, {"b", &DDS_g_tc_double}}, {0, 4}, 12},
            {"octet short", {{"a", &DDS_g_tc_octet}, {"b", &DDS_g_tc_short}}, {0, 2}, 4},
            {"octet char[3]", {{"a", &DDS_g_tc_octet}, {"c", chars3}}, {0, 1}, 4},
            {"short long double", {{"a", &DDS_g_tc_short}, {"b", &DDS_g_tc_long}, {"c", &DDS_g_tc_longdouble}},
             {0, 4, 8}, 24},
            {"string is a reference", {{"a", &DDS_g_tc_octet}, {"s", string(8)}}, {0, 4}, 8},
            {"optional double is a reference",
             {{"a", &DDS_g_tc_octet}, {"d", &DDS_g_tc_double, DDS_TYPECODE_MEMBER_OPTIONAL}}, {0, 4}, 8},
            {"sequence inline and optional",
             {{"s", sequence(&DDS_g_tc_long)}, {"o", sequence(&DDS_g_tc_long), DDS_TYPECODE_MEMBER_OPTIONAL}},
             {0, 16}, 20},
            {"enumeration", {{"a", &DDS_g_tc_octet}, {"e", enumeration()}}, {0, 4}, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DDS_TypeCode *tc = structOf(c.what, c.members);
        // The size check has to come first, because layOut() creates the record that offsets()
        // reads.
        EXPECT_EQ(c.size, layOut(tc));
        EXPECT_EQ(c.offsets, offsets(tc));
        // The language field marks which API owns the record; a record with another mark is
        // refused, as RefusalsLeaveTheTypeCodeAlone shows.
        EXPECT_EQ(VOX_XCDR_SAMPLE_ACCESS_INFO_DYNAMIC_DATA, tc->_sampleAccessInfo->language);
    }
}

TEST_F(LayoutTest, OptionalPrimitivesTakeTheSharedOptionalTypeCodes)
{
    DDS_TypeCode *tc = structOf("Opt", {{"d", &DDS_g_tc_double, DDS_TYPECODE_MEMBER_OPTIONAL},
                                        {"o", &DDS_g_tc_octet, DDS_TYPECODE_MEMBER_OPTIONAL},
                                        {"k", &DDS_g_tc_long, DDS_TYPECODE_MEMBER_KEY}});
    // Two references of 4 bytes and an inline long of 4 make 12; the double's own 8 bytes do not
    // count.
    EXPECT_EQ(12u, layOut(tc));
    // The members were declared with the plain primitive type codes. These checks compare
    // addresses, so an equal but separate optional type code would fail.
    EXPECT_EQ(&DDS_g_tc_opt_double, memberType(tc, 0));
    EXPECT_EQ(&DDS_g_tc_opt_octet, memberType(tc, 1));
    EXPECT_EQ(&DDS_g_tc_long, memberType(tc, 2));  // key members are inline
    EXPECT_EQ(&DDS_g_to_dyndata_optional8Bytes, DDS_g_tc_opt_double._sampleAccessInfo);
    // The query must agree with the layout: member 0 is a reference slot, while the key at index 2
    // holds its value directly.
    EXPECT_TRUE(DDS_TypeCodeSupport_isMemberRepresentationPointer(tc, 0, nullptr));
    EXPECT_FALSE(DDS_TypeCodeSupport_isMemberRepresentationPointer(tc, 2, nullptr));
}

TEST_F(LayoutTest, UnionMembersShareTheSlotAfterTheDiscriminator)
{
    DDS_TypeCode *byLong = unionOf(&DDS_g_tc_long, {&DDS_g_tc_octet, &DDS_g_tc_double});
    // The discriminator takes bytes 0 to 3 and both members start at 4. The larger one, the
    // double, sets the end at 4 + 8 = 12.
    EXPECT_EQ(12u, layOut(byLong));
    EXPECT_EQ((Offsets{0, 4, 4}), offsets(byLong));

    // The discriminator is now 1 byte, yet the shared slot still starts at 4, because it takes the
    // alignment of the strictest member. The octet member moves there too, although it could fit
    // at offset 1.
    DDS_TypeCode *byOctet = unionOf(&DDS_g_tc_octet, {&DDS_g_tc_octet, &DDS_g_tc_double});
    EXPECT_EQ(12u, layOut(byOctet));
    EXPECT_EQ((Offsets{0, 4, 4}), offsets(byOctet));

    // A union's members are inline: no optional type code replaces them.
    EXPECT_EQ(&DDS_g_tc_double, memberType(byLong, 1));
}

TEST_F(LayoutTest, SequencesGetTheRecordOfTheirElementWidth)
{
    // The expected record is compared by address: sequences whose elements have the same width
    // share one record, whatever the element type. An enumeration therefore counts as 4 bytes.
    struct Case {
        const char *what;
        const DDS_TypeCode *element;
        const VOXXCdrSampleAccessInfo *record;
    };
    const std::vector<Case> cases = {
            {"octet", &DDS_g_tc_octet, &DDS_g_to_dyndata_seq1Byte},
            {"short", &DDS_g_tc_short, &DDS_g_to_dyndata_seq2Bytes},
            {"enum", enumeration(), &DDS_g_to_dyndata_seq4Bytes},
            {"double", &DDS_g_tc_double, &DDS_g_to_dyndata_seq8Bytes},
            {"long double", &DDS_g_tc_longdouble, &DDS_g_to_dyndata_seq16Bytes},
            {"string", string(0), &DDS_g_to_dyndata_seqPointers},
            {"sequence", sequence(&DDS_g_tc_long), &DDS_g_to_dyndata_seqSequences},
            {"struct", structOf("S", {{"a", &DDS_g_tc_long}}), &DDS_g_to_dyndata_seqNBytes},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The holder has the same sequence twice, 16 bytes inline and a 4-byte reference, so its
        // size is 20 for every element type.
        DDS_TypeCode *holder = structOf("H", {{"s", sequence(c.element)},
                                             {"o", sequence(c.element), DDS_TYPECODE_MEMBER_OPTIONAL}});
        EXPECT_EQ(20u, layOut(holder));
        EXPECT_EQ(c.record, memberType(holder, 0)->_sampleAccessInfo);
        // The optional sequence gets the record of the same width meant for reference slots.
        const VOXXCdrSampleAccessInfo *opt = memberType(holder, 1)->_sampleAccessInfo;
        // Ends the test here on a null record, which the size check below would dereference.
        ASSERT_NE(nullptr, opt);
        EXPECT_NE(c.record, opt);
        // typeSize describes the sequence itself, so it stays 16 although the optional member's
        // slot in the holder is 4 bytes.
        EXPECT_EQ(16u, opt->typeSize);
    }
    DDS_TypeCode *withString = structOf("W", {{"s", string(4)}});
    // Called for the records it installs; the returned size is not checked.
    layOut(withString);
    EXPECT_EQ(&DDS_g_to_dyndata_string, memberType(withString, 0)->_sampleAccessInfo);
}

TEST_F(LayoutTest, ArraysAndNestedStructuresAreInline)
{
    DDS_TypeCode *inner = structOf("Inner", {{"a", &DDS_g_tc_octet}, {"b", &DDS_g_tc_double}});  // 12
    DDS_TypeCode *outer = structOf("Outer", {{"c", &DDS_g_tc_octet}, {"in", inner}, {"arr", array(5, inner)}});
    // The octet at 0 is followed by the inner structure at 4, which ends at 16. The array of five
    // takes 5 * 12 = 60 bytes from there, ending at 76.
    EXPECT_EQ(4u + 12u + 60u, layOut(outer));
    EXPECT_EQ((Offsets{0, 4, 16}), offsets(outer));
    // A nested member type gets a record of its own, with the size of the whole array rather than
    // of one element.
    EXPECT_EQ(60u, memberType(outer, 2)->_sampleAccessInfo->typeSize);
}

TEST_F(LayoutTest, ValueTypesPlaceTheirBaseFirst)
{
    DDS_ExceptionCode_t ex = 0;
    DDS_TypeCode *base = keep(DDS_TypeCodeFactory_create_value_tc(factory_, "Base", DDS_VM_NONE, nullptr, nullptr, &ex));
    DDS_TypeCode_add_member(base, "a", DDS_TYPECODE_MEMBER_ID_AUTO, &DDS_g_tc_double,
                            DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    DDS_TypeCode *derived = keep(DDS_TypeCodeFactory_create_value_tc(factory_, "Derived", DDS_VM_NONE, base, nullptr,
                                                                     &ex));
    DDS_TypeCode *empty = keep(DDS_TypeCodeFactory_create_value_tc(factory_, "Empty", DDS_VM_NONE, base, nullptr, &ex));
    DDS_TypeCode_add_member(derived, "b", DDS_TYPECODE_MEMBER_ID_AUTO, &DDS_g_tc_octet,
                            DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    // The base fills bytes 0 to 7 with its double and b follows at 8. That ends at 9, and the
    // total is rounded up to a multiple of 4, giving 12.
    EXPECT_EQ(12u, layOut(derived));
    // One entry, since the record lists the members declared by the type itself and not those of
    // its base.
    EXPECT_EQ((Offsets{8}), offsets(derived));
    // With no members of its own the type is as large as its base; the 4-byte minimum of an empty
    // structure is not added.
    EXPECT_EQ(8u, layOut(empty));
}

TEST_F(LayoutTest, RefusalsLeaveTheTypeCodeAlone)
{
    DDS_ExceptionCode_t ex = 0;
    // A string cannot be laid out on its own, though it can be a member.
    EXPECT_EQ(DDS_EXCEPTION_BAD_PARAMETER, DDS_TypeCode_generate_offsets(string(3), &ex));
    EXPECT_EQ(DDS_EXCEPTION_BAD_PARAMETER, ex);
    // The exception pointer may be null; the result is then known from the return value alone.
    EXPECT_EQ(DDS_EXCEPTION_BAD_PARAMETER, DDS_TypeCode_generate_offsets(&DDS_g_tc_long, nullptr));
    // This type code is a global shared by all tests, so a record left on it would affect them.
    EXPECT_EQ(nullptr, DDS_g_tc_long._sampleAccessInfo);
    EXPECT_EQ(DDS_EXCEPTION_BAD_PARAMETER, DDS_TypeCode_generate_offsets(nullptr, &ex));

    DDS_TypeCode *alias = keep(DDS_TypeCodeFactory_create_alias_tc(factory_, "A", &DDS_g_tc_long, 0, &ex));
    EXPECT_EQ(DDS_EXCEPTION_BAD_PARAMETER, DDS_TypeCode_generate_offsets(alias, &ex));

    // An alias member is not laid out: the structure's layout is discarded.
    DDS_TypeCode *holder = structOf("Aliased", {{"a", &DDS_g_tc_long}, {"b", alias}});
    // The same alias gives a different code here: BAD_PARAMETER when it is the type to lay out,
    // BAD_KIND when it is met as a member.
    EXPECT_EQ(DDS_EXCEPTION_BAD_KIND, DDS_TypeCode_generate_offsets(holder, &ex));
    EXPECT_EQ(nullptr, holder->_sampleAccessInfo);

    // A record of another owner is not taken over: it is dropped and the layout fails.
    VOXXCdrSampleAccessInfo *foreign = nullptr;
    ASSERT_TRUE(VOXOsapiHeap_allocateStructure(&foreign, VOXXCdrSampleAccessInfo));
    // With all other fields zero, the language mark is what sets this record apart.
    std::memset(foreign, 0, sizeof(*foreign));
    foreign->language = VOX_XCDR_SAMPLE_ACCESS_INFO_GENERATED;
    DDS_TypeCode *other = structOf("Other", {{"a", &DDS_g_tc_long}});
    other->_sampleAccessInfo = foreign;
    // Captures from here on, covering the ownership refusal and the size refusal below.
    testsupport::LogCapture log;
    // The code reported is NO_MEMORY even though memory did not run out, so the log message is
    // what identifies the cause.
    EXPECT_EQ(DDS_EXCEPTION_NO_MEMORY, DDS_TypeCode_generate_offsets(other, &ex));
    EXPECT_EQ(nullptr, other->_sampleAccessInfo);
    EXPECT_TRUE(log.contains("DDS_TypeCodeSupport2_sampleAccessInfoNew: the TypeCode belongs to a different langauge "
                             "API (1)\n"))
            << log.joined();

    // Too big: an array whose size passes 2^31 - 1.
    DDS_TypeCode *huge = structOf("Huge", {{"a", array(0x40000000u, &DDS_g_tc_double)}});
    EXPECT_EQ(DDS_EXCEPTION_BAD_TYPECODE, DDS_TypeCode_generate_offsets(huge, &ex));
    EXPECT_EQ(nullptr, huge->_sampleAccessInfo);
    EXPECT_TRUE(log.contains("is too big for a member in a typecode"));
}

TEST_F(LayoutTest, RecursiveTypesTerminate)
{
    // struct Node { long value; sequence<Node> children; }: the sequence refers back to the
    // structure that holds it.
    DDS_ExceptionCode_t ex = 0;
    DDS_TypeCode *node = keep(DDS_TypeCodeFactory_create_struct_tc(factory_, "Node", nullptr, &ex));
    DDS_TypeCode_add_member(node, "value", DDS_TYPECODE_MEMBER_ID_AUTO, &DDS_g_tc_long, DDS_TYPECODE_MEMBER_REQUIRED,
                            &ex);
    // The sequence is assembled by hand so that its element pointer is node itself. This closes
    // the cycle that the layout has to survive.
    DDS_TypeCode *children = DDS_TypeCodeFactory_create_typecodeI(DDS_TK_SEQUENCE, DDS_BOOLEAN_FALSE);
    children->_length = 0x7FFFFFFF;
    children->_typeCode = node;
    // An assertion, because the checks below read entry 1, which exists only if the member was
    // added.
    ASSERT_GE(DDS_TypeCode_add_member_exI(node, DDS_String_dup("children"), DDS_TYPECODE_MEMBER_ID_AUTO, children,
                                          DDS_TYPECODE_MEMBER_REQUIRED, DDS_PUBLIC_MEMBER, 0, -1, DDS_BOOLEAN_FALSE,
                                          &ex),
              0);
    // The long takes 4 bytes and the sequence 16. The size of a sequence does not depend on its
    // element, so node's size can be found without already knowing it.
    EXPECT_EQ(20u, layOut(node));
    EXPECT_EQ((Offsets{0, 4}), offsets(node));
    EXPECT_EQ(&DDS_g_to_dyndata_seqNBytes, children->_sampleAccessInfo);
}

TEST_F(LayoutTest, PrintedLayoutShowsOffsetsAndReferenceSlots)
{
    DDS_TypeCode *inner = unionOf(&DDS_g_tc_long, {&DDS_g_tc_octet});
    DDS_TypeCode *outer = structOf("Outer", {{"a", &DDS_g_tc_octet},
                                             {"d", &DDS_g_tc_double, DDS_TYPECODE_MEMBER_OPTIONAL},
                                             {"u", inner}});
    // Must precede the printing, which shows the computed offsets.
    layOut(outer);
    testing::internal::CaptureStdout();
    DDS_TypeCode_print_offsets(outer, 0, nullptr);
    // The star marks a slot that holds a reference, here the optional double. The nested union is
    // indented by a tab and its offsets count from its own start, so its member at 4 is at 12 in
    // Outer.
    EXPECT_EQ("Outer\n"
              "0 DDS_TK_OCTET\n"
              "4 *DDS_TK_DOUBLE\n"
              "8 DDS_TK_UNION\n"
              "\tU\n"
              "\t0 DISCRIMINATOR\n"
              "\t4 UNION_MEMBER\n",
              testing::internal::GetCapturedStdout());
}

TEST_F(LayoutTest, PrimitiveConversions)
{
    testsupport::LogCapture log;
    int32_t l = 0;
    int16_t s = -2;
    // Arguments run destination first, for both the pointers and the kinds. Widening keeps the
    // sign: -2 as a short stays -2 as a long.
    EXPECT_TRUE(DDS_TypeCodeSupport2_copyPrimitive(&l, &s, DDS_TK_LONG, DDS_TK_SHORT));
    EXPECT_EQ(-2, l);
    uint64_t big = 0x1234567887654321ull;
    // Narrowing keeps the low 32 bits, 0x87654321, which read as a negative number in a signed
    // long.
    EXPECT_TRUE(DDS_TypeCodeSupport2_copyPrimitive(&l, &big, DDS_TK_LONG, DDS_TK_ULONGLONG));
    EXPECT_EQ(static_cast<int32_t>(0x87654321u), l);
    float f = 1.5f;
    double d = 0;
    EXPECT_TRUE(DDS_TypeCodeSupport2_copyPrimitive(&d, &f, DDS_TK_DOUBLE, DDS_TK_FLOAT));
    EXPECT_EQ(1.5, d);
    int32_t e = -1;
    uint64_t ull = 0;
    // An enumeration is read as a signed 32-bit value, so -1 is sign-extended and sets all 64
    // bits.
    EXPECT_TRUE(DDS_TypeCodeSupport2_copyPrimitive(&ull, &e, DDS_TK_ULONGLONG, DDS_TK_ENUM));
    EXPECT_EQ(~0ull, ull);
    uint8_t o = 0;
    int32_t v = 0x1FF;
    EXPECT_TRUE(DDS_TypeCodeSupport2_copyPrimitive(&o, &v, DDS_TK_OCTET, DDS_TK_LONG));
    EXPECT_EQ(0xFF, o);
    // Allowed conversions log nothing, even when they lose bits. This has to be checked before the
    // refusals below add their messages.
    EXPECT_EQ(0u, log.count());

    struct Refused {
        DDS_TCKind to, from;
    };
    // Equal kinds are no guarantee of acceptance: boolean to boolean and float to float are
    // refused here as well.
    for (Refused r : {Refused{DDS_TK_DOUBLE, DDS_TK_SHORT}, Refused{DDS_TK_BOOLEAN, DDS_TK_BOOLEAN},
                      Refused{DDS_TK_FLOAT, DDS_TK_FLOAT}, Refused{DDS_TK_ULONGLONG, DDS_TK_LONGLONG}}) {
        // The output starts at 7 and the input at 1, so a refused call that still copied something
        // would change out[0].
        uint64_t out[2] = {7, 7};
        uint64_t in[2] = {1, 1};
        EXPECT_FALSE(DDS_TypeCodeSupport2_copyPrimitive(out, in, r.to, r.from));
        EXPECT_EQ(7u, out[0]);
    }
    // The message names the source kind first, the reverse of the argument order.
    EXPECT_TRUE(log.contains("Casting (DDS_TK_SHORT) into (DDS_TK_DOUBLE) is not allowed"));
    EXPECT_TRUE(log.contains("Casting (DDS_TK_LONGLONG) into (DDS_TK_ULONGLONG) is not allowed"));
}

TEST_F(LayoutTest, KindNames)
{
    EXPECT_STREQ("DDS_TK_NULL", DDS_TypeCodeSupport2_stringifyTypeKind(DDS_TK_NULL));
    EXPECT_STREQ("DDS_TK_VALUE", DDS_TypeCodeSupport2_stringifyTypeKind(DDS_TK_VALUE));
    // A kind without a name of its own gets a fixed text rather than null, so the result can be
    // printed directly.
    EXPECT_STREQ("Unknown Type Kind", DDS_TypeCodeSupport2_stringifyTypeKind(DDS_TK_SPARSE));
    // A null type code is accepted and gives a placeholder, which lets error paths log a name
    // without checking first.
    EXPECT_STREQ("unknown", DDS_TypeCodeSupport2_get_type_name_for_logging(nullptr));
    EXPECT_STREQ("Named", DDS_TypeCodeSupport2_get_type_name_for_logging(structOf("Named", {})));
}

}  // namespace
