// Ownership of the TypeCodes that building calls are handed: every call that takes another
// TypeCode (a member, union member, representation, element, aliased, discriminator or base type)
// keeps a copy of its own, so that the caller may delete the one it passed at once and the built
// type stays whole (the sanitizers catch a type that still points at the deleted one). Built-in
// TypeCodes are shared as before.
#include <functional>
#include <string>
#include <vector>

#include "redevadi.h"
#include "test_support.h"
#include "typecode_test_fixture.h"

namespace {

// Checks that a type built from another TypeCode stays whole once the one passed in is deleted.
// The fixture supplies a nested struct and an enumeration to build from, and a text rendering to
// compare with. The first test runs a table of builders twice, once on a part that stays alive and
// once on a part deleted straight afterwards, and compares the two results. The second test covers
// discriminators and sparse representations, which do not fit that table. What goes through keep()
// is not deleted by the tests themselves, whereas parts meant to vanish are held as plain pointers
// and deleted explicitly.
class TypeCodeOwnershipTest : public testsupport::TypeCodeFixture {
protected:
    // A part worth copying: struct Part { string<8> name; sequence<long, 3> values; }.
    DDS_TypeCode *makePart()
    {
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        DDS_TypeCode *text = DDS_TypeCodeFactory_create_string_tc(factory_, 8, &ex);
        DDS_TypeCode *values = DDS_TypeCodeFactory_create_sequence_tc(factory_, 3, &DDS_g_tc_long, &ex);
        DDS_TypeCode *part = DDS_TypeCodeFactory_create_struct_tc(factory_, "Part", nullptr, &ex);
        // add_member returns a negative value on failure, so zero or more means that the member
        // was added.
        EXPECT_GE(DDS_TypeCode_add_member(part, "name", DDS_TYPECODE_MEMBER_ID_AUTO, text,
                                          DDS_TYPECODE_MEMBER_REQUIRED, &ex), 0);
        EXPECT_GE(DDS_TypeCode_add_member(part, "values", DDS_TYPECODE_MEMBER_ID_AUTO, values,
                                          DDS_TYPECODE_MEMBER_REQUIRED, &ex), 0);
        // The helper relies on the rule under test: the string and the sequence are deleted while
        // the struct that was given them lives on. The struct itself belongs to the caller.
        DDS_TypeCodeFactory_delete_tc(factory_, text, nullptr);
        DDS_TypeCodeFactory_delete_tc(factory_, values, nullptr);
        EXPECT_EQ(DDS_EXCEPTION_NONE, ex);
        return part;
    }

    // Each call builds a new enumeration, so two calls give equal types that share no storage. The
    // discriminator test needs this to compare against one that it has already deleted.
    DDS_TypeCode *makeEnum()
    {
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        DDS_TypeCode *e = DDS_TypeCodeFactory_create_enum_tc(factory_, "Kind", nullptr, &ex);
        DDS_TypeCode_add_member_to_enum(e, "ONE", 1, &ex);
        DDS_TypeCode_add_member_to_enum(e, "TWO", 2, &ex);
        EXPECT_EQ(DDS_EXCEPTION_NONE, ex);
        return e;
    }

