/* Test base for programs that build TypeCodes: keeps every TypeCode a test creates and deletes
 * them, newest first, before the heap check, so a test need not release what it builds. */
#ifndef redevadi_tests_typecode_test_fixture_h
#define redevadi_tests_typecode_test_fixture_h

#include <vector>

#include "redevadi.h"
#include "test_support.h"

namespace testsupport {

class TypeCodeFixture : public HeapCheckedTest {
protected:
    void TearDown() override
    {
        deleteOwned();
        HeapCheckedTest::TearDown();
    }
    // Deletes the kept TypeCodes, newest first (a TypeCode may refer to one kept before it).
    void deleteOwned()
    {
        for (auto it = owned_.rbegin(); it != owned_.rend(); ++it) {
            DDS_TypeCodeFactory_delete_tc(factory_, *it, nullptr);
        }
        owned_.clear();
    }
    // Fails the test on NULL; keeps `tc` for deletion unless it is a built-in TypeCode (those are
    // never deleted).
    DDS_TypeCode *keep(DDS_TypeCode *tc)
    {
        EXPECT_NE(nullptr, tc);
        if (tc != nullptr && !DDS_TypeCodeFactory_is_builtin_typecodeI(tc)) {
            owned_.push_back(tc);
        }
        return tc;
    }
    // A struct member to add: name, type and member flags.
    struct Member {
        const char *name;
        const DDS_TypeCode *type;
        DDS_Octet flags = DDS_TYPECODE_MEMBER_REQUIRED;
    };

    DDS_TypeCodeFactory *factory_ = DDS_TypeCodeFactory_get_instance();
    std::vector<DDS_TypeCode *> owned_;
};

} // namespace testsupport

#endif
