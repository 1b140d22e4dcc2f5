// How often a participant asserts the automatic liveliness of its writers: as many times per lease
// as the writer's assertions_per_lease_duration asks. Two participants, each with one automatic
// writer of the same lease but a different number of assertions, are captured side by side for
// the same time; the participant messages each sends (DATA of the participant-message writer)
// are counted in its capture and compared, so that the check holds on a loaded machine.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "redevadi.h"
#include "redevadi/domain/kova_utility_diagnostics.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;
using testsupport::waitUntil;

/* DATA submessages (id 0x15) of the participant-message writer (entity 0x000200c2) that
 * `participant` sent, in a capture file: the writer id sits 12 octets into the submessage, and the
 * RTPS header before it carries the sender's GUID prefix 8 octets in. */
int participantMessages(const std::string &file, DDS_DomainParticipant *participant, bool heartbeatsToo = false)
{
    DDS_GUID_t guid{};
    DDS_Entity_get_guid(DDS_DomainParticipant_as_entity(participant), &guid);
    const std::string prefix(reinterpret_cast<const char *>(guid.value), 12);
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string writerId("\x00\x02\x00\xc2", 4);
    int count = 0;
    for (std::size_t at = bytes.find(writerId, 12); at != std::string::npos; at = bytes.find(writerId, at + 1)) {
        // A HEARTBEAT (id 0x07) names its writer 8 octets into the submessage.
        const bool data = static_cast<unsigned char>(bytes[at - 12]) == 0x15;
        const bool heartbeat = heartbeatsToo && static_cast<unsigned char>(bytes[at - 8]) == 0x07;
        if (!data && !heartbeat) {
            continue;
        }
        const std::size_t header = bytes.rfind("RTPS", at);
        if (header != std::string::npos && header + 20 <= at && bytes.compare(header + 8, 12, prefix) == 0) {
            ++count;
        }
    }
    return count;
}

class LivelinessAssertions : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/redevadi-liveliness-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        directory_ = pattern;
        factory_ = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory_, nullptr);
        ASSERT_TRUE(KOVA_Utility_enable_network_capture());
    }
    void TearDown() override
    {
        for (DDS_DomainParticipant *p : participants_) {
            EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(p), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, p), DDS_RETCODE_OK);
        }
        EXPECT_TRUE(KOVA_Utility_disable_network_capture());
        (void) std::system(("rm -rf '" + directory_ + "'").c_str());
    }

    /* `liveliness`: the participant's liveliness channel is enabled with it (the default). */
    DDS_DomainParticipant *create(bool liveliness = true)
    {
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        EXPECT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos), DDS_RETCODE_OK);
        if (!liveliness) {
            EXPECT_EQ(DDS_PropertyQosPolicyHelper_add_property(&qos.property,
                                                               "dds.domain_participant.auto_enable_liveliness",
                                                               "false", DDS_BOOLEAN_FALSE),
                      DDS_RETCODE_OK);
        }
        EXPECT_TRUE(DDS_StringSeq_ensure_length(&qos.discovery.initial_peers, 1, 1));
        DDS_String_free(*DDS_StringSeq_get_reference(&qos.discovery.initial_peers, 0));
        *DDS_StringSeq_get_reference(&qos.discovery.initial_peers, 0) = DDS_String_dup("127.0.0.1");
        DDS_DomainParticipant *p = DDS_DomainParticipantFactory_create_participant(
                factory_, 20 + static_cast<DDS_Long>(getpid() % 150), &qos, nullptr, DDS_STATUS_MASK_NONE);
        DDS_DomainParticipantQos_finalize(&qos);
        if (p != nullptr) {
            participants_.push_back(p);
        }
        return p;
    }

    static DDS_Topic *topic(DDS_DomainParticipant *p)
    {
        return DDS_DomainParticipant_create_topic(p, "Assertions", DDS_StringTYPENAME, &DDS_TOPIC_QOS_DEFAULT,
                                                  nullptr, DDS_STATUS_MASK_NONE);
    }

    /* An automatic writer with a 1 s lease asserted `assertions` times per lease. */
    static DDS_DataWriter *writer(DDS_DomainParticipant *p, DDS_Long assertions)
    {
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        EXPECT_EQ(DDS_DomainParticipant_get_default_datawriter_qos(p, &qos), DDS_RETCODE_OK);
        qos.liveliness.kind = DDS_AUTOMATIC_LIVELINESS_QOS;
        qos.liveliness.lease_duration = DDS_Duration_t{1, 0};
        qos.liveliness.assertions_per_lease_duration = assertions;
        DDS_DataWriter *w = DDS_DomainParticipant_create_datawriter(p, topic(p), &qos, nullptr, DDS_STATUS_MASK_NONE);
        DDS_DataWriterQos_finalize(&qos);
        return w;
    }

    static bool matched(DDS_DataWriter *w)
    {
        return waitUntil(
                [&] {
                    DDS_PublicationMatchedStatus s;
                    DDS_PublicationMatchedStatus_initialize(&s);
                    return DDS_DataWriter_get_publication_matched_status(w, &s) == DDS_RETCODE_OK &&
                           s.current_count == 1;
                },
                30s);
    }

    std::string directory_;
    DDS_DomainParticipantFactory *factory_ = nullptr;
    std::vector<DDS_DomainParticipant *> participants_;
};

