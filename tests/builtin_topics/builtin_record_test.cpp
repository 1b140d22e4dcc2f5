// The participant's record of builtin entities: names, kinds and suffixes of the builtin topics,
// the lookups and setters (what survives a partial clearing), the string sequence in caller
// storage, the type registration, the deletion of the builtin entities, and the QoS builders of the
// builtin entities with the discovery size-limit properties.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "builtin/dds_c_builtin_topic_pool.h"
#include "dave/common/dave_types.h"
#include "publication/dds_c_publisher_impl.h"

#include "redevadi.h"
#include "redevadi/domain/dds_c_builtin.h"
#include "test_support.h"

namespace {

/* A stand-in entity pointer: the record only stores and compares them. */
template <typename T>
T *fake(uintptr_t n)
{
    // Multiplying by 16 turns each small non-zero number into a distinct, non-null,
    // 16-byte-aligned address: 1 gives 0x10 and 2 gives 0x20. Nothing lives at these addresses, so
    // they must not reach a call that follows the pointer.
    return reinterpret_cast<T *>(n * 16);
}

std::string property(DDS_PropertyQosPolicy &policy, const char *name)
{
    const DDS_Property_t *p = DDS_PropertyQosPolicyHelper_lookup_property(&policy, name);
    return p != nullptr && p->value != nullptr ? p->value : "<none>";
}

// Checks the tables that are keyed by topic name and need no record or participant. The numbers
// are written out literally because callers rely on the exact values.
TEST(BuiltinRecord, NamesKindsAndSuffixes)
{
    // The plain names give 63 and the secure or stateless ones 138. Each is one more than a number
    // by which the subscribers are looked up further down, 62 and 137.
    EXPECT_EQ(DDS_Builtin_get_topic_suffixI("DCPSParticipant"), 63);
    EXPECT_EQ(DDS_Builtin_get_topic_suffixI("DDSServiceRequest"), 63);
    EXPECT_EQ(DDS_Builtin_get_topic_suffixI(""), 63);
    EXPECT_EQ(DDS_Builtin_get_topic_suffixI("DAVEServiceRequestSecure"), 138);
    EXPECT_EQ(DDS_Builtin_get_topic_suffixI("DCPSParticipantStatelessMessage"), 138);

    // 99 is outside the kinds tested here, so it shows whether a failed lookup writes to the
    // output. It must still be 99 after the refusal of "DCPSParticipantSecure".
    DDS_Long kind = 99;
    EXPECT_FALSE(DDS_Builtin_get_topic_kindI(&kind, "DCPSParticipantSecure"));
    EXPECT_EQ(kind, 99);
    const char *const names[] = {"DCPSParticipant", "DCPSPublication", "DCPSSubscription", "DCPSTopic"};
    // The position in the array is also the expected kind: "DCPSParticipant" is 0 and "DCPSTopic"
    // is 3. Reordering the names would break the check. Each of these kinds must also have a
    // transform function.
    for (DDS_Long i = 0; i < 4; ++i) {
        ASSERT_TRUE(DDS_Builtin_get_topic_kindI(&kind, names[i]));
        EXPECT_EQ(kind, i);
        EXPECT_NE(DDS_Builtin_get_transform_functionI(i), nullptr);
        EXPECT_TRUE(DDS_Builtin_is_builtin_topicI(names[i]));
    }
    // 4 is the first value past the last kind, so this covers the upper bound of the function
    // lookup, which answers null there.
    EXPECT_EQ(DDS_Builtin_get_transform_functionI(4), nullptr);
    EXPECT_STREQ(DDS_Builtin_get_type_nameI("DCPSPublication"), "DDS_PublicationBuiltinTopicData");
    EXPECT_STREQ(DDS_Builtin_get_type_nameI("DAVEServiceRequest"), "DDS_ServiceRequest");
    EXPECT_STREQ(DDS_Builtin_get_type_nameI("DCPSParticipantVolatileMessageSecure"), "ParticipantGenericMessage");
    // For a name that is not builtin the type name is null, so a caller has to test the result
    // before using it as a string.
    EXPECT_EQ(DDS_Builtin_get_type_nameI("Square"), nullptr);
    // The two predicates are separate: "DAVEServiceRequest" is internal and yet not a builtin
    // topic in the sense of the second one. Code that wants to cover both groups has to ask both
    // questions.
    EXPECT_TRUE(DDS_Builtin_is_builtin_internal_topicI("DAVEServiceRequest"));
    EXPECT_FALSE(DDS_Builtin_is_builtin_topicI("DAVEServiceRequest"));
    EXPECT_FALSE(DDS_Builtin_is_builtin_internal_topicI("Square"));
}

// Drives the record by itself, without a participant. It first fills members through the setters
// or directly, reads them back through the lookups, and then clears the record in two steps. The
// clearing checks depend on the values stored before them, so the order matters.
TEST(BuiltinRecord, LookupsSettersAndPartialClearing)
{
    DDS_Builtin record;
    // The record is a plain local with indeterminate contents until this call, which has to come
    // before any member is read or set.
    DDS_Builtin_initializeI(&record);
    EXPECT_EQ(record.user_service_request_service_id, 0);

    // The setter and the lookup are not symmetric. The setter accepts the internal name and fills
    // the core member, but the lookup answers null for the same name, so internal topics have to
    // be read from the member itself.
    DDS_Builtin_set_topicI(&record, fake<DDS_Topic>(1), "DAVEServiceRequest");
    EXPECT_EQ(record.core_service_request_topic, fake<DDS_Topic>(1));
    EXPECT_EQ(DDS_Builtin_lookup_topicI(&record, "DAVEServiceRequest"), nullptr);
    // This name must not end up in the user topic member: after the call instance_state_user_topic
    // is still null.
    DDS_Builtin_set_topicI(&record, fake<DDS_Topic>(2), "DDSInstanceStateDataResponse");
    EXPECT_EQ(record.instance_state_user_topic, nullptr);
    // A user-visible name works in both directions: what the setter stores is what the lookup
    // returns.
    DDS_Builtin_set_topicI(&record, fake<DDS_Topic>(3), "DCPSTopic");
    EXPECT_EQ(DDS_Builtin_lookup_topicI(&record, "DCPSTopic"), fake<DDS_Topic>(3));

    DDS_Builtin_set_datareaderI(&record, "DDSServiceRequest", fake<DDS_DataReader>(4));
    EXPECT_EQ(record.service_request_user_reader, fake<DDS_DataReader>(4));
    // The number picks the member: 62 stands for the builtin subscriber and 137 for the meta
    // subscriber. Two different pointers are used so that a mix-up between the two would show.
    DDS_Builtin_set_subscriberI(&record, 62, fake<DDS_Subscriber>(5));
    DDS_Builtin_set_subscriberI(&record, 137, fake<DDS_Subscriber>(6));
    EXPECT_EQ(DDS_Builtin_lookup_subscriberI(&record, 62), fake<DDS_Subscriber>(5));
    EXPECT_EQ(DDS_Builtin_lookup_subscriberI(&record, 137), fake<DDS_Subscriber>(6));
    // The writers are put straight into their members, so the two lookups below test the selection
    // alone. With the same topic name, the flag decides between the plain writer (false) and the
    // secure one (true).
    record.service_request_writer = fake<DDS_DataWriter>(7);
    record.secure_service_request_writer = fake<DDS_DataWriter>(8);
    EXPECT_EQ(DDS_Builtin_lookup_datawriterI(&record, "DDSServiceRequest", DDS_BOOLEAN_FALSE), fake<DDS_DataWriter>(7));
    EXPECT_EQ(DDS_Builtin_lookup_datawriterI(&record, "DDSServiceRequest", DDS_BOOLEAN_TRUE), fake<DDS_DataWriter>(8));
    // The core reader getter takes the same kind of flag: true has to give the secure reader, the
    // one set here.
    record.core_secure_service_request_reader = fake<DDS_DataReader>(9);
    EXPECT_EQ(DDS_Builtin_get_core_service_request_reader(&record, DDS_BOOLEAN_TRUE), fake<DDS_DataReader>(9));

    // A partial clearing forgets the user-visible entities and keeps the internal channels.
    DDS_Builtin_set_entities_nullI(&record, DDS_BOOLEAN_FALSE);
    // The false flag clears both subscribers, the user-visible topic and the user reader. The core
    // topic and the service-request writer must keep the pointers 1 and 7 given above.
    EXPECT_EQ(record.topic_topic, nullptr);
    EXPECT_EQ(record.builtin_subscriber, nullptr);
    EXPECT_EQ(record.meta_subscriber, nullptr);
    EXPECT_EQ(record.service_request_user_reader, nullptr);
    EXPECT_EQ(record.core_service_request_topic, fake<DDS_Topic>(1));
    EXPECT_EQ(record.service_request_writer, fake<DDS_DataWriter>(7));
    // With the true flag the internal channels go as well, so the members that survived the first
    // clearing are now null.
    DDS_Builtin_set_entities_nullI(&record, DDS_BOOLEAN_TRUE);
    EXPECT_EQ(record.core_service_request_topic, nullptr);
    EXPECT_EQ(DDS_Builtin_lookup_datawriterI(&record, "DDSServiceRequest", DDS_BOOLEAN_TRUE), nullptr);
}

// The sequence is built in arrays supplied by the caller, with two cursors that mark the next free
// pointer slot and the next free character. Both cursors are passed by address, because the call
// moves them past what it used.
TEST(BuiltinRecord, StringSequenceInCallerStorage)
{
    // There is one slot more than there are texts and plenty of character room, so the cursors can
    // be compared with positions that still lie inside the arrays.
    char *slots[4] = {};
    char characters[32] = {};
    char **pointerCursor = slots;
    char *charCursor = characters;
    const char *const texts[] = {"a", "bc", ""};
    DDS_StringSeq seq = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_Builtin_copy_to_string_seq_from_pointersI(&seq, texts, &pointerCursor, &charCursor, 3));
    EXPECT_EQ(DDS_StringSeq_get_length(&seq), 3);
    EXPECT_STREQ(DDS_StringSeq_get(&seq, 1), "bc");
    // The cursors show how much storage was used. Three slots are taken, and the characters count
    // the terminators too: 2 for "a", 3 for "bc" and 1 for the last text make 6. Another sequence
    // could be packed in right behind this one.
    EXPECT_EQ(pointerCursor, slots + 3);
    EXPECT_EQ(charCursor, characters + 6);
    // The slots are on the stack and only lent to the sequence. The loan has to be given back
    // before the finalize, which would otherwise deal with a buffer the sequence does not own.
    EXPECT_TRUE(DDS_StringSeq_unloan(&seq));
    DDS_StringSeq_finalize(&seq);
}

