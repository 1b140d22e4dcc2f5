// Subscribers of a participant: creation and deletion with their refusals, the implicit
// subscriber, listing and lookup by name, immutable policies, and the readers a subscriber
// creates, lists and finds.
#include "subscription_fixture.h"

namespace {

using subtest::SubscriptionTest;

// At local-status verbosity a subscriber's creation and its enabling are each logged with its GUID.
TEST_F(SubscriptionTest, SubscriberCreationAndEnablingAreLogged)
{
    // The verbosity and the capture have to be in place before the creation, since that call
    // already writes both lines under test.
    testsupport::LogVerbosity verbosity(KOVA_CONFIG_LOG_VERBOSITY_STATUS_LOCAL);
    testsupport::LogCapture capture;
    DDS_Subscriber *subscriber =
            DDS_DomainParticipant_create_subscriber(participant_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(subscriber, nullptr);
    EXPECT_EQ(capture.count("Create: Local subscriber (GUID: 0x"), 1u) << capture.joined();
    // The test has not enabled anything yet; the line appears because the participant enables what
    // it creates.
    EXPECT_EQ(capture.count("Enable: Local subscriber (GUID: 0x"), 1u) << capture.joined();
    // Enabling again is not an error. The count in the next line must stay at 1, with a shorter
    // pattern that matches an enabling line whatever follows the word subscriber.
    EXPECT_EQ(DDS_Entity_enable(DDS_Subscriber_as_entity(subscriber)), DDS_RETCODE_OK);
    EXPECT_EQ(capture.count("Enable: Local subscriber"), 1u) << capture.joined();  // once enabled, quiet
}

// A reader's creation names why it refused (a topic of another participant, an enabled subscriber
// with a disabled topic) and, at local-status verbosity, the topic of a reader created.
TEST_F(SubscriptionTest, ReaderCreationRefusalsNameTheirReason)
{
    {
        // The braces limit the raised verbosity and the capture to this one creation; the later
        // blocks use captures of their own.
        testsupport::LogVerbosity verbosity(KOVA_CONFIG_LOG_VERBOSITY_STATUS_LOCAL);
        testsupport::LogCapture capture;
        DDS_DataReader *reader = DDS_Subscriber_create_datareader(subscriber_, DDS_Topic_as_topicdescription(topic_),
                                                                  &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(capture.count("created reader: topic=Square"), 1u) << capture.joined();
    }

    // A participant that does not enable what it creates: its topic stays disabled while its
    // subscriber is enabled by hand.
    qos_.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    // The flag was cleared in the QoS before this call, so what this participant creates starts
    // disabled and stays so until it is enabled explicitly.
    DDS_DomainParticipant *other =
            DDS_DomainParticipantFactory_create_participant(factory_, subtest::testDomain(), &qos_, nullptr, 0);
    ASSERT_NE(other, nullptr);
    // Types are registered per participant, so the second one needs its own registration before a
    // topic can name the type.
    ASSERT_EQ(DDS_DomainParticipant_register_type(other, "Shape", type_->plugin(), nullptr), DDS_RETCODE_OK);
    // The name equals that of the fixture's topic, yet this is a separate object. The refusal
    // below therefore concerns the owning participant and not an unknown name.
    DDS_Topic *late = DDS_DomainParticipant_create_topic(other, "Square", "Shape", &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(late, nullptr);
    ASSERT_FALSE(DDS_Entity_is_enabled(DDS_Topic_as_entity(late)));
    // Despite the variable's name the subscriber is still disabled here; it is enabled further
    // down, after the case that needs it disabled.
    DDS_Subscriber *enabled = DDS_DomainParticipant_create_subscriber(other, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(enabled, nullptr);
    {
        testsupport::LogCapture capture;
        // The subscriber belongs to the fixture's participant and the topic to the other one,
        // which is enough to refuse the reader.
        EXPECT_EQ(DDS_Subscriber_create_datareader(subscriber_, DDS_Topic_as_topicdescription(late),
                                                   &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0),
                  nullptr);
        EXPECT_EQ(capture.count("Bad parameter: topic (different participant)"), 1u) << capture.joined();
    }
    // A disabled subscriber takes the disabled topic; an enabled one refuses it.
    DDS_DataReader *disabled = DDS_Subscriber_create_datareader(enabled, DDS_Topic_as_topicdescription(late),
                                                                &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(disabled, nullptr);
    // The accepted reader is removed again so that the subscriber has no readers when it is
    // enabled.
    EXPECT_EQ(DDS_Subscriber_delete_datareader(enabled, disabled), DDS_RETCODE_OK);
    // The participant comes first because an entity cannot be enabled before the one that created
    // it. Its autoenable flag is off, so the topic stays disabled, as the refusal below requires.
    ASSERT_EQ(DDS_Entity_enable(DDS_DomainParticipant_as_entity(other)), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_Entity_enable(DDS_Subscriber_as_entity(enabled)), DDS_RETCODE_OK);
    {
        testsupport::LogCapture capture;
        // These are the same arguments that succeeded a few lines above; only the subscriber's
        // state has changed.
        EXPECT_EQ(DDS_Subscriber_create_datareader(enabled, DDS_Topic_as_topicdescription(late),
                                                   &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0),
                  nullptr);
        EXPECT_EQ(capture.count("ERROR: topic is not enabled"), 1u) << capture.joined();
    }
    // A participant that still holds entities cannot be deleted, so its topic and subscriber go
    // first.
    EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(other), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, other), DDS_RETCODE_OK);
}

// A subscriber that enables its readers with it leaves a reader of a disabled topic disabled, and
// that reader's own enabling is refused until its topic is enabled; a reader of an enabled topic
// is enabled with the subscriber.
TEST_F(SubscriptionTest, AReaderOfADisabledTopicStaysDisabledWithItsSubscriber)
{
    // With this flag off the test decides when each topic and the subscriber is enabled, which is
    // what lets one topic lag behind the other.
    qos_.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    DDS_DomainParticipant *other =
            DDS_DomainParticipantFactory_create_participant(factory_, subtest::testDomain(), &qos_, nullptr, 0);
    ASSERT_NE(other, nullptr);
    // Enabled up front, since nothing it contains could be enabled otherwise. With the flag
    // cleared, this does not enable the entities created later.
    ASSERT_EQ(DDS_Entity_enable(DDS_DomainParticipant_as_entity(other)), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DomainParticipant_register_type(other, "Shape", type_->plugin(), nullptr), DDS_RETCODE_OK);
    DDS_Topic *late = DDS_DomainParticipant_create_topic(other, "Square", "Shape", &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    DDS_Topic *ready = DDS_DomainParticipant_create_topic(other, "Circle", "Shape", &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(late, nullptr);
    ASSERT_NE(ready, nullptr);
    // From here on the two topics differ only in name and in this state, so the different fates of
    // their readers come from the topic being enabled or not.
    ASSERT_EQ(DDS_Entity_enable(DDS_Topic_as_entity(ready)), DDS_RETCODE_OK);
    // The subscriber enables what it creates; it is itself created disabled by the participant.
    DDS_Subscriber *subscriber = DDS_DomainParticipant_create_subscriber(other, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(subscriber, nullptr);
    ASSERT_FALSE(DDS_Entity_is_enabled(DDS_Subscriber_as_entity(subscriber)));
    // The reader is accepted although its topic is disabled, because the subscriber is disabled
    // too. Enabling the subscriber first would make this creation fail.
    DDS_DataReader *waiting = DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(late),
                                                               &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    DDS_DataReader *served = DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(ready),
                                                              &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(waiting, nullptr);
    ASSERT_NE(served, nullptr);
    // The call reports success even though one of the two readers cannot be enabled; a waiting
    // reader does not hold up the subscriber.
    ASSERT_EQ(DDS_Entity_enable(DDS_Subscriber_as_entity(subscriber)), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_Entity_is_enabled(DDS_DataReader_as_entity(served)));
    EXPECT_FALSE(DDS_Entity_is_enabled(DDS_DataReader_as_entity(waiting)));
    {
        testsupport::LogCapture capture;
        // The direct request, unlike the subscriber's pass over its readers, reports the disabled
        // topic as an unmet precondition.
        EXPECT_EQ(DDS_Entity_enable(DDS_DataReader_as_entity(waiting)), DDS_RETCODE_PRECONDITION_NOT_MET);
        EXPECT_EQ(capture.count("associated topic is not enabled"), 1u) << capture.joined();
    }
    // The refused call must leave the reader as it was, so that it can be enabled later.
    EXPECT_FALSE(DDS_Entity_is_enabled(DDS_DataReader_as_entity(waiting)));
    // The order matters: the same call on the reader that was just refused succeeds once its topic
    // is enabled.
    ASSERT_EQ(DDS_Entity_enable(DDS_Topic_as_entity(late)), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Entity_enable(DDS_DataReader_as_entity(waiting)), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_Entity_is_enabled(DDS_DataReader_as_entity(waiting)));
    EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(other), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, other), DDS_RETCODE_OK);
}

// Follows one named subscriber from creation through listing, lookup and a refused QoS change to
// its deletion, and checks on the way what a caller's fixed-size sequence receives.
TEST_F(SubscriptionTest, SubscribersAreCreatedListedFoundAndDeleted)
{
    DDS_SubscriberQos qos;
    std::memcpy(&qos, &DDS_SUBSCRIBER_QOS_DEFAULT, sizeof(qos));
    ASSERT_EQ(DDS_SubscriberQos_initialize(&qos), DDS_RETCODE_OK);
    // The name has to be in the QoS before the creation for the lookup by name below to find the
    // subscriber.
    DDS_String_replace(&qos.subscriber_name.name, "named");
    DDS_Subscriber *named = DDS_DomainParticipant_create_subscriber(participant_, &qos, nullptr, 0);
    ASSERT_NE(named, nullptr);
    EXPECT_TRUE(DDS_Entity_is_enabled(DDS_Subscriber_as_entity(named)));
    EXPECT_EQ(DDS_Subscriber_get_participant(named), participant_);

    // Empty and without a lent buffer, this sequence can grow to hold whatever the participant
    // lists.
    DDS_SubscriberSeq all = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_DomainParticipant_get_subscribers(participant_, &all), DDS_RETCODE_OK);
    // The two are the fixture's subscriber and the one just created.
    EXPECT_EQ(DDS_SubscriberSeq_get_length(&all), 2);
    EXPECT_EQ(DDS_DomainParticipant_lookup_subscriber_by_name(participant_, "named"), named);
    EXPECT_EQ(DDS_DomainParticipant_lookup_subscriber_by_name(participant_, "other"), nullptr);

    // A sequence that holds a buffer it does not own keeps its maximum.
    DDS_SubscriberSeq small = DDS_SEQUENCE_INITIALIZER;
    // A lent array with room for one pointer, at length 0 and maximum 1, is too small for the two
    // subscribers that exist.
    DDS_Subscriber *slot[1] = {nullptr};
    ASSERT_TRUE(DDS_SubscriberSeq_loan_contiguous(&small, slot, 0, 1));
    EXPECT_EQ(DDS_DomainParticipant_get_subscribers(participant_, &small), DDS_RETCODE_OUT_OF_RESOURCES);
    // The list is filled as far as it fits: one of two entries is stored and the length says so,
    // although the call reports a shortage.
    EXPECT_EQ(DDS_SubscriberSeq_get_length(&small), 1);
    // The array lives on the stack and was only lent, so it is taken back before the sequence is
    // finalized.
    DDS_SubscriberSeq_unloan(&small);

    // The exclusive area and the vendor-specific flag cannot change.
    DDS_SubscriberQos current;
    std::memcpy(&current, &DDS_SUBSCRIBER_QOS_DEFAULT, sizeof(current));
    ASSERT_EQ(DDS_SubscriberQos_initialize(&current), DDS_RETCODE_OK);
    // Starting from the subscriber's current values leaves the policy flipped below as the only
    // difference, so the refusal can be traced to it.
    ASSERT_EQ(DDS_Subscriber_get_qos(named, &current), DDS_RETCODE_OK);
    EXPECT_STREQ(current.subscriber_name.name, "named");
    // Inverting the value makes it differ from the current one whatever the default is.
    current.exclusive_area.use_shared_exclusive_area = !current.exclusive_area.use_shared_exclusive_area;
    EXPECT_EQ(DDS_Subscriber_set_qos(named, &current), DDS_RETCODE_IMMUTABLE_POLICY);
    DDS_SubscriberQos_finalize(&current);

    // Deletion: of another participant's subscriber refused, then done.
    DDS_DomainParticipant *second =
            DDS_DomainParticipantFactory_create_participant(factory_, subtest::testDomain(), &qos_, nullptr, 0);
    ASSERT_NE(second, nullptr);
    // Only the participant that owns a subscriber may delete it, and the refusal leaves the
    // subscriber intact for the proper deletion below.
    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(second, named), DDS_RETCODE_PRECONDITION_NOT_MET);
    // This participant was given no entities, so it can be deleted directly.
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, second), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participant_, named), DDS_RETCODE_OK);
    // Null is refused here, in contrast to DDS_Subscriber_delete_datareader, which returns OK for
    // a null reader.
    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participant_, nullptr), DDS_RETCODE_BAD_PARAMETER);
    // The sequence is reused and its length must shrink from 2 to 1, leaving only the fixture's
    // subscriber.
    ASSERT_EQ(DDS_DomainParticipant_get_subscribers(participant_, &all), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_SubscriberSeq_get_length(&all), 1);
    DDS_SubscriberSeq_finalize(&all);
    DDS_SubscriberSeq_finalize(&small);
    DDS_SubscriberQos_finalize(&qos);
}

