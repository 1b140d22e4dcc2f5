/* Type information of endpoints: its XCDR2 encoding, what a peer may send us, and the type part
 * of matching under each type-consistency setting. */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cdr/cdr_typeobject.h"
#include "rtps/discovery/disc_data.h"
#include "osapi/osapi_heap.h"
#include "redevadi.h"
#include "test_support.h"

using namespace vox;
using namespace vox::disc;

namespace {

using Bytes = std::vector<uint8_t>;

// Reads whitespace-separated base 16 tokens, so literals can be indented and grouped freely. Each
// token becomes one octet and keeps just its low eight bits: "f1 22" gives two octets, while
// "f122" would give the single octet 22. A token that does not start with a hex number makes
// std::stoul throw.
Bytes hex(const std::string &text)
{
    Bytes out;
    std::istringstream in(text);
    std::string byte;
    while (in >> byte) {
        out.push_back(static_cast<uint8_t>(std::stoul(byte, nullptr, 16)));
    }
    return out;
}

// Unlike a constant fill, the 14 octets after the kind count upwards from seed, so a shifted or
// reordered hash is noticed: hashed(0xF1, 0x10) is f1 10 11 up to 1d.
Bytes hashed(uint8_t kind, uint8_t seed)
{
    Bytes id{kind};
    for (uint8_t i = 0; i < 14; ++i) {
        id.push_back(static_cast<uint8_t>(seed + i));
    }
    return id;
}

// A value that uses several identifier shapes in the dependency list: hashed, small and large
// strings, a sequence of a hashed element, and an array with two bounds. The round trip,
// truncation and garbling tests start from it.
TypeInformation sampleInformation()
{
    TypeInformation info;
    info.minimal.typeIdWithSize = {hashed(0xF1, 0x10), 56};
    info.minimal.dependentTypeIdCount = 5;
    // Bounds inside these identifiers are written little endian and padded to four octets: in the
    // array, 02 00 00 00 is the number of bounds, followed by 256 and 3 and then the element kind.
    // The round-trip test compares them unchanged after a big-endian encoding too, so this
    // in-memory form must not depend on the byte order of the message.
    info.minimal.dependentTypeIds = {
        {hashed(0xF1, 0x30), 20},
        {hex("70 08"), 0},                                   // string<8>
        {hex("71 00 00 00 00 01 00 00"), 0},                 // string<256>
        {hex("80 f1 01 00 05 f1 40 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d"), 0},  // sequence<hashed, 5>
        {hex("91 f3 01 00 02 00 00 00 00 01 00 00 03 00 00 00 04"), 0},          // int32[256][3]
    };
    info.complete.typeIdWithSize = {hashed(0xF2, 0x20), 94};
    // The count is a signed field of its own and not the length of the list, so -1 with an empty
    // list has to survive encoding.
    info.complete.dependentTypeIdCount = -1;
    return info;
}

}  // namespace

TEST(TypeInformationCodec, MatchesThePeersLayoutAndRoundTrips)
{
    /* The layout peers send: mutable TypeInformation, members with a NEXTINT length, each an
     * appendable TypeIdentifierWithDependencies with an empty dependency list. */
    TypeInformation info;
    info.minimal.typeIdWithSize = {hex("f1 22 9c 19 5e 51 20 ca fc 64 d7 08 86 bb c3"), 56};
    info.complete.typeIdWithSize = {hex("f2 5c cc 04 3c 65 dc 74 87 51 58 6a f3 89 2b"), 94};
    const Bytes expected = hex(
        "60 00 00 00 01 10 00 40 28 00 00 00 24 00 00 00 14 00 00 00 f1 22 9c 19 5e 51 20 ca"
        " fc 64 d7 08 86 bb c3 00 38 00 00 00 00 00 00 00 04 00 00 00 00 00 00 00 02 10 00 40 28 00 00 00"
        " 24 00 00 00 14 00 00 00 f2 5c cc 04 3c 65 dc 74 87 51 58 6a f3 89 2b 00 5e 00 00 00 00 00 00 00"
        " 04 00 00 00 00 00 00 00");
    // The lengths nest as follows: 0x60 is 96, two members of 48 octets each. A member is an
    // 8-octet header plus 0x28 (40), which is a 4-octet length plus 0x24 (36). Inside that, 0x14
    // (20) covers the 15-octet identifier, one octet of padding and the 4-octet size; the other 16
    // octets are that length word, the dependency count and the empty list with its own length.
    EXPECT_EQ(expected, encodeTypeInformation(info, true));

    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "little endian" : "big endian");
        const TypeInformation rich = sampleInformation();
        const Bytes bytes = encodeTypeInformation(rich, little);
        // The encoder reports a value it cannot encode by returning an empty vector, so this has
        // to be ruled out before decoding.
        ASSERT_FALSE(bytes.empty());
        TypeInformation back;
        ASSERT_TRUE(decodeTypeInformation(bytes.data(), bytes.size(), little, &back));
        EXPECT_EQ(rich, back);
    }
}

