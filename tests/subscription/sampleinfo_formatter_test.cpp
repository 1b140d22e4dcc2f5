// The XML and JSON renderings of a sample information, and the refusal of a record whose states
// are not kinds (a default record among them).
#include <gtest/gtest.h>

#include <string>

#include "redevadi.h"

namespace {

// Builds one sample information whose states are each a single kind, renders it in both formats
// and looks for the expected pieces of text. The render helper goes through the sizing protocol,
// so each rendering also checks the calls with no buffer and with too small a one. The second test
// spoils one state at a time, or leaves the defaults, and expects a refusal.
DDS_SampleInfo aliveSample()
{
    DDS_SampleInfo info;
    DDS_SampleInfo_initialize(&info);
    info.source_timestamp = DDS_Time_t{12, 34};
    info.valid_data = DDS_BOOLEAN_TRUE;
    info.instance_handle.value[0] = 0xAB;
    info.instance_handle.value[15] = 0x01;
    info.instance_handle.isValid = 1;
    info.instance_state = DDS_ALIVE_INSTANCE_STATE;
    info.sample_state = DDS_NOT_READ_SAMPLE_STATE;
    info.view_state = DDS_NEW_VIEW_STATE;
    return info;
}

std::string render(const DDS_SampleInfo &info, bool json)
{
    const auto call = json ? &DDS_SampleInfoFormatter_to_json : &DDS_SampleInfoFormatter_to_xml;
    DDS_UnsignedLong size = 0;
    EXPECT_EQ(call(&info, nullptr, &size), DDS_RETCODE_OUT_OF_RESOURCES);
    std::string text(size, '\0');
    // One octet short: the call must refuse again and write the needed size back over the smaller
    // value.
    DDS_UnsignedLong small = size - 1;
    EXPECT_EQ(call(&info, text.data(), &small), DDS_RETCODE_OUT_OF_RESOURCES);
    EXPECT_EQ(small, size);
    EXPECT_EQ(call(&info, text.data(), &size), DDS_RETCODE_OK);
    // The size counts the terminating null, so one is there to be found, and the text is cut at
    // it.
    text.resize(text.find('\0'));
    return text;
}

TEST(SampleInfoFormatter, XmlAndJsonCarryTheTimeStampDataHandleAndStates)
{
    const DDS_SampleInfo info = aliveSample();
    const std::string xml = render(info, false);
    for (const char *part : {"<read_sample_info>", "<sec>12</sec>", "<nanosec>34</nanosec>", "<valid_data>true",
                             "AB000000000000000000000000000001", "<instance_state>ALIVE", "<sample_state>NOT_READ",
                             "<view_state>NEW"}) {
        EXPECT_NE(xml.find(part), std::string::npos) << part << " in\n" << xml;
    }
    const std::string json = render(info, true);
    for (const char *part : {"\"valid_data\":true", "\"instance_state\":\"ALIVE\"", "\"view_state\":\"NEW\"", "\"nanosec\":34"}) {
        EXPECT_NE(json.find(part), std::string::npos) << part << " in\n" << json;
    }
}

TEST(SampleInfoFormatter, StatesOutsideTheirKindsAreRefused)
{
    DDS_SampleInfo defaults;
    DDS_SampleInfo_initialize(&defaults);
    DDS_SampleInfo combined = aliveSample();
    combined.instance_state = DDS_NOT_ALIVE_INSTANCE_STATE;  // a mask, not a kind
    DDS_SampleInfo badView = aliveSample();
    // A single bit, but beyond the two view kinds, NEW and NOT_NEW.
    badView.view_state = 4;
    for (const DDS_SampleInfo *info : {&defaults, &combined, &badView}) {
        // With a zero size and no buffer a valid record would give OUT_OF_RESOURCES, as in render;
        // BAD_PARAMETER shows that the states are checked before the size.
        DDS_UnsignedLong size = 0;
        EXPECT_EQ(DDS_SampleInfoFormatter_to_xml(info, nullptr, &size), DDS_RETCODE_BAD_PARAMETER);
    }
    DDS_UnsignedLong size = 0;
    EXPECT_EQ(DDS_SampleInfoFormatter_to_json(nullptr, nullptr, &size), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_SampleInfoFormatter_print_w_params(&defaults, nullptr, nullptr), DDS_RETCODE_BAD_PARAMETER);
}

}  // namespace
