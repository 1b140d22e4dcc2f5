// The sequence of locator-reachability locators: new slots start as initialized records, copies
// are deep and element access goes by value or by reference.
#include <cstring>

#include <gtest/gtest.h>

#include "redevadi/builtin/dds_c_infrastructure_types.h"
#include "test_support.h"

namespace {

using testsupport::HeapCheckedTest;

class LocatorReachabilitySeq : public HeapCheckedTest {};

TEST_F(LocatorReachabilitySeq, GrowsCopiesAndReleases)
{
    DDS_LocatorReachabilityLocator_tSeq seq = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_LocatorReachabilityLocator_tSeq_set_maximum(&seq, 2));
    ASSERT_TRUE(DDS_LocatorReachabilityLocator_tSeq_set_length(&seq, 2));
    DDS_LocatorReachabilityLocator_t *first = DDS_LocatorReachabilityLocator_tSeq_get_reference(&seq, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->kind, 0);
    EXPECT_EQ(first->port, 0u);
    first->kind = 1;
    first->port = 7400;
    first->address[15] = 1;
    // Growing keeps what is there.
    ASSERT_TRUE(DDS_LocatorReachabilityLocator_tSeq_set_maximum(&seq, 3));
    EXPECT_EQ(DDS_LocatorReachabilityLocator_tSeq_get_length(&seq), 2);
    EXPECT_EQ(DDS_LocatorReachabilityLocator_tSeq_get(&seq, 0).port, 7400u);

    DDS_LocatorReachabilityLocator_tSeq copy = DDS_SEQUENCE_INITIALIZER;
    ASSERT_NE(DDS_LocatorReachabilityLocator_tSeq_copy(&copy, &seq), nullptr);
    ASSERT_EQ(DDS_LocatorReachabilityLocator_tSeq_get_length(&copy), 2);
    DDS_LocatorReachabilityLocator_tSeq_get_reference(&seq, 0)->port = 1;
    const DDS_LocatorReachabilityLocator_t copied = DDS_LocatorReachabilityLocator_tSeq_get(&copy, 0);
    EXPECT_EQ(copied.kind, 1);
    EXPECT_EQ(copied.port, 7400u);
    EXPECT_EQ(copied.address[15], 1);
    // Out of range: no element.
    EXPECT_EQ(DDS_LocatorReachabilityLocator_tSeq_get_reference(&copy, 2), nullptr);
    EXPECT_TRUE(DDS_LocatorReachabilityLocator_tSeq_finalize(&copy));
    EXPECT_TRUE(DDS_LocatorReachabilityLocator_tSeq_finalize(&seq));
}

}  // namespace
