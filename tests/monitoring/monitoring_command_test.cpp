// Monitoring-library commands from the network: a command written on one participant's
// service-request channel (service id 4) reaches the monitoring library through the request
// dispatcher of the participant the library does not monitor, and through no other.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "redevadi.h"
#include "redevadi/domain/dds_c_service_request_channel.h"
#include "redevadi/monitoring/vox_monitoring.h"
#include "monitoring/test_monitoring_library.h"
#include "test_support.h"

namespace {

using testsupport::waitUntil;

// Each test gets the process-wide factory, a domain for this process and a list of participants
// that TearDown deletes. The options of the test library are shared by the whole process, so they
// are reset on both sides of a test.
class MonitoringCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testmonitor::reset();
        factory_ = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory_, nullptr);
        // The process id picks a domain from 20 to 169, so that test processes running side by
        // side seldom meet: process 1234 gives 20 + 34 = 54.
        domain_ = 20 + static_cast<int32_t>(getpid() % 150);
    }

    void TearDown() override
    {
        // Contained entities go first, since a participant that still holds entities cannot be
        // deleted. Monitoring is switched off after the last participant has gone.
        for (DDS_DomainParticipant *p : participants_) {
            EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(p), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, p), DDS_RETCODE_OK);
        }
        VOX_Monitoring_disable();
        testmonitor::reset();
    }

    /* A participant that discovers its peers on loopback. */
    DDS_DomainParticipant *createParticipant()
    {
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        EXPECT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos), DDS_RETCODE_OK);
        // Without multicast and with loopback as the one initial peer, participants look for each
        // other on this host alone.
        DDS_StringSeq_set_length(&qos.discovery.multicast_receive_addresses, 0);
        DDS_StringSeq_ensure_length(&qos.discovery.initial_peers, 1, 1);
        DDS_String_replace(DDS_StringSeq_get_reference(&qos.discovery.initial_peers, 0), "9@127.0.0.1");
        qos.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
        DDS_DomainParticipant *participant =
                DDS_DomainParticipantFactory_create_participant(factory_, domain_, &qos, nullptr, DDS_STATUS_MASK_NONE);
        DDS_DomainParticipantQos_finalize(&qos);
        // A failed creation is not recorded, so TearDown has no NULL to delete; the caller checks
        // the result.
        if (participant != nullptr) {
            participants_.push_back(participant);
        }
        return participant;
    }

    DDS_DomainParticipantFactory *factory_ = nullptr;
    int32_t domain_ = 0;
    std::vector<DDS_DomainParticipant *> participants_;
};

// Gives -1 when the status cannot be read, which a wait for "at least 2" takes as not there yet.
int32_t publicationMatches(DDS_DataWriter *writer)
{
    DDS_PublicationMatchedStatus status;
    std::memset(&status, 0, sizeof(status));
    return DDS_DataWriter_get_publication_matched_status(writer, &status) == DDS_RETCODE_OK ? status.current_count
                                                                                             : -1;
}

TEST_F(MonitoringCommandTest, CommandFromTheNetworkReachesTheLibraryOnce)
{
    ASSERT_TRUE(VOX_Monitoring_enable(factory_));
    // The library keeps this participant out of its tree: it is the one that takes commands.
    testmonitor::Options refuse;
    // The refusal is in force just while the receiver is created. The options apply to the whole
    // library, so leaving them set would keep the sender unmonitored as well.
    refuse.assertRefuses = true;
    testmonitor::setOptions(refuse);
    DDS_DomainParticipant *receiver = createParticipant();
    testmonitor::setOptions(testmonitor::Options{});
    ASSERT_NE(receiver, nullptr);
    // An empty resource handle proves that the refusal took effect; the sender's handle is checked
    // for the opposite below.
    ASSERT_EQ(DDS_Entity_get_monitoring_resource_handle(DDS_DomainParticipant_as_entity(receiver)).resource, nullptr);
    ASSERT_TRUE(DDS_DomainParticipant_assert_service_request_channelI(receiver));

    // A monitored participant sends the command: it does not hand it to the library itself.
    DDS_DomainParticipant *sender = createParticipant();
    ASSERT_NE(sender, nullptr);
    ASSERT_NE(DDS_Entity_get_monitoring_resource_handle(DDS_DomainParticipant_as_entity(sender)).resource, nullptr);
    DDS_DataWriter *writer =
            DDS_DomainParticipant_get_builtin_datawriterI(sender, DDS_SERVICE_REQUEST_TOPIC_NAME, DDS_BOOLEAN_FALSE);
    ASSERT_NE(writer, nullptr);
    // Its own channel reader and the receiver's.
    ASSERT_TRUE(waitUntil([&] { return publicationMatches(writer) >= 2; }, std::chrono::seconds(20),
                          std::chrono::milliseconds(10)));

    DDS_ServiceRequest command;
    std::memset(&command, 0, sizeof(command));
    ASSERT_TRUE(DDS_ServiceRequest_initialize(&command));
    // The service id is what routes the request to the monitoring library rather than to another
    // service on the same channel.
    command.service_id = DDS_MONITORING_LIBRARY_COMMAND_SERVICE_REQUEST_ID;
    DDS_Entity_get_guid(DDS_DomainParticipant_as_entity(sender), &command.instance_id);
    const std::string text = "reset metrics";
    // The body carries the 13 characters of the text without a terminating zero, and the
    // comparison with lastCommandBody relies on that length.
    ASSERT_TRUE(DDS_OctetSeq_from_array(&command.request_body, reinterpret_cast<const DDS_Octet *>(text.data()),
                                        static_cast<DDS_Long>(text.size())));
    EXPECT_EQ(DDS_DataWriter_write_untyped_generalI(writer, nullptr, nullptr, &command, &DDS_HANDLE_NIL),
              DDS_RETCODE_OK);
    DDS_ServiceRequest_finalize(&command);

    EXPECT_TRUE(waitUntil([&] { return testmonitor::commands() >= 1; }, std::chrono::seconds(20),
                          std::chrono::milliseconds(10)));
    EXPECT_EQ(testmonitor::lastCommandBody(), text);
    // The wait above ends at the first command. The pause gives a second delivery, for example
    // through the sender's own channel reader, time to show up before the count is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(testmonitor::commands(), 1);
}

}  // namespace