// Deleting the contained entities deletes every reader, also one marked as a meta entity, which
// the subscriber's listing leaves out, together with the readers' conditions; the emptied
// subscriber can then go.
TEST_F(SubscriptionTest, DeleteContainedEntitiesTakesMetaReadersToo)
{
    DDS_DataReaderQos qos;
    std::memcpy(&qos, &DDS_DATAREADER_QOS_DEFAULT, sizeof(qos));
    ASSERT_EQ(DDS_DataReaderQos_initialize(&qos), DDS_RETCODE_OK);
    // The subscriber's default is loaded first and then one flag is set, so the reader differs
    // from a default one only in being a meta entity.
    ASSERT_EQ(DDS_Subscriber_get_default_datareader_qos(subscriber_, &qos), DDS_RETCODE_OK);
    qos.protocol.meta_entity = DDS_BOOLEAN_TRUE;
    DDS_DataReader *meta =
            DDS_Subscriber_create_datareader(subscriber_, DDS_Topic_as_topicdescription(topic_), &qos, nullptr, 0);
    // Released before the assertion, so the record is freed even when the creation failed; the
    // reader does not need it afterwards.
    DDS_DataReaderQos_finalize(&qos);
    ASSERT_NE(meta, nullptr);
    // The condition is left in place on purpose: a reader with a condition cannot be deleted on
    // its own, so the call below has to remove the condition as well.
    ASSERT_NE(DDS_DataReader_create_readcondition(meta, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                  DDS_ANY_INSTANCE_STATE),
              nullptr);
    DDS_DataReaderSeq listed = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_Subscriber_get_all_datareaders(subscriber_, &listed), DDS_RETCODE_OK);
    // Two readers exist, but only the fixture's is listed.
    EXPECT_EQ(DDS_DataReaderSeq_get_length(&listed), 1);
    DDS_DataReaderSeq_finalize(&listed);
    EXPECT_EQ(DDS_Subscriber_delete_contained_entities(subscriber_), DDS_RETCODE_OK);
    DAVEPsGroupIterator *iterator = nullptr;
    DDS_Long count = -1;
    // The internal iteration is used for the check because the public listing would leave out a
    // meta reader that had survived.
    ASSERT_EQ(DDS_Subscriber_begin_get_datareadersI(subscriber_, &iterator, &count), DDS_RETCODE_OK);
    EXPECT_EQ(count, 0);
    // The iteration is closed before the subscriber it runs over is deleted.
    EXPECT_EQ(DDS_Subscriber_end_get_datareadersI(subscriber_, iterator), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participant_, subscriber_), DDS_RETCODE_OK);
    // Both objects are gone, so the fixture's pointers are cleared to keep later code from using
    // them.
    subscriber_ = nullptr;
    reader_ = nullptr;
}

