// Whole-type analysis of TypeCodes, their annotation values and the internal setters.
#include <vector>

#include "cdr/cdr_interpreter.h"
#include "cdr/cdr_typecode.h"
#include "redevadi/typecode/dds_c_interpreter_support.h"
#include "redevadi.h"
#include "test_support.h"
#include "typecode_test_fixture.h"

namespace {

// Builds small TypeCodes through the factory and checks how the whole-type queries answer for
// them, from keys and bounds to annotations and internal setters. The builders pass each new
// TypeCode to keep() and report into the shared ex_, and structs and unions start empty and are
// then filled by add() and addCase(). Queries mostly report into a local ex, often preset to -1 so
// that a later 0 shows the call really wrote its result. Where no public call sets an attribute
// here, the tests write into the annotation record or _kind directly and read it back through the
// queries.
class TypeCodeAnalysisTest : public testsupport::TypeCodeFixture {
protected:
    DDS_TypeCode *structTc(const char *name, DDS_ExtensibilityKind extensibility = DDS_EXTENSIBLE_EXTENSIBILITY)
    {
        return keep(DDS_TypeCodeFactory_create_struct_tc_ex(factory_, name, extensibility, nullptr, &ex_));
    }
    // The discriminator is a long, so the labels passed to addCase() are plain long values.
    DDS_TypeCode *unionTc(const char *name)
    {
        return keep(DDS_TypeCodeFactory_create_union_tc(factory_, name, &DDS_g_tc_long, -1, nullptr, &ex_));
    }
    DDS_TypeCode *alias(const char *name, const DDS_TypeCode *target)
    {
        return keep(DDS_TypeCodeFactory_create_alias_tc(factory_, name, target, DDS_BOOLEAN_FALSE, &ex_));
    }
    // The default bound of 10 keeps a sequence bounded unless a test passes the unbounded size on
    // purpose.
    DDS_TypeCode *sequence(const DDS_TypeCode *element, DDS_UnsignedLong bound = 10)
    {
        return keep(DDS_TypeCodeFactory_create_sequence_tc(factory_, bound, element, &ex_));
    }
    DDS_TypeCode *string(DDS_UnsignedLong bound)
    {
        return keep(DDS_TypeCodeFactory_create_string_tc(factory_, bound, &ex_));
    }
    // Success is the index of the new member, so any negative result is a failure. ASSERT_GE
    // returns from this helper only: the calling test goes on with a type that lacks the member.
    void add(DDS_TypeCode *tc, const char *name, const DDS_TypeCode *type, DDS_Octet flags = DDS_TYPECODE_MEMBER_REQUIRED,
             DDS_Long id = DDS_TYPECODE_MEMBER_ID_AUTO)
    {
        ASSERT_GE(DDS_TypeCode_add_member(tc, name, id, type, flags, &ex_), 0) << name;
    }
    // The label travels in the argument that carries the member id for structs, and a case takes
    // no member flags.
    void addCase(DDS_TypeCode *u, const char *name, DDS_Long label, const DDS_TypeCode *type)
    {
        ASSERT_GE(DDS_TypeCode_add_member(u, name, label, type, 0, &ex_), 0) << name;
    }

