// The engine's exported steps on their own: the kind and bound checks of the typed accessors, the
// union's member resolution and discriminator, binding and forgetting a type, the value memory,
// the commit of a view, the JSON reader's per-member entry, and the typed array getters' size
// query and short-output rules.
#include <cstring>
#include <string>
#include <vector>

#include "redevadi.h"
#include "dynamicdata/dds_c_dynamic_data_impl.h"
#include "dynamicdata2/dds_c_dynamic_data2_engine_impl.h"
#include "json/json_parser.h"
#include "test_support.h"
#include "typecode_test_fixture.h"
#include "dynamic_data2_outer_type.h"
#include "redevadi/dynamicdata2/dds_c_dynamic_data2_sequence_member.h"
#include "zizo/zizo_inline_memory.h"

namespace {

class DynamicData2Steps : public testsupport::TypeCodeFixture {
protected:
    void TearDown() override
    {
        for (DDS_DynamicData2 *d : engines_) {
            DDS_DynamicData2_delete(d);
        }
        TypeCodeFixture::TearDown();
    }

    DDS_DynamicData2 *engine(const DDS_TypeCode *tc)
    {
        DDS_DynamicData2 *d = DDS_DynamicData2_new(tc, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
        EXPECT_NE(nullptr, d);
        if (d != nullptr) {
            engines_.push_back(d);
        }
        return d;
    }

    DDS_TypeCode *outer() { return keep(dyntest::buildOuterType(DDS_FINAL_EXTENSIBILITY)); }

    std::vector<DDS_DynamicData2 *> engines_;
};

DDS_DynamicDataMemberInfo kinds(DDS_TCKind member, DDS_TCKind element = DDS_TK_NULL)
{
    DDS_DynamicDataMemberInfo info;
    std::memset(&info, 0, sizeof info);
    info.member_kind = member;
    info.element_kind = element;
    return info;
}

TEST(DynamicData2Checks, KindChecksFollowTheConversionTable)
{
    struct Case {
        DDS_TCKind stored;
        bool collection;
        DDS_TCKind requested;
        bool signedBinding;
        bool get;
        bool set;
    };
    const Case cases[] = {
            {DDS_TK_LONG, false, DDS_TK_LONG, false, true, true},
            {DDS_TK_SHORT, false, DDS_TK_LONG, false, true, false},       // widened on get only
            {DDS_TK_SHORT, false, DDS_TK_ULONG, false, true, false},
            {DDS_TK_SHORT, false, DDS_TK_USHORT, false, false, false},
            {DDS_TK_ULONG, false, DDS_TK_LONG, false, false, false},
            {DDS_TK_ULONG, false, DDS_TK_LONG, true, true, true},         // the signed binding's partner
            {DDS_TK_LONGLONG, false, DDS_TK_ULONGLONG, false, false, false},
            {DDS_TK_FLOAT, false, DDS_TK_DOUBLE, false, true, false},
            {DDS_TK_DOUBLE, false, DDS_TK_FLOAT, false, false, false},
            {DDS_TK_CHAR, false, DDS_TK_WCHAR, false, true, false},
            {DDS_TK_WCHAR, false, DDS_TK_CHAR, false, false, false},
            {DDS_TK_ENUM, false, DDS_TK_LONG, false, true, true},
            {DDS_TK_ENUM, false, DDS_TK_SHORT, false, false, false},
            {DDS_TK_STRING, false, DDS_TK_STRING, false, true, true},
            {DDS_TK_LONG, true, DDS_TK_LONG, false, true, true},          // elements: exactly their kind
            {DDS_TK_SHORT, true, DDS_TK_LONG, false, false, false},
            {DDS_TK_ENUM, true, DDS_TK_ULONG, false, true, true},
            {DDS_TK_ENUM, true, DDS_TK_LONGLONG, false, false, false},
            {DDS_TK_USHORT, true, DDS_TK_SHORT, true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(DDS_TypeCodeSupport2_stringifyTypeKind(c.stored)) + " as " +
                     DDS_TypeCodeSupport2_stringifyTypeKind(c.requested) + (c.collection ? " (elements)" : ""));
        const DDS_DynamicDataMemberInfo info =
                c.collection ? kinds(DDS_TK_SEQUENCE, c.stored) : kinds(c.stored);
        EXPECT_EQ(c.get, DDS_DynamicData2_checkMemberTypeToGet(&info, c.collection, c.requested, c.signedBinding,
                                                              "test") != 0);
        EXPECT_EQ(c.set, DDS_DynamicData2_checkMemberTypeToSet(&info, c.collection, c.requested, c.signedBinding,
                                                              "test") != 0);
    }
    EXPECT_FALSE(DDS_DynamicData2_checkMemberTypeToGet(nullptr, DDS_BOOLEAN_FALSE, DDS_TK_LONG, DDS_BOOLEAN_FALSE,
                                                       nullptr));
}

TEST_F(DynamicData2Steps, BoundsAndTopLevelKinds)
{
    DDS_TypeCodeFactory *f = DDS_TypeCodeFactory_get_instance();
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    const DDS_TypeCode *longTc = DDS_TypeCodeFactory_get_primitive_tc(f, DDS_TK_LONG);
    DDS_TypeCode *str4 = keep(DDS_TypeCodeFactory_create_string_tc(f, 4, &ex));
    DDS_TypeCode *seq3 = keep(DDS_TypeCodeFactory_create_sequence_tc(f, 3, longTc, &ex));
    DDS_UnsignedLong three = 3;
    DDS_UnsignedLongSeq dims = DDS_SEQUENCE_INITIALIZER;
    DDS_UnsignedLongSeq_from_array(&dims, &three, 1);
    DDS_TypeCode *arr3 = keep(DDS_TypeCodeFactory_create_array_tc(f, &dims, longTc, &ex));
    DDS_UnsignedLongSeq_finalize(&dims);
    struct Case {
        const DDS_TypeCode *type;
        DDS_UnsignedLong length;
        bool fits;
    };
    const Case cases[] = {
            {str4, 4, true}, {str4, 5, false}, {seq3, 3, true}, {seq3, 4, false},
            {arr3, 3, true}, {arr3, 2, false}, {arr3, 4, false}, {longTc, 100, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.fits, DDS_DynamicData2_checkBounds(c.type, c.length, "m", 1, "test") != 0)
                << DDS_TypeCodeSupport2_stringifyTypeKind(DDS_TypeCode_kind(c.type, &ex)) << " of " << c.length;
    }
    // Element information: an array's count, a sequence's length from its record (0 when absent).
    DDS_DynamicData2SequenceMember record;
    std::memset(&record, 0, sizeof record);
    record.length = 2;
    struct ElementCase {
        const DDS_TypeCode *type;
        const void *value;
        DDS_UnsignedLong count;
        DDS_TCKind kind;
    };
    const ElementCase elements[] = {
            {arr3, nullptr, 3, DDS_TK_LONG}, {seq3, nullptr, 0, DDS_TK_LONG},
            {seq3, &record, 2, DDS_TK_LONG}, {str4, nullptr, 0, DDS_TK_NULL},
    };
    for (const ElementCase &c : elements) {
        DDS_DynamicDataMemberInfo info = kinds(DDS_TK_NULL, DDS_TK_ENUM);
        info.element_count = 99;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_getMemberElementInfo(&info, c.type, c.value));
        EXPECT_EQ(c.count, info.element_count);
        EXPECT_EQ(c.kind, info.element_kind);
    }
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DynamicData2_getMemberElementInfo(nullptr, arr3, nullptr));

