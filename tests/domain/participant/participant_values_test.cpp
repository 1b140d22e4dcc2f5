// The values a participant keeps from its creation QoS (resource limits, builtin channels) and the
// protocol status counting the corrupted messages it received. Every test runs in a network
// namespace of its own.
#include <chrono>
#include <cstdint>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "redevadi.h"
#include "dave/participant/dave_participant.h"
#include "dave/participant/dave_participant_engine.h"
#include "domain/dds_c_domain_participant_record.h"
#include "rtps/rtps_participant.h"
#include "test_support.h"

namespace {

using Limits = DDS_DomainParticipantResourceLimitsQosPolicy;

// Ties one limit to the query that must answer it. The pointer to member lets the test change the
// limit in whatever QoS it holds, and the function pointer lets it ask the created participant for
// the same limit later.
struct ValueCase {
    const char *name;
    DDS_Long Limits::*member;
    DDS_Long (*query)(DDS_DomainParticipant *);
};

// Builds a row from the bare query name: LIMIT_CASE(max_partitions, max_partitions) prints as
// "max_partitions" and calls DDS_DomainParticipant_get_max_partitionsI. The member is a separate
// argument because the two endpoint group queries are named differently from the limits they read.
#define LIMIT_CASE(query, member) {#query, &Limits::member, DDS_DomainParticipant_get_##query##I}

// A row's position fixes how far its limit is moved: the first row by 1, the last of the 23 by 23.
// A new limit needs only a row here, unless it may not be raised above its default; then it must
// also join the bounded check in the test.
const ValueCase kCases[] = {
        LIMIT_CASE(participant_user_data_max_length, participant_user_data_max_length),
        LIMIT_CASE(topic_data_max_length, topic_data_max_length),
        LIMIT_CASE(publisher_group_data_max_length, publisher_group_data_max_length),
        LIMIT_CASE(subscriber_group_data_max_length, subscriber_group_data_max_length),
        LIMIT_CASE(writer_user_data_max_length, writer_user_data_max_length),
        LIMIT_CASE(reader_user_data_max_length, reader_user_data_max_length),
        LIMIT_CASE(max_partitions, max_partitions),
        LIMIT_CASE(max_partition_cumulative_characters, max_partition_cumulative_characters),
        LIMIT_CASE(channel_seq_max_length, channel_seq_max_length),
        LIMIT_CASE(channel_filter_expression_max_length, channel_filter_expression_max_length),
        LIMIT_CASE(participant_property_list_max_length, participant_property_list_max_length),
        LIMIT_CASE(participant_property_string_max_length, participant_property_string_max_length),
        LIMIT_CASE(transport_info_list_max_length, transport_info_list_max_length),
        LIMIT_CASE(writer_property_list_max_length, writer_property_list_max_length),
        LIMIT_CASE(writer_property_string_max_length, writer_property_string_max_length),
        LIMIT_CASE(reader_property_list_max_length, reader_property_list_max_length),
        LIMIT_CASE(reader_property_string_max_length, reader_property_string_max_length),
        LIMIT_CASE(writer_data_tag_list_max_length, writer_data_tag_list_max_length),
        LIMIT_CASE(writer_data_tag_string_max_length, writer_data_tag_string_max_length),
        LIMIT_CASE(reader_data_tag_list_max_length, reader_data_tag_list_max_length),
        LIMIT_CASE(reader_data_tag_string_max_length, reader_data_tag_string_max_length),
        LIMIT_CASE(endpoint_group_seq_max_length, max_endpoint_groups),
        LIMIT_CASE(endpoint_group_seq_string_max_length, max_endpoint_group_cumulative_characters),
};

// Holds the factory, one QoS and at most one participant. A test edits qos_ first and then calls
// create(), because the values under test are those the participant is created with. A test that
// needs a second participant must delete the first and set participant_ to null before calling
// create() again.
class ParticipantValues : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory_, nullptr);
        ASSERT_EQ(DDS_DomainParticipantQos_initialize(&qos_), DDS_RETCODE_OK);
        // The default is read into a QoS that is already initialized. Tests then change this
        // structure and not the factory's default, so their edits do not carry over to the next
        // test.
        ASSERT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos_), DDS_RETCODE_OK);
        // With both lists empty the participant has no configured peer to announce itself to and
        // no multicast group to listen on.
        ASSERT_TRUE(DDS_StringSeq_set_length(&qos_.discovery.initial_peers, 0));
        ASSERT_TRUE(DDS_StringSeq_set_length(&qos_.discovery.multicast_receive_addresses, 0));
        // Assigned, not or-ed in: UDPv4 is the only builtin transport left, and it is the one
        // whose buffer size a test below reads back from the engine.
        qos_.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
    }
    void TearDown() override
    {
        // Null when creation failed or when the test deleted its participant itself. EXPECT is
        // used so that a failing delete still lets the QoS be finalized.
        if (participant_ != nullptr) {
            EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory_, participant_));
        }
        // Releases what the tests added to the QoS as well, such as properties.
        DDS_DomainParticipantQos_finalize(&qos_);
    }
    // Creates the participant on domain 5 from qos_ as it stands, without a listener. It
    // overwrites participant_, so a previous participant must be gone by then or TearDown can no
    // longer reach it.
    void create()
    {
        participant_ = DDS_DomainParticipantFactory_create_participant(factory_, 5, &qos_, nullptr,
                                                                       DDS_STATUS_MASK_NONE);
        ASSERT_NE(participant_, nullptr);
    }

    DDS_DomainParticipantFactory *factory_ = nullptr;
    // Usable only between the initialize call in SetUp and the finalize call in TearDown.
    DDS_DomainParticipantQos qos_;
    DDS_DomainParticipant *participant_ = nullptr;
};

}  // namespace

