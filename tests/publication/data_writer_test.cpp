// Data writers through a publisher: creation and its refusals, the untyped write family with
// its bad input, instances of keyed and unkeyed types, QoS with its immutable policies, the
// listener and the status getters of a writer that has not met anyone.
#include <cstring>
#include <string>

#include "publication_fixture.h"

namespace {

using pubtest::PublicationTest;
using pubtest::ShapeSample;
using pubtest::WriterQos;

// Exercises the C API of data writers without needing a remote peer: return codes, handles, QoS
// read back after a change, and the text of log messages. Each test creates its writers from the
// fixture's publisher or from one with special QoS, makes calls, and then reads the state back to
// see that a refused call changed nothing. Tables of cases run one call with one deviation per
// row, and a log capture opened just before a call confines the message checks to it. Where
// entities are deleted by hand, the order is writers, then topic, then type.
class DataWriterTest : public PublicationTest {
protected:
    void SetUp() override
    {
        PublicationTest::SetUp();
        publisher_ = createPublisher();
        ASSERT_NE(publisher_, nullptr);
    }
    DDS_Publisher *publisher_ = nullptr;
};

// Builds a handle that differs from the nil one in isValid and length alone. The isValid field
// carries more than a yes or no here: the values 2 and 3 stand for other kinds of handle and are
// refused, while elsewhere in these tests 0 means no instance.
DDS_InstanceHandle_t handleOfKind(DDS_Long kind)
{
    DDS_InstanceHandle_t handle = DDS_HANDLE_NIL;
    handle.isValid = kind;
    handle.length = 16;
    return handle;
}

// Every refused call returns its code and sends nothing; the writer stays usable.
TEST_F(DataWriterTest, BadInputOfTheWriteFamily)
{
    DDS_DataWriter *writer = createWriter(publisher_, shapeTopic_);
    ASSERT_NE(writer, nullptr);
    ShapeSample sample(*types_, 1, "RED", 10);
    const DDS_InstanceHandle_t nil = DDS_HANDLE_NIL;
    const DDS_InstanceHandle_t xcdr2 = handleOfKind(3);
    const DDS_InstanceHandle_t protectedKind = handleOfKind(2);
    const DDS_Time_t negative = {-1, 0};
    // One billion nanoseconds is a whole second, which belongs in the seconds field; the largest
    // proper value is 999999999, so this is the first one out of range.
    const DDS_Time_t tooManyNanoseconds = {5, 1000000000u};
    const DDS_Time_t fine = {5, 0};
    struct Case {
        const char *what;
        // One signature for the five calls, so that a row can hold any of them. The lambdas below
        // capture nothing and so convert to this pointer type; those without a timestamp ignore
        // the last argument.
        DDS_ReturnCode_t (*call)(DDS_DataWriter *, const void *, const DDS_InstanceHandle_t *, const DDS_Time_t *);
        DDS_DataWriter *writer;
        const void *data;
        const DDS_InstanceHandle_t *handle;
        const DDS_Time_t *time;
        DDS_ReturnCode_t expected;
    };
    auto write = [](DDS_DataWriter *w, const void *d, const DDS_InstanceHandle_t *h, const DDS_Time_t *) {
        return DDS_DataWriter_write_untyped_generalI(w, nullptr, nullptr, d, h);
    };
    auto writeAt = [](DDS_DataWriter *w, const void *d, const DDS_InstanceHandle_t *h, const DDS_Time_t *t) {
        return DDS_DataWriter_write_w_timestamp_untyped_generalI(w, nullptr, nullptr, d, h, t);
    };
    auto disposeAt = [](DDS_DataWriter *w, const void *d, const DDS_InstanceHandle_t *h, const DDS_Time_t *t) {
        return DDS_DataWriter_dispose_w_timestamp_untyped_generalI(w, nullptr, nullptr, d, h, t);
    };
    auto dispose = [](DDS_DataWriter *w, const void *d, const DDS_InstanceHandle_t *h, const DDS_Time_t *) {
        return DDS_DataWriter_dispose_untyped_generalI(w, nullptr, nullptr, d, h);
    };
    auto unregister = [](DDS_DataWriter *w, const void *d, const DDS_InstanceHandle_t *h, const DDS_Time_t *) {
        return DDS_DataWriter_unregister_instance_untyped_generalI(w, nullptr, d, h);
    };
    // Nearly all refused rows differ from an accepted call in one argument, so the code can be
    // traced to that argument. In the two rows without data and handle it is the pair that
    // matters, since either one alone would name the instance.
    const Case cases[] = {
            {"write NULL writer", write, nullptr, sample.value, &nil, nullptr, DDS_RETCODE_BAD_PARAMETER},
            {"write NULL sample", write, writer, nullptr, &nil, nullptr, DDS_RETCODE_BAD_PARAMETER},
            {"write NULL handle", write, writer, sample.value, nullptr, nullptr, DDS_RETCODE_BAD_PARAMETER},
            {"write XCDR2 handle", write, writer, sample.value, &xcdr2, nullptr, DDS_RETCODE_BAD_PARAMETER},
            {"write protected handle", write, writer, sample.value, &protectedKind, nullptr,
             DDS_RETCODE_BAD_PARAMETER},
            {"write negative time", writeAt, writer, sample.value, &nil, &negative, DDS_RETCODE_BAD_PARAMETER},
            {"write NULL time", writeAt, writer, sample.value, &nil, nullptr, DDS_RETCODE_BAD_PARAMETER},
            {"write nanoseconds", writeAt, writer, sample.value, &nil, &tooManyNanoseconds,
             DDS_RETCODE_BAD_PARAMETER},
            // Dispose with a timestamp checks the seconds only.
            {"dispose nanoseconds", disposeAt, writer, sample.value, &nil, &tooManyNanoseconds, DDS_RETCODE_OK},
            {"dispose negative time", disposeAt, writer, sample.value, &nil, &negative, DDS_RETCODE_BAD_PARAMETER},
            {"dispose no data no handle", dispose, writer, nullptr, &nil, nullptr, DDS_RETCODE_BAD_PARAMETER},
            {"unregister no data no handle", unregister, writer, nullptr, &nil, nullptr,
             DDS_RETCODE_BAD_PARAMETER},
            {"write at a time", writeAt, writer, sample.value, &nil, &fine, DDS_RETCODE_OK},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.call(c.writer, c.data, c.handle, c.time), c.expected) << c.what;
    }
    {
        // An incompatible handle is named by its own protection and encoding.
        testsupport::LogCapture capture;
        // The two calls repeat rows of the table, this time with the log captured, to see that
        // each message describes the handle it was given: kind 3 reads as not secure with xcdr2,
        // kind 2 as secure with xcdr.
        EXPECT_EQ(write(writer, sample.value, &xcdr2, nullptr), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_EQ(write(writer, sample.value, &protectedKind, nullptr), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_EQ(capture.count("Bad parameter: handle. Incompatible instance handle. Unexpected 'Non-Secure'-'xcdr2'"), 1u)
                << capture.joined();
        EXPECT_EQ(capture.count("Bad parameter: handle. Incompatible instance handle. Unexpected 'Secure'-'xcdr'"), 1u)
                << capture.joined();
    }
    // An ordinary write after the whole series of refusals shows that the writer was not left in a
    // bad state.
    EXPECT_EQ(DDS_DataWriter_write_untyped_generalI(writer, nullptr, nullptr, sample.value, &nil), DDS_RETCODE_OK);
    {
        // The matched-subscription queries refuse under their own names.
        testsupport::LogCapture capture;
        DDS_Boolean active = DDS_BOOLEAN_FALSE;
        EXPECT_EQ(DDS_DataWriter_get_matched_subscription_data(writer, nullptr, &nil), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_EQ(DDS_DataWriter_is_matched_subscription_active(writer, &active, nullptr), DDS_RETCODE_BAD_PARAMETER);
        // The count is by function name with its colon, so a message logged under the name of some
        // shared helper would not pass.
        EXPECT_EQ(capture.count("DDS_DataWriter_get_matched_subscription_data:"), 1u) << capture.joined();
        EXPECT_EQ(capture.count("DDS_DataWriter_is_matched_subscription_active:"), 1u) << capture.joined();
    }
}

// At local-status verbosity a writer's creation names its kind and topic and its enabling names it
// a datawriter, each with its GUID; its QoS then carries the object id it was given, also when
// the id was left to the participant.
TEST_F(DataWriterTest, CreationAndEnablingAreLoggedAndTheObjectIdReadsBack)
{
    // The publisher is made before the capture starts, so its own creation messages cannot be
    // counted among those of the writer.
    DDS_Publisher *publisher = createPublisher();
    ASSERT_NE(publisher, nullptr);
    struct Case {
        DDS_Topic *topic;
        const char *created;
    };
    for (const Case &c : {Case{shapeTopic_, "Create: Local keyed user datawriter (GUID: 0x"},
                          Case{noteTopic_, "Create: Local unkeyed user datawriter (GUID: 0x"}}) {
        // Creation messages are emitted at this verbosity, so it has to be raised before the
        // writer is made. Both objects live for one pass of the loop, which keeps the counts of
        // the keyed and the unkeyed writer apart.
        testsupport::LogVerbosity verbosity(KOVA_CONFIG_LOG_VERBOSITY_STATUS_LOCAL);
        testsupport::LogCapture capture;
        DDS_DataWriter *writer = createWriter(publisher, c.topic);
        ASSERT_NE(writer, nullptr);
        // The name is read from the topic and put into the expected text, so the check does not
        // depend on what the fixture calls its topics.
        const std::string topicName = DDS_TopicDescription_get_name(DDS_Topic_as_topicdescription(c.topic));
        EXPECT_EQ(capture.count(c.created), 1u) << capture.joined();
        EXPECT_EQ(capture.count(") for topic \"" + topicName + "\"."), 1u) << capture.joined();
        EXPECT_EQ(capture.count("Enable: Local datawriter (GUID: 0x"), 1u) << capture.joined();

        DDS_BuiltinTopicKey_t key;
        ASSERT_EQ(DDS_DataWriter_get_builtin_topic_key(writer, &key), DDS_RETCODE_OK);
        pubtest::WriterQos qos;
        ASSERT_EQ(DDS_DataWriter_get_qos(writer, &qos.value), DDS_RETCODE_OK);
        EXPECT_NE(qos.value.protocol.rtps_object_id, 0u);
        // The last word of the key is the RTPS entity id: 24 bits of object id followed by 8 bits
        // of entity kind. Shifting by 8 drops the kind, so 0x80000002 would give 0x800000, which
        // is the form the QoS field holds.
        EXPECT_EQ(qos.value.protocol.rtps_object_id, static_cast<DDS_UnsignedLong>(key.value[3]) >> 8);
        // What was read back is accepted again: the object id is the writer's own.
        EXPECT_EQ(DDS_DataWriter_set_qos(writer, &qos.value), DDS_RETCODE_OK);
    }
}

// A writer made in a disabled publisher stays disabled and refuses to write until enabled.
TEST_F(DataWriterTest, DisabledWriterRefusesToWrite)
{
    // Starting from a disabled participant makes what is created under it start disabled too,
    // which is the state this test needs.
    other_ = createParticipant(false);
    ASSERT_NE(other_, nullptr);
    DDS_Topic *topic = createTopics(other_);
    ASSERT_NE(topic, nullptr);
    DDS_Publisher *publisher = DDS_DomainParticipant_create_publisher(other_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(publisher, nullptr);
    DDS_DataWriter *writer = createWriter(publisher, topic);
    ASSERT_NE(writer, nullptr);
    EXPECT_FALSE(DDS_Entity_is_enabled(DDS_DataWriter_as_entity(writer)));
    ShapeSample sample(*types_, 1, "RED", 10);
    EXPECT_EQ(DDS_DataWriter_write_untyped_generalI(writer, nullptr, nullptr, sample.value, &DDS_HANDLE_NIL),
              DDS_RETCODE_NOT_ENABLED);
    // Registration has no return code to report with, so a refusal shows as a handle whose isValid
    // is 0.
    EXPECT_EQ(DDS_DataWriter_register_instance_untypedI(writer, sample.value).isValid, 0);
    const DDS_Duration_t second = {1, 0};
    EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(writer, &second), DDS_RETCODE_NOT_ENABLED);
    EXPECT_EQ(DDS_DataWriter_flush(writer), DDS_RETCODE_NOT_ENABLED);
    // Refused writes leave nothing behind: once enabled, the writer writes.
    ASSERT_EQ(DDS_Entity_enable(DDS_DomainParticipant_as_entity(other_)), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_Entity_enable(DDS_Topic_as_entity(topic)), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_Entity_enable(DDS_Publisher_as_entity(publisher)), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_Entity_enable(DDS_DataWriter_as_entity(writer)), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataWriter_write_untyped_generalI(writer, nullptr, nullptr, sample.value, &DDS_HANDLE_NIL),
              DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataWriter_write_untyped_generalI(writer, nullptr, nullptr, sample.value, &DDS_HANDLE_NIL),
              DDS_RETCODE_OK);
    // A topic of another participant is refused.
    EXPECT_EQ(createWriter(publisher_, topic), nullptr);
}

// Register, look up and read back the key of a keyed instance; an unkeyed type has no instance
// to act on, and those calls succeed without sending.
TEST_F(DataWriterTest, InstancesOfKeyedAndUnkeyedTypes)
{
    DDS_DataWriter *writer = createWriter(publisher_, shapeTopic_);
    ASSERT_NE(writer, nullptr);
    ShapeSample sample(*types_, 42, "BLUE", 3);
    // Keeps the handle for later, since the write and the dispose below name the instance through
    // it.
    const DDS_InstanceHandle_t handle = DDS_DataWriter_register_instance_untypedI(writer, sample.value);
    EXPECT_NE(handle.isValid, 0);
    EXPECT_TRUE(DDS_DataWriter_is_instance_handle_compatibleI(writer, &handle));
    ShapeSample key(*types_, 42, "", 0);
    // The lookup sample agrees with the registered one in its id, 42, but has x 0 instead of 3. An
    // equal handle shows that x takes no part in finding the instance.
    const DDS_InstanceHandle_t found = DDS_DataWriter_lookup_instance_untypedI(writer, key.value);
    EXPECT_TRUE(DDS_InstanceHandle_equals(&found, &handle));
    ShapeSample holder(*types_, 0, "", 0);
    // Goes the other way, from handle to key: holder starts with id 0 and must have 42 afterwards.
    EXPECT_EQ(DDS_DataWriter_get_key_value_untypedI(writer, holder.value, &handle), DDS_RETCODE_OK);
    EXPECT_EQ(holder.value->id, 42);
    EXPECT_EQ(DDS_DataWriter_write_untyped_generalI(writer, nullptr, nullptr, sample.value, &handle), DDS_RETCODE_OK);
    // A valid handle is enough without data. The unregister that follows does the opposite and
    // gives data with the nil handle, and both have to reach the same instance.
    EXPECT_EQ(DDS_DataWriter_dispose_untyped_generalI(writer, nullptr, nullptr, nullptr, &handle), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataWriter_unregister_instance_untyped_generalI(writer, nullptr, sample.value, &DDS_HANDLE_NIL),
              DDS_RETCODE_OK);
    // One instance disposed and then unregistered, none alive.
    DDS_DataWriterCacheStatus cache;
    DDS_DataWriterCacheStatus_initialize(&cache);
    ASSERT_EQ(DDS_DataWriter_get_datawriter_cache_status(writer, &cache), DDS_RETCODE_OK);
    EXPECT_EQ(cache.alive_instance_count, 0);
    // The peak stays at 1 because each call above concerned id 42; the current count has gone back
    // to 0 after the dispose and unregister.
    EXPECT_EQ(cache.alive_instance_count_peak, 1);
    EXPECT_EQ(DDS_DataWriter_get_datawriter_cache_status(writer, nullptr), DDS_RETCODE_BAD_PARAMETER);
    ShapeSample unknown(*types_, 7, "", 0);
    // A lookup does not register what it fails to find: id 7 was never used, so the nil handle
    // comes back.
    const DDS_InstanceHandle_t none = DDS_DataWriter_lookup_instance_untypedI(writer, unknown.value);
    EXPECT_EQ(none.isValid, 0);

    DDS_DataWriter *notes = createWriter(publisher_, noteTopic_);
    ASSERT_NE(notes, nullptr);
    // The sample is allocated by its type and has to be given back to it with deleteSample, after
    // the last call that uses it.
    void *note = types_->note->createSample();
    ASSERT_TRUE(types_->note->setString(note, "text", "hello"));
    EXPECT_EQ(DDS_DataWriter_register_instance_untypedI(notes, note).isValid, 0);
    // The same arguments, no data and the nil handle, are a bad parameter for a keyed writer.
    // Without a key there is no instance to name, so here they are accepted.
    EXPECT_EQ(DDS_DataWriter_dispose_untyped_generalI(notes, nullptr, nullptr, nullptr, &DDS_HANDLE_NIL),
              DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataWriter_unregister_instance_untyped_generalI(notes, nullptr, note, &DDS_HANDLE_NIL),
              DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataWriter_write_untyped_generalI(notes, nullptr, nullptr, note, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    types_->note->deleteSample(note);
    EXPECT_TRUE(DDS_DataWriter_compare_typeI(writer, "Shape"));
    EXPECT_FALSE(DDS_DataWriter_compare_typeI(notes, "Shape"));
}

// Writes with parameters: an automatic identity is filled in when asked for, and inconsistent
// parameters are refused.
TEST_F(DataWriterTest, WriteWithParameters)
{
    DDS_DataWriter *writer = createWriter(publisher_, shapeTopic_);
    ASSERT_NE(writer, nullptr);
    ShapeSample sample(*types_, 5, "GREEN", 1);
    DDS_WriteParams_t params;
    DDS_WriteParams_t_initialize(&params);
    // Without this flag the caller's params are not asked to be updated; with it, the identity
    // must no longer equal the automatic one after the write.
    params.replace_auto = DDS_BOOLEAN_TRUE;
    EXPECT_EQ(DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, sample.value, &params), DDS_RETCODE_OK);
    EXPECT_FALSE(DDS_SampleIdentity_equals(&params.identity, &DDS_AUTO_SAMPLE_IDENTITY));
    EXPECT_EQ(DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, sample.value, nullptr),
              DDS_RETCODE_BAD_PARAMETER);
    DDS_WriteParams_t bad;
    DDS_WriteParams_t_initialize(&bad);
    bad.source_timestamp.sec = 1;
    // The timestamp has the same out-of-range nanoseconds as in the table of bad input, so the
    // check is seen to cover params as well as a separate time argument.
    bad.source_timestamp.nanosec = 1000000000u;
    EXPECT_EQ(DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, sample.value, &bad),
              DDS_RETCODE_BAD_PARAMETER);
    // Both structures were initialised and so both are finalized, including the one whose write
    // was refused.
    DDS_WriteParams_t_finalize(&params);
    DDS_WriteParams_t_finalize(&bad);
}

// DDS_DATAWRITER_QOS_USE_TOPIC_QOS takes the topic's policies; the writer's own QoS reads back;
// a policy fixed at creation, or once enabled, refuses a change and leaves the writer as it was.
TEST_F(DataWriterTest, QosFromTopicAndImmutablePolicies)
{
    // The new topic starts from the existing topic's QoS and changes history and durability, so
    // those are the values to look for in the writer.
    DDS_TopicQos topicQos;
    DDS_TopicQos_initialize(&topicQos);
    ASSERT_EQ(DDS_Topic_get_qos(shapeTopic_, &topicQos), DDS_RETCODE_OK);
    topicQos.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
    topicQos.history.depth = 7;
    topicQos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    DDS_Topic *deep = DDS_DomainParticipant_create_topic(participant_, "DeepShapes", "Shape", &topicQos, nullptr, 0);
    DDS_TopicQos_finalize(&topicQos);
    ASSERT_NE(deep, nullptr);

    // This constant is a marker for taking the topic's policies and not a set of values of its
    // own. Depth 7 in the writer can only have come from the topic.
    DDS_DataWriter *writer = createWriter(publisher_, deep, &DDS_DATAWRITER_QOS_USE_TOPIC_QOS);
    ASSERT_NE(writer, nullptr);
    WriterQos qos;
    ASSERT_EQ(DDS_DataWriter_get_qos(writer, &qos.value), DDS_RETCODE_OK);
    EXPECT_EQ(qos.value.history.depth, 7);
    EXPECT_EQ(qos.value.durability.kind, DDS_TRANSIENT_LOCAL_DURABILITY_QOS);

    // The strength may change while the writer is enabled, so it gives the accepted change, and 12
    // becomes the value that must survive the refusals below.
    qos.value.ownership_strength.value = 12;
    EXPECT_EQ(DDS_DataWriter_set_qos(writer, &qos.value), DDS_RETCODE_OK);
    WriterQos back;
    ASSERT_EQ(DDS_DataWriter_get_qos(writer, &back.value), DDS_RETCODE_OK);
    EXPECT_EQ(back.value.ownership_strength.value, 12);

    WriterQos immutable;
    // Reads the current QoS again so that depth is the one thing that differs from what the writer
    // has.
    ASSERT_EQ(DDS_DataWriter_get_qos(writer, &immutable.value), DDS_RETCODE_OK);
    immutable.value.history.depth = 3;
    {
        // The core refuses the change: its code is returned after the writer's failure to set.
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_DataWriter_set_qos(writer, &immutable.value), DDS_RETCODE_IMMUTABLE_POLICY);
        EXPECT_EQ(log.count("Failed to set writer QoS"), 1u) << log.joined();
        // The other wording belongs to the writer's own check of its settings; its absence shows
        // that the refusal came from the core.
        EXPECT_EQ(log.count("immutable policy writer QoS"), 0u) << log.joined();
    }
    // Goes back to the accepted depth, so that this second refusal can be due to meta_entity
    // alone.
    immutable.value.history.depth = 7;
    immutable.value.protocol.meta_entity = DDS_BOOLEAN_TRUE;
    EXPECT_EQ(DDS_DataWriter_set_qos(writer, &immutable.value), DDS_RETCODE_IMMUTABLE_POLICY);
    WriterQos after;
    ASSERT_EQ(DDS_DataWriter_get_qos(writer, &after.value), DDS_RETCODE_OK);
    // A refused set_qos must not apply part of the request: the depth and the strength are those
    // from before, and meta_entity is still off.
    EXPECT_EQ(after.value.history.depth, 7);
    EXPECT_EQ(after.value.ownership_strength.value, 12);
    EXPECT_FALSE(after.value.protocol.meta_entity);
}

// Each setting fixed at creation that the core does not keep is refused by its own name, and the
// writer keeps its QoS.
TEST_F(DataWriterTest, ImmutableSettingsAreRefusedByName)
{
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant_, "FixedShapes", "Shape",
                                                          &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(topic, nullptr);
    DDS_DataWriter *writer = createWriter(publisher_, topic, &DDS_DATAWRITER_QOS_DEFAULT);
    ASSERT_NE(writer, nullptr);
    // Pairs the policy name expected at the end of the log message with a function that makes one
    // change to a QoS just read from the writer.
    struct Row {
        const char *name;
        void (*change)(DDS_DataWriterQos &);
    };
    const Row rows[] = {
        {"selection",
         [](DDS_DataWriterQos &q) {
             // A string sequence owns its elements, so the name is stored as a DDS_String_dup copy
             // that can be freed along with the sequence.
             DDS_StringSeq_ensure_length(&q.transport_selection.enabled_transports, 1, 1);
             *DDS_StringSeq_get_reference(&q.transport_selection.enabled_transports, 0) = DDS_String_dup("udpv4");
         }},
        {"transfer_mode",
         [](DDS_DataWriterQos &q) {
             // Inverts the flag instead of setting a fixed value, so the request differs from the
             // writer whatever the default is. A request equal to the current value would not be a
             // change and would not be refused.
             q.transfer_mode.shmem_ref_settings.enable_data_consistency_check =
                     !q.transfer_mode.shmem_ref_settings.enable_data_consistency_check;
         }},
        {"writer_resource_limits.initialize_writer_loaned_sample",
         [](DDS_DataWriterQos &q) {
             q.writer_resource_limits.initialize_writer_loaned_sample =
                     !q.writer_resource_limits.initialize_writer_loaned_sample;
         }},
        {"protocol.vendor_specific_entity", [](DDS_DataWriterQos &q) { q.protocol.vendor_specific_entity = 1; }},
        {"protocol.meta_entity", [](DDS_DataWriterQos &q) { q.protocol.meta_entity = 1; }},
        {"protocol", [](DDS_DataWriterQos &q) { q.protocol.rtps_object_id = 0x123; }},
    };
    for (const Row &row : rows) {
        WriterQos qos;
        // The QoS is read anew for each row; otherwise the changes of earlier rows would pile up
        // and an earlier policy could be the one named.
        ASSERT_EQ(DDS_DataWriter_get_qos(writer, &qos.value), DDS_RETCODE_OK);
        row.change(qos.value);
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_DataWriter_set_qos(writer, &qos.value), DDS_RETCODE_IMMUTABLE_POLICY) << row.name;
        const std::string expected = std::string("Trying to change immutable policy ") + row.name;
        bool named = false;
        for (const testsupport::LogLine &line : log.lines()) {
            std::string text = line.text;
            // The captured text may end in line breaks, which would spoil the comparison with the
            // end of the line.
            while (!text.empty() && text.back() == '\n') {
                text.pop_back();
            }
            // The name must stand at the end of the line. A plain search for the last row's name,
            // protocol, would also accept a message about protocol.meta_entity. The length test
            // comes first because the subtraction is unsigned: a line of 10 characters against an
            // expected 42 would wrap round and give compare a position beyond the text.
            named = named || (text.size() >= expected.size() &&
                              text.compare(text.size() - expected.size(), expected.size(), expected) == 0);
        }
        EXPECT_TRUE(named) << row.name << ": " << log.joined();
    }
    WriterQos after;
    ASSERT_EQ(DDS_DataWriter_get_qos(writer, &after.value), DDS_RETCODE_OK);
    // No row changed the writer: the transport list is still as long as at creation, with nothing
    // in it, although the first row asked for one entry.
    EXPECT_EQ(DDS_StringSeq_get_length(&after.value.transport_selection.enabled_transports), 0);
    EXPECT_FALSE(after.value.protocol.vendor_specific_entity);
}