    // Outcome of the building calls, kept apart from the local ex of the queries under test.
    DDS_ExceptionCode_t ex_ = 0;
};

// Being keyed is a property of the struct and is seen through an alias. A missing TypeCode and a
// kind that cannot have keys both answer false, and only the exception code tells them apart.
TEST_F(TypeCodeAnalysisTest, KeyedAnswersForKeyableKinds)
{
    DDS_TypeCode *keyed = structTc("K");
    add(keyed, "id", &DDS_g_tc_long, DDS_TYPECODE_MEMBER_KEY);
    DDS_TypeCode *plain = structTc("P");
    add(plain, "x", &DDS_g_tc_long);
    DDS_TypeCode *keyedAlias = alias("KA", keyed);

    // Starts at a value that is neither success nor an expected error, so the check for 0 fails if
    // the call leaves it untouched.
    DDS_ExceptionCode_t ex = -1;
    EXPECT_TRUE(DDS_TypeCode_is_keyed(keyed, &ex));
    EXPECT_EQ(0, ex);
    EXPECT_FALSE(DDS_TypeCode_is_keyed(plain, &ex));
    EXPECT_EQ(0, ex);
    EXPECT_TRUE(DDS_TypeCode_is_keyed(keyedAlias, &ex));
    EXPECT_FALSE(DDS_TypeCode_is_keyed(nullptr, &ex));
    EXPECT_EQ(DDS_EXCEPTION_BAD_TYPECODE, ex);
    EXPECT_FALSE(DDS_TypeCode_is_keyed(sequence(&DDS_g_tc_long), &ex));
    EXPECT_EQ(DDS_EXCEPTION_BAD_KIND, ex);
}

// Covers the two sources of unboundedness, a type's own bound and something nested in it, and how
// the key-only mode narrows the search.
TEST_F(TypeCodeAnalysisTest, Unboundedness)
{
    // The interpreter supplies the bound that counts as unbounded; the string and the sequence
    // below both use it.
    const DDS_UnsignedLong unbounded = VOXXCdrInterpreter_getUnboundedSize();
    DDS_TypeCode *big = string(unbounded);
    DDS_TypeCode *small = string(20);

    DDS_TypeCode *withBig = structTc("WithBig");
    add(withBig, "text", big);
    DDS_TypeCode *keyedSmall = structTc("KeyedSmall");  // unbounded text, bounded key
    add(keyedSmall, "id", &DDS_g_tc_long, DDS_TYPECODE_MEMBER_KEY);
    add(keyedSmall, "text", big);
    DDS_TypeCode *bounded = structTc("Bounded");
    add(bounded, "text", small);
    DDS_TypeCode *arrayHolder = structTc("ArrayHolder");
    // One dimension of 3. The length of the array is therefore fixed, and only its unbounded
    // string element can make it unbounded.
    DDS_UnsignedLongSeq dims = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_UnsignedLongSeq_ensure_length(&dims, 1, 1));
    *DDS_UnsignedLongSeq_get_reference(&dims, 0) = 3;
    DDS_TypeCode *bigArray = keep(DDS_TypeCodeFactory_create_array_tc(factory_, &dims, big, &ex_));
    DDS_UnsignedLongSeq_finalize(&dims);
    add(arrayHolder, "texts", bigArray);
    DDS_TypeCode *unboundedSeq = sequence(&DDS_g_tc_long, unbounded);
    DDS_TypeCode *sparse = keep(DDS_TypeCodeFactory_create_sparse_tc(factory_, "Sp", DDS_VM_NONE, nullptr, &ex_));
    ASSERT_EQ(0, ex_);

    struct Case {
        const DDS_TypeCode *tc;
        DDS_Boolean keyOnly;
        bool expected;
    };
    // keyedSmall turns from true to false in key-only mode because its one key is a long and the
    // unbounded text is then left out. An unbounded part is enough on its own: unboundedSeq has a
    // plain long element, while bigArray has a fixed length. The sparse type has no members, so
    // nothing in it can be unbounded.
    const Case cases[] = {
            {withBig, DDS_BOOLEAN_FALSE, true},   {withBig, DDS_BOOLEAN_TRUE, true},  // no key: examined whole
            {keyedSmall, DDS_BOOLEAN_FALSE, true}, {keyedSmall, DDS_BOOLEAN_TRUE, false},
            {bounded, DDS_BOOLEAN_FALSE, false},  {arrayHolder, DDS_BOOLEAN_FALSE, true},
            {bigArray, DDS_BOOLEAN_FALSE, true},  {unboundedSeq, DDS_BOOLEAN_FALSE, true},
            {sparse, DDS_BOOLEAN_FALSE, false},   {&DDS_g_tc_long, DDS_BOOLEAN_FALSE, false},
            {alias("AliasBig", big), DDS_BOOLEAN_FALSE, true},
    };
    for (const Case &c : cases) {
        DDS_ExceptionCode_t ex = -1;
        // DDS_Boolean is an integer type here, so the result is reduced to a bool before it is
        // compared with the expected one.
        EXPECT_EQ(c.expected, DDS_TypeCode_is_unbounded(c.tc, c.keyOnly, &ex) != 0)
                << DDS_TypeCode_name(c.tc, nullptr) << " key only " << int(c.keyOnly);
        EXPECT_EQ(0, ex);
    }

