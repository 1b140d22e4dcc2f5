// The untyped read and take engine on a reader that an engine writer publishes to over loopback:
// loans and copies, the states the samples carry, the refusals of inconsistent sequences and of
// loans returned twice or to the wrong reader, masks with bits of no kind, and the deletion of a
// reader that still lends samples or owns conditions.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "subscription_fixture.h"

namespace {

using subtest::Shape;
using subtest::ShapeSeq;
using subtest::SubscriptionTest;

// Each test starts with three unread samples in reader_: (1, 10) and (1, 11) of one instance and
// (2, 20) of another. The expected lengths, orders and states below build on exactly this content,
// so another sample published here changes most of them.
class ReadTake : public SubscriptionTest {
protected:
    void SetUp() override
    {
        SubscriptionTest::SetUp();
        // A fatal failure inside the base SetUp returns only from that function. Without this
        // check the code would go on with a fixture that is half set up.
        if (HasFatalFailure()) {
            return;
        }
        startWriter();
        if (HasFatalFailure()) {
            return;
        }
        // Two instances: id 1 with two samples, id 2 with one.
        publish(1, 10);
        publish(1, 11);
        publish(2, 20);
        // Samples arrive asynchronously; without the wait a test's first read could see only some
        // of them.
        ASSERT_TRUE(waitForSamples(3));
    }
};

// Follows one loan from the read to its return, then reads again to see which states the first
// read left behind. All calls here read and do not take, so the three samples stay in the reader.
TEST_F(ReadTake, LoanLendsTheCoreRecordsUntilReturnedAndMarksThemRead)
{
    ShapeSeq data;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(readOrTake(data, infos, false, -1, DDS_NOT_READ_SAMPLE_STATE), DDS_RETCODE_OK);
    ASSERT_NE(data.loaned, nullptr);
    ASSERT_EQ(data.length, 3);
    // Without ownership the sequence only points at infos that the reader lends; they must be
    // given back and not freed.
    EXPECT_FALSE(DDS_SampleInfoSeq_has_ownership(&infos));
    EXPECT_EQ(DDS_SampleInfoSeq_get_length(&infos), 3);
    // Instance by instance, oldest first; every sample new to the application.
    const std::pair<int32_t, int32_t> expected[] = {{1, 10}, {1, 11}, {2, 20}};
    for (DDS_Long i = 0; i < 3; ++i) {
        EXPECT_EQ(data.at(i).id, expected[i].first);
        EXPECT_EQ(data.at(i).x, expected[i].second);
        const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(&infos, i);
        EXPECT_EQ(info->sample_state, DDS_NOT_READ_SAMPLE_STATE);
        EXPECT_EQ(info->instance_state, DDS_ALIVE_INSTANCE_STATE);
        EXPECT_TRUE(info->valid_data);
    }
    // A second read while the sequences are on loan is refused and leaves the loan intact.
    DDS_Boolean isLoan = DDS_BOOLEAN_TRUE;
    void **received = nullptr;
    DDS_Long count = 0;
    EXPECT_EQ(DDS_DataReader_read_or_take_untypedI(reader_, &isLoan, &received, &count, &infos, data.length,
                                                   data.maximum, data.owned, nullptr, sizeof(Shape), -1,
                                                   DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE,
                                                   DDS_BOOLEAN_FALSE),
              DDS_RETCODE_PRECONDITION_NOT_MET);
    // The last sample of the first loan is still reachable after the refusal.
    EXPECT_EQ(data.at(2).x, 20);
    ASSERT_EQ(returnLoan(data, infos), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_SampleInfoSeq_has_ownership(&infos));
    // Maximum 0 with ownership is the empty state that asks for a loan, so the same infos can
    // serve the next read.
    EXPECT_EQ(DDS_SampleInfoSeq_get_maximum(&infos), 0);
    // Read once: nothing is NOT_READ any more, everything still there.
    EXPECT_EQ(readOrTake(data, infos, false, -1, DDS_NOT_READ_SAMPLE_STATE), DDS_RETCODE_NO_DATA);
    // A read that finds nothing leaves length 0, so a caller looping over the infos does nothing.
    EXPECT_EQ(DDS_SampleInfoSeq_get_length(&infos), 0);
    ASSERT_EQ(readOrTake(data, infos, false, -1, DDS_READ_SAMPLE_STATE), DDS_RETCODE_OK);
    EXPECT_EQ(data.length, 3);
    // The view state belongs to the instance: the first read has already shown instance 1 to the
    // application.
    EXPECT_EQ(DDS_SampleInfoSeq_get_reference(&infos, 0)->view_state, DDS_NOT_NEW_VIEW_STATE);
    ASSERT_EQ(returnLoan(data, infos), DDS_RETCODE_OK);
    DDS_SampleInfoSeq_finalize(&infos);
}

// An owned buffer with a maximum above 0 selects copying in place of a loan. The two takes empty
// the reader in portions of 2 and 1, and the third finds nothing.
TEST_F(ReadTake, CopyFillsTheCallersBuffersAndTakeRemoves)
{
    ShapeSeq data;
    data.reserve(10);
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    // Must equal the 10 reserved for the data; differing maximums are refused.
    ASSERT_TRUE(DDS_SampleInfoSeq_set_maximum(&infos, 10));
    // max_samples 2 of a sequence of 10.
    ASSERT_EQ(readOrTake(data, infos, true, 2), DDS_RETCODE_OK);
    EXPECT_EQ(data.loaned, nullptr);
    ASSERT_EQ(data.length, 2);
    // Both samples of instance 1 come first, so the limit of 2 leaves just the one of instance 2.
    EXPECT_EQ(data.buffer[0].x, 10);
    EXPECT_EQ(data.buffer[1].x, 11);
    EXPECT_TRUE(DDS_SampleInfoSeq_has_ownership(&infos));
    EXPECT_EQ(DDS_SampleInfoSeq_get_length(&infos), 2);
    EXPECT_EQ(DDS_SampleInfoSeq_get_reference(&infos, 1)->instance_state, DDS_ALIVE_INSTANCE_STATE);
    // Unlimited: at most the sequence's maximum; the one left is taken.
    ASSERT_EQ(readOrTake(data, infos, true, DDS_LENGTH_UNLIMITED), DDS_RETCODE_OK);
    ASSERT_EQ(data.length, 1);
    EXPECT_EQ(data.buffer[0].id, 2);
    EXPECT_EQ(readOrTake(data, infos, true), DDS_RETCODE_NO_DATA);
    // The length goes from 1 back to 0, so the infos of the previous take do not look like new
    // ones.
    EXPECT_EQ(DDS_SampleInfoSeq_get_length(&infos), 0);
    DDS_SampleInfoSeq_finalize(&infos);
}

// Each row gives the engine one inconsistent set of arguments and names the code it must answer
// with. The calls are takes, so a refusal that still removed samples would show in the count at
// the end.
TEST_F(ReadTake, InconsistentSequencesAndMissingBuffersAreRefused)
{
    struct Case {
        const char *name;
        DDS_Long dataMaximum;
        DDS_Boolean dataOwned;
        bool withBuffer;
        // Used only when the data is owned; otherwise the infos borrow the four elements of lent.
        DDS_Long infoMaximum;
        DDS_Long maxSamples;
        DDS_ReturnCode_t expected;
    };
    const Case cases[] = {
            {"info maximum differs", 10, DDS_BOOLEAN_TRUE, true, 5, -1, DDS_RETCODE_PRECONDITION_NOT_MET},
            {"max_samples above the maximum", 10, DDS_BOOLEAN_TRUE, true, 10, 20, DDS_RETCODE_PRECONDITION_NOT_MET},
            {"a maximum but no buffer", 10, DDS_BOOLEAN_TRUE, false, 10, -1, DDS_RETCODE_BAD_PARAMETER},
            {"a buffer the sequence does not own", 4, DDS_BOOLEAN_FALSE, true, 0, -1,
             DDS_RETCODE_PRECONDITION_NOT_MET},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        // Declared outside the branch so that the memory outlives the loan placed on it.
        std::vector<DDS_SampleInfo> lent(4);
        if (!c.dataOwned) {
            // Length 0 and maximum 4 match the data maximum of that row, so the maximums agree and
            // the missing ownership is what gets refused.
            ASSERT_TRUE(DDS_SampleInfoSeq_loan_contiguous(&infos, lent.data(), 0, 4));
        } else if (c.infoMaximum > 0) {
            ASSERT_TRUE(DDS_SampleInfoSeq_set_maximum(&infos, c.infoMaximum));
        }
        // Allocated for every row. The row without a buffer passes null instead, while its maximum
        // of 10 still promises one.
        std::vector<Shape> buffer(static_cast<std::size_t>(c.dataMaximum));
        DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
        void **received = nullptr;
        // Starts at a value that is no valid count.
        DDS_Long count = -1;
        EXPECT_EQ(DDS_DataReader_read_or_take_untypedI(reader_, &isLoan, &received, &count, &infos, 0, c.dataMaximum,
                                                       c.dataOwned, c.withBuffer ? buffer.data() : nullptr,
                                                       sizeof(Shape), c.maxSamples, DDS_ANY_SAMPLE_STATE,
                                                       DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE, DDS_BOOLEAN_TRUE),
                  c.expected);
        if (!c.dataOwned) {
            // The elements belong to the vector, so they are detached before finalize, which must
            // not free them.
            DDS_SampleInfoSeq_unloan(&infos);
        }
        DDS_SampleInfoSeq_finalize(&infos);
    }
    // Nothing was taken by the refusals.
    EXPECT_TRUE(waitForSamples(3));
}

// Tries to return a loan through the wrong reader, with the wrong array, a second time, and with
// infos that never carried one. It then repeats the main cases on a second loan, because a reused
// loan must not inherit the returned state of the first.
TEST_F(ReadTake, ALoanReturnsOnceAndOnlyToItsReaderWithItsBuffer)
{
    // Takes no samples in this test; it only receives returns that are not its own.
    DDS_DataReader *other = createReader(nullptr, 0);
    ASSERT_NE(other, nullptr);
    ShapeSeq data;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(readOrTake(data, infos, true), DDS_RETCODE_OK);
    // Has as many entries as the loan has samples, so the array itself is what differs and not its
    // size.
    void *wrongBuffer[3] = {nullptr, nullptr, nullptr};
    EXPECT_EQ(DDS_DataReader_return_loan_untypedI(other, data.loaned, &infos), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(DDS_DataReader_return_loan_untypedI(reader_, wrongBuffer, &infos), DDS_RETCODE_PRECONDITION_NOT_MET);
    // The refusals kept the loan: its samples are still readable.
    EXPECT_EQ(data.at(0).x, 10);
    // Keeps the address of the array, so that the very same pointer can be offered again after the
    // return.
    void **loaned = data.loaned;
    ASSERT_EQ(returnLoan(data, infos), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataReader_return_loan_untypedI(reader_, loaned, &infos), DDS_RETCODE_PRECONDITION_NOT_MET);
    // An initialised sequence that was never lent: a pointer that once was valid does not make up
    // for it.
    DDS_SampleInfoSeq never = DDS_SEQUENCE_INITIALIZER;
    EXPECT_EQ(DDS_DataReader_return_loan_untypedI(reader_, loaned, &never), DDS_RETCODE_PRECONDITION_NOT_MET);
    // The returned loan is kept and lent again by the next take: that loan too returns once, to
    // its own reader only, and carries the new sample.
    publish(3, 30);
    // The first take emptied the reader, so the loop runs until the new sample arrives. The
    // successful take ends it with the loan still held, and the length must be 1.
    ASSERT_TRUE(subtest::waitUntil([&] { return readOrTake(data, infos, true) == DDS_RETCODE_OK; }));
    ASSERT_EQ(data.length, 1);
    EXPECT_EQ(data.at(0).x, 30);
    EXPECT_EQ(DDS_DataReader_return_loan_untypedI(other, data.loaned, &infos), DDS_RETCODE_PRECONDITION_NOT_MET);
    // Saved again, since this loan may use a different array from the first.
    loaned = data.loaned;
    ASSERT_EQ(returnLoan(data, infos), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataReader_return_loan_untypedI(reader_, loaned, &infos), DDS_RETCODE_PRECONDITION_NOT_MET);
    // Succeeds although that reader was offered two returns: a refused return leaves nothing
    // outstanding on it.
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber_, other), DDS_RETCODE_OK);
    DDS_SampleInfoSeq_finalize(&infos);
}