// A writer of a type without key has one instance: set_qos refuses samples per instance other
// than all of its samples (or unlimited); a keyed writer takes them. The writers are disabled, so
// the core takes a change of resource limits.
TEST_F(DataWriterTest, UnkeyedWriterKeepsItsSamplesInOneInstance)
{
    pubtest::PublisherQos publisherQos;
    ASSERT_EQ(DDS_PublisherQos_get_defaultI(&publisherQos.value), DDS_RETCODE_OK);
    // With automatic enabling off, both writers stay disabled, and resource limits can still be
    // changed then.
    publisherQos.value.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    DDS_Publisher *publisher = createPublisher(&publisherQos.value);
    ASSERT_NE(publisher, nullptr);
    DDS_DataWriter *notes = createWriter(publisher, noteTopic_);
    DDS_DataWriter *shapes = createWriter(publisher, shapeTopic_);
    ASSERT_NE(notes, nullptr);
    ASSERT_NE(shapes, nullptr);
    struct Row {
        DDS_DataWriter *writer;
        DDS_Long perInstance;
        DDS_ReturnCode_t expected;
    };
    // The limit of all samples is 20 in each row. For the unkeyed writer 10 per instance
    // contradicts it, because its one instance holds all the samples, while unlimited and 20 agree
    // with it. The keyed writer can spread 20 samples over several instances, so 10 is fine there.
    const Row rows[] = {
        {notes, 10, DDS_RETCODE_INCONSISTENT_POLICY},
        {notes, DDS_LENGTH_UNLIMITED, DDS_RETCODE_OK},
        {notes, 20, DDS_RETCODE_OK},
        {shapes, 10, DDS_RETCODE_OK},
    };
    for (const Row &row : rows) {
        WriterQos qos;
        ASSERT_EQ(DDS_DataWriter_get_qos(row.writer, &qos.value), DDS_RETCODE_OK);
        // Stays below the maximum of 20, so that the per-instance limit is the only value that can
        // make a row inconsistent.
        qos.value.resource_limits.initial_samples = 5;
        qos.value.resource_limits.max_samples = 20;
        qos.value.resource_limits.max_samples_per_instance = row.perInstance;
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_DataWriter_set_qos(row.writer, &qos.value), row.expected) << row.perInstance;
        // Checks both directions: the message must appear for the refused row and must not appear
        // for an accepted one.
        EXPECT_EQ(log.contains("inconsistent QoS policies: max_samples and max_samples_per_instance"),
                  row.expected != DDS_RETCODE_OK)
                << log.joined();
    }
    WriterQos after;
    ASSERT_EQ(DDS_DataWriter_get_qos(notes, &after.value), DDS_RETCODE_OK);
    // The value comes from the last accepted change of this writer, the row with 20.
    EXPECT_EQ(after.value.resource_limits.max_samples_per_instance, 20);
}

