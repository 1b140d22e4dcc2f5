// Allocation and deallocation parameters.
#include <string>
#include <vector>

#include "common/dds_log.h"
#include "log/log_common.h"
#include "redevadi.h"
#include "test_support.h"

namespace {

using testsupport::LogCapture;

// Checks the parameter structs that steer allocation and deallocation of data: their defaults, and
// how they are initialized, compared, copied and finalized. The default constants are the
// reference that initialized structs are compared with. Null arguments do not crash these calls;
// copying returns NULL, and the refusals are logged as long as the submodule mask lets the
// messages through.
TEST(TypeAllocationParams, DefaultsAndInitialize)
{
    EXPECT_TRUE(DDS_TYPE_ALLOCATION_PARAMS_DEFAULT.allocate_pointers);
    EXPECT_FALSE(DDS_TYPE_ALLOCATION_PARAMS_DEFAULT.allocate_optional_members);
    EXPECT_TRUE(DDS_TYPE_ALLOCATION_PARAMS_DEFAULT.allocate_memory);
    EXPECT_TRUE(DDS_TYPE_DEALLOCATION_PARAMS_DEFAULT.delete_pointers);
    EXPECT_TRUE(DDS_TYPE_DEALLOCATION_PARAMS_DEFAULT.delete_optional_members);

    // The starting values differ from the defaults, so the comparison succeeds only if initialize
    // really writes the fields.
    DDS_TypeAllocationParams_t alloc = {DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE};
    DDS_TypeAllocationParams_t_initialize(&alloc);
    EXPECT_TRUE(DDS_TypeAllocationParams_t_equals(&alloc, &DDS_TYPE_ALLOCATION_PARAMS_DEFAULT));
    DDS_TypeAllocationParams_t_finalize(&alloc);

    DDS_TypeDeallocationParams_t dealloc = {DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE};
    DDS_TypeDeallocationParams_t_initialize(&dealloc);
    EXPECT_TRUE(DDS_TypeDeallocationParams_t_equals(&dealloc, &DDS_TYPE_DEALLOCATION_PARAMS_DEFAULT));
    DDS_TypeDeallocationParams_t_finalize(&dealloc);
}

// Two null pointers are equal, and a null pointer differs from a real struct. The other structs
// differ from the defaults in a single flag, which must be enough to make them unequal.
TEST(TypeAllocationParams, Equals)
{
    const DDS_TypeAllocationParams_t defaults = DDS_TYPE_ALLOCATION_PARAMS_DEFAULT;
    DDS_TypeAllocationParams_t optional = defaults;
    optional.allocate_optional_members = DDS_BOOLEAN_TRUE;
    EXPECT_TRUE(DDS_TypeAllocationParams_t_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_TypeAllocationParams_t_equals(nullptr, &defaults));
    EXPECT_FALSE(DDS_TypeAllocationParams_t_equals(&defaults, nullptr));
    EXPECT_FALSE(DDS_TypeAllocationParams_t_equals(&defaults, &optional));

    const DDS_TypeDeallocationParams_t deleteAll = DDS_TYPE_DEALLOCATION_PARAMS_DEFAULT;
    DDS_TypeDeallocationParams_t keepOptional = deleteAll;
    keepOptional.delete_optional_members = DDS_BOOLEAN_FALSE;
    EXPECT_TRUE(DDS_TypeDeallocationParams_t_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_TypeDeallocationParams_t_equals(&deleteAll, nullptr));
    EXPECT_FALSE(DDS_TypeDeallocationParams_t_equals(&deleteAll, &keepOptional));
    EXPECT_TRUE(DDS_TypeDeallocationParams_t_equals(&keepOptional, &keepOptional));
}

TEST(TypeAllocationParams, CopyRefusesNullArguments)
{
    DDS_TypeAllocationParams_t destination = {DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE};
    const DDS_TypeAllocationParams_t source = {DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE};
    LogCapture log;
    EXPECT_EQ(nullptr, DDS_TypeAllocationParams_t_copy(nullptr, &source));
    EXPECT_EQ(nullptr, DDS_TypeAllocationParams_t_copy(&destination, nullptr));
    // The refused copy must not have touched the destination, which started with its flags false.
    EXPECT_FALSE(destination.allocate_pointers);
    DDS_TypeDeallocationParams_t deallocDestination = {};
    EXPECT_EQ(nullptr, DDS_TypeDeallocationParams_t_copy(nullptr, &deallocDestination));
    EXPECT_EQ(nullptr, DDS_TypeDeallocationParams_t_copy(&deallocDestination, nullptr));
    // Initialize and finalize return nothing here, so the log line is the visible sign that null
    // was refused.
    DDS_TypeAllocationParams_t_initialize(nullptr);
    DDS_TypeDeallocationParams_t_finalize(nullptr);
    const std::vector<testsupport::LogLine> lines = log.lines();
    // Four refused copies plus these two calls make six lines, in call order.
    ASSERT_EQ(6u, lines.size());
    EXPECT_EQ("DDS_TypeAllocationParams_t_copy:ERROR: Bad parameter: self\n", lines[0].text);
    EXPECT_EQ("DDS_TypeAllocationParams_t_copy:ERROR: Bad parameter: src\n", lines[1].text);
    EXPECT_EQ("DDS_TypeDeallocationParams_t_copy:ERROR: Bad parameter: self\n", lines[2].text);
    EXPECT_EQ("DDS_TypeDeallocationParams_t_copy:ERROR: Bad parameter: src\n", lines[3].text);
    EXPECT_EQ("DDS_TypeAllocationParams_t_initialize:ERROR: Bad parameter: self\n", lines[4].text);
    EXPECT_EQ("DDS_TypeDeallocationParams_t_finalize:ERROR: Bad parameter: self\n", lines[5].text);

    // With valid arguments the copy returns its destination, and the flags then match the source.
    ASSERT_EQ(&destination, DDS_TypeAllocationParams_t_copy(&destination, &source));
    EXPECT_TRUE(DDS_TypeAllocationParams_t_equals(&destination, &source));
}

TEST(TypeAllocationParams, MessagesFollowTheDataSubmoduleBit)
{
    const uint32_t mask = DDSLog_g_submoduleMask;
    // Clears one bit and sets the others, so the silence can be put down to that bit alone. The
    // same call does log in the test above, where the mask is left as it was.
    DDSLog_g_submoduleMask = ~0x10u;
    LogCapture log;
    DDS_TypeAllocationParams_t_initialize(nullptr);
    // The mask is global, so it is restored before the check, and later tests see their messages
    // even if the check fails.
    DDSLog_g_submoduleMask = mask;
    EXPECT_EQ(0u, log.count());
}

}  // namespace
