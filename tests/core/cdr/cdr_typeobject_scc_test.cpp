// TypeObjects of recursive types: strongly connected component identifiers and hashes checked by
// hand, round trips back to recursive TypeCodes, assignability on cycles, and bundles that lie
// about their components.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cdr/cdr_md5.h"
#include "cdr/cdr_stream.h"
#include "cdr/cdr_typecode.h"
#include "cdr/cdr_typeobject.h"
#include "typecode/dds_c_program_hooks.h"
#include "osapi/osapi_heap.h"
#include "redevadi.h"
#include "test_support.h"
#include "typeobject_bytes.h"

namespace {

using Bytes = std::vector<uint8_t>;
using cdrfixture::bundle;
using cdrfixture::identifier;
using cdrfixture::typeObject;

constexpr DDS_UnsignedLong kUnbounded = 0x7FFFFFFF;
constexpr size_t kSccIdSize = 24;  // 0xB0, hash kind, 14 hash octets, scc_length, scc_index
constexpr size_t kHashLength = VOX_XTYPES_EQUIVALENCE_HASH_LENGTH;

DDS_TypeCodeFactory *factory()
{
    return DDS_TypeCodeFactory_get_instance();
}

uint32_t u32At(const Bytes &b, size_t at)
{
    return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) | (uint32_t(b[at + 3]) << 24);
}

void putU32(Bytes &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    }
}

Bytes md5First14(const Bytes &bytes)
{
    VOXCdrMD5Context md5;
    uint8_t digest[16];
    VOXCdrMD5_init(&md5);
    VOXCdrMD5_append(&md5, bytes.data(), static_cast<uint32_t>(bytes.size()));
    VOXCdrMD5_finish(&md5, digest);
    return Bytes(digest, digest + kHashLength);
}

// Every position of `needle` in `hay`.
std::vector<size_t> find(const Bytes &hay, const Bytes &needle)
{
    std::vector<size_t> out;
    for (auto it = hay.begin(); (it = std::search(it, hay.end(), needle.begin(), needle.end())) != hay.end(); ++it) {
        out.push_back(static_cast<size_t>(it - hay.begin()));
    }
    return out;
}

// Offset of scc_length of the component identifier at `at` (its octets after the hash are aligned
// to 4 from the origin of the bytes).
size_t lengthAt(size_t at)
{
    return (at + 16 + 3) & ~size_t(3);
}

// A sequence record whose element is `element` by reference (not copied, not owned).
DDS_TypeCode *sequenceOf(DDS_TypeCode *element, DDS_UnsignedLong bound = kUnbounded)
{
    DDS_TypeCode *seq = DDS_TypeCodeFactory_create_typecodeI(DDS_TK_SEQUENCE, DDS_BOOLEAN_FALSE);
    seq->_length = bound;
    seq->_typeCode = element;
    return seq;
}

// Adds a member that takes over `type`: the enclosing record owns it from now on.
void own(DDS_TypeCode *tc, const char *name, DDS_TypeCode *type, bool pointer = false)
{
    DDS_ExceptionCode_t ex = -1;
    ASSERT_GE(DDS_TypeCode_add_member_exI(tc, DDS_String_dup(name), DDS_TYPECODE_MEMBER_ID_AUTO, type,
                                          DDS_TYPECODE_MEMBER_REQUIRED,
                                          DDS_PUBLIC_MEMBER, pointer ? 1 : 0, -1, DDS_BOOLEAN_FALSE, &ex),
              0);
    ASSERT_EQ(0, ex);
}

