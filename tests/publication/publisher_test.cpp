// Publishers through the participant: creation, deletion and its refusals, the implicit
// publisher, listing and lookup, QoS with its immutable policies, the listener and its mask, and
// the group operations.
#include <cstring>
#include <functional>

#include "domain/dds_c_domain_participant_flow_controllers_impl.h"
#include "publication/dds_c_publisher_impl.h"
#include "publication_fixture.h"

namespace {

using pubtest::PublicationTest;
using pubtest::PublisherQos;
using pubtest::WriterQos;

// Drives the publisher side of the DDS C API against a live participant and checks return codes,
// read-back state and captured log text. Each test starts from the fixture's enabled participant_
// with its topics "Shapes" (keyed) and "Notes" (unkeyed), creates publishers and writers on them,
// and leaves what remains to TearDown, which deletes the contained entities of participant_ and
// other_. A second participant therefore has to be stored in other_, or nothing deletes it. QoS
// records own heap strings and sequences, so they live in the self-finalizing wrappers. ASSERT
// guards what later lines depend on, EXPECT states the facts under test.
class PublisherTest : public PublicationTest {};

// Lists into an empty owning sequence, which grows to fit, so its length is the number of
// publishers listed. The check inside is an EXPECT because googletest's ASSERT macros return
// without a value and cannot be used in a function that returns one.
DDS_Long publisherCount(DDS_DomainParticipant *participant)
{
    // The sequence allocates its own buffer while it is filled, so it has to be finalized once the
    // length has been read.
    DDS_PublisherSeq publishers = DDS_SEQUENCE_INITIALIZER;
    EXPECT_EQ(DDS_DomainParticipant_get_publishers(participant, &publishers), DDS_RETCODE_OK);
    const DDS_Long length = DDS_PublisherSeq_get_length(&publishers);
    DDS_PublisherSeq_finalize(&publishers);
    return length;
}

// A publisher of an enabled participant is enabled at once and listed; it cannot be deleted by
// another participant or while it holds a writer; once empty it goes.
TEST_F(PublisherTest, CreateListDeleteAndItsRefusals)
{
    DDS_Publisher *publisher = createPublisher();
    ASSERT_NE(publisher, nullptr);
    EXPECT_TRUE(DDS_Entity_is_enabled(DDS_Publisher_as_entity(publisher)));
    EXPECT_EQ(DDS_Publisher_get_participant(publisher), participant_);
    EXPECT_EQ(DDS_Entity_get_entity_kind(DDS_Publisher_as_entity(publisher)), DDS_PUBLISHER_ENTITY_KIND);
    EXPECT_EQ(publisherCount(participant_), 1);

    // Plays the participant that does not own the publisher. Keeping it in other_ lets TearDown
    // delete it even when a later ASSERT leaves the test early.
    other_ = createParticipant();
    ASSERT_NE(other_, nullptr);
    EXPECT_EQ(DDS_DomainParticipant_delete_publisher(other_, publisher), DDS_RETCODE_PRECONDITION_NOT_MET);

    // Creating a writer straight after the refused deletion also shows that the refusal left the
    // publisher usable.
    DDS_DataWriter *writer = createWriter(publisher, shapeTopic_);
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(DDS_DomainParticipant_delete_publisher(participant_, publisher), DDS_RETCODE_PRECONDITION_NOT_MET);
    // The count is still 1 after the second refusal, so a refused deletion does not take the
    // publisher off the participant's list either.
    EXPECT_EQ(publisherCount(participant_), 1);
    // The writer has to go first: the same delete_publisher call that was refused with
    // PRECONDITION_NOT_MET succeeds as soon as the publisher is empty.
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher, writer), DDS_RETCODE_OK);

    EXPECT_EQ(DDS_DomainParticipant_delete_publisher(participant_, publisher), DDS_RETCODE_OK);
    EXPECT_EQ(publisherCount(participant_), 0);
}

// Deleting the contained entities deletes every writer, also one marked as a meta entity, which
// the publisher's listing leaves out; the emptied publisher can then go.
TEST_F(PublisherTest, DeleteContainedEntitiesTakesMetaWritersToo)
{
    DDS_Publisher *publisher = createPublisher();
    ASSERT_NE(publisher, nullptr);
    WriterQos qos;
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher, &qos.value), DDS_RETCODE_OK);
    // Only this flag differs from the publisher's default writer QoS. The writer on "Notes" gets
    // it and the writer on "Shapes" does not, so the two ways of counting below can be told apart:
    // 1 listed, 2 iterated.
    qos.value.protocol.meta_entity = DDS_BOOLEAN_TRUE;
    ASSERT_NE(createWriter(publisher, noteTopic_, &qos.value), nullptr);
    ASSERT_NE(createWriter(publisher, shapeTopic_), nullptr);
    DDS_DataWriterSeq listed = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_Publisher_get_all_datawriters(publisher, &listed), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataWriterSeq_get_length(&listed), 1);
    DDS_DataWriterSeq_finalize(&listed);
    // The group's own iteration sees both.
    DAVEPsGroupIterator *iterator = nullptr;
    DDS_Long count = 0;
    // Begin hands out both the iterator and the number of writers it will cover. The walk is ended
    // with the matching end call before the deletion below changes the group.
    ASSERT_EQ(DDS_Publisher_begin_get_datawritersI(publisher, &iterator, &count), DDS_RETCODE_OK);
    EXPECT_EQ(count, 2);
    // Starts as an error so that the OK checked after the loop must have been written by the
    // iteration. A NULL writer alone would not tell the end of the walk from a failure.
    DDS_ReturnCode_t next = DDS_RETCODE_ERROR;
    int walked = 0;
    while (DDS_Publisher_get_next_writerI(publisher, &next, iterator) != nullptr) {
        ++walked;
    }
    EXPECT_EQ(next, DDS_RETCODE_OK);
    EXPECT_EQ(walked, 2);
    EXPECT_EQ(DDS_Publisher_end_get_datawritersI(publisher, iterator), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Publisher_delete_contained_entities(publisher), DDS_RETCODE_OK);
    // Looks up by topic name, not by writer name. "Notes" is the topic of the meta writer, the one
    // get_all_datawriters did not report, so its removal is checked directly.
    EXPECT_EQ(DDS_Publisher_lookup_datawriter(publisher, DDS_TopicDescription_get_name(
                                                                 DDS_Topic_as_topicdescription(noteTopic_))),
              nullptr);
    // A publisher that still holds a writer is refused with PRECONDITION_NOT_MET, so OK here is a
    // second proof that both writers are gone.
    EXPECT_EQ(DDS_DomainParticipant_delete_publisher(participant_, publisher), DDS_RETCODE_OK);
}

