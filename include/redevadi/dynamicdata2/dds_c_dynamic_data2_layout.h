/* Sample layout of dynamic data: where each value of a dynamic sample lives in its value region.
 *
 * The layout is computed once per TypeCode tree and kept in the tree itself: every structure,
 * value type, union and array node gets a sample access record (language
 * VOX_XCDR_SAMPLE_ACCESS_INFO_DYNAMIC_DATA) with its size and one offset per member; string,
 * wide-string and sequence nodes share static records. Slots are at most 4-byte aligned; strings,
 * optional members (and their sequences) are held through a 4-byte reference slot. */
#ifndef redevadi_dynamicdata2_dds_c_dynamic_data2_layout_h
#define redevadi_dynamicdata2_dds_c_dynamic_data2_layout_h

#include "redevadi/common/dds_c_dll.h"
#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/typecode/dds_c_typecode.h"
#include "cdr/cdr_interpreter.h"

DDS_EXTERN_C_BEGIN

/* Shared records of strings, sequences (by element width; the opt records for a sequence that is
 * itself held by reference) and optional primitives. */
extern DDSCDllVariable struct VOXXCdrSampleAccessInfo DDS_g_to_dyndata_string;
extern DDSCDllVariable struct VOXXCdrSampleAccessInfo DDS_g_to_dyndata_wstring;
extern DDSCDllVariable struct VOXXCdrSampleAccessInfo DDS_g_to_dyndata_seq1Byte;
extern DDSCDllVariable struct VOXXCdrSampleAccessInfo DDS_g_to_dyndata_seq2Bytes;
extern DDSCDllVariable struct VOXXCdrSampleAccessInfo DDS_g_to_dyndata_seq4Bytes;
extern DDSCDllVariable struct VOXXCdrSampleAccessInfo DDS_g_to_dyndata_seq8Bytes;
extern DDSCDllVariable struct VOXXCdrSampleAccessInfo DDS_g_to_dyndata_seq16Bytes;
extern DDSCDllVariable struct VOXXCdrSampleAccessInfo DDS_g_to_dyndata_seqPointers;
extern DDSCDllVariable struct VOXXCdrSampleAccessInfo DDS_g_to_dyndata_seqSequences;
extern DDSCDllVariable struct VOXXCdrSampleAccessInfo DDS_g_to_dyndata_seqNBytes;
extern DDSCDllVariable struct VOXXCdrSampleAccessInfo DDS_g_to_dyndata_optSeq1Byte;
extern DDSCDllVariable struct VOXXCdrSampleAccessInfo DDS_g_to_dyndata_optSeq2Bytes;
extern DDSCDllVariable struct VOXXCdrSampleAccessInfo DDS_g_to_dyndata_optSeq4Bytes;
extern DDSCDllVariable struct VOXXCdrSampleAccessInfo DDS_g_to_dyndata_optSeq8Bytes;
extern DDSCDllVariable struct VOXXCdrSampleAccessInfo DDS_g_to_dyndata_optSeq16Bytes;
extern DDSCDllVariable struct VOXXCdrSampleAccessInfo DDS_g_to_dyndata_optSeqPointers;
extern DDSCDllVariable struct VOXXCdrSampleAccessInfo DDS_g_to_dyndata_optSeqSequences;
extern DDSCDllVariable struct VOXXCdrSampleAccessInfo DDS_g_to_dyndata_optSeqNBytes;
extern DDSCDllVariable struct VOXXCdrSampleAccessInfo DDS_g_to_dyndata_optional1Byte;
extern DDSCDllVariable struct VOXXCdrSampleAccessInfo DDS_g_to_dyndata_optional2Bytes;
extern DDSCDllVariable struct VOXXCdrSampleAccessInfo DDS_g_to_dyndata_optional4Bytes;
extern DDSCDllVariable struct VOXXCdrSampleAccessInfo DDS_g_to_dyndata_optional8Bytes;
extern DDSCDllVariable struct VOXXCdrSampleAccessInfo DDS_g_to_dyndata_optional16Bytes;

/* Primitive TypeCodes of optional (reference-held) primitive members: builtin TypeCodes whose
 * sample access record is the optional record of their width. */