TEST_F(ParticipantValues, EachQueryAnswersTheLimitTheParticipantWasCreatedWith)
{
    // Every limit moved off its default by a distinct amount, so that a query reading the wrong
    // member answers a wrong value. The partition limits have upper bounds: they go down.
    std::vector<DDS_Long> expected;
    // Starts at 1 so that the first limit also leaves its default.
    DDS_Long step = 1;
    for (const ValueCase &c : kCases) {
        // A reference into qos_: the assignment below changes the QoS that create() passes on.
        DDS_Long &value = qos_.resource_limits.*c.member;
        const bool bounded = c.member == &Limits::max_partitions ||
                             c.member == &Limits::max_partition_cumulative_characters;
        // max_partitions is the seventh row, so it is asked for as its default minus 7, while the
        // row before it gets its default plus 6.
        value = bounded ? value - step : value + step;
        // Recorded in row order, so expected[i] belongs to kCases[i] in the loop after creation.
        expected.push_back(value);
        ++step;
    }
    create();
    for (std::size_t i = 0; i < sizeof(kCases) / sizeof(kCases[0]); ++i) {
        EXPECT_EQ(expected[i], kCases[i].query(participant_)) << kCases[i].name;
    }
    EXPECT_EQ(qos_.discovery_config.enabled_builtin_channels,
              DDS_DomainParticipant_get_enabled_builtin_channelsI(participant_));
    // Both low bits must be set for the channel to count as enabled: a mask of 3 expects true, a
    // mask of 1 or 2 expects false. The expectation is worked out from the mask, so the check does
    // not depend on the default.
    EXPECT_EQ((qos_.discovery_config.enabled_builtin_channels & 3u) == 3u ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE,
              DDS_DomainParticipant_is_service_request_channel_enabledI(participant_));
}

TEST_F(ParticipantValues, RtpsOverheadAndValidationActionComeFromTheProperties)
{
    create();
    // Without the property the query answers -1.
    EXPECT_EQ(-1, DDS_DomainParticipant_get_participant_max_rtps_overheadI(participant_));
    EXPECT_EQ(0, DDS_DomainParticipant_get_property_validation_actionI(participant_));  // exception, the default
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory_, participant_));
    // Keeps TearDown from deleting the same participant twice should one of the assertions before
    // the next create() fail.
    participant_ = nullptr;

    // The final argument keeps the property local: it is not sent to other participants with
    // discovery.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertyQosPolicyHelper_add_property(
                                      &qos_.property, "dds.participant.protocol.rtps_overhead", "64", DDS_BOOLEAN_FALSE));
    ASSERT_EQ(DDS_RETCODE_OK,
              DDS_PropertyQosPolicyHelper_add_property(&qos_.property, "dds.participant.property_validation_action",
                                                       "VALIDATION_ACTION_SKIP", DDS_BOOLEAN_FALSE));
    create();
    // The property value is text, so this also checks that "64" was parsed into a number.
    EXPECT_EQ(64, DDS_DomainParticipant_get_participant_max_rtps_overheadI(participant_));
    EXPECT_EQ(1, DDS_DomainParticipant_get_property_validation_actionI(participant_));
}