TEST(BuiltinRecord, KeyAndCoreKeyHash)
{
    // The key is four 32-bit words. The hash holds them one after the other with the most
    // significant byte first, whatever the byte order of the host: 0x1C1 becomes the bytes 0, 0,
    // 1, 0xC1.
    DDS_BuiltinTopicKey_t key = {{1, 2, 3, 0x1C1}};
    DAVEInstanceHandle hash{};
    DDS_BuiltinTopicKey_to_mig_rtps_keyHashI(&key, &hash);
    const uint8_t expected[16] = {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 1, 0xC1};
    EXPECT_EQ(std::memcmp(hash.value, expected, 16), 0);
    EXPECT_EQ(hash.length, 16u);
    // Starting from nines means that a word left unwritten by the conversion would make the
    // comparison below fail.
    DDS_BuiltinTopicKey_t back = {{9, 9, 9, 9}};
    hash.length = 0;  // not looked at
    DDS_BuiltinTopicKey_from_mig_rtps_keyHashI(&back, &hash);
    EXPECT_TRUE(DDS_BuiltinTopicKey_equals(&back, &key));
    // The last word came back as 0x1C1, the entity id that RTPS reserves for a participant, so the
    // key is recognised as a participant's.
    EXPECT_TRUE(DDS_BuiltinTopicKey_is_participant_keyI(&back));

    DDS_BuiltinTopicKey_t *holder = DDS_PublicationBuiltinTopicDataPluginSupport_create_key();
    ASSERT_NE(holder, nullptr);
    DDS_PublicationBuiltinTopicDataPluginSupport_destroy_key(holder);
    // The flag given at the creation is given again at the destruction, so that both calls agree
    // on how the sample's parts are treated.
    DDS_SubscriptionBuiltinTopicData *sample = DDS_SubscriptionBuiltinTopicDataPluginSupport_create_data_ex(DDS_BOOLEAN_FALSE);
    ASSERT_NE(sample, nullptr);
    DDS_SubscriptionBuiltinTopicDataPluginSupport_destroy_data_ex(sample, DDS_BOOLEAN_FALSE);
}

