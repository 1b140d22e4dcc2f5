// What the typed writers and the publisher build on: the core writer made for a new writer,
// writer-loaned samples, the encoding and protection queries, and the unblocking of
// acknowledgment waits.
#include <chrono>
#include <cstring>
#include <memory>

#include "dave/writer/dave_writer.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_domain_participant_record.h"
#include "publication/dds_c_data_writer_impl.h"
#include "publication_fixture.h"

namespace {

using pubtest::PublicationTest;
using pubtest::ShapeSample;
using pubtest::WriterQos;
using pubtest::PublisherQos;

// Gives each test one publisher of its own and a place for one writer QoS. The tests make their
// writers from publisher_ with the base fixture's shapeTopic_, and reach the core layer through
// participant_.
class WriterInternalsTest : public PublicationTest {
protected:
    void SetUp() override
    {
        PublicationTest::SetUp();
        publisher_ = createPublisher();
        // A fatal failure in SetUp keeps googletest from running the test body, so the tests use
        // publisher_ without checking it again.
        ASSERT_NE(publisher_, nullptr);
    }
    void TearDown() override
    {
        // The QoS is a member, so without this reset it would live on past the base teardown,
        // until the fixture object itself is destroyed.
        qos_.reset();
        PublicationTest::TearDown();
    }
    /* The publisher's default writer QoS, for a test to change. */
    DDS_DataWriterQos &defaults()
    {
        // Every call replaces the QoS object, which leaves a reference from an earlier call
        // dangling. The pool test calls this once per row and binds a new reference each time.
        qos_ = std::make_unique<WriterQos>();
        EXPECT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher_, &qos_->value), DDS_RETCODE_OK);
        return qos_->value;
    }
    DDS_Publisher *publisher_ = nullptr;
    std::unique_ptr<WriterQos> qos_;
};

