// Member lookup by mutable id, the aggregation annotation lookups, the copyable flag, the orders of
// the shared lists and the tie between the TypeCode factory and the process globals.
#include <vector>

#include "common/dds_c_domain_participant_globals.h"
#include "redevadi.h"
#include "test_support.h"
#include "typecode_test_fixture.h"
#include "redevadi/typecode/dds_c_typecode_lists.h"

namespace {

class TypeCodeIndexTest : public testsupport::TypeCodeFixture {
protected:
    DDS_ExceptionCode_t ex_ = 0;
};

TEST_F(TypeCodeIndexTest, FindMemberByMutableIdNeedsAnIndex)
{
    DDS_TypeCode *s = keep(
            DDS_TypeCodeFactory_create_struct_tc_ex(factory_, "M", DDS_MUTABLE_EXTENSIBILITY, nullptr, &ex_));
    // Ids out of order and far apart, up to the highest id a struct member may have.
    const DDS_Long ids[] = {0x0FFFB000, 3, 200000, 0, 77};
    const char *const names[] = {"a", "b", "c", "d", "e"};
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(i, DDS_TypeCode_add_member(s, names[i], ids[i], &DDS_g_tc_long, DDS_TYPECODE_MEMBER_REQUIRED, &ex_)) << ex_;
    }
    // The plain TypeCode has no index.
    EXPECT_EQ(-1, DDS_TypeCode_find_member_by_mutable_id(s, 3));
    EXPECT_EQ(-1, DDS_TypeCode_find_member_by_mutable_id(nullptr, 3));

    DDS_TypeCode *indexed = keep(DDS_TypeCodeFactory_clone_tc_w_optimization_level(factory_, s, 1, &ex_));
    ASSERT_EQ(0, ex_);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(i, DDS_TypeCode_find_member_by_mutable_id(indexed, ids[i])) << ids[i];
        EXPECT_EQ(i, DDS_TypeCode_find_member_by_name(indexed, names[i], &ex_));
    }
    EXPECT_EQ(-1, DDS_TypeCode_find_member_by_mutable_id(indexed, 4));

    // A final struct has no mutable-id entries at all.
    DDS_TypeCode *f = keep(
            DDS_TypeCodeFactory_create_struct_tc_ex(factory_, "F", DDS_FINAL_EXTENSIBILITY, nullptr, &ex_));
    DDS_TypeCode_add_member(f, "x", 5, &DDS_g_tc_long, DDS_TYPECODE_MEMBER_REQUIRED, &ex_);
    DDS_TypeCode *findexed = keep(DDS_TypeCodeFactory_clone_tc_w_optimization_level(factory_, f, 1, &ex_));
    EXPECT_EQ(-1, DDS_TypeCode_find_member_by_mutable_id(findexed, 5));
}

TEST_F(TypeCodeIndexTest, AggregationAnnotationLookups)
{
    DDS_TypeCode *s = keep(DDS_TypeCodeFactory_create_struct_tc(factory_, "S", nullptr, &ex_));
    DDS_TypeCode_add_member(s, "x", DDS_TYPECODE_MEMBER_ID_AUTO, &DDS_g_tc_long, DDS_TYPECODE_MEMBER_REQUIRED, &ex_);
    DDS_TypeCode *u = keep(DDS_TypeCodeFactory_create_union_tc(factory_, "U", &DDS_g_tc_long, -1, nullptr, &ex_));
    DDS_TypeCode_add_member(u, "a", 1, &DDS_g_tc_double, 0, &ex_);
    ASSERT_EQ(0, ex_);

    DDS_ExceptionCode_t ex = -1;
    EXPECT_EQ(DDS_TypeCode_annotations(s, nullptr), DDS_TypeCode_getStructAnnotations(s, &ex));
    EXPECT_EQ(0, ex);
    EXPECT_NE(nullptr, DDS_TypeCode_getAggregationAnnotations(u, &ex));
    EXPECT_EQ(0, ex);
    EXPECT_EQ(DDS_TypeCode_member_annotations(u, 0, nullptr), DDS_TypeCode_getAggregationMemberAnnotations(u, 0, &ex));
    EXPECT_EQ(0, ex);

    struct Case {
        const DDS_TypeCode *tc;
        bool structOnly;
        DDS_ExceptionCode_t expected;
    };
    const Case cases[] = {
            {u, true, DDS_EXCEPTION_BAD_KIND},
            {&DDS_g_tc_long, true, DDS_EXCEPTION_BAD_KIND},
            {&DDS_g_tc_long, false, DDS_EXCEPTION_BAD_KIND},
    };
    for (const Case &c : cases) {
        ex = 0;
        EXPECT_EQ(nullptr, c.structOnly ? DDS_TypeCode_getStructAnnotations(c.tc, &ex)
                                        : DDS_TypeCode_getAggregationAnnotations(c.tc, &ex));
        EXPECT_EQ(c.expected, ex);
    }
    testsupport::LogCapture log;
    EXPECT_EQ(nullptr, DDS_TypeCode_getAggregationMemberAnnotations(nullptr, 0, &ex));
    EXPECT_EQ(DDS_EXCEPTION_BAD_PARAMETER, ex);
    EXPECT_TRUE(log.contains("Bad parameter: self"));
}

