// Durable subscriptions: the participant's virtual-subscription writer announces them to other
// participants; the sample type and its key; a writer's durable-subscription records and its list
// of relayed original writers.
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "dave/writer/dave_writer.h"
#include "publication_fixture.h"

using namespace std::chrono_literals;

namespace {

using Sample = DDS_VirtualSubscriptionBuiltinTopicData;

// Ties a sample's strings to a scope: initialize gives it empty strings and finalize releases
// them, even when an ASSERT leaves the test early. Copying is deleted because a member-wise copy
// would share the string pointers, and both destructors would then finalize the same memory.
struct ScopedSample {
    ScopedSample() { DDS_VirtualSubscriptionBuiltinTopicData_initialize(&value); }
    ~ScopedSample() { DDS_VirtualSubscriptionBuiltinTopicData_finalize(&value); }
    ScopedSample(const ScopedSample &) = delete;
    ScopedSample &operator=(const ScopedSample &) = delete;
    Sample value {};
};

// The returned group borrows the characters of role and holds no copy, so the string must outlive
// each use of the group. The tests therefore keep the role in a named local; a temporary would
// leave the pointer dangling once the statement ends. The const_cast only satisfies the char *
// field.
DDS_EndpointGroup_t groupOf(const std::string &role, DDS_Long quorum)
{
    return DDS_EndpointGroup_t {const_cast<char *>(role.c_str()), quorum};
}

// The key of a role name: its MD5 digest, octets 4i..4i+3 in word i, most significant first.
struct KeyCase {
    const char *role;
    // For "abc" the digest starts with the octets 90 01 50 98, so word 0 is 0x90015098 whatever
    // the byte order of the host.
    DDS_UnsignedLong key[4];
};

// Holds no state: these tests work on samples in memory and create no participant. The calls that
// do need one are made here only with a null participant.
class DurableSubscriptionSampleTest : public ::testing::Test {};

TEST_F(DurableSubscriptionSampleTest, KeyIsTheDigestOfTheRoleName)
{
    const KeyCase cases[] = {
            {"", {0xd41d8cd9u, 0x8f00b204u, 0xe9800998u, 0xecf8427eu}},
            {"abc", {0x90015098u, 0x3cd24fb0u, 0xd6963f7du, 0x28e17f72u}},
    };
    for (const KeyCase &c : cases) {
        SCOPED_TRACE(c.role);
        ScopedSample sample;
        const std::string role = c.role;
        // The quorum of 3 must show up in the sample but not in the key, which is compared with
        // the digest of the role name alone.
        DDS_EndpointGroup_t group = groupOf(role, 3);
        ASSERT_EQ(DDS_DomainParticipant_initialize_durable_subscription_sample(&sample.value, &group, "Shapes"),
                  DDS_RETCODE_OK);
        for (int i = 0; i < 4; ++i) {
            // Comparing word by word, with the index in the failure message, shows whether the
            // octets were packed in the wrong order or the digest itself differs.
            EXPECT_EQ(sample.value.key.value[i], c.key[i]) << i;
        }
        EXPECT_STREQ(sample.value.name, c.role);
        EXPECT_STREQ(sample.value.topic_name, "Shapes");
        EXPECT_EQ(sample.value.quorum, 3);
    }
}

// The key depends on the role name only, so a role has one instance however many topics it is
// announced for. The wire test relies on this when a second registration rewrites the first.
TEST_F(DurableSubscriptionSampleTest, SameRoleOnOtherTopicsHasTheSameKey)
{
    const std::string role = "archiver";
    DDS_EndpointGroup_t group = groupOf(role, 1);
    ScopedSample a;
    ScopedSample b;
    ScopedSample noTopic;
    ASSERT_EQ(DDS_DomainParticipant_initialize_durable_subscription_sample(&a.value, &group, "Shapes"), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DomainParticipant_initialize_durable_subscription_sample(&b.value, &group, "Notes"), DDS_RETCODE_OK);
    // A null topic name is accepted and still yields the full key, which is enough where only the
    // instance has to be identified.
    ASSERT_EQ(DDS_DomainParticipant_initialize_durable_subscription_sample(&noTopic.value, &group, nullptr),
              DDS_RETCODE_OK);
    EXPECT_EQ(0, std::memcmp(&a.value.key, &b.value.key, sizeof(a.value.key)));
    EXPECT_EQ(0, std::memcmp(&a.value.key, &noTopic.value.key, sizeof(a.value.key)));
    EXPECT_STREQ(noTopic.value.topic_name, "");   // left as it was
}

TEST_F(DurableSubscriptionSampleTest, RoleNameLimitsAndBadArguments)
{
    // The two lengths sit on either side of the limit: 512 characters are accepted and 513 are
    // refused. The terminating NUL is not counted.
    const std::string longest(512, 'r');
    const std::string tooLong(513, 'r');
    struct Case {
        const char *what;
        const char *role;   // nullptr: a group without a role name
        DDS_ReturnCode_t expected;
    } cases[] = {
            {"512 characters", longest.c_str(), DDS_RETCODE_OK},
            {"513 characters", tooLong.c_str(), DDS_RETCODE_BAD_PARAMETER},
            {"no role name", nullptr, DDS_RETCODE_BAD_PARAMETER},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScopedSample sample;
        // Built by hand instead of through groupOf, because a std::string cannot be made from the
        // null role of the last case.
        DDS_EndpointGroup_t group {const_cast<char *>(c.role), 1};
        EXPECT_EQ(DDS_DomainParticipant_initialize_durable_subscription_sample(&sample.value, &group, "T"), c.expected);
        if (c.expected == DDS_RETCODE_OK) {
            // Equal lengths show that the longest name was stored whole and not cut.
            EXPECT_EQ(std::strlen(sample.value.name), std::strlen(c.role));
        } else {
            // A refused role must leave the sample as initialize made it, so the name is still an
            // empty string and not a null pointer or a partial copy.
            EXPECT_STREQ(sample.value.name, "");   // nothing filled
        }
    }
    ScopedSample sample;
    EXPECT_EQ(DDS_DomainParticipant_initialize_durable_subscription_sample(&sample.value, nullptr, "T"),
              DDS_RETCODE_BAD_PARAMETER);
    const std::string role = "r";
    DDS_EndpointGroup_t group = groupOf(role, 1);
    // Both calls get a valid group, so the null participant is the only possible reason for the
    // refusal.
    EXPECT_EQ(DDS_DomainParticipant_register_durable_subscription(nullptr, &group, "T"), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DomainParticipant_delete_durable_subscription(nullptr, &group), DDS_RETCODE_BAD_PARAMETER);
}

TEST_F(DurableSubscriptionSampleTest, SampleLifecycleAndKeyCopy)
{
    ScopedSample sample;
    EXPECT_STREQ(sample.value.topic_name, "");
    EXPECT_STREQ(sample.value.name, "");
    EXPECT_EQ(sample.value.quorum, 0);

    // Without memory to allocate, NULL strings stay NULL.
    Sample bare {};
    // The first flag asks for pointers to be allocated, the second declines memory for the
    // strings; the call still succeeds.
    EXPECT_TRUE(DDS_VirtualSubscriptionBuiltinTopicData_initialize_ex(&bare, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE));
    EXPECT_EQ(bare.topic_name, nullptr);
    EXPECT_EQ(bare.name, nullptr);
    DDS_VirtualSubscriptionBuiltinTopicData_finalize(&bare);
    // The second finalize checks that a sample without strings can be finalized repeatedly. The
    // sample is a plain Sample, so no destructor adds a further call.
    DDS_VirtualSubscriptionBuiltinTopicData_finalize(&bare);

    const std::string role = "mirror";
    DDS_EndpointGroup_t group = groupOf(role, 2);
    ASSERT_EQ(DDS_DomainParticipant_initialize_durable_subscription_sample(&sample.value, &group, "Shapes"),
              DDS_RETCODE_OK);
    ScopedSample key;
    // The name has to be replaced through the DDS string functions, since finalize later releases
    // it with them. Assigning a literal would leave finalize a pointer it must not free.
    DDS_String_replace(&key.value.name, "kept");
    key.value.quorum = 9;
    // Only the key may cross over. The name "kept" and the quorum 9 differ from the source's
    // "mirror" and 2, so a copy that touched any other field than the key would show in the checks
    // below.
    ASSERT_TRUE(DDS_VirtualSubscriptionBuiltinTopicDataPlugin_instance_to_key(nullptr, &key.value, &sample.value));
    EXPECT_EQ(0, std::memcmp(&key.value.key, &sample.value.key, sizeof(key.value.key)));
    EXPECT_STREQ(key.value.name, "kept");
    EXPECT_EQ(key.value.quorum, 9);

    ScopedSample copy;
    // Both samples are finalized at the end of the scope, so the copy needs its own strings and
    // not the source's pointers.
    ASSERT_TRUE(DDS_VirtualSubscriptionBuiltinTopicData_copy(&copy.value, &sample.value));
    EXPECT_STREQ(copy.value.name, "mirror");
    EXPECT_FALSE(DDS_VirtualSubscriptionBuiltinTopicData_copy(nullptr, &sample.value));
    EXPECT_STREQ(DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_get_type_name(),
                 "DDS_VirtualSubscriptionBuiltinTopicData");
}

TEST_F(DurableSubscriptionSampleTest, CdrBufferRoundTripAndTruncation)
{
    const std::string role = "relay";
    // The negative quorum checks that the sign survives the trip, as the field is a signed long.
    DDS_EndpointGroup_t group = groupOf(role, -4);
    ScopedSample sample;
    ASSERT_EQ(DDS_DomainParticipant_initialize_durable_subscription_sample(&sample.value, &group, "Shapes"),
              DDS_RETCODE_OK);
    for (DDS_Short representation : {DDS_XCDR_DATA_REPRESENTATION, DDS_XCDR2_DATA_REPRESENTATION}) {
        SCOPED_TRACE(representation);
        DDS_UnsignedLong length = 0;
        // With a null buffer the call writes no data and only reports the needed size in length.
        // The buffer is then allocated to that size, and the same variable tells the second call
        // how much room it has.
        ASSERT_TRUE(DDS_VirtualSubscriptionBuiltinTopicDataPlugin_serialize_to_cdr_buffer_ex(
                nullptr, &length, &sample.value, representation));
        std::vector<char> buffer(length);
        ASSERT_TRUE(DDS_VirtualSubscriptionBuiltinTopicDataPlugin_serialize_to_cdr_buffer_ex(
                buffer.data(), &length, &sample.value, representation));
        // The second call sets length to what it wrote; it has to match the size announced by the
        // first, or the buffer would hold unused bytes at its end.
        EXPECT_EQ(length, buffer.size());
        ScopedSample back;
        ASSERT_TRUE(DDS_VirtualSubscriptionBuiltinTopicDataPlugin_deserialize_from_cdr_buffer(&back.value, buffer.data(),
                                                                                             length));
        EXPECT_EQ(0, std::memcmp(&back.value.key, &sample.value.key, sizeof(back.value.key)));
        EXPECT_STREQ(back.value.topic_name, "Shapes");
        EXPECT_STREQ(back.value.name, "relay");
        EXPECT_EQ(back.value.quorum, -4);
        // Every truncation of the delimited (XCDR2) form is refused without a crash or a leak; an
        // XCDR body of an appendable type carries no length, so one cut at a member boundary reads
        // as a sample of an earlier version of the type.
        for (DDS_UnsignedLong cut = 0; representation == DDS_XCDR2_DATA_REPRESENTATION && cut < length; ++cut) {
            // A fresh sample for each cut lets the destructor release whatever strings were read
            // before the refusal. Cuts run from 0 to length - 1, so the whole buffer is left out;
            // for the XCDR form the loop body never runs.
            ScopedSample partial;
            EXPECT_FALSE(DDS_VirtualSubscriptionBuiltinTopicDataPlugin_deserialize_from_cdr_buffer(
                    &partial.value, buffer.data(), cut))
                    << cut;
        }
    }
}

// ---- Over the wire ----------------------------------------------------------------------------

class DurableSubscriptionTest : public pubtest::PublicationTest {
protected:
    /* A reliable transient-local reader of the virtual-subscription topic in the second
     * participant. */
    DDS_DataReader *createRemoteReader()
    {
        // The reader lives in its own participant, so a sample has to pass through discovery and
        // the transport before it can be taken.
        other_ = createParticipant();
        if (other_ == nullptr) {
            return nullptr;
        }
        // The type must be registered under this name before the topic that refers to it is
        // created. EXPECT is used because ASSERT returns without a value, which does not compile
        // in a function that returns a pointer.
        EXPECT_EQ(DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_register_type(
                          other_, DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_get_type_name()),
                  DDS_RETCODE_OK);
        DDS_Topic *topic = DDS_DomainParticipant_create_topic(other_, DDS_VIRTUAL_SUBSCRIPTION_TOPIC_NAME,
                                                              DDS_VirtualSubscriptionBuiltinTopicDataTYPENAME,
                                                              &DDS_TOPIC_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
        DDS_Subscriber *subscriber =
                DDS_DomainParticipant_create_subscriber(other_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        if (topic == nullptr || subscriber == nullptr) {
            return nullptr;
        }
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        // Transient-local durability lets the reader get a sample written before the two sides
        // matched, and it needs reliable delivery to do so. Without the pair, a registration made
        // right after this function returns could be missed.
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
        DDS_DataReader *reader = DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(topic),
                                                                  &qos, nullptr, DDS_STATUS_MASK_NONE);
        DDS_DataReaderQos_finalize(&qos);
        return reader;
    }

    // An owned copy of one taken sample, which stays usable after the loan is returned. For a
    // sample without valid data only state and handle are filled; the names, quorum and key keep
    // their defaults.
    struct Received {
        bool valid = false;
        DDS_InstanceStateKind state = 0;
        DDS_InstanceHandle_t handle {};
        std::string topicName;
        std::string name;
        DDS_Long quorum = 0;
        DDS_BuiltinTopicKey_t key {};
    };

    /* Takes what arrived, waiting up to 20 s for at least one sample. */
    static std::vector<Received> takeSome(DDS_DataReader *untyped)
    {
        DDS_VirtualSubscriptionBuiltinTopicDataDataReader *reader =
                DDS_VirtualSubscriptionBuiltinTopicDataDataReader_narrow(untyped);
        std::vector<Received> out;
        // The lambda runs repeatedly until it has stored something or the time is up. On a timeout
        // the result is empty, so callers check the size before they index it.
        testsupport::waitUntil(
                [&] {
                    // New empty sequences for each attempt make take lend its own buffers instead
                    // of copying into ours.
                    DDS_VirtualSubscriptionBuiltinTopicDataSeq data = DDS_SEQUENCE_INITIALIZER;
                    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
                    // Any instance state is accepted, since a disposed instance would otherwise be
                    // filtered out and the delete could not be observed. When nothing is there the
                    // return code is not OK, no loan is made and the wait goes on.
                    if (DDS_VirtualSubscriptionBuiltinTopicDataDataReader_take(
                                reader, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
                        for (DDS_Long i = 0; i < DDS_SampleInfoSeq_get_length(&infos); ++i) {
                            const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(&infos, i);
                            const Sample *s = DDS_VirtualSubscriptionBuiltinTopicDataSeq_get_reference(&data, i);
                            Received r;
                            r.valid = info->valid_data != DDS_BOOLEAN_FALSE;
                            r.state = info->instance_state;
                            r.handle = info->instance_handle;
                            // A dispose arrives as a sample without valid data, whose contents
                            // must not be read; its info still carries the state and the instance
                            // handle.
                            if (r.valid) {
                                // Constructing a std::string from a null pointer is undefined, so
                                // a null name is mapped to an empty one.
                                r.topicName = s->topic_name != nullptr ? s->topic_name : "";
                                r.name = s->name != nullptr ? s->name : "";
                                r.quorum = s->quorum;
                                r.key = s->key;
                            }
                            out.push_back(r);
                        }
                        // The loan goes back only after the loop has copied everything, as data
                        // and infos point into the reader's memory until then.
                        DDS_VirtualSubscriptionBuiltinTopicDataDataReader_return_loan(reader, &data, &infos);
                    }
                    return !out.empty();
                },
                20s);
        return out;
    }
};

// Follows one instance through its life: registered, rewritten for another topic, disposed. Each
// step is taken from the reader before the next one is made, so each take can expect exactly one
// sample.
TEST_F(DurableSubscriptionTest, RegisterIsReceivedAndDeleteDisposes)
{
    DDS_DataReader *reader = createRemoteReader();
    ASSERT_NE(reader, nullptr);
    const std::string role = "archiver";
    DDS_EndpointGroup_t group = groupOf(role, 2);
    ASSERT_EQ(DDS_DomainParticipant_register_durable_subscription(participant_, &group, "Shapes"), DDS_RETCODE_OK);

    ScopedSample expected;
    // Computes the expected key locally. The topic is left out because it does not enter the key.
    ASSERT_EQ(DDS_DomainParticipant_initialize_durable_subscription_sample(&expected.value, &group, nullptr),
              DDS_RETCODE_OK);
    std::vector<Received> got = takeSome(reader);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_TRUE(got[0].valid);
    EXPECT_EQ(got[0].topicName, "Shapes");
    EXPECT_EQ(got[0].name, "archiver");
    EXPECT_EQ(got[0].quorum, 2);
    EXPECT_EQ(0, std::memcmp(&got[0].key, &expected.value.key, sizeof(got[0].key)));
    // The handle is kept by value because got is overwritten by the later takes; it ties the
    // rewrite and the dispose to this first sample.
    const DDS_InstanceHandle_t instance = got[0].handle;

    // The same role name on another topic rewrites the same instance.
    ASSERT_EQ(DDS_DomainParticipant_register_durable_subscription(participant_, &group, "Notes"), DDS_RETCODE_OK);
    got = takeSome(reader);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].topicName, "Notes");
    EXPECT_TRUE(DDS_InstanceHandle_equals(&got[0].handle, &instance));

