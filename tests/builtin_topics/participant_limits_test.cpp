// A participant reports a discovered participant in its "DCPSParticipant" reader only when what that
// participant announces fits its own discovery limits (resource_limits: user data length, number of
// partitions, number of properties): a peer beyond them is refused and never becomes a sample,
// while a peer at the limits is reported whole.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "redevadi.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;

// The result lies between 10 and 169 and stays constant for the life of the process, so the
// participants of one test all meet in the same domain while test processes running side by side
// mostly get different ones. For example, pid 1000 gives 1097 % 160 = 137, hence domain 147.
DDS_Long processDomain()
{
    return 10 + static_cast<DDS_Long>((getpid() + 97) % 160);
}

using QosEdit = std::function<void(DDS_DomainParticipantQos &)>;

// Each test creates its participants through create(), which records them for TearDown, then hands
// the observer and the oversized peer to expectOnlyTheFittingPeer(). The participants' names
// matter: "fit" and "beyond" are the keys looked up in seen_.
class ParticipantLimitsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory_, nullptr);
    }

    void TearDown() override
    {
        // Contained entities go first because the factory refuses to delete a participant that
        // still has any. Removing every participant here also keeps it from being discovered by
        // the next test, which uses the same domain.
        for (DDS_DomainParticipant *p : made_) {
            EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(p), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, p), DDS_RETCODE_OK);
        }
    }

    // Builds a participant from the default QoS, restricted to loopback discovery, and applies
    // edit last so that a test can override anything set here. Returns null if creation fails,
    // which callers must check; otherwise the fixture owns the participant and callers must not
    // delete it.
    DDS_DomainParticipant *create(const char *name, const QosEdit &edit)
    {
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        EXPECT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos), DDS_RETCODE_OK);
        // Leaves exactly one initial peer. The string already in that slot belongs to the
        // sequence, so it is freed before its replacement is stored.
        EXPECT_TRUE(DDS_StringSeq_ensure_length(&qos.discovery.initial_peers, 1, 1));
        DDS_String_free(*DDS_StringSeq_get_reference(&qos.discovery.initial_peers, 0));
        *DDS_StringSeq_get_reference(&qos.discovery.initial_peers, 0) = DDS_String_dup("127.0.0.1");
        qos.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
        DDS_String_free(qos.participant_name.name);
        qos.participant_name.name = DDS_String_dup(name);
        // A null edit becomes an empty std::function, and calling that would throw.
        if (edit) {
            edit(qos);
        }
        DDS_DomainParticipant *p = DDS_DomainParticipantFactory_create_participant(factory_, processDomain(), &qos,
                                                                                   nullptr, DDS_STATUS_MASK_NONE);
        // Releases the strings and sequences held by qos, including those added by edit, whether
        // or not creation succeeded.
        DDS_DomainParticipantQos_finalize(&qos);
        if (p != nullptr) {
            made_.push_back(p);
        }
        return p;
    }

    /* Takes the observer's participant records into seen_ (by name: the property count). */
    void takeSeen(DDS_ParticipantBuiltinTopicDataDataReader *reader)
    {
        DDS_ParticipantBuiltinTopicDataSeq data = DDS_SEQUENCE_INITIALIZER;
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        // Taking removes the samples from the reader, so a record is delivered here once. seen_
        // therefore accumulates across calls, which lets callers poll. With nothing to take the
        // call does not return OK, and there is no loan to give back.
        if (DDS_ParticipantBuiltinTopicDataDataReader_take(reader, &data, &infos, DDS_LENGTH_UNLIMITED,
                                                           DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                           DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
            for (DDS_Long i = 0; i < DDS_SampleInfoSeq_get_length(&infos); ++i) {
                const DDS_ParticipantBuiltinTopicData &d = *DDS_ParticipantBuiltinTopicDataSeq_get_reference(&data, i);
                // A sample without valid data, such as a departure notice, carries no usable name,
                // and building a std::string from a null pointer is undefined.
                if (DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data && d.participant_name.name != nullptr) {
                    seen_[d.participant_name.name] =
                            DDS_PropertySeq_get_length(const_cast<DDS_PropertySeq *>(&d.property.value));
                }
            }
            EXPECT_EQ(DDS_ParticipantBuiltinTopicDataDataReader_return_loan(reader, &data, &infos), DDS_RETCODE_OK);
        }
    }

    /* The observer's view of "fit" and "beyond": "fit" is reported; "beyond", although discovered
     * (its announcements reached the observer), is not. */
    void expectOnlyTheFittingPeer(DDS_DomainParticipant *observer, DDS_DomainParticipant *beyond)
    {
        DDS_ParticipantBuiltinTopicDataDataReader *reader = DDS_ParticipantBuiltinTopicDataDataReader_narrow(
                DDS_Subscriber_lookup_datareader(DDS_DomainParticipant_get_builtin_subscriber(observer),
                                                 "DCPSParticipant"));
        ASSERT_NE(reader, nullptr);
        // A refused peer has no record to be found by name, so it is recognised by its instance
        // handle in the list of discovered participants.
        const DDS_InstanceHandle_t beyondHandle = DDS_Entity_get_instance_handle(DDS_DomainParticipant_as_entity(beyond));
        // Both conditions are needed: without the handle check, the absence of "beyond" could
        // simply mean that its announcement had not arrived yet.
        ASSERT_TRUE(testsupport::waitUntil(
                [&] {
                    takeSeen(reader);
                    DDS_InstanceHandleSeq handles = DDS_SEQUENCE_INITIALIZER;
                    bool discovered = false;
                    if (DDS_DomainParticipant_get_discovered_participants(observer, &handles) == DDS_RETCODE_OK) {
                        for (DDS_Long i = 0; i < DDS_InstanceHandleSeq_get_length(&handles); ++i) {
                            discovered = discovered ||
                                         DDS_InstanceHandle_equals(DDS_InstanceHandleSeq_get_reference(&handles, i),
                                                                   &beyondHandle);
                        }
                    }
                    DDS_InstanceHandleSeq_finalize(&handles);
                    return discovered && seen_.count("fit") != 0;
                },
                20s));
        // The last poll took samples before it queried the discovered handles, so a record for
        // "beyond" could have arrived in between. This further take would catch it.
        takeSeen(reader);
        EXPECT_EQ(seen_.count("beyond"), 0u);
    }

    DDS_DomainParticipantFactory *factory_ = nullptr;
    std::vector<DDS_DomainParticipant *> made_;
    std::map<std::string, DDS_Long> seen_;
};

