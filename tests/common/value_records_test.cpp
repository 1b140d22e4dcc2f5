// Product versions, configuration parameters, virtual-writer infos and discovery information.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dave/common/dave_types.h"
#include "redevadi/common/dds_c_config_params.h"
#include "redevadi/common/dds_c_discovery_info.h"
#include "redevadi/common/dds_c_product_version.h"
#include "redevadi/common/dds_c_virtual_writer_info.h"
#include "osapi/osapi_heap.h"
#include "redevadi/common/dds_c_string.h"
#include "test_support.h"

namespace {

// Checks four families of plain C records: product versions, participant configuration parameters,
// virtual-writer infos and discovery information. Each test drives a record through its
// conversions, copies and comparisons, then looks at the exact values or pointers left behind.
// Failing calls matter as much as good ones, since the tests pin down what a target holds after a
// refused parse, a failed allocation or a loan that is too small. Records that take storage are
// finalized before their test ends, and borrowed memory is handed back first.
class ValueRecordsTest : public testsupport::HeapCheckedTest {};

TEST_F(ValueRecordsTest, ProductVersionText)
{
    struct Case {
        DDS_ProductVersion_t version;
        const char *text;
    };
    DDS_ProductVersion_t own{};
    DDS_ProductVersion_get_vaviva_version(&own);
    // The all-255 case gives the longest text a version can have, and the all-zero case shows that
    // zero parts are still written out.
    const Case cases[] = {{own, "7.3.1.2"}, {{255, 255, 255, 255}, "255.255.255.255"}, {{0, 0, 0, 0}, "0.0.0.0"}};
    for (const Case &c : cases) {
        char text[DDS_PRODUCT_VERSION_STRING_LENGTH_MAX];
        ASSERT_TRUE(DDS_ProductVersion_to_string(&c.version, text));
        EXPECT_STREQ(c.text, text);
        DDS_ProductVersion_t parsed{9, 9, 9, 9};
        ASSERT_TRUE(DDS_ProductVersion_from_string(&parsed, text));
        EXPECT_EQ(0, DDS_ProductVersion_compare(&parsed, &c.version));
    }
    // Four three-digit parts and three dots make 12 + 3 = 15 characters, so a text buffer needs 16
    // with the terminator.
    EXPECT_EQ(15u, std::strlen("255.255.255.255"));
}

TEST_F(ValueRecordsTest, ProductVersionRefusesOtherTexts)
{
    // Each text breaks the form in its own way: empty, three parts, five parts, a part above 255,
    // letters, an empty part, a trailing space and a minus sign.
    const char *const texts[] = {"", "7.3.1", "7.3.1.2.5", "7.3.1.256", "a.b.c.d", "7..1.2", "7.3.1.2 ", "-1.0.0.0"};
    for (const char *text : texts) {
        DDS_ProductVersion_t version{1, 2, 3, 4};
        EXPECT_FALSE(DDS_ProductVersion_from_string(&version, text)) << text;
        EXPECT_EQ(1, version.major);
        EXPECT_EQ(4, version.revision);
    }
    DDS_ProductVersion_t version{1, 2, 3, 4};
    EXPECT_FALSE(DDS_ProductVersion_from_string(&version, nullptr));
    EXPECT_FALSE(DDS_ProductVersion_from_string(nullptr, "1.2.3.4"));
}

TEST_F(ValueRecordsTest, ProductVersionOrderAndCoreForm)
{
    const DDS_ProductVersion_t older{6, 1, 0, 0};
    const DDS_ProductVersion_t newer{7, 2, 0, 0};
    const DDS_ProductVersion_t revision{7, 2, 0, 1};
    EXPECT_LT(DDS_ProductVersion_compare(&older, &newer), 0);
    EXPECT_GT(DDS_ProductVersion_compare(&newer, &older), 0);
    EXPECT_LT(DDS_ProductVersion_compare(&newer, &revision), 0);
    EXPECT_EQ(0, DDS_ProductVersion_compare(&newer, &newer));
    DAVEProductVersion core{};
    EXPECT_EQ(DDS_RETCODE_OK, DDS_ProductVersion_to_presentation_qos_policy(&revision, &core));
    EXPECT_EQ(7, core.major);
    EXPECT_EQ(1, core.revision);
    DDS_ProductVersion_t back{};
    EXPECT_EQ(DDS_RETCODE_OK, DDS_ProductVersion_from_presentation_qos_policy(&back, &core));
    DDS_ProductVersion_t copy{};
    // The value has gone from revision to core, to back and to copy by now. The copy function's
    // result is passed straight on, so it must point to a filled record.
    EXPECT_EQ(0, DDS_ProductVersion_compare(DDS_ProductVersion_copyI(&copy, &back), &revision));
}

TEST_F(ValueRecordsTest, ConfigParamsDefaultsAndSentinels)
{
    DDS_DomainParticipantConfigParams_t params;
    DDS_DomainParticipantConfigParams_t_initialize(&params);
    EXPECT_EQ(-1, params.domain_id);
    EXPECT_NE(DDS_ENTITY_NAME_USE_XML_CONFIG, params.participant_name);  // an owned copy
    EXPECT_STREQ("com.vox.dds.domain.entity_name_use_xml_config", params.participant_name);
    EXPECT_STREQ("com.vox.dds.domain.qos_element_name_use_xml_config", params.domain_entity_qos_profile_name);
    // Equality goes by the text of the names, not their pointers: params holds its own copies
    // while the default holds the sentinels.
    EXPECT_TRUE(DDS_DomainParticipantConfigParams_t_equals(&params, &DDS_PARTICIPANT_CONFIG_PARAMS_DEFAULT));

    // A record holding the sentinel pointers is finalized without freeing them.
    DDS_DomainParticipantConfigParams_t sentinels = DDS_PARTICIPANT_CONFIG_PARAMS_DEFAULT;
    DDS_DomainParticipantConfigParams_t_finalize(&sentinels);
    // The sentinel pointer is still in place after finalize, which is why this record can serve as
    // the copy source below.
    EXPECT_EQ(DDS_QOS_ELEMENT_NAME_USE_XML_CONFIG, sentinels.participant_qos_library_name);

    // Copying the sentinels gives owned copies; copying over sentinels drops them unfreed.
    DDS_DomainParticipantConfigParams_t copy = DDS_PARTICIPANT_CONFIG_PARAMS_DEFAULT;
    ASSERT_EQ(&copy, DDS_DomainParticipantConfigParams_t_copy(&copy, &sentinels));
    EXPECT_NE(DDS_ENTITY_NAME_USE_XML_CONFIG, copy.participant_name);
    EXPECT_TRUE(DDS_DomainParticipantConfigParams_t_equals(&copy, &sentinels));
    // The owned name is freed before its pointer is cleared, because nothing else refers to that
    // storage afterwards.
    DDS_String_free(params.participant_name);
    params.participant_name = nullptr;
    ASSERT_EQ(&copy, DDS_DomainParticipantConfigParams_t_copy(&copy, &params));
    // A null name in the source replaces the owned name in the target; it does not turn back into
    // the default text.
    EXPECT_EQ(nullptr, copy.participant_name);
    EXPECT_FALSE(DDS_DomainParticipantConfigParams_t_equals(&copy, &sentinels));
    DDS_DomainParticipantConfigParams_t_finalize(&copy);
    DDS_DomainParticipantConfigParams_t_finalize(&params);
    DDS_DomainParticipantConfigParams_t_finalize(nullptr);

    EXPECT_TRUE(DDS_DomainParticipantConfigParams_t_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_DomainParticipantConfigParams_t_equals(&copy, nullptr));
    testsupport::LogCapture capture;
    // Copying a record onto itself is refused with a null result and a log message.
    EXPECT_EQ(nullptr, DDS_DomainParticipantConfigParams_t_copy(&copy, &copy));
    EXPECT_TRUE(capture.contains("self and src cannot be the same pointer"));
}

TEST_F(ValueRecordsTest, ConfigParamsCopyReportsEachFailedField)
{
    DDS_DomainParticipantConfigParams_t source = DDS_PARTICIPANT_CONFIG_PARAMS_DEFAULT;
    source.domain_id = 3;
    DDS_DomainParticipantConfigParams_t target{};
    testsupport::LogCapture capture;
    VOXOsapiHeap_injectFailures(1, 1);  // the second name cannot be allocated
    // The call returns the target even though one name failed, so the result alone does not tell a
    // caller that the copy is complete. The log message and the null field do.
    EXPECT_EQ(&target, DDS_DomainParticipantConfigParams_t_copy(&target, &source));
    EXPECT_EQ(3, target.domain_id);
    EXPECT_TRUE(capture.contains("Failed to copy participant_qos_library_name"));
    EXPECT_EQ(nullptr, target.participant_qos_library_name);
    // A name other than the failed one is still copied, so one failure does not end the copy.
    EXPECT_STREQ(DDS_QOS_ELEMENT_NAME_USE_XML_CONFIG, target.domain_entity_qos_profile_name);
    DDS_DomainParticipantConfigParams_t_finalize(&target);
}

TEST_F(ValueRecordsTest, VirtualWriterInfo)
{
    DAVEWriterHistoryOriginalWriterInfo core{{{0x01020304u, 0, 0, 0x0A0B0C0Du}}, {3, 4}};
    DDS_VirtualWriterInfo info{};
    DDS_VirtualWriterInfo_fromWriterHistoryOriginalWriterInfo(&info, &core);
    EXPECT_EQ(1, info.virtual_guid.value[0]);
    // The 32-bit words become octets with the highest first: 0x01020304 puts 1 in octet 0, and
    // 0x0A0B0C0D puts 0x0D in octet 15.
    EXPECT_EQ(0x0D, info.virtual_guid.value[15]);
    EXPECT_EQ(3, info.virtual_sequence_number.high);
    DDS_VirtualWriterInfo copy{};
    DDS_VirtualWriterInfo_copy(&copy, &info);
    EXPECT_TRUE(DDS_GUID_equals(&copy.virtual_guid, &info.virtual_guid));
    EXPECT_EQ(4u, copy.virtual_sequence_number.low);
    DDS_VirtualWriterInfo untouched = copy;
    DDS_VirtualWriterInfo_copy(&untouched, nullptr);
    // A null source leaves the target as it was, byte for byte.
    EXPECT_EQ(0, std::memcmp(&untouched, &copy, sizeof(copy)));

    DDS_VirtualWriterInfoSeq seq = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_VirtualWriterInfoSeq_ensure_length(&seq, 2, 2));
    DDS_VirtualWriterInfo_fromWriterHistoryOriginalWriterInfo(DDS_VirtualWriterInfoSeq_get_reference(&seq, 1), &core);
    EXPECT_EQ(3, DDS_VirtualWriterInfoSeq_get(&seq, 1).virtual_sequence_number.high);
    DDS_VirtualWriterInfoSeq_finalize(&seq);
}