    ASSERT_EQ(DDS_DomainParticipant_delete_durable_subscription(participant_, &group), DDS_RETCODE_OK);
    got = takeSome(reader);
    ASSERT_EQ(got.size(), 1u);
    // Only the state and the handle are compared here, since a dispose need not carry the name or
    // topic.
    EXPECT_EQ(got[0].state, DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE);
    EXPECT_TRUE(DDS_InstanceHandle_equals(&got[0].handle, &instance));
}

// Register and delete apply the same 512-character limit as filling a sample does, so a name that
// cannot be registered is refused by delete as well.
TEST_F(DurableSubscriptionTest, LongestRoleNameRegistersAndLongerIsRefused)
{
    const std::string longest(512, 'q');
    const std::string tooLong(513, 'q');
    DDS_EndpointGroup_t ok = groupOf(longest, 1);
    DDS_EndpointGroup_t refused = groupOf(tooLong, 1);
    EXPECT_EQ(DDS_DomainParticipant_register_durable_subscription(participant_, &ok, "Shapes"), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_register_durable_subscription(participant_, &refused, "Shapes"),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DomainParticipant_delete_durable_subscription(participant_, &refused), DDS_RETCODE_BAD_PARAMETER);
    // Comes after the refused calls, which shows that they did not disturb the registration of the
    // valid name.
    EXPECT_EQ(DDS_DomainParticipant_delete_durable_subscription(participant_, &ok), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_durable_subscription(participant_, nullptr), DDS_RETCODE_BAD_PARAMETER);
}

TEST_F(DurableSubscriptionTest, EntitiesGoWithTheParticipantAndComeBackAfterDeleteContained)
{
    const std::string role = "archiver";
    DDS_EndpointGroup_t group = groupOf(role, 1);
    ASSERT_EQ(DDS_DomainParticipant_register_durable_subscription(participant_, &group, "Shapes"), DDS_RETCODE_OK);
    // Deleting everything the participant holds takes the virtual-subscription entities too; the
    // next registration makes them again instead of using what was deleted.
    ASSERT_EQ(DDS_DomainParticipant_delete_contained_entities(participant_), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_register_durable_subscription(participant_, &group, "Shapes"), DDS_RETCODE_OK);
    // They are the participant's own: it can be deleted with them still there.
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant_), DDS_RETCODE_OK);
    // The participant is gone, so the fixture must not be left holding a pointer to it.
    participant_ = nullptr;
}

