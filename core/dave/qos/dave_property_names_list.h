/* The one table of the property names this system knows: which entity kinds accept a name,
 * whether it is public (reported when misspelt) or private (accepted, never suggested), and when
 * it may change (0 any time, 1 not once the entity is enabled, 2 not after the entity is created).
 * Every other property table of dave_property_table.h is derived from these lists: add rows here.
 *
 * Kinds: DAVE_PROPERTY_P participant, DAVE_PROPERTY_W data writer, DAVE_PROPERTY_R data reader,
 * or'ed together for a name several kinds accept. */
#ifndef daduvoriraz_dave_property_names_list_h
#define daduvoriraz_dave_property_names_list_h

#define DAVE_PROPERTY_P 0x1
#define DAVE_PROPERTY_W 0x2
#define DAVE_PROPERTY_R 0x4

/* Prefixes under which names are validated: X(kinds, prefix). */
#define DAVE_PROPERTY_PREFIX_LIST(X) \
    X(DAVE_PROPERTY_P | DAVE_PROPERTY_W | DAVE_PROPERTY_R, "dds.builtin_type.") \
    X(DAVE_PROPERTY_P, "dds.clock.") \
    X(DAVE_PROPERTY_P, "dds.content_filter.") \
    X(DAVE_PROPERTY_P, "dds.discovery.") \
    X(DAVE_PROPERTY_P, "dds.domain_participant.") \
    X(DAVE_PROPERTY_P, "dds.flow_controller.") \
    X(DAVE_PROPERTY_P, "dds.participant.") \
    X(DAVE_PROPERTY_P, "dds.sys_info.") \
    X(DAVE_PROPERTY_P, "dds.transport.") \
    X(DAVE_PROPERTY_W, "dds.data_writer.") \
    X(DAVE_PROPERTY_R, "dds.data_reader.")

