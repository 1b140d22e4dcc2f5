/* Test base for programs that need an inline-memory manager with the default property: made for
 * each test and deleted before the heap check. */
#ifndef redevadi_tests_inline_memory_fixture_h
#define redevadi_tests_inline_memory_fixture_h

#include <gtest/gtest.h>

#include "test_support.h"
#include "zizo/zizo_inline_memory.h"

namespace testsupport {

class InlineMemoryFixture : public HeapCheckedTest {
protected:
    void SetUp() override
    {
        HeapCheckedTest::SetUp();
        manager_ = ZIZOInlineMemory_new(nullptr);
        ASSERT_NE(nullptr, manager_);
    }
    void TearDown() override
    {
        ZIZOInlineMemory_delete(manager_);
        HeapCheckedTest::TearDown();
    }

    ZIZOInlineMemory *manager_ = nullptr;
};

} // namespace testsupport

#endif