// Shows the ownership rules in order: a subscriber with readers stays, a reader can be deleted and
// found only through its own subscriber, and an emptied subscriber can go. A disabled subscriber
// is then asked for its readers.
TEST_F(SubscriptionTest, ASubscriberWithReadersIsNotDeletedAndReadersBelongToTheirSubscriber)
{
    // The fixture's reader still exists, and that alone blocks the deletion; the same call
    // succeeds further down once the readers are gone.
    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participant_, subscriber_), DDS_RETCODE_PRECONDITION_NOT_MET);
    DDS_Subscriber *other = DDS_DomainParticipant_create_subscriber(participant_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(other, nullptr);
    {
        // The refusal's line names the operation.
        testsupport::LogCapture capture;
        // Both subscribers belong to the same participant, but the reader was created by the
        // first, so the second may not delete it.
        EXPECT_EQ(DDS_Subscriber_delete_datareader(other, reader_), DDS_RETCODE_PRECONDITION_NOT_MET);
        EXPECT_EQ(capture.count("DDS_Subscriber_delete_datareader:ERROR: Destruction failure: reader"), 1u)
                << capture.joined();
    }
    // The failed deletion must not have touched the reader: it still names its subscriber and is
    // still found there.
    EXPECT_EQ(DDS_DataReader_get_subscriber(reader_), subscriber_);
    EXPECT_EQ(DDS_Subscriber_lookup_datareader(subscriber_, "Square"), reader_);
    // The lookup covers one subscriber's readers, not those of the whole participant.
    EXPECT_EQ(DDS_Subscriber_lookup_datareader(other, "Square"), nullptr);
    DDS_DataReaderSeq readers = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_Subscriber_get_all_datareaders(subscriber_, &readers), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataReaderSeq_get_length(&readers), 1);
    EXPECT_EQ(DDS_DataReaderSeq_get(&readers, 0), reader_);
    // Readers holding samples of no state: none.
    ASSERT_EQ(DDS_Subscriber_get_datareaders(subscriber_, &readers, DDS_NOT_READ_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                             DDS_ANY_INSTANCE_STATE),
              DDS_RETCODE_OK);
    // The sequence still held one reader from the listing before; an empty result has to reset its
    // length to 0.
    EXPECT_EQ(DDS_DataReaderSeq_get_length(&readers), 0);
    DDS_DataReaderSeq_finalize(&readers);
    // This empties the subscriber but keeps it, which is why the lookup after it is still a valid
    // call.
    EXPECT_EQ(DDS_Subscriber_delete_contained_entities(subscriber_), DDS_RETCODE_OK);
    reader_ = nullptr;
    EXPECT_EQ(DDS_Subscriber_lookup_datareader(subscriber_, "Square"), nullptr);
    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participant_, subscriber_), DDS_RETCODE_OK);
    subscriber_ = nullptr;
    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participant_, other), DDS_RETCODE_OK);

    // A disabled subscriber judges no sample: its readers by state are refused, all of them listed.
    DDS_DomainParticipantQos manual;
    DDS_DomainParticipantQos_initialize(&manual);
    ASSERT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &manual), DDS_RETCODE_OK);
    // The flag has to be cleared before the creation so that the subscriber made below starts out
    // disabled.
    manual.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    DDS_DomainParticipant *disabled =
            DDS_DomainParticipantFactory_create_participant(factory_, subtest::testDomain(), &manual, nullptr, 0);
    DDS_DomainParticipantQos_finalize(&manual);
    ASSERT_NE(disabled, nullptr);
    DDS_Subscriber *idle = DDS_DomainParticipant_create_subscriber(disabled, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(idle, nullptr);
    ASSERT_FALSE(DDS_Entity_is_enabled(DDS_Subscriber_as_entity(idle)));
    DDS_DataReaderSeq listed = DDS_SEQUENCE_INITIALIZER;
    // Selecting by sample state requires an enabled subscriber, so even masks that accept every
    // state are refused.
    EXPECT_EQ(DDS_Subscriber_get_datareaders(idle, &listed, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                             DDS_ANY_INSTANCE_STATE),
              DDS_RETCODE_NOT_ENABLED);
    // The plain listing asks nothing about samples, so it works on the disabled subscriber; with
    // no readers it succeeds with an empty list.
    EXPECT_EQ(DDS_Subscriber_get_all_datareaders(idle, &listed), DDS_RETCODE_OK);
    DDS_DataReaderSeq_finalize(&listed);
    EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(disabled), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, disabled), DDS_RETCODE_OK);
}