/* Full names: X(kinds, public (1) or private (0), name, mutability class). */
#define DAVE_PROPERTY_NAME_LIST(X) \
    X(DAVE_PROPERTY_P, 1, "dds.builtin_type.auto_register", 2) \
    X(DAVE_PROPERTY_W | DAVE_PROPERTY_R, 1, "dds.builtin_type.keyed_octets.alloc_size", 2) \
    X(DAVE_PROPERTY_W | DAVE_PROPERTY_R, 1, "dds.builtin_type.keyed_octets.key_alloc_size", 2) \
    X(DAVE_PROPERTY_P, 1, "dds.builtin_type.keyed_octets.max_key_size", 2) \
    X(DAVE_PROPERTY_P, 1, "dds.builtin_type.keyed_octets.max_size", 2) \
    X(DAVE_PROPERTY_W | DAVE_PROPERTY_R, 1, "dds.builtin_type.keyed_string.alloc_size", 2) \
    X(DAVE_PROPERTY_W | DAVE_PROPERTY_R, 1, "dds.builtin_type.keyed_string.key_alloc_size", 2) \
    X(DAVE_PROPERTY_P, 1, "dds.builtin_type.keyed_string.max_key_size", 2) \
    X(DAVE_PROPERTY_P, 1, "dds.builtin_type.keyed_string.max_size", 2) \
    X(DAVE_PROPERTY_W | DAVE_PROPERTY_R, 1, "dds.builtin_type.octets.alloc_size", 2) \
    X(DAVE_PROPERTY_P, 1, "dds.builtin_type.octets.max_size", 2) \
    X(DAVE_PROPERTY_W | DAVE_PROPERTY_R, 1, "dds.builtin_type.string.alloc_size", 2) \
    X(DAVE_PROPERTY_P, 1, "dds.builtin_type.string.max_size", 2) \
    X(DAVE_PROPERTY_P, 1, "dds.clock.external_clock", 2) \
    X(DAVE_PROPERTY_P, 1, "dds.clock.internal_clock", 2) \
    X(DAVE_PROPERTY_P, 1, "dds.content_filter.sql.deserialized_sample.min_buffer_size", 2) \
    X(DAVE_PROPERTY_P, 1, "dds.content_filter.sql.deserialized_sample.trim_to_size", 2) \
    X(DAVE_PROPERTY_P, 1, "dds.discovery.endpoint.load_plugins", 2) \
    X(DAVE_PROPERTY_P, 1, "dds.discovery.participant.load_plugins", 2) \
    X(DAVE_PROPERTY_P, 1, "dds.domain_participant.asynchronous_publisher_thread_destruction_timeout", 0) \
    X(DAVE_PROPERTY_P, 1, "dds.domain_participant.auto_enable_builtin_entities", 1) \
    X(DAVE_PROPERTY_P, 1, "dds.domain_participant.auto_enable_liveliness", 1) \
    X(DAVE_PROPERTY_P, 1, "dds.domain_participant.auto_throttle.enable", 2) \
    X(DAVE_PROPERTY_P, 1, "dds.domain_participant.domain_tag", 2) \
    X(DAVE_PROPERTY_P, 1, "dds.domain_participant.liveliness.optimize_automatic_liveliness", 1) \
    X(DAVE_PROPERTY_P, 1, "dds.domain_participant.max_announced_locator_list_size", 2) \
    X(DAVE_PROPERTY_P, 1, "dds.domain_participant.network_interface_event_notification_delay", 1) \
    X(DAVE_PROPERTY_P, 0, "dds.domain_participant.test.expiration_time_for_purging_no_writers_instances.sec", 0) \
    X(DAVE_PROPERTY_P, 1, "dds.participant.cds_name", 2) \
    X(DAVE_PROPERTY_P, 1, "dds.participant.directed_write_serialization_kind", 2) \
    X(DAVE_PROPERTY_P, 1, "dds.participant.discovery_config.disable_signature_validation", 1) \
    X(DAVE_PROPERTY_P, 1, "dds.participant.discovery_config.enable_fragmentation", 1) \
    X(DAVE_PROPERTY_P, 1, "dds.participant.discovery_config.enable_rtps_discovery_optimization", 1) \
    X(DAVE_PROPERTY_P, 1, "dds.participant.discovery_config.endpoint_type_object_lb_serialization_algorithm", 1) \
    X(DAVE_PROPERTY_P, 1, "dds.participant.discovery_config.endpoint_type_object_lb_serialization_threshold", 1) \
    X(DAVE_PROPERTY_P, 1, "dds.participant.discovery_config.force_endpoint_announcement_on_ip_mobility_event", 1) \
    X(DAVE_PROPERTY_P, 1, "dds.participant.discovery_config.initial_participant_announcements_on_enable", 1) \
    X(DAVE_PROPERTY_P, 1, "dds.participant.discovery_config.log_discovery_mismatch", 0) \
    X(DAVE_PROPERTY_P, 1, "dds.participant.enable_backtrace_upon_sigsegv", 2) \
    X(DAVE_PROPERTY_P, 1, "dds.participant.inter_participant_data_reader.protocol.disable_preemptive_nack", 1) \
    X(DAVE_PROPERTY_P, 1, "dds.participant.inter_participant_data_writer.protocol.broadcast_participant_announcement_on_discovery", 1) \
    X(DAVE_PROPERTY_P, 1, "dds.participant.inter_participant_data_writer.protocol.disable_preemptive_heartbeat", 1) \
    X(DAVE_PROPERTY_P, 1, "dds.participant.inter_participant_data_writer.protocol.send_participant_announcement_on_discovery", 1) \
    X(DAVE_PROPERTY_P, 1, "dds.participant.logging.time_based_logging.authentication.timeout", 0) \
    X(DAVE_PROPERTY_P, 1, "dds.participant.logging.time_based_logging.ea.timeout", 0) \
    X(DAVE_PROPERTY_P, 1, "dds.participant.logging.time_based_logging.ea.tracked_level", 0) \
    X(DAVE_PROPERTY_P, 1, "dds.participant.logging.time_based_logging.process_received_message.timeout", 0) \
    X(DAVE_PROPERTY_P, 1, "dds.participant.logging.time_based_logging.process_received_message.tracked_ports", 0) \
    X(DAVE_PROPERTY_P, 1, "dds.participant.logging.time_based_logging.send.timeout", 0) \
    X(DAVE_PROPERTY_P, 1, "dds.participant.property_validation_action", 0) \
    X(DAVE_PROPERTY_P, 1, "dds.participant.protocol.rtps_overhead", 2) \
    X(DAVE_PROPERTY_P, 1, "dds.participant.receiver_pool.enable_resource_binding", 2) \
    X(DAVE_PROPERTY_P, 1, "dds.participant.trust_plugins.is_non_secure_participant_discovery_mutable", 2) \
    X(DAVE_PROPERTY_P, 1, "dds.participant.trust_plugins.key_revision_max_history_depth", 2) \
    X(DAVE_PROPERTY_P, 0, "dds.participant.trust_plugins.key_revision_max_history_depth.test", 0) \
    X(DAVE_PROPERTY_P, 1, "dds.participant.trust_plugins.metadata_protection.max_overhead", 2) \
    X(DAVE_PROPERTY_P, 1, "dds.participant.trust_plugins.rtps_protection.max_overhead", 2) \
    X(DAVE_PROPERTY_P, 1, "dds.participant.use_45d_compatible_alignment_enforcement", 2) \
    X(DAVE_PROPERTY_P, 1, "dds.participant.validate_property_mutability", 0) \
    X(DAVE_PROPERTY_P, 1, "dds.participant.wire_protocol.computed_crc_kind", 2) \
    X(DAVE_PROPERTY_P, 1, "dds.participant.wire_protocol.enable_message_length_header_extension", 2) \
    X(DAVE_PROPERTY_P, 1, "dds.participant.wire_protocol.enable_timestamp_header_extension", 2) \
    X(DAVE_PROPERTY_P, 0, "dds.sys_info.creation_timestamp", 0) \
    X(DAVE_PROPERTY_P, 0, "dds.sys_info.executable_filepath", 0) \
    X(DAVE_PROPERTY_P, 0, "dds.sys_info.execution_timestamp", 0) \
    X(DAVE_PROPERTY_P, 0, "dds.sys_info.hostname", 0) \
    X(DAVE_PROPERTY_P, 0, "dds.sys_info.process_id", 0) \
    X(DAVE_PROPERTY_P, 0, "dds.sys_info.target", 0) \
    X(DAVE_PROPERTY_P, 0, "dds.sys_info.username", 0) \
    X(DAVE_PROPERTY_P, 1, "dds.transport.load_plugins", 2) \
    X(DAVE_PROPERTY_P, 1, "dds.transport.minimum_compatibility_version", 2) \
    X(DAVE_PROPERTY_P, 1, "dds.transport.receive_poll_time_usec", 2) \
    X(DAVE_PROPERTY_P, 1, "dds.transport.use_510_compatible_locator_kinds", 2) \
    X(DAVE_PROPERTY_W, 1, "dds.data_writer.auto_throttle.enable", 2) \
    X(DAVE_PROPERTY_W, 1, "dds.data_writer.enable_turbo_mode", 2) \
    X(DAVE_PROPERTY_W, 1, "dds.data_writer.history.memory_manager.fast_pool.pool_buffer_max_size", 2) \
    X(DAVE_PROPERTY_W, 1, "dds.data_writer.history.memory_manager.java_stream.min_size", 2) \
    X(DAVE_PROPERTY_W, 1, "dds.data_writer.history.memory_manager.java_stream.trim_to_size", 2) \
    X(DAVE_PROPERTY_W, 1, "dds.data_writer.history.plugin_name", 2) \
    X(DAVE_PROPERTY_W, 1, "dds.data_writer.validate_property_mutability", 0) \
    X(DAVE_PROPERTY_R, 1, "dds.data_reader.compute_sample_hash", 2) \
    X(DAVE_PROPERTY_R, 1, "dds.data_reader.history.memory_manager.fast_pool.pool_buffer_max_size", 2) \
    X(DAVE_PROPERTY_R, 1, "dds.data_reader.is_isolated", 2) \
    X(DAVE_PROPERTY_R, 1, "dds.data_reader.validate_property_mutability", 0)

