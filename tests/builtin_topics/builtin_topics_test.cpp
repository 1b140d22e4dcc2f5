// The builtin discovery topics: the builtin subscriber of a participant reports the participants,
// publications and subscriptions it discovers on loopback, with what they announce, and their
// departure as instance-state changes; the records' key conversions, lifecycle and transforms.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include <thread>

#include "builtin/dds_c_builtin_topic_transform.h"
#include "cdr/cdr_typeobject.h"
#include "dave/discovery/dave_discovery_data.h"
#include "osapi/osapi_hash.h"
#include "domain/dds_c_domain_participant_record.h"
#include "redevadi.h"
#include "rtps/rtps_endpoint.h"
#include "rtps/rtps_participant.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;

// The DDS participants and the engine participant of the last test all take their domain from
// here. They have to agree on it to discover each other, and two tests also compare an announced
// domain id with this value.
DDS_Long processDomain()
{
    return testsupport::processDomain();
}

// observer_ is the side that looks, through its builtin readers, and peer_ is the side that gets
// discovered. SetUp makes the observer, while each test makes its own peer at the moment its
// scenario needs one. Both belong to the fixture, which deletes them in TearDown.
class BuiltinTopicsTest : public ::testing::Test {
protected:
    // A failed ASSERT here makes gtest skip the test body but still run TearDown, which therefore
    // has to cope with a null observer_.
    void SetUp() override
    {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory_, nullptr);
        observer_ = createParticipant(nullptr);
        ASSERT_NE(observer_, nullptr);
    }

    void TearDown() override
    {
        // The peer goes before the observer. Null entries are skipped, which covers tests without
        // a peer, a creation that failed, and a test that deleted the peer itself and set peer_
        // back to nullptr.
        for (DDS_DomainParticipant *p : {peer_, observer_}) {
            if (p != nullptr) {
                // Contained entities have to go first, because the factory refuses to delete a
                // participant that still has entities.
                EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(p), DDS_RETCODE_OK);
                EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, p), DDS_RETCODE_OK);
            }
        }
    }

    /* An enabled participant of the process's domain that looks for peers on loopback, with the
     * user data given. */
    DDS_DomainParticipant *createParticipant(const char *userData)
    {
        // Starts from the factory's default policies and changes just the peers, the transport and
        // the user data. The checks are EXPECT and not ASSERT because ASSERT can return only from
        // a void function; a failed creation therefore comes back as null, and callers have to
        // check it.
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        EXPECT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos), DDS_RETCODE_OK);
        // A length of one makes loopback the sole initial peer, whatever the default list held.
        EXPECT_TRUE(DDS_StringSeq_ensure_length(&qos.discovery.initial_peers, 1, 1));
        // The sequence owns its strings, so the one in the slot is freed before a duplicate takes
        // its place. The duplicate is released in turn when the QoS is finalized.
        DDS_String_free(*DDS_StringSeq_get_reference(&qos.discovery.initial_peers, 0));
        *DDS_StringSeq_get_reference(&qos.discovery.initial_peers, 0) = DDS_String_dup("127.0.0.1");
        // The mask is assigned, not combined with the default, so UDPv4 stays as the one builtin
        // transport and discovery really runs over the loopback address given above.
        qos.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
        if (userData != nullptr) {
            // The terminating NUL is not counted: "early" becomes 5 octets, the length a later
            // test expects the core to report.
            const DDS_Long n = static_cast<DDS_Long>(std::strlen(userData));
            EXPECT_TRUE(DDS_OctetSeq_ensure_length(&qos.user_data.value, n, n));
            std::memcpy(DDS_OctetSeq_get_contiguous_bufferI(&qos.user_data.value), userData, std::strlen(userData));
        }
        DDS_DomainParticipant *p = DDS_DomainParticipantFactory_create_participant(factory_, processDomain(), &qos,
                                                                                   nullptr, DDS_STATUS_MASK_NONE);
        // The QoS remains this function's own, so it is finalized whether or not the creation
        // succeeded. That releases the peer string and the user data octets.
        DDS_DomainParticipantQos_finalize(&qos);
        return p;
    }

    // Looks up a reader of the observer, not of the peer, and gives null when there is no
    // subscriber or no such reader. The subscriber is fetched on each call instead of being kept,
    // so the lookup still works after the builtin entities were deleted and made again.
    DDS_DataReader *builtinReader(const char *topic)
    {
        DDS_Subscriber *subscriber = DDS_DomainParticipant_get_builtin_subscriber(observer_);
        return subscriber != nullptr ? DDS_Subscriber_lookup_datareader(subscriber, topic) : nullptr;
    }

    /* Takes the samples of the reader until `pred` holds for one (bounded); true when it did. */
    template <typename Seq, typename Reader, typename Pred>
    bool takeUntil(Reader *reader, DDS_ReturnCode_t (*take)(Reader *, Seq *, DDS_SampleInfoSeq *, DDS_Long,
                                                            DDS_SampleStateMask, DDS_ViewStateMask,
                                                            DDS_InstanceStateMask),
                   DDS_ReturnCode_t (*giveBack)(Reader *, Seq *, DDS_SampleInfoSeq *), Pred &&pred)
    {
        // Each poll takes whatever the reader holds, so samples that do not satisfy the predicate
        // are gone for later calls on the same reader. Tests have to wait for events in the order
        // in which they occur. The wait ends after 20 seconds at the latest, with a poll every 5
        // ms.
        return testsupport::waitUntil(
                [&] {
                    Seq data = DDS_SEQUENCE_INITIALIZER;
                    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
                    bool found = false;
                    // With nothing to take the call does not return OK. Then nothing was lent,
                    // nothing has to be given back, and this poll counts as not found.
                    if (take(reader, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                             DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
                        // The loop stops at the first match, but the take has already removed the
                        // whole batch: samples behind the match are dropped unseen. The count
                        // comes from the infos because their type is fixed, while Seq varies with
                        // the topic.
                        for (DDS_Long i = 0; i < DDS_SampleInfoSeq_get_length(&infos) && !found; ++i) {
                            // A sequence keeps its elements either in one array or as an array of
                            // pointers, and a loan may use the second form. A null contiguous
                            // buffer tells that the pointers have to be followed.
                            found = pred(data._contiguous_buffer != nullptr ? data._contiguous_buffer[i]
                                                                            : *data._discontiguous_buffer[i],
                                         *DDS_SampleInfoSeq_get_reference(&infos, i));
                        }
                        // The loan goes back before the two sequences leave scope. The references
                        // given to the predicate end here, so a predicate that needs something
                        // later copies it out, as the departure test does with the writer's
                        // instance handle.
                        EXPECT_EQ(giveBack(reader, &data, &infos), DDS_RETCODE_OK);
                    }
                    return found;
                },
                20s, 5ms);
    }

    /* Takes what the reader holds now and hands each sample to `fn`. */
    template <typename Seq, typename Reader, typename Fn>
    void takeAll(Reader *reader, DDS_ReturnCode_t (*take)(Reader *, Seq *, DDS_SampleInfoSeq *, DDS_Long,
                                                          DDS_SampleStateMask, DDS_ViewStateMask, DDS_InstanceStateMask),
                 DDS_ReturnCode_t (*giveBack)(Reader *, Seq *, DDS_SampleInfoSeq *), Fn &&fn)
    {
        // Takes once without waiting and, unlike takeUntil, shows the callback the whole batch. An
        // empty reader means no callback at all. This suits a test that has to notice unwanted
        // samples as well as expected ones.
        Seq data = DDS_SEQUENCE_INITIALIZER;
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        if (take(reader, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                 DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
            for (DDS_Long i = 0; i < DDS_SampleInfoSeq_get_length(&infos); ++i) {
                fn(data._contiguous_buffer != nullptr ? data._contiguous_buffer[i] : *data._discontiguous_buffer[i],
                   *DDS_SampleInfoSeq_get_reference(&infos, i));
            }
            // Ends the loan, so the callback must not keep references to the samples it was shown.
            EXPECT_EQ(giveBack(reader, &data, &infos), DDS_RETCODE_OK);
        }
    }

    static std::string text(const DDS_OctetSeq &octets)
    {
        // The accessors take a non-const pointer even for reading. The cast serves that alone, and
        // nothing is modified.
        DDS_OctetSeq &seq = const_cast<DDS_OctetSeq &>(octets);
        const DDS_Long n = DDS_OctetSeq_get_length(&seq);
        // The octets carry no terminating NUL, so the length is given explicitly. With no octets
        // the buffer is not touched, as it may be null.
        return n > 0 ? std::string(reinterpret_cast<const char *>(DDS_OctetSeq_get_contiguous_bufferI(&seq)),
                                   static_cast<std::size_t>(n))
                     : std::string();
    }

    // Turns the return code into a bool for ASSERT_TRUE. The key also has to be fetched while the
    // participant lives, since tests go on using it after deletion.
    static bool keyOf(DDS_DomainParticipant *p, DDS_BuiltinTopicKey_t *key)
    {
        return DDS_DomainParticipant_get_builtin_topic_key(p, key) == DDS_RETCODE_OK;
    }

    // The process-wide factory instance. The fixture uses it but does not delete it.
    DDS_DomainParticipantFactory *factory_ = nullptr;
    // Created before the test body runs, so a test chooses whether its builtin readers or the peer
    // come first.
    DDS_DomainParticipant *observer_ = nullptr;
    // Assigned by the tests and deleted by TearDown. A test that deletes the peer itself must set
    // this back to nullptr, or it would be deleted twice.
    DDS_DomainParticipant *peer_ = nullptr;
};

// A name stored in a discovery type's exported name variable before a participant is created is
// the name the participant registers that type under and gives its builtin topic.
TEST_F(BuiltinTopicsTest, ARenamedDiscoveryTypeIsRegisteredAndUsedUnderItsNewName)
{
    // The name is a global that later tests in the process share, so a destructor restores it,
    // also when an ASSERT leaves the test early. observer_ was created in SetUp under the original
    // name, which is why the test needs a second participant made after the rename.
    struct Rename {
        const char *original = DDS_PUBLICATION_TYPE_NAME;
        Rename() { DDS_PUBLICATION_TYPE_NAME = "RenamedPublication"; }
        ~Rename() { DDS_PUBLICATION_TYPE_NAME = original; }
    } rename;
    peer_ = createParticipant(nullptr);
    ASSERT_NE(peer_, nullptr);
    DDS_Subscriber *subscriber = DDS_DomainParticipant_get_builtin_subscriber(peer_);
    ASSERT_NE(subscriber, nullptr);
    DDS_DataReader *publications = DDS_Subscriber_lookup_datareader(subscriber, DDS_PUBLICATION_TOPIC_NAME);
    ASSERT_NE(publications, nullptr);
    // The name is read back through the reader's own topic, which shows that the topic was created
    // with the changed name and not merely that the type was registered under it.
    EXPECT_STREQ(DDS_TopicDescription_get_type_name(DDS_DataReader_get_topicdescription(publications)),
                 "RenamedPublication");
    EXPECT_TRUE(DDS_DomainParticipant_is_type_registered(peer_, "RenamedPublication"));
    // The new name replaces the default one and is not an extra alias. The subscription type
    // checked next keeps its default name, so each type follows its own variable.
    EXPECT_FALSE(DDS_DomainParticipant_is_type_registered(peer_, "DDS_PublicationBuiltinTopicData"));
    EXPECT_TRUE(DDS_DomainParticipant_is_type_registered(peer_, "DDS_SubscriptionBuiltinTopicData"));
}

TEST_F(BuiltinTopicsTest, BuiltinSubscriberHasTheFourReadersOfTheirTypes)
{
    DDS_Subscriber *subscriber = DDS_DomainParticipant_get_builtin_subscriber(observer_);
    ASSERT_NE(subscriber, nullptr);
    // A repeated call hands back the same subscriber instead of making another.
    EXPECT_EQ(DDS_DomainParticipant_get_builtin_subscriber(observer_), subscriber);
    EXPECT_EQ(DDS_DomainParticipant_get_builtin_subscriber(nullptr), nullptr);
    DDS_DataReader *participants = builtinReader("DCPSParticipant");
    DDS_DataReader *publications = builtinReader("DCPSPublication");
    ASSERT_NE(participants, nullptr);
    ASSERT_NE(publications, nullptr);
    EXPECT_NE(builtinReader("DCPSSubscription"), nullptr);
    EXPECT_NE(builtinReader("DCPSTopic"), nullptr);
    EXPECT_EQ(DDS_ParticipantBuiltinTopicDataDataReader_narrow(participants), participants);
    // narrow checks the type: it returns the same pointer for a reader of the matching type and
    // null for a reader of another one.
    EXPECT_EQ(DDS_ParticipantBuiltinTopicDataDataReader_narrow(publications), nullptr);
    EXPECT_EQ(DDS_PublicationBuiltinTopicDataDataReader_narrow(publications), publications);
    // Every sample the four readers hand out is whole.
    {
        // The flags start as false, so a true one at the end must have been written by the call.
        // The sample argument is null in all four calls, and each is still expected to succeed.
        DDS_Boolean consistent[4] = {DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE};
        DDS_SampleInfo info = DDS_SAMPLEINFO_DEFAULT;
        EXPECT_EQ(DDS_ParticipantBuiltinTopicDataDataReader_is_data_consistent(
                          DDS_ParticipantBuiltinTopicDataDataReader_narrow(participants), &consistent[0], nullptr,
                          &info),
                  DDS_RETCODE_OK);
        EXPECT_EQ(DDS_PublicationBuiltinTopicDataDataReader_is_data_consistent(
                          DDS_PublicationBuiltinTopicDataDataReader_narrow(publications), &consistent[1], nullptr,
                          &info),
                  DDS_RETCODE_OK);
        EXPECT_EQ(DDS_SubscriptionBuiltinTopicDataDataReader_is_data_consistent(
                          DDS_SubscriptionBuiltinTopicDataDataReader_narrow(builtinReader("DCPSSubscription")),
                          &consistent[2], nullptr, &info),
                  DDS_RETCODE_OK);
        EXPECT_EQ(DDS_TopicBuiltinTopicDataDataReader_is_data_consistent(
                          DDS_TopicBuiltinTopicDataDataReader_narrow(builtinReader("DCPSTopic")), &consistent[3],
                          nullptr, &info),
                  DDS_RETCODE_OK);
        for (DDS_Boolean c : consistent) {
            EXPECT_TRUE(c);
        }
    }
    // The builtin subscriber is not one of the application's subscribers, and the application
    // cannot make topics of the builtin names.
    DDS_SubscriberSeq subscribers = DDS_SEQUENCE_INITIALIZER;
    // Room for four entries is made beforehand, so the zero length checked below means that there
    // are no subscribers to list and not that the sequence had no space for them.
    ASSERT_TRUE(DDS_SubscriberSeq_set_maximum(&subscribers, 4));
    ASSERT_EQ(DDS_DomainParticipant_get_subscribers(observer_, &subscribers), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_SubscriberSeq_get_length(&subscribers), 0);
    DDS_SubscriberSeq_finalize(&subscribers);
    // The type name and the QoS are valid, which leaves the reserved topic name as the reason for
    // the null result.
    EXPECT_EQ(DDS_DomainParticipant_create_topic(observer_, "DCPSParticipant", DDS_ParticipantBuiltinTopicDataTYPENAME,
                                                 &DDS_TOPIC_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE),
              nullptr);

    // A builtin reader the application deletes is not deleted twice, and the next lookup of its
    // topic makes it anew, enabled; the entities go with the contained entities and come back on
    // the next call.
    ASSERT_EQ(DDS_Subscriber_delete_datareader(subscriber, builtinReader("DCPSTopic")), DDS_RETCODE_OK);
    // The pointer deleted above must not be used again; the lookup supplies a working reader. The
    // next lookup has to return the same one, so a reader is made only when there is none.
    DDS_DataReader *again = builtinReader("DCPSTopic");
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(DDS_Entity_is_enabled(DDS_DataReader_as_entity(again)));
    EXPECT_EQ(builtinReader("DCPSTopic"), again);
    // Deletes the remade reader as well, so that the deletion of the contained entities below
    // meets a builtin subscriber that lacks one of its readers.
    ASSERT_EQ(DDS_Subscriber_delete_datareader(subscriber, again), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DomainParticipant_delete_contained_entities(observer_), DDS_RETCODE_OK);
    // The local subscriber pointer is stale from here on. builtinReader asks the participant again
    // and so reaches the newly made subscriber.
    EXPECT_NE(builtinReader("DCPSTopic"), nullptr);
    EXPECT_NE(builtinReader("DCPSParticipant"), nullptr);
}

// The builtin publisher: made and enabled once on demand, the library's own (not listed among the
// application's publishers), gone with the contained entities and made again afterwards.
TEST_F(BuiltinTopicsTest, BuiltinPublisherIsMadeOnceAndIsNotTheApplications)
{
    EXPECT_EQ(DDS_DomainParticipant_get_builtin_publisher(nullptr), nullptr);
    DDS_Publisher *publisher = DDS_DomainParticipant_get_builtin_publisher(observer_);
    ASSERT_NE(publisher, nullptr);
    EXPECT_EQ(DDS_DomainParticipant_get_builtin_publisher(observer_), publisher);
    EXPECT_TRUE(DDS_Entity_is_enabled(DDS_Publisher_as_entity(publisher)));
    // The vendor-specific mark sets this publisher apart from those the application creates, in
    // line with the empty list checked next.
    EXPECT_TRUE(DDS_Entity_is_vendor_specific(DDS_Publisher_as_entity(publisher)));
    DDS_PublisherSeq publishers = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_DomainParticipant_get_publishers(observer_, &publishers), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_PublisherSeq_get_length(&publishers), 0);
    DDS_PublisherSeq_finalize(&publishers);
    ASSERT_EQ(DDS_DomainParticipant_delete_contained_entities(observer_), DDS_RETCODE_OK);
    // The old pointer is invalid by now. The check is for non-null alone, since a new publisher
    // may well get the address of the old one.
    EXPECT_NE(DDS_DomainParticipant_get_builtin_publisher(observer_), nullptr);
}

