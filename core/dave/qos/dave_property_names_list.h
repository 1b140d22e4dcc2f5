/* The one table of the property names this system knows: which entity kinds accept a name,
 * whether it is public (reported when misspelt) or private (accepted, never suggested), and when
 * it may change (0 any time, 1 not once the entity is enabled, 2 not after the entity is created).
 * Every other property table of dave_property_table.h is derived from these lists: add rows here.
 *
 * Kinds: DAVE_PROPERTY_P participant, DAVE_PROPERTY_W data writer, DAVE_PROPERTY_R data reader,
 * or'ed together for a name several kinds accept. */
#ifndef daduvoriraz_dave_property_names_list_h
#define daduvoriraz_dave_property_names_list_h

// Holds the entity property names, the transport settings and the plug-in settings as X-macro
// lists: a list calls the X it is given once per row, so the code that expands it decides what a
// row becomes. Within this header the transport list is expanded once, for C++ only, into a
// constexpr array that isSettingOfEach searches, so that a setting's presence can be checked while
// compiling. C sources see just the macros. Entity kinds and transports are numbered separately
// and reuse the bits 0x1, 0x2 and 0x4, so a mask of one sort must not be tested against the other.
#define DAVE_PROPERTY_P 0x1
// Each kind has a bit of its own so that one row can serve several: writer and reader together are
// 0x6, and a test with & finds either of them.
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

/* The builtin transports of the rows below. UDPv4_WAN takes every UDPv4 setting besides its own. */
#define DAVE_PROPERTY_UDPV4 0x1
#define DAVE_PROPERTY_UDPV6 0x2
#define DAVE_PROPERTY_SHMEM 0x4
// The highest transport bit, which is also where the loop in isSettingOfEach stops: a transport
// added above 0x8 would be skipped there until that bound is raised. The rows below do not name
// this bit; they reach the transport through transportRows, which adds the UDPv4 bit.
#define DAVE_PROPERTY_UDPV4_WAN 0x8
// The parentheses keep the mask whole inside a larger expression, because & binds tighter than |
// and would otherwise apply to the last bit alone. The value is 0x3.
#define DAVE_PROPERTY_UDP (DAVE_PROPERTY_UDPV4 | DAVE_PROPERTY_UDPV6)
// Comes to 0x7 and so leaves out the 0x8 of UDPv4_WAN. A check made with this mask still covers
// that transport in effect, since it takes whatever rows UDPv4 takes.
#define DAVE_PROPERTY_ANY_TRANSPORT (DAVE_PROPERTY_UDP | DAVE_PROPERTY_SHMEM)

/* Settings of the builtin transports, after their prefix: X(transports, public, suffix). Every key
 * the transports' set-up reads from a list (and so every key the XML transport elements write) is
 * a row here, for every transport whose set-up reads it: the UDP set-up reads the same keys for
 * UDPv4, UDPv4_WAN and UDPv6. The set-up and the XML handlers are checked against these rows when
 * they compile. All are read when the transport is created and cannot change afterwards. */
