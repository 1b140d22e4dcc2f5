// The builtin channel forwarder: each slot serves the service-request channel ("DDSServiceRequest",
// compared byte for byte) for the service ids it has a handler for, and refuses any other channel
// name or id with a message naming it. return_sample_loan is refused for every channel.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dave/request/dave_instance_state.h"
#include "dave/request/dave_topic_query.h"
#include "redevadi.h"
#include "security/dds_c_trust_plugins_channel.h"
#include "subscription/dds_c_subscription_impl.h"
#include "test_support.h"

namespace {

const DAVEBuiltinChannelForwarder &forwarder()
{
    return DDS_BUILTIN_CHANNEL_FORWARDER;
}

TEST(BuiltinChannelForwarder, CreatesAndDeletesTheSamplesOfItsServiceIds)
{
    DAVEGuid own{{1, 2, 3, 0x1c1}};
    auto *reachability = static_cast<DDS_ServiceRequest *>(
            forwarder().createSample("DDSServiceRequest", DDS_LOCATOR_REACHABILITY_SERVICE_REQUEST_ID, &own, nullptr));
    ASSERT_NE(reachability, nullptr);
    EXPECT_EQ(reachability->service_id, DDS_LOCATOR_REACHABILITY_SERVICE_REQUEST_ID);
    // An instance-state request: its body has room for one encoded request (40 octets).
    auto *instanceState = static_cast<DDS_ServiceRequest *>(
            forwarder().createSample("DDSServiceRequest", DDS_INSTANCE_STATE_SERVICE_REQUEST_ID, nullptr, nullptr));
    ASSERT_NE(instanceState, nullptr);
    EXPECT_EQ(instanceState->service_id, DDS_INSTANCE_STATE_SERVICE_REQUEST_ID);
    EXPECT_EQ(DDS_OctetSeq_get_length(&instanceState->request_body), 40);
    // Either id deletes a service request, whichever handler made it (the heap check of the
    // sanitizer build sees a leak or a double free otherwise).
    forwarder().deleteSample("DDSServiceRequest", DDS_INSTANCE_STATE_SERVICE_REQUEST_ID, nullptr, reachability,
                             nullptr);
    forwarder().deleteSample("DDSServiceRequest", DDS_LOCATOR_REACHABILITY_SERVICE_REQUEST_ID, nullptr,
                             instanceState, nullptr);
}

// An instance-state request goes from the core's record into the sample's body (40 octets,
// CDR_LE) with the instance id, and from a received body back into a record; a body that cannot
// hold or give the request is refused with the serialize or deserialize line.
TEST(BuiltinChannelForwarder, InstanceStateRequestsConvertBothWays)
{
    auto *sample = static_cast<DDS_ServiceRequest *>(
            forwarder().createSample("DDSServiceRequest", DDS_INSTANCE_STATE_SERVICE_REQUEST_ID, nullptr, nullptr));
    ASSERT_NE(sample, nullptr);
    const DAVEInstanceStateRequest sent{-1, 0xFFFFFFFFu, {{0x01020304, 5, 6, 0x1c2}}, 7, 8, 9, {{0, 0, 0, 0}}};
    const DAVEGuid instance{{0x0A0B0C0D, 1, 2, 3}};
    ASSERT_TRUE(forwarder().transformSampleFromPres("DDSServiceRequest", DDS_INSTANCE_STATE_SERVICE_REQUEST_ID,
                                                    const_cast<DAVEGuid *>(&instance), sample, &sent));
    ASSERT_EQ(DDS_OctetSeq_get_length(&sample->request_body), 40);
    const DDS_Octet *body = DDS_OctetSeq_get_contiguous_buffer(&sample->request_body);
    const DDS_Octet head[8] = {0x00, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(0, std::memcmp(body, head, sizeof head));
    EXPECT_EQ(body[28], 7);  // writer_group_oid, little-endian
    EXPECT_EQ(sample->instance_id.value[0], 0x0A);

    DAVEServiceRequestView view{DDS_INSTANCE_STATE_SERVICE_REQUEST_ID, {}, body, 40};
    std::memcpy(view.instanceId, sample->instance_id.value, 16);
    DAVEInstanceStateRequest received{};
    ASSERT_TRUE(forwarder().transformSampleToPres("DDSServiceRequest", DDS_INSTANCE_STATE_SERVICE_REQUEST_ID, nullptr,
                                                  &received, &view));
    EXPECT_EQ(received.lastPhysicalSnHigh, -1);
    EXPECT_EQ(received.lastPhysicalSnLow, 0xFFFFFFFFu);
    EXPECT_EQ(0, std::memcmp(&received.writerGuid, &sent.writerGuid, sizeof sent.writerGuid));
    EXPECT_EQ(0, std::memcmp(&received.instanceId, &instance, sizeof instance));
    EXPECT_EQ(received.writerGroupOid, 7u);
    EXPECT_EQ(received.readerGroupOid, 8u);
    EXPECT_EQ(received.writerSessionId, 9u);

    {
        // An empty body gives nothing and leaves the record.
        testsupport::LogCapture log;
        DAVEServiceRequestView empty{DDS_INSTANCE_STATE_SERVICE_REQUEST_ID, {}, nullptr, 0};
        DAVEInstanceStateRequest untouched = received;
        EXPECT_FALSE(forwarder().transformSampleToPres("DDSServiceRequest", DDS_INSTANCE_STATE_SERVICE_REQUEST_ID,
                                                       nullptr, &untouched, &empty));
        EXPECT_EQ(0, std::memcmp(&untouched, &received, sizeof received));
        EXPECT_TRUE(log.contains("Instance State Request Data.")) << log.joined();
    }
    {
        // A body too short to hold the request: refused, the instance id already set.
        testsupport::LogCapture log;
        ASSERT_TRUE(DDS_OctetSeq_set_length(&sample->request_body, 20));
        const DAVEGuid other{{9, 9, 9, 9}};
        EXPECT_FALSE(forwarder().transformSampleFromPres("DDSServiceRequest", DDS_INSTANCE_STATE_SERVICE_REQUEST_ID,
                                                         const_cast<DAVEGuid *>(&other), sample, &sent));
        EXPECT_EQ(sample->instance_id.value[3], 9);
        EXPECT_TRUE(log.contains("Instance State Request Data.")) << log.joined();
    }
    forwarder().deleteSample("DDSServiceRequest", DDS_INSTANCE_STATE_SERVICE_REQUEST_ID, nullptr, sample, nullptr);
}

TEST(BuiltinChannelForwarder, RefusesOtherChannelsAndServiceIds)
{
    DAVEGuid own{{1, 2, 3, 0x1c1}};
    struct Case {
        const char *channel;
        int32_t id;
        const char *message;
    };
    const Case creations[] = {
            {"DDSServiceRequest", DDS_TOPIC_QUERY_SERVICE_REQUEST_ID, "Unexpected service ID (1)."},
            {"DDSServiceRequest", 0, "Unexpected service ID (0)."},
            {"DDSServiceRequest", 4, "Unexpected service ID (4)."},
            {"DDSServiceRequest", 5, "Unexpected service ID (5)."},
            {"DDSServiceRequest", -7, "Unexpected service ID (-7)."},
            {"DDSServiceRequestSecure", 2, "Unexpected channel topic name (DDSServiceRequestSecure)."},
            {"ddsservicerequest", 2, "Unexpected channel topic name (ddsservicerequest)."},
            {"DDSServiceRequest ", 2, "Unexpected channel topic name (DDSServiceRequest )."},
            {"", 2, "Unexpected channel topic name ()."},
    };
    for (const Case &c : creations) {
        SCOPED_TRACE(std::string(c.channel) + " " + std::to_string(c.id));
        testsupport::LogCapture log;
        EXPECT_EQ(forwarder().createSample(c.channel, c.id, &own, nullptr), nullptr);
        EXPECT_TRUE(log.contains("Failed to validate: ")) << log.joined();
        EXPECT_TRUE(log.contains(c.message)) << log.joined();
        // The line names the forwarder's operation, not a helper of it.
        EXPECT_TRUE(log.contains("DDS_BuiltinChannelForwarder_create_sample:")) << log.joined();
    }

    // delete_sample of an id without handler frees nothing (the sample is deleted right after
    // with an id that has one: the heap check of the sanitizer build sees a double free).
    auto *request = forwarder().createSample("DDSServiceRequest", DDS_LOCATOR_REACHABILITY_SERVICE_REQUEST_ID, &own,
                                             nullptr);
    ASSERT_NE(request, nullptr);
    {
        testsupport::LogCapture log;
        forwarder().deleteSample("DDSServiceRequest", DDS_TOPIC_QUERY_SERVICE_REQUEST_ID, nullptr, request, nullptr);
        forwarder().deleteSample("DDSServiceRequestSecure", DDS_LOCATOR_REACHABILITY_SERVICE_REQUEST_ID, nullptr,
                                 request, nullptr);
        EXPECT_TRUE(log.contains("Unexpected service ID (1).")) << log.joined();
        EXPECT_TRUE(log.contains("Unexpected channel topic name (DDSServiceRequestSecure).")) << log.joined();
    }
    forwarder().deleteSample("DDSServiceRequest", DDS_LOCATOR_REACHABILITY_SERVICE_REQUEST_ID, nullptr, request,
                             nullptr);

    // Topic-query requests are never made from a presentation sample; the other slots refuse what
    // they do not serve with the bad-parameter message.
    {
        testsupport::LogCapture log;
        EXPECT_FALSE(forwarder().transformSampleFromPres("DDSServiceRequest", DDS_TOPIC_QUERY_SERVICE_REQUEST_ID,
                                                         nullptr, nullptr, nullptr));
        EXPECT_TRUE(log.contains("Bad parameter failure: Unexpected service ID (1).")) << log.joined();
        EXPECT_TRUE(log.contains("DDS_BuiltinChannelForwarder_transform_sample_from_pres:")) << log.joined();
    }
    {
        testsupport::LogCapture log;
        EXPECT_FALSE(forwarder().returnPresSampleLoan("DDSServiceRequest", DDS_INSTANCE_STATE_SERVICE_REQUEST_ID,
                                                      nullptr, nullptr));
        EXPECT_TRUE(log.contains("Unexpected service-id (3).")) << log.joined();
    }
    {
        testsupport::LogCapture log;
        EXPECT_FALSE(forwarder().returnPresSampleLoan("[ParticipantGenericMessage]",
                                                      DDS_TOPIC_QUERY_SERVICE_REQUEST_ID, nullptr, nullptr));
        EXPECT_TRUE(log.contains("Unexpected channel topic name ([ParticipantGenericMessage]).")) << log.joined();
    }
    {
        testsupport::LogCapture log;
        EXPECT_FALSE(forwarder().transformSampleToPres("DDSServiceRequest", 4, nullptr, nullptr, nullptr));
        EXPECT_TRUE(log.contains("Unexpected service ID (4).")) << log.joined();
    }
    // The last slots refuse what they do not serve; a release of nothing succeeds.
    {
        testsupport::LogCapture log;
        EXPECT_FALSE(forwarder().transformSampleToPres("x", 2, nullptr, nullptr, nullptr));
        EXPECT_TRUE(forwarder().returnPresSampleLoan("DDSServiceRequest", DDS_LOCATOR_REACHABILITY_SERVICE_REQUEST_ID,
                                                     nullptr, nullptr));
        EXPECT_TRUE(forwarder().returnPresSampleLoan("DDSServiceRequest", DDS_TOPIC_QUERY_SERVICE_REQUEST_ID, nullptr,
                                                     nullptr));
        EXPECT_TRUE(log.contains("Unexpected channel topic name (x).")) << log.joined();
    }
}

// On the generic-message channel the selector is the message kind: -1 reaches the data-holder
// plug-in in creation and deletion (a holder copied from the template the context names), any
// other value the generic-message plug-in (a message of that kind); both transforms treat -1 like
// any other kind. The sanitizer build's heap check sees a sample deleted by the wrong plug-in.
TEST(BuiltinChannelForwarder, GenericMessagesGoToThePluginOfTheirSelector)
{
    const char *channelName = "[ParticipantGenericMessage]";
    DDS_DomainParticipantTrustPluginsChannel channel;
    ASSERT_EQ(DDS_DomainParticipantTrustPluginsChannel_initialize(&channel, nullptr, nullptr), 0);
    DDS_DataHolder holderTemplate;
    std::memset(&holderTemplate, 0, sizeof holderTemplate);
    DDS_DataHolder_initialize(&holderTemplate);
    holderTemplate.class_id = DDS_String_dup("template");
    DDS_DomainParticipantTrustPluginsChannelSampleSource source = {&channel, nullptr, &holderTemplate};

    auto *holder = static_cast<DDS_DataHolder *>(forwarder().createSample(channelName, -1, &source, nullptr));
    ASSERT_NE(holder, nullptr);
    EXPECT_STREQ(holder->class_id, "template");
    forwarder().deleteSample(channelName, -1, &source, holder, nullptr);

    auto *message = static_cast<DDS_ParticipantGenericMessage *>(
            forwarder().createSample(channelName, DDS_TRUST_MESSAGE_KIND_PARTICIPANT_CRYPTO_TOKENS, &source, nullptr));
    ASSERT_NE(message, nullptr);
    EXPECT_STREQ(message->message_class_id,
                 DDS_DomainParticipantTrustPluginsChannel_classIdOf(DDS_TRUST_MESSAGE_KIND_PARTICIPANT_CRYPTO_TOKENS));
    message->message_identity.sequence_number = 0x100000002LL;
    message->source_endpoint_key.value[15] = 0xc2;

    // To the core's record and back, with -1 as with any kind.
    DDS_ParticipantGenericMessageCoreForm core;
    std::memset(&core, 0, sizeof core);
    ASSERT_TRUE(forwarder().transformSampleToPres(channelName, -1, nullptr, &core, message));
    EXPECT_EQ(core.message_identity.sequence_number[0], 2u);
    EXPECT_EQ(core.message_identity.sequence_number[1], 1u);
    EXPECT_EQ(core.source_endpoint_guid.value[3], 0xc2u);
    core.related_message_identity.sequence_number[0] = 9;
    ASSERT_TRUE(forwarder().transformSampleFromPres(channelName, -1, nullptr, message, &core));
    EXPECT_EQ(message->related_message_identity.sequence_number, 9);
    ASSERT_TRUE(forwarder().transformSampleFromPres(channelName, 7, nullptr, message, &core));

    forwarder().deleteSample(channelName, DDS_TRUST_MESSAGE_KIND_PARTICIPANT_CRYPTO_TOKENS, &source, message, nullptr);
    DDS_DataHolder_finalize(&holderTemplate);
    DDS_DomainParticipantTrustPluginsChannel_finalize(&channel, nullptr);
}

TEST(BuiltinChannelForwarder, ReturnSampleLoanIsRefusedForEveryChannel)
{
    ASSERT_NE(forwarder().returnSampleLoan, nullptr);
    for (const char *channel : {"DDSServiceRequest", "[ParticipantGenericMessage]", "other"}) {
        testsupport::LogCapture log;
        EXPECT_FALSE(forwarder().returnSampleLoan(channel, DDS_LOCATOR_REACHABILITY_SERVICE_REQUEST_ID, nullptr, nullptr));
        EXPECT_TRUE(log.contains("No builtin channel currently supports this function")) << log.joined();
    }
}

}  // namespace
