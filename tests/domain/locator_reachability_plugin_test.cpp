// The locator-reachability plug-in of the service-request channel: core locator lists to request
// bodies and back into pool nodes, in reverse order, with the failures of a bad body and a dry
// pool.
#include <cstring>

#include <gtest/gtest.h>

#include "dave/request/dave_locator_reachability.h"
#include "redevadi/domain/dds_c_locator_reachability.h"
#include "test_support.h"
#include "zizo/zizo_fast_buffer_pool.h"

namespace {

using testsupport::HeapCheckedTest;

class LocatorReachabilityPlugin : public HeapCheckedTest {
protected:
    void SetUp() override
    {
        // The type's interpreter programs are made once per process: before the heap is counted.
        ASSERT_NE(nullptr, DDS_LocatorReachabilityDataPlugin_get_programs());
        HeapCheckedTest::SetUp();
        std::memset(nodes_, 0, sizeof(nodes_));
        DAVELocatorReachabilityList_initialize(&list_);
        for (int i = 0; i < 3; ++i) {
            nodes_[i].locator.kind = 0x1000001;
            nodes_[i].locator.port = 7410u + static_cast<uint32_t>(i);
            nodes_[i].locator.address[15] = static_cast<uint8_t>(i + 1);
            DAVELocatorReachabilityList_addLast(&list_, &nodes_[i]);
        }
    }
    /* A pool of `count` nodes that does not grow. */
    static ZIZOFastBufferPool *pool(int32_t count)
    {
        ZIZOFastBufferPoolGrowthProperty growth{};
        growth.initial = count;
        growth.maximal = count;
        growth.increment = 0;
        return ZIZOFastBufferPool_newWithParams(sizeof(DAVELocatorReachabilityNode), 8, nullptr, nullptr, nullptr,
                                                nullptr, &growth, "locator node", 0);
    }

    DAVELocatorReachabilityNode nodes_[3];
    DAVELocatorReachabilityList list_;
};

}  // namespace

TEST_F(LocatorReachabilityPlugin, ThreeLocatorsTravelInOrderAndArriveReversed)
{
    DAVEGuid guid{{0x01020304, 0x05060708, 0x090A0B0C, 0x000001C1}};
    DDS_ServiceRequest *request = DDS_LocatorReachabilityPlugin_create_sample(&guid);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(DDS_LOCATOR_REACHABILITY_SERVICE_REQUEST_ID, request->service_id);
    EXPECT_EQ(0x01, request->instance_id.value[0]);
    ASSERT_TRUE(DDS_LocatorReachabilityPlugin_transform_sample_from_pres(request, &list_));

    // The body is the data's own encoding: L1, L2, L3.
    DDS_LocatorReachabilityData decoded;
    ASSERT_TRUE(DDS_LocatorReachabilityData_initialize(&decoded));
    ASSERT_TRUE(DDS_LocatorReachabilityHelper_locator_reachability_from_octet_seq(&decoded, &request->request_body));
    ASSERT_EQ(3, DDS_LocatorReachabilityLocator_tSeq_get_length(&decoded.locator_list));
    EXPECT_EQ(7410u, DDS_LocatorReachabilityLocator_tSeq_get_reference(&decoded.locator_list, 0)->port);
    DDS_LocatorReachabilityData_finalize(&decoded);

    ZIZOFastBufferPool *nodes = pool(4);
    ASSERT_NE(nodes, nullptr);
    DAVELocatorReachabilitySample sample{};
    ASSERT_TRUE(DDS_LocatorReachabilityPlugin_transform_sample_to_pres(&sample, nodes, request));
    EXPECT_EQ(guid.value[0], sample.guid.value[0]);
    EXPECT_EQ(guid.value[3], sample.guid.value[3]);
    ASSERT_EQ(3, sample.locators.count);
    uint32_t expected = 7412;
    for (const DAVELocatorReachabilityNode *n = sample.locators.first; n != nullptr; n = n->next, --expected) {
        EXPECT_EQ(expected, n->locator.port);
        EXPECT_EQ(0x1000001, n->locator.kind);
        EXPECT_EQ(expected - 7409u, n->locator.address[15]);
    }
    EXPECT_EQ(7410u, sample.locators.last->locator.port);
    EXPECT_TRUE(DDS_LocatorReachabilityPlugin_return_pres_sample(&sample, nodes));
    EXPECT_EQ(0, sample.locators.count);
    EXPECT_EQ(nullptr, sample.locators.first);
    EXPECT_EQ(nullptr, sample.locators.last);

    // A pool that runs dry on the second locator: false, one node to give back.
    ZIZOFastBufferPool *one = pool(1);
    ASSERT_NE(one, nullptr);
    DAVELocatorReachabilitySample partial{};
    EXPECT_FALSE(DDS_LocatorReachabilityPlugin_transform_sample_to_pres(&partial, one, request));
    EXPECT_EQ(1, partial.locators.count);
    EXPECT_TRUE(DDS_LocatorReachabilityPlugin_return_pres_sample(&partial, one));
    EXPECT_NE(nullptr, ZIZOFastBufferPool_getBufferWithSize(one, -1));  // it came back

    ZIZOFastBufferPool_delete(one);
    ZIZOFastBufferPool_delete(nodes);
    DDS_ServiceRequestPluginSupport_destroy_data(request);
}