    for (DDS_TCKind kind : {DDS_TK_STRUCT, DDS_TK_UNION, DDS_TK_SEQUENCE, DDS_TK_ARRAY, DDS_TK_VALUE}) {
        EXPECT_TRUE(DDS_DynamicData2_isTopLevelType(kind)) << kind;
    }
    for (DDS_TCKind kind : {DDS_TK_NULL, DDS_TK_LONG, DDS_TK_ENUM, DDS_TK_STRING, DDS_TK_ALIAS}) {
        EXPECT_FALSE(DDS_DynamicData2_isTopLevelType(kind)) << kind;
    }
}

TEST_F(DynamicData2Steps, UnionMembersByNameAndDiscriminator)
{
    DDS_TypeCode *o = outer();
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    const DDS_TypeCode *u = DDS_TypeCode_member_type(o, 8, &ex);
    struct Case {
        const char *name;
        DDS_Long value;
        DDS_ReturnCode_t rc;
        DDS_Long index;
    };
    const Case cases[] = {
            {"str", 0, DDS_RETCODE_OK, 1},       // a name alone
            {nullptr, 4, DDS_RETCODE_OK, 1},     // the second label of the same member
            {"in", 3, DDS_RETCODE_OK, 2},        // both naming one member
            {"l", 3, DDS_RETCODE_ERROR, -1},     // naming different members
            {"nothing", 0, DDS_RETCODE_NO_DATA, -1},
            {nullptr, 9, DDS_RETCODE_NO_DATA, -1},  // no member has that label, and no default
    };
    for (const Case &c : cases) {
        DDS_Long index = 42;
        EXPECT_EQ(c.rc, DDS_DynamicData2UnionPlugin_findMemberIndex(u, &index, c.name, c.value))
                << (c.name != nullptr ? c.name : "(no name)") << " " << c.value;
        EXPECT_EQ(c.index, index) << (c.name != nullptr ? c.name : "(no name)") << " " << c.value;
    }

    DDS_DynamicData2 *d = engine(u);
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(DDS_TK_LONG, DDS_DynamicData2_get_discriminator_type_kind(d));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_string(d, "str", 4, "four"));
    DDS_Long value = 0;
    void *location = nullptr;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2UnionPlugin_getCurrentDiscValue(d, &value, &location));
    EXPECT_EQ(4, value);
    ASSERT_NE(nullptr, location);
    // The location is the stored discriminator: what is written there is what the union holds.
    const DDS_Long two = 2;
    std::memcpy(location, &two, sizeof two);
    DDS_Long read = 0;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_discriminator(d, &read));
    EXPECT_EQ(2, read);

    DDS_DynamicData2 *s = engine(o);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, DDS_DynamicData2UnionPlugin_getCurrentDiscValue(s, &value, nullptr));
    EXPECT_EQ(DDS_TK_NULL, DDS_DynamicData2_get_discriminator_type_kind(s));
}

