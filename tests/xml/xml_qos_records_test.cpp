// The records that several QoS policies hold (allocation counts, reliable reader and writer
// protocols, writer lifecycles, thread settings, octet arrays), read through whole documents, and
// the record handlers' own contract when they are called directly.
#include <cstddef>
#include <string>

#include <gtest/gtest.h>

#include "test_support.h"
#include "xml_parser_fixture.h"
#include "xml/dds_c_xml_parser.h"
#include "xml/dds_c_xml_qos_object.h"

namespace {

// Builds on the fixture's parser_ and root_, so a test holds one parsed tree at a time. Element
// and payload pointers lead into that tree and go stale once the next parse frees it, so read what
// is needed from one document before parsing another.
class XmlQosRecordsTest : public testsupport::XmlParserFixture {
protected:
    // Parses a profile "L::P" holding body; the element of kind, or NULL when the parse failed.
    const DDS_XMLQosPayload *parseProfile(const std::string &body, DDS_XMLQosKind kind)
    {
        // The text must be complete before c_str() is taken below, because assigning to document_
        // again may move its buffer and leave pieces pointing at freed memory.
        document_ = "<dds><qos_library name=\"L\"><qos_profile name=\"P\">" + body +
                    "</qos_profile></qos_library></dds>";
        const char *pieces[] = {document_.c_str()};
        // A test may call this repeatedly, as the loop over bad documents does. Without this step
        // the old tree would leak when root_ is overwritten; a null root_, after a failed parse,
        // has nothing to free.
        if (root_ != nullptr) {
            DDS_XMLParser_free_dom(parser_, root_);
        }
        root_ = DDS_XMLParser_parse_from_string(parser_, nullptr, 0, pieces, 1, nullptr);
        // root_ stays null here, which lets a caller tell a refused document from one that parsed
        // but has no element of the asked kind, since this function returns null for both.
        if (root_ == nullptr) {
            return nullptr;
        }
        DDS_Boolean failed = DDS_BOOLEAN_FALSE;
        // The lookup path is library name, then "::", then profile name, matching the fixed names
        // L and P written into the document above.
        DDS_XMLQos *element = DDS_XMLQosProfile_get_generic_dds_qos_filtered(DDS_XMLObject_lookup(root_, "L::P"),
                                                                             kind, nullptr, &failed);
        // This is the address of a member inside the element, not a copy, so the caller must
        // neither free it nor keep it past the next parse.
        return element != nullptr ? &element->qos : nullptr;
    }
    // Kept as a member so that the text outlives parseProfile; the inheritance test also assigns
    // it directly, since it needs two profiles in one document.
    std::string document_;
};

// Children of the records, read where each policy holds them; the second profile inherits all of
// it, so every value must also have been recorded as a modification entry at the right place.
TEST_F(XmlQosRecordsTest, RecordChildrenAreReadAndInheritedAtTheirPlaceInThePolicy)
{
    // Despite its name, this text holds publisher, reader and participant elements as well as the
    // writer's. Neighbouring members mostly get different numbers, so a value stored in the wrong
    // place shows up as a wrong number below. An element changed here needs its expectation
    // changed too, and that expectation is checked in both passes.
    const std::string writer = R"(
      <datawriter_qos>
        <writer_resource_limits>
          <writer_loaned_sample_allocation><initial_count>3</initial_count><max_count>9</max_count>
            <incremental_count>2</incremental_count></writer_loaned_sample_allocation>
        </writer_resource_limits>
        <durability><storage_settings>
          <writer_instance_cache_allocation><max_count>11</max_count></writer_instance_cache_allocation>
          <writer_sample_cache_allocation><initial_count>12</initial_count></writer_sample_cache_allocation>
        </storage_settings></durability>
        <protocol>
          <rtps_reliable_writer><low_watermark>4</low_watermark>
            <heartbeat_period><sec>2</sec><nanosec>5</nanosec></heartbeat_period></rtps_reliable_writer>
          <virtual_guid><value>1,2,3,4,5,6,7,8,9,10,11,12,13,14,257,-1</value></virtual_guid>
        </protocol>
        <writer_data_lifecycle><autodispose_unregistered_instances>false</autodispose_unregistered_instances>
          <autopurge_disposed_instances_delay><sec>6</sec></autopurge_disposed_instances_delay>
        </writer_data_lifecycle>
        <transfer_mode><shmem_ref_settings><enable_data_consistency_check>false</enable_data_consistency_check>
        </shmem_ref_settings></transfer_mode>
      </datawriter_qos>
      <publisher_qos><asynchronous_publisher>
        <asynchronous_batch_thread><priority>0x10</priority><num_uses>2</num_uses></asynchronous_batch_thread>
        <thread><stack_size>THREAD_STACK_SIZE_DEFAULT</stack_size></thread>
      </asynchronous_publisher></publisher_qos>
      <datareader_qos><protocol><rtps_reliable_reader>
        <nack_period><sec>1</sec><nanosec>7</nanosec></nack_period><samples_per_app_ack>5</samples_per_app_ack>
      </rtps_reliable_reader></protocol></datareader_qos>
      <domain_participant_qos>
        <discovery_config>
          <publication_reader><receive_window_size>33</receive_window_size></publication_reader>
          <subscription_writer><max_send_window_size>44</max_send_window_size>
            <nack_suppression_duration><sec>8</sec><nanosec>0</nanosec></nack_suppression_duration>
          </subscription_writer>
          <service_request_writer_data_lifecycle>
            <autopurge_unregistered_instances_delay><sec>9</sec><nanosec>1</nanosec></autopurge_unregistered_instances_delay>
          </service_request_writer_data_lifecycle>
        </discovery_config>
        <event><thread><mask>FLOATING_POINT|STDIO</mask><cpu_list><element>0</element><element>2</element>
          <element>3</element></cpu_list><cpu_rotation>CPU_RR_ROTATION</cpu_rotation></thread>
          <max_count>LENGTH_UNLIMITED</max_count></event>
        <database><thread><stack_size>THREAD_STACK_SIZE_DEFAULT</stack_size><num_uses>4</num_uses></thread>
          <max_weak_references>77</max_weak_references>
          <table_allocation_block_size>5</table_allocation_block_size></database>
      </domain_participant_qos>)";
    // The first pass reads P, where the values are written out. The second adds Q, whose four
    // policy elements are empty, so whatever it is found to hold beyond defaults must have come
    // from P through base_name.
    for (const char *profile : {"<qos_profile name=\"P\">", "<qos_profile name=\"Q\" base_name=\"P\">"}) {
        // Both passes run the same expectations, so a failure message needs this tag to show
        // whether direct reading or inheritance broke.
        SCOPED_TRACE(profile);
        const bool inherited = std::string(profile).find("base_name") != std::string::npos;
        const std::string body = inherited ? "" : writer;
        // The inheriting profile comes after the one it names.
        document_ = "<dds><qos_library name=\"L\"><qos_profile name=\"P\">" + writer + "</qos_profile>" +
                    (inherited ? std::string(profile) + "<datawriter_qos/><publisher_qos/><datareader_qos/>"
                                                        "<domain_participant_qos/></qos_profile>"
                               : std::string()) +
                    "</qos_library></dds>";
        const char *pieces[] = {document_.c_str()};
        if (root_ != nullptr) {
            DDS_XMLParser_free_dom(parser_, root_);
        }
        // The parse is repeated here rather than done through parseProfile, which can only build a
        // document with the single profile P.
        root_ = DDS_XMLParser_parse_from_string(parser_, nullptr, 0, pieces, 1, nullptr);
        // A fatal check, because the lookup on the next line needs a tree.
        ASSERT_NE(root_, nullptr);
        DDS_XMLObject *holder = DDS_XMLObject_lookup(root_, inherited ? "L::Q" : "L::P");
        // Looks up one kind of element in the holder of the current pass. The result is null when
        // the profile has none, so each use below asserts before dereferencing it.
        auto payloadOf = [&](DDS_XMLQosKind kind) {
            DDS_Boolean failed = DDS_BOOLEAN_FALSE;
            DDS_XMLQos *element = DDS_XMLQosProfile_get_generic_dds_qos_filtered(holder, kind, nullptr, &failed);
            return element != nullptr ? &element->qos : nullptr;
        };

        const DDS_XMLQosPayload *w = payloadOf(DDS_XML_DATAWRITER_QOS);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->writer_resource_limits.writer_loaned_sample_allocation.initial_count, 3);
        EXPECT_EQ(w->writer_resource_limits.writer_loaned_sample_allocation.max_count, 9);
        EXPECT_EQ(w->writer_resource_limits.writer_loaned_sample_allocation.incremental_count, 2);
        EXPECT_EQ(w->durability.storage_settings.writer_instance_cache_allocation.max_count, 11);
        EXPECT_EQ(w->durability.storage_settings.writer_sample_cache_allocation.initial_count, 12);
        EXPECT_EQ(w->datawriter_protocol.rtps_reliable_writer.low_watermark, 4);
        EXPECT_EQ(w->datawriter_protocol.rtps_reliable_writer.heartbeat_period.sec, 2);
        EXPECT_EQ(w->datawriter_protocol.rtps_reliable_writer.heartbeat_period.nanosec, 5u);
        EXPECT_EQ(w->datawriter_protocol.virtual_guid.value[0], 1);
        EXPECT_EQ(w->datawriter_protocol.virtual_guid.value[14], 1);    // 257: its low byte
        EXPECT_EQ(w->datawriter_protocol.virtual_guid.value[15], 255);  // -1
        EXPECT_FALSE(w->writer_data_lifecycle.autodispose_unregistered_instances);
        EXPECT_EQ(w->writer_data_lifecycle.autopurge_disposed_instances_delay.sec, 6);
        // The document gives only sec for this delay, so this pins what the omitted nanosec reads
        // as.
        EXPECT_EQ(w->writer_data_lifecycle.autopurge_disposed_instances_delay.nanosec, 0u);
        EXPECT_FALSE(w->transfer_mode.shmem_ref_settings.enable_data_consistency_check);

