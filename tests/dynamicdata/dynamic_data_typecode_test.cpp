// TypeCode size bounds and queries: sizes worked out by hand from the classic CDR rules (each
// member of a mutable type and each optional member behind a 12-byte parameter header in the
// maximum), alignment, member counts, keyed and mutable detection, and the refusals.
#include <vector>

#include "redevadi.h"
#include "test_support.h"
#include "typecode_test_fixture.h"

namespace {

// Asks the typecode library about types alone, with no sample involved: largest and smallest
// serialized size, key size, alignment, member counts and a few yes/no questions. The helpers
// build small types with the inherited factory_ and pass them through keep(), so that calls can be
// nested inside one expectation, and the result is compared with a size added up by hand. max()
// and min() fix the arguments that the tests seldom vary. The last test turns to types that
// contain themselves and to null pointers, where a size of 0 can stand for no answer.
class TypeCodeQueries : public testsupport::TypeCodeFixture {
protected:
    // Members are added in list order with automatic ids. A failed add is recorded by EXPECT_GE
    // but does not stop the build, so a wrong size further down may only be the echo of an earlier
    // failure here.
    DDS_TypeCode *structOf(DDS_ExtensibilityKind extensibility, std::vector<Member> members)
    {
        DDS_ExceptionCode_t ex = 0;
        DDS_TypeCode *tc = keep(DDS_TypeCodeFactory_create_struct_tc_ex(factory_, "S", extensibility, nullptr, &ex));
        for (const Member &m : members) {
            EXPECT_GE(DDS_TypeCode_add_member(tc, m.name, DDS_TYPECODE_MEMBER_ID_AUTO, m.type, m.flags, &ex), 0);
        }
        return tc;
    }
    // Gives the members the names m1, m2 and so on, with the single labels 1, 2 and so on in list
    // order. Tests that depend on free or taken labels rely on this numbering.
    DDS_TypeCode *unionOf(const DDS_TypeCode *discriminator, std::vector<const DDS_TypeCode *> members,
                          DDS_Long defaultIndex = -1)
    {
        DDS_ExceptionCode_t ex = 0;
        DDS_TypeCode *tc = keep(DDS_TypeCodeFactory_create_union_tc(factory_, "U", discriminator, -1, nullptr, &ex));
        DDS_Long label = 1;
        for (const DDS_TypeCode *m : members) {
            DDS_LongSeq labels = DDS_SEQUENCE_INITIALIZER;
            DDS_LongSeq_from_array(&labels, &label, 1);
            std::string name = "m" + std::to_string(label);
            DDS_TypeCode_add_member_to_union(tc, name.c_str(), DDS_TYPECODE_MEMBER_ID_AUTO, &labels, m, 0, &ex);
            DDS_LongSeq_finalize(&labels);
            ++label;
        }
        // The factory was told -1, and the index is written straight into the node once the
        // members exist. It counts from 0, so 0 makes the first listed member the default.
        tc->_defaultIndex = defaultIndex;
        return tc;
    }
    DDS_TypeCode *string(DDS_UnsignedLong bound, bool wide = false)
    {
        DDS_ExceptionCode_t ex = 0;
        return keep(wide ? DDS_TypeCodeFactory_create_wstring_tc(factory_, bound, &ex)
                         : DDS_TypeCodeFactory_create_string_tc(factory_, bound, &ex));
    }
    DDS_TypeCode *sequence(DDS_UnsignedLong bound, const DDS_TypeCode *element)
    {
        DDS_ExceptionCode_t ex = 0;
        return keep(DDS_TypeCodeFactory_create_sequence_tc(factory_, bound, element, &ex));
    }
    // Builds one dimension only; the dimension list is finalized as soon as the factory call is
    // done with it.
    DDS_TypeCode *array(DDS_UnsignedLong length, const DDS_TypeCode *element)
    {
        DDS_UnsignedLongSeq dims = DDS_SEQUENCE_INITIALIZER;
        DDS_UnsignedLongSeq_from_array(&dims, &length, 1);
        DDS_ExceptionCode_t ex = 0;
        DDS_TypeCode *tc = DDS_TypeCodeFactory_create_array_tc(factory_, &dims, element, &ex);
        DDS_UnsignedLongSeq_finalize(&dims);
        return keep(tc);
    }
    // The result is the number of bytes added from position `at`, padding included: a long at 2
    // takes 2 bytes of padding and 4 of value, which gives 6.
    static DDS_UnsignedLong max(const DDS_TypeCode *tc, DDS_UnsignedLong at = 0)
    {
        return DDS_TypeCodeSupport_get_type_serialized_max_size(tc, DDS_BOOLEAN_FALSE, 0, at);
    }
    // useDefault takes a union's default member instead of its smallest one; noHeaders leaves the
    // parameter headers of mutable types out of the sum.
    static DDS_UnsignedLong min(const DDS_TypeCode *tc, bool useDefault = false, bool noHeaders = true)
    {
        return DDS_TypeCodeSupport_get_type_serialized_min_size(tc, 0, 0, useDefault, noHeaders);
    }

};

TEST_F(TypeCodeQueries, MaximumSizes)
{
    EXPECT_EQ(6u, max(&DDS_g_tc_long, 2));
    // With the encapsulation header included, the 9 bytes are 4 for the header, 4 for the long and
    // 1 of padding for the odd start.
    EXPECT_EQ(9u, DDS_TypeCodeSupport_get_type_serialized_max_size(&DDS_g_tc_long, DDS_BOOLEAN_TRUE, 1, 1));
    // Encapsulation ids 4 and 5 are refused with 0, although a long has a size of its own.
    EXPECT_EQ(0u, DDS_TypeCodeSupport_get_type_serialized_max_size(&DDS_g_tc_long, DDS_BOOLEAN_TRUE, 4, 0));
    EXPECT_EQ(0u, DDS_TypeCodeSupport_get_type_serialized_max_size(&DDS_g_tc_long, DDS_BOOLEAN_TRUE, 5, 0));
    // 4 bytes of length, 10 characters and the terminator make 15. The wide string below counts 4
    // bytes for each of its 11 units: 4 + 44 = 48.
    EXPECT_EQ(15u, max(string(10)));
    EXPECT_EQ(48u, max(string(10, true)));
    EXPECT_EQ(16u, max(structOf(DDS_FINAL_EXTENSIBILITY, {{"a", &DDS_g_tc_long}, {"b", &DDS_g_tc_double}})));
    // 12 + 4 for the long, 12 + 8 for the double and a closing 12 make 48; the final struct above
    // needs 4 + 4 of padding + 8 = 16.
    EXPECT_EQ(48u, max(structOf(DDS_MUTABLE_EXTENSIBILITY, {{"a", &DDS_g_tc_long}, {"b", &DDS_g_tc_double}})));
    // An optional member sits behind a header and is sized from 0.
    EXPECT_EQ(1u + 3u + 12u + 8u, max(structOf(DDS_FINAL_EXTENSIBILITY,
                                               {{"a", &DDS_g_tc_octet},
                                                {"b", &DDS_g_tc_double, DDS_TYPECODE_MEMBER_OPTIONAL}})));
    // Union: discriminator, then the largest member from the position after it.
    EXPECT_EQ(16u, max(unionOf(&DDS_g_tc_long, {&DDS_g_tc_octet, &DDS_g_tc_double})));
    // Sequences: length, then bound elements; strings each 4-aligned.
    EXPECT_EQ(4u + 10u * 4u, max(sequence(10, &DDS_g_tc_long)));
    // A string of bound 3 takes 4 for its length and 3 + 1 for its characters, which ends on a
    // multiple of 4, so the second one needs no padding.
    EXPECT_EQ(4u + (4u + 4u) + (4u + 4u), max(sequence(2, string(3))));
    EXPECT_EQ(3u * 16u, max(array(3, structOf(DDS_FINAL_EXTENSIBILITY,
                                              {{"a", &DDS_g_tc_long}, {"b", &DDS_g_tc_double}}))));
    // Unbounded saturates instead of wrapping.
    EXPECT_EQ(0xFFFFFFFFu, max(sequence(0x7FFFFFFF, string(0x7FFFFFFF))));
}

TEST_F(TypeCodeQueries, MinimumSizes)
{
    EXPECT_EQ(4u, min(sequence(10, &DDS_g_tc_long)));
    EXPECT_EQ(5u, min(string(10)));
    DDS_TypeCode *u = unionOf(&DDS_g_tc_long, {&DDS_g_tc_double, &DDS_g_tc_octet, string(4)}, 0);
    // The smallest branch is the octet: 4 + 1. The double would give 4 + 4 + 8, the string at
    // least 4 + 5.
    EXPECT_EQ(4u + 1u, min(u));
    EXPECT_EQ(4u + 4u + 8u, min(u, true));  // the default member: double after padding
    // Mutable with headers: required members behind 4-byte headers, optional members absent.
    DDS_TypeCode *m = structOf(DDS_MUTABLE_EXTENSIBILITY,
                               {{"a", &DDS_g_tc_long}, {"b", &DDS_g_tc_long, DDS_TYPECODE_MEMBER_OPTIONAL}});
    EXPECT_EQ(4u + 4u, min(m, false, false));
    EXPECT_EQ(8u, min(m, false, true));
}

TEST_F(TypeCodeQueries, KeyMaximum)
{
    DDS_TypeCode *keyed = structOf(DDS_FINAL_EXTENSIBILITY,
                                   {{"id", &DDS_g_tc_long, DDS_TYPECODE_MEMBER_KEY}, {"v", string(100)}});
    EXPECT_EQ(4u, DDS_TypeCode_get_type_serialized_key_max_size(keyed, 0, 0));
    DDS_TypeCode *mutableKeyed = structOf(DDS_MUTABLE_EXTENSIBILITY, {{"id", &DDS_g_tc_long, DDS_TYPECODE_MEMBER_KEY}});
    // The key of a mutable type keeps its framing: a header of 12, the long, and 12 to end the
    // list. The final type above needs just the 4 bytes of the long, and its string adds nothing
    // because it is no key.
    EXPECT_EQ(12u + 4u + 12u, DDS_TypeCode_get_type_serialized_key_max_size(mutableKeyed, 0, 0));
    EXPECT_EQ(0u, DDS_TypeCode_get_type_serialized_key_max_size(&DDS_g_tc_long, 0, 0));
}

TEST_F(TypeCodeQueries, SmallQueries)
{
    // 16128 is the last id that fits the short header for a long. For a string the extended header
    // is required even at id 1, so the kind counts as well as the id.
    EXPECT_FALSE(DDS_TypeCode_member_require_extended_header(DDS_TK_LONG, 16128));
    EXPECT_TRUE(DDS_TypeCode_member_require_extended_header(DDS_TK_LONG, 16129));
    EXPECT_TRUE(DDS_TypeCode_member_require_extended_header(DDS_TK_STRING, 1));

    DDS_ExceptionCode_t ex = 0;
    DDS_TypeCode *emptyValue =
            keep(DDS_TypeCodeFactory_create_value_tc(factory_, "V", DDS_VM_NONE, nullptr, nullptr, &ex));
    // An empty value type and the empty structure below answer differently: all bits set here, 0
    // and a logged error there.
    EXPECT_EQ(0xFFFFFFFFu, DDS_TypeCode_get_alignment(emptyValue));
    EXPECT_EQ(8u, DDS_TypeCode_get_alignment(array(2, &DDS_g_tc_double)));
    {
        testsupport::LogCapture log;
        EXPECT_EQ(0u, DDS_TypeCode_get_alignment(structOf(DDS_FINAL_EXTENSIBILITY, {})));
        EXPECT_TRUE(log.contains("typecode error")) << log.joined();
    }

    DDS_TypeCode *base = keep(DDS_TypeCodeFactory_create_value_tc(factory_, "B", DDS_VM_NONE, nullptr, nullptr, &ex));
    DDS_TypeCode_add_member(base, "k", DDS_TYPECODE_MEMBER_ID_AUTO, &DDS_g_tc_long, DDS_TYPECODE_MEMBER_KEY, &ex);
    DDS_TypeCode *derived = keep(DDS_TypeCodeFactory_create_value_tc(factory_, "D", DDS_VM_NONE, base, nullptr, &ex));
    DDS_TypeCode_add_member(derived, "x", DDS_TYPECODE_MEMBER_ID_AUTO, &DDS_g_tc_octet, DDS_TYPECODE_MEMBER_REQUIRED,
                            &ex);
    // The count, the key and the alignment all reach into the base: the derived type itself holds
    // one octet, yet the answers are 2 members, keyed, and alignment 4 from the base's long.
    EXPECT_EQ(2u, DDS_TypeCode_total_member_count(derived, &ex));
    EXPECT_TRUE(DDS_TypeCode_is_type_keyed(derived));
    EXPECT_EQ(4u, DDS_TypeCode_get_alignment(derived));

    DDS_TypeCode *keyedStruct = structOf(DDS_FINAL_EXTENSIBILITY, {{"k", &DDS_g_tc_long, DDS_TYPECODE_MEMBER_KEY}});
    EXPECT_TRUE(DDS_TypeCode_is_type_keyed(keyedStruct));
    // A union is not keyed merely because one of its branches is a keyed structure.
    EXPECT_FALSE(DDS_TypeCode_is_type_keyed(unionOf(&DDS_g_tc_long, {keyedStruct})));
    EXPECT_FALSE(DDS_TypeCode_is_type_keyed(structOf(DDS_FINAL_EXTENSIBILITY, {{"a", &DDS_g_tc_long}})));
    EXPECT_FALSE(DDS_TypeCode_is_type_raw(keyedStruct));

    DDS_TypeCode *inner = structOf(DDS_MUTABLE_EXTENSIBILITY, {{"a", &DDS_g_tc_long}});
    EXPECT_TRUE(DDS_TypeCode_has_mutable_aggregation_type(
            structOf(DDS_FINAL_EXTENSIBILITY, {{"s", sequence(3, inner)}}), &ex));
    EXPECT_FALSE(DDS_TypeCode_has_mutable_aggregation_type(keyedStruct, &ex));
    EXPECT_FALSE(DDS_TypeCode_has_mutable_aggregation_type(nullptr, &ex));
    EXPECT_EQ(DDS_EXCEPTION_BAD_PARAMETER, ex);

    DDS_TypeCode *e = keep(DDS_TypeCodeFactory_create_enum_tc(factory_, "E", nullptr, &ex));
    DDS_TypeCode_add_member_to_enum(e, "RED", 3, &ex);
    DDS_TypeCode_add_member_to_enum(e, "BLUE", 7, &ex);
    // The lookup goes by the enumerator's value, not its position: 7 finds the second entry, 4
    // finds none.
    EXPECT_STREQ("BLUE", DDS_TypeCode_lookup_enum_value(e, 7, &ex));
    EXPECT_EQ(nullptr, DDS_TypeCode_lookup_enum_value(e, 4, &ex));

    DDS_TypeCode *u = unionOf(&DDS_g_tc_long, {&DDS_g_tc_long, &DDS_g_tc_octet});  // labels 1 and 2
    // Labels 1 and 2 are taken, so 0 is free. The refusal for a structure below returns 0 too, so
    // the exception code has to be read to tell the answers apart.
    EXPECT_EQ(0, DDS_TypeCode_select_default_discriminator(u, &ex));
    EXPECT_EQ(DDS_EXCEPTION_NONE, ex);
    EXPECT_EQ(0, DDS_TypeCode_select_default_discriminator(keyedStruct, &ex));
    EXPECT_EQ(DDS_EXCEPTION_BAD_TYPECODE, ex);
}

TEST_F(TypeCodeQueries, RecursiveTypesAndBadInputGiveZero)
{
    DDS_ExceptionCode_t ex = 0;
    DDS_TypeCode *node = keep(DDS_TypeCodeFactory_create_struct_tc(factory_, "Node", nullptr, &ex));
    // The sequence node is built by hand because its element must be the very node that will own
    // it, closing the cycle.
    DDS_TypeCode *next = DDS_TypeCodeFactory_create_typecodeI(DDS_TK_SEQUENCE, DDS_BOOLEAN_FALSE);
    next->_length = 4;
    next->_typeCode = node;
    DDS_TypeCode_add_member_exI(node, DDS_String_dup("next"), DDS_TYPECODE_MEMBER_ID_AUTO, next,
                                DDS_TYPECODE_MEMBER_REQUIRED, DDS_PUBLIC_MEMBER, 0, -1, DDS_BOOLEAN_FALSE, &ex);
    EXPECT_EQ(0u, max(node));
    EXPECT_EQ(4u, min(node));  // the empty sequence ends the recursion
    EXPECT_FALSE(DDS_TypeCode_has_mutable_aggregation_type(node, &ex));

    // struct List { long id; List *next; }: the recursion runs through the member itself.
    DDS_TypeCode *list = keep(DDS_TypeCodeFactory_create_struct_tc(factory_, "List", nullptr, &ex));
    DDS_TypeCode_add_member(list, "id", DDS_TYPECODE_MEMBER_ID_AUTO, &DDS_g_tc_long, DDS_TYPECODE_MEMBER_REQUIRED,
                            &ex);
    // The List member refers to its own structure directly, with 1 where the sequence case passed
    // 0. No empty sequence can end this recursion, which is why the minimum is 0 here and 4 above.
    DDS_TypeCode_add_member_exI(list, DDS_String_dup("next"), DDS_TYPECODE_MEMBER_ID_AUTO, list,
                                DDS_TYPECODE_MEMBER_REQUIRED, DDS_PUBLIC_MEMBER, 1, -1, DDS_BOOLEAN_FALSE, &ex);
    EXPECT_EQ(0u, max(list));
    EXPECT_EQ(0u, min(list));
    EXPECT_FALSE(DDS_TypeCode_has_mutable_aggregation_type(list, &ex));
    // Alignment still has an answer, taken from the long id.
    EXPECT_EQ(4u, DDS_TypeCode_get_alignment(list));
    EXPECT_EQ(0u, max(nullptr));
    EXPECT_EQ(0u, DDS_TypeCode_get_type_serialized_key_max_size(nullptr, 0, 0));
}

}  // namespace
