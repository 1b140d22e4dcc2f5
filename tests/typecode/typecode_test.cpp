// TypeCodes built through the factory and queried back, in memory and in serialized form.
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "common/dds_log.h"
#include "cdr/cdr_stream.h"
#include "cdr/cdr_typecode.h"
#include "redevadi/dynamicdata/dds_c_dynamic_data.h"
#include "log/log_common.h"
#include "redevadi.h"
#include "test_support.h"

namespace {

// The factory's singleton holds heap blocks for the whole process: make it before any test counts.
class FactoryEnvironment : public ::testing::Environment {
public:
    // ASSERT_NE is a fatal failure, and GoogleTest runs no test after a fatal failure in a global
    // environment. A missing factory therefore stops the run here, once, instead of surfacing as a
    // crash in whichever test comes first.
    void SetUp() override { ASSERT_NE(nullptr, DDS_TypeCodeFactory_get_instance()); }
};
// A namespace-scope initializer runs before main, so the environment is registered before the
// tests start. GoogleTest takes ownership of the pointer and deletes it, which is why nothing here
// does.
const auto *const g_environment = ::testing::AddGlobalTestEnvironment(new FactoryEnvironment);

// Fixture with builders for the composite kinds. Each builder fills a member sequence, calls the
// factory, finalizes the sequence and passes the result to keep(), so a test can nest builder
// calls without releasing anything itself. A test that deletes or hands away a kept TypeCode has
// to take it out of owned_ first.
class TypeCodeTest : public testsupport::HeapCheckedTest {
protected:
    // The order matters: the kept TypeCodes are released before the base class's TearDown runs,
    // because blocks still held at that point would count as left over from the test.
    void TearDown() override
    {
        // Deletion goes in order of creation, so an inner type goes before the struct or sequence
        // built from it. That works because composites hold copies of member types that are not
        // builtin, as StructMembersAndExceptionCodes checks.
        for (DDS_TypeCode *tc : owned_) {
            // The code starts at 0 for each TypeCode, and the check below is non-fatal, so one
            // failed deletion is reported without keeping the rest from being released.
            DDS_ExceptionCode_t ex = 0;
            DDS_TypeCodeFactory_delete_tc(factory_, tc, &ex);
            EXPECT_EQ(0, ex);
        }
        owned_.clear();
        HeapCheckedTest::TearDown();
    }
    // Null passes straight through and is not recorded. Creation calls that are meant to fail can
    // therefore be wrapped too: the test compares the result with nullptr and TearDown has nothing
    // to delete.
    DDS_TypeCode *keep(DDS_TypeCode *tc)
    {
        if (tc != nullptr) {
            owned_.push_back(tc);
        }
        return tc;
    }

    // One row of a struct description. The defaults describe a required non-key member whose id
    // the factory picks, so {"y", &DDS_g_tc_double} is enough, while {"label", str, false, true}
    // reaches the optional flag.
    struct Member {
        const char *name;
        const DDS_TypeCode *type;
        bool key = false;
        bool optional = false;
        DDS_Long id = DDS_TYPECODE_MEMBER_ID_INVALID;
    };
    // Returns null when the factory refuses the description. A test that wants the reason passes
    // ex; otherwise the code is dropped and the null result is the sole sign of failure.
    DDS_TypeCode *makeStruct(const char *name, std::vector<Member> members,
                             DDS_ExtensibilityKind ext = DDS_EXTENSIBLE_EXTENSIBILITY, DDS_ExceptionCode_t *ex = nullptr)
    {
        DDS_StructMemberSeq seq = DDS_SEQUENCE_INITIALIZER;
        // Length and maximum are both set to the member count up front, so get_reference is valid
        // for each index of the loop. An empty vector gives a sequence of length 0, which makes a
        // struct without members.
        DDS_StructMemberSeq_ensure_length(&seq, static_cast<DDS_Long>(members.size()),
                                          static_cast<DDS_Long>(members.size()));
        for (size_t i = 0; i < members.size(); ++i) {
            DDS_StructMember *m = DDS_StructMemberSeq_get_reference(&seq, static_cast<DDS_Long>(i));
            // The sequence element takes a non-const char *, while the names are string literals.
            // The cast is sound as long as nobody writes through the pointer or frees it.
            m->name = const_cast<char *>(members[i].name);
            m->type = members[i].type;
            m->is_key = members[i].key;
            m->is_optional = members[i].optional;
            m->id = members[i].id;
        }
        DDS_ExceptionCode_t local = 0;
        DDS_TypeCode *tc = DDS_TypeCodeFactory_create_struct_tc_ex(factory_, name, ext, &seq, ex != nullptr ? ex : &local);
        // The sequence is scratch storage. It is finalized whether or not creation worked, and the
        // TypeCode is used long after this point, so it cannot depend on the sequence's memory.
        DDS_StructMemberSeq_finalize(&seq);
        return keep(tc);
    }
    // One union branch. Several labels may select the same member; an empty list is used on
    // purpose to provoke a refusal.
    struct UnionMember {
        const char *name;
        std::vector<DDS_Long> labels;
        const DDS_TypeCode *type;
    };
    // The discriminator is long for every union built here. defaultIndex is a position in members,
    // not a label, and -1 means that no member is the default.
    DDS_TypeCode *makeUnion(const char *name, DDS_Long defaultIndex, std::vector<UnionMember> members,
                            DDS_ExceptionCode_t *ex = nullptr)
    {
        DDS_UnionMemberSeq seq = DDS_SEQUENCE_INITIALIZER;
        DDS_UnionMemberSeq_ensure_length(&seq, static_cast<DDS_Long>(members.size()),
                                         static_cast<DDS_Long>(members.size()));
        for (size_t i = 0; i < members.size(); ++i) {
            DDS_UnionMember *m = DDS_UnionMemberSeq_get_reference(&seq, static_cast<DDS_Long>(i));
            m->name = const_cast<char *>(members[i].name);
            m->type = members[i].type;
            // Each member has its own nested label sequence, filled from the vector. For an empty
            // vector data() may be null, but the length passed along is then 0.
            DDS_LongSeq_from_array(&m->labels, members[i].labels.data(), static_cast<DDS_Long>(members[i].labels.size()));
        }
        DDS_ExceptionCode_t local = 0;
        DDS_TypeCode *tc = DDS_TypeCodeFactory_create_union_tc(factory_, name, &DDS_g_tc_long, defaultIndex, &seq,
                                                               ex != nullptr ? ex : &local);
        DDS_UnionMemberSeq_finalize(&seq);
        return keep(tc);
    }
    // There is no way to pass an exception code here: a refused enum shows up just as a null
    // result. The pairs are name and ordinal, and the order of the vector becomes the member
    // index.
    DDS_TypeCode *makeEnum(const char *name, std::vector<std::pair<const char *, DDS_Long>> members)
    {
        DDS_EnumMemberSeq seq = DDS_SEQUENCE_INITIALIZER;
        DDS_EnumMemberSeq_ensure_length(&seq, static_cast<DDS_Long>(members.size()),
                                        static_cast<DDS_Long>(members.size()));
        for (size_t i = 0; i < members.size(); ++i) {
            DDS_EnumMember *m = DDS_EnumMemberSeq_get_reference(&seq, static_cast<DDS_Long>(i));
            m->name = const_cast<char *>(members[i].first);
            m->ordinal = members[i].second;
        }
        DDS_ExceptionCode_t ex = 0;
        DDS_TypeCode *tc = DDS_TypeCodeFactory_create_enum_tc(factory_, name, &seq, &ex);
        DDS_EnumMemberSeq_finalize(&seq);
        return keep(tc);
    }
    // dims lists the outermost dimension first, so {2, 3, 4} has 3 as dimension 1. An empty list
    // is passed on as a zero-length sequence, which the factory refuses with code 3.
    DDS_TypeCode *makeArray(std::vector<DDS_UnsignedLong> dims, const DDS_TypeCode *element,
                            DDS_ExceptionCode_t *ex = nullptr)
    {
        DDS_UnsignedLongSeq seq = DDS_SEQUENCE_INITIALIZER;
        DDS_UnsignedLongSeq_from_array(&seq, dims.data(), static_cast<DDS_Long>(dims.size()));
        DDS_ExceptionCode_t local = 0;
        DDS_TypeCode *tc = DDS_TypeCodeFactory_create_array_tc(factory_, &seq, element, ex != nullptr ? ex : &local);
        DDS_UnsignedLongSeq_finalize(&seq);
        return keep(tc);
    }

