// The document type definition of configuration, QoS and type documents, as 92 text pieces
// whose concatenation the XML engine reads. Elements named by a content model without a
// declaration of their own (deserialize_mode, type_config, domain_filter, ...) hold anything.
#include "xml/dds_c_xml_dtd.h"

namespace {

// The children of the reliable reader and writer protocol records. The endpoint protocol handlers
// hand every tag they do not take to the record's reader, so these children are read also when
// written directly under protocol.
#define RELIABLE_READER_CHILDREN "min_heartbeat_response_delay | max_heartbeat_response_delay | heartbeat_suppression_duration | nack_period | receive_window_size | round_trip_time | app_ack_period | min_app_ack_response_keep_duration | samples_per_app_ack"
// Hash-bucket counts of the participant's tables, read wherever they sit inside resource_limits
// (also inside the allocation element of the same table).
#define PARTICIPANT_HASH_BUCKETS "local_writer_hash_buckets | local_reader_hash_buckets | local_publisher_hash_buckets | local_subscriber_hash_buckets | local_topic_hash_buckets | remote_writer_hash_buckets | remote_reader_hash_buckets | remote_topic_query_hash_buckets | remote_participant_hash_buckets | matching_writer_reader_pair_hash_buckets | matching_reader_writer_pair_hash_buckets | ignored_entity_hash_buckets | content_filtered_topic_hash_buckets | content_filter_hash_buckets | flow_controller_hash_buckets"
// The children of a thread element, which the event, receiver_pool and database handlers read
// also when written directly under the policy (asynchronous_publisher's handler refuses them there
// with its own message).
#define THREAD_SETTINGS_CHILDREN "mask | priority | stack_size | cpu_list | cpu_rotation | num_uses"
// The names are joined to the text around them by adjacent string literals, so the list has no
// leading or trailing " | " and the user writes the separators. It is used by protocol and
// rtps_reliable_writer only. The discovery writers, such as publication_writer and
// participant_state_writer, spell out the same names by hand, so a new child must be added there
// too. In protocol this list stands beside RELIABLE_READER_CHILDREN: the two must share no name,
// because XML requires a content model to be deterministic and the same name in two branches of a
// choice breaks that.
#define RELIABLE_WRITER_CHILDREN "low_watermark | high_watermark | heartbeat_period | fast_heartbeat_period | late_joiner_heartbeat_period | virtual_heartbeat_period | samples_per_virtual_heartbeat | max_heartbeat_retries | inactivate_nonprogressing_readers | heartbeats_per_max_samples | min_nack_response_delay | max_nack_response_delay | disable_positive_acks_min_sample_keep_duration | disable_positive_acks_max_sample_keep_duration | disable_positive_acks_sample_min_separation | disable_positive_acks_decrease_sample_keep_duration_factor | disable_positive_acks_increase_sample_keep_duration_factor | disable_positive_acks_enable_adaptive_sample_keep_duration | disable_positive_acks_enable_spin_wait | nack_suppression_duration | max_bytes_per_nack_response | min_send_window_size | max_send_window_size | send_window_update_period | send_window_increase_factor | send_window_decrease_factor | enable_multicast_periodic_heartbeat | multicast_resend_threshold | disable_repair_piggyback_heartbeat"

// The numbers above the pieces count from 1 and the array from 0, so piece 20 is DTD_PIECES[19].
// The comma after a piece's last literal is what ends it: without it the compiler joins two
// neighbours into one entry, the text stays the same, but the last entry becomes a null pointer
// with no compile error. One piece too many does fail to compile. Each piece ends after a whole
// declaration and a newline. Being constexpr, the pointers can initialize the two exported arrays
// at compile time, before any dynamic initializer runs.
constexpr const char *DTD_PIECES[DDS_XML_DTD_PIECE_COUNT] = {
    // 1
        "<!-- dds -->\n"
        "<!ELEMENT dds (configuration_variables | qos_library | types | type_library | domain_library | participant_library | domain_participant_library | application)+>\n"
        "<!ATTLIST dds\n"
        "    xmlns CDATA #IMPLIED\n"
        "    xmlns:xsi CDATA #IMPLIED\n"
        "    xsi:schemaLocation CDATA #IMPLIED\n"
        "    xsi:noNamespaceSchemaLocation CDATA #IMPLIED\n"
        "    version CDATA \"7.3.1\"\n"
        ">\n"
        "<!-- domain_library -->\n"
        "<!ELEMENT domain_library (domain+)>\n"
        "<!ATTLIST domain_library\n"
        "    name CDATA #REQUIRED\n"
        ">\n"
        "<!-- domain -->\n"
        "<!ELEMENT domain (register_type | topic | domain_id | participant_qos | deserialize_mode | type_config)*>\n"
        "<!ATTLIST domain\n"
        "    name CDATA #REQUIRED\n"
        "    base_name CDATA #IMPLIED\n"
        "    domain_id CDATA #IMPLIED\n"
        ">\n"
        "<!-- participant_library -->\n"
        "<!ELEMENT participant_library (domain_participant+)>\n"
        "<!ATTLIST participant_library\n"
        "    name CDATA #REQUIRED\n"
        ">\n",
    // 2
        "<!-- domain_participant_library -->\n"
        "<!ELEMENT domain_participant_library (domain_participant+)>\n"
        "<!ATTLIST domain_participant_library\n"
        "    name CDATA #REQUIRED\n"
        ">\n"
        "<!-- application -->\n"
        "<!ELEMENT application (domain_participant+)>\n"
        "<!ATTLIST application\n"
        "    name CDATA #REQUIRED\n"
        ">\n"
        "<!-- domain_participant -->\n"
        "<!ELEMENT domain_participant (memory_management?, (register_type* | topic*), (publisher* | subscriber* | data_writer* | data_reader* | (participant_qos | domain_participant_qos)?))>\n"
        "<!ATTLIST domain_participant\n"
        "    name CDATA #REQUIRED\n"
        "    base_name CDATA #IMPLIED\n"
        "    domain_ref CDATA #IMPLIED\n"
        "    domain_id CDATA #IMPLIED\n"
        ">\n"
        "<!-- publisher -->\n"
        "<!ELEMENT publisher (data_writer* | publisher_qos?)>\n"
        "<!ATTLIST publisher\n"
        "    name CDATA #REQUIRED\n"
        "    multiplicity CDATA #IMPLIED\n"
        ">\n",
    // 3
        "<!-- data_writer -->\n"
        "<!ELEMENT data_writer (datawriter_qos?)>\n"
        "<!ATTLIST data_writer\n"
        "    name CDATA #REQUIRED\n"
        "    multiplicity CDATA #IMPLIED\n"
        "    topic_ref CDATA #REQUIRED\n"
        ">\n"
        "<!-- subscriber -->\n"
        "<!ELEMENT subscriber (data_reader* | subscriber_qos?)>\n"
        "<!ATTLIST subscriber\n"
        "    name CDATA #REQUIRED\n"
        "    multiplicity CDATA #IMPLIED\n"
        ">\n"
        "<!-- data_reader -->\n"
        "<!ELEMENT data_reader (filter? | content_filter? | datareader_qos?)>\n"
        "<!ATTLIST data_reader\n"
        "    name CDATA #REQUIRED\n"
        "    multiplicity CDATA #IMPLIED\n"
        "    topic_ref CDATA #REQUIRED\n"
        ">\n"
        "<!-- filter -->\n"
        "<!ELEMENT filter (#PCDATA | expression | parameter_list | expression_parameters)*>\n"
        "<!ATTLIST filter\n"
        "    name CDATA #IMPLIED\n"
        "    kind (builtin.sql|builtin.stringMatch) #IMPLIED\n"
        ">\n",
    // 4
        "<!-- content_filter -->\n"
        "<!ELEMENT content_filter (#PCDATA | expression | parameter | expression_parameters)*>\n"
        "<!ATTLIST content_filter\n"
        "    name CDATA #IMPLIED\n"
        "    kind (builtin.sql|builtin.stringMatch) #IMPLIED\n"
        ">\n"
        "<!-- parameter_list -->\n"
        "<!ELEMENT parameter_list (param+ | element+)>\n"
        "<!-- expression_parameters -->\n"
        "<!ELEMENT expression_parameters (element+)>\n"
        "<!-- base_name -->\n"
        "<!ELEMENT base_name (element+)>\n"
        "<!-- register_type -->\n"
        "<!ELEMENT register_type (registered_name?)>\n"
        "<!ATTLIST register_type\n"
        "    name CDATA #REQUIRED\n"
        "    kind (builtin.string|builtin.keyedString|builtin.octets|builtin.keyedOctets|dynamicData|userGenerated) #IMPLIED\n"
        "    type_ref CDATA #IMPLIED\n"
        ">\n"
        "<!-- topic -->\n"
        "<!ELEMENT topic (registered_name? | topic_qos?)>\n"
        "<!ATTLIST topic\n"
        "    name CDATA #REQUIRED\n"
        "    register_type_ref CDATA #REQUIRED\n"
        ">\n",
    // 5
        "<!-- memory_management -->\n"
        "<!ELEMENT memory_management (sample_buffer_min_size? | sample_buffer_trim_to_size? | pool_sample_buffer_max_size? | persistent_sample_buffer_max_size?)*>\n"
        "<!-- qos_library -->\n"
        "<!ELEMENT qos_library (participant_qos | domain_participant_qos | participant_factory_qos | topic_qos | publisher_qos | subscriber_qos | writer_qos | reader_qos | datawriter_qos | datareader_qos | qos_profile)*>\n"
        "<!ATTLIST qos_library\n"
        "    name CDATA #REQUIRED\n"
        ">\n"
        "<!-- qos_profile -->\n"
        "<!ELEMENT qos_profile (base_name | participant_qos | domain_participant_qos | participant_factory_qos | topic_qos | publisher_qos | subscriber_qos | writer_qos | datawriter_qos | reader_qos | datareader_qos)*>\n"
        "<!ATTLIST qos_profile\n"
        "    name CDATA #REQUIRED\n"
        "    base_name CDATA #IMPLIED\n"
        "    is_default_qos CDATA #IMPLIED\n"
        "    is_default_participant_factory_profile CDATA #IMPLIED\n"
        ">\n",
    // 6
        "<!-- configuration_variables -->\n"
        "<!ELEMENT configuration_variables (value? | element*)>\n"
        "<!-- participant_qos -->\n"
        "<!ELEMENT participant_qos (base_name | user_data | entity_factory | protocol | wire_protocol | transport_builtin | default_unicast | multicast_mapping | discovery | resource_limits | event | receiver_pool | database | discovery_config | property | participant_name | partition | type_support)*>\n"
        "<!ATTLIST participant_qos\n"
        "    name CDATA #IMPLIED\n"
        "    base_name CDATA #IMPLIED\n"
        "    base_qos_name CDATA #IMPLIED\n"
        "    is_default_qos CDATA #IMPLIED\n"
        "    is_default_participant_factory_profile CDATA #IMPLIED\n"
        ">\n"
        "<!-- domain_participant_qos -->\n"
        "<!ELEMENT domain_participant_qos (base_name | user_data | entity_factory | protocol | wire_protocol | transport_builtin | default_unicast | multicast_mapping | discovery | resource_limits | event | receiver_pool | database | discovery_config | property | participant_name | partition | type_support)*>\n"
        "<!ATTLIST domain_participant_qos\n"
        "    name CDATA #IMPLIED\n"
        "    base_name CDATA #IMPLIED\n"
        "    base_qos_name CDATA #IMPLIED\n"
        "    is_default_qos CDATA #IMPLIED\n"
        "    is_default_participant_factory_profile CDATA #IMPLIED\n"
        ">\n",
    // 7
        "<!-- participant_factory_qos -->\n"
        "<!ELEMENT participant_factory_qos (base_name | logging | entity_factory | resource_limits | monitoring)*>\n"
        "<!ATTLIST participant_factory_qos\n"
        "    name CDATA #IMPLIED\n"
        "    base_name CDATA #IMPLIED\n"
        "    base_qos_name CDATA #IMPLIED\n"
        "    is_default_qos CDATA #IMPLIED\n"
        "    is_default_participant_factory_profile CDATA #IMPLIED\n"
        ">\n"
        "<!-- topic_qos -->\n"
        "<!ELEMENT topic_qos (base_name | topic_data | durability | durability_service | deadline | latency_budget | liveliness | reliability | destination_order | history | resource_limits | transport_priority | lifespan | ownership | representation)*>\n"
        "<!ATTLIST topic_qos\n"
        "    name CDATA #IMPLIED\n"
        "    base_name CDATA #IMPLIED\n"
        "    base_qos_name CDATA #IMPLIED\n"
        "    is_default_qos CDATA #IMPLIED\n"
        "    is_default_participant_factory_profile CDATA #IMPLIED\n"
        "    topic_filter CDATA #IMPLIED\n"
        ">\n"
        "<!-- publisher_qos -->\n"
        "<!ELEMENT publisher_qos (base_name | presentation | partition | group_data | entity_factory | asynchronous_publisher | exclusive_area | publisher_name)*>\n"
        "<!ATTLIST publisher_qos\n"
        "    name CDATA #IMPLIED\n"
        "    base_name CDATA #IMPLIED\n"
        "    base_qos_name CDATA #IMPLIED\n"
        "    is_default_qos CDATA #IMPLIED\n"
        "    is_default_participant_factory_profile CDATA #IMPLIED\n"
        ">\n",
    // 8
        "<!-- subscriber_qos -->\n"
        "<!ELEMENT subscriber_qos (base_name | presentation | partition | group_data | entity_factory | exclusive_area | subscriber_name)*>\n"
        "<!ATTLIST subscriber_qos\n"
        "    name CDATA #IMPLIED\n"
        "    base_name CDATA #IMPLIED\n"
        "    base_qos_name CDATA #IMPLIED\n"
        "    is_default_qos CDATA #IMPLIED\n"
        "    is_default_participant_factory_profile CDATA #IMPLIED\n"
        ">\n"
        "<!-- writer_qos -->\n"
        "<!ELEMENT writer_qos (base_name | durability | durability_service | deadline | latency_budget | liveliness | reliability | destination_order | history | resource_limits | transport_priority | lifespan | user_data | ownership | ownership_strength | writer_data_lifecycle | writer_resource_limits | protocol | transport_selection | unicast | type_support | publish_mode | property | data_tags | batch | multi_channel | availability | publication_name | encapsulation | service | topic_query_dispatch | representation | transfer_mode)*>\n"
        "<!ATTLIST writer_qos\n"
        "    name CDATA #IMPLIED\n"
        "    base_name CDATA #IMPLIED\n"
        "    base_qos_name CDATA #IMPLIED\n"
        "    is_default_qos CDATA #IMPLIED\n"
        "    is_default_participant_factory_profile CDATA #IMPLIED\n"
        "    topic_filter CDATA #IMPLIED\n"
        ">\n",
    // 9
        "<!-- datawriter_qos -->\n"
        "<!ELEMENT datawriter_qos (base_name | durability | durability_service | deadline | latency_budget | liveliness | reliability | destination_order | history | resource_limits | transport_priority | lifespan | user_data | ownership | ownership_strength | writer_data_lifecycle | writer_resource_limits | protocol | transport_selection | unicast | type_support | publish_mode | property | data_tags | batch | multi_channel | availability | publication_name | encapsulation | service | topic_query_dispatch | representation | transfer_mode)*>\n"
        "<!ATTLIST datawriter_qos\n"
        "    name CDATA #IMPLIED\n"
        "    base_name CDATA #IMPLIED\n"
        "    base_qos_name CDATA #IMPLIED\n"
        "    is_default_qos CDATA #IMPLIED\n"
        "    is_default_participant_factory_profile CDATA #IMPLIED\n"
        "    topic_filter CDATA #IMPLIED\n"
        ">\n",
    // 10
        "<!-- reader_qos -->\n"
        "<!ELEMENT reader_qos (base_name | durability | deadline | latency_budget | liveliness | reliability | destination_order | history | resource_limits | user_data | ownership | time_based_filter | reader_data_lifecycle | reader_resource_limits | protocol | transport_selection | unicast | multicast | type_support | property | data_tags | availability | subscription_name | encapsulation | type_consistency | transport_priority | service | representation)*>\n"
        "<!ATTLIST reader_qos\n"
        "    name CDATA #IMPLIED\n"
        "    base_name CDATA #IMPLIED\n"
        "    base_qos_name CDATA #IMPLIED\n"
        "    is_default_qos CDATA #IMPLIED\n"
        "    is_default_participant_factory_profile CDATA #IMPLIED\n"
        "    topic_filter CDATA #IMPLIED\n"
        ">\n"
        "<!-- datareader_qos -->\n"
        "<!ELEMENT datareader_qos (base_name | durability | deadline | latency_budget | liveliness | reliability | destination_order | history | resource_limits | user_data | ownership | time_based_filter | reader_data_lifecycle | reader_resource_limits | protocol | transport_selection | unicast | multicast | type_support | property | data_tags | availability | subscription_name | encapsulation | type_consistency | transport_priority | service | representation)*>\n"
        "<!ATTLIST datareader_qos\n"
        "    name CDATA #IMPLIED\n"
        "    base_name CDATA #IMPLIED\n"
        "    base_qos_name CDATA #IMPLIED\n"
        "    is_default_qos CDATA #IMPLIED\n"
        "    is_default_participant_factory_profile CDATA #IMPLIED\n"
        "    topic_filter CDATA #IMPLIED\n"
        ">\n",
    // 11
        "<!-- value -->\n"
        "<!ELEMENT value (#PCDATA | element)*>\n"
        "<!-- tags -->\n"
        "<!ELEMENT tags (#PCDATA | element)*>\n"
        "<!-- initial_peers -->\n"
        "<!ELEMENT initial_peers (#PCDATA | element)*>\n"
        "<!-- name -->\n"
        "<!ELEMENT name (#PCDATA | element)*>\n"
        "<!ATTLIST name\n"
        "    xsi:nil CDATA #IMPLIED\n"
        ">\n"
        "<!-- element -->\n"
        "<!ELEMENT element (#PCDATA | addresses | topic_expression | mapping_function | receive_port | transports | name | value | propagate | receive_address | domain_filter | type_config | path | file_name | type | register_top_level | max_string | max_sequence | type_name | registered_type_name | topics | priority | filter_expression | kind | port | address | multicast_settings | encapsulations | role_name | topic_name | quorum_count | property | flags | net_mask | interface_name | host | rtps | public | resource_selection | enabled_metrics_selection | disabled_metrics_selection)*>\n",
    // 12
        "<!-- types -->\n"
        "<!ELEMENT types (include | const | directive | struct | valuetype | sparse_valuetype | union | typedef | module | enum | bitset | forward_dcl)+>\n"
        "<!ATTLIST types\n"
        "    xmlns:xsi CDATA #IMPLIED\n"
        "    xsi:noNamespaceSchemaLocation CDATA #IMPLIED\n"
        "    name CDATA #IMPLIED\n"
        ">\n"
        "<!-- type_library -->\n"
        "<!ELEMENT type_library (include | const | directive | struct | valuetype | sparse_valuetype | union | typedef | module | enum | bitset | forward_dcl)+>\n"
        "<!ATTLIST type_library\n"
        "    xmlns:xsi CDATA #IMPLIED\n"
        "    xsi:noNamespaceSchemaLocation CDATA #IMPLIED\n"
        "    name CDATA #IMPLIED\n"
        ">\n"
        "<!-- module -->\n"
        "<!ELEMENT module (include | const | directive | struct | union | typedef | module | enum | valuetype | sparse_valuetype | bitset | forward_dcl)+>\n"
        "<!ATTLIST module\n"
        "    name NMTOKEN #REQUIRED\n"
        "    autoid CDATA #IMPLIED\n"
        "    data_representation CDATA #IMPLIED\n"
        "    allowed_data_representation CDATA #IMPLIED\n"
        "    languageBinding (plain|flat_data) #IMPLIED\n"
        "    transferMode (shmem_ref|inband) #IMPLIED\n"
        ">\n",
    // 13
        "<!-- valuetype -->\n"
        "<!ELEMENT valuetype (const? | member | directive?)+>\n"
        "<!ATTLIST valuetype\n"
        "    name NMTOKEN #REQUIRED\n"
        "    extensibility CDATA #IMPLIED\n"
        "    baseClass CDATA #IMPLIED\n"
        "    typeModifier (custom|none|truncatable|abstract) #IMPLIED\n"
        "    topLevel (true|false|1|0) \"true\"\n"
        "    nested (true|false|1|0) \"false\"\n"
        "    resolveName (true|false|1|0) #IMPLIED\n"
        "    autoid CDATA #IMPLIED\n"
        "    data_representation CDATA #IMPLIED\n"
        "    allowed_data_representation CDATA #IMPLIED\n"
        "    languageBinding (plain|flat_data) #IMPLIED\n"
        "    transferMode (shmem_ref|inband) #IMPLIED\n"
        ">\n"
        "<!-- sparse_valuetype -->\n"
        "<!ELEMENT sparse_valuetype (const? | member | directive?)+>\n"
        "<!ATTLIST sparse_valuetype\n"
        "    name NMTOKEN #REQUIRED\n"
        "    baseClass CDATA #IMPLIED\n"
        "    typeModifier (custom|none|truncatable|abstract) #IMPLIED\n"
        "    topLevel (true|false|1|0) \"true\"\n"
        "    nested (true|false|1|0) \"false\"\n"
        ">\n",
    // 14
        "<!-- struct -->\n"
        "<!ELEMENT struct (member | directive)+>\n"
        "<!ATTLIST struct\n"
        "    name NMTOKEN #REQUIRED\n"
        "    baseType CDATA #IMPLIED\n"
        "    extensibility CDATA #IMPLIED\n"
        "    topLevel (true|false|1|0) \"true\"\n"
        "    nested (true|false|1|0) \"false\"\n"
        "    resolveName (true|false|1|0) #IMPLIED\n"
        "    autoid CDATA #IMPLIED\n"
        "    data_representation CDATA #IMPLIED\n"
        "    allowed_data_representation CDATA #IMPLIED\n"
        "    languageBinding (plain|flat_data) #IMPLIED\n"
        "    transferMode (shmem_ref|inband) #IMPLIED\n"
        ">\n"
        "<!-- union -->\n"
        "<!ELEMENT union (discriminator, (case | directive)+)>\n"
        "<!ATTLIST union\n"
        "    name NMTOKEN #REQUIRED\n"
        "    extensibility CDATA #IMPLIED\n"
        "    topLevel (true|false|1|0) \"true\"\n"
        "    nested (true|false|1|0) \"false\"\n"
        "    resolveName (true|false|1|0) #IMPLIED\n"
        "    autoid CDATA #IMPLIED\n"
        "    data_representation CDATA #IMPLIED\n"
        "    allowed_data_representation CDATA #IMPLIED\n"
        "    languageBinding (plain|flat_data) #IMPLIED\n"
        "    transferMode (shmem_ref|inband) #IMPLIED\n"
        ">\n",
    // 15
        "<!-- case -->\n"
        "<!ELEMENT case (caseDiscriminator+, member)>\n"
        "<!-- enum -->\n"
        "<!ELEMENT enum (enumerator+)>\n"
        "<!ATTLIST enum\n"
        "    name NMTOKEN #REQUIRED\n"
        "    data_representation CDATA #IMPLIED\n"
        "    allowed_data_representation CDATA #IMPLIED\n"
        "    extensibility CDATA #IMPLIED\n"
        "    bitBound CDATA \"32\"\n"
        ">\n"
        "<!-- bitset -->\n"
        "<!ELEMENT bitset (flag+)>\n"
        "<!ATTLIST bitset\n"
        "    name NMTOKEN #REQUIRED\n"
        "    bitBound CDATA \"32\"\n"
        ">\n"
        "<!-- include -->\n"
        "<!ELEMENT include EMPTY>\n"
        "<!ATTLIST include\n"
        "    file CDATA #REQUIRED\n"
        ">\n"
        "<!-- const -->\n"
        "<!ELEMENT const EMPTY>\n"
        "<!ATTLIST const\n"
        "    name NMTOKEN #REQUIRED\n"
        "    value CDATA #REQUIRED\n"
        "    type (char|string|short|long|float|boolean|double|octet|wchar|wstring|longLong|unsignedLongLong|longShort|longDouble|unsignedShort|unsignedLong|nonBasic|byte|int8|uint8|char8|int16|uint16|char16|char32|int32|uint32|int64|uint64|float32|float64|float128) #REQUIRED\n"
        "    nonBasicTypeName CDATA #IMPLIED\n"
        "    resolveName (true|false|1|0) #IMPLIED\n"
        "    stringMaxLength CDATA #IMPLIED\n"
        ">\n",
    // 16
        "<!-- discriminator -->\n"
        "<!ELEMENT discriminator EMPTY>\n"
        "<!ATTLIST discriminator\n"
        "    type (char|string|short|long|float|boolean|double|octet|wchar|wstring|longLong|unsignedLongLong|longShort|longDouble|unsignedShort|unsignedLong|nonBasic|byte|int8|uint8|char8|int16|uint16|char16|char32|int32|uint32|int64|uint64|float32|float64|float128) #REQUIRED\n"
        "    nonBasicTypeName CDATA #IMPLIED\n"
        ">\n"
        "<!-- caseDiscriminator -->\n"
        "<!ELEMENT caseDiscriminator EMPTY>\n"
        "<!ATTLIST caseDiscriminator\n"
        "    value CDATA #REQUIRED\n"
        ">\n"
        "<!-- member -->\n"
        "<!ELEMENT member EMPTY>\n"
        "<!ATTLIST member\n"
        "    name NMTOKEN #IMPLIED\n"
        "    visibility (public|private) #IMPLIED\n"
        "    pointer (true|false|1|0) #IMPLIED\n"
        "    external (true|false|1|0) #IMPLIED\n"
        "    type (char|string|short|long|float|boolean|double|octet|wchar|wstring|longLong|unsignedLongLong|longShort|longDouble|unsignedShort|unsignedLong|nonBasic|byte|int8|uint8|char8|int16|uint16|char16|char32|int32|uint32|int64|uint64|float32|float64|float128) #REQUIRED\n"
        "    nonBasicTypeName CDATA #IMPLIED\n"
        "    bitField CDATA #IMPLIED\n"
        "    stringMaxLength CDATA #IMPLIED\n"
        "    sequenceMaxLength CDATA #IMPLIED\n"
        "    key (true|false|1|0) \"false\"\n"
        "    resolveName (true|false|1|0) #IMPLIED\n"
        "    arrayDimensions CDATA #IMPLIED\n"
        "    id CDATA #IMPLIED\n"
        "    hashid CDATA #IMPLIED\n"
        "    optional (true|false|1|0) #IMPLIED\n"
        "    required (true|false|1|0) #IMPLIED\n"
        "    max CDATA #IMPLIED\n"
        "    min CDATA #IMPLIED\n"
        "    range CDATA #IMPLIED\n"
        "    unit CDATA #IMPLIED\n"
        "    mustUnderstand (true|false|1|0) #IMPLIED\n"
        "    default CDATA #IMPLIED\n"
        "    oneway (true|false|1|0) #IMPLIED\n"
        "    useVector (true|false|1|0) #IMPLIED\n"
        ">\n",
    // 17
        "<!-- typedef -->\n"
        "<!ELEMENT typedef EMPTY>\n"
        "<!ATTLIST typedef\n"
        "    name NMTOKEN #REQUIRED\n"
        "    type (char|string|short|long|float|boolean|double|octet|wchar|wstring|longLong|unsignedLongLong|longShort|longDouble|unsignedShort|unsignedLong|nonBasic|byte|int8|uint8|char8|int16|uint16|char16|char32|int32|uint32|int64|uint64|float32|float64|float128) #REQUIRED\n"
        "    nonBasicTypeName CDATA #IMPLIED\n"
        "    stringMaxLength CDATA #IMPLIED\n"
        "    sequenceMaxLength CDATA #IMPLIED\n"
        "    pointer (true|false|1|0) #IMPLIED\n"
        "    resolveName (true|false|1|0) #IMPLIED\n"
        "    arrayDimensions CDATA #IMPLIED\n"
        "    topLevel (true|false|1|0) \"true\"\n"
        "    nested (true|false|1|0) \"false\"\n"
        "    default CDATA #IMPLIED\n"
        "    max CDATA #IMPLIED\n"
        "    min CDATA #IMPLIED\n"
        "    external (true|false|1|0) #IMPLIED\n"
        ">\n"
        "<!-- enumerator -->\n"
        "<!ELEMENT enumerator EMPTY>\n"
        "<!ATTLIST enumerator\n"
        "    name NMTOKEN #REQUIRED\n"
        "    value CDATA #IMPLIED\n"
        "    defaultLiteral CDATA #IMPLIED\n"
        ">\n",
    // 18
        "<!-- forward_dcl -->\n"
        "<!ELEMENT forward_dcl EMPTY>\n"
        "<!ATTLIST forward_dcl\n"
        "    name NMTOKEN #REQUIRED\n"
        "    kind NMTOKEN #REQUIRED\n"
        ">\n"
        "<!-- flag -->\n"
        "<!ELEMENT flag EMPTY>\n"
        "<!ATTLIST flag\n"
        "    name NMTOKEN #REQUIRED\n"
        "    value CDATA #REQUIRED\n"
        ">\n"
        "<!ELEMENT user_data (value)>\n"
        "<!ELEMENT default_unicast (value)>\n"
        "<!ELEMENT multicast_mapping (value)>\n"
        "<!ELEMENT topic_data (value)>\n"
        "<!ELEMENT transport_priority (value)>\n",
    // 19
        "<!ELEMENT group_data (value)>\n"
        "<!ELEMENT ownership_strength (value)>\n"
        "<!ELEMENT unicast (value)>\n"
        "<!ELEMENT encapsulation (value)>\n"
        "<!ELEMENT virtual_guid (value)>\n"
        "<!ELEMENT entity_factory (autoenable_created_entities)>\n"
        "<!ELEMENT wire_protocol (participant_id | rtps_auto_id_kind | rtps_host_id | rtps_app_id | rtps_instance_id | rtps_well_known_ports | compute_crc | check_crc | rtps_reserved_port_mask | require_crc | computed_crc_kind | allowed_crc_mask | port_base | domain_id_gain | participant_id_gain | builtin_multicast_port_offset | builtin_unicast_port_offset | user_multicast_port_offset | user_unicast_port_offset)*>\n",
    // 20
        "<!ELEMENT transport_builtin (mask | shmem | udpv4 | udpv4_wan | udpv6)>\n"
        // The discovery handler reads its children in any letter case and passes over tags it does
        // not know: the grammar leaves them to it.
        "<!ELEMENT discovery ANY>\n"
        "<!ELEMENT logging (verbosity | category | print_format | output_file | output_file_suffix | max_bytes_per_file | max_files)*>\n"
        "<!ELEMENT monitoring (enable | application_name | distribution_settings | telemetry_data)*>\n"
        "<!ELEMENT resource_limits (local_writer_allocation | local_reader_allocation | local_publisher_allocation | local_subscriber_allocation | local_topic_allocation | local_type_allocation | remote_writer_allocation | remote_reader_allocation | remote_participant_allocation | matching_writer_reader_pair_allocation | matching_reader_writer_pair_allocation | ignored_entity_allocation | content_filtered_topic_allocation | content_filter_allocation | read_condition_allocation | query_condition_allocation | outstanding_asynchronous_sample_allocation | flow_controller_allocation | local_writer_hash_buckets | local_reader_hash_buckets | local_publisher_hash_buckets | local_subscriber_hash_buckets | local_topic_hash_buckets | remote_writer_hash_buckets | remote_reader_hash_buckets | remote_participant_hash_buckets | matching_writer_reader_pair_hash_buckets | matching_reader_writer_pair_hash_buckets | ignored_entity_hash_buckets | content_filtered_topic_hash_buckets | content_filter_hash_buckets | flow_controller_hash_buckets | max_gather_destinations | participant_user_data_max_length | participant_user_data_max_count | topic_data_max_length | topic_data_max_count | publisher_group_data_max_length | publisher_group_data_max_count | subscriber_group_data_max_length | subscriber_group_data_max_count | writer_user_data_max_length | writer_user_data_max_count | reader_user_data_max_length | reader_user_data_max_count | max_partitions | max_partition_cumulative_characters | max_partition_string_size | max_partition_string_allocation | max_endpoint_groups | type_code_max_serialized_length | type_object_max_serialized_length | serialized_type_object_dynamic_allocation_threshold | type_object_max_deserialized_length | deserialized_type_object_dynamic_allocation_threshold | contentfilter_property_max_length | participant_property_list_max_length | participant_property_string_max_length | writer_property_list_max_length | writer_property_string_max_length | reader_property_list_max_length | reader_property_string_max_length | max_samples | max_instances | max_samples_per_instance | initial_samples | max_endpoint_group_cumulative_characters | initial_instances | instance_hash_buckets | ignored_entity_replacement_kind | channel_seq_max_length | channel_filter_expression_max_length | type_signature_list_max_length | type_signature_string_max_length | transport_info_list_max_length | remote_topic_query_allocation | remote_topic_query_hash_buckets | writer_data_tag_list_max_length | writer_data_tag_string_max_length | reader_data_tag_list_max_length | reader_data_tag_string_max_length | shmem_ref_transfer_mode_max_segments | max_receive_ports | max_destination_ports | max_participants | max_components | initial_count | max_count | incremental_count)*>\n",
    // 21
        "<!ELEMENT event (thread | initial_count | max_count | " THREAD_SETTINGS_CHILDREN ")*>\n"
        "<!ELEMENT receiver_pool (thread | buffer_size | buffer_alignment | " THREAD_SETTINGS_CHILDREN ")*>\n"
        "<!ELEMENT database (thread | shutdown_timeout | cleanup_period | shutdown_cleanup_period | initial_records | max_skiplist_level | table_allocation_block_size | max_weak_references | initial_weak_references | " THREAD_SETTINGS_CHILDREN " | sec | nanosec)*>\n"
        "<!ELEMENT discovery_config (participant_liveliness_lease_duration | participant_liveliness_assert_period | participant_announcement_period | remote_participant_purge_kind | max_liveliness_loss_detection_period | initial_participant_announcements | new_remote_participant_announcements | min_initial_participant_announcement_period | max_initial_participant_announcement_period | participant_reader_resource_limits | publication_reader | publication_reader_resource_limits | subscription_reader | subscription_reader_resource_limits | publication_writer | publication_writer_data_lifecycle | subscription_writer | subscription_writer_data_lifecycle | builtin_discovery_plugins | asynchronous_publisher | enabled_builtin_channels | default_domain_announcement_period | ignore_default_domain_announcements | participant_message_reader_reliability_kind | participant_message_reader | participant_message_writer | participant_proxy_reader | participant_state_writer | publication_writer_publish_mode | subscription_writer_publish_mode | service_request_reader | service_request_writer | service_request_writer_data_lifecycle | service_request_writer_publish_mode | locator_reachability_assert_period | locator_reachability_lease_duration | locator_reachability_change_detection_period | secure_volatile_reader | secure_volatile_writer | secure_volatile_writer_publish_mode | endpoint_type_object_lb_serialization_threshold | max_participant_locators | max_locators_per_discovered_participant | cache_serialized_samples | dns_tracker_polling_period | participant_configuration_writer_publish_mode | participant_configuration_writer | participant_configuration_writer_data_lifecycle | participant_configuration_reader | participant_configuration_reader_resource_limits)*>\n",
    // 22
        "<!ELEMENT default_domain_announcement_period (sec | nanosec)?>\n"
        "<!ELEMENT locator_reachability_assert_period (sec | nanosec)?>\n"
        "<!ELEMENT locator_reachability_lease_duration (sec | nanosec)?>\n"
        "<!ELEMENT locator_reachability_change_detection_period (sec | nanosec)?>\n"
        "<!ELEMENT dns_tracker_polling_period (sec | nanosec)?>\n"
        "<!ELEMENT shutdown_timeout (sec | nanosec)?>\n"
        "<!ELEMENT cleanup_period (sec | nanosec)?>\n"
        "<!ELEMENT shutdown_cleanup_period (sec | nanosec)?>\n"
        "<!ELEMENT participant_liveliness_lease_duration (sec | nanosec)?>\n"
        "<!ELEMENT participant_liveliness_assert_period (sec | nanosec)?>\n"
        "<!ELEMENT participant_announcement_period (sec | nanosec)?>\n"
        "<!ELEMENT max_liveliness_loss_detection_period (sec | nanosec)?>\n",
    // 23
        "<!ELEMENT min_initial_participant_announcement_period (sec | nanosec)?>\n"
        "<!ELEMENT max_initial_participant_announcement_period (sec | nanosec)?>\n"
        "<!ELEMENT round_trip_time (sec | nanosec)?>\n"
        "<!ELEMENT min_heartbeat_response_delay (sec | nanosec)?>\n"
        "<!ELEMENT max_heartbeat_response_delay (sec | nanosec)?>\n"
        "<!ELEMENT heartbeat_suppression_duration (sec | nanosec)?>\n"
        "<!ELEMENT nack_period (sec | nanosec)?>\n"
        "<!ELEMENT app_ack_period (sec | nanosec)?>\n"
        "<!ELEMENT min_app_ack_response_keep_duration (sec | nanosec)?>\n"
        "<!ELEMENT heartbeat_period (sec | nanosec)?>\n"
        "<!ELEMENT fast_heartbeat_period (sec | nanosec)?>\n"
        "<!ELEMENT virtual_heartbeat_period (sec | nanosec)?>\n"
        "<!ELEMENT late_joiner_heartbeat_period (sec | nanosec)?>\n",
    // 24
        "<!ELEMENT min_nack_response_delay (sec | nanosec)?>\n"
        "<!ELEMENT max_nack_response_delay (sec | nanosec)?>\n"
        "<!ELEMENT disable_positive_acks_min_sample_keep_duration (sec | nanosec)?>\n"
        "<!ELEMENT disable_positive_acks_max_sample_keep_duration (sec | nanosec)?>\n"
        "<!ELEMENT disable_positive_acks_sample_min_separation (sec | nanosec)?>\n"
        "<!ELEMENT nack_suppression_duration (sec | nanosec)?>\n"
        "<!ELEMENT send_window_update_period (sec | nanosec)?>\n",
    // 25
        "<!ELEMENT service_cleanup_delay (sec | nanosec)?>\n"
        "<!ELEMENT period (sec | nanosec)?>\n"
        "<!ELEMENT duration (sec | nanosec)?>\n"
        "<!ELEMENT lease_duration (sec | nanosec)?>\n"
        "<!ELEMENT max_blocking_time (sec | nanosec)?>\n"
        "<!ELEMENT source_timestamp_tolerance (sec | nanosec)?>\n"
        "<!ELEMENT autopurge_unregistered_instances_delay (sec | nanosec)?>\n",
    // 26
        "<!ELEMENT minimum_separation (sec | nanosec)?>\n"
        "<!ELEMENT autopurge_nowriter_samples_delay (sec | nanosec)?>\n"
        "<!ELEMENT autopurge_disposed_samples_delay (sec | nanosec)?>\n"
        "<!ELEMENT autopurge_disposed_instances_delay (sec | nanosec)?>\n"
        "<!ELEMENT autopurge_nowriter_instances_delay (sec | nanosec)?>\n"
        "<!ELEMENT max_flush_delay (sec | nanosec)?>\n"
        "<!ELEMENT source_timestamp_resolution (sec | nanosec)?>\n"
        "<!ELEMENT max_data_availability_waiting_time (sec | nanosec)?>\n"
        "<!ELEMENT max_endpoint_availability_waiting_time (sec | nanosec)?>\n"
        "<!ELEMENT autopurge_remote_not_alive_writer_delay (sec | nanosec)?>\n"
        "<!ELEMENT autopurge_remote_virtual_writer_delay (sec | nanosec)?>\n"
        "<!ELEMENT publication_period (sec | nanosec)?>\n",
    // 27
        "<!ELEMENT ignore_default_domain_announcements (#PCDATA)>\n"
        "<!ELEMENT max_interface_count (#PCDATA)>\n"
        "<!ELEMENT addresses (#PCDATA)>\n"
        "<!ELEMENT topic_expression (#PCDATA)>\n"
        "<!ELEMENT dll (#PCDATA)>\n"
        "<!ELEMENT function_name (#PCDATA)>\n"
        "<!-- property -->\n"
        "<!ELEMENT property (value*)>\n"
        "<!ATTLIST property\n"
        "    inherit CDATA #IMPLIED\n"
        ">\n",
    // 28
        "<!-- data_tags -->\n"
        "<!ELEMENT data_tags (tags*)>\n"
        "<!ATTLIST data_tags\n"
        "    inherit CDATA #IMPLIED\n"
        ">\n"
        "<!ELEMENT participant_name (name | role_name)>\n"
        "<!ELEMENT publisher_name (name | role_name)>\n"
        "<!ELEMENT subscriber_name (name | role_name)>\n"
        "<!ELEMENT publication_name (name | role_name)>\n"
        "<!ELEMENT subscription_name (name | role_name)>\n"
        "<!ELEMENT durability (kind | direct_communication | writer_depth | storage_settings)*>\n",
    // 29
        "<!ELEMENT durability_service (service_cleanup_delay | history_kind | history_depth | max_samples | max_instances | max_samples_per_instance | writer_depth | sec | nanosec)*>\n"
        "<!ELEMENT deadline (period | sec | nanosec)*>\n"
        "<!ELEMENT latency_budget (duration | sec | nanosec)*>\n"
        "<!ELEMENT lifespan (duration | sec | nanosec)*>\n"
        "<!ELEMENT liveliness (kind | lease_duration | assertions_per_lease_duration | sec | nanosec)*>\n"
        "<!ELEMENT reliability (kind | max_blocking_time | acknowledgment_kind | instance_state_consistency_kind | sec | nanosec)*>\n"
        "<!ELEMENT destination_order (kind | scope | source_timestamp_tolerance | sec | nanosec)*>\n"
        "<!ELEMENT history (kind | depth)*>\n"
        "<!ELEMENT ownership (kind)>\n"
        "<!ELEMENT service (kind)>\n"
        "<!ELEMENT representation (value | compression_settings)>\n"
        "<!ELEMENT presentation (access_scope | coherent_access | ordered_access | drop_incomplete_coherent_set)*>\n",
    // 30
        "<!ELEMENT partition (name)>\n"
        "<!ELEMENT asynchronous_publisher (disable_asynchronous_write | disable_asynchronous_batch | thread | asynchronous_batch_thread | asynchronous_batch_blocking_kind | disable_topic_query_publication | topic_query_publication_thread | " THREAD_SETTINGS_CHILDREN ")*>\n"
        "<!ELEMENT exclusive_area (use_shared_exclusive_area)>\n"
        "<!ELEMENT writer_data_lifecycle (autodispose_unregistered_instances | autopurge_unregistered_instances_delay | autopurge_disposed_instances_delay)>\n"
        "<!ELEMENT writer_resource_limits (initial_concurrent_blocking_threads | max_concurrent_blocking_threads | max_remote_reader_filters | initial_batches | max_batches | instance_replacement | replace_empty_instances | autoregister_instances | initial_virtual_writers | max_virtual_writers | max_remote_readers | max_app_ack_remote_readers | max_routes_per_reader | initial_active_topic_queries | max_active_topic_queries | writer_loaned_sample_allocation | initialize_writer_loaned_sample | initial_count | max_count | incremental_count)*>\n",
    // 31
        "<!ELEMENT shmem_ref_settings (enable_data_consistency_check)>\n"
        "<!ELEMENT transfer_mode (shmem_ref_settings | enable_data_consistency_check)*>\n"
        "<!ELEMENT protocol (vendor_specific_entity | virtual_guid | rtps_object_id | push_on_write | rtps_reliable_writer | rtps_reliable_reader | disable_positive_acks | disable_inline_keyhash | expects_inline_qos | initial_virtual_sequence_number | propagate_dispose_of_unregistered_instances | serialize_key_with_dispose | propagate_unregister_of_disposed_instances | propagate_app_ack_with_no_response | " RELIABLE_READER_CHILDREN " | " RELIABLE_WRITER_CHILDREN " | high | low | value | sec | nanosec)*>\n"
        "<!ELEMENT transport_selection (enabled_transports)>\n"
        "<!ELEMENT type_support (plugin_data | cdr_padding_kind)*>\n"
        "<!ELEMENT publish_mode (kind | flow_controller_name | priority)*>\n"
        "<!ELEMENT publication_writer_publish_mode (kind | flow_controller_name | priority)*>\n",
    // 32
        "<!ELEMENT subscription_writer_publish_mode (kind | flow_controller_name | priority)*>\n"
        "<!ELEMENT service_request_writer_publish_mode (kind | flow_controller_name | priority)*>\n"
        "<!ELEMENT secure_volatile_writer_publish_mode (kind | flow_controller_name | priority)*>\n"
        "<!ELEMENT participant_configuration_writer_publish_mode (kind | flow_controller_name | priority)*>\n"
        "<!ELEMENT participant_configuration_reader (min_heartbeat_response_delay | max_heartbeat_response_delay | heartbeat_suppression_duration | nack_period | receive_window_size | round_trip_time | app_ack_period | min_app_ack_response_keep_duration | samples_per_app_ack)*>\n"
        "<!ELEMENT publication_reader (min_heartbeat_response_delay | max_heartbeat_response_delay | heartbeat_suppression_duration | nack_period | receive_window_size | round_trip_time | app_ack_period | min_app_ack_response_keep_duration | samples_per_app_ack)*>\n",
    // 33
        "<!ELEMENT subscription_reader (min_heartbeat_response_delay | max_heartbeat_response_delay | heartbeat_suppression_duration | nack_period | receive_window_size | round_trip_time | app_ack_period | min_app_ack_response_keep_duration | samples_per_app_ack)*>\n"
        "<!ELEMENT participant_message_reader (min_heartbeat_response_delay | max_heartbeat_response_delay | heartbeat_suppression_duration | nack_period | receive_window_size | round_trip_time | app_ack_period | min_app_ack_response_keep_duration | samples_per_app_ack)*>\n"
        "<!ELEMENT participant_proxy_reader (min_heartbeat_response_delay | max_heartbeat_response_delay | heartbeat_suppression_duration | nack_period | receive_window_size | round_trip_time | app_ack_period | min_app_ack_response_keep_duration | samples_per_app_ack)*>\n",
    // 34
        "<!ELEMENT service_request_reader (min_heartbeat_response_delay | max_heartbeat_response_delay | heartbeat_suppression_duration | nack_period | receive_window_size | round_trip_time | app_ack_period | min_app_ack_response_keep_duration | samples_per_app_ack)*>\n"
        "<!ELEMENT secure_volatile_reader (min_heartbeat_response_delay | max_heartbeat_response_delay | heartbeat_suppression_duration | nack_period | receive_window_size | round_trip_time | app_ack_period | min_app_ack_response_keep_duration | samples_per_app_ack)*>\n"
        "<!ELEMENT participant_configuration_reader_resource_limits (initial_samples | max_samples | initial_infos | max_infos | initial_outstanding_reads | max_outstanding_reads | max_samples_per_read | disable_fragmentation_support | max_fragmented_samples | initial_fragmented_samples | max_fragmented_samples_per_remote_writer | max_fragments_per_sample | dynamically_allocate_fragmented_samples | max_samples_per_remote_writer)*>\n",
    // 35
        "<!ELEMENT participant_reader_resource_limits (initial_samples | max_samples | initial_infos | max_infos | initial_outstanding_reads | max_outstanding_reads | max_samples_per_read | disable_fragmentation_support | max_fragmented_samples | initial_fragmented_samples | max_fragmented_samples_per_remote_writer | max_fragments_per_sample | dynamically_allocate_fragmented_samples | max_samples_per_remote_writer)*>\n"
        "<!ELEMENT publication_reader_resource_limits (initial_samples | max_samples | initial_infos | max_infos | initial_outstanding_reads | max_outstanding_reads | max_samples_per_read | disable_fragmentation_support | max_fragmented_samples | initial_fragmented_samples | max_fragmented_samples_per_remote_writer | max_fragments_per_sample | dynamically_allocate_fragmented_samples | max_samples_per_remote_writer)*>\n",
    // 36
        "<!ELEMENT subscription_reader_resource_limits (initial_samples | max_samples | initial_infos | max_infos | initial_outstanding_reads | max_outstanding_reads | max_samples_per_read | disable_fragmentation_support | max_fragmented_samples | initial_fragmented_samples | max_fragmented_samples_per_remote_writer | max_fragments_per_sample | dynamically_allocate_fragmented_samples | max_samples_per_remote_writer)*>\n"
        "<!ELEMENT participant_configuration_writer (low_watermark | high_watermark | heartbeat_period | fast_heartbeat_period | late_joiner_heartbeat_period | virtual_heartbeat_period | samples_per_virtual_heartbeat | max_heartbeat_retries | inactivate_nonprogressing_readers | heartbeats_per_max_samples | min_nack_response_delay | max_nack_response_delay | disable_positive_acks_min_sample_keep_duration | disable_positive_acks_max_sample_keep_duration | disable_positive_acks_sample_min_separation | disable_positive_acks_decrease_sample_keep_duration_factor | disable_positive_acks_increase_sample_keep_duration_factor | disable_positive_acks_enable_adaptive_sample_keep_duration | disable_positive_acks_enable_spin_wait | nack_suppression_duration | max_bytes_per_nack_response | min_send_window_size | max_send_window_size | send_window_update_period | send_window_increase_factor | send_window_decrease_factor | enable_multicast_periodic_heartbeat | multicast_resend_threshold | disable_repair_piggyback_heartbeat)*>\n",
    // 37
        "<!ELEMENT publication_writer (low_watermark | high_watermark | heartbeat_period | fast_heartbeat_period | late_joiner_heartbeat_period | virtual_heartbeat_period | samples_per_virtual_heartbeat | max_heartbeat_retries | inactivate_nonprogressing_readers | heartbeats_per_max_samples | min_nack_response_delay | max_nack_response_delay | disable_positive_acks_min_sample_keep_duration | disable_positive_acks_max_sample_keep_duration | disable_positive_acks_sample_min_separation | disable_positive_acks_decrease_sample_keep_duration_factor | disable_positive_acks_increase_sample_keep_duration_factor | disable_positive_acks_enable_adaptive_sample_keep_duration | disable_positive_acks_enable_spin_wait | nack_suppression_duration | max_bytes_per_nack_response | min_send_window_size | max_send_window_size | send_window_update_period | send_window_increase_factor | send_window_decrease_factor | enable_multicast_periodic_heartbeat | multicast_resend_threshold | disable_repair_piggyback_heartbeat)*>\n",
    // 38
        "<!ELEMENT subscription_writer (low_watermark | high_watermark | heartbeat_period | fast_heartbeat_period | late_joiner_heartbeat_period | virtual_heartbeat_period | samples_per_virtual_heartbeat | max_heartbeat_retries | inactivate_nonprogressing_readers | heartbeats_per_max_samples | min_nack_response_delay | max_nack_response_delay | disable_positive_acks_min_sample_keep_duration | disable_positive_acks_max_sample_keep_duration | disable_positive_acks_sample_min_separation | disable_positive_acks_decrease_sample_keep_duration_factor | disable_positive_acks_increase_sample_keep_duration_factor | disable_positive_acks_enable_adaptive_sample_keep_duration | disable_positive_acks_enable_spin_wait | nack_suppression_duration | max_bytes_per_nack_response | min_send_window_size | max_send_window_size | send_window_update_period | send_window_increase_factor | send_window_decrease_factor | enable_multicast_periodic_heartbeat | multicast_resend_threshold | disable_repair_piggyback_heartbeat)*>\n",
    // 39
        "<!ELEMENT participant_message_writer (low_watermark | high_watermark | heartbeat_period | fast_heartbeat_period | late_joiner_heartbeat_period | virtual_heartbeat_period | samples_per_virtual_heartbeat | max_heartbeat_retries | inactivate_nonprogressing_readers | heartbeats_per_max_samples | min_nack_response_delay | max_nack_response_delay | disable_positive_acks_min_sample_keep_duration | disable_positive_acks_max_sample_keep_duration | disable_positive_acks_sample_min_separation | disable_positive_acks_decrease_sample_keep_duration_factor | disable_positive_acks_increase_sample_keep_duration_factor | disable_positive_acks_enable_adaptive_sample_keep_duration | disable_positive_acks_enable_spin_wait | nack_suppression_duration | max_bytes_per_nack_response | min_send_window_size | max_send_window_size | send_window_update_period | send_window_increase_factor | send_window_decrease_factor | enable_multicast_periodic_heartbeat | multicast_resend_threshold | disable_repair_piggyback_heartbeat)*>\n",
    // 40
        "<!ELEMENT rtps_reliable_writer (" RELIABLE_WRITER_CHILDREN " | value | sec | nanosec)*>\n",
    // 41
        "<!ELEMENT service_request_writer (low_watermark | high_watermark | heartbeat_period | fast_heartbeat_period | late_joiner_heartbeat_period | virtual_heartbeat_period | samples_per_virtual_heartbeat | max_heartbeat_retries | inactivate_nonprogressing_readers | heartbeats_per_max_samples | min_nack_response_delay | max_nack_response_delay | disable_positive_acks_min_sample_keep_duration | disable_positive_acks_max_sample_keep_duration | disable_positive_acks_sample_min_separation | disable_positive_acks_decrease_sample_keep_duration_factor | disable_positive_acks_increase_sample_keep_duration_factor | disable_positive_acks_enable_adaptive_sample_keep_duration | disable_positive_acks_enable_spin_wait | nack_suppression_duration | max_bytes_per_nack_response | min_send_window_size | max_send_window_size | send_window_update_period | send_window_increase_factor | send_window_decrease_factor | enable_multicast_periodic_heartbeat | multicast_resend_threshold | disable_repair_piggyback_heartbeat)*>\n",
    // 42
        "<!ELEMENT secure_volatile_writer (low_watermark | high_watermark | heartbeat_period | fast_heartbeat_period | late_joiner_heartbeat_period | virtual_heartbeat_period | samples_per_virtual_heartbeat | max_heartbeat_retries | inactivate_nonprogressing_readers | heartbeats_per_max_samples | min_nack_response_delay | max_nack_response_delay | disable_positive_acks_min_sample_keep_duration | disable_positive_acks_max_sample_keep_duration | disable_positive_acks_sample_min_separation | disable_positive_acks_decrease_sample_keep_duration_factor | disable_positive_acks_increase_sample_keep_duration_factor | disable_positive_acks_enable_adaptive_sample_keep_duration | disable_positive_acks_enable_spin_wait | nack_suppression_duration | max_bytes_per_nack_response | min_send_window_size | max_send_window_size | send_window_update_period | send_window_increase_factor | send_window_decrease_factor | enable_multicast_periodic_heartbeat | multicast_resend_threshold | disable_repair_piggyback_heartbeat)*>\n",
    // 43
        "<!ELEMENT participant_configuration_writer_data_lifecycle (autodispose_unregistered_instances | autopurge_unregistered_instances_delay | autopurge_disposed_instances_delay)*>\n"
        "<!ELEMENT publication_writer_data_lifecycle (autodispose_unregistered_instances | autopurge_unregistered_instances_delay | autopurge_disposed_instances_delay)*>\n"
        "<!ELEMENT subscription_writer_data_lifecycle (autodispose_unregistered_instances | autopurge_unregistered_instances_delay | autopurge_disposed_instances_delay)*>\n"
        "<!ELEMENT service_request_writer_data_lifecycle (autodispose_unregistered_instances | autopurge_unregistered_instances_delay | autopurge_disposed_instances_delay)*>\n"
        "<!ELEMENT time_based_filter (minimum_separation | sec | nanosec)*>\n",
    // 44
        "<!ELEMENT reader_data_lifecycle (autopurge_nowriter_samples_delay | autopurge_disposed_samples_delay | autopurge_disposed_instances_delay | autopurge_nowriter_instances_delay | sec | nanosec)*>\n"
        "<!ELEMENT reader_resource_limits (max_remote_writers | max_remote_writers_per_instance | max_samples_per_remote_writer | max_infos | max_routes_per_writer | initial_remote_writers | initial_remote_writers_per_instance | initial_infos | initial_outstanding_reads | max_outstanding_reads | max_samples_per_read | disable_fragmentation_support | max_fragmented_samples | initial_fragmented_samples | max_fragmented_samples_per_remote_writer | max_fragments_per_sample | dynamically_allocate_fragmented_samples | max_total_instances | max_remote_virtual_writers_per_instance | initial_remote_virtual_writers_per_instance | initial_remote_virtual_writers | max_remote_virtual_writers | max_remote_writers_per_sample | max_query_condition_filters | max_app_ack_response_length | keep_minimum_state_for_instances | initial_topic_queries | max_topic_queries | autopurge_remote_not_alive_writer_delay | autopurge_remote_virtual_writer_delay | shmem_ref_transfer_mode_attached_segment_allocation | instance_replacement | initial_count | max_count | incremental_count)*>\n",
    // 45
        "<!ELEMENT multicast (value | kind)>\n"
        "<!ELEMENT batch (enable | max_data_bytes | max_meta_data_bytes | max_samples | max_flush_delay | source_timestamp_resolution | thread_safe_write | sec | nanosec)*>\n"
        "<!ELEMENT multi_channel (channels | filter_name)*>\n"
        "<!ELEMENT availability (enable_required_subscriptions | max_data_availability_waiting_time | max_endpoint_availability_waiting_time | required_matched_endpoint_groups)*>\n"
        "<!ELEMENT topic_query_dispatch (enable | publication_period | samples_per_period)*>\n"
        "<!ELEMENT shmem (received_message_count_max | receive_buffer_size | message_size_max | recv_thread | properties_bitmap | gather_send_buffer_count_max | host_id | use_530_from_uuid_locator | enable_udp_debugging | udp_debugging_address | udp_debugging_port | thread_name_prefix)>\n",
    // 46
        "<!ELEMENT udpv4 (message_size_max | allow_interfaces_list | deny_interfaces_list | max_interface_count | send_socket_buffer_size | recv_socket_buffer_size | multicast_ttl | interface_table | multicast_interface | is_default_interface | disable_auto_interface_config | recv_thread | properties_bitmap | gather_send_buffer_count_max | allow_multicast_interfaces_list | deny_multicast_interfaces_list | unicast_enabled | multicast_enabled | multicast_loopback_disabled | ignore_loopback_interface | use_zero_copy | send_blocking | transport_priority_mask | transport_priority_mapping_low | transport_priority_mapping_high | interface_poll_period | reuse_multicast_receive_resource | protocol_overhead_max | disable_interface_tracking | public_address | use_checksum | ignore_nonrunning_interfaces | send_ping | thread_name_prefix | force_interface_poll_detection | join_multicast_group_timeout | port_offset)>\n",
    // 47
        "<!ELEMENT udpv4_wan (message_size_max | allow_interfaces_list | deny_interfaces_list | max_interface_count | send_socket_buffer_size | recv_socket_buffer_size | is_default_interface | recv_thread | properties_bitmap | gather_send_buffer_count_max | ignore_loopback_interface | use_zero_copy | send_blocking | transport_priority_mask | transport_priority_mapping_low | transport_priority_mapping_high | interface_poll_period | protocol_overhead_max | disable_interface_tracking | public_address | use_checksum | ignore_nonrunning_interfaces | send_ping | thread_name_prefix | force_interface_poll_detection | comm_ports | port_offset | binding_ping_period)>\n"
        "<!ELEMENT udpv6 (properties_bitmap | gather_send_buffer_count_max | message_size_max | allow_interfaces_list | deny_interfaces_list | max_interface_count | allow_multicast_interfaces_list | deny_multicast_interfaces_list | send_socket_buffer_size | recv_socket_buffer_size | unicast_enabled | multicast_enabled | multicast_ttl | multicast_loopback_disabled | ignore_loopback_interface | use_zero_copy | send_blocking | enable_v4mapped | transport_priority_mask | transport_priority_mapping_low | transport_priority_mapping_high | send_ping | interface_poll_period | reuse_multicast_receive_resource | protocol_overhead_max | disable_interface_tracking | public_address | ignore_nonrunning_interfaces | thread_name_prefix | force_interface_poll_detection | join_multicast_group_timeout | port_offset)>\n",
    // 48
        "<!ELEMENT rtps_well_known_ports (port_base | domain_id_gain | participant_id_gain | builtin_multicast_port_offset | builtin_unicast_port_offset | user_multicast_port_offset | user_unicast_port_offset)*>\n"
        "<!ELEMENT transports (element*)>\n"
        "<!ELEMENT allow_interfaces_list (element*)>\n"
        "<!ELEMENT deny_interfaces_list (element*)>\n"
        "<!ELEMENT allow_multicast_interfaces_list (element*)>\n"
        "<!ELEMENT deny_multicast_interfaces_list (element*)>\n"
        "<!ELEMENT interface_table (element*)>\n",
    // 49
        "<!ELEMENT encapsulations (element*)>\n"
        "<!ELEMENT enabled_transports (#PCDATA | element)*>\n"
        "<!ELEMENT multicast_receive_addresses (#PCDATA | element)*>\n"
        "<!ELEMENT cpu_list (element*)>\n"
        "<!ELEMENT channels (element*)>\n"
        "<!ELEMENT multicast_settings (element*)>\n"
        "<!ELEMENT required_matched_endpoint_groups (element*)>\n",
    // 50
        "<!ELEMENT mappings (element*)>\n"
        "<!ELEMENT collector_initial_peers (element*)>\n"
        "<!ELEMENT metrics (element*)>\n"
        "<!ELEMENT enabled_metrics_selection (element*)>\n"
        "<!ELEMENT disabled_metrics_selection (element*)>\n"
        "<!ELEMENT mapping_function (dll | function_name)*>\n"
        "<!ELEMENT local_writer_allocation (initial_count | max_count | incremental_count | " PARTICIPANT_HASH_BUCKETS ")*>\n"
        "<!ELEMENT local_reader_allocation (initial_count | max_count | incremental_count | " PARTICIPANT_HASH_BUCKETS ")*>\n"
        "<!ELEMENT local_publisher_allocation (initial_count | max_count | incremental_count | " PARTICIPANT_HASH_BUCKETS ")*>\n"
        "<!ELEMENT local_subscriber_allocation (initial_count | max_count | incremental_count | " PARTICIPANT_HASH_BUCKETS ")*>\n"
        "<!ELEMENT local_topic_allocation (initial_count | max_count | incremental_count | " PARTICIPANT_HASH_BUCKETS ")*>\n"
        "<!ELEMENT remote_writer_allocation (initial_count | max_count | incremental_count | " PARTICIPANT_HASH_BUCKETS ")*>\n",
    // 51
        "<!ELEMENT remote_reader_allocation (initial_count | max_count | incremental_count | " PARTICIPANT_HASH_BUCKETS ")*>\n"
        "<!ELEMENT remote_topic_query_allocation (initial_count | max_count | incremental_count | " PARTICIPANT_HASH_BUCKETS ")*>\n"
        "<!ELEMENT remote_participant_allocation (initial_count | max_count | incremental_count | " PARTICIPANT_HASH_BUCKETS ")*>\n"
        "<!ELEMENT matching_writer_reader_pair_allocation (initial_count | max_count | incremental_count | " PARTICIPANT_HASH_BUCKETS ")*>\n"
        "<!ELEMENT matching_reader_writer_pair_allocation (initial_count | max_count | incremental_count | " PARTICIPANT_HASH_BUCKETS ")*>\n"
        "<!ELEMENT ignored_entity_allocation (initial_count | max_count | incremental_count | " PARTICIPANT_HASH_BUCKETS ")*>\n"
        "<!ELEMENT content_filtered_topic_allocation (initial_count | max_count | incremental_count | " PARTICIPANT_HASH_BUCKETS ")*>\n"
        "<!ELEMENT content_filter_allocation (initial_count | max_count | incremental_count | " PARTICIPANT_HASH_BUCKETS ")*>\n",
    // 52
        "<!ELEMENT read_condition_allocation (initial_count | max_count | incremental_count | " PARTICIPANT_HASH_BUCKETS ")*>\n"
        "<!ELEMENT query_condition_allocation (initial_count | max_count | incremental_count | " PARTICIPANT_HASH_BUCKETS ")*>\n"
        "<!ELEMENT outstanding_asynchronous_sample_allocation (initial_count | max_count | incremental_count | " PARTICIPANT_HASH_BUCKETS ")*>\n"
        "<!ELEMENT flow_controller_allocation (initial_count | max_count | incremental_count | " PARTICIPANT_HASH_BUCKETS ")*>\n"
        "<!ELEMENT shmem_ref_transfer_mode_attached_segment_allocation (initial_count | max_count | incremental_count)*>\n"
        "<!ELEMENT writer_loaned_sample_allocation (initial_count | max_count | incremental_count)*>\n"
        "<!ELEMENT writer_instance_cache_allocation (initial_count | max_count | incremental_count)*>\n"
        "<!ELEMENT writer_sample_cache_allocation (initial_count | max_count | incremental_count)*>\n",
    // 53
        "<!ELEMENT local_type_allocation (initial_count | max_count | incremental_count)*>\n"
        "<!ELEMENT asynchronous_batch_thread (mask | priority | stack_size | cpu_list | cpu_rotation | num_uses)*>\n"
        "<!ELEMENT thread (" THREAD_SETTINGS_CHILDREN ")*>\n"
        "<!ELEMENT recv_thread (mask | priority | stack_size | cpu_list | cpu_rotation | num_uses)*>\n"
        "<!ELEMENT topic_query_publication_thread (mask | priority | stack_size | cpu_list | cpu_rotation | num_uses)*>\n"
        "<!ELEMENT participant_state_writer (low_watermark | high_watermark | heartbeat_period | fast_heartbeat_period | late_joiner_heartbeat_period | virtual_heartbeat_period | samples_per_virtual_heartbeat | max_heartbeat_retries | inactivate_nonprogressing_readers | heartbeats_per_max_samples | min_nack_response_delay | max_nack_response_delay | disable_positive_acks_min_sample_keep_duration | disable_positive_acks_max_sample_keep_duration | disable_positive_acks_sample_min_separation | disable_positive_acks_enable_adaptive_sample_keep_duration | disable_positive_acks_enable_spin_wait | disable_positive_acks_decrease_sample_keep_duration_factor | disable_positive_acks_increase_sample_keep_duration_factor | nack_suppression_duration | max_bytes_per_nack_response | min_send_window_size | max_send_window_size | send_window_update_period | send_window_increase_factor | send_window_decrease_factor | enable_multicast_periodic_heartbeat | multicast_resend_threshold | disable_repair_piggyback_heartbeat)*>\n",
    // 54
        "<!ELEMENT instance_replacement (#PCDATA | alive_instance_removal | disposed_instance_removal | no_writers_instance_removal)*>\n"
        "<!ELEMENT rtps_reliable_reader (" RELIABLE_READER_CHILDREN " | samples_per_virtual_heartbeat | sec | nanosec)*>\n"
        "<!ELEMENT initial_virtual_sequence_number (high | low | value)>\n"
        "<!ELEMENT type_consistency (kind | ignore_sequence_bounds | ignore_string_bounds | ignore_member_names | prevent_type_widening | force_type_validation | ignore_enum_literal_names)>\n"
        "<!ELEMENT comm_ports (default | mappings)*>\n"
        "<!ELEMENT default (host | public)*>\n",
    // 55
        "<!ELEMENT compression_settings (compression_ids | writer_compression_level | writer_compression_threshold)>\n"
        "<!ELEMENT distribution_settings (dedicated_participant | publisher_qos_profile_name | periodic_settings | event_settings | logging_settings | enable)*>\n"
        "<!ELEMENT event_settings (thread | concurrency_level | datawriter_qos_profile_name | publication_period)*>\n"
        "<!ELEMENT logging_settings (concurrency_level | max_historical_logs | datawriter_qos_profile_name | thread | publication_period)*>\n"
        "<!ELEMENT dedicated_participant (enable | domain_id | participant_qos_profile_name | collector_initial_peers)*>\n"
        "<!ELEMENT periodic_settings (datawriter_qos_profile_name | thread | polling_period)*>\n"
        "<!ELEMENT polling_period (sec | nanosec)*>\n",
    // 56
        "<!ELEMENT telemetry_data (metrics | logs)*>\n"
        "<!ELEMENT logs (middleware_forwarding_level | security_event_forwarding_level | service_forwarding_level | user_forwarding_level)*>\n"
        "<!ELEMENT storage_settings (enable | file_name | trace_file_name | journal_kind | synchronization_kind | vacuum | restore | writer_instance_cache_allocation | writer_sample_cache_allocation | writer_memory_state | reader_checkpoint_frequency)*>\n"
        "<!ELEMENT expression (#PCDATA)>\n"
        "<!ELEMENT param (#PCDATA)>\n"
        "<!ELEMENT parameter (#PCDATA)>\n"
        "<!ELEMENT registered_name (#PCDATA)>\n"
        "<!ELEMENT sample_buffer_min_size (#PCDATA)>\n"
        "<!ELEMENT sample_buffer_trim_to_size (#PCDATA)>\n"
        "<!ELEMENT application_name (#PCDATA)>\n"
        "<!ELEMENT enable_data_consistency_check (#PCDATA)>\n",
    // 57
        "<!ELEMENT endpoint_type_object_lb_serialization_threshold (#PCDATA)>\n"
        "<!ELEMENT enable_required_subscriptions (#PCDATA)>\n"
        "<!ELEMENT autoenable_created_entities (#PCDATA)>\n"
        "<!ELEMENT participant_id (#PCDATA)>\n"
        "<!ELEMENT rtps_auto_id_kind (#PCDATA)>\n"
        "<!ELEMENT rtps_host_id (#PCDATA)>\n"
        "<!ELEMENT rtps_app_id (#PCDATA)>\n"
        "<!ELEMENT rtps_instance_id (#PCDATA)>\n",
    // 58
        "<!ELEMENT compute_crc (#PCDATA)>\n"
        "<!ELEMENT check_crc (#PCDATA)>\n"
        "<!ELEMENT port_base (#PCDATA)>\n"
        "<!ELEMENT domain_id_gain (#PCDATA)>\n"
        "<!ELEMENT participant_id_gain (#PCDATA)>\n"
        "<!ELEMENT builtin_multicast_port_offset (#PCDATA)>\n"
        "<!ELEMENT builtin_unicast_port_offset (#PCDATA)>\n"
        "<!ELEMENT user_multicast_port_offset (#PCDATA)>\n"
        "<!ELEMENT user_unicast_port_offset (#PCDATA)>\n",
    // 59
        "<!ELEMENT rtps_reserved_port_mask (#PCDATA)>\n"
        "<!ELEMENT require_crc (#PCDATA)>\n"
        "<!ELEMENT computed_crc_kind (#PCDATA)>\n"
        "<!ELEMENT allowed_crc_mask (#PCDATA)>\n"
        "<!ELEMENT mask (#PCDATA)>\n"
        "<!ELEMENT verbosity (#PCDATA)>\n"
        "<!ELEMENT category (#PCDATA)>\n"
        "<!ELEMENT print_format (#PCDATA)>\n"
        "<!ELEMENT output_file (#PCDATA)>\n"
        "<!ELEMENT output_file_suffix (#PCDATA)>\n",
    // 60
        "<!ELEMENT max_bytes_per_file (#PCDATA)>\n"
        "<!ELEMENT max_files (#PCDATA)>\n"
        "<!ELEMENT receive_port (#PCDATA)>\n"
        "<!ELEMENT metatraffic_transport_priority (#PCDATA)>\n"
        "<!ELEMENT accept_unknown_peers (#PCDATA)>\n"
        "<!ELEMENT enable_endpoint_discovery (#PCDATA)>\n"
        "<!ELEMENT initial_count (#PCDATA)>\n"
        "<!ELEMENT max_count (#PCDATA)>\n"
        "<!ELEMENT incremental_count (#PCDATA)>\n"
        "<!ELEMENT ignored_entity_replacement_kind (#PCDATA)>\n",
    // 61
        "<!ELEMENT local_writer_hash_buckets (#PCDATA)>\n"
        "<!ELEMENT local_reader_hash_buckets (#PCDATA)>\n"
        "<!ELEMENT local_publisher_hash_buckets (#PCDATA)>\n"
        "<!ELEMENT local_subscriber_hash_buckets (#PCDATA)>\n"
        "<!ELEMENT local_topic_hash_buckets (#PCDATA)>\n"
        "<!ELEMENT remote_writer_hash_buckets (#PCDATA)>\n"
        "<!ELEMENT remote_reader_hash_buckets (#PCDATA)>\n",
    // 62
        "<!ELEMENT remote_topic_query_hash_buckets (#PCDATA)>\n"
        "<!ELEMENT remote_participant_hash_buckets (#PCDATA)>\n"
        "<!ELEMENT matching_writer_reader_pair_hash_buckets (#PCDATA)>\n"
        "<!ELEMENT matching_reader_writer_pair_hash_buckets (#PCDATA)>\n"
        "<!ELEMENT ignored_entity_hash_buckets (#PCDATA)>\n"
        "<!ELEMENT content_filtered_topic_hash_buckets (#PCDATA)>\n"
        "<!ELEMENT content_filter_hash_buckets (#PCDATA)>\n",
    // 63
        "<!ELEMENT flow_controller_hash_buckets (#PCDATA)>\n"
        "<!ELEMENT max_gather_destinations (#PCDATA)>\n"
        "<!ELEMENT participant_user_data_max_length (#PCDATA)>\n"
        "<!ELEMENT participant_user_data_max_count (#PCDATA)>\n"
        "<!ELEMENT topic_data_max_length (#PCDATA)>\n"
        "<!ELEMENT topic_data_max_count (#PCDATA)>\n"
        "<!ELEMENT publisher_group_data_max_length (#PCDATA)>\n",
    // 64
        "<!ELEMENT publisher_group_data_max_count (#PCDATA)>\n"
        "<!ELEMENT subscriber_group_data_max_count (#PCDATA)>\n"
        "<!ELEMENT subscriber_group_data_max_length (#PCDATA)>\n"
        "<!ELEMENT writer_user_data_max_length (#PCDATA)>\n"
        "<!ELEMENT writer_user_data_max_count (#PCDATA)>\n"
        "<!ELEMENT reader_user_data_max_length (#PCDATA)>\n"
        "<!ELEMENT reader_user_data_max_count (#PCDATA)>\n"
        "<!ELEMENT max_partitions (#PCDATA)>\n",
    // 65
        "<!ELEMENT max_partition_cumulative_characters (#PCDATA)>\n"
        "<!ELEMENT max_partition_string_size (#PCDATA)>\n"
        "<!ELEMENT max_partition_string_allocation (#PCDATA)>\n"
        "<!ELEMENT type_code_max_serialized_length (#PCDATA)>\n"
        "<!ELEMENT type_object_max_serialized_length (#PCDATA)>\n"
        "<!ELEMENT serialized_type_object_dynamic_allocation_threshold (#PCDATA)>\n"
        "<!ELEMENT type_object_max_deserialized_length (#PCDATA)>\n"
        "<!ELEMENT deserialized_type_object_dynamic_allocation_threshold (#PCDATA)>\n"
        "<!ELEMENT contentfilter_property_max_length (#PCDATA)>\n"
        "<!ELEMENT participant_property_list_max_length (#PCDATA)>\n"
        "<!ELEMENT participant_property_string_max_length (#PCDATA)>\n"
        "<!ELEMENT writer_property_list_max_length (#PCDATA)>\n"
        "<!ELEMENT writer_property_string_max_length (#PCDATA)>\n",
    // 66
        "<!ELEMENT reader_property_list_max_length (#PCDATA)>\n"
        "<!ELEMENT reader_property_string_max_length (#PCDATA)>\n"
        "<!ELEMENT writer_data_tag_list_max_length (#PCDATA)>\n"
        "<!ELEMENT writer_data_tag_string_max_length (#PCDATA)>\n"
        "<!ELEMENT reader_data_tag_list_max_length (#PCDATA)>\n"
        "<!ELEMENT reader_data_tag_string_max_length (#PCDATA)>\n"
        "<!ELEMENT shmem_ref_transfer_mode_max_segments (#PCDATA)>\n",
    // 67
        "<!ELEMENT max_receive_ports (#PCDATA)>\n"
        "<!ELEMENT max_destination_ports (#PCDATA)>\n"
        "<!ELEMENT max_participants (#PCDATA)>\n"
        "<!ELEMENT max_components (#PCDATA)>\n"
        "<!ELEMENT type_signature_list_max_length (#PCDATA)>\n"
        "<!ELEMENT type_signature_string_max_length (#PCDATA)>\n"
        "<!ELEMENT priority (#PCDATA)>\n"
        "<!ELEMENT stack_size (#PCDATA)>\n",
    // 68
        "<!ELEMENT cpu_rotation (#PCDATA)>\n"
        "<!ELEMENT num_uses (#PCDATA)>\n"
        "<!ELEMENT buffer_size (#PCDATA)>\n"
        "<!ELEMENT buffer_alignment (#PCDATA)>\n"
        "<!ELEMENT sec (#PCDATA)>\n"
        "<!ELEMENT nanosec (#PCDATA)>\n"
        "<!ELEMENT initial_records (#PCDATA)>\n"
        "<!ELEMENT max_skiplist_level (#PCDATA)>\n"
        "<!ELEMENT max_weak_references (#PCDATA)>\n"
        "<!ELEMENT initial_weak_references (#PCDATA)>\n",
    // 69
        "<!ELEMENT remote_participant_purge_kind (#PCDATA)>\n"
        "<!ELEMENT initial_participant_announcements (#PCDATA)>\n"
        "<!ELEMENT new_remote_participant_announcements (#PCDATA)>\n"
        "<!ELEMENT initial_samples (#PCDATA)>\n"
        "<!ELEMENT max_samples (#PCDATA)>\n"
        "<!ELEMENT initial_infos (#PCDATA)>\n"
        "<!ELEMENT max_infos (#PCDATA)>\n"
        "<!ELEMENT initial_outstanding_reads (#PCDATA)>\n"
        "<!ELEMENT max_outstanding_reads (#PCDATA)>\n",
    // 70
        "<!ELEMENT max_samples_per_read (#PCDATA)>\n"
        "<!ELEMENT receive_window_size (#PCDATA)>\n"
        "<!ELEMENT samples_per_app_ack (#PCDATA)>\n"
        "<!ELEMENT participant_message_reader_reliability_kind (#PCDATA)>\n"
        "<!ELEMENT low_watermark (#PCDATA)>\n"
        "<!ELEMENT high_watermark (#PCDATA)>\n"
        "<!ELEMENT samples_per_virtual_heartbeat (#PCDATA)>\n"
        "<!ELEMENT max_heartbeat_retries (#PCDATA)>\n"
        "<!ELEMENT inactivate_nonprogressing_readers (#PCDATA)>\n"
        "<!ELEMENT heartbeats_per_max_samples (#PCDATA)>\n"
        "<!ELEMENT disable_positive_acks_decrease_sample_keep_duration_factor (#PCDATA)>\n"
        "<!ELEMENT disable_positive_acks_increase_sample_keep_duration_factor (#PCDATA)>\n"
        "<!ELEMENT disable_positive_acks_enable_adaptive_sample_keep_duration (#PCDATA)>\n"
        "<!ELEMENT disable_positive_acks_enable_spin_wait (#PCDATA)>\n",
    // 71
        "<!ELEMENT max_bytes_per_nack_response (#PCDATA)>\n"
        "<!ELEMENT min_send_window_size (#PCDATA)>\n"
        "<!ELEMENT max_send_window_size (#PCDATA)>\n"
        "<!ELEMENT send_window_increase_factor (#PCDATA)>\n"
        "<!ELEMENT send_window_decrease_factor (#PCDATA)>\n"
        "<!ELEMENT enable_multicast_periodic_heartbeat (#PCDATA)>\n"
        "<!ELEMENT multicast_resend_threshold (#PCDATA)>\n"
        "<!ELEMENT disable_repair_piggyback_heartbeat (#PCDATA)>\n",
    // 72
        "<!ELEMENT max_participant_locators (#PCDATA)>\n"
        "<!ELEMENT max_locators_per_discovered_participant (#PCDATA)>\n"
        "<!ELEMENT cache_serialized_samples (#PCDATA)>\n"
        "<!ELEMENT builtin_discovery_plugins (#PCDATA)>\n"
        "<!ELEMENT enabled_builtin_channels (#PCDATA)>\n"
        "<!ELEMENT propagate (#PCDATA)>\n"
        "<!ELEMENT kind (#PCDATA)>\n"
        "<!ELEMENT direct_communication (#PCDATA)>\n",
    // 73
        "<!ELEMENT writer_depth (#PCDATA)>\n"
        "<!ELEMENT history_kind (#PCDATA)>\n"
        "<!ELEMENT history_depth (#PCDATA)>\n"
        "<!ELEMENT max_instances (#PCDATA)>\n"
        "<!ELEMENT max_samples_per_instance (#PCDATA)>\n"
        "<!ELEMENT initial_instances (#PCDATA)>\n"
        "<!ELEMENT instance_hash_buckets (#PCDATA)>\n"
        "<!ELEMENT assertions_per_lease_duration (#PCDATA)>\n"
        "<!ELEMENT acknowledgment_kind (#PCDATA)>\n",
    // 74
        "<!ELEMENT instance_state_consistency_kind (#PCDATA)>\n"
        "<!ELEMENT scope (#PCDATA)>\n"
        "<!ELEMENT depth (#PCDATA)>\n"
        "<!ELEMENT access_scope (#PCDATA)>\n"
        "<!ELEMENT coherent_access (#PCDATA)>\n"
        "<!ELEMENT ordered_access (#PCDATA)>\n"
        "<!ELEMENT drop_incomplete_coherent_set (#PCDATA)>\n"
        "<!ELEMENT disable_asynchronous_write (#PCDATA)>\n"
        "<!ELEMENT disable_asynchronous_batch (#PCDATA)>\n",
    // 75
        "<!ELEMENT disable_topic_query_publication (#PCDATA)>\n"
        "<!ELEMENT asynchronous_batch_blocking_kind (#PCDATA)>\n"
        "<!ELEMENT use_shared_exclusive_area (#PCDATA)>\n"
        "<!ELEMENT initial_concurrent_blocking_threads (#PCDATA)>\n"
        "<!ELEMENT max_concurrent_blocking_threads (#PCDATA)>\n"
        "<!ELEMENT max_remote_reader_filters (#PCDATA)>\n"
        "<!ELEMENT initial_batches (#PCDATA)>\n"
        "<!ELEMENT max_batches (#PCDATA)>\n",
    // 76
        "<!ELEMENT autoregister_instances (#PCDATA)>\n"
        "<!ELEMENT initial_virtual_writers (#PCDATA)>\n"
        "<!ELEMENT max_virtual_writers (#PCDATA)>\n"
        "<!ELEMENT max_remote_readers (#PCDATA)>\n"
        "<!ELEMENT max_app_ack_remote_readers (#PCDATA)>\n"
        "<!ELEMENT max_routes_per_reader (#PCDATA)>\n"
        "<!ELEMENT alive_instance_removal (#PCDATA)>\n"
        "<!ELEMENT disposed_instance_removal (#PCDATA)>\n",
    // 77
        "<!ELEMENT no_writers_instance_removal (#PCDATA)>\n"
        "<!ELEMENT replace_empty_instances (#PCDATA)>\n"
        "<!ELEMENT rtps_object_id (#PCDATA)>\n"
        "<!ELEMENT push_on_write (#PCDATA)>\n"
        "<!ELEMENT vendor_specific_entity (#PCDATA)>\n"
        "<!ELEMENT plugin_data (#PCDATA)>\n"
        "<!ELEMENT cdr_padding_kind (#PCDATA)>\n"
        "<!ELEMENT autodispose_unregistered_instances (#PCDATA)>\n"
        "<!ELEMENT flow_controller_name (#PCDATA)>\n",
    // 78
        "<!ELEMENT max_remote_writers (#PCDATA)>\n"
        "<!ELEMENT max_remote_writers_per_instance (#PCDATA)>\n"
        "<!ELEMENT max_samples_per_remote_writer (#PCDATA)>\n"
        "<!ELEMENT max_routes_per_writer (#PCDATA)>\n"
        "<!ELEMENT initial_remote_writers (#PCDATA)>\n"
        "<!ELEMENT initial_remote_writers_per_instance (#PCDATA)>\n"
        "<!ELEMENT disable_fragmentation_support (#PCDATA)>\n"
        "<!ELEMENT max_fragmented_samples (#PCDATA)>\n",
    // 79
        "<!ELEMENT initial_fragmented_samples (#PCDATA)>\n"
        "<!ELEMENT max_fragmented_samples_per_remote_writer (#PCDATA)>\n"
        "<!ELEMENT max_fragments_per_sample (#PCDATA)>\n"
        "<!ELEMENT dynamically_allocate_fragmented_samples (#PCDATA)>\n"
        "<!ELEMENT max_total_instances (#PCDATA)>\n"
        "<!ELEMENT receive_address (#PCDATA)>\n"
        "<!ELEMENT disable_positive_acks (#PCDATA)>\n",
    // 80
        "<!ELEMENT disable_inline_keyhash (#PCDATA)>\n"
        "<!ELEMENT serialize_key_with_dispose (#PCDATA)>\n"
        "<!ELEMENT expects_inline_qos (#PCDATA)>\n"
        "<!ELEMENT high (#PCDATA)>\n"
        "<!ELEMENT low (#PCDATA)>\n"
        "<!ELEMENT propagate_dispose_of_unregistered_instances (#PCDATA)>\n"
        "<!ELEMENT propagate_unregister_of_disposed_instances (#PCDATA)>\n"
        "<!ELEMENT propagate_app_ack_with_no_response (#PCDATA)>\n",
    // 81
        "<!ELEMENT enable (#PCDATA)>\n"
        "<!ELEMENT max_data_bytes (#PCDATA)>\n"
        "<!ELEMENT max_meta_data_bytes (#PCDATA)>\n"
        "<!ELEMENT thread_safe_write (#PCDATA)>\n"
        "<!ELEMENT filter_name (#PCDATA)>\n"
        "<!ELEMENT filter_expression (#PCDATA)>\n"
        "<!ELEMENT port (#PCDATA)>\n"
        "<!ELEMENT address (#PCDATA)>\n",
    // 82
        "<!ELEMENT channel_seq_max_length (#PCDATA)>\n"
        "<!ELEMENT channel_filter_expression_max_length (#PCDATA)>\n"
        "<!ELEMENT max_remote_virtual_writers (#PCDATA)>\n"
        "<!ELEMENT initial_remote_virtual_writers (#PCDATA)>\n"
        "<!ELEMENT max_remote_virtual_writers_per_instance (#PCDATA)>\n"
        "<!ELEMENT initial_remote_virtual_writers_per_instance (#PCDATA)>\n"
        "<!ELEMENT max_remote_writers_per_sample (#PCDATA)>\n"
        "<!ELEMENT max_query_condition_filters (#PCDATA)>\n"
        "<!ELEMENT max_app_ack_response_length (#PCDATA)>\n",
    // 83
        "<!-- role_name -->\n"
        "<!ELEMENT role_name (#PCDATA)>\n"
        "<!ATTLIST role_name\n"
        "    xsi:nil CDATA #IMPLIED\n"
        ">\n"
        "<!ELEMENT topic_name (#PCDATA)>\n"
        "<!ELEMENT quorum_count (#PCDATA)>\n"
        "<!ELEMENT max_endpoint_groups (#PCDATA)>\n"
        "<!ELEMENT max_endpoint_group_cumulative_characters (#PCDATA)>\n"
        "<!ELEMENT transport_info_list_max_length (#PCDATA)>\n"
        "<!ELEMENT ignore_sequence_bounds (#PCDATA)>\n",
    // 84
        "<!ELEMENT ignore_string_bounds (#PCDATA)>\n"
        "<!ELEMENT ignore_member_names (#PCDATA)>\n"
        "<!ELEMENT prevent_type_widening (#PCDATA)>\n"
        "<!ELEMENT force_type_validation (#PCDATA)>\n"
        "<!ELEMENT ignore_enum_literal_names (#PCDATA)>\n"
        "<!ELEMENT keep_minimum_state_for_instances (#PCDATA)>\n"
        "<!ELEMENT initial_topic_queries (#PCDATA)>\n"
        "<!ELEMENT max_topic_queries (#PCDATA)>\n",
    // 85
        "<!ELEMENT initial_active_topic_queries (#PCDATA)>\n"
        "<!ELEMENT max_active_topic_queries (#PCDATA)>\n"
        "<!ELEMENT initialize_writer_loaned_sample (#PCDATA)>\n"
        "<!ELEMENT samples_per_period (#PCDATA)>\n"
        "<!ELEMENT received_message_count_max (#PCDATA)>\n"
        "<!ELEMENT receive_buffer_size (#PCDATA)>\n"
        "<!ELEMENT message_size_max (#PCDATA)>\n"
        "<!ELEMENT properties_bitmap (#PCDATA)>\n",
    // 86
        "<!ELEMENT gather_send_buffer_count_max (#PCDATA)>\n"
        "<!ELEMENT host_id (#PCDATA)>\n"
        "<!ELEMENT use_530_from_uuid_locator (#PCDATA)>\n"
        "<!ELEMENT enable_udp_debugging (#PCDATA)>\n"
        "<!ELEMENT udp_debugging_address (#PCDATA)>\n"
        "<!ELEMENT udp_debugging_port (#PCDATA)>\n"
        "<!ELEMENT send_socket_buffer_size (#PCDATA)>\n"
        "<!ELEMENT recv_socket_buffer_size (#PCDATA)>\n"
        "<!ELEMENT multicast_ttl (#PCDATA)>\n",
    // 87
        "<!ELEMENT multicast_interface (#PCDATA)>\n"
        "<!ELEMENT is_default_interface (#PCDATA)>\n"
        "<!ELEMENT disable_auto_interface_config (#PCDATA)>\n"
        "<!ELEMENT unicast_enabled (#PCDATA)>\n"
        "<!ELEMENT multicast_enabled (#PCDATA)>\n"
        "<!ELEMENT multicast_loopback_disabled (#PCDATA)>\n"
        "<!ELEMENT ignore_loopback_interface (#PCDATA)>\n"
        "<!ELEMENT use_zero_copy (#PCDATA)>\n",
    // 88
        "<!ELEMENT send_blocking (#PCDATA)>\n"
        "<!ELEMENT transport_priority_mask (#PCDATA)>\n"
        "<!ELEMENT transport_priority_mapping_low (#PCDATA)>\n"
        "<!ELEMENT transport_priority_mapping_high (#PCDATA)>\n"
        "<!ELEMENT interface_poll_period (#PCDATA)>\n"
        "<!ELEMENT reuse_multicast_receive_resource (#PCDATA)>\n"
        "<!ELEMENT protocol_overhead_max (#PCDATA)>\n"
        "<!ELEMENT disable_interface_tracking (#PCDATA)>\n",
    // 89
        "<!ELEMENT public_address (#PCDATA)>\n"
        "<!ELEMENT host (#PCDATA)>\n"
        "<!ELEMENT public (#PCDATA)>\n"
        "<!ELEMENT rtps (#PCDATA)>\n"
        "<!ELEMENT use_checksum (#PCDATA)>\n"
        "<!ELEMENT ignore_nonrunning_interfaces (#PCDATA)>\n"
        "<!ELEMENT flags (#PCDATA)>\n"
        "<!ELEMENT net_mask (#PCDATA)>\n"
        "<!ELEMENT interface_name (#PCDATA)>\n",
    // 90
        "<!ELEMENT enable_v4mapped (#PCDATA)>\n"
        "<!ELEMENT send_ping (#PCDATA)>\n"
        "<!ELEMENT thread_name_prefix (#PCDATA)>\n"
        "<!ELEMENT port_offset (#PCDATA)>\n"
        "<!ELEMENT binding_ping_period (#PCDATA)>\n"
        "<!ELEMENT force_interface_poll_detection (#PCDATA)>\n"
        "<!ELEMENT join_multicast_group_timeout (#PCDATA)>\n"
        "<!ELEMENT compression_ids (#PCDATA)>\n"
        "<!ELEMENT writer_compression_level (#PCDATA)>\n"
        "<!ELEMENT writer_compression_threshold (#PCDATA)>\n",
    // 91
        "<!ELEMENT publisher_qos_profile_name (#PCDATA)>\n"
        "<!ELEMENT domain_id (#PCDATA)>\n"
        "<!ELEMENT participant_qos_profile_name (#PCDATA)>\n"
        "<!ELEMENT datawriter_qos_profile_name (#PCDATA)>\n"
        "<!ELEMENT concurrency_level (#PCDATA)>\n"
        "<!ELEMENT max_historical_logs (#PCDATA)>\n"
        "<!ELEMENT resource_selection (#PCDATA)>\n"
        "<!ELEMENT middleware_forwarding_level (#PCDATA)>\n"
        "<!ELEMENT security_event_forwarding_level (#PCDATA)>\n"
        "<!ELEMENT service_forwarding_level (#PCDATA)>\n"
        "<!ELEMENT user_forwarding_level (#PCDATA)>\n"
        "<!-- file_name -->\n"
        "<!ELEMENT file_name (#PCDATA)>\n"
        "<!ATTLIST file_name\n"
        "    xsi:nil CDATA #IMPLIED\n"
        ">\n"
        "<!-- trace_file_name -->\n"
        "<!ELEMENT trace_file_name (#PCDATA)>\n"
        "<!ATTLIST trace_file_name\n"
        "    xsi:nil CDATA #IMPLIED\n"
        ">\n",
    // 92
        "<!ELEMENT journal_kind (#PCDATA)>\n"
        "<!ELEMENT synchronization_kind (#PCDATA)>\n"
        "<!ELEMENT vacuum (#PCDATA)>\n"
        "<!ELEMENT restore (#PCDATA)>\n"
        "<!ELEMENT writer_memory_state (#PCDATA)>\n"
        "<!ELEMENT reader_checkpoint_frequency (#PCDATA)>\n"
        "<!-- directive -->\n"
        "<!ELEMENT directive (#PCDATA)>\n"
        "<!ATTLIST directive\n"
        "    kind (copy|copyC|copyJava|copyJavaBegin|copyDeclaration|copyCDeclaration|copyJavaDeclaration|copyJavaDeclarationBegin|copyCppcli|copyCppcliDeclaration|copyAda|copyAdaDeclaration|copyAdaDeclarationBegin) #REQUIRED\n"
        ">\n"
        "<!ELEMENT registered_type_name (#PCDATA)>\n",
};

#undef RELIABLE_READER_CHILDREN
#undef RELIABLE_WRITER_CHILDREN
#undef PARTICIPANT_HASH_BUCKETS
#undef THREAD_SETTINGS_CHILDREN

}  // namespace