#define DAVE_PROPERTY_TRANSPORT_SUFFIX_LIST(X) \
    X(DAVE_PROPERTY_ANY_TRANSPORT, 1, "parent.address_bit_count") \
    X(DAVE_PROPERTY_ANY_TRANSPORT, 1, "parent.allow_interfaces") \
    X(DAVE_PROPERTY_ANY_TRANSPORT, 1, "parent.allow_interfaces_list") \
    X(DAVE_PROPERTY_ANY_TRANSPORT, 1, "parent.allow_multicast_interfaces") \
    X(DAVE_PROPERTY_ANY_TRANSPORT, 1, "parent.allow_multicast_interfaces_list") \
    X(DAVE_PROPERTY_ANY_TRANSPORT, 1, "parent.classid") \
    X(DAVE_PROPERTY_ANY_TRANSPORT, 1, "parent.deny_interfaces") \
    X(DAVE_PROPERTY_ANY_TRANSPORT, 1, "parent.deny_interfaces_list") \
    X(DAVE_PROPERTY_ANY_TRANSPORT, 1, "parent.deny_multicast_interfaces") \
    X(DAVE_PROPERTY_ANY_TRANSPORT, 1, "parent.deny_multicast_interfaces_list") \
    X(DAVE_PROPERTY_ANY_TRANSPORT, 0, "parent.domain_participant_ptr") \
    X(DAVE_PROPERTY_ANY_TRANSPORT, 1, "parent.gather_send_buffer_count_max") \
    X(DAVE_PROPERTY_ANY_TRANSPORT, 1, "parent.max_interface_count") \
    X(DAVE_PROPERTY_ANY_TRANSPORT, 1, "parent.message_size_max") \
    X(DAVE_PROPERTY_ANY_TRANSPORT, 1, "parent.properties_bitmap") \
    X(DAVE_PROPERTY_ANY_TRANSPORT, 1, "parent.thread_name_prefix") \
    X(DAVE_PROPERTY_UDP, 1, "binding_ping_mapping_expiration") \
    X(DAVE_PROPERTY_UDP, 1, "binding_ping_period") \
    X(DAVE_PROPERTY_UDP, 1, "comm_ports") \
    X(DAVE_PROPERTY_UDP, 1, "disable_interface_tracking") \
    X(DAVE_PROPERTY_UDP, 1, "enable_v4mapped") \
    X(DAVE_PROPERTY_UDP, 1, "force_interface_poll_detection") \
    X(DAVE_PROPERTY_UDP, 1, "gather_detailed_statistics") \
    X(DAVE_PROPERTY_UDP, 1, "ignore_loopback_interface") \
    X(DAVE_PROPERTY_UDP, 1, "ignore_nonrunning_interfaces") \
    X(DAVE_PROPERTY_UDP, 1, "ignore_nonup_interfaces") \
    X(DAVE_PROPERTY_UDP, 1, "interface_poll_period") \
    X(DAVE_PROPERTY_UDP, 1, "join_multicast_group_timeout") \
    X(DAVE_PROPERTY_UDP, 1, "multicast_enabled") \
    X(DAVE_PROPERTY_UDP, 1, "multicast_loopback_disabled") \
    X(DAVE_PROPERTY_UDP, 1, "multicast_ttl") \
    X(DAVE_PROPERTY_UDP, 1, "no_zero_copy") \
    X(DAVE_PROPERTY_UDP, 1, "port_offset") \
    X(DAVE_PROPERTY_UDP, 1, "protocol_overhead_max") \
    X(DAVE_PROPERTY_UDP, 1, "public_address") \
    X(DAVE_PROPERTY_UDP, 1, "recv_socket_buffer_size") \
    X(DAVE_PROPERTY_UDP, 1, "reuse_multicast_receive_resource") \
    X(DAVE_PROPERTY_UDP, 1, "send_blocking") \
    X(DAVE_PROPERTY_UDP, 1, "send_ping") \
    X(DAVE_PROPERTY_UDP, 1, "send_socket_buffer_size") \
    X(DAVE_PROPERTY_UDP, 1, "transport_priority_mapping_high") \
    X(DAVE_PROPERTY_UDP, 1, "transport_priority_mapping_low") \
    X(DAVE_PROPERTY_UDP, 1, "transport_priority_mask") \
    X(DAVE_PROPERTY_UDP, 1, "unicast_enabled") \
    X(DAVE_PROPERTY_UDP, 1, "use_checksum") \
    X(DAVE_PROPERTY_UDP, 0, "wan_listener_ptr") \
    X(DAVE_PROPERTY_SHMEM, 1, "enable_udp_debugging") \
    X(DAVE_PROPERTY_SHMEM, 1, "host_id") \
    X(DAVE_PROPERTY_SHMEM, 1, "maxAllowedWriterDurationMillisec") \
    X(DAVE_PROPERTY_SHMEM, 1, "mutexKeyFactor") \
    X(DAVE_PROPERTY_SHMEM, 1, "mutexKeyOffset") \
    X(DAVE_PROPERTY_SHMEM, 1, "receive_buffer_size") \
    X(DAVE_PROPERTY_SHMEM, 1, "received_message_count_max") \
    X(DAVE_PROPERTY_SHMEM, 1, "segmentKeyFactor") \
    X(DAVE_PROPERTY_SHMEM, 1, "segmentKeyOffset") \
    X(DAVE_PROPERTY_SHMEM, 1, "semaphoreKeyFactor") \
    X(DAVE_PROPERTY_SHMEM, 1, "semaphoreKeyOffset") \
    X(DAVE_PROPERTY_SHMEM, 1, "udp_debugging_address") \
    X(DAVE_PROPERTY_SHMEM, 1, "udp_debugging_port") \
    X(DAVE_PROPERTY_SHMEM, 1, "use_530_from_uuid_locator")