    // A type met again on the path walked so far is recursive, hence unbounded.
    DDS_TypeCodeNode root{nullptr, nullptr, nullptr};
    // The table above got false for the same TypeCode, so true can only come from finding it on
    // this path. The node names the TypeCode and links to its parent, here an empty root.
    DDS_TypeCodeNode onPath{&root, bounded, nullptr};
    EXPECT_TRUE(DDS_TypeCode_is_unbounded_w_node(bounded, DDS_BOOLEAN_FALSE, &onPath, nullptr));

    // Capture has to begin before the failing call, or its message would be missed.
    testsupport::LogCapture log;
    DDS_ExceptionCode_t ex = 0;
    EXPECT_FALSE(DDS_TypeCode_is_unbounded(nullptr, DDS_BOOLEAN_FALSE, &ex));
    EXPECT_EQ(DDS_EXCEPTION_BAD_PARAMETER, ex);
    EXPECT_TRUE(log.contains("Bad parameter: self"));
}

// Compares three ways to look through an alias, which differ in how they treat a type that is no
// alias and a null one. The chain is Outer to Inner to long, so one step of resolution would not
// be enough.
TEST_F(TypeCodeAnalysisTest, AliasResolution)
{
    DDS_TypeCode *s = structTc("S");
    DDS_TypeCode *inner = alias("Inner", &DDS_g_tc_long);
    DDS_TypeCode *outer = alias("Outer", inner);
    add(s, "a", outer);
    DDS_ExceptionCode_t ex = -1;

    // This call accepts aliases only: a struct is refused, and null gets the same BAD_KIND rather
    // than BAD_PARAMETER.
    EXPECT_EQ(nullptr, DDS_TypeCode_resolve_alias(s, &ex));
    EXPECT_EQ(DDS_EXCEPTION_BAD_KIND, ex);
    EXPECT_EQ(nullptr, DDS_TypeCode_resolve_alias(nullptr, &ex));
    EXPECT_EQ(DDS_EXCEPTION_BAD_KIND, ex);
    const DDS_TypeCode *resolved = DDS_TypeCode_resolve_alias(outer, &ex);
    ASSERT_NE(nullptr, resolved);
    EXPECT_EQ(0, ex);
    EXPECT_EQ(DDS_TK_LONG, DDS_TypeCode_kind(resolved, nullptr));

    // In contrast to DDS_TypeCode_resolve_alias, a type that is not an alias comes back as itself
    // instead of being an error.
    EXPECT_EQ(s, DDS_TypeCode_get_content_no_alias(s));
    EXPECT_EQ(resolved, DDS_TypeCode_get_content_no_alias(outer));
    EXPECT_EQ(DDS_TK_LONG, DDS_TypeCode_resolve_alias_kind(outer, &ex));
    EXPECT_EQ(DDS_TK_STRUCT, DDS_TypeCode_resolve_alias_kind(s, &ex));
    // DDS_TK_NULL is returned with the error, so the caller needs the exception code to learn why.
    // Null is BAD_PARAMETER here.
    EXPECT_EQ(DDS_TK_NULL, DDS_TypeCode_resolve_alias_kind(nullptr, &ex));
    EXPECT_EQ(DDS_EXCEPTION_BAD_PARAMETER, ex);

    // The boolean selects whether the member's aliases are resolved: member 0 is an alias as
    // declared and a long once resolved.
    EXPECT_EQ(DDS_TK_ALIAS, DDS_TypeCode_member_kind(s, 0, DDS_BOOLEAN_FALSE, &ex));
    EXPECT_EQ(DDS_TK_LONG, DDS_TypeCode_member_kind(s, 0, DDS_BOOLEAN_TRUE, &ex));
    EXPECT_EQ(0, ex);
    // The struct has one member, so index 1 is the first one out of range. A long has no members
    // at all, which is reported as a wrong kind even for index 0.
    EXPECT_EQ(DDS_TK_NULL, DDS_TypeCode_member_kind(s, 1, DDS_BOOLEAN_TRUE, &ex));
    EXPECT_EQ(DDS_EXCEPTION_BOUNDS, ex);
    EXPECT_EQ(DDS_TK_NULL, DDS_TypeCode_member_kind(&DDS_g_tc_long, 0, DDS_BOOLEAN_TRUE, &ex));
    EXPECT_EQ(DDS_EXCEPTION_BAD_KIND, ex);

    // This function has no exception parameter, so besides the null result the log is where the
    // error shows.
    testsupport::LogCapture log;
    EXPECT_EQ(nullptr, DDS_TypeCode_get_content_no_alias(nullptr));
    EXPECT_TRUE(log.contains("typecode error 3 on DDS_TypeCode_get_content_no_alias"));
}

