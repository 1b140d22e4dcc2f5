// Recursive in-memory type codes in the core: they have no serialized form, compare by shape
// (a reference back to an enclosing type counts by its distance up the path) and print by name.
#include <string>

#include "cdr/cdr_typecode.h"
#include "cdr/cdr_typecode_print.h"
#include "cdr_typecode_fixture.h"
#include "test_support.h"

namespace {

// struct <name> { long id; sequence<target, bound> kids; } with the sequence's element `target`
// (the struct itself when NULL). Records live in the object; nothing is allocated but annotations.
struct Node {
    VOXCdrTypeCode id = cdrfixture::primitive(VOX_CDR_TK_LONG);
    VOXCdrTypeCode seq = cdrfixture::primitive(VOX_CDR_TK_SEQUENCE);
    VOXCdrTypeCode tc = cdrfixture::primitive(VOX_CDR_TK_STRUCT);
    VOXCdrTypeCodeMember members[2];

    Node(const char *name, uint32_t bound, VOXCdrTypeCode *target = nullptr)
    {
        seq._length = bound;
        seq._typeCode = target != nullptr ? target : &tc;
        members[0] = cdrfixture::member("id", 0, &id, VOX_CDR_MEMBER_FLAG_REQUIRED);
        members[1] = cdrfixture::member("kids", 1, &seq, VOX_CDR_MEMBER_FLAG_REQUIRED);
        tc._name = const_cast<char *>(name);
        tc._memberCount = 2;
        tc._members = members;
    }
    Node(const Node &) = delete;
    Node &operator=(const Node &) = delete;
};

using CdrRecursiveTypeCodeTest = testsupport::HeapCheckedTest;

TEST_F(CdrRecursiveTypeCodeTest, EqualityFollowsTheShapeOfTheCycle)
{
    Node a("Node", 10);
    Node b("Node", 10);
    Node otherBound("Node", 11);
    Node otherName("Other", 10);
    // Holder { long id; sequence<Node, 10> kids; }: not recursive itself, it holds one that is.
    Node holder("Holder", 10, &a.tc);
    Node holder2("Holder", 10, &b.tc);

    struct Case {
        const VOXCdrTypeCode *left;
        const VOXCdrTypeCode *right;
        bool equal;
    } cases[] = {
            {&a.tc, &a.tc, true},        {&a.tc, &b.tc, true},         {&a.tc, &otherBound.tc, false},
            {&a.tc, &otherName.tc, false}, {&holder.tc, &holder2.tc, true}, {&holder.tc, &a.tc, false},
            {&a.seq, &b.seq, true},
    };
    for (const Case &c : cases) {
        VOXBoolean equal = !c.equal;
        ASSERT_TRUE(VOXCdrTypeCode_equal(c.left, c.right, &equal));
        EXPECT_EQ(c.equal, equal != 0) << c.left->_name << " / " << c.right->_name;
    }
}

TEST_F(CdrRecursiveTypeCodeTest, RecursiveTypesHaveNoSerializedForm)
{
    Node a("Node", 10);
    Node holder("Holder", 10, &a.tc);
    for (const VOXCdrTypeCode *tc : {&a.tc, &holder.tc}) {
        EXPECT_EQ(0u, VOXCdrTypeCode_get_serialized_size(0, tc));
        EXPECT_EQ(nullptr, VOXCdrTypeCode_create_serialized(tc));
    }
    // The element on its own is a tree again once it no longer leads back.
    Node leaf("Leaf", 10, &a.id);
    EXPECT_NE(0u, VOXCdrTypeCode_get_serialized_size(0, &leaf.tc));
}

TEST_F(CdrRecursiveTypeCodeTest, PrintingNamesTheRecursiveReference)
{
    Node a("Node", 10);
    VOXCdrTypeCodePrintFormat format{};
    uint32_t size = 0;
    ASSERT_TRUE(VOXCdrTypeCodePrint_to_string_w_format(&a.tc, nullptr, &size, &format));
    std::string text(size, '\0');
    ASSERT_TRUE(VOXCdrTypeCodePrint_to_string_w_format(&a.tc, text.data(), &size, &format));
    EXPECT_STREQ("struct Node {\n    long id;\n    sequence<Node, 10> kids;\n};", text.c_str());
}

}  // namespace