// Both arrays list the same 92 pieces: type files are read with the same grammar.
static_assert(DDS_XML_DTD_PIECE_COUNT == 92, "the piece lists below name 92 pieces");
// Expands to four neighbouring entries as a bare comma-separated list, so it fits inside a braced
// initializer and not where one value is expected. DTD_P4(88) gives indexes 88 to 91, the pieces
// numbered 89 to 92. The parentheses around i keep the sums right when the argument is itself an
// expression, as it is when DTD_P16 passes (i) + 4.
#define DTD_P4(i) DTD_PIECES[i], DTD_PIECES[(i) + 1], DTD_PIECES[(i) + 2], DTD_PIECES[(i) + 3]
// Four groups of four, each starting 4 further on, give 16 entries in order with no gap or
// overlap. DTD_P16(16) starts its groups at 16, 20, 24 and 28 and so covers indexes 16 to 31, the
// pieces numbered 17 to 32.
#define DTD_P16(i) DTD_P4(i), DTD_P4((i) + 4), DTD_P4((i) + 8), DTD_P4((i) + 12)
// Five groups of 16 cover indexes 0 to 79 and three groups of 4 cover 80 to 91: 80 + 12 = 92
// entries. The groups must stay in ascending order without gaps, since the concatenation follows
// this order and a cut or repeated group would drop or double declarations. When the piece count
// changes, this list must change with the assertion above: if the count grew to 93 and only the
// assertion were updated, both arrays below would compile with a null last entry.
#define DTD_ALL_PIECES \
    DTD_P16(0), DTD_P16(16), DTD_P16(32), DTD_P16(48), DTD_P16(64), DTD_P4(80), DTD_P4(84), DTD_P4(88)

extern "C" {

// Holds pointers to the literals and no copy of the text, in document order from index 0 to 91. No
// null entry marks the end, so a reader must stop at DDS_XML_DTD_PIECE_COUNT. The characters are
// const but the pointers are not: assigning to an entry changes this array alone, neither
// DTD_PIECES nor the array below. The C linkage gives the name the same symbol in C and C++ code.
const char *DDS_XML_DTD[DDS_XML_DTD_PIECE_COUNT] = {DTD_ALL_PIECES};
// A separate array over the same literals, so the grammar text is not held twice by design of the
// pointers. It is filled from the constexpr DTD_PIECES and not from DDS_XML_DTD, whose entries can
// be reassigned and so are not constant expressions; reading them here would turn this into
// run-time initialization. One grammar can serve both kinds of document because element
// declarations do not fix a root: in XML the document type declaration names it, so either dds or
// types can be the outermost element.
const char *DDS_XML_TYPECODE_DTD[DDS_XML_DTD_PIECE_COUNT] = {DTD_ALL_PIECES};

}  // extern "C"