TEST_F(ParticipantValues, ProtocolStatusCountsCorruptedMessagesAndClearRestartsTheChange)
{
    create();
    DDS_DomainParticipantProtocolStatus status;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantProtocolStatus_initialize(&status));
    // This read clears the change, so the 2 expected further down can come only from the injected
    // datagrams. The total cannot be reset this way and is kept as a baseline instead.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_participant_protocol_status(participant_, &status));
    const DDS_LongLong before = status.interpreter_count_1;
    EXPECT_EQ(0, status.interpreter_count_2);

    // The engine is reached through the presentation participant, so the test can hand it
    // datagrams directly without a socket or a sender.
    vox::rtps::Participant *engine =
            vox::dave::engineParticipant(DDS_DomainParticipant_get_presentation_participantI(participant_));
    ASSERT_NE(engine, nullptr);
    // An RTPS message starts with the four bytes 'R', 'T', 'P', 'S'. These start with "NOTR", so
    // they already fail at the header.
    const uint8_t garbage[] = {'N', 'O', 'T', 'R', 'T', 'P', 'S', '!'};
    // The counters are read right afterwards without a wait, so the test relies on a datagram
    // being handled before injectDatagram returns.
    engine->injectDatagram(garbage, sizeof(garbage));
    engine->injectDatagram(garbage, sizeof(garbage));

    // Read without clearing: the change stays.
    ASSERT_EQ(DDS_RETCODE_OK,
              DDS_DomainParticipant_get_participant_protocol_status_ex(participant_, &status, DDS_BOOLEAN_FALSE));
    EXPECT_EQ(before + 2, status.interpreter_count_1);
    EXPECT_EQ(2, status.interpreter_count_2);
    EXPECT_NE(0, DDS_Time_compare(&status.interpreter_time, &DDS_TIME_INVALID));
    EXPECT_GT(status.interpreter_time.sec, 0);
    // Copied because the reads below overwrite status.
    const DDS_Time_t last = status.interpreter_time;

    // The public read clears: the total stays, the change restarts.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_participant_protocol_status(participant_, &status));
    // A clearing read still reports the change it clears: this one answers 2, and only the next
    // answers 0.
    EXPECT_EQ(2, status.interpreter_count_2);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_participant_protocol_status(participant_, &status));
    EXPECT_EQ(before + 2, status.interpreter_count_1);
    EXPECT_EQ(0, status.interpreter_count_2);
    // Clearing restarts the change alone; the time of the last corrupted message stays.
    EXPECT_EQ(0, DDS_Time_compare(&last, &status.interpreter_time));
}

TEST_F(ParticipantValues, ProtocolStatusRejectsNullArguments)
{
    create();
    DDS_DomainParticipantProtocolStatus status;
    DDS_DomainParticipantProtocolStatus_initialize(&status);
    // Must exist before the calls below, since it has to see what they log. The two searches at
    // the end cover the whole capture and do not tell which call logged what.
    testsupport::LogCapture log;
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipant_get_participant_protocol_status(nullptr, &status));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipant_get_participant_protocol_status(participant_, nullptr));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER,
              DDS_DomainParticipant_get_participant_protocol_status_ex(nullptr, &status, DDS_BOOLEAN_FALSE));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER,
              DDS_DomainParticipant_get_participant_protocol_status_ex(participant_, nullptr, DDS_BOOLEAN_TRUE));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipantProtocolStatus_from_mig_status(&status, nullptr));
    // With both arguments null the answer is still BAD_PARAMETER.
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipantProtocolStatus_from_mig_status(nullptr, nullptr));
    EXPECT_TRUE(log.contains("status"));
    EXPECT_TRUE(log.contains("self"));
}

// Calls the conversion directly on statistics filled by hand, so it needs neither a participant
// nor the fixture.
TEST(ParticipantProtocolStatus, FromCoreStatisticsConvertsTheTime)
{
    DAVEInterpreterStatistics statistics{};
    statistics.corruptedCount = 7;
    statistics.corruptedChange = 3;
    // The core's invalid time must become DDS_TIME_INVALID even when the counts are not zero,
    // since the time is converted independently of them.
    statistics.lastCorrupted = VOXNtpTime{-1, 0xFFFFFFFFu};
    DDS_DomainParticipantProtocolStatus status;
    DDS_DomainParticipantProtocolStatus_initialize(&status);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantProtocolStatus_from_mig_status(&status, &statistics));
    EXPECT_EQ(7, status.interpreter_count_1);
    EXPECT_EQ(3, status.interpreter_count_2);
    EXPECT_EQ(0, DDS_Time_compare(&status.interpreter_time, &DDS_TIME_INVALID));
    statistics.lastCorrupted = VOXNtpTime{12, 0x80000000u};  // 12.5 s
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantProtocolStatus_from_mig_status(&status, &statistics));
    EXPECT_EQ(12, status.interpreter_time.sec);
    // The fraction counts units of 1/2^32 second: 0x80000000 / 2^32 is 0.5, or 500000000 ns. One
    // nanosecond of slack absorbs the rounding.
    EXPECT_NEAR(500000000.0, static_cast<double>(status.interpreter_time.nanosec), 1.0);  // fraction rounding
}