// A reader not yet enabled refuses takes and loan returns with NOT_ENABLED, and answers them as
// any reader does once it is enabled (the refusals leave no mark that outlives the enabling).
TEST_F(ReadTake, AReaderRefusesUntilItIsEnabled)
{
    DDS_SubscriberQos subscriberQos;
    DDS_SubscriberQos_initialize(&subscriberQos);
    ASSERT_EQ(DDS_DomainParticipant_get_default_subscriber_qos(participant_, &subscriberQos), DDS_RETCODE_OK);
    // Readers made by this subscriber start disabled, which is the state under test. The setting
    // has to be in the QoS before the subscriber is created.
    subscriberQos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    DDS_Subscriber *quiet =
            DDS_DomainParticipant_create_subscriber(participant_, &subscriberQos, nullptr, DDS_STATUS_MASK_NONE);
    DDS_SubscriberQos_finalize(&subscriberQos);
    ASSERT_NE(quiet, nullptr);
    DDS_DataReader *later = DDS_Subscriber_create_datareader(quiet, DDS_Topic_as_topicdescription(topic_),
                                                             &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(later, nullptr);
    ShapeSeq data;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    // An array no reader ever lent. While the reader is disabled the answer must still be
    // NOT_ENABLED, so that check comes before the one on the loan.
    void *buffer[1] = {nullptr};
    // Two rounds, so that the first refusal is seen not to change the answer to the second.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(readOrTake(data, infos, true, -1, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE,
                             later),
                  DDS_RETCODE_NOT_ENABLED);
        EXPECT_EQ(DDS_DataReader_return_loan_untypedI(later, buffer, &infos), DDS_RETCODE_NOT_ENABLED);
    }
    // The subscriber goes first, since an entity cannot be enabled while its factory is not. As it
    // does not enable its readers automatically, the reader needs a call of its own.
    ASSERT_EQ(DDS_Entity_enable(DDS_Subscriber_as_entity(quiet)), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_Entity_enable(DDS_DataReader_as_entity(later)), DDS_RETCODE_OK);
    for (int round = 0; round < 2; ++round) {
        const DDS_ReturnCode_t rc = readOrTake(data, infos, true, -1, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                               DDS_ANY_INSTANCE_STATE, later);
        // Both codes are accepted, because the test does not depend on whether samples published
        // earlier reach this late reader.
        EXPECT_TRUE(rc == DDS_RETCODE_NO_DATA || rc == DDS_RETCODE_OK) << rc;
        if (rc == DDS_RETCODE_OK) {
            // A loan kept here would make the next round's take fail on its sequences, and the
            // deletion of the reader too.
            ASSERT_EQ(returnLoan(data, infos, later), DDS_RETCODE_OK);
        }
        // No loan of this reader is out: a return is refused as such, no longer as not enabled.
        EXPECT_EQ(DDS_DataReader_return_loan_untypedI(later, buffer, &infos), DDS_RETCODE_PRECONDITION_NOT_MET);
    }
    // The reader goes before its subscriber, which cannot be deleted while it contains one.
    EXPECT_EQ(DDS_Subscriber_delete_datareader(quiet, later), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participant_, quiet), DDS_RETCODE_OK);
    DDS_SampleInfoSeq_finalize(&infos);
}