TEST_F(PublisherTest, BadArgumentsAreRefused)
{
    DDS_Publisher *publisher = createPublisher();
    ASSERT_NE(publisher, nullptr);
    // Calls that return an entity report a bad argument as NULL, while calls that return a code
    // report BAD_PARAMETER. The expectations below follow that split.
    EXPECT_EQ(DDS_DomainParticipant_create_publisher(nullptr, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0), nullptr);
    // A NULL QoS does not stand for the default; a caller who wants the default passes
    // DDS_PUBLISHER_QOS_DEFAULT.
    EXPECT_EQ(DDS_DomainParticipant_create_publisher(participant_, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(DDS_DomainParticipant_delete_publisher(nullptr, publisher), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DomainParticipant_delete_publisher(participant_, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_Publisher_get_participant(nullptr), nullptr);
    EXPECT_EQ(DDS_DomainParticipant_get_publishers(participant_, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DomainParticipant_lookup_publisher_by_name(participant_, nullptr), nullptr);
    PublisherQos qos;
    EXPECT_EQ(DDS_Publisher_get_qos(nullptr, &qos.value), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_Publisher_get_qos(publisher, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_Publisher_set_qos(publisher, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_Publisher_get_builtin_topic_key(publisher, nullptr), DDS_RETCODE_BAD_PARAMETER);
    // Deleting a NULL writer from a valid publisher is accepted as nothing to do. The publisher
    // argument is still checked, so the next line, with both NULL, gets BAD_PARAMETER.
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher, nullptr), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Publisher_delete_datawriter(nullptr, nullptr), DDS_RETCODE_BAD_PARAMETER);
}

// The implicit publisher is made by the first writer created through the participant, is then
// the one the participant reports, and after its deletion the next shortcut makes a new one.
TEST_F(PublisherTest, ImplicitPublisherHoldsTheShortcutWriters)
{
    // No publisher is passed, so the participant has to supply one. The writer's own get_publisher
    // then tells which publisher that was.
    DDS_DataWriter *writer = DDS_DomainParticipant_create_datawriter(participant_, shapeTopic_,
                                                                     &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(writer, nullptr);
    DDS_Publisher *implicit = DDS_DataWriter_get_publisher(writer);
    ASSERT_NE(implicit, nullptr);
    // This getter creates an implicit publisher when there is none, as the end of the test shows,
    // so equality here means it returned the existing one instead of adding another.
    EXPECT_EQ(DDS_DomainParticipant_get_implicit_publisher(participant_), implicit);
    EXPECT_TRUE(DDS_Entity_is_enabled(DDS_Publisher_as_entity(implicit)));

    // A writer of another publisher is refused by the shortcut.
    DDS_Publisher *explicitPublisher = createPublisher();
    ASSERT_NE(explicitPublisher, nullptr);
    // Belongs to a publisher made by hand. It outlives the refused shortcut deletion and is left,
    // with its publisher, for TearDown.
    DDS_DataWriter *elsewhere = createWriter(explicitPublisher, noteTopic_);
    ASSERT_NE(elsewhere, nullptr);
    EXPECT_EQ(DDS_DomainParticipant_delete_datawriter(participant_, elsewhere), DDS_RETCODE_PRECONDITION_NOT_MET);

    // The writer goes before its publisher because the implicit publisher, like any other, cannot
    // be deleted while it holds a writer.
    EXPECT_EQ(DDS_DomainParticipant_delete_datawriter(participant_, writer), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_publisher(participant_, implicit), DDS_RETCODE_OK);
    // Asking for the implicit publisher after its deletion creates a fresh one. Comparing it with
    // the old pointer would prove nothing, since a freed address may be handed out again; the
    // count below is the evidence.
    DDS_Publisher *again = DDS_DomainParticipant_get_implicit_publisher(participant_);
    ASSERT_NE(again, nullptr);
    // The two are explicitPublisher and the new implicit one; the deleted implicit publisher no
    // longer counts.
    EXPECT_EQ(publisherCount(participant_), 2);
}

// A lending sequence too short keeps what fits and says OUT_OF_RESOURCES; an owning one grows.
TEST_F(PublisherTest, ListingFillsWhatTheSequenceHolds)
{
    ASSERT_NE(createPublisher(), nullptr);
    ASSERT_NE(createPublisher(), nullptr);
    ASSERT_NE(createPublisher(), nullptr);
    DDS_Publisher *buffer[2] = {nullptr, nullptr};
    DDS_PublisherSeq lent = DDS_SEQUENCE_INITIALIZER;
    // Lends a buffer with length 0 and maximum 2. The sequence does not own this memory and cannot
    // enlarge it, so of the three publishers two are stored and the call reports OUT_OF_RESOURCES.
    ASSERT_TRUE(DDS_PublisherSeq_loan_contiguous(&lent, buffer, 0, 2));
    EXPECT_EQ(DDS_DomainParticipant_get_publishers(participant_, &lent), DDS_RETCODE_OUT_OF_RESOURCES);
    EXPECT_EQ(DDS_PublisherSeq_get_length(&lent), 2);
    EXPECT_NE(buffer[0], nullptr);
    EXPECT_NE(buffer[1], nullptr);
    // The loan is returned before the stack buffer goes out of scope. The owning sequence in
    // publisherCount then lists all 3 for the same participant.
    DDS_PublisherSeq_unloan(&lent);
    EXPECT_EQ(publisherCount(participant_), 3);
}

// A writer's creation names why it refused (an enabled publisher with a disabled topic, a durable
// writer history with batching) and, at local-status verbosity, the topic of a writer created;
// the unsupported combination is refused as a publisher default too.
TEST_F(PublisherTest, WriterCreationRefusalsNameTheirReason)
{
    DDS_Publisher *publisher = createPublisher();
    ASSERT_NE(publisher, nullptr);
    {
        // The verbosity must be raised before the writer is created, or the status line would not
        // be logged. Creation and deletion both happen inside this block so that one capture sees
        // both lines, each exactly once.
        testsupport::LogVerbosity verbosity(KOVA_CONFIG_LOG_VERBOSITY_STATUS_LOCAL);
        testsupport::LogCapture capture;
        DDS_DataWriter *writer = createWriter(publisher, shapeTopic_);
        ASSERT_NE(writer, nullptr);
        EXPECT_EQ(capture.count("created writer: topic=Shapes"), 1u) << capture.joined();
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher, writer), DDS_RETCODE_OK);
        EXPECT_EQ(capture.count("deleted writer: topic=Shapes"), 1u) << capture.joined();
    }

    // A participant that does not enable what it creates: its topic stays disabled while its
    // publisher is enabled by hand.
    DDS_Topic *late = createNonEnablingParticipant();
    ASSERT_NE(late, nullptr);
    // Guards the premise: with an enabled topic the refusal further down would not occur for the
    // reason being tested.
    ASSERT_FALSE(DDS_Entity_is_enabled(DDS_Topic_as_entity(late)));
    // other_ does not enable what it creates, so this publisher starts disabled and is enabled by
    // hand. That step matters, because a disabled publisher accepts a writer on a disabled topic,
    // as the next test does.
    DDS_Publisher *enabled = DDS_DomainParticipant_create_publisher(other_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(enabled, nullptr);
    ASSERT_EQ(DDS_Entity_enable(DDS_Publisher_as_entity(enabled)), DDS_RETCODE_OK);
    {
        testsupport::LogCapture capture;
        EXPECT_EQ(createWriter(enabled, late), nullptr);
        // The refusal logs two lines, the cause and then the general failure to create, and each
        // must appear once.
        EXPECT_EQ(capture.count("ERROR: topic is not enabled"), 1u) << capture.joined();
        EXPECT_EQ(capture.count("Failed to create: DataWriter"), 1u) << capture.joined();
    }

    WriterQos qos;
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher, &qos.value), DDS_RETCODE_OK);
    // The property and batching are each half of the refused combination, so both have to be set.
    // The property goes into the record's own sequence, which the WriterQos wrapper finalizes.
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_add_property(&qos.value.property, "dds.data_writer.history.plugin_name",
                                                       "dds.data_writer.history.odbc_plugin.builtin",
                                                       DDS_BOOLEAN_FALSE),
              DDS_RETCODE_OK);
    qos.value.batch.enable = DDS_BOOLEAN_TRUE;
    {
        testsupport::LogCapture capture;
        EXPECT_EQ(DDS_Publisher_create_datawriter(publisher, shapeTopic_, &qos.value, nullptr, 0), nullptr);
        EXPECT_EQ(DDS_Publisher_set_default_datawriter_qos(publisher, &qos.value), DDS_RETCODE_UNSUPPORTED);
        // The count is 2 because one capture spans two refusals, one line from create_datawriter
        // and one from set_default_datawriter_qos. Adding another refused call to this block
        // changes the number.
        EXPECT_EQ(capture.count("unsupported durable writer history and batch"), 2u) << capture.joined();
    }
}

// A publisher that enables its writers with it leaves a writer of a disabled topic disabled, and
// that writer's own enabling is refused until its topic is enabled; a writer of an enabled topic
// is enabled with the publisher.
TEST_F(PublisherTest, AWriterOfADisabledTopicStaysDisabledWithItsPublisher)
{
    DDS_Topic *late = createNonEnablingParticipant();
    ASSERT_NE(late, nullptr);
    // createTopics returns only the "Shapes" topic, so the "Notes" topic of the same participant
    // is fetched by name. It is enabled by hand because other_ enables nothing on its own.
    DDS_Topic *ready = DDS_Topic_narrow(DDS_DomainParticipant_lookup_topicdescription(other_, "Notes"));
    ASSERT_NE(ready, nullptr);
    ASSERT_EQ(DDS_Entity_enable(DDS_Topic_as_entity(ready)), DDS_RETCODE_OK);
    // The publisher enables what it creates; it is itself created disabled by the participant.
    DDS_Publisher *publisher = DDS_DomainParticipant_create_publisher(other_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(publisher, nullptr);
    ASSERT_FALSE(DDS_Entity_is_enabled(DDS_Publisher_as_entity(publisher)));
    // Both creations succeed although one topic is disabled, because the publisher is still
    // disabled too. Enabling the publisher first would make this creation fail, as
    // WriterCreationRefusalsNameTheirReason shows.
    DDS_DataWriter *waiting = createWriter(publisher, late);
    DDS_DataWriter *served = createWriter(publisher, ready);
    ASSERT_NE(waiting, nullptr);
    ASSERT_NE(served, nullptr);
    // Returns OK even though one of its two writers cannot be enabled, so the return code does not
    // promise that every writer is enabled afterwards.
    ASSERT_EQ(DDS_Entity_enable(DDS_Publisher_as_entity(publisher)), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_Entity_is_enabled(DDS_DataWriter_as_entity(served)));
    EXPECT_FALSE(DDS_Entity_is_enabled(DDS_DataWriter_as_entity(waiting)));
    {
        testsupport::LogCapture capture;
        EXPECT_EQ(DDS_Entity_enable(DDS_DataWriter_as_entity(waiting)), DDS_RETCODE_PRECONDITION_NOT_MET);
        EXPECT_EQ(capture.count("associated topic is not enabled"), 1u) << capture.joined();
    }
    EXPECT_FALSE(DDS_Entity_is_enabled(DDS_DataWriter_as_entity(waiting)));
    // The order is topic first, then writer: the very call that was refused with
    // PRECONDITION_NOT_MET succeeds once the topic is enabled.
    ASSERT_EQ(DDS_Entity_enable(DDS_Topic_as_entity(late)), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Entity_enable(DDS_DataWriter_as_entity(waiting)), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_Entity_is_enabled(DDS_DataWriter_as_entity(waiting)));
}

// The first publisher whose QoS carries the name; unnamed publishers never match.
TEST_F(PublisherTest, LookupByName)
{
    PublisherQos qos;
    ASSERT_EQ(DDS_PublisherQos_get_defaultI(&qos.value), DDS_RETCODE_OK);
    ASSERT_NE(createPublisher(), nullptr);   // unnamed
    // The QoS record owns its name and frees it when finalized, so the name has to be a heap copy
    // from DDS_String_dup, not a literal.
    qos.value.publisher_name.name = DDS_String_dup("alpha");
    DDS_Publisher *alpha = createPublisher(&qos.value);
    ASSERT_NE(alpha, nullptr);
    // Frees the old name before the pointer is overwritten, or it would leak. The publisher does
    // not depend on this string: the lookup of "alpha" below still succeeds after it is gone.
    DDS_String_free(qos.value.publisher_name.name);
    qos.value.publisher_name.name = DDS_String_dup("beta");
    DDS_Publisher *beta = createPublisher(&qos.value);
    ASSERT_NE(beta, nullptr);
    EXPECT_EQ(DDS_DomainParticipant_lookup_publisher_by_name(participant_, "alpha"), alpha);
    EXPECT_EQ(DDS_DomainParticipant_lookup_publisher_by_name(participant_, "beta"), beta);
    EXPECT_EQ(DDS_DomainParticipant_lookup_publisher_by_name(participant_, "gamma"), nullptr);
}

// A writer made together with its topic (found or created by name) goes with it.
TEST_F(PublisherTest, WriterWithItsOwnTopic)
{
    DDS_Publisher *publisher = createPublisher();
    ASSERT_NE(publisher, nullptr);
    // "OwnTopic" does not exist yet, so this call creates it, using the type "Shape" that the
    // fixture registered with the participant. The text "own writer" comes back in the log when
    // the argument is refused, as the end of the test checks.
    DDS_DataWriter *writer = DDS_Publisher_assert_topic_and_create_datawriterI(
            publisher, "caller", "own writer", "OwnTopic", "Shape", &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(writer, nullptr);
    EXPECT_STREQ(DDS_TopicDescription_get_name(DDS_Topic_as_topicdescription(DDS_DataWriter_get_topic(writer))),
                 "OwnTopic");
    EXPECT_EQ(DDS_Publisher_release_topic_and_delete_datawriterI(publisher, "caller", "own writer", writer),
              DDS_RETCODE_OK);
    // A zero timeout makes find_topic answer at once instead of waiting for the topic to appear,
    // so NULL means that the topic went with its writer.
    const DDS_Duration_t none = {0, 0};
    EXPECT_EQ(DDS_DomainParticipant_find_topic(participant_, "OwnTopic", &none), nullptr);
    testsupport::LogCapture log;
    // Unlike DDS_Publisher_delete_datawriter, which accepts a NULL writer, this call refuses one
    // and names it in the log by the description passed in.
    EXPECT_EQ(DDS_Publisher_release_topic_and_delete_datawriterI(publisher, "caller", "own writer", nullptr),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("Bad parameter: own writer")) << log.joined();
}

// The mutable policies change and read back; the policies fixed at creation refuse a change and
// leave the publisher as it was.
TEST_F(PublisherTest, QosMutableAndImmutablePolicies)
{
    DDS_Publisher *publisher = createPublisher();
    ASSERT_NE(publisher, nullptr);
    PublisherQos qos;
    ASSERT_EQ(DDS_Publisher_get_qos(publisher, &qos.value), DDS_RETCODE_OK);
    // Sets both length and maximum to 2 so that the two slots exist before they are assigned. The
    // strings stored there belong to the record and are freed with it.
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&qos.value.partition.name, 2, 2));
    *DDS_StringSeq_get_reference(&qos.value.partition.name, 0) = DDS_String_dup("red");
    *DDS_StringSeq_get_reference(&qos.value.partition.name, 1) = DDS_String_dup("blue");
    EXPECT_EQ(DDS_Publisher_set_qos(publisher, &qos.value), DDS_RETCODE_OK);
    // Read once after the accepted change and kept as the baseline. Each refused case below is
    // compared with it, partition names included, so a change that was applied in part before the
    // refusal would show.
    PublisherQos back;
    ASSERT_EQ(DDS_Publisher_get_qos(publisher, &back.value), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_StringSeq_get_length(&back.value.partition.name), 2);
    EXPECT_STREQ(*DDS_StringSeq_get_reference(&back.value.partition.name, 0), "red");
    EXPECT_STREQ(*DDS_StringSeq_get_reference(&back.value.partition.name, 1), "blue");

    // One attempted change: a label for failure messages, the edit to make, the code expected and
    // a piece of the log line. The edits capture nothing, so plain function pointers can hold
    // them.
    struct Case {
        const char *what;
        void (*change)(DDS_PublisherQos *);
        DDS_ReturnCode_t expected;
        const char *logged;
    };
    const Case cases[] = {
            {"exclusive area level", [](DDS_PublisherQos *q) { q->exclusive_area.level = 7; },
             DDS_RETCODE_IMMUTABLE_POLICY, "Trying to change immutable policy exclusive_area"},
            {"asynchronous write", [](DDS_PublisherQos *q) {
                 // Flips the current value instead of setting a fixed one, so the change is real
                 // whatever the default is.
                 q->asynchronous_publisher.disable_asynchronous_write = !q->asynchronous_publisher.disable_asynchronous_write;
             },
             DDS_RETCODE_IMMUTABLE_POLICY, "Trying to change immutable policy disable_asynchronous_write"},
            {"vendor specific", [](DDS_PublisherQos *q) { q->protocol.vendor_specific_entity = DDS_BOOLEAN_TRUE; },
             DDS_RETCODE_IMMUTABLE_POLICY, "Trying to change immutable policy vendor_specific_entity"},
            {"spinning batch", [](DDS_PublisherQos *q) {
                 // Neither field is enough alone: spinning is refused only while asynchronous
                 // batching is on. The refusal is for the combination, which is why this case
                 // expects UNSUPPORTED and not IMMUTABLE_POLICY.
                 q->asynchronous_publisher.disable_asynchronous_batch = DDS_BOOLEAN_FALSE;
                 q->asynchronous_publisher.asynchronous_batch_blocking_kind = DDS_SPIN_BLOCKING_KIND;
             },
             DDS_RETCODE_UNSUPPORTED, "unsupported batching blockind kind"},
    };
    for (const Case &c : cases) {
        // Each case starts from a fresh copy of the publisher's QoS, so an edit from one case
        // cannot reach the next and cause the refusal there.
        PublisherQos changed;
        ASSERT_EQ(DDS_Publisher_get_qos(publisher, &changed.value), DDS_RETCODE_OK);
        c.change(&changed.value);
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_Publisher_set_qos(publisher, &changed.value), c.expected) << c.what;
        EXPECT_TRUE(log.contains(c.logged)) << c.what << ": " << log.joined();
        PublisherQos after;
        ASSERT_EQ(DDS_Publisher_get_qos(publisher, &after.value), DDS_RETCODE_OK);
        EXPECT_TRUE(DDS_PublisherQos_equals(&after.value, &back.value)) << c.what;
    }
    // The same spinning batch is refused at creation, accepted with batching off.
    PublisherQos spinning;
    ASSERT_EQ(DDS_PublisherQos_get_defaultI(&spinning.value), DDS_RETCODE_OK);
    spinning.value.asynchronous_publisher.disable_asynchronous_batch = DDS_BOOLEAN_FALSE;
    spinning.value.asynchronous_publisher.asynchronous_batch_blocking_kind = DDS_SPIN_BLOCKING_KIND;
    EXPECT_EQ(createPublisher(&spinning.value), nullptr);
    // Flips only the batching switch and keeps the spinning kind. Acceptance now shows that the
    // pair was refused before, not the kind by itself.
    spinning.value.asynchronous_publisher.disable_asynchronous_batch = DDS_BOOLEAN_TRUE;
    EXPECT_NE(createPublisher(&spinning.value), nullptr);
}

