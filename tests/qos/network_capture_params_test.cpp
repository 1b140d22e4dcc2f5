// Network-capture settings: defaults, deep copies and the conversions to and from the core form.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "redevadi/qos/dds_c_network_capture_params.h"
#include "netio/netio_capture_params.h"
#include "test_support.h"

namespace {

// Checks that a capture-settings struct gets its defaults, reports null arguments, copies deeply
// and converts to and from the core struct, where the transport list becomes one comma-separated
// string. The class adds nothing to its base and only gives the tests that fixture. Each settings
// struct a test initializes is finalized in the same test, because it owns sequences.
class NetworkCaptureParamsTest : public testsupport::HeapCheckedTest {};

TEST_F(NetworkCaptureParamsTest, InitializeGivesDefaultsAndMatchesCoreStart)
{
    KOVA_Utility_NetworkCaptureParams_t params;
    // Filling the struct with junk first means a field that initialize forgot would show 0x5a
    // bytes instead of passing on memory that happened to be zero.
    std::memset(&params, 0x5a, sizeof(params));
    KOVA_Utility_NetworkCaptureParams_t_initialize(&params);
    EXPECT_EQ(0, DDS_StringSeq_get_length(&params.transports));
    EXPECT_EQ(0u, params.option_1);
    EXPECT_EQ(3u, params.option_2);
    EXPECT_FALSE(params.option_3);
    EXPECT_EQ(2097152u, params.option_4);
    EXPECT_EQ(2u, params.thread_settings.mask);
    EXPECT_EQ(-9999999, params.thread_settings.priority);
    EXPECT_EQ(-1, params.thread_settings.stack_size);
    EXPECT_EQ(0, DDS_LongSeq_get_length(&params.thread_settings.cpu_list));

    // The defaults convert to exactly the core's starting value.
    VOXNetioCapParams start = VOX_NETIO_CAP_PARAMS_DEFAULT;
    VOXNetioCapParams core{};
    // The same trick for the conversion: a field it leaves unwritten keeps 0x33 bytes and fails
    // the comparison with the starting value.
    std::memset(&core, 0x33, sizeof(core));
    ASSERT_TRUE(VOXNetioCapParams_fromUtilityParams(&core, &params));
    EXPECT_STREQ(start.transports, core.transports);
    // The transports are compared as text because bytes after the terminator need not match. This
    // comparison runs from option1 to the end of the struct, padding included, so a field placed
    // before option1 would not be covered by it.
    EXPECT_EQ(0, std::memcmp(&start.option1, &core.option1, sizeof(core) - offsetof(VOXNetioCapParams, option1)));
    KOVA_Utility_NetworkCaptureParams_t_finalize(&params);
}

TEST_F(NetworkCaptureParamsTest, NullArgumentsAreReported)
{
    testsupport::LogCapture log;
    KOVA_Utility_NetworkCaptureParams_t_initialize(nullptr);
    KOVA_Utility_NetworkCaptureParams_t_finalize(nullptr);
    // One message from initialize and one from finalize, with the same text.
    EXPECT_EQ(2u, log.count("Bad parameter: params"));
    // A valid struct for the other argument, so that only the null one can make the copy fail.
    KOVA_Utility_NetworkCaptureParams_t params;
    KOVA_Utility_NetworkCaptureParams_t_initialize(&params);
    EXPECT_EQ(nullptr, KOVA_Utility_NetworkCaptureParams_t_copy(nullptr, &params));
    EXPECT_TRUE(log.contains("Bad parameter: dst"));
    EXPECT_EQ(nullptr, KOVA_Utility_NetworkCaptureParams_t_copy(&params, nullptr));
    KOVA_Utility_NetworkCaptureParams_t_finalize(&params);
}

TEST_F(NetworkCaptureParamsTest, CopyIsDeep)
{
    KOVA_Utility_NetworkCaptureParams_t src;
    KOVA_Utility_NetworkCaptureParams_t dst;
    KOVA_Utility_NetworkCaptureParams_t_initialize(&src);
    KOVA_Utility_NetworkCaptureParams_t_initialize(&dst);
    ASSERT_TRUE(DDS_StringSeq_addElement(&src.transports, "udpv4"));
    ASSERT_TRUE(DDS_StringSeq_addElement(&src.transports, "shmem"));
    // Sets length and capacity to 2; only index 1 gets a known value, so only that index is
    // checked after the copy.
    ASSERT_TRUE(DDS_LongSeq_ensure_length(&src.thread_settings.cpu_list, 2, 2));
    *DDS_LongSeq_get_reference(&src.thread_settings.cpu_list, 1) = 5;
    src.option_1 = 7;
    src.option_3 = DDS_BOOLEAN_TRUE;
    src.option_4 = 11;
    src.thread_settings.priority = 20;

    ASSERT_EQ(&dst, KOVA_Utility_NetworkCaptureParams_t_copy(&dst, &src));
    // The source is finalized before the destination is read. A copy that shared its strings or
    // CPU list would now point at released memory.
    KOVA_Utility_NetworkCaptureParams_t_finalize(&src);
    ASSERT_EQ(2, DDS_StringSeq_get_length(&dst.transports));
    EXPECT_STREQ("shmem", *DDS_StringSeq_get_reference(&dst.transports, 1));
    EXPECT_EQ(5, *DDS_LongSeq_get_reference(&dst.thread_settings.cpu_list, 1));
    EXPECT_EQ(7u, dst.option_1);
    EXPECT_TRUE(dst.option_3);
    EXPECT_EQ(11u, dst.option_4);
    EXPECT_EQ(20, dst.thread_settings.priority);
    KOVA_Utility_NetworkCaptureParams_t_finalize(&dst);
}

TEST_F(NetworkCaptureParamsTest, RoundTripThroughCoreForm)
{
    KOVA_Utility_NetworkCaptureParams_t params;
    KOVA_Utility_NetworkCaptureParams_t_initialize(&params);
    ASSERT_TRUE(DDS_StringSeq_addElement(&params.transports, "udpv4"));
    ASSERT_TRUE(DDS_StringSeq_addElement(&params.transports, "shmem"));
    // The values from here to the stack size differ from the defaults (option_2 is 4 against 3,
    // the mask 6 against 2), so a field dropped in either direction would come back as its default
    // and be noticed.
    params.option_1 = 1;
    params.option_2 = 4;
    params.option_3 = DDS_BOOLEAN_TRUE;
    params.option_4 = 99;
    params.thread_settings.mask = 6;
    params.thread_settings.priority = 12;
    params.thread_settings.stack_size = 65536;

    VOXNetioCapParams core = VOX_NETIO_CAP_PARAMS_DEFAULT;
    ASSERT_TRUE(VOXNetioCapParams_fromUtilityParams(&core, &params));
    // The list is joined with a bare comma and no space; the way back splits the text into the
    // same two elements.
    EXPECT_STREQ("udpv4,shmem", core.transports);
    EXPECT_EQ(1, core.option3);
    EXPECT_EQ(65536, core.threadStackSize);

    KOVA_Utility_NetworkCaptureParams_t back;
    KOVA_Utility_NetworkCaptureParams_t_initialize(&back);
    // Gives back one CPU entry where params has none, so the length checked at the end tells
    // whether the conversion touched the list.
    ASSERT_TRUE(DDS_LongSeq_ensure_length(&back.thread_settings.cpu_list, 1, 1));
    back.thread_settings.cpu_rotation = DDS_THREAD_SETTINGS_CPU_RR_ROTATION;
    ASSERT_TRUE(VOXNetioCapParams_toUtilityParams(&core, &back));
    EXPECT_TRUE(DDS_StringSeq_equals(&params.transports, &back.transports));
    EXPECT_EQ(1u, back.option_1);
    EXPECT_EQ(4u, back.option_2);
    EXPECT_TRUE(back.option_3);
    EXPECT_EQ(99u, back.option_4);
    EXPECT_EQ(6u, back.thread_settings.mask);
    EXPECT_EQ(12, back.thread_settings.priority);
    EXPECT_EQ(65536, back.thread_settings.stack_size);
    // The CPU settings never travel through the core form.
    EXPECT_EQ(1, DDS_LongSeq_get_length(&back.thread_settings.cpu_list));
    EXPECT_EQ(DDS_THREAD_SETTINGS_CPU_RR_ROTATION, back.thread_settings.cpu_rotation);
    KOVA_Utility_NetworkCaptureParams_t_finalize(&back);
    KOVA_Utility_NetworkCaptureParams_t_finalize(&params);
}

TEST_F(NetworkCaptureParamsTest, TransportsTooLongForCoreField)
{
    KOVA_Utility_NetworkCaptureParams_t params;
    KOVA_Utility_NetworkCaptureParams_t_initialize(&params);
    // Two names of 64 characters and a comma make 129 characters, 130 with the terminator, which
    // is more than the core field takes.
    const std::string name(64, 'x');
    ASSERT_TRUE(DDS_StringSeq_addElement(&params.transports, name.c_str()));
    ASSERT_TRUE(DDS_StringSeq_addElement(&params.transports, name.c_str()));
    params.option_1 = 42;
    VOXNetioCapParams core = VOX_NETIO_CAP_PARAMS_DEFAULT;
    testsupport::LogCapture log;
    EXPECT_FALSE(VOXNetioCapParams_fromUtilityParams(&core, &params));
    EXPECT_TRUE(log.contains("Failed to copy StringSeq to delimited string"));
    // The 42 never arrives: after the failure option1 still reads 0. Callers have to look at the
    // result, since the core struct does not hold the requested settings.
    EXPECT_EQ(0, core.option1);
    KOVA_Utility_NetworkCaptureParams_t_finalize(&params);
}

}  // namespace