// Stray bits in a mask neither match anything nor cause an error; only the known bits that remain
// decide. The loans are returned between the reads, so each read starts with empty sequences.
TEST_F(ReadTake, MaskBitsOfNoKindAreDropped)
{
    ShapeSeq data;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    // Only the instance-state bit of no kind: nothing can match.
    EXPECT_EQ(readOrTake(data, infos, false, -1, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, 0x8), DDS_RETCODE_NO_DATA);
    // 0xfffe keeps NOT_READ only.
    ASSERT_EQ(readOrTake(data, infos, false, 1, 0xfffe), DDS_RETCODE_OK);
    // READ is bit 0x1 and NOT_READ is 0x2, so 0xfffe loses the first and keeps the second. This
    // read was limited to one sample and marked it as read.
    ASSERT_EQ(returnLoan(data, infos), DDS_RETCODE_OK);
    ASSERT_EQ(readOrTake(data, infos, false, -1, 0xfffe), DDS_RETCODE_OK);
    // Of the three samples one has been read by now, so two are left.
    EXPECT_EQ(data.length, 2);
    ASSERT_EQ(returnLoan(data, infos), DDS_RETCODE_OK);
    // ALIVE plus bits of no kind reads the alive instances.
    ASSERT_EQ(readOrTake(data, infos, false, -1, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, 0xf1), DDS_RETCODE_OK);
    // 0xf1 contains ALIVE, which is 0x1. With any sample state allowed, the samples already read
    // count again, which gives three.
    EXPECT_EQ(data.length, 3);
    ASSERT_EQ(returnLoan(data, infos), DDS_RETCODE_OK);
    DDS_SampleInfoSeq_finalize(&infos);
}