// Gives each test its own participant in domain 77 with the default QoS. Tests may shut the
// builtin entities down or have them made again without affecting one another, since the
// participant is deleted after each test.
class BuiltinOfParticipant : public ::testing::Test {
protected:
    void SetUp() override
    {
        DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
        DDS_DomainParticipantFactoryQos qos;
        DDS_DomainParticipantFactoryQos_initialize(&qos);
        participant_ = DDS_DomainParticipantFactory_create_participant(factory, 77, &DDS_PARTICIPANT_QOS_DEFAULT,
                                                                       nullptr, DDS_STATUS_MASK_NONE);
        DDS_DomainParticipantFactoryQos_finalize(&qos);
        // A failure here skips the test body, but googletest still runs TearDown, which is why
        // that method checks the pointer for null.
        ASSERT_NE(participant_, nullptr);
    }
    void TearDown() override
    {
        if (participant_ != nullptr) {
            // The contained entities go first: in DDS a factory refuses to delete a participant
            // that still has entities of the application. Checking both return codes also makes a
            // test fail when it leaves something that cannot be deleted.
            EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participant_), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(),
                                                                      participant_),
                      DDS_RETCODE_OK);
        }
    }
    DDS_DomainParticipant *participant_ = nullptr;
};

/* The builtin subscriber's entities live in the participant's record; a shutdown deletes them
 * all and leaves every member empty, and they come back on demand. */
TEST_F(BuiltinOfParticipant, TheRecordHoldsTheBuiltinEntitiesAndShutdownDeletesThem)
{
    ASSERT_EQ(DDS_Builtin_register_typesI(participant_, DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_DomainParticipant_is_type_registered(participant_, "DDS_ServiceRequest"));
    // The getters make the builtin entities when they are missing. They have to run before the
    // record is inspected, because the comparisons below expect its members to be filled.
    DDS_Subscriber *subscriber = DDS_DomainParticipant_get_builtin_subscriber(participant_);
    ASSERT_NE(subscriber, nullptr);
    DDS_Publisher *publisher = DDS_DomainParticipant_get_builtin_publisher(participant_);
    ASSERT_NE(publisher, nullptr);
    DDS_Builtin *record = DDS_DomainParticipant_get_builtinI(participant_);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->builtin_subscriber, subscriber);
    EXPECT_EQ(record->builtin_publisher, publisher);
    // The record and the subscriber are two ways to the same reader, and they have to agree on the
    // pointer.
    EXPECT_EQ(DDS_Builtin_lookup_datareaderI(record, "DCPSPublication"),
              DDS_Subscriber_lookup_datareader(subscriber, "DCPSPublication"));
    EXPECT_NE(DDS_Builtin_lookup_topicI(record, "DCPSParticipant"), nullptr);

    // The shutdown empties the record but does not remove it, so its members can still be read
    // afterwards. The subscriber and publisher pointers fetched above are dead from here on and
    // must not be used.
    ASSERT_EQ(DDS_Builtin_shutdownI(record, participant_), DDS_RETCODE_OK);
    EXPECT_EQ(record->builtin_subscriber, nullptr);
    EXPECT_EQ(record->builtin_publisher, nullptr);
    EXPECT_EQ(record->participant_topic, nullptr);
    EXPECT_EQ(record->publication_reader, nullptr);
    EXPECT_EQ(DDS_Builtin_lookup_datawriterI(record, "DDSServiceRequest", DDS_BOOLEAN_FALSE), nullptr);
    EXPECT_EQ(DDS_Builtin_lookup_datawriterI(record, "DDSServiceRequest", DDS_BOOLEAN_TRUE), nullptr);
    // Made again on demand.
    EXPECT_NE(DDS_DomainParticipant_get_builtin_subscriber(participant_), nullptr);
}

/* The entity-kind octet of a group's GUID. */
unsigned kindOf(DDS_Entity *entity)
{
    DDS_GUID_t guid;
    DDS_Entity_get_guid(entity, &guid);
    // An RTPS GUID is 16 octets long, a 12-octet prefix followed by a 4-octet entity id. The kind
    // is the last octet of that id, hence index 15.
    return guid.value[15];
}

/* The participant's enabling makes the meta subscriber (with its data-on-readers listener) and
 * the service-request channel's reader in it and writer in the builtin publisher; the builtin
 * subscriber waits for its first getter. The internal getters
 * create only when asked; the meta subscriber is not the builtin one. Each group's GUID carries
 * its own kind. */