// A publisher that disables asynchronous write refuses an asynchronous writer and takes a
// synchronous one; another publisher takes the asynchronous writer, which publishes through the
// participant's default flow controller.
TEST_F(DataWriterTest, PublisherWithoutAsynchronousWrite)
{
    pubtest::PublisherQos publisherQos;
    ASSERT_EQ(DDS_PublisherQos_get_defaultI(&publisherQos.value), DDS_RETCODE_OK);
    // The setting concerns the publisher's ability to publish from another thread, so it limits
    // which writers can be created in it later.
    publisherQos.value.asynchronous_publisher.disable_asynchronous_write = DDS_BOOLEAN_TRUE;
    DDS_Publisher *publisher = createPublisher(&publisherQos.value);
    ASSERT_NE(publisher, nullptr);
    WriterQos qos;
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher, &qos.value), DDS_RETCODE_OK);
    qos.value.publish_mode.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
    EXPECT_EQ(createWriter(publisher, shapeTopic_, &qos.value), nullptr);
    // Apart from the publish mode this is the QoS that was just refused, so its success shows that
    // the mode was the reason.
    qos.value.publish_mode.kind = DDS_SYNCHRONOUS_PUBLISH_MODE_QOS;
    EXPECT_NE(createWriter(publisher, shapeTopic_, &qos.value), nullptr);

    qos.value.publish_mode.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
    // The same asynchronous QoS goes to the fixture's publisher, which keeps asynchronous writing
    // on, so the refusal above depends on the publisher and not on the QoS by itself.
    DDS_DataWriter *asynchronous = createWriter(publisher_, shapeTopic_, &qos.value);
    ASSERT_NE(asynchronous, nullptr);
    ShapeSample sample(*types_, 9, "ORANGE", 2);
    EXPECT_EQ(DDS_DataWriter_write_untyped_generalI(asynchronous, nullptr, nullptr, sample.value, &DDS_HANDLE_NIL),
              DDS_RETCODE_OK);
    const DDS_Duration_t wait = {10, 0};
    // An asynchronous write may return before the sample has gone out; this wait, of at most 10
    // seconds, covers the part done afterwards.
    EXPECT_EQ(DDS_DataWriter_wait_for_asynchronous_publishing(asynchronous, &wait), DDS_RETCODE_OK);
    WriterQos back;
    ASSERT_EQ(DDS_DataWriter_get_qos(asynchronous, &back.value), DDS_RETCODE_OK);
    EXPECT_EQ(back.value.publish_mode.kind, DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS);
}