// Never needs to do anything: the test only compares its address after reading the listener back.
// Its signature has to match the on_publication_matched field.
void onMatched(void *, DDS_DataWriter *, const DDS_PublicationMatchedStatus *) {}

// A status of the mask needs its callback; a NULL listener clears every stored callback.
TEST_F(PublisherTest, ListenerAndItsMask)
{
    DDS_PublisherListener listener = DDS_PublisherListener_INITIALIZER;
    // The initialized listener has no callbacks, so asking for publication-matched needs one that
    // is missing. Creation reports this as NULL, while set_listener on an existing publisher
    // reports BAD_PARAMETER.
    EXPECT_EQ(DDS_DomainParticipant_create_publisher(participant_, &DDS_PUBLISHER_QOS_DEFAULT, &listener,
                                                     DDS_PUBLICATION_MATCHED_STATUS),
              nullptr);
    DDS_Publisher *publisher = createPublisher();
    ASSERT_NE(publisher, nullptr);
    EXPECT_EQ(DDS_Publisher_set_listener(publisher, &listener, DDS_PUBLICATION_MATCHED_STATUS),
              DDS_RETCODE_BAD_PARAMETER);
    // Bits that need no callback, and mask 0, are accepted.
    EXPECT_EQ(DDS_Publisher_set_listener(publisher, &listener, 0x40000000u), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Publisher_set_listener(publisher, &listener, 0), DDS_RETCODE_OK);
    listener.on_publication_matched = onMatched;
    int data = 0;
    // The publisher stores the address of a local variable from the next call on. The NULL
    // listener further down removes it again, and that has to happen before the function returns.
    listener.listener_data = &data;
    EXPECT_EQ(DDS_Publisher_set_listener(publisher, &listener, DDS_PUBLICATION_MATCHED_STATUS), DDS_RETCODE_OK);
    DDS_PublisherListener back = DDS_Publisher_get_listener(publisher);
    EXPECT_EQ(back.on_publication_matched, onMatched);
    EXPECT_EQ(back.listener_data, &data);
    // The mask still names a status, yet no callback is demanded, because a NULL listener means
    // clearing. Both the callback and listener_data read back as NULL.
    EXPECT_EQ(DDS_Publisher_set_listener(publisher, nullptr, DDS_PUBLICATION_MATCHED_STATUS), DDS_RETCODE_OK);
    back = DDS_Publisher_get_listener(publisher);
    EXPECT_EQ(back.on_publication_matched, nullptr);
    EXPECT_EQ(back.listener_data, nullptr);
    const DDS_PublisherListener none = DDS_Publisher_get_listener(nullptr);
    EXPECT_EQ(none.on_publication_matched, nullptr);
}