TEST_F(BuiltinOfParticipant, BuiltinGroupsOfAnEnabledParticipant)
{
    // Both flags start as true so that the checks below prove the getter writes false to them,
    // even when it finds nothing and returns null.
    DDS_Boolean created = DDS_BOOLEAN_TRUE;
    DDS_Boolean needEnable = DDS_BOOLEAN_TRUE;
    EXPECT_EQ(DDS_DomainParticipant_get_builtin_subscriberI(participant_, &created, &needEnable, DDS_BOOLEAN_FALSE, 62),
              nullptr);
    EXPECT_FALSE(created);
    EXPECT_FALSE(needEnable);
    // The same call with 137 finds a subscriber although creation is not allowed, and reports it
    // as not created. So it was already there from the enabling, and it is enabled too.
    DDS_Subscriber *meta =
            DDS_DomainParticipant_get_builtin_subscriberI(participant_, &created, &needEnable, DDS_BOOLEAN_FALSE, 137);
    ASSERT_NE(meta, nullptr);
    EXPECT_FALSE(created);
    EXPECT_TRUE(DDS_Entity_is_enabled(DDS_Subscriber_as_entity(meta)));
    const DDS_SubscriberListener metaListener = DDS_Subscriber_get_listener(meta);
    EXPECT_NE(metaListener.on_data_on_readers, nullptr);
    // Allowing creation makes no second subscriber when one exists: the pointer is the same and
    // the flag stays false. The last output is null here, so a caller that does not need it may
    // leave it out.
    EXPECT_EQ(DDS_DomainParticipant_get_builtin_subscriberI(participant_, &created, nullptr, DDS_BOOLEAN_TRUE, 137),
              meta);
    EXPECT_FALSE(created);
    DDS_Subscriber *builtin = DDS_DomainParticipant_get_builtin_subscriber(participant_);
    ASSERT_NE(builtin, nullptr);
    EXPECT_NE(builtin, meta);
    // A second call has to give the same subscriber, so the getter can be called repeatedly
    // without keeping its result.
    EXPECT_EQ(DDS_DomainParticipant_get_builtin_subscriber(participant_), builtin);
    EXPECT_TRUE(DDS_DomainParticipant_is_builtin_subscriberI(participant_, builtin));
    EXPECT_FALSE(DDS_DomainParticipant_is_builtin_subscriberI(participant_, meta));
    EXPECT_TRUE(DDS_Entity_is_enabled(DDS_Subscriber_as_entity(builtin)));

    // Found with creation turned off, so the publisher also dates from the enabling. The public
    // getter returns this same object.
    DDS_Publisher *publisher =
            DDS_DomainParticipant_get_builtin_publisherI(participant_, &created, &needEnable, DDS_BOOLEAN_FALSE);
    ASSERT_NE(publisher, nullptr);
    EXPECT_FALSE(created);
    EXPECT_TRUE(DDS_Entity_is_enabled(DDS_Publisher_as_entity(publisher)));
    EXPECT_EQ(DDS_DomainParticipant_get_builtin_publisher(participant_), publisher);
    // The false flag asks for the plain reader of the channel, not the secure one. Its subscriber
    // must be the meta subscriber, which keeps it out of the builtin subscriber that applications
    // see.
    DDS_DataReader *channelReader = DDS_DomainParticipant_get_core_service_request_reader(participant_, DDS_BOOLEAN_FALSE);
    ASSERT_NE(channelReader, nullptr);
    EXPECT_TRUE(DDS_Entity_is_enabled(DDS_DataReader_as_entity(channelReader)));
    EXPECT_EQ(DDS_DataReader_get_subscriber(channelReader), meta);
    DDS_DataWriter *channelWriter = DDS_DomainParticipant_get_builtinI(participant_)->service_request_writer;
    ASSERT_NE(channelWriter, nullptr);
    EXPECT_TRUE(DDS_Entity_is_enabled(DDS_DataWriter_as_entity(channelWriter)));
    EXPECT_EQ(DDS_DataWriter_get_publisher(channelWriter), publisher);

    // The subscribers' kinds equal the numbers they are looked up by: 0x3E is 62 and 0x89 is 137.
    const struct {
        DDS_Entity *group;
        unsigned kind;
    } kinds[] = {{DDS_Subscriber_as_entity(builtin), 0x3Eu},
                 {DDS_Subscriber_as_entity(meta), 0x89u},
                 {DDS_Publisher_as_entity(publisher), 0x88u}};
    for (const auto &row : kinds) {
        EXPECT_EQ(kindOf(row.group), row.kind);
        // Although the GUID octets of the two subscribers differ, both report the general
        // subscriber kind. The octet is therefore the way to tell them apart, not the entity kind.
        EXPECT_EQ(DDS_Entity_get_entity_kind(row.group),
                  row.kind == 0x88u ? DDS_PUBLISHER_ENTITY_KIND : DDS_SUBSCRIBER_ENTITY_KIND);
    }
    // The participant's own groups are not the application's.
    EXPECT_EQ(DDS_DomainParticipant_get_user_group_countI(participant_, 0), 0);
    EXPECT_EQ(DDS_DomainParticipant_get_user_group_countI(participant_, 1), 0);
    DDS_SubscriberSeq subscribers = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_DomainParticipant_get_subscribers(participant_, &subscribers), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_SubscriberSeq_get_length(&subscribers), 0);
    DDS_SubscriberSeq_finalize(&subscribers);

    DDS_DataReaderQos qos;
    DDS_DataReaderQos_initialize(&qos);
    // This getter answers with a return code, where success is zero, while the writer's one below
    // answers with a boolean, where success is true. The two results cannot be tested in the same
    // way.
    EXPECT_EQ(DDS_DomainParticipant_get_default_builtin_datareader_qosI(participant_, &qos, "DCPSTopic"),
              DDS_RETCODE_OK);
    EXPECT_NE(property(qos.property, "DiscBuiltinTopicDataMaxLength"), "<none>");
    DDS_DataReaderQos_finalize(&qos);
    DDS_DataWriterQos writer;
    DDS_DataWriterQos_initialize(&writer);
    EXPECT_TRUE(DDS_DomainParticipant_get_default_builtin_datawriter_qosI(participant_, &writer, "DDSServiceRequest"));
    EXPECT_EQ(writer.protocol.rtps_object_id, 0x200u);
    DDS_DataWriterQos_finalize(&writer);

    // The internal service-request topics exist from the participant's creation on and are not
    // made again.
    DDS_Topic *internal = DDS_DomainParticipant_get_builtinI(participant_)->core_service_request_topic;
    // The pointer is kept from before the call below, so that the comparison after it shows the
    // same topic is still in place and was not replaced by a new one.
    ASSERT_NE(internal, nullptr);
    ASSERT_TRUE(DDS_Builtin_assert_service_request_internal_topics(DDS_DomainParticipant_get_builtinI(participant_),
                                                                   participant_));
    EXPECT_EQ(DDS_DomainParticipant_get_builtinI(participant_)->core_service_request_topic, internal);
    // The forwarder getter has to give a result even for a null argument.
    EXPECT_NE(DDS_Builtin_get_forwarderI(nullptr), nullptr);

    // The shutdown deletes the meta subscriber with the rest.
    DDS_Builtin *record = DDS_DomainParticipant_get_builtinI(participant_);
    ASSERT_EQ(DDS_Builtin_shutdownI(record, participant_), DDS_RETCODE_OK);
    EXPECT_EQ(record->meta_subscriber, nullptr);
}