// Listing and lookup of a publisher's writers; a lending sequence too short keeps what fits.
TEST_F(DataWriterTest, PublisherListsAndFindsItsWriters)
{
    DDS_DataWriter *shapes = createWriter(publisher_, shapeTopic_);
    DDS_DataWriter *notes = createWriter(publisher_, noteTopic_);
    ASSERT_NE(shapes, nullptr);
    ASSERT_NE(notes, nullptr);
    // Writers are found by topic name, and a name without a writer gives null.
    EXPECT_EQ(DDS_Publisher_lookup_datawriter(publisher_, "Shapes"), shapes);
    EXPECT_EQ(DDS_Publisher_lookup_datawriter(publisher_, "Notes"), notes);
    EXPECT_EQ(DDS_Publisher_lookup_datawriter(publisher_, "Nothing"), nullptr);
    DDS_DataWriterSeq all = DDS_SEQUENCE_INITIALIZER;
    // This sequence owns its memory and can grow from empty to the two writers. The lent one below
    // cannot.
    EXPECT_EQ(DDS_Publisher_get_all_datawriters(publisher_, &all), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataWriterSeq_get_length(&all), 2);
    DDS_DataWriterSeq_finalize(&all);
    DDS_DataWriter *buffer[1] = {nullptr};
    DDS_DataWriterSeq lent = DDS_SEQUENCE_INITIALIZER;
    // Lends an array of one slot with length 0 and maximum 1. Two writers do not fit and borrowed
    // memory cannot be replaced by a larger block, so the call reports the shortage and leaves one
    // writer in it.
    ASSERT_TRUE(DDS_DataWriterSeq_loan_contiguous(&lent, buffer, 0, 1));
    EXPECT_EQ(DDS_Publisher_get_all_datawriters(publisher_, &lent), DDS_RETCODE_OUT_OF_RESOURCES);
    EXPECT_EQ(DDS_DataWriterSeq_get_length(&lent), 1);
    // The array belongs to the test, so the loan is ended instead of finalizing the sequence.
    DDS_DataWriterSeq_unloan(&lent);
    // Deletes the writers, so shapes and notes no longer point to anything usable; the check after
    // it goes by topic name.
    EXPECT_EQ(DDS_Publisher_delete_contained_entities(publisher_), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Publisher_lookup_datawriter(publisher_, "Shapes"), nullptr);
}