TEST(TypeInformationCodec, AcceptsOtherValidMemberForms)
{
    /* The minimal member with length code 5 (its DHEADER doubles as NEXTINT), an unknown member
     * without the must-understand flag, and no complete member. */
    const Bytes bytes = hex(
        "34 00 00 00"
        "  01 10 00 50  24 00 00 00 14 00 00 00 f1 22 9c 19 5e 51 20 ca fc 64 d7 08 86 bb c3 00"
        "               38 00 00 00 02 00 00 00 04 00 00 00 00 00 00 00"
        "  33 00 00 20  07 00 00 00");
    // The outer length 0x34 is 52: the first member takes 44, which is its 4-octet header, the
    // shared length word and the 36 octets this announces, and the unknown member takes 8. Reading
    // the shared word as a separate length would shift everything after it by four octets.
    TypeInformation info;
    ASSERT_TRUE(decodeTypeInformation(bytes.data(), bytes.size(), true, &info));
    EXPECT_EQ(hex("f1 22 9c 19 5e 51 20 ca fc 64 d7 08 86 bb c3"), info.minimal.typeIdWithSize.typeId);
    /* A one-octet member last, with the padding after it counted in the DHEADER. */
    Bytes padded = bytes;
    // Raises the outer length from 52 to 60 for the 8 octets appended below: a 4-octet member
    // header, one octet of value and three of padding. A decoder that expects the last member to
    // end exactly at the outer length would wrongly refuse this.
    padded[0] = 0x3c;
    const Bytes tail = hex("44 00 00 00 01 00 00 00");
    padded.insert(padded.end(), tail.begin(), tail.end());
    TypeInformation same;
    ASSERT_TRUE(decodeTypeInformation(padded.data(), padded.size(), true, &same));
    // Skipped members must leave no trace: the value with two unknown members equals the one with
    // a single unknown member.
    EXPECT_EQ(info, same);
    // The count is 2 although the list that follows it is empty; the decoder has to keep what was
    // announced rather than derive the count from the list.
    EXPECT_EQ(2, info.minimal.dependentTypeIdCount);
    EXPECT_TRUE(info.complete.typeIdWithSize.typeId.empty());
}

