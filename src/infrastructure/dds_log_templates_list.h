/* The library's log templates: one row each, name, id and format. Ids are 0x020F0000 + the
 * submodule's bit number x 0x400 + an index. Expanded by dds_log.h (declarations) and
 * dds_log.cpp (definitions); add rows here. */
#define DDS_LOG_TEMPLATE_LIST(X) \
    X(DDS_LOG_BAD_PARAMETER_s, 0x020F0000, "ERROR: Bad parameter: %s\n") \
    X(DDS_LOG_SEQUENCE_NOT_OWNER, 0x020F0000, "ERROR: Sequence does not own element buffer\n") \
    X(DDS_LOG_BAD_PARAMETER_INCOMPATIBLE_INSTANCE_ss, 0x020F0001, "ERROR: Bad parameter: %s. Incompatible instance handle. Expected '%s' instance handle\n") \
    X(DDS_LOG_CREATE_FAILURE_s, 0x020F0003, "ERROR: Failed to create %s\n") \
    X(DDS_LOG_DELETE_FAILURE_s, 0x020F0004, "ERROR: Failed to delete %s\n") \
    X(DDS_LOG_OUT_OF_RESOURCES_s, 0x020F0005, "ERROR: Out of resources for %s\n") \
    X(DDS_LOG_GET_FAILURE_s, 0x020F0006, "ERROR: Failed to get %s\n") \
    X(DDS_LOG_SET_FAILURE_s, 0x020F0007, "ERROR: Failed to set %s\n") \
    X(DDS_LOG_INITIALIZE_FAILURE_s, 0x020F000A, "ERROR: Failed to initialize %s\n") \
    X(DDS_LOG_PRECONDITION_NOT_MET_s, 0x020F000C, "INTERNAL ERROR: precondition not met: %s\n") \
    X(DDS_LOG_COPY_FAILURE_s, 0x020F0025, "ERROR: Failed to copy %s\n") \
    X(DDS_LOG_TYPECODE_MISMATCHING_EXTENSIBILITY_ss, 0x020F3001, \
      "Mismatch in the Extensibility kind in '%s' when inheriting from '%s'\n") \
    X(DDS_LOG_GLOBALS_TYPECODE_LIST_ddxxxxxxxxxxxxxxxxsdps, 0x020F3002, \
      "TC [l=%d, op=%d, h=%02x%02x%02x%02x %02x%02x%02x%02x %02x%02x%02x%02x %02x%02x%02x%02x] (n=%s, rc: %d, tc: %p): %s\n") \
    X(DDS_LOG_GLOBALS_TYPECODE_PROGRAMS_LIST_ppssdxps, 0x020F3003, \
      "TCProg [tTc:%p, tc:%p] (%s %s) (rc: %d, m:%x prog: %p): %s\n") \
    X(DDS_LOG_XML_PARSER_UNSUPPORTED_VALUE_VANTOR_ds, 0x020F4400, "Parse warning at line %d: value '%s' is not supported in VOX Velmora DDS Vantor\n") \
    X(DDS_LOG_DYNAMICDATA_TYPECODE_ERROR_ds, 0x020F4801, "typecode error %d on %s\n")