/* A participant comes out of its creation with the service-request channel's three topics
 * (the core's plain and secure ones and the user-visible one), disabled, when the channel is on;
 * with the channel off none of them is made. */
TEST(BuiltinOfParticipantCreation, ServiceRequestTopicsExistFromCreation)
{
    // The participant is made disabled, so the checks see what creation alone leaves behind,
    // before enabling could add anything.
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    // The two rounds differ in the channel mask alone, 0x3 for on and 0x0 for off. The trace adds
    // the mask to the message of a failing check, which otherwise would not tell the round.
    for (DDS_UnsignedLong channels : {0x3u, 0x0u}) {
        SCOPED_TRACE(channels);
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        // The QoS starts from the factory's defaults and then has one field changed, so a
        // difference between the rounds can only come from the mask.
        ASSERT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos), DDS_RETCODE_OK);
        qos.discovery_config.enabled_builtin_channels = channels;
        DDS_DomainParticipant *participant =
                DDS_DomainParticipantFactory_create_participant_disabled(factory, 77, &qos, nullptr,
                                                                         DDS_STATUS_MASK_NONE);
        DDS_DomainParticipantQos_finalize(&qos);
        ASSERT_NE(participant, nullptr);
        DDS_Builtin *record = DDS_DomainParticipant_get_builtinI(participant);
        ASSERT_NE(record, nullptr);
        // The core topics are read from their members because the lookup by name does not give out
        // internal ones. The user-visible topic is taken through the lookup, which covers that
        // path too.
        const struct {
            DDS_Topic *topic;
            const char *name;
        } topics[] = {{record->core_service_request_topic, "DAVEServiceRequest"},
                      {record->core_secure_service_request_topic, "DAVEServiceRequestSecure"},
                      {DDS_Builtin_lookup_topicI(record, "DDSServiceRequest"), "DDSServiceRequest"}};
        for (const auto &row : topics) {
            if (channels == 0x3u) {
                // This check has to stop the test on failure, because the next lines use the
                // topic.
                ASSERT_NE(row.topic, nullptr) << row.name;
                EXPECT_STREQ(DDS_TopicDescription_get_name(DDS_Topic_as_topicdescription(row.topic)), row.name);
                EXPECT_FALSE(DDS_Entity_is_enabled(DDS_Topic_as_entity(row.topic))) << row.name;
            } else {
                EXPECT_EQ(row.topic, nullptr) << row.name;
            }
        }
        // No contained entities are deleted beforehand. The deletion must succeed all the same, so
        // the topics made at creation do not count as leftovers of the application.
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
    }
}

/* Looking up a builtin topic's name makes the builtin topic, enabled, on the first lookup (and
 * only then); the names internal to the engine stay refused. */
TEST_F(BuiltinOfParticipant, LookingUpABuiltinTopicNameMakesTheTopic)
{
    for (const char *name : {"DCPSParticipant", "DCPSPublication", "DDSServiceRequest"}) {
        DDS_TopicDescription *description = DDS_DomainParticipant_lookup_topicdescription(participant_, name);
        ASSERT_NE(description, nullptr) << name;
        // A topic description may also be something other than a topic, such as a content-filtered
        // one, so the type is checked before narrowing.
        ASSERT_TRUE(DDS_TopicDescription_is_topic(description)) << name;
        DDS_Topic *topic = DDS_Topic_narrow(description);
        EXPECT_TRUE(DDS_Entity_is_enabled(DDS_Topic_as_entity(topic))) << name;
        // The topic made by the lookup is stored in the record, which is how the repeated lookup
        // on the next line finds the same object.
        EXPECT_EQ(DDS_Builtin_lookup_topicI(DDS_DomainParticipant_get_builtinI(participant_), name), topic) << name;
        EXPECT_EQ(DDS_DomainParticipant_lookup_topicdescription(participant_, name), description) << name;
    }
    // The topic exists in the record at this time, so the null answer means that the name is
    // refused, not that nothing was made.
    EXPECT_EQ(DDS_DomainParticipant_lookup_topicdescription(participant_, "DAVEServiceRequest"), nullptr);
    // The builtin subscriber's reader comes over the topic the lookup made.
    DDS_Topic *participantTopic =
            DDS_Topic_narrow(DDS_DomainParticipant_lookup_topicdescription(participant_, "DCPSParticipant"));
    DDS_DataReader *reader =
            DDS_Subscriber_lookup_datareader(DDS_DomainParticipant_get_builtin_subscriber(participant_), "DCPSParticipant");
    ASSERT_NE(reader, nullptr);
    // The reader must use the very topic that the lookup returned, which rules out a second
    // "DCPSParticipant" topic made for the subscriber.
    EXPECT_EQ(DDS_DataReader_get_topicdescription(reader), DDS_Topic_as_topicdescription(participantTopic));
}