// Struct members are matched by id alone. Member 2 is a double named b in one type and an octet
// named other_name in the other, and they still match.
TEST_F(TypeCodeAnalysisTest, SubsetComparesMemberIds)
{
    DDS_TypeCode *big = structTc("Big");
    add(big, "a", &DDS_g_tc_long, DDS_TYPECODE_MEMBER_REQUIRED, 1);
    add(big, "b", &DDS_g_tc_double, DDS_TYPECODE_MEMBER_REQUIRED, 2);
    DDS_TypeCode *part = structTc("Part");
    add(part, "other_name", &DDS_g_tc_octet, DDS_TYPECODE_MEMBER_REQUIRED, 2);
    DDS_TypeCode *foreign = structTc("Foreign");
    add(foreign, "c", &DDS_g_tc_long, DDS_TYPECODE_MEMBER_REQUIRED, 3);
    DDS_TypeCode *u = unionTc("U");
    addCase(u, "a", 1, &DDS_g_tc_long);

    struct Case {
        const DDS_TypeCode *tc;
        const DDS_TypeCode *other;
        bool expected;
    };
    // The answer is true when the first type has each member id of the second: big has 1 and 2,
    // part has 2, so big against part is true, while the reverse fails on id 1. Foreign fails
    // because big has no id 3. Aliases are looked through and sequences follow their elements.
    // Strings of bounds 5 and 50 match. The union's label 1 equals an id in big, yet a struct and
    // a union do not match in either order.
    const Case cases[] = {
            {big, part, true},
            {part, big, false},
            {big, foreign, false},
            {alias("BigAlias", big), big, true},
            {big, u, false},
            {u, big, false},
            {sequence(big), sequence(part), true},
            {sequence(part), sequence(big), false},
            {string(5), string(50), true},
            {&DDS_g_tc_long, &DDS_g_tc_short, false},
    };
    for (const Case &c : cases) {
        DDS_ExceptionCode_t ex = -1;
        EXPECT_EQ(c.expected, DDS_TypeCode_is_subset_of(c.tc, c.other, &ex) != 0)
                << DDS_TypeCode_name(c.tc, nullptr) << " / " << DDS_TypeCode_name(c.other, nullptr);
        EXPECT_EQ(0, ex);
    }
    DDS_ExceptionCode_t ex = 0;
    EXPECT_FALSE(DDS_TypeCode_is_subset_of(big, nullptr, &ex));
    EXPECT_EQ(DDS_EXCEPTION_BAD_PARAMETER, ex);
}