// Shows that the participant makes its implicit subscriber on request, keeps it for later
// requests, and uses it as the owner of readers created directly on the participant.
TEST_F(SubscriptionTest, TheImplicitSubscriberIsMadeOnceAndServesTheReaderShortcuts)
{
    DDS_Subscriber *implicit = DDS_DomainParticipant_get_implicit_subscriber(participant_);
    ASSERT_NE(implicit, nullptr);
    // The second request returns the same pointer, so asking does not pile up subscribers.
    EXPECT_EQ(DDS_DomainParticipant_get_implicit_subscriber(participant_), implicit);
    EXPECT_TRUE(DDS_Entity_is_enabled(DDS_Subscriber_as_entity(implicit)));
    DDS_DataReader *reader = DDS_DomainParticipant_create_datareader(
            participant_, DDS_Topic_as_topicdescription(topic_), &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(reader, nullptr);
    // The caller never named a subscriber; the participant's call placed the reader in the
    // implicit one.
    EXPECT_EQ(DDS_DataReader_get_subscriber(reader), implicit);
    // The shortcut deletes only readers of the implicit subscriber.
    EXPECT_EQ(DDS_DomainParticipant_delete_datareader(participant_, reader_), DDS_RETCODE_PRECONDITION_NOT_MET);
    // This has to come before the deletion of the implicit subscriber, which would be refused
    // while it still holds a reader.
    EXPECT_EQ(DDS_DomainParticipant_delete_datareader(participant_, reader), DDS_RETCODE_OK);
    // Deleting the implicit subscriber forgets it; the next request makes a new one.
    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participant_, implicit), DDS_RETCODE_OK);
    DDS_Subscriber *again = DDS_DomainParticipant_get_implicit_subscriber(participant_);
    // Only the presence of a subscriber is checked. Comparing it with the old pointer would prove
    // nothing, since a freed address can be used again.
    ASSERT_NE(again, nullptr);
}