namespace {

// Drops the nanoseconds, so 12.9 s gives 12. A later reading of the same clock therefore has at
// least this many seconds, as long as the clock is not set back in between.
int64_t secondsOf(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return now.tv_sec;
}

}  // namespace

// The current time comes from the external clock the participant's property names (the first
// listed clock the process has; the system clock without the property). A list naming no clock
// fails creation (participant_settings_test.cpp).
TEST_F(ParticipantValues, CurrentTimeFollowsTheExternalClockProperty)
{
    // The third row puts an unknown name, an empty entry and surrounding blanks before a usable
    // clock. The fourth lists two usable clocks, and the first must win.
    const struct {
        const char *clocks;  // NULL: no property
        clockid_t expected;
        DDS_ReturnCode_t result;
    } cases[] = {
            {nullptr, CLOCK_REALTIME, DDS_RETCODE_OK},
            {"monotonic", CLOCK_MONOTONIC, DDS_RETCODE_OK},
            {" bogus ,, system", CLOCK_REALTIME, DDS_RETCODE_OK},
            {"realtime,monotonic", CLOCK_REALTIME, DDS_RETCODE_OK},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.clocks != nullptr ? c.clocks : "(no property)");
        // qos_ is shared by the rows, so the previous row's property has to go before the next is
        // added. In the first round there may be nothing to remove, and the result is not checked.
        DDS_PropertyQosPolicyHelper_remove_property(&qos_.property, "dds.clock.external_clock");
        if (c.clocks != nullptr) {
            ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertyQosPolicyHelper_add_property(&qos_.property,
                                                                               "dds.clock.external_clock", c.clocks,
                                                                               DDS_BOOLEAN_FALSE));
        }
        create();
        DDS_Time_t now{};
        // Read before the participant's time, while the upper bound is read after it, so the two
        // enclose the answer. The monotonic clock does not count from the epoch as the realtime
        // clock does, so an answer from the wrong one falls outside.
        const int64_t before = secondsOf(c.expected);
        ASSERT_EQ(c.result, DDS_DomainParticipant_get_current_time(participant_, &now));
        if (c.result == DDS_RETCODE_OK) {
            // Same clock: within the few seconds a loaded machine may take between the readings.
            EXPECT_GE(now.sec, before);
            EXPECT_LE(now.sec, secondsOf(c.expected) + 1);
        }
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory_, participant_));
        participant_ = nullptr;
    }
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipant_get_current_time(nullptr, nullptr));
}

