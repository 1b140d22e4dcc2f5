/* XML text of TypeCode annotation parameter values, written into the core's save context with the
 * conventions of dds_c_xml_helper.h. */
#ifndef redevadi_dds_c_typecode_xml_h
#define redevadi_dds_c_typecode_xml_h

#include "redevadi/common/dds_c_xml_helper.h"
#include "redevadi/typecode/dds_c_typecode.h"

struct DDS_TypeCodeFactory;
struct DDS_StringSeq;

DDS_EXTERN_C_BEGIN

/* printf format of a type kind's annotation values ("%d", "%u", "%lld", ...); NULL for a kind
 * without one. */
DDSCDllExport const char *DDS_XMLHelper_getTcKindFormat(DDS_TCKind kind);
/* Writes one annotation parameter value through `format`, reading the value's slot at the width of
 * its kind; a kind without a format writes nothing. */
DDSCDllExport void DDS_XMLHelper_saveAnnotationParameterValue(struct VOXXMLSaveContext *context, const char *format,
                                                              const DDS_AnnotationParameterValue *value);

/* A new TypeCode (an optimized copy the caller releases with DDS_TypeCodeFactory_delete_tc) of the
 * struct, valuetype, sparse_valuetype, union or enum named type_name (scoped names allowed) in
 * the XML type file file_name. include_paths (NULL or empty: none) are searched for the file
 * before its name as given; the two lengths bound the strings and sequences the file leaves
 * unbounded. NULL on failure, with a message; ex (may be NULL) is 3 for a NULL self. */
DDSCDllExport DDS_TypeCode *DDS_TypeCodeFactory_create_tc_from_xml_file(
        struct DDS_TypeCodeFactory *self, const char *file_name, const char *type_name,
        struct DDS_StringSeq *include_paths, DDS_Long unbounded_string_max_length,
        DDS_Long unbounded_sequence_max_length, DDS_ExceptionCode_t *ex);

DDS_EXTERN_C_END

#endif
