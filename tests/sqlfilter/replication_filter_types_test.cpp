// Type codes of the replication filter's parameter types, their maximum sizes, and the text form
// of a replication filter sample.
#include <string>

#include "redevadi.h"
#include "redevadi/sqlfilter/dds_c_replication_filter.h"
#include "test_support.h"

namespace {

TEST(ReplicationFilterTypes, TypeCodesDescribeTheRecords)
{
    struct Row {
        DDS_TypeCode *tc;
        const char *name;
        DDS_UnsignedLong members;
    };
    const Row rows[] = {{DDS_Filter_Guid_get_typecode(), "DDS::Filter::Guid", 1},
                        {DDS_Filter_SeqNumber_get_typecode(), "DDS::Filter::SeqNumber", 2},
                        {DDS_Filter_SourceComponent_get_typecode(), "DDS::Filter::SourceComponent", 3},
                        {DDS_Filter_ReplicationFilter_get_typecode(), "DDS::Filter::ReplicationFilter", 3}};
    for (const Row &row : rows) {
        ASSERT_NE(nullptr, row.tc) << row.name;
        DDS_ExceptionCode_t ex = 0;
        EXPECT_STREQ(row.name, DDS_TypeCode_name(row.tc, &ex));
        EXPECT_EQ(DDS_TK_STRUCT, DDS_TypeCode_kind(row.tc, &ex));
        EXPECT_EQ(row.members, DDS_TypeCode_member_count(row.tc, &ex));
        EXPECT_EQ(DDS_EXTENSIBLE_EXTENSIBILITY, DDS_TypeCode_extensibility_kind(row.tc, &ex)) << row.name;
    }
    EXPECT_EQ(DDS_Filter_Guid_get_typecode(), DDS_Filter_Guid_get_typecode());

    // XCDR1 little endian (encapsulation 1): appendable structures carry no header.
    EXPECT_EQ(16u, DDS_Filter_GuidPlugin_get_serialized_sample_max_size(nullptr, DDS_BOOLEAN_FALSE, 1, 0));
    EXPECT_EQ(20u, DDS_Filter_GuidPlugin_get_serialized_sample_max_size(nullptr, DDS_BOOLEAN_TRUE, 1, 0));
    EXPECT_EQ(8u, DDS_Filter_SeqNumberPlugin_get_serialized_sample_max_size(nullptr, DDS_BOOLEAN_FALSE, 1, 0));
    EXPECT_EQ(40u, DDS_Filter_SourceComponentPlugin_get_serialized_sample_max_size(nullptr, DDS_BOOLEAN_FALSE, 1, 0));
    EXPECT_EQ(0x7ffffbffu,
              DDS_Filter_ReplicationFilterPlugin_get_serialized_sample_max_size(nullptr, DDS_BOOLEAN_TRUE, 1, 0));
    EXPECT_EQ(4u + DDS_Filter_GuidPlugin_get_serialized_key_max_size_for_keyhash(nullptr, 1, 0),
              DDS_Filter_GuidPlugin_get_serialized_key_max_size(nullptr, DDS_BOOLEAN_TRUE, 1, 0));
}

TEST(ReplicationFilterTypes, SamplePrintsThroughDynamicData)
{
    DDS_Filter_ReplicationFilter *filter = DDS_Filter_ReplicationFilterPluginSupport_create_data();
    ASSERT_NE(nullptr, filter);
    DDS_String_free(filter->user_filter);
    filter->user_filter = DDS_String_dup("x > 1");
    filter->self_guid.value[15] = 7;
    ASSERT_TRUE(DDS_Filter_SourceComponentSeq_ensure_length(&filter->source_components, 1, 1));
    DDS_Filter_SourceComponentSeq_get_reference(&filter->source_components, 0)->last_published_virtual_sn.low = 99;

    DDS_PrintFormatProperty property = DDS_PRINT_FORMAT_PROPERTY_DEFAULT_INITIALIZER;
    property.pretty_print = DDS_BOOLEAN_FALSE;
    property.kind = DDS_PRINT_FORMAT_KIND_JSON;
    DDS_UnsignedLong size = 0;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_Filter_ReplicationFilterPlugin_data_to_string(filter, nullptr, &size, &property));
    std::string text(size, '\0');
    ASSERT_EQ(DDS_RETCODE_OK, DDS_Filter_ReplicationFilterPlugin_data_to_string(filter, text.data(), &size, &property));
    EXPECT_NE(std::string::npos, text.find("\"user_filter\":\"x > 1\"")) << text;
    EXPECT_NE(std::string::npos, text.find("\"low\":99")) << text;
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_Filter_ReplicationFilterPlugin_data_to_string(nullptr, nullptr, &size,
                                                                                           &property));
    {
        testsupport::LogCapture capture;
        DDS_Filter_ReplicationFilterPluginSupport_print_data(filter, "filter", 0);
        DDS_Filter_ReplicationFilterPluginSupport_print_data(nullptr, nullptr, 1);
        EXPECT_TRUE(capture.contains("filter:")) << capture.joined();
        EXPECT_TRUE(capture.contains("x > 1")) << capture.joined();
        EXPECT_TRUE(capture.contains("last_published_virtual_sn")) << capture.joined();
        EXPECT_TRUE(capture.contains("NULL")) << capture.joined();
    }
    DDS_Filter_ReplicationFilterPluginSupport_destroy_data(filter);
}

}  // namespace