        const DDS_XMLQosPayload *p = payloadOf(DDS_XML_PUBLISHER_QOS);
        ASSERT_NE(p, nullptr);
        // The expected stack size is taken from the policy's own defaults instead of a literal, so
        // the test follows the library if that default changes. The checks up to the finalize call
        // are non-fatal, so it is reached even when one of them fails.
        DDS_AsynchronousPublisherQosPolicy asyncDefaults;
        DDS_AsynchronousPublisherQosPolicy_initialize(&asyncDefaults);
        DDS_AsynchronousPublisherQosPolicy_get_default(&asyncDefaults);
        // Written as 0x10 in the document, so integer members must accept hexadecimal text.
        EXPECT_EQ(p->asynchronous_publisher.asynchronous_batch_thread.priority, 16);
        EXPECT_EQ(p->asynchronous_publisher.asynchronous_batch_thread.num_uses, 2);
        EXPECT_EQ(p->asynchronous_publisher.thread.stack_size, asyncDefaults.thread.stack_size);
        DDS_AsynchronousPublisherQosPolicy_finalize(&asyncDefaults);

        const DDS_XMLQosPayload *r = payloadOf(DDS_XML_DATAREADER_QOS);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->datareader_protocol.rtps_reliable_reader.nack_period.sec, 1);
        EXPECT_EQ(r->datareader_protocol.rtps_reliable_reader.nack_period.nanosec, 7u);
        EXPECT_EQ(r->datareader_protocol.rtps_reliable_reader.samples_per_app_ack, 5);

        const DDS_XMLQosPayload *d = payloadOf(DDS_XML_PARTICIPANT_QOS);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->discovery_config.publication_reader.receive_window_size, 33);
        EXPECT_EQ(d->discovery_config.subscription_writer.max_send_window_size, 44);
        EXPECT_EQ(d->discovery_config.subscription_writer.nack_suppression_duration.sec, 8);
        EXPECT_EQ(d->discovery_config.service_request_writer_data_lifecycle.autopurge_unregistered_instances_delay.sec,
                  9);
        // Both words of FLOATING_POINT|STDIO must contribute: 0x3 has two bits set, and losing
        // either word would leave just one.
        EXPECT_EQ(d->event.thread.mask, 0x3u);
        // The casts only satisfy the sequence functions' parameter type; nothing is modified. The
        // length is asserted first because index 2 exists only if all three elements, 0, 2 and 3,
        // were appended.
        ASSERT_EQ(DDS_LongSeq_get_length(const_cast<DDS_LongSeq *>(&d->event.thread.cpu_list)), 3);
        EXPECT_EQ(*DDS_LongSeq_get_reference(const_cast<DDS_LongSeq *>(&d->event.thread.cpu_list), 2), 3);
        EXPECT_EQ(d->event.thread.cpu_rotation, DDS_THREAD_SETTINGS_CPU_RR_ROTATION);
        // The symbolic word LENGTH_UNLIMITED must be accepted where a number is expected, and
        // reads as -1.
        EXPECT_EQ(d->event.max_count, -1);
        EXPECT_EQ(d->database.thread.stack_size, -1);
        EXPECT_EQ(d->database.thread.num_uses, 4);
        EXPECT_EQ(d->database.max_weak_references, 77);
        EXPECT_EQ(d->database.table_allocation_block_size, 48);  // accepted, set by no document
    }
}