DDS_TypeCode *structTc(const char *name, DDS_ExtensibilityKind ext = DDS_EXTENSIBLE_EXTENSIBILITY,
                       const DDS_TypeCode *idType = &DDS_g_tc_long)
{
    DDS_ExceptionCode_t ex = -1;
    DDS_TypeCode *tc = DDS_TypeCodeFactory_create_struct_tc_ex(factory(), name, ext, nullptr, &ex);
    EXPECT_EQ(0, ex);
    DDS_TypeCode_add_member(tc, "id", DDS_TYPECODE_MEMBER_ID_AUTO, idType, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    return tc;
}

// struct Node { long id; sequence<Node> children; };
DDS_TypeCode *node(DDS_ExtensibilityKind ext = DDS_EXTENSIBLE_EXTENSIBILITY)
{
    DDS_TypeCode *tc = structTc("Node", ext);
    own(tc, "children", sequenceOf(tc));
    return tc;
}

// struct List { long id; List *next; };
DDS_TypeCode *list()
{
    DDS_TypeCode *tc = structTc("List");
    own(tc, "next", tc, true);
    return tc;
}

// struct B { long id; sequence<A> as; }; struct A { long id; B b; };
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

// union Expr switch (long) { case 1: long value; case 2: sequence<Expr, 2> operands; }; (members
// added with flags 0, which is what a union member converted from a TypeObject carries)
DDS_TypeCode *throughUnion()
{
    DDS_ExceptionCode_t ex = -1;
    DDS_TypeCode *expr = DDS_TypeCodeFactory_create_union_tc(factory(), "Expr", &DDS_g_tc_long, -1, nullptr, &ex);
    EXPECT_EQ(0, DDS_TypeCode_add_member(expr, "value", 1, &DDS_g_tc_long, 0, &ex));
    EXPECT_EQ(1, DDS_TypeCode_add_member_exI(expr, DDS_String_dup("operands"), 2, sequenceOf(expr, 2), 0,
                                             DDS_PUBLIC_MEMBER, 0, -1, DDS_BOOLEAN_FALSE, &ex));
    EXPECT_EQ(0, ex);
    return expr;
}

// struct Holder { Node first; Node second; }: two uses of one recursive type (copies of it).
DDS_TypeCode *holder()
{
    DDS_TypeCode *tc = DDS_TypeCodeFactory_create_struct_tc_ex(factory(), "Holder", DDS_FINAL_EXTENSIBILITY, nullptr,
                                                               nullptr);
    own(tc, "first", node());
    own(tc, "second", node());
    return tc;
}

class SccTest : public testsupport::HeapCheckedTest {
protected:
    void SetUp() override
    {
        HeapCheckedTest::SetUp();
        DDS_TypeCodeFactory_set_program_hooksI(factory(), DDS_Interpreter_get_program_hooksI());
        objectFactory_ = VOXCdrTypeObjectFactory_new(0, -1, 0, 0, nullptr);
        ASSERT_NE(nullptr, objectFactory_);
    }
    void TearDown() override
    {
        VOXCdrTypeObjectFactory_delete(objectFactory_);
        for (DDS_TypeCode *tc : owned_) {
            release(tc);
        }
        HeapCheckedTest::TearDown();
    }

    static void release(DDS_TypeCode *tc)
    {
        DDS_ExceptionCode_t ex = -1;
        DDS_TypeCodeFactory_delete_tc(factory(), tc, &ex);
        EXPECT_EQ(0, ex);
    }
    DDS_TypeCode *keep(DDS_TypeCode *tc)
    {
        EXPECT_NE(nullptr, tc);
        owned_.push_back(tc);
        return tc;
    }
    VOXCdrTypeObject *object(const DDS_TypeCode *tc)
    {
        VOXCdrTypeObject *to = VOXCdrTypeObjectFactory_createTypeObjectFromTypeCode(objectFactory_, tc);
        EXPECT_NE(nullptr, to);
        return to;
    }
    VOXCdrTypeObject *read(Bytes bytes)
    {
        VOXCdrStream stream;
        VOXCdrStream_init(&stream);
        VOXCdrStream_set(&stream, reinterpret_cast<char *>(bytes.data()), static_cast<uint32_t>(bytes.size()));
        return VOXCdrTypeObjectFactory_deserializeTypeObject(objectFactory_, nullptr, &stream, 0, 0);
    }
    static void expectSccId(const Bytes &id, uint8_t form, uint32_t length, uint32_t index)
    {
        ASSERT_EQ(kSccIdSize, id.size());
        EXPECT_EQ(VOX_XTYPES_TI_STRONGLY_CONNECTED_COMPONENT, id[0]);
        EXPECT_EQ(form, id[1]);
        EXPECT_EQ(length, u32At(id, 16));
        EXPECT_EQ(index, u32At(id, 20));
    }

    VOXCdrTypeObjectFactory *objectFactory_ = nullptr;
    std::vector<DDS_TypeCode *> owned_;
};

// Node { long id; sequence<Node> children; }: a component of one type. Its identifiers in both
// forms are component identifiers of length 1, index 0; the bundle is DHEADER, the root identifier,
// and a sequence of one TypeObject whose member refers to the component; the component's hash is
// the MD5 of sequence<TypeObject> { that TypeObject } with the reference's hash zeroed.
TEST_F(SccTest, SelfRecursiveStructHasAComponentOfOne)
{
    VOXCdrTypeObject *to = object(keep(node()));
    ASSERT_NE(nullptr, to);
    for (uint8_t form : {uint8_t(VOX_XTYPES_EK_COMPLETE), uint8_t(VOX_XTYPES_EK_MINIMAL)}) {
        SCOPED_TRACE(int(form));
        Bytes id = identifier(to, form);
        expectSccId(id, form, 1, 0);
        Bytes hash(id.begin() + 2, id.begin() + 16);
        // The TypeObject refers to itself with the same identifier (the element of `children`).
        Bytes object = typeObject(to, form);
        std::vector<size_t> at = find(object, Bytes(id.begin(), id.begin() + 16));
        ASSERT_EQ(1u, at.size());
        EXPECT_EQ(1u, u32At(object, lengthAt(at[0])));
        EXPECT_EQ(0u, u32At(object, lengthAt(at[0]) + 4));
        // Before it: the plain sequence's kind, equivalence kind, element flags and bound 0.
        EXPECT_EQ(VOX_XTYPES_TI_PLAIN_SEQUENCE_SMALL, object[at[0] - 5]);
        EXPECT_EQ(form, object[at[0] - 4]);
        EXPECT_EQ(VOX_XTYPES_TRY_CONSTRUCT1, object[at[0] - 3]);
        EXPECT_EQ(0, object[at[0] - 1]);
        Bytes zeroed = object;
        std::fill_n(zeroed.begin() + static_cast<long>(at[0]) + 2, kHashLength, 0);
        Bytes sequence(8);
        putU32(sequence, 0, static_cast<uint32_t>(4 + zeroed.size()));
        putU32(sequence, 4, 1);
        sequence.insert(sequence.end(), zeroed.begin(), zeroed.end());
        EXPECT_EQ(hash, md5First14(sequence));
    }
    Bytes complete = identifier(to, VOX_XTYPES_EK_COMPLETE);
    Bytes b = bundle(to);
    ASSERT_GT(b.size(), 36u);
    EXPECT_EQ(b.size() - 4, u32At(b, 0));
    EXPECT_EQ(complete, Bytes(b.begin() + 4, b.begin() + 28));
    EXPECT_EQ(b.size() - 32, u32At(b, 28));
    EXPECT_EQ(1u, u32At(b, 32));
    EXPECT_EQ(typeObject(to, VOX_XTYPES_EK_COMPLETE), Bytes(b.begin() + 36, b.end()));
}

// Mutual recursion: both types in one component, ordered by name (A index 0, B index 1). A type
// that uses the component from outside names it by the same identifiers.
TEST_F(SccTest, MutualRecursionMakesOneComponentOrderedByName)
{
    DDS_TypeCode *a = keep(mutual());
    VOXCdrTypeObject *ta = object(a);
    DDS_ExceptionCode_t ex = 0;
    VOXCdrTypeObject *tb = object(DDS_TypeCode_member_type(a, 1, &ex));
    ASSERT_NE(nullptr, ta);
    ASSERT_NE(nullptr, tb);
    for (uint8_t form : {uint8_t(VOX_XTYPES_EK_COMPLETE), uint8_t(VOX_XTYPES_EK_MINIMAL)}) {
        Bytes ia = identifier(ta, form), ib = identifier(tb, form);
        expectSccId(ia, form, 2, 0);
        expectSccId(ib, form, 2, 1);
        EXPECT_TRUE(std::equal(ia.begin() + 2, ia.begin() + 16, ib.begin() + 2));  // the same component
        // B's TypeObject refers to A by A's identifier.
        Bytes object = typeObject(tb, form);
        std::vector<size_t> at = find(object, Bytes(ia.begin(), ia.begin() + 16));
        ASSERT_EQ(1u, at.size());
        EXPECT_EQ(2u, u32At(object, lengthAt(at[0])));
        EXPECT_EQ(0u, u32At(object, lengthAt(at[0]) + 4));
    }
    // The bundle lists both types, A first, whichever is the root.
    Bytes b = bundle(tb);
    EXPECT_EQ(2u, u32At(b, 32));
    EXPECT_LT(find(b, Bytes{'A', 0}).front(), find(b, Bytes{'B', 0}).front());

    // Outside users: Holder is a plain hashed type; its two members are the same Node component
    // (the two copies of Node merge into one bundle entry).
    VOXCdrTypeObject *th = object(keep(holder()));
    ASSERT_NE(nullptr, th);
    EXPECT_EQ(VOX_XTYPES_EK_COMPLETE, identifier(th, VOX_XTYPES_EK_COMPLETE)[0]);
    Bytes hb = bundle(th);
    EXPECT_EQ(2u, u32At(hb, 4 + 15 + 1 + 4));  // root: kind and 14 octets, padding, DHEADER
    VOXCdrTypeObject *tn = object(keep(node()));
    Bytes nodeId = identifier(tn, VOX_XTYPES_EK_COMPLETE);
    EXPECT_EQ(2u, find(typeObject(th, VOX_XTYPES_EK_COMPLETE), Bytes(nodeId.begin(), nodeId.begin() + 16)).size());
}

struct Case {
    const char *name;
    std::function<DDS_TypeCode *()> build;
};

class SccRoundTripTest : public SccTest, public ::testing::WithParamInterface<Case> {};

// TypeCode -> TypeObject -> bytes -> TypeObject -> TypeCode: the TypeCode equals the original
// (recursion included) and is in-memory with its back reference; it builds the same TypeObject.
TEST_P(SccRoundTripTest, RoundTripsToAnEqualRecursiveTypeCode)
{
    DDS_TypeCode *tc = keep(GetParam().build());
    VOXCdrTypeObject *to = object(tc);
    ASSERT_NE(nullptr, to);
    VOXCdrTypeObject *back = read(bundle(to));
    ASSERT_NE(nullptr, back);
    EXPECT_TRUE(VOXCdrTypeObject_equals(to, back));
    EXPECT_EQ(bundle(to), bundle(back));
    for (uint8_t form : {uint8_t(VOX_XTYPES_EK_COMPLETE), uint8_t(VOX_XTYPES_EK_MINIMAL)}) {
        EXPECT_EQ(identifier(to, form), identifier(back, form));
    }
    VOXCdrTypeCode *converted = nullptr;
    VOXCdrTypeObjectConversionProperty property{0};
    ASSERT_TRUE(VOXCdrTypeObject_convertToTypeCode(back, &converted, &property));
    EXPECT_FALSE(VOXCdrTypeCode_hasCdrRepresentation(converted));
    VOXBoolean equal = VOX_FALSE;
    EXPECT_TRUE(VOXCdrTypeCode_equal(tc, converted, &equal));
    EXPECT_TRUE(equal);
    VOXCdrTypeObject *again = object(converted);
    ASSERT_NE(nullptr, again);
    EXPECT_TRUE(VOXCdrTypeObject_equals(to, again));
    EXPECT_TRUE(VOXCdrTypeObject_is_assignable(to, again));
    release(converted);
}

INSTANTIATE_TEST_SUITE_P(Cases, SccRoundTripTest,
                         ::testing::Values(Case{"SelfThroughSequence", [] { return node(); }},
                                           Case{"SelfThroughPointer", list}, Case{"Mutual", mutual},
                                           Case{"ThroughAlias", throughAlias}, Case{"ThroughUnion", throughUnion},
                                           Case{"UsedTwice", holder}),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

// Two separately built recursive types: equal ones are assignable both ways; a mutable one with an
// extra optional member is assignable both ways to the plain one; a different member type is not,
// however deep in the cycle it sits.
TEST_F(SccTest, AssignabilityEndsOnCycles)
{
    VOXCdrTypeObject *plain = object(keep(node(DDS_MUTABLE_EXTENSIBILITY)));
    VOXCdrTypeObject *same = object(keep(node(DDS_MUTABLE_EXTENSIBILITY)));
    DDS_TypeCode *wider = keep(node(DDS_MUTABLE_EXTENSIBILITY));
    DDS_ExceptionCode_t ex = -1;
    EXPECT_EQ(2, DDS_TypeCode_add_member(wider, "extra", DDS_TYPECODE_MEMBER_ID_AUTO, &DDS_g_tc_long,
                                         DDS_TYPECODE_MEMBER_OPTIONAL, &ex));
    VOXCdrTypeObject *extra = object(wider);
    DDS_TypeCode *otherId = keep(structTc("Node", DDS_MUTABLE_EXTENSIBILITY, &DDS_g_tc_double));
    own(otherId, "children", sequenceOf(otherId));
    VOXCdrTypeObject *different = object(otherId);
    ASSERT_TRUE(plain && same && extra && different);

    EXPECT_TRUE(VOXCdrTypeObject_equals(plain, same));
    EXPECT_TRUE(VOXCdrTypeObject_is_assignable(plain, same));
    EXPECT_FALSE(VOXCdrTypeObject_equals(plain, extra));
    EXPECT_TRUE(VOXCdrTypeObject_is_assignable(plain, extra));
    EXPECT_TRUE(VOXCdrTypeObject_is_assignable(extra, plain));
    EXPECT_FALSE(VOXCdrTypeObject_is_assignable(plain, different));
    EXPECT_FALSE(VOXCdrTypeObject_is_assignable(different, plain));
    VOXCdrTypeObjectAssignabilityProperty property;
    VOXCdrTypeObjectAssignabilityProperty_getDefault(&property);
    property.preventTypeWidening = 1;
    EXPECT_FALSE(VOXCdrTypeObject_is_assignable_w_property(plain, extra, &property));
    EXPECT_TRUE(VOXCdrTypeObject_is_assignable_w_property(extra, plain, &property));

    // Mutual recursion read back from bytes judges the same.
    VOXCdrTypeObject *m1 = object(keep(mutual()));
    VOXCdrTypeObject *m2 = read(bundle(m1));
    ASSERT_NE(nullptr, m2);
    EXPECT_TRUE(VOXCdrTypeObject_is_assignable(m1, m2));
    EXPECT_FALSE(VOXCdrTypeObject_is_assignable(m1, plain));
}

// Bundles that lie about their components are refused. The component's hash is recomputed after
// each change (zeroed references, MD5 of the TypeObject sequence), so that the check at issue is
// the one that refuses.
class SccHostileTest : public SccTest {
protected:
    // Rewrites every copy of the component hash of a bundle whose types are all in the root's
    // component with the hash of its current bytes.
    static void rehash(Bytes &b)
    {
        Bytes old(b.begin() + 6, b.begin() + 20);
        std::vector<size_t> at = find(b, old);
        Bytes input(b.begin() + 28, b.end());
        for (size_t p : at) {
            if (p >= 28) {
                std::fill_n(input.begin() + static_cast<long>(p - 28), kHashLength, 0);
            }
        }
        Bytes fresh = md5First14(input);
        for (size_t p : at) {
            std::copy(fresh.begin(), fresh.end(), b.begin() + static_cast<long>(p));
        }
    }
    // Positions of the component identifiers in the bundle (root first).
    static std::vector<size_t> sccIds(const Bytes &b)
    {
        Bytes prefix{VOX_XTYPES_TI_STRONGLY_CONNECTED_COMPONENT, VOX_XTYPES_EK_COMPLETE};
        prefix.insert(prefix.end(), b.begin() + 6, b.begin() + 20);
        return find(b, prefix);
    }
};

TEST_F(SccHostileTest, LyingComponentsAreRefused)
{
    VOXCdrTypeObject *to = object(keep(node()));
    Bytes good = bundle(to);
    ASSERT_EQ(2u, sccIds(good).size());
    {
        Bytes same = good;
        rehash(same);
        EXPECT_EQ(good, same);  // the rehash reproduces the writer's hash
        EXPECT_NE(nullptr, read(same));
    }
    struct Lie {
        const char *what;
        std::function<void(Bytes &, const std::vector<size_t> &)> change;
    } lies[] = {
        {"index out of range", [](Bytes &b, const std::vector<size_t> &ids) { putU32(b, lengthAt(ids[1]) + 4, 1); }},
        {"index far out of range",
         [](Bytes &b, const std::vector<size_t> &ids) {
             for (size_t id : ids) putU32(b, lengthAt(id) + 4, 0x7FFFFFFF);
         }},
        {"length beyond the bundle",
         [](Bytes &b, const std::vector<size_t> &ids) {
             for (size_t id : ids) putU32(b, lengthAt(id), 2);
         }},
        {"huge length",
         [](Bytes &b, const std::vector<size_t> &ids) {
             for (size_t id : ids) putU32(b, lengthAt(id), 0xFFFFFFFF);
         }},
        {"zero length",
         [](Bytes &b, const std::vector<size_t> &ids) {
             for (size_t id : ids) putU32(b, lengthAt(id), 0);
         }},
        {"lengths disagree", [](Bytes &b, const std::vector<size_t> &ids) { putU32(b, lengthAt(ids[0]), 2); }},
        {"minimal hash kind", [](Bytes &b, const std::vector<size_t> &ids) { b[ids[1] + 1] = VOX_XTYPES_EK_MINIMAL; }},
        {"hash of another component", [](Bytes &b, const std::vector<size_t> &ids) { b[ids[0] + 2] ^= 1; }},
    };
    for (const Lie &lie : lies) {
        SCOPED_TRACE(lie.what);
        Bytes b = good;
        std::vector<size_t> ids = sccIds(b);
        lie.change(b, ids);
        if (std::string(lie.what) != "hash of another component") {
            rehash(b);
        }
        EXPECT_EQ(nullptr, read(b));
    }
    // A wrong hash inside the TypeObject (the root still names the old one).
    Bytes wrong = good;
    wrong[sccIds(good)[1] + 2] ^= 1;
    EXPECT_EQ(nullptr, read(wrong));
    // Every truncation fails.
    for (size_t n = 0; n < good.size(); ++n) {
        EXPECT_EQ(nullptr, read(Bytes(good.begin(), good.begin() + static_cast<long>(n)))) << n;
    }
}

// A component declared over two types of which only one lies on a cycle: A refers to itself
// instead of to B, B still refers to A. The hash is right, the declared component is not a cycle.
TEST_F(SccHostileTest, DeclaredComponentMustBeACycle)
{
    VOXCdrTypeObject *to = object(keep(mutual()));
    Bytes b = bundle(to);
    std::vector<size_t> ids = sccIds(b);
    ASSERT_EQ(3u, ids.size());  // root (A), A's member b (B, index 1), B's element (A, index 0)
    ASSERT_EQ(1u, u32At(b, lengthAt(ids[1]) + 4));
    putU32(b, lengthAt(ids[1]) + 4, 0);
    rehash(b);
    EXPECT_EQ(nullptr, read(b));
    putU32(b, lengthAt(ids[1]) + 4, 1);
    rehash(b);
    EXPECT_NE(nullptr, read(b));
}

}  // namespace