    // GoogleTest constructs a new fixture object for each test, but this yields the same singleton
    // each time. The environment has already created it, so fetching it here sets up no new
    // factory.
    DDS_TypeCodeFactory *factory_ = DDS_TypeCodeFactory_get_instance();
    // Holds each non-null TypeCode that went through keep(), in order of creation. An entry whose
    // TypeCode was deleted by the test would be deleted a second time in TearDown.
    std::vector<DDS_TypeCode *> owned_;
};

// The kind is a plain int in these declarations, so values outside the enumerators' range can be
// passed without a cast on the C++ side. The third one takes the exception code that stands before
// the check and returns the one that stands after it.
extern "C" DDS_Boolean typecode_c_is_primitive(int kind);
extern "C" DDS_UnsignedShort typecode_c_to_cdr_primitive_type(int kind);
extern "C" DDS_ExceptionCode_t typecode_c_check_min_max(int kind, DDS_ExceptionCode_t previous);

// A C caller may pass a kind outside the enumerators' range: it is answered as an unknown kind.
TEST(TypeCodeKinds, KindsOutsideTheEnumeratorsFromCAreUnknownKinds)
{
    // The values probe different ways to get a range check wrong: 128 is one past 127, 0x10000
    // becomes 0 if cut to 16 bits, and -1 slips under a check that looks at the upper bound alone.
    for (int k : {128, 200, 0x10000, -1}) {
        EXPECT_FALSE(typecode_c_is_primitive(k)) << k;
        EXPECT_EQ(0xFFFF, typecode_c_to_cdr_primitive_type(k)) << k;
        EXPECT_EQ(DDS_EXCEPTION_BAD_KIND, typecode_c_check_min_max(k, DDS_EXCEPTION_NONE)) << k;
    }
    // Counterpart with a valid kind, so that functions refusing everything would not pass. The
    // last line seeds the check with NO_MEMORY and gets it back, which shows that an accepted kind
    // leaves an earlier exception in place.
    EXPECT_TRUE(typecode_c_is_primitive(DDS_TK_LONG));
    EXPECT_EQ(5, typecode_c_to_cdr_primitive_type(DDS_TK_LONG));
    EXPECT_EQ(DDS_EXCEPTION_NO_MEMORY, typecode_c_check_min_max(DDS_TK_LONG, DDS_EXCEPTION_NO_MEMORY));
}

TEST(TypeCodeKinds, ClassificationAndConversion)
{
    // The primitive kinds are no single range: 9 and 12 are accepted below while 10 between them
    // is refused, and 13 is refused between 12 and 17. A simple comparison against a lower and an
    // upper bound would fail here.
    for (int k : {0, 10, 13, 21, 126, 127, 24}) {
        EXPECT_FALSE(DDS_TCKind_is_primitive(static_cast<DDS_TCKind>(k))) << k;
    }
    for (int k : {1, 9, 12, 17, 20}) {
        EXPECT_TRUE(DDS_TCKind_is_primitive(static_cast<DDS_TCKind>(k))) << k;
    }
    // 0xFFFF is the answer for a kind without a CDR primitive type. It cannot be confused with the
    // small codes of real conversions, such as 13 for an enum.
    EXPECT_EQ(0xFFFF, DDS_TCKind_to_cdr_primitive_type(DDS_TK_NULL));
    EXPECT_EQ(0xFFFF, DDS_TCKind_to_cdr_primitive_type(DDS_TK_STRUCT));
    EXPECT_EQ(0xFFFF, DDS_TCKind_to_cdr_primitive_type(DDS_TK_STRING));
    EXPECT_EQ(13, DDS_TCKind_to_cdr_primitive_type(DDS_TK_ENUM));
    EXPECT_EQ(1, DDS_TCKind_to_cdr_primitive_type(DDS_TK_WCHAR));

    // The flags are tried on a local copy of the record, because DDS_g_tc_long itself is shared by
    // all tests in the process.
    DDS_TypeCode tc = DDS_g_tc_long;
    // Extensibility and other properties are bits in the same word as the kind. DDS_TypeCode_kind
    // has to strip them, otherwise a mutable struct would compare unequal to DDS_TK_STRUCT.
    tc._kind = DDS_TK_STRUCT | DDS_TYPECODE_MUTABLE_FLAG | DDS_TYPECODE_INDEXED_FLAG;
    DDS_ExceptionCode_t ex = -1;
    EXPECT_EQ(DDS_TK_STRUCT, DDS_TypeCode_kind(&tc, &ex));
    tc._kind = DDS_TK_ARRAY | DDS_TYPECODE_FINAL_FLAG | DDS_TYPECODE_FLAT_DATA_FLAG | DDS_TYPECODE_SHMEM_REF_FLAG;
    EXPECT_EQ(DDS_TK_ARRAY, DDS_TypeCode_kind(&tc, &ex));
    EXPECT_TRUE(DDS_TypeCode_is_flat_data_language_binding(&tc, &ex));

    // Asking for the kind of a null TypeCode gives DDS_TK_NULL and code 3 but writes no log
    // message, so callers can probe with null quietly.
    testsupport::LogCapture log;
    EXPECT_EQ(DDS_TK_NULL, DDS_TypeCode_kind(nullptr, &ex));
    EXPECT_EQ(3, ex);
    EXPECT_EQ(0u, log.count());

    for (DDS_TCKind k : {DDS_TK_OCTET, DDS_TK_CHAR, DDS_TK_WCHAR, DDS_TK_BOOLEAN, DDS_TK_ENUM}) {
        // Reset in each round because the check writes the code when it refuses and leaves it
        // alone when it accepts. Without the reset, the 6 from one kind would hide a missing
        // refusal of the next.
        ex = 0;
        DDS_TypeCode_check_min_max_annotation_kind(k, &ex);
        EXPECT_EQ(6, ex) << k;
    }
    // A value that no other check here uses shows that an accepted kind leaves the code untouched,
    // rather than setting it to 0.
    ex = 9;
    DDS_TypeCode_check_min_max_annotation_kind(DDS_TK_LONGDOUBLE, &ex);
    EXPECT_EQ(9, ex);
    // The fallback for null is EXTENSIBLE, which is also a legitimate answer for a real type. The
    // exception code is what tells the two apart.
    EXPECT_EQ(DDS_EXTENSIBLE_EXTENSIBILITY, DDS_TypeCode_extensibility_kind(nullptr, &ex));
    EXPECT_EQ(3, ex);
}

TEST_F(TypeCodeTest, StructMembersAndExceptionCodes)
{
    // A null exception pointer is accepted by the factory call; the result is then the only sign
    // of success.
    DDS_TypeCode *str = keep(DDS_TypeCodeFactory_create_string_tc(factory_, 64, nullptr));
    DDS_TypeCode *tc = makeStruct("Point", {{"x", &DDS_g_tc_long, true}, {"label", str, false, true},
                                            {"y", &DDS_g_tc_double}});
    ASSERT_NE(nullptr, tc);
    // Starting from -1, a code no test expects, makes a call that forgets to report success
    // visible when the code is later compared with 0.
    DDS_ExceptionCode_t ex = -1;
    EXPECT_EQ(DDS_TK_STRUCT, DDS_TypeCode_kind(tc, &ex));
    EXPECT_STREQ("Point", DDS_TypeCode_name(tc, &ex));
    EXPECT_EQ(3u, DDS_TypeCode_member_count(tc, &ex));
    EXPECT_EQ(DDS_EXTENSIBLE_EXTENSIBILITY, DDS_TypeCode_extensibility_kind(tc, &ex));
    // No id was given in the description, so members are numbered from 0 in order: x is 0, label
    // is 1, y is 2. That is also why the next free id further down is 3.
    EXPECT_EQ(0, DDS_TypeCode_member_id(tc, 0, &ex));
    EXPECT_EQ(2, DDS_TypeCode_member_id(tc, 2, &ex));
    // The three members cover the flag values: 1 for the key, 0 for the optional member and 2 for
    // one that is required but not a key.
    EXPECT_EQ(1, DDS_TypeCode_get_member_flags(tc, 0, &ex));
    EXPECT_EQ(0, DDS_TypeCode_get_member_flags(tc, 1, &ex));
    EXPECT_EQ(2, DDS_TypeCode_get_member_flags(tc, 2, &ex));
    EXPECT_TRUE(DDS_TypeCode_is_member_key(tc, 0, &ex));
    EXPECT_TRUE(DDS_TypeCode_is_member_required(tc, 2, &ex));
    EXPECT_FALSE(DDS_TypeCode_is_member_required(tc, 1, &ex));
    // Builtin member types are shared; others are copies.
    EXPECT_EQ(&DDS_g_tc_long, DDS_TypeCode_member_type(tc, 0, &ex));
    // The copy keeps the properties of the original, here the bound of 64, though it is a
    // different object. Changing or deleting str later does not reach the struct.
    DDS_TypeCode *labelType = DDS_TypeCode_member_type(tc, 1, &ex);
    EXPECT_NE(str, labelType);
    EXPECT_EQ(64u, DDS_TypeCode_length(labelType, &ex));
    // A struct without a base is an answer, not an error: the result is null and the code is 0.
    // Callers have to look at the code to tell this from a failed query.
    EXPECT_EQ(nullptr, DDS_TypeCode_concrete_base_type(tc, &ex));
    EXPECT_EQ(0, ex);
    EXPECT_EQ(5u, DDS_TypeCode_data_representation_mask(tc, &ex));
    EXPECT_EQ(3, DDS_TypeCode_get_next_member_id(tc, &ex));

    // Each case checks the returned value inside its lambda, and the loop checks the exception
    // code. Both matter, because several of the returned values, such as 0, would be valid answers
    // too.
    struct Case {
        const char *what;
        DDS_ExceptionCode_t expected;
        std::function<void(DDS_ExceptionCode_t *)> call;
    };
    // A sequence serves as the wrong kind of TypeCode for the member queries. In the table 3
    // answers a null or out-of-range argument, 6 a kind the query does not apply to, and 7 an
    // index past the end. An unknown name is no error and gives -1 with code 0.
    DDS_TypeCode *seq = keep(DDS_TypeCodeFactory_create_sequence_tc(factory_, 10, &DDS_g_tc_octet, &ex));
    const Case cases[] = {
        {"member_count of a sequence", 6, [&](auto e) { EXPECT_EQ(0u, DDS_TypeCode_member_count(seq, e)); }},
        {"member_name past the end", 7, [&](auto e) { EXPECT_EQ(nullptr, DDS_TypeCode_member_name(tc, 3, e)); }},
        {"unknown name", 0, [&](auto e) { EXPECT_EQ(-1, DDS_TypeCode_find_member_by_name(tc, "z", e)); }},
        {"NULL name", 3, [&](auto e) { EXPECT_EQ(-1, DDS_TypeCode_find_member_by_name(tc, nullptr, e)); }},
        {"representation 70000", 3,
         [&](auto e) { EXPECT_EQ(0x7FFFFFFF, DDS_TypeCode_member_representation_id(tc, 0, 70000, e)); }},
        {"representation 1", 7, [&](auto e) { EXPECT_EQ(0, DDS_TypeCode_member_representation_id(tc, 0, 1, e)); }},
        {"ordinal of a struct", 6, [&](auto e) { EXPECT_EQ(0, DDS_TypeCode_member_ordinal(tc, 0, e)); }},
        {"length of a struct", 6, [&](auto e) { EXPECT_EQ(0u, DDS_TypeCode_length(tc, e)); }},
        {"name of NULL", 3, [&](auto e) { EXPECT_EQ(nullptr, DDS_TypeCode_name(nullptr, e)); }},
        {"content of a struct", 6, [&](auto e) { EXPECT_EQ(nullptr, DDS_TypeCode_content_type(tc, e)); }},
        {"find by id of a value type", 6, [&](auto e) {
             // Both calls write to the same e, so the code compared by the loop is the one from
             // the lookup, the last to run. The value type goes through keep() because the lambda
             // has no other place to release it.
             DDS_TypeCode *value = keep(DDS_TypeCodeFactory_create_value_tc(factory_, "V", 0, nullptr, nullptr, e));
             EXPECT_EQ(-1, DDS_TypeCode_find_member_by_id(value, 1, e));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new -1 for each case: a query that did not write its code would fail even where 0 is
        // expected.
        DDS_ExceptionCode_t e = -1;
        c.call(&e);
        EXPECT_EQ(c.expected, e);
    }
    // Both lookups return a position among the members, not an id. They look alike here because
    // the ids happen to equal the positions.
    EXPECT_EQ(1, DDS_TypeCode_find_member_by_name(tc, "label", &ex));
    EXPECT_EQ(2, DDS_TypeCode_find_member_by_id(tc, 2, &ex));

    // Public member accessors.
    DDS_TypeCodeMember *member = DDS_TypeCode_get_member_by_index(tc, 0, &ex);
    // The accessors below dereference the member, so a null has to end the test here. Two of them
    // are called with a null exception pointer, which they accept.
    ASSERT_NE(nullptr, member);
    EXPECT_STREQ("x", DDS_TypeCodeMember_get_name(member, nullptr));
    EXPECT_TRUE(DDS_TypeCodeMember_is_key(member, &ex));
    EXPECT_FALSE(DDS_TypeCodeMember_is_pointer(member, nullptr));
    EXPECT_EQ(DDS_TypeCode_member_id(tc, 0, &ex), DDS_TypeCodeMember_get_id(member, &ex));
}

TEST_F(TypeCodeTest, AddMemberRules)
{
    // An empty struct is a valid start for adding members one at a time. The numbers checked below
    // depend on the order of the additions, so a new one in the middle shifts later indexes and
    // ids.
    DDS_TypeCode *tc = makeStruct("S", {});
    ASSERT_NE(nullptr, tc);
    DDS_ExceptionCode_t ex = -1;
    {
        testsupport::LogCapture log;
        // The mask is global to the process. It is saved and put back so that the warning level
        // switched on here does not change what later tests log.
        const uint32_t savedMask = DDSLog_g_instrumentationMask;
        DDSLog_g_instrumentationMask |= VOX_LOG_BIT_WARN;
        // Private visibility on a struct member is not refused: the member is added at index 0, a
        // warning is logged, and the stored visibility is public. A sparse type keeps the private
        // setting, as the sparse test shows.
        EXPECT_EQ(0, DDS_TypeCode_add_member_ex(tc, "a", DDS_TYPECODE_MEMBER_ID_AUTO, &DDS_g_tc_long, 2,
                                                DDS_PRIVATE_MEMBER, DDS_BOOLEAN_FALSE, -1, &ex));
        EXPECT_TRUE(log.contains("ignoring non-public visibility"));
        DDSLog_g_instrumentationMask = savedMask;
    }
    EXPECT_EQ(DDS_PUBLIC_MEMBER, DDS_TypeCode_member_visibility(tc, 0, &ex));
    EXPECT_EQ(0, DDS_TypeCode_member_id(tc, 0, &ex));
    // 0x0FFFBFFF is the highest id a caller may choose for a struct member, so one more is refused
    // with code 10. The limit does not apply to numbering by the type itself: "c" follows
    // 0x0FFFBFFF and gets 0x0FFFC000.
    EXPECT_EQ(-1, DDS_TypeCode_add_member(tc, "b", 0x0FFFC000, &DDS_g_tc_long, 2, &ex));
    EXPECT_EQ(10, ex);
    EXPECT_EQ(1, DDS_TypeCode_add_member(tc, "b", 0x0FFFBFFF, &DDS_g_tc_long, 2, &ex));
    EXPECT_EQ(2, DDS_TypeCode_add_member(tc, "c", DDS_TYPECODE_MEMBER_ID_INVALID, &DDS_g_tc_long, 2, &ex));
    EXPECT_EQ(0x0FFFC000, DDS_TypeCode_member_id(tc, 2, &ex));
    // Two different refusals: "c" is already a member name, which gives 9 although id 5 is free,
    // and id 0 already belongs to "a", which gives 10 although the name "d" is free.
    EXPECT_EQ(-1, DDS_TypeCode_add_member(tc, "c", 5, &DDS_g_tc_long, 2, &ex));
    EXPECT_EQ(9, ex);
    EXPECT_EQ(-1, DDS_TypeCode_add_member(tc, "d", 0, &DDS_g_tc_long, 2, &ex));
    EXPECT_EQ(10, ex);
    // The refused additions left no trace: of the six attempts so far, the three accepted ones are
    // counted.
    EXPECT_EQ(3u, DDS_TypeCode_member_count(tc, &ex));

    EXPECT_EQ(-1, DDS_TypeCode_add_member(nullptr, "x", 1, &DDS_g_tc_long, 2, &ex));
    EXPECT_EQ(3, ex);
    DDS_TypeCode *alias = keep(DDS_TypeCodeFactory_create_alias_tc(factory_, "A", &DDS_g_tc_long, 0, &ex));
    // An alias has no members of its own, even if its target could have them, so the addition
    // fails with 6 for the kind.
    EXPECT_EQ(-1, DDS_TypeCode_add_member(alias, "x", 1, &DDS_g_tc_long, 2, &ex));
    EXPECT_EQ(6, ex);

    // A serialized TypeCode never changes.
    DDS_TypeCode *serialized = VOXCdrTypeCode_create_serialized(tc);
    ASSERT_NE(nullptr, serialized);
    // Name and id would both be acceptable, so code 8 comes from the form of the TypeCode and not
    // from the member.
    EXPECT_EQ(-1, DDS_TypeCode_add_member(serialized, "x", 7, &DDS_g_tc_long, 2, &ex));
    EXPECT_EQ(8, ex);
    // The serialized form was not passed to keep(), so it is released by hand. delete_tc takes
    // either form.
    DDS_TypeCodeFactory_delete_tc(factory_, serialized, &ex);

    // Union members through the general addition: the id is the label.
    DDS_TypeCode *u = makeUnion("U", -1, {});
    ASSERT_NE(nullptr, u);
    // Flag value 1 marks a key, which a union member cannot be; the same kind of addition with
    // flags 0 succeeds on the next attempt.
    EXPECT_EQ(-1, DDS_TypeCode_add_member(u, "k", 1, &DDS_g_tc_long, 1, &ex));
    EXPECT_EQ(3, ex);
    EXPECT_EQ(0, DDS_TypeCode_add_member(u, "first", 7, &DDS_g_tc_long, 0, &ex));
    // The number passed as id became the label, 7, while the member's own id is 1. Union ids count
    // from 1 in order of addition, so the next accepted member gets 2.
    EXPECT_EQ(1, DDS_TypeCode_member_id(u, 0, &ex));
    EXPECT_EQ(7, DDS_TypeCode_member_label(u, 0, 0, &ex));
    EXPECT_EQ(-1, DDS_TypeCode_add_member(u, "second", 7, &DDS_g_tc_long, 0, &ex));
    EXPECT_EQ(10, ex);
    DDS_LongSeq labels = DDS_SEQUENCE_INITIALIZER;
    const DDS_Long values[] = {7, 8};
    DDS_LongSeq_from_array(&labels, values, 2);
    // One clashing label refuses the whole member. 7 is taken by "first", and 8 is not reserved by
    // the failed attempt, since the same name with label 8 alone is accepted right after.
    EXPECT_EQ(-1, DDS_TypeCode_add_member_to_union(u, "third", DDS_TYPECODE_MEMBER_ID_AUTO, &labels, &DDS_g_tc_long,
                                                   0, &ex));
    EXPECT_EQ(10, ex);
    // The sequence is filled again with the part of values that starts at 8. from_array replaces
    // the former contents, so no finalization is needed in between.
    DDS_LongSeq_from_array(&labels, values + 1, 1);
    EXPECT_EQ(1, DDS_TypeCode_add_member_to_union(u, "third", DDS_TYPECODE_MEMBER_ID_AUTO, &labels, &DDS_g_tc_long,
                                                  0, &ex));
    EXPECT_EQ(2, DDS_TypeCode_member_id(u, 1, &ex));
    DDS_LongSeq_finalize(&labels);

    // Enumerators: equal ordinals accepted, equal names refused; the first sets the default.
    DDS_TypeCode *e = makeEnum("E", {});
    // Two enumerators share ordinal 4. The repeated name "A" is refused with 9 even though its
    // ordinal 5 is new, and the default below stays at 4 from the first addition.
    EXPECT_EQ(0, DDS_TypeCode_add_member_to_enum(e, "A", 4, &ex));
    EXPECT_EQ(1, DDS_TypeCode_add_member_to_enum(e, "B", 4, &ex));
    EXPECT_EQ(-1, DDS_TypeCode_add_member_to_enum(e, "A", 5, &ex));
    EXPECT_EQ(9, ex);
    const DDS_AnnotationParameterValue *def = DDS_TypeCode_default_annotation(e, &ex);
    ASSERT_NE(nullptr, def);
    EXPECT_EQ(DDS_TK_ENUM, def->kind);
    EXPECT_EQ(4, def->value.enumValue);
}

TEST_F(TypeCodeTest, SparseMembersAndRepresentations)
{
    DDS_ExceptionCode_t ex = -1;
    DDS_TypeCode *tc = keep(DDS_TypeCodeFactory_create_sparse_tc(factory_, "Sp", DDS_VM_NONE, nullptr, &ex));
    ASSERT_NE(nullptr, tc);
    EXPECT_EQ(nullptr, DDS_TypeCode_concrete_base_type(tc, &ex));
    EXPECT_EQ(0, ex);
    // A sparse type numbers nothing by itself: the invalid id, which means automatic numbering for
    // a struct, is refused here with 10 like 0 and 65520.
    for (DDS_Long bad : {0, 65520, DDS_TYPECODE_MEMBER_ID_INVALID}) {
        EXPECT_EQ(-1, DDS_TypeCode_add_member_ex(tc, "m", bad, &DDS_g_tc_long, 2, DDS_PRIVATE_MEMBER, 0, -1, &ex));
        EXPECT_EQ(10, ex) << bad;
    }
    EXPECT_EQ(0, DDS_TypeCode_add_member_ex(tc, "m", 5, &DDS_g_tc_long, 2, DDS_PRIVATE_MEMBER, 0, -1, &ex));
    EXPECT_EQ(DDS_PRIVATE_MEMBER, DDS_TypeCode_member_visibility(tc, 0, &ex));
    // The name "n" is new, so the 10 comes from id 5 being in use by "m".
    EXPECT_EQ(-1, DDS_TypeCode_add_member_ex(tc, "n", 5, &DDS_g_tc_long, 2, DDS_PUBLIC_MEMBER, 0, -1, &ex));
    EXPECT_EQ(10, ex);
    DDS_TypeCode *str = keep(DDS_TypeCodeFactory_create_string_tc(factory_, 8, &ex));
    // A sparse member can have several representations, each with an id and a type of its own. The
    // call returns the position of the new one, 1, because the representation given when "m" was
    // added is number 0.
    EXPECT_EQ(1, DDS_TypeCode_add_representation_ex(tc, "m", 6, str, DDS_BOOLEAN_TRUE, -1, &ex));
    EXPECT_EQ(2u, DDS_TypeCode_member_representation_count(tc, 0, &ex));
    EXPECT_EQ(5, DDS_TypeCode_member_representation_id(tc, 0, 0, &ex));
    EXPECT_EQ(6, DDS_TypeCode_member_representation_id(tc, 0, 1, &ex));
    EXPECT_EQ(&DDS_g_tc_long, DDS_TypeCode_member_representation_type(tc, 0, 0, &ex));
    EXPECT_TRUE(DDS_TypeCode_is_member_representation_pointer(tc, 0, 1, &ex));
    // Representation ids share one space with the member ids, so 5 is refused within the same
    // member too. For an unknown member name the code is 9, the same number that a duplicate name
    // gives when a member is added.
    EXPECT_EQ(-1, DDS_TypeCode_add_representation(tc, "m", 5, &DDS_g_tc_long, &ex));
    EXPECT_EQ(10, ex);
    EXPECT_EQ(-1, DDS_TypeCode_add_representation(tc, "zz", 9, &DDS_g_tc_long, &ex));
    EXPECT_EQ(9, ex);
    // Looking up id 6 gives member 0, with the representation's position written through the
    // pointer. Since ids are unique across representations, one id identifies the pair.
    DDS_UnsignedShort rep = 0;
    EXPECT_EQ(0, DDS_TypeCode_find_member_by_idI(tc, &rep, 6, &ex));
    EXPECT_EQ(1, rep);
    // The plain member accessor does not cover sparse types and answers with null and 6, so
    // callers must go through the representation queries.
    EXPECT_EQ(nullptr, DDS_TypeCode_get_member_by_index(tc, 0, &ex));
    EXPECT_EQ(6, ex);
}

TEST_F(TypeCodeTest, UnionsEnumsAliasesArrays)
{
    DDS_ExceptionCode_t ex = -1;
    DDS_TypeCode *u = makeUnion("U", 2, {{"a", {1, 2}, &DDS_g_tc_long}, {"b", {3}, &DDS_g_tc_double},
                                         {"c", {9}, &DDS_g_tc_octet}});
    ASSERT_NE(nullptr, u);
    // Ids run 1, 2, 3 for positions 0, 1, 2. They depend neither on the labels nor on which member
    // is the default.
    EXPECT_EQ(1, DDS_TypeCode_member_id(u, 0, &ex));
    EXPECT_EQ(3, DDS_TypeCode_member_id(u, 2, &ex));
    EXPECT_EQ(2u, DDS_TypeCode_member_label_count(u, 0, &ex));
    EXPECT_EQ(2, DDS_TypeCode_member_label(u, 0, 1, &ex));
    // The value 0 for a position past the end could also be a real label, so the code 7 is what
    // marks the failure.
    EXPECT_EQ(0, DDS_TypeCode_member_label(u, 0, 2, &ex));
    EXPECT_EQ(7, ex);
    EXPECT_EQ(&DDS_g_tc_long, DDS_TypeCode_discriminator_type(u, &ex));
    EXPECT_EQ(2, DDS_TypeCode_default_index(u, &ex));
    // label_index applies the default: 3 selects "b", and 42, which no member lists, falls to
    // position 2. find_member_by_label further down looks at listed labels alone and returns -1
    // with code 0 for 77, although this union has a default.
    EXPECT_EQ(1, DDS_TypeCode_label_index(u, 3, &ex));
    EXPECT_EQ(2, DDS_TypeCode_label_index(u, 42, &ex));
    // Required is answered with false and no error for a union member, whereas asking for its
    // visibility is refused with 6.
    EXPECT_FALSE(DDS_TypeCode_is_member_required(u, 0, &ex));
    EXPECT_EQ(0, ex);
    EXPECT_EQ(0, DDS_TypeCode_member_visibility(u, 0, &ex));
    EXPECT_EQ(6, ex);
    // Id 0 is reported as present in a union although its members are numbered from 1.
    EXPECT_TRUE(DDS_TypeCode_exist_member_id(u, 0, &ex));
    EXPECT_EQ(0, DDS_TypeCode_find_member_by_label(u, 2, &ex));
    EXPECT_EQ(-1, DDS_TypeCode_find_member_by_label(u, 77, &ex));
    EXPECT_EQ(0, ex);
    // Cleared first so that the 3 can come from this creation alone. The union is refused because
    // its one member has no label and is not the default.
    ex = 0;
    EXPECT_EQ(nullptr, makeUnion("Bad", -1, {{"a", {}, &DDS_g_tc_long}}, &ex));
    EXPECT_EQ(3, ex);

    DDS_TypeCode *e = makeEnum("Color", {{"RED", 3}, {"GREEN", 7}, {"BLUE", 7}});
    EXPECT_EQ(3u, DDS_TypeCode_member_count(e, &ex));
    DDS_Long ordinal = 0;
    // The enumerator may be written with the type's name and "::" in front. GREEN and BLUE share
    // 7, which is no obstacle to finding a value by name.
    EXPECT_TRUE(DDS_TypeCode_findEnumValueByName(e, &ordinal, "Color::GREEN"));
    EXPECT_EQ(7, ordinal);
    EXPECT_FALSE(DDS_TypeCode_findEnumValueByName(e, &ordinal, "PINK"));
    EXPECT_EQ(3, DDS_TypeCode_default_annotation(e, &ex)->value.enumValue);

    // The pointer property belongs to the alias, not to the enum it refers to. content_type leads
    // from the alias to the enum, whose name comes back unchanged.
    DDS_TypeCode *alias = keep(DDS_TypeCodeFactory_create_alias_tc(factory_, "Al", e, DDS_BOOLEAN_TRUE, &ex));
    EXPECT_TRUE(DDS_TypeCode_is_alias_pointer(alias, &ex));
    EXPECT_STREQ("Color", DDS_TypeCode_name(DDS_TypeCode_content_type(alias, &ex), &ex));

    DDS_TypeCode *a3 = makeArray({2, 3, 4}, &DDS_g_tc_float);
    EXPECT_EQ(3u, DDS_TypeCode_array_dimension_count(a3, &ex));
    // The element count is the product over the dimensions, 2 * 3 * 4 = 24, while the dimension
    // query counts positions from 0, so position 1 gives 3.
    EXPECT_EQ(24u, DDS_TypeCode_element_count(a3, &ex));
    EXPECT_EQ(3u, DDS_TypeCode_array_dimension(a3, 1, &ex));
    // An array with one dimension answers the length query with that dimension and still counts as
    // having one dimension.
    DDS_TypeCode *a1 = makeArray({5}, &DDS_g_tc_float);
    EXPECT_EQ(5u, DDS_TypeCode_length(a1, &ex));
    EXPECT_EQ(1u, DDS_TypeCode_array_dimension_count(a1, &ex));
    ex = 0;
    EXPECT_EQ(nullptr, makeArray({}, &DDS_g_tc_float, &ex));
    EXPECT_EQ(3, ex);

    // The boolean selects the keyed variant of the raw byte kind, and the kind query shows which
    // one was made. The length is the limit in bytes.
    DDS_TypeCode *raw = keep(DDS_TypeCodeFactory_create_raw_bytes_tc(factory_, 1024, DDS_BOOLEAN_TRUE, &ex));
    EXPECT_EQ(DDS_TK_RAW_KEYED, DDS_TypeCode_kind(raw, &ex));
    EXPECT_EQ(1024u, DDS_TypeCode_length(raw, &ex));
    DDS_TypeCode *ws = keep(DDS_TypeCodeFactory_create_wstring_tc(factory_, 0x7FFFFFFF, &ex));
    EXPECT_EQ(DDS_TK_WSTRING, DDS_TypeCode_kind(ws, &ex));
}

// Every initializer refuses a missing record with "tc" (after the arguments it checks first) and
// writes nothing.
TEST_F(TypeCodeTest, InitializersRefuseAMissingRecord)
{
    // The array initializer needs valid dimensions here. Otherwise its refusal could come from the
    // dimension list, and the message about tc would not appear.
    DDS_UnsignedLongSeq dims = DDS_SEQUENCE_INITIALIZER;
    const DDS_UnsignedLong five = 5;
    DDS_UnsignedLongSeq_from_array(&dims, &five, 1);
    DDS_TypeCodeFactory *f = factory_;
    struct Case {
        const char *what;
        std::function<DDS_Boolean(DDS_ExceptionCode_t *)> call;
    };
    const Case cases[] = {
        {"struct", [&](DDS_ExceptionCode_t *ex) {
             return DDS_TypeCodeFactory_initialize_struct_tcI(f, nullptr, "S", DDS_FINAL_EXTENSIBILITY, nullptr, ex);
         }},
        {"value", [&](DDS_ExceptionCode_t *ex) {
             return DDS_TypeCodeFactory_initialize_value_tcI(f, nullptr, "V", DDS_FINAL_EXTENSIBILITY, DDS_VM_NONE,
                                                             nullptr, nullptr, DDS_BOOLEAN_TRUE, ex);
         }},
        {"union", [&](DDS_ExceptionCode_t *ex) {
             return DDS_TypeCodeFactory_initialize_union_tcI(f, nullptr, "U", DDS_FINAL_EXTENSIBILITY, &DDS_g_tc_long,
                                                             -1, nullptr, ex);
         }},
        {"enum", [&](DDS_ExceptionCode_t *ex) {
             return DDS_TypeCodeFactory_initialize_enum_tcI(f, nullptr, "E", DDS_FINAL_EXTENSIBILITY, nullptr, ex);
         }},
        {"alias", [&](DDS_ExceptionCode_t *ex) {
             return DDS_TypeCodeFactory_initialize_alias_tcI(f, nullptr, "A", &DDS_g_tc_long, DDS_BOOLEAN_FALSE, ex);
         }},
        {"string", [&](DDS_ExceptionCode_t *ex) {
             return DDS_TypeCodeFactory_initialize_string_tcI(f, nullptr, DDS_TK_STRING, 8, ex);
         }},
        {"sequence", [&](DDS_ExceptionCode_t *ex) {
             return DDS_TypeCodeFactory_initialize_sequence_tcI(f, nullptr, 8, &DDS_g_tc_long, DDS_BOOLEAN_TRUE, ex);
         }},
        {"array", [&](DDS_ExceptionCode_t *ex) {
             return DDS_TypeCodeFactory_initialize_array_tcI(f, nullptr, &dims, &DDS_g_tc_long, DDS_BOOLEAN_TRUE, ex);
         }},
    };
    for (const Case &c : cases) {
        // A fresh capture for each case keeps the message of one initializer from satisfying the
        // check of the next.
        testsupport::LogCapture log;
        DDS_ExceptionCode_t ex = 0;
        EXPECT_FALSE(c.call(&ex)) << c.what;
        EXPECT_EQ(DDS_EXCEPTION_BAD_PARAMETER, ex) << c.what;
        EXPECT_TRUE(log.contains("Bad parameter: tc")) << c.what << ": " << log.joined();
    }
    DDS_UnsignedLongSeq_finalize(&dims);
}

// Element counts are products of 32-bit dimensions: one that does not fit 32 bits is refused, never
// taken modulo 2^32 (long[65536][65536] would hold 0 elements, long[65536][65537] 65536).
TEST_F(TypeCodeTest, ArrayElementCountsDoNotWrap)
{
    // The true products are 2^32 + 65536, 2^32, 2^32 and 2^33 - 2. Cut to 32 bits they would
    // become 65536, 0, 0 and 0xFFFFFFFE, each of which looks like a plausible count. The
    // three-factor case also catches a check that tests just the first two dimensions.
    for (std::vector<DDS_UnsignedLong> dims : {std::vector<DDS_UnsignedLong>{65536, 65537}, {65536, 65536},
                                               {2, 2, 0x40000000}, {0xFFFFFFFF, 2}}) {
        DDS_ExceptionCode_t ex = 0;
        EXPECT_EQ(nullptr, makeArray(dims, &DDS_g_tc_long, &ex)) << dims[0] << " x " << dims[1];
        EXPECT_EQ(3, ex);
    }
    DDS_ExceptionCode_t ex = 0;
    // 65535 * 65537 is 2^32 - 1, the largest count that fits, so the refusal has to begin exactly
    // one element above this.
    DDS_TypeCode *widest = makeArray({65535, 65537}, &DDS_g_tc_octet, &ex);
    ASSERT_NE(nullptr, widest);
    EXPECT_EQ(0xFFFFFFFFu, DDS_TypeCode_element_count(widest, &ex));

    // A count that fits with a size that does not: the size is reported unbounded, and no buffer
    // of 4 or 262,148 bytes passes for a sample.
    DDS_TypeCode *holder = makeStruct("Holder", {{"a", makeArray({65536, 65535}, &DDS_g_tc_long)}});
    // 65536 * 65535 is 4,294,901,760 elements, which fits 32 bits. At 4 bytes per long the size is
    // 17,179,607,040 bytes, which does not.
    ASSERT_NE(nullptr, holder);
    EXPECT_EQ(DDS_TYPECODE_UNBOUNDED_SERIALIZED_SIZE,
              DDS_TypeCode_get_cdr_serialized_sample_max_size(holder, DDS_AUTO_DATA_REPRESENTATION, &ex));
    DDS_DynamicData *data = DDS_DynamicData_new(holder, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    ASSERT_NE(nullptr, data);
    // Each size is a 4-byte encapsulation header plus a payload, 4 + 4 and 4 + 262,148. If the
    // size arithmetic wrapped, one of these short buffers could be taken for a complete sample.
    for (size_t size : {size_t{8}, size_t{262152}}) {
        std::vector<char> buffer(size, 0);
        buffer[1] = 0x01;  // CDR little endian
        testsupport::LogCapture capture;
        EXPECT_NE(DDS_RETCODE_OK, DDS_DynamicData_from_cdr_buffer(data, buffer.data(), static_cast<DDS_UnsignedLong>(size)))
            << size;
        // The refusal says what was wrong with the buffer.
        EXPECT_TRUE(capture.contains(std::to_string(size) + " bytes: not an encapsulated sample of type Holder"))
            << capture.joined();
    }
    testsupport::LogCapture capture;
    // The length is passed explicitly because the literal begins with a zero byte, at which a
    // string function would stop. Two bytes end inside the header, so this is refused as a bad
    // parameter before the type matters.
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DynamicData_from_cdr_buffer(data, "\0\1", 2));
    EXPECT_TRUE(capture.contains("shorter than its 4-byte encapsulation header")) << capture.joined();
    // The data object goes first because its type, holder, lives in owned_ until TearDown.
    DDS_DynamicData_delete(data);
    // The factory does not judge dimension values: long[0] is made, holds no element and has no
    // serialized size.
    DDS_TypeCode *empty = makeArray({0}, &DDS_g_tc_long, &ex);
    // The zero dimension differs from the empty dimension list: one dimension is present, so
    // creation succeeds. The struct built inline below is released through keep().
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(0u, DDS_TypeCode_element_count(empty, &ex));
    EXPECT_EQ(0u, DDS_TypeCode_get_cdr_serialized_sample_max_size(makeStruct("Empty", {{"a", empty}}),
                                                                  DDS_AUTO_DATA_REPRESENTATION, &ex));
}

TEST_F(TypeCodeTest, ValueTypesAndBases)
{
    DDS_ExceptionCode_t ex = -1;
    DDS_ValueMemberSeq members = DDS_SEQUENCE_INITIALIZER;
    DDS_ValueMemberSeq_ensure_length(&members, 1, 1);
    // The member is filled by hand because the fixture has no builder for value types. Its
    // explicit id 4, rather than an automatic one, is what makes the inherited numbering visible
    // later.
    DDS_ValueMember *m = DDS_ValueMemberSeq_get_reference(&members, 0);
    m->name = const_cast<char *>("v");
    m->type = &DDS_g_tc_long;
    m->visibility = DDS_PRIVATE_MEMBER;
    m->id = 4;
    DDS_TypeCode *base = keep(DDS_TypeCodeFactory_create_value_tc_ex(factory_, "Base", DDS_FINAL_EXTENSIBILITY,
                                                                     DDS_VM_NONE, nullptr, &members, &ex));
    ASSERT_NE(nullptr, base);
    // A value type without a base answers like a struct, with null and code 0.
    EXPECT_EQ(nullptr, DDS_TypeCode_concrete_base_type(base, &ex));
    EXPECT_EQ(0, ex);
    EXPECT_EQ(DDS_PRIVATE_MEMBER, DDS_TypeCode_member_visibility(base, 0, &ex));
    {
        testsupport::LogCapture log;
        // The requested extensibility has to match the base's. Base is final and Derived asks for
        // extensible, so nothing is created, and the message names both types.
        EXPECT_EQ(nullptr, DDS_TypeCodeFactory_create_value_tc_ex(factory_, "Derived", DDS_EXTENSIBLE_EXTENSIBILITY,
                                                                  DDS_VM_NONE, base, nullptr, &ex));
        EXPECT_EQ(3, ex);
        EXPECT_TRUE(log.contains("Mismatch in the Extensibility kind in 'Derived' when inheriting from 'Base'"));
    }
    // This creation call takes no extensibility argument, so the derived type adopts final from
    // Base, and the mismatch above cannot arise.
    DDS_TypeCode *derived = keep(DDS_TypeCodeFactory_create_value_tc(factory_, "Derived", DDS_VM_TRUNCATABLE, base,
                                                                     nullptr, &ex));
    ASSERT_NE(nullptr, derived);
    EXPECT_EQ(DDS_FINAL_EXTENSIBILITY, DDS_TypeCode_extensibility_kind(derived, &ex));
    EXPECT_EQ(DDS_VM_TRUNCATABLE, DDS_TypeCode_type_modifier(derived, &ex));
    EXPECT_STREQ("Base", DDS_TypeCode_name(DDS_TypeCode_concrete_base_type(derived, &ex), &ex));
    // Member ids continue after the base's last one.
    EXPECT_EQ(5, DDS_TypeCode_get_next_member_id(derived, &ex));
    // The lookup covers inherited members: 4 is found though Derived declares none itself, and 3
    // is not found anywhere. That is also why its next free id is 4 + 1 = 5.
    EXPECT_TRUE(DDS_TypeCode_exist_member_id(derived, 4, &ex));
    EXPECT_FALSE(DDS_TypeCode_exist_member_id(derived, 3, &ex));
    DDS_ValueMemberSeq_finalize(&members);
}

TEST_F(TypeCodeTest, SerializedFormAnswersLikeTheInMemoryForm)
{
    DDS_ExceptionCode_t ex = -1;
    // The types nest as struct, sequence, union and enum, with an array beside them, so reading
    // the enum back from the serialized form has to pass through four levels.
    DDS_TypeCode *e = makeEnum("E", {{"A", 1}, {"B", 5}});
    DDS_TypeCode *u = makeUnion("U", -1, {{"a", {1, 2}, e}, {"b", {3}, &DDS_g_tc_double}});
    DDS_TypeCode *seq = keep(DDS_TypeCodeFactory_create_sequence_tc(factory_, 100, u, &ex));
    DDS_TypeCode *arr = makeArray({2, 3}, &DDS_g_tc_short);
    DDS_TypeCode *tc = makeStruct("Top", {{"id", &DDS_g_tc_long, true}, {"items", seq}, {"grid", arr, false, true}},
                                  DDS_MUTABLE_EXTENSIBILITY);
    ASSERT_NE(nullptr, tc);
    // Not handed to keep(): the test uses this TypeCode up to its last lines and deletes it there.
    DDS_TypeCode *ser = VOXCdrTypeCode_create_serialized(tc);
    ASSERT_NE(nullptr, ser);
    EXPECT_TRUE(VOXCdrTypeCode_hasCdrRepresentation(ser));
    // A stream length exists just for the serialized form; for an in-memory TypeCode the answer is
    // -1.
    EXPECT_EQ(-1, VOXCdrTypeCode_get_stream_length(tc));
    EXPECT_GT(VOXCdrTypeCode_get_stream_length(ser), 8);

    // The same queries run against both forms, so a difference in behaviour fails under one trace
    // label. A new query belongs in this loop if it has to work for serialized TypeCodes too.
    for (const DDS_TypeCode *t : {static_cast<const DDS_TypeCode *>(tc), static_cast<const DDS_TypeCode *>(ser)}) {
        SCOPED_TRACE(t == tc ? "in memory" : "serialized");
        EXPECT_EQ(DDS_TK_STRUCT, DDS_TypeCode_kind(t, &ex));
        EXPECT_EQ(DDS_MUTABLE_EXTENSIBILITY, DDS_TypeCode_extensibility_kind(t, &ex));
        EXPECT_STREQ("Top", DDS_TypeCode_name(t, &ex));
        EXPECT_EQ(3u, DDS_TypeCode_member_count(t, &ex));
        EXPECT_STREQ("grid", DDS_TypeCode_member_name(t, 2, &ex));
        EXPECT_EQ(2, DDS_TypeCode_find_member_by_name(t, "grid", &ex));
        EXPECT_EQ(0, DDS_TypeCode_get_member_flags(t, 2, &ex));
        EXPECT_TRUE(DDS_TypeCode_is_member_key(t, 0, &ex));
        const DDS_TypeCode *items = DDS_TypeCode_member_type(t, 1, &ex);
        EXPECT_EQ(100u, DDS_TypeCode_length(items, &ex));
        const DDS_TypeCode *un = DDS_TypeCode_content_type(items, &ex);
        EXPECT_STREQ("U", DDS_TypeCode_name(un, &ex));
        EXPECT_EQ(2, DDS_TypeCode_member_label(un, 0, 1, &ex));
        EXPECT_EQ(1, DDS_TypeCode_find_member_by_label(un, 3, &ex));
        EXPECT_EQ(-1, DDS_TypeCode_default_index(un, &ex));
        const DDS_TypeCode *en = DDS_TypeCode_member_type(un, 0, &ex);
        EXPECT_EQ(5, DDS_TypeCode_member_ordinal(en, 1, &ex));
        EXPECT_EQ(DDS_TK_DOUBLE, DDS_TypeCode_kind(DDS_TypeCode_member_type(un, 1, &ex), &ex));
        const DDS_TypeCode *grid = DDS_TypeCode_member_type(t, 2, &ex);
        EXPECT_EQ(6u, DDS_TypeCode_element_count(grid, &ex));
        EXPECT_EQ(3u, DDS_TypeCode_array_dimension(grid, 1, &ex));
        EXPECT_EQ(0, ex);
        EXPECT_EQ(nullptr, DDS_TypeCode_concrete_base_type(t, &ex));
        EXPECT_EQ(0, ex);
        // Equality is compared across forms: in the second round the serialized TypeCode has to
        // equal the in-memory one, although their storage has nothing in common.
        EXPECT_TRUE(DDS_TypeCode_equal(t, tc, &ex));
    }
    EXPECT_EQ(static_cast<DDS_UnsignedLong>(VOXCdrTypeCode_get_stream_length(ser)),
              DDS_TypeCode_get_serialized_size(ser, &ex));
    // For the in-memory form the two size functions have to agree: the value computed with 6 as
    // first argument falls 6 short of the full size, and adding it back gives the total.
    EXPECT_EQ(VOXCdrTypeCode_get_serialized_size(6, tc) + 6, DDS_TypeCode_get_serialized_size(tc, &ex));

    // A plain copy of a serialized TypeCode stays serialized; of an in-memory one is equal.
    DDS_TypeCode *copy = keep(DDS_TypeCodeFactory_clone_tc(factory_, ser, &ex));
    ASSERT_NE(nullptr, copy);
    EXPECT_TRUE(VOXCdrTypeCode_hasCdrRepresentation(copy));
    DDS_TypeCode *memCopy = keep(DDS_TypeCodeFactory_clone_tc(factory_, tc, &ex));
    ASSERT_NE(nullptr, memCopy);
    EXPECT_TRUE(DDS_TypeCode_equal(memCopy, ser, &ex));
    // Adding a member to the copy makes it differ from tc. If the two shared their member storage,
    // the addition would show in both and they would still be equal.
    DDS_TypeCode_add_member(memCopy, "extra", DDS_TYPECODE_MEMBER_ID_AUTO, &DDS_g_tc_long, 2, &ex);
    EXPECT_FALSE(DDS_TypeCode_equal(memCopy, tc, &ex));

    // A copy into the caller's buffer: written whole when it fits, refused (never written past the
    // end) when the buffer is shorter than the serialized form, from either form.
    const auto needed = static_cast<DDS_UnsignedLong>(VOXCdrTypeCode_get_stream_length(ser));
    for (const DDS_TypeCode *source : {static_cast<const DDS_TypeCode *>(tc), static_cast<const DDS_TypeCode *>(ser)}) {
        SCOPED_TRACE(source == tc ? "in memory" : "serialized");
        // A vector of 32-bit words gives the buffer the alignment the serialized form needs. The
        // division rounds down, and the extra word covers the remainder.
        std::vector<uint32_t> fits(needed / 4 + 1, 0);
        DDS_TypeCode *out = reinterpret_cast<DDS_TypeCode *>(fits.data());
        DDS_TypeCodeFactory_clone_tc_no_mem(factory_, source, DDS_BOOLEAN_FALSE, &out, needed, &ex);
        EXPECT_EQ(0, ex);
        EXPECT_TRUE(DDS_TypeCode_equal(out, tc, &ex));
        // Exactly the shorter length on the heap, so that a write past it is caught.
        const DDS_UnsignedLong shorter = needed - 4;
        auto *small = new uint32_t[shorter / 4];
        out = reinterpret_cast<DDS_TypeCode *>(small);
        testsupport::LogCapture log;
        DDS_TypeCodeFactory_clone_tc_no_mem(factory_, source, DDS_BOOLEAN_FALSE, &out, shorter, &ex);
        EXPECT_NE(0, ex);
        EXPECT_TRUE(log.contains("type code")) << log.joined();
        delete[] small;
    }
    // A record copy of the serialized form is refused: it has no record fields to copy.
    {
        // A bare record as the destination, made outside keep(). Its refusal leaves it untouched
        // enough to be deleted normally below.
        DDS_TypeCode *record = DDS_TypeCodeFactory_create_typecodeI(DDS_TK_NULL, DDS_BOOLEAN_FALSE);
        ASSERT_NE(nullptr, record);
        testsupport::LogCapture log;
        EXPECT_FALSE(DDS_TypeCodeFactory_copy_tcI(factory_, record, ser, &ex));
        EXPECT_EQ(DDS_EXCEPTION_BAD_PARAMETER, ex);
        EXPECT_TRUE(log.contains("Bad parameter: tc_in")) << log.joined();
        DDS_TypeCodeFactory_delete_tc(factory_, record, &ex);
    }
    DDS_TypeCodeFactory_delete_tc(factory_, ser, &ex);
    EXPECT_EQ(0, ex);
}

// The serialized form written into a CDR stream of either byte order reads back checked.
TEST_F(TypeCodeTest, SerializedFormThroughStreamsInBothByteOrders)
{
    DDS_ExceptionCode_t ex = -1;
    DDS_TypeCode *tc = makeStruct("T", {{"a", &DDS_g_tc_long}, {"b", makeArray({4}, &DDS_g_tc_octet)}});
    for (int32_t endian : {VOX_CDR_BIG_ENDIAN, VOX_CDR_LITTLE_ENDIAN}) {
        SCOPED_TRACE(endian);
        std::vector<char> buffer(1024, 0);
        VOXCdrStream stream;
        VOXCdrStream_init(&stream);
        VOXCdrStream_set(&stream, buffer.data(), static_cast<uint32_t>(buffer.size()));
        VOXCdrStream_setEndian(&stream, endian);
        // One leading octet puts the TypeCode at an odd position, so the writer has to pad to the
        // next multiple of 4. The loops below rely on this when they take the TypeCode from buffer
        // + 4.
        ASSERT_TRUE(VOXCdrStream_serializeOctet(&stream, 1));
        uint32_t length = 0;
        ASSERT_TRUE(VOXCdrTypeCode_serialize(tc, &stream, &length));
        // The reported length leaves out the octet and the padding: it equals the size computed
        // for a start at 0.
        EXPECT_EQ(VOXCdrTypeCode_get_serialized_size(0, tc), length);

        VOXCdrStream in;
        VOXCdrStream_init(&in);
        // The reader gets just the bytes written, not the full 1024, so the check for an empty
        // remainder proves that the TypeCode was consumed to its end. It reads the octet first to
        // stand at the same offset as the writer did.
        VOXCdrStream_set(&in, buffer.data(), VOXCdrStream_getCurrentPositionOffset(&stream));
        VOXCdrStream_setEndian(&in, endian);
        uint8_t octet = 0;
        ASSERT_TRUE(VOXCdrStream_deserializeOctet(&in, &octet));
        DDS_TypeCode *back = VOXCdrTypeCode_deserialize(&in);
        ASSERT_NE(nullptr, back);
        EXPECT_TRUE(DDS_TypeCode_equal(back, tc, &ex));
        EXPECT_EQ(0u, VOXCdrStream_getRemainder(&in));

        // Every truncation is refused, without leaks.
        for (uint32_t cut = 0; cut < length; ++cut) {
            VOXCdrStream_set(&in, buffer.data() + 4, cut);
            VOXCdrStream_setEndian(&in, endian);
            EXPECT_EQ(nullptr, VOXCdrTypeCode_deserialize(&in)) << cut;
        }
        // Every single-byte change is either refused or gives a TypeCode that reads back.
        for (uint32_t at = 0; at < length; ++at) {
            // A fresh copy for each position keeps the damage to a single byte. XOR with 0xA5
            // flips four bits, so the byte is certain to change whatever its value was.
            std::vector<char> damaged(buffer.begin() + 4, buffer.begin() + 4 + length);
            damaged[at] = static_cast<char>(damaged[at] ^ 0xA5);
            VOXCdrStream_set(&in, damaged.data(), length);
            VOXCdrStream_setEndian(&in, endian);
            DDS_TypeCode *result = VOXCdrTypeCode_deserialize(&in);
            // Some changes, such as one letter of a name, give another valid TypeCode. It is then
            // queried and compared, with the results ignored: the point is that the accepted bytes
            // can be walked through without a crash, and then released.
            if (result != nullptr) {
                DDS_ExceptionCode_t e = 0;
                DDS_TypeCode_member_count(result, &e);
                DDS_TypeCode_equal(result, tc, &e);
                VOXCdrTypeCode_delete_stream(result);
            }
        }
        DDS_TypeCodeFactory_delete_tc(factory_, back, &ex);
    }
}

TEST_F(TypeCodeTest, DeserializeRefusesDeepNestingAndBadKinds)
{
    DDS_ExceptionCode_t ex = 0;
    // A chain of 80 aliases is deeper than a serialized TypeCode may nest.
    DDS_TypeCode *tc = &DDS_g_tc_long;
    std::vector<DDS_TypeCode *> chain;
    // Each round wraps the previous alias in a new one, starting from the builtin long. The links
    // are collected separately because they are released as soon as the serialization has been
    // refused.
    for (int i = 0; i < 80; ++i) {
        tc = DDS_TypeCodeFactory_create_alias_tc(factory_, "A", tc, 0, &ex);
        ASSERT_NE(nullptr, tc);
        chain.push_back(tc);
    }
    EXPECT_EQ(nullptr, VOXCdrTypeCode_create_serialized(tc));
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        DDS_TypeCodeFactory_delete_tc(factory_, *it, &ex);
    }
    DDS_TypeCode *plain = keep(DDS_TypeCodeFactory_create_string_tc(factory_, 5, &ex));
    DDS_TypeCode *ser = VOXCdrTypeCode_create_serialized(plain);
    ASSERT_NE(nullptr, ser);
    // The bytes of a small valid TypeCode are copied out, and the original is released at once.
    // From here on the test works on its own buffer.
    int32_t length = VOXCdrTypeCode_get_stream_length(ser);
    std::vector<char> bytes(reinterpret_cast<char *>(ser), reinterpret_cast<char *>(ser) + length);
    VOXCdrTypeCode_delete_stream(ser);
    // The loop replaces the first word and leaves the rest of the valid string TypeCode as it was,
    // so a refusal has to come from the kind and flag bits in that word.
    for (uint32_t word : {24u | 0x80000u, 10u, 10u | 0x80000u | 0x100u, 13u | 0x80000u | 0x8000u}) {
        // memcpy writes the word in the machine's own byte order, and the stream is read without
        // setting another. It also avoids storing a 32-bit value through a char buffer's pointer.
        std::memcpy(bytes.data(), &word, 4);
        VOXCdrStream in;
        VOXCdrStream_init(&in);
        VOXCdrStream_set(&in, bytes.data(), static_cast<uint32_t>(bytes.size()));
        EXPECT_EQ(nullptr, VOXCdrTypeCode_deserialize(&in)) << word;
    }
}

TEST_F(TypeCodeTest, FactoryRecordsAndRelease)
{
    DDS_ExceptionCode_t ex = -1;
    EXPECT_EQ(&DDS_g_tc_longlong, DDS_TypeCodeFactory_get_primitive_tc(factory_, DDS_TK_LONGLONG));
    // Kinds that need more than a bare record have no shared TypeCode, and a flag bit added to a
    // primitive kind is not stripped before the lookup, so these answer null.
    EXPECT_EQ(nullptr, DDS_TypeCodeFactory_get_primitive_tc(factory_, DDS_TK_STRUCT));
    EXPECT_EQ(nullptr, DDS_TypeCodeFactory_get_primitive_tc(factory_, DDS_TK_STRING));
    EXPECT_EQ(nullptr, DDS_TypeCodeFactory_get_primitive_tc(factory_, static_cast<DDS_TCKind>(DDS_TK_LONG | 0x4000)));
    // Deleting a builtin succeeds and does nothing, so generic cleanup code may pass one. The kind
    // query afterwards shows that the global record is still intact.
    DDS_TypeCodeFactory_delete_tc(factory_, &DDS_g_tc_long, &ex);
    EXPECT_EQ(0, ex);
    EXPECT_EQ(DDS_TK_LONG, DDS_TypeCode_kind(&DDS_g_tc_long, &ex));
    DDS_TypeCodeFactory_delete_tc(factory_, nullptr, &ex);
    EXPECT_EQ(3, ex);

    DDS_TypeCode *fresh = DDS_TypeCodeFactory_create_typecodeI(DDS_TK_STRUCT, DDS_BOOLEAN_FALSE);
    EXPECT_FALSE(DDS_TypeCodeFactory_is_builtin_typecodeI(fresh));
    EXPECT_TRUE(DDS_TypeCodeFactory_isTypeCodeUniversalReference(&DDS_g_tc_short));
    // The copy gets a non-null plugin pointer; its own address serves because the value just has
    // to differ from null. A record carrying such information no longer counts as a universal
    // reference.
    DDS_TypeCode withInfo = DDS_g_tc_short;
    withInfo._typePlugin = reinterpret_cast<VOXXCdrTypePlugin *>(&withInfo);
    EXPECT_FALSE(DDS_TypeCodeFactory_isTypeCodeUniversalReference(&withInfo));
    DDS_TypeCodeFactory_delete_tc(factory_, fresh, &ex);

    DDS_TypeCodeMember member;
    // The record starts uninitialized on the stack, so the values below come from the initializer.
    // They are the state a member has before its fields are set: no id, no bit field, required and
    // public.
    DDS_TypeCodeFactory_initialize_memberI(&member);
    EXPECT_EQ(0x7FFFFFFF, member._id);
    EXPECT_EQ(-1, member._bits);
    EXPECT_EQ(2, member._memberFlags);
    EXPECT_EQ(1, member._visibility);

    // Moving leaves an empty LONG record behind.
    DDS_TypeCode *s = makeStruct("Moved", {{"a", &DDS_g_tc_long}});
    // makeStruct has just appended s, so pop_back removes exactly that entry. From here the test
    // deletes both s and moved itself, and leaving the entry would free s twice.
    owned_.pop_back();
    DDS_TypeCode *moved = DDS_TypeCodeFactory_move_tc(factory_, s);
    ASSERT_NE(nullptr, moved);
    EXPECT_EQ(DDS_TK_LONG, DDS_TypeCode_kind(s, &ex));
    EXPECT_EQ(nullptr, s->_name);
    EXPECT_EQ(0u, s->_memberCount);
    // Moving takes the contents but not the record, so s still has to be deleted. The name is read
    // from moved afterwards to show that it did not go away with s.
    DDS_TypeCodeFactory_delete_tc(factory_, s, &ex);
    EXPECT_STREQ("Moved", DDS_TypeCode_name(moved, &ex));
    DDS_TypeCodeFactory_delete_tc(factory_, moved, &ex);

    // A second finalization releases nothing more.
    DDS_TypeCode *twice = makeStruct("Twice", {{"a", makeArray({2, 2}, &DDS_g_tc_long)}});
    // Finalizing releases the contents and leaves the record, so twice stays in owned_ and
    // TearDown deletes it after both calls. The first call has to clear the pointers it frees,
    // otherwise the later ones would free them again.
    DDS_TypeCodeFactory_finalize_tcI(factory_, twice, &ex);
    DDS_TypeCodeFactory_finalize_tcI(factory_, twice, &ex);
}

// A struct whose member is a sequence of the struct itself is released once.
TEST_F(TypeCodeTest, RecursiveTypeIsReleasedOnce)
{
    DDS_ExceptionCode_t ex = -1;
    // Not kept, because the test deletes it to check the result. The sequence is assembled field
    // by field, since it has to point at this very struct and not at a copy. The member name is
    // duplicated on the heap because the record takes it over.
    DDS_TypeCode *node = DDS_TypeCodeFactory_create_struct_tc(factory_, "Node", nullptr, &ex);
    DDS_TypeCode *children = DDS_TypeCodeFactory_create_typecodeI(DDS_TK_SEQUENCE, DDS_BOOLEAN_FALSE);
    // The largest positive 32-bit value makes the sequence unbounded.
    children->_length = 0x7FFFFFFF;
    children->_typeCode = node;  // refers back to the enclosing struct
    // Without the copy flag the record takes over the name and the type.
    ASSERT_EQ(0, DDS_TypeCode_add_member_exI(node, DDS_String_dup("children"), DDS_TYPECODE_MEMBER_ID_AUTO, children, 2,
                                             DDS_PUBLIC_MEMBER, 0, -1, DDS_BOOLEAN_FALSE, &ex));
    // A recursive type has no tree form.
    EXPECT_EQ(nullptr, VOXCdrTypeCode_create_serialized(node));
    // The struct owns the sequence, and the sequence points back at the struct. The release has to
    // stop at that back reference, or it would free node twice or never end.
    DDS_TypeCodeFactory_delete_tc(factory_, node, &ex);
    EXPECT_EQ(0, ex);
}

TEST_F(TypeCodeTest, IndexedLookups)
{
    DDS_ExceptionCode_t ex = -1;
    // The second argument asks for a record with a lookup index. The public creation calls are
    // bypassed, so the test fills in the name itself, on the heap because deletion frees it.
    DDS_TypeCode *tc = keep(DDS_TypeCodeFactory_create_typecodeI(DDS_TK_STRUCT, DDS_BOOLEAN_TRUE));
    ASSERT_NE(nullptr, tc);
    tc->_name = DDS_String_dup("Indexed");
    // The names are added out of alphabetical order on purpose: an index that returned sorted
    // positions would give 0 for "a" instead of its member index 1.
    for (const char *name : {"b", "a", "c"}) {
        ASSERT_GE(DDS_TypeCode_add_member(tc, name, DDS_TYPECODE_MEMBER_ID_AUTO, &DDS_g_tc_long, 2, &ex), 0);
    }
    // The cast is valid only for a record created with the index flag; a plain one has no _index
    // field behind it.
    auto *indexed = reinterpret_cast<DDS_IndexedTypeCode *>(tc);
    ASSERT_NE(nullptr, indexed->_index);
    EXPECT_EQ(1, DDS_TypeCodeIndex_find_by_name(indexed->_index, "a"));
    EXPECT_EQ(2, DDS_TypeCode_find_member_by_name(tc, "c", &ex));
    // The struct was not marked mutable, so the lookup by mutable id finds nothing, even for 0.
    EXPECT_EQ(-1, DDS_TypeCodeIndex_find_by_mutable_id(indexed->_index, 0));

    // Union without default: labels 1, 2 (member 0) and 3 (member 1); default member skipped.
    DDS_TypeCode *u = keep(DDS_TypeCodeFactory_create_typecodeI(DDS_TK_UNION, DDS_BOOLEAN_TRUE));
    // For a union this field holds the discriminator type. It is set before the first member is
    // added, as the factory's union creation is not used here.
    u->_typeCode = &DDS_g_tc_long;
    DDS_LongSeq labels = DDS_SEQUENCE_INITIALIZER;
    const DDS_Long first[] = {1, 2};
    DDS_LongSeq_from_array(&labels, first, 2);
    ASSERT_EQ(0, DDS_TypeCode_add_member_to_union(u, "m0", DDS_TYPECODE_MEMBER_ID_AUTO, &labels, &DDS_g_tc_long, 0, &ex));
    const DDS_Long second[] = {3};
    DDS_LongSeq_from_array(&labels, second, 1);
    ASSERT_EQ(1, DDS_TypeCode_add_member_to_union(u, "m1", DDS_TYPECODE_MEMBER_ID_AUTO, &labels, &DDS_g_tc_long, 0, &ex));
    DDS_LongSeq_finalize(&labels);
    // For a union the id passed to this lookup is matched against labels: 3 is the label of m1,
    // whose position is 1. Label 9 finds nothing, and this union has no default to fall back on.
    EXPECT_EQ(1, DDS_TypeCode_find_member_by_id(u, 3, &ex));
    EXPECT_EQ(0, DDS_TypeCode_find_member_by_label(u, 2, &ex));
    EXPECT_EQ(-1, DDS_TypeCode_find_member_by_label(u, 9, &ex));
    // A primitive has no members to index, so no index is made, and deleting a null index does
    // nothing.
    EXPECT_EQ(nullptr, DDS_TypeCodeIndex_new(&DDS_g_tc_long));
    DDS_TypeCodeIndex_delete(nullptr);
}

TEST_F(TypeCodeTest, MemberCopyOwnsItsStorage)
{
    DDS_ExceptionCode_t ex = -1;
    // The two members cover both ways labels are stored: "two" has several and a type that must be
    // copied, "one" has a single label and a builtin type.
    DDS_TypeCode *u = makeUnion("U", -1, {{"two", {4, 5}, makeArray({3}, &DDS_g_tc_char)}, {"one", {6}, &DDS_g_tc_long}});
    DDS_TypeCodeMember copies[2];
    for (int i = 0; i < 2; ++i) {
        // The copy target is stack memory, so it is initialized first; copying onto stray pointers
        // would be undefined.
        DDS_TypeCodeFactory_initialize_memberI(&copies[i]);
        ASSERT_TRUE(DDS_TypeCodeMember_copyI(factory_, &copies[i], &u->_members[i], &ex));
    }
    // Labels and array type are separate objects in the copy, so finalizing it cannot free what
    // the union still uses.
    EXPECT_NE(u->_members[0]._labels, copies[0]._labels);
    EXPECT_EQ(5, copies[0]._labels[1]);
    EXPECT_NE(u->_members[0]._typeCode, copies[0]._typeCode);
    // A single label is kept in the _label field and needs no array. Code that reads labels has to
    // handle both layouts.
    EXPECT_EQ(nullptr, copies[1]._labels);
    EXPECT_EQ(6, copies[1]._label);
    EXPECT_EQ(&DDS_g_tc_long, copies[1]._typeCode);
    for (auto &copy : copies) {
        // This releases what the copies own, not the records themselves, which live on the stack.
        // The union is deleted later by TearDown.
        DDS_TypeCodeMember_finalizeI(factory_, &copy);
    }
}

TEST(TypeCodeFactory, SingletonAndLock)
{
    // Each thread writes its own slot, so the array needs no lock, and the joins make the writes
    // visible before they are compared. The environment has already created the factory, so this
    // checks that concurrent callers get one instance, not who creates it.
    DDS_TypeCodeFactory *seen[4] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        // The index is captured by value because the loop variable changes while the threads run.
        threads.emplace_back([&seen, i] { seen[i] = DDS_TypeCodeFactory_get_instance(); });
    }
    for (auto &t : threads) {
        t.join();
    }
    for (DDS_TypeCodeFactory *f : seen) {
        EXPECT_EQ(seen[0], f);
    }
    EXPECT_TRUE(DDS_TypeCodeFactoryHelper_is_factory_initialized());
    // The lock is released right away; a lock left held would affect later users of the shared
    // factory.
    EXPECT_TRUE(DDS_TypeCodeFactory_lock(seen[0]));
    EXPECT_TRUE(DDS_TypeCodeFactory_unlock(seen[0]));
    // The stateless instance is a separate object, so the two must not be compared to decide
    // whether a factory is the singleton.
    EXPECT_NE(seen[0], DDS_TypeCodeFactory_get_stateless_instance());
    EXPECT_FALSE(DDS_TypeCodeFactory_lock(nullptr));
}

}  // namespace