TEST_F(BuiltinTopicsTest, ReportsAPeerParticipantAndItsEndpointsThenTheirDeparture)
{
    // All three readers are obtained before the peer exists, so what they report here arrives
    // through live discovery. Delivery of peers that were known earlier has its own test.
    DDS_ParticipantBuiltinTopicDataDataReader *participants =
            DDS_ParticipantBuiltinTopicDataDataReader_narrow(builtinReader("DCPSParticipant"));
    DDS_PublicationBuiltinTopicDataDataReader *publications =
            DDS_PublicationBuiltinTopicDataDataReader_narrow(builtinReader("DCPSPublication"));
    DDS_SubscriptionBuiltinTopicDataDataReader *subscriptions =
            DDS_SubscriptionBuiltinTopicDataDataReader_narrow(builtinReader("DCPSSubscription"));
    ASSERT_NE(participants, nullptr);
    ASSERT_NE(publications, nullptr);
    ASSERT_NE(subscriptions, nullptr);

    peer_ = createParticipant("peer-user-data");
    ASSERT_NE(peer_, nullptr);
    // Kept in a local because it is needed again at the end, after the peer has been deleted and
    // can no longer be asked.
    DDS_BuiltinTopicKey_t peerKey;
    ASSERT_TRUE(keyOf(peer_, &peerKey));
    // A participant of ours announces its product version.
    DDS_ProductVersion_t ownVersion;
    DDS_ProductVersion_get_vaviva_version(&ownVersion);
    // The conditions must hold together in one sample. valid_data is tested first, because without
    // it the other members say nothing about the participant.
    EXPECT_TRUE(takeUntil(participants, &DDS_ParticipantBuiltinTopicDataDataReader_take,
                          &DDS_ParticipantBuiltinTopicDataDataReader_return_loan,
                          [&](const DDS_ParticipantBuiltinTopicData &data, const DDS_SampleInfo &info) {
                              return info.valid_data && DDS_BuiltinTopicKey_equals(&data.key, &peerKey) &&
                                     text(data.user_data.value) == "peer-user-data" &&
                                     DDS_ProductVersion_compare(&data.product_version, &ownVersion) == 0 &&
                                     data.domain_id == processDomain() &&
                                     DDS_LocatorSeq_get_length(
                                             const_cast<DDS_LocatorSeq *>(&data.default_unicast_locators)) > 0 &&
                                     info.instance_state == DDS_ALIVE_INSTANCE_STATE;
                          }));

    // A reliable writer and a best-effort reader on a topic of the string type.
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(peer_, "Announced", DDS_StringTYPENAME,
                                                          &DDS_TOPIC_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(topic, nullptr);
    DDS_Publisher *publisher = DDS_DomainParticipant_create_publisher(peer_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    DDS_DataWriterQos wqos;
    DDS_DataWriterQos_initialize(&wqos);
    // Starting from the publisher's defaults leaves the policies below as the only differences
    // from a default writer.
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher, &wqos), DDS_RETCODE_OK);
    wqos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    wqos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    ASSERT_TRUE(DDS_OctetSeq_ensure_length(&wqos.user_data.value, 2, 2));
    // Two octets without a NUL. The predicate below reads them back through text(), which goes by
    // the length.
    std::memcpy(DDS_OctetSeq_get_contiguous_bufferI(&wqos.user_data.value), "wd", 2);
    wqos.publication_name.name = DDS_String_dup("announced-writer");
    DDS_DataWriter *writer = DDS_Publisher_create_datawriter(publisher, topic, &wqos, nullptr, 0);
    // The writer no longer needs the QoS once it is created. This frees the duplicated name and
    // the user data, so wqos must not be used afterwards.
    DDS_DataWriterQos_finalize(&wqos);
    ASSERT_NE(writer, nullptr);
    DDS_Subscriber *subscriber = DDS_DomainParticipant_create_subscriber(peer_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    // The default reader policies include best-effort reliability, on which the subscription check
    // below relies.
    DDS_DataReader *reader = DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(topic),
                                                              &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(reader, nullptr);
    DDS_BuiltinTopicKey_t writerKey;
    ASSERT_EQ(DDS_DataWriter_get_builtin_topic_key(writer, &writerKey), DDS_RETCODE_OK);

    // Filled in by the predicate from the matching sample. It is later compared with the handle
    // derived from the key and used to recognise the writer's disposal.
    DDS_InstanceHandle_t writerInstance = DDS_HANDLE_NIL;
    EXPECT_TRUE(takeUntil(publications, &DDS_PublicationBuiltinTopicDataDataReader_take,
                          &DDS_PublicationBuiltinTopicDataDataReader_return_loan,
                          [&](const DDS_PublicationBuiltinTopicData &data, const DDS_SampleInfo &info) {
                              // Samples of other writers are passed over. Once the key matches,
                              // the EXPECT lines name the exact member that is wrong, while the
                              // returned condition decides whether the wait ends; a mismatch there
                              // shows up as a timeout.
                              if (!info.valid_data || !DDS_BuiltinTopicKey_equals(&data.key, &writerKey)) {
                                  return false;
                              }
                              writerInstance = info.instance_handle;
                              // The type the writer announced, known here, with the origin's versions.
                              DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
                              EXPECT_NE(data.type, nullptr);
                              // The null test comes first in the same expression, so the
                              // comparison does not run on a missing type code.
                              EXPECT_TRUE(data.type_code != nullptr &&
                                          DDS_TypeCode_equivalent(data.type_code, DDS_String_get_typecode(), &ex));
                              EXPECT_EQ(DDS_ProductVersion_compare(&data.product_version, &ownVersion), 0);
                              EXPECT_EQ(data.rtps_vendor_id.vendorId[0], 0x01);
                              EXPECT_EQ(data.rtps_vendor_id.vendorId[1], 0x21);
                              return std::strcmp(data.topic_name, "Announced") == 0 &&
                                     std::strcmp(data.type_name, DDS_StringTYPENAME) == 0 &&
                                     text(data.user_data.value) == "wd" &&
                                     data.publication_name.name != nullptr &&
                                     std::strcmp(data.publication_name.name, "announced-writer") == 0 &&
                                     data.reliability.kind == DDS_RELIABLE_RELIABILITY_QOS &&
                                     data.durability.kind == DDS_TRANSIENT_LOCAL_DURABILITY_QOS &&
                                     DDS_BuiltinTopicKey_equals(&data.participant_key, &peerKey);
                          }));
    // The instance is the key's.
    DDS_InstanceHandle_t fromKey = DDS_HANDLE_NIL;
    // The sample's handle has to equal the one computed from the writer's key. That link lets an
    // application, and the checks below, recognise an instance when a sample carries no valid
    // data.
    ASSERT_TRUE(DDS_BuiltinTopicKey_to_instance_handle(&writerKey, &fromKey));
    EXPECT_EQ(std::memcmp(fromKey.value, writerInstance.value, 16), 0);
    EXPECT_TRUE(takeUntil(subscriptions, &DDS_SubscriptionBuiltinTopicDataDataReader_take,
                          &DDS_SubscriptionBuiltinTopicDataDataReader_return_loan,
                          [&](const DDS_SubscriptionBuiltinTopicData &data, const DDS_SampleInfo &info) {
                              // The subscription is recognised by its topic name, as no key of the
                              // reader was fetched. Both forms of the type, object and type code,
                              // have to be present.
                              return info.valid_data && std::strcmp(data.topic_name, "Announced") == 0 &&
                                     data.reliability.kind == DDS_BEST_EFFORT_RELIABILITY_QOS &&
                                     data.type != nullptr && data.type_code != nullptr;
                          }));

    // A deleted writer is disposed; a participant that leaves is disposed too.
    ASSERT_EQ(DDS_Publisher_delete_datawriter(publisher, writer), DDS_RETCODE_OK);
    // A disposal need not carry data, so the predicate ignores the record and goes by instance
    // handle and state. The earlier ALIVE sample of the same writer cannot satisfy it.
    EXPECT_TRUE(takeUntil(publications, &DDS_PublicationBuiltinTopicDataDataReader_take,
                          &DDS_PublicationBuiltinTopicDataDataReader_return_loan,
                          [&](const DDS_PublicationBuiltinTopicData &, const DDS_SampleInfo &info) {
                              return std::memcmp(info.instance_handle.value, writerInstance.value, 16) == 0 &&
                                     info.instance_state == DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE;
                          }));
    ASSERT_EQ(DDS_DomainParticipant_delete_contained_entities(peer_), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, peer_), DDS_RETCODE_OK);
    // The peer is already deleted, so TearDown has to skip it.
    peer_ = nullptr;
    DDS_InstanceHandle_t peerInstance = DDS_HANDLE_NIL;
    // The participant is gone and its handle can come only from the key saved earlier.
    ASSERT_TRUE(DDS_BuiltinTopicKey_to_instance_handle(&peerKey, &peerInstance));
    EXPECT_TRUE(takeUntil(participants, &DDS_ParticipantBuiltinTopicDataDataReader_take,
                          &DDS_ParticipantBuiltinTopicDataDataReader_return_loan,
                          [&](const DDS_ParticipantBuiltinTopicData &, const DDS_SampleInfo &info) {
                              // Accepts either of the not-alive states, unlike the writer check
                              // above, which insists on disposed.
                              return std::memcmp(info.instance_handle.value, peerInstance.value, 16) == 0 &&
                                     info.instance_state != DDS_ALIVE_INSTANCE_STATE;
                          }));
}