/* A participant whose properties leave the builtin entities to the application gets none at its
 * enabling; the internal getter then makes the meta subscriber on demand. */
TEST(BuiltinOfParticipantProperty, NoBuiltinEntitiesAtEnableWhenThePropertySaysSo)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    ASSERT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos), DDS_RETCODE_OK);
    // The property has to be in the QoS before the participant is made, because the creation call
    // below also enables it and the builtin entities would be made at that moment.
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_add_property(&qos.property,
                                                       "dds.domain_participant.auto_enable_builtin_entities", "false",
                                                       DDS_BOOLEAN_FALSE),
              DDS_RETCODE_OK);
    DDS_DomainParticipant *participant =
            DDS_DomainParticipantFactory_create_participant(factory, 77, &qos, nullptr, DDS_STATUS_MASK_NONE);
    DDS_DomainParticipantQos_finalize(&qos);
    ASSERT_NE(participant, nullptr);
    EXPECT_TRUE(DDS_Entity_is_enabled(DDS_DomainParticipant_as_entity(participant)));
    // Both flag outputs are null in these calls, and creation is not allowed, so the calls only
    // look and leave the participant as it was. That keeps the creation below a real first one.
    EXPECT_EQ(DDS_DomainParticipant_get_builtin_subscriberI(participant, nullptr, nullptr, DDS_BOOLEAN_FALSE, 137),
              nullptr);
    EXPECT_EQ(DDS_DomainParticipant_get_builtin_publisherI(participant, nullptr, nullptr, DDS_BOOLEAN_FALSE), nullptr);
    EXPECT_EQ(DDS_DomainParticipant_get_core_service_request_reader(participant, DDS_BOOLEAN_FALSE), nullptr);
    // Starts as false, so the true seen after the call must have been written by the getter.
    DDS_Boolean created = DDS_BOOLEAN_FALSE;
    DDS_Subscriber *meta =
            DDS_DomainParticipant_get_builtin_subscriberI(participant, &created, nullptr, DDS_BOOLEAN_TRUE, 137);
    ASSERT_NE(meta, nullptr);
    EXPECT_TRUE(created);
    EXPECT_EQ(kindOf(DDS_Subscriber_as_entity(meta)), 0x89u);
    EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participant), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
}