TEST_F(DynamicData2Steps, BindingForgettingAndReleasingAType)
{
    DDS_TypeCode *o = outer();
    DDS_DynamicData2 *d = engine(nullptr);
    ASSERT_NE(nullptr, d);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_bind_typeI(d, o, DDS_BOOLEAN_TRUE));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_long(d, "id", 0, 5));
    DDS_Long id = 0;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_long(d, &id, "id", 0));
    EXPECT_EQ(5, id);

    // A fresh top-level value in the same memory: every member back at its initial value.
    ASSERT_TRUE(DDS_DynamicData2_allocateMembers(d, DDS_BOOLEAN_TRUE));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_long(d, &id, "id", 0));
    EXPECT_EQ(0, id);
    DDS_Long color = -1;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_long(d, &color, "color", 0));
    EXPECT_EQ(0, color);

    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_unbind_typeI(d));
    EXPECT_EQ(nullptr, DDS_DynamicData2_get_type(d));
    EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, DDS_DynamicData2_get_long(d, &id, "id", 0));
    EXPECT_FALSE(DDS_DynamicData2_initializeValues(d));

    // A kind that no engine binds leaves the object without type.
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    const DDS_TypeCode *color_tc = DDS_TypeCode_member_type(o, 3, &ex);
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_DynamicData2_bind_typeI(d, color_tc, DDS_BOOLEAN_TRUE));
    EXPECT_EQ(nullptr, DDS_DynamicData2_get_type(d));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_bind_typeI(d, nullptr, DDS_BOOLEAN_TRUE));

    // Finalizing with the memory kept: a manager in the caller's storage stays there, reset, and
    // holds the values of the next binding; a plain finalization ends it.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_bind_typeI(d, o, DDS_BOOLEAN_TRUE));
    std::vector<char> storage(64 * 1024);
    ASSERT_EQ(DDS_RETCODE_OK,
              DDS_DynamicData2_set_buffer(d, storage.data(), static_cast<DDS_UnsignedLong>(storage.size())));
    DDS_DynamicData2_finalize_ex(d, DDS_BOOLEAN_TRUE);
    EXPECT_EQ(nullptr, DDS_DynamicData2_get_type(d));
    EXPECT_TRUE(ZIZOInlineMemory_isAliveManager(storage.data()));
    EXPECT_EQ(0u, DDS_DynamicData2_get_buffer_size(d));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_bind_typeI(d, o, DDS_BOOLEAN_TRUE));
    EXPECT_GT(DDS_DynamicData2_get_buffer_size(d), 0u);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_long(d, "id", 0, 9));
    DDS_DynamicData2_finalize(d);
    EXPECT_FALSE(ZIZOInlineMemory_isAliveManager(storage.data()));

    // initialize_ex makes a record an object of the type, refusing a bad property.
    DDS_DynamicDataProperty_t bad = DDS_DYNAMIC_DATA_PROPERTY_DEFAULT;
    bad.buffer_max_size = 0;
    EXPECT_FALSE(DDS_DynamicData2_initialize_ex(d, o, &bad));
    EXPECT_TRUE(DDS_DynamicData2_initialize_ex(d, o, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT));
    EXPECT_EQ(o, DDS_DynamicData2_get_type(d));
    DDS_DynamicData2_finalize(d);
    EXPECT_TRUE(DDS_DynamicData2_initialize(d, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT));
    EXPECT_EQ(nullptr, DDS_DynamicData2_get_type(d));
    EXPECT_FALSE(DDS_DynamicData2_initialize(d, nullptr));
}

TEST_F(DynamicData2Steps, FinalizeRefusesWhileAMemberIsBound)
{
    DDS_DynamicData2 *d = engine(outer());
    DDS_DynamicData2 *view = engine(nullptr);
    ASSERT_NE(nullptr, d);
    ASSERT_NE(nullptr, view);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_bind_complex_member(d, view, "inner", 0));
    DDS_DynamicData2_finalize(d);
    EXPECT_NE(nullptr, DDS_DynamicData2_get_type(d));  // refused: both stay usable
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_long(view, "a", 0, 3));
    // Finalizing the view unbinds it; the value written through it stays in its parent.
    DDS_DynamicData2_finalize(view);
    EXPECT_FALSE(DDS_DynamicData2_is_bound(d));
    DDS_Long a = 0;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_long(d, &a, "inner.a", 0));
    EXPECT_EQ(3, a);
}

TEST_F(DynamicData2Steps, MakePermanentCommitsAViewOfAnUnsetOptionalMember)
{
    DDS_DynamicData2 *d = engine(outer());
    ASSERT_NE(nullptr, d);
    for (bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "committed" : "not committed");
        DDS_DynamicData2 *view = DDS_DynamicData2_new(nullptr, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
        ASSERT_NE(nullptr, view);
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_bind_complex_member(d, view, "maybe", 0));
        EXPECT_FALSE(DDS_DynamicData2_member_exists(d, "maybe", 0));
        if (commit) {
            DDS_DynamicData2_makePermanent(view);
        }
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_unbind_complex_member(d, view));
        DDS_DynamicData2_delete(view);
        EXPECT_EQ(commit, DDS_DynamicData2_member_exists(d, "maybe", 0) != 0);
    }
    DDS_DynamicData2_makePermanent(nullptr);  // nothing to commit
}