// What each record refuses fails the document.
TEST_F(XmlQosRecordsTest, BadRecordChildrenFailTheDocument)
{
    // Each document has one bad value and is otherwise meant to be well formed, so a refusal can
    // be traced to that value.
    const char *const cases[] = {
            // A GUID with fewer than sixteen numbers, and one with a piece that is no number.
            "<datareader_qos><protocol><virtual_guid><value>1,2,3</value></virtual_guid></protocol></datareader_qos>",
            "<datawriter_qos><protocol><virtual_guid><value>1,x,3</value></virtual_guid></protocol></datawriter_qos>",
            // A thread mask word of no kind, and a rotation named without its CPU_ part.
            "<domain_participant_qos><receiver_pool><thread><mask>NOT_A_KIND</mask></thread></receiver_pool>"
            "</domain_participant_qos>",
            "<domain_participant_qos><event><thread><cpu_rotation>RR_ROTATION</cpu_rotation></thread></event>"
            "</domain_participant_qos>",
            // A reliable-protocol value that is no number.
            "<datawriter_qos><protocol><rtps_reliable_writer><high_watermark>many</high_watermark>"
            "</rtps_reliable_writer></protocol></datawriter_qos>",
    };
    for (const char *body : cases) {
        // The kind asked for does not matter when the parse fails, because parseProfile returns
        // before any lookup.
        EXPECT_EQ(parseProfile(body, DDS_XML_DATAWRITER_QOS), nullptr) << body;
        // Needed beside the check above: the reader and participant documents contain no
        // datawriter_qos, so parseProfile would return null for them even if they had parsed. Only
        // a null root_ proves the refusal.
        EXPECT_EQ(root_, nullptr) << body;
    }
}