TEST(TypeInformationCodec, MalformedValuesAreRefusedWithoutHarm)
{
    const Bytes good = encodeTypeInformation(sampleInformation(), true);
    // Serves as output before the call and as reference after it, so a decoder that writes fields
    // before it has accepted the whole value is caught.
    TypeInformation untouched = sampleInformation();
    /* Every truncation. */
    for (std::size_t n = 0; n < good.size(); ++n) {
        TypeInformation info = untouched;
        EXPECT_FALSE(decodeTypeInformation(good.data(), n, true, &info)) << n;
        EXPECT_EQ(untouched, info);
    }
    /* Every single byte garbled: decoding may succeed or not, but stays inside the value. */
    for (std::size_t i = 0; i < good.size(); ++i) {
        // The three values drive lengths and counts to zero, to large positive numbers and to all
        // bits set. The result is ignored on purpose: a changed hash octet still decodes, while a
        // changed length usually does not. What matters is that no call reads outside bad.
        for (uint8_t v : {uint8_t{0x00}, uint8_t{0x7f}, uint8_t{0xff}}) {
            Bytes bad = good;
            bad[i] = v;
            TypeInformation info;
            (void)decodeTypeInformation(bad.data(), bad.size(), true, &info);
        }
    }
    struct Case {
        const char *name;
        std::string bytes;
    };
    // The outer length in each string matches the octets behind it, so the refusal comes from the
    // named fault and not from a short buffer. Header octet a0 differs from the accepted 20 of the
    // previous test by the must-understand bit. Length code 7 counts in units of eight octets, so
    // ffffffff times 8 no longer fits in 32 bits and would wrap to fffffff8 if computed there.
    const Case cases[] = {
        {"unknown must-understand member", "08 00 00 00  33 00 00 a0 07 00 00 00"},
        {"member longer than the structure", "08 00 00 00  01 10 00 40 ff ff ff 0f"},
        {"length code 7 overflowing", "0c 00 00 00  01 10 00 70 ff ff ff ff 00 00 00 00"},
        {"unknown identifier kind",
         "18 00 00 00  01 10 00 40 10 00 00 00 0c 00 00 00 08 00 00 00 e5 00 00 00 00 00 00 00"},
        {"dependency count beyond the bytes",
         "24 00 00 00  01 10 00 40 1c 00 00 00 18 00 00 00 08 00 00 00 04 00 00 00 00 00 00 00"
         " 00 00 00 00 04 00 00 00 ff ff ff ff"},
        {"array bound count beyond the bytes",
         "18 00 00 00  01 10 00 40 10 00 00 00 0c 00 00 00 08 00 00 00 91 00 00 00 ff ff ff 3f"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = hex(c.bytes);
        TypeInformation info;
        EXPECT_FALSE(decodeTypeInformation(bytes.data(), bytes.size(), true, &info));
    }
    /* The minimal identifier is required. */
    TypeInformation completeOnly;
    completeOnly.complete.typeIdWithSize = {hashed(0xF2, 0x20), 94};
    const Bytes noMinimal = encodeTypeInformation(completeOnly, true);
    // The encoder does not insist on a minimal identifier; the rule is kept by the decoder.
    // Without this check an empty buffer could make the refusal below pass for the wrong reason.
    ASSERT_FALSE(noMinimal.empty());
    TypeInformation info;
    EXPECT_FALSE(decodeTypeInformation(noMinimal.data(), noMinimal.size(), true, &info));
    /* Plain sequences nested beyond the depth limit. */
    Bytes deep = {0x80, 0x00, 0x00, 0x00, 0x01};
    // Each round appends another 5-octet sequence header as the element of the one before, which
    // makes 41 levels and 205 octets. The limit protects the stack where identifiers are walked
    // recursively.
    for (int i = 0; i < 40; ++i) {
        deep.insert(deep.end(), {0x80, 0x00, 0x00, 0x00, 0x01});
    }
    TypeInformation nested;
    nested.minimal.typeIdWithSize.typeId = deep;
    EXPECT_TRUE(encodeTypeInformation(nested, true).empty());
    EXPECT_FALSE(decodeTypeInformation(nullptr, 0, true, &nested));
}

namespace {

// Creates the type code factory singleton before the first test runs, so its one-time allocation
// does not happen in the middle of a heap-checked test. If the fatal check in SetUp fails,
// GoogleTest does not run the tests.
class FactoryEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_NE(nullptr, DDS_TypeCodeFactory_get_instance()); }
};
// Registered during static initialisation, before RUN_ALL_TESTS can start. GoogleTest takes
// ownership of the environment and deletes it, so the pointer must not be deleted here.
const auto *const g_environment = ::testing::AddGlobalTestEnvironment(new FactoryEnvironment);

// Fixture that builds type codes and the LocalType objects made from them, and releases both. Type
// codes passed to keep() are deleted in TearDown; LocalType objects live as long as types_ or a
// test's own pointer holds them.
class TypeMatching : public testsupport::HeapCheckedTest {
protected:
    void TearDown() override
    {
        // The order matters: the LocalType references go first, then the type codes, newest first,
        // so that a struct is deleted before the member types it was built from. The base class
        // comes last, when nothing of the test is left allocated.
        types_.clear();
        for (auto it = owned_.rbegin(); it != owned_.rend(); ++it) {
            DDS_ExceptionCode_t ex = 0;
            DDS_TypeCodeFactory_delete_tc(factory_, *it, &ex);
        }
        HeapCheckedTest::TearDown();
    }

