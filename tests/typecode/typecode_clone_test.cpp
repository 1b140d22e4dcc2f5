// Optimized copies of TypeCodes and the level dispatch.
#include <vector>

#include "cdr/cdr_typecode.h"
#include "redevadi.h"
#include "test_support.h"
#include "typecode_test_fixture.h"

namespace {

// Checks that copies made by the factory at optimization levels 1 and 2 answer queries like their
// originals, and where the levels differ. Level 1 keeps aliases and pointer members, while level 2
// flattens aliases and drops the pointer mark. Each test builds originals with ex_, copies them,
// mostly through level(), and then inspects the copy through public queries or its fields. Where
// the built-in long can stand in as it is, its global TypeCode is used instead of a copy.
class OptimizeTest : public testsupport::TypeCodeFixture {
protected:
    DDS_TypeCode *alias(const char *name, const DDS_TypeCode *target)
    {
        return keep(DDS_TypeCodeFactory_create_alias_tc(factory_, name, target, DDS_BOOLEAN_FALSE, &ex_));
    }
    // Reports into its own ex, so that ex_ stays with the caller. EXPECT is used because the
    // ASSERT macros cannot be used in a function that returns a value.
    DDS_TypeCode *level(const DDS_TypeCode *tc, DDS_Long l)
    {
        DDS_ExceptionCode_t ex = 0;
        DDS_TypeCode *copy = DDS_TypeCodeFactory_clone_tc_w_optimization_level(factory_, tc, l, &ex);
        EXPECT_EQ(0, ex);
        return keep(copy);
    }
    DDS_ExceptionCode_t ex_ = 0;
};

// The type mixes an enum, a union, a sequence, a key and an optional member, so each kind of
// lookup has something to find in the copy.
TEST_F(OptimizeTest, OptimizedCopiesAnswerLikeTheOriginal)
{
    DDS_TypeCode *color = keep(DDS_TypeCodeFactory_create_enum_tc(factory_, "Color", nullptr, &ex_));
    DDS_TypeCode_add_member_to_enum(color, "RED", 4, &ex_);
    DDS_TypeCode *u = keep(DDS_TypeCodeFactory_create_union_tc(factory_, "U", &DDS_g_tc_long, -1, nullptr, &ex_));
    DDS_TypeCode_add_member(u, "a", 1, &DDS_g_tc_double, 0, &ex_);
    DDS_TypeCode *s = keep(DDS_TypeCodeFactory_create_struct_tc_ex(factory_, "S", DDS_MUTABLE_EXTENSIBILITY, nullptr, &ex_));
    DDS_TypeCode_add_member(s, "k", 7, &DDS_g_tc_long, DDS_TYPECODE_MEMBER_KEY, &ex_);
    DDS_TypeCode_add_member(s, "c", DDS_TYPECODE_MEMBER_ID_AUTO, color, DDS_TYPECODE_MEMBER_OPTIONAL, &ex_);
    DDS_TypeCode_add_member(s, "u", DDS_TYPECODE_MEMBER_ID_AUTO, u, DDS_TYPECODE_MEMBER_REQUIRED, &ex_);
    DDS_TypeCode *seq = keep(DDS_TypeCodeFactory_create_sequence_tc(factory_, 12, color, &ex_));
    DDS_TypeCode_add_member(s, "list", DDS_TYPECODE_MEMBER_ID_AUTO, seq, DDS_TYPECODE_MEMBER_REQUIRED, &ex_);
    ASSERT_EQ(0, ex_);

    // The type contains no aliases or pointer members, so level 2 has nothing to flatten and both
    // levels must pass the same checks.
    for (DDS_Long l : {1, 2}) {
        DDS_TypeCode *copy = level(s, l);
        ASSERT_NE(nullptr, copy);
        EXPECT_NE(0u, copy->_kind & DDS_TYPECODE_INDEXED_FLAG);
        // The members are compared before the whole type, so a failure shows which of them
        // differs.
        EXPECT_TRUE(DDS_TypeCode_equal(color, DDS_TypeCode_member_type(copy, 1, &ex_), &ex_)) << l;
        EXPECT_TRUE(DDS_TypeCode_equal(u, DDS_TypeCode_member_type(copy, 2, &ex_), &ex_)) << l;
        EXPECT_TRUE(DDS_TypeCode_equal(seq, DDS_TypeCode_member_type(copy, 3, &ex_), &ex_)) << l;
        EXPECT_TRUE(DDS_TypeCode_equal(s, copy, &ex_)) << l;
        EXPECT_TRUE(DDS_TypeCode_equivalent(s, copy, &ex_)) << l;
        EXPECT_EQ(DDS_MUTABLE_EXTENSIBILITY, DDS_TypeCode_extensibility_kind(copy, &ex_));
        EXPECT_EQ(3, DDS_TypeCode_find_member_by_name(copy, "list", &ex_));
        // Member k was given the explicit id 7 and is at index 0, so id and index cannot be mixed
        // up.
        EXPECT_EQ(0, DDS_TypeCode_find_member_by_id(copy, 7, &ex_));
        EXPECT_EQ(DDS_TYPECODE_MEMBER_OPTIONAL, DDS_TypeCode_get_member_flags(copy, 1, &ex_));
        DDS_TypeCode *copyUnion = DDS_TypeCode_member_type(copy, 2, &ex_);
        EXPECT_EQ(0, DDS_TypeCode_find_member_by_label(copyUnion, 1, &ex_));
        // RED is the first enumerator but has ordinal 4, which shows that the value was copied and
        // not rebuilt from the position.
        EXPECT_EQ(4, DDS_TypeCode_member_ordinal(DDS_TypeCode_member_type(copy, 1, &ex_), 0, &ex_));
        EXPECT_EQ(12u, DDS_TypeCode_length(DDS_TypeCode_member_type(copy, 3, &ex_), &ex_));
        // The plain copy of an optimized copy is not indexed.
        DDS_TypeCode *plain = keep(DDS_TypeCodeFactory_clone_tc(factory_, copy, &ex_));
        EXPECT_EQ(0u, plain->_kind & DDS_TYPECODE_INDEXED_FLAG);
    }
    // A serialized TypeCode is optimized into records.
    DDS_TypeCode *serialized = VOXCdrTypeCode_create_serialized(s);
    DDS_TypeCode *fromSerialized = level(serialized, 1);
    // The copy must hold member records of its own and not the serialized form of its source.
    EXPECT_FALSE(VOXCdrTypeCode_hasCdrRepresentation(fromSerialized));
    EXPECT_TRUE(DDS_TypeCode_equal(s, fromSerialized, &ex_));
    VOXCdrTypeCode_delete_stream(serialized);
}

// The same struct is copied at both levels, with the level 1 copy serving as the contrast to the
// flattened one.
TEST_F(OptimizeTest, LevelTwoFlattensAliasesAndDropsPointers)
{
    DDS_TypeCode *a = alias("A", &DDS_g_tc_long);
    DDS_TypeCode *b = alias("B", a);
    DDS_TypeCode *inner = keep(DDS_TypeCodeFactory_create_struct_tc(factory_, "S", nullptr, &ex_));
    DDS_TypeCode_add_member(inner, "v", DDS_TYPECODE_MEMBER_ID_AUTO, &DDS_g_tc_short, DDS_TYPECODE_MEMBER_REQUIRED, &ex_);
    DDS_TypeCode *s2 = alias("S2", inner);
    DDS_TypeCode *outer = keep(DDS_TypeCodeFactory_create_struct_tc(factory_, "Outer", nullptr, &ex_));
    // The boolean marks b as a pointer member, which level 2 is expected to drop and level 1 to
    // keep.
    DDS_TypeCode_add_member_ex(outer, "b", DDS_TYPECODE_MEMBER_ID_AUTO, b, DDS_TYPECODE_MEMBER_REQUIRED,
                               DDS_PUBLIC_MEMBER, DDS_BOOLEAN_TRUE, -1, &ex_);
    DDS_TypeCode_add_member(outer, "s", DDS_TYPECODE_MEMBER_ID_AUTO, s2, DDS_TYPECODE_MEMBER_REQUIRED, &ex_);
    ASSERT_EQ(0, ex_);

    DDS_TypeCode *flat = level(outer, 2);
    // B to A to long collapses to the global long itself, so the addresses can be compared.
    EXPECT_EQ(&DDS_g_tc_long, DDS_TypeCode_member_type(flat, 0, &ex_));
    EXPECT_FALSE(DDS_TypeCode_is_member_pointer(flat, 0, &ex_));
    DDS_TypeCode *flatS = DDS_TypeCode_member_type(flat, 1, &ex_);
    EXPECT_EQ(DDS_TK_STRUCT, DDS_TypeCode_kind(flatS, &ex_));
    // The flattened struct takes the name of the alias, S2, in place of S, and keeps the members
    // of the struct.
    EXPECT_STREQ("S2", DDS_TypeCode_name(flatS, &ex_));
    EXPECT_STREQ("v", DDS_TypeCode_member_name(flatS, 0, &ex_));

    DDS_TypeCode *kept = level(outer, 1);
    DDS_TypeCode *keptB = DDS_TypeCode_member_type(kept, 0, &ex_);
    EXPECT_TRUE(DDS_TypeCode_is_member_pointer(kept, 0, &ex_));
    ASSERT_EQ(DDS_TK_ALIAS, DDS_TypeCode_kind(keptB, &ex_));
    EXPECT_STREQ("B", DDS_TypeCode_name(keptB, &ex_));
    DDS_TypeCode *keptA = DDS_TypeCode_content_type(keptB, &ex_);
    // The chain of aliases is copied at each step, so A is a new record, while the long at its end
    // is still the shared global.
    EXPECT_NE(a, keptA);
    EXPECT_STREQ("A", DDS_TypeCode_name(keptA, &ex_));
    EXPECT_EQ(&DDS_g_tc_long, DDS_TypeCode_content_type(keptA, &ex_));
}

// Without annotations an alias of long can be flattened to the global long. With a default value
// it needs its own long record, since the global one is shared by all its users.
TEST_F(OptimizeTest, FlattenedAliasDiscriminatorKeepsItsAnnotationsOnItsOwnRecord)
{
    DDS_TypeCode *disc = alias("Disc", &DDS_g_tc_long);
    // The kind tells which field of the value is in use, so the two are set together.
    disc->_annotations.defaultValue.kind = DDS_TK_LONG;
    disc->_annotations.defaultValue.value.longValue = 3;
    DDS_TypeCode *u = keep(DDS_TypeCodeFactory_create_union_tc(factory_, "U", disc, -1, nullptr, &ex_));
    DDS_TypeCode_add_member(u, "a", 3, &DDS_g_tc_long, 0, &ex_);
    DDS_TypeCode *copy = level(u, 2);
    DDS_TypeCode *copyDisc = DDS_TypeCode_discriminator_type(copy, &ex_);
    EXPECT_NE(&DDS_g_tc_long, copyDisc);
    EXPECT_EQ(DDS_TK_LONG, DDS_TypeCode_kind(copyDisc, &ex_));
    EXPECT_EQ(3, copyDisc->_annotations.defaultValue.value.longValue);
    // Guards the shared global: the default of 3 must not have been written into it.
    EXPECT_EQ(DDS_TK_NULL, DDS_g_tc_long._annotations.defaultValue.kind);
}

TEST_F(OptimizeTest, RecursiveTypeIsCopiedOnceAndReleasedOnce)
{
    // S { sequence<S> next; }: linked by hand through the sequence's element.
    DDS_TypeCode *s = keep(DDS_TypeCodeFactory_create_struct_tc(factory_, "S", nullptr, &ex_));
    // The sequence starts with a long element as a placeholder and is pointed at S once the member
    // exists.
    DDS_TypeCode *elements = keep(DDS_TypeCodeFactory_create_sequence_tc(factory_, 4, &DDS_g_tc_long, &ex_));
    DDS_TypeCode_add_member(s, "next", DDS_TYPECODE_MEMBER_ID_AUTO, elements, DDS_TYPECODE_MEMBER_REQUIRED, &ex_);
    DDS_TypeCode *seq = s->_members[0]._typeCode;  // the member's own copy
    seq->_typeCode = s;
    // Called directly and not through level(), because this copy is deleted explicitly below and
    // must not be handed to keep() too.
    DDS_TypeCode *copy = DDS_TypeCodeFactory_clone_tc_w_optimization_level(factory_, s, 1, &ex_);
    ASSERT_NE(nullptr, copy);
    DDS_TypeCode *copySeq = DDS_TypeCode_member_type(copy, 0, &ex_);
    EXPECT_NE(seq, copySeq);
    // The cycle has to close on the new struct; leading back to the original s would tie the copy
    // to it.
    EXPECT_EQ(copy, DDS_TypeCode_content_type(copySeq, &ex_));
    // The copy contains itself through its sequence, so deletion has to stop at the cycle and
    // release each record once.
    DDS_TypeCodeFactory_delete_tc(factory_, copy, &ex_);
    EXPECT_EQ(0, ex_);
    // Unlink the originals before they are deleted.
    seq->_typeCode = &DDS_g_tc_long;
}

// Covers the edges: a value type without a base, primitives and refused arguments.
TEST_F(OptimizeTest, LevelsAndPrimitives)
{
    DDS_TypeCode *v = keep(DDS_TypeCodeFactory_create_value_tc(factory_, "V", DDS_VM_NONE, nullptr, nullptr, &ex_));
    DDS_TypeCode *vCopy = level(v, 1);
    // The missing base is stored as the global null TypeCode, but the query turns it into a null
    // pointer.
    EXPECT_EQ(&DDS_g_tc_null, vCopy->_typeCode);
    EXPECT_EQ(nullptr, DDS_TypeCode_concrete_base_type(vCopy, &ex_));
    DDS_TypeCode *longRecord = keep(DDS_TypeCodeFactory_create_typecodeI(DDS_TK_LONG, DDS_BOOLEAN_FALSE));
    // A separately made long record is replaced by the global one, so nothing new is created for a
    // primitive.
    EXPECT_EQ(&DDS_g_tc_long, DDS_TypeCodeFactory_clone_tc_optimizedI(factory_, longRecord, DDS_BOOLEAN_FALSE, &ex_));
    EXPECT_EQ(&DDS_g_tc_long, DDS_TypeCodeFactory_create_tc(alias("L", &DDS_g_tc_long), 2));

    testsupport::LogCapture log;
    DDS_ExceptionCode_t ex = 0;
    // The tests here use levels 1 and 2; 3 is refused with a null result and a log message.
    EXPECT_EQ(nullptr, DDS_TypeCodeFactory_clone_tc_w_optimization_level(factory_, v, 3, &ex));
    EXPECT_TRUE(log.contains("invalid optimization level"));
    EXPECT_EQ(nullptr, DDS_TypeCodeFactory_clone_tc_optimizedI(factory_, nullptr, DDS_BOOLEAN_FALSE, &ex));
    EXPECT_EQ(DDS_EXCEPTION_BAD_PARAMETER, ex);
}

}  // namespace
