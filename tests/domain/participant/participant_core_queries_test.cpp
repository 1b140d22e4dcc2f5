// The participant's queries over its core participant: builtin discovery readers by object id
// (statuses, listeners, matched builtin endpoints), builtin topics found or made by name, type
// objects, instances held by a reader, the initial announcements left, and the presentation
// component's property checks, QoS translation and locators.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "redevadi.h"
#include "dave/participant/dave_participant.h"
#include "domain/dds_c_domain_participant_par_impl.h"
#include "domain/dds_c_domain_participant_record.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "publication/dds_c_data_writer_impl.h"
#include "subscription/dds_c_subscription_impl.h"
#include "test_support.h"

namespace {

using testsupport::waitUntil;

// Drives the participant's internal query and presentation functions against live participants
// that find each other over loopback UDP, and checks return codes, counts and log text. Each test
// gets its participants from create, which applies a common QoS and then the test's own changes,
// and hands them back through destroy. Discovery and delivery run in the background, so results
// that depend on them are polled with waitUntil, while argument checks are asserted at once.
// Several tests write straight into the participant record or the factory QoS, and such changes
// have to be undone before later steps rely on the normal values.
constexpr DDS_Long kDomain = 46;

/* `adjust` changes the QoS further before the participant is created. */
DDS_DomainParticipant *create(const char *key = nullptr, const char *value = nullptr,
                              const std::function<void(DDS_DomainParticipantQos &)> &adjust = {})
{
    // Returns null when creation is refused, which several tests expect, so callers check the
    // result before using it. The QoS is built in layers: factory defaults, then the loopback
    // settings below, then the optional property, then `adjust`.
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
    qos.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
    // With multicast off, the single initial peer below is how participants find each other. Its
    // range covers participant indices 0 to 4, so a participant with a higher index would not be
    // contacted through this peer.
    DDS_StringSeq_set_length(&qos.discovery.multicast_receive_addresses, 0);
    // The length has to be 1 before the element is written, since the reference to index 0 needs
    // an existing slot. The string is duplicated because the sequence owns its elements and frees
    // them when the QoS is finalized; a literal there would be freed too.
    DDS_StringSeq_set_length(&qos.discovery.initial_peers, 1);
    *DDS_StringSeq_get_reference(&qos.discovery.initial_peers, 0) = DDS_String_dup("[0-4]@127.0.0.1");
    if (key != nullptr) {
        DDS_PropertyQosPolicyHelper_add_property(&qos.property, key, value, DDS_BOOLEAN_FALSE);
    }
    // Runs last so that it can override anything set above. The transport test replaces the
    // UDPv4-only mask this way, and the multicast test puts an address back into the emptied
    // receive list.
    if (adjust) {
        adjust(qos);
    }
    DDS_DomainParticipant *participant =
            DDS_DomainParticipantFactory_create_participant(factory, kDomain, &qos, nullptr, DDS_STATUS_MASK_NONE);
    // Finalized whether or not creation succeeded, so a refused participant leaks no QoS memory.
    // The result is returned unchecked.
    DDS_DomainParticipantQos_finalize(&qos);
    return participant;
}

// The ASSERT macros return from this function only, not from the calling test. If the contained
// entities cannot be deleted, the participant is left alive and the test goes on with its next
// statement.
void destroy(DDS_DomainParticipant *participant)
{
    // Contained entities go first, because DDS refuses to delete a participant that still has
    // publishers, subscribers or topics.
    ASSERT_EQ(DDS_DomainParticipant_delete_contained_entities(participant), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(), participant),
              DDS_RETCODE_OK);
}

// Takes the object id from the last four bytes of the entity's 16-byte instance handle, most
// significant byte first. Bytes 12 to 15 holding 00 00 03 C7 give 0x3C7, the form in which the
// query functions take ids.
DDS_UnsignedLong objectIdOf(DDS_Entity *entity)
{
    const DDS_InstanceHandle_t handle = DDS_Entity_get_instance_handle(entity);
    // Each byte is widened to the unsigned type before it is shifted. Left as a plain byte it
    // would be promoted to signed int, and a value of 0x80 or more shifted by 24 would run into
    // the sign bit.
    return (DDS_UnsignedLong{handle.value[12]} << 24) | (DDS_UnsignedLong{handle.value[13]} << 16) |
           (DDS_UnsignedLong{handle.value[14]} << 8) | handle.value[15];
}

// Does nothing when data arrives. Its address is what matters: the test recognises its listener by
// comparing this pointer after reading the listener back.
void onData(void *, DDS_DataReader *) {}