/* A peer's own channel endpoints (its service-request channel's reader and writer, made when it is
 * enabled, with vendor-specific entity kinds) are not the application's: the publication and
 * subscription readers report the peer's user endpoints only, and the topic reader no channel
 * topic. */
// A peer's writers are reported with the policies they were made with, those at their defaults
// (which the announcement leaves out) as well as the others.
TEST_F(BuiltinTopicsTest, APeersWriterIsReportedWithItsPoliciesDefaultOrNot)
{
    DDS_PublicationBuiltinTopicDataDataReader *publications =
            DDS_PublicationBuiltinTopicDataDataReader_narrow(builtinReader("DCPSPublication"));
    ASSERT_NE(publications, nullptr);
    peer_ = createParticipant(nullptr);
    ASSERT_NE(peer_, nullptr);
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(peer_, "Policies", DDS_StringTYPENAME,
                                                          &DDS_TOPIC_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(topic, nullptr);
    // Both rows run through the same steps. Each gets its own publisher and writer on the one
    // topic, and the writers of earlier rows stay alive, so samples are told apart by key and not
    // by topic name.
    struct Row {
        const char *name;
        bool changed;
    } rows[] = {{"defaults", false}, {"deadline, exclusive ownership, partition", true}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The partition is a policy of the publisher, so it has to be set here, before the writer
        // exists. The other changed policies are set on the writer.
        DDS_PublisherQos pqos;
        DDS_PublisherQos_initialize(&pqos);
        ASSERT_EQ(DDS_DomainParticipant_get_default_publisher_qos(peer_, &pqos), DDS_RETCODE_OK);
        if (row.changed) {
            ASSERT_TRUE(DDS_StringSeq_ensure_length(&pqos.partition.name, 1, 1));
            *DDS_StringSeq_get_reference(&pqos.partition.name, 0) = DDS_String_dup("p");
        }
        DDS_Publisher *publisher = DDS_DomainParticipant_create_publisher(peer_, &pqos, nullptr, 0);
        DDS_PublisherQos_finalize(&pqos);
        ASSERT_NE(publisher, nullptr);
        DDS_DataWriterQos wqos;
        DDS_DataWriterQos_initialize(&wqos);
        ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher, &wqos), DDS_RETCODE_OK);
        if (row.changed) {
            // The values are picked to differ from the defaults checked for the other row, for
            // example a deadline of 1 second against infinite and a strength of 5 against 0. A
            // policy lost on the way therefore cannot pass unnoticed.
            wqos.deadline.period = DDS_Duration_t{1, 0};
            wqos.ownership.kind = DDS_EXCLUSIVE_OWNERSHIP_QOS;
            wqos.ownership_strength.value = 5;
            wqos.lifespan.duration = DDS_Duration_t{3, 0};
            wqos.destination_order.kind = DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS;
        }
        DDS_DataWriter *writer = DDS_Publisher_create_datawriter(publisher, topic, &wqos, nullptr, 0);
        DDS_DataWriterQos_finalize(&wqos);
        ASSERT_NE(writer, nullptr);
        DDS_BuiltinTopicKey_t writerKey;
        ASSERT_EQ(DDS_DataWriter_get_builtin_topic_key(writer, &writerKey), DDS_RETCODE_OK);
        const DDS_Duration_t infinite = DDS_DURATION_INFINITE_INITIALIZER;
        // Compares both parts of a duration, so 1 s and 1 s plus 1 ns count as different.
        const auto same = [](const DDS_Duration_t &a, const DDS_Duration_t &b) {
            return a.sec == b.sec && a.nanosec == b.nanosec;
        };
        // The predicate accepts the first valid sample with the writer's key and checks its
        // contents by EXPECT. A wrong policy is reported at once by name instead of ending in a
        // 20-second timeout.
        EXPECT_TRUE(takeUntil(
                publications, &DDS_PublicationBuiltinTopicDataDataReader_take,
                &DDS_PublicationBuiltinTopicDataDataReader_return_loan,
                [&](const DDS_PublicationBuiltinTopicData &data, const DDS_SampleInfo &info) {
                    if (!info.valid_data || !DDS_BuiltinTopicKey_equals(&data.key, &writerKey)) {
                        return false;
                    }
                    DDS_StringSeq &names = const_cast<DDS_StringSeq &>(data.partition.name);
                    if (row.changed) {
                        EXPECT_TRUE(same(data.deadline.period, DDS_Duration_t{1, 0}));
                        EXPECT_EQ(data.ownership.kind, DDS_EXCLUSIVE_OWNERSHIP_QOS);
                        EXPECT_EQ(data.ownership_strength.value, 5);
                        EXPECT_TRUE(same(data.lifespan.duration, DDS_Duration_t{3, 0}));
                        EXPECT_EQ(data.destination_order.kind, DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS);
                        EXPECT_EQ(DDS_StringSeq_get_length(&names), 1);
                        // The length check above does not stop the lambda, so this guard keeps an
                        // empty list from being indexed.
                        if (DDS_StringSeq_get_length(&names) == 1) {
                            EXPECT_STREQ(*DDS_StringSeq_get_reference(&names, 0), "p");
                        }
                    } else {
                        // Infinite durations are not zero, so a record left as zeroed memory would
                        // fail here. The receiving side has to supply the real defaults for what
                        // was not announced.
                        EXPECT_TRUE(same(data.deadline.period, infinite));
                        EXPECT_EQ(data.ownership.kind, DDS_SHARED_OWNERSHIP_QOS);
                        EXPECT_EQ(data.ownership_strength.value, 0);
                        EXPECT_TRUE(same(data.lifespan.duration, infinite));
                        EXPECT_EQ(data.destination_order.kind, DDS_BY_RECEPTION_TIMESTAMP_DESTINATIONORDER_QOS);
                        EXPECT_EQ(DDS_StringSeq_get_length(&names), 0);
                    }
                    // None of these were changed in either row, so both rows expect the same
                    // values. In the changed row this shows that announcing some policies does not
                    // disturb the others.
                    EXPECT_TRUE(same(data.latency_budget.duration, DDS_Duration_t{0, 0}));
                    EXPECT_EQ(data.liveliness.kind, DDS_AUTOMATIC_LIVELINESS_QOS);
                    EXPECT_TRUE(same(data.liveliness.lease_duration, infinite));
                    EXPECT_EQ(data.presentation.access_scope, DDS_INSTANCE_PRESENTATION_QOS);
                    EXPECT_FALSE(data.presentation.coherent_access);
                    EXPECT_FALSE(data.presentation.ordered_access);
                    EXPECT_EQ(data.durability_service.history_kind, DDS_KEEP_LAST_HISTORY_QOS);
                    EXPECT_EQ(data.durability_service.history_depth, 1);
                    EXPECT_EQ(data.durability_service.max_samples, DDS_LENGTH_UNLIMITED);
                    EXPECT_EQ(data.durability_service.max_instances, DDS_LENGTH_UNLIMITED);
                    EXPECT_EQ(data.durability_service.max_samples_per_instance, DDS_LENGTH_UNLIMITED);
                    // Reliable is the default for a writer, whereas the departure test expects
                    // best-effort from a default reader. The two kinds of record need different
                    // defaults.
                    EXPECT_EQ(data.reliability.kind, DDS_RELIABLE_RELIABILITY_QOS);
                    EXPECT_EQ(data.durability.kind, DDS_VOLATILE_DURABILITY_QOS);
                    return true;
                }));
    }
}