// Does nothing when called; the test needs just an address to set as callback and to find again
// with get_listener.
void onMatched(void *, DDS_DataWriter *, const DDS_PublicationMatchedStatus *) {}

// The listener's mask needs its callbacks; a writer that met nobody reports zero counts.
TEST_F(DataWriterTest, ListenerMaskAndQuietStatuses)
{
    DDS_DataWriterListener listener = DDS_DataWriterListener_INITIALIZER;
    // The mask asks for a status whose callback is still null, so the creation is refused. The
    // same call succeeds below once the callback is set.
    EXPECT_EQ(DDS_Publisher_create_datawriter(publisher_, shapeTopic_, &DDS_DATAWRITER_QOS_DEFAULT, &listener,
                                              DDS_PUBLICATION_MATCHED_STATUS),
              nullptr);
    // Only the first offending bit counts; unlisted bits are ignored.
    EXPECT_FALSE(DDS_DataWriter_check_listener_maskI(&listener, DDS_OFFERED_DEADLINE_MISSED_STATUS | 0x40000000u,
                                                     DDS_BOOLEAN_FALSE));
    EXPECT_TRUE(DDS_DataWriter_check_listener_maskI(&listener, 0x40000000u, DDS_BOOLEAN_FALSE));
    // A mask without a listener is accepted, because there is no callback table to contradict it.
    EXPECT_TRUE(DDS_DataWriter_check_listener_maskI(nullptr, DDS_PUBLICATION_MATCHED_STATUS, DDS_BOOLEAN_FALSE));
    listener.on_publication_matched = onMatched;
    DDS_DataWriter *writer = DDS_Publisher_create_datawriter(publisher_, shapeTopic_, &DDS_DATAWRITER_QOS_DEFAULT,
                                                             &listener, DDS_PUBLICATION_MATCHED_STATUS);
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(DDS_DataWriter_get_listener(writer).on_publication_matched, onMatched);
    // Replaces the listener with none, after which the getter must return a null callback instead
    // of the old one.
    EXPECT_EQ(DDS_DataWriter_set_listener(writer, nullptr, 0), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataWriter_get_listener(writer).on_publication_matched, nullptr);

    DDS_PublicationMatchedStatus matched;
    DDS_PublicationMatchedStatus_initialize(&matched);
    EXPECT_EQ(DDS_DataWriter_get_publication_matched_status(writer, &matched), DDS_RETCODE_OK);
    EXPECT_EQ(matched.current_count, 0);
    EXPECT_EQ(matched.total_count, 0);
    DDS_OfferedIncompatibleQosStatus incompatible;
    DDS_OfferedIncompatibleQosStatus_initialize(&incompatible);
    EXPECT_EQ(DDS_DataWriter_get_offered_incompatible_qos_status(writer, &incompatible), DDS_RETCODE_OK);
    EXPECT_EQ(incompatible.total_count, 0);
    DDS_OfferedIncompatibleQosStatus_finalize(&incompatible);
    EXPECT_EQ(DDS_DataWriter_get_publication_matched_status(nullptr, &matched), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataWriter_get_publication_matched_status(writer, nullptr), DDS_RETCODE_BAD_PARAMETER);

    const DDS_Duration_t shortWait = {0, 100000000};
    // With no matched reader there is nobody to wait for, so the call succeeds at once instead of
    // using up its tenth of a second.
    EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(writer, &shortWait), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(writer, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataWriter_assert_liveliness(writer), DDS_RETCODE_OK);
    // Batching is off in this writer; flushing it is still allowed and succeeds, while a disabled
    // writer refuses the same call.
    EXPECT_EQ(DDS_DataWriter_flush(writer), DDS_RETCODE_OK);
    DDS_BuiltinTopicKey_t key;
    EXPECT_EQ(DDS_DataWriter_get_builtin_topic_key(writer, &key), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Entity_get_entity_kind(DDS_DataWriter_as_entity(writer)), DDS_DATAWRITER_ENTITY_KIND);
}

}  // namespace