// The order of steps matters here. The first checks need participant a without its builtin
// readers, and everything after get_builtin_subscriber needs them present.
TEST(ParticipantCoreQueries, BuiltinDiscoveryReadersByObjectId)
{
    DDS_DomainParticipant *a = create();
    DDS_DomainParticipant *b = create();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);

    // Before the builtin readers exist: statuses fail, a listener is unsupported.
    DDS_DataReaderCacheStatus cache{};
    // Both participants may already have discovered each other, yet the status is ERROR because no
    // builtin reader exists to report on. Moving this below the get_builtin_subscriber call would
    // change the result.
    EXPECT_EQ(DDS_DomainParticipant_get_builtin_publication_reader_cache_statusI(a, &cache), DDS_RETCODE_ERROR);
    DDS_DataReaderListener listener{};
    listener.on_data_available = &onData;
    EXPECT_EQ(DDS_DomainParticipant_setBuiltinDiscReaderListener(a, 0x1C1u, &listener), DDS_RETCODE_UNSUPPORTED);
    // Null arguments give BAD_PARAMETER, a different code from the ERROR for a missing reader, so
    // a caller can tell the two cases apart. One function is tried with a null participant, the
    // other with a null status.
    EXPECT_EQ(DDS_DomainParticipant_get_builtin_publication_reader_cache_statusI(nullptr, &cache),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DomainParticipant_get_builtin_subscription_reader_cache_statusI(a, nullptr),
              DDS_RETCODE_BAD_PARAMETER);

    // Asking for the builtin subscriber is what brings the builtin readers into being. From here
    // on the same calls that failed above are expected to succeed.
    ASSERT_NE(DDS_DomainParticipant_get_builtin_subscriber(a), nullptr);
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(b, "CoreQueriesTopic", DDS_StringTYPENAME,
                                                          &DDS_TOPIC_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(topic, nullptr);
    DDS_Publisher *publisher =
            DDS_DomainParticipant_create_publisher(b, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(publisher, nullptr);
    // Creating the writer in b gives a's publication reader something to receive. Only its
    // existence matters, so no sample is written and the pointer is not kept.
    ASSERT_NE(DDS_Publisher_create_datawriter(publisher, topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr,
                                              DDS_STATUS_MASK_NONE),
              nullptr);

    // b's writer reaches a's publication reader, whose cache the component reports.
    EXPECT_TRUE(waitUntil([&] {
        // Both conditions are needed: the call succeeds as soon as the reader exists, even with an
        // empty cache, so the sample count is what shows that b's announcement has arrived.
        return DDS_DomainParticipant_get_builtin_publication_reader_cache_statusI(a, &cache) == DDS_RETCODE_OK &&
               cache.sample_count >= 1;
    }));
    EXPECT_EQ(DDS_DomainParticipant_get_builtin_subscription_reader_cache_statusI(a, &cache), DDS_RETCODE_OK);
    // b announces its publication writer: a's publication reader has it matched.
    EXPECT_TRUE(waitUntil([&] { return DDS_DomainParticipant_get_matched_builtin_endpoint_countI(a, 0x3C7u) >= 1; }));
    // At least one, not exactly one, since the test does not fix how many builtin endpoints match.
    // An id that belongs to no reader gives 0 rather than an error.
    EXPECT_GE(DDS_DomainParticipant_get_matched_builtin_endpoint_countI(a, 0x1C1u), 1);
    EXPECT_EQ(DDS_DomainParticipant_get_matched_builtin_endpoint_countI(a, 0x12345u), 0);
    // A null participant gives 1 here, unlike the type object count and the resend count, which
    // give -1 for null. Callers cannot use this result to detect a missing participant.
    EXPECT_EQ(DDS_DomainParticipant_get_matched_builtin_endpoint_countI(nullptr, 0x3C7u), 1);

    // Pairs an object id with the return code expected for it. The ids are queried on a after its
    // builtin readers exist, so ERROR here means that a has no reader under that id.
    struct ProtocolCase {
        DDS_UnsignedLong oid;
        DDS_ReturnCode_t expected;
    };
    for (const ProtocolCase &c : {ProtocolCase{0x1C1u, DDS_RETCODE_OK}, ProtocolCase{0x100C7u, DDS_RETCODE_OK},
                                  ProtocolCase{0x3C7u, DDS_RETCODE_OK}, ProtocolCase{0x4C7u, DDS_RETCODE_OK},
                                  ProtocolCase{0x10187u, DDS_RETCODE_ERROR},  // needs the second-generation SPDP
                                  ProtocolCase{0x12345u, DDS_RETCODE_ERROR}}) {
        // The trace prints the id in decimal, so a failure for 0x1C1 shows up as 449 and one for
        // 0x12345 as 74565.
        SCOPED_TRACE(c.oid);
        DDS_DataReaderProtocolStatus status{};
        EXPECT_EQ(DDS_DomainParticipant_get_builtin_discovery_reader_protocol_statusI(a, &status, DDS_BOOLEAN_FALSE,
                                                                                      c.oid),
                  c.expected);
    }
    DDS_DataReaderProtocolStatus status{};
    EXPECT_EQ(DDS_DomainParticipant_get_builtin_discovery_reader_protocol_statusI(nullptr, &status, DDS_BOOLEAN_FALSE,
                                                                                  0x3C7u),
              DDS_RETCODE_BAD_PARAMETER);

    // The listener of the participant reader, set and read back by object id.
    EXPECT_EQ(DDS_DomainParticipant_setBuiltinDiscReaderListener(a, 0x1C1u, &listener), DDS_RETCODE_OK);
    // Set through 0x1C1 and read back through 0x100C7: the same function pointer comes back, so
    // both ids lead to one participant reader. Setting a listener through either id replaces the
    // one seen through the other.
    DDS_DataReaderListener back{};
    EXPECT_EQ(DDS_DomainParticipant_getBuiltinDiscReaderListener(a, 0x100C7u, &back), DDS_RETCODE_OK);
    EXPECT_EQ(back.on_data_available, &onData);
    EXPECT_EQ(DDS_DomainParticipant_setBuiltinDiscReaderListener(a, 0x1C1u, nullptr), DDS_RETCODE_OK);
    // With the readers present, an unknown id gives ERROR, not the UNSUPPORTED returned earlier
    // when the readers did not exist yet.
    EXPECT_EQ(DDS_DomainParticipant_setBuiltinDiscReaderListener(a, 0x12345u, &listener), DDS_RETCODE_ERROR);
    EXPECT_EQ(DDS_DomainParticipant_getBuiltinDiscReaderListener(a, 0x12345u, &back), DDS_RETCODE_ERROR);

    DISCPluginManager *manager = DDS_DomainParticipant_get_discovery_plugin_managerI(a);
    EXPECT_NE(manager, nullptr);
    // A second call has to return the same pointer, so asking again does not create another
    // manager.
    EXPECT_EQ(DDS_DomainParticipant_get_discovery_plugin_managerI(a), manager);
    EXPECT_EQ(DDS_DomainParticipant_get_discovery_plugin_managerI(nullptr), nullptr);
    EXPECT_EQ(DDS_DomainParticipant_get_builtin_datawriterI(a, "DCPSPublication", DDS_BOOLEAN_FALSE), nullptr);
    // Enabled: the announcement writer's remaining initial resends are counted down from the
    // configured number, never below 0.
    EXPECT_GE(DDS_DomainParticipant_get_remaining_participant_writer_resend_countI(a), 0);
    EXPECT_EQ(DDS_DomainParticipant_get_remaining_participant_writer_resend_countI(nullptr), -1);

    destroy(b);
    destroy(a);
}

// Covers four lookups on one participant, then makes its endpoints recompute their locators. A
// single participant is enough because its own writer feeds its own reader.
TEST(ParticipantCoreQueries, TopicsTypesAndInstances)
{
    DDS_DomainParticipant *a = create();
    ASSERT_NE(a, nullptr);

    // A builtin name gives the builtin topic, made on first demand and then found.
    DDS_Boolean created = DDS_BOOLEAN_FALSE;
    // The lookup reports through `created` whether this very call made the topic. The fourth
    // argument of type DDS_Boolean permits making it: with FALSE a missing builtin topic gives
    // null, with TRUE it is made.
    DDS_Boolean needsEnable = DDS_BOOLEAN_FALSE;
    DDS_TopicDescription *builtin = DDS_DomainParticipant_lookup_topicdescriptionI(a, &created, &needsEnable,
                                                                                   DDS_BOOLEAN_FALSE, "DCPSParticipant");
    EXPECT_EQ(builtin, nullptr);
    builtin = DDS_DomainParticipant_lookup_topicdescriptionI(a, &created, &needsEnable, DDS_BOOLEAN_TRUE,
                                                             "DCPSParticipant");
    ASSERT_NE(builtin, nullptr);
    EXPECT_TRUE(created);
    EXPECT_STREQ(DDS_TopicDescription_get_type_name(builtin), DDS_ParticipantBuiltinTopicDataTYPENAME);
    EXPECT_EQ(DDS_DomainParticipant_lookup_topicdescriptionI(a, &created, &needsEnable, DDS_BOOLEAN_TRUE,
                                                             "DCPSParticipant"),
              builtin);
    // The flag was true after the previous lookup and is false now, so each successful lookup
    // overwrites it. A caller need not clear it between calls, but must read it before the next
    // one.
    EXPECT_FALSE(created);
    // Permission to create is not enough by itself: this name gives null even with TRUE, as does a
    // null participant with a name that is otherwise valid.
    EXPECT_EQ(DDS_DomainParticipant_lookup_topicdescriptionI(a, &created, &needsEnable, DDS_BOOLEAN_TRUE,
                                                             "DAVEServiceRequest"),
              nullptr);
    EXPECT_EQ(DDS_DomainParticipant_lookup_topicdescriptionI(nullptr, &created, &needsEnable, DDS_BOOLEAN_TRUE,
                                                             "DCPSTopic"),
              nullptr);
    // The creating function checks the name as well, so an unknown or null name gives null instead
    // of a topic without a known type.
    EXPECT_EQ(DDS_DomainParticipant_create_builtin_topic_disabledI(a, &needsEnable, "NotBuiltin"), nullptr);
    EXPECT_EQ(DDS_DomainParticipant_create_builtin_topic_disabledI(a, &needsEnable, nullptr), nullptr);

    // A user topic is found by name, not made.
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(a, "KeyedText", DDS_KeyedStringTYPENAME,
                                                          &DDS_TOPIC_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(topic, nullptr);
    EXPECT_EQ(DDS_DomainParticipant_lookup_topicdescriptionI(a, &created, &needsEnable, DDS_BOOLEAN_TRUE, "KeyedText"),
              DDS_Topic_as_topicdescription(topic));
    EXPECT_EQ(DDS_DomainParticipant_lookup_topicdescriptionI(a, &created, &needsEnable, DDS_BOOLEAN_TRUE, "Nothing"),
              nullptr);
    EXPECT_FALSE(DDS_DomainParticipant_is_flat_data_type_plugin(a, DDS_Topic_as_topicdescription(topic)));
    EXPECT_FALSE(DDS_DomainParticipant_is_flat_data_type_plugin(a, nullptr));

    // Every registered type with a TypeCode counts; one more registration, one more.
    const DDS_Long before = DDS_DomainParticipant_get_type_object_countI(a);
    EXPECT_GE(before, 2);  // the builtin string types at least
    // The count goes by registered name, not by distinct type: registering the keyed string type
    // again under a second name adds one. With 2 registrations before, the count would be 3 after.
    ASSERT_EQ(DDS_KeyedStringTypeSupport_register_type(a, "AnotherName"), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_get_type_object_countI(a), before + 1);
    EXPECT_EQ(DDS_DomainParticipant_get_type_object_countI(nullptr), -1);

    // An instance is registered to the reader that received it, to no other object id.
    DDS_Publisher *publisher =
            DDS_DomainParticipant_create_publisher(a, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    DDS_Subscriber *subscriber =
            DDS_DomainParticipant_create_subscriber(a, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    DDS_DataWriter *writer =
            DDS_Publisher_create_datawriter(publisher, topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    DDS_DataReader *reader = DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(topic),
                                                              &DDS_DATAREADER_QOS_DEFAULT, nullptr,
                                                              DDS_STATUS_MASK_NONE);
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(reader, nullptr);
    DDS_InstanceHandle_t handle = DDS_HANDLE_NIL;
    // The write sits inside the polled condition because a sample written before writer and reader
    // have matched may not be delivered. Repeating it with the same key adds no further instance,
    // and the loop ends once the reader knows key "k1" and gives a valid handle.
    EXPECT_TRUE(waitUntil([&] {
        DDS_KeyedStringDataWriter_write_string_w_key(DDS_KeyedStringDataWriter_narrow(writer), "k1", "v",
                                                     &DDS_HANDLE_NIL);
        handle = DDS_KeyedStringDataReader_lookup_instance_w_key(DDS_KeyedStringDataReader_narrow(reader), "k1");
        return handle.isValid != 0;
    }));
    const DDS_UnsignedLong readerId = objectIdOf(DDS_DataReader_as_entity(reader));
    EXPECT_TRUE(DDS_DomainParticipant_isInstanceRegisteredToReaderI(a, &handle, readerId));
    // Flipping one bit is certain to give an id other than the reader's: one ending in 0x107
    // becomes one ending in 0x007. The instance is the same, so the false result comes from the id
    // alone.
    EXPECT_FALSE(DDS_DomainParticipant_isInstanceRegisteredToReaderI(a, &handle, readerId ^ 0x100u));
    EXPECT_FALSE(DDS_DomainParticipant_isInstanceRegisteredToReaderI(a, &DDS_HANDLE_NIL, readerId));
    EXPECT_FALSE(DDS_DomainParticipant_isInstanceRegisteredToReaderI(nullptr, &handle, readerId));

    // Each endpoint takes the participant's current locators again (announced again when forced);
    // while enabling there is nothing to redo.
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(a);
    DAVEPsWriter *coreWriter = DDS_DataWriter_get_presentation_writerI(writer);
    // The flag is written directly into the record to take the path where endpoints are announced
    // again. It is cleared before the enabling case, so that OK there does not depend on it.
    a->force_endpoint_announcement_on_ip_mobility = DDS_BOOLEAN_TRUE;
    EXPECT_EQ(DDS_DomainParticipant_update_local_reader_locatorsI(a, reader->pres_reader, DDS_BOOLEAN_FALSE, worker),
              DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_update_local_writer_locatorsI(a, coreWriter, DDS_BOOLEAN_FALSE, worker),
              DDS_RETCODE_OK);
    a->force_endpoint_announcement_on_ip_mobility = DDS_BOOLEAN_FALSE;
    EXPECT_EQ(DDS_DomainParticipant_update_local_writer_locatorsI(a, coreWriter, DDS_BOOLEAN_TRUE, worker),
              DDS_RETCODE_OK);
    // The recomputation converts the transport policies each endpoint keeps again: one that no
    // longer converts fails it with the conversion's code.
    {
        // Builds a transport list holding one alias that matches no transport, which makes the
        // conversion of the transport selection fail without touching any other policy.
        DDS_StringSeq unknown;
        DDS_StringSeq_initialize(&unknown);
        const char *alias = "nonesuch";
        ASSERT_TRUE(DDS_StringSeq_from_string_array(&unknown, &alias, 1));
        DDS_StringSeq saved;
        DDS_StringSeq_initialize(&saved);
        // The writer's list is saved before it is overwritten, and the one copy later restores
        // both endpoints. That holds while both are created with the same transport selection; a
        // reader given its own list would need its own saved copy.
        ASSERT_TRUE(DDS_StringSeq_copy(&saved, &writer->transport_selection.enabled_transports) != nullptr);
        // The two endpoints keep this policy in different places: the writer directly in its
        // record, the reader behind its `qos` pointer. Both are damaged here before either
        // recomputation runs.
        ASSERT_TRUE(DDS_StringSeq_copy(&writer->transport_selection.enabled_transports, &unknown) != nullptr);
        ASSERT_TRUE(DDS_StringSeq_copy(&reader->qos->transport_selection.enabled_transports, &unknown) != nullptr);
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_DomainParticipant_update_local_writer_locatorsI(a, coreWriter, DDS_BOOLEAN_FALSE, worker),
                  DDS_RETCODE_ERROR);
        EXPECT_EQ(DDS_DomainParticipant_update_local_reader_locatorsI(a, reader->pres_reader, DDS_BOOLEAN_FALSE,
                                                                      worker),
                  DDS_RETCODE_ERROR);
        // Exactly two lines, one from the writer's failed call and one from the reader's. The
        // capture starts just before these calls, and any further failing update placed in this
        // block would raise the count.
        EXPECT_EQ(log.count("transport Qos policies"), 2u) << log.joined();
        ASSERT_TRUE(DDS_StringSeq_copy(&writer->transport_selection.enabled_transports, &saved) != nullptr);
        ASSERT_TRUE(DDS_StringSeq_copy(&reader->qos->transport_selection.enabled_transports, &saved) != nullptr);
        // Succeeding again after the restore shows that the failed attempts left both endpoints
        // usable, and puts them in a good state before the participant is destroyed.
        EXPECT_EQ(DDS_DomainParticipant_update_local_writer_locatorsI(a, coreWriter, DDS_BOOLEAN_FALSE, worker),
                  DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipant_update_local_reader_locatorsI(a, reader->pres_reader, DDS_BOOLEAN_FALSE,
                                                                      worker),
                  DDS_RETCODE_OK);
        DDS_StringSeq_finalize(&saved);
        DDS_StringSeq_finalize(&unknown);
    }
    EXPECT_EQ(DDS_DomainParticipant_update_local_reader_locatorsI(a, nullptr, DDS_BOOLEAN_FALSE, worker),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DomainParticipant_update_local_writer_locatorsI(nullptr, coreWriter, DDS_BOOLEAN_FALSE, worker),
              DDS_RETCODE_BAD_PARAMETER);

    destroy(a);
}

TEST(ParticipantCoreQueries, PresentationPropertiesAtCreation)
{
    // One property setting and its outcome. `locatorListSize` is read only when the participant is
    // created, so the 0 in the refused rows is a filler.
    struct Case {
        const char *key;
        const char *value;
        bool created;
        DDS_Long locatorListSize;
    };
    const char *const kSize = "dds.domain_participant.max_announced_locator_list_size";
    const char *const kTimeout = "dds.domain_participant.asynchronous_publisher_thread_destruction_timeout";
    const char *const kKind = "dds.participant.directed_write_serialization_kind";
    const char *const kAlignment = "dds.participant.use_45d_compatible_alignment_enforcement";
    const char *const kMismatch = "dds.participant.discovery_config.log_discovery_mismatch";
    // The rows sit on the edges of the accepted ranges: 17 and -1 are refused for the list size,
    // 60 passes and 61 fails for the timeout. Text that is no number is accepted for the numeric
    // properties, and "abc" yields a size of 0, whereas the switches refuse text that is no
    // boolean. Rows for other properties expect 16, the size when none is set.
    for (const Case &c : {Case{kSize, "0", true, 0}, Case{kSize, "5", true, 5}, Case{kSize, "abc", true, 0},
                          Case{kSize, "17", false, 0}, Case{kSize, "-1", false, 0}, Case{kTimeout, "60", true, 16},
                          Case{kTimeout, "61", false, 0}, Case{kTimeout, "-1", false, 0}, Case{kKind, "3", false, 0},
                          Case{kKind, "x", true, 16}, Case{kAlignment, "true", true, 16},
                          Case{kAlignment, "0", true, 16}, Case{kAlignment, "notabool", false, 0},
                          Case{kAlignment, "2", false, 0}, Case{kAlignment, "", false, 0},
                          Case{kMismatch, "yes", true, 16}, Case{kMismatch, "notabool", false, 0},
                          Case{kMismatch, "2", false, 0}, Case{kMismatch, "", false, 0}}) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        testsupport::LogCapture log;
        // A fixed participant index: with no unicast locator (a size of 0) the participant still
        // runs.
        DDS_DomainParticipant *participant =
                create(c.key, c.value, [](DDS_DomainParticipantQos &qos) { qos.wire_protocol.participant_id = 3; });
        EXPECT_EQ(participant != nullptr, c.created);
        // A switch that is no boolean is named by the failure.
        char expected[160] = "";
        // The keys are compared as pointers, not as text. This works because the rows use the same
        // constants; a row that spelled the property name out as a literal might skip the message
        // check without any failure.
        if (!c.created && c.key == kAlignment) {
            std::snprintf(expected, sizeof(expected), "Invalid: %s", kAlignment);
        } else if (!c.created && c.key == kMismatch) {
            // This message also carries the refused value, for instance "got notabool". The
            // longest text is 105 characters, well inside the 160 of the buffer; a longer one
            // would be cut and the check would then match only its beginning.
            std::snprintf(expected, sizeof(expected), "expected boolean value for property %s, got %s", kMismatch,
                          c.value);
        }
        // The text stays empty for accepted settings and for refused sizes, timeouts and kinds.
        // For those, only whether creation succeeded is checked.
        if (expected[0] != '\0') {
            EXPECT_TRUE(log.contains(expected)) << log.joined();
        }
        // Tests the pointer rather than `c.created`, so a participant that was created against
        // expectation is still destroyed and does not disturb the following rows.
        if (participant != nullptr) {
            EXPECT_EQ(DDS_DomainParticipant_get_max_locator_list_size(participant), c.locatorListSize);
            destroy(participant);
        }
    }
    EXPECT_EQ(DDS_DomainParticipant_get_max_locator_list_size(nullptr), -1);
}

/* The participant announces at most max_announced_locator_list_size locators in each unicast
 * list: 1 keeps the first of the two its transports give; 0 leaves both lists empty, which a
 * participant with an automatic index refuses (no one could reach it) and one with a fixed index
 * accepts with warnings. */
TEST(ParticipantCoreQueries, AnnouncedLocatorListSize)
{
    const char *const kSize = "dds.domain_participant.max_announced_locator_list_size";
    // The accepted case with a fixed index is recognised by its warnings, so the verbosity has to
    // let warnings through to the captures below.
    testsupport::LogVerbosity warnings(KOVA_CONFIG_LOG_VERBOSITY_WARNING);
    // Returns the function that create runs as `adjust`. The index is captured by value because
    // the outer call has ended by the time create uses it. An index of -1 asks for an automatic
    // one, and 2 is a fixed one.
    const auto twoTransports = [](DDS_Long index) {
        return [index](DDS_DomainParticipantQos &qos) {
            qos.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4 | DDS_TRANSPORTBUILTIN_SHMEM;
            qos.wire_protocol.participant_id = index;
        };
    };
    {
        // The baseline without the property: two transports give at least two locators in each
        // list. Without it, the count of 1 in the next block would not show that the limit cut
        // anything.
        DDS_DomainParticipant *participant = create(nullptr, nullptr, twoTransports(-1));
        ASSERT_NE(participant, nullptr);
        EXPECT_GE(participant->presentation.metatraffic_unicast_locators.count, 2);
        EXPECT_GE(participant->presentation.default_unicast_locators.count, 2);
        destroy(participant);
    }
    {
        DDS_DomainParticipant *participant = create(kSize, "1", twoTransports(-1));
        ASSERT_NE(participant, nullptr);
        EXPECT_EQ(participant->presentation.metatraffic_unicast_locators.count, 1);
        EXPECT_EQ(participant->presentation.default_unicast_locators.count, 1);
        destroy(participant);
    }
    {
        testsupport::LogCapture log;
        // Nothing is destroyed here because create returns null: the failure to enable makes the
        // whole creation fail. The same QoS is used again below with enabling split off, to see
        // the return code.
        EXPECT_EQ(create(kSize, "0", twoTransports(-1)), nullptr);
        EXPECT_TRUE(log.contains("Automatic participant index failed to initialize")) << log.joined();
    }
    {
        testsupport::LogCapture log;
        DDS_DomainParticipant *participant = create(kSize, "0", twoTransports(2));
        ASSERT_NE(participant, nullptr);
        EXPECT_EQ(participant->presentation.metatraffic_unicast_locators.count, 0);
        EXPECT_EQ(participant->presentation.default_unicast_locators.count, 0);
        EXPECT_TRUE(log.contains("no default unicast locators")) << log.joined();
        EXPECT_TRUE(log.contains("no locators for discovery")) << log.joined();
        destroy(participant);
    }
    // Enabled apart, the participant with an automatic index reports why.
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipantFactoryQos factoryQos;
    DDS_DomainParticipantFactoryQos_initialize(&factoryQos);
    ASSERT_EQ(DDS_DomainParticipantFactory_get_qos(factory, &factoryQos), DDS_RETCODE_OK);
    // The factory is shared by the whole process, so this setting affects every participant
    // created until it is put back. It makes create return a participant that has not been
    // enabled.
    factoryQos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    ASSERT_EQ(DDS_DomainParticipantFactory_set_qos(factory, &factoryQos), DDS_RETCODE_OK);
    DDS_DomainParticipant *disabled = create(kSize, "0", twoTransports(-1));
    // Put back immediately after the one creation that needs it, and before the ASSERT on the
    // result. If that ASSERT left the test first, later tests would get participants that are not
    // enabled.
    factoryQos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_TRUE;
    EXPECT_EQ(DDS_DomainParticipantFactory_set_qos(factory, &factoryQos), DDS_RETCODE_OK);
    DDS_DomainParticipantFactoryQos_finalize(&factoryQos);
    ASSERT_NE(disabled, nullptr);
    // NO_DATA is also what the index reservation returns in ParticipantIndexAndEntryPorts when the
    // list size is 0. The participant survives the failed enable and can still be deleted
    // normally.
    EXPECT_EQ(DDS_Entity_enable(DDS_DomainParticipant_as_entity(disabled)), DDS_RETCODE_NO_DATA);
    destroy(disabled);
}

/* A discovery multicast receive address that is no multicast group fails enabling, named; a
 * transport information list of length 0 is only a status line. */
TEST(ParticipantCoreQueries, MulticastGroupsAndTransportInformation)
{
    for (const char *address : {"10.0.0.1", "udpv4://10.0.0.1"}) {
        SCOPED_TRACE(address);
        testsupport::LogCapture log;
        EXPECT_EQ(create(nullptr, nullptr,
                         [address](DDS_DomainParticipantQos &qos) {
                             // create has set this list to length 0, so it is grown to 1 before
                             // the address is stored. The address is duplicated because the
                             // sequence frees it.
                             DDS_StringSeq_set_length(&qos.discovery.multicast_receive_addresses, 1);
                             *DDS_StringSeq_get_reference(&qos.discovery.multicast_receive_addresses, 0) =
                                     DDS_String_dup(address);
                         }),
                  nullptr);
        EXPECT_TRUE(log.contains("ignoring invalid multicast group address: 10.0.0.1")) << log.joined();
    }
    const auto noTransportInformation = [](DDS_DomainParticipantQos &qos) {
        qos.resource_limits.transport_info_list_max_length = 0;
    };
    const char *const kLine = "Will not get transport information because Domain Participant's resource limit "
                              "transport_info_list_max_length == 0";
    // The same participant is made at two verbosities: the line must be absent at warning level
    // and appear exactly once at local status level. Creation succeeds both times, so a length of
    // 0 does not stop the participant.
    for (const int verbosity : {KOVA_CONFIG_LOG_VERBOSITY_WARNING, KOVA_CONFIG_LOG_VERBOSITY_STATUS_LOCAL}) {
        testsupport::LogVerbosity level(verbosity);
        testsupport::LogCapture log;
        DDS_DomainParticipant *participant = create(nullptr, nullptr, noTransportInformation);
        ASSERT_NE(participant, nullptr);
        EXPECT_EQ(log.count(kLine), verbosity == KOVA_CONFIG_LOG_VERBOSITY_STATUS_LOCAL ? 1u : 0u) << log.joined();
        destroy(participant);
    }
}

TEST(ParticipantCoreQueries, PresentationTranslationAndLocators)
{
    DDS_DomainParticipant *a = create();
    ASSERT_NE(a, nullptr);
    // Points into a's own record, so it is valid only until a is destroyed, and changes made
    // through it affect the running participant.
    DDS_DomainParticipantPresentation *presentation = &a->presentation;
    // Enabling stored the locators the engine computed, and they can be logged.
    EXPECT_GT(presentation->metatraffic_unicast_locators.count, 0);
    EXPECT_GT(presentation->default_unicast_locators.count, 0);
    EXPECT_TRUE(DDS_DomainParticipantPresentation_log_peers_and_locators(presentation, nullptr));
    char text[1024];
    ASSERT_TRUE(DDS_DomainParticipantPresentation_locators_to_stringI(&presentation->metatraffic_unicast_locators,
                                                                      text, sizeof(text)));
    EXPECT_NE(std::strstr(text, "udpv4://"), nullptr) << text;
    EXPECT_FALSE(DDS_DomainParticipantPresentation_locators_to_stringI(&presentation->metatraffic_unicast_locators,
                                                                       text, 4));

    // The QoS goes into the core property over the running participant's one, names included.
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    ASSERT_EQ(DDS_DomainParticipant_get_qos(a, &qos), DDS_RETCODE_OK);
    // The name copied by get_qos belongs to this QoS, so it is freed before the pointer is
    // replaced; otherwise it would leak. The new one is duplicated because finalizing the QoS
    // frees it in turn.
    DDS_String_free(qos.participant_name.name);
    qos.participant_name.name = DDS_String_dup("translated");
    DAVEParticipantProperty property;
    DAVEParticipantProperty_initialize(&property);
    DDS_DomainParticipantQos readBack;
    DDS_DomainParticipantQos_initialize(&readBack);
    // Prepares both the QoS and the core property with room for the given limits, which is why the
    // user data sequence now has a maximum of 64. A negative limit is refused with BAD_PARAMETER.
    ASSERT_EQ(DDS_DomainParticipantQos_setup_presentation_qosI(&readBack, &property, 64, 8, 64), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_OctetSeq_get_maximum(&readBack.user_data.value), 64);
    EXPECT_EQ(DDS_DomainParticipantQos_setup_presentation_qosI(&readBack, &property, -1, 8, 64),
              DDS_RETCODE_BAD_PARAMETER);
    // The first three words of the GUID are the prefix that identifies the participant; the fourth
    // word would name an entity within it. Using a's own prefix keeps the translation consistent
    // with the running participant.
    const DDS_UnsignedLong prefix[3] = {a->guid[0], a->guid[1], a->guid[2]};
    // This function and cache_irreversible_qos return 0 for success and 1 for failure, not a DDS
    // return code, so their results are compared with plain numbers.
    EXPECT_EQ(DDS_DomainParticipantPresentation_translate_qos(presentation, &property, &qos, prefix, nullptr), 0);
    EXPECT_STREQ(property.participantName, "translated");
    // An out-of-range thread destruction timeout fails the translation.
    DDS_PropertyQosPolicyHelper_add_property(
            &qos.property, "dds.domain_participant.asynchronous_publisher_thread_destruction_timeout", "61",
            DDS_BOOLEAN_FALSE);
    // Only the added property differs from the successful call above, so the failure comes from
    // the 61. The property object still holds memory after a failed translation and has to be
    // finalized below.
    EXPECT_EQ(DDS_DomainParticipantPresentation_translate_qos(presentation, &property, &qos, prefix, nullptr), 1);
    EXPECT_EQ(DDS_DomainParticipantPresentation_translate_qos(presentation, nullptr, &qos, prefix, nullptr), 1);
    EXPECT_EQ(DDS_DomainParticipantQos_finalize_presentation_qosI(&property), DDS_RETCODE_OK);
    // Finalizing also clears the name pointer, so the freed name cannot be reached through the
    // property afterwards.
    EXPECT_EQ(property.participantName, nullptr);
    EXPECT_EQ(DDS_DomainParticipantQos_finalize_presentation_qosI(nullptr), DDS_RETCODE_BAD_PARAMETER);

    // The fixed policies are cached again from a QoS; get_qos reports the cached discovery.
    DDS_StringSeq_set_length(&qos.discovery.initial_peers, 0);
    // create gave the participant one initial peer, so a length of 0 afterwards shows that the
    // cached copy was really replaced. The QoS still contains the timeout of 61, which this
    // function does not reject.
    EXPECT_EQ(DDS_DomainParticipantPresentation_cache_irreversible_qos(presentation, &qos), 0);
    EXPECT_EQ(DDS_StringSeq_get_length(&presentation->discovery.initial_peers), 0);

    DDS_DomainParticipantQos_finalize(&readBack);
    DDS_DomainParticipantQos_finalize(&qos);
    destroy(a);
}

// The index search holds the entry ports of one index at a time: an index whose ports another
// holder has (the engines of enabled participants, or a reservation in this process) is skipped.
TEST(ParticipantCoreQueries, ParticipantIndexAndEntryPorts)
{
    DDS_DomainParticipant *a = create();
    DDS_DomainParticipant *b = create();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    DDS_DomainParticipantPresentation *pa = &a->presentation;
    DDS_DomainParticipantPresentation *pb = &b->presentation;
    // The indices the running engines already use. They serve as the values the search must avoid,
    // so they are read before any reservation is made.
    const DDS_Long engineIndices[2] = {DAVEParticipant_getParticipantIndex(pa->participant),
                                       DAVEParticipant_getParticipantIndex(pb->participant)};
    // Selects builtin and user unicast ports for reservation. The checks that both port sets are
    // filled depend on these two bits, and pb gets the same mask so that the two participants
    // compete for the same kinds of port.
    pa->rtps_reserved_port_mask = DDS_RTPS_RESERVED_PORT_BUILTIN_UNICAST | DDS_RTPS_RESERVED_PORT_USER_UNICAST;
    pb->rtps_reserved_port_mask = pa->rtps_reserved_port_mask;

    DDS_Long indexA = -1;
    // The index is both input and output: -1 asks for a search, and the index found is written
    // back. If the engines hold 0 and 1, the result must be some other index, such as 2.
    ASSERT_EQ(DDS_DomainParticipantPresentation_reserve_participant_index_entryports(pa, &indexA, nullptr),
              DDS_RETCODE_OK);
    EXPECT_NE(indexA, engineIndices[0]);
    EXPECT_NE(indexA, engineIndices[1]);
    EXPECT_GT(pa->metatraffic_unicast_entryports.count, 0);
    EXPECT_GT(pa->user_unicast_entryports.count, 0);
    EXPECT_TRUE(pa->entryports_reserved);

    DDS_Long indexB = -1;
    ASSERT_EQ(DDS_DomainParticipantPresentation_reserve_participant_index_entryports(pb, &indexB, nullptr),
              DDS_RETCODE_OK);
    EXPECT_NE(indexB, indexA);
    // A fixed index another holds: no index, and the index asked for stays.
    DDS_DomainParticipantPresentation_release_participant_index_entryports(pb, nullptr);
    // pb has just given up its own reservation, so the failure that follows can come only from pa
    // holding the ports of this index. A value other than -1 asks for exactly that index, without
    // a search.
    DDS_Long fixed = indexA;
    EXPECT_EQ(DDS_DomainParticipantPresentation_reserve_participant_index_entryports(pb, &fixed, nullptr),
              DDS_RETCODE_ERROR);
    EXPECT_EQ(fixed, indexA);
    // Released, it can be had.
    DDS_DomainParticipantPresentation_release_participant_index_entryports(pa, nullptr);
    EXPECT_EQ(pa->metatraffic_unicast_entryports.count, 0);
    EXPECT_EQ(DDS_DomainParticipantPresentation_wait_for_released_entryports(pa, 0, nullptr), DDS_RETCODE_OK);
    // The very request that failed a moment ago now succeeds, with only pa's release in between.
    // pb holds this index through the locator update further down.
    EXPECT_EQ(DDS_DomainParticipantPresentation_reserve_participant_index_entryports(pb, &fixed, nullptr),
              DDS_RETCODE_OK);
    EXPECT_EQ(fixed, indexA);

    // A set is all or nothing: a locator another holds fails it and leaves nothing held.
    DDS_DomainParticipantEntryPortSet set{};
    // The locators passed are those b's engine is using, so the ports are taken. The set starts
    // zeroed, and a count of 0 afterwards means that nothing has to be released.
    EXPECT_FALSE(DDS_DomainParticipantPresentation_reserve_entryport_setI(pa, "", &pb->metatraffic_unicast_locators,
                                                                          &set, nullptr));
    EXPECT_EQ(set.count, 0);
    DDS_DomainParticipantEntryPort slot{};
    // The same rule for a single port: the slot's handle stays null on failure, so the slot can be
    // seen to be empty.
    EXPECT_FALSE(DDS_DomainParticipantPresentation_reserve_entryportI(pa, &slot, "",
                                                                      &pb->default_unicast_locators.locators[0],
                                                                      nullptr));
    EXPECT_EQ(slot.handle, nullptr);

    // After an interface change the lists are computed again and the ports kept or swapped.
    void *const heldBefore = pb->user_unicast_entryports.slots[0].handle;
    EXPECT_EQ(DDS_DomainParticipantPresentation_update_participant_locatorsI(pb, b, fixed, nullptr), DDS_RETCODE_OK);
    EXPECT_GT(pb->user_unicast_entryports.count, 0);
    EXPECT_NE(pb->user_unicast_entryports.slots[0].handle, heldBefore);  // swapped, not kept
    // The update needs the index in use. -1, which means a search when reserving, is refused here
    // as a bad parameter.
    EXPECT_EQ(DDS_DomainParticipantPresentation_update_participant_locatorsI(pb, b, -1, nullptr),
              DDS_RETCODE_BAD_PARAMETER);

    // No unicast locator at all: no data. Gains of zero: refused before anything is held.
    DDS_DomainParticipantPresentation_release_participant_index_entryports(pb, nullptr);
    // Written directly into the record, since the property is read only at creation. With no
    // locator to announce there are no ports to derive, and the reservation answers NO_DATA
    // instead of ERROR.
    pa->max_announced_locator_list_size = 0;
    DDS_Long index = -1;
    EXPECT_EQ(DDS_DomainParticipantPresentation_reserve_participant_index_entryports(pa, &index, nullptr),
              DDS_RETCODE_NO_DATA);
    pa->max_announced_locator_list_size = 16;
    DDS_DomainParticipantPresentation_release_participant_index_entryports(pa, nullptr);
    // In the RTPS port mapping this gain is multiplied by the participant index. With a gain of 0,
    // indices 0 and 1 would get the same port, so a search could not tell them apart. The old
    // value is saved and put back before the participant is used again.
    const DDS_Long gain = pa->rtps_well_known_ports.participant_id_gain;
    pa->rtps_well_known_ports.participant_id_gain = 0;
    EXPECT_EQ(DDS_DomainParticipantPresentation_reserve_participant_index_entryports(pa, &index, nullptr),
              DDS_RETCODE_ERROR);
    pa->rtps_well_known_ports.participant_id_gain = gain;
    EXPECT_EQ(DDS_DomainParticipantPresentation_wait_for_released_entryports(pa, 0, nullptr), DDS_RETCODE_OK);

    destroy(b);
    destroy(a);
}

}  // namespace
