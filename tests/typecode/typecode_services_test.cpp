// TypeCode queries through TypeObjects, native encapsulations, the seen-types list and the
// reference operations.
#include <vector>

#include "redevadi.h"
#include "test_support.h"
#include "typecode_test_fixture.h"
#include "osapi/osapi_heap.h"
#include "typecode/typecode_impl.h"

namespace {

// Builds small TypeCodes through the factory and checks what the query and reference functions
// answer, including the exception code they leave. The struct helper hands each new type to the
// fixture's keep and gives all members one type, so two structs differ just in the name, member
// list or member type the test passes. Tests in the class share no types with each other. Within a
// test, ex is reused from call to call, so each check of it belongs to the call before it.
class ServicesTest : public testsupport::TypeCodeFixture {
protected:
    DDS_TypeCode *point(const char *name, std::vector<const char *> members, const DDS_TypeCode *type = &DDS_g_tc_long)
    {
        DDS_ExceptionCode_t ex = 0;
        DDS_TypeCode *tc = keep(DDS_TypeCodeFactory_create_struct_tc(factory_, name, nullptr, &ex));
        for (const char *m : members) {
            DDS_TypeCode_add_member(tc, m, DDS_TYPECODE_MEMBER_ID_AUTO, type, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
        }
        return tc;
    }
};

TEST_F(ServicesTest, EquivalenceAndAssignabilityGoThroughTypeObjects)
{
    DDS_ExceptionCode_t ex = 9;
    // All four structs are named P, so the differing answers below come from their members, not
    // from the name.
    DDS_TypeCode *xy = point("P", {"x", "y"});
    DDS_TypeCode *xyAgain = point("P", {"x", "y"});
    DDS_TypeCode *x = point("P", {"x"});
    DDS_TypeCode *xShort = point("P", {"x"}, &DDS_g_tc_short);
    EXPECT_TRUE(DDS_TypeCode_equivalent(xy, xyAgain, &ex));
    EXPECT_EQ(0, ex);
    EXPECT_FALSE(DDS_TypeCode_equivalent(xy, x, &ex));
    // The member y that x lacks does not prevent assignment, though it breaks equivalence. A long
    // member against a short one does prevent it. ex stays 0 because a negative answer is not an
    // error.
    EXPECT_TRUE(DDS_TypeCode_is_assignable_from(xy, x, &ex));
    EXPECT_FALSE(DDS_TypeCode_is_assignable_from(x, xShort, &ex));
    EXPECT_EQ(0, ex);

    // A sparse type gives no TypeObject here, so a false result comes with an exception, unlike
    // the plain false answers above.
    DDS_TypeCode *sparse = keep(DDS_TypeCodeFactory_create_sparse_tc(factory_, "Sp", DDS_VM_NONE, nullptr, &ex));
    {
        testsupport::LogCapture quiet;
        EXPECT_FALSE(DDS_TypeCode_equivalent(xy, sparse, &ex));
        EXPECT_EQ(DDS_EXCEPTION_SYSTEM, ex);
        EXPECT_EQ(0u, DDS_TypeCode_get_type_object_serialized_size(sparse, &ex));
        EXPECT_EQ(DDS_EXCEPTION_SYSTEM, ex);
    }
    EXPECT_FALSE(DDS_TypeCode_is_assignable_from(nullptr, xy, &ex));
    EXPECT_EQ(DDS_EXCEPTION_BAD_PARAMETER, ex);

    // The TypeObject belongs to the test, which deletes it after comparing sizes.
    DDS_TypeObject *to = DDS_TypeObject_create_from_typecode(xy);
    EXPECT_EQ(DDS_TypeObject_get_serialized_size(to), DDS_TypeCode_get_type_object_serialized_size(xy, &ex));
    EXPECT_EQ(0, ex);
    DDS_TypeObject_delete(to);
}

TEST_F(ServicesTest, NativeEncapsulationFollowsTheRepresentationMask)
{
    DDS_TypeCode *both = point("Both", {"a"});
    DDS_TypeCode *xcdr2 = point("Two", {"a"});
    // The mask has one bit per representation: 1 << 2 is 0x4, so representation 2 is accepted for
    // this type and 0 is refused.
    xcdr2->_annotations.allowedDataRepresentationMask = 0x4;
    struct Case {
        const DDS_TypeCode *tc;
        DDS_Short representation;
        DDS_UnsignedShort expected;
    } cases[] = {
        {both, 0, 1}, {both, 2, 7}, {both, -1, 1}, {both, 1, 0xFFFF},
        {xcdr2, -1, 7}, {xcdr2, 2, 7}, {xcdr2, 0, 0xFFFF}, {nullptr, 0, 0xFFFF},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.expected, DDS_TypeCode_get_native_encapsulation(c.tc, c.representation)) << c.representation;
    }
}

TEST_F(ServicesTest, SeenTypesListHoldsEachTypeOnce)
{
    DDS_TypeCode *a = point("A", {"x"});
    DDS_TypeCode *aCopy = point("A", {"x"});
    DDS_TypeCode *b = point("B", {"x"});
    ZIZOInlineList list = ZIZO_INLINE_LIST_INITIALIZER;
    DDS_ExceptionCode_t ex = 0;
    // The result is 0 when the type was added and 1 when it was already there. aCopy is a separate
    // record, yet it counts as present, so types are matched by content rather than address. Four
    // calls therefore leave two nodes.
    EXPECT_EQ(0, DDS_TypeCode_assert_tc_in_list(a, &list, &ex));
    EXPECT_EQ(1, DDS_TypeCode_assert_tc_in_list(a, &list, &ex));
    EXPECT_EQ(1, DDS_TypeCode_assert_tc_in_list(aCopy, &list, &ex));
    EXPECT_EQ(0, DDS_TypeCode_assert_tc_in_list(b, &list, &ex));
    EXPECT_EQ(2u, list.count);
    // The latest type added is at the front, and the node holds the caller's pointer rather than a
    // copy, so the types must outlive the list.
    EXPECT_EQ(b, ZIZOInlineList_getFirst(&list)->userData);
    // The nodes are heap allocations left to the caller. Each is unlinked before it is freed,
    // because unlinking needs its links.
    while (ZIZOInlineListUserDataNode *node = ZIZOInlineList_getFirst(&list)) {
        ZIZOInlineList_removeNode(&list, node);
        VOXOsapiHeap_freeStructure(node);
    }
    EXPECT_EQ(0u, list.count);
    EXPECT_EQ(nullptr, list.tail);
}

TEST_F(ServicesTest, ReferenceOperationsHandOutFieldAddresses)
{
    DDS_ExceptionCode_t ex = 0;
    DDS_TypeCode *seq = keep(DDS_TypeCodeFactory_create_sequence_tc(factory_, 5, &DDS_g_tc_long, &ex));
    EXPECT_EQ(&seq->_typeCode, DDS_TypeCode_content_type_reference(seq, &ex));
    EXPECT_EQ(&seq->_length, DDS_TypeCode_length_reference(seq, &ex));
    // A sequence has no discriminator, so the kind is refused rather than some unrelated field's
    // address returned.
    EXPECT_EQ(nullptr, DDS_TypeCode_discriminator_type_reference(seq, &ex));
    EXPECT_EQ(DDS_EXCEPTION_BAD_KIND, ex);

    DDS_UnsignedLongSeq dims = DDS_SEQUENCE_INITIALIZER;
    DDS_UnsignedLongSeq_ensure_length(&dims, 1, 2);
    *DDS_UnsignedLongSeq_get_reference(&dims, 0) = 4;
    DDS_TypeCode *one = keep(DDS_TypeCodeFactory_create_array_tc(factory_, &dims, &DDS_g_tc_long, &ex));
    // Growing the length keeps the 4 already stored, so the second array has dimensions 4 and 6.
    DDS_UnsignedLongSeq_ensure_length(&dims, 2, 2);
    *DDS_UnsignedLongSeq_get_reference(&dims, 1) = 6;
    DDS_TypeCode *two = keep(DDS_TypeCodeFactory_create_array_tc(factory_, &dims, &DDS_g_tc_long, &ex));
    DDS_UnsignedLongSeq_finalize(&dims);
    // A single dimension is kept in _length, while several are kept in _dimensions, so the
    // returned address depends on the dimension count.
    EXPECT_EQ(&one->_length, DDS_TypeCode_array_dimension_reference(one, 0, &ex));
    EXPECT_EQ(&two->_dimensions[1], DDS_TypeCode_array_dimension_reference(two, 1, &ex));
    EXPECT_EQ(nullptr, DDS_TypeCode_array_dimension_reference(two, 2, &ex));
    EXPECT_EQ(DDS_EXCEPTION_BOUNDS, ex);

    DDS_TypeCode *color = keep(DDS_TypeCodeFactory_create_enum_tc(factory_, "Color", nullptr, &ex));
    DDS_TypeCode_add_member_to_enum(color, "RED", 1, &ex);
    // The pointer leads into the type itself: writing 5 through it replaces the ordinal 1 of RED,
    // as the next query shows.
    DDS_Long *ordinal = DDS_TypeCode_member_ordinal_reference(color, 0, &ex);
    ASSERT_NE(nullptr, ordinal);
    *ordinal = 5;
    EXPECT_EQ(5, DDS_TypeCode_member_ordinal(color, 0, &ex));
    EXPECT_EQ(nullptr, DDS_TypeCode_member_ordinal_reference(color, 1, &ex));
    EXPECT_EQ(DDS_EXCEPTION_BOUNDS, ex);

    DDS_TypeCode *u = keep(DDS_TypeCodeFactory_create_union_tc(factory_, "U", &DDS_g_tc_long, -1, nullptr, &ex));
    DDS_TypeCode_add_member(u, "a", 3, &DDS_g_tc_long, 0, &ex);
    // The member's single label lies inside the member record, so label index 1 is already out of
    // bounds.
    EXPECT_EQ(&u->_members[0]._label, DDS_TypeCode_member_label_reference(u, 0, 0, &ex));
    EXPECT_EQ(nullptr, DDS_TypeCode_member_label_reference(u, 0, 1, &ex));
    EXPECT_EQ(DDS_EXCEPTION_BOUNDS, ex);
    EXPECT_EQ(&u->_members[0]._typeCode, DDS_TypeCode_member_type_reference(u, 0, &ex));
    EXPECT_EQ(&u->_typeCode, DDS_TypeCode_discriminator_type_reference(u, &ex));
    EXPECT_EQ(nullptr, DDS_TypeCode_length_reference(nullptr, &ex));
    EXPECT_EQ(DDS_EXCEPTION_BAD_PARAMETER, ex);
}

}  // namespace