// The record handlers called on their own: which tags they take, and that their entries name the
// record's members relative to the base offset the caller set.
TEST_F(XmlQosRecordsTest, RecordHandlersTakeOnlyTheirOwnTags)
{
    ASSERT_NE(parseProfile("<datawriter_qos/>", DDS_XML_DATAWRITER_QOS), nullptr);
    DDS_Boolean failed = DDS_BOOLEAN_FALSE;
    // Looked up again because parseProfile hands out a const payload, while the handlers need the
    // modifiable element that owns the entry list.
    DDS_XMLQos *element = DDS_XMLQosProfile_get_generic_dds_qos_filtered(DDS_XMLObject_lookup(root_, "L::P"),
                                                                         DDS_XML_DATAWRITER_QOS, nullptr, &failed);
    ASSERT_NE(element, nullptr);
    DDS_XMLContext context = {};
    // The element may already carry entries from parsing, so the later check counts from this
    // baseline rather than from zero.
    const int32_t entriesBefore = element->modifications.count;

    DDS_AllocationSettings_t settings = {1, 2, 3};
    // A nonzero base makes an entry that ignores it visible: the offset expected below is 100 plus
    // the member's own offset.
    element->base_offset = 100;
    EXPECT_EQ(DDS_XMLQos_onAllocationSettingsElement(element, &settings, "max_count", "7", &context), 1);
    EXPECT_EQ(DDS_XMLQos_onAllocationSettingsElement(element, &settings, "initial_samples", "8", &context), 0);
    // The upper-case tag is taken, so tag matching must ignore case.
    EXPECT_EQ(DDS_XMLQos_onAllocationSettingsElement(element, &settings, "INITIAL_COUNT", "4", &context), 1);
    EXPECT_EQ(settings.max_count, 7);
    EXPECT_EQ(settings.initial_count, 4);
    // Three calls but two new entries: the refused initial_samples must record nothing. Being
    // fatal, this also guards the use of last below, which should be the entry for initial_count,
    // the latest tag taken.
    ASSERT_EQ(element->modifications.count, entriesBefore + 2);
    EXPECT_EQ(element->modifications.last->offset, 100 + offsetof(DDS_AllocationSettings_t, initial_count));
    // Restored so that later handler calls on this same element do not record entries shifted by
    // 100.
    element->base_offset = 0;

    DDS_DataWriterShmemRefTransferModeSettings shmem = {DDS_BOOLEAN_TRUE};
    EXPECT_EQ(DDS_XMLQos_onEndDataWriterShmemRefTransferModeSettingsElement(
                      element, &shmem, "enable_data_consistency_check", "false", nullptr, &context),
              1);
    // The refused tag is the beginning of the real one, so a match on a prefix would be caught
    // here, and its "true" would also overturn the false checked below.
    EXPECT_EQ(DDS_XMLQos_onEndDataWriterShmemRefTransferModeSettingsElement(element, &shmem, "enable", "true",
                                                                            nullptr, &context),
              0);
    EXPECT_FALSE(shmem.enable_data_consistency_check);
    // Two tags have been refused by now, yet no error is set: returning 0 means the tag was not
    // taken, not that the document is bad. This must be checked before the octet failure below,
    // which sets error on the same context.
    EXPECT_EQ(context.error, 0);

    // Octet arrays: exactly n numbers are read, further pieces ignored; fewer fail.
    unsigned char bytes[4] = {};
    // Five pieces are given for four octets. A handler that stored 99 would write past the end of
    // bytes, and -2 keeps its low byte, 254.
    EXPECT_TRUE(DDS_XMLQos_onEndOctetArrayElement(element, 4, bytes, "value", "9,0x10,-2,3,99", &context));
    EXPECT_EQ(bytes[1], 0x10);
    EXPECT_EQ(bytes[2], 254);
    EXPECT_EQ(bytes[3], 3);
    // Two of the four numbers are present, so the call fails, and unlike a refused tag it also
    // sets the context's error.
    EXPECT_FALSE(DDS_XMLQos_onEndOctetArrayElement(element, 4, bytes, "value", "5,6", &context));
    EXPECT_EQ(context.error, 1);
    EXPECT_EQ(bytes[0], 5);  // what was read before the failure stays
}