extern DDSCDllVariable DDS_TypeCode DDS_g_tc_opt_short;
extern DDSCDllVariable DDS_TypeCode DDS_g_tc_opt_long;
extern DDSCDllVariable DDS_TypeCode DDS_g_tc_opt_ushort;
extern DDSCDllVariable DDS_TypeCode DDS_g_tc_opt_ulong;
extern DDSCDllVariable DDS_TypeCode DDS_g_tc_opt_float;
extern DDSCDllVariable DDS_TypeCode DDS_g_tc_opt_double;
extern DDSCDllVariable DDS_TypeCode DDS_g_tc_opt_boolean;
extern DDSCDllVariable DDS_TypeCode DDS_g_tc_opt_char;
extern DDSCDllVariable DDS_TypeCode DDS_g_tc_opt_octet;
extern DDSCDllVariable DDS_TypeCode DDS_g_tc_opt_longlong;
extern DDSCDllVariable DDS_TypeCode DDS_g_tc_opt_ulonglong;
extern DDSCDllVariable DDS_TypeCode DDS_g_tc_opt_longdouble;
extern DDSCDllVariable DDS_TypeCode DDS_g_tc_opt_wchar;

/* Lays out a whole tree (structure, union, sequence, array, alias, value or sparse value at the
 * top; any other kind: DDS_EXCEPTION_BAD_PARAMETER without change). The result is the exception
 * code, also stored through ex when given. On failure nothing of the failing node stays. */
DDSCDllExport DDS_ExceptionCode_t DDS_TypeCode_generate_offsets(DDS_TypeCode *self, DDS_ExceptionCode_t *ex);
/* Gives every structure, value type, union, sequence and array node of a laid-out tree its
 * interpreter type plug-in: the initialize callback that gives a value of the node its initial
 * state (DDS_DynamicData2Interpreter_initializeMember, for a union _initializeUnion); a node that
 * has one keeps it. `programs` are the tree's interpreter programs (the callbacks do not need
 * them). 0 on success, non-zero (logged) when a plug-in cannot be allocated. */
DDSCDllExport int DDS_TypeCodeSupport2_initializeTypePlugin(DDS_TypeCode *type,
                                                            const struct VOXXCdrInterpreterPrograms *programs);
/* Frees what the layout allocated in a tree; call it before the TypeCode is deleted. */
DDSCDllExport void DDS_TypeCode_delete_sample_access_information(DDS_TypeCode *self, DDS_ExceptionCode_t *ex);
DDSCDllExport void DDS_TypeCode_delete_sample_access_information_with_node(
        DDS_TypeCode *self, DDS_TypeCodeNode *visited, DDS_ExceptionCode_t *ex);
/* Prints the layout to standard output, one tab per depth (diagnostic). */
DDSCDllExport void DDS_TypeCode_print_offsets(const DDS_TypeCode *self, DDS_Long depth, DDS_ExceptionCode_t *ex);

/* TRUE when the member at index is held through a reference slot: strings and wide strings, and
 * members of structures and value types that are neither required nor key. */
DDSCDllExport DDS_Boolean DDS_TypeCodeSupport_isMemberRepresentationPointer(
        const DDS_TypeCode *self, DDS_UnsignedLong index, DDS_ExceptionCode_t *ex);
/* Copies one primitive value between kinds where the conversion is allowed (an enumeration counts
 * as a signed 32-bit long); a refused pair is logged and nothing is written. */
DDSCDllExport DDS_Boolean DDS_TypeCodeSupport2_copyPrimitive(
        void *destination, const void *source, DDS_TCKind destinationKind, DDS_TCKind sourceKind);
/* "DDS_TK_..." for kinds 0 to 22, "Unknown Type Kind" otherwise. */
DDSCDllExport const char *DDS_TypeCodeSupport2_stringifyTypeKind(DDS_TCKind kind);
/* The TypeCode's name, or "unknown". */
DDSCDllExport const char *DDS_TypeCodeSupport2_get_type_name_for_logging(const DDS_TypeCode *self);

DDS_EXTERN_C_END

#endif