TEST_F(DurableSubscriptionTest, WriterKeepsDurableSubscriptionRecordsAndRelaysNoOtherWriter)
{
    DDS_DataWriter *writer = createWriter(createPublisher(), shapeTopic_);
    ASSERT_NE(writer, nullptr);

    DDS_VirtualWriterInfoSeq list = DDS_SEQUENCE_INITIALIZER;
    // A writer that relays nobody reports success with an empty list, which is distinct from the
    // bad-parameter result for a null writer or list.
    EXPECT_EQ(DDS_DataWriter_get_virtual_writer_info_list(writer, &list), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_VirtualWriterInfoSeq_get_length(&list), 0);
    EXPECT_EQ(DDS_DataWriter_get_virtual_writer_info_list(nullptr, &list), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataWriter_get_virtual_writer_info_list(writer, nullptr), DDS_RETCODE_BAD_PARAMETER);
    DDS_VirtualWriterInfoSeq_finalize(&list);

    // Starts zeroed so that every field not set below has a defined value. The name is an array
    // inside the record, hence strcpy and no string to release.
    DAVEDurableSubscriptionInfo info {};
    std::strcpy(info.name, "archiver");
    info.quorumCount = 2;
    EXPECT_EQ(DDS_DataWriter_set_durable_subscription_infoI(writer, &info), DDS_RETCODE_OK);
    info.quorumCount = 3;   // replaces the record of that name
    EXPECT_EQ(DDS_DataWriter_set_durable_subscription_infoI(writer, &info), DDS_RETCODE_OK);
    // Records are found by name. Getting 3 and not 2 shows that the second set updated the
    // existing record instead of adding one behind it.
    DAVEDurableSubscriptionInfo *kept = DDS_DataWriter_get_durable_subscription_infoI(writer, "archiver");
    ASSERT_NE(kept, nullptr);
    EXPECT_STREQ(kept->name, "archiver");
    EXPECT_EQ(kept->quorumCount, 3);
    // An unknown name gives null, as does a null name below, so a caller has to check the result
    // before using it.
    EXPECT_EQ(DDS_DataWriter_get_durable_subscription_infoI(writer, "other"), nullptr);

    DAVEDurableSubscriptionInfo unnamed {};
    // A zeroed record has an empty name and cannot be looked up later. It is refused with ERROR,
    // while a null record or writer gives BAD_PARAMETER.
    EXPECT_EQ(DDS_DataWriter_set_durable_subscription_infoI(writer, &unnamed), DDS_RETCODE_ERROR);
    EXPECT_EQ(DDS_DataWriter_set_durable_subscription_infoI(writer, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataWriter_set_durable_subscription_infoI(nullptr, &info), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataWriter_get_durable_subscription_infoI(writer, nullptr), nullptr);
}

}  // namespace