namespace {

/* The discovery configuration's protocols of the builtin channels reach the participant's engine:
 * the service-request channel (service requests and topic queries), the secure volatile channel,
 * and push on write of the endpoint-announcement writers. Before, the service-request and secure
 * volatile channels kept the engine's fixed 100 ms heartbeat whatever was configured, and the
 * push-on-write flags of the endpoint-announcement writers and the builtin readers' round trip
 * times were read by nothing. */
TEST_F(ParticipantValues, BuiltinChannelsTakeTheirProtocolFromTheDiscoveryConfiguration)
{
    // A reference, so the settings below land in the QoS that create() uses.
    DDS_DiscoveryConfigQosPolicy &d = qos_.discovery_config;
    // 1.5 s here against 2 s for the secure volatile writer, so swapped channels would show. The
    // fast and late joiner periods are set along with it and stay at or below it.
    d.service_request_writer.heartbeat_period = {1, 500000000};
    d.service_request_writer.fast_heartbeat_period = {1, 0};
    d.service_request_writer.late_joiner_heartbeat_period = {1, 0};
    d.service_request_writer.max_heartbeat_retries = 7;
    d.secure_volatile_writer.heartbeat_period = {2, 0};
    d.secure_volatile_writer.fast_heartbeat_period = {2, 0};
    d.secure_volatile_writer.late_joiner_heartbeat_period = {2, 0};
    d.service_request_reader.nack_period = {0, 300000000};
    d.service_request_reader.min_heartbeat_response_delay = {0, 10000000};
    d.service_request_reader.max_heartbeat_response_delay = {0, 20000000};
    d.secure_volatile_reader.nack_period = {0, 400000000};
    /* The round trip a builtin reader assumes for its repairs until it measured one. */
    d.publication_reader.round_trip_time = {0, 110000000};
    d.subscription_reader.round_trip_time = {0, 120000000};
    d.participant_message_reader.round_trip_time = {0, 130000000};
    d.service_request_reader.round_trip_time = {0, 140000000};
    d.secure_volatile_reader.round_trip_time = {0, 150000000};
    // Only this writer's flag is turned off. The others are expected to stay true below, which
    // shows that the flag reaches the right writer.
    d.publication_writer_push_on_write = DDS_BOOLEAN_FALSE;
    create();
    vox::rtps::Participant *engine =
            vox::dave::engineParticipant(DDS_DomainParticipant_get_presentation_participantI(participant_));
    ASSERT_NE(engine, nullptr);
    const vox::rtps::ParticipantConfig &config = engine->config();
    using std::chrono::milliseconds;
    /* Times pass through the core's fixed-point form: equal within a microsecond. */
    const auto near = [](std::chrono::nanoseconds a, std::chrono::nanoseconds b) {
        // Both differences are tested because durations are signed: a - b alone would also pass
        // when a is far smaller than b.
        return a - b < std::chrono::microseconds(1) && b - a < std::chrono::microseconds(1);
    };
    // Compared exactly, unlike the 300 ms below: 1.5, 1 and 2 s have an exact binary fraction, 0.3
    // s has not.
    EXPECT_EQ(config.serviceRequestWriter.heartbeatPeriod, milliseconds(1500));
    EXPECT_EQ(config.serviceRequestWriter.protocol.fastHeartbeatPeriod, milliseconds(1000));
    EXPECT_EQ(config.serviceRequestWriter.protocol.maxHeartbeatRetries, 7);
    EXPECT_TRUE(config.serviceRequestWriter.protocol.pushOnWrite);
    EXPECT_EQ(config.secureVolatileWriter.heartbeatPeriod, milliseconds(2000));
    EXPECT_TRUE(config.secureVolatileWriter.protocol.pushOnWrite);
    EXPECT_TRUE(near(config.serviceRequestReader.nackPeriod, milliseconds(300)));
    EXPECT_TRUE(near(config.serviceRequestReader.minHeartbeatResponseDelay, milliseconds(10)));
    EXPECT_TRUE(near(config.serviceRequestReader.maxHeartbeatResponseDelay, milliseconds(20)));
    EXPECT_TRUE(near(config.secureVolatileReader.nackPeriod, milliseconds(400)));
    // The braced list needs tuples of one type, so this works only while the five readers share a
    // configuration type.
    for (const auto &[name, reader, roundTrip] :
         {std::tuple{"publication", &config.publicationReader, milliseconds(110)},
          std::tuple{"subscription", &config.subscriptionReader, milliseconds(120)},
          std::tuple{"participant message", &config.participantMessageReader, milliseconds(130)},
          std::tuple{"service request", &config.serviceRequestReader, milliseconds(140)},
          std::tuple{"secure volatile", &config.secureVolatileReader, milliseconds(150)}}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(near(reader->roundTripTime, roundTrip));
        // A fresh configuration, filled by applyTo: the round trip must also survive the step into
        // an engine reader's configuration, not just be stored.
        vox::rtps::ReaderConfig engineReader;
        reader->applyTo(&engineReader);
        EXPECT_TRUE(near(engineReader.roundTripTime, roundTrip));
    }
    EXPECT_FALSE(config.publicationWriter.protocol.pushOnWrite);
    EXPECT_TRUE(config.subscriptionWriter.protocol.pushOnWrite);
    EXPECT_TRUE(config.participantMessageWriter.protocol.pushOnWrite);
}

/* The receiver pool's buffer size sizes the UDP transports' receive buffers (automatic: the
 * transport's largest message). Before, it was only checked against the largest message. */
TEST_F(ParticipantValues, ReceiverPoolBufferSizeReachesTheUdpTransports)
{
    // The automatic size must arrive as 0, an explicit size unchanged.
    for (const DDS_Long size : {DDS_Long{DDS_LENGTH_AUTO}, DDS_Long{70000}}) {
        SCOPED_TRACE(size);
        qos_.receiver_pool.buffer_size = size;
        create();
        vox::rtps::Participant *engine =
                vox::dave::engineParticipant(DDS_DomainParticipant_get_presentation_participantI(participant_));
        ASSERT_NE(engine, nullptr);
        // DDS_LENGTH_AUTO is a marker and not a byte count, so it is sorted out before the cast to
        // an unsigned size.
        EXPECT_EQ(size == DDS_LENGTH_AUTO ? 0u : static_cast<std::size_t>(size),
                  engine->config().udpv4Property.receiveBufferSize);
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory_, participant_));
        participant_ = nullptr;
    }
}

}  // namespace
