// What one entity QoS record does beyond the shared contract: the topic's best-effort default
// and commented protocol, the writer's transfer mode outside equality, its topic policies and
// its support check, a data-tag difference reported as an error, and the publisher and
// subscriber QoS through the core's group settings.
#include <cstring>
#include <string>

#include "dave/service/dave_group.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/common/dds_c_string_sequences.h"
#include "redevadi/publication/dds_c_publisher_qos.h"
#include "redevadi/subscription/dds_c_subscriber_qos.h"
#include "redevadi/publication/dds_c_datawriter_qos.h"
#include "redevadi/subscription/dds_c_datareader_qos.h"
#include "redevadi/topic/dds_c_topic_qos.h"
#include "test_support.h"

namespace {

using testsupport::LogCapture;

// Ties initialize and finalize to a scope, so a record is released even when an ASSERT leaves the
// test early. The two functions are template arguments, which makes each record's pair part of its
// type. Copying is deleted because two holders would finalize the same owned lists and strings.
template <typename Qos, DDS_ReturnCode_t (*Init)(Qos *), DDS_ReturnCode_t (*Fini)(Qos *)>
struct Scoped {
    Qos qos {};
    // EXPECT is needed here: ASSERT expands to a return with a value expression, which a
    // constructor or destructor cannot have.
    Scoped() { EXPECT_EQ(DDS_RETCODE_OK, Init(&qos)); }
    ~Scoped() { EXPECT_EQ(DDS_RETCODE_OK, Fini(&qos)); }
    Scoped(const Scoped &) = delete;
    Scoped &operator=(const Scoped &) = delete;
};
using TopicQos = Scoped<DDS_TopicQos, DDS_TopicQos_initialize, DDS_TopicQos_finalize>;
using WriterQos = Scoped<DDS_DataWriterQos, DDS_DataWriterQos_initialize, DDS_DataWriterQos_finalize>;
using ReaderQos = Scoped<DDS_DataReaderQos, DDS_DataReaderQos_initialize, DDS_DataReaderQos_finalize>;

// Writes a record against a base in two calls, the first with a null buffer to learn the size. Qos
// is deduced from both pointers, so they must have the same type; this is why callers cast the
// untyped print-all sentinel.
template <typename Qos, typename ToString>
std::string textOf(const Qos *qos, const Qos *base, ToString toString)
{
    const DDS_QosPrintFormat format = {DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE, 0};
    DDS_UnsignedLong size = 0;
    EXPECT_EQ(DDS_RETCODE_OK, toString(qos, nullptr, &size, base, &format));
    std::string out(size, '\0');
    EXPECT_EQ(DDS_RETCODE_OK, toString(qos, out.data(), &size, base, &format));
    // The size includes the terminator, so the string is cut back to the text itself before anyone
    // searches it.
    out.resize(std::strlen(out.c_str()));
    return out;
}

// Replaces the list with the given ids in the given order. The order matters to callers, since a
// writer later keeps just the first.
void setIds(DDS_DataRepresentationQosPolicy *policy, std::initializer_list<DDS_DataRepresentationId_t> ids)
{
    ASSERT_TRUE(DDS_DataRepresentationIdSeq_ensure_length(&policy->value, static_cast<DDS_Long>(ids.size()),
                                                          static_cast<DDS_Long>(ids.size())));
    DDS_Long i = 0;
    for (const DDS_DataRepresentationId_t id : ids) {
        *DDS_DataRepresentationIdSeq_get_reference(&policy->value, i++) = id;
    }
}

// Adds nothing to the base fixture; the tests make their own records through Scoped or by hand.
class EntityQosSpecificsTest : public testsupport::HeapCheckedTest {};

// The topic default offers best effort, unlike a writer; its representation default is AUTO.
// The protocol is private: written only once changed, inside a comment.
TEST_F(EntityQosSpecificsTest, TopicDefaultAndCommentedProtocol)
{
    TopicQos qos;
    TopicQos initial;
    // Writes the default over a record that is already initialized; the Scoped destructor later
    // releases what this call leaves in it.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_TopicQos_get_defaultI(&qos.qos));
    EXPECT_EQ(DDS_BEST_EFFORT_RELIABILITY_QOS, qos.qos.reliability.kind);
    EXPECT_EQ(DDS_RELIABLE_RELIABILITY_QOS, DDS_DATAWRITER_QOS_DEFAULT.reliability.kind);
    // ASSERT, because the next line dereferences element 0 and must not run on an empty list.
    ASSERT_EQ(1, DDS_DataRepresentationIdSeq_get_length(&qos.qos.representation.value));
    EXPECT_EQ(DDS_AUTO_DATA_REPRESENTATION, *DDS_DataRepresentationIdSeq_get_reference(&qos.qos.representation.value, 0));

    // Puts the initial values back after the default was loaded, so the protocol change below is
    // the one difference the text can show.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_TopicQos_copy(&qos.qos, &initial.qos));
    EXPECT_EQ(std::string::npos, textOf(&qos.qos, &initial.qos, DDS_TopicQos_to_string_w_params).find("protocol"));
    qos.qos.protocol.vendor_specific_entity = DDS_BOOLEAN_TRUE;
    const std::string text = textOf(&qos.qos, &initial.qos, DDS_TopicQos_to_string_w_params);
    const size_t at = text.find("<protocol>");
    ASSERT_NE(std::string::npos, at) << text;
    // Searches backwards from the element, so a comment opened after it does not count; the
    // opening mark has to stand before the protocol.
    EXPECT_NE(std::string::npos, text.rfind("<!--", at)) << text;
}

// The transfer mode takes no part in equality and is written only without a base.
TEST_F(EntityQosSpecificsTest, WriterTransferModeIsOutsideEquality)
{
    WriterQos qos;
    WriterQos initial;
    // Changed in one of the two records, so the equality below holds because the policy is
    // skipped, not because both sides match.
    qos.qos.transfer_mode.shmem_ref_settings.enable_data_consistency_check = DDS_BOOLEAN_FALSE;
    EXPECT_TRUE(DDS_DataWriterQos_equals(&qos.qos, &initial.qos));
    EXPECT_EQ(std::string::npos,
              textOf(&qos.qos, &initial.qos, DDS_DataWriterQos_to_string_w_params).find("transfer_mode"));
    // The same record now shows the policy: the sentinel takes the place of a base, and no
    // comparison decides what is written.
    EXPECT_NE(std::string::npos,
              textOf(&qos.qos, static_cast<const DDS_DataWriterQos *>(DDS_DATAWRITER_QOS_PRINT_ALL),
                     DDS_DataWriterQos_to_string_w_params)
                      .find("transfer_mode"));
}

// The factory default differs from the initial value in publish mode, channels and
// representation: the static records name no flow controller and no channel filter, the factory
// default names the default ones. The two USE_TOPIC_QOS and DEFAULT records hold the same values
// at different addresses, and reading them (copy, text, equality) needs no name.
TEST_F(EntityQosSpecificsTest, WriterFactoryDefault)
{
    WriterQos qos;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriterQos_get_defaultI(&qos.qos));
    EXPECT_STREQ(DDS_DEFAULT_FLOW_CONTROLLER_NAME, qos.qos.publish_mode.flow_controller_name);
    EXPECT_STREQ("DDSSTRINGMATCH", qos.qos.multi_channel.filter_name);
    // Both static records go through the same checks, since a caller may pass either one. A null
    // name must stay null here rather than be filled in with the default.
    for (const DDS_DataWriterQos *record : {&DDS_DATAWRITER_QOS_DEFAULT, &DDS_DATAWRITER_QOS_USE_TOPIC_QOS}) {
        EXPECT_EQ(DDS_SYNCHRONOUS_PUBLISH_MODE_QOS, record->publish_mode.kind);
        EXPECT_EQ(nullptr, record->publish_mode.flow_controller_name);
        EXPECT_EQ(0, record->publish_mode.priority);
        EXPECT_EQ(nullptr, record->multi_channel.filter_name);
    }
    // An initialized writer already names the default flow controller, so the null after the copy
    // shows that the old name was cleared and not merely left out of the copy.
    WriterQos copy;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriterQos_copy(&copy.qos, &DDS_DATAWRITER_QOS_DEFAULT));
    EXPECT_EQ(nullptr, copy.qos.publish_mode.flow_controller_name);
    // Writing the text must cope with the null flow controller name, since the print-all sentinel
    // forces the publish mode out.
    EXPECT_NE(std::string::npos,
              textOf(&DDS_DATAWRITER_QOS_DEFAULT, static_cast<const DDS_DataWriterQos *>(DDS_DATAWRITER_QOS_PRINT_ALL),
                     DDS_DataWriterQos_to_string_w_params)
                      .find("<publish_mode>"));
    EXPECT_EQ(1, DDS_DataRepresentationIdSeq_get_length(&qos.qos.representation.value));
    // Uses the quiet form because the difference is expected. The names checked above are set on
    // one side and null on the other.
    EXPECT_FALSE(DDS_DataWriterQos_equals_w_params(&qos.qos, &DDS_DATAWRITER_QOS_DEFAULT, DDS_BOOLEAN_FALSE));
    // With equal values, the address is all that tells the two records apart, so they must not be
    // merged into one object.
    EXPECT_NE(static_cast<const void *>(&DDS_DATAWRITER_QOS_USE_TOPIC_QOS),
              static_cast<const void *>(&DDS_DATAWRITER_QOS_DEFAULT));
    EXPECT_TRUE(DDS_DataWriterQos_equals(&DDS_DATAWRITER_QOS_USE_TOPIC_QOS, &DDS_DATAWRITER_QOS_DEFAULT));
    EXPECT_TRUE(DDS_DataReaderQos_equals(&DDS_DATAREADER_QOS_USE_TOPIC_QOS, &DDS_DATAREADER_QOS_DEFAULT));
}

