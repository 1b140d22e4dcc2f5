/* Name-value properties and data-representation ids, as the infrastructure data types use them.
 *
 * DDS_Property_t is the element of DDS_PropertySeq, whose elements are handled as name-value
 * records: a new slot is zero-filled (NULL name and value, propagate FALSE), an element copy
 * replaces name and value and copies propagate, a released element has name and value freed. */
#ifndef redevadi_dds_c_property_h
#define redevadi_dds_c_property_h

#include "infrastructure/dds_c_dll.h"
#include "infrastructure/dds_c_basic_types.h"
#include "generic/dds_c_sequence_TSeq.h"

struct DDS_Property_t {
    char *name;
    char *value;
    DDS_Boolean propagate;   /* local: not a member of the type, never serialized */
};
typedef struct DDS_Property_t DDS_Property_t;

typedef DDS_Short DDS_DataRepresentationId_t;

DDS_EXTERN_C_BEGIN

DDS_SEQUENCE(DDS_PropertySeq, DDS_Property_t)
DDSCDllExport DDS_Boolean DDS_PropertySeq_copy_element(struct DDS_Property_t *destination,
                                                       const struct DDS_Property_t *source);
DDSCDllExport void DDS_PropertySeq_finalize_element(struct DDS_Property_t *self);

/* -1 automatic, 0 XCDR, 1 XML, 2 XCDR2. */
extern DDSCDllVariable const DDS_DataRepresentationId_t DDS_AUTO_DATA_REPRESENTATION;
extern DDSCDllVariable const DDS_DataRepresentationId_t DDS_XCDR_DATA_REPRESENTATION;
extern DDSCDllVariable const DDS_DataRepresentationId_t DDS_XML_DATA_REPRESENTATION;
extern DDSCDllVariable const DDS_DataRepresentationId_t DDS_XCDR2_DATA_REPRESENTATION;

DDS_EXTERN_C_END

#endif
