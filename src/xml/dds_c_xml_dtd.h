/* The document type definition compiled into the library, as text pieces. */
#ifndef redevadi_xml_dds_c_xml_dtd_h
#define redevadi_xml_dds_c_xml_dtd_h

#include "redevadi/common/dds_c_dll.h"

#define DDS_XML_DTD_PIECE_COUNT 92

DDS_EXTERN_C_BEGIN

/* Configuration and QoS documents. */
extern DDSCDllVariable const char *DDS_XML_DTD[DDS_XML_DTD_PIECE_COUNT];
/* Type files: the same text. */
extern DDSCDllVariable const char *DDS_XML_TYPECODE_DTD[DDS_XML_DTD_PIECE_COUNT];

DDS_EXTERN_C_END

#endif