TEST_F(WriterInternalsTest, CoreWriterOfANewWriter)
{
    DDS_DataWriterQos &qos = defaults();
    // Starts as false so that the true expected below can only come from the call.
    DDS_Boolean needEnable = DDS_BOOLEAN_FALSE;
    // A chosen object id makes the GUID predictable: 0x123 moved up by one octet, with the kind
    // octet 0x02 below it, gives 0x12302.
    qos.protocol.rtps_object_id = 0x123;
    DAVEPsWriter *core = DDS_DataWriter_create_presentation_writerI(&needEnable, publisher_, shapeTopic_, &qos,
                                                                   nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(core, nullptr);
    EXPECT_TRUE(needEnable);  // the publisher autoenables what it creates
    EXPECT_STREQ(DAVEPsWriter_getTopicName(core), "Shapes");
    EXPECT_STREQ(DAVEPsWriter_getTypeName(core), "Shape");
    DAVEGuid guid;
    DAVEPsWriter_getGuid(core, &guid);
    EXPECT_EQ(guid.value[3], 0x12302u);  // the QoS's object id with the keyed user writer kind
    // The call only reports through needEnable that the writer is to be enabled. The core writer
    // comes back disabled, and enabling it is left to the caller.
    EXPECT_FALSE(DAVEPsWriter_isEnabled(core));
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    // No DDS_DataWriter wraps this core writer, so deleting the publisher's writers would not
    // cover it. The test destroys it through the participant, naming the group the writer belongs
    // to.
    EXPECT_TRUE(DAVEParticipant_destroyLocalWriter(DDS_DomainParticipant_get_presentation_participantI(participant_),
                                                   &reason, DAVEPsWriter_getGroup(core), core,
                                                   DDS_DomainParticipant_get_workerI(participant_)));

    // needEnable still holds true from the successful call, so the false expected after this one
    // shows that a refused creation resets the output as well.
    EXPECT_EQ(DDS_DataWriter_create_presentation_writerI(&needEnable, nullptr, shapeTopic_, &qos, nullptr, 0),
              nullptr);
    EXPECT_FALSE(needEnable);
    // The output pointer is null in these two calls, so a missing topic and a missing QoS are each
    // refused with nowhere to report needEnable.
    EXPECT_EQ(DDS_DataWriter_create_presentation_writerI(nullptr, publisher_, nullptr, &qos, nullptr, 0),
              nullptr);
    EXPECT_EQ(DDS_DataWriter_create_presentation_writerI(nullptr, publisher_, shapeTopic_, nullptr, nullptr, 0),
              nullptr);
}

TEST_F(WriterInternalsTest, LoansComeFromTheWriterUpToItsLimit)
{
    DDS_DataWriterQos &qos = defaults();
    // With one sample at first and two at most, the second loan has to go beyond the initial
    // sample and the third runs into the maximum.
    qos.writer_resource_limits.writer_loaned_sample_allocation.max_count = 2;
    qos.writer_resource_limits.writer_loaned_sample_allocation.initial_count = 1;
    qos.writer_resource_limits.initialize_writer_loaned_sample = DDS_BOOLEAN_TRUE;
    DDS_DataWriter *writer = createWriter(publisher_, shapeTopic_, &qos);
    ASSERT_NE(writer, nullptr);
    void *first = nullptr;
    void *second = nullptr;
    void *third = nullptr;
    DDS_Boolean initialize = DDS_BOOLEAN_FALSE;
    // The flag tells the caller whether the QoS asks for lent samples to be initialized. It starts
    // as false here, and the later calls show that a caller may leave it out.
    ASSERT_EQ(DDS_DataWriter_get_loan_untypedI(writer, &first, &initialize), DDS_RETCODE_OK);
    EXPECT_TRUE(initialize);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(DDS_DataWriter_get_loan_untypedI(writer, &second, nullptr), DDS_RETCODE_OK);
    EXPECT_NE(second, first);
    EXPECT_EQ(DDS_DataWriter_get_loan_untypedI(writer, &third, nullptr), DDS_RETCODE_OUT_OF_RESOURCES);
    // A lent sample is written like any other and goes back to the writer; a discarded one too.
    auto *shape = static_cast<pubtest::Shape *>(first);
    shape->id = 7;
    shape->x = 1;
    EXPECT_EQ(DDS_DataWriter_write_untyped_generalI(writer, nullptr, nullptr, first, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataWriter_discard_loan_untypedI(writer, second), DDS_RETCODE_OK);
    // After the first discard the sample is no longer lent, so a second return is refused instead
    // of counting the same sample as free twice.
    EXPECT_EQ(DDS_DataWriter_discard_loan_untypedI(writer, second), DDS_RETCODE_BAD_PARAMETER);
    // A sample made by the application has the right type but was never lent by this writer, so it
    // cannot be slipped into the pool.
    ShapeSample own(*types_, 1, "RED", 0);
    EXPECT_EQ(DDS_DataWriter_discard_loan_untypedI(writer, own.value), DDS_RETCODE_BAD_PARAMETER);
    // This loan failed before the write and the discard. The limit of two therefore bounds what is
    // out at one time, not how many loans are made over the writer's life.
    ASSERT_EQ(DDS_DataWriter_get_loan_untypedI(writer, &third, nullptr), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataWriter_discard_loan_untypedI(writer, third), DDS_RETCODE_OK);

    EXPECT_EQ(DDS_DataWriter_get_loan_untypedI(nullptr, &third, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataWriter_get_loan_untypedI(writer, nullptr, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataWriter_discard_loan_untypedI(nullptr, third), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataWriter_discard_loan_untypedI(writer, nullptr), DDS_RETCODE_BAD_PARAMETER);
}

/* Loaned samples come from the writer's pool: a written or discarded one is lent again, as it
 * was left (the writer does not initialize it when initialize_writer_loaned_sample is off), before
 * any other is made; max_count bounds the samples made in all. */
TEST_F(WriterInternalsTest, LoanedSamplesReturnToThePoolAndAreLentAgain)
{
    struct PoolRow {
        const char *rule;
        DDS_Long initial;
        DDS_Long increment;
        DDS_Long max;
    };
    // In the second row two samples exist at first; the third loan calls for two more, but only
    // one fits under the maximum of three, so the fourth loan fails. In the last row two samples
    // that were never lent are still free when the returned ones are asked for, which puts the
    // order of reuse to the test.
    const PoolRow rows[] = {
            {"made one by one, three at most", 1, 1, 3},
            {"two made at first, two more at a time, three at most", 2, 2, 3},
            {"four made at first, unlimited", 4, -1, DDS_LENGTH_UNLIMITED},
    };
    for (const PoolRow &row : rows) {
        SCOPED_TRACE(row.rule);
        DDS_DataWriterQos &qos = defaults();
        DDS_AllocationSettings_t &allocation = qos.writer_resource_limits.writer_loaned_sample_allocation;
        allocation.initial_count = row.initial;
        allocation.incremental_count = row.increment;
        allocation.max_count = row.max;
        // Initialization has to be off, or the values 41 and 42 set below could not be expected to
        // survive the way through the pool.
        qos.writer_resource_limits.initialize_writer_loaned_sample = DDS_BOOLEAN_FALSE;
        DDS_DataWriter *writer = createWriter(publisher_, shapeTopic_, &qos);
        ASSERT_NE(writer, nullptr);
        void *written = nullptr;
        void *discarded = nullptr;
        ASSERT_EQ(DDS_DataWriter_get_loan_untypedI(writer, &written, nullptr), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_DataWriter_get_loan_untypedI(writer, &discarded, nullptr), DDS_RETCODE_OK);
        auto *shape = static_cast<pubtest::Shape *>(written);
        shape->id = 7;
        shape->x = 41;
        static_cast<pubtest::Shape *>(discarded)->x = 42;
        ASSERT_EQ(DDS_DataWriter_write_untyped_generalI(writer, nullptr, nullptr, written, &DDS_HANDLE_NIL),
                  DDS_RETCODE_OK);
        ASSERT_EQ(DDS_DataWriter_discard_loan_untypedI(writer, discarded), DDS_RETCODE_OK);
        // Both come back before a new sample is made, as they were left.
        void *again[2] = {nullptr, nullptr};
        ASSERT_EQ(DDS_DataWriter_get_loan_untypedI(writer, &again[0], nullptr), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_DataWriter_get_loan_untypedI(writer, &again[1], nullptr), DDS_RETCODE_OK);
        // The order in which the two come back is left open; only the pair is fixed.
        EXPECT_TRUE((again[0] == written && again[1] == discarded) || (again[0] == discarded && again[1] == written));
        // shape points at the written sample, which is on loan again by now, so the test may read
        // it. Between the write and the new loan it belonged to the writer.
        EXPECT_EQ(shape->x, 41);
        EXPECT_EQ(static_cast<pubtest::Shape *>(discarded)->x, 42);
        // A third sample is made; a fourth only without a maximum.
        void *third = nullptr;
        void *fourth = nullptr;
        ASSERT_EQ(DDS_DataWriter_get_loan_untypedI(writer, &third, nullptr), DDS_RETCODE_OK);
        EXPECT_NE(third, written);
        EXPECT_NE(third, discarded);
        EXPECT_EQ(DDS_DataWriter_get_loan_untypedI(writer, &fourth, nullptr),
                  row.max == DDS_LENGTH_UNLIMITED ? DDS_RETCODE_OK : DDS_RETCODE_OUT_OF_RESOURCES);
        // fourth stays null in the rows with a maximum. The others all go back before the writer
        // is deleted.
        for (void *loan : {again[0], again[1], third, fourth}) {
            if (loan != nullptr) {
                EXPECT_EQ(DDS_DataWriter_discard_loan_untypedI(writer, loan), DDS_RETCODE_OK);
            }
        }
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher_, writer), DDS_RETCODE_OK);
    }
}

TEST_F(WriterInternalsTest, EncodingAndProtectionQueries)
{
    DDS_DataWriterQos &qos = defaults();
    // This writer is made before the QoS is changed, because both writers are created from the
    // same QoS object.
    DDS_DataWriter *xcdr = createWriter(publisher_, shapeTopic_, &qos);
    ASSERT_NE(xcdr, nullptr);
    ASSERT_TRUE(DDS_DataRepresentationIdSeq_ensure_length(&qos.representation.value, 1, 1));
    *DDS_DataRepresentationIdSeq_get_reference(&qos.representation.value, 0) = DDS_XCDR2_DATA_REPRESENTATION;
    DDS_DataWriter *xcdr2 = createWriter(publisher_, shapeTopic_, &qos);
    ASSERT_NE(xcdr2, nullptr);
    // Starts as the opposite of the first expected answer, and the second answer differs from the
    // first, so both queries must really store a result.
    DDS_Boolean is2 = DDS_BOOLEAN_TRUE;
    ASSERT_EQ(DDS_DataWriter_is_xcdr2I(xcdr, &is2), DDS_RETCODE_OK);
    EXPECT_FALSE(is2);
    ASSERT_EQ(DDS_DataWriter_is_xcdr2I(xcdr2, &is2), DDS_RETCODE_OK);
    EXPECT_TRUE(is2);
    DDS_Long protection = -1;
    ASSERT_EQ(DDS_DataWriter_get_data_protection_kindI(xcdr, &protection), DDS_RETCODE_OK);
    EXPECT_EQ(protection, 0);  // no security
    EXPECT_EQ(DDS_DataWriter_is_xcdr2I(nullptr, &is2), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataWriter_is_xcdr2I(xcdr, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataWriter_get_data_protection_kindI(nullptr, &protection), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataWriter_get_data_protection_kindI(xcdr, nullptr), DDS_RETCODE_BAD_PARAMETER);
    // The type plug-in's data for this writer: what the core keeps for its endpoint.
    EXPECT_EQ(DDS_DataWriter_get_endpoint_dataI(xcdr),
              DAVEPsWriter_getEndpointData(DDS_DataWriter_get_presentation_writerI(xcdr),
                                           DDS_DomainParticipant_get_workerI(participant_)));
    // Handles the writer hands out are of its encoding's kind; it takes back only those and nil.
    ShapeSample sample(*types_, 3, "BLUE", 0);
    const DDS_InstanceHandle_t handle = DDS_DataWriter_register_instance_untypedI(xcdr2, sample.value);
    // isValid carries more than true or false: the value 3 marks a handle from the XCDR2 writer,
    // which is how the other writer can tell that it is not one of its own.
    EXPECT_EQ(handle.isValid, 3);
    EXPECT_TRUE(DDS_DataWriter_is_instance_handle_compatibleI(xcdr2, &handle));
    EXPECT_FALSE(DDS_DataWriter_is_instance_handle_compatibleI(xcdr, &handle));
    EXPECT_TRUE(DDS_DataWriter_is_instance_handle_compatibleI(xcdr, &DDS_HANDLE_NIL));
}

TEST_F(WriterInternalsTest, UnblockingAcknowledgmentWaits)
{
    DDS_DataWriterQos &qos = defaults();
    DDS_DataWriter *writer = createWriter(publisher_, shapeTopic_, &qos);
    ASSERT_NE(writer, nullptr);
    // Nothing waits and nothing is unacknowledged: the unblocks succeed and change nothing.
    EXPECT_EQ(DDS_DataWriter_unblock_wait_for_acknowledgmentsI(writer), DDS_RETCODE_OK);
    DDS_SampleIdentity_t identity;
    std::memset(&identity, 0, sizeof(identity));
    // The identity is built from the writer's own GUID and sequence number 1 (high stays zero from
    // the memset), so it is well formed although no sample was written.
    DDS_InstanceHandle_t handle = DDS_Entity_get_instance_handle(DDS_DataWriter_as_entity(writer));
    DDS_GUID_from_instance_handle(&identity.writer_guid, &handle);
    identity.sequence_number.low = 1;
    EXPECT_EQ(DDS_DataWriter_unblock_wait_for_sample_acknowledgmentI(writer, &identity), DDS_RETCODE_OK);
    // With no time to wait, success means that nothing was outstanding, and that the unblocks
    // before it left no trace for later waits.
    const DDS_Duration_t none = {0, 0};
    EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(writer, &none), DDS_RETCODE_OK);

    EXPECT_EQ(DDS_DataWriter_unblock_wait_for_acknowledgmentsI(nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataWriter_unblock_wait_for_sample_acknowledgmentI(writer, nullptr), DDS_RETCODE_BAD_PARAMETER);
    // These two constants stand for an automatic and an unknown identity. Neither names a
    // particular sample, so there is no wait they could end.
    EXPECT_EQ(DDS_DataWriter_unblock_wait_for_sample_acknowledgmentI(writer, &DDS_AUTO_SAMPLE_IDENTITY),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataWriter_unblock_wait_for_sample_acknowledgmentI(writer, &DDS_UNKNOWN_SAMPLE_IDENTITY),
              DDS_RETCODE_BAD_PARAMETER);

    // A disabled writer has no waits to end.
    PublisherQos disabledFactory;
    ASSERT_EQ(DDS_DomainParticipant_get_default_publisher_qos(participant_, &disabledFactory.value), DDS_RETCODE_OK);
    // Writers of this publisher stay disabled until they are enabled explicitly, which the test
    // leaves out.
    disabledFactory.value.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    DDS_Publisher *manual = createPublisher(&disabledFactory.value);
    ASSERT_NE(manual, nullptr);
    DDS_DataWriter *disabled = createWriter(manual, shapeTopic_, &qos);
    ASSERT_NE(disabled, nullptr);
    // The argument itself is valid, so the code has to differ from the one for a null writer.
    EXPECT_EQ(DDS_DataWriter_unblock_wait_for_acknowledgmentsI(disabled), DDS_RETCODE_NOT_ENABLED);
}

}  // namespace