// Ends instance 1 by a dispose and instance 2 by an unregister from its writer, then reads each
// group through its own instance-state mask. Reading instead of taking keeps the samples for the
// later reads.
TEST_F(ReadTake, DisposeAndUnregisterChangeTheInstanceStates)
{
    publish(1, 11, vox::rtps::ChangeKind::Disposed);
    publish(2, 20, vox::rtps::ChangeKind::Unregistered);
    ShapeSeq data;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    // The changes arrive asynchronously, so the test polls for them.
    ASSERT_TRUE(subtest::waitUntil([&] {
        if (readOrTake(data, infos, false, -1, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                       DDS_NOT_ALIVE_INSTANCE_STATE) != DDS_RETCODE_OK) {
            return false;
        }
        const bool both = data.length >= 3;
        // Each successful poll holds a loan; unless it is returned, the next read is refused
        // because of the lent sequences.
        returnLoan(data, infos);
        return both;
    }));
    ASSERT_EQ(readOrTake(data, infos, false, -1, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                         DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE),
              DDS_RETCODE_OK);
    // The instance state describes the instance and not the single sample, so samples published
    // while it was alive now carry the disposed state as well.
    for (DDS_Long i = 0; i < data.length; ++i) {
        const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(&infos, i);
        EXPECT_EQ(data.at(i).id, 1);
        EXPECT_EQ(info->instance_state, DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE);
    }
    ASSERT_EQ(returnLoan(data, infos), DDS_RETCODE_OK);
    ASSERT_EQ(readOrTake(data, infos, false, -1, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                         DDS_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE),
              DDS_RETCODE_OK);
    // An instance whose only writer has unregistered it has no writers left, which is a different
    // state from disposed.
    EXPECT_EQ(data.at(0).id, 2);
    ASSERT_EQ(returnLoan(data, infos), DDS_RETCODE_OK);
    DDS_SampleInfoSeq_finalize(&infos);
}