TEST_F(BuiltinTopicsTest, APeersChannelEndpointsAreNotReported)
{
    DDS_PublicationBuiltinTopicDataDataReader *publications =
            DDS_PublicationBuiltinTopicDataDataReader_narrow(builtinReader("DCPSPublication"));
    DDS_SubscriptionBuiltinTopicDataDataReader *subscriptions =
            DDS_SubscriptionBuiltinTopicDataDataReader_narrow(builtinReader("DCPSSubscription"));
    DDS_TopicBuiltinTopicDataDataReader *topics =
            DDS_TopicBuiltinTopicDataDataReader_narrow(builtinReader("DCPSTopic"));
    ASSERT_NE(publications, nullptr);
    ASSERT_NE(subscriptions, nullptr);
    ASSERT_NE(topics, nullptr);
    // The three readers already exist, so endpoints the peer makes when it is enabled would reach
    // them too if they were reported.
    peer_ = createParticipant("channel-peer");
    ASSERT_NE(peer_, nullptr);
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(peer_, "UserOnly", DDS_StringTYPENAME,
                                                          &DDS_TOPIC_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(topic, nullptr);
    DDS_Publisher *publisher = DDS_DomainParticipant_create_publisher(peer_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(DDS_Publisher_create_datawriter(publisher, topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0), nullptr);
    DDS_Subscriber *subscriber = DDS_DomainParticipant_create_subscriber(peer_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(topic),
                                               &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0),
              nullptr);
    // Collects the reports that should not occur. It is judged after the wait, so a failure lists
    // them all together.
    std::vector<std::string> seen;
    // Records an endpoint as unwanted if either its kind or its topic name is not that of the
    // application's endpoints. The kind is written into the message because the name alone may not
    // explain the entry.
    const auto note = [&](const char *name, const DDS_BuiltinTopicKey_t &key) {
        // The last key word is the RTPS entity id, whose lowest octet is the entity kind. Its two
        // top bits are zero for user endpoints: 0x102 gives 0x02 and passes, while 0x1C1 gives
        // 0xC1, and 0xC1 & 0xC0 is not zero.
        const uint8_t kind = static_cast<uint8_t>(key.value[3] & 0xff);
        if ((kind & 0xc0) != 0 || std::strcmp(name, "UserOnly") != 0) {
            seen.push_back(std::string(name) + " (kind " + std::to_string(kind) + ")");
        }
    };
    /* Everything the three readers report until a second after each reported the peer's user
     * endpoint or topic. */
    bool userSeen[3] = {false, false, false};
    // Indexed like userSeen: 0 for publications, 1 for subscriptions, 2 for topics. An entry has
    // meaning only once the flag with the same index is set.
    std::chrono::steady_clock::time_point lastUser[3];
    // The extra second gives unwanted reports time to arrive. If the user endpoint shows up 0.3 s
    // into the test, that reader counts as settled after 1.3 s. Stopping at the first sighting
    // could miss a channel endpoint reported just after it.
    const auto settled = [&](int i) {
        return userSeen[i] && std::chrono::steady_clock::now() - lastUser[i] > 1s;
    };
    // Only the first sighting sets the time, so repeated samples of the same endpoint cannot keep
    // pushing back the end of the wait.
    const auto sawUser = [&](int i) {
        if (!userSeen[i]) {
            userSeen[i] = true;
            lastUser[i] = std::chrono::steady_clock::now();
        }
    };
    EXPECT_TRUE(testsupport::waitUntil(
            [&] {
                /* Publication and subscription records alike: their topic name and key. */
                const auto endpoint = [&](int i) {
                    // The index is captured by value because it is a parameter of the enclosing
                    // lambda and is gone by the time the returned one runs. The auto parameter
                    // lets one body serve both record types, which share the member names used
                    // here.
                    return [&, i](const auto &data, const DDS_SampleInfo &info) {
                        if (info.valid_data) {
                            note(data.topic_name, data.key);
                            if (std::strcmp(data.topic_name, "UserOnly") == 0) {
                                sawUser(i);
                            }
                        }
                    };
                };
                // All three readers are drained on each poll, also those that have settled, so a
                // late unwanted report is still noted while another reader is being waited for.
                takeAll(publications, &DDS_PublicationBuiltinTopicDataDataReader_take,
                        &DDS_PublicationBuiltinTopicDataDataReader_return_loan, endpoint(0));
                takeAll(subscriptions, &DDS_SubscriptionBuiltinTopicDataDataReader_take,
                        &DDS_SubscriptionBuiltinTopicDataDataReader_return_loan, endpoint(1));
                takeAll(topics, &DDS_TopicBuiltinTopicDataDataReader_take,
                        &DDS_TopicBuiltinTopicDataDataReader_return_loan,
                        [&](const DDS_TopicBuiltinTopicData &data, const DDS_SampleInfo &info) {
                            if (info.valid_data) {
                                if (std::strcmp(data.name, "UserOnly") == 0) {
                                    sawUser(2);
                                } else {
                                    // Topic records are judged by name alone. Their key is derived
                                    // from the topic name and holds no entity kind to inspect.
                                    seen.push_back(std::string("topic ") + data.name);
                                }
                            }
                        });
                return settled(0) && settled(1) && settled(2);
            },
            30s, 20ms))
            << "the peer's user endpoints and topic: " << userSeen[0] << userSeen[1] << userSeen[2];
    // An empty list means something only because the wait above saw the user endpoints and the
    // topic: the readers were working and had time to report more.
    EXPECT_TRUE(seen.empty()) << "reported: " << ::testing::PrintToString(seen);
}

TEST_F(BuiltinTopicsTest, AlreadyKnownPeersAreDeliveredWhenTheSubscriberIsMadeLater)
{
    // builtinReader must not be called before the wait below is over, as it would bring the
    // builtin subscriber into being too early for this scenario.
    peer_ = createParticipant("early");
    ASSERT_NE(peer_, nullptr);
    DDS_BuiltinTopicKey_t peerKey;
    ASSERT_TRUE(keyOf(peer_, &peerKey));
    // Let discovery find the peer before the builtin readers exist (the core's query of a
    // discovered participant says when).
    DAVEGuid peerGuid;
    // The core identifies participants by its own GUID type, so the key is converted before the
    // query.
    DDS_BuiltinTopicKey_to_mig_rtps_guidI(&peerKey, &peerGuid);
    // The core participant belongs to observer_. It is used here but not released.
    DAVEParticipant *core = DDS_DomainParticipant_get_presentation_participantI(observer_);
    DAVEParticipantParameter announced;
    // Initialized once before the polling and finalized after it, since the query fills the
    // structure and its contents have to be released.
    DAVEParticipantParameter_initialize(&announced);
    ASSERT_TRUE(testsupport::waitUntil(
            [&] { return DAVEParticipant_getRemoteParticipantProperty(core, &announced, &peerGuid, nullptr) != 0; },
            20s, 5ms));
    // "early" without its NUL is 5 octets.
    EXPECT_EQ(announced.userData.length, 5u);
    EXPECT_EQ(announced.domainId, processDomain());
    DAVEParticipantParameter_finalize(&announced);
    DDS_ParticipantBuiltinTopicDataDataReader *participants =
            DDS_ParticipantBuiltinTopicDataDataReader_narrow(builtinReader("DCPSParticipant"));
    ASSERT_NE(participants, nullptr);
    DDS_ParticipantBuiltinTopicDataSeq data = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    // There is no polling here: the samples have to be available as soon as the reader exists. A
    // read leaves them in the reader, and the take further down depends on that.
    ASSERT_EQ(DDS_ParticipantBuiltinTopicDataDataReader_read(participants, &data, &infos, DDS_LENGTH_UNLIMITED,
                                                             DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                             DDS_ANY_INSTANCE_STATE),
              DDS_RETCODE_OK);
    // A loan: length and maximum are the number of samples lent.
    EXPECT_EQ(DDS_ParticipantBuiltinTopicDataSeq_get_length(&data), DDS_ParticipantBuiltinTopicDataSeq_get_maximum(&data));
    bool found = false;
    for (DDS_Long i = 0; i < DDS_ParticipantBuiltinTopicDataSeq_get_length(&data); ++i) {
        const DDS_ParticipantBuiltinTopicData *sample = DDS_ParticipantBuiltinTopicDataSeq_get_reference(&data, i);
        // A match is remembered across the loop, as samples of other participants may come after
        // the peer's.
        found = found || (DDS_BuiltinTopicKey_equals(&sample->key, &peerKey) && text(sample->user_data.value) == "early");
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(DDS_ParticipantBuiltinTopicDataDataReader_return_loan(participants, &data, &infos), DDS_RETCODE_OK);

    // A copy into the application's own sequence holds the same record.
    DDS_ParticipantBuiltinTopicDataSeq copies = DDS_SEQUENCE_INITIALIZER;
    // Allocates four elements and then sets the length back to zero. A sequence that has a maximum
    // of its own makes the take copy into it, whereas the empty one above made the read lend its
    // samples.
    ASSERT_TRUE(DDS_ParticipantBuiltinTopicDataSeq_ensure_length(&copies, 4, 4));
    ASSERT_TRUE(DDS_ParticipantBuiltinTopicDataSeq_set_length(&copies, 0));
    // The infos were last used for a loan, so they are reset and given the same maximum of 4. Data
    // and infos must agree in length, maximum and ownership, or the take is refused.
    DDS_SampleInfoSeq_finalize(&infos);
    DDS_SampleInfoSeq_initialize(&infos);
    ASSERT_TRUE(DDS_SampleInfoSeq_set_maximum(&infos, 4));
    // The limit of 4 does not exceed the room made above. The samples are copies owned by the
    // test, so there is no loan to return and finalizing the sequences is enough.
    ASSERT_EQ(DDS_ParticipantBuiltinTopicDataDataReader_take(participants, &copies, &infos, 4, DDS_ANY_SAMPLE_STATE,
                                                             DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE),
              DDS_RETCODE_OK);
    EXPECT_GE(DDS_ParticipantBuiltinTopicDataSeq_get_length(&copies), 1);
    DDS_ParticipantBuiltinTopicDataSeq_finalize(&copies);
    DDS_SampleInfoSeq_finalize(&infos);
}

// Atomic because the listener may run on a thread of the library while the test thread polls the
// value.
std::atomic<int> g_builtinDataAvailable{0};

// Counts the call and leaves the samples in the reader. It touches nothing but the counter, so it
// needs no lock.
void onBuiltinDataAvailable(void *, DDS_DataReader *)
{
    ++g_builtinDataAvailable;
}

TEST_F(BuiltinTopicsTest, WaitSetsAndListenersSeeDiscoveredPublications)
{
    DDS_DataReader *publications = builtinReader("DCPSPublication");
    DDS_DataReader *participants = builtinReader("DCPSParticipant");
    ASSERT_NE(publications, nullptr);
    ASSERT_NE(participants, nullptr);
    DDS_StatusCondition *condition = DDS_Entity_get_statuscondition(DDS_DataReader_as_entity(publications));
    ASSERT_NE(condition, nullptr);
    // Without this restriction another status of the reader could wake the wait set before a
    // publication has been discovered.
    ASSERT_EQ(DDS_StatusCondition_set_enabled_statuses(condition, DDS_DATA_AVAILABLE_STATUS), DDS_RETCODE_OK);
    // The C API has no inheritance, so the status condition is cast to its base type. The same
    // pointer serves to attach, to compare with the active list and to detach.
    DDS_Condition *asCondition = reinterpret_cast<DDS_Condition *>(condition);
    DDS_WaitSet *waitset = DDS_WaitSet_new();
    ASSERT_NE(waitset, nullptr);
    ASSERT_EQ(DDS_WaitSet_attach_condition(waitset, asCondition), DDS_RETCODE_OK);
    // Reset before the listener is installed, so a count left from a repeated run cannot satisfy
    // the check and a fresh notification is not erased.
    g_builtinDataAvailable = 0;
    DDS_DataReaderListener listener = DDS_DataReaderListener_INITIALIZER;
    listener.on_data_available = &onBuiltinDataAvailable;
    // The listener sits on the participant reader and the condition on the publication reader, so
    // neither way of notification can consume the status the other waits for.
    ASSERT_EQ(DDS_DataReader_set_listener(participants, &listener, DDS_DATA_AVAILABLE_STATUS), DDS_RETCODE_OK);

    // The peer comes after the condition and the listener are in place, so its discovery has to
    // trigger both.
    peer_ = createParticipant(nullptr);
    ASSERT_NE(peer_, nullptr);
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(peer_, "Waited", DDS_StringTYPENAME, &DDS_TOPIC_QOS_DEFAULT,
                                                          nullptr, DDS_STATUS_MASK_NONE);
    DDS_Publisher *publisher = DDS_DomainParticipant_create_publisher(peer_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(DDS_Publisher_create_datawriter(publisher, topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0), nullptr);

    DDS_ConditionSeq active = DDS_SEQUENCE_INITIALIZER;
    const DDS_Duration_t timeout = {20, 0};
    ASSERT_EQ(DDS_WaitSet_wait(waitset, &active, &timeout), DDS_RETCODE_OK);
    // The wait set has a single condition attached, so a successful wait has to return exactly
    // that one.
    EXPECT_EQ(DDS_ConditionSeq_get(&active, 0), asCondition);
    // The wait above covers the publication reader only. The listener's call is on another reader,
    // so it gets a bounded wait of its own.
    EXPECT_TRUE(testsupport::waitUntil([] { return g_builtinDataAvailable.load() > 0; }, 20s, 5ms));
    // Taken off before the end of the test, so the departures during TearDown no longer reach the
    // callback.
    ASSERT_EQ(DDS_DataReader_set_listener(participants, nullptr, DDS_STATUS_MASK_NONE), DDS_RETCODE_OK);
    // The condition belongs to the reader and outlives the wait set, so it is detached and not
    // deleted.
    ASSERT_EQ(DDS_WaitSet_detach_condition(waitset, asCondition), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_WaitSet_delete(waitset), DDS_RETCODE_OK);
    DDS_ConditionSeq_finalize(&active);
}

TEST_F(BuiltinTopicsTest, SubjectNamesOfDiscoveredParticipantsAndThreadIds)
{
    peer_ = createParticipant(nullptr);
    ASSERT_NE(peer_, nullptr);
    DDS_BuiltinTopicKey_t peerKey;
    ASSERT_TRUE(keyOf(peer_, &peerKey));
    DDS_InstanceHandle_t peer = DDS_HANDLE_NIL;
    ASSERT_TRUE(DDS_BuiltinTopicKey_to_instance_handle(&peerKey, &peer));
    // The subject-name query answers differently for known and unknown participants, so the peer
    // must be discovered before the checks start.
    ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                DDS_InstanceHandleSeq handles = DDS_SEQUENCE_INITIALIZER;
                bool found = false;
                if (DDS_DomainParticipant_get_discovered_participants(observer_, &handles) == DDS_RETCODE_OK) {
                    for (DDS_Long i = 0; i < DDS_InstanceHandleSeq_get_length(&handles); ++i) {
                        found = found || std::memcmp(DDS_InstanceHandleSeq_get_reference(&handles, i)->value,
                                                     peer.value, 16) == 0;
                    }
                }
                // A new sequence is used for each poll and released also when the call failed.
                DDS_InstanceHandleSeq_finalize(&handles);
                return found;
            },
            20s, 5ms));

    // Participants are not authenticated: a discovered one has no subject name to give.
    char name[64];
    DDS_UnsignedLong size = sizeof(name);
    // The peer is known, so the answer is "unsupported". The unknown handle below gets a different
    // code, which lets a caller tell the two cases apart.
    EXPECT_EQ(DDS_DomainParticipant_get_discovered_participant_subject_name(observer_, name, &size, &peer),
              DDS_RETCODE_UNSUPPORTED);
    DDS_InstanceHandle_t stranger = peer;
    // Flipping all bits of the first octet is sure to change the handle. The entity part at its
    // end stays a participant's, so the handle is well formed but matches no discovered
    // participant.
    stranger.value[0] ^= 0xFF;
    EXPECT_EQ(DDS_DomainParticipant_get_discovered_participant_subject_name(observer_, name, &size, &stranger),
              DDS_RETCODE_PRECONDITION_NOT_MET);
    DDS_InstanceHandle_t endpoint = peer;
    // The last octet is the entity kind. A participant's is 0xC1, as in 0x1C1; 0x02 is that of a
    // user writer, so the handle names an endpoint and is refused as a bad argument.
    endpoint.value[15] = 0x02;
    // Each row spoils one argument and keeps the others valid, so the refusal can be traced to
    // that argument.
    const struct {
        const char *what;
        DDS_DomainParticipant *participant;
        const DDS_InstanceHandle_t *handle;
        DDS_UnsignedLong *size;
    } refused[] = {
            {"no participant", nullptr, &peer, &size},
            {"no handle", observer_, nullptr, &size},
            {"nil handle", observer_, &DDS_HANDLE_NIL, &size},
            {"not a participant's handle", observer_, &endpoint, &size},
            {"no size", observer_, &peer, nullptr},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DDS_DomainParticipant_get_discovered_participant_subject_name(c.participant, name, c.size, c.handle),
                  DDS_RETCODE_BAD_PARAMETER);
    }

    // The tables of what the participant discovered print; another table does not.
    testing::internal::CaptureStdout();
    // The output goes to the capture started above and is searched below for the peer's GUID and
    // for the writers' heading.
    EXPECT_TRUE(DDS_DomainParticipant_print_table(observer_, 0));
    EXPECT_TRUE(DDS_DomainParticipant_print_table(observer_, 1));
    EXPECT_TRUE(DDS_DomainParticipant_print_table(observer_, 2));
    const std::string printed = testing::internal::GetCapturedStdout();
    char peerGuid[40];
    // Four words of 8 hex digits and three dots make 35 characters, 36 with the NUL, which fits
    // the buffer of 40. The format has to match the one the table prints.
    std::snprintf(peerGuid, sizeof(peerGuid), "%08x.%08x.%08x.%08x", peerKey.value[0], peerKey.value[1],
                  peerKey.value[2], peerKey.value[3]);
    EXPECT_NE(printed.find(peerGuid), std::string::npos) << printed;
    EXPECT_NE(printed.find("remote writers: "), std::string::npos);
    // Valid table numbers run from 0 to 2. The values just outside on either side are tried, and
    // then a missing participant with a valid number.
    EXPECT_FALSE(DDS_DomainParticipant_print_table(observer_, 3));
    EXPECT_FALSE(DDS_DomainParticipant_print_table(observer_, -1));
    EXPECT_FALSE(DDS_DomainParticipant_print_table(nullptr, 0));

    // Without a participant the call still returns a printable text and not null, so it can go
    // straight into a log line.
    EXPECT_STREQ(DDS_DomainParticipant_get_thread_participant_id(nullptr), "#####");
    const char *id = DDS_DomainParticipant_get_thread_participant_id(observer_);
    ASSERT_NE(id, nullptr);
    EXPECT_LE(std::strlen(id), 5u);
}