TEST_F(BuiltinOfParticipant, DiscoveryReadersCarryTheSizeLimitProperties)
{
    DDS_DomainParticipantQos participantQos;
    DDS_DomainParticipantQos_initialize(&participantQos);
    // The expected numbers are read from the participant's own limits instead of being written
    // out, so the test still holds when the defaults change. The reference below points into this
    // QoS, which is therefore finalized last.
    ASSERT_EQ(DDS_DomainParticipant_get_qos(participant_, &participantQos), DDS_RETCODE_OK);
    const DDS_DomainParticipantResourceLimitsQosPolicy &rl = participantQos.resource_limits;

    DDS_DataReaderQos qos;
    DDS_DataReaderQos_initialize(&qos);
    ASSERT_TRUE(DDS_Builtin_get_default_datareader_qosI(nullptr, &qos, participant_, "DCPSParticipant"));
    EXPECT_EQ(qos.reliability.kind, DDS_RELIABLE_RELIABILITY_QOS);
    EXPECT_EQ(qos.durability.kind, DDS_TRANSIENT_LOCAL_DURABILITY_QOS);
    EXPECT_EQ(qos.history.depth, 1);
    // The participant reader gets room for one remote writer more than the configured count, while
    // the publication reader below gets exactly the count. With a count of 16 that would be 17
    // against 16.
    EXPECT_EQ(qos.reader_resource_limits.initial_remote_writers, rl.remote_participant_allocation.initial_count + 1);
    // Properties carry text, so each limit is compared in its decimal form.
    EXPECT_EQ(property(qos.property, "DiscBuiltinUserDataMaxLength"),
              std::to_string(rl.participant_user_data_max_length));
    EXPECT_EQ(property(qos.property, "DiscTransportInfoListMaxLength"),
              std::to_string(rl.transport_info_list_max_length));
    DDS_DataReaderQos_finalize(&qos);

    DDS_DataReaderQos_initialize(&qos);
    ASSERT_TRUE(DDS_Builtin_get_default_datareader_qosI(nullptr, &qos, participant_, "DCPSPublication"));
    EXPECT_EQ(qos.reader_resource_limits.initial_remote_writers, rl.remote_participant_allocation.initial_count);
    EXPECT_EQ(property(qos.property, "DiscBTOMSL"), std::to_string(rl.type_object_max_serialized_length));
    // The content-filter limit must be absent for publications. Its absence is checked as well,
    // since a builder that added each property to each reader would pass the other checks.
    EXPECT_EQ(property(qos.property, "DiscBuiltinCFTPropertyMaxLength"), "<none>");
    DDS_DataReaderQos_finalize(&qos);

    DDS_DataReaderQos_initialize(&qos);
    ASSERT_TRUE(DDS_Builtin_get_default_datareader_qosI(nullptr, &qos, participant_, "DDSServiceRequest"));
    EXPECT_EQ(property(qos.property, "dds.data_reader.is_isolated"), "true");
    DDS_DataReaderQos_finalize(&qos);

    DDS_DataReaderQos_initialize(&qos);
    ASSERT_TRUE(DDS_Builtin_get_participant_stateless_datareader_qosI(nullptr, &qos, participant_));
    EXPECT_EQ(property(qos.property, "dds.data_reader.compute_sample_hash"), "true");
    // The stateless reader asks for the sample hash but is not marked as isolated, unlike the
    // service-request reader above.
    EXPECT_EQ(property(qos.property, "dds.data_reader.is_isolated"), "<none>");
    EXPECT_EQ(qos.protocol.rtps_object_id, 0x201u);
    DDS_DataReaderQos_finalize(&qos);

    // An unknown name gives the default reader QoS; the writer builder refuses one.
    DDS_DataReaderQos_initialize(&qos);
    EXPECT_TRUE(DDS_Builtin_get_default_datareader_qosI(nullptr, &qos, participant_, "Square"));
    DDS_DataReaderQos_finalize(&qos);
    DDS_DataWriterQos writer;
    DDS_DataWriterQos_initialize(&writer);
    {
        // The inner block ends the log capture right after the refused call, so it covers the
        // message expected from that call and nothing later.
        testsupport::LogCapture log;
        // "DCPSTopic" is a known topic for which a reader QoS can be built, yet the writer builder
        // refuses it. Being a builtin name is not enough here.
        EXPECT_FALSE(DDS_Builtin_get_default_datawriter_qosI(nullptr, &writer, "DCPSTopic", DDS_BOOLEAN_FALSE));
        EXPECT_TRUE(log.contains("unexpected builtin topic name"));
    }
    DDS_DataWriterQos_finalize(&writer);

    // The secure service-request writer differs from the plain one in its object id.
    DDS_DataWriterQos plain;
    DDS_DataWriterQos secure;
    DDS_DataWriterQos_initialize(&plain);
    DDS_DataWriterQos_initialize(&secure);
    ASSERT_TRUE(DDS_Builtin_get_service_request_datawriter_qosI(nullptr, &plain, participant_, DDS_BOOLEAN_FALSE));
    ASSERT_TRUE(DDS_Builtin_get_service_request_datawriter_qosI(nullptr, &secure, participant_, DDS_BOOLEAN_TRUE));
    EXPECT_EQ(plain.protocol.rtps_object_id, 0x200u);
    EXPECT_EQ(secure.protocol.rtps_object_id, 0xFF0200u);
    // Once the ids are made the same, the comparison of the whole QoS proves that no other field
    // differs. A setting changed for just one of the two writers would fail here.
    secure.protocol.rtps_object_id = plain.protocol.rtps_object_id;
    EXPECT_TRUE(DDS_DataWriterQos_equals(&plain, &secure));
    DDS_DataWriterQos_finalize(&plain);
    DDS_DataWriterQos_finalize(&secure);

    DDS_DataWriterQos_initialize(&writer);
    ASSERT_TRUE(DDS_Builtin_get_instance_state_datawriter_qos(&writer, participant_, DDS_BOOLEAN_FALSE, nullptr));
    // This compares addresses, not characters: the field has to hold the library's own constant,
    // and an equal copy of the name would fail.
    EXPECT_EQ(writer.publish_mode.flow_controller_name, DDS_DEFAULT_FLOW_CONTROLLER_NAME);
    EXPECT_EQ(writer.publish_mode.kind, DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS);
    EXPECT_EQ(writer.protocol.rtps_reliable_writer.heartbeat_period.sec, 1);
    DDS_DataWriterQos_finalize(&writer);

    DDS_PropertyQosPolicy topicProperties;
    DDS_PropertyQosPolicy_initialize(&topicProperties);
    // A length of -1 must pass into the property unchanged as the text "-1", neither clamped nor
    // left out.
    ASSERT_TRUE(DDS_Builtin_create_topic_propertiesI(&topicProperties, -1));
    EXPECT_EQ(property(topicProperties, "DiscBuiltinTopicDataMaxLength"), "-1");
    DDS_PropertyQosPolicy_finalize(&topicProperties);
    DDS_DomainParticipantQos_finalize(&participantQos);
}

// A topic record made without its name strings takes the names a copy brings; a copy from a
// record without names leaves the destination without them (it does not invent empty ones).
TEST(TopicBuiltinTopicDataRecord, NamesWithoutStringsAndCopiedAbsence)
{
    DDS_TopicBuiltinTopicData source;
    ASSERT_TRUE(DDS_TopicBuiltinTopicData_initialize(&source));
    ASSERT_NE(source.name, nullptr);
    EXPECT_STREQ(source.name, "");
    DDS_TopicBuiltinTopicData bare;
    // Both names stay null after this variant, so the copy below has to provide the strings itself
    // and cannot write into existing ones.
    DDS_TopicBuiltinTopicData_initialize_no_string_allocI(&bare);
    EXPECT_EQ(bare.name, nullptr);
    EXPECT_EQ(bare.type_name, nullptr);
    std::strcpy(source.name, "Square");
    std::strcpy(source.type_name, "Shape");
    ASSERT_TRUE(DDS_TopicBuiltinTopicData_copy(&bare, &source));
    EXPECT_STREQ(bare.name, "Square");
    EXPECT_STREQ(bare.type_name, "Shape");
    DDS_String_free(source.name);
    // The member is set to null after the free for two reasons: the copy below takes null as "no
    // name", and the finalize at the end must not free the string a second time.
    source.name = nullptr;
    ASSERT_TRUE(DDS_TopicBuiltinTopicData_copy(&bare, &source));
    EXPECT_EQ(bare.name, nullptr);
    // Absence is handled for each name separately. The type name is still present in the source,
    // so it survives the copy that removes the name.
    EXPECT_STREQ(bare.type_name, "Shape");
    DDS_TopicBuiltinTopicData_finalize(&bare);
    DDS_TopicBuiltinTopicData_finalize(&source);
}

