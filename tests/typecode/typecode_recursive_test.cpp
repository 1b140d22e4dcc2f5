// Recursive TypeCodes built by hand: every walk over the graph (copies, release, equality,
// printing, sizes, analysis) ends, visits each type once per path and leaks nothing.
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "cdr/cdr_typecode.h"
#include "typecode/dds_c_program_hooks.h"
#include "redevadi.h"
#include "test_support.h"

namespace {

constexpr DDS_UnsignedLong kUnbounded = 0x7FFFFFFF;

DDS_TypeCodeFactory *factory()
{
    return DDS_TypeCodeFactory_get_instance();
}

// A sequence record whose element is `element` by reference (not copied, not owned).
DDS_TypeCode *sequenceOf(DDS_TypeCode *element)
{
    DDS_TypeCode *seq = DDS_TypeCodeFactory_create_typecodeI(DDS_TK_SEQUENCE, DDS_BOOLEAN_FALSE);
    seq->_length = kUnbounded;
    seq->_typeCode = element;
    return seq;
}

// Adds a member that takes over `type` (no copy): the enclosing record owns it from now on.
void own(DDS_TypeCode *tc, const char *name, DDS_TypeCode *type, bool pointer = false)
{
    DDS_ExceptionCode_t ex = -1;
    ASSERT_GE(DDS_TypeCode_add_member_exI(tc, DDS_String_dup(name), DDS_TYPECODE_MEMBER_ID_AUTO, type,
                                          DDS_TYPECODE_MEMBER_REQUIRED, DDS_PUBLIC_MEMBER, pointer ? 1 : 0, -1,
                                          DDS_BOOLEAN_FALSE, &ex),
              0);
    ASSERT_EQ(0, ex);
}

DDS_TypeCode *structTc(const char *name)
{
    DDS_ExceptionCode_t ex = -1;
    DDS_TypeCode *tc = DDS_TypeCodeFactory_create_struct_tc(factory(), name, nullptr, &ex);
    EXPECT_EQ(0, ex);
    DDS_TypeCode_add_member(tc, "id", DDS_TYPECODE_MEMBER_ID_AUTO, &DDS_g_tc_long, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    return tc;
}

// struct Node { long id; sequence<Node> children; };
DDS_TypeCode *selfThroughSequence()
{
    DDS_TypeCode *node = structTc("Node");
    own(node, "children", sequenceOf(node));
    return node;
}

// struct List { long id; List *next; };
DDS_TypeCode *selfThroughPointer()
{
    DDS_TypeCode *list = structTc("List");
    own(list, "next", list, true);
    return list;
}

// struct Bin { long id; Bin *left; sequence<Bin, 2> right; };
DDS_TypeCode *binaryTree()
{
    DDS_TypeCode *bin = structTc("Bin");
    own(bin, "left", bin, true);
    DDS_TypeCode *right = sequenceOf(bin);
    right->_length = 2;
    own(bin, "right", right);
    return bin;
}

// struct A { long id; B b; }; struct B { long id; sequence<A> as; };
DDS_TypeCode *mutual()
{
    DDS_TypeCode *a = structTc("A");
    DDS_TypeCode *b = structTc("B");
    own(b, "as", sequenceOf(a));
    own(a, "b", b);
    return a;
}

// typedef sequence<Tree> Forest; struct Tree { long id; Forest forest; };
DDS_TypeCode *throughAlias()
{
    DDS_TypeCode *tree = structTc("Tree");
    DDS_TypeCode *forest = DDS_TypeCodeFactory_create_typecodeI(DDS_TK_ALIAS, DDS_BOOLEAN_FALSE);
    forest->_name = DDS_String_dup("Forest");
    forest->_typeCode = sequenceOf(tree);
    own(tree, "forest", forest);
    return tree;
}

// union Expr switch (long) { case 1: long value; case 2: sequence<Expr> operands; };
DDS_TypeCode *throughUnion()
{
    DDS_ExceptionCode_t ex = -1;
    DDS_TypeCode *expr = DDS_TypeCodeFactory_create_union_tc(factory(), "Expr", &DDS_g_tc_long, -1, nullptr, &ex);
    DDS_LongSeq labels = DDS_SEQUENCE_INITIALIZER;
    DDS_Long one = 1;
    DDS_LongSeq_from_array(&labels, &one, 1);
    EXPECT_EQ(0, DDS_TypeCode_add_member_to_union(expr, "value", DDS_TYPECODE_MEMBER_ID_AUTO, &labels, &DDS_g_tc_long,
                                                  DDS_BOOLEAN_FALSE, &ex));
    DDS_Long two = 2;
    DDS_LongSeq_from_array(&labels, &two, 1);
    EXPECT_EQ(1, DDS_TypeCode_add_member_to_union_exI(expr, DDS_String_dup("operands"), DDS_TYPECODE_MEMBER_ID_AUTO,
                                                      &labels, sequenceOf(expr), DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE,
                                                      &ex));
    EXPECT_EQ(0, ex);
    DDS_LongSeq_finalize(&labels);
    return expr;
}

// A member type that cannot be copied: a serialized TypeCode too short to hold a type.
DDS_TypeCode *brokenBlock()
{
    DDS_TypeCode *block = VOXCdrTypeCode_create_stream(8);
    const uint32_t header[2] = {DDS_TK_STRUCT | VOX_CDR_TYPECODE_FLAG_SERIALIZED, 5};
    std::memcpy(static_cast<void *>(block), header, sizeof header);
    return block;
}

void addBroken(DDS_TypeCode *tc)
{
    own(tc, "broken", brokenBlock());
}

void addBrokenBranch(DDS_TypeCode *tc)
{
    DDS_ExceptionCode_t ex = -1;
    DDS_LongSeq labels = DDS_SEQUENCE_INITIALIZER;
    DDS_Long three = 3;
    DDS_LongSeq_from_array(&labels, &three, 1);
    EXPECT_EQ(2, DDS_TypeCode_add_member_to_union_exI(tc, DDS_String_dup("broken"), DDS_TYPECODE_MEMBER_ID_AUTO, &labels,
                                                      brokenBlock(), DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE, &ex));
    DDS_LongSeq_finalize(&labels);
}

// The type a path of member indexes (aliases skipped, sequences entered) leads to.
const DDS_TypeCode *follow(const DDS_TypeCode *tc, std::initializer_list<DDS_UnsignedLong> members)
{
    DDS_ExceptionCode_t ex = 0;
    for (DDS_UnsignedLong i : members) {
        tc = DDS_TypeCode_get_content_no_alias(DDS_TypeCode_member_type(tc, i, &ex));
        if (tc != nullptr && DDS_TypeCode_kind(tc, &ex) == DDS_TK_SEQUENCE) {
            tc = DDS_TypeCode_get_content_no_alias(DDS_TypeCode_content_type(tc, &ex));
        }
    }
    return tc;
}

struct Case {
    const char *name;
    std::function<DDS_TypeCode *()> build;
    std::function<const DDS_TypeCode *(const DDS_TypeCode *)> back;  // where the recursion leads
    std::vector<std::string> declarations;  // of the complete IDL text, the main type last
    DDS_UnsignedLong minSizeXcdr2;          // 0: no sample is finite (a required self reference)
    // Adds a member that cannot be copied after the recursive reference.
    std::function<void(DDS_TypeCode *)> addBroken;
};

const std::vector<Case> &cases()
{
    static const std::vector<Case> table = {
            {"SelfThroughSequence", selfThroughSequence, [](const DDS_TypeCode *tc) { return follow(tc, {1}); },
             {"struct Node {"}, 16, addBroken},
            {"SelfThroughPointer", selfThroughPointer, [](const DDS_TypeCode *tc) { return follow(tc, {1}); },
             {"struct List {"}, 0, addBroken},
            {"BinaryTree", binaryTree, [](const DDS_TypeCode *tc) { return follow(tc, {2}); }, {"struct Bin {"}, 0,
             addBroken},
            {"Mutual", mutual, [](const DDS_TypeCode *tc) { return follow(tc, {1, 1}); },
             {"struct B {", "struct A {"}, 24,
             [](DDS_TypeCode *tc) { addBroken(DDS_TypeCode_member_type(tc, 1, nullptr)); }},
            {"ThroughAlias", throughAlias, [](const DDS_TypeCode *tc) { return follow(tc, {1}); },
             {"typedef sequence<Tree> Forest;", "struct Tree {"}, 16, addBroken},
            {"ThroughUnion", throughUnion, [](const DDS_TypeCode *tc) { return follow(tc, {1}); },
             {"union Expr switch (long) {"}, 8, addBrokenBranch},
    };
    return table;
}

class RecursiveTest : public testsupport::HeapCheckedTest, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override
    {
        HeapCheckedTest::SetUp();
        // Other tests of this program replace the factory's program hooks: use the interpreter's.
        DDS_TypeCodeFactory_set_program_hooksI(factory(), DDS_Interpreter_get_program_hooksI());
        tc_ = GetParam().build();
        ASSERT_NE(nullptr, tc_);
        ASSERT_EQ(tc_, GetParam().back(tc_));
    }
    void TearDown() override
    {
        DDS_ExceptionCode_t ex = -1;
        DDS_TypeCodeFactory_delete_tc(factory(), tc_, &ex);
        EXPECT_EQ(0, ex);
        HeapCheckedTest::TearDown();
    }
    void release(DDS_TypeCode *tc)
    {
        DDS_ExceptionCode_t ex = -1;
        DDS_TypeCodeFactory_delete_tc(factory(), tc, &ex);
        EXPECT_EQ(0, ex);
    }
    std::string render(const DDS_TypeCode *tc, DDS_Boolean complete)
    {
        DDS_ExceptionCode_t ex = -1;
        DDS_TypeCodePrintFormat format{0, 0, 0, complete};
        DDS_UnsignedLong size = 0;
        DDS_TypeCode_to_string_w_format(tc, nullptr, &size, &format, &ex);
        EXPECT_EQ(0, ex);
        std::string text(size, '\0');
        DDS_TypeCode_to_string_w_format(tc, text.data(), &size, &format, &ex);
        EXPECT_EQ(0, ex);
        EXPECT_EQ(text.size(), size);
        text.resize(text.find('\0'));
        return text;
    }

    DDS_TypeCode *tc_ = nullptr;
};

// The plain copy keeps the cycle: the recursive reference of the copy leads to the copy itself,
// the copy equals the original, and copies of copies work the same. Each is released once.
TEST_P(RecursiveTest, PlainCopiesKeepTheCycle)
{
    DDS_ExceptionCode_t ex = -1;
    DDS_TypeCode *clone = DDS_TypeCodeFactory_clone_tc(factory(), tc_, &ex);
    ASSERT_NE(nullptr, clone);
    EXPECT_EQ(0, ex);
    EXPECT_NE(tc_, clone);
    EXPECT_EQ(clone, GetParam().back(clone));
    EXPECT_TRUE(DDS_TypeCode_equal(tc_, clone, &ex));
    EXPECT_EQ(0, ex);

    DDS_TypeCode *again = DDS_TypeCodeFactory_clone_tc(factory(), clone, &ex);
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(again, GetParam().back(again));
    EXPECT_TRUE(DDS_TypeCode_equal(again, tc_, &ex));

    // Into a caller's record: finalized in place, then the record is the caller's to free.
    DDS_TypeCode *record = DDS_TypeCodeFactory_create_typecodeI(DDS_TK_NULL, DDS_BOOLEAN_FALSE);
    ASSERT_TRUE(DDS_TypeCodeFactory_copy_tcI(factory(), record, tc_, &ex));
    EXPECT_EQ(record, GetParam().back(record));
    EXPECT_TRUE(DDS_TypeCode_equal(record, tc_, &ex));
    DDS_TypeCodeFactory_finalize_tcI(factory(), record, &ex);
    EXPECT_EQ(0, ex);
    release(record);  // nothing left in it but the record

    // A member copied alone takes the whole cycle with it.
    DDS_TypeCodeMember member{};
    DDS_TypeCodeFactory_initialize_memberI(&member);
    ASSERT_TRUE(DDS_TypeCodeMember_copyI(factory(), &member, &tc_->_members[1], &ex));
    DDS_TypeCodeMember_finalizeI(factory(), &member);

    release(again);
    release(clone);
}

// Level 1 keeps every record (aliases, pointer flags) and equals the original; level 2 flattens
// aliases and drops pointer flags. Both keep the cycle on the copy under construction.
TEST_P(RecursiveTest, OptimizedCopiesKeepTheCycle)
{
    for (DDS_Long level : {1, 2}) {
        SCOPED_TRACE(level);
        DDS_ExceptionCode_t ex = -1;
        DDS_TypeCode *copy = DDS_TypeCodeFactory_clone_tc_w_optimization_level(factory(), tc_, level, &ex);
        ASSERT_NE(nullptr, copy);
        EXPECT_EQ(0, ex);
        EXPECT_EQ(copy, GetParam().back(copy));
        EXPECT_NE(0u, copy->_kind & DDS_TYPECODE_INDEXED_FLAG);
        if (level == 1) {
            EXPECT_TRUE(DDS_TypeCode_equal(tc_, copy, &ex));
        }
        // A plain copy of the optimized copy is a plain record with the same cycle.
        DDS_TypeCode *plain = DDS_TypeCodeFactory_clone_tc(factory(), copy, &ex);
        ASSERT_NE(nullptr, plain);
        EXPECT_EQ(0u, plain->_kind & DDS_TYPECODE_INDEXED_FLAG);
        EXPECT_EQ(plain, GetParam().back(plain));
        EXPECT_TRUE(DDS_TypeCode_equal(plain, copy, &ex));
        release(plain);
        release(copy);
    }
}

// A copy that fails after it has linked references back to itself (or to an enclosing copy) is
// released without following them: no double release, no leak.
TEST_P(RecursiveTest, FailedCopiesReleaseWhatTheyMade)
{
    GetParam().addBroken(tc_);
    testsupport::LogCapture log;
    DDS_ExceptionCode_t ex = 0;
    EXPECT_EQ(nullptr, DDS_TypeCodeFactory_clone_tc(factory(), tc_, &ex));
    EXPECT_EQ(DDS_EXCEPTION_BAD_TYPECODE, ex);
    EXPECT_TRUE(log.contains("bad type code"));
    for (DDS_Long level : {1, 2}) {
        ex = 0;
        EXPECT_EQ(nullptr, DDS_TypeCodeFactory_clone_tc_w_optimization_level(factory(), tc_, level, &ex));
        EXPECT_NE(0, ex);
    }
}

TEST_P(RecursiveTest, EqualityComparesTheShape)
{
    DDS_ExceptionCode_t ex = -1;
    EXPECT_TRUE(DDS_TypeCode_equal(tc_, tc_, &ex));
    DDS_TypeCode *clone = DDS_TypeCodeFactory_clone_tc(factory(), tc_, &ex);
    ASSERT_NE(nullptr, clone);
    DDS_TypeCode *target = const_cast<DDS_TypeCode *>(GetParam().back(clone));
    DDS_String_free(target->_name);
    target->_name = DDS_String_dup("Renamed");
    EXPECT_FALSE(DDS_TypeCode_equal(tc_, clone, &ex));
    EXPECT_EQ(0, ex);
    EXPECT_TRUE(DDS_TypeCode_is_subset_of(tc_, clone, &ex));
    EXPECT_EQ(0, ex);
    release(clone);
}

// Complete mode renders every named type once, the main type last; a recursive reference is the
// type's name.
TEST_P(RecursiveTest, PrintingRendersEachTypeOnce)
{
    std::string text = render(tc_, DDS_BOOLEAN_TRUE);
    size_t at = 0;
    for (const std::string &declaration : GetParam().declarations) {
        size_t found = text.find(declaration, at);
        ASSERT_NE(std::string::npos, found) << text;
        EXPECT_EQ(std::string::npos, text.find(declaration, found + 1)) << text;
        at = found;
    }
    EXPECT_EQ(0u, render(tc_, DDS_BOOLEAN_FALSE).find(GetParam().declarations.back()));
    DDS_ExceptionCode_t ex = -1;
    testsupport::LogCapture log;
    DDS_TypeCode_print_IDL(tc_, 0, &ex);
    EXPECT_EQ(0, ex);
}

// A recursive type has no maximum size (the overflow value, not a failure); its minimum is that
// of the smallest finite sample. It is unbounded and has no tree-form encoding.
TEST_P(RecursiveTest, SizesAndAnalysis)
{
    for (DDS_UnsignedShort encapsulation : {1, 7}) {
        EXPECT_EQ(0x7FFFFBFFu, DDS_TypeCode_get_cdr_serialized_sample_max_sizeI(tc_, 0, encapsulation, 0));
    }
    EXPECT_EQ(GetParam().minSizeXcdr2, DDS_TypeCode_get_cdr_serialized_sample_min_sizeI(tc_, 0, 7, 0));
    DDS_ExceptionCode_t ex = -1;
    EXPECT_EQ(0x7FFFFBFFu, DDS_TypeCode_cdr_serialized_sample_max_size(tc_, DDS_XCDR2_DATA_REPRESENTATION, &ex));
    EXPECT_EQ(0, ex);
    EXPECT_EQ(0x7FFFFBFFu, DDS_TypeCode_cdr_serialized_sample_key_max_size(tc_, DDS_XCDR_DATA_REPRESENTATION, &ex));

    EXPECT_TRUE(DDS_TypeCode_is_unbounded(tc_, DDS_BOOLEAN_FALSE, &ex));
    EXPECT_EQ(0, ex);
    EXPECT_FALSE(DDS_TypeCode_has_optional_members(tc_, &ex));
    EXPECT_EQ(0, ex);
    EXPECT_TRUE(DDS_TypeCode_is_member_extensibility_consistent(tc_));

    EXPECT_EQ(0u, DDS_TypeCode_get_serialized_size(tc_, &ex));
    EXPECT_EQ(DDS_EXCEPTION_BAD_TYPECODE, ex);
    EXPECT_EQ(nullptr, VOXCdrTypeCode_create_serialized(tc_));
}

using MalformedChainTest = testsupport::HeapCheckedTest;

// Chains that loop back onto themselves without an aggregate in between describe no type: the
// walks that follow such chains stop with an error instead of running forever.
TEST_F(MalformedChainTest, LoopingChainsEndTheWalk)
{
    DDS_ExceptionCode_t ex = 0;
    DDS_TypeCode *value = DDS_TypeCodeFactory_create_value_tc(factory(), "V", DDS_VM_NONE, nullptr, nullptr, &ex);
    ASSERT_NE(nullptr, value);
    value->_typeCode = value;  // its own base
    EXPECT_FALSE(DDS_TypeCode_is_subset_of(value, value, &ex));
    EXPECT_EQ(DDS_EXCEPTION_BAD_TYPECODE, ex);

    DDS_TypeCode *alias = DDS_TypeCodeFactory_create_typecodeI(DDS_TK_ALIAS, DDS_BOOLEAN_FALSE);
    alias->_name = DDS_String_dup("Loop");
    alias->_typeCode = alias;  // its own target
    testsupport::LogCapture log;
    EXPECT_EQ(nullptr, DDS_TypeCodeFactory_clone_tc_w_optimization_level(factory(), alias, 2, &ex));
    EXPECT_EQ(DDS_EXCEPTION_BAD_TYPECODE, ex);
    EXPECT_EQ(nullptr, DDS_TypeCode_get_content_no_alias(alias));

    // Released once: the reference back to the record itself is not followed.
    DDS_TypeCodeFactory_delete_tc(factory(), alias, &ex);
    EXPECT_EQ(0, ex);
    DDS_TypeCodeFactory_delete_tc(factory(), value, &ex);
    EXPECT_EQ(0, ex);
}

INSTANTIATE_TEST_SUITE_P(Cases, RecursiveTest, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

}  // namespace