    // Hands tc over to the fixture: it is deleted in TearDown and must not be deleted by the test
    // as well. It returns tc so that calls can be nested.
    DDS_TypeCode *keep(DDS_TypeCode *tc)
    {
        EXPECT_NE(nullptr, tc);
        owned_.push_back(tc);
        return tc;
    }
    struct M {
        const char *name;
        const DDS_TypeCode *type;
        DDS_Long id;
    };
    // Builds an extensible struct whose members are required and have explicit ids. Extensibility
    // is what allows the matching tests to pair a struct with one that has an extra member at the
    // end. Adding a member gives a negative result on failure, hence the comparison with zero.
    DDS_TypeCode *structTc(const char *name, std::vector<M> members)
    {
        DDS_ExceptionCode_t ex = 0;
        DDS_TypeCode *tc =
            keep(DDS_TypeCodeFactory_create_struct_tc_ex(factory_, name, DDS_EXTENSIBLE_EXTENSIBILITY, nullptr, &ex));
        for (const M &m : members) {
            EXPECT_LE(0, DDS_TypeCode_add_member(tc, m.name, m.id, m.type, DDS_TYPECODE_MEMBER_REQUIRED, &ex));
        }
        return tc;
    }
    DDS_TypeCode *sequenceTc(DDS_UnsignedLong bound, const DDS_TypeCode *element)
    {
        DDS_ExceptionCode_t ex = 0;
        return keep(DDS_TypeCodeFactory_create_sequence_tc(factory_, bound, element, &ex));
    }
    DDS_TypeCode *stringTc(DDS_UnsignedLong bound)
    {
        DDS_ExceptionCode_t ex = 0;
        return keep(DDS_TypeCodeFactory_create_string_tc(factory_, bound, &ex));
    }
    // Goes through a temporary type object, which is deleted as soon as the LocalType exists, so
    // the LocalType must not refer to it later. The reference stored in types_ keeps the type
    // findable by identifier even when the caller ignores the returned pointer.
    std::shared_ptr<const LocalType> type(const DDS_TypeCode *tc)
    {
        VOXCdrTypeObject *to = VOXCdrTypeObject_createFromTypeCode(nullptr, tc);
        EXPECT_NE(nullptr, to);
        auto result = LocalType::create(to);
        VOXCdrTypeObjectFactory_deleteTypeObject(nullptr, to);
        EXPECT_NE(nullptr, result);
        types_.push_back(result);
        return result;
    }

    DDS_TypeCodeFactory *factory_ = DDS_TypeCodeFactory_get_instance();
    std::vector<DDS_TypeCode *> owned_;
    std::vector<std::shared_ptr<const LocalType>> types_;
};

}  // namespace

TEST_F(TypeMatching, LocalTypesDescribeThemselvesAndAreFoundWhileAlive)
{
    const DDS_TypeCode *l = &DDS_g_tc_long;
    auto inner = structTc("Inner", {{"v", l, 1}});
    // Outer refers to Inner, a struct with an identifier of its own, so both forms below report
    // one dependency; the primitive long is not counted.
    auto t = type(structTc("Outer", {{"a", l, 1}, {"in", inner, 2}}));
    const TypeInformation &info = t->information();
    ASSERT_EQ(15u, info.minimal.typeIdWithSize.typeId.size());
    EXPECT_EQ(0xF1, info.minimal.typeIdWithSize.typeId[0]);
    EXPECT_EQ(0xF2, info.complete.typeIdWithSize.typeId[0]);
    EXPECT_LT(0u, info.minimal.typeIdWithSize.typeObjectSerializedSize);
    // The complete form also carries names, which the minimal form leaves out or shortens to
    // hashes, so it has to be larger.
    EXPECT_LT(info.minimal.typeIdWithSize.typeObjectSerializedSize, info.complete.typeIdWithSize.typeObjectSerializedSize);
    EXPECT_EQ(1, info.minimal.dependentTypeIdCount);
    EXPECT_EQ(1, info.complete.dependentTypeIdCount);

    // A copy is needed: info refers to data inside t, which is destroyed before the last lookup.
    const Bytes id = info.minimal.typeIdWithSize.typeId;
    EXPECT_EQ(t, LocalType::find(id));
    /* The same structure under another name has the same minimal identifier. */
    auto renamed = type(structTc("Renamed", {{"a", l, 1}, {"in", inner, 2}}));
    EXPECT_EQ(id, renamed->information().minimal.typeIdWithSize.typeId);
    // The lookup by identifier must not keep types alive. The vector, t and renamed hold the
    // references, and renamed has to go too because it shares the minimal identifier that is
    // looked up next.
    types_.clear();
    t.reset();
    renamed.reset();
    EXPECT_EQ(nullptr, LocalType::find(id));
    EXPECT_EQ(nullptr, LocalType::create(nullptr));
}