namespace {

// Samples of a flat-data type are written in place and cannot be batched: a batching writer of
// such a topic is refused at creation, a writer that does not batch is made.
TEST_F(DataWriterTest, FlatDataTopicRefusesBatching)
{
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    DDS_StructMemberSeq none = DDS_SEQUENCE_INITIALIZER;
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    DDS_TypeCode *flat = DDS_TypeCodeFactory_create_struct_tc(factory, "Flat", &none, &ex);
    ASSERT_NE(flat, nullptr);
    DDS_TypeCode_add_member(flat, "x", 0, DDS_TypeCodeFactory_get_primitive_tc(factory, DDS_TK_LONG),
                            DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    // Adds the flag to the kind while keeping the struct kind in the other bits. It has to be set
    // before TestType builds the type support from this type code.
    flat->_kind |= DDS_TYPECODE_FLAT_DATA_FLAG;
    {
        // The block ends the life of the type support before the type code it was made from is
        // deleted at the end of the test.
        testsupport::TestType type(flat, "Flat");
        ASSERT_TRUE(type.valid());
        ASSERT_EQ(DDS_DomainParticipant_register_type(participant_, "Flat", type.plugin(), nullptr), DDS_RETCODE_OK);
        DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant_, "Flats", "Flat", &DDS_TOPIC_QOS_DEFAULT,
                                                              nullptr, DDS_STATUS_MASK_NONE);
        ASSERT_NE(topic, nullptr);
        WriterQos qos;
        ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher_, &qos.value), DDS_RETCODE_OK);
        // Batching is the one change to the default QoS, so it alone separates the refused writer
        // from the plain one made later on the same topic.
        qos.value.batch.enable = DDS_BOOLEAN_TRUE;
        {
            testsupport::LogCapture capture;
            // The capture spans this single creation, so the message found in it belongs to the
            // refusal and not to the other writers.
            EXPECT_EQ(createWriter(publisher_, topic, &qos.value), nullptr);
            EXPECT_TRUE(capture.contains("batching not supported with RivaDare language binding"))
                    << capture.joined();
        }
        // The same QoS on a topic of another type is fine.
        DDS_DataWriter *batching = createWriter(publisher_, shapeTopic_, &qos.value);
        // Not fatal on purpose: the test goes on with the plain writer, and the deletion below is
        // skipped when this pointer is null.
        EXPECT_NE(batching, nullptr);
        qos.value.batch.enable = DDS_BOOLEAN_FALSE;
        DDS_DataWriter *plain = createWriter(publisher_, topic, &qos.value);
        ASSERT_NE(plain, nullptr);
        // The order of removal matters: a topic cannot be deleted while a writer uses it, and a
        // type cannot be unregistered while a topic uses it.
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher_, plain), DDS_RETCODE_OK);
        if (batching != nullptr) {
            EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher_, batching), DDS_RETCODE_OK);
        }
        EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant_, topic), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipant_unregister_type(participant_, "Flat"), DDS_RETCODE_OK);
    }
    DDS_TypeCodeFactory_delete_tc(factory, flat, nullptr);
}

