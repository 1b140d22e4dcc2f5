// The builtin QoS profile libraries: every profile and snippet resolves, and the writer, reader
// and participant QoS of each one hold the settings its snippets and its own elements give.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "provider/dds_c_qos_provider_impl.h"
#include "xml/dds_c_xml_builtin_qos.h"
#include "redevadi.h"
#include "test_support.h"

namespace {

using Writer = std::function<void(const DDS_DataWriterQos &)>;
using Reader = std::function<void(const DDS_DataReaderQos &)>;
using Participant = std::function<void(DDS_DomainParticipantQos &)>;

// Compares the two fields as they stand, without normalizing: 0 s with 1000000000 ns is not the
// same as 1 s with 0 ns.
bool sameDuration(const DDS_Duration_t &d, DDS_Long sec, DDS_UnsignedLong nanosec)
{
    return d.sec == sec && d.nanosec == nanosec;
}

// A macro rather than a function, so that a failure reports the caller's line and the text of the
// expression. D is evaluated again for the message, so it must have no side effects.
#define EXPECT_DURATION(D, SEC, NSEC) EXPECT_TRUE(sameDuration((D), (SEC), (NSEC))) << #D << " = " << (D).sec << "s " << (D).nanosec

std::string property(DDS_DomainParticipantQos &qos, const char *name)
{
    const DDS_Property_t *p = DDS_PropertyQosPolicyHelper_lookup_property(&qos.property, name);
    return p != nullptr && p->value != nullptr ? p->value : "<none>";
}

std::string writerProperty(const DDS_DataWriterQos &qos, const char *name)
{
    // Writer callbacks receive a const QoS but the lookup takes a non-const pointer, hence the
    // cast. Nothing is written through it here.
    const DDS_Property_t *p =
            DDS_PropertyQosPolicyHelper_lookup_property(const_cast<DDS_PropertyQosPolicy *>(&qos.property), name);
    return p != nullptr && p->value != nullptr ? p->value : "<none>";
}

// ---- What the snippets set ------------------------------------------------------------------------

void reliable(const DDS_DataWriterQos &w)
{
    EXPECT_EQ(w.reliability.kind, DDS_RELIABLE_RELIABILITY_QOS);
    EXPECT_DURATION(w.reliability.max_blocking_time, 5, 0u);
}
// The reader version checks the kind alone, since the blocking time concerns a writer's write
// call. Rows may therefore use it even where the writer's blocking time isn't the 5 s expected
// above.
void reliable(const DDS_DataReaderQos &r) { EXPECT_EQ(r.reliability.kind, DDS_RELIABLE_RELIABILITY_QOS); }

// A template, because writer and reader QoS are unrelated types that both have a history policy.
// The depth isn't checked, as it has no effect when all samples are kept.
template <typename Q>
void keepAll(const Q &q)
{
    EXPECT_EQ(q.history.kind, DDS_KEEP_ALL_HISTORY_QOS);
}
template <typename Q>
void keepLast(const Q &q, DDS_Long depth)
{
    EXPECT_EQ(q.history.kind, DDS_KEEP_LAST_HISTORY_QOS);
    EXPECT_EQ(q.history.depth, depth);
}

// Optimization.ReliabilityProtocol.Common, with the send window and heartbeat rate of a variant.
void protocolCommon(const DDS_DataWriterQos &w, DDS_Long window = 40, DDS_Long perMax = 10,
                    DDS_UnsignedLong heartbeatNs = 200000000, DDS_UnsignedLong fastNs = 20000000,
                    DDS_Long retries = 500)
{
    // The default arguments describe the Common snippet, and a variant passes only what it
    // changes, in order. HighRate, for example, passes 40, 10, 10000000, 1000000 and 1000: the
    // same window, heartbeats every 10 ms, fast ones every 1 ms and 1000 retries.
    const DDS_RtpsReliableWriterProtocol_t &p = w.protocol.rtps_reliable_writer;
    // One argument serves both bounds, so a profile passes only if its send window has a constant
    // size.
    EXPECT_EQ(p.min_send_window_size, window);
    EXPECT_EQ(p.max_send_window_size, window);
    EXPECT_EQ(p.heartbeats_per_max_samples, perMax);
    EXPECT_DURATION(p.heartbeat_period, 0, heartbeatNs);
    // The fast and the late-joiner period are expected to be equal, so a variant that changes one
    // must change the other or be checked by hand.
    EXPECT_DURATION(p.fast_heartbeat_period, 0, fastNs);
    EXPECT_DURATION(p.late_joiner_heartbeat_period, 0, fastNs);
    EXPECT_DURATION(p.max_nack_response_delay, 0, 0u);
    // The watermarks and the zero response delay above aren't parameters: they must hold for each
    // variant that goes through this function.
    EXPECT_EQ(p.high_watermark, 25);
    EXPECT_EQ(p.low_watermark, 10);
    EXPECT_EQ(p.max_heartbeat_retries, retries);
}
// The sample limit is a parameter because the keep-last profiles lift it. With both response
// delays at zero, a reader answers a heartbeat without waiting.
void protocolCommon(const DDS_DataReaderQos &r, DDS_Long maxSamples = 256)
{
    EXPECT_EQ(r.resource_limits.max_samples, maxSamples);
    EXPECT_DURATION(r.protocol.rtps_reliable_reader.min_heartbeat_response_delay, 0, 0u);
    EXPECT_DURATION(r.protocol.rtps_reliable_reader.max_heartbeat_response_delay, 0, 0u);
}

// Keeps the protocol defaults, so it suits only profiles with a window of 40 and heartbeats every
// 200 ms. Profiles that tune the protocol call reliable(), keepAll() and protocolCommon()
// separately instead.
void strictReliable(const DDS_DataWriterQos &w)
{
    reliable(w);
    keepAll(w);
    protocolCommon(w);
}
void strictReliable(const DDS_DataReaderQos &r)
{
    reliable(r);
    keepAll(r);
    protocolCommon(r);
}
// Differs from strictReliable in more than history: the send window must be unlimited instead of
// 40, while the heartbeat settings stay at the Common values. ReliableStreaming passes a depth of
// 100 instead of 1.
void keepLastReliable(const DDS_DataWriterQos &w, DDS_Long depth = 1)
{
    reliable(w);
    keepLast(w, depth);
    protocolCommon(w, DDS_LENGTH_UNLIMITED);
    EXPECT_EQ(w.resource_limits.max_samples, DDS_LENGTH_UNLIMITED);
}
// The unlimited value goes in as the reader's sample limit, so no separate resource limit check is
// needed as in the writer version.
void keepLastReliable(const DDS_DataReaderQos &r, DDS_Long depth = 1)
{
    reliable(r);
    keepLast(r, depth);
    protocolCommon(r, DDS_LENGTH_UNLIMITED);
}
void largeDataCache(const DDS_DataWriterQos &w)
{
    EXPECT_EQ(w.resource_limits.initial_samples, 1);
    // Properties are stored as text, so the number is compared as a string and must match digit
    // for digit.
    EXPECT_EQ(writerProperty(w, "dds.data_writer.history.memory_manager.fast_pool.pool_buffer_max_size"), "32768");
    EXPECT_EQ(w.publish_mode.kind, DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS);
}
// The default limit of 20 conflicts with the 256 that protocolCommon expects of a reader. A
// large-data row therefore can't also call strictReliable for its reader.
void largeDataCache(const DDS_DataReaderQos &r, DDS_Long maxSamples = 20)
{
    EXPECT_EQ(r.resource_limits.initial_samples, 1);
    EXPECT_EQ(r.resource_limits.max_samples, maxSamples);
    EXPECT_TRUE(r.reader_resource_limits.dynamically_allocate_fragmented_samples);
}
// Property limits and type object size that the Generic profiles share. A profile that changes one
// of these, such as a compatibility profile with a type object size of 0, must not use this check.
void genericCommon(DDS_DomainParticipantQos &p)
{
    EXPECT_EQ(p.resource_limits.participant_property_string_max_length, 4096);
    EXPECT_EQ(p.resource_limits.participant_property_list_max_length, 45);
    EXPECT_EQ(p.resource_limits.type_object_max_serialized_length, 8192);
}
// Includes genericCommon, so a row that names this function checks the shared participant limits
// as well as the three token buckets.
void flowControllers(DDS_DomainParticipantQos &p)
{
    genericCommon(p);
    for (const char *name : {"fast_flow", "medium_flow", "slow_flow"}) {
        // The controller's name sits between two "token_bucket" parts, as in
        // "dds.flow_controller.token_bucket.fast_flow.token_bucket.bytes_per_token". The period is
        // 10 ms for each of the three.
        const std::string prefix = std::string("dds.flow_controller.token_bucket.") + name + ".token_bucket.";
        EXPECT_EQ(property(p, (prefix + "bytes_per_token").c_str()), "8192") << name;
        EXPECT_EQ(property(p, (prefix + "period.nanosec").c_str()), "10000000") << name;
    }
    // With 8192 bytes per token, 128 tokens let the fast flow send up to 1048576 bytes in a burst
    // and 32 tokens let the medium flow send 262144. The slow flow gains 8 tokens, or 65536 bytes,
    // every 10 ms, which is about 6.5 MB per second.
    EXPECT_EQ(property(p, "dds.flow_controller.token_bucket.fast_flow.token_bucket.max_tokens"), "128");
    EXPECT_EQ(property(p, "dds.flow_controller.token_bucket.medium_flow.token_bucket.max_tokens"), "32");
    EXPECT_EQ(property(p, "dds.flow_controller.token_bucket.slow_flow.token_bucket.tokens_added_per_period"), "8");
}

// One profile and the checks for its three QoS kinds. A null callback means that the kind has no
// expected settings here, but the profile must still resolve for it.
struct Row {
    const char *library;
    const char *profile;
    Writer writer;
    Reader reader;
    Participant participant;
};

const char *const LIB = "BuiltinQosLib";
const char *const SNIPPETS = "BuiltinQosSnippetLib";

std::vector<Row> rows()
{
    // The overloaded helpers are wrapped in lambdas because a std::function can't choose between
    // overloads or apply default arguments. genericCommon and flowControllers have one signature
    // each and are passed by name.
    std::vector<Row> table = {
            // Snippets over the library defaults.
            {SNIPPETS, "Optimization.ReliabilityProtocol.Common", [](auto &w) { protocolCommon(w); },
             [](auto &r) { protocolCommon(r); }, nullptr},
            {SNIPPETS, "Optimization.ReliabilityProtocol.HighRate",
             [](auto &w) { protocolCommon(w, 40, 10, 10000000, 1000000, 1000); }, nullptr, nullptr},
            {SNIPPETS, "Optimization.ReliabilityProtocol.LowLatency", [](auto &w) { protocolCommon(w, 40, 40); },
             [](auto &r) {
                 EXPECT_DURATION(r.protocol.rtps_reliable_reader.heartbeat_suppression_duration, 0, 0u);
             },
             nullptr},
            {SNIPPETS, "Optimization.ReliabilityProtocol.LargeData", [](auto &w) { protocolCommon(w, 10, 10); },
             nullptr, nullptr},
            {SNIPPETS, "Optimization.Discovery.Common", nullptr, nullptr,
             [](auto &p) {
                 // A lease of 10 s with an assertion every 3 s leaves room for assertions at 3, 6
                 // and 9 s, so losing one or two doesn't end the lease.
                 EXPECT_DURATION(p.discovery_config.participant_liveliness_lease_duration, 10, 0u);
                 EXPECT_DURATION(p.discovery_config.participant_liveliness_assert_period, 3, 0u);
                 EXPECT_DURATION(p.discovery_config.max_liveliness_loss_detection_period, 6, 0u);
                 EXPECT_EQ(p.discovery_config.initial_participant_announcements, 3);
                 EXPECT_DURATION(p.discovery_config.publication_writer.fast_heartbeat_period, 1, 0u);
                 EXPECT_EQ(p.discovery_config.subscription_writer.max_bytes_per_nack_response, 2000);
             }},
            {SNIPPETS, "Optimization.Discovery.Endpoint.Fast", nullptr, nullptr,
             [](auto &p) {
                 EXPECT_DURATION(p.discovery_config.subscription_writer.late_joiner_heartbeat_period, 1, 0u);
                 EXPECT_EQ(p.discovery_config.publication_writer.max_heartbeat_retries, 30);
             }},
            {SNIPPETS, "Optimization.Transport.LargeBuffers", nullptr, nullptr,
             [](auto &p) {
                 // 2 MiB for shared memory and 1 MiB for the UDP socket, compared as text like
                 // other properties.
                 EXPECT_EQ(property(p, "dds.transport.shmem.builtin.receive_buffer_size"), "2097152");
                 EXPECT_EQ(property(p, "dds.transport.UDPv4.builtin.recv_socket_buffer_size"), "1048576");
             }},
            {SNIPPETS, "QosPolicy.PublishMode.Asynchronous",
             [](auto &w) { EXPECT_EQ(w.publish_mode.kind, DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS); }, nullptr, nullptr},
            {SNIPPETS, "QosPolicy.Durability.Transient",
             [](auto &w) {
                 // The durability service settings are checked on the writer alone; the reader has
                 // only the kind to match.
                 EXPECT_EQ(w.durability.kind, DDS_TRANSIENT_DURABILITY_QOS);
                 EXPECT_EQ(w.durability_service.history_kind, DDS_KEEP_LAST_HISTORY_QOS);
                 EXPECT_EQ(w.durability_service.history_depth, 1);
                 EXPECT_EQ(w.durability_service.max_instances, DDS_LENGTH_UNLIMITED);
             },
             [](auto &r) { EXPECT_EQ(r.durability.kind, DDS_TRANSIENT_DURABILITY_QOS); }, nullptr},
            {SNIPPETS, "QosPolicy.Batching.Enable",
             [](auto &w) {
                 // The sample count is unlimited, so a batch is closed by its 30720 bytes or by
                 // the 10 ms flush delay, whichever comes first.
                 EXPECT_TRUE(w.batch.enable);
                 EXPECT_EQ(w.batch.max_data_bytes, 30720);
                 EXPECT_EQ(w.batch.max_samples, DDS_LENGTH_UNLIMITED);
                 EXPECT_DURATION(w.batch.max_flush_delay, 0, 10000000u);
             },
             nullptr, nullptr},
            {SNIPPETS, "QosPolicy.SerializedTypes.Disable", nullptr, nullptr,
             [](auto &p) {
                 // Both limits must be zero, where genericCommon expects 8192 for the type object.
                 EXPECT_EQ(p.resource_limits.type_code_max_serialized_length, 0);
                 EXPECT_EQ(p.resource_limits.type_object_max_serialized_length, 0);
             }},
            {SNIPPETS, "QosPolicy.Compression.Disable",
             [](auto &w) { EXPECT_EQ(w.representation.compression_settings.compression_ids, 0u); }, nullptr,
             nullptr},
            {SNIPPETS, "Feature.AutoTuning.Enable",
             [](auto &w) {
                 // The batch flag stays off in the QoS, since turbo mode is requested through a
                 // property. The throttle is a participant property, so this snippet has to be
                 // applied to both entities.
                 EXPECT_FALSE(w.batch.enable);
                 EXPECT_EQ(writerProperty(w, "dds.data_writer.enable_turbo_mode"), "true");
             },
             nullptr,
             [](auto &p) { EXPECT_EQ(property(p, "dds.domain_participant.auto_throttle.enable"), "true"); }},
            {SNIPPETS, "Feature.Monitoring.Enable", nullptr, nullptr,
             [](auto &p) {
                 // Larger than the 8192 of genericCommon, so a profile that adds monitoring on top
                 // of the Generic ones can't reuse that check.
                 EXPECT_EQ(p.resource_limits.type_object_max_serialized_length, 35840);
                 EXPECT_EQ(property(p, "vox.monitor.library"), "voxmonitoring");
                 EXPECT_EQ(property(p, "vox.monitor.config.writer_pool_buffer_max_size"), "4096");
             }},
            {SNIPPETS, "Feature.LightweightSecurity.Enable", nullptr, nullptr,
             [](auto &p) {
                 EXPECT_EQ(property(p, "com.vox.serv.secure.library"), "kovalightweightsecurity");
                 EXPECT_EQ(property(p, "com.vox.serv.secure.create_function"),
                           "VOX_SecurityLightweight_PluginSuite_create");
             }},
            {SNIPPETS, "Feature.TopicQuery.Enable",
             [](auto &w) {
                 EXPECT_TRUE(w.topic_query_dispatch.enable);
                 EXPECT_DURATION(w.topic_query_dispatch.publication_period, 1, 0u);
                 EXPECT_EQ(w.topic_query_dispatch.samples_per_period, 100);
             },
             nullptr, nullptr},
            {SNIPPETS, "Transport.TCP.LAN.Client", nullptr, nullptr,
             [](auto &p) {
                 // No builtin transport may remain: the TCP transport is defined through
                 // properties instead. The cast gives both sides of the comparison the mask's own
                 // type.
                 EXPECT_EQ(p.transport_builtin.mask, static_cast<DDS_TransportBuiltinKindMask>(DDS_TRANSPORTBUILTIN_MASK_NONE));
                 EXPECT_EQ(DDS_StringSeq_get_length(&p.discovery.initial_peers), 1);
                 EXPECT_EQ(property(p, "dds.transport.TCPv4.tcp1.parent.classid"), "KOVA_TRANSPORT_CLASSID_TCPV4_LAN");
             }},
            {SNIPPETS, "Transport.UDP.WAN",
             [](auto &w) { EXPECT_EQ(w.publish_mode.kind, DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS); }, nullptr,
             [](auto &p) {
                 // Asynchronous publishing is expected twice, on the user's writer and on the
                 // discovery writer for publications, because they are separate settings.
                 EXPECT_EQ(p.transport_builtin.mask, static_cast<DDS_TransportBuiltinKindMask>(DDS_TRANSPORTBUILTIN_UDPv4_WAN));
                 EXPECT_EQ(property(p, "dds.transport.UDPv4_WAN.builtin.parent.message_size_max"), "1400");
                 EXPECT_EQ(p.discovery_config.publication_writer_publish_mode.kind, DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS);
             }},
            {SNIPPETS, "Compatibility.VelmoraBrisk.Version243",
             [](auto &w) { EXPECT_EQ(w.liveliness.kind, DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS); },
             [](auto &r) { EXPECT_EQ(r.liveliness.kind, DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS); },
             [](auto &p) {
                 // The mask must equal UDPv4 exactly, so a profile that merely added it to other
                 // transports would fail.
                 EXPECT_EQ(p.transport_builtin.mask, static_cast<DDS_TransportBuiltinKindMask>(DDS_TRANSPORTBUILTIN_UDPv4));
             }},
            {SNIPPETS, "Compatibility.510Transport.Enable", nullptr, nullptr,
             [](auto &p) { EXPECT_EQ(property(p, "dds.transport.use_510_compatible_locator_kinds"), "true"); }},

            // The root baseline and what later baselines change.
            {LIB, "Baseline.Root",
             [](auto &w) {
                 // Writers are reliable by default while readers are best effort. The two still
                 // match, since a writer may offer more than a reader asks for.
                 EXPECT_EQ(w.reliability.kind, DDS_RELIABLE_RELIABILITY_QOS);
                 EXPECT_DURATION(w.protocol.rtps_reliable_writer.heartbeat_period, 3, 0u);
                 EXPECT_EQ(w.protocol.rtps_reliable_writer.heartbeats_per_max_samples, 8);
                 EXPECT_EQ(w.protocol.rtps_reliable_writer.max_bytes_per_nack_response, 131072);
                 EXPECT_TRUE(w.writer_data_lifecycle.autodispose_unregistered_instances);
             },
             [](auto &r) {
                 EXPECT_EQ(r.reliability.kind, DDS_BEST_EFFORT_RELIABILITY_QOS);
                 EXPECT_EQ(r.resource_limits.initial_samples, 32);
                 EXPECT_DURATION(r.protocol.rtps_reliable_reader.nack_period, 5, 0u);
                 EXPECT_EQ(r.reader_resource_limits.max_samples_per_read, 1024);
             },
             [](auto &p) {
                 EXPECT_EQ(property(p, "dds.transport.UDPv4.builtin.parent.message_size_max"), "9216");
                 // Ten times the lease of Optimization.Discovery.Common, so a profile that pulls
                 // in that snippet is visibly different from the root.
                 EXPECT_DURATION(p.discovery_config.participant_liveliness_lease_duration, 100, 0u);
                 EXPECT_EQ(p.discovery_config.initial_participant_announcements, 5);
             }},
            {LIB, "Baseline",
             [](auto &w) {
                 // The opposite of Baseline.Root, which shows that a later baseline overrode the
                 // inherited value. The participant's message size does the same, going from 9216
                 // to 65507.
                 EXPECT_FALSE(w.writer_data_lifecycle.autodispose_unregistered_instances);
                 EXPECT_EQ(w.service.kind, DDS_NO_SERVICE_QOS);
                 EXPECT_EQ(w.type_support.cdr_padding_kind, DDS_AUTO_CDR_PADDING);
                 EXPECT_EQ(w.liveliness.assertions_per_lease_duration, 3);
                 EXPECT_EQ(w.destination_order.scope, DDS_INSTANCE_SCOPE_DESTINATIONORDER_QOS);
                 EXPECT_DURATION(w.topic_query_dispatch.publication_period, 1, 0u);
                 // Most values in this row come from different baseline versions. Where one equals
                 // the library default, this check can't show that the profile states it;
                 // EachBaselineVersionStatesItsChanges looks at the text for that.
                 EXPECT_EQ(w.durability.storage_settings.journal_kind, DDS_WAL_PERSISTENT_JOURNAL);
                 EXPECT_EQ(w.durability.storage_settings.writer_sample_cache_allocation.max_count, 32);
                 EXPECT_EQ(w.representation.compression_settings.writer_compression_threshold, 8192);
             },
             [](auto &r) {
                 EXPECT_EQ(r.service.kind, DDS_NO_SERVICE_QOS);
                 EXPECT_EQ(r.type_consistency.kind, DDS_AUTO_TYPE_COERCION);
                 EXPECT_EQ(r.reader_resource_limits.max_topic_queries, DDS_LENGTH_UNLIMITED);
                 EXPECT_TRUE(r.reader_resource_limits.keep_minimum_state_for_instances);
                 EXPECT_EQ(r.durability.storage_settings.reader_checkpoint_frequency, 1u);
             },
             [](auto &p) {
                 EXPECT_EQ(property(p, "dds.transport.UDPv4.builtin.parent.message_size_max"), "65507");
                 EXPECT_EQ(p.wire_protocol.rtps_auto_id_kind, DDS_RTPS_AUTO_ID_FROM_UUID);
                 EXPECT_EQ(p.resource_limits.type_code_max_serialized_length, 0);
                 EXPECT_TRUE(p.discovery.enable_endpoint_discovery);
                 EXPECT_TRUE(p.discovery_config.publication_reader_resource_limits.dynamically_allocate_fragmented_samples);
                 // A zero delay is a real setting and not the absence of one, since an unset delay
                 // could just as well be infinite.
                 EXPECT_DURATION(p.discovery_config.subscription_writer_data_lifecycle.autopurge_unregistered_instances_delay,
                                 0, 0u);
                 // 250 ms for the fast heartbeat here, against the 1 s that Discovery.Common gives
                 // the publication writer.
                 EXPECT_DURATION(p.discovery_config.secure_volatile_writer.fast_heartbeat_period, 0, 250000000u);
                 EXPECT_DURATION(p.discovery_config.service_request_writer.heartbeat_period, 3, 0u);
                 EXPECT_DURATION(p.database.shutdown_cleanup_period, 0, 10000000u);
                 EXPECT_EQ(p.discovery_config.new_remote_participant_announcements, 2);
             }},

            // Generic profiles.
            {LIB, "Generic.Common", nullptr, nullptr, genericCommon},
            {LIB, "Generic.StrictReliable", [](auto &w) { strictReliable(w); }, [](auto &r) { strictReliable(r); },
             genericCommon},
            {LIB, "Generic.KeepLastReliable", [](auto &w) { keepLastReliable(w); },
             [](auto &r) { keepLastReliable(r); }, genericCommon},
            {LIB, "Generic.BestEffort",
             [](auto &w) {
                 EXPECT_EQ(w.reliability.kind, DDS_BEST_EFFORT_RELIABILITY_QOS);
                 // The depth of 100 applies to writer and reader alike, which sets this profile
                 // apart from the keep-last default of 1.
                 keepLast(w, 100);
             },
             [](auto &r) {
                 EXPECT_EQ(r.reliability.kind, DDS_BEST_EFFORT_RELIABILITY_QOS);
                 keepLast(r, 100);
             },
             genericCommon},
            {LIB, "Generic.StrictReliable.HighThroughput",
             [](auto &w) {
                 // strictReliable can't be used for this writer: it expects heartbeats every 200
                 // ms, and this profile takes the HighRate values. The reader isn't tuned and
                 // still passes the whole check.
                 reliable(w);
                 keepAll(w);
                 protocolCommon(w, 40, 10, 10000000, 1000000, 1000);
                 EXPECT_TRUE(w.batch.enable);
             },
             [](auto &r) { strictReliable(r); }, nullptr},
            {LIB, "Generic.StrictReliable.LowLatency", [](auto &w) { protocolCommon(w, 40, 40); },
             [](auto &r) {
                 // The suppression setting comes on top of the strict reliable reader settings, so
                 // the variant must add it without changing history or sample limits.
                 strictReliable(r);
                 EXPECT_DURATION(r.protocol.rtps_reliable_reader.heartbeat_suppression_duration, 0, 0u);
             },
             nullptr},
            {LIB, "Generic.Participant.LargeData",
             [](auto &w) {
                 strictReliable(w);
                 // With no flow chosen, the writer stays on the default controller although the
                 // participant defines three others. The FastFlow and SlowFlow profiles differ in
                 // this name.
                 EXPECT_STREQ(w.publish_mode.flow_controller_name, DDS_DEFAULT_FLOW_CONTROLLER_NAME);
             },
             nullptr, flowControllers},
            {LIB, "Generic.StrictReliable.LargeData",
             [](auto &w) {
                 // The window drops from 40 to 10, so the three parts are checked one by one
                 // instead of through strictReliable.
                 reliable(w);
                 keepAll(w);
                 protocolCommon(w, 10, 10);
                 largeDataCache(w);
             },
             [](auto &r) {
                 // protocolCommon is left out on purpose, because the limit here is 20 samples and
                 // not 256.
                 reliable(r);
                 keepAll(r);
                 largeDataCache(r);
             },
             flowControllers},
            {LIB, "Generic.KeepLastReliable.LargeData",
             [](auto &w) {
                 // Not keepLastReliable, which would demand an unlimited send window: the
                 // LargeData protocol sets 10 here. The sample limit is still unlimited, as in
                 // other keep-last profiles.
                 reliable(w);
                 keepLast(w, 1);
                 protocolCommon(w, 10, 10);
                 largeDataCache(w);
                 EXPECT_EQ(w.resource_limits.max_samples, DDS_LENGTH_UNLIMITED);
             },
             [](auto &r) { largeDataCache(r, DDS_LENGTH_UNLIMITED); }, nullptr},
            {LIB, "Generic.KeepLastReliable.LargeData.SlowFlow",
             [](auto &w) { EXPECT_STREQ(w.publish_mode.flow_controller_name, "dds.flow_controller.token_bucket.slow_flow"); },
             nullptr, nullptr},
            {LIB, "Generic.StrictReliable.LargeData.FastFlow",
             [](auto &w) { EXPECT_STREQ(w.publish_mode.flow_controller_name, "dds.flow_controller.token_bucket.fast_flow"); },
             nullptr, nullptr},
            {LIB, "Generic.KeepLastReliable.Transient",
             [](auto &w) {
                 // Transient durability must be an addition only, so the whole keep-last check has
                 // to pass unchanged beside it.
                 keepLastReliable(w);
                 EXPECT_EQ(w.durability.kind, DDS_TRANSIENT_DURABILITY_QOS);
             },
             nullptr, nullptr},
            {LIB, "Generic.AutoTuning",
             [](auto &w) {
                 // The lower bound of the window isn't checked, since protocolCommon's rule of
                 // equal bounds is not assumed for a window that may be adjusted.
                 EXPECT_EQ(w.protocol.rtps_reliable_writer.max_send_window_size, 100);
                 EXPECT_DURATION(w.protocol.rtps_reliable_writer.heartbeat_period, 0, 10000000u);
                 EXPECT_EQ(writerProperty(w, "dds.data_writer.auto_throttle.enable"), "true");
             },
             nullptr, nullptr},
            {LIB, "Generic.Security", nullptr, nullptr,
             [](auto &p) {
                 // The plugin library differs from the one of the lightweight snippet, so this
                 // also shows which of the two was applied.
                 genericCommon(p);
                 EXPECT_EQ(property(p, "com.vox.serv.secure.library"), "kovasecurity");
                 EXPECT_DURATION(p.discovery_config.publication_writer.fast_heartbeat_period, 1, 0u);
             }},
            {LIB, "Generic.VelmoraBriskCompatibility",
             [](auto &w) { EXPECT_EQ(w.representation.compression_settings.compression_ids, 0u); }, nullptr,
             [](auto &p) {
                 // Zero rather than the 8192 of genericCommon, so the shared check is not used for
                 // this participant.
                 EXPECT_EQ(p.resource_limits.type_object_max_serialized_length, 0);
                 EXPECT_EQ(property(p, "dds.transport.UDPv4.builtin.parent.message_size_max"), "8192");
             }},
            {LIB, "Generic.OtherDDSVendorCompatibility", nullptr, nullptr,
             [](auto &p) {
                 // An infinite duration has its own constants for seconds and nanoseconds, and
                 // sameDuration compares both, so a large finite period would not pass.
                 EXPECT_DURATION(p.discovery_config.default_domain_announcement_period, DDS_DURATION_INFINITE_SEC,
                                 DDS_DURATION_INFINITE_NSEC);
             }},
            {LIB, "Generic.MinimalMemoryFootprint",
             [](auto &w) {
                 // The kind is checked directly because reliable() would also require a blocking
                 // time of 5 s. The reader overload has no such check and can be used below.
                 EXPECT_EQ(w.reliability.kind, DDS_RELIABLE_RELIABILITY_QOS);
                 keepAll(w);
                 EXPECT_EQ(w.resource_limits.initial_samples, 1);
             },
             [](auto &r) {
                 reliable(r);
                 keepAll(r);
             },
             [](auto &p) {
                 EXPECT_EQ(p.transport_builtin.mask, static_cast<DDS_TransportBuiltinKindMask>(DDS_TRANSPORTBUILTIN_UDPv4));
                 // The starting count is 1 so that little is allocated before it is needed.
                 EXPECT_EQ(p.resource_limits.local_writer_allocation.initial_count, 1);
                 EXPECT_EQ(p.resource_limits.participant_user_data_max_length, 8);
             }},

            // Patterns.
            {LIB, "Pattern.PeriodicData",
             [](auto &w) {
                 keepLast(w, 100);
                 // The writer offers 4 s and the reader asks for 10 s. DDS matches them only if
                 // the offered period is no longer than the requested one, so swapping the two
                 // values would keep the endpoints apart.
                 EXPECT_DURATION(w.deadline.period, 4, 0u);
             },
             [](auto &r) { EXPECT_DURATION(r.deadline.period, 10, 0u); }, nullptr},
            {LIB, "Pattern.ReliableStreaming", [](auto &w) { keepLastReliable(w, 100); },
             [](auto &r) { keepLastReliable(r, 100); }, nullptr},
            {LIB, "Pattern.AlarmEvent",
             [](auto &w) {
                 strictReliable(w);
                 // Follows the same rule as a deadline: the 4 s lease offered must not exceed the
                 // 10 s requested by the reader.
                 EXPECT_DURATION(w.liveliness.lease_duration, 4, 0u);
             },
             [](auto &r) { EXPECT_DURATION(r.liveliness.lease_duration, 10, 0u); }, nullptr},
            {LIB, "Pattern.LastValueCache",
             [](auto &w) {
                 keepLastReliable(w);
                 // Both sides need this kind: the writer keeps its last sample for late joiners,
                 // and a volatile reader would not ask for it.
                 EXPECT_EQ(w.durability.kind, DDS_TRANSIENT_LOCAL_DURABILITY_QOS);
             },
             [](auto &r) { EXPECT_EQ(r.durability.kind, DDS_TRANSIENT_LOCAL_DURABILITY_QOS); }, nullptr},
    };
    // The experimental library resolves as the library it names.
    table.push_back({"BuiltinQosLibExp", "Generic.StrictReliable", [](auto &w) { strictReliable(w); },
                     [](auto &r) { strictReliable(r); }, genericCommon});
    return table;
}

// Each test gets a fresh provider that has loaded its profiles, so nothing one test does to a
// provider reaches the next.
class BuiltinQosProfilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DDS_ProfileQosPolicy policy;
        DDS_ProfileQosPolicy_initialize(&policy);
        // With environment, resource and user profiles ignored, files on the machine can't add to
        // or override the builtin libraries. Without this, results and the profile count could
        // depend on where the test runs.
        policy.ignore_environment_profile = DDS_BOOLEAN_TRUE;
        policy.ignore_resource_profile = DDS_BOOLEAN_TRUE;
        policy.ignore_user_profile = DDS_BOOLEAN_TRUE;
        provider_ = DDS_QosProvider_new(&policy);
        DDS_ProfileQosPolicy_finalize(&policy);
        ASSERT_NE(provider_, nullptr);
        ASSERT_EQ(DDS_QosProvider_load_profilesI(provider_, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    }
    void TearDown() override { DDS_QosProvider_delete(provider_); }

    DDS_QosProvider *provider_ = nullptr;
};

// Resolves writer, reader and participant QoS for each row in turn, whether or not the row has a
// check for them. A failed lookup stops the test, while a failed setting is only recorded, so the
// remaining rows still run.
TEST_F(BuiltinQosProfilesTest, EachProfileResolvesToTheSettingsOfItsSnippetsAndItsOwn)
{
    for (const Row &row : rows()) {
        // The checks live in helpers shared by many rows, so a failing line alone wouldn't tell
        // which profile it was. The trace adds, for example, "BuiltinQosLib::Generic.Common".
        SCOPED_TRACE(std::string(row.library) + "::" + row.profile);
        DDS_DataWriterQos writer;
        DDS_DataWriterQos_initialize(&writer);
        ASSERT_EQ(DDS_QosProvider_get_datawriter_qos_from_profile(provider_, &writer, row.library, row.profile, nullptr),
                  DDS_RETCODE_OK);
        // A row's null callback becomes an empty std::function, and calling one of those throws,
        // so it is tested first.
        if (row.writer) {
            row.writer(writer);
        }
        // The checks read strings owned by the QoS, such as the flow controller name, so the QoS
        // is released only after they have run.
        DDS_DataWriterQos_finalize(&writer);
        DDS_DataReaderQos reader;
        DDS_DataReaderQos_initialize(&reader);
        ASSERT_EQ(DDS_QosProvider_get_datareader_qos_from_profile(provider_, &reader, row.library, row.profile, nullptr),
                  DDS_RETCODE_OK);
        if (row.reader) {
            row.reader(reader);
        }
        DDS_DataReaderQos_finalize(&reader);
        DDS_DomainParticipantQos participant;
        DDS_DomainParticipantQos_initialize(&participant);
        ASSERT_EQ(DDS_QosProvider_get_participant_qos_from_profile(provider_, &participant, row.library, row.profile),
                  DDS_RETCODE_OK);
        // This callback gets the QoS as non-const because of the property lookups.
        if (row.participant) {
            row.participant(participant);
        }
        DDS_DomainParticipantQos_finalize(&participant);
    }
}

// The baselines state what each version changed, also where the value equals this library's
// default (so resolving alone cannot tell): each version's profile text names its settings.
TEST_F(BuiltinQosProfilesTest, EachBaselineVersionStatesItsChanges)
{
    std::string document;
    // The pieces are joined before searching, since an element or even a tag may run across the
    // boundary between two of them.
    for (const char *piece : DDS_BUILTIN_XML) {
        document += piece;
    }
    // Returns the text between a profile's opening tag and the next closing tag, or an empty
    // string if there is no such profile. Inherited settings are not part of it, which is what the
    // test is after.
    auto profileText = [&](const std::string &name) {
        // The quote after the name rules out longer names: "Baseline" does not match
        // "Baseline.Root". The closing bracket is left out because other attributes may follow.
        const std::size_t start = document.find("<qos_profile name=\"" + name + "\"");
        if (start == std::string::npos) {
            return std::string();
        }
        // substr takes a length, so the start is subtracted: from 100 to a closing tag at 700
        // gives 600 characters, without the closing tag itself.
        return document.substr(start, document.find("</qos_profile>", start) - start);
    };
    // Entries are plain text fragments. Where the value matters, the fragment runs on to the next
    // "<", so that "<domain_id>2<" does not accept 20. Otherwise the opening tag is enough to show
    // that the version states the setting.
    const std::vector<std::pair<const char *, std::vector<const char *>>> changes = {
            {"Baseline.5.1.0", {"<cdr_padding_kind>AUTO_CDR_PADDING<", "<ignore_default_domain_announcements>"}},
            {"Baseline.5.2.0",
             {"<enable_endpoint_discovery>true<", "<dynamically_allocate_fragmented_samples>true<",
              "<subscription_writer_data_lifecycle>", "<kind>NO_SERVICE_QOS<"}},
            {"Baseline.5.3.0", {"<service_request_writer>", "<service_request_reader>", "<topic_query_dispatch>",
                                "<max_topic_queries>", "<check_crc>false<"}},
            {"Baseline.6.0.0", {"AUTO_DATA_REPRESENTATION", "<writer_data_tag_list_max_length>",
                                "<writer_loaned_sample_allocation>", "<shmem_ref_settings>"}},
            {"Baseline.6.1.0", {"<secure_volatile_writer>", "<secure_volatile_reader>", "<compression_ids>MASK_ALL<"}},
            {"Baseline.7.0.0", {"<participant_configuration_writer>", "<participant_configuration_reader>",
                                "<shutdown_cleanup_period>"}},
            {"Baseline.7.1.0", {"<participant_factory_qos>", "<domain_id>2<", "<max_historical_logs>128<",
                                "NO_RECOVER_INSTANCE_STATE_CONSISTENCY"}},
            {"Baseline.7.2.0", {"<user_forwarding_level>WARNING<", "<collector_initial_peers>",
                                "<journal_kind>WAL<", "<reader_checkpoint_frequency>1<"}},
    };
    for (const auto &[profile, tags] : changes) {
        const std::string text = profileText(profile);
        // An absent profile stops the test here, because each of its tags would otherwise be
        // reported as lacking.
        ASSERT_FALSE(text.empty()) << profile;
        for (const char *tag : tags) {
            EXPECT_NE(text.find(tag), std::string::npos) << profile << " lacks " << tag;
        }
    }

    DDS_DomainParticipantFactoryQos factory;
    DDS_DomainParticipantFactoryQos_initialize(&factory);
    // The factory QoS has no place in the row table, so its values are checked here. Baseline must
    // yield the domain 2 that the text of Baseline.7.1.0 states.
    ASSERT_EQ(DDS_QosProvider_get_participant_factory_qos_from_profile(provider_, &factory, LIB, "Baseline"),
              DDS_RETCODE_OK);
    // A reference into the factory QoS, so it must not be used after the finalize call below.
    const DDS_MonitoringQosPolicy &m = factory.monitoring;
    EXPECT_FALSE(m.enable);
    EXPECT_EQ(m.distribution_settings.dedicated_participant.domain_id, 2);
    EXPECT_DURATION(m.distribution_settings.periodic_settings.polling_period, 5, 0u);
    // 31 is binary 11111, a mask with its five lowest bits set and not a single level.
    EXPECT_EQ(m.telemetry_data.logs.user_forwarding_level, 31u);  // WARNING and above
    DDS_DomainParticipantFactoryQos_finalize(&factory);
}

// Every profile of the three libraries resolves for every entity kind, and the experimental
// profiles equal the ones they name.
TEST_F(BuiltinQosProfilesTest, EveryBuiltinProfileResolves)
{
    // One sequence is reused for the three libraries and released once after the loop.
    DDS_StringSeq names = DDS_SEQUENCE_INITIALIZER;
    std::size_t count = 0;
    for (const char *library : {"BuiltinQosSnippetLib", "BuiltinQosLib", "BuiltinQosLibExp"}) {
        ASSERT_EQ(DDS_QosProvider_get_qos_profiles(provider_, &names, library), DDS_RETCODE_OK);
        // i restarts for each library while count runs on, so it ends as the total over the three.
        for (DDS_Long i = 0; i < DDS_StringSeq_get_length(&names); ++i, ++count) {
            const char *profile = DDS_StringSeq_get(&names, i);
            SCOPED_TRACE(std::string(library) + "::" + profile);
            DDS_DataWriterQos writer;
            DDS_DataWriterQos_initialize(&writer);
            // EXPECT rather than ASSERT, so one profile that fails to resolve doesn't hide the
            // others and the finalize calls are still reached.
            EXPECT_EQ(DDS_QosProvider_get_datawriter_qos_from_profile(provider_, &writer, library, profile, nullptr),
                      DDS_RETCODE_OK);
            // The library is wrapped in a std::string because comparing the two char pointers
            // would compare addresses and not text.
            if (std::string(library) == "BuiltinQosLibExp") {
                DDS_DataWriterQos named;
                DDS_DataWriterQos_initialize(&named);
                EXPECT_EQ(DDS_QosProvider_get_datawriter_qos_from_profile(provider_, &named, "BuiltinQosLib", profile,
                                                                          nullptr),
                          DDS_RETCODE_OK);
                // Compares the whole writer QoS and not chosen fields, so any difference between
                // an experimental profile and the one it names fails.
                EXPECT_TRUE(DDS_DataWriterQos_equals(&writer, &named));
                DDS_DataWriterQos_finalize(&named);
            }
            DDS_DataWriterQos_finalize(&writer);
            DDS_DomainParticipantQos participant;
            DDS_DomainParticipantQos_initialize(&participant);
            EXPECT_EQ(DDS_QosProvider_get_participant_qos_from_profile(provider_, &participant, library, profile),
                      DDS_RETCODE_OK);
            DDS_DomainParticipantQos_finalize(&participant);
        }
    }
    DDS_StringSeq_finalize(&names);
    // The terms follow the order of the loop: 41 snippets, 50 library profiles and 28 experimental
    // ones, 119 in all. Adding or removing a builtin profile means changing its term, and an empty
    // name list can't pass unnoticed.
    EXPECT_EQ(count, 41u + 50u + 28u);
}

}  // namespace
