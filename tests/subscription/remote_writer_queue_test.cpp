// Remote writer queues: local code feeds a reader as a writer that is not on the network. A queue
// is asserted once (a second assert keeps it, a second add is refused); its samples, disposes and
// unregisters reach the reader's cache as the queue writer's, with the source time stamp and the
// instance the write parameters name; deleting it removes the writer from the reader's instances.
#include <cstring>
#include <functional>

#include "subscription_fixture.h"

namespace {

using subtest::Shape;
using subtest::ShapeSeq;
using subtest::SubscriptionTest;

// Feeds a reader by hand under one made-up writer GUID and checks what a take then returns. SetUp
// fills the GUID, a writer QoS and the write parameters, which the tests hand to the queue
// operations; takeAll brings back the sample infos, and createDisabledReader supplies a reader on
// which such operations must fail. The first test is one long sequence whose steps rely on the
// queue, handles and instances left by earlier ones, so its order matters. The other two check
// return codes and what is logged on refusal.
class RemoteWriterQueueTest : public SubscriptionTest {
protected:
    // The base fixture goes first, and TearDown undoes the steps in reverse, so the parameters and
    // the QoS are released while the base fixture is still up.
    void SetUp() override
    {
        SubscriptionTest::SetUp();
        // Octets 0 to 14 become 0x40 to 0x4E; the 0x4F the loop puts in the last one is replaced
        // just below, because the last octet of a GUID says what kind of entity it names.
        for (int i = 0; i < 16; ++i) {
            guid_.value[i] = static_cast<DDS_Octet>(0x40 + i);
        }
        guid_.value[15] = 0x02;  // a keyed writer's entity kind
        DDS_DataWriterQos_initialize(&writerQos_);
        DDS_WriteParams_t_initialize(&params_);
    }
    void TearDown() override
    {
        DDS_WriteParams_t_finalize(&params_);
        DDS_DataWriterQos_finalize(&writerQos_);
        SubscriptionTest::TearDown();
    }

    /* Takes everything; the infos are copied out before the loan goes back. */
    std::vector<DDS_SampleInfo> takeAll(std::vector<Shape> *samples = nullptr)
    {
        ShapeSeq data;
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        std::vector<DDS_SampleInfo> out;
        // Any code but OK, no data included, gives an empty vector, which callers detect by its
        // size.
        if (readOrTake(data, infos, true) == DDS_RETCODE_OK) {
            for (DDS_Long i = 0; i < data.length; ++i) {
                // Entries without valid data are kept too: a dispose or an unregister shows as an
                // info of its own, and the tests count on that.
                out.push_back(*DDS_SampleInfoSeq_get_reference(&infos, i));
                if (samples != nullptr) {
                    samples->push_back(data.at(i));
                }
            }
            // The loan has to be back before the info sequence is finalized below, since until
            // then the sequence refers to the reader's memory.
            EXPECT_EQ(returnLoan(data, infos), DDS_RETCODE_OK);
        }
        DDS_SampleInfoSeq_finalize(&infos);
        return out;
    }