TEST(BuiltinTopicKey, ConvertsToAndFromItsOctetForms)
{
    DDS_BuiltinTopicKey_t key{{1, 2, 3, 0x1C1}};
    DDS_GUID_t guid;
    DDS_BuiltinTopicKey_to_guid(&key, &guid);
    // Each 32-bit word is written with its highest octet first, whatever the byte order of the
    // host: 0x1C1 becomes 0, 0, 1, 0xC1.
    const DDS_Octet expected[16] = {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 1, 0xC1};
    EXPECT_EQ(std::memcmp(guid.value, expected, 16), 0);
    DDS_InstanceHandle_t handle = DDS_HANDLE_NIL;
    ASSERT_TRUE(DDS_BuiltinTopicKey_to_instance_handle(&key, &handle));
    EXPECT_EQ(std::memcmp(handle.value, expected, 16), 0);
    EXPECT_EQ(handle.length, 16u);
    EXPECT_EQ(handle.isValid, 1);
    EXPECT_TRUE(DDS_BuiltinTopicKey_is_participant_keyI(&key));
    // The entity id is three octets of object key followed by one of kind, so 0x1C1 splits into
    // key 1 and kind 0xC1.
    EXPECT_EQ(DDS_BuiltinTopicKey_get_mig_rtps_object_keyI(&key), 1u);

    // Starts with values that differ from the expected ones in all four words, so a word the
    // conversion failed to write would show.
    DDS_BuiltinTopicKey_t back{{9, 9, 9, 9}};
    DDS_BuiltinTopicKey_from_guid(&back, &guid);
    EXPECT_TRUE(DDS_BuiltinTopicKey_equals(&back, &key));
    // The nil handle is accepted and yields the all-zero key, in contrast to a null pointer, which
    // is refused further down.
    ASSERT_TRUE(DDS_BuiltinTopicKey_from_instance_handle(&back, &DDS_HANDLE_NIL));
    const DDS_BuiltinTopicKey_t zero{};
    EXPECT_TRUE(DDS_BuiltinTopicKey_equals(&back, &zero));

    DDS_BuiltinTopicKey_t prefixed{{0, 0, 0, 0x1C1}};
    DDS_BuiltinTopicKey_t source{{7, 8, 9, 0x3C2}};
    // Copies the first three words, which the entities of one participant share, and leaves the
    // entity id alone: {0, 0, 0, 0x1C1} becomes {7, 8, 9, 0x1C1}.
    DDS_BuiltinTopicKey_copy_prefixI(&prefixed, &source);
    EXPECT_EQ(prefixed.value[0], 7u);
    EXPECT_EQ(prefixed.value[3], 0x1C1u);

    // NULL arguments: refused, nothing written.
    EXPECT_FALSE(DDS_BuiltinTopicKey_equals(&key, nullptr));
    EXPECT_FALSE(DDS_BuiltinTopicKey_to_instance_handle(nullptr, &handle));
    EXPECT_FALSE(DDS_BuiltinTopicKey_from_instance_handle(&key, nullptr));
    // These two return nothing, so the check is simply that they come back without touching the
    // null argument.
    DDS_BuiltinTopicKey_copy(nullptr, &key);
    DDS_BuiltinTopicKey_to_guid(&key, nullptr);
}

TEST(BuiltinTopicData, RecordsStartAtTheirDefaultsAndCopyDeeply)
{
    DDS_ParticipantBuiltinTopicData participant;
    ASSERT_TRUE(DDS_ParticipantBuiltinTopicData_initialize(&participant));
    EXPECT_EQ(participant.domain_id, -1);
    EXPECT_EQ(DDS_Duration_compare(&participant.lease_duration, &DDS_DURATION_INFINITE), 0);
    EXPECT_EQ(DDS_Duration_compare(&participant.reachability_lease_duration, &DDS_DURATION_INFINITE), 0);
    EXPECT_EQ(participant.participant_name.name, nullptr);
    EXPECT_FALSE(DDS_ParticipantBuiltinTopicData_initialize(nullptr));
    // The record was initialized above and is used again at the end of the test, so the refused
    // call must leave it usable.
    EXPECT_FALSE(DDS_ParticipantBuiltinTopicData_initialize_w_params(&participant, nullptr));

    DDS_PublicationBuiltinTopicData a;
    DDS_PublicationBuiltinTopicData b;
    ASSERT_TRUE(DDS_PublicationBuiltinTopicData_initialize(&a));
    ASSERT_TRUE(DDS_PublicationBuiltinTopicData_initialize(&b));
    ASSERT_NE(a.topic_name, nullptr);
    EXPECT_STREQ(a.topic_name, "");
    EXPECT_EQ(a.send_queue_size, 1);
    // Initialization gives the name a buffer of its own holding an empty string, so a short name
    // can be written in place without allocating.
    std::strcpy(a.topic_name, "Square");
    a.key.value[3] = 0x102;
    ASSERT_TRUE(DDS_OctetSeq_ensure_length(&a.user_data.value, 3, 3));
    std::memcpy(DDS_OctetSeq_get_contiguous_bufferI(&a.user_data.value), "abc", 3);
    EXPECT_FALSE(DDS_PublicationBuiltinTopicData_equals(&a, &b));
    ASSERT_TRUE(DDS_PublicationBuiltinTopicData_copy(&b, &a));
    EXPECT_TRUE(DDS_PublicationBuiltinTopicData_equals(&a, &b));
    // Equal contents in different buffers show that the octets were duplicated. With a shared
    // buffer the two finalize calls below would release it twice.
    EXPECT_NE(DDS_OctetSeq_get_contiguous_bufferI(&a.user_data.value),
              DDS_OctetSeq_get_contiguous_bufferI(&b.user_data.value));
    // Two null records count as equal, while a null one and a real one do not.
    EXPECT_TRUE(DDS_PublicationBuiltinTopicData_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_PublicationBuiltinTopicData_equals(&a, nullptr));
    // A copy takes the source's absent names too.
    b.publication_name.role_name = DDS_String_dup("old role");
    // Source a has no role name, so the old one in b has to give way to null. A copy that skipped
    // absent names would leave "old role" behind.
    ASSERT_TRUE(DDS_PublicationBuiltinTopicData_copy(&b, &a));
    EXPECT_EQ(b.publication_name.role_name, nullptr);
    DDS_PublicationBuiltinTopicData_finalize(&a);
    DDS_PublicationBuiltinTopicData_finalize(&b);

    // Two participant records that differ only in their partitions are equal.
    DDS_ParticipantBuiltinTopicData other;
    ASSERT_TRUE(DDS_ParticipantBuiltinTopicData_initialize(&other));
    // The partition is the one difference from the default record. Publication records behave
    // otherwise: there the partition takes part in the comparison, as the member table of the next
    // test shows.
    ASSERT_TRUE(DDS_StringSeq_addElement(&other.partition.name, "p"));
    EXPECT_TRUE(DDS_ParticipantBuiltinTopicData_equals(&participant, &other));
    DDS_ParticipantBuiltinTopicData_finalize(&other);
    DDS_ParticipantBuiltinTopicData_finalize(&participant);
}