// Group access and reader notification need a subscriber, then an enabled one (a disabled
// subscriber's begin_access is refused before its activity is pushed); the core's answer on
// unbalanced access passes through. Refusals name the operation.
TEST_F(SubscriptionTest, GroupAccessAndNotificationNeedAnEnabledSubscriber)
{
    {
        testsupport::LogCapture capture;
        EXPECT_EQ(DDS_Subscriber_begin_access(nullptr), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_EQ(DDS_Subscriber_end_access(nullptr), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_EQ(DDS_Subscriber_notify_datareaders(nullptr), DDS_RETCODE_BAD_PARAMETER);
        for (const char *operation :
             {"DDS_Subscriber_begin_access", "DDS_Subscriber_end_access", "DDS_Subscriber_notify_datareaders"}) {
            // Each of the three calls must have logged exactly one line under its own name, so a
            // message that named the wrong operation would be noticed.
            EXPECT_EQ(capture.count(std::string(operation) + ":ERROR: Bad parameter: self"), 1u) << capture.joined();
        }
    }
    DDS_SubscriberQos disabledQos;
    DDS_SubscriberQos_initialize(&disabledQos);
    ASSERT_EQ(DDS_DomainParticipant_get_default_subscriber_qos(participant_, &disabledQos), DDS_RETCODE_OK);
    DDS_DomainParticipantQos participantQos;
    DDS_DomainParticipantQos_initialize(&participantQos);
    // The whole QoS is read first so that setting it back changes the autoenable flag alone.
    ASSERT_EQ(DDS_DomainParticipant_get_qos(participant_, &participantQos), DDS_RETCODE_OK);
    participantQos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    ASSERT_EQ(DDS_DomainParticipant_set_qos(participant_, &participantQos), DDS_RETCODE_OK);
    DDS_Subscriber *disabled = DDS_DomainParticipant_create_subscriber(participant_, &disabledQos, nullptr, 0);
    // The flag is off just for the one creation and is restored at once. Restoring it does not
    // enable the subscriber made in between, as the check below confirms.
    participantQos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_TRUE;
    ASSERT_EQ(DDS_DomainParticipant_set_qos(participant_, &participantQos), DDS_RETCODE_OK);
    DDS_DomainParticipantQos_finalize(&participantQos);
    DDS_SubscriberQos_finalize(&disabledQos);
    ASSERT_NE(disabled, nullptr);
    ASSERT_FALSE(DDS_Entity_is_enabled(DDS_Subscriber_as_entity(disabled)));
    {
        testsupport::LogCapture capture;
        EXPECT_EQ(DDS_Subscriber_begin_access(disabled), DDS_RETCODE_NOT_ENABLED);
        // End is refused because the subscriber is disabled, before the missing begin could
        // matter; on the enabled subscriber below, the same imbalance gives a different code.
        EXPECT_EQ(DDS_Subscriber_end_access(disabled), DDS_RETCODE_NOT_ENABLED);
        EXPECT_EQ(DDS_Subscriber_notify_datareaders(disabled), DDS_RETCODE_NOT_ENABLED);
        EXPECT_EQ(capture.count("DDS_Subscriber_begin_access:not enabled"), 1u) << capture.joined();
        EXPECT_EQ(capture.count("DDS_Subscriber_end_access:not enabled"), 1u) << capture.joined();
        EXPECT_EQ(capture.count("DDS_Subscriber_notify_datareaders:not enabled"), 1u) << capture.joined();
    }
    // Accesses must balance. The one begin is matched by the first end, so the second end finds
    // nothing open and is answered with an unmet precondition.
    EXPECT_EQ(DDS_Subscriber_begin_access(subscriber_), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Subscriber_end_access(subscriber_), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Subscriber_end_access(subscriber_), DDS_RETCODE_PRECONDITION_NOT_MET);
    // No sample has arrived, and notifying still succeeds: having nothing to report is not an
    // error.
    EXPECT_EQ(DDS_Subscriber_notify_datareaders(subscriber_), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participant_, disabled), DDS_RETCODE_OK);
}

// Collects calls with missing or malformed arguments. Functions that return an object answer with
// null and the others with a code, and deleting a null reader is the one case that counts as
// success.
TEST_F(SubscriptionTest, BadArgumentsAreRefused)
{
    EXPECT_EQ(DDS_DomainParticipant_create_subscriber(nullptr, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0), nullptr);
    // A null QoS does not stand for the default; callers have to pass the default record
    // explicitly.
    EXPECT_EQ(DDS_DomainParticipant_create_subscriber(participant_, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(DDS_Subscriber_create_datareader(subscriber_, nullptr, &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0),
              nullptr);
    // Deleting nothing is accepted as done, so callers need not check for null before this call.
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber_, nullptr), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Subscriber_get_participant(nullptr), nullptr);
    EXPECT_EQ(DDS_DataReader_return_loan_untypedI(nullptr, nullptr, nullptr), DDS_RETCODE_BAD_PARAMETER);
    DDS_SampleInfo info;
    // The sample buffer is missing, and this is reported before the lack of data is; compare the
    // no-data answer at the end of the test.
    EXPECT_EQ(DDS_DataReader_read_or_take_next_sample_untypedI(reader_, nullptr, &info, DDS_BOOLEAN_TRUE),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataReader_create_querycondition(reader_, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                   DDS_ANY_INSTANCE_STATE, nullptr, nullptr),
              nullptr);
    // A query expression that cannot be parsed yields no condition, just as a missing one does.
    EXPECT_EQ(DDS_DataReader_create_querycondition(reader_, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                   DDS_ANY_INSTANCE_STATE, "x >>> 1", nullptr),
              nullptr);
    // Nothing to read yet.
    subtest::Shape sample{};
    // All arguments are valid this time, so the only thing left to report is that the reader holds
    // no sample.
    EXPECT_EQ(DDS_DataReader_read_or_take_next_sample_untypedI(reader_, &sample, &info, DDS_BOOLEAN_TRUE),
              DDS_RETCODE_NO_DATA);
}

}  // namespace

