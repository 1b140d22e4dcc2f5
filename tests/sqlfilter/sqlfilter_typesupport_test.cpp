// The SQL filter's sample type built from a type code: the layout of the image (sizes, offsets,
// union branches, references), union default selections, the per-kind handlers reading older
// versions of appendable types, and the interpreter access information with its callbacks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cdr/cdr_interpreter.h"
#include "redevadi.h"
#include "redevadi/sqlfilter/dds_c_sqlfilter_typesupport.h"
#include "sqlfilter/sqlfilter_impl.h"
#include "sqlfilter/sqlfilter_sample.h"
#include "test_support.h"

namespace {

// The offsets and sizes expected below follow from these values. Double aligns to 8 and long
// double to 1, so a changed entry means working the layout expectations out again.
const DDS_UnsignedShort kAlignment[8] = {1, 2, 4, 4, 8, 8, 1, 8};

// Type codes made by one test, deleted in reverse order.
class Types {
public:
    Types() : factory_(DDS_TypeCodeFactory_get_instance()) {}
    ~Types()
    {
        // A container type is built after the types it uses, so walking the list backwards deletes
        // it before them.
        for (auto it = owned_.rbegin(); it != owned_.rend(); ++it) DDS_TypeCodeFactory_delete_tc(factory_, *it, nullptr);
    }
    // A copy would hold the same pointers and delete each type code a second time.
    Types(const Types &) = delete;
    Types &operator=(const Types &) = delete;

    // Returns the pointer it records, so a factory call can be wrapped in place. The check is
    // EXPECT because the fatal ASSERT macros need a function returning void; a null is therefore
    // recorded too and the caller carries on.
    DDS_TypeCode *keep(DDS_TypeCode *tc)
    {
        EXPECT_NE(nullptr, tc);
        owned_.push_back(tc);
        return tc;
    }
    // Members are added in the order given, with automatic ids. The order matters to callers,
    // which address members by position in the type code, the plug-in and the access entries.
    DDS_TypeCode *structure(const char *name, DDS_ExtensibilityKind extensibility,
                            std::vector<std::pair<const char *, const DDS_TypeCode *>> members,
                            std::vector<DDS_Octet> flags = {})
    {
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        DDS_TypeCode *tc = keep(DDS_TypeCodeFactory_create_struct_tc_ex(factory_, name, extensibility, nullptr, &ex));
        for (std::size_t i = 0; i < members.size(); ++i) {
            // The flag list may be shorter than the member list, and members past its end are
            // required. Four members with the flags {REQUIRED, OPTIONAL} make only the second one
            // optional.
            const DDS_Octet flag = i < flags.size() ? flags[i] : DDS_TYPECODE_MEMBER_REQUIRED;
            EXPECT_GE(DDS_TypeCode_add_member(tc, members[i].first, DDS_TYPECODE_MEMBER_ID_AUTO, members[i].second, flag, &ex), 0);
        }
        return tc;
    }
    // A union over `discriminator`: one branch per label (an empty label list is the default branch).
    DDS_TypeCode *unionOf(const DDS_TypeCode *discriminator, DDS_Long defaultIndex,
                          std::vector<std::pair<std::vector<DDS_Long>, const DDS_TypeCode *>> branches)
    {
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        // defaultIndex is the position of the default branch in `branches`, or -1 when there is
        // none. It has to agree with the place of the empty label list: 2 when that list comes
        // third.
        DDS_TypeCode *u = keep(DDS_TypeCodeFactory_create_union_tc(factory_, "U", discriminator, defaultIndex, nullptr, &ex));
        int i = 0;
        for (auto &branch : branches) {
            DDS_LongSeq labels = DDS_SEQUENCE_INITIALIZER;
            if (!branch.first.empty()) {
                DDS_LongSeq_from_array(&labels, branch.first.data(), static_cast<DDS_Long>(branch.first.size()));
            }
            // Branches are named by position, m0, m1 and so on, which is how the filter
            // expressions below address them, as in u.m1.
            const std::string name = "m" + std::to_string(i++);
            DDS_TypeCode_add_member_to_union(u, name.c_str(), DDS_TYPECODE_MEMBER_ID_AUTO, &labels, branch.second, 0, &ex);
            DDS_LongSeq_finalize(&labels);
        }
        return u;
    }
    DDS_TypeCodeFactory *factory() const { return factory_; }

private:
    DDS_TypeCodeFactory *factory_;
    // Kept in creation order, which the destructor relies on.
    std::vector<DDS_TypeCode *> owned_;
};

// The plug-in tree of a type, with its type tree and label maps.
struct Plugins {
    // Member initializers run before the constructor body, so the map already exists when the tree
    // is built with it.
    DDS_SqlTypeSupportGlobalUnionMap *map = DDS_SqlTypeSupport_GlobalUnionMap_new();
    DDS_SqlTypeSupport_DynamicType *tree = nullptr;
    DDS_SqlTypeSupportDynamicTypePlugin *root = nullptr;