TEST(BuiltinTopicData, CopyCarriesAndEqualsComparesEachMember)
{
    using Publication = DDS_PublicationBuiltinTopicData;
    // ASSERT works in here because the lambda returns void. The two rows that use it capture it by
    // reference, so it has to outlive the table.
    auto octets = [](DDS_OctetSeq *seq) {
        ASSERT_TRUE(DDS_OctetSeq_ensure_length(seq, 1, 1));
        *DDS_OctetSeq_get_reference(seq, 0) = 7;
    };
    // One row per member: its name as the log prints it, a function that changes only this member,
    // and whether equals is expected to notice.
    struct Case {
        const char *member;
        // std::function is needed because some of the lambdas capture the octets helper and others
        // capture nothing, so they have no common plain function type.
        std::function<void(Publication *)> change;
        bool compared;
    };
    const Case cases[] = {
            {"key", [](Publication *p) { p->key.value[0] = 1; }, true},
            {"participant_key", [](Publication *p) { p->participant_key.value[1] = 1; }, true},
            {"topic_name", [](Publication *p) { std::strcpy(p->topic_name, "T"); }, true},
            {"type_name", [](Publication *p) { std::strcpy(p->type_name, "M"); }, true},
            {"durability", [](Publication *p) { p->durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS; }, true},
            {"deadline", [](Publication *p) { p->deadline.period = DDS_Duration_t{1, 0}; }, true},
            {"liveliness", [](Publication *p) { p->liveliness.kind = DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS; }, true},
            {"reliability", [](Publication *p) { p->reliability.kind = DDS_RELIABLE_RELIABILITY_QOS; }, true},
            {"ownership", [](Publication *p) { p->ownership.kind = DDS_EXCLUSIVE_OWNERSHIP_QOS; }, true},
            {"destination_order",
             [](Publication *p) { p->destination_order.kind = DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS; }, true},
            {"presentation", [](Publication *p) { p->presentation.access_scope = DDS_GROUP_PRESENTATION_QOS; }, true},
            {"user_data", [&](Publication *p) { octets(&p->user_data.value); }, true},
            {"partition", [](Publication *p) { ASSERT_TRUE(DDS_StringSeq_addElement(&p->partition.name, "p")); }, true},
            {"topic_data", [&](Publication *p) { octets(&p->topic_data.value); }, true},
            {"group_data", [&](Publication *p) { octets(&p->group_data.value); }, true},
            {"type_code",
             [](Publication *p) {
                 // A clone is stored because the string type code is a shared builtin one, while
                 // the record's finalize releases what the record holds.
                 DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
                 p->type_code = DDS_TypeCodeFactory_clone_tc(DDS_TypeCodeFactory_get_instance(),
                                                             DDS_String_get_typecode(), &ex);
             },
             true},
            {"type", [](Publication *p) { p->type = DDS_TypeObject_create_from_typecode(DDS_String_get_typecode()); },
             true},
            {"property",
             [](Publication *p) {
                 ASSERT_EQ(DDS_PropertyQosPolicyHelper_add_property(&p->property, "n", "v", DDS_BOOLEAN_FALSE),
                           DDS_RETCODE_OK);
             },
             true},
            {"unicast_locators",
             [](Publication *p) {
                 ASSERT_TRUE(DDS_LocatorSeq_ensure_length(&p->unicast_locators, 1, 1));
                 DDS_LocatorSeq_get_reference(&p->unicast_locators, 0)->port = 7400;
             },
             true},
            {"virtual_guid", [](Publication *p) { p->virtual_guid.value[0] = 1; }, true},
            {"rtps_protocol_version", [](Publication *p) { p->rtps_protocol_version.minor = 5; }, true},
            {"rtps_vendor_id", [](Publication *p) { p->rtps_vendor_id.vendorId[1] = 0x21; }, true},
            {"product_version", [](Publication *p) { p->product_version.major = 7; }, true},
            {"disable_positive_acks", [](Publication *p) { p->disable_positive_acks = DDS_BOOLEAN_TRUE; }, true},
            {"is_incompatible", [](Publication *p) { p->is_incompatible = DDS_BOOLEAN_TRUE; }, true},
            {"max_sample_serialized_size", [](Publication *p) { p->max_sample_serialized_size = 64; }, true},
            {"lifespan", [](Publication *p) { p->lifespan.duration = DDS_Duration_t{1, 0}; }, true},
            {"ownership_strength", [](Publication *p) { p->ownership_strength.value = 3; }, true},
            {"publisher_key", [](Publication *p) { p->publisher_key.value[3] = 0x3C8; }, true},
            {"publication_name", [](Publication *p) { p->publication_name.name = DDS_String_dup("w"); }, true},
            {"latency_budget", [](Publication *p) { p->latency_budget.duration = DDS_Duration_t{1, 0}; }, true},
            {"send_queue_size", [](Publication *p) { p->send_queue_size = 5; }, true},
            {"trust_protection_info", [](Publication *p) { p->trust_protection_info.bitmask = 1; }, true},
            {"trust_algorithm_info", [](Publication *p) { p->trust_algorithm_info.value[1] = 2; }, true},
            {"durability_service", [](Publication *p) { p->durability_service.history_depth = 9; }, true},
            {"service", [](Publication *p) { p->service.kind = DDS_PERSISTENCE_SERVICE_QOS; }, true},
            {"locator_filter",
             [](Publication *p) {
                 // The filter owns a nested string, so this row also checks that the copy reaches
                 // below the first level.
                 ASSERT_TRUE(DDS_LocatorFilterSeq_ensure_length(&p->locator_filter.locator_filters, 1, 1));
                 DDS_LocatorFilterSeq_get_reference(&p->locator_filter.locator_filters, 0)->filter_expression =
                         DDS_String_dup("x = 1");
             },
             true},
    };
    // Three records per row: fresh stays at the defaults, changed differs in one member, and copy
    // receives first the one and then the other. Since they are made anew for each row, no change
    // carries over.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.member);
        Publication fresh;
        Publication changed;
        Publication copy;
        ASSERT_TRUE(DDS_PublicationBuiltinTopicData_initialize(&fresh));
        ASSERT_TRUE(DDS_PublicationBuiltinTopicData_initialize(&changed));
        ASSERT_TRUE(DDS_PublicationBuiltinTopicData_initialize(&copy));
        c.change(&changed);
        {
            // The capture lives in its own block, so it sees the messages of equals and none from
            // the copies that follow.
            testsupport::LogCapture log;
            EXPECT_EQ(c.compared, !DDS_PublicationBuiltinTopicData_equals(&fresh, &changed));
            // The log has to name the member that was changed, for example "Field deadline
            // unequal". This proves that equals stopped at that member and did not return false
            // for some other reason.
            EXPECT_EQ(c.compared, log.contains(std::string("Field ") + c.member + " unequal")) << log.joined();
        }
        ASSERT_TRUE(DDS_PublicationBuiltinTopicData_copy(&copy, &changed));
        EXPECT_TRUE(DDS_PublicationBuiltinTopicData_equals(&copy, &changed));
        // These members are also compared directly, so that their copying does not rest on the
        // verdict of equals alone.
        EXPECT_EQ(0, std::memcmp(&copy.latency_budget, &changed.latency_budget, sizeof(copy.latency_budget)));
        EXPECT_EQ(copy.send_queue_size, changed.send_queue_size);
        EXPECT_EQ(copy.trust_protection_info.bitmask, changed.trust_protection_info.bitmask);
        // Copying the fresh record back undoes the change.
        ASSERT_TRUE(DDS_PublicationBuiltinTopicData_copy(&copy, &fresh));
        // For members that own memory this is the harder direction: the copy has to replace what
        // it holds with the default or absent value of the fresh record.
        EXPECT_TRUE(DDS_PublicationBuiltinTopicData_equals(&copy, &fresh));
        DDS_PublicationBuiltinTopicData_finalize(&fresh);
        DDS_PublicationBuiltinTopicData_finalize(&changed);
        DDS_PublicationBuiltinTopicData_finalize(&copy);
    }
}

// A copy needs both names of the source, each at most 255 characters: a missing or longer one is
// a bad parameter named after the member, and the keys copied before it stay copied.
TEST(BuiltinTopicData, CopyRefusesAMissingOrOverlongNameAfterTheKeys)
{
    // One character more than the 255 a name may have, so the limit is tested at its edge.
    const std::string overlong(256, 'n');
    struct Case {
        const char *member;
        bool topicName;  // otherwise the type name
        bool missing;    // otherwise overlong
    };
    const Case cases[] = {
            {"topic_name", true, true},
            {"topic_name", true, false},
            {"type_name", false, true},
            {"type_name", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.member) + (c.missing ? " missing" : " overlong"));
        DDS_PublicationBuiltinTopicData src;
        DDS_PublicationBuiltinTopicData dst;
        ASSERT_TRUE(DDS_PublicationBuiltinTopicData_initialize(&src));
        ASSERT_TRUE(DDS_PublicationBuiltinTopicData_initialize(&dst));
        // The three keys get values different from the zeros in dst, so that keys copied before
        // the refusal can be told from keys that were not.
        src.key.value[3] = 0x102;
        src.participant_key.value[3] = 0x1C1;
        src.publisher_key.value[3] = 0x103;
        // Points at the member the row is about, so freeing and replacing it is written once for
        // both names.
        char **name = c.topicName ? &src.topic_name : &src.type_name;
        // The initialized name is owned by the record and is freed before its replacement goes in.
        // The duplicate then belongs to the record and goes with its finalize.
        DDS_String_free(*name);
        *name = c.missing ? nullptr : DDS_String_dup(overlong.c_str());
        {
            testsupport::LogCapture log;
            EXPECT_FALSE(DDS_PublicationBuiltinTopicData_copy(&dst, &src));
            EXPECT_TRUE(log.contains(std::string("Bad parameter: ") + c.member)) << log.joined();
            // The refusal is logged once, as a bad parameter. A second, general failure message on
            // top of it would be an error.
            EXPECT_FALSE(log.contains("Failed to copy")) << log.joined();
        }
        EXPECT_TRUE(DDS_BuiltinTopicKey_equals(&dst.key, &src.key));
        EXPECT_TRUE(DDS_BuiltinTopicKey_equals(&dst.participant_key, &src.participant_key));
        EXPECT_TRUE(DDS_BuiltinTopicKey_equals(&dst.publisher_key, &src.publisher_key));
        // In none of the four rows may part of a name reach the destination; an overlong type name
        // is refused as a whole and not cut to fit.
        EXPECT_STREQ(dst.type_name, "");
        DDS_PublicationBuiltinTopicData_finalize(&src);
        DDS_PublicationBuiltinTopicData_finalize(&dst);
    }

    DDS_SubscriptionBuiltinTopicData src;
    DDS_SubscriptionBuiltinTopicData dst;
    ASSERT_TRUE(DDS_SubscriptionBuiltinTopicData_initialize(&src));
    ASSERT_TRUE(DDS_SubscriptionBuiltinTopicData_initialize(&dst));
    // The subscription record has a subscriber key where the publication has a publisher key. It
    // too has to be copied before the names are checked.
    src.subscriber_key.value[3] = 0x104;
    DDS_String_free(src.topic_name);
    src.topic_name = DDS_String_dup(overlong.c_str());
    {
        testsupport::LogCapture log;
        EXPECT_FALSE(DDS_SubscriptionBuiltinTopicData_copy(&dst, &src));
        EXPECT_TRUE(log.contains("Bad parameter: topic_name")) << log.joined();
    }
    EXPECT_TRUE(DDS_BuiltinTopicKey_equals(&dst.subscriber_key, &src.subscriber_key));
    // Members outside equals of the publication twin: compared here too.
    std::strcpy(src.topic_name, "T");
    // "T" was written over the start of the overlong string, whose buffer is large enough. The
    // name is now within the limit and the same source can be copied.
    ASSERT_TRUE(DDS_SubscriptionBuiltinTopicData_copy(&dst, &src));
    dst.latency_budget.duration = DDS_Duration_t{1, 0};
    {
        testsupport::LogCapture log;
        EXPECT_FALSE(DDS_SubscriptionBuiltinTopicData_equals(&dst, &src));
        EXPECT_TRUE(log.contains("Field latency_budget unequal")) << log.joined();
    }
    // Put back, so that the service kind set next is the sole difference between the two records.
    dst.latency_budget = src.latency_budget;
    dst.service.kind = DDS_PERSISTENCE_SERVICE_QOS;
    EXPECT_FALSE(DDS_SubscriptionBuiltinTopicData_equals(&dst, &src));
    DDS_SubscriptionBuiltinTopicData_finalize(&src);
    DDS_SubscriptionBuiltinTopicData_finalize(&dst);
}

