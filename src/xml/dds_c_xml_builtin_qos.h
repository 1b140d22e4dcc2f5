/* The builtin QoS profile documents: text pieces whose concatenation is the document. */
#ifndef redevadi_xml_dds_c_xml_builtin_qos_h
#define redevadi_xml_dds_c_xml_builtin_qos_h

#include "redevadi/common/dds_c_basic_types.h"

#define DDS_BASELINE_ROOT_XML_PIECES 3
#define DDS_BUILTIN_XML_PIECES 122

DDS_EXTERN_C_BEGIN

extern DDSCDllVariable const char *const DDS_BASELINE_ROOT_XML[DDS_BASELINE_ROOT_XML_PIECES];
extern DDSCDllVariable const char *const DDS_BUILTIN_XML[DDS_BUILTIN_XML_PIECES];

DDS_EXTERN_C_END

#endif
