// Reliable reader and writer protocols, the endpoint protocol policies and the transfer mode:
// consistency rules as tables, core conversions, the stateless endpoints and the XML save.
#include <chrono>
#include <functional>

#include "dave/qos/dave_qos_endpoint.h"
#include "dave/vocabulary/dave_vocabulary.h"
#include "rtps/rtps_endpoint.h"
#include "redevadi/qos/dds_c_qos_protocol.h"
#include "common/dds_log.h"
#include "test_qos_support.h"

namespace {

// Checks the reliable reader and writer protocols, the endpoint policies that embed them, and the
// writer's transfer mode by calling their C functions directly. A test usually loads the defaults,
// changes a few fields, and then has the result judged for consistency, compared, converted to the
// core property and back, or saved as XML. The conversion tests put marker values into the target
// structure first, so a field that was left alone can be told from one that was written. The tests
// build their policies as locals and share no policy between them. The global log mask is the one
// outside value changed here, and the test that changes it also puts it back.
class QosProtocol : public testsupport::HeapCheckedTest {};

// Stands for a duration beyond the accepted range. The fields it is tried on reject it, whereas a
// long finite value can pass: max_heartbeat_response_delay accepts 31536000 s but not this.
constexpr DDS_Duration_t kInfinite = DDS_DURATION_INFINITE_INITIALIZER;

// The rows sit on both sides of the limits. A nack_period of 0 fails and 1 ns passes;
// samples_per_app_ack fails at 0 and at 1000001 but passes at -1, which means unlimited. For the
// suppression duration, one nanosecond beyond 31536000 s is already too much.
TEST_F(QosProtocol, ReliableReaderConsistency)
{
    using R = DDS_RtpsReliableReaderProtocol_t;
    // One row of the table. The wording of the message tells which rule fired: "policy" with one
    // field for a value out of its own range, "policies" with two fields for a pair in the wrong
    // order. A minimum of {1, 0} is valid alone but above the default maximum, so it gives the
    // pair message, while {-1, 0} gives the single one.
    struct Case {
        const char *what;
        // Receives a policy already filled with defaults, so a row sets just the fields its rule
        // needs and the others cannot cause the failure.
        std::function<void(R &)> change;
        bool expected;
        // Holds the full sentence in some rows and only the field name in others; accepted rows
        // leave it empty.
        const char *message;
    } cases[] = {
        {"default", [](R &) {}, true, ""},
        {"min above max", [](R &r) { r.min_heartbeat_response_delay = {1, 0}; }, false,
         "inconsistent QoS policies: min_heartbeat_response_delay and max_heartbeat_response_delay"},
        {"min negative", [](R &r) { r.min_heartbeat_response_delay = {-1, 0}; }, false,
         "inconsistent QoS policy: min_heartbeat_response_delay"},
        {"max one year", [](R &r) { r.max_heartbeat_response_delay = {31536000, 0}; }, true, ""},
        {"max infinite", [](R &r) { r.max_heartbeat_response_delay = kInfinite; }, false,
         "inconsistent QoS policy: max_heartbeat_response_delay"},
        {"suppression above a year", [](R &r) { r.heartbeat_suppression_duration = {31536000, 1}; }, false,
         "heartbeat_suppression_duration"},
        {"nack period zero", [](R &r) { r.nack_period = {0, 0}; }, false, "inconsistent QoS policy: nack_period"},
        {"nack period 1 ns", [](R &r) { r.nack_period = {0, 1}; }, true, ""},
        {"receive window zero", [](R &r) { r.receive_window_size = 0; }, false, "receive_window_size"},
        {"round trip infinite", [](R &r) { r.round_trip_time = kInfinite; }, false, "round_trip_time"},
        {"app ack period zero", [](R &r) { r.app_ack_period = {0, 0}; }, false, "app_ack_period"},
        {"keep duration negative", [](R &r) { r.min_app_ack_response_keep_duration = {-5, 0}; }, false,
         "min_app_ack_response_keep_duration"},
        {"samples per app ack unlimited", [](R &r) { r.samples_per_app_ack = -1; }, true, ""},
        {"samples per app ack 1000001", [](R &r) { r.samples_per_app_ack = 1000001; }, false, "samples_per_app_ack"},
        {"samples per app ack 0", [](R &r) { r.samples_per_app_ack = 0; }, false, "samples_per_app_ack"},
    };
    for (const Case &c : cases) {
        // A new policy for each row keeps one row's change from reaching the next. The defaults
        // have to be loaded before the change, since loading them afterwards would overwrite it.
        R r {};
        DDS_RtpsReliableReaderProtocol_get_default(&r);
        c.change(r);
        qostest::expectCheck(qostest::check([&] { return DDS_RtpsReliableReaderProtocol_is_consistentI(&r) != 0; }),
                             c.expected, c.message, c.what);
    }
}

// Rows that compare two fields rely on the default of the other one. The default heartbeat_period
// is 3 s, so a fast period of {4, 0} and a late joiner period of {3, 1} are both above it, the
// second by a single nanosecond. An unlimited high_watermark of -1 counts as above even a
// low_watermark of 100000000, while two equal watermarks of 5 are rejected.
TEST_F(QosProtocol, ReliableWriterConsistency)
{
    using W = DDS_RtpsReliableWriterProtocol_t;
    // Some rows change two fields to isolate one rule. The two-day row raises both nack delays to
    // 172800 s, so the minimum is not above the maximum and the range rule on
    // min_nack_response_delay must be what fails. The send windows have no such pair rule: a
    // minimum of 50 with a maximum of 10 is accepted.
    struct Case {
        const char *what;
        std::function<void(W &)> change;
        bool expected;
        const char *message;
    } cases[] = {
        {"default", [](W &) {}, true, ""},
        {"low watermark negative", [](W &w) { w.low_watermark = -1; }, false, "inconsistent QoS policy: low_watermark"},
        {"high equals low", [](W &w) { w.low_watermark = 5; w.high_watermark = 5; }, false,
         "inconsistent QoS policies: high_watermark and low_watermark"},
        {"high unlimited", [](W &w) { w.low_watermark = 100000000; w.high_watermark = -1; }, true, ""},
        {"high zero", [](W &w) { w.high_watermark = 0; }, false, "inconsistent QoS policy: high_watermark"},
        {"heartbeat infinite", [](W &w) { w.heartbeat_period = kInfinite; }, false, "heartbeat_period"},
        {"fast above period", [](W &w) { w.fast_heartbeat_period = {4, 0}; }, false,
         "inconsistent QoS policies: fast_heartbeat_period and heartbeat_period"},
        {"late joiner above period", [](W &w) { w.late_joiner_heartbeat_period = {3, 1}; }, false,
         "late_joiner_heartbeat_period and heartbeat_period"},
        {"virtual heartbeat zero", [](W &w) { w.virtual_heartbeat_period = {0, 0}; }, false,
         "inconsistent QoS policy: virtual heartbeat_period"},
        {"virtual heartbeat two years", [](W &w) { w.virtual_heartbeat_period = {63072000, 0}; }, true, ""},
        {"virtual heartbeat -1 s 1 ns", [](W &w) { w.virtual_heartbeat_period = {-1, 1}; }, false,
         "virtual heartbeat_period"},
        {"samples per virtual heartbeat 0", [](W &w) { w.samples_per_virtual_heartbeat = 0; }, false,
         "samples_per_virtual_heartbeat"},
        {"max heartbeat retries 1000001", [](W &w) { w.max_heartbeat_retries = 1000001; }, false,
         "max_heartbeat_retries"},
        {"heartbeats per max samples 0", [](W &w) { w.heartbeats_per_max_samples = 0; }, true, ""},
        {"heartbeats per max samples -1", [](W &w) { w.heartbeats_per_max_samples = -1; }, false,
         "heartbeats_per_max_samples"},
        {"min nack delay two days", [](W &w) { w.min_nack_response_delay = {172800, 0}; w.max_nack_response_delay = {172800, 0}; },
         false, "inconsistent QoS policy: min_nack_response_delay"},
        {"min nack above max", [](W &w) { w.min_nack_response_delay = {1, 0}; }, false,
         "min_nack_response_delay and max_nack_response_delay"},
        {"max nack delay one day", [](W &w) { w.max_nack_response_delay = {86400, 0}; }, true, ""},
        {"nack suppression infinite", [](W &w) { w.nack_suppression_duration = kInfinite; }, false,
         "nack_suppression_duration"},
        {"bytes per nack too many", [](W &w) { w.max_bytes_per_nack_response = 1073741825; }, false,
         "max_bytes_per_nack_response"},
        {"min separation negative", [](W &w) { w.disable_positive_acks_sample_min_separation = {-1, 0}; }, false,
         "disable_positive_acks_sample_min_separation"},
        {"keep min above max, adaptive", [](W &w) { w.disable_positive_acks_min_sample_keep_duration = {2, 0}; }, false,
         "disable_positive_acks_min_sample_keep_duration and disable_positive_acks_max_sample_keep_duration"},
        {"keep min above max, not adaptive",
         [](W &w) {
             // The same 2 s minimum is rejected in the row before, because it lies above the
             // default maximum.
             w.disable_positive_acks_min_sample_keep_duration = {2, 0};
             // With adaptive keep duration off, the minimum and maximum are no longer compared, so
             // the pair that failed above now passes. A change to that rule has to keep this
             // condition.
             w.disable_positive_acks_enable_adaptive_sample_keep_duration = DDS_BOOLEAN_FALSE;
         },
         true, ""},
        {"decrease factor 0", [](W &w) { w.disable_positive_acks_decrease_sample_keep_duration_factor = 0; }, false,
         "disable_positive_acks_decrease_sample_keep_duration_factor"},
        {"increase factor 99", [](W &w) { w.disable_positive_acks_increase_sample_keep_duration_factor = 99; }, false,
         "disable_positive_acks_increase_sample_keep_duration_factor"},
        {"min send window 0", [](W &w) { w.min_send_window_size = 0; }, false, "min_send_window_size"},
        {"max send window 0", [](W &w) { w.max_send_window_size = 0; }, false, "max_send_window_size"},
        {"send windows not compared", [](W &w) { w.min_send_window_size = 50; w.max_send_window_size = 10; }, true, ""},
        {"increase factor 100", [](W &w) { w.send_window_increase_factor = 100; }, false, "send_window_increase_factor"},
        {"decrease factor 100", [](W &w) { w.send_window_decrease_factor = 100; }, false, "send_window_decrease_factor"},
        {"update period infinite", [](W &w) { w.send_window_update_period = kInfinite; }, false,
         "send_window_update_period"},
        {"resend threshold 0", [](W &w) { w.multicast_resend_threshold = 0; }, false, "multicast_resend_threshold"},
    };
    for (const Case &c : cases) {
        // As in the reader test, defaults come first and the row's change second, on a policy of
        // its own.
        W w {};
        DDS_RtpsReliableWriterProtocol_get_default(&w);
        c.change(w);
        qostest::expectCheck(qostest::check([&] { return DDS_RtpsReliableWriterProtocol_is_consistentI(&w) != 0; }),
                             c.expected, c.message, c.what);
    }
}

// A fault in the embedded reliable protocol is reported twice: once by the check of that protocol
// and once by the endpoint policy, which names the member holding it. Reading the log therefore
// leads from the policy down to the field.
TEST_F(QosProtocol, EmbeddedFailureGivesTwoMessages)
{
    DDS_DataWriterProtocolQosPolicy writer {};
    DDS_DataWriterProtocolQosPolicy_get_default(&writer);
    // Shows that the defaults pass, so the failure below comes from the one field changed next.
    EXPECT_TRUE(DDS_DataWriterProtocolQosPolicy_is_consistentI(&writer));
    writer.rtps_reliable_writer.multicast_resend_threshold = 0;
    // Created after the passing check, so the count covers the failing call alone.
    testsupport::LogCapture log;
    EXPECT_FALSE(DDS_DataWriterProtocolQosPolicy_is_consistentI(&writer));
    ASSERT_EQ(log.count(), 2u);
    EXPECT_TRUE(log.contains("inconsistent QoS policy: rtps_reliable_writer"));

    DDS_DataReaderProtocolQosPolicy reader {};
    DDS_DataReaderProtocolQosPolicy_get_default(&reader);
    reader.rtps_reliable_reader.receive_window_size = 0;
    // The capture is used again for the reader. Without clearing it, the two writer messages would
    // still be counted and the total would be four instead of two.
    log.clear();
    EXPECT_FALSE(DDS_DataReaderProtocolQosPolicy_is_consistentI(&reader));
    ASSERT_EQ(log.count(), 2u);
    EXPECT_TRUE(log.contains("inconsistent QoS policy: rtps_reliable_reader"));
}

// Full equality counts a different max_heartbeat_response_delay, but equalI with both switches off
// ignores it. The first switch of equalI controls whether a difference is logged.
TEST_F(QosProtocol, ReaderEqualityReportAndMaxDelaySwitch)
{
    DDS_RtpsReliableReaderProtocol_t a {}, b {};
    DDS_RtpsReliableReaderProtocol_get_default(&a);
    DDS_RtpsReliableReaderProtocol_get_default(&b);
    b.max_heartbeat_response_delay = {2, 0};
    EXPECT_FALSE(DDS_RtpsReliableReaderProtocol_equals(&a, &b));
    EXPECT_TRUE(DDS_RtpsReliableReaderProtocol_equalI(&a, &b, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE));
    // From here the two protocols differ in a field that equalI does compare, besides the delay
    // that it skipped above.
    b.nack_period = {1, 0};
    testsupport::LogCapture log;
    // The mask is global to the process, so its value is saved and restored right after the call.
    // Otherwise the extra level would stay on for the tests that follow.
    const uint32_t levels = DDSLog_g_instrumentationMask;
    // The report of a difference needs the warning level to be enabled before it can reach the
    // capture.
    DDSLog_g_instrumentationMask |= VOX_LOG_BIT_WARN;
    EXPECT_FALSE(DDS_RtpsReliableReaderProtocol_equalI(&a, &b, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE));
    DDSLog_g_instrumentationMask = levels;
    // Two fields differ, yet just one message appears and it names nack_period; the ignored delay
    // is not reported.
    ASSERT_EQ(log.count(), 1u);
    EXPECT_TRUE(log.contains("equal nack_period"));
    log.clear();
    // With reporting off the result is still false, but nothing is logged, whatever the last
    // switch says.
    EXPECT_FALSE(DDS_RtpsReliableReaderProtocol_equalI(&a, &b, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE));
    EXPECT_EQ(log.count(), 0u);
}

// Sends changed and default values to the core and back, then compares the whole structure. The
// single expectations in between catch a field that is mapped wrongly in both directions, which
// the final comparison alone would not show.
TEST_F(QosProtocol, ReliableReaderCoreRoundTrip)
{
    DDS_RtpsReliableReaderProtocol_t r {};
    DDS_RtpsReliableReaderProtocol_get_default(&r);
    r.receive_window_size = 77;
    r.samples_per_app_ack = -1;
    // A second and a half tests both parts of the duration. Half a second is exact as a binary
    // fraction, so it loses nothing if the time passes through such a form.
    r.round_trip_time = {1, 500000000};
    DAVESrReaderProperty core {};
    DDS_RtpsReliableReaderProtocol_to_SrReaderProperty(&r, &core);
    EXPECT_EQ(core.receiveWindowSize, 77);
    EXPECT_EQ(core.samplesPerAppAck, -1);
    EXPECT_EQ(core.roundTripTime.sec, 1);
    EXPECT_EQ(core.nackPeriod.sec, 5);
    DDS_RtpsReliableReaderProtocol_t back {};
    DDS_RtpsReliableReaderProtocol_from_SrReaderProperty(&back, &core);
    EXPECT_TRUE(DDS_RtpsReliableReaderProtocol_equals(&r, &back));
}

/* The engine's reader gets no heartbeat suppression from the default protocol (every heartbeat
 * answered), and a suppression that was set, to the microsecond. Before, the default came back a
 * nanosecond short of itself through the wire form of time and was taken for a setting: a
 * keep-all writer whose history filled waited up to 62.5 ms for each acknowledgment (16 B samples
 * went at 16 k/s instead of 400 k/s). */
TEST_F(QosProtocol, ReliableReaderSuppressionReachesTheEngineOnlyWhenSet)
{
    // The expected value is in nanoseconds, so the milliseconds and microseconds used in the rows
    // convert to it without loss.
    struct Case {
        const char *name;
        DDS_Duration_t suppression;
        std::chrono::nanoseconds expected;
    };
    DDS_RtpsReliableReaderProtocol_t defaults {};
    DDS_RtpsReliableReaderProtocol_get_default(&defaults);
    // The default and an explicit zero must both end as zero in the engine. The 62.6 ms row lies
    // only 0.1 ms above the 62.5 ms mentioned above, so it shows that a setting close to that
    // value is still passed on.
    for (const Case &c : {Case{"default", defaults.heartbeat_suppression_duration, std::chrono::nanoseconds(0)},
                          Case{"zero", {0, 0}, std::chrono::nanoseconds(0)},
                          Case{"400 ms", {0, 400000000}, std::chrono::milliseconds(400)},
                          Case{"62.6 ms", {0, 62600000}, std::chrono::microseconds(62600)}}) {
        SCOPED_TRACE(c.name);
        DDS_RtpsReliableReaderProtocol_t r = defaults;
        r.heartbeat_suppression_duration = c.suppression;
        DAVESrReaderProperty core {};
        // The value takes two steps, from the protocol to the core property and from there to the
        // engine's configuration. The test looks only at the end, so a rounding error in either
        // step shows up here.
        DDS_RtpsReliableReaderProtocol_to_SrReaderProperty(&r, &core);
        vox::rtps::ReaderConfig config;
        vox::dave::toEngine(core, &config);
        // Allows less than a microsecond of difference in either direction, because the conversion
        // of time may round: 399999999 ns would still pass for 400 ms.
        EXPECT_LT(std::chrono::abs(config.heartbeatSuppression - c.expected), std::chrono::microseconds(1))
                << config.heartbeatSuppression.count() << " ns";
    }
}

// Flags do not all cross in the same way. Some are reduced to 0 or 1, others keep their byte
// value, and the test fixes which does which in both directions.
TEST_F(QosProtocol, ReliableWriterCoreConversionFlags)
{
    DDS_RtpsReliableWriterProtocol_t w {};
    DDS_RtpsReliableWriterProtocol_get_default(&w);
    w.disable_positive_acks_enable_spin_wait = 5;  // normalized
    w.inactivate_nonprogressing_readers = 2;       // byte value kept
    w.disable_positive_acks_increase_sample_keep_duration_factor = 200;
    w.disable_positive_acks_decrease_sample_keep_duration_factor = 50;
    DAVESrWriterProperty core {};
    // These two members belong to the endpoint policy's part of the conversion, not to the
    // reliable protocol's. The value 9 is one that neither conversion would produce, so finding it
    // afterwards proves they were not written.
    core.pushOnWrite = 9;
    core.propagateAppAckWithNoResponse = 9;
    DDS_RtpsReliableWriterProtocol_to_presentation_qosI(&w, &core);
    EXPECT_EQ(core.disablePositiveAcksEnableSpinWait, 1);
    EXPECT_EQ(core.inactivateNonprogressingReaders, 2);
    EXPECT_EQ(core.disablePositiveAcksEnableAdaptiveSampleKeepDuration, 1);
    EXPECT_EQ(core.disablePositiveAcksIncreaseSampleKeepDurationFactor, 200);
    EXPECT_EQ(core.disablePositiveAcksDecreaseSampleKeepDurationFactor, 50);
    EXPECT_EQ(core.samplesPerVirtualHeartbeat, -1);
    EXPECT_EQ(core.virtualHeartbeatPeriod.sec, -1);
    EXPECT_EQ(core.pushOnWrite, 9);  // the writer protocol's fields are left alone
    EXPECT_EQ(core.propagateAppAckWithNoResponse, 9);

    // Negative counts other than -1 are folded into the unlimited value on the way back, so -7 and
    // -3 both return as DDS_LENGTH_UNLIMITED.
    core.samplesPerVirtualHeartbeat = -7;
    core.maxHeartbeatRetries = -3;
    core.enableMulticastPeriodicHeartbeat = 4;
    // Wider than a byte on purpose: 0x102 is 258, and only its low byte, 2, comes back. A value
    // such as 0x100 would come back as 0 under the same rule.
    core.disableRepairPiggybackHeartbeat = 0x102;
    DDS_RtpsReliableWriterProtocol_t back {};
    DDS_RtpsReliableWriterProtocol_from_presentation_qosI(&back, &core);
    EXPECT_EQ(back.samples_per_virtual_heartbeat, DDS_LENGTH_UNLIMITED);
    EXPECT_EQ(back.max_heartbeat_retries, DDS_LENGTH_UNLIMITED);
    EXPECT_EQ(back.enable_multicast_periodic_heartbeat, 1);
    EXPECT_EQ(back.disable_repair_piggyback_heartbeat, 2);
    // The flag was set to 5 and returns as 1, so a round trip does not restore a value that was
    // normalized on the way out.
    EXPECT_EQ(back.disable_positive_acks_enable_spin_wait, 1);
    EXPECT_EQ(back.inactivate_nonprogressing_readers, 2);
    EXPECT_EQ(back.disable_positive_acks_increase_sample_keep_duration_factor, 200);
    EXPECT_EQ(back.virtual_heartbeat_period.sec, -1);
}

// A stateless endpoint is recognised by meta_entity together with its object id; neither is enough
// alone. For such an endpoint the conversions skip the reliable settings but still carry the other
// protocol fields, such as the initial sequence number.
TEST_F(QosProtocol, StatelessEndpoints)
{
    DDS_DataWriterProtocolQosPolicy writer {};
    DDS_DataWriterProtocolQosPolicy_get_default(&writer);
    writer.meta_entity = DDS_BOOLEAN_TRUE;
    writer.rtps_object_id = 0x201;
    writer.initial_virtual_sequence_number = {3, 4};
    EXPECT_TRUE(DDS_DataWriterProtocolQosPolicy_is_stateless_writer(&writer));
    DAVEWriterProtocolProperty core {};
    // Markers that differ from what a normal conversion writes, which is 1 for the two flags and 3
    // s for the period.
    core.reliableWriter.pushOnWrite = 7;
    core.reliableWriter.heartbeatPeriod.sec = 99;
    core.reliableWriter.propagateAppAckWithNoResponse = 7;
    DDS_DataWriterProtocolQosPolicy_to_presentation_qosI(&writer, &core);
    EXPECT_EQ(core.reliableWriter.pushOnWrite, 7);
    EXPECT_EQ(core.reliableWriter.heartbeatPeriod.sec, 99);
    EXPECT_EQ(core.reliableWriter.propagateAppAckWithNoResponse, 7);
    EXPECT_EQ(core.initialVirtualSequenceNumberHigh, 3);
    EXPECT_EQ(core.initialVirtualSequenceNumberLow, 4u);

    // Only the object id changes, by one bit, and meta_entity stays set. That is enough to make
    // the writer an ordinary one.
    writer.rtps_object_id = 0x200;
    EXPECT_FALSE(DDS_DataWriterProtocolQosPolicy_is_stateless_writer(&writer));
    // Converts into the same core structure, so the markers 7, 99 and 7 are now replaced by 1, 3
    // and 1.
    DDS_DataWriterProtocolQosPolicy_to_presentation_qosI(&writer, &core);
    EXPECT_EQ(core.reliableWriter.pushOnWrite, 1);
    EXPECT_EQ(core.reliableWriter.heartbeatPeriod.sec, 3);
    EXPECT_EQ(core.reliableWriter.propagateAppAckWithNoResponse, 1);

    // Back from the core: the stateless flag keeps the reliable settings as they were.
    DDS_DataWriterProtocolQosPolicy back {};
    DDS_DataWriterProtocolQosPolicy_get_default(&back);
    // Eleven differs from the default of 3, so the value found in the result shows whether it came
    // from the core or was kept.
    core.reliableWriter.heartbeatPeriod.sec = 11;
    core.endpointFlags = DAVE_ENDPOINT_FLAG_STATELESS;
    DDS_DataWriterProtocolQosPolicy_from_presentation_qosI(&back, &core);
    EXPECT_EQ(back.rtps_reliable_writer.heartbeat_period.sec, 3);
    // The same call with the flag cleared now takes the 11, so the flag alone decides on this
    // path, not the object id in the target.
    core.endpointFlags = 0;
    DDS_DataWriterProtocolQosPolicy_from_presentation_qosI(&back, &core);
    EXPECT_EQ(back.rtps_reliable_writer.heartbeat_period.sec, 11);

    DDS_DataReaderProtocolQosPolicy reader {};
    DDS_DataReaderProtocolQosPolicy_get_default(&reader);
    reader.meta_entity = DDS_BOOLEAN_TRUE;
    reader.rtps_object_id = 0x100;
    reader.expects_inline_qos = DDS_BOOLEAN_TRUE;
    EXPECT_TRUE(DDS_DataReaderProtocolQosPolicy_is_stateless_reader(&reader));
    // Zeroed first, so a nackPeriod of 0 after the conversion means it was not written; the
    // default would have given 5.
    DAVEReaderProtocolProperty readerCore {};
    DDS_DataReaderProtocolQosPolicy_to_presentation_qosI(&reader, &readerCore);
    EXPECT_EQ(readerCore.expectsInlineQos, 1);
    EXPECT_EQ(readerCore.reliableReader.nackPeriod.sec, 0);  // untouched
    reader.meta_entity = DDS_BOOLEAN_FALSE;
    EXPECT_FALSE(DDS_DataReaderProtocolQosPolicy_is_stateless_reader(&reader));
    DDS_DataReaderProtocolQosPolicy_to_presentation_qosI(&reader, &readerCore);
    EXPECT_EQ(readerCore.reliableReader.nackPeriod.sec, 5);
    DDS_DataReaderProtocolQosPolicy readerBack {};
    DDS_DataReaderProtocolQosPolicy_get_default(&readerBack);
    DDS_DataReaderProtocolQosPolicy_from_presentation_qosI(&readerBack, &readerCore);
    // These two fields are set by hand so that the comparison does not depend on the conversion
    // returning them. It then judges the rest, including expects_inline_qos.
    readerBack.meta_entity = reader.meta_entity;
    readerBack.rtps_object_id = reader.rtps_object_id;
    EXPECT_TRUE(DDS_DataReaderProtocolQosPolicy_equals(&readerBack, &reader));
}

// The number before the context says whether the reader is reliable. With 0 the changed delay is
// left out although it differs from the base, since the save then ignores that field.
TEST_F(QosProtocol, ReaderSaveForBestEffortIgnoresMaxDelay)
{
    DDS_DataReaderProtocolQosPolicy base {}, reader {};
    DDS_DataReaderProtocolQosPolicy_get_default(&base);
    DDS_DataReaderProtocolQosPolicy_get_default(&reader);
    reader.rtps_reliable_reader.max_heartbeat_response_delay = {1, 0};
    auto bestEffort = qostest::saveToString(
            [&](VOXXMLSaveContext *c) { DDS_DataReaderProtocolQosPolicy_save(&reader, &base, DDS_BOOLEAN_FALSE, 0, c); });
    // The outer element is still written, but with nothing in it. This differs from the last case
    // below, where policy and base are the same and no text comes out at all.
    EXPECT_EQ(bestEffort.text, "<protocol>\n</protocol>\n");
    auto reliable = qostest::saveToString(
            [&](VOXXMLSaveContext *c) { DDS_DataReaderProtocolQosPolicy_save(&reader, &base, DDS_BOOLEAN_FALSE, 1, c); });
    EXPECT_NE(reliable.text.find("<rtps_reliable_reader>"), std::string::npos);
    EXPECT_NE(reliable.text.find("<max_heartbeat_response_delay>"), std::string::npos);
    EXPECT_EQ(qostest::saveToString([&](VOXXMLSaveContext *c) {
                  DDS_DataReaderProtocolQosPolicy_save(&base, &base, DDS_BOOLEAN_TRUE, 1, c);
              }).text,
              "");
}

// Saving against a base writes what differs, and saving without one writes the public members
// whatever their value. Private members appear inside an XML comment, so a parser reading the file
// back skips them.
TEST_F(QosProtocol, WriterSavePrivateMembers)
{
    DDS_DataWriterProtocolQosPolicy base {}, writer {};
    DDS_DataWriterProtocolQosPolicy_get_default(&base);
    DDS_DataWriterProtocolQosPolicy_get_default(&writer);
    writer.meta_entity = DDS_BOOLEAN_TRUE;
    writer.rtps_object_id = 0x201;
    auto saved = qostest::saveToString(
            [&](VOXXMLSaveContext *c) { DDS_DataWriterProtocolQosPolicy_save(&writer, &base, DDS_BOOLEAN_FALSE, c); });
    // The object id is public and is written in hexadecimal. The private meta_entity is written
    // too, although print_private is off, because it differs from the base.
    EXPECT_EQ(saved.text,
              "<protocol>\n   <rtps_object_id>0x201</rtps_object_id>\n   <!--\n   <meta_entity>true</meta_entity>\n"
              "   -->\n</protocol>\n");

    // Without a base every public member is written; the private ones only with print_private.
    auto all = qostest::saveToString(
            [&](VOXXMLSaveContext *c) { DDS_DataWriterProtocolQosPolicy_save(&base, nullptr, DDS_BOOLEAN_FALSE, c); });
    EXPECT_NE(all.text.find("<value>GUID_AUTO</value>"), std::string::npos);
    EXPECT_NE(all.text.find("<rtps_object_id>RTPS_AUTO_ID</rtps_object_id>"), std::string::npos);
    EXPECT_NE(all.text.find("<high_watermark>1</high_watermark>"), std::string::npos);
    EXPECT_NE(all.text.find("<max_send_window_size>LENGTH_UNLIMITED</max_send_window_size>"), std::string::npos);
    EXPECT_NE(all.text.find("<initial_virtual_sequence_number>"), std::string::npos);
    EXPECT_EQ(all.text.find("disable_positive_acks_sample_min_separation"), std::string::npos);
    EXPECT_EQ(all.text.find("meta_entity"), std::string::npos);
    auto withPrivate = qostest::saveToString(
            [&](VOXXMLSaveContext *c) { DDS_DataWriterProtocolQosPolicy_save(&base, nullptr, DDS_BOOLEAN_TRUE, c); });
    EXPECT_NE(withPrivate.text.find("disable_positive_acks_sample_min_separation"), std::string::npos);
    EXPECT_NE(withPrivate.text.find("<vendor_specific_entity>false</vendor_specific_entity>"), std::string::npos);
}

// Covers a private member in both forms: in a comment of its own inside a live element, and inside
// an element that is commented out as a whole.
TEST_F(QosProtocol, ReliableWriterSaveCommentedAndPrivate)
{
    DDS_RtpsReliableWriterProtocol_t base {}, writer {};
    DDS_RtpsReliableWriterProtocol_get_default(&base);
    DDS_RtpsReliableWriterProtocol_get_default(&writer);
    writer.disable_positive_acks_sample_min_separation = {0, 5};
    auto own = qostest::saveToString([&](VOXXMLSaveContext *c) {
        DDS_RtpsReliableWriterProtocol_save("w", &writer, &base, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE, c);
    });
    EXPECT_EQ(own.text,
              "<w>\n   <!--\n   <disable_positive_acks_sample_min_separation>\n      <sec>0</sec>\n"
              "      <nanosec>5</nanosec>\n   </disable_positive_acks_sample_min_separation>\n   -->\n</w>\n");
    auto whole = qostest::saveToString([&](VOXXMLSaveContext *c) {
        DDS_RtpsReliableWriterProtocol_save("w", &writer, &base, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE, c);
    });
    // The comment must open at the very start of the text, so that the whole element is inside it.
    EXPECT_EQ(whole.text.find("<!--"), 0u);
    // The search starts at 1 to pass over that first marker. XML does not allow a comment within a
    // comment, so the private member must drop its own markers here.
    EXPECT_EQ(whole.text.find("<!--", 1), std::string::npos);  // no nested comment
}

// Equality accepts null pointers: two nulls are equal, and a policy never equals null. The save
// writes the full path of elements down to the one changed flag, or nothing when policy and base
// agree.
TEST_F(QosProtocol, TransferMode)
{
    DDS_DataWriterTransferModeQosPolicy base {{DDS_BOOLEAN_TRUE}};
    DDS_DataWriterTransferModeQosPolicy policy {{DDS_BOOLEAN_FALSE}};
    EXPECT_FALSE(DDS_DataWriterTransferModeQosPolicy_equals(&policy, &base));
    EXPECT_TRUE(DDS_DataWriterTransferModeQosPolicy_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_DataWriterTransferModeQosPolicy_equals(&policy, nullptr));
    auto saved = qostest::saveToString([&](VOXXMLSaveContext *c) { DDS_DataWriterTransferModeQosPolicy_save(&policy, &base, c); });
    EXPECT_EQ(saved.text,
              "<transfer_mode>\n   <shmem_ref_settings>\n      <enable_data_consistency_check>false"
              "</enable_data_consistency_check>\n   </shmem_ref_settings>\n</transfer_mode>\n");
    EXPECT_EQ(qostest::saveToString([&](VOXXMLSaveContext *c) { DDS_DataWriterTransferModeQosPolicy_save(&base, &base, c); }).text,
              "");
}

}  // namespace