/* A core endpoint record as discovery would hand it, with what the tests set. */
struct EndpointRecord {
    // The record keeps a pointer to the parameter member of the same object. Such an object must
    // not be copied or moved, since the pointer would still lead to the old one.
    EndpointRecord()
    {
        DAVEEndpointParameter_initialize(&parameter);
        // The GUIDs share their first three words, as those of a participant and its endpoint do,
        // and differ in the entity id: 0x1C1 for the participant, 0x102 for a writer.
        record.participantGuid = DAVEGuid{{1, 2, 3, 0x1C1}};
        record.guid = DAVEGuid{{1, 2, 3, 0x102}};
        record.parameter = &parameter;
    }
    ~EndpointRecord()
    {
        // The test's strings are its own: not the core's to free.
        parameter.topicName = nullptr;
        // The pointers are dropped before the finalize call, which would otherwise try to free
        // arrays on the test's stack. A test that sets a further pointer to memory of its own has
        // to have it cleared here too. typeObject is left as it is, being a heap object and not a
        // local.
        parameter.typeName = nullptr;
        parameter.userData.buffer = nullptr;
        parameter.userData.length = parameter.userData.maximum = 0;
        parameter.partition.names = nullptr;
        parameter.partition.length = 0;
        DAVEEndpointParameter_finalize(&parameter);
    }
    DAVEEndpointParameter parameter;
    // Value-initialized, so members the constructor does not set are zero.
    DISCBuiltinTopicPublicationData record{};
};

TEST(BuiltinTopicTransforms, FillSamplesFromDiscoveryRecordsAndRefuseWhatDoesNotFit)
{
    EndpointRecord in;
    // Arrays and not literals, because the parameter's pointers are not const. They are destroyed
    // before `in`, as they are declared after it; that does no harm, since its destructor drops
    // the pointers without reading them.
    char topic[] = "Square";
    char type[] = "ShapeType";
    uint8_t userData[] = {'u', 'd'};
    char partitionA[] = "a,b";  // a name may hold a comma
    char *partitions[] = {partitionA};
    in.parameter.topicName = topic;
    in.parameter.typeName = type;
    in.parameter.reliability.kind = DAVE_RELIABILITY_RELIABLE;
    in.parameter.durabilityKind = 1;
    in.parameter.ownershipStrength = 7;
    // One 16-bit number that the transform splits with the high octet first: vendor 0x0110 becomes
    // 0x01 and 0x10, and protocol 0x0205 becomes major 2 and minor 5.
    in.parameter.vendorId = 0x0110;
    in.parameter.protocolVersion = 0x0205;
    in.parameter.userData = DAVEOctetSequence{2, 2, userData};
    in.parameter.partition = DAVEStringList{1, partitions};

    DDS_PublicationBuiltinTopicData sample;
    ASSERT_TRUE(DDS_PublicationBuiltinTopicData_initialize(&sample));
    // The transform writes into a sample that was already initialized. It is called again on the
    // same sample below, so it has to cope with values left from an earlier fill.
    ASSERT_TRUE(DDS_PublicationBuiltinTopicDataTransform(&sample, &in.record, nullptr));
    EXPECT_STREQ(sample.topic_name, "Square");
    EXPECT_STREQ(sample.type_name, "ShapeType");
    EXPECT_EQ(sample.key.value[3], 0x102u);
    EXPECT_EQ(sample.participant_key.value[3], 0x1C1u);
    EXPECT_EQ(sample.reliability.kind, DDS_RELIABLE_RELIABILITY_QOS);
    EXPECT_EQ(sample.durability.kind, DDS_TRANSIENT_LOCAL_DURABILITY_QOS);
    EXPECT_EQ(sample.ownership_strength.value, 7);
    EXPECT_EQ(sample.rtps_vendor_id.vendorId[0], 0x01);
    EXPECT_EQ(sample.rtps_vendor_id.vendorId[1], 0x10);
    EXPECT_EQ(sample.rtps_protocol_version.major, 2);
    EXPECT_EQ(sample.rtps_protocol_version.minor, 5);
    EXPECT_EQ(DDS_OctetSeq_get_length(&sample.user_data.value), 2);
    // One name goes in and one must come out. A transform that joined the names with commas and
    // split them again would yield "a" and "b".
    ASSERT_EQ(DDS_StringSeq_get_length(&sample.partition.name), 1);
    EXPECT_STREQ(DDS_StringSeq_get(&sample.partition.name, 0), "a,b");

    // Absent fields stay at their defaults: an empty record gives empty names, no user data.
    EndpointRecord empty;
    DDS_PublicationBuiltinTopicData defaults;
    ASSERT_TRUE(DDS_PublicationBuiltinTopicData_initialize(&defaults));
    ASSERT_TRUE(DDS_PublicationBuiltinTopicDataTransform(&defaults, &empty.record, nullptr));
    EXPECT_STREQ(defaults.topic_name, "");
    EXPECT_EQ(DDS_OctetSeq_get_length(&defaults.user_data.value), 0);
    // An endpoint record that announces no reliability is taken as best-effort.
    EXPECT_EQ(defaults.reliability.kind, DDS_BEST_EFFORT_RELIABILITY_QOS);
    DDS_PublicationBuiltinTopicData_finalize(&defaults);

    // A topic name longer than the record holds is refused, not cut.
    std::string longName(256, 't');
    // 256 characters, one too many. data() gives the non-const pointer the parameter needs, and
    // the string has to live until the transform has run.
    in.parameter.topicName = longName.data();
    EXPECT_FALSE(DDS_PublicationBuiltinTopicDataTransform(&sample, &in.record, nullptr));
    std::string fits(255, 't');
    in.parameter.topicName = fits.data();
    // 255 characters are the most that fit. The success also shows that the refusal before it left
    // the sample usable.
    EXPECT_TRUE(DDS_PublicationBuiltinTopicDataTransform(&sample, &in.record, nullptr));
    // No record or no parameter block: refused.
    EXPECT_FALSE(DDS_PublicationBuiltinTopicDataTransform(&sample, nullptr, nullptr));
    DISCBuiltinTopicPublicationData hollow{};
    // The value-initialized record has a null parameter pointer, so the transform has nothing to
    // read from and must refuse instead of following it.
    EXPECT_FALSE(DDS_PublicationBuiltinTopicDataTransform(&sample, &hollow, nullptr));
    DISCBuiltinTopicTopicData hollowTopic{};
    EXPECT_FALSE(DDS_TopicBuiltinTopicDataTransform(&sample, &hollowTopic, nullptr));
    DDS_PublicationBuiltinTopicData_finalize(&sample);
}

TEST(BuiltinTopicTransforms, TypeMembersComeFromTheDiscoveredTypeObject)
{
    // The core knows the endpoint's type: the sample gets a copy and a type code made from it.
    EndpointRecord in;
    // The type object is built from the type code of the builtin string type, so the type code
    // found in the sample can be compared with a known one.
    in.parameter.typeObject = VOXCdrTypeObject_createFromTypeCode(nullptr, DDS_String_get_typecode());
    ASSERT_NE(in.parameter.typeObject, nullptr);
    DDS_SubscriptionBuiltinTopicData typed;
    ASSERT_TRUE(DDS_SubscriptionBuiltinTopicData_initialize(&typed));
    ASSERT_TRUE(DDS_SubscriptionBuiltinTopicDataTransform(&typed, &in.record, nullptr));
    ASSERT_NE(typed.type, nullptr);
    // The pointers must differ, because the sample and the discovery record are finalized
    // separately and each needs its own object.
    EXPECT_NE(typed.type, in.parameter.typeObject);
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    ASSERT_NE(typed.type_code, nullptr);
    EXPECT_TRUE(DDS_TypeCode_equivalent(typed.type_code, DDS_String_get_typecode(), &ex));

    // Copies carry both members; a record without them is not equal.
    DDS_SubscriptionBuiltinTopicData copy;
    DDS_SubscriptionBuiltinTopicData bare;
    ASSERT_TRUE(DDS_SubscriptionBuiltinTopicData_initialize(&copy));
    ASSERT_TRUE(DDS_SubscriptionBuiltinTopicData_initialize(&bare));
    ASSERT_TRUE(DDS_SubscriptionBuiltinTopicData_copy(&copy, &typed));
    // Both type members are duplicated too. The two records can then be finalized in either order
    // without sharing an object.
    EXPECT_NE(copy.type, typed.type);
    EXPECT_NE(copy.type_code, typed.type_code);
    EXPECT_TRUE(DDS_SubscriptionBuiltinTopicData_equals(&copy, &typed));
    EXPECT_FALSE(DDS_SubscriptionBuiltinTopicData_equals(&bare, &typed));
    // A source without a type leaves the destination without one (its old one released).
    ASSERT_TRUE(DDS_SubscriptionBuiltinTopicData_copy(&copy, &bare));
    EXPECT_EQ(copy.type, nullptr);
    EXPECT_EQ(copy.type_code, nullptr);

    // A later announcement without a known type: the sample's type members go back to absent.
    EndpointRecord untyped;
    // Works on the sample that was filled with a type before. Leaving the type members untouched
    // would report the type of the earlier announcement along with the new one.
    ASSERT_TRUE(DDS_SubscriptionBuiltinTopicDataTransform(&typed, &untyped.record, nullptr));
    EXPECT_EQ(typed.type, nullptr);
    EXPECT_EQ(typed.type_code, nullptr);
    DDS_SubscriptionBuiltinTopicData_finalize(&typed);
    DDS_SubscriptionBuiltinTopicData_finalize(&copy);
    DDS_SubscriptionBuiltinTopicData_finalize(&bare);
}