namespace {

using subtest::SubscriptionTest;

// Reads a reader's QoS, changes a mutable policy and then an immutable one, and reads again to see
// that only the first change took effect.
TEST_F(SubscriptionTest, AReaderKeepsItsQosAndChangesOnlyTheMutablePolicies)
{
    DDS_DataReaderQos qos;
    std::memcpy(&qos, &DDS_DATAREADER_QOS_DEFAULT, sizeof(qos));
    ASSERT_EQ(DDS_DataReaderQos_initialize(&qos), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataReader_get_qos(reader_, &qos), DDS_RETCODE_OK);
    EXPECT_EQ(qos.reliability.kind, DDS_RELIABLE_RELIABILITY_QOS);
    EXPECT_EQ(qos.history.kind, DDS_KEEP_ALL_HISTORY_QOS);
    // Five seconds and zero nanoseconds; the deadline may be changed after the reader has been
    // enabled.
    qos.deadline.period = DDS_Duration_t{5, 0};
    EXPECT_EQ(DDS_DataReader_set_qos(reader_, &qos), DDS_RETCODE_OK);
    // The record already matches the reader in its deadline, so the history kind is the one
    // difference and the cause of the refusal.
    qos.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
    EXPECT_EQ(DDS_DataReader_set_qos(reader_, &qos), DDS_RETCODE_IMMUTABLE_POLICY);
    // Reading again overwrites the local keep-last value. The results show that the refused call
    // changed nothing and that the deadline accepted earlier is still in force.
    ASSERT_EQ(DDS_DataReader_get_qos(reader_, &qos), DDS_RETCODE_OK);
    EXPECT_EQ(qos.deadline.period.sec, 5);
    EXPECT_EQ(qos.history.kind, DDS_KEEP_ALL_HISTORY_QOS);
    EXPECT_EQ(DDS_DataReader_set_qos(reader_, nullptr), DDS_RETCODE_BAD_PARAMETER);
    DDS_DataReaderQos_finalize(&qos);
}

}  // namespace