TEST_F(ValueRecordsTest, DiscoveryInformationSequences)
{
    DDS_Discovery_ParticipantInformationSeq seq = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_Discovery_ParticipantInformationSeq_set_maximum(&seq, 2));
    ASSERT_TRUE(DDS_Discovery_ParticipantInformationSeq_set_length(&seq, 1));
    DDS_Discovery_ParticipantInformation *info = DDS_Discovery_ParticipantInformationSeq_get_reference(&seq, 0);
    // Setting the length is enough to get a usable element, with zeroed words and an octet
    // sequence that owns its storage.
    EXPECT_EQ(0, info->word_1 + info->word_2 + info->word_3);
    EXPECT_TRUE(DDS_OctetSeq_has_ownership(&info->data));
    info->word_1 = 1;
    info->word_2 = 2;
    info->word_3 = 3;
    const DDS_Octet octets[] = {0xAA, 0xBB};
    ASSERT_TRUE(DDS_OctetSeq_from_array(&info->data, octets, 2));

    DDS_Discovery_ParticipantInformationSeq copy = DDS_SEQUENCE_INITIALIZER;
    ASSERT_NE(nullptr, DDS_Discovery_ParticipantInformationSeq_copy(&copy, &seq));
    *DDS_OctetSeq_get_reference(&info->data, 0) = 0x11;
    const DDS_Discovery_ParticipantInformation *copied = DDS_Discovery_ParticipantInformationSeq_get_reference(&copy, 0);
    EXPECT_EQ(3, copied->word_3);
    // The source octet was changed to 0x11 after the copy, so 0xAA here shows that the copy has
    // octets of its own.
    EXPECT_EQ(0xAA, DDS_OctetSeq_get(const_cast<DDS_OctetSeq *>(&copied->data), 0));
    DDS_Discovery_ParticipantInformationSeq_finalize(&copy);
    DDS_Discovery_ParticipantInformationSeq_finalize(&seq);

    DDS_Discovery_EndpointInformation endpoint;
    ASSERT_TRUE(DDS_Discovery_EndpointInformation_initialize(&endpoint));
    endpoint.word_2 = 8;
    ASSERT_TRUE(DDS_OctetSeq_from_array(&endpoint.data, octets, 2));
    DDS_Discovery_EndpointInformation target;
    ASSERT_TRUE(DDS_Discovery_EndpointInformation_initialize(&target));
    DDS_Octet loan[1];
    // The target borrows a one-octet array with length 0 and maximum 1, and borrowed storage
    // cannot grow.
    ASSERT_TRUE(DDS_OctetSeq_loan_contiguous(&target.data, loan, 0, 1));
    testsupport::LogCapture capture;
    EXPECT_FALSE(DDS_Discovery_EndpointInformation_copy(&target, &endpoint));  // two octets do not fit the loan
    // The word has arrived although the copy failed, so a failed copy can leave the target partly
    // updated.
    EXPECT_EQ(8, target.word_2);
    // The loan is returned before finalize, so that finalize does not meet storage belonging to
    // the local array.
    DDS_OctetSeq_unloan(&target.data);
    EXPECT_TRUE(DDS_Discovery_EndpointInformation_finalize(&target));
    EXPECT_TRUE(DDS_Discovery_EndpointInformation_finalize(&endpoint));
}

}  // namespace