TEST_F(TypeCodeIndexTest, CopyableFlag)
{
    DDS_TypeCode *s = keep(DDS_TypeCodeFactory_create_struct_tc(factory_, "S", nullptr, &ex_));
    EXPECT_EQ(1, s->_isCopyable);
    DDS_TypeCode_set_is_copyableI(s, DDS_BOOLEAN_FALSE);
    EXPECT_EQ(0, s->_isCopyable);
    DDS_TypeCode_set_is_copyableI(s, static_cast<DDS_Boolean>(7));
    EXPECT_EQ(1, s->_isCopyable);
}

TEST_F(TypeCodeIndexTest, ListEntryOrders)
{
    DDS_TypeCodeFactoryTypeCodeData a{};
    DDS_TypeCodeFactoryTypeCodeData b{};
    EXPECT_EQ(0, DDS_TypeCodeFactoryTypeCodeData_compare(&a, &b));
    a.creator_id = 7;
    b.creator_id = 8;
    EXPECT_LT(DDS_TypeCodeFactoryTypeCodeData_compare(&a, &b), 0);
    b.creator_id = 7;
    a.hash_length = b.hash_length = 2;
    a.hash[1] = 1;
    EXPECT_GT(DDS_TypeCodeFactoryTypeCodeData_compare(&a, &b), 0);
    b.hash[1] = 1;
    a.optimization_level = -1;
    b.optimization_level = 2;
    EXPECT_LT(DDS_TypeCodeFactoryTypeCodeData_compare(&a, &b), 0);
    a.hash[5] = 9;  // beyond the length: not compared
    a.optimization_level = 2;
    EXPECT_EQ(0, DDS_TypeCodeFactoryTypeCodeData_compare(&a, &b));

    DDS_TypeCodeFactoryTypeCodeProgramsData p{};
    DDS_TypeCodeFactoryTypeCodeProgramsData q{};
    DDS_TypeCodeProgramsGenProperty_get_default(&p.programs.gen_property);
    DDS_TypeCodeProgramsGenProperty_get_default(&q.programs.gen_property);
    p.programs.program_kind_mask = 1;  // not part of the key
    EXPECT_EQ(0, DDS_TypeCodeFactoryTypeCodeProgramsData_compare(&p, &q));
    // Masks far apart keep their numeric order.
    p.compliance_mask = 0x80000001u;
    q.compliance_mask = 1;
    EXPECT_GT(DDS_TypeCodeFactoryTypeCodeProgramsData_compare(&p, &q), 0);
    EXPECT_LT(DDS_TypeCodeFactoryTypeCodeProgramsData_compare(&q, &p), 0);

    // Finalizing an entry calls its destroy callback once and clears it.
    static int destroyed = 0;
    destroyed = 0;
    DDS_TypeCodeFactoryTypeCodeData e{};
    e.type_code = &DDS_g_tc_long;
    e.ref_count = 3;
    e.destroy = [](DDS_TypeCode *) { ++destroyed; };
    DDS_TypeCodeFactoryTypeCodeData_finalize(&e);
    DDS_TypeCodeFactoryTypeCodeData_finalize(&e);
    EXPECT_EQ(1, destroyed);
    EXPECT_EQ(nullptr, e.type_code);
    EXPECT_EQ(0, e.ref_count);
}

// The TypeCode factory holds a reference on the process globals: finalizing it alone tears both
// down; while the participant factory holds the globals it changes nothing.
TEST(TypeCodeFactoryGlobalsTest, FinalizeFollowsTheGlobals)
{
    DDS_DomainParticipantGlobals *globals = DDS_DomainParticipantGlobals_get_instanceI();
    ASSERT_NE(nullptr, DDS_TypeCodeFactory_get_instance());
    ASSERT_TRUE(DDS_DomainParticipantGlobals_is_initializedI(globals));

    ASSERT_NE(nullptr, DDS_DomainParticipantFactory_get_instance());
    const DDS_Long held = globals->refCount;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_TypeCodeFactory_finalize_instance());
    EXPECT_TRUE(DDS_TypeCodeFactoryHelper_is_factory_initialized());
    EXPECT_EQ(held, globals->refCount);

    // The participant factory's release leaves only the TypeCode factory: everything goes.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_finalize_instance());
    EXPECT_FALSE(DDS_TypeCodeFactoryHelper_is_factory_initialized());
    EXPECT_FALSE(DDS_DomainParticipantGlobals_is_initializedI(globals));

    // A fresh singleton takes a new reference; finalizing it alone releases it.
    ASSERT_NE(nullptr, DDS_TypeCodeFactory_get_instance());
    EXPECT_EQ(1, globals->refCount);
    EXPECT_EQ(DDS_RETCODE_OK, DDS_TypeCodeFactory_finalize_instance());
    EXPECT_FALSE(DDS_TypeCodeFactoryHelper_is_factory_initialized());
    EXPECT_FALSE(DDS_DomainParticipantGlobals_is_initializedI(globals));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_TypeCodeFactory_finalize_instance());
    // Later tests find the singleton as the earlier ones left it.
    ASSERT_NE(nullptr, DDS_TypeCodeFactory_get_instance());
}

}  // namespace
