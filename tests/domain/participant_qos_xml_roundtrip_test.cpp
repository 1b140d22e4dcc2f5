// A participant QoS saved as a QoS profile document and read back by the XML QoS loader gives the
// same policies.
#include <cstring>
#include <string>

#include "redevadi/common/dds_c_string.h"
#include "redevadi/domain/dds_c_domain_participant_qos.h"
#include "test_support.h"
#include "xml_parser_fixture.h"
#include "xml/dds_c_xml_parser.h"
#include "xml/dds_c_xml_qos_object.h"

namespace {

// Carries a participant QoS through XML and back. A test edits saved_, prints it to a document,
// parses that with the parser_ and root_ of the base fixture, and looks up the participant QoS in
// the parsed tree; fill() then moves the loader's payload into loaded_, so that both sides are the
// same type and the policies' equality functions apply. saved_ starts from the defaults, while
// loaded_ is only initialized. Both are finalized before the base class's TearDown.
class ParticipantQosXmlRoundTrip : public testsupport::XmlParserFixture {
protected:
    void SetUp() override
    {
        XmlParserFixture::SetUp();
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_initialize(&saved_));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_get_defaultI(&saved_));
        // loaded_ is not given the defaults, so a policy that fill() leaves out keeps its initial
        // value and cannot be taken for one that was read from the document.
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_initialize(&loaded_));
    }
    void TearDown() override
    {
        // EXPECT lets the second QoS and the base class be cleaned up even when the first finalize
        // fails.
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_finalize(&saved_));
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_finalize(&loaded_));
        XmlParserFixture::TearDown();
    }

    // The loader's policies of the participant record (those the payload carries).
    bool fill(const DDS_XMLQosPayload &from)
    {
        // These policies are assigned member by member. A policy that owns strings or sequences
        // must go through its copy function below, because assignment would share the buffers with
        // the payload and finalizing loaded_ would then release memory that is not its own.
        loaded_.entity_factory = from.entity_factory;
        loaded_.wire_protocol = from.wire_protocol;
        loaded_.transport_builtin = from.transport_builtin;
        // The payload uses its own names for some policies: participant_protocol,
        // participant_resource_limits and entity_name become protocol, resource_limits and
        // participant_name.
        loaded_.protocol = from.participant_protocol;
        loaded_.type_support = from.type_support;
        loaded_.exclusive_area = from.exclusive_area;
        loaded_.service = from.service;
        // The copy functions return null on failure. The chain stops at the first null, so after a
        // false result the later policies have not been copied and loaded_ should not be compared.
        return DDS_DiscoveryQosPolicy_copy(&loaded_.discovery, &from.discovery) != nullptr &&
               DDS_DomainParticipantResourceLimitsQosPolicy_copy(&loaded_.resource_limits,
                                                                 &from.participant_resource_limits) != nullptr &&
               DDS_EventQosPolicy_copy(&loaded_.event, &from.event) != nullptr &&
               DDS_ReceiverPoolQosPolicy_copy(&loaded_.receiver_pool, &from.receiver_pool) != nullptr &&
               DDS_DatabaseQosPolicy_copy(&loaded_.database, &from.database) != nullptr &&
               DDS_EntityNameQosPolicy_copy(&loaded_.participant_name, &from.entity_name) != nullptr &&
               DDS_PartitionQosPolicy_copy(&loaded_.partition, &from.partition) != nullptr &&
               DDS_UserDataQosPolicy_copy(&loaded_.user_data, &from.user_data) != nullptr &&
               DDS_PropertyQosPolicy_copy(&loaded_.property, &from.property) != nullptr;
    }

    DDS_DomainParticipantQos saved_ {};
    DDS_DomainParticipantQos loaded_ {};
};