TEST_F(DynamicData2Steps, ManagerPropertyHoldsOneSample)
{
    DDS_DynamicData2 *d = engine(outer());
    ASSERT_NE(nullptr, d);
    const DDS_TypeCode *bound = DDS_DynamicData2_get_bound_typeI(d);
    DDS_DynamicData2ManagerProperty manager = {16, 0x7fffffff, 25};
    ZIZOInlineMemoryProperty memory;
    DDS_DynamicData2_managerPropertyToInlineMemoryProperty(&memory, &manager, bound);
    EXPECT_EQ(ZIZOInlineMemory_minManagerSizeToHoldBuffer(bound->_sampleAccessInfo->typeSize), memory.initialSize);
    EXPECT_EQ(0x7fffffffu, memory.maximumSize);
    EXPECT_EQ(25, memory.growthPercent);
    DDS_DynamicData2_managerPropertyToInlineMemoryProperty(&memory, &manager, nullptr);
    EXPECT_EQ(16u, memory.initialSize);
}

TEST_F(DynamicData2Steps, JsonNodeSetsTheMemberItDesignates)
{
    DDS_DynamicData2 *d = engine(outer());
    ASSERT_NE(nullptr, d);
    auto parse = [](const char *text) { return VOXJSONParser_parse_ex(text, std::strlen(text)); };
    VOXJSONObject *inner = parse("{\"a\": 7, \"s\": \"seven\"}");
    VOXJSONObject *numbers = parse("[1, 2, 3]");
    ASSERT_NE(nullptr, inner);
    ASSERT_NE(nullptr, numbers);

    EXPECT_EQ(DDS_RETCODE_OK,
              DDS_DynamicDataParser_parse_json_node(d, inner, "inner", 0, DDS_TK_STRUCT, nullptr));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicDataParser_parse_json_node(d, numbers, nullptr, 8, DDS_TK_SEQUENCE, nullptr));
    // The kind the caller expects must be the member's.
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER,
              DDS_DynamicDataParser_parse_json_node(d, numbers, "numbers", 0, DDS_TK_ARRAY, nullptr));
    EXPECT_NE(DDS_RETCODE_OK, DDS_DynamicDataParser_parse_json_node(d, inner, "nothing", 0, DDS_TK_STRUCT, nullptr));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER,
              DDS_DynamicDataParser_parse_json_node(nullptr, inner, nullptr, 0, DDS_TK_STRUCT, nullptr));

    DDS_Long a = 0;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_long(d, &a, "inner.a", 0));
    EXPECT_EQ(7, a);
    DDS_Long values[4] = {};
    DDS_UnsignedLong length = 4;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_long_array(d, values, &length, "numbers", 0));
    ASSERT_EQ(3u, length);
    EXPECT_EQ(3, values[2]);

    VOXJSONObject_delete(inner);
    VOXJSONObject_delete(numbers);
}

}  // namespace

namespace {

// A write through a path that reaches an element past a sequence's length grows the sequence only
// when the write is taken: a refused one leaves the length (and the elements) as they were.
TEST_F(DynamicData2Steps, PathWritesGrowSequencesOnlyWhenTaken)
{
    DDS_DynamicData2 *d = engine(outer());
    ASSERT_NE(nullptr, d);
    DDS_DynamicDataMemberInfo info;
    auto length = [&] {
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_member_info(d, &info, "list", 0));
        return info.element_count;
    };
    EXPECT_EQ(DDS_RETCODE_ILLEGAL_OPERATION, DDS_DynamicData2_set_short(d, "list[3].a", 0, 1));  // kind
    EXPECT_EQ(DDS_RETCODE_ILLEGAL_OPERATION, DDS_DynamicData2_set_string(d, "list[3].s", 0, "too long!"));
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_DynamicData2_set_long(d, "list[3].nothere", 0, 1));
    EXPECT_EQ(0u, length());
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_long(d, "list[2].a", 0, 7));
    EXPECT_EQ(3u, length());
    DDS_Long a = 0;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_long(d, &a, "list[2].a", 0));
    EXPECT_EQ(7, a);
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_long(d, &a, "list[1].a", 0));
    EXPECT_EQ(0, a);
    // A refused write past the grown length keeps the elements already there.
    EXPECT_EQ(DDS_RETCODE_ILLEGAL_OPERATION, DDS_DynamicData2_set_string(d, "list[4].s", 0, "too long!"));
    EXPECT_EQ(3u, length());
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_long(d, &a, "list[2].a", 0));
    EXPECT_EQ(7, a);
    // Another write through a path that is refused: a string is no sequence.
    EXPECT_EQ(DDS_RETCODE_ILLEGAL_OPERATION, DDS_DynamicData2_set_sequence_length(d, "list[4].s", 0, 0));
    EXPECT_EQ(3u, length());
}

