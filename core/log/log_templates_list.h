/* The core's log templates: one row each, name, id and format.
 * Names ending in _TEMPLATE are heads that the caller completes with its own format and arguments;
 * the suffix letters of the others name their arguments (d integer, u unsigned, s string, g GUID
 * text). Expanded by log_templates.h (declarations) and log_templates.cpp (definitions). */
#define VOX_LOG_TEMPLATE_LIST(X) \
    X(VOXXML_LOG_PARSER_DUPLICATE_TAG_PARSE_FAILURE_dsd, 0x02110001, "ERROR: Parser duplicate tag parse failure: %d %s %d\n") \
    X(VOXXML_LOG_PARSER_ILLEGAL_VALUE_ds, 0x02110002, "ERROR: Parser illegal value: %d %s\n") \
    X(VOXXML_LOG_PARSER_INTERNAL_FAILURE_ds, 0x02110003, "ERROR: Parser internal failure: %d %s\n") \
    X(VOXXML_LOG_PARSER_INVALID_ATTRIBUTE_INT_VALUE_W_UNBOUNDED_ddssddd, 0x02110004, "ERROR: Parser invalid attribute int value with unbounded: %d %d %s %s %d %d %d\n") \
    X(VOXXML_LOG_PARSER_INVALID_ATTRIBUTE_INT_VALUE_ddssdd, 0x02110005, "ERROR: Parser invalid attribute int value: %d %d %s %s %d %d\n") \
    X(VOXXML_LOG_PARSER_INVALID_ATTRIBUTE_UINT_VALUE_dussuu, 0x02110006, "ERROR: Parser invalid attribute uint value: %d %u %s %s %u %u\n") \
    X(VOXXML_LOG_PARSER_INVALID_INT_VALUE_IN_EXPRESSION_W_UNBOUNDED_ddsddd, 0x02110007, "ERROR: Parser invalid int value in expression with unbounded: %d %d %s %d %d %d\n") \
    X(VOXXML_LOG_PARSER_INVALID_INT_VALUE_IN_EXPRESSION_ddsdd, 0x02110008, "ERROR: Parser invalid int value in expression: %d %d %s %d %d\n") \
    X(VOXXML_LOG_PARSER_INVALID_UINT_VALUE_IN_EXPRESSION_dusuu, 0x02110009, "ERROR: Parser invalid uint value in expression: %d %u %s %u %u\n") \
    X(VOXXML_LOG_PARSER_PARSE_FAILURE_ds, 0x0211000A, "ERROR: Parser parse failure: %d %s\n") \
    X(VOXXML_LOG_PARSER_PARSE_FAILURE_dss, 0x0211000B, "ERROR: Parser parse failure: %d %s %s\n") \
    X(VOXXML_LOG_PARSER_PARSE_FAILURE_s, 0x0211000C, "ERROR: Parser parse failure: %s\n") \
    X(VOXXML_LOG_PARSER_REQUIRED_ATTRIBUTE_FAILURE_ds, 0x0211000D, "ERROR: Parser required attribute failure: %d %s\n") \
    X(VOXXML_LOG_PARSER_UNEXPECTED_ATTRIBUTE_VALUE_FAILURE_ds, 0x0211000E, "ERROR: Parser unexpected attribute value failure: %d %s\n") \
    X(VOXXML_LOG_PARSER_UNEXPECTED_TEXT_FAILURE_ds, 0x0211000F, "ERROR: Parser unexpected text failure: %d %s\n") \
    X(VOX_CDR_LOG_DESERIALIZE_FAILURE_s, 0x02070001, "ERROR: Deserialize failure: %s\n") \
    X(VOX_CDR_LOG_INVALID_ENCAPSULATION_ID_d, 0x02070002, "ERROR: Invalid encapsulation id: %d\n") \
    X(VOX_CDR_LOG_SERIALIZE_FAILURE_s, 0x02070003, "ERROR: Serialize failure: %s\n") \
    X(VOX_CDR_LOG_SKIP_FAILURE_s, 0x02070004, "ERROR: Skip failure: %s\n") \
    X(VOX_CDR_LOG_TYPE_OBJECT_NOT_ASSIGNABLE_ss, 0x02070005, "ERROR: Type object not assignable: %s %s\n") \
    X(VOX_CDR_LOG_UNASSIGNABLE_SAMPLE_OF_TYPE_s, 0x02070006, "Unassignable sample of type: %s\n") \
    X(VOX_CDR_LOG_TYPE_OBJECT_UNSUPPORTED_ss, 0x02070007, "ERROR: No type object for type %s: %s\n") \
    X(VOX_CLOCK_LOG_GET_SPIN_PER_MICROSECOND_FAILURE, 0x02030001, "ERROR: Get spin per microsecond failure\n") \
    X(VOX_LOG_ADD_FAILURE_s, 0x02000001, "ERROR: Add failure: %s\n") \
    X(VOX_LOG_ANY_FAILURE_s, 0x02000002, "ERROR: Failure: %s\n") \
    X(VOX_LOG_ANY_FAILURE_ss, 0x02000003, "ERROR: Failure: %s %s\n") \
    X(VOX_LOG_ANY_s, 0x02000004, "%s\n") \
    X(VOX_LOG_ANY_ss, 0x02000005, "%s %s\n") \
    X(VOX_LOG_ANY_sssd, 0x02000006, "%s %s %s %d\n") \
    X(VOX_LOG_ASSERT_FAILURE_s, 0x02000007, "ERROR: Assertion failed: %s\n") \
    X(VOX_LOG_ASSERT_FAILURE_ss, 0x02000008, "ERROR: Assert failure: %s %s\n") \
    X(VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, 0x02000009, "ERROR: Bad parameter failure: ") \
    X(VOX_LOG_BAD_STRING_FORMAT_ss, 0x0200000A, "ERROR: Bad string format: %s %s\n") \
    X(VOX_LOG_CONFIG_FAILURE_TEMPLATE, 0x0200000B, "ERROR: Config failure: ") \
    X(VOX_LOG_CREATE_TEMPLATE, 0x0200000C, "Create: ") \
    X(VOX_LOG_CREATE_s, 0x0200000D, "Create: %s\n") \
    X(VOX_LOG_CREATION_FAILURE_s, 0x0200000E, "ERROR: Creation failure: %s\n") \
    X(VOX_LOG_CREATION_FAILURE_ss, 0x0200000F, "ERROR: Creation failure: %s %s\n") \
    X(VOX_LOG_DELETE_TEMPLATE, 0x02000010, "Delete: ") \
    X(VOX_LOG_DELETE_s, 0x02000011, "Delete: %s\n") \
    X(VOX_LOG_DEPRECATED_TEMPLATE, 0x02000012, "Deprecated: ") \
    X(VOX_LOG_DESTRUCTION_FAILURE_s, 0x02000013, "ERROR: Destruction failure: %s\n") \
    X(VOX_LOG_DISABLE_FAILURE_s, 0x02000014, "ERROR: Disable failure: %s\n") \
    X(VOX_LOG_DISCOVERY_TEMPLATE, 0x02000015, "Discovery: ") \
    X(VOX_LOG_EMPTY_TEMPLATE, 0x02000016, "Empty: ") \
    X(VOX_LOG_ENABLE_FAILURE_s, 0x02000017, "ERROR: Enable failure: %s\n") \
    X(VOX_LOG_ENABLE_TEMPLATE, 0x02000018, "Enable: ") \
    X(VOX_LOG_FAILED_TO_ADD_TEMPLATE, 0x02000019, "ERROR: Failed to add: ") \
    X(VOX_LOG_FAILED_TO_ALLOCATE_TEMPLATE, 0x0200001A, "ERROR: Failed to allocate: ") \
    X(VOX_LOG_FAILED_TO_ASSERT_TEMPLATE, 0x0200001B, "ERROR: Failed to assert: ") \
    X(VOX_LOG_FAILED_TO_CLOSE_FILE_TEMPLATE, 0x0200001C, "ERROR: Failed to close file: ") \
    X(VOX_LOG_FAILED_TO_CONVERT_TEMPLATE, 0x0200001D, "ERROR: Failed to convert: ") \
    X(VOX_LOG_FAILED_TO_CONVERT_TYPE_TEMPLATE, 0x0200001E, "ERROR: Failed to convert type: ") \
    X(VOX_LOG_FAILED_TO_COPY_TEMPLATE, 0x0200001F, "ERROR: Failed to copy: ") \
    X(VOX_LOG_FAILED_TO_CREATE_TEMPLATE, 0x02000020, "ERROR: Failed to create: ") \
    X(VOX_LOG_FAILED_TO_DECODE_TEMPLATE, 0x02000021, "ERROR: Failed to decode: ") \
    X(VOX_LOG_FAILED_TO_DELETE_TEMPLATE, 0x02000022, "ERROR: Failed to delete: ") \
    X(VOX_LOG_FAILED_TO_DESERIALIZE_TEMPLATE, 0x02000023, "ERROR: Failed to deserialize: ") \
    X(VOX_LOG_FAILED_TO_ENABLE_TEMPLATE, 0x02000024, "ERROR: Failed to enable: ") \
    X(VOX_LOG_FAILED_TO_ENCODE_TEMPLATE, 0x02000025, "ERROR: Failed to encode: ") \
    X(VOX_LOG_FAILED_TO_FINALIZE_TEMPLATE, 0x02000026, "ERROR: Failed to finalize: ") \
    X(VOX_LOG_FAILED_TO_FIND_TEMPLATE, 0x02000027, "ERROR: Failed to find: ") \
    X(VOX_LOG_FAILED_TO_GET_TEMPLATE, 0x02000028, "ERROR: Failed to get: ") \
    X(VOX_LOG_FAILED_TO_INITIALIZE_TEMPLATE, 0x02000029, "ERROR: Failed to initialize: ") \
    X(VOX_LOG_FAILED_TO_LOAD_TEMPLATE, 0x0200002A, "ERROR: Failed to load: ") \
    X(VOX_LOG_FAILED_TO_LOAN_TEMPLATE, 0x0200002B, "ERROR: Failed to loan: ") \
    X(VOX_LOG_FAILED_TO_LOCK_TEMPLATE, 0x0200002C, "ERROR: Failed to lock: ") \
    X(VOX_LOG_FAILED_TO_MODIFY_TEMPLATE, 0x0200002D, "ERROR: Failed to modify: ") \
    X(VOX_LOG_FAILED_TO_OPEN_FILE_TEMPLATE, 0x0200002E, "ERROR: Failed to open file: ") \
    X(VOX_LOG_FAILED_TO_PARSE_TEMPLATE, 0x0200002F, "ERROR: Failed to parse: ") \
    X(VOX_LOG_FAILED_TO_POPULATE_TEMPLATE, 0x02000030, "ERROR: Failed to populate: ") \
    X(VOX_LOG_FAILED_TO_POST_TEMPLATE, 0x02000031, "ERROR: Failed to post: ") \
    X(VOX_LOG_FAILED_TO_PREPROCESS_TEMPLATE, 0x02000032, "ERROR: Failed to preprocess: ") \
    X(VOX_LOG_FAILED_TO_PRINT_TEMPLATE, 0x02000033, "ERROR: Failed to print: ") \
    X(VOX_LOG_FAILED_TO_PROCESS_TEMPLATE, 0x02000034, "ERROR: Failed to process: ") \
    X(VOX_LOG_FAILED_TO_PUSH_TEMPLATE, 0x02000035, "ERROR: Failed to push: ") \
    X(VOX_LOG_FAILED_TO_REGISTER_TEMPLATE, 0x02000036, "ERROR: Failed to register: ") \
    X(VOX_LOG_FAILED_TO_REMOVE_TEMPLATE, 0x02000037, "ERROR: Failed to remove: ") \
    X(VOX_LOG_FAILED_TO_RETURN_TEMPLATE, 0x02000038, "ERROR: Failed to return: ") \
    X(VOX_LOG_FAILED_TO_SEND_TEMPLATE, 0x02000039, "ERROR: Failed to send: ") \
    X(VOX_LOG_FAILED_TO_SERIALIZE_TEMPLATE, 0x0200003A, "ERROR: Failed to serialize: ") \
    X(VOX_LOG_FAILED_TO_SET_TEMPLATE, 0x0200003B, "ERROR: Failed to set: ") \
    X(VOX_LOG_FAILED_TO_SHUTDOWN_TEMPLATE, 0x0200003C, "ERROR: Failed to shutdown: ") \
    X(VOX_LOG_FAILED_TO_TRANSFORM_TEMPLATE, 0x0200003D, "ERROR: Failed to transform: ") \
    X(VOX_LOG_FAILED_TO_UNLOCK_TEMPLATE, 0x0200003E, "ERROR: Failed to unlock: ") \
    X(VOX_LOG_FAILED_TO_UNREGISTER_TEMPLATE, 0x0200003F, "ERROR: Failed to unregister: ") \
    X(VOX_LOG_FAILED_TO_UPDATE_TEMPLATE, 0x02000040, "ERROR: Failed to update: ") \
    X(VOX_LOG_FAILED_TO_VALIDATE_TEMPLATE, 0x02000041, "ERROR: Failed to validate: ") \
    X(VOX_LOG_FAILURE_TEMPLATE, 0x02000042, "ERROR: Failure: ") \
    X(VOX_LOG_FINALIZE_s, 0x02000043, "Finalize: %s\n") \
    X(VOX_LOG_GET_FAILURE_s, 0x02000044, "ERROR: Get failure: %s\n") \
    X(VOX_LOG_GET_FAILURE_sd, 0x02000045, "ERROR: Get failure: %s %d\n") \
    X(VOX_LOG_GET_FAILURE_ss, 0x02000046, "ERROR: Get failure: %s %s\n") \
    X(VOX_LOG_GET_TEMPLATE, 0x02000047, "Get: ") \
    X(VOX_LOG_IGNORE_TEMPLATE, 0x02000048, "Ignore: ") \
    X(VOX_LOG_INCOMPATIBLE_QOS_TEMPLATE, 0x02000049, "ERROR: Incompatible qos: ") \
    X(VOX_LOG_INCONSISTENT_FAILURE_TEMPLATE, 0x0200004A, "ERROR: Inconsistent failure: ") \
    X(VOX_LOG_INCONSISTENT_PROPERTY_s, 0x0200004B, "ERROR: Inconsistent property: %s\n") \
    X(VOX_LOG_INCONSISTENT_QOS_TEMPLATE, 0x0200004C, "ERROR: Inconsistent qos: ") \
    X(VOX_LOG_INITIALIZE_TEMPLATE, 0x0200004D, "Initialize: ") \
    X(VOX_LOG_INIT_FAILURE_s, 0x0200004E, "ERROR: Init failure: %s\n") \
    X(VOX_LOG_INSUFFICIENT_SPACE_FAILURE_dd, 0x0200004F, "ERROR: Insufficient space: %d, %d\n") \
    X(VOX_LOG_INSUFFICIENT_SPACE_FAILURE_uu, 0x02000050, "ERROR: Insufficient space failure: %u %u\n") \
    X(VOX_LOG_INVALID_s, 0x02000051, "ERROR: Invalid: %s\n") \
    X(VOX_LOG_LIBRARY_MISMATCH_TEMPLATE, 0x02000052, "ERROR: Library mismatch: ") \
    X(VOX_LOG_LISTENER_MASK_NONE_WARN, 0x02000053, "Listener mask none warn\n") \
    X(VOX_LOG_MALLOC_FAILURE_d, 0x02000054, "ERROR: Out of memory allocating %d bytes\n") \
    X(VOX_LOG_MUTEX_GIVE_FAILURE, 0x02000055, "ERROR: Mutex give failure\n") \
    X(VOX_LOG_MUTEX_TAKE_FAILURE, 0x02000056, "ERROR: Mutex take failure\n") \
    X(VOX_LOG_NOT_SUPPORTED_CONTACT_SUPPORT_s, 0x02000057, "ERROR: Not supported contact support: %s\n") \
    X(VOX_LOG_NOT_SUPPORTED_TEMPLATE, 0x02000058, "ERROR: Not supported: ") \
    X(VOX_LOG_OUT_OF_RESOURCES_FAILURE_TEMPLATE, 0x02000059, "ERROR: Out of resources failure: ") \
    X(VOX_LOG_OUT_OF_RESOURCES_TEMPLATE, 0x0200005A, "ERROR: Out of resources: ") \
    X(VOX_LOG_PARSER_FAILURE_s, 0x0200005B, "ERROR: Parser failure: %s\n") \
    X(VOX_LOG_PARSER_FAILURE_ss, 0x0200005C, "ERROR: Parser failure: %s %s\n") \
    X(VOX_LOG_PARSER_NUMERIC_CONVERSION_FAILURE_ss, 0x0200005D, "ERROR: Parser numeric conversion failure: %s %s\n") \
    X(VOX_LOG_PARSER_VALUE_OUT_OF_RANGE_ss, 0x0200005E, "ERROR: Parser value out of range: %s %s\n") \
    X(VOX_LOG_PRECONDITION_FAILURE_s, 0x0200005F, "ERROR: Precondition failure: %s\n") \
    X(VOX_LOG_PRECONDITION_TEMPLATE, 0x02000060, "ERROR: Precondition: ") \
    X(VOX_LOG_REMOVE_FAILURE_s, 0x02000061, "ERROR: Remove failure: %s\n") \
    X(VOX_LOG_SEMAPHORE_GIVE_FAILURE, 0x02000062, "ERROR: Semaphore give failure\n") \
    X(VOX_LOG_SEMAPHORE_TAKE_FAILURE, 0x02000063, "ERROR: Semaphore take failure\n") \
    X(VOX_LOG_SENDING_TEMPLATE, 0x02000064, "Sending: ") \
    X(VOX_LOG_SETTING_TEMPLATE, 0x02000065, "Setting: ") \
    X(VOX_LOG_SET_FAILURE_s, 0x02000066, "ERROR: Set failure: %s\n") \
    X(VOX_LOG_TRUNCATED_STRING_sds, 0x02000067, "ERROR: Truncated string: %s %d %s\n") \
    X(VOX_LOG_UNEXPECTED_EXCEPTION, 0x02000068, "ERROR: Unexpected exception\n") \
    X(VOX_LOG_UNEXPECTED_PROPERTY_ssss, 0x02000069, "ERROR: Unexpected property: %s %s %s %s\n") \
    X(VOX_LOG_UNEXPECTED_PROPERTY_sssss, 0x0200006A, "ERROR: Unexpected property: %s %s %s %s %s\n") \
    X(VOX_LOG_UNEXPECTED_VALUE_sd, 0x0200006B, "ERROR: Unexpected value: %s %d\n") \
    X(VOX_LOG_UPDATE_TEMPLATE, 0x0200006C, "Update: ") \
    X(VOX_LOG_USER_TEMPLATE, 0x0200006D, "User: ") \
    X(VOX_LOG_VALIDATE_TEMPLATE, 0x0200006E, "Validate: ") \
    X(VOX_OSAPI_LIBRARY_LOG_FAILURE_CLOSE_LIBRARY, 0x02010001, "ERROR: Library log failure close library\n") \
    X(VOX_OSAPI_MEMORY_LOG_FREE_TAG_MISMATCH_ss, 0x02010007, "ERROR: Refused to free a block allocated with tag %s through a free for tag %s; the block stays allocated\n") \
    X(VOX_OSAPI_MEMORY_LOG_UNKNOWN_BLOCK_s, 0x02010008, "ERROR: Refused block %s: not a live block of this heap (already freed or never allocated)\n") \
    X(VOX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_ARRAY_dd, 0x02010002, "ERROR: Memory log out of heap array: %d %d\n") \
    X(VOX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_BUFFER_dd, 0x02010003, "ERROR: Memory log out of heap buffer: %d %d\n") \
    X(VOX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRING_d, 0x02010004, "ERROR: Memory log out of heap string: %d\n") \
    X(VOX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d, 0x02010005, "ERROR: Memory log out of heap struct: %d\n") \
    X(VOX_OSAPI_UTILITY_LOG_SNPRINTF_INT_FAILURE_ddd, 0x02010006, "ERROR: Utility log snprintf int failure: %d %d %d\n") \
    X(ZIZO_LOG_WORKER_ASSOCIATE_THREAD_FAILURE_s, 0x02020001, "ERROR: Worker associate thread failure: %s\n") \
    X(ZIZO_LOG_WORKER_CREATE_OBJECT_FAILURE, 0x02020002, "ERROR: Worker create object failure\n") \
    X(ZIZO_LOG_WORKER_ENTER_EXCLUSIVE_AREA_FAILURE_s, 0x02020003, "ERROR: Worker enter exclusive area failure: %s\n") \
    X(ZIZO_LOG_WORKER_EXCLUSIVE_AREA_FAILURE_s, 0x02020004, "ERROR: Worker exclusive area failure: %s\n") \
    X(ZIZO_LOG_WORKER_GET_OBJECT_FAILURE, 0x02020005, "ERROR: Worker get object failure\n") \
    X(ZIZO_LOG_WORKER_LEAVE_EXCLUSIVE_AREA_FAILURE_s, 0x02020006, "ERROR: Worker leave exclusive area failure: %s\n") \
    X(VOX_ADVLOG_CONTEXT_TEMPLATE_GUID_NA_DO_gsd, 0x02300001, "GUID=%g Name=%s Domain=%d") \
    X(VOX_ADVLOG_CONTEXT_TEMPLATE_GUID_KI_DO_gsd, 0x02300002, "GUID=%g Kind=%s Domain=%d") \
    X(VOX_ADVLOG_CONTEXT_TEMPLATE_GUID_KI_TO_TY_DO_gsssd, 0x02300003, "GUID=%g Kind=%s Topic=%s Type=%s Domain=%d") \
    X(VOX_ADVLOG_CONTEXT_TEMPLATE_TOPIC_KI_s, 0x02300004, "Kind=Topic Name=%s") \