#ifdef __cplusplus
namespace vox::dave::property {

// One row of the transport list as data. The fields are filled by position, so their order has to
// match the argument order of the list's X.
struct TransportSettingRow {
    // A mask of transport bits, not a single transport: a row shared by UDPv4, UDPv6 and shared
    // memory holds 0x7.
    int transports;
    // 1 for a public setting and 0 for a private one. isSettingOfEach does not look at it, so a
    // private row such as "parent.domain_participant_ptr" counts as a setting like the others.
    int isPublic;
    // Points at a string literal, which lives as long as the program, and holds the name without
    // the transport's prefix. A name with the prefix still on it would not match.
    const char *suffix;
};
// The comma at the end separates the expanded rows, and a brace initializer allows the one left
// after the last row. An argument such as A | B lands between commas inside braces, so it needs no
// parentheses. The helper is undefined again right after the array, which keeps the name out of
// the including sources.
#define DAVE_PROPERTY_TRANSPORT_SETTING_ROW(TRANSPORTS, PUBLIC, SUFFIX) TransportSettingRow {TRANSPORTS, PUBLIC, SUFFIX},
// The array takes its length from the list, so a new row needs no count changed here. Being
// constexpr, it can be read in constant expressions; being inline, it is one object however many
// sources include the header.
inline constexpr TransportSettingRow kTransportSettings[] = {
        DAVE_PROPERTY_TRANSPORT_SUFFIX_LIST(DAVE_PROPERTY_TRANSPORT_SETTING_ROW)};
#undef DAVE_PROPERTY_TRANSPORT_SETTING_ROW

/* The rows a transport's validation takes: UDPv4_WAN takes the UDPv4 rows too. */
constexpr int transportRows(int transport)
{
    // UDPv4_WAN becomes 0x9, so a UDP row (0x3) matches through the shared bit 0x1, while a
    // shared-memory row (0x4) does not. Other values come back unchanged. The argument has to be a
    // single bit: UDPv6 and UDPv4_WAN together, 0xA, would not equal 0x8 and would miss the UDPv4
    // bit.
    return transport == DAVE_PROPERTY_UDPV4_WAN ? DAVE_PROPERTY_UDPV4 | DAVE_PROPERTY_UDPV4_WAN : transport;
}

/* Whether head followed by tail is a setting of every transport of `transports` (one bit each). */
constexpr bool isSettingOfEach(const char *head, const char *tail, int transports)
{
    // Goes through the bits 0x1, 0x2, 0x4 and 0x8 one at a time, because a setting may belong to
    // some of the requested transports and not to others. Bits of the mask above 0x8 are not
    // looked at.
    for (int transport = 1; transport <= DAVE_PROPERTY_UDPV4_WAN; transport <<= 1) {
        if ((transports & transport) == 0) {
            continue;
        }
        // Starts afresh for each transport, so a match found for one cannot stand in for another.
        // Different transports may be satisfied by different rows.
        bool found = false;
        for (const TransportSettingRow &row : kTransportSettings) {
            // Rows of other transports are passed over before their text is compared; otherwise a
            // name that only shared memory knows would be accepted for UDP.
            if ((row.transports & transportRows(transport)) == 0) {
                continue;
            }
            // The name comes in two pieces, and the suffix is walked across both in turn instead
            // of joining them first, which needs no buffer and works in a constant expression.
            // With head "parent." and tail "classid", s stands at the 'c' of "parent.classid" when
            // the head is used up, and the tail is compared from there.
            const char *s = row.suffix;
            const char *h = head;
            const char *t = tail;
            // Testing the end of the head is enough to stay within both strings: if the suffix
            // ends first, its terminator differs from the head's next character and the loop
            // stops.
            while (*h != '\0' && *s == *h) {
                ++s;
                ++h;
            }
            // Part of the head is left over, so the suffix differs from it or is shorter, and the
            // tail need not be tried. An empty head passes straight on, which lets a whole name be
            // given as the tail.
            if (*h != '\0') {
                continue;
            }
            while (*t != '\0' && *s == *t) {
                ++s;
                ++t;
            }
            // Both strings must end together, since several suffixes begin with another one. The
            // tail "allow_interfaces" after "parent." does not match the row
            // "parent.allow_interfaces_list", where s still stands at '_'; the longer name does
            // not match the shorter row either, because t has characters left. The || keeps an
            // earlier match while the remaining rows are compared.
            found = found || (*s == '\0' && *t == '\0');
        }
        // One transport without the setting decides the answer. For "multicast_ttl" and the mask
        // 0x7, the UDP row (0x3) satisfies 0x1 and 0x2, but no row satisfies 0x4, so the result is
        // false although two of the three transports know the name.
        if (!found) {
            return false;
        }
    }
    // Also reached when the mask holds none of the four bits: with nothing to check, even an
    // unknown name gives true. A caller that wants a meaningful answer has to pass at least one
    // transport.
    return true;
}

}  // namespace vox::dave::property
#endif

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