// The path resolver on its own: the container of the last step, the last name or index.
TEST_F(DynamicData2Steps, ResolveComplexPathGivesTheLastStep)
{
    DDS_DynamicData2 *d = engine(outer());
    ASSERT_NE(nullptr, d);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_long(d, "pair[1].a", 0, 5));
    const char *rest = nullptr;
    DDS_DynamicDataMemberId id = -1;
    DDS_DynamicData2PathStep step;
    std::memset(&step, 0, sizeof step);
    const char *path = "pair[1].a";
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_resolveComplexPath(d, &step, &rest, &id, path));
    EXPECT_EQ(path + 8, rest);
    EXPECT_EQ(0, id);
    EXPECT_EQ(DDS_TK_STRUCT, DDS_TypeCode_kind(step.container_type, nullptr));
    EXPECT_NE(nullptr, step.container_value);
    std::memset(&step, 0, sizeof step);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_resolveComplexPath(d, &step, &rest, &id, "pair[1]"));
    EXPECT_EQ(nullptr, rest);
    EXPECT_EQ(2, id);  // index + 1
    // Reading through an element the sample does not hold: no data, unless only the type is followed.
    std::memset(&step, 0, sizeof step);
    EXPECT_EQ(DDS_RETCODE_NO_DATA, DDS_DynamicData2_resolveComplexPath(d, &step, &rest, &id, "list[2].a"));
    std::memset(&step, 0, sizeof step);
    step.type_only = DDS_BOOLEAN_TRUE;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_resolveComplexPath(d, &step, &rest, &id, "list[2].a"));
    EXPECT_TRUE(step.absent);
    std::memset(&step, 0, sizeof step);
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DynamicData2_resolveComplexPath(d, &step, &rest, &id, "pair[x].a"));
    DDS_DynamicData2_finishComplexPathResolution(d);  // nothing pending: nothing happens
    DDS_DynamicData2_finishComplexPathResolution(nullptr);
}

}  // namespace

namespace {

// Binding into a slot: an empty slot receives a new view; without bind_absent a member the sample
// does not hold is not made (NO_DATA, the slot stays empty and the member absent).
TEST_F(DynamicData2Steps, BindIntoASlotMakesTheViewAndHonoursBindAbsent)
{
    DDS_DynamicData2 *d = engine(outer());
    ASSERT_NE(nullptr, d);
    DDS_DynamicData2 *view = nullptr;
    EXPECT_EQ(DDS_RETCODE_NO_DATA, DDS_DynamicData2_bind_complex_memberI(d, &view, "maybe", 0, DDS_BOOLEAN_FALSE));
    EXPECT_EQ(nullptr, view);
    EXPECT_EQ(DDS_RETCODE_NO_DATA, DDS_DynamicData2_bind_complex_memberI(d, &view, "list[1]", 0, DDS_BOOLEAN_FALSE));
    EXPECT_EQ(DDS_RETCODE_NO_DATA, DDS_DynamicData2_bind_complex_memberI(d, &view, "u.in", 0, DDS_BOOLEAN_FALSE));
    EXPECT_EQ(DDS_BOOLEAN_FALSE, DDS_DynamicData2_member_exists(d, "maybe", 0));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_bind_complex_memberI(d, &view, "maybe", 0, DDS_BOOLEAN_TRUE));
    ASSERT_NE(nullptr, view);
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_long(view, "a", 0, 4));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_unbind_complex_member(d, view));
    DDS_DynamicData2_delete(view);
    DDS_Long a = 0;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_long(d, &a, "maybe.a", 0));
    EXPECT_EQ(4, a);
    // A member that cannot be bound leaves an empty slot empty.
    view = nullptr;
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DynamicData2_bind_complex_memberI(d, &view, "id", 0, DDS_BOOLEAN_TRUE));
    EXPECT_EQ(nullptr, view);
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DynamicData2_bind_complex_memberI(d, nullptr, "inner", 0, DDS_BOOLEAN_TRUE));
}

}  // namespace

namespace {

// Type binding steps on their own: which kinds an engine takes, the laid-out private copy with its
// programs and type plug-ins, creation and the path cache when nothing is pending.
TEST_F(DynamicData2Steps, TypeAssertionPluginsAndCreation)
{
    DDS_TypeCodeFactory *f = DDS_TypeCodeFactory_get_instance();
    DDS_DynamicData2 *d = engine(nullptr);
    ASSERT_NE(nullptr, d);
    DDS_TypeCode *out = outer();
    EXPECT_TRUE(DDS_DynamicData2_initialize_plugin(d, out));
    EXPECT_FALSE(DDS_DynamicData2_initialize_plugin(d, DDS_TypeCodeFactory_get_primitive_tc(f, DDS_TK_LONG)));
    EXPECT_FALSE(DDS_DynamicData2_initialize_plugin(nullptr, out));

    VOXXCdrInterpreterPrograms programs;
    DDS_TypeCode *copy = DDS_DynamicData2_assert_typecode(&programs, out, DDS_BOOLEAN_TRUE, 2);
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(copy, out);
    EXPECT_NE(nullptr, copy->_sampleAccessInfo);
    // Every structure, union, sequence and array node has its initialize plug-in; others none.
    ASSERT_NE(nullptr, copy->_typePlugin);
    EXPECT_NE(nullptr, copy->_typePlugin->initializeSampleWithTypeCode);
    for (uint32_t i = 0; i < copy->_memberCount; ++i) {
        const DDS_TypeCode *member = copy->_members[i]._typeCode;
        while (member != nullptr && DDS_TypeCode_kind(member, nullptr) == DDS_TK_ALIAS) {
            member = member->_typeCode;
        }
        ASSERT_NE(nullptr, member);
        const DDS_TCKind kind = DDS_TypeCode_kind(member, nullptr);
        const bool container = kind == DDS_TK_STRUCT || kind == DDS_TK_UNION || kind == DDS_TK_SEQUENCE ||
                               kind == DDS_TK_ARRAY;
        EXPECT_EQ(container, member->_typePlugin != nullptr) << copy->_members[i]._name;
    }
    EXPECT_EQ(0, DDS_TypeCodeSupport2_initializeTypePlugin(copy, &programs));  // again: kept as they are
    EXPECT_NE(0, DDS_TypeCodeSupport2_initializeTypePlugin(nullptr, &programs));
    VOXXCdrInterpreterPrograms_finalize(&programs);
    DDS_TypeCode_delete_sample_access_information(copy, nullptr);
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    DDS_TypeCodeFactory_delete_tc(f, copy, &ex);
    EXPECT_EQ(nullptr, DDS_DynamicData2_assert_typecode(nullptr, out, DDS_BOOLEAN_TRUE, 2));

    EXPECT_EQ(nullptr, DDS_DynamicData2_newI(out, nullptr));
    DDS_DynamicData2 *made = DDS_DynamicData2_newI(out, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    ASSERT_NE(nullptr, made);
    engines_.push_back(made);
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_clearCache(made, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE, "test"));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DynamicData2_clearCache(nullptr, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE, "t"));
}

}  // namespace