    /* A reader of a subscriber that does not enable what it creates (NULL if either is refused). */
    DDS_DataReader *createDisabledReader()
    {
        // The setting sits on the subscriber, not the reader. Starting from the participant's
        // defaults, just the entity factory policy is changed, so the reader made below stays
        // disabled until someone enables it.
        DDS_SubscriberQos sq;
        DDS_SubscriberQos_initialize(&sq);
        DDS_Subscriber *manual = nullptr;
        if (DDS_DomainParticipant_get_default_subscriber_qos(participant_, &sq) == DDS_RETCODE_OK) {
            sq.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
            manual = DDS_DomainParticipant_create_subscriber(participant_, &sq, nullptr, 0);
        }
        DDS_SubscriberQos_finalize(&sq);
        return manual == nullptr ? nullptr
                                 : DDS_Subscriber_create_datareader(manual, DDS_Topic_as_topicdescription(topic_),
                                                                    &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    }

    DDS_GUID_t guid_{};
    DDS_DataWriterQos writerQos_;
    DDS_WriteParams_t params_;
};

TEST_F(RemoteWriterQueueTest, SamplesDisposesAndUnregistersArriveAsTheQueueWritersOwn)
{
    ASSERT_EQ(DDS_DataReader_assert_remote_writer_queue(reader_, &guid_, &writerQos_), DDS_RETCODE_OK);
    writerQos_.ownership_strength.value = -5;  // not looked at: the queue exists
    EXPECT_EQ(DDS_DataReader_assert_remote_writer_queue(reader_, &guid_, &writerQos_), DDS_RETCODE_OK);
    // Assert and add differ just here: on a GUID that already has a queue the former answers OK,
    // the latter an error.
    EXPECT_EQ(DDS_DataReader_add_remote_writer_queue(reader_, &guid_, &writerQos_), DDS_RETCODE_ERROR);

    Shape first{1, 10};
    ASSERT_EQ(DDS_DataReader_add_sample_to_remote_writer_queue_untypedI(reader_, &first, &guid_, &params_),
              DDS_RETCODE_OK);
    Shape second{2, 20};
    // 5.25 s, far from the current time, so reading it back shows that the stamp came from these
    // parameters.
    params_.source_timestamp.sec = 5;
    params_.source_timestamp.nanosec = 250000000;
    ASSERT_EQ(DDS_DataReader_add_sample_to_remote_writer_queue_untypedI(reader_, &second, &guid_, &params_),
              DDS_RETCODE_OK);
    std::vector<Shape> samples;
    std::vector<DDS_SampleInfo> infos = takeAll(&samples);
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(samples[0].x, 10);
    EXPECT_EQ(samples[1].x, 20);
    EXPECT_EQ(infos[1].source_timestamp.sec, 5);
    // Compared in whole microseconds: 250000000 / 1000 is 250000, and a value up to 250000999
    // still passes, so small rounding upwards on the way does no harm.
    EXPECT_EQ(infos[1].source_timestamp.nanosec / 1000, 250000u);
    EXPECT_TRUE(DDS_InstanceHandle_equals(&infos[0].publication_handle, &infos[1].publication_handle));
    // The publication handle of a sample is the GUID of its writer, so the 16 octets can be
    // compared directly.
    EXPECT_EQ(std::memcmp(infos[0].publication_handle.value, guid_.value, 16), 0);
    EXPECT_FALSE(DDS_InstanceHandle_equals(&infos[0].instance_handle, &infos[1].instance_handle));

    // A dispose names its instance by the handle; without one it is refused.
    EXPECT_EQ(DDS_DataReader_add_dispose_to_remote_writer_queue_untypedI(reader_, &guid_, &params_),
              DDS_RETCODE_ERROR);
    params_.handle = infos[0].instance_handle;
    ASSERT_EQ(DDS_DataReader_add_dispose_to_remote_writer_queue_untypedI(reader_, &guid_, &params_), DDS_RETCODE_OK);
    params_.handle = infos[1].instance_handle;
    ASSERT_EQ(DDS_DataReader_add_unregister_to_remote_writer_queue_untypedI(reader_, &guid_, &params_),
              DDS_RETCODE_OK);
    std::vector<DDS_SampleInfo> changes = takeAll();
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_FALSE(changes[0].valid_data);
    EXPECT_TRUE(DDS_InstanceHandle_equals(&changes[0].instance_handle, &infos[0].instance_handle));
    EXPECT_EQ(changes[0].instance_state, DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE);
    EXPECT_TRUE(DDS_InstanceHandle_equals(&changes[1].instance_handle, &infos[1].instance_handle));
    EXPECT_EQ(changes[1].instance_state, DDS_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE);

    // A third instance: deleting the queue leaves it without writers.
    Shape third{3, 30};
    // Starts the parameters afresh: they still hold the 5.25 s stamp and the handle of id 2, which
    // does not belong to the sample with id 3.
    DDS_WriteParams_t_finalize(&params_);
    DDS_WriteParams_t_initialize(&params_);
    ASSERT_EQ(DDS_DataReader_add_sample_to_remote_writer_queue_untypedI(reader_, &third, &guid_, &params_),
              DDS_RETCODE_OK);
    ASSERT_EQ(takeAll().size(), 1u);
    EXPECT_EQ(DDS_DataReader_delete_remote_writer_queue(reader_, &guid_), DDS_RETCODE_OK);
    std::vector<DDS_SampleInfo> left = takeAll();
    // One change, not three: id 1 is already disposed and id 2 already without writers, so the
    // deletion alters id 3 alone.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].instance_state, DDS_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE);

    // Gone: deleting again is a precondition, adding to it an error.
    EXPECT_EQ(DDS_DataReader_delete_remote_writer_queue(reader_, &guid_), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(DDS_DataReader_add_sample_to_remote_writer_queue_untypedI(reader_, &third, &guid_, &params_),
              DDS_RETCODE_ERROR);
    // The GUID is free again after a deletion, so add, refused while the queue existed, now
    // succeeds. Deleting all queues then removes it, which the precondition code of the last call
    // confirms.
    EXPECT_EQ(DDS_DataReader_add_remote_writer_queue(reader_, &guid_, &writerQos_), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataReader_delete_all_remote_writer_queues(reader_), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataReader_delete_remote_writer_queue(reader_, &guid_), DDS_RETCODE_PRECONDITION_NOT_MET);
}

// Each call of the first group has one null argument and otherwise usable ones, so the code can be
// put down to that argument. No queue is created here, so a null sample or null parameters must be
// refused as a bad parameter and not as a missing queue, which would be DDS_RETCODE_ERROR.
TEST_F(RemoteWriterQueueTest, BadArgumentsAndDisabledReader)
{
    Shape sample{1, 1};
    EXPECT_EQ(DDS_DataReader_add_remote_writer_queue(nullptr, &guid_, &writerQos_), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataReader_add_remote_writer_queue(reader_, nullptr, &writerQos_), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataReader_assert_remote_writer_queue(reader_, &guid_, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataReader_delete_remote_writer_queue(reader_, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataReader_delete_all_remote_writer_queues(nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataReader_add_sample_to_remote_writer_queue_untypedI(reader_, nullptr, &guid_, &params_),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataReader_add_sample_to_remote_writer_queue_untypedI(reader_, &sample, &guid_, nullptr),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataReader_add_dispose_to_remote_writer_queue_untypedI(reader_, nullptr, &params_),
              DDS_RETCODE_BAD_PARAMETER);

    // A reader of a subscriber that does not enable what it creates.
    DDS_DataReader *disabled = createDisabledReader();
    ASSERT_NE(disabled, nullptr);
    EXPECT_EQ(DDS_DataReader_add_remote_writer_queue(disabled, &guid_, &writerQos_), DDS_RETCODE_NOT_ENABLED);
    EXPECT_EQ(DDS_DataReader_delete_all_remote_writer_queues(disabled), DDS_RETCODE_NOT_ENABLED);
    EXPECT_EQ(DDS_DataReader_add_sample_to_remote_writer_queue_untypedI(disabled, &sample, &guid_, &params_),
              DDS_RETCODE_NOT_ENABLED);
    EXPECT_EQ(DDS_DataReader_acknowledge_all(disabled), DDS_RETCODE_NOT_ENABLED);
    const DDS_Duration_t zero = {0, 0};
    EXPECT_EQ(DDS_DataReader_wait_for_historical_data(disabled, &zero), DDS_RETCODE_NOT_ENABLED);
}

/* A refused argument is logged before the operation's activity is pushed, and deleting every queue
 * pushes none; a refusal after the checks (a reader not enabled) is framed by the activity. The
 * reader index creation follows the same order. */
TEST_F(RemoteWriterQueueTest, ActivitiesFrameOnlyWhatFollowsTheArgumentChecks)
{
    DDS_DataReader *disabled = createDisabledReader();
    ASSERT_NE(disabled, nullptr);

    // One refused call: its expected code, and whether the text of its activity must show up in
    // the log or must be absent.
    struct Case {
        const char *what;
        std::function<DDS_ReturnCode_t()> call;
        DDS_ReturnCode_t code;
        // A piece of the activity's text. The delete-all case uses the shorter REMOTE DW, which is
        // part of both ADD REMOTE DW and ASSERT REMOTE DW, so neither of those may appear either.
        const char *activity;
        bool framed;
    };
    const std::vector<Case> cases = {
            {"add without GUID", [&] { return DDS_DataReader_add_remote_writer_queue(reader_, nullptr, &writerQos_); },
             DDS_RETCODE_BAD_PARAMETER, "ADD REMOTE DW", false},
            {"add without reader", [&] { return DDS_DataReader_add_remote_writer_queue(nullptr, &guid_, &writerQos_); },
             DDS_RETCODE_BAD_PARAMETER, "ADD REMOTE DW", false},
            {"assert without QoS", [&] { return DDS_DataReader_assert_remote_writer_queue(reader_, &guid_, nullptr); },
             DDS_RETCODE_BAD_PARAMETER, "ASSERT REMOTE DW", false},
            {"add to a disabled reader",
             [&] { return DDS_DataReader_add_remote_writer_queue(disabled, &guid_, &writerQos_); },
             DDS_RETCODE_NOT_ENABLED, "ADD REMOTE DW", true},
            {"assert on a disabled reader",
             [&] { return DDS_DataReader_assert_remote_writer_queue(disabled, &guid_, &writerQos_); },
             DDS_RETCODE_NOT_ENABLED, "ASSERT REMOTE DW", true},
            {"delete all of a disabled reader", [&] { return DDS_DataReader_delete_all_remote_writer_queues(disabled); },
             DDS_RETCODE_NOT_ENABLED, "REMOTE DW", false},
            {"index without reader", [&] { return DDS_DataReader_create_correlation_index(nullptr, "i"); },
             DDS_RETCODE_BAD_PARAMETER, "CREATE INDEX", false},
            {"index of a disabled reader", [&] { return DDS_DataReader_create_correlation_index(disabled, "i"); },
             DDS_RETCODE_NOT_ENABLED, "CREATE INDEX", true},
            // Acknowledgement, with or without a response: the refused sample info is not framed, a
            // reader not enabled is.
            {"acknowledge without sample info",
             [&] { return DDS_DataReader_acknowledge_sample_w_response(reader_, nullptr, nullptr); },
             DDS_RETCODE_BAD_PARAMETER, "ACK SAMPLES", false},
            {"acknowledge up through without sample info",
             [&] { return DDS_DataReader_acknowledge_up_through_sample_w_response(reader_, nullptr, nullptr); },
             DDS_RETCODE_BAD_PARAMETER, "ACK SAMPLES", false},
            {"acknowledge all of a disabled reader", [&] { return DDS_DataReader_acknowledge_all(disabled); },
             DDS_RETCODE_NOT_ENABLED, "ACK SAMPLES", true},
            {"acknowledge a sample of a disabled reader",
             [&] {
                 // A default info is not null, so it gets past the argument check and the disabled
                 // reader is what refuses the call.
                 DDS_SampleInfo info = DDS_SAMPLEINFO_DEFAULT;
                 return DDS_DataReader_acknowledge_sample(disabled, &info);
             },
             DDS_RETCODE_NOT_ENABLED, "ACK SAMPLES", true},
            {"wait for historical data of a disabled reader",
             [&] {
                 const DDS_Duration_t zero = {0, 0};
                 return DDS_DataReader_wait_for_historical_data(disabled, &zero);
             },
             DDS_RETCODE_NOT_ENABLED, "WAIT FOR HIST DATA", true},
    };
    const testsupport::LogVerbosity verbosity(KOVA_CONFIG_LOG_VERBOSITY_WARNING);
    for (const Case &c : cases) {
        // A capture per case, so that messages of an earlier call cannot satisfy or spoil this
        // one.
        testsupport::LogCapture log;
        EXPECT_EQ(c.call(), c.code) << c.what;
        // Something must have been logged at all; otherwise the unframed cases, which look for a
        // missing text, would pass on an empty log.
        ASSERT_GE(log.count(), 1u) << c.what;
        EXPECT_EQ(log.contains(c.activity), c.framed) << c.what << ":\n" << log.joined();
    }
    // The helper gave back just the reader, so its subscriber is asked for here. The reader goes
    // first, because a subscriber that still holds readers cannot be deleted.
    DDS_Subscriber *manual = DDS_DataReader_get_subscriber(disabled);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(manual, disabled), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participant_, manual), DDS_RETCODE_OK);
}

}  // namespace