namespace {

// Runs through the ways a reader gets its QoS: from the subscriber's default profile, from a
// profile named in the call, and from the default reader QoS. The steps build on one another,
// because each null name is filled in from defaults set earlier in the test.
TEST_F(SubscriptionTest, ReadersTakeTheirQosFromTheDefaultOrANamedProfile)
{
    EXPECT_EQ(DDS_Subscriber_get_default_profile(subscriber_), nullptr);
    // No default profile yet: a profile operation without names is refused.
    EXPECT_EQ(DDS_Subscriber_set_default_datareader_qos_with_profile(subscriber_, nullptr, nullptr),
              DDS_RETCODE_ERROR);
    EXPECT_EQ(DDS_Subscriber_set_default_library(subscriber_, "NoSuchLibrary"), DDS_RETCODE_ERROR);
    // The failed call leaves the default library unset instead of storing the unknown name.
    EXPECT_EQ(DDS_Subscriber_get_default_library(subscriber_), nullptr);
    ASSERT_EQ(DDS_Subscriber_set_default_library(subscriber_, "BuiltinQosLib"), DDS_RETCODE_OK);
    // The library is null and so comes from the default set one line earlier; the two calls cannot
    // be swapped.
    ASSERT_EQ(DDS_Subscriber_set_default_profile(subscriber_, nullptr, "Generic.StrictReliable"), DDS_RETCODE_OK);
    EXPECT_STREQ(DDS_Subscriber_get_default_profile_library(subscriber_), "BuiltinQosLib");
    // Both names are null, so the default profile supplies the strict QoS. Before the defaults
    // were set, a profile call without names failed.
    DDS_DataReader *strict = DDS_Subscriber_create_datareader_with_profile(
            subscriber_, DDS_Topic_as_topicdescription(topic_), nullptr, nullptr, nullptr, 0);
    ASSERT_NE(strict, nullptr);
    // Names given in the call take precedence over the subscriber's default profile.
    DDS_DataReader *bestEffort = DDS_Subscriber_create_datareader_with_profile(
            subscriber_, DDS_Topic_as_topicdescription(topic_), "BuiltinQosLib", "Generic.BestEffort", nullptr, 0);
    ASSERT_NE(bestEffort, nullptr);
    DDS_DataReaderQos qos;
    std::memcpy(&qos, &DDS_DATAREADER_QOS_DEFAULT, sizeof(qos));
    // One record serves all the reads below: each get overwrites the values of the one before, and
    // a single finalize at the end releases it.
    ASSERT_EQ(DDS_DataReaderQos_initialize(&qos), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataReader_get_qos(strict, &qos), DDS_RETCODE_OK);
    // Reliable with keep-all history shows that the strict profile was applied.
    EXPECT_EQ(qos.reliability.kind, DDS_RELIABLE_RELIABILITY_QOS);
    EXPECT_EQ(qos.history.kind, DDS_KEEP_ALL_HISTORY_QOS);
    ASSERT_EQ(DDS_DataReader_get_qos(bestEffort, &qos), DDS_RETCODE_OK);
    EXPECT_EQ(qos.reliability.kind, DDS_BEST_EFFORT_RELIABILITY_QOS);
    // An unknown profile makes no reader.
    EXPECT_EQ(DDS_Subscriber_create_datareader_with_profile(subscriber_, DDS_Topic_as_topicdescription(topic_),
                                                            "BuiltinQosLib", "No.Such.Profile", nullptr, 0),
              nullptr);
    // The default reader QoS bound to a profile, until a record replaces it.
    ASSERT_EQ(DDS_Subscriber_set_default_datareader_qos_with_profile(subscriber_, nullptr, "Generic.BestEffort"),
              DDS_RETCODE_OK);
    // The topic name need not belong to an existing topic; none called Any is created in this
    // test.
    ASSERT_EQ(DDS_Subscriber_get_default_datareader_qos_w_topic_name(subscriber_, &qos, "Any"), DDS_RETCODE_OK);
    EXPECT_EQ(qos.reliability.kind, DDS_BEST_EFFORT_RELIABILITY_QOS);
    ASSERT_EQ(DDS_Subscriber_set_default_datareader_qos(subscriber_, &DDS_DATAREADER_QOS_DEFAULT), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_Subscriber_get_default_datareader_qos(subscriber_, &qos), DDS_RETCODE_OK);
    EXPECT_EQ(qos.reliability.kind, DDS_BEST_EFFORT_RELIABILITY_QOS);  // the built-in reader default
    // The same call with null names failed at the start of the test. It succeeds now because a
    // default profile has been set since, and the reader default turns reliable.
    ASSERT_EQ(DDS_Subscriber_set_default_datareader_qos_with_profile(subscriber_, nullptr, nullptr), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_Subscriber_get_default_datareader_qos(subscriber_, &qos), DDS_RETCODE_OK);
    EXPECT_EQ(qos.reliability.kind, DDS_RELIABLE_RELIABILITY_QOS);

    // A reader's QoS from a profile: the same is accepted, another reliability refused.
    EXPECT_EQ(DDS_DataReader_set_qos_with_profile(strict, nullptr, nullptr), DDS_RETCODE_OK);
    // The library again comes from the default. The profile exists, but it would switch a reliable
    // reader to best effort, which cannot be done after enabling.
    EXPECT_EQ(DDS_DataReader_set_qos_with_profile(strict, nullptr, "Generic.BestEffort"),
              DDS_RETCODE_IMMUTABLE_POLICY);
    // A profile that cannot be found is a general error, distinct from the refusal of one that
    // exists but does not fit.
    EXPECT_EQ(DDS_DataReader_set_qos_with_profile(strict, nullptr, "No.Such.Profile"), DDS_RETCODE_ERROR);
    ASSERT_EQ(DDS_DataReader_set_property(strict, "app.note", "one", DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataReader_get_qos(strict, &qos), DDS_RETCODE_OK);
    // The result points into the QoS record, so it has to be used before that record is filled
    // again or finalized.
    const DDS_Property_t *note = DDS_PropertyQosPolicyHelper_lookup_property(&qos.property, "app.note");
    ASSERT_NE(note, nullptr);
    EXPECT_STREQ(note->value, "one");
    // Leaving out the value is refused; it does not serve as a way to remove the property.
    EXPECT_EQ(DDS_DataReader_set_property(strict, "app.note", nullptr, DDS_BOOLEAN_FALSE), DDS_RETCODE_BAD_PARAMETER);

    // The subscriber's own QoS and the participant's with-profile shortcuts.
    EXPECT_EQ(DDS_Subscriber_set_qos_with_profile(subscriber_, nullptr, nullptr), DDS_RETCODE_OK);
    // The new subscriber's pointer is not kept; only the success of the creation matters here.
    EXPECT_NE(DDS_DomainParticipant_create_subscriber_with_profile(participant_, "BuiltinQosLib",
                                                                   "Generic.StrictReliable", nullptr, 0),
              nullptr);
    DDS_DataReader *shortcut = DDS_DomainParticipant_create_datareader_with_profile(
            participant_, DDS_Topic_as_topicdescription(topic_), "BuiltinQosLib", "Generic.StrictReliable", nullptr,
            0);
    ASSERT_NE(shortcut, nullptr);
    ASSERT_EQ(DDS_DataReader_get_qos(shortcut, &qos), DDS_RETCODE_OK);
    // Keep-all history, as on the first strict reader, shows that the participant's shortcut
    // applied the named profile.
    EXPECT_EQ(qos.history.kind, DDS_KEEP_ALL_HISTORY_QOS);
    DDS_DataReaderQos_finalize(&qos);
}

}  // namespace