TEST(BuiltinTopicTransforms, ParticipantDomainTagBecomesAPropertyOnce)
{
    DAVEParticipantParameter parameter;
    DAVEParticipantParameter_initialize(&parameter);
    // A local array, lent to the parameter. It must be taken out again before the parameter is
    // finalized, which happens at the end of the test.
    char tag[] = "blue";
    parameter.domainTag = tag;
    parameter.protocolVersion = 0x0205;
    parameter.vendorId = 0x0101;
    DISCBuiltinTopicParticipantData record{DAVEGuid{{1, 2, 3, 0x1C1}}, &parameter, 0};
    DDS_ParticipantBuiltinTopicData sample;
    ASSERT_TRUE(DDS_ParticipantBuiltinTopicData_initialize(&sample));
    ASSERT_TRUE(DDS_ParticipantBuiltinTopicDataTransform(&sample, &record, nullptr));
    // The participant record carries the tag as a property under this name. It is marked as not
    // propagated, which the check below covers.
    const DDS_Property_t *property =
            DDS_PropertyQosPolicyHelper_lookup_property(&sample.property, "dds.domain_participant.domain_tag");
    ASSERT_NE(property, nullptr);
    EXPECT_STREQ(property->value, "blue");
    EXPECT_FALSE(property->propagate);
    EXPECT_EQ(sample.rtps_vendor_id.vendorId[0], 1);
    EXPECT_EQ(sample.rtps_vendor_id.vendorId[1], 1);
    EXPECT_TRUE(DDS_BuiltinTopicKey_is_participant_keyI(&sample.key));
    // Filled again (a changed participant), the tag is not added twice.
    ASSERT_TRUE(DDS_ParticipantBuiltinTopicDataTransform(&sample, &record, nullptr));
    // The count is one because the second fill went into the sample that already held the tag.
    // Appending without looking for it would give two.
    EXPECT_EQ(DDS_PropertyQosPolicyHelper_get_number_of_properties(&sample.property), 1);
    DDS_ParticipantBuiltinTopicData_finalize(&sample);
    // The array is the test's own, so the pointer is cleared before finalize could free it.
    parameter.domainTag = nullptr;
    DAVEParticipantParameter_finalize(&parameter);
}

// The topics of a peer that announces none appear on the "DCPSTopic" reader, one instance per topic
// name (keyed by its MD5 digest), with the policies of the first endpoint of the topic; a topic known
// before the reader is made is delivered when it is. A topic goes once no endpoint of it remains:
// disposed when its endpoints were withdrawn, unregistered when their participant left.
TEST_F(BuiltinTopicsTest, ReportsThePeersTopicsFromItsEndpoints)
{
    // An engine participant without topic announcements stands for such a peer.
    vox::rtps::ParticipantConfig config;
    // Domain, loopback interface and initial peer correspond to those of the fixture's
    // participants, and with multicast off the two sides find each other by unicast alone.
    config.domainId = processDomain();
    config.udpv4Property.interfaceAllowList = {"127.0.0.1"};
    config.multicast = false;
    config.initialPeers = {"127.0.0.1"};
    config.announcementPeriod = 200ms;
    // With topic announcements off, a topic record on the observer can come only from the peer's
    // endpoints, which is the path under test.
    config.topicDiscovery = false;
    auto engine = vox::rtps::Participant::create(config);
    ASSERT_NE(engine, nullptr);
    // The reader needs a listener, but samples do not matter here. It is passed by address, so it
    // has to stay alive as long as the engine's reader.
    struct : vox::rtps::ReaderListener {
        void onSample(const vox::rtps::Sample &) override {}
    } ignore;
    vox::rtps::WriterConfig wc;
    wc.topicName = "DerivedEarly";
    wc.typeName = DDS_StringTYPENAME;
    wc.qos.reliability = vox::disc::ReliabilityKind::Reliable;
    wc.qos.durability = vox::disc::DurabilityKind::TransientLocal;
    auto earlyWriter = engine->createWriter(wc);
    ASSERT_NE(earlyWriter, nullptr);
    // The observer's publication reader learns the writer before its topic reader exists.
    DDS_PublicationBuiltinTopicDataDataReader *publications =
            DDS_PublicationBuiltinTopicDataDataReader_narrow(builtinReader("DCPSPublication"));
    ASSERT_NE(publications, nullptr);
    // Waiting for the publication shows that the observer knows the writer. Without it the topic
    // could still arrive after the topic reader was made, and the case of an already known topic
    // would go untested.
    EXPECT_TRUE(takeUntil(publications, &DDS_PublicationBuiltinTopicDataDataReader_take,
                          &DDS_PublicationBuiltinTopicDataDataReader_return_loan,
                          [](const DDS_PublicationBuiltinTopicData &data, const DDS_SampleInfo &info) {
                              return info.valid_data && std::strcmp(data.topic_name, "DerivedEarly") == 0;
                          }));
    DDS_TopicBuiltinTopicDataDataReader *topics =
            DDS_TopicBuiltinTopicDataDataReader_narrow(builtinReader("DCPSTopic"));
    ASSERT_NE(topics, nullptr);
    // Computes the expected key of a topic independently of the library: the 16 digest octets of
    // the name, without its NUL, are packed into four words.
    auto keyOfName = [](const char *name) {
        unsigned char digest[16];
        VOXOsapiHash_computeMd5(name, std::strlen(name), digest);
        DDS_BuiltinTopicKey_t key;
        for (int i = 0; i < 4; ++i) {
            // Octets 0 to 3 form the first word with octet 0 highest, so 0x12 0x34 0x56 0x78 gives
            // 0x12345678. The widening comes before the shift, since an octet of 0x80 or more,
            // promoted to int and shifted by 24, would not fit the signed type.
            key.value[i] = (DDS_UnsignedLong{digest[4 * i]} << 24) | (DDS_UnsignedLong{digest[4 * i + 1]} << 16) |
                           (DDS_UnsignedLong{digest[4 * i + 2]} << 8) | digest[4 * i + 3];
        }
        return key;
    };
    const DDS_BuiltinTopicKey_t earlyKey = keyOfName("DerivedEarly");
    // Name, type, policies and key all have to come from the one writer the peer has so far.
    EXPECT_TRUE(takeUntil(topics, &DDS_TopicBuiltinTopicDataDataReader_take,
                          &DDS_TopicBuiltinTopicDataDataReader_return_loan,
                          [&](const DDS_TopicBuiltinTopicData &data, const DDS_SampleInfo &info) {
                              return info.valid_data && std::strcmp(data.name, "DerivedEarly") == 0 &&
                                     std::strcmp(data.type_name, DDS_StringTYPENAME) == 0 &&
                                     data.reliability.kind == DDS_RELIABLE_RELIABILITY_QOS &&
                                     data.durability.kind == DDS_TRANSIENT_LOCAL_DURABILITY_QOS &&
                                     DDS_BuiltinTopicKey_equals(&data.key, &earlyKey);
                          }));

    // A topic that only a reader of the peer has, found after the topic reader exists.
    vox::rtps::ReaderConfig rc;
    rc.topicName = "DerivedLate";
    rc.typeName = DDS_StringTYPENAME;
    rc.qos.reliability = vox::disc::ReliabilityKind::BestEffort;
    auto lateReader = engine->createReader(rc, &ignore);
    ASSERT_NE(lateReader, nullptr);
    // The record has to show the reader's best-effort reliability, as this reader is the first
    // endpoint of the topic.
    EXPECT_TRUE(takeUntil(topics, &DDS_TopicBuiltinTopicDataDataReader_take,
                          &DDS_TopicBuiltinTopicDataDataReader_return_loan,
                          [&](const DDS_TopicBuiltinTopicData &data, const DDS_SampleInfo &info) {
                              return info.valid_data && std::strcmp(data.name, "DerivedLate") == 0 &&
                                     data.reliability.kind == DDS_BEST_EFFORT_RELIABILITY_QOS;
                          }));
    // A second endpoint of a known topic adds no sample.
    wc.topicName = "DerivedLate";
    // The configuration is reused with a new topic name, so this writer is still reliable and
    // transient-local. Its policies differ from those of the reader, which were reported, and even
    // so the topic must not be reported again.
    auto lateWriter = engine->createWriter(wc);
    ASSERT_NE(lateWriter, nullptr);
    // The observer has to have processed the new writer before the next check. Otherwise an empty
    // topic reader would only mean that the news had not arrived yet.
    EXPECT_TRUE(takeUntil(publications, &DDS_PublicationBuiltinTopicDataDataReader_take,
                          &DDS_PublicationBuiltinTopicDataDataReader_return_loan,
                          [](const DDS_PublicationBuiltinTopicData &data, const DDS_SampleInfo &info) {
                              return info.valid_data && std::strcmp(data.topic_name, "DerivedLate") == 0;
                          }));
    DDS_TopicBuiltinTopicDataSeq data = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    // Nothing was lent when there is no data, so the two sequences stay empty, need no return and
    // can be used again for the same check further down.
    EXPECT_EQ(DDS_TopicBuiltinTopicDataDataReader_take(topics, &data, &infos, DDS_LENGTH_UNLIMITED,
                                                       DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                       DDS_ANY_INSTANCE_STATE),
              DDS_RETCODE_NO_DATA);

    // The late topic stays while one of its endpoints does, and is disposed once both are withdrawn.
    const DDS_BuiltinTopicKey_t lateKey = keyOfName("DerivedLate");
    DDS_InstanceHandle_t lateHandle = DDS_HANDLE_NIL;
    ASSERT_TRUE(DDS_BuiltinTopicKey_to_instance_handle(&lateKey, &lateHandle));
    // Both ids are read while the handles still exist, because the endpoints are deleted by id
    // after their handles are released.
    const vox::rtps::EntityId lateReaderId = lateReader->guid().entityId;
    const vox::rtps::EntityId lateWriterId = lateWriter->guid().entityId;
    lateReader.reset();
    engine->deleteReader(lateReaderId);
    DDS_SubscriptionBuiltinTopicDataDataReader *subscriptions =
            DDS_SubscriptionBuiltinTopicDataDataReader_narrow(builtinReader("DCPSSubscription"));
    ASSERT_NE(subscriptions, nullptr);
    // Serves as a barrier: once the reader's disposal has been seen, the observer has dealt with
    // its withdrawal, and the check of the topic reader below means something. The predicate does
    // not look at which subscription it is; the peer made a single reader.
    EXPECT_TRUE(takeUntil(subscriptions, &DDS_SubscriptionBuiltinTopicDataDataReader_take,
                          &DDS_SubscriptionBuiltinTopicDataDataReader_return_loan,
                          [](const DDS_SubscriptionBuiltinTopicData &, const DDS_SampleInfo &info) {
                              return info.instance_state == DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE;
                          }));
    // The writer still uses the topic, so the loss of the reader alone must not produce a sample.
    EXPECT_EQ(DDS_TopicBuiltinTopicDataDataReader_take(topics, &data, &infos, DDS_LENGTH_UNLIMITED,
                                                       DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                       DDS_ANY_INSTANCE_STATE),
              DDS_RETCODE_NO_DATA);
    lateWriter.reset();
    engine->deleteWriter(lateWriterId);
    // The last endpoint is withdrawn now. The sample has no valid data, so the topic is recognised
    // by the handle computed from its name.
    EXPECT_TRUE(takeUntil(topics, &DDS_TopicBuiltinTopicDataDataReader_take,
                          &DDS_TopicBuiltinTopicDataDataReader_return_loan,
                          [&](const DDS_TopicBuiltinTopicData &, const DDS_SampleInfo &info) {
                              return !info.valid_data && DDS_InstanceHandle_equals(&info.instance_handle, &lateHandle) &&
                                     info.instance_state == DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE;
                          }));

    // The early topic goes with its peer, unregistered.
    const DDS_BuiltinTopicKey_t early = earlyKey;
    DDS_InstanceHandle_t earlyHandle = DDS_HANDLE_NIL;
    ASSERT_TRUE(DDS_BuiltinTopicKey_to_instance_handle(&early, &earlyHandle));
    // Only the handle is released; deleteWriter is not called, unlike for the late endpoints. The
    // topic therefore ends with the departure of the participant and not with the withdrawal of
    // its writer.
    earlyWriter.reset();
    engine.reset();
    // The state tells the two endings apart: no writers here, where the participant left, and
    // disposed above, where the endpoints were withdrawn one by one.
    EXPECT_TRUE(takeUntil(topics, &DDS_TopicBuiltinTopicDataDataReader_take,
                          &DDS_TopicBuiltinTopicDataDataReader_return_loan,
                          [&](const DDS_TopicBuiltinTopicData &, const DDS_SampleInfo &info) {
                              return !info.valid_data &&
                                     DDS_InstanceHandle_equals(&info.instance_handle, &earlyHandle) &&
                                     info.instance_state == DDS_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE;
                          }));
}

}  // namespace
