// The subscriber's readers: its entity functions, iteration over its readers, builtin readers
// made on demand, and readers made and deleted together with their topics.
#include <cstring>

#include "subscription_fixture.h"
#include "redevadi/builtin/dds_c_builtin_topic_data.h"
#include "redevadi/domain/dds_c_builtin_subscriber.h"
#include "dave/service/dave_group.h"

namespace {

using subtest::SubscriptionTest;

// Checks the subscriber's internal entity functions against their public counterparts, then the
// sizes and alignments computed for a subscriber's and a reader's memory area. It relies on the
// fixture for an enabled, ordinary subscriber, neither builtin nor implicit.
TEST_F(SubscriptionTest, EntityFunctionsAndQueries)
{
    DDS_Entity *entity = DDS_Subscriber_as_entity(subscriber_);
    EXPECT_TRUE(DDS_Subscriber_is_enabledI(entity));
    // Only the data-on-readers bit is tested, so other pending status bits do not affect the
    // result.
    EXPECT_EQ(DDS_Subscriber_get_status_changesI(entity) & DDS_DATA_ON_READERS_STATUS, 0u);
    const DDS_InstanceHandle_t handle = DDS_Subscriber_get_instance_handleI(entity);
    EXPECT_NE(handle.isValid, 0);
    DDS_InstanceHandle_t viaEntity = DDS_Entity_get_instance_handle(entity);
    // The key bytes are compared with memcmp because the C struct has no equality operator; both
    // routes must give the same handle.
    EXPECT_EQ(std::memcmp(handle.value, viaEntity.value, sizeof(handle.value)), 0);

    EXPECT_FALSE(DDS_Subscriber_is_builtinI(subscriber_));
    EXPECT_FALSE(DDS_Subscriber_is_implicitI(subscriber_));
    // A null subscriber is answered with false, so callers may ask without checking the pointer
    // first.
    EXPECT_FALSE(DDS_Subscriber_is_builtinI(nullptr));
    DDS_Subscriber *builtin = DDS_DomainParticipant_get_builtin_subscriber(participant_);
    ASSERT_NE(builtin, nullptr);
    EXPECT_TRUE(DDS_Subscriber_is_builtinI(builtin));
    DDS_Subscriber *implicit = DDS_DomainParticipant_get_implicit_subscriber(participant_);
    ASSERT_NE(implicit, nullptr);
    EXPECT_TRUE(DDS_Subscriber_is_implicitI(implicit));
    // Builtin and implicit are separate properties: the participant's implicit subscriber must not
    // pass for its builtin one.
    EXPECT_FALSE(DDS_Subscriber_is_builtinI(implicit));

    // The two numbers are the size of the user object and its alignment. Zero for both adds
    // nothing, so this case yields the bare record size that the later expectations build on.
    DDS_UserObjectSettings_t none = {0, 0};
    DDS_UserObjectSettings_t some = {100, 16};
    DDS_UserObjectSettings_t bad = {100, -1};
    const DDS_Long record = DDS_Subscriber_calculate_total_sizeI(&none);
    EXPECT_GT(record, 0);
    // The record is rounded up to the user object's alignment before the object's size is added. A
    // record of 50 bytes would give (50 + 15) / 16 * 16 = 64, and 164 in total.
    EXPECT_EQ(DDS_Subscriber_calculate_total_sizeI(&some), (record + 15) / 16 * 16 + 100);
    // A negative alignment makes the size come back as -1, so callers must check for that before
    // they allocate.
    EXPECT_EQ(DDS_Subscriber_calculate_total_sizeI(&bad), -1);
    EXPECT_EQ(DDS_Subscriber_calculate_total_alignmentI(&some), 16);
    // A reader's area likewise, from its own record.
    const DDS_UserObjectSettings_t small = {24, 4};
    // 0x7ffffff0 is 2147483632, only 15 below the largest 32-bit signed value. A record rounded up
    // to 16 takes at least 16 bytes, so the sum cannot be represented and -1 is expected instead
    // of a wrapped size.
    const DDS_UserObjectSettings_t huge = {0x7ffffff0, 16};
    const DDS_Long readerRecord = DDS_DataReader_calculate_total_sizeI(&none);
    EXPECT_EQ(readerRecord, DDS_DataReader_get_record_sizeI());
    EXPECT_EQ(DDS_DataReader_calculate_total_sizeI(&some), (readerRecord + 15) / 16 * 16 + 100);
    EXPECT_EQ(DDS_DataReader_calculate_total_sizeI(&huge), -1);
    EXPECT_EQ(DDS_DataReader_calculate_total_sizeI(&bad), -1);
    // The alignment never falls below what the record itself needs: a request of 4 is raised to 8,
    // while the 16 in the next line is larger and is kept.
    EXPECT_EQ(DDS_DataReader_calculate_total_alignmentI(&small), 8);
    EXPECT_EQ(DDS_DataReader_calculate_total_alignmentI(&some), 16);
    // No result is examined here; the two calls only have to return, with a subscriber and with
    // null.
    DDS_Subscriber_unset_monitoring_listenerI(subscriber_);
    DDS_Subscriber_unset_monitoring_listenerI(nullptr);
}

// Walks the subscriber's readers with the internal protocol: begin hands out an iterator and a
// count, repeated next calls yield readers until null, and end closes the iteration. Each
// successful begin in this test is paired with its own end.
TEST_F(SubscriptionTest, IterationVisitsEachReaderOnceAndEnds)
{
    // Together with the fixture's reader this makes the two that the count and the tallies below
    // expect.
    DDS_DataReader *second = createReader(nullptr, 0);
    ASSERT_NE(second, nullptr);
    DAVEPsGroupIterator *iterator = nullptr;
    DDS_Long count = -1;
    ASSERT_EQ(DDS_Subscriber_begin_get_datareadersI(subscriber_, &iterator, &count), DDS_RETCODE_OK);
    EXPECT_EQ(count, 2);
    int seenFirst = 0;
    int seenSecond = 0;
    // It starts as an error so that the first OK can only have been written by the call.
    DDS_ReturnCode_t rc = DDS_RETCODE_ERROR;
    // Two readers need three calls, the last returning null. The bound of 10 keeps the test from
    // hanging if the iterator never ends.
    for (int i = 0; i < 10; ++i) {
        // With the filter flag false the three masks do not matter: readers are returned although
        // every mask is 0.
        DDS_DataReader *reader = DDS_Subscriber_get_next_readerI(subscriber_, &rc, iterator, DDS_BOOLEAN_FALSE, 0, 0,
                                                                 0);
        // Null stands for the end as well as for a failure; the return code checked after the loop
        // tells the two apart.
        if (reader == nullptr) {
            break;
        }
        EXPECT_EQ(rc, DDS_RETCODE_OK);
        // Tallies rather than an order are checked: a skipped reader would leave 0, and a repeated
        // one would give 2.
        seenFirst += reader == reader_ ? 1 : 0;
        seenSecond += reader == second ? 1 : 0;
    }
    EXPECT_EQ(rc, DDS_RETCODE_OK);  // the normal end of the iteration
    EXPECT_EQ(seenFirst, 1);
    EXPECT_EQ(seenSecond, 1);
    EXPECT_EQ(DDS_Subscriber_end_get_datareadersI(subscriber_, iterator), DDS_RETCODE_OK);

    // With the state filter, only readers with samples in the masks: none has any.
    ASSERT_EQ(DDS_Subscriber_begin_get_datareadersI(subscriber_, &iterator, &count), DDS_RETCODE_OK);
    // The very first call already returns null, and OK in the next check shows that this is an
    // empty result and not an error.
    EXPECT_EQ(DDS_Subscriber_get_next_readerI(subscriber_, &rc, iterator, DDS_BOOLEAN_TRUE, DDS_ANY_SAMPLE_STATE,
                                              DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE),
              nullptr);
    EXPECT_EQ(rc, DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Subscriber_end_get_datareadersI(subscriber_, iterator), DDS_RETCODE_OK);

    EXPECT_EQ(DDS_Subscriber_begin_get_datareadersI(nullptr, &iterator, &count), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_Subscriber_begin_get_datareadersI(subscriber_, nullptr, &count), DDS_RETCODE_BAD_PARAMETER);
    // Reset to OK so that the error expected below must have been set by the refused call.
    rc = DDS_RETCODE_OK;
    EXPECT_EQ(DDS_Subscriber_get_next_readerI(nullptr, &rc, iterator, DDS_BOOLEAN_FALSE, 0, 0, 0), nullptr);
    EXPECT_EQ(rc, DDS_RETCODE_ERROR);
    // Null gets a plain error here and from the next call, whereas begin answers it with a
    // bad-parameter code. Callers must not expect one code from all three.
    EXPECT_EQ(DDS_Subscriber_end_get_datareadersI(nullptr, iterator), DDS_RETCODE_ERROR);
}

// Separates the plain search, which only finds existing readers, from the public lookup, which on
// the builtin subscriber also makes a missing builtin reader.
TEST_F(SubscriptionTest, LookupFindsReadersAndMakesMissingBuiltinReaders)
{
    // Both flags start true, so the false values checked after the lookup prove that the call
    // wrote them for a reader it merely found.
    DDS_Boolean created = DDS_BOOLEAN_TRUE;
    DDS_Boolean autoenable = DDS_BOOLEAN_TRUE;
    EXPECT_EQ(DDS_Subscriber_lookup_datareaderI(subscriber_, &created, &autoenable, nullptr, "Square"), reader_);
    EXPECT_FALSE(created);
    EXPECT_FALSE(autoenable);
    // Both output flags may be null when the caller has no use for them.
    EXPECT_EQ(DDS_Subscriber_lookup_datareaderI(subscriber_, nullptr, nullptr, nullptr, "Nothing"), nullptr);
    EXPECT_EQ(DDS_Subscriber_lookup_datareaderI(nullptr, nullptr, nullptr, nullptr, "Square"), nullptr);
    EXPECT_EQ(DDS_Subscriber_lookup_datareaderI(subscriber_, nullptr, nullptr, nullptr, nullptr), nullptr);
    // A builtin topic name on an ordinary subscriber is an ordinary lookup.
    EXPECT_EQ(DDS_Subscriber_lookup_datareader(subscriber_, DDS_PUBLICATION_TOPIC_NAME_VALUE), nullptr);

    DDS_Subscriber *builtin = DDS_DomainParticipant_get_builtin_subscriber(participant_);
    ASSERT_NE(builtin, nullptr);
    DDS_DataReader *publications = DDS_Subscriber_lookup_datareader(builtin, DDS_PUBLICATION_TOPIC_NAME_VALUE);
    ASSERT_NE(publications, nullptr);
    // Deleted, the builtin reader is made again by the next lookup of its topic, enabled, once.
    ASSERT_EQ(DDS_Subscriber_delete_datareader(builtin, publications), DDS_RETCODE_OK);
    // The topic description outlives the deleted reader; it is also needed as a valid argument for
    // the bad-input calls at the end.
    DDS_TopicDescription *description =
            DDS_DomainParticipant_lookup_topicdescription(participant_, DDS_PUBLICATION_TOPIC_NAME_VALUE);
    ASSERT_NE(description, nullptr);
    // The internal search does not make the reader itself; it returns null even on the builtin
    // subscriber, and the public lookup after it does the making.
    EXPECT_EQ(DDS_Subscriber_lookup_datareaderI(builtin, &created, &autoenable, nullptr,
                                                DDS_PUBLICATION_TOPIC_NAME_VALUE),
              nullptr);
    DDS_DataReader *again = DDS_Subscriber_lookup_datareader(builtin, DDS_PUBLICATION_TOPIC_NAME_VALUE);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(DDS_Entity_is_enabled(DDS_DataReader_as_entity(again)));
    // A further lookup must return the same pointer, which shows that the reader was made once and
    // not on every call.
    EXPECT_EQ(DDS_Subscriber_lookup_datareader(builtin, DDS_PUBLICATION_TOPIC_NAME_VALUE), again);

    // Bad input of the builtin creation.
    EXPECT_EQ(DDS_Subscriber_create_builtin_datareader_disabledI(nullptr, &autoenable, description, participant_,
                                                                 DDS_PUBLICATION_TOPIC_NAME_VALUE),
              nullptr);
    EXPECT_EQ(DDS_Subscriber_create_builtin_datareader_disabledI(builtin, &autoenable, nullptr, participant_,
                                                                 DDS_PUBLICATION_TOPIC_NAME_VALUE),
              nullptr);
}

// Covers the paired calls that make a topic along with its reader and remove both, and then the
// creation that leaves enabling to the caller.
TEST_F(SubscriptionTest, ReaderWithItsTopicMadeAndDeletedTogether)
{
    DDS_DataReaderQos qos;
    std::memcpy(&qos, &DDS_DATAREADER_QOS_DEFAULT, sizeof(qos));
    // The record has to be initialized before the default is read into it, and it is finalized
    // only after the last call that takes it.
    DDS_DataReaderQos_initialize(&qos);
    ASSERT_EQ(DDS_Subscriber_get_default_datareader_qos(subscriber_, &qos), DDS_RETCODE_OK);
    DDS_DataReader *reader = DDS_Subscriber_assert_topic_and_create_datareaderI(
            subscriber_, "test", "circle reader", "Circle", "Shape", &qos, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(reader, nullptr);
    // The topic did not have to be created beforehand: the call made it from the name and the
    // registered type. The same lookup after the release must find nothing.
    EXPECT_NE(DDS_DomainParticipant_lookup_topicdescription(participant_, "Circle"), nullptr);
    EXPECT_EQ(DDS_Subscriber_lookup_datareader(subscriber_, "Circle"), reader);
    EXPECT_EQ(DDS_Subscriber_release_topic_and_delete_datareaderI(subscriber_, "test", "circle reader", reader),
              DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_lookup_topicdescription(participant_, "Circle"), nullptr);

    EXPECT_EQ(DDS_Subscriber_assert_topic_and_create_datareaderI(subscriber_, "test", "x", nullptr, "Shape", &qos,
                                                                 nullptr, 0),
              nullptr);
    // The type name has to be known to the participant; with an unregistered one no reader comes
    // back.
    EXPECT_EQ(DDS_Subscriber_assert_topic_and_create_datareaderI(subscriber_, "test", "x", "Circle", "Unknown", &qos,
                                                                 nullptr, 0),
              nullptr);
    // A null reader is an error for this paired call, although plain
    // DDS_Subscriber_delete_datareader accepts null and returns OK.
    EXPECT_EQ(DDS_Subscriber_release_topic_and_delete_datareaderI(subscriber_, "test", "x", nullptr),
              DDS_RETCODE_BAD_PARAMETER);
    DDS_DataReaderQos_finalize(&qos);

    // The disabled creation: the reader comes back disabled and the flag says to enable it.
    DDS_Boolean needEnable = DDS_BOOLEAN_FALSE;
    DDS_DataReader *disabled = DDS_Subscriber_create_datareader_disabledI(
            subscriber_, &needEnable, DDS_Topic_as_topicdescription(topic_), &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(disabled, nullptr);
    EXPECT_TRUE(needEnable);
    EXPECT_FALSE(DDS_Entity_is_enabled(DDS_DataReader_as_entity(disabled)));
    // The enabling that the flag asked for is left to the caller, and it succeeds because the
    // topic is already enabled.
    EXPECT_EQ(DDS_Entity_enable(DDS_DataReader_as_entity(disabled)), DDS_RETCODE_OK);
}

}  // namespace

namespace {

// The group's settings are copied into the QoS's own buffers: group data, names and partition
// come back as set, and the buffers lent for the call are released.
TEST_F(SubscriptionTest, QosReadThroughLentBuffers)
{
    DDS_SubscriberQos qos;
    std::memcpy(&qos, &DDS_SUBSCRIBER_QOS_DEFAULT, sizeof(qos));
    DDS_SubscriberQos_initialize(&qos);
    ASSERT_EQ(DDS_Subscriber_get_qos(subscriber_, &qos), DDS_RETCODE_OK);
    const DDS_Octet data[3] = {1, 2, 3};
    ASSERT_TRUE(DDS_OctetSeq_from_array(&qos.group_data.value, data, 3));
    DDS_String_replace(&qos.subscriber_name.name, "readers");
    // The sequence must have length 1 before element 0 can be referenced in the next line.
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&qos.partition.name, 1, 1));
    DDS_String_replace(DDS_StringSeq_get_reference(&qos.partition.name, 0), "north");
    // The subscriber is already enabled, so this also shows that group data, name and partition
    // may still be changed at that point.
    ASSERT_EQ(DDS_Subscriber_set_qos(subscriber_, &qos), DDS_RETCODE_OK);

    // A second record is used so that the values checked below come from the subscriber and not
    // from what was written into the first one.
    DDS_SubscriberQos read;
    std::memcpy(&read, &DDS_SUBSCRIBER_QOS_DEFAULT, sizeof(read));
    DDS_SubscriberQos_initialize(&read);
    ASSERT_EQ(DDS_Subscriber_get_qos(subscriber_, &read), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_OctetSeq_get_length(&read.group_data.value), 3);
    EXPECT_EQ(*DDS_OctetSeq_get_reference(&read.group_data.value, 2), 3);
    EXPECT_STREQ(read.subscriber_name.name, "readers");
    ASSERT_EQ(DDS_StringSeq_get_length(&read.partition.name), 1);
    EXPECT_STREQ(DDS_StringSeq_get(&read.partition.name, 0), "north");

    DAVEPsGroupProperty property;
    // Only 3 octets are stored, but room for 8 is requested, so the sequence's buffer must be
    // enlarged to at least that.
    ASSERT_EQ(DDS_SubscriberQos_setup_presentation_qosI(&read, &property, 8), DDS_RETCODE_OK);
    EXPECT_GE(property.groupData.maximum, 8u);  // at least what was asked
    // The property borrows the sequence's own buffer instead of copying it. The QoS record must
    // therefore outlive the property, which is why the property is finalized before the record.
    EXPECT_EQ(static_cast<const void *>(property.groupData.buffer),
              static_cast<const void *>(DDS_OctetSeq_get_contiguous_bufferI(&read.group_data.value)));
    EXPECT_NE(property.entityNameBuffer, nullptr);
    EXPECT_EQ(property.nameBufferMaximum, 256);
    DDS_SubscriberQos_finalize_presentation_qosI(&property);
    // The name buffer pointer is cleared on release, so the finalized property holds no stale
    // address.
    EXPECT_EQ(property.entityNameBuffer, nullptr);
    DDS_SubscriberQos_finalize_presentation_qosI(nullptr);
    EXPECT_EQ(DDS_SubscriberQos_setup_presentation_qosI(nullptr, &property, 8), DDS_RETCODE_BAD_PARAMETER);
    DDS_SubscriberQos_finalize(&read);
    DDS_SubscriberQos_finalize(&qos);
}

/* A reader's object id: the protocol policy's object key with the entity kind its flags and the
 * topic's key give; the instance-state response topics take the subscriber's key instead. */
TEST_F(SubscriptionTest, ReaderObjectIdsFollowTheProtocolFlagsAndTheKey)
{
    // The string type has no key, so this topic serves the unkeyed rows, and the fixture's topic
    // serves the keyed ones.
    DDS_Topic *text = DDS_DomainParticipant_create_topic(participant_, "Text", DDS_StringTYPENAME,
                                                         &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(text, nullptr);
    // One row of input flags with the id they must give. A requested value of 0 leaves the entity
    // kind to the flags and the topic's key.
    struct Case {
        bool keyed;
        bool vendor;
        bool meta;
        DDS_UnsignedLong requested;
        DDS_UnsignedLong expected;
    };
    // The object key fills the upper three octets and the kind the lowest: 0x012300 shifted left
    // by 8, plus 0x07 for a plain keyed reader, is 0x01230007. Without a key the low digit is 4
    // instead of 7. The vendor flag makes the upper digit 4, the meta flag C, and both together 8.
    // A requested kind such as 0x3D replaces the whole octet unless the reader is a meta one.
    const Case cases[] = {
            {true, false, false, 0, 0x01230007u},  {false, false, false, 0, 0x01230004u},
            {true, true, false, 0, 0x01230047u},   {false, true, false, 0, 0x01230044u},
            {true, false, true, 0, 0x012300C7u},   {false, false, true, 0, 0x012300C4u},
            {true, true, true, 0, 0x01230087u},    {false, true, true, 0, 0x01230084u},
            {true, false, false, 0x3D, 0x0123003Du}, {false, true, false, 0x3C, 0x0123003Cu},
            // A meta reader keeps its kind whatever is requested.
            {true, false, true, 0x3D, 0x012300C7u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.expected);
        // Each row starts from a fresh copy of the default policy, so no flag carries over from
        // the row before.
        DDS_DataReaderProtocolQosPolicy protocol = DDS_DATAREADER_QOS_DEFAULT.protocol;
        protocol.rtps_object_id = 0x012300;
        protocol.vendor_specific_entity = c.vendor ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        protocol.meta_entity = c.meta ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        DDS_TopicDescription *description = DDS_Topic_as_topicdescription(c.keyed ? topic_ : text);
        EXPECT_EQ(DDS_DataReader_generateObjectId(subscriber_, description, c.requested, &protocol), c.expected);
    }
    DDS_DataReaderProtocolQosPolicy protocol = DDS_DATAREADER_QOS_DEFAULT.protocol;
    // Zero is the failure answer, given when either the topic description or the protocol policy
    // is missing.
    EXPECT_EQ(DDS_DataReader_generateObjectId(subscriber_, nullptr, 0, &protocol), 0u);
    EXPECT_EQ(DDS_DataReader_generateObjectId(subscriber_, DDS_Topic_as_topicdescription(topic_), 0, nullptr), 0u);
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant_, text), DDS_RETCODE_OK);
}

}  // namespace