// The topic's policies land on the writer, which keeps the first of several representations and
// its own writer-only policies; a reader keeps the whole list.
TEST_F(EntityQosSpecificsTest, TopicPoliciesOverEndpoints)
{
    TopicQos topic;
    // This and the next settings differ from what a writer starts with or stand out as chosen
    // values, so finding them on the writer shows that they came from the topic. Reliability, for
    // one, goes from reliable to best effort.
    topic.qos.history.depth = 9;
    topic.qos.reliability.kind = DDS_BEST_EFFORT_RELIABILITY_QOS;
    topic.qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    setIds(&topic.qos.representation,
           {DDS_XCDR2_DATA_REPRESENTATION, DDS_XCDR_DATA_REPRESENTATION, DDS_AUTO_DATA_REPRESENTATION});

    WriterQos writer;
    // A topic has no ownership strength. The 4 must still be there after the copy, which would
    // fail if the copy reset the writer first.
    writer.qos.ownership_strength.value = 4;
    DDS_DataWriterQos_copy_from_topic_qosI(&writer.qos, &topic.qos);
    EXPECT_EQ(9, writer.qos.history.depth);
    EXPECT_EQ(DDS_BEST_EFFORT_RELIABILITY_QOS, writer.qos.reliability.kind);
    EXPECT_EQ(DDS_TRANSIENT_LOCAL_DURABILITY_QOS, writer.qos.durability.kind);
    EXPECT_EQ(4, writer.qos.ownership_strength.value);
    // Three ids went in and one comes out: the XCDR2 id, which stood first. ASSERT protects the
    // element access that follows.
    ASSERT_EQ(1, DDS_DataRepresentationIdSeq_get_length(&writer.qos.representation.value));
    EXPECT_EQ(DDS_XCDR2_DATA_REPRESENTATION, *DDS_DataRepresentationIdSeq_get_reference(&writer.qos.representation.value, 0));

    ReaderQos reader;
    DDS_DataReaderQos_copy_from_topic_qosI(&reader.qos, &topic.qos);
    EXPECT_EQ(9, reader.qos.history.depth);
    // The same list of three arrives whole on a reader, so the shortening belongs to the writer's
    // copy and not to the topic.
    EXPECT_EQ(3, DDS_DataRepresentationIdSeq_get_length(&reader.qos.representation.value));

    // One call lacks the topic and the other lacks the target. Each must log once and return
    // without touching its other argument; the count of two covers both.
    LogCapture capture;
    DDS_DataWriterQos_copy_from_topic_qosI(&writer.qos, nullptr);
    DDS_DataReaderQos_copy_from_topic_qosI(nullptr, &topic.qos);
    EXPECT_EQ(2u, capture.count("Bad parameter")) << capture.joined();
}

