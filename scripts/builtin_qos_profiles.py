#!/usr/bin/env python3
"""Writes the builtin QoS profile documents (src/xml/dds_c_xml_builtin_qos.cpp and the piece
counts in src/xml/dds_c_xml_builtin_qos.h) from the table of profiles below.

Two documents: the root baseline (library BuiltinQosLib with Baseline.Root) and the builtin
document (BuiltinQosSnippetLib, the rest of BuiltinQosLib, BuiltinQosLibExp). Each profile is one
piece of its document. Run from the top of the tree: scripts/builtin_qos_profiles.py
"""
import os
import sys

SNIPPET_LIB = "BuiltinQosSnippetLib"
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")

# ---- Element helpers ---------------------------------------------------------------------------


def el(tag, *children):
    return "<%s>%s</%s>" % (tag, "".join(str(c) for c in children), tag)


def dur(sec, nanosec=0):
    return "<sec>%s</sec><nanosec>%s</nanosec>" % (sec, nanosec)


def ms(value):
    return dur(value // 1000, (value % 1000) * 1000000)


def prop(name, value, propagate=None):
    extra = "" if propagate is None else el("propagate", propagate)
    return el("element", el("name", name), el("value", value), extra)


def props(*elements):
    return el("property", el("value", *elements))


def writer(*c):
    return el("datawriter_qos", *c)


def reader(*c):
    return el("datareader_qos", *c)


def participant(*c):
    return el("domain_participant_qos", *c)


def reliable_writer(**fields):
    return el("protocol", el("rtps_reliable_writer", *(el(k, v) for k, v in fields.items())))


def reliable_reader(**fields):
    return el("protocol", el("rtps_reliable_reader", *(el(k, v) for k, v in fields.items())))


def discovery(*c):
    return el("discovery_config", *c)


def allocation(tag, initial, maximum, increment):
    return el(tag, el("initial_count", initial), el("max_count", maximum), el("incremental_count", increment))


# ---- BuiltinQosSnippetLib ----------------------------------------------------------------------

COMMON = SNIPPET_LIB + "::Optimization.ReliabilityProtocol.Common"


def flow_controller(name, tokens):
    prefix = "dds.flow_controller.token_bucket." + name
    return [
        participant(props(
            prop(prefix + ".token_bucket.max_tokens", tokens),
            prop(prefix + ".token_bucket.tokens_added_per_period", tokens),
            prop(prefix + ".token_bucket.bytes_per_token", 8192),
            prop(prefix + ".token_bucket.period.sec", 0),
            prop(prefix + ".token_bucket.period.nanosec", 10000000))),
        writer(el("publish_mode", el("flow_controller_name", prefix))),
    ]


def tcp_client(kind, class_id, extra):
    return [participant(
        el("transport_builtin", el("mask", "MASK_NONE")),
        el("discovery", el("initial_peers", el("element", "%s://&lt;address&gt;:&lt;port&gt;" % kind))) if kind else "",
        props(prop("dds.transport.load_plugins", "dds.transport.TCPv4.tcp1"),
              prop("dds.transport.TCPv4.tcp1.library", "kovatransporttcp"),
              prop("dds.transport.TCPv4.tcp1.create_function", "KOVA_Transport_TCPv4_create"),
              prop("dds.transport.TCPv4.tcp1.parent.classid", class_id),
              *extra))]


def avoid_ip_fragmentation():
    asynchronous = el("kind", "ASYNCHRONOUS_PUBLISH_MODE_QOS")
    return [
        participant(
            discovery(el("publication_writer_publish_mode", asynchronous),
                      el("subscription_writer_publish_mode", asynchronous),
                      el("secure_volatile_writer_publish_mode", asynchronous),
                      el("service_request_writer_publish_mode", asynchronous)),
            props(prop("dds.transport.UDPv4.builtin.parent.message_size_max", 1400),
                  prop("dds.transport.UDPv6.builtin.parent.message_size_max", 1400),
                  prop("dds.transport.UDPv4_WAN.builtin.parent.message_size_max", 1400))),
        writer(el("publish_mode", asynchronous)),
    ]


def sys_info(name):
    return prop("dds.sys_info." + name, "", "false")


# (name, base-name element list, content pieces)
SNIPPETS = [
    ("Optimization.ReliabilityProtocol.Common", [], [
        writer(reliable_writer(min_send_window_size=40, max_send_window_size=40, heartbeats_per_max_samples=10,
                               heartbeat_period=ms(200), fast_heartbeat_period=ms(20),
                               late_joiner_heartbeat_period=ms(20), max_nack_response_delay=dur(0),
                               high_watermark=25, low_watermark=10, max_heartbeat_retries=500)),
        reader(el("resource_limits", el("max_samples", 256)),
               reliable_reader(max_heartbeat_response_delay=dur(0), min_heartbeat_response_delay=dur(0))),
    ]),
    ("Optimization.ReliabilityProtocol.KeepAll", [COMMON], []),
    ("Optimization.ReliabilityProtocol.KeepLast", [COMMON], [
        writer(el("resource_limits", el("max_samples", "LENGTH_UNLIMITED")),
               reliable_writer(min_send_window_size="LENGTH_UNLIMITED", max_send_window_size="LENGTH_UNLIMITED")),
        reader(el("resource_limits", el("max_samples", "LENGTH_UNLIMITED"))),
    ]),
    ("Optimization.ReliabilityProtocol.HighRate", [COMMON], [
        writer(reliable_writer(heartbeat_period=ms(10), fast_heartbeat_period=ms(1),
                               late_joiner_heartbeat_period=ms(1), max_heartbeat_retries=1000)),
    ]),
    ("Optimization.ReliabilityProtocol.LowLatency", [COMMON], [
        writer(reliable_writer(min_send_window_size=40, max_send_window_size=40, heartbeats_per_max_samples=40)),
        reader(reliable_reader(heartbeat_suppression_duration=dur(0))),
    ]),
    ("Optimization.ReliabilityProtocol.LargeData", [COMMON], [
        writer(reliable_writer(min_send_window_size=10, max_send_window_size=10, heartbeats_per_max_samples=10)),
    ]),
    ("Optimization.DataCache.LargeData.DynamicMemAlloc", [], [
        writer(el("resource_limits", el("initial_samples", 1)),
               props(prop("dds.data_writer.history.memory_manager.fast_pool.pool_buffer_max_size", 32768),
                     prop("dds.data_writer.history.memory_manager.java_stream.min_size", 1000000),
                     prop("dds.data_writer.history.memory_manager.java_stream.trim_to_size", "true"))),
        reader(el("resource_limits", el("initial_samples", 1), el("max_samples", 20)),
               el("reader_resource_limits", el("dynamically_allocate_fragmented_samples", "true")),
               props(prop("dds.data_reader.history.memory_manager.fast_pool.pool_buffer_max_size", 32768),
                     prop("dds.data_reader.history.memory_manager.java_stream.min_size", 1000000),
                     prop("dds.data_reader.history.memory_manager.java_stream.trim_to_size", "true"))),
    ]),
    ("Optimization.Discovery.Common", [], [
        participant(discovery(
            el("participant_liveliness_lease_duration", dur(10)),
            el("participant_liveliness_assert_period", dur(3)),
            el("max_liveliness_loss_detection_period", dur(6)),
            el("initial_participant_announcements", 3),
            el("publication_writer", el("fast_heartbeat_period", dur(1)), el("max_bytes_per_nack_response", 2000)),
            el("subscription_writer", el("fast_heartbeat_period", dur(1)), el("max_bytes_per_nack_response", 2000)))),
    ]),
    ("Optimization.Discovery.Participant.Compact", [], [
        participant(props(
            prop("dds.participant.inter_participant_data_reader.protocol.disable_preemptive_nack", 1),
            prop("dds.participant.inter_participant_data_writer.protocol.disable_preemptive_heartbeat", 1),
            sys_info("creation_timestamp"), sys_info("executable_filepath"), sys_info("execution_timestamp"),
            sys_info("target"), sys_info("username"))),
    ]),
    ("Optimization.Discovery.Endpoint.Fast", [], [
        participant(discovery(*(
            el(w, el("fast_heartbeat_period", dur(1)), el("late_joiner_heartbeat_period", dur(1)),
               el("max_heartbeat_retries", 30)) for w in ("publication_writer", "subscription_writer")))),
    ]),
    ("Optimization.Transport.LargeBuffers", [], [
        participant(props(prop("dds.transport.shmem.builtin.receive_buffer_size", 2097152),
                          prop("dds.transport.shmem.builtin.received_message_count_max", 32),
                          prop("dds.transport.UDPv4.builtin.send_socket_buffer_size", 524288),
                          prop("dds.transport.UDPv4.builtin.recv_socket_buffer_size", 1048576))),
    ]),
    ("QosPolicy.Reliability.Reliable", [], [
        writer(el("reliability", el("kind", "RELIABLE_RELIABILITY_QOS"), el("max_blocking_time", dur(5)))),
        reader(el("reliability", el("kind", "RELIABLE_RELIABILITY_QOS"))),
    ]),
    ("QosPolicy.Reliability.BestEffort", [], [
        writer(el("reliability", el("kind", "BEST_EFFORT_RELIABILITY_QOS"))),
        reader(el("reliability", el("kind", "BEST_EFFORT_RELIABILITY_QOS"))),
    ]),
    ("QosPolicy.History.KeepLast_1", [], [
        writer(el("history", el("kind", "KEEP_LAST_HISTORY_QOS"), el("depth", 1))),
        reader(el("history", el("kind", "KEEP_LAST_HISTORY_QOS"), el("depth", 1))),
    ]),
    ("QosPolicy.History.KeepAll", [], [
        writer(el("history", el("kind", "KEEP_ALL_HISTORY_QOS"))),
        reader(el("history", el("kind", "KEEP_ALL_HISTORY_QOS"))),
    ]),
    ("QosPolicy.PublishMode.Asynchronous", [], [
        writer(el("publish_mode", el("kind", "ASYNCHRONOUS_PUBLISH_MODE_QOS"))),
    ]),
    ("QosPolicy.Durability.TransientLocal", [], [
        writer(el("durability", el("kind", "TRANSIENT_LOCAL_DURABILITY_QOS"))),
        reader(el("durability", el("kind", "TRANSIENT_LOCAL_DURABILITY_QOS"))),
    ]),
    ("QosPolicy.Durability.Transient", [], [
        writer(el("durability", el("kind", "TRANSIENT_DURABILITY_QOS")),
               el("durability_service", el("history_kind", "KEEP_LAST_HISTORY_QOS"), el("history_depth", 1),
                  el("max_samples", "LENGTH_UNLIMITED"), el("max_instances", "LENGTH_UNLIMITED"),
                  el("max_samples_per_instance", "LENGTH_UNLIMITED"))),
        reader(el("durability", el("kind", "TRANSIENT_DURABILITY_QOS"))),
    ]),
    ("QosPolicy.Durability.Persistent", [], [
        writer(el("durability", el("kind", "PERSISTENT_DURABILITY_QOS"))),
        reader(el("durability", el("kind", "PERSISTENT_DURABILITY_QOS"))),
    ]),
    ("QosPolicy.Batching.Enable", [], [
        writer(el("batch", el("enable", "true"), el("max_data_bytes", 30720), el("max_samples", "LENGTH_UNLIMITED"),
                  el("max_flush_delay", ms(10)))),
    ]),
    ("QosPolicy.SerializedTypes.Disable", [], [
        participant(el("resource_limits", el("type_code_max_serialized_length", 0),
                       el("type_object_max_serialized_length", 0))),
    ]),
    ("QosPolicy.Compression.Disable", [], [
        writer(el("representation", el("compression_settings", el("compression_ids", "MASK_NONE")))),
    ]),
    ("Feature.FlowController.838Mbps", [], flow_controller("fast_flow", 128)),
    ("Feature.FlowController.209Mbps", [], flow_controller("medium_flow", 32)),
    ("Feature.FlowController.52Mbps", [], flow_controller("slow_flow", 8)),
    ("Feature.AutoTuning.Enable", [], [
        participant(props(prop("dds.domain_participant.auto_throttle.enable", "true"))),
        writer(el("batch", el("enable", "false")),
               props(prop("dds.data_writer.enable_turbo_mode", "true"),
                     prop("dds.data_writer.auto_throttle.enable", "true"))),
    ]),
    ("Feature.Monitoring.Enable", [], [
        participant(el("resource_limits", el("type_object_max_serialized_length", 35840)),
                    props(prop("vox.monitor.library", "voxmonitoring"),
                          prop("vox.monitor.create_function", "VOXDefaultMonitor_create"),
                          prop("vox.monitor.config.writer_pool_buffer_max_size", 4096))),
    ]),
    ("Feature.Monitoring2.Enable", [], [
        el("participant_factory_qos", el("monitoring", el("enable", "true"), el("telemetry_data", el("metrics", el(
            "element", el("resource_selection", "//*"), el("enabled_metrics_selection", el("element", "*"))))))),
    ]),
    ("Feature.Security.Enable", [], [
        participant(props(prop("com.vox.serv.load_plugin", "com.vox.serv.secure"),
                          prop("com.vox.serv.secure.library", "kovasecurity"),
                          prop("com.vox.serv.secure.create_function", "VOX_Security_PluginSuite_create"))),
    ]),
    ("Feature.LightweightSecurity.Enable", [], [
        participant(props(prop("com.vox.serv.load_plugin", "com.vox.serv.secure"),
                          prop("com.vox.serv.secure.library", "kovalightweightsecurity"),
                          prop("com.vox.serv.secure.create_function", "VOX_SecurityLightweight_PluginSuite_create"))),
    ]),
    ("Feature.TopicQuery.Enable", [], [
        writer(el("topic_query_dispatch", el("enable", "true"), el("publication_period", dur(1)),
                  el("samples_per_period", 100))),
    ]),
    ("Transport.TCP.LAN.Client", [], tcp_client(
        "tcpv4_lan", "KOVA_TRANSPORT_CLASSID_TCPV4_LAN",
        [prop("dds.transport.TCPv4.tcp1.server_bind_port", "&lt;port&gt;")])),
    ("Transport.TCP.WAN.Symmetric.Client", [], tcp_client(
        "tcpv4_wan", "KOVA_TRANSPORT_CLASSID_TCPV4_WAN",
        [prop("dds.transport.TCPv4.tcp1.public_address", "&lt;public address&gt;:&lt;port&gt;"),
         prop("dds.transport.TCPv4.tcp1.server_bind_port", "&lt;port&gt;")])),
    ("Transport.TCP.WAN.Asymmetric.Server", [], tcp_client(
        None, "KOVA_TRANSPORT_CLASSID_TCPV4_WAN",
        [prop("dds.transport.TCPv4.tcp1.public_address", "&lt;public address&gt;:&lt;port&gt;"),
         prop("dds.transport.TCPv4.tcp1.server_bind_port", "&lt;port&gt;")])),
    ("Transport.TCP.WAN.Asymmetric.Client", [], tcp_client(
        "tcpv4_wan", "KOVA_TRANSPORT_CLASSID_TCPV4_WAN",
        [prop("dds.transport.TCPv4.tcp1.public_address", "0.0.0.0"),
         prop("dds.transport.TCPv4.tcp1.server_bind_port", "0")])),
    ("Transport.UDP.Brisk2CompatibleMessageSizeMax", [], [
        participant(props(prop("dds.transport.UDPv4.builtin.parent.message_size_max", 8192))),
    ]),
    ("Transport.UDP.AvoidIPFragmentation", [], avoid_ip_fragmentation()),
    ("Transport.UDP.WAN", [SNIPPET_LIB + "::Transport.UDP.AvoidIPFragmentation"], [
        participant(el("transport_builtin", el("mask", "UDPv4_WAN"))),
    ]),
    ("Compatibility.VelmoraBrisk.Version243", [], [
        participant(el("transport_builtin", el("mask", "UDPv4"))),
        writer(el("liveliness", el("kind", "MANUAL_BY_TOPIC_LIVELINESS_QOS"))),
        reader(el("liveliness", el("kind", "MANUAL_BY_TOPIC_LIVELINESS_QOS"))),
    ]),
    ("Compatibility.OtherDDSVendor.Enable", [], [
        participant(discovery(el("default_domain_announcement_period",
                                 dur("DURATION_INFINITE_SEC", "DURATION_INFINITE_NSEC")))),
    ]),
    ("Compatibility.510Transport.Enable", [], [
        participant(props(prop("dds.transport.use_510_compatible_locator_kinds", "true", "true"))),
    ]),
]

# ---- BuiltinQosLib -----------------------------------------------------------------------------


def reader_root_policies(topic=False):
    """What the root baseline gives readers (and, for the policies they share, topics)."""
    common = [
        el("durability", el("kind", "VOLATILE_DURABILITY_QOS")),
        el("deadline", el("period", dur("DURATION_INFINITE_SEC", "DURATION_INFINITE_NSEC"))),
        el("reliability", el("kind", "BEST_EFFORT_RELIABILITY_QOS"), el("max_blocking_time", ms(100))),
        el("history", el("kind", "KEEP_LAST_HISTORY_QOS"), el("depth", 1)),
        el("resource_limits", el("max_samples", "LENGTH_UNLIMITED"), el("max_instances", "LENGTH_UNLIMITED"),
           el("max_samples_per_instance", "LENGTH_UNLIMITED"), *([] if topic else [
               el("initial_samples", 32), el("initial_instances", 32)])),
        el("destination_order", el("kind", "BY_RECEPTION_TIMESTAMP_DESTINATIONORDER_QOS"),
           el("source_timestamp_tolerance", dur(30))),
    ]
    if topic:
        return common
    return common + [
        reliable_reader(max_heartbeat_response_delay=ms(500), heartbeat_suppression_duration=dur(0, 62500000),
                        nack_period=dur(5), receive_window_size=256),
        el("type_consistency", el("kind", "ALLOW_TYPE_COERCION")),
        el("reader_resource_limits", el("max_samples_per_read", 1024)),
    ]


def udp_and_shmem(udp_size, udp_buffers, shmem_size, shmem_buffer, shmem_count):
    return [prop("dds.transport.UDPv4.builtin.parent.message_size_max", udp_size),
            prop("dds.transport.UDPv4.builtin.send_socket_buffer_size", udp_buffers),
            prop("dds.transport.UDPv4.builtin.recv_socket_buffer_size", udp_buffers),
            prop("dds.transport.UDPv6.builtin.parent.message_size_max", udp_size),
            prop("dds.transport.UDPv6.builtin.send_socket_buffer_size", udp_buffers),
            prop("dds.transport.UDPv6.builtin.recv_socket_buffer_size", udp_buffers),
            prop("dds.transport.shmem.builtin.parent.message_size_max", shmem_size),
            prop("dds.transport.shmem.builtin.receive_buffer_size", shmem_buffer),
            prop("dds.transport.shmem.builtin.received_message_count_max", shmem_count)]


BASELINE_ROOT = [
    participant(
        el("wire_protocol", el("participant_id", -1), el("rtps_auto_id_kind", "RTPS_AUTO_ID_FROM_IP"),
           el("rtps_well_known_ports", el("port_base", 7400), el("domain_id_gain", 250),
              el("participant_id_gain", 2), el("builtin_multicast_port_offset", 0),
              el("builtin_unicast_port_offset", 10), el("user_multicast_port_offset", 1),
              el("user_unicast_port_offset", 11))),
        el("transport_builtin", el("mask", "MASK_DEFAULT")),
        el("resource_limits",
           allocation("local_writer_allocation", 16, -1, -1), allocation("local_reader_allocation", 16, -1, -1),
           allocation("local_topic_allocation", 16, -1, -1), allocation("remote_writer_allocation", 64, -1, -1),
           allocation("remote_reader_allocation", 64, -1, -1),
           allocation("remote_participant_allocation", 16, -1, -1)),
        el("receiver_pool", el("buffer_size", 9216)),
        discovery(el("participant_liveliness_lease_duration", dur(100)),
                  el("participant_liveliness_assert_period", dur(30)),
                  el("initial_participant_announcements", 5),
                  el("min_initial_participant_announcement_period", dur(1)),
                  el("max_initial_participant_announcement_period", dur(1)),
                  el("builtin_discovery_plugins", "SDP")),
        el("participant_name", el("name", "[ENTITY]")),
        props(*udp_and_shmem(9216, 9216, 9216, 73728, 32))),
    el("publisher_qos", el("presentation", el("access_scope", "INSTANCE_PRESENTATION_QOS"),
                           el("coherent_access", "false"), el("ordered_access", "false"))),
    el("subscriber_qos", el("presentation", el("access_scope", "INSTANCE_PRESENTATION_QOS"),
                            el("coherent_access", "false"), el("ordered_access", "false"))),
    el("topic_qos", *reader_root_policies(topic=True)),
    writer(el("durability", el("kind", "VOLATILE_DURABILITY_QOS")),
           el("deadline", el("period", dur("DURATION_INFINITE_SEC", "DURATION_INFINITE_NSEC"))),
           el("reliability", el("kind", "RELIABLE_RELIABILITY_QOS"), el("max_blocking_time", ms(100))),
           el("history", el("kind", "KEEP_LAST_HISTORY_QOS"), el("depth", 1)),
           el("destination_order", el("source_timestamp_tolerance", ms(100))),
           el("publish_mode", el("kind", "SYNCHRONOUS_PUBLISH_MODE_QOS"),
              el("flow_controller_name", "DDS_DEFAULT_FLOW_CONTROLLER_NAME")),
           el("batch", el("enable", "false"), el("max_data_bytes", 1024)),
           reliable_writer(heartbeat_period=dur(3), fast_heartbeat_period=dur(3),
                           late_joiner_heartbeat_period=dur(3), max_heartbeat_retries=10,
                           heartbeats_per_max_samples=8, max_nack_response_delay=ms(200),
                           max_bytes_per_nack_response=131072, low_watermark=0, high_watermark=1,
                           min_send_window_size="LENGTH_UNLIMITED", max_send_window_size="LENGTH_UNLIMITED"),
           el("writer_data_lifecycle", el("autodispose_unregistered_instances", "true"))),
    reader(*reader_root_policies()),
]

# What each baseline version changes over the one before it. Where a version's change is a group
# of settings whose values are left to this library (the service request, secure volatile and
# participant configuration endpoints, topic queries, loans), the document states the library's
# own defaults, so that a profile based on an old baseline keeps them explicitly.
def builtin_writer(tag, heartbeat, fast, late, retries, per_max, nack_bytes):
    return el(tag, el("heartbeat_period", heartbeat), el("fast_heartbeat_period", fast),
              el("late_joiner_heartbeat_period", late), el("max_heartbeat_retries", retries),
              el("heartbeats_per_max_samples", per_max), el("max_nack_response_delay", dur(0)),
              el("max_bytes_per_nack_response", nack_bytes))


def builtin_reader(tag):
    return el(tag, el("max_heartbeat_response_delay", dur(0)),
              el("heartbeat_suppression_duration", dur(0, 62500000)), el("nack_period", dur(5)))


def storage_settings():
    return el("durability", el("storage_settings", el("enable", "false"), el("journal_kind", "WAL"),
                               el("synchronization_kind", "NORMAL"), el("vacuum", "true"),
                               el("restore", "true"),
                               allocation("writer_sample_cache_allocation", 32, 32, "LENGTH_AUTO"),
                               el("reader_checkpoint_frequency", 1)))


def factory_monitoring(*c):
    return el("participant_factory_qos", el("monitoring", *c))


AUTO_ALLOCATION = ("LENGTH_AUTO", "LENGTH_AUTO", "LENGTH_AUTO")
CDR_PADDING = el("type_support", el("cdr_padding_kind", "AUTO_CDR_PADDING"))
NO_SERVICE = el("service", el("kind", "NO_SERVICE_QOS"))
FORWARD_WARNINGS = el("logs", *(el(level + "_forwarding_level", "WARNING")
                                for level in ("middleware", "security_event", "service", "user")))

BASELINE_CHANGES = {
    "Baseline.5.1.0": [
        participant(
            el("receiver_pool", el("buffer_size", "LENGTH_AUTO")),
            el("participant_name", el("name", "")),
            discovery(el("default_domain_announcement_period", dur(30)),
                      el("ignore_default_domain_announcements", "true")),
            el("resource_limits", el("participant_property_string_max_length", 2048),
               el("transport_info_list_max_length", 12)),
            props(*udp_and_shmem(65507, 131072, 65536, 1048576, 64)),
            CDR_PADDING),
        el("publisher_qos", el("publisher_name", el("name", ""))),
        el("subscriber_qos", el("subscriber_name", el("name", ""))),
        writer(CDR_PADDING),
        reader(CDR_PADDING),
    ],
    "Baseline.5.2.0": [
        participant(el("discovery", el("enable_endpoint_discovery", "true")),
                    discovery(el("participant_message_reader_reliability_kind", "BEST_EFFORT_RELIABILITY_QOS"),
                              el("publication_reader_resource_limits",
                                 el("dynamically_allocate_fragmented_samples", "true")),
                              el("subscription_reader_resource_limits",
                                 el("dynamically_allocate_fragmented_samples", "true")),
                              el("publication_writer_data_lifecycle",
                                 el("autopurge_unregistered_instances_delay", dur(0))),
                              el("subscription_writer_data_lifecycle",
                                 el("autopurge_unregistered_instances_delay", dur(0)))),
                    el("resource_limits", el("ignored_entity_replacement_kind", "NO_REPLACEMENT_IGNORED_ENTITY_REPLACEMENT"))),
        writer(el("liveliness", el("assertions_per_lease_duration", 3)), NO_SERVICE),
        reader(el("reader_resource_limits", el("keep_minimum_state_for_instances", "true")), NO_SERVICE),
    ],
    "Baseline.5.3.0": [
        participant(discovery(el("locator_reachability_assert_period", dur(20)),
                              el("locator_reachability_change_detection_period", dur(60)),
                              builtin_writer("service_request_writer", dur(3), dur(3), dur(3), 10, 8, 131072),
                              builtin_reader("service_request_reader")),
                    el("wire_protocol", el("compute_crc", "false"), el("check_crc", "false")),
                    el("resource_limits", el("participant_property_string_max_length", 4096),
                       allocation("remote_topic_query_allocation", 1, "LENGTH_UNLIMITED", "LENGTH_UNLIMITED"),
                       el("remote_topic_query_hash_buckets", 1))),
        reader(el("destination_order", el("scope", "INSTANCE_SCOPE_DESTINATIONORDER_QOS")),
               el("reader_resource_limits", el("initial_topic_queries", 1),
                  el("max_topic_queries", "LENGTH_UNLIMITED"))),
        writer(el("destination_order", el("scope", "INSTANCE_SCOPE_DESTINATIONORDER_QOS")),
               el("topic_query_dispatch", el("enable", "false"), el("publication_period", dur(1)),
                  el("samples_per_period", "LENGTH_UNLIMITED"))),
    ],
    "Baseline.6.0.0": [
        participant(el("wire_protocol", el("rtps_auto_id_kind", "RTPS_AUTO_ID_FROM_UUID")),
                    el("resource_limits", el("type_code_max_serialized_length", 0),
                       el("type_object_max_serialized_length", 8192),
                       el("writer_data_tag_list_max_length", 0), el("writer_data_tag_string_max_length", 0),
                       el("reader_data_tag_list_max_length", 0), el("reader_data_tag_string_max_length", 0),
                       el("shmem_ref_transfer_mode_max_segments", 500))),
        reader(el("type_consistency", el("kind", "AUTO_TYPE_COERCION")),
               el("representation", el("value", el("element", "AUTO_DATA_REPRESENTATION"))),
               el("reader_resource_limits",
                  allocation("shmem_ref_transfer_mode_attached_segment_allocation", *AUTO_ALLOCATION))),
        writer(el("representation", el("value", el("element", "AUTO_DATA_REPRESENTATION"))),
               el("writer_resource_limits", allocation("writer_loaned_sample_allocation", *AUTO_ALLOCATION),
                  el("initialize_writer_loaned_sample", "false")),
               el("transfer_mode", el("shmem_ref_settings", el("enable_data_consistency_check", "true")))),
        el("topic_qos", el("representation", el("value", el("element", "AUTO_DATA_REPRESENTATION")))),
    ],
    "Baseline.6.1.0": [
        participant(discovery(builtin_writer("secure_volatile_writer", dur(1), dur(0, 250000000), dur(1),
                                             "LENGTH_UNLIMITED", 1, 9216),
                              builtin_reader("secure_volatile_reader"))),
        reader(el("type_consistency", el("ignore_sequence_bounds", "true"), el("ignore_string_bounds", "true")),
               el("representation", el("compression_settings", el("compression_ids", "MASK_ALL")))),
        writer(el("representation", el("compression_settings", el("compression_ids", "MASK_NONE"),
                                       el("writer_compression_level", "BEST_COMPRESSION"),
                                       el("writer_compression_threshold", 8192))),
               el("writer_data_lifecycle", el("autodispose_unregistered_instances", "false"))),
        el("subscriber_qos", el("presentation", el("drop_incomplete_coherent_set", "true"))),
    ],
    "Baseline.7.0.0": [
        participant(discovery(el("new_remote_participant_announcements", 2),
                              el("enabled_builtin_channels", "SERVICE_REQUEST_CHANNEL"),
                              el("min_initial_participant_announcement_period", ms(10)),
                              el("participant_announcement_period", dur("DURATION_AUTO_SEC", "DURATION_AUTO_NSEC")),
                              builtin_writer("participant_configuration_writer", dur(3), dur(3), dur(3), 10, 8,
                                             131072),
                              builtin_reader("participant_configuration_reader")),
                    el("database", el("shutdown_cleanup_period", ms(10)))),
    ],
    "Baseline.7.1.0": [
        factory_monitoring(
            el("enable", "false"),
            el("distribution_settings",
               el("dedicated_participant", el("enable", "true"), el("domain_id", 2)),
               el("event_settings", el("concurrency_level", 5), el("publication_period", dur(1))),
               el("periodic_settings", el("polling_period", dur(5))),
               el("logging_settings", el("concurrency_level", 5), el("max_historical_logs", 128),
                  el("publication_period", dur(1))))),
        writer(el("reliability", el("instance_state_consistency_kind", "NO_RECOVER_INSTANCE_STATE_CONSISTENCY"))),
        reader(el("reliability", el("instance_state_consistency_kind", "NO_RECOVER_INSTANCE_STATE_CONSISTENCY"))),
    ],
    "Baseline.7.2.0": [
        factory_monitoring(
            el("distribution_settings", el("dedicated_participant", el("collector_initial_peers"))),
            el("telemetry_data", FORWARD_WARNINGS)),
        writer(storage_settings()),
        reader(storage_settings(),
               el("reader_resource_limits", el("autopurge_remote_not_alive_writer_delay",
                                               dur("DURATION_AUTO_SEC", "DURATION_AUTO_NSEC")))),
    ],
}

BASELINES = ["Baseline.5.0.0", "Baseline.5.1.0", "Baseline.5.2.0", "Baseline.5.3.0", "Baseline.6.0.0",
             "Baseline.6.1.0", "Baseline.7.0.0", "Baseline.7.1.0", "Baseline.7.2.0", "Baseline.7.3.0",
             "Baseline.7.3.1"]


def snippets(*names):
    return [SNIPPET_LIB + "::" + n for n in names]


RELIABLE_KEEP_ALL = snippets("QosPolicy.Reliability.Reliable", "QosPolicy.History.KeepAll",
                             "Optimization.ReliabilityProtocol.KeepAll")
RELIABLE_KEEP_LAST = snippets("QosPolicy.Reliability.Reliable", "QosPolicy.History.KeepLast_1",
                              "Optimization.ReliabilityProtocol.KeepLast")
FLOWS = [("FastFlow", "838Mbps"), ("MediumFlow", "209Mbps"), ("SlowFlow", "52Mbps")]
DURABILITIES = ["TransientLocal", "Transient", "Persistent"]
GENERIC_COMMON = "BuiltinQosLib::Generic.Common"


def minimal_memory_footprint():
    allocations = ["local_writer_allocation", "local_reader_allocation", "local_publisher_allocation",
                   "local_subscriber_allocation", "local_topic_allocation", "remote_writer_allocation",
                   "remote_reader_allocation", "remote_participant_allocation",
                   "matching_writer_reader_pair_allocation", "matching_reader_writer_pair_allocation",
                   "ignored_entity_allocation", "content_filtered_topic_allocation", "content_filter_allocation",
                   "read_condition_allocation", "query_condition_allocation",
                   "outstanding_asynchronous_sample_allocation", "remote_topic_query_allocation"]
    buckets = ["local_writer_hash_buckets", "local_reader_hash_buckets", "local_publisher_hash_buckets",
               "local_subscriber_hash_buckets", "local_topic_hash_buckets", "remote_writer_hash_buckets",
               "remote_reader_hash_buckets", "remote_participant_hash_buckets",
               "matching_writer_reader_pair_hash_buckets", "matching_reader_writer_pair_hash_buckets",
               "ignored_entity_hash_buckets", "content_filtered_topic_hash_buckets",
               "content_filter_hash_buckets", "flow_controller_hash_buckets", "remote_topic_query_hash_buckets"]
    zero = ["topic_data_max_length", "publisher_group_data_max_length", "subscriber_group_data_max_length",
            "max_partitions", "max_partition_cumulative_characters", "type_code_max_serialized_length",
            "type_object_max_serialized_length", "writer_data_tag_list_max_length",
            "writer_data_tag_string_max_length", "reader_data_tag_list_max_length",
            "reader_data_tag_string_max_length", "max_endpoint_groups", "max_endpoint_group_cumulative_characters"]
    limits = ([allocation(a, 1, "LENGTH_UNLIMITED", 1) for a in allocations] +
              [allocation("flow_controller_allocation", 4, "LENGTH_UNLIMITED", 1)] +
              [el(b, 1) for b in buckets] + [el(z, 0) for z in zero] +
              [el("participant_user_data_max_length", 8), el("writer_user_data_max_length", 16),
               el("reader_user_data_max_length", 16)])
    endpoint = [el("reliability", el("kind", "RELIABLE_RELIABILITY_QOS")),
                el("history", el("kind", "KEEP_ALL_HISTORY_QOS")),
                el("resource_limits", el("initial_samples", 1), el("initial_instances", 1))]
    return [participant(el("transport_builtin", el("mask", "UDPv4")), el("resource_limits", *limits),
                        props(prop("dds.participant.weak_reference_pool.initial_count", 256),
                              prop("dds.participant.weak_reference_pool.max_count", 1000000))),
            writer(*endpoint), reader(*endpoint)]


def monitoring2():
    def topic_qos(filter_name, reliable, blocking):
        kind = "RELIABLE_RELIABILITY_QOS" if reliable else "BEST_EFFORT_RELIABILITY_QOS"
        w = [el("reliability", el("kind", kind), *([el("max_blocking_time", blocking)] if blocking else [])),
             el("durability", el("kind", "VOLATILE_DURABILITY_QOS")),
             reliable_writer(max_heartbeat_retries="LENGTH_UNLIMITED")]
        r = [el("reliability", el("kind", kind)), el("durability", el("kind", "VOLATILE_DURABILITY_QOS")),
             el("reader_resource_limits", el("max_samples_per_read", 1024))]
        return ('<datawriter_qos topic_filter="%s">%s</datawriter_qos>' % (filter_name, "".join(w)) +
                '<datareader_qos topic_filter="%s">%s</datareader_qos>' % (filter_name, "".join(r)))
    return [participant(
        el("transport_builtin", el("mask", "UDPv4|SHMEM")),
        el("resource_limits", el("participant_property_list_max_length", 64),
           el("participant_property_string_max_length", 4096), el("contentfilter_property_max_length", 1024)),
        discovery(el("service_request_writer", el("heartbeat_period", dur(1)), el("max_heartbeat_retries", 30)),
                  el("enabled_builtin_channels", "SERVICE_REQUEST_CHANNEL")),
        el("discovery", el("multicast_receive_addresses")),
        el("participant_name", el("name", "Telemetry Participant"))),
        topic_qos("DCPSEventStatusMonitoring", True, dur("DURATION_INFINITE_SEC", "DURATION_INFINITE_NSEC")),
        topic_qos("DCPSLoggingStatusMonitoring", True, ms(250)),
        topic_qos("DCPSPeriodicStatusMonitoring", False, None)]


# (name, base_name attribute, base-name element list, content pieces)
PROFILES = (
    [(name, BASELINES[i - 1] if i > 0 else "Baseline.Root", [], BASELINE_CHANGES.get(name, []))
     for i, name in enumerate(BASELINES)] +
    [
        ("Baseline", "Baseline.7.3.0", [], []),
        ("Generic.Common", "Baseline", [], [
            participant(el("resource_limits", el("participant_property_string_max_length", 4096),
                           el("participant_property_list_max_length", 45),
                           el("type_object_max_serialized_length", 8192)))]),
        ("Generic.VelmoraBriskCompatibility", "Baseline",
         snippets("QosPolicy.SerializedTypes.Disable", "QosPolicy.Compression.Disable",
                  "Transport.UDP.Brisk2CompatibleMessageSizeMax"), []),
        ("Generic.VelmoraBriskCompatibility.2.4.9", "Baseline",
         snippets("Transport.UDP.Brisk2CompatibleMessageSizeMax"), []),
        ("Generic.VelmoraBriskCompatibility.2.4.3", "Baseline",
         snippets("Compatibility.VelmoraBrisk.Version243", "Transport.UDP.Brisk2CompatibleMessageSizeMax"), []),
        ("Generic.OtherDDSVendorCompatibility", "Baseline", snippets("Compatibility.OtherDDSVendor.Enable"), []),
        ("Generic.510TransportCompatibility", "Baseline", snippets("Compatibility.510Transport.Enable"), []),
        ("Generic.Monitoring.Common", "Generic.Common", snippets("Feature.Monitoring.Enable"), []),
        ("Generic.Security", "Generic.Common",
         snippets("Optimization.Discovery.Endpoint.Fast", "Feature.Security.Enable"), []),
        ("Generic.StrictReliable", GENERIC_COMMON, RELIABLE_KEEP_ALL, []),
        ("Generic.KeepLastReliable", GENERIC_COMMON, RELIABLE_KEEP_LAST, []),
        ("Generic.BestEffort", GENERIC_COMMON,
         snippets("QosPolicy.Reliability.BestEffort", "QosPolicy.History.KeepLast_1"),
         [writer(el("history", el("depth", 100))), reader(el("history", el("depth", 100)))]),
        ("Generic.StrictReliable.HighThroughput", "BuiltinQosLib::Generic.StrictReliable",
         snippets("Optimization.ReliabilityProtocol.HighRate", "QosPolicy.Batching.Enable"), []),
        ("Generic.StrictReliable.LowLatency", "BuiltinQosLib::Generic.StrictReliable",
         snippets("Optimization.ReliabilityProtocol.LowLatency"), []),
        ("Generic.Participant.LargeData", GENERIC_COMMON,
         RELIABLE_KEEP_ALL + snippets("Feature.FlowController.838Mbps", "Feature.FlowController.209Mbps",
                                      "Feature.FlowController.52Mbps"),
         [writer(el("publish_mode", el("flow_controller_name", "DDS_DEFAULT_FLOW_CONTROLLER_NAME")))]),
        ("Generic.Participant.LargeData.Monitoring", "BuiltinQosLib::Generic.Participant.LargeData",
         snippets("Feature.Monitoring.Enable"), []),
        ("Generic.StrictReliable.LargeData", "BuiltinQosLib::Generic.Participant.LargeData",
         snippets("QosPolicy.Reliability.Reliable", "QosPolicy.History.KeepAll",
                  "Optimization.ReliabilityProtocol.LargeData", "Optimization.DataCache.LargeData.DynamicMemAlloc",
                  "QosPolicy.PublishMode.Asynchronous"), []),
        ("Generic.KeepLastReliable.LargeData", "BuiltinQosLib::Generic.Participant.LargeData",
         snippets("QosPolicy.Reliability.Reliable", "QosPolicy.History.KeepLast_1",
                  "Optimization.ReliabilityProtocol.LargeData", "Optimization.DataCache.LargeData.DynamicMemAlloc",
                  "QosPolicy.PublishMode.Asynchronous"),
         [writer(el("resource_limits", el("max_samples", "LENGTH_UNLIMITED"))),
          reader(el("resource_limits", el("max_samples", "LENGTH_UNLIMITED")))]),
    ] +
    [("Generic.StrictReliable.LargeData." + flow, "Generic.StrictReliable.LargeData",
      snippets("Feature.FlowController." + rate), []) for flow, rate in FLOWS] +
    [("Generic.KeepLastReliable.LargeData." + flow, "Generic.KeepLastReliable.LargeData",
      snippets("Feature.FlowController." + rate), []) for flow, rate in FLOWS] +
    [("Generic.KeepLastReliable." + d, GENERIC_COMMON, RELIABLE_KEEP_LAST + snippets("QosPolicy.Durability." + d), [])
     for d in DURABILITIES] +
    [
        ("Generic.AutoTuning", GENERIC_COMMON,
         snippets("QosPolicy.Reliability.Reliable", "QosPolicy.History.KeepAll", "QosPolicy.Batching.Enable",
                  "Optimization.ReliabilityProtocol.HighRate", "Feature.AutoTuning.Enable"),
         [writer(reliable_writer(max_send_window_size=100))]),
        ("Generic.MinimalMemoryFootprint", None, [], minimal_memory_footprint()),
        ("Generic.Monitoring2", "Generic.MinimalMemoryFootprint",
         snippets("QosPolicy.History.KeepAll", "QosPolicy.PublishMode.Asynchronous",
                  "Optimization.DataCache.LargeData.DynamicMemAlloc", "Optimization.ReliabilityProtocol.Common"),
         monitoring2()),
        ("Pattern.PeriodicData", "BuiltinQosLib::Generic.BestEffort", [],
         [writer(el("deadline", el("period", dur(4)))), reader(el("deadline", el("period", dur(10))))]),
        ("Pattern.Streaming", "Pattern.PeriodicData", [], []),
        ("Pattern.ReliableStreaming", GENERIC_COMMON, RELIABLE_KEEP_LAST,
         [writer(el("history", el("depth", 100))), reader(el("history", el("depth", 100)))]),
        ("Pattern.Event", GENERIC_COMMON, RELIABLE_KEEP_ALL,
         [writer(el("liveliness", el("lease_duration", dur(4)))),
          reader(el("liveliness", el("lease_duration", dur(10))))]),
        ("Pattern.AlarmEvent", "Pattern.Event", [], []),
        ("Pattern.Status", "Generic.KeepLastReliable.TransientLocal", [], []),
        ("Pattern.AlarmStatus", "Pattern.Status", [], []),
        ("Pattern.LastValueCache", "Generic.KeepLastReliable.TransientLocal", [], []),
    ])

EXPERIMENTAL = [
    "Pattern.PeriodicData", "Pattern.Streaming", "Pattern.ReliableStreaming", "Pattern.Event", "Pattern.AlarmEvent",
    "Pattern.Status", "Pattern.AlarmStatus", "Pattern.LastValueCache", "Generic.StrictReliable",
    "Generic.KeepLastReliable", "Generic.BestEffort", "Generic.StrictReliable.HighThroughput",
    "Generic.StrictReliable.LowLatency", "Generic.Participant.LargeData", "Generic.Participant.LargeData.Monitoring",
    "Generic.StrictReliable.LargeData", "Generic.KeepLastReliable.LargeData",
    "Generic.StrictReliable.LargeData.FastFlow", "Generic.StrictReliable.LargeData.MediumFlow",
    "Generic.StrictReliable.LargeData.SlowFlow", "Generic.KeepLastReliable.LargeData.FastFlow",
    "Generic.KeepLastReliable.LargeData.MediumFlow", "Generic.KeepLastReliable.LargeData.SlowFlow",
    "Generic.KeepLastReliable.TransientLocal", "Generic.KeepLastReliable.Transient",
    "Generic.KeepLastReliable.Persistent", "Generic.AutoTuning", "Generic.MinimalMemoryFootprint",
]

# ---- Documents ---------------------------------------------------------------------------------

HEADER = ('<?xml version="1.0" encoding="UTF-8"?>\n<dds xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" '
          'xsi:noNamespaceSchemaLocation="../schema/vox_dds_qos_profiles.xsd" version="7.3.1">\n<!-- %s -->\n')


def profile(name, base, elements, content, snippet=False):
    attribute = ' base_name="%s"' % base if base else ""
    text = '<qos_profile name="%s"%s>' % (name, attribute)
    if snippet:
        text += "<?vox-qos_snippet?>"
    if elements:
        text += el("base_name", *(el("element", e) for e in elements))
    return text + "".join(content) + "</qos_profile>\n"


def documents():
    root = [HEADER % "The root baseline: the QoS every other builtin profile starts from." +
            '<qos_library name="BuiltinQosLib">\n',
            profile("Baseline.Root", None, [], BASELINE_ROOT), "</qos_library>\n</dds>\n"]
    builtin = [HEADER % "Builtin QoS snippets, profiles and experimental profiles." +
               '<qos_library name="%s">\n' % SNIPPET_LIB]
    builtin += [profile(n, None, b, c, snippet=True) for n, b, c in SNIPPETS]
    builtin.append('</qos_library>\n<qos_library name="BuiltinQosLib">\n')
    builtin += [profile(n, a, b, c) for n, a, b, c in PROFILES]
    builtin.append('</qos_library>\n<qos_library name="BuiltinQosLibExp">\n')
    builtin += ['<qos_profile name="%s" base_name="BuiltinQosLib::%s"/>\n' % (n, n) for n in EXPERIMENTAL]
    builtin.append("</qos_library>\n</dds>\n")
    return root, builtin


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n") + '"'


def main():
    root, builtin = documents()
    source = ["// The builtin QoS profile documents, as pieces of text parsed in order: the root baseline",
              "// first, then the snippets, the builtin profiles and the experimental library.",
              "// Generated by scripts/builtin_qos_profiles.py; each piece is one library start or one profile.",
              '#include "xml/dds_c_xml_builtin_qos.h"', "", 'extern "C" {']
    for name, pieces in (("DDS_BASELINE_ROOT_XML", root), ("DDS_BUILTIN_XML", builtin)):
        source.append("const char *const %s[%s_PIECES] = {" % (name, name))
        source += ["    %s," % c_string(p) for p in pieces[:-1]] + ["    %s};" % c_string(pieces[-1]), ""]
    source.append('}  // extern "C"')
    with open(os.path.join(ROOT, "src/xml/dds_c_xml_builtin_qos.cpp"), "w") as out:
        out.write("\n".join(source) + "\n")
    header_path = os.path.join(ROOT, "src/xml/dds_c_xml_builtin_qos.h")
    header = open(header_path).read().splitlines()
    for i, line in enumerate(header):
        if line.startswith("#define DDS_BASELINE_ROOT_XML_PIECES"):
            header[i] = "#define DDS_BASELINE_ROOT_XML_PIECES %d" % len(root)
        elif line.startswith("#define DDS_BUILTIN_XML_PIECES"):
            header[i] = "#define DDS_BUILTIN_XML_PIECES %d" % len(builtin)
    with open(header_path, "w") as out:
        out.write("\n".join(header) + "\n")
    print("%d + %d characters" % (sum(map(len, root)), sum(map(len, builtin))), file=sys.stderr)


if __name__ == "__main__":
    main()
