/* The library's log templates: one row each, name, id and format. Ids are 0x020F0000 + the
 * submodule's bit number x 0x400 + an index, and no two rows share an id (a test checks it) but the
 * sequences' not-owner message, which carries the bad-parameter id.
 * Expanded by dds_log.h (declarations) and dds_log.cpp (definitions); add rows here. */
#define DDS_LOG_TEMPLATE_LIST(X) \
    X(DDS_LOG_BAD_PARAMETER_s, 0x020F0000, "ERROR: Bad parameter: %s\n") \
    X(DDS_LOG_SEQUENCE_NOT_OWNER, 0x020F0000, "ERROR: Sequence does not own element buffer\n") \
    X(DDS_LOG_BAD_PARAMETER_INCOMPATIBLE_INSTANCE_ss, 0x020F0001, "ERROR: Bad parameter: %s. Incompatible instance handle. Expected '%s' instance handle\n") \
    X(DDS_LOG_SEQUENCE_SET_LENGTH_FAILED_sd, 0x020F0002, "ERROR: error setting %s sequence length to %d\n") \
    X(DDS_LOG_IMMUTABLE_POLICY_s, 0x020F0003, "ERROR: Trying to change immutable policy %s\n") \
    X(DDS_LOG_SEQUENCE_SET_MAXIMUM_FAILED_sd, 0x020F0009, "ERROR: error setting %s sequence maximum to %d\n") \
    X(DDS_LOG_CREATE_FAILURE_s, 0x020F000D, "ERROR: Failed to create %s\n") \
    X(DDS_LOG_IMMUTABLE_PROPERTY_FAILURE_s, 0x020F0004, \
      "A property is immutable and cannot be modified: some properties can't be changed after %s creation, some not after enablement\n") \
    X(DDS_LOG_DELETE_FAILURE_s, 0x020F000E, "ERROR: Failed to delete %s\n") \
    X(DDS_LOG_SEQUENCE_ENSURE_LENGTH_uu, 0x020F000F, " Could not resize sequence to length = %u with max = %u. \n") \
    X(DDS_LOG_OUT_OF_RESOURCES_s, 0x020F0005, "ERROR: Out of resources for %s\n") \
    X(DDS_LOG_SEQUENCE_GET_REFERENCE_FAILED_d, 0x020F0010, "ERROR: error getting sequence reference %d\n") \
    X(DDS_LOG_GET_FAILURE_s, 0x020F0006, "ERROR: Failed to get %s\n") \
    X(DDS_LOG_SEQUENCE_ELEMENT_ALREADY_EXISTS_s, 0x020F0011, "!new element. ELEMENT '%s' ALREADY EXISTS. EITHER REMOVE THIS CALL OR CALL assert_element INSTEAD.\n") \
    X(DDS_LOG_SET_FAILURE_s, 0x020F0007, "ERROR: Failed to set %s\n") \
    X(DDS_LOG_INITIALIZE_FAILURE_s, 0x020F000A, "ERROR: Failed to initialize %s\n") \
    X(DDS_LOG_FINALIZE_FAILURE_s, 0x020F000B, "ERROR: Failed to finalize %s\n") \
    X(DDS_LOG_PRECONDITION_NOT_MET_s, 0x020F000C, "INTERNAL ERROR: precondition not met: %s\n") \
    X(DDS_LOG_COPY_FAILURE_s, 0x020F0025, "ERROR: Failed to copy %s\n") \
    X(DDS_LOG_CONCATENATE_STRING_ssd, 0x020F0026, "Failed to concatenate strings \"%s\" and \"%s\". Max length (%d)\n") \
    X(DDS_LOG_PRECONDITION_NOT_MET, 0x020F002D, "INTERNAL ERROR: precondition not met\n") \
    X(DDS_LOG_INCONSISTENT_POLICY_s, 0x020F0032, "inconsistent QoS policy: %s\n") \
    X(DDS_LOG_INCONSISTENT_POLICY_WITH_RANGE_ss, 0x020F0034, "inconsistent QoS policy: %s expected range: %s\n") \
    X(DDS_LOG_INCONSISTENT_POLICY_WITH_RANGE_sddd, 0x020F0035, "inconsistent QoS policy: %s is %d, expected range: %d to %d\n") \
    X(DDS_LOG_INCONSISTENT_POLICIES_ss, 0x020F0036, "inconsistent QoS policies: %s and %s\n") \
    X(DDS_LOG_INCONSISTENT_POLICIES_sdsd, 0x020F0037, "inconsistent QoS policies: %s (%d) and %s (%d)\n") \
    X(DDS_LOG_INCONSISTENT_POLICIES_sss, 0x020F0038, "inconsistent QoS policies: %s and %s. %s\n") \
    X(DDS_LOG_INCONSISTENT_POLICIES_sdsds, 0x020F0039, "inconsistent QoS policies: %s (%d) and %s (%d). %s\n") \
    X(DDS_LOG_INCONSISTENT_POLICIES_ONE_PREFIX_POSTFIX_sss, 0x020F003A, "inconsistent QoS policies: %s and %s%s\n") \
    X(DDS_LOG_INCONSISTENT_PROPERTY_sss, 0x020F003C, "inconsistent %s's %s property: %s\n") \
    X(DDS_LOG_STRING_COPY_FAILED, 0x020F045C, "ERROR: Destination string too small\n") \
    X(DDS_LOG_ILLEGAL_OPERATION, 0x020F0800, "INTERNAL ERROR: illegal operation\n") \
    X(DDS_LOG_ENABLED_TRANSPORT_ALIASES, 0x020F0808, "!determine enabled transport plugins\n") \
    X(DDS_LOG_LOCK_ENTITY_FAILURE, 0x020F0801, "ERROR: failed to lock entity\n") \
    X(DDS_LOG_UNLOCK_ENTITY_FAILURE, 0x020F0802, "ERROR: failed to unlock entity\n") \
    X(DDS_LOG_UNICAST_TRANSPORT_LOCATORS, 0x020F0803, "!determine unicast transport locators\n") \
    X(DDS_LOG_MULTICAST_TRANSPORT_LOCATORS, 0x020F080C, "!determine multicast transport locators\n") \
    X(DDS_LOG_UNICAST_TRANSPORT_LOCATORS_ss, 0x020F080B, "!determine unicast transport locators, transports = \"%s\", enabled_transports = \"%s\"\n") \
    X(DDS_LOG_MULTICAST_TRANSPORT_LOCATORS_sss, 0x020F0804, "!determine multicast transport locators, multicast address = \"%s\", transports = \"%s\", enabled_transports = \"%s\"\n") \
    X(DDS_LOG_NO_UNICAST_TRANSPORT_LOCATORS_ss, 0x020F0805, "no unicast locators for: transports = \"%s\", enabled_transports = \"%s\"\n") \
    X(DDS_LOG_NO_MULTICAST_TRANSPORT_LOCATORS_sss, 0x020F0806, "no multicast locators for: multicast address = \"%s\", transports = \"%s\", enabled_transports = \"%s\"\n") \
    X(DDS_LOG_EXCEEDED_ALIAS_LIST_CAPACITY_ds, 0x020F0807, "exceeded internal alias list capacity of %d characters; using \"%s\" ignoring the rest\n") \
    X(DDS_LOG_EXCESS_UNICAST_TRANSPORT_LOCATORS_dss, 0x020F0809, "too many (> %d) unicast transport locators, ignoring some; transports = \"%s\", enabled_transports = \"%s\"\n") \
    X(DDS_LOG_EXCESS_MULTICAST_TRANSPORT_LOCATORS_dsss, 0x020F080A, "too many (> %d) multicast transport locators, ignoring some; multicast address = \"%s\", transports = \"%s\", enabled_transports = \"%s\"\n") \
    X(DDS_LOG_LOCATOR_PARTICIPANT_INDEX_LIMIT_TOO_HIGH_sd, 0x020F080D, "locator \"%s\" specifies out of range max participant index, limiting to legal range [0,%d]\n") \
    X(DDS_LOG_SAVE_INCONSISTENT_ENTITY_ss, 0x020F080E, "found inconsistent entity %s, field %s\n") \
    X(DDS_LOG_EXCEEDED_ENCAPSULATION_SEQUENCE_CAPACITY_d, 0x020F0810, "exceeded internal encapsulation sequence capacity of %d encapsulation; ignoring extra encapsulations\n") \
    X(DDS_LOG_RECURSIVE_CALLBACK_FAILURE_dd, 0x020F0C00, \
      "INTERNAL ERROR: recursive callback detected, previous status kind: %d current status kind: %d\n") \
    X(DDS_LOG_ILLEGAL_RECURSIVE_CALLBACK, 0x020F0C01, "ERROR: Callback does not allow recursive operation\n") \
    X(DDS_LOG_ILLEGAL_OPERATION_IN_CALLBACK, 0x020F0C02, "ERROR: This operation is illegal in callback\n") \
    X(DDS_LOG_ILLEGAL_DELETION_IN_CALLBACK, 0x020F0C03, "ERROR: Cannot delete entity within the entity's callback\n") \
    X(DDS_LOG_ILLEGAL_OPERATION_EA_dd, 0x020F0C04, \
      "INTERNAL ERROR: illegal operation due to exclusive area problem. Cannot enter EA from level %d to level %d\n") \
    X(DDS_LOG_TYPECODE_MISMATCHING_EXTENSIBILITY_ss, 0x020F3001, \
      "Mismatch in the Extensibility kind in '%s' when inheriting from '%s'\n") \
    X(DDS_LOG_GLOBALS_TYPECODE_LIST_ddxxxxxxxxxxxxxxxxsdps, 0x020F3002, \
      "TC [l=%d, op=%d, h=%02x%02x%02x%02x %02x%02x%02x%02x %02x%02x%02x%02x %02x%02x%02x%02x] (n=%s, rc: %d, tc: %p): %s\n") \
    X(DDS_LOG_GLOBALS_TYPECODE_PROGRAMS_LIST_ppssdxps, 0x020F3003, \
      "TCProg [tTc:%p, tc:%p] (%s %s) (rc: %d, m:%x prog: %p): %s\n") \
    X(DDS_LOG_XML_PARSER_UNSUPPORTED_VALUE_VANTOR_ds, 0x020F4400, "Parse warning at line %d: value '%s' is not supported in VOX Velmora DDS Vantor\n") \
    X(DDS_LOG_DYNAMICDATA_TYPECODE_ERROR_ds, 0x020F4801, "typecode error %d on %s\n") \
    X(DDS_LOG_SQLFILTER_COMPILER_ERROR_ds, 0x020F3400, "SQL compiler failed with error-code: %d (%s)\n") \
    X(DDS_LOG_SQLFILTER_PARAMETER_STRING_ERROR_s, 0x020F3401, "SQL compiler failed to parse parameter string '%s'\n") \
    X(DDS_LOG_SQLFILTER_MESSAGE_s, 0x020F3402, "%s\n") \
    X(DDS_LOG_PRIFILTER_COMPILER_ERROR_s, 0x020F3403, "PRIORITY FILTER compiler failed with error-code %s\n") \
    X(DDS_LOG_SQLFILTER_TYPESUPPORT_ERROR_I_s, 0x020F3404, "internal error: %s\n") \
    X(DDS_LOG_SQLFILTER_TYPESUPPORT_ERROR_s, 0x020F3405, "%s\n") \
    X(DDS_LOG_SQLFILTER_TYPESUPPORT_INDEX_OUT_OF_RANGE_d, 0x020F3406, "index < 0 || index > %d\n") \
    X(DDS_LOG_XML_BASE_NAME_NOT_FOUND_FAILURE_ds, 0x020F4420, "Parsing failure at line %d: '%s' base_name could not be found\n") \
    X(DDS_LOG_XML_INVALID_BASE_NAME_TYPE_FAILURE_ds, 0x020F4421, "Parsing failure at line %d: '%s' isn't a valid base_name type for inheritance\n") \
    X(DDS_LOG_XML_INHERITANCE_LOOP_DETECTED_FAILURE_dss, 0x020F4422, "Inheritance loop detected at line %d: '%s' refers to itself via the base object '%s'\n") \
    X(DDS_LOG_XML_POPULATE_ANCESTORS_FAILURE_s, 0x020F4423, "!populate ancestors for tag=<%s>\n") \
    X(DDS_LOG_XML_RESOLVE_MULTIPLE_INHERITANCE_FAILURE_s, 0x020F4424, "!resolve multiple inheritance for tag=<%s>\n") \
    X(DDS_LOG_XML_COPY_QOS_CHANGES_FAILURE_ss, 0x020F4425, "!copy changes from %s to %s\n") \
    X(DDS_LOG_XML_PARSER_UNSET_DURATION_SUBTAG_ssd, 0x020F4426, "Since <%s> tag wasn't set for <%s> ending at line %d, the default value of 0 will be used.\n") \
    X(DDS_LOG_XML_ADD_CHILD_FAILURE_s, 0x020F4427, "!add child XML object with tag=<%s>\n") \
    X(DDS_LOG_LOAD_PROFILE_FAILURE, 0x020F0C20, "ERROR: loading profiles\n") \
    X(DDS_LOG_LOAD_PROFILE_FILE_FAILURE_s, 0x020F0C21, "ERROR: loading profiles file '%s'\n") \
    X(DDS_LOG_LIBRARY_NOT_FOUND_s, 0x020F0C22, "ERROR: Profile library '%s' not found\n") \
    X(DDS_LOG_PROFILE_NOT_FOUND_ss, 0x020F0C23, "ERROR: Profile '%s::%s' not found\n") \
    X(DDS_LOG_NOT_FOUND_s, 0x020F0C24, "ERROR: %s not found\n") \
    X(DDS_LOG_DYNAMICDATA2_CAST_NOT_ALLOWED_ss, 0x020F4802, " Casting (%s) into (%s) is not allowed\n") \
    X(DDS_LOG_DYNAMICDATA2_OTHER_LANGUAGE_sd, 0x020F4803, "%s: the TypeCode belongs to a different langauge API (%d)\n") \
    X(DDS_LOG_DYNAMICDATA2_INVALID_PROPERTY_s, 0x020F4804, " Property invalid: %s.\n") \
    X(DDS_LOG_DYNAMICDATA2_INCONSISTENT_PROPERTIES_ss, 0x020F4805, " Properties inconsistent: %s, %s.\n") \
    X(DDS_LOG_DYNAMICDATA2_RESERVE_BUFFER_FAILURE_ds, 0x020F4806, " Could not reserve buffer of %d bytes for %s.\n") \
    X(DDS_LOG_DYNAMICDATA2_RELEASE_BUFFER_s, 0x020F4807, " Could not release the %s buffer.\n") \
    X(DDS_LOG_DYNAMICDATA2_ID_OUT_OF_RANGE_dsd, 0x020F4808, " The index %d of the array/sequence %s is out-of-bounds [0, %d].\n") \
    X(DDS_LOG_DESTRUCTION_FAILURE_OUTSTANDING_PARTICIPANTS_d, 0x020F0A00, "ERROR: Failed to delete the DomainParticipantFactory instance. Not all the participants created were destroyed (%d left).\n") \
    X(DDS_LOG_STARTED_KOVA_VERSION_s, 0x020F0A01, "Welcome to KOVA\n%s\r\n") \
    X(DDS_LOG_INCONSISTENT_QOS, 0x020F0A02, "ERROR: Inconsistent QoS\n") \
    X(DDS_LOG_REGISTRY_LOCKING_FROM_STATE, 0x020F0A03, "Locking the storage service\n") \
    X(DDS_LOG_REGISTRY_UNLOCKING_FROM_STATE, 0x020F0A04, "Unlocking the storage service\n") \
    X(DDS_LOG_REGISTRY_RECORD_NOT_FOUND_s, 0x020F0A05, "The record with key %s was not found\n") \
    X(DDS_LOG_REGISTRY_LIST_NOT_EMPTY, 0x020F0A06, "The list of records is not empty\n") \
    X(DDS_LOG_LOGGER_DEVICE_FAILURE_s, 0x020F0A07, "ERROR: log output device failed, further lines go to standard output: %s\n") \
    X(DDS_LOG_IDENTIFY_OUTSTANDING_PARTICIPANT_dsg, 0x020F0A08, "\t%d) DomainParticipant %s with GUID (0x%08X,0x%08X,0x%08X:0x%08X) was not destroyed.\n") \
    X(DDS_LOG_XML_EXPRESSION_PARSE_FAILURE_ds, 0x020F4E00, "expression parse error at column %d: %s\n") \
    X(DDS_LOG_XML_EXPRESSION_TOKEN_TOO_LONG_FAILURE_ds, 0x020F4E01, "expression parse error at column %d: token '%s' is too long\n") \
    X(DDS_LOG_XML_PARSER_DUPLICATE_TAG_PARSE_FAILURE_ds, 0x020F4E02, "Parse error at line %d: tag '%s' already previously defined\n") \
    X(DDS_LOG_TYPE_NOT_FOUND_ss, 0x020F4E03, "ERROR: Type '%s::%s' not found\n") \
    X(DDS_LOG_INCONSISTENT_PROPERTY, 0x020F0CB0, "inconsistent QoS property\n") \
    X(DDS_LOG_QOS_HEADER_ss, 0x020F0CB1, "Entity name: '%s', Role name: '%s', Using the following QoS (only non-default values are shown):\n") \
    X(DDS_LOG_QOS_HEADER, 0x020F0CB2, "Using the following QoS (only non-default values are shown):\n") \
    X(DDS_LOG_BUFFER_TOO_SMALL_d, 0x020F0CB3, "buffer must be at least length %d\n") \
    X(DDS_LOG_TO_STRING_ERROR_s, 0x020F0CB4, "ERROR: Failed to convert '%s' object to string\n") \
    X(DDS_LOG_NO_DEFAULT_UNICAST_TRANSPORT_LOCATORS, 0x020F0CB5, "no default unicast locators\n") \
    X(DDS_LOG_NO_DISCOVERY_TRANSPORT_LOCATORS, 0x020F0CB6, "no locators for discovery\n") \
    X(DDS_LOG_INVALID_MULTICAST_GROUP_ADDRESS_s, 0x020F0CB7, "ignoring invalid multicast group address: %s\n") \
    X(DDS_LOG_GET_TRANSPORT_INFO_SIZE_ZERO, 0x020F0CB8, \
      "Will not get transport information because Domain Participant's resource limit transport_info_list_max_length == 0\n") \
    X(DDS_LOG_XML_PARSER_UNDEFINED_PI_BYTEDATA_ds, 0x020F45A0, "Parse error at line %d: processing instruction <?%s HEX|DEC?> missing\n") \
    X(DDS_LOG_XML_PARSER_INVALID_BYTEDATA_ds, 0x020F45A1, "Parse error at line %d: the value of '%s' is not valid for a hex binary\n") \
    X(DDS_LOG_XML_PARSER_ASSERT_PROPERTY_FAILURE_s, 0x020F45A2, "Internal error asserting the property: %s\n") \
    X(DDS_LOG_XML_PARSER_ADD_PROPERTY_FAILURE_s, 0x020F45A3, "Internal error adding the property: %s\n") \
    X(DDS_LOG_XML_PARSER_UNSUPPORTED_TAG_VANTOR_ds, 0x020F45A4, "Parse warning at line %d: tag '%s' is not supported in VOX Velmora DDS Vantor\n") \
    X(DDS_LOG_NOT_ENABLED, 0x020F5D01, "not enabled\n") \
    X(DDS_LOG_CALLBACK_ERROR, 0x020F5D02, "INTERNAL ERROR: user callback not called\n") \
    X(DDS_LOG_AUTO_ENABLE_FAILURE, 0x020F5D03, "ERROR: Failed to auto-enable entity\n") \
    X(DDS_LOG_DELETE_PARTICIPANT_dd, 0x020F5D04, "deleted participant: domain=%d, index=%d\n") \
    X(DDS_LOG_PARTICIPANT_ENABLED_ERROR, 0x020F5D05, "ERROR: participant has already been enabled\n") \
    X(DDS_LOG_CONCATENATE_FLOW_CONTROLLER_PROPERTY_FAILURE, 0x020F0E00, "!concatenate flow controller property\n") \
    X(DDS_LOG_TRANSPORT_PROPERTIES_NOT_INITIALIZED_ERROR_s, 0x020F0E01, "ERROR: Properties for transport '%s' not correctly initialized\n") \
    X(DDS_LOG_DEBUG_s, 0x020F0E02, "%s\n") \
    X(DDS_LOG_INSTALL_TRANSPORT_PLUGINS_s, 0x020F0E03, "!install transport plugin aliases = %s\n") \
    X(DDS_LOG_TRANSPORT_INVALID_PROPERTY_VALUE_s, 0x020F0E04, "invalid value for property: %s\n") \
    X(DDS_LOG_PEER_WITH_NAME_RESOLUTION_FAILURE_s, 0x020F0E05, "!resolve peer \"%s\", this peer will be ignored. In order to add peers with names that cannot be resolved enable the DNS Tracker by setting the dns_tracker_polling_period in DISCOVERY_CONFIG QOS to a finite value or using the DDS_DomainParticipant_set_dns_tracker_polling_period API\n") \
    X(DDS_LOG_IGNORE_FAILURE_s, 0x020F0E06, "ERROR: Failed to ignore remote %s\n") \
    X(DDS_LOG_DYNAMICDATA2_BAD_MEMBER_REQUEST, 0x020F4809, " Invalid member request.\n") \
    X(DDS_LOG_DYNAMICDATA2_BAD_MEMBER_TYPE_s, 0x020F480A, " This operation cannot be used for members with TypeCode kind %s.\n") \
    X(DDS_LOG_DYNAMICDATA2_BAD_INPUT_VALUE_LENGTH_sddd, 0x020F480B, " Invalid length for member (name = \"%s\", id = %d). Provided length (%d), max length (%d).\n") \
    X(DDS_LOG_DYNAMICDATA2_SMALL_OUTPUT_BUFFER_sddd, 0x020F480C, " Output buffer too small for member (name = \"%s\", id = %d). Provided size (%d), requires size (%d).\n") \
    X(DDS_LOG_DYNAMICDATA2_CANT_FIND_NAME_ID_IN_TYPE_sds, 0x020F480D, " Cannot find a member (name = \"%s\", id = %d) in type %s\n") \
    X(DDS_LOG_DYNAMICDATA2_NO_ASSOCIATED_TYPE, 0x020F480E, " This DynamicData object does not have an associated type.\n") \
    X(DDS_LOG_DYNAMICDATA2_CONVERSION_NOT_POSSIBLE_ss, 0x020F480F, " Value of type (%s) cannot be mapped into a value of type (%s)\n") \
    X(DDS_LOG_DYNAMICDATA2_ENUMERATION_SET_INCOMPATIBLE, 0x020F4810, " Invalid API to set an enumeration. Only setters for DDS_TK_LONG and DDS_TK_ULONG are valid.\n") \
    X(DDS_LOG_DYNAMICDATA2_BAD_UNION_MEMBER_sdd, 0x020F4811, " The union member (name = \"%s\", label = %d) is not the currently selected member (label = %d).\n") \
    X(DDS_LOG_DYNAMICDATA2_ID_AND_NAME_MISMATCH_ds, 0x020F4812, " The provided member_id (%d) and member_name (%s) do not match.\n") \
    X(DDS_LOG_DYNAMICDATA2_BAD_TYPE_ss, 0x020F4813, \
      " DynamicData object has invalid TypeCode kind %s for this operation. Only DynamicData objects with TypeCode kind %s are valid.\n") \
    X(DDS_LOG_DYNAMICDATA2_BAD_ENUM_VALUE_d, 0x020F4814, " The value %d is not an enumerator of the member type.\n") \
    X(DDS_LOG_DYNAMICDATA2_CDR_FORMAT_s, 0x020F4815, " %s\n") \
    X(DDS_LOG_DYNAMICDATA_TYPE_NOT_SUPPORTED_s, 0x020F4816, " type not supported (%s)\n") \
    X(DDS_LOG_BAD_PARAMETER_INCOMPATIBLE_INSTANCE_sss, 0x020F1881, "ERROR: Bad parameter: %s. Incompatible instance handle. Unexpected '%s'-'%s' instance handle\n") \
    X(DDS_LOG_DELETE_SUBSCRIBER, 0x020F1882, "deleted subscriber\n") \
    X(DDS_LOG_DELETE_DATAREADER, 0x020F1883, "deleted data reader\n") \
    X(DDS_LOG_DELETE_PUBLISHER, 0x020F1884, "deleted publisher\n") \
    X(DDS_LOG_RESERVED_TOPIC_NAME_s, 0x020F5A01, "reserved topic name: %s\n") \
    X(DDS_LOG_CREATE_TOPIC_ss, 0x020F5A02, "created topic: topic=%s, type=%s\n") \
    X(DDS_LOG_NOT_ENABLED_ERROR_s, 0x020F5A04, "ERROR: %s is not enabled\n") \
    X(DDS_LOG_PRINTING_QOS_FAILURE_s, 0x020F5A05, "ERROR: could not log '%s' QoS object\n") \
    X(DDS_LOG_READER_ASSOCIATION_FAILURE, 0x020F5A06, "ERROR: Failed to associate reader and content filtered topic\n") \
    X(DDS_LOG_COMPARE_UNEQUAL_s, 0x020F1CF0, "ERROR: Field %s unequal\n") \
    X(DDS_LOG_INCONSISTENT_POLICIES_WITH_VALUES_sdssd, 0x020F1CF1, "inconsistent QoS policies: %s (%d) %s %s (%d). \n") \
    X(DDS_LOG_UNSUPPORTED_s, 0x020F1CF2, "unsupported %s\n") \
    X(DDS_LOG_UNSUPPORTED, 0x020F0CF3, "unsupported\n") \
    X(DDS_LOG_BUILTIN_DISCOVERY_PLUGIN_ENABLED_s, 0x020F0CB9, "builtin discovery plugin %s enabled\n") \
    X(DDS_LOG_BUILTIN_DISCOVERY_PLUGIN_DISABLED_s, 0x020F0CBA, "builtin discovery plugin %s disabled\n") \
    X(DDS_LOG_TAKE_DISCOVERY_SNAPSHOT_FAILURE_s, 0x020F1CF4, "Failed to take %s discovery snapshot. Please try to take the snapshot later when the discovery process is more advanced.\n") \
    X(DDS_LOG_PARTICIPANT_UPDATE_LOCATORS_FAILURE_s, 0x020F1E80, "Failed to update locators: %s\n") \
    X(DDS_LOG_MALFORMED_URL_s, 0x020F0C25, "ERROR: malformed URL '%s'\n") \
    X(DDS_LOG_OPEN_GROUP_PROFILE_FILES_FAILURE_s, 0x020F0C26, "ERROR: opening profiles group files '%s'\n") \
    X(DDS_LOG_TRANSPORT_SEND_ROUTE, 0x020F2801, "!add send route\n") \
    X(DDS_LOG_TRANSPORT_RECEIVE_ROUTE, 0x020F2802, "!add receive route\n") \
    X(DDS_LOG_TRANSPORT_REGISTER_LISTENER_FAILURE_s, 0x020F2803, "failed to register network listener: %s\n") \
    X(DDS_LOG_INSTALL_WRITERHISTORY_PLUGINS_s, 0x020F3C01, "!install history plugin name = %s\n") \
    X(DDS_LOG_MONITORING_ATTACH_FAILURE_s, 0x020F2A01, "Failed to attach %s\n") \
    X(DDS_LOG_MONITORING_LIBRARY_NOT_ATTACHED, 0x020F2A02, "Library is not attached\n") \
    X(DDS_LOG_UTILITY_NETWORK_CAPTURE_ENABLE, 0x020F2901, "!get network capture manager for DomainParticipant. Network capture must be enabled before creating the DomainParticipant\n")