TEST_F(LivelinessAssertions, TheWriterSetsHowOftenItsParticipantAssertsIt)
{
    DDS_DomainParticipant *seldom = create();
    DDS_DomainParticipant *often = create();
    DDS_DomainParticipant *subscriber = create();
    ASSERT_NE(seldom, nullptr);
    ASSERT_NE(often, nullptr);
    ASSERT_NE(subscriber, nullptr);
    DDS_DataReader *reader = DDS_DomainParticipant_create_datareader(
            subscriber, DDS_Topic_as_topicdescription(topic(subscriber)), &DDS_DATAREADER_QOS_DEFAULT, nullptr,
            DDS_STATUS_MASK_NONE);
    ASSERT_NE(reader, nullptr);
    DDS_DataWriter *twice = writer(seldom, 2);
    DDS_DataWriter *twentyTimes = writer(often, 20);
    ASSERT_NE(twice, nullptr);
    ASSERT_NE(twentyTimes, nullptr);
    ASSERT_TRUE(matched(twice));
    ASSERT_TRUE(matched(twentyTimes));
    // Both captured over the same three leases.
    const std::string seldomFile = directory_ + "/seldom.pcapng";
    const std::string oftenFile = directory_ + "/often.pcapng";
    ASSERT_TRUE(KOVA_Utility_start_network_capture_for_participant(seldom, seldomFile.c_str()));
    ASSERT_TRUE(KOVA_Utility_start_network_capture_for_participant(often, oftenFile.c_str()));
    std::this_thread::sleep_for(3s);
    ASSERT_TRUE(KOVA_Utility_stop_network_capture_for_participant(seldom));
    ASSERT_TRUE(KOVA_Utility_stop_network_capture_for_participant(often));
    const int fewer = participantMessages(seldomFile, seldom);
    const int more = participantMessages(oftenFile, often);
    // About 6 and 60 assertions, each sent to both other participants: a loaded machine may
    // send fewer of the frequent ones, never as many of the rare ones.
    EXPECT_GE(fewer, 1);
    EXPECT_GE(more, 3 * fewer) << fewer << " and " << more << " participant messages";
}

/* A participant whose liveliness channel is not enabled with it sends nothing on that channel
 * (no liveliness message, no heartbeat of its writer), even for a writer whose automatic
 * liveliness would be asserted twenty times a second and while it asserts its own liveliness;
 * beside it, a participant with the channel sends them. */
TEST_F(LivelinessAssertions, AParticipantWithoutItsLivelinessChannelSendsNoLivelinessMessage)
{
    DDS_DomainParticipant *quiet = create(false);
    DDS_DomainParticipant *usual = create();
    DDS_DomainParticipant *subscriber = create();
    ASSERT_NE(quiet, nullptr);
    ASSERT_NE(usual, nullptr);
    ASSERT_NE(subscriber, nullptr);
    DDS_DataReader *reader = DDS_DomainParticipant_create_datareader(
            subscriber, DDS_Topic_as_topicdescription(topic(subscriber)), &DDS_DATAREADER_QOS_DEFAULT, nullptr,
            DDS_STATUS_MASK_NONE);
    ASSERT_NE(reader, nullptr);
    DDS_DataWriter *quietWriter = writer(quiet, 20);
    DDS_DataWriter *usualWriter = writer(usual, 20);
    ASSERT_NE(quietWriter, nullptr);
    ASSERT_NE(usualWriter, nullptr);
    ASSERT_TRUE(matched(quietWriter));
    ASSERT_TRUE(matched(usualWriter));
    const std::string quietFile = directory_ + "/quiet.pcapng";
    const std::string usualFile = directory_ + "/usual.pcapng";
    ASSERT_TRUE(KOVA_Utility_start_network_capture_for_participant(quiet, quietFile.c_str()));
    ASSERT_TRUE(KOVA_Utility_start_network_capture_for_participant(usual, usualFile.c_str()));
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(DDS_DomainParticipant_assert_liveliness(quiet), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipant_assert_liveliness(usual), DDS_RETCODE_OK);
        std::this_thread::sleep_for(200ms);
    }
    ASSERT_TRUE(KOVA_Utility_stop_network_capture_for_participant(quiet));
    ASSERT_TRUE(KOVA_Utility_stop_network_capture_for_participant(usual));
    EXPECT_EQ(participantMessages(quietFile, quiet, true), 0);
    EXPECT_GE(participantMessages(usualFile, usual, true), 1);
}

}  // namespace