// The builtin-topic type supports: no type code and no serialized form (UNSUPPORTED, nothing
// touched), the name read from the type's exported variable, and the sample forms with flags and
// parameters behaving as the plain ones.
template <typename T>
struct SupportOps {
    // One set of function pointers per type, so that a single check can run over four types whose
    // functions differ in name and sample type only.
    DDS_TypeCode *(*getTypecode)();
    const char *(*getTypeName)();
    DDS_ReturnCode_t (*serialize)(char *, DDS_UnsignedLong *, const T *);
    DDS_ReturnCode_t (*serializeEx)(char *, DDS_UnsignedLong *, const T *, DDS_Short);
    DDS_ReturnCode_t (*deserialize)(T *, const char *, DDS_UnsignedLong);
    DDS_ReturnCode_t (*toString)(const T *, char *, DDS_UnsignedLong *, const DDS_PrintFormatProperty *);
    T *(*createEx)(DDS_Boolean);
    T *(*createWithParams)(const DDS_TypeAllocationParams_t *);
    DDS_ReturnCode_t (*deleteWithParams)(T *, const DDS_TypeDeallocationParams_t *);
    DDS_ReturnCode_t (*initializeEx)(T *, DDS_Boolean);
    DDS_ReturnCode_t (*finalizeEx)(T *, DDS_Boolean);
};

// Runs the same checks for one type. The name variable comes by address because it is changed for
// a moment to see that the getter follows it.
template <typename T>
void checkSupport(const SupportOps<T> &ops, const char **nameVariable, const char *name)
{
    EXPECT_EQ(ops.getTypecode(), nullptr);
    EXPECT_STREQ(ops.getTypeName(), name);
    // The variable is global to the process, so the old pointer is kept and put back right after
    // the check. Otherwise later tests would see the type under the wrong name.
    const char *kept = *nameVariable;
    *nameVariable = "Renamed";
    EXPECT_STREQ(ops.getTypeName(), "Renamed");
    *nameVariable = kept;
    // Null parameters are accepted for making a sample, and below for deleting it.
    T *sample = ops.createWithParams(nullptr);
    ASSERT_NE(sample, nullptr);
    // The buffers and their lengths are given known contents, so a refused call that still wrote
    // to an output would show. Afterwards 'x', 'y' and both eights must be unchanged.
    char buffer[8] = {'x'};
    DDS_UnsignedLong length = 8;
    char text[8] = {'y'};
    DDS_UnsignedLong textSize = 8;
    EXPECT_EQ(ops.serialize(buffer, &length, sample), DDS_RETCODE_UNSUPPORTED);
    // Asking for the XCDR2 representation explicitly gives the same refusal as the form without a
    // representation.
    EXPECT_EQ(ops.serializeEx(buffer, &length, sample, DDS_XCDR2_DATA_REPRESENTATION), DDS_RETCODE_UNSUPPORTED);
    EXPECT_EQ(ops.deserialize(sample, buffer, length), DDS_RETCODE_UNSUPPORTED);
    EXPECT_EQ(ops.toString(sample, text, &textSize, nullptr), DDS_RETCODE_UNSUPPORTED);
    EXPECT_EQ(buffer[0], 'x');
    EXPECT_EQ(length, 8u);
    EXPECT_EQ(text[0], 'y');
    EXPECT_EQ(textSize, 8u);
    // The contents are finalized and then initialized again in the same memory. The order matters,
    // because the deletion afterwards needs a sample in an initialized state.
    EXPECT_EQ(ops.finalizeEx(sample, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    EXPECT_EQ(ops.initializeEx(sample, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    EXPECT_EQ(ops.deleteWithParams(sample, nullptr), DDS_RETCODE_OK);
    // A sample made with the flag form can be deleted with the parameter form, so the two families
    // of functions may be mixed.
    T *other = ops.createEx(DDS_BOOLEAN_FALSE);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(ops.deleteWithParams(other, nullptr), DDS_RETCODE_OK);
}

// Builds the function names from the prefix and fills the fields by position, so the order has to
// follow SupportOps. Most swaps would not compile, but initializeEx and finalizeEx have the same
// type, and exchanging those two would go unnoticed by the compiler.
#define SUPPORT_OPS(TS, T)                                                                                 \
    SupportOps<T> {TS##_get_typecode, TS##_get_type_name, TS##_serialize_data_to_cdr_buffer,               \
                   TS##_serialize_data_to_cdr_buffer_ex, TS##_deserialize_data_from_cdr_buffer,            \
                   TS##_data_to_string, TS##_create_data_ex, TS##_create_data_w_params,                    \
                   TS##_delete_data_w_params, TS##_initialize_data_ex, TS##_finalize_data_ex}

TEST(BuiltinTopicTypeSupports, NoSerializedFormAndTheExportedNames)
{
    // Each call pairs the functions of a type with the variable its name is read from. A wrong
    // pairing fails in the check, because the getter would not follow the renamed variable.
    checkSupport(SUPPORT_OPS(DDS_ParticipantBuiltinTopicDataTypeSupport, DDS_ParticipantBuiltinTopicData),
                 &DDS_PARTICIPANT_TYPE_NAME, "DDS_ParticipantBuiltinTopicData");
    checkSupport(SUPPORT_OPS(DDS_TopicBuiltinTopicDataTypeSupport, DDS_TopicBuiltinTopicData), &DDS_TOPIC_TYPE_NAME,
                 "DDS_TopicBuiltinTopicData");
    checkSupport(SUPPORT_OPS(DDS_PublicationBuiltinTopicDataTypeSupport, DDS_PublicationBuiltinTopicData),
                 &DDS_PUBLICATION_TYPE_NAME, "DDS_PublicationBuiltinTopicData");
    checkSupport(SUPPORT_OPS(DDS_SubscriptionBuiltinTopicDataTypeSupport, DDS_SubscriptionBuiltinTopicData),
                 &DDS_SUBSCRIPTION_TYPE_NAME, "DDS_SubscriptionBuiltinTopicData");
}

}  // namespace