TEST_F(LocatorReachabilityPlugin, EmptyListsZeroGuidAndBadBodies)
{
    // A zero GUID still gives a request (after its message); an empty list an empty decoded list.
    DAVEGuid zero{};
    DDS_ServiceRequest *request = DDS_LocatorReachabilityPlugin_create_sample(&zero);
    ASSERT_NE(request, nullptr);
    DAVELocatorReachabilityList empty;
    DAVELocatorReachabilityList_initialize(&empty);
    ASSERT_TRUE(DDS_LocatorReachabilityPlugin_transform_sample_from_pres(request, &empty));
    ZIZOFastBufferPool *nodes = pool(2);
    ASSERT_NE(nodes, nullptr);
    DAVELocatorReachabilitySample sample{};
    EXPECT_TRUE(DDS_LocatorReachabilityPlugin_transform_sample_to_pres(&sample, nodes, request));
    EXPECT_EQ(0, sample.locators.count);

    // An empty or cut-short body: false, after the GUID was set; no node taken.
    for (DDS_Long length : {0, 6}) {
        DDS_ServiceRequest *bad = DDS_LocatorReachabilityPlugin_create_sample(&zero);
        ASSERT_NE(bad, nullptr);
        ASSERT_TRUE(DDS_LocatorReachabilityPlugin_transform_sample_from_pres(bad, &list_));
        ASSERT_TRUE(DDS_OctetSeq_set_length(&bad->request_body, length));
        bad->instance_id.value[0] = 0x7F;
        DAVELocatorReachabilitySample got{};
        EXPECT_FALSE(DDS_LocatorReachabilityPlugin_transform_sample_to_pres(&got, nodes, bad)) << length;
        EXPECT_EQ(0x7F000000u, got.guid.value[0]) << length;
        EXPECT_EQ(0, got.locators.count) << length;
        DDS_ServiceRequestPluginSupport_destroy_data(bad);
    }
    EXPECT_FALSE(DDS_LocatorReachabilityPlugin_transform_sample_from_pres(nullptr, &list_));
    EXPECT_FALSE(DDS_LocatorReachabilityPlugin_transform_sample_to_pres(nullptr, nodes, request));
    EXPECT_FALSE(DDS_LocatorReachabilityHelper_locator_reachability_to_octet_seq(nullptr, &request->request_body));
    ZIZOFastBufferPool_delete(nodes);
    DDS_ServiceRequestPluginSupport_destroy_data(request);
}