// The group operations need an enabled publisher; on one they pass through to the core.
TEST_F(PublisherTest, GroupOperations)
{
    // Created disabled, unlike the participant of createNonEnablingParticipant, which is enabled
    // itself but does not enable what it creates. The publisher made from it starts out disabled.
    other_ = createParticipant(false);
    ASSERT_NE(other_, nullptr);
    DDS_Publisher *disabled =
            DDS_DomainParticipant_create_publisher(other_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(disabled, nullptr);
    EXPECT_FALSE(DDS_Entity_is_enabled(DDS_Publisher_as_entity(disabled)));
    // One second, given as seconds and nanoseconds. The lambdas in the table below capture it by
    // reference, so it has to outlive them.
    const DDS_Duration_t second = {1, 0};
    {
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_Publisher_begin_coherent_changes(disabled), DDS_RETCODE_NOT_ENABLED);
        EXPECT_TRUE(log.contains("not enabled")) << log.joined();
        // "entity not enabled" contains "not enabled", so the previous check alone would accept
        // either wording. The two together pin down which message is logged.
        EXPECT_FALSE(log.contains("entity not enabled")) << log.joined();
    }
    // Each operation pushes its activity at its own point: the refusal lines of resume and of the
    // wait for acknowledgments come before it, those of the wait for asynchronous publishing after.
    struct Refusal {
        const char *activity;
        // True when the refusal's log line carries the activity tag, that is, when the activity
        // was already pushed at the point of refusal. The calls capture local variables, hence
        // std::function and not a function pointer.
        bool underIt;
        std::function<DDS_ReturnCode_t()> call;
        DDS_ReturnCode_t expected;
    };
    // The publisher is disabled in every row, yet a NULL duration gives BAD_PARAMETER, so the
    // argument is checked before the enabled state. The two asynchronous rows place the push
    // between those checks: the NULL duration is refused without the tag, the disabled publisher
    // with it.
    const Refusal refusals[] = {
            {"|RESUME]", false, [&] { return DDS_Publisher_resume_publications(disabled); }, DDS_RETCODE_NOT_ENABLED},
            {"|WAIT FOR ACKS]", false, [&] { return DDS_Publisher_wait_for_acknowledgments(disabled, &second); },
             DDS_RETCODE_NOT_ENABLED},
            {"|WAIT FOR ACKS]", false, [&] { return DDS_Publisher_wait_for_acknowledgments(disabled, nullptr); },
             DDS_RETCODE_BAD_PARAMETER},
            {"|WAIT FOR ASYNC_PUB]", true,
             [&] { return DDS_Publisher_wait_for_asynchronous_publishing(disabled, &second); }, DDS_RETCODE_NOT_ENABLED},
            {"|WAIT FOR ASYNC_PUB]", false,
             [&] { return DDS_Publisher_wait_for_asynchronous_publishing(disabled, nullptr); },
             DDS_RETCODE_BAD_PARAMETER},
    };
    for (const Refusal &refusal : refusals) {
        testsupport::LogCapture log;
        EXPECT_EQ(refusal.call(), refusal.expected) << refusal.activity;
        // Compares the presence of the tag with the expected flag, so a tag that appears where it
        // should not fails as surely as a missing one.
        EXPECT_EQ(log.contains(refusal.activity), refusal.underIt) << log.joined();
    }
    EXPECT_EQ(DDS_Publisher_suspend_publications(nullptr), DDS_RETCODE_BAD_PARAMETER);

    DDS_Publisher *publisher = createPublisher();
    ASSERT_NE(publisher, nullptr);
    // Suspend is matched by resume, and begin by end, so the publisher is left in its normal state
    // for the waits below.
    EXPECT_EQ(DDS_Publisher_suspend_publications(publisher), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Publisher_resume_publications(publisher), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Publisher_begin_coherent_changes(publisher), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Publisher_end_coherent_changes(publisher), DDS_RETCODE_OK);
    // The publisher has no writers, so nothing is outstanding and both waits can succeed within
    // their one-second limit.
    EXPECT_EQ(DDS_Publisher_wait_for_acknowledgments(publisher, &second), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Publisher_wait_for_asynchronous_publishing(publisher, &second), DDS_RETCODE_OK);
}

}  // namespace