    // Either step may fail and leave its pointer null, so tests assert root or tree before using
    // them. The tree refers to the type code itself, so the type code must outlive this object;
    // tests declare their Types first for that reason.
    explicit Plugins(const DDS_TypeCode *tc)
    {
        tree = DDS_SqlTypeSupport_create_dynamic_type(tc, kAlignment, map, DDS_BOOLEAN_TRUE);
        if (tree != nullptr) root = DDS_SqlTypeSupport_create_dynamic_plugin(tree, nullptr);
    }
    // Tears down against the order of construction: the plug-in was made from the tree, and the
    // tree with the map. The null checks let a partly built object be destroyed.
    ~Plugins()
    {
        if (root != nullptr) DDS_SqlTypeSupport_delete_dynamic_plugin(root);
        if (tree != nullptr) DDS_SqlTypeSupport_delete_dynamic_type(tree);
        DDS_SqlTypeSupport_GlobalUnionMap_delete(map);
    }
    Plugins(const Plugins &) = delete;
    Plugins &operator=(const Plugins &) = delete;
};

// The size of a type is asked for in three ways, from the plug-in's field, from the maximum
// deserialized size and from the type tree, and the three must agree for each case.
TEST(SqlTypeSupportLayout, SizesAndOffsetsFollowTheAlignmentTable)
{
    Types t;
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    // One type with the offset expected for each member, in member order, and the size of the
    // whole; `what` labels failures.
    struct Case {
        const char *what;
        DDS_TypeCode *type;
        std::vector<DDS_UnsignedLong> offsets;
        DDS_UnsignedLong size;
    };
    // One sequence is bounded by 5 and the other is unbounded. Both must take the same room, since
    // the record holds a fixed-size sequence header whatever the bound.
    DDS_TypeCode *seq = t.keep(DDS_TypeCodeFactory_create_sequence_tc(t.factory(), 5, &DDS_g_tc_long, &ex));
    DDS_TypeCode *useq = t.keep(DDS_TypeCodeFactory_create_sequence_tc(t.factory(), 0, &DDS_g_tc_long, &ex));
    // In "A" the double moves from 1 to 8, the short lands at 16 and the end, 18, is rounded up to
    // 24. In "B" the long double starts at 1 and ends at 17 with no padding. In "C" the 8-octet
    // reference moves from 1 to 8 and ends at 16. In "D" the sequences start at 8 and 8 + 56 = 64,
    // ending at 120.
    const Case cases[] = {
        {"octet, double, short", t.structure("A", DDS_FINAL_EXTENSIBILITY, {{"a", &DDS_g_tc_octet}, {"b", &DDS_g_tc_double}, {"c", &DDS_g_tc_short}}), {0, 8, 16}, 24},
        {"long double aligns to 1", t.structure("B", DDS_FINAL_EXTENSIBILITY, {{"a", &DDS_g_tc_octet}, {"b", &DDS_g_tc_longdouble}}), {0, 1}, 17},
        {"optional long is a reference", t.structure("C", DDS_FINAL_EXTENSIBILITY, {{"a", &DDS_g_tc_octet}, {"b", &DDS_g_tc_long}}, {DDS_TYPECODE_MEMBER_REQUIRED, DDS_TYPECODE_MEMBER_OPTIONAL}), {0, 8}, 16},
        {"sequences are 56 octets, bounded or not", t.structure("D", DDS_FINAL_EXTENSIBILITY, {{"a", &DDS_g_tc_octet}, {"b", seq}, {"c", useq}}), {0, 8, 64}, 120},
    };
    for (const Case &c : cases) {
        Plugins p(c.type);
        // This is fatal because the following lines dereference root.
        ASSERT_NE(nullptr, p.root) << c.what;
        EXPECT_EQ(c.size, p.root->size) << c.what;
        EXPECT_EQ(c.size, DDS_SqlTypeSupport_get_max_deserialized_size(p.root)) << c.what;
        // The loop below indexes the plug-in's members by the expected count, so a different
        // member count has to stop the test first.
        ASSERT_EQ(c.offsets.size(), p.root->u1.length) << c.what;
        for (std::size_t i = 0; i < c.offsets.size(); ++i) EXPECT_EQ(c.offsets[i], p.root->member[i]->offset) << c.what << " " << i;
        DDS_UnsignedLong size = 0;
        EXPECT_EQ(0, DDS_TypeCode_get_size(p.tree, &size));
        EXPECT_EQ(c.size, size) << c.what;
    }

    // Member slots placed at a running position start at their alignment.
    {
        Plugins a(cases[0].type);
        ASSERT_NE(nullptr, a.tree);
        // Each slot is aligned and then the member's size is added. The double from 1 goes to 8
        // and ends at 16, the short from 17 goes to 18 and ends at 20, and the octet from 3 needs
        // no padding and ends at 4.
        const struct {
            int member;
            DDS_UnsignedLong from;
            DDS_UnsignedLong to;
        } slots[] = {{0, 3, 4}, {1, 1, 16}, {1, 8, 16}, {2, 17, 20}, {2, 0, 2}};
        for (const auto &slot : slots) {
            // The position is both input and output: it enters as the running offset and leaves
            // just past the member.
            DDS_UnsignedLong pos = slot.from;
            EXPECT_EQ(0, DDS_TypeCode_get_member_size_internal(a.tree, a.tree->members[slot.member], &pos));
            EXPECT_EQ(slot.to, pos) << slot.member << " from " << slot.from;
        }
        // The plain member size leaves padding out: 8 for the double, where the positioned call
        // above went from 1 to 16. The 99 shows that the value was really written.
        DDS_UnsignedLong size = 99;
        EXPECT_EQ(0, DDS_TypeCode_get_member_size(a.tree, a.tree->members[1], &size));
        EXPECT_EQ(8u, size);
    }

    // A union with a long discriminator: branches never share storage; in a structure it aligns to
    // the larger of its own and its discriminator's alignment.
    DDS_TypeCode *u = t.unionOf(&DDS_g_tc_long, -1, {{{1}, &DDS_g_tc_short}, {{2}, &DDS_g_tc_double}});
    Plugins pu(u);
    ASSERT_NE(nullptr, pu.root);
    // The discriminator lies at 0, the short at 8 and the double at 16, behind the short and not
    // over it, so the union ends at 24.
    EXPECT_EQ(24u, pu.root->size);
    EXPECT_EQ(8u, pu.root->member[0]->offset);
    EXPECT_EQ(16u, pu.root->member[1]->offset);
    Plugins ps(t.structure("E", DDS_FINAL_EXTENSIBILITY, {{"a", &DDS_g_tc_octet}, {"u", u}}));
    ASSERT_NE(nullptr, ps.root);
    // After the octet the union moves from 1 to 8, because its own alignment is 8 although its
    // discriminator needs only 4. It then ends at 8 + 24 = 32.
    EXPECT_EQ(8u, ps.root->member[1]->offset);
    EXPECT_EQ(32u, ps.root->size);
}

// A fresh union sample needs a valid discriminator and branch before anything is read into it. The
// cases below cover how that pair is chosen for different discriminator kinds and default
// branches.
TEST(SqlTypeSupportLayout, UnionLabelMapsAndDefaultSelections)
{
    Types t;
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    // No default branch, labels {3, 1, 2}: the smallest label selects its branch.
    Plugins noDefault(t.unionOf(&DDS_g_tc_long, -1, {{{3}, &DDS_g_tc_long}, {{1}, &DDS_g_tc_long}, {{2}, &DDS_g_tc_long}}));
    ASSERT_NE(nullptr, noDefault.root);
    // The two values differ in kind: the first is a label, the second a branch position. Here both
    // are 1, because label 1 belongs to the second branch added.
    EXPECT_EQ(1, noDefault.root->default_discriminator);
    EXPECT_EQ(1, noDefault.root->selected_member);
    // The map belongs to the tree, so this pointer is good only while noDefault lives.
    const DDS_SqlTypeSupport_DynamicTypeLabel *map = noDefault.tree->label_map;
    ASSERT_NE(nullptr, map);
    // Entry 0 holds the number of labels, which is how the lookup below can do without a length
    // argument. The labels follow from entry 1 in ascending order, whatever order the branches
    // were added in.
    EXPECT_EQ(3, map[0].label);
    EXPECT_EQ(1, map[1].label);
    EXPECT_EQ(3, map[3].label);
    // The lookup returns the position of the branch, not the place in the sorted map. Label 3
    // sorts last but belongs to branch 0, and a label no branch has gives -1.
    EXPECT_EQ(0, DDS_SqlTypeSupport_DynamicType_get_label_index(map, 3));
    EXPECT_EQ(2, DDS_SqlTypeSupport_DynamicType_get_label_index(map, 2));
    EXPECT_EQ(-1, DDS_SqlTypeSupport_DynamicType_get_label_index(map, 4));

    // An enum discriminator with a default branch: the first enumerator no label uses.
    DDS_TypeCode *color = t.keep(DDS_TypeCodeFactory_create_enum_tc(t.factory(), "Color", nullptr, &ex));
    DDS_TypeCode_add_member_to_enum(color, "RED", 0, &ex);
    DDS_TypeCode_add_member_to_enum(color, "GREEN", 1, &ex);
    DDS_TypeCode_add_member_to_enum(color, "BLUE", 2, &ex);
    Plugins byEnum(t.unionOf(color, 2, {{{0}, &DDS_g_tc_long}, {{1}, &DDS_g_tc_long}, {{}, &DDS_g_tc_long}}));
    ASSERT_NE(nullptr, byEnum.root);
    // Labels 0 and 1 are taken, so the value is BLUE, 2. It has no label of its own and therefore
    // selects the default branch, which is also at position 2.
    EXPECT_EQ(2, byEnum.root->default_discriminator);
    EXPECT_EQ(2, byEnum.root->selected_member);

    // A boolean discriminator whose labels use both values: FALSE and its branch.
    Plugins byBoolean(t.unionOf(&DDS_g_tc_boolean, 2, {{{1}, &DDS_g_tc_long}, {{0}, &DDS_g_tc_short}, {{}, &DDS_g_tc_long}}));
    ASSERT_NE(nullptr, byBoolean.root);
    // With labels 1 and 0 both in use, no value is left over for the default branch at position 2.
    // The selection falls back to 0, whose branch was added second, at position 1.
    EXPECT_EQ(0, byBoolean.root->default_discriminator);
    EXPECT_EQ(1, byBoolean.root->selected_member);

    // Discriminators whose range cannot be searched: logged, and the tree is still built.
    testsupport::LogCapture log;
    Plugins byULong(t.unionOf(&DDS_g_tc_ulong, 1, {{{7}, &DDS_g_tc_long}, {{}, &DDS_g_tc_long}}));
    EXPECT_NE(nullptr, byULong.root);
    // An unsigned long runs past 2147483647, the largest index the enumeration accepts, so the
    // search for a free value stops with this message. The plug-in exists all the same.
    EXPECT_TRUE(log.contains("index < 0 || index > 2147483647")) << log.joined();
    Plugins byOctet(t.unionOf(&DDS_g_tc_octet, 1, {{{7}, &DDS_g_tc_long}, {{}, &DDS_g_tc_long}}));
    EXPECT_NE(nullptr, byOctet.root);
    // The octet fails at another point, when its value range is asked for, so its message differs
    // from that of the unsigned long.
    EXPECT_TRUE(log.contains("error retrieving min and max values")) << log.joined();

    // Discriminator labels as stored in the image.
    const int16_t minusOne = -1;
    const uint16_t all = 65535;
    DDS_Long label = 0;
    // The kind decides the width and the sign of the read. The same two octets, 0xFFFF, give -1 as
    // a short and 65535 as an unsigned short.
    EXPECT_TRUE(DDS_SqlTypeSupport_DynamicType_get_label(DDS_TK_SHORT, &minusOne, &label));
    EXPECT_EQ(-1, label);
    EXPECT_TRUE(DDS_SqlTypeSupport_DynamicType_get_label(DDS_TK_USHORT, &all, &label));
    EXPECT_EQ(65535, label);
    // A double is no discriminator kind. The variable passed has only two octets, so the call
    // relies on the kind being refused before the value is read.
    EXPECT_FALSE(DDS_SqlTypeSupport_DynamicType_get_label(DDS_TK_DOUBLE, &all, &label));
}

TEST(SqlTypeSupportLayout, RefusedTypesAndHelpers)
{
    Types t;
    testsupport::LogCapture log;
    // These calls pass arguments that Plugins would not, so the map is made and deleted by hand
    // here.
    DDS_SqlTypeSupportGlobalUnionMap *map = DDS_SqlTypeSupport_GlobalUnionMap_new();
    EXPECT_EQ(nullptr, DDS_SqlTypeSupport_create_dynamic_type(nullptr, kAlignment, map, DDS_BOOLEAN_FALSE));
    EXPECT_TRUE(log.contains("type_code"));
    EXPECT_EQ(nullptr, DDS_SqlTypeSupport_create_dynamic_type(&DDS_g_tc_long, nullptr, map, DDS_BOOLEAN_FALSE));
    EXPECT_TRUE(log.contains("align_qos"));
    // The root of a sample type has to have members to lay out; a bare long has none.
    EXPECT_EQ(nullptr, DDS_SqlTypeSupport_create_dynamic_type(&DDS_g_tc_long, kAlignment, map, DDS_BOOLEAN_FALSE));
    EXPECT_TRUE(log.contains("kind != DDS_TK_STRUCT && kind != DDS_TK_UNION"));
    // The refusal names the operation, not a helper of it.
    EXPECT_TRUE(log.contains("DDS_SqlTypeSupport_create_dynamic_type:kind != DDS_TK_STRUCT"))
            << log.joined();
    EXPECT_EQ(nullptr, DDS_SqlTypeSupport_create_dynamic_type(t.structure("Empty", DDS_FINAL_EXTENSIBILITY, {}),
                                                              kAlignment, map, DDS_BOOLEAN_FALSE));
    EXPECT_TRUE(log.contains("structure has no members"));
    EXPECT_EQ(nullptr, DDS_SqlTypeSupport_create_dynamic_plugin(nullptr, nullptr));
    // Deleting null must be harmless, since cleanup may run after a creation that failed.
    DDS_SqlTypeSupport_delete_dynamic_type(nullptr);
    DDS_SqlTypeSupport_delete_dynamic_plugin(nullptr);
    EXPECT_TRUE(log.contains("plugin"));
    DDS_SqlTypeSupport_GlobalUnionMap_delete(map);

    // Strings count as primitives of 8 octets because the record holds a reference to the text.
    // Structures and sequences are laid out from their contents or with a header, so they have no
    // primitive size.
    const struct {
        DDS_TCKind kind;
        int size;  // -1: not a primitive
    } kinds[] = {{DDS_TK_BOOLEAN, 1}, {DDS_TK_WCHAR, 2}, {DDS_TK_ENUM, 4}, {DDS_TK_FLOAT, 4}, {DDS_TK_ULONGLONG, 8},
                 {DDS_TK_STRING, 8}, {DDS_TK_WSTRING, 8}, {DDS_TK_LONGDOUBLE, 16}, {DDS_TK_STRUCT, -1},
                 {DDS_TK_SEQUENCE, -1}};
    for (const auto &k : kinds) {
        // The call returns 0 on success and 1 on refusal. The 99 must survive a refusal, which
        // shows that the output is left alone for kinds without a primitive size.
        DDS_UnsignedLong size = 99;
        EXPECT_EQ(k.size < 0 ? 1 : 0, DDS_SqlTypeSupportTypeCodeHelper_get_primitive_size(k.kind, &size)) << k.kind;
        EXPECT_EQ(k.size < 0 ? 99u : static_cast<DDS_UnsignedLong>(k.size), size) << k.kind;
        EXPECT_EQ(k.size > 0, DDS_SqlTypeSupportTypeCodeHelper_is_primitive(k.kind) != 0) << k.kind;
    }
}

// The out-of-line bound: strings by their bound, sequences by bound and element.
TEST(SqlTypeSupportLayout, OutOfLineBound)
{
    Types t;
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    DDS_TypeCode *text = t.keep(DDS_TypeCodeFactory_create_string_tc(t.factory(), 10, &ex));
    DDS_TypeCode *longs = t.keep(DDS_TypeCodeFactory_create_sequence_tc(t.factory(), 4, &DDS_g_tc_long, &ex));
    DDS_TypeCode *unbounded = t.keep(DDS_TypeCodeFactory_create_string_tc(t.factory(), 0x7fffffff, &ex));
    Plugins p(t.structure("H", DDS_FINAL_EXTENSIBILITY, {{"s", text}, {"q", longs}}));
    ASSERT_NE(nullptr, p.root);
    // The string of bound 10 counts 12 octets. The sequence counts its four longs, 16 octets, and
    // 7 more, the most padding an 8-octet alignment can need, which makes 35 together.
    EXPECT_EQ(12u + (4u * 4u + 7u), DDS_SqlTypeSupport_DynamicType_calculate_heap_max_size(p.root, DDS_BOOLEAN_FALSE));
    Plugins big(t.structure("I", DDS_FINAL_EXTENSIBILITY, {{"s", unbounded}}));
    ASSERT_NE(nullptr, big.root);
    // Adding anything to a bound of 0x7fffffff would leave the signed 32-bit range, so the result
    // stops at a fixed ceiling instead of wrapping round.
    EXPECT_EQ(0x7ffffbffu, DDS_SqlTypeSupport_DynamicType_calculate_heap_max_size(big.root, DDS_BOOLEAN_FALSE));
}

// 1 pass, 0 fail: the expression over an encapsulated encoding, read by the chosen reader.
int evaluateBytes(const DDS_TypeCode *type, const char *expression, std::vector<char> bytes, bool legacy)
{
    // The choice of reader is a global switch and not a property of the program, so it is set
    // before compiling and stays set through the evaluation.
    if (legacy) {
        DDS_SqlTypeSupport_enable_legacy_impl();
    }
    void *program = nullptr;
    // The value -1 stands for an expression that did not compile. It equals neither expected
    // answer, so such a failure cannot pass for a filter that rejects the sample.
    int answer = -1;
    if (DDS_SqlFilter_compile(nullptr, &program, expression, nullptr, type, nullptr, nullptr) == DDS_RETCODE_OK) {
        // The buffer starts with the 4-octet encapsulation header, which tells the reader the byte
        // order. A sample that cannot be read also gives 0, the same answer as an expression that
        // is false.
        answer = DDS_SqlFilter_evaluateOnEncapsulatedBuffer(nullptr, program, bytes.data(),
                                                            static_cast<DDS_UnsignedLong>(bytes.size()), nullptr)
                         ? 1
                         : 0;
        DDS_SqlFilter_finalize(nullptr, program);
    }
    // Reached on a failed compilation too, so the legacy reader does not stay on for the next
    // call.
    DDS_SqlTypeSupport_disable_legacy_impl();
    return answer;
}

// A sample of an older version of an appendable type (its last members missing) is read by both
// readers, the missing members keeping their default values; a final type cut the same way fails.
TEST(SqlTypeSupportHandlers, OlderVersionOfAnAppendableType)
{
    Types t;
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    DDS_TypeCode *text = t.keep(DDS_TypeCodeFactory_create_string_tc(t.factory(), 20, &ex));
    DDS_TypeCode *color = t.keep(DDS_TypeCodeFactory_create_enum_tc(t.factory(), "Color2", nullptr, &ex));
    // The enumerators start at 4 on purpose. The default of `c` must be RED, so memory that was
    // merely zeroed would hold no enumerator and would not satisfy the check below.
    DDS_TypeCode_add_member_to_enum(color, "RED", 4, &ex);
    DDS_TypeCode_add_member_to_enum(color, "GREEN", 5, &ex);
    // Both types take the same members, so extensibility is the one thing that can explain their
    // different answers.
    const std::vector<std::pair<const char *, const DDS_TypeCode *>> members = {
            {"a", &DDS_g_tc_long}, {"b", &DDS_g_tc_long}, {"s", text}, {"c", color}};
    DDS_TypeCode *appendable = t.structure("Now", DDS_EXTENSIBLE_EXTENSIBILITY, members);
    DDS_TypeCode *final = t.structure("Fixed", DDS_FINAL_EXTENSIBILITY, members);
    // CDR_LE, a = 5 only.
    const std::vector<char> older = {0x00, 0x01, 0x00, 0x00, 5, 0, 0, 0};
    for (bool legacy : {true, false}) {
        // The data ends where `b` would begin. The member that is present keeps its value 5, while
        // `b` and `c` answer with 0 and with the first enumerator.
        EXPECT_EQ(1, evaluateBytes(appendable, "a = 5", older, legacy)) << legacy;
        EXPECT_EQ(1, evaluateBytes(appendable, "b = 0", older, legacy)) << legacy;
        EXPECT_EQ(1, evaluateBytes(appendable, "c = 'RED'", older, legacy)) << legacy;
        // The read of the final type is meant to fail, and this capture takes the messages it
        // logs.
        testsupport::LogCapture quiet;
        // The value of `a` is in the data, but a final type must be complete, so the sample fails
        // as a whole and the answer is 0.
        EXPECT_EQ(0, evaluateBytes(final, "a = 5", older, legacy)) << legacy;
    }
    // The interpreter's image gets the same defaults when the handlers write them.
    DDS_SqlTypeSupport_enable_legacy_impl_initialization();
    // The two calls differ only in the initialization switch, so they compare the two ways of
    // writing defaults. The empty string check shows that an absent `s` reads as an empty text,
    // not as NULL.
    EXPECT_EQ(1, evaluateBytes(appendable, "c = 'RED' AND s = ''", older, false));
    DDS_SqlTypeSupport_disable_legacy_impl_initialization();
    EXPECT_EQ(1, evaluateBytes(appendable, "c = 'RED' AND s = ''", older, false));
    // The legacy reader takes a cut of at most 3 octets into the next member (end padding).
    std::vector<char> padded = older;
    // The payload is now 6 octets: 4 for `a` and 2 of padding, fewer than the 4 that `b` needs.
    padded.push_back(0);
    padded.push_back(0);
    EXPECT_EQ(1, evaluateBytes(appendable, "a = 5", padded, true));
}

// A filter over a member type the sample type cannot hold (a sparse type) is refused at compilation.
TEST(SqlTypeSupportHandlers, SparseMemberTypeIsRefused)
{
    Types t;
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    DDS_TypeCode *sparse = t.keep(DDS_TypeCodeFactory_create_sparse_tc(t.factory(), "Sparse", 0, nullptr, &ex));
    ASSERT_NE(nullptr, sparse);
    DDS_TypeCode_add_member(sparse, "v", DDS_TYPECODE_MEMBER_ID_AUTO, &DDS_g_tc_long, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    DDS_TypeCode *type = t.structure("HoldsSparse", DDS_FINAL_EXTENSIBILITY, {{"id", &DDS_g_tc_long}, {"s", sparse}});
    testsupport::LogCapture log;
    void *program = nullptr;
    DDS_SqlFilterCompileError error;
    // The expression reads only `id`, so the refusal shows that the whole type must be
    // representable, not just the fields in use.
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_SqlFilter_compileWithError(nullptr, &program, "id = 1", nullptr, type, &error));
    EXPECT_EQ(-6, error.code);
    // A refused compilation must leave no program behind, so the caller has nothing to finalize.
    EXPECT_EQ(nullptr, program);
    EXPECT_TRUE(log.contains("failed to get type information")) << log.joined();
}

// The interpreter's access information on a copy of a type: the optional twin replaces the
// primitive member type, offsets follow the image layout, and releasing takes everything back.
TEST(SqlTypeInterpreter, AccessInformationAndTwins)
{
    Types t;
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    // The element types differ in width, 8 octets for a double and 12 for Triple. That is what
    // selects the two shared sequence descriptions compared further down.
    DDS_TypeCode *doubles = t.keep(DDS_TypeCodeFactory_create_sequence_tc(t.factory(), 0, &DDS_g_tc_double, &ex));
    DDS_TypeCode *triple = t.structure("Triple", DDS_FINAL_EXTENSIBILITY,
                                       {{"x", &DDS_g_tc_long}, {"y", &DDS_g_tc_long}, {"z", &DDS_g_tc_long}});
    DDS_TypeCode *triples = t.keep(DDS_TypeCodeFactory_create_sequence_tc(t.factory(), 0, triple, &ex));
    DDS_TypeCode *type = t.structure("Opt", DDS_FINAL_EXTENSIBILITY,
                                     {{"a", &DDS_g_tc_long}, {"b", &DDS_g_tc_long}, {"d", doubles}, {"t", triples}},
                                     {DDS_TYPECODE_MEMBER_REQUIRED, DDS_TYPECODE_MEMBER_OPTIONAL});
    // Generating access information writes into the type code and swaps member types, so it works
    // on a clone and `type` stays as it was built.
    DDS_TypeCode *copy = t.keep(DDS_TypeCodeFactory_clone_tc(t.factory(), type, &ex));
    Plugins p(copy);
    ASSERT_NE(nullptr, p.tree);
    DDS_UnsignedLong size = 0;
    ASSERT_TRUE(DDS_SqlTypeInterpreter_generateSampleAccessInfos(p.tree, &size, 0));
    // The interpreter and the plug-in must agree on the record size, since both work on the same
    // image.
    EXPECT_EQ(p.root->size, size);
    const VOXXCdrSampleAccessInfo *sai = copy->_sampleAccessInfo;
    ASSERT_NE(nullptr, sai);
    EXPECT_EQ(VOX_XCDR_SAMPLE_ACCESS_INFO_SQL_FILTER, sai->language);
    EXPECT_EQ(size, sai->typeSize);
    // The long sits at 0. The optional long is an 8-octet reference, moved from 4 to 8, the first
    // sequence follows at 16, and the second at 16 + 56 = 72.
    EXPECT_EQ(0u, sai->memberAccessInfos[0].offset);
    EXPECT_EQ(8u, sai->memberAccessInfos[1].offset);
    EXPECT_EQ(16u, sai->memberAccessInfos[2].offset);
    EXPECT_EQ(72u, sai->memberAccessInfos[3].offset);
    // The optional member now points to a shared built-in twin whose access information describes
    // a reference to 4 octets, so no description is made for this type alone.
    EXPECT_EQ(&DDS_g_tc_long_opt, copy->_members[1]._typeCode);
    EXPECT_EQ(&DDS_g_sqlfilter_sai_4Bytes_optional, DDS_g_tc_long_opt._sampleAccessInfo);
    EXPECT_EQ(&DDS_g_sqlfilter_sai_sequence_8Bytes, copy->_members[2]._typeCode->_sampleAccessInfo);
    EXPECT_EQ(&DDS_g_sqlfilter_sai_sequence_NBytes, copy->_members[3]._typeCode->_sampleAccessInfo);
    // A primitive maps to its optional twin, and a type without one comes back unchanged, so the
    // caller can use the result either way.
    EXPECT_EQ(&DDS_g_tc_double_opt, DDS_SqlTypeInterpreter_getBuiltinTc(&DDS_g_tc_double));
    EXPECT_EQ(copy, DDS_SqlTypeInterpreter_getBuiltinTc(copy));
    // Has to run while the copy is still alive, that is before `t` deletes it. It also clears the
    // pointers set on nested member types, as the last check shows.
    EXPECT_TRUE(DDS_SqlTypeInterpreter_finalizeSampleAccessInfosAndPlugins(copy));
    EXPECT_EQ(nullptr, copy->_sampleAccessInfo);
    EXPECT_EQ(nullptr, copy->_members[2]._typeCode->_sampleAccessInfo);
}

// The callbacks take their memory from the arena the interpreter's context carries.
TEST(SqlTypeInterpreter, CallbacksTakeMemoryFromTheArena)
{
    Types t;
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    DDS_TypeCode *doubles = t.keep(DDS_TypeCodeFactory_create_sequence_tc(t.factory(), 0, &DDS_g_tc_double, &ex));
    DDS_TypeCode *type = t.structure("Arena", DDS_FINAL_EXTENSIBILITY, {{"d", doubles}, {"b", &DDS_g_tc_long}},
                                     {DDS_TYPECODE_MEMBER_REQUIRED, DDS_TYPECODE_MEMBER_OPTIONAL});
    // This type is not registered with `t`; it is handed to the support below.
    DDS_TypeCode *sample = DDS_SqlFilter_createFilterSampleTypecode(type, nullptr, 0);
    ASSERT_NE(nullptr, sample);
    DDS_SqlTypeSupportGlobalUnionMap *map = DDS_SqlTypeSupport_GlobalUnionMap_new();
    DDS_SqlTypeSupport_DynamicType *tree = DDS_SqlTypeSupport_create_dynamic_type(sample, kAlignment, map, DDS_BOOLEAN_TRUE);
    ASSERT_NE(nullptr, tree);
    DDS_SqlTypePlugin support;
    // The first block is 16 octets, less than the record needs, because the sequence header alone
    // takes 56.
    const DDS_SqlTypeSupportBufferQos small = {16, DDS_BOOLEAN_FALSE};
    // A first block below the record's size is raised to it.
    ASSERT_TRUE(DDS_SqlTypeSupport_initialize(&support, map, tree, &small, nullptr));
    support.type_code = sample;
    ASSERT_NE(nullptr, support.sample);
    EXPECT_GE(support.max_total_size, DDS_SqlTypeSupport_get_data_plugin(&support)->size);
    // The tree serves to initialize the support. From here on the test needs only the support and
    // its buffer manager.
    DDS_SqlTypeSupport_delete_dynamic_type(tree);
    VOXXCdrProgramContext context;
    VOXXCdrProgramContext_initialize(&context);
    // The buffer manager is the arena, and this field is how the callbacks reach it.
    context.memoryContext = support.buffer_manager;

    // The sequence header is laid over these octets, so they must be aligned to 8 and hold at
    // least 56. All zero means an empty sequence that has no buffer yet.
    alignas(8) char record[64] = {0};
    // Starts as failed, so the callback has to clear it to report success.
    uint8_t failed = 1;
    VOXXCdrMemberValue v = DDS_SqlTypeInterpreter_setSequenceMemberElementCount8Bytes(
            &failed, record, 3, 0, doubles, nullptr, VOX_TRUE, VOX_TRUE, VOX_FALSE, &context);
    EXPECT_EQ(0, failed);
    // The returned value is the element buffer, where the interpreter would write the elements
    // next.
    ASSERT_NE(nullptr, v.value);
    auto *sequence = reinterpret_cast<DDS_DoubleSeq *>(record);
    EXPECT_EQ(3, DDS_DoubleSeq_get_length(sequence));
    EXPECT_EQ(3, DDS_DoubleSeq_get_maximum(sequence));
    // A shorter count keeps the buffer.
    failed = 1;
    VOXXCdrMemberValue again = DDS_SqlTypeInterpreter_setSequenceMemberElementCount8Bytes(
            &failed, record, 2, 0, doubles, nullptr, VOX_TRUE, VOX_TRUE, VOX_FALSE, &context);
    // The buffer already holds three elements, so a count of two changes the length and takes
    // nothing more from the arena.
    EXPECT_EQ(v.value, again.value);
    EXPECT_EQ(2, DDS_DoubleSeq_get_length(sequence));

    char *text = nullptr;
    failed = 1;
    // Here the slot is the character pointer itself. The callback stores the new buffer in it and
    // returns the same address.
    v = DDS_SqlTypeInterpreter_setStringElementCount(&failed, &text, 6, 0, nullptr, nullptr, VOX_TRUE, VOX_TRUE,
                                                     VOX_FALSE, &context);
    EXPECT_EQ(0, failed);
    EXPECT_EQ(v.value, text);

    // An optional member's value: created on demand, then found again; the member finalizer only
    // empties the slot.
    const DDS_TypeCodeMember *optional = &type->_members[1];
    // Stands for a record with a long at 0 and the reference slot at 8. A zero slot means that the
    // optional member is absent.
    alignas(8) char owner[16] = {0};
    EXPECT_TRUE(DDS_SqlTypeInterpreter_getReferenceMemberValuePointer(owner, nullptr, 8, nullptr, &DDS_g_tc_long_opt,
                                                                      optional, VOX_FALSE, &context).nil);
    // The flag before the context asks for the value to be created. With it off, the empty slot
    // above gave nil; with it on, memory is taken and its address stored in the slot.
    v = DDS_SqlTypeInterpreter_getReferenceMemberValuePointer(owner, nullptr, 8, nullptr,
                                                              DDS_SqlTypeInterpreter_getBuiltinTc(&DDS_g_tc_long),
                                                              optional, VOX_TRUE, &context);
    ASSERT_NE(nullptr, v.value);
    void *stored = nullptr;
    // The slot lies in a char array, so the pointer is copied out rather than read through a cast.
    std::memcpy(&stored, owner + 8, sizeof stored);
    EXPECT_EQ(v.value, stored);
    // The value itself came from the arena and goes with it, so the slot is cleared without
    // freeing what it pointed to.
    DDS_SqlTypeInterpreter_finalizeMember(owner, 8, optional);
    std::memcpy(&stored, owner + 8, sizeof stored);
    EXPECT_EQ(nullptr, stored);
    // Without an arena nothing is taken.
    EXPECT_TRUE(DDS_SqlTypeInterpreter_getReferenceMemberValuePointer(owner, nullptr, 8, nullptr, &DDS_g_tc_long_opt,
                                                                      optional, VOX_TRUE, nullptr).nil);

    // Releases the arena with the buffers taken above, so the sequence, the text and the optional
    // value must not be used after this.
    DDS_SqlTypeSupport_finalize(&support);
    DDS_SqlTypeSupport_GlobalUnionMap_delete(map);
}


// Only the members along the fields an expression reads are referenced: the others are skipped by
// the per-kind handlers, and their interpreter access entries are marked skipped unless member skip
// is disabled when the filter is compiled.
TEST(SqlTypeSupportReferences, OnlyTheMembersTheExpressionReadsAreReferenced)
{
    Types t;
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    DDS_TypeCode *text = t.keep(DDS_TypeCodeFactory_create_string_tc(t.factory(), 20, &ex));
    DDS_TypeCode *inner = t.structure("RefInner", DDS_FINAL_EXTENSIBILITY, {{"x", &DDS_g_tc_long}, {"name", text}});
    // The elements have the same type as the member `in`, which lets the cases show that
    // references are kept per path and not per type.
    DDS_TypeCode *inners = t.keep(DDS_TypeCodeFactory_create_sequence_tc(t.factory(), 4, inner, &ex));
    DDS_TypeCode *u = t.unionOf(&DDS_g_tc_long, -1, {{{1}, &DDS_g_tc_long}, {{2}, text}});
    DDS_TypeCode *type = t.structure("Refs", DDS_FINAL_EXTENSIBILITY,
                                     {{"a", &DDS_g_tc_long}, {"s", text}, {"in", inner}, {"q", inners}, {"u", u}});
    // In these lists 1 means skipped and 0 means referenced.
    struct Case {
        const char *expression;
        std::vector<int> skipped;       // per member of "Refs"
        std::vector<int> innerSkipped;  // per member of "in"
        std::vector<int> elementSkipped; // per member of an element of "q" (same type as "in")
        std::vector<int> branchSkipped; // per branch of "u"
    };
    // Reading u._d references the union but neither of its branches. Reading q[1].x references `x`
    // in the elements, while `in`, of the same type, stays skipped. Comparing `s` with NULL counts
    // as reading it.
    const Case cases[] = {
        {"a = 1", {0, 1, 1, 1, 1}, {1, 1}, {1, 1}, {1, 1}},
        {"in.name = 'x' OR u._d = 2", {1, 1, 0, 1, 0}, {1, 0}, {1, 1}, {1, 1}},
        {"q[1].x = 3 AND u.m1 = 'y'", {1, 1, 1, 0, 0}, {1, 1}, {0, 1}, {1, 0}},
        {"s = NULL", {1, 0, 1, 1, 1}, {1, 1}, {1, 1}, {1, 1}},
    };
    for (bool skipDisabled : {false, true}) {
        // This is a global switch that acts on filters compiled afterwards, so it is set before
        // the compile calls and put back after the loops.
        if (skipDisabled) DDS_SqlTypeSupport_disable_member_skip();
        for (const Case &c : cases) {
            void *compiled = nullptr;
            ASSERT_EQ(DDS_RETCODE_OK, DDS_SqlFilter_compile(nullptr, &compiled, c.expression, nullptr, type, nullptr, nullptr))
                    << c.expression;
            auto *program = static_cast<DDS_SqlFilterProgram *>(compiled);
            ASSERT_NE(nullptr, program->image) << c.expression;
            const DDS_SqlTypePlugin &support = program->image->typeSupport();
            const DDS_SqlTypeSupportDynamicTypePlugin *data = DDS_SqlTypeSupport_get_data_plugin(&support);
            ASSERT_NE(nullptr, data);
            // The sample type wraps the user's type as its first member, so the access information
            // of interest is one level down.
            const DDS_TypeCode *copy = support.type_code->_members[0]._typeCode;
            const VOXXCdrSampleAccessInfo *sai = copy->_sampleAccessInfo;
            ASSERT_NE(nullptr, sai);
            for (std::size_t i = 0; i < c.skipped.size(); ++i) {
                // The plug-in's flag follows the expression whether or not skipping is disabled.
                // The switch shows only in the interpreter's entries, where it forces 0.
                EXPECT_EQ(c.skipped[i], data->member[i]->skip) << c.expression << " member " << i;
                EXPECT_EQ(skipDisabled ? 0u : static_cast<uint32_t>(c.skipped[i]), sai->memberAccessInfos[i].skip)
                        << c.expression << " entry " << i << " skip disabled " << skipDisabled;
            }
            const DDS_SqlTypeSupportDynamicTypePlugin *in = data->member[2]->type_plugin;
            for (std::size_t i = 0; i < c.innerSkipped.size(); ++i) {
                EXPECT_EQ(c.innerSkipped[i], in->member[i]->skip) << c.expression << " in member " << i;
            }
            // A sequence has its own plug-in, with the element's plug-in below it, so one more
            // step is needed than for `in`.
            const DDS_SqlTypeSupportDynamicTypePlugin *element = data->member[3]->type_plugin->u2.contained_plugin;
            for (std::size_t i = 0; i < c.elementSkipped.size(); ++i) {
                EXPECT_EQ(c.elementSkipped[i], element->member[i]->skip) << c.expression << " q element member " << i;
            }
            const DDS_SqlTypeSupportDynamicTypePlugin *branches = data->member[4]->type_plugin;
            for (std::size_t i = 0; i < c.branchSkipped.size(); ++i) {
                EXPECT_EQ(c.branchSkipped[i], branches->member[i]->skip) << c.expression << " branch " << i;
            }
            // The plug-ins, the copy and the access entries belong to the program, so it is
            // finalized only after the last comparison.
            DDS_SqlFilter_finalize(nullptr, compiled);
        }
    }
    DDS_SqlTypeSupport_enable_member_skip();

    // Skipped members are passed over in the data by both readers: the answer stays the same.
    const char sample[] = {
        0x00, 0x01, 0x00, 0x00,             // CDR_LE
        7, 0, 0, 0,                         // a
        3, 0, 0, 0, 'a', 'b', 0, 0,         // s = "ab"
        9, 0, 0, 0, 2, 0, 0, 0, 'z', 0, 0, 0,  // in = {9, "z"}
        2, 0, 0, 0,                         // q: two elements
        4, 0, 0, 0, 2, 0, 0, 0, 'p', 0, 0, 0,
        5, 0, 0, 0, 2, 0, 0, 0, 'r', 0, 0, 0,
        2, 0, 0, 0, 2, 0, 0, 0, 'y', 0,     // u = m1 "y"
    };
    const std::vector<char> bytes(sample, sample + sizeof sample);
    for (bool legacy : {false, true}) {
        EXPECT_EQ(1, evaluateBytes(type, "a = 7", bytes, legacy)) << legacy;
        // To reach these values a reader must pass over `s` and the name in the first element.
        // Strings vary in length, so a wrong skip would shift everything after it. Indices start
        // at 0, so q[1] is the element holding 5.
        EXPECT_EQ(1, evaluateBytes(type, "in.name = 'z' AND q[1].x = 5", bytes, legacy)) << legacy;
        EXPECT_EQ(1, evaluateBytes(type, "u.m1 = 'y' AND s = 'ab'", bytes, legacy)) << legacy;
        // The text 'r' is in the second element and the first holds 'p', so a reader that lost its
        // place could wrongly answer 1 here.
        EXPECT_EQ(0, evaluateBytes(type, "q[0].name = 'r'", bytes, legacy)) << legacy;
    }
}


// A first buffer smaller than the sample record, zero included, is raised to the record's size with
// a message; DDS_LENGTH_UNLIMITED and sizes that hold the record are taken without one.
TEST(SqlTypeSupportReferences, SmallFirstBufferIsRaisedToTheRecordSize)
{
    Types t;
    DDS_TypeCode *type = t.structure("Buffered", DDS_FINAL_EXTENSIBILITY, {{"a", &DDS_g_tc_long}, {"b", &DDS_g_tc_double}});
    // The compilation succeeds in each case, so the raise shows only as a log message, and the
    // verbosity is set to let it through.
    testsupport::LogVerbosity verbosity(KOVA_CONFIG_LOG_VERBOSITY_STATUS_LOCAL);
    // The record takes 16 octets, with the long at 0 and the double at 8, so 16 is the smallest
    // size accepted as it is. Negative sizes are raised like small ones, except the one that means
    // unlimited.
    const struct {
        DDS_Long minBufferSize;
        bool raised;
    } cases[] = {{0, true}, {1, true}, {-5, true}, {DDS_LENGTH_UNLIMITED, false}, {16, false}, {32768, false}};
    for (const auto &c : cases) {
        DDS_SqlFilterGeneratorQos qos = DDS_SQLFILTER_QOS_DEFAULT;
        qos.min_buffer_size = c.minBufferSize;
        // A new capture for each turn keeps the message of one case from counting for the next.
        testsupport::LogCapture log;
        void *program = nullptr;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_SqlFilter_compile(&qos, &program, "a = 1", nullptr, type, nullptr, nullptr))
                << c.minBufferSize;
        const std::string expected = "Buffer max size of " + std::to_string(c.minBufferSize) + " is too small; using 16";
        EXPECT_EQ(c.raised, log.contains(expected)) << c.minBufferSize << ": " << log.joined();
        DDS_SqlFilter_finalize(nullptr, program);
    }
}