// The durable writer history refuses batching and channels; any other history takes both.
TEST_F(EntityQosSpecificsTest, WriterSupportOfTheDurableHistory)
{
    // One row of the support table. A null plugin means that no history property is added, and a
    // null message means that no log text is looked for.
    struct Case {
        const char *plugin;
        bool batch;
        bool channel;
        bool supported;
        const char *message;
    };
    // The first two rows show that batching, and channels without a plugin, pass. The third shows
    // that the durable plugin alone is accepted, and the last two add one refused feature each, so
    // the message can be traced to that feature.
    const Case cases[] = {
            {nullptr, true, true, true, nullptr},
            {"dds.data_writer.history.memory_plugin", true, false, true, nullptr},
            {"dds.data_writer.history.odbc_plugin.builtin", false, false, true, nullptr},
            {"dds.data_writer.history.odbc_plugin.builtin", true, false, false, "durable writer history and batch"},
            {"dds.data_writer.history.odbc_plugin.builtin", false, true, false,
             "durable writer history and multi-channel"},
    };
    for (const Case &c : cases) {
        // A fresh record for each row, so no property, batch flag or channel carries over from the
        // row before.
        WriterQos qos;
        if (c.plugin != nullptr) {
            ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertyQosPolicyHelper_add_property(
                                              &qos.qos.property, "dds.data_writer.history.plugin_name", c.plugin,
                                              DDS_BOOLEAN_FALSE));
        }
        qos.qos.batch.enable = c.batch ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        if (c.channel) {
            // One channel is enough to make the writer multi-channel; its content plays no part in
            // this check.
            ASSERT_TRUE(DDS_ChannelSettingsSeq_set_length(&qos.qos.multi_channel.channels, 1));
        }
        // Starts after the set-up, so the messages searched below come from the support check
        // alone.
        LogCapture capture;
        // The comparison turns the DDS_Boolean into a C++ bool before it is matched with the
        // table. The row's values are streamed out because all rows share this line.
        EXPECT_EQ(c.supported, DDS_DataWriterQos_is_supportedI(&qos.qos) != DDS_BOOLEAN_FALSE)
                << (c.plugin ? c.plugin : "none") << c.batch << c.channel;
        if (c.message != nullptr) {
            EXPECT_TRUE(capture.contains(std::string("unsupported ") + c.message)) << capture.joined();
        }
    }
}