// Name and value children: a name must be followed by its value before the next name.
TEST_F(XmlQosRecordsTest, NameAndValueChildrenComeInPairs)
{
    ASSERT_NE(parseProfile("<datawriter_qos/>", DDS_XML_DATAWRITER_QOS), nullptr);
    DDS_Boolean failed = DDS_BOOLEAN_FALSE;
    DDS_XMLQos *element = DDS_XMLQosProfile_get_generic_dds_qos_filtered(DDS_XMLObject_lookup(root_, "L::P"),
                                                                         DDS_XML_DATAWRITER_QOS, nullptr, &failed);
    ASSERT_NE(element, nullptr);
    // The element has closed: a parse state as the parser keeps one while the element is open.
    DDS_XMLQosParseState state = {};
    // state is a local, so the element must let go of it before this test returns. Use only
    // non-fatal checks until the reset at the end, since a fatal one would return early and leave
    // the tree pointing at a dead stack object.
    element->parse = &state;
    DDS_XMLContext context = {};
    // Starts from "no name waiting", the state in which a value has to be refused.
    element->nv_name_pending = 0;
    // Taken without a name and without counting as one, as the refused value on the next line
    // shows.
    EXPECT_EQ(DDS_XMLQos_parseNameOrValue(element, "propagate", "true", &context), 1);
    EXPECT_EQ(DDS_XMLQos_parseNameOrValue(element, "value", "v", &context), 0);  // no name yet
    EXPECT_EQ(DDS_XMLQos_parseNameOrValue(element, "name", "n", &context), 1);
    EXPECT_EQ(DDS_XMLQos_parseNameOrValue(element, "name", "m", &context), 0);  // name twice
    // Accepted although the second name was just refused, so a refusal leaves the waiting name in
    // place.
    EXPECT_EQ(DDS_XMLQos_parseNameOrValue(element, "value", "v", &context), 1);
    EXPECT_STREQ(element->nv_value, "v");
    // The pair is split: the value is read from the element, the name from the parse state. It is
    // still "n", so the refused "m" did not replace it.
    EXPECT_STREQ(state.nv_name, "n");
    element->parse = nullptr;
}

}  // namespace