// A final struct must not hold an extensible type, however deeply it is wrapped, while a mutable
// struct may hold one.
TEST_F(TypeCodeAnalysisTest, MemberExtensibilityConsistency)
{
    DDS_TypeCode *extensible = structTc("Ext", DDS_EXTENSIBLE_EXTENSIBILITY);
    add(extensible, "x", string(8));
    DDS_TypeCode *finalOuter = structTc("FinalOuter", DDS_FINAL_EXTENSIBILITY);
    // The extensible struct sits behind a sequence and an alias, so the check has to unwrap both
    // to find the conflict.
    add(finalOuter, "inner", sequence(alias("ExtAlias", extensible)));
    DDS_TypeCode *mutableOuter = structTc("MutableOuter", DDS_MUTABLE_EXTENSIBILITY);
    add(mutableOuter, "inner", extensible);
    add(mutableOuter, "text", string(4));

    EXPECT_TRUE(DDS_TypeCode_is_member_extensibility_consistent(mutableOuter));
    EXPECT_TRUE(DDS_TypeCode_is_member_extensibility_consistent(&DDS_g_tc_long));
    EXPECT_TRUE(DDS_TypeCode_is_member_extensibility_consistent(alias("LongAlias", &DDS_g_tc_long)));
    // Opened after the consistent cases, so that the message found can only come from the check of
    // finalOuter. It names both the member and the type that holds it.
    testsupport::LogCapture log;
    EXPECT_FALSE(DDS_TypeCode_is_member_extensibility_consistent(finalOuter));
    EXPECT_TRUE(log.contains("Inconsistent extensibility of member 'inner' in type 'FinalOuter'"));
    // A sequence passed on its own is answered with false, although its long element has no
    // extensibility to conflict with. Null is false as well.
    EXPECT_FALSE(DDS_TypeCode_is_member_extensibility_consistent(sequence(&DDS_g_tc_long)));
    EXPECT_FALSE(DDS_TypeCode_is_member_extensibility_consistent(nullptr));
}

// The search goes through union cases, sequences and aliases, so a type can answer true without
// having an optional member of its own.
TEST_F(TypeCodeAnalysisTest, OptionalMembersAnywhereInside)
{
    DDS_TypeCode *withOptional = structTc("WithOptional");
    add(withOptional, "a", &DDS_g_tc_long);
    add(withOptional, "b", &DDS_g_tc_long, DDS_TYPECODE_MEMBER_OPTIONAL);
    DDS_TypeCode *allRequired = structTc("AllRequired");
    add(allRequired, "a", &DDS_g_tc_long);
    DDS_TypeCode *unionOfStruct = unionTc("UnionOfStruct");
    addCase(unionOfStruct, "p", 1, &DDS_g_tc_long);
    // Only the second case leads to the optional member, so the search must not stop after the
    // first one.
    addCase(unionOfStruct, "s", 2, withOptional);
    DDS_TypeCode *unionOfPrimitives = unionTc("UnionOfPrimitives");
    addCase(unionOfPrimitives, "p", 1, &DDS_g_tc_long);
    addCase(unionOfPrimitives, "q", 2, &DDS_g_tc_double);
    DDS_TypeCode *holder = structTc("Holder");
    // The member list itself is required; the optional member is reached through the sequence,
    // then the alias, then the struct.
    add(holder, "list", sequence(alias("OptAlias", withOptional)));

    struct Case {
        const DDS_TypeCode *tc;
        bool expected;
    };
    const Case cases[] = {
            {withOptional, true},        {allRequired, false},          {unionOfStruct, true},
            {unionOfPrimitives, false},  {sequence(&DDS_g_tc_long), false}, {holder, true},
            {&DDS_g_tc_long, false},
    };
    for (const Case &c : cases) {
        DDS_ExceptionCode_t ex = -1;
        EXPECT_EQ(c.expected, DDS_TypeCode_has_optional_members(c.tc, &ex) != 0) << DDS_TypeCode_name(c.tc, nullptr);
        EXPECT_EQ(0, ex);
        // The exception pointer may be null, and the answer must stay the same without it.
        EXPECT_EQ(c.expected, DDS_TypeCode_has_optional_members(c.tc, nullptr) != 0);
    }
    DDS_ExceptionCode_t ex = 0;
    EXPECT_FALSE(DDS_TypeCode_has_optional_members(nullptr, &ex));
    EXPECT_EQ(DDS_EXCEPTION_BAD_PARAMETER, ex);
}