// Calls the instance functions directly, going from key to handle, to the samples and back to the
// key, and then offers handles that must be refused.
TEST_F(ReadTake, InstanceFormsCheckTheirHandles)
{
    // Only the id matters for the lookup: x is 0 here, while the stored sample has 20.
    Shape key{2, 0};
    const DDS_InstanceHandle_t handle = DDS_DataReader_lookup_instance_untypedI(reader_, &key);
    ASSERT_NE(handle.isValid, 0);
    ShapeSeq data;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
    void **received = nullptr;
    DDS_Long count = 0;
    ASSERT_EQ(DDS_DataReader_read_or_take_instance_untypedI(reader_, &isLoan, &received, &count, &infos, 0, 0,
                                                            DDS_BOOLEAN_TRUE, nullptr, sizeof(Shape), -1, &handle,
                                                            nullptr, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                            DDS_ANY_INSTANCE_STATE, DDS_BOOLEAN_FALSE),
              DDS_RETCODE_OK);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(static_cast<Shape *>(received[0])->x, 20);
    // The direct call leaves the loan in local variables. Copying it into the sequence, marked as
    // not owned, lets returnLoan give it back as usual.
    data.loaned = received;
    data.length = data.maximum = count;
    data.owned = DDS_BOOLEAN_FALSE;
    ASSERT_EQ(returnLoan(data, infos), DDS_RETCODE_OK);

    // Starts with id 0, so the 2 checked below can only come from the handle.
    Shape holder{0, 0};
    EXPECT_EQ(DDS_DataReader_get_key_value_untypedI(reader_, &holder, &handle), DDS_RETCODE_OK);
    EXPECT_EQ(holder.id, 2);

    // A NIL handle on a keyed topic, and a handle of a kind this reader does not make.
    const DDS_InstanceHandle_t nil = DDS_HANDLE_NIL;
    DDS_InstanceHandle_t foreign = handle;
    // The rest of the handle stays that of a known instance, so this field alone causes the
    // refusal.
    foreign.isValid = 3;
    const DDS_InstanceHandle_t *refused[] = {&nil, &foreign};
    for (const DDS_InstanceHandle_t *h : refused) {
        // Made anew for each handle, so a line logged for the first cannot satisfy the check for
        // the second.
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_DataReader_read_or_take_instance_untypedI(reader_, &isLoan, &received, &count, &infos, 0, 0,
                                                                DDS_BOOLEAN_TRUE, nullptr, sizeof(Shape), -1, h,
                                                                nullptr, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                                DDS_ANY_INSTANCE_STATE, DDS_BOOLEAN_FALSE),
                  DDS_RETCODE_BAD_PARAMETER);
        // The refusal's line names the operation, not the engine's helper.
        EXPECT_TRUE(log.contains("DDS_DataReader_read_or_take_instance_untypedI:")) << log.joined();
    }
    // next_instance from NIL reaches the first instance.
    ASSERT_EQ(DDS_DataReader_read_or_take_next_instance_untypedI(reader_, &isLoan, &received, &count, &infos, 0, 0,
                                                                 DDS_BOOLEAN_TRUE, nullptr, sizeof(Shape), -1, &nil,
                                                                 DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                                 DDS_ANY_INSTANCE_STATE, DDS_BOOLEAN_FALSE),
              DDS_RETCODE_OK);
    // NIL sorts before every real handle, so the search starts at the beginning, although the
    // instance call above refuses it. Only the presence of a sample is checked, not which instance
    // it belongs to.
    EXPECT_GE(count, 1);
    data.loaned = received;
    data.length = data.maximum = count;
    data.owned = DDS_BOOLEAN_FALSE;
    ASSERT_EQ(returnLoan(data, infos), DDS_RETCODE_OK);
    DDS_SampleInfoSeq_finalize(&infos);
}