namespace {

std::string printed(const DDS_DynamicData *handle, DDS_PrintFormatKind kind)
{
    std::vector<char> text(16384);
    DDS_UnsignedLong size = static_cast<DDS_UnsignedLong>(text.size());
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicDataFormatter_to_string_w_format_kind(handle, text.data(), &size, 0, kind));
    return std::string(text.data());
}

// The print visitor walks values in place; a sample held as bytes is read into values and printed
// by the same visitor: both give the same text in every format, for every extensibility (a mutable
// type lists no unset optional member, the others render it as unset).
TEST_F(DynamicData2Steps, PrintVisitorGivesTheSameTextForValuesAndBytes)
{
    for (DDS_ExtensibilityKind extensibility :
         {DDS_FINAL_EXTENSIBILITY, DDS_EXTENSIBLE_EXTENSIBILITY, DDS_MUTABLE_EXTENSIBILITY}) {
        DDS_TypeCode *type = keep(dyntest::buildOuterType(extensibility));
        DDS_DynamicData *values = DDS_DynamicData_new(type, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
        ASSERT_NE(nullptr, values);
        DDS_DynamicData2 *d = DDS_DynamicData_get_engine(values);
        ASSERT_NE(nullptr, d);
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_long(d, "id", 0, 3));
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_string(d, "list[1].s", 0, "x\"y"));
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_double(d, "d", 0, 0.1));
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_string(d, "u.str", 0, "s"));
        std::vector<char> bytes(4096);
        DDS_UnsignedLong length = static_cast<DDS_UnsignedLong>(bytes.size());
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_to_cdr_buffer_ex(values, bytes.data(), &length, 2));
        DDS_DynamicData *held = DDS_DynamicData_new(type, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_from_cdr_buffer(held, bytes.data(), length));
        for (DDS_PrintFormatKind kind : {DDS_PRINT_FORMAT_KIND_DEFAULT, DDS_PRINT_FORMAT_KIND_XML,
                                         DDS_PRINT_FORMAT_KIND_JSON}) {
            const std::string text = printed(values, kind);
            EXPECT_EQ(text, printed(held, kind)) << "format " << kind << ", extensibility " << extensibility;
            EXPECT_NE(std::string::npos, text.find("0.10000000000000001"));
            if (kind == DDS_PRINT_FORMAT_KIND_DEFAULT) {
                EXPECT_EQ(extensibility != DDS_MUTABLE_EXTENSIBILITY, text.find("opt: NULL") != std::string::npos)
                        << text;
            }
        }
        DDS_DynamicData_delete(held);
        DDS_DynamicData_delete(values);
    }
}

}  // namespace

namespace {

// The common get and set steps on their own: a member request in, the value moved; a request
// without a value is refused, not followed.
TEST_F(DynamicData2Steps, CommonGetAndSetStepsTakeAMemberRequest)
{
    DDS_DynamicData2 *d = engine(outer());
    ASSERT_NE(nullptr, d);
    DDS_DynamicData2MemberRequest request;
    std::memset(&request, 0, sizeof request);
    DDS_Long value = 6;
    request.member_name = "opt";
    request.value = &value;
    request.requested_kind = DDS_TK_LONG;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_setPrimitiveCommon(nullptr, d, &request, "test"));
    DDS_LongLong wide = 0;
    std::memset(&request, 0, sizeof request);
    request.member_name = "opt";
    request.value = &wide;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_getPrimitiveCommon(nullptr, d, &request, DDS_TK_LONGLONG,
                                                                  DDS_BOOLEAN_FALSE, "test"));
    EXPECT_EQ(6, wide);
    request.value = nullptr;
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DynamicData2_getPrimitiveCommon(nullptr, d, &request, DDS_TK_LONG,
                                                                             DDS_BOOLEAN_FALSE, "test"));
    request.requested_kind = DDS_TK_LONG;
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DynamicData2_setPrimitiveCommon(nullptr, d, &request, "test"));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DynamicData2_setPrimitiveCommon(nullptr, nullptr, &request, "test"));
    // A collection asked for its length only.
    std::memset(&request, 0, sizeof request);
    DDS_UnsignedLong count = 0;
    request.member_name = "numbers";
    request.collection = DDS_BOOLEAN_TRUE;
    request.quiet_when_short = DDS_BOOLEAN_TRUE;
    request.size = &count;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_getPrimitiveCommon(nullptr, d, &request, DDS_TK_LONG,
                                                                  DDS_BOOLEAN_FALSE, "test"));
    EXPECT_EQ(0u, count);
}

