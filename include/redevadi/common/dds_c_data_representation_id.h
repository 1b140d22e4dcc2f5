/* Data-representation ids: which encoding a sample uses on the wire. */
#ifndef redevadi_dds_c_data_representation_id_h
#define redevadi_dds_c_data_representation_id_h

#include "redevadi/common/dds_c_basic_types.h"

typedef DDS_Short DDS_DataRepresentationId_t;

DDS_EXTERN_C_BEGIN

/* -1 automatic, 0 XCDR, 1 XML, 2 XCDR2. */
extern DDSCDllVariable const DDS_DataRepresentationId_t DDS_AUTO_DATA_REPRESENTATION;
extern DDSCDllVariable const DDS_DataRepresentationId_t DDS_XCDR_DATA_REPRESENTATION;
extern DDSCDllVariable const DDS_DataRepresentationId_t DDS_XML_DATA_REPRESENTATION;
extern DDSCDllVariable const DDS_DataRepresentationId_t DDS_XCDR2_DATA_REPRESENTATION;

DDS_EXTERN_C_END

#endif