// Checks the two obstacles one after the other: the loan is returned before the condition is made,
// so each refusal has a single cause. Once both are gone the deletion succeeds.
TEST_F(ReadTake, AReaderWithLoansOrConditionsIsNotDeleted)
{
    ShapeSeq data;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(readOrTake(data, infos, false), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reader_), DDS_RETCODE_PRECONDITION_NOT_MET);
    // Still a reader, the loan still good.
    EXPECT_EQ(data.at(0).x, 10);
    ASSERT_EQ(returnLoan(data, infos), DDS_RETCODE_OK);

    DDS_ReadCondition *condition = DDS_DataReader_create_readcondition(reader_, DDS_ANY_SAMPLE_STATE,
                                                                       DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE);
    ASSERT_NE(condition, nullptr);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reader_), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(DDS_DataReader_delete_readcondition(reader_, condition), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reader_), DDS_RETCODE_OK);
    // The pointer no longer refers to a live reader, so it is cleared before anything else can use
    // it.
    reader_ = nullptr;
    DDS_SampleInfoSeq_finalize(&infos);
}

}  // namespace

namespace {

// Runs a plain and a filtered reader side by side on one writer. The plain one shows what was
// sent, the filtered one what passed "x > 15": of 10, 20 and 30 the last two.
TEST_F(SubscriptionTest, AReaderOfAContentFilteredTopicGetsOnlyTheMatchingSamples)
{
    DDS_StringSeq parameters = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&parameters, 1, 1));
    DDS_String_replace(DDS_StringSeq_get_reference(&parameters, 0), "15");
    DDS_ContentFilteredTopic *filtered =
            DDS_DomainParticipant_create_contentfilteredtopic(participant_, "LargeSquares", topic_, "x > %0", &parameters);
    // The filtered topic has been created by now, so the local sequence can go before the result
    // is checked, and a failure does not leak it.
    DDS_StringSeq_finalize(&parameters);
    ASSERT_NE(filtered, nullptr);
    DDS_DataReaderQos rq;
    std::memcpy(&rq, &DDS_DATAREADER_QOS_DEFAULT, sizeof(rq));
    ASSERT_EQ(DDS_DataReaderQos_initialize(&rq), DDS_RETCODE_OK);
    // Reliable delivery and keep-all history, so that a missing sample can only be due to the
    // filter.
    rq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    rq.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    DDS_DataReader *reader = DDS_Subscriber_create_datareader(
            subscriber_, DDS_ContentFilteredTopic_as_topicdescription(filtered), &rq, nullptr, 0);
    DDS_DataReaderQos_finalize(&rq);
    ASSERT_NE(reader, nullptr);
    // The topic is in use while its reader exists.
    EXPECT_NE(DDS_DomainParticipant_delete_contentfilteredtopic(participant_, filtered), DDS_RETCODE_OK);
    startWriter();
    // Two matches are the fixture's reader and the filtered one. Publishing earlier could miss a
    // reader that is not matched yet.
    ASSERT_TRUE(subtest::waitUntil([&] { return writer_->matchedReaderCount() >= 2; }));
    publish(1, 10);
    publish(2, 20);
    publish(3, 30);
    // The plain reader gets all three; by then the filtered one has had its chance at them.
    ASSERT_TRUE(waitForSamples(3));
    ASSERT_TRUE(waitForSamples(2, reader));
    ShapeSeq data;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(readOrTake(data, infos, true, -1, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE,
                         reader),
              DDS_RETCODE_OK);
    // The wait above sets only the number to wait for; this line makes sure that 10 did not get
    // through as well.
    ASSERT_EQ(data.length, 2);
    EXPECT_EQ(data.at(0).x, 20);
    EXPECT_EQ(data.at(1).x, 30);
    ASSERT_EQ(returnLoan(data, infos, reader), DDS_RETCODE_OK);
    DDS_SampleInfoSeq_finalize(&infos);
    // The reader is deleted first, since the topic refuses deletion while the reader uses it.
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reader), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_contentfilteredtopic(participant_, filtered), DDS_RETCODE_OK);
}

}  // namespace

