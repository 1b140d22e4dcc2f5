// Reader indexes and index conditions: the three comparators, index creation and deletion, index
// conditions selecting samples by their index value and states, read/take with an index
// condition, and the refusals (bad arguments, unknown index, condition of another reader,
// deletion while conditions are outstanding).
#include "subscription_fixture.h"

#include "redevadi/subscription/dds_c_datareader_index.h"

namespace subtest {
namespace {

DDS_SampleInfo infoWith(DDS_Long snHigh, DDS_UnsignedLong snLow, uint8_t writerOctet, uint8_t sourceOctet)
{
    DDS_SampleInfo info = DDS_SAMPLEINFO_DEFAULT;
    info.related_sample_identity.sequence_number.high = snHigh;
    info.related_sample_identity.sequence_number.low = snLow;
    std::memset(info.related_sample_identity.writer_guid.value, 0, 16);
    info.related_sample_identity.writer_guid.value[15] = writerOctet;
    std::memset(info.related_source_guid.value, 0, 16);
    info.related_source_guid.value[15] = sourceOctet;
    return info;
}

int sign(int value)
{
    return value > 0 ? 1 : value < 0 ? -1 : 0;
}

TEST(IndexComparatorTest, EachIndexOrdersByItsOwnFields)
{
    using Compare = int (*)(const DDS_SampleInfo *, const DDS_SampleInfo *);
    const Compare correlation = &DDS_DataReader_correlation_index_compare;
    const Compare identity = &DDS_DataReader_related_sample_identity_index_compare;
    const Compare source = &DDS_DataReader_related_source_guid_index_compare;
    struct Case {
        const char *what;
        Compare compare;
        DDS_SampleInfo left;
        DDS_SampleInfo right;
        int expected;
    };
    const Case cases[] = {
            {"high word is signed", correlation, infoWith(-1, 5, 0, 0), infoWith(0, 0, 0, 0), -1},
            {"low word is unsigned", correlation, infoWith(0, 0xFFFFFFFFu, 0, 0), infoWith(0, 1, 0, 0), 1},
            {"equal numbers", correlation, infoWith(3, 4, 0, 0), infoWith(3, 4, 0, 0), 0},
            {"correlation ignores the writer GUID", correlation, infoWith(3, 4, 1, 0), infoWith(3, 4, 2, 0), 0},
            {"correlation ignores the source GUID", correlation, infoWith(3, 4, 0, 1), infoWith(3, 4, 0, 2), 0},
            {"identity orders by writer GUID first", identity, infoWith(9, 9, 1, 0), infoWith(0, 0, 2, 0), -1},
            {"identity then by sequence number", identity, infoWith(0, 7, 2, 0), infoWith(0, 6, 2, 0), 1},
            {"identity: signed high word", identity, infoWith(-1, 0, 2, 0), infoWith(0, 0, 2, 0), -1},
            {"identity equal", identity, infoWith(1, 2, 3, 9), infoWith(1, 2, 3, 8), 0},
            {"source GUID orders", source, infoWith(0, 0, 0, 1), infoWith(0, 0, 0, 2), -1},
            {"source ignores sequence numbers", source, infoWith(5, 0, 0, 4), infoWith(-5, 7, 1, 4), 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(sign(c.compare(&c.left, &c.right)), c.expected) << c.what;
        EXPECT_EQ(sign(c.compare(&c.right, &c.left)), -c.expected) << c.what << " (swapped)";
    }
}

/* Reads or takes with a condition on loan; the samples' x values, or the return code's failure. */
DDS_ReturnCode_t withCondition(DDS_DataReader *reader, DDS_ReadCondition *condition, bool take,
                               std::vector<int32_t> *xs)
{
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
    void **received = nullptr;
    DDS_Long count = 0;
    const DDS_ReturnCode_t rc = DDS_DataReader_read_or_take_w_condition_untypedI(
            reader, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr, sizeof(Shape), -1, condition,
            take ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE);
    xs->clear();
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    for (DDS_Long i = 0; i < count; ++i) {
        xs->push_back(static_cast<Shape *>(received[i])->x);
    }
    EXPECT_EQ(DDS_DataReader_return_loan_untypedI(reader, received, &infos), DDS_RETCODE_OK);
    DDS_SampleInfoSeq_finalize(&infos);
    return rc;
}

TEST_F(SubscriptionTest, IndexesAreCreatedOnceAndDeletedOnlyWhenNoConditionUsesThem)
{
    const DDS_SampleInfo value = DDS_SAMPLEINFO_DEFAULT;
    EXPECT_EQ(DDS_DataReader_create_correlation_index(reader_, "by-correlation"), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataReader_create_related_sample_identity_index(reader_, "by-identity"), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataReader_create_related_source_guid_index(reader_, "by-source"), DDS_RETCODE_OK);
    // A name in use, whatever the comparator.
    EXPECT_EQ(DDS_DataReader_create_related_source_guid_index(reader_, "by-correlation"), DDS_RETCODE_ERROR);

    DDS_IndexCondition *condition = DDS_DataReader_create_indexcondition(
            reader_, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE, "by-identity", &value);
    ASSERT_NE(condition, nullptr);
    EXPECT_EQ(DDS_DataReader_delete_index(reader_, "by-identity"), DDS_RETCODE_ERROR);
    // The reader keeps an index condition like any other condition.
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reader_), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(DDS_DataReader_delete_readcondition(reader_, DDS_IndexCondition_as_readcondition(condition)),
              DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataReader_delete_index(reader_, "by-identity"), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataReader_delete_index(reader_, "by-identity"), DDS_RETCODE_ERROR);
    EXPECT_EQ(DDS_DataReader_delete_index(reader_, "never-made"), DDS_RETCODE_ERROR);
    // The name is free again.
    EXPECT_EQ(DDS_DataReader_create_correlation_index(reader_, "by-identity"), DDS_RETCODE_OK);

    // Contained-entity deletion removes index conditions too; the reader can then go.
    ASSERT_NE(DDS_DataReader_create_indexcondition(reader_, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                   DDS_ANY_INSTANCE_STATE, "by-source", &value),
              nullptr);
    EXPECT_EQ(DDS_DataReader_delete_contained_entities(reader_), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataReader_delete_index(reader_, "by-source"), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reader_), DDS_RETCODE_OK);
    reader_ = nullptr;
}

TEST_F(SubscriptionTest, IndexOperationsRefuseBadArgumentsAndDisabledReaders)
{
    const DDS_SampleInfo value = DDS_SAMPLEINFO_DEFAULT;
    EXPECT_EQ(DDS_DataReader_create_correlation_index(nullptr, "i"), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataReader_create_correlation_index(reader_, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataReader_delete_index(nullptr, "i"), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataReader_delete_index(reader_, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataReader_create_indexcondition(nullptr, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                   DDS_ANY_INSTANCE_STATE, "i", &value),
              nullptr);
    // Unknown index, no name, no value.
    EXPECT_EQ(DDS_DataReader_create_indexcondition(reader_, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                   DDS_ANY_INSTANCE_STATE, "i", &value),
              nullptr);
    ASSERT_EQ(DDS_DataReader_create_correlation_index(reader_, "i"), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataReader_create_indexcondition(reader_, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                   DDS_ANY_INSTANCE_STATE, nullptr, &value),
              nullptr);
    EXPECT_EQ(DDS_DataReader_create_indexcondition(reader_, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                   DDS_ANY_INSTANCE_STATE, "i", nullptr),
              nullptr);
    // Nothing half-made is left behind: the index is free to go.
    EXPECT_EQ(DDS_DataReader_delete_index(reader_, "i"), DDS_RETCODE_OK);

    // A reader of a subscriber that does not enable what it creates.
    DDS_SubscriberQos sq = DDS_SUBSCRIBER_QOS_DEFAULT;
    sq.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    DDS_Subscriber *manual = DDS_DomainParticipant_create_subscriber(participant_, &sq, nullptr, 0);
    ASSERT_NE(manual, nullptr);
    DDS_DataReader *disabled = DDS_Subscriber_create_datareader(manual, DDS_Topic_as_topicdescription(topic_),
                                                                &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(disabled, nullptr);
    EXPECT_EQ(DDS_DataReader_create_related_source_guid_index(disabled, "j"), DDS_RETCODE_NOT_ENABLED);
    // Deleting is handed to the core, which knows no such index.
    EXPECT_EQ(DDS_DataReader_delete_index(disabled, "j"), DDS_RETCODE_ERROR);
}

TEST_F(SubscriptionTest, AnIndexConditionSelectsTheSamplesItsIndexFilesUnderItsValue)
{
    ASSERT_EQ(DDS_DataReader_create_correlation_index(reader_, "correlation"), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataReader_create_related_source_guid_index(reader_, "source"), DDS_RETCODE_OK);
    // Samples from a writer that relates them to nothing carry the unknown related identity and a
    // zero related source GUID: the default sample information holds both.
    const DDS_SampleInfo unrelated = DDS_SAMPLEINFO_DEFAULT;
    const DDS_SampleInfo related = infoWith(0, 42, 0, 7);

    DDS_IndexCondition *unread = DDS_DataReader_create_indexcondition(
            reader_, DDS_NOT_READ_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE, "correlation", &unrelated);
    DDS_IndexCondition *other = DDS_DataReader_create_indexcondition(
            reader_, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE, "correlation", &related);
    DDS_IndexCondition *otherSource = DDS_DataReader_create_indexcondition(
            reader_, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE, "source", &related);
    DDS_IndexCondition *anySource = DDS_DataReader_create_indexcondition(
            reader_, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE, "source", &unrelated);
    ASSERT_NE(unread, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(otherSource, nullptr);
    ASSERT_NE(anySource, nullptr);

    // The masks as given (the any constants come back as such), the reader, and no stream kinds.
    EXPECT_EQ(DDS_ReadCondition_get_sample_state_mask(unread), DDS_NOT_READ_SAMPLE_STATE);
    EXPECT_EQ(DDS_ReadCondition_get_view_state_mask(unread), DDS_ANY_VIEW_STATE);
    EXPECT_EQ(DDS_ReadCondition_get_instance_state_mask(unread), DDS_ANY_INSTANCE_STATE);
    EXPECT_EQ(DDS_ReadCondition_get_stream_kind_mask(unread), DDS_ANY_STREAM);
    EXPECT_EQ(DDS_ReadCondition_get_datareader(unread), reader_);
    // Narrowing finds an index condition from its condition, and only an index condition.
    DDS_Condition *asCondition = DDS_IndexCondition_as_condition(unread);
    EXPECT_EQ(DDS_IndexCondition_narrow(asCondition), unread);
    EXPECT_EQ(DDS_ReadCondition_narrow(asCondition), unread);
    DDS_ReadCondition *plain = DDS_DataReader_create_readcondition(reader_, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                                   DDS_ANY_INSTANCE_STATE);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(DDS_IndexCondition_narrow(DDS_ReadCondition_as_condition(plain)), nullptr);
    EXPECT_EQ(DDS_DataReader_delete_readcondition(reader_, plain), DDS_RETCODE_OK);
    EXPECT_FALSE(DDS_Condition_get_trigger_value(asCondition));

    DDS_WaitSet *waitset = DDS_WaitSet_new();
    ASSERT_NE(waitset, nullptr);
    ASSERT_EQ(DDS_WaitSet_attach_condition(waitset, asCondition), DDS_RETCODE_OK);
    startWriter();
    publish(1, 10);
    publish(2, 20);
    publish(1, 11);
    // One sample relates itself to another on the wire: the identity and related source of
    // `related` (a reply to sequence number 42 from related source ...07).
    vox::rtps::InlineQos relation;
    relation.hasRelatedSampleIdentity = true;
    relation.relatedSampleIdentity = vox::rtps::SampleIdentity{vox::rtps::Guid{}, 42};
    uint8_t sourceOctets[16] = {};
    sourceOctets[15] = 7;
    relation.hasRelatedSourceGuid = true;
    relation.relatedSourceGuid = vox::rtps::guidFromOctets(sourceOctets);
    publish(3, 30, vox::rtps::ChangeKind::Alive, &relation);
    DDS_ConditionSeq active = DDS_SEQUENCE_INITIALIZER;
    const DDS_Duration_t timeout = {10, 0};
    ASSERT_EQ(DDS_WaitSet_wait(waitset, &active, &timeout), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_ConditionSeq_get_length(&active), 1);
    EXPECT_EQ(DDS_ConditionSeq_get(&active, 0), asCondition);
    ASSERT_TRUE(waitForSamples(4));
    EXPECT_TRUE(DDS_Condition_get_trigger_value(DDS_IndexCondition_as_condition(other)));
    EXPECT_TRUE(DDS_Condition_get_trigger_value(DDS_IndexCondition_as_condition(otherSource)));
    EXPECT_TRUE(DDS_Condition_get_trigger_value(DDS_IndexCondition_as_condition(anySource)));

    std::vector<int32_t> xs;
    // The related sample is filed under its related identity and source, in either index.
    ASSERT_EQ(withCondition(reader_, other, false, &xs), DDS_RETCODE_OK);
    EXPECT_EQ(xs, (std::vector<int32_t>{30}));
    ASSERT_EQ(withCondition(reader_, otherSource, true, &xs), DDS_RETCODE_OK);
    EXPECT_EQ(xs, (std::vector<int32_t>{30}));
    EXPECT_FALSE(DDS_Condition_get_trigger_value(DDS_IndexCondition_as_condition(otherSource)));
    // Reading through the unread condition returns the three unrelated ones, instance by
    // instance, and marks them read: the condition then selects nothing and no longer triggers.
    ASSERT_EQ(withCondition(reader_, unread, false, &xs), DDS_RETCODE_OK);
    EXPECT_EQ(xs, (std::vector<int32_t>{10, 11, 20}));
    EXPECT_EQ(withCondition(reader_, unread, false, &xs), DDS_RETCODE_NO_DATA);
    EXPECT_FALSE(DDS_Condition_get_trigger_value(asCondition));
    // Taking through the any-state condition takes them all; nothing is left.
    ASSERT_EQ(withCondition(reader_, anySource, true, &xs), DDS_RETCODE_OK);
    EXPECT_EQ(xs.size(), 3u);
    EXPECT_FALSE(DDS_Condition_get_trigger_value(DDS_IndexCondition_as_condition(anySource)));
    ShapeSeq data;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    EXPECT_EQ(readOrTake(data, infos, false), DDS_RETCODE_NO_DATA);

    EXPECT_EQ(DDS_WaitSet_detach_condition(waitset, asCondition), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_WaitSet_delete(waitset), DDS_RETCODE_OK);
    DDS_ConditionSeq_finalize(&active);
    DDS_SampleInfoSeq_finalize(&infos);
}

TEST_F(SubscriptionTest, AnIndexConditionServesOnlyTheReaderThatMadeIt)
{
    ASSERT_EQ(DDS_DataReader_create_correlation_index(reader_, "correlation"), DDS_RETCODE_OK);
    const DDS_SampleInfo value = DDS_SAMPLEINFO_DEFAULT;
    DDS_IndexCondition *condition = DDS_DataReader_create_indexcondition(
            reader_, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE, "correlation", &value);
    ASSERT_NE(condition, nullptr);
    DDS_DataReader *second = createReader(nullptr, 0);
    ASSERT_NE(second, nullptr);
    // The second reader has no index of that name, and may neither use nor delete the first's
    // condition.
    EXPECT_EQ(DDS_DataReader_create_indexcondition(second, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                   DDS_ANY_INSTANCE_STATE, "correlation", &value),
              nullptr);
    startWriter();
    publish(5, 50);
    ASSERT_TRUE(waitForSamples(1, second));
    std::vector<int32_t> xs;
    EXPECT_EQ(withCondition(second, condition, true, &xs), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(DDS_DataReader_delete_readcondition(second, condition), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(DDS_DataReader_delete_index(second, "correlation"), DDS_RETCODE_ERROR);
    // Still whole and usable by its own reader.
    ASSERT_TRUE(waitForSamples(1));
    ASSERT_EQ(withCondition(reader_, condition, true, &xs), DDS_RETCODE_OK);
    EXPECT_EQ(xs, (std::vector<int32_t>{50}));
    EXPECT_EQ(DDS_DataReader_delete_readcondition(reader_, condition), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataReader_delete_index(reader_, "correlation"), DDS_RETCODE_OK);
}

}  // namespace
}  // namespace subtest