    // Asks for the size first and then fills a string of that size. The size counts the
    // terminating zero, so the result ends in a '\0' character: it compares well with another
    // result of this function, but not with a plain literal.
    std::string text(const DDS_TypeCode *tc)
    {
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        DDS_UnsignedLong size = 0;
        DDS_TypeCode_to_string(tc, nullptr, &size, &ex);
        EXPECT_EQ(DDS_EXCEPTION_NONE, ex);
        std::string out(size, '\0');
        DDS_TypeCode_to_string(tc, out.data(), &size, &ex);
        EXPECT_EQ(DDS_EXCEPTION_NONE, ex);
        return out;
    }
};

// Each builder makes a type from a part it is given; the part is deleted right after. The type
// must then equal, print and copy as the same type built from a part that is kept.
struct Builder {
    // Shown through SCOPED_TRACE, so a failure in the shared loop tells which builder caused it.
    const char *what;
    // Builds a type from the part without deleting it; the part stays with the loop, which decides
    // when it goes. Errors are reported through the exception code, which the loop checks after
    // each build.
    std::function<DDS_TypeCode *(DDS_TypeCodeFactory *, const DDS_TypeCode *part, DDS_ExceptionCode_t *)> build;
};

TEST_F(TypeCodeOwnershipTest, BuiltTypesOutliveThePartsTheyWereGiven)
{
    const Builder builders[] = {
        {"struct member", [](DDS_TypeCodeFactory *f, const DDS_TypeCode *part, DDS_ExceptionCode_t *ex) {
             DDS_TypeCode *s = DDS_TypeCodeFactory_create_struct_tc(f, "Whole", nullptr, ex);
             DDS_TypeCode_add_member(s, "part", DDS_TYPECODE_MEMBER_ID_AUTO, part, DDS_TYPECODE_MEMBER_REQUIRED, ex);
             return s;
         }},
        {"optional struct member (ex)", [](DDS_TypeCodeFactory *f, const DDS_TypeCode *part, DDS_ExceptionCode_t *ex) {
             DDS_TypeCode *s = DDS_TypeCodeFactory_create_struct_tc(f, "Whole", nullptr, ex);
             DDS_TypeCode_add_member_ex(s, "part", DDS_TYPECODE_MEMBER_ID_AUTO, part, DDS_TYPECODE_MEMBER_OPTIONAL,
                                        DDS_PUBLIC_MEMBER, DDS_BOOLEAN_FALSE, DDS_TYPECODE_NOT_BITFIELD, ex);
             return s;
         }},
        {"struct from a member sequence", [](DDS_TypeCodeFactory *f, const DDS_TypeCode *part, DDS_ExceptionCode_t *ex) {
             DDS_StructMemberSeq members = DDS_SEQUENCE_INITIALIZER;
             // The length must be 1 before a reference to element 0 can be taken and filled in
             // place.
             DDS_StructMemberSeq_ensure_length(&members, 1, 1);
             DDS_StructMember *m = DDS_StructMemberSeq_get_reference(&members, 0);
             // The name field is a non-const pointer, hence the cast. The literal is only lent to
             // the sequence for the create call and must not be freed.
             m->name = const_cast<char *>("part");
             m->type = part;
             m->id = 1;
             m->bits = DDS_TYPECODE_NOT_BITFIELD;
             DDS_TypeCode *s = DDS_TypeCodeFactory_create_struct_tc(f, "Whole", &members, ex);
             // Neither the literal nor the part belongs to the sequence, so both pointers are
             // cleared before the sequence is finalized.
             m->name = nullptr;
             m->type = nullptr;
             DDS_StructMemberSeq_finalize(&members);
             return s;
         }},
        {"value member and base", [](DDS_TypeCodeFactory *f, const DDS_TypeCode *part, DDS_ExceptionCode_t *ex) {
             // The same part serves as the base and, below, as a member, so two separate places in
             // one type have to stop depending on it.
             DDS_TypeCode *v = DDS_TypeCodeFactory_create_value_tc(f, "Whole", DDS_VM_NONE, part, nullptr, ex);
             DDS_TypeCode_add_member_ex(v, "again", DDS_TYPECODE_MEMBER_ID_AUTO, part, DDS_TYPECODE_MEMBER_REQUIRED,
                                        DDS_PUBLIC_MEMBER, DDS_BOOLEAN_FALSE, DDS_TYPECODE_NOT_BITFIELD, ex);
             return v;
         }},
        {"union member", [](DDS_TypeCodeFactory *f, const DDS_TypeCode *part, DDS_ExceptionCode_t *ex) {
             DDS_TypeCode *u = DDS_TypeCodeFactory_create_union_tc(f, "Whole", &DDS_g_tc_long, -1, nullptr, ex);
             DDS_TypeCode_add_member(u, "part", 1, part, 0, ex);
             return u;
         }},
        {"union member with labels", [](DDS_TypeCodeFactory *f, const DDS_TypeCode *part, DDS_ExceptionCode_t *ex) {
             DDS_TypeCode *u = DDS_TypeCodeFactory_create_union_tc(f, "Whole", &DDS_g_tc_long, -1, nullptr, ex);
             // One member is selected by two labels. The label sequence is finalized before the
             // union is returned, so the union cannot lean on that either.
             DDS_Long labels[2] = {3, 4};
             DDS_LongSeq seq = DDS_SEQUENCE_INITIALIZER;
             DDS_LongSeq_from_array(&seq, labels, 2);
             DDS_TypeCode_add_member_to_union(u, "part", DDS_TYPECODE_MEMBER_ID_AUTO, &seq, part, DDS_BOOLEAN_FALSE,
                                              ex);
             DDS_LongSeq_finalize(&seq);
             return u;
         }},
        {"sequence element", [](DDS_TypeCodeFactory *f, const DDS_TypeCode *part, DDS_ExceptionCode_t *ex) {
             return DDS_TypeCodeFactory_create_sequence_tc(f, 4, part, ex);
         }},
        {"array element", [](DDS_TypeCodeFactory *f, const DDS_TypeCode *part, DDS_ExceptionCode_t *ex) {
             // An array of 2 by 3 parts; the dimensions are locals, finished with before the array
             // type is returned.
             DDS_UnsignedLong dims[2] = {2, 3};
             DDS_UnsignedLongSeq seq = DDS_SEQUENCE_INITIALIZER;
             DDS_UnsignedLongSeq_from_array(&seq, dims, 2);
             DDS_TypeCode *a = DDS_TypeCodeFactory_create_array_tc(f, &seq, part, ex);
             DDS_UnsignedLongSeq_finalize(&seq);
             return a;
         }},
        {"aliased type", [](DDS_TypeCodeFactory *f, const DDS_TypeCode *part, DDS_ExceptionCode_t *ex) {
             return DDS_TypeCodeFactory_create_alias_tc(f, "Whole", part, DDS_BOOLEAN_FALSE, ex);
         }},
    };
    for (const Builder &b : builders) {
        SCOPED_TRACE(b.what);
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        // This part lives through the comparison, so the reference type is whole whether or not
        // the builder made a copy.
        DDS_TypeCode *kept = keep(makePart());
        DDS_TypeCode *reference = keep(b.build(factory_, kept, &ex));
        // Stops the test here, since the comparisons below would have no usable type after a
        // failed build.
        ASSERT_EQ(DDS_EXCEPTION_NONE, ex);
        // A second, equal part, held as a plain pointer and not passed to keep(), because it is
        // deleted below and must not be deleted twice.
        DDS_TypeCode *part = makePart();
        DDS_TypeCode *built = keep(b.build(factory_, part, &ex));
        ASSERT_EQ(DDS_EXCEPTION_NONE, ex);
        // From here on a pointer kept from the built type to the part would dangle. The
        // comparison, the printing and the clone that follow all read through the built type,
        // which gives the sanitizers a chance to catch it.
        DDS_TypeCodeFactory_delete_tc(factory_, part, nullptr);
        EXPECT_TRUE(DDS_TypeCode_equal(reference, built, &ex));
        EXPECT_EQ(text(reference), text(built));
        DDS_TypeCode *copy = keep(DDS_TypeCodeFactory_clone_tc(factory_, built, &ex));
        EXPECT_TRUE(DDS_TypeCode_equal(reference, copy, &ex));
        EXPECT_EQ(DDS_EXCEPTION_NONE, ex);
    }
}

// A union's discriminator of a user enumeration and a sparse member's representation are copies too.
TEST_F(TypeCodeOwnershipTest, DiscriminatorsAndRepresentationsAreCopies)
{
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    DDS_TypeCode *kind = makeEnum();
    DDS_TypeCode *u = keep(DDS_TypeCodeFactory_create_union_tc(factory_, "ByKind", kind, -1, nullptr, &ex));
    ASSERT_NE(nullptr, u);
    DDS_TypeCode_add_member(u, "one", 1, &DDS_g_tc_long, 0, &ex);
    // The enumeration goes while the union that switches on it is still in use.
    DDS_TypeCodeFactory_delete_tc(factory_, kind, nullptr);
    DDS_TypeCode *expected = keep(makeEnum());
    // The discriminator is compared with a newly made enumeration, as the one passed in no longer
    // exists. The returned type is the union's and is not deleted here.
    EXPECT_TRUE(DDS_TypeCode_equal(expected, DDS_TypeCode_discriminator_type(u, &ex), &ex));
    EXPECT_FALSE(text(u).empty());

    DDS_TypeCode *sparse = keep(DDS_TypeCodeFactory_create_sparse_tc(factory_, "Sparse", DDS_VM_NONE, nullptr, &ex));
    ASSERT_NE(nullptr, sparse);
    DDS_TypeCode *part = makePart();
    ASSERT_GE(DDS_TypeCode_add_member(sparse, "p", 1, part, DDS_TYPECODE_MEMBER_REQUIRED, &ex), 0);
    // A second representation under the same name with another id. The same part has now been
    // handed over twice, through two different calls, and one delete must leave both places
    // intact.
    ASSERT_GE(DDS_TypeCode_add_representation(sparse, "p", 2, part, &ex), 0);
    DDS_TypeCodeFactory_delete_tc(factory_, part, nullptr);
    // Cloning walks the sparse type with its member and representation, so a place that still
    // pointed at the deleted part would be read here.
    DDS_TypeCode *copy = keep(DDS_TypeCodeFactory_clone_tc(factory_, sparse, &ex));
    EXPECT_TRUE(DDS_TypeCode_equal(sparse, copy, &ex));
    EXPECT_EQ(DDS_EXCEPTION_NONE, ex);
}

}  // namespace