// A data-tag difference is an error of its own, whatever the report flag says.
TEST_F(EntityQosSpecificsTest, DataTagDifferenceIsLoggedAsAnError)
{
    ReaderQos reader;
    ReaderQos other;
    // One tag against an empty list, so the two records differ already in the number of tags.
    ASSERT_TRUE(DDS_TagSeq_ensure_length(&reader.qos.data_tags.tags, 1, 1));
    DDS_Tag *tag = DDS_TagSeq_get_reference(&reader.qos.data_tags.tags, 0);
    // Duplicated because the record owns its tag strings and finalize releases them; a literal
    // here would be released as if it had been allocated.
    tag->name = DDS_String_dup("n");
    tag->value = DDS_String_dup("v");
    LogCapture capture;
    // The report flag is false, yet a log line is expected below. Other policies stay silent in
    // this mode, so a quiet comparison is not silent when data tags differ.
    EXPECT_FALSE(DDS_DataReaderQos_equals_w_params(&reader.qos, &other.qos, DDS_BOOLEAN_FALSE));
    EXPECT_TRUE(capture.contains("Field data_tags unequal")) << capture.joined();
}

}  // namespace

namespace {

// A publisher or subscriber QoS through the core's group settings comes back equal in what a
// group keeps; the partition needs room in the buffer the caller gives.
TEST_F(EntityQosSpecificsTest, GroupSettingsRoundTrip)
{
    // Filled with values away from the initial ones, so that a setting lost on the way through the
    // group would break the equality at the end.
    DDS_PublisherQos publisher;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PublisherQos_initialize(&publisher));
    publisher.presentation.access_scope = DDS_GROUP_PRESENTATION_QOS;
    publisher.presentation.coherent_access = DDS_BOOLEAN_TRUE;
    publisher.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&publisher.partition.name, 2, 2));
    *DDS_StringSeq_get_reference(&publisher.partition.name, 0) = DDS_String_dup("a");
    *DDS_StringSeq_get_reference(&publisher.partition.name, 1) = DDS_String_dup("bc");
    ASSERT_TRUE(DDS_OctetSeq_ensure_length(&publisher.group_data.value, 3, 3));
    publisher.publisher_name.name = DDS_String_dup("pub");
    publisher.protocol.vendor_specific_entity = DDS_BOOLEAN_TRUE;

    // The test owns this buffer and the group holds a pointer to it, so it must outlive each use
    // of the group. It is attached after DAVEPsGroupProperty_initialize, so that call cannot undo
    // the setting.
    char partition[256] = {};
    DAVEPsGroupProperty group;
    DAVEPsGroupProperty_initialize(&group);
    group.partition.buffer = partition;
    group.partition.maximum = sizeof(partition);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PublisherQos_to_presentation_qos(&publisher, DDS_BOOLEAN_FALSE, &group));
    EXPECT_EQ(1, group.vendorSpecific);
    EXPECT_EQ(0, group.autoenableCreatedEntities);
    // The two names are joined with a comma: "a" and "bc" give four characters, five bytes with
    // the terminator, well within the 256.
    EXPECT_STREQ("a,bc", partition);
    EXPECT_STREQ("pub", group.entityName);

    DDS_PublisherQos back;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PublisherQos_initialize(&back));
    back.protocol = publisher.protocol;  // the protocol stays with the entity
    // Reads the partition back out of the shared buffer, splitting "a,bc" into two names again.
    // The protocol was set by hand beforehand because this call does not restore it, and equality
    // would otherwise fail on it.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PublisherQos_from_presentation_qos(&back, &group));
    EXPECT_TRUE(DDS_PublisherQos_equals(&back, &publisher));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PublisherQos_finalize(&back));

    DDS_SubscriberQos subscriber;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_SubscriberQos_initialize(&subscriber));
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&subscriber.partition.name, 1, 1));
    *DDS_StringSeq_get_reference(&subscriber.partition.name, 0) = DDS_String_dup("too-long-for-four");
    // The name has 17 characters and needs 18 bytes with its terminator, so four bytes cannot hold
    // it.
    char small[4] = {};
    DAVEPsGroupProperty tight;
    DAVEPsGroupProperty_initialize(&tight);
    tight.partition.buffer = small;
    tight.partition.maximum = sizeof(small);
    {
        LogCapture capture;
        // Any code other than OK is accepted; the log line below is what ties the failure to the
        // partition.
        EXPECT_NE(DDS_RETCODE_OK, DDS_SubscriberQos_to_presentation_qos(&subscriber, DDS_BOOLEAN_FALSE, &tight));
        EXPECT_TRUE(capture.contains("Failed to set partition")) << capture.joined();
    }
    LogCapture capture;
    // A null group is refused on the way in, and a null record on the way out, even though the
    // group passed there is a valid one.
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_SubscriberQos_from_presentation_qos(&subscriber, nullptr));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_PublisherQos_to_presentation_qos(nullptr, DDS_BOOLEAN_FALSE, &group));
    // These records are not held by Scoped, so they are finalized by hand once no later call uses
    // them.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_SubscriberQos_finalize(&subscriber));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PublisherQos_finalize(&publisher));
}

}  // namespace
