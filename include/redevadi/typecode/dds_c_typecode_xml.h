/* XML text of TypeCode annotation parameter values, written into the core's save context with the
 * conventions of dds_c_xml_helper.h. */
#ifndef redevadi_dds_c_typecode_xml_h
#define redevadi_dds_c_typecode_xml_h

#include "redevadi/common/dds_c_xml_helper.h"
#include "redevadi/typecode/dds_c_typecode.h"

DDS_EXTERN_C_BEGIN

/* printf format of a type kind's annotation values ("%d", "%u", "%lld", ...); NULL for a kind
 * without one. */
DDSCDllExport const char *DDS_XMLHelper_getTcKindFormat(DDS_TCKind kind);
/* Writes one annotation parameter value through `format`, reading the value's slot at the width of
 * its kind; a kind without a format writes nothing. */
DDSCDllExport void DDS_XMLHelper_saveAnnotationParameterValue(struct VOXXMLSaveContext *context, const char *format,
                                                              const DDS_AnnotationParameterValue *value);

DDS_EXTERN_C_END

#endif