// The endpoints of the monitoring topics have fixed object ids; the same topic name with another
// type name, or another topic, keeps the usual ones.
TEST_F(DataWriterTest, MonitoringTopicEndpointsHaveFixedObjectIds)
{
    // The unkeyed note type is registered under two more names. The monitoring endpoints are
    // picked out by names, so the content of the type does not matter for this test.
    ASSERT_EQ(DDS_DomainParticipant_register_type(participant_, "dds::monitoring::Event", types_->note->plugin(),
                                                  nullptr),
              DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DomainParticipant_register_type(participant_, "OtherType", types_->note->plugin(), nullptr),
              DDS_RETCODE_OK);
    // The first row has both names as required and expects fixed ids. In the second the topic name
    // alone fits, and its zeros select the check for ordinary ids.
    struct Case {
        const char *topic;
        const char *type;
        DDS_UnsignedLong writerId;
        DDS_UnsignedLong readerId;  // 0: not a fixed id
    } cases[] = {
            {"DCPSEventStatusMonitoring", "dds::monitoring::Event", 0x00000283u, 0x00000284u},
            {"DCPSPeriodicStatusMonitoring", "OtherType", 0, 0},
    };
    auto objectId = [](DDS_Entity *entity) {
        DDS_GUID_t guid;
        DDS_Entity_get_guid(entity, &guid);
        // The last four of the 16 GUID bytes are the entity id, most significant byte first, so
        // the bytes 00 00 02 83 give 0x00000283. Each byte is widened to unsigned before the
        // shift, since shifting a promoted int by 24 could run into its sign bit.
        return (static_cast<DDS_UnsignedLong>(guid.value[12]) << 24) |
               (static_cast<DDS_UnsignedLong>(guid.value[13]) << 16) |
               (static_cast<DDS_UnsignedLong>(guid.value[14]) << 8) | guid.value[15];
    };
    DDS_Publisher *publisher = createPublisher();
    DDS_Subscriber *subscriber =
            DDS_DomainParticipant_create_subscriber(participant_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(subscriber, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.topic);
        DDS_Topic *topic =
                DDS_DomainParticipant_create_topic(participant_, c.topic, c.type, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(topic, nullptr);
        DDS_DataWriter *writer = DDS_Publisher_create_datawriter(publisher, topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(writer, nullptr);
        DDS_DataReader *reader = DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(topic),
                                                                  &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(reader, nullptr);
        const DDS_UnsignedLong writerId = objectId(DDS_DataWriter_as_entity(writer));
        const DDS_UnsignedLong readerId = objectId(DDS_DataReader_as_entity(reader));
        // Ordinary ids have an object part that depends on what was created before, so for those
        // just the lowest byte, the entity kind, is compared.
        if (c.writerId != 0) {
            EXPECT_EQ(writerId, c.writerId);
            EXPECT_EQ(readerId, c.readerId);
        } else {
            EXPECT_EQ(writerId & 0xFFu, 0x03u);  // an unkeyed user writer
            EXPECT_EQ(readerId & 0xFFu, 0x04u);  // an unkeyed user reader
        }
    }
}

}  // namespace