// Type-level values come from the type's own annotations and member-level values from the record
// of the member. The kind decides which values exist: a string has a default but no minimum or
// maximum.
TEST_F(TypeCodeAnalysisTest, AnnotationValues)
{
    DDS_TypeCode *s = structTc("S");
    DDS_TypeCode *longAlias = alias("LongAlias", &DDS_g_tc_long);
    add(s, "a", longAlias);
    add(s, "text", string(9));
    DDS_ExceptionCode_t ex = -1;

    EXPECT_EQ(nullptr, DDS_TypeCode_default_value(s, &ex));
    EXPECT_EQ(DDS_EXCEPTION_BAD_KIND, ex);
    // An alias answers with its own annotations, not those of the type it names.
    const DDS_TypeCodeAnnotations *own = VOXCdrTypeCode_get_annotations(longAlias);
    ASSERT_NE(nullptr, own);
    // Compares addresses: the query hands out a pointer into the annotation record itself, not to
    // a separate value.
    EXPECT_EQ(&own->defaultValue, DDS_TypeCode_default_value(longAlias, &ex));
    EXPECT_EQ(0, ex);
    EXPECT_EQ(&own->minValue, DDS_TypeCode_min_value(longAlias, &ex));
    EXPECT_EQ(&own->maxValue, DDS_TypeCode_max_value(longAlias, &ex));

    DDS_TypeCode *text = string(3);
    EXPECT_NE(nullptr, DDS_TypeCode_default_value(text, &ex));
    EXPECT_EQ(nullptr, DDS_TypeCode_min_value(text, &ex));
    EXPECT_EQ(DDS_EXCEPTION_BAD_KIND, ex);
    EXPECT_EQ(nullptr, DDS_TypeCode_max_value(nullptr, &ex));
    EXPECT_EQ(DDS_EXCEPTION_BAD_PARAMETER, ex);

    const DDS_TypeCodeAnnotations *member = VOXCdrTypeCode_get_memberAnnotations(s, 0);
    ASSERT_NE(nullptr, member);
    // Member 0 is of type LongAlias, yet its values are read from the record of the member in s.
    EXPECT_EQ(&member->defaultValue, DDS_TypeCode_member_default_value(s, 0, &ex));
    EXPECT_EQ(&member->minValue, DDS_TypeCode_member_min_value(s, 0, &ex));
    EXPECT_EQ(&member->maxValue, DDS_TypeCode_member_max_value(s, 0, &ex));
    EXPECT_NE(nullptr, DDS_TypeCode_member_default_value(s, 1, &ex));
    EXPECT_EQ(0, ex);
    // Member 1 is a string: the default above is found, but a range is refused by kind. Index 2
    // equals the member count, so it is out of bounds.
    EXPECT_EQ(nullptr, DDS_TypeCode_member_max_value(s, 1, &ex));
    EXPECT_EQ(DDS_EXCEPTION_BAD_KIND, ex);
    EXPECT_EQ(nullptr, DDS_TypeCode_member_default_value(s, 2, &ex));
    EXPECT_EQ(DDS_EXCEPTION_BOUNDS, ex);
}

// Each row with a range also has a default, but not the reverse: boolean, enum and string have a
// default only.
TEST_F(TypeCodeAnalysisTest, AnnotationSupportByKind)
{
    DDS_TypeCode *e = keep(DDS_TypeCodeFactory_create_enum_tc(factory_, "E", nullptr, &ex_));
    DDS_TypeCode_add_member_to_enum(e, "A", 0, &ex_);
    struct Case {
        const DDS_TypeCode *tc;
        bool range;
        bool defaultValue;
    };
    // The alias row is false for both although its target, long, supports both: these two checks
    // do not look through aliases. That differs from DDS_TypeCode_default_value, which does answer
    // for an alias.
    const Case cases[] = {
            {&DDS_g_tc_char, true, true},      {&DDS_g_tc_octet, true, true},
            {&DDS_g_tc_long, true, true},      {&DDS_g_tc_wchar, true, true},
            {&DDS_g_tc_boolean, false, true},  {&DDS_g_tc_longdouble, false, false},
            {e, false, true},                  {string(4), false, true},
            {alias("A", &DDS_g_tc_long), false, false}, {structTc("S"), false, false},
            {nullptr, false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.range, DDS_TypeCode_isRangeAnnotationSupported(c.tc) != 0);
        EXPECT_EQ(c.defaultValue, DDS_TypeCode_isDefaultAnnotationSupported(c.tc) != 0);
    }
}