/* Recursive types are named by their component identifiers; their dependencies are the other
 * types of the bundle, those of their own component included. */
TEST_F(TypeMatching, RecursiveTypesCountTheirComponentAsDependencies)
{
    const DDS_TypeCode *l = &DDS_g_tc_long;
    // Adds a member that becomes part of tc instead of being tracked by the fixture, which is why
    // the sequences and B below are not passed to keep(). The name is duplicated because the
    // struct is to hold its own copy.
    auto adopt = [](DDS_TypeCode *tc, const char *name, DDS_Long id, DDS_TypeCode *type) {
        DDS_ExceptionCode_t ex = 0;
        EXPECT_LE(0, DDS_TypeCode_add_member_exI(tc, DDS_String_dup(name), id, type, DDS_TYPECODE_MEMBER_REQUIRED,
                                                 DDS_PUBLIC_MEMBER, 0, -1, DDS_BOOLEAN_FALSE, &ex));
    };
    // Fills in the sequence by hand because its element has to be the very struct it will be a
    // member of; that pointer closes the cycle.
    auto sequenceOf = [](DDS_TypeCode *element) {
        DDS_TypeCode *seq = DDS_TypeCodeFactory_create_typecodeI(DDS_TK_SEQUENCE, DDS_BOOLEAN_FALSE);
        seq->_length = 0x7FFFFFFF;
        seq->_typeCode = element;  // a reference back, not owned
        return seq;
    };
    /* struct Node { long id; sequence<Node> children; }: alone in its component. */
    DDS_TypeCode *node = structTc("Node", {{"id", l, 1}});
    adopt(node, "children", 2, sequenceOf(node));
    /* struct A { long id; B b; }; struct B { long id; sequence<A> as; }: one component of two. */
    DDS_TypeCode *a = structTc("A", {{"id", l, 1}});
    DDS_ExceptionCode_t ex = 0;
    // Created without keep(), because B is adopted by A below and goes away with it; deleting it
    // separately would free it twice.
    DDS_TypeCode *b = DDS_TypeCodeFactory_create_struct_tc_ex(factory_, "B", DDS_EXTENSIBLE_EXTENSIBILITY, nullptr, &ex);
    DDS_TypeCode_add_member(b, "id", 1, l, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    adopt(b, "as", 2, sequenceOf(a));
    adopt(a, "b", 2, b);
    // Node is alone in its component and has no other type to list, so 0 is expected. A has B in
    // its component and therefore reports 1.
    for (auto [tc, dependencies] : {std::pair<DDS_TypeCode *, int32_t>{node, 0}, {a, 1}}) {
        auto t = type(tc);
        ASSERT_NE(nullptr, t);
        for (const auto *form : {&t->information().minimal, &t->information().complete}) {
            // A component identifier is longer than a plain hashed one: the kind octet, 15 octets
            // naming the component, and two 4-octet numbers for its size and the position in it,
            // 24 in total.
            ASSERT_EQ(24u, form->typeIdWithSize.typeId.size());
            EXPECT_EQ(VOX_XTYPES_TI_STRONGLY_CONNECTED_COMPONENT, form->typeIdWithSize.typeId[0]);
            EXPECT_LT(0u, form->typeIdWithSize.typeObjectSerializedSize);
            EXPECT_EQ(dependencies, form->dependentTypeIdCount);
        }
        EXPECT_EQ(t, LocalType::find(t->information().minimal.typeIdWithSize.typeId));
    }
}

// Runs matchTypes over pairs of small structs that differ in one respect each: struct name, member
// type, member name, member count or bound. The same pair appears under several settings to show
// which setting changes the outcome.
TEST_F(TypeMatching, RulesUnderEachEnforcementSetting)
{
    const DDS_TypeCode *l = &DDS_g_tc_long;
    const DDS_TypeCode *s = &DDS_g_tc_short;
    DDS_TypeCode *a = structTc("T", {{"a", l, 1}});
    DDS_TypeCode *aOtherName = structTc("Other", {{"a", l, 1}});
    DDS_TypeCode *ab = structTc("T", {{"a", l, 1}, {"b", l, 2}});
    DDS_TypeCode *aShort = structTc("T", {{"a", s, 1}});
    DDS_TypeCode *renamed = structTc("T", {{"z", l, 1}});
    DDS_TypeCode *seq5 = structTc("T", {{"v", sequenceTc(5, l), 1}});
    DDS_TypeCode *seq10 = structTc("T", {{"v", sequenceTc(10, l), 1}});
    DDS_TypeCode *str5 = structTc("T", {{"v", stringTc(5), 1}});
    DDS_TypeCode *str10 = structTc("T", {{"v", stringTc(10), 1}});

    /* How the reader's type reaches the writer's side. */
    enum class Reader { Known, Unknown, NoInformation };
    using Tweak = std::function<void(TypeConsistency &)>;
    // Starts from the default TypeConsistency, so these rows also pin the defaults: the bounds
    // rows show that sequence and string bounds are ignored unless a tweak says otherwise.
    const Tweak defaults = [](TypeConsistency &) {};
    const Tweak disallow = [](TypeConsistency &c) { c.kind = TypeConsistencyKind::DisallowTypeCoercion; };
    struct Case {
        const char *what;
        const DDS_TypeCode *writer;
        const DDS_TypeCode *reader;
        Reader how;
        Tweak tweak;
        TypeMatch expected;
    };
    // The outcome depends on how much is known about the reader. With a changed member type, Known
    // gives Incompatible because the members can be compared; Unknown gives Match because there is
    // nothing to compare, unless validation is forced. The struct name decides only when the
    // reader sends no type information. Widening has a direction: it is the writer's extra member,
    // not the reader's, that is refused when widening is prevented.
    const Case cases[] = {
        {"the same type", a, a, Reader::Known, defaults, TypeMatch::Match},
        {"the same type, coercion disallowed", a, a, Reader::Known, disallow, TypeMatch::Match},
        {"the same structure under another name", a, aOtherName, Reader::Unknown, defaults, TypeMatch::Match},
        {"another name, reader without type information", a, aOtherName, Reader::NoInformation, defaults,
         TypeMatch::NameMismatch},
        {"reader with an extra member", a, ab, Reader::Known, defaults, TypeMatch::Match},
        {"writer with an extra member", ab, a, Reader::Known, defaults, TypeMatch::Match},
        {"reader with an extra member, widening prevented", a, ab, Reader::Known,
         [](TypeConsistency &c) { c.preventTypeWidening = true; }, TypeMatch::Match},
        {"writer with an extra member, widening prevented", ab, a, Reader::Known,
         [](TypeConsistency &c) { c.preventTypeWidening = true; }, TypeMatch::Incompatible},
        {"reader with an extra member, coercion disallowed", a, ab, Reader::Known, disallow, TypeMatch::Incompatible},
        {"member type changed", a, aShort, Reader::Known, defaults, TypeMatch::Incompatible},
        {"member type changed, reader type unknown here", a, aShort, Reader::Unknown, defaults, TypeMatch::Match},
        {"member type changed, reader type unknown, validation forced", a, aShort, Reader::Unknown,
         [](TypeConsistency &c) { c.forceTypeValidation = true; }, TypeMatch::Incompatible},
        {"reader without type information, validation forced", a, a, Reader::NoInformation,
         [](TypeConsistency &c) { c.forceTypeValidation = true; }, TypeMatch::Incompatible},
        {"reader without type information, same name", a, a, Reader::NoInformation, defaults, TypeMatch::Match},
        {"member renamed", a, renamed, Reader::Known, defaults, TypeMatch::Incompatible},
        {"member renamed, names ignored", a, renamed, Reader::Known,
         [](TypeConsistency &c) { c.ignoreMemberNames = true; }, TypeMatch::Match},
        {"longer writer sequence, bounds ignored", seq10, seq5, Reader::Known, defaults, TypeMatch::Match},
        {"longer writer sequence, bounds checked", seq10, seq5, Reader::Known,
         [](TypeConsistency &c) { c.ignoreSequenceBounds = false; }, TypeMatch::Incompatible},
        {"longer writer string, bounds ignored", str10, str5, Reader::Known, defaults, TypeMatch::Match},
        {"longer writer string, bounds checked", str10, str5, Reader::Known,
         [](TypeConsistency &c) { c.ignoreStringBounds = false; }, TypeMatch::Incompatible},
        {"shorter writer string, bounds checked", str5, str10, Reader::Known,
         [](TypeConsistency &c) { c.ignoreStringBounds = false; }, TypeMatch::Match},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto writerType = type(c.writer);
        auto readerType = type(c.reader);
        // Copied, not referenced: readerType may be released just below, and the reader's view
        // still needs its information afterwards.
        const TypeInformation readerInfo = readerType->information();
        if (c.how != Reader::Known) {
            // Drops the fixture's reference to the reader's type, which is the last one pushed;
            // the local pointer is the other one. Creating the writer's type after the reader's
            // would make this remove the wrong entry.
            types_.pop_back();
            readerType.reset();  // nothing in this process knows it any more
        }
        const char *writerName = DDS_TypeCode_name(c.writer, nullptr);
        const char *readerName = DDS_TypeCode_name(c.reader, nullptr);
        // A null name becomes an empty string, since constructing std::string from a null pointer
        // is undefined. The views below store the addresses of wn and rn, so both strings must
        // outlive the call.
        const std::string wn = writerName != nullptr ? writerName : "";
        const std::string rn = readerName != nullptr ? readerName : "";
        TypeConsistency consistency;
        c.tweak(consistency);
        /* The writer is local; the reader is remote (its information only). */
        const TypeView writer{&wn, &writerType->information(), writerType};
        // The last field is null even when the reader's type exists in this process, so matchTypes
        // has to find it through the identifiers in the information, as it would for a remote
        // endpoint.
        const TypeView reader{&rn, c.how == Reader::NoInformation ? nullptr : &readerInfo, nullptr};
        EXPECT_EQ(c.expected, matchTypes(writer, reader, consistency));
        // Types left over from one case could be found by identifier in the next and turn an
        // unknown reader type into a known one.
        types_.clear();
    }
}

TEST_F(TypeMatching, EndpointsReportAnIncompatibleTypeLikeAPolicy)
{
    const DDS_TypeCode *l = &DDS_g_tc_long;
    EndpointData w;
    w.guid = rtps::Guid{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, rtps::EntityId{0x00000102}};
    w.topicName = "T";
    w.typeName = "T";
    w.localType = type(structTc("T", {{"a", l, 1}}));
    // Copying w keeps topic and type name equal, so the differences left are the entity id, the
    // member type (long against double) and the data representation set below.
    EndpointData r = w;
    r.guid.entityId = rtps::EntityId{0x00000207};
    r.localType = type(structTc("T", {{"a", &DDS_g_tc_double, 1}}));
    r.qos.dataRepresentations = {kDataRepresentationXcdr2};
    uint32_t incompatible = 0;
    EXPECT_FALSE(endpointsMatch(w, r, &incompatible));
    // Both reasons have to be reported together, so the check must not stop at the first one it
    // finds.
    EXPECT_EQ(kIncompatibleTypeConsistency | kIncompatibleDataRepresentation, incompatible);
    /* Announced and decoded again, the reader still carries its type information. */
    const Bytes bytes = encodeEndpointData(r);
    EndpointData remote;
    ASSERT_TRUE(decodeEndpointData(bytes.data(), bytes.size(), &remote));
    ASSERT_TRUE(remote.hasTypeInformation);
    // r.localType is still held here, so the identifiers that arrive with the decoded endpoint can
    // be resolved to a type and compared member by member.
    EXPECT_EQ(r.localType->information(), remote.typeInformation);
    // With the list cleared the reader falls back to the default representation, like w, which
    // leaves the type as the one remaining reason.
    remote.qos.dataRepresentations.clear();
    EXPECT_FALSE(endpointsMatch(w, remote, &incompatible));
    // The variable still holds both bits from the first call, so this also shows that
    // endpointsMatch replaces the value instead of adding to it.
    EXPECT_EQ(kIncompatibleTypeConsistency, incompatible);
}