namespace {

// A filter class of the application's own: parameter 0 is a number, and a Shape passes when its x
// is above it.
DDS_ReturnCode_t aboveCompile(void *, void **compiled, const char *, const DDS_StringSeq *parameters,
                              const DDS_TypeCode *, const char *, void *old)
{
    // The sequence functions take a pointer that is not const. The cast serves only reading here.
    DDS_StringSeq *sequence = const_cast<DDS_StringSeq *>(parameters);
    // Exactly one parameter is accepted, so the access to element 0 below is within range.
    if (sequence == nullptr || DDS_StringSeq_get_length(sequence) != 1) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const char *text = DDS_StringSeq_get(sequence, 0);
    char *end = nullptr;
    const long threshold = std::strtol(text, &end, 10);
    // The whole text must be a number. "thirty" has no digits, so end stays at text; "35x" would
    // stop at the x and be refused too.
    if (end == text || *end != '\0') {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Deleted only after the new parameter has passed its checks, so a refused change leaves the
    // previous threshold usable. On a first compile a null pointer makes this a no-op.
    delete static_cast<int32_t *>(old);
    *compiled = new int32_t(static_cast<int32_t>(threshold));
    return DDS_RETCODE_OK;
}

// The comparison is strict: with threshold 35 a sample of 36 passes and one of 35 does not.
DDS_Boolean aboveEvaluate(void *, void *compiled, const void *sample, const DDS_FilterSampleInfo *)
{
    return static_cast<const subtest::Shape *>(sample)->x > *static_cast<int32_t *>(compiled) ? DDS_BOOLEAN_TRUE
                                                                                              : DDS_BOOLEAN_FALSE;
}

// Frees the threshold that aboveCompile allocated, with the same type as it was created.
void aboveFinalize(void *, void *compiled)
{
    delete static_cast<int32_t *>(compiled);
}

// Runs samples through two thresholds of the application's own filter. Waiting for both readers
// before the change separates the samples judged against 15 from those judged against 35.
TEST_F(SubscriptionTest, AnApplicationFilterClassSelectsWhatItAcceptsAsItsParametersChange)
{
    // The braces set the fields not assigned below to zero.
    DDS_ContentFilter filter{};
    filter.compile = &aboveCompile;
    filter.evaluate = &aboveEvaluate;
    filter.finalize = &aboveFinalize;
    // Must come before the topic is created, because the topic refers to the filter by this name.
    ASSERT_EQ(DDS_DomainParticipant_register_contentfilter(participant_, "above", &filter), DDS_RETCODE_OK);
    DDS_StringSeq parameters = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&parameters, 1, 1));
    DDS_String_replace(DDS_StringSeq_get_reference(&parameters, 0), "15");
    // aboveCompile does not look at the expression text; the result depends on parameter 0 alone.
    DDS_ContentFilteredTopic *filtered = DDS_DomainParticipant_create_contentfilteredtopic_with_filter(
            participant_, "AboveSquares", topic_, "x > %0", &parameters, "above");
    ASSERT_NE(filtered, nullptr);
    DDS_DataReaderQos rq;
    std::memcpy(&rq, &DDS_DATAREADER_QOS_DEFAULT, sizeof(rq));
    ASSERT_EQ(DDS_DataReaderQos_initialize(&rq), DDS_RETCODE_OK);
    rq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    rq.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    DDS_DataReader *reader = DDS_Subscriber_create_datareader(
            subscriber_, DDS_ContentFilteredTopic_as_topicdescription(filtered), &rq, nullptr, 0);
    DDS_DataReaderQos_finalize(&rq);
    ASSERT_NE(reader, nullptr);
    startWriter();
    ASSERT_TRUE(subtest::waitUntil([&] { return writer_->matchedReaderCount() >= 2; }));
    publish(1, 10);
    publish(2, 20);
    publish(3, 30);
    ASSERT_TRUE(waitForSamples(3));
    // Without this wait 20 or 30 could still be on the way when the threshold rises to 35, and
    // would then be rejected.
    ASSERT_TRUE(waitForSamples(2, reader));