// The base part of a value type is handled at the running offset, which then advances by the base's
// size; the element callback reads one element with the element plug-in at its offset.
TEST(SqlTypeSupportHandlers, ParentHandlersAndElementCallback)
{
    Types t;
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    DDS_TypeCode *base = t.keep(DDS_TypeCodeFactory_create_value_tc(t.factory(), "Base", DDS_VM_NONE, nullptr, nullptr, &ex));
    DDS_TypeCode_add_member(base, "a", DDS_TYPECODE_MEMBER_ID_AUTO, &DDS_g_tc_long, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    DDS_TypeCode_add_member(base, "c", DDS_TYPECODE_MEMBER_ID_AUTO, &DDS_g_tc_short, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    DDS_TypeCode *derived = t.keep(DDS_TypeCodeFactory_create_value_tc(t.factory(), "Derived", DDS_VM_NONE, base, nullptr, &ex));
    DDS_TypeCode_add_member(derived, "b", DDS_TYPECODE_MEMBER_ID_AUTO, &DDS_g_tc_long, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    Plugins p(derived);
    ASSERT_NE(nullptr, p.root);
    DDS_SqlTypeSupportDynamicTypePlugin *parent = p.root->parent_plugin;
    ASSERT_NE(nullptr, parent);
    // The long and the short end at 6, and the size is rounded up to 8 for the long's alignment,
    // so the derived part starts at 8.
    ASSERT_EQ(8u, parent->size);

    // a = 1, c = 2, b = 3 (little endian).
    char data[12] = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0};
    VOXCdrStream stream;
    VOXCdrStream_init(&stream);
    VOXCdrStream_set(&stream, data, sizeof data);
    // The data has no encapsulation header, so the byte order the reader would take from one is
    // set by hand.
    ASSERT_TRUE(VOXCdrStream_setEncapsulationKind(&stream, 0x0001));
    alignas(8) char image[16] = {0};
    DDS_UnsignedLong offset = 0;
    EXPECT_TRUE(DDS_SqlTypeSupport_initialize_parent_Struct(parent, image, &offset));
    EXPECT_EQ(8u, offset);
    // The handlers add to the offset, so it goes back to 0 for the base to be read into the start
    // of the image.
    offset = 0;
    ASSERT_TRUE(DDS_SqlTypeSupport_deserialize_parent_Struct(parent, &stream, image, &offset));
    EXPECT_EQ(8u, offset);
    DDS_Long a = 0;
    DDS_Short c = 0;
    std::memcpy(&a, image, sizeof a);
    std::memcpy(&c, image + 4, sizeof c);
    EXPECT_EQ(1, a);
    EXPECT_EQ(2, c);
    DDS_SqlTypeSupport_free_parent_Struct(parent, image, &offset);
    // The offset was not reset before this call. It entered as 8 and grew by the base's size,
    // though the base holds nothing to release.
    EXPECT_EQ(16u, offset);

    // The next value read by the element callback at offset 4 of the element.
    DDS_SqlTypeSupportElementParam param = {p.root->member[0]->type_plugin, 4, DDS_BOOLEAN_FALSE};
    alignas(8) char element[8] = {0};
    // The stream stopped after `c`, at 6. Reading a long first aligns it to 8, where `b` starts,
    // so the base handler need not consume the trailing padding itself.
    EXPECT_TRUE(DDS_SqlTypeSupport_deserializeWrapper(&param, element, &stream));
    DDS_Long b = 0;
    std::memcpy(&b, element + 4, sizeof b);
    EXPECT_EQ(3, b);

    // Missing arguments are refused.
    EXPECT_FALSE(DDS_SqlTypeSupport_initialize_parent_Struct(parent, image, nullptr));
    // A missing plug-in, offset or parameter yields false. The free handler returns nothing, so
    // for it the check is that the call comes back.
    EXPECT_FALSE(DDS_SqlTypeSupport_deserialize_parent_Struct(nullptr, &stream, image, &offset));
    EXPECT_FALSE(DDS_SqlTypeSupport_deserializeWrapper(nullptr, element, &stream));
    DDS_SqlTypeSupport_free_parent_Struct(nullptr, image, &offset);
}


// An optional array member is one reference to a block holding the array: the out-of-line bound
// counts that block, so a sample carrying the array is read whole by either reader.
TEST(SqlTypeSupportLayout, OptionalArrayMemberIsCountedAndRead)
{
    Types t;
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    DDS_UnsignedLongSeq dims = DDS_SEQUENCE_INITIALIZER;
    DDS_UnsignedLong hundred[1] = {100};
    DDS_UnsignedLongSeq_from_array(&dims, hundred, 1);
    DDS_TypeCode *arr = t.keep(DDS_TypeCodeFactory_create_array_tc(t.factory(), &dims, &DDS_g_tc_long, &ex));
    DDS_UnsignedLongSeq_finalize(&dims);
    DDS_TypeCode *type = t.structure("OptArr", DDS_FINAL_EXTENSIBILITY, {{"a", &DDS_g_tc_long}, {"arr", arr}},
                                     {DDS_TYPECODE_MEMBER_REQUIRED, DDS_TYPECODE_MEMBER_OPTIONAL});
    Plugins p(type);
    ASSERT_NE(nullptr, p.root);
    // The record holds the long and one 8-octet reference. The 400 octets of the array are out of
    // line and show up in the next bound instead.
    EXPECT_EQ(16u, p.root->size);
    EXPECT_EQ(400u + 7u, DDS_SqlTypeSupport_DynamicType_calculate_heap_max_size(p.root, DDS_BOOLEAN_FALSE));

    // CDR_LE: a = 1, then arr in a parameter of 400 octets holding 0, 1, 2, ...
    std::vector<char> present = {0x00, 0x01, 0x00, 0x00, 1, 0, 0, 0};
    // Ids are automatic, so the parameter header is built from the id the type code reports and
    // not from a fixed number.
    const DDS_Long id = DDS_TypeCode_member_id(type, 1, &ex);
    std::vector<char> absent = present;
    // Appends the parameter header to both samples: two octets of id and two of length, low octet
    // first. For 400, or 0x190, the length octets are 0x90 and 0x01; a length of 0 marks the
    // member as absent.
    for (std::vector<char> *bytes : {&present, &absent}) {
        const int length = bytes == &present ? 400 : 0;
        bytes->push_back(static_cast<char>(id & 0xff));
        bytes->push_back(static_cast<char>((id >> 8) & 0xff));
        bytes->push_back(static_cast<char>(length & 0xff));
        bytes->push_back(static_cast<char>(length >> 8));
    }
    // The values stay below 100, so the low octet carries the number and the other three are zero.
    for (int i = 0; i < 100; ++i) {
        present.push_back(static_cast<char>(i));
        present.insert(present.end(), 3, 0);
    }
    for (bool legacy : {false, true}) {
        EXPECT_EQ(1, evaluateBytes(type, "a = 1", present, legacy)) << legacy;
        // Element 99 is the last one, so the whole block must have been read and not just its
        // beginning.
        EXPECT_EQ(1, evaluateBytes(type, "arr[5] = 5 AND arr[99] = 99", present, legacy)) << legacy;
        EXPECT_EQ(0, evaluateBytes(type, "arr = NULL", present, legacy)) << legacy;
        EXPECT_EQ(1, evaluateBytes(type, "arr = NULL AND a = 1", absent, legacy)) << legacy;
    }
}


// A string or sequence of bound 0 is unbounded: its out-of-line bound saturates, and samples whose
// texts and elements pass the first buffer are read by either reader.
TEST(SqlTypeSupportLayout, UnboundedMembersAreCountedAndRead)
{
    Types t;
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    DDS_TypeCode *longs = t.keep(DDS_TypeCodeFactory_create_sequence_tc(t.factory(), 0, &DDS_g_tc_long, &ex));
    DDS_TypeCode *text = t.keep(DDS_TypeCodeFactory_create_string_tc(t.factory(), 0, &ex));
    DDS_TypeCode *wide = t.keep(DDS_TypeCodeFactory_create_wstring_tc(t.factory(), 0, &ex));
    DDS_TypeCode *type = t.structure("Unbounded", DDS_FINAL_EXTENSIBILITY,
                                     {{"a", &DDS_g_tc_long}, {"q", longs}, {"s", text}, {"w", wide}});
    // Each member type stands alone in a structure, so each must reach the ceiling by itself.
    for (const DDS_TypeCode *member : {longs, text, wide}) {
        Plugins p(t.structure("One", DDS_FINAL_EXTENSIBILITY, {{"m", member}}));
        ASSERT_NE(nullptr, p.root);
        EXPECT_EQ(0x7ffffbffu, DDS_SqlTypeSupport_DynamicType_calculate_heap_max_size(p.root, DDS_BOOLEAN_FALSE));
    }

    // CDR_LE: a = 1, q = 0, 1, 2, ... (10000 elements), s = 40000 'x', w = "ab".
    std::vector<char> bytes = {0x00, 0x01, 0x00, 0x00, 1, 0, 0, 0};
    // Writes a 32-bit number low octet first: 10000, or 0x2710, becomes 0x10, 0x27, 0, 0. It
    // serves for the lengths and for the elements.
    auto count = [&bytes](uint32_t n) {
        for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<char>((n >> (8 * k)) & 0xff));
    };
    count(10000);
    for (uint32_t i = 0; i < 10000; ++i) count(i);
    // The length of a string counts its terminating zero, hence one more than the 40000
    // characters.
    count(40001);
    bytes.insert(bytes.end(), 40000, 'x');
    bytes.push_back(0);
    while (bytes.size() % 4 != 0) bytes.push_back(0);
    // The next length must be aligned to 4. The vector has 80017 octets after the string and is
    // padded to 80020; counting the 4-octet header in does not change the alignment. The wide
    // string's length is in octets: two characters and a terminator of 2 octets each.
    count(6);
    for (char c : {'a', '\0', 'b', '\0', '\0', '\0'}) bytes.push_back(c);
    for (bool legacy : {false, true}) {
        EXPECT_EQ(1, evaluateBytes(type, "a = 1", bytes, legacy)) << legacy;
        EXPECT_EQ(1, evaluateBytes(type, "s LIKE 'xx%' AND w = 'ab'", bytes, legacy)) << legacy;
        // The text begins with 'x' but is far longer, so equality must compare the whole string.
        EXPECT_EQ(0, evaluateBytes(type, "s = 'x'", bytes, legacy)) << legacy;
    }
}


// A 64-bit discriminator selects the branch of its label in both readers; a value beyond the
// labels' 32 bits selects no labelled branch.
TEST(SqlTypeSupportHandlers, SixtyFourBitDiscriminatorSelectsItsBranch)
{
    Types t;
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    DDS_TypeCode *text = t.keep(DDS_TypeCodeFactory_create_string_tc(t.factory(), 20, &ex));
    // CDR_LE: the discriminator (8 octets), then the branch.
    auto sample = [](uint64_t discriminator, std::vector<char> branch) {
        // The header is followed by the discriminator with its low octet first. The 8 octets leave
        // the branch aligned, so no padding goes between them.
        std::vector<char> bytes = {0x00, 0x01, 0x00, 0x00};
        for (int k = 0; k < 8; ++k) bytes.push_back(static_cast<char>((discriminator >> (8 * k)) & 0xff));
        bytes.insert(bytes.end(), branch.begin(), branch.end());
        return bytes;
    };
    // The length 3 counts the terminator, and the final zero pads the text to 4 octets.
    const std::vector<char> hi = {3, 0, 0, 0, 'h', 'i', 0, 0};
    const std::vector<char> nine = {9, 0, 0, 0};
    for (const DDS_TypeCode *discriminator : {&DDS_g_tc_longlong, &DDS_g_tc_ulonglong}) {
        DDS_TypeCode *u = t.unionOf(discriminator, -1, {{{5}, &DDS_g_tc_long}, {{7}, text}});
        DDS_TypeCode *type = t.structure("Wide", DDS_FINAL_EXTENSIBILITY, {{"u", u}});
        // The value 0x100000007 has 7 in its low 32 bits, so a reader that cut it down would
        // select m1 and answer 1. It must select no branch, while u._d still compares as the full
        // number, 4294967303.
        const struct {
            uint64_t discriminator;
            std::vector<char> branch;
            const char *expression;
            int expected;
        } cases[] = {
            {7, hi, "u.m1 = 'hi'", 1},
            {7, hi, "u.m0 = 9", 0},
            {5, nine, "u.m0 = 9", 1},
            {0x100000007ULL, hi, "u.m1 = 'hi'", 0},
            {0x100000007ULL, hi, "u._d = 4294967303L", 1},
        };
        for (const auto &c : cases) {
            for (bool legacy : {false, true}) {
                EXPECT_EQ(c.expected, evaluateBytes(type, c.expression, sample(c.discriminator, c.branch), legacy))
                        << c.expression << " discriminator " << c.discriminator << " legacy " << legacy;
            }
        }
    }
    DDS_Long label = 0;
    const int64_t minusThree = -3;
    const uint64_t wide = 0x100000007ULL;
    EXPECT_TRUE(DDS_SqlTypeSupport_DynamicType_get_label(DDS_TK_LONGLONG, &minusThree, &label));
    EXPECT_EQ(-3, label);
    // The value does not fit a 32-bit label, so the call reports failure instead of returning the
    // truncated 7.
    EXPECT_FALSE(DDS_SqlTypeSupport_DynamicType_get_label(DDS_TK_ULONGLONG, &wide, &label));
}


// A label matches a received discriminator in the discriminator's width, as the core's reader
// matches it: a char label written as a negative number.
TEST(SqlTypeSupportHandlers, LabelsMatchInTheDiscriminatorsWidth)
{
    Types t;
    // The octet 0xE9 is 233 unsigned and 233 - 256 = -23 signed, so it matches the label -23 only
    // when both are taken as 8 bits. Likewise 0xFFFE is -2 in 16 bits.
    const struct {
        const DDS_TypeCode *discriminator;
        DDS_Long label;
        std::vector<char> value;  // the discriminator's encoding, padded to 4 octets
    } cases[] = {
        {&DDS_g_tc_char, -23, {static_cast<char>(0xE9), 0, 0, 0}},
        {&DDS_g_tc_short, -2, {static_cast<char>(0xFE), static_cast<char>(0xFF), 0, 0}},
    };
    for (const auto &c : cases) {
        // The second branch has another label and type, so the long can be read as m0 only if the
        // negative label was matched.
        DDS_TypeCode *u = t.unionOf(c.discriminator, -1, {{{c.label}, &DDS_g_tc_long}, {{3}, &DDS_g_tc_short}});
        DDS_TypeCode *type = t.structure("Narrow", DDS_FINAL_EXTENSIBILITY, {{"u", u}});
        std::vector<char> bytes = {0x00, 0x01, 0x00, 0x00};
        bytes.insert(bytes.end(), c.value.begin(), c.value.end());
        for (char octet : {42, 0, 0, 0}) bytes.push_back(octet);  // the long branch
        for (bool legacy : {false, true}) {
            EXPECT_EQ(1, evaluateBytes(type, "u.m0 = 42", bytes, legacy)) << c.label << " legacy " << legacy;
        }
    }
}

}  // namespace
