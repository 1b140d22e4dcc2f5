// Name lookup in the element tree: the index kept while children are added gives the same answers
// as a walk over the children in document order, seeing through unnamed children, whatever the
// order of additions, removals and lookups.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"
#include "xml/xml_object.h"

namespace {

void nothingOnStart(VOXXMLObject *, const char *, const char **, VOXXMLContext *) {}
void nothingOnEnd(VOXXMLObject *, const char *, const char *, VOXXMLContext *) {}
VOXXMLObject *noNew(VOXXMLExtensionClass *, VOXXMLObject *, const char **, VOXXMLContext *)
{
    return nullptr;
}
void noDelete(VOXXMLObject *) {}

class XmlObjectLookupTest : public testsupport::HeapCheckedTest {
protected:
    void SetUp() override
    {
        HeapCheckedTest::SetUp();
        cls_ = VOXXMLExtensionClass_new("e", nullptr, 0, 0, nothingOnStart, nothingOnEnd, noNew, noDelete, nullptr);
        ASSERT_NE(cls_, nullptr);
        nodes_.reserve(2048);
    }
    void TearDown() override
    {
        // Children first, so that each finalize unlinks from a live parent.
        for (auto it = nodes_.rbegin(); it != nodes_.rend(); ++it) {
            VOXXMLObject_finalize(&*it);
        }
        nodes_.clear();
        VOXXMLExtensionClass_delete(cls_);
        HeapCheckedTest::TearDown();
    }
    // A new element (named or not, nullptr name) added as the last child of parent.
    VOXXMLObject *add(VOXXMLObject *parent, const char *name)
    {
        nodes_.emplace_back();
        VOXXMLObject *object = &nodes_.back();
        EXPECT_TRUE(VOXXMLObject_initialize(object, cls_, parent, name, nullptr));
        if (parent != nullptr) {
            EXPECT_TRUE(VOXXMLObject_addChild(parent, object));
        }
        return object;
    }

    VOXXMLExtensionClass *cls_ = nullptr;
    std::vector<VOXXMLObject> nodes_;  // reserved: addresses stay put
};

TEST_F(XmlObjectLookupTest, FirstInDocumentOrderWinsThroughUnnamedChildren)
{
    VOXXMLObject *root = add(nullptr, "root");
    VOXXMLObject *group = add(root, nullptr);     // unnamed: its children are seen from root
    EXPECT_EQ(VOXXMLObject_lookUpChild(root, "a"), nullptr);  // the index is made here, empty
    VOXXMLObject *a1 = add(group, "a");           // added after the index exists
    VOXXMLObject *a2 = add(root, "a");            // later in document order: hidden by a1
    VOXXMLObject *b = add(root, "b");
    VOXXMLObject *named = add(root, "n");
    add(named, "hidden");                         // under a named child: not seen from root
    EXPECT_EQ(VOXXMLObject_lookUpChild(root, "a"), a1);
    EXPECT_EQ(VOXXMLObject_lookUpChild(root, "b"), b);
    EXPECT_EQ(VOXXMLObject_lookUpChild(root, "hidden"), nullptr);
    EXPECT_NE(VOXXMLObject_lookUp(root, "n::hidden"), nullptr);
    EXPECT_EQ(VOXXMLObject_lookUp(b, "::root::a"), a1);

    // A child added to an unnamed element that is no longer last comes before root's later
    // children: the earlier one wins.
    VOXXMLObject *c1 = add(group, "c");
    VOXXMLObject *c2 = add(root, "c");
    EXPECT_EQ(VOXXMLObject_lookUpChild(root, "c"), c1);
    (void) c2;

    // Taking the first one out uncovers the next.
    EXPECT_TRUE(VOXXMLObject_removeChild(group, a1));
    EXPECT_EQ(VOXXMLObject_lookUpChild(root, "a"), a2);
    EXPECT_TRUE(VOXXMLObject_addChild(group, a1));  // back, now last in the group: first again
    EXPECT_EQ(VOXXMLObject_lookUpChild(root, "a"), a1);

    // Nested unnamed elements are seen through at every level, lookups between additions.
    VOXXMLObject *outer = add(root, nullptr);
    VOXXMLObject *inner = add(outer, nullptr);
    EXPECT_EQ(VOXXMLObject_lookUpChild(root, "deep"), nullptr);
    VOXXMLObject *deep = add(inner, "deep");
    EXPECT_EQ(VOXXMLObject_lookUpChild(root, "deep"), deep);
    EXPECT_EQ(VOXXMLObject_lookUpChild(outer, "deep"), deep);
    EXPECT_EQ(VOXXMLObject_lookUp(deep, "b"), b);
}

TEST_F(XmlObjectLookupTest, ManySiblingsAreEachFound)
{
    VOXXMLObject *root = add(nullptr, "root");
    std::vector<std::string> names;
    for (int i = 0; i < 1000; ++i) {
        names.push_back("p" + std::to_string(i));
        add(root, names.back().c_str());
        if (i % 100 == 0) {
            EXPECT_EQ(VOXXMLObject_lookUpChild(root, names.back().c_str()), &nodes_.back());
        }
    }
    for (int i = 0; i < 1000; ++i) {
        VOXXMLObject *found = VOXXMLObject_lookUpChild(root, names[static_cast<std::size_t>(i)].c_str());
        ASSERT_NE(found, nullptr) << i;
        EXPECT_STREQ(VOXXMLObject_getName(found), names[static_cast<std::size_t>(i)].c_str());
    }
    EXPECT_EQ(VOXXMLObject_lookUpChild(root, "p1000"), nullptr);
    EXPECT_EQ(VOXXMLObject_lookUp(root, "p9::x"), nullptr);
}

}  // namespace