/* Suffixes every loaded plug-in accepts (how it is loaded): X(name). */
#define DAVE_PROPERTY_LOADED_PLUGIN_SUFFIX_LIST(X) \
    X("aliases") X("create_function") X("create_function_ptr") X("library") X("network_address")

/* Settings of the builtin transports, after their prefix: X(transports, public, suffix), transports
 * 0x1 UDPv4 (and UDPv4_WAN), 0x2 UDPv6, 0x4 shared memory, 0x8 UDPv4_WAN alone. All are read when the
 * transport is created and cannot change afterwards. */
#define DAVE_PROPERTY_TRANSPORT_SUFFIX_LIST(X) \
    X(0x7, 1, "parent.address_bit_count") \
    X(0x7, 1, "parent.allow_interfaces") \
    X(0x7, 1, "parent.allow_interfaces_list") \
    X(0x7, 1, "parent.allow_multicast_interfaces") \
    X(0x7, 1, "parent.allow_multicast_interfaces_list") \
    X(0x7, 1, "parent.classid") \
    X(0x7, 1, "parent.deny_interfaces") \
    X(0x7, 1, "parent.deny_interfaces_list") \
    X(0x7, 1, "parent.deny_multicast_interfaces") \
    X(0x7, 1, "parent.deny_multicast_interfaces_list") \
    X(0x7, 0, "parent.domain_participant_ptr") \
    X(0x7, 1, "parent.gather_send_buffer_count_max") \
    X(0x7, 1, "parent.max_interface_count") \
    X(0x7, 1, "parent.message_size_max") \
    X(0x7, 1, "parent.properties_bitmap") \
    X(0x7, 1, "parent.thread_name_prefix") \
    X(0x3, 1, "multicast_ttl") \
    X(0x4, 1, "receive_buffer_size") \
    X(0x4, 1, "received_message_count_max") \
    X(0x3, 1, "recv_socket_buffer_size") \
    X(0x3, 1, "send_socket_buffer_size") \
    X(0x3, 1, "transport_priority_mapping_high") \
    X(0x3, 1, "transport_priority_mapping_low") \
    X(0x3, 1, "transport_priority_mask") \
    X(0x8, 1, "binding_ping_mapping_expiration") \
    X(0x8, 1, "binding_ping_period") \
    X(0x8, 1, "comm_ports") \
    X(0x8, 1, "port_offset") \
    X(0x8, 1, "public_address") \
    X(0x8, 0, "wan_listener_ptr")

/* Settings of the other plug-in kinds, after the plug-in's prefix: X(kind key, suffix). */
#define DAVE_PROPERTY_PLUGIN_SUFFIX_LIST(X) \
    X("TCPV4", "parent.classid") \
    X("TCPV4", "parent.message_size_max") \
    X("TCPV4", "public_address") \
    X("TCPV4", "server_bind_port") \
    X("WRITER_HISTORY", "dsn") \
    X("WRITER_HISTORY", "in_memory_state") \
    X("FLOW_CONTROLLER", "token_bucket.bytes_per_token") \
    X("FLOW_CONTROLLER", "token_bucket.max_tokens") \
    X("FLOW_CONTROLLER", "token_bucket.period.nanosec") \
    X("FLOW_CONTROLLER", "token_bucket.period.sec") \
    X("FLOW_CONTROLLER", "scheduling_policy") \
    X("FLOW_CONTROLLER", "token_bucket.tokens_added_per_period") \
    X("FLOW_CONTROLLER", "token_bucket.tokens_leaked_per_period")

#endif