    // A higher threshold applies to what arrives from then on; a value the class refuses leaves it.
    DDS_String_replace(DDS_StringSeq_get_reference(&parameters, 0), "35");
    // A new value goes through aboveCompile again, which replaces the stored 15 by 35.
    ASSERT_EQ(DDS_ContentFilteredTopic_set_expression_parameters(filtered, &parameters), DDS_RETCODE_OK);
    DDS_String_replace(DDS_StringSeq_get_reference(&parameters, 0), "thirty");
    {
        // Captures what the expected refusal logs; the text itself is not checked.
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_ContentFilteredTopic_set_expression_parameters(filtered, &parameters), DDS_RETCODE_BAD_PARAMETER);
    }
    DDS_StringSeq_finalize(&parameters);
    // The same x passed under threshold 15 and must now fail. 40 and 36 pass, 36 being the
    // smallest whole number that does.
    publish(4, 20);
    publish(5, 40);
    publish(6, 36);
    ASSERT_TRUE(waitForSamples(6));
    // Two samples from before the change and two from after it; the plain reader has all six.
    ASSERT_TRUE(waitForSamples(4, reader));

    ShapeSeq data;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(readOrTake(data, infos, true, -1, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE,
                         reader),
              DDS_RETCODE_OK);
    std::vector<int32_t> xs;
    for (DDS_Long i = 0; i < data.length; ++i) {
        xs.push_back(data.at(i).x);
    }
    std::sort(xs.begin(), xs.end());
    // A second 20 would mean that the new threshold was not in force. The earlier 20 and 30 stay,
    // since a change does not remove what the reader already holds.
    EXPECT_EQ(xs, (std::vector<int32_t>{20, 30, 36, 40}));
    ASSERT_EQ(returnLoan(data, infos, reader), DDS_RETCODE_OK);
    DDS_SampleInfoSeq_finalize(&infos);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reader), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_contentfilteredtopic(participant_, filtered), DDS_RETCODE_OK);
    // Comes last, when neither the reader nor the topic uses the filter any more.
    EXPECT_EQ(DDS_DomainParticipant_unregister_contentfilter(participant_, "above"), DDS_RETCODE_OK);
}

}  // namespace