/* One typed array accessor pair of a collection test: the get and set of one element kind. */
struct ArrayAccessors {
    const char *name;  // the element's name in the accessors' names
    DDS_TCKind kind;
    DDS_ReturnCode_t (*get)(const DDS_DynamicData2 *, void *, DDS_UnsignedLong *, const char *);
    DDS_ReturnCode_t (*set)(DDS_DynamicData2 *, const char *, DDS_UnsignedLong, const void *);
};

#define ARRAY_ACCESSORS_AS(LABEL, GET, SET, TYPE, KIND)                                                           \
    ArrayAccessors                                                                                                   \
    {                                                                                                                \
        LABEL, KIND,                                                                                                 \
                [](const DDS_DynamicData2 *d, void *values, DDS_UnsignedLong *length, const char *member) {          \
                    return GET(d, static_cast<TYPE *>(values), length, member, 0);                                   \
                },                                                                                                   \
                [](DDS_DynamicData2 *d, const char *member, DDS_UnsignedLong length, const void *values) {           \
                    return SET(d, member, 0, length, static_cast<const TYPE *>(values));                             \
                }                                                                                                    \
    }
#define ARRAY_ACCESSORS(NAME, TYPE, KIND)                                                                            \
    ARRAY_ACCESSORS_AS(#NAME, DDS_DynamicData2_get_##NAME##_array, DDS_DynamicData2_set_##NAME##_array, TYPE, KIND)
#define ARRAY_ACCESSORS_JAVA(NAME, TYPE, KIND)                                                                       \
    ARRAY_ACCESSORS_AS(#NAME "_java", DDS_DynamicData2_get_##NAME##_array_java,                                      \
                       DDS_DynamicData2_set_##NAME##_array_java, TYPE, KIND)

const ArrayAccessors kArrayAccessors[] = {
        ARRAY_ACCESSORS(long, DDS_Long, DDS_TK_LONG),
        ARRAY_ACCESSORS(short, DDS_Short, DDS_TK_SHORT),
        ARRAY_ACCESSORS(ulong, DDS_UnsignedLong, DDS_TK_ULONG),
        ARRAY_ACCESSORS(ushort, DDS_UnsignedShort, DDS_TK_USHORT),
        ARRAY_ACCESSORS(float, DDS_Float, DDS_TK_FLOAT),
        ARRAY_ACCESSORS(double, DDS_Double, DDS_TK_DOUBLE),
        ARRAY_ACCESSORS(boolean, DDS_Boolean, DDS_TK_BOOLEAN),
        ARRAY_ACCESSORS(char, DDS_Char, DDS_TK_CHAR),
        ARRAY_ACCESSORS(octet, DDS_Octet, DDS_TK_OCTET),
        ARRAY_ACCESSORS(longlong, DDS_LongLong, DDS_TK_LONGLONG),
        ARRAY_ACCESSORS(ulonglong, DDS_UnsignedLongLong, DDS_TK_ULONGLONG),
        ARRAY_ACCESSORS(longdouble, DDS_LongDouble, DDS_TK_LONGDOUBLE),
        ARRAY_ACCESSORS(wchar, DDS_Wchar, DDS_TK_WCHAR),
        ARRAY_ACCESSORS(int8, DDS_Int8, DDS_TK_OCTET),
        ARRAY_ACCESSORS(uint8, DDS_UInt8, DDS_TK_OCTET),
        ARRAY_ACCESSORS_JAVA(long, DDS_Long, DDS_TK_LONG),
        ARRAY_ACCESSORS_JAVA(short, DDS_Short, DDS_TK_SHORT),
        ARRAY_ACCESSORS_JAVA(longlong, DDS_LongLong, DDS_TK_LONGLONG),
        ARRAY_ACCESSORS_AS("wchar_java", DDS_DynamicData2_get_wchar_array_java, DDS_DynamicData2_set_wchar_array,
                           DDS_Wchar, DDS_TK_WCHAR),
};
#undef ARRAY_ACCESSORS_JAVA
#undef ARRAY_ACCESSORS
#undef ARRAY_ACCESSORS_AS

class DynamicData2Arrays : public DynamicData2Steps {
protected:
    DDS_TypeCode *collectionsType();
};

/* A structure of an array of ten longs ("arr") and, for each accessor pair, an unbounded sequence
 * of its element kind named after it. */
DDS_TypeCode *DynamicData2Arrays::collectionsType()
{
    DDS_TypeCodeFactory *f = DDS_TypeCodeFactory_get_instance();
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    DDS_TypeCode *tc = DDS_TypeCodeFactory_create_struct_tc_ex(f, "Collections", DDS_FINAL_EXTENSIBILITY, nullptr, &ex);
    DDS_UnsignedLong ten = 10;
    DDS_UnsignedLongSeq dims = DDS_SEQUENCE_INITIALIZER;
    DDS_UnsignedLongSeq_from_array(&dims, &ten, 1);
    DDS_TypeCode *arr = keep(
            DDS_TypeCodeFactory_create_array_tc(f, &dims, DDS_TypeCodeFactory_get_primitive_tc(f, DDS_TK_LONG), &ex));
    DDS_UnsignedLongSeq_finalize(&dims);
    DDS_TypeCode_add_member(tc, "arr", DDS_TYPECODE_MEMBER_ID_AUTO, arr, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    for (const ArrayAccessors &a : kArrayAccessors) {
        DDS_TypeCode *seq = keep(DDS_TypeCodeFactory_create_sequence_tc(
                f, 0x7FFFFFFF, DDS_TypeCodeFactory_get_primitive_tc(f, a.kind), &ex));
        DDS_TypeCode_add_member(tc, a.name, DDS_TYPECODE_MEMBER_ID_AUTO, seq, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    }
    EXPECT_EQ(DDS_EXCEPTION_NONE, ex);
    return keep(tc);
}

// Every typed array getter takes a NULL array as a size query, whatever the length passed in: the
// member's element count, OK when it is 0 and PRECONDITION_NOT_MET otherwise, and no message. A
// real array too small gives the same code and count, with the small-output-buffer message, except
// in the signed-binding forms on a sequence member.
TEST_F(DynamicData2Arrays, ArrayGettersTakeANullArrayAsASizeQuery)
{
    DDS_DynamicData2 *d = engine(collectionsType());
    ASSERT_NE(nullptr, d);
    alignas(16) unsigned char values[4 * 16] = {};
    for (const ArrayAccessors &a : kArrayAccessors) {
        SCOPED_TRACE(a.name);
        const bool signedBinding = std::strstr(a.name, "_java") != nullptr;
        testsupport::LogCapture log;
        DDS_UnsignedLong length = 7;
        EXPECT_EQ(DDS_RETCODE_OK, a.get(d, nullptr, &length, a.name));
        EXPECT_EQ(0u, length);
        ASSERT_EQ(DDS_RETCODE_OK, a.set(d, a.name, 3, values));
        for (DDS_UnsignedLong given : {0u, 1u, 7u}) {
            length = given;
            EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, a.get(d, nullptr, &length, a.name)) << given;
            EXPECT_EQ(3u, length) << given;
        }
        EXPECT_EQ(0u, log.count()) << log.joined();
        length = 2;
        EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, a.get(d, values, &length, a.name));
        EXPECT_EQ(3u, length);
        EXPECT_EQ(signedBinding ? 0u : 1u, log.count("Output buffer too small")) << log.joined();
        length = 4;
        EXPECT_EQ(DDS_RETCODE_OK, a.get(d, values, &length, a.name));
        EXPECT_EQ(3u, length);
    }
}

// The refusals and the array member: a NULL length is named before a negative id ("memberId"; the
// signed-binding long sequence getter says "member_id"); a size query of an array member gives its
// element count; a buffer too small for it is logged with the name and id given ("NULL" for a
// member asked by id alone), the length given and the count required, in the signed-binding forms
// too.
TEST_F(DynamicData2Arrays, ArrayGetterRefusalsAndArrayMembers)
{
    DDS_DynamicData2 *d = engine(collectionsType());
    ASSERT_NE(nullptr, d);
    DDS_Long values[10] = {};
    DDS_UnsignedLong length = 10;
    {
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DynamicData2_get_long_array(nullptr, values, &length, "arr", 0));
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DynamicData2_get_long_array(d, values, nullptr, "arr", -1));
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DynamicData2_get_long_array(d, values, &length, "arr", -1));
        const std::vector<testsupport::LogLine> lines = log.lines();
        ASSERT_EQ(3u, lines.size()) << log.joined();
        EXPECT_NE(std::string::npos, lines[0].text.find("Bad parameter: self")) << log.joined();
        EXPECT_NE(std::string::npos, lines[1].text.find("Bad parameter: length")) << log.joined();
        EXPECT_NE(std::string::npos, lines[2].text.find("Bad parameter: memberId")) << log.joined();
        // The sequence getters name a negative id alike, but for the signed-binding long form.
        DDS_LongSeq seq = DDS_SEQUENCE_INITIALIZER;
        log.clear();
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DynamicData2_get_long_seq(d, &seq, "long", -1));
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DynamicData2_get_long_seq_java(d, &seq, "long", -1));
        EXPECT_EQ(1u, log.count("Bad parameter: memberId")) << log.joined();
        EXPECT_EQ(1u, log.count("Bad parameter: member_id")) << log.joined();
        DDS_LongSeq_finalize(&seq);
    }
    testsupport::LogCapture log;
    length = 0;
    EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, DDS_DynamicData2_get_long_array(d, nullptr, &length, "arr", 0));
    EXPECT_EQ(10u, length);
    EXPECT_EQ(0u, log.count()) << log.joined();
    length = 5;
    EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, DDS_DynamicData2_get_long_array(d, values, &length, "arr", 0));
    EXPECT_EQ(10u, length);
    EXPECT_EQ(1u, log.count("(name = \"arr\", id = 0). Provided size (5), requires size (10)")) << log.joined();
    length = 4;
    EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, DDS_DynamicData2_get_long_array_java(d, values, &length, nullptr, 1));
    EXPECT_EQ(10u, length);
    EXPECT_EQ(1u, log.count("(name = \"NULL\", id = 1). Provided size (4), requires size (10)")) << log.joined();
    length = 10;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_long_array(d, values, &length, "arr", 0));
    EXPECT_EQ(10u, length);
}

}  // namespace