// Walks each attribute from unset to set, since the queries for details fail until the type or
// member is marked.
TEST_F(TypeCodeAnalysisTest, ResourceAndObservabilityAnnotations)
{
    DDS_TypeCode *s = structTc("S");
    add(s, "a", &DDS_g_tc_long);
    DDS_TypeCode *u = unionTc("U");
    addCase(u, "a", 1, &DDS_g_tc_long);
    DDS_ExceptionCode_t ex = -1;

    // Not being a resource is a valid answer, so it comes with success. Asking for the resource
    // class of such a struct is BAD_PARAMETER, and a union is refused by kind.
    EXPECT_FALSE(DDS_TypeCode_is_resource(s, &ex));
    EXPECT_EQ(0, ex);
    EXPECT_EQ(nullptr, DDS_TypeCode_resource_class(s, &ex));
    EXPECT_EQ(DDS_EXCEPTION_BAD_PARAMETER, ex);
    EXPECT_EQ(nullptr, DDS_TypeCode_resource_owner(u, &ex));
    EXPECT_EQ(DDS_EXCEPTION_BAD_KIND, ex);
    // The record is live: flags written through this pointer are seen by the next query.
    DDS_TypeCodeAnnotations *a = VOXCdrTypeCode_get_annotations(s);
    ASSERT_NE(nullptr, a);
    a->resource = 1;
    a->rootResource = 1;
    EXPECT_TRUE(DDS_TypeCode_is_resource(s, &ex));
    EXPECT_TRUE(DDS_TypeCode_is_root_resource(s, &ex));
    EXPECT_EQ(0, ex);

    EXPECT_FALSE(DDS_TypeCode_is_observable_group(u, &ex));
    // 2 is the result that comes with an error here, while the kinds set below are 1 and 0. The
    // struct is not yet observable, hence BAD_PARAMETER.
    EXPECT_EQ(2, DDS_TypeCode_observable_group_distribution_kind(s, &ex));
    EXPECT_EQ(DDS_EXCEPTION_BAD_PARAMETER, ex);
    a->observable = 1;
    a->distributionKind = 1;
    EXPECT_TRUE(DDS_TypeCode_is_observable_group(s, &ex));
    EXPECT_EQ(1, DDS_TypeCode_observable_group_distribution_kind(s, &ex));
    EXPECT_EQ(0, ex);
    EXPECT_EQ(2, DDS_TypeCode_observable_group_distribution_kind(&DDS_g_tc_long, &ex));
    EXPECT_EQ(DDS_EXCEPTION_BAD_KIND, ex);

    DDS_TypeCodeAnnotations *m = VOXCdrTypeCode_get_memberAnnotations(u, 0);
    ASSERT_NE(nullptr, m);
    EXPECT_FALSE(DDS_TypeCode_is_member_non_serialized(u, 0, &ex));
    EXPECT_FALSE(DDS_TypeCode_is_member_observable(u, 0, &ex));
    EXPECT_EQ(2, DDS_TypeCode_member_observable_distribution_kind(u, 0, &ex));
    EXPECT_EQ(DDS_EXCEPTION_BAD_PARAMETER, ex);
    // The field has the opposite sense of the query: serialize set to 0 makes the member
    // non-serialized.
    m->serialize = 0;
    m->observable = 1;
    // A kind of 0 has to come back as 0 with success, so it cannot be confused with the 2 of the
    // failure above.
    m->distributionKind = 0;
    EXPECT_TRUE(DDS_TypeCode_is_member_non_serialized(u, 0, &ex));
    EXPECT_TRUE(DDS_TypeCode_is_member_observable(u, 0, &ex));
    EXPECT_EQ(0, DDS_TypeCode_member_observable_distribution_kind(u, 0, &ex));
    EXPECT_EQ(0, ex);
}