void setUserData(DDS_DomainParticipantQos &qos, std::size_t length)
{
    const auto n = static_cast<DDS_Long>(length);
    ASSERT_TRUE(DDS_OctetSeq_ensure_length(&qos.user_data.value, n, n));
    std::memset(DDS_OctetSeq_get_contiguous_bufferI(&qos.user_data.value), 'u', length);
}

// Fills the list with distinct names: a count of 3 gives "p0", "p1" and "p2".
void setPartitions(DDS_DomainParticipantQos &qos, int count)
{
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&qos.partition.name, count, count));
    for (int i = 0; i < count; ++i) {
        char **slot = DDS_StringSeq_get_reference(&qos.partition.name, i);
        DDS_String_free(*slot);
        *slot = DDS_String_dup(("p" + std::to_string(i)).c_str());
    }
}

void addPropagated(DDS_DomainParticipantQos &qos, int count)
{
    for (int i = 0; i < count; ++i) {
        const std::string name = "limits.test." + std::to_string(i);
        // The final argument marks the property for propagation; otherwise it would stay local and
        // add nothing to what peers receive.
        ASSERT_EQ(DDS_PropertyQosPolicyHelper_add_property(&qos.property, name.c_str(), "v", DDS_BOOLEAN_TRUE),
                  DDS_RETCODE_OK);
    }
}

// The lengths sit on either side of the boundary: 8 octets equal the limit and pass, 9 exceed it
// by one.
TEST_F(ParticipantLimitsTest, UserDataLongerThanTheObserversLimitIsRefused)
{
    ASSERT_NE(create("fit", [](DDS_DomainParticipantQos &q) { setUserData(q, 8); }), nullptr);
    DDS_DomainParticipant *beyond = create("beyond", [](DDS_DomainParticipantQos &q) { setUserData(q, 9); });
    ASSERT_NE(beyond, nullptr);
    DDS_DomainParticipant *observer =
            create("observer", [](DDS_DomainParticipantQos &q) { q.resource_limits.participant_user_data_max_length = 8; });
    ASSERT_NE(observer, nullptr);
    expectOnlyTheFittingPeer(observer, beyond);
}

TEST_F(ParticipantLimitsTest, MorePartitionsThanTheObserversLimitAreRefused)
{
    ASSERT_NE(create("fit", [](DDS_DomainParticipantQos &q) { setPartitions(q, 2); }), nullptr);
    DDS_DomainParticipant *beyond = create("beyond", [](DDS_DomainParticipantQos &q) { setPartitions(q, 3); });
    ASSERT_NE(beyond, nullptr);
    DDS_DomainParticipant *observer =
            create("observer", [](DDS_DomainParticipantQos &q) { q.resource_limits.max_partitions = 2; });
    ASSERT_NE(observer, nullptr);
    expectOnlyTheFittingPeer(observer, beyond);
}

// The limit is measured rather than assumed, since a participant may announce properties beyond
// those added here. If "fit" shows up with 5, the limit becomes 5, and "beyond", with one more
// added, announces 6.
TEST_F(ParticipantLimitsTest, MorePropertiesThanTheObserversLimitAreRefused)
{
    // How many properties "fit" announces, as a participant with the default limits sees them.
    ASSERT_NE(create("fit", [](DDS_DomainParticipantQos &q) { addPropagated(q, 2); }), nullptr);
    DDS_DomainParticipant *first = create("first observer", nullptr);
    ASSERT_NE(first, nullptr);
    DDS_ParticipantBuiltinTopicDataDataReader *reader = DDS_ParticipantBuiltinTopicDataDataReader_narrow(
            DDS_Subscriber_lookup_datareader(DDS_DomainParticipant_get_builtin_subscriber(first), "DCPSParticipant"));
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                takeSeen(reader);
                return seen_.count("fit") != 0;
            },
            20s));
    const DDS_Long announced = seen_["fit"];
    ASSERT_GE(announced, 2);
    // Forgets what the first observer saw; a leftover "fit" entry would satisfy the later wait
    // before the second observer had reported anything.
    seen_.clear();

    DDS_DomainParticipant *beyond = create("beyond", [](DDS_DomainParticipantQos &q) { addPropagated(q, 3); });
    ASSERT_NE(beyond, nullptr);
    DDS_DomainParticipant *observer = create("observer", [announced](DDS_DomainParticipantQos &q) {
        q.resource_limits.participant_property_list_max_length = announced;
    });
    ASSERT_NE(observer, nullptr);
    expectOnlyTheFittingPeer(observer, beyond);
    // Confirms the list arrived whole, not cut short. If "fit" was never seen, operator[] inserts
    // 0, which fails too because announced is at least 2.
    EXPECT_EQ(seen_["fit"], announced);
}

}  // namespace