namespace {

using pubtest::WriterQos;

// The publisher's profile names fall back to the participant's; writers and publishers made from a
// profile take its QoS; the default writer QoS bound to a profile is used until a record replaces
// it; a writer's QoS replaced by a profile is refused like any other immutable change.
TEST_F(PublisherTest, ProfilesGiveTheQosOfPublishersAndWriters)
{
    // The profiles used here with "Shapes" and "Notes" are the ones SetUp resolves beforehand,
    // since the loaded profiles keep what a first resolution builds. A test that uses another
    // profile or topic name needs that pair added to the loops in SetUp.
    DDS_Publisher *publisher = createPublisher();
    ASSERT_NE(publisher, nullptr);
    EXPECT_EQ(DDS_Publisher_get_default_profile(publisher), nullptr);
    // No profile anywhere: the profile operations without names are refused.
    EXPECT_EQ(DDS_Publisher_set_default_datawriter_qos_with_profile(publisher, nullptr, nullptr), DDS_RETCODE_ERROR);
    EXPECT_EQ(DDS_Publisher_create_datawriter_with_profile(publisher, shapeTopic_, nullptr, nullptr, nullptr, 0),
              nullptr);
    // A library that was not loaded is refused and not remembered: the getter below still returns
    // NULL.
    EXPECT_EQ(DDS_Publisher_set_default_library(publisher, "NoSuchLibrary"), DDS_RETCODE_ERROR);
    EXPECT_EQ(DDS_Publisher_get_default_library(publisher), nullptr);

    // The participant's names apply until the publisher has its own.
    ASSERT_EQ(DDS_DomainParticipant_set_default_library(participant_, "BuiltinQosLib"), DDS_RETCODE_OK);
    EXPECT_STREQ(DDS_Publisher_get_default_library(publisher), "BuiltinQosLib");
    // The library is NULL, so the participant's "BuiltinQosLib" is searched. That library exists,
    // so the error comes from the unknown profile name.
    EXPECT_EQ(DDS_Publisher_set_default_profile(publisher, nullptr, "No.Such.Profile"), DDS_RETCODE_ERROR);
    ASSERT_EQ(DDS_Publisher_set_default_profile(publisher, nullptr, "Generic.StrictReliable"), DDS_RETCODE_OK);
    // The profile was set with a NULL library, yet its library reads back as "BuiltinQosLib", the
    // name it was resolved with.
    EXPECT_STREQ(DDS_Publisher_get_default_profile_library(publisher), "BuiltinQosLib");
    // Inheritance runs one way: the publisher falls back to the participant's names, but its own
    // default profile does not appear on the participant.
    EXPECT_EQ(DDS_DomainParticipant_get_default_profile(participant_), nullptr);

    // With both names NULL the publisher's default profile applies. The same call was refused
    // earlier, when no default had been set, and now gives the reliable, keep-all writer of
    // Generic.StrictReliable.
    DDS_DataWriter *strict =
            DDS_Publisher_create_datawriter_with_profile(publisher, shapeTopic_, nullptr, nullptr, nullptr, 0);
    ASSERT_NE(strict, nullptr);
    WriterQos qos;
    ASSERT_EQ(DDS_DataWriter_get_qos(strict, &qos.value), DDS_RETCODE_OK);
    EXPECT_EQ(qos.value.reliability.kind, DDS_RELIABLE_RELIABILITY_QOS);
    EXPECT_EQ(qos.value.history.kind, DDS_KEEP_ALL_HISTORY_QOS);

    // Same profile again: nothing changes; another reliability: refused, the writer unchanged.
    EXPECT_EQ(DDS_DataWriter_set_qos_with_profile(strict, nullptr, nullptr), DDS_RETCODE_OK);
    // The two refusals differ in code: a known profile that would change the reliability gives
    // IMMUTABLE_POLICY, an unknown profile gives ERROR. The QoS read afterwards shows that neither
    // touched the writer.
    EXPECT_EQ(DDS_DataWriter_set_qos_with_profile(strict, "BuiltinQosLib", "Generic.BestEffort"),
              DDS_RETCODE_IMMUTABLE_POLICY);
    EXPECT_EQ(DDS_DataWriter_set_qos_with_profile(strict, "BuiltinQosLib", "No.Such.Profile"), DDS_RETCODE_ERROR);
    ASSERT_EQ(DDS_DataWriter_get_qos(strict, &qos.value), DDS_RETCODE_OK);
    EXPECT_EQ(qos.value.reliability.kind, DDS_RELIABLE_RELIABILITY_QOS);

    // A bound default writer QoS, then a record that unbinds it.
    ASSERT_EQ(DDS_Publisher_set_default_datawriter_qos_with_profile(publisher, "BuiltinQosLib", "Generic.BestEffort"),
              DDS_RETCODE_OK);
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos_w_topic_name(publisher, &qos.value, "Shapes"), DDS_RETCODE_OK);
    EXPECT_EQ(qos.value.reliability.kind, DDS_BEST_EFFORT_RELIABILITY_QOS);
    // createWriter passes DDS_DATAWRITER_QOS_DEFAULT, which stands for the publisher's current
    // default and not for fixed values, so this writer comes out best-effort from the bound
    // profile.
    DDS_DataWriter *bestEffort = createWriter(publisher, noteTopic_);
    ASSERT_NE(bestEffort, nullptr);
    ASSERT_EQ(DDS_DataWriter_get_qos(bestEffort, &qos.value), DDS_RETCODE_OK);
    EXPECT_EQ(qos.value.reliability.kind, DDS_BEST_EFFORT_RELIABILITY_QOS);
    // Passing the default marker here unbinds the profile and brings the default back to reliable.
    // Writers already created keep the QoS they were made with.
    ASSERT_EQ(DDS_Publisher_set_default_datawriter_qos(publisher, &DDS_DATAWRITER_QOS_DEFAULT), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher, &qos.value), DDS_RETCODE_OK);
    EXPECT_EQ(qos.value.reliability.kind, DDS_RELIABLE_RELIABILITY_QOS);

    // A property added and replaced through the writer's QoS.
    EXPECT_EQ(DDS_DataWriter_set_property(strict, nullptr, "x", DDS_BOOLEAN_FALSE), DDS_RETCODE_BAD_PARAMETER);
    ASSERT_EQ(DDS_DataWriter_set_property(strict, "app.note", "one", DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    // Setting the same name again replaces the value. The lookup below finds "two", so no older
    // "one" is in front of it.
    ASSERT_EQ(DDS_DataWriter_set_property(strict, "app.note", "two", DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataWriter_get_qos(strict, &qos.value), DDS_RETCODE_OK);
    // Points into qos.value, so it is valid only until that record is changed, read into again or
    // finalized.
    const DDS_Property_t *note = DDS_PropertyQosPolicyHelper_lookup_property(&qos.value.property, "app.note");
    ASSERT_NE(note, nullptr);
    EXPECT_STREQ(note->value, "two");

    // The publisher's own QoS, and a publisher and a writer made through the participant.
    EXPECT_EQ(DDS_Publisher_set_qos_with_profile(publisher, nullptr, nullptr), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Publisher_set_qos_with_profile(publisher, "NoSuchLibrary", "Generic.StrictReliable"),
              DDS_RETCODE_ERROR);
    DDS_Publisher *fromProfile = DDS_DomainParticipant_create_publisher_with_profile(
            participant_, "BuiltinQosLib", "Generic.StrictReliable", nullptr, 0);
    EXPECT_NE(fromProfile, nullptr);
    // Made through the participant with no publisher named, so the writer lands in the implicit
    // publisher, just as it does without a profile.
    DDS_DataWriter *shortcut = DDS_DomainParticipant_create_datawriter_with_profile(
            participant_, noteTopic_, "BuiltinQosLib", "Generic.StrictReliable", nullptr, 0);
    ASSERT_NE(shortcut, nullptr);
    EXPECT_EQ(DDS_DataWriter_get_publisher(shortcut), DDS_DomainParticipant_get_implicit_publisher(participant_));
    EXPECT_EQ(DDS_DomainParticipant_set_default_library(participant_, nullptr), DDS_RETCODE_OK);
}

}  // namespace

namespace {

using pubtest::WriterQos;

// Writers found by their names (in a publisher, or through the participant as
// "<publisher>::<writer>" or in the implicit publisher) and by their builtin-topic keys; the
// writer's protocol counters read with and without clearing.
TEST_F(PublisherTest, WritersFoundByNameAndKeyAndTheirProtocolCounters)
{
    PublisherQos publisherQos;
    ASSERT_EQ(DDS_DomainParticipant_get_default_publisher_qos(participant_, &publisherQos.value), DDS_RETCODE_OK);
    // Releases the old string and stores a copy of the new one, so the record still owns its name.
    DDS_String_replace(&publisherQos.value.publisher_name.name, "Pub");
    DDS_Publisher *publisher = createPublisher(&publisherQos.value);
    ASSERT_NE(publisher, nullptr);
    WriterQos qos;
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher, &qos.value), DDS_RETCODE_OK);
    // The same record, and so the same writer name, is used for a writer in "Pub" and for one in
    // the implicit publisher. Only the publisher part of a full name can tell the two apart.
    DDS_String_replace(&qos.value.publication_name.name, "ShapeWriter");
    DDS_DataWriter *named = createWriter(publisher, shapeTopic_, &qos.value);
    ASSERT_NE(named, nullptr);
    DDS_DataWriter *unnamed = createWriter(publisher, noteTopic_);
    ASSERT_NE(unnamed, nullptr);
    DDS_DataWriter *implicit = DDS_DomainParticipant_create_datawriter(participant_, noteTopic_, &qos.value, nullptr, 0);
    ASSERT_NE(implicit, nullptr);

    EXPECT_EQ(DDS_Publisher_lookup_datawriter_by_name(publisher, "ShapeWriter"), named);
    EXPECT_EQ(DDS_Publisher_lookup_datawriter_by_name(publisher, "Nobody"), nullptr);
    EXPECT_EQ(DDS_Publisher_lookup_datawriter_by_name(publisher, nullptr), nullptr);
    // "Pub::ShapeWriter" is looked up in the publisher named "Pub", while a bare "ShapeWriter"
    // searches the implicit publisher only and so finds the other writer. An unknown publisher, a
    // third name part or an empty writer name finds nothing.
    const struct {
        const char *fullName;
        DDS_DataWriter *expected;
    } cases[] = {
            {"Pub::ShapeWriter", named},
            {"ShapeWriter", implicit},
            {"Other::ShapeWriter", nullptr},
            {"Pub::ShapeWriter::More", nullptr},
            {"Pub::", nullptr},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(DDS_DomainParticipant_lookup_datawriter_by_name(participant_, c.fullName), c.expected) << c.fullName;
    }

    DDS_BuiltinTopicKey_t key;
    ASSERT_EQ(DDS_DataWriter_get_builtin_topic_key(unnamed, &key), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Publisher_lookup_datawriter_by_builtin_topic_key(publisher, &key), unnamed);
    DDS_BuiltinTopicKey_t keyedKey;
    ASSERT_EQ(DDS_DataWriter_get_builtin_topic_key(named, &keyedKey), DDS_RETCODE_OK);
    // Whether a writer is keyed is read from the builtin-topic key alone, no writer is passed. The
    // Shape writer's key says keyed, the Note writer's says not, and NULL counts as not keyed.
    EXPECT_EQ(DDS_DataWriter_is_keyed(&keyedKey), DDS_BOOLEAN_TRUE);
    EXPECT_EQ(DDS_DataWriter_is_keyed(&key), DDS_BOOLEAN_FALSE);
    EXPECT_EQ(DDS_DataWriter_is_keyed(nullptr), DDS_BOOLEAN_FALSE);
    EXPECT_FALSE(DDS_Entity_is_vendor_specific(DDS_DataWriter_as_entity(named)));
    EXPECT_FALSE(DDS_Entity_is_vendor_specific(DDS_DomainParticipant_as_entity(participant_)));
    EXPECT_FALSE(DDS_Entity_is_vendor_specific(nullptr));
    // Flipping bits always changes the value, so the key no longer matches the writer it came
    // from. This has to follow the is_keyed check above, which needs the key intact.
    key.value[3] ^= 0x7f;
    EXPECT_EQ(DDS_Publisher_lookup_datawriter_by_builtin_topic_key(publisher, &key), nullptr);

    DDS_DataWriterProtocolStatus protocol;
    ASSERT_EQ(DDS_DataWriterProtocolStatus_initialize(&protocol), DDS_RETCODE_OK);
    // Passing FALSE reads the counters without resetting the change counts. The plain read that
    // follows can therefore still report a change equal to the total, which the check after it
    // relies on.
    ASSERT_EQ(DDS_DataWriter_get_datawriter_protocol_status_ex(named, &protocol, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataWriter_get_datawriter_protocol_status(named, &protocol), DDS_RETCODE_OK);
    EXPECT_EQ(protocol.pushed_sample_count_change, protocol.pushed_sample_count);
    EXPECT_EQ(DDS_DataWriter_get_datawriter_protocol_status(named, nullptr), DDS_RETCODE_BAD_PARAMETER);
    // The nil handle identifies no matched reader, so it is refused as a bad argument.
    const DDS_InstanceHandle_t nobody = DDS_HANDLE_NIL;
    EXPECT_EQ(DDS_DataWriter_get_matched_subscription_datawriter_protocol_status(named, &protocol, &nobody),
              DDS_RETCODE_BAD_PARAMETER);
}

// A flow controller's period that counts as infinite (either field says so) is the infinite
// period to the controller and reads back as DDS_DURATION_INFINITE; a finite one reads back as
// given. The space a controller takes with the application's area follows its settings.
TEST_F(PublisherTest, FlowControllerInfinitePeriodReadsBackInfinite)
{
    struct Case {
        const char *name;
        DDS_Duration_t period;
        bool infinite;
    };
    // In "fcNsec" and "fcFiveOnes" the seconds are an ordinary 5 and only the nanoseconds mark the
    // period as infinite, yet both fields read back as DDS_DURATION_INFINITE. "fcFinite" must
    // return its 2 s and 500 ns unchanged.
    const Case cases[] = {
            {"fcNsec", {5, 0x7FFFFFFFu}, true},
            {"fcAllOnes", {DDS_DURATION_INFINITE_SEC, 0xFFFFFFFFu}, true},
            {"fcFiveOnes", {5, 0xFFFFFFFFu}, true},
            {"fcFinite", {2, 500}, false},
    };
    for (const Case &c : cases) {
        // Only the period differs from the default property, so the outcome of each case depends
        // on that field alone.
        DDS_FlowControllerProperty_t property = DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT;
        property.token_bucket.period = c.period;
        DDS_FlowController *controller = DDS_DomainParticipant_create_flowcontroller(participant_, c.name, &property);
        ASSERT_NE(controller, nullptr) << c.name;
        DDS_FlowControllerProperty_t back = DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT;
        ASSERT_EQ(DDS_FlowController_get_property(controller, &back), DDS_RETCODE_OK);
        const DDS_Duration_t expected = c.infinite ? DDS_DURATION_INFINITE : c.period;
        EXPECT_EQ(back.token_bucket.period.sec, expected.sec) << c.name;
        EXPECT_EQ(back.token_bucket.period.nanosec, expected.nanosec) << c.name;
    }

    // Asks for the size of the controller's own record instead of assuming a number, so the sums
    // below hold on any platform.
    const DDS_Long record = DDS_FlowController_get_record_sizeI();
    const DDS_UserObjectSettings_t none = {0, 0};
    // The first field is the size of the application's area and the second its alignment: 10 bytes
    // aligned to 16.
    const DDS_UserObjectSettings_t some = {10, 16};
    const DDS_UserObjectSettings_t negative = {-1, 8};
    EXPECT_EQ(DDS_FlowController_calculate_total_sizeI(&none), record);
    // The area starts at the first multiple of 16 at or after the record. For a record of 100
    // bytes, 115 / 16 is 7 in integer division, times 16 is 112, plus 10 gives 122. With no area
    // the total is just the record.
    EXPECT_EQ(DDS_FlowController_calculate_total_sizeI(&some), (record + 15) / 16 * 16 + 10);
    // A negative size gives -1 in place of a total, so a caller has to test the result before
    // allocating with it.
    EXPECT_EQ(DDS_FlowController_calculate_total_sizeI(&negative), -1);
    // Without an application area the alignment is 8; a requested alignment of 16 raises it to 16.
    EXPECT_EQ(DDS_FlowController_calculate_total_alignmentI(&none), 8);
    EXPECT_EQ(DDS_FlowController_calculate_total_alignmentI(&some), 16);
}

}  // namespace