// The setters store the given pointer as it is, null included, in the fields of the TypeCode.
TEST_F(TypeCodeAnalysisTest, InternalSetters)
{
    DDS_TypeCode *seq = sequence(&DDS_g_tc_long);
    DDS_TypeCode_set_sequence_saiI(seq);
    EXPECT_EQ(&DDS_g_sai_seq, seq->_sampleAccessInfo);

    VOXXCdrSampleAccessInfo info{};
    // Besides attaching info, this call fills in its getMemberValuePointer, which was null after
    // the value initialization.
    DDS_TypeCode_set_external_array_saiI(seq, &info);
    EXPECT_EQ(&info, seq->_sampleAccessInfo);
    EXPECT_EQ(&DDS_InterpreterSupport_get_external_array_value_pointer, info.getMemberValuePointer);
    // info lives on the stack of this test, so the TypeCode must let go of it before the test
    // returns.
    DDS_TypeCode_set_sample_access_infoI(seq, nullptr);
    EXPECT_EQ(nullptr, seq->_sampleAccessInfo);

    // Only an address is needed for comparison. It does not point to a real plugin, so it is
    // cleared again at the end and must not be used through seq.
    auto *plugin = reinterpret_cast<VOXXCdrTypePlugin *>(&info);
    DDS_TypeCode_set_type_pluginI(seq, plugin);
    EXPECT_EQ(plugin, seq->_typePlugin);
    DDS_TypeCode_set_type_pluginI(seq, nullptr);
}

}  // namespace

namespace {

// Copying the annotation flags: the destination takes the source's extensibility and adds the
// source's language-binding and transfer-mode flags to those it holds; a source without an
// extensibility (NULL) is a bad type code and leaves the destination as it was.
TEST_F(TypeCodeAnalysisTest, CopyAnnotationFlagsAddsToTheDestination)
{
    struct Case {
        DDS_ExtensibilityKind sourceKind;
        uint32_t sourceFlags;
        DDS_ExtensibilityKind destinationKind;
        uint32_t destinationFlags;
    } cases[] = {
            {DDS_MUTABLE_EXTENSIBILITY, DDS_TYPECODE_FLAT_DATA_FLAG, DDS_FINAL_EXTENSIBILITY, DDS_TYPECODE_SHMEM_REF_FLAG},
            {DDS_FINAL_EXTENSIBILITY, 0, DDS_MUTABLE_EXTENSIBILITY, DDS_TYPECODE_FLAT_DATA_FLAG},
            {DDS_EXTENSIBLE_EXTENSIBILITY, DDS_TYPECODE_SHMEM_REF_FLAG, DDS_FINAL_EXTENSIBILITY, 0},
    };
    for (const Case &c : cases) {
        DDS_TypeCode *source = structTc("S", c.sourceKind);
        DDS_TypeCode *destination = structTc("D", c.destinationKind);
        ASSERT_NE(source, nullptr);
        ASSERT_NE(destination, nullptr);
        // The flags share the _kind word with the kind and the extensibility, so they are added
        // with an OR; an assignment would wipe out the rest.
        source->_kind |= c.sourceFlags;
        destination->_kind |= c.destinationFlags;
        EXPECT_EQ(DDS_EXCEPTION_NONE, DDS_TypeCode_copyAnnotationFlags(destination, source));
        EXPECT_EQ(c.sourceKind, DDS_TypeCode_extensibility_kind(destination, nullptr));
        // The mask leaves just the two flags. In the first row flat data comes from the source and
        // shared memory from the destination, so both must be set; in the second the source has
        // none and the destination keeps its flat data.
        EXPECT_EQ(c.sourceFlags | c.destinationFlags,
                  destination->_kind & (DDS_TYPECODE_FLAT_DATA_FLAG | DDS_TYPECODE_SHMEM_REF_FLAG));
    }
    DDS_TypeCode *destination = structTc("D2", DDS_FINAL_EXTENSIBILITY);
    // Takes the whole word, so that a change to any bit by the failing copy would show, not just
    // one to the extensibility.
    const uint32_t before = destination->_kind;
    EXPECT_EQ(DDS_EXCEPTION_BAD_TYPECODE, DDS_TypeCode_copyAnnotationFlags(destination, nullptr));
    EXPECT_EQ(before, destination->_kind);
    EXPECT_EQ(DDS_EXCEPTION_BAD_TYPECODE, DDS_TypeCode_copyAnnotationFlags(nullptr, destination));
    // The setter takes the kind alone: final to extensible clears both bits.
    DDS_TypeCode_set_extensibility_kindI(destination, DDS_EXTENSIBLE_EXTENSIBILITY);
    EXPECT_EQ(DDS_EXTENSIBLE_EXTENSIBILITY, DDS_TypeCode_extensibility_kind(destination, nullptr));
}

}  // namespace