TEST_F(ParticipantQosXmlRoundTrip, EverySavedPolicyLoadsBackEqual)
{
    saved_.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    saved_.wire_protocol.participant_id = 7;
    saved_.wire_protocol.rtps_host_id = 0x0A0B0C0D;
    saved_.wire_protocol.compute_crc = DDS_BOOLEAN_TRUE;
    saved_.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4 | DDS_TRANSPORTBUILTIN_UDPv6;
    saved_.resource_limits.local_writer_allocation.max_count = 20;
    saved_.resource_limits.max_partitions = 12;
    saved_.event.initial_count = 64;
    saved_.receiver_pool.buffer_size = 65000;
    saved_.database.initial_records = 2048;
    // 100000 ns is 100 microseconds, so the printed text must keep the nanosecond part for the
    // database policies to match.
    saved_.database.shutdown_cleanup_period = {0, 100000};
    saved_.participant_name.name = DDS_String_dup("sensor");
    saved_.participant_name.role_name = DDS_String_dup("edge");
    saved_.type_support.cdr_padding_kind = DDS_ZERO_CDR_PADDING;
    // A private member: it is set so that the last check of the test can tell that the loader did
    // not read it back.
    saved_.exclusive_area.use_shared_exclusive_area = DDS_BOOLEAN_TRUE;
    saved_.service.kind = DDS_ROUTING_SERVICE_QOS;
    saved_.protocol.vendor_specific_entity = DDS_BOOLEAN_TRUE;
    // The length has to be set before the buffer is written, because the memcpy does not change
    // it. Three octets are stored without a terminating null.
    ASSERT_TRUE(DDS_OctetSeq_ensure_length(&saved_.user_data.value, 3, 3));
    std::memcpy(DDS_OctetSeq_get_contiguous_buffer(&saved_.user_data.value), "abc", 3);
    // Creates the two slots that the next statements fill through references. The duplicated
    // strings then belong to the sequence and go when saved_ is finalized.
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&saved_.partition.name, 2, 2));
    *DDS_StringSeq_get_reference(&saved_.partition.name, 0) = DDS_String_dup("A*");
    *DDS_StringSeq_get_reference(&saved_.partition.name, 1) = DDS_String_dup("B");

    // Both print calls have to use this same format, since the size found by the first is the size
    // of the buffer for the second.
    const DDS_QosPrintFormat format = {DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE, 0};
    DDS_UnsignedLong size = 0;
    // With a null buffer the call only reports the size needed. The print-all constant takes the
    // place of a QoS pointer, hence the cast.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_to_string_w_params(&saved_, nullptr, &size,
                                                                         static_cast<const DDS_DomainParticipantQos *>(
                                                                                 DDS_DOMAINPARTICIPANT_QOS_PRINT_ALL),
                                                                         &format));
    // The string provides writable storage of exactly the reported size, and size goes into the
    // second call along with it.
    std::string document(size, '\0');
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_to_string_w_params(&saved_, document.data(), &size,
                                                                         static_cast<const DDS_DomainParticipantQos *>(
                                                                                 DDS_DOMAINPARTICIPANT_QOS_PRINT_ALL),
                                                                         &format));

    // c_str() is read up to the first null, so a terminator counted in size does not become part
    // of the parsed text. The parser takes an array of pieces; the whole document is passed as
    // one.
    const char *pieces[] = {document.c_str()};
    root_ = DDS_XMLParser_parse_from_string(parser_, nullptr, 0, pieces, 1, nullptr);
    ASSERT_NE(nullptr, root_) << document;
    DDS_Boolean failed = DDS_BOOLEAN_FALSE;
    // The lookup path has to match the library and profile names the printer writes around the
    // QoS; if those change, the element is not found.
    DDS_XMLQos *element = DDS_XMLQosProfile_get_generic_dds_qos_filtered(
            DDS_XMLObject_lookup(root_, "QosLibrary::QosProfile"), DDS_XML_PARTICIPANT_QOS, nullptr, &failed);
    ASSERT_NE(nullptr, element);
    // The payload belongs to the parsed element, so its policies are copied out before they are
    // compared.
    ASSERT_TRUE(fill(element->qos));

    // Compared policy by policy, since fill() copies only the policies the payload carries and
    // private members do not come back.
    EXPECT_TRUE(DDS_EntityFactoryQosPolicy_equals(&saved_.entity_factory, &loaded_.entity_factory));
    EXPECT_TRUE(DDS_WireProtocolQosPolicy_equals(&saved_.wire_protocol, &loaded_.wire_protocol));
    EXPECT_TRUE(DDS_TransportBuiltinQosPolicy_equals(&saved_.transport_builtin, &loaded_.transport_builtin));
    EXPECT_TRUE(DDS_DiscoveryQosPolicy_equals(&saved_.discovery, &loaded_.discovery));
    EXPECT_TRUE(DDS_DomainParticipantResourceLimitsQosPolicy_equals(&saved_.resource_limits, &loaded_.resource_limits));
    EXPECT_TRUE(DDS_EventQosPolicy_equals(&saved_.event, &loaded_.event));
    EXPECT_TRUE(DDS_ReceiverPoolQosPolicy_equals(&saved_.receiver_pool, &loaded_.receiver_pool));
    EXPECT_TRUE(DDS_DatabaseQosPolicy_equals(&saved_.database, &loaded_.database));
    EXPECT_TRUE(DDS_EntityNameQosPolicy_equals(&saved_.participant_name, &loaded_.participant_name));
    EXPECT_TRUE(DDS_PartitionQosPolicy_equals(&saved_.partition, &loaded_.partition));
    EXPECT_TRUE(DDS_UserDataQosPolicy_equals(&saved_.user_data, &loaded_.user_data));
    EXPECT_TRUE(DDS_PropertyQosPolicy_equals(&saved_.property, &loaded_.property, DDS_BOOLEAN_FALSE));
    EXPECT_TRUE(DDS_TypeSupportQosPolicy_equals(&saved_.type_support, &loaded_.type_support));
    // The private members are written inside comments: shown, not read back.
    EXPECT_FALSE(DDS_ExclusiveAreaQosPolicy_equals(&saved_.exclusive_area, &loaded_.exclusive_area));
}

}  // namespace
